/*
 * Exercises the fake Metal API in the mtl namespace with GoogleTest, on the CPU and without a real
 * GPU. Most tests use a fixture that installs a process-wide fake device configuration, creates a
 * device and a queue from it, and removes the configuration afterwards. Work reaches the fake GPU
 * by encoding into a command buffer, committing it and waiting; the results are then read back
 * from textures and buffers. The device also keeps a text log and a misuse count, so the tests
 * check both the bytes produced and the calls recorded. Compiler tests skip the device and pass
 * shader source straight to the compile function.
 */
#include "Platform/Metal/Metal.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <cstring>
#include <thread>

namespace
{
// Fixture that gives each test its own device and queue. Object names and the call log belong to
// that device, so a test can rely on exact names such as Buffer#2 and on counts that start from
// zero.
class MetalLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration has to be installed before the device is requested, because with none
        // set CreateSystemDefaultDevice returns null. This preset reports feature sets 4 and 7,
        // but not 1 or 5.
        mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
        mtl::SetFakeDeviceConfig(&config);
        device = mtl::CreateSystemDefaultDevice();
        ASSERT_NE(device, nullptr);
        // The queue is the first object made on the device, so it takes number 1 and the first
        // object a test creates gets number 2.
        queue = device->newCommandQueue();
    }
    // GoogleTest also calls this when the assertion in SetUp fails. The queue is then still null,
    // and resetting a null shared_ptr does nothing.
    void TearDown() override
    {
        queue.reset();
        device.reset();
        // The configuration is global state. Clearing it keeps the fake device from showing up in
        // tests that do not use this fixture.
        mtl::SetFakeDeviceConfig(nullptr);
    }
    // Builds a 2D texture through the device and returns null when the device refuses the
    // descriptor. The level count is set by hand, since the descriptor is made with its mipmapped
    // argument false.
    std::shared_ptr<mtl::Texture> Make2D(uint32_t format, uint32_t w, uint32_t h, uint32_t samples = 1, uint32_t mips = 1)
    {
        mtl::TextureDescriptor d = mtl::TextureDescriptor::Texture2D(format, w, h, false);
        d.mipmapLevelCount = mips;
        // Both usages are set so that one helper serves tests that attach the texture to a pass as
        // well as those that only copy or read it.
        d.usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
        // A sample count above 1 needs the multisample texture type as well as the count. With one
        // sample the descriptor keeps its plain 2D type.
        if (samples > 1)
        {
            d.textureType = mtl::TextureType2DMultisample;
            d.sampleCount = samples;
        }
        return device->newTextureWithDescriptor(d);
    }
    // Runs one command buffer to completion.
    template<class F> void RunBuffer(F encode)
    {
        auto cb = queue->commandBuffer();
        // The callback encodes on this thread before the commit. It has to end every encoder it
        // opens, since the buffer is committed as soon as it returns.
        encode(*cb);
        cb->commit();
        cb->waitUntilCompleted();
        // A fatal assertion leaves only this helper, so the calling test carries on after a
        // failure here. Refused commands do not stop a buffer from reaching Completed, which is
        // why the misuse tests can use this helper too.
        ASSERT_EQ(cb->status(), mtl::CommandBufferStatusCompleted);
    }
    std::shared_ptr<mtl::Device> device;
    std::shared_ptr<mtl::CommandQueue> queue;
};

// Converts a float to the 16-bit half layout: 1 sign bit, 5 exponent bits, 10 mantissa bits. For
// example 1.0f is 0x3F800000, its exponent becomes 127 - 127 + 15 = 15, and 15 << 10 gives 0x3C00.
// In the same way 0.5f gives 0x3800 and 0.25f gives 0x3400.
uint16_t HalfBits(float f)
{
    // Exact for the few values used here (powers of two and their halves).
    uint32_t x;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&x, &f, 4);
    // Zero has a stored exponent of 0, which the rebias below would turn into a wrapped unsigned
    // value and garbage bits. Negative zero compares equal too and loses its sign.
    if (f == 0.0f)
        return 0;
    const uint32_t exp = ((x >> 23) & 0xFF) - 127 + 15;
    // The sign moves from bit 31 to bit 15, and the mantissa keeps its top 10 of 23 bits. The
    // dropped bits are cut off, not rounded.
    return (uint16_t)(((x >> 16) & 0x8000) | (exp << 10) | ((x & 0x7FFFFF) >> 13));
}
}

TEST(MetalDeviceQuery, FindsNoDeviceUnlessConfigured)
{
    // Starts from a known state, because the configuration is global and this test has no fixture
    // to clear it.
    mtl::SetFakeDeviceConfig(nullptr);
    EXPECT_EQ(mtl::CreateSystemDefaultDevice(), nullptr);
    EXPECT_FALSE(mtl::ClassExists("MTLRenderPipelineDescriptor"));
    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F1();
    // Names one class as absent while the rest of the preset stays. The checks below show that
    // only the named class disappears from ClassExists and that the device is still created.
    config.missing.insert("MTLStageInputOutputDescriptor");
    mtl::SetFakeDeviceConfig(&config);
    auto device = mtl::CreateSystemDefaultDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->supportsFeatureSet(1));
    EXPECT_FALSE(device->supportsFeatureSet(4));
    EXPECT_TRUE(mtl::ClassExists("MTLRenderPipelineDescriptor"));
    EXPECT_FALSE(mtl::ClassExists("MTLStageInputOutputDescriptor"));
    mtl::SetFakeDeviceConfig(nullptr);
}

TEST(MetalDeviceQuery, PresetsReportTheirFeatureSets)
{
    // Each flag is the expected answer for the feature set whose number it carries, so f4 goes
    // with supportsFeatureSet(4).
    struct Case { mtl::FakeDeviceConfig config; bool f1, f4, f5, f7; };
    const Case cases[] = {
        {mtl::FakeDeviceConfig::None(), false, false, false, false},
        {mtl::FakeDeviceConfig::F1(), true, false, false, false},
        {mtl::FakeDeviceConfig::F4F7(), false, true, false, true},
        {mtl::FakeDeviceConfig::F5(), false, false, true, false},
    };
    for (const Case& c : cases)
    {
        // Builds the device straight from the preset, so the global configuration plays no part
        // and nothing has to be restored.
        mtl::Device device(c.config);
        EXPECT_EQ(device.supportsFeatureSet(1), c.f1);
        EXPECT_EQ(device.supportsFeatureSet(4), c.f4);
        EXPECT_EQ(device.supportsFeatureSet(5), c.f5);
        EXPECT_EQ(device.supportsFeatureSet(7), c.f7);
    }
}

