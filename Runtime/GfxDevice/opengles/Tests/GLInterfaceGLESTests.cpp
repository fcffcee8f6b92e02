// The GL interface's operations, checked through the call-counting table on a live context: the
// caching rule, the always-on caches, the order of calls the operations promise, and the error
// checks and labels.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <algorithm>
#include <sstream>

using namespace glestest;

namespace
{
// Returns the entry-point names the counter has logged, in call order, so that a test can compare
// a whole sequence with one vector. The log fills while recording is switched on, and Reset()
// empties it without switching recording off, which is why the tests below turn recording on once
// and reset between steps.
std::vector<std::string> Names(const CallCounterGLES& counter)
{
    return counter.GetLogNames();
}

// Name 0 is GL's default object in whichever context is current, so it has no owning context. This
// value with all bits set fills the owner argument wherever a test passes name 0 as a framebuffer
// or vertex array.
const GLContextHandle kAnyOwnerForTests = reinterpret_cast<GLContextHandle>(~uintptr_t(0));

// A vertex and fragment shader that compile at level 2.
const char* const kSolidVS = "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
// Writes opaque white and takes no input from the vertex stage, so it links with kSolidVS, which
// writes nothing but gl_Position.
const char* const kSolidFS = "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
}

// Entry 0 of the binding cache is the draw framebuffer and entry 1 the read framebuffer. The test
// switches a capability off on an ES 3.0 device to get the path with a single binding point, then
// follows one framebuffer through bind, repeated bind, deletion and a second deletion.
TEST(GLInterfaceGLES, FramebufferCacheWithOneBindingPoint)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    // A driver with one binding point: both entries follow every bind.
    d->GetWritableCaps().hasMultisampleResolve = false;
    // The translation tables are built from the caps, so the edited flag reaches the framebuffer
    // targets through this rebuild. Editing the flag alone would leave the tables describing the
    // old caps.
    api.RebuildTables();
    GLNameWithOwner fb = api.GenFramebuffer();
    // Attached after GenFramebuffer, so the generation is in neither the counts nor the log.
    CallCounterGLES counter(api.gl);
    counter.SetRecording(true);
    api.BindFramebuffer(0, fb.name, fb.owner);
    EXPECT_TRUE(api.GetFramebufferBinding(1) == fb) << "the read entry follows the draw bind";
    api.BindFramebuffer(1, fb.name, fb.owner);
    EXPECT_EQ(1u, counter.Count("glBindFramebuffer")) << "the read bind of the same pair is skipped";
    // Asks the driver itself, because GetFramebufferBinding answers from the shadow. The query
    // goes through the counted table as well, so the log has to be reset before the next whole
    // sequence is compared.
    GLint bound = 0;
    api.gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLint>(fb.name), bound);

    // Deleting the bound framebuffer binds the fallback first, then deletes.
    counter.Reset();
    api.DeleteFramebuffer(fb, {0, kAnyOwnerForTests});
    EXPECT_EQ((std::vector<std::string>{"glBindFramebuffer", "glDeleteFramebuffers"}), Names(counter));
    // The delete takes its argument by reference and overwrites the name with 0xFFFFFFFF. That
    // mark is what turns the second delete below into a no-op.
    EXPECT_EQ(0xFFFFFFFFu, fb.name);
    EXPECT_EQ(0u, api.GetFramebufferBinding(0).name);
    counter.Reset();
    api.DeleteFramebuffer(fb, {0, kAnyOwnerForTests});
    EXPECT_EQ(0u, counter.Total()) << "a deleted reference deletes nothing";
    // Flag and tables are put back as a pair before the device is checked and torn down, so the
    // two agree again.
    d->GetWritableCaps().hasMultisampleResolve = true;
    api.RebuildTables();
    EXPECT_TRUE(d->CheckErrors("framebuffers"));
}

// At this level the extensions are one space-separated string, which a plain substring search
// would misread. A hit counts when it is bounded by a space or an end of the string, and a
// rejected hit must not end the search: GL_OES_texture_float first turns up inside
// GL_OES_texture_float_linear, and its own entry comes later.
TEST(GLInterfaceGLES, ExtensionQueriesAtLevelOneMatchWholeNames)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES2, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    const char* all = "GL_OES_depth_texture_cube_map GL_OES_texture_float_linear GL_OES_texture_float "
                      "XGL_EXT_b GL_OES_depth_texture GL_EXT_a";
    // The answer is replaced after the device has started, so the cases below can pass only if the
    // lookup at this level reads the string from the driver again. It also makes them independent
    // of what the driver really offers.
    counter.OverrideString(GL_EXTENSIONS, all);
    struct Case { const char* name; bool expected; const char* why; };
    const Case cases[] = {
        {"GL_OES_depth_texture", true, "listed after a longer name that begins with it"},
        {"GL_OES_texture_float", true, "listed after its _linear sibling"},
        {"GL_OES_texture_float_linear", true, "listed first"},
        {"GL_OES_depth_texture_cube_map", true, "the first name of the string"},
        {"GL_EXT_a", true, "the name may end the string"},
        {"GL_EXT", false, "only the beginning of longer names"},
        {"GL_EXT_b", false, "only the end of a longer name"},
        {"texture_float", false, "only the middle of names"},
        {"", false, "an empty name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, api.HasExtension(c.name)) << c.name << ": " << c.why;
    EXPECT_EQ(all, api.GetExtensionString());
}

// From ES 3.0 on, GL hands out extension names one at a time by index. The interface gathers them
// at its start, and the test checks that later lookups use that gathered list and still compare
// whole names.
TEST(GLInterfaceGLES, IndexedExtensionListIsReadOnceAndAnswersWholeNames)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    // The device's start read the list already; from here on no query goes back to the driver.
    CallCounterGLES counter(api.gl);
    std::vector<std::string> listed;
    // GetExtensionString gives one text with the names separated by spaces at this level too, so
    // splitting it at whitespace recovers the listed names.
    std::istringstream words(api.GetExtensionString());
    for (std::string word; words >> word;)
        listed.push_back(word);
    // Stops the test before front() is called on an empty list.
    ASSERT_GT(listed.size(), 1u);
    for (const std::string& name : listed)
        EXPECT_TRUE(api.HasExtension(name.c_str())) << name;
    // The near misses are cut from a name the driver really lists. Were it GL_EXT_a, they would be
    // GL_EXT_, GL_EXT_a_x and L_EXT_a: a lookup by prefix or by substring would wrongly accept the
    // first and the last.
    const std::string first = listed.front();
    struct Case { std::string name; const char* why; };
    const Case unlisted[] = {
        {first.substr(0, first.size() - 1), "the beginning of a listed name"},
        {first + "_x", "a listed name with more after it"},
        {first.substr(1), "the end of a listed name"},
        {"GL_ZZ_not_an_extension", "a name the driver does not list"},
        {"", "an empty name"},
    };
    for (const Case& c : unlisted)
        EXPECT_FALSE(api.HasExtension(c.name.c_str())) << c.name << ": " << c.why;
    EXPECT_EQ(0u, counter.Count("glGetStringi")) << "the list is read once per interface start";
    EXPECT_EQ(0u, counter.Count("glGetIntegerv")) << "nor is its length asked again";
}

