// The content builder's file writer against hand-written files (so that a misreading shared by
// writer and reader is caught), and its output across every format version and both byte orders.

#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Tools/ContentBuilder/SerializedFileWriter.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

using namespace SerializationTests;
using namespace ContentBuilder;

namespace
{
    // Root "Base" : "Foo" holding "m_Value" : "int".
    std::shared_ptr<TypeTree> FooTree()
    {
        std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>();
        // The builder fills the tree through nested BeginTransfer and EndTransfer pairs, so a node
        // opened before its parent is closed becomes a child. SetByteSize is called while m_Value
        // is open and applies to that node.
        TypeTreeBuildTransfer builder(*tree);
        builder.BeginTransfer("Base", "Foo", nullptr, 0);
        builder.BeginTransfer("m_Value", "int", nullptr, 0);
        builder.SetByteSize(4);
        builder.EndTransfer();
        builder.EndTransfer();
        return tree;
    }

    // One type and one object, the smallest input that gives a complete file. The engine version
    // text and target platform are left at the FileOptions defaults, and the hand-written files
    // depend on those: another default would change their bytes and the 11-byte string length used
    // in offsets.
    SerializedFileWriter FooFile(int version, bool bigEndian)
    {
        FileOptions options;
        options.formatVersion = version;
        options.bigEndian = bigEndian;
        SerializedFileWriter writer(options);
        TypeEntry type;
        type.classID = 49;
        type.tree = FooTree();
        // Four different words, so that a swapped or dropped word shows up in the byte comparison.
        type.oldTypeHash[0] = 0x11111111;
        type.oldTypeHash[1] = 0x22222222;
        type.oldTypeHash[2] = 0x33333333;
        type.oldTypeHash[3] = 0x44444444;
        writer.AddType(type);
        ObjectEntry object;
        object.pathID = 1;
        // An index into the types in the order they were added. Version 17 stores the index
        // itself, while the version 8 file below stores class id 49 in its place.
        object.typeIndex = 0;
        // The value 7 is handed over little-endian whatever the file's byte order. The writer must
        // reorder it for a big-endian file, which ends in 0, 0, 0, 7.
        object.data = Bytes({ 7, 0, 0, 0 });
        writer.AddObject(object);
        return writer;
    }

    // Copies strlen + 1 bytes so the terminator is included: "Foo" adds 4 bytes.
    void Text(std::vector<uint8_t>& b, const char* t) { b.insert(b.end(), t, t + strlen(t) + 1); }
    void U32(std::vector<uint8_t>& b, uint32_t v, bool big)
    {
        // The shift picks which byte goes out first. For 49, big-endian shifts by 24, 16, 8, 0 and
        // gives 0, 0, 0, 49; little-endian shifts by 0, 8, 16, 24 and gives 49, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)(v >> (big ? 24 - 8 * i : 8 * i)));
    }
    // Taking int rather than uint8_t allows run-time values such as big ? 1 : 0 inside the braces,
    // which would otherwise be a narrowing error. The cast keeps the low 8 bits.
    void Raw(std::vector<uint8_t>& b, std::initializer_list<int> bytes)
    {
        for (int v : bytes)
            b.push_back((uint8_t)v);
    }

