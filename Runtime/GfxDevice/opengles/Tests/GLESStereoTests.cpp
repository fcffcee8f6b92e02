// Multi-pass stereo on the OpenGL ES device: one DrawBuffers draws each eye into its own viewport
// with the eye's constant-buffer contents; single-pass modes the driver lacks are refused.

#include "Runtime/GfxDevice/opengles/Tests/GLESArgumentRecorder.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cstring>

using namespace glestest;

namespace
{
// Both stages share one text, split by VERTEX and FRAGMENT. Positions pass through untouched, so
// the quad fills whatever viewport is set. The colour tells which constants were bound: red for
// eye index 0, green for any other value.
const char* EyeColourProgramText()
{
    // GLSL ES 3.00 wants the version directive on the very first line, so nothing may be put in
    // front of it.
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "in highp vec4 in_POSITION0;\n"
           "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "layout(std140) uniform ZolvaStereoEyeIndex { highp uvec4 eyeIndex; };\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = eyeIndex.x == 0u ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }\n"
           "#endif\n";
}

// A quad over the whole of clip space, drawn without an index buffer. Its destructor deletes the
// vertex buffer through the device reference, so it has to go before the device; the tests declare
// it later, which gives that order.
struct FullScreenQuadGLES
{
    GfxDeviceGLES& d;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    explicit FullScreenQuadGLES(GfxDeviceGLES& device) : d(device)
    {
        // Bottom left, bottom right, top left, top right: the order in which a strip of four
        // vertices makes two triangles that cover the square. A corner is two floats, hence the
        // stride of 8.
        const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        GfxBufferDesc desc{sizeof(corners), kGfxBufferTargetVertex, 0, 0, 8, 0};
        vertices = d.CreateBuffer(desc);
        d.InitializeBuffer(vertices, corners, 0);
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 2};
        declaration = static_cast<GfxDevice&>(d).GetVertexDeclaration(layout);
    }
    ~FullScreenQuadGLES() { d.DeleteBuffer(vertices); }
    // Issues one DrawBuffers call whatever the stereo mode. How many GL draws come of it is up to
    // the device, and the tests count them: two in multi-pass stereo, one in mono.
    void Draw()
    {
        const VertexStreamSource stream{vertices, 0, 8};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        range.instanceCount = 1;
        static_cast<GfxDevice&>(d).DrawBuffers(nullptr, 0, std::span<const VertexStreamSource>(&stream, 1),
                                               std::span<const DrawBuffersRange>(&range, 1), declaration);
    }
};
}

// Splits the 8 x 4 back buffer into two halves and draws once. Which pixels are painted shows the
// viewport, and red or green shows whose constants the draw read.
TEST(GfxDeviceGLESStereo, MultiPassDrawsEachEyeInItsViewportWithItsOwnConstantBuffer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(EyeColourProgramText(), "Test/Eyes"));
    ASSERT_TRUE(program->IsSupported());
    d->SetShaders(program.get());
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 0};
    d->SetDepthState(d->CreateDepthState(always));
    FullScreenQuadGLES quad(*d);

    device.SetSinglePassStereo(1);
    ASSERT_EQ(1, device.GetSinglePassStereo());
    // Eye 0 gets columns 0 to 3 and eye 1 columns 4 to 7. The pixels read below include columns 3
    // and 4, on either side of the border, where a viewport one column off would show.
    device.SetStereoEyeViewport(0, {0, 0, 4, 4});
    device.SetStereoEyeViewport(1, {4, 0, 4, 4});
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Later counts are relative to this value, so draws made during setup do not matter.
    const uint64_t drawsBefore = d->GetFrameStats().drawCalls;
    quad.Draw();
    EXPECT_EQ(drawsBefore + 2, d->GetFrameStats().drawCalls) << "one draw per eye";
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255};
    EXPECT_EQ(red, Pixel(*d, 0, 0));
    EXPECT_EQ(red, Pixel(*d, 3, 3));
    EXPECT_EQ(green, Pixel(*d, 4, 0));
    EXPECT_EQ(green, Pixel(*d, 7, 3));

    // Single-pass stereo needs multiview or layered viewports: refused where the caps lack it.
    if (d->GetCaps().singlePassStereoMode == 0)
    {
        // Each refused mode logs one error and leaves the mode at 1. Where the caps do offer
        // single-pass stereo this block is skipped, since the requests could then succeed.
        LogCapture log;
        device.SetSinglePassStereo(2);
        device.SetSinglePassStereo(3);
        EXPECT_EQ(2u, log.Count(kLogTypeError));
        EXPECT_EQ(1, device.GetSinglePassStereo());
    }

    // Back to mono: one draw over the whole target, reading the unlinked (eye-less) buffer.
    device.SetSinglePassStereo(0);
    // The full viewport is set by hand, so the mono check does not depend on which viewport is
    // left after stereo.
    d->SetViewport({0, 0, 8, 4});
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    quad.Draw();
    // Two draws from the stereo pass and one from mono.
    EXPECT_EQ(drawsBefore + 3, d->GetFrameStats().drawCalls);
    // This pixel was green in the stereo pass. Red now shows both that the draw reaches the right
    // half and that the eye index it reads is 0.
    EXPECT_EQ(red, Pixel(*d, 7, 3));
    // The program is destroyed before the device when the test ends, so it is unbound first.
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("stereo"));
}

