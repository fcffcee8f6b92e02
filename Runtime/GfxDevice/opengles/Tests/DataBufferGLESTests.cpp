// Device buffers over pooled data buffers: usage classes, storage, and writes into buffers the
// GPU may still read.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <cstring>

using namespace glestest;

namespace
{
std::vector<uint8_t> ReadBack(GfxDeviceGLES& d, GfxBuffer* b, size_t size)
{
    std::vector<uint8_t> out(size, 0xEE);
    EXPECT_TRUE(d.ReadbackBuffer(b, out.data(), size, 0));
    return out;
}
}

// A write of part of a buffer the GPU still reads gets a fresh data buffer; the bytes outside
// the written range must come along, on every write path.
TEST(DataBufferGLES, PartialWriteOfABufferInUseKeepsTheRest)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    const GraphicsCapsGLES detected = d->GetCaps();
    ASSERT_TRUE(detected.hasMapBufferRange && detected.hasCopyBuffer);
    struct Case
    {
        const char* path;
        uint32_t target, mode;
        bool mapRange, copyBuffer;
        size_t offset, length;
        bool replaced; // the in-flight data buffer is swapped for another
    };
    const Case cases[] = {
        {"mapped, dynamic (invalidated range)", kGfxBufferTargetVertex, 1, true, true, 0, 64, true},
        {"mapped, static", kGfxBufferTargetVertex, 0, true, true, 0, 64, true},
        {"mapped, middle of an index buffer", kGfxBufferTargetIndex, 1, true, true, 64, 64, true},
        {"staging copy", kGfxBufferTargetVertex, 1, false, true, 0, 64, true},
        {"staging copy, tail", kGfxBufferTargetVertex, 2, false, true, 192, 64, true},
        {"no buffer copies: written in place", kGfxBufferTargetVertex, 1, true, false, 0, 64, false},
        {"no buffer copies, staging", kGfxBufferTargetVertex, 1, false, false, 0, 64, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        GfxBufferGLES* b = static_cast<GfxBufferGLES*>(d->CreateBuffer({256, c.target, c.mode, 0, 4, 0}));
        const std::vector<uint8_t> sevens(256, 7);
        d->InitializeBuffer(b, sevens.data(), 0);
        b->RecordUse(); // a draw reads it in this frame
        const DataBufferGLES* before = b->main;
        // Fallback paths are reached by lowering what detection found (never raising it).
        d->GetWritableCaps().hasMapBufferRange = c.mapRange;
        d->GetWritableCaps().hasCopyBuffer = c.copyBuffer;
        uint8_t* p = static_cast<uint8_t*>(d->BeginBufferWrite(b, c.offset, c.length));
        ASSERT_NE(nullptr, p);
        std::memset(p, 9, c.length);
        d->EndBufferWrite(b, c.length);
        d->GetWritableCaps() = detected;
        EXPECT_EQ(c.replaced, before != b->main) << "no write waits for the GPU where a copy can be made";
        const std::vector<uint8_t> back = ReadBack(*d, b, 256);
        for (size_t i = 0; i < 256; ++i)
        {
            const uint8_t expected = i >= c.offset && i < c.offset + c.length ? 9 : 7;
            ASSERT_EQ(expected, back[i]) << "byte " << i;
        }
        d->DeleteBuffer(b);
    }
    EXPECT_TRUE(d->CheckErrors("partial writes"));
}

// The fault as reported: a 256-byte buffer of 7s, bytes 0-63 rewritten while in use.
TEST(DataBufferGLES, RewritingTheFirst64BytesOfABusyBufferKeepsBytes64To255)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GfxBuffer* b = d->CreateBuffer({256, kGfxBufferTargetVertex, 1, 0, 16, 0});
    const std::vector<uint8_t> sevens(256, 7);
    d->InitializeBuffer(b, sevens.data(), 0);
    static_cast<GfxBufferGLES*>(b)->RecordUse();
    void* p = d->BeginBufferWrite(b, 0, 64);
    ASSERT_NE(nullptr, p);
    std::memset(p, 1, 64);
    d->EndBufferWrite(b, 64);
    const std::vector<uint8_t> back = ReadBack(*d, b, 256);
    EXPECT_EQ(std::vector<uint8_t>(64, 1), std::vector<uint8_t>(back.begin(), back.begin() + 64));
    EXPECT_EQ(std::vector<uint8_t>(192, 7), std::vector<uint8_t>(back.begin() + 64, back.end()));
    d->DeleteBuffer(b);
}

