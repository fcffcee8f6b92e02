/*
 * Feeds archive streams to an ArchiveStorageConverter piece by piece, with and without a worker,
 * and reads the written archive back to compare nodes, blocks and bytes. The converter calls the
 * listener when the header is ready, and the listener opens the output there; a second callback
 * can still refuse the directory. Finish ends each conversion and decides success, so the output
 * is inspected only after it. The listener's fields steer the callbacks and therefore have to be
 * set before the first Feed.
 */
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageConverter.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <future>
#include <thread>

using namespace ArchiveTests;

namespace
{
    // Opens the destination from the header callback, as the bundle stream loader does.
    class TestListener : public IArchiveStorageConverterListener
    {
    public:
        std::string path;
        int compression = kCompressionLz4;
        // 0x20000 is 131072 bytes, so the 160000 bytes of TwoFiles become two LZ4 blocks.
        std::uint32_t blockSize = 0x20000;
        bool acceptHeader = true;
        bool acceptDirectory = true;
        int headerCalls = 0;
        int directoryCalls = 0;
        // Set once the output is open, which is when a worker's incoming data becomes bounded.
        std::atomic<bool> outputOpen{false};

        // With acceptHeader false the && stops before OpenOutput, so a refusal also leaves the
        // destination unopened. outputOpen is stored after OpenOutput has returned, so a thread
        // that reads true knows the output is already open.
        bool OnArchiveHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
        {
            ++headerCalls;
            const bool opened = acceptHeader && converter.OpenOutput(core::string(path.c_str()), compression, blockSize);
            outputOpen = opened;
            return opened;
        }
        bool OnArchiveDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override
        {
            ++directoryCalls;
            return acceptDirectory;
        }
    };

    // Feeds the stream in pieces; the last Feed result, or -1 at the first failure.
    int FeedInPieces(ArchiveStorageConverter& converter, const Bytes& stream, size_t piece, size_t end = SIZE_MAX)
    {
        // An empty range makes no Feed call and returns this 1.
        int result = 1;
        // The default end of SIZE_MAX is cut down to the stream's size, which means the whole
        // stream. The last piece is shortened to stop exactly at end.
        end = std::min(end, stream.size());
        for (size_t at = 0; at < end; at += piece)
        {
            result = converter.Feed(stream.data() + at, std::min(piece, end - at));
            if (result < 0)
                return result;
        }
        return result;
    }

    // Two files, the second spanning several 32 KiB ring blocks.
    std::vector<std::pair<std::string, Bytes>> TwoFiles()
    {
        return { { "CAB-level", MakeText(70000, 5) }, { "CAB-level.resS", MakeNoise(90000, 6) } };
    }

    // Packs the files back to back into one LZMA block, so a converter has to decompress across
    // file borders.
    Bytes LzmaStreamedArchive(const std::vector<std::pair<std::string, Bytes>>& files)
    {
        CurrentArchiveSpec spec;
        Bytes all;
        for (const auto& f : files)
        {
            // The node goes in before its bytes are appended, because all.size() is its offset at
            // that moment: 0 for the first of TwoFiles and 70000 for the second.
            spec.nodes.push_back(TestNode { all.size(), f.second.size(), kNodeSerializedFile, f.first });
            all.insert(all.end(), f.second.begin(), f.second.end());
        }
        spec.blocks.push_back(LzmaBlock(all, true));
        return BuildCurrentArchive(spec);
    }

    // Reads every node back through a fresh reader. The node count is asserted before the loop
    // because the loop indexes the reader's nodes by the expected count. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    void ExpectSameNodes(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& files)
    {
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        ASSERT_EQ(files.size(), reader->GetNodes().size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            const ArchiveNode& node = reader->GetNodes()[i];
            EXPECT_STREQ(files[i].first.c_str(), node.path.c_str());
            EXPECT_EQ(files[i].second, reader.Read(node.offset, node.size)) << files[i].first;
        }
    }
}

TEST(ArchiveStorageConverter, LzmaStreamConvertsToLz4InSmallPiecesWithAndWithoutWorker)
{
    const auto files = TwoFiles();
    const Bytes stream = LzmaStreamedArchive(files);
    for (bool worker : { false, true })
    {
        SCOPED_TRACE(worker ? "worker" : "feeding thread");
        // Both passes use the same file name, so each one gets its own folder.
        TemporaryFolder folder;
        TestListener listener;
        listener.path = folder / "__data";
        ArchiveStorageConverter converter(&listener, worker);
        ASSERT_GE(FeedInPieces(converter, stream, 1000), 0);
        // Starts at 1 so that the expected 0 has to come from Finish.
        std::uint32_t checksum = 1;
        ASSERT_TRUE(converter.Finish(&checksum));
        EXPECT_EQ(0u, checksum);
        EXPECT_FALSE(converter.IsCopying());
        EXPECT_EQ(1, listener.headerCalls);
        EXPECT_EQ(1, listener.directoryCalls);
        EXPECT_FLOAT_EQ(1.0f, converter.GetProgress());
        ExpectSameNodes(listener.path, files);

        ReaderHandle out(listener.path);
        ASSERT_EQ(kArchiveReadSuccess, out.Result());
        for (const StorageBlock& block : out->GetBlocks())
        {
            EXPECT_FALSE(block.IsStreamed());
            EXPECT_LE(block.uncompressedSize, 0x20000u);
        }
        // 160000 bytes cut at 131072 give blocks of 131072 and 28928 bytes.
        EXPECT_EQ(2u, out->GetBlocks().size());
    }
}

