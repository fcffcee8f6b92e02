#pragma once

// Full-screen movie playback over the player view controller, fed by a VideoPlayer: the engine is
// paused from the start until the movie ends, fails, is dismissed or (with cancel on touch) is
// touched. One playback at a time; main thread. Nothing in the application starts one today; the
// application controller asks whether one plays when it becomes active again.

#include "Classes/PluginBase/LifeCycleListener.h"
#include "Classes/Zolva/VideoPlayer.h"
#include "Platform/AVFoundation/MoviePlayerController.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A tap recogniser that recognises at touch-down: the first touch on its view ends it (state 3)
// and runs the action. It covers the view it is added to with a touch-taking overlay.
class UICancelGestureRecognizer
{
public:
    static constexpr int kStatePossible = 0;
    static constexpr int kStateEnded = 3;
    using Action = std::function<void(UICancelGestureRecognizer*)>;

    explicit UICancelGestureRecognizer(Action action);
    ~UICancelGestureRecognizer();
    UICancelGestureRecognizer(const UICancelGestureRecognizer&) = delete;
    UICancelGestureRecognizer& operator=(const UICancelGestureRecognizer&) = delete;

    void AddToView(uikit::View* view);
    void RemoveFromView();
    uikit::View* GetView() const { return m_Target; }
    int state() const { return m_State; }
    void touchesBegan(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event);

private:
    class Overlay;
    Action m_Action;
    std::unique_ptr<Overlay> m_Overlay;
    uikit::View* m_Target = nullptr;
    int m_State = kStatePossible;
};

class AVKitVideoPlayback : public VideoPlayerDelegate, public std::enable_shared_from_this<AVKitVideoPlayback>
{
public:
    static bool IsSupported() { return true; }
    // Pauses the engine and starts the movie at the next run-loop turn; the playback becomes the
    // current one.
    static std::shared_ptr<AVKitVideoPlayback> initAndPlay(const std::string& url, avf::MovieColor bgColor, bool showControls,
                                                           const std::string& videoGravity, bool cancelOnTouch);
    static std::shared_ptr<AVKitVideoPlayback> Current();

    ~AVKitVideoPlayback() override;

    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override { finish(); }
    void onPlayerError(const std::string*) override { finish(); }
    void onPlayerTryResume();
    // The cancel gesture: ends the movie in state 3 (ended) when cancel on touch is set.
    void handleTap(UICancelGestureRecognizer* recognizer);
    void finish();

    avf::MovieColor bgColor() const { return m_BgColor; }
    const std::string& videoGravity() const { return m_VideoGravity; }
    bool showControls() const { return m_ShowControls; }
    avf::PlayerViewController* videoViewController() const { return m_Controller.get(); }
    VideoPlayer* videoPlayer() const { return m_VideoPlayer.get(); }

private:
    AVKitVideoPlayback() = default;
    void actuallyStartTheMovie(const std::string& url);

    std::unique_ptr<avf::PlayerViewController> m_Controller;
    std::unique_ptr<VideoPlayer> m_VideoPlayer;
    std::unique_ptr<UICancelGestureRecognizer> m_CancelGesture;
    avf::MovieColor m_BgColor;
    std::string m_VideoGravity;
    bool m_ShowControls = true;
    bool m_CancelOnTouch = false;
    std::recursive_mutex m_Lock;
};

// The media player framework's movie player controller over the root view: the same pause and
// resume around the movie. A movie whose source type is unknown or that has no media types ends
// at once; scaling mode 1 (aspect fit) becomes 2 (aspect fill) when the movie's natural aspect
// matches the root view's.
class MPVideoPlayback : public std::enable_shared_from_this<MPVideoPlayback>
{
public:
    static std::shared_ptr<MPVideoPlayback> initAndPlay(const std::string& url, avf::MovieColor bgColor, int64_t controlMode,
                                                        int64_t scalingMode, bool cancelOnTouch);
    static std::shared_ptr<MPVideoPlayback> Current();
    ~MPVideoPlayback();

    void moviePlayBackDidFinish() { finish(); }
    void moviePlayBackSourceTypeAvailable();
    void moviePlayBackMediaTypesAvailable();
    void moviePlayBackNaturalSizeAvailable();
    void audioRouteChanged();
    void viewDidLayoutSubviews();
    void handleTap(UICancelGestureRecognizer* recognizer);
    void finish();

    avf::MovieColor bgColor() const { return m_BgColor; }
    int64_t scalingMode() const { return m_ScalingMode; }
    int64_t controlMode() const { return m_ControlMode; }
    bool cancelOnTouch() const { return m_CancelOnTouch; }
    avf::MoviePlayerController* moviePlayer() const { return m_MoviePlayer.get(); }
    uikit::View* movieView() const { return m_MoviePlayer ? m_MoviePlayer->GetView() : nullptr; }

private:
    MPVideoPlayback() = default;
    void actuallyStartTheMovie(const std::string& url);
    void EndWithError(const std::string& url, const std::string& reason);

    std::unique_ptr<avf::MoviePlayerController> m_MoviePlayer;
    std::unique_ptr<UICancelGestureRecognizer> m_CancelGesture;
    ZolvaViewControllerListener m_ViewEvents;   // the root view controller's layout
    std::string m_Url;
    avf::MovieColor m_BgColor;
    int64_t m_ControlMode = 0;
    int64_t m_ScalingMode = avf::kMovieScalingModeAspectFit;
    bool m_CancelOnTouch = false;
    std::recursive_mutex m_Lock;
};

extern const char* const AVLayerVideoGravityResizeAspect;
extern const char* const AVLayerVideoGravityResizeAspectFill;
extern const char* const AVLayerVideoGravityResize;

bool IsFullScreenMoviePlaying();
void FullScreenMovieTryResume();
