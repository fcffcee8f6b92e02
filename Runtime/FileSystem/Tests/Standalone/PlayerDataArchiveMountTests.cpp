// Mounting the player data archive changes the process-wide root handler, so it runs alone.

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/Tests/FileSystemTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace FileSystemTests;

namespace
{
    // Neither counter is ever reset, so the expected values of 1 hold for one run of the test in a
    // process.
    int gCreated = 0;
    int gDestroyed = 0;

    // Stands in for the archive layer: the "archive" is a text file of name=content lines, and
    // its nodes become memory files under the data folder.
    FileSystemHandler* CreateFakeArchive(MemLabelId label, const char* dataFolder)
    {
        ++gCreated;
        return ZOLVA_NEW(MemoryFileSystem, label)(dataFolder);
    }

    // The first line must be exactly ARCHIVE. An empty or unreadable file fails the same way as a
    // wrong first line, because getline then yields nothing, and no memory file has been written
    // by that point.
    bool MountFakeArchive(FileSystemHandler* handler, const char* archivePath)
    {
        std::ifstream in(archivePath);
        std::string line;
        if (!std::getline(in, line) || line != "ARCHIVE")
            return false;
        // The downcast relies on the handler having come from CreateFakeArchive, which makes a
        // MemoryFileSystem.
        MemoryFileSystem* memory = static_cast<MemoryFileSystem*>(handler);
        while (std::getline(in, line))
        {
            // Splits at the first equals sign, so the content may hold further ones. For
            // "sharedassets0.assets=shared" equals is 20: the path is the handler's prefix plus
            // "/sharedassets0.assets" and the content is the 6 characters after the sign.
            const size_t equals = line.find('=');
            const std::string path = std::string(memory->GetPrefix()) + "/" + line.substr(0, equals);
            FileEntryData entry(path.c_str());
            // The entry is tied to the memory handler before it is opened, so the write makes a
            // memory file and leaves a disk file of the same path alone. The last read of the test
            // depends on that.
            memory->AttachEntry(entry);
            FileAccessor file;
            if (!file.Open(entry, kFilePermissionWrite))
                return false;
            const std::string content = line.substr(equals + 1);
            std::uint64_t n = 0;
            file.Write(content.size(), content.data(), &n);
        }
        return true;
    }

    void DestroyFakeArchive(FileSystemHandler* handler, MemLabelId label)
    {
        ++gDestroyed;
        ZOLVA_DELETE(handler, label);
    }

    TEST(PlayerDataArchiveMountTest, TheArchiveAnswersFirstAndTheDiskStaysReachable)
    {
        TemporaryFolder folder;
        const std::string data = folder.MakeFolder("Data");
        folder.WriteFile("Data/level0", "level0 on disk");
        folder.WriteFile("Data/disk-only", "only on disk");
        const std::string archive = folder.WriteFile("Data/data.zolva3d", "ARCHIVE\nlevel0=level0 in the archive\nsharedassets0.assets=shared\n");
        const std::string broken = folder.WriteFile("Data/broken.zolva3d", "NOT AN ARCHIVE\n");
        FileSystem& fs = GetFileSystem();
        PlayerDataArchiveHooks installed;
        // The hooks found here are put back at the end. The returned flag matters as well, since
        // without hooks there is nothing in installed worth restoring.
        const bool hadHooks = GetPlayerDataArchiveHooks(installed);
        SetPlayerDataArchiveHooks(nullptr);

        // Nothing there: false without a word; the root stays the local handler.
        {
            LogCapture log;
            log.ForbidAll();
            EXPECT_FALSE(fs.MountPlayerDataArchive(data.c_str(), (data + "/missing.zolva3d").c_str()));
            EXPECT_EQ("", log.ConsoleText());
        }
        // Still the local handler, so a failed mount must not leave a half-built chain behind. The
        // same check follows the next failure.
        EXPECT_STREQ("Local", fs.GetRootHandler()->GetName());

        // Without an archive layer the mount cannot be made.
        {
            LogCapture log;
            EXPECT_FALSE(fs.MountPlayerDataArchive(data.c_str(), archive.c_str()));
            // An archive that exists is announced before the mount is tried, so a failure leaves
            // two lines where a missing file leaves none.
            EXPECT_EQ("Loading player data from " + archive + "\nFailed to install Player data archive: " + archive + "!\n", log.ConsoleText());
        }
        EXPECT_STREQ("Local", fs.GetRootHandler()->GetName());

        const PlayerDataArchiveHooks hooks = { &CreateFakeArchive, &MountFakeArchive, &DestroyFakeArchive };
        SetPlayerDataArchiveHooks(&hooks);
        {
            LogCapture log;
            EXPECT_TRUE(fs.MountPlayerDataArchive(data.c_str(), archive.c_str()));
            EXPECT_EQ("Loading player data from " + archive + "\n", log.ConsoleText());
        }
        EXPECT_STREQ("Chain", fs.GetRootHandler()->GetName());
        ASSERT_NE(nullptr, fs.GetPlayerDataArchiveHandler());
        EXPECT_EQ(1, gCreated);

        // level0 exists in both places with different text, which shows the order of the chain.
        // The other two files exist in one place each and show that both ends are reached.
        EXPECT_EQ("level0 in the archive", ReadThrough(data + "/level0"));
        EXPECT_EQ("shared", ReadThrough(data + "/sharedassets0.assets"));
        EXPECT_EQ("only on disk", ReadThrough(data + "/disk-only"));
        {
            // Entries must not outlive the file system (cleaned up below).
            FileEntryData onDisk((data + "/disk-only").c_str());
            EXPECT_TRUE(onDisk.Exists());
            FileEntryData inArchive((data + "/sharedassets0.assets").c_str());
            EXPECT_TRUE(inArchive.Exists());
            // The size is that of the content "shared", 6 bytes, without the name or the equals
            // sign.
            EXPECT_EQ(6, inArchive.Size());
            FileEntryData nowhere((data + "/nowhere").c_str());
            EXPECT_FALSE(nowhere.Exists());
        }

        // A second archive that cannot be mounted leaves the chain as it is.
        {
            LogCapture log;
            EXPECT_FALSE(fs.MountPlayerDataArchive(data.c_str(), broken.c_str()));
            EXPECT_EQ("Loading player data from " + broken + "\nFailed to install Player data archive: " + broken + "!\n", log.ConsoleText());
        }
        // Still 1, so the failed second mount did not ask the archive layer for another handler.
        EXPECT_EQ(1, gCreated);
        EXPECT_EQ("level0 in the archive", ReadThrough(data + "/level0"));

        // Clean-up destroys the archive handler through the archive layer.
        CleanupFileSystem();
        EXPECT_EQ(1, gDestroyed);
        InitializeFileSystem();
        // The file system is fetched again instead of using fs, which was taken before the
        // clean-up.
        EXPECT_STREQ("Local", GetFileSystem().GetRootHandler()->GetName());
        EXPECT_EQ("level0 on disk", ReadThrough(data + "/level0"));
        SetPlayerDataArchiveHooks(hadHooks ? &installed : nullptr);
    }
}
