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
    const char* gLayerClass = "CAEAGLLayer";
    int gRequestedAntiAliasing = 0;
}

void ZolvaRenderingView::InitializeForAPI(int api) { gLayerClass = api == 4 ? "CAMetalLayer" : "CAEAGLLayer"; }
const char* ZolvaRenderingView::LayerClass() { return gLayerClass; }

void ZolvaView::SetRequestedAntiAliasing(int samples) { gRequestedAntiAliasing = std::clamp(samples, 0, 4); }

ZolvaView* ZolvaView::InitFromMainScreen()
{
    const uikit::Screen& screen = uikit::Screen::Main();
    return new ZolvaView(screen.GetBounds(), ContentScaleForScreen(screen));
}

ZolvaView::ZolvaView(const uikit::Rect& frame, double scale) : ZolvaRenderingView(frame)
{
    SetMultipleTouchEnabled(true);
    SetContentScaleFactor(scale);
    SetName("ZolvaView");
    OnUpdateSurfaceSize(frame.size);
}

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

void ZolvaView::OnUpdateSurfaceSize(uikit::Size size)
{
    m_SurfaceSize = size;
    const double scale = GetContentScaleFactor();
    const unsigned w = (unsigned)(size.width * scale), h = (unsigned)(size.height * scale);
    m_CurOrientation = ZolvaUpdateScreenSize((int)w, (int)h, m_CurOrientation);
    ReportSafeArea();
}

void ZolvaView::LayoutSubviews()
{
    const uikit::Rect bounds = GetBounds();
    if (m_SurfaceSize.width != bounds.size.width || m_SurfaceSize.height != bounds.size.height)
        m_ShouldRecreateView = true;
    OnUpdateSurfaceSize(bounds.size);
}

void ZolvaView::SafeAreaInsetsDidChange() { ReportSafeArea(); }

void ZolvaView::RecreateRenderingSurfaceIfNeeded()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    if (main == nullptr)
        return;
    int requestedW = 0, requestedH = 0;
    ZolvaGetRenderingResolution(&requestedW, &requestedH);
    const double scale = GetContentScaleFactor();
    if (requestedW <= 0)
        requestedW = (int)(unsigned)(GetBounds().size.width * scale);
    if (requestedH <= 0)
        requestedH = (int)(unsigned)(GetBounds().size.height * scale);
    const ZolvaDisplaySurfaceBase& s = main->Surface();
    const int samples = std::max(1, gRequestedAntiAliasing);
    const bool samplesMatch = !GetRenderingBackend().SupportsMultisampling() || s.msaaSampleCount == samples;
    if (!m_ShouldRecreateView && s.targetW == requestedW && s.targetH == requestedH &&
        s.disableDepthAndStencil == GetPlayerSettingsView().disableDepthAndStencilBuffers && samplesMatch && s.srgb == ZolvaIsLinearColorSpace() &&
        s.wideColor == ZolvaIsWideColorGamut())
        return;
    RecreateRenderingSurface();
}

void ZolvaView::RecreateRenderingSurface()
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
            delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
        std::string error;
        DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        if (main != nullptr && !main->RecreateSurface(params, error))
            std::fprintf(stderr, "The rendering surface cannot be rebuilt: %s\n", error.c_str());
        if (delegate != nullptr && delegate->RespondsTo(RenderPluginDelegateProtocol::kAfterSurfaceRecreate))
            delegate->OnAfterMainDisplaySurfaceRecreate();
        if (state.zolvaAppReady && controller != nullptr)
        {
            state.skipPresent = true;
            if (!ZolvaIsPaused())
            {
                controller->RunEngineFrame();
                if (m_ViewIsRotating)
                    controller->RunEngineFrame();
            }
            state.skipPresent = false;
        }
    }
    m_ShouldRecreateView = false;
}

void ZolvaView::WillRotateToOrientation(int to, int from)
{
    if (from == 0)
        m_CurOrientation = ClampOrientation(to);
    else
        m_CurOrientation = OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(ClampOrientation(from), ClampOrientation(to)));
    m_ViewIsRotating = true;
}

void ZolvaView::DidRotate()
{
    if (m_ShouldRecreateView)
        RecreateRenderingSurface();
    m_ViewIsRotating = false;
}

void ZolvaView::TouchesBegan(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesBegin(t, e); }
void ZolvaView::TouchesMoved(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesMoved(t, e); }
void ZolvaView::TouchesEnded(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesEnded(t, e); }
void ZolvaView::TouchesCancelled(const uikit::TouchList& t, const zplatform::PlatformTouchEvent& e) { ZolvaSendTouchesCancelled(t, e); }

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

int ZolvaGetContentOrientation()
{
    ZolvaView* view = ZolvaGetMainView();
    return view != nullptr ? view->ContentOrientation() : 0;
}
