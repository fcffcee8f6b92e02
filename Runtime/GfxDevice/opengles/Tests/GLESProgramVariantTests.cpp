// Instancing variants of GLSL programs and program binaries (save, load, and the fallback to
// compiling the text), checked by the pixels they draw.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace glestest;

namespace
{
// Instance i draws the rectangle _Offsets[i] (x, y, width, height in clip space) of the instancing
// block, sized by the variant's array size; the red channel carries that size.
const char* InstancedProgramText()
{
    // Vertices 0 to 3 give p the corners (0, 0), (1, 0), (0, 1) and (1, 1), so no vertex buffer is
    // needed. The instance index is clamped to the last entry, which keeps a draw with more
    // instances than the array holds inside the block. Size 4 writes red 4 / 255, which reads back
    // as the byte 4, and full blue marks a pixel as drawn for ColumnReds.
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE\n"
           "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE 1\n"
           "#endif\n"
           "layout(std140) uniform ZolvaInstancingOffsets { highp vec4 _Offsets[ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
           "flat out highp float vs_size;\n"
           "void main()\n"
           "{\n"
           "    highp vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
           "    highp vec4 o = _Offsets[min(gl_InstanceID, ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE - 1)];\n"
           "    gl_Position = vec4(o.xy + p * o.zw, 0.0, 1.0);\n"
           "    vs_size = float(ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE);\n"
           "}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "flat in highp float vs_size;\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = vec4(vs_size / 255.0, 0.0, 1.0, 1.0); }\n"
           "#endif\n";
}

// Column c of a 4-wide target: x from -1 + 0.5 c, width 0.5, full height. Blocks are kept by size
// and name: the block of the draw's array size (one vec4 per instance) is written, and the binding
// moves onto it from the block the program bound, as the engine's instancing does.
void SetColumnOffsets(GfxDeviceGLES& d, std::initializer_list<int> columns, int arraySize = 1)
{
    // Entries past the given columns stay zero, which is a rectangle of no width or height that
    // draws nothing. The list must not be longer than arraySize, because the loop writes one entry
    // per column into exactly that much room.
    std::vector<float> v(static_cast<size_t>(arraySize) * 4, 0.0f);
    size_t i = 0;
    for (int c : columns)
    {
        // Column 2 starts at -1 + 0.5 * 2 = 0 and ends at 0.5, which is the third pixel column of
        // a 4-wide target.
        v[i * 4 + 0] = -1.0f + 0.5f * static_cast<float>(c);
        v[i * 4 + 1] = -1.0f;
        v[i * 4 + 2] = 0.5f;
        v[i * 4 + 3] = 2.0f;
        ++i;
    }
    d.UpdateConstantBuffer("ZolvaInstancingOffsets", GfxBytes(v.data(), v.size() * sizeof(float)));
    const uint32_t id = static_cast<uint32_t>(PropertyNameToID("ZolvaInstancingOffsets"));
    // The key joins the block's byte size and its name id, so four instances (64 bytes) and two
    // instances (32 bytes) are separate blocks under one name. The id sits in the low 32 bits,
    // which the cast in the search below relies on.
    const uint64_t to = ConstantBufferCache::MakeKey(static_cast<uint32_t>(v.size() * sizeof(float)), id);
    // If no block of this name is bound yet, from stays equal to to and the remap moves the
    // binding onto itself.
    uint64_t from = to;
    const ConstantBufferCache& cache = d.GetConstantBufferCache();
    for (uint32_t e = 0; e < cache.GetCount(); ++e)
        if (static_cast<uint32_t>(cache.GetKey(e)) == id && cache.GetRecord(e).bindIndex >= 0)
            from = cache.GetKey(e);
    // Size 1 is the program's own block: no instancing variant.
    d.RemapConstantBuffersForInstancing(&from, &to, 1, arraySize > 1 ? arraySize : 0);
}

// The red value of each of the four columns (0 where nothing was drawn).
std::array<int, 4> ColumnReds(GfxDeviceGLES& d)
{
    std::array<int, 4> reds{};
    // Row 1 stands for the whole column, since the rectangles have full height. A red value
    // without full blue is returned negative, so a pixel that the instanced program did not write
    // cannot match a positive expectation.
    const std::vector<uint8_t> image = ReadAll(d, 4, 4);
    for (int c = 0; c < 4; ++c)
        reds[c] = image[static_cast<size_t>((4 + c) * 4)] * (image[static_cast<size_t>((4 + c) * 4 + 2)] == 255 ? 1 : -1);
    return reds;
}

