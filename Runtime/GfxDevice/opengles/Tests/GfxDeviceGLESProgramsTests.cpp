// The device's program application: property sheets applied to the current program, built-in
// matrices in both upload forms, and draws that repeat nothing.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <map>

using namespace glestest;

namespace
{
// Value source for these tests that can answer for vectors alone: its texture and buffer lookups
// come back empty. A sheet with no entries therefore serves as the empty property sheet, and one
// with a _Color entry as a material or a per-draw override.
struct ColourSheetGLES : GpuProgramValueSource
{
    // Keyed by the id PropertyNameToID gives, which is what the lookup receives as nameId.
    std::map<int, std::array<float, 4>> vectors;
    GpuValueLookup FindValue(int group, int nameId) const override
    {
        auto it = vectors.find(nameId);
        // A known name asked for in another group is also a miss, so a vector is not handed out as
        // some other kind of value.
        if (group != kGroupVector || it == vectors.end())
            return {};
        // The result points into the map entry instead of copying it. The entry must stay in the
        // sheet while the result is in use; adding other names does not move it, since std::map
        // nodes stay put.
        return {it->second.data(), 1, 0, kSourcePrimary};
    }
    GpuValueLookup FindTexture(int, int) const override { return {}; }
    GpuValueLookup FindBuffer(int) const override { return {}; }
};

// A quad of half the clip space around the origin, placed by the view-projection matrix (as a
// vec4 array when vectorized) and coloured by _Color.
std::string QuadProgram(bool vectorized)
{
    const std::string vp = vectorized ? "uniform highp vec4 hlslcc_mtx4x4zolva_MatrixVP[4];\n" : "uniform highp mat4 zolva_MatrixVP;\n";
    // Both expressions give the same product: array element i is column i of the matrix, so the
    // sum of columns times components equals matrix times p.
    const std::string apply = vectorized ? "hlslcc_mtx4x4zolva_MatrixVP[0] * p.x + hlslcc_mtx4x4zolva_MatrixVP[1] * p.y + "
                                           "hlslcc_mtx4x4zolva_MatrixVP[2] * p.z + hlslcc_mtx4x4zolva_MatrixVP[3] * p.w"
                                         : "zolva_MatrixVP * p";
    // The corners come from gl_VertexID, so no vertex buffer is needed: ids 0 to 3 give (-0.5,
    // -0.5), (0.5, -0.5), (-0.5, 0.5), (0.5, 0.5), the order a four-vertex strip wants.
    return "#version 300 es\n#ifdef VERTEX\n" + vp +
           "void main() {\n"
           "    vec4 p = vec4(float(gl_VertexID & 1) - 0.5, float(gl_VertexID >> 1) - 0.5, 0.0, 1.0);\n"
           "    gl_Position = " + apply + ";\n}\n#endif\n"
           "#ifdef FRAGMENT\nuniform mediump vec4 _Color;\nout mediump vec4 c;\nvoid main() { c = _Color; }\n#endif\n";
}

// An 8 x 8 device drawing opaque with the depth test passing always: every draw lands.
std::unique_ptr<GfxDeviceGLES> MakeQuadDevice()
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    if (d == nullptr)
        return d;
    // Set before the depth state below, so that the always-passing one is in force when the tests
    // draw.
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 8};
    d->SetDepthState(d->CreateDepthState(always));
    return d;
}
}

TEST(GfxDeviceGLESPrograms, BuiltinMatricesReachBothUploadFormsAndUnchangedDrawsRepeatNothing)
{
    for (bool vectorized : {false, true})
    {
        SCOPED_TRACE(vectorized ? "vectorized" : "matrix");
        std::unique_ptr<GfxDeviceGLES> d = MakeQuadDevice();
        ASSERT_NE(d, nullptr);
        std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(QuadProgram(vectorized), "Test/Quad"));
        ASSERT_TRUE(p->IsSupported());
        EXPECT_EQ(vectorized ? 1 : 0, p->GetParameters().GetBuiltinMatrixParam(5).vectorized);
        d->SetShaders(p.get());
        SetFloat4(*d, "_Color", 1, 0, 0, 1);
        // Identity: the quad covers the middle of the target (pixels 2..5).
        // (The view matrix recomputes view-projection from the projection set before it.)
        d->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        d->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
        EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 3, 3));
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 0, 0));

        // Nothing changed: the draw makes no uniform call.
        {
            // Counting starts after the first draw, which had to send the matrix and the colour;
            // the block ends this counter before the next one is made.
            CallCounterGLES counter(d->GetApi().gl);
            d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
            EXPECT_EQ(0u, counter.Count("glUniform4fv") + counter.Count("glUniformMatrix4fv"));
        }

        // A projection that doubles the size: the quad covers the target; one upload in the
        // declared form.
        Matrix4x4f twice(Matrix4x4f::kIdentity);
        // The quad's corners at 0.5 move to 1.0, the edge of clip space, so pixel (0, 0), black in
        // the first draw, must now be red.
        twice.Get(0, 0) = 2.0f;
        twice.Get(1, 1) = 2.0f;
        d->SetProjectionMatrix(twice);
        d->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        // Created after the matrix setters, so the upload counted below is made while clearing or
        // drawing.
        CallCounterGLES counter(d->GetApi().gl);
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
        EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 0, 0));
        // The colour did not change, so it must not go up with the matrix: that would make this
        // count 2 in the vectorized form and 1 instead of 0 in the matrix form.
        EXPECT_EQ(vectorized ? 1u : 0u, counter.Count("glUniform4fv"));
        EXPECT_EQ(vectorized ? 0u : 1u, counter.Count("glUniformMatrix4fv"));
        // The program is taken off the device before p destroys it at the end of the round.
        d->SetShaders(nullptr);
        EXPECT_TRUE(d->CheckErrors("builtins"));
    }
}

