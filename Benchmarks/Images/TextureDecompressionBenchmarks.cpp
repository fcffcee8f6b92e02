// Decoding a 1024 x 1024 ASTC 6x6 image through the engine's decompression dispatcher (which
// takes the decode context of its block size and copies the rows into the destination) against
// the packaged codec's own decode of the same blocks into a plain RGBA buffer, after the timed
// loop in the same run: "ratioVsCodec" is what our layer adds. The PVRTC row has no outside
// decoder to stand against and reports its throughput only.

#include "Runtime/Graphics/TextureDecompression.h"

#define ASTCENC_DYNAMIC_LIBRARY
#include <astcenc.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace
{
    const int kDecodeSide = 1024;
    // 1024 is not a multiple of 6, so the last block of each row and column reaches past the
    // image: 171 blocks cover 1026 texels.
    const int kASTCBlock = 6;

    // The compressed input together with the codec context that made it. The anchor decodes with
    // this same context, so it has to outlive the encoding step. Copying the struct copies only
    // the pointer.
    struct ASTCBenchData
    {
        std::vector<uint8_t> blocks;
        astcenc_context* context = nullptr;
    };

    const ASTCBenchData& ASTCData()
    {
        // The image is built and compressed on the first call only, and later calls return the
        // same object. The benchmark calls this before its loop, which keeps the encoding out of
        // the measured time.
        static const ASTCBenchData data = [] {
            ASTCBenchData d;
            std::vector<uint8_t> pixels((size_t)kDecodeSide * kDecodeSide * 4);
            // i >> 12 is the row number, as a row is 4096 bytes, so each row is the one above
            // shifted by 13: byte 0 is 0 and byte 4096 is 13.
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = (uint8_t)((i * 7 + (i >> 12) * 13) & 0xFF);
            // Rounds up to whole blocks: (1024 + 5) / 6 = 171. An ASTC block is 16 bytes whatever
            // its footprint, so the data takes 171 * 171 * 16 = 467,856 bytes.
            const int bx = (kDecodeSide + kASTCBlock - 1) / kASTCBlock;
            d.blocks.resize((size_t)bx * bx * 16);
            astcenc_config config;
            astcenc_config_init(ASTCENC_PRF_LDR, kASTCBlock, kASTCBlock, 1, ASTCENC_PRE_FASTEST, 0, &config);
            // Allocated for one thread, which is why the compress and decompress calls pass thread
            // index 0.
            astcenc_context_alloc(&config, 1, &d.context);
            void* slices[1] = {pixels.data()};
            astcenc_image image = {(unsigned)kDecodeSide, (unsigned)kDecodeSide, 1, ASTCENC_TYPE_U8, slices};
            const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
            astcenc_compress_image(d.context, &image, &identity, d.blocks.data(), d.blocks.size(), 0);
            return d;
        }();
        return data;
    }

    void BM_ASTCDecode1024(benchmark::State& state)
    {
        const ASTCBenchData& data = ASTCData();
        std::vector<uint8_t> out((size_t)kDecodeSide * kDecodeSide * 4);
        double seconds = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            DecompressTextureFormat(TextureFormat::ASTC_RGBA_6x6, TextureFormat::RGBA32, kDecodeSide, kDecodeSide,
                data.blocks.data(), kDecodeSide, kDecodeSide, out.data());
            benchmark::DoNotOptimize(out.data());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        void* slices[1] = {out.data()};
        astcenc_image image = {(unsigned)kDecodeSide, (unsigned)kDecodeSide, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        const auto anchorStart = std::chrono::steady_clock::now();
        // Runs as many passes as the timed loop did, so the two totals divide without scaling. A
        // ratio of 1.25 means the engine path took a quarter longer.
        for (int64_t i = 0; i < state.iterations(); ++i)
        {
            astcenc_decompress_image(data.context, data.blocks.data(), data.blocks.size(), &image, &identity, 0);
            // The context tracks progress through an image, and the reset readies it for the next
            // pass. Its cost counts towards the anchor.
            astcenc_decompress_reset(data.context);
            benchmark::DoNotOptimize(out.data());
        }
        const double anchor = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.SetBytesProcessed(state.iterations() * (int64_t)out.size());
        state.counters["ratioVsCodec"] = seconds / anchor;
    }
    BENCHMARK(BM_ASTCDecode1024)->Unit(benchmark::kMillisecond);

    void BM_PVRTCDecode1024(benchmark::State& state)
    {
        // At 4 bits per pixel a 4 x 4 block takes 8 bytes: 256 * 256 * 8 = 524,288. The blocks are
        // filled with scrambled bytes by the loop below, with no encoder involved.
        std::vector<uint8_t> blocks((size_t)(kDecodeSide / 4) * (kDecodeSide / 4) * 8);
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = (uint8_t)(i * 2654435761u >> 11);
        std::vector<uint8_t> out((size_t)kDecodeSide * kDecodeSide * 4);
        for (auto _ : state)
        {
            DecompressTextureFormat(TextureFormat::PVRTC_RGBA4, TextureFormat::RGBA32, kDecodeSide, kDecodeSide,
                blocks.data(), kDecodeSide, kDecodeSide, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(state.iterations() * (int64_t)out.size());
    }
    BENCHMARK(BM_PVRTCDecode1024)->Unit(benchmark::kMillisecond);
}
