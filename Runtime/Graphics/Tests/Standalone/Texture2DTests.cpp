// The texture classes against a recording device that is the process's real device, with the
// capabilities each case needs: GPU sizes for devices with and without npot support, uploads
// (direct, converted and padded, mip skips, the 1x1 fallback), sampler state, pixel access,
// read-back, the serialized form (hand-written records and bad input) and pixel blocks.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureUploadMipSelection.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tinyexr.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Bytes = SerializationTests::LayoutBytes;
using SerializationTests::RawRecord;

namespace
{
// "GLTextureSettings" as version 1 stored it: one wrap mode after the bias.
struct SettingsV1
{
    // The type is serialized under the name GLTextureSettings, so data written through it can be
    // read into the current sampler settings. Its fields hold values that differ from one another
    // where it matters, so a shifted field would be noticed.
    DECLARE_SERIALIZE_NO_PPTR(GLTextureSettings)
    int m_FilterMode = 0, m_Aniso = 3;
    float m_MipBias = 0.5f;
    int m_WrapMode = 1;
};
template<class TransferFunction>
void SettingsV1::Transfer(TransferFunction& transfer)
{
    // The version is set before the fields so that the type tree built from this routine carries
    // version 1. The order of the transfers below is the order on disk.
    transfer.SetVersion(1);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    TRANSFER(m_WrapMode);
}

// The serialized Texture2D record, field by field as laid out on disk.
struct Texture2DRecord
{
    // The defaults describe a valid 2 x 2 RGBA32 texture with one level: 2 x 2 x 4 = 16 bytes. The
    // tests change single fields to make a bad or a streamed record. The pixels start empty and
    // are filled by tests that want inline data.
    const char* name = "tex";
    int width = 2, height = 2, completeImageSize = 16, format = 4, mipCount = 1;
    bool readable = true;
    int imageCount = 1, dimension = 2;
    int filter = 1, aniso = 1, wrapU = 0, wrapV = 0, wrapW = 0;
    std::vector<uint8_t> pixels;
    int dataSizeField = -1; // -1: the pixels' size
    const char* path = "";
    uint32_t offset = 0, size = 0;

    // Writes the fields in their disk order. Align follows the runs of single bytes and the pixel
    // data, so that the 32-bit fields behind them start on an aligned offset again.
    std::vector<uint8_t> Build() const
    {
        Bytes e;
        e.Str(name).U32(4).U8(0).Align();
        e.U32(width).U32(height).U32(completeImageSize).U32(format).U32(mipCount);
        e.U8(readable).U8(0).Align().U32(0);
        e.U32(imageCount).U32(dimension);
        e.U32(filter).U32(aniso).F32(0.0f).U32(wrapU).U32(wrapV).U32(wrapW);
        e.U32(0).U32(0);
        // The size is written separately from the pixel bytes, so a record can state its length
        // independently of what it carries.
        e.U32(dataSizeField < 0 ? (uint32_t)pixels.size() : (uint32_t)dataSizeField).Raw(pixels).Align();
        // The stream reference comes last. An empty path means the pixels are inline; a path with
        // offset and size says where they are to be read from.
        e.U32(offset).U32(size).Str(path);
        return e.b;
    }
};

// Fixture that makes a recording device the process's real device, so uploads, sampler changes and
// deletions can be read from its log. It also fixes the capabilities the texture code asks for;
// tests that need a weaker device lower them afterwards.
class Texture2DTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the suite because the registrations are process-wide. The classes are
        // registered before the object layer starts, and its graphics half follows the part that
        // works without graphics.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
    }
    void SetUp() override
    {
        SetRealGfxDevice(&m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedCaps = caps.npotSupport;
        m_SavedMax = caps.maxTextureSize;
        // In these tests 2 stands for full support of sizes that are not powers of two, 1 for
        // support without mipmaps and 0 for none.
        caps.npotSupport = 2;
        caps.maxTextureSize = 4096;
        caps.needsPowerOfTwoCompressedTextures = false;
        caps.hasMirrorOnce = true;
        // Texture keeps process-wide state. It is reset before and after each test so that one
        // test's settings do not reach the next.
        Texture::ResetStaticStateForTests();
    }
    void TearDown() override
    {
        // The textures are destroyed while the recording device is still installed, because
        // destroying an uploaded texture concerns the device too.
        for (Texture2D* t : m_Textures)
            DestroySingleObject(t);
        Texture::ResetStaticStateForTests();
        GetGraphicsCaps().npotSupport = m_SavedCaps;
        GetGraphicsCaps().maxTextureSize = m_SavedMax;
        SetRealGfxDevice(nullptr);
    }
    // Creates a texture without any pixels and hands it to the fixture, which destroys it in
    // TearDown. Callers get a reference and must not destroy it themselves.
    Texture2D& Make()
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        m_Textures.push_back(t);
        return *t;
    }
    // A new texture read from the record's bytes (written as a "Texture2D" object first).
    Texture2D& ReadRecord(const Texture2DRecord& record)
    {
        std::vector<uint8_t> bytes = record.Build();
        RawRecord raw;
        raw.bytes = &bytes;
        WrittenData data;
        // The bytes are written as they stand under the name Texture2D and then read by the
        // texture's own reading code, so the record goes the same way as real data.
        WriteRoutine(raw, "Texture2D", data);
        Texture2D& t = Make();
        ReadObject(t, data);
        return t;
    }
    // Width x height RGBA32 pixels whose bytes follow (x, y, x ^ y, 200).
    Texture2D& MakeRGBA(int w, int h, bool mips)
    {
        Texture2D& t = Make();
        EXPECT_TRUE(t.InitTexture(w, h, TextureFormat::RGBA32, mips ? kTexFlagMipChain : 0, 1, -1));
        // Level 0 is the one filled here. With a mip chain the smaller levels keep their initial
        // bytes, which is enough for tests that compare what was sent with what the block holds.
        ImageRef level;
        EXPECT_TRUE(t.GetWriteImageReference(&level, 0, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                uint8_t* p = level.GetRowPtr(y) + x * 4;
                // Pixel (3, 1) becomes 3, 1, 2, 200. A swapped axis, row or channel therefore
                // changes the bytes. The sizes used go up to 256, so the coordinates still fit
                // into a byte.
                p[0] = (uint8_t)x, p[1] = (uint8_t)y, p[2] = (uint8_t)(x ^ y), p[3] = 200;
            }
        return t;
    }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : m_Device.log)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    // Builds the line the recording device logs for an upload. The log holds a size and a checksum
    // instead of the bytes, so comparing two lines compares the data, the size, the format and the
    // number of levels at once.
    static std::string Upload(TextureID id, const void* data, size_t size, int w, int h, int format, int mips)
    {
        char buf[160];
        snprintf(buf, sizeof(buf), "UploadTexture2D(%u, %zu bytes sum %08x, %dx%d, %d, %d)", id, size, RecordingGfxDevice::Checksum(data, size), w, h, format, mips);
        return buf;
    }

    RecordingGfxDevice m_Device;
    std::vector<Texture2D*> m_Textures;
    int m_SavedCaps = 0;
    int m_SavedMax = 0;
};
}

// ------------------------------------------------------------------------------------------
// Pixel blocks

TEST_F(Texture2DTest, PixelBlocksAllocateFillAndViewByFlags)
{
    // With flags 0 the block knows its layout but has no memory, so there is nothing to give a
    // view of. Blocks are reference counted: the test drops its own reference with Release instead
    // of deleting them.
    SharedTextureData* none = new SharedTextureData(kMemTexture, 4, 4, TextureFormat::RGBA32, 64, 2, 1, 0);
    EXPECT_EQ(nullptr, none->GetData());
    ImageRef ref;
    EXPECT_FALSE(none->GetImageReference(&ref, 0, 0));
    none->Release();

    // A 4 x 4 RGBA32 image with three levels takes 64 + 16 + 4 = 84 bytes. Two of them and 4 bytes
    // of tail make 172.
    SharedTextureData* filled = new SharedTextureData(kMemTexture, 4, 4, TextureFormat::RGBA32, 64 + 16 + 4, 2, 3, 257);
    // Two images plus one pixel of tail, every byte 0xCD.
    ASSERT_EQ(2u * 84 + 4, filled->GetDataSize());
    for (size_t i = 0; i < filled->GetDataSize(); ++i)
        ASSERT_EQ(0xCD, filled->GetData()[i]);
    // The arguments are the image and then the level. Level 2 of image 1 is a single pixel that
    // starts after the whole first image and two levels of the second, at 84 + 64 + 16 = 164.
    ASSERT_TRUE(filled->GetImageReference(&ref, 1, 2));
    EXPECT_EQ(1, ref.width);
    EXPECT_EQ(1, ref.height);
    EXPECT_EQ(filled->GetData() + 84 + 64 + 16, ref.data);
    // There are images 0 and 1, so index 2 is refused instead of pointing at the tail.
    EXPECT_FALSE(filled->GetImageReference(&ref, 2, 0));

    SharedTextureData* compressed = new SharedTextureData(kMemTexture, 8, 8, TextureFormat::DXT1, 32, 1, 1, 256);
    EXPECT_EQ(32u, compressed->GetDataSize()); // block formats have no tail
    // A block-compressed image has no separately addressable pixels, so a pixel view of it is
    // refused even though the data exists.
    EXPECT_FALSE(compressed->GetImageReference(&ref, 0, 0));
    EXPECT_FALSE(compressed->IsSameLayout(*filled));
    compressed->Release();
    filled->Release();
}

