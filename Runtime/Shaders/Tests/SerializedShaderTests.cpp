// The parsed form's records through the transfer backends: hand-written bytes of the spelled-out
// layouts, round trips, the version-1 state, tags and property names as texts, and the add
// operations and name tables of subprogram parameter lists.

#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SerializationTests;

namespace
{
    // Stand-ins for the keyword and tag registries: ids in order of first use, from 1 for tags.
    std::vector<std::string> g_FakeKeywords;
    std::vector<std::string> g_FakeTags = { "" };

    // Searches the list and appends on a miss, so a known name keeps its index and a new one gets
    // the count before the append. With "BLUE" and "GREEN" held, "RED" becomes 2.
    int FakeKeywordIndex(const char* name)
    {
        for (size_t i = 0; i < g_FakeKeywords.size(); ++i)
            if (g_FakeKeywords[i] == name)
                return (int)i;
        g_FakeKeywords.push_back(name);
        return (int)g_FakeKeywords.size() - 1;
    }
    // An index outside the list gives an empty text, while FakeTagName gives null. The pointer
    // leads into the list's own string, so it must not be kept across a call that adds or clears
    // names.
    const char* FakeKeywordName(int index) { return index >= 0 && index < (int)g_FakeKeywords.size() ? g_FakeKeywords[index].c_str() : ""; }
    int FakeTagId(const char* name)
    {
        for (size_t i = 0; i < g_FakeTags.size(); ++i)
            if (g_FakeTags[i] == name)
                return (int)i;
        g_FakeTags.push_back(name);
        return (int)g_FakeTags.size() - 1;
    }
    // The null for an id outside the list is what the writer meets for tag 999 in the placeholder
    // test below.
    const char* FakeTagName(int id) { return id >= 0 && id < (int)g_FakeTags.size() ? g_FakeTags[id].c_str() : nullptr; }

