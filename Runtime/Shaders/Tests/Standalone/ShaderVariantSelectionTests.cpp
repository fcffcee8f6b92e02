// Programs and variants without a GPU: subprogram records read from hand-written bytes, the
// scoring rule and the variant cache, the retries when a device rejects a variant, the error
// shader hand-over, device state objects per state key and the stencil faces. Runs in its own
// process: it installs a main device and uses the process-wide registries.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Graphics/StereoConstants.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/InstancedPropertyRecords.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgramLoading.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Little-endian words and padded strings, as the program blob's records hold them.
    struct RecordBytes
    {
        // Each write below leaves the length a multiple of 4, so words and strings can be chained
        // in any order without losing alignment.
        std::vector<uint8_t> bytes;
        // Pushes the low byte first whatever the host's byte order, so 0x40000000 becomes 00 00 00
        // 40. Returning the object lets a whole record be written as one chain.
        RecordBytes& U32(uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back((uint8_t)(v >> (8 * i)));
            return *this;
        }
        // Writes the length without padding, then the characters, then zeros up to the next
        // multiple of 4. "abcde" takes 4 + 5 + 3 = 12 bytes; an empty string is just the zero
        // length word. The padding is measured on the whole buffer, which works because each
        // earlier write ended on a multiple of 4.
        RecordBytes& Str(const std::string& s)
        {
            U32((uint32_t)s.size());
            bytes.insert(bytes.end(), s.begin(), s.end());
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
            return *this;
        }
        // name, type, rows, columns, is-matrix, array size, index
        RecordBytes& Param(const std::string& name, uint32_t rows, uint32_t columns, uint32_t matrix, uint32_t index)
        {
            // Type and array size are written as 0 for all parameters here. The argument order
            // differs from the record order: index is the last argument and the last word, but the
            // array size word sits between it and the matrix flag.
            return Str(name).U32(0).U32(rows).U32(columns).U32(matrix).U32(0).U32(index);
        }
    };

    // Builds one record that touches each part the reader handles: keywords, code, channels, a
    // global and a named constant buffer, a struct, and four bindings of different kinds. The
    // version is a parameter so that the same bytes can be offered as an accepted record and as
    // one that is too old. The expectations in the record test repeat these numbers, so change
    // both together.
    std::vector<uint8_t> FullRecord(uint32_t version)
    {
        RecordBytes r;
        // Six header words: the version, the program type (4), and four words left at 0. The
        // keyword count follows directly, so a word added or dropped here shifts everything after
        // it.
        r.U32(version).U32(4).U32(0).U32(0).U32(0).U32(0);
        r.U32(1).Str("RECORD_KEYWORD");
        r.Str("abcde");                         // code, padded to 8
        r.U32(0x3);                             // source channel mask
        r.U32(1).U32(2).U32(15);                // one binding: channel 2 to target 15
        r.U32(2);                               // two constant buffers
        // Buffer layout: name, size, parameter count, the parameters, then the struct count. The
        // closing 0 says that this buffer has no structs; the PerObject buffer below leaves it out
        // because its struct count of 1 starts the next line.
        r.Str("$Globals").U32(16).U32(1).Param("_Tint", 1, 4, 0, 0).U32(0);
        r.Str("PerObject").U32(20).U32(1).Param("_Transform", 4, 4, 1, 16);
        r.U32(1).Str("Light").U32(48).U32(2).U32(32).U32(1).Param("dir", 1, 3, 0, 0);  // struct: index 48, array 2, size 32
        r.U32(4);                               // bindings
        // A texture binding (kind 0) carries one word more than the other kinds here. It packs the
        // dimension above a multisampling bit: (2 << 1) | 1 = 5 reads back as dimension 2,
        // multisampled.
        r.Str("_MainTex").U32(0).U32(3).U32(1).U32((2u << 1) | 1u);
        // A kind the reader does not know. It still has to consume both value words, or the
        // sampler and the buffer binding after it would be read from the wrong place.
        r.Str("junk").U32(7).U32(1).U32(2);
        // A sampler binding (kind 4) has an empty name; its first value is the bind point (5) and
        // its second the sampler (9).
        r.Str("").U32(4).U32(5).U32(9);
        r.Str("PerObject").U32(1).U32(2).U32(0);
        return r.bytes;
    }

    // A device of the OpenGL ES family whose programs report themselves unsupported when their
    // code holds "BAD"; it counts the state objects it makes.
    class RejectingDevice : public GfxDevice
    {
    public:
        RejectingDevice() : GfxDevice(11) {}
        // Hands back a program object even for rejected code; the rejection is visible in
        // notSupported alone, so callers have to look at that flag and not at a null result. Each
        // request is recorded with its code text and the instanced-stage flag of its creation
        // record, which lets tests see both what was compiled and when.
        GpuProgram* CreateGpuProgram(int, GfxBytes code, GpuProgramCreationRecord& record) override
        {
            GpuProgram* program = new GpuProgram();
            // The code is a pointer and a length without a terminator, so the length has to be
            // passed to the string.
            const std::string text((const char*)code.data, code.size);
            created.push_back({text, record.instancedStage});
            program->notSupported = text.find("BAD") != std::string::npos ? 1 : 0;
            ++programsCreated;
            return program;
        }
        // Counts the request and then lets the base class make the object, so the pass gets a real
        // state object whose sourceState can be inspected. The depth version below works the same
        // way.
        const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
        {
            ++blendStates;
            return GfxDevice::CreateBlendState(state);
        }
        const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
        {
            ++depthStates;
            return GfxDevice::CreateDepthState(state);
        }
        void SetBlendState(const DeviceBlendState* state) override
        {
            lastBlend = state;
            GfxDevice::SetBlendState(state);
        }
        // A full stencil state and a change of the reference alone arrive through two calls and
        // are counted apart, while both update lastStencilRef. A test can therefore tell which
        // path a pass took as well as the value that reached the device.
        void SetStencilState(const DeviceStencilState* state, int stencilRef) override
        {
            ++stencilStatesSet;
            lastStencilRef = stencilRef;
            GfxDevice::SetStencilState(state, stencilRef);
        }
        void SetStencilRefOnly(int stencilRef) override
        {
            ++stencilRefsOnly;
            lastStencilRef = stencilRef;
            GfxDevice::SetStencilRefOnly(stencilRef);
        }
        std::vector<std::pair<std::string, bool>> created;  // code and instanced-stage flag of each request
        int programsCreated = 0;
        int blendStates = 0;
        int depthStates = 0;
        int stencilStatesSet = 0;
        int stencilRefsOnly = 0;
        // Starts at -1 so that a reference of 0 set by a pass can be told from none set at all.
        int lastStencilRef = -1;
        const DeviceBlendState* lastBlend = nullptr;
    };

    // Gives each test a new rejecting device, so its counters start at zero, while the keyword,
    // tag and property registries are process-wide and carry over between tests. Whatever a test
    // changes in the global capabilities, the LOD limit or the installed device it has to put back
    // itself.
    class ShaderVariantTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The registries live as long as the process, so start-up runs for the first test
            // alone; a keyword count of 0 means it has not happened yet, since start-up registers
            // the built-in keywords.
            if (GetShaderKeywordCount() == 0)
                InitializeShaderRuntime();
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
        }
        // Shaders queued for the error shader are drained while the device is still installed. The
        // device is a member of the fixture and dies after this call, so both global pointers have
        // to be cleared here or they would dangle into the next test.
        void TearDown() override
        {
            Shader::ProcessPendingSupportChanges();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        RejectingDevice device;
    };

    // Builds a set straight from keyword indices. Tests can use indices such as 100 that no name
    // was registered for, which keeps them from filling the process-wide keyword registry.
    ShaderKeywordSet Keys(std::initializer_list<int> indices)
    {
        ShaderKeywordSet set;
        for (int i : indices)
            set.Enable(i);
        return set;
    }

    // The default code has length 0, so such a variant has nothing to compile and can be used to
    // test the choice between variants without the device taking part.
    Glimra::SubProgram* Variant(ShaderKeywordSet keys, const char* code = "")
    {
        return new Glimra::SubProgram("Test", 0, (const uint8_t*)code, std::strlen(code), nullptr, keys);
    }

    // One serialized subprogram whose code is carried in the record itself (no blob entry).
    SerializedSubProgram Record(ShaderKeywordSet keys, const char* code)
    {
        // The code is copied without its terminator, so the device sees exactly the characters of
        // the literal. The keyword set is what later selection and removal go by.
        SerializedSubProgram record;
        record.m_KeywordSet = keys;
        record.m_Code.assign((const uint8_t*)code, (const uint8_t*)code + std::strlen(code));
        return record;
    }
}

