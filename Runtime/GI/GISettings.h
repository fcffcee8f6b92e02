#pragma once

// The global-illumination settings of a scene's lightmap settings.

#include "Runtime/Serialization/TransferForward.h"

struct GISettings
{
    DECLARE_SERIALIZE_NO_PPTR(GISettings)

    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    unsigned int m_EnvironmentLightingMode = 0;  // 0 realtime environment lighting, 1 baked
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
    // Realtime lightmaps are supported by the render pipeline and on for this scene.
    bool IsRealtimeLightmapsEnabled() const;
    // Realtime lightmaps are in use and the environment is lit by them: environment mode 0, or
    // no baked lightmaps to take the environment from.
    bool IsRealtimeEnvironmentLightingUsed() const;
};
