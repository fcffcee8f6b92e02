/*
 * Keeps one connection per screen and moves each frame from the engine's colour buffer, through a
 * resolve into the layer, to the present. The manager and the current back end are file-level
 * singletons. Connections start without a surface; recreateSurface measures the view, compares the
 * result with the stored state and rebuilds only the pieces affected. Screen notifications add and
 * remove connections, and after each change the engine receives a new list of connection pointers,
 * which it passes back as handles when asking for sizes.
 */
#include "Classes/Zolva/DisplayManager.h"

#include "Classes/ShellAssert.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

#include <cmath>

namespace
{
    CpuRenderingBackend gDefaultBackend;
    RenderingBackend* gBackend = &gDefaultBackend;
    DisplayManager* gDisplayManager = nullptr;

    const char* const kDisplaySource = "Classes/Zolva/DisplayManager";
    // The engine's list holds the main screen and at most seven others.
    const int kMaxListedDisplays = 8;

    // The handle is a connection pointer from UpdateDisplayListCacheInZolva. Asking for a size can
    // create a secondary display's window and surface; if no surface can be made, both sizes read
    // 0.
    void DisplaySize(void* handle, int* width, int* height)
    {
        auto* connection = static_cast<DisplayConnection*>(handle);
        connection->EnsureInitialized();
        *width = connection->Surface().systemW;
        *height = connection->Surface().systemH;
    }

    void DisplayRenderingSize(void* handle, int* width, int* height)
    {
        auto* connection = static_cast<DisplayConnection*>(handle);
        connection->EnsureInitialized();
        *width = connection->Surface().targetW;
        *height = connection->Surface().targetH;
    }
}

std::unique_ptr<uikit::LayerStorage> CpuRenderingBackend::CreateLayerStorage()
{
    if (m_Factory)
        return m_Factory();
    return std::make_unique<uikit::CpuLayerStorage>();
}

// The back end is borrowed, not owned, so it must outlive its use here. Null brings back the
// built-in CPU one.
void SetRenderingBackend(RenderingBackend* backend) { gBackend = backend != nullptr ? backend : &gDefaultBackend; }
RenderingBackend& GetRenderingBackend() { return *gBackend; }

double ContentScaleForScreen(const uikit::Screen& screen)
{
    const double native = screen.GetNativeScale();
    // NaN needs its own test because it compares unequal to everything, 0 included.
    if (std::isnan(native) || native == 0)
        return 1.0;
    const float dpiScale = ZolvaGetTargetDPIContentScale((float)native);
    return dpiScale > 0 ? dpiScale : (double)(float)native;
}

DisplayConnection::DisplayConnection(uikit::Screen* screen) : m_Screen(screen)
{
    const uikit::Rect bounds = screen->GetBounds();
    // A first estimate from the screen's own scale; CreateWithWindow and recreateSurface replace
    // it with the view's measurements.
    m_ScreenW = bounds.size.width * screen->GetScale();
    m_ScreenH = bounds.size.height * screen->GetScale();
}

DisplayConnection::~DisplayConnection()
{
    // Detaches the view while both objects still exist. Members are destroyed in reverse order of
    // declaration, so the view goes before its window.
    if (m_OwnWindow && m_OwnView)
        m_OwnView->RemoveFromSuperview();
}

// Both pointers are borrowed, whether they come from the caller or from CreateView, which keeps
// ownership in m_OwnWindow and m_OwnView. The pixel size is rounded here: 414 points at scale
// 2.608 is 1079.7, stored as 1080.
bool DisplayConnection::CreateWithWindow(uikit::Window* window, uikit::View* view)
{
    m_Window = window;
    m_View = view;
    if (view != nullptr)
    {
        m_ScreenW = (double)(float)std::round(view->GetBounds().size.width * view->GetContentScaleFactor());
        m_ScreenH = (double)(float)std::round(view->GetBounds().size.height * view->GetContentScaleFactor());
    }
    return true;
}

