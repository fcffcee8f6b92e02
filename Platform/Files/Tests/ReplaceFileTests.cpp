#include "Platform/Files/ReplaceFile.h"

#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using zplatform::ReplaceFileContents;

namespace
{
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

bool IsRegularFileNotLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
}

// Links planted in the folder, at the target's name or at the names a temporary file used to get,
// lead outside: the outside file stays as it was and the target becomes a plain file.
TEST(ReplaceFile, LinksPlantedInTheFolderAreReplacedNeverWrittenThrough)
{
    TemporaryFolder outside;
    TemporaryFolder folder;
    const std::string victim = outside.WriteFile("victim", "outside");
    for (const char* planted : {"store", "store.tmp", ".store.tmp", "store.tmp~"})
    {
        SCOPED_TRACE(planted);
        ASSERT_EQ(0, symlink(victim.c_str(), (folder / planted).c_str()));
        std::string problem;
        ASSERT_TRUE(ReplaceFileContents(folder / "store", "inside", 6, zplatform::kReplaceFileSync, 0600, problem)) << problem;
        EXPECT_EQ("outside", TemporaryFolder::ReadFile(victim));
        EXPECT_TRUE(IsRegularFileNotLink(folder / "store"));
        EXPECT_EQ("inside", TemporaryFolder::ReadFile(folder / "store"));
        unlink((folder / planted).c_str());
        unlink((folder / "store").c_str());
    }
}

TEST(ReplaceFile, TheNewFileTakesTheModeAndNothingElseIsLeftInTheFolder)
{
    TemporaryFolder folder;
    std::string problem;
    ASSERT_TRUE(ReplaceFileContents(folder / "a", "one", 3, zplatform::kReplaceFileSync, 0600, problem)) << problem;
    ASSERT_TRUE(ReplaceFileContents(folder / "a", "two!", 4, zplatform::kReplaceFileNoSync, 0640, problem)) << problem;
    EXPECT_EQ("two!", TemporaryFolder::ReadFile(folder / "a"));
    struct stat info;
    ASSERT_EQ(0, stat((folder / "a").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0600u);
    EXPECT_EQ(0u, info.st_mode & 0007u);
    EXPECT_EQ(std::vector<std::string>{"a"}, Entries(folder.Path()));
}

// A failed write leaves the previous file whole and takes its temporary file away; the reasons
// name what failed.
TEST(ReplaceFile, FailuresKeepThePreviousFileAndSayWhy)
{
    TemporaryFolder folder;
    const std::string path = folder.WriteFile("kept", "previous");
    std::string problem;
    EXPECT_FALSE(zplatform::ReplaceFile(path, [](int fd, std::string& why) {
        zplatform::WriteAllToFile(fd, "half", 4);
        why = "the writer gave up";
        return false;
    }, zplatform::kReplaceFileSync, 0600, problem));
    EXPECT_EQ("the writer gave up", problem);
    EXPECT_EQ("previous", TemporaryFolder::ReadFile(path));
    EXPECT_EQ(std::vector<std::string>{"kept"}, Entries(folder.Path()));

    EXPECT_FALSE(ReplaceFileContents(folder / "missing/file", "x", 1, 0, 0600, problem));
    EXPECT_NE(std::string::npos, problem.find("missing")) << problem;
    // A folder at the target's name is not replaced.
    folder.MakeFolder("dir");
    EXPECT_FALSE(ReplaceFileContents(folder / "dir", "x", 1, 0, 0600, problem));
    EXPECT_NE(std::string::npos, problem.find("cannot replace")) << problem;
    EXPECT_EQ(2u, Entries(folder.Path()).size());
    EXPECT_FALSE(ReplaceFileContents(folder.Path() + "/", "x", 1, 0, 0600, problem));
}

// Each call makes a new entry under a name of its own, and refuses an existing one.
TEST(ReplaceFile, UniqueFilesNeverReuseAnEntry)
{
    TemporaryFolder folder;
    const int folderFd = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folderFd, 0);
    std::string first, second, problem;
    const int a = zplatform::CreateUniqueFile(folderFd, "t-", 0600, first, problem);
    const int b = zplatform::CreateUniqueFile(folderFd, "t-", 0600, second, problem);
    ASSERT_GE(a, 0) << problem;
    ASSERT_GE(b, 0) << problem;
    EXPECT_NE(first, second);
    EXPECT_EQ(0u, first.rfind("t-", 0));
    EXPECT_GT(first.size(), 2u + 8u) << "a suffix hard to guess";
    close(a);
    close(b);
    close(folderFd);
    EXPECT_EQ(2u, Entries(folder.Path()).size());
}
