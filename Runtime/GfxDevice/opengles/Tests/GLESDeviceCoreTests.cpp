/*
 * Exercises the base of the device on a live driver: capabilities and entry points, clears, cached
 * GL state, error reporting, back buffer resizing and the GPU record shared with the engine.
 * Results are checked from two sides, by reading pixels back and by counting the GL calls made
 * through the device's entry-point table. A call counter is reset after setup wherever an exact
 * count matters. The capability numbers are those of one software driver, so another driver would
 * need its own table.
 */
#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <algorithm>
#include <cstring>

using namespace glestest;

namespace
{
// One row of expected capabilities for one feature level. Rows are filled by position, so the
// order of the fields here must match the order of the values in the table below.
struct CapsRowGLES
{
    int level;
    bool samplers, compute, textureBuffer, copyImage, vao, drawIndirect, baseVertex, blit;
    int maxVertexAttribs, maxTextureUnits, maxSamples, maxMRTs, maxUniformBindings, maxSSBOBindings;
    bool etc2, astc, cubeArray, stereoSinglePass;
};

// llvmpipe (Mesa 22, OpenGL ES 3.2) as this back end sees it at each level.
const CapsRowGLES kLLVMPipeCaps[] = {
    // The driver advertises image copies, base-vertex draws and draw buffers to ES 2 contexts too.
    {1, false, false, false, true, false, false, true, false, 15, 32, 1, 8, 0, 0, false, true, false, false},
    {2, true, false, false, true, false, false, true, true, 15, 32, 4, 8, 64, 0, true, true, false, false},
    {4, true, true, true, true, true, true, true, true, 15, 32, 4, 8, 64, 24, true, true, true, false},
};

// Every caps flag that makes the back end call an optional entry point, with those entry points.
struct CapsSlotRuleGLES
{
    // The flag's text is for failure messages only; the member pointer is what reads the flag, so
    // one loop can check all the rules against any caps object.
    const char* flag;
    bool GraphicsCapsGLES::*member;
    std::vector<const char*> slots;
};
const std::vector<CapsSlotRuleGLES>& CapsSlotRules()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid. A
    // new caps flag that guards an optional call needs a row here, or the check of entry points
    // does not cover it.
    static const std::vector<CapsSlotRuleGLES> rules = {
        {"hasSamplerObjects", &GraphicsCapsGLES::hasSamplerObjects, {"glGenSamplers", "glBindSampler", "glSamplerParameteri"}},
        {"hasTextureStorage", &GraphicsCapsGLES::hasTextureStorage, {"glTexStorage2D"}},
        {"hasMapBufferRange", &GraphicsCapsGLES::hasMapBufferRange, {"glMapBufferRange", "glFlushMappedBufferRange", "glUnmapBuffer"}},
        {"hasCopyBuffer", &GraphicsCapsGLES::hasCopyBuffer, {"glCopyBufferSubData"}},
        {"hasFenceSync", &GraphicsCapsGLES::hasFenceSync, {"glFenceSync", "glClientWaitSync", "glDeleteSync"}},
        {"hasInvalidateFramebuffer", &GraphicsCapsGLES::hasInvalidateFramebuffer, {"glInvalidateFramebuffer"}},
        {"hasBlitFramebuffer", &GraphicsCapsGLES::hasBlitFramebuffer, {"glBlitFramebuffer"}},
        {"hasMultisample", &GraphicsCapsGLES::hasMultisample, {"glRenderbufferStorageMultisample"}},
        {"hasDrawBuffers", &GraphicsCapsGLES::hasDrawBuffers, {"glDrawBuffers"}},
        {"hasDrawElementsBaseVertex", &GraphicsCapsGLES::hasDrawElementsBaseVertex, {"glDrawElementsBaseVertex", "glDrawElementsInstancedBaseVertex"}},
        {"hasInstancing", &GraphicsCapsGLES::hasInstancing, {"glDrawArraysInstanced", "glDrawElementsInstanced", "glVertexAttribDivisor"}},
        {"hasVertexArrayObject", &GraphicsCapsGLES::hasVertexArrayObject, {"glGenVertexArrays", "glBindVertexArray", "glDeleteVertexArrays"}},
        {"hasUniformBuffers", &GraphicsCapsGLES::hasUniformBuffers, {"glBindBufferBase", "glUniformBlockBinding"}},
        {"hasTransformFeedback", &GraphicsCapsGLES::hasTransformFeedback, {"glBeginTransformFeedback", "glTransformFeedbackVaryings", "glEndTransformFeedback"}},
        {"hasCompute", &GraphicsCapsGLES::hasCompute, {"glDispatchCompute", "glMemoryBarrier"}},
        {"hasRandomWrite", &GraphicsCapsGLES::hasRandomWrite, {"glBindImageTexture"}},
        {"hasDrawIndirect", &GraphicsCapsGLES::hasDrawIndirect, {"glDrawArraysIndirect", "glDrawElementsIndirect"}},
        {"hasTextureBuffer", &GraphicsCapsGLES::hasTextureBuffer, {"glTexBuffer"}},
        {"hasCopyImage", &GraphicsCapsGLES::hasCopyImage, {"glCopyImageSubData"}},
        {"hasDebugLabel", &GraphicsCapsGLES::hasDebugLabel, {"glLabelObjectEXT", "glGetObjectLabelEXT"}},
        {"hasDebugKHR", &GraphicsCapsGLES::hasDebugKHR, {"glObjectLabel", "glDebugMessageCallback"}},
        {"hasTimerQuery", &GraphicsCapsGLES::hasTimerQuery, {"glGetQueryObjectui64vEXT", "glQueryCounterEXT"}},
        {"hasAdvancedBlend", &GraphicsCapsGLES::hasAdvancedBlend, {"glBlendBarrier"}},
        {"hasTessellation", &GraphicsCapsGLES::hasTessellation, {"glPatchParameteri"}},
        {"hasTextureStorageMultisample", &GraphicsCapsGLES::hasTextureStorageMultisample, {"glTexStorage2DMultisample"}},
        {"hasDisjointTimerQuery", &GraphicsCapsGLES::hasDisjointTimerQuery, {"glGenQueries", "glBeginQuery", "glGetQueryObjectui64vEXT"}},
        {"hasProgramBinary", &GraphicsCapsGLES::hasProgramBinary, {"glGetProgramBinary", "glProgramBinary"}},
        {"hasCubeArray", &GraphicsCapsGLES::hasCubeArray, {"glTexStorage3D", "glFramebufferTextureLayer"}},
        {"hasETC2", &GraphicsCapsGLES::hasETC2, {"glCompressedTexSubImage2D", "glCompressedTexSubImage3D"}},
        {"hasASTC", &GraphicsCapsGLES::hasASTC, {"glCompressedTexSubImage2D", "glCompressedTexSubImage3D"}},
    };
    return rules;
}
}

