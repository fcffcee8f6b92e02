/*
 * Draws small scenes through the GLES device and checks the pixels read back, the GL calls counted
 * and the messages logged. Each test makes its own device or devices. CubeScene and LayeredScene
 * set up a program, a texture, a mesh and identity matrices when built and release them when
 * destroyed, so a scene must not outlive its device. Device state stays set from one draw to the
 * next, and the tests change it step by step, so the order of their calls matters. SheetGLES
 * supplies shader values for the test that works through the generic GfxDevice interface.
 */
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Testing/LogCapture.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <thread>
#include <cstdlib>

using namespace glestest;

namespace
{
// Compares an image with a reference: every channel within 2, except at most 0.5 % of the pixels
// (edges), which may differ by up to 8.
void ExpectImageNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int width)
{
    // The loop indexes both images by the size of one, so the sizes must agree first. A failed
    // ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(expected.size(), actual.size());
    size_t loose = 0;
    for (size_t i = 0; i < actual.size(); i += 4)
    {
        int worst = 0;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(actual[i + c]) - int(expected[i + c])));
        // A single pixel off by more than 8 fails at once and is named by its column and row.
        ASSERT_LE(worst, 8) << "pixel (" << (i / 4) % width << ", " << (i / 4) / width << ")";
        if (worst > 2)
            ++loose;
    }
    // In a 64x64 image, which has 4096 pixels, 20 loose pixels pass (20 * 200 = 4000) and 21 fail
    // (4200).
    EXPECT_LE(loose * 200, actual.size() / 4) << loose << " pixels differ by more than 2";
}

// Draws the textured cube (front face filling the middle half of a 64x64 target).
// The textured program in GLSL ES 1.00, for level 1 (legacy attribute names, no precision line:
// the back end adds the default fragment precision).
const char* TexturedProgramText100()
{
    // The varying stands outside both stage blocks because the two stages must declare it alike.
    // The uniforms have the names that CubeScene sets, so one scene serves either program.
    return "#version 100\n"
           "varying highp vec2 xlv_TEXCOORD0;\n"
           "#ifdef VERTEX\n"
           "uniform highp mat4 zolva_ObjectToWorld;\n"
           "uniform highp mat4 zolva_MatrixVP;\n"
           "uniform highp vec4 _MainTex_ST;\n"
           "attribute highp vec4 _glesVertex;\n"
           "attribute highp vec4 _glesMultiTexCoord0;\n"
           "void main()\n"
           "{\n"
           "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
           "    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * _glesVertex);\n"
           "}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform lowp sampler2D _MainTex;\n"
           "uniform mediump vec4 _Color;\n"
           "void main()\n"
           "{\n"
           "    gl_FragColor = texture2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
           "}\n"
           "#endif\n";
}

// The device is held by reference and must outlive the scene. After construction everything is
// bound, and a test needs only a clear and mesh.Draw() to get the image that Reference()
// describes.
struct CubeScene
{
    GfxDeviceGLES& d;
    TextureID texture = 0;
    std::unique_ptr<GlslGpuProgramGLES> program;
    TestMesh mesh;
    explicit CubeScene(GfxDeviceGLES& device) : d(device), mesh(device)
    {
        texture = CreateTextureID();
        const std::vector<uint8_t> checker = Checker4x4();
        EXPECT_TRUE(d.UploadTextureGLES(texture, checker.data(), checker.size(), 4, 4, kGraphicsFormatRGBA8, 1));
        // Nearest filtering and clamping keep the cell borders sharp, which the exact pixel checks
        // and the reference image rely on.
        d.SetTextureSampling(texture, false, false);
        // A level 1 device takes GLSL ES 1.00, so the program text is chosen by the device's
        // level.
        program.reset(d.CreateGpuProgram(d.GetLevel() == kGLLevelES2 ? TexturedProgramText100() : TexturedProgramText(), "Test/Textured"));
        EXPECT_TRUE(program->IsSupported());
        d.SetShaders(program.get());
        d.SetGlobalTexture(PropertyNameToID("_MainTex"), texture);
        SetFloat4(d, "_MainTex_ST", 1, 1, 0, 0);
        SetFloat4(d, "_Color", 1, 1, 1, 1);
        // With identity matrices the mesh's positions are clip-space positions, so a face from
        // -0.5 to 0.5 covers pixels 16 to 47 of 64.
        d.SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        d.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity)); // recomputes view-projection
        d.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        SetOpaqueDepthState(d);
    }
    ~CubeScene()
    {
        // The program is unbound here because its unique_ptr deletes it right after this body. The
        // texture id is given back last, once the device has dropped the texture stored under it.
        d.SetShaders(nullptr);
        d.DeleteTexture(texture);
        FreeTextureID(texture);
    }
    // The image the scene must give: clear colour outside, checker cells inside.
    static std::vector<uint8_t> Reference()
    {
        const std::vector<uint8_t> checker = Checker4x4();
        std::vector<uint8_t> ref(64 * 64 * 4);
        // Four cells across 32 pixels make 8 pixels per cell: pixel (36, 20) falls in cell ((36 -
        // 16) / 8, (20 - 16) / 8) = (2, 0). Image row 0 and texture row 0 lie on the same side, so
        // no row is flipped.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                uint8_t* p = &ref[static_cast<size_t>((y * 64 + x) * 4)];
                if (x >= 16 && x < 48 && y >= 16 && y < 48)
                    std::memcpy(p, &checker[static_cast<size_t>((((y - 16) / 8) * 4 + (x - 16) / 8) * 4)], 4);
                else
                {
                    // This blue is the clear colour that the tests must use before they compare
                    // with the reference.
                    p[0] = 0; p[1] = 0; p[2] = 255; p[3] = 255;
                }
            }
        return ref;
    }
};

// Scales x, y and z and leaves w at 1, so the cube shrinks around the centre of the target.
Matrix4x4f ScaleMatrix(float s)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = s;
    m.Get(1, 1) = s;
    m.Get(2, 2) = s;
    return m;
}
}

// Checks the whole image once, then single pixels after changes to the world matrix and to the two
// vector uniforms.
TEST(GfxDeviceGLESDraw, TexturedCubeMatchesTheReferenceImage)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 64, 64);
    ASSERT_NE(d, nullptr);
    CubeScene scene(*d);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    scene.mesh.Draw();
    ExpectImageNear(ReadAll(*d, 64, 64), CubeScene::Reference(), 64);
    // The clear and the readback do not count as draw calls.
    EXPECT_EQ(1u, d->GetFrameStats().drawCalls);

    // A world matrix reaches the shader: at half size the face covers the middle quarter.
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The face now covers pixels 24 to 39 with 4 pixels per cell: pixel 25 is in cell 0, pixel 29
    // in cell (29 - 24) / 4 = 1, and pixel 20 lies outside and keeps the clear colour.
    d->SetWorldMatrix(ScaleMatrix(0.5f));
    scene.mesh.Draw();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 20, 20));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 255, 255}), Pixel(*d, 25, 25)); // cell (0, 0)
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 29, 25));     // cell (1, 0)

    // The same texture scaled through _MainTex_ST and tinted through _Color.
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    d->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    // Half the coordinate range spreads two cells over the 32 pixels, 16 each: pixel 20 is in cell
    // 0 and pixel 36 in cell (36 - 16) / 16 = 1.
    SetFloat4(*d, "_MainTex_ST", 0.5f, 0.5f, 0, 0);
    SetFloat4(*d, "_Color", 0, 1, 0, 1);
    scene.mesh.Draw();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 20, 20));  // cell (0, 0) white, tinted
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 36, 20));    // cell (1, 0) red, tinted
    EXPECT_TRUE(d->CheckErrors("cube"));
}

