#pragma once

// What makes a shadow map readable by the objects that receive it: the cascade parameters the
// receivers' shaders select a cascade with, the shadow-fade values, the shadow keywords, the
// availability tests, and the screen-space shadow mask: a full-screen pass that rebuilds each
// pixel's world point from the camera depth texture, looks it up in the light's cascaded map and
// writes the shadow term, so that the forward base pass reads one texel per pixel instead of the map.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

struct BuiltinShaderParamValues;
class Camera;
class Material;
class RenderTexture;
class Shader;
class SharedLightData;
struct ShadowCullData;
struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;

// The warning given (once) when the graphics settings turn screen-space shadows off.
extern const char* const kScreenSpaceShadowsDisabledMessage;
// The built-in collector shader, found by name when the settings' slot is in built-in mode.
extern const char* const kScreenSpaceShadowShaderName;

// Light events of the mask pass (the light's command buffers).
enum ScreenSpaceShadowLightEvent
{
    kShadowLightEventBeforeScreenspaceMask = 2,
    kShadowLightEventAfterScreenspaceMask = 3,
};

// Shadow types of a light: none, hard, soft.
enum { kShadowTypeNone = 0, kShadowTypeHard = 1, kShadowTypeSoft = 2 };

// The world-to-shadow matrices 1..3 (0 is the render loop's), the split distances s0..s4, the
// split spheres (centre, radius squared) and the cascade scales; SHADOWS_SINGLE_CASCADE below two
// splits.
void SetupCascadeShadowParams(const Matrix4x4f worldToShadow[4], int splitCount, const float splitDistances[5], const Vector4f splitSpheres[4],
                              ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);

// (1 - strength, far / distance, 1 / (fade - start), -start / (fade - start)) with start the fade
// distance less a fifth of the shadow distance; without a fade distance (1 - strength, +inf, 0, 1).
void CalculateLightShadowData(float cameraFar, Vector4f& out, float strength, float shadowDistance, float fadeDistance);

// The fade centre (the shadow sphere's centre, w 1 when the sphere is used) and the distances the
// fade runs over.
void GetShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& out, float& shadowDistance, float& fadeDistance);

// The render loops' names for the two fade steps.
inline void CalculateShadowFade(const ShadowCullData& data, Vector4f& out, float& shadowDistance, float& fadeDistance)
{
    GetShadowFadeCenterAndType(data, out, shadowDistance, fadeDistance);
}
inline void CalculateShadowData(float cameraFar, Vector4f& out, float strength, float shadowDistance, float fadeDistance)
{
    CalculateLightShadowData(cameraFar, out, strength, shadowDistance, fadeDistance);
}

// Light types 0 spot, 1 directional, 2 point; cascadeFit 1 fits cascades to spheres.
void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, int cascadeFit, bool screenSpace, bool softAllowed);
void ClearShadowKeywords(ShaderKeywordSet& keywords);

// Depth textures, rendering into them and reading them back with a comparison.
bool DeviceSupportsShadows();
// The build, the device and the quality level allow shadows (and a positive distance when asked).
bool AreShadowsEnabled(bool needsDistance);
bool SoftShadowsAllowed(bool buildHasShadows, bool buildHasSoftShadows, int qualityShadows, float shadowDistance);

// The pass of the collector shader: the "ShadowmapFilter" tag chosen by soft and force-inverse
// (see the .cpp), pass 0 when no pass carries the wanted tag.
int ChooseScreenSpaceShadowPass(const Shader& shader, bool soft, bool forceInverse);
// Whether a camera's projection must be inverted per pixel: only an explicitly set projection
// whose fourth row is not (0, 0, 0, 1).
bool ScreenSpaceShadowsForceInverseProjection(const Camera& camera);
// The far-plane corner rays in view space (z positive into the view) for the viewport corners
// (0, 0), (1, 0), (1, 1), (0, 1).
void CalculateScreenSpaceShadowCornerRays(const Camera& camera, Vector3f outRays[4]);

// The collector material (made on first use; null when the settings turn the mask off or no
// shader is found). ReleaseScreenSpaceShadowMaterial runs at static clean-up.
Material* GetScreenSpaceShadowMaterial();
void ReleaseScreenSpaceShadowMaterial();

// Renders the mask of a directional light's map for the camera into a temporary texture named
// "Screenspace ShadowMap" and leaves it active; the shadow map goes back to the pool (mono
// cameras). Null, with the map released, when screen-space shadows are off.
RenderTexture* RenderScreenSpaceShadowMask(Camera& camera, SharedLightData* light, RenderTexture* shadowMap, int shadowType, int cascadeFit,
                                           ShaderPassContext& state, int targetFlags);
