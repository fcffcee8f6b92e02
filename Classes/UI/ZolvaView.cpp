/*
 * Keeps the main display's surface and the engine's idea of the screen in line with the view.
 * Layout reports the new size at once but only flags the surface as outdated; the rebuild waits
 * for didRotate or recreateRenderingSurfaceIfNeeded. A rebuild lets the render plug-in adjust the
 * parameters, recreates the surface and, once the app is ready, runs the engine with presenting
 * skipped. Rotation arrives as a pair, willRotateToOrientation then didRotate, and a rebuild
 * between them runs an extra frame.
 */
#include "Classes/UI/ZolvaView.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/ZolvaAppController.h"
#include "Classes/Zolva/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Shared by all rendering views, so InitializeForAPI has to run before layerClass is asked for
    // a layer other than the OpenGL ES one.
    const char* gLayerClass = "CAEAGLLayer";
    int gRequestedAntiAliasing = 0;
}

void ZolvaRenderingView::InitializeForAPI(int api) { gLayerClass = api == 4 ? "CAMetalLayer" : "CAEAGLLayer"; }
const char* ZolvaRenderingView::layerClass() { return gLayerClass; }

// Stores the request without touching the surface; 8 becomes 4 and -1 becomes 0. Where it is used,
// 0 counts as 1 sample.
void ZolvaView::SetRequestedAntiAliasing(int samples) { gRequestedAntiAliasing = std::clamp(samples, 0, 4); }

ZolvaView* ZolvaView::initFromMainScreen()
{
    const uikit::Screen& screen = uikit::Screen::Main();
    ZolvaView* view = new ZolvaView(screen.GetBounds(), ContentScaleForScreen(screen));
    // The view fills the screen, so the screen's safe area is the view's.
    view->SetSafeAreaInsets(screen.GetSafeAreaInsets());
    return view;
}

// The scale must be set before onUpdateSurfaceSize, which multiplies by it. That call also records
// the starting size, so a first layout at the same size does not flag a rebuild.
ZolvaView::ZolvaView(const uikit::Rect& frame, double scale) : ZolvaRenderingView(frame)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    SetContentScaleFactor(scale);
    SetIsAccessibilityElement(true);
    // Lets VoiceOver pass touches straight through to the view.
    SetAccessibilityTraits(uikit::UIAccessibilityTraitAllowsDirectInteraction);
    SetName("ZolvaView");
    onUpdateSurfaceSize(frame.size);
}

// The origin is the lower left corner, so the top inset only shortens the height. For 390 by 844
// points with insets of 47 at the top and 34 at the bottom and a scale of 3, the result is 0, 102,
// 1170, 2289.
void SafeAreaInPixels(const uikit::Rect& bounds, const uikit::EdgeInsets& insets, double scale, float out[4])
{
    out[0] = (float)(insets.left * scale);
    out[1] = (float)(insets.bottom * scale);
    out[2] = (float)((bounds.size.width - insets.left - insets.right) * scale);
    out[3] = (float)((bounds.size.height - insets.top - insets.bottom) * scale);
}

void ZolvaView::ReportSafeArea()
{
    float area[4];
    SafeAreaInPixels(GetBounds(), GetSafeAreaInsets(), GetContentScaleFactor(), area);
    ZolvaSetSafeArea(area[0], area[1], area[2], area[3]);
}

// Pixel sizes are cut to whole numbers: 100.3 points at scale 2 give 200. The engine's screen
// state answers with the orientation to use, which replaces the current one.
void ZolvaView::onUpdateSurfaceSize(uikit::Size size)
{
    _surfaceSize = size;
    const double scale = GetContentScaleFactor();
    const unsigned w = (unsigned)(size.width * scale), h = (unsigned)(size.height * scale);
    _curOrientation = ZolvaUpdateScreenSize((int)w, (int)h, _curOrientation);
    ReportSafeArea();
}

void ZolvaView::layoutSubviews()
{
    const uikit::Rect bounds = GetBounds();
    // Compared before onUpdateSurfaceSize overwrites the recorded size; afterwards the two would
    // be equal and the change would be lost.
    if (_surfaceSize.width != bounds.size.width || _surfaceSize.height != bounds.size.height)
        _shouldRecreateView = true;
    onUpdateSurfaceSize(bounds.size);
    // Subviews opt in by also implementing the listener interface; they are told after the engine
    // has the new size and safe area.
    for (uikit::View* subview : GetSubviews())
        if (ZolvaViewLayoutListener* listener = dynamic_cast<ZolvaViewLayoutListener*>(subview))
            listener->onZolvaUpdateViewLayout();
    ZolvaRenderingView::layoutSubviews();
}

void ZolvaView::safeAreaInsetsDidChange() { ReportSafeArea(); }

