/*
 * Holds a scene's fog, ambient, sky and reflection settings and turns them into the values that
 * shaders and the render loops read. Loaded data is upgraded in Transfer and brought into range in
 * CheckConsistency; ApplyRenderSettings then pushes the results into the global property sheet,
 * the shader keywords and the device's built-in parameters. It runs when the active settings awake
 * from a default load and again when the active scene changes. SetupAmbient is a separate step
 * that writes the ambient colours to a device, including the indirect specular colour that the
 * last apply worked out. Calls to the light and reflection side go through a table of function
 * pointers whose entries may be null.
 */
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"

#include "Runtime/Camera/LightManager.h"

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Math/SphericalHarmonicsL2Record.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/CubemapSH.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ZolvaPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZOLVA_IMPLEMENT_CLASS(RenderSettings, 104, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)
INSTANTIATE_TEMPLATE_TRANSFER(RenderSettings)

namespace
{
    // Zeroed at start, so an entry stays null until its owner installs it through
    // GetRenderSettingsServices. Code here tests the pointer before each call.
    RenderSettingsServices gServices = {};

    typedef SerializedSphericalHarmonicsL2 SerializedAmbientProbe;

    bool IsLinearProject() { return GetActiveColorSpace() == 1; }

    // Alpha is passed through unchanged; only red, green and blue are on the gamma curve.
    ColorRGBAf GammaToLinear(const ColorRGBAf& c)
    {
        return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    }
    // For values that shaders read in the project's own colour space. The ambient probe uses
    // GammaToLinear directly instead, because it is computed in linear space in both kinds of
    // project.
    ColorRGBAf GammaToLinearInLinearProject(const ColorRGBAf& c) { return IsLinearProject() ? GammaToLinear(c) : c; }

    // Writes a built-in vector parameter by name on the device.
    void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
    {
        int index = -1;
        if (LookupBuiltinVector(name, &index))
            device.GetBuiltinParamValues().SetVectorParam(index, value);
    }
    Vector4f ToVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }
    Vector4f Splat(float v) { return Vector4f(v, v, v, v); }

    // A null texture is bound as kInstanceIDNone, which still replaces whatever the property held
    // before.
    void SetGlobalTexture(ShaderPropertySheet& sheet, const char* name, Texture* texture)
    {
        TextureBindingInfo info = {};
        ResolveSavedTexture(texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone, info);
        FastTexturePropertyName record(PropertyNameToID(name));
        sheet.SetTextureFromBindingInfo(record, info);
    }
    void SetGlobalVector(ShaderPropertySheet& sheet, const char* name, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        sheet.SetVector(PropertyNameToID(name), v, 0);
    }

    // The nearest power of two; exactly half-way goes to the larger one.
    int NearestPowerOfTwo(int value)
    {
        if (value <= 1)
            return 1;
        int lower = 1;
        // Comparing with value / 2 rather than doubling first keeps lower from overflowing an int.
        while (lower <= value / 2)
            lower *= 2;
        // In 64 bits because twice the largest lower, 1 << 30, does not fit an int; the result is
        // capped at 1 << 30 for the same reason.
        const int64_t upper = int64_t(lower) * 2;
        return (value - lower) < (upper - value) ? lower : int(std::min<int64_t>(upper, 1 << 30));
    }

    // A face colour as bytes: clamp to 0..1, x 255, + 0.5.
    uint8_t ColorByte(float v)
    {
        // NaN fails the first comparison and becomes 0, so the cast to a byte stays defined. An
        // input of 0.5 gives 127.5 + 0.5 = 128.
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return uint8_t(c * 255.0f + 0.5f);
    }

    // The engine's cube faces (+X, -X, +Y, -Y, +Z, -Z): centre direction, then the directions
    // along a row (columns) and down the image (rows).
    struct CubeFaceBasis
    {
        Vector3f centre, column, row;
    };
    // The order must match faceColors in UpdateEffectiveAmbientProbe, where index 2 (+Y) takes the
    // sky colour and index 3 (-Y) the ground colour.
    const CubeFaceBasis kCubeFaces[6] = {
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)}, {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},   {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
        {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, -1, 0)},  {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, -1, 0)},
    };

    // Called on a scene change, when there may be no render settings in the manager context; then
    // nothing is pushed and the global state stays as it was.
    void ApplyActiveRenderSettings()
    {
        if (RenderSettings* settings = GetRenderSettingsPtr())
            settings->ApplyRenderSettings();
    }
}

