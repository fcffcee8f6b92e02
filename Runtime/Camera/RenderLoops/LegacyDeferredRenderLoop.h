#pragma once

// The light pre-pass path (rendering path 2). Opaque objects are drawn three times: a base pass
// writes each object's normal and specular power into "Deferred NormalsSpec" and marks the stencil
// buffer (bit 7 drawn, bit 6 not lightmapped, bits 0-3 the object's light-layer bit); a lighting
// pass adds every light into "Light Buffer" from the normals and the depth, limited by stencil to
// the pixels the light may touch; a final pass draws the objects again with their final passes,
// which read the light buffer as "_LightBuffer". Objects whose shader has no light pre-pass
// subshader are handed back to the caller, which draws them forward.

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Camera;
class Material;
class RenderNodeQueue;
class RenderTexture;
class RenderSurfaceBase;
struct ActiveLight;
struct CullResults;

// Stencil bits of the light pre-pass buffer.
enum LegacyDeferredStencil : uint32_t
{
    kLegacyDeferredStencilDrawn = 0x80,
    kLegacyDeferredStencilNotLightmapped = 0x40,
    kLegacyDeferredStencilLightVolume = 0x10,
    kLegacyDeferredStencilLayerBits = 0x0F,
    // The base pass never writes bits 4 and 5.
    kLegacyDeferredBaseWriteMask = 0xCF,
};

// Built-in temporary texture types of the camera stack this path uses.
enum LegacyDeferredTextureType
{
    kLegacyDeferredDepthTexture = 6,
    kLegacyDeferredNormalsTexture = 7,
    kLegacyDeferredLightBufferTexture = 8,
};

// The stencil read mask of a light: the bits of the layers its culling mask leaves out (0 when
// it lights every layer). The layer bits come from the map the deferred shading path fills too.
uint32_t GetLightStencilReadMask(uint32_t lightCullingMask, const LightLayerStencilMap& layers);

// The base pass's stencil reference of an object: its layer bit (none: 0) with bit 7, and bit 6
// when it is neither lightmapped (lightmap index above 0xFFFD) nor lit by lightmaps (mode < 2).
uint32_t LegacyDeferredBaseStencilRef(int layerBit, int lightingMode, uint16_t lightmapIndex);

// The light pre-pass order of the opaque list: sorting key, queue, distance bucket (when asked),
// statically batched first, then lightmap word and, for equal batch keys, instancing key
// descending, distance descending, tie-break descending; both batched with equal batch keys by
// mesh then first submesh; otherwise batch key.
bool LegacyDeferredOpaqueLess(const RenderObjectData& a, const RenderObjectData& b, const RenderNodeQueue& nodes, bool distanceBuckets);

// The light pre-pass subshader of a slot (the replacement's when the camera has one); -1 when
// the shader has none.
int LegacyDeferredSubShaderIndex(const RenderObjectData& object, bool hasReplacement);

// The whole path for a camera render. Fills leftovers with the objects it does not draw and
// returns the depth texture it made (or null), the depth-normals texture (or null) and whether the
// depth texture is its own target.
void RenderLegacyDeferred(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, dynamic_array<RenderObjectData>& leftovers,
                          const CullResults& results, RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthIsOwnTarget,
                          ShaderPassContext& passContext);

// Draws the objects' base passes into "Deferred NormalsSpec" (returned) with the camera target's
// depth and stencil; objects without a light pre-pass subshader go to leftovers. receivers grows
// by the bounds of shadow receivers; leftoverReceivesShadows tells whether a leftover receives.
RenderTexture* LegacyDeferredBasePass(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                      dynamic_array<RenderObjectData>& leftovers, const LightLayerStencilMap& layers, MinMaxBox& receivers,
                                      bool& leftoverReceivesShadows, ShaderPassContext& passContext);

// Accumulates every light of the list (the main light last) into the light buffer; returns it, or
// null when no light made one (a cleared 16 x 16 "Fake Light Buffer" stands in).
RenderTexture* LegacyDeferredLightingPass(RenderLoopContext& context, const DeferredLightRecords& lights, uint32_t depthTextureID, RenderTexture* normals,
                                          const Vector4f& fade, const LightLayerStencilMap& layers, bool leftoverReceivesShadows,
                                          ShaderPassContext& passContext);

// One light into the light buffer (made and cleared on the first call): point and spot lights as
// their volumes where the meshes are loaded, with the deferred path's stencil marking; shadowed
// lights take their map from the record's cache entry or job (kept for shadow-receiving
// leftovers), drawn with the light's matrices before the camera's view and projection return.
void RenderLegacyDeferredLight(RenderLoopContext& context, Material& material, const DeferredLightRecord& record, RenderTexture*& lightBuffer,
                               const Vector4f& fade, const LightLayerStencilMap& layers, bool leftoverReceivesShadows, const Matrix4x4f& cameraView,
                               const Matrix4x4f& cameraProjection, ShaderPassContext& passContext);

// The objects' final passes into the camera target, reading the light buffer (null: the black
// texture with HDR, the white one without).
void LegacyDeferredFinalPass(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, RenderTexture* lightBuffer, bool hdr,
                             ShaderPassContext& passContext);

// The built-in lighting material (null until a render made it); destroyed at shutdown.
Material* GetLegacyDeferredMaterial();
void CleanupLegacyDeferredMaterial();
