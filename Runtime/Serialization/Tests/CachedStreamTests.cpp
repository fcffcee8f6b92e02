// Block sources, cursors and the file cacher: reads and writes across block boundaries, large
// reads that bypass the cache, refused reads, and the memory block source and sink.

#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/CachedStreamWriter.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Tail of the expected message. The tests put "The file 'spy" before it, spy being the path
    // name that SpySource reports.
    const char kCorrupt[] = "' is corrupted! Remove it and launch zolva again!\n[Position out of bounds!]";

    // A source over a byte pattern that records what it was asked for.
    class SpySource : public CacheReaderBase
    {
    public:
        SpySource(size_t length, size_t blockSize) : m_Bytes(length), m_BlockSize(blockSize)
        {
            // The i / 251 term keeps the pattern from repeating every 256 bytes: index 0 holds 0,
            // while index 256 gives 1792 + 1 = 1793, stored as 1. A read served from the wrong
            // block therefore yields different bytes.
            for (size_t i = 0; i < length; ++i)
                m_Bytes[i] = (uint8_t)(i * 7 + i / 251);
        }

        void DirectRead(void* destination, size_t position, size_t size) override
        {
            directReads.push_back(std::make_pair(position, size));
            // There is no range check here, so the caller must keep position + size within the
            // pattern.
            memcpy(destination, m_Bytes.data() + position, size);
        }
        void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override
        {
            locks.push_back(block);
            size_t from = (size_t)block * m_BlockSize;
            // The last block is cut at the pattern's length: with 1000 bytes in blocks of 256,
            // block 3 runs from 768 to 1000. A block that starts past the end gets an empty range
            // instead of an inverted one.
            size_t to = from + m_BlockSize < m_Bytes.size() ? from + m_BlockSize : m_Bytes.size();
            *start = m_Bytes.data() + from;
            *end = m_Bytes.data() + (to > from ? to : from);
            ++locked;
        }
        void UnlockCacheBlock(int) override { --locked; }
        size_t GetCacheSize() const override { return m_BlockSize; }
        const char* GetPathName() const override { return "spy"; }
        size_t GetFileLength() const override { return m_Bytes.size(); }

        const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

        std::vector<std::pair<size_t, size_t> > directReads;
        std::vector<int> locks;
        // Locks minus unlocks. It is zero again once a reader has given back what it locked.
        int locked = 0;

    private:
        std::vector<uint8_t> m_Bytes;
        size_t m_BlockSize;
    };

    std::string MakeTempFile(const std::vector<uint8_t>& bytes)
    {
        // mkstemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal. The file stays on disk until the calling test unlinks
        // it.
        char name[] = "/tmp/zolva-serialization-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        close(fd);
        return name;
    }
}

TEST(CachedStreamReader, ValueAcrossABlockBoundaryJoinsBothBlocks)
{
    SpySource source(1024, 256);
    CachedStreamReader reader;
    reader.Init(&source, 0, 1024);
    // Block 0 ends at 256, so the four-byte value at 254 takes two bytes from block 0 and two from
    // block 1.
    reader.Seek(254);
    uint32_t value = 0;
    reader.Read(value);
    uint32_t expected;
    memcpy(&expected, source.Bytes().data() + 254, 4);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(reader.GetPosition(), 258u);

    // Positioned reads do the same and leave the cursor after the value.
    uint64_t wide = 0;
    // The boundary between blocks 1 and 2 is at 512, so this value takes four bytes from each side
    // and ends at 516.
    reader.ReadAt(508, wide);
    uint64_t expectedWide;
    memcpy(&expectedWide, source.Bytes().data() + 508, 8);
    EXPECT_EQ(wide, expectedWide);
    EXPECT_EQ(reader.GetPosition(), 516u);
    EXPECT_EQ(reader.End(), 516u);
    EXPECT_EQ(source.locked, 0) << "End unlocks the block";
}

TEST(CachedStreamReader, LargeReadCopiesThenBypassesThenFinishesThroughTheCache)
{
    SpySource source(30000, 7168);
    CachedStreamReader reader;
    reader.Init(&source, 0, 30000);
    reader.Seek(100);
    std::vector<uint8_t> out(20000);
    reader.Read(out.data(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), source.Bytes().begin() + 100));
    // 7068 bytes from the cached block, one whole block directly, 5764 through the slow path.
    ASSERT_EQ(source.directReads.size(), 1u);
    // Block 1 covers 7168 to 14335 and fits whole into the request, so it can go straight to the
    // destination. From 14336 to 20100 less than a block remains, which is why that part needs
    // block 2 locked.
    EXPECT_EQ(source.directReads[0].first, 7168u);
    EXPECT_EQ(source.directReads[0].second, 7168u);
    EXPECT_EQ(reader.GetPosition(), 20100u);
    EXPECT_EQ(source.locks.back(), 2);
    uint8_t next = 0;
    // Block 2 reaches to 21504, so this read carries on in the block that the large read left
    // locked. It shows that the cursor and the block still agree after the bypass.
    reader.Read(next);
    EXPECT_EQ(next, source.Bytes()[20100]);
}

