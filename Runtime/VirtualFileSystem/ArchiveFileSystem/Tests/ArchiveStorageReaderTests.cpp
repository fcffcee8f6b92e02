/*
 * Builds archives byte by byte with fixture builders, or through the writer in the first test, and
 * checks that an ArchiveStorageReader opens them and returns the original bytes. Most tests follow
 * one path: fill a spec with blocks and nodes, build the file in a temporary folder, open it
 * through a ReaderHandle, then compare reads with slices of the source data. Offsets given to a
 * read count in the uncompressed stream, that is, the blocks' data laid end to end, not in the
 * file. The ArchiveFormat tests cover the container layouts and their directories. The
 * ArchiveReader tests cover block lookup, the block cache, opening and closing, damaged or short
 * blocks, and reads from several threads.
 */
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

using namespace ArchiveTests;

namespace
{
    // Three LZ4 blocks of 1000 bytes and their data.
    struct ThreeBlocks
    {
        Bytes data;
        CurrentArchiveSpec spec;

        // The data is appended in the same order as the blocks, so stream offset 1500 is byte 500
        // of the second block. Tests rely on this when they slice data to get the expected bytes
        // of a read.
        ThreeBlocks()
        {
            for (unsigned i = 0; i < 3; ++i)
            {
                const Bytes part = MakeText(1000, 20 + i);
                spec.blocks.push_back(Lz4Block(part));
                data.insert(data.end(), part.begin(), part.end());
            }
            // One node spans the 3000 bytes, so it crosses both block borders. It has to be added
            // after the loop, when data has its final size.
            spec.nodes.push_back(TestNode { 0, data.size(), kNodeSerializedFile, "all" });
        }
    };
}

// ---------------------------------------------------------------------------------------------
// The container format

TEST(ArchiveFormat, WriterArchiveHasTheDocumentedHeaderAndReadsBack)
{
    // Both table placements go through the same checks. Three expectations depend on the
    // placement: the path, the table-at-end flag and the place where the block data starts.
    TemporaryFolder folder;
    const Bytes first = MakeText(100, 1);
    const Bytes second = MakeText(50, 2);
    for (bool tableAfterHeader : { false, true })
    {
        SCOPED_TRACE(tableAfterHeader ? "table after header" : "table at end");
        WriterOptions options;
        options.tableAfterHeader = tableAfterHeader;
        const std::string path = folder / (tableAfterHeader ? "after.zolva" : "end.zolva");
        WriteWithCreator(path, { { "level0", first }, { "sharedassets0.assets", second } }, options);
        const Bytes file = ReadBytes(path);

        ByteBuilder expectedHeader;
        // The fixed start of the header takes 29 bytes: 8 for the signature with its terminator, 4
        // for the version, 6 and 11 for the two version strings. The 49 bytes checked below leave
        // 20 more for the 64-bit total size and three 32-bit words: the two table sizes and the
        // flags.
        expectedHeader.Str("ZolvaFS").U32(6).Str("5.x.x").Str("2018.2.8f1");
        // An assertion that stops the test, because the slice on the next line needs a file at
        // least this long.
        ASSERT_GE(file.size(), 49u);
        EXPECT_EQ(expectedHeader.bytes, Slice(file, 0, expectedHeader.Size()));

        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        const ArchiveStorageHeader& header = reader->GetHeader();
        EXPECT_EQ(49u, header.GetHeaderSize());
        EXPECT_EQ(file.size(), header.totalSize);
        // Equal sizes go with the compression bits being zero: the writer stores its table
        // uncompressed here.
        EXPECT_EQ(header.compressedTableSize, header.uncompressedTableSize);
        EXPECT_EQ(0u, header.flags & kArchiveCompressionMask);
        EXPECT_EQ(tableAfterHeader ? 0u : static_cast<std::uint32_t>(kArchiveTableAtEnd), header.flags & kArchiveTableAtEnd);
        EXPECT_NE(0u, header.flags & kArchiveDirectoryInTable);
        // The table has 24 fixed bytes, 10 for each block, and 21 plus the path length for each
        // node. With one block that gives 24 + 10 + 27 + 41 = 102. The block count comes from the
        // reader, so the formula doesn't depend on how the writer splits the data.
        EXPECT_EQ(24u + 10u * reader->GetBlocks().size() + (6 + 21) + (20 + 21), header.compressedTableSize);

        ASSERT_EQ(2u, reader->GetNodes().size());
        EXPECT_STREQ("level0", reader->GetNodes()[0].path.c_str());
        EXPECT_EQ(0u, reader->GetNodes()[0].offset);
        EXPECT_EQ(100u, reader->GetNodes()[0].size);
        EXPECT_STREQ("sharedassets0.assets", reader->GetNodes()[1].path.c_str());
        // Nodes are packed in the order they were given, so the second one starts where the 100
        // bytes of the first end.
        EXPECT_EQ(100u, reader->GetNodes()[1].offset);
        EXPECT_EQ(kNodeSerializedFile, reader->GetNodes()[1].flags);
        EXPECT_EQ(first, reader.Read(0, 100));
        EXPECT_EQ(second, reader.Read(100, 50));
        EXPECT_TRUE(reader->IsDirectoryComplete());
        // A table after the header pushes the block data back by its stored size. With the table
        // at the end, the data follows the header directly.
        EXPECT_EQ(header.GetHeaderSize() + (tableAfterHeader ? header.compressedTableSize : 0), reader->GetDataStart());
    }
}

