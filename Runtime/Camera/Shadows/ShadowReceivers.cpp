/*
 * Prepares what surfaces need to receive shadows: keywords, cascade and fade values, checks on
 * whether shadows are available, and the screen-space mask of a cascaded light.
 * RenderScreenSpaceShadowMask is the main path: it gets the collector material, sets the keywords
 * for reading the map, draws one quad into a pooled target and then sets the keywords for reading
 * the mask. The order matters because one shader state serves both the mask pass and the
 * receivers. The material is remembered by instance id between calls until
 * ReleaseScreenSpaceShadowMaterial destroys it.
 */
#include "Runtime/Camera/Shadows/ShadowReceivers.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cmath>
#include <limits>

const char* const kScreenSpaceShadowsDisabledMessage = "Screenspace cascaded shadow map support is disabled in graphics settings";
const char* const kScreenSpaceShadowShaderName = "Hidden/Internal-ScreenSpaceShadows";

namespace
{
    // An unknown name gives -1, and the two setters below then skip the write without an error.
    int ShadowRecvBuiltinVector(const char* name)
    {
        int index = -1;
        return LookupBuiltinVector(name, &index) ? index : -1;
    }
    int ShadowRecvBuiltinMatrix(const char* name)
    {
        int index = -1;
        return LookupBuiltinMatrix(name, &index) ? index : -1;
    }
    void ShadowRecvSetVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& v)
    {
        const int index = ShadowRecvBuiltinVector(name);
        if (index >= 0)
            values.SetVectorParam(index, v);
    }
    void ShadowRecvSetMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& m)
    {
        const int index = ShadowRecvBuiltinMatrix(name);
        if (index >= 0)
            values.SetMatrixParam(index, m);
    }

    // The render-texture format of maps read with hardware comparison.
    const int kShadowRecvFormatShadowmap = 3;
    // Hidden, never saved, not unloaded with the scenes.
    const int kScreenSpaceShadowMaterialHideFlags = 61;
    // The collector material lives as an id: the object clean-up may destroy it before us.
    InstanceID gScreenSpaceShadowMaterial = kInstanceIDNone;

    // Keywords of the mask pass while the map is read: depth, spheres for a sphere fit.
    void ShadowRecvMaskPassKeywords(ShaderKeywordSet& keywords, int shadowType, int cascadeFit)
    {
        // All shadow variants are cleared first, so nothing left by an earlier light survives. The
        // single-cascade keyword is not touched and keeps the value SetupCascadeShadowParams gave
        // it.
        keywords.Disable(kShaderKeywordShadowsDepth);
        keywords.Disable(kShaderKeywordShadowsScreen);
        keywords.Disable(kShaderKeywordShadowsCube);
        keywords.Disable(kShaderKeywordShadowsSoft);
        keywords.Disable(kShaderKeywordShadowsSplitSpheres);
        keywords.Enable(kShaderKeywordShadowsDepth);
        if (cascadeFit == 1 && shadowType != kShadowTypeNone)
            keywords.Enable(kShaderKeywordShadowsSplitSpheres);
    }

    void ShadowRecvRunLightEvent(SharedLightData* light, int event, ShaderPassContext& state)
    {
        // A missing light or one without command buffers is normal and simply runs nothing.
        if (light == nullptr || light->commandBuffers == nullptr)
            return;
        // The shader state's command-buffer flag is not modelled separately: the buffers run
        // against the same state the mask pass uses.
        light->GetCommandBuffers().Execute(event, -1, state, nullptr);
    }

    bool ShadowRecvCameraRendersStereoEyes(const Camera& camera) { return camera.GetStereoEnabled(); }

    // The cameras' shadow-map caches hand their maps and masks back to the temporary pool.
    void ShadowRecvReleaseToPool(RenderTexture* texture)
    {
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(texture);
    }
    struct ShadowRecvCacheReleaseInstall
    {
        // A static object installs the callback during static initialisation, so no start-up code
        // has to call it. Its order relative to static objects in other source files is
        // unspecified.
        ShadowRecvCacheReleaseInstall() { ShadowMapCache::SetReleaseFunction(&ShadowRecvReleaseToPool); }
    } s_ShadowRecvCacheReleaseInstall;
}

