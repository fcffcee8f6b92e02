#pragma once

// The render manager: the cameras of the frame in two lists, on-screen (m_Cameras) and those
// that render into a texture (m_OffScreenCameras), each sorted by depth. The frame renders the
// off-screen ones first, then the on-screen ones of each display. Main thread only.

#include <vector>

// What the render manager needs of a camera. The camera component implements it; tests use
// doubles.
class RenderManagerCamera
{
public:
    virtual ~RenderManagerCamera() = default;
    virtual float GetDepth() const = 0;
    // Renders into a texture rather than a display.
    virtual bool HasTargetTexture() const = 0;
    virtual bool IsEnabledAndActive() const = 0;
    virtual int GetTargetDisplay() const { return 0; }
    // Culls and renders the camera.
    virtual void Render() = 0;
};

class RenderManager
{
public:
    // Inserts the camera before the first one of greater depth in its list (equal depths keep
    // their order); while rendering, the change waits until the render call ends.
    void AddCamera(RenderManagerCamera* camera);
    void RemoveCamera(RenderManagerCamera* camera);

    // Every enabled and active camera that targets a texture, in list order.
    void RenderOffscreenCameras();
    // Every enabled and active on-screen camera of the display (-1: every display).
    void RenderCameras(int displayIndex);

    RenderManagerCamera* GetCurrentCamera() const { return m_CurrentCamera; }
    const std::vector<RenderManagerCamera*>& GetOnscreenCameras() const { return m_Cameras; }
    const std::vector<RenderManagerCamera*>& GetOffscreenCameras() const { return m_OffScreenCameras; }

private:
    void RenderList(std::vector<RenderManagerCamera*>& list, int displayIndex, bool offscreen);
    void ApplyDeferredChanges();

    std::vector<RenderManagerCamera*> m_Cameras;
    std::vector<RenderManagerCamera*> m_OffScreenCameras;
    std::vector<RenderManagerCamera*> m_CamerasToAdd;
    std::vector<RenderManagerCamera*> m_CamerasToRemove;
    RenderManagerCamera* m_CurrentCamera = nullptr;
    bool m_InsideRenderOrCull = false;
};

RenderManager& GetRenderManager();
