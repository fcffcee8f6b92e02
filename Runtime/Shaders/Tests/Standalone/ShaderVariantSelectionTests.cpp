// Programs and variants without a GPU: subprogram records read from hand-written bytes, the
// scoring rule and the variant cache, the retries when a device rejects a variant, the error
// shader hand-over, device state objects per state key and the stencil faces. Runs in its own
// process: it installs a main device and uses the process-wide registries.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/FastPropertyName.h"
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

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Little-endian words and padded strings, as the program blob's records hold them.
    struct RecordBytes
    {
        std::vector<uint8_t> bytes;
        RecordBytes& U32(uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back((uint8_t)(v >> (8 * i)));
            return *this;
        }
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
            return Str(name).U32(0).U32(rows).U32(columns).U32(matrix).U32(0).U32(index);
        }
    };

    std::vector<uint8_t> FullRecord(uint32_t version)
    {
        RecordBytes r;
        r.U32(version).U32(4).U32(0).U32(0).U32(0).U32(0);
        r.U32(1).Str("RECORD_KEYWORD");
        r.Str("abcde");                         // code, padded to 8
        r.U32(0x3);                             // source channel mask
        r.U32(1).U32(2).U32(15);                // one binding: channel 2 to target 15
        r.U32(2);                               // two constant buffers
        r.Str("$Globals").U32(16).U32(1).Param("_Tint", 1, 4, 0, 0).U32(0);
        r.Str("PerObject").U32(20).U32(1).Param("_Transform", 4, 4, 1, 16);
        r.U32(1).Str("Light").U32(48).U32(2).U32(32).U32(1).Param("dir", 1, 3, 0, 0);  // struct: index 48, array 2, size 32
        r.U32(4);                               // bindings
        r.Str("_MainTex").U32(0).U32(3).U32(1).U32((2u << 1) | 1u);
        r.Str("junk").U32(7).U32(1).U32(2);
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
        GpuProgram* CreateGpuProgram(int, GfxBytes code, GpuProgramCreateInfo&) override
        {
            GpuProgram* program = new GpuProgram();
            const std::string text((const char*)code.data, code.size);
            program->notSupported = text.find("BAD") != std::string::npos ? 1 : 0;
            ++programsCreated;
            return program;
        }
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
        int programsCreated = 0;
        int blendStates = 0;
        int depthStates = 0;
    };

    class ShaderVariantTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (GetShaderKeywordCount() == 0)
                InitializeShaderRuntime();
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
        }
        void TearDown() override
        {
            Shader::ProcessPendingSupportChanges();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        RejectingDevice device;
    };

    ShaderKeywordSet Keys(std::initializer_list<int> indices)
    {
        ShaderKeywordSet set;
        for (int i : indices)
            set.Enable(i);
        return set;
    }

    Glimra::SubProgram* Variant(ShaderKeywordSet keys, const char* code = "")
    {
        return new Glimra::SubProgram("Test", 0, (const uint8_t*)code, std::strlen(code), nullptr, keys);
    }

    // One serialized subprogram whose code is carried in the record itself (no blob entry).
    SerializedSubProgram Record(ShaderKeywordSet keys, const char* code)
    {
        SerializedSubProgram record;
        record.m_KeywordSet = keys;
        record.m_Code.assign((const uint8_t*)code, (const uint8_t*)code + std::strlen(code));
        return record;
    }
}