TEST_F(MetalLayer, ObjectsAreNamedByCreationOrderAndEveryCallIsLogged)
{
    // One counter runs across all object types. With the queue holding 1, this buffer, the texture
    // and the second buffer take 2, 3 and 4 in order of creation.
    auto a = device->newBufferWithLength(16, 0);
    auto t = Make2D(mtl::PixelFormatRGBA8Unorm, 2, 2);
    auto b = device->newBufferWithLength(32, 0);
    // The queue made in SetUp took the first name.
    EXPECT_EQ(queue->Name(), "CommandQueue#1");
    EXPECT_EQ(a->Name(), "Buffer#2");
    EXPECT_EQ(t->Name(), "Texture#3");
    EXPECT_EQ(b->Name(), "Buffer#4");
    RunBuffer([&](mtl::CommandBuffer& cb) {
        auto blit = cb.blitCommandEncoder();
        // Copies 16 bytes to offset 8 of a 32-byte buffer, which ends at byte 24 and so is in
        // range. The log line checked below spells out both names, both offsets and the size.
        blit->copyFromBuffer(a, 0, b, 8, 16);
        blit->endEncoding();
    });
    EXPECT_EQ(device->Log().Matching("copyFromBuffer Buffer#2@0 to Buffer#4@8 size 16").size(), 1u);
    EXPECT_EQ(device->Log().Matching("commit").size(), 1u);
    EXPECT_EQ(device->Log().MisuseCount(), 0);
}

TEST_F(MetalLayer, ClearLoadActionsFillEveryAttachmentInItsFormat)
{
    auto rgba = Make2D(mtl::PixelFormatRGBA8Unorm, 3, 2);
    auto bgra = Make2D(mtl::PixelFormatBGRA8Unorm, 3, 2);
    auto half = Make2D(mtl::PixelFormatRGBA16Float, 2, 2);
    auto depth = Make2D(mtl::PixelFormatDepth32Float, 3, 2);
    auto stencil = Make2D(mtl::PixelFormatStencil8, 3, 2);
    RunBuffer([&](mtl::CommandBuffer& cb) {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = rgba;
        pass.colorAttachments[1].texture = bgra;
        // The half-float target is 2x2 while the others are 3x2, so this one pass mixes attachment
        // sizes as well as formats.
        pass.colorAttachments[2].texture = half;
        for (int i = 0; i < 3; ++i)
        {
            pass.colorAttachments[i].loadAction = mtl::LoadActionClear;
            pass.colorAttachments[i].clearColor = {1.0, 0.5, 0.0, 0.25};
        }
        pass.depthAttachment.texture = depth;
        pass.depthAttachment.loadAction = mtl::LoadActionClear;
        pass.depthAttachment.clearDepth = 0.75;
        pass.stencilAttachment.texture = stencil;
        pass.stencilAttachment.loadAction = mtl::LoadActionClear;
        pass.stencilAttachment.clearStencil = 0x5A;
        // No draw is encoded. The load actions alone fill the attachments, so opening and ending
        // the encoder is enough.
        cb.renderCommandEncoderWithDescriptor(pass)->endEncoding();
    });
    // Normalized bytes are rounded to nearest with halves going away from zero: 0.5 * 255 = 127.5
    // gives 128, and 0.25 * 255 = 63.75 gives 64.
    const uint8_t r = 255, g = (uint8_t)std::lround(0.5 * 255), b = 0, a = (uint8_t)std::lround(0.25 * 255);
    std::vector<uint8_t> px(3 * 2 * 4);
    ASSERT_TRUE(rgba->getBytes(px.data(), 12, mtl::MakeRegion2D(0, 0, 3, 2), 0));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::vector<uint8_t>(px.begin() + i * 4, px.begin() + i * 4 + 4), (std::vector<uint8_t>{r, g, b, a}));
    ASSERT_TRUE(bgra->getBytes(px.data(), 12, mtl::MakeRegion2D(0, 0, 3, 2), 0));
    // The same clear colour lands with blue and red swapped in memory, which shows that the clear
    // follows the byte order of the format.
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{b, g, r, a}));
    uint16_t h[4];
    // Reads only the last texel, at (1,1). It takes 8 bytes, four channels of 2 bytes each, so the
    // 16-byte pitch is larger than needed, which is allowed.
    ASSERT_TRUE(half->getBytes(h, 16, mtl::MakeRegion2D(1, 1, 1, 1), 0));
    EXPECT_EQ(h[0], HalfBits(1.0f));
    EXPECT_EQ(h[1], HalfBits(0.5f));
    EXPECT_EQ(h[2], HalfBits(0.0f));
    EXPECT_EQ(h[3], HalfBits(0.25f));
    float d[6];
    ASSERT_TRUE(depth->getBytes(d, 12, mtl::MakeRegion2D(0, 0, 3, 2), 0));
    for (float v : d)
        EXPECT_EQ(v, 0.75f);
    uint8_t s[6];
    ASSERT_TRUE(stencil->getBytes(s, 3, mtl::MakeRegion2D(0, 0, 3, 2), 0));
    for (uint8_t v : s)
        EXPECT_EQ(v, 0x5A);
}

TEST_F(MetalLayer, LoadActionLoadKeepsTheBytes)
{
    // Two texels with eight different byte values, so a clear, a swap of channels or a swap of
    // texels would all show up in the comparison.
    auto t = Make2D(mtl::PixelFormatRGBA8Unorm, 2, 1);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(t->replaceRegion(mtl::MakeRegion2D(0, 0, 2, 1), 0, bytes, 8));
    RunBuffer([&](mtl::CommandBuffer& cb) {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = t;
        pass.colorAttachments[0].loadAction = mtl::LoadActionLoad;
        cb.renderCommandEncoderWithDescriptor(pass)->endEncoding();
    });
    uint8_t out[8];
    ASSERT_TRUE(t->getBytes(out, 8, mtl::MakeRegion2D(0, 0, 2, 1), 0));
    EXPECT_EQ(0, std::memcmp(out, bytes, 8));
}

