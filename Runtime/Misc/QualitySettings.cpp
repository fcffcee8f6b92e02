/*
 * Corrects the list of quality levels, chooses the current one and pushes its values to other
 * systems through callbacks. Transfer fills the list, CheckConsistency clamps each level and the
 * index, and AwakeFromLoad lets the saved preference replace the index before ApplySettings hands
 * the level out. GetCurrent indexes the list unchecked, so the list must be non-empty and the
 * index in range before ApplySettings or the shadow distance functions run. The callbacks and the
 * preference reader are shared by the whole program and should be set before the load that needs
 * them.
 */
#include "Runtime/Misc/QualitySettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>

ZOLVA_IMPLEMENT_CLASS(QualitySettings, 47, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)
INSTANTIATE_TEMPLATE_TRANSFER(QualitySettings)

namespace
{
    // All pointers start null and each is tested before its call, so levels can load while a
    // system is absent. Filling one in later sends nothing until ApplySettings runs again.
    QualityApplyServices gApply = {};
    QualityPreferenceReader gPreferences = nullptr;
}

template<class TransferFunction>
void QualityVector3::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(name);
    TRANSFER(pixelLightCount);
    TRANSFER(shadows);
    TRANSFER(shadowResolution);
    TRANSFER(shadowProjection);
    TRANSFER(shadowCascades);
    TRANSFER(shadowDistance);
    TRANSFER(shadowNearPlaneOffset);
    TRANSFER(shadowCascade2Split);
    TRANSFER(shadowCascade4Split);
    TRANSFER(shadowmaskMode);
    TRANSFER(blendWeights);
    TRANSFER(textureQuality);
    TRANSFER(anisotropicTextures);
    TRANSFER(antiAliasing);
    TRANSFER(softParticles);
    TRANSFER(softVegetation);
    TRANSFER(realtimeReflectionProbes);
    TRANSFER(billboardsFaceCameraPosition);
    transfer.Align();
    TRANSFER(vSyncCount);
    TRANSFER(lodBias);
    TRANSFER(maximumLODLevel);
    TRANSFER(streamingMipmapsActive);
    TRANSFER(streamingMipmapsAddAllCameras);
    // Two one-byte bools would leave the float after them off its boundary. The order of fields
    // and Align calls is the binary layout, so changing either breaks the reading of existing
    // data.
    transfer.Align();
    TRANSFER(streamingMipmapsMemoryBudget);
    TRANSFER(streamingMipmapsRenderersPerFrame);
    TRANSFER(streamingMipmapsMaxLevelReduction);
    TRANSFER(streamingMipmapsMaxFileIORequests);
    TRANSFER(particleRaycastBudget);
    TRANSFER(asyncUploadTimeSlice);
    TRANSFER(asyncUploadBufferSize);
    TRANSFER(resolutionScalingFixedDPIFactor);
    transfer.Align();
}

void QualitySetting::Clamp()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    // The result is 1, 2 or 4, the last two being the counts that have split fields: 0 becomes 1,
    // 3 drops to 2 and 9 becomes 4.
    shadowCascades = std::clamp(shadowCascades, 1, 4);
    if (shadowCascades == 3)
        shadowCascades = 2;
    // Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
    antiAliasing = antiAliasing < 2 ? 0 : antiAliasing < 4 ? 2 : antiAliasing < 8 ? 4 : 8;
    // Written as "not below 0" so that NaN becomes 0 too.
    if (!(shadowDistance >= 0.0f))
        shadowDistance = 0.0f;
    if (!(shadowNearPlaneOffset >= 0.0f))
        shadowNearPlaneOffset = 0.0f;
    blendWeights = std::clamp(blendWeights, 1, 4);
    if (blendWeights == 3)
        blendWeights = 2;
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 2);
    vSyncCount = std::clamp(vSyncCount, 0, 4);
    // Zero, negative and NaN values all fail this test, so the bias stays above zero.
    if (!(lodBias > 0.01f))
        lodBias = 0.01f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
    if (!(streamingMipmapsMemoryBudget >= 0.0f))
        streamingMipmapsMemoryBudget = 0.0f;
    // NaN has to be replaced before this step, because std::min(NaN, 4096) would return the NaN.
    streamingMipmapsMemoryBudget = std::min(streamingMipmapsMemoryBudget, 4096.0f);
    streamingMipmapsMaxLevelReduction = std::clamp(streamingMipmapsMaxLevelReduction, 1, 7);
    streamingMipmapsRenderersPerFrame = std::max(streamingMipmapsRenderersPerFrame, 1);
    streamingMipmapsMaxFileIORequests = std::max(streamingMipmapsMaxFileIORequests, 1);
}

