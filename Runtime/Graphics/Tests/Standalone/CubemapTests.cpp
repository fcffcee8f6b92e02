// Cubemaps and cubemap arrays against a recording device and the capabilities each case needs
// (process-wide): set-up checks, uploads, mip rebuilds, the serialized records (hand-written
// bytes), decrunching, the built-in defaults of the cube, volume and array dimensions, and the
// sample cubemap the content builder writes. Own process.

#include "Platform/Crunch/CrunchDecompressor.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using Bytes = SerializationTests::LayoutBytes;
using SerializationTests::RawRecord;

namespace
{
// The cubemap array record: texture head, sizes, settings, colour space, readable, pixels, stream.
struct CubemapArrayRecord
{
    // The defaults describe one cube of 4 x 4 faces with 4 bytes a texel: 64 bytes a slice, times
    // six faces, gives the 384 of dataSize. A test overrides just the fields it is about.
    int width = 4, count = 1, format = 4, mipCount = 1;
    // Stored apart from pixels.size(), so a test can make a record whose stated size and real
    // payload disagree, such as 384 stated over 200 bytes present.
    uint32_t dataSize = 384;
    int wrapU = 1;
    int colorSpace = 1;
    bool readable = true;
    // Empty unless a test fills it. A streamed record leaves it empty and names its bytes through
    // path, offset and size instead.
    std::vector<uint8_t> pixels;
    const char* path = "";
    uint32_t offset = 0, size = 0;

    // Lays the fields out in the order the reader consumes them. Tests compare the length of the
    // result with what ReadObject returns, so a field added, dropped or moved here has to match
    // the class's own transfer order.
    std::vector<uint8_t> Build() const
    {
        Bytes e;
        e.Str("cubes").U32(4).U8(0).Align();
        e.U32(width).U32(count).U32(format).U32(mipCount).U32(dataSize);
        // Of these six sampler settings the fourth is the one a test can vary through wrapU; the
        // others are fixed.
        e.U32(1).U32(1).F32(0.0f).U32(wrapU).U32(0).U32(0);
        // The readable flag takes a single byte, so Align pads after it before the pixel count is
        // written.
        e.U32(colorSpace).U8(readable).Align();
        // The length prefix is the real number of pixel bytes, not dataSize. The padding after the
        // bytes matters for payloads whose length is not a multiple of the alignment.
        e.U32((uint32_t)pixels.size()).Raw(pixels).Align();
        e.U32(offset).U32(size).Str(path);
        return e.b;
    }
};

// The devices and the capability record are process-wide, so each test gets them set up afresh and
// put back afterwards. Tests read results from the recorder's log and from LogCapture, and leave
// the destruction of textures made with Make to the fixture.
class CubemapTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the fixture. Devices and capabilities are not touched
    // here, since SetUp installs them again for each test.
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
    }
    void SetUp() override
    {
        // The real and the current device are the same recorder, so uploads reach the log directly
        // on the calling thread. The render thread test replaces both and puts this one back
        // before it ends.
        SetRealGfxDevice(&m_Device);
        SetGfxDevice(&m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        // Copied before the first change below, so that TearDown can undo both these values and
        // whatever a test body alters later.
        m_Saved = caps;
        caps.npotSupport = 2;
        caps.maxTextureSize = 4096;
        // This limit and the slice limit below appear in expected messages: 2048 as the largest
        // side, and 64 slices / 6 faces = 10 cubes, rounded down, as the largest count. Changing
        // either means changing those strings.
        caps.maxCubemapSize = 2048;
        caps.maxTextureArraySlices = 64;
        caps.shaderCaps |= kShaderCapCubeArrays | kShaderCapTextureArrays;
        caps.has3DTexture = true;
        Texture::ResetStaticStateForTests();
    }
    void TearDown() override
    {
        // The textures go first, while the recorder is still installed for any device call their
        // destruction makes.
        for (Texture* t : m_Textures)
            DestroySingleObject(t);
        GetGraphicsCaps() = m_Saved;
        // m_Device dies with the fixture, so neither global may keep pointing at it.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    // Creates a texture and hands its ownership to the fixture through m_Textures. A test must not
    // destroy the returned object itself, or TearDown would destroy it a second time.
    template<class T>
    T& Make()
    {
        T* t;
        // CubemapArray has no registered class name, and it is created through its own function
        // rather than the generic template.
        if constexpr (std::is_same_v<T, CubemapArray>)
            t = CreateCubemapArrayObject(kAwakeFromLoadAfterClone, kMemBaseObject);
        else
            t = CreateObjectFromCode<T>();
        EXPECT_NE(nullptr, t);
        m_Textures.push_back(t);
        return *t;
    }
    // Returns the recorded calls that start with the prefix, in call order. The prefix has to be
    // chosen with care: "UploadTextureCube(" leaves out array uploads, while "UploadTextureCube"
    // without the bracket would match those too.
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : m_Device.log)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    // Builds the line the recorder logs for an upload: name, texture id, byte count, checksum,
    // then the integer arguments. Pixels are thus compared by length and checksum, and a test can
    // state a whole call, arguments included, as one string.
    static std::string Call(const char* name, TextureID id, const void* data, size_t size, std::initializer_list<int> rest)
    {
        // Large enough for the longest head used here: "UploadTextureCubeArray(" has 23
        // characters, and a 10-digit id, a 20-digit size, the fixed text and 8 hex digits bring it
        // to 74.
        char buf[96];
        snprintf(buf, sizeof(buf), "%s(%u, %zu bytes sum %08x", name, id, size, RecordingGfxDevice::Checksum(data, size));
        std::string line = buf;
        for (int v : rest)
            line += ", " + std::to_string(v);
        return line + ")";
    }
    // A 2 x 2 RGBA32 cube (no mips) whose face f holds texels (f, x, y, 200).
    Cubemap& MakeCube(int size = 2)
    {
        Cubemap& cube = Make<Cubemap>();
        EXPECT_TRUE(cube.Initialize(size, size, TextureFormat::RGBA32, 0, 6, -1));
        SharedTextureData* faces = cube.GetSharedTextureData();
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < size * size; ++i)
            {
                // i counts texels row by row, so i % size is the column and i / size the row. For
                // size 2, i = 3 lands at byte 12 of the face and holds (f, 1, 1, 200).
                uint8_t* p = faces->GetImageData(f) + i * 4;
                p[0] = (uint8_t)f, p[1] = (uint8_t)(i % size), p[2] = (uint8_t)(i / size), p[3] = 200;
            }
        return cube;
    }

    RecordingGfxDevice m_Device;
    // The capability record as it was before SetUp changed it.
    GraphicsCaps m_Saved;
    // The textures this fixture owns, in creation order. Besides Make, a test may add an object it
    // loaded by other means.
    std::vector<Texture*> m_Textures;
};
}

