#pragma once

// Renderer: the component base of everything in a scene that draws. BaseRenderer is the data
// interface the render loops ask for per-renderer data (also implemented by renderers that are not
// components). This holds the pieces that sit with the object core: the renderer's destructor, its
// enabled state, its material list and the 64-bit sorting word.
//
// Sorting word, from the least significant bit: 0-15 sorting order + 32768; 16-31 sorting layer
// value + 32768 (so the low 32 bits compare as layer, then order); 32-43 sorting group order;
// 44-63 sorting group index (0xFFFFF: none).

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

    BaseRenderer();
    virtual ~BaseRenderer();

    // Slots 5 and 6: no default.
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterialPPtr(int index) const = 0;
    // Slot 7: renderers outside static batches answer 0.
    virtual InstanceID GetStaticBatchIndex() const { return kInstanceIDNone; }
    // Slots 8-14: the sorting word; the slot numbers are not used.
    virtual int GetSortingGroupSlotCount() const { return 1; }
    virtual uint32_t GetSortingGroupIndex(int slot) const { return (uint32_t)(m_SortingWord >> 44); }
    virtual void SetSortingGroupIndex(uint32_t value, int slot);
    virtual uint32_t GetSortingGroupOrder(int slot) const { return (uint32_t)((m_SortingWord >> 32) & 0xFFF); }
    virtual void SetSortingGroupOrder(uint32_t value, int slot);
    virtual uint64_t GetSortingWord() const { return m_SortingWord; }
    virtual void SetSortingWord(uint64_t value) { m_SortingWord = value; }

    const StaticBatchInfo& GetStaticBatchInfo() const { return m_StaticBatchInfo; }
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }

    // The low 32 bits of the word for a sorting layer value and an order.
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
    RendererData m_RendererData;
    StaticBatchInfo m_StaticBatchInfo;
    uint64_t m_SortingWord;
    // Property overrides for all materials; null = none.
    ShaderPropertySheet* m_CustomProperties;
};

class Renderer : public Zolva::Component, public BaseRenderer
{
    ZOLVA_DECLARE_CLASS(Renderer, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(MemLabelId label, ObjectCreationMode mode);
    // The animation binding of renderers (binding type 26), when the animation module exists.
    static void InitializeClass();
    static void CleanupClass();
    // Releases the renderer-wide sheet, then each per-material sheet in index order.
    ~Renderer() override;

    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }

    int GetMaterialCount() const override { return (int)m_Materials.size(); }
    // Render-node basics until the component's own fill exists: the game object's layer, the
    // material list, and a node of the shared fields.
    int GetLayer() const override;
    InstanceID GetMaterialID(int index) const override;
    int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) override;
    // The index must lie in 0 .. count - 1.
    PPtr<Material> GetMaterialPPtr(int index) const override { return m_Materials[index]; }

    // Resizes the material list; per-material sheets beyond the new count are released.
    void SetMaterialCount(int count);
    void SetMaterial(PPtr<Material> material, int index);
    const dynamic_array<PPtr<Material> >& GetMaterialArray() const { return m_Materials; }

    // The renderer takes over the caller's reference (null clears).
    void SetCustomProperties(ShaderPropertySheet* sheet);
    // A per-material sheet (the array gets one entry per material on first use).
    void SetMaterialProperties(int index, ShaderPropertySheet* sheet);
    size_t GetMaterialPropertiesCount() const { return m_MaterialProperties.size(); }

    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayerValue() const { return m_SortingLayer; }
    void SetSortingOrder(int16_t order);
    void SetSortingLayerValue(int16_t value);
    // Writes bits 0-31 of the sorting word from the layer value and the order.
    void UpdateSortingWord();

    // The transform the renderer is drawn with: its own; for a static-batch range the batch's
    // root (the combined vertices are in the root's space), or null (identity) when the batch
    // has no root.
    Transform* GetTransformForRendering() const;
    void SetStaticBatchRoot(Transform* root);

    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool value) { m_ReceiveShadows = value; }

    // The renderer's record in texture streaming, -1 when none.
    int GetStreamingIndex() const { return m_StreamingIndex; }
    void SetStreamingIndex(int index) { m_StreamingIndex = index; }

    // Binding type of renderers in the animation module's table.
    enum { kAnimationBindingType = 26 };

private:
    dynamic_array<PPtr<Material> > m_Materials;
    dynamic_array<ShaderPropertySheet*> m_MaterialProperties;
    bool m_Enabled;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
    bool m_ReceiveShadows;
    PPtr<Transform> m_StaticBatchRoot;
    int m_StreamingIndex = -1;
};

class GenericPropertyBinding;
// The renderer's animation binding table, null while none is registered.
GenericPropertyBinding* GetRendererAnimationBinding();
