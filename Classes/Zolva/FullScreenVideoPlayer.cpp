#include "Classes/Zolva/FullScreenVideoPlayer.h"

#include "Classes/UI/ZolvaView.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

namespace
{
    std::shared_ptr<AVKitVideoPlayback> gCurrentAVKitPlayback;

    uikit::ViewController* FullScreenPresenter()
    {
        if (uikit::ViewController* root = ZolvaGetRootViewController())
            return root;
        uikit::Window* key = uikit::Window::KeyWindow();
        return key != nullptr ? key->GetRootViewController() : nullptr;
    }

    // Ends the playback at touch-down.
    class CancelOnTouchView : public uikit::View
    {
    public:
        explicit CancelOnTouchView(std::weak_ptr<AVKitVideoPlayback> playback) : m_Playback(std::move(playback)) {}
        void TouchesBegan(const uikit::TouchList&, const zplatform::PlatformTouchEvent&) override
        {
            if (auto p = m_Playback.lock())
                p->handleTap(3);
        }

    private:
        std::weak_ptr<AVKitVideoPlayback> m_Playback;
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
        m_CancelView = std::make_unique<CancelOnTouchView>(weak_from_this());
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
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Keeps this object alive to the end of the call even when the slot held the last reference.
    std::shared_ptr<AVKitVideoPlayback> keep = gCurrentAVKitPlayback.get() == this ? gCurrentAVKitPlayback : nullptr;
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

bool IsFullScreenMoviePlaying()
{
    return gCurrentAVKitPlayback != nullptr;
}

void FullScreenMovieTryResume()
{
    if (gCurrentAVKitPlayback)
        gCurrentAVKitPlayback->onPlayerTryResume();
}