TEST_F(MetalLayer, ReplaceRegionAndGetBytesHonourOriginsAndRowPitches)
{
    // Three levels of one byte per texel: 4x4, 2x2 and 1x1. Writes go to levels 0 and 2, leaving
    // level 1 to show that neither spills into its neighbour.
    auto t = Make2D(mtl::PixelFormatR8Unorm, 4, 4, 1, 3);
    // A 2x2 block with a 5-byte source pitch into (1,2) of level 0; a 1x1 texel into level 2.
    const uint8_t src[10] = {10, 11, 99, 99, 99, 12, 13, 99, 99, 99};
    // The pitch of 5 puts the second row at src[5], so 10, 11 and then 12, 13 are used and the 99s
    // are padding that must not be copied. Texel (1,2) is byte 2 * 4 + 1 = 9 of the level, and the
    // next row starts at byte 13.
    ASSERT_TRUE(t->replaceRegion(mtl::MakeRegion2D(1, 2, 2, 2), 0, src, 5));
    const uint8_t top = 77;
    ASSERT_TRUE(t->replaceRegion(mtl::MakeRegion2D(0, 0, 1, 1), 2, &top, 1));
    uint8_t all[16];
    ASSERT_TRUE(t->getBytes(all, 4, mtl::MakeRegion2D(0, 0, 4, 4), 0));
    const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 11, 0, 0, 12, 13, 0};
    EXPECT_EQ(0, std::memcmp(all, expected, 16));
    uint8_t lvl2 = 0;
    ASSERT_TRUE(t->getBytes(&lvl2, 1, mtl::MakeRegion2D(0, 0, 1, 1), 2));
    EXPECT_EQ(lvl2, 77);
    uint8_t lvl1[4];
    ASSERT_TRUE(t->getBytes(lvl1, 2, mtl::MakeRegion2D(0, 0, 2, 2), 1));
    for (uint8_t v : lvl1)
        EXPECT_EQ(v, 0) << "level 1 must stay untouched";
}

TEST_F(MetalLayer, OutOfBoundsCpuAccessFailsAndIsReported)
{
    auto t = Make2D(mtl::PixelFormatRGBA8Unorm, 4, 4);
    // The fill is nonzero and a new texture reads as zero, so any byte leaking from a refused
    // write would be seen in the final check.
    std::vector<uint8_t> bytes(64, 0xEE);
    // Each case breaks one limit. The first reaches column 3 + 2 = 5 of 4, and the last gives 4
    // bytes of pitch to a row of two 4-byte texels, which needs 8.
    struct Case { mtl::Region region; uint32_t level; size_t pitch; };
    const Case cases[] = {
        {mtl::MakeRegion2D(3, 0, 2, 1), 0, 8},   // past the right edge
        {mtl::MakeRegion2D(0, 4, 1, 1), 0, 4},   // past the bottom
        {mtl::MakeRegion2D(0, 0, 1, 1), 1, 4},   // no such level
        {mtl::MakeRegion2D(0, 0, 2, 1), 0, 4},   // pitch shorter than a row
    };
    for (const Case& c : cases)
    {
        // A capture per case ties the two expected errors, one from the write and one from the
        // read, to the case that raised them.
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("replaceRegion"));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("getBytes"));
        EXPECT_FALSE(t->replaceRegion(c.region, c.level, bytes.data(), c.pitch));
        EXPECT_FALSE(t->getBytes(bytes.data(), c.pitch, c.region, c.level));
    }
    std::vector<uint8_t> all(64);
    ASSERT_TRUE(t->getBytes(all.data(), 16, mtl::MakeRegion2D(0, 0, 4, 4), 0));
    for (uint8_t v : all)
        EXPECT_EQ(v, 0) << "a refused write must not touch the texture";
}

TEST_F(MetalLayer, BlitsCopyBytesBetweenBuffersAndTextures)
{
    auto src = Make2D(mtl::PixelFormatRGBA8Unorm, 4, 4);
    std::vector<uint8_t> pattern(64);
    // Every byte holds its own offset, so a copy from the wrong place gives a wrong value instead
    // of passing by chance.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = (uint8_t)i;
    ASSERT_TRUE(src->replaceRegion(mtl::MakeRegion2D(0, 0, 4, 4), 0, pattern.data(), 16));
    auto dst = Make2D(mtl::PixelFormatRGBA8Unorm, 4, 4);
    // Room for two rows at the 24-byte pitch used below. Each row carries only 8 bytes of texels,
    // and the rest is padding the test does not look at.
    auto readback = device->newBufferWithLength(2 * 24, 0);
    auto staging = device->newBufferWithBytes(pattern.data(), 64, 0);
    auto copy = device->newBufferWithLength(64, 0);
    RunBuffer([&](mtl::CommandBuffer& cb) {
        auto blit = cb.blitCommandEncoder();
        // The 2x2 block at (1,1) to (2,0) of dst, then that block read back with a 24-byte pitch.
        blit->copyFromTexture(src, 0, 0, {1, 1, 0}, {2, 2, 1}, dst, 0, 0, {2, 0, 0});
        // Reads what the previous command wrote, so it also depends on the commands of one encoder
        // running in the order they were encoded.
        blit->copyFromTextureToBuffer(dst, 0, 0, {2, 0, 0}, {2, 2, 1}, readback, 0, 24, 0);
        // Starts at byte 4 and takes 60 bytes, ending exactly at the end of the 64-byte source.
        // The first byte of the copy is therefore 4.
        blit->copyFromBuffer(staging, 4, copy, 0, 60);
        blit->endEncoding();
    });
    const uint8_t* rb = readback->contents();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(rb[y * 24 + x * 4 + c], pattern[((1 + y) * 4 + (1 + x)) * 4 + c]);
    EXPECT_EQ(0, std::memcmp(copy->contents(), pattern.data() + 4, 60));
}

