/*
 * Checks that common names resolve to addresses inside one fixed buffer and that other
 * ConstantString texts live in reference-counted blocks. Tests on the CommonStrings fixture rely
 * on the global table, while the buffer and bucket tests read the buffer directly or build a table
 * of their own. Pointer comparisons show that text is shared rather than copied, and the recording
 * allocator and the thread counter show what was allocated and freed.
 */
#include "Runtime/Containers/CommonStringTable.h"
#include "Runtime/Containers/ConstantString.h"
#include "Runtime/Containers/Tests/RecordingAllocator.h"
#include "Runtime/Utilities/FNV1aHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // The common-string table exists once start-up ran its node; tests that run without it
    // create it here and remove it again.
    class CommonStrings : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Remembering whether the table was absent keeps TearDown from destroying one that
            // start-up made.
            m_Created = GetCommonStringTable() == nullptr;
            if (m_Created)
                CommonStringTable::StaticInitialize(nullptr);
        }
        void TearDown() override
        {
            if (m_Created)
                CommonStringTable::StaticDestroy(nullptr);
        }

    private:
        bool m_Created = false;
    };
}

// Byte offsets inside the common-string buffer are written into serialized type trees.
TEST(CommonStringBuffer, OffsetsOfTheFileFormat)
{
    struct Case
    {
        size_t offset;
        const char* text;
    };
    const Case cases[] = {
        { 0, "AABB" },
        { 5, "AnimationClip" },
        { 49, "Array" },
        { 55, "Base" },
        { 222, "int" },
        { 490, "m_Script" },
        { 840, "string" },
        { 1051, "Type*" },
        { 1093, "m_CorrespondingSourceObject" },
        { 1121, "" },
    };
    const char* begin = GetCommonStringBufferBegin();
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, begin + c.offset) << "offset " << c.offset;

    // Every text is followed by exactly one zero byte, and the buffer ends with the empty one.
    EXPECT_EQ(1122u, GetCommonStringBufferSize());
    // The last name starts at 1093 and has 27 characters, so its zero byte is at 1120; the empty
    // string's own zero at 1121 completes the 1122 bytes.
    EXPECT_EQ(begin + 1121, GetEmptyCommonString());
    EXPECT_EQ(0, begin[1120]);
    EXPECT_EQ('t', begin[1119]);
    // Counting zero bytes counts texts, so a doubled terminator anywhere would raise the sum.
    size_t texts = 0;
    for (size_t i = 0; i < GetCommonStringBufferSize(); ++i)
        texts += begin[i] == 0;
    EXPECT_EQ(106u, texts); // 105 names and the empty string
}

TEST_F(CommonStrings, FindReturnsTheBuffersCopy)
{
    CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(nullptr, table);
    const char* begin = GetCommonStringBufferBegin();
    // Searching from a local array means that a result inside the buffer proves a match by
    // content, not by address.
    char name[32];
    strcpy(name, "m_Script");
    EXPECT_EQ(begin + 490, table->Find(name));
    strcpy(name, "Type*");
    EXPECT_EQ(begin + 1051, table->Find(name));
    strcpy(name, "");
    EXPECT_EQ(begin + 1121, table->Find(name));
    EXPECT_EQ(nullptr, table->Find("m_NotACommonName"));
    EXPECT_EQ(nullptr, table->Find("m_name")); // case matters
    EXPECT_EQ(nullptr, table->Find(nullptr));
}

TEST_F(CommonStrings, FindOfAPointerIntoTheBufferIsReturnedUnchanged)
{
    // "BB" is the tail of "AABB", not a name of the table: a lookup by hash would miss it.
    const char* inside = GetCommonStringBufferBegin() + 2;
    EXPECT_EQ(inside, GetCommonStringTable()->Find(inside));
}

