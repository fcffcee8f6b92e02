// The text asset's serialized form: bytes written by hand from the layout, its type-tree
// description, and the classes that share or leave out the text.

#include "Runtime/BaseClasses/TextAsset.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class TextAssetTest : public ::testing::Test
{
protected:
    // GoogleTest runs this before each test, so every test body can create objects straight away.
    // The fixture holds no object itself: each test creates its own and destroys it at the end.
    void SetUp() override { EnsureObjectLayerForTests(); }

    // Name "Notes", then the text 'a', 0, 'b': each a 32-bit length, the bytes, padding to 4.
    static std::vector<uint8_t> HandWrittenNotes()
    {
        // The first row takes 4 + 5 + 3 = 12 bytes, the second 4 + 3 + 1 = 8, so the array is 20
        // bytes long. Both lengths exclude their padding.
        return {0x05, 0x00, 0x00, 0x00, 'N', 'o', 't', 'e', 's', 0x00, 0x00, 0x00,
                0x03, 0x00, 0x00, 0x00, 'a', 0x00, 'b', 0x00};
    }
};

TEST_F(TextAssetTest, HandWrittenBytesGiveNameAndTextWithItsZeroByteAndTheWriterMatchesThem)
{
    const std::vector<uint8_t> bytes = HandWrittenNotes();
    TextAsset* asset = CreateObjectFromCode<TextAsset>();
    SerializationTests::ByteSource source(bytes);
    BinaryReadTransfer reader(0, asset->GetMemoryLabel());
    reader.SetupRead(&source.Cacher(), 0, bytes.size());
    asset->TransferBinaryRead(reader);
    // All 20 bytes must be consumed, including the padding byte after the last character.
    EXPECT_EQ(bytes.size(), reader.EndRead());
    EXPECT_STREQ("Notes", asset->GetName());
    ASSERT_EQ(3u, asset->GetText().size());
    // The explicit length 3 is needed on both sides: a std::string built from the bare literal
    // would stop at the zero byte and hold only "a".
    EXPECT_EQ(std::string("a\0b", 3), std::string(asset->GetText().data(), asset->GetText().size()));
    EXPECT_EQ(bytes, ContentBuilder::WriteBinary(*asset, 0));
    DestroySingleObject(asset);
}

TEST_F(TextAssetTest, TypeTreeDescribesTheTextAsAFlaggedCharArray)
{
    TextAsset* asset = CreateObjectFromCode<TextAsset>();
    TypeTree tree;
    BuildObjectTree(*asset, tree);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("TextAsset", tree.Root().Type());
    ASSERT_FALSE(tree.Root().FindByPath("m_Name").IsNull());
    const TypeTreeIterator script = tree.Root().FindByPath("m_Script");
    // A fatal check, because the lines below read the node through this iterator.
    ASSERT_FALSE(script.IsNull());
    EXPECT_STREQ("string", script.Type());
    // Both bits, 0x4000000 and 0x1, must be set, as TextAsset::Transfer passes them. The mask
    // ignores any other bits the node carries.
    EXPECT_EQ(0x4000001u, script.GetNode()->m_MetaFlag & 0x4000001u);
    // m_Script follows the name directly.
    EXPECT_EQ(tree.Root().FindByPath("m_Name").Next(), script);
    // The path is relative to the string node, whose characters sit as the element of a nested
    // array.
    const TypeTreeIterator data = script.FindByPath("Array.data");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ("char", data.Type());
    EXPECT_EQ(1, data.GetNode()->m_ByteSize);
    DestroySingleObject(asset);
}

TEST_F(TextAssetTest, ShaderProgramsShareTheTextButScriptsLeaveItOut)
{
    CGProgram* program = CreateObjectFromCode<CGProgram>();
    program->SetText("code", 4);
    TypeTree programTree;
    BuildObjectTree(*program, programTree);
    EXPECT_STREQ("CGProgram", programTree.Root().Type());
    EXPECT_FALSE(programTree.Root().FindByPath("m_Script").IsNull());
    WrittenData written;
    WriteObject(*program, written);
    CGProgram* copy = CreateObjectFromCode<CGProgram>();
    ReadObject(*copy, written);
    EXPECT_EQ(std::string("code"), std::string(copy->GetText().data(), copy->GetText().size()));
    DestroySingleObject(copy);
    DestroySingleObject(program);

    MonoScript* script = CreateObjectFromCode<MonoScript>();
    // The text is not empty, so the missing node below cannot be put down to an empty value.
    script->SetText("source", 6);
    TypeTree scriptTree;
    BuildObjectTree(*script, scriptTree);
    EXPECT_TRUE(scriptTree.Root().FindByPath("m_Script").IsNull());
    // Nothing stands between the name and the script's own first field, so the text has left no
    // placeholder behind.
    EXPECT_EQ(scriptTree.Root().FindByPath("m_Name").Next(), scriptTree.Root().FindByPath("m_ExecutionOrder"));
    DestroySingleObject(script);
}

// Data stored before the text existed: the name part alone.
struct NameOnlyRoutine
{
    core::string name;
    // The name must match the one TextAsset's tree uses, or the stored value would find no partner
    // on reading.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "m_Name", kTransferMetaFlag0x1); }
};

TEST_F(TextAssetTest, StoredTreeWithoutTheTextLeavesTheTextUnchanged)
{
    NameOnlyRoutine stored{core::string("Old", kMemString)};
    TypeTree storedTree;
    BuildRoutineTree(stored, "TextAsset", storedTree);
    WrittenData written;
    WriteRoutine(stored, "TextAsset", written);

    TextAsset* target = CreateObjectFromCode<TextAsset>();
    // A value set before the read tells "left alone" apart from "reset to empty".
    target->SetText("kept", 4);
    // The stored tree drives the read: it has m_Name, so "Old" arrives, but no m_Script, so that
    // field keeps its four bytes.
    ReadObjectWithTree(*target, storedTree, written);
    EXPECT_STREQ("Old", target->GetName());
    EXPECT_EQ(std::string("kept"), std::string(target->GetText().data(), target->GetText().size()));
    DestroySingleObject(target);
}
}
