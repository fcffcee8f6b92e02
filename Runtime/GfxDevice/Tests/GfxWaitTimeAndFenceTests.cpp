#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxGpuFence.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    // The wait clock of these tests: the test sets the time; every read is counted, so the test
    // knows when a thread has marked the start of a wait.
    std::atomic<uint64_t> g_WaitTestNow{0};
    std::atomic<int> g_WaitTestReads{0};
    uint64_t WaitTestClock()
    {
        g_WaitTestReads.fetch_add(1);
        return g_WaitTestNow.load();
    }

    struct WaitTestClockScope
    {
        WaitTestClockScope(uint64_t now)
        {
            g_WaitTestNow = now;
            g_WaitTestReads = 0;
            SetGfxWaitClockForTests(&WaitTestClock);
        }
        ~WaitTestClockScope() { SetGfxWaitClockForTests(nullptr); }
    };

    double SecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // A real device that also records the fence values handed back to it.
    class FenceRecordingGfxDevice : public RecordingGfxDevice
    {
    public:
        std::vector<uint64_t> releasedFenceValues;
        void ReleaseGPUFence(uint64_t fenceValue) override { releasedFenceValues.push_back(fenceValue); }
    };

    struct RealDeviceScope
    {
        GfxDevice* saved;
        explicit RealDeviceScope(GfxDevice* device) : saved(GetRealGfxDeviceUnchecked()) { SetRealGfxDevice(device); }
        ~RealDeviceScope() { SetRealGfxDevice(saved); }
    };
}

// The worker's wait for commands between the statistics frame's begin and end is taken off the
// frame time it reports, and that frame time reaches the client's block through the synchronized
// copy.
TEST(GfxDeviceWaitTime, WorkerWaitIsTakenOffTheFrameTimeAndReachesTheClient)
{
    GfxTestWatchdog watchdog("GfxDeviceWaitTime.Worker");
    const uint64_t kWait = 5000000000ull; // 5 s, far more than the frame really lasts
    WaitTestClockScope clock(1000);
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 64 * 1024);
        const auto start = std::chrono::steady_clock::now();
        client.BeginFrameStats();
        client.FinishRendering(); // the worker has begun the frame
        // The worker now runs out of commands and blocks, reading the clock as it does: each
        // wait reads it once as it starts and once as it ends, so an odd count is a wait begun.
        while (g_WaitTestReads.load() % 2 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_WaitTestNow += kWait;
        client.EndFrameStats();
        client.SynchronizeStats();
        client.FinishRendering();
        const double elapsed = SecondsSince(start);
        client.SynchronizeStats(); // the copy the worker made at the first synchronization
        const float frameTime = client.GetFrameStats().accumulatedTime;
        EXPECT_LE(frameTime, (float)(elapsed - 5.0) + 1e-3f);
        EXPECT_GE(frameTime, -5.0f - 1e-3f);
    }
}

// A fresh statistics frame on the worker starts its wait total from zero.
TEST(GfxDeviceWaitTime, WorkerWaitTotalRestartsWithEachStatisticsFrame)
{
    GfxTestWatchdog watchdog("GfxDeviceWaitTime.Restart");
    WaitTestClockScope clock(1000);
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 64 * 1024);
        client.FinishRendering();
        // A wait of 777 ticks before the frame begins.
        while (g_WaitTestReads.load() % 2 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_WaitTestNow += 777;
        client.BeginFrameStats();
        client.FinishRendering();
        // The worker writes the total again only once it wakes for the next command.
        EXPECT_EQ(workerWaitTicks, 0u);
    }
}

// The stream's writer callback adds the main thread's blocked time; the client takes it off its
// own frame time only when it records.
TEST(GfxDeviceWaitTime, MainThreadWaitIsTakenOffTheClientFrameTimeWhenRecording)
{
    GfxTestWatchdog watchdog("GfxDeviceWaitTime.Main");
    struct Case
    {
        bool threaded;
        double expectedOffset; // seconds taken off
    };
    const Case cases[] = {{true, 3.0}, {false, 0.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.threaded ? "threaded" : "direct");
        WaitTestClockScope clock(1000);
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, c.threaded, 64 * 1024);
        const auto start = std::chrono::steady_clock::now();
        mainThreadWaitTicks = 999; // from an earlier frame: the recording client clears it
        client.BeginFrameStats();
        EXPECT_EQ(mainThreadWaitTicks, c.threaded ? 0u : 999u);
        mainThreadWaitTicks = 0;
        // As the stream does around a writer's sleep.
        AccumulateMainThreadWaitTime(true);
        g_WaitTestNow += 3000000000ull;
        AccumulateMainThreadWaitTime(false);
        EXPECT_EQ(mainThreadWaitTicks, 3000000000ull);
        client.EndFrameStats();
        const double elapsed = SecondsSince(start);
        const float frameTime = client.GetFrameStats().accumulatedTime;
        EXPECT_LE(frameTime, (float)(elapsed - c.expectedOffset) + 1e-3f);
        EXPECT_GE(frameTime, (float)(-c.expectedOffset) - 1e-3f);
    }
}

// A wake without a recorded start adds nothing; a start is cleared by its wake.
TEST(GfxDeviceWaitTime, AccumulationPairsEachWakeWithItsStart)
{
    WaitTestClockScope clock(500);
    mainThreadWaitTicks = 0;
    AccumulateMainThreadWaitTime(false);
    EXPECT_EQ(mainThreadWaitTicks, 0u);
    AccumulateMainThreadWaitTime(true);
    g_WaitTestNow = 800;
    AccumulateMainThreadWaitTime(false);
    g_WaitTestNow = 2000;
    AccumulateMainThreadWaitTime(false);
    EXPECT_EQ(mainThreadWaitTicks, 300u);
    mainThreadWaitTicks = 0;
}