TEST(GLInterfaceGLES, ClearSubmitAndQueries)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    counter.SetRecording(true);
    const float color[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    // With no buffer bit set there is nothing to clear, so the color mask must not be touched
    // either.
    api.ClearTargets(0, color, true, 0, 1.0f);
    api.Submit(2);
    EXPECT_EQ(0u, counter.Total()) << "mask 0 and mode 2 make no call at all";
    // The true argument restricts the color clear to alpha. glClear obeys the color mask, so the
    // mask is narrowed before the clear and put back after it; without the last glColorMask, later
    // draws would write alpha alone. The clear values must be set before glClear, which reads them
    // at that moment.
    api.ClearTargets(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, true, 0, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"glColorMask", "glClearColor", "glClearDepthf", "glClear", "glColorMask"}), Names(counter));
    counter.Reset();
    api.Submit(0);
    api.Submit(1);
    EXPECT_EQ((std::vector<std::string>{"glFlush", "glFinish"}), Names(counter));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(api.gl.glGetString(GL_RENDERER))), api.GetDriverString(1));
    // The alpha-only clear wrote alpha alone: red stays as it was.
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    api.ClearTargets(GL_COLOR_BUFFER_BIT, color, true, 0, 1.0f);
    // The target was cleared to opaque red just before. The clear color asks for green 1 and alpha
    // 0.5, yet green stays 0 because its writes were masked. Alpha becomes 0.5 * 255 = 127.5,
    // which may be stored as 127 or 128, hence the tolerance of 1.
    const std::array<uint8_t, 4> px = Pixel(*d, 3, 3);
    EXPECT_EQ(255, px[0]);
    EXPECT_EQ(0, px[1]);
    EXPECT_NEAR(128, px[3], 1);
}

// The states tested here filter repeated calls by different rules, so one device goes through
// stencil, cull mode, clip distances and polygon mode in turn. The steps depend on their order:
// the cull mode part relies on what the previous mode left enabled in GL.
TEST(GLInterfaceGLES, FixedFunctionStateFollowsItsShadowRules)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    counter.SetRecording(true);

    // The stencil cache is always on, even with caching off.
    GfxStencilState s{};
    s.stencilEnable = 1;
    s.readMask = s.writeMask = 0xFF;
    s.stencilFuncFront = s.stencilFuncBack = 8;
    GLStencilState record;
    // Translation turns the engine state into a record of GL values once. The reference value is
    // not part of the record but an argument of the apply step, so one record can be applied with
    // different references.
    api.TranslateStencilState(record, s);
    api.SetCaching(false);
    api.ApplyStencilState(record, 3);
    const uint64_t first = counter.Total();
    // 1 + 2 + 2 + 1 calls: the functions and the operations are set separately for front and back
    // faces. The second apply below leaves the total at 6 although caching is off.
    EXPECT_EQ(6u, first) << "enable, two functions, two operations, the mask";
    api.ApplyStencilState(record, 3);
    EXPECT_EQ(first, counter.Total());
    api.ApplyStencilState(record, 4);
    // Only growth is required here; how many of the six calls a new reference repeats is left
    // open.
    EXPECT_GT(counter.Total(), first) << "a new reference is applied";
    api.SetCaching(true);

    // Cull mode 3 is only stored; stored again it does nothing.
    counter.Reset();
    // Mode 3 changes the shadow and leaves GL as it was, with culling enabled. That is why mode 1
    // afterwards needs glCullFace but no glEnable.
    api.SetCullMode(3);
    EXPECT_EQ(0u, counter.Total());
    EXPECT_EQ(3, api.GetCullMode());
    api.SetCullMode(3);
    EXPECT_EQ(0u, counter.Total());
    api.SetCullMode(1);
    EXPECT_EQ((std::vector<std::string>{"glCullFace"}), Names(counter)) << "culling was still enabled";
    // The log is not reset here, so its first glCullFace still belongs to mode 1. Mode 0 adds
    // glDisable, and mode 2 adds glCullFace and then glEnable, because culling was really off by
    // then.
    api.SetCullMode(0);
    api.SetCullMode(2);
    EXPECT_EQ((std::vector<std::string>{"glCullFace", "glDisable", "glCullFace", "glEnable"}), Names(counter));

    // Clip distances: only the changed planes are switched.
    counter.Reset();
    // Each bit is one plane. From 0 to 0x5 planes 0 and 2 go on, which makes two glEnable calls;
    // the repeat makes none. From 0x5 to 0x6 the masks differ in 0x3, so plane 0 goes off and
    // plane 1 goes on, while plane 2 is set in both and is left alone.
    api.SetClipDistances(0x5);
    api.SetClipDistances(0x5);
    api.SetClipDistances(0x6);
    EXPECT_EQ((std::vector<std::string>{"glEnable", "glEnable", "glDisable", "glEnable"}), Names(counter));
    EXPECT_EQ(0x6u, api.GetClipDistanceMask());
    api.SetClipDistances(0);

    // Polygon mode exists only on desktop levels: nothing on ES.
    counter.Reset();
    api.SetPolygonMode(true);
    EXPECT_EQ(0u, counter.Total());
    EXPECT_TRUE(d->CheckErrors("state"));
}

