/*
 * Builds the window's content and keeps the view controller that hosts the rendering view in step
 * with the orientation the engine asks for. createUI picks the first root controller and shows the
 * splash screen; showGameUI later removes the splash, attaches the rendering view and marks the
 * app ready. From then on checkOrientationRequest either refreshes the autorotating controller or
 * has orientInterface turn the window to a fixed orientation. Whenever the controller is
 * exchanged, transitionToViewController hands the one root view from the old to the new.
 * Controllers are cached by slot: 0 autorotates, 1 to 4 are each locked to that orientation.
 */
#include "Classes/ZolvaAppController.h"

#include "Classes/ShellAssert.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/ZolvaView.h"
#include "Classes/UI/ZolvaViewControllerBase+iOS.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Platform/BundleInfo/BundleInfo.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

#include <cstdio>

namespace
{
    const char* const kViewHandlingSource = "Classes/UI/ZolvaAppController+ViewHandling";
}

ZolvaView* ZolvaAppController::createZolvaView() { return ZolvaView::initFromMainScreen(); }
// The factories return a bare new object; the callers here put it in an owning slot with reset, so
// the slot decides how long it lives.
uikit::ViewController* ZolvaAppController::createZolvaViewControllerDefault() { return new ZolvaDefaultViewController(); }

uikit::ViewController* ZolvaAppController::createZolvaViewControllerForOrientation(int orientation)
{
    if (orientation < 1 || orientation > 4)
    {
        ShellAssertionFailed(kViewHandlingSource, "bad UIInterfaceOrientation provided");
        return nullptr;
    }
    switch (orientation)
    {
        case 1: return new ZolvaPortraitOnlyViewController();
        case 2: return new ZolvaPortraitUpsideDownOnlyViewController();
        case 3: return new ZolvaLandscapeRightOnlyViewController();
        // The range check above leaves only 4 for the default case.
        default: return new ZolvaLandscapeLeftOnlyViewController();
    }
}

// Builds a controller only on the first request for its slot and returns the cached one
// afterwards. The slot keeps ownership; callers get a plain pointer.
uikit::ViewController* ZolvaAppController::createRootViewController()
{
    if (ZolvaIsAutoRotationRequested())
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0].reset(createZolvaViewControllerDefault());
        return m_ViewControllerForOrientation[0].get();
    }
    return createRootViewControllerForOrientation(ClampOrientation(ZolvaGetRequestedOrientation()));
}

