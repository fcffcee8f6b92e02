/*
 * Checks an in-memory file system by mounting a fresh instance under "mt:/" for each fixture test
 * and comparing what comes back with literal expectations. Most steps go by path through file
 * accessors and entries, which find the instance through the mount; others call the handler
 * directly to see answers that the path layer would not show. Failures of the helpers are turned
 * into marker strings such as "<failed>" and "<unreadable>", so one equality check covers both
 * content and refusal. The last two tests need no fixture: one follows the counted "mem:" mount,
 * the other opens entries laid directly over a block of memory.
 */
#include "Runtime/FileSystem/MemoryFile.h"
#include "Runtime/FileSystem/Tests/FileSystemTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <algorithm>
#include <thread>
#include <vector>

using namespace FileSystemTests;

namespace
{
    // An entry owned by the handler (whatever the mounted list says).
    FileEntryData EntryOf(FileSystemHandler& handler, const char* path)
    {
        FileEntryData entry(path);
        handler.AttachEntry(entry);
        return entry;
    }

    // Flattens a listing into sorted strings so that a test can compare it with a literal vector
    // whatever order the handler enumerates in. Folders get a trailing slash, which tells
    // "mt:/dir/" from a file of the same name. The sort goes by byte, so "mt:/T.TMP" comes before
    // "mt:/b.tmp/".
    std::vector<std::string> List(FileSystemHandler& handler, const char* path, bool recursive, int flags = 0)
    {
        FileEntryData entry = EntryOf(handler, path);
        FileEntryInfoList list;
        std::uint64_t total = 0;
        std::vector<std::string> names;
        // The marker is added to whatever the handler put in the list, so an expectation of just
        // "<failed>" also demands that a failed call lists nothing.
        if (!handler.Enumerate(entry, list, recursive, total, flags))
            names.push_back("<failed>");
        for (size_t i = 0; i < list.size(); ++i)
            names.push_back(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the mount, which holds a pointer to the file
    // system, goes away first. Swapping the two declarations would leave it pointing at a
    // destroyed object.
    class MemoryFileSystemTest : public ::testing::Test
    {
    protected:
        MemoryFileSystem fs { "mt:/" };
        ScopedMount mount { &fs };
    };

    TEST_F(MemoryFileSystemTest, NamesAreCaseInsensitiveAndListingsKeepTheSpelling)
    {
        FileEntryData folder("mt:/Bundles");
        ASSERT_TRUE(folder.CreateDirectory());
        ASSERT_TRUE(WriteThrough("mt:/Bundles/A.bin", "payload"));
        EXPECT_EQ("payload", ReadThrough("mt:/bundles/a.BIN"));
        // Text before the prefix, the doubled slash, the letter case and the trailing slash must
        // all drop out, giving the same file as "mt:/Bundles/A.bin".
        EXPECT_EQ("payload", ReadThrough("prefix/mt://BUNDLES/a.bin/"));
        EXPECT_EQ((std::vector<std::string> { "mt:/Bundles/A.bin" }), List(fs, "mt:/Bundles", false));
        // A path without the prefix is listed without it.
        EXPECT_EQ((std::vector<std::string> { "Bundles/A.bin" }), List(fs, "bundles", false));
        // The folder is only a key: it was never created, so it cannot be listed.
        EXPECT_EQ((std::vector<std::string> { "<failed>" }), List(fs, "mt:/Nothing", false));
    }

    TEST_F(MemoryFileSystemTest, PathQueries)
    {
        EXPECT_TRUE(fs.CanHandlePath("mt:/x"));
        // The prefix may stand anywhere in a path for it to be handled, but IsAbsolute below
        // accepts it only at the start.
        EXPECT_TRUE(fs.CanHandlePath("/some/where/mt:/x"));
        EXPECT_FALSE(fs.CanHandlePath("/mt/x"));
        EXPECT_TRUE(fs.IsAbsolute("mt:/x"));
        EXPECT_FALSE(fs.IsAbsolute("a/mt:/x"));
        EXPECT_EQ("mt:/a/b", S(fs.ToAbsolute("a/b")));
        EXPECT_STREQ("Memory", fs.GetName());
        EXPECT_STREQ("c", fs.GetLastPathComponent("mt:/a/b/c"));
        EXPECT_STREQ("c", fs.GetLastPathComponent("a\\b\\c"));
        EXPECT_STREQ("abc", fs.GetLastPathComponent("abc"));

        ASSERT_TRUE(WriteThrough("mt:/dir/file", "x"));
        FileEntryData dir("mt:/DIR");
        EXPECT_FALSE(dir.Exists()) << "writing a file creates no folder entry";
        core::string parent;
        // The parent path is filled in even when the result is false; the result tells whether
        // that folder has an entry. Once "mt:/DIR" is created the same call succeeds, as the
        // lookup ignores case.
        EXPECT_FALSE(fs.GetParentDirectory("mt:/dir/file", parent));
        EXPECT_EQ("mt:/dir", S(parent));
        ASSERT_TRUE(dir.CreateDirectory());
        EXPECT_TRUE(fs.GetParentDirectory("mt:/dir/file", parent));
    }

    TEST_F(MemoryFileSystemTest, OpenPermissions)
    {
        ASSERT_TRUE(WriteThrough("mt:/f", "hello"));
        {
            FileAccessor append;
            // Append starts at the current end: 5 bytes of "hello" plus 6 more give "hello world".
            // The enclosing block closes the accessor before the file is read again, as an open
            // writer would keep the reader out.
            ASSERT_TRUE(append.Open("mt:/f", kFilePermissionAppend));
            std::uint64_t n = 0;
            ASSERT_TRUE(append.Write(6, " world", &n));
        }
        EXPECT_EQ("hello world", ReadThrough("mt:/f"));
        {
            FileAccessor readWrite;
            // Read-write access keeps the existing content, unlike plain write access further
            // down, so replacing the byte at offset 0 turns "hello" into "Jello".
            ASSERT_TRUE(readWrite.Open("mt:/f", kFilePermissionReadWrite));
            std::uint64_t n = 0;
            ASSERT_TRUE(readWrite.WriteAt(0, 1, "J", &n));
            char c[5];
            ASSERT_TRUE(readWrite.ReadAt(0, 5, c, &n));
            EXPECT_EQ("Jello", std::string(c, 5));
        }
        {
            FileAccessor readOnly;
            ASSERT_TRUE(readOnly.Open("mt:/f", kFilePermissionRead));
            // Starts at 7 so that the zero expected below can only come from the refused write
            // resetting the count.
            std::uint64_t n = 7;
            EXPECT_FALSE(readOnly.Write(1, "x", &n));
            EXPECT_EQ(0u, n);
            EXPECT_FALSE(readOnly.SetLength(0));
        }
        {
            FileAccessor truncate;
            // Opening for writing empties the file at once: the size is 0 before anything has been
            // written, and the file stays empty after the close.
            ASSERT_TRUE(truncate.Open("mt:/f", kFilePermissionWrite));
            EXPECT_EQ(0u, truncate.GetSize());
        }
        EXPECT_EQ("", ReadThrough("mt:/f"));

        FileAccessor missing;
        EXPECT_FALSE(missing.Open("mt:/absent", kFilePermissionRead));
        FileAccessor odd;
        EXPECT_FALSE(odd.Open("mt:/f", 7));

        // A folder cannot be opened for writing; reading it gives an empty file of its own.
        FileEntryData folder("mt:/folder");
        ASSERT_TRUE(folder.CreateDirectory());
        FileAccessor folderWrite;
        EXPECT_FALSE(folderWrite.Open("mt:/folder", kFilePermissionWrite));
        FileAccessor folderRead;
        ASSERT_TRUE(folderRead.Open("mt:/folder", kFilePermissionRead));
        EXPECT_EQ(0u, folderRead.GetSize());
        // Reading through the folder's path must not have turned its entry into a file.
        EXPECT_TRUE(folder.IsDirectory());
    }

    TEST_F(MemoryFileSystemTest, AWriterExcludesNewReadersAndWritersButNotOpenReaders)
    {
        ASSERT_TRUE(WriteThrough("mt:/shared", "abc"));
        FileEntryData entry("mt:/shared");
        {
            FileAccessor reader;
            // The reader has to open first. With the order reversed the writer would already hold
            // the file and this open would be refused, as it is for lateReader.
            ASSERT_TRUE(reader.Open("mt:/shared", kFilePermissionRead));
            FileAccessor writer;
            ASSERT_TRUE(writer.Open("mt:/shared", kFilePermissionReadWrite));
            EXPECT_TRUE(entry.IsLocked());

            FileAccessor lateReader;
            EXPECT_FALSE(lateReader.Open("mt:/shared", kFilePermissionRead));
            FileAccessor secondWriter;
            EXPECT_FALSE(secondWriter.Open("mt:/shared", kFilePermissionWrite));

            std::uint64_t n = 0;
            ASSERT_TRUE(writer.WriteAt(0, 3, "xyz", &n));
            char buffer[3];
            ASSERT_TRUE(reader.ReadAt(0, 3, buffer, &n));
            EXPECT_EQ("xyz", std::string(buffer, 3)) << "the open reader sees the writer's bytes";
        }
        // Neither accessor was closed by hand; leaving the block is enough to release the writer's
        // hold.
        EXPECT_FALSE(entry.IsLocked());
        EXPECT_EQ("xyz", ReadThrough("mt:/shared"));
    }

    TEST_F(MemoryFileSystemTest, CopiesShareDataUntilTheCopyIsWritten)
    {
        ASSERT_TRUE(WriteThrough("mt:/source", "original"));
        FileEntryData source("mt:/source");
        FileEntryData copy("mt:/copy");
        ASSERT_TRUE(FileEntryData::Copy(source, copy, 0));
        EXPECT_EQ("original", ReadThrough("mt:/copy"));

        // Writing the source is seen through the copy while the copy has not been written.
        ASSERT_TRUE(WriteThrough("mt:/source", "changed"));
        // The copy follows even a rewrite that changes the length, from 8 bytes to 7, so it refers
        // to the source's data and holds no snapshot of it.
        EXPECT_EQ("changed", ReadThrough("mt:/copy"));

        // Writing the copy gives it its own data.
        ASSERT_TRUE(WriteThrough("mt:/copy", "copy's own"));
        // The split has to work both ways: the source keeps "changed" here, and its next rewrite
        // no longer reaches the copy.
        EXPECT_EQ("changed", ReadThrough("mt:/source"));
        ASSERT_TRUE(WriteThrough("mt:/source", "source again"));
        EXPECT_EQ("copy's own", ReadThrough("mt:/copy"));

        // A source that shares its data is not left "open" after its writer closed.
        FileAccessor reopen;
        EXPECT_TRUE(reopen.Open("mt:/source", kFilePermissionReadWrite));
        EXPECT_TRUE(reopen.Close());
        EXPECT_FALSE(source.IsLocked());

        // Copying a file being written, a folder or nothing fails.
        FileAccessor writer;
        ASSERT_TRUE(writer.Open("mt:/source", kFilePermissionAppend));
        EXPECT_FALSE(fs.Copy(source, copy));
        writer.Close();
        FileEntryData folder("mt:/folder");
        ASSERT_TRUE(folder.CreateDirectory());
        FileEntryData target("mt:/target");
        EXPECT_FALSE(fs.Copy(folder, target));
        FileEntryData absent("mt:/absent");
        EXPECT_FALSE(fs.Copy(absent, target));
        // Neither refused copy may leave an empty target entry behind.
        EXPECT_FALSE(target.Exists());
    }

    TEST_F(MemoryFileSystemTest, DeleteFoldersAndFiles)
    {
        // Each file holds its own path, so a read shows exactly which file survived. "mt:/a2/x"
        // and "mt:/a b/x" begin with the same characters as the folder "mt:/a" but are not inside
        // it, so deleting by bare string prefix would wrongly take them. In byte order a space
        // sorts before '/' and a digit after it, which covers neighbours on both sides of the
        // folder's children.
        for (const char* path : { "mt:/a/x", "mt:/a/sub/y", "mt:/a2/x", "mt:/a b/x" })
            ASSERT_TRUE(WriteThrough(path, path));
        FileEntryData folder("mt:/a");
        ASSERT_TRUE(folder.CreateDirectory());

        // Without the recursive argument a folder that still has content is refused, and its files
        // stay readable.
        EXPECT_FALSE(folder.Delete(false));
        EXPECT_EQ("mt:/a/x", ReadThrough("mt:/a/x"));

        EXPECT_TRUE(folder.Delete(true));
        EXPECT_FALSE(folder.Exists());
        EXPECT_EQ("<unreadable>", ReadThrough("mt:/a/sub/y"));
        EXPECT_EQ("mt:/a2/x", ReadThrough("mt:/a2/x"));
        EXPECT_EQ("mt:/a b/x", ReadThrough("mt:/a b/x"));

        FileEntryData root("mt:/");
        // The root cannot be deleted, even recursively.
        EXPECT_FALSE(root.Delete(true));
        FileEntryData absent("mt:/absent");
        EXPECT_FALSE(absent.Delete(true));

        // A file open for reading can be deleted; the reader keeps its bytes.
        FileAccessor reader;
        ASSERT_TRUE(reader.Open("mt:/a2/x", kFilePermissionRead));
        FileEntryData file("mt:/a2/x");
        EXPECT_TRUE(file.Delete(false));
        EXPECT_FALSE(file.Exists());
        char buffer[8];
        std::uint64_t n = 0;
        // The name is already gone, yet the open accessor still delivers all 8 bytes of
        // "mt:/a2/x", so deleting an entry must not free data that a reader holds.
        ASSERT_TRUE(reader.Read(8, buffer, &n));
        EXPECT_EQ("mt:/a2/x", std::string(buffer, n));
    }

    TEST_F(MemoryFileSystemTest, MoveFilesAndFolders)
    {
        ASSERT_TRUE(WriteThrough("mt:/Dir/One", "1"));
        ASSERT_TRUE(WriteThrough("mt:/Dir/Sub/Two", "2"));
        FileEntryData dir("mt:/Dir");
        ASSERT_TRUE(dir.CreateDirectory());
        FileEntryData moved("mt:/Moved");
        // Moving a folder has to carry along everything beneath it, including "Sub/Two", whose
        // folder "Sub" was never created as an entry.
        ASSERT_TRUE(fs.Move(dir, moved));
        EXPECT_FALSE(dir.Exists());
        EXPECT_TRUE(moved.IsDirectory());
        EXPECT_EQ("1", ReadThrough("mt:/moved/one"));
        EXPECT_EQ("2", ReadThrough("mt:/moved/sub/two"));
        // The children keep their own spelling under the new folder name. "mt:/Moved/Sub/" is
        // absent from this recursive listing because only created folders have entries to list.
        EXPECT_EQ((std::vector<std::string> { "mt:/Moved/One", "mt:/Moved/Sub/Two" }), List(fs, "mt:/Moved", true));
        EXPECT_EQ("<unreadable>", ReadThrough("mt:/Dir/One"));

        // Onto an existing folder, into itself, from nothing: refused, nothing changes.
        FileEntryData other("mt:/other");
        ASSERT_TRUE(other.CreateDirectory());
        EXPECT_FALSE(fs.Move(moved, other));
        FileEntryData inside("mt:/Moved/Sub/Deeper");
        // The target lies inside the folder being moved, so carrying this out would place the
        // folder beneath itself.
        EXPECT_FALSE(fs.Move(moved, inside));
        EXPECT_EQ("2", ReadThrough("mt:/moved/sub/two"));
        FileEntryData absent("mt:/absent");
        EXPECT_FALSE(fs.Move(absent, other));

        // A file onto an existing file replaces it.
        ASSERT_TRUE(WriteThrough("mt:/old", "old"));
        FileEntryData one("mt:/moved/one");
        FileEntryData old("mt:/old");
        ASSERT_TRUE(fs.Move(one, old));
        EXPECT_EQ("1", ReadThrough("mt:/old"));
        EXPECT_FALSE(one.Exists());

        // Nothing moves while a file under the folder is being written.
        FileAccessor writer;
        // The writer sits two levels down and holds only the file, yet it must block the move of
        // the whole folder.
        ASSERT_TRUE(writer.Open("mt:/moved/sub/two", kFilePermissionAppend));
        FileEntryData elsewhere("mt:/elsewhere");
        EXPECT_FALSE(fs.Move(moved, elsewhere));
        EXPECT_TRUE(moved.Exists());
    }

    TEST_F(MemoryFileSystemTest, Listings)
    {
        // The odd names are there for the flag rows below: a trailing '~', a leading dot, "cvs"
        // and a temporary extension in capitals.
        for (const char* path : { "mt:/top", "mt:/dir/inner", "mt:/dir/deep/leaf", "mt:/notes~", "mt:/cvs/x", "mt:/T.TMP", "mt:/.hidden" })
            ASSERT_TRUE(WriteThrough(path, "x"));
        // "mt:/b.tmp" is a folder on purpose, to show that the 0x40 row drops the file "T.TMP" but
        // keeps a folder with the same extension.
        for (const char* path : { "mt:/dir", "mt:/dir/deep", "mt:/cvs", "mt:/b.tmp" })
        {
            FileEntryData folder(path);
            ASSERT_TRUE(folder.CreateDirectory());
        }

        struct Case { const char* path; bool recursive; int flags; std::vector<std::string> expected; };
        // Going by the expected rows, 0x08 leaves only folders and 0x10 only files. 0x20 drops
        // ".hidden", "cvs" and "notes~", while 0x40 drops just the temporary file, whatever the
        // case of its extension. Without recursion "mt:/" shows "mt:/dir/" but nothing inside it.
        const Case cases[] = {
            { "mt:/", false, 0, { "mt:/.hidden", "mt:/T.TMP", "mt:/b.tmp/", "mt:/cvs/", "mt:/dir/", "mt:/notes~", "mt:/top" } },
            { "mt:/dir", false, 0, { "mt:/dir/deep/", "mt:/dir/inner" } },
            { "mt:/dir", true, 0, { "mt:/dir/deep/", "mt:/dir/deep/leaf", "mt:/dir/inner" } },
            { "mt:/", false, 0x08, { "mt:/b.tmp/", "mt:/cvs/", "mt:/dir/" } },
            { "mt:/", false, 0x10, { "mt:/.hidden", "mt:/T.TMP", "mt:/notes~", "mt:/top" } },
            { "mt:/", false, 0x20, { "mt:/T.TMP", "mt:/b.tmp/", "mt:/dir/", "mt:/top" } },
            { "mt:/", false, 0x40, { "mt:/.hidden", "mt:/b.tmp/", "mt:/cvs/", "mt:/dir/", "mt:/notes~", "mt:/top" } },
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, List(fs, c.path, c.recursive, c.flags)) << c.path << " flags " << c.flags;
    }

    TEST_F(MemoryFileSystemTest, FoldersFlagsAndMetadata)
    {
        FileEntryData folder("mt:/no/parent/needed");
        EXPECT_TRUE(folder.CreateDirectory());
        EXPECT_EQ(kFileEntryNoError, folder.GetError());
        // Creating the same folder twice is a failure, not a silent success, and the reason is
        // left on the entry for GetError.
        EXPECT_FALSE(folder.CreateDirectory());
        EXPECT_EQ(kFileEntryAlreadyExists, folder.GetError());
        EXPECT_TRUE(folder.DirectoryExists());

        FileEntryData file("mt:/file");
        EXPECT_TRUE(file.CreateFile());
        EXPECT_FALSE(file.CreateFile());
        EXPECT_FALSE(file.IsDirectory());
        EXPECT_EQ(0, file.Size());
        EXPECT_EQ(0u, file.GetModificationDate().ticks);
        EXPECT_FALSE(file.IsSymLink());

        EXPECT_FALSE(fs.HasFlag4(file));
        // The first argument selects the bits to change and the second gives their new values.
        // That is why (4, 0) below clears bit 4; with the roles swapped it would change nothing.
        EXPECT_TRUE(file.SetFlags(4 | 2, 4 | 2));
        EXPECT_TRUE(fs.HasFlag4(file));
        EXPECT_TRUE(file.SetFlags(4, 0));
        EXPECT_FALSE(fs.HasFlag4(file));
        FileEntryData absent("mt:/absent");
        EXPECT_FALSE(absent.SetFlags(4, 4));

        // The file exists at this point, so these refusals come from the operations themselves and
        // not from a missing entry.
        EXPECT_FALSE(file.Lock(kFileLockExclusive));
        EXPECT_FALSE(fs.Touch(file));
        core::string physical;
        std::uint64_t offset = 0, size = 0;
        EXPECT_FALSE(file.GetPhysicalLocation(physical, offset, size));
    }

    TEST_F(MemoryFileSystemTest, DotComponentsAreRefused)
    {
        // Has to exist before the first refused call, or that call's error would not be counted.
        LogCapture log;
        FileAccessor escape;
        EXPECT_FALSE(escape.Open("mt:/a/../b", kFilePermissionWrite));
        FileEntryData dot("mt:/./x");
        EXPECT_FALSE(dot.CreateDirectory());
        FileEntryData dots("mt:/..");
        EXPECT_FALSE(dots.CreateFile());
        EXPECT_FALSE(dots.Exists());
        // One error for each of the three refused paths; the Exists query just above must not add
        // a fourth.
        EXPECT_EQ(3u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("has a '.' or '..' component and is refused")));
        // The count includes the root, so 1 means that the refused calls left no entry behind, not
        // even for "mt:/a".
        EXPECT_EQ(1u, fs.GetEntryCount()) << "only the root";
        // Names that merely contain dots are fine.
        EXPECT_TRUE(WriteThrough("mt:/..a/b..", "ok"));
        EXPECT_EQ("ok", ReadThrough("mt:/..a/b.."));
    }

    TEST_F(MemoryFileSystemTest, ManyThreadsReadOneFileWhileAnotherIsWritten)
    {
        // Long enough for the reads to overlap, with a pattern that changes from each byte to the
        // next: offsets 1, 2 and 3 give 16, 32 and 49.
        std::string content(300000, '\0');
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 131) >> 3);
        ASSERT_TRUE(WriteThrough("mt:/big", content));