TEST_F(Texture2DTest, WritesMakeSharedBlocksPrivateAndLayoutsMustMatch)
{
    Texture2D& t = MakeRGBA(4, 4, false);
    SharedTextureData* block = t.GetSharedTextureData();
    // The second reference makes the block shared. A write must then go to a private copy, or the
    // holder of the other reference would see its pixels change.
    block->Retain(); // an upload record still holds it
    const uint8_t before = block->GetData()[0];
    const uint32_t updates = t.GetUpdateCount();
    t.SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_NE(block, t.GetSharedTextureData());
    EXPECT_EQ(before, block->GetData()[0]);
    EXPECT_EQ(255, t.GetSharedTextureData()->GetData()[0]);
    EXPECT_EQ(updates + 2, t.GetUpdateCount()); // the write reference and SetPixel itself
    block->Release();

    // The block is 2 x 2 while the texture is 4 x 4. Accepting it would leave the texture's stated
    // size at odds with its data, so the layouts have to match.
    SharedTextureData* other = new SharedTextureData(kMemTexture, 2, 2, TextureFormat::RGBA32, 16, 1, 1, 256);
    EXPECT_FALSE(t.SetSharedTextureData(other));
    other->Release();
}

// ------------------------------------------------------------------------------------------
// Creation and GPU sizes

TEST_F(Texture2DTest, InitTextureChecksSizeFormatAndMips)
{
    LogCapture log;
    Texture2D& t = Make();
    // 16384 is the largest accepted side and 16385 the first refused one.
    EXPECT_TRUE(t.InitTexture(16384, 1, TextureFormat::Alpha8, 0, 1, 1));
    EXPECT_FALSE(t.InitTexture(16385, 4, TextureFormat::RGBA32, 0, 1, 1));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Texture has out of range width / height"));
    EXPECT_EQ(16384, t.GetDataWidth()); // the texture keeps its previous state
    EXPECT_FALSE(t.InitTexture(4, 4, static_cast<TextureFormat>(37), 0, 1, 1));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Invalid texture format (37) for Texture2D"));

    // Without the mip-chain flag the requested 20 levels are ignored and the texture gets one.
    // With the flag, -1 asks for the full chain: 64, 32, 16, 8, 4, 2 and 1, which is seven levels.
    EXPECT_TRUE(t.InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, 20));
    EXPECT_EQ(1, t.GetMipmapCount());
    EXPECT_TRUE(t.InitTexture(64, 64, TextureFormat::RGBA32, kTexFlagMipChain, 1, -1));
    EXPECT_EQ(7, t.GetMipmapCount());
    EXPECT_EQ(CalculateImageMipMapSize(64, 64, TextureFormat::RGBA32, 7), t.GetSharedTextureData()->GetImageSize());

    // The crunched flag replaces DXT1 by its crunched variant. The size of crunched data does not
    // follow from width and height, so the image size starts at 0.
    EXPECT_TRUE(t.InitTexture(8, 8, TextureFormat::DXT1, kTexFlagCrunched, 1, 1));
    EXPECT_EQ(TextureFormat::DXT1Crunched, t.GetTextureFormat());
    EXPECT_EQ(0u, t.GetSharedTextureData()->GetImageSize());

    // New pixels start as 0xCD unless asked not to be initialised.
    EXPECT_TRUE(t.InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, 1));
    ColorRGBA32 px[4];
    ASSERT_TRUE(t.GetPixels32(0, px, 4));
    EXPECT_EQ(0xCD, px[3].r);
    EXPECT_EQ(0xCD, px[3].a);
}

TEST_F(Texture2DTest, GLSizeFollowsNpotSupport)
{
    // Each case gives the device's capabilities and the GPU size a 100 x 60 texture must get.
    // Where such sizes are not allowed, each side goes up to the next power of two: 100 to 128 and
    // 60 to 64.
    struct Case { int npot; bool pow2Compressed; TextureFormat format; int glW, glH; bool npotAllowed; };
    const Case cases[] = {
        {1, false, TextureFormat::RGBA32, 100, 60, true},
        {0, false, TextureFormat::RGBA32, 128, 64, false},
        {1, true, TextureFormat::DXT5, 128, 64, false},
        {1, false, TextureFormat::DXT5, 100, 60, true},
        {2, true, TextureFormat::DXT5, 100, 60, true},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npotSupport = c.npot;
        GetGraphicsCaps().needsPowerOfTwoCompressedTextures = c.pow2Compressed;
        Texture2D& t = Make();
        ASSERT_TRUE(t.InitTexture(100, 60, c.format, 0, 1, 1));
        EXPECT_EQ(c.glW, t.GetGLWidth()) << c.npot << " " << ToInt(c.format);
        EXPECT_EQ(c.glH, t.GetGLHeight()) << c.npot << " " << ToInt(c.format);
        EXPECT_EQ(c.npotAllowed, t.IsNpotAllowed()) << c.npot << " " << ToInt(c.format);
    }
    // Mipmapped textures need full support; block formats round up to whole blocks first.
    GetGraphicsCaps().npotSupport = 1;
    GetGraphicsCaps().needsPowerOfTwoCompressedTextures = false;
    EXPECT_EQ(128, ComputeGLTextureSize(100, true, TextureFormat::RGBA32));
    EXPECT_EQ(100, ComputeGLTextureSize(100, false, TextureFormat::RGBA32));
    // 10 pixels need three blocks of 4, so the side becomes 12. No rounding to a power of two
    // follows, because support level 1 covers a texture without mipmaps.
    EXPECT_EQ(12, ComputeGLTextureSize(10, false, TextureFormat::DXT1));
    // 256 has to be halved twice to reach 64, while the height already fits; the longer way
    // decides. A source smaller than the target gives 0, not a negative level.
    EXPECT_EQ(2, ComputeMipLevelOffset(256, 64, 64, 64));
    EXPECT_EQ(0, ComputeMipLevelOffset(64, 64, 128, 128));
}

// ------------------------------------------------------------------------------------------
// Uploads

TEST_F(Texture2DTest, DirectUploadSendsTheBlockAndDropsItWhenNotReadable)
{
    // Level 1 is enough for 100 x 60 without mipmaps, so the block can go to the device unscaled.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D& t = MakeRGBA(100, 60, false);
    // The pixels are copied before the upload, because the comparison must not depend on whether
    // the texture still holds its block afterwards.
    const std::vector<uint8_t> pixels(t.GetSharedTextureData()->GetData(), t.GetSharedTextureData()->GetData() + 100 * 60 * 4);
    t.UploadTexture();
    ASSERT_EQ(1u, Lines("UploadTexture2D").size());
    EXPECT_EQ(Upload(t.GetTextureID(), pixels.data(), pixels.size(), 100, 60, kGfxFormatRGBA32, 1), Lines("UploadTexture2D")[0]);
    EXPECT_TRUE(t.IsUploaded());
    EXPECT_FALSE(t.HasUnscaledTexture());
    EXPECT_NE(nullptr, t.GetSharedTextureData());
    EXPECT_EQ(&t, Texture::FindTextureByID(t.GetTextureID()));
    EXPECT_FLOAT_EQ(1.0f / 100.0f, t.GetNpotTexelSize().x);

    // Apply(false, true): uploaded once more, then only the GPU copy remains and stays.
    t.Apply(false, true);
    EXPECT_EQ(2u, Lines("UploadTexture2D").size());
    EXPECT_FALSE(t.GetIsReadable());
    EXPECT_EQ(nullptr, t.GetSharedTextureData());
    // The GPU copy is the last one left, so an ordinary unload keeps it: once deleted, it could
    // not be uploaded again. Passing true forces the deletion.
    t.UnloadFromGfxDevice(false);
    EXPECT_TRUE(Lines("DeleteTexture").empty());
    EXPECT_TRUE(t.IsUploaded());
    t.UnloadFromGfxDevice(true);
    EXPECT_EQ(1u, Lines("DeleteTexture").size());
}

TEST_F(Texture2DTest, WithoutNpotSupportTheMainImageIsScaledAndTheUnscaledOnePadded)
{
    GetGraphicsCaps().npotSupport = 0;
    Texture2D& t = MakeRGBA(100, 60, false);
    t.UploadTexture();
    const std::vector<std::string> uploads = Lines("UploadTexture2D");
    ASSERT_EQ(2u, uploads.size());
    // The main image is scaled to 128 x 64, which is 32768 bytes. Its size is checked here but not
    // its contents, which depend on the scaling filter.
    EXPECT_NE(std::string::npos, uploads[0].find(std::to_string(t.GetTextureID()) + ", " + std::to_string(128 * 64 * 4) + " bytes"));
    EXPECT_NE(std::string::npos, uploads[0].find("128x64"));

    // The padded image: the source in the corner, its last column and row repeated outwards.
    std::vector<uint8_t> padded(128 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Clamping repeats the border: columns 100 to 127 take column 99 and rows 60 to 63
            // take row 59. That way filtering at the image's edge does not mix in foreign texels.
            const int sx = std::min(x, 99), sy = std::min(y, 59);
            uint8_t* p = &padded[(y * 128 + x) * 4];
            p[0] = (uint8_t)sx, p[1] = (uint8_t)sy, p[2] = (uint8_t)(sx ^ sy), p[3] = 200;
        }
    EXPECT_EQ(Upload(t.GetUnscaledTextureID(), padded.data(), padded.size(), 128, 64, kGfxFormatRGBA32, 1), uploads[1]);
    EXPECT_TRUE(t.HasUnscaledTexture());
    EXPECT_NE(t.GetTextureID(), t.GetUnscaledTextureID());
    // The texel size still refers to the 100 x 60 source, not to the padded 128 x 64 image.
    EXPECT_FLOAT_EQ(1.0f / 100.0f, t.GetNpotTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 60.0f, t.GetNpotTexelSize().y);
}

TEST_F(Texture2DTest, UsageModeSixUploadsThePaddedImageAsTheMainTexture)
{
    GetGraphicsCaps().npotSupport = 0;
    Texture2D& t = MakeRGBA(100, 60, false);
    // In this mode the padded image takes the place of the scaled one. There is a single upload
    // and no separate unscaled texture.
    t.SetUsageMode(6);
    t.UploadTexture();
    const std::vector<std::string> uploads = Lines("UploadTexture2D");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find("128x64"));
    EXPECT_EQ(128, t.GetGLWidth());
    EXPECT_EQ(64, t.GetGLHeight());
    EXPECT_FALSE(t.HasUnscaledTexture());
}

