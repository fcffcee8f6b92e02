// The OpenGL ES device against the same GL calls made directly, in the same process and run, on
// Mesa's llvmpipe: 10,000 draws of a small mesh with a state change and a uniform change between
// draws (the ratio "device/direct" is the figure: goal 1.3 or less), and a 2048x2048 RGBA8
// texture upload.

#include "Runtime/GfxDevice/opengles/CallCounterGLES.h"
#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const char kBenchProgramGLES[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 zolva_ObjectToWorld;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = zolva_ObjectToWorld * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

struct BenchSceneGLES
{
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<GlslGpuProgramGLES> program;
    GfxBuffer* vb = nullptr;
    GfxBuffer* ib = nullptr;
    const DeviceDepthState* depth[2] = {};
    int colorId = 0;

    bool Init()
    {
        InitializeFastPropertyNames(); // programs name their uniforms through it
        device = SharedBenchmarkDevice(64, 64);
        if (!device)
            return false;
        program.reset(device->CreateGpuProgram(kBenchProgramGLES, "Bench/Solid"));
        // A small quad: 4 vertices, 6 indices.
        const float v[12] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0.1f, 0.1f, 0, -0.1f, 0.1f, 0};
        const uint16_t i[6] = {0, 1, 2, 0, 2, 3};
        vb = device->CreateBuffer({sizeof(v), kGfxBufferTargetVertex, 0, 0, 12, 0});
        device->InitializeBuffer(vb, v, 0);
        ib = device->CreateBuffer({sizeof(i), kGfxBufferTargetIndex, 0, 0, 2, 0});
        device->InitializeBuffer(ib, i, 0);
        depth[0] = device->CreateDepthState({0, 4});
        depth[1] = device->CreateDepthState({0, 8});
        colorId = PropertyNameToID("_Color");
        device->SetShaders(program.get());
        device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        return program->IsSupported();
    }
    ~BenchSceneGLES()
    {
        if (device)
        {
            device->DeleteBuffer(vb);
            device->DeleteBuffer(ib);
            device->SetShaders(nullptr);
            program.reset();
        }
    }
};

BenchSceneGLES& Scene()
{
    static BenchSceneGLES& scene = *new BenchSceneGLES;
    static bool ok = scene.Init();
    if (!ok)
        scene.device = nullptr;
    if (scene.device != nullptr)
    {
        // Another scene may have drawn since: the device's shadow state and this scene's program.
        SharedBenchmarkDevice(64, 64);
        RenderTexture::SetActive(nullptr);
        scene.device->InvalidateState();
        scene.device->SetShaders(scene.program.get());
        scene.device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    }
    return scene;
}

const int kDrawsGLES = 10000;

double DeviceDraws(BenchSceneGLES& s)
{
    GfxDeviceGLES& d = *s.device;
    VertexStreamGLES stream{s.vb, 12, 0};
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    DrawBuffersRange range{};
    range.indexCount = 6;
    range.instanceCount = 1;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kDrawsGLES; ++k)
    {
        d.SetDepthState(s.depth[k & 1]);
        const float c[4] = {float(k & 255) / 255.0f, 0.5f, 0.25f, 1.0f};
        d.SetGlobalFloats(s.colorId, c, 4);
        d.DrawGLES(&stream, 1, layout, s.ib, 2, &range, 1);
    }
    d.GetApi().gl.glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The same GL work with no engine in between: the state, the uniform and the draw.
double DirectDraws(BenchSceneGLES& s)
{
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    const GLint location = gl.glGetUniformLocation(s.program->GetProgram(), "_Color");
    gl.glUseProgram(s.program->GetProgram());
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kDrawsGLES; ++k)
    {
        gl.glDepthFunc((k & 1) ? GL_ALWAYS : GL_LEQUAL);
        const float c[4] = {float(k & 255) / 255.0f, 0.5f, 0.25f, 1.0f};
        gl.glUniform4fv(location, 1, c);
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    gl.glFinish();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The device's shadow no longer matches what was set behind its back.
    s.device->InvalidateState();
    s.device->SetShaders(s.program.get());
    return t;
}

