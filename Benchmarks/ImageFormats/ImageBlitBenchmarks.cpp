// Row work of the image blitter against plain loops doing the same job on the same pixels in the
// same run: a same-format copy against memcpy per row, RGB24 to ARGB32 (four pixels per step)
// against a byte loop, and a bilinear halving of RGBA32 (two channels per multiply) against a
// per-channel loop. Compare the pairs' times: the blitter should be at least as fast as its
// anchor.

#include "Runtime/Graphics/Format/ImageBlitter.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// The halving pair divides this by two, so an odd side would stop the blit being an exact 2:1
// reduction. At 1024, an RGBA32 row is 4096 bytes and the image 4 MiB.
constexpr int kSize = 1024;

// The generator is reseeded with the same constant on each call, so both halves of a pair, asking
// for the same count, work on identical bytes. The result is 16 bytes longer than asked: a 16-byte
// load starting at any pixel stays inside the vector, and callers must not take size() for the
// image size.
std::vector<uint8_t> RandomBytes(size_t count)
{
    std::vector<uint8_t> out(count + 16);
    std::mt19937 rng(1);
    for (uint8_t& b : out)
        b = (uint8_t)rng();
    return out;
}

void CopyRGBA32Blit(benchmark::State& state)
{
    // dst takes its length from src, so src has to come first in this declaration. Both carry the
    // 16 spare bytes.
    std::vector<uint8_t> src = RandomBytes((size_t)kSize * kSize * 4), dst(src.size());
    const ImageRef from(kSize, kSize, kSize * 4, TextureFormat::RGBA32, src.data());
    const ImageRef to(kSize, kSize, kSize * 4, TextureFormat::RGBA32, dst.data());
    for (auto _ : state)
    {
        BlitImage(from, to, kImageBlitCopy);
        benchmark::DoNotOptimize(dst.data());
    }
    // Counts the 4 MiB image once per pass, not once for reading and once for writing. The memcpy
    // anchor uses the same formula, so the two throughput figures compare directly.
    state.SetBytesProcessed(state.iterations() * (int64_t)kSize * kSize * 4);
}

void CopyRGBA32MemcpyAnchor(benchmark::State& state)
{
    std::vector<uint8_t> src = RandomBytes((size_t)kSize * kSize * 4), dst(src.size());
    for (auto _ : state)
    {
        for (int y = 0; y < kSize; ++y)
            memcpy(dst.data() + (size_t)y * kSize * 4, src.data() + (size_t)y * kSize * 4, (size_t)kSize * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kSize * kSize * 4);
}

void RGB24ToARGB32Blit(benchmark::State& state)
{
    std::vector<uint8_t> src = RandomBytes((size_t)kSize * kSize * 3), dst((size_t)kSize * kSize * 4 + 16);
    const ImageRef from(kSize, kSize, kSize * 3, TextureFormat::RGB24, src.data());
    const ImageRef to(kSize, kSize, kSize * 4, TextureFormat::ARGB32, dst.data());
    for (auto _ : state)
    {
        BlitImage(from, to, kImageBlitCopy);
        benchmark::DoNotOptimize(dst.data());
    }
}

void RGB24ToARGB32LoopAnchor(benchmark::State& state)
{
    std::vector<uint8_t> src = RandomBytes((size_t)kSize * kSize * 3), dst((size_t)kSize * kSize * 4 + 16);
    for (auto _ : state)
    {
        const uint8_t* s = src.data();
        uint8_t* d = dst.data();
        for (size_t i = 0; i < (size_t)kSize * kSize; ++i, s += 3, d += 4)
        {
            // Alpha is the first byte in memory and the source has none, so it is filled as
            // opaque: source bytes 10, 20, 30 become 255, 10, 20, 30.
            d[0] = 255;
            d[1] = s[0];
            d[2] = s[1];
            d[3] = s[2];
        }
        benchmark::DoNotOptimize(dst.data());
    }
}

void HalveRGBA32Blit(benchmark::State& state)
{
    // kSize * kSize is already the full byte size of the halved image: 512 x 512 pixels of 4 bytes
    // are 1,048,576 bytes, the same number as 1024 x 1024.
    std::vector<uint8_t> src = RandomBytes((size_t)kSize * kSize * 4), dst((size_t)kSize * kSize + 16);
    const ImageRef from(kSize, kSize, kSize * 4, TextureFormat::RGBA32, src.data());
    const ImageRef to(kSize / 2, kSize / 2, kSize * 2, TextureFormat::RGBA32, dst.data());
    for (auto _ : state)
    {
        BlitImage(from, to, kImageBlitBilinearScale);
        benchmark::DoNotOptimize(dst.data());
    }
}

void HalveRGBA32LoopAnchor(benchmark::State& state)
{
    std::vector<uint8_t> src = RandomBytes((size_t)kSize * kSize * 4), dst((size_t)kSize * kSize + 16);
    const size_t row = (size_t)kSize * 4;
    for (auto _ : state)
    {
        for (int y = 0; y < kSize / 2; ++y)
        {
            // Output row y reads source rows 2y and 2y + 1. The last one, y = 511, reads rows 1022
            // and 1023, so no clamping at the edge is needed.
            const uint8_t* upper = src.data() + (size_t)(2 * y) * row;
            const uint8_t* lower = upper + row;
            uint8_t* d = dst.data() + (size_t)y * (row / 2);
            for (int x = 0; x < kSize / 2; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Averages across first, then down, dropping the fraction at each step. This
                    // is not the same as summing four samples and dividing once: 0, 1 above 1, 2
                    // gives 0 and 1, then 0, while the single sum 4 / 4 would give 1.
                    const int top = (upper[8 * x + c] + upper[8 * x + 4 + c]) >> 1;
                    const int bottom = (lower[8 * x + c] + lower[8 * x + 4 + c]) >> 1;
                    d[4 * x + c] = (uint8_t)((top + bottom) >> 1);
                }
        }
        benchmark::DoNotOptimize(dst.data());
    }
}
}

BENCHMARK(CopyRGBA32Blit)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyRGBA32MemcpyAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(RGB24ToARGB32Blit)->Unit(benchmark::kMicrosecond);
BENCHMARK(RGB24ToARGB32LoopAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(HalveRGBA32Blit)->Unit(benchmark::kMicrosecond);
BENCHMARK(HalveRGBA32LoopAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