TEST(CachedStreamReader, ReadPastTheRangeLogsOnceThenReadsZerosSilently)
{
    SpySource source(1000, 256);
    CachedStreamReader reader;
    // The readable range is 100 to 150, much narrower than the 1000-byte source.
    reader.Init(&source, 100, 50);
    LogCapture log;
    // Sixteen bytes from 140 end at 156, beyond the range but well inside the file. Only the range
    // is violated, hence one message and not two.
    reader.Seek(140);
    uint8_t buffer[16];
    memset(buffer, 0xEE, sizeof(buffer));
    reader.Read(buffer, 16);
    // The whole buffer is cleared, including the ten bytes from 140 to 149 that did lie inside the
    // range: a failed read delivers no partial data.
    for (uint8_t b : buffer)
        EXPECT_EQ(b, 0);
    EXPECT_TRUE(reader.IsFailed());
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains(kLogTypeError, std::string("The file 'spy") + kCorrupt));

    // A failed reader answers every later read, in-block ones included, with zeros and no message.
    reader.Seek(110);
    uint32_t value = 0xFFFFFFFF;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    reader.ReadAt(100, value);
    EXPECT_EQ(value, 0u);
    // An empty read of an empty array (no buffer at all) touches nothing.
    reader.Seek(160);
    reader.Read(nullptr, 0);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(CachedStreamReader, ReadPastTheFileAndTheRangeLogsTwiceAndBeforeTheRangeOnce)
{
    {
        SpySource source(100, 64);
        CachedStreamReader reader;
        reader.Init(&source, 0, 100);
        // Eight bytes from 96 end at 104. File and range both end at 100, so both limits are
        // broken and each logs its own message.
        reader.Seek(96);
        LogCapture log;
        uint64_t value = 1;
        reader.Read(value);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(log.Count(LogExpectation().Type(kLogTypeError).Message(std::string("The file 'spy") + kCorrupt)), 2u);
    }
    {
        SpySource source(100, 64);
        CachedStreamReader reader;
        reader.Init(&source, 40, 20);
        LogCapture log;
        // The value covers 36 to 40, which is inside the file and below the range end of 60. Only
        // the range start at 40 is violated, so a check of the upper limit alone would let it
        // through.
        reader.Seek(36);
        uint32_t value = 1;
        reader.Read(value);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(log.Count(kLogTypeError), 1u);
    }
}

TEST(CachedStreamReader, SkipAlignAndRangeStart)
{
    SpySource source(600, 256);
    CachedStreamReader reader;
    reader.Init(&source, 250, 300);
    EXPECT_EQ(reader.GetPosition(), 250u);
    // Alignment counts from the start of the source, not of the range: 250 + 3 = 253 goes up to
    // 256. Counted from the range start, 3 would go up to 4 and the cursor would stand at 254.
    reader.Skip(3);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 256u);
    // Six of the 300 bytes are already behind the cursor, so this stops exactly at 250 + 300 =
    // 550. Standing at the end of the range is not a failure; only reading beyond it is.
    reader.Skip(300 - 6);
    EXPECT_EQ(reader.GetPosition(), 550u);
    EXPECT_EQ(reader.GetBytesLeft(), 0u);
    EXPECT_FALSE(reader.IsFailed());
    EXPECT_EQ(reader.End(), 550u);
}

