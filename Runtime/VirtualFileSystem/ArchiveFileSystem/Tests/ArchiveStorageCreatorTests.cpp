/*
 * Writes archives with ArchiveStorageCreator, directly or through WriteWithCreator, and reads them
 * back to check block boundaries, stored sizes, nodes and content. A direct write follows the
 * order Create, BeginBlock, AddData, AddNode, Finish, where node ranges are offsets into the
 * uncompressed data of all the blocks together. Refused calls are checked by their false result
 * together with the error they log. The last test mounts a file system that records writes, to
 * check how the bytes reach the file.
 */
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/MemoryFileSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

using namespace ArchiveTests;

// The files are cut as one run of 150 bytes: 64 + 64 + 22. The second block holds the last 36
// bytes of the first file and the first 28 of the second, so blocks do not follow file borders and
// a read has to join them.
TEST(ArchiveWriter, ChunksAreCompressedOneByOneAndReadBack)
{
    TemporaryFolder folder;
    const std::string path = folder / "chunks.zolva";
    const Bytes first = MakeText(100, 1);
    const Bytes second = MakeText(50, 2);
    WriterOptions options;
    options.blockSize = 64;
    WriteWithCreator(path, { { "a", first }, { "b", second } }, options);

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    ASSERT_EQ(3u, reader->GetBlocks().size());
    EXPECT_EQ(64u, reader->GetBlocks()[0].uncompressedSize);
    EXPECT_EQ(64u, reader->GetBlocks()[1].uncompressedSize);
    EXPECT_EQ(22u, reader->GetBlocks()[2].uncompressedSize);
    EXPECT_EQ(first, reader.Read(0, 100));
    EXPECT_EQ(second, reader.Read(100, 50));
}

// Compression is decided for each chunk on its own. The noise in the middle stays at 4096 bytes
// and is marked as uncompressed, while its neighbours remain LZ4, so a reader has to look at every
// block's flags.
TEST(ArchiveWriter, ChunkThatDoesNotShrinkIsStoredRaw)
{
    TemporaryFolder folder;
    const std::string path = folder / "mixed.zolva";
    const Bytes data = Concat({ MakeText(4096, 3), MakeNoise(4096, 4), MakeText(4096, 5) });
    WriterOptions options;
    options.blockSize = 4096;
    WriteWithCreator(path, { { "mixed", data } }, options);

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    ASSERT_EQ(3u, reader->GetBlocks().size());
    EXPECT_EQ(kCompressionLz4, reader->GetBlocks()[0].GetCompression());
    EXPECT_LT(reader->GetBlocks()[0].compressedSize, 4096u);
    EXPECT_EQ(kCompressionNone, reader->GetBlocks()[1].GetCompression());
    EXPECT_EQ(4096u, reader->GetBlocks()[1].compressedSize);
    EXPECT_EQ(kCompressionLz4, reader->GetBlocks()[2].GetCompression());
    EXPECT_EQ(data, reader.Read(0, data.size()));
}

TEST(ArchiveWriter, DataInPiecesOfAnySizeGivesTheSameBlocks)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(100000, 6);
    std::vector<std::vector<StorageBlock>> results;
    // The sizes cover all the data in one call, tiny pieces that do not line up with a block,
    // exact halves of a block, and pieces that span a block border.
    for (size_t piece : { size_t(1) << 20, size_t(7), size_t(4096), size_t(10000) })
    {
        SCOPED_TRACE(piece);
        const std::string path = folder / ("pieces" + std::to_string(piece) + ".zolva");
        ArchiveStorageCreator creator;
        ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
        // 100000 bytes in blocks of 8192 make 12 full blocks and a last one of 1696, whatever the
        // pieces are.
        ASSERT_TRUE(creator.BeginBlock(false, kCompressionLz4, 1, 8192));
        for (size_t offset = 0; offset < data.size(); offset += piece)
            ASSERT_TRUE(creator.AddData(data.data() + offset, std::min(piece, data.size() - offset)));
        ASSERT_TRUE(creator.AddNode(core::string("n"), 0, 0, data.size()));
        ASSERT_TRUE(creator.Finish(nullptr));
        EXPECT_EQ(data.size(), creator.GetTotalUncompressed());
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        EXPECT_EQ(data, reader.Read(0, data.size()));
        // The blocks are copied out because the reader that owns them ends with this pass.
        results.emplace_back(reader->GetBlocks().begin(), reader->GetBlocks().end());
    }
    // The first result, from data handed over in one call, is the reference for the others. The
    // block counts are asserted first so that the inner loop stays in range.
    for (size_t i = 1; i < results.size(); ++i)
    {
        ASSERT_EQ(results[0].size(), results[i].size());
        for (size_t b = 0; b < results[0].size(); ++b)
        {
            EXPECT_EQ(results[0][b].uncompressedSize, results[i][b].uncompressedSize);
            EXPECT_EQ(results[0][b].compressedSize, results[i][b].compressedSize);
        }
    }
}

