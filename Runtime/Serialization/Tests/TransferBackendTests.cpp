// The five transfer backends over one test record: exact layout, reading back, the built tree,
// the reference walk, and the converting reader over the same layout in both byte orders.

#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace SerializationTests;

namespace
{
    // Smallest nested struct that needs padding: a 4-byte float and a 2-byte integer are stored as
    // 6 bytes, then padded to 8. It serves both as the element type of a vector and as a plain
    // member, so the same layout is checked in both positions.
    struct Inner
    {
        DECLARE_SERIALIZE_NO_PPTR(Inner)
        float x = 0;
        int16_t s = 0;
        // Exact float comparison is fine here because the test values 1.0 and -2.0 have exact
        // binary forms. The vector comparison in ExpectSameRecord relies on this operator too.
        bool operator==(const Inner& o) const { return x == o.x && s == o.s; }
    };

    template<class TransferFunction>
    void Inner::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(s);
        // Moves the position from 6 to 8, so whatever follows starts on a 4-byte boundary. The
        // tree keeps the struct's size as 6 and records the padding as 0x4000 on s and 0x8000 on
        // the struct.
        transfer.Align();
    }

    // A reference field: the two stored fields of a reference around an instance id.
    struct TestRef
    {
        // Holds the instance id in memory. In storage it becomes a 4-byte file id and an 8-byte
        // path id, 12 bytes in all.
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        static constexpr bool MightContainPPtr() { return true; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.TransferPPtrFields(id); }
    };

    // One field for each kind of layout the backends must agree on: single bytes, 4- and 8-byte
    // values, a string, arrays of plain values, of structs and of strings, a nested struct and a
    // reference. Adding or moving a field changes the stored layout, so Transfer, MakeRecord,
    // ExpectSameRecord, kRecordBytes and kRecordTree have to change together.
    struct TestRecord
    {
        DECLARE_SERIALIZE(TestRecord)
        bool flag = false;
        uint8_t byte = 0;
        int32_t count = 0;
        uint64_t big = 0;
        double ratio = 0;
        core::string name;
        dynamic_array<int32_t> values;
        std::vector<Inner> inners;
        Inner single;
        dynamic_array<core::string> names;
        TestRef ref;
        // Not stored. It stays 0 until Transfer has run to its end, then holds 3 or -1, so a test
        // can tell a skipped transfer from a wrong version.
        int versionSeen = 0;
    };

    template<class TransferFunction>
    void TestRecord::Transfer(TransferFunction& transfer)
    {
        // The version belongs to the node being transferred, here the root. The tree test
        // therefore expects 3 on node 0 and 1 on every other node.
        transfer.SetVersion(3);
        TRANSFER(flag);
        TRANSFER(byte);
        // The two single bytes end at offset 2, and this pads to 4 so that count starts aligned.
        // In the tree the padding shows up as 0x4000 on the node just before it, byte.
        transfer.Align();
        TRANSFER(count);
        TRANSFER(big);
        TRANSFER(ratio);
        TRANSFER(name);
        TRANSFER(values);
        TRANSFER(inners);
        TRANSFER(single);
        TRANSFER(names);
        TRANSFER(ref);
        versionSeen = transfer.IsVersion(3) ? 3 : -1;
    }

    // Values are picked so that mistakes show in the bytes: big has eight different bytes and
    // exposes a wrong byte order, ratio is exact in binary, the id and one Inner are negative, and
    // names holds both a one-letter and an empty string to cover padding after text and a bare
    // zero length.
    TestRecord MakeRecord()
    {
        TestRecord r;
        r.flag = true;
        r.byte = 0xAB;
        r.count = 7;
        r.big = 0x0102030405060708ull;
        r.ratio = 0.5;
        r.name = "abc";
        r.values.push_back(1);
        r.values.push_back(2);
        Inner a;
        a.x = 1.0f;
        a.s = 5;
        r.inners.push_back(a);
        r.single.x = -2.0f;
        r.single.s = -1;
        r.names.push_back(core::string("x"));
        r.names.push_back(core::string(""));
        r.ref.id = -12;
        return r;
    }

    // Compares the stored fields only; versionSeen is left for the caller to check.
    void ExpectSameRecord(const TestRecord& a, const TestRecord& b)
    {
        EXPECT_EQ(a.flag, b.flag);
        EXPECT_EQ(a.byte, b.byte);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.big, b.big);
        EXPECT_EQ(a.ratio, b.ratio);
        EXPECT_STREQ(a.name.c_str(), b.name.c_str());
        // The sizes must match before the loop indexes both arrays. A failed ASSERT leaves this
        // helper only, so the calling test still runs on.
        ASSERT_EQ(a.values.size(), b.values.size());
        for (size_t i = 0; i < a.values.size(); ++i)
            EXPECT_EQ(a.values[i], b.values[i]);
        EXPECT_EQ(a.inners, b.inners);
        EXPECT_EQ(a.single, b.single);
        ASSERT_EQ(a.names.size(), b.names.size());
        for (size_t i = 0; i < a.names.size(); ++i)
            EXPECT_STREQ(a.names[i].c_str(), b.names[i].c_str());
        EXPECT_EQ(a.ref.id, b.ref.id);
    }

    // The exact layout of MakeRecord(), written out by hand.
    const std::vector<uint8_t> kRecordBytes = Bytes({
        0x01, 0xAB, 0x00, 0x00,                         // flag, byte, Align
        0x07, 0x00, 0x00, 0x00,                         // count
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // big
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, // ratio 0.5
        0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00,    // name + padding
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // values
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x05, 0x00, 0x00, 0x00, // inners
        0x00, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0x00, 0x00, // single
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'x', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // names
        0xF4, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // ref: id as file id, path id 0
    });

    // One row of the expected tree, compared field by field with the node at the same index.
    struct ExpectedNode
    {
        const char* name;
        const char* type;
        // -1 marks a node whose size depends on the data, such as a string, an array or anything
        // containing one. A struct of fixed-size fields has their sum without padding, so Inner is
        // 4 + 2 = 6.
        int32_t byteSize;
        int level;
        // 0x4000 sits on a node that is followed by padding, and 0x8000 on the nodes above it.
        // Both can meet: the Array of inners has 0xC000, since it is padded itself and its
        // elements contain the aligned s.
        uint32_t meta;
        bool isArray;
    };

    // Rows are in depth-first order, each parent before its children, so the row number doubles as
    // the node index. An array contributes one size node and one element template however many
    // elements the record holds, which is why one Inner and two names each appear once.
    const ExpectedNode kRecordTree[] = {
        { "Base", "TestRecord", -1, 0, 0x8000, false },
        { "flag", "bool", 1, 1, 0, false },
        { "byte", "UInt8", 1, 1, 0x4000, false },
        { "count", "int", 4, 1, 0, false },
        { "big", "UInt64", 8, 1, 0, false },
        { "ratio", "double", 8, 1, 0, false },
        { "name", "string", -1, 1, 0x8000, false },
        { "Array", "Array", -1, 2, 0x4001, true },
        { "size", "int", 4, 3, 0x1, false },
        { "data", "char", 1, 3, 0x1, false },
        { "values", "vector", -1, 1, 0x8000, false },
        { "Array", "Array", -1, 2, 0x4000, true },
        { "size", "int", 4, 3, 0, false },
        { "data", "int", 4, 3, 0, false },
        { "inners", "vector", -1, 1, 0x8000, false },
        { "Array", "Array", -1, 2, 0xC000, true },
        { "size", "int", 4, 3, 0, false },
        { "data", "Inner", 6, 3, 0x8000, false },
        { "x", "float", 4, 4, 0, false },
        { "s", "SInt16", 2, 4, 0x4000, false },
        { "single", "Inner", 6, 1, 0x8000, false },
        { "x", "float", 4, 2, 0, false },
        { "s", "SInt16", 2, 2, 0x4000, false },
        { "names", "vector", -1, 1, 0x8000, false },
        { "Array", "Array", -1, 2, 0xC000, true },
        { "size", "int", 4, 3, 0, false },
        { "data", "string", -1, 3, 0x8000, false },
        { "Array", "Array", -1, 4, 0x4001, true },
        { "size", "int", 4, 5, 0x1, false },
        { "data", "char", 1, 5, 0x1, false },
        { "ref", "PPtr<Object>", 12, 1, 0, false },
        { "m_FileID", "int", 4, 2, 0x800001, false },
        { "m_PathID", "SInt64", 8, 2, 0x800001, false },
    };

    // Records each reference the walk reports together with its meta flags, and answers with a
    // fixed id. Whether that answer reaches the object is up to the transfer's write-back setting.
    class CountingFunctor : public GenerateIDFunctor
    {
    public:
        int32_t GenerateID(int32_t id, uint32_t metaFlags) override
        {
            seen.push_back(std::make_pair(id, metaFlags));
            return replacement;
        }
        std::vector<std::pair<int32_t, uint32_t> > seen;
        int32_t replacement = 0;
    };
}

