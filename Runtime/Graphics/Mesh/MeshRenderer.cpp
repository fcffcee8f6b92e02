/*
 * Carries a mesh reference from a filter to its sibling renderer and turns that renderer into
 * render nodes. Changes of either mesh reference end in UpdateCachedMesh, which resolves both,
 * links the renderer into the user lists of the meshes and recomputes the local box. Messages from
 * a linked mesh come back to the renderer and refresh the box again. Drawing works from the cached
 * pointers alone: both FillRenderNode overloads upload dirty meshes first, then write the node,
 * and return -1 when there is nothing to draw.
 */
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <cmath>
#include <limits>

ZOLVA_IMPLEMENT_CLASS(MeshFilter, 33, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)
ZOLVA_IMPLEMENT_CLASS(MeshRenderer, 23, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

std::atomic<int> MeshRenderer::gMeshRenderersInScene { 0 };

// ---- MeshFilter ----

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
}

void MeshFilter::InitializeClass()
{
    // Files written before the rename store the reference under its old name.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    // Runs the sync when a component is added as well, so the filter does not depend on its
    // renderer being there at load time.
    REGISTER_MESSAGE_VOID(MeshFilter, kOnDidAddComponent, SyncMeshToRenderer);
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Mesh);
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SyncMeshToRenderer();
}

// Without a game object only the reference is stored, and SyncMeshToRenderer can hand it on later.
// The renderer is updated before the message goes out, so receivers find the new mesh in place.
void MeshFilter::SetSharedMesh(InstanceID mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    if (MeshRenderer* renderer = go->QueryComponent<MeshRenderer>())
        renderer->SetSharedMesh(mesh);
    go->SendMessage(kOnMeshFilterChanged);
}

void MeshFilter::SyncMeshToRenderer()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    // Comparing first spares the renderer a needless relink and bounds update. The message below
    // is sent either way, even when there is no renderer.
    if (renderer != nullptr && renderer->GetFilterMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    go->SendMessage(kOnMeshFilterChanged);
}

void MeshFilter::PrepareForDestroy()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    // Only the renderer's copy is cleared; the filter keeps its own m_Mesh.
    if (renderer != nullptr && renderer->GetFilterMesh().GetInstanceID() != kInstanceIDNone)
        renderer->SetSharedMesh(kInstanceIDNone);
    go->SendMessage(kOnMeshFilterChanged);
}

// ---- MeshRenderer ----

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode, kRendererType), m_CachedMesh(nullptr), m_CachedAdditionalVertexStreams(nullptr)
{
}

void MeshRenderer::InitializeClass()
{
    Renderer::InitializeClass();
    // Registers under the same type number that the constructor passes to the base class and that
    // FillRenderNode resets its data with.
    GetRendererUpdateManager().RegisterRendererType(kRendererType, 0, &RendererUpdateManager::TransformJobFor<MeshRenderer>,
                                                    &RendererUpdateManager::PrepareAllDefault,
                                                    &RendererUpdateManager::PrepareOneDefault, &RendererUpdateManager::FinishDefault);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMeshBounds, OnDidModifyMeshBounds);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMeshDelete, OnDidModifyMeshDelete);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMesh, OnDidModifyMesh);
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_AdditionalVertexStreams, kTransferMetaFlag0x1);
}

