// Texture arrays and volumes against the device capabilities (process-wide): own process.
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureArrays.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using Bytes = SerializationTests::LayoutBytes;
using SerializationTests::RawRecord;

namespace
{
    // Passing position 0 to rfind makes it test the start of the line alone, so this is a
    // starts-with check. Callers stop at the part they care about, which leaves the rest of a
    // recorded line free to vary.
    bool LogHasPrefix(const std::vector<std::string>& log, const std::string& prefix)
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    // A Texture2DArray record (volume = false) or a Texture3D one, field by field from the layout.
    struct ArrayRecord
    {
        // Decides whether Build() writes the colour space, the one field the two layouts do not
        // share.
        bool volume = false;
        // The defaults describe a consistent array record: 2 x 2 texels of 4 bytes are 16 bytes a
        // slice, and three slices make the 48 of dataSize.
        int width = 2, height = 2, depth = 3, format = 4, mipCount = 1;
        // Written as given, never derived from pixels, so a test can store a size that disagrees
        // with the bytes that follow.
        uint32_t dataSize = 48;
        int filter = 0, wrapU = 1;
        int colorSpace = 1;
        bool readable = true;
        // Empty by default, which writes a length of zero and no bytes, the shape a streamed
        // record uses.
        std::vector<uint8_t> pixels;
        const char* path = "";
        uint32_t offset = 0, size = 0;

        std::vector<uint8_t> Build() const
        {
            Bytes e;
            // The name "layers" is what the refusal messages quote. The single byte after the
            // fallback format needs the Align, or every later field would be read from the wrong
            // offset.
            e.Str("layers").U32(4).U8(0).Align();
            // Signed values are stored as their 32-bit pattern, so a height of -2 reaches the
            // reader as -2 again.
            e.U32(width).U32(height).U32(depth).U32(format).U32(mipCount).U32(dataSize);
            e.U32(filter).U32(1).F32(0.0f).U32(wrapU).U32(0).U32(0);
            // A volume record goes straight from the texture settings to the readable flag.
            // Writing the colour space there would shift everything after it.
            if (!volume)
                e.U32(colorSpace);
            e.U8(readable).Align();
            // The count comes first because the reader needs it to know how many bytes follow.
            // Align covers counts such as 16385 that do not end on a boundary.
            e.U32((uint32_t)pixels.size()).Raw(pixels).Align();
            e.U32(offset).U32(size).Str(path);
            return e.b;
        }
    };

    // A Texture3D as version 1 stored it: "m_MipMap" in place of "m_MipCount".
    struct VolumeV1
    {
        DECLARE_SERIALIZE_NO_PPTR(Texture3D)
        core::string m_Name = "v1";
        int m_ForcedFallbackFormat = 4;
        bool m_DownscaleFallback = false;
        int m_Width = 4, m_Height = 4, m_Depth = 2, m_Format = 4;
        bool m_MipMap = true;
        // Zero until the test sets it from pixels.size(); it must be set before the record is
        // written.
        unsigned int m_DataSize = 0;
        TextureSettings m_TextureSettings;
        bool m_IsReadable = true;
        std::vector<uint8_t> pixels;
        StreamingInfo m_StreamData;
    };
    // The order of the calls is the stored layout. The test runs this one routine both to write
    // the bytes and to build the type tree, so the two cannot drift apart.
    template<class TransferFunction>
    void VolumeV1::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Name);
        TRANSFER(m_ForcedFallbackFormat);
        TRANSFER(m_DownscaleFallback);
        transfer.Align();
        TRANSFER(m_Width);
        TRANSFER(m_Height);
        TRANSFER(m_Depth);
        TRANSFER(m_Format);
        // The flag stands where the current layout has a 32-bit mip count. It is one byte, hence
        // the Align after it.
        TRANSFER(m_MipMap);
        transfer.Align();
        TRANSFER(m_DataSize);
        TRANSFER(m_TextureSettings);
        TRANSFER(m_IsReadable);
        transfer.Align();
        // Pixels are not sent as an ordinary field: their length goes first and the raw bytes
        // follow, matching the count and Raw pair in ArrayRecord::Build().
        uint32_t size = (uint32_t)pixels.size();
        transfer.TransferTypelessSize(size, "image data", 1);
        transfer.TransferTypelessData(size, pixels.data());
        TRANSFER(m_StreamData);
    }

    // Byte i is i * step + 1 cut to 8 bits: step 3 gives 1, 4, 7 and so on, up to 142 for the last
    // of 48 bytes. Neighbouring bytes differ, so a copy that is shifted by one byte fails the
    // comparison.
    std::vector<uint8_t> Counting(size_t n, int step)
    {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = (uint8_t)(i * step + 1);
        return v;
    }

    class TextureArrays : public ::testing::Test
    {
    protected:
        // Each test gets a new fixture and therefore a new device, so its log holds nothing from
        // earlier tests.
        RecordingGfxDevice device;
        // Runs once, before the first test of the suite, since the tests create their objects
        // through the registered classes.
        static void SetUpTestSuite()
        {
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
        }
        // The capabilities outlive a test, and several tests lower them without putting them back.
        // Setting them here before each test keeps the results independent of the order in which
        // tests run.
        void SetUp() override
        {
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.shaderCaps |= kShaderCapTextureArrays;
            // The limits 4096 and 64 appear in the expected error messages, so a change here must
            // be made there too.
            caps.maxTextureSize = 4096;
            caps.maxTextureArraySlices = 64;
            caps.npotSupport = 2;
            caps.has3DTexture = true;
            SetGfxDevice(&device);
        }
        // The device is a member of the fixture and is destroyed after TearDown, so the global
        // pointer has to be cleared first or it would dangle.
        void TearDown() override { SetGfxDevice(nullptr); }
    };
}

