// Rules of the OpenGL ES device that sit next to a neighbouring case: limits exactly at and one
// past them, sampler wrap bits, per-target viewports, invalidation names of the default
// framebuffer, what a reset or a context switch makes the device send again, framebuffer owners
// in the bind cache, unsigned uniforms, the sampler units of instancing variants and the
// comparison limit of the uniform cache. Checked by the GL state and the pixels on llvmpipe.

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
// The texture bound on a unit, read from GL (the active unit is put back).
GLint RulesBoundTextureGLES(GfxDeviceGLES& d, int unit)
{
    // Asks GL itself and not the device's records, so a bind the device wrongly skipped would
    // show. The query answers for the active unit, hence the switch to the wanted one first.
    const GLESEntryPoints& gl = d.GetApi().gl;
    GLint active = 0, name = 0;
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    gl.glActiveTexture(static_cast<GLenum>(active));
    return name;
}

// The sampler object bound on a unit, found the same way as the texture above; 0 means that no
// sampler object is bound and the texture's own parameters apply.
GLint RulesBoundSamplerGLES(GfxDeviceGLES& d, int unit)
{
    const GLESEntryPoints& gl = d.GetApi().gl;
    GLint active = 0, sampler = 0;
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    gl.glActiveTexture(static_cast<GLenum>(active));
    return sampler;
}

// A full-screen program with the given fragment declarations and colour expression.
std::string RulesFullScreenProgramGLES(const std::string& decl, const std::string& colour)
{
    // One oversized triangle covers the target without a vertex buffer: ids 0, 1, 2 give (-1, -1),
    // (3, -1), (-1, 3). Draws with this program therefore use three vertices. The text holds both
    // stages, split by the VERTEX and FRAGMENT defines.
    return "#version 300 es\n"
           "#ifdef VERTEX\nvoid main() {\n"
           "    vec2 q = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
           "    gl_Position = vec4(q, 0.0, 1.0);\n}\n#endif\n"
           "#ifdef FRAGMENT\n" + decl + "\nout highp vec4 c;\nvoid main() { c = " + colour + "; }\n#endif\n";
}

// Position of a uniform in the program's value parameters, or -1 when the program has none of that
// name. The matrix test uses the same position to index the uniform cache, so the two lists must
// keep the same order.
int RulesEntryOfGLES(const GlslGpuProgramGLES& p, const char* name)
{
    const std::vector<GpuValueParam>& list = p.GetParameters().GetValueParams();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nameId == PropertyNameToID(name))
            return static_cast<int>(i);
    return -1;
}

// A 1 x 1 RGBA8 texture of one colour.
TextureID RulesSolidTextureGLES(GfxDeviceGLES& d, uint8_t r, uint8_t g, uint8_t b)
{
    const TextureID t = CreateTextureID();
    const uint8_t texel[4] = {r, g, b, 255};
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. The caller
    // owns the returned id and has to delete the texture and free the id.
    EXPECT_TRUE(d.UploadTextureGLES(t, texel, sizeof(texel), 1, 1, kGraphicsFormatRGBA8, 1));
    GfxTextureSamplingParams nearest{};
    d.SetTextureParams(t, nearest);
    return t;
}

// The attachments a glInvalidateFramebuffer call names, read while the caller's list is live.
struct RulesInvalidationLogGLES
{
    // One inner list per call, in the order of the calls, with the names in the order they were
    // passed.
    std::vector<std::vector<GLenum>> lists;
    void Attach(CallCounterGLES& counter)
    {
        const int index = FindGLESEntryIndex("glInvalidateFramebuffer");
        // The lambda keeps a pointer to this log, so the log must stay alive for as long as GL
        // calls are made under the counter.
        counter.SetObserver([this, index](const LoggedCallGLES& call) {
            if (call.index != index)
                return;
            // Arguments count from zero: 1 is the number of attachments and 2 the array. The names
            // are copied, since the caller may reuse its array once the call returns.
            const GLenum* names = static_cast<const GLenum*>(call.Ptr(2));
            lists.emplace_back(names, names + call.Int(1));
        });
    }
};
}

// ---------------------------------------------------------------------------------------------
// Limits at and one past

// The last unit below the caps' limit binds; the limit itself is refused with the error and no
// GL call. Lowered caps move the limit with them (the state cache has 64 entries).
TEST(GfxDeviceGLESRules, TextureUnitsBindBelowTheLimitAndAreRefusedAtIt)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(32, d->GetCaps().maxTextureUnits) << "llvmpipe's combined units, clamped";
    const TextureID t = RulesSolidTextureGLES(*d, 1, 2, 3);
    const uint32_t name = d->GetTextureRecord(t)->name;
    struct Case
    {
        int limit, unit;
        bool binds;
    };
    // In the last row unit 8 would still fit the 32 units asserted above; it is refused because
    // the limit is read from the caps, not from a constant.
    const Case cases[] = {{32, 31, true}, {32, 32, false}, {8, 7, true}, {8, 8, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", unit " + std::to_string(c.unit));
        d->GetWritableCaps().maxTextureUnits = c.limit;
        // Forgets the recorded bindings, so that the one glBindTexture expected below cannot be
        // left out as a repeat of an earlier case.
        d->GetTextureUnits().Invalidate();
        LogCapture log;
        CallCounterGLES counter(d->GetApi().gl);
        BindTextureUnitState(*d, d->GetTextureUnits(), name, GL_TEXTURE_2D, c.unit, -1);
        if (c.binds)
        {
            EXPECT_EQ(1u, counter.Count("glBindTexture"));
            EXPECT_EQ(0u, log.Count());
            EXPECT_EQ(static_cast<GLint>(name), RulesBoundTextureGLES(*d, c.unit));
            // A count and not an index: binding unit 31 makes it 32.
            EXPECT_EQ(c.unit + 1, d->GetTextureUnits().unitsInUse);
        }
        else
        {
            log.Expect(kLogTypeError, "OpenGL Error: Invalid texture unit!");
            // Counts calls of every kind, so a refused unit must not even switch the active
            // texture. The binding is not read back here, since the helper would make GL calls of
            // its own.
            EXPECT_EQ(0u, counter.Total());
        }
        log.Verify();
        // Leave the unit empty for the next case.
        if (c.binds)
            BindTextureUnitState(*d, d->GetTextureUnits(), 0, GL_TEXTURE_2D, c.unit, -1);
    }
    // The real limit is put back before the texture is deleted and the errors are checked.
    d->GetWritableCaps().maxTextureUnits = 32;
    d->DeleteTexture(t);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("units at the limit"));
}

