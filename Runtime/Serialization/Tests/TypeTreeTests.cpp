// Type trees: string references, the two stored layouts (hand-written byte fixtures in both byte
// orders), refusal of malformed trees, comparison and the iterator.

#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

using namespace SerializationTests;

namespace
{
    // The message for a refused nested tree. The flat layout reports its own "Invalid type tree"
    // texts, which name the fault.
    const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";

    // Read takes the cursor by reference and moves it past the tree. "consumed" is set after a
    // refusal as well, which lets a test check that the cursor stayed put. The version selects the
    // layout: 15 and 17 are read as flat here, 2 to 11 as nested.
    bool ReadTree(TypeTree& tree, const std::vector<uint8_t>& bytes, int version, bool swap, size_t* consumed = nullptr)
    {
        const uint8_t* cursor = bytes.data();
        bool ok = tree.Read(cursor, bytes.data() + bytes.size(), version, swap);
        if (consumed != nullptr)
            *consumed = (size_t)(cursor - bytes.data());
        return ok;
    }

    void Append(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    void AppendText(std::vector<uint8_t>& bytes, const char* text)
    {
        // The + 1 takes the terminating zero along, which is how a nested tree marks the end of a
        // name.
        bytes.insert(bytes.end(), text, text + strlen(text) + 1);
    }
    void AppendU32(std::vector<uint8_t>& bytes, uint32_t v)
    {
        // Writes the low byte first whatever the machine's own order is: 0x4000 becomes 00 40 00
        // 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }
}

TEST(TypeTree, CommonStringOffsetsAreFileVocabulary)
{
    struct Case { const char* text; uint32_t offset; };
    // The offsets are byte positions in one run of zero-terminated texts: "Array" at 49 takes six
    // bytes, so "Base" follows at 55. Flat trees store these numbers, so moving an entry would
    // change the meaning of existing data.
    const Case cases[] = {
        { "AABB", 0 }, { "Array", 49 }, { "Base", 55 }, { "int", 222 }, { "m_Script", 490 }, { "string", 840 },
        { "Type*", 1051 }, { "m_CorrespondingSourceObject", 1093 }, { "", 1121 },
    };
    TypeTree tree;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The top bit marks a reference into the common strings. Without it the offset counts from
        // the start of the tree's own buffer.
        EXPECT_EQ(tree.AssignString(c.text), c.offset | 0x80000000u);
        EXPECT_STREQ(tree.GetString(c.offset | 0x80000000u), c.text);
    }
    // 222 is 0xDE. The fixtures below use this form, for example 0x80000037 for "Base" at 55.
    EXPECT_EQ(tree.AssignString("int"), 0x800000DEu);
    // Common strings take no room in the tree itself.
    EXPECT_TRUE(tree.GetStringBuffer().empty());
}

TEST(TypeTree, OwnStringsAreStoredOnce)
{
    TypeTree tree;
    uint32_t first = tree.AssignString("m_MyField");
    uint32_t second = tree.AssignString("MyType");
    // Offsets count the terminators: "m_MyField" fills bytes 0 to 9, "MyType" starts at 10 and
    // ends at 16, which makes 17 bytes in the end.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 10u);
    EXPECT_EQ(tree.AssignString("m_MyField"), 0u);
    EXPECT_EQ(tree.AssignString("MyType"), 10u);
    EXPECT_EQ(tree.GetStringBuffer().size(), 17u);
    EXPECT_STREQ(tree.GetString(10), "MyType");
}

TEST(TypeTree, AnEntrysTailIsNotAnEqualEntry)
{
    TypeTree tree;
    // A search of the buffer has to match from the start of an entry to its end. Sharing tails
    // would save bytes but give other offsets than the ones expected here: 0, then 9 after nine
    // bytes, then 16 after seven more.
    EXPECT_EQ(tree.AssignString("m_Widget"), 0u);
    // "Widget" ends the first entry but is no entry of its own: it is appended.
    EXPECT_EQ(tree.AssignString("Widget"), 9u);
    EXPECT_EQ(tree.AssignString("Widget"), 9u);
    // "get" ends both earlier entries and still gets its own place.
    EXPECT_EQ(tree.AssignString("get"), 16u);
    EXPECT_EQ(tree.AssignString("m_Widget"), 0u);
    EXPECT_EQ(tree.AssignString("get"), 16u);
    EXPECT_EQ(tree.GetStringBuffer().size(), 20u);
    EXPECT_STREQ(tree.GetString(9), "Widget");
}

TEST(TypeTree, FlatRootOnlyTreeIsHeaderNodeAndStrings)
{
    // N = 1, S = 4, the root {version 1, level 0, flags 0, type "Foo" at 0, name "Base" (common
    // 55), byte size -1, index 0, meta 0}, then "Foo\0".
    const std::vector<uint8_t> fixture = Bytes({
        0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x80,
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        'F', 'o', 'o', 0x00,
    });
    // Two counts of four bytes, one node of 24 bytes and the string buffer. The counts come first,
    // so a reader can check the total size before it touches a node.
    EXPECT_EQ(fixture.size(), 8u + 24u + 4u);

    TypeTree tree;
    size_t consumed = 0;
    ASSERT_TRUE(ReadTree(tree, fixture, 17, false, &consumed));
    // Data after the tree is read from this cursor on, so it has to stop exactly behind the
    // strings.
    EXPECT_EQ(consumed, fixture.size());
    ASSERT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_STREQ(tree.Root().Type(), "Foo");
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_EQ(tree.Root().GetNode()->m_ByteSize, -1);

    // The writer produces the same bytes from a tree built the engine's way.
    TypeTree built;
    TypeTreeBuildTransfer builder(built);
    builder.BeginTransfer("Base", "Foo", nullptr, 0);
    // Set while the node is still open. -1 stands for a size that varies with the data.
    builder.SetByteSize(-1);
    builder.EndTransfer();
    ContentBuilder::ByteWriter out(false);
    ContentBuilder::WriteTypeTreeFlat(built, out);
    // Compares every byte, so the defaults of the builder (version 1, level 0, index 0, no flags)
    // are checked along with the names.
    EXPECT_EQ(out.Bytes(), fixture);
}

TEST(TypeTree, FlatLayoutInTheOtherByteOrder)
{
    // Two nodes, big-endian: the root "Base" : "int" (version 1, byte size 4) and an array child
    // "Array" : "Array" at level 1 with type flags 1 and meta 0x4000. Level and flag bytes are
    // not reversed.
    const std::vector<uint8_t> fixture = Bytes({
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0xDE, 0x80, 0x00, 0x00, 0x37,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x01, 0x01, 0x80, 0x00, 0x00, 0x31, 0x80, 0x00, 0x00, 0x31,
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00,
    });
    TypeTree tree;
    // The last argument says that the data is in the other byte order. The string references are
    // reversed as well, so 80 00 00 DE leads to "int".
    ASSERT_TRUE(ReadTree(tree, fixture, 15, true));
    ASSERT_EQ(tree.GetNodeCount(), 2u);
    const TypeTreeNode& root = tree.GetNode(0);
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_ByteSize, 4);
    EXPECT_STREQ(tree.Root().Type(), "int");
    const TypeTreeNode& child = tree.GetNode(1);
    // The bytes 00 02 are one two-byte number. The level and the flags behind it are single bytes,
    // so reversing the first four bytes as a unit would mix the three up.
    EXPECT_EQ(child.m_Version, 2);
    EXPECT_EQ(child.m_Level, 1);
    EXPECT_TRUE(child.IsArray());
    EXPECT_EQ(child.m_Index, 1);
    EXPECT_EQ(child.m_MetaFlag, 0x4000u);
    EXPECT_STREQ(tree.Root().Children().Name(), "Array");

