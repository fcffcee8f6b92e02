/*
 * Turns scene lights into shader constants, keywords, textures and scissor rects.
 * BuildForwardLightsBlock sorts one object's lights into main, pixel, vertex and SH shares and
 * appends them to a buffer as a block; SetupForwardBaseLights or SetupVertexLightsFromBlock later
 * read such a block and write it to the device. These steps read SharedLightData::shaderInput, so
 * CalculateLightShaderValues has to run first. Blocks hold plain pointers to ActiveLight, so the
 * light array must stay in place until the last block is used. ActiveLight::Setup takes a
 * reference on the shared data and ReleaseData returns it. ShadowMapCache keeps shadow maps by
 * light ID until they are released together.
 */
#include "Runtime/Camera/LightSetup.h"

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Indices of the built-in values this file writes, looked up by name once.
    struct LightBuiltins
    {
        // Two kinds of index live in this struct: the ones from LookupBuiltinVector and
        // LookupBuiltinMatrix address the device's built-in values, while the ones from
        // PropertyNameToID are property names for sheets. They are not interchangeable.
        int worldSpaceLightPos0, lightColor0, worldToLight;
        int fourLightPosX, fourLightPosY, fourLightPosZ, fourLightAtten;
        int vertexLightParams;
        // Both paths write lightColor: the vertex-lit one and the forward vertex lights, which use
        // its first kMaxForwardVertexLights entries. That limit must therefore not exceed
        // kMaxVertexLitLights.
        int lightColor[kMaxVertexLitLights], lightPosition[kMaxVertexLitLights];
        int spotDirection[kMaxVertexLitLights], lightAtten[kMaxVertexLitLights];
        int probesOcclusion;
        int lightTexture0;
        int sh[kSHShaderVectorCount];

        LightBuiltins()
        {
            LookupBuiltinVector("_WorldSpaceLightPos0", &worldSpaceLightPos0);
            LookupBuiltinVector("_LightColor0", &lightColor0);
            LookupBuiltinMatrix("zolva_WorldToLight", &worldToLight);
            LookupBuiltinVector("zolva_4LightPosX0", &fourLightPosX);
            LookupBuiltinVector("zolva_4LightPosY0", &fourLightPosY);
            LookupBuiltinVector("zolva_4LightPosZ0", &fourLightPosZ);
            LookupBuiltinVector("zolva_4LightAtten0", &fourLightAtten);
            LookupBuiltinVector("zolva_VertexLightParams", &vertexLightParams);
            char name[64];
            for (int i = 0; i < kMaxVertexLitLights; ++i)
            {
                snprintf(name, sizeof(name), "zolva_LightColor%d", i);
                LookupBuiltinVector(name, &lightColor[i]);
                snprintf(name, sizeof(name), "zolva_LightPosition%d", i);
                LookupBuiltinVector(name, &lightPosition[i]);
                snprintf(name, sizeof(name), "zolva_SpotDirection%d", i);
                LookupBuiltinVector(name, &spotDirection[i]);
                snprintf(name, sizeof(name), "zolva_LightAtten%d", i);
                LookupBuiltinVector(name, &lightAtten[i]);
            }
            probesOcclusion = PropertyNameToID("zolva_ProbesOcclusion");
            lightTexture0 = PropertyNameToID("_LightTexture0");
            for (int i = 0; i < kSHShaderVectorCount; ++i)
                sh[i] = PropertyNameToID(kSHShaderVectorNames[i]);
        }
    };

    // The static is built on the first call, not at program start, so the built-in names must be
    // ready for lookup by then. Later calls return the same object.
    const LightBuiltins& LightBuiltinIndices()
    {
        static const LightBuiltins builtins;
        return builtins;
    }

    float LightClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

    bool SetupIsLinearColorSpace() { return GetActiveColorSpace() == 1; }

    // Factor k in the falloff 1 / (1 + k * d2), where d2 is the squared distance. A range of 10
    // gives 0.25, so at the full range (d2 = 100) the falloff is 1 / 26.
    float LightRangeTerm(float range) { return 25.0f / (range * range); }

    Matrix4x4f LightScaleMatrix(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }

    // Returns a * b, so b acts on a point first. In the chains below the innermost matrix,
    // worldToLight, is applied before the scale and the projection.
    Matrix4x4f LightMultiply(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        return out;
    }

    // (-forward, 0) for directional lights, (position, 1) for the others.
    Vector4f WorldSpaceLightPos(const LightShaderValues& values)
    {
        // CalculateLightShaderValues stores the forward axis in position for a directional light,
        // which is why negating it gives the direction towards the light.
        if (values.type == kLightDirectional)
            return Vector4f(-values.position.x, -values.position.y, -values.position.z, 0.0f);
        return Vector4f(values.position.x, values.position.y, values.position.z, 1.0f);
    }

    // Scales w along with the colour channels; a caller that needs a fixed alpha has to set it
    // again afterwards.
    Vector4f LightScaleVector(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }

    const int kLightTypeKeywords[] = {kShaderKeywordSpot, kShaderKeywordDirectional, kShaderKeywordDirectionalCookie, kShaderKeywordPoint,
                                  kShaderKeywordPointCookie};

    // Disables the whole group, so that a keyword enabled for the previous light cannot stay on
    // beside the next one.
    void ClearLightKeywords(ShaderKeywordSet& keywords)
    {
        for (int keyword : kLightTypeKeywords)
            keywords.Disable(keyword);
    }

    // The occlusion a light gets in one object (the culling's fade added, clamped), 1 without
    // occlusion data.
    float LightOcclusion(const ActiveLight& light, int mode, const Vector4f* customOcclusion, const ForwardLightingSettings& settings,
                         const RenderNode& node, const ForwardLightProbeContext* probes, float occlusionFade)
    {
        // The object brings its own occlusion vector, and the light's channel picks one component
        // of it.
        if (mode == kLightingModeCustomSH && customOcclusion != nullptr)
        {
            const int channel = light.bakingOutput.occlusionMaskChannel;
            // Channels 0 to 3 read x, y, z and w as consecutive floats; a light with another
            // channel counts as unoccluded. With a value of 0.4 and a fade of 0.3 the result is
            // 0.7, and with a fade of 0.8 it is clamped to 1.
            const float value = channel >= 0 && channel < 4 ? (&customOcclusion->x)[channel] : 1.0f;
            return LightClamp01(value + occlusionFade);
        }
        // The >= relies on the order of the lighting mode constants: a new mode placed after
        // kLightingModeProbes would take this branch too.
        if (mode >= kLightingModeProbes && (settings.options & ForwardLightingSettings::kOptionProbesForUsage1And2) != 0 && probes != nullptr &&
            probes->interpolateOcclusion != nullptr)
        {
            const int index = light.bakingOutput.probeOcclusionLightIndex;
            // A negative index means the light has no slot in the probe data, so it counts as
            // fully visible.
            const float value = index >= 0 ? probes->interpolateOcclusion(node, index) : 1.0f;
            return LightClamp01(value + occlusionFade);
        }
        return 1.0f;
    }
}

