/*
 * Plays one full-screen movie while the engine is paused, by either of two routes: a presented
 * player view controller fed by a VideoPlayer, or a movie player controller whose view is laid
 * over the root view. Both work alike: initAndPlay pauses the engine, puts the playback in a
 * global slot and queues the real start for the next run-loop turn. The slot owns the playback,
 * while callbacks hold weak references and do nothing once it has gone. The movie's end, an error,
 * a tap and a dismissal all lead to finish, which takes the player down, empties the slot and
 * resumes the engine.
 */
#include "Classes/Zolva/FullScreenVideoPlayer.h"

#include "Classes/UI/ZolvaView.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"

// The header's extern declarations give these three external linkage; a const at namespace scope
// would otherwise be private to this file. Comparisons with a std::string go by characters, not by
// address.
const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

namespace
{
    // These slots keep a playback alive when the caller drops the pointer that initAndPlay
    // returns. Without them it would be destroyed before the queued start, whose weak reference
    // would then fail to lock.
    std::shared_ptr<AVKitVideoPlayback> gCurrentAVKitPlayback;
    std::shared_ptr<MPVideoPlayback> gCurrentMPPlayback;
    const char* const kMovieAudioRouteChange = "AVAudioSessionRouteChangeNotification";

    // Falls back to the key window's root controller when the application has none, and gives null
    // when there is no key window either. The sizing code below then uses the main screen's
    // bounds.
    uikit::ViewController* FullScreenPresenter()
    {
        if (uikit::ViewController* root = ZolvaGetRootViewController())
            return root;
        uikit::Window* key = uikit::Window::KeyWindow();
        return key != nullptr ? key->GetRootViewController() : nullptr;
    }


    // The player view controller answers for the application while it covers it: the root view
    // controller's orientations, and a status bar hidden exactly when the playback controls are.
    class MovieViewController : public avf::PlayerViewController
    {
    public:
        unsigned supportedInterfaceOrientations() override
        {
            uikit::ViewController* root = FullScreenPresenter();
            // The test against this stops endless recursion should the movie controller itself be
            // the root; the base class then answers.
            return root != nullptr && root != this ? root->supportedInterfaceOrientations() : avf::PlayerViewController::supportedInterfaceOrientations();
        }
        bool prefersStatusBarHidden() override
        {
            // Once finish has released the controller or emptied the slot, the question passes to
            // the root controller, so the status bar goes back to what the application wants.
            if (gCurrentAVKitPlayback && gCurrentAVKitPlayback->videoViewController() != nullptr)
                return !gCurrentAVKitPlayback->showControls();
            uikit::ViewController* root = FullScreenPresenter();
            return root != nullptr && root != this ? root->prefersStatusBarHidden() : avf::PlayerViewController::prefersStatusBarHidden();
        }
    };
}

