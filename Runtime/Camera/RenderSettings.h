#pragma once

// The scene's lighting environment (manager 24): fog, ambient light, the subtractive shadow
// colour, the skybox material, halo and flare strengths, the default spot cookie, the default
// reflection and the sun. Applying it pushes derived values into the global shader state (the
// global property sheet and keywords, and the device's built-in parameters).

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialization/TransferForward.h"

class Cubemap;
class GfxDevice;
class Light;
class Material;
class Texture2D;

class RenderSettings : public LevelGameManager
{
    ZOLVA_DECLARE_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum AmbientMode { kAmbientSkybox = 0, kAmbientTrilight = 1, kAmbientFlat = 3, kAmbientCustom = 4 };
    enum FogMode { kFogDisabled = 0, kFogLinear = 1, kFogExp = 2, kFogExp2 = 3 };

    RenderSettings(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Recomputes every derived value and pushes it into the global shader state.
    void ApplyRenderSettings();
    // The ambient built-in parameters for the coming camera render, on the current device.
    void SetupAmbient() const;
    void SetupAmbient(GfxDevice& device) const;

    // The sky colour (linear in a linear project) times 0.5, all four components.
    ColorRGBAf GetLightModelAmbient() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    Texture2D* GetDefaultSpotCookie() const;
    // Stores the switch and re-runs the fog update.
    void SetUseFog(bool fog);
    bool GetUseFog() const { return m_Fog; }
    // The light behind m_Sun when it resolves, else the main directional light.
    Light* GetSun() const;

    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    // The probe the last apply computed, for the render loops.
    const SphericalHarmonicsL2& GetEffectiveAmbientProbe() const { return m_EffectiveAmbientProbe; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    Material* GetSkyboxMaterial() const;

    // Fields, as serialized.
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    bool m_UseRadianceAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;

private:
    void UpdateEffectiveAmbientProbe();
    void UpdateFog();
    void UpdateIndirectSpecularColor();
    void LoadDefaultSpotCookieIfMissing();

    SphericalHarmonicsL2 m_EffectiveAmbientProbe;
};

RenderSettings& GetRenderSettings();
RenderSettings* GetRenderSettingsPtr();

// 1 - e^(-(distance * density)^2).
float CalculateFogFactorExp2(float distance, float density);

// Re-registers every light's halo and flare (selector 0), only halos (1) or only flares (2).
void UpdateAllLightHalosAndFlares(int selector);

// What the render settings hand to the light and reflection sides; each owner installs its
// entry, a missing one is skipped.
struct RenderSettingsServices
{
    // Walks the light manager's lights: selector 0 halo then flare, 1 halos, 2 flares.
    void (*updateLightHalosAndFlares)(int selector);
    // The reflection-probe manager's default reflection.
    void (*setDefaultReflection)(InstanceID cubemap, float intensity);
    // The light manager's main directional light.
    Light* (*getMainDirectionalLight)();
    // A light's colour as its shader input carries it (zero while lighting suppresses it).
    ColorRGBAf (*getLightShaderColor)(Light* light);
};
RenderSettingsServices& GetRenderSettingsServices();