// ---- shader values ----

void CalculateLightShaderValues(SharedLightData& data)
{
    // Writes into the shared data in place. Fields that a light type does not set below keep their
    // earlier contents, for example attenuation for a directional light.
    LightShaderValues& values = data.shaderInput;
    const Vector3f position = data.lightToWorld.GetPosition();
    const Vector3f forward = data.lightToWorld.GetAxisZ();
    switch (data.m_Type)
    {
        case kLightSpot:
            values.position = Vector4f(position, 1.0f);
            values.spotDirection = Vector4f(forward, 0.0f);
            values.attenuation = LightRangeTerm(data.m_Range);
            values.spotAngle = data.m_SpotAngle;
            break;
        case kLightDirectional:
            // Holds the forward axis, not a place. Readers have to check the type, or w = 0,
            // before they treat it as a point.
            values.position = Vector4f(forward, 0.0f);
            values.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            // A spotAngle of -1 marks a light without a cone; SetupVertexLights tests spotAngle >
            // 0 to tell spots from the rest.
            values.spotAngle = -1.0f;
            break;
        case kLightPoint:
            values.position = Vector4f(position, 1.0f);
            values.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            values.attenuation = LightRangeTerm(data.m_Range);
            values.spotAngle = -1.0f;
            break;
        // Area lights get only colour, range and type, all set after the switch.
        case kLightArea:
            break;
        default:
            ErrorStringInstance("Unsupported light type", data.lightInstanceID);
            break;
    }
    ColorRGBAf color = data.effectiveColor;
    // The effective colour is linear, so it is converted only when the project works in gamma
    // space. Alpha is left as it is.
    if (!SetupIsLinearColorSpace())
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    values.color = Vector4f(color.r, color.g, color.b, color.a);
    values.range = data.m_Type == kLightArea ? data.areaRange : data.m_Range;
    // An unsupported type is logged above and then leaves values.type unchanged, so readers of the
    // type never receive a number outside the known ones from here.
    if (data.m_Type >= kLightSpot && data.m_Type <= kLightArea)
        values.type = data.m_Type;
}

// ---- ranking ----

float LightAttenuationNormalized(float t)
{
    // With t as squared distance over squared range, this is the same curve AddLightToSH uses. At
    // t = 0.64, which is 80% of the range, it gives 1 / 17.
    const float a = 1.0f / (1.0f + 25.0f * t);
    if (t < 0.64f)
        return a;
    // The plain curve is still 1 / 26 at t = 1, so this ramp brings it down to exactly 0 there and
    // starts at factor 1, without a step at 0.64. At t = 0.82 the factor is 0.5 and the result
    // about 0.023.
    if (t <= 1.0f)
        return a * (1.0f - (t - 0.64f) / 0.36f);
    return 0.0f;
}

// Four falloffs at once, from squared distances d and squared ranges r. There is no ramp to zero
// as in LightAttenuationNormalized, and each component of r must be non-zero. For d = 4 and r =
// 100 the result is 1 / (1 + 1) = 0.5.
Vector4f LightAttenuation4(const Vector4f& d, const Vector4f& r)
{
    return Vector4f(1.0f / (1.0f + 25.0f * d.x / r.x), 1.0f / (1.0f + 25.0f * d.y / r.y), 1.0f / (1.0f + 25.0f * d.z / r.z),
                    1.0f / (1.0f + 25.0f * d.w / r.w));
}

// An offset large enough to outweigh ordinary differences in light weight. BuildForwardLightsBlock
// uses the same 1000 as its limit for fading between neighbours in the list.
float GetLightRenderModeBias(int renderMode)
{
    if (renderMode == kLightRenderModeImportant)
        return 1000.0f;
    if (renderMode == kLightRenderModeNotImportant)
        return -1000.0f;
    return 0.0f;
}

// Rejects spot and point lights whose range is too small for the 1 / range in
// CalculateWorldToLightMatrix. A spot also needs an angle of at least 0.001, while directional and
// area lights pass in any case.
bool IsLightValidToRender(const SharedLightData& data)
{
    if (data.m_Type == kLightSpot)
        return !(data.m_Range < 0.001f || data.m_SpotAngle < 0.001f);
    if (data.m_Type == kLightPoint)
        return !(data.m_Range < 1e-8f);
    return true;
}

// Returns 2 for area lights and fully baked lights, 1 for mixed lights with mixedLightingMode 1,
// and 0 for the rest.
int GetLightLightmapBakeState(const SharedLightData& data)
{
    const LightBakingOutput& output = data.m_BakingOutput;
    // Without baked output the stored bake type is ignored and the light counts as realtime, even
    // if its settings say baked or mixed.
    const int bakeType = output.isBaked ? output.lightmapBakeMode.lightmapBakeType : kLightmapBakeRealtime;
    if (data.m_Type == kLightArea || bakeType == kLightmapBakeBaked)
        return 2;
    if (bakeType == kLightmapBakeMixed && output.lightmapBakeMode.mixedLightingMode == 1)
        return 1;
    return 0;
}

