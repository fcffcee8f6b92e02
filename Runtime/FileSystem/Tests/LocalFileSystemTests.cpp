/*
 * Checks the disk handler against real files in temporary folders, along with the rules for
 * mounting handlers, naming folders and staying inside the application's sandbox. A path becomes
 * an entry, the entry gets its owning handler when it is built, and operations go through the
 * entry, through its owner or through an accessor that opens it; the results are then compared
 * with what is on disk. Several tests change state of the whole process, such as the current
 * directory, HOME, the sandbox folders or the extended attribute functions, and put it back at the
 * end. Inner blocks matter throughout: leaving one closes its accessor or restores its setting
 * before the next check.
 */
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/FileUtilities.h"

#include "Runtime/FileSystem/Tests/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <atomic>
#include <cerrno>
#include <thread>
#include <cstdlib>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }

    // "f" and the number (built in place: concatenating a literal with a temporary string trips a
    // false warning of this compiler).
    std::string NumberedName(int number)
    {
        std::string name("f");
        name += std::to_string(number);
        return name;
    }

    // Reads until Read answers false, which it does at the end of the file. With the 7 byte buffer
    // "keep me" takes one full read and then one that finds nothing; a longer file ends with a
    // short read that still counts as a success.
    std::string ReadAllThrough(FileAccessor& file)
    {
        std::string bytes;
        char buffer[7];
        std::uint64_t count = 0;
        while (file.Read(sizeof(buffer), buffer, &count))
            bytes.append(buffer, static_cast<size_t>(count));
        return bytes;
    }

    // Takes the permissions in turn: read-write creates a missing file and keeps the bytes of an
    // existing one, append writes after those bytes, and write empties the file at the open.
    TEST(LocalFileSystemTest, ReadWriteOpenPermissions)
    {
        TemporaryFolder folder;
        const std::string missing = folder / "created";
        {
            FileAccessor file;
            ASSERT_TRUE(file.Open(missing.c_str(), kFilePermissionReadWrite));
            EXPECT_EQ(0u, file.GetSize());
        }
        EXPECT_EQ("", TemporaryFolder::ReadFile(missing));

        const std::string existing = folder.WriteFile("existing", "keep me");
        {
            FileAccessor file;
            ASSERT_TRUE(file.Open(existing.c_str(), kFilePermissionReadWrite));
            EXPECT_EQ("keep me", ReadAllThrough(file));
        }
        {
            FileAccessor file;
            // No seek is made, so the append permission alone puts the 5 new bytes after the 7
            // that are there.
            ASSERT_TRUE(file.Open(existing.c_str(), kFilePermissionAppend));
            std::uint64_t written = 0;
            ASSERT_TRUE(file.Write(5, " too!", &written));
            EXPECT_EQ(5u, written);
            EXPECT_TRUE(file.Close());
        }
        EXPECT_EQ("keep me too!", TemporaryFolder::ReadFile(existing));
        {
            FileAccessor file;
            // Nothing is written before the block closes the file; the open by itself cuts the 12
            // bytes to none.
            ASSERT_TRUE(file.Open(existing.c_str(), kFilePermissionWrite));
        }
        EXPECT_EQ("", TemporaryFolder::ReadFile(existing));
    }

    TEST(LocalFileSystemTest, ReadAtEndAndSeek)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("ten", "0123456789");
        FileAccessor file;
        ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionRead));
        EXPECT_EQ(10u, file.GetSize());
        ASSERT_TRUE(file.Seek(-4, kFileSeekEnd));
        EXPECT_EQ(6u, file.GetPosition());
        char buffer[16] = {};
        std::uint64_t count = 99;
        // Sixteen bytes are asked for and four are left, so the read succeeds with 4. The same
        // call just after it finds nothing, answers false and sets the count to 0.
        ASSERT_TRUE(file.Read(16, buffer, &count));
        EXPECT_EQ(4u, count);
        EXPECT_EQ("6789", std::string(buffer, 4));
        count = 99;
        EXPECT_FALSE(file.Read(16, buffer, &count));
        EXPECT_EQ(0u, count);
        // Having met the end of the file does not block later reads at an earlier offset. This one
        // leaves the position at 2 + 3 = 5, so the step of -20 below would land before the start
        // and is refused.
        ASSERT_TRUE(file.ReadAt(2, 3, buffer, &count));
        EXPECT_EQ("234", std::string(buffer, 3));
        EXPECT_FALSE(file.Seek(-20, kFileSeekCurrent));

        // The open file's size, also after another file took its path.
        const std::string other = folder.WriteFile("three", "abc");
        // The rename gives the path to the 3 byte file, while the open handle still refers to the
        // old one. A size taken from the path would be 3 and not 10.
        ASSERT_EQ(0, ::rename(other.c_str(), path.c_str()));
        EXPECT_EQ(10u, file.GetSize());
        EXPECT_TRUE(file.Close());
        // Closing an accessor that is already closed also answers true, so callers need not keep
        // track.
        EXPECT_TRUE(file.Close());
    }

    // After a ReadAt the position stands after the bytes it read (at the asked position when it
    // read none), for every call that goes on from the position: Read, Write, GetPosition and a
    // seek from the current position; a failed seek leaves it there.
    TEST(LocalFileSystemTest, CallsAfterReadAtGoOnFromWhereItLeftThePosition)
    {
        // One call on the open file with its expected outcome; position is checked after failed
        // calls as well.
        struct Step
        {
            const char* what;   // "readAt P N", "read N", "seekCur D", "seekSet P", "write TEXT"
            bool ok;
            const char* bytes;  // what a read gave
            std::uint64_t position;
        };
        struct Case
        {
            const char* name;
            std::vector<Step> steps;
            // The whole file on disk once the case is closed, which shows where a write landed and
            // that the reads changed nothing.
            const char* fileAfter;
        };
        // In the last case, reading two bytes at 3 leaves the position at 5, so "ab" replaces the
        // bytes at 5 and 6 and the next read gives "7". In the case past the end the position
        // becomes 20 although nothing was read, and a seek to 0 makes the file readable again.
        const std::vector<Case> cases = {
            {"read goes on", {{"readAt 4 3", true, "456", 7}, {"read 2", true, "78", 9}}, "0123456789"},
            {"two readAts then read", {{"readAt 1 2", true, "12", 3}, {"readAt 8 1", true, "8", 9}, {"read 5", true, "9", 10}}, "0123456789"},
            {"short readAt at the end", {{"readAt 7 8", true, "789", 10}, {"read 1", false, "", 10}}, "0123456789"},
            {"readAt at the end", {{"readAt 10 1", false, "", 10}, {"read 1", false, "", 10}}, "0123456789"},
            {"readAt past the end", {{"readAt 20 1", false, "", 20}, {"seekSet 0", true, "", 0}, {"read 2", true, "01", 2}}, "0123456789"},
            {"seek from the current position", {{"readAt 2 2", true, "23", 4}, {"seekCur 3", true, "", 7}, {"read 1", true, "7", 8}}, "0123456789"},
            {"seek back to the start", {{"readAt 2 2", true, "23", 4}, {"seekCur -4", true, "", 0}, {"read 1", true, "0", 1}}, "0123456789"},
            {"seek one before the start", {{"readAt 2 2", true, "23", 4}, {"seekCur -5", false, "", 4}, {"read 1", true, "4", 5}}, "0123456789"},
            {"write goes on", {{"readAt 3 2", true, "34", 5}, {"write ab", true, "", 7}, {"read 1", true, "7", 8}}, "01234ab789"},
        };
        for (const Case& c : cases)
        {
            // Each case gets its own folder and file, since a case that writes would change the
            // bytes the next one expects.
            TemporaryFolder folder;
            const std::string path = folder.WriteFile("ten", "0123456789");
            FileAccessor file;
            ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionReadWrite)) << c.name;
            for (const Step& step : c.steps)
            {
                std::istringstream words(step.what);
                std::string verb;
                long long a = 0, b = 0;
                words >> verb;
                char buffer[16] = {};
                std::uint64_t count = 0;
                bool ok = false;
                // The numbers are parsed inside the condition, so a step with a missing number
                // matches no branch and ends in FAIL instead of running with zeros. The text of a
                // write stops at the first space, so it must be one word.
                if (verb == "readAt" && (words >> a >> b))
                    ok = file.ReadAt((std::uint64_t)a, (std::uint64_t)b, buffer, &count);
                else if (verb == "read" && (words >> a))
                    ok = file.Read((std::uint64_t)a, buffer, &count);
                else if (verb == "seekCur" && (words >> a))
                    ok = file.Seek(a, kFileSeekCurrent);
                else if (verb == "seekSet" && (words >> a))
                    ok = file.Seek(a, kFileSeekBegin);
                else if (verb == "write")
                {
                    std::string text;
                    words >> text;
                    ok = file.Write(text.size(), text.data(), &count);
                }
                else
                    FAIL() << "bad step " << step.what;
                EXPECT_EQ(step.ok, ok) << c.name << ": " << step.what;
                if (verb == "readAt" || verb == "read")
                {
                    EXPECT_EQ(std::string(step.bytes), std::string(buffer, (size_t)count)) << c.name << ": " << step.what;
                }
                EXPECT_EQ(step.position, file.GetPosition()) << c.name << ": " << step.what;
            }
            // The file is closed before its content is compared on disk.
            EXPECT_TRUE(file.Close());
            EXPECT_EQ(c.fileAfter, TemporaryFolder::ReadFile(path)) << c.name;
        }
    }

    TEST(LocalFileSystemTest, OpenFailureRecordsTheMappedError)
    {
        TemporaryFolder folder;
        FileEntryData entry((folder / "absent").c_str());
        FileAccessor file;
        EXPECT_FALSE(file.Open(entry, kFilePermissionRead));
        EXPECT_EQ(kFileEntryNotFound, file.GetEntry().GetError());
        std::uint64_t count = 5;
        char c;
        // The accessor has no open file, and still the read must answer false and turn the count
        // from 5 to 0. Close on it answers true.
        EXPECT_FALSE(file.Read(1, &c, &count));
        EXPECT_EQ(0u, count);
        EXPECT_TRUE(file.Close());
    }

    TEST(LocalFileSystemTest, CreateFileAndDirectory)
    {
        TemporaryFolder folder;
        const std::string existing = folder.WriteFile("file", "data");
        FileEntryData file(existing.c_str());
        // Creating a file that exists is refused and does not empty it, unlike opening it for
        // writing.
        EXPECT_FALSE(file.CreateFile());
        EXPECT_EQ("data", TemporaryFolder::ReadFile(existing));

        FileEntryData fresh((folder / "new").c_str());
        EXPECT_TRUE(fresh.CreateFile());
        EXPECT_TRUE(fresh.Exists());
        EXPECT_FALSE(fresh.IsDirectory());
        EXPECT_EQ(0, fresh.Size());

        FileEntryData dir((folder / "dir").c_str());
        EXPECT_TRUE(dir.CreateDirectory());
        EXPECT_EQ(kFileEntryNoError, dir.GetError());
        EXPECT_TRUE(dir.DirectoryExists());
        // A folder has the size -1, which keeps it apart from an empty file, whose size is 0.
        EXPECT_EQ(-1, dir.Size());
        EXPECT_FALSE(dir.CreateDirectory());
        EXPECT_EQ(kFileEntryAlreadyExists, dir.GetError());

        // Just one level is created per call: the folder "no" is missing, so the error is "not
        // found" and not "already exists".
        FileEntryData orphan((folder / "no/parent").c_str());
        EXPECT_FALSE(orphan.CreateDirectory());
        EXPECT_EQ(kFileEntryNotFound, orphan.GetError());
    }

    TEST(LocalFileSystemTest, RecursiveDeleteRemovesLinksNotTheirTargets)
    {
        TemporaryFolder folder;
        folder.MakeFolder("target");
        const std::string kept = folder.WriteFile("target/kept", "x");
        folder.MakeFolder("victim");
        folder.MakeFolder("victim/sub");
        folder.WriteFile("victim/sub/file", "y");
        // The link sits inside the folder to be deleted and leads to one beside it. A delete that
        // walked through the link would remove "kept", which is read again below.
        ASSERT_EQ(0, ::symlink((folder / "target").c_str(), (folder / "victim/link").c_str()));

        FileEntryData victim((folder / "victim").c_str());
        EXPECT_TRUE(victim.Delete(true));
        EXPECT_FALSE(victim.Exists());
        EXPECT_EQ("x", TemporaryFolder::ReadFile(kept));

        // Without recursion a non-empty folder stays.
        folder.MakeFolder("full");
        folder.WriteFile("full/f", "z");
        FileEntryData full((folder / "full").c_str());
        EXPECT_FALSE(full.Delete(false));
        EXPECT_TRUE(full.Exists());
    }

    // Cuts the folder's path and the slash after it from each record and puts a slash behind
    // folders: with the prefix "/t", "/t/sub" becomes "sub/". Paths in the list must start with
    // the prefix. Sorting makes the result independent of the order on disk.
    std::vector<std::string> Names(const FileEntryInfoList& list, const std::string& prefix)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); ++i)
            names.push_back(std::string(list[i].path).substr(prefix.size() + 1) + (list[i].isDirectory ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    TEST(LocalFileSystemTest, EnumerateFlags)
    {
        TemporaryFolder folder;
        folder.MakeFolder(".git");
        folder.MakeFolder("CVS");
        folder.MakeFolder("b.tmp");
        folder.MakeFolder("sub");
        folder.WriteFile("sub/inner", "1234");
        folder.WriteFile("notes~", "1");
        folder.WriteFile("a.TMP", "12");
        folder.WriteFile(".hidden", "123");
        folder.WriteFile("plain", "12345");

        // The names in expected must stand in byte order, as Names sorts them: a dot comes before
        // capitals, and capitals before small letters.
        struct Case { int flags; bool recursive; std::vector<std::string> expected; };
        // Some rows treat files and folders of similar names differently. 0x40 drops the file
        // "a.TMP" but keeps the folder "b.tmp/", 0x02 drops ".hidden" but keeps ".git/", and 0x04
        // does the reverse. In the 0x10 row "sub/" is left out and its content is not visited
        // either, although the listing is recursive.
        const Case cases[] = {
            { 0, false, { ".git/", ".hidden", "CVS/", "a.TMP", "b.tmp/", "notes~", "plain", "sub/" } },
            { 0, true, { ".git/", ".hidden", "CVS/", "a.TMP", "b.tmp/", "notes~", "plain", "sub/", "sub/inner" } },
            { 0x20, false, { "a.TMP", "b.tmp/", "plain", "sub/" } },
            { 0x40, false, { ".git/", ".hidden", "CVS/", "b.tmp/", "notes~", "plain", "sub/" } },
            { 0x02, false, { ".git/", "CVS/", "a.TMP", "b.tmp/", "notes~", "plain", "sub/" } },
            { 0x04, false, { ".hidden", "CVS/", "a.TMP", "b.tmp/", "notes~", "plain", "sub/" } },
            { 0x08, false, { ".git/", ".hidden", "CVS/", "b.tmp/", "sub/" } },
            { 0x10, true, { ".git/", ".hidden", "a.TMP", "notes~", "plain" } },
        };
        for (const Case& c : cases)
        {
            // The list and the total are new for each row, because a listing adds to the list it
            // is given.
            FileEntryInfoList list;
            FileEntryData dir(folder.Path().c_str());
            std::uint64_t total = 0;
            ASSERT_TRUE(dir.GetOwner()->Enumerate(dir, list, c.recursive, total, c.flags));
            EXPECT_EQ(c.expected, Names(list, folder.Path())) << "flags 0x" << std::hex << c.flags;
        }

        FileEntryInfoList list;
        std::uint64_t total = 0;
        FileEntryData dir(folder.Path().c_str());
        // With this flag the files are added up but not listed. The 4 in the sum is "sub/inner",
        // so it needs the recursive listing; the total is 4 + 1 + 2 + 3 + 5 = 15.
        ASSERT_TRUE(dir.GetOwner()->Enumerate(dir, list, true, total, 0x80));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(4u + 1 + 2 + 3 + 5, total);

        FileEntryData absent((folder / "absent").c_str());
        EXPECT_FALSE(absent.GetOwner()->Enumerate(absent, list, false, total, 0));
    }

    // Code may keep a pointer to a record while the list grows, so adding one must not move the
    // earlier ones.
    TEST(LocalFileSystemTest, ListingsLargerThanOneBlockKeepRecordsInPlace)
    {
        TemporaryFolder folder;
        for (int i = 0; i < 70; ++i)
            folder.WriteFile(NumberedName(i), "");
        FileEntryInfoList list;
        ASSERT_TRUE(GetFileSystem().Enumerate(folder.Path().c_str(), list, false, 0));
        ASSERT_EQ(70u, list.size());
        // Both the address and the text are kept from before the append: the address shows that
        // the record did not move, the text that it was not overwritten.
        const FileEntryInfo* first = &list[0];
        const std::string firstPath = first->path;
        ASSERT_NE(nullptr, list.Append());
        EXPECT_EQ(first, &list[0]);
        EXPECT_EQ(firstPath, list[0].path);
    }

    TEST(LocalFileSystemTest, AbsolutePaths)
    {
        LocalFileSystemPosix local;
        EXPECT_EQ("/x", S(local.ToAbsolute("/x")));
        // The "~" case depends on the environment, so it is left out where HOME is unset or empty.
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != '\0')
        {
            EXPECT_EQ(std::string(home) + "/x", S(local.ToAbsolute("~/x")));
        }

        // A relative path is joined to the current directory held by the file system, even when it
        // is asked of this separate local handler.
        const core::string previous = GetFileSystem().SetCurrentDirectory("/work/dir");
        EXPECT_EQ("/work/dir/rel/file", S(local.ToAbsolute("rel/file")));
        EXPECT_EQ("/work/dir/rel/file", S(GetFileSystem().ToAbsolute("rel/file")));
        GetFileSystem().SetCurrentDirectory(previous.c_str());

        EXPECT_TRUE(local.IsAbsolute("/a"));
        EXPECT_FALSE(local.IsAbsolute("a"));
        // A null path is answered with false, so callers may ask without checking first.
        EXPECT_FALSE(local.IsAbsolute(nullptr));
    }

    TEST(LocalFileSystemTest, ParentAndLastComponent)
    {
        LocalFileSystemPosix local;
        core::string out("unchanged");
        // The trailing slash does not count as a component, so the parent of "/a/b/" is "/a" and
        // not "/a/b".
        EXPECT_TRUE(local.GetParentDirectory("/a/b/", out));
        EXPECT_EQ("/a", S(out));
        // The parent of a top-level path is the empty string with a result of true, not "/".
        // Callers must be ready for an empty parent.
        EXPECT_TRUE(local.GetParentDirectory("/a", out));
        EXPECT_EQ("", S(out));
        EXPECT_TRUE(local.GetParentDirectory("c:\\x\\y", out));
        EXPECT_EQ("c:/x", S(out));
        out = "unchanged";
        // A path without a separator has no parent: the result is false and out keeps what it
        // held.
        EXPECT_FALSE(local.GetParentDirectory("a", out));
        EXPECT_EQ("unchanged", S(out));

        EXPECT_STREQ("c", local.GetLastPathComponent("a/b/c"));
        EXPECT_STREQ("c", local.GetLastPathComponent("a\\b\\c"));
        EXPECT_STREQ("abc", local.GetLastPathComponent("abc"));
    }

    TEST(LocalFileSystemTest, LockIsSeenThroughAnotherEntry)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("locked", "x");
        FileEntryData holder(path.c_str());
        // A second entry for the same path, which did not take the lock itself, has to see it.
        FileEntryData observer(path.c_str());
        EXPECT_FALSE(observer.IsLocked());
        ASSERT_TRUE(holder.Lock(kFileLockExclusive));
        EXPECT_TRUE(observer.IsLocked());
        FileEntryData dir(folder.Path().c_str());
        // A folder answers that it is locked although nothing here locked it, so this answer alone
        // does not prove that somebody holds a lock.
        EXPECT_TRUE(dir.IsLocked());
        EXPECT_TRUE(holder.Lock(kFileLockUnlock));
        EXPECT_FALSE(observer.IsLocked());
        // Releasing a lock that is no longer held is reported as a failure.
        EXPECT_FALSE(holder.Lock(kFileLockUnlock));

        // Lock creates a missing file.
        FileEntryData fresh((folder / "fresh").c_str());
        ASSERT_TRUE(fresh.Lock(kFileLockShared));
        EXPECT_TRUE(fresh.Exists());
        EXPECT_TRUE(fresh.Lock(kFileLockUnlock));
    }

    TEST(LocalFileSystemTest, LockHandsTheOpenHandleToAnAccessor)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("shared", "abc");
        FileEntryData entry(path.c_str());
        FileEntryData observer(path.c_str());
        {
            FileAccessor accessor;
            ASSERT_TRUE(entry.Lock(kFileLockExclusive, &accessor));
            // The entry gives its handle away: the accessor now owns it, and the entry keeps none
            // that could be closed a second time. The lock goes along with the handle, so the
            // observer still sees it.
            EXPECT_EQ(nullptr, entry.GetPrivateWord(1));
            EXPECT_EQ("abc", ReadAllThrough(accessor));
            EXPECT_TRUE(observer.IsLocked());
        }
        // The accessor closed the handle, which released the lock.
        EXPECT_FALSE(observer.IsLocked());
    }

    TEST(LocalFileSystemTest, CopiedEntryHasNoOpenHandle)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("f", "x");
        FileEntryData entry(path.c_str());
        // Opened through the owner without an accessor, so the handle stays in the entry itself
        // and the test has to close it at the end.
        ASSERT_TRUE(entry.GetOwner()->Open(entry, kFilePermissionRead, 0));
        ASSERT_NE(nullptr, entry.GetPrivateWord(1));
        // A copy takes the path and the owner but not the handle. If both entries held it, closing
        // one would close the file under the other. Assignment follows the same rule.
        FileEntryData copy(entry);
        EXPECT_EQ(nullptr, copy.GetPrivateWord(1));
        EXPECT_EQ(entry.GetOwner(), copy.GetOwner());
        EXPECT_STREQ(entry.GetPath(), copy.GetPath());
        FileEntryData assigned;
        assigned = entry;
        EXPECT_EQ(nullptr, assigned.GetPrivateWord(1));
        EXPECT_TRUE(entry.GetOwner()->Close(entry));
    }

    TEST(LocalFileSystemTest, OverlongPathIsRefusedNotCut)
    {
        LogCapture log;
        // "/tmp/" and 2000 letters make the 2005 characters named in the message. The path is
        // refused as a whole, because a shortened one could name a different file.
        const std::string longPath = "/tmp/" + std::string(2000, 'p');
        FileEntryData entry(longPath.c_str());
        EXPECT_EQ(nullptr, entry.GetOwner());
        EXPECT_STREQ("", entry.GetPath());
        EXPECT_EQ(kFileEntryOtherFailure, entry.GetError());
        EXPECT_FALSE(entry.Exists());
        EXPECT_FALSE(entry.CreateFile());
        FileAccessor file;
        EXPECT_FALSE(file.Open(longPath.c_str(), kFilePermissionWrite));
        // Two errors are expected, one from building the entry and one from the accessor's open;
        // the calls on the ownerless entry add none.
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("File path is too long (2005 characters, at most 1039)")).Times(2);

        // Exactly at the limit is accepted.
        LogCapture quiet;
        quiet.ForbidAll();
        // One slash and 1038 letters make 1039, the longest path that is accepted.
        const std::string limit = "/" + std::string(1038, 'q');
        FileEntryData atLimit(limit.c_str());
        EXPECT_NE(nullptr, atLimit.GetOwner());
        EXPECT_EQ(limit, atLimit.GetPath());
    }

    TEST(LocalFileSystemTest, BackslashesBecomeSlashes)
    {
        FileEntryData entry("a\\b\\c");
        EXPECT_STREQ("a/b/c", entry.GetPath());
    }

    TEST(LocalFileSystemTest, CopyAndMove)
    {
        TemporaryFolder folder;
        // The content spans many blocks, holds zero bytes from the very first on and repeats after
        // 256 bytes, so a copy that stops at a zero or drops a byte is noticed.
        std::string big(200000, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 7);
        const std::string source = folder.WriteFile("source", big);
        ::chmod(source.c_str(), 0640);

        FileEntryData from(source.c_str());
        FileEntryData to((folder / "copy").c_str());
        ASSERT_TRUE(from.GetOwner()->Copy(from, to));
        EXPECT_EQ(big, TemporaryFolder::ReadFile(folder / "copy"));
        struct stat status;
        ASSERT_EQ(0, ::stat((folder / "copy").c_str(), &status));
        // The copy must take over the mode of the source. The mask leaves the permission bits and
        // removes those for the file type.
        EXPECT_EQ(0640u, status.st_mode & 0777u);

        FileEntryData moved((folder / "moved").c_str());
        ASSERT_TRUE(to.GetOwner()->Move(to, moved));
        EXPECT_FALSE(to.Exists());
        EXPECT_EQ(big, TemporaryFolder::ReadFile(folder / "moved"));

        FileEntryData absent((folder / "absent").c_str());
        // The target exists here, so the failure comes from the missing source, and the error is
        // recorded in the source entry.
        EXPECT_FALSE(absent.GetOwner()->Move(absent, moved));
        EXPECT_EQ(kFileEntryNotFound, absent.GetError());
    }

    TEST(LocalFileSystemTest, AttributesAndDates)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("f", "abc");
        FileEntryData entry(path.c_str());
        EXPECT_FALSE(entry.IsReadOnly());
        ASSERT_TRUE(entry.GetOwner()->SetReadOnly(entry, true));
        EXPECT_TRUE(entry.IsReadOnly());
        ASSERT_TRUE(entry.GetOwner()->SetReadOnly(entry, false));
        EXPECT_FALSE(entry.IsReadOnly());

        struct stat status;
        ASSERT_EQ(0, ::stat(path.c_str(), &status));
        // File dates are in ticks of 100 nanoseconds: as the next two checks show, Unix time 0 has
        // a fixed large value and one second adds 10,000,000. Comparing them with plain seconds
        // would be wrong.
        EXPECT_EQ(UnixTimeToDateTimeTicks(status.st_mtime), entry.GetModificationDate().ticks);
        EXPECT_EQ(621355968000000000ull, UnixTimeToDateTimeTicks(0));
        EXPECT_EQ(621355968000000000ull + 10000000ull, UnixTimeToDateTimeTicks(1));

        core::string physical;
        // The offset starts at 9 so that the 0 below must have been written by the call. A plain
        // file is its own physical file and so begins at 0.
        std::uint64_t offset = 9, size = 0;
        ASSERT_TRUE(entry.GetPhysicalLocation(physical, offset, size));
        EXPECT_EQ(path, S(physical));
        EXPECT_EQ(0u, offset);
        EXPECT_EQ(3u, size);

        ASSERT_EQ(0, ::symlink(path.c_str(), (folder / "link").c_str()));
        FileEntryData link((folder / "link").c_str());
        EXPECT_TRUE(link.IsSymLink());
        EXPECT_FALSE(entry.IsSymLink());

        FileEntryData resolved;
        ASSERT_TRUE(link.GetOwner()->ResolveRealPath(link, resolved));
        char real[4096];
        // The expected path is itself resolved, since the temporary folder may lie below a link
        // and its plain path would then differ from the real one.
        ASSERT_NE(nullptr, ::realpath(path.c_str(), real));
        EXPECT_STREQ(real, resolved.GetPath());

        // Grows the file from 3 to 10 bytes through the entry alone, with no accessor opened by
        // the test.
        EXPECT_TRUE(entry.SetLength(10));
        EXPECT_EQ(10, entry.Size());
    }

    using FileSystemTests::PrefixHandler;

    TEST(FileSystemTest, MountedHandlersClaimPathsNewestFirst)
    {
        FileSystem& fs = GetFileSystem();
        PrefixHandler res("res:");
        PrefixHandler alsoRes("res:");
        EXPECT_EQ(fs.GetRootHandler(), fs.FindHandler("res:/x"));
        EXPECT_STREQ("Local", fs.GetRootHandler()->GetName());

        ASSERT_TRUE(fs.Mount(&res));
        // A handler can be mounted just once at a time, so a single unmount is enough to remove
        // it. A null handler is refused too.
        EXPECT_FALSE(fs.Mount(&res));
        EXPECT_FALSE(fs.Mount(nullptr));
        EXPECT_EQ(&res, fs.FindHandler("res:/x"));
        EXPECT_EQ(fs.GetRootHandler(), fs.FindHandler("/plain"));
        EXPECT_EQ("res:/x", S(fs.ToAbsolute("res:/x")));
        EXPECT_TRUE(fs.IsAbsolute("res:/x"));

        ASSERT_TRUE(fs.Mount(&alsoRes));
        // Both handlers claim "res:", and the one mounted last wins. Unmounting it below brings
        // the older one back, and after that the root handler.
        EXPECT_EQ(&alsoRes, fs.FindHandler("res:/x"));
        // Declared after both handlers, so it is destroyed before the one that owns it.
        FileEntryData entry("res:/y");
        EXPECT_EQ(&alsoRes, entry.GetOwner());

        EXPECT_TRUE(fs.Unmount(&alsoRes));
        EXPECT_FALSE(fs.Unmount(&alsoRes));
        EXPECT_EQ(&res, fs.FindHandler("res:/x"));
        EXPECT_TRUE(fs.Unmount(&res));
        EXPECT_EQ(fs.GetRootHandler(), fs.FindHandler("res:/x"));
    }

    TEST(FileSystemTest, CurrentDirectoryRefusesOverlongPaths)
    {
        FileSystem& fs = GetFileSystem();
        const core::string original = fs.SetCurrentDirectory("/first");
        LogCapture log;
        const std::string longPath(1040, 'c');
        // The setter returns the former directory on success and the unchanged one on refusal, so
        // its result does not tell the two apart; the current directory and the log do.
        EXPECT_EQ("/first", S(fs.SetCurrentDirectory(longPath.c_str())));
        EXPECT_EQ("/first", S(fs.GetCurrentDirectory()));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Current directory not changed: path is too long (1040 characters"));
        EXPECT_EQ("/first", S(fs.SetCurrentDirectory(original.c_str())));
    }

    TEST(FileSystemTest, ApplicationFolders)
    {
        // Taken before the setters run, as these folders are shared by the whole process and have
        // to be put back for later tests.
        const SandboxPaths saved = GetSandboxPaths();
        SetApplicationBundlePath("/apps/Bundle");
        FileSystem& fs = GetFileSystem();
        EXPECT_EQ("/apps/Bundle", S(fs.GetApplicationContentsPath()));
        EXPECT_EQ("/apps/Bundle/Data", S(fs.GetLocalFileSystem()->GetDataPath()));
        EXPECT_EQ("/apps/Bundle/Data/Managed", S(fs.GetLocalFileSystem()->GetManagedPath()));
        EXPECT_EQ("/apps/Bundle", S(fs.GetLocalFileSystem()->GetApplicationFolder()));
        // The plain POSIX form has no application path in this program.
        LocalFileSystemPosix posix;
        EXPECT_EQ("", S(posix.GetApplicationPath()));
        // With an empty application path the data path is the relative "Data", whereas the file
        // system's own handler gives a full path below the bundle.
        EXPECT_EQ("Data", S(posix.GetDataPath()));

        SandboxPaths paths = GetSandboxPaths();
        paths.library = "/sandbox/Library";
        paths.caches = "/sandbox/Library/Caches";
        SetSandboxPaths(paths);
        // The getters follow the folders set just before, so a change takes effect without
        // building a new handler.
        EXPECT_EQ("/sandbox/Library", S(fs.GetLocalFileSystem()->GetLibraryPath()));
        EXPECT_EQ("/sandbox/Library/Caches", S(fs.GetLocalFileSystem()->GetCachesPath()));
        SetSandboxPaths(saved);

        std::uint64_t bytes = 0;
        EXPECT_TRUE(fs.GetAvailableDiskSpace("/", bytes));
        EXPECT_GT(bytes, 0u);
        LogCapture log;
        EXPECT_FALSE(fs.GetAvailableDiskSpace("/no/such/folder/anywhere", bytes));
        // Error 2 is ENOENT. The console text is compared as a whole, so the line break at its end
        // belongs to the message.
        EXPECT_EQ("statvfs failed with errno=2; path was /no/such/folder/anywhere\n", log.ConsoleText());
    }

    // Sets HOME for the life of the object.
    class ScopedHome
    {
    public:
        explicit ScopedHome(const char* home)
        {
            const char* old = std::getenv("HOME");
            m_Had = old != nullptr;
            // Copied before HOME is changed, because setenv and unsetenv may invalidate the
            // pointer that getenv returned.
            if (m_Had)
                m_Old = old;
            if (home != nullptr)
                ::setenv("HOME", home, 1);
            else
                ::unsetenv("HOME");
        }
        // Tells an unset HOME from an empty one by m_Had. Setting it to "" where it was missing
        // would leave a variable that was not there before.
        ~ScopedHome()
        {
            if (m_Had)
                ::setenv("HOME", m_Old.c_str(), 1);
            else
                ::unsetenv("HOME");
        }

    private:
        bool m_Had = false;
        std::string m_Old;
    };

    TEST(LocalFileSystemTest, UserConfigAndCachesFoldersOfThePosixForm)
    {
        TemporaryFolder folder;
        LocalFileSystemPosix posix;
        {
            ScopedHome home(folder.Path().c_str());
            LogCapture log;
            // The first call also creates the folder, and the log names it once. The mode 0700
            // checked below gives access to its owner alone.
            EXPECT_EQ(folder / ".config/Zolva", S(posix.GetUserConfigPath()));
            EXPECT_EQ("Creating user config folder: " + (folder / ".config/Zolva") + "\n", log.ConsoleText());
            struct stat status;
            ASSERT_EQ(0, ::stat((folder / ".config/Zolva").c_str(), &status));
            EXPECT_EQ(0700u, status.st_mode & 0777u);
            log.Clear();
            // In this form the library folder and the user's config folder are the same, so the
            // folder already exists here and nothing is logged.
            EXPECT_EQ(folder / ".config/Zolva", S(posix.GetLibraryPath()));
            EXPECT_EQ("", log.ConsoleText()) << "an existing folder is not announced";
            EXPECT_EQ(folder / ".config/Zolva/Caches", S(posix.GetCachesPath()));
            EXPECT_EQ(0, ::stat((folder / ".config/Zolva/Caches").c_str(), &status));
        }
        {
            // Without HOME there is no place for the folder, and the answer is an empty path.
            ScopedHome home(nullptr);
            EXPECT_EQ("", S(posix.GetUserConfigPath()));
        }
    }

    TEST(LocalFileSystemTest, BackupExclusionFlags)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("cached", "x");
        FileEntryData entry(path.c_str());
        LocalFileSystemiPhone iphone;
        LocalFileSystemPosix posix;

        struct Case { std::uint32_t mask; std::uint32_t value; bool excludedAfter; };
        // The rows run in order on one file, so each starts with the marker as the row before left
        // it. mask names the bits that the call speaks for and value gives their new state. The
        // sixth row starts without the marker and must set it with bits 1 and 2 together, although
        // neither number holds 8.
        const Case cases[] = {
            { 10, 10, true },     // bits 2 and 8: the marker is set
            { 2, 2, true },       // nothing to do with the marker: unchanged
            { 1, 0, true },       // clearing bit 1 alone leaves it (the mask lacks 8)
            { 8, 0, false },      // the mask holds 8: removed
            { 8, 0, false },      // removing what is not there succeeds
            { 1 | 2, 1 | 2, true },
            { 1 | 2 | 8, 0, false },
        };
        for (const Case& c : cases)
        {
            EXPECT_TRUE(iphone.SetFlags(entry, c.mask, c.value)) << c.mask << "/" << c.value;
            EXPECT_EQ(c.excludedAfter, IsExcludedFromBackup(path.c_str())) << c.mask << "/" << c.value;
        }

        // The plain form answers true and changes nothing.
        EXPECT_TRUE(posix.SetFlags(entry, 10, 10));
        EXPECT_FALSE(IsExcludedFromBackup(path.c_str()));

        // A missing file cannot be marked.
        FileEntryData absent((folder / "absent").c_str());
        EXPECT_FALSE(iphone.SetFlags(absent, 8, 8));

        // Through the file system's own local handler (the iOS form).
        EXPECT_TRUE(entry.SetFlags(kFileFlagExcludeFromBackup | kFileFlagTemporary, kFileFlagExcludeFromBackup | kFileFlagTemporary));
        EXPECT_TRUE(IsExcludedFromBackup(path.c_str()));
    }

    // These functions take the place of the system's extended attribute calls and report failure
    // the same way, with errno set and -1 returned. ENOTSUP tells the caller that the volume has
    // no such attributes; the EACCES of DeniedSet is a failure of another sort.
    int UnsupportedSet(const char*, const char*, const void*, unsigned long) { errno = ENOTSUP; return -1; }
    long UnsupportedGet(const char*, const char*, void*, unsigned long) { errno = ENOTSUP; return -1; }
    int UnsupportedRemove(const char*, const char*) { errno = ENOTSUP; return -1; }
    int DeniedSet(const char*, const char*, const void*, unsigned long) { errno = EACCES; return -1; }

    TEST(LocalFileSystemTest, BackupExclusionWorksWithoutExtendedAttributes)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("cached", "x");
        FileEntryData entry(path.c_str());
        LocalFileSystemiPhone iphone;

        const ExtendedAttributeFunctions unsupported = { &UnsupportedSet, &UnsupportedGet, &UnsupportedRemove };
        SetExtendedAttributeFunctions(&unsupported);
        EXPECT_TRUE(iphone.SetFlags(entry, 8, 8));
        // The get function still answers ENOTSUP here, so the marker has to be found by some means
        // other than the attribute.
        EXPECT_TRUE(IsExcludedFromBackup(path.c_str()));
        EXPECT_TRUE(iphone.SetFlags(entry, 8, 0));
        EXPECT_FALSE(IsExcludedFromBackup(path.c_str()));

        // Only the set function differs from the table above. Its EACCES must reach the caller and
        // leave the file unmarked, instead of being handled like missing support.
        const ExtendedAttributeFunctions denied = { &DeniedSet, &UnsupportedGet, &UnsupportedRemove };
        SetExtendedAttributeFunctions(&denied);
        EXPECT_FALSE(iphone.SetFlags(entry, 8, 8)) << "a real failure is reported";
        EXPECT_FALSE(IsExcludedFromBackup(path.c_str()));
        // The tables are local to this test while the setting is not, so null takes them out of
        // use before they go out of scope.
        SetExtendedAttributeFunctions(nullptr);
    }

    TEST(LocalFileSystemTest, SeveralThreadsReadTheSameFiles)
    {
        TemporaryFolder folder;
        std::vector<std::string> contents;
        for (int i = 0; i < 4; ++i)
        {
            // Lengths run from 100000 to 103000 and the byte patterns differ too, so bytes taken
            // from the wrong file cannot pass for the right ones.
            std::string bytes(100000 + i * 1000, '\0');
            for (size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = static_cast<char>(j * (i + 3));
            contents.push_back(bytes);
            folder.WriteFile(NumberedName(i), bytes);
        }
        std::atomic<int> mismatches { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
        {
            // t is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference and outlives them, as they are joined below.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round)
                {
                    // Thread 1 reads the files 1, 2, 3, 0, 1. Threads 1 and 5 take the same order,
                    // so one file can be open in several threads at once, each with its own
                    // accessor.
                    const int index = (t + round) % 4;
                    FileAccessor file;
                    if (!file.Open((folder / NumberedName(index)).c_str(), kFilePermissionRead))
                    {
                        // Failures are counted in an atomic and checked once after the join, so
                        // the threads make no test assertions of their own.
                        ++mismatches;
                        continue;
                    }
                    if (ReadAllThrough(file) != contents[index])
                        ++mismatches;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, mismatches.load());
    }
}

namespace
{
    // The application's sandbox folders set to Documents, Library and Caches of a fresh folder
    // for the life of the object.
    class ScopedSandboxFolders
    {
    public:
        explicit ScopedSandboxFolders(const TemporaryFolder& root) : m_Saved(GetSandboxPaths())
        {
            // Starts from the saved values, so the settings other than these three folders stay as
            // they were.
            SandboxPaths paths = m_Saved;
            paths.documents = root.MakeFolder("Documents");
            paths.library = root.MakeFolder("Library");
            paths.caches = root.MakeFolder("Caches");
            SetSandboxPaths(paths);
        }
        ~ScopedSandboxFolders() { SetSandboxPaths(m_Saved); }

    private:
        SandboxPaths m_Saved;
    };

    // Turns a folder into one string of "path=content;" parts. The set keeps the names sorted, so
    // two such strings from different moments are equal when names and contents are.
    std::string SandboxOutsideListing(const std::string& folder)
    {
        std::string listing;
        std::set<core::string> names;
        GetFolderContentsAtPath(core::string(folder.c_str()), 0, names);
        for (const core::string& name : names)
            listing += S(name) + "=" + TemporaryFolder::ReadFile(S(name)) + ";";
        return listing;
    }

    TEST(LocalFileSystemTest, BelowTheSandboxFoldersNoWriteFollowsAPlantedLink)
    {
        TemporaryFolder root;
        const ScopedSandboxFolders sandbox(root);
        const std::string outside = root.MakeFolder("outside");
        const std::string secret = root.WriteFile("outside/secret", "keep");
        const std::string caches = root / "Caches";
        // Three links below Caches lead outside: one to a file, one to a name that does not exist,
        // where a followed write would create "made", and one to a folder.
        ASSERT_EQ(0, ::symlink(secret.c_str(), (caches + "/file-link").c_str()));
        ASSERT_EQ(0, ::symlink((outside + "/made").c_str(), (caches + "/dangling").c_str()));
        ASSERT_EQ(0, ::symlink(outside.c_str(), (caches + "/folder-link").c_str()));
        const std::string before = SandboxOutsideListing(outside);
        // Makes sure that the snapshot really sees the file; two empty strings would also compare
        // as equal at the end.
        ASSERT_EQ(outside + "/secret=keep;", before);
        struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
        // Gives the file an old, known time, so that a write or a touch that reaches it shows in
        // the check of its time below.
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, secret.c_str(), old, 0));

        // In the first two names the link is the last part of the path, in the other two it stands
        // in the middle. Both places are tried with a target that exists and with one that does
        // not.
        for (const std::string name : {"file-link", "dangling", "folder-link/secret", "folder-link/made"})
        {
            const std::string path = caches + "/" + name;
            for (int permission : {kFilePermissionWrite, kFilePermissionReadWrite, kFilePermissionAppend})
            {
                FileAccessor file;
                EXPECT_FALSE(file.Open(path.c_str(), permission)) << name << " " << permission;
            }
            // The results of this call and of the two on the owner are not checked; what counts is
            // that the outside folder, the file's mode and its time are unchanged afterwards.
            CreateFileAtPath(core::string(path.c_str()));
            FileEntryData entry(path.c_str());
            if (entry.GetOwner() != nullptr)
            {
                entry.GetOwner()->Touch(entry);
                entry.GetOwner()->SetReadOnly(entry, true);
            }
        }
        EXPECT_FALSE(CreateDirectory(core::string((caches + "/folder-link/new").c_str())));
        EXPECT_FALSE(DeleteFileOrDirectory(core::string((caches + "/folder-link/secret").c_str()), false));
        {
            // Here the source of the move lies behind the link. If the link were followed, the
            // file would leave the outside folder.
            FileEntryData from((caches + "/folder-link/secret").c_str());
            FileEntryData to((caches + "/taken").c_str());
            EXPECT_FALSE(FileEntryData::Move(from, to, 0));
        }
        {
            // A move onto a link replaces the link, never what it leads to.
            const std::string mine = root.WriteFile("Caches/mine", "new");
            FileEntryData from(mine.c_str());
            FileEntryData to((caches + "/file-link").c_str());
            // "file-link" is an ordinary file holding "new" after this, while the file it used to
            // lead to still holds "keep", as the snapshot below confirms.
            EXPECT_TRUE(FileEntryData::Move(from, to, 0));
            EXPECT_EQ("new", TemporaryFolder::ReadFile(caches + "/file-link"));
        }
        // A linked folder deleted recursively: the link goes, what it leads to stays.
        EXPECT_TRUE(DeleteFileOrDirectory(core::string((caches + "/folder-link").c_str()), true));
        // access follows links, and the outside folder still exists, so the -1 shows that the link
        // itself is gone.
        EXPECT_EQ(-1, ::access((caches + "/folder-link").c_str(), F_OK));

        EXPECT_EQ(before, SandboxOutsideListing(outside));
        struct stat status;
        ASSERT_EQ(0, ::stat(secret.c_str(), &status));
        // Bit 0200 is the owner's right to write, which SetReadOnly would have cleared had it gone
        // through a link.
        EXPECT_NE(0u, status.st_mode & 0200) << "its mode is unchanged";
        EXPECT_EQ(1000000, status.st_mtime) << "its time is unchanged";

        // The sandbox's own files and folders work as before.
        EXPECT_TRUE(CreateDirectoryRecursive(core::string((caches + "/Cache/Entry").c_str())));
        {
            FileAccessor file;
            ASSERT_TRUE(file.Open((caches + "/Cache/Entry/__data").c_str(), kFilePermissionWrite));
            std::uint64_t written = 0;
            EXPECT_TRUE(file.Write(4, "data", &written));
        }
        EXPECT_EQ("data", TemporaryFolder::ReadFile(caches + "/Cache/Entry/__data"));
        // The folder still holds "Entry" and its file, so the delete has to be recursive to
        // succeed.
        EXPECT_TRUE(DeleteFileOrDirectory(core::string((caches + "/Cache").c_str()), true));
        EXPECT_FALSE(IsDirectoryCreated(core::string((caches + "/Cache").c_str())));
    }
}