// Goes through the GfxDevice interface: the program is created from bytes, bound together with a
// material sheet, then overridden by a per-draw sheet. The apply counter shows whether a sheet was
// applied, the pixel whose colour won.
TEST(GfxDeviceGLESPrograms, PropertySheetsApplyToTheCurrentProgramAndAnEmptyOneDoesNothing)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeQuadDevice();
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    const std::string text = QuadProgram(false);
    GpuProgramCreationRecord info;
    GpuProgram* program = device.CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), info);
    ASSERT_NE(program, nullptr);
    ColourSheetGLES material;
    material.vectors[PropertyNameToID("_Color")] = {0, 0, 1, 1};
    GfxShaderStages stages{};
    // The arrays are indexed from zero, one below the stage constant; program and parameters must
    // go in the same slot.
    stages.programs[kShaderLinked - 1] = program;
    stages.parameters[kShaderLinked - 1] = info.outputParameters;
    d->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    d->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    GfxBindShaders(device, stages, material);

    // Read after the bind, so whatever the bind itself applied is not counted against the sheets
    // below.
    const uint32_t counter = d->GetProgramApplyCounter();
    ColourSheetGLES empty;
    d->ApplyGpuProgramParameters(empty);
    EXPECT_EQ(counter, d->GetProgramApplyCounter()) << "an empty sheet applies nothing";
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 3, 3)) << "the material's colour";

    ColourSheetGLES perDraw;
    perDraw.vectors[PropertyNameToID("_Color")] = {0, 1, 0, 1};
    d->ApplyGpuProgramParameters(perDraw);
    EXPECT_EQ(counter + 1, d->GetProgramApplyCounter());
    // No clear in between: the depth test passes always, so the green quad replaces the blue one
    // at the same pixels.
    d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 3, 3)) << "the per-draw sheet's colour";
    device.DestroyGpuProgram(program);
    // Destroying the bound program must also drop the device's pointer to it, or later calls would
    // use a dead program.
    EXPECT_EQ(nullptr, d->GetCurrentProgram());
    EXPECT_TRUE(d->CheckErrors("sheets"));
}

TEST(GfxDeviceGLESPrograms, CopiedPropertySheetsOfPlainValuesReachTheProgramAndOnesWithNothingForItApplyNothing)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeQuadDevice();
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(QuadProgram(false), "Test/CopiedSheet"));
    ASSERT_TRUE(p->IsSupported());
    // Without constant buffers _Color is a plain uniform, which is why glUniform4fv can be counted
    // further down.
    ASSERT_TRUE(p->GetParameters().GetConstantBuffers().empty());
    d->SetShaders(p.get());
    SetFloat4(*d, "_Color", 1, 0, 0, 1);
    d->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    d->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
    ASSERT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 3, 3));

    // Sheets that set nothing the program reads leave the values and the apply counter alone.
    const uint32_t counter = d->GetProgramApplyCounter();
    ShaderPropertySheet empty(kMemTempAlloc), unrelated(kMemTempAlloc);
    const float other[4] = {0, 0, 1, 1};
    // Blue on purpose: if this value reached _Color by mistake, the pixel below would turn blue
    // instead of staying red.
    unrelated.SetVector(PropertyNameToID("_NotInTheProgram"), other, 0);
    d->SetShaderPropertiesCopied(empty);
    d->SetShaderPropertiesCopied(unrelated);
    EXPECT_EQ(counter, d->GetProgramApplyCounter());
    d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 3, 3));

    // Per-draw colours, one after another, each reach the draw that follows (one upload each).
    const std::array<float, 4> colours[2] = {{0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 2; ++i)
    {
        ShaderPropertySheet perDraw(kMemTempAlloc);
        perDraw.SetVector(PropertyNameToID("_Color"), colours[i].data(), 0);
        d->SetShaderPropertiesCopied(perDraw);
        // The counter rises once per sheet: to counter + 1 for green and counter + 2 for blue.
        EXPECT_EQ(counter + 1 + uint32_t(i), d->GetProgramApplyCounter());
        // Starts after the sheet was applied, so the single upload found is made by the draw and
        // not by SetShaderPropertiesCopied.
        CallCounterGLES calls(d->GetApi().gl);
        d->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
        EXPECT_EQ(1u, calls.Count("glUniform4fv"));
        // The components are 0 or 1, so the conversion is exact: {0, 1, 0, 1} becomes {0, 255, 0,
        // 255}.
        const std::array<uint8_t, 4> expected{uint8_t(colours[i][0] * 255), uint8_t(colours[i][1] * 255), uint8_t(colours[i][2] * 255), 255};
        EXPECT_EQ(expected, Pixel(*d, 3, 3)) << "colour " << i;
    }
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("copied sheets"));
}
