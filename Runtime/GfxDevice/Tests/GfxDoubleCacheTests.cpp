/*
 * Checks that the device-side caches hand back one object per key, however often and from however
 * many threads it is asked for. Small helpers build keys, count creations and count requests that
 * reach the device, so a test can tell a cache hit from a miss by numbers alone. Replaced hash
 * tables wait in an end-of-frame queue shared by the whole process, so tests that read the queue's
 * length empty it first. Later tests cover the small most-recently-used front and the device's
 * state objects.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GfxEndOfFrame.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    struct Key
    {
        uint32_t a, b;
    };

    // Two runs are needed because a table replaced during this frame survives the first run and is
    // freed by the second.
    void DrainEndOfFrame()
    {
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
    }

    // Gives a distinct layout per n: the low byte goes into channel 1 and the bits above it into
    // channel 13. For example, n = 5 gives {1, 5, 1, 0} in channel 1, and n = 300 gives 44 there
    // as its second value plus offset 1 in channel 13.
    VertexChannelsInfo Layout(int n)
    {
        VertexChannelsInfo info;
        // Clearing the whole struct first keeps unset channels and any padding equal, so two calls
        // with the same n give the same bytes.
        memset(&info, 0, sizeof(info));
        info.channels[0] = {0, 0, 0, 3};
        info.channels[1] = {(uint8_t)(n % 4), (uint8_t)n, 1, (uint8_t)(n % 5)};
        info.channels[13].offset = (uint8_t)(n >> 8);
        return info;
    }

    class CountingDeclarationCache : public VertexDeclarationCache
    {
    public:
        explicit CountingDeclarationCache(bool threaded) : VertexDeclarationCache(threaded) {}
        ~CountingDeclarationCache() override
        {
            for (VertexDeclaration* d : made)
                delete d;
        }
        // Atomic because a threaded cache may create different layouts from several threads at
        // once.
        std::atomic<int> creates{0};
        std::vector<VertexDeclaration*> made;
        std::mutex madeMutex;

    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) override
        {
            creates.fetch_add(1);
            VertexDeclaration* d = new VertexDeclaration(key);
            // Guards just the list; the declaration is built before the lock is taken.
            std::lock_guard<std::mutex> lock(madeMutex);
            made.push_back(d);
            return d;
        }
        void DestroyVertexDeclaration(VertexDeclaration* d) override { delete d; }
    };

    // Stands behind the most-recently-used front. The asks counter shows which lookups the front
    // could not answer, while the cache behind it still returns the same pointer for a layout seen
    // before.
    class DeclarationDevice : public GfxDevice
    {
    public:
        CountingDeclarationCache cache{false};
        int asks = 0;
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& key) override
        {
            ++asks;
            return cache.GetVertexDeclaration(key);
        }
    };
}

TEST(GfxDoubleCache, ConcurrentGetsCreateEachKeyOnce)
{
    GfxTestWatchdog watchdog("GfxDoubleCache.Concurrent");
    DrainEndOfFrame();
    GfxDoubleCache<Key, int*> cache;
    // Each key owns one element, so its address proves which key a returned value was created for.
    // Static storage also lets the lambdas use it without capturing it.
    static int values[200];
    std::atomic<int> creates{0};
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&]() {
            for (int round = 0; round < 20; ++round)
                for (uint32_t k = 0; k < 200; ++k)
                {
                    // All four threads walk the same keys in the same order, so they often race to
                    // create the same one. There are 4 * 20 * 200 = 16000 lookups, yet create may
                    // run just 200 times.
                    int* v = cache.Get(Key{k, k * 3}, [&](const Key& key) {
                        creates.fetch_add(1);
                        return &values[key.a];
                    });
                    if (v != &values[k])
                        mismatches.fetch_add(1);
                }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(creates.load(), 200);
    EXPECT_EQ(mismatches.load(), 0);
    // The table doubles once it is more than half full, as the next test shows at 17 keys in 32
    // buckets. 200 keys are more than half of 256, so it ends at 512.
    EXPECT_EQ(cache.GetBucketCount(), 512u);
    DrainEndOfFrame();
}

// Sixteen keys fill exactly half of 32 buckets; the next one forces the doubling. The pending
// callback count then tracks how long the replaced table is kept.
TEST(GfxDoubleCache, SeventeenthKeyGrowsAndOldTableLivesUntilTheNextFrameEnds)
{
    // Callbacks left by an earlier test would spoil the exact counts below.
    DrainEndOfFrame();
    GfxDoubleCache<Key, int*> cache;
    static int value;
    for (uint32_t k = 0; k < 16; ++k)
        cache.Get(Key{k, 0}, [](const Key&) { return &value; });
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(GetPendingEndOfFrameCallbackCount(), 0);
    cache.Get(Key{16, 0}, [](const Key&) { return &value; });
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    EXPECT_EQ(cache.GetEntryCount(), 17u);
    EXPECT_EQ(GetPendingEndOfFrameCallbackCount(), 1);
    RunEndOfFrameCallbacks(); // the end of this frame: the old table is still kept
    EXPECT_EQ(GetPendingEndOfFrameCallbackCount(), 1);
    RunEndOfFrameCallbacks(); // the end of the next frame frees it
    EXPECT_EQ(GetPendingEndOfFrameCallbackCount(), 0);
}

// A null value must count as a stored result. If null were taken for a missing entry, create would
// run three times instead of once.
TEST(GfxDoubleCache, NullResultIsStoredAndCreateNotCalledAgain)
{
    GfxDoubleCache<Key, int*> cache;
    int creates = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.Get(Key{1, 2}, [&](const Key&) { ++creates; return (int*)nullptr; }), nullptr);
    EXPECT_EQ(creates, 1);
    DrainEndOfFrame();
}

TEST(VertexDeclarationCache, ThreadedRequestsShareOneDeclarationPerLayout)
{
    GfxTestWatchdog watchdog("VertexDeclarationCache.Threaded");
    CountingDeclarationCache cache(true);
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread touches its own element, so no lock is
    // needed.
    std::vector<std::vector<VertexDeclaration*>> seen(4);
    // t is captured by value because the loop changes it while the threads are running.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 10; ++round)
                for (int n = 0; n < 100; ++n)
                {
                    // Round 0 appends in order of n, so in later rounds seen[t][n] is the pointer
                    // first returned for layout n.
                    VertexDeclaration* d = cache.GetVertexDeclaration(Layout(n));
                    if (round == 0)
                        seen[t].push_back(d);
                    else if (seen[t][n] != d)
                        ADD_FAILURE() << "layout " << n << " changed its declaration";
                }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(cache.creates.load(), 100);
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    cache.Clear();
    cache.GetVertexDeclaration(Layout(5));
    EXPECT_EQ(cache.creates.load(), 101) << "after Clear a seen layout is created again";
    DrainEndOfFrame();
}

TEST(VertexDeclarationCache, StreamFlagsAndOrderedStore)
{
    VertexChannelsInfo none;
    memset(&none, 0, sizeof(none));
    none.channels[2].stream = 3; // dimension 0: absent
    VertexDeclaration empty(none);
    // A sum of zero proves that none of the four flags is set, although channel 2 names stream 3.
    EXPECT_EQ(empty.streamUsed[0] + empty.streamUsed[1] + empty.streamUsed[2] + empty.streamUsed[3], 0);
    VertexChannelsInfo two = none;
    two.channels[2].dimension = 0xF2; // other bits pass through, dimension 2
    VertexDeclaration used(two);
    EXPECT_EQ(used.streamUsed[3], 1);

    // The ordered store compares the last 64-bit word first.
    VertexChannelsInfo a = none, b = none;
    a.channels[0].stream = 1;  // first word larger
    b.channels[13].offset = 1; // last word larger
    EXPECT_TRUE(VertexChannelsInfoLess()(a, b));
    EXPECT_FALSE(VertexChannelsInfoLess()(b, a));

    CountingDeclarationCache cache(false);
    // Four lookups of two layouts follow, so creates must end at 2.
    EXPECT_EQ(cache.GetVertexDeclaration(a), cache.GetVertexDeclaration(a));
    EXPECT_NE(cache.GetVertexDeclaration(a), cache.GetVertexDeclaration(b));
    EXPECT_EQ(cache.creates.load(), 2);
}

// Layouts 0 to 3 fill the front with 4 asks. Touching 0 makes 1 the oldest, so layout 4 replaces 1
// (ask 5), 0 is still a hit, and 1 has to be fetched again (ask 6).
TEST(VertexDeclarationMRUCache, FifthLayoutEvictsTheLeastRecentlyUsed)
{
    DeclarationDevice device;
    VertexDeclarationMRUCache mru;
    VertexDeclaration* first[4];
    for (int n = 0; n < 4; ++n)
        first[n] = mru.Get(device, Layout(n));
    EXPECT_EQ(device.asks, 4);
    mru.Get(device, Layout(0)); // 0 becomes the most recent; 1 is now the least recent
    EXPECT_EQ(device.asks, 4);
    mru.Get(device, Layout(4));
    EXPECT_EQ(device.asks, 5);
    EXPECT_EQ(mru.Get(device, Layout(0)), first[0]);
    EXPECT_EQ(device.asks, 5);
    EXPECT_EQ(mru.Get(device, Layout(1)), first[1]) << "the device returns the cached object again";
    EXPECT_EQ(device.asks, 6);
}

TEST(GfxDoubleCache, ReadWriteLockedFormUnderThreadsFreesReplacedTablesAtOnce)
{
    GfxTestWatchdog watchdog("GfxDoubleCache.ReadWriteLocked");
    // The last check expects an empty queue, so leftovers from other tests must go first.
    DrainEndOfFrame();
    GfxDoubleCache<Key, int*, GfxDoubleCacheConcurrencyPolicy::ReadWriteLocked> cache;
    static int values[300];
    std::atomic<int> creates{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&]() {
            for (int round = 0; round < 10; ++round)
                for (uint32_t k = 0; k < 300; ++k)
                    if (cache.Get(Key{k, 1}, [&](const Key& key) { creates.fetch_add(1); return &values[key.a]; }) != &values[k])
                        wrong.fetch_add(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(creates.load(), 300);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(GetPendingEndOfFrameCallbackCount(), 0) << "no table waits for a frame end";
}

TEST(GfxDeviceStateObjects, SameDescriptionSameObjectAndKindsNeverCollide)
{
    GfxDevice device;
    GfxDepthState depth = {1, 4};
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    // Gives the stencil description the same 1 and 4 as the depth description, to provoke a clash
    // between kinds.
    stencil.readMask = 4;
    const DeviceDepthState* a = device.CreateDepthState(depth);
    EXPECT_EQ(device.CreateDepthState(depth), a);
    EXPECT_EQ(memcmp(&a->sourceState, &depth, sizeof(depth)), 0);
    GfxDepthState other = {0, 4};
    EXPECT_NE(device.CreateDepthState(other), a);
    // Equal leading bytes in another kind give another object.
    EXPECT_NE((const void*)device.CreateStencilState(stencil), (const void*)a);
    GfxRasterState raster = {};
    raster.slopeScaledDepthBias = 1.5f;
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(raster));
    GfxBlendState blend = {};
    EXPECT_EQ(device.CreateBlendState(blend), device.CreateBlendState(blend));
}

// Slots do not share their fronts: slot 0 answers its second request itself, while slot 2 has to
// ask the device once for the same layout.
TEST(VertexDeclarationMRUCache, DeviceKeepsOneFrontPerVertexFormatSlot)
{
    DeclarationDevice device;
    VertexDeclaration* a = device.GetCachedVertexDeclaration(Layout(1), 0);
    EXPECT_EQ(device.GetCachedVertexDeclaration(Layout(1), 0), a);
    EXPECT_EQ(device.asks, 1);
    EXPECT_EQ(device.GetCachedVertexDeclaration(Layout(1), 2), a) << "another slot asks the device once, which has it";
    EXPECT_EQ(device.asks, 2);
}