// Takes every touch inside the view it covers and hands it to its recogniser.
class UICancelGestureRecognizer::Overlay : public uikit::View
{
public:
    // The plain back pointer cannot dangle while the overlay lives, because the recogniser owns
    // the overlay through m_Overlay.
    explicit Overlay(UICancelGestureRecognizer* owner) : m_Owner(owner) { SetName("UICancelGestureRecognizer"); }
    void touchesBegan(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override
    {
        m_Owner->touchesBegan(touches, event);
    }

private:
    UICancelGestureRecognizer* m_Owner;
};

UICancelGestureRecognizer::UICancelGestureRecognizer(Action action) : m_Action(std::move(action)), m_Overlay(std::make_unique<Overlay>(this)) {}

UICancelGestureRecognizer::~UICancelGestureRecognizer() { RemoveFromView(); }

void UICancelGestureRecognizer::AddToView(uikit::View* view)
{
    // Removing first lets one recogniser move from view to view with the same overlay. A null view
    // therefore amounts to a plain removal.
    RemoveFromView();
    if (view == nullptr)
        return;
    m_Target = view;
    // Bounds rather than frame, because the overlay's frame is expressed in the coordinates of the
    // view it is put into.
    m_Overlay->SetFrame(view->GetBounds());
    view->AddSubview(m_Overlay.get());
}

// May be called repeatedly and before any AddToView: the overlay exists from construction on, and
// the destructor comes through here as well.
void UICancelGestureRecognizer::RemoveFromView()
{
    m_Overlay->RemoveFromSuperview();
    m_Target = nullptr;
}

void UICancelGestureRecognizer::touchesBegan(const uikit::TouchList&, const zplatform::PlatformTouchEvent&)
{
    // Recognised at touch-down rather than at the touch's end, so a tap stops the movie at once.
    m_State = kStateEnded;
    // The state is set before the action runs because the playbacks' handleTap methods accept
    // nothing but kStateEnded. It is not set back to possible, so it stays ended from the first
    // touch on.
    if (m_Action)
    {
        Action action = m_Action;   // the action may destroy this recogniser
        // No member may be read after this call, since this object may no longer exist.
        action(this);
    }
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::initAndPlay(const std::string& url, avf::MovieColor bgColor, bool showControls,
                                                                    const std::string& videoGravity, bool cancelOnTouch)
{
    // The constructor is private, which rules out make_shared; plain new inside the class's own
    // static method can reach it.
    std::shared_ptr<AVKitVideoPlayback> p(new AVKitVideoPlayback());
    // The pause comes at once, not with the queued start, so no engine frame runs between the
    // request and the movie.
    ZolvaPause(1);
    p->m_BgColor = bgColor;
    p->m_ShowControls = showControls;
    p->m_VideoGravity = videoGravity;
    p->m_CancelOnTouch = cancelOnTouch;
    // Assigning over an earlier playback drops the slot's reference to it. If that was the last
    // one, its destructor unloads its player without passing through finish, so the engine stays
    // paused for the new movie.
    gCurrentAVKitPlayback = p;
    std::weak_ptr<AVKitVideoPlayback> weak = p;
    // The url is captured by value because the caller's string may be gone by the next turn. If
    // the playback has been destroyed by then, nothing starts.
    uikit::RunLoop::Main().PerformNextTurn([weak, url] {
        if (auto self = weak.lock())
            self->actuallyStartTheMovie(url);
    });
    return p;
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::Current() { return gCurrentAVKitPlayback; }

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    // Covers a playback that is dropped without finish; after finish the pointer is null and
    // nothing is left to unload.
    if (m_VideoPlayer)
        m_VideoPlayer->unloadPlayer();
}

// Builds the controller, then the gesture, then the player with its delegate, and loads last, so
// that a callback raised by loading finds the other parts in place.
void AVKitVideoPlayback::actuallyStartTheMovie(const std::string& url)
{
    m_Controller = std::make_unique<MovieViewController>();
    // The playback owns the controller and the controller holds this handler, so a strong capture
    // would form a cycle that keeps both alive.
    m_Controller->SetDismissalHandler([weak = weak_from_this()](avf::PlayerViewController*) {
        if (auto self = weak.lock())
            self->finish();
    });
    if (m_CancelOnTouch)
    {
        std::weak_ptr<AVKitVideoPlayback> weak = weak_from_this();
        m_CancelGesture = std::make_unique<UICancelGestureRecognizer>([weak](UICancelGestureRecognizer* r) {
            if (auto self = weak.lock())
                self->handleTap(r);
        });
        m_CancelGesture->AddToView(m_Controller->GetView());
    }
    m_VideoPlayer = std::make_unique<VideoPlayer>();
    // The delegate is a raw pointer to this playback. Both finish and the destructor unload the
    // player before the playback goes.
    m_VideoPlayer->setDelegate(this);
    // A refused load takes the same way out as a playback error. onPlayerError ignores its
    // argument, so null is fine here.
    if (!m_VideoPlayer->loadVideo(url))
        onPlayerError(nullptr);
}

void AVKitVideoPlayback::onPlayerReady()
{
    // finish empties both pointers, so a ready callback that arrives late ends here.
    if (!m_Controller || !m_VideoPlayer)
        return;
    m_Controller->SetPlayer(m_VideoPlayer->player());
    uikit::ViewController* presenter = FullScreenPresenter();
    const uikit::Size screen = presenter != nullptr && presenter->GetView() != nullptr ? presenter->GetView()->GetBounds().size
                                                                                       : uikit::Screen::Main().GetBounds().size;
    // Only a request for ResizeAspect is turned into a fill; the other two gravities stand as the
    // caller chose them. videoGravity() reports the result.
    if (VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->videoSize(), screen) && m_VideoGravity == AVLayerVideoGravityResizeAspect)
        m_VideoGravity = AVLayerVideoGravityResizeAspectFill;
    m_VideoPlayer->playVideoPlayer();
    // Ready may be reported more than once; a controller already on screen is not presented again.
    if (!m_Controller->IsPresented())
        m_Controller->PresentFrom(presenter);
}

// Harmless between initAndPlay and the queued start, while no player exists yet, and for a movie
// that is already playing.
void AVKitVideoPlayback::onPlayerTryResume()
{
    if (m_VideoPlayer && !m_VideoPlayer->isPlaying())
        m_VideoPlayer->resume();
}

void AVKitVideoPlayback::handleTap(UICancelGestureRecognizer* recognizer)
{
    // The method is public, so the flag is checked again although the gesture is made only with
    // cancel on touch.
    if (m_CancelOnTouch && recognizer != nullptr && recognizer->state() == UICancelGestureRecognizer::kStateEnded)
        finish();
}

// Can be entered again from the calls it makes itself. The mutex is recursive for that reason, and
// a later call finds the pointers null and the slot no longer its own, so it has little left to
// do.
void AVKitVideoPlayback::finish()
{
    // Keeps this object alive to the end of the call even when the slot held the last reference.
    // Taken before the lock, so the lock is released before the object (and its mutex) can go.
    const std::shared_ptr<AVKitVideoPlayback> keep = weak_from_this().lock();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Controller && m_Controller->IsPresented())
    {
        // The handler is cleared before Dismiss, otherwise this dismissal would call finish a
        // second time.
        m_Controller->SetDismissalHandler(nullptr);
        m_Controller->Dismiss(nullptr);
    }
    // The overlay leaves the controller's view while that view still exists.
    if (m_CancelGesture)
        m_CancelGesture->RemoveFromView();
    if (m_VideoPlayer)
    {
        m_VideoPlayer->unloadPlayer();
        m_VideoPlayer->setDelegate(nullptr);
        // Dropped at the next turn: finish may run inside the player's or the gesture's own call.
        std::shared_ptr<VideoPlayer> player(m_VideoPlayer.release());
        // release empties the members at once, so a nested or later call sees no player,
        // controller or gesture although the objects live on until the next turn.
        std::shared_ptr<avf::PlayerViewController> controller(m_Controller.release());
        std::shared_ptr<UICancelGestureRecognizer> gesture(m_CancelGesture.release());
        // The empty lambda is there for its captures: they hold the last references, and the
        // objects are destroyed together with it.
        uikit::RunLoop::Main().PerformNextTurn([player, controller, gesture] {});
    }
    // A newer playback may already hold the slot and must not be thrown out by the end of an older
    // one.
    if (gCurrentAVKitPlayback.get() == this)
        gCurrentAVKitPlayback.reset();
    if (ZolvaIsPaused())
        ZolvaPause(0);
}