// Creates a fresh device for each level, since the limits and flags depend on the level as well as
// on the driver: the same driver gives 1 sample at level 1 and 4 samples at level 2.
TEST(GfxDeviceGLESCaps, LevelsOneTwoAndFourMatchTheDriverTable)
{
    for (const CapsRowGLES& row : kLLVMPipeCaps)
    {
        // Adds the level to each failure message inside the loop, which would otherwise not say
        // which row failed.
        SCOPED_TRACE(row.level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(row.level, 16, 16);
        ASSERT_NE(d, nullptr);
        const GraphicsCapsGLES& c = d->GetCaps();
        EXPECT_EQ(row.level, c.level);
        // The level must be exactly the one asked for; a device that fell back to a lower one
        // would be compared with the wrong row.
        EXPECT_EQ(row.level, d->GetLevel());
        EXPECT_TRUE(c.isLLVMPipe) << c.rendererString;
        EXPECT_EQ(row.samplers, c.hasSamplerObjects);
        EXPECT_EQ(row.compute, c.hasCompute);
        EXPECT_EQ(row.textureBuffer, c.hasTextureBuffer);
        EXPECT_EQ(row.copyImage, c.hasCopyImage);
        EXPECT_EQ(row.vao, c.hasVertexArrayObject);
        EXPECT_EQ(row.drawIndirect, c.hasDrawIndirect);
        EXPECT_EQ(row.baseVertex, c.hasDrawElementsBaseVertex);
        EXPECT_EQ(row.blit, c.hasBlitFramebuffer);
        EXPECT_EQ(row.maxVertexAttribs, c.maxVertexAttribs);
        EXPECT_EQ(row.maxTextureUnits, c.maxTextureUnits);
        EXPECT_EQ(row.maxSamples, c.maxSamples);
        EXPECT_EQ(row.maxMRTs, c.maxMRTs);
        EXPECT_EQ(row.maxUniformBindings, c.maxUniformBufferBindings);
        EXPECT_EQ(row.maxSSBOBindings, c.maxShaderStorageBufferBindings);
        // Level 1 is an ES 2 context, and the higher levels in the table report major version 3.
        EXPECT_EQ(row.level == 1 ? 2 : 3, c.glMajorVersion);
        EXPECT_EQ(row.etc2, c.hasETC2);
        EXPECT_EQ(row.astc, c.hasASTC);
        EXPECT_EQ(row.cubeArray, c.hasCubeArray);
        EXPECT_EQ(row.stereoSinglePass, c.singlePassStereoMode != 0);
        // Every flag that leads to a call has its entry point.
        for (const CapsSlotRuleGLES& rule : CapsSlotRules())
        {
            // The rule runs one way only: a set flag needs its entry points, but a filled slot
            // beside a clear flag is no error, as a driver may export functions the back end has
            // chosen not to use.
            if (!(c.*rule.member))
                continue;
            for (const char* slot : rule.slots)
                EXPECT_NE(nullptr, d->GetApi().gl.Slot(FindGLESEntryIndex(slot))) << rule.flag << " needs " << slot;
        }
        EXPECT_TRUE(d->CheckErrors("caps"));
    }
}

// Loads two separate tables, one told that no extension is present and one told that all are, and
// compares them. The difference between the two shows which slots depend on an extension.
TEST(GfxDeviceGLESCaps, SuffixedNamesAreLookedUpOnlyForAdvertisedExtensions)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLESEntryPoints none, all;
    // Loading still succeeds without a single extension, because the required functions all have
    // core names.
    ASSERT_TRUE(LoadGLESEntryPoints(none, [](void*, const char*) { return false; }, nullptr));
    ASSERT_TRUE(LoadGLESEntryPoints(all, [](void*, const char*) { return true; }, nullptr));
    // The slots from kGLESFirstExtensionEntry up to the count are those with no core name, so they
    // must stay null here. This depends on the entries being kept in that order.
    for (int i = kGLESFirstExtensionEntry; i < kGLESEntryCount; ++i)
        EXPECT_EQ(nullptr, none.Slot(i)) << GetGLESEntryName(i) << " was looked up without its extension";
    // EGL answers something for any name, so an advertised extension fills its slots.
    EXPECT_NE(nullptr, all.glGetObjectLabelEXT);
    // Core names come from the library whatever the extensions say.
    EXPECT_NE(nullptr, none.glClear);
    EXPECT_NE(nullptr, none.glDispatchCompute);
    EXPECT_EQ(none.glDrawElementsBaseVertex, all.glDrawElementsBaseVertex) << "a filled core slot is never replaced";
    // Every fallback row names a real slot and an extension.
    size_t rows = 0;
    const GLESFallbackEntry* table = GetGLESFallbackTable(&rows);
    for (size_t i = 0; i < rows; ++i)
    {
        EXPECT_GE(table[i].slot, 0);
        // A row without an extension is an unsuffixed (core or desktop) name, looked up in the library.
        if (table[i].extension == nullptr)
        {
            // With no suffix to add, the row's name must be the slot's own name, letter for
            // letter.
            EXPECT_STREQ(table[i].name, GetGLESEntryName(table[i].slot));
        }
        else
        {
            EXPECT_EQ(0, std::strncmp(table[i].extension, "GL_", 3)) << table[i].name;
        }
        // Discarding is the ES 2.0 name of invalidation: the one row whose name differs from its slot's.
        if (std::strcmp(table[i].name, "glDiscardFramebufferEXT") != 0 || table[i].slot != kGLESEntry_glInvalidateFramebuffer)
        {
            // Compares only as many characters as the slot's name has, so an extension suffix is
            // allowed after it: glDrawElementsBaseVertexEXT would pass for
            // glDrawElementsBaseVertex. A row pointing at the wrong slot fails.
            EXPECT_EQ(0, std::strncmp(table[i].name, GetGLESEntryName(table[i].slot), std::strlen(GetGLESEntryName(table[i].slot))))
                << table[i].name << " fills " << GetGLESEntryName(table[i].slot);
        }
    }
}