    // Routes keyword and tag names through the fake registries for the length of one test. The
    // lists are globals, so they are emptied before each test and ids do not depend on which tests
    // ran earlier.
    class SerializedShaderTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_FakeKeywords.clear();
            // Leaves the empty text in slot 0. After a plain clear the first tag would get id 0
            // instead of 1.
            g_FakeTags.assign(1, "");
            SerializedShaderNameRegistries registries = { FakeKeywordIndex, FakeKeywordName, FakeTagId, FakeTagName };
            SetSerializedShaderNameRegistries(registries);
        }
        // The registries are process-wide, so a value-initialized set replaces the fakes and later
        // tests do not reach them.
        void TearDown() override { SetSerializedShaderNameRegistries(SerializedShaderNameRegistries{}); }
    };

    // Appends the lowest byte first whatever the byte order of the host: 0x21 becomes 21 00 00 00.
    void AppendU32(std::vector<uint8_t>& bytes, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }

    // A pass with a vertex and a fragment program, parameters in and outside constant buffers,
    // and keywords on both.
    SerializedShader MakeShader()
    {
        SerializedShader shader;
        shader.m_Name = "Zolva/Test";
        shader.m_FallbackName = "Diffuse";
        SerializedProperty color;
        color.m_Name = "_Color";
        color.m_Description = "Color";
        color.m_Attributes.push_back("HDR");
        color.m_DefValue[0] = 1.0f;
        color.m_DefValue[3] = 0.5f;
        shader.m_PropInfo.m_Props.push_back(color);
        SerializedShaderDependency dependency;
        dependency.from = "BaseMap";
        dependency.to = "Zolva/Base";
        shader.m_Dependencies.push_back(dependency);

        SerializedSubShader subShader;
        subShader.m_LOD = 200;
        // Both calls register a text, and which of them gets the lower id depends on evaluation
        // order. The tests therefore ask for the ids by text instead of assuming numbers.
        subShader.m_Tags.tags[FakeTagId("RenderType")] = FakeTagId("Opaque");
        SerializedPass pass;
        pass.m_Name = "FORWARD";
        // Changes a single field in the third of the blend states, so a round trip that mixes up
        // array positions is noticed.
        pass.m_State.rtBlend[2].srcBlend.val = 5.0f;
        pass.m_State.zTest.name.Init("_ZTest");
        pass.m_State.fogMode = 3;
        // Bits 1 and 2 match the positions in m_Programs that are filled below. Keep the mask and
        // the lists in step when adding a program.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        SerializedSubProgram vertex;
        vertex.m_BlobIndex = 0;
        vertex.m_ShaderHardwareTier = -1;
        vertex.m_GpuProgramType = 4;
        // The order of the Add calls decides where a parameter lands. No constant buffer exists
        // yet, so this vector goes to the program's own list; the vectors and matrices added after
        // "PerDraw" go into that buffer.
        vertex.AddVectorParam("_Color", 0, 0, 0, 4);
        vertex.AddConstantBuffer("PerDraw", 64);
        // Must come before "Light.color": the text before the dot is matched against the structs
        // of the buffer, and the member is then stored as "color".
        vertex.AddStructParam("Light", 16, 2, 32);
        vertex.AddVectorParam("Light.color", 0, 0, 0, 4);
        vertex.AddMatrixParam("_Object2World", 0, 0, 0, 4);
        vertex.AddTextureParam("_MainTex", 0, 1, true, 2);
        vertex.AddUAVParam("_Out", 1, 2);
        vertex.AddSamplerParam(7, 3);
        vertex.AddChannelBinding(0, 0);
        vertex.m_KeywordSet.Enable(FakeKeywordIndex("RED"));
        SerializedSubProgram fragment;
        fragment.m_BlobIndex = 1;
        fragment.m_KeywordSet.Enable(FakeKeywordIndex("RED"));
        // Deliberately the same name as the vertex program's vector, so the name table test can
        // check that two kinds of parameter in two programs share one index.
        fragment.AddBufferParam("_Color", 3);
        pass.m_Programs[1].m_SubPrograms.push_back(vertex);
        pass.m_Programs[2].m_SubPrograms.push_back(fragment);
        subShader.m_Passes.push_back(pass);
        // A second pass without programs, which carries just its type and a texture name through
        // the round trip.
        SerializedPass grab;
        grab.m_Type = kSerializedPassGrab;
        grab.m_TextureName = "_Grab";
        subShader.m_Passes.push_back(grab);
        shader.m_SubShaders.push_back(subShader);
        return shader;
    }
}

TEST_F(SerializedShaderTest, EmptyParsedFormIsTwentyEightBytes)
{
    SerializedShader empty;
    std::vector<uint8_t> expected(28, 0);   // five counts of zero, then the flag and three pad bytes
    EXPECT_EQ(expected, Write(empty));

    std::vector<uint8_t> flagSet = expected;
    // The flag follows 24 bytes of zeros, which is six four-byte values, and padding fills the
    // rest: 24 + 1 + 3 = 28.
    flagSet[24] = 1;
    SerializedShader read;
    EXPECT_EQ(28u, ReadBinary(read, flagSet));
    EXPECT_TRUE(read.m_DisableNoSubshadersMessage);
}

