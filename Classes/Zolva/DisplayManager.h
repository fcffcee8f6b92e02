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

    // The pieces of a surface below the layer (the system surface), each rebuilt only when what
    // it depends on changed (DisplayConnection::recreateSurface decides):
    //   target surface: what the engine renders into when that is not the layer itself (another
    //     rendering size, or multisampling), at the rendering size with the surface's samples;
    //   depth buffer: the engine's depth and stencil (none with disableDepthAndStencil);
    //   engine buffers: which framebuffer the engine renders into.
    // A frame's colour buffer is cleared at its start and resolved into the layer before the
    // present. The defaults keep the colour buffer in CPU memory (engineColorBuffer).
    virtual bool BuildTargetSurface(ZolvaDisplaySurfaceBase& surface, std::string& error);
    virtual bool BuildDepthBuffer(ZolvaDisplaySurfaceBase& surface, std::string& error);
    virtual void BuildEngineBuffers(ZolvaDisplaySurfaceBase& surface) {}
    virtual void ClearColorBuffer(ZolvaDisplaySurfaceBase& surface);
    virtual void ResolveColorBuffer(ZolvaDisplaySurfaceBase& surface);
    // Releases every piece below the layer.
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
    // The multisample count asked for (0 without multisampling support) and the one in use (1: off).
    int msaaSampleCount = 0;
    int msaaSamples = 1;
    bool srgb = false, wideColor = false, disableDepthAndStencil = false;
    bool useCVTextureCache = false;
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
    explicit DisplayConnection(uikit::Screen* screen);
    ~DisplayConnection();
    bool CreateWithWindow(uikit::Window* window, uikit::View* view);
    // A window and view of the screen's bounds for a secondary screen (the main screen's come
    // from the application controller: asking here is a programming error).
    void CreateView(bool forRendering, bool showRightAway = true);
    void ShouldShowWindow(bool show);
    // Creates the surface's layer storage for the selected API.
    void InitRendering();
    // Rebuilds the surface: the layer of the view's pixel size when that size changed (or there
    // is none yet); the target surface when the screen, rendering size, samples or texture cache
    // changed; the depth buffer when the screen, rendering size, samples or the depth setting
    // changed; the engine buffers when the layer or the target surface was rebuilt. Unchanged
    // parameters rebuild nothing; the screen size is measured again and the engine told either way.
    bool recreateSurface(const RenderingSurfaceParams& params, std::string& error);
    // The rendering size changes after the next present (0 or less: the screen's).
    void RequestRenderingResolution(double width, double height);
    // The view and a surface exist (the size queries of a display make them on first use).
    bool EnsureInitialized();
    // Start of an engine frame: the colour buffer is cleared.
    void BeginFrame();
    // Resolves the colour buffer into the layer and presents it.
    void Present();
    // Presents a picture of the layer's size in place of an engine frame (what the screen shows
    // while the engine is paused under a full-screen movie); the present observer sees it too.
    void PresentPicture(const uikit::PixelBuffer& picture);
    void ReleaseResources();
    bool HasSurface() const { return m_Surface.layer != nullptr && m_Surface.targetW > 0; }
    bool IsMain() const { return m_Screen == &uikit::Screen::Main(); }

    ZolvaDisplaySurfaceBase& Surface() { return m_Surface; }
    uikit::Screen* GetScreen() const { return m_Screen; }
    uikit::View* GetView() const { return m_View; }
    uikit::Window* GetWindow() const { return m_Window; }
    // The screen's size in pixels, as last measured.
    double ScreenWidth() const { return m_ScreenW; }
    double ScreenHeight() const { return m_ScreenH; }

    // Called after every present with the presented layer (frame captures, benchmarks).
    using PresentObserver = std::function<void(uikit::LayerStorage& layer)>;
    void SetPresentObserver(PresentObserver observer) { m_Observer = std::move(observer); }
    // Called between the resolve and the present.
    void SetFrameResolvedHook(std::function<void()> hook) { m_Resolved = std::move(hook); }

private:
    bool m_NeedRecreateSurface = false;
    double m_RequestedW = -1, m_RequestedH = -1;
    uikit::Screen* m_Screen;
    uikit::Window* m_Window = nullptr;
    uikit::View* m_View = nullptr;
    // Window and view made here for a secondary screen.
    std::unique_ptr<uikit::Window> m_OwnWindow;
    std::unique_ptr<uikit::View> m_OwnView;
    double m_ScreenW = 0, m_ScreenH = 0;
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
    ~DisplayManager();

    DisplayConnection* MainDisplay() { return m_Displays.empty() ? nullptr : m_Displays.front().get(); }
    int DisplayCount() const { return (int)m_Displays.size(); }
    // In registration order, the main screen first.
    DisplayConnection* Display(int index) { return index >= 0 && index < (int)m_Displays.size() ? m_Displays[index].get() : nullptr; }
    DisplayConnection* Display(const uikit::Screen* screen);
    bool DisplayAvailable(const uikit::Screen* screen) { return Display(screen) != nullptr; }
    // Screens come and go through the platform's screen notifications; these are the handlers.
    DisplayConnection* Connect(uikit::Screen* screen);
    void Disconnect(uikit::Screen* screen);
    // Hands the display list to the engine: the main screen first, at most 8.
    void UpdateDisplayListCacheInZolva();
    // Every connection that has a surface, in order (the second form skips the main display).
    void EnumerateDisplays(const std::function<void(DisplayConnection&)>& block);
    void EnumerateNonMainDisplays(const std::function<void(DisplayConnection&)>& block);
    void StartFrameRendering();
    void EndFrameRendering() {}
    void Present();
    void ReleaseResources();

private:
    DisplayManager();
    std::vector<std::unique_ptr<DisplayConnection>> m_Displays;
};

// What the main display shows while the engine is paused: the source fills `picture` (already
// allocated at the layer's size, top row first) and returns true to have it presented. Null: the
// paused screen keeps its last frame. Main thread.
using PausedPictureSource = bool (*)(uikit::PixelBuffer& picture);
void SetPausedPictureSource(PausedPictureSource source);
PausedPictureSource GetPausedPictureSource();

// Content scale of a screen's rendering: 1 without a native scale; the target-DPI scale when the
// player asks for one; else the native scale.
double ContentScaleForScreen(const uikit::Screen& screen);

// The display entry points of the engine (a display is its connection).
unsigned ZolvaDisplayCount();
int ZolvaMainDisplayIndex();
void ZolvaDisplaySystemSize(const uikit::Screen* screen, int* width, int* height);
void ZolvaDisplayRenderingSize(const uikit::Screen* screen, int* width, int* height);
void ZolvaStartFrameRendering();
void ZolvaReleaseDisplayEngineBuffers();
// The main display's context (the back end's native context).
void* MainDisplayContextGLES();
