/*
 * Follows data buffers through the pool: acquired, marked as used by a frame, released, held as
 * pending until that frame is finished, then free for reuse and at last destroyed when idle for
 * long. AdvanceFrame drives the later steps, so the tests step frames by hand and compare pointers
 * to tell a reused buffer from a new one. Fences are switched off where the outcome must depend on
 * frame counts alone. The last test goes through the device's buffer writes, which rely on the
 * same pool.
 */
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

using namespace glestest;

TEST(GfxDeviceGLESBufferPool, BuffersAreReusedUpToOneAndAHalfTimesTheRequestComputeOnlyExactly)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    DataBufferPoolGLES& pool = d->GetBufferPool();
    // Small requests are rounded up to 64 bytes, so 10 gives 64.
    DataBufferGLES* a = pool.Acquire(10, kDataBufferDynamicVertex, false);
    EXPECT_EQ(64u, a->GetSize());
    pool.Release(a);
    EXPECT_EQ(a, pool.Acquire(40, kDataBufferDynamicVertex, false));
    pool.Release(a);
    // One and a half times 30 is 45, which would rule out the 64-byte buffer if the limit had no
    // floor.
    EXPECT_EQ(a, pool.Acquire(30, kDataBufferDynamicVertex, false)) << "the limit never drops below 64 bytes";
    pool.Release(a);
    DataBufferGLES* index = pool.Acquire(10, kDataBufferStaticIndex, false);
    EXPECT_NE(a, index) << "pools are per usage";
    pool.Release(index);

    DataBufferGLES* big = pool.Acquire(200, kDataBufferDynamicVertex, false);
    pool.Release(big);
    // Two free buffers are on offer and neither fits: the first holds 64 bytes, too few, and the
    // other 200, above the limit of 150. A new one of exactly 100 is made.
    DataBufferGLES* mid = pool.Acquire(100, kDataBufferDynamicVertex, false);
    EXPECT_NE(big, mid) << "200 bytes exceed 1.5 x 100";
    EXPECT_EQ(100u, mid->GetSize());

    DataBufferGLES* c = pool.Acquire(48, kDataBufferCompute, true);
    EXPECT_EQ(48u, c->GetSize());
    pool.Release(c);
    // By the rule for other usages 48 would do for a request of 40, as the limit is 64. Compute
    // buffers need the exact size, and are not rounded up to 64 either.
    DataBufferGLES* c2 = pool.Acquire(40, kDataBufferCompute, false);
    EXPECT_NE(c, c2) << "compute buffers are reused only at their exact size";
    EXPECT_EQ(c, pool.Acquire(48, kDataBufferCompute, false));
    for (DataBufferGLES* b : {mid, c, c2})
        pool.Release(b);
    EXPECT_TRUE(d->CheckErrors("pool"));
}

TEST(GfxDeviceGLESBufferPool, InFlightBuffersWaitForTheirFrameWithAndWithoutFences)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    DataBufferPoolGLES& pool = d->GetBufferPool();

    // Without fences a buffer counts as finished four frames after its last use.
    pool.SetUseFences(false);
    DataBufferGLES* b = pool.Acquire(64, kDataBufferDynamicVertex, false);
    // Without a recorded use, the release would have no frame to wait for.
    b->RecordUse();
    pool.Release(b);
    EXPECT_EQ(1u, pool.GetPendingCount());
    // A buffer used in frame N is still pending at N + 3 and free at N + 4.
    for (int i = 0; i < 3; ++i)
        pool.AdvanceFrame();
    EXPECT_EQ(1u, pool.GetPendingCount());
    pool.AdvanceFrame();
    EXPECT_EQ(0u, pool.GetPendingCount());
    EXPECT_EQ(b, pool.Acquire(64, kDataBufferDynamicVertex, false));

    // With fences, as soon as the fence of its frame has signalled.
    pool.SetUseFences(true);
    b->RecordUse();
    pool.Release(b);
    pool.AdvanceFrame(); // the fence of the use frame goes in
    EXPECT_EQ(1u, pool.GetPendingCount());
    // Waits for the GPU, so the fence is sure to have signalled when the next AdvanceFrame looks
    // at it.
    d->FinishRendering();
    pool.AdvanceFrame();
    EXPECT_EQ(0u, pool.GetPendingCount());
    // Two advances have passed since the use in frame N, so the current frame is N + 2 and the
    // last completed one is N.
    EXPECT_EQ(pool.GetCurrentFrame() - 2, pool.GetCompletedFrame());
    EXPECT_TRUE(d->CheckErrors("fences"));
}