// Reads the full hand-written record and compares field by field. The parts that are easiest to
// get wrong are where a parameter ends up (loose, in its buffer, or in a struct of the buffer) and
// the meaning of the value words, which changes with the binding kind.
TEST_F(ShaderVariantTest, SubProgramRecordFromHandWrittenBytes)
{
    const std::vector<uint8_t> bytes = FullRecord(201802150);
    SerializedSubProgram out;
    ASSERT_TRUE(ReadSubProgramRecord(bytes.data(), bytes.data() + bytes.size(), out));
    EXPECT_EQ(4, out.m_GpuProgramType);
    // The type can be read without parsing the rest; both readers have to agree on the same bytes.
    EXPECT_EQ(4, ReadSubProgramRecordType(bytes.data(), bytes.data() + bytes.size()));
    EXPECT_TRUE(out.m_KeywordSet.IsEnabled(GetShaderKeywordIndex("RECORD_KEYWORD")));
    EXPECT_EQ(1, out.m_KeywordSet.Count());
    EXPECT_EQ(std::string("abcde"), std::string(out.m_Code.begin(), out.m_Code.end()));
    // 0x3 from the record's mask and bit 2 from the binding of channel 2 give 7, so a channel that
    // is bound but absent from the mask still counts as a source.
    EXPECT_EQ(0x3 | 1 << 2, out.m_Channels.m_SourceMap) << "the record's mask and the bound channel";
    ASSERT_EQ(1u, out.m_Channels.m_Channels.size());
    EXPECT_EQ(2, out.m_Channels.m_Channels[0].source);
    EXPECT_EQ(15, out.m_Channels.m_Channels[0].target);
    // The first buffer is the global block: its parameter is loose, no buffer is added for it.
    ASSERT_EQ(1u, out.m_VectorParams.size());
    EXPECT_STREQ("_Tint", out.m_VectorParams[0].m_Name.c_str());
    // One row of four columns makes a vector of dimension 4; the matrix flag of 1 is what sends
    // _Transform to the matrix list instead.
    EXPECT_EQ(4, out.m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, out.m_ConstantBuffers.size());
    const ConstantBuffer& cb = out.m_ConstantBuffers[0];
    EXPECT_STREQ("PerObject", cb.m_Name.c_str());
    // The size is kept as written, 20; rounding to 16 bytes happens later, when the subprogram is
    // created from the record.
    EXPECT_EQ(20, cb.m_Size);
    ASSERT_EQ(1u, cb.m_MatrixParams.size());
    EXPECT_STREQ("_Transform", cb.m_MatrixParams[0].m_Name.c_str());
    EXPECT_EQ(4, cb.m_MatrixParams[0].m_RowCount);
    EXPECT_EQ(16, cb.m_MatrixParams[0].m_Index);
    ASSERT_EQ(1u, cb.m_StructParams.size());
    EXPECT_STREQ("Light", cb.m_StructParams[0].m_Name.c_str());
    EXPECT_EQ(48, cb.m_StructParams[0].m_Index);
    EXPECT_EQ(2, cb.m_StructParams[0].m_ArraySize);
    EXPECT_EQ(32, cb.m_StructParams[0].m_StructSize);
    ASSERT_EQ(1u, cb.m_StructParams[0].m_VectorMembers.size()) << "the member lands in its struct";
    EXPECT_STREQ("dir", cb.m_StructParams[0].m_VectorMembers[0].m_Name.c_str());
    // The struct's member must not be listed a second time as a parameter of the buffer itself.
    EXPECT_TRUE(cb.m_VectorParams.empty());
    // Texture: sampler index from value 2, dimension and multisampling from the extra word.
    ASSERT_EQ(1u, out.m_TextureParams.size());
    EXPECT_EQ(3, out.m_TextureParams[0].m_Index);
    EXPECT_EQ(1, out.m_TextureParams[0].m_SamplerIndex);
    EXPECT_EQ(2, out.m_TextureParams[0].m_Dim);
    EXPECT_TRUE(out.m_TextureParams[0].m_MultiSampled);
    // Kind 7 is skipped; the sampler keeps (sampler, bind point).
    ASSERT_EQ(1u, out.m_Samplers.size());
    EXPECT_EQ(9u, out.m_Samplers[0].sampler);
    EXPECT_EQ(5, out.m_Samplers[0].bindPoint);
    ASSERT_EQ(1u, out.m_ConstantBufferBindings.size());
    EXPECT_EQ(2, out.m_ConstantBufferBindings[0].m_Index);
}

// The reader has to refuse any record it cannot read to its end, and must test lengths and counts
// against the bytes left before using them. Four kinds of bad input are tried: cut short at each
// possible length, too old a version, an oversized code length and an oversized keyword count.
TEST_F(ShaderVariantTest, RecordsThatEndEarlyOrAreTooOldYieldNothing)
{
    const std::vector<uint8_t> bytes = FullRecord(201802150);
    // Every shorter prefix ends inside a field.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A new output object for each length, so that what one failed read left behind cannot
        // influence the next.
        SerializedSubProgram out;
        EXPECT_FALSE(ReadSubProgramRecord(bytes.data(), bytes.data() + length, out)) << length;
    }
    std::vector<uint8_t> old = FullRecord(201609010);
    SerializedSubProgram out;
    EXPECT_FALSE(ReadSubProgramRecord(old.data(), old.data() + old.size(), out));
    EXPECT_EQ(0, ReadSubProgramRecordType(old.data(), old.data() + old.size()));
    // The type is the second word, so 8 bytes are the least that can hold it. With 7 the answer is
    // 0, the same as for a version that is too old.
    EXPECT_EQ(0, ReadSubProgramRecordType(bytes.data(), bytes.data() + 7)) << "shorter than 8 bytes";
    // A code length beyond the bytes left.
    RecordBytes longCode;
    // Keyword count 0, then a code length of 1000 with a single word behind it, so 4 bytes are
    // left where 1000 are claimed.
    longCode.U32(201802150).U32(4).U32(0).U32(0).U32(0).U32(0).U32(0).U32(1000).U32(0);
    EXPECT_FALSE(ReadSubProgramRecord(longCode.bytes.data(), longCode.bytes.data() + longCode.bytes.size(), out));
    // A keyword count beyond the bytes left is refused before anything is read for it.
    RecordBytes manyKeywords;
    // The count sits where the bytes end. It is also chosen so that a product in 32 bits would
    // hide it: 0x40000000 keywords of at least 4 bytes each come to 2^32, which wraps to 0 and
    // would pass a check against the bytes left.
    manyKeywords.U32(201802150).U32(4).U32(0).U32(0).U32(0).U32(0).U32(0x40000000u);
    EXPECT_FALSE(ReadSubProgramRecord(manyKeywords.bytes.data(), manyKeywords.bytes.data() + manyKeywords.bytes.size(), out));
}

// A variant scores 1 for each requested keyword it has and loses 16 for each keyword it has that
// was not requested; the highest score wins and the earlier variant wins a tie. The second half
// follows the cache through repeated requests, failed variants, removal and growth.
TEST_F(ShaderVariantTest, ScoringTableAndCache)
{
    enum { A = 100, B = 101, C = 102 };
    struct Case
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> variants;
        int expected;
    };
    // In the fourth case, the request {A, B} scores the variants 0, 1, 1 and 2, so the exact match
    // at index 3 wins. In the fifth, {C} scores {A} at -16 and the plain variant at 0: a keyword
    // no variant has costs nothing, an unwanted one costs more than many matches can win back.
    const Case cases[] = {
        {Keys({A, B}), {Keys({A}), Keys({A, B, C}), Keys({})}, 0},   // 1, 2 - 16, 0
        {Keys({}), {Keys({A}), Keys({B})}, 0},                      // both -16: the first
        {Keys({A}), {Keys({A, B})}, 0},                             // -15: no minimum score
        {Keys({A, B}), {Keys({}), Keys({A}), Keys({B}), Keys({A, B})}, 3},
        {Keys({C}), {Keys({A}), Keys({})}, 1},
    };
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
    {
        Glimra::Program* program = NewSharedObject<Glimra::Program>(kMemShader, (int)cases[c].variants.size(), Glimra::kStageVertex);
        std::vector<Glimra::SubProgram*> made;
        for (const ShaderKeywordSet& keys : cases[c].variants)
        {
            made.push_back(Variant(keys));
            program->AddSubProgram(made.back());
        }
        // Starts at -1 so that the 0 checked below must have been written by the lookup.
        int status = -1;
        EXPECT_EQ(made[(size_t)cases[c].expected], program->FindSubProgram(cases[c].requested, nullptr, &status)) << "case " << c;
        EXPECT_EQ(0, status);
        program->Release();
    }

    // Requests differing only in keywords no variant has: separate entries, one variant.
    Glimra::Program* program = NewSharedObject<Glimra::Program>(kMemShader, 2, Glimra::kStageVertex);
    Glimra::SubProgram* plain = Variant(Keys({}));
    Glimra::SubProgram* withA = Variant(Keys({A}));
    program->AddSubProgram(plain);
    program->AddSubProgram(withA);
    EXPECT_EQ(32u, program->GetVariantCacheBucketCount());
    // The plain variant scores 0 and withA scores 1; B is in neither and is ignored. The cache is
    // keyed by the request and not by the chosen variant, so {A, B} and {A, C} take an entry each
    // although both lead to withA.
    EXPECT_EQ(withA, program->FindSubProgram(Keys({A, B}), nullptr, nullptr));
    EXPECT_EQ(withA, program->FindSubProgram(Keys({A, C}), nullptr, nullptr));
    EXPECT_EQ(2u, program->GetVariantCacheSize());
    EXPECT_EQ(withA, program->FindSubProgram(Keys({A, B}), nullptr, nullptr));
    EXPECT_EQ(2u, program->GetVariantCacheSize()) << "a repeated request is answered from the cache";

    // Every variant failed: null, and the null answer is cached too.
    program->AddFailedKeywordSet(Keys({}));
    program->AddFailedKeywordSet(Keys({A}));
    // {B} has not been asked for before, so this lookup has to go through the variants and finds
    // both marked as failed. Asking for {A, B} again would not show this, as that request already
    // has a cache entry.
    EXPECT_EQ(nullptr, program->FindSubProgram(Keys({B}), nullptr, nullptr));
    EXPECT_EQ(3u, program->GetVariantCacheSize());
    EXPECT_EQ(nullptr, program->FindBestSubProgram(Keys({A})));

    // Removing variants empties the cache and the lists.
    dynamic_array<ShaderKeywordSet> remove(kMemTempAlloc);
    remove.push_back(Keys({A}));
    // Cached answers point at variants, so entries for withA must not outlive its removal. The
    // cache is emptied as a whole, which also drops the null answer stored for {B}.
    program->RemoveKeywordSets(remove);
    EXPECT_EQ(0u, program->GetVariantCacheSize());
    ASSERT_EQ(1u, program->GetSubPrograms().size());
    EXPECT_EQ(plain, program->GetSubPrograms()[0]);
    // The cache grows past half full and keeps its answers.
    program->RemoveKeywordSets(dynamic_array<ShaderKeywordSet>(kMemTempAlloc));
    // Forty different requests, {110} to {149}, all end at the plain variant or at null, yet each
    // needs its own entry. In 64 buckets 40 entries would be more than half full, so the table has
    // to reach 128, where they stay below half.
    for (int k = 0; k < 40; ++k)
        program->FindSubProgram(Keys({110 + k}), nullptr, nullptr);
    EXPECT_EQ(40u, program->GetVariantCacheSize());
    EXPECT_EQ(128u, program->GetVariantCacheBucketCount());
    program->Release();
}