void DisplayConnection::CreateView(bool forRendering, bool showRightAway)
{
    SHELL_ASSERT(kDisplaySource, !IsMain(), "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    // An existing view is kept, so repeated calls do nothing.
    if (IsMain() || m_View != nullptr)
        return;
    // A rendering view and a plain one are the same model here: the surface's layer is separate.
    (void)forRendering;
    const uikit::Rect bounds = m_Screen->GetBounds();
    m_OwnWindow = std::make_unique<uikit::Window>(bounds);
    m_OwnView = std::make_unique<uikit::View>(bounds);
    // Must precede CreateWithWindow, which multiplies the bounds by this scale.
    m_OwnView->SetContentScaleFactor(ContentScaleForScreen(*m_Screen));
    CreateWithWindow(m_OwnWindow.get(), m_OwnView.get());
    if (showRightAway)
    {
        m_OwnWindow->AddSubview(m_OwnView.get());
        ShouldShowWindow(true);
    }
}

void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window != nullptr)
        m_Window->SetHidden(!show);
}

// Only records the request. Present applies it after showing the current frame, so a frame being
// drawn keeps its buffer size.
void DisplayConnection::RequestRenderingResolution(double width, double height)
{
    m_RequestedW = width;
    m_RequestedH = height;
    m_NeedRecreateSurface = true;
}

bool DisplayConnection::EnsureInitialized()
{
    // The main display's surface is its view's (rebuilt with the view); nothing is made before
    // a rendering API exists.
    if (IsMain() || ZolvaGetRenderingAPI() == 0)
        return HasSurface();
    // The view comes first because recreateSurface takes its bounds and scale from it.
    if (m_View == nullptr)
        CreateView(true);
    if (!HasSurface())
    {
        const PlayerSettingsView& settings = GetPlayerSettingsView();
        // The two -1 values ask for a rendering size equal to the screen's. The values must follow
        // the field order of RenderingSurfaceParams.
        const RenderingSurfaceParams params = {ZolvaGetAntiAliasingSamples(0), -1, -1, ZolvaIsLinearColorSpace() ? 1 : 0, 0,
                                               settings.metalFramebufferOnly ? 1 : 0, settings.disableDepthAndStencilBuffers ? 1 : 0, 0};
        std::string error;
        if (!recreateSurface(params, error))
        {
            std::fprintf(stderr, "The surface of a display cannot be made: %s\n", error.c_str());
            return false;
        }
        // One context serves every display here: it stays current for the main display.
        GetRenderingBackend().MakeCurrent(true);
    }
    return true;
}

void DisplayConnection::InitRendering()
{
    // The API code is refreshed on every call, but an existing layer is kept.
    m_Surface.api = ZolvaGetRenderingAPI();
    if (!m_Surface.layer)
        m_Surface.layer = GetRenderingBackend().CreateLayerStorage();
}