// The source has 0x8000 blocks while the listener asks for 0x20000, yet the output must equal the
// source. A different block size alone therefore does not cause recompression.
TEST(ArchiveStorageConverter, MatchingLz4ArchiveIsCopiedByteForByte)
{
    TemporaryFolder folder;
    const std::string source = folder / "source.zolva";
    WriterOptions options;
    options.blockSize = 0x8000;
    WriteWithCreator(source, { { "CAB-a", MakeText(70000, 7) }, { "CAB-b", MakeText(50000, 8) } }, options);
    const Bytes stream = ReadBytes(source);
    for (bool worker : { false, true })
    {
        TestListener listener;
        listener.path = folder / (worker ? "copy-worker" : "copy");
        ArchiveStorageConverter converter(&listener, worker);
        // The table ends the file: the header is ready only once the stream is complete.
        ASSERT_GE(FeedInPieces(converter, stream, 777), 0);
        EXPECT_FALSE(converter.IsHeaderReady());
        // The header becomes ready only inside this call, so Finish also runs the listener's
        // callbacks and the whole copy here.
        ASSERT_TRUE(converter.Finish(nullptr));
        EXPECT_FALSE(converter.NeedsRecompression(kCompressionLz4));
        EXPECT_TRUE(converter.NeedsRecompression(kCompressionNone));
        EXPECT_EQ(stream, ReadBytes(listener.path));
        EXPECT_EQ(stream.size(), converter.GetSourceTotalSize());
    }
}

// The listener's block size of 131072 does not cut a raw target: all 160000 bytes land in a single
// streamed block.
TEST(ArchiveStorageConverter, TargetNoneWritesOneStreamedRawBlock)
{
    TemporaryFolder folder;
    const auto files = TwoFiles();
    TestListener listener;
    listener.path = folder / "raw";
    listener.compression = kCompressionNone;
    ArchiveStorageConverter converter(&listener, false);
    ASSERT_GE(FeedInPieces(converter, LzmaStreamedArchive(files), 4096), 0);
    ASSERT_TRUE(converter.Finish(nullptr));
    ReaderHandle out(listener.path);
    ASSERT_EQ(kArchiveReadSuccess, out.Result());
    ASSERT_EQ(1u, out->GetBlocks().size());
    EXPECT_TRUE(out->GetBlocks()[0].IsStreamed());
    EXPECT_EQ(kCompressionNone, out->GetBlocks()[0].GetCompression());
    EXPECT_EQ(70000u + 90000u, out->GetBlocks()[0].uncompressedSize);
    ExpectSameNodes(listener.path, files);
}

TEST(ArchiveStorageConverter, HeaderIsTriedOnlyAfterTwelveBytes)
{
    TemporaryFolder folder;
    const Bytes stream = LzmaStreamedArchive(TwoFiles());
    TestListener listener;
    listener.path = folder / "x";
    ArchiveStorageConverter converter(&listener, false);
    EXPECT_EQ(1, converter.Feed(stream.data(), 12));
    EXPECT_FALSE(converter.IsHeaderReady());
    // Before the header is ready the estimate is 0 and the node list is null, so callers must
    // check before using either.
    EXPECT_EQ(0u, converter.EstimateRecompressedSize());
    EXPECT_EQ(nullptr, converter.GetSourceNodes());
    // The piece size exceeds the 39988 bytes left to feed, so this is one Feed call that brings
    // the total to 40000. That is enough for the header and table, though not for all the data.
    EXPECT_EQ(1, FeedInPieces(converter, Slice(stream, 12, stream.size() - 12), 100000, 40000 - 12));
    EXPECT_TRUE(converter.IsHeaderReady());
    // Total data + header of the source + table: 24 + 10 per block + (path + 21) per node.
    const std::uint64_t header = 8 + 4 + 6 + 11 + 20;
    // One block and paths of 9 and 14 characters: 160000 + 49 + 24 + 10 + 30 + 35 = 160148. The
    // data counts at its uncompressed size.
    EXPECT_EQ(160000u + header + 24 + 10 + (9 + 21) + (14 + 21), converter.EstimateRecompressedSize());
    ASSERT_NE(nullptr, converter.GetSourceNodes());
    EXPECT_EQ(2u, converter.GetSourceNodes()->size());
}