// The accepted versions include 0, so there is no lower limit for this layout. 0xFFFFFFFF would be
// -1 in a signed comparison and pass as "up to six", so it checks that the version is compared as
// unsigned.
TEST(ArchiveFormat, FormatVersionsUpToSixAreReadAndLaterOnesRefused)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(300, 3);
    for (std::uint32_t version : { 0u, 3u, 6u, 7u, 0xFFFFFFFFu })
    {
        SCOPED_TRACE(version);
        CurrentArchiveSpec spec;
        spec.version = version;
        spec.blocks.push_back(Lz4Block(data));
        spec.nodes.push_back(TestNode { 0, data.size(), 0, "node" });
        const std::string path = WriteBytes(folder, "v.zolva", BuildCurrentArchive(spec));
        // The capture must exist before the reader is created, or the messages logged while
        // opening would be missed.
        LogCapture log;
        ReaderHandle reader(path);
        if (version <= 6)
        {
            EXPECT_EQ(kArchiveReadSuccess, reader.Result());
            EXPECT_EQ(data, reader.Read(0, data.size()));
            EXPECT_EQ(0u, log.Count(kLogTypeError));
        }
        else
        {
            // A refused header gives two errors: a general one with the path and one with the
            // reason. The version is printed unsigned, so the last case has to read 4294967295.
            EXPECT_EQ(kArchiveReadInvalid, reader.Result());
            log.Expect(kLogTypeError, "Unable to read header from archive file: " + path);
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("format version " + std::to_string(version) + " is not supported"));
        }
    }
}

// The header claims 100 stored bytes for a table of 99, which is the smallest excess possible.
// Equal sizes are valid, as an uncompressed table has them, so the refusal must begin at exactly
// one byte more.
TEST(ArchiveFormat, StoredTableLargerThanTheTableIsRefused)
{
    TemporaryFolder folder;
    CurrentArchiveSpec spec;
    spec.blocks.push_back(RawBlock(MakeText(10, 4)));
    spec.compressedTableSize = 100;
    spec.uncompressedTableSize = 99;
    const std::string path = WriteBytes(folder, "t.zolva", BuildCurrentArchive(spec));
    LogCapture log;
    ReaderHandle reader(path);
    EXPECT_EQ(kArchiveReadInvalid, reader.Result());
    log.Expect(kLogTypeError, "Unable to read header from archive file: " + path);
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("larger than the block table"));
}

// Crosses six table layouts with an archive that mixes five block encodings. In the stream, a ends
// at 5000, b at 8000, c at 78000, d at 82000 and e at 84500.
TEST(ArchiveFormat, EveryTablePlacementAndBlockCompressionReadsBack)
{
    TemporaryFolder folder;
    const Bytes a = MakeText(5000, 5);
    const Bytes b = MakeNoise(3000, 6);
    const Bytes c = MakeText(70000, 7);
    const Bytes d = MakeText(4000, 8);
    const Bytes e = MakeText(2500, 9);
    const Bytes all = Concat({ a, b, c, d, e });
    struct Case { const char* name; std::uint32_t flags; };
    const Case cases[] = {
        { "plain table after header", kArchiveDirectoryInTable },
        { "plain table at end", kArchiveDirectoryInTable | kArchiveTableAtEnd },
        { "LZ4 table after header", kArchiveDirectoryInTable | kCompressionLz4 },
        { "LZ4HC table at end", kArchiveDirectoryInTable | kArchiveTableAtEnd | kCompressionLz4HC },
        { "LZMA table after header", kArchiveDirectoryInTable | kCompressionLzma },
        { "LZMA table at end", kArchiveDirectoryInTable | kArchiveTableAtEnd | kCompressionLzma },
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        CurrentArchiveSpec spec;
        spec.flags = testCase.flags;
        // The flag passed to LzmaBlock chooses between a streamed block, decoded forward in
        // windows, and one decoded as a unit. Both kinds are present, and the single streamed one
        // is enough for HasStreamedCompressedBlocks to be true.
        spec.blocks = { Lz4Block(a), RawBlock(b), LzmaBlock(c, true), LzmaBlock(d, false), Lz4Block(e, kCompressionLz4HC) };
        // Node borders needn't match block borders: "first" ends at 5010, ten bytes into the
        // second block. The directory entry has no data and comes after the file beneath it, so
        // the reader must keep the table's order.
        spec.nodes = {
            { 0, a.size() + 10, kNodeSerializedFile, "first" },
            { a.size() + 10, all.size() - a.size() - 10, 0, "rest/of/it" },
            { 0, 0, kNodeDirectory, "rest" },
        };
        const std::string path = WriteBytes(folder, "kinds.zolva", BuildCurrentArchive(spec));
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        ASSERT_EQ(5u, reader->GetBlocks().size());
        ASSERT_EQ(3u, reader->GetNodes().size());
        EXPECT_STREQ("rest/of/it", reader->GetNodes()[1].path.c_str());
        EXPECT_EQ(kNodeDirectory, reader->GetNodes()[2].flags);
        EXPECT_EQ(all.size(), reader->GetTotalUncompressedSize());
        EXPECT_TRUE(reader->HasStreamedCompressedBlocks());
        EXPECT_EQ(all, reader.Read(0, all.size()));
        // Pieces that start and end inside blocks, through the cache.
        for (std::uint64_t offset : { 1ull, 4999ull, 9000ull, 50000ull, 78001ull })
        {
            // The size is cut at the end of the stream so that the expected slice stays in range.
            // At 4999 the read covers the last byte of a, the whole of b and part of c. At 78001
            // only 6499 bytes are left, which span d and e.
            const std::uint64_t size = std::min<std::uint64_t>(12345, all.size() - offset);
            EXPECT_EQ(Slice(all, offset, size), reader.Read(offset, size)) << "at " << offset;
        }
    }
}

// The signature alone doesn't decide the layout. The same "ZolvaWeb" text introduces the older
// single-stream form in the next test, where the version is 3.
TEST(ArchiveFormat, WebSignatureOfVersionSixIsTheCurrentLayout)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(2000, 10);
    CurrentArchiveSpec spec;
    spec.signature = "ZolvaWeb";
    spec.flags = kArchiveDirectoryInTable | kArchiveWebSignature;
    // With the flag the header counts one byte more than its fields.
    spec.paddingAfterHeader = 1;
    spec.blocks.push_back(Lz4Block(data));
    spec.nodes.push_back(TestNode { 0, data.size(), 0, "web" });
    const std::string path = WriteBytes(folder, "w.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(kArchiveKindCurrent, reader->GetKind());
    EXPECT_EQ(kArchiveDirectoryInTable | kArchiveWebSignature, reader->GetHeader().flags);
    // The fields take 9 bytes for the signature with its terminator, 4 for the version, 6 and 11
    // for the version strings, and 20 for the sizes and flags. That is 50, and the extra byte
    // makes 51, the same as 36 + 5 + 10.
    EXPECT_EQ(36u + 5 + 10, reader->GetHeader().GetHeaderSize());
    EXPECT_EQ(data, reader.Read(0, data.size()));

    // The flags word is the stored one, other bits included.
    spec.flags = kArchiveDirectoryInTable | kArchiveWebSignature | 0x200;
    const std::string otherPath = WriteBytes(folder, "w2.zolva", BuildCurrentArchive(spec));
    ReaderHandle other(otherPath);
    ASSERT_EQ(kArchiveReadSuccess, other.Result());
    // A bit that these tests give no meaning to must neither be dropped nor make the archive fail.
    // Comparing the whole word also shows that the reader adds no bits of its own.
    EXPECT_EQ(kArchiveDirectoryInTable | kArchiveWebSignature | 0x200u, other->GetHeader().flags);
    EXPECT_EQ(data, other.Read(0, data.size()));
}