bool DisplayConnection::recreateSurface(const RenderingSurfaceParams& params, std::string& error)
{
    if (!m_Surface.layer)
        InitRendering();
    RenderingBackend& backend = GetRenderingBackend();
    ZolvaDisplaySurfaceBase& s = m_Surface;
    const double scale = m_View != nullptr ? m_View->GetContentScaleFactor() : ContentScaleForScreen(*m_Screen);
    const uikit::Rect bounds = m_View != nullptr ? m_View->GetBounds() : m_Screen->GetBounds();
    m_ScreenW = bounds.size.width * (float)scale;
    m_ScreenH = bounds.size.height * (float)scale;
    // The fraction is cut off: 1079.7 becomes 1079.
    const int systemW = (int)(unsigned)m_ScreenW, systemH = (int)(unsigned)m_ScreenH;
    const bool multisample = backend.SupportsMultisampling();

    // All comparisons with the old state happen before the assignments below, which would
    // otherwise make every test come out unchanged.
    const bool systemChanged = systemW != s.systemW || systemH != s.systemH;
    const bool msaaChanged = multisample && params.msaaSampleCount != s.msaaSampleCount;
    bool targetChanged = false;
    if (params.renderW > 0)
        targetChanged = params.renderW != s.targetW;
    if (!targetChanged && params.renderH > 0)
        targetChanged = params.renderH != s.targetH;
    // A request of 0 or less means the screen's size, so it is a change only if the old target
    // differed from it. With a system width of 1920 and a target of 960, -1 is a change and 960 is
    // not.
    if (!targetChanged && params.renderW <= 0)
        targetChanged = s.targetW != s.systemW;
    if (!targetChanged && params.renderH <= 0)
        targetChanged = s.targetH != s.systemH;
    const bool cacheChanged = (params.useCVTextureCache != 0) != s.useCVTextureCache;
    const bool depthChanged = (params.disableDepthAndStencil != 0) != s.disableDepthAndStencil;

    s.disableDepthAndStencil = params.disableDepthAndStencil != 0;
    s.systemW = systemW;
    s.systemH = systemH;
    s.targetW = params.renderW > 0 ? params.renderW : systemW;
    s.targetH = params.renderH > 0 ? params.renderH : systemH;
    s.msaaSampleCount = multisample ? params.msaaSampleCount : 0;
    // The requested count is kept for the next comparison, while the count in use is at least 1:
    // requests of 0 and 1 both give 1, and 4 gives 4.
    s.msaaSamples = s.msaaSampleCount > 1 ? s.msaaSampleCount : 1;
    s.srgb = params.srgb != 0;
    s.wideColor = params.wideColor != 0;
    s.useCVTextureCache = params.useCVTextureCache != 0;
    s.engineBackBuffer = IsMain();

    bool ok = true;
    // A layer without a width has no storage yet and is allocated even if the measured size is
    // unchanged.
    const bool systemRebuilt = systemChanged || s.layer->GetWidth() <= 0;
    if (systemRebuilt)
        ok = s.layer->Allocate(systemW, systemH, error);
    const bool targetRebuilt = systemChanged || targetChanged || msaaChanged || cacheChanged;
    // Each step runs only if the earlier ones succeeded. The target comes after the layer, and the
    // engine buffers come last because they depend on both.
    if (ok && targetRebuilt)
        ok = backend.BuildTargetSurface(s, error);
    if (ok && (systemChanged || targetChanged || msaaChanged || depthChanged))
        ok = backend.BuildDepthBuffer(s, error);
    if (ok && (targetRebuilt || systemRebuilt))
        backend.BuildEngineBuffers(s);
    if (!ok)
    {
        // Nothing half-made stays: the next rebuild makes every piece again.
        backend.ReleaseColorBuffer(s);
        // Zero sizes make HasSurface false, and the next call that measures a nonzero size sees a
        // changed system size and rebuilds.
        s.systemW = s.systemH = s.targetW = s.targetH = 0;
        return false;
    }
    ZolvaDisplaySurfaceChanged(this);
    return true;
}

void DisplayConnection::BeginFrame()
{
    if (m_Surface.targetW > 0)
        GetRenderingBackend().ClearColorBuffer(m_Surface);
}

void DisplayConnection::Present()
{
    // A display without a usable surface returns here, so a pending resolution request stays
    // pending.
    if (!m_Surface.layer || m_Surface.targetW <= 0)
        return;
    GetRenderingBackend().ResolveColorBuffer(m_Surface);
    // The hook runs when the layer already holds the frame but has not shown it; the observer
    // below runs after it is shown.
    if (m_Resolved)
        m_Resolved();
    m_Surface.layer->Present();
    if (m_Observer)
        m_Observer(*m_Surface.layer);
    if (!m_NeedRecreateSurface)
        return;
    // A requested rendering size takes effect now, with the surface's other settings kept.
    const ZolvaDisplaySurfaceBase& s = m_Surface;
    // The requested size is cut to whole pixels: 640.9 becomes 640, and 0.5 becomes 0, which means
    // the screen's size.
    const RenderingSurfaceParams params = {s.msaaSampleCount, (int)m_RequestedW, (int)m_RequestedH, s.srgb ? 1 : 0, s.wideColor ? 1 : 0, 0,
                                           s.disableDepthAndStencil ? 1 : 0, s.useCVTextureCache ? 1 : 0};
    std::string error;
    if (!recreateSurface(params, error))
        std::fprintf(stderr, "The surface of a display cannot be rebuilt: %s\n", error.c_str());
    // Cleared on failure too, so a failed request is not repeated at every present. The requested
    // size then follows the actual one.
    m_NeedRecreateSurface = false;
    m_RequestedW = m_Surface.targetW;
    m_RequestedH = m_Surface.targetH;
}

void DisplayConnection::PresentPicture(const uikit::PixelBuffer& picture)
{
    // The picture is never scaled: one that differs from the layer's size is ignored.
    if (!m_Surface.layer || picture.width != m_Surface.layer->GetWidth() || picture.height != m_Surface.layer->GetHeight())
        return;
    m_Surface.layer->Store(picture);
    m_Surface.layer->Present();
    if (m_Observer)
        m_Observer(*m_Surface.layer);
}

