#pragma once

// The shadow settings of the shadowed test scene, shared by its pixel tests and its benchmark:
// quality level 2 with hard shadows in two cascades (split at 0.45) out to 20 units, shadows
// built in, and every graphics tier on the forward path with cascaded maps. Free of the test
// framework, so that a benchmark can set up the same scene.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"

#include <cstddef>

inline void UseShadowSceneQuality(QualitySettings& quality)
{
    quality.m_CurrentQuality = 2;
    QualitySetting& level = quality.m_QualitySettings[size_t(quality.m_CurrentQuality)];
    level.shadows = 1;
    level.shadowResolution = 3;
    level.shadowProjection = 1;
    level.shadowCascades = 2;
    level.shadowDistance = 20.0f;
    level.shadowCascade2Split = 0.45f;
}

inline void UseShadowSceneBuild(BuildSettings& build)
{
    build.hasShadows = true;
    build.hasSoftShadows = true;
}

inline void UseShadowSceneTiers(GraphicsSettings& graphics)
{
    for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
    {
        graphics.GetTierSettings(tier).renderingPath = Camera::kRenderPathForward;
        graphics.GetTierSettings(tier).useCascadedShadowMaps = true;
    }
}