// ------------------------------------------------------------------------------------------
// CubemapArray

TEST_F(CubemapTest, ArrayInitializeSizesTheSlicesAndFillsThemWithOnes)
{
    CubemapArray& cubes = Make<CubemapArray>();
    // One cube is six slices of 4 * 4 * 4 = 64 bytes, which gives the 384 bytes checked below.
    ASSERT_TRUE(cubes.Initialize(4, 4, 1, TextureFormat::RGBA32, false));
    EXPECT_EQ(1, cubes.GetMipmapCount());
    EXPECT_EQ(64u, cubes.GetSliceSize());
    EXPECT_EQ(384u, cubes.GetDataSize());
    EXPECT_EQ(6, cubes.GetSliceCount());
    EXPECT_EQ(kTexDimCubeArray, cubes.GetDimension());
    // A new array is not left uninitialised: all its bytes are 0xFF, which is opaque white in
    // RGBA32.
    EXPECT_TRUE(std::all_of(cubes.GetData(), cubes.GetData() + 384, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_FLOAT_EQ(0.25f, cubes.GetTexelSize().x);
    EXPECT_FLOAT_EQ(0.25f, cubes.GetTexelSize().y);
    EXPECT_EQ(384u, cubes.GetRuntimeMemorySize());

    // A second Initialize on the same object replaces shape and buffer. With mips a slice holds 4
    // x 4, 2 x 2 and 1 x 1 texels, 21 * 4 = 84 bytes, and two cubes make twelve such slices.
    ASSERT_TRUE(cubes.Initialize(4, 4, 2, TextureFormat::RGBA32, true));
    EXPECT_EQ(3, cubes.GetMipmapCount());
    EXPECT_EQ(CalculateImageMipMapSize(4, 4, TextureFormat::RGBA32, 3), cubes.GetSliceSize());
    EXPECT_EQ(12u * cubes.GetSliceSize(), cubes.GetDataSize());
    // The type record exists for code, but no file can name the class.
    EXPECT_STREQ("[UNREGISTERED]", cubes.GetType()->className);
    EXPECT_EQ(nullptr, GetClassRegistry().FindRTTIByName("CubemapArray"));
}

// A refusal by the range or format checks happens before anything is changed, so the old 2 x 2
// array stays whole. The 2 GB check comes later, after the new shape has been stored, and that is
// why its block below expects different leftovers.
TEST_F(CubemapTest, ArrayInitializeRefusesWithItsMessagesAndKeepsThePixels)
{
    struct Case
    {
        int width, height, count, format;
        const char* message;
    };
    // Each row breaks one limit. The row of 4096 x 4 is reported for its width and the row of 4 x
    // 4096 for its height.
    const Case cases[] = {
        {4, 4, 0, 4, "TextureCubeArray has out of range cubemap count (got 0 max supported 10)"},
        {4, 4, 11, 4, "TextureCubeArray has out of range cubemap count (got 11 max supported 10)"},
        {0, 4, 1, 4, "TextureCubeArray has out of range width (got 0 max supported 2048)"},
        {4096, 4, 1, 4, "TextureCubeArray has out of range width (got 4096 max supported 2048)"},
        {4, 4096, 1, 4, "TextureCubeArray has out of range height (got 4096 max supported 2048)"},
        {4, 4, 1, 999, "Invalid texture format (999) for TextureCubeArray"},
    };
    CubemapArray& cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes.Initialize(2, 2, 1, TextureFormat::RGBA32, false));
    for (const Case& c : cases)
    {
        // A fresh capture for each row keeps the expected count at one, however many rows came
        // before.
        LogCapture log;
        EXPECT_FALSE(cubes.Initialize(c.width, c.height, c.count, static_cast<TextureFormat>(c.format), false)) << c.message;
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(c.message).InstanceID(cubes.GetInstanceID()))) << c.message;
        // Still the shape from the accepted call above: 2 x 2 x 4 bytes x 6 faces = 96 bytes.
        EXPECT_EQ(2, cubes.GetDataWidth());
        EXPECT_EQ(96u, cubes.GetDataSize());
    }
    // The limits are raised so that the request passes the range checks and reaches the size
    // check. One 8192 x 8192 RGBA32 slice is 256 MB, and the twelve slices of two cubes come to 3
    // GB.
    GetGraphicsCaps().maxCubemapSize = 16384;
    GetGraphicsCaps().maxTextureArraySlices = 2048;
    {
        LogCapture log;
        EXPECT_FALSE(cubes.Initialize(8192, 8192, 2, TextureFormat::RGBA32, false));
        EXPECT_TRUE(log.Contains(kLogTypeError, "TextureCubeArray is too large; only support up to 2GB sizes"));
        // The new shape stays with the old buffer; nothing may read the buffer by that shape.
        EXPECT_EQ(8192, cubes.GetDataWidth());
        EXPECT_EQ(96u, cubes.GetDataSize());
        // Asking for a mip rebuild and an upload here would walk 8192 x 8192 slices over a 96-byte
        // buffer if the shape were believed. Both this and ExtractImage have to notice the
        // mismatch and do nothing.
        cubes.Apply(true);
        EXPECT_FALSE(cubes.IsUploaded());
        ImageRef image;
        EXPECT_FALSE(cubes.ExtractImage(&image, 0, false, 0));
    }
    // The same arguments were accepted at the start of the test, so the missing capability bit
    // alone causes this refusal.
    GetGraphicsCaps().shaderCaps &= ~kShaderCapCubeArrays;
    LogCapture log;
    EXPECT_FALSE(cubes.Initialize(2, 2, 1, TextureFormat::RGBA32, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, "TextureCubeArray is not supported on this platform/GPU"));
    EXPECT_EQ(96u, cubes.GetDataSize());
}

