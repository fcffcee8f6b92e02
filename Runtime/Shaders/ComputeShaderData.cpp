/*
 * Picks the program variant a compute shader runs with and stores constant values for it. A
 * constant set by name first selects the running device's variant, then makes sure the value block
 * in ComputeShaderData is laid out for that variant, and then writes into that block or, failing a
 * match, goes straight to the device per kernel. Selection can append to the variant list, so
 * variants are remembered by index rather than by reference. Changing to another variant lays the
 * block out afresh and drops the values it held.
 */
#include "Runtime/Shaders/ComputeShaderData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
    bool IsOpenGLFamily(int renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    }

    ComputeProgramVariant& AppendVariant(ComputeShaderData& shader, int renderer, int featureLevel)
    {
        ComputeProgramVariant& variant = shader.variants.push_back();
        variant.renderer = renderer;
        variant.featureLevel = featureLevel;
        return variant;
    }

    // Truncating conversions that saturate instead of overflowing.
    int32_t FloatToInt(float f)
    {
        // The negated comparison also catches NaN, which becomes 0.
        if (!(f > -2147483648.0f))
            return f != f ? 0 : INT32_MIN;
        // The bound is 2^31 because INT32_MAX itself has no exact float; casting a float this
        // large would be undefined.
        if (f >= 2147483648.0f)
            return INT32_MAX;
        return (int32_t)f;
    }

    uint32_t FloatToUInt(float f)
    {
        // NaN, zero and all negatives fail the comparison and give 0.
        if (!(f > 0.0f))
            return 0;
        if (f >= 4294967296.0f)
            return UINT32_MAX;
        return (uint32_t)f;
    }

    // Bytes a parameter occupies in its constant buffer.
    int ParamByteSize(const ComputeShaderParam& param)
    {
        // Each matrix row takes a 16-byte slot: 3 rows in an array of 2 take 96 bytes.
        if (param.colCount >= 2)
            return 16 * param.rowCount * (param.arraySize > 0 ? param.arraySize : 1);
        if (param.arraySize <= 0)
            return 4 * param.rowCount;
        // Array elements are 16 bytes apart whatever their row count, so 5 scalars count as 80
        // bytes, while a lone 3-row vector is 12.
        return 16 * param.arraySize;
    }
}

ComputeProgramVariant& ComputeVariantSelect(ComputeShaderData& shader, int renderer, int featureLevel)
{
    bool approximate = false;
    int minLevel = 0;
    int maxLevel = 0;
    if (renderer == kComputeRendererRunningDevice)
    {
        renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : (int)kGfxRendererNull;
        approximate = true;
        if (IsOpenGLFamily(renderer))
        {
            featureLevel = GetGraphicsCaps().gles.featureLevel;
            // Levels 1 to 4 and 5 to 12 are separate ranges, and a fallback never crosses from one
            // into the other.
            if (featureLevel >= 1 && featureLevel <= 4)
            {
                minLevel = 1;
                maxLevel = 4;
            }
            else
            {
                minLevel = 5;
                maxLevel = 12;
            }
        }
    }

    dynamic_array<ComputeProgramVariant>& variants = shader.variants;
    if (IsOpenGLFamily(renderer))
    {
        for (size_t i = 0; i < variants.size(); ++i)
        {
            if (variants[i].renderer == renderer && variants[i].featureLevel == featureLevel)
                return variants[i];
        }
        if (approximate)
        {
            int best = -1;
            for (size_t i = 0; i < variants.size(); ++i)
            {
                const ComputeProgramVariant& v = variants[i];
                // Equal levels were already handled by the exact pass, so only lower ones remain.
                // At device level 7 with variants at 3, 5 and 6, the 3 is out of range and 6 wins.
                if (v.renderer != renderer || v.featureLevel < minLevel || v.featureLevel > maxLevel || v.featureLevel >= featureLevel)
                    continue;
                if (best < 0 || v.featureLevel > variants[(size_t)best].featureLevel)
                    best = (int)i;
            }
            if (best >= 0)
                return variants[(size_t)best];
        }
    }
    else
    {
        // Outside the OpenGL family the feature level plays no part in matching; the first entry
        // for the renderer is taken.
        for (size_t i = 0; i < variants.size(); ++i)
        {
            if (variants[i].renderer == renderer)
                return variants[i];
        }
    }
    // The empty entry carries the requested renderer and level, so the same request finds it next
    // time instead of appending again.
    return AppendVariant(shader, renderer, featureLevel);
}

