// The player data archive joins the root handler for the rest of the process, so these tests run
// in a process of their own.

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

using namespace ArchiveTests;

namespace
{
    std::string ReadText(const std::string& path)
    {
        FileAccessor file;
        if (!file.Open(path.c_str(), kFilePermissionRead))
            return "<not opened>";
        std::string out(file.GetSize(), '\0');
        std::uint64_t got = 0;
        if (!out.empty() && !file.Read(out.size(), out.data(), &got))
            return "<not read>";
        out.resize(got);
        return out;
    }

    Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }
}

TEST(PlayerDataArchive, MountsIntoTheRootChainAheadOfTheDevicesFiles)
{
    InstallArchiveFileSystemHooks();
    TemporaryFolder folder;
    const std::string dataFolder = folder.MakeFolder("Data");
    const std::string archivePath = dataFolder + "/data.zolva3d";
    FileSystem& fileSystem = GetFileSystem();

    // No archive there: nothing printed, the root stays the device's handler.
    {
        LogCapture log;
        log.ForbidAll();
        EXPECT_FALSE(fileSystem.MountPlayerDataArchive(dataFolder.c_str(), archivePath.c_str()));
        EXPECT_EQ("", log.ConsoleText());
        EXPECT_EQ(static_cast<FileSystemHandler*>(fileSystem.GetLocalFileSystem()), fileSystem.GetRootHandler());
    }

    WriteWithCreator(archivePath, { { "level0", FromText("level zero from the archive") },
        { "shared.txt", FromText("the archive's copy") }, { "sub/inner.bin", MakeNoise(5000, 1) } });
    folder.WriteFile("Data/shared.txt", "the disk's copy");
    folder.WriteFile("Data/diskonly.txt", "only on disk");

    {
        LogCapture log;
        ASSERT_TRUE(fileSystem.MountPlayerDataArchive(dataFolder.c_str(), archivePath.c_str()));
        EXPECT_EQ("Loading player data from " + archivePath + "\n", log.ConsoleText());
    }
    FileSystemHandler* root = fileSystem.GetRootHandler();
    EXPECT_STREQ("Chain", root->GetName());
    ASSERT_NE(nullptr, fileSystem.GetPlayerDataArchiveHandler());
    EXPECT_STREQ("Archive", fileSystem.GetPlayerDataArchiveHandler()->GetName());

    EXPECT_EQ("level zero from the archive", ReadText(dataFolder + "/level0"));
    EXPECT_EQ("the archive's copy", ReadText(dataFolder + "/shared.txt"));
    EXPECT_EQ("only on disk", ReadText(dataFolder + "/diskonly.txt"));
    EXPECT_EQ(5000u, ReadText(dataFolder + "/sub/inner.bin").size());
    EXPECT_TRUE(FileEntryData((dataFolder + "/level0").c_str()).Exists());
    EXPECT_TRUE(FileEntryData((dataFolder + "/diskonly.txt").c_str()).Exists());
    EXPECT_FALSE(FileEntryData((dataFolder + "/neither").c_str()).Exists());

    // The archive's own files cannot be written.
    FileEntryData node((dataFolder + "/level0").c_str());
    EXPECT_FALSE(fileSystem.GetPlayerDataArchiveHandler()->Open(node, kFilePermissionWrite, 0));

    // Listing the data folder gives the archive's items and the disk's.
    FileEntryInfoList list;
    ASSERT_TRUE(fileSystem.Enumerate(dataFolder.c_str(), list, false, 0));
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i)
        names.insert(list[i].path);
    EXPECT_TRUE(names.count(dataFolder + "/level0"));
    EXPECT_TRUE(names.count(dataFolder + "/diskonly.txt"));

    // A second archive that is not an archive at all fails with its message.
    const std::string junkPath = dataFolder + "/junk.zolva3d";
    folder.WriteFile("Data/junk.zolva3d", "not an archive at all");
    LogCapture log;
    EXPECT_FALSE(fileSystem.MountPlayerDataArchive(dataFolder.c_str(), junkPath.c_str()));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Failed to install Player data archive: " + junkPath + "!\n"));
    log.Expect(kLogTypeError, "Unable to read header from archive file: " + junkPath);
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("cannot be read"));
    EXPECT_EQ("level zero from the archive", ReadText(dataFolder + "/level0"));
}
