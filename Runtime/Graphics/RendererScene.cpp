/*
 * Keeps nodes, boxes and visibility bytes packed in step, so that one handle indexes all three
 * arrays, and owns the single global scene holding them. Adds and removals change the arrays at
 * once while unlocked; during a lock they are queued for ProcessPending. Within a frame
 * NotifyEnteredView marks and reports what culls found, then EndFrameVisibility reports what left,
 * ages the bytes and replays the queues. Removal fills the hole with the last node, so a handle
 * kept outside the renderer can go stale.
 */
#include "Runtime/Graphics/RendererScene.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
    std::atomic<RendererScene*> g_RendererScene { nullptr };
    std::atomic_flag g_RendererSceneCreateLock = ATOMIC_FLAG_INIT;

    void DestroyRendererScene(void*)
    {
        // The pointer is cleared before the delete, so GetRendererScenePtr already returns null
        // while the destructor runs.
        RendererScene* scene = g_RendererScene.exchange(nullptr);
        if (scene != nullptr)
            ZOLVA_DELETE(scene, kMemRenderer);
    }

    void CreateNothing(void*) {}

    // The scene goes away with the engine's shut-down.
    StaticInitRegistration s_RendererSceneLifetime(&CreateNothing, &DestroyRendererScene, 0);
}

bool IsValidRendererBounds(const AABB& box)
{
    const float values[6] = { box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extent.x, box.m_Extent.y, box.m_Extent.z };
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    // The invalid box has finite extents of -FLT_MAX, so it passes the loop above and is rejected
    // only here. Zero extents pass: a point-sized box is valid.
    return box.m_Extent.x >= 0.0f && box.m_Extent.y >= 0.0f && box.m_Extent.z >= 0.0f;
}

RendererScene* GetRendererScenePtr()
{
    return g_RendererScene.load(std::memory_order_acquire);
}

RendererScene& GetRendererScene()
{
    RendererScene* scene = g_RendererScene.load(std::memory_order_acquire);
    if (scene != nullptr)
        return *scene;
    while (g_RendererSceneCreateLock.test_and_set(std::memory_order_acquire))
    {
    }
    // Another thread may have built the scene while this one spun, so the pointer is read again
    // under the flag; otherwise two scenes could be created.
    scene = g_RendererScene.load(std::memory_order_acquire);
    if (scene == nullptr)
    {
        scene = ZOLVA_NEW(RendererScene, kMemRenderer)();
        g_RendererScene.store(scene, std::memory_order_release);
    }
    g_RendererSceneCreateLock.clear(std::memory_order_release);
    return *scene;
}

RendererScene::RendererScene()
    : m_PendingAdds(kMemRenderer),
      m_PendingRemovals(kMemRenderer),
      m_Nodes(kMemRenderer),
      m_Boxes(kMemRenderer),
      m_Visibility(kMemRenderer),
      m_OcclusionQuery(nullptr),
      m_OcclusionData(nullptr),
      m_LockCount(0),
      m_OcclusionDataChanged(false)
{
}

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    Clear();
}

int RendererScene::AddNode(BaseRenderer* renderer, int layer)
{
    SceneNode node = SceneNode::MakeDefault();
    node.m_Renderer = renderer;
    node.m_Layer = layer;
    // The old size is the new index in all three arrays. The renderer isn't told its handle here;
    // the caller has to store the returned value.
    const int handle = (int)m_Nodes.size();
    m_Nodes.push_back(node);
    m_Boxes.push_back(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
    m_Visibility.push_back(0);
    return handle;
}

int RendererScene::AddRenderer(Renderer& renderer)
{
    if (!IsLocked())
        return AddNode(&renderer, renderer.GetLayer());

    // A renderer added twice during one lock keeps a single entry, whose order is worked out
    // afresh below.
    PendingAdd* entry = nullptr;
    for (PendingAdd& pending : m_PendingAdds)
        if (pending.renderer == &renderer)
            entry = &pending;
    if (entry == nullptr)
    {
        m_PendingAdds.push_back(PendingAdd { &renderer, true });
        entry = &m_PendingAdds.back();
    }
    entry->processFirst = true;
    // Its old node is still waiting to go: add it only after the removals.
    for (int handle : m_PendingRemovals)
        if (handle >= 0 && (size_t)handle < m_Nodes.size() && m_Nodes[handle].m_Renderer == static_cast<BaseRenderer*>(&renderer))
            entry->processFirst = false;
    return -1;
}

BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || (size_t)handle >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[handle].m_Renderer;
    if (IsLocked())
    {
        // A queued add whose renderer holds this handle is dropped, or ProcessPending would replay
        // it despite this later removal.
        for (PendingAdd& pending : m_PendingAdds)
            if (pending.renderer != nullptr && pending.renderer->GetSceneHandle() == handle)
                pending.renderer = nullptr;
        m_Nodes[handle].m_Flags |= SceneNode::kFlagRemovalPending;
        // Duplicates must stay out: with six nodes and handle 3 queued twice, the first removal
        // moves node 5 into slot 3 and the second would delete that survivor.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    RemoveNodeNow(handle);
    return renderer;
}

// Removing handle 2 of six nodes copies entry 5 into slot 2, tells its renderer the new handle and
// shrinks the arrays to five. The handle must be in range, and no cull may be reading the arrays.
// The removed renderer isn't told.
void RendererScene::RemoveNodeNow(int handle)
{
    const size_t last = m_Nodes.size() - 1;
    if ((size_t)handle != last)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Boxes[handle] = m_Boxes[last];
        m_Visibility[handle] = m_Visibility[last];
        if (m_Nodes[handle].m_Renderer != nullptr)
            m_Nodes[handle].m_Renderer->SetSceneHandle(handle);
    }
    m_Nodes.resize_uninitialized(last);
    m_Boxes.resize_uninitialized(last);
    m_Visibility.resize_uninitialized(last);
}