TEST_F(MetalLayer, CopiesOutsideResourcesAreRefused)
{
    auto t = Make2D(mtl::PixelFormatRGBA8Unorm, 4, 4);
    auto small = device->newBufferWithLength(16, 0);
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("misuse").Times(3));
    RunBuffer([&](mtl::CommandBuffer& cb) {
        auto blit = cb.blitCommandEncoder();
        // Four rows of 16 bytes need 64 bytes, and the buffer holds 16.
        blit->copyFromTextureToBuffer(t, 0, 0, {0, 0, 0}, {4, 4, 1}, small, 0, 16, 0);
        // Offset 8 plus 9 bytes ends at 17, one byte past the buffer. This is the smallest overrun
        // possible from that offset.
        blit->copyFromBuffer(small, 8, small, 0, 9);
        // A 2x2 block at (3,3) would reach column and row 5 of a 4x4 texture. The two rows at a
        // pitch of 16 would also need 24 bytes of the 16-byte buffer, yet the command counts as
        // one misuse.
        blit->copyFromBufferToTexture(small, 0, 16, 0, {2, 2, 1}, t, 0, 0, {3, 3, 0});
        blit->endEncoding();
    });
    EXPECT_EQ(device->Log().MisuseCount(), 3);
}

TEST_F(MetalLayer, ResolveCopiesSampleZero)
{
    auto msaa = Make2D(mtl::PixelFormatRGBA8Unorm, 2, 2, 4);
    ASSERT_NE(msaa, nullptr);
    auto resolved = Make2D(mtl::PixelFormatRGBA8Unorm, 2, 2);
    // Fills the four sample planes with 0x10, 0x20, 0x30 and 0x40. An averaging resolve would give
    // 0x28, so reading 0x10 proves that sample 0 was taken as it is.
    for (uint32_t s = 0; s < 4; ++s)
        std::memset(msaa->LevelData(0, 0, s), 0x10 * (s + 1), 16);
    RunBuffer([&](mtl::CommandBuffer& cb) {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = msaa;
        // The planes were written from the CPU, so the pass has to load them. A clear would wipe
        // the values under test.
        pass.colorAttachments[0].loadAction = mtl::LoadActionLoad;
        // Unknown is a placeholder that must be replaced before endEncoding. Ending the pass while
        // it is still set counts as a misuse, as the "undecided" case of the misuse test shows.
        pass.colorAttachments[0].storeAction = mtl::StoreActionUnknown;
        pass.colorAttachments[0].resolveTexture = resolved;
        auto enc = cb.renderCommandEncoderWithDescriptor(pass);
        // Decided at the end of the pass.
        enc->setColorStoreAction(mtl::StoreActionMultisampleResolve, 0);
        enc->endEncoding();
    });
    uint8_t out[16];
    ASSERT_TRUE(resolved->getBytes(out, 8, mtl::MakeRegion2D(0, 0, 2, 2), 0));
    for (uint8_t v : out)
        EXPECT_EQ(v, 0x10);
    EXPECT_EQ(device->Log().MisuseCount(), 0);
}

TEST_F(MetalLayer, GeneratedMipsAreBoxFiltered)
{
    // A 4x2 base gives 2x1 and then 1x1, so three levels are the full chain.
    auto t = Make2D(mtl::PixelFormatRGBA8Unorm, 4, 2, 1, 3);
    std::vector<uint8_t> base(4 * 2 * 4);
    // The largest value is 31 * 7 + 3 = 220, so nothing wraps and each channel rises steadily from
    // texel to texel.
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = (uint8_t)(i * 7 + 3);
    ASSERT_TRUE(t->replaceRegion(mtl::MakeRegion2D(0, 0, 4, 2), 0, base.data(), 16));
    RunBuffer([&](mtl::CommandBuffer& cb) {
        auto blit = cb.blitCommandEncoder();
        blit->generateMipmapsForTexture(t);
        blit->endEncoding();
    });
    auto at = [&](int x, int y, int c) { return (int)base[(y * 4 + x) * 4 + c]; };
    uint8_t l1[2 * 4];
    ASSERT_TRUE(t->getBytes(l1, 8, mtl::MakeRegion2D(0, 0, 2, 1), 1));
    int l1Expected[2][4];
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
        {
            // Adding 2 before dividing by 4 rounds to nearest. For x = 0, c = 0 the texels are 3,
            // 31, 115 and 143, so (292 + 2) / 4 = 73; for x = 1 the result is 129.
            l1Expected[x][c] = (at(2 * x, 0, c) + at(2 * x + 1, 0, c) + at(2 * x, 1, c) + at(2 * x + 1, 1, c) + 2) / 4;
            EXPECT_EQ(l1[x * 4 + c], l1Expected[x][c]);
        }
    uint8_t l2[4];
    ASSERT_TRUE(t->getBytes(l2, 4, mtl::MakeRegion2D(0, 0, 1, 1), 2));
    // The 2x1 level gives its 1x1 level by averaging each texel twice (edge clamped).
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(l2[c], (2 * l1Expected[0][c] + 2 * l1Expected[1][c] + 2) / 4);
}

