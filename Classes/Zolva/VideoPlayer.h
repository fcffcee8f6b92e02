#pragma once

// A wrapper over the platform's movie player for one movie URL: it loads the movie at the next
// run-loop turn (the platform loads assets asynchronously), reports readiness, the end and errors
// to a delegate, and plays into a view or to the player view controller. Texture output reads the
// movie's first video track through the movie layer's decoding and samples the frame the
// player's clock has reached into a texture. Main thread.

#include "Classes/Zolva/CVTextureCache.h"
#include "Platform/AVFoundation/MediaAsset.h"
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
    // The texture of the frame after the player's current time (the reader runs one frame
    // ahead of the clock), the last one while the time stands still, 0 without a reader or
    // after its last frame.
    intptr_t curFrameTexture();
    // Set by any player's audio route change, never cleared: a texture player whose rate has
    // dropped to 0 then plays on at the next curFrameTexture.
    static bool AudioRouteChanged();
    static void ResetAudioRouteChangedForTests();
    // The texture objects (tests read the sampled pixels).
    const CMVideoSampling& videoSampling() const { return m_VideoSampling; }
    // Frames the reader has decoded (tests).
    int decodedFrameCount() const { return m_DecodedFrames; }
    bool setAudioVolume(float volume);
    float audioVolume() const { return m_Volume; }
    void unloadPlayer();

private:
    void prepareAsset(const std::string& path);
    void reportError(const char* category, const std::string& text, bool isError);
    bool playWithPreparation(bool (VideoPlayer::*prepare)(VideoPlayerView*), VideoPlayerView* view);
    bool attachView(VideoPlayerView* view);
    bool prepareReader(VideoPlayerView*);
    void releaseTextureObjects();
    void releaseReader();

    VideoPlayerDelegate* m_Delegate = nullptr;
    std::shared_ptr<avf::PlayerItem> m_PlayerItem;
    std::unique_ptr<avf::Player> m_Player;
    uikit::Size m_VideoSize;
    double m_Duration = 0;
    float m_Volume = 1;
    bool m_PlayerReady = false;
    std::shared_ptr<bool> m_Alive;
    // Texture output: the reader over the item's file, the frame it holds and the times.
    std::unique_ptr<avf::MediaAsset> m_Reader;
    bool m_ReaderReading = false;
    CMVideoSampling m_VideoSampling;
    bool m_HaveVideoSampling = false;
    CVPixelBufferRef m_SampleBuffer;
    double m_CurTime = 0, m_CurFrameTimestamp = 0, m_LastFrameTimestamp = 0;
    int m_DecodedFrames = 0;
};