TEST_F(TextureArrays, ArraySlicesAndMipCountsFollowTheSizes)
{
    Texture2DArray* one = CreateObjectFromCode<Texture2DArray>();
    // A mip chain is requested, but a 1 x 1 slice has nothing to halve and stays at one level.
    ASSERT_TRUE(one->InitTexture(1, 1, 1, TextureFormat::RGBA32, true));
    EXPECT_EQ(1, one->GetMipmapCount());

    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(256, 128, 4, TextureFormat::RGBA32, true));
    // The longer side sets the count: 256 halves eight times to reach 1, which gives nine levels.
    // The height gets to 1 one level earlier and stays there.
    EXPECT_EQ(9, array->GetMipmapCount());
    EXPECT_EQ(CalculateImageMipMapSize(256, 128, TextureFormat::RGBA32, 9), array->GetSliceSize());
    // A slice size covers its whole mip chain. Here that is 43691 texels of 4 bytes, or 174764
    // bytes, and four slices take 699056.
    EXPECT_EQ(4u * array->GetSliceSize(), array->GetDataSize());
    // A new array starts filled with 0xFF; the slice test below relies on this to see which bytes
    // were written.
    EXPECT_TRUE(std::all_of(array->GetData(), array->GetData() + array->GetDataSize(), [](uint8_t b) { return b == 0xFF; }));
    DestroySingleObject(one);
    DestroySingleObject(array);
}