// Checks translation alone; no blend state is applied to GL. In a target's row, index 4 holds the
// color equation, index 5 the alpha equation and index 6 the flags. Each step changes one field
// and the next step puts it back, so a changed result can be traced to that field.
TEST(GLInterfaceGLES, BlendTranslationFlagsAndEnable)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    GfxBlendState b{};
    // Source factor 1, destination factor 0 and operation 0 amount to plain replacement, so the
    // first translation reports blending as off even though each target has its factors filled in.
    for (GfxRenderTargetBlendState& rt : b.renderTargets)
    {
        rt.srcBlend = rt.srcBlendAlpha = 1;
        rt.dstBlend = rt.dstBlendAlpha = 0;
        rt.writeMask = 0xF;
    }
    GLBlendState out;
    api.TranslateBlendState(out, b);
    EXPECT_EQ(0, out.blendingEnabled);
    // One target is enough to switch the shared enable on, so the translation has to look past
    // target 0. The min/max flag stays in the row it belongs to: row 7 has it and row 0 remains 0.
    b.renderTargets[7].blendOpAlpha = kGLBlendOpMax;
    api.TranslateBlendState(out, b);
    EXPECT_EQ(1, out.blendingEnabled);
    EXPECT_EQ(GLBlendState::kFlagMinMax, out.targets[7][6]);
    EXPECT_EQ(GL_MAX, out.targets[7][5]);
    EXPECT_EQ(0, out.targets[0][6]);
    b.renderTargets[7].blendOpAlpha = 0;
    // GL does not accept the advanced equations in its separate color and alpha calls, so such a
    // row carries its own flag. The first advanced operation maps to GL_MULTIPLY_KHR.
    b.renderTargets[2].blendOp = kGLBlendOpFirstAdvanced;
    api.TranslateBlendState(out, b);
    EXPECT_EQ(1, out.blendingEnabled);
    EXPECT_EQ(GLBlendState::kFlagAdvanced, out.targets[2][6]);
    EXPECT_EQ(GL_MULTIPLY_KHR, out.targets[2][4]);
    b.renderTargets[2].blendOp = 0;
    b.separateMRTBlend = 1;
    api.TranslateBlendState(out, b);
    EXPECT_EQ(1, out.blendingEnabled) << "separate blending alone enables blending";
}

TEST(GLInterfaceGLES, DrawsChooseTheirEntryPoints)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    // With forwarding off the calls are counted and logged but do not reach the driver. The draws
    // therefore need no program, vertex data or index buffer, and raise no GL errors.
    counter.SetForwarding(false); // only the choice of call matters here
    counter.SetRecording(true);
    api.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    api.DrawArrays(kPrimitiveTriangles, 0, 3, 2);
    // The last three arguments are base vertex, instance count and index size in bytes. Base 0
    // with one instance takes the plain call, base 5 with one instance the base-vertex call, and
    // base 5 with three instances the call that handles both.
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 5, 1, 2);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 5, 3, 2);
    EXPECT_EQ((std::vector<std::string>{"glDrawArrays", "glDrawArraysInstanced", "glDrawElements", "glDrawElementsBaseVertex",
                                        "glDrawElementsInstancedBaseVertex"}),
              Names(counter));
    // 32-bit indices without support: a warning and no draw.
    d->GetWritableCaps().has32BitIndexBuffer = false;
    counter.Reset();
    {
        LogCapture log;
        // An index size of 4 bytes means 32-bit indices. The flag is looked at when the draw is
        // made, so no table rebuild is needed after changing it.
        api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 4);
        log.Expect(kLogTypeWarning, "OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
    }
    EXPECT_EQ(0u, counter.Total());
    d->GetWritableCaps().has32BitIndexBuffer = true;
    // A program with tessellation stages draws patches.
    api.UseProgram(api.GetCurrentProgram() + 1000, true);
    // The draw mode follows the flag passed with the program bind above, not the program's
    // contents. The name there has to differ from the current one, since binding the current
    // program again leaves the flag as it was; with forwarding off, GL does not see the invented
    // name.
    EXPECT_EQ(static_cast<uint32_t>(GL_PATCHES), api.GetDrawMode(kPrimitiveTriangles));
    // Takes the invented name out of the shadow before forwarding is switched on again, and shows
    // that triangles are plain triangles once the flag is cleared.
    api.UseProgram(0, false);
    EXPECT_EQ(static_cast<uint32_t>(GL_TRIANGLES), api.GetDrawMode(kPrimitiveTriangles));
    counter.SetForwarding(true);
}

