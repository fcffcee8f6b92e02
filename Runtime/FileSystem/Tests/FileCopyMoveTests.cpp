/*
 * Checks file accessors, copying and moving across three kinds of storage: the local disk, the
 * memory file system and a handler mounted at "fx:/" whose reads, writes, renames and deletes can
 * be made to fail. Copy and Move take two entries and a set of flags. Moves within one handler are
 * renames, while moves between handlers copy the data and then delete the source, using ".bak" and
 * ".tmp" names on the way. Most fault cases set a switch on the mounted handler, run the
 * operation, and then look at what is left on both sides.
 */
#include "Runtime/FileSystem/IFile.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/FileSystem/Tests/FileSystemTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <sys/stat.h>

using namespace FileSystemTests;

namespace
{
    bool ExistsOnDisk(const std::string& path)
    {
        // lstat does not follow links, so a link whose target is gone still counts as present. It
        // also asks the disk directly and not through the handlers under test.
        struct stat status;
        return ::lstat(path.c_str(), &status) == 0;
    }

    std::string Pattern(size_t size)
    {
        std::string bytes(size, '\0');
        // Neighbouring bytes differ widely: index 1 gives 7919 >> 5 = 247 and index 2 gives 494,
        // whose low byte is 238. Lost or shifted 1000-byte pieces therefore do not compare equal.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7919) >> 5);
        return bytes;
    }

    // ------------------------------------------------------------------------------------------
    // Accessors and adapters

    struct CountingFile : public IFile
    {
        // Shared by all instances, so a test sets it to 0 before counting.
        static int destroyed;
        bool openable = true;
        std::string bytes = "counting";
        std::uint64_t position = 0;

        ~CountingFile() override { ++destroyed; }
        bool Open() override { return openable; }
        bool Close() override { return true; }
        // Clamps the read to what is left: 5 bytes asked at position 5 of the 8 give a count of 3
        // and true. At or past the end the count is 0 and the result false.
        bool ReadAt(std::uint64_t at, std::uint64_t size, void* buffer, std::uint64_t* count) override
        {
            *count = at < bytes.size() ? std::min<std::uint64_t>(size, bytes.size() - at) : 0;
            // Past the end the source falls back to the start of the data with a length of 0, so
            // no pointer outside the string is formed.
            std::memcpy(buffer, bytes.data() + (at < bytes.size() ? at : 0), static_cast<size_t>(*count));
            position = at + *count;
            return *count != 0;
        }
        // The position is passed by value, so ReadAt can advance the member while it works.
        bool Read(std::uint64_t size, void* buffer, std::uint64_t* count) override { return ReadAt(position, size, buffer, count); }
        bool WriteAt(std::uint64_t, std::uint64_t, const void*, std::uint64_t* count) override { *count = 0; return false; }
        bool Write(std::uint64_t, const void*, std::uint64_t* count) override { *count = 0; return false; }
        // The position serves both as the base for relative seeks and as the place for the result.
        bool Seek(std::int64_t offset, int origin) override { return ComputeSeekTarget(offset, origin, position, bytes.size(), position); }
        std::uint64_t GetPosition() override { return position; }
        bool SetLength(std::uint64_t) override { return false; }
        std::uint64_t GetSize() override { return bytes.size(); }
    };
    int CountingFile::destroyed = 0;

    TEST(FileAccessorTest, AdapterEntriesForwardAndFreeWhatTheyOwn)
    {
        CountingFile::destroyed = 0;
        {
            FileAccessor file;
            // The last argument hands ownership to the entry, so the file must come from the heap
            // and must not be freed here.
            ASSERT_TRUE(file.Open(CreateFileEntryForFile(kMemFile, ZOLVA_NEW(CountingFile, kMemFile)(), true), kFilePermissionRead));
            EXPECT_EQ(8u, file.GetSize());
            char buffer[8];
            std::uint64_t n = 0;
            ASSERT_TRUE(file.Read(5, buffer, &n));
            EXPECT_EQ("count", std::string(buffer, n));
            EXPECT_EQ(5u, file.GetPosition());
            EXPECT_TRUE(file.Close());
            // An owned file is freed by Close itself, before the accessor is destroyed.
            EXPECT_EQ(1, CountingFile::destroyed);
            EXPECT_FALSE(file.Read(1, buffer, &n)) << "reading after close";
            EXPECT_EQ(0u, n);
            file.Close();
        }
        EXPECT_EQ(1, CountingFile::destroyed) << "destruction after close frees nothing twice";

        // A file that cannot be opened is still freed when the accessor goes away.
        {
            // The raw pointer is kept only to change the object before it is handed over; after
            // the Open it belongs to the entry.
            CountingFile* unopenable = ZOLVA_NEW(CountingFile, kMemFile)();
            unopenable->openable = false;
            FileAccessor file;
            EXPECT_FALSE(file.Open(CreateFileEntryForFile(kMemFile, unopenable, true), kFilePermissionRead));
        }
        EXPECT_EQ(2, CountingFile::destroyed);

        // Without ownership the file stays the caller's.
        CountingFile kept;
        {
            FileAccessor file;
            // The object lives on the stack outside this block, so freeing it here would be
            // invalid. Its own destructor runs after the last check and does not disturb the count
            // of 2.
            ASSERT_TRUE(file.Open(CreateFileEntryForFile(kMemFile, &kept, false), kFilePermissionRead));
        }
        EXPECT_EQ(2, CountingFile::destroyed);
    }