TEST(GfxDeviceGLESDraw, TheCubeDrawsAlikeAtLevelsOneAndFour)
{
    for (int level : {kGLLevelES2, kGLLevelES31AEP})
    {
        SCOPED_TRACE(level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(level, 64, 64);
        ASSERT_NE(d, nullptr);
        // Makes sure that the device came up at the requested level, as otherwise the loop would
        // test another level than the trace names.
        ASSERT_EQ(level, d->GetLevel());
        CubeScene scene(*d);
        ASSERT_TRUE(scene.program->IsSupported());
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        scene.mesh.Draw();
        ExpectImageNear(ReadAll(*d, 64, 64), CubeScene::Reference(), 64);
        EXPECT_TRUE(d->CheckErrors("levels"));
    }
}

TEST(GfxDeviceGLESDraw, RepeatedDrawsMakeNoRedundantCallsAndUniformsUploadOnlyOnChange)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 64, 64);
    ASSERT_NE(d, nullptr);
    CubeScene scene(*d);
    // The first draw sends the bindings, the state and the uniforms. The counter starts after it,
    // so the second draw shows what is sent again when nothing changed.
    scene.mesh.Draw();
    CallCounterGLES counter(d->GetApi().gl);
    counter.SetRecording(true);
    scene.mesh.Draw();
    EXPECT_EQ((std::vector<std::string>{"glDrawElements"}), counter.GetLogNames());

    counter.Reset();
    SetFloat4(*d, "_Color", 1, 1, 1, 1); // unchanged value
    scene.mesh.Draw();
    EXPECT_EQ(0u, counter.Count("glUniform4fv"));
    // Green goes from 1 to 0, so this one vector is uploaded, and _MainTex_ST, which did not
    // change, is not.
    SetFloat4(*d, "_Color", 1, 0, 1, 1);
    scene.mesh.Draw();
    EXPECT_EQ(1u, counter.Count("glUniform4fv"));
    // The matrix is set before the reset, so that the counts cover the draw alone.
    d->SetWorldMatrix(ScaleMatrix(0.25f));
    counter.Reset();
    scene.mesh.Draw();
    EXPECT_EQ(1u, counter.Count("glUniformMatrix4fv")) << "only the object matrix changed";
    EXPECT_EQ(0u, counter.Count("glUniform4fv"));

    // Lowering a flag reaches the other path: without base-vertex draws the attribute pointers
    // start at the base vertex and a plain draw follows (a plain draw alone would draw vertices
    // 0 to 3 instead of 4 to 7).
    d->GetWritableCaps().hasDrawElementsBaseVertex = false;
    counter.Reset();
    VertexStreamGLES stream{scene.mesh.vertexBuffer, sizeof(CubeVertex), 0};
    DrawBuffersRange range{};
    // Six indices are the two triangles of one face. With base vertex 4, indices 0 to 3 must read
    // vertices 4 to 7.
    range.indexCount = 6;
    range.baseVertex = 4;
    range.instanceCount = 1;
    d->DrawGLES(&stream, 1, CubeLayout(), scene.mesh.indexBuffer, 2, &range, 1);
    EXPECT_EQ(0u, counter.Count("glDrawElementsInstancedBaseVertex"));
    EXPECT_EQ(1u, counter.Count("glDrawElements"));
    EXPECT_EQ(2u, counter.Count("glVertexAttribPointer")) << "position and texture coordinate re-pointed at vertex 4";
    EXPECT_TRUE(d->CheckErrors("draws"));
}

// Presents the same texture with the values passed through and then with linear values encoded as
// sRGB. Each result is read before the next present replaces it.
TEST(GfxDeviceGLESPresent, BlitterPresentsWithAndWithoutSRGBEncoding)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 16, 16);
    ASSERT_NE(d, nullptr);
    const TextureID tex = CreateTextureID();
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        texels[i] = 128;     // linear 0.502 -> sRGB 0.737 -> 188
        texels[i + 1] = 10;  // 0.0392 -> 0.2195 -> 56
        texels[i + 2] = 255;
        texels[i + 3] = 255;
    }
    ASSERT_TRUE(d->UploadTextureGLES(tex, texels.data(), texels.size(), 16, 16, kGraphicsFormatRGBA8, 1));
    d->PresentTexture(tex, false);
    EXPECT_EQ((std::array<uint8_t, 4>{128, 10, 255, 255}), Pixel(*d, 7, 7));
    d->PresentTexture(tex, true);
    const std::array<uint8_t, 4> px = Pixel(*d, 7, 7);
    // The encoded values may be off by one for rounding in the shader and in the target. Full blue
    // is a fixed point of the curve and must stay exact.
    EXPECT_NEAR(188, px[0], 1);
    EXPECT_NEAR(56, px[1], 1);
    EXPECT_EQ(255, px[2]);
    EXPECT_TRUE(d->GetBlitter().IsValid());
    // This comes after the pixel reads, because the contents of a back buffer need not survive a
    // present.
    d->PresentFrame();
    d->DeleteTexture(tex);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("present"));
}

// Draws a white rotated face into a four-sample target, resolves it into a plain texture and
// counts covered, empty and mixed pixels there.
TEST(GfxDeviceGLESTargets, FourTimesMSAAResolvesIntoATexture)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const TextureID msTex = CreateTextureID(), resolvedTex = CreateTextureID();
    RenderSurfaceBase* ms = d->CreateRenderColorSurface(msTex, 64, 64, 4, 1, 2, kGraphicsFormatRGBA8, kSurfaceCreateNoResolve);
    RenderSurfaceBase* resolved = d->CreateRenderColorSurface(resolvedTex, 64, 64, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    // Checks that the surface really has the four samples asked for, since the mixed edge pixels
    // below depend on them.
    EXPECT_EQ(4, ms->samples);
    RenderTargetSetup setup{};
    setup.color[0] = ms;
    setup.colorCount = 1;
    d->SetRenderTargets(setup);

    CubeScene scene(*d);
    // A rotated face: its edges cross pixels, so resolved edge pixels mix both colours.
    Matrix4x4f rot(Matrix4x4f::kIdentity);
    // Turns the face by 0.3 radians, about 17 degrees, around z. An unrotated face would end
    // exactly on pixel borders and give no partly covered pixels.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    rot.Get(0, 0) = c; rot.Get(0, 1) = -s; rot.Get(1, 0) = s; rot.Get(1, 1) = c;
    d->SetWorldMatrix(rot);
    SetFloat4(*d, "_Color", 1, 1, 1, 1);
    // Scale 0 leaves the constant coordinate 0.125, the centre of the first of four texels. With
    // no texture borders in the face, a grey pixel can only come from coverage.
    SetFloat4(*d, "_MainTex_ST", 0, 0, 0.125f, 0.125f); // every fragment samples cell (0, 0): white
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    scene.mesh.Draw();
    d->ResolveColorSurface(ms, resolved);

    // The pixels are read from the resolved surface, because GL ES cannot read pixels directly
    // from a multisampled framebuffer.
    setup.color[0] = resolved;
    d->SetRenderTargets(setup);
    const std::vector<uint8_t> img = ReadAll(*d, 64, 64);
    // A pixel with two of its four samples covered resolves to about 128 and counts as partial.
    // Red alone is enough to tell, as the scene has only white and black.
    int partial = 0, full = 0, none = 0;
    for (size_t i = 0; i < img.size(); i += 4)
    {
        if (img[i] == 255)
            ++full;
        else if (img[i] == 0)
            ++none;
        else
            ++partial;
    }
    EXPECT_EQ(255, img[(32 * 64 + 32) * 4]) << "the centre is covered";
    EXPECT_EQ(0, img[0]) << "the corner is not";
    EXPECT_GT(partial, 20) << "edge pixels carry coverage between 0 and 4 samples";
    // Rotation keeps the face's area of 32 * 32 = 1024 pixels out of 4096, so both limits of 500
    // leave wide room for edge pixels.
    EXPECT_GT(full, 500);
    EXPECT_GT(none, 500);
    d->DestroyRenderSurface(ms);
    d->DestroyRenderSurface(resolved);
    FreeTextureID(msTex);
    FreeTextureID(resolvedTex);
    EXPECT_TRUE(d->CheckErrors("msaa"));
}