TEST_F(SerializedShaderTest, SubProgramBytesFollowTheLayout)
{
    // Blob index 9; one channel (source -1, target 3) and source map 0x8; three keyword indices;
    // tier 0xFF; type 4; empty lists; one sampler; requirements 0x21.
    std::vector<uint8_t> bytes;
    AppendU32(bytes, 9);
    // The count is followed by one signed byte for the source and one for the target, then two pad
    // bytes that bring the next value to a multiple of four.
    AppendU32(bytes, 1); bytes.push_back(0xFF); bytes.push_back(3); bytes.push_back(0); bytes.push_back(0);
    AppendU32(bytes, 8);
    // The indices 2, 0 and 1 take two bytes each, lowest first. That makes six bytes, so two more
    // pad the list to eight.
    AppendU32(bytes, 3); bytes.insert(bytes.end(), { 2, 0, 0, 0, 1, 0 }); bytes.insert(bytes.end(), { 0, 0 });
    // Tier and program type are single bytes that share one padded group of four.
    bytes.push_back(0xFF); bytes.push_back(4); bytes.insert(bytes.end(), { 0, 0 });
    // Seven counts of zero stand for the lists stored ahead of the samplers. A list added to or
    // removed from the layout changes this number.
    for (int list = 0; list < 7; ++list)
        AppendU32(bytes, 0);
    AppendU32(bytes, 1); AppendU32(bytes, 7); AppendU32(bytes, 3);
    AppendU32(bytes, 0x21);

    SerializedSubProgram sub;
    // The reader returns how many bytes it consumed. Equality with the size, 76 here, shows that
    // no field was skipped and nothing was left over.
    EXPECT_EQ(bytes.size(), ReadBinary(sub, bytes));
    EXPECT_EQ(9u, sub.m_BlobIndex);
    ASSERT_EQ(1u, sub.m_Channels.m_Channels.size());
    EXPECT_EQ(-1, sub.m_Channels.m_Channels[0].source);
    EXPECT_EQ(3, sub.m_Channels.m_Channels[0].target);
    EXPECT_EQ(8, sub.m_Channels.m_SourceMap);
    ASSERT_EQ(3u, sub.m_KeywordIndices.size());
    EXPECT_EQ(1, sub.m_KeywordIndices[2]);
    // The byte 0xFF is read as signed, so it comes back as -1 and not as 255.
    EXPECT_EQ(-1, sub.m_ShaderHardwareTier);
    EXPECT_EQ(4, sub.m_GpuProgramType);
    ASSERT_EQ(1u, sub.m_Samplers.size());
    EXPECT_EQ(7u, sub.m_Samplers[0].sampler);
    EXPECT_EQ(3, sub.m_Samplers[0].bindPoint);
    EXPECT_EQ(0x21, sub.m_ShaderRequirements);
    EXPECT_EQ(bytes, Write(sub));
}

TEST_F(SerializedShaderTest, ParameterRecordSizes)
{
    VectorParameter vector;
    vector.m_NameIndex = 1; vector.m_Index = 2; vector.m_ArraySize = 0; vector.m_Type = -2; vector.m_Dim = 4;
    // Three four-byte integers, then type and dimension as single bytes, then two pad bytes: 12 +
    // 2 + 2 = 16. The type -2 is stored as 0xFE.
    std::vector<uint8_t> vectorBytes = { 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFE, 4, 0, 0 };
    EXPECT_EQ(vectorBytes, Write(vector));
    VectorParameter readVector;
    ReadBinary(readVector, vectorBytes);
    EXPECT_EQ(-2, readVector.m_Type);

    BufferBinding binding; binding.m_NameIndex = 0; binding.m_Index = 5;
    EXPECT_EQ(8u, Write(binding).size());
    UAVParameter uav; uav.m_NameIndex = 0; uav.m_Index = 1; uav.m_OriginalIndex = 2;
    EXPECT_EQ(12u, Write(uav).size());
    SamplerParameter sampler; sampler.sampler = 1; sampler.bindPoint = 2;
    EXPECT_EQ(8u, Write(sampler).size());

    // A new subprogram starts with a blob index of all ones, which cannot be mistaken for 0, a
    // real index in MakeShader. The tier starts at 3, so the -1 used there is a visible change.
    SerializedSubProgram fresh;
    EXPECT_EQ(0xFFFFFFFFu, fresh.m_BlobIndex);
    EXPECT_EQ(3, fresh.m_ShaderHardwareTier);
}

