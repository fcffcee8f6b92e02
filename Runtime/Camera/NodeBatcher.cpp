/*
 * Gathers render nodes that can share one applied shader pass and draws them through their own
 * callbacks, one at a time or as a batch. ApplyPass picks the instancing mode and records the pass
 * result; the Send functions and lightmap helpers then stage a node's values, and Add commits
 * those and queues the node or draws it at once. Flush draws the queue using the pass result and
 * instancing layout current at that moment, so it has to run before the next ApplyPass or
 * RenderSingle. The remaining functions compare batch keys, track the lightmap transform and fill
 * the ambient record.
 */
#include "Runtime/Camera/NodeBatcher.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cstring>

namespace
{
    int ApplyPassThroughShaderSystem(SharedMaterialData& material, ShaderPassContext& values, Shader* shader, Glimra::Pass& pass, int passIndex,
                                     const RenderStateOverride* stateOverride, Glimra::SubProgram** outPrograms)
    {
        return ApplySharedMaterialPass(material, values, shader, pass, passIndex, nullptr, outPrograms, stateOverride);
    }

    // One function pointer serves every batcher in the process, so replacing it also affects
    // batchers that already exist.
    NodeBatcherPassFunction g_PassFunction = &ApplyPassThroughShaderSystem;

    constexpr int kWorldTransformParams = 37;
    constexpr int kLightmapSTIndex = 65;
    constexpr int kDynamicLightmapSTIndex = 66;
    // Add reads seven consecutive vectors from here, indices 67 to 73.
    constexpr int kSHFirstIndex = 67;
    constexpr int kProbesOcclusionIndex = 47;

    // Yields 0 to 3, with 0 when there is no shader or no runtime shader. Add gives 1 and 3 the
    // same meaning, while 2 matters only for nodes with a nonzero LOD fade.
    int DisableBatchingOf(const Shader* shader)
    {
        const Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        return runtime != nullptr ? (runtime->m_DisableBatching & 3) : 0;
    }

    // The custom property record of a node for a sub-mesh: {sheet, id, property count}.
    struct NodeCustomRecord
    {
        const ShaderPropertySheet* sheet;
        uint32_t id;
        int propertyCount;
    };
    // Without the array bit in the hash, the node has one sheet for all its sub-meshes. With it,
    // the pointer is an array with one entry per material, indexed relative to the node's first
    // static batch sub-mesh: sub-mesh 7 with first sub-mesh 5 reads entry 2. An index outside the
    // material count gives an empty record.
    NodeCustomRecord GetNodeCustomRecord(const RenderNode& node, uint32_t subMesh)
    {
        if ((node.m_CustomPropertiesHash & RenderNode::kCustomPropertiesArray) == 0)
        {
            const ShaderPropertySheet* sheet = static_cast<const ShaderPropertySheet*>(node.m_CustomProperties);
            return NodeCustomRecord{sheet, node.m_CustomPropertiesHash, sheet != nullptr ? sheet->GetPropertyCount() : 0};
        }
        const int slot = int(subMesh) - int(node.m_StaticBatchFirstSubMesh);
        if (node.m_CustomProperties == nullptr || slot < 0 || slot >= node.m_MaterialCount)
            return NodeCustomRecord{nullptr, 0, 0};
        const RenderNodeCustomProperties& entry = static_cast<const RenderNodeCustomProperties*>(node.m_CustomProperties)[slot];
        return NodeCustomRecord{entry.sheet, entry.hash, entry.sheet != nullptr ? entry.sheet->GetPropertyCount() : 0};
    }
}

void SetNodeBatcherPassFunction(NodeBatcherPassFunction function)
{
    // Null restores the default function, so the pointer can be called without a check.
    g_PassFunction = function != nullptr ? function : &ApplyPassThroughShaderSystem;
}

void SetDeviceWorldMatrixAndType(GfxDevice& device, const Matrix4x4f& matrix, int transformType)
{
    device.SetWorldMatrixAndType(matrix, transformType);
}