void BM_GLES_TenThousandDrawsWithStateChanges(benchmark::State& state)
{
    BenchSceneGLES& s = Scene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    double device = 0.0, direct = 0.0;
    DeviceDraws(s); // warm up both paths (first draws compile driver state)
    DirectDraws(s);
    for (auto _ : state)
    {
        // llvmpipe's own per-draw cost dominates and varies with the machine's load (other
        // processes share the cores): each iteration alternates the two paths nine times and keeps
        // the best of each, the run least disturbed by the rest of the machine.
        double bestDevice = 1e30, bestDirect = 1e30;
        for (int r = 0; r < 9; ++r)
        {
            bestDevice = std::min(bestDevice, DeviceDraws(s));
            bestDirect = std::min(bestDirect, DirectDraws(s));
        }
        device += bestDevice;
        direct += bestDirect;
    }
    const double draws = double(state.iterations()) * kDrawsGLES;
    state.counters["device_ns_per_draw"] = device / draws * 1e9;
    state.counters["direct_ns_per_draw"] = direct / draws * 1e9;
    state.counters["device/direct"] = direct > 0 ? device / direct : 0.0;
    // The back end's own cost: the same two loops on a null GL (calls counted, never executed).
    {
        CallCounterGLES counter(s.device->GetApi().gl);
        DeviceDraws(s);
        state.counters["device_gl_calls_per_draw"] = double(counter.Total() - 1) / kDrawsGLES;
        counter.SetForwarding(false);
        double nullDevice = 1e30, nullDirect = 1e30;
        for (int r = 0; r < 5; ++r)
        {
            nullDevice = std::min(nullDevice, DeviceDraws(s));
            nullDirect = std::min(nullDirect, DirectDraws(s));
        }
        state.counters["nullgl_device_ns_per_draw"] = nullDevice / kDrawsGLES * 1e9;
        state.counters["nullgl_direct_ns_per_draw"] = nullDirect / kDrawsGLES * 1e9;
    }
}
BENCHMARK(BM_GLES_TenThousandDrawsWithStateChanges)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GLES_Upload2048(benchmark::State& state)
{
    BenchSceneGLES& s = Scene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& d = *s.device;
    const int size = 2048;
    std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4, 0x7F);
    const TextureID tex = CreateTextureID();
    d.UploadTextureGLES(tex, texels.data(), texels.size(), size, size, kGraphicsFormatRGBA8, 1);
    const GLESEntryPoints& gl = d.GetApi().gl;
    GLuint direct = 0;
    gl.glGenTextures(1, &direct);
    gl.glBindTexture(GL_TEXTURE_2D, direct);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
    d.InvalidateState();
    double deviceTime = 0.0, directTime = 0.0;
    auto timeDevice = [&] {
        texels[0]++;
        auto t0 = std::chrono::steady_clock::now();
        d.UploadTextureGLES(tex, texels.data(), texels.size(), size, size, kGraphicsFormatRGBA8, 1);
        gl.glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto timeDirect = [&] {
        texels[0]++;
        auto t0 = std::chrono::steady_clock::now();
        gl.glBindTexture(GL_TEXTURE_2D, direct);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.glFinish();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        d.InvalidateState();
        return t;
    };
    for (auto _ : state)
    {
        // Both paths three times, alternating which goes first, best of each: the machine is
        // shared and single copies of 16 MB swing with its load.
        double bestDevice = 1e9, bestDirect = 1e9;
        for (int k = 0; k < 3; ++k)
        {
            if (k % 2 == 0)
            {
                bestDevice = std::min(bestDevice, timeDevice());
                bestDirect = std::min(bestDirect, timeDirect());
            }
            else
            {
                bestDirect = std::min(bestDirect, timeDirect());
                bestDevice = std::min(bestDevice, timeDevice());
            }
        }
        deviceTime += bestDevice;
        directTime += bestDirect;
    }
    state.counters["device_ms"] = deviceTime / double(state.iterations()) * 1e3;
    state.counters["direct_ms"] = directTime / double(state.iterations()) * 1e3;
    state.counters["device/direct"] = directTime > 0 ? deviceTime / directTime : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size()));
    gl.glDeleteTextures(1, &direct);
    d.DeleteTexture(tex);
    FreeTextureID(tex);
}
BENCHMARK(BM_GLES_Upload2048)->Unit(benchmark::kMillisecond)->Iterations(10);
}

BENCHMARK_MAIN();