// The same defaults are repeated in Reset, so a change to one belongs in both. The object
// references start out empty here, and the spot cookie is looked up later, by Reset or
// ApplyRenderSettings.
RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f),
      m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f),
      m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f),
      m_AmbientIntensity(1.0f),
      m_AmbientMode(kAmbientSkybox),
      m_SubtractiveShadowColor(0.42f, 0.478f, 0.627f, 1.0f),
      m_UseRadianceAmbientProbe(false),
      m_HaloStrength(0.5f),
      m_FlareStrength(1.0f),
      m_FlareFadeSpeed(3.0f),
      m_Fog(false),
      m_FogMode(kFogExp2),
      m_FogColor(0.5f, 0.5f, 0.5f, 1.0f),
      m_LinearFogStart(0.0f),
      m_LinearFogEnd(300.0f),
      m_FogDensity(0.01f),
      m_ReflectionIntensity(1.0f),
      m_DefaultReflectionMode(0),
      m_DefaultReflectionResolution(128),
      m_ReflectionBounces(1),
      m_IndirectSpecularColor(0.0f, 0.0f, 0.0f, 1.0f)
{
    m_AmbientProbe.SetZero();
    m_EffectiveAmbientProbe.SetZero();
}

void RenderSettings::InitializeClass()
{
    // Lets data saved under older field names be found. m_AmbientLight is itself no longer a
    // field: only the version 1 step in Transfer reads it.
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    GlobalCallbacks::Get().activeSceneChanged.Register(&ApplyActiveRenderSettings);
    // The sky meshes go with the loaded data.
    GlobalCallbacks::Get().afterCleanupAllObjects.Register(&ReleaseSkyboxMeshes);
    InitializeLightManager();
    InitializeReflectionProbes();
}

void RenderSettings::CleanupClass()
{
    // The callbacks must be unregistered with the same function pointers that InitializeClass
    // registered.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&ApplyActiveRenderSettings);
    GlobalCallbacks::Get().afterCleanupAllObjects.Unregister(&ReleaseSkyboxMeshes);
    CleanupLightManager();
    CleanupReflectionProbes();
}