TEST(TransferBackends, BinaryWriteProducesTheExactLayout)
{
    TestRecord record = MakeRecord();
    std::vector<uint8_t> bytes = Write(record);
    EXPECT_EQ(bytes, kRecordBytes);
}

TEST(TransferBackends, BinaryReadRestoresEveryField_AcrossBlockSizes)
{
    TestRecord original = MakeRecord();
    // The record is 92 bytes, so the three small blocks force reads across block ends, while 256
    // holds everything at once. With 12-byte blocks, for instance, big lies at 8 to 15 and
    // straddles the boundary at 12.
    for (size_t blockSize : { 4u, 8u, 12u, 256u })
    {
        SCOPED_TRACE(blockSize);
        TestRecord copy;
        size_t end = ReadBinary(copy, kRecordBytes, 0, blockSize);
        // Field comparison alone would miss a wrong position after the last field; the end offset
        // has to be exactly 92.
        EXPECT_EQ(end, kRecordBytes.size());
        ExpectSameRecord(original, copy);
        EXPECT_EQ(copy.versionSeen, 3);
    }
}

TEST(TransferBackends, TypeTreeBuildDescribesTheLayout)
{
    TestRecord record = MakeRecord();
    std::shared_ptr<TypeTree> tree = BuildTree(record, "TestRecord");
    const size_t expectedCount = sizeof(kRecordTree) / sizeof(kRecordTree[0]);
    // Must stop the test on a mismatch, because the loop below indexes the table and the tree with
    // the same counter.
    ASSERT_EQ(tree->GetNodeCount(), expectedCount);
    for (size_t i = 0; i < expectedCount; ++i)
    {
        SCOPED_TRACE(i);
        TypeTreeIterator it(tree.get(), (uint32_t)i);
        const TypeTreeNode* node = it.GetNode();
        EXPECT_STREQ(it.Name(), kRecordTree[i].name);
        EXPECT_STREQ(it.Type(), kRecordTree[i].type);
        EXPECT_EQ(node->m_ByteSize, kRecordTree[i].byteSize);
        EXPECT_EQ(node->m_Level, kRecordTree[i].level);
        EXPECT_EQ(node->m_MetaFlag, kRecordTree[i].meta);
        EXPECT_EQ(node->IsArray(), kRecordTree[i].isArray);
        EXPECT_EQ(node->m_Index, (int32_t)i);
        EXPECT_EQ(node->m_Version, i == 0 ? 3 : 1);
    }
}

