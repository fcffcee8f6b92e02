#pragma once

// UI::CanvasRenderer: hands one piece of UI geometry to the canvas that contains it. Scripts give
// it a mesh, materials, textures, a colour, a clipping rectangle and cull switches; every change
// ORs a fixed mask into its dirty word and queues it with the canvas manager, and at the canvas's
// update the changed parts are copied into its record(s). It never draws.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/UI/UIStructs.h"

#include <cstdint>

class Mesh;
class Texture;
class Material;
class SharedMeshData;

namespace UI
{
class Canvas;

class CanvasRenderer : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(CanvasRenderer, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum DirtyFlags : uint16_t
    {
        kDirtyWorldRect = 0x001,
        kDirtyTransform = 0x002,
        kDirtyLocalBounds = 0x004,
        kDirtyMaterials = 0x008,
        kDirtyClipRect = 0x010,
        kDirtyMesh = 0x020,
        kDirtyColor = 0x040,
        kDirtyInheritedAlpha = 0x080,
        kDirtyRecordIndex = 0x100,
        kDirtyCull = 0x200,
        kDirtyEvenIfInactive = 0x400,
        kDirtyRebatch = 0x800
    };
    // The masks the operations OR in.
    enum : uint16_t
    {
        kMaskClear = 0xc6d,
        kMaskAwake = 0xc02,
        kMaskTransform = 0x813,
        kMaskSetMesh = 0x825,
        kMaskMaterials = 0x808,
        kMaskColor = 0x840,
        kMaskCull = 0xa00,
        kMaskClipping = 0x810,
        kMaskGroup = 0x880,
        kMaskLink = 0xbff
    };
    enum { kMaxSubMeshes = 8 };

    CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Deactivate(int deactivateMode) override;
    void GameObjectWillBeDestroyed() override { WillDestroyComponent(); }
    void WillDestroyComponent();

    // ---- script operations ----
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void EnableRectClipping(const float rect[4]);
    void DisableRectClipping();
    bool GetRectClipping() const { return m_EnableRectClipping; }
    const float* GetClipRect() const { return m_ClipRect; }
    // False (after the error) for an index outside 0 .. count-1.
    bool SetMaterial(Material* material, int index);
    bool SetPopMaterial(Material* material, int index);
    int GetMaterial(int index) const { return index >= 0 && index < (int)m_Materials.size() ? m_Materials[index] : 0; }
    int GetMaterialCount() const { return (int)m_Materials.size(); }
    int GetPopMaterial(int index) const { return index >= 0 && index < (int)m_PopMaterials.size() ? m_PopMaterials[index] : 0; }
    int GetPopMaterialCount() const { return (int)m_PopMaterials.size(); }
    // Negative counts are refused (error, nothing changes): the count sizes an array.
    bool SetMaterialCount(int count);
    bool SetPopMaterialCount(int count);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    int GetTextureID() const { return m_TextureID; }
    int GetAlphaTextureID() const { return m_AlphaTextureID; }
    const float* GetTextureInfo() const { return m_TextureInfo; }
    bool IsAlphaOnlyTexture() const { return m_IsAlphaOnlyTexture; }
    // False (after the error) for a mesh of more than 65,535 vertices, which fits no draw call.
    bool SetMesh(Mesh* mesh);
    SharedMeshData* GetMeshData() const { return m_MeshData; }
    const MinMaxBox& GetLocalBounds() const { return m_LocalBounds; }
    void Clear();
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void SetCullTransparentMesh(bool cull) { m_CullTransparentMesh = cull; }
    bool GetCullTransparentMesh() const { return m_CullTransparentMesh; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    int GetAbsoluteDepth() const { return m_MainLink.IsLinked() ? m_MainLink.absoluteDepth : -1; }

    bool GetHasMoved();

    // ---- canvas side ----
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    Canvas* GetCanvas() const { return m_Canvas; }
    CanvasRecordLink& GetMainLink() { return m_MainLink; }
    CanvasRecordLink& GetPopLink() { return m_PopLink; }
    uint32_t GetVertexCountContribution() const { return m_VertexCountContribution; }
    uint32_t GetIndexCountContribution() const { return m_IndexCountContribution; }
    static void LinkToCanvas(CanvasRenderer& renderer, Canvas& canvas, bool isPop);
    static void UnlinkFromCanvas(CanvasRenderer& renderer);
    static void UpdateCanvasRecords(CanvasRenderer& renderer);
    void UpdateCountContribution();
    // Returns true when it has neither a canvas nor a linked main record.
    bool FindCanvas();
    // Runs the three renderer transform change systems (parent, sibling, TRS) once.
    static void ProcessTransformChanges();

    // Whether a mesh counts as fully transparent for the cull-transparent-mesh switch.
    static bool IsMeshFullyTransparent(const SharedMeshData* mesh);

    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();

private:
    void MarkDirtyAndQueue(uint16_t mask);
    void LeaveCanvas();
    void ReleaseMeshData();

    ColorRGBAf m_Color;
    SharedMeshData* m_MeshData;
    MinMaxBox m_LocalBounds;
    dynamic_array<int> m_Materials;
    dynamic_array<int> m_PopMaterials;
    int m_TextureID;
    int m_AlphaTextureID;
    float m_TextureInfo[4];
    bool m_IsAlphaOnlyTexture;
    uint16_t m_DirtyFlags;
    bool m_Cull;
    bool m_CullTransparentMesh;
    bool m_EnableRectClipping;
    float m_ClipRect[4];
    bool m_HasPopInstruction;
    Canvas* m_Canvas;
    uint32_t m_VertexCountContribution;
    uint32_t m_IndexCountContribution;
    bool m_InTransformDispatch;
    CanvasRecordLink m_MainLink;
    CanvasRecordLink m_PopLink;
};
}