// Clears the pbuffer, then a separate render target, then goes back, to show that each keeps its
// own contents and that a clear reaches every corner.
TEST(GfxDeviceGLESClear, ExactClearReadsBackFromPbufferAndFramebuffer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 64, 32);
    ASSERT_NE(d, nullptr);
    // The components were picked to land on whole bytes: 0.2 x 255 = 51, 0.6 x 255 = 153, and 1.0
    // and 0.0 give 255 and 0. No rounding is involved, so the comparison can be exact.
    d->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.6f, 1.0f, 0.0f), 1.0f, 0);
    std::vector<uint8_t> all = ReadAll(*d, 64, 32);
    for (size_t i = 0; i < all.size(); i += 4)
        ASSERT_TRUE(all[i] == 51 && all[i + 1] == 153 && all[i + 2] == 255 && all[i + 3] == 0) << "pixel " << i / 4;

    // A colour write mask left by a state object does not limit a clear.
    GfxBlendState noColor{};
    for (GfxRenderTargetBlendState& rt : noColor.renderTargets)
        rt = {1, 0, 1, 0, 0, 0, 0, 0};
    // This state is still set when the render target is cleared below. If the clear left the mask
    // in force, the pixels read there would not be the clear colour.
    d->SetBlendState(d->CreateBlendState(noColor));

    const TextureID tex = CreateTextureID();
    RenderSurfaceBase* color = d->CreateRenderColorSurface(tex, 16, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(0, 16, 8, 1, 1, 2, 2, 0);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    d->SetRenderTargets(setup);
    d->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1.0f, 0.0f, 0.4f, 1.0f), 1.0f, 0);
    // (15, 7) is the last pixel of the 16x8 target and (0, 0) the first, so a clear cut short by
    // an old viewport or scissor would show. The 102 is 0.4 x 255.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 102, 255}), Pixel(*d, 15, 7));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 102, 255}), Pixel(*d, 0, 0));

    // Back on the pbuffer its own contents are still there.
    RenderTargetSetup back{};
    back.color[0] = d->GetBackBufferColor();
    back.colorCount = 1;
    d->SetRenderTargets(back);
    EXPECT_EQ((std::array<uint8_t, 4>{51, 153, 255, 0}), Pixel(*d, 63, 31));
    EXPECT_TRUE(d->CheckErrors("clear"));
    // The surfaces go only after the back buffer has been set again, so neither is a current
    // target when it is destroyed.
    d->DestroyRenderSurface(color);
    d->DestroyRenderSurface(depth);
    FreeTextureID(tex);
}