// The order of the tests decides: a dynamic lightmap wins over everything, then usage 4, then the
// LOD fade case, and only then the baked lightmap and the probes.
int GetObjectLightingMode(const ForwardLightingSettings& settings, const RenderNode& node, bool probesForLODs)
{
    // Bits 15 to 17 hold the probe usage. Flags of 0x10000 give usage 2 and 0x18000 give usage 3.
    const uint32_t usage = (node.m_Flags >> 15) & 7;
    const bool probes = ((usage == 1 || usage == 2) && (settings.options & ForwardLightingSettings::kOptionProbesForUsage1And2) != 0) ||
                        (usage == 3 && (settings.options & ForwardLightingSettings::kOptionProbesForUsage3) != 0);
    // Indices from 0xFFFE up mean that the object has no lightmap.
    const bool baked = node.m_LightmapIndex < 0xFFFE;
    if (node.m_LightmapIndexDynamic < 0xFFFE)
        return kLightingModeLightmapped;
    if (usage == 4)
        return kLightingModeCustomSH;
    // This has to come before the plain baked test; otherwise a lightmapped object in a cross-fade
    // would return kLightingModeLightmapped and never get its probes.
    if (probes && probesForLODs && node.m_LODCrossFade >= 2)
        return baked ? kLightingModeLightmapAndProbes : kLightingModeProbesLOD;
    if (baked)
        return kLightingModeLightmapped;
    return probes ? kLightingModeProbesLOD : kLightingModeAmbientOnly;
}

// ---- device state of one light ----

void CalculateWorldToLightMatrix(const SharedLightData& data, GfxDevice& device)
{
    Matrix4x4f m;
    switch (data.m_Type)
    {
        case kLightPoint:
        {
            const float s = 1.0f / data.m_Range;
            m = LightMultiply(LightScaleMatrix(s, s, s), data.worldToLight);
            break;
        }
        case kLightSpot:
        {
            const float s = 1.0f / data.m_Range;
            Matrix4x4f projection;
            // The projection replaces w by z * 2 / spotCotangent, so dividing x by w gives x *
            // spotCotangent / (2 * z). The result is 0.5 where x / z equals 1 / spotCotangent,
            // which means the cone's cross-section spans -0.5 to 0.5 at any depth.
            projection.SetIdentity();
            projection.Get(3, 3) = 0.0f;
            projection.Get(3, 2) = 2.0f / data.spotCotangent;
            m = LightMultiply(projection, LightMultiply(LightScaleMatrix(s, s, s), data.worldToLight));
            break;
        }
        case kLightDirectional:
        {
            // Returning here leaves the matrix of an earlier light in the device. The directional
            // keyword without a cookie is the one SetLightKeywords enables in this case.
            if (!data.hasCookie)
                return;
            // Maps one cookie tile to the 0 to 1 range: with a size of 10, a light-space x of -5
            // becomes 0 and 5 becomes 1. Depth is scaled to 0 because the cookie is the same all
            // along the light's direction.
            const float s = 1.0f / data.m_CookieSize;
            Matrix4x4f translate;
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            m = LightMultiply(translate, LightMultiply(LightScaleMatrix(s, s, 0.0f), data.worldToLight));
            break;
        }
        default:
            return;
    }
    device.GetBuiltinParamValues().SetMatrixParam(LightBuiltinIndices().worldToLight, m);
}

void SetLightKeywords(const SharedLightData& data, ShaderKeywordSet& keywords)
{
    ClearLightKeywords(keywords);
    switch (data.m_Type)
    {
        // Spots have a single keyword with or without a cookie, because SetLightColorAndTexture
        // binds the default spot cookie when the light has none of its own.
        case kLightSpot: keywords.Enable(kShaderKeywordSpot); break;
        case kLightDirectional: keywords.Enable(data.hasCookie ? kShaderKeywordDirectionalCookie : kShaderKeywordDirectional); break;
        case kLightPoint: keywords.Enable(data.hasCookie ? kShaderKeywordPointCookie : kShaderKeywordPoint); break;
        default: break;
    }
}

// The texture depends on type and cookie: a point light without a cookie gets the attenuation
// texture in the same slot, and a directional light without one gets nothing.
void SetLightColorAndTexture(const SharedLightData& data, ShaderPassContext& passContext, const TextureBindingInfo& cookie,
                             const TextureBindingInfo* defaultSpotCookie, const TextureBindingInfo* attenuationTexture, float fade,
                             GfxDevice& device)
{
    device.GetBuiltinParamValues().SetVectorParam(LightBuiltinIndices().lightColor0, LightScaleVector(data.shaderInput.color, fade));
    const TextureBindingInfo* texture = nullptr;
    switch (data.m_Type)
    {
        case kLightSpot: texture = data.hasCookie ? &cookie : defaultSpotCookie; break;
        case kLightDirectional: texture = data.hasCookie ? &cookie : nullptr; break;
        case kLightPoint: texture = data.hasCookie ? &cookie : attenuationTexture; break;
        default: break;
    }
    // Nothing is written in this case, so the sheet keeps whatever light texture it already held.
    if (texture == nullptr)
        return;
    FastTexturePropertyName name(LightBuiltinIndices().lightTexture0);
    passContext.sheet.SetTextureFromBindingInfo(name, *texture);
}