TEST_F(SerializedShaderTest, RoundTripsThroughBothReaders)
{
    SerializedShader shader = MakeShader();
    std::vector<uint8_t> bytes = Write(shader);
    // The tree describes the layout of the object that produced the bytes. The second reader
    // follows it to find the fields, while ReadBinary relies on the current layout alone.
    std::shared_ptr<TypeTree> tree = BuildTree(shader, "SerializedShader");

    SerializedShader binary;
    EXPECT_EQ(bytes.size(), ReadBinary(binary, bytes));
    SerializedShader converted;
    ReadTypeTree(converted, *tree, bytes, "SerializedShader");

    for (SerializedShader* read : { &binary, &converted })
    {
        // Writing the result again compares the whole object at once. The field checks below are
        // still needed, since a field missing from the transfer would be absent from both byte
        // strings and leave them equal.
        EXPECT_EQ(bytes, Write(*read));
        ASSERT_EQ(1u, read->m_SubShaders.size());
        const SerializedPass& pass = read->m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(5.0f, pass.m_State.rtBlend[2].srcBlend.val);
        EXPECT_EQ(PropertyNameToID("_ZTest"), pass.m_State.zTest.name.index);
        // zWrite was given no property name, and -1 is the index that says so.
        EXPECT_EQ(-1, pass.m_State.zWrite.name.index);
        EXPECT_EQ(3, pass.m_State.fogMode);
        const SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms[0];
        EXPECT_EQ(-1, vertex.m_ShaderHardwareTier);
        EXPECT_EQ("_Color", std::string(vertex.m_VectorParams[0].m_Name.c_str()));
        EXPECT_EQ("color", std::string(vertex.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name.c_str()));
        EXPECT_TRUE(vertex.m_KeywordSet.IsEnabled(FakeKeywordIndex("RED")));
        EXPECT_EQ("_Grab", std::string(read->m_SubShaders[0].m_Passes[1].m_TextureName.c_str()));
        EXPECT_EQ(FakeTagId("Opaque"), read->m_SubShaders[0].m_Tags.tags.at(FakeTagId("RenderType")));
    }
}

TEST_F(SerializedShaderTest, CountsBeyondTheDataAreRefused)
{
    // "m_Props" claims 2^31 - 1 properties in 28 bytes.
    std::vector<uint8_t> bytes(28, 0);
    // Lowest byte first this is 0x7FFFFFFF, the largest positive 32-bit count.
    bytes[0] = 0xFF; bytes[1] = 0xFF; bytes[2] = 0xFF; bytes[3] = 0x7F;
    LogCapture log;
    SerializedShader read;
    ReadBinary(read, bytes);
    // The refused list must stay empty, and at least one error must be logged. The exact number of
    // errors is left open.
    EXPECT_TRUE(read.m_PropInfo.m_Props.empty());
    EXPECT_GE(log.Count(LogType::kLogTypeError), 1u);
}

namespace
{
    // The state as its first layout stored it: one loose blend state.
    struct SerializedShaderStateV1
    {
        DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
        core::string m_Name;
        SerializedShaderFloatValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
        SerializedShaderFloatValue zTest;
        int32_t fogMode = 7;
    };
    // The order of these calls is the stored order of the fields, so moving one changes the bytes
    // the test feeds to the current state. The version set first marks the layout as the old one.
    template<class TransferFunction>
    void SerializedShaderStateV1::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Name);
        TRANSFER(srcBlend); TRANSFER(destBlend); TRANSFER(srcBlendAlpha); TRANSFER(destBlendAlpha);
        TRANSFER(blendOp); TRANSFER(blendOpAlpha); TRANSFER(colMask);
        TRANSFER(zTest);
        TRANSFER(fogMode);
    }
}

