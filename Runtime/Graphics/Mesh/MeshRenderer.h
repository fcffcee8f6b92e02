#pragma once

// The two components of every drawn model part: MeshFilter holds the mesh reference, MeshRenderer
// draws it with the renderer's materials. The filter copies its reference into the sibling
// renderer; the renderer caches the resolved meshes, links itself into their user lists (so that
// mesh changes and deletion reach it) and keeps its local bounds in step.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"

#include <atomic>

class RenderNodeQueue;

class MeshFilter : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(MeshFilter, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void GameObjectWillBeDestroyed() override { PrepareForDestroy(); }

    void SetSharedMesh(InstanceID mesh);
    void SetSharedMesh(Mesh* mesh) { SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone); }
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }

    // Copies the reference into the sibling renderer when it differs; tells the game object.
    void SyncMeshToRenderer();
    // The game object is going away: the sibling renderer lets go of the mesh.
    void PrepareForDestroy();

private:
    PPtr<Mesh> m_Mesh;
};

class MeshRenderer : public Renderer
{
    ZOLVA_DECLARE_CLASS(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kRendererType = 1 };

    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The filter's reference (copied by the filter; not stored).
    void SetSharedMesh(InstanceID mesh);
    PPtr<Mesh> GetFilterMesh() const { return m_Mesh; }
    void SetAdditionalVertexStreams(Mesh* mesh);
    Mesh* GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalVertexStreams() const { return m_CachedAdditionalVertexStreams; }

    // Resolves both references, relinks the user nodes, then the local bounds.
    void UpdateCachedMesh();
    void UpdateLocalAABB();
    // The mesh's box, one sub-mesh's box, or the box around the static-batch range.
    AABB ComputeLocalAABB() const;
    const AABB& GetLocalAABB() const { return m_RendererData.m_LocalAABB; }

    // The sub-meshes of a static batch this renderer draws (count 0: the whole mesh).
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    // The cached mesh's instance id while a static-batch range is set, else 0.
    InstanceID GetStaticBatchMeshID() const;
    // The renderer's static batch index (the script property `staticBatchIndex`): the same id, so
    // a renderer already drawn from a combined mesh is told apart from one that is not.
    InstanceID GetStaticBatchIndex() const override { return GetStaticBatchMeshID(); }

    using Renderer::FillRenderNode;
    // The camera's node of this renderer: the renderer's own fields plus the mesh's draw data
    // (uploading a changed mesh first); -1 without a mesh. Main thread only.
    int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) override;
    // Appends this renderer's node (uploading a changed mesh first) with the given world matrix
    // and transform type; -1 without a mesh or when the queue's pages are exhausted.
    int FillRenderNode(RenderNodeQueue& queue, const Matrix4x4f& world, int transformType, float lodFade = 0.0f);

    // Mesh renderers in the scene.
    static std::atomic<int> gMeshRenderersInScene;

private:
    void OnDidModifyMeshBounds() { UpdateLocalAABB(); }
    void OnDidModifyMesh() { UpdateLocalAABB(); }
    void OnDidModifyMeshDelete();
    static void Relink(MeshUserNode& node, Mesh*& cached, Mesh* resolved);

    Mesh* m_CachedMesh;
    Mesh* m_CachedAdditionalVertexStreams;
    MeshUserNode m_MeshNode;
    MeshUserNode m_AdditionalVertexStreamsNode;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
};
