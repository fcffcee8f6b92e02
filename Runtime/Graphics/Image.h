#pragma once

// A view of CPU-side pixels owned by someone else: format, size, row distance and data. A view
// keeps its data pointer only for an uncompressed image format with positive sizes; otherwise it
// is empty, and operations on it do nothing.

#include <cstdint>

// Bytes per pixel of the uncompressed image formats (Alpha8 ... RGBFloat, RG16, R8, ABGR32,
// ARGB1555); 0 for every other format.
int GetImageFormatPixelBytes(int format);

struct ImageRef
{
    int32_t format;
    int32_t width;
    int32_t height;
    // Distance between the starts of two rows; negative for a bottom-up view.
    int32_t rowBytes;
    uint8_t* data;

    ImageRef() : format(0), width(0), height(0), rowBytes(0), data(nullptr) {}
    ImageRef(int imageWidth, int imageHeight, int imageRowBytes, int imageFormat, void* imageData);

    bool IsEmpty() const { return data == nullptr; }
    uint8_t* GetRowPtr(int y) const { return data + (intptr_t)y * rowBytes; }

    // The rectangle of this image starting at (x, y): an origin left of or above the image moves
    // to 0 with the size kept, and the far sides are cut at the image's edges.
    ImageRef GetSubImage(int x, int y, int subWidth, int subHeight) const;
};
static_assert(sizeof(ImageRef) == 24, "image views are 24 bytes");
