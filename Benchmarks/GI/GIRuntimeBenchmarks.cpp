// The realtime-GI runtime's solve against a plain anchor, timed in turns (PairedSamples):
// - one solver step of 64 systems (64 x 64 texels each, four point lights) through the update
//   manager on 8 "EnlightenWorker" threads, against the same per-system loop (incident light,
//   albedo, RGB9e5 encoding) under oneTBB's parallel_for ("ratioVsTbbParallelFor", goal 1.2 or
//   less);
// - a steady frame update of the runtime manager with 64 realtime lights and nothing changed:
//   "allocationsPerFrame" (engine allocations on the calling thread, goal 0), "kitLightsChanged"
//   (lights sent again, goal 0) and "frame_us".

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Benchmarks/PairedSamples.h"
#include "Platform/Enlighten/GeoStructures.h"
#include "Platform/Enlighten/Solver.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Builds its input in code and measures two GI paths. The solve benchmark fills 64 system cores
// with generated texels, queues them with their albedo and the lights on an update manager, and
// settles that set-up untimed. It then times solver steps in turn with a TBB loop over copies of
// the same texels. The steady-frame benchmark registers settings objects, creates lamps, and lets
// a runtime manager run two frames before it starts counting. In both, teardown runs from the
// manager outwards to the objects it was working on.
constexpr int kSolveBenchSystems = 64;
constexpr int kSolveBenchSide = 64;  // texture side; the system's output side is twice it
constexpr int kSolveBenchWorkers = 8;

