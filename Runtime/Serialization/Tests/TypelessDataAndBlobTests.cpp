// Raw byte blocks, streaming info and offset-pointer blobs.

#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace SerializationTests;

namespace
{
    // Test struct whose transferred layout is an optional lead byte, a typeless block and a
    // trailing int. The trailing int shows whether the reader ended up at the right place after
    // the block and its padding.
    struct Raw
    {
        DECLARE_SERIALIZE_NO_PPTR(Raw)
        uint8_t lead = 0;
        dynamic_array<uint8_t> bytes;
        int32_t after = 0;
        // Never transferred itself. It decides whether lead is part of the data, and since binary
        // data carries no field names, writer and binary reader must agree on it. Clearing it
        // moves the block from offset 1 to offset 0.
        bool withLead = true;
    };
    template<class TransferFunction>
    void Raw::Transfer(TransferFunction& transfer)
    {
        if (withLead)
            TRANSFER(lead);
        // The block's serialized name is given by hand, so tree lookups must use "m_Bytes" and not
        // the member name.
        transfer.TransferTypeless(bytes, "m_Bytes");
        TRANSFER(after);
    }

    struct RawAbsent
    {
        // Reports the type name "Raw" on purpose of the tree tests: data written from this struct
        // then looks like a Raw that was stored without its lead and block.
        DECLARE_SERIALIZE_NO_PPTR(Raw)
        int32_t after = 0;
    };
    template<class TransferFunction>
    void RawAbsent::Transfer(TransferFunction& transfer)
    {
        TRANSFER(after);
    }

    // Fills the block with 0xA0, 0xA1 and so on, so data bytes can't be mistaken for zero padding.
    // The value of after has four different bytes, which makes the byte order visible: it is
    // written as 4, 3, 2, 1.
    Raw MakeRaw(size_t count, bool withLead)
    {
        Raw raw;
        raw.withLead = withLead;
        raw.lead = 0x77;
        for (size_t i = 0; i < count; ++i)
            raw.bytes.push_back((uint8_t)(0xA0 + i));
        raw.after = 0x01020304;
        return raw;
    }
}

TEST(TypelessData, ExactLayoutIsCountBytesAndPadding)
{
    Raw five = MakeRaw(5, false);
    // 4 count bytes plus 5 data bytes end at offset 9, so 3 zeros bring the trailing int to offset
    // 12.
    EXPECT_EQ(Write(five), Bytes({ 5, 0, 0, 0, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0, 0, 4, 3, 2, 1 }));
    Raw none = MakeRaw(0, false);
    EXPECT_EQ(Write(none), Bytes({ 0, 0, 0, 0, 4, 3, 2, 1 }));

    // The count starts at 1 modulo 4: an empty block is still followed by 3 padding bytes.
    Raw shifted = MakeRaw(0, true);
    std::vector<uint8_t> bytes = Write(shifted);
    EXPECT_EQ(bytes, Bytes({ 0x77, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1 }));
    Raw back;
    // Old content in the target proves that reading an empty block clears the array instead of
    // leaving it alone. The default withLead of true matches how the bytes were written.
    back.bytes.push_back(9);
    EXPECT_EQ(ReadBinary(back, bytes), bytes.size());
    EXPECT_TRUE(back.bytes.empty());
    EXPECT_EQ(back.after, 0x01020304);
}

TEST(TypelessData, TreeNodeAndConvertingRead)
{
    Raw raw = MakeRaw(6, true);
    std::shared_ptr<TypeTree> tree = BuildTree(raw, "Raw");
    TypeTreeIterator node = tree->Root().FindByPath("m_Bytes");
    ASSERT_FALSE(node.IsNull());
    EXPECT_STREQ(node.Type(), "TypelessData");
    EXPECT_TRUE(node.GetNode()->IsArray());
    // The length differs per object, so the node has no fixed size and holds -1.
    EXPECT_EQ(node.GetNode()->m_ByteSize, -1);
    // This is kTransferMetaAlignAfter, the flag behind the padding that follows the block.
    EXPECT_EQ(node.GetNode()->m_MetaFlag, 0x4000u);
    EXPECT_STREQ(node.Children().Name(), "size");
    EXPECT_STREQ(node.Children().Next().Name(), "data");
    EXPECT_STREQ(node.Children().Next().Type(), "UInt8");
    EXPECT_EQ(node.Children().Next().GetNode()->m_ByteSize, 1);

    std::vector<uint8_t> bytes = Write(raw);
    Raw back;
    ReadTypeTree(back, *tree, bytes, "Raw");
    ASSERT_EQ(back.bytes.size(), 6u);
    // With 6 bytes starting at 0xA0 the last one is 0xA5. Here the block starts at offset 1 and
    // ends at 11, so one padding byte precedes after.
    EXPECT_EQ(back.bytes[5], 0xA5);
    EXPECT_EQ(back.after, 0x01020304);

    // Stored without the block: the count reads as 0 and nothing is read.
    RawAbsent absent;
    // Differs from the default of 0, so finding 5 in the target later shows that after was really
    // read from the data.
    absent.after = 5;
    std::shared_ptr<TypeTree> absentTree = BuildTree(absent, "Raw");
    Raw missing;
    missing.bytes.push_back(1);
    ReadTypeTree(missing, *absentTree, Write(absent), "Raw");
    EXPECT_TRUE(missing.bytes.empty());
    EXPECT_EQ(missing.after, 5);
}

