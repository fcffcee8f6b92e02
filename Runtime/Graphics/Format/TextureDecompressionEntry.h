#pragma once

// The software decompressors' dispatcher: decodes one width x height image of a compressed
// format into dstFormat (RGBA32 or, for BC6H, RGBAFloat); false when it does not handle the
// format. The image code reaches it through this declaration; it is null until the block decoders
// are linked in, and callers treat that as a format they cannot decode.

#include "Runtime/Graphics/Format/FormatEnums.h"

bool DecompressTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const void* srcData, int dstWidth, int dstHeight, void* dstData) __attribute__((weak));
