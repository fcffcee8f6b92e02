#pragma once

// Renderer: the component base of everything in a scene that draws. BaseRenderer is the data
// interface the render loops ask for per-renderer data (also implemented by renderers that are not
// components): its RendererData (matrices, boxes, sorting, lightmap and flag fields) is what nodes
// copy. Renderer ties it to the scene: registration in the renderer scene while it should be
// drawn, the per-type transform update, the probe anchor reference, texture streaming, the LOD
// group and the node it writes for each visible frame.
//
// Sorting word (GetSortingWord), from the least significant bit: 0-31 the sorting key (0-15
// sorting order + 32768; 16-31 sorting layer value XOR 0x8000, so the key compares as layer, then
// order); 32-63 the sorting group field (32-43 order in the group; 44-63 group index, 0xFFFFF:
// none).

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

class Material;
class RenderNodeLinearWriter;
class RenderNodePageAllocator;
class RenderNodeQueue;
class ShaderPropertySheet;
class GameObject;
class LODGroup;
struct SceneNode;
class RenderNodePageAllocator;
class Transform;

struct StaticBatchInfo
{
    DECLARE_SERIALIZE_NO_PPTR(StaticBatchInfo)
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
};

class BaseRenderer
{
public:
    enum : uint32_t { kNoSortingGroup = 0xFFFFF };
    static constexpr uint64_t kDefaultSortingWord = 0xFFFFF00080008000ull;

    // m_Flags bits a renderer keeps (bits 0-5: the renderer type).
    enum RendererFlags : uint32_t
    {
        kCastShadowsShift = 6,          // 2 bits: 0 none, 1 and 2 cast, 3 shadows only
        kCastShadowsMask = 0x3u << 6,
        kReceiveShadowsBit = 1u << 8,
        kMotionVectorsShift = 10,       // 2 bits
        kMotionVectorsMask = 0x3u << 10,
        kVisibleBit = 1u << 12,         // some camera sees the renderer
        kReflectionProbeUsageShift = 13, // 2 bits
        kReflectionProbeUsageMask = 0x3u << 13,
        kLightProbeUsageShift = 15,     // 3 bits
        kLightProbeUsageMask = 0x7u << 15,
        kDynamicOccludeeBit = 1u << 18,
        kBaseRendererFlagBits = 0x7FFFFu,   // bits 0-18
        kBaseRendererDefaultFlags = 0x40540u, // cast 1, receive, motion vectors 1, dynamic occludee
    };

    explicit BaseRenderer(uint32_t rendererType = 0);
    virtual ~BaseRenderer();

protected:
    // For a renderer that sets its matrices, bounds and transform type in its own constructor:
    // the rest as above, those left to it.
    struct TransformSetByDerived
    {
    };
    BaseRenderer(uint32_t rendererType, TransformSetByDerived);

public:

    // Slots 5 and 6: no default.
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterialPPtr(int index) const = 0;
    // Slot 7: renderers outside static batches answer 0.
    virtual InstanceID GetStaticBatchIndex() const { return kInstanceIDNone; }
    // The transform the renderer looks up reflection probes from (none: its own bounds).
    virtual InstanceID GetProbeAnchorInstanceID() const { return kInstanceIDNone; }
    // Slots 8-14: the sorting word; the slot numbers are not used.
    virtual int GetSortingGroupSlotCount() const { return 1; }
    virtual uint32_t GetSortingGroupIndex(int slot) const { return m_RendererData.m_SortingGroup >> 12; }
    virtual void SetSortingGroupIndex(uint32_t value, int slot);
    virtual uint32_t GetSortingGroupOrder(int slot) const { return m_RendererData.m_SortingGroup & 0xFFF; }
    virtual void SetSortingGroupOrder(uint32_t value, int slot);
    virtual uint64_t GetSortingWord() const { return ((uint64_t)m_RendererData.m_SortingGroup << 32) | m_RendererData.m_SortingKey; }
    virtual void SetSortingWord(uint64_t value);

    // What the renderer scene calls on the renderers of its nodes.
    virtual void SetSceneHandle(int handle) {}
    virtual void BecameVisible() {}
    virtual void BecameInvisible() {}
    virtual int GetLastTransformUpdateFrame() const { return -1; }
    virtual void CopyTransformToPrevious() { m_RendererData.m_PreviousWorldMatrix = m_RendererData.m_WorldMatrix; }

    const StaticBatchInfo& GetStaticBatchInfo() const { return m_StaticBatchInfo; }
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    uint32_t GetRendererType() const { return m_RendererData.GetRendererType(); }

