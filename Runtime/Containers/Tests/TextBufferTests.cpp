/*
 * Checks the text and byte buffers that live in labelled memory: UTF-16 strings, chunked text,
 * growable buffers and blocks that carry their label, along with reads of managed strings. A
 * managed string is faked by a record whose address is passed as the string pointer, and an
 * installed callback casts it back, so the conversions run without a scripting runtime. That
 * callback is global state, so whoever changes it puts the previous one back. Ownership is checked
 * through a RecordingAllocator, whose live block count must be zero once the objects have released
 * their memory.
 */
#include "Runtime/Containers/ChunkedStringBuffer.h"
#include "Runtime/Containers/GrowableBuffer.h"
#include "Runtime/Containers/LabelledBlock.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Containers/Tests/RecordingAllocator.h"
#include "Runtime/Containers/UTF16String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Stands in for the scripting bridge: a "managed string" is this record.
    struct FakeManagedString
    {
        std::vector<uint16_t> units;
    };

    // Undoes the cast made by AsManaged. The result points into the record's vector, so it holds
    // only while the record lives and its units are not reallocated.
    ScriptingStringChars FakeGetChars(ScriptingStringPtr string)
    {
        FakeManagedString* fake = reinterpret_cast<FakeManagedString*>(string);
        return ScriptingStringChars{ fake->units.data(), (int32_t)fake->units.size() };
    }

    // Installs the fake callback for the length of one test.
    class ManagedStrings : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Must be read before the replacement below, or the fixture would save its own
            // callback and leave it installed for later tests.
            m_Previous = GetScriptingStringGetChars();
            SetScriptingStringGetChars(&FakeGetChars);
        }
        // gtest runs this even when a fatal assertion has left the test body early, so the restore
        // is not skipped.
        void TearDown() override { SetScriptingStringGetChars(m_Previous); }

        static ScriptingStringPtr AsManaged(FakeManagedString& fake) { return reinterpret_cast<ScriptingStringPtr>(&fake); }

    private:
        ScriptingStringGetCharsFunction m_Previous = nullptr;
    };
}

