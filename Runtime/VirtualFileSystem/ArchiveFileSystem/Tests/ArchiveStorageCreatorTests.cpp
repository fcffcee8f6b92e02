#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

using namespace ArchiveTests;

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
    for (size_t piece : { size_t(1) << 20, size_t(7), size_t(4096), size_t(10000) })
    {
        SCOPED_TRACE(piece);
        const std::string path = folder / ("pieces" + std::to_string(piece) + ".zolva");
        ArchiveStorageCreator creator;
        ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
        ASSERT_TRUE(creator.BeginBlock(false, kCompressionLz4, 1, 8192));
        for (size_t offset = 0; offset < data.size(); offset += piece)
            ASSERT_TRUE(creator.AddData(data.data() + offset, std::min(piece, data.size() - offset)));
        ASSERT_TRUE(creator.AddNode(core::string("n"), 0, 0, data.size()));
        ASSERT_TRUE(creator.Finish(nullptr));
        EXPECT_EQ(data.size(), creator.GetTotalUncompressed());
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        EXPECT_EQ(data, reader.Read(0, data.size()));
        results.emplace_back(reader->GetBlocks().begin(), reader->GetBlocks().end());
    }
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
    for (size_t offset = 0; offset < data.size(); offset += 300000)
        ASSERT_TRUE(creator.AddData(data.data() + offset, std::min<size_t>(300000, data.size() - offset)));
    ASSERT_TRUE(creator.AddNode(core::string("big"), 0, 0, data.size()));
    ASSERT_TRUE(creator.Finish(nullptr));

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    ASSERT_EQ(1u, reader->GetBlocks().size());
    EXPECT_EQ(1u << 20, reader->GetBlocks()[0].uncompressedSize);
    EXPECT_EQ(1u << 20, reader->GetBlocks()[0].compressedSize);
    EXPECT_EQ(kBlockStreamed, reader->GetBlocks()[0].flags);
    EXPECT_EQ(data, reader.Read(0, data.size()));
}

TEST(ArchiveWriter, StreamedBlockThatWouldPassTheSizeLimitContinuesInANewBlock)
{
    TemporaryFolder folder;
    const std::string path = folder / "split.zolva";
    const Bytes data = MakeNoise(2500, 8);
    ArchiveStorageCreator creator;
    creator.SetMaximumBlockSize(1000);
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    ASSERT_TRUE(creator.BeginBlock(true, kCompressionNone, 1, 0xFFFFFFFF));
    ASSERT_TRUE(creator.AddData(data.data(), 600));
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
    EXPECT_EQ(static_cast<std::uint32_t>(crc32(0, all.data(), static_cast<uInt>(all.size()))), checksum);
    EXPECT_FALSE(FileEntryData((path + ".tmp").c_str()).Exists());

    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(0u, reader->GetHeader().flags & kArchiveTableAtEnd);
    EXPECT_EQ(all, reader.Read(0, all.size()));

    // With the table at the end no checksum is kept.
    checksum = 1;
    options.tableAfterHeader = false;
    WriteWithCreator(folder / "end.zolva", { { "first", first } }, options, &checksum);
    EXPECT_EQ(0u, checksum);
}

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
        log.Expect(kLogTypeError, "Compressing this format (1) is not supported on this platform.");
        EXPECT_FALSE(creator.BeginBlock(false, kCompressionLzma, 1, 1000));
    }
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Invalid block size 0"));
        EXPECT_FALSE(creator.BeginBlock(false, kCompressionLz4, 1, 0));
    }
    ASSERT_TRUE(creator.BeginBlock(false, kCompressionLz4, 1, 1000));
    ASSERT_TRUE(creator.AddData(data.data(), data.size()));
    {
        LogCapture log;
        log.ForbidUnexpected();
        EXPECT_TRUE(creator.AddNode(core::string("a"), 0, 0, 50));
        log.Expect(kLogTypeError, "Node 'a' already exists in the archive");
        EXPECT_FALSE(creator.AddNode(core::string("a"), 0, 60, 10));
        log.Expect(kLogTypeError, "Node 'b' overlaps with existing node 'a' in the archive");
        EXPECT_FALSE(creator.AddNode(core::string("b"), 0, 49, 10));
        // The refused path stays taken.
        log.Expect(kLogTypeError, "Node 'b' already exists in the archive");
        EXPECT_FALSE(creator.AddNode(core::string("b"), 0, 50, 10));
        EXPECT_TRUE(creator.AddNode(core::string("c"), 0, 50, 50));
        // Empty nodes (folders) overlap nothing.
        EXPECT_TRUE(creator.AddNode(core::string("d"), kNodeDirectory, 10, 0));
    }
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Node '../up' cannot be added").MessageContains("\"..\" component"));
        EXPECT_FALSE(creator.AddNode(core::string("../up"), 0, 100, 0));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("holds a NUL byte"));
        EXPECT_FALSE(creator.AddNode(core::string("x\0y", 3, kMemString), 0, 100, 0));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("is absolute"));
        EXPECT_FALSE(creator.AddNode(core::string("/root"), 0, 100, 0));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("range wraps around"));
        EXPECT_FALSE(creator.AddNode(core::string("w"), 0, ~0ull - 5, 10));
    }
    ASSERT_TRUE(creator.Finish(nullptr));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    ASSERT_EQ(3u, reader->GetNodes().size());
    EXPECT_STREQ("d", reader->GetNodes()[2].path.c_str());
}

TEST(ArchiveWriter, UnwritableDestinationIsReported)
{
    TemporaryFolder folder;
    const std::string path = folder / "no/such/folder/x.zolva";
    ArchiveStorageCreator creator;
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Unable to open archive file for writing: '" + path + "', error: "));
    EXPECT_FALSE(creator.Create(core::string(path.c_str()), false));

    ArchiveStorageCreator staged;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Unable to open archive file for writing: '" + path + ".tmp', error: "));
    EXPECT_FALSE(staged.Create(core::string(path.c_str()), true));
}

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

TEST(ArchiveWriter, DestinationChangedBehindTheWritersBackFailsTheSizeCheck)
{
    TemporaryFolder folder;
    const std::string path = folder / "grown.zolva";
    const Bytes data = MakeText(5000, 12);
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Create(core::string(path.c_str()), false));
    ASSERT_TRUE(creator.BeginBlock(false, kCompressionLz4, 1, 4096));
    ASSERT_TRUE(creator.AddData(data.data(), data.size()));
    ASSERT_TRUE(creator.AddNode(core::string("n"), 0, 0, data.size()));
    {
        // Another writer appends to the file before the table goes in.
        std::ofstream other(path, std::ios::binary | std::ios::app);
        other << std::string(10000, 'z');
    }
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Mismatching archive size: '" + path + "'. Expected "));
    EXPECT_FALSE(creator.Finish(nullptr));
}
