#pragma once

// The deferred shading loop draws a camera's opaque objects that have a "DEFERRED" pass into a
// G-buffer (up to five colour targets and the camera's depth-stencil), marking in the stencil
// which pixels hold geometry (bit 7), which are lit by realtime lights only (bit 6) and which
// light layer they sit on (bits 0-3). The lights are then drawn as volumes over the G-buffer
// (DeferredLighting.h) into the lighting buffer (target 3), and a final pass composes that
// buffer into the camera target. Objects the G-buffer cannot take are handed back to the caller,
// which draws them forward afterwards.

#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class Material;
class RenderTexture;
class Texture;
class SharedMaterialData;
struct CullResults;
struct RenderNode;
struct RenderSurfaceBase;
namespace Glimra
{
class Pass;
}

// Stencil bits of the G-buffer.
enum
{
    kDeferredStencilNonBackground = 128,
    kDeferredStencilRealtimeOnly = 64,
    kDeferredStencilLightMarker = 16,
    kDeferredStencilGBufferWriteMask = 0xCF,
};

// The colour targets of the G-buffer, their built-in texture slots and their global names.
enum { kDeferredMaxGBufferTargets = 5 };
extern const int kDeferredGBufferBuiltinSlots[kDeferredMaxGBufferTargets];
extern const char* const kDeferredGBufferTextureNames[kDeferredMaxGBufferTargets];

// Layer to stencil bit: the first four layers of the mask (in increasing layer order) get bits
// 3, 2, 1, 0; every other layer -1.
struct LightLayerStencilMap
{
    uint32_t mask = 0;
    int stencilBit[32];
    int count = 0;

    LightLayerStencilMap() { AssignLayerStencilBits(0); }
    void AssignLayerStencilBits(uint32_t layerMask);
    // The stencil bit value (1 << bit) of a layer, 0 when the layer has none.
    uint32_t GetLayerStencilValue(int layer) const
    {
        return layer >= 0 && layer < 32 && stencilBit[layer] >= 0 ? (1u << stencilBit[layer]) : 0u;
    }
    // The OR of the stencil bits of every layer the culling mask leaves out.
    uint32_t GetExcludedLayerBits(uint32_t cullingMask) const;
};

// What decides whether a G-buffer pass is applied again.
struct DeferredBatchKey
{
    const SharedMaterialData* material;
    const Shader* shader;
    const Glimra::Pass* pass;
    // bits 0-14 subshader index; bit 15 odd negative scale; bit 16 LOD fade above 0.
    uint32_t flags;
    uint32_t lightmapIndex;
    uint32_t stencil;
};
// Material, pass, flags word, lightmap word or stencil value differ.
bool DeferredBatchKeyDiffers(const DeferredBatchKey& a, const DeferredBatchKey& b);

// One light of a deferred camera render: its record, its shadow map job (none until shadow maps
// are started here) and its cached map.
struct DeferredLightRecord
{
    const ActiveLight* light;
    void* shadowMapJob;
    const ShadowMapCache::Entry* cachedShadowMap;
};
struct DeferredLightRecords
{
    dynamic_array<DeferredLightRecord> lights{kMemTempJobAlloc};
    DeferredLightRecord mainLight = {nullptr, nullptr, nullptr};
    bool hasMainLight = false;
};

class DeferredRenderLoopScratch;

class DeferredRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    enum : uint8_t
    {
        kFlagReflections = 1 << 0,
        kFlagDynamicBatching = 1 << 1,
    };
    enum : uint8_t { kForwardMarkForward = 1 << 0 };

    explicit DeferredRenderLoop(RenderLoopContext& context);
    ~DeferredRenderLoop() override;
    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // The last reference destroys the loop (and its context reference).
    void Release();

    bool ReceiverBoundsEmpty() const { return m_ReceiverBounds[0] > m_ReceiverBounds[3]; }
    void GrowReceiverBounds(const AABB& bounds);

    // Creates and binds the G-buffer and draws the objects into it. Returns false (nothing drawn)
    // when a target cannot be made.
    static bool RenderGBuffer(DeferredRenderLoop* loop, RenderTexture* cameraTarget, RenderTexture* targets[kDeferredMaxGBufferTargets], bool hdr,
                              const JobFence& splitFence, DeferredRenderLoopScratch& mainScratch, int* targetCount, RenderSurfaceBase* depthOverride,
                              ShaderPassContext& passContext);
    static void RenderGBufferScratch(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* loop);
    // Without HDR: composes the lighting buffer into the camera target where the stencil has bit 7.
    static void RenderFinalPass(DeferredRenderLoop* loop, RenderTexture* cameraTarget, RenderTexture* lightingBuffer, RenderSurfaceBase* depthSurface,
                                ShaderPassContext& passContext);

    RenderLoopContext* m_Context;
    const LightmapSettingsData* m_LightmapSettings;
    dynamic_array<RenderObjectData> m_Objects;
    dynamic_array<int> m_DrawOrder;
    float m_ReceiverBounds[6]; // min x, y, z, max x, y, z
    uint8_t m_ForwardReceivers;
    dynamic_array<RenderObjectData>* m_Leftovers;
    dynamic_array<uint8_t> m_ForwardMarks;
    LightLayerStencilMap m_LayerStencil;
    Vector4f m_LightmapHDR;
    Vector4f m_DynamicLightmapHDR;
    AmbientRenderRecord m_Ambient;
    uint8_t m_Flags;

    // The sort and split inputs.
    bool m_DistanceBuckets;
    uint32_t m_LayerMask;
    float m_ShadowDistance;
    DeferredRenderLoopScratch* m_MainScratch;
    // The deferred shading and reflections materials of this render.
    Material* m_ShadingMaterial;
    Material* m_ReflectionsMaterial;
    // The camera's view and projection as the lighting pass found them: a light's shadow map
    // draws with its own, and the light draws with these again.
    Matrix4x4f m_LightingView;
    Matrix4x4f m_LightingProjection;