TEST_F(MetalLayer, HeldGpuKeepsBuffersPendingAndRunsThemInEnqueueOrder)
{
    // Holding comes before any commit, so the Committed status checked below cannot be overtaken
    // by the fake GPU finishing early.
    device->Gpu().Hold();
    auto first = queue->commandBuffer();
    auto second = queue->commandBuffer();
    // Enqueueing fixes the place of a buffer in the queue before it is committed. The commits
    // below come in the reverse order to show that this place decides.
    first->enqueue();
    second->enqueue();
    // Counts the handlers as they run. Each one stores its turn, so 1 and 2 give the order, and 0
    // means that no handler has run yet.
    std::atomic<int> order{0};
    int firstAt = 0, secondAt = 0;
    std::thread::id handlerThread;
    first->addCompletedHandler([&](mtl::CommandBuffer&) { firstAt = ++order; handlerThread = std::this_thread::get_id(); });
    second->addCompletedHandler([&](mtl::CommandBuffer&) { secondAt = ++order; });
    second->commit();
    EXPECT_EQ(second->status(), mtl::CommandBufferStatusCommitted);
    device->Gpu().Release();
    // The second cannot run before the first, which was enqueued first and is not committed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(second->status(), mtl::CommandBufferStatusCommitted);
    EXPECT_EQ(order.load(), 0);
    // Has to come before the wait. The second buffer is blocked behind the first, so waiting
    // without this commit would not return.
    first->commit();
    // Waiting for the second covers the first as well, since it runs earlier. The plain integers
    // and the thread id are read only after this point, once the handlers have written them.
    second->waitUntilCompleted();
    EXPECT_EQ(first->status(), mtl::CommandBufferStatusCompleted);
    EXPECT_EQ(firstAt, 1);
    EXPECT_EQ(secondAt, 2);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST_F(MetalLayer, MisuseIsReportedAndRefused)
{
    struct Case
    {
        // Text the reported error has to contain. It also labels the case when a check fails.
        const char* what;
        std::function<void(mtl::CommandBuffer&)> run;
    };
    auto buffer = device->newBufferWithLength(64, 0);
    const Case cases[] = {
        {"while", [&](mtl::CommandBuffer& cb) {
             auto blit = cb.blitCommandEncoder();
             // Only one encoder may be open on a command buffer. The second request gives null,
             // and the blit encoder stays usable and is ended as normal.
             EXPECT_EQ(cb.computeCommandEncoder(), nullptr);
             blit->endEncoding();
         }},
        {"after endEncoding", [&](mtl::CommandBuffer& cb) {
             auto compute = cb.computeCommandEncoder();
             compute->endEncoding();
             // The encoder object outlives endEncoding because the shared pointer still holds it,
             // but it no longer accepts commands.
             compute->setBuffer(buffer, 0, 0);
         }},
        {"out of range", [&](mtl::CommandBuffer& cb) {
             mtl::RenderPassDescriptor pass;
             auto enc = cb.renderCommandEncoderWithDescriptor(pass);
             // Metal has 31 buffer slots per stage, numbered 0 to 30, so 31 is the first invalid
             // index. The next check shows that the refused buffer was not put into the last slot
             // instead.
             enc->setVertexBuffer(buffer, 0, 31);
             EXPECT_EQ(enc->BoundVertexBuffer(30), "");
             enc->endEncoding();
         }},
        {"undecided", [&](mtl::CommandBuffer& cb) {
             mtl::RenderPassDescriptor pass;
             pass.colorAttachments[0].texture = Make2D(mtl::PixelFormatRGBA8Unorm, 1, 1);
             pass.colorAttachments[0].storeAction = mtl::StoreActionUnknown;
             cb.renderCommandEncoderWithDescriptor(pass)->endEncoding();
         }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(c.what));
        // The count adds up over the life of the device, so each case compares against its own
        // starting value and must add exactly one.
        const int before = device->Log().MisuseCount();
        RunBuffer(c.run);
        EXPECT_EQ(device->Log().MisuseCount(), before + 1) << c.what;
    }
    // A second commit.
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("commit twice"));
    auto cb = queue->commandBuffer();
    cb->commit();
    // The repeated commit is reported but does no harm to the first: the buffer still completes,
    // and the log holds a single commit line for it.
    cb->commit();
    cb->waitUntilCompleted();
    const auto lines = device->Log().Lines();
    // Compares whole lines, so the error about the second commit is not counted even though it
    // contains the word.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), cb->Name() + " commit"), 1);
}

TEST_F(MetalLayer, DrawsAndDispatchesAreRecordedWithTheirPipeline)
{
    std::string error;
    auto lib = device->newLibraryWithSource("vertex float4 vs(uint id [[vertex_id]]) { return 0; }\n"
                                            "fragment half4 fs() { return 1; }\n"
                                            "kernel void cs(uint3 t [[thread_position_in_grid]]) {}\n",
                                            &error);
    ASSERT_NE(lib, nullptr) << error;
    mtl::RenderPipelineDescriptor rp;
    rp.vertexFunction = lib->newFunctionWithName("vs");
    rp.fragmentFunction = lib->newFunctionWithName("fs");
    rp.colorAttachments[0].pixelFormat = mtl::PixelFormatBGRA8Unorm;
    auto pipeline = device->newRenderPipelineStateWithDescriptor(rp, &error);
    ASSERT_NE(pipeline, nullptr) << error;
    mtl::ComputePipelineDescriptor cp;
    cp.computeFunction = lib->newFunctionWithName("cs");
    auto kernel = device->newComputePipelineStateWithDescriptor(cp, &error);
    ASSERT_NE(kernel, nullptr) << error;
    // Twelve bytes hold exactly six 16-bit indices, which makes the first draw below the largest
    // one that fits.
    auto indices = device->newBufferWithLength(12, 0);
    auto target = Make2D(mtl::PixelFormatBGRA8Unorm, 2, 2);
    // Kept outside the callback so that the recorded draws and dispatches can be read after the
    // buffer has completed.
    std::shared_ptr<mtl::RenderCommandEncoder> render;
    std::shared_ptr<mtl::ComputeCommandEncoder> compute;
    RunBuffer([&](mtl::CommandBuffer& cb) {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        render = cb.renderCommandEncoderWithDescriptor(pass);
        render->setRenderPipelineState(pipeline);
        // Draws 6 indices from offset 0 with 2 instances and a base vertex of 1. These values
        // differ from one another, so a mix-up of arguments would show in the recorded draw.
        render->drawIndexedPrimitives(mtl::PrimitiveTriangle, 6, mtl::IndexTypeUInt16, indices, 0, 2, 1, 0);
        render->endEncoding();
        compute = cb.computeCommandEncoder();
        compute->setComputePipelineState(kernel);
        compute->dispatchThreadgroups({4, 2, 1}, {8, 8, 1});
        compute->endEncoding();
    });
    ASSERT_EQ(render->Draws().size(), 1u);
    EXPECT_EQ(render->Draws()[0].pipeline, pipeline->Name());
    EXPECT_EQ(render->Draws()[0].count, 6u);
    EXPECT_EQ(render->Draws()[0].instanceCount, 2u);
    EXPECT_EQ(render->Draws()[0].baseVertex, 1u);
    ASSERT_EQ(compute->Dispatches().size(), 1u);
    EXPECT_EQ(compute->Dispatches()[0].pipeline, kernel->Name());
    // An index range past the buffer is refused.
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("past its index buffer"));
    RunBuffer([&](mtl::CommandBuffer& cb) {
        auto enc = cb.renderCommandEncoderWithDescriptor(mtl::RenderPassDescriptor());
        enc->setRenderPipelineState(pipeline);
        // Seven 16-bit indices need 14 bytes of the 12-byte buffer. The draw is refused as a whole
        // and not cut down to six, so the encoder records nothing.
        enc->drawIndexedPrimitives(mtl::PrimitiveTriangle, 7, mtl::IndexTypeUInt16, indices, 0);
        EXPECT_TRUE(enc->Draws().empty());
        enc->endEncoding();
    });
}

