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
