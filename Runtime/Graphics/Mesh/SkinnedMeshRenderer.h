#pragma once

// A renderer that draws a mesh deformed by a set of bone transforms. The mesh carries the skin:
// up to four bone indices and weights per vertex, and one bind pose per bone (the inverse of the
// bone's world matrix in the pose the mesh was modelled in). Every frame, after the animation
// steps have written the bones, each vertex is moved on the CPU by the weighted sum of its bones'
// skin matrices (bone world matrix times bind pose, taken into the renderer's space) into a
// private mesh, which is drawn as a mesh renderer draws its mesh. Skin the renderer cannot apply
// (a bone index out of range, weights that do not sum to one, bind poses that do not match the
// bones, a missing bone) is logged once and the renderer draws nothing until it is mended.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"

#include <string>

class RenderNodeQueue;
class Transform;

class SkinnedMeshRenderer : public Renderer
{
    ZOLVA_DECLARE_CLASS(SkinnedMeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kRendererType = 2 };

    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // The mesh the reference points to, loaded on demand (null without one).
    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);
    const dynamic_array<PPtr<Transform> >& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform> >& bones);
    Transform* GetRootBone() const;
    void SetRootBone(Transform* root);

    // Skins the mesh with the bones' current world matrices into the drawn mesh. False (logged
    // once per fault) when the skin cannot be applied; the renderer then draws nothing.
    bool UpdateSkinnedMesh();
    // The skin matrices of the last successful update, in the renderer's space.
    const dynamic_array<Matrix4x4f>& GetSkinMatrices() const { return m_SkinMatrices; }
    // The deformed mesh that is drawn (null before the first successful update).
    Mesh* GetSkinnedMesh() const;
    const AABB& GetLocalAABB() const { return m_RendererData.m_LocalAABB; }
    // The fault that stopped the last update ("" after a successful one).
    const std::string& GetSkinFault() const { return m_LastFault; }

    // Every active and enabled skinned renderer's update: the player loop's skinned-mesh step.
    static void UpdateAllSkinnedMeshes();

    using Renderer::FillRenderNode;
    // The camera's node: the renderer's fields plus the deformed mesh; -1 when there is none.
    int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) override;

private:
    bool CheckSkin(Mesh& mesh, std::string& fault);
    bool Fail(const std::string& fault);
    void ReleaseSkinnedMesh();
    void LinkIntoList();
    void UnlinkFromList();

    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform> > m_Bones;
    PPtr<Transform> m_RootBone;

    InstanceID m_SkinnedMeshID = kInstanceIDNone;
    // The source mesh the drawn mesh's layout and indices were copied from.
    InstanceID m_SkinnedFrom = kInstanceIDNone;
    dynamic_array<Matrix4x4f> m_SkinMatrices;
    dynamic_array<float> m_SourcePositions;
    dynamic_array<float> m_SourceNormals;
    std::string m_LastFault;
    bool m_Skinned = false;
    SkinnedMeshRenderer* m_PreviousLive = nullptr;
    SkinnedMeshRenderer* m_NextLive = nullptr;
    bool m_Linked = false;
};
