#pragma once

// The engine's one entry into the crunch kit (Platform/Crunch): unpacks every wanted mip level of
// every face of a crunched texture into one buffer of ordinary DXT or ETC blocks.

#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstddef>

// data, size: the crunched bytes; on success size becomes the byte size of the returned buffer,
// which the caller owns and frees with memoryLabel. format: the texture's format, replaced by the
// stream's block format when the stream names a known one (DXT1, DXT3, DXT5, ETC, ETC2 RGBA).
// mipCount, width, height describe level 0; imageCount is 1 (2D) or 6 (cube); levels from firstMip
// on are unpacked. Each face reserves a whole mip chain of the first unpacked level. Null, with an
// error logged, when the kit fails, when the stream is from an older encoder, or when firstMip is
// not below mipCount.
// The size services by the names the upload code uses for them.
inline uint64_t ComputeImageSize(int width, int height, TextureFormat format) { return CalculateImageSize(width, height, format); }
inline uint64_t ComputeMipChainSize(int width, int height, TextureFormat format) { return CalculateImageFullMipChainSize(width, height, format); }

void* DecompressCrunchedTexture(const void* data, size_t& size, TextureFormat& format, int mipCount, int width,
    int height, int imageCount, MemLabelId memoryLabel, int firstMip);

class SharedTextureData;
struct TextureDecodeTarget;

// Decrunches every image of the source (no levels skipped) into destination, which takes the
// source's width, height, mip count and image count and the unpacked block format. False, with
// "Decrunching failed." logged, when the data does not unpack.
bool DecrunchTextureData(SharedTextureData& destination, const TextureDecodeTarget& source);
bool DecrunchTextureData(SharedTextureData& destination, const SharedTextureData& source);
