// Uploading a 65,536-vertex mesh (position, normal, one texture coordinate: 32 bytes a vertex,
// 2 MiB, plus 98,304 16-bit indices) to the OpenGL ES device (Mesa's llvmpipe) after each change,
// against glBufferData of the same vertex and index bytes into two GL buffers, in the same run.
// Both paths end with glFinish. Counter "upload/glBufferData": the engine's time over the
// direct one (best of several alternations per iteration; llvmpipe shares the cores). The scene
// makes its context current first, and before and after the timed runs the GL call counter checks
// that the engine hands GL every byte and that GL took the direct path's buffers.

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/Meshes/BestOfAlternation.h"
#include "Runtime/Graphics/Mesh/Tests/InstancedQuadScene.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/opengles/CallCounterGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// The program's one device has the instanced scene's size.
const int kProgramDeviceWidth = kWidth, kProgramDeviceHeight = kHeight;
const uint32_t kUploadVertices = 65536;

struct UploadScene
{
    GfxDeviceGLES* device = nullptr;
    Mesh* mesh = nullptr;
    std::vector<uint8_t> vertexBytes;
    std::vector<uint8_t> indexBytes;
    GLuint glBuffers[2] = {0, 0};

    bool Init()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        device = SharedBenchmarkDevice(kProgramDeviceWidth, kProgramDeviceHeight);
        if (!device)
            return false;
        mesh = CreateObjectFromCode<Mesh>();
        std::vector<Vector3f> positions(kUploadVertices), normals(kUploadVertices, Vector3f(0, 0, 1));
        std::vector<float> uvs(size_t(kUploadVertices) * 2);
        for (uint32_t v = 0; v < kUploadVertices; ++v)
        {
            positions[v] = Vector3f(float(v % 256), float(v / 256), 0);
            uvs[v * 2] = float(v % 256) / 255.0f;
            uvs[v * 2 + 1] = float(v / 256) / 255.0f;
        }
        if (!mesh->SetVertices(positions.data(), kUploadVertices))
            return false;
        mesh->SetNormals(normals.data(), kUploadVertices);
        mesh->SetUVs(0, uvs.data(), 2, kUploadVertices);
        // Two triangles per cell of the first 128 x 128 vertices' grid: 98,304 indices.
        std::vector<uint32_t> indices;
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 128; ++x)
            {
                const uint32_t a = y * 256 + x, b = a + 1, c = a + 256, d = c + 1;
                indices.insert(indices.end(), {a, b, c, b, d, c});
            }
        if (!mesh->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0))
            return false;
        if (!mesh->UploadToGpu(*device))
            return false;
        const VertexData& vd = mesh->GetSharedMeshData().m_VertexData;
        vertexBytes.assign(vd.GetDataPtr(), vd.GetDataPtr() + size_t(vd.GetDataSize()));
        indexBytes.assign(mesh->GetIndexBuffer().begin(), mesh->GetIndexBuffer().end()); // 16-bit, as uploaded
        device->GetApi().gl.glGenBuffers(2, glBuffers);
        return true;
    }
};

UploadScene& TheUploadScene()
{
    static UploadScene& scene = *new UploadScene;
    static const bool ready = scene.Init();
    if (!ready)
        scene.device = nullptr;
    if (scene.device != nullptr)
        SharedBenchmarkDevice(kProgramDeviceWidth, kProgramDeviceHeight);
    return scene;
}

double DeviceUpload(UploadScene& s)
{
    const auto t0 = std::chrono::steady_clock::now();
    s.mesh->SetDirtyFlags(kMeshVertexDataDirty | kMeshIndexDataDirty);
    s.mesh->UploadToGpu(*s.device);
    s.device->GetApi().gl.glFinish();
    return SecondsSince(t0);
}

double DirectUpload(UploadScene& s)
{
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    const auto t0 = std::chrono::steady_clock::now();
    gl.glBindBuffer(GL_ARRAY_BUFFER, s.glBuffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.vertexBytes.size()), s.vertexBytes.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.glBuffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.indexBytes.size()), s.indexBytes.data(), GL_STATIC_DRAW);
    gl.glFinish();
    const double t = SecondsSince(t0);
    s.device->InvalidateState();
    return t;
}

// Bytes handed to glBufferData / glBufferSubData by one engine upload, counted by the GL call
// counter (the counter stays out of the timed runs), and whether GL took them: no error, and the
// direct path's buffers have the sizes it gave them. Without its context current (another
// device made or destroyed since leaves none, or its own) GL ignores every call, and an
// "upload" takes a microsecond or two.
struct UploadedBytes
{
    uint64_t bytes = 0;
    int calls = 0;
    bool directOk = false;
};

UploadedBytes CountEngineUpload(UploadScene& s)
{
    UploadedBytes result;
    CallCounterGLES counter(const_cast<GLESEntryPoints&>(s.device->GetApi().gl));
    const int bufferData = FindGLESEntryIndex("glBufferData"), bufferSubData = FindGLESEntryIndex("glBufferSubData");
    bool counting = true;
    counter.SetObserver([&](const LoggedCallGLES& call) {
        if (!counting)
            return;
        // glBufferData(target, size, data, usage); glBufferSubData(target, offset, size, data).
        if (call.index == bufferData && call.Ptr(2) != nullptr)
            result.bytes += call.args[1];
        else if (call.index == bufferSubData && call.Ptr(3) != nullptr)
            result.bytes += call.args[2];
        else
            return;
        ++result.calls;
    });
    DeviceUpload(s);
    counting = false;
    DirectUpload(s);
    const GLESEntryPoints& gl = s.device->GetApi().gl;
    GLint sizes[2] = {0, 0};
    gl.glBindBuffer(GL_ARRAY_BUFFER, s.glBuffers[0]);
    gl.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &sizes[0]);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.glBuffers[1]);
    gl.glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &sizes[1]);
    s.device->InvalidateState();
    result.directOk = gl.glGetError() == GL_NO_ERROR && size_t(sizes[0]) == s.vertexBytes.size() && size_t(sizes[1]) == s.indexBytes.size();
    return result;
}

// Both paths really upload: checked before and after the timed runs.
bool CheckUploads(benchmark::State& state, UploadScene& s)
{
    const uint64_t expected = s.vertexBytes.size() + s.indexBytes.size();
    const UploadedBytes uploaded = CountEngineUpload(s);
    if (uploaded.bytes == expected && uploaded.directOk)
        return true;
    std::fprintf(stderr, "engine upload: %llu bytes in %d calls (%llu expected); direct upload %s\n", (unsigned long long)uploaded.bytes, uploaded.calls,
                 (unsigned long long)expected, uploaded.directOk ? "took" : "was not taken");
    state.SkipWithError("an upload did not happen");
    return false;
}

void BM_MeshUpload64kVertices(benchmark::State& state)
{
    UploadScene& s = TheUploadScene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    // The scene's context may not be the current one: other benchmarks make devices of their own.
    s.device->AcquireThreadOwnership();
    if (!CheckUploads(state, s))
        return;
    RunBestOfAlternation(state, s, DeviceUpload, DirectUpload, 9, "upload/glBufferData");
    CheckUploads(state, s);
}
} // namespace

BENCHMARK(BM_MeshUpload64kVertices)->Unit(benchmark::kMillisecond)->Iterations(5);