// When the device rejects a variant at first use, its keyword set is removed from the programs of
// all stages and the selection starts again. Here {K} picks "vertex BAD", which is rejected; the
// second round finds the plain variant in both stages, although the fragment stage had a working
// variant for K.
TEST_F(ShaderVariantTest, RejectedVariantIsRetriedWithoutItInEveryStage)
{
    enum { K = 120 };
    SerializedPass parsed;
    // Bits 1 and 2 of the mask say which entries of m_Programs are present. They are the same
    // indices that the stage constants give, so a program placed at an index without its bit would
    // not be announced.
    parsed.m_ProgramMask = (1u << 1) | (1u << 2);
    parsed.m_Programs[1].m_SubPrograms = {Record(Keys({}), "vertex"), Record(Keys({K}), "vertex BAD")};
    parsed.m_Programs[2].m_SubPrograms = {Record(Keys({}), "fragment"), Record(Keys({K}), "fragment")};
    Glimra::Pass* pass = CreatePassFromSerialized(parsed, nullptr);
    ASSERT_NE(nullptr, pass);
    // The K variants have not reached the device yet, which is why "vertex BAD" does not make the
    // pass unsupported at load.
    EXPECT_EQ(2, device.programsCreated) << "only the first variant of each stage is compiled at load";

    ShaderRenderState state(kMemTempAlloc);
    state.keywords = Keys({K});
    Glimra::SubProgram* out[6] = {};
    pass->m_State.SelectSubPrograms(nullptr, state, out);
    ASSERT_NE(nullptr, out[Glimra::kStageVertex]);
    ASSERT_NE(nullptr, out[Glimra::kStageFragment]);
    EXPECT_EQ(0, out[Glimra::kStageVertex]->GetKeywords().Count()) << "the plain variant after the rejection";
    EXPECT_EQ(0, out[Glimra::kStageFragment]->GetKeywords().Count()) << "the fragment stage agrees with the vertex stage";
    // The rejected set is gone from both programs, and the pass stays usable.
    EXPECT_EQ(1u, pass->m_State.m_Programs[1]->GetSubPrograms().size());
    EXPECT_EQ(1u, pass->m_State.m_Programs[2]->GetSubPrograms().size());
    EXPECT_TRUE(pass->m_State.IsSupported());
    pass->Release();
}

// Follows a shader from load to the point where nothing can be drawn with it. Request {K} rejects
// the vertex variant, {K} is then removed from both stages, and the fragment stage is left empty,
// so no retry can succeed. The switch to the default shader is queued at that moment and takes
// place in the drain.
TEST_F(ShaderVariantTest, ShaderWhoseOnlyVariantIsRejectedIsHandedToTheDefault)
{
    Shader* shader = CreateObjectFromCode<Shader>();
    // This reference is good until AwakeFromLoad below, which releases the parsed form; everything
    // that goes into the shader has to be set before that call.
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = "Test/Rejected";
    parsed.m_SubShaders.resize(1);
    SerializedPass pass;
    pass.m_State.m_Tags.tags[kLightModeTagId] = GetShaderTagId("Always");
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    // The keyword's vertex variant is rejected when first used; the fragment stage has only that
    // keyword's variant, so no pair of variants is left for the request.
    enum { K = 121 };
    pass.m_Programs[1].m_SubPrograms = {Record(Keys({}), "vertex"), Record(Keys({K}), "vertex BAD")};
    pass.m_Programs[2].m_SubPrograms = {Record(Keys({K}), "fragment")};
    // The subshader takes a copy of the pass, so it must be pushed after all its programs are
    // filled in.
    parsed.m_SubShaders[0].m_Passes.push_back(pass);
    shader->AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    EXPECT_STREQ("Test/Rejected", shader->GetName());
    EXPECT_EQ(nullptr, shader->GetParsedForm()) << "the parsed form is released after the parse";
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(shader->GetBlobEntry(0, data, size));

    ShaderRenderState state(kMemTempAlloc);
    state.keywords = Keys({K});
    // Left uninitialised: the null checked for the vertex stage below has to be written by
    // ApplyToDevice even when it fails.
    Glimra::SubProgram* out[6];
    int mask = shader->GetRuntimeShader()->GetActiveSubShader().m_Passes[0]->ApplyToDevice(0, nullptr, &state, shader, 0, nullptr, out, nullptr);
    EXPECT_EQ(-1, mask) << "no error shader here: nothing to draw with";
    EXPECT_EQ(nullptr, out[Glimra::kStageVertex]);
    EXPECT_TRUE(shader->IsSupported()) << "the hand-over waits for the drain";
    LogCapture console;
    // The drain is where the runtime form is replaced by the default one and the console message
    // appears. Until then IsSupported still answers true, so code that draws between the two has
    // to go by the -1 mask.
    Shader::ProcessPendingSupportChanges();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
    EXPECT_NE(std::string::npos, console.ConsoleText().find("Unsupported: 'Test/Rejected' - All passes removed"));
    // The runtime form is cleaned up first, then the object itself is destroyed; DestroyShader
    // below keeps the same order.
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
}

// Device state objects are made once for each distinct combination of property values, identified
// by a state key, and then shared. The test collects the properties a pass's state depends on,
// turns sheets into keys, and counts how many blend states the device is asked for.
TEST_F(ShaderVariantTest, DeviceStatesOncePerStateKey)
{
    SerializedPass parsed;
    const int zWriteName = PropertyNameToID("_TestZWrite");
    // Binds the depth write value to a property instead of a constant, which makes the state
    // depend on the sheet at draw time.
    parsed.m_State.zWrite.name.index = zWriteName;
    const int before = device.blendStates;
    Glimra::Pass* pass = CreatePassFromSerialized(parsed, nullptr);
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(before + 1, device.blendStates) << "states for key 0 at creation";

    Glimra::RuntimeShader runtime;
    dynamic_array<int32_t> stateProperties(kMemTempAlloc);
    pass->m_State.CollectStateProperties(nullptr, stateProperties);
    ASSERT_EQ(1u, stateProperties.size());
    EXPECT_EQ(zWriteName, stateProperties[0]);
    EXPECT_TRUE(pass->m_State.m_NeedsPerDrawStates) << "the shader's defaults lack the property";

    ShaderPropertySheet on(kMemTempAlloc), off(kMemTempAlloc), alsoOn(kMemTempAlloc);
    on.SetFloat(zWriteName, 0, 1.0f);
    off.SetFloat(zWriteName, 0, 0.0f);
    alsoOn.SetFloat(zWriteName, 0, 1.0f);
    // The key follows the values and not the sheet object: on and alsoOn both hold 1 and share a
    // key, off holds 0 and gets another. With no state properties the key is 0, the one whose
    // states are made together with the pass.
    const int keyOn = runtime.ComputeStateKey(stateProperties, &on, nullptr);
    const int keyOff = runtime.ComputeStateKey(stateProperties, &off, nullptr);
    EXPECT_NE(keyOn, keyOff);
    EXPECT_EQ(keyOn, runtime.ComputeStateKey(stateProperties, &alsoOn, nullptr));
    EXPECT_EQ(0, runtime.ComputeStateKey(dynamic_array<int32_t>(kMemTempAlloc), &on, nullptr));

    // The result says whether new state objects were made. keyOn makes them, the second call for
    // the same key finds them, and keyOff makes another set, which with the states for key 0 gives
    // the 3 counted below.
    EXPECT_TRUE(pass->m_State.PrepareDeviceStates(keyOn, &on, nullptr));
    EXPECT_FALSE(pass->m_State.PrepareDeviceStates(keyOn, &alsoOn, nullptr));
    EXPECT_TRUE(pass->m_State.PrepareDeviceStates(keyOff, &off, nullptr));
    EXPECT_EQ(before + 3, device.blendStates);
    EXPECT_EQ(1, pass->m_State.FindDeviceStates(keyOn)->depth->sourceState.depthWrite);
    EXPECT_EQ(0, pass->m_State.FindDeviceStates(keyOff)->depth->sourceState.depthWrite);
    EXPECT_EQ(pass->m_State.FindDeviceStates(0), pass->m_State.FindDeviceStates(12345)) << "an unknown key uses the first entry";
    pass->Release();
}

// Converts the pass's values into the descriptors handed to the device, first for a bare state and
// then with values set. Each value is a number and a property index; -1 means that the number is
// used, any other index means that the property sheet is asked instead.
TEST_F(ShaderVariantTest, StateDescriptorsFromValues)
{
    Glimra::PassState state;
    Glimra::DeviceStateDescriptors d;
    state.BuildDeviceStateDescriptors(nullptr, nullptr, d);
    EXPECT_EQ(0, d.stencil.stencilEnable) << "all stencil blocks default";
    EXPECT_EQ(255, d.stencil.readMask);
    EXPECT_EQ(0, d.blend.renderTargets[0].writeMask) << "a bare state's values are all 0";
    EXPECT_EQ(15, d.blend.renderTargets[1].writeMask) << "targets not filled write everything";
    EXPECT_EQ(1, d.raster.depthClip);

    // Back-face culling with a custom stencilOp: front faces use stencilOp, back faces stencilOpBack.
    state.m_Culling = {2.0f, -1};
    // The values of the front and back blocks are all chosen differently (3 and 2 against 6 and
    // 1), so that a mix-up of the two faces would show in the checks.
    state.m_Stencil[Glimra::PassState::kStencilOp][Glimra::PassState::kStencilComp] = {3.0f, -1};
    state.m_Stencil[Glimra::PassState::kStencilOp][Glimra::PassState::kStencilPass] = {2.0f, -1};
    state.m_Stencil[Glimra::PassState::kStencilOpBack][Glimra::PassState::kStencilComp] = {6.0f, -1};
    state.m_Stencil[Glimra::PassState::kStencilOpBack][Glimra::PassState::kStencilFail] = {1.0f, -1};
    // Out-of-range and property values clamp after conversion; a missing property reads 0.
    state.m_Blend[0][Glimra::PassState::kBlendOp] = {40.0f, -1};
    state.m_Blend[0][Glimra::PassState::kBlendOpAlpha] = {0.0f, PropertyNameToID("_TestMissingBlendOp")};
    // The constant 0 is ignored because a property is named; the sheet's 12 is read and then
    // limited to 8, the largest depth function.
    state.m_ZTest = {0.0f, PropertyNameToID("_TestZTest")};
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(PropertyNameToID("_TestZTest"), 0, 12.0f);
    // The same descriptor object is filled a second time, so the build has to write all fields and
    // not rely on a new object.
    state.BuildDeviceStateDescriptors(&sheet, nullptr, d);
    EXPECT_EQ(1, d.stencil.stencilEnable);
    EXPECT_EQ(3, d.stencil.stencilFuncFront);
    EXPECT_EQ(2, d.stencil.stencilPassOpFront);
    EXPECT_EQ(6, d.stencil.stencilFuncBack);
    EXPECT_EQ(1, d.stencil.stencilFailOpBack);
    // stencilOpBack sets no pass operation, and its 0 is used as it stands; it does not fall back
    // to the 2 of stencilOp.
    EXPECT_EQ(0, d.stencil.stencilPassOpBack);
    EXPECT_EQ(35, d.blend.renderTargets[0].blendOp);
    EXPECT_EQ(0, d.blend.renderTargets[0].blendOpAlpha);
    EXPECT_EQ(8, d.depth.depthFunc);
    EXPECT_EQ(2, d.raster.cullMode);
    // Separate blending off: only the first target is filled.
    EXPECT_EQ(0, d.blend.renderTargets[1].blendOp);
    EXPECT_EQ(15, d.blend.renderTargets[1].writeMask);
}

