#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/Tests/FileSystemTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }
    core::string C(const std::string& s) { return core::string(s.c_str(), s.size()); }

    TEST(FileUtilitiesTest, DirectoriesAndFiles)
    {
        TemporaryFolder folder;
        LogCapture log;
        const std::string deep = folder / "a/b/c";
        EXPECT_FALSE(IsDirectoryCreated(C(deep)));
        EXPECT_TRUE(CreateDirectoryRecursive(C(deep)));
        EXPECT_TRUE(IsDirectoryCreated(C(deep)));
        EXPECT_TRUE(CreateDirectoryAtPath(C(deep), false));

        EXPECT_TRUE(CreateDirectoryAtPath(C(folder / "x/y"), true));
        EXPECT_FALSE(CreateDirectoryAtPath(C(folder / "p/q"), false));
        EXPECT_EQ("CreateDirectory '" + (folder / "p/q") + "' failed:  (current dir: " + S(GetCurrentDirectory()) + ")\n", log.ConsoleText());

        const std::string file = folder / "a/file";
        EXPECT_TRUE(CreateFileAtPath(C(file)));
        EXPECT_TRUE(IsFileCreated(C(file)));
        EXPECT_FALSE(IsDirectoryCreated(C(file)));
        EXPECT_TRUE(CreateFileAtPath(C(file)));
        EXPECT_FALSE(CreateFileAtPath(C(deep)));
        EXPECT_FALSE(CreateDirectory(C(file)));
        EXPECT_FALSE(CreateDirectoryAtPath(C(file), true));
        EXPECT_EQ(0, GetFileLength(C(file)));
        EXPECT_EQ(-1, GetFileLength(C(deep)));
        EXPECT_EQ(-1, GetFileLength(C(folder / "none")));

        EXPECT_TRUE(IsPathCreated(C(file)));
        EXPECT_FALSE(IsPathCreated(core::string()));
        EXPECT_TRUE(DirectoryHasContent(C(folder / "a")));
        EXPECT_FALSE(DirectoryHasContent(C(deep)));
        EXPECT_FALSE(DirectoryHasContent(C(file)));
        EXPECT_TRUE(SetFileFlags(C(file), 2 | 8, 2 | 8));

        EXPECT_TRUE(DeleteFileOrDirectory(C(folder / "a"), true));
        EXPECT_FALSE(IsPathCreated(C(folder / "a")));
        EXPECT_FALSE(DeleteFileOrDirectory(C(folder / "a"), true));
    }

    TEST(FileUtilitiesTest, RelativePathsUseTheEngineCurrentDirectory)
    {
        TemporaryFolder folder;
        const core::string previous = GetFileSystem().SetCurrentDirectory(folder.Path().c_str());
        EXPECT_TRUE(CreateDirectory(core::string("rel")));
        EXPECT_TRUE(IsDirectoryCreated(C(folder / "rel")));
        EXPECT_EQ(folder / "rel/x", S(ToAbsolutePath(core::string("rel/x"))));
        EXPECT_FALSE(IsAbsoluteFilePath(core::string("rel/x")));
        EXPECT_TRUE(IsAbsoluteFilePath(core::string("/rel/x")));

        folder.WriteFile("rel/one", "1");
        folder.WriteFile("rel/two", "2");
        std::set<core::string> relative;
        ASSERT_TRUE(GetFolderContentsAtPath(core::string("rel"), 0, relative, kFolderContentsRelativeToCurrentDirectory));
        std::set<core::string> full;
        ASSERT_TRUE(GetFolderContentsAtPath(core::string("rel"), 0, full, kFolderContentsFullPaths));
        std::set<core::string> based;
        ASSERT_TRUE(GetFolderContentsAtPath(core::string("rel"), 0, based, kFolderContentsRelativeToBase, C(folder / "rel")));
        GetFileSystem().SetCurrentDirectory(previous.c_str());

        EXPECT_EQ((std::set<core::string> { "rel/one", "rel/two" }), relative);
        EXPECT_EQ((std::set<core::string> { C(folder / "rel/one"), C(folder / "rel/two") }), full);
        EXPECT_EQ((std::set<core::string> { "one", "two" }), based);

        std::set<core::string> none;
        EXPECT_FALSE(GetFolderContentsAtPath(C(folder / "missing"), 0, none));
        EXPECT_TRUE(none.empty());
    }

    TEST(FileUtilitiesTest, ResolveFileSystemPath)
    {
        TemporaryFolder folder;
        folder.MakeFolder("real");
        ASSERT_EQ(0, ::symlink((folder / "real").c_str(), (folder / "alias").c_str()));
        char real[PATH_MAX];
        ASSERT_NE(nullptr, ::realpath((folder / "real").c_str(), real));
        EXPECT_EQ(std::string(real), S(ResolveFileSystemPath(C(folder / "alias/../alias"))));
        EXPECT_EQ(folder / "nothing", S(ResolveFileSystemPath(C(folder / "nothing"))));
    }

    TEST(FileUtilitiesTest, ReadStringFromFile)
    {
        TemporaryFolder folder;
        std::string bytes(100000, 'b');
        bytes[5] = '\0';
        bytes[99999] = 'z';
        const std::string path = folder.WriteFile("data", bytes);
        core::string out("previous");
        ASSERT_TRUE(ReadStringFromFile(&out, C(path)));
        EXPECT_EQ(bytes, S(out));

        ASSERT_TRUE(ReadStringFromFile(&out, C(folder.WriteFile("empty", ""))));
        EXPECT_TRUE(out.empty());

        out = "kept";
        EXPECT_FALSE(ReadStringFromFile(&out, C(folder / "missing")));
        EXPECT_EQ("kept", S(out));
        EXPECT_FALSE(ReadStringFromFile(&out, C(folder.Path())));
        EXPECT_EQ("kept", S(out));
    }

    TEST(FileUtilitiesTest, ReadFromFileRange)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("digits", "0123456789");
        char buffer[16] = {};
        EXPECT_EQ(4u, ReadFromFile(C(path), buffer, 3, 4));
        EXPECT_EQ("3456", std::string(buffer, 4));
        EXPECT_EQ(2u, ReadFromFile(C(path), buffer, 8, 10));
        EXPECT_EQ("89", std::string(buffer, 2));
        EXPECT_EQ(0u, ReadFromFile(C(path), buffer, 20, 4));
        EXPECT_EQ(0u, ReadFromFile(C(folder / "missing"), buffer, 0, 4));
    }

    TEST(FileUtilitiesTest, TemporaryCacheDirectory)
    {
        TemporaryFolder folder;
        folder.MakeFolder("Temp");
        LogCapture log;
        log.ForbidAll();
        const std::string base = folder / "Temp/";
        const core::string made = CreateTemporaryCacheDirectory(C(base), 100);
        ASSERT_EQ(base.size() + 32, made.size());
        EXPECT_EQ(0, S(made).compare(0, base.size(), base));
        EXPECT_EQ(std::string::npos, S(made).find_first_not_of("0123456789abcdef", base.size()));
        EXPECT_TRUE(IsDirectoryCreated(made));
        EXPECT_NE(made, CreateTemporaryCacheDirectory(C(base), 1));
    }

    TEST(FileUtilitiesTest, TemporaryCacheDirectoryGivesUpAfterTheLastAttempt)
    {
        TemporaryFolder folder;
        LogCapture log;
        const core::string made = CreateTemporaryCacheDirectory(C(folder / "no-such-parent/"), 3);
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(3u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("Failed to create temporary cache directory '" + (folder / "no-such-parent/"))));
    }

    std::vector<double> gSleeps;
    void RecordSleep(double seconds) { gSleeps.push_back(seconds); }

    TEST(FileTest, ReadWritePositions)
    {
        TemporaryFolder folder;
        const std::string path = folder / "file";
        File file;
        EXPECT_FALSE(file.IsOpen());
        ASSERT_TRUE(file.Open(C(path), kFilePermissionReadWrite));
        EXPECT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("hello", 5));
        EXPECT_TRUE(file.Write(" world", 6));
        EXPECT_EQ(11u, file.GetBytesWritten());
        EXPECT_EQ(11u, file.GetPosition());
        EXPECT_EQ(11u, file.GetFileLength());

        char buffer[16] = {};
        EXPECT_EQ(5u, file.Read(6, buffer, 10));
        EXPECT_EQ("world", std::string(buffer, 5));
        EXPECT_EQ(11u, file.GetPosition());
        EXPECT_EQ(0u, file.Read(buffer, 4));
        EXPECT_EQ(3u, file.Read(2, buffer, 3));
        EXPECT_EQ("llo", std::string(buffer, 3));
        EXPECT_EQ(3u, file.Read(buffer, 3));
        EXPECT_EQ(" wo", std::string(buffer, 3));
        EXPECT_EQ(8u, file.GetPosition());

        EXPECT_TRUE(file.SetFileLength(4));
        EXPECT_EQ(4u, file.GetFileLength());
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(0u, file.GetBytesWritten());
        EXPECT_EQ("hell", TemporaryFolder::ReadFile(path));
        EXPECT_EQ(0u, file.Read(buffer, 4));
        EXPECT_FALSE(file.Write("x", 1));
    }

    TEST(FileTest, ReopeningResetsThePosition)
    {
        TemporaryFolder folder;
        const std::string a = folder.WriteFile("a", "aaaa");
        const std::string b = folder.WriteFile("b", "bbbb");
        File file;
        ASSERT_TRUE(file.Open(C(a), kFilePermissionRead));
        char buffer[4];
        EXPECT_EQ(2u, file.Read(buffer, 2));
        ASSERT_TRUE(file.Open(C(b), kFilePermissionRead));
        EXPECT_EQ(0u, file.GetPosition());
        EXPECT_EQ(4u, file.Read(buffer, 4));
        EXPECT_EQ("bbbb", std::string(buffer, 4));
        EXPECT_EQ(b, S(file.GetPath()));
    }

    TEST(FileTest, RetriedOpenSleepsFourTimesBeforeFailing)
    {
        TemporaryFolder folder;
        gSleeps.clear();
        SetFileRetrySleepFunction(&RecordSleep);
        File file;
        EXPECT_FALSE(file.Open(C(folder / "never"), kFilePermissionRead, File::kOpenRetry));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ((std::vector<double> { 0.2, 0.2, 0.2, 0.2 }), gSleeps);

        gSleeps.clear();
        EXPECT_FALSE(file.Open(C(folder / "never"), kFilePermissionRead));
        EXPECT_TRUE(gSleeps.empty());

        const std::string there = folder.WriteFile("there", "x");
        EXPECT_TRUE(file.Open(C(there), kFilePermissionRead, File::kOpenRetry));
        EXPECT_TRUE(gSleeps.empty());
        SetFileRetrySleepFunction(nullptr);
    }

    // Opens on the n-th attempt; its close fails.
    class FlakyHandler : public FileSystemTests::PrefixHandler
    {
    public:
        FlakyHandler() : PrefixHandler("flaky:", "Flaky") {}
        int opens = 0;
        int succeedOn = 3;
        bool Open(FileEntryData&, int, int) override { return ++opens >= succeedOn; }
        bool Close(FileEntryData&) override { return false; }
        bool Exists(FileEntryData&) override { return true; }
    };

    TEST(FileTest, RetryStopsAtTheFirstSuccessAndFailedCloseIsReported)
    {
        FlakyHandler flaky;
        ASSERT_TRUE(GetFileSystem().Mount(&flaky));
        gSleeps.clear();
        SetFileRetrySleepFunction(&RecordSleep);
        {
            LogCapture log;
            File file;
            EXPECT_TRUE(file.Open(core::string("flaky:/thing"), kFilePermissionRead, File::kOpenRetry));
            EXPECT_EQ(3, flaky.opens);
            EXPECT_EQ(2u, gSleeps.size());
            EXPECT_FALSE(file.Close());
            EXPECT_FALSE(file.IsOpen());
            EXPECT_TRUE(file.Close());
            log.Expect(kLogTypeError, "Closing file flaky:/thing").Mode(kLogModeError);
            log.ForbidUnexpected();
        }
        SetFileRetrySleepFunction(nullptr);
        EXPECT_TRUE(GetFileSystem().Unmount(&flaky));
    }
}