// The pass result starts at -1, which makes Add discard nodes until a pass has been applied
// successfully. Forcing single draws also turns instancing off for the batcher's whole life.
NodeBatcher::NodeBatcher(ShaderPassContext& passContext, const RenderNodeQueue& nodes, bool dynamicBatching, bool instancingAllowed, bool forceSingle,
                         GfxDevice& device)
    : m_Builtins(&device.GetBuiltinParamValues()),
      m_Device(&device),
      m_Sheet(kMemTempJobAlloc),
      m_Pending(kMemTempJobAlloc),
      m_DynamicBatching(dynamicBatching),
      m_InstancingAllowed(instancingAllowed && !forceSingle && Instancing::IsEnabled()),
      m_ForceSingle(forceSingle),
      m_PassContext(&passContext),
      m_Nodes(&nodes),
      m_BatchDrawCallback(nullptr),
      m_BatchBatchCallback(nullptr),
      m_BatchFlags(0),
      m_BatchFlags2(0),
      m_PassResult(-1),
      m_PassFlags(0),
      m_CustomPropertiesId(0),
      m_InstanceSheets{},
      m_CustomPropertyCount(0),
      m_State(0)
{
    m_Pending.reserve(kPendingFirstCapacity);
    m_Instancing.queue = &nodes;
}

// Nothing is drawn here; nodes still pending are dropped, so callers flush first.
NodeBatcher::~NodeBatcher()
{
}

void NodeBatcher::SetFlipWinding(BuiltinShaderParamValues& builtins, bool flip)
{
    builtins.GetWritableVectorParam(kWorldTransformParams).w = flip ? -1.0f : 1.0f;
}

void NodeBatcher::HandleInstanceSheets(Glimra::SubProgram* const* programs, const ShaderPassContext& values, bool probeOcclusion)
{
    // The keyword is read after the pass function has run, so this reflects the keywords as that
    // function left them.
    m_InstancedPass = m_PassResult != -1 && values.keywords.IsEnabled(kShaderKeywordInstancingOn);
    if (m_InstancedPass)
    {
        const GpuProgramParameters* stages[kInstanceSheetCount] = {};
        for (int s = 0; s < kInstanceSheetCount; ++s)
            stages[s] = programs[s] != nullptr ? &programs[s]->GetParameters() : nullptr;
        // Stages are compared by parameter address, so consecutive passes with the same programs
        // reuse the layout instead of rebuilding it.
        if (!std::equal(stages, stages + kInstanceSheetCount, m_InstanceSheets))
        {
            m_InstanceLayout.BuildFromStages(stages);
            std::copy(stages, stages + kInstanceSheetCount, m_InstanceSheets);
        }
        m_Instancing.mask = m_InstanceLayout.builtinMask;
        m_Instancing.SetItemLayout(m_InstanceLayout.builtinMask);
    }
    else
    {
        m_InstanceLayout.Clear();
        m_Instancing.mask = 0;
        m_Instancing.SetItemLayout(0);
        // Forgetting the stages forces a rebuild on the next instanced pass. If they were kept,
        // the same programs would compare equal and the cleared layout would stay in use.
        std::fill(m_InstanceSheets, m_InstanceSheets + kInstanceSheetCount, nullptr);
    }
    const bool shPerInstance = (m_Instancing.mask & kInstancedSHMask) != 0;
    const bool occlusionPerInstance = (m_Instancing.mask & kInstancedProbeOcclusion) != 0;
    // The bit is set only when SH travels per instance but occlusion does not. A mask holding both
    // clears it, because Add then appends the occlusion vector itself.
    m_State = uint8_t((m_State & ~kStateProbeOcclusion) | (probeOcclusion && shPerInstance && !occlusionPerInstance ? kStateProbeOcclusion : 0));
}

