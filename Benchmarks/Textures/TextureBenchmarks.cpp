// Texture2D::Apply of a 2048x2048 RGBA32 texture (upload record, device, GL) against the same
// pixels handed to glTexImage2D directly, in the same process and run, on Mesa's llvmpipe. The
// figure is the ratio "apply/direct".
// ImageConversion::LoadImage of a 2048x2048 RGBA PNG into a texture (decode into the texture's
// new pixel block; no device, so no upload) against libpng's simplified reading interface on the
// same bytes into a buffer of the same size, alternating, best of three per iteration. The figure
// is "loadImage/simplifiedAPI".

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Both benchmarks call this, but the static's initialiser runs once per process, so classes are
// not registered a second time.
void StartEngineOnce()
{
    static const bool started = [] {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        return true;
    }();
    (void)started;
}

void BM_Texture2DApply2048(benchmark::State& state)
{
    StartEngineOnce();
    GfxDeviceGLESDesc desc;
    desc.level = kGLLevelES3;
    desc.width = 64;
    desc.height = 64;
    std::string error;
    std::unique_ptr<GfxDeviceGLES> device(GfxDeviceGLES::Create(desc, &error));
    if (!device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    // Both device pointers are set before the texture is created and applied, so that the upload
    // has a device to reach.
    SetGfxDevice(device.get());
    SetRealGfxDevice(device.get());
    const int size = 2048;
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    texture->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, 1);
    uint8_t* pixels = texture->GetSharedTextureData()->GetData();
    memset(pixels, 0x7F, (size_t)size * size * 4);
    texture->Apply(false, false);

    int uploadedWidth = 0, uploadedHeight = 0, uploadedMips = 0;
    // Without this check, an upload that was skipped or reduced in size would make the engine look
    // fast against the full-size direct upload.
    if (!device->GetUploadedTextureSize(texture->GetTextureID(), &uploadedWidth, &uploadedHeight, &uploadedMips) || uploadedWidth != size)
    {
        state.SkipWithError("the texture did not reach the device at full size");
        return;
    }
    const GLESEntryPoints& gl = device->GetApi().gl;
    GLuint direct = 0;
    gl.glGenTextures(1, &direct);
    // The raw GL calls here bypass the device, so its record of the GL state is dropped before the
    // engine draws on it again.
    device->InvalidateState();
    auto timeApply = [&] {
        // Changes one byte before the clock starts, so no two uploads carry identical data; the
        // byte wraps from 255 to 0.
        pixels[0]++;
        auto t0 = std::chrono::steady_clock::now();
        texture->Apply(false, false);
        // Waits for GL to complete the upload; otherwise only the time to queue it might be
        // measured.
        gl.glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto timeDirect = [&] {
        pixels[0]++;
        auto t0 = std::chrono::steady_clock::now();
        gl.glBindTexture(GL_TEXTURE_2D, direct);
        // Specifies the whole level again each time, reading the same pixel block that the
        // engine's texture holds.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        gl.glFinish();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The bind above went round the device, so its state is invalidated. This comes after the
        // time is taken and is not charged to the direct upload.
        device->InvalidateState();
        return t;
    };
    double applyTime = 0.0, directTime = 0.0;
    for (auto _ : state)
    {
        // Alternating order, best of three each: the machine is shared.
        double bestApply = 1e9, bestDirect = 1e9;
        // For k = 0 and 2 Apply goes first, for k = 1 the direct upload does, so neither side
        // always follows the other.
        for (int k = 0; k < 3; ++k)
        {
            if (k % 2 == 0)
            {
                bestApply = std::min(bestApply, timeApply());
                bestDirect = std::min(bestDirect, timeDirect());
            }
            else
            {
                bestDirect = std::min(bestDirect, timeDirect());
                bestApply = std::min(bestApply, timeApply());
            }
        }
        // Sums the best times, not all of them: three runs of 12, 10 and 11 ms add 10 ms.
        applyTime += bestApply;
        directTime += bestDirect;
    }
    // Mean of the per-iteration bests in milliseconds: a sum of 0.05 s over 5 iterations gives 10.
    state.counters["apply_ms"] = applyTime / double(state.iterations()) * 1e3;
    state.counters["direct_ms"] = directTime / double(state.iterations()) * 1e3;
    state.counters["apply/direct"] = directTime > 0 ? applyTime / directTime : 0.0;
    // Both textures are released while the device is still alive and installed. The global
    // pointers are cleared next, before the unique_ptr destroys the device on return, so they do
    // not dangle.
    gl.glDeleteTextures(1, &direct);
    texture->MainThreadCleanup();
    DestroySingleObject(texture);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
BENCHMARK(BM_Texture2DApply2048)->Unit(benchmark::kMillisecond)->Iterations(5);

// A gradient picture with noise, so the file does not compress to nothing.
std::vector<uint8_t> NoisyPng2048()
{
    const int side = 2048;
    std::vector<uint8_t> pixels((size_t)side * side * 4);
    // The fixed seed gives the same noise, and so the same picture, on every run.
    std::mt19937 random(11);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            uint8_t* p = &pixels[((size_t)y * side + x) * 4];
            const uint32_t noise = random();
            // Each channel takes its own noise bits: 0 to 2 for red, 3 to 5 for green, 6 to 9 for
            // alpha. Red and green can wrap in the cast: x = 2047 with noise 7 gives 255 + 7 =
            // 262, stored as 6. Alpha stays within 240 to 255.
            p[0] = (uint8_t)(x / 8 + (noise & 7));
            p[1] = (uint8_t)(y / 8 + ((noise >> 3) & 7));
            p[2] = (uint8_t)((x + y) / 16);
            p[3] = (uint8_t)(255 - ((noise >> 6) & 15));
        }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, this call only reports the size needed. The second call writes the file and
    // sets size to the bytes written, to which the vector is then trimmed. A row stride of 0 means
    // tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

void BM_LoadImagePng2048(benchmark::State& state)
{
    StartEngineOnce();
    const std::vector<uint8_t> png = NoisyPng2048();
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    // Starts at 4x4, so a width of 2048 after loading shows that LoadImage really resized the
    // texture.
    texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, 1);
    std::vector<uint8_t> anchorPixels((size_t)2048 * 2048 * 4);
    auto timeLoad = [&] {
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = ImageConversion::LoadImage(texture, png.data(), png.size(), false);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A negative time marks a failed load, since a real duration cannot be below zero. The
        // check runs after the clock has stopped.
        return ok && texture->GetDataWidth() == 2048 ? t : -1.0;
    };
    auto timeAnchor = [&] {
        auto t0 = std::chrono::steady_clock::now();
        // A fresh png_image for each run, because one read uses up the state that begin_read sets
        // up.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        bool ok = png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0;
        // Set between the two calls: begin_read fills in the format found in the file, and
        // finish_read converts to the one requested here. ARGB takes 4 bytes a pixel, which
        // matches the size of anchorPixels.
        image.format = PNG_FORMAT_ARGB;
        // Negative stride: rows land bottom-up, as the texture keeps them.
        ok = ok && png_image_finish_read(&image, nullptr, anchorPixels.data(), -2048 * 4, nullptr) != 0;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return ok ? t : -1.0;
    };
    double loadTime = 0.0, anchorTime = 0.0;
    for (auto _ : state)
    {
        double bestLoad = 1e9, bestAnchor = 1e9;
        for (int k = 0; k < 3; ++k)
        {
            // Here a is whichever side ran first and b the second; separate statements fix that
            // order. The next line maps them back: for k = 1, a is the anchor's time and b the
            // load's.
            const double a = k % 2 == 0 ? timeLoad() : timeAnchor();
            const double b = k % 2 == 0 ? timeAnchor() : timeLoad();
            const double load = k % 2 == 0 ? a : b, anchor = k % 2 == 0 ? b : a;
            // Tested before the minimum is taken, since -1 would otherwise win as the best time.
            if (load < 0.0 || anchor < 0.0)
            {
                state.SkipWithError("a decode failed");
                DestroySingleObject(texture);
                return;
            }
            bestLoad = std::min(bestLoad, load);
            bestAnchor = std::min(bestAnchor, anchor);
        }
        loadTime += bestLoad;
        anchorTime += bestAnchor;
    }
    state.counters["loadImage_ms"] = loadTime / double(state.iterations()) * 1e3;
    state.counters["simplifiedAPI_ms"] = anchorTime / double(state.iterations()) * 1e3;
    // The iteration count cancels out, so the ratio of the sums equals the ratio of the two means
    // above.
    state.counters["loadImage/simplifiedAPI"] = anchorTime > 0 ? loadTime / anchorTime : 0.0;
    DestroySingleObject(texture);
}
BENCHMARK(BM_LoadImagePng2048)->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK_MAIN();