namespace
{
    PausedPictureSource s_PausedPictureSource = nullptr;
}

void SetPausedPictureSource(PausedPictureSource source) { s_PausedPictureSource = source; }
PausedPictureSource GetPausedPictureSource() { return s_PausedPictureSource; }

void DisplayConnection::ReleaseResources()
{
    // The window and view stay. With the layer gone and the sizes at 0, a secondary display gets a
    // new surface from the next EnsureInitialized.
    GetRenderingBackend().ReleaseColorBuffer(m_Surface);
    m_Surface.layer.reset();
    m_Surface.systemW = m_Surface.systemH = m_Surface.targetW = m_Surface.targetH = 0;
}

bool RenderingBackend::BuildTargetSurface(ZolvaDisplaySurfaceBase& s, std::string& error)
{
    // Built in a local and moved in only on success, so the old buffer remains until then and both
    // can be in memory at once.
    uikit::PixelBuffer color;
    if (!color.Allocate(s.targetW, s.targetH, s.msaaSamples))
    {
        error = "a colour buffer of " + std::to_string(s.targetW) + " x " + std::to_string(s.targetH) + " pixels with " +
                std::to_string(s.msaaSamples) + " samples cannot be allocated";
        return false;
    }
    s.engineColorBuffer = std::move(color);
    return true;
}

bool RenderingBackend::BuildDepthBuffer(ZolvaDisplaySurfaceBase& s, std::string&)
{
    // No depth values are kept in memory: the record is the buffer's size.
    s.engineDepthBuffer = s.disableDepthAndStencil ? 0 : s.targetW * s.targetH;
    return true;
}

void RenderingBackend::ClearColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    const uint8_t* c = s.clearColor;
    if (!s.engineColorBuffer.rgba.empty())
        s.engineColorBuffer.Fill(c[0], c[1], c[2], c[3]);
}

void RenderingBackend::ResolveColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    if (s.layer && !s.engineColorBuffer.rgba.empty())
        s.layer->Store(s.engineColorBuffer);
}

void RenderingBackend::ReleaseColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    // Assigning an empty buffer drops the pixels. Clear and resolve test for that, so they do
    // nothing until a new target is built.
    s.engineColorBuffer = uikit::PixelBuffer();
    s.engineDepthBuffer = 0;
    s.backendColorBuffer.reset();
}

DisplayManager::DisplayManager()
{
    // The main screen must be at index 0: MainDisplay takes the front, and Disconnect and
    // EnumerateNonMainDisplays start at 1.
    m_Displays.push_back(std::make_unique<DisplayConnection>(&uikit::Screen::Main()));
    for (uikit::Screen* screen : uikit::Screen::Connected())
        m_Displays.push_back(std::make_unique<DisplayConnection>(screen));
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    // The handlers capture this, so the destructor removes the observer. The notification's sender
    // is the screen itself.
    center.AddObserver(this, uikit::kScreenDidConnectNotification, nullptr, [this](const uikit::Notification& n) {
        Connect(static_cast<uikit::Screen*>(const_cast<void*>(n.sender)));
    });
    center.AddObserver(this, uikit::kScreenDidDisconnectNotification, nullptr, [this](const uikit::Notification& n) {
        Disconnect(static_cast<uikit::Screen*>(const_cast<void*>(n.sender)));
    });
}

DisplayManager::~DisplayManager() { uikit::NotificationCenter::Default().RemoveObserver(this); }

void DisplayManager::Initialize()
{
    SHELL_ASSERT(kDisplaySource, gDisplayManager == nullptr, "[DisplayManager Initialize] called after creating handler");
    // An existing instance is kept, and the size functions are registered either way. Instance can
    // also create the manager, but does not register them.
    if (gDisplayManager == nullptr)
        gDisplayManager = new DisplayManager();
    SetDisplaySizeFunction(&DisplaySize);
    SetDisplayRenderingSizeFunction(&DisplayRenderingSize);
}

DisplayManager& DisplayManager::Instance()
{
    if (gDisplayManager == nullptr)
        gDisplayManager = new DisplayManager();
    return *gDisplayManager;
}

void DisplayManager::Destroy()
{
    delete gDisplayManager;
    gDisplayManager = nullptr;
}

