#pragma once

// The application delegate and controller: owns the window, the rendering view, the root view
// controllers, the main display connection and the display link; starts the engine without
// graphics at launch and with graphics one run-loop turn after the first activation; forwards
// the life-cycle to the engine; drives one engine frame per display-link tick.

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/View.h"
#include "Classes/ShellAssert.h"

#include <functional>
#include <memory>
#include <string>

class ZolvaView;
class DisplayConnection;
class RenderPluginDelegateProtocol;
struct ZolvaFrameStats;

// The platform's application-delegate protocol the controller adopts.
typedef uikit::ApplicationDelegate UIApplicationDelegate;

// Interface orientation masks: bit (1 << orientation).
class ZolvaAppController : public UIApplicationDelegate
{
public:
    // init: registers the controller as the one global controller.
    ZolvaAppController();
    ~ZolvaAppController() override;

    // A controller class is made through Create, which refuses (with an assertion naming the
    // replacement) a subclass that still implements an override point that is no longer called.
    template <class Controller, class... Args>
    static std::unique_ptr<Controller> Create(Args&&... args);

    // The application delegate's methods, under their selectors' names.
    bool application_willFinishLaunchingWithOptions(uikit::Application&, const uikit::LaunchOptions&) { return true; }
    bool application_didFinishLaunchingWithOptions(uikit::Application& application, const uikit::LaunchOptions& launchOptions);
    void applicationDidBecomeActive(uikit::Application& application);
    void applicationWillResignActive(uikit::Application& application);
    void applicationDidEnterBackground(uikit::Application& application);
    void applicationWillEnterForeground(uikit::Application& application);
    void applicationDidReceiveMemoryWarning(uikit::Application& application);
    void applicationWillTerminate(uikit::Application& application);
    bool application_openURL_sourceApplication_annotation(uikit::Application& application, const std::string& url,
                                                          const std::string* sourceApplication, const std::string* annotation);
    void application_didReceiveLocalNotification(uikit::Application& application, zplatform::PlatformNotification* notification);
    // Launch step: a local notification the application was launched for (the launch options'
    // UIApplicationLaunchOptionsLocalNotificationKey) goes to the engine's list only.
    static void ReceiveLaunchNotification(const uikit::LaunchOptions& options);
    unsigned SupportedInterfaceOrientationsForWindow(uikit::Window* window);
    void WillChangeStatusBarOrientation(int orientation);

    // What the platform's delegate interface calls: each forwards to the method above.
    bool WillFinishLaunching(uikit::Application& a, const uikit::LaunchOptions& o) override { return application_willFinishLaunchingWithOptions(a, o); }
    bool DidFinishLaunching(uikit::Application& a, const uikit::LaunchOptions& o) override { return application_didFinishLaunchingWithOptions(a, o); }
    void DidBecomeActive(uikit::Application& a) override { applicationDidBecomeActive(a); }
    void WillResignActive(uikit::Application& a) override { applicationWillResignActive(a); }
    void DidEnterBackground(uikit::Application& a) override { applicationDidEnterBackground(a); }
    void WillEnterForeground(uikit::Application& a) override { applicationWillEnterForeground(a); }
    void DidReceiveMemoryWarning(uikit::Application& a) override { applicationDidReceiveMemoryWarning(a); }
    void WillTerminate(uikit::Application& a) override { applicationWillTerminate(a); }
    bool OpenURL(uikit::Application& a, const std::string& url, const std::string* source, const std::string* annotation) override
    {
        return application_openURL_sourceApplication_annotation(a, url, source, annotation);
    }
    void DidReceiveLocalNotification(uikit::Application& a, zplatform::PlatformNotification* n) override { application_didReceiveLocalNotification(a, n); }

    // Launch steps after the API selection: window, rendering view, main display, root
    // controller, splash screen.
    void CreateWindowAndViews();
    void startZolva(uikit::Application& application);
    void removeSnapshotView();
    // Override points: called at the end of launch, and when graphics are initialised.
    virtual void preStartZolva() {}
    virtual void shouldAttachRenderDelegate() {}

    // Rendering.
    void SelectRenderingAPI();
    int RenderingAPI();
    void CreateDisplayLink();
    void DestroyDisplayLink();
    void RepaintDisplayLink();
    void repaint();
    void ProcessTouchEvents();
    void CallbackGfxInited();
    void CallbackPresent(const ZolvaFrameStats* stats);
    void CallbackFramerateChange(int fps);
    // One engine frame (input, player loop) with the main display's context current.
    void RunEngineFrame();
    // While the engine is paused: the paused-picture source's picture on the main display.
    void PresentPausedPicture();