// Pins down the order of the calls a full reset makes, then checks when the cached state may skip
// a call. Changing the order in ResetState means changing the expected list here with it.
TEST(GfxDeviceGLESCalls, ResetStateOrderAndTheCachingRule)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    CallCounterGLES counter(api.gl);
    // Recording keeps the names in call order; the counts alone could not show which call came
    // first.
    counter.SetRecording(true);
    api.ResetState(0);
    const std::vector<std::string> log = counter.GetLogNames();
    const std::vector<std::string> head = {
        "glDisable", "glDisable", "glDisable", "glDisable", "glDisable", "glDisable", "glEnable", "glDepthMask",
        "glEnable", "glDepthFunc", "glColorMask", "glBlendFuncSeparate", "glBlendEquationSeparate",
        "glStencilFuncSeparate", "glStencilOpSeparate", "glStencilFuncSeparate", "glStencilOpSeparate",
        "glStencilMask", "glCullFace", "glEnable", "glFrontFace"}; // the face is chosen before culling is enabled
    // Stops the test if the log is shorter than the 21 expected names, since the range taken on
    // the next line would otherwise run past its end.
    ASSERT_GE(log.size(), head.size());
    EXPECT_EQ(head, std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(head.size())));
    // Every unit's sampler and texture is reset (caching off), the program before the textures,
    // framebuffers after the pixel-store defaults.
    EXPECT_EQ(32u, counter.Count("glBindSampler"));
    // One bind for each of the 32 texture units: with caching off during the reset, none is
    // skipped for seeming to be bound already.
    EXPECT_EQ(32u, counter.Count("glBindTexture"));
    EXPECT_EQ(3u, counter.Count("glPixelStorei"));
    // Gives the index of the first call with that name, or the length of the log if there is none.
    auto pos = [&log](const char* name) { return std::find(log.begin(), log.end(), name) - log.begin(); };
    EXPECT_LT(pos("glUseProgram"), pos("glBindTexture"));
    EXPECT_LT(pos("glPixelStorei"), pos("glBindFramebuffer"));
    EXPECT_TRUE(api.IsCaching());

    // Caching on: the second identical bind makes no call; off: both do.
    counter.Reset();
    GLuint tex = 0;
    api.gl.glGenTextures(1, &tex);
    api.BindTexture(3, tex, GL_TEXTURE_2D);
    api.BindTexture(3, tex, GL_TEXTURE_2D);
    // The first bind selects unit 3 and binds the texture; the second finds both already in place
    // and makes no call.
    EXPECT_EQ(1u, counter.Count("glBindTexture"));
    EXPECT_EQ(1u, counter.Count("glActiveTexture"));
    api.SetCaching(false);
    api.BindTexture(3, tex, GL_TEXTURE_2D);
    api.BindTexture(3, tex, GL_TEXTURE_2D);
    // The count was not reset, so this is the one call from before plus two with caching off.
    EXPECT_EQ(3u, counter.Count("glBindTexture"));
    api.SetCaching(true);

    // The framebuffer cache is always on: draw 0 when 0 is bound makes no call.
    counter.Reset();
    api.BindFramebuffer(0, 0, api.GetCurrentContext());
    EXPECT_EQ(0u, counter.Count("glBindFramebuffer"));
    // A framebuffer name of another context is never bound as itself.
    GLNameWithOwner fb = api.GenFramebuffer();
    // Only the address of this variable matters: it differs from the current context, so the
    // framebuffer appears to belong to another one.
    int foreign = 0;
    api.BindFramebuffer(0, fb.name, &foreign);
    EXPECT_NE(static_cast<int>(fb.name), api.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    // Takes a GL error off the queue, should the foreign bind have left one, so that it does not
    // turn up in a later check.
    api.gl.glGetError();
    // Framebuffer 0 is bound again before fb is deleted, and the deletion names the current
    // context as the place to return to.
    api.BindFramebuffer(0, 0, api.GetCurrentContext());
    api.DeleteFramebuffer(fb, {0, api.GetCurrentContext()});
    // Deleting overwrites the caller's name with this value, so the old one cannot be used again
    // by mistake. Zero would not do as a marker, as it names the default framebuffer.
    EXPECT_EQ(0xFFFFFFFFu, fb.name);
    api.gl.glDeleteTextures(1, &tex);
    // The texture was deleted by a direct GL call, which the cache does not notice. GL may hand
    // out the same name again, and a stale entry would then make the cache skip a bind that is
    // needed.
    api.UnbindTextureEverywhere(tex);
    // Mask 0 clears nothing and calls nothing.
    counter.Reset();
    const float c[4] = {0, 0, 0, 0};
    api.ClearTargets(0, c, true, 0, 1.0f);
    api.Submit(2);
    // Total is used here without leaving anything out, so not even an error check may be made.
    EXPECT_EQ(0u, counter.Total());
}

