/*
 * Exercises the bookkeeping that GfxDevice does itself: shared fallback vertex and quad index
 * buffers, texture ids, frame statistics and the list of registered buffers. A small subclass
 * captures buffer contents and counts creations and deletions, so the tests can see when a buffer
 * is reused, replaced or filled. Texture ids come from state outside any device, so that test
 * resets the allocator before and after itself.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
    // Keeps the initial bytes of every buffer it makes.
    class BufferDevice : public GfxDevice
    {
    public:
        // Keyed by buffer address. An entry must go when its buffer is deleted, since a later
        // buffer may get the same address.
        std::map<GfxBuffer*, std::vector<uint8_t>> contents;
        int created = 0, deleted = 0;
        bool zeroStride = false;
        bool indices32 = true;
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
        {
            ++created;
            return GfxDevice::CreateBuffer(desc);
        }
        void InitializeBuffer(GfxBuffer* b, const void* data, uint32_t) override
        {
            // Copies desc.size bytes, so data must not be null here. The base version is not
            // called.
            contents[b].assign((const uint8_t*)data, (const uint8_t*)data + b->desc.size);
        }
        void DeleteBuffer(GfxBuffer* b) override
        {
            ++deleted;
            contents.erase(b);
            GfxDevice::DeleteBuffer(b);
        }
        bool SupportsZeroStrideStreams() const override { return zeroStride; }
        bool Supports32BitIndices() const override { return indices32; }
        // Released here and not left to the base destructor: once this body ends, virtual calls no
        // longer reach the overrides above and contents is destroyed.
        ~BufferDevice() override { ReleaseDeviceBuffers(); }
    };
}

TEST(GfxDeviceResources, DefaultVertexBuffersGrowToPowersOfTwo)
{
    BufferDevice d;
    uint32_t stride = 0;
    // A count of 0 still yields room for one vertex, 16 bytes, and a count of 1 then reuses the
    // same buffer.
    GfxBuffer* a = d.GetFallbackVertexStream(0, 0, &stride);
    EXPECT_EQ(stride, 16u);
    EXPECT_EQ(a->desc.size, 16u);
    EXPECT_EQ(d.GetFallbackVertexStream(0, 1, &stride), a);
    const uint8_t vertex0[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(d.contents[a].data(), vertex0, 16), 0);

    // Five vertices round up to eight, so the size is 8 * 28 = 224 bytes.
    GfxBuffer* b = d.GetFallbackVertexStream(1, 5, &stride);
    EXPECT_EQ(stride, 28u);
    EXPECT_EQ(b->desc.size, 8u * 28);
    EXPECT_EQ(b->desc.target, (uint32_t)kGfxBufferTargetVertex);
    float last[7];
    // Vertex 7 lies beyond the five requested; checking it shows that the whole rounded-up buffer
    // is filled.
    memcpy(last, d.contents[b].data() + 7 * 28, 28);
    const float vertex1[7] = {0, 0, -1, 1, 0, 0, -1};
    EXPECT_EQ(memcmp(last, vertex1, 28), 0);
    EXPECT_EQ(d.GetFallbackVertexStream(1, 8, &stride), b);
    // Nine exceeds the capacity of eight, so a buffer for sixteen replaces b. The old one is
    // deleted, and b must not be used from here on.
    GfxBuffer* c = d.GetFallbackVertexStream(1, 9, &stride);
    EXPECT_EQ(c->desc.size, 16u * 28);
    EXPECT_EQ(d.deleted, 1);

    BufferDevice zero;
    // With stride 0 every vertex reads the same element, so one buffer serves 1000 vertices as
    // well as one.
    zero.zeroStride = true;
    GfxBuffer* one = zero.GetFallbackVertexStream(0, 1, &stride);
    EXPECT_EQ(zero.GetFallbackVertexStream(0, 1000, &stride), one);
    EXPECT_EQ(stride, 0u);
}

TEST(GfxDeviceResources, QuadIndexBuffers)
{
    BufferDevice d;
    // This is the largest count that fits 16-bit indices: 16384 quads use vertices 0 to 65535, and
    // 16384 * 6 * 2 = 196608 bytes. One more quad needs 32-bit indices at 24 bytes per quad.
    GfxBuffer* b16 = d.GetQuadIndexBuffer(16384);
    ASSERT_NE(b16, nullptr);
    EXPECT_EQ(b16->desc.size, 196608u);
    const uint16_t* idx = (const uint16_t*)d.contents[b16].data();
    const uint16_t quad1[6] = {4, 5, 6, 4, 6, 7};
    EXPECT_EQ(memcmp(idx + 6, quad1, sizeof(quad1)), 0);
    GfxBuffer* b32 = d.GetQuadIndexBuffer(16385);
    EXPECT_EQ(b32->desc.size, 16385u * 24);
    EXPECT_EQ(b32->desc.stride, 4u);
    // The 32-bit buffer gets exactly the requested size, without rounding to a power of two, and
    // later serves smaller requests such as 17000.
    GfxBuffer* bigger = d.GetQuadIndexBuffer(20000);
    EXPECT_EQ(bigger->desc.size, 20000u * 24);
    EXPECT_EQ(d.GetQuadIndexBuffer(17000), bigger);
    const uint32_t* last = (const uint32_t*)d.contents[bigger].data() + 19999 * 6;
    EXPECT_EQ(last[5], 19999u * 4 + 3);
    // Small requests still get the 16-bit buffer; the larger one has not displaced it.
    EXPECT_EQ(d.GetQuadIndexBuffer(100), b16);

    BufferDevice no32;
    no32.indices32 = false;
    EXPECT_EQ(no32.GetQuadIndexBuffer(16385), nullptr);
}

TEST(GfxDeviceResources, TextureIdsAreReusedOnlyAfterManyFrees)
{
    ResetTextureIDAllocatorForTests();
    const TextureID first = CreateTextureID();
    EXPECT_EQ(first, 11u);
    FreeTextureID(first);
    // Freeing 0 must not queue it. Otherwise 0 would wait right behind 11 and be handed out where
    // a fresh id is expected below.
    FreeTextureID(0);
    EXPECT_EQ(CreateTextureID(), 12u) << "a freed id is not handed out again at once";
    std::vector<TextureID> ids;
    // These are ids 13 to 1036. Id 11 is already waiting but is not reused while they are created.
    for (int i = 0; i < 1024; ++i)
        ids.push_back(CreateTextureID());
    for (TextureID id : ids)
        FreeTextureID(id);
    // 1,025 freed ids wait now: the oldest (11) comes back first.
    EXPECT_EQ(CreateTextureID(), 11u);
    // Taking 11 leaves 1,024 waiting, which is not enough for reuse, so the next id is 1037.
    EXPECT_EQ(CreateTextureID(), 13 + 1024u) << "then fresh ids again";
    ResetTextureIDAllocatorForTests();
}

TEST(GfxDeviceResources, FrameStatsSaveAndRestore)
{
    GfxDevice d;
    d.OnShaderPassApplied();
    d.OnShaderPassApplied();
    d.SaveFrameStats();
    d.ResetFrameStats();
    EXPECT_EQ(d.GetFrameStats().shaderPassesApplied, 0u);
    d.RestoreFrameStats();
    EXPECT_EQ(d.GetFrameStats().shaderPassesApplied, 2u);
    const uint32_t a = GfxDevice::CreateUniqueId();
    const uint32_t b = GfxDevice::CreateUniqueId();
    // Only the difference is checked, because the counter is shared by the whole process and may
    // already have advanced.
    EXPECT_EQ(a + 1, b);
}

namespace
{
    // The tests give each buffer a different size, so the sizes identify the buffers and show
    // their order.
    std::vector<uint32_t> ListedBufferSizes(GfxDevice& d)
    {
        std::vector<uint32_t> sizes;
        d.ForEachRegisteredBuffer([&](GfxBuffer* b) { sizes.push_back(b->desc.size); });
        return sizes;
    }
}

// Buffers join the list front-first when they get contents, move to the front when registered
// again, leave it when deleted, and a device that goes first leaves no buffer pointing at it.
TEST(GfxDeviceResources, BufferListTracksLiveBuffers)
{
    GfxBuffer* survivor = nullptr;
    {
        BufferDevice d;
        // The qualified calls bypass the overrides, so the base class's own list handling runs and
        // the null data below never reaches the copying override.
        GfxBuffer* a = d.GfxDevice::CreateBuffer(GfxBufferDesc{1, kGfxBufferTargetVertex, 0, 0, 1, 0});
        GfxBuffer* b = d.GfxDevice::CreateBuffer(GfxBufferDesc{2, kGfxBufferTargetVertex, 0, 0, 1, 0});
        GfxBuffer* c = d.GfxDevice::CreateBuffer(GfxBufferDesc{3, kGfxBufferTargetVertex, 0, 0, 1, 0});
        EXPECT_TRUE(ListedBufferSizes(d).empty()) << "no storage yet";
        for (GfxBuffer* x : {a, b, c})
            d.GfxDevice::InitializeBuffer(x, nullptr, 0);
        EXPECT_EQ(ListedBufferSizes(d), (std::vector<uint32_t>{3, 2, 1}));
        d.RegisterBuffer(a);
        EXPECT_EQ(ListedBufferSizes(d), (std::vector<uint32_t>{1, 3, 2}));
        d.GfxDevice::DeleteBuffer(c);
        EXPECT_EQ(ListedBufferSizes(d), (std::vector<uint32_t>{1, 2}));
        d.UnregisterBuffer(b);
        // A second removal must leave the list unchanged.
        d.UnregisterBuffer(b);
        EXPECT_EQ(ListedBufferSizes(d), (std::vector<uint32_t>{1}));
        EXPECT_EQ(b->listNext, nullptr);
        d.RegisterBuffer(b);
        // Unlinking the visited buffer during the walk still visits every buffer once.
        std::vector<uint32_t> visited;
        d.ForEachRegisteredBuffer([&](GfxBuffer* x) {
            visited.push_back(x->desc.size);
            d.UnregisterBuffer(x);
        });
        EXPECT_EQ(visited, (std::vector<uint32_t>{2, 1}));
        EXPECT_TRUE(ListedBufferSizes(d).empty());
        d.GfxDevice::DeleteBuffer(a);
        // Put back so that the device is destroyed with b still listed; its links must then be
        // cleared.
        d.RegisterBuffer(b);
        survivor = b;
    }
    EXPECT_EQ(survivor->listNext, nullptr);
    EXPECT_EQ(survivor->listPrevious, nullptr);
    // The device no longer exists, so the test owns the buffer and frees it directly.
    delete survivor;
}