TEST_F(CubemapTest, ArrayApplyUploadsAndAnUnreadableArrayOnlyReappliesItsSettings)
{
    CubemapArray& cubes = Make<CubemapArray>();
    // Two cubes of 1 x 1 faces are twelve slices of one texel, 48 bytes in all.
    ASSERT_TRUE(cubes.Initialize(1, 1, 2, TextureFormat::RGBA32, false));
    std::vector<uint8_t> texels(48);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = (uint8_t)(i * 5);
    memcpy(cubes.GetData(), texels.data(), 48);
    // Must come before Apply: an unreadable array gives up its CPU buffer once the upload is done,
    // which the null data and zero size below confirm. The source bytes are kept in texels for the
    // comparison.
    cubes.SetIsReadable(false);
    cubes.Apply(false);
    // The expected call carries the face side 1 and the cube count 2, not the slice count 12.
    EXPECT_EQ(std::vector<std::string>{Call("UploadTextureCubeArray", cubes.GetTextureID(), texels.data(), 48, {1, 2, kGfxFormatRGBA32, 1, 0})},
              Lines("UploadTextureCubeArray"));
    EXPECT_TRUE(cubes.IsUploaded());
    EXPECT_EQ(nullptr, cubes.GetData());
    EXPECT_EQ(0u, cubes.GetDataSize());
    ImageRef image;
    EXPECT_FALSE(cubes.ExtractImage(&image, 0, false, 0));

    // Clearing the log separates this second request from the first upload. With the pixels gone
    // there is nothing to send, so no upload line may appear, yet the texture already on the
    // device stays usable.
    m_Device.log.clear();
    cubes.UploadToDevice();
    EXPECT_TRUE(Lines("UploadTextureCubeArray").empty());
    cubes.UnloadFromDevice(false);
    // The closing bracket is part of the prefix, so the id has to match in full.
    EXPECT_EQ(1u, Lines(("DeleteTexture(" + std::to_string(cubes.GetTextureID()) + ")").c_str()).size());
    EXPECT_FALSE(cubes.IsUploaded());
}

TEST_F(CubemapTest, ArrayMipRebuildAveragesEverySliceAndRefusesCompressedFormats)
{
    CubemapArray& cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes.Initialize(2, 2, 1, TextureFormat::RGBA32, true));
    // 2 x 2 plus 1 x 1 texels at 4 bytes each make 20 bytes, so mip 1 of each slice starts at byte
    // 16.
    const uint64_t slice = cubes.GetSliceSize();
    ASSERT_EQ(20u, slice);
    // Texel t of slice s gets the value s * 10 + t * 4 in all four channels. The base differs by
    // slice, so an average taken across slices, or written to the wrong one, would show.
    for (int s = 0; s < 6; ++s)
        for (int t = 0; t < 4; ++t)
            memset(cubes.GetData() + s * slice + t * 4, s * 10 + t * 4, 4);
    cubes.RebuildMipmaps();
    // Slice 0 averages 0, 4, 8 and 12 to 6, and slice 5 averages 50, 54, 58 and 62 to 56.
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(s * 10 + (0 + 4 + 8 + 12) / 4, cubes.GetData()[s * slice + 16]) << "slice " << s;

    CubemapArray& compressed = Make<CubemapArray>();
    ASSERT_TRUE(compressed.Initialize(8, 8, 1, TextureFormat::DXT1, true));
    // A copy of the whole buffer, since the refused rebuild must leave the existing mips as they
    // were, not just log its error.
    const std::vector<uint8_t> before(compressed.GetData(), compressed.GetData() + compressed.GetDataSize());
    LogCapture log;
    compressed.Apply(true);
    EXPECT_TRUE(log.Contains(kLogTypeError, "Rebuilding mipmaps of compressed CubemapArray textures is not supported"));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), compressed.GetData()));
}

TEST_F(CubemapTest, ArrayRecordsReadTheirSliceSizeAndWriteBackTheSameBytes)
{
    CubemapArrayRecord record;
    record.width = 4;
    record.count = 2;
    // Deliberately not what the shape needs: 4 x 4 RGBA32 with three mips takes 84 bytes a slice.
    // The expected slice size of 256 is 3072 / 12, which shows that it comes from the stored size
    // and the slice count.
    record.dataSize = 3072;
    record.mipCount = 3;
    record.pixels.resize(3072);
    for (size_t i = 0; i < record.pixels.size(); ++i)
        record.pixels[i] = (uint8_t)(i * 7);
    std::vector<uint8_t> bytes = record.Build();
    RawRecord raw{&bytes};
    WrittenData data;
    WriteRoutine(raw, "CubemapArray", data);
    CubemapArray& cubes = Make<CubemapArray>();
    // The return value is the number of bytes consumed. Equality with the record's length means
    // that no field was skipped and none was read twice.
    EXPECT_EQ(bytes.size(), ReadObject(cubes, data));
    EXPECT_EQ(3072u, cubes.GetDataSize());
    EXPECT_EQ(256u, cubes.GetSliceSize());
    EXPECT_EQ(12, cubes.GetSliceCount());
    EXPECT_EQ(3, cubes.GetMipmapCount());
    EXPECT_EQ(1, cubes.GetWrapModeU());
    EXPECT_EQ(1, cubes.GetStoredColorSpace());
    EXPECT_FLOAT_EQ(0.25f, cubes.GetTexelSize().y);
    ASSERT_NE(nullptr, cubes.GetData());
    EXPECT_TRUE(std::equal(record.pixels.begin(), record.pixels.end(), cubes.GetData()));

    WrittenData again;
    // Writing the object back must give the original bytes, so values the test does not check one
    // by one, including the padding, are covered as well.
    WriteObject(cubes, again);
    const dynamic_array<uint8_t> written = again.Bytes();
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));

    // No cubes: no slice size, whatever m_DataSize says.
    CubemapArrayRecord none = record;
    // With zero slices there is nothing to divide the stored size by, so the slice size must come
    // out as 0.
    none.count = 0;
    std::vector<uint8_t> noneBytes = none.Build();
    RawRecord noneRaw{&noneBytes};
    WrittenData noneData;
    WriteRoutine(noneRaw, "CubemapArray", noneData);
    CubemapArray& empty = Make<CubemapArray>();
    ReadObject(empty, noneData);
    EXPECT_EQ(0u, empty.GetSliceSize());
}

TEST_F(CubemapTest, AStreamedArrayRecordKeepsNoBufferUnlessReadableOrAsked)
{
    CubemapArrayRecord record;
    // The pixels live in another file: the record has an empty payload but names a path, an offset
    // and a size. The stated size of 384 still gives slices of 64 bytes.
    record.readable = false;
    record.path = "archive:/CAB-1.resS";
    record.offset = 128;
    record.size = 384;
    struct Case
    {
        bool readable;
        uint32_t flags;
        bool buffer;
    };
    // The three cases are: neither reason to keep a buffer, the readable flag alone, and bit 24 of
    // the read flags alone. Either reason suffices.
    for (const Case c : {Case{false, 0, false}, Case{true, 0, true}, Case{false, 1u << 24, true}})
    {
        CubemapArrayRecord r = record;
        r.readable = c.readable;
        std::vector<uint8_t> bytes = r.Build();
        RawRecord raw{&bytes};
        WrittenData data;
        WriteRoutine(raw, "CubemapArray", data);
        CubemapArray& cubes = Make<CubemapArray>();
        EXPECT_EQ(bytes.size(), ReadObject(cubes, data, c.flags));
        EXPECT_EQ(c.buffer, cubes.GetData() != nullptr) << c.readable << " " << c.flags;
        // Zero even where a buffer exists, because the record itself brought no pixel bytes. A
        // non-null GetData() therefore does not mean that the data size is set.
        EXPECT_EQ(0u, cubes.GetDataSize());
        EXPECT_EQ(64u, cubes.GetSliceSize());
        EXPECT_EQ("archive:/CAB-1.resS", std::string(cubes.GetStreamData().path.c_str()));
        EXPECT_EQ(128u, cubes.GetStreamData().offset);
    }
}