// Clears to zero in all four channels, so that a column nothing drew on reads 0. The depth state
// comes after SetOpaqueDepthState because it replaces the one set there.
void PrepareDraw(GfxDeviceGLES& d)
{
    SetOpaqueDepthState(d);
    GfxDepthState always{0, 0};
    d.SetDepthState(d.CreateDepthState(always));
    d.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
}
}

// Draws with array sizes 1, 4, 2 and 4 again. The red value tells which variant drew, the lit
// columns tell which offsets it read, and the call counts of the last round tell whether anything
// was built or uploaded again.
TEST(GfxDeviceGLESInstancing, EachArraySizeGetsItsOwnVariantBuiltOnceAndFedTheCurrentValues)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(InstancedProgramText(), "Test/Instanced"));
    ASSERT_TRUE(program->IsSupported());
    EXPECT_TRUE(program->HasInstancingMarker());
    EXPECT_EQ(1, program->GetVariantCount());
    d->SetShaders(program.get());

    PrepareDraw(*d);
    SetColumnOffsets(*d, {0});
    d->DrawProcedural(1, 4, 1);
    EXPECT_EQ((std::array<int, 4>{1, 0, 0, 0}), ColumnReds(*d)) << "variant 0 keeps the text's own default";

    PrepareDraw(*d);
    // The offsets are set before the draw, and the program's array size is read after it, when the
    // variant for four instances must be the current one.
    SetColumnOffsets(*d, {0, 1, 2, 3}, 4);
    d->DrawProcedural(1, 4, 4);
    EXPECT_EQ(4, program->GetInstancingArraySize());
    EXPECT_EQ((std::array<int, 4>{4, 4, 4, 4}), ColumnReds(*d));

    PrepareDraw(*d);
    // Instance 0 goes to column 3 and instance 1 to column 1, so the reds are 0, 2, 0, 2 from left
    // to right.
    SetColumnOffsets(*d, {3, 1}, 2);
    d->DrawProcedural(1, 4, 2);
    EXPECT_EQ(2, program->GetInstancingArraySize());
    EXPECT_EQ((std::array<int, 4>{0, 2, 0, 2}), ColumnReds(*d));
    // Variant 0 and the variants for sizes 4 and 2 make three.
    EXPECT_EQ(3, program->GetVariantCount());

    // Back to four instances: the variant is found again (not rebuilt) and gets the values set
    // while it was not in use.
    CallCounterGLES counter(d->GetApi().gl);
    PrepareDraw(*d);
    // The columns come in another order than in the first round of four, so the block's bytes
    // differ and need an upload. The picture is the same in either order, which is why the upload
    // is counted.
    SetColumnOffsets(*d, {2, 0, 3, 1}, 4);
    d->DrawProcedural(1, 4, 4);
    EXPECT_EQ(3, program->GetVariantCount());
    EXPECT_EQ(0u, counter.Count("glLinkProgram"));
    EXPECT_EQ(1u, counter.Count("glBufferData") + counter.Count("glBufferSubData")) << "the block's bytes, once";
    EXPECT_EQ((std::array<int, 4>{4, 4, 4, 4}), ColumnReds(*d));

    // The result tells whether the current variant changed: false for the size already in use,
    // true when the call switched to another one.
    EXPECT_FALSE(program->EnsureInstancingVariant(4)) << "already in use";
    EXPECT_TRUE(program->EnsureInstancingVariant(0)) << "variant 0 is found by the search";
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("instancing"));
}

