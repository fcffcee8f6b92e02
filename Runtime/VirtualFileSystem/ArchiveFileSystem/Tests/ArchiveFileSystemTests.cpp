/*
 * Writes archives, mounts them through the handler and checks what callers of the general file
 * system see: opening, reading, seeking, listing, ownership and claimed paths. A small helper
 * class keeps an archive mounted for a scope, and the other helpers read whole nodes or list
 * folders by path, so most checks take the same route as ordinary file access. Some tests call a
 * handler directly without mounting it, to look at its own answers. Since mounted archives share
 * one path prefix, each is unmounted before the next one is mounted.
 */
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/MemoryFileSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>

using namespace ArchiveTests;

namespace
{
    // Deliberately written without a final slash, which the helpers add themselves. Tests that
    // spell the full path out have to change along with it.
    const char* const kPrefix = "/zolva-archive-test";

    // A handler with one mounted archive, mounted into the file system for the test's length.
    class MountedArchive
    {
    public:
        // The mount prefix is optional and is placed in front of the node paths; null leaves them
        // as they are.
        MountedArchive(const std::string& archivePath, const char* mountPrefix = nullptr)
            : m_Handler(kMemFile, (std::string(kPrefix) + "/").c_str())
        {
            // The result is kept instead of checked, because a constructor cannot use the ASSERT
            // macros. The handler is put into the file system even after a failure, so tests ask
            // Mounted() before relying on the nodes.
            m_Mounted = m_Handler.MountArchive(archivePath.c_str(), mountPrefix);
            GetFileSystem().Mount(&m_Handler);
        }
        // The file system was given the address of the member, so it has to let go of it before
        // the member is destroyed, which happens right after this body.
        ~MountedArchive() { GetFileSystem().Unmount(&m_Handler); }

        bool Mounted() const { return m_Mounted; }
        ArchiveFileSystem& Handler() { return m_Handler; }

    private:
        ArchiveFileSystem m_Handler;
        bool m_Mounted;
    };

    // Turns a node path into the path under which the mounted archive serves it, so "level0"
    // becomes "/zolva-archive-test/level0".
    std::string InArchive(const std::string& node)
    {
        return std::string(kPrefix) + "/" + node;
    }

    // Reads a file in one call and returns what arrived. A file that cannot be opened, an empty
    // one and a failed read all give an empty result, so a caller who must tell a failed open
    // apart passes the flag.
    Bytes ReadWhole(const std::string& path, bool* opened = nullptr)
    {
        FileAccessor file;
        const bool ok = file.Open(path.c_str(), kFilePermissionRead);
        if (opened != nullptr)
            *opened = ok;
        if (!ok)
            return Bytes();
        // The buffer has the reported size at first and is cut to the delivered count below, so a
        // short read shows up as a length difference instead of as trailing zeros.
        Bytes out(file.GetSize());
        std::uint64_t got = 0;
        // An empty file is not read at all, because a read at the end of a file answers false.
        if (!out.empty() && !file.Read(out.size(), out.data(), &got))
            got = 0;
        out.resize(got);
        return out;
    }

    // Collects the listed paths in a set, so comparisons do not depend on the order of
    // enumeration. Duplicates merge and would go unnoticed here.
    std::set<std::string> List(const std::string& path, bool recursive, int flags = 0, bool* ok = nullptr)
    {
        FileEntryInfoList list;
        const bool result = GetFileSystem().Enumerate(path.c_str(), list, recursive, flags);
        if (ok != nullptr)
            *ok = result;
        std::set<std::string> names;
        for (size_t i = 0; i < list.size(); ++i)
            names.insert(list[i].path);
        return names;
    }

    // Three nodes of different make: one far smaller than a block, one of noise and one of text
    // that each span several. At a block size of 32768 they total 220100 bytes, which takes seven
    // blocks.
    struct Content
    {
        Bytes level0 = MakeText(100, 1);
        Bytes texture = MakeNoise(70000, 2);
        Bytes mesh = MakeText(150000, 3);
    };