TEST(GLInterfaceGLES, BufferBindingsAndDeletion)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    const uint8_t bytes[64] = {};
    uint32_t a = api.GenAndFillBuffer(1, sizeof(bytes), bytes, GL_STATIC_DRAW);
    // GenAndFillBuffer leaves its buffer bound. Without this second buffer the first update of a
    // would find it bound already, and the count below would be 0 instead of 1.
    uint32_t other = api.GenAndFillBuffer(1, sizeof(bytes), bytes, GL_STATIC_DRAW); // now the bound one
    CallCounterGLES counter(api.gl);
    counter.SetRecording(true);
    api.BufferSubData(a, 1, 0, 16, bytes);
    api.BufferSubData(a, 1, 16, 16, bytes);
    EXPECT_EQ(1u, counter.Count("glBindBuffer")) << "the second update finds the buffer bound";

    // A buffer bound at uniform binding 17 is unbound there, and only there, before deletion.
    api.BindUniformBuffer(17, a);
    counter.Reset();
    api.DeleteBufferName(a);
    const std::vector<std::string> log = Names(counter);
    // One call means the deletion unbinds just the slot that holds this buffer, instead of
    // clearing the whole range of uniform bindings. The delete is last in the log, so no binding
    // call comes after the name is gone.
    EXPECT_EQ(1u, counter.Count("glBindBufferBase"));
    EXPECT_EQ("glDeleteBuffers", log.back());
    EXPECT_EQ(0xFFFFFFFFu, a);
    // Starts at -1 so that the 0 expected below must have been written by the query.
    GLint bound = -1;
    api.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 17, &bound);
    EXPECT_EQ(0, bound);
    counter.Reset();
    api.DeleteBufferName(a);
    // The call takes a reference, so name 0 has to be passed in a variable. Both the mark
    // 0xFFFFFFFF left by the first deletion and the name 0 are turned away before any GL call.
    uint32_t none = 0;
    api.DeleteBufferName(none);
    EXPECT_EQ(0u, counter.Total());

    // Copies go read-from copy-read, write-to the update target, and reach the bytes.
    const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t s = api.GenAndFillBuffer(1, 8, src, GL_STATIC_DRAW);
    // Created without data, so its bytes are undefined until ClearBuffer zeroes them. The four
    // leading zeros expected below depend on that clear.
    uint32_t t = api.GenAndFillBuffer(1, 8, nullptr, GL_STATIC_DRAW);
    api.ClearBuffer(t, 1, 0, 8);
    // Reads 4 bytes from offset 2 of s, which are 3, 4, 5, 6, and writes them at offset 4 of t.
    // The first half of t keeps the zeros from the clear.
    api.CopyBufferSubData(s, t, 2, 4, 4);
    const uint8_t* mapped = static_cast<const uint8_t*>(api.MapBufferRange(t, 1, 0, 8, GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, mapped);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 3, 4, 5, 6}), std::vector<uint8_t>(mapped, mapped + 8));
    // The mapped pointer is dead after this call, so the bytes were compared first.
    api.UnmapBuffer(t, 1);
    api.DeleteBufferName(s);
    api.DeleteBufferName(t);
    api.DeleteBufferName(other);
    EXPECT_TRUE(d->CheckErrors("buffers"));
}