// Covers two ways in which EnsureInstancingVariant returns false: the text has no marker, so a
// size could change nothing in it, or the variant does not link. In both cases the program must
// keep what it had.
TEST(GfxDeviceGLESInstancing, ATextWithoutTheMarkerKeepsVariantZeroAndAFailingVariantKeepsTheCurrentOne)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> plain(d->CreateGpuProgram(TexturedProgramText(), "Test/Plain"));
    ASSERT_TRUE(plain->IsSupported());
    EXPECT_FALSE(plain->HasInstancingMarker());
    EXPECT_FALSE(plain->EnsureInstancingVariant(8));
    EXPECT_EQ(1, plain->GetVariantCount());

    // A size the uniform limit cannot hold fails to link; the program stays usable.
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(InstancedProgramText(), "Test/Instanced"));
    ASSERT_TRUE(program->IsSupported());
    const uint32_t before = program->GetProgram();
    {
        // The capture ends with this block. The complaint may arrive as a log entry or as console
        // output, so both are added up.
        LogCapture log;
        // 1 << 20 vectors of 16 bytes make a 16 MiB uniform block.
        EXPECT_FALSE(program->EnsureInstancingVariant(1 << 20));
        EXPECT_GE(log.Count() + log.ConsoleOutput().size(), 1u) << "the driver's complaint is reported";
    }
    EXPECT_EQ(before, program->GetProgram());
    EXPECT_EQ(1, program->GetVariantCount());
    // The draw shows that the kept program still works: size 1 gives red 1, in column 1.
    d->SetShaders(program.get());
    PrepareDraw(*d);
    SetColumnOffsets(*d, {1});
    d->DrawProcedural(1, 4, 1);
    EXPECT_EQ((std::array<int, 4>{0, 1, 0, 0}), ColumnReds(*d));
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("instancing failure"));
}

// Saves a program's binary, loads it back without compiling, then feeds changed copies to the same
// loader. Whatever the bytes hold, the caller must get a working program, and the used flag and
// the log tell which way it was made.
TEST(GfxDeviceGLESProgramBinary, ASavedBinaryLoadsAndEveryDamagedBlobFallsBackToCompiling)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    const std::string text = InstancedProgramText();
    std::unique_ptr<GlslGpuProgramGLES> original(d->CreateGpuProgram(text, "Test/Binary"));
    ASSERT_TRUE(original->IsSupported());
    // An empty blob means that the device has no program binaries. The rest of the test then
    // checks the fallback with made-up bytes.
    const std::vector<uint8_t> blob = original->SaveProgramBinary();
    EXPECT_EQ(d->GetCaps().hasProgramBinary, !blob.empty());

    // Binds the program, draws one instance in column 2 and unbinds it again, so that the caller
    // may delete the program afterwards. Red 1 there means that variant 0 drew.
    auto drawsColumnTwo = [&](GlslGpuProgramGLES* p) {
        d->SetShaders(p);
        PrepareDraw(*d);
        SetColumnOffsets(*d, {2});
        d->DrawProcedural(1, 4, 1);
        const std::array<int, 4> reds = ColumnReds(*d);
        d->SetShaders(nullptr);
        return reds == std::array<int, 4>{0, 0, 1, 0};
    };

    if (!blob.empty())
    {
        // The header takes the first 20 bytes: the magic at 0, the binary format at 8 and the
        // length at 16 are the places patched below, and the driver's bytes start at 20.
        ASSERT_GT(blob.size(), 20u);
        EXPECT_EQ(0, std::memcmp(blob.data(), "ZGPB", 4));
        bool used = false;
        CallCounterGLES counter(api.gl);
        LogCapture log;
        std::unique_ptr<GlslGpuProgramGLES> loaded(GlslGpuProgramGLES::CreateFromBinary(api, text, "Test/Binary", blob.data(), blob.size(), &used));
        EXPECT_TRUE(used);
        EXPECT_EQ(0u, counter.Count("glCompileShader")) << "nothing compiled";
        EXPECT_EQ(0u, log.Count(kLogTypeWarning));
        ASSERT_TRUE(loaded->IsSupported());
        EXPECT_TRUE(drawsColumnTwo(loaded.get()));
        // Variants still build from the text.
        EXPECT_TRUE(loaded->EnsureInstancingVariant(3));
    }

    // Damaged or foreign blobs: each falls back to the text with one warning naming why.
    auto patched = [&](size_t at, uint8_t value) {
        // Works on a copy, and XOR with a nonzero value always changes the byte: the magic's first
        // byte 0x5A becomes 0x7A with 0x20. Without a saved blob, 32 bytes with the start of a
        // header stand in, so that offsets 0, 8 and 16 exist.
        std::vector<uint8_t> b = blob.empty() ? std::vector<uint8_t>(32, 0) : blob;
        if (blob.empty())
            std::memcpy(b.data(), "ZGPB\x01\0\0\0", 8);
        b[at] ^= value;
        return b;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string text;
        const char* reason;
    };
    // Each row breaks one thing, so the reason in the warning shows which check caught it. The
    // added newline changes the text but not its meaning, so that text still compiles in the
    // fallback.
    std::vector<Case> cases = {
        {"empty", {}, text, "truncated"},
        {"shorter than its header", std::vector<uint8_t>(blob.begin(), blob.begin() + std::min<size_t>(blob.size(), 12)), text, "truncated"},
        {"wrong magic", patched(0, 0x20), text, "header"},
        {"other program text", blob, text + "\n", "another program text"},
        {"unknown binary format", patched(8, 0x5A), text, "binary format"},
        {"length disagrees", patched(16, 0x01), text, "length"},
    };
    if (!blob.empty())
    {
        // The 20 header bytes and the total size stay as saved, so the loader's own checks pass
        // and the driver is the one to refuse. Byte 20 becomes 20 * 31 = 620, which is 108 modulo
        // 256.
        std::vector<uint8_t> garbage = blob;
        for (size_t i = 20; i < garbage.size(); ++i)
            garbage[i] = static_cast<uint8_t>(i * 31);
        cases.push_back({"body the driver refuses", garbage, text, "refused"});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as true so that the false expected below must have been written by the call.
        bool used = true;
        LogCapture log;
        std::unique_ptr<GlslGpuProgramGLES> p(GlslGpuProgramGLES::CreateFromBinary(api, c.text, "Test/Binary", c.bytes.data(), c.bytes.size(), &used));
        EXPECT_FALSE(used);
        ASSERT_TRUE(p->IsSupported());
        ASSERT_EQ(1u, log.Count(kLogTypeWarning));
        // A device without binary formats gives this one reason for each case, whatever the bytes
        // hold.
        const char* reason = blob.empty() ? "offers no program-binary format" : c.reason;
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains(reason))) << log.Entries()[0].message;
        EXPECT_TRUE(drawsColumnTwo(p.get()));
        EXPECT_TRUE(d->CheckErrors("binary fallback"));
    }
}

