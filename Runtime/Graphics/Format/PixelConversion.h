#pragma once

// Row kernels that convert pixels between TextureFormats, the tables that pick them and the
// converter that runs one kernel, or two through an intermediate format. The blitter
// (ImageBlitter.h) chooses and runs them per row.

#include <cstdint>

#include "Runtime/Graphics/Format/FormatEnums.h"

struct ImageRef;

// What every kernel receives. Conversion kernels read count densely packed source pixels from
// src and write count pixels to dst. Scaling kernels read the rows src (upper) and src2 (lower)
// at the 16.16 fixed-point positions x, x + xStep, ...; yFraction is the weight of the lower row
// (16-bit fraction for integer kernels, a float in [0, 1) for float kernels). srcCount is the
// number of pixels in a source row: bilinear kernels clamp their right-hand neighbour to it
// instead of reading past the row.
struct PixelSpan
{
    uint8_t* dst;
    const uint8_t* src;
    const uint8_t* src2;
    uint8_t dstBytes;
    uint8_t srcBytes;
    uint64_t count;
    uint32_t x;
    uint32_t xStep;
    union
    {
        uint32_t yFraction;
        float yFractionFloat;
    };
    uint32_t srcCount;
};

typedef void (*PixelKernel)(const PixelSpan& span);

// A kernel with a faster form for whole groups of groupSize pixels (same pixels as perPixel).
struct GroupedKernel
{
    PixelKernel perPixel;
    PixelKernel group;
    uint32_t groupSize;
};

// Calls a kernel: kernel points at a PixelKernel (plain invoker) or a GroupedKernel (grouped).
typedef void (*KernelInvoker)(const void* kernel, const PixelSpan& span);
void InvokePlainKernel(const void* kernel, const PixelSpan& span);
void InvokeGroupedKernel(const void* kernel, const PixelSpan& span);

// A kernel and the way to call it; empty when kernel is null.
struct KernelChoice
{
    KernelInvoker invoke;
    const void* kernel;
};

struct PixelConverter
{
    bool twoStep;
    KernelInvoker invoke1;
    const void* kernel1;
    KernelInvoker invoke2;
    const void* kernel2;
    // One row of intermediate pixels owned by the converter (label NewDelete); its owner frees
    // it with FreePixelConverter.
    uint8_t* scratch;
    uint32_t capacity;
    uint32_t intermediateBytes;
};

// ARGBFloat, RHalf, RGHalf, RGBAHalf, RFloat, RGFloat, RGBAFloat, RGB9e5, RGBFloat.
bool IsFloatBlitFormat(TextureFormat format);

// The entry [src, dst] of a kernel table whose rows and columns follow list1 and list2.
KernelChoice FindPairKernel(TextureFormat src, const TextureFormat* list1, int count1, TextureFormat dst, const TextureFormat* list2, int count2, const PixelKernel* table);

// Integer to integer: the table's kernel, else two steps through ARGB32.
PixelConverter MakePixelConverter(TextureFormat src, TextureFormat dst);
PixelConverter MakeFloatToFloatConverter(TextureFormat src, TextureFormat dst);
PixelConverter MakeIntegerToFloatConverter(TextureFormat src, TextureFormat dst);
PixelConverter MakeFloatToIntegerConverter(TextureFormat src, TextureFormat dst);
// Picks one of the four by the formats' kinds.
PixelConverter MakeAnyPixelConverter(TextureFormat src, TextureFormat dst);
bool IsConverterComplete(const PixelConverter& converter);
void RunPixelConverter(PixelConverter& converter, const PixelSpan& span);
void FreePixelConverter(PixelConverter& converter);
// Converts min(heights) rows of min(widths) pixels from src into dst.
void ConvertImageRows(const ImageRef& dst, const ImageRef& src, PixelConverter& converter);

// Luminance weights: entry i is {trunc(i * 0.299), trunc(i * 0.587), trunc(i * 0.114), 0},
// computed in float. Built on first use.
struct LuminanceEntry
{
    uint8_t r, g, b, pad;
};
const LuminanceEntry* GetLuminanceTable();