// A position gone wrong (a stored size added as if unsigned) lands near SIZE_MAX: the in-block
// checks must not wrap around and read before the block.
TEST(CachedStreamReader, PositionsNearTheTopOfTheAddressSpaceFailInsteadOfWrapping)
{
    SpySource source(1000, 256);
    struct Case { const char* what; size_t position; bool skip; };
    // Adding the four-byte value size to these read positions wraps: SIZE_MAX - 1 gives 2,
    // SIZE_MAX gives 3 and SIZE_MAX - 3 gives 0. A check of the form position + size <= end would
    // accept each of them.
    for (const Case& c : {Case{"read 2 bytes short of the top", SIZE_MAX - 1, false}, Case{"read at the top", SIZE_MAX, false},
                          Case{"read 4 bytes short of the top", SIZE_MAX - 3, false}, Case{"skip the whole space", SIZE_MAX, true}})
    {
        SCOPED_TRACE(c.what);
        CachedStreamReader reader;
        reader.Init(&source, 0, 1000);
        uint32_t value = 0;
        reader.ReadAt(8, value);   // block 0 is locked
        LogCapture log;
        value = 0xFFFFFFFF;
        if (c.skip)
        {
            // The cursor stands at 12 after the read at 8, so adding SIZE_MAX in size_t arithmetic
            // would bring it to 11, a valid place in the locked block. The read that follows must
            // fail all the same.
            reader.Skip(c.position);
            reader.Read(value);
        }
        else
        {
            reader.ReadAt(c.position, value);
        }
        EXPECT_EQ(0u, value);
        EXPECT_TRUE(reader.IsFailed());
        EXPECT_TRUE(log.Contains(kLogTypeError, std::string("The file 'spy") + kCorrupt));
    }
    // At the block's end exactly a value is read from the block; one byte further it joins two.
    CachedStreamReader reader;
    reader.Init(&source, 0, 1000);
    uint32_t value = 0;
    reader.ReadAt(0, value);
    // 252 + 4 = 256 is the end of block 0, while 253 + 4 = 257 needs one byte from block 1.
    for (size_t position : {252u, 253u})
    {
        reader.ReadAt(position, value);
        uint32_t expected = 0;
        memcpy(&expected, source.Bytes().data() + position, 4);
        EXPECT_EQ(expected, value) << position;
    }
    EXPECT_FALSE(reader.IsFailed());
}

TEST(MemoryCacherReadBlocks, ExposesFullBlocksAndTheShortLastOne)
{
    std::vector<uint8_t> storage(768);
    for (size_t i = 0; i < storage.size(); ++i)
        storage[i] = (uint8_t)i;
    uint8_t* blocks[3] = { storage.data(), storage.data() + 256, storage.data() + 512 };
    // The cacher is told 600 bytes although the storage has 768, so block 2 must end after 600 -
    // 512 = 88 bytes and not expose the rest of its memory.
    MemoryCacherReadBlocks cacher(blocks, 600, 256);
    size_t sizes[3];
    for (int i = 0; i < 3; ++i)
    {
        uint8_t* start;
        uint8_t* end;
        cacher.LockCacheBlock(i, &start, &end);
        EXPECT_EQ(start, blocks[i]);
        sizes[i] = (size_t)(end - start);
    }
    EXPECT_EQ(sizes[0], 256u);
    EXPECT_EQ(sizes[1], 256u);
    EXPECT_EQ(sizes[2], 88u);
    EXPECT_EQ(cacher.GetAddressOfMemory(), storage.data());
    EXPECT_STREQ(cacher.GetPathName(), "none");

    std::vector<uint8_t> out(300);
    // The range 200 to 500 takes 56 bytes from block 0 and 244 from block 1, so the copy has to be
    // split at the boundary.
    cacher.DirectRead(out.data(), 200, 300);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), storage.begin() + 200));
}

TEST(CachedStreamWriter, ValueReachingTheBlockEndMovesToTheNextBlock)
{
    BlockMemoryCacheWriter sink(kMemSerialization);
    CachedStreamWriter writer;
    writer.Init(&sink);
    // Sixty-four values of four bytes end exactly at 256. Reaching the block end is enough to
    // bring in the next block, so block 1 exists before a byte is written to it.
    for (uint32_t i = 0; i < 64; ++i)
        writer.Write(i);
    EXPECT_EQ(writer.GetPosition(), 256u);
    EXPECT_EQ(sink.GetBlockCount(), 2u) << "the last value went through the slow path into block 1";
    uint16_t straddling = 0xBEEF;
    // Byte 255 is the top byte of the last value, 63. The write replaces it with 0xEF and puts
    // 0xBE at 256, which makes the length 257.
    writer.Seek(255);
    writer.Write(straddling);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(sink.GetFileLength(), 257u);
    EXPECT_EQ(sink.GetLockCount(), 0);

    dynamic_array<uint8_t> bytes(kMemSerialization);
    sink.CopyTo(bytes);
    ASSERT_EQ(bytes.size(), 257u);
    uint32_t third;
    memcpy(&third, bytes.data() + 8, 4);
    EXPECT_EQ(third, 2u);
    EXPECT_EQ(bytes[255], 0xEF);
    EXPECT_EQ(bytes[256], 0xBE);

    // Read back through the block reader over the same blocks.
    MemoryCacherReadBlocks source(sink.GetBlocks(), sink.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    CachedStreamReader reader;
    reader.Init(&source, 0, sink.GetFileLength());
    uint32_t value = 0;
    reader.ReadAt(252, value);
    // The four bytes now read as 0xEF00003F; the mask drops the overwritten top byte and leaves
    // 63.
    EXPECT_EQ(value & 0xFFFFFF, 63u);
}

TEST(CachedStreamWriter, AlignWritesZeroBytesToTheNextMultipleOfFour)
{
    BlockMemoryCacheWriter sink(kMemSerialization);
    CachedStreamWriter writer;
    writer.Init(&sink);
    uint8_t five[5] = { 1, 2, 3, 4, 5 };
    writer.Write(five, 5);
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 8u);
    // The position is already a multiple of four, so a second call must add nothing.
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 8u);
    writer.CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    sink.CopyTo(bytes);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[7], 0);
}