TEST_F(Texture2DTest, MasterTextureLimitSkipsTopMipsButKeepsEightByEight)
{
    struct Case { int size, limit, expectSize, expectMips; };
    // A limit of 2 skips two levels of 256, leaving 64 with seven levels. For 16 it would lead to
    // 4, so it stops at 8 with four levels. A limit of 0 sends all nine levels of 256.
    const Case cases[] = { {256, 2, 64, 7}, {16, 2, 8, 4}, {256, 0, 256, 9} };
    for (const Case& c : cases)
    {
        // The log still holds the previous case's upload, which would spoil the count below.
        m_Device.log.clear();
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D& t = MakeRGBA(c.size, c.size, true);
        t.UploadTexture();
        const std::vector<std::string> uploads = Lines("UploadTexture2D");
        ASSERT_EQ(1u, uploads.size());
        // The data handed over starts at the first kept level.
        const uint64_t skipped = CalculateImageMipMapSize(c.size, c.size, TextureFormat::RGBA32, CalculateMipMapCount3D(c.size, c.size, 1) - c.expectMips);
        const uint8_t* data = t.GetSharedTextureData()->GetData() + skipped;
        const size_t size = (size_t)(t.GetSharedTextureData()->GetImageSize() - skipped);
        EXPECT_EQ(Upload(t.GetTextureID(), data, size, c.expectSize, c.expectSize, kGfxFormatRGBA32, c.expectMips), uploads[0]) << c.size << " " << c.limit;
    }
}

TEST_F(Texture2DTest, ATextureTooLargeForTheDeviceShowsOneFallbackPixel)
{
    // The texture has a single level of 128 pixels, so there is no smaller level to fall back to
    // on a device limited to 64.
    GetGraphicsCaps().maxTextureSize = 64;
    Texture2D& t = MakeRGBA(128, 128, false);
    t.UploadTexture();
    // Alpha 255, red 128, green 128, blue 255, in the device's RGBA byte order.
    const uint8_t pixel[4] = {128, 128, 255, 255};
    ASSERT_EQ(1u, Lines("UploadTexture2D").size());
    EXPECT_EQ(Upload(t.GetTextureID(), pixel, 4, 1, 1, kGfxFormatRGBA32, 1), Lines("UploadTexture2D")[0]);
}

TEST_F(Texture2DTest, FormatsTheDeviceInterfaceLacksAreConvertedToRGBA32)
{
    Texture2D& t = Make();
    ASSERT_TRUE(t.InitTexture(2, 1, TextureFormat::RGB24, 0, 1, 1));
    uint8_t* d = t.GetSharedTextureData()->GetData();
    const uint8_t rgb[6] = {10, 20, 30, 40, 50, 60};
    memcpy(d, rgb, 6);
    t.UploadTexture();
    // The conversion keeps the colours and adds an alpha of 255, because the source format has
    // none.
    const uint8_t rgba[8] = {10, 20, 30, 255, 40, 50, 60, 255};
    ASSERT_EQ(1u, Lines("UploadTexture2D").size());
    EXPECT_EQ(Upload(t.GetTextureID(), rgba, 8, 2, 1, kGfxFormatRGBA32, 1), Lines("UploadTexture2D")[0]);
}

TEST_F(Texture2DTest, UploadWithoutPixelsReportsAndSendsNothing)
{
    LogCapture log;
    Texture2D& t = MakeRGBA(4, 4, false);
    t.SetIsReadable(false);
    // The first upload succeeds and drops the pixels, since the texture is not readable. The
    // second one finds nothing to send; the count of one at the end shows that it sent nothing.
    t.UploadTexture();
    EXPECT_EQ(nullptr, t.GetSharedTextureData());
    t.UploadTexture();
    EXPECT_TRUE(log.Contains(kLogTypeError, "No texture data available to upload"));
    EXPECT_EQ(1u, Lines("UploadTexture2D").size());
}

TEST_F(Texture2DTest, UploadMipSelection)
{
    GetGraphicsCaps().maxTextureSize = 4096;
    // Four levels are asked for, but 64 reaches 8 after three halvings and the skip stops there.
    EXPECT_EQ(3, ComputeFirstUploadMip(4, 7, 64, 64, false));
    EXPECT_EQ(2, ComputeFirstUploadMip(4, 7, 64, 64, true));
    EXPECT_EQ(0, ComputeFirstUploadMip(0, 7, 64, 64, true));
    EXPECT_EQ(0, ComputeFirstUploadMip(3, 3, 4, 4, false)); // already below 8 x 8
    GetGraphicsCaps().maxTextureSize = 32;
    // The device limit forces a skip although none was asked for: 64 is too large for 32, and
    // level 1 fits.
    EXPECT_EQ(1, ComputeFirstUploadMip(0, 7, 64, 64, false));
    EXPECT_EQ(1, ComputeFirstUploadMip(0, 2, 256, 256, false)); // stops at the last level
    uint64_t offset = 0;
    int w = 64, h = 64, first = -1;
    // Offset, width and height are read and updated in place. Skipping level 0 moves the offset by
    // 64 x 64 x 4 = 16384 bytes and halves the size.
    EXPECT_TRUE(SkipUploadMips(0, TextureFormat::RGBA32, 7, offset, w, h, first, false));
    EXPECT_EQ(1, first);
    EXPECT_EQ(64u * 64 * 4, offset);
    EXPECT_EQ(32, w);
    GetGraphicsCaps().maxTextureSize = 4096;
    // The values are set back because the previous call moved them. With the larger device limit
    // nothing is skipped and they have to stay as they are.
    offset = 0, w = 64, h = 64;
    EXPECT_TRUE(SkipUploadMips(0, TextureFormat::RGBA32, 7, offset, w, h, first, false));
    EXPECT_EQ(0u, offset);
    EXPECT_EQ(64, w);
    EXPECT_EQ(TextureFormat::RGBA32, GetDecompressionFormat(TextureFormat::ETC2_RGB));
}

// ------------------------------------------------------------------------------------------
// Sampler settings

TEST_F(Texture2DTest, SamplerStateFallbacks)
{
    TextureSettings s;
    s.m_FilterMode = 2;
    // Filter mode 2 is kept when the second argument is true and drops to 1 when it is false. The
    // stored setting stays 2; the fallback is made in the built parameters.
    EXPECT_EQ(1, s.BuildSamplingParams(2, false, 0, 0, false).filterMode);
    EXPECT_EQ(2, s.BuildSamplingParams(2, true, 0, 0, false).filterMode);
    s.m_Aniso = 4;
    // With filter mode 0 the anisotropy of 4 is sent as 1. The next case shows the lower bound: a
    // level of 0 is raised to 1.
    s.m_FilterMode = 0;
    EXPECT_EQ(1, s.BuildSamplingParams(2, true, 0, 0, false).anisoLevel);
    s.m_FilterMode = 1;
    s.m_Aniso = 0;
    EXPECT_EQ(1, s.BuildSamplingParams(2, true, 0, 0, false).anisoLevel);

    {
        LogCapture log;
        // With limits 9 and 16 the requested 4 is raised to 9, 32 is lowered to 16, and 12 lies
        // between them and passes unchanged.
        TextureSettings::SetAnisoLimits(9, 16);
        const int asked[] = {4, 32, 12}, sent[] = {9, 16, 12};
        for (int i = 0; i < 3; ++i)
        {
            s.m_Aniso = asked[i];
            EXPECT_EQ(sent[i], s.BuildSamplingParams(2, true, 0, 0, false).anisoLevel);
        }
        EXPECT_EQ(0u, log.Count(kLogTypeError));
        // Limits out of range are reported but still stored, as the check of gUserMinAniso shows.
        TextureSettings::SetAnisoLimits(0, 17);
        EXPECT_TRUE(log.Contains(kLogTypeError, "gUserMinAniso < 1"));
        EXPECT_TRUE(log.Contains(kLogTypeError, "gUserMaxAniso > 16"));
        EXPECT_EQ(0, gUserMinAniso);
        // The limits are process-wide and would otherwise apply to the cases below and to later
        // tests.
        TextureSettings::SetAnisoLimits(1, 16);
    }

    s.m_WrapU = 0, s.m_WrapV = 2, s.m_WrapW = 0;
    GetGraphicsCaps().npotSupport = 1;
    // At support level 1 a 2D texture with such a size cannot repeat or mirror, so both axes
    // become clamp (1). Dimension 4 is exempt and keeps its modes.
    const GfxTextureSamplingParams npot2D = s.BuildSamplingParams(2, false, 0, 0, true);
    EXPECT_EQ(1, npot2D.wrapU);
    EXPECT_EQ(1, npot2D.wrapV);
    const GfxTextureSamplingParams cube = s.BuildSamplingParams(4, false, 0, 0, true);
    EXPECT_EQ(0, cube.wrapU);
    EXPECT_EQ(2, cube.wrapV);

    LogCapture log;
    GetGraphicsCaps().hasMirrorOnce = false;
    s.m_WrapU = 3, s.m_WrapV = 3, s.m_WrapW = 1;
    // Mode 3 needs a capability the device now lacks and is replaced by mode 2. Two axes are
    // affected, but the warning appears once.
    const GfxTextureSamplingParams mirrored = s.BuildSamplingParams(2, false, 0, 0, false);
    EXPECT_EQ(2, mirrored.wrapU);
    EXPECT_EQ(2, mirrored.wrapV);
    EXPECT_EQ(1, mirrored.wrapW);
    EXPECT_EQ(1u, log.Count(kLogTypeWarning));

    s.m_FilterMode = 7, s.m_WrapU = -2;
    // Values outside the range move to its nearest end: filter mode 7 becomes 2 and wrap mode -2
    // becomes 0.
    s.CheckConsistency();
    EXPECT_EQ(2, s.m_FilterMode);
    EXPECT_EQ(0, s.m_WrapU);
}