// The light mode tag decides whether a pass is created, what type it gets and how its depth bias
// is treated.
TEST_F(ShaderVariantTest, PassCreationByLightModeAndState)
{
    // The capabilities are global, so the number of render targets is saved here and restored once
    // the deferred cases are through; otherwise later tests would run with 4.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int savedTargets = caps.maxMRTs;
    SerializedPass deferred;
    deferred.m_State.m_Tags.tags[kLightModeTagId] = GetShaderTagId("Deferred");
    caps.maxMRTs = 1;
    EXPECT_EQ(nullptr, CreatePassFromSerialized(deferred, nullptr)) << "no deferred shading with one render target";
    caps.maxMRTs = 4;
    Glimra::Pass* kept = CreatePassFromSerialized(deferred, nullptr);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(kShaderLightModeDeferred, kept->m_PassType);
    kept->Release();
    caps.maxMRTs = savedTargets;

    // A pass without tags is created; a legacy lit pass gets LIGHTMODE Vertex.
    SerializedPass plain;
    Glimra::Pass* pass = CreatePassFromSerialized(plain, nullptr);
    ASSERT_NE(nullptr, pass);
    EXPECT_TRUE(pass->m_Tags.empty());
    pass->Release();
    // The same pass description as above with fixed-function lighting turned on: the missing light
    // mode is now filled in, and the pass type follows from the tag.
    plain.m_State.lighting = true;
    pass = CreatePassFromSerialized(plain, nullptr);
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(kVertexTagId, pass->m_Tags[kLightModeTagId]);
    EXPECT_EQ(kShaderLightModeVertex, pass->m_PassType);
    pass->Release();

    // A shadow caster's plain 1, 1 bias becomes 0, 0; any other pass keeps it.
    SerializedPass caster;
    // Both values have to be 1 for the shadow caster rule to apply. The first pass has no light
    // mode and keeps its bias; the tag added afterwards is the one difference between the two.
    caster.m_State.offsetFactor.val = 1.0f;
    caster.m_State.offsetUnits.val = 1.0f;
    pass = CreatePassFromSerialized(caster, nullptr);
    EXPECT_EQ(1.0f, pass->m_State.m_OffsetFactor.value);
    pass->Release();
    caster.m_State.m_Tags.tags[kLightModeTagId] = GetShaderTagId("ShadowCaster");
    pass = CreatePassFromSerialized(caster, nullptr);
    EXPECT_EQ(0.0f, pass->m_State.m_OffsetFactor.value);
    EXPECT_EQ(0.0f, pass->m_State.m_OffsetUnits.value);
    pass->Release();
}

namespace
{
    // A pass of the light mode with a vertex and a fragment program; "BAD" code makes the
    // device reject its only variant when it is compiled at load.
    SerializedPass LitPass(const char* lightMode, const char* name, const char* vertexCode = "vertex")
    {
        // A null light mode leaves the pass untagged. Both stages hold one plain variant, so a
        // rejected vertex code leaves nothing to retry and the pass is unsupported as soon as it
        // is loaded.
        SerializedPass pass;
        pass.m_Name = name;
        pass.m_State.m_Name = name;
        if (lightMode != nullptr)
            pass.m_State.m_Tags.tags[kLightModeTagId] = GetShaderTagId(lightMode);
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms = {Record(Keys({}), vertexCode)};
        pass.m_Programs[2].m_SubPrograms = {Record(Keys({}), "fragment")};
        return pass;
    }

    // Takes the passes by value and moves them in, so callers can pass temporaries or lists they
    // keep. Without a queue no tag is written, which is different from a queue with an empty name.
    SerializedSubShader SubShaderOf(std::vector<SerializedPass> passes, const char* queue = nullptr, int lod = 0)
    {
        SerializedSubShader subShader;
        subShader.m_Passes = std::move(passes);
        subShader.m_LOD = lod;
        if (queue != nullptr)
            subShader.m_Tags.tags[kQueueTagId] = GetShaderTagId(queue);
        return subShader;
    }

    // A baked shader whose name lookups go through the given dependencies.
    Shader* MakeShader(const char* name, std::vector<SerializedSubShader> subShaders, const char* fallback = nullptr, std::vector<Shader*> dependencies = {})
    {
        Shader* shader = CreateObjectFromCode<Shader>();
        // Valid only up to AwakeFromLoad, which releases the parsed form.
        SerializedShader& parsed = *shader->GetParsedForm();
        parsed.m_Name = name;
        parsed.m_SubShaders = std::move(subShaders);
        if (fallback != nullptr)
            parsed.m_FallbackName = fallback;
        // The baked flag and the dependencies have to be in place before AwakeFromLoad, because
        // fallbacks and used passes are looked up by name during that call.
        shader->SetShaderIsBaked(true);
        for (Shader* dependency : dependencies)
            shader->GetDependencies().push_back(PPtr<Shader>(dependency));
        shader->AwakeFromLoad(kAwakeFromLoadDefault);
        return shader;
    }

    // The runtime form goes first and gives up its references to passes, then the object. Passes
    // shared with another shader live on, as the fallback test shows.
    void DestroyShader(Shader* shader)
    {
        shader->MainThreadCleanup();
        DestroySingleObject(shader);
    }
}

