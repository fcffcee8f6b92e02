/*
 * Builds archives with deliberate damage, writes them to a temporary folder and checks how the
 * reader and the mounting handler turn them down. Most cases start from a small valid
 * specification, change one field or cut or patch the finished bytes, and pass the result to a
 * shared helper that checks the result code, the reported reason and the memory in use. Two
 * results matter throughout: invalid, where the reader logs the reason itself, and incomplete,
 * where it stays silent and keeps the reason for the caller. The remaining cases cover damage that
 * appears only when data is read, and the path rules on their own.
 */
#include "Runtime/Compression/LzmaDecompressor.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ArchiveTests;

namespace
{
    // Opens the bytes as an archive and checks that the reader refuses them with a logged reason
    // naming the file, without reserving memory out of proportion to the file.
    void ExpectRefused(const TemporaryFolder& folder, const Bytes& bytes, const char* reasonPart, int expectedResult)
    {
        const std::string path = WriteBytes(folder, "bad.zolva", bytes);
        // Capturing starts before the first reader opens the file, so that whatever opening logs
        // is seen by the checks below.
        LogCapture log;
        const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
        // Declared outside the block because the result is compared after the reader has gone out
        // of scope.
        int result;
        {
            // The memory check has to run while this reader is alive: once it is destroyed, tables
            // kept on behalf of a bad count would no longer show in the total. The allowance is 1
            // MiB above the level before opening, far below the gigabytes that some damaged fields
            // claim.
            ReaderHandle reader(path);
            result = reader.Result();
            EXPECT_TRUE(reader->GetBlocks().empty());
            EXPECT_TRUE(reader->GetNodes().empty());
            // Nothing sized by the bad fields is kept.
            EXPECT_LE(GetMemoryManager().GetTotalAllocatedMemory(), before + (1u << 20));
        }
        EXPECT_EQ(expectedResult, result);
        // Invalid input produces two messages, the precise reason first and then the general
        // header failure, and ends the check here. Any other expected result continues to the part
        // for incomplete input.
        if (expectedResult == kArchiveReadInvalid)
        {
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Archive file '" + path + "' cannot be read: ").MessageContains(reasonPart));
            log.Expect(kLogTypeError, "Unable to read header from archive file: " + path);
            return;
        }
        // Too few bytes: the reader keeps the reason and logs nothing (a streaming caller asks
        // again with more); mounting the same file logs it.
        EXPECT_EQ(log.Count(), 0u);
        {
            // A second reader is opened because the first one ended with its block, and the kept
            // reason can be asked only of a live reader.
            ReaderHandle reader(path);
            EXPECT_NE(std::string(reader->GetInitializeError().c_str()).find(reasonPart), std::string::npos) << reader->GetInitializeError().c_str();
        }
        // Mounting is the final attempt on the file, with no caller left to supply more bytes, so
        // the same reason that the reader kept quiet must now appear in the log.
        ArchiveFileSystem handler(kMemFile, "/bad-input-mount");
        EXPECT_FALSE(handler.MountArchive(path.c_str(), nullptr));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Archive file '" + path + "' cannot be read: ").MessageContains(reasonPart));
    }

    // The valid starting point that the cases damage: a 3000-byte LZ4 block followed by a 500-byte
    // raw one, 3500 decoded bytes in all. The two nodes match the blocks exactly, at 0 to 3000 and
    // 3000 to 3500, so index 1 means the raw block and the second node alike.
    CurrentArchiveSpec SmallArchive()
    {
        CurrentArchiveSpec spec;
        spec.blocks = { Lz4Block(MakeText(3000, 1)), RawBlock(MakeNoise(500, 2)) };
        spec.nodes = { { 0, 3000, kNodeSerializedFile, "level0" }, { 3000, 500, 0, "level0.resS" } };
        return spec;
    }
}

