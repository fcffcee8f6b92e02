#pragma once

// CPU decompression of compressed texture images: the test whether the device can sample a
// compressed format, the warning a device prints when it falls back, and the dispatcher that
// decodes one image (one mip level of one face) into an uncompressed destination. PVRTC is
// decoded here, ETC/ETC2/EAC by the block decoders of ETCDecompression.h, ASTC through the ASTC
// codec library (one decode context per block size, made on first use). DXT, BC4-BC7 and crunched
// data are not decoded.
//
// Nothing here knows the source size: callers check sources against CalculateImageSize and give
// destinations whose sides are the source sides brought up to whole blocks.

#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Format/TextureDecompressionEntry.h"

#include <cstdint>

// True when format is compressed and the device cannot sample its graphics format (linear row,
// or the sRGB row when colorSpace is 1 and the format has one).
bool IsCompressedFormatUnsupported(TextureFormat format, int colorSpace);

// Prints the console warning of the format's family.
void PrintUnsupportedFormatWarning(TextureFormat format);

// DecompressTextureFormat (declared with the format services, Format/TextureDecompressionEntry.h,
// and defined here) decodes one width x height image of srcFormat into dst (dstWidth x dstHeight
// pixels of dstFormat, rows at dstWidth times the pixel size). True when the source format was
// handled, also when the ETC decoders had no packing for dstFormat and wrote nothing; false, with
// nothing written, for every other source format.

// The same, for the texture-conversion code, which passes the mip level as well.
bool DecompressTextureFormatMip(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
    const void* src, int dstWidth, int dstHeight, void* dst, int mipLevel);

// The image-conversion entry of the format services: the same dispatcher.
bool DecompressImage(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const void* src,
    int dstWidth, int dstHeight, void* dst);

// Prints "ASTCenc: Internal error: File=%s Line=%d\n"; the ASTC layer reports codec failures here.
void ReportASTCInternalError(const char* file, int line);