TEST(GLInterfaceGLES, BufferUpdatesUseTheUpdateTargetTheCapsChose)
{
    // Without buffer-to-buffer copies (level 1) there is no copy-write target: updates go through
    // the array target. With them, through copy-write. The target's binding holds the buffer.
    struct Case { int level; GLenum target, binding; };
    const Case cases[] = {
        {kGLLevelES2, GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING},
        {kGLLevelES3, GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(c.level, 8, 8);
        ASSERT_NE(d, nullptr);
        GLInterfaceGLES& api = d->GetApi();
        // The two rows hold for drivers whose caps follow the level. A driver that binds buffers
        // to their own targets, or offers buffer copies at ES 2.0, would choose another target.
        // The skip returns from the whole test, so the remaining rows are not run either.
        if (api.GetCaps().bindBuffersToOwnTarget || (c.level == kGLLevelES2 && api.GetCaps().hasCopyBuffer))
            GTEST_SKIP() << "this driver's caps bind buffers elsewhere";
        const uint8_t bytes[16] = {};
        uint32_t name = api.GenAndFillBuffer(1, sizeof(bytes), bytes, GL_STATIC_DRAW);
        // BindBuffer returns the target it really used. The buffer is asked for as an element
        // array but lands on the update target, which leaves the element array binding, a part of
        // the bound vertex array, undisturbed.
        EXPECT_EQ(c.target, api.BindBuffer(name, kGLBufferElementArray));
        GLint bound = 0;
        api.gl.glGetIntegerv(c.binding, &bound);
        EXPECT_EQ(static_cast<GLint>(name), bound);
        api.DeleteBufferName(name);
        EXPECT_TRUE(d->CheckErrors("update target"));
    }
}

// A zero stride marks a constant stream: the array stays disabled and the shader reads the
// attribute's current value. The test compares that value in GL, then turns to real arrays with
// their shadow record, and last to vertex array objects, which belong to one context.
TEST(GLInterfaceGLES, VertexAttributeRecordsAndConstantStreams)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    const float v[12] = {};
    uint32_t b = api.GenAndFillBuffer(1, sizeof(v), v, GL_STATIC_DRAW);
    CallCounterGLES counter(api.gl);
    counter.SetRecording(true);
    // Stride 0, format 0, offset 0: a disabled array reading the constant (0, 0, -1, 0).
    api.SetVertexAttribute(3, b, 0, 4, 0, 0);
    GLfloat value[4] = {};
    api.gl.glGetVertexAttribfv(3, GL_CURRENT_VERTEX_ATTRIB, value);
    EXPECT_EQ((std::vector<float>{0, 0, -1, 0}), std::vector<float>(value, value + 4));
    // Bit 3, value 8, stands for attribute 3.
    EXPECT_EQ(0u, api.GetEnabledAttribMask() & 8u);
    // Still stride 0, so no vertex data is read: format 1 at offset 8 selects the constant (1, 1,
    // 1, 1).
    api.SetVertexAttribute(3, b, 1, 4, 0, 8);
    api.gl.glGetVertexAttribfv(3, GL_CURRENT_VERTEX_ATTRIB, value);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(value, value + 4));

    // Integer formats go through the integer pointer; a repeated record makes no call.
    counter.Reset();
    // Two components of 16 bits give the stride of 4. The integer pointer hands the values to the
    // shader as integers, whereas glVertexAttribPointer would convert them to float, which an
    // integer shader input cannot take.
    api.SetVertexAttribute(2, b, kVertexFormatUInt16, 2, 4, 0);
    api.SetVertexAttribute(2, b, kVertexFormatUInt16, 2, 4, 0);
    EXPECT_EQ(1u, counter.Count("glVertexAttribIPointer"));
    EXPECT_EQ(0u, counter.Count("glVertexAttribPointer"));
    EXPECT_EQ(1u, counter.Count("glEnableVertexAttribArray"));
    GLint integer = 0, type = 0;
    api.gl.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
    api.gl.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    EXPECT_EQ(1, integer);
    EXPECT_EQ(GL_UNSIGNED_SHORT, type);
    // The first call clears the attribute's enabled state, and the second finds it cleared and
    // makes no GL call.
    api.DisableVertexAttribute(2);
    api.DisableVertexAttribute(2);
    EXPECT_EQ(1u, counter.Count("glDisableVertexAttribArray"));

    // Vertex arrays: binding 0 over 0 makes no call; another context's name is bound as none.
    counter.Reset();
    api.BindVertexArray(0, kAnyOwnerForTests);
    // Of the three binds around this line the first is a repeat of 0 and is dropped; binding the
    // new array and going back to 0 make the two counted calls. Generating the array does not bind
    // it.
    GLNameWithOwner vao = api.GenVertexArray();
    api.BindVertexArray(vao.name, vao.owner);
    api.BindVertexArray(0, kAnyOwnerForTests);
    EXPECT_EQ(2u, counter.Count("glBindVertexArray"));
    EXPECT_TRUE(api.IsVertexArray(vao.name, vao.owner));
    // The address of a local serves as a context handle that differs from the real owner. Vertex
    // arrays are not shared between contexts, so the same number under another owner is not this
    // array, even though GL knows the name here.
    int foreign = 0;
    EXPECT_FALSE(api.IsVertexArray(vao.name, &foreign));
    // Deleted directly through GL. Vertex array 0 was bound above, so the shadowed binding does
    // not name the deleted array.
    api.gl.glDeleteVertexArrays(1, &vao.name);
    api.DeleteBufferName(b);
    EXPECT_TRUE(d->CheckErrors("attributes"));
}

TEST(GLInterfaceGLES, ShaderAndProgramLifetimes)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    counter.SetRecording(true);
    uint32_t vs = api.CompileShader(0, kSolidVS);
    uint32_t fs = api.CompileShader(4, kSolidFS);
    ASSERT_TRUE(api.CheckCompileStatus(vs, 0));
    ASSERT_TRUE(api.CheckCompileStatus(fs, 0));
    counter.Reset();
    // The five arguments are the shader stages 0 to 4, with the vertex shader first and the
    // fragment shader last. A name of 0 leaves a stage out, so two shaders make two attach calls.
    uint32_t program = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
    EXPECT_EQ((std::vector<std::string>{"glCreateProgram", "glAttachShader", "glAttachShader"}), Names(counter));
    GLuint attached[2] = {};
    GLsizei count = 0;
    api.gl.glGetAttachedShaders(program, 2, &count, attached);
    ASSERT_EQ(2, count);
    EXPECT_EQ(vs, attached[0]) << "the vertex shader is attached first";
    api.LinkProgram(program);
    ASSERT_TRUE(api.CheckLinkStatus(program));
    // GL keeps a deleted shader alive while it is attached to a program. Detaching first lets the
    // two deletions take effect at once, and the linked program goes on working without its
    // shaders.
    api.DetachShaders(program, vs, 0, 0, 0, fs);
    api.DeleteShader(vs);
    api.DeleteShader(fs);
    EXPECT_EQ(0xFFFFFFFFu, vs);

    // Using the current program again with another tessellation flag changes nothing.
    api.UseProgram(program, false);
    counter.Reset();
    api.UseProgram(program, true);
    EXPECT_EQ(0u, counter.Total());
    EXPECT_FALSE(api.CurrentProgramHasTessellation());

    uint32_t zero = 0;
    api.DeleteProgram(zero);
    // The counter was last reset before the repeated UseProgram, so this also covers that call:
    // neither it nor deleting name 0 has reached GL.
    EXPECT_EQ(0u, counter.Total());

    // A compile failure reports the driver's log on the console and deletes the shader.
    uint32_t bad = api.CompileShader(4, "#version 300 es\nthis is not GLSL\n");
    {
        LogCapture log;
        EXPECT_FALSE(api.CheckCompileStatus(bad, 0));
        // The wording of a compile log is the driver's own, so the test looks for no more than the
        // word error.
        EXPECT_NE(std::string::npos, log.ConsoleText().find("error")) << log.ConsoleText();
    }
    EXPECT_EQ(0xFFFFFFFFu, bad);
    api.DeleteProgram(program);
    EXPECT_TRUE(d->CheckErrors("programs"));
}