    // The packed settings of m_Flags.
    int GetCastShadows() const { return (int)((m_RendererData.m_Flags & kCastShadowsMask) >> kCastShadowsShift); }
    void SetCastShadows(int mode) { SetFlagField(kCastShadowsMask, kCastShadowsShift, (uint32_t)mode); }
    bool GetReceiveShadows() const { return (m_RendererData.m_Flags & kReceiveShadowsBit) != 0; }
    void SetReceiveShadows(bool value) { SetFlagField(kReceiveShadowsBit, 8, value ? 1u : 0u); }
    int GetMotionVectors() const { return (int)((m_RendererData.m_Flags & kMotionVectorsMask) >> kMotionVectorsShift); }
    void SetMotionVectors(int mode) { SetFlagField(kMotionVectorsMask, kMotionVectorsShift, (uint32_t)mode); }
    bool IsVisibleFlagSet() const { return (m_RendererData.m_Flags & kVisibleBit) != 0; }
    int GetReflectionProbeUsage() const { return (int)((m_RendererData.m_Flags & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift); }
    void SetReflectionProbeUsage(int mode) { SetFlagField(kReflectionProbeUsageMask, kReflectionProbeUsageShift, (uint32_t)mode); }
    int GetLightProbeUsage() const { return (int)((m_RendererData.m_Flags & kLightProbeUsageMask) >> kLightProbeUsageShift); }
    void SetLightProbeUsage(int mode) { SetFlagField(kLightProbeUsageMask, kLightProbeUsageShift, (uint32_t)mode); }
    bool GetDynamicOccludee() const { return (m_RendererData.m_Flags & kDynamicOccludeeBit) != 0; }
    void SetDynamicOccludee(bool value) { SetFlagField(kDynamicOccludeeBit, 18, value ? 1u : 0u); }

    // The low 32 bits of the word (the sorting key) for a sorting layer value and an order.
    static uint32_t ComputeSortingWordLow(int16_t sortingLayerValue, int16_t sortingOrder);

    // ---- Flattening into render nodes ----
    // Writes this renderer's node at nodeIndex of a queue being prepared (side data from writer)
    // and returns the index, or -1 when the renderer gives no node (the slot is then unused).
    virtual int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) = 0;
    // The per-type visibility callbacks for this renderer against the current camera.
    virtual void InvokeVisibilityCallbacks() {}
    virtual int GetLayer() const = 0;
    // Instance id of the material in slot index (none outside the list).
    virtual InstanceID GetMaterialID(int index) const = 0;

    RendererData& GetRendererData() { return m_RendererData; }
    const RendererData& GetRendererData() const { return m_RendererData; }
    // 0: static lightmap, 1: realtime; no lightmap (0xFFFE, 0xFFFF) answers -1.
    int GetLightmapIndexInt(int which) const;

    // The common node fields: renderer data (sorting word and static-batch range included),
    // layer, LOD fade, renderer; every draw field and probe field empty.
    static void FlattenBasicData(const BaseRenderer& renderer, RenderNode& node, float lodFade);
    static bool FlattenCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeLinearWriter& writer, RenderNode& node);
    // Clears the node's probe usage bits (13-17) and its forced reflection probe.
    static void ClearProbeData(RenderNode& node);
    // The material list (one counted shared-data reference and queue per slot; a missing material
    // takes the default material and queue -1). The main-thread form loads and builds; the job
    // form takes only shared data that is built and answers false (holding nothing) otherwise.
    // Both answer false when the pages are exhausted.
    static bool FlattenSharedMaterialData(const BaseRenderer& renderer, RenderNodeLinearWriter& writer, RenderNode& node);
    static bool FlattenSharedMaterialDataJob(const BaseRenderer& renderer, RenderNodeLinearWriter& writer, RenderNode& node);

protected:
    void SetFlagField(uint32_t mask, uint32_t shift, uint32_t value)
    {
        m_RendererData.m_Flags = (m_RendererData.m_Flags & ~mask) | ((value << shift) & mask);
    }

    RendererData m_RendererData;
    StaticBatchInfo m_StaticBatchInfo;
    // Property overrides for all materials; null = none.
    ShaderPropertySheet* m_CustomProperties;
};

// Inline: the renderers made per batch and frame construct in one call.
inline BaseRenderer::BaseRenderer(uint32_t rendererType, TransformSetByDerived) : m_StaticBatchInfo{0, 0}, m_CustomProperties(nullptr)
{
    m_RendererData.ResetAllButTransform(rendererType);
    m_RendererData.m_Flags = (rendererType & RendererData::kRendererTypeMask) | kBaseRendererDefaultFlags;
}

