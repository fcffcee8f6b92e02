/*
 * Runs one set of file rules over disk files, a mounted memory handler and a plain memory buffer,
 * then checks how paths find their handler and how a chain of handlers shares the work. Bytes are
 * put in place by a temporary folder or by an accessor opened for writing, and come back through
 * an accessor whose entry tells which handler served it. The mounts and the current directory
 * belong to the one object behind GetFileSystem(), so the tests undo at their end what they
 * changed there. The chain tests stay off that mount list: their two handlers cover the same
 * temporary folder, and the order in which they are pushed decides who answers first.
 */
#include "Runtime/FileSystem/HandlerChain.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/FileSystem/MemoryFile.h"
#include "Runtime/FileSystem/Tests/FileSystemTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace FileSystemTests;

namespace
{
    // A failed stat ends the test at the &&, so the uninitialised status is not read for a missing
    // path. stat follows links, so a link to a folder counts as a folder too.
    bool IsDirectoryOnDisk(const std::string& path)
    {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    // ------------------------------------------------------------------------------------------
    // Seek and end of file answer the same in every kind of open file.

    enum FileKind { kLocalFile, kMemoryHandlerFile, kBufferAdapterFile };

    // Holds one open file of the chosen kind together with what it reads from. Members are
    // destroyed in reverse order, so file goes before the buffer, the handler and the folder it
    // may depend on; keep it declared last.
    struct OpenTenByteFile
    {
        TemporaryFolder folder;
        MemoryFileSystem memory { "seek:/" };
        char buffer[10];
        FileAccessor file;

        explicit OpenTenByteFile(FileKind kind)
        {
            // Copies ten bytes and leaves the literal's terminator out, because the buffer has no
            // room for an eleventh. Code that uses the buffer has to pass its length.
            std::memcpy(buffer, "0123456789", 10);
            if (kind == kLocalFile)
            {
                const std::string path = folder.WriteFile("ten", "0123456789");
                // A constructor cannot use the ASSERT macros, which return from the function, so a
                // failed open is only recorded here; the first ASSERT_TRUE on a seek then stops
                // the test.
                EXPECT_TRUE(file.Open(path.c_str(), kFilePermissionRead));
            }
            else if (kind == kMemoryHandlerFile)
            {
                // The mount has to come first: WriteThrough and Open find the handler by the
                // "seek:/" prefix, and without it the path would go to the local handler.
                EXPECT_TRUE(GetFileSystem().Mount(&memory));
                EXPECT_TRUE(WriteThrough("seek:/ten", "0123456789"));
                EXPECT_TRUE(file.Open("seek:/ten", kFilePermissionRead));
            }
            else
            {
                // This kind has no path lookup: the entry is built straight over the buffer and
                // handed to the accessor ready made.
                EXPECT_TRUE(file.Open(CreateMemoryBufferEntry(kMemFile, kFilePermissionRead, buffer, 10, false), kFilePermissionRead));
            }
        }

        ~OpenTenByteFile()
        {
            // Closing here keeps the handler mounted while its file is closed. Left to the
            // accessor's own destructor, the close would come after the unmount below.
            file.Close();
            // Runs for all three kinds, though just one of them mounted the handler. Unmounting a
            // handler that is not mounted answers false, so the result is not checked.
            GetFileSystem().Unmount(&memory);
        }
    };

    TEST(OpenFileRulesTest, SeekAndEndOfFileAnswerTheSameInEveryHandler)
    {
        // start is the position set before the seek under test, and position is the one expected
        // after it; for a refused seek the two are equal.
        struct SeekCase { std::int64_t start; std::int64_t offset; int origin; bool ok; std::uint64_t position; };
        // With ten bytes, -4 from the end gives 10 - 4 = 6. From position 3, a step of -4 would
        // give -1, so it is refused and the position stays at 3.
        const SeekCase seeks[] = {
            { 0, -4, kFileSeekEnd, true, 6 },
            { 0, -2, kFileSeekEnd, true, 8 },
            { 0, 0, kFileSeekEnd, true, 10 },
            { 0, 5, kFileSeekEnd, true, 15 },           // beyond the end is allowed
            { 3, -11, kFileSeekEnd, false, 3 },         // before the start fails and keeps the position
            { 3, 4, kFileSeekCurrent, true, 7 },
            { 3, -4, kFileSeekCurrent, false, 3 },
            { 3, 9, kFileSeekBegin, true, 9 },
            { 3, 2, 9, true, 2 },                       // another origin counts from the beginning
        };
        for (FileKind kind : { kLocalFile, kMemoryHandlerFile, kBufferAdapterFile })
        {
            OpenTenByteFile ten(kind);
            for (const SeekCase& c : seeks)
            {
                // Sets the position anew for each row, so that a row does not start from where the
                // one before it ended, such as 15.
                ASSERT_TRUE(ten.file.Seek(c.start, kFileSeekBegin));
                EXPECT_EQ(c.ok, ten.file.Seek(c.offset, c.origin)) << "kind " << kind << " offset " << c.offset << " origin " << c.origin;
                EXPECT_EQ(c.position, ten.file.GetPosition()) << "kind " << kind << " offset " << c.offset << " origin " << c.origin;
            }

            char out[16];
            // Starting at 99 makes a later 0 meaningful: the failing call must have written it.
            std::uint64_t count = 99;
            // Five bytes are asked for at 8 but two exist, so this is a short read that succeeds.
            // It also moves the position to 10, which is why the plain Read below finds itself at
            // the end although the last seek left it at 2.
            ASSERT_TRUE(ten.file.ReadAt(8, 5, out, &count)) << "kind " << kind;
            EXPECT_EQ(2u, count);
            EXPECT_EQ("89", std::string(out, 2));
            count = 99;
            EXPECT_FALSE(ten.file.Read(5, out, &count)) << "kind " << kind << ": a read at the end";
            EXPECT_EQ(0u, count);
            count = 99;
            EXPECT_FALSE(ten.file.ReadAt(10, 1, out, &count)) << "kind " << kind;
            EXPECT_EQ(0u, count);
            count = 99;
            EXPECT_FALSE(ten.file.ReadAt(11, 1, out, &count)) << "kind " << kind;
            EXPECT_EQ(0u, count);
            // The reads at 10 and 11 may have moved the position, so it goes back to 0 before the
            // whole file is read. Asking for 16 bytes and getting 10 still answers true.
            ASSERT_TRUE(ten.file.Seek(0, kFileSeekBegin));
            ASSERT_TRUE(ten.file.Read(16, out, &count));
            EXPECT_EQ(10u, count);
            EXPECT_EQ(10u, ten.file.GetPosition());
        }
    }

    // ------------------------------------------------------------------------------------------
    // Resolution

    TEST(FileSystemResolutionTest, AbsolutePathsAskMountedHandlersFirst)
    {
        FileSystem& fs = GetFileSystem();
        MemoryFileSystem res("res:");
        // The setter returns the former directory, which is put back at the end because later
        // tests share it.
        const core::string previous = fs.SetCurrentDirectory("/current");
        {
            ScopedMount mount(&res);
            EXPECT_EQ("res:/a", S(fs.ToAbsolute("res:/a")));
            EXPECT_TRUE(fs.IsAbsolute("res:/a"));
            // A relative path that no mounted handler converts goes to the local handler.
            EXPECT_EQ("/current/rel", S(fs.ToAbsolute("rel")));
            EXPECT_TRUE(fs.IsAbsolute("/x"));
            EXPECT_FALSE(fs.IsAbsolute("rel"));
        }
        fs.SetCurrentDirectory(previous.c_str());
    }

    // Four threads resolve one path while this thread mounts and unmounts its handler 2000 times.
    // Two owners are right at any moment, the handler or the local file system; another answer,
    // null included, counts as wrong.
    TEST(FileSystemResolutionTest, ResolvingWhileHandlersComeAndGo)
    {
        FileSystem& fs = GetFileSystem();
        // Must outlive the threads and not just its mounts: a thread can still hold an entry owned
        // by the handler after the handler was unmounted.
        MemoryFileSystem handler("race:/");
        std::atomic<bool> stop { false };
        std::atomic<int> wrong { 0 };
        std::atomic<int> claimed { 0 };
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
        {
            readers.emplace_back([&] {
                while (!stop.load())
                {
                    // Building the entry is the lookup under test, as the constructor picks the
                    // owner from the path.
                    FileEntryData entry("race:/item");
                    FileSystemHandler* owner = entry.GetOwner();
                    if (owner == &handler)
                        ++claimed;
                    else if (owner != fs.GetLocalFileSystem())
                        ++wrong;
                }
            });
        }
        for (int i = 0; i < 2000; ++i)
        {
            ASSERT_TRUE(fs.Mount(&handler));
            std::this_thread::yield();
            ASSERT_TRUE(fs.Unmount(&handler));
        }
        stop.store(true);
        for (std::thread& reader : readers)
            reader.join();
        // How many lookups met the mounted handler depends on scheduling, so only the wrong owners
        // are checked.
        EXPECT_EQ(0, wrong.load());
    }

    // ------------------------------------------------------------------------------------------
    // HandlerChain: [local, memory under the folder], the memory handler newest.

    class HandlerChainTest : public ::testing::Test
    {
    protected:
        TemporaryFolder folder;
        LocalFileSystemPosix local;
        // The prefix is the folder's own path, so both handlers can answer for the same names.
        // This needs folder to be declared, and so built, before it.
        MemoryFileSystem overlay { folder.Path().c_str() };
        HandlerChain chain;

        void SetUp() override
        {
            // The handler pushed last is asked first. With these two lines swapped, "both" would
            // read as "from disk".
            chain.PushHandler(&local);
            chain.PushHandler(&overlay);
            folder.WriteFile("both", "from disk");
            folder.WriteFile("disk-only", "disk");
            folder.MakeFolder("dir");
            folder.WriteFile("dir/on-disk", "d");
            WriteOverlay("both", "from overlay");
            WriteOverlay("overlay-only", "overlay bytes");
        }

        void WriteOverlay(const std::string& name, const std::string& bytes)
        {
            FileEntryData entry((folder / name).c_str());
            // The constructor attached the entry by its path; this replaces that owner with the
            // overlay, so the bytes go to memory and the disk file of the same name keeps its own.
            overlay.AttachEntry(entry);
            FileAccessor file;
            ASSERT_TRUE(file.Open(entry, kFilePermissionWrite));
            std::uint64_t n = 0;
            ASSERT_TRUE(file.Write(bytes.size(), bytes.data(), &n));
        }

        FileEntryData Entry(const std::string& name)
        {
            FileEntryData entry((folder / name).c_str());
            chain.AttachEntry(entry);
            return entry;
        }

        std::string ReadVia(const std::string& name, FileSystemHandler** opener = nullptr)
        {
            FileEntryData entry = Entry(name);
            FileAccessor file;
            if (!file.Open(entry, kFilePermissionRead))
                return "<unreadable>";
            // Asked after the open, because opening moves the entry from the chain to the handler
            // that succeeded. On a failed open *opener keeps its old value.
            if (opener != nullptr)
                *opener = file.GetEntry().GetOwner();
            std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
            std::uint64_t n = 0;
            if (!bytes.empty())
                file.Read(bytes.size(), &bytes[0], &n);
            return bytes.substr(0, static_cast<size_t>(n));
        }
    };

    TEST_F(HandlerChainTest, TheNewestHandlerThatOpensTakesTheEntryOver)
    {
        FileSystemHandler* opener = nullptr;
        EXPECT_EQ("from overlay", ReadVia("both", &opener));
        EXPECT_EQ(&overlay, opener);
        EXPECT_EQ("disk", ReadVia("disk-only", &opener));
        EXPECT_EQ(&local, opener);
        EXPECT_EQ("overlay bytes", ReadVia("overlay-only", &opener));

        FileEntryData missing = Entry("missing");
        FileAccessor file;
        EXPECT_FALSE(file.Open(missing, kFilePermissionRead));
        EXPECT_EQ(&chain, file.GetEntry().GetOwner()) << "a failed open leaves the entry with the chain";
        EXPECT_EQ(nullptr, file.GetEntry().GetPrivateWord(1)) << "no descriptor cell is left behind";
        EXPECT_EQ(kFileEntryNotFound, file.GetEntry().GetError());

        // The chain's own open-file operations do nothing.
        char c;
        std::uint64_t n = 5;
        EXPECT_FALSE(chain.Read(missing, 1, &c, &n));
        EXPECT_EQ(0u, n);
        EXPECT_TRUE(chain.Close(missing));
    }

    TEST_F(HandlerChainTest, QueriesGoToTheFirstHandlerWhereTheEntryExists)
    {
        FileEntryData both = Entry("both");
        // "from overlay" has 12 bytes and "from disk" has 9, so the size alone tells which handler
        // answered.
        EXPECT_EQ(12u, chain.GetSize(both));
        FileEntryData disk = Entry("disk-only");
        EXPECT_EQ(4u, chain.GetSize(disk));
        EXPECT_NE(0u, chain.GetModificationDate(disk).ticks);
        EXPECT_EQ(0u, chain.GetModificationDate(both).ticks) << "the overlay's dates are zero";
        FileEntryData dir = Entry("dir");
        EXPECT_TRUE(chain.IsDirectory(dir));
        FileEntryData missing = Entry("missing");
        EXPECT_FALSE(chain.Exists(missing));
        EXPECT_EQ(0u, chain.GetSize(missing));
        EXPECT_TRUE(chain.Exists(disk));
        EXPECT_TRUE(chain.CanHandlePath("/anything"));
        EXPECT_STREQ("Chain", chain.GetName());
        EXPECT_FALSE(chain.Touch(disk));

        // The first handler that says yes does the work; later ones are not asked.
        FileEntryData created = Entry("created-folder");
        EXPECT_TRUE(chain.CreateDirectory(created));
        EXPECT_FALSE(IsDirectoryOnDisk(folder / "created-folder"));
        EXPECT_TRUE(overlay.IsDirectory(created));

        // DeleteRecursive answers what the delete answered (the default answers true regardless).
        EXPECT_FALSE(chain.DeleteRecursive(missing));
        EXPECT_TRUE(local.DeleteRecursive(missing));
    }

    TEST_F(HandlerChainTest, ListingsCombineEveryHandler)
    {
        FileEntryInfoList list;
        std::uint64_t total = 0;
        FileEntryData root((folder.Path()).c_str());
        chain.AttachEntry(root);
        ASSERT_TRUE(chain.Enumerate(root, list, false, total, 0));
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); ++i)
            names.push_back(list[i].path);
        // A folder's entries come in no fixed order, so the names are sorted before the
        // comparison. "dir/on-disk" is absent because the listing is not recursive.
        std::sort(names.begin(), names.end());
        const std::string base = folder.Path();
        // Both handlers append to the one list: "both" appears once from each.
        EXPECT_EQ((std::vector<std::string> { base + "/both", base + "/both", base + "/dir", base + "/disk-only", base + "/overlay-only" }), names);

        FileEntryData missing = Entry("missing");
        EXPECT_FALSE(chain.Enumerate(missing, list, false, total, 0));
    }

    TEST_F(HandlerChainTest, AbsoluteFormIsTheFirstAnswerThatChangesThePath)
    {
        // The overlay (newest) joins its prefix to anything.
        EXPECT_EQ(folder.Path() + "/rel", S(chain.ToAbsolute("rel")));
        HandlerChain onlyLocal;
        onlyLocal.PushHandler(&local);
        EXPECT_EQ("/already/absolute", S(onlyLocal.ToAbsolute("/already/absolute")));
        EXPECT_TRUE(onlyLocal.IsAbsolute("/x"));
        EXPECT_FALSE(onlyLocal.IsAbsolute("x"));
        EXPECT_STREQ("c", onlyLocal.GetLastPathComponent("a/b/c"));
        // With no handler to ask, the path comes back as given, but the last component is null, so
        // callers must allow for that.
        HandlerChain empty;
        EXPECT_EQ("rel", S(empty.ToAbsolute("rel")));
        EXPECT_EQ(nullptr, empty.GetLastPathComponent("a/b"));
    }
}