// Checks that equal descriptions give the same state object, that setting it twice costs nothing,
// and that framebuffers are shared between equal sets of targets.
TEST(GfxDeviceGLESCalls, StateObjectsAndFramebuffersAreDeduplicated)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    CallCounterGLES counter(d->GetApi().gl);

    GfxDepthState less{1, 2};
    const DeviceDepthState* a = d->CreateDepthState(less);
    // Pointer equality is what makes the cheap comparison in SetDepthState possible.
    EXPECT_EQ(a, d->CreateDepthState(less));
    d->SetDepthState(a);
    // Error checks are left out of the count, so that it holds only the calls that set state.
    const uint64_t first = counter.TotalExcludingErrorChecks();
    EXPECT_GT(first, 0u);
    counter.Reset();
    d->SetDepthState(a);
    EXPECT_EQ(0u, counter.Total()) << "the same state object is not applied again";
    // Differs from the first state in the second field alone, so just one GL call should be needed
    // to move from one to the other.
    GfxDepthState lequal{1, 4};
    d->SetDepthState(d->CreateDepthState(lequal));
    EXPECT_EQ(1u, counter.TotalExcludingErrorChecks()) << "only the depth function differs";
    EXPECT_EQ(1u, counter.Count("glDepthFunc"));

    // One framebuffer per distinct set of targets, made once.
    const TextureID t1 = CreateTextureID(), t2 = CreateTextureID();
    RenderSurfaceBase* s1 = d->CreateRenderColorSurface(t1, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* s2 = d->CreateRenderColorSurface(t2, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderTargetSetup a1{}, a2{};
    a1.color[0] = s1;
    a1.colorCount = 1;
    a2.color[0] = s2;
    a2.colorCount = 1;
    counter.Reset();
    d->SetRenderTargets(a1);
    d->SetRenderTargets(a2);
    d->SetRenderTargets(a1);
    d->SetRenderTargets(a1);
    // Four calls with two distinct sets of targets make two framebuffers; the third call finds the
    // first one again, and the fourth repeats the set already bound.
    EXPECT_EQ(2u, counter.Count("glGenFramebuffers"));
    EXPECT_EQ(2, d->GetFramebufferCacheSize());
    // Destroying a surface drops the framebuffers that used it.
    d->DestroyRenderSurface(s2);
    // Only the framebuffer that used s2 goes; the one for s1 stays. An entry that outlived its
    // surface could be matched by a later surface at the same address or with the same GL name.
    EXPECT_EQ(1, d->GetFramebufferCacheSize());
    EXPECT_EQ(1u, counter.Count("glDeleteFramebuffers"));
    // s1 is still the current target here, as a1 was set last, so this also covers destroying a
    // surface while it is in use.
    d->DestroyRenderSurface(s1);
    FreeTextureID(t1);
    FreeTextureID(t2);
    EXPECT_TRUE(d->CheckErrors("dedup"));
}

// Follows a GL error from the driver's queue to the log: the check reports it with the caller's
// text in front, returns false and leaves the queue empty. The same is then done with an error the
// driver raises itself.
TEST(GfxDeviceGLESErrors, InjectedErrorIsDrainedAndReported)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    CallCounterGLES counter(d->GetApi().gl);
    // Makes the check after the next glClear find an error although the call itself is valid, so
    // the outcome does not depend on the driver.
    ASSERT_TRUE(counter.InjectErrorAfter("glClear", GL_INVALID_ENUM));
    LogCapture log;
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_FALSE(d->CheckErrors("OPENGL NATIVE PLUG-IN ERROR"));
    log.Expect(kLogTypeAssert, "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range");
    EXPECT_TRUE(log.Verify());
    EXPECT_TRUE(d->CheckErrors("OPENGL NATIVE PLUG-IN ERROR")) << "the queue was drained";
    // A code without a text of its own gives a fixed string and not null, so it can go straight
    // into a message.
    EXPECT_STREQ("Unknown error", GetGLErrorText(0x0507));
    EXPECT_STREQ("GL_INVALID_VALUE: Numeric argument out of range", GetGLErrorText(0x0501));

    // Without forwarding the calls are counted but GL never sees them.
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // From here on calls are counted but not carried out, so the green clear leaves the red of the
    // one before.
    counter.SetForwarding(false);
    counter.Reset();
    d->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(1u, counter.Count("glClear"));
    // Forwarding must be back on before the pixel is read, because reading it is a GL call as
    // well.
    counter.SetForwarding(true);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 0, 0));

    // A real driver error (a bad enum) goes the same way, without a prefix the text is bare.
    d->GetApi().gl.glEnable(0x1234);
    EXPECT_FALSE(d->GetApi().CheckGLErrors(nullptr, __FILE__, __LINE__));
    EXPECT_TRUE(log.Contains(kLogTypeAssert, "GL_INVALID_ENUM: enum argument out of range"));
}