TEST(ArchiveWriter, StreamedRawBlockIsOneEntry)
{
    TemporaryFolder folder;
    const std::string path = folder / "stream.zolva";
    const Bytes data = MakeNoise(1 << 20, 7);
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    ASSERT_TRUE(creator.BeginBlock(true, kCompressionNone, 1, 0xFFFFFFFF));
    // Three pieces of 300000 and one of 148576 bytes. None of these borders may show up in the
    // block table.
    for (size_t offset = 0; offset < data.size(); offset += 300000)
        ASSERT_TRUE(creator.AddData(data.data() + offset, std::min<size_t>(300000, data.size() - offset)));
    ASSERT_TRUE(creator.AddNode(core::string("big"), 0, 0, data.size()));
    ASSERT_TRUE(creator.Finish(nullptr));

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    ASSERT_EQ(1u, reader->GetBlocks().size());
    EXPECT_EQ(1u << 20, reader->GetBlocks()[0].uncompressedSize);
    EXPECT_EQ(1u << 20, reader->GetBlocks()[0].compressedSize);
    // The whole flags value is compared, so this also shows that a raw block adds no compression
    // bits to the streamed flag.
    EXPECT_EQ(kBlockStreamed, reader->GetBlocks()[0].flags);
    EXPECT_EQ(data, reader.Read(0, data.size()));
}

TEST(ArchiveWriter, StreamedBlockThatWouldPassTheSizeLimitContinuesInANewBlock)
{
    TemporaryFolder folder;
    const std::string path = folder / "split.zolva";
    const Bytes data = MakeNoise(2500, 8);
    ArchiveStorageCreator creator;
    // Lowers the limit so that 2500 bytes are enough to reach the split.
    creator.SetMaximumBlockSize(1000);
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    ASSERT_TRUE(creator.BeginBlock(true, kCompressionNone, 1, 0xFFFFFFFF));
    ASSERT_TRUE(creator.AddData(data.data(), 600));
    // The open block already holds 600 bytes, so this call fills it with 400, then makes a full
    // block of 1000 and leaves 500 for the third. One AddData call can therefore close more than
    // one block.
    ASSERT_TRUE(creator.AddData(data.data() + 600, 1900));
    ASSERT_TRUE(creator.AddNode(core::string("n"), 0, 0, data.size()));
    ASSERT_TRUE(creator.Finish(nullptr));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    ASSERT_EQ(3u, reader->GetBlocks().size());
    EXPECT_EQ(1000u, reader->GetBlocks()[0].uncompressedSize);
    EXPECT_EQ(1000u, reader->GetBlocks()[1].uncompressedSize);
    EXPECT_EQ(500u, reader->GetBlocks()[2].uncompressedSize);
    EXPECT_EQ(data, reader.Read(0, data.size()));
}