TEST(GLInterfaceGLES, DeletingTheCurrentProgramLeavesNoProgramCurrent)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    // Builds a linked program and lets go of its shaders, so the returned name is all the caller
    // has to delete. It runs again after the first program is gone, when GL is free to hand out
    // the same name.
    auto build = [&api]() {
        uint32_t vs = api.CompileShader(0, kSolidVS);
        uint32_t fs = api.CompileShader(4, kSolidFS);
        uint32_t p = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
        api.LinkProgram(p);
        EXPECT_TRUE(api.CheckLinkStatus(p));
        api.DetachShaders(p, vs, 0, 0, 0, fs);
        api.DeleteShader(vs);
        api.DeleteShader(fs);
        return p;
    };
    uint32_t first = build();
    // DeleteProgram overwrites its argument, so the name is copied here for the glIsProgram query
    // further down.
    const uint32_t firstName = first;
    // This program has no tessellation stage; the flag is taken from the caller. Passing true lets
    // the check below show that deletion clears the flag along with the program.
    api.UseProgram(first, true);
    CallCounterGLES counter(api.gl);
    counter.SetRecording(true);
    api.DeleteProgram(first);
    EXPECT_EQ((std::vector<std::string>{"glUseProgram", "glDeleteProgram"}), Names(counter));
    EXPECT_EQ(0xFFFFFFFFu, first);
    EXPECT_EQ(0u, api.GetCurrentProgram());
    EXPECT_FALSE(api.CurrentProgramHasTessellation());
    GLint current = -1;
    api.gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current) << "GL keeps a deleted program alive while it is current";
    // A program deleted while current would only be marked for deletion and would still answer
    // GL_TRUE here. The answer GL_FALSE confirms that glUseProgram came first and the object is
    // really gone.
    EXPECT_EQ(GL_FALSE, api.gl.glIsProgram(firstName));

    // A new program (possibly under the freed name) is bound: the shadow does not hold the old one.
    uint32_t second = build();
    counter.Reset();
    api.UseProgram(second, false);
    // If the shadow still held the deleted name and GL had given it out again, this bind would be
    // taken for a repeat and skipped, leaving no program current.
    EXPECT_EQ(1u, counter.Count("glUseProgram"));
    api.gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLint>(second), current);

    // A failed link of the current program makes no program current before deleting it.
    const char* const badFS = "#version 300 es\nprecision mediump float;\nin vec4 missing;\nout vec4 c;\nvoid main() { c = missing; }\n";
    uint32_t vs = api.CompileShader(0, kSolidVS);
    uint32_t fs = api.CompileShader(4, badFS);
    // The shader compiles on its own: that no vertex output feeds the input called missing shows
    // up when the two stages are linked. The assertion makes sure the failure comes from the link.
    ASSERT_TRUE(api.CheckCompileStatus(fs, 0));
    uint32_t broken = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
    api.LinkProgram(broken);
    // Made current in the shadow only: GL refuses to use a program that never linked.
    counter.SetForwarding(false);
    api.UseProgram(broken, false);
    // GL still has the second program current at this point, while the shadow names the broken
    // one.
    counter.SetForwarding(true);
    counter.Reset();
    {
        LogCapture log;
        EXPECT_FALSE(api.CheckLinkStatus(broken));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("-------- GLSL link"));
    }
    const std::vector<std::string> log = Names(counter);
    // The link check may log other calls as well, so the relative order of these two is compared
    // instead of the whole log. Both have to be found before their positions mean anything.
    const auto use = std::find(log.begin(), log.end(), "glUseProgram");
    const auto del = std::find(log.begin(), log.end(), "glDeleteProgram");
    ASSERT_NE(log.end(), use);
    ASSERT_NE(log.end(), del);
    EXPECT_LT(use - log.begin(), del - log.begin());
    EXPECT_EQ(0xFFFFFFFFu, broken);
    EXPECT_EQ(0u, api.GetCurrentProgram());
    // The failed link check deletes the program alone; the shaders are still the caller's to
    // delete.
    api.DeleteShader(vs);
    api.DeleteShader(fs);
    api.DeleteProgram(second);
    EXPECT_TRUE(d->CheckErrors("current program"));
}

