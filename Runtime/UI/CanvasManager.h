#pragma once

// UI::CanvasManager: the engine's single UI system. It keeps every drawn root canvas in drawing
// order and, per canvas, the renderers that changed since that canvas last updated, and it runs
// the UI work of each frame from the player loop: rect-transform driving, the script will-render
// event, the per-canvas update, the emission of camera and world canvases, and the overlay draw
// of each display after its cameras.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class Camera;
class ModuleManager;

namespace UI
{
class Canvas;
class CanvasRenderer;

// The engine-wide UI system interface (no data).
class IUISystem
{
public:
    virtual ~IUISystem() = default;
};

class CanvasManager : public IUISystem
{
public:
    CanvasManager();
    ~CanvasManager() override;

    // ---- canvas list ----
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    void SortCanvases();
    static bool CompareCanvases(Canvas* a, Canvas* b);
    int GetCanvasIndex(Canvas* canvas) const;
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }

    // ---- dirty sets ----
    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderers(Canvas* canvas);
    void UpdateDirtyRenderers(Canvas* canvas);
    size_t GetDirtyRendererCount(Canvas* canvas) const;

    // ---- frame work ----
    void UpdateCanvasRectTransforms();
    void UpdateCameraCanvases();
    void WillRenderCanvases();
    void EmitGeometryForCameras(bool textureTargets);
    void EmitGeometryForCamera(Camera& camera);
    void RenderOverlays(int display);
    void BeginOverlayRendering(int display);
    void WarnOverlayInVR(Canvas* canvas);
    void ClearWarnedOverlayInVR() { m_WarnedOverlayInVR = false; }

    // Whether a VR device is active; there is no VR interface here, so this stays null unless a
    // test installs one.
    typedef bool (*VRActiveQuery)();
    static void SetVRActiveQuery(VRActiveQuery query);

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
    bool m_WarnedOverlayInVR;
};

// Null before the Canvas class is initialised and after its clean-up.
CanvasManager* GetCanvasManager();
void InitializeCanvasManager();
void CleanupCanvasManager();

// The engine's before-camera-render callbacks (at most 128, invoked by every camera render,
// explicit ones included); the canvas emission is one of them. A null function with a
// user-data function stores that one with its data. A full array logs "Callback registration
// failed. Increase kMaxCallback." and returns false.
typedef void (*CanvasCameraCallback)(Camera* camera);
typedef void (*CanvasCameraCallbackWithUserData)(const void* userData, Camera* camera);
bool RegisterCanvasCameraCallback(CanvasCameraCallback callback, CanvasCameraCallbackWithUserData withUserData = nullptr, const void* userData = nullptr);
void UnregisterCanvasCameraCallback(CanvasCameraCallback callback, const void* userData = nullptr);

// The UI module's registration with the engine's module registry: its class list (the canvas)
// and three phase callbacks, which have nothing to do.
void RegisterUIModule(ModuleManager& manager);

// "zolva_GUIZTestMode": 8 (always) while overlays draw, 4 (less or equal) for the others.
void SetGUIZTestMode(float mode);
}
