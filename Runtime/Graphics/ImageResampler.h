#pragma once

// Separable resampling of images of interleaved channels: rows are decoded to floats, filtered
// horizontally, combined vertically and encoded back. 8-, 16-, 32-bit integer and float
// components, linear or sRGB data, an optional alpha channel, four edge modes, seven filters.

#include <cstddef>
#include <cstdint>

enum ResizeComponentType
{
    kResizeUInt8 = 0,
    kResizeUInt16 = 1,
    kResizeUInt32 = 2,
    kResizeFloat = 3,
};

enum ResizeFilter
{
    kResizeFilterDefault = 0, // Catmull-Rom when the axis is enlarged, else Mitchell
    kResizeFilterBox = 1,
    kResizeFilterTriangle = 2,
    kResizeFilterCubicBSpline = 3,
    kResizeFilterCatmullRom = 4,
    kResizeFilterMitchell = 5,
    kResizeFilterRescaledMitchell = 6,
};

enum ResizeEdge
{
    kResizeEdgeClamp = 1,
    kResizeEdgeReflect = 2,
    kResizeEdgeWrap = 3,
    kResizeEdgeZero = 4,
};

enum ResizeFlags
{
    kResizeAlphaPremultiplied = 1,  // alpha is already premultiplied
    kResizeAlphaUsesColorSpace = 2, // alpha is converted with the colour space like the colours
};

enum ResizeColorSpace
{
    kResizeLinear = 0,
    kResizeSRGB = 1,
};

// All work memory comes from one allocation.
struct ResizeAllocator
{
    void* (*allocate)(size_t size, void* userData);
    void (*free)(void* block, void* userData);
    void* userData;
};

// Row bytes 0 means channels x width x component size. False (output untouched) when channels
// exceed 64, a filter number exceeds 6, the alpha index is not below the channel count or the
// allocator fails.
bool ResizeImage(const void* input, int inputWidth, int inputHeight, int inputRowBytes, void* output, int outputWidth, int outputHeight, int outputRowBytes,
                 int channels, int alphaChannel, int flags, int componentType, int horizontalFilter, int verticalFilter, int horizontalEdge, int verticalEdge,
                 int colorSpace, const ResizeAllocator& allocator);

// The same over the source region (s0, t0)-(s1, t1) in normalized coordinates; transform, when
// given, holds the horizontal and vertical scale and shift in place of the region's.
bool ResizeImageRegion(const void* input, int inputWidth, int inputHeight, int inputRowBytes, void* output, int outputWidth, int outputHeight, int outputRowBytes,
                       float s0, float t0, float s1, float t1, const float* transform,
                       int channels, int alphaChannel, int flags, int componentType, int horizontalFilter, int verticalFilter, int horizontalEdge, int verticalEdge,
                       int colorSpace, const ResizeAllocator& allocator);