// Runs the same copy with and without the image-copy capability. The call counts prove which path
// ran, and the pixels must be the same for both.
TEST(GfxDeviceGLESTargets, TextureCopiesAreExactWithAndWithoutImageCopies)
{
    for (bool copyImage : {true, false})
    {
        SCOPED_TRACE(copyImage);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
        ASSERT_NE(d, nullptr);
        if (!copyImage)
            d->GetWritableCaps().hasCopyImage = false;
        CallCounterGLES counter(d->GetApi().gl);
        const TextureID src = CreateTextureID(), dst = CreateTextureID();
        const std::vector<uint8_t> checker = Checker4x4();
        ASSERT_TRUE(d->UploadTextureGLES(src, checker.data(), checker.size(), 4, 4, kGraphicsFormatRGBA8, 1));
        // Null data gives the destination a size and a format but no texels, so the checker seen
        // later must come from the copy.
        ASSERT_TRUE(d->UploadTextureGLES(dst, nullptr, 0, 4, 4, kGraphicsFormatRGBA8, 1));
        d->CopyTexture(src, dst);
        EXPECT_EQ(copyImage ? 1u : 0u, counter.Count("glCopyImageSubData"));
        EXPECT_EQ(copyImage ? 0u : 1u, counter.Count("glCopyTexSubImage2D"));
        // A 4x4 texture on a 4x4 target puts one texel on each pixel. With nearest filtering and
        // no sRGB encoding the bytes can be compared exactly.
        d->SetTextureSampling(dst, false, false);
        d->PresentTexture(dst, false);
        EXPECT_EQ(checker, ReadAll(*d, 4, 4));

        // Different sizes are refused with an error, nothing copied.
        const TextureID small = CreateTextureID();
        ASSERT_TRUE(d->UploadTextureGLES(small, nullptr, 0, 2, 2, kGraphicsFormatRGBA8, 1));
        LogCapture log;
        d->CopyTexture(src, small);
        // The capture records from its construction, so an expectation may be stated after the
        // call; Verify then compares the two.
        log.Expect(kLogTypeError, "CopyTexture: sizes differ (4x4 and 2x2)");
        EXPECT_TRUE(log.Verify());
        for (TextureID t : {src, dst, small})
        {
            d->DeleteTexture(t);
            FreeTextureID(t);
        }
        EXPECT_TRUE(d->CheckErrors("copies"));
    }
}

// One dispatch writes a storage buffer and an image. Reading the buffer and sampling the image
// then need a barrier each, because GL does not order shader writes with later reads by itself.
TEST(GfxDeviceGLESCompute, DispatchWritesBufferAndImageThenDrawSamplesAfterABarrier)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCompute);
    const char* kCompute =
        "#version 310 es\n"
        "layout(local_size_x = 4, local_size_y = 4) in;\n"
        "layout(std430, binding = 0) buffer Out { uint values[]; };\n"
        "layout(rgba8, binding = 0) writeonly uniform highp image2D _Result;\n"
        "uniform highp vec4 _Tint;\n"
        "void main()\n"
        "{\n"
        "    uvec2 id = gl_GlobalInvocationID.xy;\n"
        "    values[id.y * 4u + id.x] = id.x * id.x + 10u * id.y;\n"
        "    imageStore(_Result, ivec2(id), _Tint * vec4(float(id.x) / 3.0, float(id.y) / 3.0, 0.0, 1.0));\n"
        "}\n";
    ComputeProgramHandle cs = d->CreateComputeProgram(kCompute, "Test/Compute");
    ASSERT_NE(cs, nullptr);
    // Room for 16 uints, one for each invocation of the 4x4 group.
    GfxBufferDesc desc{16 * 4, kGfxBufferTargetVertex, 1, 0, 4, 0};
    GfxBuffer* buffer = d->CreateBuffer(desc);
    const TextureID image = CreateTextureID();
    ASSERT_TRUE(d->UploadTextureGLES(image, nullptr, 0, 4, 4, kGraphicsFormatRGBA8, 1));
    d->SetTextureSampling(image, false, false);

    // Buffer 0 and image 0 do not collide: GL numbers storage buffer bindings and image units
    // separately, and the shader uses binding 0 for both.
    d->SetGlobalBuffer(0, buffer);
    d->SetRandomWriteTargetTexture(0, image);
    SetFloat4(*d, "_Tint", 1, 1, 1, 1);
    // Taken before the dispatch, so that the counts below include every barrier that its results
    // need.
    const uint32_t barriersBefore = d->GetBarrierCount();
    d->SetComputeProgram(cs);
    // A single group of 4x4 invocations covers the 16 values and the 16 texels exactly.
    d->DispatchComputeProgram(cs, 1, 1, 1);

    uint32_t values[16] = {};
    ASSERT_TRUE(d->ReadbackBuffer(buffer, values, sizeof(values), 0));
    // Invocation (3, 2) writes 3 * 3 + 10 * 2 = 29 to element 2 * 4 + 3 = 11. No two invocations
    // share an element.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(x * x + 10 * y, values[y * 4 + x]);
    EXPECT_EQ(barriersBefore + 1, d->GetBarrierCount()) << "reading the buffer waited for the dispatch";

    // Sampling the image in a draw needs the remaining barrier once, and only once.
    d->PresentTexture(image, false);
    EXPECT_EQ(barriersBefore + 2, d->GetBarrierCount());
    d->PresentTexture(image, false);
    EXPECT_EQ(barriersBefore + 2, d->GetBarrierCount()) << "no barrier stays pending";
    // Texel (3, 0) has red 3 / 3 and green 0. Texel (1, 3) below has red 1 / 3, which is 85 of
    // 255, and full green.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 3, 0));
    EXPECT_EQ((std::array<uint8_t, 4>{85, 255, 0, 255}), Pixel(*d, 1, 3));

    // The image and the buffer are taken off their binding points before they are deleted.
    d->ClearRandomWriteTargets();
    d->SetGlobalBuffer(0, nullptr);
    d->DestroyComputeProgram(cs);
    d->DeleteBuffer(buffer);
    d->DeleteTexture(image);
    FreeTextureID(image);
    EXPECT_TRUE(d->CheckErrors("compute"));
}