    // The file name is fixed, so a second call with the same folder replaces the first archive. No
    // mount of the earlier file should be in use by then.
    std::string WriteContentArchive(const TemporaryFolder& folder, const Content& content, const WriterOptions& options = WriterOptions())
    {
        const std::string path = folder / "content.zolva";
        WriteWithCreator(path, { { "level0", content.level0 }, { "assets/texture", content.texture }, { "assets/mesh", content.mesh } }, options);
        return path;
    }
}

// Reads complete nodes back from a compressed and from an uncompressed archive, and checks that a
// path without a node neither exists nor opens.
TEST(ArchiveFileSystem, NodesOfAWrittenArchiveReadThroughTheFileSystem)
{
    TemporaryFolder folder;
    Content content;
    for (int compression : { kCompressionLz4, kCompressionNone })
    {
        SCOPED_TRACE(compression);
        WriterOptions options;
        options.compression = compression;
        // Smaller than the two large nodes, so reading them has to join pieces from several
        // blocks.
        options.blockSize = 32768;
        MountedArchive archive(WriteContentArchive(folder, content, options));
        ASSERT_TRUE(archive.Mounted());
        // Confirms that the archive handler owns the path; otherwise the comparisons below could
        // be answered by some other handler.
        EXPECT_STREQ("Archive", FileEntryData(InArchive("level0").c_str()).GetOwner()->GetName());
        EXPECT_EQ(content.level0, ReadWhole(InArchive("level0")));
        EXPECT_EQ(content.texture, ReadWhole(InArchive("assets/texture")));
        EXPECT_EQ(content.mesh, ReadWhole(InArchive("assets/mesh")));

        FileEntryData missing(InArchive("assets/nothing").c_str());
        EXPECT_FALSE(missing.Exists());
        // Starts as true, so the check shows that the failed open was actually reported.
        bool opened = true;
        ReadWhole(InArchive("assets/nothing"), &opened);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(FileEntryData(InArchive("assets/mesh").c_str()).Exists());
        EXPECT_EQ(content.mesh.size(), FileEntryData(InArchive("assets/mesh").c_str()).GetSize());
    }
}

// An open node has to behave like any other file opened for reading: writes are refused, seeks
// stay at or after the start, and reads stop at the node's own end.
TEST(ArchiveFileSystem, NodeFilesAreReadOnlyAndFollowTheOpenFileRules)
{
    TemporaryFolder folder;
    const Bytes node = MakeText(100, 4);
    const std::string path = folder / "small.zolva";
    // The second node directly follows the first in the stream, so a read that ignored the node's
    // end would return its bytes instead of stopping at 100.
    WriteWithCreator(path, { { "hundred", node }, { "after", MakeText(10, 5) } });
    MountedArchive archive(path);
    ASSERT_TRUE(archive.Mounted());

    FileAccessor writer;
    EXPECT_FALSE(writer.Open(InArchive("hundred").c_str(), kFilePermissionWrite));
    FileAccessor readWrite;
    EXPECT_FALSE(readWrite.Open(InArchive("hundred").c_str(), kFilePermissionReadWrite));

    FileAccessor file;
    ASSERT_TRUE(file.Open(InArchive("hundred").c_str(), kFilePermissionRead));
    EXPECT_EQ(100u, file.GetSize());
    std::uint64_t count = 0;
    // Opening was allowed for reading alone, so changes through the open file must fail as well.
    EXPECT_FALSE(file.Write(1, "x", &count));
    EXPECT_FALSE(file.SetLength(10));

    EXPECT_TRUE(file.Seek(99, kFileSeekBegin));
    EXPECT_EQ(99u, file.GetPosition());
    EXPECT_TRUE(file.Seek(50, kFileSeekBegin));
    EXPECT_TRUE(file.Seek(10, kFileSeekCurrent));
    EXPECT_EQ(60u, file.GetPosition());
    EXPECT_TRUE(file.Seek(-1, kFileSeekEnd));
    EXPECT_EQ(99u, file.GetPosition());
    // The target would be 100 - 101 = -1. A refused seek leaves the position at 99.
    EXPECT_FALSE(file.Seek(-101, kFileSeekEnd));
    EXPECT_EQ(99u, file.GetPosition());
    // An unknown origin counts from the beginning, as for every open file.
    EXPECT_TRUE(file.Seek(7, 4));
    EXPECT_EQ(7u, file.GetPosition());

    Bytes buffer(50);
    // From offset 80 just 20 of the 50 requested bytes remain; that is a success with a smaller
    // count. The position moves to 100, the end of the delivered bytes, so the read after it
    // starts at the end.
    ASSERT_TRUE(file.ReadAt(80, 50, buffer.data(), &count));
    EXPECT_EQ(20u, count);
    EXPECT_EQ(0, std::memcmp(buffer.data(), node.data() + 80, 20));
    EXPECT_EQ(100u, file.GetPosition());
    // At or beyond the end: nothing, and false (whether or not another node follows).
    EXPECT_FALSE(file.Read(10, buffer.data(), &count));
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(file.ReadAt(101, 10, buffer.data(), &count));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(file.Seek(0, kFileSeekBegin));
    ASSERT_TRUE(file.Read(30, buffer.data(), &count));
    EXPECT_EQ(30u, count);
    EXPECT_EQ(30u, file.GetPosition());
    EXPECT_TRUE(file.Close());
}