// The orientation is used directly as the slot index, so both range checks must come before the
// lookup. 0 asserts because that slot belongs to the autorotating controller; other values outside
// 1 to 4 just give null, which transitionToViewController ignores.
uikit::ViewController* ZolvaAppController::createRootViewControllerForOrientation(int orientation)
{
    if (orientation == 0)
    {
        ShellAssertionFailed(kViewHandlingSource, "Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    if (orientation < 1 || orientation > 4)
        return nullptr;
    if (!m_ViewControllerForOrientation[orientation])
        m_ViewControllerForOrientation[orientation].reset(createZolvaViewControllerForOrientation(orientation));
    return m_ViewControllerForOrientation[orientation].get();
}

// Alternates between two autorotating controllers, so that the caller gets a different object from
// the one now installed. With A in slot 0 and no secondary yet, B is created and swapped in: slot
// 0 holds B, the secondary holds A, and B is returned. The next call returns A. The result must
// sit in slot 0, because other methods compare m_RootController with that slot to tell whether
// autorotation is active.
uikit::ViewController* ZolvaAppController::createSecondaryAutorotatingViewController()
{
    if (!m_SecondaryAutorotatingViewController)
        m_SecondaryAutorotatingViewController.reset(createZolvaViewControllerDefault());
    std::swap(m_ViewControllerForOrientation[0], m_SecondaryAutorotatingViewController);
    return m_ViewControllerForOrientation[0].get();
}

// Follows the chain of presented controllers from the window's root to the last one; null when
// there is no window or no root.
uikit::ViewController* ZolvaAppController::topMostController()
{
    uikit::ViewController* top = m_Window ? m_Window->GetRootViewController() : nullptr;
    while (top != nullptr && top->GetPresentedViewController() != nullptr)
        top = top->GetPresentedViewController();
    return top;
}

// Makes the rendering view the root view and gives it to the controller. m_ZolvaView must already
// exist; a null controller is tolerated and leaves the root view set but unhosted.
void ZolvaAppController::willStartWithViewController(uikit::ViewController* controller)
{
    m_ZolvaView->SetContentScaleFactor(ContentScaleForScreen(uikit::Screen::Main()));
    m_ZolvaView->SetAutoresizingMask(uikit::kFlexibleWidth | uikit::kFlexibleHeight);
    m_RootView = m_ZolvaView;
    if (controller != nullptr)
        controller->SetView(m_RootView);
}

// Replaces the previous snapshot view with an empty one of the root view's size. It is not
// attached to a parent here.
void ZolvaAppController::createSnapshotView()
{
    if (m_RootView == nullptr)
        return;
    m_SnapshotView = std::make_unique<uikit::View>(m_RootView->GetBounds());
    m_SnapshotView->SetName("Snapshot");
}

void ZolvaAppController::createUI()
{
    SHELL_ASSERT(kViewHandlingSource, m_ZolvaView != nullptr, "_zolvaView should be inited at this point");
    SHELL_ASSERT(kViewHandlingSource, m_Window != nullptr, "_window should be inited at this point");
    m_RootController = createRootViewController();
    // Sets m_RootView, which the assertions below check, so it has to run before them.
    willStartWithViewController(m_RootController);
    SHELL_ASSERT(kViewHandlingSource, m_RootView != nullptr, "_rootView  should be inited at this point");
    SHELL_ASSERT(kViewHandlingSource, m_RootController != nullptr, "_rootController should be inited at this point");
    m_Window->MakeKeyAndVisible();
    // Animations stay off from here until the end of showGameUI.
    uikit::SetAnimationsEnabled(false);
    ShowSplashScreen(m_Window.get());
    updateAppOrientation(ClampedScreenOrientationOf(m_Window->GetRootViewController()));
    const zplatform::PlistValue* style = zplatform::MainBundle().GetInfo().Find("Zolva_LoadingActivityIndicatorStyle");
    // -1 stands for a missing or non-integer entry and suppresses the indicator; 0 is a valid
    // style and shows it.
    const int indicator = style != nullptr && style->type == zplatform::PlistValue::kInteger ? (int)style->integer : -1;
    if (indicator >= 0 && SplashScreen::Instance() != nullptr)
        ShowActivityIndicator(SplashScreen::Instance(), indicator);
    const zplatform::PlistValue* based = zplatform::MainBundle().GetInfo().Find("UIViewControllerBasedStatusBarAppearance");
    // Only an explicit boolean false prints the message; a missing key does not.
    if (based != nullptr && based->type == zplatform::PlistValue::kBool && !based->boolean)
        std::printf("\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\nApple actively discourages that, and all "
                    "application-wide methods of changing status bar appearance are deprecated\n");
}

void ZolvaAppController::showGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    // Runs before zolvaAppReady is set, so a rotation started here skips the wait for frames in
    // flight, and the surface rebuild below does not run engine frames itself.
    checkOrientationRequest();
    if (m_ZolvaView != nullptr)
        m_ZolvaView->recreateRenderingSurface();
    m_Window->SetRootViewController(m_RootController);
    // The root view may already be in the window, in which case it is only brought to the front.
    if (m_RootView != nullptr && m_RootView->GetSuperview() != m_Window.get())
        m_Window->AddSubview(m_RootView);
    m_Window->BringSubviewToFront(m_RootView);
    updateAppOrientation(ClampedScreenOrientationOf(m_RootController));
    GetShellState().zolvaAppReady = true;
    ShellState& state = GetShellState();
    // The frame has to run while skipPresent is still set; the flag is cleared afterwards so that
    // the repaint below is an ordinary one.
    if (state.skipPresent && !ZolvaIsPaused())
        RunEngineFrame();
    state.skipPresent = false;
    repaint();
    uikit::SetAnimationsEnabled(true);
}

// Exchanges the hosting controller while keeping the same root view. The old controller lets go of
// the view and the window drops its root before the new one takes over, so the view never belongs
// to two controllers. A null controller changes nothing.
void ZolvaAppController::transitionToViewController(uikit::ViewController* controller)
{
    if (controller == nullptr)
        return;
    willTransitionToViewController(controller, m_RootController);
    if (m_RootController != nullptr)
        m_RootController->SetView(nullptr);
    m_Window->SetRootViewController(nullptr);
    controller->SetView(m_RootView);
    m_RootController = controller;
    m_Window->SetRootViewController(controller);
    if (m_RootView != nullptr)
    {
        // The window may have been resized just before, as orientInterface does, so the view is
        // fitted to it again.
        m_RootView->SetFrame(m_Window->GetBounds());
        m_RootView->SetCenter(m_Window->GetCenter());
    }
    m_Window->MakeKeyAndVisible();
    // Lays out at once, so that the rendering view notices a new size before the caller goes on to
    // didRotate.
    m_Window->LayoutIfNeeded();
}

// Sets the orientation outright instead of turning from an earlier one: passing 0 as the previous
// orientation makes the view take the new value as it is. The will and did calls are paired here,
// so the view is not left in its rotating state.
void ZolvaAppController::updateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    if (m_ZolvaView != nullptr)
    {
        m_ZolvaView->willRotateToOrientation(orientation, 0);
        m_ZolvaView->didRotate();
    }
}

void ZolvaAppController::interfaceWillChangeOrientationTo(int orientation)
{
    // Read before the member is overwritten, since the view needs the old value to work out the
    // turn.
    const int previous = m_CurOrientation;
    m_CurOrientation = orientation;
    if (m_ZolvaView != nullptr)
        m_ZolvaView->willRotateToOrientation(orientation, previous);
}