// Cuts a valid archive at chosen lengths, once with the block table behind the header and once
// with it at the end of the file. No cut may open successfully, and each failure has to leave a
// reason in the log or in the reader.
TEST(ArchiveBadInput, TruncatedHeadersAndTablesAreRefused)
{
    TemporaryFolder folder;
    for (bool tableAtEnd : { false, true })
    {
        CurrentArchiveSpec spec = SmallArchive();
        if (tableAtEnd)
            spec.flags |= kArchiveTableAtEnd;
        const Bytes whole = BuildCurrentArchive(spec);
        // The fixed header length of the archives built here, so the table begins at byte 49 when
        // it follows the header.
        const size_t headerSize = 49;
        const size_t tableSize = BuildBlockTable(spec).size();
        // These cuts all fall inside the 49-byte header, from an empty file to a header lacking
        // its last byte, and so apply to both table positions.
        std::vector<size_t> cuts = { 0, 3, 7, 8, 11, 20, 30, 40, 48 };
        if (!tableAtEnd)
        {
            // One cut leaves a single table byte and the next leaves all but the last, the two
            // extremes of a partly present table.
            cuts.push_back(headerSize + 1);
            cuts.push_back(headerSize + tableSize - 1);
        }
        else
        {
            // With the table at the end, its first three bytes survive this cut. The header and
            // the block data in front of it are whole, so the missing table is the sole reason to
            // refuse.
            cuts.push_back(whole.size() - tableSize + 3);
            cuts.push_back(whole.size() - 1);
        }
        for (size_t cut : cuts)
        {
            SCOPED_TRACE(testing::Message() << (tableAtEnd ? "table at end" : "table after header") << ", cut at " << cut);
            const std::string path = WriteBytes(folder, "cut.zolva", Bytes(whole.begin(), whole.begin() + cut));
            LogCapture log;
            ReaderHandle reader(path);
            // Either kind of failure is accepted, since it depends on the cut and the table
            // position. What must hold is that the report matches the kind.
            EXPECT_NE(kArchiveReadSuccess, reader.Result());
            if (reader.Result() == kArchiveReadInvalid)
            {
                log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Archive file '" + path + "' cannot be read"));
            }
            else
            {
                // Too few bytes: no log from the reader (a streaming caller would try again), the
                // reason is kept.
                EXPECT_EQ(log.Count(), 0u);
                EXPECT_FALSE(reader->GetInitializeError().empty());
            }
        }
    }
}

// Damage that the header check cannot see: the tables are intact but block data is missing.
// Opening succeeds, the separate check against the file length fails, and mounting refuses the
// archive because of it.
TEST(ArchiveBadInput, TruncatedDataIsFoundBeforeMountingAndReadsComeUpShort)
{
    TemporaryFolder folder;
    const Bytes whole = BuildCurrentArchive(SmallArchive());
    // The table follows the header here, so the file ends with the raw block, and dropping 100
    // bytes leaves 400 of its 500.
    const std::string path = WriteBytes(folder, "short.zolva", Bytes(whole.begin(), whole.end() - 100));
    {
        LogCapture log;
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result());
        EXPECT_FALSE(reader->CheckStoredDataInFile());
        log.Expect(kLogTypeError, "Archive file '" + path + "' is truncated: its blocks end at byte " + std::to_string(whole.size())
            + " but the file has " + std::to_string(whole.size() - 100) + " bytes");
        // The raw block lost its last 100 bytes: reads deliver what is there.
        bool ok = false;
        // A short read still counts as successful: 400 bytes come back and the flag turns true. It
        // starts as false so that the change is visible.
        EXPECT_EQ(400u, reader.Read(3000, 500, &ok).size());
        EXPECT_TRUE(ok);
    }
    ArchiveFileSystem handler(kMemFile, "/archives");
    {
        LogCapture log;
        EXPECT_FALSE(handler.MountArchive(path.c_str(), nullptr));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Archive file '" + path + "' is truncated"));
        // A refused archive must not stay behind in the handler, which is used again for the
        // second file below.
        EXPECT_FALSE(handler.HasReaders());
    }

    // Block sizes past the end of the file, with a total size that agrees with them.
    CurrentArchiveSpec spec = SmallArchive();
    // The block claims 16 MiB and the total size 32 MiB, so the two fields agree and the header is
    // accepted. Without the raised total the reader would already refuse the table, as the case of
    // a stored size past the archive shows.
    spec.blocks[0].tableStoredSize = 0x1000000;
    spec.totalSize = 0x2000000;
    const std::string claimPath = WriteBytes(folder, "claim.zolva", BuildCurrentArchive(spec));
    {
        LogCapture log;
        ReaderHandle claim(claimPath);
        ASSERT_EQ(kArchiveReadSuccess, claim.Result());
        EXPECT_FALSE(claim->CheckStoredDataInFile());
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Archive file '" + claimPath + "' is truncated"));
        // The block's stored bytes end early: reads of it deliver nothing (and reserve no 16 MiB).
        EXPECT_TRUE(claim.Read(0, 3000).empty());
        // Starts as true so that the failure is seen to be reported. Unlike the cut raw block, a
        // packed block with missing input fails instead of delivering a part.
        bool ok = true;
        claim.Read(10, 100, &ok);
        EXPECT_FALSE(ok);
    }
    {
        LogCapture log;
        EXPECT_FALSE(handler.MountArchive(claimPath.c_str(), nullptr));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Archive file '" + claimPath + "' is truncated"));
    }
}