TEST_F(ShaderVariantTest, SubProgramRecordFromHandWrittenBytes)
{
    const std::vector<uint8_t> bytes = FullRecord(201802150);
    SerializedSubProgram out;
    ASSERT_TRUE(ReadSubProgramRecord(bytes.data(), bytes.data() + bytes.size(), out));
    EXPECT_EQ(4, out.m_GpuProgramType);
    EXPECT_EQ(4, ReadSubProgramRecordType(bytes.data(), bytes.data() + bytes.size()));
    EXPECT_TRUE(out.m_KeywordSet.IsEnabled(GetShaderKeywordIndex("RECORD_KEYWORD")));
    EXPECT_EQ(1, out.m_KeywordSet.Count());
    EXPECT_EQ(std::string("abcde"), std::string(out.m_Code.begin(), out.m_Code.end()));
    EXPECT_EQ(0x3 | 1 << 2, out.m_Channels.m_SourceMap) << "the record's mask and the bound channel";
    ASSERT_EQ(1u, out.m_Channels.m_Channels.size());
    EXPECT_EQ(2, out.m_Channels.m_Channels[0].source);
    EXPECT_EQ(15, out.m_Channels.m_Channels[0].target);
    // The first buffer is the global block: its parameter is loose, no buffer is added for it.
    ASSERT_EQ(1u, out.m_VectorParams.size());
    EXPECT_STREQ("_Tint", out.m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(4, out.m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, out.m_ConstantBuffers.size());
    const ConstantBuffer& cb = out.m_ConstantBuffers[0];
    EXPECT_STREQ("PerObject", cb.m_Name.c_str());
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

TEST_F(ShaderVariantTest, RecordsThatEndEarlyOrAreTooOldYieldNothing)
{
    const std::vector<uint8_t> bytes = FullRecord(201802150);
    // Every shorter prefix ends inside a field.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SerializedSubProgram out;
        EXPECT_FALSE(ReadSubProgramRecord(bytes.data(), bytes.data() + length, out)) << length;
    }
    std::vector<uint8_t> old = FullRecord(201609010);
    SerializedSubProgram out;
    EXPECT_FALSE(ReadSubProgramRecord(old.data(), old.data() + old.size(), out));
    EXPECT_EQ(0, ReadSubProgramRecordType(old.data(), old.data() + old.size()));
    EXPECT_EQ(0, ReadSubProgramRecordType(bytes.data(), bytes.data() + 7)) << "shorter than 8 bytes";
    // A code length beyond the bytes left.
    RecordBytes longCode;
    longCode.U32(201802150).U32(4).U32(0).U32(0).U32(0).U32(0).U32(0).U32(1000).U32(0);
    EXPECT_FALSE(ReadSubProgramRecord(longCode.bytes.data(), longCode.bytes.data() + longCode.bytes.size(), out));
    // A keyword count beyond the bytes left is refused before anything is read for it.
    RecordBytes manyKeywords;
    manyKeywords.U32(201802150).U32(4).U32(0).U32(0).U32(0).U32(0).U32(0x40000000u);
    EXPECT_FALSE(ReadSubProgramRecord(manyKeywords.bytes.data(), manyKeywords.bytes.data() + manyKeywords.bytes.size(), out));
}

TEST_F(ShaderVariantTest, ScoringTableAndCache)
{
    enum { A = 100, B = 101, C = 102 };
    struct Case
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> variants;
        int expected;
    };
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
    EXPECT_EQ(withA, program->FindSubProgram(Keys({A, B}), nullptr, nullptr));
    EXPECT_EQ(withA, program->FindSubProgram(Keys({A, C}), nullptr, nullptr));
    EXPECT_EQ(2u, program->GetVariantCacheSize());
    EXPECT_EQ(withA, program->FindSubProgram(Keys({A, B}), nullptr, nullptr));
    EXPECT_EQ(2u, program->GetVariantCacheSize()) << "a repeated request is answered from the cache";

    // Every variant failed: null, and the null answer is cached too.
    program->AddFailedKeywordSet(Keys({}));
    program->AddFailedKeywordSet(Keys({A}));
    EXPECT_EQ(nullptr, program->FindSubProgram(Keys({B}), nullptr, nullptr));
    EXPECT_EQ(3u, program->GetVariantCacheSize());
    EXPECT_EQ(nullptr, program->FindBestSubProgram(Keys({A})));

    // Removing variants empties the cache and the lists.
    dynamic_array<ShaderKeywordSet> remove(kMemTempAlloc);
    remove.push_back(Keys({A}));
    program->RemoveKeywordSets(remove);
    EXPECT_EQ(0u, program->GetVariantCacheSize());
    ASSERT_EQ(1u, program->GetSubPrograms().size());
    EXPECT_EQ(plain, program->GetSubPrograms()[0]);
    // The cache grows past half full and keeps its answers.
    program->RemoveKeywordSets(dynamic_array<ShaderKeywordSet>(kMemTempAlloc));
    for (int k = 0; k < 40; ++k)
        program->FindSubProgram(Keys({110 + k}), nullptr, nullptr);
    EXPECT_EQ(40u, program->GetVariantCacheSize());
    EXPECT_EQ(128u, program->GetVariantCacheBucketCount());
    program->Release();
}