void PrepareComputeConstantBufferState(ComputeShaderData& shader, int variantIndex)
{
    const ComputeProgramVariant& variant = shader.variants[(size_t)variantIndex];
    const size_t count = variant.constantBuffers.size();
    shader.cbOffsets.resize_uninitialized(count);
    shader.cbDirty.resize_initialized(count, 0);
    // Clears flags that outlive the resize from an earlier layout.
    for (size_t i = 0; i < count; ++i)
        shader.cbDirty[i] = 0;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Buffers are packed back to back: sizes 64, 0 and 32 give offsets 0, 64 and 64, and a
        // block of 96 bytes.
        shader.cbOffsets[i] = (int)total;
        const int size = variant.constantBuffers[i].byteSize;
        total += size > 0 ? (size_t)size : 0;
    }
    shader.cbMemory.resize_initialized(total, 0);
    if (total != 0)
        std::memset(shader.cbMemory.data(), 0, total);
    shader.cbStateVariant = variantIndex;
}

void SetComputeConstant(ComputeShaderData& shader, int nameID, int byteCount, const void* value, bool convert)
{
    if (!convert)
    {
        for (size_t i = 0; i < shader.nameSet.size(); ++i)
        {
            if (shader.nameSet[i] == nameID)
            {
                shader.nameSet.erase(shader.nameSet.begin() + i);
                break;
            }
        }
    }

    ComputeProgramVariant& variant = ComputeVariantSelect(shader, kComputeRendererRunningDevice, 0);
    const int variantIndex = (int)(&variant - shader.variants.data());
    // The size check catches a variant whose number of constant buffers changed after its layout
    // was made.
    if (shader.cbStateVariant != variantIndex || shader.cbOffsets.size() != variant.constantBuffers.size())
        PrepareComputeConstantBufferState(shader, variantIndex);

    const int byteLimit = byteCount > 0 ? byteCount : 0;
    for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
    {
        const ComputeShaderCB& buffer = variant.constantBuffers[b];
        for (size_t p = 0; p < buffer.params.size(); ++p)
        {
            const ComputeShaderParam& param = buffer.params[p];
            if (param.nameID != nameID)
                continue;

            // The copy length is the smallest of the parameter's size, the bytes given and the
            // room left. A 64-byte matrix at offset 32 of an 80-byte buffer gets 48 bytes.
            int bytes = ParamByteSize(param);
            if (bytes > byteLimit)
                bytes = byteLimit;
            // Never past the buffer's own bytes.
            const int room = buffer.byteSize - param.offset;
            // The first name match settles the call, so a parameter outside its buffer is dropped
            // without trying later buffers or the kernels.
            if (param.offset < 0 || room <= 0)
                return;
            if (bytes > room)
                bytes = room;
            if (bytes <= 0)
                return;

            const void* source = value;
            dynamic_array<uint32_t> converted(kMemTempAlloc);
            if (convert && (param.type == kComputeParamInt || param.type == kComputeParamBool || param.type == kComputeParamUInt))
            {
                const size_t words = ((size_t)bytes + 3) / 4;
                converted.resize_uninitialized(words);
                std::memset(converted.data(), 0, words * 4);
                // Only whole floats are read from the source; with 6 bytes given, the second word
                // keeps its zero fill. Going through memcpy allows an unaligned value.
                for (size_t w = 0; w < (size_t)byteLimit / 4 && w < words; ++w)
                {
                    float f;
                    std::memcpy(&f, (const uint8_t*)value + 4 * w, sizeof(f));
                    converted[w] = param.type == kComputeParamUInt ? FloatToUInt(f) : (uint32_t)FloatToInt(f);
                }
                source = converted.data();
            }

            uint8_t* destination = shader.cbMemory.data() + shader.cbOffsets[b] + param.offset;
            // A buffer already marked dirty skips the comparison, since it is due for upload
            // anyway.
            if (shader.cbDirty[b] || std::memcmp(destination, source, (size_t)bytes) != 0)
            {
                std::memcpy(destination, source, (size_t)bytes);
                shader.cbDirty[b] = 1;
            }
            return;
        }
    }

    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        for (size_t p = 0; p < kernel.params.size(); ++p)
        {
            if (kernel.params[p].nameID == nameID)
            {
                // Without a device the value is not kept anywhere, as this path does not touch the
                // value block.
                if (IsGfxDevice())
                    GetGfxDevice().SetComputeProgramConstant(kernel.program, kernel.params[p], byteCount, value);
                // Leaves only the parameter loop; the remaining kernels have their own programs
                // and must receive the value too.
                break;
            }
        }
    }
}