void RendererScene::RemovePendingRenderer(Renderer& renderer)
{
    for (PendingAdd& pending : m_PendingAdds)
        if (pending.renderer == &renderer)
            pending.renderer = nullptr;
}

void RendererScene::SetLocked(bool lock)
{
    const int delta = lock ? 1 : -1;
    // Locks are counted, so nested ones end with the last unlock. Unlocking replays nothing by
    // itself; that takes a ProcessPending call.
    m_LockCount += delta;
    if (lock)
        m_IntermediateRenderers.PreventAdd();
    else
        m_IntermediateRenderers.AllowAdd();
}

void RendererScene::ProcessPending()
{
    // A cull still reads the arrays: everything keeps waiting.
    if (IsLocked())
        return;
    // Refreshing may add nodes; entries are read by index since the array may grow.
    for (size_t i = 0; i < m_PendingAdds.size(); ++i)
        if (m_PendingAdds[i].processFirst && m_PendingAdds[i].renderer != nullptr)
        {
            // The entry is emptied before the call, so it can't run twice if the call changes the
            // list.
            Renderer* renderer = m_PendingAdds[i].renderer;
            m_PendingAdds[i].renderer = nullptr;
            renderer->RefreshSceneRegistration();
        }

    // Highest handle first, so that no swap moves a node still to be removed.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
    {
        const int handle = m_PendingRemovals[i];
        if (handle >= 0 && (size_t)handle < m_Nodes.size())
            RemoveNodeNow(handle);
    }
    m_PendingRemovals.clear();

    for (size_t i = 0; i < m_PendingAdds.size(); ++i)
        if (!m_PendingAdds[i].processFirst && m_PendingAdds[i].renderer != nullptr)
        {
            Renderer* renderer = m_PendingAdds[i].renderer;
            m_PendingAdds[i].renderer = nullptr;
            renderer->RefreshSceneRegistration();
        }
    m_PendingAdds.clear();
}

void RendererScene::NotifyEnteredView(const int* const* nodeLists, const size_t* listSizes, size_t listCount)
{
    const size_t nodeCount = m_Nodes.size();
    for (size_t l = 0; l < listCount; ++l)
        for (size_t i = 0; i < listSizes[l]; ++i)
        {
            const int node = nodeLists[l][i];
            if (node >= 0 && (size_t)node < nodeCount)
                m_Visibility[node] |= kSceneVisibleThisFrame;
        }

    // BecameVisible may add or remove renderers; the lock queues that, so the arrays don't move
    // under the loop.
    SetLocked(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (m_Visibility[i] == kSceneVisibleThisFrame)
        {
            m_Visibility[i] |= kSceneEnteredViewSent;
            if (m_Nodes[i].m_Renderer != nullptr)
                m_Nodes[i].m_Renderer->BecameVisible();
        }
    SetLocked(false);
}

void RendererScene::EndFrameVisibility()
{
    SetLocked(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (m_Visibility[i] == kSceneVisiblePreviousFrame && m_Nodes[i].m_Renderer != nullptr)
            m_Nodes[i].m_Renderer->BecameInvisible();
    // This frame's bit moves to the previous one and the rest is dropped: 5 becomes 2, while an
    // unseen 2 becomes 0. It must follow the loop above, which reads the old values.
    for (uint8_t& byte : m_Visibility)
        byte = (uint8_t)((byte & kSceneVisibleThisFrame) << 1);
    SetLocked(false);
    ProcessPending();
}

void RendererScene::CopyTransformsToPrevious(int frame)
{
    for (SceneNode& node : m_Nodes)
        if (node.m_Renderer != nullptr && node.m_Renderer->GetLastTransformUpdateFrame() == frame)
            node.m_Renderer->CopyTransformToPrevious();
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers.Resize(0);
}

// Removes nodes directly instead of queueing, so it must not run while a cull holds the lock.
void RendererScene::Clear()
{
    m_OcclusionQuery = nullptr;
    m_OcclusionData = nullptr;
    for (size_t i = 0; i < m_Nodes.size();)
    {
        m_Nodes[i].m_StaticObjectIndex = -1;
        if (m_Nodes[i].m_Renderer == nullptr)
            RemoveNodeNow((int)i); // the moved node is examined at the same index
        else
            ++i;
    }
}