// Writes the same built-in position, colour and matrix as the main light does in
// SetupForwardBaseLights, so it must be called again for each additional light, before that
// light's draw. The fade has to include occlusion and blending already, as neither is read from
// the light here.
void SetupForwardAddLight(const ActiveLight& light, ShaderPassContext& passContext, const TextureBindingInfo& cookie,
                          const TextureBindingInfo* defaultSpotCookie, const TextureBindingInfo* attenuationTexture, float fade,
                          GfxDevice& device)
{
    const SharedLightData& data = *light.lightData;
    device.GetBuiltinParamValues().SetVectorParam(LightBuiltinIndices().worldSpaceLightPos0, WorldSpaceLightPos(data.shaderInput));
    CalculateWorldToLightMatrix(data, device);
    SetLightKeywords(data, passContext.keywords);
    SetLightColorAndTexture(data, passContext, cookie, defaultSpotCookie, attenuationTexture, fade, device);
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& passContext, const TextureBindingInfo* defaultSpotCookie,
                            const TextureBindingInfo* attenuationTexture, GfxDevice& device)
{
    const LightBuiltins& names = LightBuiltinIndices();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Bounds the writes into the four-component vectors below, whatever count the block carries.
    const int count = std::min<int>(block.vertexLightCount, kMaxForwardVertexLights);
    // The block lists pixel lights first and vertex lights after them, so both arrays are entered
    // at pixelLightCount.
    const ActiveLight* const* vertexLights = block.GetLights() + block.pixelLightCount;
    const float* occlusions = block.GetLightOcclusions() + block.pixelLightCount;

    if (count > 0)
    {
        // One light per component: light i takes component i of each position vector. Components
        // without a light keep a black colour, so they add nothing.
        Vector4f posX(0, 0, 0, 0), posY(0, 0, 0, 0), posZ(0, 0, 0, 0), atten(1, 1, 1, 1);
        Vector4f colors[kMaxForwardVertexLights] = {Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0)};
        for (int i = 0; i < count; ++i)
        {
            const SharedLightData& data = *vertexLights[i]->lightData;
            // Slot 0 is the faded pixel light whenever lastPixelLightBlend is not 1, and it gets
            // the share the pixel pass leaves over: a blend of 0.25 gives 0.75 here. The last slot
            // fades by lastVertexLightBlend. With a single light in the list, the slot 0 rule
            // wins.
            float weight = 1.0f;
            if (i == 0 && block.lastPixelLightBlend != 1.0f)
                weight = 1.0f - block.lastPixelLightBlend;
            else if (i == count - 1)
                weight = block.lastVertexLightBlend;
            (&posX.x)[i] = data.shaderInput.position.x;
            (&posY.x)[i] = data.shaderInput.position.y;
            (&posZ.x)[i] = data.shaderInput.position.z;
            (&atten.x)[i] = LightRangeTerm(data.GetRange());
            colors[i] = LightScaleVector(data.shaderInput.color, weight * occlusions[i]);
        }
        values.SetVectorParam(names.fourLightPosX, posX);
        values.SetVectorParam(names.fourLightPosY, posY);
        values.SetVectorParam(names.fourLightPosZ, posZ);
        values.SetVectorParam(names.fourLightAtten, atten);
        // Writes all the slots, not just count of them, so colours from the previous object cannot
        // leak into this one.
        for (int i = 0; i < kMaxForwardVertexLights; ++i)
            values.SetVectorParam(names.lightColor[i], colors[i]);
        passContext.keywords.Enable(kShaderKeywordVertexLightOn);
    }
    else
    {
        // The constants keep their old values here; turning the keyword off is what stops them
        // from being used.
        passContext.keywords.Disable(kShaderKeywordVertexLightOn);
    }

    if (block.mainLight != nullptr)
    {
        const SharedLightData& data = *block.mainLight->lightData;
        values.SetVectorParam(names.worldSpaceLightPos0, WorldSpaceLightPos(data.shaderInput));
        CalculateWorldToLightMatrix(data, device);
        SetLightKeywords(data, passContext.keywords);
        // The main light's occlusion goes in as the fade, so it dims _LightColor0 directly.
        SetLightColorAndTexture(data, passContext, block.mainLight->cookieBinding, defaultSpotCookie, attenuationTexture,
                                block.mainLightOcclusion, device);
    }
    else
    {
        // Without a main light, position and colour are zeroed; otherwise the object would be lit
        // by the main light of the one drawn before it.
        values.SetVectorParam(names.worldSpaceLightPos0, Vector4f(0, 0, 0, 0));
        values.SetVectorParam(names.lightColor0, Vector4f(0, 0, 0, 0));
    }
}

// Writes the vertex-lit constants in view space, so the device's view matrix must already be the
// one used for the draw.
void SetupVertexLights(int count, const LightShaderValues* lights, ShaderPassContext& passContext, GfxDevice& device)
{
    const LightBuiltins& names = LightBuiltinIndices();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Keeps the index inside the name arrays, and a negative count becomes 0.
    count = std::clamp(count, 0, (int)kMaxVertexLitLights);
    const Matrix4x4f& view = device.GetViewMatrix();
    bool anySpot = false, anyNonDirectional = false;
    for (int i = 0; i < count; ++i)
    {
        const LightShaderValues& light = lights[i];
        values.SetVectorParam(names.lightColor[i], light.color);
        const Vector3f position(light.position.x, light.position.y, light.position.z);
        // A directional light holds its forward axis in position, so it is rotated without
        // translation and negated to point towards the light. The other types are transformed as
        // points.
        if (light.type == kLightDirectional)
            values.SetVectorParam(names.lightPosition[i], Vector4f(-view.MultiplyVector3(position), 0.0f));
        else
        {
            values.SetVectorParam(names.lightPosition[i], Vector4f(view.MultiplyPoint3(position), 1.0f));
            anyNonDirectional = true;
        }
        const float r2 = light.range * light.range;
        if (light.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f axis(light.spotDirection.x, light.spotDirection.y, light.spotDirection.z);
            values.SetVectorParam(names.spotDirection[i], Vector4f(-view.MultiplyVector3(axis), 0.0f));
            // Turns the full cone angle from degrees into radians. For 60 degrees the cosines are
            // those of 30 and 15 degrees, 0.866 and 0.966.
            const float alpha = light.spotAngle / 360.0f * 2.0f * 3.1415927f;
            const float cosHalf = cosf(alpha * 0.5f);
            const float cosQuarter = cosf(alpha * 0.25f);
            const float difference = cosQuarter - cosHalf;
            // x is the cosine at the cone's edge and y the inverse width of the soft band from the
            // edge to the half-way angle, about 10.0 for 60 degrees. A tiny angle can make both
            // cosines equal, and then 1 replaces the division by zero.
            values.SetVectorParam(names.lightAtten[i], Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, 25.0f / r2, r2));
        }
        else
        {
            values.SetVectorParam(names.spotDirection[i], Vector4f(0, 0, 1, 0));
            // A cosine limit of -1 lies at or below any real cosine, so no direction falls outside
            // the cone.
            values.SetVectorParam(names.lightAtten[i], Vector4f(-1.0f, 1.0f, 25.0f / r2, r2));
        }
    }
    // Slots past count are set to black so that lights from an earlier call do not shine on.
    for (int i = count; i < kMaxVertexLitLights; ++i)
    {
        values.SetVectorParam(names.lightColor[i], Vector4f(0, 0, 0, 0));
        values.SetVectorParam(names.lightPosition[i], Vector4f(0, 0, 1, 0));
    }
    values.SetVectorParam(names.vertexLightParams, Vector4f((float)count, 0.0f, 1.0f, 0.0f));
    ClearLightKeywords(passContext.keywords);
    // One keyword stands for the whole set: a single spot is enough to select the spot variant,
    // any other positioned light selects point, and purely directional sets enable none.
    if (anySpot)
        passContext.keywords.Enable(kShaderKeywordSpot);
    else if (anyNonDirectional)
        passContext.keywords.Enable(kShaderKeywordPoint);
}