    // Writing with reversal again must give back the input, so reader and writer have to agree on
    // which fields are reversed.
    ContentBuilder::ByteWriter out(true);
    ContentBuilder::WriteTypeTreeFlat(tree, out);
    EXPECT_EQ(out.Bytes(), fixture);
}

TEST(TypeTree, MalformedFlatTreesAreRefusedWithAClearMessage)
{
    // One refused tree: a label for the trace, the bytes, and the message expected in the log.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // A valid root that the cases copy and damage in one place. Byte 2 is the level, 4 to 7 the
    // type, 8 to 11 the name and 12 to 15 the byte size, low byte first.
    std::vector<uint8_t> rootNode = Bytes({ 0x01, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x80, 0x37, 0x00, 0x00, 0x80,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 });
    std::vector<Case> cases;
    {
        // 0x10000000 nodes of 24 bytes come to 6442450944 bytes, more than 32 bits can hold, so
        // the size has to be computed in a wider type before it is compared.
        Case c = { "node count beyond the bytes", Bytes({ 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00 }),
                   "Invalid type tree: 268435456 nodes and 0 string bytes do not fit in the 24 bytes left" };
        Append(c.bytes, rootNode);
        cases.push_back(c);
    }
    {
        Case c = { "string offset outside", Bytes({ 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00 }),
                   "Invalid type tree: node 0 refers to string 0x00000064 outside the string buffers" };
        std::vector<uint8_t> node = rootNode;
        // Makes the type reference 0x00000064. Clearing byte 7 removes the mark for common
        // strings, so 100 points into the tree's own buffer, which has 2 bytes.
        node[4] = 100;
        node[7] = 0;
        Append(c.bytes, node);
        Append(c.bytes, Bytes({ 'a', 0 }));
        cases.push_back(c);
    }
    {
        Case c = { "own string without terminator", Bytes({ 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00 }),
                   "Invalid type tree: node 0 refers to string 0x00000000 outside the string buffers" };
        // Offset 0 lies inside the buffer, but "ab" has no zero behind it. Checking the offset
        // alone is not enough, because the name would be read past the end.
        std::vector<uint8_t> node = rootNode;
        node[4] = 0;
        node[7] = 0;
        Append(c.bytes, node);
        Append(c.bytes, Bytes({ 'a', 'b' }));
        cases.push_back(c);
    }
    {
        Case c = { "common offset outside", Bytes({ 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }),
                   "Invalid type tree: node 0 refers to string 0x80001000 outside the string buffers" };
        std::vector<uint8_t> node = rootNode;
        // Changes the name from 0x80000037 to 0x80001000. The top bit stays set, so the offset is
        // checked against the common strings and not the own buffer.
        node[8] = 0x00;
        node[9] = 0x10;
        Append(c.bytes, node);
        cases.push_back(c);
    }
    {
        Case c = { "level jump", Bytes({ 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }),
                   "Invalid type tree: node 1 has level 2 after a node of level 0" };
        Append(c.bytes, rootNode);
        std::vector<uint8_t> child = rootNode;
        // A node may lie at most one level below the one before it. With level 2 right after the
        // root, the parent would be missing.
        child[2] = 2;
        Append(c.bytes, child);
        cases.push_back(c);
    }
    {
        // -1 is the one negative size (variable); -2 would move a reader that skips the field
        // two bytes backwards, to before its buffer.
        Case c = { "negative byte size", Bytes({ 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }),
                   "Invalid type tree: node 1 has byte size -2" };
        Append(c.bytes, rootNode);
        std::vector<uint8_t> child = rootNode;
        child[2] = 1;
        // The size was FF FF FF FF, so changing the lowest byte gives -2. The level is set to 1
        // first, so that the child is otherwise valid.
        child[12] = 0xFE;
        Append(c.bytes, child);
        cases.push_back(c);
    }
    {
        Case c = { "no root", Bytes({ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }), "Invalid type tree: it has no root node" };
        cases.push_back(c);
    }
    {
        // The two counts need 8 bytes and there are 3.
        Case c = { "counts cut off", Bytes({ 0x01, 0x00, 0x00 }), "Invalid type tree: the node and string counts are cut off" };
        cases.push_back(c);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TypeTree tree;
        // Starts at a value that cannot pass for the 0 expected after the refusal.
        size_t consumed = 99;
        EXPECT_FALSE(ReadTree(tree, c.bytes, 17, false, &consumed));
        EXPECT_EQ(consumed, 0u) << "a refused tree leaves the cursor where it was";
        // A new TypeTree already holds one node, so 1 is the empty state and not a leftover of the
        // input.
        EXPECT_EQ(tree.GetNodeCount(), 1u) << "no partial tree is kept";
        EXPECT_TRUE(tree.GetStringBuffer().empty());
        // The first fault ends the read, so one message is logged and not a chain of follow-ups.
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains(kLogTypeError, c.message)) << (log.Last() ? log.Last()->message : std::string());
    }
}

