/*
 * Checks the type trees built from script objects and the reads made through them. The first tests
 * look up nodes by path and compare their names, sizes, versions and flags. The others fill a
 * source object, take its tree and its bytes, and read both into an object of the same or another
 * class, where fields are matched by name and converted if their types differ. Former field names
 * are registered in state shared between tests, so they are cleared after each one.
 */
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ScriptSerializationTests;
using namespace SerTests;

namespace
{
class ScriptTypeTreeTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        RegisterBuiltinSerializationBackends();
        RegisterTypeConverters();
    }
    // A former name left registered would reach later tests: OldLayoutLoadsByName expects the
    // field total to stay unfound, and its result would then depend on the order of the tests.
    void TearDown() override { ClearFieldRenames(); }

    template<class T>
    T* New(kavrin::Class* klass)
    {
        return reinterpret_cast<T*>(NewScriptObjectWithConstructor(klass));
    }
};

// Looks at direct children and returns the first with that name, or a null iterator if there is
// none. The same name deeper in the tree is not found.
TypeTreeIterator Child(TypeTreeIterator parent, const char* name)
{
    for (TypeTreeIterator c = parent.Children(); !c.IsNull(); c = c.Next())
        if (std::strcmp(c.Name(), name) == 0)
            return c;
    return TypeTreeIterator();
}

struct NodeCase
{
    const char* path;       // child names separated by '/'
    const char* type;
    // -1 stands for a node without a fixed size, such as a string, a vector or a struct that
    // contains one.
    int32_t byteSize;
    uint32_t metaMask;      // bits that must be set
    int version;
};

// Walks down from the root, one child per path part, and ends with a null iterator as soon as a
// part is missing. The root's own name is not part of the path. For "bytes/Array/data" the parts
// start at 0, 6 and 12.
TypeTreeIterator Find(const TypeTree& tree, const std::string& path)
{
    TypeTreeIterator node = tree.Root();
    size_t start = 0;
    while (start <= path.size() && !node.IsNull())
    {
        size_t end = path.find('/', start);
        // For the last part end is npos, and the resulting length is cut to what is left of the
        // string.
        node = Child(node, path.substr(start, end - start).c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return node;
}

TEST_F(ScriptTypeTreeTransfer, TreeDescribesTheWrittenLayout)
{
    Golden* g = New<Golden>(SerTests_Golden);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&g->base.base.header, SerTests_Golden);
    // A mask of 0 makes no demand on the flags. Sizes follow from the members: a Keyframe is seven
    // 4-byte values, 28 bytes, and the gradient is 128 bytes of colours, 32 of times, 4 of mode
    // and 2 of counts, 166 bytes.
    const NodeCase cases[] = {
        {"flag", "UInt8", 1, 0x100 | 0x4000, 1},
        {"number", "int", 4, 0, 1},
        {"bytes", "vector", -1, 0x8000, 1},
        {"bytes/Array/data", "UInt8", 1, 0, 1},
        {"text", "string", -1, 0, 1},
        {"text/Array/data", "char", 1, 0, 1},
        {"matrix", "Matrix4x4f", 64, 0, 1},
        {"matrix/e10", "float", 4, 0, 1},
        {"curve", "AnimationCurve", -1, 0, 2},
        {"curve/m_Curve/Array/data", "Keyframe", 28, 0, 3},
        {"gradient", "Gradient", 166, 0, 2},   // the 2 padding bytes are not in the node sizes
        {"gradient/key0", "ColorRGBA", 16, 0x200000, 1},
        {"gradient/m_NumAlphaKeys", "UInt8", 1, 0, 1},
        {"nullList", "vector", -1, 0, 1},
        {"color", "ColorRGBA", 4, 0, 2},
        {"color/rgba", "unsigned int", 4, 0x1, 1},
        {"shortValue", "SInt16", 2, 0x4000, 1},
        {"longValue", "SInt64", 8, 0, 1},
    };
    for (const NodeCase& c : cases)
    {
        TypeTreeIterator node = Find(*tree, c.path);
        // Must stop the test here, since the lines below go through the node.
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(c.type, node.Type()) << c.path;
        EXPECT_EQ(c.byteSize, node.GetNode()->m_ByteSize) << c.path;
        // Compares the masked bits alone, so a node may carry further flags without failing.
        EXPECT_EQ(c.metaMask, node.GetNode()->m_MetaFlag & c.metaMask) << c.path;
        EXPECT_EQ(c.version, node.GetNode()->m_Version) << c.path;
    }
    EXPECT_TRUE(Find(*tree, "nullText").GetNode() != nullptr);
}

TEST_F(ScriptTypeTreeTransfer, ReferencesAndNestedObjectsAreNamedAfterTheirClasses)
{
    References* r = New<References>(SerTests_References);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&r->base.base.header, SerTests_References);
    // A reference is typed by the class it points to and is made of a 4-byte m_FileID and an
    // 8-byte m_PathID. In an array the element node carries that type, while the array's own field
    // is a plain vector.
    EXPECT_STREQ("PPtr<$ThingRef>", Find(*tree, "thing").Type());
    EXPECT_STREQ("int", Find(*tree, "thing/m_FileID").Type());
    EXPECT_STREQ("SInt64", Find(*tree, "thing/m_PathID").Type());
    EXPECT_STREQ("PPtr<$ThingRef>", Find(*tree, "things/Array/data").Type());

    Collections* c = New<Collections>(SerTests_Collections);
    tree = BuildScriptTree(&c->base.base.header, SerTests_Collections);
    EXPECT_STREQ("Item", Find(*tree, "single").Type());
    EXPECT_STREQ("Item", Find(*tree, "items/Array/data").Type());
    EXPECT_STREQ("string", Find(*tree, "items/Array/data/s").Type());
    EXPECT_STREQ("Pair", Find(*tree, "pairs/Array/data").Type());
    EXPECT_NE(nullptr, c->single) << "the builder fills missing nested objects like the other backends";
}