void SetupVertexLightsFromBlock(const ForwardLightsBlock& block, ShaderPassContext& passContext, GfxDevice& device)
{
    LightShaderValues records[kMaxVertexLitLights];
    for (LightShaderValues& record : records)
    {
        memset(&record, 0, sizeof(record));
        record.position = Vector4f(0, 0, 0, 1);
        record.spotDirection = Vector4f(0, 0, 1, 0);
        record.color = Vector4f(0, 0, 0, 1);
        record.spotAngle = -1.0f;
        record.type = kLightDirectional;
    }
    const int count = std::min(block.GetLightCount(), (int)kMaxVertexLitLights);
    const ActiveLight* const* lights = block.GetLights();
    const float* occlusions = block.GetLightOcclusions();
    for (int i = 0; i < count; ++i)
    {
        // Works on a copy, because the fade and occlusion belong to this object while shaderInput
        // is shared by all the objects the light reaches.
        records[i] = lights[i]->lightData->shaderInput;
        records[i].color = LightScaleVector(records[i].color, lights[i]->fade * occlusions[i]);
        // The scaling above also changed w, so alpha is put back to 1.
        records[i].color.w = 1.0f;
    }
    SetupVertexLights(count, records, passContext, device);
}

// ---- spherical harmonics ----

void AddLightToSH(const AABB& objectBounds, const SharedLightData& data, SphericalHarmonicsL2& sh, float weight)
{
    // Reads the colour prepared by CalculateLightShaderValues, which already includes the colour
    // space conversion.
    const Vector4f& c = data.shaderInput.color;
    ColorRGBAf color(c.x, c.y, c.z, c.w);
    Vector3f direction;
    if (data.m_Type == kLightDirectional)
    {
        direction = -data.lightToWorld.GetAxisZ();
    }
    else
    {
        const Vector3f toLight = data.lightToWorld.GetPosition() - objectBounds.GetCenter();
        const float length2 = SqrMagnitude(toLight);
        // A light exactly at the object's centre has no direction; a zero vector avoids dividing
        // by zero.
        direction = length2 > 1e-30f ? toLight / sqrtf(length2) : Vector3f(0, 0, 0);
        const float range = data.GetRange();
        const float r2 = range * range;
        const float b2 = SqrMagnitude(objectBounds.GetExtent());
        // The distance is never taken as less than the size of the bounds, so a light inside a
        // large object does not flare up. With b2 = 4, a light at distance 1 and a range of 10, d2
        // is 4 and the attenuation 1 / (1 + 1) = 0.5.
        const float d2 = std::max(length2, b2);
        // A light without range reaches nothing (and must not divide by zero).
        float attenuation = r2 > 0.0f ? 1.0f / (1.0f + 25.0f * d2 / r2) : 0.0f;
        // A light whose range is smaller than the object lights just part of it, so it is weakened
        // further. With r2 = 1 and b2 = 4 a quarter remains.
        if (r2 < b2)
            attenuation *= r2 / b2;
        color = color * attenuation;
    }
    sh.AddDirectionalLight(direction, color * weight);
}

// ---- the forward lights block ----

namespace
{
    struct ForwardVertexLightList
    {
        const ActiveLight* items[kMaxVertexLitLights + 1];
        int count = 0;
        int size() const { return count; }
        bool empty() const { return count == 0; }
        void push_back(const ActiveLight* light)
        {
            // When the list is full the light is silently ignored, so callers that must not lose
            // one have to check size() first.
            if (count < kMaxVertexLitLights + 1)
                items[count++] = light;
        }
        void push_front(const ActiveLight* light)
        {
            // On a full list the last light is given up to make room. Shifting runs from the back,
            // so no entry is overwritten before it has been moved.
            const int keep = count < kMaxVertexLitLights + 1 ? count : kMaxVertexLitLights;
            for (int i = keep; i > 0; --i)
                items[i] = items[i - 1];
            items[0] = light;
            count = keep + 1;
        }
        void pop_back() { count -= count > 0 ? 1 : 0; }
        const ActiveLight* operator[](int i) const { return items[i]; }
    };
}