// Fence commands hold a reference on the fence until the device thread has run them; the last
// reference hands the fence's value back to the real device and returns the record to the pool.
TEST(GfxDeviceGpuFence, CommandsHoldAReferenceUntilTheWorkerHasRunThem)
{
    GfxTestWatchdog watchdog("GfxDeviceGpuFence.References");
    struct Case
    {
        const char* name;
        bool threaded;
        bool wait; // WaitOnGPUFence, else InsertGPUFence
    };
    const Case cases[] = {{"threaded insert", true, false}, {"threaded wait", true, true}, {"direct insert", false, false}, {"direct wait", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FenceRecordingGfxDevice real;
        RealDeviceScope scope(&real);
        GPUFence* fence = AcquireGpuFence();
        fence->value = 77;
        const int pooled = GetPooledGpuFenceCount();
        {
            GfxDeviceClient client(&real, c.threaded, 64 * 1024);
            if (c.wait)
                client.WaitOnGPUFence(fence, 2);
            else
                client.InsertGPUFence(fence, 2);
            client.FinishRendering();
            EXPECT_EQ(fence->references.load(), 1) << "the command's reference is dropped once it ran, the owner's kept";
            EXPECT_TRUE(real.releasedFenceValues.empty());
            const std::string expected = std::string(c.wait ? "WaitOnGPUFence" : "InsertGPUFence") + "(fence" + std::to_string((uintptr_t)fence) + ", 2)";
            EXPECT_NE(std::find(real.log.begin(), real.log.end(), expected), real.log.end()) << expected;
        }
        ReleaseGpuFence(fence);
        ASSERT_EQ(real.releasedFenceValues.size(), 1u);
        EXPECT_EQ(real.releasedFenceValues[0], 77u);
        EXPECT_EQ(GetPooledGpuFenceCount(), pooled + 1);
        EXPECT_EQ(fence->value, 0u) << "cleared for its next use";
    }
}

// A fence command in a display list makes the list one-shot: each run drops a reference.
TEST(GfxDeviceGpuFence, ARecordedFenceCommandRunsOnceAndBalancesItsReference)
{
    GfxTestWatchdog watchdog("GfxDeviceGpuFence.DisplayList");
    for (bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        FenceRecordingGfxDevice real;
        RealDeviceScope scope(&real);
        GPUFence* fence = AcquireGpuFence();
        {
            GfxDeviceClient client(&real, threaded, 64 * 1024);
            client.BeginRecording();
            client.InsertGPUFence(fence, 0);
            EXPECT_FALSE(client.IsRecordingReusable());
            ThreadedDisplayList* list = nullptr;
            EXPECT_FALSE(client.EndRecording(&list, nullptr));
            EXPECT_EQ(list, nullptr);
            client.FinishRendering();
            EXPECT_EQ(fence->references.load(), 1);
        }
        ReleaseGpuFence(fence);
        EXPECT_EQ(fence->references.load(), 0);
    }
}

// Ids no producer writes have no handler: the worker logs the id with the previous command,
// keeps that id as its last command and stops.
TEST(GfxDeviceWorkerCommands, IdsWithoutAHandlerAreReportedAndStopTheWorker)
{
    GfxTestWatchdog watchdog("GfxDeviceWorkerCommands.Unhandled");
    for (uint32_t id : {10044u, 10049u, 10096u, 10125u, 10133u, 10140u, 10146u, 10155u, 10186u, 10195u, 10197u})
    {
        SCOPED_TRACE(id);
        RecordingGfxDevice real;
        LogCapture log;
        {
            GfxDeviceClient client(&real, true, 4096);
            client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            client.GetCommandStream()->WriteValue<uint32_t>(id);
            client.SubmitCommands();
            while (!client.GetWorker()->HasFailed())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(client.GetWorker()->GetLastCommand(), id);
        }
        log.Expect(kLogTypeError, "Gfx command not handled: " + std::to_string(id) + " (Last command: 10003)");
        EXPECT_EQ(real.log.size(), 1u);
    }
}

namespace
{
    class NormalPriorityGfxWorker : public GfxDeviceWorker
    {
    public:
        using GfxDeviceWorker::GfxDeviceWorker;
        int GetThreadPriority() const override { return kNormalPriority; }
    };
}

// The worker thread starts with the priority its GetThreadPriority answers: the highest level for
// the engine's worker, a derived worker's own answer otherwise.
TEST(GfxDeviceWorkerThread, StartsWithThePriorityGetThreadPriorityAnswers)
{
    GfxTestWatchdog watchdog("GfxDeviceWorkerThread.Priority");
    for (bool derived : {false, true})
    {
        SCOPED_TRACE(derived ? "derived worker" : "engine worker");
        RecordingGfxDevice real;
        GfxCommandRing ring(4096, kMemGfxThread);
        std::unique_ptr<GfxDeviceWorker> worker(derived ? new NormalPriorityGfxWorker(&real, &ring) : new GfxDeviceWorker(&real, &ring));
        const int expected = derived ? kNormalPriority : kRealtimePriority;
        EXPECT_EQ(worker->GetThreadPriority(), expected);
        worker->Start();
        EXPECT_EQ(worker->GetRunningThreadPriority(), expected);
        ring.WriteValue<uint32_t>(kGfxCmd_Quit);
        ring.WriteSubmitData();
        worker->Join();
        EXPECT_FALSE(worker->HasFailed());
    }
}
