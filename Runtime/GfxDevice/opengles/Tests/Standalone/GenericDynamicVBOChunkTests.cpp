// The dynamic vertex buffer's chunk protocol over a device that keeps its buffers in CPU memory:
// handle numbering per frame (process-wide counters, hence a process of its own), quad expansion,
// buffer placement in both buffer modes, draw ranges, and the absence of heap allocations once a
// frame's buffers exist.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/GenericDynamicVBO.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Buffers are byte arrays; the last draw is kept in fixed storage so that recording it
    // allocates nothing.
    class CpuBufferDevice : public GfxDevice
    {
    public:
        CpuBufferDevice() : GfxDevice(kGfxRendererMetal) {}
        ~CpuBufferDevice() override { ReleaseDeviceBuffers(); }

        std::map<GfxBuffer*, std::vector<uint8_t>> contents;
        int created = 0;
        int draws = 0;
        GfxBuffer* drawnIndexBuffer = nullptr;
        int drawnIndexSize = 0;
        std::array<VertexStreamSource, 4> drawnStreams{};
        size_t drawnStreamCount = 0;
        std::array<DrawBuffersRange, 80> drawnRanges{};
        size_t drawnRangeCount = 0;

        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
        {
            ++created;
            return GfxDevice::CreateBuffer(desc);
        }
        void InitializeBuffer(GfxBuffer* b, const void*, uint32_t) override { contents[b].assign(size_t(b->desc.size), 0); }
        void DeleteBuffer(GfxBuffer* b) override
        {
            contents.erase(b);
            GfxDevice::DeleteBuffer(b);
        }
        void* BeginBufferWrite(GfxBuffer* b, size_t offset, size_t size) override
        {
            auto it = contents.find(b);
            if (it == contents.end() || offset + size > it->second.size())
                return nullptr;
            return it->second.data() + offset;
        }
        void EndBufferWrite(GfxBuffer*, size_t) override {}
        void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams, std::span<const DrawBuffersRange> ranges,
                         VertexDeclaration*) override
        {
            ++draws;
            drawnIndexBuffer = indexBuffer;
            drawnIndexSize = indexSize;
            drawnStreamCount = std::min(streams.size(), drawnStreams.size());
            std::copy_n(streams.begin(), drawnStreamCount, drawnStreams.begin());
            drawnRangeCount = std::min(ranges.size(), drawnRanges.size());
            std::copy_n(ranges.begin(), drawnRangeCount, drawnRanges.begin());
        }
        std::vector<uint16_t> Indices16(GfxBuffer* b, uint32_t byteOffset, uint32_t count)
        {
            std::vector<uint16_t> out(count);
            std::memcpy(out.data(), contents[b].data() + byteOffset, count * 2u);
            return out;
        }
    };

    void NextFrame(DynamicVBO& vbo)
    {
        vbo.NewFrame(static_cast<int>(DynamicVBO::AdvanceMainThreadFrame()));
    }
}