// Writes cascades 1 to 3 here; the matrix of cascade 0 is not set by this function. All four array
// entries are read whatever splitCount is, so unused cascades need defined values too.
void SetupCascadeShadowParams(const Matrix4x4f worldToShadow[4], int splitCount, const float splitDistances[5], const Vector4f splitSpheres[4],
                              ShaderKeywordSet& keywords, BuiltinShaderParamValues& values)
{
    ShadowRecvSetMatrix(values, "zolva_WorldToShadow1", worldToShadow[1]);
    ShadowRecvSetMatrix(values, "zolva_WorldToShadow2", worldToShadow[2]);
    ShadowRecvSetMatrix(values, "zolva_WorldToShadow3", worldToShadow[3]);
    const float* s = splitDistances;
    // The five boundaries become four near and four far values. Distances 0.3, 10, 25, 50, 100
    // give near (0.3, 10, 25, 50) and far (10, 25, 50, 100).
    ShadowRecvSetVector(values, "_LightSplitsNear", Vector4f(s[0], s[1], s[2], s[3]));
    ShadowRecvSetVector(values, "_LightSplitsFar", Vector4f(s[1], s[2], s[3], s[4]));
    static const char* const kSphereNames[4] = {"zolva_ShadowSplitSpheres0", "zolva_ShadowSplitSpheres1", "zolva_ShadowSplitSpheres2",
                                                "zolva_ShadowSplitSpheres3"};
    for (int i = 0; i < 4; ++i)
        ShadowRecvSetVector(values, kSphereNames[i], splitSpheres[i]);
    // The w of each sphere is already a squared radius, so it is passed on without squaring.
    ShadowRecvSetVector(values, "zolva_ShadowSplitSqRadii", Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    float lengths[4];
    for (int k = 0; k < 4; ++k)
    {
        // The length of the first column tells how strongly the matrix scales the world x axis
        // into the map. The small constant keeps the ratios below finite for a cascade whose
        // matrix was cleared.
        const Matrix4x4f& m = worldToShadow[k];
        const float x = m.Get(0, 0), y = m.Get(1, 0), z = m.Get(2, 0);
        lengths[k] = std::sqrt(x * x + y * y + z * z) + 0.000001f;
    }
    // Scales are relative to cascade 0: lengths 0.2 and 0.05 give 4 for the second cascade, whose
    // map covers four times the distance.
    ShadowRecvSetVector(values, "zolva_ShadowCascadeScales", Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));
    keywords.Set(kShaderKeywordShadowsSingleCascade, splitCount < 2);
}

// Packs strength and a linear fade into one vector, where distance * z + w rises from 0 to 1 over
// the last fifth of the shadow distance. With both distances at 100 the fade starts at 80, z is
// 0.05 and w is -4, so distance 90 gives 0.5. When fadeDistance is above zero, shadowDistance must
// be too, because x / shadowDistance terms appear in y and z.
void CalculateLightShadowData(float cameraFar, Vector4f& out, float strength, float shadowDistance, float fadeDistance)
{
    if (fadeDistance > 0.0f)
    {
        const float start = fadeDistance - 0.2f * shadowDistance;
        const float z = 1.0f / (fadeDistance - start);
        out = Vector4f(1.0f - strength, cameraFar / shadowDistance, z, -start * z);
    }
    else
        out = Vector4f(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
}

// The w of out marks the kind of fade: 1 for distance from the culling sphere's centre, 0
// otherwise. Sphere culling fades at the sphere's radius instead of the shadow distance. The
// outputs fit the distance arguments of CalculateLightShadowData.
void GetShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& out, float& shadowDistance, float& fadeDistance)
{
    const Vector3f& c = data.shadowCullCenter;
    out = Vector4f(c.x, c.y, c.z, data.useSphereCulling ? 1.0f : 0.0f);
    shadowDistance = data.shadowDistance;
    fadeDistance = data.useSphereCulling ? data.shadowCullRadius : data.shadowDistance;
}

// Leaves exactly one of the screen, cube and depth keywords on. The screen-space choice is tested
// first and wins over the light type, since receivers then read a mask and not the map.
void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, int cascadeFit, bool screenSpace, bool softAllowed)
{
    keywords.Set(kShaderKeywordShadowsSoft, shadowType == kShadowTypeSoft && softAllowed);
    keywords.Set(kShaderKeywordShadowsSplitSpheres, cascadeFit == 1 && shadowType != kShadowTypeNone && lightType == kLightDirectional);
    keywords.Disable(kShaderKeywordShadowsScreen);
    keywords.Disable(kShaderKeywordShadowsCube);
    keywords.Disable(kShaderKeywordShadowsDepth);
    if (screenSpace)
        keywords.Enable(kShaderKeywordShadowsScreen);
    else if (lightType == kLightPoint)
        keywords.Enable(kShaderKeywordShadowsCube);
    else
        keywords.Enable(kShaderKeywordShadowsDepth);
}