TEST(TransferBackends, TypeTreeBuildRecordsFieldOffsetsInTheObject)
{
    TestRecord record = MakeRecord();
    std::shared_ptr<TypeTree> tree = BuildTree(record, "TestRecord");
    EXPECT_EQ(tree->Root().FindByPath("count").GetByteOffset(), (int32_t)offsetof(TestRecord, count));
    // These are offsets in the C++ object, not in the stored data, so a nested field adds its own
    // offset to that of the struct holding it.
    EXPECT_EQ(tree->Root().FindByPath("single.s").GetByteOffset(), (int32_t)(offsetof(TestRecord, single) + offsetof(Inner, s)));
    // The element template of an array lies outside the object: no offset.
    EXPECT_EQ(tree->Root().FindByPath("values.Array.data").GetByteOffset(), -1);
}

TEST(TransferBackends, TypeTreeReadOfTheCurrentLayoutMatchesTheBinaryReader)
{
    TestRecord original = MakeRecord();
    std::shared_ptr<TypeTree> tree = BuildTree(original, "TestRecord");
    for (size_t blockSize : { 4u, 256u })
    {
        SCOPED_TRACE(blockSize);
        TestRecord copy;
        // The tree was built from the same Transfer code, so stored and current layouts agree and
        // the result must equal that of the plain binary reader.
        ReadTypeTree(copy, *tree, kRecordBytes, "TestRecord", 0, blockSize);
        ExpectSameRecord(original, copy);
        EXPECT_EQ(copy.versionSeen, 3);
    }
}