// A fallback's subshaders are appended after the shader's own and refer to the same pass objects,
// which are counted: 2 while both shaders exist, 1 once the fallback is destroyed. The two shaders
// can therefore be destroyed in either order.
TEST_F(ShaderVariantTest, FallbackSubShadersFollowAndSharePasses)
{
    // Built first, because the second shader takes its passes from this one's runtime form while
    // it loads.
    Shader* fallback = MakeShader("Test/Fallback", {SubShaderOf({LitPass("ForwardBase", "BASE")})});
    ASSERT_NE(nullptr, fallback->GetRuntimeShader());
    LogCapture console;
    Shader* shader = MakeShader("Test/WithFallback", {SubShaderOf({LitPass("Always", "OWN")})}, "Test/Fallback", {fallback});
    Glimra::RuntimeShader* runtime = shader->GetRuntimeShader();
    ASSERT_NE(nullptr, runtime);
    ASSERT_EQ(2, runtime->GetSubShaderCount());
    EXPECT_FALSE(runtime->GetSubShader(0).m_FromFallback);
    EXPECT_TRUE(runtime->GetSubShader(1).m_FromFallback);
    Glimra::Pass* shared = fallback->GetRuntimeShader()->GetSubShader(0).m_Passes[0];
    EXPECT_EQ(shared, runtime->GetSubShader(1).m_Passes[0]);
    EXPECT_EQ(2, shared->m_RefCount);
    // The fallback's runtime form goes first; the copy keeps its pass.
    DestroyShader(fallback);
    EXPECT_EQ(1, shared->m_RefCount);
    EXPECT_STREQ("BASE", runtime->GetSubShader(1).m_Passes[0]->m_Name.c_str());
    EXPECT_EQ(std::string(), console.ConsoleText());
    DestroyShader(shader);

    // A fallback naming the shader itself is ignored without a word; a missing one is reported.
    Shader* self = MakeShader("Test/Self", {SubShaderOf({LitPass("Always", "P")})}, "Test/Self");
    EXPECT_EQ(1, self->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ(std::string(), console.ConsoleText());
    Shader* missing = MakeShader("Test/Missing", {SubShaderOf({LitPass("Always", "P")})}, "Test/Nowhere");
    EXPECT_NE(std::string::npos, console.ConsoleText().find("Shader 'Test/Missing': fallback shader 'Test/Nowhere' not found\n"));
    DestroyShader(self);
    DestroyShader(missing);
}

// Covers two ways in which a subshader changes at load: a pass taken over from another shader by
// name, and passes removed because the device rejects them.
TEST_F(ShaderVariantTest, UsedPassesAndUnsupportedPasses)
{
    Shader* library = MakeShader("Test/Library", {SubShaderOf({LitPass("Always", "Outline")})});
    SerializedPass use;
    use.m_Type = kSerializedPassUse;
    // The text is the shader's name, itself containing a slash, followed by a slash and the pass
    // name. The pass is called "Outline", so the match ignores case.
    use.m_UseName = "Test/Library/OUTLINE";
    SerializedPass useMissing = use;
    useMissing.m_UseName = "Test/Library/NOPE";
    Shader* shader = MakeShader("Test/User", {SubShaderOf({useMissing}), SubShaderOf({use})}, nullptr, {library});
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    ASSERT_EQ(1, shader->GetRuntimeShader()->GetSubShaderCount()) << "the subshader naming a missing pass is dropped";
    EXPECT_EQ(library->GetRuntimeShader()->GetSubShader(0).m_Passes[0], shader->GetRuntimeShader()->GetSubShader(0).m_Passes[0]);
    DestroyShader(shader);
    DestroyShader(library);

    // An unsupported forward-add pass takes every pass of its render path along; the shadow
    // caster stays. An unsupported pass without a light mode drops its whole subshader.
    LogCapture console;
    // The first subshader goes completely because of PLAIN. In the second, ADD takes BASE with it,
    // and CASTER moves from index 2 to index 0, so an index taken from the description would no
    // longer fit the runtime form.
    Shader* pruned = MakeShader("Test/Pruned", {SubShaderOf({LitPass(nullptr, "PLAIN", "BAD")}),
                                                 SubShaderOf({LitPass("ForwardBase", "BASE"), LitPass("ForwardAdd", "ADD", "BAD"), LitPass("ShadowCaster", "CASTER")})});
    Glimra::RuntimeShader* runtime = pruned->GetRuntimeShader();
    ASSERT_NE(nullptr, runtime);
    ASSERT_EQ(1, runtime->GetSubShaderCount());
    const Glimra::SubShader& kept = runtime->GetSubShader(0);
    ASSERT_EQ(1u, kept.m_Passes.size());
    EXPECT_STREQ("CASTER", kept.m_Passes[0]->m_Name.c_str());
    EXPECT_EQ(1, kept.m_PassCount);
    EXPECT_EQ(0, kept.m_ShadowCasterPass);
    int passIndex = -1;
    EXPECT_EQ(kept.m_Passes[0], pruned->GetShadowCasterPassToUse(0, passIndex));
    EXPECT_EQ(0, passIndex);
    EXPECT_EQ(std::string::npos, console.ConsoleText().find("All passes removed")) << "no message for the dropped subshader";
    DestroyShader(pruned);
}

// Covers the choices made when a shader is finished: which subshader serves a render path, which
// one is active under the LOD limits, and which queue it draws in.
TEST_F(ShaderVariantTest, RenderPathsLodAndQueue)
{
    Shader* vertexFirst = MakeShader("Test/Paths", {SubShaderOf({LitPass("Vertex", "V")}), SubShaderOf({LitPass("ForwardBase", "F")})});
    Glimra::RuntimeShader* runtime = vertexFirst->GetRuntimeShader();
    // Entry 0 belongs to the Vertex light mode and entry 2 to ForwardBase. An entry is dropped
    // when an earlier path already has an earlier subshader: here 1 comes after 0. In the second
    // shader path 0 has subshader 1 and path 2 has subshader 0, so both stay.
    EXPECT_EQ(0, runtime->m_SubShaderByRenderPath[0]);
    EXPECT_EQ(-1, runtime->m_SubShaderByRenderPath[2]) << "an earlier path already has an earlier subshader";
    Shader* forwardFirst = MakeShader("Test/Paths2", {SubShaderOf({LitPass("ForwardBase", "F")}), SubShaderOf({LitPass("Vertex", "V")})});
    EXPECT_EQ(1, forwardFirst->GetRuntimeShader()->m_SubShaderByRenderPath[0]);
    EXPECT_EQ(0, forwardFirst->GetRuntimeShader()->m_SubShaderByRenderPath[2]);
    DestroyShader(vertexFirst);
    DestroyShader(forwardFirst);

    Shader* queued = MakeShader("Test/Queue", {SubShaderOf({LitPass("Always", "P")}, "Geometry+1", 300), SubShaderOf({LitPass("Always", "Q")}, "Transparent", 150)});
    runtime = queued->GetRuntimeShader();
    EXPECT_EQ(0, runtime->m_ActiveSubShader) << "both usable under the global limit";
    EXPECT_EQ(2001, runtime->m_RenderQueue);
    EXPECT_EQ(3000, runtime->GetSubShaderQueue(1));
    // Above the shader's LOD limit the first subshader is not usable.
    runtime->m_MaximumLOD = 200;
    // PostLoad has to run again after the limit changes, as the active subshader and the queue are
    // worked out there. With a limit of 200 the LOD of 300 is too high and 150 fits, so the queue
    // changes from 2001 to 3000 along with the subshader.
    runtime->PostLoad(queued);
    EXPECT_EQ(1, runtime->m_ActiveSubShader);
    EXPECT_EQ(3000, runtime->m_RenderQueue);
    runtime->m_MaximumLOD = 100;
    runtime->PostLoad(queued);
    EXPECT_EQ(0, runtime->m_ActiveSubShader) << "no usable subshader: the first";
    DestroyShader(queued);

    LogCapture log;
    // A queue that cannot be parsed does not stop the shader from loading; it is reported and the
    // shader draws at 2000, the value of Geometry.
    Shader* undefined = MakeShader("Test/BadQueue", {SubShaderOf({LitPass("Always", "P")}, "Geometryx")});
    EXPECT_EQ(2000, undefined->GetRuntimeShader()->m_RenderQueue);
    EXPECT_TRUE(log.Contains(kLogTypeError, "Shader Test/BadQueue uses undefined Queue: 'Geometryx'"));

    // Applying a pass index the shader does not have is refused with a message.
    EXPECT_EQ(nullptr, undefined->GetRuntimeShader()->GetPassChecked(0, 1, undefined->GetName()));
    EXPECT_EQ(nullptr, undefined->GetRuntimeShader()->GetPassChecked(-1, 0, undefined->GetName()));
    EXPECT_TRUE(log.Contains(kLogTypeError, "SetPass: pass index 1 is out of range for shader 'Test/BadQueue' (1 passes)"));
    EXPECT_TRUE(log.Contains(kLogTypeError, "SetPass: subshader index -1 is out of range for shader 'Test/BadQueue' (1 subshaders)"));
    EXPECT_EQ(undefined->GetRuntimeShader()->GetSubShader(0).m_Passes[0], undefined->GetRuntimeShader()->GetPassChecked(0, 0, undefined->GetName()));
    DestroyShader(undefined);
}

// Covers the name before and after the parse, the messages for a shader that has no usable
// subshader at load, and the queue that hands shaders over to the default.
TEST_F(ShaderVariantTest, UnsupportedShaderMessagesNamesAndTheDrain)
{
    // Before the parse the name is the parsed form's; after it the shader's own copy of it.
    Shader* named = CreateObjectFromCode<Shader>();
    named->SetName("Own name");
    named->GetParsedForm()->m_Name = "Test/Parsed";
    EXPECT_STREQ("Test/Parsed", named->GetName());
    named->GetParsedForm()->m_SubShaders.push_back(SubShaderOf({LitPass("Always", "P")}));
    named->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_STREQ("Test/Parsed", named->GetName());
    EXPECT_TRUE(named->IsSupported());

    struct Case { bool disableMessage; bool errorExpected; };
    // The flag silences the error about subshaders alone; the warning that the default shader is
    // used appears in both cases.
    for (const Case& c : {Case{false, true}, Case{true, false}})
    {
        LogCapture console;
        Shader* shader = CreateObjectFromCode<Shader>();
        shader->GetParsedForm()->m_Name = "Test/Unsupported";
        shader->GetParsedForm()->m_DisableNoSubshadersMessage = c.disableMessage;
        shader->GetParsedForm()->m_SubShaders.push_back(SubShaderOf({LitPass("ForwardBase", "P", "BAD")}));
        shader->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_FALSE(shader->IsSupported());
        const std::string text = console.ConsoleText();
        EXPECT_EQ(c.errorExpected, text.find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)") != std::string::npos)
            << text;
        EXPECT_NE(std::string::npos, text.find("WARNING: Shader Unsupported: 'Test/Unsupported' - Setting to default shader.\n")) << text;
        DestroyShader(shader);
    }

    // Nothing queued: the drain does nothing. Queued twice: handed over once, then skipped.
    int resets = 0;
    // The hook's lambda captures nothing, so it reaches the local counter through a static
    // pointer, which a lambda may use without capturing it.
    static int* resetCounter = nullptr;
    resetCounter = &resets;
    SetResetMaterialsUsingShaderHook([](Shader*) { ++*resetCounter; });
    Shader::ProcessPendingSupportChanges();
    EXPECT_EQ(0, resets);
    // Queued twice to show that the second entry is skipped once the shader has been handed over;
    // the materials are reset once and not twice.
    Shader::QueueForErrorShader(named);
    Shader::QueueForErrorShader(named);
    Shader::ProcessPendingSupportChanges();
    EXPECT_EQ(1, resets);
    EXPECT_FALSE(named->IsSupported());
    // The hook writes through a pointer to a local of this test, so it has to be taken out before
    // the test returns.
    SetResetMaterialsUsingShaderHook(nullptr);
    DestroyShader(named);
}

// A subprogram meant for another hardware tier, needing a missing capability or using too many
// textures yields null instead of a variant. These refusals happen on creation, before any choice
// between variants.
TEST_F(ShaderVariantTest, SubProgramsThatDoNotFitTheDeviceAreAbsent)
{
    device.SetActiveTier(2);
    Glimra::PropertyList used;
    struct Case { int tier; int requirements; bool created; };
    // With tier 2 active, a record for tier 1 is refused while 2 and 3 are accepted. The last case
    // has a fitting tier and fails through its requirement, as the capabilities are set to 0.
    const Case cases[] = {{1, 0, false}, {2, 0, true}, {3, 0, true}, {2, (int)kShaderCapCompute, false}};
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t savedCaps = caps.shaderCaps;
    caps.shaderCaps = 0;
    for (const Case& c : cases)
    {
        SerializedSubProgram record = Record(Keys({}), "code");
        record.m_ShaderHardwareTier = c.tier;
        record.m_ShaderRequirements = c.requirements;
        Glimra::SubProgram* made = CreateSubProgramFromSerialized(record, used, nullptr);
        EXPECT_EQ(c.created, made != nullptr) << "tier " << c.tier << " requirements " << c.requirements;
        delete made;
    }
    caps.shaderCaps = kShaderCapCompute;
    SerializedSubProgram compute = Record(Keys({}), "code");
    compute.m_ShaderRequirements = kShaderCapCompute;
    Glimra::SubProgram* made = CreateSubProgramFromSerialized(compute, used, nullptr);
    EXPECT_NE(nullptr, made) << "the device has the required capability";
    delete made;
    // Restored along with the tier before the texture part, so that the refusal there can come
    // from the number of textures alone.
    caps.shaderCaps = savedCaps;
    device.SetActiveTier(0);

    // Too many textures: refused, with one warning however often it is asked.
    SerializedSubProgram textured = Record(Keys({}), "code");
    // The bound is inclusive, so there is one texture more than the device supports.
    for (int t = 0; t <= caps.maxTextureUnits; ++t)
        textured.AddTextureParam(("_T" + std::to_string(t)).c_str(), t, t, false, 2);
    LogCapture log;
    EXPECT_EQ(nullptr, CreateSubProgramFromSerialized(textured, used, nullptr));
    EXPECT_EQ(nullptr, CreateSubProgramFromSerialized(textured, used, nullptr));
    const std::string warning = "Shader '<unknown shader>' uses " + std::to_string(caps.maxTextureUnits + 1) + " texture parameters, more than the " +
                                std::to_string(caps.maxTextureUnits) + " supported by the current graphics device.";
    EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains(warning)));
    // Parameters record the user properties they read, once each, in order of ids.
    EXPECT_EQ(std::find(used.begin(), used.end(), PropertyNameToID("_T0")) != used.end(), true);
    // Both calls above were refused, yet _T0 is in the list: properties are recorded while the
    // parameters are read, before the texture limit turns the subprogram down.
    EXPECT_TRUE(std::is_sorted(used.begin(), used.end()));
}