// Covers both kinds of back buffer, one without any EGL surface and one on a pbuffer, and resizes
// each. After a resize the last pixel is read, which exists only if the new size took effect.
TEST(GfxDeviceGLESClear, OffscreenBackBufferAndResizing)
{
    GfxDeviceGLESDesc desc;
    desc.level = kGLLevelES3;
    desc.width = 24;
    desc.height = 12;
    desc.offscreen = true;
    std::string error;
    std::unique_ptr<GfxDeviceGLES> d(GfxDeviceGLES::Create(desc, &error));
    ASSERT_NE(d, nullptr) << error;
    EXPECT_FALSE(d->GetContext()->HasSurface());
    // With no surface there is nothing behind framebuffer 0, so the device draws to a framebuffer
    // object of its own. Code that wants the back buffer must use this name and not a literal 0.
    EXPECT_NE(0u, d->GetDefaultFramebuffer());
    EXPECT_EQ(24, d->GetBackBufferColor()->width);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 23, 11));

    // A render target and back: the device's framebuffer is the back buffer again.
    const TextureID tex = CreateTextureID();
    RenderSurfaceBase* color = d->CreateRenderColorSurface(tex, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    d->SetRenderTargets(setup);
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_TRUE(d->ResizeBackBuffer(40, 30));
    // The resize came while the 4x4 target was set, and it makes the back buffer current again.
    // That is why the next clear goes there without another SetRenderTargets.
    EXPECT_EQ(d->GetBackBufferColor(), d->GetActiveRenderColorSurface(0));
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 39, 29));
    d->DestroyRenderSurface(color);
    FreeTextureID(tex);

    // The pbuffer form resizes its surface.
    std::unique_ptr<GfxDeviceGLES> p = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->ResizeBackBuffer(20, 10));
    EXPECT_EQ(20, p->GetContext()->GetWidth());
    p->Clear(kGfxClearColor, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 0, 255}), Pixel(*p, 19, 9));
    LogCapture log;
    // A width of 0 is refused with one error.
    EXPECT_FALSE(p->ResizeBackBuffer(0, 10));
    EXPECT_EQ(1u, log.Count(kLogTypeError));
}

