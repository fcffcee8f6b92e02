#include "Classes/Zolva/FullScreenVideoPlayer.h"

#include "Classes/UI/ZolvaView.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"

const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

namespace
{
    std::shared_ptr<AVKitVideoPlayback> gCurrentAVKitPlayback;
    std::shared_ptr<MPVideoPlayback> gCurrentMPPlayback;
    const char* const kMovieViewDidLayoutSubviews = "kZolvaViewDidLayoutSubviews";
    const char* const kMovieAudioRouteChange = "AVAudioSessionRouteChangeNotification";

    uikit::ViewController* FullScreenPresenter()
    {
        if (uikit::ViewController* root = ZolvaGetRootViewController())
            return root;
        uikit::Window* key = uikit::Window::KeyWindow();
        return key != nullptr ? key->GetRootViewController() : nullptr;
    }

    // Ends the playback at touch-down.
    template<class Playback>
    class CancelOnTouchView : public uikit::View
    {
    public:
        explicit CancelOnTouchView(std::weak_ptr<Playback> playback) : m_Playback(std::move(playback)) {}
        void touchesBegan(const uikit::TouchList&, const zplatform::PlatformTouchEvent&) override
        {
            if (auto p = m_Playback.lock())
                p->handleTap(3);
        }

    private:
        std::weak_ptr<Playback> m_Playback;
    };
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::initAndPlay(const std::string& url, bool showControls, const std::string& videoGravity,
                                                                    bool cancelOnTouch)
{
    std::shared_ptr<AVKitVideoPlayback> p(new AVKitVideoPlayback());
    ZolvaPause(1);
    p->m_ShowControls = showControls;
    p->m_VideoGravity = videoGravity;
    p->m_CancelOnTouch = cancelOnTouch;
    gCurrentAVKitPlayback = p;
    std::weak_ptr<AVKitVideoPlayback> weak = p;
    uikit::RunLoop::Main().PerformNextTurn([weak, url] {
        if (auto self = weak.lock())
            self->actuallyStartTheMovie(url);
    });
    return p;
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::Current() { return gCurrentAVKitPlayback; }

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    if (m_VideoPlayer)
        m_VideoPlayer->unloadPlayer();
}

void AVKitVideoPlayback::actuallyStartTheMovie(const std::string& url)
{
    m_Controller = std::make_unique<avf::PlayerViewController>();
    m_Controller->SetDismissalHandler([weak = weak_from_this()](avf::PlayerViewController*) {
        if (auto self = weak.lock())
            self->finish();
    });
    if (m_CancelOnTouch)
    {
        m_CancelView = std::make_unique<CancelOnTouchView<AVKitVideoPlayback>>(weak_from_this());
        m_CancelView->SetFrame(m_Controller->GetView()->GetBounds());
        m_Controller->GetView()->AddSubview(m_CancelView.get());
    }
    m_VideoPlayer = std::make_unique<VideoPlayer>();
    m_VideoPlayer->setDelegate(this);
    if (!m_VideoPlayer->loadVideo(url))
        onPlayerError(nullptr);
}

void AVKitVideoPlayback::onPlayerReady()
{
    if (!m_Controller || !m_VideoPlayer)
        return;
    m_Controller->SetPlayer(m_VideoPlayer->player());
    uikit::ViewController* presenter = FullScreenPresenter();
    const uikit::Size screen = presenter != nullptr && presenter->GetView() != nullptr ? presenter->GetView()->GetBounds().size
                                                                                       : uikit::Screen::Main().GetBounds().size;
    if (VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->videoSize(), screen) && m_VideoGravity == AVLayerVideoGravityResizeAspect)
        m_VideoGravity = AVLayerVideoGravityResizeAspectFill;
    m_VideoPlayer->playVideoPlayer();
    if (!m_Controller->IsPresented())
        m_Controller->PresentFrom(presenter);
}

void AVKitVideoPlayback::onPlayerTryResume()
{
    if (m_VideoPlayer && !m_VideoPlayer->isPlaying())
        m_VideoPlayer->resume();
}

void AVKitVideoPlayback::handleTap(int state)
{
    if (m_CancelOnTouch && state == 3)
        finish();
}

void AVKitVideoPlayback::finish()
{
    // Keeps this object alive to the end of the call even when the slot held the last reference.
    // Taken before the lock, so the lock is released before the object (and its mutex) can go.
    const std::shared_ptr<AVKitVideoPlayback> keep = weak_from_this().lock();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Controller && m_Controller->IsPresented())
    {
        m_Controller->SetDismissalHandler(nullptr);
        m_Controller->Dismiss(nullptr);
    }
    if (m_CancelView)
        m_CancelView->RemoveFromSuperview();
    if (m_VideoPlayer)
    {
        m_VideoPlayer->unloadPlayer();
        m_VideoPlayer->setDelegate(nullptr);
        // Dropped at the next turn: finish may run inside the player's own notification.
        std::shared_ptr<VideoPlayer> player(m_VideoPlayer.release());
        std::shared_ptr<avf::PlayerViewController> controller(m_Controller.release());
        std::shared_ptr<uikit::View> cancelView(m_CancelView.release());
        uikit::RunLoop::Main().PerformNextTurn([player, controller, cancelView] {});
    }
    if (gCurrentAVKitPlayback.get() == this)
        gCurrentAVKitPlayback.reset();
    if (ZolvaIsPaused())
        ZolvaPause(0);
}