TEST(GenericDynamicVBOChunks, HandlesAreNumberedPerFrameAndReplacedWhenStale)
{
    CpuBufferDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    EXPECT_FALSE(vbo.IsOwnedOffMainThread());
    EXPECT_FALSE(DynamicVBO::IsChunkHandleValid(vbo, DynamicVBOChunkHandle())) << "a handle never reserved";

    const uint32_t before = DynamicVBO::GetFrameStamp(false);
    EXPECT_EQ(before, DynamicVBO::AdvanceMainThreadFrame()) << "the previous stamp is returned";
    const uint32_t stamp = DynamicVBO::GetFrameStamp(false);
    EXPECT_EQ(before + 1, stamp);
    const DynamicVBOChunkHandle a = DynamicVBO::AllocateChunkHandle(vbo);
    const DynamicVBOChunkHandle b = DynamicVBO::AllocateChunkHandle(vbo);
    EXPECT_EQ(0u, a.id) << "the counter restarts with each frame";
    EXPECT_EQ(1u, b.id);
    EXPECT_EQ(stamp, a.frame) << "main-thread kind: bit 31 clear";
    EXPECT_EQ(nullptr, a.vertices);
    EXPECT_EQ(0u, a.reserved);
    EXPECT_TRUE(DynamicVBO::IsChunkHandleValid(vbo, a));

    // A valid handle keeps its id when reserved; a handle kept from the previous frame gets a new one.
    DynamicVBOChunkHandle kept = a;
    ASSERT_TRUE(vbo.GetChunk(4, 3, 0, 0, kPrimitiveTriangles, &kept));
    EXPECT_EQ(a.id, kept.id);
    EXPECT_EQ(a.frame, kept.frame);
    vbo.ReleaseChunk(kept, 3, 0);
    NextFrame(vbo);
    EXPECT_FALSE(DynamicVBO::IsChunkHandleValid(vbo, kept));
    ASSERT_TRUE(vbo.GetChunk(4, 3, 0, 0, kPrimitiveTriangles, &kept));
    EXPECT_EQ(0u, kept.id);
    EXPECT_EQ(stamp + 1, kept.frame);
    EXPECT_TRUE(DynamicVBO::IsChunkHandleValid(vbo, kept));

    // An instance made on another thread numbers its chunks on its own counter, restarted by NewFrame.
    std::unique_ptr<GenericDynamicVBO> off;
    std::thread maker([&] { off = std::make_unique<GenericDynamicVBO>(device, 1, 0, 0); });
    maker.join();
    ASSERT_TRUE(off->IsOwnedOffMainThread());
    off->NewFrame(41);
    EXPECT_EQ(42u, DynamicVBO::GetFrameStamp(true));
    const DynamicVBOChunkHandle o1 = DynamicVBO::AllocateChunkHandle(*off);
    const DynamicVBOChunkHandle o2 = DynamicVBO::AllocateChunkHandle(*off);
    EXPECT_EQ(0u, o1.id);
    EXPECT_EQ(1u, o2.id);
    EXPECT_EQ(42u | kDynamicVBOOffMainThreadFrameBit, o1.frame);
    EXPECT_TRUE(DynamicVBO::IsChunkHandleValid(*off, o1));
    EXPECT_EQ(stamp + 1, DynamicVBO::GetFrameStamp(false)) << "the main-thread stamp is not touched";
    off->NewFrame(42);
    EXPECT_FALSE(DynamicVBO::IsChunkHandleValid(*off, o1));
    off.reset();
}

// A main-thread chunk stays drawable after its frame is presented until that frame's table is
// emptied; older handles and chunks of an emptied off-main-thread table find nothing.
TEST(GenericDynamicVBOChunks, ChunkRecordsLiveUntilTheirFrameIsDone)
{
    CpuBufferDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    NextFrame(vbo);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(4, 3, 0, 0, kPrimitiveTriangles, &chunk));
    vbo.ReleaseChunk(chunk, 3, 0);
    const uint32_t presented = DynamicVBO::AdvanceMainThreadFrame();
    ASSERT_NE(nullptr, vbo.GetChunkState(chunk, false)) << "the presented frame may still be drawn";
    const int drawsBefore = device.draws;
    vbo.DrawChunk(chunk, nullptr, nullptr, 0);
    EXPECT_EQ(drawsBefore + 1, device.draws);
    // A chunk of the new frame goes to the other table and leaves the presented one alone.
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo.GetChunk(4, 5, 0, 0, kPrimitiveTriangles, &next));
    vbo.ReleaseChunk(next, 5, 0);
    EXPECT_EQ(0u, next.id);
    EXPECT_EQ(3u, vbo.GetChunkState(chunk, false)->vertexCount);
    vbo.NewFrame(static_cast<int>(presented));
    EXPECT_EQ(nullptr, vbo.GetChunkState(chunk, false));
    ASSERT_NE(nullptr, vbo.GetChunkState(next, false));
    EXPECT_EQ(5u, vbo.GetChunkState(next, false)->vertexCount);
    // Two frames on, the table of `next` is in use again by the same parity: its handle is refused.
    DynamicVBO::AdvanceMainThreadFrame();
    DynamicVBO::AdvanceMainThreadFrame();
    EXPECT_EQ(nullptr, vbo.GetChunkState(next, false));

    std::unique_ptr<GenericDynamicVBO> off;
    std::thread maker([&] { off = std::make_unique<GenericDynamicVBO>(device, 1, 0, 0); });
    maker.join();
    off->NewFrame(7);
    DynamicVBOChunkHandle offChunk;
    ASSERT_TRUE(off->GetChunk(4, 3, 0, 0, kPrimitiveTriangles, &offChunk));
    off->ReleaseChunk(offChunk, 3, 0);
    ASSERT_NE(nullptr, off->GetChunkState(offChunk, false));
    off->NewFrame(8);
    EXPECT_EQ(nullptr, off->GetChunkState(offChunk, false)) << "ids restart in every frame off the main thread";
    off.reset();
}