TEST_F(TextureArrays, ArrayChecksRefuseWithTheirMessagesAndLeaveTheTextureUnchanged)
{
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    };
    // Each row breaks a single rule and keeps the other values valid, so the message can only come
    // from the check it names.
    const Case cases[] = {
        {0, 4, 1, TextureFormat::RGBA32, "Texture2DArray has out of range width (got 0 max supported 4096)"},
        {4, 5000, 1, TextureFormat::RGBA32, "Texture2DArray has out of range height (got 5000 max supported 4096)"},
        {4, 4, 65, TextureFormat::RGBA32, "Texture2DArray has out of range depth (got 65 max supported 64)"},
        {4, 4, 1, static_cast<TextureFormat>(999), "Invalid texture format (999) for Texture2DArray"},
    };
    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    // Gives the array a valid state first, so that the loop can tell a refusal that changes
    // nothing from one that resets the sizes.
    ASSERT_TRUE(array->InitTexture(8, 8, 2, TextureFormat::RGBA32, false));
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(array->InitTexture(c.width, c.height, c.depth, c.format, false));
        // The match includes the instance ID, so the error has to be attached to this array as
        // well as carry the right text.
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(c.message).InstanceID(array->GetInstanceID()))) << c.message;
        EXPECT_EQ(8, array->GetDataWidth());
        EXPECT_EQ(2, array->GetDepth());
    }
    // Clears just this bit. The sizes below were accepted at the start of the test, so the missing
    // capability is the only reason left to refuse.
    GetGraphicsCaps().shaderCaps &= ~kShaderCapTextureArrays;
    LogCapture log;
    EXPECT_FALSE(array->InitTexture(8, 8, 2, TextureFormat::RGBA32, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Texture2DArray is not supported on this platform/GPU"));
    DestroySingleObject(array);
}

TEST_F(TextureArrays, SliceDataMustMatchTheSliceSizeAndUploadFreesAnUnreadableBuffer)
{
    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 3, TextureFormat::RGBA32, false));
    // Exactly one slice: 2 x 2 texels of 4 bytes.
    std::vector<uint8_t> slice(16, 7);
    {
        LogCapture log;
        EXPECT_FALSE(array->SetSliceData(1, slice.data(), 15)); // shorter than a slice
        EXPECT_FALSE(array->SetSliceData(3, slice.data(), 16)); // past the last slice
        EXPECT_EQ(2u, log.Count(kLogTypeError));
    }
    ASSERT_TRUE(array->SetSliceData(1, slice.data(), 16));
    // Slice 1 covers bytes 16 to 31. Bytes 15 and 32 lie just outside it and must still hold the
    // initial 0xFF, so a write at a wrong offset or of a wrong length shows up.
    EXPECT_EQ(0xFF, array->GetData()[15]);
    EXPECT_EQ(7, array->GetData()[16]);
    EXPECT_EQ(0xFF, array->GetData()[32]);

    // Has to come before Apply: the upload drops the memory copy of a texture that is not
    // readable, and the checks below depend on that.
    array->SetIsReadable(false);
    array->Apply(false);
    EXPECT_TRUE(LogHasPrefix(device.log, "UploadTexture2DArray(" + std::to_string(array->GetTextureID()) + ", 48 bytes"));
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_EQ(nullptr, array->GetData());
    // The size falls to 0 together with the buffer, though the texture itself stays uploaded.
    EXPECT_EQ(0u, array->GetDataSize());
    ImageRef image;
    // Extraction reads from the memory copy, so it fails once that is gone.
    EXPECT_FALSE(array->ExtractImage(&image, 0, false, 0));
    DestroySingleObject(array);
    EXPECT_TRUE(LogHasPrefix(device.log, "DeleteTexture("));
}

