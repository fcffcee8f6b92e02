// The content builder's sample textures: PNG and JPEG sources decoded by the engine's decoders
// into Texture2D records, small ones inline and large ones in the shared file's resource stream,
// and the player's load reading them back (the streamed one through the upload manager onto the
// device). Own process: the file reader, the upload manager and the device are process-wide.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Tools/ContentBuilder/SampleTextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Writes image files into a source folder, builds them into player data and checks the textures
// that the scene load gives back. The pixels come from PatternRGBA or a plain grey, so the
// expected bytes are known without decoding anything here. Small textures are compared through
// their own pixel data, while the large one is followed to the device, whose log must hold the
// upload with the right size and checksum. The fixture starts the engine once and gives each test
// its own folder; the device is set and removed inside the test that uses it.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kSettings[] = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n";

// Bottom-up RGBA pixels, every byte depending on its position.
std::vector<uint8_t> PatternRGBA(int w, int h)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(255 - x)});
    return pixels;
}

void WriteBytes(const std::filesystem::path& path, const dynamic_array<uint8_t>& bytes)
{
    // Binary mode keeps line-end bytes inside the image data unchanged on platforms that translate
    // them. The temporary stream closes the file at the end of the statement, before the builder
    // reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

Texture2D* FindTexture(const char* name)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Texture2D>(), textures);
    for (Object* object : textures)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<Texture2D*>(object);
    return nullptr;
}

class SampleTextureBuild : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        ModuleManager::Get().InitializeModules();
        ModuleManager::Get().GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        InitializeAsyncReadManager();
    }

    void SetUp() override
    {
        std::filesystem::create_directories(m_Folder / "src/Textures");
        std::ofstream(m_Folder / "src/settings.txt") << kSettings;
        // The scene names no texture at all. The builder still turns the files in the Textures
        // folder into assets, and the tests find them by file name without the extension.
        std::ofstream(m_Folder / "src/level0.txt") << "Body - 0 0 0\n";
    }

    void WritePng(const char* name, const std::vector<uint8_t>& rgba, int w, int h)
    {
        dynamic_array<uint8_t> png(kMemTempAlloc);
        // ASSERT_TRUE inside a void helper leaves only the helper, not the test that called it.
        // When encoding fails, the file is not written and the test goes on to its build. The
        // stride is w * 4 bytes because the rows are tightly packed.
        ASSERT_TRUE(WritePNGImage(rgba.data(), w, h, w * 4, TextureFormat::RGBA32, png, AppendImageOutput));
        WriteBytes(std::filesystem::path(m_Folder / "src/Textures") / name, png);
    }

    TemporaryFolder m_Folder;
};
}

TEST_F(SampleTextureBuild, SmallTexturesAreInlineAndLargeOnesStreamedAndThePlayerLoadsBoth)
{
    const std::vector<uint8_t> small = PatternRGBA(4, 4);
    const std::vector<uint8_t> large = PatternRGBA(96, 64);  // 24 KB: past the inline limit
    ASSERT_GT(large.size(), (size_t)ContentBuilder::kInlineTextureBytes);
    WritePng("Small.png", small, 4, 4);
    WritePng("Large.png", large, 96, 64);
    // 8 x 8 pixels of 3 bytes, all 128. A flat grey survives JPEG almost unchanged, so the loaded
    // pixels can be checked with a tolerance of 3.
    std::vector<uint8_t> grey(8 * 8 * 3, 128);
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(WriteJPEGImage(grey.data(), 8, 8, 8 * 3, 95, jpg, AppendImageOutput));
    WriteBytes(m_Folder / "src/Textures/Photo.jpg", jpg);

    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", &error)) << error;
    // The stream file has exactly the 96 * 64 * 4 = 24576 bytes of the large texture. This shows
    // that neither of the small ones went there and that nothing was added around the pixels.
    ASSERT_EQ(large.size(), std::filesystem::file_size(m_Folder / "Data/sharedassets0.assets.resS"));

    // The player: its data folder is the current directory, the device takes the uploads.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    GetFileSystem().SetCurrentDirectory((m_Folder / "Data").c_str());
    LogCapture log;
    const SceneLoadResult result =
        LoadSceneFromFiles((m_Folder / "Data/level0").c_str(), (m_Folder / "Data/sharedassets0.assets").c_str(), kSceneLoadSingle);
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(kLogTypeError));

    Texture2D* smallTexture = FindTexture("Small");
    ASSERT_NE(nullptr, smallTexture);
    ASSERT_NE(nullptr, smallTexture->GetSharedTextureData());
    EXPECT_EQ(TextureFormat::RGBA32, smallTexture->GetTextureFormat());
    EXPECT_EQ(0, std::memcmp(small.data(), smallTexture->GetSharedTextureData()->GetData(), small.size()));

    Texture2D* photo = FindTexture("Photo");
    ASSERT_NE(nullptr, photo);
    EXPECT_EQ(TextureFormat::RGB24, photo->GetTextureFormat());
    ASSERT_NE(nullptr, photo->GetSharedTextureData());
    for (size_t i = 0; i < grey.size(); ++i)
        EXPECT_NEAR(128, photo->GetSharedTextureData()->GetData()[i], 3) << i;

    // The streamed texture keeps no pixels of its own; its bytes reached the device from the stream.
    Texture2D* largeTexture = FindTexture("Large");
    ASSERT_NE(nullptr, largeTexture);
    EXPECT_EQ(96, largeTexture->GetDataWidth());
    EXPECT_EQ(nullptr, largeTexture->GetSharedTextureData());
    EXPECT_EQ("sharedassets0.assets.resS", std::string(largeTexture->GetStreamData().path.c_str()));
    char expected[160];
    snprintf(expected, sizeof(expected), "UploadTexture2D(%u, %zu bytes sum %08x, 96x64, %d, 1)", largeTexture->GetTextureID(), large.size(),
             RecordingGfxDevice::Checksum(large.data(), large.size()), static_cast<int>(kGfxFormatRGBA32));
    bool uploaded = false;
    // The whole log is searched, so other device calls before or after the upload do not matter.
    // The line holds the byte count and a checksum of the source pixels, which ties the upload to
    // the right data without keeping a copy of it.
    for (const std::string& line : device.log)
        uploaded = uploaded || line == expected;
    EXPECT_TRUE(uploaded) << expected;

    // The order matters: first the scene and its pending deletions, then the upload manager, and
    // only then the device pointers, so that nothing taken down here still needs a device that is
    // already gone.
    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
    DestroyAsyncUploadManager();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

TEST_F(SampleTextureBuild, AnUndecodableSourceFailsTheBuildNamingTheFile)
{
    // Begins like the signature of a PNG file, but no image data follows. The escape ends after 89
    // because P is not a hexadecimal digit.
    std::ofstream(m_Folder / "src/Textures/Broken.png", std::ios::binary) << "\x89PNG not really";
    std::string error;
    LogCapture log;
    EXPECT_FALSE(ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", &error));
    EXPECT_EQ("texture source Broken.png could not be decoded", error);
}
