// A 64x64 frame of 1,000 opaque objects of one material drawn by the forward render loop on the
// OpenGL ES device (Mesa's llvmpipe): object lists, lights blocks, pass entries, the sort job and
// the node batcher, one draw per object. Anchor in the same run: the same GL calls made directly
// (one program, per object glUniformMatrix4fv and glDrawElements). Counter "loop/direct".
// Each iteration alternates the paths several times and keeps the best of each; a hundred
// iterations keep the first frames' growth of the loop's arrays and pools out of the mean.

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/Meshes/BestOfAlternation.h"
#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/CallCounterGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Tests/InstancedQuadScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr int kLoopObjects = 1000;
constexpr int kLoopSize = 64;

const char* kLoopProgram = "#version 300 es\n"
                           "#ifdef VERTEX\n"
                           "uniform highp mat4 zolva_ObjectToWorld;\n"
                           "in highp vec4 in_POSITION0;\n"
                           "void main() { gl_Position = zolva_ObjectToWorld * in_POSITION0; }\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "layout(location = 0) out mediump vec4 c;\n"
                           "void main() { c = vec4(0.2, 0.6, 0.9, 1.0); }\n"
                           "#endif\n";

struct LoopScene : instancedscene::QuadBuffers
{
    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<GlslGpuProgramGLES> direct;
    std::unique_ptr<RenderNodeQueue> queue;
    Matrix4x4f worlds[kLoopObjects];
    RenderNodeMaterial slot = {nullptr, -1};
    RenderLoop* loop = nullptr;
    ShaderRenderState* state = nullptr;

    bool Init()
    {
        StartObjectLayerForBenchmarks(true);
        device = InstallDeviceForBenchmarks(kLoopSize, kLoopSize);
        if (!device)
            return false;
        state = GetGlobalShaderRenderStatePtr();

        std::string error;
        const std::string source = std::string("Shader \"Bench/ForwardLoop\"\nSubShader\nPass\nTag LightMode ForwardBase\nState ZTest 8\nState ZWrite 0\n") +
                                   "State Cull 0\nVariant\nGLSL\n" + kLoopProgram + "ENDGLSL\nEndPass\nEndSubShader\n";
        Shader* shader = CreateShaderFromSource(source.c_str(), &error);
        if (shader == nullptr)
        {
            std::fprintf(stderr, "Shader: %s\n", error.c_str());
            return false;
        }
        Material* material = Material::CreateMaterial(shader, 0);
        slot.sharedData = material->GetSharedMaterialData();
        direct.reset(device->CreateGpuProgram(kLoopProgram, "Bench/Direct"));

        const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        vb = device->CreateBuffer({sizeof(quad), kGfxBufferTargetVertex, 0, 0, 12, 0});
        device->InitializeBuffer(vb, quad, 0);
        ib = device->CreateBuffer({sizeof(indices), kGfxBufferTargetIndex, 0, 0, 2, 0});
        device->InitializeBuffer(ib, indices, 0);
        VertexChannelsInfo channels{};
        channels.channels[0] = {0, 0, 0, 3};
        declaration = device->GetVertexDeclaration(channels);

        queue.reset(new RenderNodeQueue(kMemDefault));
        for (int k = 0; k < kLoopObjects; ++k)
        {
            worlds[k] = instancedscene::WorldOf(k);
            RenderNode& node = queue->GetNode(queue->AddNode());
            node.m_WorldMatrix = worlds[k];
            node.m_WorldAABB = AABB(Vector3f(worlds[k].m_Data[12], worlds[k].m_Data[13], -1.0f - 0.01f * k), Vector3f(0.1f, 0.1f, 0.1f));
            node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
            node.m_LightProbeProxyIndex = 0xFFFF;
            node.m_SortingKey = RendererData::kSortingKeyDefault;
            node.m_SortingGroup = RendererData::kSortingGroupNone;
            node.m_DrawCallback = &DrawQuad;
            node.m_Materials = &slot;
            node.m_MaterialCount = 1;
        }
        loop = CreateRenderLoop();
        return direct->IsSupported() && declaration != nullptr && slot.sharedData != nullptr;
    }

    static LoopScene* s_Current;
    static void DrawQuad(const RenderNodeQueue&, uint32_t, uint32_t, int)
    {
        LoopScene& s = *s_Current;
        const VertexStreamSource stream{s.vb, 0, 12};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.instanceCount = 1;
        s.device->DrawBuffers(s.ib, 2, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), s.declaration);
    }
};
LoopScene* LoopScene::s_Current = nullptr;

LoopScene& TheLoopScene()
{
    // Made on first use and torn down by main while the engine is still up.
    if (LoopScene::s_Current == nullptr)
    {
        LoopScene::s_Current = new LoopScene();
        if (!LoopScene::s_Current->Init())
            LoopScene::s_Current->device.reset();
    }
    return *LoopScene::s_Current;
}

void DestroyLoopScene()
{
    LoopScene* s = LoopScene::s_Current;
    if (s == nullptr)
        return;
    if (s->loop != nullptr)
        DeleteRenderLoop(s->loop);
    for (uint32_t i = 0; s->queue && i < s->queue->GetNodeCount(); ++i)
    {
        s->queue->GetNode(i).m_Materials = nullptr;
        s->queue->GetNode(i).m_MaterialCount = 0;
    }
    s->queue.reset();
    if (s->device)
    {
        s->direct.reset();
        s->device->DeleteBuffer(s->vb);
        s->device->DeleteBuffer(s->ib);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        s->device.reset();
    }
    delete s;
    LoopScene::s_Current = nullptr;
}

double LoopFrame(LoopScene& s)
{
    const auto t0 = std::chrono::steady_clock::now();
    RenderLoopSceneData data;
    data.renderNodeQueue = s.queue.get();
    RenderLoopContext& context = *CreateRenderLoopContext(nullptr, nullptr, data, *s.loop);
    context.m_RenderRect[2] = context.m_RenderRect[3] = float(kLoopSize);
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    CullResults results;
    RunForwardRenderLoop(context, context.m_OpaqueObjects, results, true, false, false, 0, *s.state);
    ReleaseRenderLoopContext(*s.loop);
    s.device->GetApi().gl.glFinish();
    return SecondsSince(t0);
}

double DirectFrame(LoopScene& s)
{
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    const auto t0 = std::chrono::steady_clock::now();
    const GLuint program = s.direct->GetProgram();
    gl.glUseProgram(program);
    const GLint world = gl.glGetUniformLocation(program, "zolva_ObjectToWorld");
    for (int k = 0; k < kLoopObjects; ++k)
    {
        gl.glUniformMatrix4fv(world, 1, GL_FALSE, s.worlds[k].m_Data);
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    gl.glFinish();
    const double t = SecondsSince(t0);
    s.device->InvalidateState();
    return t;
}

void BM_ForwardLoopThousandDraws(benchmark::State& state)
{
    LoopScene& s = TheLoopScene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    RunBestOfAlternation(state, s, LoopFrame, DirectFrame, 5, "loop/direct");
    // GL calls a draw on each path (the direct one makes two: the matrix and the draw).
    CallCounterGLES counter(s.device->GetApi().gl);
    LoopFrame(s);
    state.counters["loop_gl_calls_per_draw"] = double(counter.TotalExcludingErrorChecks()) / kLoopObjects;
}
} // namespace

BENCHMARK(BM_ForwardLoopThousandDraws)->Unit(benchmark::kMillisecond)->Iterations(100);
// The engine's memory manager first; the scene goes before the engine does.
int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyLoopScene();
    return 0;
}
