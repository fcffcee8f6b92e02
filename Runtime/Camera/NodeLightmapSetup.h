#pragma once

// Lightmap and shadow-mask state of a node before it is drawn: the lightmap keywords and the
// built-in lightmap textures, the HDR decode values, and the shadow-mask selector of a light.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;

// The textures of one lightmap entry (0: none).
struct LightmapEntryTextures
{
    TextureID color;
    TextureID direction;
    TextureID shadowMask;
};

// What the lightmap settings tell the draw: the entries and their kind.
struct LightmapSettingsData
{
    const LightmapEntryTextures* lightmaps = nullptr;
    int lightmapCount = 0;
    const LightmapEntryTextures* realtimeLightmaps = nullptr;
    int realtimeLightmapCount = 0;
    bool directional = false;
    int lightmapsMode = 0;
    bool realtimeDirectional = false;
    Vector4f hdrDecode{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f dynamicHdrDecode{1.0f, 1.0f, 0.0f, 0.0f};
};

// The part of a light the shadow-mask setup reads.
struct LightShadowMaskInfo
{
    int occlusionMaskChannel = -1;
    bool shadowMaskMode = false;  // a mixed light in shadow-mask mode
    bool subtractiveMixing = false;
};

// Keywords (and, unless keywordsOnly, the built-in textures) for the node's two lightmap
// indices; 0xFFFE and 0xFFFF mean no lightmap.
void SetupLightmaps(const LightmapSettingsData& settings, uint16_t lightmapIndex, uint16_t dynamicLightmapIndex, ShaderPassContext& context,
                    BuiltinShaderParamValues& builtins, bool keywordsOnly);
// "zolva_Lightmap_HDR" and "zolva_DynamicLightmap_HDR" in the context's sheet.
void SetLightmapDecodeValues(const LightmapSettingsData& settings, ShaderPassContext& context);
// The occlusion-mask selector, the shadow-mask keywords and texture for drawing one light.
void SetupLightShadowMask(bool shadowMixing, const LightShadowMaskInfo& light, const LightmapSettingsData& settings, uint16_t lightmapIndex,
                          ShaderPassContext& context, BuiltinShaderParamValues& builtins, TextureID whiteTexture);