void NodeBatcher::ApplyPass(ShaderPassContext& values, SharedMaterialData& material, Shader* shader, Glimra::Pass& pass, int passIndex, uint32_t nodeFlags,
                            bool multiPass, bool probeOcclusion, const RenderStateOverride* stateOverride)
{
    const bool passInstancing = m_InstancingAllowed && material.HasFlag(SharedMaterialData::kInstancingVariants) && pass.m_HasInstancingVariant;
    const uint8_t secondMode = pass.m_HasProceduralInstancingVariant ? 1 : 0;
    uint8_t state = uint8_t(m_State & ~(kStateInstancing | kStateSecondModeSupported | (3 << kStateInstancingRequestShift)));
    if (passInstancing)
        state |= kStateInstancing;
    if (m_InstancingAllowed)
        state = uint8_t((state & ~kStateSecondMode) | (secondMode << 1));
    // Bits 1 and 2 of the node flags become the two-bit request field: flags 6 give (6 >> 1) & 3 =
    // 3, both modes requested.
    state |= uint8_t(((nodeFlags >> 1) & 3) << kStateInstancingRequestShift);
    m_State = state;

    // Mode 1 wins when both are possible. Node flags 6 give mode 1 if the pass and material allow
    // instancing; otherwise they give mode 2 if the second mode is supported, and 0 if not.
    int mode = 0;
    if ((nodeFlags & 2) != 0 && passInstancing)
        mode = 1;
    else if ((nodeFlags & 4) != 0 && (m_State & kStateSecondModeSupported) != 0)
        mode = 2;
    // The mode is written into the keywords before the pass function receives them.
    Instancing::SetBatchMode(values.keywords.bits[0], mode);

    Glimra::SubProgram* programs[kInstanceSheetCount] = {};
    m_PassResult = g_PassFunction(material, values, shader, pass, passIndex, stateOverride, programs);

    // The result is tested against -1 first because -1 has every bit set and would otherwise look
    // like a pass that allows dynamic batching.
    m_PassFlags = uint8_t((m_PassResult != -1 && (m_PassResult & 1) != 0 ? kPassDynamicBatching : 0) | (multiPass ? kPassMultiPass : 0) |
                          (DisableBatchingOf(shader) << kPassDisableBatchingShift));
    HandleInstanceSheets(programs, values, probeOcclusion);
}

// Hands the staged properties to the device and leaves the sheet empty for the next node. After a
// failed pass they are discarded, so they cannot leak into a later draw.
void NodeBatcher::CommitSheet()
{
    if (m_PassResult == -1)
    {
        m_Sheet.CommitPendingProperties();
        m_Sheet.Clear(true);
        return;
    }
    if (m_Sheet.IsEmpty() && !m_Sheet.HasPendingProperties())
        return;
    m_Sheet.CommitPendingProperties();
    m_Sheet.UpdateHash();
    m_Device->SetShaderPropertiesCopied(m_Sheet);
    m_Sheet.Clear(true);
}

bool NodeBatcher::BatchIdentityDiffers(const RenderNode& node, RenderNodeDrawCallback draw, RenderNodeBatchCallback batch, uint32_t flags, uint32_t flags2)
{
    return node.m_DrawCallback != draw || node.m_BatchCallback != batch || node.m_DrawFlags != flags || node.m_DrawFlags2 != flags2;
}