TEST_F(CubemapTest, AnArrayRecordShorterThanItsSlicesIsNotUploaded)
{
    CubemapArrayRecord record;
    record.pixels.resize(200); // m_DataSize says 384: six slices of 64 bytes
    std::vector<uint8_t> bytes = record.Build();
    RawRecord raw{&bytes};
    WrittenData data;
    WriteRoutine(raw, "CubemapArray", data);
    CubemapArray& cubes = Make<CubemapArray>();
    ReadObject(cubes, data);
    EXPECT_EQ(64u, cubes.GetSliceSize());
    // Opened after the read, so the counted error is the one raised by AwakeFromLoad. The slice
    // size was taken from the stated 384 bytes, and the shortfall is found when the upload is due.
    LogCapture log;
    cubes.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(Lines("UploadTextureCubeArray").empty());
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("200 bytes of pixel data do not hold 6 slices of 64 bytes")));
}

// Reading is where a bad shape must be stopped. A refused record leaves an empty object that later
// calls can handle quietly, while an accepted one goes on to upload.
TEST_F(CubemapTest, HostileArrayRecordShapesAreRefusedOnRead)
{
    struct Case
    {
        const char* what;
        int width, count, format, mipCount;
        size_t pixelBytes;
        const char* error; // null: accepted
    };
    // The full chain of a 4 x 4 face is 3 mips, 84 bytes a slice and 504 for the cube, so a fourth
    // mip is the first refused. The rows with format 63 use one byte for each 1 x 1 face, which
    // keeps the buffers small at the slice limit.
    const Case cases[] = {
        {"full chain", 4, 1, 4, 3, 504, nullptr},
        {"one mip past the chain", 4, 1, 4, 4, 504, "TextureCubeArray 'cubes': 4 mips are not within the 1 to 3 of its size"},
        {"mip count 2^31 - 1", 4, 1, 4, 0x7FFFFFFF, 384, "TextureCubeArray 'cubes': 2147483647 mips are not within the 1 to 3 of its size"},
        // 2730 cubes are 16380 faces, the most below the slice limit; 2731 are 16386.
        {"most cubes", 1, 2730, 63, 1, 16380, nullptr},
        {"one cube too many", 1, 2731, 63, 1, 16386, "TextureCubeArray 'cubes': size 1x1 with 16386 slices is out of range (sides 1 to 16384)"},
        // Six times 2^31 - 1 faces wrapped in 32 bits.
        {"cube count 2^31 - 1", 4, 0x7FFFFFFF, 4, 1, 384, "TextureCubeArray 'cubes': size 4x4 with 12884901882 slices is out of range (sides 1 to 16384)"},
        {"no cubes", 4, 0, 4, 1, 384, "TextureCubeArray 'cubes': size 4x4 with 0 slices is out of range (sides 1 to 16384)"},
        {"width 2^31 - 1", 0x7FFFFFFF, 1, 4, 1, 384, "TextureCubeArray 'cubes': size 2147483647x2147483647 with 6 slices is out of range (sides 1 to 16384)"},
        {"unassigned format", 4, 1, 36, 1, 384, "Invalid texture format (36) for TextureCubeArray"},
    };
    for (const Case& c : cases)
    {
        CubemapArrayRecord r;
        r.width = c.width;
        r.count = c.count;
        r.format = c.format;
        r.mipCount = c.mipCount;
        // Payload and stated size agree in each row, so a refusal comes from the shape or the
        // format and not from missing bytes.
        r.pixels.assign(c.pixelBytes, 0x5A);
        r.dataSize = (uint32_t)c.pixelBytes;
        std::vector<uint8_t> bytes = r.Build();
        RawRecord raw{&bytes};
        WrittenData data;
        WriteRoutine(raw, "CubemapArray", data);
        CubemapArray& cubes = Make<CubemapArray>();
        // The rows share one recorder, so uploads of earlier rows are dropped here.
        m_Device.log.clear();
        {
            LogCapture log;
            // A refused record is still consumed to its end; the refusal does not cut the read
            // short.
            EXPECT_EQ(bytes.size(), ReadObject(cubes, data)) << c.what;
            if (c.error != nullptr)
            {
                EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(c.error))) << c.what;
            }
            // Counts errors of any text, so a refused record gives exactly one and an accepted
            // record none.
            EXPECT_EQ(c.error != nullptr ? 1u : 0u, log.Count(LogExpectation().Type(kLogTypeError))) << c.what;
        }
        // A second capture, because the refusal was already reported during the read.
        // AwakeFromLoad on the emptied object must not complain again.
        LogCapture later;
        cubes.AwakeFromLoad(kAwakeFromLoadDefault);
        if (c.error != nullptr)
        {
            EXPECT_EQ(nullptr, cubes.GetData()) << c.what;
            EXPECT_EQ(0u, cubes.GetSliceSize()) << c.what;
            EXPECT_EQ(0, cubes.GetSliceCount()) << c.what;
            EXPECT_TRUE(Lines("UploadTextureCubeArray").empty()) << c.what;
            EXPECT_EQ(0u, later.Count(LogExpectation().Type(kLogTypeError))) << c.what;
        }
        else
        {
            // For example 504 / 6 = 84 for the full chain, and 16380 / 16380 = 1 for the largest
            // cube count.
            EXPECT_EQ(uint64_t(c.pixelBytes) / (6u * uint64_t(c.count)), cubes.GetSliceSize()) << c.what;
            EXPECT_EQ(6 * c.count, cubes.GetSliceCount()) << c.what;
            EXPECT_EQ(1u, Lines("UploadTextureCubeArray").size()) << c.what;
        }
    }
}

// ------------------------------------------------------------------------------------------
// Cubemap

