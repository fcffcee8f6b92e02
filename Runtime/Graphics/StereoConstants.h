#pragma once

// The constant buffers single-pass stereo rendering fills: names resolved to property ids during
// start-up, with their sizes in bytes. The device layer creates buffers of these names and sizes;
// program loading recognises the names among a program's constant buffers.

#include "Runtime/Shaders/FastPropertyName.h"

enum StereoConstantBufferKind
{
    kStereoGlobals = 0,
    kStereoGlobalsLeftRight,
    kStereoEyeIndex,
    kEyeIndexLeft,
    kEyeIndexRight,
    kStereoEyeIndices,
    kStereoEyeIndicesLeftRight,
    kDrawCallInfo,
    kStereoConstantBufferCount
};

struct StereoConstantBuffer
{
    const char* name;
    int size;
    FastPropertyName id;
};

const StereoConstantBuffer& GetStereoConstantBuffer(StereoConstantBufferKind kind);
// The kind of a constant buffer by its property id; -1 when it is not a stereo buffer.
int FindStereoConstantBuffer(FastPropertyName id);
