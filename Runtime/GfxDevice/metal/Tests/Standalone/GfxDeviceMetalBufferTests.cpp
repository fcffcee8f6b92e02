// The Metal device's memory: scratch chunks (sharing, alignment, sizes, labels, recycling, trim),
// buffers over slices (versioning, in-place static writes, compute counters, GPU-write waits,
// bounds), the dynamic vertex buffer and vertex declarations. The device, the configured GPU and
// the frame numbers are process-wide, hence an executable of its own.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
struct MetalMemoryFixture : MetalTestDevice
{
    MetalMemoryFixture() { SetFrame(1, 0); }
    static void SetFrame(int frame, int completed)
    {
        GetMetalFrameNumbers().frameCounter = frame;
        GetMetalFrameNumbers().completedFrame = completed;
    }
    size_t BuffersMade() const { return gpu->Log().Matching("newBufferWithLength").size(); }
};

GfxBufferDesc Desc(uint32_t size, uint32_t target, uint32_t usage, uint32_t id = 0)
{
    GfxBufferDesc d = {};
    d.size = size;
    d.target = target;
    d.usage = usage;
    d.computeBufferID = id;
    return d;
}
}

TEST(MetalScratchBuffer, AllocationsShareAChunkWithinAFrameOnly)
{
    MetalMemoryFixture f;
    MetalScratchBuffer scratch(0, 1024, 16, 4);
    MetalBufferSlice a, b, c;
    ASSERT_NE(scratch.Allocate(30, &a, 0), nullptr);
    ASSERT_NE(scratch.Allocate(8, &b, 12), nullptr);
    EXPECT_EQ(a.buffer, b.buffer);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 36u) << "alignment 12 turns write offset 30 into 36";
    EXPECT_EQ(b.size, 8u);
    EXPECT_EQ(b.frame, 1);
    // The next frame takes a new chunk although the old one has room.
    f.SetFrame(2, 0);
    ASSERT_NE(scratch.Allocate(8, &c, 0), nullptr);
    EXPECT_NE(c.buffer, a.buffer);
    EXPECT_EQ(c.offset, 0u);
    EXPECT_EQ(scratch.RetiredChunkCount(), 1);
    EXPECT_EQ(a.buffer->label(), "ScratchBuffer0_0");
    EXPECT_EQ(c.buffer->label(), "ScratchBuffer0_1");
    // Writes land in the chunk's bytes at the slice.
    auto* p = static_cast<uint8_t*>(scratch.Allocate(4, &c, 0));
    std::memcpy(p, "\x11\x22\x33\x44", 4);
    EXPECT_EQ(std::memcmp(c.buffer->contents() + c.offset, "\x11\x22\x33\x44", 4), 0);
}

TEST(MetalScratchBuffer, ThreadsBumpInWindowsOfTheirOwnAndNeverShareBytes)
{
    MetalMemoryFixture f;
    MetalScratchBuffer scratch(0, 1u << 20, 16, 4);
    // One thread: slices stay contiguous across its windows.
    MetalBufferSlice s;
    const uint32_t slices = 3 * MetalScratchBuffer::kWindowBytes / 48;
    std::shared_ptr<mtl::Buffer> first;
    for (uint32_t i = 0; i < slices; ++i)
    {
        ASSERT_NE(scratch.Allocate(48, &s, 16), nullptr);
        ASSERT_EQ(s.offset, i * 48) << i;
        if (i == 0)
            first = s.buffer;
        ASSERT_EQ(s.buffer, first);
    }

    // Several threads at once: every slice keeps the bytes its thread wrote.
    constexpr int kThreads = 4, kPerThread = 3000;
    struct Taken { const mtl::Buffer* buffer; uint32_t offset; uint8_t* bytes; };
    std::vector<std::vector<Taken>> taken(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            MetalBufferSlice slice;
            for (int i = 0; i < kPerThread; ++i)
            {
                auto* p = static_cast<uint8_t*>(scratch.Allocate(40, &slice, 8));
                if (p == nullptr)
                    return;
                std::memset(p, t + 1, 40);
                taken[t].push_back({slice.buffer.get(), slice.offset, p});
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::pair<const mtl::Buffer*, uint32_t>> all;
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(taken[t].size(), (size_t)kPerThread) << t;
        for (const Taken& k : taken[t])
        {
            ASSERT_EQ(k.offset % 8, 0u);
            ASSERT_LE(k.offset + 40u, k.buffer->length());
            ASSERT_EQ(k.bytes, k.buffer->contents() + k.offset);
            for (int b = 0; b < 40; ++b)
                ASSERT_EQ(k.bytes[b], t + 1) << "thread " << t << " offset " << k.offset;
            all.push_back({k.buffer, k.offset});
        }
    }
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].first == all[i - 1].first)
        {
            ASSERT_GE(all[i].second, all[i - 1].second + 40u) << "two slices overlap";
        }

    // A release makes this thread's window stale: the next slice comes from new memory.
    scratch.ReleaseAll();
    ASSERT_NE(scratch.Allocate(16, &s, 0), nullptr);
    EXPECT_NE(s.buffer, first);
    EXPECT_EQ(s.offset, 0u);

    // A buffer's own scratch buffer takes no window: its chunk holds exactly what was taken.
    MetalScratchBuffer own(1, 1024, 1, 1);
    ASSERT_NE(own.Allocate(24, &s, 0), nullptr);
    EXPECT_EQ(own.CurrentChunk()->writeOffset, 24u);
    ASSERT_NE(own.Allocate(8, &s, 16), nullptr);
    EXPECT_EQ(s.offset, 32u);
    EXPECT_EQ(own.CurrentChunk()->writeOffset, 40u);
}