TEST(GLInterfaceGLES, ErrorChecksReportAndStopAfterEleven)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    {
        LogCapture log;
        counter.QueueErrors({GL_INVALID_ENUM, GL_INVALID_VALUE, 0x0507});
        EXPECT_FALSE(api.CheckGLErrors(nullptr, "file.cpp", 7));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(3u, entries.size());
        EXPECT_EQ("GL_INVALID_ENUM: enum argument out of range", entries[0].message) << "no prefix: the bare text";
        EXPECT_EQ("GL_INVALID_VALUE: Numeric argument out of range", entries[1].message);
        EXPECT_EQ("Unknown error", entries[2].message);
        EXPECT_EQ(kLogTypeAssert, entries[0].type);
        EXPECT_EQ(7, entries[0].line);
    }
    {
        LogCapture log;
        // Reporting stops once the count exceeds 10, so the eleventh error is still logged. Of 15
        // queued errors 11 are read and 15 - 11 = 4 remain. The bound keeps a driver that returns
        // errors without end from hanging the check.
        counter.QueueErrors(std::vector<uint32_t>(15, GL_OUT_OF_MEMORY));
        EXPECT_FALSE(api.CheckGLErrors("OPENGL NATIVE PLUG-IN ERROR", "file.cpp", 1));
        EXPECT_EQ(11u, log.Count(kLogTypeAssert));
        EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_OUT_OF_MEMORY: Not enough memory left to execute command", log.Entries()[0].message);
        EXPECT_NE(std::string::npos, log.ConsoleText().find("GLES: error count exceeds 10, stop reporting errors\n"));
        EXPECT_EQ(4u, counter.QueuedErrorsLeft()) << "the rest stay queued";
    }
    counter.QueueErrors({});
    // Each glGetError takes one error off the queue. The leftovers must be gone before the next
    // check, which would report them as its own.
    while (counter.QueuedErrorsLeft() != 0)
        api.gl.glGetError();
    EXPECT_TRUE(api.CheckGLErrors(nullptr, "file.cpp", 1));

    // Labels only with debug-label support.
    d->GetWritableCaps().hasDebugLabel = false;
    counter.Reset();
    // The flag is looked at when the call is made, and both calls return before they reach GL, so
    // it does not matter whether a texture with name 1 exists.
    api.SetObjectLabel(kGLLabelTexture, 1, "label");
    int length = 0;
    char text[8] = {};
    api.GetObjectLabel(kGLLabelTexture, 1, sizeof(text), &length, text);
    EXPECT_EQ(0u, counter.Total());
}