TEST_F(CubemapTest, InitializeWantsSquareFacesAndNpotSupportForOtherSizes)
{
    Cubemap& cube = Make<Cubemap>();
    {
        // The square check applies to two power-of-two sides as well: 256 x 128 fails although
        // full NPOT support is set at this point.
        LogCapture log;
        EXPECT_FALSE(cube.Initialize(256, 128, TextureFormat::RGBA32, 0, 6, -1));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Cubemap faces must be square").InstanceID(cube.GetInstanceID())));
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    // Level 1 is partial support: a 96 x 96 cube is accepted without mips and refused with them.
    // Level 2, the fixture's default, is full support, and level 0 refuses the size even without
    // mips.
    caps.npotSupport = 1;
    EXPECT_TRUE(cube.Initialize(96, 96, TextureFormat::RGBA32, 0, 1, 1));
    EXPECT_EQ(6, cube.GetImageCount()) << "six faces whatever the image count asked";
    EXPECT_EQ(96, cube.GetDataWidth());
    {
        LogCapture log;
        EXPECT_FALSE(cube.Initialize(96, 96, TextureFormat::RGBA32, kTexFlagMipChain, 6, 7)); // mips need full support
        EXPECT_TRUE(log.Contains(kLogTypeError, "NPOT Cubemaps are not supported"));
    }
    caps.npotSupport = 0;
    LogCapture log;
    EXPECT_FALSE(cube.Initialize(96, 96, TextureFormat::RGBA32, 0, 6, 1));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("NPOT Cubemaps are not supported")));
    // A power-of-two size does not depend on NPOT support. The chain 64, 32, 16, 8, 4, 2, 1 has 7
    // levels.
    EXPECT_TRUE(cube.Initialize(64, 64, TextureFormat::RGBA32, kTexFlagMipChain, 6, -1));
    EXPECT_EQ(7, cube.GetMipmapCount());
    EXPECT_EQ(kTexDimCUBE, cube.GetDimension());
    EXPECT_EQ(6, cube.GetSliceCount());
}

TEST_F(CubemapTest, UploadSendsTheSixFacesAndClampsTheWrapModes)
{
    Cubemap& cube = MakeCube();
    // Three different modes, none of them 1, so each axis must be changed on its own to pass the
    // checks after the upload.
    cube.GetSettings().m_WrapU = 0;
    cube.GetSettings().m_WrapV = 2;
    cube.GetSettings().m_WrapW = 3;
    cube.SetName("sky");
    // Copied before the upload, so the expected bytes do not depend on what UploadImage does to
    // the cube's own block.
    const std::vector<uint8_t> faces(cube.GetSharedTextureData()->GetData(), cube.GetSharedTextureData()->GetData() + 96);
    m_Device.log.clear();
    cube.UploadImage();
    // 96 bytes are six faces of 16, the first integer; the side 2, the format, one mip and the
    // flags follow.
    EXPECT_EQ(std::vector<std::string>{Call("UploadTextureCube", cube.GetTextureID(), faces.data(), 96, {16, 2, kGfxFormatRGBA32, 1, 1})},
              Lines("UploadTextureCube("));
    EXPECT_EQ(1, cube.GetSettings().m_WrapU);
    EXPECT_EQ(1, cube.GetSettings().m_WrapV);
    EXPECT_EQ(1, cube.GetSettings().m_WrapW);
    EXPECT_TRUE(cube.IsUploaded());
    // After the upload the texture can be found again from its device id.
    EXPECT_EQ(&cube, Texture::FindTextureByID(cube.GetTextureID()));
    EXPECT_EQ(1u, Lines(("SetTextureName(" + std::to_string(cube.GetTextureID()) + ", sky)").c_str()).size());
    EXPECT_NE(nullptr, cube.GetSharedTextureData()) << "readable: the faces stay";

    // Another pixel form goes converted to RGBA32, face by face.
    Cubemap& alpha = Make<Cubemap>();
    // Each face is one 3-byte texel, and conversion adds an alpha of 255. Face 5 goes from (50,
    // 110, 170) to (50, 110, 170, 255), and the six faces grow from 18 to 24 bytes.
    ASSERT_TRUE(alpha.Initialize(1, 1, TextureFormat::RGB24, 0, 6, -1));
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 3; ++c)
            alpha.GetSharedTextureData()->GetImageData(f)[c] = (uint8_t)(10 * f + 60 * c);
    alpha.SetIsReadable(false);
    alpha.UploadImage();
    std::vector<uint8_t> expected;
    for (int f = 0; f < 6; ++f)
        expected.insert(expected.end(), {(uint8_t)(10 * f), (uint8_t)(10 * f + 60), (uint8_t)(10 * f + 120), 255});
    EXPECT_EQ(1u, Lines(Call("UploadTextureCube", alpha.GetTextureID(), expected.data(), 24, {4, 1, kGfxFormatRGBA32, 1, 1}).c_str()).size())
        << ::testing::PrintToString(Lines("UploadTextureCube("));
    EXPECT_EQ(nullptr, alpha.GetSharedTextureData()) << "not readable: the faces are dropped";
}

namespace
{
// Notes the thread of each texture operation it runs.
class ThreadNotingDevice : public RecordingGfxDevice
{
public:
    // Appended to on whichever thread runs the call, without a lock. Read it after the client that
    // drives this device is gone.
    std::vector<std::thread::id> threads;
    void UploadTextureCube(TextureID texture, GfxBytes data, int faceDataSize, int size, int format, int mipCount, uint32_t flags) override
    {
        // Notes the thread first and then forwards, so the log keeps the same form as with the
        // plain recorder and can be compared with Call.
        threads.push_back(std::this_thread::get_id());
        RecordingGfxDevice::UploadTextureCube(texture, data, faceDataSize, size, format, mipCount, flags);
    }
    void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) override
    {
        threads.push_back(std::this_thread::get_id());
        RecordingGfxDevice::SetTextureParams(texture, params);
    }
    void SetTextureName(TextureID texture, const char* name) override
    {
        threads.push_back(std::this_thread::get_id());
        RecordingGfxDevice::SetTextureName(texture, name);
    }
};
}