// A record can point to an entry in the shader's blob. When the entry is missing or cannot be
// read, a warning is given and the code in the record itself is used; when it can be read far
// enough to show a program type the device cannot create, the result is null and there is no
// fallback.
TEST_F(ShaderVariantTest, BlobEntriesMissingOrUnreadable)
{
    Shader* shader = CreateObjectFromCode<Shader>();
    Glimra::PropertyList used;
    SerializedSubProgram record = Record(Keys({}), "record code");
    record.m_BlobIndex = 0;

    // No entry: a warning on a real device, silence on the null device; the record itself is used.
    {
        LogCapture log;
        Glimra::SubProgram* made = CreateSubProgramFromSerialized(record, used, shader);
        ASSERT_NE(nullptr, made);
        EXPECT_TRUE(made->HasCode());
        delete made;
        EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("Failed to find expected binary shader data in")));
        // Lives in this block only, so the fixture's device has to be installed again before the
        // block ends.
        GfxDevice nullDevice(kGfxRendererNull);
        SetGfxDevice(&nullDevice);
        made = CreateSubProgramFromSerialized(record, used, shader);
        delete made;
        SetGfxDevice(&device);
        EXPECT_EQ(1u, log.Count()) << "nothing more on the null device";
    }

    // A directory entry reaching past the blob counts as missing; an entry that is not a
    // readable record gives the load warning. Both fall back to the record's own code.
    dynamic_array<uint8_t>& blob = shader->GetWritableDecompressedBlob();
    RecordBytes directory;
    // The directory is a count followed by an offset and a size for each entry. One count and two
    // pairs take 4 + 2 * 8 = 20 bytes, so offset 20 is the first byte behind it. Entry 0 covers
    // the 8 bytes there; entry 1 claims 400.
    directory.U32(2).U32(20).U32(8).U32(20).U32(400);
    directory.U32(201802150).U32(0);        // entry 0: the first two words of a record only
    blob.assign(directory.bytes.data(), directory.bytes.data() + directory.bytes.size());
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(shader->GetBlobEntry(0, data, size));
    EXPECT_EQ(8u, size);
    EXPECT_FALSE(shader->GetBlobEntry(1, data, size)) << "400 bytes from offset 20 lie outside the blob";
    // A refused request also clears the pointer, which still held entry 0 from the call before.
    EXPECT_EQ(nullptr, data);
    // Two entries are listed, so index 2 is the first one outside the directory.
    EXPECT_FALSE(shader->GetBlobEntry(2, data, size));
    {
        LogCapture log;
        Glimra::SubProgram* made = CreateSubProgramFromSerialized(record, used, shader);
        ASSERT_NE(nullptr, made);
        delete made;
        // 8 bytes are enough to read the type but not the whole record, so the entry is found and
        // then fails to load. That is why this message differs from the one for a missing entry.
        EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("Failed to load GpuProgram from binary shader data in")));
        record.m_BlobIndex = 1;
        made = CreateSubProgramFromSerialized(record, used, shader);
        delete made;
        EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("Failed to find expected binary shader data in")));
    }
    // An entry whose program type this device cannot create leaves the variant out.
    blob[24] = 4;
    // Byte 24 is the low byte of the second word of entry 0 (20 + 4), the program type, which the
    // line above changed from 0 to 4. With type 0 the record's own code was still used; with 4 the
    // variant is left out.
    record.m_BlobIndex = 0;
    EXPECT_EQ(nullptr, CreateSubProgramFromSerialized(record, used, shader));
    DestroySingleObject(shader);
}

// The caster for a subshader is looked up in order: none if the subshader is tagged to cast no
// shadows, then its own caster pass, then the caster found for the whole shader. The returned
// index counts within the subshader that holds the caster, which need not be the one asked for.
TEST_F(ShaderVariantTest, ShadowCasterFromAnotherSubShader)
{
    SerializedSubShader noCaster = SubShaderOf({LitPass("Always", "MAIN")});
    SerializedSubShader caster = SubShaderOf({LitPass("ForwardBase", "BASE"), LitPass("ShadowCaster", "CASTER")});
    // A copy of the first subshader, so the tag set on it next leaves noCaster as it was.
    SerializedSubShader forced = noCaster;
    forced.m_Tags.tags[kForceNoShadowCastingTagId] = GetShaderTagId("true");
    Shader* shader = MakeShader("Test/Caster", {noCaster, caster, forced});
    Glimra::RuntimeShader* runtime = shader->GetRuntimeShader();
    ASSERT_EQ(3, runtime->GetSubShaderCount());
    Glimra::Pass* casterPass = runtime->GetSubShader(1).m_Passes[1];
    EXPECT_EQ(casterPass, shader->GetShadowCasterPass());
    EXPECT_EQ(1, shader->GetShadowCasterPassIndex());
    int index = -1;
    EXPECT_EQ(casterPass, shader->GetShadowCasterPassToUse(0, index)) << "the shader-wide caster for a subshader without one";
    EXPECT_EQ(1, index);
    EXPECT_EQ(casterPass, shader->GetShadowCasterPassToUse(1, index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(2, index)) << "a subshader that casts no shadows";
    // With no caster the index is set to 0 and does not keep the 1 of the previous call, so
    // callers must test the pointer and not the index.
    EXPECT_EQ(0, index);
    EXPECT_EQ(-1, shader->GetSubShaderWithTagValue(kLightModeTagId, GetShaderTagId("Always"))) << "pass tags are not subshader tags";
    EXPECT_EQ(2, shader->GetSubShaderWithTagValue(kForceNoShadowCastingTagId, GetShaderTagId("true")));
    DestroyShader(shader);
}

// A constant buffer gets its kind from its name: 1 for instancing, 2 for stereo, 0 for the rest.
// Stereo counts only on Metal and only when the size is the expected one; a wrong size gives a
// warning and an ordinary buffer.
TEST_F(ShaderVariantTest, ConstantBufferKindsAndStereoSizesOnMetal)
{
    Glimra::PropertyList used;
    // Builds a subprogram with a single buffer bound at 3 and returns the kind it was given. If
    // creation fails, it returns -1 and leaves bindIndex untouched.
    auto kindOf = [&](const char* name, int size, int* bindIndex) {
        SerializedSubProgram record = Record(Keys({}), "code");
        record.AddConstantBuffer(name, size);
        record.AddConstantBufferBinding(name, 3);
        Glimra::SubProgram* made = CreateSubProgramFromSerialized(record, used, nullptr);
        EXPECT_NE(nullptr, made);
        if (made == nullptr)
            return -1;
        const GpuConstantBuffer& cb = made->GetParameters().GetConstantBuffers().at(0);
        const int kind = cb.kind;
        // (100 + 15) & ~15 = 112, while 64 is already a multiple and stays. The warning below
        // names 112, so the size is compared after rounding.
        EXPECT_EQ((size + 15) & ~15, cb.size) << "sizes round up to 16 bytes";
        *bindIndex = cb.bindIndex;
        delete made;
        return kind;
    };
    int bind = -1;
    EXPECT_EQ(1, kindOf("ZolvaInstancingProps", 64, &bind));
    EXPECT_EQ(3, bind);
    LogCapture log;
    EXPECT_EQ(0, kindOf("ZolvaStereoGlobals", 100, &bind)) << "no stereo buffers off Metal";
    EXPECT_EQ(0u, log.Count());

    GfxDevice metal(kGfxRendererMetal);
    SetGfxDevice(&metal);
    EXPECT_EQ(2, kindOf("ZolvaStereoGlobals", GetStereoConstantBuffer(kStereoGlobals).size, &bind));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(0, kindOf("ZolvaStereoGlobals", 100, &bind));
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Expected size of ZolvaStereoGlobals constant buffer is " + std::to_string(GetStereoConstantBuffer(kStereoGlobals).size) +
                                                  ", but found 112 in shader '<unknown shader>'. Stereo rendering may not work."));
    EXPECT_EQ(0, kindOf("ZolvaStereoGlobals_LeftRight", 100, &bind)) << "only the four buffers a program declares are checked";
    EXPECT_EQ(1u, log.Count());
    SetGfxDevice(&device);
}