TEST(TypeTree, NestedLayoutPerFormatVersion)
{
    // Root "MyType" "Base" with one child "SInt32" "m_Count" of 4 bytes, in versions 2, 3 and 5.
    for (int version : { 2, 3, 5, 11 })
    {
        SCOPED_TRACE(version);
        std::vector<uint8_t> bytes;
        // In this layout the names stand inside the nodes, and a node is followed by its child
        // count and then by the children themselves. There are no levels in the data: the reader
        // derives them from the nesting.
        AppendText(bytes, "MyType");
        AppendText(bytes, "Base");
        AppendU32(bytes, 4);          // byte size
        // Format 2 alone has this extra field. Format 3 lacks index and meta flags, while 5 and 11
        // share one layout here.
        if (version == 2)
            AppendU32(bytes, 0xDEAD); // skipped
        if (version != 3)
            AppendU32(bytes, 0);      // index
        AppendU32(bytes, 0);          // array flag
        AppendU32(bytes, 2);          // version
        if (version != 3)
            AppendU32(bytes, 0x8000); // meta
        AppendU32(bytes, 1);          // children
        AppendText(bytes, "SInt32");
        AppendText(bytes, "m_Count");
        AppendU32(bytes, 4);
        if (version == 2)
            AppendU32(bytes, 0xDEAD);
        if (version != 3)
            AppendU32(bytes, 1);
        AppendU32(bytes, 0x101);      // only the low byte is kept
        AppendU32(bytes, 1);
        if (version != 3)
            AppendU32(bytes, 0x4000);
        AppendU32(bytes, 0);

        TypeTree tree;
        size_t consumed = 0;
        ASSERT_TRUE(ReadTree(tree, bytes, version, false, &consumed));
        // A field read or left out by mistake for one of the formats would shift this count.
        EXPECT_EQ(consumed, bytes.size());
        ASSERT_EQ(tree.GetNodeCount(), 2u);
        EXPECT_STREQ(tree.Root().Type(), "MyType");
        EXPECT_EQ(tree.GetNode(0).m_Version, 2);
        TypeTreeIterator child = tree.Root().Children();
        EXPECT_STREQ(child.Type(), "int") << "SInt32 is read as int";
        EXPECT_STREQ(child.Name(), "m_Count");
        EXPECT_EQ(child.GetNode()->m_Level, 1);
        EXPECT_EQ(child.GetNode()->m_TypeFlags, 1);
        // Format 3 stores neither value, so the node gets -1 as index and no meta flags.
        EXPECT_EQ(child.GetNode()->m_Index, version == 3 ? -1 : 1);
        EXPECT_EQ(child.GetNode()->m_MetaFlag, version == 3 ? 0u : 0x4000u);

        ContentBuilder::ByteWriter out(false);
        // The round trip compares trees and not bytes: the type SInt32 has become int and the
        // array flag 0x101 has been cut to 1, so the input bytes cannot be rebuilt. IsEqual skips
        // index and type flags, which the checks above cover.
        ContentBuilder::WriteTypeTreeNested(tree, version, out);
        TypeTree again;
        ASSERT_TRUE(ReadTree(again, out.Bytes(), version, false));
        EXPECT_TRUE(TypeTree::IsEqual(tree, again));
    }
}