// With a render thread the real device belongs to it: a cube uploaded on the main thread reaches
// the device through the client, on the render thread, with the same bytes as a direct upload.
TEST_F(CubemapTest, WithARenderThreadTheUploadRunsOnItThroughTheClient)
{
    GfxTestWatchdog watchdog("CubemapTest.RenderThread");
    ThreadNotingDevice real;
    // Installed as the real device for as long as the client drives it. The fixture's recorder is
    // put back below, before TearDown destroys the cube.
    SetRealGfxDevice(&real);
    std::vector<uint8_t> faces;
    TextureID id = 0;
    {
        // The inner scope ends the client before real.log and real.threads are read. The id and
        // the pixels are copied to variables outside it for the later comparison.
        GfxDeviceClient client(&real, true, 64 * 1024);
        SetGfxDevice(&client);
        Cubemap& cube = MakeCube();
        cube.SetName("sky");
        faces.assign(cube.GetSharedTextureData()->GetData(), cube.GetSharedTextureData()->GetData() + 96);
        id = cube.GetTextureID();
        cube.UploadImage();
        // Waits for the queued upload to be carried out before the client is replaced and
        // destroyed.
        client.FinishRendering();
        // Must come before the scope closes, or the current device would point at a destroyed
        // client.
        SetGfxDevice(&m_Device);
    }
    SetRealGfxDevice(&m_Device);
    std::vector<std::string> uploads;
    // Lines() searches the fixture's recorder, so the same prefix filter is repeated here over
    // this device's log.
    for (const std::string& line : real.log)
        if (line.rfind("UploadTextureCube(", 0) == 0)
            uploads.push_back(line);
    EXPECT_EQ(std::vector<std::string>{Call("UploadTextureCube", id, faces.data(), 96, {16, 2, kGfxFormatRGBA32, 1, 1})}, uploads);
    EXPECT_NE(real.log.end(), std::find(real.log.begin(), real.log.end(), "SetTextureName(" + std::to_string(id) + ", sky)"));
    // Without this check the loop below would pass on an empty list. It also shows that the
    // sampler settings and the name travel the same way as the pixels.
    ASSERT_GE(real.threads.size(), 3u) << "the upload, its sampler settings and its name";
    for (std::thread::id thread : real.threads)
        EXPECT_NE(std::this_thread::get_id(), thread) << "a texture operation ran on the main thread beside the render thread";
}

TEST_F(CubemapTest, UploadOfABlockWithoutSixFacesIsReportedAndNotSent)
{
    Cubemap& cube = MakeCube();
    // A block with one 2 x 2 image instead of six. It is square, so the face count alone makes the
    // upload fail.
    SharedTextureData* single = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 2, 2, TextureFormat::RGBA32, 16, 1, 1, SharedTextureData::kAllocateBytes);
    cube.SetSharedTextureData(nullptr);
    cube.SetSharedTextureData(single);
    // The cube holds its own reference by now, so the test gives up the one it got on creation.
    single->Release();
    LogCapture log;
    cube.UploadImage();
    EXPECT_TRUE(log.Contains(kLogTypeError, "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
    EXPECT_TRUE(Lines("UploadTextureCube(").empty());
    log.Clear();
    cube.GetSharedTextureData(); // still the single image
    Cubemap& mipped = Make<Cubemap>();
    ASSERT_TRUE(mipped.Initialize(4, 4, TextureFormat::RGBA32, kTexFlagMipChain, 6, -1));
    // Having no block at all is treated like having the wrong number of faces: an error is logged
    // and nothing is dereferenced.
    mipped.SetSharedTextureData(nullptr);
    mipped.RebuildMipmaps();
    EXPECT_TRUE(log.Contains(kLogTypeError, "Cubemap must have 6 faces"));
}

TEST_F(CubemapTest, MipRebuildAveragesEachFaceAndRefusesCompressedCubes)
{
    Cubemap& cube = Make<Cubemap>();
    ASSERT_TRUE(cube.Initialize(2, 2, TextureFormat::RGBA32, kTexFlagMipChain, 6, -1));
    SharedTextureData* faces = cube.GetSharedTextureData();
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < 4; ++t)
            memset(faces->GetImageData(f) + t * 4, f * 20 + t * 8, 4);
    cube.RebuildMipmaps();
    // Mip 1 starts at byte 16, after four texels of 4 bytes. Face 0 averages 0, 8, 16 and 24 to
    // 12, and face 5 gives 100 + 12 = 112.
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(f * 20 + (0 + 8 + 16 + 24) / 4, cube.GetSharedTextureData()->GetImageData(f)[16]) << "face " << f;

    Cubemap& compressed = Make<Cubemap>();
    ASSERT_TRUE(compressed.Initialize(8, 8, TextureFormat::DXT1, kTexFlagMipChain, 6, -1));
    LogCapture log;
    compressed.RebuildMipmaps();
    EXPECT_TRUE(log.Contains(kLogTypeError, "Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(CubemapTest, TheStreamedRequestDescribesAllFacesAndClamps)
{
    // Six faces of 4 * 4 * 4 = 64 bytes, so the request must cover 384 bytes starting at the
    // stream's offset.
    Cubemap& cube = MakeCube(4);
    cube.GetStreamData().path = "archive:/CAB-2.resS";
    cube.GetStreamData().offset = 4096;
    cube.GetSettings().m_WrapU = 0;
    TextureUploadCommand request;
    cube.BuildAsyncUploadCommand(request, 0);
    EXPECT_EQ(static_cast<int>(TextureFormat::RGBA32), request.format);
    EXPECT_EQ(4096u, request.offset);
    EXPECT_EQ(6u * 64u, request.dataSize);
    EXPECT_EQ(6, request.imageCount);
    EXPECT_EQ(4, request.width);
    // The wrap modes sit in two bits each from bits 25, 27 and 29 of the packed settings. All must
    // read 1 although m_WrapU was set to 0, so the clamping has to happen before the settings are
    // packed.
    EXPECT_EQ(1u, (request.packedSettings >> 25) & 3u);
    EXPECT_EQ(1u, (request.packedSettings >> 27) & 3u);
    EXPECT_EQ(1u, (request.packedSettings >> 29) & 3u);
    EXPECT_EQ(4u, (request.packedSettings >> 14) & 0xFu) << "dimension cube";
    EXPECT_EQ(1, cube.GetWrapModeU());
    // Building the command is enough to mark the cube as uploaded.
    EXPECT_TRUE(cube.IsUploaded());
}

TEST_F(CubemapTest, ACubemapRecordKeepsItsFacesAndItsSourceReferencesInOrder)
{
    Cubemap& cube = MakeCube();
    Texture2D& a = Make<Texture2D>();
    Texture2D& b = Make<Texture2D>();
    // Two references at uneven positions with nulls between them, so a reader that dropped nulls
    // or changed the order would be caught.
    cube.GetSourceTextures()[1] = PPtr<Texture2D>(&a);
    cube.GetSourceTextures()[4] = PPtr<Texture2D>(&b);
    // A seventh entry, one more than a new cubemap holds, shows that the length is stored with the
    // record and is not fixed at six.
    cube.GetSourceTextures().push_back(PPtr<Texture2D>());
    WrittenData data;
    WriteObject(cube, data);

    Cubemap& back = Make<Cubemap>();
    ASSERT_EQ(6u, back.GetSourceTextures().size()) << "a new cubemap holds six null references";
    EXPECT_EQ(data.Size(), ReadObject(back, data));
    // The list read replaces the six initial nulls; appending to them would give 13 entries.
    ASSERT_EQ(7u, back.GetSourceTextures().size());
    for (size_t i = 0; i < 7; ++i)
    {
        const InstanceID expected = i == 1 ? a.GetInstanceID() : i == 4 ? b.GetInstanceID() : kInstanceIDNone;
        EXPECT_EQ(expected, back.GetSourceTextures()[i].GetInstanceID()) << i;
    }
    ASSERT_NE(nullptr, back.GetSharedTextureData());
    EXPECT_EQ(6, back.GetSharedTextureData()->GetImageCount());
    EXPECT_EQ(0, memcmp(cube.GetSharedTextureData()->GetData(), back.GetSharedTextureData()->GetData(), 96));
    back.AwakeFromLoad(kAwakeFromLoadDefault);
    // Neither building the first cube nor writing and reading it uploads anything, so the one line
    // comes from waking the copy.
    EXPECT_EQ(1u, Lines("UploadTextureCube(").size());
}

// ------------------------------------------------------------------------------------------
// Crunched data

TEST_F(CubemapTest, DecrunchingGivesTheStreamsBlocksAndReportsBadData)
{
    // Two levels of a 8 x 8 DXT1 texture: four blocks, then one; each block's bytes differ.
    std::vector<uint8_t> level0(32), level1(8);
    for (size_t i = 0; i < level0.size(); ++i)
        level0[i] = (uint8_t)(i * 3 + 1);
    for (size_t i = 0; i < level1.size(); ++i)
        level1[i] = (uint8_t)(200 - i);
    const void* levels[2] = {level0.data(), level1.data()};
    std::vector<uint8_t> stream;
    // The stream holds two levels of one face. The third level and beyond are left out on purpose,
    // for the check on zeroed levels below.
    ASSERT_TRUE(CrunchEncodeStream(8, 8, 2, 1, 0, 1, levels, stream));

    // The image size of a crunched block is the length of its stream, since it cannot be worked
    // out from width, height and format.
    SharedTextureData* source = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 8, 8, TextureFormat::DXT1Crunched, stream.size(), 1, 2,
                                                                          SharedTextureData::kAllocateBytes);
    memcpy(source->GetData(), stream.data(), stream.size());
    // Created without a shape: DecrunchTextureData gives it format, size and mip count from the
    // source.
    SharedTextureData* destination = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture);
    ASSERT_TRUE(DecrunchTextureData(*destination, *source));
    EXPECT_EQ(TextureFormat::DXT1, destination->GetFormat());
    EXPECT_EQ(8, destination->GetWidth());
    EXPECT_EQ(2, destination->GetMipCount());
    EXPECT_EQ(1, destination->GetImageCount());
    // Room for the whole chain of level 0 (8 x 8, 4 x 4, 2 x 2, 1 x 1: 32 + 8 + 8 + 8 bytes); the
    // levels the stream does not carry stay zero.
    ASSERT_EQ(56u, destination->GetImageSize());
    EXPECT_TRUE(std::equal(level0.begin(), level0.end(), destination->GetData()));
    EXPECT_TRUE(std::equal(level1.begin(), level1.end(), destination->GetData() + 32));
    EXPECT_TRUE(std::all_of(destination->GetData() + 40, destination->GetData() + 56, [](uint8_t b) { return b == 0; }));

    // Overwrites the head of the stream in place. The earlier result is unaffected, since
    // destination holds its own pixels.
    memset(source->GetData(), 0x5A, 8); // no longer a stream
    LogCapture log;
    SharedTextureData* failed = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture);
    EXPECT_FALSE(DecrunchTextureData(*failed, *source));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Decrunching failed."));
    // All three blocks were created by this test and never handed to a texture, so it has to
    // release them itself, the failed one included.
    failed->Release();
    destination->Release();
    source->Release();
}