TEST_F(TextureArrays, VolumeChecksFollowNpotSupportRangeAndSize)
{
    Texture3D* volume = CreateObjectFromCode<Texture3D>();
    GraphicsCaps& caps = GetGraphicsCaps();
    // At level 0 a side of 3 is refused even without mips.
    caps.npotSupport = 0;
    {
        LogCapture log;
        EXPECT_FALSE(volume->InitTexture(3, 4, 4, TextureFormat::RGBA32, false));
        EXPECT_TRUE(log.Contains(kLogTypeError, "NPOT Texture3D is not supported (3x4x4)"));
    }
    // Level 1 accepts sides that are not powers of two as long as there is a single level.
    caps.npotSupport = 1;
    EXPECT_TRUE(volume->InitTexture(3, 4, 4, TextureFormat::RGBA32, false));
    {
        LogCapture log;
        EXPECT_FALSE(volume->InitTexture(3, 4, 4, TextureFormat::RGBA32, true)); // a mip chain needs full support
    }
    caps.npotSupport = 2;
    LogCapture log;
    // Volumes are held to 2048 a side, although maxTextureSize is 4096 in this fixture.
    EXPECT_FALSE(volume->InitTexture(2049, 1, 1, TextureFormat::RGBA32, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"));
    // Every side is within range, so only the total stops it: 2048 x 2048 x 2048 texels of 4 bytes
    // are 32 GiB.
    EXPECT_FALSE(volume->InitTexture(2048, 2048, 2048, TextureFormat::RGBA32, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"));
    EXPECT_EQ(2048, volume->GetDataWidth()); // the sizes stay after a failed size check
    EXPECT_FALSE(volume->InitTexture(4, 4, 4, TextureFormat::DXT1, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Texture3D does not support compressed formats (format 10)"));
    DestroySingleObject(volume);
}

TEST_F(TextureArrays, VolumeDataRefusesANullBufferAndUploadsWithItsSize)
{
    Texture3D* volume = CreateObjectFromCode<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, TextureFormat::RGBA32, true));
    // Depth is halved along with the other sides: 4 x 4 x 2, then 2 x 2 x 1, then 1 x 1 x 1.
    EXPECT_EQ(3, volume->GetMipmapCount());
    // 128 + 16 + 4 = 148 bytes for the three levels.
    const uint64_t size = 4 * 4 * 2 * 4 + 2 * 2 * 1 * 4 + 1 * 4;
    EXPECT_EQ(size, volume->GetDataSize());
    {
        LogCapture log;
        // The size is the right one, so the null pointer alone causes the refusal.
        EXPECT_FALSE(volume->SetVolumeData(nullptr, size));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Texture3D: the volume data buffer is null"));
    }
    std::vector<uint8_t> data(size, 3);
    ASSERT_TRUE(volume->SetVolumeData(data.data(), size));
    volume->Apply(false);
    EXPECT_TRUE(LogHasPrefix(device.log, "UploadTexture3D(" + std::to_string(volume->GetTextureID()) + ", " + std::to_string(size) + " bytes"));

    GetGraphicsCaps().has3DTexture = false;
    // The earlier upload is still in the log and would match the prefix below, so it is cleared
    // before the second Apply.
    device.log.clear();
    volume->Apply(false);
    EXPECT_FALSE(LogHasPrefix(device.log, "UploadTexture3D"));
    DestroySingleObject(volume);
}

TEST_F(TextureArrays, RebuildingMipmapsAveragesAndRefusesCompressedArrays)
{
    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 1, TextureFormat::RGBA32, true));
    // Level 0 is the first 16 bytes, four texels of 0, 100, 100 and 200. The last four bytes are
    // level 1, set to 9 so that a rebuild that does nothing is noticed.
    std::vector<uint8_t> top = {0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 100, 200, 200, 200, 200, 9, 9, 9, 9};
    ASSERT_TRUE(array->SetSliceData(0, top.data(), 20));
    array->RebuildMipMap();
    EXPECT_EQ(100, array->GetData()[16]); // (0 + 100 + 100 + 200) / 4

    Texture2DArray* compressed = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, TextureFormat::DXT1, true));
    LogCapture log;
    compressed->RebuildMipMap();
    EXPECT_TRUE(log.Contains(kLogTypeError, "Rebuilding mipmaps of compressed 2DArray textures is not supported"));
    DestroySingleObject(array);
    DestroySingleObject(compressed);
}

TEST_F(TextureArrays, HandWrittenArrayAndVolumeRecordsLoadAndWriteBackTheSameBytes)
{
    ArrayRecord layers;
    layers.pixels = Counting(48, 3);
    std::vector<uint8_t> bytes = layers.Build();
    RawRecord raw{&bytes};
    WrittenData data;
    WriteRoutine(raw, "Texture2DArray", data);
    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    // ReadObject returns the bytes it consumed. Equality with the record's size shows that the
    // reader and the hand-written layout agree on every field and on the padding.
    EXPECT_EQ(bytes.size(), ReadObject(*array, data));
    EXPECT_EQ(2, array->GetDataWidth());
    EXPECT_EQ(3, array->GetDepth());
    EXPECT_EQ(16u, array->GetSliceSize());
    EXPECT_EQ(48u, array->GetDataSize());
    EXPECT_EQ(1, array->GetStoredColorSpace());
    EXPECT_EQ(1, array->GetWrapModeU());
    EXPECT_EQ(0, array->GetFilterMode());
    ASSERT_NE(nullptr, array->GetData());
    EXPECT_TRUE(std::equal(layers.pixels.begin(), layers.pixels.end(), array->GetData()));
    WrittenData again;
    // Writing the object back and comparing all bytes also covers fields that have no check of
    // their own above, such as the fallback format and the remaining settings.
    WriteObject(*array, again);
    const dynamic_array<uint8_t> written = again.Bytes();
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));
    // Reading fills the object without uploading it; the upload follows from this call.
    array->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(LogHasPrefix(device.log, "UploadTexture2DArray(" + std::to_string(array->GetTextureID()) + ", 48 bytes"));

    ArrayRecord volumeRecord;
    volumeRecord.volume = true;
    volumeRecord.depth = 2;
    volumeRecord.mipCount = 2;
    volumeRecord.dataSize = 36; // 2 x 2 x 2 and 1 x 1 x 1 RGBA32 texels
    volumeRecord.pixels = Counting(36, 5);
    std::vector<uint8_t> volumeBytes = volumeRecord.Build();
    RawRecord volumeRaw{&volumeBytes};
    WrittenData volumeData;
    WriteRoutine(volumeRaw, "Texture3D", volumeData);
    Texture3D* volume = CreateObjectFromCode<Texture3D>();
    EXPECT_EQ(volumeBytes.size(), ReadObject(*volume, volumeData));
    EXPECT_EQ(2, volume->GetDepth());
    EXPECT_EQ(2, volume->GetMipmapCount());
    EXPECT_EQ(36u, volume->GetDataSize());
    ASSERT_NE(nullptr, volume->GetData());
    EXPECT_TRUE(std::equal(volumeRecord.pixels.begin(), volumeRecord.pixels.end(), volume->GetData()));
    WrittenData volumeAgain;
    WriteObject(*volume, volumeAgain);
    const dynamic_array<uint8_t> volumeWritten = volumeAgain.Bytes();
    EXPECT_EQ(volumeBytes, std::vector<uint8_t>(volumeWritten.begin(), volumeWritten.end()));
    DestroySingleObject(array);
    DestroySingleObject(volume);
}