// Two shared scratch buffers of one kind share a thread's window slot: a slice always comes from
// its own buffer's chunk, never from the window the other buffer left in the slot, and a buffer
// whose window was taken over keeps its earlier slices intact.
TEST(MetalScratchBuffer, BuffersSharingAWindowSlotKeepTheirOwnBytes)
{
    MetalMemoryFixture f;
    MetalScratchBuffer first(0, 1u << 20, 16, 4), second(0, 1u << 20, 16, 4);
    std::vector<std::pair<const mtl::Buffer*, uint8_t*>> taken;
    MetalBufferSlice a, b;
    for (int i = 0; i < 6; ++i)
    {
        MetalScratchBuffer& scratch = i % 2 == 0 ? first : second;
        MetalBufferSlice& slice = i % 2 == 0 ? a : b;
        auto* p = static_cast<uint8_t*>(scratch.Allocate(16, &slice, 16));
        ASSERT_NE(p, nullptr) << i;
        ASSERT_NE(scratch.CurrentChunk(), nullptr) << "slice " << i << " came from no chunk of its buffer";
        ASSERT_EQ(slice.buffer.get(), scratch.CurrentChunk()->buffer.get()) << i;
        ASSERT_EQ(p, scratch.CurrentChunk()->contents + slice.offset) << i;
        std::memset(p, i + 1, 16);
        taken.push_back({slice.buffer.get(), p});
    }
    EXPECT_NE(a.buffer.get(), b.buffer.get());
    for (size_t i = 0; i < taken.size(); ++i)
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(taken[i].second[k], uint8_t(i + 1)) << "slice " << i << " was handed out again";
    // A slice record that already names the other buffer's chunk gets its own buffer's.
    MetalBufferSlice crossed;
    crossed.buffer = b.buffer;
    ASSERT_NE(second.Allocate(16, &b, 0), nullptr);
    ASSERT_NE(first.Allocate(16, &crossed, 0), nullptr);
    EXPECT_EQ(crossed.buffer.get(), first.CurrentChunk()->buffer.get());
    // So does a slice taken without a record.
    ASSERT_NE(second.Allocate(16, &b, 0), nullptr);
    const uint8_t* bare = static_cast<uint8_t*>(first.Allocate(16, nullptr, 0));
    const MetalScratchChunk* own = first.CurrentChunk();
    EXPECT_TRUE(bare >= own->contents && bare + 16 <= own->contents + own->capacity) << "a slice outside its buffer's chunk";
}