TEST_F(Texture2DTest, SettersReapplyOnlyOnChange)
{
    Texture2D& t = MakeRGBA(4, 4, false);
    t.UploadTexture();
    // The upload sets sampler parameters itself, so the checks count from here instead of from
    // zero.
    const size_t base = Lines("SetTextureParams").size();
    t.SetFilterMode(t.GetFilterMode());
    t.SetWrapMode(0);
    t.SetAnisoLevel(t.GetAnisoLevel());
    t.SetUsageMode(0);
    t.SetStoredColorSpace(0);
    EXPECT_EQ(base, Lines("SetTextureParams").size());
    // Writing the settings directly does not reach the device. SetWrapMode(0) must then compare
    // all the axes: U is 0 already, and a check of U alone would miss that V differs.
    t.GetSettings().m_WrapV = 1; // one axis differs
    t.SetWrapMode(0);
    EXPECT_EQ(base + 1, Lines("SetTextureParams").size());
    t.SetFilterMode(0);
    EXPECT_EQ(base + 2, Lines("SetTextureParams").size());
    // The limit is already 0, so nothing is uploaded again or deleted, even though the call passes
    // true.
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_EQ(base + 2, Lines("SetTextureParams").size());
    EXPECT_TRUE(Lines("DeleteTexture").empty());
}

TEST_F(Texture2DTest, DecodeValuesAndBindingInfo)
{
    struct Case { int mode; bool linear; float x, y, z, w; };
    // The linear columns hold powers: 34.493244 is 5 to the power 2.2 and 4.594794 is 2 to the
    // power 2.2. Without the linear flag mode 5 uses the plain factor 5.
    const Case cases[] = {
        {2, true, 34.493244f, 2.2f, 0, 1}, {5, false, 5, 1, 0, 1}, {7, true, 4.594794f, 1, 0, 0}, {1, false, 2, 1, 0, 0},
        {4, true, 2, 1, -1, 0}, {10, true, 1, 1, 0, 0}, {0, false, 1, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Vector4f v = GetTextureDecodeValues(c.mode, c.linear);
        EXPECT_FLOAT_EQ(c.x, v.x) << c.mode;
        EXPECT_FLOAT_EQ(c.y, v.y) << c.mode;
        EXPECT_FLOAT_EQ(c.z, v.z) << c.mode;
        EXPECT_FLOAT_EQ(c.w, v.w) << c.mode;
    }
    EXPECT_NEAR(std::pow(5.0f, 2.2f), 34.493244f, 1e-3f);
    // The scale 0.5 is converted with the sRGB curve before it is applied, giving about 0.214. The
    // next line has no such conversion and gives 5 x 0.5 = 2.5.
    EXPECT_FLOAT_EQ(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), GetTextureDecodeValuesScaled(0, false, 1, 0.5f).x);
    EXPECT_FLOAT_EQ(2.5f, GetTextureDecodeValuesScaled(5, false, 0, 0.5f).x);

    GetGraphicsCaps().npotSupport = 0;
    Texture2D& t = MakeRGBA(100, 60, false);
    t.UploadTexture();
    TextureBindingInfo info = {};
    // With false the binding takes the unscaled texture and the source size of 100; with true it
    // takes the main texture and its GPU width of 128. texelSize holds 1 / width at index 0 and
    // the width at index 2.
    FillTextureBindingInfo(info, &t, false);
    EXPECT_EQ(t.GetUnscaledTextureID(), info.textureID);
    EXPECT_FLOAT_EQ(100.0f, info.texelSize[2]);
    FillTextureBindingInfo(info, &t, true);
    EXPECT_EQ(t.GetTextureID(), info.textureID);
    EXPECT_FLOAT_EQ(128.0f, info.texelSize[2]);
    EXPECT_FLOAT_EQ(1.0f / 128.0f, info.texelSize[0]);
    FillTextureBindingInfo(info, nullptr, true);
    EXPECT_EQ(0u, info.textureID);
}

// ------------------------------------------------------------------------------------------
// Pixel access

TEST_F(Texture2DTest, GetPixelWrapsOrClampsAndUnreadableTexturesReportOnce)
{
    Texture2D& t = MakeRGBA(4, 2, false);
    // Column -1 wraps around to column 3, whose red byte is 3.
    ColorRGBAf c = t.GetPixel(0, -1, 1);
    EXPECT_FLOAT_EQ(3.0f / 255.0f, c.r); // repeat: the rightmost pixel of the row
    t.GetSettings().m_WrapU = 1;
    c = t.GetPixel(0, -1, 1);
    EXPECT_FLOAT_EQ(0.0f, c.r); // clamp: the leftmost
    EXPECT_FLOAT_EQ(1.0f / 255.0f, c.g);

    LogCapture log;
    t.SetIsReadable(false);
    // The upload drops the pixels of the texture that is no longer readable. GetPixel then returns
    // white, and the second call adds no second message.
    t.UploadTexture();
    c = t.GetPixel(0, 0, 0);
    EXPECT_EQ(1.0f, c.r);
    EXPECT_EQ(1.0f, c.a);
    t.GetPixel(0, 0, 0);
    EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("is not readable, the texture memory can not be accessed")));
    ColorRGBAf out[1];
    EXPECT_TRUE(t.GetPixels(0, 0, 0, 4, 0, out, 0)); // an empty block needs no pixels
}

TEST_F(Texture2DTest, BlockWritesCheckTheirBoundsAndFormats)
{
    LogCapture log;
    Texture2D& t = MakeRGBA(4, 4, false);
    std::vector<ColorRGBA32> block(4, ColorRGBA32(9, 8, 7, 6));
    // Two columns from x = 3 would reach beyond the width of 4. The whole block is refused,
    // including the part that would fit, so the red byte of pixel (3, 0) is still 3.
    t.SetBlockOfPixels32(3, 0, 2, 2, 0, block.data());
    EXPECT_TRUE(log.Contains(kLogTypeError, "SetPixels32 called with invalid number of pixels in the array"));
    EXPECT_EQ(3, t.GetSharedTextureData()->GetData()[3 * 4]); // untouched
    t.SetBlockOfPixels32(2, 1, 2, 2, 0, block.data());
    // The block covers columns 2 and 3 of rows 1 and 2. Pixel (3, 1) is its second pixel and lies
    // at byte (4 + 3) x 4 = 28.
    const uint8_t* p = t.GetSharedTextureData()->GetData() + (1 * 4 + 3) * 4;
    EXPECT_EQ(9, p[0]);
    EXPECT_EQ(6, p[3]);

    std::vector<ColorRGBA32> all(16, ColorRGBA32(1, 2, 3, 4));
    // One pixel short of the 16 needed. The count of two on the next line includes the refused
    // block above.
    t.SetPixels32(0, all.data(), 15);
    EXPECT_EQ(2u, log.Count(LogExpectation().Message("SetPixels32 called with invalid number of pixels in the array")));
    t.SetPixels32(0, all.data(), 16);
    std::vector<ColorRGBA32> back(16);
    ASSERT_TRUE(t.GetPixels32(0, back.data(), 16));
    EXPECT_EQ(3, back[15].b);
    EXPECT_FALSE(t.GetPixels32(0, back.data(), 15));
    EXPECT_TRUE(log.Contains(kLogTypeError, "GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"));

    Texture2D& r4 = Make();
    ASSERT_TRUE(r4.InitTexture(4, 4, TextureFormat::RGBA4444, 0, 1, 1));
    r4.SetPixels32(0, all.data(), 16);
    EXPECT_TRUE(log.Contains(kLogTypeError, "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(13)"));
}