// 32 samplers fit 32 units; the 33rd makes the program unsupported, though it links.
TEST(GfxDeviceGLESRules, ThirtyThreeSamplersExceedThirtyTwoUnits)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(32, d->GetCaps().maxTextureUnits);
    struct Case
    {
        int samplers;
        const char* name;
        bool supported;
    };
    const Case cases[] = {{32, "Test/RulesThirtyTwo", true}, {33, "Test/RulesThirtyThree", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(ManySamplersProgram(c.samplers, "_RulesTex"), c.name));
        ASSERT_NE(p, nullptr);
        EXPECT_NE(0u, p->GetProgram()) << "it links either way";
        // The parameters still list the 33 samplers: the refusal marks the program and does not
        // shorten its reflection.
        EXPECT_EQ(static_cast<size_t>(c.samplers), p->GetParameters().GetTextureParams().size());
        EXPECT_EQ(c.supported, p->IsSupported());
        const std::string warning = std::string("Warning: Shader '") + c.name + "' exceeds the number of texture image units, marking as unsupported.\n";
        // The inner comparison gives 1 when the console holds exactly this warning and nothing
        // else, which must be so for 33 samplers and not for 32.
        EXPECT_EQ(c.supported ? 0u : 1u, log.ConsoleText() == warning ? 1u : 0u) << log.ConsoleText();
    }
}

// A mip at or past the surface's mip count attaches the last mip; the last mip itself and the
// one before it attach as asked. Without render-to-mip support any mip but 0 warns and uses 0.
TEST(GfxDeviceGLESRules, FramebufferMipsPastTheLastOneAttachTheLastOne)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasRenderToMipmap);
    const GLESEntryPoints& gl = d->GetApi().gl;
    struct Case
    {
        int mip;
        bool renderToMip;
        int attachedLevel;
    };
    // 8 x 8 with mips: levels 0 to 3.
    const Case cases[] = {{2, true, 2}, {3, true, 3}, {4, true, 3}, {9, true, 3}, {1, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mip " + std::to_string(c.mip) + (c.renderToMip ? "" : " without render-to-mip"));
        // Set before the surface is made and bound, so the whole case runs under the same
        // capability; the last row turns it off and asks for mip 1.
        d->GetWritableCaps().hasRenderToMipmap = c.renderToMip;
        const TextureID texture = CreateTextureID();
        RenderSurfaceBase* rt = d->CreateRenderColorSurface(texture, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, kSurfaceCreateMipmap);
        ASSERT_NE(rt, nullptr);
        // The mip flag gives 8, 4, 2 and 1, so level 3 is the last one and requests for 4 or 9
        // must end there.
        ASSERT_EQ(4, d->GetTextureRecord(texture)->mipCount);
        LogCapture log;
        d->SetRenderTargets(OneTarget(rt, nullptr, c.mip));
        // Drawn into before the query, because the clear needs the attachment in place; what is
        // then read is the framebuffer the device really used.
        d->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        // Starts at -1, which is no mip level, so a query that writes nothing fails the
        // comparison.
        GLint level = -1;
        gl.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        EXPECT_EQ(c.attachedLevel, level);
        // Texel (0, 0) exists at every level, even in the 1 x 1 level 3. Reading it shows that the
        // clear went where the attachment query says.
        EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), ReadTexel(*d, texture, c.attachedLevel, 0, 0, 0)) << "the clear reached that level";
        if (c.renderToMip)
        {
            EXPECT_EQ(0u, log.Count());
        }
        else
            log.Expect(kLogTypeWarning, "Warning: Rendering to mipmap levels other than zero is not supported on this device");
        log.Verify();
        // The surface is left before it is destroyed, so that no bound framebuffer still refers to
        // it.
        d->SetBackBufferTarget();
        d->DestroyRenderSurface(rt);
        FreeTextureID(texture);
    }
    d->GetWritableCaps().hasRenderToMipmap = true;
    EXPECT_TRUE(d->CheckErrors("mip clamp"));
}

// ---------------------------------------------------------------------------------------------
// State

