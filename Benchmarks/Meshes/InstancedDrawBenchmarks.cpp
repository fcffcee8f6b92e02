// 1,000 renderers of one quad on the OpenGL ES device (Mesa's llvmpipe), each with its own
// matrix and colour, against the same GL calls made directly in the same run:
// - Instanced: the render-loop instanced draw (per-instance values packed from the render nodes
//   on a job, uploaded per block of 125, one instanced draw per block) against packing the same
//   values inline, glBufferSubData and glDrawElementsInstanced. Counter "instanced/direct".
// - Single: one device draw per renderer (colour, world matrix, draw) against glUniform4fv,
//   glUniformMatrix4fv and glDrawElements. Counter "single/direct".
// Each iteration alternates the paths several times and keeps the best of each (llvmpipe shares
// the machine's cores with everything else running).

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/Meshes/BestOfAlternation.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/Mesh/Tests/InstancedQuadScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace instancedscene;
const int kRenderers = kCount;

// The scene all four timed paths share, so both sides of a pair draw the same quad with the same
// matrices and colours. The QuadBuffers base holds the vertex buffer, index buffer and vertex
// declaration that Init fills in.
struct InstancedScene : QuadBuffers
{
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<GlslGpuProgramGLES> single, instanced;
    Instancing::InstanceLayout layout;
    std::unique_ptr<RenderNodeQueue> queue;
    std::vector<RenderNodeBatchItem> items;
    // worlds[k] belongs to renderer k and its colour is the four floats from colors[k * 4], so
    // renderer 3 uses floats 12 to 15.
    std::vector<Matrix4x4f> worlds;
    std::vector<float> colors;
    GLuint ubo = 0;

    bool Init()
    {
        RunStaticInitCreate();
        if (!IsJobSystemCreated())
            CreateJobSystem();
        device = SharedBenchmarkDevice(kWidth, kHeight);
        if (!device)
            return false;
        single.reset(device->CreateGpuProgram(kSingleProgram, "Bench/Single"));
        instanced.reset(device->CreateGpuProgram(kInstancedProgram, "Bench/Instanced"));
        // Four corners of three floats give the 12-byte stride used below; the two triangles share
        // the edge from corner 0 to corner 2.
        const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        vb = device->CreateBuffer({sizeof(quad), kGfxBufferTargetVertex, 0, 0, 12, 0});
        device->InitializeBuffer(vb, quad, 0);
        ib = device->CreateBuffer({sizeof(indices), kGfxBufferTargetIndex, 0, 0, 2, 0});
        device->InitializeBuffer(ib, indices, 0);
        VertexChannelsInfo channels{};
        channels.channels[0] = {0, 0, 0, 3};
        declaration = device->GetVertexDeclaration(channels);

        // The layout is built from the instanced program, so that program has to be created first.
        if (!BuildInstanceLayout(*instanced, layout))
            return false;
        queue.reset(new RenderNodeQueue(kMemDefault));
        if (!AddRendererNodes(*queue, items, kMemDefault))
            return false;
        for (int k = 0; k < kRenderers; ++k)
        {
            worlds.push_back(WorldOf(k));
            float c[4];
            ColorOf(k, c);
            colors.insert(colors.end(), c, c + 4);
        }
        const GLESEntryPoints& gl = device->GetApi().gl;
        gl.glGenBuffers(1, &ubo);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        // One block's storage, without contents: 80 bytes per instance, 64 for the matrix and 16
        // for the colour. With 125 instances that is 10,000 bytes, which DirectInstanced refills
        // for each draw.
        gl.glBufferData(GL_UNIFORM_BUFFER, kPerBlock * 80, nullptr, GL_DYNAMIC_DRAW);
        return single->IsSupported() && instanced->IsSupported() && declaration != nullptr;
    }
};

// Builds the scene on the first call and returns the same one afterwards. The object is never
// deleted, so no destructor runs on it at program exit.
InstancedScene& TheInstancedScene()
{
    static InstancedScene& scene = *new InstancedScene;
    static bool ok = scene.Init();
    // Init can fail after the device is set, for instance on the layout or the nodes. Clearing the
    // pointer makes a null device the one sign of failure, which RunPair tests.
    if (!ok)
        scene.device = nullptr;
    if (scene.device != nullptr)
    {
        SharedBenchmarkDevice(kWidth, kHeight);
        scene.device->InvalidateState();
    }
    return scene;
}

double DeviceInstanced(InstancedScene& s)
{
    s.device->SetShaders(s.instanced.get());
    const auto t0 = std::chrono::steady_clock::now();
    Instancing::DrawRenderLoopInstances(*s.device, s.layout, *s.queue, s.items.data(), (uint32_t)s.items.size(), 1, &QuadSetup, static_cast<QuadBuffers*>(&s));
    // GL may queue work, so the clock stops only after glFinish; without it the time could leave
    // out drawing still pending.
    s.device->GetApi().gl.glFinish();
    return SecondsSince(t0);
}