// With the table after the header, the data is staged in a file named after the destination plus
// ".tmp", which must be gone after a successful finish.
TEST(ArchiveWriter, TableAfterHeaderHandsOutTheChecksumAndLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    const std::string path = folder / "crc.zolva";
    const Bytes first = MakeText(70000, 9);
    const Bytes second = MakeNoise(30000, 10);
    WriterOptions options;
    options.tableAfterHeader = true;
    options.blockSize = 16384;
    std::uint32_t checksum = 0;
    WriteWithCreator(path, { { "first", first }, { "second", second } }, options, &checksum);
    const Bytes all = Concat({ first, second });
    // The checksum covers the uncompressed bytes of both files in the order they were added, not
    // the stored blocks. It is the plain zlib CRC-32 started from 0.
    EXPECT_EQ(static_cast<std::uint32_t>(crc32(0, all.data(), static_cast<uInt>(all.size()))), checksum);
    EXPECT_FALSE(FileEntryData((path + ".tmp").c_str()).Exists());

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(0u, reader->GetHeader().flags & kArchiveTableAtEnd);
    EXPECT_EQ(all, reader.Read(0, all.size()));

    // With the table at the end no checksum is kept.
    checksum = 1;
    // The checksum variable was set to 1 beforehand, so the 0 expected below must have been
    // written by the call.
    options.tableAfterHeader = false;
    WriteWithCreator(folder / "end.zolva", { { "first", first } }, options, &checksum);
    EXPECT_EQ(0u, checksum);
}

// Refusals must not spoil the creator: after every refused call the same archive is continued,
// finished and read back with just the accepted nodes.
TEST(ArchiveWriter, RefusedCallsAreLogged)
{
    TemporaryFolder folder;
    const std::string path = folder / "refused.zolva";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    const Bytes data = MakeText(100, 11);
    {
        LogCapture log;
        log.ForbidUnexpected();
        log.Expect(kLogTypeError, "BeginBlock must be called before adding any data to the archive '" + path + "'!");
        EXPECT_FALSE(creator.AddData(data.data(), data.size()));
    }
    {
        LogCapture log;
        // The format in the message is the numeric value of kCompressionLzma.
        log.Expect(kLogTypeError, "Compressing this format (1) is not supported on this platform.");
        EXPECT_FALSE(creator.BeginBlock(false, kCompressionLzma, 1, 1000));
    }
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Invalid block size 0"));
        EXPECT_FALSE(creator.BeginBlock(false, kCompressionLz4, 1, 0));
    }
    // Neither refused BeginBlock opened a block, nor does it prevent this valid one.
    ASSERT_TRUE(creator.BeginBlock(false, kCompressionLz4, 1, 1000));
    ASSERT_TRUE(creator.AddData(data.data(), data.size()));
    {
        LogCapture log;
        log.ForbidUnexpected();
        EXPECT_TRUE(creator.AddNode(core::string("a"), 0, 0, 50));
        log.Expect(kLogTypeError, "Node 'a' already exists in the archive");
        // The range 60 to 70 is free, so only the path can be the reason for this refusal.
        EXPECT_FALSE(creator.AddNode(core::string("a"), 0, 60, 10));
        log.Expect(kLogTypeError, "Node 'b' overlaps with existing node 'a' in the archive");
        // Node 'a' covers bytes 0 to 49, so starting at 49 shares exactly one byte with it.
        EXPECT_FALSE(creator.AddNode(core::string("b"), 0, 49, 10));
        // The refused path stays taken.
        log.Expect(kLogTypeError, "Node 'b' already exists in the archive");
        EXPECT_FALSE(creator.AddNode(core::string("b"), 0, 50, 10));
        // Starts exactly where 'a' ends. Ranges are half open, so neighbours that touch do not
        // overlap.
        EXPECT_TRUE(creator.AddNode(core::string("c"), 0, 50, 50));
        // Empty nodes (folders) overlap nothing.
        EXPECT_TRUE(creator.AddNode(core::string("d"), kNodeDirectory, 10, 0));
    }
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Node '../up' cannot be added").MessageContains("\"..\" component"));
        // The size is 0 here and in the next two refusals, so the range cannot be what is refused.
        EXPECT_FALSE(creator.AddNode(core::string("../up"), 0, 100, 0));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("holds a NUL byte"));
        // The length is passed explicitly because a plain C string would end at the NUL and arrive
        // as the valid name "x".
        EXPECT_FALSE(creator.AddNode(core::string("x\0y", 3, kMemString), 0, 100, 0));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("is absolute"));
        EXPECT_FALSE(creator.AddNode(core::string("/root"), 0, 100, 0));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("range wraps around"));
        // The offset is 2^64 - 6, so adding 10 wraps round to 4. An end computed without a check
        // would look like a small, valid one.
        EXPECT_FALSE(creator.AddNode(core::string("w"), 0, ~0ull - 5, 10));
    }
    ASSERT_TRUE(creator.Finish(nullptr));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // The nodes left are 'a', 'c' and 'd'; 'b' is absent although its path stayed reserved. 'd'
    // has offset 10 but comes last, so nodes keep the order in which they were added rather than
    // being sorted by offset.
    ASSERT_EQ(3u, reader->GetNodes().size());
    EXPECT_STREQ("d", reader->GetNodes()[2].path.c_str());
}