TEST(DataBufferGLES, UsageClassCounterAndStorageFollowTheDescription)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    struct Case
    {
        uint32_t target, mode;
        int usage;
        uint32_t glUsage;
        bool counter;
    };
    const Case cases[] = {
        {kGfxBufferTargetVertex, 0, 0, GL_STATIC_DRAW, false},   {kGfxBufferTargetVertex, 1, 1, GL_DYNAMIC_DRAW, false},
        {kGfxBufferTargetVertex, 2, 2, GL_STREAM_DRAW, false},   {kGfxBufferTargetVertex, 3, 3, GL_STATIC_COPY, false},
        {kGfxBufferTargetVertex, 5, 1, GL_DYNAMIC_DRAW, false},  {kGfxBufferTargetIndex, 0, 4, GL_STATIC_DRAW, false},
        {kGfxBufferTargetIndex, 1, 5, GL_DYNAMIC_DRAW, false},   {kGfxBufferTargetIndex, 2, 6, GL_STREAM_DRAW, false},
        {kGfxBufferTargetIndex, 3, 5, GL_DYNAMIC_DRAW, false},   {0x04, 0, 9, GL_DYNAMIC_DRAW, false},
        {0x10, 0, 9, GL_DYNAMIC_DRAW, true},                     {0x20, 1, 9, GL_DYNAMIC_DRAW, true},
        {0x40, 0, 9, GL_DYNAMIC_DRAW, false},                    {0, 0, 0, GL_STATIC_DRAW, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " mode " << c.mode);
        GfxBufferGLES* b = static_cast<GfxBufferGLES*>(d->CreateBuffer({100, c.target, c.mode, 0, 4, 0}));
        EXPECT_EQ(c.usage, b->usage);
        ASSERT_NE(nullptr, b->main);
        EXPECT_EQ(c.usage, b->main->GetUsage());
        EXPECT_EQ(c.glUsage, b->main->GetGLUsage());
        EXPECT_EQ(c.counter, b->counter != nullptr);
        if (c.counter)
        {
            EXPECT_EQ(4u, b->counter->GetSize());
            EXPECT_EQ(kDataBufferCompute, b->counter->GetUsage());
        }
        if (c.usage == kDataBufferCompute)
        {
            // Compute buffers are exactly their size and start zeroed, with a free random-write slot.
            EXPECT_EQ(100u, b->main->GetSize());
            ASSERT_NE(nullptr, b->computeRecord);
            EXPECT_EQ(-1, b->computeRecord->slot);
            EXPECT_EQ(0u, b->computeRecord->viewTexture);
            std::vector<uint8_t> back(100, 0xEE);
            ASSERT_TRUE(d->ReadbackBuffer(b, back.data(), back.size(), 0));
            EXPECT_EQ(std::vector<uint8_t>(100, 0), back);
        }
        else
            EXPECT_EQ(nullptr, b->computeRecord);
        d->DeleteBuffer(b);
        // Outside the device: copy-usage buffers get their storage at once, the others with
        // their first bytes.
        BufferGLES own({1000, c.target, c.mode, 0, 4, 0}, d->GetBufferPool());
        own.Initialize(nullptr);
        EXPECT_EQ(c.usage == kDataBufferCopyVertex || c.usage == kDataBufferCompute, own.main->IsAllocated());
    }
    EXPECT_TRUE(d->CheckErrors("usage classes"));
}

TEST(DataBufferGLES, PoolAccessInvalidUsageAndGPUCopies)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    DataBufferPool& pool = d->GetBufferPool();
    EXPECT_EQ(&pool, GetDataBufferPool()) << "the pool of the current device";
    {
        LogCapture log;
        DataBufferGLES bad(pool, 64, 11, false);
        EXPECT_EQ(GL_DYNAMIC_DRAW, bad.GetGLUsage());
        EXPECT_NE(std::string::npos, log.ConsoleText().find("ERROR: Invalid DataBufferGLES usage: 11"));
    }
    // A copy on the GPU, then a read of both.
    DataBufferGLES* a = pool.Acquire(64, kDataBufferStaticVertex, false);
    DataBufferGLES* b = pool.Acquire(64, kDataBufferStaticVertex, true);
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 3);
    a->Upload(0, 64, bytes.data());
    EXPECT_TRUE(a->IsAllocated());
    b->CopyFrom(*a, 16, 32, 16);
    EXPECT_EQ(pool.GetCurrentFrame(), b->GetWriteFrame());
    const uint8_t* mapped = static_cast<const uint8_t*>(b->Map(0, 64, GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, mapped);
    std::vector<uint8_t> expected(64, 0);
    std::memcpy(expected.data() + 32, bytes.data() + 16, 16);
    EXPECT_EQ(expected, std::vector<uint8_t>(mapped, mapped + 64));
    const uint32_t writeFrame = b->GetWriteFrame();
    pool.AdvanceFrame();
    b->Unmap();
    EXPECT_EQ(writeFrame, b->GetWriteFrame()) << "a read-only map writes nothing";
    a->Release();
    b->Release();
    EXPECT_TRUE(d->CheckErrors("copies"));
}

