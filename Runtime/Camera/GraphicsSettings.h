#pragma once

// The project-wide graphics configuration (manager 6): which shader serves each built-in
// rendering feature, the per-hardware-tier settings, the shader defines per compiler platform,
// the shader lists, the custom render pipeline asset, the transparency sort defaults of new
// cameras and the two light-intensity switches. Only loading writes it.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

class Shader;
class Material;
class MonoBehaviour;

// One built-in feature: off (mode 0) or served by m_Shader (1 built-in, 2 custom).
struct BuiltinShaderSettings
{
    DECLARE_SERIALIZE(BuiltinShaderSettings)
    enum Mode { kModeDisabled = 0, kModeBuiltin = 1, kModeCustom = 2 };

    PPtr<Shader> m_Shader;
    int32_t m_Mode = kModeBuiltin;
};

// The settings of one hardware tier.
struct TierGraphicsSettings
{
    DECLARE_SERIALIZE_NO_PPTR(TierGraphicsSettings)

    int32_t renderingPath = 0;      // 0 vertex-lit, 1 forward, 2 legacy deferred, 3 deferred
    int32_t hdrMode = 0;            // 1 half-float, 2 packed 11-11-10 float
    int32_t realtimeGICPUUsage = 0; // percent
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
};

// The 32 shader define bits of one tier; stored as a one-element array of unsigned ints.
struct ShaderDefineBits
{
    uint32_t bits = 0;
};

struct PlatformShaderDefines
{
    DECLARE_SERIALIZE_NO_PPTR(PlatformShaderDefines)

    int32_t shaderPlatform = 0;
    ShaderDefineBits defines_Tier1;
    ShaderDefineBits defines_Tier2;
    ShaderDefineBits defines_Tier3;
};

// A stored reference to a shader variant collection (the collections are not engine objects
// here, so the reference keeps only its id).
struct ShaderVariantCollectionRef
{
    static const char* GetTypeString() { return "PPtr<ShaderVariantCollection>"; }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTypeNameConversion() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtrFields(m_InstanceID, kTransferMetaReferenceFields); }

    InstanceID m_InstanceID = kInstanceIDNone;
};

class GraphicsSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(GraphicsSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Index of a built-in feature (GetBuiltinShaderSettings).
    enum BuiltinShaderType
    {
        kDeferredShading = 0,
        kDeferredReflections = 1,
        kLegacyDeferredLighting = 2,
        kScreenSpaceShadows = 3,
        kDepthNormals = 4,
        kMotionVectors = 5,
        kLightHalo = 6,
        kLensFlare = 7,
        kBuiltinShaderTypeCount = 8
    };
    enum { kTierCount = 3 };

    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    // Graphics start-up picks the platform's defines and warms the preloaded shaders up.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;

    // Any type outside the table gives the deferred setting.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int type) const;
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    // Tier index 0..2 (clamped); readers use the active tier (GetActiveGraphicsTier).
    const TierGraphicsSettings& GetTierSettings(int tier) const;
    TierGraphicsSettings& GetTierSettings(int tier);
    const TierGraphicsSettings& GetActiveTierSettings() const;
    const PPtr<MonoBehaviour>& GetCustomRenderPipeline() const { return m_CustomRenderPipeline; }
    void SetCustomRenderPipeline(const PPtr<MonoBehaviour>& asset) { m_CustomRenderPipeline = asset; }

    // The rendering path the tier gives a camera that follows the settings (-1), before the
    // camera's own fallbacks.
    int GetTierRenderingPath() const { return GetActiveTierSettings().renderingPath; }

    // Copies the first define record of the running device's shader compiler platform.
    void InitializeShaderDefinesForCurrentPlatform();
    void InitializeShaderDefinesForPlatform(int shaderPlatform);
    const PlatformShaderDefines& GetCurrentPlatformShaderDefines() const { return m_CurrentPlatformShaderDefines; }
    // Warms up every preloaded collection that resolves (see SetShaderVariantCollectionResolver).
    void WarmUpPreloadedShaders();

    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }

    dynamic_array<PPtr<Shader> >& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    dynamic_array<ShaderVariantCollectionRef>& GetPreloadedShaders() { return m_PreloadedShaders; }
    dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler() { return m_ShaderDefinesPerShaderCompiler; }
    const PPtr<Material>& GetSpritesDefaultMaterial() const { return m_SpritesDefaultMaterial; }

private:
    // Memory order: deferred, deferred reflections, screen-space shadows, legacy deferred,
    // motion vectors, depth normals, light halo, lens flare.
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<PPtr<Shader> > m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionRef> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    PPtr<MonoBehaviour> m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[kTierCount];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentPlatformShaderDefines;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity;
    bool m_LightsUseColorTemperature;
};

// The hardware tier (0..2) of the running device, set by the graphics start-up; every tier
// reader indexes with it.
int GetActiveGraphicsTier();
void SetActiveGraphicsTier(int tier);

GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsPtr();

// The setting's shader when it can serve the caller: null when the shader is missing (slot left
// alone) or has fewer passes than minPasses (error, slot left alone); otherwise the slot holds a
// material on that shader, made hidden (hide flags 61) when the slot was empty.
Shader* GetBuiltinShaderMaterial(const BuiltinShaderSettings& setting, Material*& slot, int minPasses);

// The lights' colour recomputation, installed by the light component: called with the current
// linear-intensity switch whenever loading changes either light switch.
void SetLightsFinalColorRefresh(void (*refresh)(bool lightsUseLinearIntensity));

// Resolves a preloaded collection reference and warms it up; installed by the owner of the
// collections (none: nothing is warmed up).
void SetShaderVariantCollectionWarmUp(bool (*warmUp)(InstanceID collection));
