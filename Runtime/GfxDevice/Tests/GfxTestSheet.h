#pragma once

// A property sheet for device tests: values by group and name, textures and buffers by name.

#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <cstring>
#include <map>
#include <vector>

// A value buffer as 32-bit words, and a float's bits, for comparing prepared bytes.
inline std::vector<uint32_t> GfxTestWords(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}
inline uint32_t GfxTestFloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A program's parameters: a float4 from the sheet, a float4[2] nothing sets, the built-in view
// matrix.
inline void AddGfxTestVertexParameters(GpuProgramParameters& parameters)
{
    parameters.AddVectorParam(501, 0, 0, kGpuValueFloat, 4);
    parameters.AddVectorParam(502, 16, 2, kGpuValueFloat, 4);
    parameters.AddMatrixParam("zolva_MatrixV", (int)((uint32_t)kBuiltinPropertyMatrixBits | (uint32_t)kShaderMatView), 48, 0, kGpuValueFloat, 4, 4);
}

class GfxTestValueSheet : public GpuProgramValueSource
{
public:
    std::map<int, std::vector<float>> values[3];
    std::map<int, uint32_t> textures, buffers;
    int kind = kSourcePrimary;

    GpuValueLookup FindValue(int group, int nameId) const override
    {
        const int element = group == kGroupFloat ? 1 : group == kGroupVector ? 4 : 16;
        auto it = values[group].find(nameId);
        if (it == values[group].end())
            return {};
        return {it->second.data(), (int)it->second.size() / element, nameId % 100, kind};
    }
    GpuValueLookup FindTexture(int nameId, int) const override
    {
        auto it = textures.find(nameId);
        return it == textures.end() ? GpuValueLookup() : GpuValueLookup{&it->second, 1, 7, kind};
    }
    GpuValueLookup FindBuffer(int nameId) const override
    {
        auto it = buffers.find(nameId);
        return it == buffers.end() ? GpuValueLookup() : GpuValueLookup{&it->second, 1, 3, kind};
    }
};
