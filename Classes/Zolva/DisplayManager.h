#pragma once

// Displays and their surfaces. Each screen has a display connection with one display surface:
// the engine draws into the surface's colour buffer (of the requested rendering size, possibly
// multisampled), which is resolved into the layer storage of the view's size and presented. The
// rendering back end (a CPU one until the OpenGL ES one is built in) makes the contexts and
// the layer storage: that is the one place a real GL renderbuffer and swap plug in.

#include "Platform/UIKit/LayerStorage.h"
#include "Platform/UIKit/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The eight integers that describe a surface rebuild, in this order.
struct RenderingSurfaceParams
{
    int msaaSampleCount;
    int renderW;
    int renderH;
    int srgb;
    int wideColor;
    int metalFramebufferOnly;
    int disableDepthAndStencil;
    int useCVTextureCache;
};
static_assert(sizeof(RenderingSurfaceParams) == 32, "eight 32-bit integers");

struct ZolvaDisplaySurfaceBase;

// The rendering back end: contexts for an API and the storage behind a drawable layer.
class RenderingBackend
{
public:
    virtual ~RenderingBackend() = default;
    virtual const char* Name() const = 0;
    // Creates the selection context for API code 2 or 3; false when the API cannot be used.
    virtual bool CreateContext(int api, std::string& error) = 0;
    virtual std::unique_ptr<uikit::LayerStorage> CreateLayerStorage() = 0;
    virtual void MakeCurrent(bool current) {}
    // The context the engine's device may run on (an EGL context of Platform/EGL), or null.
    virtual void* NativeContext() { return nullptr; }
    // Whether the surface code can multisample (the sample count then takes part in the rebuild test).
    virtual bool SupportsMultisampling() const { return true; }

    // The engine's colour buffer of a surface: made at the rendering size with the surface's
    // samples, cleared at the start of a frame, resolved into the layer before the present. The
    // defaults keep it in CPU memory (engineColorBuffer).
    virtual bool AllocateColorBuffer(ZolvaDisplaySurfaceBase& surface, std::string& error);
    virtual void ClearColorBuffer(ZolvaDisplaySurfaceBase& surface);
    virtual void ResolveColorBuffer(ZolvaDisplaySurfaceBase& surface);
    virtual void ReleaseColorBuffer(ZolvaDisplaySurfaceBase& surface);
};

class CpuRenderingBackend : public RenderingBackend
{
public:
    // A factory for the storage (window mode shows the frames in a window).
    using StorageFactory = std::function<std::unique_ptr<uikit::LayerStorage>()>;
    explicit CpuRenderingBackend(StorageFactory factory = nullptr) : m_Factory(std::move(factory)) {}
    const char* Name() const override { return "cpu"; }
    bool CreateContext(int api, std::string& error) override { return api == 2 || api == 3; }
    std::unique_ptr<uikit::LayerStorage> CreateLayerStorage() override;

private:
    StorageFactory m_Factory;
};

void SetRenderingBackend(RenderingBackend* backend);
RenderingBackend& GetRenderingBackend();

// The display surface of one screen.
struct ZolvaDisplaySurfaceBase
{
    int api = 0;
    // The view's pixel size (layer storage) and the engine's rendering size.
    int systemW = 0, systemH = 0;
    int targetW = 0, targetH = 0;
    int msaaSamples = 1;
    bool srgb = false, wideColor = false, disableDepthAndStencil = false;
    bool allowScreenshot = false;
    // The main display's colour buffer is the engine device's back buffer.
    bool engineBackBuffer = false;
    // The GL depth/stencil format of the colour buffer's depth buffer (0: none).
    uint32_t depthFormat = 0;
    // The engine's colour buffer, and the depth buffer's size record (no depth values are kept).
    uikit::PixelBuffer engineColorBuffer;
    int engineDepthBuffer = 0;
    std::unique_ptr<uikit::LayerStorage> layer;
    uint8_t clearColor[4] = {0, 0, 0, 255};
    // The back end's own objects of the colour buffer (GL names), if any.
    std::shared_ptr<void> backendColorBuffer;
};

class DisplayConnection
{
public:
    explicit DisplayConnection(uikit::Screen* screen) : m_Screen(screen) {}
    bool CreateWithWindow(uikit::Window* window, uikit::View* view);
    // Creates the surface's layer storage for the selected API.
    void InitRendering();
    // Rebuilds the surface: layer of the view's pixel size, colour buffer of the requested size.
    bool RecreateSurface(const RenderingSurfaceParams& params, std::string& error);
    // Start of an engine frame: the colour buffer is cleared.
    void BeginFrame();
    // Resolves the colour buffer into the layer and presents it.
    void Present();
    void ReleaseResources();

    ZolvaDisplaySurfaceBase& Surface() { return m_Surface; }
    uikit::Screen* GetScreen() const { return m_Screen; }
    uikit::View* GetView() const { return m_View; }
    uikit::Window* GetWindow() const { return m_Window; }

    // Called after every present with the presented layer (frame captures, benchmarks).
    using PresentObserver = std::function<void(uikit::LayerStorage& layer)>;
    void SetPresentObserver(PresentObserver observer) { m_Observer = std::move(observer); }
    // Called between the resolve and the present.
    void SetFrameResolvedHook(std::function<void()> hook) { m_Resolved = std::move(hook); }

private:
    uikit::Screen* m_Screen;
    uikit::Window* m_Window = nullptr;
    uikit::View* m_View = nullptr;
    ZolvaDisplaySurfaceBase m_Surface;
    PresentObserver m_Observer;
    std::function<void()> m_Resolved;
};

class DisplayManager
{
public:
    // Creates the instance; a second call is a programming error.
    static void Initialize();
    static DisplayManager& Instance();
    static void Destroy();

    DisplayConnection* MainDisplay() { return m_Displays.empty() ? nullptr : m_Displays.front().get(); }
    int DisplayCount() const { return (int)m_Displays.size(); }
    DisplayConnection* Display(int index) { return index >= 0 && index < (int)m_Displays.size() ? m_Displays[index].get() : nullptr; }
    // Connects and disconnects secondary screens (the display list follows).
    DisplayConnection* Connect(uikit::Screen* screen);
    void Disconnect(uikit::Screen* screen);
    // Hands the display list to the engine.
    void UpdateDisplayListCacheInZolva();
    void Present();
    void EndFrameRendering() {}
    void ReleaseResources();

private:
    DisplayManager();
    std::vector<std::unique_ptr<DisplayConnection>> m_Displays;
};

// Content scale of a screen's rendering (its native scale).
double ContentScaleForScreen(const uikit::Screen& screen);
