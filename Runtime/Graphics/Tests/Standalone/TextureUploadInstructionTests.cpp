// Streamed texture uploads through the global upload manager and file reader: own process.
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/TextureUploadInstruction.h"
#include "Platform/Crunch/CrunchDecompressor.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Copies the cube payload during the call, so the cube test can compare actual bytes
    // afterwards without depending on how long the upload memory lives.
    class CubeCapturingDevice : public RecordingGfxDevice
    {
    public:
        std::string cubeBytes;
        int cubeFaceSize = 0, cubeSize = 0, cubeMips = 0;
        void UploadTextureCube(TextureID texture, GfxBytes data, int faceDataSize, int size, int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTextureCube(texture, data, faceDataSize, size, format, mipCount, flags);
            // The explicit length matters: pixel data contains zero bytes, which would end a plain
            // C string early.
            cubeBytes.assign(static_cast<const char*>(data.data), data.size);
            cubeFaceSize = faceDataSize;
            cubeSize = size;
            cubeMips = mipCount;
        }
    };

    // Matches only at position 0 of a line, so a test can leave off trailing arguments, as with
    // "SetTextureParams(77". It proves that a line is present, not where it stands among the
    // others.
    bool LogHas(const std::vector<std::string>& log, const std::string& prefix)
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    // Each test gets its own folder, data file, device and read manager. TearDown runs before the
    // members are destroyed, so both managers are shut down while the device and folder still
    // exist.
    class TextureUploadTest : public ::testing::Test
    {
    protected:
        TemporaryFolder folder;
        CubeCapturingDevice device;
        std::string path;
        std::string fileBytes;

        void SetUp() override
        {
            InitializeAsyncReadManager();
            // The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is
            // 0, but byte 256 is (1792 + 1) & 0xFF = 1. A read that is off by 256 bytes therefore
            // gives different data.
            for (int i = 0; i < 1 << 16; ++i)
                fileBytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
            path = folder.WriteFile("textures.resource", fileBytes);
            // The capabilities are global and one test switches this on, so it is reset before
            // each test.
            GetGraphicsCaps().has3DTexture = false;
        }
        void TearDown() override
        {
            // The upload manager goes first, while the reader it streams through still exists.
            DestroyAsyncUploadManager();
            CleanupAsyncReadManager();
        }

        // Fills in what the tests have in common. Depth is 1 here, and the face size and mip
        // reduction are not set, so 3D and cube tests must set those fields before queueing. After
        // QueueTextureUpload the tests neither use nor free the instruction. The ID 77 is the one
        // the expected log lines look for.
        TextureUploadInstruction* Make(int dimension, TextureFormat format, int width, int height, int mipCount, uint32_t imageBytes, uint32_t offset, const char* name)
        {
            TextureUploadInstruction* instruction = TakeTextureUploadInstruction();
            instruction->textureID = 77;
            instruction->width = instruction->dataWidth = width;
            instruction->height = instruction->dataHeight = height;
            instruction->depth = 1;
            instruction->format = static_cast<int>(format);
            instruction->packed = TextureUploadInstruction::Pack(mipCount, 1, dimension, 0, 1, 0, 1, 0);
            instruction->imageByteSize = imageBytes;
            instruction->fileOffset = offset;
            instruction->path = core::string(path.c_str());
            instruction->name = core::string(name);
            return instruction;
        }

        // Drives the upload from the test's thread: each round gives the device a time slice, then
        // sleeps so that other threads can progress. With 20000 rounds of at least 100
        // microseconds, a stuck upload fails after two seconds or more instead of hanging.
        void Finish(AsyncUploadHandle handle)
        {
            for (int i = 0; i < 20000 && !GetAsyncUploadManager().IsUploadComplete(handle); ++i)
            {
                device.AsyncUploadTimeSlice(1000, 1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            // The loop also ends when its rounds run out, so completion is checked again. A
            // failure here returns only from Finish; the calling test carries on with its next
            // line.
            ASSERT_TRUE(GetAsyncUploadManager().IsUploadComplete(handle));
        }
    };
}

TEST(TextureUploadSizes, ReadSizePaddingDecodeTargetsAndRounding)
{
    struct Case
    {
        TextureFormat format;
        uint32_t imageBytes;
        int imageCount;
        uint32_t read, total;
    };
    // The read size is the image bytes times the image count, without padding. Padding is added
    // once after all images, not per image: six images of 64 bytes give 384 + 4 = 388, not 6 * 68
    // = 408.
    const Case cases[] = {
        {TextureFormat::RGBA32, 64, 1, 64, 68},  // one pixel of padding
        {TextureFormat::RGB24, 12, 1, 12, 16},   // 12 + 3 rounded up to 4
        {TextureFormat::DXT1, 8, 1, 8, 8},       // compressed: no padding
        {TextureFormat::RGBA32, 64, 6, 384, 388},
    };
    for (const Case& c : cases)
    {
        TextureUploadInstruction instruction;
        instruction.format = static_cast<int>(c.format);
        instruction.imageByteSize = c.imageBytes;
        instruction.imageCount = c.imageCount;
        instruction.packed = TextureUploadInstruction::Pack(1, 1, kTexDim2D, 0, 1, 0, 0, 0);
        const TextureUploadSizes sizes = ComputeTextureUploadSizes(instruction);
        EXPECT_EQ(c.read, sizes.readSize) << static_cast<int>(c.format);
        EXPECT_EQ(c.total, sizes.total) << static_cast<int>(c.format);
    }

    TextureUploadInstruction decode;
    decode.format = static_cast<int>(TextureFormat::RGBA32);
    decode.imageByteSize = 16;
    decode.flags = kTextureUploadDecode;
    // The data pointers can stay null because only the layout is computed. The 12 bytes are 2 x 2
    // pixels of RGB24.
    decode.firstTarget = TextureDecodeTarget {nullptr, 12, 2, 2, 1, static_cast<int>(TextureFormat::RGB24), 1};
    // The declared 4 bytes are what counts in the total, although a 1 x 1 Alpha8 image needs only
    // one.
    decode.secondTarget = TextureDecodeTarget {nullptr, 4, 1, 1, 1, static_cast<int>(TextureFormat::Alpha8), 1};
    const TextureUploadSizes sizes = ComputeTextureUploadSizes(decode);
    // Source, its RGBA32 padding, first target and its RGB24 padding add up to 35. The start is
    // not rounded up to a multiple of 4.
    EXPECT_EQ(16u + 4 + 12 + 3, sizes.secondTargetStart);
    EXPECT_EQ(40u, sizes.total); // 35 + 4 + 1 (one pixel of Alpha8 padding)
}

TEST_F(TextureUploadTest, A2DTextureUploadsTheStagedBytesWithItsSettingsAndName)
{
    const uint32_t bytes = 8 * 8 * 4;
    // The offset of 1000 is also used for the expected checksum, so bytes taken from the start of
    // the file would not match.
    TextureUploadInstruction* instruction = Make(kTexDim2D, TextureFormat::RGBA32, 8, 8, 1, bytes, 1000, "Bricks");
    Finish(QueueTextureUpload(instruction));
    char expected[128];
    // RGBA32 reaches the device in its interface's RGBA32 form.
    snprintf(expected, sizeof(expected), "UploadTexture2D(77, %u bytes sum %08x, 8x8, %d, 1)", bytes, RecordingGfxDevice::Checksum(fileBytes.data() + 1000, bytes),
             static_cast<int>(kGfxFormatRGBA32));
    EXPECT_TRUE(LogHas(device.log, expected)) << expected;
    EXPECT_TRUE(LogHas(device.log, "DeleteTexture(77)"));
    EXPECT_TRUE(LogHas(device.log, "SetTextureParams(77"));
    EXPECT_TRUE(LogHas(device.log, "SetTextureName(77, Bricks)"));
}

TEST_F(TextureUploadTest, AnEmptyNameIsNotGivenAndA3DTextureWithoutSupportIsSkippedSilently)
{
    LogCapture log;
    // The size is width * height * depth * 4 bytes = 256, so the depth has to be raised to 4 as
    // well.
    TextureUploadInstruction* instruction = Make(kTexDim3D, TextureFormat::RGBA32, 4, 4, 1, 4 * 4 * 4 * 4, 0, "");
    instruction->depth = 4;
    // Finish requires completion, so a skipped upload must still complete its handle.
    Finish(QueueTextureUpload(instruction));
    EXPECT_FALSE(LogHas(device.log, "UploadTexture3D"));
    EXPECT_FALSE(LogHas(device.log, "SetTextureName"));
    EXPECT_EQ(0u, log.Count(kLogTypeError));

    // The device log keeps growing across both uploads, so the checks for absent lines have to
    // come before this second one.
    GetGraphicsCaps().has3DTexture = true;
    instruction = Make(kTexDim3D, TextureFormat::RGBA32, 4, 4, 1, 4 * 4 * 4 * 4, 0, "Volume");
    instruction->depth = 4;
    Finish(QueueTextureUpload(instruction));
    EXPECT_TRUE(LogHas(device.log, "UploadTexture3D(77, 256 bytes"));
    EXPECT_TRUE(LogHas(device.log, "SetTextureName(77, Volume)"));
}

TEST_F(TextureUploadTest, ACubeMapWithAMipReductionUploadsSixReducedChainsBackToBack)
{
    // 16x16 RGBA32, 5 levels: a reduction of 1 keeps the 8x8 chain (4 levels) of each face.
    const uint32_t faceBytes = static_cast<uint32_t>(CalculateImageMipMapSize(16, 16, TextureFormat::RGBA32, 5));
    const uint32_t reducedBytes = static_cast<uint32_t>(CalculateImageMipMapSize(8, 8, TextureFormat::RGBA32, 4));
    // The largest level leads each face's chain. Dropping it removes 16 * 16 * 4 = 1024 of 1364
    // bytes and leaves the 340 bytes of the 8x8 chain.
    ASSERT_EQ(faceBytes - 16 * 16 * 4, reducedBytes);
    TextureUploadInstruction* instruction = Make(kTexDimCUBE, TextureFormat::RGBA32, 16, 16, 5, faceBytes * 6, 64, "Sky");
    // This is the full source size of one face, before the reduction: the distance from one face
    // to the next in the file.
    instruction->faceByteSize = faceBytes;
    instruction->mipReduction = 1;
    Finish(QueueTextureUpload(instruction));

    // Each face contributes the tail of its chain. Face 1, for example, starts at 64 + 1364 + 1024
    // = 2452 and gives 340 bytes; six faces make 2040 with no gaps.
    std::string expected;
    for (int face = 0; face < 6; ++face)
        expected += fileBytes.substr(64 + face * faceBytes + (faceBytes - reducedBytes), reducedBytes);
    EXPECT_EQ(8, device.cubeSize);
    EXPECT_EQ(4, device.cubeMips);
    EXPECT_EQ(static_cast<int>(reducedBytes), device.cubeFaceSize);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two long binary strings.
    EXPECT_TRUE(expected == device.cubeBytes);
}

TEST_F(TextureUploadTest, AFailedReadLogsTheTextureAndFileAndUploadsNothing)
{
    LogCapture log;
    TextureUploadInstruction* instruction = Make(kTexDim2D, TextureFormat::RGBA32, 4, 4, 1, 64, 0, "Lost");
    // Nothing writes this file, so the read fails. Finish still expects the handle to complete,
    // which keeps a missing file from stalling its waiter.
    const std::string missing = folder / "gone.resource";
    instruction->path = core::string(missing.c_str());
    Finish(QueueTextureUpload(instruction));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("async texture load: failed to load Lost from " + missing + "\n")));
    EXPECT_FALSE(LogHas(device.log, "UploadTexture2D"));
}