void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_UseRadianceAmbientProbe = false;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie = PPtr<Texture2D>();
    // The reference was just cleared, so this looks the built-in cookie up afresh; it stays empty
    // when lookups are not allowed or the table does not list it.
    LoadDefaultSpotCookieIfMissing();
    m_HaloTexture = PPtr<Texture2D>();
    m_SkyboxMaterial = PPtr<Material>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    m_Sun = PPtr<Light>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as "not below" so that NaN is brought into range too.
    m_FogDensity = m_FogDensity >= 0.0f ? std::min(m_FogDensity, 1.0f) : 0.0f;
    m_HaloStrength = m_HaloStrength >= 0.0f ? std::min(m_HaloStrength, 1.0f) : 0.0f;
    // Rounding comes before clamping. Both limits are powers of two, so the result is one as well:
    // 100 becomes 128, and 0 becomes 1 and then 16.
    m_DefaultReflectionResolution = std::clamp(NearestPowerOfTwo(m_DefaultReflectionResolution), 16, 2048);
    // An inverted range is collapsed to a thin one: start 5 and end 2 give an end of about 5.01.
    // Equal values pass through, and UpdateFog copes with the zero range.
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Settings that are not the current manager must not overwrite the global shader state. They
    // are applied by the scene-change callback once they become the active ones.
    if (mode == kAwakeFromLoadDefault && GetManagerPtrFromContext(ManagerContext::kRenderSettings) == this)
        ApplyRenderSettings();
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the transfers below is the stored layout. A new or changed field needs a higher
    // version here and an upgrade step at the end, and each Align after bools has to stay where it
    // is.
    transfer.SetVersion(9);
    TRANSFER(m_Fog);
    transfer.Align();
    TRANSFER(m_FogColor);
    TRANSFER(m_FogMode);
    TRANSFER(m_FogDensity);
    TRANSFER(m_LinearFogStart);
    TRANSFER(m_LinearFogEnd);
    TRANSFER(m_AmbientSkyColor);
    TRANSFER(m_AmbientEquatorColor);
    TRANSFER(m_AmbientGroundColor);
    TRANSFER(m_AmbientIntensity);
    TRANSFER(m_AmbientMode);
    transfer.Align();
    TRANSFER(m_SubtractiveShadowColor);
    TRANSFER(m_SkyboxMaterial);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_FlareFadeSpeed);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
    TRANSFER(m_DefaultReflectionMode);
    TRANSFER(m_DefaultReflectionResolution);
    TRANSFER(m_ReflectionBounces);
    TRANSFER(m_ReflectionIntensity);
    TRANSFER(m_CustomReflection);
    // The probe goes through a wrapper that holds a copy, so the member takes the loaded value
    // only in the assignment after the reading test.
    SerializedAmbientProbe probe{m_AmbientProbe};
    transfer.Transfer(probe, "m_AmbientProbe");
    TRANSFER(m_GeneratedSkyboxReflection);
    TRANSFER(m_Sun);
    TRANSFER(m_IndirectSpecularColor);
    TRANSFER(m_UseRadianceAmbientProbe);
    transfer.Align();
    // Writing ends here, since data is written in the current layout and the upgrade steps would
    // alter live values.
    if (!transfer.IsReading())
        return;
    m_AmbientProbe = probe.value;

    // Older layouts, oldest step first.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientFlat;
    }
    // Flat mode in these versions took its colour from the equator field, while
    // UpdateEffectiveAmbientProbe uses the sky field. For version 1 data both are already equal,
    // so this changes nothing.
    if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    // Must run before the version 6 step, which multiplies the colours by the intensity converted
    // here. The ambient intensity is converted only in a linear project and outside trilight mode,
    // the reflection intensity in both kinds of project.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        if (m_AmbientMode != kAmbientTrilight && IsLinearProject())
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
    // The intensity is folded into the colours because the colour-based ambient modes no longer
    // read it; only skybox mode still scales by it.
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        m_AmbientSkyColor = m_AmbientSkyColor * m_AmbientIntensity;
        m_AmbientEquatorColor = m_AmbientEquatorColor * m_AmbientIntensity;
        m_AmbientGroundColor = m_AmbientGroundColor * m_AmbientIntensity;
    }
    if (transfer.IsVersionSmallerOrEqual(7))
        transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
    // Keeps older scenes on the cube face projection in UpdateEffectiveAmbientProbe, so their
    // ambient light does not change.
    if (transfer.IsVersionSmallerOrEqual(8))
        m_UseRadianceAmbientProbe = false;
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial.Get();
}

Texture2D* RenderSettings::GetDefaultSpotCookie() const
{
    return m_SpotCookie.Get();
}

void RenderSettings::LoadDefaultSpotCookieIfMissing()
{
    if (m_SpotCookie.Get() != nullptr)
        return;
    // Looked up only when the built-in table lists it: a missing cookie is not an error.
    m_SpotCookie = PPtr<Texture2D>();
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (!resources.AreLookupsAllowed())
        return;
    // The type is tested as well as the name, so an entry of another kind that shares the name is
    // passed over.
    for (const BuiltinResourceManager::Resource& entry : resources.GetResources())
        if (entry.type != nullptr && entry.type->IsDerivedFrom(TypeOf<Texture2D>()) && std::strcmp(entry.name, "Soft.psd") == 0)
        {
            m_SpotCookie = GetBuiltinResource<Texture2D>("Soft.psd");
            return;
        }
}

// May return null, when m_Sun does not resolve and there is either no installed service or no main
// light.
Light* RenderSettings::GetSun() const
{
    if (Light* sun = m_Sun.Get())
        return sun;
    return gServices.getMainDirectionalLight != nullptr ? gServices.getMainDirectionalLight() : nullptr;
}

ColorRGBAf RenderSettings::GetLightModelAmbient() const
{
    return GammaToLinearInLinearProject(m_AmbientSkyColor) * 0.5f;
}