// A sampler key's bits 2-3 are the U wrap mode and 4-5 the V wrap mode, bits 0-1 the filter:
// each distinct pair gets its own sampler object with exactly those modes. Keys of 512 and
// above bind no sampler.
TEST(GfxDeviceGLESRules, SamplerKeysKeepTheUAndVWrapModesApart)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCompute) << "sampler objects come with compute-capable devices";
    const GLESEntryPoints& gl = d->GetApi().gl;
    const TextureID t = RulesSolidTextureGLES(*d, 9, 9, 9);
    const uint32_t name = d->GetTextureRecord(t)->name;
    struct Case
    {
        int filter, wrapU, wrapV;
        GLint glWrapS, glWrapT, glMin;
    };
    // The rows come as mirrored pairs: clamp and repeat are swapped between the first two. With
    // the U and V bits mixed up, GL would report the modes the wrong way round.
    const Case cases[] = {
        {0, 1, 0, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_NEAREST},
        {0, 0, 1, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_NEAREST},
        {1, 2, 1, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR},
        {1, 1, 2, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_LINEAR},
    };
    std::vector<GLint> samplers;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("U " + std::to_string(c.wrapU) + " V " + std::to_string(c.wrapV));
        // Packs the key as the sampler code unpacks it: filter 1, U 2, V 1 gives 1 + 8 + 16 = 25,
        // while filter 1, U 1, V 2 gives 1 + 4 + 32 = 37.
        const int key = c.filter | (c.wrapU << 2) | (c.wrapV << 4);
        BindTextureUnitState(*d, d->GetTextureUnits(), name, GL_TEXTURE_2D, 2, key);
        const GLint sampler = RulesBoundSamplerGLES(*d, 2);
        ASSERT_NE(0, sampler);
        GLint s = 0, tt = 0, mn = 0;
        gl.glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_WRAP_S, &s);
        gl.glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_WRAP_T, &tt);
        gl.glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_MIN_FILTER, &mn);
        EXPECT_EQ(c.glWrapS, s);
        EXPECT_EQ(c.glWrapT, tt);
        EXPECT_EQ(c.glMin, mn);
        // The cache is indexed by the key itself, so the object bound on the unit must be the one
        // stored in that slot.
        EXPECT_EQ(static_cast<uint32_t>(sampler), d->GetTextureUnits().samplerObjects[key]);
        samplers.push_back(sampler);
    }
    // Compares each pair once. Two keys sharing an object would make the later one's wrap modes
    // overwrite the earlier one's.
    for (size_t i = 0; i < samplers.size(); ++i)
        for (size_t j = i + 1; j < samplers.size(); ++j)
            EXPECT_NE(samplers[i], samplers[j]) << "keys " << i << " and " << j;
    // The last cached key and the first one past the table.
    BindTextureUnitState(*d, d->GetTextureUnits(), name, GL_TEXTURE_2D, 2, 511);
    EXPECT_NE(0, RulesBoundSamplerGLES(*d, 2));
    // The unit holds the sampler of key 511 at this point, so reading 0 afterwards proves that it
    // was unbound and not merely left alone.
    BindTextureUnitState(*d, d->GetTextureUnits(), name, GL_TEXTURE_2D, 2, 512);
    EXPECT_EQ(0, RulesBoundSamplerGLES(*d, 2));
    d->DeleteTexture(t);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("sampler keys"));
}

// Two targets of equal height and different widths, one after the other: the second draw
// covers its whole target in either order (its viewport is sent, not taken for the first's).
TEST(GfxDeviceGLESRules, TargetsOfEqualHeightButOtherWidthsGetTheirOwnViewport)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> solid(d->CreateGpuProgram(SolidFullscreenProgramText(), "Test/RulesSolid"));
    ASSERT_TRUE(solid->IsSupported());
    const GLESEntryPoints& gl = d->GetApi().gl;
    struct Case
    {
        int firstWidth, secondWidth;
    };
    // The last row differs by a single column, so a comparison of sizes that is only roughly right
    // would still be caught.
    const Case cases[] = {{4, 8}, {8, 4}, {7, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.firstWidth) + " then " + std::to_string(c.secondWidth));
        const TextureID ta = CreateTextureID(), tb = CreateTextureID();
        RenderSurfaceBase* a = d->CreateRenderColorSurface(ta, c.firstWidth, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
        RenderSurfaceBase* b = d->CreateRenderColorSurface(tb, c.secondWidth, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        SetOpaqueDepthState(*d);
        d->SetDepthState(d->CreateDepthState(GfxDepthState{0, 8}));
        SetFloat4(*d, "_Depth", 0, 0, 0, 0);
        // The same clear and draw go to both targets, so that the width is what separates the
        // second round from the first.
        for (RenderSurfaceBase* target : {a, b})
        {
            d->SetRenderTargets(OneTarget(target));
            d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            SetFloat4(*d, "_Color", 0, 1, 0, 1);
            d->SetShaders(solid.get());
            d->DrawProcedural(0, 3, 1);
        }
        GLint viewport[4] = {};
        gl.glGetIntegerv(GL_VIEWPORT, viewport);
        // This catches the wide-then-narrow order: an 8-wide viewport kept on a 4-wide target
        // would still fill columns 0 to 3, and the pixels alone would pass.
        EXPECT_EQ(c.secondWidth, viewport[2]);
        EXPECT_EQ(4, viewport[3]);
        // This catches the other order: with a 4-wide viewport kept for the 8-wide target, columns
        // 4 to 7 would stay black.
        for (int x = 0; x < c.secondWidth; ++x)
            EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), ReadTexel(*d, tb, 0, 0, x, 3)) << "column " << x;
        d->SetBackBufferTarget();
        d->DestroyRenderSurface(a);
        d->DestroyRenderSurface(b);
        FreeTextureID(ta);
        FreeTextureID(tb);
    }
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("viewports"));
}