TEST_F(ScriptTypeTreeTransfer, ArraysOfNestedObjectsAndReferencesCarryTheirShapes)
{
    // Unlike NodeCase, which asks for bits to be present, this case lists bits that must be
    // missing.
    struct ShapeCase
    {
        const char* path;
        const char* type;
        uint32_t absentFlags;   // align flags the node must not carry
    };
    Collections* c = New<Collections>(SerTests_Collections);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&c->base.base.header, SerTests_Collections);
    References* r = New<References>(SerTests_References);
    std::shared_ptr<TypeTree> references = BuildScriptTree(&r->base.base.header, SerTests_References);
    const ShapeCase cases[] = {
        // An array of a serializable class is named after the class at every level, unaligned.
        // (Item's string aligns inside it, which marks its ancestors 0x8000; Pair holds one int.)
        {"items", "Item", 0x4000},
        {"items/Array", "Array", 0x4000},
        {"items/Array/data", "Item", 0},
        {"pairs", "Pair", 0x4000 | 0x8000},
        {"pairs/Array", "Array", 0x4000 | 0x8000},
    };
    // The element node "items/Array/data" has an empty mask, so its name and type are checked but
    // not its flags.
    for (const ShapeCase& s : cases)
    {
        TypeTreeIterator node = Find(*tree, s.path);
        ASSERT_FALSE(node.IsNull()) << s.path;
        EXPECT_STREQ(s.type, node.Type()) << s.path;
        EXPECT_EQ(0u, node.GetNode()->m_MetaFlag & s.absentFlags) << s.path;
    }
    // Reference arrays hold 12-byte elements: nothing aligns after them.
    EXPECT_STREQ("vector", Find(*references, "things").Type());
    // 0x8000 here would mean that something below the vector aligns, and 0x4000 on the array that
    // it aligns itself. Both must be clear.
    EXPECT_EQ(0u, Find(*references, "things").GetNode()->m_MetaFlag & 0x8000);
    EXPECT_EQ(0u, Find(*references, "things/Array").GetNode()->m_MetaFlag & 0x4000);
    // An Int32 array for comparison: its "Array" node does carry the align flag.
    EXPECT_NE(0u, Find(*tree, "ints/Array").GetNode()->m_MetaFlag & 0x4000);
}