std::shared_ptr<MPVideoPlayback> MPVideoPlayback::initAndPlay(const std::string& url, avf::MovieColor bgColor, int64_t controlMode,
                                                              int64_t scalingMode, bool cancelOnTouch)
{
    std::shared_ptr<MPVideoPlayback> p(new MPVideoPlayback());
    ZolvaPause(1);
    p->m_BgColor = bgColor;
    p->m_ControlMode = controlMode;
    p->m_ScalingMode = scalingMode;
    p->m_CancelOnTouch = cancelOnTouch;
    gCurrentMPPlayback = p;
    std::weak_ptr<MPVideoPlayback> weak = p;
    // The listener is a member of the playback, so a strong capture here would make the playback
    // own itself.
    p->m_ViewEvents.viewDidLayoutSubviews = [weak](const uikit::Notification&) {
        if (auto self = weak.lock())
            self->viewDidLayoutSubviews();
    };
    // What is registered is the address of a member. The playback must therefore unregister it
    // before it is destroyed, which both finish and the destructor do.
    ZolvaRegisterViewControllerListener(&p->m_ViewEvents);
    uikit::RunLoop::Main().PerformNextTurn([weak, url] {
        if (auto self = weak.lock())
            self->actuallyStartTheMovie(url);
    });
    return p;
}

