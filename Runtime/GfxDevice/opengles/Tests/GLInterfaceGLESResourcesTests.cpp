// The GL interface's texture, sampler, framebuffer-blit and renderbuffer operations, and the
// program checks' paths without a driver log.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <algorithm>

using namespace glestest;

namespace glresourcetest
{
// All bits set, so it differs from a null handle. The tests pair it with framebuffer name 0, both
// for binding and as the second argument when deleting a framebuffer.
const GLContextHandle kAnyOwnerResources = reinterpret_cast<GLContextHandle>(~uintptr_t(0));

// A framebuffer with one colour renderbuffer of the given samples, cleared to a colour.
struct RenderbufferTarget
{
    // Held by reference, so the device behind it must outlive the target. The tests get this by
    // declaring targets after the device, because locals are destroyed in reverse order.
    GLInterfaceGLES& api;
    GLNameWithOwner fb;
    uint32_t rb;
    // Passing null for the colour skips the clear and leaves the contents undefined, so whatever
    // is read later must have come from a blit. The constructor returns with its own framebuffer
    // still bound for drawing; a caller that needs another binding has to set it afterwards.
    RenderbufferTarget(GLInterfaceGLES& a, int samples, int w, int h, const float color[4]) : api(a)
    {
        rb = api.CreateRenderbuffer(samples, 8, w, h);
        fb = api.GenFramebuffer();
        // Target index 0 is the draw binding and 1 the read binding, which is why the attachment
        // and the status check below use GL_DRAW_FRAMEBUFFER.
        api.BindFramebuffer(0, fb.name, fb.owner);
        api.gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), api.gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
        if (color != nullptr)
            api.ClearTargets(GL_COLOR_BUFFER_BIT, color, false, 0, 1.0f);
    }
    ~RenderbufferTarget()
    {
        // The framebuffer goes first, so the renderbuffer is no longer attached to anything when
        // its own name is deleted.
        api.DeleteFramebuffer(fb, {0, kAnyOwnerResources});
        api.DeleteRenderbuffer(rb);
    }
};
}

using namespace glresourcetest;