TEST(GLInterfaceGLES, EveryCapsFlagThatLeadsToACallHasItsEntryPoint)
{
    // The interface's calls behind each flag (suffixed names are loaded only for an advertised
    // extension, so a flag on with its slot empty would call null).
    struct Rule
    {
        // The text appears in failure messages, the member pointer reads the flag from a caps
        // record, and the slots are the GL functions called when the flag is on.
        const char* flag;
        bool GraphicsCapsGLES::*member;
        std::vector<const char*> slots;
    };
    const Rule rules[] = {
        {"hasSamplerObjects", &GraphicsCapsGLES::hasSamplerObjects, {"glGenSamplers", "glBindSampler", "glSamplerParameteri", "glDeleteSamplers"}},
        {"hasTextureStorage", &GraphicsCapsGLES::hasTextureStorage, {"glTexStorage2D", "glTexStorage3D", "glGetTexParameteriv"}},
        {"hasTextureStorageMultisample", &GraphicsCapsGLES::hasTextureStorageMultisample, {"glTexStorage2DMultisample", "glTexStorage3DMultisample"}},
        {"hasMapBufferRange", &GraphicsCapsGLES::hasMapBufferRange, {"glMapBufferRange", "glFlushMappedBufferRange", "glUnmapBuffer"}},
        {"hasCopyBuffer", &GraphicsCapsGLES::hasCopyBuffer, {"glCopyBufferSubData"}},
        {"hasBlitFramebuffer", &GraphicsCapsGLES::hasBlitFramebuffer, {"glBlitFramebuffer", "glReadBuffer"}},
        {"hasMultisample", &GraphicsCapsGLES::hasMultisample, {"glRenderbufferStorageMultisample"}},
        {"hasDrawBuffers", &GraphicsCapsGLES::hasDrawBuffers, {"glDrawBuffers"}},
        {"hasDrawElementsBaseVertex", &GraphicsCapsGLES::hasDrawElementsBaseVertex, {"glDrawElementsBaseVertex", "glDrawElementsInstancedBaseVertex"}},
        {"hasInstancing", &GraphicsCapsGLES::hasInstancing, {"glDrawArraysInstanced", "glDrawElementsInstanced"}},
        {"hasVertexArrayObject", &GraphicsCapsGLES::hasVertexArrayObject, {"glGenVertexArrays", "glBindVertexArray", "glIsVertexArray"}},
        {"hasUniformBuffers", &GraphicsCapsGLES::hasUniformBuffers, {"glBindBufferBase"}},
        {"hasTransformFeedback", &GraphicsCapsGLES::hasTransformFeedback, {"glBeginTransformFeedback", "glEndTransformFeedback"}},
        {"hasCompute", &GraphicsCapsGLES::hasCompute, {"glDispatchCompute", "glDispatchComputeIndirect"}},
        {"hasDrawIndirect", &GraphicsCapsGLES::hasDrawIndirect, {"glDrawArraysIndirect", "glDrawElementsIndirect"}},
        {"hasTessellation", &GraphicsCapsGLES::hasTessellation, {"glPatchParameteri"}},
        {"hasTextureBuffer", &GraphicsCapsGLES::hasTextureBuffer, {"glTexBuffer"}},
        {"hasCopyImage", &GraphicsCapsGLES::hasCopyImage, {"glCopyImageSubData"}},
        {"hasTextureView", &GraphicsCapsGLES::hasTextureView, {"glTextureView"}},
        {"hasDebugLabel", &GraphicsCapsGLES::hasDebugLabel, {"glLabelObjectEXT", "glGetObjectLabelEXT"}},
        {"hasTimerQuery", &GraphicsCapsGLES::hasTimerQuery, {"glGenQueries", "glBeginQuery", "glEndQuery", "glGetQueryObjectui64v"}},
        {"hasAdvancedBlend", &GraphicsCapsGLES::hasAdvancedBlend, {"glBlendBarrier"}},
    };
    // The set of flags that are on depends on the level, so the rules are checked against a device
    // of each of these three.
    for (int level : {kGLLevelES2, kGLLevelES3, kGLLevelES31AEP})
    {
        SCOPED_TRACE(level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(level, 8, 8);
        ASSERT_NE(d, nullptr);
        const GraphicsCapsGLES& caps = d->GetCaps();
        int flagsOn = 0;
        for (const Rule& rule : rules)
        {
            // The rule works in one direction: a flag that is on needs its functions, while a
            // loaded function with its flag off is fine and goes unchecked.
            if (!(caps.*rule.member))
                continue;
            ++flagsOn;
            for (const char* slot : rule.slots)
                EXPECT_NE(nullptr, d->GetApi().gl.Slot(FindGLESEntryIndex(slot))) << rule.flag << " needs " << slot;
        }
        // Keeps the loop from passing with nothing checked: more than 10 of the 22 rules must
        // apply from ES 3.0 on, and at least one at ES 2.0.
        EXPECT_GT(flagsOn, level == kGLLevelES2 ? 0 : 10) << "the driver offers these features";
    }
}

// The test dirties GL through the raw entry points and expects ResetState to bring both GL and the
// shadow to the same known state. It reads the results back from the driver, since the shadow
// would look right even if GL were not.
TEST(GLInterfaceGLES, ResetStateForcesDefaultsBehindTheShadowsBack)
{
    for (int level : {kGLLevelES2, kGLLevelES3, kGLLevelES31AEP})
    {
        SCOPED_TRACE(level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(level, 8, 8);
        ASSERT_NE(d, nullptr);
        GLInterfaceGLES& api = d->GetApi();
        const GraphicsCapsGLES& caps = d->GetCaps();
        const GLESEntryPoints& gl = api.gl;
        // Change GL directly, where the shadow cannot see it.
        GLuint buffer = 0, texture = 0;
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        gl.glGenTextures(1, &texture);
        // A unit above 0 shows that the reset visits more than the first texture unit.
        gl.glActiveTexture(GL_TEXTURE0 + 6);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glEnable(GL_BLEND);
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glDepthMask(GL_TRUE);
        gl.glStencilMask(0x0F);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glEnableVertexAttribArray(3);
        if (caps.hasUniformBuffers)
            gl.glBindBufferBase(GL_UNIFORM_BUFFER, 5, buffer);
        if (caps.hasCompute)
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, buffer);

        // The shadow knows nothing of the changes above, so a reset that compared with it first
        // would skip these values as already set. The defaults have to be sent regardless.
        api.ResetState(0);
        EXPECT_TRUE(api.IsCaching());
        EXPECT_EQ(0, api.GetInteger(GL_ARRAY_BUFFER_BINDING));
        EXPECT_EQ(0, api.GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING));
        EXPECT_EQ(GL_TEXTURE0, api.GetInteger(GL_ACTIVE_TEXTURE)) << "units are reset from the highest down";
        // The texture binding query answers for the active unit, so unit 6 is selected to look at
        // it. Unit 0 is put back afterwards because the shadow takes it as active after the reset.
        gl.glActiveTexture(GL_TEXTURE0 + 6);
        EXPECT_EQ(0, api.GetInteger(GL_TEXTURE_BINDING_2D));
        gl.glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(GL_FALSE, gl.glIsEnabled(GL_BLEND));
        EXPECT_EQ(GL_FALSE, gl.glIsEnabled(GL_SCISSOR_TEST));
        // These defaults are the engine's, not GL's initial state. A new context has depth test
        // and culling off, depth function GL_LESS, front face GL_CCW and pack alignment 4, so
        // leaving GL alone would not satisfy the checks below.
        EXPECT_EQ(GL_TRUE, gl.glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(GL_TRUE, gl.glIsEnabled(GL_CULL_FACE));
        EXPECT_EQ(GL_ALWAYS, api.GetInteger(GL_DEPTH_FUNC));
        EXPECT_EQ(GL_CW, api.GetInteger(GL_FRONT_FACE));
        EXPECT_EQ(0xFF, api.GetInteger(GL_STENCIL_WRITEMASK));
        EXPECT_EQ(1, api.GetInteger(GL_PACK_ALIGNMENT));
        EXPECT_EQ(0, api.GetInteger(GL_CURRENT_PROGRAM));
        GLint enabled = 1;
        gl.glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(0, enabled);
        EXPECT_EQ(0u, api.GetEnabledAttribMask());
        GLint indexed = -1;
        if (caps.hasUniformBuffers)
        {
            gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 5, &indexed);
            EXPECT_EQ(0, indexed);
        }
        if (caps.hasCompute)
        {
            gl.glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 3, &indexed);
            EXPECT_EQ(0, indexed);
        }
        // Ties the flags to the level, so the guarded checks above cannot be left out unnoticed:
        // uniform buffers from ES 3.0 and compute from ES 3.1.
        EXPECT_EQ(level >= kGLLevelES3, caps.hasUniformBuffers);
        EXPECT_EQ(level >= kGLLevelES31, caps.hasCompute);
        gl.glDeleteBuffers(1, &buffer);
        gl.glDeleteTextures(1, &texture);
        // The buffer was deleted behind the interface, so the shadow is told to forget the name.
        // GL may give it out again, and a stale entry would make a bind of the new buffer look
        // like a repeat.
        api.OnBufferDeleted(buffer);
        EXPECT_TRUE(d->CheckErrors("reset"));
    }
}