// The same archive under the same prefix is refused the second time, while the reader from the
// first mount stays. A copy under another file name and prefix is accepted.
TEST(ArchiveFileSystem, MountingAnArchiveTwiceKeepsOneReader)
{
    TemporaryFolder folder;
    Content content;
    const std::string path = WriteContentArchive(folder, content);
    ArchiveFileSystem handler(kMemFile, "/mount-twice");
    ASSERT_TRUE(handler.MountArchive(path.c_str(), nullptr));
    EXPECT_FALSE(handler.MountArchive(path.c_str(), nullptr));
    EXPECT_TRUE(handler.HasReaders());
    // Under another mount prefix the nodes get other keys.
    const std::string copy = folder / "copy.zolva";
    {
        const Bytes bytes = ReadBytes(path);
        WriteBytes(folder, "copy.zolva", bytes);
    }
    ASSERT_TRUE(handler.MountArchive(copy.c_str(), "second/"));
    // Nodes are reachable by two routes: under the handler's prefix with the mount prefix added,
    // and under the folder that holds the archive file.
    FileEntryData viaPrefix("/mount-twice/second/level0");
    EXPECT_TRUE(handler.Exists(viaPrefix));
    FileEntryData viaFolder((folder.Path() + "/level0").c_str());
    EXPECT_TRUE(handler.Exists(viaFolder));

    LogCapture log;
    // A file that does not exist is reported as one that cannot be opened, which is a different
    // message from that for an unreadable header.
    EXPECT_FALSE(handler.MountArchive((folder / "absent.zolva").c_str(), nullptr));
    log.Expect(kLogTypeError, "Unable to open archive file: " + folder / "absent.zolva");
}

