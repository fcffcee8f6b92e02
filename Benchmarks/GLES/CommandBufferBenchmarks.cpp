// Executing a command buffer of 10,000 mesh draws (one material, a different matrix each) against
// the same draws made straight through OpenGL ES (one program, a matrix upload and a
// glDrawElements each), in the same process and run, on Mesa's llvmpipe. Both end with glFinish.
// The ratio "buffer/direct" is the figure.

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Draws the same grid of small quads by two routes and times each. The scene's Init records the
// command buffer once and keeps the matrices, and InitDirect builds matching raw OpenGL ES objects
// for the second route. Before timing, the benchmark clears the target and reads a pixel back
// after each route to prove that it draws. Raw GL calls bypass the device's record of the current
// state, so each stretch of them ends with InvalidateState.
constexpr int kDraws = 10000;

// Must match the vertex code inside kShaderSource, or the two routes give the GPU different work.
// The text starts right after the opening bracket because GLSL ES wants the #version directive on
// the very first line.
const char* kVertexBody = R"(#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 zolva_ObjectToWorld;
void main() { gl_Position = zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0); }
)";
const char* kFragmentBody = R"(#version 300 es
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
)";
// The default of _Color is the colour the direct route uploads by hand. The material is created
// without setting a colour, so this default is what its draws use, and its full red is what the
// pixel test looks for.
const char* kShaderSource = R"(Shader "Bench/CommandBufferSolid"
Property _Color Color 1 0.5 0 1
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 zolva_ObjectToWorld;
void main() { gl_Position = zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0); }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

struct CommandBufferBenchScene
{
    GfxDeviceGLES* device = nullptr;
    RenderTexture* target = nullptr;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    RenderingCommandBuffer* buffer = nullptr;
    // The matrices recorded into the buffer, kept in the same order for the direct route.
    std::vector<Matrix4x4f> matrices;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
    // -1 is what GL returns for a uniform it cannot find.
    GLint worldLocation = -1, colorLocation = -1;

    bool Init()
    {
        device = StartBenchmarkScene();
        if (!device || (target = MakeBenchmarkTarget(256, 256)) == nullptr)
            return false;
        std::string error;
        Shader* shader = CreateShaderFromSource(kShaderSource, &error);
        if (shader == nullptr)
        {
            std::fprintf(stderr, "Shader: %s\n", error.c_str());
            return false;
        }
        material = Material::CreateMaterial(shader, 0);
        mesh = CreateObjectFromCode<Mesh>();
        // A unit square centred on the origin, with the same corners and triangle order as the raw
        // buffers in InitDirect.
        const Vector3f p[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)};
        const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        if (!mesh->SetVertices(p, 4) || !mesh->SetSubMeshIndices(idx, 6, 0, kPrimitiveTriangles, 0) || !mesh->UploadToGpu(*device))
            return false;
        buffer = NewSharedObject<RenderingCommandBuffer>(kMemDefault);
        // Recorded first, so each replay selects the target by itself; the direct route has to do
        // so before its draws.
        buffer->SetRenderTarget(target);
        for (int i = 0; i < kDraws; ++i)
        {
            Matrix4x4f m(Matrix4x4f::kIdentity);
            // Scales the quad to 0.05 and places it on a 100 by 100 grid with steps of 0.02 in
            // clip space. Draw 0 is centred at (-1, -1), draw 257 at (0.14, -0.96) and draw 9999
            // at (0.98, 0.98). Neighbours overlap, which does no harm as all have one colour.
            m.Get(0, 0) = m.Get(1, 1) = 0.05f;
            m.Get(0, 3) = float(i % 100) / 50.0f - 1.0f;
            m.Get(1, 3) = float(i / 100) / 50.0f - 1.0f;
            matrices.push_back(m);
            buffer->DrawMesh(mesh, m, material, 0, 0);
        }
        return InitDirect();
    }

    // Makes the program, vertex array and buffers of the direct route. It needs the device to be
    // running, so Init calls it last.
    bool InitDirect()
    {
        const GLESEntryPoints& gl = device->GetApi().gl;
        auto compile = [&](GLenum type, const char* text) {
            GLuint s = gl.glCreateShader(type);
            gl.glShaderSource(s, 1, &text, nullptr);
            gl.glCompileShader(s);
            return s;
        };
        program = gl.glCreateProgram();
        gl.glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexBody));
        gl.glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentBody));
        // An attribute binding takes effect only at the next link, so it has to come before
        // glLinkProgram. Slot 0 is the one enabled and described below.
        gl.glBindAttribLocation(program, 0, "in_POSITION0");
        gl.glLinkProgram(program);
        worldLocation = gl.glGetUniformLocation(program, "zolva_ObjectToWorld");
        colorLocation = gl.glGetUniformLocation(program, "_Color");
        const float positions[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        gl.glGenVertexArrays(1, &vao);
        gl.glBindVertexArray(vao);
        gl.glGenBuffers(1, &vbo);
        gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        gl.glGenBuffers(1, &ibo);
        // The vertex array remembers the index buffer bound while it is current. This bind must
        // therefore happen before the array is unbound, and DirectDrawsOnce then needs to bind
        // only the array.
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        gl.glBindVertexArray(0);
        device->InvalidateState();
        // Also catches shader errors: if compiling or linking fails, the location lookup gives -1
        // and the scene reports failure.
        return worldLocation != -1;
    }
};

