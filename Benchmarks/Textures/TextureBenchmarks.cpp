// Texture2D::Apply of a 2048x2048 RGBA32 texture (upload record, device, GL) against the same
// pixels handed to glTexImage2D directly, in the same process and run, on Mesa's llvmpipe. The
// figure is the ratio "apply/direct".

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
void BM_Texture2DApply2048(benchmark::State& state)
{
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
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
    SetGfxDevice(device.get());
    SetRealGfxDevice(device.get());
    const int size = 2048;
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    texture->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, 1);
    uint8_t* pixels = texture->GetSharedTextureData()->GetData();
    memset(pixels, 0x7F, (size_t)size * size * 4);
    texture->Apply(false, false);

    int uploadedWidth = 0, uploadedHeight = 0, uploadedMips = 0;
    if (!device->GetUploadedTextureSize(texture->GetTextureID(), &uploadedWidth, &uploadedHeight, &uploadedMips) || uploadedWidth != size)
    {
        state.SkipWithError("the texture did not reach the device at full size");
        return;
    }
    const GLESEntryPoints& gl = device->GetApi().gl;
    GLuint direct = 0;
    gl.glGenTextures(1, &direct);
    device->InvalidateState();
    auto timeApply = [&] {
        pixels[0]++;
        auto t0 = std::chrono::steady_clock::now();
        texture->Apply(false, false);
        gl.glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto timeDirect = [&] {
        pixels[0]++;
        auto t0 = std::chrono::steady_clock::now();
        gl.glBindTexture(GL_TEXTURE_2D, direct);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        gl.glFinish();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        device->InvalidateState();
        return t;
    };
    double applyTime = 0.0, directTime = 0.0;
    for (auto _ : state)
    {
        // Alternating order, best of three each: the machine is shared.
        double bestApply = 1e9, bestDirect = 1e9;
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
        applyTime += bestApply;
        directTime += bestDirect;
    }
    state.counters["apply_ms"] = applyTime / double(state.iterations()) * 1e3;
    state.counters["direct_ms"] = directTime / double(state.iterations()) * 1e3;
    state.counters["apply/direct"] = directTime > 0 ? applyTime / directTime : 0.0;
    gl.glDeleteTextures(1, &direct);
    texture->MainThreadCleanup();
    DestroySingleObject(texture);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
BENCHMARK(BM_Texture2DApply2048)->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK_MAIN();