TEST_F(Texture2DTest, ReadPixelsClipsToTheTextureAndChecksFirst)
{
    LogCapture log;
    m_Device.BeginFrame();
    Texture2D& t = MakeRGBA(8, 8, false);
    // Columns -3 to 6 are asked for. The three left of the target are cut off, and the rest starts
    // at the texture's column 0, not at 3. The recording device gives each pixel its own
    // coordinates as colour.
    t.ReadPixels(0, -3, 0, 10, 1, 0, 0, 0);
    // Seven pixels from column 0 of the target land at x 0..6; x 7 keeps its own value.
    const uint8_t* row = t.GetSharedTextureData()->GetData();
    for (int x = 0; x < 7; ++x)
    {
        EXPECT_EQ(x, row[x * 4 + 0]);
        EXPECT_EQ(255, row[x * 4 + 3]);
    }
    EXPECT_EQ(200, row[7 * 4 + 3]);

    Texture2D& one = MakeRGBA(1, 1, false);
    // The width of 5 is cut to the one column the texture has. The pixel comes from (5, 6) of the
    // target and so carries 5 and 6.
    one.ReadPixels(0, 5, 6, 5, 1, 0, 0, 0);
    EXPECT_EQ(5, one.GetSharedTextureData()->GetData()[0]);
    EXPECT_EQ(6, one.GetSharedTextureData()->GetData()[1]);

    Texture2D& alpha = Make();
    ASSERT_TRUE(alpha.InitTexture(4, 4, TextureFormat::Alpha8, 0, 1, 1));
    // Destination row 4 is outside the 4 x 4 texture. The bounds are checked before the format, so
    // this message appears and the one about Alpha8 has to wait for the next call.
    alpha.ReadPixels(0, 0, 0, 4, 4, 4, 0, 0);
    EXPECT_TRUE(log.Contains(kLogTypeError, "Trying to read pixels out of bounds"));
    EXPECT_FALSE(log.Contains(kLogTypeError, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"));
    alpha.ReadPixels(0, 0, 0, 4, 4, 0, 0, 0);
    EXPECT_TRUE(log.Contains(kLogTypeError, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"));
    m_Device.EndFrame();
}

// ------------------------------------------------------------------------------------------
// Serialized form

TEST_F(Texture2DTest, WrittenRecordMatchesTheLayout)
{
    Texture2D& t = MakeRGBA(2, 2, false);
    t.SetName("tex");
    Texture2DRecord r;
    r.pixels.assign(t.GetSharedTextureData()->GetData(), t.GetSharedTextureData()->GetData() + 16);
    WrittenData data;
    WriteObject(t, data);
    const dynamic_array<uint8_t> written = data.Bytes();
    // Comparing whole records byte by byte pins down the disk layout: an added, moved or resized
    // field fails here even if reading and writing still agree with each other.
    EXPECT_EQ(r.Build(), std::vector<uint8_t>(written.begin(), written.end()));

    Texture2D& back = Make();
    // The reader has to consume as many bytes as were written; a smaller number would mean a field
    // left unread.
    EXPECT_EQ(data.Size(), ReadObject(back, data));
    EXPECT_EQ(2, back.GetDataWidth());
    ColorRGBA32 px[4];
    ASSERT_TRUE(back.GetPixels32(0, px, 4));
    EXPECT_EQ(1, px[3].r); // pixel (1, 1)
    EXPECT_EQ(1, px[3].g);
}

TEST_F(Texture2DTest, HandWrittenRecordsLoadAndBadOnesAreRefused)
{
    Texture2DRecord good;
    good.wrapU = 1;
    good.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        std::vector<uint8_t> bytes = good.Build();
        RawRecord raw;
        raw.bytes = &bytes;
        WrittenData data;
        WriteRoutine(raw, "Texture2D", data);
        Texture2D& t = Make();
        EXPECT_EQ(bytes.size(), ReadObject(t, data));
        EXPECT_EQ(1, t.GetWrapModeU());
        const ColorRGBAf c = t.GetPixel(0, 1, 1);
        // Pixel (1, 1) is the fourth of the 2 x 2 image, and its bytes are 13 to 16.
        EXPECT_FLOAT_EQ(13.0f / 255.0f, c.r);
        t.AwakeFromLoad(kAwakeFromLoadDefault);
        // Reading alone uploads nothing visible to the test; the upload is counted after
        // AwakeFromLoad.
        EXPECT_EQ(1u, Lines("UploadTexture2D").size());
    }

    struct Bad { const char* what; Texture2DRecord record; const char* message; };
    std::vector<Bad> bad;
    Texture2DRecord shortData = good;
    shortData.pixels.resize(12);
    bad.push_back({"short data", shortData, "image data holds 12 bytes"});
    Texture2DRecord smallImage = good;
    // The stated size and the data agree with each other at 8 bytes, so the error can be found
    // only by comparing them with the 16 bytes that size and format require.
    smallImage.completeImageSize = 8;
    smallImage.pixels.resize(8);
    bad.push_back({"image size below the computed size", smallImage, "image size 8 is smaller than the 16 bytes"});
    Texture2DRecord format = good;
    format.format = 77;
    bad.push_back({"format outside the table", format, "Invalid texture format (77) for Texture2D"});
    Texture2DRecord huge = good;
    huge.width = 1 << 20;
    bad.push_back({"size beyond the limits", huge, "Texture has out of range width / height"});
    Texture2DRecord mips = good;
    mips.mipCount = 40;
    bad.push_back({"more mips than the size has", mips, "40 mips are more than a 2x2 texture has"});
    Texture2DRecord images = good;
    // 0x10000000 images of 16 bytes are 2^32 bytes, which would be 0 in 32 bits. A check on such a
    // product would let the record pass.
    images.imageCount = 0x10000000;
    bad.push_back({"image count beyond the limits", images, "images of 16 bytes exceed the texture limits"});
    for (const Bad& b : bad)
    {
        // The capture starts before the record is read, since the refusals are logged while
        // reading. A new one for each record keeps the count of one meaningful.
        LogCapture log;
        Texture2D& t = ReadRecord(b.record);
        EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains(b.message))) << b.what;
        ColorRGBA32 px[4];
        EXPECT_FALSE(t.GetPixels32(0, px, 4)) << b.what;
        t.AwakeFromLoad(kAwakeFromLoadDefault);
    }
    // The single upload is the good record's. The refused ones were awakened too and sent nothing.
    EXPECT_EQ(1u, Lines("UploadTexture2D").size());
}

TEST_F(Texture2DTest, StreamedRecordsKeepNoPixelsAndReportWithoutAnUpload)
{
    Texture2DRecord streamed;
    streamed.readable = false;
    streamed.path = "archive:/CAB-1.resS";
    streamed.offset = 64;
    streamed.size = 16;
    Texture2D& t = ReadRecord(streamed);
    // The block exists, since it describes the layout, but it has no memory: the pixels are still
    // in the stream.
    EXPECT_EQ(nullptr, t.GetSharedTextureData()->GetData());
    EXPECT_EQ("archive:/CAB-1.resS", std::string(t.GetStreamData().path.c_str()));
    EXPECT_EQ(64u, t.GetStreamData().offset);

    TextureUploadCommand command;
    t.BuildAsyncUploadCommand(command, 0);
    EXPECT_EQ(t.GetTextureID(), command.textureId);
    EXPECT_EQ(64u, command.offset);
    EXPECT_EQ(16u, command.dataSize);
    // The settings are packed into one word. The checks read the mip count from bits 0 to 7, the
    // dimension from bits 14 to 17 and the filter mode from bits 22 to 24.
    EXPECT_EQ(1u, command.packedSettings & 0xFF);        // mip count
    EXPECT_EQ(2u, (command.packedSettings >> 14) & 0xF); // dimension
    EXPECT_EQ(1u, (command.packedSettings >> 22) & 0x7); // filter

    LogCapture log;
    // No upload hooks are installed in this test, so the wait cannot succeed. It reports the
    // missing data and leaves the texture without its block.
    EXPECT_FALSE(t.AwaitStreamedUpload());
    EXPECT_TRUE(log.Contains(kLogTypeError, "No texture data available. Please mark the texture readable or don't instantiate it."));
    EXPECT_EQ(nullptr, t.GetSharedTextureData());
}

TEST_F(Texture2DTest, VersionOneSettingsCarryOneWrapMode)
{
    // "GLTextureSettings" as version 1 stored it: the single wrap mode after the bias.
    TextureSettings stored;
    TypeTree tree;
    {
        // Build the version 1 tree by hand: the current one with the three wrap fields replaced.
        SettingsV1 v1;
        WrittenData data;
        WriteRoutine(v1, "GLTextureSettings", data);
        BuildRoutineTree(v1, "GLTextureSettings", tree);
        TextureSettings read;
        // Version 1 has no W field. The value set beforehand must survive the read, while the
        // single stored mode goes to both U and V.
        read.m_WrapW = 2;
        std::unique_ptr<MemoryCacherReadBlocks> source = data.Source();
        // The stored layout differs from the current one, so the data is read through its type
        // tree, which gives the names and the version, rather than field after field.
        TypeTreeReadTransfer transfer(0, kMemTexture);
        transfer.SetupRead(tree, source.get(), 0, data.Size());
        transfer.TransferObjectRoot(read, "GLTextureSettings");
        EXPECT_EQ(1, read.m_WrapU);
        EXPECT_EQ(1, read.m_WrapV);
        EXPECT_EQ(2, read.m_WrapW);
        EXPECT_EQ(3, read.m_Aniso);
        EXPECT_FLOAT_EQ(0.5f, read.m_MipBias);
    }
}

// ------------------------------------------------------------------------------------------
// Built-in textures

TEST_F(Texture2DTest, BuiltinTexturesHoldTheirTexelsAndFillTheDefaults)
{
    // Creates the textures on the recording device, so their ids and the device's built-in
    // parameters can be compared as well.
    InitializeBuiltinTextures();
    struct Case { const char* name; int width, height; uint32_t texel; };
    const Case constants[] = {
        {"ZolvaNormalMap", 4, 4, 0xFFFF7F7Fu}, {"ZolvaWhite", 4, 4, 0xFFFFFFFFu}, {"ZolvaBlack", 4, 4, 0u},
        {"ZolvaRed", 4, 4, 0x000000FFu}, {"ZolvaGrey", 4, 4, 0x7F7F7F7Fu}, {"ZolvaDefault2D", 16, 16, 0x80808080u},
    };
    for (const Case& c : constants)
    {
        Texture2D* t = static_cast<Texture2D*>(GetBuiltinTextureByName(c.name));
        ASSERT_NE(nullptr, t) << c.name;
        EXPECT_EQ(c.width, t->GetDataWidth()) << c.name;
        std::vector<ColorRGBA32> px(c.width * c.height);
        ASSERT_TRUE(t->GetPixels32(0, px.data(), (int)px.size())) << c.name;
        uint32_t last;
        // The four bytes are copied into one word, with red in the lowest byte on a little-endian
        // machine. 0xFFFF7F7F is therefore red 127, green 127, blue 255 and alpha 255.
        memcpy(&last, &px.back(), 4);
        EXPECT_EQ(c.texel, last) << c.name;
        EXPECT_EQ(0, t->GetAnisoLevel()) << c.name;
    }
    EXPECT_EQ(GetWhiteTexture(), GetBuiltinTextureByName("ZolvaWhite"));
    EXPECT_EQ(GetBlackTexture()->GetTextureID(), GetBlackTextureID());
    EXPECT_EQ(GetBuiltinTextureByName("ZolvaDefault2D")->GetTextureID(), GetDefaultTextureIDForDimension(2));
    EXPECT_EQ(GetBuiltinTextureByName("ZolvaDefault2D")->GetTextureID(), GetMultisampledDefaultTexture().textureID);
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(1)); // filled before "any" took the 2D entry
    EXPECT_EQ(GetWhiteTexture()->GetTextureID(), m_Device.GetBuiltinParamValues().textures[0].textureID);
    EXPECT_EQ(GetBlackCubeTextureID(), m_Device.GetBuiltinParamValues().textures[20].textureID);

    // Ramp texel x is x in every channel; the halo falls off from its centre to 0 outside.
    Texture2D* ramp = static_cast<Texture2D*>(GetBuiltinTextureByName("ZolvaGrayscaleRamp"));
    EXPECT_EQ(1, ramp->GetWrapModeU());
    EXPECT_FLOAT_EQ(77.0f / 255.0f, ramp->GetPixel(0, 77, 1).b);
    Texture2D* halo = GetHaloTexture();
    const uint8_t* h = halo->GetSharedTextureData()->GetData();
    // The texel next to the centre of the 64 x 64 halo, measured at its middle: u = 0.5 / 32 =
    // 0.015625. The formula gives about 254.88, which rounds to 255.
    const float u = (32 - 32 + 0.5f) / 32.0f;
    EXPECT_EQ((uint8_t)std::floor((1.0f - 2 * u * u) * 255.0f + 0.5f), h[32 * 64 + 32]);
    EXPECT_EQ(0, h[0]);

    // Random rotations: texel 0 from the first generator step after the seed state.
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
    // x is 0, so t0 is 0 as well and the first number reduces to w ^ (w >> 19).
    const uint32_t t0 = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t0 ^ (t0 >> 8);
    (void)y, (void)z;
    // The low 23 bits are scaled by 2^-23 to a fraction from 0 up to but not including 1, and then
    // to a full turn.
    const float angle = (float)(r & 0x7FFFFF) * 1.1920930e-7f * 6.2831855f;
    const uint8_t* rot = GetBuiltinTextureByName("ZolvaRandomRotation") != nullptr ? static_cast<Texture2D*>(GetBuiltinTextureByName("ZolvaRandomRotation"))->GetSharedTextureData()->GetData() : nullptr;
    ASSERT_NE(nullptr, rot);
    EXPECT_EQ((uint8_t)std::floor(std::clamp(0.5f * std::cos(angle) + 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f), rot[0]);
    // A rotation matrix has the cosine in both places of its diagonal, which are bytes 0 and 3 of
    // the texel.
    EXPECT_EQ(rot[0], rot[3]);

    // Dither pattern k has k texels set below 8 and k + 1 from 8 on.
    Texture2D* mask = static_cast<Texture2D*>(GetBuiltinTextureByName("ZolvaDitherMask2D"));
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(0, mask->GetFilterMode());
    // Each pattern takes 16 bytes. Pattern 7 has 7 texels set and pattern 8 has 9, so the last
    // one, 15, is completely set and no pattern has exactly 8.
    for (int k = 0; k < 16; ++k)
    {
        int set = 0;
        for (int j = 0; j < 16; ++j)
            set += mask->GetSharedTextureData()->GetData()[k * 16 + j] == 255;
        EXPECT_EQ(k < 8 ? k : k + 1, set) << k;
    }
    // The last attenuation texel is always 0.
    Texture2D* att = GetAttenuationTexture();
    EXPECT_EQ(0.0f, att->GetPixel(0, 1023, 0).r);
    EXPECT_GT(att->GetPixel(0, 0, 0).r, 0.9f);
    // The textures belong to the process and not to the fixture, so the test removes them itself
    // and checks that the lookups are empty again.
    CleanupBuiltinTextures();
    EXPECT_EQ(nullptr, GetWhiteTexture());
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(2));
}