// Without a device the process owns the pool; destroying it keeps it while a buffer of it is
// still owned, since that buffer hands itself back to it.
TEST(DataBufferGLES, TheProcessPoolOutlivesItsOwnedBuffers)
{
    GLInterfaceGLES* const savedApi = GetGLInterfaceGLES();
    {
        GLInterfaceGLES api; // no entry points: nothing here reaches GL
        SetGLInterfaceGLES(&api);
        DataBufferPool* pool = GetDataBufferPool();
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(&api, &pool->GetApi());
        EXPECT_EQ(pool, GetDataBufferPool()) << "one pool, made on first call";
        DataBufferGLES* owned = pool->Acquire(10, kDataBufferDynamicVertex, false);
        DataBufferGLES* idle = pool->Acquire(100, kDataBufferDynamicVertex, false);
        idle->Release();
        EXPECT_EQ(2u, pool->GetLiveCount());
        DestroyDataBufferPool();
        EXPECT_EQ(1u, pool->GetLiveCount()) << "the idle buffer went, the owned one stays";
        EXPECT_EQ(pool, GetDataBufferPool());
        owned->Release();
        EXPECT_EQ(1u, pool->GetFreeCount());
        DestroyDataBufferPool();
        SetGLInterfaceGLES(nullptr);
        EXPECT_EQ(nullptr, GetDataBufferPool()) << "gone, and no interface to make another on";
    }
    SetGLInterfaceGLES(savedApi);
}

namespace
{
// The access bits of every glMapBufferRange after the first glCopyBufferSubData of a log (none
// when nothing was copied).
std::vector<uint32_t> MapAccessAfterCopyGLES(const CallCounterGLES& counter)
{
    const int copy = FindGLESEntryIndex("glCopyBufferSubData"), map = FindGLESEntryIndex("glMapBufferRange");
    std::vector<uint32_t> access;
    bool copied = false;
    for (const LoggedCallGLES& call : counter.GetArgumentLog())
    {
        copied = copied || call.index == copy;
        if (copied && call.index == map)
            access.push_back(call.Uint(3));
    }
    return access;
}
}

// The fault: a partial write of a buffer the GPU still reads copied the old contents into a
// fresh buffer on the GPU and then mapped that buffer unsynchronised, so the queued copy could
// land over the new bytes. No buffer is mapped unsynchronised while a copy into it may be queued:
// not by the write that copies, nor by the next write in the same frame.
TEST(DataBufferGLES, NoWriteMapsABufferUnsynchronisedOverAQueuedCopy)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasMapBufferRange && d->GetCaps().hasCopyBuffer);
    for (uint32_t mode : {0u, 1u, 2u})
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        GfxBufferGLES* b = static_cast<GfxBufferGLES*>(d->CreateBuffer({256, kGfxBufferTargetVertex, mode, 0, 4, 0}));
        const std::vector<uint8_t> sevens(256, 7);
        d->InitializeBuffer(b, sevens.data(), 0);
        b->RecordUse(); // a draw reads it in this frame
        const DataBufferGLES* busy = b->main;
        CallCounterGLES counter(d->GetApi().gl);
        counter.SetArgumentRecording(true);
        struct Write
        {
            size_t offset, length;
            uint8_t value;
        };
        for (const Write& w : {Write{0, 64, 1}, Write{128, 32, 2}, Write{0, 256, 3}})
        {
            uint8_t* p = static_cast<uint8_t*>(d->BeginBufferWrite(b, w.offset, w.length));
            ASSERT_NE(nullptr, p);
            std::memset(p, w.value, w.length);
            d->EndBufferWrite(b, w.length);
            if (w.value == 2)
            {
                // The partial writes so far: 1s, then 2s, over the old 7s.
                const std::vector<uint8_t> back = ReadBack(*d, b, 256);
                for (size_t i = 0; i < 256; ++i)
                    ASSERT_EQ(i < 64 ? 1 : i >= 128 && i < 160 ? 2 : 7, back[i]) << "byte " << i;
            }
        }
        EXPECT_NE(busy, b->main) << "the busy buffer was replaced";
        EXPECT_EQ(1u, counter.Count("glCopyBufferSubData")) << "one copy: the second write's buffer is not busy";
        for (uint32_t access : MapAccessAfterCopyGLES(counter))
            EXPECT_EQ(0u, access & GL_MAP_UNSYNCHRONIZED_BIT) << "access " << access;
        EXPECT_EQ(std::vector<uint8_t>(256, 3), ReadBack(*d, b, 256));
        d->DeleteBuffer(b);
        // Frames pass: the copy is done, and writes map unsynchronised again.
        d->FinishRendering();
        for (int i = 0; i < 5; ++i)
            d->GetBufferPool().AdvanceFrame();
    }
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(d->CreateBuffer({256, kGfxBufferTargetVertex, 1, 0, 4, 0}));
    CallCounterGLES counter(d->GetApi().gl);
    counter.SetArgumentRecording(true);
    ASSERT_NE(nullptr, d->BeginBufferWrite(b, 0, 64));
    d->EndBufferWrite(b, 64);
    uint32_t lastAccess = 0;
    for (const LoggedCallGLES& call : counter.GetArgumentLog())
        if (call.index == FindGLESEntryIndex("glMapBufferRange"))
            lastAccess = call.Uint(3);
    EXPECT_NE(0u, lastAccess & GL_MAP_UNSYNCHRONIZED_BIT) << "an idle buffer with no copy queued is mapped without waiting";
    d->DeleteBuffer(b);
    EXPECT_TRUE(d->CheckErrors("writes after copies"));
}