// Expects objectLights sorted by falling weight, as both the pixel light limit and the fades
// depend on that order. Returns the block's offset in the buffer rather than a pointer, so the
// result still holds if a later Grow moves the storage.
size_t BuildForwardLightsBlock(GrowableBuffer& buffer, const LightListEntry* objectLights, int objectLightCount, const ActiveLights& lights,
                               const RenderNode& node, const ShaderPropertySheet* customProperties, bool removeDropped,
                               const ForwardLightingSettings& settings, float occlusionFade, const ForwardLightProbeContext* probeContext)
{
    const uint8_t flags = settings.flags;
    const bool vertexLit = (flags & ForwardLightingSettings::kFlagVertexLit) != 0;
    const bool lightmapped = (flags & ForwardLightingSettings::kFlagLightmapped) != 0;
    const int mode = settings.GetLightingMode();
    const int lightCount = (int)lights.lights.size();

    // 1. Lights dropped by the culling leave this object's list (a per-frame copy), as do
    // indices that name no light in view.
    dynamic_array<LightListEntry> list(kMemTempAlloc);
    if (objectLightCount > 0)
        list.reserve((size_t)objectLightCount);
    for (int i = 0; i < objectLightCount; ++i)
    {
        const int index = objectLights[i].index;
        // The index is checked before it is used, as the next test already reads the light array.
        if (index < 0 || index >= lightCount)
            continue;
        // Vertex-lit objects keep lights marked as dropped even when removeDropped is set.
        if (removeDropped && !vertexLit && lights.lights[index].isDropped)
            continue;
        list.push_back(objectLights[i]);
    }
    const int n = (int)list.size();

    // A blend or occlusion of 1 means "no change", so the paths that skip the steps below leave a
    // block without any fading.
    ForwardLightsBlock header;
    memset(&header, 0, sizeof(header));
    header.lightingMode = mode;
    header.mainLightOcclusion = 1.0f;
    header.lastPixelLightBlend = 1.0f;
    header.lastVertexLightBlend = 1.0f;
    SphericalHarmonicsL2 accumulator;
    accumulator.SetZero();

    dynamic_array<const ActiveLight*> pixelLights(kMemTempAlloc);
    if (n > 0)
        pixelLights.reserve((size_t)n);
    // At most eight vertex-lit lights, or the forward vertex lights plus the faded pixel light: a
    // fixed array, since every object of a frame builds a block.
    ForwardVertexLightList vertexLights;
    // The mask keeps the shift below 32, beyond which it would be undefined.
    const uint32_t layerBit = 1u << (node.m_Layer & 31);

    if (vertexLit)
    {
        // 3. Vertex-lit: the first eight lights, in list order.
        for (int i = 0; i < n && i < kMaxVertexLitLights; ++i)
            vertexLights.push_back(&lights.lights[list[i].index]);
    }
    else
    {
        // 4. The main light of the view, when it reaches the object.
        const ActiveLight* main = lights.GetMainLight();
        if (main != nullptr && (main->cullingMask & layerBit) != 0 && !main->isExcluded)
            header.mainLight = main;
        // Only these two modes start from the scene's ambient SH. The others start from zero and
        // get their SH from the probes or the custom properties further down.
        if (mode == kLightingModeLightmapped || mode == kLightingModeAmbientOnly)
            accumulator = settings.ambientSH;

        if ((flags & ForwardLightingSettings::kFlagMainLightOnly) == 0)
        {
            // 5. Classify the object's lights, most important first.
            int e = -1;
            for (int i = 0; i < n; ++i)
            {
                const ActiveLight& light = lights.lights[list[i].index];
                // Compared by address: the main light has its own place in the header and must not
                // be counted again as a pixel or vertex light.
                if (&light == header.mainLight)
                    continue;
                // If the view's main light does not reach the object, the first suitable
                // directional light in the list takes its place.
                if (header.mainLight == nullptr && light.lightType == kLightDirectional && light.renderMode != kLightRenderModeNotImportant &&
                    !light.isExcluded)
                {
                    header.mainLight = &light;
                    continue;
                }
                const bool automatic = light.renderMode == kLightRenderModeAuto;
                // Important lights become pixel lights even past the limit, but they use it up for
                // automatic ones. With a limit of 2 and two important lights first, no automatic
                // light gets a pixel slot.
                const bool perPixel = (flags & ForwardLightingSettings::kFlagNoAdditivePass) == 0 &&
                                      (light.renderMode == kLightRenderModeImportant ||
                                       (automatic && (int)pixelLights.size() < settings.pixelLightCountLimit));
                if (perPixel)
                {
                    pixelLights.push_back(&light);
                    // Remembers the list index of the automatic light that took the last free
                    // slot, the one to fade below. Once the limit is reached no further automatic
                    // light is added, so this happens once at most.
                    if (automatic && (int)pixelLights.size() == settings.pixelLightCountLimit)
                        e = i;
                }
                else if (!lightmapped)
                {
                    // The vertex light constants describe a position and a range, which a
                    // directional light lacks, so it goes into SH along with the lights that no
                    // longer fit.
                    if (light.lightType == kLightDirectional || (int)vertexLights.size() >= kMaxForwardVertexLights)
                        AddLightToSH(node.m_WorldAABB, *light.lightData, accumulator, 1.0f);
                    else
                        vertexLights.push_back(&light);
                }
            }

            // 6. Fade the last pixel light into the vertex (or SH) lights.
            const int vertexBefore = (int)vertexLights.size();
            bool droppedOut = false;
            // The fade compares both neighbours in the list, so the first and the last light have
            // none.
            if (e > 0 && e < n - 1)
            {
                // A gap of 1000 or more matches the step GetLightRenderModeBias makes between
                // render modes. Such neighbours do not trade places gradually, so no fade is
                // applied.
                const float gap = list[e - 1].weight - list[e + 1].weight;
                if (gap < 1000.0f)
                {
                    // Reaches 0 as the light sinks to the weight of the next one and nearly 1 as
                    // it rises to the one before, so a swap in the order causes no visible jump.
                    // Weights of 10, 4 and 2 give 2 / 8.001, about 0.25. The 0.001 prevents a
                    // division by zero when the weights are equal.
                    const float m = LightClamp01((list[e].weight - list[e + 1].weight) / (gap + 0.001f));
                    header.lastPixelLightBlend = m;
                    if (!lightmapped)
                    {
                        const ActiveLight& light = lights.lights[list[e].index];
                        if (light.lightType == kLightDirectional)
                            AddLightToSH(node.m_WorldAABB, *light.lightData, accumulator, 1.0f - m);
                        else
                        {
                            // It must go to the front: SetupForwardBaseLights applies 1 -
                            // lastPixelLightBlend to slot 0.
                            vertexLights.push_front(&light);
                            if ((int)vertexLights.size() > kMaxForwardVertexLights)
                            {
                                // The faded light pushed the list over the limit, so the least
                                // important vertex light leaves, and the index of the last one
                                // below moves back by one.
                                vertexLights.pop_back();
                                droppedOut = true;
                            }
                        }
                    }
                }
            }

            // 7. Fade the last vertex light out.
            if (!vertexLights.empty())
            {
                // List index of the last vertex light, counted from the lights placed before it: 2
                // pixel and 3 vertex lights give 4. The count from before the fade is used because
                // the faded pixel light is already among the pixel lights.
                const int k = (int)pixelLights.size() + vertexBefore - 1 - (droppedOut ? 1 : 0);
                if (k > 0 && k < n - 1)
                {
                    const float gap = list[k - 1].weight - list[k + 1].weight;
                    // Same formula as for the pixel light: weights of 6, 5 and 2 give 3 / 4.001,
                    // about 0.75.
                    if (gap < 1000.0f)
                        header.lastVertexLightBlend = LightClamp01((list[k].weight - list[k + 1].weight) / (gap + 0.001f));
                }
            }
        }
    }

    // 8. Light probes.
    if ((mode == kLightingModeProbes || mode == kLightingModeLightmapAndProbes || mode == kLightingModeProbesLOD) && probeContext != nullptr &&
        probeContext->interpolateSH != nullptr)
    {
        // Usage 2 needs a proxy volume on the object; without one, or without the callback to ask
        // for it, the probes are not interpolated.
        const uint32_t usage = (node.m_Flags >> 15) & 7;
        if (usage != 2 || (probeContext->hasProxyVolume != nullptr && probeContext->hasProxyVolume(node)))
            probeContext->interpolateSH(node, accumulator);
    }

    // 9. The seven SH constants.
    if (mode == kLightingModeCustomSH)
    {
        for (int i = 0; i < kSHShaderVectorCount; ++i)
        {
            header.sh[i] = kSHDefaultShaderVectors[i];
            // Each vector is looked up separately, so a sheet that sets only some of them gets the
            // defaults for the others. A negative offset means the property is absent.
            const int offset = customProperties != nullptr ? customProperties->GetVectorValueOffset(LightBuiltinIndices().sh[i]) : -1;
            if (offset >= 0)
                memcpy(&header.sh[i], customProperties->GetValueAt(offset), sizeof(Vector4f));
        }
    }
    else
    {
        GetShaderConstantsFromNormalizedSH(accumulator, header.sh);
    }

    // 10. Occlusion.
    Vector4f customOcclusion;
    // Stays null unless the sheet really holds the property, so LightOcclusion never reads the
    // uninitialised vector above.
    const Vector4f* customOcclusionPtr = nullptr;
    if (mode == kLightingModeCustomSH && customProperties != nullptr)
    {
        const int offset = customProperties->GetVectorValueOffset(LightBuiltinIndices().probesOcclusion);
        if (offset >= 0)
        {
            memcpy(&customOcclusion, customProperties->GetValueAt(offset), sizeof(Vector4f));
            customOcclusionPtr = &customOcclusion;
        }
    }
    // The main light is not in the light list, so its occlusion needs its own field in the header.
    if (header.mainLight != nullptr)
        header.mainLightOcclusion = LightOcclusion(*header.mainLight, mode, customOcclusionPtr, settings, node, probeContext, occlusionFade);

    header.pixelLightCount = (int)pixelLights.size();
    header.vertexLightCount = (int)vertexLights.size();
    const int total = header.pixelLightCount + header.vertexLightCount;

    // Blocks start pointer-aligned whatever the buffer held before.
    size_t offset = buffer.GetSize();
    // Pads to the next multiple of 8: a size of 13 gets 3 zero bytes and the block starts at 16.
    // The offset is read again afterwards because it must name the block and not the padding.
    if ((offset & 7) != 0)
    {
        memset(buffer.Grow(8 - (offset & 7)), 0, 8 - (offset & 7));
        offset = buffer.GetSize();
    }
    const size_t size = ForwardLightsBlock::GetSize(total);
    uint8_t* bytes = static_cast<uint8_t*>(buffer.Grow(size));
    memset(bytes, 0, size);
    memcpy(bytes, &header, sizeof(header));
    // After the header come all the light pointers and then all the occlusion floats. Pointers go
    // first as they need the stricter alignment, and both arrays share one index.
    const ActiveLight** listOut = reinterpret_cast<const ActiveLight**>(bytes + sizeof(ForwardLightsBlock));
    float* occlusionOut = reinterpret_cast<float*>(listOut + total);
    for (int i = 0; i < total; ++i)
    {
        const ActiveLight* light = i < header.pixelLightCount ? pixelLights[i] : vertexLights[i - header.pixelLightCount];
        listOut[i] = light;
        occlusionOut[i] = LightOcclusion(*light, mode, customOcclusionPtr, settings, node, probeContext, occlusionFade);
    }
    return offset;
}