TEST(ArchiveStorageConverter, RefusedStreamsFail)
{
    TemporaryFolder folder;
    const Bytes good = LzmaStreamedArchive(TwoFiles());
    Bytes indexed = good;
    const char kIndexed[] = "ZolvaArchive";
    // sizeof counts the terminating NUL, so 13 bytes go in front of the good stream.
    indexed.insert(indexed.begin(), kIndexed, kIndexed + sizeof(kIndexed));
    Bytes unknown = good;
    unknown[0] = 'Q';
    Bytes wrapped = good;
    // A block table whose block count runs past its bytes.
    {
        CurrentArchiveSpec spec;
        spec.blocks.push_back(Lz4Block(MakeText(1000, 1)));
        spec.nodes.push_back(TestNode { 0, 1000, 0, "a" });
        // Overrides the count written to the table while only one block entry is really there.
        spec.blockCount = 0x7FFFFFFF;
        wrapped = BuildCurrentArchive(spec);
    }
    struct Case { const char* name; Bytes stream; bool acceptHeader; bool acceptDirectory; };
    const Case cases[] = {
        { "ZolvaArchive kind", indexed, true, true },
        { "unknown signature", unknown, true, true },
        { "corrupt table", wrapped, true, true },
        { "listener refuses header", good, false, true },
        { "listener refuses directory", good, true, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        TestListener listener;
        listener.path = folder / "out";
        listener.acceptHeader = c.acceptHeader;
        listener.acceptDirectory = c.acceptDirectory;
        ArchiveStorageConverter converter(&listener, false);
        Bytes padded = c.stream;
        // The corrupt-table stream holds little more than 1000 bytes; padding it with zeros to
        // 70000 makes at least two Feed calls, of 65536 bytes and the rest. Longer streams keep
        // their size.
        padded.resize(std::max<size_t>(padded.size(), 70000), 0);
        EXPECT_EQ(-1, FeedInPieces(converter, padded, 65536));
        // A failed Feed is final: Finish must report failure too, even though the caller went on
        // to call it.
        EXPECT_FALSE(converter.Finish(nullptr));
    }
}

TEST(ArchiveStorageConverter, StreamEndingEarlyFailsAtFinish)
{
    TemporaryFolder folder;
    for (bool worker : { false, true })
    {
        SCOPED_TRACE(worker ? "worker" : "feeding thread");
        LogCapture log;
        TestListener listener;
        listener.path = folder / (worker ? "w" : "f");
        const Bytes stream = LzmaStreamedArchive(TwoFiles());
        ArchiveStorageConverter converter(&listener, worker);
        // The result is ignored on purpose, since a missing end can only be known once the caller
        // says the stream is over. Finish has to report it in both modes.
        FeedInPieces(converter, stream, 1000, stream.size() - 500);
        EXPECT_FALSE(converter.Finish(nullptr));
    }
}

// Checks that Feed holds the caller back when the worker falls behind, instead of buffering the
// whole stream, and that this waiting does not deadlock.
TEST(ArchiveStorageConverter, WorkerKeepsIncomingDataWithinItsBlockLimit)
{
    TemporaryFolder folder;
    // Incompressible data in small LZ4 blocks: the stored stream is as large as the data.
    CurrentArchiveSpec spec;
    Bytes all;
    for (int i = 0; i < 64; ++i)
    {
        const Bytes part = MakeNoise(32768, 100 + i);
        // Stored size and uncompressed size are both 32768, so 64 blocks put a full 2 MiB through
        // the converter.
        spec.blocks.push_back(TestBlock { part, 32768, 0 });
        all.insert(all.end(), part.begin(), part.end());
    }
    spec.nodes.push_back(TestNode { 0, all.size(), kNodeSerializedFile, "big" });
    const Bytes stream = BuildCurrentArchive(spec);

    TestListener listener;
    listener.path = folder / "out";
    listener.blockSize = 0x8000;
    ArchiveStorageConverter converter(&listener, true);
    // Until the destination is open the incoming data may grow; from then on it is bounded.
    ASSERT_EQ(0, FeedInPieces(converter, stream, 5000, 40000));
    // The header callback runs in the worker's own time, so the test polls for it, for at most 30
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!listener.outputOpen && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(listener.outputOpen);
    // Feed may block here, so it runs on its own thread and the timed wait below can detect a
    // stall. The lambda refers to the converter and the stream; the future is declared after both,
    // and its destructor waits for the task, so they outlive it.
    auto feeding = std::async(std::launch::async, [&] { return FeedInPieces(converter, Slice(stream, 40000, stream.size() - 40000), 5000); });
    ASSERT_EQ(std::future_status::ready, feeding.wait_for(std::chrono::seconds(60)));
    // get() also makes sure feeding is over before Finish is called on the same converter.
    EXPECT_EQ(0, feeding.get());
    ASSERT_TRUE(converter.Finish(nullptr));
    // 2 MiB went through; the ring buffer never held more than its limit plus the writer's block.
    EXPECT_LT(converter.GetIncomingBlockCount(), 16u);
    // Waiting on a full buffer must not lose or reorder data, so the content is compared as well.
    ExpectSameNodes(listener.path, { { "big", all } });
}