// The node list lies inside the compressed stream, so opening the archive can't yield it. The
// reader presents the whole stream as one block and fills in the nodes when a caller's reads pass
// over the directory.
TEST(ArchiveFormat, WebStreamIsOneLzmaBlockWhoseDirectoryComesWithTheData)
{
    TemporaryFolder folder;
    SingleStreamSpec spec;
    spec.web = true;
    spec.version = 3;
    spec.files = { { "level0", MakeText(90000, 11) }, { "sharedassets0.assets", MakeText(120000, 12) }, { "movie.mp4", MakeNoise(5000, 13) },
        { "data.ASSETS", MakeText(100, 14) } };
    const SingleStreamArchive archive = BuildSingleStreamArchive(spec);
    const std::string path = WriteBytes(folder, "web.zolva", archive.file);

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(kArchiveKindWebStream, reader->GetKind());
    ASSERT_EQ(1u, reader->GetBlocks().size());
    const StorageBlock& block = reader->GetBlocks()[0];
    EXPECT_EQ(kBlockStreamed | kCompressionLzma, block.flags);
    EXPECT_EQ(archive.compressedEnd - 8, block.compressedSize);
    EXPECT_EQ(archive.stream.size(), block.uncompressedSize);
    EXPECT_EQ(reader->GetHeader().compressedTableSize, reader->GetHeader().uncompressedTableSize);
    EXPECT_EQ(0u, reader->GetHeader().flags);
    // Right after opening, success doesn't mean that nodes are available. Code that uses GetNodes
    // on this kind has to check IsDirectoryComplete first.
    EXPECT_FALSE(reader->IsDirectoryComplete());
    EXPECT_TRUE(reader->GetNodes().empty());

    // Reading from the start in 64 KiB steps completes the directory on the way.
    Bytes streamed;
    for (std::uint64_t offset = 0; offset < archive.stream.size(); offset += 65536)
    {
        // The stream holds 215100 bytes of file data plus the directory, so it takes four steps,
        // and the last one is shorter than 64 KiB.
        const Bytes piece = reader.Read(offset, std::min<std::uint64_t>(65536, archive.stream.size() - offset));
        streamed.insert(streamed.end(), piece.begin(), piece.end());
        // A directory with four entries fits into the first step, so it must be complete after
        // that step and not just at the end of the stream.
        if (offset == 0)
        {
            EXPECT_TRUE(reader->IsDirectoryComplete());
        }
    }
    EXPECT_EQ(archive.stream, streamed);
    ASSERT_EQ(4u, reader->GetNodes().size());
    // This format stores no node flags, so they are derived from the names. "level0" and the
    // ".assets" file count as serialized files, the movie doesn't, and neither does "data.ASSETS",
    // as the match is case-sensitive.
    const std::uint32_t expectedFlags[] = { kNodeSerializedFile, kNodeSerializedFile, 0, 0 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(archive.nodes[i].path.c_str(), reader->GetNodes()[i].path.c_str());
        EXPECT_EQ(archive.nodes[i].offset, reader->GetNodes()[i].offset);
        EXPECT_EQ(archive.nodes[i].size, reader->GetNodes()[i].size);
        EXPECT_EQ(expectedFlags[i], reader->GetNodes()[i].flags) << archive.nodes[i].path;
    }
}

// The 300 names alone add up to 4090 bytes: 10 of 12 characters, 90 of 13 and 200 of 14. A
// 512-byte read therefore holds only a piece of the directory, and the reader must keep what it
// has collected between calls.
TEST(ArchiveFormat, WebStreamDirectoryIsCollectedOnlyFromTheStart)
{
    TemporaryFolder folder;
    SingleStreamSpec spec;
    // A directory longer than the first read: it is pieced together from several reads.
    for (int i = 0; i < 300; ++i)
        spec.files.push_back({ "file" + std::to_string(i) + ".assets", MakeText(50, 100 + i) });
    const SingleStreamArchive archive = BuildSingleStreamArchive(spec);
    const std::string path = WriteBytes(folder, "web.zolva", archive.file);

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // From the middle first: nothing is taken.
    EXPECT_EQ(Slice(archive.stream, 3000, 1000), reader.Read(3000, 1000));
    // The bytes from 3000 to 4000 were returned correctly but didn't continue a run from offset 0,
    // so they must not be taken as the beginning of the directory. The loop that follows stops as
    // soon as the directory is complete; its limit of 9000 allows at most 18 reads, so a directory
    // that never completes fails the test and doesn't hang it.
    EXPECT_FALSE(reader->IsDirectoryComplete());
    // Then from the start in small pieces.
    for (std::uint64_t offset = 0; offset < 9000 && !reader->IsDirectoryComplete(); offset += 512)
        EXPECT_EQ(Slice(archive.stream, offset, 512), reader.Read(offset, 512));
    ASSERT_TRUE(reader->IsDirectoryComplete());
    ASSERT_EQ(300u, reader->GetNodes().size());
    // The last node is checked because its name and offset come out right only if the pieces were
    // joined without a gap or a repeat.
    EXPECT_STREQ("file299.assets", reader->GetNodes()[299].path.c_str());
    EXPECT_EQ(archive.nodes[299].offset, reader->GetNodes()[299].offset);
}