std::shared_ptr<MPVideoPlayback> MPVideoPlayback::initAndPlay(const std::string& url, int64_t controlMode, int64_t scalingMode, bool cancelOnTouch)
{
    std::shared_ptr<MPVideoPlayback> p(new MPVideoPlayback());
    ZolvaPause(1);
    p->m_ControlMode = controlMode;
    p->m_ScalingMode = scalingMode;
    p->m_CancelOnTouch = cancelOnTouch;
    gCurrentMPPlayback = p;
    std::weak_ptr<MPVideoPlayback> weak = p;
    uikit::NotificationCenter::Default().AddObserver(p.get(), kMovieViewDidLayoutSubviews, nullptr, [weak](const uikit::Notification&) {
        if (auto self = weak.lock())
            self->viewDidLayoutSubviews();
    });
    uikit::RunLoop::Main().PerformNextTurn([weak, url] {
        if (auto self = weak.lock())
            self->actuallyStartTheMovie(url);
    });
    return p;
}

std::shared_ptr<MPVideoPlayback> MPVideoPlayback::Current() { return gCurrentMPPlayback; }

MPVideoPlayback::~MPVideoPlayback()
{
    uikit::NotificationCenter::Default().RemoveObserver(this);
    if (m_MovieView)
        m_MovieView->RemoveFromSuperview();
}

void MPVideoPlayback::actuallyStartTheMovie(const std::string& url)
{
    const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    auto item = std::make_shared<avf::PlayerItem>(path);
    if (item->HasFailed() || path.empty() || path[0] != '/')
    {
        // The engine must not stay paused behind a movie that never starts.
        ShellErrorFormat("The movie '%s' cannot be played: %s", url.c_str(), item->HasFailed() ? item->GetError().c_str() : "not a file URL");
        finish();
        return;
    }
    m_Item = item;
    m_Player = std::make_unique<avf::Player>(item);
    std::weak_ptr<MPVideoPlayback> weak = weak_from_this();
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, avf::kPlayerItemDidPlayToEndTimeNotification, item.get(), [weak](const uikit::Notification&) {
        if (auto self = weak.lock())
            self->moviePlayBackDidFinish();
    });
    center.AddObserver(this, kMovieAudioRouteChange, nullptr, [weak](const uikit::Notification&) {
        if (auto self = weak.lock())
            self->audioRouteChanged();
    });
    m_MovieView = std::make_unique<uikit::View>();
    m_MovieView->SetName("MPMoviePlayerView");
    uikit::ViewController* presenter = FullScreenPresenter();
    uikit::View* rootView = presenter != nullptr ? presenter->GetView() : nullptr;
    m_MovieView->SetFrame(rootView != nullptr ? rootView->GetBounds() : uikit::Screen::Main().GetBounds());
    if (m_CancelOnTouch)
    {
        m_CancelView = std::make_unique<CancelOnTouchView<MPVideoPlayback>>(weak);
        m_CancelView->SetFrame(m_MovieView->GetBounds());
        m_MovieView->AddSubview(m_CancelView.get());
    }
    if (rootView != nullptr)
        rootView->AddSubview(m_MovieView.get());
    // The natural size is known from the header at once.
    const uikit::Size natural{item->GetInfo().width, item->GetInfo().height};
    if (VideoPlayer::CheckScalingModeAspectFill(natural, m_MovieView->GetBounds().size) && m_ScalingMode == 1)
        m_ScalingMode = 2;
    m_Player->Play();
}

void MPVideoPlayback::audioRouteChanged()
{
    if (m_Player)
        m_Player->Play();
}

void MPVideoPlayback::viewDidLayoutSubviews()
{
    uikit::ViewController* presenter = FullScreenPresenter();
    if (m_MovieView && presenter != nullptr && presenter->GetView() != nullptr)
        m_MovieView->SetFrame(presenter->GetView()->GetBounds());
}

void MPVideoPlayback::handleTap(int state)
{
    if (state == 3)
        finish();
}

void MPVideoPlayback::finish()
{
    const std::shared_ptr<MPVideoPlayback> keep = weak_from_this().lock();   // before the lock, as above
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Player)
    {
        uikit::NotificationCenter::Default().RemoveObserver(this);
        if (m_CancelView)
            m_CancelView->RemoveFromSuperview();
        if (m_MovieView)
            m_MovieView->RemoveFromSuperview();
        m_Player->Pause();
        // Dropped at the next turn: finish may run inside the player's own notification.
        std::shared_ptr<avf::Player> player(m_Player.release());
        std::shared_ptr<uikit::View> view(m_MovieView.release());
        std::shared_ptr<uikit::View> cancelView(m_CancelView.release());
        uikit::RunLoop::Main().PerformNextTurn([player, view, cancelView] {});
    }
    uikit::NotificationCenter::Default().RemoveObserver(this, kMovieViewDidLayoutSubviews);
    if (gCurrentMPPlayback.get() == this)
        gCurrentMPPlayback.reset();
    if (ZolvaIsPaused())
        ZolvaPause(0);
}

bool IsFullScreenMoviePlaying()
{
    return gCurrentAVKitPlayback != nullptr || gCurrentMPPlayback != nullptr;
}

void FullScreenMovieTryResume()
{
    if (gCurrentAVKitPlayback)
        gCurrentAVKitPlayback->onPlayerTryResume();
}
