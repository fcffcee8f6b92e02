#include "Classes/Zolva/DisplayManager.h"

#include "Classes/ShellAssert.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

#include <cmath>

namespace
{
    CpuRenderingBackend gDefaultBackend;
    RenderingBackend* gBackend = &gDefaultBackend;
    DisplayManager* gDisplayManager = nullptr;

    void DisplaySize(void* handle, int* width, int* height)
    {
        auto* connection = static_cast<DisplayConnection*>(handle);
        *width = connection->Surface().systemW;
        *height = connection->Surface().systemH;
    }
}

std::unique_ptr<uikit::LayerStorage> CpuRenderingBackend::CreateLayerStorage()
{
    if (m_Factory)
        return m_Factory();
    return std::make_unique<uikit::CpuLayerStorage>();
}

void SetRenderingBackend(RenderingBackend* backend) { gBackend = backend != nullptr ? backend : &gDefaultBackend; }
RenderingBackend& GetRenderingBackend() { return *gBackend; }

double ContentScaleForScreen(const uikit::Screen& screen) { return screen.GetNativeScale(); }

bool DisplayConnection::CreateWithWindow(uikit::Window* window, uikit::View* view)
{
    m_Window = window;
    m_View = view;
    return true;
}

void DisplayConnection::InitRendering()
{
    m_Surface.api = ZolvaGetRenderingAPI();
    if (!m_Surface.layer)
        m_Surface.layer = GetRenderingBackend().CreateLayerStorage();
}

bool DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params, std::string& error)
{
    if (!m_Surface.layer)
        InitRendering();
    const double scale = m_View != nullptr ? m_View->GetContentScaleFactor() : ContentScaleForScreen(*m_Screen);
    const uikit::Rect bounds = m_View != nullptr ? m_View->GetBounds() : m_Screen->GetBounds();
    const int systemW = (int)(unsigned)(bounds.size.width * scale), systemH = (int)(unsigned)(bounds.size.height * scale);
    const int targetW = params.renderW > 0 ? params.renderW : systemW, targetH = params.renderH > 0 ? params.renderH : systemH;
    const int samples = GetRenderingBackend().SupportsMultisampling() && params.msaaSampleCount > 1 ? params.msaaSampleCount : 1;
    if (!m_Surface.layer->Allocate(systemW, systemH, error))
        return false;
    ZolvaDisplaySurfaceBase next;
    next.targetW = targetW;
    next.targetH = targetH;
    next.msaaSamples = samples;
    next.disableDepthAndStencil = params.disableDepthAndStencil != 0;
    next.engineBackBuffer = m_Screen == &uikit::Screen::Main();
    if (!GetRenderingBackend().AllocateColorBuffer(next, error))
        return false;
    GetRenderingBackend().ReleaseColorBuffer(m_Surface);
    m_Surface.engineColorBuffer = std::move(next.engineColorBuffer);
    m_Surface.backendColorBuffer = std::move(next.backendColorBuffer);
    m_Surface.engineBackBuffer = next.engineBackBuffer;
    m_Surface.depthFormat = next.depthFormat;
    m_Surface.systemW = systemW;
    m_Surface.systemH = systemH;
    m_Surface.targetW = targetW;
    m_Surface.targetH = targetH;
    m_Surface.msaaSamples = samples;
    m_Surface.srgb = params.srgb != 0;
    m_Surface.wideColor = params.wideColor != 0;
    m_Surface.disableDepthAndStencil = params.disableDepthAndStencil != 0;
    m_Surface.engineDepthBuffer = params.disableDepthAndStencil != 0 ? 0 : targetW * targetH;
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
    if (!m_Surface.layer || m_Surface.targetW <= 0)
        return;
    GetRenderingBackend().ResolveColorBuffer(m_Surface);
    if (m_Resolved)
        m_Resolved();
    m_Surface.layer->Present();
    if (m_Observer)
        m_Observer(*m_Surface.layer);
}

void DisplayConnection::ReleaseResources()
{
    GetRenderingBackend().ReleaseColorBuffer(m_Surface);
    m_Surface.layer.reset();
    m_Surface.targetW = m_Surface.targetH = 0;
}

bool RenderingBackend::AllocateColorBuffer(ZolvaDisplaySurfaceBase& s, std::string& error)
{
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
    s.engineColorBuffer = uikit::PixelBuffer();
    s.backendColorBuffer.reset();
}

DisplayManager::DisplayManager()
{
    m_Displays.push_back(std::make_unique<DisplayConnection>(&uikit::Screen::Main()));
    for (uikit::Screen* screen : uikit::Screen::Connected())
        m_Displays.push_back(std::make_unique<DisplayConnection>(screen));
}

void DisplayManager::Initialize()
{
    SHELL_ASSERT("Classes/Zolva/DisplayManager", gDisplayManager == nullptr, "[DisplayManager Initialize] called twice");
    if (gDisplayManager == nullptr)
        gDisplayManager = new DisplayManager();
    SetDisplaySizeFunction(&DisplaySize);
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

DisplayConnection* DisplayManager::Connect(uikit::Screen* screen)
{
    for (auto& d : m_Displays)
        if (d->GetScreen() == screen)
            return d.get();
    m_Displays.push_back(std::make_unique<DisplayConnection>(screen));
    UpdateDisplayListCacheInZolva();
    return m_Displays.back().get();
}

void DisplayManager::Disconnect(uikit::Screen* screen)
{
    for (size_t i = 1; i < m_Displays.size(); ++i)
        if (m_Displays[i]->GetScreen() == screen)
        {
            m_Displays.erase(m_Displays.begin() + (long)i);
            UpdateDisplayListCacheInZolva();
            return;
        }
}

void DisplayManager::UpdateDisplayListCacheInZolva()
{
    std::vector<void*> handles;
    for (auto& d : m_Displays)
        handles.push_back(d.get());
    ZolvaUpdateDisplayList(handles.data(), (int)handles.size());
}

void DisplayManager::Present()
{
    if (DisplayConnection* main = MainDisplay())
        main->Present();
}

void DisplayManager::ReleaseResources()
{
    for (auto& d : m_Displays)
        d->ReleaseResources();
}