        // Sized before any thread starts and never resized, so each thread can write its own
        // element without a lock. The index t is captured by value because the loop goes on
        // changing it.
        std::vector<std::string> results(6);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < results.size(); ++t)
            threads.emplace_back([&, t] { results[t] = ReadThrough("mt:/big"); });
        // Rewrites five other files in turn, "mt:/other0" to "mt:/other4", so entries are created
        // and replaced while the big file is being read.
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                WriteThrough("mt:/other" + std::to_string(i % 5), std::string(10000, static_cast<char>('a' + i % 26)));
        });
        // All threads must be joined before the results are read, as nothing else orders those
        // accesses.
        for (std::thread& thread : threads)
            thread.join();
        // Comparing inside EXPECT_TRUE keeps a failure from printing 300000 bytes.
        for (const std::string& result : results)
            EXPECT_TRUE(result == content);
        // The last round is i = 49: 49 % 5 picks "other4" and 49 % 26 is 23, which makes the
        // letter 'x'.
        EXPECT_EQ(std::string(10000, static_cast<char>('a' + 49 % 26)), ReadThrough("mt:/other4"));
    }

    TEST(MemoryFileSystemMountTest, AcquireCountsUsers)
    {
        FileSystem& fileSystem = GetFileSystem();
        // Holds only while nothing else in the process has the shared memory file system acquired.
        EXPECT_NE("Memory", std::string(fileSystem.FindHandler("mem:/x")->GetName()));
        MemoryFileSystem* first = fileSystem.AcquireMemoryFileSystem();
        MemoryFileSystem* second = fileSystem.AcquireMemoryFileSystem();
        EXPECT_EQ(first, second);
        EXPECT_EQ(first, fileSystem.FindHandler("mem:/x"));
        // The first release leaves one user, so the mount must stay; after the second, the path
        // falls back to the root handler.
        fileSystem.ReleaseMemoryFileSystem();
        EXPECT_EQ(first, fileSystem.FindHandler("mem:/x"));
        fileSystem.ReleaseMemoryFileSystem();
        EXPECT_EQ(fileSystem.GetRootHandler(), fileSystem.FindHandler("mem:/x"));
        // The pointer is used after the last release, so releasing may unmount the object but must
        // not destroy it.
        EXPECT_STREQ("mem:", first->GetPrefix());
    }

    TEST(MemoryFileTest, BufferEntriesReachCallerMemory)
    {
        char bytes[] = "0123456789";
        // The final false leaves ownership with the caller, here an array on the stack. The length
        // 10 leaves out the string's terminating zero.
        FileEntryData entry = CreateMemoryBufferEntry(kMemFile, kFilePermissionReadWrite, bytes, 10, false);
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFilePermissionReadWrite));
        EXPECT_EQ(10u, file.GetSize());
        std::uint64_t n = 0;
        // Of the 5 bytes offered at offset 8 only 10 - 8 = 2 fit. The call still succeeds, so
        // callers have to look at the count to notice a short write.
        ASSERT_TRUE(file.WriteAt(8, 5, "ABCDE", &n));
        EXPECT_EQ(2u, n) << "a caller's buffer never grows";
        EXPECT_EQ("01234567AB", std::string(bytes, 10));
        char out[4];
        ASSERT_TRUE(file.ReadAt(2, 4, out, &n));
        EXPECT_EQ("2345", std::string(out, 4));
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.ReadAt(0, 1, out, &n)) << "the adapter is gone after close";

        // An owned buffer is freed by the data.
        void* owned = MallocWithLabel(4, 16, kMemFile);
        std::memcpy(owned, "own!", 4);
        FileEntryData ownedEntry = CreateMemoryBufferEntry(kMemFile, kFilePermissionRead, owned, 4, true);
        FileAccessor reader;
        ASSERT_TRUE(reader.Open(ownedEntry, kFilePermissionRead));
        ASSERT_TRUE(reader.Read(4, out, &n));
        EXPECT_EQ("own!", std::string(out, 4));
        std::uint64_t w = 9;
        EXPECT_FALSE(reader.Write(1, "x", &w)) << "read permission refuses writes";
    }
}
