// The GI meta pass of one system of 100 renderers (a 10 x 10 grid of quads in its UV square,
// 64 x 64 texels) on the OpenGL ES device (Mesa's llvmpipe), read back as RGBA bytes, against the
// same draws as direct GL calls in the same run: one program, the uniforms once, per renderer
// the scale-offset and the draw (twice, as the meta pass draws each object twice), then
// glReadPixels of the same size. Counter "ratioVsDirectGL" (goal 1.5 or less).

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Benchmarks/PairedSamples.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The grid arithmetic below lays out ten columns and ten rows, so this count and the 0.1 scale
// belong together.
constexpr int kMetaBenchRenderers = 100;
constexpr int kMetaBenchSize = 64;

// One text serves both stages, picked by the VERTEX and FRAGMENT defines, and both sides of the
// comparison. The position on screen comes from the second UV set and not from in_POSITION0, so a
// mesh is drawn flat at its place in the lightmap.
const char* kMetaBenchProgram = "#version 300 es\n"
                                "#ifdef VERTEX\n"
                                "uniform highp mat4 zolva_MatrixVP;\n"
                                "uniform highp vec4 zolva_DynamicLightmapST;\n"
                                "in highp vec4 in_POSITION0;\n"
                                "in highp vec2 in_TEXCOORD1;\n"
                                "void main() { gl_Position = zolva_MatrixVP * vec4(in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw, 0.0, 1.0); }\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "uniform highp vec4 _Color;\n"
                                "uniform highp float zolva_OneOverOutputBoost;\n"
                                "out highp vec4 fragColor;\n"
                                "void main() { fragColor = vec4(_Color.rgb * zolva_OneOverOutputBoost, 1.0); }\n"
                                "#endif\n";