TEST_F(ScriptTypeTreeTransfer, NestedNodesKeepTheirCommandsMetaFlags)
{
    // The flags a field attribute gives a command, set on the nested object and the nested array.
    const uint32_t kFlag = 0x80000;
    // The test keeps its own record, so the flags set below go into the command list of this
    // record and the same record can be handed to the transfer.
    ScriptSerializationRecord record;
    record.klass = SerTests_Collections;
    // Backend and flags match the TypeTreeBuildTransfer below, which is made with flags 0, so that
    // the list changed here is the one it runs.
    auto* list = const_cast<SerializationCommandList*>(GetSerializationCommands(&record, {kSerializationBackendTypeTreeBuild, 0}));
    ASSERT_NE(nullptr, list);
    int marked = 0;
    // Commands may have no name, so the pointer is tested before the comparison.
    for (SerializationCommand& command : list->commands)
        if (command.name != nullptr && (std::strcmp(command.name, "single") == 0 || std::strcmp(command.name, "items") == 0))
        {
            command.metaFlags |= kFlag;
            ++marked;
        }
    // Without both commands marked, the expectations at the end would say nothing about how flags
    // are passed on.
    ASSERT_EQ(2, marked);
    Collections* c = New<Collections>(SerTests_Collections);
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer transfer(tree, 0);
    // The root is opened by hand because BuildScriptTree passes no record on.
    transfer.BeginTransfer("Base", "Collections", nullptr, 0);
    TransferScriptObject(transfer, &c->base.base.header, SerTests_Collections, &record);
    transfer.EndTransfer();
    EXPECT_EQ(kFlag, Find(tree, "single").GetNode()->m_MetaFlag & kFlag);
    EXPECT_EQ(kFlag, Find(tree, "items").GetNode()->m_MetaFlag & kFlag);
}

TEST_F(ScriptTypeTreeTransfer, AnAbsentNestedNodeRunsNoneOfItsChildren)
{
    // Data written before the nested object existed: only the enclosing "x".
    OnlyX* old = New<OnlyX>(SerTests_OnlyX);
    old->x = 7;
    std::shared_ptr<TypeTree> oldTree = BuildScriptTree(&old->base.base.header, SerTests_OnlyX);
    std::vector<uint8_t> bytes = WriteScriptObject(&old->base.base.header, SerTests_OnlyX);

    OuterX* target = New<OuterX>(SerTests_OuterX);
    target->x = 1;
    target->inner = New<InnerX>(SerTests_InnerX);
    // Differs from the stored 7, so a lookup that falls through to the outer "x" would show up as
    // 7 here.
    target->inner->x = 3;
    ReadScriptObjectWithTree(&target->base.base.header, SerTests_OuterX, *oldTree, bytes);
    EXPECT_EQ(7, target->x);
    ASSERT_NE(nullptr, target->inner);
    EXPECT_EQ(3, target->inner->x) << "the nested field must not read the enclosing object's \"x\"";
}