    // View handling.
    ZolvaView* createZolvaView();
    uikit::ViewController* createZolvaViewControllerDefault();
    uikit::ViewController* createZolvaViewControllerForOrientation(int orientation);
    uikit::ViewController* createRootViewController();
    uikit::ViewController* createRootViewControllerForOrientation(int orientation);
    uikit::ViewController* createSecondaryAutorotatingViewController();
    uikit::ViewController* topMostController();
    void willStartWithViewController(uikit::ViewController* controller);
    virtual void willTransitionToViewController(uikit::ViewController* to, uikit::ViewController* from) {}
    void createSnapshotView();
    void createUI();
    void showGameUI();
    void transitionToViewController(uikit::ViewController* controller);
    void updateAppOrientation(int orientation);
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);
    void checkOrientationRequest();
    void orientInterface(int orientation);
    void orientZolva(int orientation) { orientInterface(orientation); }
    void forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    void executeForEveryViewController(const std::function<void(uikit::ViewController*)>& callback);
    void notifyHideHomeButtonChange();
    void notifyDeferSystemGesturesChange();

    // Properties.
    ZolvaView* zolvaView() const { return m_ZolvaView; }
    uikit::DisplayLink* zolvaDisplayLink() const { return m_DisplayLink.get(); }
    uikit::Window* window() const { return m_Window.get(); }
    // The window is the controller's own: a window set from outside is ignored.
    void setWindow(uikit::Window*) {}
    uikit::View* rootView() const { return m_RootView; }
    uikit::ViewController* rootViewController() const { return m_RootController; }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    int interfaceOrientation() const { return m_CurOrientation; }
    uikit::View* SnapshotView() const { return m_SnapshotView.get(); }
    uikit::ViewController* ViewControllerForOrientation(int slot) const { return m_ViewControllerForOrientation[slot].get(); }
    RenderPluginDelegateProtocol* renderDelegate = nullptr;
    std::function<void()> quitHandler;
    bool paused() const;
    void setPaused(bool paused);

private:
    std::unique_ptr<ZolvaView> m_ZolvaViewOwner;
    ZolvaView* m_ZolvaView = nullptr;
    std::unique_ptr<uikit::DisplayLink> m_DisplayLink;
    std::unique_ptr<uikit::Window> m_Window;
    uikit::View* m_RootView = nullptr;
    uikit::ViewController* m_RootController = nullptr;
    std::unique_ptr<uikit::View> m_SnapshotView;
    // Expires with the controller: main-queue tasks it queued check it before they run.
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
    DisplayConnection* m_MainDisplay = nullptr;
    std::unique_ptr<uikit::ViewController> m_ViewControllerForOrientation[5];
    int m_CurOrientation = 0;
    std::unique_ptr<uikit::ViewController> m_SecondaryAutorotatingViewController;
};

// The removed override points a subclass may still implement, and what replaces each.
template <class Controller>
void CheckRemovedOverridePoints()
{
    if constexpr (requires { &Controller::createZolvaViewImpl; })
        ShellAssertionFailed("Classes/ZolvaAppController", "createZolvaViewImpl is deprecated and will not be called. Override createZolvaView");
    if constexpr (requires { &Controller::createViewHierarchyImpl; })
        ShellAssertionFailed("Classes/ZolvaAppController",
                             "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController");
    if constexpr (requires { &Controller::createViewHierarchy; })
        ShellAssertionFailed("Classes/ZolvaAppController", "createViewHierarchy is deprecated and will not be implemented. Use createUI");
}

template <class Controller, class... Args>
std::unique_ptr<Controller> ZolvaAppController::Create(Args&&... args)
{
    CheckRemovedOverridePoints<Controller>();
    return std::make_unique<Controller>(std::forward<Args>(args)...);
}

ZolvaAppController* GetAppController();
// The engine cleaned up after a quit request: the quit handler, else exit status 0.
void ZolvaQuit();
void ZolvaDestroyDisplayLink();
int ZolvaSelectedRenderingAPI();
void ZolvaEndFrameRendering();
// The objects kept from the API selection: the OpenGL ES context (an EGL context of
// Platform/EGL) while OpenGL ES is selected; the Metal ones are always null here.
void* ZolvaGetEAGLContext();
void* ZolvaGetMetalBundle();
void* ZolvaGetMetalDevice();
void* ZolvaMainDisplayCommandQueue();
void* ZolvaMainDisplayDrawableCommandQueue();

// Process-wide shell state.
struct ShellState
{
    bool zolvaAppReady = false;
    bool startScheduled = false;
    bool didResignActive = false;
    bool wasPausedAtResign = false;
    bool processTouchEvents = false;
    bool skipPresent = false;
    bool gfxInited = false;
    int renderingAPI = 0;
    unsigned statusBarOrientationMask = 0;
};
ShellState& GetShellState();

// Trace lines of the life-cycle ("-> applicationDidBecomeActive()") go to standard output.
void ShellTrace(const char* line);