TEST(GfxDeviceGLESStereo, ThePreDrawStepRunsOnceForBothEyesAndTheEyeSwitchRebindsOnlyLinkedBuffers)
{
    // Level 4: the draw also binds a random-write buffer, which the pre-draw step stamps as
    // written; a second pre-draw step for the right eye would issue a storage barrier between
    // the eyes.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(EyeColourProgramText(), "Test/Eyes"));
    ASSERT_TRUE(program->IsSupported());
    d->SetShaders(program.get());
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 0};
    d->SetDepthState(d->CreateDepthState(always));
    FullScreenQuadGLES quad(*d);
    // The number 901 ties two calls together: the buffer is made with it, and the next line binds
    // the buffer to random-write slot 0 by it.
    GfxBuffer* written = d->CreateBuffer({16, kGfxBufferTargetComputeMask, 1, 0, 4, 901});
    d->SetRandomWriteTargetBuffer(0, 901);

    device.SetSinglePassStereo(1);
    device.SetStereoEyeViewport(0, {0, 0, 4, 4});
    device.SetStereoEyeViewport(1, {4, 0, 4, 4});
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    quad.Draw(); // the first draw makes and binds everything
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Made after the first draw and the second clear, so the log holds what the second draw
    // issues, without the calls that create and first bind things.
    CallCounterGLES counter(d->GetApi().gl);
    counter.SetRecording(true);
    quad.Draw();
    const std::vector<std::string> calls = counter.GetLogNames();
    std::vector<size_t> draws;
    // Finds the places of the draws in the log. Both entry points count, so the test does not
    // depend on which one the device uses for a single instance.
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == "glDrawArrays" || calls[i] == "glDrawArraysInstanced")
            draws.push_back(i);
    ASSERT_EQ(2u, draws.size()) << "one draw per eye";
    // Between the eyes: the right eye's viewport and its linked constant buffer, nothing else.
    bool rebound = false;
    // Looks at the calls strictly between the two draws. glGetError is let through, as it changes
    // no drawing state.
    for (size_t i = draws[0] + 1; i < draws[1]; ++i)
    {
        EXPECT_TRUE(calls[i] == "glViewport" || calls[i] == "glBindBufferBase" || calls[i] == "glBindBufferRange" || calls[i] == "glGetError")
            << calls[i] << " between the eyes";
        rebound = rebound || calls[i] == "glBindBufferBase" || calls[i] == "glBindBufferRange";
    }
    EXPECT_TRUE(rebound) << "the right eye binds its variant of the linked buffer";
    // The total less the barriers logged before the first eye's draw leaves those issued after it.
    // A barrier ahead of the left eye is allowed, since the draw before had the same buffer bound
    // for writing: with one in total, and that one in front, 1 - 1 = 0.
    EXPECT_EQ(0u, counter.Count("glMemoryBarrier") - std::count(calls.begin(), calls.begin() + static_cast<long>(draws[0]), "glMemoryBarrier"))
        << "no barrier after the first eye's draw";
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255};
    EXPECT_EQ(red, Pixel(*d, 1, 1));
    EXPECT_EQ(green, Pixel(*d, 6, 1));

    // The random-write slot is emptied before the buffer bound there is deleted.
    d->ClearRandomWriteTargets();
    device.SetSinglePassStereo(0);
    d->SetShaders(nullptr);
    d->DeleteBuffer(written);
    EXPECT_TRUE(d->CheckErrors("stereo pre-draw"));
}