TEST(MetalCompiler, FindsEntryPointsAttributesAndPatches)
{
    // The source holds things to be skipped as well as found: an entry point inside a comment, and
    // a field without an attribute. That is why four functions and, for VIn, two attributes are
    // expected.
    const char* source = R"(
        #include <metal_stdlib>
        struct VIn { float3 pos [[attribute(0)]]; half4 color [[attribute(3)]]; float2 uv; };
        struct KIn { float4 value [[attribute(5)]]; };
        // vertex float4 commentedOut() {}
        vertex float4 mainVS(VIn in [[stage_in]], constant float4x4& mvp [[buffer(1)]]) { return float4(in.pos, 1); }
        fragment half4 mainFS(float4 p [[position]]) { return half4(1); }
        [[patch(quad, 4)]] vertex float4 tessVS(VIn in [[stage_in]]) { return 0; }
        kernel void kmain(KIn in [[stage_in]], uint id [[thread_position_in_grid]]) {}
    )";
    mtl::CompileResult r = mtl::CompileShaderSource(nullptr, source);
    ASSERT_TRUE(r.ok) << r.error;
    // Functions are listed in the order they appear in the source, and the checks below index them
    // on that basis.
    ASSERT_EQ(r.functions.size(), 4u);
    EXPECT_EQ(r.functions[0]->name, "mainVS");
    EXPECT_EQ(r.functions[0]->functionType, (uint32_t)mtl::FunctionTypeVertex);
    ASSERT_EQ(r.functions[0]->vertexAttributes.size(), 2u);
    EXPECT_EQ(r.functions[0]->vertexAttributes[0].name, "pos");
    EXPECT_EQ(r.functions[0]->vertexAttributes[0].attributeIndex, 0u);
    EXPECT_EQ(r.functions[0]->vertexAttributes[1].name, "color");
    EXPECT_EQ(r.functions[0]->vertexAttributes[1].attributeIndex, 3u);
    EXPECT_EQ(r.functions[0]->vertexAttributes[1].type, "half4");
    EXPECT_EQ(r.functions[0]->patchType, (uint32_t)mtl::PatchTypeNone);
    EXPECT_EQ(r.functions[1]->name, "mainFS");
    EXPECT_EQ(r.functions[1]->functionType, (uint32_t)mtl::FunctionTypeFragment);
    EXPECT_EQ(r.functions[2]->name, "tessVS");
    EXPECT_EQ(r.functions[2]->patchType, (uint32_t)mtl::PatchTypeQuad);
    EXPECT_EQ(r.functions[2]->patchControlPointCount, 4u);
    EXPECT_EQ(r.functions[3]->name, "kmain");
    EXPECT_EQ(r.functions[3]->functionType, (uint32_t)mtl::FunctionTypeKernel);
    // Stage inputs of a kernel are listed in stageInputAttributes, apart from the vertexAttributes
    // used for vertex functions.
    ASSERT_EQ(r.functions[3]->stageInputAttributes.size(), 1u);
    EXPECT_EQ(r.functions[3]->stageInputAttributes[0].attributeIndex, 5u);
}

TEST(MetalCompiler, FailuresCarryAMessage)
{
    struct Case { const char* source; const char* message; };
    const Case cases[] = {
        {"#error shader broken on purpose\nvertex float4 v() { return 0; }", "program_source: error: shader broken on purpose"},
        {"vertex float4 v() { return 0; ", "unbalanced"},
        {"struct S { float x; };", "no entry point"},
    };
    for (const Case& c : cases)
    {
        mtl::CompileResult r = mtl::CompileShaderSource(nullptr, c.source);
        EXPECT_FALSE(r.ok) << c.source;
        // Looks for a part of the message, so the compiler may put more text around it.
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

TEST_F(MetalLayer, BadDescriptorsGiveNilWithAnError)
{
    struct Case { mtl::TextureDescriptor desc; const char* what; };
    mtl::TextureDescriptor zero = mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, 0, 4, false);
    mtl::TextureDescriptor unknown = mtl::TextureDescriptor::Texture2D(12345, 4, 4, false);
    mtl::TextureDescriptor tooManyMips = mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, 4, 4, false);
    // A 4x4 texture has three levels, 4, 2 and 1, so four is one too many.
    tooManyMips.mipmapLevelCount = 4;
    mtl::TextureDescriptor badSamples = mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, 4, 4, false);
    badSamples.textureType = mtl::TextureType2DMultisample;
    badSamples.sampleCount = 3;
    // All four faults give the same log text. The short label serves only to tell the cases apart
    // in the test output.
    for (const Case& c : {Case{zero, "zero"}, Case{unknown, "format"}, Case{tooManyMips, "mips"}, Case{badSamples, "samples"}})
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("texture descriptor not supported"));
        EXPECT_EQ(device->newTextureWithDescriptor(c.desc), nullptr) << c.what;
    }
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("length 0"));
    EXPECT_EQ(device->newBufferWithLength(0, 0), nullptr);
}

