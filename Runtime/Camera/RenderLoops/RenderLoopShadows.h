#pragma once

// The shadow-map work every render loop shares: which lights cast shadows in the view, the
// bounds of the casters among the camera's nodes, starting a light's shadow-map job and drawing
// its casters into the map.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct BuiltinShaderParamValues;
class GfxDevice;
class SharedLightData;
struct TextureBindingInfo;
struct Plane;
class RenderNodeQueue;
class RenderTexture;
struct ActiveLight;
struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;

// What a shadowed light's receivers (and the screen-space mask collector) read: the map as
// "_ShadowMapTexture" on the sheet, "zolva_WorldToShadow0", a point light's "_LightPositionRange"
// and "_LightProjectionParams", the shadow data in "_LightShadowData" and "zolva_LightmapFade", and
// the four "_ShadowOffsets" half a texel around the sample.
void SetLightShadowValues(const SharedLightData& data, const TextureBindingInfo& shadowMap, const Matrix4x4f& worldToShadow0, const Vector4f& shadowData,
                          ShaderPassContext& passContext, BuiltinShaderParamValues& values);

// A light with a shadow type whose shadows reach the view.
bool LightCastsShadowsInView(const ActiveLight* light);

struct ShadowCasterBounds
{
    MinMaxBox bounds = MinMaxBox::Empty();
    int count = 0;
};
// The box of the queue's casting nodes (with materials) and their number.
ShadowCasterBounds MeasureShadowCasters(const RenderNodeQueue& queue);

struct CullResults;
// The light's job for the context's camera, or null (no casters, shadows off, a device without
// room). Returned with one reference. With the cull's shadow data the casters are the scene's
// nodes the light's own culling keeps (they may lie outside the camera's view); without it, the
// casting nodes of the camera's queue.
ShadowMapJobHeader* StartShadowMapJob(const RenderLoopContext& context, const ActiveLight& light, const CullResults* results);

// Draws the light's casters (its own caster nodes, else the camera's casting nodes, each in the
// cascades it reaches; the cascades from the given camera planes, else the job's camera) into its
// map.
RenderTexture* RenderShadowMapOfJob(const RenderLoopContext& context, ShadowMapJobHeader& header, const Plane* cameraPlanes,
                                    ShaderPassContext& passContext, GfxDevice& device);
