// Shader program sources: stored exactly as a text asset (hand-written bytes, binary and
// type-tree reads), with the run-time strings they add left empty.

#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::string Text(const core::string& s) { return std::string(s.data(), s.size()); }

    // Name "Prog", then the text "v;f": a 32-bit length, the bytes, padding to 4.
    const std::vector<uint8_t> kHandWrittenProgram = {0x04, 0x00, 0x00, 0x00, 'P', 'r', 'o', 'g',
                                                      0x03, 0x00, 0x00, 0x00, 'v', ';', 'f', 0x00};
}

TEST(CGProgram, StoredBytesAreATextAssetsAndTheAddedStringsStayEmpty)
{
    EnsureObjectLayerForTests();
    CGProgram* program = CreateObjectFromCode<CGProgram>();
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(109, program->GetType()->classID);
    EXPECT_STREQ("TextAsset", program->GetType()->base->className);

    SerializationTests::ByteSource source(kHandWrittenProgram);
    BinaryReadTransfer reader(0, program->GetMemoryLabel());
    reader.SetupRead(&source.Cacher(), 0, kHandWrittenProgram.size());
    program->TransferBinaryRead(reader);
    EXPECT_EQ(kHandWrittenProgram.size(), reader.EndRead());
    EXPECT_STREQ("Prog", program->GetName());
    EXPECT_EQ("v;f", Text(program->GetText()));
    EXPECT_EQ(kHandWrittenProgram, ContentBuilder::WriteBinary(*program, 0));
    EXPECT_EQ("", Text(program->GetCompiledText()));
    EXPECT_EQ("", Text(program->GetSourcePath()));

    // Through the type tree as well: name and text come back, nothing else is stored.
    TypeTree tree;
    BuildObjectTree(*program, tree);
    WrittenData written;
    WriteObject(*program, written);
    CGProgram* copy = CreateObjectFromCode<CGProgram>();
    ReadObjectWithTree(*copy, tree, written);
    EXPECT_STREQ("Prog", copy->GetName());
    EXPECT_EQ("v;f", Text(copy->GetText()));
    EXPECT_EQ("", Text(copy->GetCompiledText()));
    DestroySingleObject(copy);
    DestroySingleObject(program);
}