void RenderSettings::ApplyRenderSettings()
{
    // Puts the per-light globals into a neutral state: white textures, a black light colour and
    // zero lightmap decode values. The state may not exist yet, in which case these writes are
    // skipped and the rest of the apply still runs.
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
    {
        ShaderPropertySheet& sheet = state->sheet;
        SetGlobalTexture(sheet, "_LightTextureB0", GetAttenuationTexture());
        SetGlobalTexture(sheet, "_LightTexture0", GetWhiteTexture());
        SetGlobalTexture(sheet, "_ShadowMapTexture", GetWhiteTexture());
        sheet.SetFloat(PropertyNameToID("_LightAsQuad"), 0, 0.0f);
        SetGlobalVector(sheet, "_LightPos", 0, 0, 0, 1);
        SetGlobalVector(sheet, "_LightDir", 0, 0, 1, 0);
        SetGlobalVector(sheet, "_LightColor", 0, 0, 0, 0);
        SetGlobalVector(sheet, "zolva_Lightmap_HDR", 0, 0, 0, 0);
        SetGlobalVector(sheet, "zolva_DynamicLightmap_HDR", 0, 0, 0, 0);
    }
    LoadDefaultSpotCookieIfMissing();
    UpdateEffectiveAmbientProbe();
    UpdateFog();
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
    {
        Texture2D* halo = m_HaloTexture.Get();
        SetGlobalTexture(state->sheet, "_HaloFalloff", halo != nullptr ? static_cast<Texture*>(halo) : static_cast<Texture*>(GetHaloTexture()));
    }
    UpdateAllLightHalosAndFlares(0);
    // Mode 0 uses the reflection generated from the skybox, any other value the custom cubemap.
    // What is handed on is an instance ID, so an empty reference is passed too and replaces the
    // previous default.
    const PPtr<Cubemap>& reflection = m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection;
    if (gServices.setDefaultReflection != nullptr)
        gServices.setDefaultReflection(reflection.GetInstanceID(), m_ReflectionIntensity);
    // Updates the member alone; the device sees the new colour at the next SetupAmbient.
    UpdateIndirectSpecularColor();
}

