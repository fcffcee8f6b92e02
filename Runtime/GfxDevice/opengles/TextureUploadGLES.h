#pragma once

// Texture uploads of the GLES back end (every face, layer and level, with a CPU fallback for
// formats the GPU cannot sample), the texture-unit cache that binds textures and sampler objects,
// and sparse 2D textures with their tile table.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceGLES;
class GLInterfaceGLES;
struct TextureRecordGLES;

// Sampler key: bits 0-1 filter mode, 2-3 wrap U, 4-5 wrap V, 6-7 wrap W.
inline int MakeSamplerKeyGLES(int filter, int wrapU, int wrapV, int wrapW)
{
    return (filter & 3) | ((wrapU & 3) << 2) | ((wrapV & 3) << 4) | ((wrapW & 3) << 6);
}

// Binds through the texture-unit part of the device state cache.
void BindTextureUnitState(GfxDeviceGLES& device, DeviceStateGLES& state, uint32_t name, uint32_t target, int unit, int samplerKey);

// Whole textures of every dimension: faces (cubes, slice bytes apart) each hold their levels;
// 3D textures and arrays hold every slice per level. Returns the bytes uploaded (0 when the
// format has no samplable fallback).
size_t UploadTexture(GfxDeviceGLES& device, TextureRecordGLES& record, int format, const void* data, size_t sliceBytes, int width, int height,
                     int depth, int mipCount);
// A 2D sub-rectangle of one level.
void UploadTextureRegion2D(GfxDeviceGLES& device, uint32_t name, int format, const void* data, int x, int y, int mip, int width, int height);
// The format a texture of this format is stored in (the first samplable one of its fallbacks;
// 0 when none).
int EffectiveTextureFormatGLES(const GfxDeviceGLES& device, int format);
TextureRecordGLES* GetOrCreateTextureRecordWithTarget(GfxDeviceGLES& device, uint32_t target, TextureID texture);

// Sparse 2D textures.
struct SparseTextureInfo
{
    int width = 0, height = 0;
    int tileWidth = 1, tileHeight = 1;
    int sparseLevels = 0;
    int format = 0;
};
GfxSparseTileSize CreateSparseTextureStorage(GfxDeviceGLES& device, TextureID texture, int width, int height, int format, int mipCount);
bool ForgetSparseTexture(TextureID texture);
void UpdateSparseTile(GfxDeviceGLES& device, TextureID texture, int tileX, int tileY, int mip, const void* data);
// The tile table entry of a texture (false when it has none).
bool GetSparseTextureInfo(TextureID texture, SparseTextureInfo* info);

// What a native plug-in's texture-update callback receives (events 7 begin, 8 end).
struct TextureUpdateParamsGLES
{
    void* data;
    TextureID textureID;
    int32_t format;
    int32_t width, height;
    int32_t bytesPerPixel;
};
