// A saved view's capture of the phone's frame (750 x 1334): the engine's read-back into an RGB24
// texture (Texture2D::ReadPixels, as the capture's ReadPixels native does) and its PNG encode
// (ImageConversion::EncodeTextureToPNG, the EncodeToPNG native), against glReadPixels of the same
// render target and libpng's writer at the same compression level and row order, in the same
// iteration (PairedSamples: the median of each side, ratio engine over anchor). On Mesa's
// llvmpipe. No goal is stated: the figure is there to be watched.
//
// The frame is a stand-in for the app's main screen: flat bars, a smooth backdrop and a shaded
// disc, so that the encoder meets both the flat runs and the gradients a real frame has.

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/PairedSamples.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kWidth = 750, kHeight = 1334;

struct SnapshotScene
{
    GfxDeviceGLES* device = nullptr;
    RenderTexture* target = nullptr;
    Texture2D* picture = nullptr;

    bool Init()
    {
        device = StartBenchmarkScene();
        if (!device || (target = MakeBenchmarkTarget(kWidth, kHeight)) == nullptr)
            return false;
        // The frame's pixels into the target's texture.
        std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                uint8_t* p = &frame[(size_t(y) * kWidth + x) * 4];
                const bool bar = y < 98 || y >= kHeight - 88;
                const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0, r = std::sqrt(dx * dx + dy * dy);
                if (bar)
                    p[0] = 24, p[1] = 28, p[2] = 36;
                else if (r < 300)
                {
                    const double shade = 0.45 + 0.55 * std::sqrt(std::max(0.0, 1 - r * r / 90000.0));
                    p[0] = uint8_t(230 * shade), p[1] = uint8_t(110 * shade), p[2] = uint8_t(100 * shade);
                }
                else
                    p[0] = uint8_t(26 + y * 20 / kHeight), p[1] = uint8_t(77 + x * 16 / kWidth), p[2] = 64;
                p[3] = 255;
            }
        const GLESEntryPoints& gl = device->GetApi().gl;
        const TextureRecordGLES* record = device->GetTextureRecord(target->GetTextureID());
        if (record == nullptr)
            return false;
        gl.glBindTexture(GL_TEXTURE_2D, record->name);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        device->InvalidateState();
        picture = CreateObjectFromCode<Texture2D>();
        return picture->InitTexture(kWidth, kHeight, TextureFormat::RGB24, 0, 1, -1);
    }
};

SnapshotScene& Scene() { return SharedBenchmarkScene<SnapshotScene>(); }

// The engine's capture: the active target read into the picture, the picture encoded.
size_t EngineCapture(SnapshotScene& s, dynamic_array<uint8_t>& png)
{
    RenderTexture::SetActive(s.target);
    s.picture->ReadPixels(0, 0, 0, kWidth, kHeight, 0, 0, 0);
    png.clear();
    ImageConversion::EncodeTextureToPNG(*s.picture, png);
    RenderTexture::SetActive(nullptr);
    return png.size();
}

void AnchorWrite(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void AnchorFlush(png_structp) {}

// The anchor: glReadPixels of the same target (RGBA, bottom row first), then libpng writing RGB
// (the fourth byte dropped as filler) at the engine's compression level, top row first.
size_t AnchorCapture(SnapshotScene& s, std::vector<uint8_t>& pixels, std::vector<uint8_t>& out)
{
    if (!ReadBenchmarkTarget(*s.device, *s.target, kWidth, kHeight, pixels.data()))
        return 0;
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, AnchorWrite, AnchorFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = kHeight - 1; y >= 0; --y)
        png_write_row(png, &pixels[size_t(y) * kWidth * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

void BM_SnapshotCaptureOfThePhoneFrame(benchmark::State& state)
{
    SnapshotScene& s = Scene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    dynamic_array<uint8_t> enginePng(kMemTempAlloc);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4), anchorPng;
    // Both read the same pixels and encode them the same way: the two files are the same bytes.
    const size_t engineSize = EngineCapture(s, enginePng), anchorSize = AnchorCapture(s, pixels, anchorPng);
    if (engineSize == 0 || engineSize != anchorSize || !std::equal(anchorPng.begin(), anchorPng.end(), enginePng.begin()))
    {
        state.SkipWithError("the two captures' files differ");
        return;
    }
    PairedSamples samples;
    for (auto _ : state)
        samples.Run([&] { return PairedSamples::Seconds([&] { benchmark::DoNotOptimize(EngineCapture(s, enginePng)); }); },
                    [&] { return PairedSamples::Seconds([&] { benchmark::DoNotOptimize(AnchorCapture(s, pixels, anchorPng)); }); });
    samples.Report(state, "ratio");
    state.counters["png_bytes"] = double(engineSize);
}
BENCHMARK(BM_SnapshotCaptureOfThePhoneFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
}

BENCHMARK_MAIN();