// Binds no vertex or index buffer itself: the draw uses the bindings left by the engine path,
// which RunBestOfAlternation runs just before it. Program and name lookups stay outside the timed
// span.
double DirectInstanced(InstancedScene& s)
{
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    const GLuint program = s.instanced->GetProgram();
    gl.glUseProgram(program);
    const GLuint block = gl.glGetUniformBlockIndex(program, "ZolvaInstancingProps");
    // Binding point 0 links the program's block to the buffer attached to the same point in the
    // loop.
    gl.glUniformBlockBinding(program, block, 0);
    const GLint base = gl.glGetUniformLocation(program, "zolva_BaseInstanceID");
    std::vector<uint8_t> data(kPerBlock * 80);
    const auto t0 = std::chrono::steady_clock::now();
    gl.glUniform1f(base, 0.5f);
    // Each pass packs a full block, so kRenderers has to be a multiple of kPerBlock, or the last
    // pass would read past the items. Here 1,000 / 125 gives 8 draws.
    for (int start = 0; start < kRenderers; start += kPerBlock)
    {
        for (int k = 0; k < kPerBlock; ++k)
        {
            // The matrix is found through the item's node, the colour by position, so items must
            // keep renderer order. With start 125 and k 2, item 127 fills bytes 160 to 223 with
            // its matrix and 224 to 239 with its colour.
            memcpy(data.data() + k * 80, s.queue->GetNode(s.items[start + k].nodeIndex).m_WorldMatrix.m_Data, 64);
            memcpy(data.data() + k * 80 + 64, &s.colors[(start + k) * 4], 16);
        }
        gl.glBindBuffer(GL_UNIFORM_BUFFER, s.ubo);
        // Reusing one buffer is correct because GL keeps command order: earlier draws still see
        // the values uploaded before them.
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, (GLsizeiptr)data.size(), data.data());
        gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, s.ubo);
        gl.glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, kPerBlock);
    }
    gl.glFinish();
    // The time is taken before InvalidateState, which is needed because the raw calls above
    // changed GL state without going through the device.
    const double t = SecondsSince(t0);
    s.device->InvalidateState();
    return t;
}

double DeviceSingle(InstancedScene& s)
{
    GfxDeviceGLES& d = *s.device;
    d.SetShaders(s.single.get());
    VertexStreamGLES stream{s.vb, 12, 0};
    VertexChannelsInfo channels{};
    channels.channels[0] = {0, 0, 0, 3};
    DrawBuffersRange range{};
    range.indexCount = 6;
    range.instanceCount = 1;
    // Looked up before the clock starts, as DirectSingle does with its uniform locations, so
    // neither path is charged for finding names.
    const int color = PropertyNameToID("_Color");
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kRenderers; ++k)
    {
        d.SetGlobalFloats(color, &s.colors[k * 4], 4);
        d.SetWorldMatrix(s.worlds[k]);
        d.DrawGLES(&stream, 1, channels, s.ib, 2, &range, 1);
    }
    d.GetApi().gl.glFinish();
    return SecondsSince(t0);
}

// Like DirectInstanced, it relies on the buffers and vertex attributes left bound by the engine
// path run before it, here DeviceSingle.
double DirectSingle(InstancedScene& s)
{
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    const GLuint program = s.single->GetProgram();
    gl.glUseProgram(program);
    const GLint world = gl.glGetUniformLocation(program, "zolva_ObjectToWorld");
    const GLint color = gl.glGetUniformLocation(program, "_Color");
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kRenderers; ++k)
    {
        gl.glUniform4fv(color, 1, &s.colors[k * 4]);
        // GL_FALSE passes the 16 floats as they are stored, without transposing.
        gl.glUniformMatrix4fv(world, 1, GL_FALSE, s.worlds[k].m_Data);
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    gl.glFinish();
    const double t = SecondsSince(t0);
    s.device->InvalidateState();
    return t;
}

template<class Device, class Direct>
void RunPair(benchmark::State& state, Device device, Direct direct, const char* ratioName)
{
    InstancedScene& s = TheInstancedScene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device with instancing buffers");
        return;
    }
    // The upload benchmark's device, made later, leaves its own context current.
    s.device->AcquireThreadOwnership();
    // Seven rounds per iteration; the best time of each path in those rounds is what enters the
    // means.
    RunBestOfAlternation(state, s, device, direct, 7, ratioName);
}

void BM_ThousandRenderersInstanced(benchmark::State& state) { RunPair(state, DeviceInstanced, DirectInstanced, "instanced/direct"); }
void BM_ThousandRenderersSingle(benchmark::State& state) { RunPair(state, DeviceSingle, DirectSingle, "single/direct"); }
} // namespace

// Five fixed iterations of seven rounds time each path 35 times, after one warm-up run. The
// milliseconds reported per iteration cover all 14 runs of both paths, so the counters are the
// figures to compare.
BENCHMARK(BM_ThousandRenderersInstanced)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThousandRenderersSingle)->Unit(benchmark::kMillisecond)->Iterations(5);