// Staged values reach the device before any flush made in here. A caller about to change a value
// that pending nodes rely on must therefore flush before staging it, as SetLightmapST does.
void NodeBatcher::Add(uint32_t nodeIndex, uint32_t subMeshIndex)
{
    CommitSheet();
    if (m_PassResult == -1)
        return;
    const RenderNode& node = m_Nodes->GetNode(nodeIndex);
    const NodeCustomRecord record = GetNodeCustomRecord(node, subMeshIndex);

    // DrawItems takes the callback from the first item alone, so a batch may not mix nodes that
    // differ in callbacks or draw flags.
    if (BatchIdentityDiffers(node, m_BatchDrawCallback, m_BatchBatchCallback, m_BatchFlags, m_BatchFlags2))
    {
        Flush();
        m_BatchDrawCallback = node.m_DrawCallback;
        m_BatchBatchCallback = node.m_BatchCallback;
        m_BatchFlags = node.m_DrawFlags;
        m_BatchFlags2 = node.m_DrawFlags2;
    }

    const bool instanced = m_InstancedPass;
    const int disableBatching = (m_PassFlags >> kPassDisableBatchingShift) & 3;
    // Instanced passes skip all these tests except the forced one. Otherwise batching needs both
    // the pass bit and the node's bit 0, and a disable value of 2 excludes only nodes in a LOD
    // fade: fade 0 may batch, fade 0.5 is drawn alone.
    const bool alone = m_ForceSingle ||
                       (!instanced && ((m_PassFlags & kPassDynamicBatching) == 0 || (node.m_DrawFlags & 1) == 0 || disableBatching == 1 ||
                                       disableBatching == 3 || (disableBatching == 2 && node.m_LODFade != 0.0f)));
    if (alone)
    {
        // Nodes queued earlier are drawn first, which keeps the order in which they were added.
        Flush();
        m_CustomPropertiesId = record.id;
        const RenderNodeBatchItem item = {nodeIndex, subMeshIndex, 0};
        DrawItems(&item, 1, false);
        return;
    }

    if (m_Pending.empty())
        m_CustomPropertiesId = record.id;
    m_Pending.push_back(RenderNodeBatchItem{nodeIndex, subMeshIndex, 0});
    if (!instanced)
        return;

    // The first node decides for the whole batch. This must run before the vectors below are
    // appended, since they grow the same array and the size would no longer be 1.
    if (m_Pending.size() == 1)
    {
        m_CustomPropertyCount = record.propertyCount;
        // A node without custom properties always fits. If the sheet does not match the instance
        // layout, it is set on the device for the batch instead.
        const bool fits = record.propertyCount == 0 || (record.sheet != nullptr && m_InstanceLayout.IsSheetCompatible(*record.sheet));
        m_State = uint8_t((m_State & ~kStateCustomPropertiesFit) | (fits ? kStateCustomPropertiesFit : 0));
        if (!fits && record.sheet != nullptr)
            m_Device->SetShaderPropertiesShared(*record.sheet);
    }
    // The per-instance built-in values follow the node's item, four floats each.
    auto appendVector = [this](const Vector4f& v) {
        RenderNodeBatchItem item;
        // A vector takes the place of one item, so this relies on an item being the same size as a
        // Vector4f.
        std::memcpy(static_cast<void*>(&item), &v, sizeof(item));
        m_Pending.push_back(item);
    };
    // Values are copied from the built-ins now, so they must be set before Add. With all three
    // groups in the mask, a node occupies 1 + 7 + 1 + 2 = 11 slots.
    if ((m_Instancing.mask & kInstancedSHMask) != 0)
        for (int i = 0; i < 7; ++i)
            appendVector(m_Builtins->GetVectorParam(kSHFirstIndex + i));
    if ((m_Instancing.mask & kInstancedProbeOcclusion) != 0)
        appendVector(m_Builtins->GetVectorParam(kProbesOcclusionIndex));
    if ((m_Instancing.mask & kInstancedLightmapSTMask) != 0)
    {
        appendVector(m_Builtins->GetVectorParam(kLightmapSTIndex));
        appendVector(m_Builtins->GetVectorParam(kDynamicLightmapSTIndex));
    }
}

void NodeBatcher::Flush()
{
    if (m_Pending.empty())
        return;
    // The size counts slots, not nodes: three instanced nodes of 11 slots each pass 33.
    DrawItems(m_Pending.data(), (uint32_t)m_Pending.size(), m_InstancedPass);
    m_Pending.resize_uninitialized(0);
}

// A lone item in a non-instanced pass goes to the node's draw callback with its world matrix set
// here. Everything else, including a single instanced node, goes to the batch callback, and
// nothing is drawn if there is none.
void NodeBatcher::DrawItems(const RenderNodeBatchItem* items, uint32_t count, bool instanced)
{
    const RenderNode& first = m_Nodes->GetNode(items[0].nodeIndex);
    if (count == 1 && !instanced)
    {
        SetDeviceWorldMatrixAndType(*m_Device, first.m_WorldMatrix, first.m_TransformType);
        RenderNodeDrawCallback draw = m_ForceSingle && (first.m_Flags & (1u << 9)) != 0 && first.m_AlternativeDrawCallback != nullptr
                                          ? first.m_AlternativeDrawCallback
                                          : first.m_DrawCallback;
        if (draw != nullptr)
            draw(*m_Nodes, items[0].nodeIndex, (uint32_t)m_PassResult, (int)items[0].subMeshIndex);
        return;
    }
    if (first.m_BatchCallback == nullptr)
        return;
    RenderNodeBatch batch;
    batch.items = items;
    batch.count = (int)count;
    batch.settings.dynamicBatching = m_DynamicBatching && (m_PassFlags & kPassMultiPass) == 0;
    batch.settings.instancingData = instanced ? &m_InstanceLayout : nullptr;
    // The state bits are passed on unshifted, so these two must keep the same positions in m_State
    // and in the batch settings.
    batch.settings.flags = m_State & (RenderNodeBatchSettings::kSecondInstancingMode | RenderNodeBatchSettings::kProbeOcclusion);
    first.m_BatchCallback(*m_Nodes, batch, (uint32_t)m_PassResult);
}