// Offsets round up to the next multiple of any alignment, through a thread's window (kind 0) and
// without one (kind 1).
TEST(MetalScratchBuffer, AlignmentRoundsTheOffsetUpToAMultiple)
{
    struct Case
    {
        uint32_t first, alignment, offset;
    };
    const Case cases[] = {
        {30, 12, 36}, {31, 12, 36}, {35, 12, 36}, {36, 12, 36}, {37, 12, 48},
        {31, 0, 31},  {31, 1, 31},  {31, 16, 32}, {32, 16, 32}, {33, 16, 48},
    };
    for (int kind : {0, 1})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", offset " << c.first << ", alignment " << c.alignment);
            MetalMemoryFixture f;
            MetalScratchBuffer scratch(kind, 1024, 16, 4);
            MetalBufferSlice a, b;
            ASSERT_NE(scratch.Allocate(c.first, &a, 0), nullptr);
            auto* p = static_cast<uint8_t*>(scratch.Allocate(8, &b, c.alignment));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(b.offset, c.offset);
            EXPECT_EQ(b.buffer.get(), a.buffer.get());
            EXPECT_EQ(p, b.buffer->contents() + b.offset);
        }
}

// A slice from a thread's window takes its buffer from the window, never from the chunk record,
// which another thread may give a new buffer at any moment (at the pool's maximum). Here the
// record's buffer is swapped as such a thread would, just after this thread checked its window.
TEST(MetalScratchBuffer, WindowSlicesNameTheBufferTheirBytesLiveIn)
{
    MetalMemoryFixture f;
    MetalScratchBuffer scratch(0, 1u << 20, 16, 4);
    MetalBufferSlice s;
    ASSERT_NE(scratch.Allocate(32, &s, 0), nullptr);
    const std::shared_ptr<mtl::Buffer> windowBuffer = s.buffer;
    ASSERT_TRUE(windowBuffer);
    MetalScratchChunk* chunk = const_cast<MetalScratchChunk*>(scratch.CurrentChunk());
    std::shared_ptr<mtl::Buffer> other = f.gpu->newBufferWithLength(1u << 20, 0);
    std::swap(chunk->buffer, other);
    auto* p = static_cast<uint8_t*>(scratch.Allocate(16, &s, 0));
    std::swap(chunk->buffer, other);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.buffer.get(), windowBuffer.get());
    EXPECT_EQ(s.offset, 32u);
    EXPECT_EQ(s.contents, windowBuffer->contents());
    EXPECT_EQ(p, s.buffer->contents() + s.offset);

    // A slice naming no buffer, or another one, gets the window's buffer too.
    MetalBufferSlice fresh, elsewhere;
    elsewhere.buffer = other;
    p = static_cast<uint8_t*>(scratch.Allocate(16, &fresh, 0));
    EXPECT_EQ(fresh.buffer.get(), windowBuffer.get());
    EXPECT_EQ(fresh.offset, 48u);
    EXPECT_EQ(p, windowBuffer->contents() + 48);
    p = static_cast<uint8_t*>(scratch.Allocate(16, &elsewhere, 0));
    EXPECT_EQ(elsewhere.buffer.get(), windowBuffer.get());
    EXPECT_EQ(elsewhere.offset, 64u);
    EXPECT_EQ(p, windowBuffer->contents() + 64);

    // While another thread keeps recycling records (a pool of two, frames never completed),
    // every slice still names the buffer its bytes live in.
    MetalScratchBuffer small(0, 256 * 1024, 2, 1);
    std::atomic<bool> stop{false};
    std::thread recycler([&] {
        MetalBufferSlice big;
        for (int i = 0; i < 400 && !stop.load(); ++i)
            small.Allocate(200 * 1024, &big, 0);
    });
    int mismatches = 0;
    MetalBufferSlice mine;
    for (int i = 0; i < 200000; ++i)
    {
        auto* q = static_cast<uint8_t*>(small.Allocate(64, &mine, 16));
        if (q == nullptr || !mine.buffer || q != mine.buffer->contents() + mine.offset || mine.contents != mine.buffer->contents())
            ++mismatches;
    }
    stop = true;
    recycler.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(MetalScratchBuffer, LargeRequestsGetAPowerOfTwoChunk)
{
    MetalMemoryFixture f;
    MetalScratchBuffer scratch(0, 4u << 20, 16, 4);
    MetalBufferSlice s;
    ASSERT_NE(scratch.Allocate(5u << 20, &s, 0), nullptr);
    EXPECT_EQ(s.buffer->length(), 8u << 20);
    MetalBufferSlice small;
    f.SetFrame(2, 0);
    ASSERT_NE(scratch.Allocate(16, &small, 0), nullptr);
    EXPECT_EQ(small.buffer->length(), 4u << 20);
}