TEST_F(MetalLayer, LayerHandsOutDrawablesAndKeepsPresentsInOrder)
{
    // Built without a device, which is set on the next line. The drawables are requested only
    // after the device, size and format are in place.
    mtl::MetalLayer layer(nullptr);
    layer.setDevice(device);
    layer.drawableWidth = 4;
    layer.drawableHeight = 2;
    layer.pixelFormat = mtl::PixelFormatBGRA8Unorm;
    auto d1 = layer.nextDrawable();
    // Taken while the first is still held, so the layer has to hand out two drawables at once.
    auto d2 = layer.nextDrawable();
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d1->texture()->width(), 4u);
    EXPECT_EQ(d1->texture()->pixelFormat(), (uint32_t)mtl::PixelFormatBGRA8Unorm);
    // With the GPU held, the commit cannot run the present, so the check that nothing has been
    // presented does not depend on timing.
    device->Gpu().Hold();
    auto cb = queue->commandBuffer();
    cb->presentDrawable(d2);
    cb->commit();
    EXPECT_TRUE(layer.PresentedTextures().empty()) << "nothing is presented before the GPU runs the buffer";
    device->Gpu().Release();
    cb->waitUntilCompleted();
    // Presents at once and without a command buffer. It comes after the wait so that the second
    // drawable is surely first in the list.
    d1->present();
    ASSERT_EQ(layer.PresentedTextures().size(), 2u);
    // The list follows the order of the presents, not the order in which nextDrawable gave the
    // drawables out.
    EXPECT_EQ(layer.PresentedTextures()[0], d2->texture());
    EXPECT_EQ(layer.PresentedTextures()[1], d1->texture());
}

TEST(MetalCompiler, PatchFunctionsSeparatePatchAndControlPointData)
{
    // The control point type sits inside patch_control_point, so its attributes have to be found
    // through the outer struct. The field factors lies directly in that struct and holds one value
    // per patch.
    const char* source = R"(
        struct CP { float3 position [[attribute(0)]]; uchar4 color [[attribute(2)]]; };
        struct PatchIn { patch_control_point<CP> points; float4 factors [[attribute(1)]]; };
        [[patch(triangle, 3)]] vertex float4 domainVS(PatchIn in [[stage_in]]) { return 0; }
    )";
    mtl::CompileResult r = mtl::CompileShaderSource(nullptr, source);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.functions.size(), 1u);
    const auto& attrs = r.functions[0]->vertexAttributes;
    EXPECT_EQ(r.functions[0]->patchType, (uint32_t)mtl::PatchTypeTriangle);
    EXPECT_EQ(r.functions[0]->patchControlPointCount, 3u);
    ASSERT_EQ(attrs.size(), 3u);
    // Patch data comes first, even though the control points are declared before it and position
    // has the lower attribute index. The order is therefore neither that of the source nor that of
    // the indices.
    EXPECT_EQ(attrs[0].name, "factors");
    EXPECT_TRUE(attrs[0].isPatchData);
    EXPECT_FALSE(attrs[0].isPatchControlPointData);
    EXPECT_EQ(attrs[0].attributeType, (uint32_t)mtl::DataTypeFloat4);
    EXPECT_EQ(attrs[1].name, "position");
    EXPECT_TRUE(attrs[1].isPatchControlPointData);
    EXPECT_EQ(attrs[1].attributeType, (uint32_t)mtl::DataTypeFloat3);
    EXPECT_EQ(attrs[2].attributeType, (uint32_t)mtl::DataTypeUChar4);
}

TEST(MetalCompiler, DataTypesFromNames)
{
    struct Case { const char* name; uint32_t type; };
    for (const Case& c : {Case{"float", mtl::DataTypeFloat}, Case{"half3", mtl::DataTypeHalf3}, Case{"uint2", mtl::DataTypeUInt2},
                          Case{"ushort4", mtl::DataTypeUShort4}, Case{"char", mtl::DataTypeChar}, Case{"float4x4", mtl::DataTypeFloat4x4},
                          Case{"bool2", mtl::DataTypeBool2}, Case{"texture2d", mtl::DataTypeNone}, Case{"half5", mtl::DataTypeNone}})
        EXPECT_EQ(mtl::DataTypeFromName(c.name), c.type) << c.name;
}

TEST_F(MetalLayer, CompileOptionsAndComputePipelinesFromFunctions)
{
    mtl::CompileOptions options;
    options.preprocessorMacros["ZOLVA_REMAP"] = "1";
    std::string error;
    auto lib = device->newLibraryWithSource("kernel void k() {}\nvertex float4 v() { return 0; }", options, &error);
    ASSERT_NE(lib, nullptr) << error;
    // Macros are logged as name=value, which lets a test confirm that the options reached the
    // compile call.
    EXPECT_EQ(device->Log().Matching("macros ZOLVA_REMAP=1").size(), 1u);
    EXPECT_NE(device->newComputePipelineStateWithFunction(lib->newFunctionWithName("k"), &error), nullptr);
    // A vertex function is refused for a compute pipeline: the result is null, and the error text
    // names the kind of function that was needed.
    EXPECT_EQ(device->newComputePipelineStateWithFunction(lib->newFunctionWithName("v"), &error), nullptr);
    EXPECT_NE(error.find("kernel"), std::string::npos);
    EXPECT_EQ(lib->newFunctionWithName("missing"), nullptr);
}

TEST_F(MetalLayer, RangedTextureAndSamplerSettersCheckBothEnds)
{
    auto t = Make2D(mtl::PixelFormatRGBA8Unorm, 1, 1);
    // The second entry is null on purpose. A range may contain empty slots, and the log writes
    // them as nil.
    std::shared_ptr<mtl::Texture> textures[2] = {t, nullptr};
    std::shared_ptr<mtl::SamplerState> samplers[2] = {device->newSamplerStateWithDescriptor(mtl::SamplerDescriptor()), nullptr};
    RunBuffer([&](mtl::CommandBuffer& cb) {
        auto enc = cb.renderCommandEncoderWithDescriptor(mtl::RenderPassDescriptor());
        enc->setFragmentTextures(textures, 3, 2);
        enc->setFragmentSamplerStates(samplers, 0, 2);
        // The capture starts after the two valid calls and covers only the faulty one.
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("out of range"));
        // Metal has 16 sampler slots per stage, 0 to 15. The range starts on the last valid slot
        // and runs on to 16, so checking only its start would let it pass.
        enc->setFragmentSamplerStates(samplers, 15, 2);
        enc->endEncoding();
    });
    EXPECT_EQ(device->Log().Matching("setFragmentTextures range 3+2 " + t->Name() + " nil").size(), 1u);
    // One line for two calls: the refused range is not recorded, not even for the slot that
    // exists.
    EXPECT_EQ(device->Log().Matching("setFragmentSamplerStates range").size(), 1u);
    EXPECT_EQ(device->Log().MisuseCount(), 1);
}