CommandBufferBenchScene& CommandBufferScene() { return SharedBenchmarkScene<CommandBufferBenchScene>(); }

// Replays the recorded buffer and returns the elapsed seconds. The glFinish is inside the timing,
// so the rendering itself is counted and not just the submission.
double ExecuteBufferOnce(CommandBufferBenchScene& s)
{
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    const auto t0 = std::chrono::steady_clock::now();
    ExecuteCommandBuffer(*s.buffer, *GetGlobalShaderRenderStatePtr(), nullptr, false, nullptr, 3, nullptr);
    gl.glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Issues the draws with raw GL and returns the elapsed seconds. Selecting the target and restoring
// the device's state afterwards lie outside the timed part.
double DirectDrawsOnce(CommandBufferBenchScene& s)
{
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    RenderTexture::SetActive(s.target);
    const auto t0 = std::chrono::steady_clock::now();
    gl.glUseProgram(s.program);
    gl.glBindVertexArray(s.vao);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    gl.glUniform4fv(s.colorLocation, 1, color);
    for (const Matrix4x4f& m : s.matrices)
    {
        gl.glUniformMatrix4fv(s.worldLocation, 1, GL_FALSE, m.GetPtr());
        // The null pointer means offset 0 in the index buffer held by the vertex array; the six
        // 16-bit indices make two triangles.
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    gl.glFinish();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    gl.glBindVertexArray(0);
    // The program and vertex array were changed without the device knowing, so it must drop its
    // assumptions before it is used again, starting with the SetActive call that follows.
    s.device->InvalidateState();
    RenderTexture::SetActive(nullptr);
    return t;
}

void BM_GLES_CommandBuffer10000Draws(benchmark::State& state)
{
    CommandBufferBenchScene& s = CommandBufferScene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    // Both paths must draw: the first quad covers pixel (1, 1) of the cleared target.
    auto firstQuadRed = [&s](bool viaBuffer) {
        RenderTexture::SetActive(s.target);
        // Clears to black, so red can only come from the route under test and not from the one
        // tried before it.
        s.device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        if (viaBuffer)
            ExecuteBufferOnce(s);
        else
            DirectDrawsOnce(s);
        // Selected again because DirectDrawsOnce leaves no target active, and the readback has to
        // come from this one.
        RenderTexture::SetActive(s.target);
        uint8_t pixel[4] = {};
        // Quad 0 reaches from -1.025 to -0.975 in clip space. On a 256-pixel target the centre of
        // pixel 1 lies at -1 + 1.5 * 2 / 256, about -0.988, so it is covered.
        s.device->ReadbackImage({1, 1, 1, 1}, pixel);
        RenderTexture::SetActive(nullptr);
        return pixel[0];
    };
    // Besides the check, this runs each route once before any timing starts.
    if (firstQuadRed(true) != 255 || firstQuadRed(false) != 255)
    {
        state.SkipWithError("a path drew nothing");
        return;
    }
    double buffer = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        // The machine is shared: each iteration alternates the paths three times, best of each.
        double bestBuffer = 1e30, bestDirect = 1e30;
        for (int r = 0; r < 3; ++r)
        {
            bestBuffer = std::min(bestBuffer, ExecuteBufferOnce(s));
            bestDirect = std::min(bestDirect, DirectDrawsOnce(s));
        }
        buffer += bestBuffer;
        direct += bestDirect;
    }
    // Mean over the iterations of each one's best time, in milliseconds for all 10,000 draws
    // together.
    state.counters["buffer_ms"] = buffer / double(state.iterations()) * 1e3;
    state.counters["direct_ms"] = direct / double(state.iterations()) * 1e3;
    state.counters["buffer/direct"] = direct > 0 ? buffer / direct : 0.0;
}
BENCHMARK(BM_GLES_CommandBuffer10000Draws)->Unit(benchmark::kMillisecond)->Iterations(3);
}