TEST(TransferBackends, TypeTreeReadOfBigEndianDataReversesEveryValue)
{
    TestRecord original = MakeRecord();
    std::shared_ptr<TypeTree> tree = BuildTree(original, "TestRecord");
    // The swap rewrites its buffer in place, so it gets a copy and the shared constant stays
    // intact for the other tests.
    std::vector<uint8_t> swapped = kRecordBytes;
    std::string error;
    // The tree supplies the width of each value: count is reversed as four bytes and big as eight,
    // while the characters of a string keep their order.
    ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(*tree, swapped, &error)) << error;
    // count 7 is stored as 00 00 00 07 at offset 4.
    EXPECT_EQ(swapped[4], 0);
    EXPECT_EQ(swapped[7], 7);
    TestRecord copy;
    // The tree carries no byte order of its own; the flag tells the reader to reverse the values.
    // The same tree therefore serves both orders.
    ReadTypeTree(copy, *tree, swapped, "TestRecord", kTransferSwapEndianess);
    ExpectSameRecord(original, copy);
}

TEST(TransferBackends, RemapVisitsReferencesWithTheCurrentMetaFlags)
{
    TestRecord record = MakeRecord();
    CountingFunctor functor;
    functor.replacement = -40;

    // The last argument turns write-back off, so the functor is asked but its answer of -40 is
    // dropped.
    PPtrRemapTransfer keep(0, &functor, false);
    keep.TransferObjectRoot(record, "TestRecord");
    // ref is the record's only reference, so exactly one call is expected; the ordinary integers
    // such as count must not be reported.
    ASSERT_EQ(functor.seen.size(), 1u);
    EXPECT_EQ(functor.seen[0].first, -12);
    EXPECT_EQ(functor.seen[0].second, 0u);
    EXPECT_EQ(record.ref.id, -12) << "write-back off leaves references alone";
    // The meta flag stack must return to its single base entry after the walk, or flags of one
    // field would leak into the next.
    EXPECT_EQ(keep.GetMetaFlagDepth(), 1u);

    PPtrRemapTransfer change(0, &functor, true);
    change.Transfer(record.ref, "ref", 0x40);
    // The functor is shared with the first walk and its list keeps growing, so the newest call is
    // at the back.
    EXPECT_EQ(functor.seen.back().second, 0x40u);
    EXPECT_EQ(record.ref.id, -40);
    EXPECT_EQ(change.GetMetaFlagDepth(), 1u);
    EXPECT_EQ(change.GetCurrentMetaFlags(), 0u);
}

TEST(TransferBackends, ReferencesUseTheMappingOnlyForSerializedFileData)
{
    // Pairs instance id -12 with file id 1 and path id 0x123456789, and sends everything else to
    // null. The path id needs more than 32 bits, so a truncated one would be noticed.
    class FixedMapping : public SerializedReferenceMapping
    {
    public:
        void InstanceIDToLocalIdentifier(int32_t id, int32_t& fileID, int64_t& pathID) const override
        {
            fileID = id == -12 ? 1 : 0;
            pathID = id == -12 ? 0x123456789ll : 0;
        }
        int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) const override
        {
            // Gives 42 rather than the -12 that was written, which proves the id read back came
            // through the mapping and not straight from the bytes.
            return fileID == 1 && pathID == 0x123456789ll ? 42 : 0;
        }
    } mapping;

    TestRef ref;
    ref.id = -12;
    // The mapping is passed here too but has no effect without the serialized-file flag: the raw
    // id -12 goes into the file id slot as F4 FF FF FF and the path id is 0.
    std::vector<uint8_t> plain = ContentBuilder::WriteBinary(ref, 0, &mapping);
    EXPECT_EQ(plain, Bytes({ 0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 }));
    std::vector<uint8_t> mapped = ContentBuilder::WriteBinary(ref, kTransferFlagReadWriteFromSerializedFile, &mapping);
    EXPECT_EQ(mapped, Bytes({ 1, 0, 0, 0, 0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0 }));

    // The reader works through a pointer to this source's cacher, so the source is declared first
    // and outlives it.
    ByteSource source(mapped);
    BinaryReadTransfer read(kTransferFlagReadWriteFromSerializedFile);
    read.SetReferenceMapping(&mapping);
    read.SetupRead(&source.Cacher(), 0, mapped.size());
    TestRef back;
    read.TransferObjectRoot(back, "");
    EXPECT_EQ(back.id, 42);

    // Without a mapping installed every stored reference reads as null.
    TestRef unmapped;
    // Starts from a nonzero id, so the 0 expected below can only come from the read.
    unmapped.id = 5;
    ByteSource source2(mapped);
    BinaryReadTransfer read2(kTransferFlagReadWriteFromSerializedFile);
    read2.SetupRead(&source2.Cacher(), 0, mapped.size());
    read2.TransferObjectRoot(unmapped, "");
    EXPECT_EQ(unmapped.id, 0);
}

