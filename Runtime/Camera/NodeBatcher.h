#pragma once

// Every render loop that draws render nodes with material passes hands each node to a
// NodeBatcher. It keeps the pass state of the draw stream (the per-pass property sheet, the
// result of the last applied pass, the instancing state) and a pending list of nodes drawn
// together: by the nodes' batch callback (dynamic batching or GPU instancing), or alone. The
// pending list is flushed when the batch identity (draw callbacks and flag words), the pass or
// the caller's state changes. Also the small per-draw setters the loops share.

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class GfxDevice;
class RenderNodeQueue;
class RenderSettings;
class Shader;
class SharedMaterialData;
struct RenderStateOverride;
struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;
namespace Glimra
{
class Pass;
class SubProgram;
}

// The device's world matrix and winding for a node's transform.
void SetDeviceWorldMatrixAndType(GfxDevice& device, const Matrix4x4f& matrix, int transformType);

// How a pass reaches the device (the shader system's; tests install their own). Fills the six
// stage programs selected for the pass; returns the pass result (-1: cannot be drawn; else the
// channel mask, bit 0 also telling that dynamic batching is allowed).
typedef int (*NodeBatcherPassFunction)(SharedMaterialData& material, ShaderPassContext& values, Shader* shader, Glimra::Pass& pass, int passIndex,
                                       const RenderStateOverride* stateOverride, Glimra::SubProgram** outPrograms);
void SetNodeBatcherPassFunction(NodeBatcherPassFunction function); // null: the shader system's

class NodeBatcher
{
public:
    enum { kPendingFirstCapacity = 128, kInstanceSheetCount = 6 };
    // m_State bits.
    enum : uint8_t
    {
        kStateInstancing = 1 << 0,
        kStateSecondModeSupported = 1 << 1,
        kStateSecondMode = 1 << 2,
        kStateProbeOcclusion = 1 << 3,
        kStateInstancingRequestShift = 4,
        kStateCustomPropertiesFit = 1 << 6,
    };
    // m_PassFlags bits.
    enum : uint8_t { kPassDynamicBatching = 1 << 0, kPassMultiPass = 1 << 1, kPassDisableBatchingShift = 2 };
    // Bits of the instancing flag word (which built-in values travel per instance).
    enum : uint32_t
    {
        kInstancedLODFade = 1u << 0,
        kInstancedSHMask = 0x3F8u,
        kInstancedProbeOcclusion = 1u << 10,
        kInstancedLightmapSTMask = 0x1800u,
    };

    NodeBatcher(ShaderPassContext& passContext, const RenderNodeQueue& nodes, bool dynamicBatching, bool instancingAllowed, bool forceSingle,
                GfxDevice& device);
    ~NodeBatcher();
    NodeBatcher(const NodeBatcher&) = delete;
    NodeBatcher& operator=(const NodeBatcher&) = delete;

    // Applies a pass for the nodes that follow (the caller flushes first when it must).
    void ApplyPass(ShaderPassContext& values, SharedMaterialData& material, Shader* shader, Glimra::Pass& pass, int passIndex, uint32_t nodeFlags,
                   bool multiPass, bool probeOcclusion, const RenderStateOverride* stateOverride = nullptr);
    void Add(uint32_t nodeIndex, uint32_t subMeshIndex);
    void Flush();
    // Applies the pass and draws one node at once, outside the pending batch.
    void RenderSingle(ShaderPassContext& values, SharedMaterialData& material, Shader* shader, Glimra::Pass& pass, int passIndex, uint32_t nodeIndex,
                      uint32_t subMeshIndex, bool probeOcclusion);
    // The w of "zolva_WorldTransformParams": -1 when flipped, else 1.
    static void SetFlipWinding(BuiltinShaderParamValues& builtins, bool flip);