TEST(GLInterfaceGLESResources, TextureStorageLevelsAndParameters)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    GraphicsCapsGLES& caps = d->GetWritableCaps();
    // Both capabilities are asserted, not skipped over: a context without texture storage or ASTC
    // fails the test here, before any level count is compared.
    ASSERT_TRUE(caps.hasTextureStorage);
    ASSERT_TRUE(caps.hasASTC);

    // ASTC 4x4 (record 130), 256 x 256 with 9 mips: 7 levels are at least one block.
    uint32_t tex = api.CreateTexture(GL_TEXTURE_2D, 130, 9, 1, 256, 256, 1);
    GLint immutableLevels = 0, maxLevel = 0;
    api.BindTextureOnUnit(0, tex, GL_TEXTURE_2D);
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &immutableLevels);
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    // Level 6 is 256 >> 6 = 4 texels wide, exactly one block, so levels 0 to 6 are usable. With a
    // max-level parameter the storage keeps all 9 levels and the parameter limits sampling to the
    // first 7; without it only 7 are allocated. The last usable level is 6 either way.
    EXPECT_EQ(caps.hasTextureMaxLevel ? 9 : 7, immutableLevels);
    EXPECT_EQ(6, maxLevel);
    api.DeleteTextureName(tex);

    // Storage that exists already is left alone: no parameter, no allocation.
    uint32_t rgba = api.CreateTexture(GL_TEXTURE_2D, 8, 1, 1, 4, 4, 1);
    {
        CallCounterGLES counter(api.gl);
        EXPECT_EQ(1, api.CreateTextureStorage(rgba, GL_TEXTURE_2D, 8, 1, 1, 4, 4, 1));
        EXPECT_EQ(0u, counter.Count("glTexParameteri"));
        EXPECT_EQ(0u, counter.Count("glTexStorage2D"));
        // The single query is the only cost of finding out that storage exists; the two zero
        // counts above show that nothing is written.
        EXPECT_EQ(1u, counter.Count("glGetTexParameteriv"));
    }

    // Upload a level and a region, then read them back through a framebuffer.
    std::vector<uint8_t> red(4 * 4 * 4), blue(2 * 2 * 4);
    // The vectors start zeroed, so setting two bytes of each four-byte texel is enough for opaque
    // red here and opaque blue below.
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = 255, red[i + 3] = 255;
    for (size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = 255, blue[i + 3] = 255;
    api.UploadTextureLevel(rgba, GL_TEXTURE_2D, 0, 8, 0, 4, 4, 1, red.size(), red.data());
    // The region starts at (2, 2) and is 2 x 2, so it covers the far corner of the 4 x 4 level and
    // leaves texel (0, 0) red.
    api.UploadTextureRegion(rgba, GL_TEXTURE_2D, 8, 0, 2, 2, 0, 2, 2, 1, blue.size(), blue.data());
    GLNameWithOwner fb = api.GenFramebuffer();
    // Index 1 binds for reading, which is where glReadPixels takes its pixels from.
    api.BindFramebuffer(1, fb.name, fb.owner);
    api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rgba, 0);
    uint8_t px[4 * 4 * 4] = {};
    api.gl.glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(px, px + 4));
    // Texel (3, 3) starts at byte (3 * 4 + 3) * 4 = 60. Rows are 16 bytes long, so the default
    // pack alignment of 4 adds no padding to this sum.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(px + (3 * 4 + 3) * 4, px + (3 * 4 + 3) * 4 + 4));
    api.DeleteFramebuffer(fb, {0, kAnyOwnerResources});

    // Deleting a texture bound on units 3 and 7 rebinds 0 on both and returns to the active unit.
    api.BindTextureOnUnit(3, rgba, GL_TEXTURE_2D);
    api.BindTextureOnUnit(7, rgba, GL_TEXTURE_2D);
    // Unit 5 is neither of the two units holding the texture, so a deletion that forgot to switch
    // back would show in the final check of the active unit.
    api.SetActiveTextureUnit(5);
    {
        CallCounterGLES counter(api.gl);
        counter.SetRecording(true);
        api.DeleteTextureName(rgba);
        // Read as three steps: select and unbind the first unit, select and unbind the second,
        // then reselect the old unit and delete. Comparing the whole list also proves that no
        // other unit is touched.
        EXPECT_EQ((std::vector<std::string>{"glActiveTexture", "glBindTexture", "glActiveTexture", "glBindTexture", "glActiveTexture",
                                            "glDeleteTextures"}),
                  counter.GetLogNames());
    }
    // The caller's variable is overwritten, so the old name can't be used by accident. GL may hand
    // a deleted name out again, which is also why the tracked bindings must drop to 0.
    EXPECT_EQ(0xFFFFFFFFu, rgba);
    EXPECT_EQ(0u, api.GetBoundTexture(3));
    EXPECT_EQ(0u, api.GetBoundTexture(7));
    EXPECT_EQ(5, api.GetActiveTextureUnit());
    EXPECT_TRUE(d->CheckErrors("storage"));
}