TEST_F(CubemapTest, ACrunchedCubeIsDecrunchedFaceByFaceBeforeItsUpload)
{
    // Six 4 x 4 ETC1 faces, each one block in individual mode with both halves of the 4-bit
    // colour (r, g, b), codeword table 0 and every pixel index 0: each texel is the colour
    // widened to 8 bits plus 2 (the table's first modifier), clamped.
    const uint8_t colours[6][3] = {{15, 0, 8}, {0, 15, 3}, {2, 4, 15}, {15, 15, 0}, {6, 10, 12}, {9, 1, 5}};
    std::vector<std::vector<uint8_t>> blocks(6, std::vector<uint8_t>(8, 0));
    const void* faces[6];
    for (int f = 0; f < 6; ++f)
    {
        // Repeating the 4-bit value in both halves of the byte is also how it widens to 8 bits: 8
        // becomes 0x88 = 136, and 15 becomes 0xFF.
        for (int c = 0; c < 3; ++c)
            blocks[f][c] = (uint8_t)(colours[f][c] << 4 | colours[f][c]);
        faces[f] = blocks[f].data();
    }
    std::vector<uint8_t> stream;
    ASSERT_TRUE(CrunchEncodeStream(4, 4, 1, 6, 10, 1, faces, stream));

    Cubemap& cube = Make<Cubemap>();
    ASSERT_TRUE(cube.Initialize(4, 4, TextureFormat::ETC_RGB4Crunched, 0, 6, 1));
    // One block holds the stream of all six faces, and it takes the place of the block that
    // Initialize made.
    SharedTextureData* crunched = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 4, 4, TextureFormat::ETC_RGB4Crunched, stream.size(), 6, 1,
                                                                            SharedTextureData::kAllocateBytes);
    memcpy(crunched->GetData(), stream.data(), stream.size());
    cube.SetSharedTextureData(nullptr);
    ASSERT_TRUE(cube.SetSharedTextureData(crunched));
    crunched->Release();
    m_Device.log.clear();
    cube.UploadImage();

    std::vector<uint8_t> expected;
    for (int f = 0; f < 6; ++f)
    {
        uint8_t rgba[4] = {0, 0, 0, 255};
        // With the modifier of 2, a channel of 8 ends at 138, 0 ends at 2, and 15 would be 257 and
        // is held at 255.
        for (int c = 0; c < 3; ++c)
            rgba[c] = (uint8_t)std::min(255, (colours[f][c] << 4 | colours[f][c]) + 2);
        // Each face has one colour for its 16 texels, so a face is 64 bytes, matching the face
        // size in the expected call.
        for (int t = 0; t < 16; ++t)
            expected.insert(expected.end(), rgba, rgba + 4);
    }
    // Flags 5 (crunched) lose bit 0 once the faces are unpacked.
    EXPECT_EQ(std::vector<std::string>{Call("UploadTextureCube", cube.GetTextureID(), expected.data(), expected.size(), {64, 4, kGfxFormatRGBA32, 1, 4})},
              Lines("UploadTextureCube("));

    // A stream that does not unpack: reported, nothing uploaded, the block keeps one reference.
    Cubemap& broken = Make<Cubemap>();
    ASSERT_TRUE(broken.Initialize(4, 4, TextureFormat::ETC_RGB4Crunched, 0, 6, 1));
    // The block has the crunched format and six images, but its 64 bytes are no valid stream, so
    // the failure has to come from decrunching and not from the face check.
    SharedTextureData* garbage = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 4, 4, TextureFormat::ETC_RGB4Crunched, 64, 6, 1,
                                                                           SharedTextureData::kAllocateBytes | 1);
    broken.SetSharedTextureData(nullptr);
    ASSERT_TRUE(broken.SetSharedTextureData(garbage));
    garbage->Release();
    m_Device.log.clear();
    LogCapture log;
    broken.UploadImage();
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Decrunching failed.").InstanceID(broken.GetInstanceID())));
    EXPECT_TRUE(Lines("UploadTextureCube(").empty());
    EXPECT_FALSE(broken.IsUploaded());
    // The failed upload must neither drop the cube's block nor keep an extra reference to it.
    EXPECT_EQ(1, broken.GetSharedTextureData()->GetRefCount());
}