// Applies one pass three times: with its full state, with the reference alone, and with an
// override from the application. The recorded calls show what reached the device each time.
TEST_F(ShaderVariantTest, ApplicationStencilReferenceOverridesAndValuesHash)
{
    SerializedPass parsed = LitPass("Always", "P");
    const int refName = PropertyNameToID("_TestStencilRef");
    parsed.m_State.stencilRef.name.index = refName;
    Glimra::Pass* pass = CreatePassFromSerialized(parsed, nullptr);
    ASSERT_NE(nullptr, pass);
    EXPECT_TRUE(std::binary_search(pass->m_ProgramProperties.begin(), pass->m_ProgramProperties.end(), refName)) << "the reference's property is used";
    ShaderPropertySheet sheet(kMemTempAlloc);
    // The reference is read from the sheet on each application, so changing the sheet is enough;
    // the state objects for key 0 are not made again for it.
    sheet.SetFloat(refName, 0, 7.0f);
    ShaderRenderState state(kMemTempAlloc);
    // The count is compared as a difference, so it does not matter what was applied before.
    const int appliedBefore = (int)device.GetFrameStats().shaderPassesApplied;

    pass->ApplyToDevice(0, &sheet, &state, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(1, device.stencilStatesSet);
    EXPECT_EQ(7, device.lastStencilRef);
    EXPECT_EQ(pass->m_State.FindDeviceStates(0)->blend, device.lastBlend);
    // With the render state's stencil flag off only the reference reaches the device.
    state.setStencilState = 0;
    sheet.SetFloat(refName, 0, 9.0f);
    pass->ApplyToDevice(0, &sheet, &state, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(1, device.stencilStatesSet);
    EXPECT_EQ(1, device.stencilRefsOnly);
    EXPECT_EQ(9, device.lastStencilRef);
    // An override replaces the blend state and the stencil state with its reference.
    state.setStencilState = 1;
    GfxBlendState blend{};
    // The mask selects which parts are replaced. With the stencil part set, the override's 3 wins
    // over the 9 still in the sheet.
    RenderStateOverride stateOverride;
    stateOverride.mask = RenderStateOverride::kBlend | RenderStateOverride::kStencil;
    // Made through the device because state objects belong to it, and compared later by pointer.
    stateOverride.blendState = device.CreateBlendState(blend);
    stateOverride.stencilRef = 3;
    pass->ApplyToDevice(0, &sheet, &state, nullptr, 0, nullptr, nullptr, &stateOverride);
    EXPECT_EQ(stateOverride.blendState, device.lastBlend);
    EXPECT_EQ(3, device.lastStencilRef);
    EXPECT_EQ(appliedBefore + 3, (int)device.GetFrameStats().shaderPassesApplied);

    // The values hash follows the keywords and the pass, not the sheet's unrelated values.
    const int32_t hash = pass->ComputeValuesHash(state.keywords, sheet);
    EXPECT_EQ(hash, pass->ComputeValuesHash(state.keywords, sheet));
    EXPECT_NE(hash, pass->ComputeValuesHash(Keys({130}), sheet));
    pass->Release();
}

// Preloading draws something small with each pass that matches a listed light mode, so that the
// driver has seen the combination before it is needed. A collection does this once; an empty one
// is not marked as done, so variants added later still get their turn.
TEST_F(ShaderVariantTest, PreloadingDrawsEachListedVariantsPassesOnce)
{
    // State objects belong to the device that made them: the shader is built on the recorder.
    // Its variants carry no code, so no program is asked of the recording device.
    RecordingGfxDevice recorder;
    SetGfxDevice(&recorder);
    // Starts from the usual two-stage pass and removes the code, leaving its variants selectable
    // by keywords but with nothing to compile.
    auto codeless = [](const char* lightMode, const char* name) {
        SerializedPass pass = LitPass(lightMode, name);
        pass.m_Programs[1].m_SubPrograms[0].m_Code.clear();
        pass.m_Programs[2].m_SubPrograms[0].m_Code.clear();
        return pass;
    };
    Shader* shader = MakeShader("Test/Preload", {SubShaderOf({codeless("ForwardBase", "A"), codeless("ForwardBase", "B"), codeless("ShadowCaster", "C")}),
                                                 SubShaderOf({codeless("ForwardBase", "D")}, nullptr, 500)});
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    ASSERT_EQ(2, shader->GetRuntimeShader()->GetSubShaderCount());
    const int savedLOD = GetGlobalMaximumShaderLOD();
    // Below the LOD of 500 of the second subshader and above the 0 of the first, so pass D is
    // passed over. The limit is global and is restored at the end.
    SetGlobalMaximumShaderLOD(300);
    ShaderVariantCollection collection;
    collection.PreloadVariants();
    EXPECT_FALSE(collection.IsPreloaded()) << "an empty collection waits for its variants";
    collection.AddVariant(shader, kShaderLightModeForwardBase, Keys({}));
    // No pass of the shader has this light mode, nor the 20 below; such entries draw nothing and
    // do not keep the collection from counting as preloaded.
    collection.AddVariant(shader, kShaderLightModeMeta, Keys({}));
    collection.AddVariant(shader, 20, Keys({}));

    const uint32_t appliedBefore = recorder.GetFrameStats().shaderPassesApplied;
    collection.PreloadVariants();
    EXPECT_TRUE(collection.IsPreloaded());
    // Passes A and B; D's subshader is above the LOD limit, no pass has the other types.
    EXPECT_EQ(2u, recorder.GetRecordingVBO().drawn.size());
    EXPECT_EQ(appliedBefore + 2, recorder.GetFrameStats().shaderPassesApplied);
    EXPECT_FALSE(recorder.IsInsideFrame()) << "the frame begun for the preload is ended";
    collection.PreloadVariants();
    EXPECT_EQ(2u, recorder.GetRecordingVBO().drawn.size()) << "once per collection";
    SetGlobalMaximumShaderLOD(savedLOD);
    // Destroyed while the recorder is still installed, as the shader's state objects were made by
    // it.
    DestroyShader(shader);
    SetGfxDevice(&device);
}

// The creation record tells the device whether a stage binds instanced properties. The flag comes
// from the creation masks of all registered records together, so it changes for programs compiled
// after a record is added or removed.
TEST_F(ShaderVariantTest, CreationRecordMarksTheStageThatBindsInstancedProperties)
{
    // The engine's own record binds the vertex stage only.
    SerializedPass parsed = LitPass("Always", "I");
    Glimra::Pass* pass = CreatePassFromSerialized(parsed, nullptr);
    ASSERT_NE(nullptr, pass);
    ASSERT_EQ(2u, device.created.size());
    for (const auto& request : device.created)
        EXPECT_EQ(request.first == "vertex", request.second) << request.first;
    pass->Release();

    // A record whose creation mask names the fragment stage makes fragment programs instanced;
    // its lookup mask is a separate matter.
    const uint32_t fragmentBit = 1u << Glimra::kStageFragment;
    // The fields are the property, the lookup mask and the creation mask. With 0 for lookup, the
    // fragment stage counts as instanced for creation alone.
    const int handle = RegisterInstancedPropertyRecord({PropertyNameToID("_FragmentInstanced"), 0, fragmentBit});
    ASSERT_NE(kInvalidInstancedPropertyRecord, handle);
    EXPECT_TRUE(IsInstancedStageForCreation(Glimra::kStageFragment));
    EXPECT_FALSE(IsInstancedStageForLookup(Glimra::kStageFragment));
    // The requests of the previous pass are dropped, so the count of 2 covers the new pass alone.
    device.created.clear();
    pass = CreatePassFromSerialized(LitPass("Always", "J"), nullptr);
    ASSERT_NE(nullptr, pass);
    ASSERT_EQ(2u, device.created.size());
    // The vertex program is flagged by the engine's own record and the fragment program by the new
    // one, so both are expected to be true.
    for (const auto& request : device.created)
        EXPECT_TRUE(request.second) << request.first;
    pass->Release();

    // Removed again: back to the vertex stage alone.
    UnregisterInstancedPropertyRecord(handle);
    EXPECT_FALSE(IsInstancedStageForCreation(Glimra::kStageFragment));
    EXPECT_TRUE(IsInstancedStageForCreation(Glimra::kStageVertex));
    device.created.clear();
    pass = CreatePassFromSerialized(LitPass("Always", "K"), nullptr);
    ASSERT_NE(nullptr, pass);
    for (const auto& request : device.created)
        EXPECT_EQ(request.first == "vertex", request.second) << request.first;
    pass->Release();
}

// In a stage that counts as instanced for lookup, a cached variant without an instancing keyword
// is not accepted as the answer to an instanced request, and the variants are searched again.
// Other stages return what the cache holds, even if a better variant has been added since.
TEST_F(ShaderVariantTest, InstancedLookupStagesRefuseCachedPlainVariants)
{
    // A fragment program whose only variant is plain answers an instanced request with it and
    // caches that answer; an instanced variant arrives afterwards.
    const ShaderKeywordSet instanced = Keys({kShaderKeywordInstancingOn});
    // Asks once so that the plain variant enters the cache, adds an instanced variant and asks
    // again. A new search would score the late variant 1 against 0, so getting the plain one back
    // means that the answer came from the cache. Returns true if the late variant was found.
    auto lookupAfterLateVariant = [&](int stage) {
        Glimra::Program* program = NewSharedObject<Glimra::Program>(kMemShader, 2, stage);
        Glimra::SubProgram* plain = Variant(Keys({}));
        program->AddSubProgram(plain);
        EXPECT_EQ(plain, program->FindSubProgram(instanced, nullptr, nullptr));
        Glimra::SubProgram* late = Variant(instanced);
        program->AddSubProgram(late);
        Glimra::SubProgram* found = program->FindSubProgram(instanced, nullptr, nullptr);
        const bool tookInstanced = found == late;
        EXPECT_TRUE(found == plain || found == late);
        program->Release();
        return tookInstanced;
    };
    // The vertex stage is an instanced lookup stage: the cached plain answer is not accepted.
    EXPECT_TRUE(lookupAfterLateVariant(Glimra::kStageVertex));
    // Other stages keep their cached answer until a record binds them for lookup.
    EXPECT_FALSE(lookupAfterLateVariant(Glimra::kStageFragment));
    // Lookup mask for the fragment stage, creation mask 0: the reverse of the record in the
    // previous test, to show that the two masks do not influence each other.
    const int handle = RegisterInstancedPropertyRecord({PropertyNameToID("_FragmentLookup"), 1u << Glimra::kStageFragment, 0});
    ASSERT_NE(kInvalidInstancedPropertyRecord, handle);
    EXPECT_TRUE(lookupAfterLateVariant(Glimra::kStageFragment));
    EXPECT_FALSE(IsInstancedStageForCreation(Glimra::kStageFragment)) << "the creation mask is read apart";
    UnregisterInstancedPropertyRecord(handle);
    EXPECT_FALSE(lookupAfterLateVariant(Glimra::kStageFragment));

    // Either instancing keyword counts; an ordinary one does not.
    EXPECT_TRUE(HasInstancingKeyword(Keys({40, kShaderKeywordProceduralInstancingOn})));
    EXPECT_FALSE(HasInstancingKeyword(Keys({40, 41})));
}

// A record needs at least one real program stage in its masks, the table has a fixed size, and the
// engine's own record occupies one place that cannot be freed.
TEST_F(ShaderVariantTest, InstancedPropertyRecordRegistryRefusals)
{
    {
        LogCapture log;
        EXPECT_EQ(kInvalidInstancedPropertyRecord, RegisterInstancedPropertyRecord({0, 1u << 0, 0})) << "bit 0 is no program stage";
        EXPECT_EQ(kInvalidInstancedPropertyRecord, RegisterInstancedPropertyRecord({0, 0, 0}));
        EXPECT_EQ(2u, log.Count(kLogTypeError));
    }
    // The table fills up, and says so once full; the engine's own record cannot be removed.
    std::vector<int> handles;
    LogCapture log;
    // Tries as many registrations as the table has places. One place is already taken by the
    // engine's own record, so the last attempt is refused and one handle fewer is collected.
    for (int i = 0; i < kMaxInstancedPropertyRecords; ++i)
    {
        const int handle = RegisterInstancedPropertyRecord({i, 1u << Glimra::kStageGeometry, 0});
        if (handle != kInvalidInstancedPropertyRecord)
            handles.push_back(handle);
    }
    EXPECT_EQ((size_t)kMaxInstancedPropertyRecords - 1, handles.size());
    EXPECT_TRUE(log.Contains(kLogTypeError, "Too many instanced property records (more than 31); the record is ignored."));
    // All but the last are removed. The stage has to remain marked as long as one record names it,
    // so removing a record must not simply clear its bits.
    for (size_t i = 0; i + 1 < handles.size(); ++i)
        UnregisterInstancedPropertyRecord(handles[i]);
    EXPECT_TRUE(IsInstancedStageForLookup(Glimra::kStageGeometry)) << "one geometry record is left";
    UnregisterInstancedPropertyRecord(handles.back());
    EXPECT_FALSE(IsInstancedStageForLookup(Glimra::kStageGeometry));
    // Handle 0 is the engine's own record; the call is ignored and the vertex stage stays marked
    // for both purposes.
    UnregisterInstancedPropertyRecord(0);
    EXPECT_TRUE(IsInstancedStageForLookup(Glimra::kStageVertex));
    EXPECT_TRUE(IsInstancedStageForCreation(Glimra::kStageVertex));
}

namespace
{
    // A device that takes prepared values (threadable); its programs are plain records.
    class PreparedValuesDevice : public GfxThreadableDevice
    {
    public:
        PreparedValuesDevice() : GfxThreadableDevice(16) {}
        GpuProgram* CreateGpuProgram(int, GfxBytes, GpuProgramCreationRecord&) override { return new GpuProgram(); }
        // Copies the value bytes, since the test looks at them after the call has returned. A
        // stage without values has size 0 and ends up with an empty vector.
        void SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values) override
        {
            ++bound;
            for (int i = 0; i < kShaderStageCount; ++i)
            {
                programs[i] = shaders.programs[i];
                bytes[i].assign(values.data[i], values.data[i] + values.size[i]);
            }
        }
        int bound = 0;
        GpuProgram* programs[kShaderStageCount] = {};
        std::vector<uint8_t> bytes[kShaderStageCount];
    };

    // Searches for the floats as a run of bytes at any offset, so the checks do not depend on how
    // the value buffer is laid out around them.
    bool HoldsFloats(const std::vector<uint8_t>& bytes, std::vector<float> floats)
    {
        std::vector<uint8_t> pattern(floats.size() * 4);
        std::memcpy(pattern.data(), floats.data(), pattern.size());
        return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
    }
}

// A threadable device is not handed property sheets; the pass writes the values into byte buffers
// first. Each value is taken from the local sheet if it is there and from the render state's
// global sheet otherwise.
TEST_F(ShaderVariantTest, DeviceTakingPreparedValuesGetsTheSheetsValuesLocalFirst)
{
    PreparedValuesDevice prepared;
    SetGfxDevice(&prepared);
    const int tint = PropertyNameToID("_PreparedTint");
    Glimra::Pass* pass = CreatePassFromSerialized(LitPass("Always", "V"), nullptr);
    ASSERT_NE(nullptr, pass);
    Glimra::SubProgram* vertex = pass->m_State.m_Programs[Glimra::kStageVertex]->GetSubPrograms()[0];
    // The program has no parameters of its own, so one vector is added by hand. The buffer size
    // has to be computed again afterwards, because the prepared values are written into a buffer
    // of that size.
    vertex->GetParameters().AddVectorParam(tint, 0, 0, kGpuValueFloat, 4);
    vertex->GetParameters().ComputeBufferSize();

    ShaderRenderState state(kMemTempAlloc);
    const float globalTint[4] = {5, 6, 7, 8}, localTint[4] = {1, 2, 3, 4};
    state.sheet.SetVector(tint, globalTint, 0);
    ShaderPropertySheet local(kMemTempAlloc);
    Glimra::SubProgram* selected[6] = {};
    {
        LogCapture log;  // the threadable device logs when it is handed sheets
        pass->ApplyToDevice(0, &local, &state, nullptr, 0, nullptr, selected, nullptr);
        EXPECT_EQ(0u, log.Count(kLogTypeError));
    }
    ASSERT_EQ(1, prepared.bound);
    // The device's arrays start at 0 for the vertex stage, while the shader type constants start
    // at 1.
    const int slot = kShaderVertex - 1;
    EXPECT_EQ(selected[Glimra::kStageVertex]->GetGpuProgram(), prepared.programs[slot]);
    EXPECT_TRUE(HoldsFloats(prepared.bytes[slot], {5, 6, 7, 8})) << "the global value when the local sheet lacks it";

    local.SetVector(tint, localTint, 0);
    pass->ApplyToDevice(0, &local, &state, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(HoldsFloats(prepared.bytes[slot], {1, 2, 3, 4})) << "the local sheet first";
    // The local value replaces the global one; the buffer does not hold both.
    EXPECT_FALSE(HoldsFloats(prepared.bytes[slot], {5, 6, 7, 8}));

    // The same buffers through the named step, from the selected variants.
    std::vector<uint8_t> buffer;
    GfxShaderStages stages = {};
    GfxShaderValueBuffers values = {};
    // Called without a local sheet, so the global 5, 6, 7, 8 come back although the local sheet
    // still holds other values.
    PrepareProgramParameterValues(buffer, stages, values, selected, nullptr, &state.sheet);
    EXPECT_EQ(prepared.programs[slot], stages.programs[slot]);
    EXPECT_EQ(&vertex->GetParameters(), stages.parameters[slot]);
    ASSERT_NE(0u, values.size[slot]);
    EXPECT_TRUE(HoldsFloats(std::vector<uint8_t>(values.data[slot], values.data[slot] + values.size[slot]), {5, 6, 7, 8}));
    pass->Release();
    SetGfxDevice(&device);
}

namespace
{
    // The instancing services seen by the preload: a fixed instance count and the counts set.
    struct FakeInstancing
    {
        // The services are plain function pointers without a context argument, so the fake's
        // inputs and results are static and have to be reset before each case.
        static int instances;
        static int prepared;
        static std::vector<int> counts;
        // Returns the number of instances the preload may draw; 0 means that the preparation
        // refused. It also checks that the instancing keyword is on and the vertex variant is
        // selected by the time it is called.
        static int Prepare(Glimra::Pass&, const ShaderRenderState& state, Glimra::SubProgram* const programs[6])
        {
            ++prepared;
            EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordInstancingOn));
            EXPECT_NE(nullptr, programs[Glimra::kStageVertex]);
            return instances;
        }
        static void SetCount(int count) { counts.push_back(count); }
    };
    int FakeInstancing::instances = 0;
    int FakeInstancing::prepared = 0;
    std::vector<int> FakeInstancing::counts;
}