// Runs a table of single-field damages through the shared helper. The expected reason is checked
// as well as the code, so a case cannot pass by being refused for some other fault.
TEST(ArchiveBadInput, CorruptTablesAreRefusedWithTheirReason)
{
    TemporaryFolder folder;
    // One damage: the name labels failures, the change edits a fresh specification, and the reason
    // is a part of the expected message. The change is a std::function because two of the lambdas
    // capture the long path, which a plain function pointer could not hold.
    struct Case
    {
        const char* name;
        std::function<void(CurrentArchiveSpec&)> change;
        const char* reason;
        int result;
    };
    // One character over the limit of 1039. It must outlive the table below, whose lambdas hold it
    // by reference.
    const std::string longPath(1040, 'x');
    // Sizes are picked so that a careless check would let them through. The wrapping node starts
    // at 0xFFFFFFFFFFFFFF00 with size 0x200, so its 64-bit end is 0x100, or 256, which looks well
    // inside the 3500 decoded bytes. With a total size of 200, the raw block's 500 stored bytes
    // alone are too many. The table said to reach past the end of the file is incomplete rather
    // than invalid, since a longer file could still supply it.
    const Case cases[] = {
        { "unknown signature", [](CurrentArchiveSpec& s) { s.signature = "ZolvaXS"; }, "signature", kArchiveReadInvalid },
        { "block count beyond the table", [](CurrentArchiveSpec& s) { s.blockCount = 0xFFFFFFFF; }, "blocks do not fit", kArchiveReadInvalid },
        { "node count beyond the table", [](CurrentArchiveSpec& s) { s.nodeCount = 0x7FFFFFFF; }, "nodes do not fit", kArchiveReadInvalid },
        { "stored table past the end of the file", [](CurrentArchiveSpec& s) { s.compressedTableSize = 0x40000000; s.uncompressedTableSize = 0x40000000; },
            "reaches past the end of the file", kArchiveReadIncomplete },
        { "table at the end of an archive of size 0", [](CurrentArchiveSpec& s) { s.flags |= kArchiveTableAtEnd; s.totalSize = 0; },
            "total size is 0", kArchiveReadInvalid },
        { "total size smaller than the table", [](CurrentArchiveSpec& s) { s.flags |= kArchiveTableAtEnd; s.totalSize = 20; },
            "cannot hold the header", kArchiveReadInvalid },
        { "blocks beyond the total size", [](CurrentArchiveSpec& s) { s.totalSize = 200; }, "more than the archive's total size", kArchiveReadInvalid },
        { "block stored size past the archive", [](CurrentArchiveSpec& s) { s.blocks[0].tableStoredSize = 0x100000; },
            "more than the archive's total size", kArchiveReadInvalid },
        { "block without stored bytes", [](CurrentArchiveSpec& s) { s.blocks.push_back(TestBlock { Bytes(), 0x10000000, kCompressionLz4 }); },
            "has no stored bytes", kArchiveReadInvalid },
        { "packed table claiming 4 GiB", [](CurrentArchiveSpec& s) { s.flags |= kCompressionLz4; s.uncompressedTableSize = 0xFFFFFFF0; },
            "cannot decode to", kArchiveReadInvalid },
        { "packed table of the wrong size", [](CurrentArchiveSpec& s) { s.flags |= kCompressionLz4; s.uncompressedTableSize = 5000; },
            "could not be decompressed", kArchiveReadIncomplete },
        { "table compression without codec", [](CurrentArchiveSpec& s) { s.flags |= 5; }, "cannot be decoded", kArchiveReadInvalid },
        { "block claiming 4 GiB from a few bytes", [](CurrentArchiveSpec& s) { s.blocks[0].uncompressedSize = 0xFFFFFFFF; },
            "cannot decode to that many", kArchiveReadInvalid },
        { "raw block with two sizes", [](CurrentArchiveSpec& s) { s.blocks[1].uncompressedSize = 600; }, "stored raw with two different sizes", kArchiveReadInvalid },
        { "node range that wraps", [](CurrentArchiveSpec& s) { s.nodes[1].offset = 0xFFFFFFFFFFFFFF00ull; s.nodes[1].size = 0x200; }, "wraps around", kArchiveReadInvalid },
        { "node path with ..", [](CurrentArchiveSpec& s) { s.nodes[1].path = "../outside"; }, "\"..\" component", kArchiveReadInvalid },
        { "node path escaping in the middle", [](CurrentArchiveSpec& s) { s.nodes[1].path = "a/../../outside"; }, "\"..\" component", kArchiveReadInvalid },
        { "node path with backslashes", [](CurrentArchiveSpec& s) { s.nodes[1].path = "a\\..\\..\\x"; }, "\"..\" component", kArchiveReadInvalid },
        { "node path that is ..", [](CurrentArchiveSpec& s) { s.nodes[1].path = ".."; }, "\"..\" component", kArchiveReadInvalid },
        { "absolute node path", [](CurrentArchiveSpec& s) { s.nodes[1].path = "/etc/passwd"; }, "absolute", kArchiveReadInvalid },
        { "empty node path", [](CurrentArchiveSpec& s) { s.nodes[1].path = ""; }, "empty", kArchiveReadInvalid },
        { "node path over the limit", [&longPath](CurrentArchiveSpec& s) { s.nodes[1].path = longPath; }, "longer than 1039 characters", kArchiveReadInvalid },
        { "version string over the limit", [&longPath](CurrentArchiveSpec& s) { s.versionString = longPath; }, "longer than 1039", kArchiveReadInvalid },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one damage does not carry over into the next.
        CurrentArchiveSpec spec = SmallArchive();
        c.change(spec);
        ExpectRefused(folder, BuildCurrentArchive(spec), c.reason, c.result);
    }
}

