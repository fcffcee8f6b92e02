/*
 * Chooses the first mip level to upload by lowering the requested skip until that level is large
 * enough, then raising it for the device's texture limit, and moves a byte offset and size past
 * the levels left out.
 */
#include "Runtime/GfxDevice/TextureUploadMipSelection.h"

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>

int ComputeFirstUploadMip(int requestedSkip, int mipCount, int width, int height, bool keepOneMore)
{
    const int last = std::max(0, mipCount - 1);
    int s = std::max(0, requestedSkip);
    bool reduced = false;
    // For 1024 x 256 and a request of 6, the height 256 >> 6 is 4, so s drops to 5, where the
    // level is 32 x 8; keepOneMore then gives 4.
    while (s >= 1)
    {
        if ((width >> s) >= 8 && (height >> s) >= 8)
        {
            reduced = true;
            break;
        }
        --s;
    }
    const int reached = s;
    if (keepOneMore && reduced)
        s -= 1;
    int i = std::min(last, s);
    int w = std::max(width >> reached, 1);
    int h = std::max(height >> reached, 1);
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    while (i < last && (w > maxSize || h > maxSize))
    {
        w = std::max(w >> 1, 1);
        h = std::max(h >> 1, 1);
        ++i;
    }
    return i;
}

bool SkipUploadMips(int requestedSkip, TextureFormat format, int mipCount, uint64_t& byteOffset, int& width, int& height, int& firstLevel, bool keepOneMore)
{
    const int first = ComputeFirstUploadMip(requestedSkip, mipCount, width, height, keepOneMore);
    firstLevel = first;
    for (int level = 0; level < first; ++level)
    {
        byteOffset += CalculateImageSize(width, height, format);
        width = std::max(width >> 1, 1);
        height = std::max(height >> 1, 1);
    }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // False when the chain ran out of levels before one fitted the device.
    return width <= maxSize && height <= maxSize;
}

TextureFormat GetDecompressionFormat(TextureFormat format)
{
    if (format == TextureFormat::BC6H && GetGraphicsCaps().IsFormatSupported(GraphicsFormat::RGBA16_SFloat, 0, 0))
        return TextureFormat::RGBAHalf;
    return TextureFormat::RGBA32;
}