// Each listed variant gets one plain draw. If the device supports instancing, the listed keywords
// ask for it and the preparation returns a count, draws follow with 32, 64 and so on up to that
// count, and the count is set back to 0 at the end.
TEST_F(ShaderVariantTest, PreloadingDrawsInstancedVariantsInStepsOf32)
{
    RecordingGfxDevice recorder;
    SetGfxDevice(&recorder);
    SerializedPass instanced = LitPass("ForwardBase", "A");
    instanced.m_Programs[1].m_SubPrograms[0].m_Code.clear();
    instanced.m_Programs[2].m_SubPrograms[0].m_Code.clear();
    // Only the vertex variant carries the keyword. It is also chosen when the request has no
    // keywords, since a low score does not rule a variant out, so the last case still draws.
    instanced.m_Programs[1].m_SubPrograms[0].m_KeywordSet = Keys({kShaderKeywordInstancingOn});
    Shader* shader = MakeShader("Test/PreloadInstanced", {SubShaderOf({instanced})});
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    const PreloadInstancingServices services = {&FakeInstancing::Prepare, &FakeInstancing::SetCount};
    // The collection keeps a pointer to this local table, so it is reset to null before the test
    // ends.
    ShaderVariantCollection::SetInstancingServices(&services);
    const uint32_t savedCaps = GetGraphicsCaps().shaderCaps;

    struct Case
    {
        bool supported;
        bool instancingKeyword;
        int instances;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {true, true, 70, {32, 64, 70, 0}},
        {true, true, 64, {32, 64, 0}},
        {true, true, 0, {}},             // preparation refused: the plain draw only
        {false, true, 70, {}},           // the device cannot draw instanced
        {true, false, 70, {}},           // the listed keywords do not ask for instancing
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().shaderCaps = c.supported ? (savedCaps | kShaderCapInstancing) : (savedCaps & ~(uint32_t)kShaderCapInstancing);
        FakeInstancing::instances = c.instances;
        FakeInstancing::prepared = 0;
        FakeInstancing::counts.clear();
        // A new collection for each case, because one that has been preloaded does nothing the
        // second time.
        ShaderVariantCollection collection;
        collection.AddVariant(shader, kShaderLightModeForwardBase, c.instancingKeyword ? Keys({kShaderKeywordInstancingOn}) : Keys({}));
        const size_t drawnBefore = recorder.GetRecordingVBO().drawn.size();
        collection.PreloadVariants();
        // The last count is the reset to 0 and not a draw. For 70 instances the counts 32, 64, 70,
        // 0 mean 3 draws, 4 with the plain one; for 64 they mean 2 and 3.
        const size_t stepDraws = c.counts.empty() ? 0 : c.counts.size() - 1;
        EXPECT_EQ(FakeInstancing::counts, c.counts) << c.instances;
        EXPECT_EQ(drawnBefore + 1 + stepDraws, recorder.GetRecordingVBO().drawn.size()) << c.instances;
        // The preparation is asked once even where it answers 0, but not at all when the device or
        // the keywords rule instancing out.
        EXPECT_EQ(c.supported && c.instancingKeyword ? 1 : 0, FakeInstancing::prepared) << c.instances;
    }
    GetGraphicsCaps().shaderCaps = savedCaps;
    ShaderVariantCollection::SetInstancingServices(nullptr);
    DestroyShader(shader);
    SetGfxDevice(&device);
}

TEST(RenderQueueNames, ParsedWithOffsets)
{
    struct Case { const char* text; bool ok; int32_t value; };
    // Names match without regard to case and take a signed offset: Geometry is 2000, so
    // "Geometry-5000" gives -3000, which is not limited to 0. A sign without digits, trailing
    // letters and an empty text are refused.
    const Case cases[] = {
        {"alphatest", true, 2450}, {"Geometry+1", true, 2001}, {"Transparent-100", true, 2900}, {"Overlay", true, 4000},
        {"Geometry-5000", true, -3000}, {"Background", true, 1000}, {"Geometry+", false, 0}, {"Geometryx", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases)
    {
        int32_t value = 0;
        EXPECT_EQ(c.ok, ParseRenderQueue(c.text, value)) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
}
