#pragma once

// ZolvaEngine.Texture and the texture classes built on it (layouts: the ZolvaEngine.Object layout,
// nothing added), with the members other script classes call directly: the format check that
// validating constructors run first, the error for pixel access to a texture without a CPU copy,
// and the texture-format numbers the constructors use.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include <cstdint>

namespace ZolvaEngine
{
struct Texture2D { Texture base; };
struct Texture3D { Texture base; };
struct Texture2DArray { Texture base; };

// Texture creation flags as the bindings take them: allocate a mip chain; the format is
// crunch-compressed.
enum : int32_t
{
    kTextureCreationFlagNone = 0,
    kTextureCreationFlagMipChain = 1,
    kTextureCreationFlagCrunch = 0x40,
};

// The legacy texture format of 32-bit RGBA, which the two-argument Texture2D constructor uses.
inline constexpr int32_t kTextureFormatRGBA32 = 4;

// True when the device supports the graphics format for the usage; otherwise logs an error naming
// the texture and the format (with the texture as context) and answers false.
bool Texture_ValidateFormat(Texture* self, int32_t format, int32_t usage);
// The ZolvaException that pixel access to a texture that is not readable raises.
ZolvaException* Texture_CreateNonReadableException(Texture* self, Texture* texture);
int32_t Texture_get_width(Texture* self);
int32_t Texture_get_height(Texture* self);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture3D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture2DArray);
