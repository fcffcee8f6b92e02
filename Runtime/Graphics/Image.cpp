#include "Runtime/Graphics/Image.h"

#include <algorithm>

int GetImageFormatPixelBytes(int format)
{
    // Indexed by format 0..23; then the few higher image formats.
    static const int8_t kPixelBytes[24] = {0, 1, 2, 3, 4, 4, 16, 2, 3, 0, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 4, 12};
    if (format >= 0 && format < 24)
        return kPixelBytes[format];
    switch (format)
    {
    case 62: return 2;   // RG16
    case 63: return 1;   // R8
    case 1000: return 4; // ABGR32
    case 1002: return 2; // ARGB1555
    default: return 0;
    }
}

ImageRef::ImageRef(int imageWidth, int imageHeight, int imageRowBytes, int imageFormat, void* imageData)
    : format(imageFormat), width(imageWidth), height(imageHeight), rowBytes(imageRowBytes), data(nullptr)
{
    if (imageWidth > 0 && imageHeight > 0 && GetImageFormatPixelBytes(imageFormat) > 0)
        data = (uint8_t*)imageData;
}

ImageRef ImageRef::GetSubImage(int x, int y, int subWidth, int subHeight) const
{
    if (IsEmpty())
        return ImageRef(0, 0, rowBytes, format, nullptr);
    const int x0 = std::clamp(x, 0, width);
    const int y0 = std::clamp(y, 0, height);
    const int w = std::max(0, (int)std::min<int64_t>((int64_t)x0 + subWidth, width) - x0);
    const int h = std::max(0, (int)std::min<int64_t>((int64_t)y0 + subHeight, height) - y0);
    return ImageRef(w, h, rowBytes, format, data + (intptr_t)x0 * GetImageFormatPixelBytes(format) + (intptr_t)y0 * rowBytes);
}
