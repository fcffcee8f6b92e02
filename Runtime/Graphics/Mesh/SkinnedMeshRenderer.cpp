/*
 * Deforms a mesh on the CPU by its bones every frame and draws the result as an ordinary mesh
 * node. Renderers join a global list when they awake; the per-frame step walks it and updates
 * those that are enabled on an active game object. An update validates the skin, computes one
 * matrix per bone, blends positions and normals, and writes them into a private mesh that
 * FillRenderNode later hands to the render queue. m_Skinned links the two halves: it is true only
 * after a complete update, and without it no node is filled. The source mesh is only read.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>

ZOLVA_IMPLEMENT_CLASS(SkinnedMeshRenderer, 137, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

namespace
{
    // The live renderers the skinned-mesh step walks, in creation order.
    SkinnedMeshRenderer* g_FirstSkinnedRenderer = nullptr;
    SkinnedMeshRenderer* g_LastSkinnedRenderer = nullptr;

    // Weights of one vertex must sum to one within this.
    constexpr float kSkinWeightSumTolerance = 1e-4f;
    // Hidden and never saved: the drawn mesh is the renderer's own, remade every run.
    constexpr int kSkinnedMeshHideFlags = 61;

    std::string SkinnedFaultPrefix(const SkinnedMeshRenderer& renderer)
    {
        const GameObject* go = renderer.GetGameObject();
        return std::string("SkinnedMeshRenderer '") + (go != nullptr ? go->GetName() : "") + "': ";
    }

    // Each run of four floats becomes one column with its last element set to 0, the translation
    // column included. The bottom row of the matrix is not carried over, so bone transforms must
    // be affine.
    movara::math::float4x4 SkinnedNodeOf(const Matrix4x4f& m)
    {
        const float* p = m.GetPtr();
        return movara::math::float4x4 { { p[0], p[1], p[2], 0.0f }, { p[4], p[5], p[6], 0.0f }, { p[8], p[9], p[10], 0.0f },
                                        { p[12], p[13], p[14], 0.0f } };
    }
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode, kRendererType), m_Bones(label), m_SkinMatrices(label), m_SourcePositions(label), m_SourceNormals(label)
{
}

void SkinnedMeshRenderer::InitializeClass()
{
    Renderer::InitializeClass();
    GetRendererUpdateManager().RegisterRendererType(kRendererType, 0, &RendererUpdateManager::TransformJobFor<SkinnedMeshRenderer>,
                                                    &RendererUpdateManager::PrepareAllDefault,
                                                    &RendererUpdateManager::PrepareOneDefault, &RendererUpdateManager::FinishDefault);
    GetPlayerGraphicsServices().updateAllSkinnedMeshes = &SkinnedMeshRenderer::UpdateAllSkinnedMeshes;
}

void SkinnedMeshRenderer::CleanupClass()
{
    // Clears the hook only while it still points here, so a step installed by someone else stays
    // in place.
    if (GetPlayerGraphicsServices().updateAllSkinnedMeshes == &SkinnedMeshRenderer::UpdateAllSkinnedMeshes)
        GetPlayerGraphicsServices().updateAllSkinnedMeshes = nullptr;
}

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // Only the source references are stored. The private mesh, its id and the list links are
    // run-time state, rebuilt by AwakeFromLoad and the first update.
    Super::Transfer(transfer);
    TRANSFER(m_Mesh);
    TRANSFER(m_Bones);
    TRANSFER(m_RootBone);
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    LinkIntoList();
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    // The list holds raw pointers, so the renderer must leave it before it goes away; otherwise
    // the next walk would follow a dangling link.
    UnlinkFromList();
    ReleaseSkinnedMesh();
    Super::MainThreadCleanup();
}

void SkinnedMeshRenderer::LinkIntoList()
{
    // Awaking can happen more than once. Linking the tail a second time would make it its own
    // successor, and the walk in UpdateAllSkinnedMeshes would never end.
    if (m_Linked)
        return;
    m_PreviousLive = g_LastSkinnedRenderer;
    m_NextLive = nullptr;
    (g_LastSkinnedRenderer != nullptr ? g_LastSkinnedRenderer->m_NextLive : g_FirstSkinnedRenderer) = this;
    g_LastSkinnedRenderer = this;
    m_Linked = true;
}

void SkinnedMeshRenderer::UnlinkFromList()
{
    // A missing neighbour means this renderer is the head or the tail, so the global pointer is
    // patched instead. Removing B from A, B, C joins A and C; removing the only entry leaves both
    // globals null.
    if (!m_Linked)
        return;
    (m_PreviousLive != nullptr ? m_PreviousLive->m_NextLive : g_FirstSkinnedRenderer) = m_NextLive;
    (m_NextLive != nullptr ? m_NextLive->m_PreviousLive : g_LastSkinnedRenderer) = m_PreviousLive;
    m_PreviousLive = m_NextLive = nullptr;
    m_Linked = false;
}

void SkinnedMeshRenderer::ReleaseSkinnedMesh()
{
    // By id: at shut-down the mesh may already have gone with every other object.
    if (Mesh* skinned = GetSkinnedMesh())
        DestroySingleObject(skinned);
    m_SkinnedMeshID = kInstanceIDNone;
    m_SkinnedFrom = kInstanceIDNone;
    m_Skinned = false;
}

// Null when no mesh was made yet, or when the object behind the id is gone; callers must test it
// each time rather than keep the pointer.
Mesh* SkinnedMeshRenderer::GetSkinnedMesh() const
{
    return m_SkinnedMeshID != kInstanceIDNone ? dynamic_zolva_cast<Mesh>(Object::IDToPointer(m_SkinnedMeshID)) : nullptr;
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    // Forces the next update to copy layout and indices again, even if the new mesh has the same
    // counts. The private mesh itself is kept and refilled.
    m_SkinnedFrom = kInstanceIDNone;
}

// The order matters: entry b belongs to bind pose b and to bone index b in the weights. The counts
// are compared at the next update, not here.
void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform> >& bones)
{
    m_Bones = bones;
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return m_RootBone;
}

void SkinnedMeshRenderer::SetRootBone(Transform* root)
{
    m_RootBone = PPtr<Transform>(root);
}

// Always returns false, so that callers can report and leave in one statement. It also stops
// drawing and empties the local box. A successful update clears m_LastFault, so a fault that comes
// back after a recovery is logged again.
bool SkinnedMeshRenderer::Fail(const std::string& fault)
{
    // Once per fault: a broken skin would otherwise log every frame.
    if (fault != m_LastFault)
        ErrorStringInstance((SkinnedFaultPrefix(*this) + fault).c_str(), GetInstanceID());
    m_LastFault = fault;
    m_Skinned = false;
    SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    return false;
}

bool SkinnedMeshRenderer::CheckSkin(Mesh& mesh, std::string& fault)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    const size_t boneCount = m_Bones.size();
    char text[256];
    if (!mesh.IsReadable())
    {
        fault = std::string("the mesh '") + mesh.GetName() + "' keeps no CPU copy to skin";
        return false;
    }
    const BoneWeights4* weights = mesh.HasBoneIndices() ? static_cast<const BoneWeights4*>(mesh.GetSkinTable(4)) : nullptr;
    if (weights == nullptr || vertexCount == 0)
    {
        fault = std::string("the mesh '") + mesh.GetName() + "' has no bone weights";
        return false;
    }
    // The matrix kernel gets a single count for bones and bind poses, so a shorter bind pose array
    // would be read past its end.
    if (mesh.GetBindPoses().size() != boneCount)
    {
        std::snprintf(text, sizeof(text), "the mesh '%s' has %u bind poses for %u bones", mesh.GetName(), unsigned(mesh.GetBindPoses().size()),
                      unsigned(boneCount));
        fault = text;
        return false;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            const float w = weights[v].weight[k];
            const int32_t bone = weights[v].boneIndex[k];
            // The finite test is needed for NaN: every comparison with it is false, so neither the
            // sign test nor the sum test below would catch it.
            if (!std::isfinite(w) || w < 0.0f)
            {
                std::snprintf(text, sizeof(text), "vertex %u has a weight that is negative or not a number", v);
                fault = text;
                return false;
            }
            // An index counts only where its weight does: weight 0 with bone 99 passes, because
            // the blend skips that influence. With 20 bones, index 19 is the last one accepted.
            // The blend indexes m_SkinMatrices without a check of its own and relies on this.
            if (w > 0.0f && (bone < 0 || size_t(bone) >= boneCount))
            {
                std::snprintf(text, sizeof(text), "vertex %u uses bone %d of %u", v, int(bone), unsigned(boneCount));
                fault = text;
                return false;
            }
            sum += w;
        }
        // Weights 0.5, 0.3 and 0.2 pass; 0.5, 0.3 and 0.1 sum to 0.9 and fail. The blend does not
        // divide by the sum, so a short sum would pull the vertex towards the renderer's origin.
        if (std::fabs(sum - 1.0f) > kSkinWeightSumTolerance)
        {
            std::snprintf(text, sizeof(text), "the weights of vertex %u sum to %g, not 1", v, double(sum));
            fault = text;
            return false;
        }
    }
    return true;
}

bool SkinnedMeshRenderer::UpdateSkinnedMesh()
{
    Mesh* mesh = m_Mesh;
    Transform* own = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (mesh == nullptr || own == nullptr)
    {
        // Nothing to skin is not a fault: the renderer simply draws nothing, like a mesh renderer
        // without a mesh.
        m_Skinned = false;
        return false;
    }
    const size_t boneCount = m_Bones.size();
    if (boneCount == 0)
        return Fail("it has no bones");
    // Bone numbers are narrowed to 16 bits in boneNodes below; at this limit the highest is 65534.
    if (boneCount > 0xFFFF)
        return Fail("it has more than 65535 bones");
    dynamic_array<movara::math::float4x4> nodes(kMemTempAlloc);
    nodes.resize_uninitialized(boneCount);
    for (size_t b = 0; b < boneCount; ++b)
    {
        Transform* bone = m_Bones[b];
        if (bone == nullptr)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "bone %u is missing", unsigned(b));
            return Fail(text);
        }
        nodes[b] = SkinnedNodeOf(bone->GetLocalToWorldMatrix());
    }
    // Checked every frame: the mesh's skin may be edited at any time, and the check costs no
    // more than the skinning itself.
    std::string fault;
    if (!CheckSkin(*mesh, fault))
        return Fail(fault);

    // The engine's skin-matrix kernel: each bone's world matrix times its bind pose (world
    // space, so the root is the identity), then into the renderer's space.
    dynamic_array<std::uint16_t> boneNodes(kMemTempAlloc);
    // Nodes were gathered in bone order, so the bone-to-node map is simply the identity.
    boneNodes.resize_uninitialized(boneCount);
    for (size_t b = 0; b < boneCount; ++b)
        boneNodes[b] = std::uint16_t(b);
    dynamic_array<Matrix4x4f> world(kMemTempAlloc);
    world.resize_uninitialized(boneCount);
    ComputeSkinMatrices(nodes.data(), std::uint32_t(boneCount), boneNodes.data(), std::int32_t(boneCount), false,
                        movara::math::MakeFloat4(0, 0, 0, 1), movara::math::MakeFloat3(0, 0, 0), mesh->GetBindPoses().data(), world.data());
    Matrix4x4f toLocal;
    // Fails for a singular transform, such as one with a zero scale on an axis.
    if (!InvertMatrix4x4General3D(own->GetLocalToWorldMatrix(), toLocal))
        return Fail("its transform cannot be inverted");
    m_SkinMatrices.resize_uninitialized(boneCount);
    // With the renderer at x = 5 and a bone at x = 7, both unrotated and unscaled, and an identity
    // bind pose, a vertex at the origin goes to world x = 7 and then to local x = 2.
    for (size_t b = 0; b < boneCount; ++b)
        MultiplyMatrices4x4(toLocal, world[b], m_SkinMatrices[b]);

    // The source's positions and normals, read every frame (the mesh may be edited), and the
    // drawn mesh: made on first use, its layout and indices copied again when the source mesh,
    // its vertex count or its index count changes.
    const uint32_t vertexCount = mesh->GetVertexCount();
    const bool hasNormals = mesh->GetVertexData().HasChannel(ShaderChannel::Normal);
    // Three tightly packed floats per vertex; the casts to Vector3f below depend on this.
    m_SourcePositions.resize_uninitialized(size_t(vertexCount) * 3);
    m_SourceNormals.resize_uninitialized(hasNormals ? size_t(vertexCount) * 3 : 0);
    if (!mesh->ExtractChannelAsFloats(ShaderChannel::Position, 3, m_SourcePositions.data())
        || (hasNormals && !mesh->ExtractChannelAsFloats(ShaderChannel::Normal, 3, m_SourceNormals.data())))
        return Fail(std::string("the mesh '") + mesh->GetName() + "' has no readable positions");
    Mesh* skinnedMesh = GetSkinnedMesh();
    // The null test must come first, as the later ones dereference the mesh. Edits of UVs or
    // indices that keep both counts do not trigger a copy; calling SetMesh again does.
    if (skinnedMesh == nullptr || m_SkinnedFrom != mesh->GetInstanceID() || skinnedMesh->GetVertexCount() != vertexCount
        || skinnedMesh->GetTotalIndexCount() != mesh->GetTotalIndexCount())
    {
        if (skinnedMesh == nullptr)
        {
            skinnedMesh = CreateObjectFromCode<Mesh>();
            if (skinnedMesh == nullptr)
                return Fail("no memory for the skinned mesh");
            skinnedMesh->SetHideFlags(kSkinnedMeshHideFlags);
            skinnedMesh->SetName("Skinned Mesh");
            // Stored at once, so that ReleaseSkinnedMesh can find the mesh even if the copying
            // below fails.
            m_SkinnedMeshID = skinnedMesh->GetInstanceID();
        }
        Mesh& out = *skinnedMesh;
        out.Clear(false);
        out.SetIndexFormatRaw(mesh->GetIndexFormat());
        // These unposed positions set up the layout only; the blended ones replace them later in
        // the same update.
        out.SetVertices(reinterpret_cast<const Vector3f*>(m_SourcePositions.data()), vertexCount);
        if (hasNormals)
            out.SetNormals(reinterpret_cast<const Vector3f*>(m_SourceNormals.data()), vertexCount);
        // Besides positions and normals, only the first two components of texcoord0 reach the
        // drawn mesh. If they cannot be read, the mesh goes without UVs and no fault is raised.
        if (mesh->GetVertexData().HasChannel(ShaderChannel::TexCoord0))
        {
            dynamic_array<float> uvs(kMemTempAlloc);
            uvs.resize_uninitialized(size_t(vertexCount) * 2);
            if (mesh->ExtractChannel(0, 2, uvs.data()))
                out.SetUVs(0, uvs.data(), 2, vertexCount);
        }
        const uint32_t subMeshes = mesh->GetSubMeshCount();
        out.SetSubMeshCount(subMeshes, false);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            indices.clear();
            if (!mesh->GetIndices(indices, int(s))
                || !out.SetSubMeshIndices(indices.data(), uint32_t(indices.size()), s, mesh->GetSubMesh(s).topology, Mesh::kSetIndicesNone))
                return Fail(std::string("the indices of the mesh '") + mesh->GetName() + "' cannot be copied");
        }
        // Recorded only after every sub-mesh was copied, so a new source whose copy failed midway
        // is tried again at the next update.
        m_SkinnedFrom = mesh->GetInstanceID();
    }

    const BoneWeights4* weights = static_cast<const BoneWeights4*>(mesh->GetSkinTable(4));
    if (weights == nullptr)
        return Fail(std::string("the mesh '") + mesh->GetName() + "' has no bone weights");
    dynamic_array<Vector3f> positions(kMemTempAlloc), normals(kMemTempAlloc);
    positions.resize_uninitialized(vertexCount);
    normals.resize_uninitialized(hasNormals ? vertexCount : 0);
    // Linear blend: each bone moves the source vertex by itself and the results are averaged by
    // weight. Weights 0.75 and 0.25 with results x = 2 and x = 6 give 1.5 + 1.5 = 3.
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f p(m_SourcePositions[v * 3], m_SourcePositions[v * 3 + 1], m_SourcePositions[v * 3 + 2]);
        Vector3f sum(0, 0, 0), normal(0, 0, 0);
        for (int k = 0; k < 4; ++k)
        {
            const float w = weights[v].weight[k];
            // Required, not just a shortcut: the bone index of a zero weight was never
            // range-checked.
            if (w == 0.0f)
                continue;
            const Matrix4x4f& m = m_SkinMatrices[size_t(weights[v].boneIndex[k])];
            sum = sum + m.MultiplyPoint3(p) * w;
            if (hasNormals)
                normal = normal + m.MultiplyVector3(Vector3f(m_SourceNormals[v * 3], m_SourceNormals[v * 3 + 1], m_SourceNormals[v * 3 + 2])) * w;
        }
        positions[v] = sum;
        if (hasNormals)
        {
            // Averaging shortens unit vectors: two perpendicular normals at 0.5 each give a length
            // of about 0.707. Opposite ones can cancel out, and a zero normal is then kept to
            // avoid dividing by zero.
            const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
            normals[v] = length > 0.0f ? normal * (1.0f / length) : normal;
        }
    }
    skinnedMesh->SetVertices(positions.data(), vertexCount);
    if (hasNormals)
        skinnedMesh->SetNormals(normals.data(), vertexCount);
    // The vertices are already in the renderer's space, so the mesh's bounds serve directly as the
    // local box.
    skinnedMesh->RecalculateBounds();
    SetLocalAABB(skinnedMesh->GetBounds());
    // The step runs after the renderers' transform update: the world box follows now, so this
    // frame's culling sees the deformed mesh.
    if (IsInScene())
        GetTransformInfo();
    m_LastFault.clear();
    m_Skinned = true;
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    // The next link is read after the update, so a renderer must stay linked during its own;
    // unlinking nulls m_NextLive and would end the walk early.
    for (SkinnedMeshRenderer* renderer = g_FirstSkinnedRenderer; renderer != nullptr; renderer = renderer->m_NextLive)
    {
        const GameObject* go = renderer->GetGameObject();
        if (renderer->GetEnabled() && go != nullptr && go->IsActive())
            renderer->UpdateSkinnedMesh();
    }
}

// Returns the node index, or -1 when there is nothing to draw or a step fails.
int SkinnedMeshRenderer::FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags)
{
    Mesh* skinnedMesh = GetSkinnedMesh();
    if (!m_Skinned || skinnedMesh == nullptr)
        return -1;
    // The upload precedes FillMeshRenderNodeData because that call takes the node's snapshot of
    // the mesh, which should refer to this frame's vertices.
    if ((skinnedMesh->GetDirtyFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
        skinnedMesh->UploadToGpu();
    if (Renderer::FillRenderNode(queue, nodeIndex, writer, lodFade, flags) < 0)
        return -1;
    // Null and 0: no additional vertex streams, and no static batch, since the vertices change
    // from frame to frame.
    if (!FillMeshRenderNodeData(queue, nodeIndex, *skinnedMesh, nullptr, GetInstanceID(), 0))
        return -1;
    queue.GetNode(nodeIndex).m_Renderer = this;
    return int(nodeIndex);
}

INSTANTIATE_TEMPLATE_TRANSFER(SkinnedMeshRenderer)