// Ten vertices drawn as quads without indices: two quads, twelve indices, the last two vertices
// not drawn. Quads with 32-bit indices cannot be reserved.
TEST(GenericDynamicVBOChunks, QuadsBecomeTriangleIndicesAtRelease)
{
    CpuBufferDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    NextFrame(vbo);
    DynamicVBOChunkHandle quads;
    ASSERT_TRUE(vbo.GetChunk(12, 10, 2, 0, kPrimitiveQuads, &quads));
    ASSERT_NE(nullptr, quads.vertices);
    vbo.ReleaseChunk(quads, 10, 0);
    const DynamicVBOChunkState* state = vbo.GetChunkState(quads, false);
    ASSERT_NE(nullptr, state);
    EXPECT_TRUE(state->indexed);
    EXPECT_EQ(static_cast<int32_t>(kPrimitiveTriangles), state->renderMode);
    ASSERT_EQ(12u, state->indexCount);
    ASSERT_NE(nullptr, state->indexBuffer);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), device.Indices16(state->indexBuffer, state->indexByteOffset, 12));

    // Indexed quads take their corners from the written indices.
    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 2, 8, kPrimitiveQuads, &indexed));
    const uint16_t corners[8] = {7, 6, 5, 4, 0, 2, 1, 3};
    std::memcpy(indexed.indices, corners, sizeof(corners));
    vbo.ReleaseChunk(indexed, 8, 8);
    state = vbo.GetChunkState(indexed, false);
    ASSERT_EQ(12u, state->indexCount);
    EXPECT_EQ((std::vector<uint16_t>{7, 6, 5, 7, 5, 4, 0, 2, 1, 0, 1, 3}), device.Indices16(state->indexBuffer, state->indexByteOffset, 12));

    vbo.DrawChunk(quads, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.drawnRangeCount);
    EXPECT_EQ(12u, device.drawnRanges[0].indexCount);
    EXPECT_EQ(static_cast<uint32_t>(kPrimitiveTriangles), device.drawnRanges[0].topology);
    EXPECT_EQ(2, device.drawnIndexSize);

    DynamicVBOChunkHandle wide;
    EXPECT_FALSE(vbo.GetChunk(12, 4, 4, 4, kPrimitiveQuads, &wide));
    EXPECT_EQ(nullptr, wide.vertices);
    EXPECT_EQ(nullptr, wide.indices);
    EXPECT_FALSE(vbo.LastChunkSucceeded());
}

// Mode 2: chunks share power-of-two buffers at rising offsets (aligned to their stride); a chunk
// that would reach the end of the current buffer moves to the next one.
TEST(GenericDynamicVBOChunks, SharedBuffersMoveOnWhenAChunkReachesTheirEnd)
{
    struct Case
    {
        const char* name;
        uint32_t secondVertices; // of 4 bytes, after a first chunk of 156 bytes in a 256-byte buffer
        int expectedBuffer;
        uint32_t expectedOffset;
    };
    for (const Case& c : {Case{"exactly fills the rest", 25, 1, 0}, Case{"leaves four bytes", 24, 0, 156}})
    {
        SCOPED_TRACE(c.name);
        CpuBufferDevice device;
        GenericDynamicVBO vbo(device, 2, 256, 64);
        NextFrame(vbo);
        DynamicVBOChunkHandle first, second;
        ASSERT_TRUE(vbo.GetChunk(4, 39, 0, 0, kPrimitiveTriangles, &first));
        vbo.ReleaseChunk(first, 39, 0);
        ASSERT_TRUE(vbo.GetChunk(4, c.secondVertices, 0, 0, kPrimitiveTriangles, &second));
        vbo.ReleaseChunk(second, c.secondVertices, 0);
        const DynamicVBOChunkState* state = vbo.GetChunkState(second, false);
        ASSERT_NE(nullptr, state);
        ASSERT_GT(vbo.GetVertexBuffers().size(), size_t(c.expectedBuffer));
        EXPECT_EQ(vbo.GetVertexBuffers()[size_t(c.expectedBuffer)], state->vertexBuffer);
        EXPECT_EQ(c.expectedOffset, state->vertexByteOffset);
        EXPECT_EQ(256u, state->vertexBuffer->desc.size) << "the minimum size, a power of two";
    }

    // A chunk of a wider stride starts at the next multiple of its stride.
    CpuBufferDevice device;
    GenericDynamicVBO vbo(device, 2, 1024, 64);
    NextFrame(vbo);
    DynamicVBOChunkHandle a, b;
    ASSERT_TRUE(vbo.GetChunk(20, 5, 0, 0, kPrimitiveTriangles, &a));
    vbo.ReleaseChunk(a, 5, 0);
    ASSERT_TRUE(vbo.GetChunk(24, 2, 0, 0, kPrimitiveTriangles, &b));
    vbo.ReleaseChunk(b, 2, 0);
    EXPECT_EQ(120u, vbo.GetChunkState(b, false)->vertexByteOffset);
    vbo.DrawChunk(b, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.drawnRangeCount);
    EXPECT_EQ(5u, device.drawnRanges[0].firstVertex) << "the chunk's place in its buffer in vertices";
}