// Builds a tree by hand with files, folders, ignored names and temporary names, then compares what
// each listing flag leaves over.
TEST(ArchiveFileSystem, ListingFollowsTheNodeTree)
{
    TemporaryFolder folder;
    const std::string path = folder / "tree.zolva";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    ASSERT_TRUE(creator.BeginBlock(false, kCompressionLz4, 1, 1024));
    const Bytes data = MakeText(400, 6);
    ASSERT_TRUE(creator.AddData(data.data(), data.size()));
    struct NodeSpec { const char* path; std::uint32_t flags; std::uint64_t offset; std::uint64_t size; };
    // The names "a-z" and "ab" begin with the letter of folder "a" without lying in it. In byte
    // order '-' comes before '/', so "a-z" even sorts between "a" and "a/b", and a listing that
    // compared bare prefixes would pick it up.
    const NodeSpec nodes[] = {
        { "a", kNodeDirectory, 0, 0 }, { "a/b", 0, 0, 100 }, { "a/c", kNodeDirectory, 0, 0 }, { "a/c/d", 0, 100, 100 },
        { "a-z", 0, 200, 10 }, { "ab", 0, 210, 10 }, { "a/.hidden", 0, 220, 10 }, { "a/notes~", 0, 230, 10 },
        { "a/CVS", kNodeDirectory, 0, 0 }, { "a/x.TMP", 0, 240, 10 }, { "a/y.tmp", kNodeDirectory, 0, 0 },
    };
    for (const NodeSpec& n : nodes)
        ASSERT_TRUE(creator.AddNode(core::string(n.path), n.flags, n.offset, n.size));
    ASSERT_TRUE(creator.Finish(nullptr));
    MountedArchive archive(path);
    ASSERT_TRUE(archive.Mounted());

    // Listed paths are expected under the folder of the archive file, not under the handler prefix
    // by which the listing was requested.
    const std::string base = folder.Path() + "/";
    const std::set<std::string> direct = { base + "a/b", base + "a/c", base + "a/.hidden", base + "a/notes~", base + "a/CVS", base + "a/x.TMP", base + "a/y.tmp" };
    EXPECT_EQ(direct, List(InArchive("a"), false));
    // The recursive result is the direct one plus the single deeper node. A final slash on the
    // requested folder makes no difference.
    std::set<std::string> all = direct;
    all.insert(base + "a/c/d");
    EXPECT_EQ(all, List(InArchive("a"), true));
    EXPECT_EQ(all, List(InArchive("a/"), true));
    EXPECT_EQ((std::set<std::string> { base + "a/c", base + "a/CVS", base + "a/y.tmp" }), List(InArchive("a"), false, kEnumerateSkipFiles));
    EXPECT_EQ((std::set<std::string> { base + "a/b", base + "a/.hidden", base + "a/notes~", base + "a/x.TMP" }), List(InArchive("a"), false, kEnumerateSkipFolders));
    // The ignored names here are the one starting with a dot, the one ending in a tilde and "CVS".
    // Temporary names remain, since another flag covers them.
    EXPECT_EQ((std::set<std::string> { base + "a/b", base + "a/c", base + "a/x.TMP", base + "a/y.tmp" }), List(InArchive("a"), false, kEnumerateSkipIgnored));
    // Just "a/x.TMP" disappears: the extension matches regardless of case, and the folder
    // "a/y.tmp" stays because the flag concerns files.
    EXPECT_EQ((std::set<std::string> { base + "a/b", base + "a/c", base + "a/.hidden", base + "a/notes~", base + "a/CVS", base + "a/y.tmp" }),
        List(InArchive("a"), false, kEnumerateSkipTmpFiles));
    EXPECT_EQ((std::set<std::string> { base + "a", base + "a-z", base + "ab" }), List(kPrefix, false));

    // The flag separates two empty results. Listing a path that does not exist fails, whereas
    // listing a file succeeds and finds nothing below it.
    bool ok = true;
    EXPECT_TRUE(List(InArchive("nothing"), false, 0, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(List(InArchive("a/b"), false, 0, &ok).empty());
    EXPECT_TRUE(ok);

    FileEntryData entryA(InArchive("a").c_str());
    FileEntryData entryB(InArchive("a/b").c_str());
    EXPECT_TRUE(entryA.IsDirectory());
    EXPECT_FALSE(entryB.IsDirectory());
    core::string parent;
    EXPECT_TRUE(archive.Handler().GetParentDirectory(InArchive("a/c/d").c_str(), parent));
    EXPECT_STREQ(InArchive("a/c").c_str(), parent.c_str());
    // A parent is given for nodes that exist; this path has none, so the answer is false although
    // its text has a parent part.
    EXPECT_FALSE(archive.Handler().GetParentDirectory(InArchive("q/r").c_str(), parent));
}

// A reader can be made elsewhere and lent to a handler. The handle keeps ownership and is declared
// before the handler, so it also outlives it.
TEST(ArchiveFileSystem, ReadersAddedAndRemovedByTheirOwners)
{
    TemporaryFolder folder;
    Content content;
    const std::string path = WriteContentArchive(folder, content);
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // Set before the reader is added, and visible in the entry path used below.
    reader->SetMountPrefix(core::string("CAB-1/"));

    ArchiveFileSystem handler(kMemFile, "archive:");
    EXPECT_FALSE(handler.HasReaders());
    EXPECT_TRUE(handler.AddReader(reader.Get()));
    EXPECT_TRUE(handler.HasReaders());
    FileEntryData entry("archive:/CAB-1/assets/texture");
    // This handler is not mounted in the file system, so the entry cannot find it by path and is
    // tied to it by hand.
    entry.SetOwner(&handler);
    entry.SetAccessor(&handler);
    EXPECT_TRUE(handler.Exists(entry));
    EXPECT_EQ(content.texture.size(), handler.GetSize(entry));

    ASSERT_TRUE(handler.Open(entry, kFilePermissionRead, 0));
    Bytes out(content.texture.size());
    std::uint64_t got = 0;
    ASSERT_TRUE(handler.Read(entry, out.size(), out.data(), &got));
    EXPECT_EQ(content.texture, out);
    EXPECT_TRUE(handler.Close(entry));
    // The first close ended the open state, so a second one has nothing to close and answers
    // false.
    EXPECT_FALSE(handler.Close(entry));

    // Removing the reader takes its nodes away from the handler at once, even for an entry that
    // was used before. The reader object itself still belongs to the handle.
    handler.RemoveReader(reader.Get());
    EXPECT_FALSE(handler.Exists(entry));
    EXPECT_FALSE(handler.HasReaders());
    EXPECT_FALSE(handler.Open(entry, kFilePermissionRead, 0));
}

// A raw node can be found directly in the archive file, so a caller can be told the file, offset
// and size. A compressed node has no such range.
TEST(ArchiveFileSystem, RawNodesHaveAPhysicalLocationAndPackedOnesDoNot)
{
    TemporaryFolder folder;
    Content content;
    WriterOptions raw;
    raw.compression = kCompressionNone;
    // The mesh spans 37 blocks of this size, from 70100 to 220100 in the stream. Since the raw
    // blocks lie one after another, a single offset and size still describe it.
    raw.blockSize = 4096;
    const std::string path = WriteContentArchive(folder, content, raw);
    {
        MountedArchive archive(path);
        ASSERT_TRUE(archive.Mounted());
        FileEntryData entry(InArchive("assets/mesh").c_str());
        core::string where;
        std::uint64_t offset = 0, size = 0;
        ASSERT_TRUE(entry.GetPhysicalLocation(where, offset, size));
        EXPECT_STREQ(path.c_str(), where.c_str());
        // Reading the range straight from the archive file, without the handler, has to give
        // exactly the node's bytes.
        EXPECT_EQ(content.mesh, Slice(ReadBytes(path), offset, size));
    }
    // This writes over the first archive file, which is why that one was mounted in its own scope
    // and is already unmounted.
    const std::string packed = WriteContentArchive(folder, content);
    MountedArchive archive(packed);
    FileEntryData entry(InArchive("assets/mesh").c_str());
    core::string where;
    std::uint64_t offset = 0, size = 0;
    EXPECT_FALSE(entry.GetPhysicalLocation(where, offset, size));
}

// Goes through the operations that an archive cannot carry out. They answer false and leave the
// entry usable and without an error, except for the read-only query.
TEST(ArchiveFileSystem, HandlerOperationsThatChangeNothingAnswerFalseWithoutError)
{
    TemporaryFolder folder;
    Content content;
    MountedArchive archive(WriteContentArchive(folder, content));
    ArchiveFileSystem& handler = archive.Handler();
    FileEntryData entry(InArchive("level0").c_str());
    EXPECT_FALSE(handler.CreateFile(entry));
    EXPECT_FALSE(handler.CreateDirectory(entry));
    EXPECT_FALSE(handler.Delete(entry, true));
    EXPECT_FALSE(handler.DeleteRecursive(entry));
    EXPECT_FALSE(handler.SetFlags(entry, 1, 1));
    EXPECT_FALSE(handler.Lock(entry, kFileLockExclusive));
    EXPECT_FALSE(handler.IsLocked(entry));
    EXPECT_FALSE(handler.HasFlag4(entry));
    EXPECT_FALSE(handler.IsSymLink(entry));
    EXPECT_FALSE(handler.Touch(entry));
    EXPECT_EQ(0u, handler.GetModificationDate(entry).ticks);
    // Has to come before the read-only query, which does set an error on the same entry; a later
    // check would no longer show that the calls above left none.
    EXPECT_EQ(0, entry.GetError());
    EXPECT_FALSE(handler.IsReadOnly(entry));
    EXPECT_EQ(kFileEntryNotSupported, entry.GetError());
    // The delete calls above had no effect, so the node is still there.
    EXPECT_TRUE(entry.Exists());
    EXPECT_STREQ("/zolva-archive-test/x", handler.ToAbsolute("x").c_str());
    EXPECT_TRUE(handler.IsAbsolute("/zolva-archive-test/level0"));
    EXPECT_FALSE(handler.IsAbsolute("/elsewhere/level0"));
}

// Eight threads read random nodes of one mounted archive, 30 times each, for three block layouts.
// A shared cache or file position without proper guarding would show up as wrong bytes.
TEST(ArchiveFileSystem, ManyThreadsReadNodesAtOnce)
{
    TemporaryFolder folder;
    std::vector<std::pair<std::string, Bytes>> files;
    // Every third file is noise and the others are text, with lengths that differ per index so
    // that nodes rarely begin or end on a block boundary.
    for (int i = 0; i < 12; ++i)
        files.push_back({ "node" + std::to_string(i), i % 3 == 0 ? MakeNoise(50000 + 999 * i, 50 + i) : MakeText(80000 + 1234 * i, 50 + i) });
    struct Layout { const char* name; WriterOptions options; };
    Layout layouts[3];
    layouts[0].name = "LZ4 chunks";
    layouts[0].options.blockSize = 16384;
    layouts[1].name = "raw chunks";
    layouts[1].options.compression = kCompressionNone;
    layouts[1].options.blockSize = 10000;
    layouts[2].name = "one raw stream";
    layouts[2].options.compression = kCompressionNone;
    layouts[2].options.streamed = true;
    // The block limit is beyond the total data, so the whole archive becomes one streamed raw
    // block instead of many chunks.
    layouts[2].options.blockSize = 0xFFFFFFFF;
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        const std::string path = folder / "threads.zolva";
        WriteWithCreator(path, files, layout.options);
        MountedArchive archive(path);
        ASSERT_TRUE(archive.Mounted());

        // The threads count failures here and the check is made after they have joined, so a
        // mismatch in one thread does not end the others.
        std::atomic<int> failures(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
        {
            threads.emplace_back([&, t]()
            {
                // Seeded with the thread number, so each thread picks its own sequence of files
                // and step sizes and repeats it in the next run.
                std::mt19937 random(t);
                for (int round = 0; round < 30; ++round)
                {
                    const auto& file = files[random() % files.size()];
                    FileAccessor accessor;
                    if (!accessor.Open(InArchive(file.first).c_str(), kFilePermissionRead))
                    {
                        failures.fetch_add(1);
                        continue;
                    }
                    // Walk the node in uneven steps.
                    Bytes out;
                    // Steps run from 1 to 20000 bytes, so for the 10000 and 16384 byte blocks some
                    // reads stay within a block and others are larger than one.
                    Bytes piece(1 + random() % 20000);
                    std::uint64_t got = 0;
                    while (accessor.Read(piece.size(), piece.data(), &got) && got != 0)
                        out.insert(out.end(), piece.begin(), piece.begin() + got);
                    if (out != file.second)
                        failures.fetch_add(1);
                }
            });
        }
        // Joined within the loop body, before the archive is unmounted and before the variables
        // that the threads hold by reference go away.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, failures.load());
    }
}

// A handler claims its prefix and the folders of its mounted archives, compared by whole path
// components.
TEST(ArchiveFileSystem, ClaimsOnlyPathsUnderItsPrefixOrAnArchiveFolder)
{
    TemporaryFolder folder;
    Content content;
    const std::string path = WriteContentArchive(folder, content);
    ArchiveFileSystem handler(kMemFile, "/data/Data/");
    // The final slash given to the constructor is dropped from the stored prefix.
    EXPECT_STREQ("/data/Data", handler.GetPrefix().c_str());
    ASSERT_TRUE(handler.MountArchive(path.c_str(), nullptr));
    EXPECT_TRUE(handler.CanHandlePath("/data/Data"));
    EXPECT_TRUE(handler.CanHandlePath("/data/Data/level0"));
    // Shares all the characters of the prefix but is another folder. The path ending in "-other"
    // below makes the same point for an archive's folder.
    EXPECT_FALSE(handler.CanHandlePath("/data/Data2/level0"));
    EXPECT_TRUE(handler.CanHandlePath((folder.Path() + "/level0").c_str()));
    EXPECT_FALSE(handler.CanHandlePath((folder.Path() + "-other/level0").c_str()));
    EXPECT_FALSE(handler.CanHandlePath("/elsewhere"));

    // With an empty prefix the handler claims a path even though it has no archive mounted.
    ArchiveFileSystem everything(kMemFile, "");
    EXPECT_TRUE(everything.CanHandlePath("/any/path"));
}

// Seeking answers alike whichever handler serves the file: an archive node, a local file and a
// memory file of the same 100 bytes.
TEST(ArchiveFileSystem, SeekingAgreesWithLocalAndMemoryFiles)
{
    TemporaryFolder folder;
    const Bytes node = MakeNoise(100, 9);
    const std::string archivePath = folder / "seek.zolva";
    WriteWithCreator(archivePath, { { "hundred", node } });
    MountedArchive archive(archivePath);
    ASSERT_TRUE(archive.Mounted());
    // Outside the archive's folder, which its handler claims.
    TemporaryFolder otherFolder;
    const std::string local = WriteBytes(otherFolder, "hundred.bin", node);
    MemoryFileSystem memory("seekmem:/");
    ASSERT_TRUE(GetFileSystem().Mount(&memory));
    {
        // The writer goes out of scope before the same memory file is opened for reading below.
        FileAccessor writer;
        std::uint64_t written = 0;
        ASSERT_TRUE(writer.Open("seekmem:/hundred", kFilePermissionWrite));
        ASSERT_TRUE(writer.Write(node.size(), node.data(), &written));
    }
    // One seek with its expected outcome. The steps run in order on one open file, so a relative
    // step starts from the position left by the one before it.
    struct Step
    {
        std::int64_t offset;
        int origin;
        bool accepted;
        std::uint64_t position;     // afterwards
    };
    // From 45, minus 4 from the end gives 96 in a file of 100 bytes. Unknown origins such as 4, -3
    // and 9 count from the beginning. Seeking to 150, past the end, is accepted, but going back
    // 200 from there would reach -50, so it is refused and the position stays at 150.
    const Step steps[] = {
        { 40, kFileSeekBegin, true, 40 }, { 5, kFileSeekCurrent, true, 45 }, { -4, kFileSeekEnd, true, 96 },
        { 7, 0, true, 7 }, { 9, 4, true, 9 }, { 12, -3, true, 12 }, { -1, 9, false, 12 }, { 150, kFileSeekBegin, true, 150 },
        { -200, kFileSeekCurrent, false, 150 },
    };
    for (const std::string& path : { InArchive("hundred"), local, std::string("seekmem:/hundred") })
    {
        SCOPED_TRACE(path);
        FileAccessor file;
        ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionRead));
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.origin);
            EXPECT_EQ(step.accepted, file.Seek(step.offset, step.origin));
            EXPECT_EQ(step.position, file.GetPosition());
        }
    }
    // Unmounted by hand because the handler is a local variable whose address the file system
    // holds.
    EXPECT_TRUE(GetFileSystem().Unmount(&memory));
}

