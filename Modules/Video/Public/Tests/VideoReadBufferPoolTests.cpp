#include "Modules/Video/Public/Tests/VideoReadTrimThreads.h"
#include "Modules/Video/Public/VideoReadBufferPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Ticks only when the test calls Trim; counts starts and stops.
    struct ReadPoolTestTimer : VideoReadBufferPool::TrimTimer
    {
        int starts = 0;
        int stops = 0;
        void Start(VideoReadBufferPool&) override { ++starts; }
        void Stop() override { ++stops; }
    };
}

TEST(VideoReadBufferPool, SizeClassesAndTheUnpooledLimit)
{
    struct Case
    {
        uint32_t size;
        int cls;
    };
    const Case cases[] = {
        {0, 0}, {1, 0}, {100, 0}, {131072, 0}, {131073, 1}, {262144, 1}, {262145, 2},
        {4194304, 5}, {8388609, 7}, {16777216, 7}, {16777217, -1}, {0xFFFFFFFFu, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls, VideoReadBufferPool::ClassOf(c.size)) << c.size;
}

// Blocks are at least the size asked for, writable over it, and reused last in, first out.
TEST(VideoReadBufferPool, BlocksAreReusedLastInFirstOut)
{
    ReadPoolTestTimer timer;
    VideoReadBufferPool pool(&timer);
    void* a = pool.Acquire(200000);
    void* b = pool.Acquire(262144);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, (uintptr_t)a % 16);
    std::memset(a, 0x5A, 262144);
    pool.Release(a, 200000);
    EXPECT_EQ(1, timer.starts);
    EXPECT_TRUE(pool.IsTimerRunning());
    pool.Release(b, 262144);
    EXPECT_EQ(1, timer.starts); // started once, when the first block went idle
    EXPECT_EQ(2, pool.GetIdleCount());
    EXPECT_EQ(2, pool.GetIdleCount(1));
    EXPECT_EQ(b, pool.Acquire(140000));
    EXPECT_EQ(a, pool.Acquire(262144));
    EXPECT_EQ(0, pool.GetIdleCount());
    // Another class does not hand out these blocks.
    pool.Release(a, 262144);
    void* c = pool.Acquire(100);
    EXPECT_NE(a, c);
    pool.Release(c, 100);
    pool.Release(b, 262144);
}

// Above 16 MiB there is no class: the block is allocated and freed directly.
TEST(VideoReadBufferPool, ReadsAboveSixteenMiBAreUnpooled)
{
    ReadPoolTestTimer timer;
    VideoReadBufferPool pool(&timer);
    const uint32_t sizes[] = {16777217, 20000000};
    for (uint32_t size : sizes)
    {
        char* block = static_cast<char*>(pool.Acquire(size));
        ASSERT_NE(nullptr, block);
        block[0] = 1;
        block[size - 1] = 2;
        pool.Release(block, size);
        EXPECT_EQ(0, pool.GetIdleCount());
        for (int cls = 0; cls < VideoReadBufferPool::kClassCount; ++cls)
            EXPECT_EQ(0, pool.GetIdleCount(cls));
        EXPECT_EQ(0, timer.starts);
    }
    void* largest = pool.Acquire(16777216);
    pool.Release(largest, 16777216);
    EXPECT_EQ(1, pool.GetIdleCount(7));
}

