// Touch publishing per frame and preload integration against its per-frame budget.
//
// Touches: ten fingers move every frame; one frame is the shell's move events, the table's frame
// update (publish, mouse simulation) and the end of the frame. The anchor is copying the same ten
// 68-byte records and touching ten reference counts by hand, measured in the same run; the
// "allocs/frame" counter counts allocations through the memory manager (the table allocates
// nothing per touch or frame).
//
// Preload: operations whose integration costs 1 ms each wait at the front; one UpdatePreloading
// per iteration; "ms/frame" is the wall time spent in it at each background-loading priority.

#include "Platform/Touches/PlatformTouch.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    class BenchScreen : public ScreenManager
    {
    public:
        int GetWidth() override { return 750; }
        int GetHeight() override { return 1334; }
    };

    struct TouchWorld
    {
        BenchScreen screen;
        zplatform::PlatformView view{375, 667};
        zplatform::PlatformTouchEvent event;
        std::vector<zplatform::PlatformTouch*> fingers;
        InputManager* input = nullptr;

        explicit TouchWorld(int count)
        {
            SetScreenManager(&screen);
            input = CreateObjectFromCode<InputManager>();
            SetManagerInContext(ManagerContext::kInputManager, input);
            ZolvaInitializeInput(false);
            ZolvaSetMainRenderingView(&view);
            for (int i = 0; i < count; ++i)
            {
                zplatform::PlatformTouch* touch = zplatform::PlatformTouch::Create(&view, {10.0f * i, 100.0f}, 0.0);
                fingers.push_back(touch);
                event.allTouches.push_back(touch);
            }
            ZolvaSendTouchesBegin(fingers, event);
            ZolvaUpdateTouchesForFrame();
        }
        ~TouchWorld()
        {
            for (zplatform::PlatformTouch* touch : fingers)
                touch->Release();
            ResetAllTouches();
            SetManagerInContext(ManagerContext::kInputManager, nullptr);
            DestroySingleObject(input);
            SetScreenManager(nullptr);
        }
    };

    void TouchPublishingTenFingers(benchmark::State& state)
    {
        TouchWorld world(10);
        double time = 0.0;
        float offset = 0.0f;
        const uint64_t allocationsBefore = MemoryManager::GetAllocationCount();
        for (auto _ : state)
        {
            time += 1.0 / 60.0;
            offset = offset > 100.0f ? 0.0f : offset + 1.0f;
            for (size_t i = 0; i < world.fingers.size(); ++i)
                world.fingers[i]->Update(zplatform::PlatformTouch::kMoved, {10.0f * i + offset, 100.0f}, time);
            ZolvaSendTouchesMoved(world.fingers, world.event);
            ZolvaUpdateTouchesForFrame();
            world.input->EndFrame();
            GetGUIEventManager().Clear();
        }
        state.counters["allocs/frame"] =
            benchmark::Counter((double)(MemoryManager::GetAllocationCount() - allocationsBefore) / (double)state.iterations());
    }
    BENCHMARK(TouchPublishingTenFingers);

    // The anchor: the bare copying and reference counting the frame update must do at least.
    void AnchorCopyTenTouchRecords(benchmark::State& state)
    {
        Touch source[10] = {};
        Touch target[10];
        std::atomic<int> references[10] = {};
        for (auto _ : state)
        {
            for (int i = 0; i < 10; ++i)
            {
                source[i].position[0] += 1.0f;
                references[i].fetch_add(1, std::memory_order_relaxed);
                std::memcpy(&target[i], &source[i], sizeof(Touch));
                references[i].fetch_sub(1, std::memory_order_acq_rel);
            }
            benchmark::DoNotOptimize(target);
        }
    }
    BENCHMARK(AnchorCopyTenTouchRecords);

    class CostlyOperation : public PreloadManagerOperation
    {
    public:
        CostlyOperation() : PreloadManagerOperation(kMemTempAlloc) {}
        void RunOnPreloadThread() override {}
        bool IntegrateWithinBudget(int) override
        {
            if (hold.load())
                return false;
            // One millisecond of main-thread work.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (std::chrono::steady_clock::now() < end)
            {
            }
            return true;
        }
        std::atomic<bool> hold{true};
    };

    void PreloadIntegrationPerFrame(benchmark::State& state)
    {
        const int priority = (int)state.range(0);
        PreloadManager manager;
        manager.SetThreadPriority(priority);
        double spentMs = 0.0;
        int64_t completed = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            std::vector<CostlyOperation*> operations;
            for (int i = 0; i < 64; ++i)
            {
                CostlyOperation* operation = new (kMemTempAlloc, alignof(CostlyOperation), __FILE__, __LINE__) CostlyOperation();
                operations.push_back(operation);
                manager.QueueOperation(operation);
            }
            // Let every background part finish so that the frame only integrates.
            manager.IntegrateStep(0, 0);
            while (operations.back()->GetStatus() != PreloadManagerOperation::kBackgroundDone)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (CostlyOperation* operation : operations)
                operation->hold = false;
            state.ResumeTiming();

            const auto start = std::chrono::steady_clock::now();
            manager.UpdatePreloading();
            spentMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

            state.PauseTiming();
            for (CostlyOperation* operation : operations)
                completed += operation->IsDone() ? 1 : 0;
            manager.CompleteAllNow();
            for (CostlyOperation* operation : operations)
                operation->Release();
            state.ResumeTiming();
        }
        state.counters["ms/frame"] = spentMs / (double)state.iterations();
        state.counters["budget ms"] = PreloadManager::GetBudgetForPriority(priority);
        state.counters["ops/frame"] = (double)completed / (double)state.iterations();
    }
    BENCHMARK(PreloadIntegrationPerFrame)->DenseRange(0, 4)->Iterations(20)->Unit(benchmark::kMillisecond);
}

__attribute__((weak)) int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