TEST(MetalScratchBuffer, FinishedChunksAreReusedAndFullPoolsRecycleTheRecord)
{
    MetalMemoryFixture f;
    MetalScratchBuffer scratch(0, 256, 16, 4);
    MetalBufferSlice s;
    scratch.Allocate(16, &s, 0);
    const std::shared_ptr<mtl::Buffer> first = s.buffer;
    f.SetFrame(2, 0);
    scratch.Allocate(16, &s, 0);
    const size_t made = f.BuffersMade();
    // Frame 1 is complete: the next chunk is the first one again, no new buffer.
    f.SetFrame(3, 2);
    scratch.Allocate(16, &s, 0);
    EXPECT_EQ(s.buffer, first);
    EXPECT_EQ(s.offset, 0u);
    EXPECT_EQ(f.BuffersMade(), made);

    // A pool of one (a static buffer's) whose chunk the GPU still reads gets a new buffer.
    MetalScratchBuffer single(1, 64, 1, 1);
    f.SetFrame(10, 0);
    single.Allocate(64, &s, 0);
    const std::shared_ptr<mtl::Buffer> old = s.buffer;
    f.SetFrame(11, 0);
    const size_t before = f.BuffersMade();
    single.Allocate(64, &s, 0);
    EXPECT_NE(s.buffer, old);
    EXPECT_EQ(f.BuffersMade(), before + 1);
    EXPECT_EQ(single.RetiredChunkCount(), 0) << "the single record was recycled, not a second one made";
    EXPECT_EQ(s.buffer->label(), "ScratchBuffer1_1");
}

TEST(MetalScratchBuffer, TrimReleasesAThirdOfTheFinishedChunksOldestFirst)
{
    struct Case { int completed; int expectedRetired; };
    // 12 retired chunks from frames 1..12; a completed frame of 11 finishes 10 of them. A trim
    // releases max(1, (finished - 1) / 3): 6 finished release 1 (6 / 3 would be 2), 7 release 2.
    for (const Case& c : {Case{11, 9}, Case{2, 12}, Case{3, 11}, Case{7, 11}, Case{8, 10}})
    {
        SCOPED_TRACE(c.completed);
        MetalMemoryFixture f;
        MetalScratchBuffer scratch(0, 128, 16, 4);
        int frame = 1;
        for (; frame <= 13; ++frame)
        {
            f.SetFrame(frame, 0);
            scratch.AdvanceFrame();
            ASSERT_NE(scratch.Allocate(16, nullptr, 0), nullptr);
        }
        ASSERT_EQ(scratch.RetiredChunkCount(), 12);
        EXPECT_EQ(scratch.ChunkLimit(), 3) << "one chunk per frame on average";
        for (; frame <= 60; ++frame)
        {
            f.SetFrame(frame, c.completed);
            scratch.AdvanceFrame();
            if (frame < 60)
            {
                ASSERT_EQ(scratch.RetiredChunkCount(), 12) << "no trim before the 60th update";
            }
        }
        EXPECT_EQ(scratch.RetiredChunkCount(), c.expectedRetired);
    }
}

TEST(MetalScratchBuffer, DeferredChunksAreFreedOnceFinished)
{
    MetalMemoryFixture f;
    auto scratch = std::make_unique<MetalScratchBuffer>(0, 128, 16, 4);
    f.SetFrame(5, 0);
    scratch->Allocate(16, nullptr, 0);
    scratch.reset();
    ASSERT_EQ(GetMetalDeferredScratchChunks().size(), 1u) << "a chunk the GPU may read is deferred";
    f.SetFrame(10, 4);
    ReleaseDeferredScratchChunks(GetMetalDeferredScratchChunks(), false);
    EXPECT_EQ(GetMetalDeferredScratchChunks().size(), 1u);
    f.SetFrame(10, 6);
    ReleaseDeferredScratchChunks(GetMetalDeferredScratchChunks(), false);
    EXPECT_TRUE(GetMetalDeferredScratchChunks().empty());
}