namespace
{
    // A behaviour-like class: a base class's fields, then "m_Enabled" (meta 0x101) and Align.
    struct BaseFields
    {
        DECLARE_SERIALIZE_NO_PPTR(BaseFields)
        int32_t m_Base = 0;
    };
    template<class TransferFunction>
    void BaseFields::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Base);
    }

    struct DerivedFields : BaseFields
    {
        DECLARE_SERIALIZE_NO_PPTR(DerivedFields)
        uint8_t m_Enabled = 0;
    };
    template<class TransferFunction>
    void DerivedFields::Transfer(TransferFunction& transfer)
    {
        // Calling the base's Transfer directly, rather than transferring it as a named field, puts
        // its fields at the same level as the derived ones. The tree then has three nodes: the
        // root, m_Base and m_Enabled.
        BaseFields::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
        transfer.Align();
    }

    // A byte, three bytes of padding, then an int at offset 4: the smallest case where leaving out
    // Align would shift the next field.
    struct ByteAlignInt
    {
        DECLARE_SERIALIZE_NO_PPTR(ByteAlignInt)
        uint8_t b = 0;
        int32_t i = 0;
    };
    template<class TransferFunction>
    void ByteAlignInt::Transfer(TransferFunction& transfer)
    {
        TRANSFER(b);
        transfer.Align();
        TRANSFER(i);
    }

    // Four floats with no alignment, giving a fixed 16 bytes and no descendant that could set
    // 0x8000.
    struct Four
    {
        DECLARE_SERIALIZE_NO_PPTR(Four)
        float a = 0, b = 0, c = 0, d = 0;
    };
    template<class TransferFunction>
    void Four::Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
        TRANSFER(d);
    }

    struct Flagged
    {
        DECLARE_SERIALIZE_NO_PPTR(Flagged)
        Four inherited;
        int32_t skipped = 0;
        int32_t last = 0;
    };
    template<class TransferFunction>
    void Flagged::Transfer(TransferFunction& transfer)
    {
        // 0x8000 is passed on purpose to show that it gets dropped: the node ends up with 0x800001
        // only.
        transfer.Transfer(inherited, "inherited", 0x800001 | 0x8000);
        transfer.Transfer(skipped, "skipped", 0x1000);
        TRANSFER(last);
    }
}