TEST(GLInterfaceGLESResources, CopiesSamplingAndSamplers)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    ASSERT_TRUE(d->GetCaps().hasCopyImage);
    // Three mips of an 8 x 8 array measure 8, 4 and 2 texels, so the copy below has to shrink its
    // 8 x 8 extent for each level to stay inside the image.
    uint32_t a = api.CreateTexture(GL_TEXTURE_2D_ARRAY, 8, 3, 1, 8, 8, 2);
    uint32_t b = api.CreateTexture(GL_TEXTURE_2D_ARRAY, 8, 3, 1, 8, 8, 2);
    {
        CallCounterGLES counter(api.gl);
        api.CopyImageRegions(a, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 0, b, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 0, 2, 3, 8, 8, 1);
        EXPECT_EQ(6u, counter.Count("glCopyImageSubData")) << "two layers times three levels";
    }
    EXPECT_TRUE(d->CheckErrors("copies")) << "sizes halve per level and never reach 0";

    // Trilinear without mips minifies linearly; mirror-once becomes mirror without support.
    d->GetWritableCaps().hasMirrorOnce = false;
    // The sampler and swizzle calls below take a target and no texture name, so they act on what
    // is bound here, as do the parameter queries.
    api.BindTextureOnUnit(0, a, GL_TEXTURE_2D_ARRAY);
    // Filter 2 is trilinear and the first two wrap codes, 3 and 1, are mirror-once and clamp. The
    // mip flag starts false and is switched on for the second round.
    GLSamplingDesc desc{2, 3, 1, 0, 0, 0.0f, false, 2};
    api.ApplySamplerToTexture(GL_TEXTURE_2D_ARRAY, desc, 2);
    GLint minFilter = 0, wrapS = 0, wrapT = 0;
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, &minFilter);
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, &wrapS);
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, &wrapT);
    // A new texture has GL_NEAREST_MIPMAP_LINEAR and GL_REPEAT as its defaults, so none of these
    // three values can pass by being left untouched.
    EXPECT_EQ(GL_LINEAR, minFilter);
    EXPECT_EQ(GL_MIRRORED_REPEAT, wrapS);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapT);
    desc.hasMips = true;
    desc.compareMode = 0;
    api.ApplySamplerToTexture(GL_TEXTURE_2D_ARRAY, desc, 2);
    GLint compare = 0;
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, &minFilter);
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, minFilter);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, compare);
    // Codes 0 to 3 are red, green, blue and alpha, so this order reverses the channels and red
    // reads alpha.
    api.SetTextureSwizzle(GL_TEXTURE_2D_ARRAY, 3, 2, 1, 0);
    GLint swizzleR = 0;
    api.gl.glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_R, &swizzleR);
    EXPECT_EQ(GL_ALPHA, swizzleR);
    // Descriptor swizzles also name the constants: 4 zero, 5 one.
    api.SetTextureSwizzle(GL_TEXTURE_2D_ARRAY, 4, 5, 0, 5);
    GLint swizzle[4] = {};
    const GLenum swizzleNames[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        api.gl.glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, swizzleNames[i], &swizzle[i]);
    EXPECT_EQ(GL_ZERO, swizzle[0]);
    EXPECT_EQ(GL_ONE, swizzle[1]);
    EXPECT_EQ(GL_RED, swizzle[2]);
    EXPECT_EQ(GL_ONE, swizzle[3]);

    // Sampler objects: filter 5 is the trilinear mip variant; binds are cached per unit.
    uint32_t sampler = api.CreateSamplerObject(5, 0, 2, 1, 0);
    GLint samplerMin = 0, samplerWrapT = 0;
    api.gl.glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &samplerMin);
    api.gl.glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_T, &samplerWrapT);
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, samplerMin);
    EXPECT_EQ(GL_MIRRORED_REPEAT, samplerWrapT);
    {
        CallCounterGLES counter(api.gl);
        api.BindSamplerObject(4, sampler);
        api.BindSamplerObject(4, sampler);
        EXPECT_EQ(1u, counter.Count("glBindSampler"));
    }
    // Unit 4 goes back to sampler 0 before the deletion, so the per-unit cache doesn't hold a name
    // that GL may reuse.
    api.BindSamplerObject(4, 0);
    api.DeleteSamplerObject(sampler);
    EXPECT_EQ(0xFFFFFFFFu, sampler);
    api.GenerateMipmaps(b, GL_TEXTURE_2D_ARRAY);
    api.DeleteTextureName(a);
    api.DeleteTextureName(b);
    EXPECT_TRUE(d->CheckErrors("sampling"));
}