// Attachments whose contents are not needed after the pass are invalidated when the target is
// left: the default framebuffer by buffer names (GL_COLOR, GL_DEPTH, GL_STENCIL), a render
// texture by attachment points.
TEST(GfxDeviceGLESRules, TheDefaultFramebufferIsInvalidatedByBufferNames)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasInvalidateFramebuffer);
    const TextureID c0 = CreateTextureID(), c1 = CreateTextureID(), z = CreateTextureID();
    RenderSurfaceBase* colour0 = d->CreateRenderColorSurface(c0, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* colour1 = d->CreateRenderColorSurface(c1, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(z, 4, 4, 1, 1, 2, 2, 0);
    ASSERT_NE(colour0, nullptr);
    ASSERT_NE(colour1, nullptr);
    ASSERT_NE(depth, nullptr);
    ContextFramebuffersGLES* records = d->GetContextFramebuffers();
    ASSERT_NE(records, nullptr);

    // Uses the depth surface from the current context's records, so that colour and depth both
    // belong to the default framebuffer.
    RenderTargetSetup backBuffer = OneTarget(d->GetBackBufferColor(), records->backBufferDepth);
    RenderTargetSetup texture = OneTarget(colour0, depth);
    // A second colour target shows that the list names each colour attachment, not just the first.
    texture.color[1] = colour1;
    texture.colorCount = 2;
    struct Case
    {
        const char* what;
        RenderTargetSetup setup;
        bool colourNotNeeded, depthNotNeeded;
        std::vector<GLenum> expected;
    };
    // The lists are compared as vectors, so the order counts too: colours first, then depth, then
    // stencil. Depth brings stencil along in both kinds of target.
    const Case cases[] = {
        {"back buffer, colour", backBuffer, true, false, {GL_COLOR}},
        {"back buffer, depth", backBuffer, false, true, {GL_DEPTH, GL_STENCIL}},
        {"back buffer, both", backBuffer, true, true, {GL_COLOR, GL_DEPTH, GL_STENCIL}},
        {"render texture, colours", texture, true, false, {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}},
        {"render texture, all", texture, true, true, {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}},
    };
    const TextureID other = CreateTextureID();
    // A third target that is in neither setup, so that switching to it leaves the one under test.
    RenderSurfaceBase* elsewhere = d->CreateRenderColorSurface(other, 2, 2, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A copy, because the store actions are written per case while the table is const and its
        // rows share two setups.
        RenderTargetSetup s = c.setup;
        for (int i = 0; i < s.colorCount; ++i)
            s.colorStoreAction[i] = c.colourNotNeeded ? kStoreActionDontCare : kStoreActionStore;
        s.depthStoreAction = c.depthNotNeeded ? kStoreActionDontCare : kStoreActionStore;
        s.flags = 0x10;
        d->SetRenderTargets(s);
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Created after the target was bound and cleared, so the log holds what leaving the target
        // causes and nothing from entering it.
        CallCounterGLES counter(d->GetApi().gl);
        RulesInvalidationLogGLES invalidations;
        invalidations.Attach(counter);
        d->SetRenderTargets(OneTarget(elsewhere));
        // Exactly one call per switch. It is fatal when it fails, because the next line reads the
        // first list.
        ASSERT_EQ(1u, invalidations.lists.size());
        EXPECT_EQ(c.expected, invalidations.lists[0]);
        // Use the other target, so that the next case's setup is a change.
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(elsewhere);
    d->DestroyRenderSurface(colour0);
    d->DestroyRenderSurface(colour1);
    d->DestroyRenderSurface(depth);
    for (TextureID t : {c0, c1, z, other})
        FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("invalidation names"));
}

namespace
{
// Builds the stencil state anew on each call, so a caller that repeats it gives the device equal
// contents and not a saved handle. The tests check whether such a repeat reaches GL.
void RulesSetStencilGLES(GfxDeviceGLES& d, int ref)
{
    GfxStencilState desc{};
    desc.stencilEnable = 1;
    desc.readMask = 0x0F;
    // The two masks differ from each other and from GL's initial all-ones masks, so swapped or
    // unsent masks show up in the readback.
    desc.writeMask = 0x3C;
    desc.stencilFuncFront = desc.stencilFuncBack = 3;       // equal
    desc.stencilPassOpFront = desc.stencilPassOpBack = 2;   // replace
    d.SetStencilState(d.CreateStencilState(desc), ref);
}

// Checks GL's own stencil values against what RulesSetStencilGLES describes. A target with stencil
// bits must be bound, or the reference cannot be read back as given.
void RulesExpectStencilGLES(GfxDeviceGLES& d, int ref)
{
    const GLESEntryPoints& gl = d.GetApi().gl;
    // The reference starts at -1, so a failed query is not taken for a valid value.
    GLint func = 0, value = -1, mask = 0, write = 0, pass = 0, backFunc = 0;
    gl.glGetIntegerv(GL_STENCIL_FUNC, &func);
    gl.glGetIntegerv(GL_STENCIL_BACK_FUNC, &backFunc);
    gl.glGetIntegerv(GL_STENCIL_REF, &value);
    gl.glGetIntegerv(GL_STENCIL_VALUE_MASK, &mask);
    gl.glGetIntegerv(GL_STENCIL_WRITEMASK, &write);
    gl.glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &pass);
    EXPECT_EQ(GL_TRUE, gl.glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GL_EQUAL, func);
    EXPECT_EQ(GL_EQUAL, backFunc);
    EXPECT_EQ(ref, value);
    EXPECT_EQ(0x0F, mask);
    EXPECT_EQ(0x3C, write);
    EXPECT_EQ(GL_REPLACE, pass);
}
}