TEST_F(TextureArrays, StreamedRecordsKeepNoBufferUnlessReadableOrAsked)
{
    ArrayRecord streamed;
    // pixels stays empty, so the record carries no image bytes of its own, only the place in the
    // streamed file where they are.
    streamed.readable = false;
    streamed.path = "archive:/CAB-3.resS";
    streamed.offset = 256;
    streamed.size = 48;
    struct Case
    {
        bool volume, readable;
        uint32_t flags;
        bool buffer;
    };
    // The rows cross the texture type with the readable flag and the read flags. A buffer is
    // expected when the record is readable or when flag 1 is passed, and otherwise none.
    for (const Case c : {Case{false, false, 0, false}, Case{false, false, 1, true}, Case{false, true, 0, true}, Case{true, false, 0, false}, Case{true, false, 1, true}})
    {
        ArrayRecord r = streamed;
        r.volume = c.volume;
        r.readable = c.readable;
        std::vector<uint8_t> bytes = r.Build();
        RawRecord raw{&bytes};
        WrittenData data;
        WriteRoutine(raw, c.volume ? "Texture3D" : "Texture2DArray", data);
        // The two arms of the conditional have unrelated pointer types, so one is cast to the
        // shared base to give the expression a type.
        PixelBufferTexture* t = c.volume ? static_cast<PixelBufferTexture*>(CreateObjectFromCode<Texture3D>()) : CreateObjectFromCode<Texture2DArray>();
        EXPECT_EQ(bytes.size(), ReadObject(*t, data, c.flags));
        EXPECT_EQ(c.buffer, t->GetData() != nullptr) << c.volume << c.readable << c.flags;
        // Holds in the rows with a buffer too, so GetData() and GetDataSize() must not be taken as
        // equivalent for streamed textures.
        EXPECT_EQ(0u, t->GetDataSize());
        EXPECT_EQ(256u, t->GetStreamData().offset);
        // Streamed pixels are described, not uploaded from memory.
        TextureUploadCommand command;
        t->BuildAsyncUploadCommand(command, 0);
        // The command takes its 48 bytes from the stream description, since the data size in
        // memory is 0.
        EXPECT_EQ(48u, command.dataSize) << c.volume;
        EXPECT_EQ(3, command.depth);
        DestroySingleObject(t);
    }
}

TEST_F(TextureArrays, RecordsWhoseBytesDoNotCoverTheirSlicesAreReportedAndNotUsed)
{
    ArrayRecord shortArray;
    shortArray.pixels = Counting(20, 1); // m_DataSize says three slices of 16 bytes
    std::vector<uint8_t> bytes = shortArray.Build();
    RawRecord raw{&bytes};
    WrittenData data;
    WriteRoutine(raw, "Texture2DArray", data);
    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    ReadObject(*array, data);
    // The slice size comes from the dimensions and format, 2 x 2 x 4, and not from the 20 bytes
    // that were stored.
    EXPECT_EQ(16u, array->GetSliceSize());
    {
        LogCapture log;
        // Reading accepts the short buffer; the mismatch is reported here, where the pixels would
        // be used, and the upload is skipped.
        array->Apply(false);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("20 bytes of pixel data do not hold 3 slices of 16 bytes")));
        EXPECT_FALSE(LogHasPrefix(device.log, "UploadTexture2DArray"));
    }

    ArrayRecord shortVolume;
    shortVolume.volume = true;
    shortVolume.depth = 2;
    // Right for 2 x 2 x 2 texels of 4 bytes, so the 12 stored bytes are the only inconsistency in
    // this record.
    shortVolume.dataSize = 32;
    shortVolume.pixels = Counting(12, 1);
    std::vector<uint8_t> volumeBytes = shortVolume.Build();
    RawRecord volumeRaw{&volumeBytes};
    WrittenData volumeData;
    WriteRoutine(volumeRaw, "Texture3D", volumeData);
    Texture3D* volume = CreateObjectFromCode<Texture3D>();
    ReadObject(*volume, volumeData);
    LogCapture log;
    volume->Apply(false);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("12 bytes of pixel data do not hold a 2x2x2 volume")));
    EXPECT_FALSE(LogHasPrefix(device.log, "UploadTexture3D"));
    DestroySingleObject(array);
    DestroySingleObject(volume);
}