TEST_F(ScriptTypeTreeTransfer, NestedObjectsAndTheirArraysReadByName)
{
    Collections* source = New<Collections>(SerTests_Collections);
    // Setting just the last of three elements checks the element size as well: a wrong step
    // between elements would not bring 12 to index 2.
    source->pairs = reinterpret_cast<kavrin::ArrayOf<Pair>*>(kavrin_array_new(SerTests_Pair, 3));
    (*source->pairs)[2].a = 12;
    source->items = reinterpret_cast<kavrin::List<Item*>*>(NewScriptObjectWithConstructor(SerTests_List_Item));
    // Element 0 stays null, so the stream has to hold something in its place for the second item
    // to be read correctly.
    auto* items = reinterpret_cast<kavrin::ArrayOf<Item*>*>(kavrin_array_new(SerTests_Item, 2));
    (*items)[1] = New<Item>(SerTests_Item);
    (*items)[1]->v = 5;
    (*items)[1]->s = kavrin_string_new("five");
    source->items->_items = items;
    // The list's size is separate from its array and has to be set along with it.
    source->items->_size = 2;
    std::vector<uint8_t> bytes = WriteScriptObject(&source->base.base.header, SerTests_Collections);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&source->base.base.header, SerTests_Collections);

    Collections* target = New<Collections>(SerTests_Collections);
    ReadScriptObjectWithTree(&target->base.base.header, SerTests_Collections, *tree, bytes);
    ASSERT_NE(nullptr, target->pairs);
    ASSERT_EQ(3u, target->pairs->length);
    EXPECT_EQ(12, (*target->pairs)[2].a);
    ASSERT_NE(nullptr, target->items);
    ASSERT_EQ(2, target->items->_size);
    // The list's array is cast to its element type before indexing.
    Item* second = reinterpret_cast<kavrin::ArrayOf<Item*>*>(target->items->_items)->data()[1];
    EXPECT_EQ(5, second->v);
    EXPECT_EQ("five", ScriptingTests::Utf8(second->s));
    EXPECT_NE(nullptr, reinterpret_cast<kavrin::ArrayOf<Item*>*>(target->items->_items)->data()[0])
        << "null class elements are created";
    ASSERT_NE(nullptr, target->single);
}

// The tree and the bytes of an OldShape, read into a NewShape: the class since gained, dropped,
// renamed and retyped fields.
class ScriptTypeTreeEdited : public ScriptTypeTreeTransfer
{
protected:
    // The base set-up comes first, because the objects, the tree and the bytes made here need the
    // reset manager and the registered backends.
    void SetUp() override
    {
        ScriptTypeTreeTransfer::SetUp();
        OldShape* old = New<OldShape>(SerTests_OldShape);
        old->count = 7;
        old->ratio = 3;
        old->dropped = 99;
        old->kept = 5;
        old->pos = {1, 2, 3};
        old->list = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Int32"), 3));
        // The list becomes 4, 5, 6, and the last value is the one checked after the reads.
        for (int i = 0; i < 3; ++i)
            (*old->list)[i] = 4 + i;
        old->big = 0x1122334455667788LL;
        // The tree and the bytes come from the same object and class, and the tests treat both as
        // read-only.
        m_Tree = BuildScriptTree(&old->base.base.header, SerTests_OldShape);
        m_Bytes = WriteScriptObject(&old->base.base.header, SerTests_OldShape);
    }

    // The presets differ from the stored values, so a field that was loaded can be told from one
    // left alone: total is -1 against a stored 7, ratio 0.5 against 3, and pos 9, 9, 9 against 1,
    // 2, 3.
    NewShape* Fresh()
    {
        NewShape* shape = New<NewShape>(SerTests_NewShape);
        shape->total = -1;
        shape->ratio = 0.5f;
        shape->added = 77;
        shape->pos = {9, 9, 9};
        return shape;
    }

    // Leaves out total, whose value depends on whether the calling test registered the former
    // name. A failed ASSERT leaves this helper, not the test that called it.
    void ExpectCommonFields(NewShape* shape)
    {
        EXPECT_EQ(3.0f, shape->ratio) << "int to float";
        EXPECT_EQ(5, shape->kept);
        EXPECT_EQ(77, shape->added) << "a field missing from the data keeps its value";
        EXPECT_EQ(2.0f, shape->pos.y);
        EXPECT_EQ(3.0f, shape->pos.z);
        ASSERT_NE(nullptr, shape->list);
        ASSERT_EQ(3u, shape->list->length);
        EXPECT_EQ(6, (*shape->list)[2]);
        EXPECT_EQ(0x1122334455667788LL, shape->big);
    }

