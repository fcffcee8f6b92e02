#pragma once

// The project's quality levels: named records of rendering and streaming settings, one of which
// is current. At load the saved preference "ZolvaGraphicsQuality" wins over the stored index and
// out-of-range values are corrected.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/Word.h"

#include <vector>

struct QualityVector3
{
    DECLARE_SERIALIZE_NO_PPTR(Vector3f)
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct QualitySetting
{
    DECLARE_SERIALIZE_NO_PPTR(QualitySetting)

    core::string name = "Very Low";
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 0.33333334f;
    QualityVector3 shadowCascade4Split = {0.06666667f, 0.2f, 0.46666667f};
    int shadowmaskMode = 0;
    int blendWeights = 1;
    int textureQuality = 1;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    int vSyncCount = 0;
    float lodBias = 0.3f;
    int maximumLODLevel = 0;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f;
    int streamingMipmapsRenderersPerFrame = 512;
    int streamingMipmapsMaxLevelReduction = 2;
    int streamingMipmapsMaxFileIORequests = 1024;
    int particleRaycastBudget = 4;
    int asyncUploadTimeSlice = 2;
    int asyncUploadBufferSize = 4;
    float resolutionScalingFixedDPIFactor = 1.0f;

    // Brings every field into its range.
    void Clamp();
};

class QualitySettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    QualitySettings(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The six default levels, "Very Low" to "Ultra".
    static std::vector<QualitySetting> GetDefaultLevels();

    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    int GetLevelCount() const { return (int)m_QualitySettings.size(); }
    void ApplySettings(int previousIndex, bool checkChange);
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    void SetShadowDistance(float distance);

    std::vector<QualitySetting> m_QualitySettings;
    int m_StrippedMaximumLODLevel;
    int m_CurrentQuality;
};

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();

// Where the current level's settings go: the texture, level-of-detail and streaming systems fill
// these when they exist.
struct QualityApplyServices
{
    void (*setTextureSettings)(int anisotropicTextures, int textureQuality);
    void (*setLODSettings)(float bias, int maximumLevel);
    void (*setTextureStreaming)(bool active, double memoryBudgetBytes, int renderersPerFrame);
    void (*reapplyResolution)();
};
QualityApplyServices& GetQualityApplyServices();
// Reads the saved quality index (the default when none is saved); the preferences layer sets it.
typedef int (*QualityPreferenceReader)(const char* key, int defaultValue);
void SetQualityPreferenceReader(QualityPreferenceReader reader);