void RenderSettings::UpdateEffectiveAmbientProbe()
{
    SphericalHarmonicsL2& probe = m_EffectiveAmbientProbe;
    // In skybox mode the stored probe is scaled by the intensity, which is a gamma value and is
    // made linear first. Without a skybox material the mode falls through to the colours below and
    // acts like flat mode.
    if (m_AmbientMode == kAmbientSkybox && GetSkyboxMaterial() != nullptr)
    {
        probe.SetZero();
        probe.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    // A custom probe is taken as it stands, without the ambient intensity.
    if (m_AmbientMode == kAmbientCustom)
    {
        probe = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = GammaToLinear(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinear(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinear(m_AmbientGroundColor);
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
        equator = ground = sky;
    probe.SetZero();
    if (m_UseRadianceAmbientProbe)
    {
        // Equator light everywhere, plus the difference to the sky from above and to the ground
        // from below. A difference may be negative, which darkens that side when the sky or ground
        // is dimmer than the equator.
        probe.AddAmbient(equator);
        probe.AddDirectionalLight(Vector3f(0, 1, 0), sky - equator);
        probe.AddDirectionalLight(Vector3f(0, -1, 0), ground - equator);
        return;
    }
    // The other path projects a small cube map of solid faces. Its colours pass through bytes, so
    // components above 1 are cut to 1 here, while the radiance path above keeps them.
    const ColorRGBAf faceColors[6] = {equator, equator, sky, ground, equator, equator};
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf& c = faceColors[face];
        // ARGB32 texels: alpha, red, green, blue.
        const uint8_t texel[4] = {ColorByte(c.a), ColorByte(c.r), ColorByte(c.g), ColorByte(c.b)};
        uint8_t image[2 * 2 * 4];
        for (int i = 0; i < 4; ++i)
            std::memcpy(image + i * 4, texel, 4);
        // Each face is a 2 x 2 image of 4-byte texels, hence a row of 8 bytes and 16 bytes in all.
        // The probe was zeroed before the loop so that it holds just the sum of the six faces.
        ProjectCubemapFaceToSH(probe, int(TextureFormat::ARGB32), 2, 2 * 4, image, 0, kCubeFaces[face].column, kCubeFaces[face].row,
                               kCubeFaces[face].centre, false);
    }
}

void RenderSettings::UpdateFog()
{
    // Fog counts as off when the switch is off or when the stored mode is itself kFogDisabled.
    // Shaders then get a far range and zero density instead of stale values.
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogDisabled)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        // The range is left at 0 outside linear mode, which makes the inverse 0 too. The threshold
        // also guards the division when start and end coincide.
        const float range = mode == kFogLinear ? end - start : 0.0f;
        const float inverse = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        // The last two components turn a distance into a linear factor: distance * z + w equals
        // (end - distance) / range. With start 0 and end 300, z is about -0.00333 and w is 1, so a
        // distance of 150 gives 0.5.
        params = Vector4f(density * 1.2011224f, density * 1.442695f, mode == kFogLinear ? -inverse : 0.0f, mode == kFogLinear ? end * inverse : 0.0f);
    }
    if (GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr)
    {
        SetBuiltinVector(*device, "zolva_FogStart", Splat(start));
        SetBuiltinVector(*device, "zolva_FogEnd", Splat(end));
        SetBuiltinVector(*device, "zolva_FogDensity", Splat(density));
        SetBuiltinVector(*device, "zolva_FogParams", params);
        SetBuiltinVector(*device, "zolva_FogColor", ToVector(GammaToLinearInLinearProject(m_FogColor)));
        device->GetBuiltinParamValues().dirty = true;
    }
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
    {
        // All three are cleared first so that at most one fog keyword is on, whichever mode was
        // active before. This part runs even without a graphics device.
        state->keywords.Disable(kShaderKeywordFogLinear);
        state->keywords.Disable(kShaderKeywordFogExp);
        state->keywords.Disable(kShaderKeywordFogExp2);
        if (mode == kFogLinear)
            state->keywords.Enable(kShaderKeywordFogLinear);
        else if (mode == kFogExp)
            state->keywords.Enable(kShaderKeywordFogExp);
        else if (mode == kFogExp2)
            state->keywords.Enable(kShaderKeywordFogExp2);
    }
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    // With no skybox there is nothing to reflect, so the colour is black; alpha is 1 here rather
    // than the reflection intensity.
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float rgb[3];
    for (int c = 0; c < 3; ++c)
    {
        // Takes the first coefficient of each channel, the probe's constant term, as an average
        // sky colour. It reads the stored probe, not the effective one, so the ambient intensity
        // has no influence. The probe is linear, hence the conversion in a gamma project.
        rgb[c] = m_AmbientProbe.GetCoefficient(c, 0) * m_ReflectionIntensity;
        if (!IsLinearProject())
            rgb[c] = LinearToGammaSpace(rgb[c]);
    }
    // Alpha carries the reflection intensity, not an opacity.
    m_IndirectSpecularColor = ColorRGBAf(rgb[0], rgb[1], rgb[2], m_ReflectionIntensity);
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    UpdateFog();
}

void RenderSettings::SetupAmbient() const
{
    if (IsGfxDevice())
        SetupAmbient(GetGfxDevice());
}

void RenderSettings::SetupAmbient(GfxDevice& device) const
{
    SetBuiltinVector(device, "glstate_lightmodel_ambient", ToVector(GetLightModelAmbient()));
    SetBuiltinVector(device, "zolva_AmbientSky", ToVector(GammaToLinearInLinearProject(m_AmbientSkyColor)));
    SetBuiltinVector(device, "zolva_AmbientEquator", ToVector(GammaToLinearInLinearProject(m_AmbientEquatorColor)));
    SetBuiltinVector(device, "zolva_AmbientGround", ToVector(GammaToLinearInLinearProject(m_AmbientGroundColor)));
    SetBuiltinVector(device, "zolva_IndirectSpecColor", ToVector(m_IndirectSpecularColor));
    SetBuiltinVector(device, "zolva_ShadowColor", ToVector(GammaToLinearInLinearProject(m_SubtractiveShadowColor)));
    // Set once after the whole batch, since SetBuiltinVector does not mark the values as changed.
    device.GetBuiltinParamValues().dirty = true;
}

RenderSettings* GetRenderSettingsPtr()
{
    return static_cast<RenderSettings*>(GetManagerPtrFromContext(ManagerContext::kRenderSettings));
}

// Dereferences without a test, so it may be called only while render settings are registered in
// the manager context; otherwise use GetRenderSettingsPtr and check for null.
RenderSettings& GetRenderSettings()
{
    return *GetRenderSettingsPtr();
}

float CalculateFogFactorExp2(float distance, float density)
{
    const float x = distance * density;
    return 1.0f - std::exp(-(x * x));
}

void UpdateAllLightHalosAndFlares(int selector)
{
    if (gServices.updateLightHalosAndFlares != nullptr)
        gServices.updateLightHalosAndFlares(selector);
}

RenderSettingsServices& GetRenderSettingsServices()
{
    return gServices;
}
