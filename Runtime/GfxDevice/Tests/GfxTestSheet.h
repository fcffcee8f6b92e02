#pragma once

// A property sheet for device tests: values by group and name, textures and buffers by name.

#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <map>
#include <vector>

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