// Builds the scene through the engine's objects and the same quads as raw GL buffers, then times
// RenderGIAlbedo against directFrame in turns. Both sides draw from the same entries list, so the
// scale-offsets cannot drift apart, and each ends with its pixels in its own byte array for the
// comparison at the end.
void GIMetaPass100Renderers(benchmark::State& state)
{
    StartObjectLayerForBenchmarks(false);
    // Asked for at the size of the meta pass, because the direct frame draws into framebuffer 0
    // with a viewport of that size.
    GfxDeviceGLES* device = SharedBenchmarkDevice(kMetaBenchSize, kMetaBenchSize);
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    InitRenderBufferManager();
    std::string error;
    const std::string source = std::string("Shader \"Bench/Meta\"\nProperty _Color Color 1 1 1 1\nSubShader\nPass\nTag LightMode Meta\nState ZTest 8\n") +
                               "State ZWrite 0\nState Cull 0\nVariant\nGLSL\n" + kMetaBenchProgram + "ENDGLSL\nEndPass\nEndSubShader\n";
    Shader* shader = CreateShaderFromSource(source.c_str(), &error);
    if (shader == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.4f, 0.8f, 0.6f, 1.0f));

    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    mesh->SetVertices(positions, 4);
    // Channel 1 is what the program reads as in_TEXCOORD1: two floats for each of the four
    // vertices. The mesh data is complete before UploadToGpu is called.
    mesh->SetUVs(1, uvs, 2, 4);
    mesh->SetSubMeshIndices(indices, 6, 0, kPrimitiveTriangles, 0);
    mesh->RecalculateBounds();
    mesh->UploadToGpu(*device);

    std::vector<GameObject*> objects;
    dynamic_array<MetaObjectEntry> entries(kMemDefault);
    for (int i = 0; i < kMetaBenchRenderers; ++i)
    {
        GameObject* go = CreateGameObject("Meta", "Transform", nullptr);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(::AddComponent(*go, TypeOf<MeshRenderer>()));
        renderer->SetSharedMesh(mesh->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        objects.push_back(go);
        // Scale first, then offset, by column and row: renderer 37 gets offset (0.7, 0.3), so its
        // UV corner (1, 1) lands at (0.8, 0.4). Each quad covers 6.4 x 6.4 texels, and together
        // they fill the square.
        MetaObjectEntry e = {renderer->GetInstanceID(), {0.1f, 0.1f, (i % 10) * 0.1f, (i / 10) * 0.1f}, {1, 1, 0, 0}};
        entries.push_back(e);
    }

    // The anchor: the same program and quads through GL directly.
    std::unique_ptr<GlslGpuProgramGLES> direct(device->CreateGpuProgram(kMetaBenchProgram, "Bench/MetaDirect"));
    const GLESEntryPoints& gl = device->GetApi().gl;
    const float vertices[16] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};  // x, y, u, v
    const uint16_t shortIndices[6] = {0, 1, 2, 0, 2, 3};
    GLuint buffers[2] = {0, 0}, vao = 0;
    gl.glGenVertexArrays(1, &vao);
    gl.glGenBuffers(2, buffers);
    std::vector<uint8_t> engineOut((size_t)kMetaBenchSize * kMetaBenchSize * 4), directOut(engineOut.size());
    const GLuint program = direct != nullptr ? direct->GetProgram() : 0;
    // Sets up all the state it uses in every call, because the engine's frame runs in between and
    // may have changed the bindings. Buffer uploads and location lookups are therefore part of the
    // anchor's time.
    auto directFrame = [&] {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glViewport(0, 0, kMetaBenchSize, kMetaBenchSize);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glUseProgram(program);
        // The vertex array must be bound before the index buffer and the attribute pointers, since
        // it is what records them. The attribute pointers also take whichever GL_ARRAY_BUFFER is
        // bound at the time of the call.
        gl.glBindVertexArray(vao);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(shortIndices), shortIndices, GL_STATIC_DRAW);
        const GLint position = gl.glGetAttribLocation(program, "in_POSITION0"), uv = gl.glGetAttribLocation(program, "in_TEXCOORD1");
        // The program declares in_POSITION0 but does not use it, so the driver may drop it and
        // return -1, which must not be cast to an attribute index.
        if (position >= 0)
        {
            gl.glEnableVertexAttribArray((GLuint)position);
            gl.glVertexAttribPointer((GLuint)position, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        }
        if (uv >= 0)
        {
            gl.glEnableVertexAttribArray((GLuint)uv);
            // Four floats per vertex make the stride 16 bytes, and u and v follow x and y at byte
            // 8.
            gl.glVertexAttribPointer((GLuint)uv, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        }
        // Orthographic 0..1 to clip space.
        const float vp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        const float color[4] = {0.4f, 0.8f, 0.6f, 1.0f};
        // GL reads the array by columns, so its last four numbers are the translation: x becomes
        // 2x - 1, which takes 0 to -1, 0.8 to 0.6 and 1 to 1.
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(program, "zolva_MatrixVP"), 1, GL_FALSE, vp);
        gl.glUniform4fv(gl.glGetUniformLocation(program, "_Color"), 1, color);
        const float boost = 1.0f;
        gl.glUniform1fv(gl.glGetUniformLocation(program, "zolva_OneOverOutputBoost"), 1, &boost);
        const GLint st = gl.glGetUniformLocation(program, "zolva_DynamicLightmapST");
        for (int pass = 0; pass < 2; ++pass)
            for (const MetaObjectEntry& e : entries)
            {
                gl.glUniform4fv(st, 1, e.dynamicLightmapST);
                gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
        // Reading into client memory makes GL finish the draws first, so the measured time covers
        // the rendering and not just the issuing of commands.
        gl.glReadPixels(0, 0, kMetaBenchSize, kMetaBenchSize, GL_RGBA, GL_UNSIGNED_BYTE, directOut.data());
        gl.glBindVertexArray(0);
        // The raw calls above changed GL state without the device knowing. Its record has to be
        // dropped before the engine draws again, or it could skip a binding it believes is still
        // in place.
        device->InvalidateState();
    };

    PairedSamples samples;
    bool drawn = true;
    for (auto _ : state)
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    // The call stands to the left of && so that it still runs after an earlier
                    // failure; the other way round, later iterations would time nothing. One
                    // failed frame keeps drawn false to the end.
                    drawn = RenderGIAlbedo(kMetaBenchSize, kMetaBenchSize, entries, engineOut.data(), 0, 0, kGIMetaAlbedo, false, nullptr) && drawn;
                });
            },
            [&] { return PairedSamples::Seconds(directFrame); });
    samples.Report(state, "ratioVsDirectGL");
    state.counters["renderers"] = kMetaBenchRenderers;
    state.counters["drawn"] = drawn ? 1 : 0;
    // Exact byte comparison of the last frame from each side; a 1 shows that both produced the
    // same picture.
    state.counters["sameTexels"] = engineOut == directOut ? 1 : 0;

    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vao);
    // Reset by hand so that the program goes while the rest is still up, instead of at the end of
    // the function. After it, users go before what they use: the game objects before mesh and
    // material, the mesh's GPU buffers before the mesh, the material before its shader, and the
    // render buffer manager last.
    direct.reset();
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    const_cast<SharedMeshRenderingData&>(mesh->GetSharedMeshRenderingData()).ReleaseBuffers(*device);
    DestroySingleObject(mesh);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    CleanupRenderBufferManager();
}
BENCHMARK(GIMetaPass100Renderers)->Unit(benchmark::kMillisecond)->Iterations(31);
}