TEST(TypeTree, NestedByteSizesBelowMinusOneAreRefused)
{
    // Root "Foo" "Base" of the given byte size, no children, format 9 (no skipped field).
    for (uint32_t byteSize : { 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u })
    {
        SCOPED_TRACE(byteSize);
        std::vector<uint8_t> bytes;
        AppendText(bytes, "Foo");
        AppendText(bytes, "Base");
        AppendU32(bytes, byteSize);
        AppendU32(bytes, 0);      // index
        AppendU32(bytes, 0);      // array flag
        AppendU32(bytes, 1);      // version
        AppendU32(bytes, 0);      // meta
        AppendU32(bytes, 0);      // children
        LogCapture log;
        TypeTree tree;
        // Read as signed numbers the three sizes are -1, -2 and -2147483648. Just the first one
        // has a meaning.
        const bool variable = byteSize == 0xFFFFFFFFu;
        EXPECT_EQ(variable, ReadTree(tree, bytes, 9, false));
        // The capture is made anew in each round, so the count belongs to this size alone: no
        // message for -1, one for the others.
        EXPECT_EQ(variable ? 0u : 1u, log.Count(LogExpectation().Type(kLogTypeError).Message(kHeaderInvalid)));
    }
}

TEST(TypeTree, NestedUInt32IsReadAsUnsignedIntAndOtherByteOrderIsReversed)
{
    // Reverses the numbers. The texts are byte sequences and read the same in both orders.
    ContentBuilder::ByteWriter out(true);
    out.CString("UInt32");
    out.CString("Base");
    out.S32(4);
    out.S32(0);
    out.S32(0);
    out.S32(3);
    out.U32(0x4000);
    out.U32(0);
    TypeTree tree;
    ASSERT_TRUE(ReadTree(tree, out.Bytes(), 9, true));
    EXPECT_STREQ(tree.Root().Type(), "unsigned int");
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
    EXPECT_EQ(tree.GetNode(0).m_MetaFlag, 0x4000u);
}