// Below ES 3.1, creating a compute program gives null and an error with the program's name.
// Dispatching that null handle logs a second error and does nothing more.
TEST(GfxDeviceGLESCompute, ComputeIsRefusedBelowLevelThree)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    LogCapture log;
    EXPECT_EQ(nullptr, d->CreateComputeProgram("#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n", "Test/NoCompute"));
    log.Expect(kLogTypeError, "Compute program 'Test/NoCompute' needs OpenGL ES 3.1");
    d->DispatchComputeProgram(nullptr, 1, 1, 1);
    log.Expect(kLogTypeError, "DispatchComputeProgram: no compute program (compute needs OpenGL ES 3.1)");
    EXPECT_TRUE(log.Verify());
}

// Marks a small square in the stencil, then blends a larger face where the mark is, so a pixel's
// colour shows whether both states reached GL.
TEST(GfxDeviceGLESDraw, StencilAndBlendStatesTranslateToGL)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 64, 64);
    ASSERT_NE(d, nullptr);
    CubeScene scene(*d);
    SetFloat4(*d, "_MainTex_ST", 0, 0, 0.125f, 0.125f); // every fragment samples a white cell
    GfxDepthState noDepth{0, 8};
    d->SetDepthState(d->CreateDepthState(noDepth));
    // The stencil is cleared to 0 along with the colour, so outside the half-size face the later
    // comparison with 1 fails.
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);

    // Pass 1: write stencil 1 where the half-size face is, no colour.
    GfxBlendState noColor{};
    // The seventh value is the colour write mask: 0 here, so this pass leaves marks in the stencil
    // alone, and 0xF in the additive pass.
    for (GfxRenderTargetBlendState& rt : noColor.renderTargets)
        rt = {1, 0, 1, 0, 0, 0, 0, 0};
    d->SetBlendState(d->CreateBlendState(noColor));
    GfxStencilState write{1, 0xFF, 0xFF, 0, 8, 2, 0, 0, 8, 2, 0, 0};
    // The 1 given next to the state is the value written in this pass and compared with in the
    // next.
    d->SetStencilState(d->CreateStencilState(write), 1);
    d->SetWorldMatrix(ScaleMatrix(0.5f));
    scene.mesh.Draw();

    // Pass 2: additive colour where the stencil equals 1, over the full-size cube. Without a depth
    // test its front and back faces both land: two additive layers.
    GfxBlendState additive{};
    for (GfxRenderTargetBlendState& rt : additive.renderTargets)
        rt = {1, 1, 1, 1, 0, 0, 0xF, 0};
    d->SetBlendState(d->CreateBlendState(additive));
    GfxStencilState equal{1, 0xFF, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0};
    d->SetStencilState(d->CreateStencilState(equal), 1);
    d->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    // Each layer adds 0.25 * 255, about 64, to green, so two layers give 128. Alpha 0 adds nothing
    // to the 255 from the clear.
    SetFloat4(*d, "_Color", 0, 0.25f, 0, 0);
    scene.mesh.Draw();

    // The stencil covers pixels 24 to 39 and the full face 16 to 47, so 32 is inside both, 18
    // inside the face alone and 2 outside both.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 128, 0, 255}), Pixel(*d, 32, 32)) << "inside the stencil: two additive layers";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 18, 18)) << "inside the face, outside the stencil";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 2, 2));
    EXPECT_TRUE(d->CheckErrors("stencil"));
}

// An EGL context can be current on one thread at a time, so each side releases it before the other
// acquires it. Each thread then reads the colour that the other one cleared to.
TEST(GfxDeviceGLESThreads, OwnershipMovesToAWorkerThreadAndBack)
{
    GfxTestWatchdog watchdog("GfxDeviceGLESThreads.Ownership");
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    d->ReleaseThreadOwnership();
    EXPECT_EQ(nullptr, zplatform::EGLContextGLES::GetCurrentNativeContext());

    std::packaged_task<std::array<uint8_t, 4>()> task([&d]() {
        d->AcquireThreadOwnership();
        // Read before the clear, which would overwrite the main thread's red.
        const std::array<uint8_t, 4> before = Pixel(*d, 1, 1);
        d->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        // Without this release the context would stay current on the worker, and the main thread
        // could not take it back.
        d->ReleaseThreadOwnership();
        return before;
    });
    // The future must be taken before the task is moved into the thread, as the moved-from task
    // has no shared state left.
    std::future<std::array<uint8_t, 4>> result = task.get_future();
    std::thread worker(std::move(task));
    // The wait has a limit, so a worker stuck in the hand-over shows up as a failure here.
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(60)));
    worker.join();
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), result.get()) << "the worker sees the main thread's frame";
    d->AcquireThreadOwnership();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 1, 1)) << "and the main thread the worker's";
    EXPECT_TRUE(d->CheckErrors("threads"));
}