// Tests the parser on plain strings, so it needs no device and can cover texts the driver at hand
// never gives.
TEST(GfxDeviceGLESCaps, VersionTextsSplitIntoTheDeviceAndDriverVersions)
{
    struct Case
    {
        const char* version;
        int es;
        const char* driver;
        const char* device;
    };
    // Only a text that starts with the separate words OpenGL and ES yields a major version and a
    // driver part, which is what follows the version number, or n/a if nothing does. Runs of
    // spaces are accepted and kept in the device text. A text that does not begin with the word
    // OpenGL gets it put in front: "2.1 Mesa 10.0" becomes "OpenGL 2.1 Mesa 10.0", and so does
    // "OpenGLES 3.0 X", where no space follows the word.
    const Case cases[] = {
        {"OpenGL ES 3.0 Vendor Driver 12.4 (build 7)", 3, "Vendor Driver 12.4 (build 7)", "OpenGL ES 3.0 Vendor Driver 12.4 (build 7)"},
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, "Mesa 22.3.6", "OpenGL ES 3.2 Mesa 22.3.6"},
        {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {"OpenGL  ES   3.1  Driver", 3, "Driver", "OpenGL  ES   3.1  Driver"},
        {"2.1 Mesa 10.0", 0, "n/a", "OpenGL 2.1 Mesa 10.0"},
        {"OpenGL 4.5 (Core Profile)", 0, "n/a", "OpenGL 4.5 (Core Profile)"},
        {"OpenGLES 3.0 X", 0, "n/a", "OpenGL OpenGLES 3.0 X"},
        {"", 0, "n/a", "OpenGL "},
    };
    for (const Case& c : cases)
    {
        // Starts at -1, a value no row expects, so the parser must write the 0 itself for texts
        // that are not OpenGL ES.
        int es = -1;
        std::string driver, device;
        ParseGLVersionString(c.version, &es, &driver, &device);
        EXPECT_EQ(c.es, es) << c.version;
        EXPECT_EQ(c.driver, driver) << c.version;
        EXPECT_EQ(c.device, device) << c.version;
    }
}

