#pragma once

// The scene's lightmap settings (a level manager): its global-illumination settings and baked
// light probes.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"

// The global-illumination settings of a scene's lightmap settings.
struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    unsigned int m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
    // Realtime lightmaps are supported by the render pipeline and on for this scene.
    bool IsRealtimeLightmapsEnabled() const;
    // Realtime lightmaps are in use and the environment is lit by them: environment mode 0, or
    // no baked lightmaps to take the environment from.
    bool IsRealtimeEnvironmentLightingUsed() const;
};

class LightmapSettings : public LevelGameManager
{
    ZOLVA_DECLARE_CLASS(LightmapSettings, LevelGameManager)
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    // The scene's baked light probes (null: none).
    LightProbes* GetLightProbes() const { return m_LightProbes; }
    void SetLightProbes(LightProbes* probes) { m_LightProbes = probes; }

private:
    GISettings m_GISettings;
    PPtr<LightProbes> m_LightProbes;
};
