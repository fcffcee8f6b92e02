// Filling a mesh from script against its outside anchor, in one run:
//   SetVerticesFromScript: Mesh.vertices set with a Vector3[] of 100,000 elements, as script code
//     sets it (the readability check, the channel write binding, the engine's copy into the mesh).
//   Anchor_MemcpySameBytes: memcpy of the same 1,200,000 bytes into a buffer of that size.
// The ratio of the two is the cost of the script mesh API over the plain copy it has to make.

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Mesh.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const char kMeshBenchAssembly[] = "MeshScriptingBenchmarks.dll";
constexpr size_t kVertexCount = 100000;

// Globals: the collector scans the program's data, so both stay alive.
ZolvaEngine::Mesh* g_Mesh = nullptr;
kavrin::ArrayOf<ZolvaEngine::Vector3>* g_Vertices = nullptr;

void MeshBenchStartOnce()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartScriptingWithObjectLayerForBenchmarks(kMeshBenchAssembly);

    g_Mesh = ZolvaEngine::Mesh_New();
    g_Vertices = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, kVertexCount));
    for (size_t i = 0; i < kVertexCount; ++i)
        (*g_Vertices)[i] = {float(i), float(i % 7), float(i % 13)};
    // The first write sizes the mesh; the measured ones overwrite in place.
    ZolvaEngine::Mesh_set_vertices(g_Mesh, g_Vertices);
}
}

static void BM_SetVerticesFromScript(benchmark::State& state)
{
    MeshBenchStartOnce();
    for (auto _ : state)
    {
        ZolvaEngine::Mesh_set_vertices(g_Mesh, g_Vertices);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexCount * 12));
}
BENCHMARK(BM_SetVerticesFromScript);

static void BM_Anchor_MemcpySameBytes(benchmark::State& state)
{
    MeshBenchStartOnce();
    std::vector<uint8_t> target(kVertexCount * 12);
    for (auto _ : state)
    {
        std::memcpy(target.data(), g_Vertices->data(), target.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexCount * 12));
}
BENCHMARK(BM_Anchor_MemcpySameBytes);

BENCHMARK_MAIN();
