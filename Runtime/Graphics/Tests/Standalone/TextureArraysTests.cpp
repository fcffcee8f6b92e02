// Texture arrays and volumes against the device capabilities (process-wide): own process.
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureArrays.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    bool LogHasPrefix(const std::vector<std::string>& log, const std::string& prefix)
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    class TextureArrays : public ::testing::Test
    {
    protected:
        RecordingGfxDevice device;
        static void SetUpTestSuite()
        {
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
        }
        void SetUp() override
        {
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.shaderCaps |= kShaderCapTextureArrays;
            caps.maxTextureSize = 4096;
            caps.maxTextureArraySlices = 64;
            caps.npotSupport = 2;
            caps.has3DTexture = true;
            SetGfxDevice(&device);
        }
        void TearDown() override { SetGfxDevice(nullptr); }
    };
}

TEST_F(TextureArrays, ArraySlicesAndMipCountsFollowTheSizes)
{
    Texture2DArray* one = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(one->InitTexture(1, 1, 1, TextureFormat::RGBA32, true));
    EXPECT_EQ(1, one->GetMipmapCount());

    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(256, 128, 4, TextureFormat::RGBA32, true));
    EXPECT_EQ(9, array->GetMipmapCount());
    EXPECT_EQ(CalculateImageMipMapSize(256, 128, TextureFormat::RGBA32, 9), array->GetSliceSize());
    EXPECT_EQ(4u * array->GetSliceSize(), array->GetDataSize());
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
    const Case cases[] = {
        {0, 4, 1, TextureFormat::RGBA32, "Texture2DArray has out of range width (got 0 max supported 4096)"},
        {4, 5000, 1, TextureFormat::RGBA32, "Texture2DArray has out of range height (got 5000 max supported 4096)"},
        {4, 4, 65, TextureFormat::RGBA32, "Texture2DArray has out of range depth (got 65 max supported 64)"},
        {4, 4, 1, static_cast<TextureFormat>(999), "Invalid texture format (999) for Texture2DArray"},
    };
    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(8, 8, 2, TextureFormat::RGBA32, false));
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(array->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(c.message).InstanceID(array->GetInstanceID()))) << c.message;
        EXPECT_EQ(8, array->GetDataWidth());
        EXPECT_EQ(2, array->GetDepth());
    }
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
    std::vector<uint8_t> slice(16, 7);
    {
        LogCapture log;
        EXPECT_FALSE(array->SetSliceData(1, slice.data(), 15)); // shorter than a slice
        EXPECT_FALSE(array->SetSliceData(3, slice.data(), 16)); // past the last slice
        EXPECT_EQ(2u, log.Count(kLogTypeError));
    }
    ASSERT_TRUE(array->SetSliceData(1, slice.data(), 16));
    EXPECT_EQ(0xFF, array->GetData()[15]);
    EXPECT_EQ(7, array->GetData()[16]);
    EXPECT_EQ(0xFF, array->GetData()[32]);

    array->SetIsReadable(false);
    array->Apply(false);
    EXPECT_TRUE(LogHasPrefix(device.log, "UploadTexture2DArray(" + std::to_string(array->GetTextureID()) + ", 48 bytes"));
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_EQ(nullptr, array->GetData());
    EXPECT_EQ(0u, array->GetDataSize());
    ImageRef image;
    EXPECT_FALSE(array->ExtractImage(&image, 0, false, 0));
    DestroySingleObject(array);
    EXPECT_TRUE(LogHasPrefix(device.log, "DeleteTexture("));
}

TEST_F(TextureArrays, VolumeChecksFollowNpotSupportRangeAndSize)
{
    Texture3D* volume = CreateObjectFromCode<Texture3D>();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.npotSupport = 0;
    {
        LogCapture log;
        EXPECT_FALSE(volume->InitTexture(3, 4, 4, TextureFormat::RGBA32, false));
        EXPECT_TRUE(log.Contains(kLogTypeError, "NPOT Texture3D is not supported (3x4x4)"));
    }
    caps.npotSupport = 1;
    EXPECT_TRUE(volume->InitTexture(3, 4, 4, TextureFormat::RGBA32, false));
    {
        LogCapture log;
        EXPECT_FALSE(volume->InitTexture(3, 4, 4, TextureFormat::RGBA32, true)); // a mip chain needs full support
    }
    caps.npotSupport = 2;
    LogCapture log;
    EXPECT_FALSE(volume->InitTexture(2049, 1, 1, TextureFormat::RGBA32, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"));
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
    EXPECT_EQ(3, volume->GetMipmapCount());
    const uint64_t size = 4 * 4 * 2 * 4 + 2 * 2 * 1 * 4 + 1 * 4;
    EXPECT_EQ(size, volume->GetDataSize());
    {
        LogCapture log;
        EXPECT_FALSE(volume->SetVolumeData(nullptr, size));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Texture3D: the volume data buffer is null"));
    }
    std::vector<uint8_t> data(size, 3);
    ASSERT_TRUE(volume->SetVolumeData(data.data(), size));
    volume->Apply(false);
    EXPECT_TRUE(LogHasPrefix(device.log, "UploadTexture3D(" + std::to_string(volume->GetTextureID()) + ", " + std::to_string(size) + " bytes"));

    GetGraphicsCaps().has3DTexture = false;
    device.log.clear();
    volume->Apply(false);
    EXPECT_FALSE(LogHasPrefix(device.log, "UploadTexture3D"));
    DestroySingleObject(volume);
}

TEST_F(TextureArrays, RebuildingMipmapsAveragesAndRefusesCompressedArrays)
{
    Texture2DArray* array = CreateObjectFromCode<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 1, TextureFormat::RGBA32, true));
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