// Create does not make missing folders.
TEST(ArchiveWriter, UnwritableDestinationIsReported)
{
    TemporaryFolder folder;
    const std::string path = folder / "no/such/folder/x.zolva";
    ArchiveStorageCreator creator;
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Unable to open archive file for writing: '" + path + "', error: "));
    EXPECT_FALSE(creator.Create(core::string(path.c_str()), false));

    // A staged archive opens its temporary file first, so the error names the ".tmp" path instead
    // of the destination.
    ArchiveStorageCreator staged;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Unable to open archive file for writing: '" + path + ".tmp', error: "));
    EXPECT_FALSE(staged.Create(core::string(path.c_str()), true));
}

// Create alone does not open a block. Finish has to flush the last block, finds none, and logs
// both the cause and its own failure.
TEST(ArchiveWriter, FinishWithoutABlockFails)
{
    TemporaryFolder folder;
    const std::string path = folder / "empty.zolva";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    LogCapture log;
    log.Expect(kLogTypeError, "BeginBlock must be called before adding any data to the archive '" + path + "'!");
    log.Expect(kLogTypeError, "Unable to process final block of to archive file: '" + path + "'");
    EXPECT_FALSE(creator.Finish(nullptr));
}

// Finish compares the real file size with the size it expects from its own writes, so bytes added
// by someone else make it fail instead of leaving a broken archive reported as good.
TEST(ArchiveWriter, DestinationChangedBehindTheWritersBackFailsTheSizeCheck)
{
    TemporaryFolder folder;
    const std::string path = folder / "grown.zolva";
    const Bytes data = MakeText(5000, 12);
    ArchiveStorageCreator creator;
    // Without staging the writer works on the destination itself, so the file to append to already
    // exists under this path.
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    ASSERT_TRUE(creator.BeginBlock(false, kCompressionLz4, 1, 4096));
    ASSERT_TRUE(creator.AddData(data.data(), data.size()));
    ASSERT_TRUE(creator.AddNode(core::string("n"), 0, 0, data.size()));
    {
        // Another writer appends to the file before the table goes in.
        std::ofstream other(path, std::ios::binary | std::ios::app);
        // The stream closes at the end of this scope, which puts all 10000 bytes into the file
        // before Finish runs.
        other << std::string(10000, 'z');
    }
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Mismatching archive size: '" + path + "'. Expected "));
    EXPECT_FALSE(creator.Finish(nullptr));
}