// The user nodes are members of this object, so they must leave the meshes' lists before it goes
// away; otherwise those lists would link into freed memory.
void MeshRenderer::MainThreadCleanup()
{
    Mesh::RemoveObjectUser(m_MeshNode);
    Mesh::RemoveObjectUser(m_AdditionalVertexStreamsNode);
    m_CachedMesh = nullptr;
    m_CachedAdditionalVertexStreams = nullptr;
    Super::MainThreadCleanup();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs after the base class has loaded. It does not matter whether filter or renderer awakes
    // first, because the filter's sync ends in the same update.
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(InstanceID mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = mesh;
    UpdateCachedMesh();
}

// Moves a node from its old mesh's list to the new one. It must be unlinked first, since a node
// has a single pair of links and can sit in one list only. A null mesh leaves it unlinked.
void MeshRenderer::Relink(MeshUserNode& node, Mesh*& cached, Mesh* resolved)
{
    cached = resolved;
    Mesh::RemoveObjectUser(node);
    if (resolved != nullptr)
        resolved->AddObjectUser(node);
}

void MeshRenderer::UpdateCachedMesh()
{
    // Set before any linking, so a mesh that walks its user list finds this renderer in the node.
    m_MeshNode.user = this;
    m_AdditionalVertexStreamsNode.user = this;
    Mesh* mesh = m_Mesh;
    // An unchanged mesh is not relinked. The batch range is reset only when a non-null mesh is
    // replaced, so a range set before the first mesh resolves is kept.
    if (mesh != m_CachedMesh)
    {
        // A range of the old mesh's sub-meshes means nothing for another mesh.
        if (m_CachedMesh != nullptr)
            m_StaticBatchInfo = StaticBatchInfo { 0, 0 };
        Relink(m_MeshNode, m_CachedMesh, mesh);
    }
    Mesh* additional = m_AdditionalVertexStreams;
    if (additional != m_CachedAdditionalVertexStreams)
        Relink(m_AdditionalVertexStreamsNode, m_CachedAdditionalVertexStreams, additional);
    UpdateLocalAABB();
}

void MeshRenderer::OnDidModifyMeshDelete()
{
    // The mesh empties its own user list.
    m_CachedMesh = nullptr;
    m_CachedAdditionalVertexStreams = nullptr;
    m_MeshNode.previous = m_MeshNode.next = nullptr;
    m_AdditionalVertexStreamsNode.previous = m_AdditionalVertexStreamsNode.next = nullptr;
    UpdateLocalAABB();
}

void MeshRenderer::UpdateLocalAABB()
{
    SetLocalAABB(m_CachedMesh != nullptr ? ComputeLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}

// Count 0 means the whole mesh and count 1 a single sub-mesh; larger ranges are united box by box
// and cut off at the last sub-mesh. With first 2 and count 3 on a mesh of four, sub-meshes 2 and 3
// are united.
AABB MeshRenderer::ComputeLocalAABB() const
{
    if (m_CachedMesh == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const uint32_t count = m_StaticBatchInfo.subMeshCount;
    const uint32_t first = m_StaticBatchInfo.firstSubMesh;
    const uint32_t subMeshes = m_CachedMesh->GetSubMeshCount();
    if (count == 0)
        return m_CachedMesh->GetBounds();
    if (count == 1 && first < subMeshes)
        return m_CachedMesh->GetSubMesh(first).localAABB;
    // Starting from an inverted infinite box lets the first real box replace it without a special
    // case. If the loop never runs, the minimum stays above the maximum, which the test after it
    // detects.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f mn(inf, inf, inf), mx(-inf, -inf, -inf);
    for (uint32_t s = first; s < first + count && s < subMeshes; ++s)
    {
        const AABB& box = m_CachedMesh->GetSubMesh(s).localAABB;
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        mn = Vector3f(std::min(mn.x, lo.x), std::min(mn.y, lo.y), std::min(mn.z, lo.z));
        mx = Vector3f(std::max(mx.x, hi.x), std::max(mx.y, hi.y), std::max(mx.z, hi.z));
    }
    if (mn.x > mx.x)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); // a range past the last sub-mesh
    // Converts to centre and half size: a minimum of -1 and a maximum of 3 give centre 1 and
    // extent 2.
    return AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f);
}

void MeshRenderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_StaticBatchInfo = StaticBatchInfo { firstSubMesh, subMeshCount };
    // The box follows the range, so each range change has to recompute it.
    UpdateLocalAABB();
}

InstanceID MeshRenderer::GetStaticBatchMeshID() const
{
    return m_CachedMesh != nullptr && m_StaticBatchInfo.subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : kInstanceIDNone;
}

