/*
 * Covers device-level helpers: a paged table from resource ids to pointers, the mapping from
 * feature masks to shader models, boot switches, and what the base device does when asked for a
 * readback. The table is tested first alone and then with four threads that write and read at
 * once.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsOptions.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ResourceIdTable, PagesBoundsAndLockFreeReads)
{
    ResourceIdTable table;
    int a = 1, b = 2;
    EXPECT_EQ(table.GetResource(5000), nullptr);
    EXPECT_EQ(table.GetAllocatedPageCount(), 0) << "a read allocates nothing";
    // The largest id is 1048575, and storing it allocates a single page, not those below it.
    table.UpdateResource(ResourceIdTable::kMaxId, &a);
    EXPECT_EQ(table.GetResource(1048575), &a);
    EXPECT_EQ(table.GetAllocatedPageCount(), 1);
    {
        LogCapture log;
        // One past the limit is refused with an error on write and on read, and the page count
        // checked below shows that the refusal allocated nothing.
        table.UpdateResource(1048576, &b);
        EXPECT_EQ(table.GetResource(1048576), nullptr);
        log.Expect(kLogTypeError, "Resource ID out of range in UpdateResource: 1048576 (max is 1048575)");
        log.Expect(kLogTypeError, "Resource ID out of range in GetResource: 1048576 (max is 1048575)");
    }
    EXPECT_EQ(table.GetAllocatedPageCount(), 1);
    table.Clear();
    EXPECT_EQ(table.GetResource(1048575), nullptr);
}

TEST(ResourceIdTable, ConcurrentWritersShareNewPagesAndReadersSeeTheirValues)
{
    GfxTestWatchdog watchdog("ResourceIdTable.Concurrent");
    ResourceIdTable table;
    static int values[4096];
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]() {
            for (uint32_t id = t; id < 4096; id += 4)
                table.UpdateResource(id, &values[id]);
            for (uint32_t id = 0; id < 4096; ++id)
            {
                void* v = table.GetResource(id);
                // Null is allowed while the owning thread has yet to store the entry; another
                // entry's pointer is not.
                if (v != nullptr && v != &values[id])
                    wrong.fetch_add(1);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // 4096 ids on 4 pages means 1024 ids a page.
    EXPECT_EQ(table.GetAllocatedPageCount(), 4);
    for (uint32_t id = 0; id < 4096; ++id)
        ASSERT_EQ(table.GetResource(id), &values[id]);
}

TEST(GraphicsOptions, ShaderModelFromFeatureMask)
{
    // Masks need not be complete: 0x1000 alone gives 40, just as 0x1EEB does. An empty mask gives
    // 30, while bit 0 alone gives 20.
    const std::pair<uint32_t, int> cases[] = {
        {0u, 30}, {1u, 20}, {0x21u, 25}, {0xE3u, 30}, {0xEEBu, 35}, {0x1EEBu, 40}, {0x13DEEBu, 50},
        {0x10CEEBu, 45}, {0x131EEBu, 46}, {0x24000u, 50}, {0x40000u, 50}, {0x8u, 30}, {0x1000u, 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetShaderModelFromFeatureMask(c.first), c.second) << std::hex << c.first;
}

TEST(GraphicsOptions, BootOptionsDefaultToFalse)
{
    BootConfig::Data data;
    // The parameter is created before its key exists and still sees the value added afterwards, so
    // it must not settle on the default at its first read.
    BootConfig::Parameter<bool> direct(data, GfxBootOptions::forceGfxDirect.GetKey(), false);
    EXPECT_FALSE(direct());
    BootConfig::AddValue(data, "force-gfx-direct", "1");
    EXPECT_TRUE(direct());
    EXPECT_STREQ(GfxBootOptions::forceGfxMT.GetKey(), "force-gfx-mt");
    EXPECT_STREQ(GfxBootOptions::gfxDisableMTRendering.GetKey(), "gfx-disable-mt-rendering");
}

TEST(GraphicsOptions, DefaultDeviceRefusesAsyncReadback)
{
    GfxDevice device;
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    EXPECT_EQ(data->status, 0x7FFFFFFF);
    // Changed on purpose, so that finding 0x7FFFFFFF again proves the refused request reset the
    // status.
    data->status = 1;
    LogCapture log;
    device.AsyncReadback(data, GfxAsyncReadbackRequest{});
    log.Expect(kLogTypeError, "This GfxDevice does not support asynchronous readback");
    EXPECT_EQ(data->status, 0x7FFFFFFF);
    // Null data is accepted by both the request and the delete.
    device.AsyncReadback(nullptr, GfxAsyncReadbackRequest{});
    device.DeleteAsyncReadbackData(data);
    device.DeleteAsyncReadbackData(nullptr);
    CreateFrameTimingManager();
    ASSERT_NE(GetFrameTimingManager(), nullptr);
    EXPECT_EQ(GetFrameTimingManager()->GetTimingCount(), 0u);
    DestroyFrameTimingManager();
    EXPECT_EQ(GetFrameTimingManager(), nullptr);
}