TEST(TypeTree, NestedLimitsOnChildrenAndDepth)
{
    // Builds a chain of single children from level 0 down to "depth" and gives the last node
    // "childCount" leaves. With depth 2 the chain has three nodes.
    auto nested = [](int childCount, int depth) {
        ContentBuilder::ByteWriter out(false);
        for (int level = 0; level <= depth; ++level)
        {
            out.CString("int");
            out.CString("x");
            out.S32(4);
            out.S32(0);
            out.S32(0);
            out.S32(1);
            out.U32(0);
            // Each chain node above the last announces one child, the next node in the chain. The
            // last one announces the leaves.
            out.U32(level < depth ? 1 : (uint32_t)childCount);
        }
        // Children follow their parent directly, so the leaves can be written after the whole
        // chain without closing anything.
        for (int i = 0; i < childCount; ++i)
        {
            out.CString("int");
            out.CString("y");
            out.S32(4);
            out.S32(0);
            out.S32(0);
            out.S32(1);
            out.U32(0);
            out.U32(0);
        }
        return out.Bytes();
    };
    struct Case { int children; int depth; bool ok; };
    // depth d puts the last chain node at level d; its children lie at d + 1.
    const Case cases[] = { { 5000, 0, true }, { 5001, 0, false }, { 0, 49, true }, { 0, 50, false }, { 1, 48, true }, { 1, 49, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.children << " children at depth " << c.depth);
        LogCapture log;
        TypeTree tree;
        EXPECT_EQ(ReadTree(tree, nested(c.children, c.depth), 5, false), c.ok);
        if (c.ok)
        {
            // The chain counts depth + 1 nodes: depth 49 without leaves gives 50, and 5000 leaves
            // under the root give 5001.
            EXPECT_EQ(tree.GetNodeCount(), (size_t)(c.depth + 1 + c.children));
            EXPECT_EQ(log.Count(), 0u);
        }
        else
        {
            EXPECT_EQ(log.Count(), 1u);
            EXPECT_TRUE(log.Contains(kLogTypeError, kHeaderInvalid));
            EXPECT_EQ(tree.GetNodeCount(), 1u);
        }
    }
}

