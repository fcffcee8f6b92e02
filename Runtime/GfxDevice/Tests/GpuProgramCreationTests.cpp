/*
 * Checks how shader parameters are packed into a value buffer and read back out, how a numeric
 * program type picks the program that gets created, and how #ifdef blocks are cut out of shader
 * source. The packing tests compare whole word lists, so a change in section order, header layout
 * or end markers fails them. The creation test installs a device per renderer and goes through
 * global state: the current real device, the factory per renderer and the mask of accepted GLES
 * types. That state has to be put back before the next test runs.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/GfxTestSheet.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Counts calls that got as far as the factory, which lets a test tell a refusal before the
    // factory from a null result made by it.
    int g_FactoryCalls = 0;
    GpuProgram* MakeTestProgram(int type, GfxBytes code, GpuProgramCreationRecord&)
    {
        ++g_FactoryCalls;
        GpuProgram* program = new GpuProgram();
        program->stage = type == 24 ? kShaderFragment : kShaderLinked;
        return program;
    }

    // Installs a real device of the renderer for one test.
    struct RealDeviceScope
    {
        GfxDevice device;
        // The installed pointer is to the member, so the scope object has to stay alive while the
        // device is current. The destructor body runs before the member is destroyed, which means
        // the global is null again before the device goes away.
        explicit RealDeviceScope(int renderer) : device(renderer) { SetRealGfxDevice(&device); }
        ~RealDeviceScope() { SetRealGfxDevice(nullptr); }
    };
}

TEST(GpuProgramParameters, OverridingValuesHoldOnlyWhatTheSheetSets)
{
    GpuProgramParameters params;
    params.AddVectorParam(10, 0, 3, kGpuValueFloat, 4);  // float4[3]
    params.AddVectorParam(11, 48, 0, kGpuValueFloat, 1); // float, not in the sheet
    GpuConstantBuffer& instancing = params.AddConstantBuffer(20, 32, 1, 1);
    (void)instancing;
    // Name 12 is declared in both constant buffers, with the last argument picking the buffer by
    // the order of adding. One sheet value could fill either, so the output shows which kind of
    // buffer accepts overrides.
    params.AddVectorParam(12, 0, 0, kGpuValueFloat, 4, 0);
    GpuConstantBuffer& stereo = params.AddConstantBuffer(21, 32, 2, 2);
    (void)stereo;
    params.AddVectorParam(12, 0, 0, kGpuValueFloat, 4, 1);
    params.AddTextureParam(30, 0, 0, false, 2);
    params.AddTextureParam(31, 1, 1, false, 2);
    params.AddBufferParam(40, 0);
    params.AddSamplerParam(3, 0x99);
    params.ComputeBufferSize();

    GfxTestValueSheet empty;
    std::vector<uint8_t> out;
    params.PrepareOverridingValues(empty, out);
    // With nothing to override, the markers remain: the end of the global list, the end of each of
    // the two constant buffers, a texture count of 0, the buffer terminator 0xFFFFFFFF and a
    // sampler count of 0. The declared sampler adds no entry.
    EXPECT_EQ(GfxTestWords(out), (std::vector<uint32_t>{0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFFFFFF, 0}));

    GfxTestValueSheet sheet;
    sheet.values[kGroupVector][10] = {1, 2, 3, 4, 5, 6, 7, 8}; // two of three elements
    sheet.values[kGroupVector][12] = {9, 9, 9, 9};
    sheet.textures[31] = 77;
    sheet.buffers[40] = 5;
    // Emptied so that the second comparison sees the words of the second call alone.
    out.clear();
    params.PrepareOverridingValues(sheet, out);
    const std::vector<uint32_t> words = GfxTestWords(out);
    std::vector<uint32_t> expected;
    // Global list: the float4[3] with the two elements the sheet has, no zero fill; the float is
    // absent (sorted: scalars first, so the vector is at position 1).
    expected.push_back(2u << 16 | 1u);
    // The entry header has the element count in its high half and the parameter's position in its
    // low half, 2 << 16 | 1 = 0x00020001 here. Eight floats follow, not the twelve that a full
    // float4[3] would take.
    for (float f : {1, 2, 3, 4, 5, 6, 7, 8})
        expected.push_back(GfxTestFloatBits(f));
    expected.push_back(0xFFFF);
    // The per-instance buffer is written, the stereo buffer is skipped.
    expected.push_back(1u << 16 | 0u);
    for (int i = 0; i < 4; ++i)
        expected.push_back(GfxTestFloatBits(9));
    expected.push_back(0xFFFF);
    expected.push_back(0xFFFF);
    // One texture (the sheet's), the buffer, no samplers.
    expected.insert(expected.end(), {1u, 1u, 1u, 0u, 77u, 0u, 5u, 0xFFFFFFFFu, 0u});
    EXPECT_EQ(words, expected);
}

TEST(GpuProgramParameters, SectionsOfAValueBufferReachTheDevice)
{
    // Copies what the spans point at, because a span does not own its items and the checks run
    // after the call has returned.
    struct SectionDevice : GfxDevice
    {
        std::vector<GfxTextureParam> textures;
        std::vector<GfxShaderBufferEntry> entries;
        int stage = 0;
        void SetTextures(int s, std::span<const GfxTextureParam> t) override { stage = s; textures.assign(t.begin(), t.end()); }
        void SetShaderBuffers(int, std::span<const GfxShaderBufferEntry> e) override { entries.assign(e.begin(), e.end()); }
    } device;
    // Texture count 2 with two entries of four words, then sampler count 1 with one pair of words:
    // 12 words, 48 bytes in all.
    const uint32_t section[] = {2, 1, 2, 0, 40, 5, 6, 1, 41, 1, 3, 0x99};
    const uint8_t* begin = (const uint8_t*)section;
    const uint8_t* end = begin + sizeof(section);
    const uint8_t* next = ApplyTextureParamsFromBuffer(begin, end, device, kShaderFragment);
    // The returned pointer is where the next section starts: 4 bytes of count plus 2 entries of 16
    // bytes, so 36 bytes in.
    ASSERT_EQ(next, begin + 4 + 32);
    ASSERT_EQ(device.textures.size(), 2u);
    EXPECT_EQ(device.stage, kShaderFragment);
    EXPECT_EQ(device.textures[1].bindIndex, 5u);
    EXPECT_EQ(device.textures[1].multisampled, 1);
    EXPECT_EQ(device.textures[1].textureID, 41u);
    // The sampler reader continues from the pointer the texture reader returned. Its 4 + 8 bytes
    // bring it from 36 to 48, exactly the end.
    next = ApplySamplerParamsFromBuffer(next, end, device, kShaderFragment);
    EXPECT_EQ(next, end);
    ASSERT_EQ(device.entries.size(), 1u);
    EXPECT_EQ(device.entries[0].bindPoint, 3);
    EXPECT_EQ(device.entries[0].value, 0x99u);
    // A count that runs past the end is refused, nothing reaches the device.
    const uint32_t truncated[] = {3, 1, 2, 0, 40};
    // Emptied first, or the two textures from the good section would still be there and hide
    // whether the refused call delivered something.
    device.textures.clear();
    // A count of 3 needs 4 + 3 * 16 = 52 bytes and the array has 20. Null is the answer for a
    // malformed section, as opposed to a pointer to the next one.
    EXPECT_EQ(ApplyTextureParamsFromBuffer((const uint8_t*)truncated, (const uint8_t*)truncated + sizeof(truncated), device, 1), nullptr);
    EXPECT_TRUE(device.textures.empty());
}

TEST(GpuProgramCreation, TypesChooseTheProgramClassByRenderer)
{
    GpuProgramCreationRecord info;
    // The mask and one channel are set to values that the created program must carry; channel 4 is
    // left alone and must read -1.
    info.vertexInputMask = 0x15;
    info.channelMap[3] = 2;
    {
        RealDeviceScope metal(kGfxRendererMetal);
        // Type 23 gives a usable program on Metal with empty code and without a factory, unlike
        // type 24 below, which needs one.
        GpuProgram* dummy = CreateGpuProgramByType(23, GfxBytes(), info);
        ASSERT_NE(dummy, nullptr);
        EXPECT_TRUE(dummy->IsSupported());
        EXPECT_EQ(dummy->vertexInputMask, 0x15);
        EXPECT_EQ(dummy->channelMap[3], 2);
        EXPECT_EQ(dummy->channelMap[4], -1);
        delete dummy;
        EXPECT_EQ(CreateGpuProgramByType(24, GfxBytes("x", 1), info), nullptr) << "no Metal factory installed";
        {
            // These types give null on Metal without logging an error. Type 13 further down also
            // gives null but does log one, so the two kinds of refusal stay distinct.
            LogCapture quiet;
            EXPECT_EQ(CreateGpuProgramByType(3, GfxBytes("x", 1), info), nullptr);
            for (int type : {1, 9, 12, 15, 22, 25})
                EXPECT_EQ(CreateGpuProgramByType(type, GfxBytes("x", 1), info), nullptr) << type;
            quiet.Forbid(kLogTypeError);
        }
        LogCapture unrecognised;
        EXPECT_EQ(CreateGpuProgramByType(13, GfxBytes("x", 1), info), nullptr);
        unrecognised.Expect(kLogTypeError, "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Zolva version.");
    }
    {
        RealDeviceScope gles(kGfxRendererOpenGLES3x);
        SetGpuProgramFactory(kGfxRendererOpenGLES3x, MakeTestProgram);
        // The counter is a global, so it starts from zero here whatever ran before.
        g_FactoryCalls = 0;
        EXPECT_EQ(CreateGpuProgramByType(5, GfxBytes("x", 1), info), nullptr) << "type not in the supported list";
        // The mask has one bit per type number: bit 5 is 0x20 and admits type 5. The same request
        // was refused just above while the bit was clear.
        SetSupportedGLESProgramTypes(1u << 5);
        GpuProgram* program = CreateGpuProgramByType(5, GfxBytes("x", 1), info);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->stage, kShaderLinked);
        delete program;
        EXPECT_EQ(CreateGpuProgramByType(23, GfxBytes(), info), nullptr) << "a Metal type on OpenGL ES";
        // Three requests were made and one reached the factory: the unlisted type 5 and the Metal
        // type 23 were both turned away before it.
        EXPECT_EQ(g_FactoryCalls, 1);
        // Factory and type mask are global and outlive the device scope, so both are reset for the
        // tests that follow.
        SetGpuProgramFactory(kGfxRendererOpenGLES3x, nullptr);
        SetSupportedGLESProgramTypes(0);
    }
}

TEST(GpuProgramCreation, DefineBlocksAreExtractedWithTheirNestedBlocks)
{
    struct Case
    {
        // Shader text given to the extraction; the two fields below are the expected return value
        // and the expected remaining text.
        const char* source;
        const char* blocks;
        const char* rest;
    };
    // A block starts right after the name, so the line break or tab there belongs to it, and the
    // line break after its #endif is dropped from the rest. Nested #if lines are counted, so the
    // inner #endif does not close the block. VERTEXLIT is a different name, an unclosed block
    // stays in the source, and several blocks are joined in order: "\n1\n" and "\t2\n" give
    // "\n1\n\t2\n".
    const Case cases[] = {
        {"a\n#ifdef VERTEX\nv1\n#endif\nb\n", "\nv1\n", "a\nb\n"},
        {"#ifdef VERTEX\n#if X\nx\n#endif\nv\n#endif\nend", "\n#if X\nx\n#endif\nv\n", "end"},
        {"#ifdef VERTEXLIT\nno\n#endif\n", "", "#ifdef VERTEXLIT\nno\n#endif\n"},
        {"#ifdef VERTEX\nunclosed\n", "", "#ifdef VERTEX\nunclosed\n"},
        {"p\n#ifdef VERTEX\n1\n#endif\nq\n#ifdef VERTEX\t2\n#endif\n", "\n1\n\t2\n", "p\nq\n"},
        {"no blocks", "", "no blocks"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        std::string rest;
        EXPECT_EQ(ExtractDefineBlocks("VERTEX", c.source, &rest), c.blocks);
        EXPECT_EQ(rest, c.rest);
    }
}