namespace
{
// The hooks are plain functions without a context argument, so they report through these globals.
// The counters run on from test to test unless a test resets them.
int g_Queued = 0, g_Completed = 0;
bool g_Done = false;
// Stands in for the start of an asynchronous upload. It builds the real command but sends nothing,
// counts the call and hands out a fixed handle and id that StateHook recognises. It accepts
// uploads of exactly 16 bytes.
bool QueueHook(Texture& texture, int mipSkip, uint64_t* handle, uint32_t* commandId)
{
    TextureUploadCommand command;
    texture.BuildAsyncUploadCommand(command, mipSkip);
    ++g_Queued;
    *handle = 0x1234;
    *commandId = 7;
    return command.dataSize == 16;
}
// Answers whether the upload is done. A plain query leaves the state alone; a call with complete
// set finishes the upload. A handle or id that QueueHook did not give out counts as not done.
bool StateHook(uint64_t handle, uint32_t commandId, bool complete)
{
    if (handle != 0x1234 || commandId != 7)
        return false;
    if (complete)
    {
        ++g_Completed;
        g_Done = true;
    }
    return g_Done;
}
}

TEST_F(Texture2DTest, StreamedPixelsGoThroughTheUploadHooksNotTheInlinePath)
{
    Texture2DRecord streamed;
    streamed.readable = false;
    streamed.path = "archive:/CAB-2.resS";
    streamed.size = 16;
    Texture2D& t = ReadRecord(streamed);

    Texture::SetStreamedUploadHooks(&QueueHook, &StateHook);
    // The upload is queued here, before the texture is awakened. AwakeFromLoad then waits for it
    // instead of starting one.
    t.PrepareAfterRead();
    EXPECT_EQ(1, g_Queued);
    EXPECT_FALSE(t.IsStreamedUploadDone());
    LogCapture log;
    t.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(1, g_Completed); // still pending: the device is asked to finish it
    EXPECT_TRUE(t.IsStreamedUploadDone());
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    EXPECT_TRUE(Lines("UploadTexture2D").empty());
    EXPECT_EQ(&t, Texture::FindTextureByID(t.GetTextureID()));
    // The hooks are process-wide and have to be removed before other tests read streamed textures.
    Texture::SetStreamedUploadHooks(nullptr, nullptr);
}

namespace
{
// At file scope because the handle carries its address: the request must still exist whenever the
// upload manager looks at it.
AsyncUploadRequest g_PendingRequest;
bool QueueRealRequestHook(Texture&, int, uint64_t* handle, uint32_t* commandId)
{
    // The request's version and the command id are the same number. That equality is what marks
    // the upload as pending; the test later ends it by moving the version on.
    g_PendingRequest.version.store(3);
    *handle = reinterpret_cast<uint64_t>(&g_PendingRequest);
    *commandId = 3;
    return true;
}
}

// A load operation holds a streamed texture back while its upload is queued: the upload manager
// answers the texture's pending upload, and the load's hand-over puts it in the upload-wait
// queue instead of integrating it.
TEST_F(Texture2DTest, TheUploadManagerAnswersAStreamedTexturesPendingUploadUntilItCompletes)
{
    Texture2DRecord streamed;
    streamed.readable = false;
    streamed.path = "archive:/CAB-3.resS";
    streamed.size = 16;
    Texture2D& t = ReadRecord(streamed);
    Texture::SetStreamedUploadHooks(&QueueRealRequestHook, nullptr);
    t.PrepareAfterRead();

    // The hold-back needs a main-thread device to complete uploads on.
    GfxDevice* previousMain = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&m_Device);
    AsyncUploadManager& manager = GetAsyncUploadManager();
    const AsyncUploadHandle pending = manager.GetPendingUpload(t);
    EXPECT_EQ(&g_PendingRequest, pending.request);
    EXPECT_EQ(3u, pending.version);
    ObjectHandOverQueues queues(kMemTempAlloc);
    LoadOperation::OnObjectLoaded(&t, &queues);
    // The texture was put into the upload-wait queue, and its instance id identifies it there.
    ASSERT_FALSE(queues.GetUploadWaitQueue().IsEmpty());
    EXPECT_EQ(t.GetInstanceID(), queues.GetUploadWaitQueue().Peek()->instanceID);

    // Completed (the request moved on): nothing pending, and a later read integrates at once.
    g_PendingRequest.version.store(4);
    // The request is at version 4 while the texture still remembers 3. The manager treats that as
    // completed and returns an empty handle.
    EXPECT_EQ(nullptr, manager.GetPendingUpload(t).request);
    ObjectHandOverQueues later(kMemTempAlloc);
    LoadOperation::OnObjectLoaded(&t, &later);
    EXPECT_TRUE(later.GetUploadWaitQueue().IsEmpty());

    // Objects that are not textures never wait.
    Texture2DRecord plain;
    // This record has no stream path, so the hook is not involved and nothing is pending.
    Texture2D& inline2D = ReadRecord(plain);
    EXPECT_EQ(nullptr, manager.GetPendingUpload(inline2D).request);
    Texture::SetStreamedUploadHooks(nullptr, nullptr);
    // Puts back whatever main device was installed before, or none.
    SetGfxDevice(previousMain);
}

// A streamed record the checks refuse (a mip count no texture has, a format outside the table)
// keeps no stream: nothing is queued for upload, so no size is ever derived from its fields.
TEST_F(Texture2DTest, ARefusedStreamedRecordQueuesNoUpload)
{
    struct Case
    {
        const char* what;
        int mipCount, format;
        const char* message;
    };
    // A 2 x 2 texture has two levels, so 3 is the smallest count to be refused. The largest 32-bit
    // count would overflow if a size were computed from it first.
    const Case cases[] = {
        {"mip count 2^31 - 1", 0x7FFFFFFF, 4, "2147483647 mips are more than a 2x2 texture has"},
        {"one mip past the chain", 3, 4, "3 mips are more than a 2x2 texture has"},
        {"format outside the table", 1, 77, "Invalid texture format (77) for Texture2D"},
    };
    Texture::SetStreamedUploadHooks(&QueueHook, &StateHook);
    for (const Case& c : cases)
    {
        Texture2DRecord streamed;
        streamed.readable = false;
        streamed.path = "archive:/CAB-3.resS";
        streamed.size = 16;
        streamed.mipCount = c.mipCount;
        streamed.format = c.format;
        LogCapture log;
        Texture2D& t = ReadRecord(streamed);
        EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains(c.message))) << c.what;
        EXPECT_TRUE(t.GetStreamData().path.empty()) << c.what;
        // Earlier tests and cases may have raised the counter, so it is set to zero right before
        // the calls that must not queue.
        g_Queued = 0;
        t.PrepareAfterRead();
        t.AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_EQ(0, g_Queued) << c.what;
        EXPECT_FALSE(t.AwaitStreamedUpload()) << c.what;
    }
    // At the chain's length the same record streams.
    Texture2DRecord fine;
    fine.readable = false;
    fine.path = "archive:/CAB-3.resS";
    // Two levels of a 2 x 2 RGBA32 texture take 16 + 4 = 20 bytes.
    fine.size = 20;
    fine.mipCount = 2;
    fine.completeImageSize = 20;
    Texture2D& t = ReadRecord(fine);
    EXPECT_EQ("archive:/CAB-3.resS", std::string(t.GetStreamData().path.c_str()));
    Texture::SetStreamedUploadHooks(nullptr, nullptr);
}