// Follows one built-in slot from empty through created, applied, changed and written again with
// the same bytes. The checks read the cache record's shadow copy and dirty flag, not the contents
// of the GL buffer.
TEST(GfxDeviceGLESStereo, BuiltinSlotsHoldTheirCacheEntryAndWriteOnlyChangedBytes)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ConstantBufferCache::kNotFound, d->GetBuiltinConstantBufferIndex(2));
    std::vector<uint8_t> initial(kStereoGlobalsSize, 0);
    // One nonzero byte among zeros makes the initial data recognisable in the shadow copy.
    initial[0] = 9;
    d->CreateStereoConstantBuffer(2, "ZolvaStereoTestGlobals", kStereoGlobalsSize, initial.data());
    const uint32_t index = d->GetBuiltinConstantBufferIndex(2);
    ASSERT_NE(ConstantBufferCache::kNotFound, index);
    ConstantBufferCache& cache = d->GetConstantBufferCache();
    // The key is built from the size and the id of the name, so a change to either in the creating
    // call has to be repeated here.
    EXPECT_EQ(ConstantBufferCache::MakeKey(kStereoGlobalsSize, static_cast<uint32_t>(PropertyNameToID("ZolvaStereoTestGlobals"))),
              cache.GetKey(index));
    EXPECT_EQ(9, cache.GetRecord(index).shadow[0]) << "the initial data";
    // The same (name, size) again is the same entry.
    d->CreateStereoConstantBuffer(2, "ZolvaStereoTestGlobals", kStereoGlobalsSize, nullptr);
    EXPECT_EQ(index, d->GetBuiltinConstantBufferIndex(2));

    // Applying the buffer clears the dirty flag. The next checks need this clean start, so that a
    // set flag can be put down to the write just before it.
    d->UpdateAndBindStereoConstantBuffers(2, false);
    EXPECT_FALSE(cache.GetRecord(index).dirty) << "applied";
    Matrix4x4f m;
    m.SetIdentity();
    // Fills bytes 64 to 127, as a matrix is 16 floats of 4 bytes.
    d->SetStereoConstantBufferMatrix(2, 64, m);
    EXPECT_TRUE(cache.GetRecord(index).dirty);
    // Clears the flag again. Without this step it would still be set from the first write, and the
    // effect of the repeated one could not be seen.
    d->UpdateAndBindStereoConstantBuffers(2, false);
    d->SetStereoConstantBufferMatrix(2, 64, m);
    EXPECT_FALSE(cache.GetRecord(index).dirty) << "the same matrix again leaves it clean";
    float stored[16];
    std::memcpy(stored, cache.GetRecord(index).shadow.data() + 64, sizeof(stored));
    EXPECT_EQ(0, std::memcmp(stored, m.GetPtr(), sizeof(stored)));
    // Writes past the end and slots never made are ignored.
    d->SetStereoConstantBufferVector(2, kStereoGlobalsSize - 8, Vector4f(1, 2, 3, 4));
    EXPECT_FALSE(cache.GetRecord(index).dirty);
    // Slot 3 was not created before, and a write must not create it.
    d->SetStereoConstantBufferVector(3, 0, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(ConstantBufferCache::kNotFound, d->GetBuiltinConstantBufferIndex(3));
    EXPECT_TRUE(d->CheckErrors("built-in slots"));
}

TEST(GfxDeviceGLESStereo, ANewRenderTargetKeepsTheActiveEyesViewportInMultiPassStereo)
{
    // Eye viewports leave column 4 of an 8 x 4 target uncovered: a draw with the target's full
    // viewport for the first eye would paint it.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(EyeColourProgramText(), "Test/Eyes"));
    ASSERT_TRUE(program->IsSupported());
    d->SetShaders(program.get());
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 0};
    d->SetDepthState(d->CreateDepthState(always));
    FullScreenQuadGLES quad(*d);
    device.SetSinglePassStereo(1);
    // Eye 0 covers columns 0 to 2 and eye 1 columns 5 to 7, which leaves columns 3 and 4 to
    // neither.
    device.SetStereoEyeViewport(0, {0, 0, 3, 4});
    device.SetStereoEyeViewport(1, {5, 0, 3, 4});

    const TextureID tex = CreateTextureID();
    RenderSurfaceBase* target = d->CreateRenderColorSurface(tex, 8, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    ASSERT_NE(target, nullptr);
    // The target is set after the eye viewports, and this order is what the test is about: the
    // change must not put the target's own 8 x 4 viewport in place of the first eye's.
    d->SetRenderTargets(OneTarget(target));
    // Black differs from both eye colours, so a column that no eye painted can be told apart.
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    quad.Draw();
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(red, ReadTexel(*d, tex, 0, 0, 1, 1));
    EXPECT_EQ(green, ReadTexel(*d, tex, 0, 0, 6, 1));
    EXPECT_EQ(black, ReadTexel(*d, tex, 0, 0, 4, 1)) << "between the eyes";
    // Column 3 is the first one past eye 0's viewport, so a viewport one column too wide shows
    // here.
    EXPECT_EQ(black, ReadTexel(*d, tex, 0, 0, 3, 2));

    device.SetSinglePassStereo(0);
    // The target is taken off the device before its surface is destroyed, and the texture id is
    // given back after that.
    d->SetBackBufferTarget();
    d->SetShaders(nullptr);
    device.DestroyRenderSurface(target);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("stereo targets"));
}

