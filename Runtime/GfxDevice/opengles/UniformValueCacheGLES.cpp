#include "Runtime/GfxDevice/opengles/UniformValueCacheGLES.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
bool IsMatrix(const GpuValueParam& p)
{
    return (p.flags & 1) != 0 && p.rows > 1;
}

// Values arrive as floats; integer parameters take them truncated. A float past the 32-bit
// range has no integer to convert to: it saturates (unsigned ones reach up to 2^32 - 1), and NaN
// becomes 0.
uint32_t Word(const uint8_t* payload, size_t index, int type)
{
    float f;
    std::memcpy(&f, payload + index * 4, 4);
    uint32_t w;
    if (type == kGpuValueFloat)
    {
        std::memcpy(&w, &f, 4);
        return w;
    }
    if (type == kGpuValueUInt && f >= 2147483648.0f)
        return f >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(f);
    int32_t i = 0;
    if (f >= 2147483648.0f)
        i = INT32_MAX;
    else if (f <= -2147483648.0f)
        i = INT32_MIN;
    else if (f == f)
        i = static_cast<int32_t>(f);
    std::memcpy(&w, &i, 4);
    return w;
}
}

size_t UniformValueCache::PayloadSize(const GpuValueParam& p, int count)
{
    const size_t element = (p.flags & 1) ? 64 : p.columns == 1 ? 4 : 16;
    return element * static_cast<size_t>(count);
}

void UniformValueCache::Build(const std::vector<GpuValueParam>& params, std::vector<int>& locations)
{
    entries.resize(params.size());
    locations.resize(params.size());
    int offset = 0;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const GpuValueParam& p = params[i];
        entries[i] = {p.nameId, offset, 0};
        locations[i] = p.index;
        // Vectorized matrices hold whole vec4 columns, as they are uploaded.
        const int rows = IsMatrix(p) && (p.flags & 2) ? 4 : p.rows;
        offset += p.columns * std::max(p.arraySize, 1) * rows;
    }
    values.resize(static_cast<size_t>(offset), kUnsetValue);
}

bool UniformValueCache::PackValue(const GpuValueParam& p, const uint8_t* payload, int count, std::vector<uint32_t>& out)
{
    out.clear();
    const int valueType = p.type;
    if (!IsMatrix(p))
    {
        // One column: 4 bytes per element; more: 16 bytes per element, the components first.
        const size_t stride = p.columns == 1 ? 1 : 4;
        for (int e = 0; e < count; ++e)
            for (int c = 0; c < p.columns; ++c)
                out.push_back(Word(payload, static_cast<size_t>(e) * stride + static_cast<size_t>(c), valueType));
        return true;
    }
    // Matrices arrive as column-major 4x4 floats; the cache keeps the used rows of the used
    // columns (whole columns for vectorized ones, which are uploaded as vec4 arrays).
    const int rows = (p.flags & 2) ? 4 : p.rows;
    for (int e = 0; e < count; ++e)
        for (int c = 0; c < p.columns; ++c)
            for (int r = 0; r < rows; ++r)
                out.push_back(Word(payload, static_cast<size_t>(e) * 16 + static_cast<size_t>(c) * 4 + static_cast<size_t>(r), kGpuValueFloat));
    return true;
}

bool UniformValueCache::PackConstantBufferValue(const GpuValueParam& p, const uint8_t* payload, int count, std::vector<uint8_t>& out)
{
    out.clear();
    const int valueType = p.type;
    auto put = [&](uint32_t w) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&w);
        out.insert(out.end(), b, b + 4);
    };
    if (!IsMatrix(p))
    {
        if (p.columns == 1)
        {
            // Array elements of a block are 16 bytes apart.
            if (count < 2)
                put(Word(payload, 0, valueType));
            else
                for (int e = 0; e < count; ++e)
                {
                    put(Word(payload, static_cast<size_t>(e), valueType));
                    out.insert(out.end(), 12, 0);
                }
            return true;
        }
        for (int e = 0; e < count; ++e)
        {
            const int written = count == 1 ? p.columns : 4;
            for (int c = 0; c < written; ++c)
                put(c < p.columns ? Word(payload, static_cast<size_t>(e) * 4 + static_cast<size_t>(c), valueType) : 0u);
        }
        return true;
    }
    // Block matrices keep 16 bytes per column (vec4 columns, as the block layout has them).
    for (int e = 0; e < count; ++e)
        for (int c = 0; c < p.columns; ++c)
            for (int r = 0; r < 4; ++r)
                put(r < p.rows ? Word(payload, static_cast<size_t>(e) * 16 + static_cast<size_t>(c) * 4 + static_cast<size_t>(r), kGpuValueFloat) : 0u);
    return true;
}

void UniformValueCache::WriteRecord(int i, const GpuValueParam& p, const uint8_t* payload, int count, uint32_t stamp)
{
    if (i < 0 || static_cast<size_t>(i) >= entries.size())
        return;
    thread_local std::vector<uint32_t> packed;
    if (!PackValue(p, payload, count, packed) || packed.empty())
        return;
    Entry& e = entries[static_cast<size_t>(i)];
    const size_t room = values.size() - static_cast<size_t>(e.offset);
    const size_t n = std::min(packed.size(), room);
    uint32_t* cached = values.data() + e.offset;
    if (n <= 16 && std::memcmp(cached, packed.data(), n * 4) == 0)
        return;
    e.stamp = stamp;
    std::memcpy(cached, packed.data(), n * 4);
}