    // The version-17 file of FooFile, byte by byte.
    std::vector<uint8_t> HandWrittenVersion17(bool big)
    {
        std::vector<uint8_t> m;
        Text(m, "2018.2.8f1");                                          // 0..11
        U32(m, 9, big);                                                 // target platform
        Raw(m, { 1 });                                                  // trees present
        U32(m, 1, big);                                                 // one type
        U32(m, 49, big);                                                // class id
        Raw(m, { 0 });                                                  // stripped
        Raw(m, { 0xFF, 0xFF });                                         // script type index -1
        U32(m, 0x11111111, big);
        U32(m, 0x22222222, big);
        U32(m, 0x33333333, big);
        U32(m, 0x44444444, big);                                        // old type hash
        U32(m, 2, big);                                                 // tree: 2 nodes
        U32(m, 12, big);                                                // 12 string bytes
        if (big)
        {
            // Both branches hold the same two nodes of 24 bytes. Numbers wider than a byte are
            // reversed one by one, while single-byte fields such as the third and fourth bytes
            // keep their place, so the rows cannot be derived by reversing them whole.
            Raw(m, { 0, 1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0x37, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0 });
            Raw(m, { 0, 1, 1, 0, 0x80, 0, 0, 0xDE, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0 });
        }
        else
        {
            Raw(m, { 1, 0, 0, 0, 0, 0, 0, 0, 0x37, 0, 0, 0x80, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
            Raw(m, { 1, 0, 1, 0, 0xDE, 0, 0, 0x80, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 });
        }
        // Only "Foo" and "m_Value" have their text here, 4 + 8 = 12 bytes as announced above.
        // "Base" and "int" are absent, although version 8 spells them out.
        Raw(m, { 'F', 'o', 'o', 0, 'm', '_', 'V', 'a', 'l', 'u', 'e', 0 });
        U32(m, 1, big);                                                 // one object (at 111)
        Raw(m, { 0 });                                                  // align the path id to 116
        if (big)
            Raw(m, { 0, 0, 0, 0, 0, 0, 0, 1 });
        else
            Raw(m, { 1, 0, 0, 0, 0, 0, 0, 0 });
        // Relative to the data offset in the header, so the first object starts at 0 although it
        // lies at 176 in the file. Version 8 counts from the file start instead.
        U32(m, 0, big);                                                 // byte start
        U32(m, 4, big);                                                 // byte size
        U32(m, 0, big);                                                 // type index
        U32(m, 0, big);                                                 // no script types
        U32(m, 0, big);                                                 // no externals
        Raw(m, { 0 });                                                  // empty user information
        // The header below repeats 145 as a literal, so a miscounted byte is reported here and not
        // only as a mismatch of the whole file.
        EXPECT_EQ(m.size(), 145u);

        std::vector<uint8_t> file;
        // Header numbers are big-endian in both variants; only the flag byte after them tells the
        // order of the rest. The 20-byte header and 145 bytes of metadata end at 165, the data
        // starts at 176, the next multiple of 16, and 4 object bytes make 180.
        U32(file, 145, true);
        U32(file, 180, true);
        U32(file, 17, true);
        U32(file, 176, true);
        Raw(file, { big ? 1 : 0, 0, 0, 0 });
        file.insert(file.end(), m.begin(), m.end());
        // Zero padding from 165 up to the data offset, which the writer has to reproduce exactly.
        file.resize(176, 0);
        if (big)
            Raw(file, { 0, 0, 0, 7 });
        else
            Raw(file, { 7, 0, 0, 0 });
        return file;
    }

    // The version-8 file: metadata block at the end, nested tree.
    std::vector<uint8_t> HandWrittenVersion8()
    {
        std::vector<uint8_t> m;
        Text(m, "2018.2.8f1");
        U32(m, 9, false);
        U32(m, 1, false);
        U32(m, 49, false);
        // Each node is its type text, its name text and 24 bytes of numbers, and the child follows
        // its parent directly. There is no node count or shared string block as in version 17.
        Text(m, "Foo");
        Text(m, "Base");
        Raw(m, { 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 });
        Text(m, "int");
        Text(m, "m_Value");
        Raw(m, { 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        U32(m, 0, false);                                               // skipped (versions 7 to 13)
        U32(m, 1, false);                                               // one object
        U32(m, 1, false);                                               // path id (32 bits)
        U32(m, 24, false);                                              // byte start (from the file start)
        U32(m, 4, false);
        U32(m, 49, false);                                              // type: the class id key
        Raw(m, { 49, 0 });                                              // class id (u16)
        Raw(m, { 0, 0 });                                               // skipped (up to version 10)
        U32(m, 0, false);                                               // no externals
        Raw(m, { 0 });                                                  // user information
        EXPECT_EQ(m.size(), 125u);

        std::vector<uint8_t> file;
        // The metadata size counts the byte order flag as well, 1 + 125 = 126. The block starts
        // after the object at 24 + 4 = 28, so the file is 28 + 126 = 154 bytes long.
        U32(file, 126, true);
        U32(file, 154, true);
        U32(file, 8, true);
        Raw(file, { 0, 0, 0, 0, 0, 0, 0, 0 });
        Raw(file, { 0, 0, 0, 0 });                                      // up to the object at 24
        Raw(file, { 7, 0, 0, 0 });
        Raw(file, { 0 });                                               // byte order: little-endian
        file.insert(file.end(), m.begin(), m.end());
        return file;
    }

    // Position of the first type's tree in the metadata of FooFile for a format version.
    size_t TreePosition(int version)
    {
        // Adds up the fields in front of the tree in the order HandWrittenVersion17 writes them,
        // each from the version that introduced it. Version 8 gives 11 + 4 + 8 = 23 and version 17
        // gives 11 + 4 + 1 + 8 + 1 + 2 + 16 = 43.
        size_t p = 0;
        if (version >= 7)
            p += 11;
        if (version >= 8)
            p += 4;
        if (version >= 13)
            p += 1;
        p += 4 + 4;
        if (version >= 16)
            p += 1;
        if (version >= 17)
            p += 2;
        // The old type hash, four words. The sum holds for class 49; a class 114 type also has a
        // script id before the hash, which would move the tree further on.
        if (version >= 13)
            p += 16;
        return p;
    }

    // For the header numbers, which are big-endian in every file. Each byte is widened before the
    // shift because a byte of 0x80 or more shifted by 24 would not fit a signed int. The caller
    // must ensure that four bytes exist at the position.
    uint32_t BigU32(const std::vector<uint8_t>& b, size_t at) { return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3]; }
}

TEST(SerializedFileWriter, Version17MatchesTheHandWrittenFileInBothByteOrders)
{
    for (bool big : { false, true })
    {
        SCOPED_TRACE(big);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(FooFile(17, big).Write(bytes, &error)) << error;
        // Comparing the whole vectors covers the length and the padding too, not just the fields.
        EXPECT_EQ(bytes, HandWrittenVersion17(big));
    }
}

TEST(SerializedFileWriter, Version8PutsTheMetadataAtTheEnd)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(FooFile(8, false).Write(bytes, &error)) << error;
    EXPECT_EQ(bytes, HandWrittenVersion8());
}

TEST(SerializedFileWriter, EveryVersionStoresItsTreeInTheLayoutTheReaderTakes)
{
    // Covers both metadata placements and every step in TreePosition, in both byte orders. A field
    // added to or removed from the layout before the tree must be matched there, or the read below
    // starts at the wrong byte.
    for (int version = 2; version <= 17; ++version)
    {
        for (bool big : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (big ? " big-endian" : " little-endian"));
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(FooFile(version, big).Write(bytes, &error)) << error;
            uint32_t metadataSize = BigU32(bytes, 0);
            ASSERT_EQ(BigU32(bytes, 4), bytes.size());
            ASSERT_EQ(BigU32(bytes, 8), (uint32_t)version);
            size_t metadataStart;
            size_t objectAt;
            if (version >= 9)
            {
                EXPECT_EQ(bytes[16], big ? 1 : 0);
                metadataStart = 20;
                uint32_t dataOffset = BigU32(bytes, 12);
                EXPECT_EQ(dataOffset % 4, 0u);
                // Metadata must end before the data begins; the gap between them is padding. For
                // version 17 this is 176 against 165.
                EXPECT_GE(dataOffset, 20 + metadataSize);
                objectAt = dataOffset;
            }
            else
            {
                // Before version 9 the block is found by counting back from the end of the file.
                // Its first byte is the byte order flag, so the metadata proper starts one byte
                // later.
                size_t block = bytes.size() - metadataSize;
                EXPECT_EQ(bytes[block], big ? 1 : 0);
                metadataStart = block + 1;
                objectAt = 24;
            }
            // The 7 is the lowest byte of the int, so it comes last in a big-endian file and first
            // in a little-endian one.
            EXPECT_EQ(bytes[objectAt + (big ? 3 : 0)], 7);
            // The older size includes the flag byte that metadataStart has already stepped over,
            // so one is taken off to avoid running past the end of the file.
            std::vector<uint8_t> metadata(bytes.begin() + metadataStart, bytes.begin() + metadataStart + metadataSize - (version >= 9 ? 0 : 1));
            const uint8_t* cursor = metadata.data() + TreePosition(version);
            TypeTree tree;
            ASSERT_TRUE(tree.Read(cursor, metadata.data() + metadata.size(), version, big));
            EXPECT_TRUE(TypeTree::IsEqual(tree, *FooTree()));
            EXPECT_STREQ(tree.Root().Children().Name(), "m_Value");
        }
    }
}

TEST(SerializedFileWriter, ObjectsAreSortedAndInputTheFormatCannotHoldIsRefused)
{
    SerializedFileWriter writer = FooFile(17, false);
    ObjectEntry early;
    // Added after path id 1 and negative, so it comes first only if the writer sorts, and compares
    // path ids as signed numbers.
    early.pathID = -5;
    early.data = Bytes({ 1, 0, 0, 0 });
    writer.AddObject(early);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writer.Write(bytes, &error));
    // The first object record (at metadata 116) is path id -5.
    int64_t first;
    // The type part of the metadata is unchanged by the second object, so the first record stays
    // at 116. The plain copy relies on a little-endian host, matching the file.
    memcpy(&first, bytes.data() + 20 + 116, 8);
    EXPECT_EQ(first, -5);

