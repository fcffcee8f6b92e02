/*
 * Carries an iOS-style application through its life-cycle and turns each platform event into
 * engine calls. Launch initialises the engine without graphics, picks a rendering API and builds
 * the window; the first activation queues startZolva, which brings up graphics, loads the
 * application and starts the display link. Resigning pauses a running engine and queues a snapshot
 * view, and the next activation undoes both. The flags in gState link these callbacks, while
 * gController lets free functions reach the controller.
 */
#include "Classes/ZolvaAppController.h"

#include "Classes/PluginBase/LifeCycleListener.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ZolvaView.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Classes/Zolva/FullScreenVideoPlayer.h"
#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/Notifications/PlatformNotification.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    // Holds the controller constructed last, or null when that one is gone, so callers of
    // GetAppController have to test it.
    ZolvaAppController* gController = nullptr;
    // Lives outside the controller, so the flags keep their values when a controller is destroyed.
    ShellState gState;
}

ShellState& GetShellState() { return gState; }
ZolvaAppController* GetAppController() { return gController; }

void ShellTrace(const char* line)
{
    std::printf("%s\n", line);
    // Flushed per line, so a trace is not left in the buffer if the process is killed.
    std::fflush(stdout);
}

ZolvaAppController::ZolvaAppController()
{
    gController = this;
}

ZolvaAppController::~ZolvaAppController()
{
    DestroyDisplayLink();
    if (m_ZolvaView != nullptr)
        ZolvaSetMainRenderingView(nullptr);
    // Members are destroyed in reverse order of declaration, so the view controllers go before the
    // window; detaching the root here keeps the window from pointing at a destroyed one.
    if (m_Window)
        m_Window->SetRootViewController(nullptr);
    // A controller constructed later has already taken the slot, and destroying an older one must
    // not clear it.
    if (gController == this)
        gController = nullptr;
}

bool ZolvaAppController::paused() const { return ZolvaIsPaused(); }
// Switches the engine's pause state directly, without the ZolvaWillPause and ZolvaWillResume
// notices that the life-cycle callbacks send first.
void ZolvaAppController::setPaused(bool paused) { ZolvaPause(paused ? 1 : 0); }

void ZolvaAppController::ReceiveLaunchNotification(const uikit::LaunchOptions& options)
{
    if (zplatform::PlatformNotification* notification = options.NotificationForKey(uikit::UIApplicationLaunchOptionsLocalNotificationKey))
        ZolvaReceiveLocalNotification(notification);
}

bool ZolvaAppController::application_didFinishLaunchingWithOptions(uikit::Application& app, const uikit::LaunchOptions& options)
{
    ShellTrace("-> applicationDidFinishLaunching()");
    // A notification the application was launched for goes to the engine's list only.
    ReceiveLaunchNotification(options);
    uikit::Device& device = uikit::Device::Current();
    if (!device.IsGeneratingDeviceOrientationNotifications())
        device.BeginGeneratingDeviceOrientationNotifications();
    ZolvaInitApplicationNoGraphics(zplatform::MainBundle().GetBundlePath().c_str());
    // Engine initialisation can end in termination; launch then fails before a window is made.
    if (app.GetState() == uikit::Application::kTerminated)
        return false;
    SelectRenderingAPI();
    // SelectRenderingAPI reports through gState; 0 means no API was chosen, and launch stops.
    if (gState.renderingAPI == 0)
        return false;
    ZolvaRenderingView::InitializeForAPI(gState.renderingAPI);
    CreateWindowAndViews();
    preStartZolva();
    KeyboardDelegate::Initialize();
    return true;
}

void ZolvaAppController::CreateWindowAndViews()
{
    m_Window = std::make_unique<uikit::Window>(uikit::Screen::Main().GetBounds());
    // The engine's gamut choice asks the main screen whether it shows Display P3.
    ZolvaSetMainScreenIsWideGamut([] { return uikit::Screen::Main().ShowsP3(); });
    m_ZolvaView = createZolvaView();
    // m_ZolvaView stays as a plain alias of the view owned here, so it is valid only as long as
    // the owner keeps that view.
    m_ZolvaViewOwner.reset(m_ZolvaView);
    // The engine's input locates the scripted mouse and the multiple-touch switch in this view.
    ZolvaSetMainRenderingView(m_ZolvaView->GetTouchView());
    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance().MainDisplay();
    m_MainDisplay->CreateWithWindow(m_Window.get(), m_ZolvaView);
    createUI();
}

void ZolvaAppController::applicationDidBecomeActive(uikit::Application& app)
{
    ShellTrace("-> applicationDidBecomeActive()");
    removeSnapshotView();
    if (gState.zolvaAppReady)
    {
        // Resumes only a pause made by applicationWillResignActive. If the engine was already
        // paused when the application resigned, wasPausedAtResign is true and it stays paused
        // here.
        if (ZolvaIsPaused() && !gState.wasPausedAtResign)
        {
            ZolvaWillResume();
            ZolvaPause(0);
        }
        else if (gState.wasPausedAtResign && IsFullScreenMoviePlaying())
        {
            // The player stays paused under a full-screen movie: the movie goes on instead.
            FullScreenMovieTryResume();
        }
        ZolvaSetPlayerFocus(true);
    }
    else if (!gState.startScheduled)
    {
        // Set before the task runs, so a second activation in the meantime does not queue another
        // start.
        gState.startScheduled = true;
        uikit::RunLoop::Main().PerformNextTurn([this, &app] { startZolva(app); });
    }
    // A snapshot task still queued from the last resign reads this flag and then adds no view.
    gState.didResignActive = false;
}