TEST(ArchiveWriter, ArchivesOverSeveralAlignedOutputPiecesReadBackInEveryLayout)
{
    // The writer hands the file its bytes in pieces that end on 128 KiB boundaries of the file:
    // staged, written straight from the caller, and the last partial piece at the end. The sizes
    // put the data's end exactly at a boundary and one past it (a raw archive with the table
    // after the header stores its data from offset 0 of the temporary file).
    TemporaryFolder folder;
    struct Case
    {
        const char* name;
        std::uint64_t size;
        int compression;
        std::uint64_t blockSize;
        bool streamed;
        bool tableAfterHeader;
    };
    const Case cases[] = {
        { "raw, data ends on a boundary", 262144, kCompressionNone, 4096, false, true },
        { "raw, one past a boundary", 262145, kCompressionNone, 4096, false, true },
        { "raw, blocks larger than a piece", 700001, kCompressionNone, 300000, false, false },
        { "raw, blocks of a piece", 600000, kCompressionNone, 131072, false, false },
        { "LZ4, small blocks", 600000, kCompressionLz4, 4096, false, false },
        { "LZ4, table after header", 600000, kCompressionLz4, 65536, false, true },
        { "raw stream", 600000, kCompressionNone, 0, true, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Noise stays raw; text compresses.
        const Bytes data = c.compression == kCompressionNone ? MakeNoise(c.size, 11) : MakeText(c.size, 12);
        // A second node right behind the data shows that the bytes after the boundary under test
        // are neither lost nor shifted.
        const Bytes tail = MakeText(1001, 13);
        WriterOptions options;
        options.compression = c.compression;
        options.blockSize = c.blockSize;
        options.streamed = c.streamed;
        options.tableAfterHeader = c.tableAfterHeader;
        // Every case reuses this path. Some archives are shorter than the one before, so the size
        // check at the end would also notice old bytes left behind.
        const std::string path = folder / "pieces.zolva";
        WriteWithCreator(path, { { "data", data }, { "tail", tail } }, options);
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        ASSERT_EQ(2u, reader->GetNodes().size());
        EXPECT_EQ(data, reader.Read(0, data.size()));
        EXPECT_EQ(tail, reader.Read(data.size(), tail.size()));
        // The last entry is used as the end of the stored data, which makes it the total stored
        // size.
        const std::uint64_t stored = reader->GetStoredStarts().back();
        // A table after the header already lies in front of the data start, so adding its size
        // again would count it twice. Only a table at the end adds to the file size here.
        EXPECT_EQ(reader->GetDataStart() + stored + (c.tableAfterHeader ? 0 : reader->GetHeader().compressedTableSize), ReadBytes(path).size());
    }
}

namespace
{
    // Memory files that note where each write to them starts and how long it is.
    class WriteNotingFileSystem : public MemoryFileSystem
    {
    public:
        explicit WriteNotingFileSystem(const char* prefix) : MemoryFileSystem(prefix) {}
        bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override
        {
            // The position is noted before the base class writes, because the write moves it on.
            writes.push_back({ GetPosition(entry), size });
            return MemoryFileSystem::Write(entry, size, data, bytesWritten);
        }
        // Pairs of start and size, in the order of the calls.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> writes;
    };
}

TEST(ArchiveWriter, DataReachesTheFileInWritesThatEndOn128KiBBoundaries)
{
    const std::uint64_t kPiece = 131072;
    WriteNotingFileSystem memory("notedmem:/");
    // The file system is mounted by pointer to a local object, so it must be unmounted before the
    // test returns.
    ASSERT_TRUE(GetFileSystem().Mount(&memory));
    for (std::uint64_t blockSize : { 4096ull, 131072ull, 300000ull })
    {
        SCOPED_TRACE(blockSize);
        // One file system serves all three passes, so the notes of the previous archive have to go
        // first.
        memory.writes.clear();
        const Bytes data = MakeNoise(700001, 14);
        WriterOptions options;
        options.compression = kCompressionNone;
        options.blockSize = blockSize;
        WriteWithCreator("notedmem:/aligned.zolva", { { "data", data } }, options);
        ReaderHandle reader("notedmem:/aligned.zolva");
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        EXPECT_EQ(data, reader.Read(0, data.size()));
        // The table is at the end in this layout, so the data starts directly after the header and
        // its start equals the header's size.
        const std::uint64_t headerSize = reader->GetDataStart();
        const std::uint64_t fileSize = headerSize + data.size() + reader->GetHeader().compressedTableSize;
        // The data and table from just after the header: each write but the last ends on a
        // boundary, the last at the end of the file; then the header at the start.
        ASSERT_GE(memory.writes.size(), 3u);
        // Positions count from the start of the file, not of the data, so the first write is
        // shorter than a multiple of 128 KiB by the size of the header.
        std::uint64_t position = headerSize;
        // The last write is left out because it is the header. Each of the others must start where
        // the previous one ended, which rules out gaps and rewrites.
        for (size_t i = 0; i + 1 < memory.writes.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(position, memory.writes[i].first);
            position += memory.writes[i].second;
            // Also leaves out the final data write, which ends with the file. With 7 writes, for
            // example, 0 to 5 must be contiguous but only 0 to 4 must end on a boundary.
            if (i + 2 < memory.writes.size())
            {
                EXPECT_EQ(0u, position % kPiece);
            }
        }
        EXPECT_EQ(fileSize, position);
        // The header goes in last, since it holds values such as the compressed table size that
        // are known only once the table is built.
        EXPECT_EQ(0u, memory.writes.back().first);
        EXPECT_EQ(headerSize, memory.writes.back().second);
    }
    GetFileSystem().Unmount(&memory);
}
