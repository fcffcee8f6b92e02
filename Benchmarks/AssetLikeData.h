#pragma once
// Benchmark input shaped like asset data: runs of noise and of repeated earlier bytes, so that
// LZ4 compresses it about 2-3x, as it does real content.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<std::uint8_t> MakeAssetLikeData(size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> data(size);
    std::mt19937 random(seed);
    size_t i = 0;
    while (i < data.size())
    {
        const size_t run = 16 + random() % 200;
        if (random() % 3 == 0)
        {
            for (size_t j = 0; j < run && i < data.size(); ++j)
                data[i++] = static_cast<std::uint8_t>(random());
        }
        else
        {
            const size_t back = 1 + random() % 4000;
            for (size_t j = 0; j < run && i < data.size(); ++j, ++i)
                data[i] = i >= back ? data[i - back] : static_cast<std::uint8_t>(j);
        }
    }
    return data;
}