TEST(CommonStringTableBuckets, EveryTextInItsFnvBucketAndShrunk)
{
    CommonStringTable table(kMemString);
    // With no bytes to mix in, the hash is the FNV-1a starting value.
    EXPECT_EQ(0x811C9DC5u, ComputeFNV1aHash("", 0));
    EXPECT_EQ(0xE40C292Cu, ComputeFNV1aHash("a", 1)); // published FNV-1a 32 value
    size_t total = 0;
    for (int b = 0; b < CommonStringTable::kBucketCount; ++b)
    {
        const dynamic_array<CommonStringTable::Entry>& bucket = table.GetBucket(b);
        EXPECT_EQ(bucket.size(), bucket.capacity()) << "bucket " << b;
        EXPECT_EQ(kMemString.identifier, bucket.get_memory_label().identifier);
        for (const CommonStringTable::Entry& entry : bucket)
        {
            EXPECT_EQ(entry.hash, ComputeFNV1aHash(entry.text, strlen(entry.text)));
            EXPECT_EQ((uint32_t)b, entry.hash % 21);
        }
        total += bucket.size();
    }
    // Equal to the zero bytes counted in the buffer, so the empty string has its entry too.
    EXPECT_EQ(106u, total);
}

TEST_F(CommonStrings, CommonNameIsUsedInPlaceAndCopiedForFree)
{
    // The counter starts before the first name exists, so it covers construction, copying and
    // assignment alike. A reference count of 0 goes with text that is used in place.
    ThreadAllocationCounter counter;
    ConstantString name("m_Name", kMemString);
    EXPECT_TRUE(name.IsCommonString());
    EXPECT_EQ(GetCommonStringBufferBegin() + 427, name.c_str());
    ConstantString copy(name);
    ConstantString assigned;
    assigned = name;
    EXPECT_EQ(name.c_str(), copy.c_str());
    EXPECT_EQ(name.c_str(), assigned.c_str());
    EXPECT_EQ(0, copy.GetReferenceCount());
    EXPECT_EQ(0u, counter.Count());
}

TEST_F(CommonStrings, OtherTextsShareOneCountedBlock)
{
    RecordingAllocator recorder;
    {
        ConstantString first("m_Length", recorder.GetLabel()); // eight characters, not common
        EXPECT_FALSE(first.IsCommonString());
        ASSERT_EQ(1u, recorder.Requests().size());
        // Eight characters and their zero byte take 9 of the 17 bytes, leaving 8 beyond the text.
        EXPECT_EQ(17u, recorder.Requests()[0].size);
        EXPECT_EQ(16u, recorder.Requests()[0].alignment);
        EXPECT_EQ(recorder.GetLabel().identifier, first.GetMemoryLabel().identifier);
        EXPECT_EQ(1, first.GetReferenceCount());

        ConstantString second(first);
        EXPECT_EQ(first.c_str(), second.c_str());
        EXPECT_EQ(2, first.GetReferenceCount());

        second.Release();
        EXPECT_EQ(1, first.GetReferenceCount());
        EXPECT_EQ(1u, recorder.LiveBlocks());

        first.Release();
        EXPECT_EQ(0u, recorder.LiveBlocks()) << "the last release frees the block under its label";
        EXPECT_EQ(0, recorder.ForeignFrees());
    }
    // Both destructors have run by now, and a second free would show here: after Release neither
    // name still holds the block.
    EXPECT_EQ(1u, recorder.Frees().size());
}

TEST_F(CommonStrings, EmptyResetAndReassign)
{
    ConstantString empty;
    EXPECT_EQ(GetEmptyCommonString(), empty.c_str());
    EXPECT_TRUE(empty.empty());

    RecordingAllocator recorder;
    ConstantString text("a private name", recorder.GetLabel());
    text.Reset();
    EXPECT_EQ(GetEmptyCommonString(), text.c_str());
    EXPECT_EQ(0u, recorder.LiveBlocks());

    // Reassigning from its own characters keeps them readable until the copy is made.
    text.assign("another private name", recorder.GetLabel());
    // Offset 8 skips "another ", so the source lies in the very block being replaced. One live
    // block afterwards shows that the old one was freed once its text had been copied.
    text.assign(text.c_str() + 8, recorder.GetLabel());
    EXPECT_STREQ("private name", text.c_str());
    EXPECT_EQ(1u, recorder.LiveBlocks());
    text.Reset();
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST_F(CommonStrings, CopiesAcrossThreadsKeepTheCount)
{
    ConstantString shared("a name shared by worker threads", kMemString);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&shared]() {
            for (int i = 0; i < 2000; ++i)
            {
                // Each pass takes two references and drops both at the end of the loop body, 16000
                // over the four threads. Lost updates would leave a final count other than 1.
                ConstantString local(shared);
                ConstantString other;
                other = local;
            }
        });
    }
    // The threads use shared by reference, so they must finish before it goes out of scope and
    // before its count is read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, shared.GetReferenceCount());
}
