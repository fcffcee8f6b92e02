/*
 * Tests the read-only file system handler that serves data assets under the "res:" prefix. The
 * fixture mounts one handler and supplies a 30-byte asset named "logo" from memory; one test adds
 * a folder as a second source. Most checks call the handler directly with a FileEntryData, while
 * the folder test also reads through FileAccessor and so through the mounted handler. The asset
 * source is global, so TearDown empties it and makes it available again.
 */
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include "Platform/DataAssets/DataAssets.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    class AssetCatalogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            zplatform::DataAssetsClearInMemory();
            zplatform::DataAssetsSetAvailable(true);
            zplatform::DataAssetsAddInMemory("logo", std::string("0123456789abcdefghijklmnopqrst"));
            ASSERT_TRUE(GetFileSystem().Mount(&m_Handler));
        }
        void TearDown() override
        {
            // The handler is a member of the fixture, so it must be unmounted before the fixture
            // is destroyed.
            GetFileSystem().Unmount(&m_Handler);
            zplatform::DataAssetsClearInMemory();
            zplatform::DataAssetsSetFolder("");
            zplatform::DataAssetsSetAvailable(true);
        }
        AssetCatalogFileSystemHandler m_Handler{"res:"};
    };
}

TEST_F(AssetCatalogTest, ResolvesOnlyItsPrefixAndNamesAssetsAfterSlashes)
{
    EXPECT_EQ(&m_Handler, GetFileSystem().FindHandler("res:config"));
    EXPECT_NE(&m_Handler, GetFileSystem().FindHandler("/var/x"));
    EXPECT_STREQ("logo", m_Handler.GetAssetName("res:logo"));
    // Any slashes between the prefix and the name are dropped.
    EXPECT_STREQ("logo", m_Handler.GetAssetName("res:///logo"));
    EXPECT_STREQ("AssetCatalog", m_Handler.GetName());
}

TEST_F(AssetCatalogTest, ReadsSeeksAndRefusesWrites)
{
    FileEntryData entry("res:logo");
    EXPECT_TRUE(m_Handler.Exists(entry));
    EXPECT_EQ(30u, m_Handler.GetSize(entry));
    EXPECT_FALSE(m_Handler.Open(entry, 1, 0)) << "writing is refused";
    ASSERT_TRUE(m_Handler.Open(entry, 0, 0));
    char buffer[100];
    std::uint64_t count = 99;
    ASSERT_TRUE(m_Handler.Read(entry, 100, buffer, &count));
    EXPECT_EQ(30u, count);
    EXPECT_EQ(0, std::memcmp(buffer, "0123456789", 10));
    ASSERT_TRUE(m_Handler.Read(entry, 100, buffer, &count));
    EXPECT_EQ(0u, count) << "at the end: true with nothing read";
    // Origin 3 counts back from the end: 30 - 10 = 20.
    ASSERT_TRUE(m_Handler.Seek(entry, 10, 3));
    EXPECT_EQ(20u, m_Handler.GetPosition(entry));
    // Origin 1 counts from the start, and 31 lies past the 30 bytes; the refused seek leaves the
    // position at 20.
    EXPECT_FALSE(m_Handler.Seek(entry, 31, 1));
    EXPECT_EQ(20u, m_Handler.GetPosition(entry));
    // Origin 2 is relative to the current position: 20 - 5 = 15, where "fgh" begins.
    ASSERT_TRUE(m_Handler.Seek(entry, -5, 2));
    ASSERT_TRUE(m_Handler.Read(entry, 3, buffer, &count));
    EXPECT_EQ(0, std::memcmp(buffer, "fgh", 3));
    std::uint64_t written = 0;
    EXPECT_FALSE(m_Handler.Write(entry, 3, "abc", &written));
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_FALSE(m_Handler.Close(entry));
    EXPECT_FALSE(m_Handler.Read(entry, 3, buffer, &count)) << "not open";
}

TEST_F(AssetCatalogTest, AFolderOfTheBundleHoldsAssetsAndNamesCannotEscapeIt)
{
    TemporaryFolder bundle;
    bundle.MakeFolder("Assets");
    bundle.WriteFile("Assets/data.bin", "abc");
    // A real file next to the asset folder: if "../secret" were followed, Exists would find it.
    bundle.WriteFile("secret", "outside");
    zplatform::DataAssetsSetFolder(bundle / "Assets");

    FileAccessor file;
    ASSERT_TRUE(file.Open("res:data.bin", 0));
    char buffer[8] = {};
    std::uint64_t count = 0;
    // Asking for 8 bytes of a 3-byte asset succeeds and reports 3.
    ASSERT_TRUE(file.Read(8, buffer, &count));
    EXPECT_EQ(3u, count);
    file.Close();

    // Names that climb out of the folder, an empty name and an unknown name are treated alike:
    // missing, size 0, not opened.
    for (const char* path : {"res:../secret", "res:..", "res:sub/../../secret", "res:", "res:missing"})
    {
        FileEntryData entry(path);
        EXPECT_FALSE(m_Handler.Exists(entry)) << path;
        EXPECT_EQ(0u, m_Handler.GetSize(entry)) << path;
        EXPECT_FALSE(m_Handler.Open(entry, 0, 0)) << path;
    }
}

TEST_F(AssetCatalogTest, WithoutTheServiceEveryAssetIsMissingAndSaysWhy)
{
    zplatform::DataAssetsSetAvailable(false);
    LogCapture log;
    FileEntryData entry("res:logo");
    EXPECT_FALSE(m_Handler.Exists(entry));
    EXPECT_FALSE(m_Handler.Open(entry, 0, 0));
    // The in-memory "logo" is still there, but it counts as missing. The message appears twice
    // because Exists and Open each log it.
    EXPECT_EQ(log.ConsoleText(), "Asset catalog file system is available since iOS9 (path: \"logo\")"
                                 "Asset catalog file system is available since iOS9 (path: \"logo\")");
    core::string physical;
    std::uint64_t offset = 0, size = 0;
    // An asset has no file location to hand out, and the entry's error records that as not
    // supported.
    EXPECT_FALSE(m_Handler.GetPhysicalLocation(entry, physical, offset, size));
    EXPECT_EQ(kFileEntryNotSupported, entry.GetError());
}