// After GL state was reset behind the device (a plug-in event) or the device moved to another
// context, the same stencil state and reference are sent again, and so is the viewport.
TEST(GfxDeviceGLESRules, StencilAndViewportAreSentAgainAfterAResetOrAContextSwitch)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    zplatform::EGLContextGLES* first = d->GetContext();
    ASSERT_NE(first, nullptr);
    std::string error;
    // Shared, so the textures made in the first context can be used in the second. Framebuffer
    // objects are not shared between contexts, so the device needs others there.
    std::unique_ptr<zplatform::EGLContextGLES> second = first->CreateShared(&error);
    ASSERT_NE(second, nullptr) << error;
    const GLESEntryPoints& gl = d->GetApi().gl;
    const TextureID texture = CreateTextureID(), stencilId = CreateTextureID();
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(texture, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    // With a stencil part: GL answers the reference clamped to the stencil bits.
    RenderSurfaceBase* depthStencil = d->CreateRenderDepthSurface(stencilId, 8, 8, 1, 1, 2, 2, 0);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depthStencil, nullptr);
    const RenderTargetSetup target = OneTarget(colour, depthStencil);
    // Four different numbers, so mixed-up components of the viewport cannot pass.
    const RectInt rect = {1, 2, 5, 3};

    enum Kind { kPluginReset, kInvalidateState, kOtherContext };
    struct Case
    {
        const char* what;
        Kind kind;
    };
    const Case cases[] = {{"plug-in event", kPluginReset}, {"state invalidation", kInvalidateState}, {"other context", kOtherContext}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every round starts from the same target, viewport and stencil state, checked in GL once
        // before the disturbance and once after it.
        d->SetRenderTargets(target);
        d->SetViewport(rect);
        RulesSetStencilGLES(*d, 5);
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        RulesExpectStencilGLES(*d, 5);
        switch (c.kind)
        {
            case kPluginReset:
                d->BeforePluginEvent();
                // The plug-in leaves its own state behind.
                gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, 0, 0xFF);
                // These values all differ from the ones set above, so a device that kept relying
                // on its records would leave an always-passing test and a 1 x 1 viewport in GL.
                gl.glStencilMask(0xFF);
                gl.glViewport(0, 0, 1, 1);
                d->AfterPluginEvent();
                break;
            case kInvalidateState:
                // The test alters no GL state in this case, so the values read back below could be
                // right without any resend; the call count is what shows that the records were
                // dropped.
                d->InvalidateState();
                break;
            case kOtherContext:
                // The context is made current first and then announced to the device, so that the
                // GL calls the device makes for it land in the right one.
                ASSERT_TRUE(second->MakeCurrent());
                d->SetActiveContext(second->GetNativeContext());
                // Target and viewport are given again for the second context; the stencil state is
                // left to the common steps after the switch.
                d->SetRenderTargets(target);
                d->SetViewport(rect);
                break;
        }
        CallCounterGLES counter(d->GetApi().gl);
        RulesSetStencilGLES(*d, 5);
        // One call for the front faces and one for the back. A remembered state would give 0,
        // since state and reference are the same as before.
        EXPECT_EQ(2u, counter.Count("glStencilFuncSeparate")) << "the record of the last stencil state was forgotten";
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        RulesExpectStencilGLES(*d, 5);
        GLint viewport[4] = {};
        gl.glGetIntegerv(GL_VIEWPORT, viewport);
        // For the plug-in case nobody sets the viewport again in this test, so the device itself
        // must have replaced the 1 x 1 one by now.
        EXPECT_EQ(rect.x, viewport[0]);
        EXPECT_EQ(rect.y, viewport[1]);
        EXPECT_EQ(rect.width, viewport[2]);
        EXPECT_EQ(rect.height, viewport[3]);
        if (c.kind == kOtherContext)
        {
            // The second context is moved off the shared textures before it is left. The next
            // case, and the destruction of the surfaces, then run in the first context.
            d->SetBackBufferTarget();
            d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            ASSERT_TRUE(first->MakeCurrent());
            d->SetActiveContext(first->GetNativeContext());
        }
    }
    // Replaces the test's stencil state with a zeroed one before the surfaces go, so that it does
    // not stay on the device.
    d->SetStencilState(d->CreateStencilState(GfxStencilState{}), 0);
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(colour);
    d->DestroyRenderSurface(depthStencil);
    FreeTextureID(texture);
    FreeTextureID(stencilId);
    EXPECT_TRUE(d->CheckErrors("reset and switch"));
}

// The interface's own stencil record: the same record and reference applied again after
// ResetState (which put GL's stencil to its defaults) reach GL again.
TEST(GfxDeviceGLESRules, TheInterfacesStencilRecordIsForgottenByResetState)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const TextureID c = CreateTextureID(), z = CreateTextureID();
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(c, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depthStencil = d->CreateRenderDepthSurface(z, 4, 4, 1, 1, 2, 2, 0);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depthStencil, nullptr);
    // Binds a framebuffer with stencil bits and clears it, so that reference 5 is not clamped when
    // it is read back.
    d->SetRenderTargets(OneTarget(colour, depthStencil));
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GLInterfaceGLES& api = d->GetApi();
    GfxStencilState desc{};
    desc.stencilEnable = 1;
    desc.readMask = 0x0F;
    desc.writeMask = 0x3C;
    desc.stencilFuncFront = desc.stencilFuncBack = 3;
    desc.stencilPassOpFront = desc.stencilPassOpBack = 2;
    GLStencilState record;
    // Translation fills the record once; from here on the test applies that same record, bypassing
    // the device's stencil state objects.
    api.TranslateStencilState(record, desc);
    api.ApplyStencilState(record, 5);
    RulesExpectStencilGLES(*d, 5);
    // Remembers the framebuffer in use, because the reset below takes its name.
    const GLNameWithOwner drawn = api.GetFramebufferBinding(0);
    {
        CallCounterGLES counter(api.gl);
        api.ApplyStencilState(record, 5);
        // Shows that the record does filter repeats. Without this, the two calls found after the
        // reset could simply mean that nothing is ever remembered.
        EXPECT_EQ(0u, counter.Count("glStencilFuncSeparate")) << "the same record and reference";
    }
    api.ResetState(drawn.name);
    CallCounterGLES counter(api.gl);
    api.ApplyStencilState(record, 5);
    EXPECT_EQ(2u, counter.Count("glStencilFuncSeparate"));
    // One call is enough for the write mask, since glStencilMask sets front and back together,
    // whereas the function is sent per face.
    EXPECT_EQ(1u, counter.Count("glStencilMask"));
    RulesExpectStencilGLES(*d, 5);
    // The device's caches follow GL again.
    d->InvalidateState();
    // The target is left before its surfaces are destroyed.
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(colour);
    d->DestroyRenderSurface(depthStencil);
    FreeTextureID(c);
    FreeTextureID(z);
    EXPECT_TRUE(d->CheckErrors("interface stencil record"));
}