// A path whose terminating NUL lies outside the table must be refused, and the reader must not run
// on into the block data in search of one.
TEST(ArchiveBadInput, UnterminatedPathAtTheEndOfTheTableIsRefused)
{
    TemporaryFolder folder;
    CurrentArchiveSpec spec = SmallArchive();
    Bytes table = BuildBlockTable(spec);
    table.pop_back();   // the last path's NUL
    // Both sizes shrink by one byte so that the header describes the table without its last NUL.
    // If the file alone were shortened, the table would take in the first data byte instead.
    spec.compressedTableSize = spec.uncompressedTableSize = static_cast<std::int64_t>(table.size());
    Bytes file = BuildCurrentArchive(spec);
    // Drop the NUL from the file as well, keeping the data after it.
    const size_t tableEnd = 49 + table.size();
    file.erase(file.begin() + tableEnd);
    ExpectRefused(folder, file, "cut short", kArchiveReadInvalid);
}

// An empty block is harmless when nothing is stored and nothing is claimed, but a block that
// promises bytes without storing any is refused.
TEST(ArchiveBadInput, ZeroSizedBlocksAreAcceptedOnlyWhenEmptyOnBothSides)
{
    TemporaryFolder folder;
    CurrentArchiveSpec spec = SmallArchive();
    // The empty block sits between the two real ones, so reading all 3500 bytes has to step over
    // it. It is marked as streamed LZMA although it has no bytes from which properties could be
    // read.
    spec.blocks.insert(spec.blocks.begin() + 1, TestBlock { Bytes(), 0, static_cast<std::uint16_t>(kCompressionLzma) | kBlockStreamed });
    const std::string path = WriteBytes(folder, "zero.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(3500u, reader.Read(0, 3500).size());

    CurrentArchiveSpec noBytes = SmallArchive();
    noBytes.blocks.push_back(TestBlock { Bytes(), 10, kCompressionNone });
    ExpectRefused(folder, BuildCurrentArchive(noBytes), "has no stored bytes", kArchiveReadInvalid);
}

// Damages the single-stream and the indexed layouts, either through their specification or by
// patching finished bytes where the specification has no field for it.
TEST(ArchiveBadInput, OlderKindsWithBrokenHeadersAreRefused)
{
    TemporaryFolder folder;
    SingleStreamSpec spec;
    spec.files = { { "level0", MakeText(100, 3) } };

    SingleStreamSpec tooManyLevels = spec;
    // The archive holds one level, so asking for two before streaming can start is more than it
    // will ever have.
    tooManyLevels.levelsBeforeStreaming = 2;
    ExpectRefused(folder, BuildSingleStreamArchive(tooManyLevels).file, "levels before streaming exceed", kArchiveReadIncomplete);

    SingleStreamSpec headerTooSmall = spec;
    headerTooSmall.headerSizeOverride = 20;
    ExpectRefused(folder, BuildSingleStreamArchive(headerTooSmall).file, "cannot hold 1 levels", kArchiveReadInvalid);

    // A level count that would put the list far past the header.
    SingleStreamArchive manyLevels = BuildSingleStreamArchive(spec);
    // Offset of the level count: signature 9, version 4, two strings of 6 and 8 with their NULs,
    // then three 32-bit fields, which makes 39. Longer version strings in the built archive would
    // move it.
    const size_t levelCountAt = 9 + 4 + 6 + 8 + 4 + 4 + 4;
    ByteBuilder patched;
    patched.bytes = manyLevels.file;
    // A level entry is two 32-bit values, so this count times 8 is exactly 4 GiB, which becomes 0
    // in 32-bit arithmetic. The size of the list has to be worked out more widely to be refused.
    patched.PatchU32(levelCountAt, 0x20000000);
    ExpectRefused(folder, patched.bytes, "cannot hold", kArchiveReadInvalid);

    // A raw stream whose directory claims more nodes than its data holds.
    SingleStreamSpec raw = spec;
    raw.web = false;
    SingleStreamArchive rawArchive = BuildSingleStreamArchive(raw);
    ByteBuilder rawPatched;
    rawPatched.bytes = rawArchive.file;
    // The stream is the last part of the file and is stored raw, so its first byte is at file size
    // minus stream size. The directory begins there with its node count, which the patch
    // overwrites.
    rawPatched.PatchU32(rawArchive.file.size() - rawArchive.stream.size(), 0xFFFFFFF0);
    ExpectRefused(folder, rawPatched.bytes, "nodes cannot fit", kArchiveReadInvalid);

    // "ZolvaArchive" whose header position lies past the end of the file.
    IndexedArchiveSpec indexed;
    indexed.blocks = { RawBlock(MakeText(100, 4)) };
    Bytes indexedFile = BuildIndexedArchive(indexed);
    ByteBuilder indexedPatched;
    indexedPatched.bytes = indexedFile;
    // The position follows the 12-character signature and its NUL, at byte 13. The value is 15
    // below the largest signed 64-bit number, so adding even a small size to it would overflow a
    // signed offset.
    indexedPatched.PatchU64(13, 0x7FFFFFFFFFFFFFF0ull);
    ExpectRefused(folder, indexedPatched.bytes, "the data ends", kArchiveReadIncomplete);
}

// The node directory lies inside the compressed stream, so a bad path in it cannot be seen at
// opening. It comes to light once reading has decoded that far.
TEST(ArchiveBadInput, WebStreamWithAnEscapingNodeNeverCompletesItsDirectory)
{
    TemporaryFolder folder;
    SingleStreamSpec spec;
    spec.files = { { "level0", MakeText(100, 5) }, { "../../evil", MakeText(100, 6) } };
    const SingleStreamArchive archive = BuildSingleStreamArchive(spec);
    const std::string path = WriteBytes(folder, "evil.zolva", archive.file);
    LogCapture log;
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    // The stream itself remains readable byte for byte; what is refused is its directory.
    EXPECT_EQ(archive.stream, reader.Read(0, archive.stream.size()));
    EXPECT_FALSE(reader->IsDirectoryComplete());
    // The directory is dropped as a whole: the harmless first node is not offered either.
    EXPECT_TRUE(reader->GetNodes().empty());
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("has an unreadable node directory").MessageContains("\"..\" component"));
    // Reading again does not report it again.
    reader.Read(0, 100);
}