TEST(MetalBuffers, DynamicWritesTakeFreshSlicesThatStartAsCopies)
{
    MetalMemoryFixture f;
    GfxBuffer* b = f.device->CreateBuffer(Desc(16, kGfxBufferTargetVertex, 1));
    std::vector<uint8_t> initial(16);
    std::iota(initial.begin(), initial.end(), 1);
    f.device->InitializeBuffer(b, initial.data(), 0);
    BufferMetal& m = static_cast<BufferMetal&>(*b);
    ASSERT_TRUE(m.versioned);
    const MetalBufferSlice first = m.slice;
    EXPECT_EQ(std::memcmp(first.contents + first.offset, initial.data(), 16), 0);

    auto* p = static_cast<uint8_t*>(f.device->BeginBufferWrite(b, 4, 2));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(m.sliceReplaced);
    p[0] = 0xAA;
    p[1] = 0xBB;
    f.device->EndBufferWrite(b, 2);
    const MetalBufferSlice second = m.slice;
    EXPECT_FALSE(second.buffer == first.buffer && second.offset == first.offset) << "the GPU may read the first slice";
    std::vector<uint8_t> expected = initial;
    expected[4] = 0xAA;
    expected[5] = 0xBB;
    EXPECT_EQ(std::memcmp(second.contents + second.offset, expected.data(), 16), 0);
    EXPECT_EQ(std::memcmp(first.contents + first.offset, initial.data(), 16), 0) << "the old slice is untouched";

    // A static buffer is written in place.
    GfxBuffer* s = f.device->CreateBuffer(Desc(8, kGfxBufferTargetIndex, 0));
    f.device->InitializeBuffer(s, nullptr, 0);
    const MetalBufferSlice before = static_cast<BufferMetal&>(*s).slice;
    ASSERT_NE(f.device->BeginBufferWrite(s, 0, 0), nullptr);
    f.device->EndBufferWrite(s, 8);
    EXPECT_EQ(static_cast<BufferMetal&>(*s).slice.buffer, before.buffer);
    EXPECT_EQ(static_cast<BufferMetal&>(*s).slice.offset, before.offset);
    EXPECT_EQ(f.device->BufferUploads(1), 1u);
    EXPECT_EQ(f.device->BufferUploadBytes(1), 8u);
    f.device->DeleteBuffer(b);
    f.device->DeleteBuffer(s);
}

// Usage mode 0 is the only unversioned case, and not for compute-type buffers (target mask 0x7C):
// a versioned buffer takes a fresh slice while the GPU may read the current one (its frame not
// below the completed frame) and writes in place once it has finished.
TEST(MetalBuffers, VersionsFollowUsageAndComputeTargets)
{
    struct Case
    {
        const char* name;
        uint32_t target, usage;
        bool versioned;
        int kind;
        uint32_t storage;
    };
    const Case cases[] = {
        {"static vertex", kGfxBufferTargetVertex, 0, false, 1, 16},
        {"dynamic vertex", kGfxBufferTargetVertex, 1, true, 1, 16},
        {"index of usage 2", kGfxBufferTargetIndex, 2, true, 1, 16},
        {"compute, lowest bit", 0x04, 0, true, 4, 20},
        {"compute with counter", 0x10, 0, true, 4, 20},
        {"compute, highest bit", 0x40, 0, true, 4, 20},
        {"compute, dynamic", 0x04, 1, true, 4, 20},
        {"past the compute bits", 0x80, 0, false, 1, 16},
    };
    uint32_t id = 300;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MetalMemoryFixture f;
        GfxBuffer* b = f.device->CreateBuffer(Desc(16, c.target, c.usage, ++id));
        f.device->InitializeBuffer(b, nullptr, 0);
        BufferMetal& m = static_cast<BufferMetal&>(*b);
        EXPECT_EQ(m.versioned, c.versioned);
        ASSERT_NE(m.scratch, nullptr);
        EXPECT_EQ(m.scratch->Kind(), c.kind);
        EXPECT_EQ(m.StorageSize(), c.storage);

        // Frame 1, nothing completed: the GPU may read the slice.
        const MetalBufferSlice first = m.slice;
        ASSERT_NE(f.device->BeginBufferWrite(b, 0, 0), nullptr);
        EXPECT_EQ(m.sliceReplaced, c.versioned);
        f.device->EndBufferWrite(b, 16);
        const bool moved = !(m.slice.buffer == first.buffer && m.slice.offset == first.offset);
        EXPECT_EQ(moved, c.versioned);

        // Completed frame 1, the slice's own frame: still in use.
        MetalMemoryFixture::SetFrame(2, 1);
        const MetalBufferSlice second = m.slice;
        ASSERT_NE(f.device->BeginBufferWrite(b, 0, 0), nullptr);
        f.device->EndBufferWrite(b, 16);
        EXPECT_EQ(!(m.slice.buffer == second.buffer && m.slice.offset == second.offset), c.versioned);

        // Completed frame 3, past the slice's frame 2: written in place.
        MetalMemoryFixture::SetFrame(3, 3);
        const MetalBufferSlice third = m.slice;
        ASSERT_NE(f.device->BeginBufferWrite(b, 0, 0), nullptr);
        EXPECT_FALSE(m.sliceReplaced);
        f.device->EndBufferWrite(b, 16);
        EXPECT_EQ(m.slice.buffer.get(), third.buffer.get());
        EXPECT_EQ(m.slice.offset, third.offset);
        f.device->DeleteBuffer(b);
    }
}