// The framebuffer bind cache compares the owning context with the name: the same name of
// another context is a different framebuffer (bound as an invalid name), and coming back to
// this context's one binds it again. Name 0 is the same in every context.
TEST(GfxDeviceGLESRules, TheFramebufferBindCacheComparesTheOwner)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    const GLESEntryPoints& gl = api.gl;
    const GLContextHandle here = api.GetCurrentContext();
    // A handle unequal to the current context. The test passes it as an owner to compare and does
    // not make it current.
    const GLContextHandle elsewhere = reinterpret_cast<GLContextHandle>(static_cast<uintptr_t>(0x5A5A0));
    // The binding the device had, put back at the end so that its framebuffer is bound again.
    const GLNameWithOwner saved = api.GetFramebufferBinding(0);
    const GLNameWithOwner fb = api.GenFramebuffer();
    ASSERT_EQ(here, fb.owner);
    struct Case
    {
        const char* what;
        uint32_t firstName;
        GLContextHandle firstOwner;
        uint32_t secondName;
        GLContextHandle secondOwner;
        uint64_t calls;        // glBindFramebuffer calls of the second bind
        uint64_t boundName;    // what the second call binds
    };
    // In the rows with 0 calls the last column is not looked at, since no call was logged to
    // compare it with.
    const Case cases[] = {
        {"same name, same owner", fb.name, here, fb.name, here, 0, 0},
        {"same name, other owner", fb.name, here, fb.name, elsewhere, 1, 0xFFFFFFFFu},
        {"other owner, then this one", fb.name, elsewhere, fb.name, here, 1, fb.name},
        {"name 0 of two owners", 0, here, 0, elsewhere, 0, 0},
    };
    const int bindIndex = FindGLESEntryIndex("glBindFramebuffer");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        api.BindFramebuffer(0, saved.name == 0 ? fb.name : 0, here); // a known different start
        api.BindFramebuffer(0, c.firstName, c.firstOwner);
        // Starts after the first bind, so the second bind of the row is what gets counted and
        // logged.
        CallCounterGLES counter(d->GetApi().gl);
        // Must be switched on before the bind: the loop below reads the framebuffer name from the
        // logged arguments.
        counter.SetArgumentRecording(true);
        api.BindFramebuffer(0, c.secondName, c.secondOwner);
        EXPECT_EQ(c.calls, counter.Count("glBindFramebuffer"));
        for (const LoggedCallGLES& call : counter.GetArgumentLog())
            if (call.index == bindIndex)
            {
                // Argument 1 of glBindFramebuffer is the name, after the target.
                EXPECT_EQ(c.boundName, call.Uint(1));
            }
        const GLNameWithOwner cached = api.GetFramebufferBinding(0);
        // The cache keeps the name that was asked for: with the other owner it answers fb's name
        // although GL was given 0xFFFFFFFF.
        EXPECT_EQ(c.secondName, cached.name);
        // For name 0 the owner is not checked, because the cache treats the default framebuffers
        // of both owners as equal and may keep either.
        if (c.secondName != 0)
        {
            EXPECT_EQ(c.secondOwner, cached.owner);
        }
        // Binding a name that was not generated raises a GL error in OpenGL ES 3. It is drained
        // here, so that the final check reports errors from elsewhere.
        while (gl.glGetError() != GL_NO_ERROR)
        {
        }
    }
    api.BindFramebuffer(0, saved.name, saved.owner);
    // A copy, because fb is const. The saved framebuffer is bound again before this one is
    // deleted.
    GLNameWithOwner doomed = fb;
    api.DeleteFramebuffer(doomed, saved);
    EXPECT_TRUE(d->CheckErrors("owners"));
}