    // What the per-draw setters work on.
    DynamicPropertySheet& GetSheet() { return m_Sheet; }
    BuiltinShaderParamValues& GetBuiltins() { return *m_Builtins; }
    GfxDevice& GetDevice() { return *m_Device; }
    uint32_t GetInstancingFlags() const { return m_Instancing.mask; }
    int GetPassResult() const { return m_PassResult; }
    // The instance layout of the applied pass; null when it does not draw instanced.
    const Instancing::InstanceLayout* GetInstanceLayout() const { return m_InstancedPass ? &m_InstanceLayout : nullptr; }
    uint8_t GetState() const { return m_State; }
    uint8_t GetPassFlags() const { return m_PassFlags; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    // The built-in values sent with the next draws: into the device block and the batch's sheet.
    void SendVector(int builtinIndex, const Vector4f& value);
    void SendMatrix(int builtinIndex, const Matrix4x4f& value);
    void SendTexture(int builtinIndex, uint32_t textureID, int dimension);

private:
    void CommitSheet();
    void DrawItems(const RenderNodeBatchItem* items, uint32_t count, bool instanced);
    void HandleInstanceSheets(Glimra::SubProgram* const* programs, const ShaderPassContext& values, bool probeOcclusion);
    static bool BatchIdentityDiffers(const RenderNode& node, RenderNodeDrawCallback draw, RenderNodeBatchCallback batch, uint32_t flags, uint32_t flags2);

    BuiltinShaderParamValues* m_Builtins;
    GfxDevice* m_Device;
    DynamicPropertySheet m_Sheet;
    dynamic_array<RenderNodeBatchItem> m_Pending;
    bool m_DynamicBatching;
    bool m_InstancingAllowed;
    bool m_ForceSingle;
    ShaderPassContext* m_PassContext;
    const RenderNodeQueue* m_Nodes;
    RenderNodeDrawCallback m_BatchDrawCallback;
    RenderNodeBatchCallback m_BatchBatchCallback;
    uint32_t m_BatchFlags;
    uint32_t m_BatchFlags2;
    int m_PassResult;
    uint8_t m_PassFlags;
    uint32_t m_CustomPropertiesId;
    const void* m_InstanceSheets[kInstanceSheetCount];
    Instancing::RenderLoopArgs m_Instancing;
    Instancing::InstanceLayout m_InstanceLayout;
    int m_CustomPropertyCount;
    uint8_t m_State;
    // The applied pass draws instanced ("INSTANCING_ON" in its keywords).
    bool m_InstancedPass = false;
};

// The common batch key of the loops: a pass is applied again only when the new key differs.
struct BatchKey
{
    const SharedMaterialData* material;
    const Shader* shader;
    const Glimra::Pass* pass;
    // bits 0-14 subshader index; bit 15 odd negative scale; bit 16 LOD fade above 0.
    uint32_t flags;
    uint32_t lightmapIndex;
};
// Material, pass, flags or lightmap word differ (the shader is not compared).
bool BatchKeyDiffers(const BatchKey& a, const BatchKey& b);

// Lightmap scale-offset state of a draw run.
struct NodeLightmapState
{
    NodeLightmapState(NodeBatcher& batcher, BuiltinShaderParamValues& builtins, ShaderPassContext& passContext);

    bool identity;
    NodeBatcher* batcher;
    BuiltinShaderParamValues* builtins;
    ShaderPassContext* passContext;
};
void SetNodeLightmapST(NodeLightmapState& state, const RenderNode& node);
void SetLightmapST(NodeLightmapState& state, const Vector4f& staticST, const Vector4f& dynamicST);
void SetNodeLightmapMatrix(NodeLightmapState& state, const RenderNode& node);

// The built-in property id of a built-in vector / matrix / texture index.
inline int BuiltinVectorPropertyID(int index) { return int(kBuiltinPropertyVectorBits | uint32_t(index)); }
inline int BuiltinMatrixPropertyID(int index) { return int(kBuiltinPropertyMatrixBits | uint32_t(index)); }
inline int BuiltinTexturePropertyID(int index) { return int(kBuiltinPropertyTextureBits | uint32_t(index)); }

// The ambient record of a render run: the render settings' ambient probe and its seven shader
// vectors, the realtime light-probe scale and the scene's light probes (all null without probes
// or with invalid probe data).
struct AmbientRenderRecord
{
    enum : uint8_t { kHasLightProbes = 1 << 0, kHasTetrahedra = 1 << 1 };
    SphericalHarmonicsL2 ambientProbe;
    Vector4f shVectors[kSHShaderVectorCount];
    float indirectOutputScale;
    const void* lightProbes;
    const void* lightProbeArrays[3];
    uint8_t flags;
};
// What the lightmap settings tell about light probes.
struct AmbientLightProbeSource
{
    const void* lightProbes = nullptr; // null: none
    const void* arrays[3] = {nullptr, nullptr, nullptr};
    bool dataValid = false;
    bool hasTetrahedra = false;
    float indirectOutputScale = 1.0f;
};
// Fills the record once per render run.
void SetupAmbientForRendering(AmbientRenderRecord& record, const SphericalHarmonicsL2& ambientProbe, const AmbientLightProbeSource& probes);
// The same from the render settings' probe for the render loops (the one their last apply made).
void SetupAmbientForRendering(AmbientRenderRecord& record, const RenderSettings& settings, const AmbientLightProbeSource& probes);