// ------------------------------------------------------------------------------------------
// Built-in defaults of the cube, volume and array dimensions

TEST_F(CubemapTest, BuiltinDefaultsOfEveryDimensionAreGreyAndMissingOnesStayEmpty)
{
    // Runs with the fixture's capabilities, which cover the volume and both array kinds.
    InitializeBuiltinTextures();
    struct Case
    {
        const char* name;
        int dimension;
        uint64_t bytes;
    };
    // Each default is a single RGBA texel for each slice: 4 bytes for the volume and the 2D array,
    // and 6 * 4 = 24 for the cube array.
    for (const Case c : {Case{"ZolvaDefault3D", kTexDim3D, 4}, Case{"ZolvaDefault2DArray", kTexDim2DArray, 4}, Case{"ZolvaDefaultCubeArray", kTexDimCubeArray, 24}})
    {
        Texture* found = GetBuiltinTextureByName(c.name);
        ASSERT_NE(nullptr, found) << c.name;
        ASSERT_EQ(c.dimension, found->GetDimension());
        PixelBufferTexture* t = static_cast<PixelBufferTexture*>(found); // the three buffer-backed dimensions
        EXPECT_EQ(61, t->GetHideFlags());
        ASSERT_EQ(c.bytes, t->GetDataSize()) << c.name;
        EXPECT_TRUE(std::all_of(t->GetData(), t->GetData() + c.bytes, [](uint8_t v) { return v == 128; })) << c.name;
        EXPECT_TRUE(t->IsUploaded()) << c.name;
    }
    Texture* mask = GetBuiltinTextureByName("ZolvaDitherMask3D");
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(16, mask->GetSliceCount());
    EXPECT_EQ(kTexFilterNearest, mask->GetFilterMode());
    // The first set has to go before the capabilities change, so the second
    // InitializeBuiltinTextures builds from nothing and a null lookup cannot be confused with a
    // leftover.
    CleanupBuiltinTextures();

    GraphicsCaps& caps = GetGraphicsCaps();
    // Takes away volume textures here and both kinds of arrays on the next line. The names that
    // need them must then look up as null instead of giving an unusable texture.
    caps.has3DTexture = false;
    caps.shaderCaps &= ~(kShaderCapCubeArrays | kShaderCapTextureArrays);
    InitializeBuiltinTextures();
    for (const char* name : {"ZolvaDefault3D", "ZolvaDefault2DArray", "ZolvaDefaultCubeArray", "ZolvaDitherMask3D"})
        EXPECT_EQ(nullptr, GetBuiltinTextureByName(name)) << name;
    // The plain cube needs none of the removed capabilities, so it must still be there.
    ASSERT_NE(nullptr, GetBuiltinTextureByName("ZolvaDefaultCube"));
    EXPECT_EQ(kTexDimCUBE, GetBuiltinTextureByName("ZolvaDefaultCube")->GetDimension());
    CleanupBuiltinTextures();
}

// ------------------------------------------------------------------------------------------
// The content builder's sample cubemap, as the player reads it

TEST_F(CubemapTest, TheSampleCubemapLoadsWithItsFacesAndNoError)
{
    // The persistent manager is shared by the process. It is created here if there is none yet,
    // and cleaned up at the end under the same condition.
    const bool ownManager = GetPersistentManagerPtr() == nullptr;
    if (ownManager)
        InitPathNamePersistentManager();
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "src");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // builder reads it. The settings name one scene and level0.txt supplies its content.
    std::ofstream(folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/A.zolva\n";
    std::ofstream(folder / "src/level0.txt") << "A - 0 0 0\n";
    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildPlayerData(folder / "src", folder / "Data", &error)) << error;

    // Opened before the object is looked up, so errors raised while it loads are counted.
    LogCapture log;
    const std::string path = folder / "Data/sharedassets0.assets";
    const InstanceID id = GetPersistentManager().GetInstanceIDFromPathAndPathID(path.c_str(), ContentBuilder::kSampleCubemapPathID);
    // The id alone loads nothing the test can use: going through the PPtr brings the object in
    // from the file. The cast gives null if the object there is not a Cubemap.
    Cubemap* sky = dynamic_zolva_cast<Cubemap>(PPtr<Object>(id).operator->());
    ASSERT_NE(nullptr, sky);
    m_Textures.push_back(sky); // destroyed with the test's textures
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    EXPECT_STREQ("SampleSky", sky->GetName());
    const int size = ContentBuilder::kSampleCubemapSize;
    EXPECT_EQ(size, sky->GetDataWidth());
    EXPECT_EQ(5, sky->GetMipmapCount());
    EXPECT_TRUE(sky->IsUploaded());
    // The comma after the id keeps id 1 from matching 12. One line means that loading uploaded the
    // cube once and nothing repeated it.
    EXPECT_EQ(1u, Lines(("UploadTextureCube(" + std::to_string(sky->GetTextureID()) + ",").c_str()).size());
    ASSERT_NE(nullptr, sky->GetSharedTextureData());
    for (int f = 0; f < 6; ++f)
    {
        ImageRef face;
        ASSERT_TRUE(sky->GetSharedTextureData()->GetImageReference(&face, f, 0));
        // Counted over the whole face and checked once, so a wrong face gives one failure with a
        // number rather than one for each texel.
        int mismatches = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const ColorRGBA32 e = ContentBuilder::SampleCubemapFaceTexel(f, x, y);
                const uint8_t* p = face.GetRowPtr(y) + x * 4;
                // The comparison adds 1 if at least one channel differs, so a texel counts once
                // however many of its channels are wrong.
                mismatches += p[0] != e.r || p[1] != e.g || p[2] != e.b || p[3] != e.a;
            }
        EXPECT_EQ(0, mismatches) << "face " << f;
    }
    if (ownManager)
        CleanupPersistentManager();
}