// Applies a pass and draws one node immediately, bypassing the queue. It replaces the pass result
// and instance layout, so pending nodes must be flushed beforehand.
void NodeBatcher::RenderSingle(ShaderPassContext& values, SharedMaterialData& material, Shader* shader, Glimra::Pass& pass, int passIndex,
                               uint32_t nodeIndex, uint32_t subMeshIndex, bool probeOcclusion)
{
    const RenderNode& node = m_Nodes->GetNode(nodeIndex);
    int mode = 0;
    // Bit 3 of the draw flags gates both modes here, unlike in ApplyPass. Flags 10 (8 + 2) can
    // give mode 1 and flags 12 (8 + 4) mode 2, but flags 2 alone give 0.
    if ((node.m_DrawFlags & 8) != 0 && m_InstancingAllowed)
    {
        if (material.HasFlag(SharedMaterialData::kInstancingVariants) && pass.m_HasInstancingVariant && (node.m_DrawFlags & 2) != 0)
            mode = 1;
        else if (pass.m_HasProceduralInstancingVariant && (node.m_DrawFlags & 4) != 0)
            mode = 2;
    }
    Instancing::SetBatchMode(values.keywords.bits[0], mode);
    Glimra::SubProgram* programs[kInstanceSheetCount] = {};
    m_PassResult = g_PassFunction(material, values, shader, pass, passIndex, nullptr, programs);
    HandleInstanceSheets(programs, values, probeOcclusion);
    CommitSheet();
    if (m_PassResult == -1)
        return;
    const RenderNodeBatchItem item = {nodeIndex, subMeshIndex, 0};
    DrawItems(&item, 1, m_InstancedPass);
}

// The value goes both to the built-ins, where Add reads per-instance data, and to the sheet, which
// reaches the device at the next commit.
void NodeBatcher::SendVector(int builtinIndex, const Vector4f& value)
{
    m_Builtins->SetVectorParam(builtinIndex, value);
    const float v[4] = {value.x, value.y, value.z, value.w};
    m_Sheet.SetVectorWithFlags(BuiltinVectorPropertyID(builtinIndex), v, 0);
}

void NodeBatcher::SendMatrix(int builtinIndex, const Matrix4x4f& value)
{
    m_Builtins->SetMatrixParam(builtinIndex, value);
    m_Sheet.SetMatrix(BuiltinMatrixPropertyID(builtinIndex), value, 0);
}

void NodeBatcher::SendTexture(int builtinIndex, uint32_t textureID, int dimension)
{
    BuiltinTextureProperty& texture = m_Builtins->textures[builtinIndex];
    texture.textureID = textureID;
    texture.dimension = dimension;
    // The texture entry is written in place rather than through a setter, so the dirty mark has to
    // be set by hand.
    m_Builtins->dirty = true;
}

// ---- Batch keys ----

bool BatchKeyDiffers(const BatchKey& a, const BatchKey& b)
{
    return a.material != b.material || a.pass != b.pass || a.flags != b.flags || a.lightmapIndex != b.lightmapIndex;
}

// ---- Lightmap scale-offset ----

NodeLightmapState::NodeLightmapState(NodeBatcher& batcher_, BuiltinShaderParamValues& builtins_, ShaderPassContext& passContext_)
    : identity(true), batcher(&batcher_), builtins(&builtins_), passContext(&passContext_)
{
    // These values match the initial identity flag, which lets SetNodeLightmapST skip work until
    // the first lightmapped node.
    const Vector4f unit(1.0f, 1.0f, 0.0f, 0.0f);
    builtins->SetVectorParam(kLightmapSTIndex, unit);
    builtins->SetVectorParam(kDynamicLightmapSTIndex, unit);
}

namespace
{
    bool IsLightmappedNotStaticBatched(const RenderNode& node)
    {
        // Indices 0xFFFE and 0xFFFF both count as having no lightmap; one valid index, static or
        // dynamic, is enough.
        const bool lightmapped = node.m_LightmapIndex < 0xFFFE || node.m_LightmapIndexDynamic < 0xFFFE;
        return lightmapped && node.m_StaticBatchSubMeshCount == 0;
    }
}