    std::shared_ptr<TypeTree> m_Tree;
    std::vector<uint8_t> m_Bytes;
};

TEST_F(ScriptTypeTreeEdited, OldLayoutLoadsByName)
{
    NewShape* shape = Fresh();
    ReadScriptObjectWithTree(&shape->base.base.header, SerTests_NewShape, *m_Tree, m_Bytes);
    EXPECT_EQ(-1, shape->total) << "a renamed field without its former name is not found";
    ExpectCommonFields(shape);
}

TEST_F(ScriptTypeTreeEdited, RenamedFieldIsFoundUnderItsFormerName)
{
    // The arguments are the class, the former name and the present name. The rename is registered
    // before the read because it takes part in the lookup of the field.
    RegisterFieldRename("NewShape", "count", "total");
    NewShape* shape = Fresh();
    ReadScriptObjectWithTree(&shape->base.base.header, SerTests_NewShape, *m_Tree, m_Bytes);
    EXPECT_EQ(7, shape->total);
    ExpectCommonFields(shape);
}

TEST_F(ScriptTypeTreeEdited, SwappedByteOrderLoadsTheSameValues)
{
    // The swap works in place, so it gets a copy and the original stays available for the
    // comparison below.
    std::vector<uint8_t> swapped = m_Bytes;
    std::string error;
    ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(*m_Tree, swapped, &error)) << error;
    // Makes sure that the data really changed; otherwise the read would prove nothing about byte
    // order.
    ASSERT_NE(m_Bytes, swapped);
    RegisterFieldRename("NewShape", "count", "total");
    NewShape* shape = Fresh();
    // The tree is passed unchanged: the flag applies to the object's bytes.
    ReadScriptObjectWithTree(&shape->base.base.header, SerTests_NewShape, *m_Tree, swapped, kTransferSwapEndianess);
    EXPECT_EQ(7, shape->total);
    ExpectCommonFields(shape);
}

// Reads OldShape data back into OldShape, so no field is missing, renamed or converted. Writing
// the copy must give the same bytes, which covers the fields that are not checked one by one.
TEST_F(ScriptTypeTreeEdited, ExactTreeReadMatchesTheExactReader)
{
    OldShape* copy = New<OldShape>(SerTests_OldShape);
    ReadScriptObjectWithTree(&copy->base.base.header, SerTests_OldShape, *m_Tree, m_Bytes);
    EXPECT_EQ(99, copy->dropped);
    EXPECT_EQ(m_Bytes, WriteScriptObject(&copy->base.base.header, SerTests_OldShape));
}

TEST_F(ScriptTypeTreeEdited, LyingCountsAndTruncatedDataDoNotAllocateOrCrash)
{
    // The list's stored count (after count, ratio, dropped, kept and pos) claims two billion.
    std::vector<uint8_t> lying = m_Bytes;
    // Four 4-byte values and the 12 bytes of pos put the count at offset 28.
    const size_t countAt = 4 * 4 + 12;
    // The largest signed 32-bit number, 2147483647, so the count is not rejected merely for being
    // negative.
    uint32_t huge = 0x7FFFFFFF;
    std::memcpy(lying.data() + countAt, &huge, 4);
    LogCapture log;
    NewShape* shape = Fresh();
    ReadScriptObjectWithTree(&shape->base.base.header, SerTests_NewShape, *m_Tree, lying);
    // Either outcome is accepted, no array or a small one; what must not happen is an array sized
    // by the stored count.
    EXPECT_TRUE(shape->list == nullptr || shape->list->length < 1000u);

    // The cuts give empty data, data that ends two bytes into the third value, and data that lacks
    // its last four bytes.
    for (size_t cut : {size_t(0), size_t(10), m_Bytes.size() - 4})
    {
        std::vector<uint8_t> part(m_Bytes.begin(), m_Bytes.begin() + cut);
        NewShape* target = Fresh();
        // No values are checked for truncated data; the read just has to return.
        ReadScriptObjectWithTree(&target->base.base.header, SerTests_NewShape, *m_Tree, part);
    }
    // The log covers all four reads, and one error among them is enough.
    EXPECT_GE(log.Count(kLogTypeError), 1u);
}
}