TEST_F(ShaderVariantTest, RejectedVariantIsRetriedWithoutItInEveryStage)
{
    enum { K = 120 };
    SerializedPass parsed;
    parsed.m_ProgramMask = (1u << 1) | (1u << 2);
    parsed.m_Programs[1].m_SubPrograms = {Record(Keys({}), "vertex"), Record(Keys({K}), "vertex BAD")};
    parsed.m_Programs[2].m_SubPrograms = {Record(Keys({}), "fragment"), Record(Keys({K}), "fragment")};
    Glimra::Pass* pass = CreatePassFromSerialized(parsed, nullptr);
    ASSERT_NE(nullptr, pass);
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

TEST_F(ShaderVariantTest, ShaderWhoseOnlyVariantIsRejectedIsHandedToTheDefault)
{
    Shader* shader = CreateObjectFromCode<Shader>();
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
    Glimra::SubProgram* out[6];
    int mask = shader->GetRuntimeShader()->GetActiveSubShader().m_Passes[0]->ApplyToDevice(0, nullptr, &state, shader, 0, nullptr, out, nullptr);
    EXPECT_EQ(-1, mask) << "no error shader here: nothing to draw with";
    EXPECT_EQ(nullptr, out[Glimra::kStageVertex]);
    EXPECT_TRUE(shader->IsSupported()) << "the hand-over waits for the drain";
    LogCapture console;
    Shader::ProcessPendingSupportChanges();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
    EXPECT_NE(std::string::npos, console.ConsoleText().find("Unsupported: 'Test/Rejected' - All passes removed"));
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
}

TEST_F(ShaderVariantTest, DeviceStatesOncePerStateKey)
{
    SerializedPass parsed;
    const int zWriteName = PropertyNameToID("_TestZWrite");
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
    const int keyOn = runtime.ComputeStateKey(stateProperties, &on, nullptr);
    const int keyOff = runtime.ComputeStateKey(stateProperties, &off, nullptr);
    EXPECT_NE(keyOn, keyOff);
    EXPECT_EQ(keyOn, runtime.ComputeStateKey(stateProperties, &alsoOn, nullptr));
    EXPECT_EQ(0, runtime.ComputeStateKey(dynamic_array<int32_t>(kMemTempAlloc), &on, nullptr));

    EXPECT_TRUE(pass->m_State.PrepareDeviceStates(keyOn, &on, nullptr));
    EXPECT_FALSE(pass->m_State.PrepareDeviceStates(keyOn, &alsoOn, nullptr));
    EXPECT_TRUE(pass->m_State.PrepareDeviceStates(keyOff, &off, nullptr));
    EXPECT_EQ(before + 3, device.blendStates);
    EXPECT_EQ(1, pass->m_State.FindDeviceStates(keyOn)->depth->sourceState.depthWrite);
    EXPECT_EQ(0, pass->m_State.FindDeviceStates(keyOff)->depth->sourceState.depthWrite);
    EXPECT_EQ(pass->m_State.FindDeviceStates(0), pass->m_State.FindDeviceStates(12345)) << "an unknown key uses the first entry";
    pass->Release();
}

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
    state.m_Stencil[Glimra::PassState::kStencilOp][Glimra::PassState::kStencilComp] = {3.0f, -1};
    state.m_Stencil[Glimra::PassState::kStencilOp][Glimra::PassState::kStencilPass] = {2.0f, -1};
    state.m_Stencil[Glimra::PassState::kStencilOpBack][Glimra::PassState::kStencilComp] = {6.0f, -1};
    state.m_Stencil[Glimra::PassState::kStencilOpBack][Glimra::PassState::kStencilFail] = {1.0f, -1};
    // Out-of-range and property values clamp after conversion; a missing property reads 0.
    state.m_Blend[0][Glimra::PassState::kBlendOp] = {40.0f, -1};
    state.m_Blend[0][Glimra::PassState::kBlendOpAlpha] = {0.0f, PropertyNameToID("_TestMissingBlendOp")};
    state.m_ZTest = {0.0f, PropertyNameToID("_TestZTest")};
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(PropertyNameToID("_TestZTest"), 0, 12.0f);
    state.BuildDeviceStateDescriptors(&sheet, nullptr, d);
    EXPECT_EQ(1, d.stencil.stencilEnable);
    EXPECT_EQ(3, d.stencil.stencilFuncFront);
    EXPECT_EQ(2, d.stencil.stencilPassOpFront);
    EXPECT_EQ(6, d.stencil.stencilFuncBack);
    EXPECT_EQ(1, d.stencil.stencilFailOpBack);
    EXPECT_EQ(0, d.stencil.stencilPassOpBack);
    EXPECT_EQ(35, d.blend.renderTargets[0].blendOp);
    EXPECT_EQ(0, d.blend.renderTargets[0].blendOpAlpha);
    EXPECT_EQ(8, d.depth.depthFunc);
    EXPECT_EQ(2, d.raster.cullMode);
    // Separate blending off: only the first target is filled.
    EXPECT_EQ(0, d.blend.renderTargets[1].blendOp);
    EXPECT_EQ(15, d.blend.renderTargets[1].writeMask);
}

TEST(RenderQueueNames, ParsedWithOffsets)
{
    struct Case { const char* text; bool ok; int32_t value; };
    const Case cases[] = {
        {"alphatest", true, 2450}, {"Geometry+1", true, 2001}, {"Transparent-100", true, 2900}, {"Overlay", true, 4000},
        {"Geometry-5000", true, -3000}, {"Background", true, 1000}, {"Geometry+", false, 0}, {"Geometryx", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases)
    {
        int32_t value = 0;
        EXPECT_EQ(c.ok, ParseRenderQueue(c.text, value)) << c.text;
        if (c.ok)
            EXPECT_EQ(c.value, value) << c.text;
    }
}