TEST(TypelessData, CountsLargerThanTheBytesLeftAreRefused)
{
    Raw raw = MakeRaw(4, false);
    std::vector<uint8_t> bytes = Write(raw);
    // Overwrites the top byte of the little-endian count: 4 becomes 0x7F000004, or 2130706436,
    // while only 8 bytes follow it.
    bytes[3] = 0x7F;
    std::shared_ptr<TypeTree> tree = BuildTree(raw, "Raw");
    {
        LogCapture log;
        Raw back;
        ReadBinary(back, bytes);
        EXPECT_TRUE(back.bytes.empty());
        EXPECT_GE(log.Count(kLogTypeError), 1u);
    }
    {
        // A fresh log for the converting reader, so its error is counted apart from the one the
        // binary reader reported.
        LogCapture log;
        Raw back;
        ReadTypeTree(back, *tree, bytes, "Raw");
        EXPECT_TRUE(back.bytes.empty());
        EXPECT_GE(log.Count(kLogTypeError), 1u);
    }
}

TEST(StreamingInfo, ExactLayoutAndTree)
{
    StreamingInfo empty;
    empty.offset = 16;
    empty.size = 32;
    // Two 4-byte numbers and the 4-byte length of an empty path make 12 bytes, which needs no
    // padding.
    EXPECT_EQ(Write(empty), Bytes({ 16, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0 }));
    StreamingInfo ab;
    ab.path = "ab";
    EXPECT_EQ(Write(ab).size(), 16u);
    // The path "ab" ends at offset 14 and is padded to 16.
    EXPECT_EQ(Write(ab), Bytes({ 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0 }));

    std::shared_ptr<TypeTree> tree = BuildTree(ab, "StreamingInfo");
    EXPECT_STREQ(tree->Root().FindByPath("offset").Type(), "unsigned int");
    EXPECT_STREQ(tree->Root().FindByPath("size").Type(), "unsigned int");
    EXPECT_STREQ(tree->Root().FindByPath("path").Type(), "string");
    StreamingInfo back;
    ReadBinary(back, Write(ab));
    EXPECT_STREQ(back.path.c_str(), "ab");
}

namespace
{
    // Blob root with a single offset pointer. count is handed over only as the array's length and
    // takes no room in the blob, so the root is just one pointer wide.
    struct IntsRoot
    {
        static constexpr size_t kBlobAlignment = 8;
        int32_t* values = nullptr;
        uint32_t count = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferOffsetArray(values, count, "values");
        }
    };

    // Two offset pointers side by side, used to check how the second one is stored when it is null
    // or has the same content as the first.
    struct Pair
    {
        static constexpr size_t kBlobAlignment = 8;
        int32_t* first = nullptr;
        uint32_t firstCount = 0;
        int32_t* second = nullptr;
        uint32_t secondCount = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferOffsetArray(first, firstCount, "first");
            transfer.TransferOffsetArray(second, secondCount, "second");
        }
    };

    // Returns the stored offset as it is, which is relative to the pointer's own position: the
    // target lies at the result plus at. The caller must make sure that at + width lies inside the
    // blob. memcpy is used because the byte array gives no typed int to read through.
    int64_t ReadPointer(const dynamic_array<uint8_t>& blob, size_t at, size_t width)
    {
        if (width == 8)
        {
            int64_t v;
            memcpy(&v, blob.data() + at, 8);
            return v;
        }
        // Any width other than 8 is read as 4 bytes and sign-extended to 64 bits.
        int32_t v;
        memcpy(&v, blob.data() + at, 4);
        return v;
    }
}