TEST(ArchiveFileSystem, LargeReadsAtOddPlacesDeliverTheNodesBytesAndNothingPastThem)
{
    // The node starts 1001 bytes into the stream, so its block boundaries fall at odd offsets of
    // the node: 3095, 7191, ... Reads of a block or more go straight into the caller's buffer
    // (raw blocks read from the file, whole compressed blocks decoded in place), the rest through
    // the block cache.
    const std::uint64_t kBlock = 4096;
    const Bytes padding = MakeText(1001, 7);
    TemporaryFolder folder;
    struct Placement
    {
        std::uint64_t offset;
        std::uint64_t size;
    };
    for (int compression : { kCompressionLz4, kCompressionNone })
    {
        SCOPED_TRACE(compression);
        // Text compresses, so the LZ4 archive really holds LZ4 blocks; the raw one stores it as is.
        const Bytes data = MakeText(50000, 8);
        const std::uint64_t size = data.size();
        // 4096 - 1001 = 3095 is the first offset in the node that coincides with a block start.
        const std::uint64_t boundary = kBlock - padding.size();
        WriterOptions options;
        options.compression = compression;
        options.blockSize = kBlock;
        const std::string path = folder / (compression == kCompressionNone ? "raw.zolva" : "lz4.zolva");
        WriteWithCreator(path, { { "padding", padding }, { "data", data } }, options);
        if (compression != kCompressionNone)
        {
            // An archive smaller than the node's 50000 bytes shows that compression took place;
            // otherwise this pass would merely repeat the raw one.
            ASSERT_LT(ReadBytes(path).size(), data.size());
        }
        MountedArchive archive(path);
        ASSERT_TRUE(archive.Mounted());
        FileAccessor file;
        ASSERT_TRUE(file.Open(InArchive("data").c_str(), kFilePermissionRead));
        ASSERT_EQ(size, file.GetSize());

        // The third entry reads from 3094 to 7192: the last byte of one block, a complete block
        // and the first byte of the next, so cached and direct reads meet in one call. The eighth
        // starts at 45001 and asks for 8192 bytes, of which 4999 exist.
        const Placement placements[] = {
            { 0, size },                            // the whole node
            { 1, kBlock },                          // one block's worth, over a boundary
            { boundary - 1, kBlock + 2 },           // a byte each side of a whole block
            { boundary, 2 * kBlock },               // exactly two whole blocks
            { boundary + 1, 3 * kBlock + 7 },       // odd start and length over four blocks
            { 123, size - 123 },                    // from an odd offset to the exact end
            { size - 5000, 5000 },                  // ends exactly at the end
            { size - 4999, 2 * kBlock },            // runs past the end: short, up to the end
            { size - 1, kBlock },                   // the last byte
        };
        for (const Placement& p : placements)
        {
            SCOPED_TRACE(testing::Message() << "offset " << p.offset << " size " << p.size);
            // Guard bytes around the read show that nothing lands outside what it delivered.
            const std::uint64_t kGuard = 64;
            Bytes buffer(p.size + 2 * kGuard, 0xCD);
            std::uint64_t got = 0;
            ASSERT_TRUE(file.ReadAt(p.offset, p.size, buffer.data() + kGuard, &got));
            // The requested size is limited to what the node has left from this offset, so reads
            // past the end are expected to come up short.
            const std::uint64_t expected = std::min(p.size, size - p.offset);
            ASSERT_EQ(expected, got);
            EXPECT_EQ(Slice(data, p.offset, expected), Bytes(buffer.begin() + kGuard, buffer.begin() + kGuard + got));
            EXPECT_EQ(Bytes(kGuard, 0xCD), Bytes(buffer.begin(), buffer.begin() + kGuard));
            // The rest of the buffer includes the requested but undelivered part. For the last
            // placement one byte arrives, so the other 4095 must still hold the fill value as well
            // as the 64 guard bytes.
            EXPECT_EQ(Bytes(buffer.size() - kGuard - got, 0xCD), Bytes(buffer.begin() + kGuard + got, buffer.end()));
        }

        // At the end and one past it: false with nothing read, the buffer untouched.
        for (std::uint64_t offset : { size, size + 1 })
        {
            SCOPED_TRACE(offset);
            Bytes buffer(2 * kBlock, 0xCD);
            // A value that no correct answer gives here, so the check for 0 shows that the count
            // was really written.
            std::uint64_t got = 99;
            EXPECT_FALSE(file.ReadAt(offset, buffer.size(), buffer.data(), &got));
            EXPECT_EQ(0u, got);
            EXPECT_EQ(Bytes(buffer.size(), 0xCD), buffer);
        }
        // Sequential reads of a block and a half each, from an odd position, end with the node.
        ASSERT_TRUE(file.Seek(3, kFileSeekBegin));
        Bytes sequential;
        // Pieces of 6144 bytes shift against the blocks from read to read. Of the 49997 bytes
        // after offset 3, eight full reads take 49152, the ninth returns 845 and the one after it
        // ends the loop.
        Bytes piece(kBlock + kBlock / 2);
        std::uint64_t got = 0;
        while (file.Read(piece.size(), piece.data(), &got) && got != 0)
            sequential.insert(sequential.end(), piece.begin(), piece.begin() + got);
        EXPECT_EQ(Slice(data, 3, size - 3), sequential);
    }
}