TEST(TypeTree, TruncatedNestedTreesAndImpossibleChildCountsAreRefused)
{
    std::vector<uint8_t> bytes;
    AppendText(bytes, "MyType");
    AppendText(bytes, "Base");
    AppendU32(bytes, 4);
    AppendU32(bytes, 0);
    // The first cut ends inside "MyType", before its terminator. The second keeps all 20 bytes,
    // which stop behind the index, where the array flag should follow.
    for (size_t cut : { (size_t)3, bytes.size() })
    {
        SCOPED_TRACE(cut);
        LogCapture log;
        TypeTree tree;
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        EXPECT_FALSE(ReadTree(tree, part, 5, false));
        EXPECT_TRUE(log.Contains(kLogTypeError, kHeaderInvalid));
    }
    // 4000 children announced with room for none.
    ContentBuilder::ByteWriter out(false);
    out.CString("A");
    out.CString("B");
    out.S32(4);
    out.S32(0);
    out.S32(0);
    out.S32(1);
    out.U32(0);
    // Below the limit of 5000, so the refusal must come from the missing bytes and not from the
    // child limit.
    out.U32(4000);
    LogCapture log;
    TypeTree tree;
    EXPECT_FALSE(ReadTree(tree, out.Bytes(), 5, false));
    EXPECT_TRUE(log.Contains(kLogTypeError, kHeaderInvalid));
}

namespace
{
    struct Key
    {
        // Stored under the type name Keyframe, whatever the struct is called here.
        DECLARE_SERIALIZE_NO_PPTR(Keyframe)
        float time = 0, value = 0;
    };
    template<class TransferFunction>
    void Key::Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(value);
    }

    // Its array has the same name as the member of Holder that contains it, so a path lookup has
    // to go down level by level and cannot search for a name anywhere in the tree.
    struct Curve
    {
        DECLARE_SERIALIZE_NO_PPTR(AnimationCurve)
        std::vector<Key> m_Curve;
        int32_t m_PreInfinity = 0;
    };
    template<class TransferFunction>
    void Curve::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Curve);
        TRANSFER(m_PreInfinity);
    }

    struct Holder
    {
        DECLARE_SERIALIZE_NO_PPTR(Holder)
        Curve m_Curve;
        // Begins with the full name of its sibling m_Curve, so matching just the first letters
        // would mix the two up.
        int32_t m_CurveIndex = 0;
    };
    template<class TransferFunction>
    void Holder::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Curve);
        TRANSFER(m_CurveIndex);
    }
}

TEST(TypeTreeIterator, PathsSiblingsParentsAndLast)
{
    Holder holder;
    std::shared_ptr<TypeTree> tree = BuildTree(holder, "Holder");
    // The path starts below the node it is called on, so "Base" is not part of it. The first
    // m_Curve is the struct, the second its vector, and Array holds the count and the elements.
    TypeTreeIterator size = tree->Root().FindByPath("m_Curve.m_Curve.Array.size");
    ASSERT_FALSE(size.IsNull());
    EXPECT_STREQ(size.Type(), "int");
    EXPECT_STREQ(size.Parent().Name(), "Array");
    EXPECT_TRUE(tree->Root().FindByPath("m_Cur").IsNull()) << "a prefix is no match";
    EXPECT_TRUE(tree->Root().FindByPath("m_Curve.nothing").IsNull());

    TypeTreeIterator first = tree->Root().Children();
    EXPECT_STREQ(first.Name(), "m_Curve");
    EXPECT_STREQ(first.Next().Name(), "m_CurveIndex");
    // Moving past the last sibling gives a null iterator, as do the parent of the root and the
    // children of a leaf.
    EXPECT_TRUE(first.Next().Next().IsNull());
    EXPECT_STREQ(first.Last().Name(), "m_CurveIndex");
    EXPECT_TRUE(tree->Root().Parent().IsNull());
    EXPECT_TRUE(size.Children().IsNull());
    // From the curve's own node the path is m_Curve.Array.size.
    EXPECT_EQ(first.FindByPath("m_Curve.Array.size"), size);
}