TEST(GfxDeviceGLESBufferPool, IdleBuffersAreTrimmedByAgeAndSize)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    DataBufferPoolGLES& pool = d->GetBufferPool();
    pool.SetUseFences(false);
    struct Case
    {
        uint64_t size;
        uint32_t minAge; // idle frames after which the tenth-frame trim may destroy it
    };
    // The larger buffer may go after a much shorter idle time. The first case ends with the pool
    // empty, so the second starts clean.
    for (const Case& c : {Case{6000, 58}, Case{1000000, 9}})
    {
        SCOPED_TRACE(c.size);
        DataBufferGLES* b = pool.Acquire(c.size, kDataBufferStaticVertex, false);
        b->RecordUse();
        const uint32_t used = pool.GetCurrentFrame();
        pool.Release(b);
        uint32_t destroyedAt = 0;
        // The bound of 200 frames ends the loop if the buffer is never destroyed; destroyedAt then
        // stays 0 and the comparison fails.
        for (int i = 0; i < 200 && destroyedAt == 0; ++i)
        {
            pool.AdvanceFrame();
            if (pool.GetPendingCount() == 0 && pool.GetFreeCount() == 0)
                destroyedAt = pool.GetCurrentFrame();
        }
        uint32_t expected = used + c.minAge;
        // Trimming happens only on every tenth frame, so the age is rounded up to a multiple of
        // ten: used in frame 3 with age 58 gives 61 and then 70, while an exact 60 stays 60.
        expected = (expected + 9) / 10 * 10;
        EXPECT_EQ(expected, destroyedAt);
    }
}

TEST(GfxDeviceGLESBufferPool, WritingABufferTheGPUStillReadsTakesAFreshDataBuffer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GfxBufferDesc desc{256, kGfxBufferTargetVertex, 1, 0, 16, 0};
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(d->CreateBuffer(desc));
    // The GfxBufferGLES keeps its identity while the data buffer behind it may change, so main has
    // to be read again after each write.
    const DataBufferGLES* first = b->main;
    // Not drawn yet: the same data buffer is written in place.
    void* p = d->BeginBufferWrite(b, 0, 64);
    ASSERT_NE(nullptr, p);
    std::memset(p, 1, 64);
    d->EndBufferWrite(b, 64);
    EXPECT_EQ(first, b->main);

    b->RecordUse(); // as a draw does
    p = d->BeginBufferWrite(b, 0, 64);
    ASSERT_NE(nullptr, p);
    EXPECT_NE(first, b->main) << "the in-flight buffer is replaced, not waited for";
    std::memset(p, 2, 64);
    d->EndBufferWrite(b, 64);
    // The pending one is the replaced data buffer, which the write gave back to the pool while its
    // frame was still open.
    EXPECT_EQ(1u, d->GetBufferPool().GetPendingCount());
    uint8_t back[64] = {};
    ASSERT_TRUE(d->ReadbackBuffer(b, back, sizeof(back), 0));
    EXPECT_EQ(2, back[0]);
    EXPECT_EQ(2, back[63]);

    // Frames go by; the old buffer returns to the free list.
    d->FinishRendering();
    d->BeginFrame();
    d->EndFrame();
    d->BeginFrame();
    d->EndFrame();
    // Two whole frames are enough here: one to get the fence in, one to see that it has signalled.
    EXPECT_EQ(0u, d->GetBufferPool().GetPendingCount());
    // A second write beyond the buffer is refused.
    EXPECT_EQ(nullptr, d->BeginBufferWrite(b, 200, 100));
    // The refused range ran from byte 200 to 300 in a buffer of 256. As BeginBufferWrite returned
    // null, no EndBufferWrite belongs to it.
    d->DeleteBuffer(b);
    EXPECT_TRUE(d->CheckErrors("writes"));
}