TEST_F(SerializedShaderTest, VersionOneStateFillsTheFirstBlendState)
{
    SerializedShaderStateV1 old;
    old.srcBlend.val = 5.0f;
    old.colMask.val = 7.0f;
    old.zTest.val = 2.0f;
    std::vector<uint8_t> bytes = Write(old);
    std::shared_ptr<TypeTree> tree = BuildTree(old, "SerializedShaderState");

    SerializedShaderState state;
    // Set to true beforehand because the old layout has no such field: the check for false below
    // passes only if the conversion resets it.
    state.rtSeparateBlend = true;
    ReadTypeTree(state, *tree, bytes, "SerializedShaderState");
    EXPECT_EQ(5.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(7.0f, state.rtBlend[0].colMask.val);
    // The old layout has one blend state, so the entries after the first must show their defaults,
    // 1 for srcBlend and 15 for colMask, and not copies of the converted values 5 and 7.
    EXPECT_EQ(1.0f, state.rtBlend[1].srcBlend.val);
    EXPECT_EQ(15.0f, state.rtBlend[7].colMask.val);
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(2.0f, state.zTest.val);
    EXPECT_EQ(7, state.fogMode);
    EXPECT_EQ(-1, state.gpuProgramID);
}

TEST_F(SerializedShaderTest, TagsAreWrittenByTextAndUnknownIdsByPlaceholder)
{
    SerializedTagMap tags;
    // "b" is registered first and so gets the lower id. Order by id and order by text then differ,
    // and the expected bytes, with "a" first, show that the writer sorts by text.
    int b = FakeTagId("b");
    int a = FakeTagId("a");
    tags.tags[b] = a;
    tags.tags[a] = 999;
    ASSERT_LT(b, a);
    std::vector<uint8_t> bytes = Write(tags);
    std::vector<uint8_t> expected;
    AppendU32(expected, 2);
    // Appends the unpadded length, the characters, then zeros up to a multiple of four. "a" takes
    // 8 bytes and the 13-character placeholder takes 4 + 13 + 3 = 20. Padding by the total size
    // works because each text starts at a multiple of four.
    auto text = [&](const std::string& s) {
        AppendU32(expected, (uint32_t)s.size());
        expected.insert(expected.end(), s.begin(), s.end());
        while (expected.size() % 4) expected.push_back(0);
    };
    text("a"); text("<unknown tag>"); text("b"); text("a");
    EXPECT_EQ(expected, bytes);

    SerializedTagMap read;
    read.tags[77] = 78;     // entries already held stay
    ReadBinary(read, bytes);
    EXPECT_EQ(a, read.tags.at(b));
    // Id 999 does not survive the trip. Its placeholder is read like any other text and gets an id
    // of its own from the registry.
    EXPECT_EQ(FakeTagId("<unknown tag>"), read.tags.at(a));
    EXPECT_EQ(78, read.tags.at(77));
}

TEST_F(SerializedShaderTest, UnnamedFloatValueIsWrittenAsNoninit)
{
    SerializedShaderFloatValue value;
    value.val = 2.5f;
    std::vector<uint8_t> bytes = Write(value);
    // 2.5f, then the 9-byte text and 3 pad bytes.
    std::vector<uint8_t> full = { 0, 0, 0x20, 0x40, 9, 0, 0, 0, '<', 'n', 'o', 'n', 'i', 'n', 'i', 't', '>', 0, 0, 0 };
    EXPECT_EQ(full, bytes);
    SerializedShaderFloatValue read;
    // Gives the target a name first, so the -1 below proves that reading the placeholder clears an
    // earlier name.
    read.name.Init("_Other");
    ReadBinary(read, bytes);
    EXPECT_EQ(-1, read.name.index);
    EXPECT_EQ(2.5f, read.val);
}

TEST_F(SerializedShaderTest, AddOperationsChooseTheirLists)
{
    SerializedSubProgram sub;
    sub.AddStructParam("Orphan", 0, 1, 16);          // no constant buffer yet: dropped
    sub.AddVectorParam("Loose", 0, 0, 0, 4);
    sub.AddConstantBuffer("CB", 128);
    sub.AddStructParam("Light", 0, 4, 32);
    sub.AddVectorParam("Light.pos", 0, 0, 0, 4);
    sub.AddMatrixParam("Light.mat", 16, 0, 0, 4);
    sub.AddVectorParam("Other.pos", 64, 0, 0, 4);    // no such struct: the whole name, in the buffer
    sub.AddMatrixParam("World", 80, 0, 0, 4);

    ASSERT_EQ(1u, sub.m_VectorParams.size());
    EXPECT_STREQ("Loose", sub.m_VectorParams[0].m_Name.c_str());
    const ConstantBuffer& cb = sub.m_ConstantBuffers[0];
    EXPECT_EQ(128, cb.m_Size);
    ASSERT_EQ(1u, cb.m_StructParams.size());
    EXPECT_STREQ("pos", cb.m_StructParams[0].m_VectorMembers[0].m_Name.c_str());
    EXPECT_STREQ("mat", cb.m_StructParams[0].m_MatrixMembers[0].m_Name.c_str());
    ASSERT_EQ(1u, cb.m_VectorParams.size());
    EXPECT_STREQ("Other.pos", cb.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("World", cb.m_MatrixParams[0].m_Name.c_str());
    // Adding a parameter records its name but no table index; -1 stands until BuildPassNameIndices
    // assigns one.
    EXPECT_EQ(-1, cb.m_MatrixParams[0].m_NameIndex);

    sub.AddChannelBinding(1, 5);
    // Same target as the line before, so the channel's source changes from 1 to 2 and no second
    // channel appears. The source map still gains a bit for both.
    sub.AddChannelBinding(2, 5);
    // A target of -1 adds no channel but still marks source 3 as used, which makes the map 2 + 4 +
    // 8 = 14.
    sub.AddChannelBinding(3, -1);
    ASSERT_EQ(1u, sub.m_Channels.m_Channels.size());
    EXPECT_EQ(2, sub.m_Channels.m_Channels[0].source);
    EXPECT_EQ((1 << 1) | (1 << 2) | (1 << 3), sub.m_Channels.m_SourceMap);
    sub.AddChannelBinding(40, 6);                    // a source the mask cannot hold is not recorded
    EXPECT_EQ((1 << 1) | (1 << 2) | (1 << 3), sub.m_Channels.m_SourceMap);
}

TEST_F(SerializedShaderTest, NameIndicesAreSharedAndStable)
{
    SerializedShader shader = MakeShader();
    SerializedPass& pass = shader.m_SubShaders[0].m_Passes[0];
    BuildPassNameIndices(pass);
    // Copied before the second build, which must give the same table: building again may not
    // renumber names that already have an index.
    std::map<core::string, int32_t> first = pass.m_NameIndices;
    BuildPassNameIndices(pass);
    EXPECT_EQ(first, pass.m_NameIndices);

    // "_Color" is a vector parameter of one program and a buffer of the other: one index.
    const SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms[0];
    const SerializedSubProgram& fragment = pass.m_Programs[2].m_SubPrograms[0];
    EXPECT_EQ(0, vertex.m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(0, fragment.m_BufferParams[0].m_NameIndex);
    // The build also turns the enabled keywords into indices. They use the same table as the
    // parameter names, which is why "RED" is looked up in it below.
    ASSERT_EQ(1u, vertex.m_KeywordIndices.size());
    EXPECT_EQ(vertex.m_KeywordIndices[0], fragment.m_KeywordIndices[0]);
    EXPECT_EQ(first.at(core::string("RED")), vertex.m_KeywordIndices[0]);

    // Read back under a registry that numbers keywords differently: both get the same new bit.
    std::vector<uint8_t> bytes = Write(pass);
    // "RED" had index 0 when the pass was written. Now 0 means "BLUE", so the reader has to go
    // through the stored name, and "RED" is added as 2.
    g_FakeKeywords = { "BLUE", "GREEN" };
    SerializedPass read;
    ReadBinary(read, bytes);
    int red = FakeKeywordIndex("RED");
    EXPECT_EQ(2, red);
    EXPECT_TRUE(read.m_Programs[1].m_SubPrograms[0].m_KeywordSet.IsEnabled(red));
    EXPECT_TRUE(read.m_Programs[2].m_SubPrograms[0].m_KeywordSet.IsEnabled(red));
    // A count of one shows that the old bit 0 was not carried over beside the new one.
    EXPECT_EQ(1, read.m_Programs[1].m_SubPrograms[0].m_KeywordSet.Count());

    // An index the table lacks leaves the name as it was.
    SerializedPass unresolved;
    // Mask 2 is bit 1, matching the program list filled below. The table holds just index 0, so
    // the buffer's index 5 cannot be resolved.
    unresolved.m_ProgramMask = 2;
    unresolved.m_Programs[1].m_SubPrograms.emplace_back();
    unresolved.m_Programs[1].m_SubPrograms[0].AddBufferParam("kept", 0);
    unresolved.m_Programs[1].m_SubPrograms[0].m_BufferParams[0].m_NameIndex = 5;
    unresolved.m_NameIndices[core::string("x")] = 0;
    ResolvePassNameIndices(unresolved);
    EXPECT_STREQ("kept", unresolved.m_Programs[1].m_SubPrograms[0].m_BufferParams[0].m_Name.c_str());
}