// A write of the whole of a busy buffer needs none of the old bytes: a fresh data buffer takes
// it with no copy, and the busy one waits in the pool for its frame.
TEST(DataBufferGLES, AWholeWriteOfABusyBufferTakesAFreshBufferWithoutACopy)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    DataBufferPool& pool = d->GetBufferPool();
    for (bool mapRange : {true, false})
    {
        SCOPED_TRACE(mapRange ? "mapped" : "staging copy");
        GfxBufferGLES* b = static_cast<GfxBufferGLES*>(d->CreateBuffer({256, kGfxBufferTargetVertex, 1, 0, 4, 0}));
        const std::vector<uint8_t> sevens(256, 7);
        d->InitializeBuffer(b, sevens.data(), 0);
        b->RecordUse();
        const DataBufferGLES* busy = b->main;
        const size_t pendingBefore = pool.GetPendingCount();
        const GraphicsCapsGLES detected = d->GetCaps();
        d->GetWritableCaps().hasMapBufferRange = mapRange;
        CallCounterGLES counter(d->GetApi().gl);
        // Size 0 writes to the end: the whole buffer from offset 0.
        uint8_t* p = static_cast<uint8_t*>(d->BeginBufferWrite(b, 0, 0));
        ASSERT_NE(nullptr, p);
        for (size_t i = 0; i < 256; ++i)
            p[i] = static_cast<uint8_t>(255 - i);
        d->EndBufferWrite(b, 256);
        d->GetWritableCaps() = detected;
        EXPECT_NE(busy, b->main);
        EXPECT_EQ(0u, counter.Count("glCopyBufferSubData")) << "nothing of the old contents is needed";
        EXPECT_EQ(pendingBefore + 1, pool.GetPendingCount()) << "the busy buffer waits for its frame";
        const std::vector<uint8_t> back = ReadBack(*d, b, 256);
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ(255 - i, back[i]) << "byte " << i;
        d->DeleteBuffer(b);
    }
    EXPECT_TRUE(d->CheckErrors("whole writes"));
}

// The trim runs on frames that are multiples of 10 and destroys an idle buffer once its age (from
// its last use) plus min(size / 6000, 50) reaches 59. A 6,000-byte buffer used at frame 100
// becomes old enough at frame 158, so it goes at 160; each bound is tried at itself and one past.
TEST(DataBufferGLES, IdleBuffersAreTrimmedOnTheFirstTenthFrameOnceOldEnough)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    struct Case
    {
        const char* what;
        uint64_t size;
        uint32_t usedAt;
        uint32_t destroyedAt;
    };
    const Case cases[] = {
        {"used at 100: old enough at 158", 6000, 100, 160},
        {"used at 101: old enough at 159", 6000, 101, 160},
        {"used at 102: old enough at 160 exactly", 6000, 102, 160},
        {"used at 103: one frame short at 160", 6000, 103, 170},
        {"a byte smaller: old enough only at 161", 5999, 102, 170},
        {"300,000 bytes at 151: nine frames", 300000, 151, 160},
        {"300,000 bytes at 152: one frame short", 300000, 152, 170},
        {"a byte smaller: ten frames", 299999, 151, 170},
        {"1,000,000 bytes: the bonus stops at 50", 1000000, 152, 170},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case on a pool of its own, its frames counted without fences.
        DataBufferPool pool(d->GetApi());
        pool.SetUseFences(false);
        while (pool.GetCurrentFrame() < c.usedAt)
            pool.AdvanceFrame();
        DataBufferGLES* b = pool.Acquire(c.size, kDataBufferStaticVertex, false);
        b->RecordUse();
        pool.Release(b);
        uint32_t destroyedAt = 0;
        while (destroyedAt == 0 && pool.GetCurrentFrame() < 300)
        {
            pool.AdvanceFrame();
            if (pool.GetLiveCount() == 0)
                destroyedAt = pool.GetCurrentFrame();
            else
                ASSERT_EQ(1u, pool.GetPendingCount() + pool.GetFreeCount());
        }
        EXPECT_EQ(c.destroyedAt, destroyedAt);
    }
}