TEST(TransferBackends, DerivedFieldsFollowTheBaseAndAlignAfterTheByte)
{
    DerivedFields value;
    value.m_Base = 9;
    value.m_Enabled = 1;
    EXPECT_EQ(Write(value), Bytes({ 9, 0, 0, 0, 1, 0, 0, 0 }));

    // The root's type name comes from this argument and not from the struct, and its field name is
    // Base.
    std::shared_ptr<TypeTree> tree = BuildTree(value, "Behaviour");
    ASSERT_EQ(tree->GetNodeCount(), 3u);
    EXPECT_STREQ(tree->Root().Name(), "Base");
    EXPECT_STREQ(tree->Root().Type(), "Behaviour");
    EXPECT_EQ(tree->Root().GetNode()->m_MetaFlag, 0x8000u);
    EXPECT_STREQ(tree->Root().Children().Name(), "m_Base");
    TypeTreeIterator enabled = tree->Root().FindByPath("m_Enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_EQ(enabled.GetNode()->m_ByteSize, 1);
    // The caller's 0x101 and the 0x4000 from the following Align are combined.
    EXPECT_EQ(enabled.GetNode()->m_MetaFlag, 0x4101u);

    DerivedFields back;
    ReadTypeTree(back, *tree, Write(value), "Behaviour");
    EXPECT_EQ(back.m_Base, 9);
    EXPECT_EQ(back.m_Enabled, 1);
}

TEST(TransferBackends, ByteAlignIntIsEightBytes)
{
    ByteAlignInt value;
    value.b = 0x11;
    value.i = 0x22334455;
    EXPECT_EQ(Write(value), Bytes({ 0x11, 0, 0, 0, 0x55, 0x44, 0x33, 0x22 }));
    std::shared_ptr<TypeTree> tree = BuildTree(value, "ByteAlignInt");
    EXPECT_EQ(tree->Root().FindByPath("b").GetNode()->m_MetaFlag, 0x4000u);
    EXPECT_EQ(tree->Root().FindByPath("i").GetNode()->m_MetaFlag, 0u);
    EXPECT_EQ(tree->Root().GetNode()->m_MetaFlag, 0x8000u);
    ByteAlignInt back;
    ReadBinary(back, Write(value));
    EXPECT_EQ(back.i, 0x22334455);
}

TEST(TransferBackends, FixedStructSizesInheritedFlagsAndSkippedIndices)
{
    Flagged value;
    std::shared_ptr<TypeTree> tree = BuildTree(value, "Flagged");
    TypeTreeIterator inherited = tree->Root().FindByPath("inherited");
    EXPECT_EQ(inherited.GetNode()->m_ByteSize, 16);
    // 0x8000 is never taken from the caller or a parent: only a descendant that aligns sets it.
    EXPECT_EQ(inherited.GetNode()->m_MetaFlag, 0x800001u);
    // The float itself is transferred without flags; it takes 0x800001 from its parent.
    EXPECT_EQ(inherited.Children().GetNode()->m_MetaFlag, 0x800001u);
    // Root is 0, inherited 1 and its four floats 2 to 5, so skipped gets 6.
    EXPECT_EQ(tree->Root().FindByPath("skipped").GetNode()->m_Index, 6);
    EXPECT_EQ(tree->Root().FindByPath("last").GetNode()->m_Index, 7);

    std::shared_ptr<TypeTree> stripped = BuildTree(value, "Flagged", kTransferFlagSkipFlaggedIndices);
    // With this option a node flagged 0x1000 stays in the tree but uses up no index, so last moves
    // from 7 down to 6.
    EXPECT_EQ(stripped->Root().FindByPath("skipped").GetNode()->m_Index, -1);
    EXPECT_EQ(stripped->Root().FindByPath("last").GetNode()->m_Index, 6);
}

TEST(TransferBackends, TruncatedDataReadsZerosAfterTheCorruptionMessages)
{
    TestRecord original = MakeRecord();
    // 20 bytes hold flag, byte, count and big in full, since big ends at 16, but only four of the
    // eight bytes of ratio.
    std::vector<uint8_t> cut(kRecordBytes.begin(), kRecordBytes.begin() + 20);
    LogCapture log;
    TestRecord copy;
    ReadBinary(copy, cut);
    EXPECT_EQ(copy.count, 7);
    EXPECT_EQ(copy.big, original.big);
    EXPECT_EQ(copy.ratio, 0.0) << "a value cut in half reads as zero";
    // The length itself lies past the cut and reads as zero, so the string and the array come out
    // empty.
    EXPECT_TRUE(copy.name.empty());
    EXPECT_TRUE(copy.values.empty());
    // The read passes both the source's end and the range end: one message for each, and none
    // for the reads after it.
    EXPECT_EQ(log.Count(LogExpectation().Type(kLogTypeError).Message("The file 'none' is corrupted! Remove it and launch zolva again!\n[Position out of bounds!]")), 2u);
    EXPECT_EQ(log.Count(), 2u);
}

TEST(TransferBackends, ArrayCountsBeyondTheBytesLeftAreRefusedBeforeAllocating)
{
    // values claims 0x40000000 ints in a 16-byte record.
    std::vector<uint8_t> bytes = Bytes({ 0, 0, 0, 0x40, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0 });
    // Capturing starts before the read so that the expected error lands in the log checked below.
    LogCapture log;
    dynamic_array<int32_t> values;
    ByteSource source(bytes);
    BinaryReadTransfer read;
    // The range end is what the count is measured against: after the 4-byte count 12 bytes remain,
    // while 0x40000000 ints would need 4 GiB. That product is 0 in 32-bit arithmetic, so a check
    // done at that width would let it through.
    read.SetupRead(&source.Cacher(), 0, bytes.size());
    read.Transfer(values, "values");
    // The three ints that are present are not delivered either; the array is refused as a whole.
    EXPECT_TRUE(values.empty());
    // The failure stays visible on the reader, so a caller can tell a refused array from one
    // stored with a count of zero.
    EXPECT_TRUE(read.GetCachedReader().IsFailed());
    EXPECT_GE(log.Count(kLogTypeError), 1u);
}