// What the engine reads about the GPU (the script layer's device name and version, the GPU
// check) comes from the shared record, which the device fills from the live driver and empties
// of its texts when it goes.
TEST(GfxDeviceGLESCaps, TheSharedRecordCarriesTheDriversTextsLevelAndLimits)
{
    GraphicsCaps& shared = GetGraphicsCaps();
    // The record is global, so its contents are copied here and put back at the end for whatever
    // runs later in the same process.
    const GraphicsCaps saved = shared;
    // Starting from defaults makes sure that the values found below were written by this device
    // and not left by an earlier one.
    shared = GraphicsCaps();
    {
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 16, 16);
        ASSERT_NE(d, nullptr);
        const GraphicsCapsGLES& c = d->GetCaps();
        const GLESEntryPoints& gl = d->GetApi().gl;
        EXPECT_EQ(std::string((const char*)gl.glGetString(GL_RENDERER)), shared.rendererString.c_str());
        EXPECT_EQ(std::string((const char*)gl.glGetString(GL_VENDOR)), shared.vendorString.c_str());
        const std::string version = (const char*)gl.glGetString(GL_VERSION);
        EXPECT_EQ(version, shared.versionString.c_str());
        EXPECT_FALSE(shared.rendererString.empty());
        // Must hold before the substr below, which drops that many characters from the front:
        // "OpenGL ES 3.2 Mesa 22.3.6" leaves "Mesa 22.3.6" as the driver's version.
        ASSERT_EQ(0u, version.rfind("OpenGL ES 3.2 ", 0)) << "llvmpipe's text: " << version;
        EXPECT_EQ(version, shared.deviceVersionString.c_str());
        EXPECT_EQ(version.substr(strlen("OpenGL ES 3.2 ")), shared.driverVersionString.c_str());
        EXPECT_EQ(kGfxRendererOpenGLES3x, shared.rendererId);
        EXPECT_EQ(kGLLevelES31AEP, shared.gles.featureLevel);
        // Major and minor come from the version the driver reports, 3.2, and not from the feature
        // level that was asked for.
        EXPECT_EQ(3, shared.driverVersionMajor);
        EXPECT_EQ(2, shared.driverVersionMinor);
        EXPECT_TRUE(shared.hasLinearRendering);
        EXPECT_EQ(c.hasCompute, shared.hasComputeShader);
        EXPECT_TRUE(shared.hasComputeShader);
        EXPECT_EQ(c.maxTextureSize, shared.maxTextureSize);
        EXPECT_GT(shared.maxTextureSize, 256) << "the driver's limit, not the default";
        EXPECT_EQ(c.maxCubemapSize, shared.maxCubemapSize);
        EXPECT_EQ(c.maxRenderbufferSize, shared.maxRenderbufferSize);
        EXPECT_EQ(c.maxTextureArraySlices, shared.maxTextureArraySlices);
        EXPECT_EQ(c.maxMRTs, shared.maxMRTs);
        EXPECT_EQ(c.maxTextureUnits, shared.maxTextureUnits);
        EXPECT_EQ(c.maxAnisotropy, shared.maxAnisotropy);
        // An ES 3.2 driver runs a linear-space player at this level.
        EXPECT_EQ("", std::string(GetGPURequirementError(shared, 1).c_str()));
    }
    // The device was destroyed at the end of the block above, so this looks at what its
    // destruction left in the record.
    EXPECT_TRUE(shared.rendererString.empty()) << "the device took its texts with it";
    EXPECT_TRUE(shared.deviceVersionString.empty());
    EXPECT_TRUE(shared.vendorString.empty());
    {
        // An ES 2.0 device reports its own renderer kind and level.
        std::unique_ptr<GfxDeviceGLES> es2 = MakeDevice(kGLLevelES2, 16, 16);
        ASSERT_NE(es2, nullptr);
        EXPECT_EQ(kGfxRendererOpenGLES20, shared.rendererId);
        EXPECT_EQ(kGLLevelES2, shared.gles.featureLevel);
        // On the same machine the version is now 2.0 and no longer 3.2, so the record must have
        // been filled again for this device. Values kept from the first one would show here.
        EXPECT_EQ(2, shared.driverVersionMajor);
        EXPECT_EQ(0, shared.driverVersionMinor);
        EXPECT_FALSE(shared.rendererString.empty());
    }
    // Comes after the second device is gone, as its destruction empties the texts and would
    // otherwise wipe the restored ones.
    shared = saved;
}