// Data of NarrowForms read into WideForms through its type tree: plain values of another type are
// converted where a conversion is registered (int to float, float to double, also per array
// element), byte and string arrays come whole, and a renamed field is found only under a
// registered former name.
TEST_F(ScriptTypeTreeTransfer, WiderTypesAndRenamedFieldsReadFromNarrowerData)
{
    NarrowForms* narrow = New<NarrowForms>(SerTests_NarrowForms);
    narrow->whole = 12;
    // 0.1 has no exact binary form, so the expected double is the widened float and not the
    // literal 0.1.
    narrow->single = 0.1f;
    narrow->singles = reinterpret_cast<kavrin::ArrayOf<float>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Single"), 2));
    (*narrow->singles)[0] = 1.5f;
    (*narrow->singles)[1] = -0.25f;
    narrow->bytes = reinterpret_cast<kavrin::ArrayOf<uint8_t>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Byte"), 5));
    // The values run from 250 to 254, above the range of a signed byte, so a sign error would turn
    // them negative.
    for (int i = 0; i < 5; ++i)
        (*narrow->bytes)[i] = (uint8_t)(250 + i);
    narrow->names = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "String"), 3));
    const char* texts[] = {"one", "", "three"};
    for (int i = 0; i < 3; ++i)
        (*narrow->names)[i] = reinterpret_cast<kavrin::String*>(ScriptingStringNew(texts[i]));
    narrow->before = 41;
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&narrow->base.base.header, SerTests_NarrowForms);
    std::vector<uint8_t> bytes = WriteScriptObject(&narrow->base.base.header, SerTests_NarrowForms);

    // The pass without the rename runs first, on the same tree and bytes, so the registered name
    // is the sole difference between the two.
    for (bool renamed : {false, true})
    {
        SCOPED_TRACE(renamed ? "with the former name registered" : "without a former name");
        if (renamed)
            RegisterFieldRename("WideForms", "before", "after");
        WideForms* wide = New<WideForms>(SerTests_WideForms);
        // The preset tells apart the two outcomes: -3 remains when the field is not found, and 41
        // arrives through the former name.
        wide->after = -3;
        ReadScriptObjectWithTree(&wide->base.base.header, SerTests_WideForms, *tree, bytes);
        EXPECT_EQ(12.0f, wide->whole) << "int to float";
        EXPECT_EQ((double)0.1f, wide->single) << "float to double";
        ASSERT_NE(nullptr, wide->singles);
        ASSERT_EQ(2u, wide->singles->length);
        // 1.5 and -0.25 are exact in both types, so the converted elements can be compared with
        // plain literals.
        EXPECT_EQ(1.5, (*wide->singles)[0]);
        EXPECT_EQ(-0.25, (*wide->singles)[1]);
        ASSERT_NE(nullptr, wide->bytes);
        ASSERT_EQ(5u, wide->bytes->length);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(250 + i, (*wide->bytes)[i]);
        ASSERT_NE(nullptr, wide->names);
        ASSERT_EQ(3u, wide->names->length);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(texts[i], ScriptingTests::Utf8((*wide->names)[i]));
        EXPECT_EQ(renamed ? 41 : -3, wide->after);
        // Clears the registration within the loop, so neither pass leaves a name behind.
        ClearFieldRenames();
    }
}
