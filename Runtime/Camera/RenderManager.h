#pragma once

// The render manager: the one object that knows every enabled camera. The frame calls it twice:
// first for the cameras that render into a texture (m_OffScreenCameras), then for the on-screen
// cameras of each display (m_Cameras); both lists are sorted by depth. It keeps the camera being
// culled or rendered, defers list changes made while the cameras render, and owns the list of
// script behaviours that get "OnRenderObject" after each camera's scene. Main thread only.
//
// The lists hold instance IDs: a camera destroyed while listed resolves to null and is skipped.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"

#include <list>
#include <map>

class Camera;
class CameraStackRenderingState;
class MonoBehaviour;
class RenderNodeQueue;
struct ShaderRenderState;

// A link in the "OnRenderObject" list of the render manager. A script behaviour whose script
// defines "OnRenderObject" links itself in while it is in its managers.
struct RenderObjectCallbackNode
{
    MonoBehaviour* owner = nullptr;
    RenderObjectCallbackNode* prev = nullptr;
    RenderObjectCallbackNode* next = nullptr;

    explicit RenderObjectCallbackNode(MonoBehaviour* behaviour = nullptr) : owner(behaviour) {}
    ~RenderObjectCallbackNode() { RemoveFromList(); }
    RenderObjectCallbackNode(const RenderObjectCallbackNode&) = delete;
    RenderObjectCallbackNode& operator=(const RenderObjectCallbackNode&) = delete;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList();
    // Links this before `at` (at the end of a list when `at` is its head).
    void InsertBefore(RenderObjectCallbackNode& at);
};

// An extra producer of render nodes: asked for one node each time a node queue is built with
// sources allowed.
struct RenderNodeSource
{
    // Appends at most one node to the queue.
    void (*addNode)(RenderNodeQueue& queue, void* userData) = nullptr;
    void* userData = nullptr;
};

class RenderManager
{
public:
    typedef std::list<PPtr<Camera>> CameraContainer;
    typedef std::map<int, RenderNodeSource> RenderNodeSourceMap;
    // Sends "OnRenderObject" to one behaviour. The scripting layer installs the real one.
    typedef void (*RenderObjectInvoker)(MonoBehaviour& behaviour);
    // Called after each camera's scene render by the on-screen render.
    typedef void (*PostSceneCallback)(Camera& camera);

    RenderManager();
    ~RenderManager();

    // Creates the one instance at engine start-up; the clean-up destroys it.
    static void InitializeClass();
    static void CleanupClass();

    // Inserts the camera before the first listed one of greater depth (equal depths keep their
    // insertion order, a NaN depth goes last); while rendering, waits until the render call ends.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);

    // Every enabled and active camera with a target texture, stack by stack.
    void RenderOffScreenCameras();
    // Every enabled and active on-screen camera of the display (-1: every display).
    void RenderCameras(int displayIndex, PostSceneCallback postScene = nullptr);

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* stack = nullptr);
    CameraStackRenderingState* GetCurrentCameraStack() const { return m_CurrentCameraStack; }
    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }
    bool IsInsideRenderOrCull() const { return m_InsideRenderOrCull; }

    void InvokeOnRenderObjectCallbacks();
    void AddOnRenderObjectCallback(RenderObjectCallbackNode& node) { node.InsertBefore(m_OnRenderObjectCallbacks); }
    static void SetRenderObjectInvoker(RenderObjectInvoker invoker);
    static RenderObjectInvoker GetRenderObjectInvoker();

    // Copies every listed camera's current view-projection into its previous one.
    void UpdatePreviousViewProjection();
    bool AnyCameraNeedsMotionVectors() const;
    // Empties every camera's intermediate-renderer list.
    void ClearIntermediateRenderers();
    // Each on-screen camera with an implicit aspect takes it again from its pixel rectangle.
    void UpdateImplicitAspects();
    // Brings the scene's pending changes in before a camera renders.
    void PrepareFrameForRendering();

    void AddRenderNodeSource(int key, const RenderNodeSource& source) { m_RenderNodeSources[key] = source; }
    void RemoveRenderNodeSource(int key) { m_RenderNodeSources.erase(key); }
    const RenderNodeSourceMap& GetRenderNodeSources() const { return m_RenderNodeSources; }

private:
    void RenderStacks(CameraContainer& list, bool offscreen, int displayIndex, PostSceneCallback postScene);
    void RenderOneCamera(Camera& camera, ShaderRenderState& passContext, PostSceneCallback postScene);
    void ApplyDeferredChanges();
    ShaderRenderState& GetPassContext();

    PPtr<Camera> m_CurrentCamera;
    CameraStackRenderingState* m_CurrentCameraStack;
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    CameraContainer m_CamerasToAdd;
    CameraContainer m_CamerasToRemove;
    bool m_InsideRenderOrCull;
    RenderNodeSourceMap m_RenderNodeSources;
    // Sentinel head of the intrusive list.
    RenderObjectCallbackNode m_OnRenderObjectCallbacks;
    // The pass context used when graphics has not made the global one.
    ShaderRenderState* m_FallbackPassContext;
};

RenderManager& GetRenderManager();
// Null before start-up and after clean-up.
RenderManager* GetRenderManagerPtr();