// Ten blocks returned at once: ticks 1 and 2 free nothing, tick 3 frees two, every later tick
// one, the last on tick 11; the timer then stops.
TEST(VideoReadBufferPool, TrimOfTenBlocks)
{
    ReadPoolTestTimer timer;
    VideoReadBufferPool pool(&timer);
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(pool.Acquire(4194304));
    for (void* b : blocks)
        pool.Release(b, 4194304);
    ASSERT_EQ(10, pool.GetIdleCount(5));
    const int expectedAfterTick[] = {10, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (int tick = 0; tick < 11; ++tick)
    {
        pool.Trim();
        EXPECT_EQ(expectedAfterTick[tick], pool.GetIdleCount(5)) << "tick " << tick + 1;
        EXPECT_EQ(tick == 10 ? 1 : 0, timer.stops) << "tick " << tick + 1;
    }
    EXPECT_FALSE(pool.IsTimerRunning());
}

// A lone block goes on the eleventh tick after its return (age 10 > 9), not the tenth.
TEST(VideoReadBufferPool, LoneBlockGoesOnTheEleventhTick)
{
    ReadPoolTestTimer timer;
    VideoReadBufferPool pool(&timer);
    pool.Release(pool.Acquire(100), 100);
    for (int tick = 1; tick <= 10; ++tick)
    {
        pool.Trim();
        ASSERT_EQ(1, pool.GetIdleCount(0)) << "tick " << tick;
    }
    pool.Trim();
    EXPECT_EQ(0, pool.GetIdleCount());
    EXPECT_EQ(1, timer.stops);
    // A block returned later starts the timer again.
    pool.Release(pool.Acquire(100), 100);
    EXPECT_EQ(2, timer.starts);
}

// A reused block is young again in its class: reuse resets the age, so it survives the ticks
// that would have freed it.
TEST(VideoReadBufferPool, ReuseRestartsTheAge)
{
    ReadPoolTestTimer timer;
    VideoReadBufferPool pool(&timer);
    void* block = pool.Acquire(100);
    pool.Release(block, 100);
    for (int tick = 0; tick < 9; ++tick)
        pool.Trim();
    EXPECT_EQ(block, pool.Acquire(100));
    pool.Release(block, 100);
    pool.Trim();
    pool.Trim();
    EXPECT_EQ(1, pool.GetIdleCount(0));
}

// The pool's own timer trims on its thread at its tick interval: a lone block goes on the
// eleventh tick, so not before ten intervals have passed, and the timer stops once nothing is idle.
TEST(VideoReadBufferPool, OwnTimerTrimsAtItsInterval)
{
    const uint32_t kTickMs = 3;
    VideoReadBufferPool pool(nullptr, kTickMs);
    const auto start = std::chrono::steady_clock::now();
    pool.Release(pool.Acquire(100), 100);
    pool.Release(pool.Acquire(300000), 300000);
    EXPECT_TRUE(pool.IsTimerRunning());
    const auto deadline = start + std::chrono::seconds(10);
    while ((pool.GetIdleCount() > 0 || pool.IsTimerRunning()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(0, pool.GetIdleCount());
    EXPECT_FALSE(pool.IsTimerRunning());
    EXPECT_GE(elapsed, std::chrono::milliseconds(10 * kTickMs));
}

// With the timer waiting out a long interval, Shutdown and the destructor wake it and join its
// thread at once; Shutdown frees the idle blocks, a block released after it is freed at once
// with no timer, and after Reopen a release pools again on a new thread.
TEST(VideoReadBufferPool, ShutdownAndDestructionJoinAWaitingTimer)
{
    const int baseline = SettledVideoReadTrimThreadCount();
    auto pool = std::make_unique<VideoReadBufferPool>(nullptr, 3600u * 1000u);
    EXPECT_EQ(baseline, CountVideoReadTrimThreads()); // no thread before a block is idle
    pool->Release(pool->Acquire(100), 100);
    pool->Release(pool->Acquire(100000), 100000);
    EXPECT_EQ(baseline + 1, CountVideoReadTrimThreads());
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // first tick done, now waiting

    auto start = std::chrono::steady_clock::now();
    pool->Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(pool->IsTimerRunning());
    EXPECT_EQ(0, pool->GetIdleCount());
    EXPECT_EQ(0, pool->GetIdleCount(0));
    EXPECT_TRUE(WaitForVideoReadTrimThreads(baseline));

    pool->Release(pool->Acquire(100), 100);
    EXPECT_EQ(0, pool->GetIdleCount());
    EXPECT_FALSE(pool->IsTimerRunning());
    EXPECT_EQ(baseline, CountVideoReadTrimThreads());

    pool->Reopen();
    pool->Release(pool->Acquire(100), 100);
    EXPECT_EQ(1, pool->GetIdleCount(0));
    EXPECT_TRUE(pool->IsTimerRunning());
    EXPECT_EQ(baseline + 1, CountVideoReadTrimThreads());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start = std::chrono::steady_clock::now();
    pool.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(WaitForVideoReadTrimThreads(baseline));
}