// Unlike SetShadowKeywords, this also turns off the single-cascade keyword, so a light without
// shadows does not inherit the cascade count of the light before it.
void ClearShadowKeywords(ShaderKeywordSet& keywords)
{
    keywords.Disable(kShaderKeywordShadowsDepth);
    keywords.Disable(kShaderKeywordShadowsScreen);
    keywords.Disable(kShaderKeywordShadowsCube);
    keywords.Disable(kShaderKeywordShadowsSoft);
    keywords.Disable(kShaderKeywordShadowsSplitSpheres);
    keywords.Disable(kShaderKeywordShadowsSingleCascade);
}

bool DeviceSupportsShadows()
{
    // Maps are depth textures the device renders into and reads back compared: with native
    // comparison, or with depth reads compared in the shader (every OpenGL ES 3 device).
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasDepthTexture && (caps.hasNativeShadowCompare || caps.hasRawDepthSampling);
}

// Build settings, device and quality level all have to agree; missing settings count as no
// shadows. With needsDistance false, a shadow distance of zero is accepted.
bool AreShadowsEnabled(bool needsDistance)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || !build->hasShadows || !DeviceSupportsShadows())
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadows == 0)
        return false;
    return quality->GetCurrent().shadowDistance > 0.0f || !needsDistance;
}

// Quality level 0 means no shadows in AreShadowsEnabled, so level 1 gives hard shadows only and
// soft ones start at 2.
bool SoftShadowsAllowed(bool buildHasShadows, bool buildHasSoftShadows, int qualityShadows, float shadowDistance)
{
    // No device here turns soft shadows off.
    return buildHasShadows && buildHasSoftShadows && qualityShadows > 1 && shadowDistance > 0.0f;
}

// Picks the collector pass by its ShadowmapFilter tag, looking only at the first sub-shader. Pass
// 0 is the answer for plain hard shadows and the fallback whenever a wanted tag is absent.
int ChooseScreenSpaceShadowPass(const Shader& shader, bool soft, bool forceInverse)
{
    Glimra::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    const Glimra::SubShader& sub = runtime->GetSubShader(0);
    const ShaderTagID filterTag = GetShaderTagId("ShadowmapFilter");
    auto find = [&](const char* value) {
        const ShaderTagID wanted = GetShaderTagId(value);
        for (size_t i = 0; i < sub.m_Passes.size(); ++i)
        {
            const auto it = sub.m_Passes[i]->m_Tags.find(filterTag);
            // The first pass with the matching tag value wins.
            if (it != sub.m_Passes[i]->m_Tags.end() && it->second == wanted)
                return int(i);
        }
        return -1;
    };
    int pass = -1;
    if (soft)
    {
        if (forceInverse)
            pass = find("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
        // A soft request without a matching inverse-projection pass falls back to the ordinary
        // soft pass, and only then to pass 0. The hard variant has no such middle step.
        if (pass < 0)
            pass = find("PCF_SOFT");
    }
    else if (forceInverse)
        pass = find("HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return pass < 0 ? 0 : pass;
}

// Only an explicitly set projection can need the inverse-projection pass. A last row of (0, 0, 0,
// 1) leaves w at 1, as in an orthographic matrix, and returns false; a usual perspective row such
// as (0, 0, -1, 0) returns true.
bool ScreenSpaceShadowsForceInverseProjection(const Camera& camera)
{
    if (camera.GetProjectionMatrixMode() != Camera::kProjectionMatrixModeExplicit)
        return false;
    const Matrix4x4f& p = camera.GetProjectionMatrix();
    return !(p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f);
}

void CalculateScreenSpaceShadowCornerRays(const Camera& camera, Vector3f outRays[4])
{
    // The camera's corners come as (0, 0), (0, 1), (1, 1), (1, 0), z already positive.
    Vector3f corners[4];
    camera.CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetFar(), Camera::kMonoEye, corners);
    // Swaps the second and fourth corner so the rays follow (0, 0), (1, 0), (1, 1), (0, 1). This
    // must stay the same order as kCorners in RenderScreenSpaceShadowMask, or each vertex gets
    // another corner's ray.
    outRays[0] = corners[0];
    outRays[1] = corners[3];
    outRays[2] = corners[2];
    outRays[3] = corners[1];
}

Material* GetScreenSpaceShadowMaterial()
{
    // A material that was destroyed elsewhere no longer resolves from its id, and a new one is
    // built below.
    if (Material* existing = dynamic_cast<Material*>(Object::IDToPointer(gScreenSpaceShadowMaterial)))
        return existing;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows);
    if (slot.m_Mode == BuiltinShaderSettings::kModeDisabled)
        return nullptr;
    // The slot's shader; a built-in slot without one takes the collector by name.
    Shader* shader = slot.m_Shader.Get();
    // The lookup by name applies only to the built-in mode. A slot in another mode without a
    // shader returns null.
    if (shader == nullptr && slot.m_Mode == BuiltinShaderSettings::kModeBuiltin && GetScriptMapperPtr() != nullptr)
        shader = GetScriptMapperPtr()->FindShader(kScreenSpaceShadowShaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kScreenSpaceShadowMaterialHideFlags);
    // A failed creation stores the empty id, so the next call tries again.
    gScreenSpaceShadowMaterial = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material;
}