TEST(MetalBuffers, WritesOutsideTheBufferAreRefused)
{
    MetalMemoryFixture f;
    GfxBuffer* b = f.device->CreateBuffer(Desc(32, kGfxBufferTargetVertex, 1));
    f.device->InitializeBuffer(b, nullptr, 0);
    struct Case { size_t offset, size; bool ok; };
    for (const Case& c : {Case{0, 32, true}, Case{31, 1, true}, Case{16, 0, true}, Case{32, 0, false}, Case{30, 4, false}, Case{40, 1, false},
                          Case{SIZE_MAX - 2, 4, false}})
    {
        SCOPED_TRACE(c.offset);
        LogCapture log;
        if (!c.ok)
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("outside the buffer"));
        void* p = f.device->BeginBufferWrite(b, c.offset, c.size);
        EXPECT_EQ(p != nullptr, c.ok);
        if (p != nullptr)
            f.device->EndBufferWrite(b, c.size);
    }
    f.device->DeleteBuffer(b);

    // A buffer of size 0 gets one byte and a console message.
    LogCapture log;
    GfxBuffer* z = f.device->CreateBuffer(Desc(0, kGfxBufferTargetVertex, 0));
    f.device->InitializeBuffer(z, nullptr, 0);
    EXPECT_NE(log.ConsoleText().find("Metal: buffer with 0 size was requested"), std::string::npos);
    EXPECT_EQ(static_cast<BufferMetal&>(*z).StorageSize(), 1u);
    f.device->DeleteBuffer(z);
}

TEST(MetalBuffers, ComputeBuffersKeepACounterInFrontOfTheirData)
{
    MetalMemoryFixture f;
    // Initial data of exactly the description's size: nothing past it may be read.
    std::vector<uint8_t> data(100, 0x5A);
    GfxBuffer* b = f.device->CreateBuffer(Desc(100, 0x10, 0, 77));
    f.device->InitializeBuffer(b, data.data(), 0);
    BufferMetal& m = static_cast<BufferMetal&>(*b);
    ASSERT_EQ(m.StorageSize(), 104u);
    EXPECT_EQ(m.name, "Compute_77");
    EXPECT_EQ(m.slice.buffer->label(), "Compute_77");
    ASSERT_EQ(f.device->FindComputeBuffer(77), &m);
    const uint8_t* bytes = m.slice.contents + m.slice.offset;
    EXPECT_TRUE(std::all_of(bytes, bytes + 104, [](uint8_t v) { return v == 0; })) << "compute buffers start zeroed";

    const uint8_t values[3] = {1, 2, 3};
    f.device->SetComputeBufferData(77, GfxBytes{values, 3}, 0);
    bytes = m.slice.contents + m.slice.offset;
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[6], 3);
    f.device->SetComputeBufferCounterValue(b, 0x01020304u);
    bytes = m.slice.contents + m.slice.offset;
    uint32_t counter;
    std::memcpy(&counter, bytes, 4);
    EXPECT_EQ(counter, 0x01020304u);
    EXPECT_EQ(bytes[4], 1) << "the counter write kept the data";

    const uint8_t tail[4] = {9, 8, 7, 6};
    f.device->SetComputeBufferData(77, GfxBytes{tail, 4}, 96);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof(out));
    f.device->GetComputeBufferData(77, out, 16, 96);
    EXPECT_EQ(std::memcmp(out, tail, 4), 0);
    EXPECT_EQ(out[4], 0xEE) << "only the 4 bytes inside the buffer are copied";
    f.device->GetComputeBufferData(77, out, 16, 100);
    EXPECT_EQ(out[0], 9) << "nothing is copied from an offset at the end";

    f.device->DeleteBuffer(b);
    EXPECT_EQ(f.device->FindComputeBuffer(77), nullptr);
}

