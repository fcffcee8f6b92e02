/*
 * Checks how a StreamedResource is stored and read back: as plain binary, as big-endian data
 * converted through a type tree, and as a tree whose fields are found by name. The tests build on
 * Sample() and compare each reader's result with the size of its input, so a read that stops short
 * of the end fails even if the fields look right.
 */
#include "Runtime/File/StreamedResource.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

using namespace SerializationTests;

namespace
{
    // Every byte of the offset is different, so a swapped or shifted byte changes the value. The
    // path length is not a multiple of four, so the alignment after the string is exercised too.
    StreamedResource Sample()
    {
        StreamedResource resource;
        resource.m_Source = "archive:/CAB-1/CAB-1.resource";
        resource.m_Offset = 0x0102030405060708ull;
        resource.m_Size = 1234;
        return resource;
    }

    TEST(StreamedResourceTest, BinaryRoundTripAndLayout)
    {
        StreamedResource written = Sample();
        const std::vector<uint8_t> bytes = Write(written);
        // Length, 29 characters, 3 bytes of alignment, two 8-byte integers.
        ASSERT_EQ(4u + 29u + 3u + 8u + 8u, bytes.size());
        EXPECT_EQ(29, bytes[0]);
        EXPECT_EQ(0x08, bytes[36]) << "little-endian offset right after the alignment";
        // The highest offset byte comes last, at 36 + 7; the size fills bytes 44 to 51.
        EXPECT_EQ(0x01, bytes[43]);

        StreamedResource read;
        EXPECT_EQ(bytes.size(), ReadBinary(read, bytes));
        EXPECT_TRUE(read == written);

        // One field differs at a time, checked once through != and once through ==, so both
        // operators are covered.
        StreamedResource other = written;
        other.m_Size = 1235;
        EXPECT_TRUE(other != written);
        other = written;
        other.m_Source = "archive:/CAB-1/CAB-2.resource";
        EXPECT_FALSE(other == written);
    }

    TEST(StreamedResourceTest, BigEndianDataKeepsItsValues)
    {
        // The first row is length 1, the letter and three alignment bytes; then come offset 1 and
        // size 0x1000, highest byte first. Unswapped on a little-endian machine, the offset would
        // read as 0x0100000000000000.
        const std::vector<uint8_t> bytes = Bytes({ 0, 0, 0, 1, 'a', 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 1,
                                                  0, 0, 0, 0, 0, 0, 0x10, 0 });
        // Big-endian files carry type trees: the converting reader swaps as it reads.
        StreamedResource sample = Sample();
        // The tree describes types, not values: built from a sample with 29 characters, it still
        // reads a string of one.
        std::shared_ptr<TypeTree> tree = BuildTree(sample, "StreamedResource");
        ASSERT_NE(nullptr, tree);
        StreamedResource read;
        EXPECT_EQ(bytes.size(), ReadTypeTree(read, *tree, bytes, "StreamedResource", kTransferSwapEndianess));
        EXPECT_EQ("a", std::string(read.m_Source.c_str()));
        EXPECT_EQ(1u, read.m_Offset);
        EXPECT_EQ(0x1000u, read.m_Size);
    }

    TEST(StreamedResourceTest, TypeTreeDescribesThreeFieldsAndReadsByName)
    {
        StreamedResource written = Sample();
        std::shared_ptr<TypeTree> tree = BuildTree(written, "StreamedResource");
        ASSERT_NE(nullptr, tree);
        TypeTreeIterator root = tree->Root();
        EXPECT_STREQ("StreamedResource", root.Type());
        std::vector<std::string> fields;
        // Collecting all children into one list also pins their order and number.
        for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
            fields.push_back(std::string(child.Name()) + ":" + child.Type());
        EXPECT_EQ((std::vector<std::string> { "m_Source:string", "m_Offset:UInt64", "m_Size:UInt64" }), fields);
        TypeTreeIterator array = root.FindByPath("m_Source.Array");
        ASSERT_FALSE(array.IsNull());
        EXPECT_NE(0u, array.GetNode()->m_MetaFlag & 1u);
        TypeTreeIterator character = root.FindByPath("m_Source.Array.data");
        ASSERT_FALSE(character.IsNull());
        EXPECT_EQ(1, character.GetNode()->m_ByteSize);
        EXPECT_EQ(8, root.FindByPath("m_Offset").GetNode()->m_ByteSize);
        EXPECT_EQ(8, root.FindByPath("m_Size").GetNode()->m_ByteSize);

        const std::vector<uint8_t> bytes = Write(written);
        StreamedResource read;
        EXPECT_EQ(bytes.size(), ReadTypeTree(read, *tree, bytes, "StreamedResource"));
        EXPECT_TRUE(read == written);
    }
}
