/*
 * Exercises the three kinds of memory file data through their public methods, with contents and
 * sizes chosen to hit clipping, gaps, block edges and short reads. The single-block and
 * multi-block tests check growth, cloning and locked contents, and one runs readers beside a
 * writer. The ring tests use real threads to show when a writer or reader waits and what releases
 * it. Objects are held in Ref, and threads are joined before the objects they use go away.
 */
#include "Runtime/File/MemoryFileData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Releases the data's reference at the end of a test.
    template<class T>
    struct Ref
    {
        T* data;
        explicit Ref(T* d) : data(d) {}
        ~Ref() { if (data != nullptr) data->Release(); }
        T* operator->() const { return data; }
    };

    // The string is cut to the count that Read returns, so a short read shows up as a shorter
    // string and not as trailing zeros.
    std::string ReadAll(MemoryFileData& data)
    {
        std::string bytes(static_cast<size_t>(data.GetSize()), '\0');
        if (!bytes.empty())
            bytes.resize(static_cast<size_t>(data.Read(0, bytes.size(), &bytes[0])));
        return bytes;
    }

    // ------------------------------------------------------------------------------------------
    // Single block

    TEST(SingleBlockMemoryFileDataTest, CallersBufferIsClippedNeverGrown)
    {
        char buffer[100];
        std::memset(buffer, '.', sizeof(buffer));
        Ref<SingleBlockMemoryFileData> data(NewSharedObject<SingleBlockMemoryFileData>(kMemFile, buffer, 100, false));
        EXPECT_EQ(100u, data->GetSize());
        // The write would end at 105. It is clipped at the capacity of 100, so 5 of the 10 bytes
        // are stored.
        EXPECT_EQ(5u, data->Write(95, 10, "0123456789"));
        EXPECT_EQ("01234", std::string(buffer + 95, 5));
        EXPECT_EQ(0u, data->Write(100, 1, "x"));
        EXPECT_EQ(100u, data->GetSize());
        EXPECT_FALSE(data->OwnsBuffer());

        // Growing it copies into memory of its own; the caller's buffer is left alone.
        data->SetLength(120);
        // SetLength moved the data to a new block of 120 bytes, which is why the write at 116 is
        // now possible.
        EXPECT_TRUE(data->OwnsBuffer());
        EXPECT_EQ(4u, data->Write(116, 4, "tail"));
        EXPECT_EQ('.', buffer[0]);
        char out[4];
        EXPECT_EQ(4u, data->Read(116, 4, out));
        EXPECT_EQ("tail", std::string(out, 4));
        EXPECT_EQ(4u, data->Read(100, 4, out)) << "the grown part reads as zeros";
        EXPECT_EQ(std::string(4, '\0'), std::string(out, 4));
    }

    TEST(SingleBlockMemoryFileDataTest, OwnedBufferGrowsAndClones)
    {
        Ref<SingleBlockMemoryFileData> data(NewSharedObject<SingleBlockMemoryFileData>(kMemFile, nullptr, 16, false));
        EXPECT_EQ(0u, data->GetSize()) << "reserved, empty";
        EXPECT_EQ(3u, data->Write(0, 3, "abc"));
        // Ends at 14, within the 16 reserved bytes. The size was 3, so the 7 bytes from 3 to 9 are
        // filled with zeros.
        EXPECT_EQ(4u, data->Write(10, 4, "wxyz"));
        EXPECT_EQ(std::string("abc") + std::string(7, '\0') + "wxyz", ReadAll(*data.data));
        EXPECT_EQ(0u, data->Write(5, 0, "x"));
        char out[8];
        // Position 14 is exactly the size and 15 is past it; both give 0 bytes and no error.
        EXPECT_EQ(0u, data->Read(14, 8, out));
        EXPECT_EQ(0u, data->Read(15, 8, out));

        void* contents = nullptr;
        ASSERT_TRUE(data->LockContents(contents));
        ASSERT_NE(nullptr, contents);
        EXPECT_EQ(0, std::memcmp(contents, "abc", 3));
        data->UnlockContents(contents);

        Ref<MemoryFileData> copy(data->Clone());
        EXPECT_EQ(kMemFile, copy->GetMemoryLabel());
        // Changing the original after the clone shows that the two share no buffer.
        data->Write(0, 3, "ABC");
        EXPECT_EQ(std::string("abc") + std::string(7, '\0') + "wxyz", ReadAll(*copy.data));

        data->SetLength(2);
        EXPECT_EQ("AB", ReadAll(*data.data));

        // Taking ownership of a caller's allocation frees it with the data.
        void* owned = MallocWithLabel(8, 16, kMemFile);
        std::memcpy(owned, "12345678", 8);
        // The buffer must come from the labelled allocator with the same label, because the data
        // frees it with FreeWithLabel and that label.
        Ref<SingleBlockMemoryFileData> adopted(NewSharedObject<SingleBlockMemoryFileData>(kMemFile, owned, 8, true));
        EXPECT_TRUE(adopted->OwnsBuffer());
        EXPECT_EQ("12345678", ReadAll(*adopted.data));
    }

    // ------------------------------------------------------------------------------------------
    // Multiple blocks

    TEST(MultiBlocksMemoryFileDataTest, SparseWritesReadZerosElsewhere)
    {
        Ref<MultiBlocksMemoryFileData> data(NewSharedObject<MultiBlocksMemoryFileData>(kMemFile, 8192u));
        // With blocks of 8192 this lands in block 2 at offset 3616. Blocks 0 and 1 get list
        // entries but no memory.
        EXPECT_EQ(1u, data->Write(20000, 1, "!"));
        EXPECT_EQ(20001u, data->GetSize());
        EXPECT_EQ(1u, data->GetAllocatedBlockCount()) << "never-written blocks take no memory";
        // Filled with 'x' beforehand, so the zeros below must have been written by Read.
        std::vector<char> out(20000, 'x');
        EXPECT_EQ(20000u, data->Read(0, out.size(), out.data()));
        EXPECT_EQ(std::vector<char>(20000, '\0'), out);
        char last;
        // Five bytes are asked for but only one lies before the end, so the single char is not
        // overrun.
        EXPECT_EQ(1u, data->Read(20000, 5, &last));
        EXPECT_EQ('!', last);
        EXPECT_EQ(0u, data->Read(20001, 5, &last));
        EXPECT_EQ(0u, data->Read(30000, 5, &last));

        // A write across block edges lands whole.
        std::string across(10000, '\0');
        for (size_t i = 0; i < across.size(); ++i)
            across[i] = static_cast<char>('a' + i % 26);
        // The bytes go to blocks 0, 1 and 2 in pieces of 192, 8192 and 1616. The first two blocks
        // are allocated on the way and the third exists already.
        EXPECT_EQ(across.size(), data->Write(8000, across.size(), across.data()));
        std::string back(across.size(), '\0');
        EXPECT_EQ(across.size(), data->Read(8000, back.size(), &back[0]));
        EXPECT_EQ(across, back);
    }

    TEST(MultiBlocksMemoryFileDataTest, LockContentsCopiesOnlyWhenSeveralBlocks)
    {
        Ref<MultiBlocksMemoryFileData> data(NewSharedObject<MultiBlocksMemoryFileData>(kMemFile, 8192u));
        // Starts as a non-null value, so the null seen below must have been set by LockContents.
        void* contents = reinterpret_cast<void*>(1);
        ASSERT_TRUE(data->LockContents(contents));
        EXPECT_EQ(nullptr, contents) << "empty";
        data->UnlockContents(contents);

        std::string block(8192, 'b');
        // Exactly one full block, the largest content that is handed out without a copy.
        data->Write(0, block.size(), block.data());
        void* first = nullptr;
        ASSERT_TRUE(data->LockContents(first));
        // The address is kept only for comparison. After the unlock it must not be read through.
        data->UnlockContents(first);
        void* again = nullptr;
        ASSERT_TRUE(data->LockContents(again));
        EXPECT_EQ(first, again) << "one block is handed out as it is";
        EXPECT_EQ(block, std::string(static_cast<char*>(again), block.size()));
        data->UnlockContents(again);

        // One byte more makes the size 8193, so the content no longer lies in one block and
        // LockContents has to join the pieces.
        data->Write(8192, 1, "c");
        void* copy = nullptr;
        ASSERT_TRUE(data->LockContents(copy));
        EXPECT_NE(first, copy);
        EXPECT_EQ(block + "c", std::string(static_cast<char*>(copy), 8193));
        // This pointer is not block 0, so unlocking also frees the joined copy.
        data->UnlockContents(copy);
    }

    TEST(MultiBlocksMemoryFileDataTest, ClonesKeepHolesAndShrinkingForgetsTheCutBytes)
    {
        Ref<MultiBlocksMemoryFileData> data(NewSharedObject<MultiBlocksMemoryFileData>(kMemFile, 4096u));
        data->Write(0, 4, "head");
        // Starts at offset 10 of block 3 and leaves blocks 1 and 2 as holes, so two of the four
        // blocks hold memory, in the original and in the clone.
        data->Write(3 * 4096 + 10, 4, "tail");
        Ref<MemoryFileData> copy(data->Clone());
        EXPECT_EQ(data->GetSize(), copy->GetSize());
        EXPECT_EQ(2u, static_cast<MultiBlocksMemoryFileData*>(copy.data)->GetAllocatedBlockCount());
        EXPECT_EQ(ReadAll(*data.data), ReadAll(*copy.data));
        data->Write(0, 4, "HEAD");
        char out[4];
        copy->Read(0, 4, out);
        EXPECT_EQ("head", std::string(out, 4)) << "the clone is independent";

        // Shrink into the first block, then grow again: the cut bytes do not come back.
        data->SetLength(2);
        // Only block 0 is kept for a length of 2, and its bytes from 2 onwards are cleared.
        EXPECT_EQ(1u, data->GetAllocatedBlockCount());
        data->SetLength(4 * 4096);
        // "AD" from "HEAD" would show up here if the shrink had not cleared it; "tail" went with
        // its block.
        EXPECT_EQ(std::string("HE") + std::string(4 * 4096 - 2, '\0'), ReadAll(*data.data));
    }

    TEST(MultiBlocksMemoryFileDataTest, ReadersAndAWriterAtOnce)
    {
        // A block of 1024 and chunks of 1000 do not line up, so most writes cross a block edge and
        // readers often join two blocks.
        Ref<MultiBlocksMemoryFileData> data(NewSharedObject<MultiBlocksMemoryFileData>(kMemFile, 1024u));
        const std::string chunk(1000, 'z');
        std::atomic<bool> done { false };
        std::atomic<int> bad { 0 };
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
        {
            readers.emplace_back([&] {
                std::vector<char> out(1000);
                while (!done.load())
                {
                    // GetSize and Read take the lock separately. The range stays valid in between
                    // because the data only grows in this test.
                    const std::uint64_t size = data->GetSize();
                    if (size < 1000)
                        continue;
                    const std::uint64_t count = data->Read(size - 1000, 1000, out.data());
                    // The size moves only after the bytes are stored, under the same lock, so the
                    // last 1000 bytes must all be 'z'. A zero here would mean a reader saw a
                    // half-done write.
                    if (count != 1000 || std::string(out.data(), 1000) != chunk)
                        ++bad;
                }
            });
        }
        // Asking for the size and then writing there is a sound way to append only because this is
        // the one writing thread.
        for (int i = 0; i < 500; ++i)
            data->Write(data->GetSize(), chunk.size(), chunk.data());
        done.store(true);
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(0, bad.load());
        EXPECT_EQ(500000u, data->GetSize());
    }

    // ------------------------------------------------------------------------------------------
    // Ring buffer

    TEST(RingBufferMemoryFileDataTest, StreamsInOrderWithoutBlocking)
    {
        Ref<RingBufferMemoryFileData> ring(NewSharedObject<RingBufferMemoryFileData>(kMemFile));
        EXPECT_EQ(0u, ring->GetSize());
        std::string bytes(40000, '\0');
        // Multiplying by 13 runs through all 256 byte values before repeating, so misplaced bytes
        // are likely to show.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 13);
        EXPECT_EQ(bytes.size(), ring->Write(12345, bytes.size(), bytes.data())) << "the position is not used";
        EXPECT_EQ(32768u, ring->GetSize()) << "only full blocks are readable before the end";
        std::string out(40000, '\0');
        EXPECT_EQ(32768u, ring->Read(0, out.size(), &out[0])) << "not blocking: what is there";
        ring->FinishWriting();
        EXPECT_EQ(40000u, ring->GetSize());
        // The final 7232 bytes were in the writer's current block until FinishWriting queued it.
        // The request for 10000 ends there.
        EXPECT_EQ(7232u, ring->Read(32768, 10000, &out[32768]));
        EXPECT_EQ(bytes, out);
        EXPECT_EQ(0u, ring->Write(0, 4, "late")) << "writes after the end are refused";

        ring->DiscardBefore(32768);
        EXPECT_EQ(0u, ring->Read(0, 10, &out[0])) << "discarded data is gone";
        // Positions stay those of the whole stream after a discard, so the second block is still
        // read at 32768.
        EXPECT_EQ(10u, ring->Read(32768, 10, &out[0]));
        EXPECT_EQ(0u, ring->Read(40000, 0, &out[0]));

        void* contents = nullptr;
        EXPECT_FALSE(ring->LockContents(contents));
        EXPECT_EQ(nullptr, ring->Clone());
    }

    TEST(RingBufferMemoryFileDataTest, BoundedWriterWaitsForTheReader)
    {
        Ref<RingBufferMemoryFileData> ring(NewSharedObject<RingBufferMemoryFileData>(kMemFile));
        // Both settings are made before the writer starts; with growth still on, it would never
        // have to wait.
        ring->SetBlocking(true);
        ring->SetGrowPastMaximum(false);
        const size_t block = RingBufferMemoryFileData::kBlockSize;
        const std::string bytes(6 * block, 'r');
        std::atomic<std::uint64_t> written { 0 };
        std::thread writer([&] {
            // Stored only when Write returns, so a value of 0 in the main thread shows that the
            // writer is still inside the call.
            written.store(ring->Write(0, bytes.size(), bytes.data()));
            ring->FinishWriting();
        });

        // The writer fills the four allowed blocks and waits.
        while (ring->GetSize() < 4 * block)
            std::this_thread::yield();
        // Gives the writer time to go past four blocks if the limit did not hold.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(4 * block, ring->GetSize());
        EXPECT_EQ(0u, written.load());
        EXPECT_EQ(4u, ring->GetAllocatedBlockCount());

        // The reader consumes everything, giving blocks back as it goes.
        std::string out(bytes.size(), '\0');
        std::uint64_t position = 0;
        while (position < bytes.size())
        {
            // Asks for one block at most. While the writer has not caught up, Read waits instead
            // of returning 0, which the assertion below relies on.
            const std::uint64_t count = ring->Read(position, block, &out[position]);
            ASSERT_GT(count, 0u);
            position += count;
            // Discards only what has been copied. Each block given back lets the waiting writer
            // fill one more, so six blocks pass through four.
            ring->DiscardBefore(position);
        }
        writer.join();
        EXPECT_EQ(bytes.size(), written.load());
        EXPECT_EQ(bytes, out);
        EXPECT_EQ(4u, ring->GetAllocatedBlockCount()) << "blocks are reused, never more than the maximum";

        // A blocked writer returns short when blocking is turned off.
        Ref<RingBufferMemoryFileData> stuck(NewSharedObject<RingBufferMemoryFileData>(kMemFile));
        stuck->SetBlocking(true);
        stuck->SetGrowPastMaximum(false);
        // Starts at 1, a count this write cannot return, so the result must come from the thread.
        std::atomic<std::uint64_t> stuckWritten { 1 };
        std::thread stuckWriter([&] { stuckWritten.store(stuck->Write(0, bytes.size(), bytes.data())); });
        while (stuck->GetSize() < 4 * block)
            std::this_thread::yield();
        stuck->SetBlocking(false);
        stuckWriter.join();
        // Four blocks were filled before the wait, and the write ends with that count when no
        // fifth can be had.
        EXPECT_EQ(4 * block, stuckWritten.load());

        // A raised maximum lets it grow further.
        stuck->SetMaximumBlocks(6);
        // The lower value is ignored and the limit stays 6. The four old blocks are still queued
        // and the pool is empty, so the next write needs two new ones, which a limit of 2 or 4
        // would refuse.
        stuck->SetMaximumBlocks(2);
        EXPECT_EQ(2 * block, stuck->Write(0, 2 * block, bytes.data()));
        EXPECT_EQ(6u, stuck->GetAllocatedBlockCount());
    }

    TEST(RingBufferMemoryFileDataTest, ABlockedReaderGetsWhatIsLeftAtTheEnd)
    {
        Ref<RingBufferMemoryFileData> ring(NewSharedObject<RingBufferMemoryFileData>(kMemFile));
        ring->SetBlocking(true);
        std::string out(100, '\0');
        std::atomic<std::uint64_t> got { 1 };
        std::thread reader([&] { got.store(ring->Read(0, out.size(), &out[0])); });
        // Lets the reader reach its wait first. The result is the same if it starts late.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ring->Write(0, 10, "0123456789");
        // Ten bytes do not fill a block, so they become readable only here. The reader copies
        // them, finds the stream finished at position 10 and returns short of the 100 it asked
        // for.
        ring->FinishWriting();
        reader.join();
        EXPECT_EQ(10u, got.load());
        EXPECT_EQ("0123456789", out.substr(0, 10));

        // A reader waiting for data that never comes returns once blocking is turned off.
        Ref<RingBufferMemoryFileData> idle(NewSharedObject<RingBufferMemoryFileData>(kMemFile));
        idle->SetBlocking(true);
        std::atomic<std::uint64_t> idleGot { 1 };
        std::thread idleReader([&] { idleGot.store(idle->Read(0, 10, &out[0])); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Nothing was written and the stream is not finished, so turning blocking off is the only
        // thing that ends this read.
        idle->SetBlocking(false);
        idleReader.join();
        EXPECT_EQ(0u, idleGot.load());
    }
}