TEST(TypeTree, ComparisonLooksAtSizesVersionsNamesTypesAndTheAlignBit)
{
    Holder holder;
    std::shared_ptr<TypeTree> a = BuildTree(holder, "Holder");
    // Works on a copy, so a change does not carry over into the next check and the tree "a" stays
    // as built.
    auto variant = [&](auto change) {
        TypeTree b(*a);
        change(b);
        return TypeTree::IsEqual(*a, b);
    };
    EXPECT_TRUE(variant([](TypeTree&) {}));
    // Index, type flags and the meta bits other than 0x4000 do not affect how the bytes are laid
    // out, so trees that differ in them still count as equal.
    EXPECT_TRUE(variant([](TypeTree& b) { b.GetNode(3).m_Index = 99; }));
    EXPECT_TRUE(variant([](TypeTree& b) { b.GetNode(3).m_MetaFlag |= 0x1 | 0x8000 | 0x800000; }));
    EXPECT_TRUE(variant([](TypeTree& b) { b.GetNode(3).m_TypeFlags ^= 1; }));
    // 0x4000 is the align bit. It adds padding after a field, so trees that differ in it describe
    // different data.
    EXPECT_FALSE(variant([](TypeTree& b) { b.GetNode(3).m_MetaFlag ^= 0x4000; }));
    // Nodes are numbered parent first: 0 root, 1 m_Curve, 2 its vector, 3 Array, 4 size, 5
    // element, 6 time. A new field in Key, Curve or Holder can shift these numbers.
    EXPECT_FALSE(variant([](TypeTree& b) { b.GetNode(6).m_ByteSize = 8; }));
    EXPECT_FALSE(variant([](TypeTree& b) { b.GetNode(1).m_Version = 2; }));
    EXPECT_FALSE(variant([](TypeTree& b) { b.SetName(6, "other"); }));
    EXPECT_FALSE(variant([](TypeTree& b) { b.SetType(6, "double"); }));
    // One child list ending before the other.
    Curve curve;
    // Built under the type name "Holder" as well, so the root's type is not what tells the two
    // trees apart.
    std::shared_ptr<TypeTree> shorter = BuildTree(curve, "Holder");
    EXPECT_FALSE(TypeTree::IsEqual(*a, *shorter));
}

TEST(TypeTree, CommonStringEqualsComparesCommonPointersByIdentity)
{
    const char* intCommon = FindCommonString("int");
    ASSERT_NE(intCommon, nullptr);
    // A copy on the stack with the same text at another address. Just one side is a common string,
    // so the text has to be compared.
    char local[] = "int";
    EXPECT_TRUE(CommonStringEquals(intCommon, local));
    EXPECT_TRUE(CommonStringEquals(intCommon, intCommon));
    // Two pointers into the common strings are equal exactly when they are the same pointer, which
    // works as long as a text is entered there once.
    EXPECT_FALSE(CommonStringEquals(intCommon, FindCommonString("char")));
    EXPECT_TRUE(CommonStringEquals(nullptr, nullptr));
    // Null equals null and nothing else, and the text is not read in that case.
    EXPECT_FALSE(CommonStringEquals(nullptr, local));
}

TEST(TypeTree, ByteOffsetsGrowWithMinusOneAndCopyTakesEverything)
{
    TypeTree tree;
    // Index 3 lies beyond the single node of a new tree, so the offsets are kept in a list of
    // their own that grows when needed. The gap is filled with -1, meaning no offset.
    tree.SetByteOffset(3, 12);
    EXPECT_EQ(tree.GetByteOffset(0), -1);
    EXPECT_EQ(tree.GetByteOffset(3), 12);
    // Asking beyond the end of that list gives -1 too, so callers need no range check.
    EXPECT_EQ(tree.GetByteOffset(10), -1);
    tree.SetName(0, "Custom");
    TypeTree copy(kMemTypeTree);
    copy.CopyFrom(tree);
    // The copy has to bring along the changed name and the separate list of byte offsets, not just
    // the nodes.
    EXPECT_STREQ(copy.Root().Name(), "Custom");
    EXPECT_EQ(copy.GetByteOffset(3), 12);
}