    TEST(FileAccessorTest, ClosingTwiceIsHarmless)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("f", "abc");
        FileAccessor never;
        // Closing an accessor that was never opened succeeds too.
        EXPECT_TRUE(never.Close());
        FileAccessor file;
        ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionRead));
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(file.Close());
        char c;
        // Starts at a value other than 0, so the check below proves that a failed read writes the
        // count.
        std::uint64_t n = 3;
        EXPECT_FALSE(file.Read(1, &c, &n));
        EXPECT_EQ(0u, n);
        // Opening again closes nothing twice and reads from the start.
        ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionRead));
        ASSERT_TRUE(file.Read(1, &c, &n));
        EXPECT_EQ('a', c);
    }

    // ------------------------------------------------------------------------------------------
    // Copy

    class CopyMoveTest : public ::testing::Test
    {
    protected:
        TemporaryFolder folder;
        FaultyHandler fx { "fx:/" };
        // Declared after the handler it refers to, and so destroyed before it.
        ScopedMount mount { &fx };

        std::string Local(const std::string& relative) const { return folder / relative; }

        bool Copy(const std::string& from, const std::string& to, int flags)
        {
            // New entries are made for each call, so an error recorded on them is lost. Tests that
            // need GetError build their own entries.
            FileEntryData source(from.c_str());
            FileEntryData destination(to.c_str());
            return FileEntryData::Copy(source, destination, flags);
        }

        bool Move(const std::string& from, const std::string& to, int flags)
        {
            FileEntryData source(from.c_str());
            FileEntryData destination(to.c_str());
            return FileEntryData::Move(source, destination, flags);
        }

        void MakeFx(const std::string& path)
        {
            // ASSERT_TRUE returns only from this helper; the calling test is marked as failed but
            // continues.
            FileEntryData entry(path.c_str());
            ASSERT_TRUE(entry.CreateDirectory());
        }
    };

    TEST_F(CopyMoveTest, CopyFilesAcrossHandlers)
    {
        const std::string empty = folder.WriteFile("empty", "");
        // An empty file has nothing to write, so the destination must come into being through the
        // open alone.
        ASSERT_TRUE(Copy(empty, "fx:/empty", 0));
        FileEntryData copied("fx:/empty");
        EXPECT_TRUE(copied.Exists());
        EXPECT_EQ(0, copied.Size());

        // Larger than the copy buffer, through a destination that stores little per write.
        const std::string big = Pattern(200000);
        const std::string source = folder.WriteFile("big", big);
        // At 1000 bytes per write the 200000 bytes need 200 writes. The copy has to continue from
        // the count actually written, or pieces of the pattern would go missing.
        fx.writeChunk = 1000;
        ASSERT_TRUE(Copy(source, "fx:/big", 0));
        fx.writeChunk = 0;
        EXPECT_TRUE(ReadThrough("fx:/big") == big);

        // And back, through the local handler.
        ASSERT_TRUE(Copy("fx:/big", Local("back"), 0));
        EXPECT_TRUE(TemporaryFolder::ReadFile(Local("back")) == big);

        // Flag 4 leaves an existing destination alone.
        ASSERT_TRUE(WriteThrough("fx:/kept", "mine"));
        // Skipping counts as success, although nothing was copied.
        ASSERT_TRUE(Copy(source, "fx:/kept", kCopySkipExisting));
        EXPECT_EQ("mine", ReadThrough("fx:/kept"));
        // Flag 1 deletes it first.
        ASSERT_TRUE(Copy(empty, "fx:/kept", kCopyMoveDeleteDestination));
        EXPECT_EQ("", ReadThrough("fx:/kept"));

        // A copy onto itself keeps the data.
        ASSERT_TRUE(Copy(source, source, 0));
        EXPECT_TRUE(TemporaryFolder::ReadFile(source) == big);

        // Entries without an owner cannot be copied.
        FileEntryData none;
        FileEntryData to(Local("x").c_str());
        EXPECT_FALSE(FileEntryData::Copy(none, to, 0));
    }

    TEST_F(CopyMoveTest, CopyStopsWhenTheSourceEndsEarlyOrFails)
    {
        ASSERT_TRUE(WriteThrough("fx:/stalls", "twelve bytes"));
        // The source has 12 bytes to deliver, yet reads return none. A loop that ran until 12
        // bytes had arrived would never finish.
        fx.emptyReads = true;
        EXPECT_FALSE(Copy("fx:/stalls", Local("stalled"), 0)) << "a source that keeps reading nothing ends the copy";
        fx.emptyReads = false;

        // The value is matched against paths, so files with "poison" in their name fail on reading
        // while writing them still works.
        fx.poisonedReads = "poison";
        ASSERT_TRUE(WriteThrough("fx:/poison", "never read"));
        EXPECT_FALSE(Copy("fx:/poison", Local("poison"), 0));
    }

    TEST_F(CopyMoveTest, CopyFolderTrees)
    {
        folder.MakeFolder("tree");
        folder.MakeFolder("tree/sub");
        folder.MakeFolder("tree/sub/deeper");
        folder.WriteFile("tree/a", "A");
        folder.WriteFile("tree/sub/b", "B");
        folder.WriteFile("tree/sub/deeper/c", "C");
        ASSERT_TRUE(Copy(Local("tree"), "fx:/tree", 0));
        EXPECT_EQ("A", ReadThrough("fx:/tree/a"));
        EXPECT_EQ("B", ReadThrough("fx:/tree/sub/b"));
        EXPECT_EQ("C", ReadThrough("fx:/tree/sub/deeper/c"));
        FileEntryData deeper("fx:/tree/sub/deeper");
        EXPECT_TRUE(deeper.IsDirectory());

        // With flag 4 only the missing files are copied.
        ASSERT_TRUE(WriteThrough("fx:/tree/a", "changed"));
        // One file is changed and one removed, so the second copy has to decide file by file: the
        // existing folder must not cause the whole tree to be skipped.
        FileEntryData gone("fx:/tree/sub/b");
        ASSERT_TRUE(gone.Delete(false));
        ASSERT_TRUE(Copy(Local("tree"), "fx:/tree", kCopySkipExisting));
        EXPECT_EQ("changed", ReadThrough("fx:/tree/a"));
        EXPECT_EQ("B", ReadThrough("fx:/tree/sub/b"));
    }

    TEST_F(CopyMoveTest, AFailedFileStopsAFolderCopy)
    {
        MakeFx("fx:/src");
        ASSERT_TRUE(WriteThrough("fx:/src/a", "A"));
        // The failing file sits between "a" and "c", so the outcome shows both what was copied
        // before the failure and that nothing after it was tried.
        ASSERT_TRUE(WriteThrough("fx:/src/b-poison", "B"));
        ASSERT_TRUE(WriteThrough("fx:/src/c", "C"));
        fx.poisonedReads = "poison";
        EXPECT_FALSE(Copy("fx:/src", Local("dst"), 0));
        EXPECT_EQ("A", TemporaryFolder::ReadFile(Local("dst/a"))) << "what was copied stays";
        EXPECT_FALSE(ExistsOnDisk(Local("dst/c")));
    }

    TEST_F(CopyMoveTest, ListedNamesThatLeaveTheFolderAreRefused)
    {
        MakeFx("fx:/dir");
        // Makes the listing report a name that would lead from the destination "out" to its
        // parent. The copy must fail with a message and not follow it.
        fx.extraListedName = "..";
        LogCapture log;
        EXPECT_FALSE(Copy("fx:/dir", Local("out"), 0));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Refusing to copy 'fx:/dir/..'"));
    }

    // ------------------------------------------------------------------------------------------
    // Move

    TEST_F(CopyMoveTest, MoveWithinOneHandlerIsOneRename)
    {
        const std::string from = folder.WriteFile("from", "moved bytes");
        folder.WriteFile("to", "old");
        struct stat before;
        // The inode number identifies the file itself. A rename carries it along, whereas copying
        // into "to" would leave a different one there.
        ASSERT_EQ(0, ::stat(from.c_str(), &before));
        LogCapture log;
        log.ForbidAll();
        ASSERT_TRUE(Move(from, Local("to"), kMoveKeepBackup));
        struct stat after;
        ASSERT_EQ(0, ::stat(Local("to").c_str(), &after));
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_FALSE(ExistsOnDisk(from));
        EXPECT_FALSE(ExistsOnDisk(Local("to.bak")));
        EXPECT_FALSE(ExistsOnDisk(Local("from.tmp")));

        // A rename that fails for another reason than the handler answers false at once.
        EXPECT_FALSE(Move(Local("absent"), Local("elsewhere"), 0));
        // Built here and not through the Move helper, because the error is recorded on the source
        // entry and has to be read afterwards.
        FileEntryData absent(Local("absent").c_str());
        FileEntryData elsewhere(Local("elsewhere").c_str());
        EXPECT_FALSE(FileEntryData::Move(absent, elsewhere, 0));
        EXPECT_EQ(kFileEntryNotFound, absent.GetError());
    }

    TEST_F(CopyMoveTest, MoveAMemoryFileToTheDevice)
    {
        ScopedMemoryFileSystem memory;
        ASSERT_TRUE(WriteThrough("mem:/CopyMoveTest/download", "downloaded"));
        LogCapture log;
        log.ForbidAll();
        // The two paths belong to different handlers, so this cannot be a rename; the bytes are
        // copied and the memory file is then deleted.
        ASSERT_TRUE(Move("mem:/CopyMoveTest/download", Local("download"), 0));
        EXPECT_EQ("downloaded", TemporaryFolder::ReadFile(Local("download")));
        FileEntryData gone("mem:/CopyMoveTest/download");
        EXPECT_FALSE(gone.Exists());
        // Removes the folder and anything left under it, so that no entry from this test remains
        // in the memory file system.
        FileEntryData folderOfIt("mem:/CopyMoveTest");
        folderOfIt.Delete(true);
    }

    TEST_F(CopyMoveTest, MoveKeepsABackupUntilTheCopySucceeds)
    {
        // Failure: the destination comes back, without a message.
        folder.MakeFolder("dst");
        folder.WriteFile("dst/old.txt", "old");
        MakeFx("fx:/src");
        ASSERT_TRUE(WriteThrough("fx:/src/a", "A"));
        ASSERT_TRUE(WriteThrough("fx:/src/poison", "P"));
        fx.poisonedReads = "poison";
        int observed = 0;
        // Runs on opens in the mounted handler, which places these checks in the middle of the
        // copy, after the old destination was set aside.
        fx.onOpen = [&](const char* path, int) {
            ++observed;
            EXPECT_TRUE(ExistsOnDisk(Local("dst.bak/old.txt"))) << "the old destination waits at the backup path";
            EXPECT_TRUE(IsExcludedFromBackup(Local("dst.bak").c_str())) << "with flag bits 1 and 2 set";
        };
        {
            LogCapture log;
            log.ForbidAll();
            EXPECT_FALSE(Move("fx:/src", Local("dst"), kMoveKeepBackup));
        }
        // Must be cleared before the reads below. They open files as well, and by then the backup
        // is gone, so the checks in the hook would fail.
        fx.onOpen = nullptr;
        // Without this the checks in the hook could pass simply by never running.
        EXPECT_GT(observed, 0);
        EXPECT_EQ("old", TemporaryFolder::ReadFile(Local("dst/old.txt")));
        // Restoring replaces the partial copy as a whole: "a" had no place in the old folder and
        // must not be mixed into it.
        EXPECT_FALSE(ExistsOnDisk(Local("dst/a")));
        EXPECT_FALSE(ExistsOnDisk(Local("dst.bak")));
        EXPECT_EQ("A", ReadThrough("fx:/src/a")) << "the source is untouched";

        // Success: the backup goes away, the source too.
        fx.poisonedReads.clear();
        // The file itself goes too, so the moved folder holds just "a".
        FileEntryData poison("fx:/src/poison");
        ASSERT_TRUE(poison.Delete(false));
        {
            LogCapture log;
            log.ForbidAll();
            ASSERT_TRUE(Move("fx:/src", Local("dst"), kMoveKeepBackup));
        }
        EXPECT_EQ("A", TemporaryFolder::ReadFile(Local("dst/a")));
        // The destination is replaced and not merged, so old files do not survive beside the new
        // ones.
        EXPECT_FALSE(ExistsOnDisk(Local("dst/old.txt")));
        EXPECT_FALSE(ExistsOnDisk(Local("dst.bak")));
        FileEntryData source("fx:/src");
        EXPECT_FALSE(source.Exists());
        // A source folder is renamed to this name before it is deleted, so nothing may remain
        // under it after a successful move.
        FileEntryData temporary("fx:/src.tmp");
        EXPECT_FALSE(temporary.Exists());
    }

    TEST_F(CopyMoveTest, MoveWithDeleteFirstMakesNoBackup)
    {
        folder.MakeFolder("dst");
        folder.WriteFile("dst/old.txt", "old");
        MakeFx("fx:/src");
        ASSERT_TRUE(WriteThrough("fx:/src/a", "A"));
        // At the first open the old destination is already gone and no backup exists. Deleting
        // first wins even though the backup flag is set as well.
        fx.onOpen = [&](const char*, int) {
            EXPECT_FALSE(ExistsOnDisk(Local("dst.bak")));
            EXPECT_FALSE(ExistsOnDisk(Local("dst/old.txt")));
        };
        ASSERT_TRUE(Move("fx:/src", Local("dst"), kCopyMoveDeleteDestination | kMoveKeepBackup));
        EXPECT_EQ("A", TemporaryFolder::ReadFile(Local("dst/a")));
        EXPECT_FALSE(ExistsOnDisk(Local("dst/old.txt")));
    }

    TEST_F(CopyMoveTest, FailedRestoreAndFailedCleanupAreReported)
    {
        const std::string source = folder.WriteFile("source", "new");
        ASSERT_TRUE(WriteThrough("fx:/dst", "old"));
        fx.failWriteOpens = true;
        // The single allowed rename is used up by "fx:/dst" to "fx:/dst.bak". The write open then
        // fails the copy, and renaming the backup back is refused, which leaves the restore
        // failed.
        fx.movesAllowed = 1;
        {
            LogCapture log;
            EXPECT_FALSE(Move(source, "fx:/dst", kMoveKeepBackup));
            log.Expect(kLogTypeError, "Error while rolling data back after failed file move operation from '" + source + "' to 'fx:/dst'. Backup is located at 'fx:/dst.bak'");
            log.ForbidUnexpected();
        }
        // The old data survives only at the backup path, which is why the message has to name it.
        EXPECT_EQ("old", ReadThrough("fx:/dst.bak"));
        EXPECT_EQ("new", TemporaryFolder::ReadFile(source));

        // The backup cannot be deleted after a successful move.
        fx.failWriteOpens = false;
        // Lifts the limit, so setting the old destination aside works again.
        fx.movesAllowed = -1;
        fx.failDeletesOf = ".bak";
        ASSERT_TRUE(WriteThrough("fx:/dst2", "old2"));
        {
            LogCapture log;
            // The data has arrived and the source is gone, so the move reports success; the
            // leftover backup is only logged.
            EXPECT_TRUE(Move(source, "fx:/dst2", kMoveKeepBackup));
            log.Expect(kLogTypeError, "Unable to delete backup after file move operation from '" + source + "' to 'fx:/dst2'.");
            log.ForbidUnexpected();
        }
        EXPECT_EQ("new", ReadThrough("fx:/dst2"));
        EXPECT_FALSE(ExistsOnDisk(source));

        // The copy cannot be cleaned up after the source refused to go.
        fx.failDeletesOf = "src-stuck";
        ASSERT_TRUE(WriteThrough("fx:/src-stuck", "stuck"));
        {
            LogCapture log;
            log.ForbidAll();
            EXPECT_FALSE(Move("fx:/src-stuck", Local("stuck"), 0)) << "the source delete fails, the copy is removed";
        }
        // For a single file the finished copy is removed again, so the data does not end up in
        // both places.
        EXPECT_FALSE(ExistsOnDisk(Local("stuck")));
        EXPECT_EQ("stuck", ReadThrough("fx:/src-stuck"));
    }

    TEST_F(CopyMoveTest, MoveAFolderWhoseSourceCannotBeDeletedPutsItBack)
    {
        MakeFx("fx:/keep");
        ASSERT_TRUE(WriteThrough("fx:/keep/x", "X"));
        ASSERT_TRUE(WriteThrough("fx:/keep/y", "Y"));
        // The folder is first renamed to "keep.tmp", and deleting it under that name fails. It is
        // then renamed back, so both files must be readable at their old paths.
        fx.failDeletesOf = "keep.tmp";
        EXPECT_FALSE(Move("fx:/keep", Local("moved"), 0));
        EXPECT_EQ("X", ReadThrough("fx:/keep/x"));
        EXPECT_EQ("Y", ReadThrough("fx:/keep/y"));
        // Unlike the single file above, the copied folder stays at the destination although the
        // move reports failure.
        EXPECT_EQ("X", TemporaryFolder::ReadFile(Local("moved/x")));
    }
}