// The stream isn't compressed here, so the reader can parse the directory from the file while
// opening. No read is needed first, unlike with the web stream.
TEST(ArchiveFormat, RawStreamReadsItsDirectoryAtOnce)
{
    TemporaryFolder folder;
    for (std::uint32_t version : { 1u, 2u, 4u })
    {
        SCOPED_TRACE(version);
        SingleStreamSpec spec;
        spec.web = false;
        spec.version = version;
        spec.levelCount = 3;
        spec.levelsBeforeStreaming = 2;
        spec.files = { { "level0", MakeText(700, 15) }, { "sharedassets0.assets", MakeText(900, 16) }, { "clip.mp4", MakeNoise(300, 17) } };
        const SingleStreamArchive archive = BuildSingleStreamArchive(spec);
        const std::string path = WriteBytes(folder, "raw.zolva", archive.file);
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        EXPECT_EQ(kArchiveKindRawStream, reader->GetKind());
        EXPECT_TRUE(reader->IsDirectoryComplete());
        ASSERT_EQ(3u, reader->GetNodes().size());
        EXPECT_EQ(kNodeSerializedFile, reader->GetNodes()[0].flags);
        EXPECT_EQ(kNodeSerializedFile, reader->GetNodes()[1].flags);
        EXPECT_EQ(0u, reader->GetNodes()[2].flags);
        EXPECT_EQ(kBlockStreamed, reader->GetBlocks()[0].flags);
        // Version 1 headers yield no total size and the reader reports 0. From version 2 on, it
        // equals the length of the file.
        EXPECT_EQ(version >= 2 ? archive.file.size() : 0u, reader->GetHeader().totalSize);
        const ArchiveNode& clip = reader->GetNodes()[2];
        EXPECT_EQ(spec.files[2].second, reader.Read(clip.offset, clip.size));
        // Raw data has a plain location in the file.
        core::string where;
        std::uint64_t offset = 0, size = 0;
        ASSERT_TRUE(reader->GetNodePhysicalLocation(clip, where, offset, size));
        EXPECT_STREQ(path.c_str(), where.c_str());
        // The returned offset counts from the start of the file, header included, while
        // clip.offset counts in the stream. The check therefore slices archive.file and not
        // archive.stream.
        EXPECT_EQ(spec.files[2].second, Slice(archive.file, offset, size));
    }
}

// This layout has its own builder and its own lowest version. It maps onto the same blocks and
// nodes, so the reads are checked like those of the current layout.
TEST(ArchiveFormat, IndexedArchiveIsRead)
{
    TemporaryFolder folder;
    const Bytes a = MakeText(3000, 18);
    const Bytes b = MakeNoise(1000, 19);
    const Bytes c = MakeText(8000, 20);
    IndexedArchiveSpec spec;
    spec.blocks = { Lz4Block(a), RawBlock(b), LzmaBlock(c, true) };
    // The blocks hold 3000, 1000 and 8000 bytes. The first node reaches 500 bytes into the raw
    // block, and the second takes the remaining 8500 up to 12000.
    spec.nodes = { { 0, 3500, kNodeSerializedFile, "CAB-1" }, { 3500, 8500, 0, "CAB-1.resS" } };
    const std::string path = WriteBytes(folder, "indexed.zolva", BuildIndexedArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(kArchiveKindIndexed, reader->GetKind());
    EXPECT_EQ(static_cast<std::uint32_t>(kArchiveDirectoryInTable), reader->GetHeader().flags);
    // The table size covers everything in front of the block data here, so it is itself the data
    // start, with no header size to add.
    EXPECT_EQ(reader->GetHeader().compressedTableSize, reader->GetDataStart());
    ASSERT_EQ(3u, reader->GetBlocks().size());
    EXPECT_EQ(kBlockStreamed | kCompressionLzma, reader->GetBlocks()[2].flags);
    ASSERT_EQ(2u, reader->GetNodes().size());
    EXPECT_STREQ("CAB-1.resS", reader->GetNodes()[1].path.c_str());
    EXPECT_EQ(Concat({ a, b, c }), reader.Read(0, 12000));

    // Only the version changes, so the refusal can't come from the blocks or nodes, which were
    // just read successfully.
    spec.version = 4;
    const std::string oldPath = WriteBytes(folder, "old.zolva", BuildIndexedArchive(spec));
    LogCapture log;
    ReaderHandle old(oldPath);
    EXPECT_EQ(kArchiveReadInvalid, old.Result());
    log.Expect(kLogTypeError, "Unable to read header from archive file: " + oldPath);
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("format version 4 is not supported"));
}

