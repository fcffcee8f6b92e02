#pragma once

// The application delegate and controller: owns the window, the rendering view, the root view
// controllers, the main display connection and the display link; starts the engine without
// graphics at launch and with graphics one run-loop turn after the first activation; forwards
// the life-cycle to the engine; drives one engine frame per display-link tick.

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/View.h"

#include <functional>
#include <memory>
#include <string>

class ZolvaView;
class DisplayConnection;
class RenderPluginDelegateProtocol;
struct ZolvaFrameStats;

// Interface orientation masks: bit (1 << orientation).
class ZolvaAppController : public uikit::ApplicationDelegate
{
public:
    ZolvaAppController();
    ~ZolvaAppController() override;

    // Application delegate.
    bool WillFinishLaunching(uikit::Application&, const uikit::LaunchOptions&) override { return true; }
    bool DidFinishLaunching(uikit::Application& app, const uikit::LaunchOptions& options) override;
    void DidBecomeActive(uikit::Application& app) override;
    void WillResignActive(uikit::Application& app) override;
    void DidEnterBackground(uikit::Application& app) override;
    void WillEnterForeground(uikit::Application& app) override;
    void DidReceiveMemoryWarning(uikit::Application& app) override;
    void WillTerminate(uikit::Application& app) override;
    bool OpenURL(uikit::Application& app, const std::string& url, const std::string* sourceApplication, const std::string* annotation) override;
    void DidReceiveLocalNotification(uikit::Application& app, zplatform::PlatformNotification* notification) override;
    unsigned SupportedInterfaceOrientationsForWindow(uikit::Window* window);
    void WillChangeStatusBarOrientation(int orientation);

    // Launch steps after the API selection: window, rendering view, main display, root
    // controller, splash screen.
    void CreateWindowAndViews();
    void StartZolva();
    void RemoveSnapshotView();
    virtual void PreStartZolva() {}
    virtual void ShouldAttachRenderDelegate() {}

    // Rendering.
    void SelectRenderingAPI();
    int RenderingAPI();
    void CreateDisplayLink();
    void DestroyDisplayLink();
    void RepaintDisplayLink();
    void Repaint();
    void ProcessTouchEvents();
    void CallbackGfxInited();
    void CallbackPresent(const ZolvaFrameStats* stats);
    void CallbackFramerateChange(int fps);
    // One engine frame (input, player loop) with the main display's context current.
    void RunEngineFrame();

    // View handling.
    ZolvaView* CreateZolvaView();
    uikit::ViewController* CreateZolvaViewControllerDefault();
    uikit::ViewController* CreateZolvaViewControllerForOrientation(int orientation);
    uikit::ViewController* CreateRootViewController();
    uikit::ViewController* CreateRootViewControllerForOrientation(int orientation);
    uikit::ViewController* CreateSecondaryAutorotatingViewController();
    uikit::ViewController* TopMostController();
    void WillStartWithViewController(uikit::ViewController* controller);
    virtual void WillTransitionToViewController(uikit::ViewController* to, uikit::ViewController* from) {}
    void CreateSnapshotView();
    void CreateUI();
    void ShowGameUI();
    void TransitionToViewController(uikit::ViewController* controller);
    void UpdateAppOrientation(int orientation);
    void InterfaceWillChangeOrientationTo(int orientation);
    void InterfaceDidChangeOrientationFrom(int orientation);
    void CheckOrientationRequest();
    void OrientInterface(int orientation);
    void OrientZolva(int orientation) { OrientInterface(orientation); }
    void ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    void ExecuteForEveryViewController(const std::function<void(uikit::ViewController*)>& callback);
    void NotifyHideHomeButtonChange();
    void NotifyDeferSystemGesturesChange();

    ZolvaView* GetZolvaView() const { return m_ZolvaView; }
    uikit::DisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }
    uikit::Window* GetWindow() const { return m_Window.get(); }
    uikit::View* RootView() const { return m_RootView; }
    uikit::ViewController* RootViewController() const { return m_RootController; }
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    int InterfaceOrientation() const { return m_CurOrientation; }
    uikit::View* SnapshotView() const { return m_SnapshotView.get(); }
    uikit::ViewController* ViewControllerForOrientation(int slot) const { return m_ViewControllerForOrientation[slot].get(); }
    RenderPluginDelegateProtocol* renderDelegate = nullptr;
    std::function<void()> quitHandler;
    bool IsPaused() const;
    void SetPaused(bool paused);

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