// ---- scissor ----

namespace
{
    // Halves round up for negative values too: 2.5 becomes 3 and -2.5 becomes -2. A plain cast
    // would cut towards zero instead.
    int ScissorRoundToInt(float v) { return (int)floorf(v + 0.5f); }

    // Scales a rect given in fractions of the viewport. On a viewport 1920 wide, x = 0.25 and
    // width = 0.5 give 480 and 960, and with a viewport origin at 100 x becomes 580.
    RectInt LightRectToPixels(const Vector4f& rect, const RectInt& viewport, bool addViewportOrigin)
    {
        RectInt r;
        r.x = ScissorRoundToInt(rect.x * viewport.width) + (addViewportOrigin ? viewport.x : 0);
        r.y = ScissorRoundToInt(rect.y * viewport.height) + (addViewportOrigin ? viewport.y : 0);
        r.width = ScissorRoundToInt(rect.z * viewport.width);
        r.height = ScissorRoundToInt(rect.w * viewport.height);
        return r;
    }
}

void SetLightScissorRect(const Vector4f screenRects[2], bool perEye, const RectInt& viewport, bool addViewportOrigin, int targetWidth,
                         int targetHeight, GfxDevice& device)
{
    (void)targetHeight;
    if (device.GetSinglePassStereo() != 0)
    {
        bool any = false;
        RectInt merged = {0, 0, 0, 0};
        for (int eye = 0; eye < 2; ++eye)
        {
            const RectInt r = LightRectToPixels(screenRects[eye], viewport, addViewportOrigin);
            // An empty rect is skipped, or its corner would stretch the union towards a place
            // where the light is not visible.
            if (r.width <= 0 || r.height <= 0)
                continue;
            if (!any)
            {
                merged = r;
                any = true;
                continue;
            }
            // Builds the union from the outer edges: x 10 with width 20 and x 25 with width 30
            // give x 10 with width 45.
            const int x0 = std::min(merged.x, r.x), y0 = std::min(merged.y, r.y);
            const int x1 = std::max(merged.x + merged.width, r.x + r.width), y1 = std::max(merged.y + merged.height, r.y + r.height);
            merged = RectInt{x0, y0, x1 - x0, y1 - y0};
        }
        if (device.GetSinglePassStereo() == 1)
            merged.x += std::max(targetWidth, 1) / 2;
        StereoScissorRects rects;
        rects.rects[0] = merged;
        rects.rects[1] = merged;
        device.SetStereoScissorRects(rects);
        return;
    }
    // The second rect is used only when the caller asks for per-eye rects and the device reports
    // eye 2.
    const int eye = perEye && device.GetStereoActiveEye() == 2 ? 1 : 0;
    device.SetScissorRect(LightRectToPixels(screenRects[eye], viewport, addViewportOrigin));
}