private:
    int32_t m_RefCount;
};

class DeferredRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    enum { kShadowmaskNone = 0, kShadowmaskInGBuffer = 1, kShadowmaskForward = 2 };

    DeferredRenderLoopScratch(const ShaderPassContext& cameraState, RenderLoopContext& context);
    ~DeferredRenderLoopScratch() override;
    // Drops the scratch's reference on the context.
    void Release() override;

    ShaderPassContext m_State;
    uint8_t m_StateFlag;
    RenderLoopContext* m_Context;
    const DeviceStencilState* m_StencilState;
    int m_ShadowmaskMode;
    int m_MainLightBakeFlag;
    uint32_t m_Begin;
    uint32_t m_End;
};

// The G-buffer order (first difference decides): sorting key, queue, distance bucket (when on),
// static batches together, then lightmap word, batch key, instancing key (larger first) and
// distance (nearer first).
struct DeferredSortContext
{
    const RenderNode* nodes;
    bool distanceBuckets;
};
bool DeferredOpaqueLess(const DeferredSortContext& context, const RenderObjectData& a, const RenderObjectData& b);
// The sort job over the loop's objects.
void SortDeferredObjects(void* loop);
// The job that decides G-buffer or forward for every object (after the sort).
void SplitDeferredObjects(void* loop);
// The layers at least one light leaves out: ~(AND of the non-zero culling masks); 0 without lights.
uint32_t ComputeLightLayerMask(const ActiveLights& lights);

// One record per light that renders in this camera (the main light in its own); each looks for
// its map in the camera's shadow-map cache, and without one a shadowed light starts its shadow-map
// job for the context's camera (shadows on in the quality level, receivers in the bounds).
void CollectDeferredLights(DeferredLightRecords& records, const ActiveLights& lights, const CullResults* results, const ShadowMapCache* cache,
                           const float receiverBounds[6], const RenderLoopContext* context = nullptr);
void ReleaseDeferredLights(DeferredLightRecords& records);

// On the OpenGL kinds of device: copies the current depth buffer into a "Deferred Depth" texture
// (built-in slot 5) that becomes the depth texture of the render. Nothing on other devices.
void RenderDeferredDepthCopy(GfxDevice& device, int depthFormat, int width, int height, RenderTexture** depthTexture, TextureID* depthTextureID,
                             bool* depthIsOwnTarget);
// The leftovers drawn into the G-buffer depth with a depth pass (only the shadow receivers with a
// forward subshader unless the camera asks for depth).
void RenderForwardObjectsDepth(RenderLoopContext& context, RenderTexture* cameraTarget, const dynamic_array<RenderObjectData>& leftovers,
                               RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, bool cameraDepthTexture, ShaderPassContext& passContext);
// "Camera DepthNormals" from the G-buffer with "Hidden/Internal-CombineDepthNormals"; null while
// that shader is missing.
RenderTexture* RenderDepthNormalsFromGBuffer(ShaderPassContext& passContext, int width, int height);

// The legacy deferred path's base-pass depth: "Deferred BasePassDepth" (built-in slot 6, depth
// format 2, colour format 1) cleared, then every object (in the order given) whose shader has a
// light pre-pass subshader drawn with its "PREPASSBASE" passes. Null when the texture cannot be made.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const dynamic_array<int>& order,
                                   ShaderPassContext& passContext);

// The probe occlusion of a G-buffer draw: white unless enabled (the shadow mask is in the G-buffer
// and the object has no static lightmap) and the object takes its light from probes; mode 5 reads
// it from the object's own properties, the probe modes sample the probes at the object.
Vector4f SetupProbeOcclusion(const AmbientRenderRecord& context, bool enabled, int lightingMode, const RenderNode& node,
                             const ShaderPropertySheet* customProperties);
// The seven harmonics vectors of a G-buffer draw by lighting mode: the probes at the object (2 to
// 4), the object's own properties (5), else the ambient.
void SetupDeferredObjectSH(const AmbientRenderRecord& context, int lightingMode, const RenderNode& node, const ShaderPropertySheet* customProperties,
                           Vector4f out[kSHShaderVectorCount]);

// The entry of the deferred shading path (rendering path 3): draws the opaque objects through the
// G-buffer and the lights; the objects it cannot draw go to leftovers. The outputs: the texture
// the caller treats as the camera's depth texture, the depth-normals texture (or null) and
// whether the depth texture is a target of its own. Returns false when the path cannot run on
// this device, without its shader or without its G-buffer: nothing is drawn or handed over, and
// the caller draws the whole list forward.
bool RunDeferredRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, dynamic_array<RenderObjectData>& leftovers,
                           const CullResults& results, RenderTexture** depthTexture, RenderTexture** depthNormalsTexture, bool* depthIsOwnTarget,
                           ShaderPassContext& passContext);

// The G-buffer's stencil state: always pass and replace, write mask 0xCF (bits 4 and 5 are the
// light passes'), both faces.
const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device);

// A global value of the deferred passes: a built-in vector into the device's built-in values,
// any other vector or texture into the state's sheet (a null texture clears the binding).
void SetDeferredGlobalVector(ShaderPassContext& state, const char* name, const Vector4f& value);
void SetDeferredGlobalTexture(ShaderPassContext& state, const char* name, Texture* texture);

// Whether this device can run the deferred shading path (enough simultaneous render targets).
bool DeviceSupportsDeferredShading();