class Renderer : public Zolva::Component, public BaseRenderer
{
    ZOLVA_DECLARE_CLASS(Renderer, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(MemLabelId label, ObjectCreationMode mode, uint32_t rendererType = 0);
    // Message handlers, the animation binding (binding type 26, when the animation module exists)
    // and the parent hierarchy system.
    static void InitializeClass();
    static void CleanupClass();
    // The hidden identity transform static batches without a root are drawn in; made on the main
    // thread by the first registration, so starting the engine creates no objects.
    static void CreateIdentityTransform();
    // Releases the renderer-wide sheet, then each per-material sheet in index order.
    ~Renderer() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SmartReset() override;
    // Leaves the LOD group; a renderer still registered (destroyed without deactivation) leaves
    // the scene too, so no node points at freed memory.
    void MainThreadCleanup() override;
    void SupportedMessagesDidChange(uint32_t mask) override { OnMessageMaskChanged(mask); }
    void OnMessageMaskChanged(uint32_t mask);
    // The component's deactivation.
    void Deactivate(int deactivateMode) override { RemoveFromScene(); }
    void RemoveFromScene();
    void RemoveFromLODGroup();

    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;
    bool GetAllowedInScene() const { return m_AllowedInScene != 0; }
    void SetAllowedInScene(bool allowed);

    // ---- scene registration ----
    void UpdateSceneRegistration();
    void RefreshSceneRegistration();
    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    void SetSceneHandle(int handle) override { m_SceneHandle = handle; }
    // Asks the update manager to recompute the transform-derived data (while registered).
    void SetDirty();
    void BecameVisible() override;
    void BecameInvisible() override;
    int GetLastTransformUpdateFrame() const override { return m_LastTransformUpdateFrame; }
    void SetLastTransformUpdateFrame(int frame) { m_LastTransformUpdateFrame = frame; }
    void CopyTransformToPrevious() override { BaseRenderer::CopyTransformToPrevious(); }
    int GetLayer() const override;
    // A root game object joined a scene: registered renderers below it take the scene's mask.
    static void UpdateSceneMaskRecursive(Transform& root);
    // Registered renderers per game object instance ID.
    static int GetGameObjectRendererCount(InstanceID gameObject);
    static int GetParentHierarchySystem();

    // ---- transform ----
    // Its own transform; for a static-batch range the batch root, or InternalIdentityTransform
    // when the root resolves to nothing.
    Transform* GetRendererTransform() const;
    Matrix4x4f GetRendererTransformMatrix() const;
    static Transform* GetInternalIdentityTransform();
    // Destroys the hidden identity transform and its game object (made again by the next renderer
    // that registers): the class's clean-up, and a test's that leaves no object behind.
    static void DestroyInternalIdentityTransform();
    // Brings the transform-derived data up to date now and returns it.
    const RendererData& GetTransformInfo();
    void SetStaticBatchRoot(Transform* root);
    void SetStaticBatchRootID(InstanceID root) { m_StaticBatchRoot = PPtr<Transform>(root); }
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    void SetLocalAABB(const AABB& box);

    // ---- materials ----
    int GetMaterialCount() const override { return (int)m_Materials.size(); }
    // kInstanceIDNone for an index outside 0 .. count - 1.
    PPtr<Material> GetMaterialPPtr(int index) const override;
    InstanceID GetMaterialID(int index) const override { return GetMaterialPPtr(index).GetInstanceID(); }
    // The shared node fill: basic data, the renderer-wide sheet and the material list.
    int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) override;
    // Resizes the material list; per-material sheets beyond the new count are released.
    void SetMaterialCount(int count);
    // False (nothing stored) for an index outside 0 .. count - 1.
    bool SetMaterialSlot(int index, InstanceID material);
    void SetMaterial(PPtr<Material> material, int index) { SetMaterialSlot(index, material.GetInstanceID()); }
    const dynamic_array<PPtr<Material> >& GetMaterialArray() const { return m_Materials; }
    // The per-renderer instance behind "renderer.material" (grows the list for a higher index).
    Material* GetOrCreateMaterialInstance(int index);

    // The renderer takes over the caller's reference (null clears).
    void SetCustomProperties(ShaderPropertySheet* sheet);
    // A per-material sheet (the array gets one entry per material on first use).
    void SetMaterialProperties(int index, ShaderPropertySheet* sheet);
    size_t GetMaterialPropertiesCount() const { return m_PerMaterialCustomProperties.size(); }

    // ---- sorting ----
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayerValue() const { return m_SortingLayer; }
    void SetSortingOrder(int16_t order);
    void SetSortingLayerValue(int16_t value);
    void UpdateSortingKey();
    int GetSortingLayerID() const;