TEST(MetalBuffers, ReadingAfterAGpuCounterCopyWaitsForTheCopy)
{
    MetalMemoryFixture f;
    GfxBuffer* src = f.device->CreateBuffer(Desc(16, 0x10, 0, 1));
    GfxBuffer* dst = f.device->CreateBuffer(Desc(16, 0x04, 0, 2));
    f.device->InitializeBuffer(src, nullptr, 0);
    f.device->InitializeBuffer(dst, nullptr, 0);
    f.device->SetComputeBufferCounterValue(src, 42);
    f.device->Context().AcquireCommandBuffer();
    f.gpu->Gpu().Hold();
    f.device->CopyComputeBufferCount(src, dst, 8);
    std::atomic<bool> read{false};
    uint32_t value = 0;
    std::thread reader([&] {
        f.device->GetComputeBufferData(2, &value, 4, 8);
        read = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(read.load()) << "the read must wait for the GPU's copy";
    f.gpu->Gpu().Release();
    reader.join();
    EXPECT_EQ(value, 42u);
    f.device->DeleteBuffer(src);
    f.device->DeleteBuffer(dst);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

TEST(MetalBuffers, NamesReachTheBufferOnceItHasStorage)
{
    MetalMemoryFixture f;
    GfxBuffer* b = f.device->CreateBuffer(Desc(8, kGfxBufferTargetVertex, 1));
    f.device->SetBufferName(b, "Positions");
    f.device->InitializeBuffer(b, nullptr, 0);
    // The first slice is taken without a label; a replacement slice receives it.
    f.device->BeginBufferWrite(b, 0, 8);
    f.device->EndBufferWrite(b, 8);
    EXPECT_EQ(static_cast<BufferMetal&>(*b).slice.buffer->label(), "Positions");
    EXPECT_EQ(f.device->GetNativeBufferPointer(b), static_cast<BufferMetal&>(*b).slice.buffer.get());
    EXPECT_EQ(f.device->GetNativeBufferPointer(nullptr), nullptr);
    f.device->DeleteBuffer(b);
}

TEST(MetalBuffers, SteadyFramesMakeNoNewBuffers)
{
    MetalMemoryFixture f;
    GfxBuffer* b = f.device->CreateBuffer(Desc(256, kGfxBufferTargetVertex, 1));
    f.device->InitializeBuffer(b, nullptr, 0);
    DynamicVBO* vbo = f.device->GetDynamicVBO();
    ASSERT_NE(vbo, nullptr);
    auto frame = [&] {
        void* p = f.device->BeginBufferWrite(b, 0, 64);
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, 64);
        f.device->EndBufferWrite(b, 64);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo->GetChunk(32, 6, 2, 6, 3, &chunk));
        std::memset(chunk.vertices, 2, 32 * 6);
        vbo->ReleaseChunk(chunk, 6, 6);
        f.device->PresentFrame();
        // Steady means the GPU keeps pace: a GPU thread starved by a loaded machine leaves more
        // frames in flight, and the rings rightly grow to cover them.
        f.gpu->Gpu().Drain();
    };
    f.device->BeginFrame(nullptr, nullptr);
    for (int i = 0; i < 40; ++i)
        frame();
    // Two scratch buffers (the buffer's own and the device's) trim every 60 updates and may
    // take one chunk back after a trim; otherwise a frame makes no buffer.
    int framesMakingBuffers = 0;
    size_t made = f.BuffersMade();
    for (int i = 0; i < 120; ++i)
    {
        frame();
        const size_t now = f.BuffersMade();
        framesMakingBuffers += now != made ? 1 : 0;
        EXPECT_LE(now - made, 2u) << "frame " << i;
        made = now;
    }
    EXPECT_LE(framesMakingBuffers, 4);
    f.device->DeleteBuffer(b);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

TEST(MetalDynamicVBO, ChunksLiveInTheScratchBufferAtTheirSlices)
{
    MetalMemoryFixture f;
    auto* vbo = static_cast<MetalDynamicVBO*>(f.device->GetDynamicVBO());
    ASSERT_NE(vbo, nullptr);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo->GetChunk(12, 4, 2, 6, 3, &chunk));
    ASSERT_NE(chunk.vertices, nullptr);
    ASSERT_NE(chunk.indices, nullptr);
    for (int i = 0; i < 12 * 4; ++i)
        static_cast<uint8_t*>(chunk.vertices)[i] = (uint8_t)i;
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(chunk.indices, idx, sizeof(idx));
    vbo->ReleaseChunk(chunk, 4, 6);
    auto* state = static_cast<MetalDynamicChunkState*>(vbo->GetChunkState(chunk, false));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->vertexByteOffset, state->vertexSlice.offset);
    EXPECT_EQ(state->indexByteOffset, state->indexSlice.offset);
    EXPECT_EQ(state->vertexSlice.offset % 12, 0u) << "vertices are aligned to their stride";
    EXPECT_EQ(state->indexSlice.offset % 12, 0u);
    EXPECT_EQ(state->vertexSlice.buffer, f.device->ScratchBuffer(0).CurrentChunk()->buffer);
    const uint8_t* v = state->vertexSlice.buffer->contents() + state->vertexSlice.offset;
    for (int i = 0; i < 12 * 4; ++i)
        ASSERT_EQ(v[i], (uint8_t)i);
    EXPECT_EQ(std::memcmp(state->indexSlice.buffer->contents() + state->indexSlice.offset, idx, sizeof(idx)), 0);
    EXPECT_EQ(vbo->VertexUploads(), 1u);
    EXPECT_EQ(vbo->VertexUploadBytes(), 48u);
}

