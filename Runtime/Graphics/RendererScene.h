#pragma once

// The one list of everything cameras cull: per registered renderer a node, a world box and a
// visibility byte, in parallel arrays indexed by the renderer's scene handle. Culls read the
// arrays (possibly from job threads) while the scene is locked; additions and removals asked for
// during a lock wait in the pending lists until ProcessPending. The scene also turns cull results
// into entered-view and left-view calls, once per frame.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABB.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class Renderer;

// What a renderer writes into its node besides the shadow-casting mode (SceneNode.h).
enum RendererSceneNodeBits : uint32_t
{
    kSceneNodeWillRenderObject = 1u << 0,  // m_RendererFlags: the game object asked for "OnWillRenderObject"
    kSceneNodeDynamicOccludee = 1u << 1,   // m_RendererFlags: the renderer's dynamic-occludee switch
};

// The world box of a renderer whose transform is not finite: centre 0, extents -FLT_MAX. Every
// plane test rejects it and distances to its centre stay finite.
inline AABB GetInvalidRendererBounds()
{
    return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-3.402823466e+38f, -3.402823466e+38f, -3.402823466e+38f));
}
// False for non-finite values and for the invalid box.
bool IsValidRendererBounds(const AABB& box);

// The visibility byte of a node.
enum SceneVisibilityBits : uint8_t
{
    kSceneVisibleThisFrame = 1,
    kSceneVisiblePreviousFrame = 2,
    kSceneEnteredViewSent = 4,
};

class RendererScene
{
public:
    struct PendingAdd
    {
        Renderer* renderer;   // null once the entry was dropped
        bool processFirst;
    };

    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // The node handle; -1 while locked (the renderer then waits in the pending list).
    int AddRenderer(Renderer& renderer);
    // Appends a node, a box and visibility 0; the handle is the old node count.
    int AddNode(BaseRenderer* renderer, int layer);
    // The node's renderer; null with "Invalid SceneHandle" for a handle out of range.
    BaseRenderer* RemoveRenderer(int handle);
    void RemovePendingRenderer(Renderer& renderer);

    void SetLocked(bool lock);
    bool IsLocked() const { return m_LockCount > 0; }
    // Nothing while locked.
    void ProcessPending();

    // Marks the nodes a cull found in view, then tells the renderers that entered view now.
    void NotifyEnteredView(const int* const* nodeLists, const size_t* listSizes, size_t listCount);
    void NotifyEnteredView(const int* nodes, size_t count) { NotifyEnteredView(&nodes, &count, 1); }
    // Left-view calls for nodes seen last frame but not in this one; this frame becomes the previous.
    void EndFrameVisibility();
    // Renderers whose last transform update was in `frame` copy their matrix to the previous one.
    void CopyTransformsToPrevious(int frame);

    // Empties the global intermediate renderer list.
    void ClearIntermediateRenderers();
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    // Drops occlusion data and removes every node without renderer.
    void Clear();

    size_t GetNodeCount() const { return m_Nodes.size(); }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    SceneNode& GetNode(int handle) { return m_Nodes[handle]; }
    AABB* GetBoundingBoxes() { return m_Boxes.data(); }
    const AABB* GetBoundingBoxes() const { return m_Boxes.data(); }
    uint8_t* GetVisibilityBytes() { return m_Visibility.data(); }
    const uint8_t* GetVisibilityBytes() const { return m_Visibility.data(); }
    const dynamic_array<PendingAdd>& GetPendingAdds() const { return m_PendingAdds; }
    const dynamic_array<int>& GetPendingRemovals() const { return m_PendingRemovals; }

private:
    void RemoveNodeNow(int handle);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<PendingAdd> m_PendingAdds;
    dynamic_array<int> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Boxes;
    dynamic_array<uint8_t> m_Visibility;
    void* m_OcclusionQuery;
    void* m_OcclusionData;
    int m_LockCount;
    bool m_OcclusionDataChanged;
};

// The program-wide scene, created on first use (thread-safe).
RendererScene& GetRendererScene();
// Null until first use.
RendererScene* GetRendererScenePtr();