// Chunk ranges become device ranges: byte offsets to vertices (rounded up), index offsets added
// to the chunk's; empty chunks draw nothing.
TEST(GenericDynamicVBOChunks, DrawRangesAreTranslatedIntoDeviceRanges)
{
    CpuBufferDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    NextFrame(vbo);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(24, 40, 2, 60, kPrimitiveTriangles, &chunk));
    vbo.ReleaseChunk(chunk, 40, 60);
    const DynamicVBODrawRange ranges[2] = {{24, 100, 3, 2, 12, 3}, {24, 240, 4, 2, 0, 6}};
    vbo.DrawChunk(chunk, nullptr, ranges, 2);
    ASSERT_EQ(2u, device.drawnRangeCount);
    EXPECT_EQ(5u, device.drawnRanges[0].baseVertex) << "ceil(100 / 24)";
    EXPECT_EQ(12u, device.drawnRanges[0].firstIndexByte);
    EXPECT_EQ(3u, device.drawnRanges[0].indexCount);
    EXPECT_EQ(3u, device.drawnRanges[0].vertexCount);
    EXPECT_EQ(10u, device.drawnRanges[1].baseVertex);
    EXPECT_EQ(6u, device.drawnRanges[1].indexCount);
    EXPECT_EQ(0u, device.drawnRanges[1].instanceCount);
    EXPECT_EQ(24u, device.drawnStreams[0].stride);
    EXPECT_EQ(2, device.drawnIndexSize);

    // Ranges past the chunk's end are cut to the chunk.
    const DynamicVBODrawRange beyond = {24, 0, 40, 2, 100, 50};
    vbo.DrawChunk(chunk, nullptr, &beyond, 1);
    EXPECT_EQ(10u, device.drawnRanges[0].indexCount) << "60 indices: 10 lie past byte 100";

    const int drawsBefore = device.draws;
    DynamicVBOChunkHandle empty;
    ASSERT_TRUE(vbo.GetChunk(24, 4, 2, 6, kPrimitiveTriangles, &empty));
    vbo.ReleaseChunk(empty, 4, 0);
    vbo.DrawChunk(empty, nullptr, nullptr, 0);
    EXPECT_EQ(drawsBefore, device.draws) << "an indexed chunk released with 0 indices draws nothing";
}

// The steady state of a frame allocates nothing: chunk records, buffers and up to 62 draw ranges
// are reused or on the stack; a 63rd range takes a temporary allocation.
TEST(GenericDynamicVBOChunks, ReservingWritingAndDrawingChunksAllocatesNothing)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        CpuBufferDevice device;
        GenericDynamicVBO vbo(device, mode, mode == 2 ? 4096 : 0, mode == 2 ? 1024 : 0);
        std::vector<DynamicVBODrawRange> ranges(63, DynamicVBODrawRange{16, 0, 2, 2, 0, 3});
        auto frame = [&](int rangeCount) {
            for (int i = 0; i < 20; ++i)
            {
                DynamicVBOChunkHandle chunk;
                if (!vbo.GetChunk(16, 8, 2, 12, kPrimitiveTriangles, &chunk))
                    return false;
                std::memset(chunk.vertices, i, 16 * 8);
                std::memset(chunk.indices, 0, 2 * 12);
                vbo.ReleaseChunk(chunk, 8, 12);
                vbo.DrawChunk(chunk, nullptr, nullptr, 0);
                vbo.DrawChunk(chunk, nullptr, ranges.data(), rangeCount);
            }
            NextFrame(vbo);
            return true;
        };
        ASSERT_TRUE(frame(62)) << "the first frame makes the buffers";
        const int createdAfterWarmUp = device.created;
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        ASSERT_TRUE(frame(62));
        ASSERT_TRUE(frame(62));
        EXPECT_EQ(before, MemoryManager::GetThreadAllocationCount());
        EXPECT_EQ(createdAfterWarmUp, device.created) << "buffers are reused frame after frame";
        EXPECT_EQ(40 * 2, device.draws - 40);

        const uint64_t beforeWide = MemoryManager::GetThreadAllocationCount();
        ASSERT_TRUE(frame(63));
        EXPECT_EQ(beforeWide + 20, MemoryManager::GetThreadAllocationCount()) << "one temporary range array per draw of 63 ranges";
        EXPECT_EQ(63u, device.drawnRangeCount);
    }
}
