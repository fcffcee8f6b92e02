#pragma once

// Full-screen movie playback over the player view controller, fed by a VideoPlayer: the engine is
// paused from the start until the movie ends, fails, is dismissed or (with cancel on touch) is
// touched. One playback at a time; main thread. Nothing in the application starts one today; the
// application controller asks whether one plays when it becomes active again.

#include "Classes/Zolva/VideoPlayer.h"

#include <memory>
#include <mutex>
#include <string>

class AVKitVideoPlayback : public VideoPlayerDelegate, public std::enable_shared_from_this<AVKitVideoPlayback>
{
public:
    static bool IsSupported() { return true; }
    // Pauses the engine and starts the movie at the next run-loop turn; the playback becomes the
    // current one.
    static std::shared_ptr<AVKitVideoPlayback> initAndPlay(const std::string& url, bool showControls, const std::string& videoGravity,
                                                           bool cancelOnTouch);
    static std::shared_ptr<AVKitVideoPlayback> Current();

    ~AVKitVideoPlayback() override;

    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override { finish(); }
    void onPlayerError(const std::string*) override { finish(); }
    void onPlayerTryResume();
    // The cancel gesture: state 3 (ended) at the first touch.
    void handleTap(int state);
    void finish();

    const std::string& videoGravity() const { return m_VideoGravity; }
    bool showControls() const { return m_ShowControls; }
    avf::PlayerViewController* videoViewController() const { return m_Controller.get(); }
    VideoPlayer* videoPlayer() const { return m_VideoPlayer.get(); }

private:
    AVKitVideoPlayback() = default;
    void actuallyStartTheMovie(const std::string& url);

    std::unique_ptr<avf::PlayerViewController> m_Controller;
    std::unique_ptr<VideoPlayer> m_VideoPlayer;
    std::unique_ptr<uikit::View> m_CancelView;
    std::string m_VideoGravity;
    bool m_ShowControls = true;
    bool m_CancelOnTouch = false;
    std::recursive_mutex m_Lock;
};

// The media player framework's movie player in the root view: the same pause and resume around
// the movie; scaling mode 1 (aspect fit) becomes 2 (aspect fill) when the movie's aspect matches
// the root view's.
class MPVideoPlayback : public std::enable_shared_from_this<MPVideoPlayback>
{
public:
    static std::shared_ptr<MPVideoPlayback> initAndPlay(const std::string& url, int64_t controlMode, int64_t scalingMode, bool cancelOnTouch);
    static std::shared_ptr<MPVideoPlayback> Current();
    ~MPVideoPlayback();

    void moviePlayBackDidFinish() { finish(); }
    void audioRouteChanged();
    void viewDidLayoutSubviews();
    void handleTap(int state);
    void finish();

    int64_t scalingMode() const { return m_ScalingMode; }
    int64_t controlMode() const { return m_ControlMode; }
    avf::Player* moviePlayer() const { return m_Player.get(); }
    uikit::View* movieView() const { return m_MovieView.get(); }

private:
    MPVideoPlayback() = default;
    void actuallyStartTheMovie(const std::string& url);

    std::shared_ptr<avf::PlayerItem> m_Item;
    std::unique_ptr<avf::Player> m_Player;
    std::unique_ptr<uikit::View> m_MovieView;
    std::unique_ptr<uikit::View> m_CancelView;
    int64_t m_ControlMode = 0;
    int64_t m_ScalingMode = 1;
    bool m_CancelOnTouch = false;
    std::recursive_mutex m_Lock;
};

extern const char* const AVLayerVideoGravityResizeAspect;
extern const char* const AVLayerVideoGravityResizeAspectFill;
extern const char* const AVLayerVideoGravityResize;

bool IsFullScreenMoviePlaying();
void FullScreenMovieTryResume();