TEST(GfxDeviceGLESStereo, ANewRenderTargetKeepsTheActiveEyesScissorInMultiPassStereo)
{
    // Each eye's scissor covers the left half of its 4-pixel viewport: with the target's full
    // scissor the first eye would also paint columns 2 and 3.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(EyeColourProgramText(), "Test/EyeScissors"));
    ASSERT_TRUE(program->IsSupported());
    d->SetShaders(program.get());
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 0};
    d->SetDepthState(d->CreateDepthState(always));
    FullScreenQuadGLES quad(*d);
    device.SetSinglePassStereo(1);
    device.SetStereoEyeViewport(0, {0, 0, 4, 4});
    device.SetStereoEyeViewport(1, {4, 0, 4, 4});
    StereoScissorRects rects{};
    // Columns 0 and 1 for eye 0, 4 and 5 for eye 1. The rectangles are in target coordinates, not
    // relative to the eye's viewport, which is why the second starts at 4.
    rects.rects[0] = {0, 0, 2, 4};
    rects.rects[1] = {4, 0, 2, 4};

    const TextureID tex = CreateTextureID();
    RenderSurfaceBase* target = d->CreateRenderColorSurface(tex, 8, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    ASSERT_NE(target, nullptr);
    d->SetRenderTargets(OneTarget(target));
    // Cleared before the scissor is turned on, because in GL the scissor limits clears too, and
    // the columns outside it would not become black.
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The eye scissors are set while the back buffer is current; the target then comes back.
    d->SetBackBufferTarget();
    device.SetStereoScissorRects(rects);
    ASSERT_TRUE(device.IsScissorEnabled());
    d->SetRenderTargets(OneTarget(target));
    quad.Draw();
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    struct Texel
    {
        int x;
        std::array<uint8_t, 4> expected;
        const char* why;
    };
    // Takes in all eight columns of one row, so a scissor too wide or too narrow by one column is
    // caught. Column 2 is inside eye 0's viewport (0 to 3) but past its scissor (0 and 1), so it
    // stays black.
    const Texel texels[] = {{0, red, "inside eye 0's scissor"},  {1, red, "inside eye 0's scissor"},
                            {2, black, "eye 0's viewport, outside its scissor"}, {3, black, "eye 0's viewport, outside its scissor"},
                            {4, green, "inside eye 1's scissor"}, {5, green, "inside eye 1's scissor"},
                            {6, black, "eye 1's viewport, outside its scissor"}, {7, black, "eye 1's viewport, outside its scissor"}};
    for (const Texel& t : texels)
        EXPECT_EQ(t.expected, ReadTexel(*d, tex, 0, 0, t.x, 2)) << "column " << t.x << ": " << t.why;

    device.DisableScissor();
    device.SetSinglePassStereo(0);
    d->SetBackBufferTarget();
    d->SetShaders(nullptr);
    device.DestroyRenderSurface(target);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("stereo scissors"));
}

// Looks at the arguments of the GL call and not at pixels, since the test context has no left and
// right back buffers to read.
TEST(GfxDeviceGLESStereo, TheStereoTargetIsTheEyesBackBufferAsTheOnlyDrawBuffer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    struct Case
    {
        int eye;
        GLenum buffer;
    };
    const Case cases[] = {{0, 0x0402 /* GL_BACK_LEFT */}, {1, 0x0403 /* GL_BACK_RIGHT */}};
    for (const Case& c : cases)
    {
        // A new recorder for each eye, so the expected count of 1 is for that eye's call alone.
        GLArgumentRecorder rec(d->GetApi().gl);
        device.SetStereoTarget(c.eye);
        ASSERT_EQ(1u, rec.drawBuffers.size()) << "eye " << c.eye;
        EXPECT_EQ(std::vector<GLenum>{c.buffer}, rec.drawBuffers[0]) << "eye " << c.eye;
    }
    // This context has no stereo back buffers: GL refuses both, which is the display's concern.
    for (int i = 0; i < 8 && d->GetApi().gl.glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

namespace
{
// Row times column, so with column vectors b acts first and a second. Working the product out
// here, apart from the device's own multiplication, lets a wrong order in the device show up.
Matrix4x4f StereoTestProductGLES(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(i, k) * b.Get(k, j);
            r.Get(i, j) = sum;
        }
    return r;
}

// Reads 16 floats from the shadow copy on the CPU side, so a matrix can be checked without
// applying the buffer first. The offset is in bytes, and offset + 64 must lie within the shadow.
Matrix4x4f StereoTestBlockMatrixGLES(const ConstantBufferRecord& record, uint32_t offset)
{
    float values[16];
    std::memcpy(values, record.shadow.data() + offset, sizeof(values));
    Matrix4x4f m;
    m.SetFromArray(values);
    return m;
}

// Carries on after a mismatch, so a failure lists every element that differs, numbered in the
// order of GetPtr.
void ExpectMatrixNearGLES(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.GetPtr()[i], actual.GetPtr()[i], 1e-5f) << what << ", element " << i;
}
}

