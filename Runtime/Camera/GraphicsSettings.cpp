/*
 * Serializes the project-wide graphics settings and answers queries on them by feature index,
 * hardware tier and compiler platform. When the engine's graphics come up, a registered callback
 * copies the define record matching the running renderer, then warms up the preloaded collections.
 * Two function pointers, installed from outside, let it refresh light colours after a load and
 * warm collections up; while one is unset, its step is skipped. The active tier is one
 * process-wide value rather than part of the settings object. A helper turns a feature's shader
 * into a material that is kept in the caller's slot and reused.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <atomic>

// The 32 define bits travel as a one-element "Array" of "unsigned int" under "fixed_bitset".
template<>
struct SerializeTraits<ShaderDefineBits>
{
    typedef ShaderDefineBits value_type;
    static const char* GetTypeString() { return "fixed_bitset"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }
    template<class TransferFunction>
    static void Transfer(ShaderDefineBits& data, TransferFunction& transfer)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        // The current bits go in first so that writing has its one element. Reading refills the
        // array: an empty one gives 0, and words after the first are ignored.
        words.push_back(data.bits);
        transfer.TransferSTLStyleArray(words, kNoTransferMetaFlags);
        if (transfer.IsReading())
            data.bits = words.empty() ? 0u : words[0];
    }
};

ZOLVA_IMPLEMENT_CLASS(GraphicsSettings, 30, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)
INSTANTIATE_TEMPLATE_TRANSFER(GraphicsSettings)

namespace
{
    constexpr int kHiddenDontSaveFlags = 61;
    constexpr TransferMetaFlags kSortAxisMeta = TransferMetaFlags(0x200000);

    // The setters store these pointers with release order and the users load them with acquire
    // order, so whatever the installer wrote beforehand is visible to the thread that makes the
    // call.
    std::atomic<void (*)(bool)> gLightsFinalColorRefresh{nullptr};
    std::atomic<bool (*)(InstanceID)> gCollectionWarmUp{nullptr};
    std::atomic<int> gActiveTier{0};

    // Runs once graphics are initialised because choosing the defines needs the renderer id from
    // the graphics caps. Does nothing when the settings manager does not exist.
    void OnGraphicsInitialized()
    {
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        {
            settings->InitializeShaderDefinesForCurrentPlatform();
            settings->WarmUpPreloadedShaders();
        }
    }
}

template<class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    // The mode is transferred before the shader, the reverse of the declaration order; the order
    // of these calls, not the struct layout, decides the order of the stored fields.
    TRANSFER(m_Mode);
    TRANSFER(m_Shader);
}

template<class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderingPath);
    TRANSFER(hdrMode);
    TRANSFER(realtimeGICPUUsage);
    TRANSFER(useCascadedShadowMaps);
    TRANSFER(prefer32BitShadowMaps);
    TRANSFER(enableLPPV);
    TRANSFER(useHDR);
    // Pads after the run of bools so that whatever is transferred next starts aligned.
    transfer.Align();
}

template<class TransferFunction>
void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    TRANSFER(shaderPlatform);
    TRANSFER(defines_Tier1);
    TRANSFER(defines_Tier2);
    TRANSFER(defines_Tier3);
    transfer.Align();
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_AlwaysIncludedShaders(label),
      m_PreloadedShaders(label),
      m_ShaderDefinesPerShaderCompiler(label),
      m_TransparencySortMode(0),
      m_TransparencySortAxis(0.0f, 0.0f, 1.0f),
      m_LightsUseLinearIntensity(false),
      m_LightsUseColorTemperature(false)
{
    // Tiers, defines and the chosen record start zeroed by their member initialisers, built-in
    // settings at mode 1 without a shader.
}

GraphicsSettings::~GraphicsSettings()
{
    m_ShaderDefinesPerShaderCompiler.clear_dealloc();
    m_PreloadedShaders.clear_dealloc();
    m_AlwaysIncludedShaders.clear_dealloc();
}

void GraphicsSettings::InitializeClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&OnGraphicsInitialized);
}

void GraphicsSettings::CleanupClass()
{
    // Must name the same function that InitializeClass registered, or the callback would stay
    // registered.
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&OnGraphicsInitialized);
}

void GraphicsSettings::Reset()
{
    Super::Reset();
    // Only the mode is reset here; the shader reference of each feature stays as it was. Index 0
    // reaches the deferred setting through the getter's default case.
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        GetBuiltinShaderSettings(type).m_Mode = BuiltinShaderSettings::kModeBuiltin;
    m_PreloadedShaders.clear_dealloc();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    // Both switches are remembered before the transfers overwrite them, so that the end of the
    // function can tell whether loading changed either one.
    const bool previousLinear = m_LightsUseLinearIntensity;
    const bool previousTemperature = m_LightsUseColorTemperature;

    TRANSFER(m_Deferred);
    TRANSFER(m_DeferredReflections);
    TRANSFER(m_ScreenSpaceShadows);
    TRANSFER(m_LegacyDeferred);
    TRANSFER(m_DepthNormals);
    TRANSFER(m_MotionVectors);
    TRANSFER(m_LightHalo);
    TRANSFER(m_LensFlare);
    TRANSFER(m_AlwaysIncludedShaders);
    TRANSFER(m_PreloadedShaders);
    TRANSFER(m_SpritesDefaultMaterial);
    TRANSFER(m_CustomRenderPipeline);
    TRANSFER(m_TransparencySortMode);
    // The axis travels through a local wrapper: it carries the present value when writing, and is
    // copied back to the member below only when reading.
    SerializedVector3f axis(m_TransparencySortAxis);
    transfer.Transfer(axis, "m_TransparencySortAxis", kSortAxisMeta);
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    TRANSFER(m_ShaderDefinesPerShaderCompiler);
    TRANSFER(m_LightsUseLinearIntensity);
    TRANSFER(m_LightsUseColorTemperature);

    // Everything below is for loading only; a write ends here with the object unchanged.
    if (!transfer.IsReading())
        return;
    m_TransparencySortAxis = axis.Get();
    // Data of version 10 and older meant neither switch.
    if (transfer.IsVersionSmallerOrEqual(10))
    {
        m_LightsUseLinearIntensity = false;
        m_LightsUseColorTemperature = false;
    }
    // Compared after the version rule above, so the final values count. For example, if linear
    // intensity was on and version 10 data is loaded, both switches end up false and
    // refresh(false) is called; if both were already off, nothing is called.
    if (previousLinear != m_LightsUseLinearIntensity || previousTemperature != m_LightsUseColorTemperature)
        if (void (*refresh)(bool) = gLightsFinalColorRefresh.load(std::memory_order_acquire))
            refresh(m_LightsUseLinearIntensity);
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type) const
{
    // Casting const away is sound here because the other overload only selects a member, and the
    // result is handed out as const again.
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSettings(type);
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    // The deferred setting has no case of its own: index 0 and every out-of-range value share the
    // default. A new feature therefore needs its own case, or it would silently read and write the
    // deferred setting.
    switch (type)
    {
        case kDeferredReflections: return m_DeferredReflections;
        case kLegacyDeferredLighting: return m_LegacyDeferred;
        case kScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kDepthNormals: return m_DepthNormals;
        case kMotionVectors: return m_MotionVectors;
        case kLightHalo: return m_LightHalo;
        case kLensFlare: return m_LensFlare;
        default: return m_Deferred;
    }
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier) const
{
    // An out-of-range tier gives the nearest valid one: -1 reads tier 0 and 7 reads tier 2.
    return m_TierSettings[std::clamp(tier, 0, kTierCount - 1)];
}

TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier)
{
    return m_TierSettings[std::clamp(tier, 0, kTierCount - 1)];
}

const TierGraphicsSettings& GraphicsSettings::GetActiveTierSettings() const
{
    return GetTierSettings(GetActiveGraphicsTier());
}

void GraphicsSettings::InitializeShaderDefinesForCurrentPlatform()
{
    InitializeShaderDefinesForPlatform(GetShaderCompilerPlatform(GetGraphicsCaps().rendererId));
}

void GraphicsSettings::InitializeShaderDefinesForPlatform(int shaderPlatform)
{
    // The first matching record wins and later duplicates are ignored. It is copied, so later
    // edits to the list do not reach the current record until this runs again. Without a match the
    // current record keeps its value, which is all zero at first.
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
        if (defines.shaderPlatform == shaderPlatform)
        {
            m_CurrentPlatformShaderDefines = defines;
            return;
        }
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    bool (*warmUp)(InstanceID) = gCollectionWarmUp.load(std::memory_order_acquire);
    if (warmUp == nullptr)
        return;
    // Empty references are skipped, and the result of each warm-up is ignored, so one failure does
    // not stop the rest.
    for (const ShaderVariantCollectionRef& collection : m_PreloadedShaders)
        if (collection.m_InstanceID != kInstanceIDNone)
            warmUp(collection.m_InstanceID);
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerFromContext(ManagerContext::kGraphicsSettings));
}

GraphicsSettings& GetGraphicsSettings()
{
    // The manager must exist, since the pointer is not checked; code that may run without it uses
    // GetGraphicsSettingsPtr and tests for null.
    return *GetGraphicsSettingsPtr();
}

Shader* GetBuiltinShaderMaterial(const BuiltinShaderSettings& setting, Material*& slot, int minPasses)
{
    Shader* shader = setting.m_Shader.Get();
    if (shader == nullptr)
        return nullptr;
    Glimra::RuntimeShader* runtime = shader->GetRuntimeShader();
    const bool hasSubShader = runtime != nullptr && runtime->GetSubShaderCount() > 0;
    // The sub-shader count is tested first, so the active sub-shader is only asked for when there
    // is one. With minPasses 2, a shader with one pass logs the error and returns null.
    if (!hasSubShader || runtime->GetActiveSubShader().m_PassCount < minPasses)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, shader->GetInstanceID(), "This custom render path shader needs to have at least %i passes.",
                        minPasses);
        return nullptr;
    }
    if (slot != nullptr)
    {
        // An existing material is kept and only moved to the new shader when the setting has
        // changed, so repeated calls with the same setting neither create a material nor set the
        // shader again.
        if (slot->GetShader() != shader)
            slot->SetShader(shader);
        return shader;
    }
    slot = Material::CreateMaterial(shader, kHiddenDontSaveFlags);
    return shader;
}

void SetLightsFinalColorRefresh(void (*refresh)(bool))
{
    gLightsFinalColorRefresh.store(refresh, std::memory_order_release);
}

void SetShaderVariantCollectionWarmUp(bool (*warmUp)(InstanceID))
{
    gCollectionWarmUp.store(warmUp, std::memory_order_release);
}

int GetActiveGraphicsTier()
{
    // Relaxed order is enough because the tier is a lone number with no other data published
    // through it.
    return gActiveTier.load(std::memory_order_relaxed);
}

void SetActiveGraphicsTier(int tier)
{
    // Clamped on the way in, so readers that index with the tier always get 0 to 2; storing 5
    // gives 2.
    gActiveTier.store(std::clamp(tier, 0, GraphicsSettings::kTierCount - 1), std::memory_order_relaxed);
}