namespace
{
    // Has to run before FillMeshRenderNodeData, so that the node is built from the buffers of the
    // current data. A null mesh is accepted because the additional streams are optional.
    void MeshRendererUploadIfDirty(Mesh* mesh)
    {
        if (mesh != nullptr && (mesh->GetDirtyFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
            mesh->UploadToGpu();
    }
}

// The node at nodeIndex belongs to the caller: on failure it is left in the queue, unlike in the
// appending overload below. m_Renderer is set only once everything else has succeeded.
int MeshRenderer::FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags)
{
    if (m_CachedMesh == nullptr)
        return -1;
    MeshRendererUploadIfDirty(m_CachedMesh);
    MeshRendererUploadIfDirty(m_CachedAdditionalVertexStreams);
    if (Renderer::FillRenderNode(queue, nodeIndex, writer, lodFade, flags) < 0)
        return -1;
    if (!FillMeshRenderNodeData(queue, nodeIndex, *m_CachedMesh, m_CachedAdditionalVertexStreams, GetInstanceID(), GetStaticBatchMeshID()))
        return -1;
    queue.GetNode(nodeIndex).m_Renderer = this;
    return int(nodeIndex);
}

int MeshRenderer::FillRenderNode(RenderNodeQueue& queue, const Matrix4x4f& world, int transformType, float lodFade)
{
    if (m_CachedMesh == nullptr)
        return -1;
    MeshRendererUploadIfDirty(m_CachedMesh);
    MeshRendererUploadIfDirty(m_CachedAdditionalVertexStreams);

    // Built from scratch because the caller's matrix replaces the renderer's own; only the local
    // box and the batch range come from this renderer.
    RendererData data;
    data.Reset(kRendererType);
    data.m_WorldMatrix = world;
    // Previous and current matrix are equal, so the node shows no movement between frames.
    data.m_PreviousWorldMatrix = world;
    data.m_TransformType = transformType;
    data.m_StaticBatchFirstSubMesh = m_StaticBatchInfo.firstSubMesh;
    data.m_StaticBatchSubMeshCount = m_StaticBatchInfo.subMeshCount;
    data.m_LocalAABB = m_RendererData.m_LocalAABB;
    // World box: the centre transformed, the extent through the absolute upper 3x3.
    const Vector3f& c = m_RendererData.m_LocalAABB.GetCenter();
    const Vector3f& e = m_RendererData.m_LocalAABB.GetExtent();
    Vector3f wc, we;
    for (int r = 0; r < 3; ++r)
    {
        const float centre = world.Get(r, 0) * c.x + world.Get(r, 1) * c.y + world.Get(r, 2) * c.z + world.Get(r, 3);
        // Absolute values make each local axis widen the box whatever its sign. A quarter turn
        // about z has the first row (0, -1, 0), so extent (1, 2, 3) becomes (2, 1, 3); without
        // them x would come out as -2.
        const float extent = std::fabs(world.Get(r, 0)) * e.x + std::fabs(world.Get(r, 1)) * e.y + std::fabs(world.Get(r, 2)) * e.z;
        (r == 0 ? wc.x : r == 1 ? wc.y : wc.z) = centre;
        (r == 0 ? we.x : r == 1 ? we.y : we.z) = extent;
    }
    data.m_WorldAABB = AABB(wc, we);

    // The node is added before it is known whether the fill succeeds, so each failure after this
    // point has to take it out again.
    const uint32_t index = queue.AddNode();
    GameObject* go = GetGameObject();
    ::FlattenBasicData(data, go != nullptr ? int(go->GetLayer()) : 0, queue.GetNode(index), lodFade);
    SetNodeReflectionProbeLookup(queue.GetNode(index), GetProbeAnchorInstanceID());
    // The sheet may be null; the count of 0 then keeps the single-entry array from being read.
    ShaderPropertySheet* sheet = GetCustomProperties();
    if (!::FlattenCustomProperties(&sheet, sheet != nullptr ? 1 : 0, queue.GetAllocator(), queue.GetNode(index))
        || !FillMeshRenderNodeData(queue, index, *m_CachedMesh, m_CachedAdditionalVertexStreams, GetInstanceID(), GetStaticBatchMeshID()))
    {
        // Cuts the queue back to its length before AddNode. This relies on the new node still
        // being the last one.
        queue.m_Nodes.resize_uninitialized(index);
        return -1;
    }
    queue.GetNode(index).m_Renderer = this;
    return int(index);
}

// The Transfer bodies are templates defined in this source file, so they have to be instantiated
// here for callers elsewhere to link.
INSTANTIATE_TEMPLATE_TRANSFER(MeshFilter)
INSTANTIATE_TEMPLATE_TRANSFER(MeshRenderer)
