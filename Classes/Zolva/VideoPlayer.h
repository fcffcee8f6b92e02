#pragma once

// A wrapper over the platform's movie player for one movie URL: it loads the movie at the next
// run-loop turn (the platform loads assets asynchronously), reports readiness, the end and errors
// to a delegate, and plays into a view or to the player view controller. Texture output needs a
// video decoder, which this build does not have: playToTexture reports that and answers false.
// Main thread.

#include "Platform/AVFoundation/Player.h"
#include "Platform/UIKit/View.h"

#include <cstdint>
#include <memory>
#include <string>

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    // `error` null when the report had only a text.
    virtual void onPlayerError(const std::string* error) = 0;
};

// A view whose layer shows a player.
class VideoPlayerView : public uikit::View
{
public:
    ~VideoPlayerView() override { m_Player = nullptr; }
    avf::Player* player() const { return m_Player; }
    void setPlayer(avf::Player* player) { m_Player = player; }

private:
    avf::Player* m_Player = nullptr;
};

class VideoPlayer
{
public:
    VideoPlayer();
    ~VideoPlayer();

    void setDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }
    VideoPlayerDelegate* delegate() const { return m_Delegate; }

    // A "file://" URL (or a plain absolute path). False when the URL cannot name a movie.
    bool loadVideo(const std::string& url);
    bool readyToPlay() const { return m_PlayerReady; }
    uikit::Size videoSize() const { return m_VideoSize; }
    double duration() const { return m_Duration; }
    // 0 until the item is ready (or when its duration is unknown).
    float durationSeconds() const { return m_Duration > 0 ? float(m_Duration) : 0.0f; }
    avf::Player* player() const { return m_Player.get(); }

    static bool CanPlayToTexture(const std::string& url);
    static bool CheckScalingModeAspectFill(uikit::Size videoSize, uikit::Size screenSize);

    bool playToView(VideoPlayerView* view);
    bool playToTexture();
    bool playVideoPlayer();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    // Whole seconds (the nearest).
    void seekTo(float seconds);
    // 0: no frame (no decoder here).
    intptr_t curFrameTexture() const { return 0; }
    bool setAudioVolume(float volume);
    float audioVolume() const { return m_Volume; }
    void unloadPlayer();

private:
    void prepareAsset(const std::string& path);
    void reportError(const char* category, const std::string& text, bool isError);
    bool playWithPreparation(bool (VideoPlayer::*prepare)(VideoPlayerView*), VideoPlayerView* view);
    bool attachView(VideoPlayerView* view);
    bool prepareReader(VideoPlayerView*);

    VideoPlayerDelegate* m_Delegate = nullptr;
    std::shared_ptr<avf::PlayerItem> m_PlayerItem;
    std::unique_ptr<avf::Player> m_Player;
    uikit::Size m_VideoSize;
    double m_Duration = 0;
    float m_Volume = 1;
    bool m_PlayerReady = false;
    std::shared_ptr<bool> m_Alive;
};