TEST(BlobWrite, RootWithAnOffsetPointerToFourInts)
{
    int32_t ints[4] = { 10, 20, 30, 40 };
    IntsRoot root;
    root.values = ints;
    root.count = 4;
    dynamic_array<uint8_t> blob(kMemSerialization);
    BlobWrite writer(blob, 0, kTransferTargetPlatformSelf);
    EXPECT_TRUE(writer.Uses64BitPointers());
    writer.TransferStruct(root);
    // Depth 0 means that each block opened during the transfer was closed again.
    EXPECT_EQ(writer.GetBlockDepth(), 0u);
    // Root block [0, 8), the ints' block at the blob size (8) rounded up to 4.
    ASSERT_EQ(blob.size(), 24u);
    EXPECT_EQ(ReadPointer(blob, 0, 8), 8);
    int32_t third;
    memcpy(&third, blob.data() + 8 + 2 * 4, 4);
    EXPECT_EQ(third, 30);

    IntsRoot empty;
    dynamic_array<uint8_t> nullBlob(kMemSerialization);
    BlobWrite nullWriter(nullBlob, 0, kTransferTargetPlatformSelf);
    nullWriter.TransferStruct(empty);
    // A null pointer adds no target block, so only the root's 8 bytes remain.
    ASSERT_EQ(nullBlob.size(), 8u);
    EXPECT_EQ(ReadPointer(nullBlob, 0, 8), 0) << "a null pointer holds 0";
}

TEST(BlobWrite, PointerWidthFollowsTheTargetPlatform)
{
    EXPECT_TRUE(BlobUses64BitPointers(-2));
    EXPECT_TRUE(BlobUses64BitPointers(19));
    EXPECT_TRUE(BlobUses64BitPointers(24));
    EXPECT_TRUE(BlobUses64BitPointers(25));
    EXPECT_FALSE(BlobUses64BitPointers(9));

    int32_t ints[2] = { 1, 2 };
    Pair pair;
    // second stays null with a count of 0, which covers the null case at the narrow width as well.
    pair.first = ints;
    pair.firstCount = 2;
    dynamic_array<uint8_t> blob(kMemSerialization);
    BlobWrite writer(blob, 0, 9);
    EXPECT_EQ(writer.GetPointerSize(), 4u);
    writer.TransferStruct(pair);
    // Root 8 bytes (two 4-byte pointers), then the two ints.
    ASSERT_EQ(blob.size(), 16u);
    // The pointer at 0 holds 8, so its target starts right behind the root. The null one at 4
    // holds 0.
    EXPECT_EQ(ReadPointer(blob, 0, 4), 8);
    EXPECT_EQ(ReadPointer(blob, 4, 4), 0);
}

TEST(BlobWrite, DuplicateTargetsAreDroppedOnlyWithDeduplication)
{
    int32_t a[2] = { 7, 8 };
    // A separate array with equal content: only a comparison of the bytes, not of the addresses,
    // can find the duplicate.
    int32_t b[2] = { 7, 8 };
    Pair pair;
    pair.first = a;
    pair.firstCount = 2;
    pair.second = b;
    pair.secondCount = 2;

    dynamic_array<uint8_t> plain(kMemSerialization);
    BlobWrite plainWriter(plain, 0, kTransferTargetPlatformSelf);
    plainWriter.TransferStruct(pair);
    EXPECT_EQ(plain.size(), 32u);
    // The root takes 16 bytes, the first array [16, 24) and the second [24, 32). The pointer at
    // offset 8 therefore holds 24 - 8 = 16.
    EXPECT_EQ(ReadPointer(plain, 8, 8), 24 - 8);

    dynamic_array<uint8_t> reduced(kMemSerialization);
    BlobWrite reducingWriter(reduced, 0, kTransferTargetPlatformSelf);
    // Has to be set before the transfer, since the target blocks are written during it.
    reducingWriter.SetReduceCopy(true);
    reducingWriter.TransferStruct(pair);
    EXPECT_EQ(reduced.size(), 24u);
    // The second pointer now points at the first copy.
    EXPECT_EQ(8 + ReadPointer(reduced, 8, 8), 16);
    // Both pointers reach offset 16 but hold different values, 16 and 8, because each counts from
    // its own position.
    EXPECT_EQ(ReadPointer(reduced, 0, 8), 16);
}