TEST(MetalVertexDeclarations, OneDeclarationPerLayoutSharedWithGraphicsJobs)
{
    MetalMemoryFixture f;
    VertexChannelsInfo a = {};
    a.channels[0] = {0, 0, 0, 3};
    a.channels[3] = {1, 0, 2, 4};
    VertexChannelsInfo b = a;
    VertexDeclaration* da = f.device->GetVertexDeclaration(a);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(f.device->GetVertexDeclaration(b), da);
    const auto* metal = dynamic_cast<VertexDeclarationMetal*>(da);
    ASSERT_NE(metal, nullptr);
    EXPECT_EQ(std::memcmp(&metal->channels, &a, sizeof(a)), 0);
    EXPECT_EQ(da->streamUsed[0], 1);
    EXPECT_EQ(da->streamUsed[1], 1);
    b.channels[3].offset = 4;
    EXPECT_NE(f.device->GetVertexDeclaration(b), da);
    VertexChannelsInfo none = {};
    VertexDeclaration* dn = f.device->GetVertexDeclaration(none);
    ASSERT_NE(dn, nullptr);
    for (uint8_t used : dn->streamUsed)
        EXPECT_EQ(used, 0);
    GfxDeviceMetalBase jobs(kMemGfxDevice);
    EXPECT_EQ(jobs.GetVertexDeclaration(a), da);
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).Message("Can't allocate buffers from graphics jobs"));
    EXPECT_EQ(jobs.CreateBuffer(Desc(4, 1, 0)), nullptr);
    // Uploads and frames are the main device's: the graphics-jobs device makes nothing.
    const std::vector<uint8_t> px(2 * 2 * 4, 9);
    const size_t before = f.gpu->Log().Lines().size();
    jobs.UploadTexture2D(900, px.data(), px.size(), 2, 2, 0, 1);
    jobs.PresentFrame();
    jobs.FinishRendering();
    EXPECT_EQ(GetMetalTextureEntry(900), nullptr);
    EXPECT_EQ(f.gpu->Log().Lines().size(), before);
}