TEST_F(TextureArrays, LevelFillsCopyTheNearestCompressedLevelAndExtractUncompressedOnes)
{
    // DXT1 8 x 8 with two levels: four blocks (bytes 1..32), then one (bytes 101..108).
    SharedTextureData* dxt = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 8, 8, TextureFormat::DXT1, 40, 1, 2, SharedTextureData::kAllocateBytes);
    // Level 1 starts again at 101, far from the 1 to 32 of level 0, so a copy taken from the wrong
    // level cannot pass.
    for (int i = 0; i < 40; ++i)
        dxt->GetData()[i] = (uint8_t)(i < 32 ? i + 1 : i - 32 + 101);
    // A 12 x 12 destination (3 x 3 blocks): level 0's blocks in the top-left 2 x 2, zeros elsewhere.
    std::vector<uint8_t> padded(72, 0xEE);
    // The destination was filled with 0xEE beforehand, which shows that the blocks outside the
    // source are really written as zeros and not just left alone.
    CopyCompressedLevel(*dxt, padded.data(), 12, 12, 0);
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 3; ++bx)
            for (int k = 0; k < 8; ++k)
            {
                // Source rows are two blocks wide and destination rows three, so the offsets
                // differ. Block (1, 1) begins at source byte 24, value 25, and lands at
                // destination byte 32.
                const uint8_t expected = (bx < 2 && by < 2) ? (uint8_t)((by * 2 + bx) * 8 + k + 1) : 0;
                EXPECT_EQ(expected, padded[(by * 3 + bx) * 8 + k]) << bx << "," << by << " byte " << k;
            }
    // A 4 x 4 destination takes level 1, the level of its own size.
    std::vector<uint8_t> small(8, 0xEE);
    CopyCompressedLevel(*dxt, small.data(), 4, 4, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(101 + k, small[k]);

    // Uncompressed, padded: image 1 of a 2 x 2 source into a 4 x 4 level; the part beyond the
    // source repeats its last column and row.
    SharedTextureData* source = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 2, 2, TextureFormat::RGBA32, 16, 2, 1, SharedTextureData::kAllocateBytes);
    // The largest value is 31 * 7 = 217, so nothing wraps and all 32 bytes are distinct, which
    // also tells image 0 from image 1.
    for (int i = 0; i < 32; ++i)
        source->GetData()[i] = (uint8_t)(i * 7);
    SharedTextureData* destination = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 4, 4, TextureFormat::RGBA32, 64, 2, 1, SharedTextureData::kAllocateBytes | 1);
    FillUploadImageLevel(*source, *destination, 1, 0, true, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Clamping to 1 repeats the last column and row. Destination texel (3, 2) maps to
                // source texel (1, 1), whose bytes start at 16 + 3 * 4 = 28 in the second image.
                const int sx = std::min(x, 1), sy = std::min(y, 1);
                EXPECT_EQ(source->GetData()[16 + (sy * 2 + sx) * 4 + c], destination->GetImageData(1)[(y * 4 + x) * 4 + c]) << x << "," << y;
            }
    // Nothing has written image 0, so it must still hold the value its buffer was allocated with.
    EXPECT_EQ(0xCD, destination->GetImageData(0)[0]) << "image 0 untouched";
    // A source without pixels fills nothing.
    SharedTextureData* none = ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, 0, 0, TextureFormat::RGBA32, 0, 2, 1, 0);
    FillUploadImageLevel(*none, *destination, 0, 0, false, false);
    EXPECT_EQ(0xCD, destination->GetImageData(0)[0]);
    none->Release();
    destination->Release();
    source->Release();
    dxt->Release();
}