// Plain memory posing as a GPU texture and as its own updater, so the solver can write output with
// no graphics device. The begin, end and commit hooks are empty because GetPixels hands out the
// storage itself. Release is empty too: the object belongs to whoever created it, here the
// unique_ptr in outputs. At four bytes a pixel, a width of 64 gives rows of 256 bytes and 16,384
// bytes in all.
struct SolveBenchPixels : Enlighten::IGpuTexture, Enlighten::IGpuTextureUpdater
{
    std::vector<uint8_t> pixels;
    int32_t row = 0;
    SolveBenchPixels(int width, int height) : pixels((size_t)width * height * 4), row(width * 4) {}
    void Release() override {}
    IGpuTextureUpdater* GetUpdater() override { return this; }
    void* GetPixels() override { return pixels.data(); }
    int32_t GetRowBytes() override { return row; }
    int32_t GetFlags() override { return 0; }
    int32_t GetLayerCount() override { return 1; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void CommitUpdate() override {}
    void CancelUpdate() override {}
    bool HasFormat(int32_t) override { return true; }
};

// Makes a flat grid facing +z, stored row by row, with 0.1 between neighbours. The system number
// shifts the grid along x, so the systems differ in how the lights reach them: in system 5, the
// texel at x = 10, y = 2 has index 138 and position (6.0, 0.2, 0).
std::vector<Enlighten::SurfaceTexel> SolveBenchTexels(int system)
{
    std::vector<Enlighten::SurfaceTexel> texels((size_t)kSolveBenchSide * kSolveBenchSide);
    for (int y = 0; y < kSolveBenchSide; ++y)
        for (int x = 0; x < kSolveBenchSide; ++x)
        {
            Enlighten::SurfaceTexel& t = texels[(size_t)(y * kSolveBenchSide + x)];
            t.position[0] = x * 0.1f + system;
            t.position[1] = y * 0.1f;
            t.position[2] = 0.0f;
            t.normal[0] = 0.0f;
            t.normal[1] = 0.0f;
            t.normal[2] = 1.0f;
        }
    return texels;
}

// Spreads four white point lights over the systems at x = 0, 16, 32 and 48, two units above the
// texel plane. Texel x runs from 0 to about 69.3 across the 64 systems, and with a spacing of 16
// and a range of 20 the reach of neighbouring lights overlaps.
std::vector<Enlighten::SolverLight> SolveBenchLights()
{
    std::vector<Enlighten::SolverLight> lights(4);
    for (int i = 0; i < 4; ++i)
    {
        lights[i].type = Enlighten::kSolverLightPoint;
        lights[i].colour[0] = lights[i].colour[1] = lights[i].colour[2] = 1.0f;
        lights[i].position[0] = i * 16.0f;
        lights[i].position[1] = 3.0f;
        lights[i].position[2] = 2.0f;
        lights[i].range = 20.0f;
    }
    return lights;
}

void GISolve64Systems(benchmark::State& state)
{
    HLRTThreadGroup* group = ZOLVA_NEW(HLRTThreadGroup, kMemGI)(kSolveBenchWorkers);
    HLRTManager* manager = HLRTManager::Create(HLRTManager::MakeProperties(Enlighten::kOutputFormatRGB9E5, 0, group));
    if (manager == nullptr)
    {
        state.SkipWithError("no update manager");
        return;
    }
    // Held by pointer so that each texture keeps its address when the vector grows; the solution
    // spaces are created with the raw pointers.
    std::vector<std::unique_ptr<SolveBenchPixels> > outputs;
    std::vector<Enlighten::RadSystemCore*> cores;
    std::vector<Enlighten::SystemSolutionSpace*> spaces;
    std::vector<std::vector<Enlighten::SurfaceTexel> > texelSets;
    for (int s = 0; s < kSolveBenchSystems; ++s)
    {
        Enlighten::RadSystemCore* core = GeoNew<Enlighten::RadSystemCore>(16, "bench core");
        // The id differs for each system, and the + 1 keeps its first half from being zero for
        // system 0. Later commands address the system through the core's id, so two systems must
        // not share one.
        const Hash128 guid((uint64_t)s + 1, 77);
        std::memcpy(core->metadata, &guid, 16);
        const uint32_t size[2] = {kSolveBenchSide * 2, kSolveBenchSide * 2};
        // The output size follows the 16 id bytes as two 32-bit values, 128 and 128 here, which is
        // twice the texture side.
        std::memcpy(core->metadata + 16, size, 8);
        texelSets.push_back(SolveBenchTexels(s));
        const size_t bytes = texelSets.back().size() * sizeof(Enlighten::SurfaceTexel);
        // The core gets its own copy of the texels in an aligned block, while texelSets keeps the
        // original for the TBB loop. Both sides therefore read equal input from separate memory.
        // The length is in bytes, not texels.
        core->precompute.payload = Geo::AlignedMalloc(bytes, 16, "bench surface");
        std::memcpy(core->precompute.payload, texelSets.back().data(), bytes);
        core->precompute.length = (uint32_t)bytes;
        cores.push_back(core);
        outputs.emplace_back(new SolveBenchPixels(kSolveBenchSide, kSolveBenchSide));
        Enlighten::BaseSystem* system = manager->AllocateSystem(core);
        Enlighten::SystemSolutionSpace* space = system != nullptr ? manager->AllocateSystemSolutionSpace(core, outputs.back().get(), nullptr, Enlighten::kOutputFormatRGB9E5) : nullptr;
        if (space == nullptr)
        {
            state.SkipWithError("system not made");
            return;
        }
        spaces.push_back(space);
        // The solution space is attached before the system is queued, so the manager receives it
        // complete.
        system->SetSolutionSpaces(space);
        manager->EnqueueAddSystem(system);
        Enlighten::SystemAlbedoData albedo;
        // Must stay equal to the 0.8 factor in the TBB loop, or the two sides no longer compute
        // the same surface.
        albedo.albedo[0] = albedo.albedo[1] = albedo.albedo[2] = 0.8f;
        manager->EnqueueSetSystemAlbedo(core->GetSystemId(), albedo);
    }
    const std::vector<Enlighten::SolverLight> lights = SolveBenchLights();
    for (size_t i = 0; i < lights.size(); ++i)
    {
        Geo::GeoGuid id;
        // Light ids need only be distinct from each other: 1000 to 1003 in the first half, 1 in
        // the second.
        id.a = 1000 + i;
        id.b = 1;
        manager->EnqueueSetLight(id, lights[i]);
    }
    // Runs the queued additions, albedos and lights once before the clock starts, so that set-up
    // cost stays out of the first sample.
    manager->Update();
    manager->FlushCommands();

    float falloff[Enlighten::kFalloffEntries];
    Enlighten::GetDefaultFalloffTable(falloff);
    const float environment[3] = {0.1f, 0.1f, 0.1f};
    // Sized in full beforehand, so the timed loop allocates nothing. Each task writes only the row
    // of its own system and needs no lock.
    std::vector<std::vector<uint32_t> > anchorOut(kSolveBenchSystems, std::vector<uint32_t>((size_t)kSolveBenchSide * kSolveBenchSide));
    // Limits the loop to the same number of threads as the manager's group; the thread that calls
    // execute takes one of the eight slots.
    tbb::task_arena arena(kSolveBenchWorkers);
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    // No input changes between samples, so every step asks again for all systems
                    // to be solved. The flush belongs to the timed part along with the update.
                    manager->EnqueueMarkAllSystemsForUpdate();
                    manager->Update();
                    manager->FlushCommands();
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    arena.execute([&] {
                        tbb::parallel_for(0, kSolveBenchSystems, [&](int s) {
                            const std::vector<Enlighten::SurfaceTexel>& texels = texelSets[(size_t)s];
                            for (size_t i = 0; i < texels.size(); ++i)
                            {
                                float incident[3];
                                Enlighten::ComputeIncidentLight(texels[i].position, texels[i].normal, environment, lights.data(), lights.size(), falloff,
                                                                incident);
                                // Applies the albedo and packs three floats into one 32-bit word:
                                // an incident value of 0.5 goes in as 0.4.
                                anchorOut[(size_t)s][i] = Enlighten::EncodeRGB9E5(0.8f * incident[0], 0.8f * incident[1], 0.8f * incident[2]);
                            }
                        });
                    });
                });
            });
    }
    samples.Report(state, "ratioVsTbbParallelFor");
    state.counters["systems"] = kSolveBenchSystems;
    state.counters["workers"] = kSolveBenchWorkers;
    // The update thread stops before the manager is released, and the spaces and cores go last
    // because the systems were set up with pointers to them. The output textures outlive all of
    // these, being freed when the function returns.
    manager->StopUpdateThread();
    manager->Release();
    for (Enlighten::SystemSolutionSpace* space : spaces)
        GeoDelete(space, "Enlighten solution space");
    for (Enlighten::RadSystemCore* core : cores)
        Enlighten::ReleaseSystemCore(core);
}
BENCHMARK(GISolve64Systems)->Unit(benchmark::kMillisecond)->Iterations(31);