TEST_F(MetalLayer, PassesAndViewsAddressOneSliceAndLevel)
{
    // Mipmapping is on, so a side of 4 gives the levels 4, 2 and 1. Changing the type to cube
    // afterwards turns this into six faces with three levels each.
    mtl::TextureDescriptor d = mtl::TextureDescriptor::Texture2D(mtl::PixelFormatR8Unorm, 4, 4, true);
    d.textureType = mtl::TextureTypeCube;
    auto cube = device->newTextureWithDescriptor(d);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->mipmapLevelCount(), 3u);
    EXPECT_EQ(cube->SliceCount(), 6u);
    RunBuffer([&](mtl::CommandBuffer& cb) {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = cube;
        // Picks a face and a level that are both nonzero and differ from each other, so ignoring
        // or swapping them would clear the wrong place.
        pass.colorAttachments[0].slice = 3;
        pass.colorAttachments[0].level = 1;
        pass.colorAttachments[0].loadAction = mtl::LoadActionClear;
        pass.colorAttachments[0].clearColor = {1, 0, 0, 1};
        cb.renderCommandEncoderWithDescriptor(pass)->endEncoding();
    });
    // Checks all 18 images and not just the cleared one, so a clear that spreads to another face
    // or level is caught.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 3; ++level)
        {
            const uint32_t side = 4u >> level;
            std::vector<uint8_t> px(side * side);
            ASSERT_TRUE(cube->getBytes(px.data(), side, 0, mtl::MakeRegion2D(0, 0, side, side), level, face));
            const uint8_t expected = face == 3 && level == 1 ? 255 : 0;
            for (uint8_t v : px)
                EXPECT_EQ(v, expected) << "face " << face << " level " << level;
        }
    // A 2D view of face 3 from level 1 sees the cleared bytes and writes through to the cube.
    auto view = cube->newTextureView(mtl::PixelFormatR8Unorm, mtl::TextureType2D, 1, 2, 3, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->width(), 2u);
    uint8_t v[4] = {};
    ASSERT_TRUE(view->getBytes(v, 2, mtl::MakeRegion2D(0, 0, 2, 2), 0));
    EXPECT_EQ(v[0], 255);
    const uint8_t seven = 7;
    // Level 1 of the view is level 2 of the cube, a single texel. Reading it back through the cube
    // shows that the view shares the storage and holds no copy.
    ASSERT_TRUE(view->replaceRegion(mtl::MakeRegion2D(0, 0, 1, 1), 1, &seven, 1));
    uint8_t back = 0;
    ASSERT_TRUE(cube->getBytes(&back, 1, 0, mtl::MakeRegion2D(0, 0, 1, 1), 2, 3));
    EXPECT_EQ(back, 7);
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("newTextureView"));
    // Two levels starting at 2 would need level 3, but the cube ends at level 2.
    EXPECT_EQ(cube->newTextureView(mtl::PixelFormatR8Unorm, mtl::TextureType2D, 2, 2, 0, 1), nullptr);
}

namespace
{
    // One error as received by the replacement log function. The strings are copies, so an entry
    // does not depend on the caller's pointers after the function returns.
    struct MetalReportedError
    {
        std::string file;
        int line = 0;
        std::string message;
    };
    // Global because the log function is installed as a plain function pointer, which cannot carry
    // a captured object. The test clears it before use.
    std::vector<MetalReportedError> gMetalReportedErrors;
    void RecordMetalError(const char* file, int line, const char* message) { gMetalReportedErrors.push_back({file, line, message}); }
    bool MetalErrorFileEndsWith(const std::string& text, const std::string& end)
    {
        // The length check comes first because the subtraction is unsigned and would wrap if the
        // text were shorter than the ending. Comparing only the end lets the directory before it
        // differ between builds.
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
}

// The layer sits below the engine: its errors go through the function the engine installs, which
// enters them in the engine's log with the place the layer raised them.
TEST_F(MetalLayer, ErrorsGoThroughTheInstalledLogFunction)
{
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("length 0"));
        EXPECT_EQ(device->newBufferWithLength(0, 0), nullptr);
        // Looks the entry up by its full message to reach the file and line stored with it.
        const std::optional<CapturedLogEntry> entry = log.Find("Metal: a buffer of length 0 cannot be created");
        ASSERT_TRUE(entry.has_value()) << "the engine's forwarding is installed from the start";
        EXPECT_TRUE(MetalErrorFileEndsWith(entry->file, "Platform/Metal/Metal.cpp")) << entry->file;
        EXPECT_GT(entry->line, 0);
    }
    gMetalReportedErrors.clear();
    // Returns the function that was installed before. It is kept so that it can be put back, since
    // the setting is shared by the whole process.
    const mtl::ErrorLogFunction engine = mtl::SetErrorLogFunction(&RecordMetalError);
    ASSERT_NE(engine, nullptr);
    {
        LogCapture log;
        // The same faulty call as above. Only the installed function differs, so any change in
        // where the message goes comes from the swap.
        EXPECT_EQ(device->newBufferWithLength(0, 0), nullptr);
        EXPECT_EQ(log.Count(), 0u) << "a replaced function takes the message instead of the log";
    }
    // Puts the engine's function back for later tests, and by its return value confirms that the
    // recorder was the one installed until now.
    EXPECT_EQ(mtl::SetErrorLogFunction(engine), &RecordMetalError);
    ASSERT_EQ(gMetalReportedErrors.size(), 1u);
    EXPECT_EQ(gMetalReportedErrors[0].message, "Metal: a buffer of length 0 cannot be created");
    EXPECT_TRUE(MetalErrorFileEndsWith(gMetalReportedErrors[0].file, "Platform/Metal/Metal.cpp")) << gMetalReportedErrors[0].file;
    EXPECT_GT(gMetalReportedErrors[0].line, 0);
}