// A compute pass writes the arguments of a draw and of a second dispatch on the GPU. The group
// count and the covered target show that both commands read them.
TEST(GfxDeviceGLESCompute, IndirectDispatchAndDrawReadArgumentsAComputePassWrote)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    // The draw arguments mean three vertices and one instance, starting at 0. The dispatch
    // arguments mean 2 * 1 * 1 groups.
    const char* kWriteArgs =
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer DrawArgs { uint draw[4]; };\n"
        "layout(std430, binding = 1) buffer DispatchArgs { uint dispatch[3]; };\n"
        "void main() { draw[0] = 3u; draw[1] = 1u; draw[2] = 0u; draw[3] = 0u; dispatch[0] = 2u; dispatch[1] = 1u; dispatch[2] = 1u; }\n";
    // Each invocation adds 21, and a group has one invocation, so two groups add up to 42. The add
    // is atomic because the groups may run at the same time.
    const char* kCount =
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 2) buffer Hits { uint hits; };\n"
        "void main() { atomicAdd(hits, 21u); }\n";
    ComputeProgramHandle writeArgs = d->CreateComputeProgram(kWriteArgs, "Test/WriteArgs");
    ComputeProgramHandle count = d->CreateComputeProgram(kCount, "Test/Count");
    ASSERT_NE(writeArgs, nullptr);
    ASSERT_NE(count, nullptr);
    // The last value is the id by which the indirect calls and FindComputeBuffer look the buffer
    // up. The sizes fit the shader's arrays: four uints, three uints and one.
    GfxBuffer* drawArgs = d->CreateBuffer({16, 0x10, 0, 0, 4, 77});
    GfxBuffer* dispatchArgs = d->CreateBuffer({12, 0x10, 0, 0, 4, 78});
    GfxBuffer* hits = d->CreateBuffer({4, 0x10, 0, 0, 4, 79});
    EXPECT_EQ(drawArgs, d->FindComputeBuffer(77));
    d->SetRandomWriteTargetBuffer(0, 77);
    d->SetRandomWriteTargetBuffer(1, 78);
    d->SetRandomWriteTargetBuffer(2, 79);
    d->DispatchComputeProgram(writeArgs, 1, 1, 1);
    // Taken after the first dispatch, so the increase checked below comes from using its results.
    // More than one barrier is allowed, since the readback may need its own.
    const uint32_t barriers = d->GetBarrierCount();
    d->DispatchComputeProgramIndirect(count, 78, 0); // two groups
    uint32_t total = 0;
    ASSERT_TRUE(d->ReadbackBuffer(hits, &total, 4, 0));
    EXPECT_EQ(42u, total);
    EXPECT_GE(d->GetBarrierCount(), barriers + 1);

    // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), one triangle large enough to
    // cover the whole clip square.
    std::unique_ptr<GlslGpuProgramGLES> solid(d->CreateGpuProgram(
        "#version 300 es\n#ifdef VERTEX\nvoid main() {\n"
        "    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n}\n#endif\n"
        "#ifdef FRAGMENT\nuniform mediump vec4 _Color;\nout mediump vec4 c;\nvoid main() { c = _Color; }\n#endif\n",
        "Test/Procedural"));
    ASSERT_TRUE(solid->IsSupported());
    d->SetShaders(solid.get());
    SetOpaqueDepthState(*d); // no culling: the triangle's winding does not matter
    GfxDepthState always{0, 8};
    d->SetDepthState(d->CreateDepthState(always));
    SetFloat4(*d, "_Color", 1, 0, 1, 1);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->DrawProceduralIndirect(kPrimitiveTriangles, 77, 0);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 255, 255}), Pixel(*d, 4, 4)) << "the indirect draw covered the target";
    SetFloat4(*d, "_Color", 0, 1, 0, 1);
    // A direct draw follows the indirect one in another colour, to show that ordinary drawing
    // still works afterwards.
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 7, 7));

    LogCapture log;
    // An argument id no compute buffer has is skipped without a message.
    d->DrawProceduralIndirect(kPrimitiveTriangles, 99, 0);
    // The arguments take 16 bytes, so from offset 4 they would end at byte 20 of a 16-byte buffer.
    // The draw is refused with an error.
    d->DrawProceduralIndirect(kPrimitiveTriangles, 77, 4);
    log.Expect(kLogTypeError, "DrawProceduralIndirect: no argument buffer 77 with 16 bytes at offset 4 (indirect work needs OpenGL ES 3.1)");
    EXPECT_TRUE(log.Verify());

    d->SetShaders(nullptr);
    d->ClearRandomWriteTargets();
    for (GfxBuffer* b : {drawArgs, dispatchArgs, hits})
        d->DeleteBuffer(b);
    EXPECT_EQ(nullptr, d->FindComputeBuffer(77));
    d->DestroyComputeProgram(writeArgs);
    d->DestroyComputeProgram(count);
    EXPECT_TRUE(d->CheckErrors("indirect"));
}

// Follows a named constant buffer from the CPU copy to the uniform block. Updates make no GL
// calls; a draw uploads the bytes if they changed.
TEST(GfxDeviceGLESDraw, UniformBlocksReadNamedConstantBuffersUploadedOnlyOnChange)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(
        "#version 300 es\n"
        "layout(std140) uniform Params { highp vec4 _Tint; highp vec4 _Scale; highp vec4 _Unused[2]; };\n"
        "#ifdef VERTEX\nvoid main() {\n"
        "    vec2 q = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
        "    gl_Position = vec4(q * _Scale.xy, 0.0, 1.0);\n}\n#endif\n"
        "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = _Tint; }\n#endif\n",
        "Test/Block"));
    ASSERT_TRUE(p->IsSupported());
    // An ASSERT because the next line reads the first element.
    ASSERT_EQ(1u, p->GetUniformBlocks().size());
    EXPECT_EQ("Params", p->GetUniformBlocks()[0]);
    d->SetShaders(p.get());
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 8};
    d->SetDepthState(d->CreateDepthState(always));

    // The block is four vectors, 64 bytes: _Tint is blue, _Scale is (1, 1), and the eight values
    // not listed are zero and fill _Unused. Scale 1 keeps the triangle covering the target.
    const float params[16] = {0, 0, 1, 1, 1, 1, 0, 0};
    d->UpdateConstantBuffer("Params", GfxBytes(params, sizeof(params)));
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 4, 4));

    CallCounterGLES counter(d->GetApi().gl);
    d->UpdateConstantBuffer("Params", GfxBytes(params, sizeof(params)));
    EXPECT_EQ(0u, counter.Total()) << "an update only writes the CPU copy";
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(0u, counter.Count("glBufferData") + counter.Count("glBufferSubData")) << "unchanged bytes are not uploaded";
    const float red[16] = {1, 0, 0, 1, 1, 1, 0, 0};
    d->UpdateConstantBuffer("Params", GfxBytes(red, sizeof(red)));
    EXPECT_EQ(0u, counter.Count("glBufferData") + counter.Count("glBufferSubData")) << "uploads wait for the draw";
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(1u, counter.Count("glBufferData") + counter.Count("glBufferSubData")) << "a fresh 64-byte buffer gets its bytes in one call";
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 4, 4)) << "the replaced buffer is the one bound";
    EXPECT_EQ(1u, d->GetBufferPool().GetPendingCount()) << "the buffer the first draw read waits for its frame";
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("blocks"));
}

// Requests a 3x2 region out of a 4x4 texture, polls until the copy has arrived, and then reuses
// the same object for a request that must be refused.
TEST(GfxDeviceGLESTargets, AsyncReadbackDeliversTheRegionAfterItsFence)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    const TextureID tex = CreateTextureID();
    const std::vector<uint8_t> checker = Checker4x4();
    ASSERT_TRUE(d->UploadTextureGLES(tex, checker.data(), checker.size(), 4, 4, kGraphicsFormatRGBA8, 1));
    GfxAsyncReadbackData* data = d->CreateAsyncReadbackData();
    // The region starts at texel (1, 2) of mip 0 and is 3 wide, 2 high and 1 deep, so it touches
    // the texture's right and last edges without crossing them.
    GfxAsyncReadbackRequest request{tex, 0, 1, 2, 0, 3, 2, 1, kGraphicsFormatRGBA8};
    d->AsyncReadback(data, request);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusPending, data->status);
    // The number of polls is limited, so a readback that does not finish fails the status check
    // below instead of looping for ever.
    for (int i = 0; i < 100 && data->status == GfxAsyncReadbackData::kStatusPending; ++i)
        d->UpdateAsyncReadbackData(data, true);
    ASSERT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
    const std::vector<uint8_t>& bytes = static_cast<AsyncReadbackGLES*>(data)->bytes;
    // Rows are packed without padding: 3 texels of 4 bytes in 2 rows make 24 bytes.
    ASSERT_EQ(3u * 2u * 4u, bytes.size());
    // Result texel (2, 1) is texture texel (3, 3), so byte 20 of the result is compared with byte
    // 60 of the checker.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0, std::memcmp(&bytes[static_cast<size_t>((y * 3 + x) * 4)], &checker[static_cast<size_t>(((y + 2) * 4 + x + 1) * 4)], 4))
                << "texel (" << x + 1 << ", " << y + 2 << ")";

    LogCapture log;
    // Starts at 3 with a width of 2 and would end at 5 in a texture 4 wide.
    GfxAsyncReadbackRequest outside{tex, 0, 3, 3, 0, 2, 2, 1, kGraphicsFormatRGBA8};
    d->AsyncReadback(data, outside);
    // The refused request resets the status, so the result of the earlier request cannot be taken
    // for an answer to this one.
    EXPECT_EQ(GfxAsyncReadbackData::kStatusNone, data->status);
    log.Expect(kLogTypeError, "AsyncReadback: region (3, 3, 0) size (2, 2, 1) of mip 0 is outside texture " + std::to_string(tex));
    EXPECT_TRUE(log.Verify());
    d->DeleteAsyncReadbackData(data);
    d->DeleteTexture(tex);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("async readback"));
}