// Unsigned uniforms take the prepared floats truncated and go up through the unsigned calls;
// ints through the signed ones. Floats past the 32-bit range saturate: unsigned values reach past
// the signed range (3e9 stays 3e9), plain uniforms and block members alike.
TEST(GfxDeviceGLESRules, UnsignedUniformsGoUpThroughTheUnsignedCalls)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // The very large values are compared inside the shader as integers, because a float colour
    // could not tell them apart; the small ones are summed into red and can be read from the
    // pixel.
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(
        RulesFullScreenProgramGLES("uniform uint _RulesU;\nuniform uvec2 _RulesU2;\nuniform uvec3 _RulesU3;\nuniform uvec4 _RulesU4;\nuniform int _RulesI;\n"
                                   "uniform ivec2 _RulesI2;\n"
                                   "layout(std140) uniform RulesIntegerBlock { uint _RulesBU; int _RulesBI; uint _RulesBN; };",
                                   "vec4(float(_RulesU + _RulesU2.x + _RulesU3.z + _RulesU4.w) / 255.0, float(_RulesI) / 255.0, "
                                   "(_RulesU2.y == 4294967295u && _RulesU4.z == 3000000000u && _RulesI2.x == 2147483647 && _RulesI2.y < -2147483647 && "
                                   "_RulesBU == 3000000000u && _RulesBI < -2147483647 && _RulesBN == 0u) ? 1.0 : 0.5, 1.0)"),
        "Test/RulesUnsigned"));
    ASSERT_TRUE(p->IsSupported());
    const GpuProgramParameters& params = p->GetParameters();
    struct Case
    {
        const char* name;
        std::vector<float> given;
        std::vector<GLuint> expected;
        const char* call;
    };
    const Case cases[] = {
        {"_RulesU", {7.9f}, {7}, "glUniform1uiv"},
        {"_RulesU2", {3.2f, 5e9f, 0, 0}, {3, 0xFFFFFFFFu}, "glUniform2uiv"},
        {"_RulesU3", {1, 2, 5.5f, 0}, {1, 2, 5}, "glUniform3uiv"},
        {"_RulesU4", {9, 8, 3e9f, 100.99f}, {9, 8, 3000000000u, 100}, "glUniform4uiv"},
        {"_RulesI2", {3e9f, -5e9f, 0, 0}, {0x7FFFFFFFu, 0x80000000u}, "glUniform2iv"},
    };
    ValueSheetGLES sheet;
    for (const Case& c : cases)
    {
        // Stops at a uniform the program does not list, as a later count of 0 calls would not say
        // why.
        ASSERT_NE(-1, RulesEntryOfGLES(*p, c.name)) << c.name;
        sheet.Set(c.name, c.given);
    }
    // The type has to be recognised as unsigned when the program is reflected, since it decides
    // which conversion and which upload call are used.
    EXPECT_EQ(kGpuValueUInt, params.GetValueParams()[static_cast<size_t>(RulesEntryOfGLES(*p, "_RulesU4"))].type);
    sheet.Set("_RulesI", {3.9f});
    sheet.Set("_RulesBU", {3e9f});
    sheet.Set("_RulesBI", {-5e9f});
    // NaN has no integer value, and converting it directly is undefined in C++, so the result has
    // to be fixed: it must become 0.
    sheet.Set("_RulesBN", {std::nanf("")});
    std::vector<uint8_t> values;
    // First step of the path: the sheet's floats are converted into a byte buffer laid out by the
    // parameters. ApplyParameters then hands the buffer to the program, and PrepareDraw sends the
    // uniforms.
    params.PrepareValues(sheet, nullptr, values, 0, nullptr, nullptr);
    ASSERT_TRUE(p->ApplyParameters(*d, 3, params, values.data(), values.size(), false));
    CallCounterGLES counter(d->GetApi().gl);
    // Asks for the program to be bound again, so that PrepareDraw does its full work. The counter
    // already exists, so the uploads counted are made from here on and not by ApplyParameters.
    p->RequestBindAgain();
    p->PrepareDraw(4, params, 0);
    const GLESEntryPoints& gl = d->GetApi().gl;
    const uint32_t program = p->GetProgram();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1u, counter.Count(c.call));
        GLint got[4] = {};
        gl.glGetUniformiv(program, gl.glGetUniformLocation(program, c.name), got);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(c.expected[i], static_cast<GLuint>(got[i])) << "component " << i;
    }
    EXPECT_EQ(1u, counter.Count("glUniform1iv")) << "the int only";
    // Neither uvec3 nor uvec4 may go through the signed calls. The program has no signed vectors
    // of these sizes, so the count must be 0.
    EXPECT_EQ(0u, counter.Count("glUniform3iv") + counter.Count("glUniform4iv"));
    const std::vector<uint8_t>* block = d->GetConstantBufferBytes("RulesIntegerBlock");
    ASSERT_NE(block, nullptr);
    // Three 4-byte scalars in std140 lie at offsets 0, 4 and 8, which makes 12 bytes; the block
    // may be larger through padding.
    ASSERT_GE(block->size(), 12u);
    uint32_t words[3] = {};
    // Copied out, since reading a byte vector through an integer pointer would break the aliasing
    // rules.
    std::memcpy(words, block->data(), sizeof(words));
    EXPECT_EQ(3000000000u, words[0]);
    EXPECT_EQ(0x80000000u, words[1]);
    EXPECT_EQ(0u, words[2]) << "NaN";
    // The pixel: 7 + 3 + 5 + 100 in red, the int 3 in green, the shader's own checks in blue.
    d->SetShaders(p.get());
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    SetOpaqueDepthState(*d);
    d->SetDepthState(d->CreateDepthState(GfxDepthState{0, 8}));
    d->DrawProcedural(0, 3, 1);
    // Blue is 255 when the comparisons in the shader all hold; a single failed one gives 0.5,
    // about half of that.
    EXPECT_EQ((std::array<uint8_t, 4>{115, 3, 255, 255}), Pixel(*d, 1, 1));
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("unsigned uniforms"));
}

namespace
{
// Two samplers in the fragment stage and the instancing marker in the vertex stage: _RulesRed's
// red plus _RulesGreen's green.
const char* RulesInstancedSamplersProgramGLES()
{
    // The marker falls back to 1 when nothing defines it, so the text also compiles without
    // instancing. The instance term is multiplied by 0.0: the shader refers to gl_InstanceID and
    // the marker while the triangle stays in place, and the min keeps the index below the array
    // size.
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE\n"
           "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE 1\n"
           "#endif\n"
           "void main()\n"
           "{\n"
           "    vec2 q = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
           "    gl_Position = vec4(q, float(min(gl_InstanceID, ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE - 1)) * 0.0, 1.0);\n"
           "}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform lowp sampler2D _RulesRed;\n"
           "uniform lowp sampler2D _RulesGreen;\n"
           "out lowp vec4 c;\n"
           "void main() { c = vec4(texture(_RulesRed, vec2(0.5)).r, texture(_RulesGreen, vec2(0.5)).g, 0.0, 1.0); }\n"
           "#endif\n";
}
}

// An instancing variant reads each sampler from the unit the program's parameters give it,
// the units of variant 0.
TEST(GfxDeviceGLESRules, InstancingVariantsKeepTheSamplerUnitsOfVariantZero)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(RulesInstancedSamplersProgramGLES(), "Test/RulesInstancedSamplers"));
    ASSERT_TRUE(p->IsSupported());
    ASSERT_TRUE(p->HasInstancingMarker());
    const std::vector<GpuTextureParam>& textures = p->GetParameters().GetTextureParams();
    ASSERT_EQ(2u, textures.size());
    const TextureID red = RulesSolidTextureGLES(*d, 255, 0, 0), green = RulesSolidTextureGLES(*d, 0, 255, 0);
    // With equal units both samplers would read the same texture, and the comparison of the
    // variants' units would prove little.
    EXPECT_NE(textures[0].index, textures[1].index);
    d->SetGlobalTexture(PropertyNameToID("_RulesRed"), red);
    d->SetGlobalTexture(PropertyNameToID("_RulesGreen"), green);
    const GLESEntryPoints& gl = d->GetApi().gl;
    // One instance uses variant 0, two and three instances a variant each, which gives the three
    // variants counted at the end.
    for (int instances : {1, 2, 3})
    {
        SCOPED_TRACE(std::to_string(instances) + " instances");
        d->SetShaders(p.get());
        SetOpaqueDepthState(*d);
        d->SetDepthState(d->CreateDepthState(GfxDepthState{0, 8}));
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        d->DrawProcedural(0, 3, instances);
        // The array size follows the instance count of the last draw, with 0 for the plain
        // variant: 1 gives 0, 2 gives 2, 3 gives 3.
        EXPECT_EQ(instances > 1 ? instances : 0, p->GetInstancingArraySize());
        // Fetched after the draw in each round. Uniform values and locations belong to one GL
        // program, so a newly linked variant starts with its samplers on unit 0 until they are
        // set.
        const uint32_t program = p->GetProgram();
        for (const GpuTextureParam& t : textures)
        {
            // Two names are enough, as the size of the list was asserted to be 2.
            const char* name = t.nameId == PropertyNameToID("_RulesRed") ? "_RulesRed" : "_RulesGreen";
            GLint unit = -1;
            gl.glGetUniformiv(program, gl.glGetUniformLocation(program, name), &unit);
            EXPECT_EQ(t.index, unit) << name;
        }
        // Yellow needs both samplers right. With the units swapped, the red texture gives no green
        // and the green one no red, so the pixel would be black; with no draw it would stay blue.
        EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 0, 255}), Pixel(*d, 2, 2));
    }
    EXPECT_EQ(3, p->GetVariantCount());
    d->SetShaders(nullptr);
    for (TextureID t : {red, green})
    {
        d->DeleteTexture(t);
        FreeTextureID(t);
    }
    EXPECT_TRUE(d->CheckErrors("instancing samplers"));
}