DisplayConnection* DisplayManager::Display(const uikit::Screen* screen)
{
    for (auto& d : m_Displays)
        if (d->GetScreen() == screen)
            return d.get();
    return nullptr;
}

DisplayConnection* DisplayManager::Connect(uikit::Screen* screen)
{
    if (screen == nullptr)
        return nullptr;
    // A screen already known returns its connection, without a duplicate entry or another list
    // update.
    if (DisplayConnection* known = Display(screen))
        return known;
    m_Displays.push_back(std::make_unique<DisplayConnection>(screen));
    UpdateDisplayListCacheInZolva();
    // The returned pointer stays valid as the vector grows, because the vector holds owning
    // pointers and the connections themselves do not move.
    return m_Displays.back().get();
}

void DisplayManager::Disconnect(uikit::Screen* screen)
{
    // Starting at 1 means the main display is never removed.
    for (size_t i = 1; i < m_Displays.size(); ++i)
        if (m_Displays[i]->GetScreen() == screen)
        {
            // Cameras drawing into the display's buffers go back to the back buffer first.
            if (m_Displays[i]->HasSurface())
                ZolvaDisplayDisconnected(m_Displays[i].get(), nullptr);
            m_Displays.erase(m_Displays.begin() + (long)i);
            // The erase destroyed a connection whose pointer the engine may still list, so a new
            // list follows at once.
            UpdateDisplayListCacheInZolva();
            return;
        }
}

void DisplayManager::UpdateDisplayListCacheInZolva()
{
    std::vector<void*> handles;
    // With nine displays the first eight are listed; the ninth stays connected but the engine gets
    // no handle for it.
    for (auto& d : m_Displays)
        if ((int)handles.size() < kMaxListedDisplays)
            handles.push_back(d.get());
    ZolvaUpdateDisplayList(handles.data(), (int)handles.size());
}

void DisplayManager::EnumerateDisplays(const std::function<void(DisplayConnection&)>& block)
{
    // The block must not connect or disconnect screens, since changing the vector would invalidate
    // this loop.
    for (auto& d : m_Displays)
        if (d->HasSurface())
            block(*d);
}

void DisplayManager::EnumerateNonMainDisplays(const std::function<void(DisplayConnection&)>& block)
{
    for (size_t i = 1; i < m_Displays.size(); ++i)
        if (m_Displays[i]->HasSurface())
            block(*m_Displays[i]);
}

void DisplayManager::StartFrameRendering()
{
    // The engine draws nothing into secondary displays yet: their frames start cleared.
    EnumerateNonMainDisplays([](DisplayConnection& d) { d.BeginFrame(); });
}

void DisplayManager::Present()
{
    EnumerateDisplays([](DisplayConnection& d) { d.Present(); });
}

void DisplayManager::ReleaseResources()
{
    for (auto& d : m_Displays)
        d->ReleaseResources();
}

unsigned ZolvaDisplayCount() { return (unsigned)DisplayManager::Instance().DisplayCount(); }
int ZolvaMainDisplayIndex() { return 0; }

void ZolvaDisplaySystemSize(const uikit::Screen* screen, int* width, int* height)
{
    DisplayConnection* d = screen != nullptr ? DisplayManager::Instance().Display(screen) : nullptr;
    // For a null or unknown screen the outputs are left untouched, so the caller must set them
    // beforehand.
    if (d == nullptr)
        return;
    d->EnsureInitialized();
    *width = d->Surface().systemW;
    *height = d->Surface().systemH;
}

void ZolvaDisplayRenderingSize(const uikit::Screen* screen, int* width, int* height)
{
    DisplayConnection* d = screen != nullptr ? DisplayManager::Instance().Display(screen) : nullptr;
    if (d == nullptr)
        return;
    d->EnsureInitialized();
    *width = d->Surface().targetW;
    *height = d->Surface().targetH;
}

void ZolvaStartFrameRendering() { DisplayManager::Instance().StartFrameRendering(); }

void ZolvaReleaseDisplayEngineBuffers()
{
    // Layers and sizes stay, so these displays still count as having a surface.
    DisplayManager::Instance().EnumerateDisplays([](DisplayConnection& d) { GetRenderingBackend().ReleaseColorBuffer(d.Surface()); });
}

// Null with the CPU back end, which keeps the default NativeContext.
void* MainDisplayContextGLES() { return GetRenderingBackend().NativeContext(); }
