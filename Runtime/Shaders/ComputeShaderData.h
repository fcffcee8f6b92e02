#pragma once

// The per-shader records of compute shaders that variant selection and constant setting work on:
// program variants per renderer and feature level, each with its kernels' parameter lists and its
// constant buffers, and the state of the constant-buffer values set so far.

#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

struct GpuProgram;
struct GfxComputeProgram;

// Asks ComputeVariantSelect for the running device's renderer, with approximate feature levels.
enum { kComputeRendererRunningDevice = 24 };

enum ComputeShaderParamType
{
    kComputeParamFloat = 0,
    kComputeParamInt = 1,
    kComputeParamBool = 4,
    kComputeParamUInt = 5
};

struct ComputeShaderParam
{
    int nameID;         // property name id
    int type;           // 1 and 4 integer, 5 unsigned, else float
    int offset;         // byte offset inside its constant buffer
    int arraySize;      // 0 when not an array
    int colCount;
    int rowCount;
};

struct ComputeShaderCB
{
    int nameID;
    int byteSize;
    dynamic_array<ComputeShaderParam> params;

    ComputeShaderCB() : nameID(-1), byteSize(0), params(kMemShader) {}
    explicit ComputeShaderCB(MemLabelId label) : nameID(-1), byteSize(0), params(label) {}
};

// A texture, buffer or random-write target a kernel reads or writes: its property name, where
// the program binds it and, for textures, the dimension it expects (-1: any).
struct ComputeShaderResource
{
    int nameID;
    int bindPoint;
    int dimension;
    // Buffers: where the hidden counter binds (-1: none).
    int counterBindPoint;
    // Random-write targets: a buffer rather than a texture.
    bool isBuffer;
};

// A kernel's program in one variant, the parameters it takes outside constant buffers and the
// resources it binds. cbBindPoints has one entry per constant buffer of the variant (negative:
// the kernel does not use that buffer).
struct ComputeShaderKernel
{
    int nameID;
    GpuProgram* program;
    // The device's program object; null when the kernel has no usable program.
    GfxComputeProgram* deviceProgram;
    dynamic_array<ComputeShaderParam> params;
    dynamic_array<ComputeShaderResource> textures;
    dynamic_array<ComputeShaderResource> buffers;
    dynamic_array<ComputeShaderResource> randomWrites;
    dynamic_array<int> cbBindPoints;

    ComputeShaderKernel() : ComputeShaderKernel(kMemShader) {}
    explicit ComputeShaderKernel(MemLabelId label)
        : nameID(-1), program(nullptr), deviceProgram(nullptr), params(label), textures(label), buffers(label), randomWrites(label), cbBindPoints(label) {}
};

struct ComputeProgramVariant
{
    int renderer;
    int featureLevel;
    dynamic_array<ComputeShaderKernel> kernels;
    dynamic_array<ComputeShaderCB> constantBuffers;
    bool resourcesResolved;

    ComputeProgramVariant() : renderer(0), featureLevel(0), kernels(kMemShader), constantBuffers(kMemShader), resourcesResolved(false) {}
    explicit ComputeProgramVariant(MemLabelId label)
        : renderer(0), featureLevel(0), kernels(label), constantBuffers(label), resourcesResolved(false) {}
};

struct GfxComputeConstantBuffer;

struct ComputeShaderData
{
    dynamic_array<ComputeProgramVariant> variants;
    // The uniforms still taking their values from a property sheet at every dispatch; names
    // whose values were set without conversion (explicitly) are taken out of this set.
    dynamic_array<int> nameSet;
    // Values of the current variant's constant buffers: one block, each buffer at its offset, and
    // whether each buffer changed since it was last uploaded.
    dynamic_array<uint8_t> cbMemory;
    dynamic_array<int> cbOffsets;
    dynamic_array<uint8_t> cbDirty;
    // The device's buffers for the value state (created at the first dispatch).
    dynamic_array<GfxComputeConstantBuffer*> cbHandles;
    // The variant the value state is laid out for (-1: none yet).
    int cbStateVariant;

    ComputeShaderData()
        : variants(kMemShader), nameSet(kMemShader), cbMemory(kMemShader), cbOffsets(kMemShader), cbDirty(kMemShader), cbHandles(kMemShader),
          cbStateVariant(-1) {}
};

// The variant for the renderer and feature level (kComputeRendererRunningDevice: the running
// device's, where an OpenGL-family device takes its level from the graphics caps and accepts the
// closest lower level of the same family); an empty entry is appended when none fits. The
// reference is valid until the next append.
ComputeProgramVariant& ComputeVariantSelect(ComputeShaderData& shader, int renderer, int featureLevel);

// Sets a constant of the current variant by property name id: into the first constant buffer
// that has it (marking the buffer dirty when the bytes change), else into every kernel program
// that takes it, through the graphics device. With convert set, the value holds floats that are
// converted for integer and unsigned parameters.
void SetComputeConstant(ComputeShaderData& shader, int nameID, int byteCount, const void* value, bool convert);

// Lays the value state out for the variant (all values zero, nothing dirty).
void PrepareComputeConstantBufferState(ComputeShaderData& shader, int variantIndex);