    ObjectEntry duplicate;
    duplicate.pathID = 1;
    // Adding the duplicate reports nothing; the clash with FooFile's object 1 surfaces when Write
    // is called. The same writer has already written once and takes further objects afterwards.
    writer.AddObject(duplicate);
    EXPECT_FALSE(writer.Write(bytes, &error));
    EXPECT_EQ(error, "two objects share a path id");

    // Version 15 is the last one affected: objects refer to their type by class id there, so two
    // types of class 49 could not be told apart.
    SerializedFileWriter old = FooFile(15, false);
    TypeEntry again;
    again.classID = 49;
    again.tree = FooTree();
    old.AddType(again);
    EXPECT_FALSE(old.Write(bytes, &error));
    EXPECT_EQ(error, "format versions before 16 hold one type per class id");

    FileOptions noTrees;
    noTrees.formatVersion = 12;
    // The flag that says whether trees are present exists from version 13 on, so version 12 has no
    // way to record their absence. The options alone cause the refusal, as no type or object is
    // added.
    noTrees.typeTreesPresent = false;
    EXPECT_FALSE(SerializedFileWriter(noTrees).Write(bytes, &error));
}

TEST(SerializedFileWriter, ExternalsScriptTypesAndFilesWithoutTrees)
{
    // Version and byte order stay at their defaults. The fixed offsets below need these to give
    // the version 17 layout in little-endian order.
    FileOptions options;
    options.typeTreesPresent = false;
    SerializedFileWriter writer(options);
    TypeEntry type;
    type.classID = 114;
    type.scriptTypeIndex = 0;
    type.scriptID[0] = 0xABCD;
    // Differs from the script id, so the last check would read 1 if the hash were written first.
    type.oldTypeHash[0] = 1;
    writer.AddType(type);
    ScriptTypeEntry script;
    script.fileIndex = 1;
    script.localIdentifier = 11500000;
    writer.AddScriptType(script);
    ExternalEntry external;
    external.path = "library/zolva default resources";
    external.guid[2] = 14;
    external.type = 3;
    writer.AddExternal(external);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writer.Write(bytes, &error)) << error;
    // The metadata ends with the external's path, its terminator and the empty user information.
    size_t metadataEnd = 20 + BigU32(bytes, 0);
    // The path is 31 characters long and two zero bytes follow it, hence the range from 33 to 2
    // bytes before the end.
    std::string tail(bytes.begin() + metadataEnd - 33, bytes.begin() + metadataEnd - 2);
    EXPECT_EQ(tail, "library/zolva default resources");
    EXPECT_EQ(bytes[metadataEnd - 2], 0);
    EXPECT_EQ(bytes[metadataEnd - 1], 0);
    // Trees absent: the flag byte after the engine version and platform is 0.
    EXPECT_EQ(bytes[20 + 11 + 4], 0);
    // Class 114 carries its script id before the type hash.
    uint32_t scriptWord;
    // Skips the header, engine version, platform, tree flag, type count, class id, stripped flag
    // and script type index, which puts the script id at metadata 27, where class 49 has its hash.
    memcpy(&scriptWord, bytes.data() + 20 + 11 + 4 + 1 + 4 + 4 + 1 + 2, 4);
    EXPECT_EQ(scriptWord, 0xABCDu);
}
