#pragma once

// The forward loop draws one list of a camera render (opaque or transparent). On the calling
// thread it chooses each object's subshader, builds the object's lights block (main light, pixel,
// vertex and spherical-harmonics lights) and emits one pass entry per usable pass; a job sorts the
// entries; then the entries are split into scratch ranges that the device runs, each scratch
// applying passes and feeding a NodeBatcher. A base pass draws with the main light, ambient and
// the vertex/SH lights; every additional per-pixel light of an object draws one additive pass.

#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Containers/GrowableBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

namespace Glimra
{
class Pass;
}
class SharedMaterialData;

// One usable pass of one object.
struct ForwardPassEntry
{
    enum : uint32_t
    {
        kPassIndexMask = 0xFF,
        kPassTypeShift = 8,
        kFirstPassOfObject = 1u << 24,
        kMultiPass = 1u << 25,
        kGrabPass = 1u << 26,
    };
    Glimra::Pass* pass;
    uint32_t objectIndex;
    uint32_t passInfo;

    int GetPassIndex() const { return int(passInfo & kPassIndexMask); }
    int GetPassType() const { return int((passInfo >> kPassTypeShift) & 0xFF); }
};
static_assert(sizeof(ForwardPassEntry) == 16, "pass entries are sorted as 16-byte records");

// A light with shadows in this forward run and the receivers it shadows (the shadow pass keeps
// its own ShadowedLightRecord in the culling results).
struct ForwardShadowedLightRecord
{
    const ActiveLight* light;
    TextureBindingInfo shadowMap;
    RenderTexture* screenSpaceShadows;
    Matrix4x4f worldToShadow;
    float receiverBounds[6]; // min x, y, z, max x, y, z
    const ShadowMapCache::Entry* cachedEntry;
    void* shadowMapJob;
    uint8_t ownsScreenSpaceShadows;
    // The map rendered in this run until the camera's cache or the screen-space mask takes it.
    RenderTexture* shadowMapTexture;

    void Reset(const ActiveLight* light);
    bool HasReceivers() const { return receiverBounds[0] <= receiverBounds[3]; }
    void GrowReceivers(const AABB& bounds);
};

// What a run keeps for its lights blocks.
struct ForwardRunPassContext
{
    AmbientRenderRecord ambient;
};

class ForwardShaderRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    enum : uint8_t
    {
        kFlagShadowedLights = 1 << 0,
        kFlagDynamicBatching = 1 << 1,
        kFlagInstancing = 1 << 2,
        kFlagSoftShadows = 1 << 3,
        kFlagSingleScratch = 1 << 4,
    };

    explicit ForwardShaderRenderLoop(RenderLoopContext& context);
    ~ForwardShaderRenderLoop() override;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // The last reference destroys the loop.
    void Release();

    const ForwardLightsBlock& GetLightsBlock(uint32_t objectIndex) const
    {
        return GetForwardLightsBlock(m_LightsBlocks, (size_t)m_LightsBlockOffsets[objectIndex]);
    }

    // Stages 3 and 4: shadows, events, the scratches, clean-up.
    static void DrawObjects(ForwardShaderRenderLoop* loop, const JobFence& sortFence, const ActiveLight* mainShadowLight, ShaderPassContext& passContext,
                            bool afterDeferred, bool clear, bool opaque, uint8_t targetFlags);
    static void DispatchScratches(ForwardShaderRenderLoop* loop, const JobFence& fence, bool opaque, bool shadowmaskModeIsZero,
                                  ShaderPassContext& passContext);
    static void RenderScratch(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* loop);
    // What PrepareScratchCallbacks walks: the sorted entries, split every perScratch entries.
    struct ScratchCallbacksJob
    {
        ForwardShaderRenderLoop* loop;
        class ForwardShaderRenderLoopScratch** scratches;
        int scratchCount;
        uint32_t perScratch;
        int startKey;
    };
    // Gives each scratch the source-node cursor and queue key reached at its first entry.
    static void PrepareScratchCallbacks(void* jobData);
    // Shadows of this run: with shadows off, only the shadow keywords are cleared.
    static void RenderShadows(ForwardShaderRenderLoop* loop, ShaderPassContext& passContext);
    // One shadowed light: its map (cached, or rendered from its job), the screen-space mask of a
    // directional light with cascades, and the cache entry for the later runs of the camera.
    static void RenderLightShadows(ForwardShaderRenderLoop* loop, ForwardShadowedLightRecord& record, ShaderPassContext& passContext);
    static void CollectScreenSpaceShadows(ForwardShaderRenderLoop* loop, ForwardShadowedLightRecord& record, ShaderPassContext& passContext);
    // The receivers' values of a light's map: matrix, texture, point-light projection, shadow data
    // and filter offsets. False (nothing set) without a map.
    static bool SetupLightShadows(const ForwardShaderRenderLoop& loop, const ActiveLight& light, const TextureBindingInfo& shadowMap,
                                  const Matrix4x4f& matrix, ShaderPassContext& passContext, GfxDevice& device);
    // The lights that keep a shadow map (cached or started); returns the main shadowed light or null.
    static const ActiveLight* StartShadowMaps(ForwardShaderRenderLoop* loop, const ActiveLight* mainLight, const CullResults& results);
    static void Cleanup(ForwardShaderRenderLoop* loop);
    void AddShadowReceiver(const AABB& bounds, const ActiveLight& light, float shadowDistance);

    RenderLoopContext* m_Context;
    // The camera's culling results (shadow culling data, frustum planes) for this run.
    const CullResults* m_CullResults;
    const LightmapSettingsData* m_LightmapSettings;
    // The camera's reflection probe records (the in-view ones first, in the scene's order) and
    // the default record; unused while m_HasReflectionProbes is false (no probe manager).
    dynamic_array<CameraReflectionProbeRecord> m_ReflectionProbeRecords;
    NodeReflectionProbeData m_DefaultReflectionProbes;
    bool m_HasReflectionProbes;
    const ActiveLight* m_MainShadowLight;
    TextureBindingInfo m_DefaultSpotCookie;
    TextureBindingInfo m_AttenuationTexture;
    dynamic_array<RenderObjectData> m_Objects;
    dynamic_array<int> m_LightsBlockOffsets;
    GrowableBuffer m_LightsBlocks;
    dynamic_array<ForwardPassEntry> m_Passes;
    ForwardShadowedLightRecord m_MainShadow;
    dynamic_array<ForwardShadowedLightRecord> m_ExtraShadows;
    float m_ShadowFadeDistance;
    float m_ShadowFadeScale;
    int m_ShadowProjection;
    ForwardRunPassContext m_PassContext;
    uint8_t m_Flags;

    // The sort job's inputs.
    bool m_SortOpaque;
    bool m_DistanceBuckets;

private:
    int32_t m_RefCount;
};

class ForwardShaderRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    ForwardShaderRenderLoopScratch(const ShaderPassContext& cameraState, RenderLoopContext& context);
    ~ForwardShaderRenderLoopScratch() override;
    // Drops the scratch's reference on the render loop context.
    void Release() override;

    ShaderPassContext m_State;
    RenderLoopContext* m_Context;
    uint32_t m_Begin;
    uint32_t m_End;
    uint32_t m_SourceNodeCursor;
    int32_t m_QueueKey;
    int32_t m_EndKey;
    int m_TargetWidth;
    int m_TargetHeight;
    uint8_t m_Last;
    uint8_t m_ShadowmaskModeIsZero;
};

// The entry of both lists: (opaque list, opaque, 0, clear, 0) and (transparent list, 0, 0, 0, 0).
void RunForwardRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const CullResults& results, bool opaque,
                          bool afterDeferred, bool clear, uint8_t targetFlags, ShaderPassContext& passContext);

// Sort orders of the pass entries (the loop's objects and nodes decide).
struct ForwardSortContext
{
    const RenderObjectData* objects;
    const RenderNode* nodes;
    bool distanceBuckets;
};
bool ForwardOpaqueLess(const ForwardSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b);
// Sorts pass entries into the order ForwardOpaqueLess gives, from each entry's fields gathered
// once (the comparisons then read neither the objects nor their render nodes).
void SortForwardOpaquePasses(const ForwardSortContext& context, ForwardPassEntry* entries, size_t count);
bool ForwardTransparentLess(const ForwardSortContext& context, const ForwardPassEntry& a, const ForwardPassEntry& b);

// Whether pass type `type` of an object is drawn by the forward loop.
bool IsForwardPassUsable(uint32_t optionFlags, uint32_t passFlags, int type, bool lightmapped, bool vertexLit, bool hasAdditionalLights,
                         const SharedMaterialData* material);
bool ForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b);