// Column i of every table describes level i, so the tables must keep the same length and order.
// Level 3, "High", gets 2 pixel lights, 2 cascades, distance 40 and LOD bias 1. Fields without a
// table keep their initializers from QualitySetting.
std::vector<QualitySetting> QualitySettings::GetDefaultLevels()
{
    static const char* const kNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    static const int kPixelLights[6] = {0, 0, 1, 2, 3, 4};
    static const int kShadows[6] = {0, 0, 1, 2, 2, 2};
    static const int kShadowResolution[6] = {0, 0, 0, 1, 2, 2};
    static const int kCascades[6] = {1, 1, 1, 2, 2, 4};
    static const float kDistance[6] = {15, 20, 20, 40, 70, 150};
    static const int kShadowmask[6] = {0, 0, 0, 1, 1, 1};
    static const int kBlendWeights[6] = {1, 2, 2, 2, 4, 4};
    static const int kTextureQuality[6] = {1, 0, 0, 0, 0, 0};
    static const int kAnisotropic[6] = {0, 0, 1, 1, 2, 2};
    static const int kAntiAliasing[6] = {0, 0, 0, 0, 2, 2};
    static const int kVSync[6] = {0, 0, 1, 1, 1, 1};
    static const float kLodBias[6] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
    static const int kRaycast[6] = {4, 16, 64, 256, 1024, 4096};
    std::vector<QualitySetting> levels(6);
    for (int i = 0; i < 6; ++i)
    {
        QualitySetting& level = levels[i];
        level.name = kNames[i];
        level.pixelLightCount = kPixelLights[i];
        level.shadows = kShadows[i];
        level.shadowResolution = kShadowResolution[i];
        level.shadowCascades = kCascades[i];
        level.shadowDistance = kDistance[i];
        level.shadowmaskMode = kShadowmask[i];
        level.blendWeights = kBlendWeights[i];
        level.textureQuality = kTextureQuality[i];
        level.anisotropicTextures = kAnisotropic[i];
        level.antiAliasing = kAntiAliasing[i];
        level.vSyncCount = kVSync[i];
        level.softParticles = i >= 4;
        level.softVegetation = level.realtimeReflectionProbes = level.billboardsFaceCameraPosition = i >= 3;
        level.lodBias = kLodBias[i];
        level.particleRaycastBudget = kRaycast[i];
    }
    return levels;
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
    // Filling the list here makes index 0 valid, so GetCurrent works even before a read or Reset.
    m_QualitySettings = GetDefaultLevels();
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // The index is read before the list it points into, so it cannot be checked here.
    // CheckConsistency does that afterwards.
    TRANSFER(m_CurrentQuality);
    TRANSFER(m_QualitySettings);
    transfer.Align();
    TRANSFER(m_StrippedMaximumLODLevel);
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = GetDefaultLevels();
    // Selects "Ultra", the last default level. It must stay below the number of levels
    // GetDefaultLevels returns.
    m_CurrentQuality = 5;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Without this level the upper bound for the index below would be -1, and std::clamp is
    // undefined when its upper bound is under its lower one.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultLevels()[3]);
    for (QualitySetting& level : m_QualitySettings)
        level.Clamp();
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, (int)m_QualitySettings.size() - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A record built by code (not read) may not have been checked yet.
    if (m_QualitySettings.empty())
        CheckConsistency();
    // The stored index is passed as the default, so it survives when nothing is saved. A saved
    // index may exceed the list: 7 with six levels becomes 5.
    const int saved = gPreferences != nullptr ? gPreferences("ZolvaGraphicsQuality", m_CurrentQuality) : m_CurrentQuality;
    m_CurrentQuality = std::clamp(saved, 0, (int)m_QualitySettings.size() - 1);
    // There is no earlier level to compare with at load, so the resolution is not reapplied.
    ApplySettings(-1, false);
}

void QualitySettings::ApplySettings(int previousIndex, bool checkChange)
{
    const QualitySetting& level = GetCurrent();
    if (gApply.setTextureSettings != nullptr)
        gApply.setTextureSettings(level.anisotropicTextures, level.textureQuality);
    if (gApply.setLODSettings != nullptr)
    {
        // While the world plays, the stripped limit is a floor: a level value of 0 with a stripped
        // value of 2 gives 2.
        const int maximum = IsWorldPlaying() ? std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel) : level.maximumLODLevel;
        gApply.setLODSettings(level.lodBias, maximum);
    }
    // The double factors turn megabytes into bytes without integer overflow: the largest budget,
    // 4096, becomes 4294967296.
    if (gApply.setTextureStreaming != nullptr)
        gApply.setTextureStreaming(level.streamingMipmapsActive, level.streamingMipmapsMemoryBudget * 1024.0 * 1024.0,
                                   level.streamingMipmapsRenderersPerFrame);
    // The caller must already have changed m_CurrentQuality, since previousIndex names the level
    // being left. Going from "High" to "Very High" raises antiAliasing from 0 to 2 and reapplies
    // the resolution, while "Very Low" to "Low" changes neither value.
    if (checkChange && previousIndex >= 0 && previousIndex < (int)m_QualitySettings.size())
    {
        const QualitySetting& previous = m_QualitySettings[previousIndex];
        if ((previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount) && gApply.reapplyResolution != nullptr)
            gApply.reapplyResolution();
    }
}

void QualitySettings::SetShadowDistance(float distance)
{
    // Writes into the current level's own record, so the distance stays with that level after a
    // switch to another one.
    m_QualitySettings[m_CurrentQuality].shadowDistance = distance < 0.0f ? 0.0f : distance;
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings));
}

// Dereferences without a test, so call it only when the manager exists.
QualitySettings& GetQualitySettings() { return *GetQualitySettingsPtr(); }
QualityApplyServices& GetQualityApplyServices() { return gApply; }
void SetQualityPreferenceReader(QualityPreferenceReader reader) { gPreferences = reader; }
