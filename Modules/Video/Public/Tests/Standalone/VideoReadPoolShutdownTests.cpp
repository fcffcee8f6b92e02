// The process-wide read buffer pool through the engine's start-up and shut-down, in a process of
// its own: the shut-down's static-initialisation step ends and joins the pool's trim thread and
// frees its idle blocks, and a block returned later is freed at once, so nothing of the pool runs
// during the memory manager's clean-up that follows.

#include "Modules/Video/Public/VideoReadBufferPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

TestBootOptions GetTestBootOptions()
{
    return RuntimeStartedByCodeUnderTest();
}

namespace
{
    // The pools' own timer threads in this process, as the kernel lists them by name.
    int CountShutdownTestThreads()
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == kVideoReadTrimThreadName)
                ++n;
        }
        return n;
    }

    // A joined thread may stay listed for a moment after the join returns.
    bool WaitForShutdownTestThreads(int atMost)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (CountShutdownTestThreads() > atMost)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TEST(VideoReadPoolShutdown, EngineShutdownJoinsTheTrimThreadBeforeTheMemoryManagerCleanUp)
    {
        GetMemoryManager().InitializeMainThread();
        RunStaticInitCreate();
        const int baseline = CountShutdownTestThreads();

        VideoReadBufferPool& pool = GetVideoReadBufferPool();
        BaseAllocator* videoAllocator = GetMemoryManager().GetAllocator(kMemVideo);
        ASSERT_NE(nullptr, videoAllocator);
        void* small = AcquireReadBuffer(100);
        void* large = AcquireReadBuffer(4u << 20);
        void* late = AcquireReadBuffer(100);
        ReleaseReadBuffer(small, 100);
        ReleaseReadBuffer(large, 4u << 20);
        EXPECT_TRUE(pool.IsTimerRunning());
        EXPECT_EQ(2, pool.GetIdleCount());
        EXPECT_EQ(baseline + 1, CountShutdownTestThreads());
        const size_t bytesWithIdleBlocks = videoAllocator->GetAllocatedMemorySize();

        // The other nodes only free, so the label's bytes drop by at least the two blocks.
        RunStaticInitDestroy();
        EXPECT_FALSE(pool.IsTimerRunning());
        EXPECT_EQ(0, pool.GetIdleCount());
        EXPECT_LE(videoAllocator->GetAllocatedMemorySize() + (4u << 20) + (128u << 10), bytesWithIdleBlocks);
        EXPECT_TRUE(WaitForShutdownTestThreads(baseline));

        // A read finishing after the shut-down returns its block: freed at once, no timer again.
        ReleaseReadBuffer(late, 100);
        EXPECT_FALSE(pool.IsTimerRunning());
        EXPECT_EQ(0, pool.GetIdleCount());
        EXPECT_EQ(baseline, CountShutdownTestThreads());

        GetMemoryManager().FrameMaintenance(true);
        ShutdownLogging();
        GetMemoryManager().MainThreadCleanup();
    }
}