namespace
{
// Values by property id, as a material's sheet would hold them.
struct SheetGLES : GpuProgramValueSource
{
    // Lookups hand out pointers into these maps. A std::map keeps its elements in place when
    // others are added, and assigning to an existing id changes the value behind the pointer.
    std::map<int, std::array<float, 4>> vectors;
    std::map<int, uint32_t> textures;
    // Answers for the vector group alone. Another group or an unknown id gets an empty lookup,
    // which means not found.
    GpuValueLookup FindValue(int group, int nameId) const override
    {
        auto it = vectors.find(nameId);
        if (group != kGroupVector || it == vectors.end())
            return {};
        return {it->second.data(), 1, 0, kSourcePrimary};
    }
    GpuValueLookup FindTexture(int nameId, int) const override
    {
        auto it = textures.find(nameId);
        return it == textures.end() ? GpuValueLookup{} : GpuValueLookup{&it->second, 1, 0, kSourcePrimary};
    }
    GpuValueLookup FindBuffer(int) const override { return {}; }
};
}

// Does by hand what a renderer does with the generic interface: creates a program from bytes,
// binds it with values from a sheet and draws with a vertex declaration. The picture must equal
// the one from the direct GLES calls.
TEST(GfxDeviceGLESInterface, TexturedCubeDrawsThroughTheInterfacesProgramValueAndDrawOperations)
{
    std::unique_ptr<GfxDeviceGLES> owner = MakeDevice(kGLLevelES3, 64, 64);
    ASSERT_NE(owner, nullptr);
    GfxDevice& d = *owner; // every call below goes through the generic interface
    ASSERT_TRUE(d.IsThreadable());

    TextureID texture = CreateTextureID();
    const std::vector<uint8_t> checker = Checker4x4();
    ASSERT_TRUE(owner->UploadTextureGLES(texture, checker.data(), checker.size(), 4, 4, kGraphicsFormatRGBA8, 1));
    owner->SetTextureSampling(texture, false, false);
    TestMesh mesh(*owner);

    GpuProgramCreationRecord info;
    std::string name = "Test/Textured";
    // The record keeps a pointer to the name, so the string has to live as long as the record is
    // used.
    info.name = &name;
    const std::string text = TexturedProgramText();
    GpuProgram* program = d.CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), info);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(info.outputParameters, nullptr);
    // _MainTex_ST and _Color are parameters; of the built-in matrices object-to-world is only a
    // per-draw slot, while view-projection is a slot and a value as well.
    EXPECT_EQ(3u, info.outputParameters->GetValueParams().size());
    EXPECT_GE(info.outputParameters->GetBuiltinMatrixParam(0).index, 0);
    EXPECT_GE(info.outputParameters->GetBuiltinMatrixParam(5).index, 0);

    SheetGLES sheet;
    sheet.vectors[PropertyNameToID("_MainTex_ST")] = {1, 1, 0, 0};
    sheet.vectors[PropertyNameToID("_Color")] = {1, 1, 1, 1};
    sheet.textures[PropertyNameToID("_MainTex")] = texture;
    GfxShaderStages stages{};
    // The stage constants start at 1 and the arrays at 0, hence the - 1. The program is linked
    // from one text with both stages, so this one slot is all that is filled.
    stages.programs[kShaderLinked - 1] = program;
    stages.parameters[kShaderLinked - 1] = info.outputParameters;
    d.SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    d.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    d.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    SetOpaqueDepthState(*owner);

    // The stride comes last here, whereas VertexStreamGLES takes it second.
    const VertexStreamSource stream{mesh.vertexBuffer, 0, sizeof(CubeVertex)};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.indexCount = static_cast<uint32_t>(mesh.indexCount);
    range.instanceCount = 1;
    VertexDeclaration* declaration = d.GetVertexDeclaration(CubeLayout());
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration, d.GetVertexDeclaration(CubeLayout())) << "one declaration per layout";
    auto draw = [&] {
        d.DrawBuffers(mesh.indexBuffer, 2, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), declaration);
    };

    // Binding writes the sheet's values into a buffer for the program, so a later change to the
    // sheet needs another bind before it can show in a draw.
    GfxBindShaders(d, stages, sheet);
    d.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    draw();
    ExpectImageNear(ReadAll(*owner, 64, 64), CubeScene::Reference(), 64);
    EXPECT_EQ(1u, d.GetFrameStats().drawCalls);

    // New sheet values reach the program through the prepared value buffer.
    sheet.vectors[PropertyNameToID("_MainTex_ST")] = {0.5f, 0.5f, 0, 0};
    sheet.vectors[PropertyNameToID("_Color")] = {0, 1, 0, 1};
    GfxBindShaders(d, stages, sheet);
    d.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    draw();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*owner, 20, 20)); // white cell, tinted
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*owner, 36, 20));   // red cell, tinted

    // Bad input: a truncated value buffer and a foreign declaration are refused with errors.
    {
        LogCapture log;
        std::vector<uint8_t> storage;
        GfxShaderValueBuffers values{};
        BuiltinShaderParamValues builtins{};
        InitBuiltinShaderParamValues(builtins);
        // Builds a valid value buffer first and then cuts its stated size to 6 bytes, so the size
        // is the one thing wrong with it.
        WriteShaderStageParameters(stages, sheet, builtins, storage, values);
        values.size[kShaderLinked - 1] = 6;
        d.SetShadersThreadable(stages, values);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        // Has the same layout but was not obtained from GetVertexDeclaration, so the device does
        // not know it. The unchanged draw count shows that the draw was dropped.
        VertexDeclaration foreign(CubeLayout());
        const auto before = d.GetFrameStats().drawCalls;
        d.DrawBuffers(mesh.indexBuffer, 2, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), &foreign);
        EXPECT_EQ(before, d.GetFrameStats().drawCalls);
        // The capture covers both calls, so the count includes the earlier error.
        EXPECT_EQ(2u, log.Count(kLogTypeError));
    }
    EXPECT_TRUE(owner->CheckErrors("interface"));
    d.DestroyGpuProgram(program);
    d.DeleteTexture(texture);
    FreeTextureID(texture);
}