TEST_F(Texture2DTest, GetPixels32OfAFormatNoDecoderHandlesIsFalse)
{
    Texture2D& t = Make();
    ASSERT_TRUE(t.InitTexture(8, 8, TextureFormat::DXT5, 0, 1, 1));
    std::vector<ColorRGBA32> px(64, ColorRGBA32(1, 2, 3, 4));
    // The size of the buffer is right, so the refusal comes from the format. The check of the
    // first pixel shows that nothing was written before it was noticed.
    EXPECT_FALSE(t.GetPixels32(0, px.data(), 64));
    EXPECT_EQ(1, px[0].r); // the buffer keeps its contents
}

// ------------------------------------------------------------------------------------------
// Image files

namespace
{
// PNG bytes of bottom-up RGB pixels (no gamma chunk, which would make the decoder correct them).
std::vector<uint8_t> PngRGB(const std::vector<uint8_t>& rgb, int w, int h)
{
    dynamic_array<uint8_t> png(kMemTempAlloc);
    // The row stride is w * 3, so the rows follow each other without padding.
    EXPECT_TRUE(WritePNGImage(rgb.data(), w, h, w * 3, TextureFormat::RGB24, png, AppendImageOutput));
    return std::vector<uint8_t>(png.begin(), png.end());
}

// Counts the pixels a walk visits and checks each address against the block layout.
struct PixelWalk
{
    // Static because the walk takes a plain function. A test clears both lists and sets base
    // before it walks, or the offsets would refer to another block.
    static inline std::vector<std::pair<int, int>> visited;
    static inline std::vector<ptrdiff_t> offsets;
    static inline const uint8_t* base = nullptr;
    static void Visit(Texture2D*, uint8_t* pixel, int x, int y, int, int)
    {
        visited.push_back({x, y});
        offsets.push_back(pixel - base);
    }
};
}

TEST_F(Texture2DTest, EncodedFilesDecodeBackToThePixels)
{
    Texture2D& t = MakeRGBA(5, 3, false);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(ImageConversion::EncodeTextureToPNG(t, png));
    png_image image = {};
    // libpng's simplified interface requires a zeroed structure with the version filled in. The
    // output format is chosen after the header has been read and before the pixels are.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(5 * 3 * 4);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x)
        {
            const uint8_t* p = &rgba[(row * 5 + x) * 4];
            const int y = 2 - row;  // file rows run top-down
            EXPECT_EQ(x, p[0]);
            EXPECT_EQ(y, p[1]);
            EXPECT_EQ(x ^ y, p[2]);
            EXPECT_EQ(200, p[3]);
        }

    // JPEG of a flat colour: within the codec's error.
    Texture2D& flat = Make();
    ASSERT_TRUE(flat.InitTexture(16, 8, TextureFormat::RGB24, 0, 1, 1));
    ImageRef level;
    ASSERT_TRUE(flat.GetWriteImageReference(&level, 0, 0));
    // A single colour leaves hardly anything for JPEG to lose, so a tolerance of 4 is enough.
    level.ClearImage(ColorRGBA32(200, 60, 30, 255), 3);
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(ImageConversion::EncodeTexture(flat, jpg, ImageConversion::kEncodeJPG, 95));
    JpegDecoder decoder;
    decoder.SetMemorySource(jpg.data(), jpg.size());
    ASSERT_TRUE(decoder.ReadHeader());
    ASSERT_EQ(16u, decoder.GetWidth());
    std::vector<uint8_t> rgb(16 * 8 * 3);
    ASSERT_TRUE(decoder.ReadImage(rgb.data(), 16 * 3, true, TextureFormat::RGB24));
    for (size_t i = 0; i < rgb.size(); i += 3)
    {
        EXPECT_NEAR(200, rgb[i], 4);
        EXPECT_NEAR(60, rgb[i + 1], 4);
        EXPECT_NEAR(30, rgb[i + 2], 4);
    }

    // OpenEXR of float pixels: four float channels A, B, G, R holding the values.
    uint32_t& floatUsage = GetGraphicsCaps().formatUsage[(int)GetGraphicsFormatForTextureFormat(TextureFormat::RGBAFloat, false)];
    const uint32_t savedUsage = floatUsage;
    // The capability is raised just for the creation of the float texture. It is restored before
    // the result is asserted, so a failing assertion cannot leave the process-wide table changed.
    floatUsage |= 1;  // the device samples it
    Texture2D& hdr = Make();
    const bool made = hdr.InitTexture(2, 1, TextureFormat::RGBAFloat, 0, 1, 1);
    floatUsage = savedUsage;
    ASSERT_TRUE(made);
    const float values[8] = {0.5f, 2.0f, 8.0f, 1.0f, 100.0f, 0.25f, 3.0f, 0.75f};
    std::memcpy(hdr.GetSharedTextureData()->GetData(), values, sizeof(values));
    dynamic_array<uint8_t> exr(kMemTempAlloc);
    ASSERT_TRUE(ImageConversion::EncodeTexture(hdr, exr, ImageConversion::kEncodeEXR, kEXRFlagOutputAsFloat | kEXRFlagCompressZIP));
    float* out = nullptr;
    int w = 0, h = 0;
    const char* err = nullptr;
    ASSERT_EQ(TINYEXR_SUCCESS, LoadEXRFromMemory(&out, &w, &h, exr.data(), exr.size(), &err));
    ASSERT_EQ(2, w);
    // The comparison is exact because the values are stored as full floats and ZIP loses nothing.
    // The loader returns them in RGBA order whatever the order of the channels in the file.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], out[i]) << i;
    // tinyexr allocates the pixels with malloc, and the caller has to free them.
    free(out);
}

TEST_F(Texture2DTest, EncodingRefusesCompressedAndNonHDRFormatsWithTheirMessages)
{
    LogCapture log;
    Texture2D& dxt = Make();
    ASSERT_TRUE(dxt.InitTexture(4, 4, TextureFormat::DXT5, 0, 1, 1));
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(ImageConversion::EncodeTextureToPNG(dxt, out));
    EXPECT_TRUE(out.empty());
    const auto compressed = log.Find("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.");
    ASSERT_TRUE(compressed.has_value());
    // The message carries the texture's instance id, so the log can point to the object concerned.
    EXPECT_EQ(dxt.GetInstanceID(), compressed->instanceID);

    Texture2D& bytes = MakeRGBA(2, 2, false);
    EXPECT_FALSE(ImageConversion::EncodeTexture(bytes, out, ImageConversion::kEncodeEXR, 0));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."));
    // 7 is none of the known encoders. It ends in the same failure message as JPG and leaves the
    // output empty.
    EXPECT_FALSE(ImageConversion::EncodeTexture(bytes, out, 7, 0));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Failed to encode to JPG"));
    EXPECT_TRUE(out.empty());

    // A texture that was never initialised has no image to encode, and this is reported rather
    // than producing an empty file.
    Texture2D& empty = Make();
    EXPECT_FALSE(ImageConversion::EncodeTextureToPNG(empty, out));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Unable to retrieve image reference"));
}