void SetLightmapST(NodeLightmapState& state, const Vector4f& staticST, const Vector4f& dynamicST)
{
    NodeBatcher& batcher = *state.batcher;
    // With per-instance transforms, Add copies the values into each node's slots, so changing them
    // does not break the batch.
    if ((batcher.GetInstancingFlags() & NodeBatcher::kInstancedLightmapSTMask) != 0)
    {
        state.builtins->SetVectorParam(kLightmapSTIndex, staticST);
        state.builtins->SetVectorParam(kDynamicLightmapSTIndex, dynamicST);
        return;
    }
    // Here the whole batch shares one transform, so pending nodes must be drawn before it changes.
    batcher.Flush();
    state.builtins->SetVectorParam(kLightmapSTIndex, staticST);
    state.builtins->SetVectorParam(kDynamicLightmapSTIndex, dynamicST);
    const float s[4] = {staticST.x, staticST.y, staticST.z, staticST.w};
    const float d[4] = {dynamicST.x, dynamicST.y, dynamicST.z, dynamicST.w};
    batcher.GetSheet().SetVectorWithFlags(BuiltinVectorPropertyID(kLightmapSTIndex), s, ShaderPropertySheet::kFlagKnownAbsent);
    batcher.GetSheet().SetVectorWithFlags(BuiltinVectorPropertyID(kDynamicLightmapSTIndex), d, ShaderPropertySheet::kFlagKnownAbsent);
}

// Call this before adding the node. Lightmapped nodes set their transform every time, even if it
// equals the previous one.
void SetNodeLightmapST(NodeLightmapState& state, const RenderNode& node)
{
    if (IsLightmappedNotStaticBatched(node))
    {
        SetLightmapST(state, node.m_LightmapST, node.m_LightmapSTDynamic);
        state.identity = false;
        return;
    }
    // Returning early avoids a flush, so a run of nodes without their own transform can stay in
    // one batch.
    if (state.identity)
        return;
    const Vector4f unit(1.0f, 1.0f, 0.0f, 0.0f);
    SetLightmapST(state, unit, unit);
    state.identity = true;
}

void SetNodeLightmapMatrix(NodeLightmapState& state, const RenderNode& node)
{
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    if (IsLightmappedNotStaticBatched(node))
    {
        // Scale goes on the diagonal and offset in the last column. A transform of (0.5, 0.25,
        // 0.1, 0.2) maps the point (1, 1) to (0.6, 0.45). Only the static lightmap's transform is
        // used.
        matrix.Get(0, 0) = node.m_LightmapST.x;
        matrix.Get(1, 1) = node.m_LightmapST.y;
        matrix.Get(0, 3) = node.m_LightmapST.z;
        matrix.Get(1, 3) = node.m_LightmapST.w;
    }
    static const int name = PropertyNameToID("zolva_LightmapMatrix");
    state.batcher->GetSheet().SetMatrix(name, matrix, 0);
}

// ---- Ambient record ----

void SetupAmbientForRendering(AmbientRenderRecord& record, const SphericalHarmonicsL2& ambientProbe, const AmbientLightProbeSource& probes)
{
    record.ambientProbe = ambientProbe;
    GetShaderConstantsFromNormalizedSH(ambientProbe, record.shVectors);
    record.indirectOutputScale = probes.indirectOutputScale;
    const bool usable = probes.lightProbes != nullptr && probes.dataValid;
    record.lightProbes = usable ? probes.lightProbes : nullptr;
    for (int i = 0; i < 3; ++i)
        record.lightProbeArrays[i] = usable ? probes.arrays[i] : nullptr;
    // These flags depend on the probes being present, not on their data being valid. The
    // has-probes flag can thus be set while the record's pointers are null, so readers must check
    // the pointers before using them.
    record.flags = uint8_t((probes.lightProbes != nullptr ? AmbientRenderRecord::kHasLightProbes : 0) |
                           (probes.lightProbes != nullptr && probes.hasTetrahedra ? AmbientRenderRecord::kHasTetrahedra : 0));
}

void SetupAmbientForRendering(AmbientRenderRecord& record, const RenderSettings& settings, const AmbientLightProbeSource& probes)
{
    SetupAmbientForRendering(record, settings.GetEffectiveAmbientProbe(), probes);
}
