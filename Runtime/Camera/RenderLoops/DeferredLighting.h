#pragma once

// Lighting the G-buffer of a deferred camera render: every light is drawn with pass 0 of the
// deferred shading material as a volume (a screen quad for directional lights and for volumes
// that cross both clip planes, "icosphere.fbx" or "icosahedron.fbx" for point lights, "pyramid.fbx"
// for spot lights) into the lighting buffer (G-buffer target 3, the camera target with HDR). The
// stencil keeps each light to geometry pixels (bit 7), to realtime-only pixels for lights whose
// bake state is 1 (bit 6) and away from the layers it excludes (bits 0-3); a volume wholly between
// the clip planes first marks the pixels inside it (bit 4) in a stencil pre-pass. Reflections:
// the default reflection over all geometry pixels, then the scene's probe boxes, into a buffer
// that is added to the lighting buffer.

#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;
class Mesh;
class RenderTexture;
class SharedLightData;
struct RenderSurfaceBase;

// Stencil and raster choices of one light, decided before it is drawn.
struct DeferredLightShape
{
    enum Kind { kQuad = 0, kSphere = 1, kCoarseSphere = 2, kPyramid = 3 };
    Kind kind;
    bool asQuad;
    bool prePass;
    bool insideVolume;        // crosses only the near plane: back faces, depth test greater
    uint32_t excludedLayerBits;
    uint8_t stencilReadMask;
    uint8_t stencilWriteMask;
    uint8_t stencilRef;
    uint8_t clearMarker;      // the pre-pass marker is zeroed as the light is drawn
};
// The shape, stencil masks and reference of a light for the layer map. Without its volume mesh a
// point or spot light is drawn as a quad over its screen rectangle (no pre-pass: a quad at the
// near plane marks no volume).
DeferredLightShape ComputeDeferredLightShape(const ActiveLight& light, const LightLayerStencilMap& layers, bool volumeMeshLoaded = true);

// "zolva_WorldToLight" of a light: point W; directional T(0.5, 0.5, 0) S(1/cookie, 1/cookie, 0) W;
// spot T(0.5, 0.5, 0) S(-0.5, -0.5, 1) P W with P the cone's perspective (near 0, far range).
bool ComputeDeferredWorldToLight(const SharedLightData& data, Matrix4x4f& out);
// The volume's world matrix: a spot's pyramid scaled to its cone, a point's sphere to its range.
Matrix4x4f ComputeDeferredLightVolumeMatrix(const SharedLightData& data);

void RenderDeferredLighting(DeferredRenderLoop& loop, const DeferredLightRecords& records, RenderTexture* cameraTarget,
                            RenderTexture* const targets[kDeferredMaxGBufferTargets], int targetCount, const Vector4f& fade,
                            const LightLayerStencilMap& layers, bool forwardReceivers, RenderSurfaceBase* depthSurface, ShaderPassContext& passContext);
// A light's shadows before it is drawn, when the quality level's shadows (0 none, 1 hard only) are
// on and the record has a job or a cached map: the shadow keywords, the map rendered by the job
// (drawn with the light's matrices, then the camera's view and projection back), its values for
// the receivers and "_ShadowMapTexture" on the material; a directional light's screen-space mask
// replaces its map. Returns the temporary texture to give back after the light (null: none, or
// kept in the camera's cache for forward receivers or a stereo camera). *shadowed false (keywords
// cleared): the light draws unshadowed.
RenderTexture* SetupDeferredLightShadows(RenderLoopContext& context, const DeferredLightRecord& record, int shadows, bool forwardReceivers,
                                         Material& material, const Matrix4x4f& cameraView, const Matrix4x4f& cameraProjection,
                                         ShaderPassContext& passContext, bool* shadowed);
void RenderDeferredLight(DeferredRenderLoop& loop, const DeferredLightRecord& record, int shadows, RenderTexture* lightingTarget,
                         RenderSurfaceBase* depthSurface, const Vector4f& fade, const LightLayerStencilMap& layers, bool forwardReceivers,
                         ShaderPassContext& passContext);