// Compares the existing surface with what is now requested and rebuilds on any difference, or when
// layout has flagged a new size. Without a main display it does nothing and the flag stays set.
void ZolvaView::recreateRenderingSurfaceIfNeeded()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    if (main == nullptr)
        return;
    int requestedW = 0, requestedH = 0;
    ZolvaGetRenderingResolution(&requestedW, &requestedH);
    const double scale = GetContentScaleFactor();
    // A width or height of zero or less means the view's own size in pixels, cut to whole numbers
    // just as in onUpdateSurfaceSize.
    if (requestedW <= 0)
        requestedW = (int)(unsigned)(GetBounds().size.width * scale);
    if (requestedH <= 0)
        requestedH = (int)(unsigned)(GetBounds().size.height * scale);
    const ZolvaDisplaySurfaceBase& s = main->Surface();
    const int samples = std::max(1, gRequestedAntiAliasing);
    // Without multisampling support the sample count is left out of the comparison; otherwise a
    // request for 4 against a surface of 1 would force a rebuild on each call.
    const bool samplesMatch = !GetRenderingBackend().SupportsMultisampling() || s.msaaSampleCount == samples;
    if (!_shouldRecreateView && s.targetW == requestedW && s.targetH == requestedH &&
        s.disableDepthAndStencil == GetPlayerSettingsView().disableDepthAndStencilBuffers && samplesMatch && s.srgb == ZolvaIsLinearColorSpace() &&
        s.wideColor == ZolvaIsWideColorGamut())
        return;
    recreateRenderingSurface();
}

// Rebuilds unconditionally. Before graphics are initialised there is no surface work to do, and
// only the flag is cleared.
void ZolvaView::recreateRenderingSurface()
{
    ShellState& state = GetShellState();
    if (state.gfxInited)
    {
        int requestedW = 0, requestedH = 0;
        ZolvaGetRenderingResolution(&requestedW, &requestedH);
        // sRGB for the linear colour space; wide colour when the device selected the P3 gamut.
        RenderingSurfaceParams params = {std::max(1, gRequestedAntiAliasing), requestedW, requestedH, ZolvaIsLinearColorSpace() ? 1 : 0,
                                         ZolvaIsWideColorGamut() ? 1 : 0,
                                         GetPlayerSettingsView().metalFramebufferOnly ? 1 : 0,
                                         GetPlayerSettingsView().disableDepthAndStencilBuffers ? 1 : 0, 0};
        ZolvaAppController* controller = GetAppController();
        RenderPluginDelegateProtocol* delegate = controller != nullptr ? controller->renderDelegate : nullptr;
        if (delegate != nullptr && delegate->RespondsTo(RenderPluginDelegateProtocol::kBeforeSurfaceRecreate))
            delegate->onBeforeMainDisplaySurfaceRecreate(&params);
        std::string error;
        DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        // A failure is only logged: the delegate's after-call and the frames below still run.
        if (main != nullptr && !main->recreateSurface(params, error))
            std::fprintf(stderr, "The rendering surface cannot be rebuilt: %s\n", error.c_str());
        if (delegate != nullptr && delegate->RespondsTo(RenderPluginDelegateProtocol::kAfterSurfaceRecreate))
            delegate->onAfterMainDisplaySurfaceRecreate();
        if (state.zolvaAppReady && controller != nullptr)
        {
            // Set around the frames so that the engine draws into the new surface without
            // presenting. While paused, no frame is run.
            state.skipPresent = true;
            if (!ZolvaIsPaused())
            {
                controller->RunEngineFrame();
                if (_viewIsRotating)
                    controller->RunEngineFrame();
            }
            state.skipPresent = false;
        }
    }
    _shouldRecreateView = false;
}

// A previous orientation of 0 means there is none to turn from, so the target is taken directly.
// Otherwise the content's orientation is turned by the step between the two interface
// orientations, starting from its own value and not from the interface's.
void ZolvaView::willRotateToOrientation(int to, int from)
{
    if (from == 0)
        _curOrientation = ClampOrientation(to);
    else
        _curOrientation = OrientationAfterTransform(_curOrientation, TransformBetweenOrientations(ClampOrientation(from), ClampOrientation(to)));
    _viewIsRotating = true;
}

void ZolvaView::didRotate()
{
    // The rebuild must come before the rotating flag is cleared, because it reads that flag to
    // decide on the second frame.
    if (_shouldRecreateView)
        recreateRenderingSurface();
    _viewIsRotating = false;
}

// The touch handlers pass their arguments straight to the engine and do not call the base class.
void ZolvaView::touchesBegan(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesBegin(t, e); }
void ZolvaView::touchesMoved(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesMoved(t, e); }
void ZolvaView::touchesEnded(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesEnded(t, e); }
void ZolvaView::touchesCancelled(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesCancelled(t, e); }

// These accessors can be called before the app controller exists and then return null.
uikit::ViewController* ZolvaGetRootViewController()
{
    ZolvaAppController* c = GetAppController();
    return c != nullptr ? c->rootViewController() : nullptr;
}

ZolvaView* ZolvaGetMainView()
{
    ZolvaAppController* c = GetAppController();
    return c != nullptr ? c->zolvaView() : nullptr;
}

// 0 means there is no view yet; it is also the value a view's orientation starts from.
int ZolvaGetContentOrientation()
{
    ZolvaView* view = ZolvaGetMainView();
    return view != nullptr ? view->contentOrientation() : 0;
}