TEST(CacheSources, GetAddressOfMemoryIsRefusedWhereThereIsNoContiguousMemory)
{
    // The capture has to exist before the calls below, since it is what records their messages.
    LogCapture log;
    BlockMemoryCacheWriter sink(kMemSerialization);
    EXPECT_EQ(sink.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains(kLogTypeError, "GetAddressOfMemory called on CacheWriterBase which does not support it"));
    std::string path = MakeTempFile(std::vector<uint8_t>(10, 1));
    FileCacherRead file(kMemSerialization, path.c_str(), 7168, false);
    EXPECT_EQ(file.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains(kLogTypeError, "GetAddressOfMemory called on CacheReaderBase which does not support it"));
    unlink(path.c_str());
}

TEST(FileCacherRead, ReadsAFileThroughTwoBlocksWithAndWithoutReadAhead)
{
    std::vector<uint8_t> bytes(20000);
    // Mixing in the higher byte makes equal offsets in different 256-byte stretches differ, so
    // swapped or repeated blocks are noticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)(i ^ (i >> 8));
    std::string path = MakeTempFile(bytes);
    for (bool readAhead : { false, true })
    {
        SCOPED_TRACE(readAhead);
        FileCacherRead file(kMemSerialization, path.c_str(), 7168, readAhead);
        EXPECT_EQ(file.GetFileLength(), 20000u);
        EXPECT_EQ(std::string(file.GetPathName()), path);
        CachedStreamReader reader;
        reader.Init(&file, 0, 20000);
        std::vector<uint8_t> out(20000);
        for (size_t i = 0; i < out.size(); ++i)
            reader.Read(out[i]);
        EXPECT_EQ(out, bytes);
        // Goes back from the end of the file, so block 0 has to be fetched again. The value then
        // takes two bytes from block 0 and two from block 1, which starts at 7168.
        reader.Seek(7166);
        uint32_t value = 0;
        reader.Read(value);
        uint32_t expected;
        memcpy(&expected, bytes.data() + 7166, 4);
        EXPECT_EQ(value, expected);
        if (readAhead)
        {
            // The entry not holding block 1 was filled with block 2 ahead of time.
            int held[2] = { file.GetEntryBlock(0), file.GetEntryBlock(1) };
            // Either order passes, because the test does not fix which entry receives which block.
            EXPECT_TRUE((held[0] == 1 && held[1] == 2) || (held[0] == 2 && held[1] == 1));
        }
        // The last block is short: it ends with the file.
        uint8_t* start;
        uint8_t* end;
        // Makes the reader give up its block first, so that the lock on block 2 below is the
        // test's own.
        reader.End();
        file.LockCacheBlock(2, &start, &end);
        EXPECT_EQ((size_t)(end - start), 20000u - 2 * 7168u);
        file.UnlockCacheBlock(2);
    }
    unlink(path.c_str());
}

TEST(ResourceImage, HoldsTheWholeFile)
{
    std::vector<uint8_t> bytes(5000, 0x5A);
    // Only the last byte differs from the fill, so an image that stopped short would not match.
    bytes[4999] = 1;
    std::string path = MakeTempFile(bytes);
    ResourceImage image(path.c_str());
    ASSERT_EQ(image.GetSize(), 5000u);
    EXPECT_EQ(image.GetData()[4999], 1);
    unlink(path.c_str());
}