TEST(GLInterfaceGLESResources, BlitsResolveScaleAndRestoreBindings)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    const float green[4] = {0, 1, 0, 1};
    RenderbufferTarget msaa(api, 4, 16, 16, green);
    RenderbufferTarget resolve(api, 1, 16, 16, nullptr);
    RenderbufferTarget half(api, 1, 8, 8, nullptr);
    RenderbufferTarget same(api, 1, 16, 16, nullptr);
    // Each constructor left its own framebuffer bound for drawing. Both bindings are set to a
    // known state before they are recorded, so the comparison after the blit has something
    // definite to match.
    api.BindFramebuffer(0, 0, kAnyOwnerResources);
    api.BindFramebuffer(1, 0, kAnyOwnerResources);
    const GLNameWithOwner drawBefore = api.GetFramebufferBinding(0);
    const GLNameWithOwner readBefore = api.GetFramebufferBinding(1);

    CallCounterGLES counter(api.gl);
    // A multisampled source scaled without scaled resolves: resolve first, then scale.
    const int origin[2] = {0, 0}, full[2] = {16, 16}, small[2] = {8, 8};
    // The first blit resolves 16 x 16 samples into the intermediate target at equal size, the
    // second scales that down to 8 x 8. Index 3 selects a read buffer explicitly, which accounts
    // for the two glReadBuffer calls checked below.
    api.BlitFramebuffer(msaa.fb, 3, half.fb, resolve.fb, origin, full, origin, small, 0);
    EXPECT_EQ(2u, counter.Count("glBlitFramebuffer"));
    EXPECT_EQ(2u, counter.Count("glReadBuffer")) << "set for the blit, put back after";
    EXPECT_TRUE(api.GetFramebufferBinding(0) == drawBefore);
    EXPECT_TRUE(api.GetFramebufferBinding(1) == readBefore);
    EXPECT_TRUE(d->CheckErrors("scaled resolve")) << "a one-step scaled resolve is an error on ES";

    // Equal sizes: one blit. Read-buffer index 1 reads the read buffer but neither sets nor restores it.
    counter.Reset();
    api.BlitFramebufferSameSize(msaa.fb, 1, same.fb, 16, 16, 0);
    EXPECT_EQ(1u, counter.Count("glBlitFramebuffer"));
    EXPECT_EQ(0u, counter.Count("glReadBuffer"));
    EXPECT_TRUE(d->CheckErrors("resolve"));

    // Pixel (3, 3) lies inside both the 8 x 8 and the 16 x 16 target. Both are single-sampled, as
    // glReadPixels requires, and neither was cleared, so green can only have arrived through the
    // blits.
    for (RenderbufferTarget* t : {&half, &same})
    {
        api.BindFramebuffer(1, t->fb.name, t->fb.owner);
        uint8_t px[4] = {};
        api.gl.glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(px, px + 4));
    }
    api.BindFramebuffer(1, 0, kAnyOwnerResources);

    // Renderbuffers: one sample uses plain storage; the binding is left at 0.
    counter.Reset();
    uint32_t rb = api.CreateRenderbuffer(1, 92, 4, 4);
    EXPECT_EQ(1u, counter.Count("glRenderbufferStorage"));
    EXPECT_EQ(0u, counter.Count("glRenderbufferStorageMultisample"));
    EXPECT_EQ(0, api.GetInteger(GL_RENDERBUFFER_BINDING));
    api.DeleteRenderbuffer(rb);
    EXPECT_EQ(0xFFFFFFFFu, rb);

    // ES levels with one draw buffer still call glDrawBuffers.
    counter.Reset();
    // ES has no glDrawBuffer, only the array form, and accepts GL_BACK just for the default
    // framebuffer; the draw binding was put at 0 earlier for this.
    const uint32_t back = GL_BACK;
    api.SetDrawBuffers(1, &back);
    EXPECT_EQ(1u, counter.Count("glDrawBuffers"));
    const GLFramebufferBits bits = api.GetFramebufferBits();
    EXPECT_EQ(8, bits.red);
    EXPECT_EQ(8, bits.alpha);
    EXPECT_EQ(24, bits.depth);
    EXPECT_EQ(8, bits.stencil);
    EXPECT_TRUE(d->CheckErrors("renderbuffers"));
}

TEST(GLInterfaceGLESResources, ProgramChecksWithoutADriverLog)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    // A null GL answers neither a status nor a log length: the check fails with no log to show.
    counter.SetForwarding(false);
    uint32_t shader = 12345;
    uint32_t program = 54321;
    {
        LogCapture log;
        EXPECT_FALSE(api.CheckCompileStatus(shader, 77));
        EXPECT_FALSE(api.CheckLinkStatus(program));
        // The 77 given to the compile check must come back as the log entry's instance ID; the
        // link check takes no such number.
        log.Expect(kLogTypeError, "GLSL compilation failed, no infolog provided").InstanceID(77);
        log.Expect(kLogTypeError, "-------- GLSL link failed, no info log provided.");
    }
    counter.SetForwarding(true);
    // A failed check deletes the object itself, once, and overwrites the caller's name, so callers
    // must not delete it again.
    EXPECT_EQ(0xFFFFFFFFu, shader);
    EXPECT_EQ(0xFFFFFFFFu, program);
    EXPECT_EQ(1u, counter.Count("glDeleteShader"));
    EXPECT_EQ(1u, counter.Count("glDeleteProgram"));
}