void ZolvaAppController::startZolva(uikit::Application& application)
{
    SHELL_ASSERT("Classes/ZolvaAppController", !gState.zolvaAppReady, "[ZolvaAppController startZolva:] called after Zolva has been initialized");
    if (gState.zolvaAppReady)
        return;
    ZolvaInitApplicationGraphics();
    // Checked after each engine step that may terminate the application, so no interface or
    // display link is created for one that is ending.
    if (application.GetState() == uikit::Application::kTerminated)
        return;
    DisplayManager::Instance().UpdateDisplayListCacheInZolva();
    ZolvaLoadApplication();
    if (application.GetState() == uikit::Application::kTerminated)
        return;
    showGameUI();
    CreateDisplayLink();
    ZolvaSetPlayerFocus(true);
}

void ZolvaAppController::applicationWillResignActive(uikit::Application&)
{
    ShellTrace("-> applicationWillResignActive()");
    if (gState.zolvaAppReady)
    {
        ZolvaSetPlayerFocus(false);
        // Must be read before the ZolvaPause(1) below; otherwise the shell's own pause would look
        // like an earlier one and the next activation would not resume.
        gState.wasPausedAtResign = ZolvaIsPaused();
        // The unsigned cast lets one comparison accept just 0 and 1: a value of -1 becomes a huge
        // number and does not pause.
        const unsigned behaviour = (unsigned)ZolvaGetAppInBackgroundBehavior();
        if (!gState.wasPausedAtResign && behaviour <= 1)
        {
            ZolvaWillPause();
            // Repaints after the pause notice but before the pause itself, while the engine still
            // counts as running.
            repaint();
            ZolvaPause(1);
            uikit::RunLoop::Main().DispatchAsync([this, alive = std::weak_ptr<int>(m_Alive)] {
                // The alive test comes first because m_RootView is read through this, which may be
                // gone by the time the task runs.
                if (!alive.expired() && gState.didResignActive && m_RootView != nullptr)
                {
                    createSnapshotView();
                    if (m_SnapshotView)
                        m_RootView->AddSubview(m_SnapshotView.get());
                }
            });
        }
    }
    gState.didResignActive = true;
}

void ZolvaAppController::removeSnapshotView()
{
    // A task still queued when the controller goes does nothing.
    uikit::RunLoop::Main().DispatchAsync([this, alive = std::weak_ptr<int>(m_Alive)] {
        if (!alive.expired() && m_SnapshotView)
        {
            // Detached from its parent before the reset destroys it.
            m_SnapshotView->RemoveFromSuperview();
            m_SnapshotView.reset();
        }
    });
}

void ZolvaAppController::applicationDidEnterBackground(uikit::Application&) { ShellTrace("-> applicationDidEnterBackground()"); }

void ZolvaAppController::applicationWillEnterForeground(uikit::Application&)
{
    ShellTrace("-> applicationWillEnterForeground()");
    if (gState.zolvaAppReady && m_ZolvaView != nullptr)
        m_ZolvaView->recreateRenderingSurfaceIfNeeded();
}

void ZolvaAppController::applicationDidReceiveMemoryWarning(uikit::Application&)
{
    ShellTrace("WARNING -> applicationDidReceiveMemoryWarning()");
    ZolvaLowMemory();
}

void ZolvaAppController::applicationWillTerminate(uikit::Application&)
{
    ShellTrace("-> applicationWillTerminate()");
    // Ticks stop before the engine is cleaned up, so none can drive a frame on a closed engine.
    DestroyDisplayLink();
    // startScheduled also covers a termination that comes after the start was queued but before
    // the engine is marked ready.
    if (gState.zolvaAppReady || gState.startScheduled)
        ZolvaCleanup();
    uikit::Device::Current().EndGeneratingDeviceOrientationNotifications();
}

bool ZolvaAppController::application_openURL_sourceApplication_annotation(uikit::Application&, const std::string& url,
                                                                           const std::string* sourceApplication, const std::string* annotation)
{
    uikit::UserInfo info;
    info.strings["url"] = url;
    // An absent value leaves its key out, so listeners can tell it from an empty string.
    if (sourceApplication != nullptr)
        info.strings["sourceApplication"] = *sourceApplication;
    if (annotation != nullptr)
        info.strings["annotation"] = *annotation;
    // info is a local, so the pointer is good only until this method returns.
    PostAppControllerNotification(kZolvaOnOpenURL, &info);
    return true;
}

void ZolvaAppController::application_didReceiveLocalNotification(uikit::Application&, zplatform::PlatformNotification* notification)
{
    uikit::UserInfo info;
    info.object = notification;
    PostAppControllerNotification(kZolvaDidReceiveLocalNotification, &info);
    // The engine's list keeps its own reference (scripts read it from there).
    ZolvaReceiveLocalNotification(notification);
}

void ZolvaQuit()
{
    gState.didResignActive = true;
    ZolvaAppController* controller = GetAppController();
    // A quit handler replaces the exit: if it returns, so does ZolvaQuit, and the process keeps
    // running.
    if (controller != nullptr && controller->quitHandler)
        controller->quitHandler();
    else
        std::exit(0);
}

void ZolvaDestroyDisplayLink()
{
    // Does nothing when no controller exists.
    if (ZolvaAppController* controller = GetAppController())
        controller->DestroyDisplayLink();
}
