// The player's frame and start-up.
//
// EmptyPlayerLoopFrame: one pass of the default loop with the player's step functions installed
// and nothing to do; the anchor calls 112 empty functions through a table of pointers, measured in
// the same run. FrameWith10000GameObjects: the same pass with 10,000 game objects in a scene.
// StartupToFirstFrame: the player program run on the generated sample bundle for one frame, as a
// child process; the anchor runs /bin/true the same way. SceneIntegrationPerFrame: a scene load
// through the preload manager, pumped once per frame until the scene is in (the unused-asset
// collection queued behind it runs unmeasured); "maxFrameMs" is the longest frame and "budgetMs"
// the per-frame integration budget of the default priority.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/Utilities/CommandLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
    std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

    void PrepareLoop()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        InstallPlayerLoopStepFunctions();
        TimeManager* time = CreateObjectFromCode<TimeManager>();
        time->Reset();
        SetManagerInContext(ManagerContext::kTimeManager, time);
        SetBatchMode(true);
        SetFrameRenderingEnabled(false);
        PlayerLoop();
    }

    void EmptyPlayerLoopFrame(benchmark::State& state)
    {
        PrepareLoop();
        for (auto _ : state)
            PlayerLoop();
        state.SetLabel("us per frame");
    }
    BENCHMARK(EmptyPlayerLoopFrame)->Unit(benchmark::kMicrosecond);

    void EmptyFunction() { benchmark::ClobberMemory(); }

    void AnchorCallTableOf112(benchmark::State& state)
    {
        PlayerLoopStepFunction table[112];
        for (auto& entry : table)
            entry = &EmptyFunction;
        for (auto _ : state)
        {
            for (PlayerLoopStepFunction* slot = table; slot != table + 112; ++slot)
            {
                benchmark::DoNotOptimize(slot);
                (*slot)();
            }
        }
    }
    BENCHMARK(AnchorCallTableOf112)->Unit(benchmark::kMicrosecond);

    void FrameWith10000GameObjects(benchmark::State& state)
    {
        PrepareLoop();
        ZolvaScene* scene = new ZolvaScene();
        GetSceneManager().AddLoadedScene(scene);
        std::vector<GameObject*> objects;
        for (int i = 0; i < 10000; ++i)
        {
            GameObject* go = CreateGameObject("Object", "Transform", nullptr);
            objects.push_back(go);
        }
        for (auto _ : state)
            PlayerLoop();
        state.counters["gameObjects"] = (double)objects.size();
        state.counters["sceneRoots"] = (double)scene->GetRootCount();
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go, true);
        GetSceneManager().RemoveScene(scene);
        delete scene;
    }
    BENCHMARK(FrameWith10000GameObjects)->Unit(benchmark::kMicrosecond);

    double RunChild(const std::string& command)
    {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return status == 0 ? ms : -1.0;
    }

    void StartupToFirstFrame(benchmark::State& state)
    {
        const std::filesystem::path player = ProgramFolder() / "zolva-player";
        const std::filesystem::path bundle = ProgramFolder().parent_path() / "SampleBundle";
        const std::string command = std::string("'").append(player.string()).append("' '").append(bundle.string()).append("' --frames 1 >/dev/null 2>&1");
        double total = 0.0, anchor = 0.0;
        int runs = 0;
        for (auto _ : state)
        {
            const double ms = RunChild(command);
            if (ms < 0.0)
            {
                state.SkipWithError("the player failed on the sample bundle");
                return;
            }
            total += ms;
            anchor += RunChild("/bin/true");
            ++runs;
        }
        state.counters["startupMs"] = total / runs;
        state.counters["anchorProcessMs"] = anchor / runs;
        state.counters["ratio"] = anchor > 0.0 ? total / anchor : 0.0;
    }
    BENCHMARK(StartupToFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

    void SceneIntegrationPerFrame(benchmark::State& state)
    {
        const std::filesystem::path data = ProgramFolder().parent_path() / "SampleBundle/Data";
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        double maxFrameMs = 0.0;
        int frames = 0;
        for (auto _ : state)
        {
            LoadSceneOperation* operation = new (kMemTempAlloc, alignof(LoadSceneOperation), __FILE__, __LINE__)
                LoadSceneOperation((data / "level0").c_str(), (data / "sharedassets0.assets").c_str(), kSceneLoadSingle);
            GetPreloadManager().QueueOperation(operation);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!operation->IsDone() && std::chrono::steady_clock::now() < end)
            {
                const auto start = std::chrono::steady_clock::now();
                GetPreloadManager().UpdatePreloading();
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                maxFrameMs = std::max(maxFrameMs, ms);
                ++frames;
            }
            operation->Release();
            // The unused-asset collection queued behind a single load is not the scene's
            // integration: it finishes outside the measured frames.
            GetPreloadManager().CompleteAllNow();
        }
        GetSceneManager().ReleaseAllScenes();
        state.counters["maxFrameMs"] = maxFrameMs;
        state.counters["budgetMs"] = PreloadManager::GetBudgetForPriority(GetPreloadManager().GetThreadPriority());
        state.counters["framesPerLoad"] = (double)frames / state.iterations();
    }
    BENCHMARK(SceneIntegrationPerFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    CreateJobSystem();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