// PatchVertexStage works on capabilities and text alone, so this test makes no device. It needs
// the flag that ApplyGLESWorkarounds derives from the renderer string.
TEST(GfxDeviceGLESProgramPatches, VertexStagesAreCheckedAndPatchedForTheDevice)
{
    GraphicsCapsGLES withUnits;
    withUnits.maxVertexTextureUnits = 16;
    GraphicsCapsGLES noUnits;
    GraphicsCapsGLES noUnitsNvidia;
    noUnitsNvidia.rendererString = "NVIDIA Tegra";
    ApplyGLESWorkarounds(noUnitsNvidia);
    ASSERT_TRUE(noUnitsNvidia.stripExternalImageExtension);
    const std::string external = "#version 100\n#extension GL_OES_EGL_image_external : require\nattribute vec4 _glesVertex;\n";
    struct Case
    {
        const char* what;
        const GraphicsCapsGLES* caps;
        std::string text;
        bool ok;
        std::string result;
        size_t errors;
    };
    // A dropped directive leaves its line break behind, so the lines after it keep their numbers:
    // the result has an empty second line. The last row has no line break to stop at, and nothing
    // remains.
    const Case cases[] = {
        {"vertex textures available", &withUnits, "uniform sampler2D t; void f() { texture2D(t, v); }", true, "uniform sampler2D t; void f() { texture2D(t, v); }", 0},
        {"texture2D without vertex units", &noUnits, "void f() { texture2D(t, v); }", false, "", 1},
        {"tex2D without vertex units", &noUnits, "float4 x = tex2D(s, uv);", false, "", 1},
        {"external line kept elsewhere", &noUnits, external, true, external, 0},
        {"external line dropped on the table's vendors", &noUnitsNvidia, external, true, "#version 100\n\nattribute vec4 _glesVertex;\n", 0},
        {"directive at the end of the text", &noUnitsNvidia, "#extension GL_OES_EGL_image_external : enable", true, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        LogCapture log;
        std::string out;
        EXPECT_EQ(c.ok, PatchVertexStage(*c.caps, text, out));
        text = out;
        EXPECT_EQ(c.errors, log.Count(kLogTypeError));
        if (c.ok)
        {
            EXPECT_EQ(c.result, text);
        }
        if (c.errors > 0)
        {
            EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("GLES20: vprog textures are used, but not supported.\n")));
        }
    }
}