// The dictionary size in a block's properties is merely a claim. A false one must not prevent
// reading data that decodes perfectly well with a smaller dictionary.
TEST(ArchiveBadInput, StreamedLzmaBlockClaimingAHugeDictionaryStillReads)
{
    TemporaryFolder folder;
    const Bytes data = MakeText(100000, 7);
    CurrentArchiveSpec spec;
    TestBlock block = LzmaBlock(data, true);
    // LZMA properties are one byte of parameters followed by the dictionary size in four
    // little-endian bytes, so this sets the size to 4 GiB - 1 for a block of 100000 bytes.
    block.stored[1] = block.stored[2] = block.stored[3] = block.stored[4] = 0xFF;
    spec.blocks = { block };
    const std::string path = WriteBytes(folder, "dict.zolva", BuildCurrentArchive(spec));
    ReaderHandle reader(path);
    ASSERT_EQ(kArchiveReadSuccess, reader.Result());
    EXPECT_EQ(data, reader.Read(0, data.size()));
    // A second read from the middle shows that the block can be read again away from its start.
    EXPECT_EQ(Slice(data, 50000, 100), reader.Read(50000, 100));
}

// The archive fuzzer's case, written by hand from the layout: a 1,206-byte "ZolvaWeb" stream whose
// level claims 8 MiB of stored and almost 4 GiB of decoded data (the stored size allows that
// ratio) and whose LZMA properties claim a 4 GiB dictionary. Reading it
// the way the fuzzer does (from the start in windows, then here and there, whole and through the
// cache) reserves one dictionary of at most the fixed maximum for the reader, not one per read.
TEST(ArchiveBadInput, WebStreamClaimingHugeSizesReservesOneBoundedDictionary)
{
    // The fields add up to 59 bytes, the size that the header states about itself. The claimed
    // sizes are in a ratio just under 512 to one.
    const std::uint8_t header[] = {
        'Z', 'o', 'l', 'v', 'a', 'W', 'e', 'b', 0,  // signature
        0x00, 0x00, 0x00, 0x03,                     // version 3
        '3', '.', 'x', '.', 'x', 0,                 // version string
        '4', '.', '7', '.', '2', 'f', '1', 0,       // engine revision
        0x00, 0x00, 0x00, 0x00,                     // minimum streamed bytes
        0x00, 0x00, 0x00, 0x3B,                     // header size: 59
        0x00, 0x00, 0x00, 0x01,                     // levels before streaming
        0x00, 0x00, 0x00, 0x01,                     // one level:
        0x00, 0x80, 0x00, 0x00,                     //   compressed end 8 MiB (the file holds 1,147)
        0xFF, 0xFF, 0xFF, 0x00,                     //   uncompressed end 4,294,967,040
        0x00, 0x00, 0x04, 0xB6,                     // complete file size 1,206
        0x00, 0x00, 0x00, 0x00,                     // data header size
    };
    const std::uint8_t streamStart[] = {
        0x5D, 0xFF, 0xFF, 0xFF, 0xFF,                    // lc 3, lp 0, pb 2; dictionary 4 GiB - 1
        0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  // length (little-endian), skipped
        0x00,                                            // the range coder's first byte
    };
    Bytes bytes(header, header + sizeof(header));
    bytes.insert(bytes.end(), streamStart, streamStart + sizeof(streamStart));
    // The coded data: bytes of a fixed pattern, which decode to something before they go wrong.
    for (std::uint32_t i = 0; bytes.size() < 1206; ++i)
        bytes.push_back(static_cast<std::uint8_t>((i * 167u + 13u) ^ (i >> 3)));
    ASSERT_EQ(1206u, bytes.size());

    TemporaryFolder folder;
    const std::string path = WriteBytes(folder, "fuzz-web.zolva", bytes);
    LogCapture log;
    // Taken before the reader exists, so that the difference further down leaves out what earlier
    // tests reserved.
    const std::uint64_t reservedBefore = LzmaDecompressor::GetReservedDictionaryBytes();
    {
        ReaderHandle reader(path);
        ASSERT_EQ(kArchiveReadSuccess, reader.Result()) << reader->GetInitializeError().c_str();
        ASSERT_EQ(1u, reader->GetBlocks().size());
        const std::uint64_t total = reader->GetTotalUncompressedSize();
        EXPECT_EQ(0xFFFFFF00u, total);
        // Each round begins again at offset 0 after reading near the claimed end, so the decoder
        // has to start over. That is where a dictionary reserved per read or per restart would add
        // up.
        for (int round = 0; round < 3; ++round)
        {
            for (std::uint64_t offset = 0; offset < 4 * ArchiveStorageReader::kStreamWindowSize; offset += ArchiveStorageReader::kStreamWindowSize)
                reader.Read(offset, ArchiveStorageReader::kStreamWindowSize);
            reader.Read(total / 3, 1000);
            // One byte is left at this offset while ten are asked for, at the very end of a size
            // close to the 32-bit limit.
            reader.Read(total - 1, 10);
            reader.Read(0, 1 << 20);
        }
    }
    // The reader is already gone, yet the difference must be above zero, so the counter has to add
    // up reservations made and not just those still held.
    const std::uint64_t reserved = LzmaDecompressor::GetReservedDictionaryBytes() - reservedBefore;
    EXPECT_GT(reserved, 0u) << "the stream was decoded";
    EXPECT_LE(reserved, static_cast<std::uint64_t>(ArchiveStorageReader::kMaxLzmaDictionarySize));
}