TEST_F(TextureArrays, VersionOneVolumesTurnTheirMipFlagIntoAMipCount)
{
    for (const bool mipMap : {true, false})
    {
        VolumeV1 stored;
        stored.m_MipMap = mipMap;
        const int mips = mipMap ? 3 : 1; // 4 x 4 x 2 halves to 2 x 2 x 1, then 1 x 1 x 1
        // 148 bytes with the chain, 128 without it.
        stored.pixels = Counting(mipMap ? 4 * 4 * 2 * 4 + 2 * 2 * 1 * 4 + 4 : 4 * 4 * 2 * 4, 1);
        stored.m_DataSize = (unsigned int)stored.pixels.size();
        WrittenData data;
        WriteRoutine(stored, "Texture3D", data);
        TypeTree tree;
        // The tree describes the version 1 layout, and the read below is guided by it. This is
        // what lets the current class meet a flag where it now stores a count.
        BuildRoutineTree(stored, "Texture3D", tree);
        Texture3D* volume = CreateObjectFromCode<Texture3D>();
        // All the stored bytes must be consumed even though the field has changed.
        EXPECT_EQ(data.Size(), ReadObjectWithTree(*volume, tree, data));
        EXPECT_EQ(mips, volume->GetMipmapCount()) << mipMap;
        EXPECT_EQ(2, volume->GetDepth());
        // An ASSERT, because the comparison below reads this many bytes from the volume.
        ASSERT_EQ(stored.pixels.size(), volume->GetDataSize());
        EXPECT_TRUE(std::equal(stored.pixels.begin(), stored.pixels.end(), volume->GetData()));
        DestroySingleObject(volume);
    }
}