void GISteadyFrameUpdate(benchmark::State& state)
{
    StartObjectLayerForBenchmarks(false);
    GraphicsSettings* graphics = CreateObjectFromCode<GraphicsSettings>();
    graphics->Reset();
    // Both settings objects are in the context before the runtime manager is constructed, and stay
    // there until after it is destroyed.
    SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
    LightmapSettings* lightmaps = CreateObjectFromCode<LightmapSettings>();
    SetManagerInContext(ManagerContext::kLightmapSettings, lightmaps);
    std::vector<GameObject*> objects;
    for (int i = 0; i < 64; ++i)
    {
        GameObject* go = CreateGameObject("Lamp", "Transform", nullptr);
        // Places the lamps one unit apart along x, from 0 to 63, each with a range of 5, so no two
        // lights are alike.
        go->QueryComponent<Transform>()->SetPosition(Vector3f(float(i), 1.0f, 2.0f));
        Light& light = *static_cast<Light*>(AddComponent(*go, TypeOf<Light>()));
        light.SetLightType(kLightPoint);
        light.SetRange(5.0f);
        objects.push_back(go);
    }
    {
        // Lives in an inner scope so that it is destroyed before the lamps and the settings
        // objects are taken away.
        EnlightenRuntimeManager manager;
        HLRTManager* kit = manager.GetUpdateManager();
        // Two frames settle everything that was new.
        for (int i = 0; i < 2; ++i)
        {
            manager.FrameUpdate();
            kit->FlushCommands();
        }
        // Taken after the settling frames, as the baseline for the change reported at the end.
        const size_t lightsBefore = kit->GetLights().size();
        uint64_t allocations = 0;
        double seconds = 0;
        int frames = 0;
        for (auto _ : state)
        {
            // The counter is read just outside the timed call, so the reads do not add to the
            // frame time. It covers this thread only; allocations made by worker threads do not
            // show.
            const uint64_t before = MemoryManager::GetThreadAllocationCount();
            seconds += PairedSamples::Seconds([&] { manager.FrameUpdate(); });
            allocations += MemoryManager::GetThreadAllocationCount() - before;
            ++frames;
            // Flushes outside both measurements, so that commands from one frame do not carry over
            // into the next.
            kit->FlushCommands();
        }
        // An average, so rare allocations show as a fraction: 50 over 200 frames gives 0.25. The
        // test for zero frames avoids a division by zero.
        state.counters["allocationsPerFrame"] = frames > 0 ? double(allocations) / frames : 0.0;
        state.counters["frame_us"] = frames > 0 ? seconds / frames * 1e6 : 0.0;
        // Both counts become double before the subtraction, so a drop from 64 to 63 reads as -1
        // instead of wrapping round as an unsigned value.
        state.counters["kitLightsChanged"] = double(kit->GetLights().size()) - double(lightsBefore);
        state.counters["lights"] = double(kit->GetLights().size());
    }
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    // Each context slot is cleared before its object is destroyed, so the context never holds a
    // pointer to a dead object.
    SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    DestroySingleObject(lightmaps);
    SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
    DestroySingleObject(graphics);
}
BENCHMARK(GISteadyFrameUpdate)->Unit(benchmark::kMicrosecond)->Iterations(200);
}