TEST(UTF16StringTest, FromUTF8OwnsAConvertedBlock)
{
    RecordingAllocator recorder;
    {
        UTF16String text("h\xC3\xA9llo", recorder.GetLabel()); // "héllo": 6 bytes, 5 units
        EXPECT_TRUE(text.OwnsMemory());
        ASSERT_EQ(5, text.GetLength());
        EXPECT_EQ((std::vector<uint16_t>{ 'h', 0xE9, 'l', 'l', 'o' }), std::vector<uint16_t>(text.text, text.text + 5));
        ASSERT_EQ(1u, recorder.Requests().size());
        // The size comes from the 6 input bytes, not from the 5 units they turn into: 12 bytes are
        // requested and 10 are filled.
        EXPECT_EQ(12u, recorder.Requests()[0].size); // 2 x byte length
        EXPECT_EQ(16u, recorder.Requests()[0].alignment);

        UTF16String copy(text, recorder.GetLabel());
        EXPECT_TRUE(copy.OwnsMemory());
        EXPECT_NE(text.text, copy.text);
        EXPECT_EQ(5, copy.GetLength());

        UTF16String assigned(recorder.GetLabel());
        assigned = text;
        // The second unit is the single 0xE9 made from the two bytes C3 A9.
        EXPECT_EQ(0xE9, assigned.text[1]);
    }
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST(UTF16StringTest, FromEngineStringKeepsEmbeddedZeros)
{
    // The length is given explicitly because a scan for the terminator would stop at the embedded
    // zero and find only one character.
    core::string source("a\0b", 3, kMemString);
    UTF16String text(source, kMemUTF16String);
    ASSERT_EQ(3, text.GetLength());
    EXPECT_EQ(0, text.text[1]);
    EXPECT_EQ('b', text.text[2]);
    EXPECT_EQ(kMemUTF16String.identifier, text.GetMemoryLabel().identifier);
}

TEST(UTF16StringTest, EmptyTextHasNoBlock)
{
    // The text uses a built-in label that no recorder watches, so the manager's own count for this
    // thread is used.
    ThreadAllocationCounter counter;
    UTF16String text("", kMemUTF16String);
    EXPECT_FALSE(text.OwnsMemory());
    EXPECT_EQ(nullptr, text.text);
    EXPECT_EQ(0, text.GetLength());
    EXPECT_EQ(0u, counter.Count());
}

TEST(UTF16StringTest, MalformedUTF8GivesAnEmptyText)
{
    // C0 80 is an overlong encoding of zero, which UTF-8 forbids. The valid "ab" in front of it is
    // dropped too, so no partial text results.
    UTF16String text("ab\xC0\x80", kMemUTF16String);
    EXPECT_EQ(0, text.GetLength());
}

TEST_F(ManagedStrings, UTF16StringPointsAtManagedCharacters)
{
    FakeManagedString managed{ { 'n', 'a', 'm', 'e' } };
    // The text borrows the record's units, so the record has to outlive it.
    UTF16String text(AsManaged(managed));
    EXPECT_FALSE(text.OwnsMemory());
    EXPECT_EQ(managed.units.data(), text.text);
    EXPECT_EQ(4, text.GetLength());

    // The fake callback reads through its argument, so null has to be answered before the callback
    // is reached.
    UTF16String none(static_cast<ScriptingStringPtr>(nullptr));
    EXPECT_EQ(0, none.GetLength());
}

TEST_F(ManagedStrings, ConversionToEngineString)
{
    // One unit for each of three UTF-8 lengths: 'a' takes 1 byte, U+00E9 takes 2 and U+20AC takes
    // 3, six bytes in all.
    FakeManagedString managed{ { 'a', 0xE9, 0x20AC } };
    core::string text = ScriptingStringToCoreString(AsManaged(managed));
    EXPECT_EQ(std::string("a\xC3\xA9\xE2\x82\xAC"), std::string(text.c_str()));
    EXPECT_TRUE(ScriptingStringToCoreString(nullptr).empty());
}

TEST_F(ManagedStrings, ConversionUsesTheStackBelow500Units)
{
    // Below 500 units only the result string allocates; from 500 on a temporary block is taken too.
    struct Case { int units; uint64_t allocations; };
    const Case cases[] = { { 499, 1 }, { 500, 2 } };
    for (const Case& c : cases)
    {
        FakeManagedString managed{ std::vector<uint16_t>((size_t)c.units, (uint16_t)'q') };
        // Read directly before and after the conversion, so that building the record does not
        // count.
        uint64_t before = MemoryManager::GetThreadAllocationCount();
        core::string text = ScriptingStringToCoreString(AsManaged(managed));
        uint64_t after = MemoryManager::GetThreadAllocationCount();
        // Each 'q' is one byte in UTF-8, so the byte size equals the unit count.
        EXPECT_EQ((size_t)c.units, text.size()) << c.units;
        EXPECT_EQ(c.allocations, after - before) << c.units;
    }
}

TEST(ScriptingStringAccessTest, WithoutABridgeManagedStringsReadEmpty)
{
    // This test runs outside the fixture, so it saves and restores the callback itself. A failing
    // EXPECT does not leave the test, so the restore is still reached.
    ScriptingStringGetCharsFunction previous = GetScriptingStringGetChars();
    SetScriptingStringGetChars(nullptr);
    FakeManagedString managed{ { 'x' } };
    ScriptingStringChars chars = ScriptingStringGetChars(reinterpret_cast<ScriptingStringPtr>(&managed));
    EXPECT_EQ(0, chars.length);
    SetScriptingStringGetChars(previous);
}

TEST(ChunkedStringBufferTest, FillsChunksAndJoins)
{
    RecordingAllocator recorder;
    {
        ChunkedStringBuffer buffer(recorder.GetLabel(), 8);
        buffer.Append("0123456789");   // one full chunk and 2 bytes of the next
        buffer.AppendBytes("abcdefgh", 8);
        buffer.AppendInt(-42);
        // Larger than the signed 32-bit maximum, 2147483647, so formatting it as an int would give
        // a different text.
        buffer.AppendUnsigned(4000000000u);
        buffer.AppendBytes("", 0);

        const std::string expected = "0123456789abcdefgh-424000000000";
        EXPECT_EQ(expected.size(), buffer.GetSize());
        // The pieces add up to 10 + 8 + 3 + 10 = 31 characters: three full chunks, the 24 counted
        // as completed, and 7 in the open one.
        EXPECT_EQ(4u, buffer.GetChunks().size());
        EXPECT_EQ(24u, buffer.GetInfo().completedLength);
        EXPECT_EQ(8u, buffer.GetInfo().chunkSize);
        // Four chunk blocks of the chunk size (the rest are the chunk list's own growth).
        int chunkBlocks = 0;
        for (const RecordingAllocator::Request& request : recorder.Requests())
            chunkBlocks += request.size == 8 && request.alignment == 16;
        EXPECT_EQ(4, chunkBlocks);

        core::string joined = buffer.Join();
        EXPECT_EQ(expected, std::string(joined.c_str()));
        EXPECT_EQ(recorder.GetLabel().identifier, joined.get_memory_label().identifier);
    }
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST(GrowableBufferTest, CopyTakesTheSourceCapacityAndUsedBytes)
{
    RecordingAllocator recorder;
    {
        GrowableBuffer buffer(recorder.GetLabel());
        // The sizes leave out the literals' terminators, so the two pieces join to 8 + 9 = 17
        // bytes.
        buffer.Append("recorded", 8);
        buffer.Append(" commands", 9);
        buffer.SetUserWord(77);
        EXPECT_EQ(17u, buffer.GetSize());
        // Growth may leave spare room, so only a lower bound is checked.
        EXPECT_GE(buffer.GetCapacity(), 17u);
        EXPECT_EQ(64u, recorder.Requests().back().alignment);

        GrowableBuffer copy(buffer);
        EXPECT_EQ(buffer.GetCapacity(), copy.GetCapacity());
        EXPECT_EQ(17u, copy.GetSize());
        EXPECT_EQ(77u, copy.GetUserWord());
        EXPECT_NE(buffer.GetData(), copy.GetData());
        EXPECT_EQ(0, memcmp(copy.GetData(), "recorded commands", 17));
        // The latest request is the copy's block, and it is sized by the source's capacity, not by
        // the 17 used bytes.
        EXPECT_EQ(buffer.GetCapacity(), recorder.Requests().back().size);

        // A buffer that was never written to has no block, and copying it must not create one.
        GrowableBuffer empty(recorder.GetLabel());
        GrowableBuffer emptyCopy(empty);
        EXPECT_EQ(nullptr, emptyCopy.GetData());
    }
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST(LabelledBlockTest, FreeUsesTheStoredLabel)
{
    RecordingAllocator recorder;
    LabelledBlock block(MallocWithLabel(32, 16, recorder.GetLabel()), recorder.GetLabel());
    // Holds the same pair as the block above, with the label given first.
    LabelFirstBlock other(recorder.GetLabel(), MallocWithLabel(8, 16, recorder.GetLabel()));
    EXPECT_EQ(2u, recorder.LiveBlocks());
    block.Free();
    other.Free();
    // The cleared pointer is what tells the second Free below that the block is gone.
    EXPECT_EQ(nullptr, block.ptr);
    EXPECT_EQ(0u, recorder.LiveBlocks());
    block.Free(); // nothing left to free
    EXPECT_EQ(2u, recorder.Frees().size());
}