TEST_F(Texture2DTest, LoadedImagesReplaceThePixelsAndUpload)
{
    LogCapture log;
    // Bottom row first.
    const std::vector<uint8_t> rgb = {100, 110, 120, 130, 140, 150, 160, 170, 180, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::vector<uint8_t> png = PngRGB(rgb, 3, 2);

    // A DXT texture asks for compression; the decoded pixels reach the texture all the same.
    Texture2D& t = Make();
    ASSERT_TRUE(t.InitTexture(4, 4, TextureFormat::DXT5, kTexFlagMipChain, 1, -1));
    // Clears the log so that the single upload counted below belongs to the load.
    m_Device.log.clear();
    ASSERT_TRUE(ImageConversion::LoadImage(&t, png.data(), png.size(), false));
    EXPECT_EQ(TextureFormat::ARGB32, t.GetTextureFormat());
    EXPECT_EQ(3, t.GetDataWidth());
    // The texture had a mip chain, so the loaded 3 x 2 image gets one too: 3 x 2 and 1 x 1.
    EXPECT_EQ(2, t.CountDataMipmaps());
    const uint8_t* p = t.GetSharedTextureData()->GetData();
    // Bottom row first in the texture; ARGB byte order.
    EXPECT_EQ(255, p[0]);
    EXPECT_EQ(100, p[1]);
    EXPECT_EQ(110, p[2]);
    EXPECT_EQ(120, p[3]);
    // The second row starts at byte 12. Its first pixel is 10, 20, 30, and blue is the last of the
    // four ARGB bytes.
    EXPECT_EQ(30, p[3 * 4 * 1 + 3]);
    EXPECT_EQ(1u, Lines("UploadTexture2D(").size());

    // JPEG gives RGB24.
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(WriteJPEGImage(rgb.data(), 3, 2, 9, 90, jpg, AppendImageOutput));
    ASSERT_TRUE(ImageConversion::LoadImageIntoTexture(t, jpg.data(), jpg.size(), false, false));
    EXPECT_EQ(TextureFormat::RGB24, t.GetTextureFormat());
    EXPECT_EQ(2, t.GetDataHeight());

    // A header beyond the texture limits: refused by the decoder, the placeholder instead.
    std::vector<uint8_t> huge = png;
    huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;  // IHDR width 20000, with its CRC
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12. It is
    // renewed so that the decoder refuses the width and not a damaged chunk.
    const uLong crc = crc32(0, huge.data() + 12, 17);
    huge[29] = uint8_t(crc >> 24), huge[30] = uint8_t(crc >> 16), huge[31] = uint8_t(crc >> 8), huge[32] = uint8_t(crc);
    // Loading reports success even here: the texture receives the placeholder image. The null
    // texture at the end is what returns false.
    EXPECT_TRUE(ImageConversion::LoadImageIntoTexture(t, huge.data(), huge.size(), false, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Could not decode PNG data: Invalid IHDR data"));
    EXPECT_EQ(kPlaceholderImageSize, t.GetDataWidth());
    EXPECT_EQ(TextureFormat::RGB24, t.GetTextureFormat());
    EXPECT_EQ(0, std::memcmp(t.GetSharedTextureData()->GetData(), GetPlaceholderImagePixels(), kPlaceholderImageBytes));
    EXPECT_FALSE(ImageConversion::LoadImage(nullptr, png.data(), png.size(), false));
}

namespace
{
// PNG stores its numbers with the highest byte first, so the loop starts with the shift of 24.
void AppendBigEndian32ForLoadTest(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void AppendChunkForLoadTest(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    // The length counts the data alone, without the type and the checksum.
    AppendBigEndian32ForLoadTest(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    AppendBigEndian32ForLoadTest(out, uint32_t(crc));
}

// An 8-bit PNG of colour type `colorType` (2 RGB, 3 palette) whose rows (top row first, no filter
// byte) are `rows`, with the optional palette and tRNS chunks.
std::vector<uint8_t> HandBuiltPngForLoadTest(int width, int height, int colorType, const std::vector<std::vector<uint8_t>>& rows,
                                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& transparency)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    AppendBigEndian32ForLoadTest(ihdr, uint32_t(width));
    AppendBigEndian32ForLoadTest(ihdr, uint32_t(height));
    // After the size come the bit depth of 8, the colour type, and zeros for the compression
    // method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {8, uint8_t(colorType), 0, 0, 0});
    AppendChunkForLoadTest(png, "IHDR", ihdr);
    // PNG wants the palette before the transparency chunk, and both before the image data.
    if (!palette.empty())
        AppendChunkForLoadTest(png, "PLTE", palette);
    if (!transparency.empty())
        AppendChunkForLoadTest(png, "tRNS", transparency);
    std::vector<uint8_t> raw;
    for (const std::vector<uint8_t>& row : rows)
    {
        // Every row starts with its filter type; 0 means the bytes follow unfiltered.
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives the largest size the result can have. compress2 then stores the real
    // size, and the buffer is cut down to it.
    std::vector<uint8_t> idat(compressBound(uLong(raw.size())));
    uLongf idatSize = uLongf(idat.size());
    EXPECT_EQ(Z_OK, compress2(idat.data(), &idatSize, raw.data(), uLong(raw.size()), 9));
    idat.resize(idatSize);
    AppendChunkForLoadTest(png, "IDAT", idat);
    AppendChunkForLoadTest(png, "IEND", {});
    return png;
}
}

TEST_F(Texture2DTest, TrnsPaletteAndColourKeyDecodedIntoARGB32ThePathLoadImageTakes)
{
    const int w = 4, h = 2;
    // Palette: five entries; tRNS covers the first three, so 3 and 4 are opaque.
    const std::vector<uint8_t> palette = {10, 20, 30, 200, 0, 0, 0, 210, 0, 1, 2, 250, 99, 98, 97};
    const std::vector<uint8_t> paletteAlpha = {255, 0, 128};
    const std::vector<std::vector<uint8_t>> indices = {{0, 1, 2, 3}, {4, 2, 1, 0}};
    // RGB with the colour key (40, 50, 60) as 16-bit samples.
    const std::vector<uint8_t> key = {0, 40, 0, 50, 0, 60};
    // The third pixel, (40, 50, 61), misses the key by one in blue and has to stay opaque. Three
    // of the eight pixels match and become transparent.
    const std::vector<std::vector<uint8_t>> rgb = {{40, 50, 60, 1, 2, 3, 40, 50, 61, 255, 255, 255}, {7, 8, 9, 40, 50, 60, 40, 50, 60, 0, 0, 0}};

    struct Case
    {
        const char* what;
        std::vector<uint8_t> png;
        // Expected ARGB of pixel (x, y), y = 0 the file's top row.
        std::function<std::array<int, 4>(int, int)> expected;
    };
    const Case cases[] = {
        {"palette with tRNS", HandBuiltPngForLoadTest(w, h, 3, indices, palette, paletteAlpha),
         [&](int x, int y) {
             const int i = indices[y][x];
             const int a = i < int(paletteAlpha.size()) ? paletteAlpha[i] : 255;
             return std::array<int, 4>{a, palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
         }},
        {"RGB with a tRNS colour key", HandBuiltPngForLoadTest(w, h, 2, rgb, {}, key),
         [&](int x, int y) {
             const uint8_t* p = &rgb[y][x * 3];
             // The key has two bytes per channel with the high byte first. The image is 8 bits
             // deep, so the low bytes at 1, 3 and 5 are the ones to compare.
             const bool keyed = p[0] == key[1] && p[1] == key[3] && p[2] == key[5];
             return std::array<int, 4>{keyed ? 0 : 255, p[0], p[1], p[2]};
         }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        log.ForbidAll();
        Texture2D& t = Make();
        ASSERT_TRUE(t.InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1));
        ASSERT_TRUE(ImageConversion::LoadImage(&t, c.png.data(), c.png.size(), false)) << c.what;
        ASSERT_EQ(TextureFormat::ARGB32, t.GetTextureFormat()) << c.what;
        ASSERT_EQ(w, t.GetDataWidth()) << c.what;
        ASSERT_EQ(h, t.GetDataHeight()) << c.what;
        const uint8_t* pixels = t.GetSharedTextureData()->GetData();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The texture keeps the bottom row first.
                const uint8_t* p = pixels + (size_t(h - 1 - y) * w + x) * 4;
                // The expected values are already in ARGB order, the byte order of the loaded
                // texture, so the four bytes can be compared one by one.
                const std::array<int, 4> e = c.expected(x, y);
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(e[k], p[k]) << c.what << " pixel " << x << "," << y << " byte " << k;
            }
    }
}

TEST_F(Texture2DTest, ATruncatedJpegIsRefusedAndLoadsThePlaceholder)
{
    // Noise, so that most of the file is entropy-coded data.
    const int w = 32, h = 32;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t((i * 2654435761u) >> 13);
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(WriteJPEGImage(rgb.data(), w, h, w * 3, 90, jpg, AppendImageOutput));
    const std::vector<uint8_t> whole(jpg.begin(), jpg.end());
    // FF D9 is JPEG's end-of-image marker. The assertions make sure that cutting two bytes removes
    // exactly this marker and no image data.
    ASSERT_EQ(0xFF, whole[whole.size() - 2]);
    ASSERT_EQ(0xD9, whole[whole.size() - 1]);
    struct Case
    {
        const char* what;
        size_t keep;
        bool loads;
    };
    const Case cases[] = {
        {"the whole file", whole.size(), true},
        {"without its end-of-image marker", whole.size() - 2, false},
        {"cut in the middle of the scan", whole.size() / 2, false},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + c.keep);
        Texture2D& t = Make();
        ASSERT_TRUE(t.InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
        LogCapture log;
        EXPECT_TRUE(ImageConversion::LoadImage(&t, bytes.data(), bytes.size(), false)) << c.what << ": a load never fails on its data";
        // A file without its last two bytes already counts as truncated, even though all the image
        // data is there. The next check makes sure that no second error is logged.
        EXPECT_EQ(c.loads ? 0u : 1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Could not decode JPEG data: the data ends before the image does.")))
            << c.what;
        EXPECT_EQ(c.loads ? 0u : 1u, log.Count(kLogTypeError)) << c.what;
        EXPECT_EQ(TextureFormat::RGB24, t.GetTextureFormat()) << c.what;
        EXPECT_EQ(c.loads ? w : int(kPlaceholderImageSize), t.GetDataWidth()) << c.what;
        EXPECT_EQ(c.loads ? h : int(kPlaceholderImageSize), t.GetDataHeight()) << c.what;
        if (!c.loads)
        {
            EXPECT_EQ(0, std::memcmp(t.GetSharedTextureData()->GetData(), GetPlaceholderImagePixels(), kPlaceholderImageBytes)) << c.what;
        }
    }
}

TEST_F(Texture2DTest, EveryPixelIsVisitedOnceInRowOrder)
{
    Texture2D& t = Make();
    ASSERT_TRUE(t.InitTexture(3, 2, TextureFormat::RGB24, 0, 1, 1));
    for (TexturePixelStep step : {kTexturePixelStepBytes, kTexturePixelStep16})
    {
        PixelWalk::visited.clear();
        PixelWalk::offsets.clear();
        PixelWalk::base = t.GetSharedTextureData()->GetData();
        ForEachTexturePixel(t, &PixelWalk::Visit, step);
        ASSERT_EQ(6u, PixelWalk::visited.size());
        // The 16-bit step advances by 2 bytes whatever the texture's format is, while the byte
        // step follows RGB24 with 3. The last of the six pixels is thus at offset 10 or 15.
        const int advance = step == kTexturePixelStep16 ? 2 : 3;
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(i % 3, PixelWalk::visited[i].first);
            EXPECT_EQ(i / 3, PixelWalk::visited[i].second);
            EXPECT_EQ(i * advance, PixelWalk::offsets[i]);
        }
    }
    // A shared block is made private before the walk writes through it.
    SharedTextureData* shared = t.GetSharedTextureData();
    // The extra reference makes the block shared. The walk hands out writable pointers, so it has
    // to move the texture to a copy first.
    shared->Retain();
    ForEachTexturePixel(t, &PixelWalk::Visit);
    EXPECT_NE(shared, t.GetSharedTextureData());
    shared->Release();

    PixelWalk::visited.clear();
    // A texture without pixels is walked without a single call.
    ForEachTexturePixel(Make(), &PixelWalk::Visit);
    EXPECT_TRUE(PixelWalk::visited.empty());
}
