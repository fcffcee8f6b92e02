// Unpacking crunched textures through the crunch kit: buffer layout per face and level, the format
// written back, the refusals and their messages, and a stream written by hand from the layout.

#include "Runtime/Graphics/CrunchTexture.h"

#include "Platform/Crunch/CrunchDecompressor.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Blocks of one face of one level, every byte tagged with level and face.
    std::vector<uint8_t> CrunchLevelBlocks(int width, int height, int level, int face, int blockBytes)
    {
        // Each level halves the size but never drops below one texel, and partial blocks round up
        // to whole ones. An 8x8 texture at level 2 is 2x2, so (2 + 3) / 4 = 1 block per side.
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const size_t bytes = (size_t)((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
        std::vector<uint8_t> blocks(bytes);
        // The tag keeps level, face and byte position in separate bits, so a swapped level or face
        // shows as a mismatch: level 1, face 2, byte 3 gives 64 + 16 + 3 = 83. Tags stay distinct
        // for levels 0 to 3 and faces 0 to 7.
        for (size_t i = 0; i < bytes; ++i)
            blocks[i] = (uint8_t)(level * 64 + face * 8 + (i % 8));
        return blocks;
    }

    struct CrunchFixture
    {
        // The order is also the one in which the encoder receives its block pointers.
        std::vector<std::vector<uint8_t>> parts;   // [level * faces + face]
        std::vector<uint8_t> stream;
    };

    // Encodes tagged blocks and keeps them beside the stream, so a test can compare what comes out
    // with what went in. The default user data 0 of 1 marks a stream the loader accepts; the
    // refusal test passes 0 to get the message about an older encoder.
    CrunchFixture MakeCrunchStream(int width, int height, int levels, int faces, uint32_t code, uint32_t userData0 = 1)
    {
        CrunchFixture f;
        std::vector<const void*> pointers;
        for (int level = 0; level < levels; ++level)
            for (int face = 0; face < faces; ++face)
                f.parts.push_back(CrunchLevelBlocks(width, height, level, face, (int)GetCrunchFormatBlockBytes(code)));
        for (const auto& p : f.parts)
            pointers.push_back(p.data());
        // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(CrunchEncodeStream(width, height, levels, faces, code, userData0, pointers.data(), f.stream));
        return f;
    }

    // Compares only as many bytes as the expected blocks hold. Space reserved for levels the
    // stream lacks is not looked at.
    void ExpectCrunchBytes(const uint8_t* buffer, size_t offset, const std::vector<uint8_t>& expected, const char* what)
    {
        EXPECT_EQ(0, std::memcmp(buffer + offset, expected.data(), expected.size())) << what << " at offset " << offset;
    }
}

TEST(CrunchTexture, TwoDimensionalStreamUnpacksEveryLevelAfterTheOther)
{
    CrunchFixture f = MakeCrunchStream(8, 8, 4, 1, 0);
    // Goes in as the length of the stream and comes back as the size of the unpacked buffer, so
    // the call needs a variable of its own.
    size_t size = f.stream.size();
    TextureFormat format = TextureFormat::DXT1Crunched;
    LogCapture log;
    log.ForbidAll();
    uint8_t* buffer = (uint8_t*)DecompressCrunchedTexture(f.stream.data(), size, format, 4, 8, 8, 1, kMemTexture, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, TextureFormat::DXT1);
    // DXT1 8x8 chain: 4 blocks, then 1 block at 4x4, 2x2 and 1x1: 32 + 8 + 8 + 8.
    EXPECT_EQ(size, 56u);
    EXPECT_EQ((uintptr_t)buffer % 16, 0u);
    // Running sums of the level sizes: 0, 32, 32 + 8, 40 + 8.
    const size_t offsets[4] = {0, 32, 40, 48};
    for (int level = 0; level < 4; ++level)
        ExpectCrunchBytes(buffer, offsets[level], f.parts[level], "level");
    // The caller owns the returned buffer and frees it with the same memory label it passed in.
    ZOLVA_FREE(kMemTexture, buffer);
}

TEST(CrunchTexture, SixFacesEachReserveAWholeChainEvenWithFewerLevels)
{
    // ETC1 8x8 with 2 of its 4 levels: each face reserves the whole 56-byte chain.
    CrunchFixture f = MakeCrunchStream(8, 8, 2, 6, 10);
    size_t size = f.stream.size();
    // Starts as a format unrelated to the stream, so the check below proves that format code 10
    // overwrote it with ETC_RGB4.
    TextureFormat format = TextureFormat::RGBA32;
    uint8_t* buffer = (uint8_t*)DecompressCrunchedTexture(f.stream.data(), size, format, 2, 8, 8, 6, kMemTempAlloc, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, TextureFormat::ETC_RGB4);
    // The size counts the 2x2 and 1x1 levels that the stream doesn't hold: 336 bytes in all, of
    // which 40 per face are filled.
    EXPECT_EQ(size, 6u * 56u);
    for (int face = 0; face < 6; ++face)
    {
        // The parts are ordered by level and then face, but the buffer by face and then level.
        // Face 2, level 1 is therefore part 1 * 6 + 2 = 8 and sits at byte 2 * 56 + 32 = 144.
        ExpectCrunchBytes(buffer, face * 56, f.parts[0 * 6 + face], "level 0");
        ExpectCrunchBytes(buffer, face * 56 + 32, f.parts[1 * 6 + face], "level 1");
    }
    ZOLVA_FREE(kMemTempAlloc, buffer);
}

TEST(CrunchTexture, FirstMipSkipsTheLargestLevels)
{
    // DXT5 16x16, 3 levels, from level 1: the face is the 8x8 chain (64 + 16 + 16 + 16 bytes).
    CrunchFixture f = MakeCrunchStream(16, 16, 3, 1, 2);
    size_t size = f.stream.size();
    TextureFormat format = TextureFormat::DXT5Crunched;
    uint8_t* buffer = (uint8_t*)DecompressCrunchedTexture(f.stream.data(), size, format, 3, 16, 16, 1, kMemTexture, 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, TextureFormat::DXT5);
    // The stream ends at 4x4, yet the 2x2 and 1x1 levels are still reserved.
    EXPECT_EQ(size, 112u);
    // Offsets count from the first level unpacked, so level 1 of the stream lands at byte 0. Its
    // four 16-byte blocks take 64 bytes, which is where level 2 begins.
    ExpectCrunchBytes(buffer, 0, f.parts[1], "level 1");
    ExpectCrunchBytes(buffer, 64, f.parts[2], "level 2");
    ZOLVA_FREE(kMemTexture, buffer);
}

TEST(CrunchTexture, UnmappedFormatCodeKeepsTheCallersFormatAndItsSizes)
{
    // Code 9 (8-byte blocks) names no engine format: ETC2 RGB stays, sized as ETC2 RGB.
    CrunchFixture f = MakeCrunchStream(8, 8, 1, 1, 9);
    size_t size = f.stream.size();
    TextureFormat format = TextureFormat::ETC2_RGB;
    uint8_t* buffer = (uint8_t*)DecompressCrunchedTexture(f.stream.data(), size, format, 1, 8, 8, 1, kMemTexture, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, TextureFormat::ETC2_RGB);
    // Only the 32 bytes of the 8x8 level come from the stream; the other 24 are the reserved
    // smaller levels.
    EXPECT_EQ(size, 56u);
    ExpectCrunchBytes(buffer, 0, f.parts[0], "level 0");
    ZOLVA_FREE(kMemTexture, buffer);
}

TEST(CrunchTexture, RefusalsLogTheirMessageAndReturnNull)
{
    const char* kOlder = "The texture could not be loaded because it has been encoded with an older version of Crunch. "
                         "This can happen when loading AssetBundles containing Crunch-compressed textures built with "
                         "Zolva version prior to 2017.3";
    CrunchFixture good = MakeCrunchStream(8, 8, 2, 1, 0);
    // Differs from the good stream only in user data 0, the last argument, so the refusal can have
    // no other cause.
    CrunchFixture older = MakeCrunchStream(8, 8, 2, 1, 0, 0);
    // This stream and the next two are well formed. They are refused because the arguments in the
    // table describe a different texture: one face instead of six, or 8x8 instead of 16x8 and
    // 8x16.
    CrunchFixture cube = MakeCrunchStream(8, 8, 1, 6, 0);
    CrunchFixture wide = MakeCrunchStream(16, 8, 1, 1, 0);
    CrunchFixture tall = MakeCrunchStream(8, 16, 1, 1, 0);
    // Bytes of another encoder: a plausible header that is not ours.
    std::vector<uint8_t> foreign = {0x48, 0x78, 0x00, 0x4A, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    // One call that must be refused. The numbers describe the texture the caller asks for, which
    // may disagree with the stream. The truncated case lacks just its last byte and must already
    // fail when the info is read, not later while a level is unpacked.
    struct Case
    {
        const char* name;
        const uint8_t* data;
        size_t size;
        int mipCount, width, height, imageCount, firstMip;
        const char* message;   // null: a message containing "no level to unpack"
    } cases[] = {
        {"older encoder", older.stream.data(), older.stream.size(), 2, 8, 8, 1, 0, kOlder},
        {"foreign stream", foreign.data(), foreign.size(), 1, 8, 8, 1, 0, "Failed getting crunch texture info."},
        {"empty", nullptr, 0, 1, 8, 8, 1, 0, "Failed getting crunch texture info."},
        {"first mip at mip count", good.stream.data(), good.stream.size(), 2, 8, 8, 1, 2, nullptr},
        {"first mip beyond mip count", good.stream.data(), good.stream.size(), 2, 8, 8, 1, 5, nullptr},
        {"more levels than the stream", good.stream.data(), good.stream.size(), 4, 8, 8, 1, 0, "Failed unpacking crunch mip level."},
        {"six faces for a 2D texture", cube.stream.data(), cube.stream.size(), 1, 8, 8, 1, 0, "Failed unpacking crunch mip level."},
        {"stream wider than the texture", wide.stream.data(), wide.stream.size(), 1, 8, 8, 1, 0, "Failed unpacking crunch mip level."},
        {"stream taller than the texture", tall.stream.data(), tall.stream.size(), 1, 8, 8, 1, 0, "Failed unpacking crunch mip level."},
        {"truncated stream", good.stream.data(), good.stream.size() - 1, 2, 8, 8, 1, 0, "Failed getting crunch texture info."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Fresh copies for each case, since the call can overwrite both size and format.
        size_t size = c.size;
        TextureFormat format = TextureFormat::DXT1Crunched;
        void* buffer = DecompressCrunchedTexture(c.data, size, format, c.mipCount, c.width, c.height, c.imageCount, kMemTexture, c.firstMip);
        EXPECT_EQ(buffer, nullptr);
        if (c.message != nullptr)
        {
            log.Expect(kLogTypeError, c.message).File("");
        }
        else
        {
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("no level to unpack"));
        }
        // A refusal must log one error, not a second one from an outer step.
        EXPECT_EQ(log.Count(kLogTypeError), 1u);
        log.Verify();
        // Reached only when a refusal failed to happen; it keeps the failing test from leaking the
        // buffer.
        if (buffer != nullptr)
            ZOLVA_FREE(kMemTexture, buffer);
    }
}

// Pins the stream layout byte by byte. The other tests build their streams with the encoder, so a
// layout change made alike in encoder and decoder would pass them and show only here.
TEST(CrunchTexture, HandWrittenStreamMatchesTheEncoderAndUnpacks)
{
    const uint8_t block[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
    // Seven groups of four bytes make a 28-byte header, which is why the level offset at its end
    // is 28. Numbers are stored low byte first. With the one block appended the stream has 36
    // bytes.
    std::vector<uint8_t> stream = {
        'Z', 'C', 'R', '1',
        4, 0, 0, 0,          // width
        4, 0, 0, 0,          // height
        1, 1, 0, 0,          // 1 level, 1 face, DXT1
        1, 0, 0, 0,          // user data 0
        0, 0, 0, 0,          // user data 1
        28, 0, 0, 0,         // level 0 at byte 28
    };
    stream.insert(stream.end(), block, block + 8);

    std::vector<uint8_t> encoded;
    const void* parts[1] = {block};
    ASSERT_TRUE(CrunchEncodeStream(4, 4, 1, 1, 0, 1, parts, encoded));
    ASSERT_EQ(encoded.size(), stream.size());
    EXPECT_EQ(0, std::memcmp(encoded.data(), stream.data(), stream.size()));

    CrunchTextureInfo info = {};
    // The caller declares the size of its struct before the call.
    info.structSize = 40;
    ASSERT_TRUE(CrunchGetTextureInfo(stream.data(), stream.size(), &info));
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.levels, 1u);
    EXPECT_EQ(info.bytesPerBlock, 8u);
    EXPECT_EQ(info.userData0, 1u);
    // Same stream and same struct, but a smaller declared size: the call must fail on structSize
    // alone.
    info.structSize = 36;
    EXPECT_FALSE(CrunchGetTextureInfo(stream.data(), stream.size(), &info));

    size_t size = stream.size();
    TextureFormat format = TextureFormat::DXT1Crunched;
    uint8_t* buffer = (uint8_t*)DecompressCrunchedTexture(stream.data(), size, format, 1, 4, 4, 1, kMemTexture, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 24u);   // the whole 4x4 chain: 4x4, 2x2 and 1x1 each one block
    EXPECT_EQ(0, std::memcmp(buffer, block, 8));
    ZOLVA_FREE(kMemTexture, buffer);

    // The kit refuses a row pitch below a block row and a destination too small.
    CrunchUnpackContext* context = CrunchBeginUnpacking(stream.data(), stream.size());
    ASSERT_NE(context, nullptr);
    uint8_t out[8] = {};
    void* faces[1] = {out};
    // One DXT1 block needs 8 destination bytes and a row pitch of 8. Each refused call breaks one
    // thing: pitch 4, then size 7, then level 1 of a one-level stream. The last call has
    // everything right and shows that refusals leave the context usable.
    EXPECT_FALSE(CrunchUnpackLevel(context, faces, 8, 4, 0));
    EXPECT_FALSE(CrunchUnpackLevel(context, faces, 7, 8, 0));
    EXPECT_FALSE(CrunchUnpackLevel(context, faces, 8, 8, 1));
    EXPECT_TRUE(CrunchUnpackLevel(context, faces, 8, 8, 0));
    EXPECT_TRUE(CrunchEndUnpacking(context));
    EXPECT_FALSE(CrunchEndUnpacking(nullptr));
}