// Colour writes off, depth test less-equal without writes, the pre-pass stencil (write mask
// 0x10, not-equal against the layer bits, depth-fail inverts); pass 0 of the stencil-write
// material. Returns the pass's channels (-1 when it cannot draw).
int SetupStencilMarkingPass(GfxDevice& device, ShaderPassContext& passContext, uint32_t layerBits, uint32_t referenceBits);
void RestoreColorWrites(GfxDevice& device);
// The light's own draw: stencil compare equal with the shape's masks and reference (zeroing the
// volume marker when it was marked), back faces and depth test greater from inside the volume,
// else front faces and less-equal; no depth writes.
void ApplyLightDrawState(GfxDevice& device, const DeferredLightShape& shape);

void DrawLightVolume(GfxDevice& device, const Camera& camera, const ActiveLight& light, const Matrix4x4f& volumeMatrix, bool asQuad, int passResult);
// The mesh of a local light's volume for its screen size (null while the mesh is not loaded).
Mesh* GetLightVolumeMeshFor(const ActiveLight& light);
// A quad over the normalized viewport rectangle (x, y, w, h), each corner carrying its camera-space
// position at distance depth as its normal.
void DrawScreenQuad(GfxDevice& device, const Camera& camera, int passResult, const Vector4f& rect, float depth);
void DrawScreenQuadForEye(GfxDevice& device, const Camera& camera, int passResult, const Vector4f& rect, int eye, float depth);
// A full-screen pass of a material restricted to the stencil bits given (read mask, reference).
void DrawDeferredFullScreenPass(Material& material, int pass, uint8_t stencilReadMask, uint8_t stencilRef, const Camera* camera,
                                ShaderPassContext& passContext);

// The geometry of the light volume meshes, triangles turning counter-clockwise seen from outside:
// "icosphere.fbx" (one subdivision, 80 faces) and "icosahedron.fbx" (20 faces), both scaled so that
// every face lies at least 1 from the centre (the unit sphere is inside), and "pyramid.fbx" (apex
// at the origin, base (±1, ±1) at z = 1: a cone of any angle scaled to it fits inside).
void BuildLightVolumeGeometry(DeferredLightShape::Kind kind, std::vector<Vector3f>& positions, std::vector<uint32_t>& indices);
// Meshes that take the place of the built-in ones (tools and tests that have no resource file);
// null gives the built-in lookup back.
void SetLightVolumeMeshes(Mesh* sphere, Mesh* coarseSphere, Mesh* pyramid);

// "_LightTexture0": the light's cookie, else the render settings' default spot cookie.
void SetLightCookieTexture(const SharedLightData& data, Material& material);
// The three light volume meshes, looked up again only when a kept one is gone.
void LoadLightVolumeMeshes();
Mesh* GetLightVolumeMesh(DeferredLightShape::Kind kind);

// A reflection probe as the reflections pass draws it.
struct DeferredReflectionProbe
{
    uint16_t importance;
    Vector3f boxCenter;
    Vector3f boxHalfSize;
    float blendDistance;
    Vector3f position;
    bool boxProjection;
    TextureID texture;
    Vector4f decodeValues;
};
// Importance smaller first, then larger boxes first.
bool ReflectionProbeLess(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b);
// The scene's probes for the reflections pass; installed by the owner of the probes (none: only
// the default reflection is drawn).
void SetDeferredReflectionProbeSource(void (*collect)(dynamic_array<DeferredReflectionProbe>& probes));
using DeferredReflectionProbeSource = void (*)(dynamic_array<DeferredReflectionProbe>& probes);
DeferredReflectionProbeSource GetDeferredReflectionProbeSource();

void RenderDeferredReflections(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderSurfaceBase* depthSurface, RenderTexture** reflectionsBuffer,
                               ShaderPassContext& passContext);
void CombineDeferredReflections(DeferredRenderLoop& loop, RenderTexture* reflectionsBuffer, RenderTexture* emissionTarget, RenderSurfaceBase* depthSurface,
                                ShaderPassContext& passContext);
