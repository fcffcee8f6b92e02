// Type-tree nodes of script-class fields: references typed by a script class, arrays of them and
// arrays of nested script classes.

#include "Runtime/Serialization/ManagedReferenceTypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    struct Row
    {
        std::string name;
        std::string type;
        int level;
        uint32_t meta;
        int32_t byteSize;
    };

    // Lists the nodes in index order. Nesting survives only in the level column, so a parent is
    // the nearest earlier row with a smaller level.
    std::vector<Row> Rows(const TypeTree& tree)
    {
        std::vector<Row> rows;
        for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator it(&tree, i);
            rows.push_back({ it.Name(), it.Type(), it.GetNode()->m_Level, it.GetNode()->m_MetaFlag, it.GetNode()->m_ByteSize });
        }
        return rows;
    }

    void ExpectRows(const TypeTree& tree, const std::vector<Row>& expected)
    {
        std::vector<Row> rows = Rows(tree);
        // A fatal check, because the loop below indexes expected by the number of rows found. It
        // ends this helper only; the calling test goes on.
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].name, expected[i].name);
            EXPECT_EQ(rows[i].type, expected[i].type);
            EXPECT_EQ(rows[i].level, expected[i].level);
            EXPECT_EQ(rows[i].meta, expected[i].meta);
            EXPECT_EQ(rows[i].byteSize, expected[i].byteSize);
        }
    }
}

TEST(ManagedReferenceTypeTree, ArrayOfReferencesToAScriptClass)
{
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    // The 0x10 passed here is expected in the flags of the field's node and of the nodes beneath
    // it, but not in those of the root.
    ManagedFieldCommand command = { kManagedFieldReferenceArray, "m_Targets", 0x10, "Foo", nullptr, 0, nullptr };
    BuildManagedPPtrArrayFieldNode(command, builder);
    builder.EndTransfer();
    // A reference has a fixed size of 4 + 8 = 12 bytes. The array has none, and its -1 carries up
    // through the vector to the root. The Array node has flag 0x4000, and the two nodes above it
    // have 0x8000 instead.
    ExpectRows(tree, {
        { "Base", "MonoBehaviour", 0, 0x8000, -1 },
        { "m_Targets", "vector", 1, 0x8010, -1 },
        { "Array", "Array", 2, 0x4010, -1 },
        { "size", "int", 3, 0x10, 4 },
        { "data", "PPtr<$Foo>", 3, 0x10, 12 },
        { "m_FileID", "int", 4, 0x800011, 4 },
        { "m_PathID", "SInt64", 4, 0x800011, 8 },
    });
    EXPECT_TRUE(tree.GetNode(2).IsArray());
}

TEST(ManagedReferenceTypeTree, SingleReferencesWithAndWithoutAClass)
{
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    ManagedFieldCommand typed = { kManagedFieldReference, "m_Target", 0, "Foo", nullptr, 0, nullptr };
    BuildManagedPPtrFieldNode(typed, builder);
    // With the six characters before it and the closing bracket, the type name comes to 207
    // characters, so a short fixed buffer would cut it.
    std::string longName(200, 'L');
    ManagedFieldCommand longTyped = { kManagedFieldReference, "m_Long", 0, longName.c_str(), nullptr, 0, nullptr };
    BuildManagedPPtrFieldNode(longTyped, builder);
    // BuildManagedPPtrArrayNode adds the Array node and what lies beneath it, not the field
    // itself, so the test opens and closes the vector node around the call. With a null class name
    // the element type keeps an empty place after the dollar sign.
    builder.BeginTransfer("m_Untyped", "vector", nullptr, 0);
    BuildManagedPPtrArrayNode(builder, nullptr, 0);
    builder.EndTransfer();
    builder.EndTransfer();
    EXPECT_STREQ(tree.Root().FindByPath("m_Target").Type(), "PPtr<$Foo>");
    EXPECT_EQ(tree.Root().FindByPath("m_Target").GetNode()->m_ByteSize, 12);
    EXPECT_EQ(std::string(tree.Root().FindByPath("m_Long").Type()), "PPtr<$" + longName + ">") << "long class names are kept whole";
    EXPECT_STREQ(tree.Root().FindByPath("m_Untyped.Array.data").Type(), "PPtr<$>");
    EXPECT_STREQ(tree.Root().FindByPath("m_Untyped.Array.data.m_PathID").Type(), "SInt64");
}

TEST(ManagedReferenceTypeTree, ArraysOfNestedClassesRunTheClassCommands)
{
    // The command lists refer to these local arrays and give their lengths by hand, so each count
    // must match its array, and the arrays must live until the commands have run.
    ManagedFieldCommand inner[] = {
        { kManagedFieldPrimitive, "m_Speed", 0, nullptr, "float", 4, nullptr },
        { kManagedFieldString, "m_Label", 0, nullptr, nullptr, 0, nullptr },
    };
    ManagedFieldCommandList innerList = { inner, 2 };
    // Both fields share one inner list. The second names no class, so its elements get the type
    // "Generic Mono" but the same children.
    ManagedFieldCommand outer[] = {
        { kManagedFieldClassArray, "m_Items", 0, "Item", nullptr, 0, &innerList },
        { kManagedFieldClassArray, "m_Anonymous", 0, nullptr, nullptr, 0, &innerList },
    };
    ManagedFieldCommandList outerList = { outer, 2 };

    TypeTree tree;
    TypeTreeBuildTransfer builder(tree);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    RunFieldCommandsForTypeTree(outerList, builder, nullptr);
    builder.EndTransfer();

    TypeTreeIterator items = tree.Root().FindByPath("m_Items");
    EXPECT_STREQ(items.Type(), "vector");
    TypeTreeIterator data = items.FindByPath("Array.data");
    EXPECT_STREQ(data.Type(), "Item");
    // Flag 0x4000 belongs to the Array node and must not be passed down to its elements.
    EXPECT_EQ(data.GetNode()->m_MetaFlag & 0x4000u, 0u);
    // The children appear in the order of the inner commands: m_Speed first, then m_Label as its
    // sibling.
    EXPECT_STREQ(data.Children().Name(), "m_Speed");
    EXPECT_STREQ(data.Children().Next().Name(), "m_Label");
    EXPECT_STREQ(data.Children().Next().Type(), "string");
    EXPECT_STREQ(tree.Root().FindByPath("m_Anonymous.Array.data").Type(), "Generic Mono");
    EXPECT_EQ(tree.Root().FindByPath("m_Anonymous.Array").GetNode()->m_MetaFlag & 0x4000u, 0x4000u);
}