// Checks the path rules directly, without building an archive around each path.
TEST(ArchiveBadInput, NodePathRules)
{
    struct Case { std::string path; bool valid; };
    // A path is refused for a component that is exactly two dots, not for dots as such, so "..."
    // and "a..b/..c" pass. Backslashes separate components like slashes do. The embedded NUL needs
    // the explicit length 3, as the string would otherwise end after "a" and be valid. Lengths
    // 1039 and 1040 stand on either side of the limit.
    const Case cases[] = {
        { "level0", true },
        { "a/b/c.assets", true },
        { "CAB-0123/CAB-0123.resS", true },
        { "...", true },
        { "a..b/..c", true },
        { "./x", true },
        { "", false },
        { "..", false },
        { "../x", false },
        { "x/..", false },
        { "x/../y", false },
        { "x\\..\\y", false },
        { "/abs", false },
        { "\\abs", false },
        { std::string("a\0b", 3), false },
        { std::string(1039, 'p'), true },
        { std::string(1040, 'p'), false },
    };
    for (const Case& c : cases)
    {
        core::string reason;
        EXPECT_EQ(c.valid, IsValidArchiveNodePath(c.path.data(), c.path.size(), &reason)) << "'" << c.path << "'";
        // A reason must be given exactly when the path is refused. The string is new for each
        // case, so no earlier reason can linger in it.
        EXPECT_EQ(c.valid, reason.empty());
    }
}