// The block in slot 0 has to follow the device's mono matrices, those set before it was made as
// well as later ones. The offsets read here are 128 bytes apart, twice the size of a matrix, and
// the test looks at the first 64 bytes of each part.
TEST(GfxDeviceGLESStereo, MonoMatricesReachTheStereoGlobalsBlockBeforeAndAfterItsBufferExists)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    // Set while stereo has never been on: the buffer made later starts from these.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, -2.0f, 3.0f));
    // A pure translation is inverted by negating it, so the expected inverse needs no general
    // inverse routine.
    Matrix4x4f inverseView;
    inverseView.SetTranslate(Vector3f(-1.0f, 2.0f, -3.0f));
    device.SetViewMatrix(view);
    // Turning stereo on makes the buffer, and turning it off returns to mono. No matrix is set in
    // between, so the view found in the block must be the one the device had kept.
    device.SetSinglePassStereo(1);
    device.SetSinglePassStereo(0);
    const uint32_t index = d->GetBuiltinConstantBufferIndex(0);
    ASSERT_NE(ConstantBufferCache::kNotFound, index);
    ConstantBufferCache& cache = d->GetConstantBufferCache();
    ASSERT_EQ(ConstantBufferCache::MakeKey(kStereoGlobalsSize, static_cast<uint32_t>(PropertyNameToID("ZolvaStereoGlobals"))), cache.GetKey(index));
    // A reference to the live record, so the checks below see the shadow as it is after each
    // setter.
    const ConstantBufferRecord& globals = cache.GetRecord(index);
    ExpectMatrixNearGLES(view, StereoTestBlockMatrixGLES(globals, 128), "view kept before the buffer existed");
    ExpectMatrixNearGLES(inverseView, StereoTestBlockMatrixGLES(globals, 256), "inverse view");

    // Each setter writes its own part of the block (projection at 0, view-projection at 384).
    Matrix4x4f projection;
    projection.SetIdentity();
    // Three different values off the identity, so a matrix left at its default or stored
    // transposed does not match.
    projection.Get(0, 0) = 0.5f;
    projection.Get(1, 1) = 2.0f;
    projection.Get(2, 3) = -0.25f;
    device.SetProjectionMatrix(projection);
    // The device's form of the projection can differ from the matrix passed in, so the expected
    // value is asked of the device.
    const Matrix4x4f deviceProjection = device.GetDeviceProjectionMatrix();
    ExpectMatrixNearGLES(deviceProjection, StereoTestBlockMatrixGLES(globals, 0), "projection");
    // After the new projection this call brings the product up to date. The view change further
    // down is not followed by one, yet the product in the block is still expected to match the new
    // view.
    device.UpdateViewProjectionMatrix();
    ExpectMatrixNearGLES(StereoTestProductGLES(deviceProjection, view), StereoTestBlockMatrixGLES(globals, 384), "view-projection");

    Matrix4x4f secondView;
    // Moves along y alone, unlike the first view, so x and z values left over from that one would
    // show.
    secondView.SetTranslate(Vector3f(0.0f, 4.0f, 0.0f));
    Matrix4x4f secondInverse;
    secondInverse.SetTranslate(Vector3f(0.0f, -4.0f, 0.0f));
    device.SetViewMatrix(secondView);
    ExpectMatrixNearGLES(secondView, StereoTestBlockMatrixGLES(globals, 128), "second view");
    ExpectMatrixNearGLES(secondInverse, StereoTestBlockMatrixGLES(globals, 256), "second inverse view");
    ExpectMatrixNearGLES(StereoTestProductGLES(deviceProjection, secondView), StereoTestBlockMatrixGLES(globals, 384), "view-projection with the view");
    EXPECT_TRUE(d->CheckErrors("mono matrices"));
}