std::shared_ptr<MPVideoPlayback> MPVideoPlayback::Current() { return gCurrentMPPlayback; }

// Repeats the clean-up of finish for a playback dropped without it. Both registrations refer to
// this object by address and must not outlast it.
MPVideoPlayback::~MPVideoPlayback()
{
    uikit::NotificationCenter::Default().RemoveObserver(this);
    ZolvaUnregisterViewControllerListener(&m_ViewEvents);
}

// The message is written before finish because callers may pass m_Url by reference, and finish may
// release the playback that holds it.
void MPVideoPlayback::EndWithError(const std::string& url, const std::string& reason)
{
    // The engine must not stay paused behind a movie that never starts.
    ShellErrorFormat("The movie '%s' cannot be played: %s", url.c_str(), reason.c_str());
    finish();
}

void MPVideoPlayback::actuallyStartTheMovie(const std::string& url)
{
    // Kept for the source type and media type notifications, which carry no url but have to name
    // the movie when they end it.
    m_Url = url;
    std::string error;
    m_MoviePlayer = avf::MoviePlayerController::Create(url, error);
    if (!m_MoviePlayer)
    {
        EndWithError(url, error);
        return;
    }
    avf::MoviePlayerController* player = m_MoviePlayer.get();
    player->SetBackgroundColor(m_BgColor);
    player->PrepareToPlay();
    player->SetControlStyle(m_ControlMode);
    player->SetScalingMode(m_ScalingMode);

    std::weak_ptr<MPVideoPlayback> weak = weak_from_this();
    // Wraps a member function in a weak lock before registering it. The inner lambda copies weak,
    // since it outlives this function, and registering under this lets one RemoveObserver call
    // take back the whole set.
    const auto observe = [this, &weak](const char* name, const void* sender, void (MPVideoPlayback::*handler)()) {
        uikit::NotificationCenter::Default().AddObserver(this, name, sender, [weak, handler](const uikit::Notification&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        });
    };
    observe(MPMoviePlayerPlaybackDidFinishNotification, player, &MPVideoPlayback::moviePlayBackDidFinish);
    // The end of playback and leaving full screen share a handler. Whichever comes first removes
    // the observers, so the other finds nobody listening.
    observe(MPMoviePlayerDidExitFullscreenNotification, player, &MPVideoPlayback::moviePlayBackDidFinish);
    observe(MPMovieSourceTypeAvailableNotification, player, &MPVideoPlayback::moviePlayBackSourceTypeAvailable);
    observe(MPMovieMediaTypesAvailableNotification, player, &MPVideoPlayback::moviePlayBackMediaTypesAvailable);
    observe(MPMovieNaturalSizeAvailableNotification, player, &MPVideoPlayback::moviePlayBackNaturalSizeAvailable);
    // Route changes are not sent by this player, so the sender is left open; the other
    // notifications are limited to this player.
    observe(kMovieAudioRouteChange, nullptr, &MPVideoPlayback::audioRouteChanged);

    uikit::ViewController* presenter = FullScreenPresenter();
    uikit::View* rootView = presenter != nullptr ? presenter->GetView() : nullptr;
    player->GetView()->SetFrame(rootView != nullptr ? rootView->GetBounds() : uikit::Screen::Main().GetBounds());
    // Uses the frame just set, so the background covers the same area as the movie.
    player->GetBackgroundView()->SetFrame(player->GetView()->GetBounds());
    if (m_CancelOnTouch)
    {
        m_CancelGesture = std::make_unique<UICancelGestureRecognizer>([weak](UICancelGestureRecognizer* r) {
            if (auto self = weak.lock())
                self->handleTap(r);
        });
        m_CancelGesture->AddToView(player->GetView());
    }
    if (rootView != nullptr)
        rootView->AddSubview(player->GetView());
    // Play comes last, after the observers and the view are in place, so an immediate end or
    // failure is not missed.
    player->Play();
}

