// The uniform value cache of GLSL programs: change stamps, conversion of the prepared floats,
// constant-buffer layout and the per-draw upload of only what changed; arrays of any length.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <map>

using namespace glestest;

namespace
{
// A linear search by property id. The index found also addresses the program's uniform cache,
// where the tests use it on cache.entries. The result is -1 for an unknown name, so callers pass
// names from the parameter list: the matrix array is found as _V, without its hlslcc_mtx4x4_
// prefix.
int EntryOf(const GlslGpuProgramGLES& p, const char* name)
{
    const std::vector<GpuValueParam>& list = p.GetParameters().GetValueParams();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nameId == PropertyNameToID(name))
            return static_cast<int>(i);
    return -1;
}

// Needs no vertex buffer: vertex ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), one
// triangle that covers the viewport. A test therefore draws three vertices and chooses only the
// declarations and the colour expression.
std::string FullScreen(const std::string& decl, const std::string& colour)
{
    return "#version 300 es\n"
           "#ifdef VERTEX\nvoid main() {\n"
           "    vec2 q = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
           "    gl_Position = vec4(q, 0.0, 1.0);\n}\n#endif\n"
           "#ifdef FRAGMENT\n" + decl + "\nout highp vec4 c;\nvoid main() { c = " + colour + "; }\n#endif\n";
}
}

TEST(UniformValueCacheGLES, ValuesAreStampedOnlyWhenTheyChangeAndDrawsUploadOnlyNewerOnes)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // The colour reads the last element of each array, so the GLSL linker has to keep every
    // uniform active at its full length.
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(
        FullScreen("uniform highp vec4 _A;\nuniform highp float _F[17];\nuniform int _I;\nuniform highp vec4 hlslcc_mtx4x4_V[8];\n"
                   "layout(std140) uniform CacheBlock { highp float _G[4]; highp float _H; };",
                   "_A + vec4(_F[16] + float(_I)) + hlslcc_mtx4x4_V[7] + vec4(_G[3] + _H)"),
        "Test/Cache"));
    ASSERT_TRUE(p->IsSupported());
    const GpuProgramParameters& params = p->GetParameters();

    ValueSheetGLES sheet;
    sheet.Set("_A", {1, 2, 3, 4});
    std::vector<float> f(17);
    for (int i = 0; i < 17; ++i)
        f[i] = 0.5f * static_cast<float>(i);
    sheet.Set("_F", f);
    // 2.9 tells truncation from rounding: the cache must hold 2, not 3.
    sheet.Set("_I", {2.9f});
    std::vector<float> v(32);
    // Each component equals its index, so vector 7 of the array starts with 7 * 4 = 28, which is
    // read back from GL further down.
    for (int i = 0; i < 32; ++i)
        v[i] = static_cast<float>(i);
    sheet.Set("_V", v);
    sheet.Set("_G", {10, 11, 12, 13});
    sheet.Set("_H", {5});
    std::vector<uint8_t> values;
    params.PrepareValues(sheet, nullptr, values, 0, nullptr, nullptr);

    const UniformValueCache& cache = p->GetUniformCache();
    // The same bytes are applied under stamps 7 and 8. An entry still at 7 was compared and found
    // equal, while one at 8 was written again without a comparison.
    ASSERT_TRUE(p->ApplyParameters(*d, 7, params, values.data(), values.size(), false));
    ASSERT_TRUE(p->ApplyParameters(*d, 8, params, values.data(), values.size(), false));
    EXPECT_EQ(7u, cache.entries[EntryOf(*p, "_A")].stamp) << "equal values keep their stamp";
    EXPECT_EQ(7u, cache.entries[EntryOf(*p, "_I")].stamp);
    EXPECT_EQ(8u, cache.entries[EntryOf(*p, "_F")].stamp) << "a 17-element value is not compared";
    EXPECT_EQ(8u, cache.entries[EntryOf(*p, "_V")].stamp) << "two matrices are 32 components";
    int32_t cachedInt = 0;
    // The cache holds raw bytes that are already converted to the uniform's type, so they are
    // copied out as an integer and not as a float.
    std::memcpy(&cachedInt, &cache.values[cache.entries[EntryOf(*p, "_I")].offset], 4);
    EXPECT_EQ(2, cachedInt) << "ints are truncated from the prepared float";

    // The block member array: each value followed by 12 zero bytes; the next member untouched
    // by the array.
    const std::vector<uint8_t>* block = d->GetConstantBufferBytes("CacheBlock");
    ASSERT_NE(block, nullptr);
    // std140 gives each element of a float array 16 bytes: 4 * 16 = 64 for _G, then _H at offset
    // 64, and the block is rounded up to a multiple of 16, which is 80.
    ASSERT_EQ(80u, block->size());
    for (int i = 0; i < 4; ++i)
    {
        float value;
        std::memcpy(&value, block->data() + 16 * i, 4);
        EXPECT_EQ(10.0f + static_cast<float>(i), value);
        for (int b = 4; b < 16; ++b)
            EXPECT_EQ(0, (*block)[static_cast<size_t>(16 * i + b)]);
    }
    float h;
    std::memcpy(&h, block->data() + 64, 4);
    EXPECT_EQ(5.0f, h);

    // The first draw (stamp 9, after the applies) uploads everything written; a draw at stamp 10
    // nothing.
    CallCounterGLES counter(d->GetApi().gl);
    p->RequestBindAgain();
    p->PrepareDraw(9, params, 0);
    EXPECT_EQ(p->GetProgram(), d->GetApi().GetCurrentProgram());
    // One call per changed uniform, whatever its length: _F takes the glUniform1fv, _A and _V one
    // glUniform4fv each, and _I the glUniform1iv. The block members travel in the constant buffer
    // and add no call here.
    EXPECT_EQ(1u, counter.Count("glUniform1fv"));
    EXPECT_EQ(2u, counter.Count("glUniform4fv"));
    EXPECT_EQ(1u, counter.Count("glUniform1iv"));
    counter.Reset();
    // Every entry's stamp is 7 or 8, older than the draw at 9, so this draw makes no GL call at
    // all, not even to bind the program again.
    p->PrepareDraw(10, params, 0);
    EXPECT_EQ(0u, counter.Total());

    const GLESEntryPoints& gl = d->GetApi().gl;
    const uint32_t program = p->GetProgram();
    GLint i = 0;
    gl.glGetUniformiv(program, gl.glGetUniformLocation(program, "_I"), &i);
    EXPECT_EQ(2, i);
    // glGetUniformfv writes all four components of a vec4, so the array must have room for four
    // even though only the first is checked.
    float last[4] = {};
    gl.glGetUniformfv(program, gl.glGetUniformLocation(program, "hlslcc_mtx4x4_V[7]"), last);
    EXPECT_EQ(28.0f, last[0]) << "the vectorized pair went up as eight vec4 values";
    float f16 = 0;
    gl.glGetUniformfv(program, gl.glGetUniformLocation(program, "_F[16]"), &f16);
    EXPECT_EQ(8.0f, f16);

    // At stamp 11 the changed vector and the long values (never compared) go up; the equal int
    // does not.
    sheet.Set("_A", {4, 3, 2, 1});
    // The buffer is emptied so that it carries only this preparation. The sheet still holds every
    // value set earlier, which is why the unchanged _F and _V are applied again too.
    values.clear();
    params.PrepareOverridingValues(sheet, values);
    ASSERT_TRUE(p->ApplyParameters(*d, 11, params, values.data(), values.size(), false));
    counter.Reset();
    p->PrepareDraw(12, params, 0);
    // The two calls are _A, whose value differs, and _V, which is stamped again at each apply.
    EXPECT_EQ(2u, counter.Count("glUniform4fv"));
    EXPECT_EQ(1u, counter.Count("glUniform1fv"));
    EXPECT_EQ(0u, counter.Count("glUniform1iv"));
    EXPECT_TRUE(d->CheckErrors("cache"));
}