// Changes the wrap mode of a texture and watches a pixel whose coordinate lies past the edge. A
// bound sampler object would override the texture's own parameters, so none may be bound.
TEST(GfxDeviceGLESTextures, SamplingParametersGoOnTheTextureAndDrawsBindNoSamplerObject)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 64, 64);
    ASSERT_NE(d, nullptr);
    CubeScene scene(*d); // nearest, clamped through the texture's own parameters
    SetFloat4(*d, "_MainTex_ST", 2, 2, 0, 0); // u runs 0..2 across the face
    // The coordinate is ((33 + 0.5) - 16) / 32 * 2 = 1.09. Clamping takes the last cell of the
    // row, which is red, and repeating takes 0.09 in the first, which is white.
    auto pixelPastTheEdge = [&] {
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        scene.mesh.Draw();
        return Pixel(*d, 33, 18); // u = 1.09, v = 0.16
    };
    const std::array<uint8_t, 4> white{255, 255, 255, 255}, red{255, 0, 0, 255};
    EXPECT_EQ(red, pixelPastTheEdge()) << "clamped: cell (3, 0)";
    // The draw binds the texture through the device's unit cache (an upload of another texture
    // on unit 0 in between).
    TextureID other = CreateTextureID();
    const std::vector<uint8_t> checker = Checker4x4();
    ASSERT_TRUE(d->UploadTextureGLES(other, checker.data(), checker.size(), 4, 4, kGraphicsFormatRGBA8, 1));
    // Confirms that the upload displaced the scene's texture from unit 0, so the next draw has to
    // bind it again.
    ASSERT_EQ(d->GetTextureRecord(other)->name, d->GetTextureUnits().textureUnits[0].texture) << "the upload used unit 0";
    EXPECT_EQ(red, pixelPastTheEdge());
    d->DeleteTexture(other);
    FreeTextureID(other);
    const TextureRecordGLES* record = d->GetTextureRecord(scene.texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, d->GetTextureUnits().textureUnits[0].texture);
    EXPECT_EQ(static_cast<uint32_t>(GL_TEXTURE_2D), d->GetTextureUnits().textureUnits[0].target);

    GfxTextureSamplingParams repeat{};
    repeat.filterMode = 0;
    // Wrap value 0 stands for repeat, as the GL query below confirms, and 1 for clamp.
    repeat.wrapU = repeat.wrapV = repeat.wrapW = 0;
    CallCounterGLES counter(d->GetApi().gl);
    d->SetTextureParams(scene.texture, repeat);
    EXPECT_EQ(0u, counter.Count("glGenSamplers"));
    GLint wrap = 0;
    d->GetApi().gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(GL_REPEAT, wrap) << "set on the texture, bound on unit 0";
    EXPECT_EQ(white, pixelPastTheEdge()) << "repeated: cell (0, 0)";
    // Starts at -1, so the 0 expected below must come from the query.
    GLint sampler = -1;
    d->GetApi().gl.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    EXPECT_EQ(0, sampler);

    // Goes back to clamping to show that parameters can be changed again after they were set.
    GfxTextureSamplingParams clamp = repeat;
    clamp.wrapU = clamp.wrapV = clamp.wrapW = 1;
    d->SetTextureParams(scene.texture, clamp);
    EXPECT_EQ(red, pixelPastTheEdge());
    EXPECT_TRUE(d->CheckErrors("samplers"));
}

namespace
{
// The cube's front face sampling _Tex (declared as given) at the given coordinate expression of
// uv (0..1 across the face) and _Dir.
std::string LayeredProgramText(const char* samplerType, const char* coordinate)
{
    // With "sampler2DArray" and "vec3(uv, 2.0)" the fragment stage becomes texture(_Tex, vec3(uv,
    // 2.0)). The coordinate is pasted in as source text, so it must be a valid expression for the
    // sampler type.
    std::string text = "#version 300 es\n"
                       "#ifdef VERTEX\n"
                       "uniform highp mat4 zolva_ObjectToWorld;\n"
                       "uniform highp mat4 zolva_MatrixVP;\n"
                       "in highp vec4 in_POSITION0;\n"
                       "in highp vec2 in_TEXCOORD0;\n"
                       "out highp vec2 uv;\n"
                       "void main()\n"
                       "{\n"
                       "    uv = in_TEXCOORD0;\n"
                       "    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);\n"
                       "}\n"
                       "#endif\n"
                       "#ifdef FRAGMENT\n"
                       "uniform mediump ";
    // The text so far ends in a precision because GLSL ES 3.00 has no default one for sampler3D
    // and sampler2DArray, and the declaration would not compile without it.
    text += samplerType;
    text += " _Tex;\n"
            "uniform highp vec4 _Dir;\n"
            "in highp vec2 uv;\n"
            "layout(location = 0) out mediump vec4 SV_Target0;\n"
            "void main()\n"
            "{\n"
            "    SV_Target0 = texture(_Tex, ";
    text += coordinate;
    text += ");\n"
            "}\n"
            "#endif\n";
    return text;
}

// 2x2 texels per layer; texel (i, j) of layer k is (60 * k + 10, 100 + 50 * i, 100 + 50 * j, 255).
std::vector<uint8_t> LayerTexels(int layers)
{
    // Columns run fastest, then rows, then layers, the order in which GL reads tightly packed
    // texels. Layer 2, texel (1, 0) is (130, 150, 100, 255).
    std::vector<uint8_t> t;
    for (int k = 0; k < layers; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                t.insert(t.end(), {uint8_t(60 * k + 10), uint8_t(100 + 50 * i), uint8_t(100 + 50 * j), 255});
    return t;
}

// Binds a program and a texture id that has no contents yet. The test uploads the texture through
// the call it wants to check and then draws, and the device must outlive the scene.
struct LayeredScene
{
    GfxDeviceGLES& d;
    TestMesh mesh;
    std::unique_ptr<GlslGpuProgramGLES> program;
    TextureID texture = CreateTextureID();
    LayeredScene(GfxDeviceGLES& device, const std::string& text) : d(device), mesh(device)
    {
        program.reset(d.CreateGpuProgram(text, "Test/Layered"));
        EXPECT_TRUE(program->IsSupported());
        d.SetShaders(program.get());
        d.SetGlobalTexture(PropertyNameToID("_Tex"), texture);
        d.SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        d.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        d.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        SetOpaqueDepthState(d);
    }
    ~LayeredScene()
    {
        // The program is unbound before its unique_ptr deletes it, and the id is freed after the
        // texture.
        d.SetShaders(nullptr);
        d.DeleteTexture(texture);
        FreeTextureID(texture);
    }
    void Nearest()
    {
        // Filter value 0 is nearest and wrap value 1 is clamp, so a pixel shows one texel unmixed.
        GfxTextureSamplingParams p{};
        p.wrapU = p.wrapV = p.wrapW = 1;
        d.SetTextureParams(texture, p);
    }
    // The texel seen in the face's cells (0, 0) and (1, 1).
    std::pair<std::array<uint8_t, 4>, std::array<uint8_t, 4>> Draw()
    {
        // Two texels across 32 pixels are 16 pixels each: pixel 20 is in cell (20 - 16) / 16 = 0
        // and pixel 44 in cell (44 - 16) / 16 = 1.
        d.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        mesh.Draw();
        return {Pixel(d, 20, 20), Pixel(d, 44, 44)};
    }
};

std::array<uint8_t, 4> Texel(int layer, int i, int j)
{
    // Must follow the same formula as LayerTexels. Layer 5 gives 310, which wraps to 54 in a byte
    // and still differs from the 10, 70, 130, 190 and 250 of layers 0 to 4.
    return {uint8_t(60 * layer + 10), uint8_t(100 + 50 * i), uint8_t(100 + 50 * j), 255};
}
}

TEST(GfxDeviceGLESTextures, ArrayAnd3DTexturesSampleTheRequestedLayer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 64, 64);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    {
        // An array layer is picked by its plain number, so 2.0 is the third layer. Each block ends
        // its scene before the next one binds its own program and texture.
        LayeredScene s(*d, LayeredProgramText("sampler2DArray", "vec3(uv, 2.0)"));
        const std::vector<uint8_t> texels = LayerTexels(3);
        device.UploadTexture2DArray(s.texture, GfxBytes(texels.data(), texels.size()), 2, 2, 3, kGfxFormatRGBA32, 1, 0);
        ASSERT_NE(d->GetTextureRecord(s.texture), nullptr);
        EXPECT_EQ(3, d->GetTextureRecord(s.texture)->depth);
        s.Nearest();
        const auto seen = s.Draw();
        EXPECT_EQ(Texel(2, 0, 0), seen.first);
        EXPECT_EQ(Texel(2, 1, 1), seen.second);
    }
    {
        // Slice 1 of 2 is at r = 0.75.
        LayeredScene s(*d, LayeredProgramText("sampler3D", "vec3(uv, 0.75)"));
        const std::vector<uint8_t> texels = LayerTexels(2);
        device.UploadTexture3D(s.texture, GfxBytes(texels.data(), texels.size()), 2, 2, 2, kGfxFormatRGBA32, 1, 0);
        s.Nearest();
        const auto seen = s.Draw();
        EXPECT_EQ(Texel(1, 0, 0), seen.first);
        EXPECT_EQ(Texel(1, 1, 1), seen.second);
    }
    EXPECT_TRUE(d->CheckErrors("layers"));
}

