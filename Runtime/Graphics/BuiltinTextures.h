#pragma once

// The small textures the engine generates when its graphics start (neutral colours, a flat
// normal map, ramps and lookup tables for lighting, random rotations, dither masks, one default
// per dimension), their getters, and the default and built-in shader texture values they fill.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Format/FormatEnums.h"

#include <cstdint>

class Texture;
class Texture2D;
class Cubemap;
class Texture3D;
class Texture2DArray;
class CubemapArray;

// Writes one texel of a generated texture at the pointer.
typedef void (*BuiltinTexelGenerator)(Texture2D* texture, uint8_t* texel, int x, int y, int width, int height);
enum BuiltinTexelUnit { kTexelUnitBytes, kTexelUnitWords16, kTexelUnitHalf, kTexelUnitHalf4 };

Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, BuiltinTexelGenerator generator, int colorSpace, bool mipmaps,
                                  BuiltinTexelUnit unit = kTexelUnitBytes);
Cubemap* CreateBuiltinCubemap(const char* name, uint32_t color);
Texture2D* CreateTexture2DObject(AwakeFromLoadMode mode, MemLabelId label);
Cubemap* CreateCubemapObject(AwakeFromLoadMode mode, MemLabelId label);
Texture3D* CreateTexture3DObject(AwakeFromLoadMode mode, MemLabelId label);
Texture2DArray* CreateTexture2DArrayObject(AwakeFromLoadMode mode, MemLabelId label);
CubemapArray* CreateCubemapArrayObject(AwakeFromLoadMode mode, MemLabelId label);

void InitializeBuiltinTextures();
void CleanupBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
TextureID GetBlackTextureID();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackCubeTextureID();
// The built-in texture of a name of the table ("ZolvaWhite" ...), null when not created.
Texture* GetBuiltinTextureByName(const char* name);

// One step of the random-rotation generator (xorshift128, seed state at program start).
uint32_t BuiltinTextureRandomStep();