    // ---- probes and LOD ----
    // The anchor manager counts references per anchor; it installs this when it exists.
    typedef void (*ProbeAnchorReferenceFunction)(InstanceID anchor, int delta);
    static void SetProbeAnchorReferenceFunction(ProbeAnchorReferenceFunction function);
    virtual void AddProbeAnchorReference();
    virtual void RemoveProbeAnchorReference();
    void SetProbeAnchor(Transform* anchor);
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    InstanceID GetProbeAnchorInstanceID() const override { return m_ProbeAnchor.GetInstanceID(); }
    // What reading the serialized anchor does: the held anchor becomes the previous one, whose
    // reference the next load-awake moves.
    void ReadProbeAnchor(InstanceID anchor)
    {
        m_PreviousProbeAnchor = m_ProbeAnchor;
        m_ProbeAnchor = PPtr<Transform>(anchor);
    }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    // Rewrites the node's LOD group index and level mask from m_LODGroup (while registered).
    void RefreshNodeLODData();
    int GetLightProbeTetrahedronHint() const { return m_LightProbeTetrahedronHint; }
    void SetLightProbeTetrahedronHint(int hint) { m_LightProbeTetrahedronHint = hint; }

    // The renderer's record in texture streaming, -1 when none.
    int GetStreamingIndex() const { return m_TextureStreamingIndex; }
    void SetStreamingIndex(int index) { m_TextureStreamingIndex = index; }

    // Binding types of renderers in the animation module's table: material slots, material
    // properties, and the generic table of "m_ReceiveShadows" and "m_SortingOrder".
    enum { kMaterialSlotBindingType = 21, kMaterialPropertyBindingType = 22, kAnimationBindingType = 26 };
    // The animated "m_SortingOrder": the value rounded half up; an unchanged order does nothing.
    void SetSortingOrderFromAnimation(float value);
    // The renderer-wide sheet made private to this renderer (created empty when missing).
    ShaderPropertySheet* GetWritableCustomProperties();

    // ---- other stored fields: lightmaps, layers, batch root, probe volume ----
    uint16_t GetLightmapIndex() const { return m_RendererData.m_LightmapIndex; }
    uint16_t GetLightmapIndexDynamic() const { return m_RendererData.m_LightmapIndexDynamic; }
    void SetLightmapIndex(uint16_t index) { m_RendererData.m_LightmapIndex = index; }
    void SetLightmapIndexDynamic(uint16_t index) { m_RendererData.m_LightmapIndexDynamic = index; }
    const Vector4f& GetLightmapST() const { return m_RendererData.m_LightmapST; }
    const Vector4f& GetLightmapSTDynamic() const { return m_RendererData.m_LightmapSTDynamic; }
    void SetLightmapST(const Vector4f& st) { m_RendererData.m_LightmapST = st; }
    void SetLightmapSTDynamic(const Vector4f& st) { m_RendererData.m_LightmapSTDynamic = st; }
    uint32_t GetRenderingLayerMask() const { return m_RendererData.m_RenderingLayerMask; }
    void SetRenderingLayerMask(uint32_t mask) { m_RendererData.m_RenderingLayerMask = mask; }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    PPtr<GameObject> GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }
    void SetLightProbeVolumeOverride(PPtr<GameObject> volume) { m_LightProbeVolumeOverride = volume; }
    int GetSortingLayerIDField() const { return m_SortingLayerID; }

private:
    bool ShouldBeInScene() const;
    void RegisterInScene();
    void UnregisterFromScene();
    void UpdateNodeLODData(SceneNode& node) const;
    void WriteShadowAndOccludee(SceneNode& node) const;
    void WriteWillRenderObjectBit(SceneNode& node, uint32_t messageMask) const;
    void OnLayersChanged();
    void OnCullSceneChanged();

    dynamic_array<PPtr<Material> > m_Materials;
    int m_SceneHandle;
    dynamic_array<ShaderPropertySheet*> m_PerMaterialCustomProperties;
    PPtr<Transform> m_StaticBatchRoot;
    int m_LightProbeTetrahedronHint;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<Transform> m_PreviousProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    LODGroup* m_LODGroup;
    int m_TextureStreamingIndex;
    uint8_t m_Enabled;
    uint8_t m_AllowedInScene;
    int m_LastTransformUpdateFrame;
    int m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
};

// Brings the renderer's transform-derived data up to date now and copies its world box.
void RunRendererTypeTransformCallback(Renderer& renderer, AABB& out);

class GenericPropertyBinding;
// The renderer's animation binding table, null while none is registered.
GenericPropertyBinding* GetRendererAnimationBinding();

// The realtime global-illumination runtime's emission update, installed while that runtime
// exists: an animated "_EmissionColor" of a renderer with a realtime lightmap reaches it.
typedef void (*RendererEmissionUpdateFunction)(Renderer& renderer, const float colour[4]);
void SetRendererEmissionUpdateFunction(RendererEmissionUpdateFunction function);
RendererEmissionUpdateFunction GetRendererEmissionUpdateFunction();