// Fills the six faces with different colours in one upload and looks along each axis, so a swapped
// face or a wrong face stride shows as a wrong colour.
TEST(GfxDeviceGLESTextures, CubeFacesAreUploadedInOrderAtLevelsOneAndThree)
{
    for (int level : {kGLLevelES2, kGLLevelES3})
    {
        SCOPED_TRACE(level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(level, 64, 64);
        ASSERT_NE(d, nullptr);
        std::string text;
        // GLSL ES 1.00 has its own attribute, output and textureCube names, so level 1 needs a
        // separate text with the same uniforms.
        if (level == kGLLevelES2)
            text = "#version 100\n#ifdef VERTEX\nuniform highp mat4 zolva_ObjectToWorld;\nuniform highp mat4 zolva_MatrixVP;\n"
                   "attribute highp vec4 _glesVertex;\nvoid main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * _glesVertex); }\n"
                   "#endif\n#ifdef FRAGMENT\nuniform lowp samplerCube _Tex;\nuniform highp vec4 _Dir;\n"
                   "void main() { gl_FragColor = textureCube(_Tex, _Dir.xyz); }\n#endif\n";
        else
            text = LayeredProgramText("samplerCube", "_Dir.xyz");
        LayeredScene s(*d, text);
        // Each face is one colour (two mips): face f is Texel(f, 1, 0).
        std::vector<uint8_t> faces;
        // A face is 4 texels of the 2x2 mip and 1 of the 1x1 mip, 20 bytes, with all its mips
        // before the next face. Both mips have the same colour, so the filter in use does not
        // matter.
        for (int f = 0; f < 6; ++f)
            for (int t = 0; t < 5; ++t)
            {
                const std::array<uint8_t, 4> c = Texel(f, 1, 0);
                faces.insert(faces.end(), c.begin(), c.end());
            }
        GfxDevice& device = *d;
        device.UploadTextureCube(s.texture, GfxBytes(faces.data(), faces.size()), 5 * 4, 2, kGfxFormatRGBA32, 2, 0);
        ASSERT_NE(d->GetTextureRecord(s.texture), nullptr);
        // The directions follow GL's face order: +X, -X, +Y, -Y, +Z, -Z.
        const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int f = 0; f < 6; ++f)
        {
            SetFloat4(*d, "_Dir", dirs[f][0], dirs[f][1], dirs[f][2], 0);
            EXPECT_EQ(Texel(f, 1, 0), s.Draw().first) << "face " << f;
        }
        EXPECT_TRUE(d->CheckErrors("cube"));
    }
}

// Each request must be refused with one error, before a texture record exists and without leaving
// a GL error behind.
TEST(GfxDeviceGLESTextures, LayeredUploadsRefuseBadRequests)
{
    std::unique_ptr<GfxDeviceGLES> es2 = MakeDevice(kGLLevelES2, 8, 8);
    std::unique_ptr<GfxDeviceGLES> es3 = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(es2, nullptr);
    ASSERT_NE(es3, nullptr);
    // Large enough for the small uploads below, so a row that is not about missing bytes is not
    // refused for them.
    const std::vector<uint8_t> bytes(4096);
    const GfxBytes all(bytes.data(), bytes.size());
    struct Case
    {
        const char* what;
        GfxDeviceGLES* device;
        std::function<void(GfxDevice&, TextureID)> upload;
    };
    // A 2x2x2 texture needs 32 bytes, so 31 is one short. A face with two mips needs 20 bytes, so
    // a face size of 16 is too small, and six faces need 120 bytes, more than the 100 given.
    const Case cases[] = {
        {"3D at level 1", es2.get(), [&](GfxDevice& d, TextureID t) { d.UploadTexture3D(t, all, 2, 2, 2, kGfxFormatRGBA32, 1, 0); }},
        {"array at level 1", es2.get(), [&](GfxDevice& d, TextureID t) { d.UploadTexture2DArray(t, all, 2, 2, 2, kGfxFormatRGBA32, 1, 0); }},
        {"too few bytes", es3.get(), [&](GfxDevice& d, TextureID t) { d.UploadTexture3D(t, GfxBytes(bytes.data(), 31), 2, 2, 2, kGfxFormatRGBA32, 1, 0); }},
        {"face smaller than its mips", es3.get(), [&](GfxDevice& d, TextureID t) { d.UploadTextureCube(t, all, 16, 2, kGfxFormatRGBA32, 2, 0); }},
        {"six faces do not fit", es3.get(), [&](GfxDevice& d, TextureID t) { d.UploadTextureCube(t, GfxBytes(bytes.data(), 100), 20, 2, kGfxFormatRGBA32, 2, 0); }},
        {"too many slices", es3.get(), [&](GfxDevice& d, TextureID t) { d.UploadTexture2DArray(t, all, 1, 1, 1 << 20, kGfxFormatRGBA32, 1, 0); }},
        {"unknown format", es3.get(), [&](GfxDevice& d, TextureID t) { d.UploadTexture3D(t, all, 2, 2, 2, 9, 1, 0); }},
        {"zero size", es3.get(), [&](GfxDevice& d, TextureID t) { d.UploadTextureCube(t, all, 0, 0, kGfxFormatRGBA32, 1, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextureID t = CreateTextureID();
        LogCapture log;
        c.upload(*c.device, t);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        // No record was made for the id, so there is no texture to delete and giving the id back
        // is enough.
        EXPECT_EQ(nullptr, c.device->GetTextureRecord(t));
        FreeTextureID(t);
        EXPECT_TRUE(c.device->CheckErrors("refused"));
    }
}