TEST_F(TextureArrays, HostileRecordShapesAreRefusedOnReadBeforeAnySizeIsDerived)
{
    struct Case
    {
        const char* what;
        bool volume;
        int width, height, depth, format, mipCount;
        size_t pixelBytes;
        const char* error; // null: accepted
    };
    // Most limits appear as a pair, the last accepted value and the first refused one. The 60
    // bytes of the first row are three slices of 16 + 4. Rows with format 63 need one byte a
    // texel, which keeps the widest and deepest shapes small.
    const Case cases[] = {
        {"array, full chain", false, 2, 2, 3, 4, 2, 60, nullptr},
        {"array, one mip past the chain", false, 2, 2, 3, 4, 3, 60, "Texture2DArray 'layers': 3 mips are not within the 1 to 2 of its size"},
        {"array, mip count 2^31 - 1", false, 2, 2, 3, 4, 0x7FFFFFFF, 48, "Texture2DArray 'layers': 2147483647 mips are not within the 1 to 2 of its size"},
        {"array, mip count 0", false, 2, 2, 3, 4, 0, 48, "Texture2DArray 'layers': 0 mips are not within the 1 to 2 of its size"},
        {"array, widest side", false, 16384, 1, 1, 63, 1, 16384, nullptr},
        {"array, one past the widest side", false, 16385, 1, 1, 63, 1, 16385, "Texture2DArray 'layers': size 16385x1 with 1 slices is out of range (sides 1 to 16384)"},
        {"array, width 2^31 - 1", false, 0x7FFFFFFF, 2, 3, 4, 1, 48, "Texture2DArray 'layers': size 2147483647x2 with 3 slices is out of range (sides 1 to 16384)"},
        {"array, negative height", false, 2, -2, 3, 4, 1, 48, "Texture2DArray 'layers': size 2x-2 with 3 slices is out of range (sides 1 to 16384)"},
        {"array, most slices", false, 1, 1, 16384, 63, 1, 16384, nullptr},
        {"array, one slice too many", false, 1, 1, 16385, 63, 1, 16385, "Texture2DArray 'layers': size 1x1 with 16385 slices is out of range (sides 1 to 16384)"},
        {"array, 2^31 - 1 slices", false, 2, 2, 0x7FFFFFFF, 4, 1, 48, "Texture2DArray 'layers': size 2x2 with 2147483647 slices is out of range (sides 1 to 16384)"},
        {"array, unassigned format", false, 2, 2, 3, 37, 1, 48, "Invalid texture format (37) for Texture2DArray"},
        // 16384 x 8192 RGBA32 is 512 MiB a slice: three fit below 2 GiB, four reach it.
        {"array, just below 2 GiB", false, 16384, 8192, 3, 4, 1, 0, nullptr},
        {"array, 2 GiB", false, 16384, 8192, 4, 4, 1, 0, "Texture2DArray 'layers': 2147483648 bytes of pixels exceed the 2 GiB texture limit"},
        {"volume, full chain", true, 2, 2, 2, 4, 2, 36, nullptr},
        {"volume, one mip past the chain", true, 2, 2, 2, 4, 3, 36, "Texture3D 'layers': 3 mips are not within the 1 to 2 of its size"},
        {"volume, mip count 2^31 - 1", true, 2, 2, 2, 4, 0x7FFFFFFF, 32, "Texture3D 'layers': 2147483647 mips are not within the 1 to 2 of its size"},
        {"volume, deepest", true, 1, 1, 2048, 63, 1, 2048, nullptr},
        {"volume, one past the deepest", true, 1, 1, 2049, 63, 1, 2049, "Texture3D 'layers': size 1x1 with 2049 slices is out of range (sides 1 to 2048)"},
        {"volume, depth 2^31 - 1", true, 2, 2, 0x7FFFFFFF, 4, 1, 32, "Texture3D 'layers': size 2x2 with 2147483647 slices is out of range (sides 1 to 2048)"},
    };
    for (const Case& c : cases)
    {
        ArrayRecord r;
        r.volume = c.volume;
        r.width = c.width;
        r.height = c.height;
        r.depth = c.depth;
        r.format = c.format;
        r.mipCount = c.mipCount;
        r.pixels = Counting(c.pixelBytes, 1);
        // The declared size always matches the stored bytes, so that a mismatch between the two is
        // not what gets a row refused.
        r.dataSize = (uint32_t)c.pixelBytes;
        std::vector<uint8_t> bytes = r.Build();
        RawRecord raw{&bytes};
        WrittenData data;
        WriteRoutine(raw, c.volume ? "Texture3D" : "Texture2DArray", data);
        PixelBufferTexture* t = c.volume ? static_cast<PixelBufferTexture*>(CreateObjectFromCode<Texture3D>()) : CreateObjectFromCode<Texture2DArray>();
        // All rows share one device, so uploads from the previous row have to be removed before
        // this one is checked.
        device.log.clear();
        {
            LogCapture log;
            EXPECT_EQ(bytes.size(), ReadObject(*t, data)) << c.what << ": the record is read to its end either way";
            if (c.error != nullptr)
            {
                EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(c.error))) << c.what;
                // Together with the exact match above, this rules out a second error of any other
                // text for the same record.
                EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError))) << c.what;
            }
            else
                EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError))) << c.what;
        }
        if (c.error != nullptr)
        {
            // A refused record leaves an empty texture: no buffer, width 0 and a mip count of 1,
            // so none of the rejected numbers remain for later code to compute with.
            EXPECT_EQ(nullptr, t->GetData()) << c.what;
            EXPECT_EQ(0, t->GetDataWidth()) << c.what;
            EXPECT_EQ(1, t->GetMipmapCount()) << c.what;
            LogCapture quiet;
            // Apply on the emptied texture, even with its argument true, must neither log an error
            // nor reach the device.
            t->Apply(true);
            EXPECT_EQ(0u, quiet.Count(LogExpectation().Type(kLogTypeError))) << c.what << ": nothing is left to report";
            EXPECT_FALSE(LogHasPrefix(device.log, c.volume ? "UploadTexture3D" : "UploadTexture2DArray")) << c.what;
        }
        else
        {
            EXPECT_EQ(c.width, t->GetDataWidth()) << c.what;
            EXPECT_EQ(c.mipCount, t->GetMipmapCount()) << c.what;
            // The accepted row just below 2 GiB stores no pixels, since it only tests the limit on
            // the computed size. There is nothing to compare or upload for it.
            if (c.pixelBytes != 0)
            {
                ASSERT_NE(nullptr, t->GetData()) << c.what;
                EXPECT_EQ(uint64_t(c.pixelBytes), t->GetDataSize()) << c.what;
                t->Apply(false);
                EXPECT_TRUE(LogHasPrefix(device.log, c.volume ? "UploadTexture3D" : "UploadTexture2DArray")) << c.what;
            }
        }
        DestroySingleObject(t);
    }
}