// Both arguments must be read from the device before SetLightScissorRect changes its state.
// savedRect is ignored if the scissor was off.
void RestoreScissorRect(bool wasEnabled, const RectInt& savedRect, GfxDevice& device)
{
    if (wasEnabled)
        device.SetScissorRect(savedRect);
    else
        device.DisableScissor();
}

// ---- shadow map cache ----

namespace
{
    // Shared by all ShadowMapCache objects, so setting it for one changes it for the others. It
    // has to be set before ReleaseAll, which hands maps over only through this function.
    void (*gShadowMapRelease)(RenderTexture*) = nullptr;
}

void ShadowMapCache::SetReleaseFunction(void (*release)(RenderTexture*))
{
    gShadowMapRelease = release;
}

// Searches only the first m_Used slots, as the ones behind them still hold entries from before the
// last ReleaseAll. Slots are allocated separately, so the returned pointer survives a growing
// array, but after ReleaseAll it must not be used.
const ShadowMapCache::Entry* ShadowMapCache::Find(int lightID) const
{
    for (size_t i = 0; i < m_Used; ++i)
        if (m_Slots[i]->lightID == lightID)
            return &m_Slots[i]->entry;
    return nullptr;
}

// The first entry for a light wins. A second one is ignored and its shadow map not taken over, so
// the caller should check with Find before creating a map.
void ShadowMapCache::Insert(int lightID, const Entry& entry)
{
    if (Find(lightID) != nullptr)
        return;
    // A new slot is allocated only when all the existing ones are in use; after ReleaseAll the old
    // ones are filled again.
    if (m_Used == m_Slots.size())
        m_Slots.push_back(std::make_unique<Slot>());
    Slot& slot = *m_Slots[m_Used++];
    slot.lightID = lightID;
    slot.entry = entry;
}

void ShadowMapCache::ReleaseAll()
{
    for (size_t i = 0; i < m_Used; ++i)
        if (m_Slots[i]->entry.shadowMap != nullptr && gShadowMapRelease != nullptr)
            gShadowMapRelease(m_Slots[i]->entry.shadowMap);
    m_Used = 0;
}

// ---- active lights ----

void ActiveLight::Setup(SharedLightData& data)
{
    *this = ActiveLight();
    // Pairs with the Release in ReleaseData. The reset above wipes lightData without releasing it,
    // so an ActiveLight that still holds data needs ReleaseData before it is set up again.
    data.Retain();
    lightData = &data;
    // This and the fields below are copies, so later changes to the shared data do not reach them
    // until the next Setup.
    bakingOutput = data.m_BakingOutput;
    shadowIndex = -1;
    castsShadowsInView = data.m_Shadows.m_Type != 0;
    onScreen = true;
    lightmapBakeState = GetLightLightmapBakeState(data);
    cullingMask = data.m_CullingMask;
    position = data.lightToWorld.GetPosition();
    range = data.GetRange();
    boundingSphere = Vector4f(position, range);
    boundsCenter = position;
    boundsExtents = Vector3f(range, range, range);
    // Starts with the full screen for both eyes.
    screenRects[0] = screenRects[1] = Vector4f(0, 0, 1, 1);
    hasCookie = data.hasCookie;
    cookieBinding = data.cookieBinding;
    renderMode = data.m_RenderMode;
    lightType = data.m_Type;
    // The weights add up to 1, so a white light with intensity 2 has a luminance of 2.
    luminance = data.m_Intensity * (0.3f * data.m_Color.r + 0.59f * data.m_Color.g + 0.11f * data.m_Color.b);
    fade = 1.0f;
}

// Clearing the pointer makes a second call harmless, so the reference is given back only once.
void ActiveLight::ReleaseData()
{
    if (lightData != nullptr)
        lightData->Release();
    lightData = nullptr;
}

// References are returned before the array is emptied, since the pointers to the shared data are
// gone afterwards. Any block built from these lights is invalid from here on.
void ActiveLights::Clear()
{
    for (ActiveLight& light : lights)
        light.ReleaseData();
    lights.clear();
    hasMainLight = false;
    numDirLights = numSpotLights = numPointLights = numOffScreenSpotLights = numOffScreenPointLights = 0;
    hasDirectionalShadows = hasDirectionalMixedMode2 = hasLocalMixedMode2 = false;
}