void ZolvaAppController::interfaceDidChangeOrientationFrom(int)
{
    if (m_ZolvaView != nullptr)
        m_ZolvaView->didRotate();
}

void ZolvaAppController::checkOrientationRequest()
{
    if (!ZolvaIsOrientationRequestPending())
        return;
    if (ZolvaIsAutoRotationRequested())
    {
        // Already autorotating, so only the allowed orientations may have changed. Otherwise a
        // fixed controller is installed and must give way to the one in slot 0.
        if (m_RootController == m_ViewControllerForOrientation[0].get())
            forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
        else
        {
            transitionToViewController(createRootViewController());
            uikit::ViewController::attemptRotationToDeviceOrientation();
        }
    }
    else
        orientInterface(ClampOrientation(ZolvaGetRequestedOrientation()));
    ZolvaOrientationRequestHandled();
}

// The window is turned to the new orientation: its bounds follow the screen's turned shape.
void ZolvaAppController::orientInterface(int orientation)
{
    // Nothing to do when a fixed controller already shows this orientation. If the autorotating
    // one is installed the work goes on even for an equal orientation, because it must be replaced
    // by the locked one.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get())
        return;
    if (orientation < 1 || orientation > 4)
        return;
    const int previous = m_CurOrientation;
    // Frames still in flight were drawn for the old shape of the surface.
    if (GetShellState().zolvaAppReady)
        ZolvaFinishRenderingForRotation();
    // The early returns lie above this line, so each start is matched by the finish at the end.
    KeyboardDelegate::StartReorientation();
    interfaceWillChangeOrientationTo(orientation);
    const uikit::Rect screen = uikit::Screen::Main().GetBounds();
    const bool landscape = orientation == 3 || orientation == 4;
    // Sorting the sides makes the result independent of how the screen reports its bounds: for 390
    // by 844, orientation 3 gives 844 by 390 and orientation 1 gives 390 by 844.
    const double w = landscape ? std::max(screen.size.width, screen.size.height) : std::min(screen.size.width, screen.size.height);
    const double h = landscape ? std::min(screen.size.width, screen.size.height) : std::max(screen.size.width, screen.size.height);
    m_Window->SetInterfaceOrientation(orientation);
    m_Window->SetFrame(uikit::MakeRect(0, 0, w, h));
    // Must follow SetFrame, as the transition copies the window's bounds to the root view, and
    // must precede the did-change call, which rebuilds the surface if that layout found a new
    // size.
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(previous);
    WillChangeStatusBarOrientation(orientation);
    KeyboardDelegate::FinishReorientation();
}

void ZolvaAppController::forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded()
{
    if (!ZolvaIsAutoRotationRequested() || m_RootController == nullptr)
        return;
    const int current = ScreenOrientationOf(m_RootController);
    // Each orientation is one bit. With a supported mask of 24 (3 and 4) and a current orientation
    // of 1, 24 & 2 is 0, so the current one is no longer allowed and the other autorotating
    // controller is swapped in.
    if ((m_RootController->supportedInterfaceOrientations() & (1u << current)) != 0)
        uikit::ViewController::attemptRotationToDeviceOrientation();
    else
        transitionToViewController(createSecondaryAutorotatingViewController());
}

// Visits the cached controllers whether or not they are on screen, and the spare autorotating one
// too. Slots not yet filled are skipped.
void ZolvaAppController::executeForEveryViewController(const std::function<void(uikit::ViewController*)>& callback)
{
    for (auto& slot : m_ViewControllerForOrientation)
        if (slot)
            callback(slot.get());
    if (m_SecondaryAutorotatingViewController)
        callback(m_SecondaryAutorotatingViewController.get());
}

void ZolvaAppController::notifyHideHomeButtonChange()
{
    executeForEveryViewController([](uikit::ViewController* c) { c->setNeedsUpdateOfHomeIndicatorAutoHidden(); });
}

void ZolvaAppController::notifyDeferSystemGesturesChange()
{
    executeForEveryViewController([](uikit::ViewController* c) { c->setNeedsUpdateOfScreenEdgesDeferringSystemGestures(); });
}

unsigned ZolvaAppController::SupportedInterfaceOrientationsForWindow(uikit::Window* window)
{
    // 30 is 2 + 4 + 8 + 16, the bits of orientations 1 to 4, so without a root controller all four
    // are allowed.
    if (window == nullptr || window->GetRootViewController() == nullptr)
        return 30;
    // The status bar's orientation is added to what the controller allows: a portrait-only mask of
    // 2 with a status bar mask of 8 gives 10.
    return window->GetRootViewController()->supportedInterfaceOrientations() | GetShellState().statusBarOrientationMask;
}

// Replaces the mask with a single bit, for example 8 for orientation 3.
void ZolvaAppController::WillChangeStatusBarOrientation(int orientation) { GetShellState().statusBarOrientationMask = 1u << orientation; }