void MPVideoPlayback::moviePlayBackSourceTypeAvailable()
{
    if (m_MoviePlayer && m_MoviePlayer->GetMovieSourceType() == avf::kMovieSourceTypeUnknown)
        EndWithError(m_Url, m_MoviePlayer->GetError());
}

void MPVideoPlayback::moviePlayBackMediaTypesAvailable()
{
    if (m_MoviePlayer && m_MoviePlayer->GetMovieMediaTypes() == avf::kMovieMediaTypeMaskNone)
        EndWithError(m_Url, "it holds no video or audio");
}

void MPVideoPlayback::moviePlayBackNaturalSizeAvailable()
{
    if (!m_MoviePlayer)
        return;
    uikit::ViewController* presenter = FullScreenPresenter();
    const uikit::Size screen = presenter != nullptr && presenter->GetView() != nullptr ? presenter->GetView()->GetBounds().size
                                                                                       : uikit::Screen::Main().GetBounds().size;
    // Storing the new mode as well as applying it means a repeated notification no longer finds
    // aspect fit and changes nothing.
    if (VideoPlayer::CheckScalingModeAspectFill(m_MoviePlayer->GetNaturalSize(), screen) && m_ScalingMode == avf::kMovieScalingModeAspectFit)
    {
        m_ScalingMode = avf::kMovieScalingModeAspectFill;
        m_MoviePlayer->SetScalingMode(m_ScalingMode);
    }
}

// Asks for playback again whatever the kind of route change. The system can pause a movie when
// headphones are pulled out, for instance, and with the engine paused nothing else would restart
// it.
void MPVideoPlayback::audioRouteChanged()
{
    if (m_MoviePlayer)
        m_MoviePlayer->Play();
}

// Keeps the movie as large as the root view when that is laid out anew, as after a rotation.
void MPVideoPlayback::viewDidLayoutSubviews()
{
    uikit::ViewController* presenter = FullScreenPresenter();
    if (m_MoviePlayer && presenter != nullptr && presenter->GetView() != nullptr)
        m_MoviePlayer->GetView()->SetFrame(presenter->GetView()->GetBounds());
}

void MPVideoPlayback::handleTap(UICancelGestureRecognizer* recognizer)
{
    // Does not look at m_CancelOnTouch: the gesture that calls this is made only when that flag is
    // set.
    if (recognizer != nullptr && recognizer->state() == UICancelGestureRecognizer::kStateEnded)
        finish();
}

void MPVideoPlayback::finish()
{
    const std::shared_ptr<MPVideoPlayback> keep = weak_from_this().lock();   // before the lock, as above
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_MoviePlayer)
    {
        // Observers go first, so that the Pause and Stop below cannot bring a notification back
        // into finish.
        uikit::NotificationCenter::Default().RemoveObserver(this);
        if (m_CancelGesture)
            m_CancelGesture->RemoveFromView();
        m_MoviePlayer->GetView()->RemoveFromSuperview();
        m_MoviePlayer->Pause();
        m_MoviePlayer->Stop();
        // Dropped at the next turn: finish may run inside the player's or the gesture's own call.
        std::shared_ptr<avf::MoviePlayerController> player(m_MoviePlayer.release());
        std::shared_ptr<UICancelGestureRecognizer> gesture(m_CancelGesture.release());
        uikit::RunLoop::Main().PerformNextTurn([player, gesture] {});
    }
    // Stands outside the block above because a movie that failed to be created, or was ended
    // before its start, has no player but does have a registered listener.
    ZolvaUnregisterViewControllerListener(&m_ViewEvents);
    if (gCurrentMPPlayback.get() == this)
        gCurrentMPPlayback.reset();
    if (ZolvaIsPaused())
        ZolvaPause(0);
}

// True from initAndPlay on, thus also during the turn before the movie really starts, and until
// finish empties the slot.
bool IsFullScreenMoviePlaying()
{
    return gCurrentAVKitPlayback != nullptr || gCurrentMPPlayback != nullptr;
}

// Resumes only the player view controller route; the movie player route has no resume step here.
void FullScreenMovieTryResume()
{
    if (gCurrentAVKitPlayback)
        gCurrentAVKitPlayback->onPlayerTryResume();
}