void ReleaseScreenSpaceShadowMaterial()
{
    if (Object* material = Object::IDToPointer(gScreenSpaceShadowMaterial))
        DestroySingleObject(material);
    // The id is reset even if the material was already gone, which lets
    // GetScreenSpaceShadowMaterial start over.
    gScreenSpaceShadowMaterial = kInstanceIDNone;
}

// Returns a pooled texture holding the mask, or null when the light has to go without one. Outside
// stereo the function takes over shadowMap and returns it to the pool on the failure paths as
// well, so the caller must not use it afterwards; in stereo the map is not released here.
RenderTexture* RenderScreenSpaceShadowMask(Camera& camera, SharedLightData* light, RenderTexture* shadowMap, int shadowType, int cascadeFit,
                                           ShaderPassContext& state, int targetFlags)
{
    (void)targetFlags;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    const bool stereo = ShadowRecvCameraRendersStereoEyes(camera);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // The setting is checked on each call because GetScreenSpaceShadowMaterial returns an existing
    // material without looking at it.
    const bool disabled = settings == nullptr || settings->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Mode == BuiltinShaderSettings::kModeDisabled;
    Material* material = disabled ? nullptr : GetScreenSpaceShadowMaterial();
    if (material == nullptr || pool == nullptr || !IsGfxDevice())
    {
        // The same message is logged for any of these causes, including a missing pool or device,
        // so it does not prove that the setting is off.
        LogMessageOnce(kScreenSpaceShadowsDisabledMessage, kLogModeScriptWarning);
        if (!stereo && pool != nullptr && shadowMap != nullptr)
            pool->ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    GfxDevice& device = GetGfxDevice();

    // 2. The keywords the collector reads the map with; a map with hardware comparison
    // (format 3) needs the comparing sampler.
    ShadowRecvMaskPassKeywords(state.keywords, shadowType, cascadeFit);
    // The keyword index is looked up once and kept for later calls.
    static const ShaderKeyword kNativeKeyword = GetShaderKeywordIndex("SHADOWS_NATIVE");
    state.keywords.Set(kNativeKeyword, shadowMap != nullptr && shadowMap->GetColorFormat() == kShadowRecvFormatShadowmap);

    // 3-4. The target: the camera's own size, cleared to "lit".
    const Rectf pixels = camera.GetPixelRect();
    const Rectf viewport = camera.GetNormalizedViewportRect();
    // Dividing the pixel size by the normalised viewport recovers the full target: 960 pixels at a
    // viewport width of 0.5 give 1920. The result is rounded to the nearest pixel and kept at 1 or
    // more.
    const float targetWidth = viewport.width > 0.0f ? pixels.width / viewport.width : pixels.width;
    const float targetHeight = viewport.height > 0.0f ? pixels.height / viewport.height : pixels.height;
    const int width = std::max(1, int(std::floor(targetWidth + 0.5f)));
    const int height = std::max(1, int(std::floor(targetHeight + 0.5f)));
    RenderTexture* mask = pool->GetTempBuffer(width, height, 0, 0, 1, 0u, 1, 0);
    if (mask == nullptr)
    {
        ErrorString("The screen-space shadow texture could not be created; the light renders without shadows");
        if (!stereo && shadowMap != nullptr)
            pool->ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    // The mask stays the active target when the function returns, so a caller that draws elsewhere
    // has to bind its own target.
    RenderTexture::SetActive(mask);
    // The clear colour is also the result wherever the quad is not drawn, for example when SetPass
    // fails below.
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    // The quad's vertices lie at z 0.1, inside the -1 to 100 range given here.
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);

    // 5. The map.
    static const int kShadowMapTextureName = PropertyNameToID("_ShadowMapTexture");
    // The material outlives this call, so this binding is temporary and is taken back after the
    // draw.
    material->SetTexture(kShadowMapTextureName, shadowMap);
    if (state.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn))
    {
        static const int kODSWorldTextureName = PropertyNameToID("_ODSWorldTexture");
        material->SetTexture(kODSWorldTextureName, camera.GetODSWorldTexture());
    }

    // 6.
    ShadowRecvRunLightEvent(light, kShadowLightEventBeforeScreenspaceMask, state);

    // 7. The pass.
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The soft pass also needs native comparison. Without it the mask is drawn with the hard pass,
    // while the keywords set for the receivers further down still follow shadowType alone.
    const bool soft = build != nullptr && quality != nullptr && shadowType == kShadowTypeSoft &&
                      SoftShadowsAllowed(build->hasShadows, build->hasSoftShadows, quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance) &&
                      GetGraphicsCaps().hasNativeShadowCompare;
    const bool forceInverse = ScreenSpaceShadowsForceInverseProjection(camera);
    const int pass = material->GetShader() != nullptr ? ChooseScreenSpaceShadowPass(*material->GetShader(), soft, forceInverse) : 0;
    // A result of -1 means there is nothing to draw with. The quad is then skipped, but the steps
    // after it still run, so the map is released and the keywords end up in the same state.
    const int channels = material->SetPass(pass, state, 0);

    // 8. One quad over the target, the view rays of its corners in texture coordinate 1.
    if (channels != -1)
    {
        Vector3f rays[4];
        CalculateScreenSpaceShadowCornerRays(camera, rays);
        static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        // Texture coordinates and ray have to be given before ImmediateVertex, which completes
        // each corner.
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateTexCoord(0, kCorners[i][0], kCorners[i][1], 0.0f);
            device.ImmediateTexCoord(1, rays[i].x, rays[i].y, rays[i].z);
            device.ImmediateVertex(kCorners[i][0], kCorners[i][1], 0.1f);
        }
        device.ImmediateEnd();
    }

    // The keyword describes the map the collector sampled. It is turned off here so that later
    // passes using this state do not pick the comparing variant for the mask.
    state.keywords.Disable(kNativeKeyword);

    // 9.
    if (!stereo && shadowMap != nullptr)
        pool->ReleaseTempBuffer(shadowMap);
    // Without this the long-lived material would keep pointing at a map that the pool can hand to
    // someone else.
    material->SetTexture(kShadowMapTextureName, nullptr);

    // 10. What the receivers read: the mask.
    state.keywords.Set(kShaderKeywordShadowsSoft, shadowType == kShadowTypeSoft);
    // The split-sphere keyword stays on for a sphere fit because it is set again for the receivers
    // after the mask pass used it.
    if (cascadeFit == 1 && shadowType != kShadowTypeNone)
        state.keywords.Enable(kShaderKeywordShadowsSplitSpheres);
    else
    {
        state.keywords.Disable(kShaderKeywordShadowsSplitSpheres);
        state.keywords.Disable(kShaderKeywordShadowsDepth);
        state.keywords.Disable(kShaderKeywordShadowsCube);
    }
    // Both branches arrive here with depth and cube off and the screen keyword as the only map
    // source. This is done before the last light event, so its command buffers see the receivers'
    // keywords.
    state.keywords.Disable(kShaderKeywordShadowsDepth);
    state.keywords.Disable(kShaderKeywordShadowsCube);
    state.keywords.Enable(kShaderKeywordShadowsScreen);

    // 11.
    ShadowRecvRunLightEvent(light, kShadowLightEventAfterScreenspaceMask, state);
    return mask;
}