TEST(UniformValueCacheGLES, ArraysLongerThanSixteenFloatsReachTheShaderWhole)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 8};
    d->SetDepthState(d->CreateDepthState(always));
    // Only the last elements enter the product. If an upload stopped short of them they would keep
    // GL's initial zero, and the pixel would not be green.
    const std::string text = FullScreen("uniform highp vec4 _Arr[8];\nuniform highp float _Weights[20];", "_Arr[7] * _Weights[19]");
    const std::array<uint8_t, 4> green{0, 255, 0, 255};

    // Set on the device: 32 floats of vectors and 20 floats, the last elements decide the colour.
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(text, "Test/LongArrays"));
    ASSERT_TRUE(p->IsSupported());
    std::vector<float> arr(32, 0.0f), weights(20, 0.0f);
    // Floats 28 to 31 are _Arr[7], here (0, 1, 0, 1). Multiplied by the weight of 1 they give
    // opaque green.
    arr[28] = 0; arr[29] = 1; arr[30] = 0; arr[31] = 1;
    weights[19] = 1.0f;
    d->SetShaders(p.get());
    d->SetGlobalFloats(PropertyNameToID("_Arr"), arr.data(), 32);
    d->SetGlobalFloats(PropertyNameToID("_Weights"), weights.data(), 20);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(green, Pixel(*d, 1, 1)) << "device values";
    d->SetShaders(nullptr);

    // Through the interface: the prepared value buffer carries all eight vectors.
    GpuProgramCreationRecord info;
    // The cast selects the base interface's overload, which takes the program text as bytes and
    // returns the parameter description through info. That description goes into the stages below.
    GpuProgram* gp = static_cast<GfxDevice&>(*d).CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), info);
    ASSERT_NE(gp, nullptr);
    ValueSheetGLES sheet;
    std::vector<float> blue(32, 0.0f);
    // Blue differs from the green still set on the device, so the pixel shows that the sheet's
    // values were used and not the global ones.
    blue[30] = 1; blue[31] = 1;
    sheet.Set("_Arr", blue);
    sheet.Set("_Weights", weights);
    GfxShaderStages stages{};
    stages.programs[kShaderLinked - 1] = gp;
    stages.parameters[kShaderLinked - 1] = info.outputParameters;
    GfxBindShaders(*d, stages, sheet);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 2, 2)) << "interface values";
    static_cast<GfxDevice&>(*d).DestroyGpuProgram(gp);
    EXPECT_TRUE(d->CheckErrors("long arrays"));
}