// Values of up to 16 components are compared: an unchanged 4x4 matrix keeps its stamp and is
// not sent again, while a 17-float array counts as changed at every apply.
TEST(GfxDeviceGLESRules, AnUnchangedFourByFourMatrixIsNotSentAgain)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // The shader reads the last array element, so the linker keeps all 17. Both uniforms must
    // contribute to the colour or they could be removed as unused.
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(
        RulesFullScreenProgramGLES("uniform highp mat4 _RulesM;\nuniform highp float _RulesF[17];", "_RulesM[3] + vec4(_RulesF[16])"), "Test/RulesMatrix"));
    ASSERT_TRUE(p->IsSupported());
    const GpuProgramParameters& params = p->GetParameters();
    const int m = RulesEntryOfGLES(*p, "_RulesM"), f = RulesEntryOfGLES(*p, "_RulesF");
    ASSERT_NE(-1, m);
    ASSERT_NE(-1, f);
    ValueSheetGLES sheet;
    // Filled with 0.25, 0.5 and so on up to 4.0: all different, so a transposed matrix would show,
    // and exact in binary, so the floats can be compared with EXPECT_EQ.
    std::vector<float> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[static_cast<size_t>(i)] = 0.25f * static_cast<float>(i + 1);
    sheet.Set("_RulesM", matrix);
    // One component past the limit for comparison. The values stay the same throughout the test,
    // so any new stamp comes from the missing comparison and not from a change.
    sheet.Set("_RulesF", std::vector<float>(17, 0.5f));
    std::vector<uint8_t> values;
    params.PrepareValues(sheet, nullptr, values, 0, nullptr, nullptr);
    const UniformValueCache& cache = p->GetUniformCache();
    // The first argument is the stamp. It rises through the test, 7, 9, 11 for applying and 8, 10,
    // 12 for drawing, so each entry shows which apply last changed it.
    ASSERT_TRUE(p->ApplyParameters(*d, 7, params, values.data(), values.size(), false));
    CallCounterGLES counter(d->GetApi().gl);
    p->RequestBindAgain();
    p->PrepareDraw(8, params, 0);
    EXPECT_EQ(1u, counter.Count("glUniformMatrix4fv"));
    EXPECT_EQ(1u, counter.Count("glUniform1fv"));
    const GLESEntryPoints& gl = d->GetApi().gl;
    float sent[16] = {};
    // Reads the matrix back in GL's column order; it must match the given order, element by
    // element.
    gl.glGetUniformfv(p->GetProgram(), gl.glGetUniformLocation(p->GetProgram(), "_RulesM"), sent);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[static_cast<size_t>(i)], sent[i]) << "element " << i;

    // The same values again.
    ASSERT_TRUE(p->ApplyParameters(*d, 9, params, values.data(), values.size(), false));
    // The apply with stamp 9 found equal values and kept the 7 of the first one. The parameter's
    // position also selects its cache entry.
    EXPECT_EQ(7u, cache.entries[static_cast<size_t>(m)].stamp) << "16 components are compared";
    EXPECT_EQ(9u, cache.entries[static_cast<size_t>(f)].stamp) << "17 are not";
    counter.Reset();
    // The previous draw had number 8: the matrix stamp 7 is older and the array stamp 9 newer, so
    // the array goes up again and the matrix does not.
    p->PrepareDraw(10, params, 0);
    EXPECT_EQ(0u, counter.Count("glUniformMatrix4fv"));
    EXPECT_EQ(1u, counter.Count("glUniform1fv"));

    // One element changed: the matrix goes up.
    matrix[15] = -1.0f;
    sheet.Set("_RulesM", matrix);
    // Emptied so that the changed sheet is prepared into a fresh buffer, as it was the first time.
    values.clear();
    params.PrepareValues(sheet, nullptr, values, 0, nullptr, nullptr);
    ASSERT_TRUE(p->ApplyParameters(*d, 11, params, values.data(), values.size(), false));
    // One differing component out of 16 is enough for the whole matrix to take the new stamp.
    EXPECT_EQ(11u, cache.entries[static_cast<size_t>(m)].stamp);
    counter.Reset();
    p->PrepareDraw(12, params, 0);
    EXPECT_EQ(1u, counter.Count("glUniformMatrix4fv"));
    gl.glGetUniformfv(p->GetProgram(), gl.glGetUniformLocation(p->GetProgram(), "_RulesM"), sent);
    // The element that changed is the last one, so a comparison that stopped before component 16
    // would have missed it.
    EXPECT_EQ(-1.0f, sent[15]);
    EXPECT_TRUE(d->CheckErrors("matrix cache"));
}
