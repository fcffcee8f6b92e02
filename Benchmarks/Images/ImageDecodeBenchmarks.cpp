// Decoding a 2048 x 2048 RGBA PNG through the engine's decoder (header, then every row into an
// RGBA32 buffer, bottom-up) against libpng's simplified reading interface on the same bytes into
// the same kind of buffer (negative row stride: bottom-up as well). "ratioVsSimplifiedAPI"
// divides the engine path's time by the anchor's, measured after the timed loop in the same run
// for the same number of decodes. The picture (gradients with noise) is made here.

#include "Runtime/Graphics/ImageConversion.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
    const int kImageSide = 2048;

    const std::vector<uint8_t>& PngBytes()
    {
        static const std::vector<uint8_t> bytes = [] {
            std::vector<uint8_t> pixels((size_t)kImageSide * kImageSide * 4);
            std::mt19937 random(7);
            for (int y = 0; y < kImageSide; ++y)
                for (int x = 0; x < kImageSide; ++x)
                {
                    uint8_t* p = &pixels[((size_t)y * kImageSide + x) * 4];
                    const uint32_t noise = random();
                    p[0] = (uint8_t)(x / 8 + (noise & 7));
                    p[1] = (uint8_t)(y / 8 + ((noise >> 3) & 7));
                    p[2] = (uint8_t)((x + y) / 16);
                    p[3] = (uint8_t)(255 - ((noise >> 6) & 15));
                }
            dynamic_array<uint8_t> png(kMemTempAlloc);
            WritePNGImage(pixels.data(), kImageSide, kImageSide, kImageSide * 4, TextureFormat::RGBA32, png, AppendImageOutput);
            return std::vector<uint8_t>(png.begin(), png.end());
        }();
        return bytes;
    }

    bool DecodeWithEngine(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out)
    {
        PngDecoder decoder;
        decoder.SetMemorySource(bytes.data(), bytes.size());
        if (!decoder.ReadHeader())
            return false;
        return decoder.ReadImage(out.data(), (int)decoder.GetWidth() * 4, true, TextureFormat::RGBA32);
    }

    bool DecodeWithSimplifiedAPI(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        const png_int_32 stride = -(png_int_32)PNG_IMAGE_ROW_STRIDE(image);
        const bool ok = png_image_finish_read(&image, nullptr, out.data(), stride, nullptr) != 0;
        png_image_free(&image);
        return ok;
    }

    void BM_PngDecode2048(benchmark::State& state)
    {
        const std::vector<uint8_t>& bytes = PngBytes();
        std::vector<uint8_t> out((size_t)kImageSide * kImageSide * 4);
        double seconds = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            if (!DecodeWithEngine(bytes, out))
                state.SkipWithError("the engine decoder failed");
            benchmark::DoNotOptimize(out.data());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const auto anchorStart = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < state.iterations(); ++i)
        {
            if (!DecodeWithSimplifiedAPI(bytes, out))
                state.SkipWithError("the simplified interface failed");
            benchmark::DoNotOptimize(out.data());
        }
        const double anchor = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.SetBytesProcessed(state.iterations() * (int64_t)out.size());
        state.counters["ratioVsSimplifiedAPI"] = seconds / anchor;
        state.counters["fileBytes"] = (double)bytes.size();
    }
    BENCHMARK(BM_PngDecode2048)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK_MAIN();
