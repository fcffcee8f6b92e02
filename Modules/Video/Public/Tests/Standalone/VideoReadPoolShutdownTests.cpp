// The process-wide read buffer pool through the engine's start-up and shut-down, in a process of
// its own: the shut-down's static-initialisation step ends and joins the pool's trim thread and
// frees its idle blocks, and a block returned later is freed at once, so nothing of the pool runs
// during the memory manager's clean-up that follows.

#include "Modules/Video/Public/Tests/VideoReadTrimThreads.h"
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
    TEST(VideoReadPoolShutdown, EngineShutdownJoinsTheTrimThreadBeforeTheMemoryManagerCleanUp)
    {
        GetMemoryManager().InitializeMainThread();
        RunStaticInitCreate();
        const int baseline = CountVideoReadTrimThreads();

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
        EXPECT_EQ(baseline + 1, CountVideoReadTrimThreads());
        const size_t bytesWithIdleBlocks = videoAllocator->GetAllocatedMemorySize();

        // The other nodes only free, so the label's bytes drop by at least the two blocks.
        RunStaticInitDestroy();
        EXPECT_FALSE(pool.IsTimerRunning());
        EXPECT_EQ(0, pool.GetIdleCount());
        EXPECT_LE(videoAllocator->GetAllocatedMemorySize() + (4u << 20) + (128u << 10), bytesWithIdleBlocks);
        EXPECT_TRUE(WaitForVideoReadTrimThreads(baseline));

        // A read finishing after the shut-down returns its block: freed at once, no timer again.
        ReleaseReadBuffer(late, 100);
        EXPECT_FALSE(pool.IsTimerRunning());
        EXPECT_EQ(0, pool.GetIdleCount());
        EXPECT_EQ(baseline, CountVideoReadTrimThreads());

        GetMemoryManager().FrameMaintenance(true);
        ShutdownLogging();
        GetMemoryManager().MainThreadCleanup();
    }
}