// The stored bytes are plain noise, yet the block is marked LZMA. Equal stored and unpacked sizes
// have to win over the compression code; if the reader ran the decoder, it would fail on these
// bytes. A full and a partial read are both checked.
TEST(ArchiveFormat, BlockWithEqualSizesIsReadRawWhateverItsCode)
{
    TemporaryFolder folder;
    const Bytes data = MakeNoise(4096, 21);
    CurrentArchiveSpec spec;
    spec.blocks.push_back(TestBlock { data, static_cast<std::uint32_t>(data.size()), kCompressionLzma });
    const std::string path = WriteBytes(folder, "eq.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(data, reader.Read(0, data.size()));
    EXPECT_EQ(Slice(data, 100, 50), reader.Read(100, 50));
}

// An archive without blocks is valid and opens, but it has no readable offset. Even a read of zero
// bytes at offset 0 fails, whereas an empty read inside a stream with data succeeds. The estimate
// must also cope with having no block to measure.
TEST(ArchiveFormat, ArchiveWithoutBlocksFailsEveryRead)
{
    TemporaryFolder folder;
    CurrentArchiveSpec spec;
    spec.nodes.push_back(TestNode { 0, 0, kNodeDirectory, "empty" });
    const std::string path = WriteBytes(folder, "none.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    bool ok = true;
    reader.Read(0, 0, &ok);
    EXPECT_FALSE(ok);
    reader.Read(0, 10, &ok);
    EXPECT_FALSE(ok);
    std::uint32_t block = 0;
    EXPECT_FALSE(reader->FindBlockByOffset(0, block));
    EXPECT_EQ(0u, reader->GetBufferEstimate());
}

// The noise before the archive shifts its start to 777, and the noise behind it separates the end
// of the archive from the end of the file. A table at the end must be found from the archive's own
// size; looking back from the end of the file would miss it by 50 bytes.
TEST(ArchiveFormat, ArchiveInsideALargerFileIsReadAtItsBaseOffset)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(10000, 22);
    CurrentArchiveSpec spec;
    spec.flags = kArchiveDirectoryInTable | kArchiveTableAtEnd;
    spec.blocks = { Lz4Block(Slice(data, 0, 6000)), RawBlock(Slice(data, 6000, 4000)) };
    spec.nodes.push_back(TestNode { 0, data.size(), 0, "inner" });
    const Bytes prefix = MakeNoise(777, 23);
    const std::string path = WriteBytes(folder, "outer.bin", Concat({ prefix, BuildCurrentArchive(spec), MakeNoise(50, 24) }));
    ReaderHandle reader(path, prefix.size());
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(data, reader.Read(0, data.size()));
    core::string where;
    std::uint64_t offset = 0, size = 0;
    // A node made by hand is enough, as the location depends on its range. The range matches the
    // raw block exactly; the LZ4 block before it has no plain bytes to point to.
    ArchiveNode rawPart;
    rawPart.offset = 6000;
    rawPart.size = 4000;
    ASSERT_TRUE(reader->GetNodePhysicalLocation(rawPart, where, offset, size));
    // The offset already includes the 777 bytes of the base, so it can be used directly on the
    // outer file.
    EXPECT_EQ(Slice(data, 6000, 4000), Slice(ReadBytes(path), offset, size));
}

// ---------------------------------------------------------------------------------------------
// Reading and the block cache

TEST(ArchiveReader, ReadAcrossThreeBlocksDecodesTheMiddleOneInPlace)
{
    // The read from 500 to 2500 takes the second half of block 0, the whole of block 1 and the
    // first half of block 2. A whole block can be decoded directly into the caller's buffer; a
    // part needs a cache record to decode into.
    TemporaryFolder folder;
    ThreeBlocks three;
    const std::string path = WriteBytes(folder, "three.zolva", BuildCurrentArchive(three.spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(Slice(three.data, 500, 2000), reader.Read(500, 2000));
    // The partial outer blocks went through the cache, one after the other in the same record;
    // the whole middle one did not.
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
    EXPECT_TRUE(reader->IsBlockCached(2));
    EXPECT_FALSE(reader->IsBlockCached(1));
    // Asking for exactly one whole block takes the direct route again, so the cache still holds
    // block 2 afterwards.
    EXPECT_EQ(Slice(three.data, 1000, 1000), reader.Read(1000, 1000));
    EXPECT_FALSE(reader->IsBlockCached(1));
    // A part of the middle block takes the idle record over.
    EXPECT_EQ(Slice(three.data, 1100, 10), reader.Read(1100, 10));
    EXPECT_TRUE(reader->IsBlockCached(1));
    EXPECT_FALSE(reader->IsBlockCached(2));
    // This read lies in the block that is now cached, so the record serves it again and the count
    // stays at one.
    EXPECT_EQ(Slice(three.data, 1200, 10), reader.Read(1200, 10));
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
}

// The stream is 3000 bytes long. A read that starts inside it is cut at the end and succeeds with
// fewer bytes, while one that starts at or after the end fails.
TEST(ArchiveReader, ReadsAtTheEdgesOfTheStream)
{
    TemporaryFolder folder;
    ThreeBlocks three;
    const std::string path = WriteBytes(folder, "three.zolva", BuildCurrentArchive(three.spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // Starts as false, so the first check passes only if the read really reported success.
    bool ok = false;
    EXPECT_EQ(Slice(three.data, 2999, 1), reader.Read(2999, 1, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Slice(three.data, 2990, 10), reader.Read(2990, 500, &ok));
    EXPECT_TRUE(ok);
    reader.Read(3000, 1, &ok);
    EXPECT_FALSE(ok);
    // Offset plus size wraps round to 0 here. A range check that adds the two would accept the
    // read, so the offset has to be compared with the stream size by itself.
    reader.Read(~0ull, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(reader.Read(10, 0, &ok).empty());
    EXPECT_TRUE(ok);
    std::uint32_t block = 99;
    // Blocks include their first offset and exclude their end: 999 is the last byte of block 0,
    // 1000 the first of block 1, and 3000 belongs to none.
    EXPECT_TRUE(reader->FindBlockByOffset(999, block));
    EXPECT_EQ(0u, block);
    EXPECT_TRUE(reader->FindBlockByOffset(1000, block));
    EXPECT_EQ(1u, block);
    EXPECT_FALSE(reader->FindBlockByOffset(3000, block));
}

// The read at 6990 takes 10 bytes from the first block and 20 from the second. Raw data needs no
// decoding, so neither the partial nor the crossing read may create a cache record. Raw blocks
// don't count as streamed compressed ones either.
TEST(ArchiveReader, RawBlocksAreReadStraightFromTheFile)
{
    TemporaryFolder folder;
    const Bytes data = MakeNoise(20000, 25);
    CurrentArchiveSpec spec;
    spec.blocks = { RawBlock(Slice(data, 0, 7000)), RawBlock(Slice(data, 7000, 13000), true) };
    const std::string path = WriteBytes(folder, "raw.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(Slice(data, 6990, 30), reader.Read(6990, 30));
    EXPECT_EQ(Slice(data, 12345, 100), reader.Read(12345, 100));
    EXPECT_EQ(0u, reader->GetCachedBlockCount());
    EXPECT_FALSE(reader->HasStreamedCompressedBlocks());
}

// A streamed block keeps its decoder state in a cache record and moves forward from read to read.
// Going to an earlier offset means decoding again from the start of the block, so the order of
// reads decides the cost but must not change the bytes.
TEST(ArchiveReader, StreamedBlockIsDecodedForwardInWindows)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(300000, 26);
    CurrentArchiveSpec spec;
    spec.blocks = { LzmaBlock(data, true, true) };
    const std::string path = WriteBytes(folder, "stream.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // Forward reads continue the one stream record.
    for (std::uint64_t offset = 0; offset < 200000; offset += 9999)
        EXPECT_EQ(Slice(data, offset, 9999), reader.Read(offset, 9999)) << offset;
    // The 21 forward reads end at 209979, in steps that don't divide evenly into round window
    // sizes, so reads can cross from one window to the next. A single record must be enough for
    // them.
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
    // Going back restarts the stream in the idle record.
    EXPECT_EQ(Slice(data, 10, 100), reader.Read(10, 100));
    EXPECT_EQ(Slice(data, 250000, 100), reader.Read(250000, 100));
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
    // The whole block at once goes straight into the buffer.
    EXPECT_EQ(data, reader.Read(0, data.size()));
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
}

// The file is counted open: Initialize takes one open and OpenFile a second, so it takes two
// closes to shut it. The reader is handled by pointer here, without a ReaderHandle, because the
// test drives the count itself and ends each reader with Release.
TEST(ArchiveReader, LastCloseEmptiesTheCacheAndALaterReadReopens)
{
    TemporaryFolder folder;
    ThreeBlocks three;
    const std::string path = WriteBytes(folder, "three.zolva", BuildCurrentArchive(three.spec));
    ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
    FileEntryData entry(path.c_str());
    ASSERT_EQ(kArchiveReadSuccess, reader->Initialize(entry, 0, true));
    ASSERT_TRUE(reader->OpenFile());
    Bytes out(10);
    std::uint64_t got = 0;
    ASSERT_TRUE(reader->Read(5, 10, out.data(), &got));
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
    // The first close only undoes OpenFile; the open taken by Initialize still holds the file.
    reader->CloseFile();
    EXPECT_TRUE(reader->IsFileOpen());
    reader->CloseFile();
    EXPECT_FALSE(reader->IsFileOpen());
    EXPECT_EQ(0u, reader->GetCachedBlockCount());
    // No OpenFile comes before this read: the reader opens the file again by itself. The offset
    // lies in block 1, and its data must be decoded anew as the cache was emptied.
    ASSERT_TRUE(reader->Read(1500, 10, out.data(), &got));
    EXPECT_EQ(Slice(three.data, 1500, 10), out);
    reader->Release();

    // Kept open: closing does nothing until the reader goes.
    ArchiveStorageReader* kept = NewSharedObject<ArchiveStorageReader>(kMemFile);
    // With false as the last argument, the count doesn't govern closing. Even a close that
    // balances the open from Initialize leaves the file open.
    ASSERT_EQ(kArchiveReadSuccess, kept->Initialize(entry, 0, false));
    kept->CloseFile();
    EXPECT_TRUE(kept->IsFileOpen());
    kept->Release();
}

// A missing file gives one error, in contrast to a bad header, which gives two. ForbidUnexpected
// makes the test fail on any further message, and it must be set before the reader is created.
TEST(ArchiveReader, ArchiveThatCannotBeOpenedLogsOnlyThat)
{
    TemporaryFolder folder;
    const std::string path = folder / "missing.zolva";
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeError, "Unable to open archive file: " + path);
    ReaderHandle reader(path);
    EXPECT_EQ(kArchiveReadInvalid, reader.Result());
}

// A plain location needs the node's whole range to lie in raw blocks. Raw blocks that follow each
// other also lie next to each other in the file, so one offset and size can describe a node that
// spans two of them.
TEST(ArchiveReader, PhysicalLocationOnlyForNodesInRawBlocks)
{
    TemporaryFolder folder;
    const Bytes raw = MakeNoise(3000, 27);
    const Bytes packed = MakeText(3000, 28);
    CurrentArchiveSpec spec;
    spec.blocks = { RawBlock(Slice(raw, 0, 1000)), RawBlock(Slice(raw, 1000, 2000)), LzmaBlock(packed, false) };
    // The first node takes 500 bytes from the first raw block and 1000 from the second. The second
    // node runs from 2500 to 3500, with 500 bytes in raw data and 500 in the LZMA block, so it has
    // no single location. The empty node has no bytes to locate.
    spec.nodes = { { 500, 1500, 0, "spans-raw" }, { 2500, 1000, 0, "touches-lzma" }, { 0, 0, 0, "empty" } };
    const Bytes file = BuildCurrentArchive(spec);
    const std::string path = WriteBytes(folder, "loc.zolva", file);
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    core::string where;
    std::uint64_t offset = 0, size = 0;
    ASSERT_TRUE(reader->GetNodePhysicalLocation(reader->GetNodes()[0], where, offset, size));
    EXPECT_STREQ(path.c_str(), where.c_str());
    EXPECT_EQ(1500u, size);
    EXPECT_EQ(Slice(raw, 500, 1500), Slice(file, offset, size));
    EXPECT_FALSE(reader->GetNodePhysicalLocation(reader->GetNodes()[1], where, offset, size));
    EXPECT_FALSE(reader->GetNodePhysicalLocation(reader->GetNodes()[2], where, offset, size));
}

// Two blocks of size 0 lie between the data blocks, one marked LZ4 and one raw. A read must step
// over them and not take a part of 0 bytes for the end of the data.
TEST(ArchiveReader, EmptyBlockInsideTheStreamDoesNotCutAReadShort)
{
    TemporaryFolder folder;
    const Bytes a = MakeText(1000, 29);
    const Bytes b = MakeText(1000, 30);
    CurrentArchiveSpec spec;
    spec.blocks = { Lz4Block(a), TestBlock { Bytes(), 0, kCompressionLz4 }, RawBlock(Bytes()), Lz4Block(b) };
    const std::string path = WriteBytes(folder, "gap.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(Concat({ a, b }), reader.Read(0, 2000));
    EXPECT_EQ(Slice(Concat({ a, b }), 900, 200), reader.Read(900, 200));
    std::uint32_t block = 0;
    EXPECT_TRUE(reader->FindBlockByOffset(1000, block));
    // Offset 1000 is the start of blocks 1, 2 and 3 alike. The lookup has to return 3, the one
    // that really holds the byte; with 1 or 2 a read would get nothing.
    EXPECT_EQ(3u, block);
    // Blocks without data have no ratio: the estimate stays finite.
    EXPECT_GT(reader->GetBufferEstimate(), 0u);
    EXPECT_LT(reader->GetBufferEstimate(), 0xFFFFFFFFu);
}

// The estimate divides the largest stored block size by the smallest stored-to-unpacked ratio,
// even when they come from different blocks. If the zeros packed into 800 bytes, the ratio would
// be 0.004, and the 100000 bytes of the raw block would give 25000000.
TEST(ArchiveReader, BufferEstimateUsesTheLargestBlockAndTheBestRatio)
{
    TemporaryFolder folder;
    CurrentArchiveSpec spec;
    const Bytes zeros(200000, 0);
    const TestBlock dense = Lz4Block(zeros);
    spec.blocks = { dense, RawBlock(MakeNoise(100000, 31)) };
    const std::string path = WriteBytes(folder, "est.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // Single precision on purpose matters here: the result is compared exactly, so the sum has to
    // be done in the same type and order as the reader's, or rounding could make the two differ.
    const float ratio = static_cast<float>(dense.stored.size()) / 200000.0f;
    EXPECT_EQ(static_cast<std::uint32_t>(100000.0f / ratio), reader->GetBufferEstimate());
}

// Changing every seventh stored byte from index 10 on damages the block's contents but not the
// table, so the archive still opens and the error appears on reading.
TEST(ArchiveReader, BlockThatFailsToDecodeIsNotKept)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(4000, 32);
    CurrentArchiveSpec spec;
    TestBlock broken = Lz4Block(data);
    for (size_t i = 10; i < broken.stored.size(); i += 7)
        broken.stored[i] ^= 0x5A;
    spec.blocks = { broken, Lz4Block(data) };
    const std::string path = WriteBytes(folder, "bad.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // The partial read goes through the cache and the whole one decodes straight into the buffer,
    // so both routes must report the failure. The second round shows that a failed record isn't
    // found again and served as good data.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        bool ok = true;
        reader.Read(100, 100, &ok);
        EXPECT_FALSE(ok);
        reader.Read(0, 4000, &ok);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(reader->IsBlockCached(0));
    }
    // Offset 4100 is byte 100 of the intact second block. One bad block must not spoil the others
    // or leave the reader unusable.
    EXPECT_EQ(Slice(data, 100, 100), reader.Read(4100, 100));
    EXPECT_TRUE(reader->IsBlockCached(1));
}

// Eight threads want parts of the same undecoded block of 1048576 bytes. One of them has to decode
// it while the others wait for that record, not make records of their own.
TEST(ArchiveReader, ThreadsReadingOneBlockShareOneDecode)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(1 << 20, 33);
    CurrentArchiveSpec spec;
    spec.blocks = { Lz4Block(data) };
    const std::string path = WriteBytes(folder, "one.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());

    std::atomic<int> mismatches(0);
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run. The rest is shared by reference and stays alive until the joins below.
        threads.emplace_back([&, t]()
        {
            // The threads wait here until they have all been created, so their first reads meet an
            // empty cache at nearly the same time.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
            {
                // The modulus leaves room for a full read of 5000 bytes, so no read is cut short
                // and got must equal the requested size. For thread 7 and i = 49 the sum is
                // 1118054, which wraps to 74478.
                const std::uint64_t offset = (static_cast<std::uint64_t>(t) * 131071 + i * 4093) % (data.size() - 5000);
                Bytes out(5000);
                std::uint64_t got = 0;
                if (!reader->Read(offset, out.size(), out.data(), &got) || got != out.size()
                    || std::memcmp(out.data(), data.data() + offset, out.size()) != 0)
                    mismatches.fetch_add(1);
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
    // Every thread found the record the first one decoded.
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
}

// The reads compete for cache records across LZ4, raw, streamed LZMA and plain LZMA blocks, so
// records are taken over and streams restarted while other threads use the cache.
TEST(ArchiveReader, ManyThreadsReadRandomRangesOfEveryBlockKind)
{
    TemporaryFolder folder;
    std::vector<Bytes> parts;
    CurrentArchiveSpec spec;
    for (unsigned i = 0; i < 12; ++i)
    {
        // Content repeats every three blocks and storage every four, so over twelve blocks each
        // storage kind gets noise once and text twice. The noise blocks hold 40000 bytes and the
        // text blocks grow with i, so borders don't fall at regular distances.
        Bytes part = i % 3 == 1 ? MakeNoise(40000, 40 + i) : MakeText(40000 + 1000 * i, 40 + i);
        if (i % 4 == 0)
            spec.blocks.push_back(Lz4Block(part));
        else if (i % 4 == 1)
            spec.blocks.push_back(RawBlock(part));
        else if (i % 4 == 2)
            spec.blocks.push_back(LzmaBlock(part, true));
        else
            spec.blocks.push_back(LzmaBlock(part, false));
        parts.push_back(part);
    }
    const Bytes all = Concat(parts);
    const std::string path = WriteBytes(folder, "mixed.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());

    std::atomic<int> mismatches(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back([&, t]()
        {
            // Each thread has its own generator with a fixed seed, so the ranges are the same in
            // every run; only the interleaving of the threads varies.
            std::mt19937 random(1000 + t);
            Bytes out;
            for (int i = 0; i < 120; ++i)
            {
                const std::uint64_t offset = random() % all.size();
                // Sizes run from 1 to 70000 and are cut at the end of the stream. As no block is
                // smaller than 40000 bytes, a read touches at most three of them.
                const std::uint64_t size = std::min<std::uint64_t>(1 + random() % 70000, all.size() - offset);
                out.resize(size);
                std::uint64_t got = 0;
                if (!reader->Read(offset, size, out.data(), &got) || got != size || std::memcmp(out.data(), all.data() + offset, size) != 0)
                    mismatches.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
}

// A part that comes up short ends the read: a streamed block whose stream ends (with its end
// mark) 1000 bytes before the size the table gives, followed by a readable raw block. The read
// delivers the streamed block's bytes and nothing of the raw block, which would otherwise be
// placed where the missing bytes belong.
TEST(ArchiveReader, AShortPartEndsTheRead)
{
    TemporaryFolder folder;
    const Bytes text = MakeText(3000, 21);
    const Bytes after = MakeNoise(500, 22);
    CurrentArchiveSpec spec;
    TestBlock streamed = LzmaBlock(text, true, true);
    // The table now claims 4000 bytes for a stream that yields 3000. Later offsets follow the
    // table, so the raw block still starts at 4000.
    streamed.uncompressedSize = 4000;
    spec.blocks = { streamed, RawBlock(after) };
    spec.nodes = { { 0, 4500, kNodeSerializedFile, "node" } };
    const std::string path = WriteBytes(folder, "short-part.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());

    // The fill value makes untouched bytes visible: byte 2990 must still be 0xEE after the read,
    // which proves that nothing was written behind the delivered part.
    Bytes buffer(4490, 0xEE);
    std::uint64_t got = 0;
    // The read asks for 10 to 4500 and gets 3000 - 10 = 2990 bytes. It still returns true, so a
    // caller has to look at got to notice a short read.
    ASSERT_TRUE(reader->Read(10, buffer.size(), buffer.data(), &got));
    ASSERT_EQ(2990u, got);
    EXPECT_EQ(0, std::memcmp(buffer.data(), text.data() + 10, 2990));
    EXPECT_EQ(0xEE, buffer[2990]);
    // The raw block on its own reads whole.
    ASSERT_TRUE(reader->Read(4000, 500, buffer.data(), &got));
    EXPECT_EQ(500u, got);
    EXPECT_EQ(0, std::memcmp(buffer.data(), after.data(), 500));
}

// A streamed LZMA block whose properties claim a 256 MiB dictionary: the decoder never needs more
// than the block's own size, so reading it (whole, and window by window) reserves memory in
// proportion to the block, not to the claim.
TEST(ArchiveReader, StreamedLzmaDictionaryIsCappedAtTheBlockSize)
{
    TemporaryFolder folder;
    const Bytes text = MakeText(150000, 23);
    TestBlock block = LzmaBlock(text, true);
    // In an LZMA header, the dictionary size follows the first properties byte as four bytes,
    // lowest first. 0x10 in the highest one gives 0x10000000, or 268435456 bytes. The packed data
    // isn't changed and still decodes, as a larger dictionary than needed is valid.
    block.stored[1] = 0x00;
    block.stored[2] = 0x00;
    block.stored[3] = 0x00;
    block.stored[4] = 0x10;
    CurrentArchiveSpec spec;
    spec.blocks = { block };
    spec.nodes = { { 0, text.size(), kNodeSerializedFile, "node" } };
    const std::string path = WriteBytes(folder, "dictionary.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());

    // Measured after opening, so the reader's tables don't count towards the growth caused by
    // decoding.
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    size_t peak = 0;
    Bytes buffer(text.size());
    std::uint64_t got = 0;
    for (std::uint64_t offset = 0; offset < text.size(); offset += 10000)
    {
        ASSERT_TRUE(reader->Read(offset, 10000, buffer.data() + offset, &got));
        // The streamed block's record stays in the cache between reads, so its dictionary is still
        // allocated when the total is taken here.
        peak = std::max(peak, GetMemoryManager().GetTotalAllocatedMemory());
    }
    EXPECT_EQ(0, std::memcmp(buffer.data(), text.data(), text.size()));
    // The limit of 2097152 bytes is about fourteen times the block, which leaves room for decoder
    // state and buffers, but is far below the claimed 256 MiB.
    EXPECT_LT(peak - before, 2u << 20);
    ASSERT_TRUE(reader->Read(0, text.size(), buffer.data(), &got));
    EXPECT_EQ(text.size(), got);
    EXPECT_EQ(0, std::memcmp(buffer.data(), text.data(), text.size()));
}

// Compressed blocks of a local archive decode from a mapping that stays over idle closes. When the
// file is replaced in the meantime (same layout, other bytes), the reopened reader reads the new
// file, not the pages of the old one.
TEST(ArchiveReader, ReopenedReaderReadsAReplacedFile)
{
    TemporaryFolder folder;
    // Noise hardly compresses, so both LZ4 blocks come out equally long and the two files differ
    // in contents but not in layout. The reader keeps the table it parsed from the first file, so
    // the test needs this; the assertion below stops it if the sizes differ.
    const Bytes first = MakeNoise(3000, 31);
    const Bytes second = MakeNoise(3000, 32);
    CurrentArchiveSpec spec;
    spec.blocks = { Lz4Block(first) };
    spec.nodes = { { 0, 3000, kNodeSerializedFile, "node" } };
    const Bytes firstFile = BuildCurrentArchive(spec);
    spec.blocks = { Lz4Block(second) };
    const Bytes secondFile = BuildCurrentArchive(spec);
    ASSERT_EQ(firstFile.size(), secondFile.size()) << "the fixture needs two archives of one layout";

    const std::string path = WriteBytes(folder, "replaced.zolva", firstFile);
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    Bytes buffer(1000);
    std::uint64_t got = 0;
    // This first read makes the reader decode from the old file, so there is old state that could
    // wrongly be used after the swap.
    ASSERT_TRUE(reader->Read(1000, 1000, buffer.data(), &got));
    EXPECT_EQ(0, std::memcmp(buffer.data(), first.data() + 1000, 1000));
    reader->CloseFile();
    EXPECT_FALSE(reader->IsFileOpen());

    const std::string replacement = WriteBytes(folder, "replacement.zolva", secondFile);
    // The rename puts a different file under the same path and doesn't write into the old one. On
    // POSIX systems a mapping of the old file would go on showing the first contents, so the
    // reader has to notice the change when it reopens.
    ASSERT_EQ(0, std::rename(replacement.c_str(), path.c_str()));
    ASSERT_TRUE(reader->OpenFile());
    ASSERT_TRUE(reader->Read(1000, 1000, buffer.data(), &got));
    EXPECT_EQ(1000u, got);
    // The range is the same as before the swap. A block left in the cache or a stale mapping would
    // return the bytes of the first archive and fail here.
    EXPECT_EQ(0, std::memcmp(buffer.data(), second.data() + 1000, 1000));
}
