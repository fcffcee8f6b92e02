#pragma once

// ZolvaEngine.RenderTexture and RenderTextureDescriptor: the layouts other script code and the
// tests share. The descriptor is copied byte for byte to and from the native render texture.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace ZolvaEngine
{
struct RenderTexture { Texture base; };

// Eleven 32-bit fields; the script side reads width, height, samples, volume depth and the
// depth-buffer index (an index into {0, 16, 24} bits). The rest is the native's.
struct RenderTextureDescriptor
{
    int32_t _width;
    int32_t _height;
    int32_t _msaaSamples;
    int32_t _volumeDepth;
    int32_t _graphicsFormat;
    int32_t _depthBufferBits;
    int32_t _dimension;
    int32_t _shadowSamplingMode;
    int32_t _vrUsage;
    uint32_t _flags;
    uint32_t _memoryless;
};
static_assert(sizeof(RenderTextureDescriptor) == 44, "the native descriptor is eleven 32-bit fields");
static_assert(offsetof(RenderTextureDescriptor, _depthBufferBits) == 20, "the depth-buffer index is the sixth field");

enum class RenderTextureFormat : int32_t
{
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Shadowmap = 3,
    RGB565 = 4,
    ARGB4444 = 5,
    ARGB1555 = 6,
    Default = 7,
};

// How a render texture reads and writes colours: by the colour space, always linear, always sRGB.
enum class RenderTextureReadWrite : int32_t
{
    Default = 0,
    Linear = 1,
    sRGB = 2,
};

// QualitySettings.activeColorSpace: 0 gamma, 1 linear.
constexpr int32_t kColorSpaceLinear = 1;

int32_t RenderTextureDescriptor_get_depthBufferBits(RenderTextureDescriptor* self);
void RenderTexture_ValidateRenderTextureDesc(RenderTextureDescriptor desc);
// The colour target draws and pixel reads go to (RenderTexture.active); null is the screen.
RenderTexture* RenderTexture_get_active();
void RenderTexture_set_active(RenderTexture* value);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_RenderTexture);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RenderTextureDescriptor);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RenderTextureFormat);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RenderTextureReadWrite);