TEST(ExtractTextureImage, ACompressed6x6ImageDecodesWholeBlocksAndBlitsOnlyItsOwnPixels)
{
    // ETC1 blocks written by hand: all-zero bytes are base colour 0 with the +2 modifier for every
    // pixel; 0x11 in the colour bytes makes the base 17 (4 bits widened), so those pixels are 19.
    uint8_t blocks[4][8] = {};
    for (int b : {1, 2})
        blocks[b][0] = blocks[b][1] = blocks[b][2] = 0x11;
    blocks[3][0] = blocks[3][1] = blocks[3][2] = 0x22; // 34 + 2
    const uint8_t expectedBlock[4] = {2, 19, 19, 36};

    // A 6x6 image needs 2 x 2 blocks of 4x4 pixels, 32 bytes in all, which cover 8x8 pixels.
    TextureDecodeTarget source {&blocks[0][0], sizeof(blocks), 6, 6, 1, static_cast<int>(TextureFormat::ETC_RGB4), 1};
    std::vector<uint8_t> pixels(6 * 6 * 4, 0xEE);
    // The destination row is 24 bytes while a row of whole blocks is 8 pixels wide, so the extra
    // columns and rows must be cut off rather than copied along.
    ImageRef destination(6, 6, 6 * 4, TextureFormat::RGBA32, pixels.data());
    ASSERT_TRUE(ExtractTextureImage(source, destination, 0, true, 0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const uint8_t* p = &pixels[(y * 6 + x) * 4];
            // Picks the block that covers the pixel, in row order: x = 5, y = 4 gives 1 * 2 + 1 =
            // 3, so 36 is expected.
            const uint8_t v = expectedBlock[(y / 4) * 2 + x / 4];
            EXPECT_EQ(v, p[0]) << x << "," << y;
            EXPECT_EQ(v, p[2]) << x << "," << y;
            // ETC1 carries no alpha, so the decoded pixels must be opaque.
            EXPECT_EQ(255, p[3]) << x << "," << y;
        }
}

TEST(ExtractTextureImage, MatchSizePicksTheLevelOfTheDestinationSizeAndMode0ExtendsTheEdges)
{
    // RGBA32 4x4 with 3 levels: level 1 (2x2) holds bytes 100 + pixel index.
    const uint64_t chain = CalculateImageMipMapSize(4, 4, TextureFormat::RGBA32, 3);
    // Level 0 takes bytes 0 to 63, level 1 bytes 64 to 79 and level 2 bytes 80 to 83. The other
    // levels stay zero, so choosing the wrong one shows up at once.
    std::vector<uint8_t> data(chain, 0);
    for (int i = 0; i < 4; ++i)
        std::fill_n(&data[64 + i * 4], 4, static_cast<uint8_t>(100 + i));
    TextureDecodeTarget source {data.data(), chain, 4, 4, 1, static_cast<int>(TextureFormat::RGBA32), 3};

    std::vector<uint8_t> exact(2 * 2 * 4, 0);
    ImageRef twoByTwo(2, 2, 8, TextureFormat::RGBA32, exact.data());
    ASSERT_TRUE(ExtractTextureImage(source, twoByTwo, 0, true, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(100 + i, exact[i * 4]) << i;

    // A 3x3 destination matches no level: level 2 (the last, 1x1) is used and repeated over it.
    data[80] = 42;
    std::vector<uint8_t> larger(3 * 3 * 4, 0);
    ImageRef threeByThree(3, 3, 12, TextureFormat::RGBA32, larger.data());
    ASSERT_TRUE(ExtractTextureImage(source, threeByThree, 0, true, 0));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(42, larger[i * 4]) << i;

    // A format nothing decodes: false.
    uint8_t dxt[8] = {};
    TextureDecodeTarget bc {dxt, 8, 4, 4, 1, static_cast<int>(TextureFormat::BC7), 1};
    EXPECT_FALSE(ExtractTextureImage(bc, twoByTwo, 0, false, 0));
}

TEST_F(TextureUploadTest, ACrunched2DTextureIsDecrunchedByAJobBeforeItsUpload)
{
    // Two DXT1 levels of a 8x8 texture (4 blocks, then 1) in our stream form, at offset 0 of a file.
    std::vector<uint8_t> level0(4 * 8), level1(8);
    for (size_t i = 0; i < level0.size(); ++i)
        level0[i] = static_cast<uint8_t>(i * 3 + 1);
    for (size_t i = 0; i < level1.size(); ++i)
        level1[i] = static_cast<uint8_t>(200 + i);
    const void* levels[2] = {level0.data(), level1.data()};
    std::vector<uint8_t> stream;
    ASSERT_TRUE(CrunchEncodeStream(8, 8, 2, 1, 0, 1, levels, stream)); // user data 1: the current encoder
    const std::string crunchPath = folder.WriteFile("crunched.resource", std::string(stream.begin(), stream.end()));

    // The image size is that of the compressed stream, since that is what is read from the file.
    // The decoded size appears only in the upload.
    TextureUploadInstruction* instruction = Make(kTexDim2D, TextureFormat::DXT1Crunched, 8, 8, 2, static_cast<uint32_t>(stream.size()), 0, "Crunchy");
    instruction->path = core::string(crunchPath.c_str());
    Finish(QueueTextureUpload(instruction));

    // The decrunched face reserves the whole chain of its first level; the two levels lead it.
    std::vector<uint8_t> blocks(level0);
    blocks.insert(blocks.end(), level1.begin(), level1.end());
    // The 2x2 and 1x1 levels still take one block each, so the full chain is 32 + 8 + 8 + 8 = 56
    // bytes. The stream supplies 40; the other 16 must be zero because the checksum covers them.
    blocks.resize(CalculateImageFullMipChainSize(8, 8, TextureFormat::DXT1), 0);
    char expected[128];
    // The device must see plain DXT1 instead of the crunched format, and a mip count of 2 even
    // though the data has room for four levels.
    snprintf(expected, sizeof(expected), "UploadTexture2D(77, %zu bytes sum %08x, 8x8, %d, 2)", blocks.size(), RecordingGfxDevice::Checksum(blocks.data(), blocks.size()),
             static_cast<int>(TextureFormat::DXT1));
    EXPECT_TRUE(LogHas(device.log, expected)) << expected;
}
