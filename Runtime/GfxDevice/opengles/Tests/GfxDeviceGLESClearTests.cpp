// Clears on the OpenGL ES device: the current blend, depth and stencil states give way to their
// variants that write everything the clear touches, and those variants stay current; the GL mask
// carries the coverage bit where the driver has a coverage buffer.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <vector>

using namespace glestest;

namespace
{
struct ClearStatesGLES
{
    const BlendStateGLES* blend;
    const DepthStateGLES* depth;
    const StencilStateGLES* stencil;
};

// A red-only colour mask, no depth write and a stencil write mask of 0x0F: a clear made under them
// without the variants would leave green, depth and the high stencil bits untouched.
ClearStatesGLES SetRestrictiveStatesGLES(GfxDeviceGLES& d)
{
    GfxBlendState blend{};
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
        rt = {1, 0, 1, 0, 0, 0, 0x8, 0};
    GfxDepthState depth{0, 8};
    GfxStencilState stencil{1, 0xFF, 0x0F, 0, 8, 0, 0, 0, 8, 0, 0, 0};
    ClearStatesGLES s{static_cast<const BlendStateGLES*>(d.CreateBlendState(blend)), static_cast<const DepthStateGLES*>(d.CreateDepthState(depth)),
                      static_cast<const StencilStateGLES*>(d.CreateStencilState(stencil))};
    d.SetBlendState(s.blend);
    d.SetDepthState(s.depth);
    d.SetStencilState(s.stencil, 3);
    return s;
}

int GetIntegerGLES(GfxDeviceGLES& d, GLenum name)
{
    GLint v = -1;
    d.GetApi().gl.glGetIntegerv(name, &v);
    return v;
}

std::vector<GLbitfield> gClearMasksGLES;
decltype(GLESEntryPoints::glClear) gRealClearGLES = nullptr;

// Records the mask; GL here has no coverage buffer, so the bit is taken off before the real clear.
void GL_APIENTRY RecordClearGLES(GLbitfield mask)
{
    gClearMasksGLES.push_back(mask);
    gRealClearGLES(mask & ~GLbitfield(0x8000));
}
}

TEST(GfxDeviceGLESClear, ClearStatesAreTheWritingVariantsOfTheCurrentOnesAndStayCurrent)
{
    struct Case
    {
        uint32_t flags;
        bool colour, depth, stencil;
    };
    const Case cases[] = {{kGfxClearColor, true, false, false},
                          {kGfxClearDepth, false, true, false},
                          {kGfxClearStencil, false, false, true},
                          {kGfxClearAll, true, true, true}};
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_GT(GetIntegerGLES(*d, GL_STENCIL_BITS), 0);
    DeviceStateGLES& state = d->GetState();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clear flags " << c.flags);
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        const ClearStatesGLES before = SetRestrictiveStatesGLES(*d);
        d->Clear(c.flags, ColorRGBAf(0, 1, 0, 1), 0.25f, 0xA5);

        const BlendStateGLES* blendVariant = state.GetBlendStateWithWriteMask(before.blend, 0x0F);
        const DepthStateGLES* depthVariant = state.GetDepthStateWithWrite(before.depth, true);
        const StencilStateGLES* stencilVariant = state.GetStencilStateWithWriteMask(before.stencil, 0xFF);
        ASSERT_NE(blendVariant, before.blend);
        ASSERT_NE(depthVariant, before.depth);
        ASSERT_NE(stencilVariant, before.stencil);
        EXPECT_EQ(c.colour ? blendVariant : before.blend, state.blendState);
        EXPECT_EQ(c.depth ? depthVariant : before.depth, state.depthState);
        EXPECT_EQ(c.stencil ? stencilVariant : before.stencil, state.stencilState);
        EXPECT_EQ(3, state.stencilRef) << "the reference is kept";

        GLboolean colourMask[4] = {};
        d->GetApi().gl.glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        EXPECT_EQ(c.colour, colourMask[1] != 0) << "green written";
        EXPECT_EQ(1, colourMask[0]);
        GLboolean depthMask = 2;
        d->GetApi().gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(c.depth, depthMask != 0);
        EXPECT_EQ(c.stencil ? 0xFF : 0x0F, GetIntegerGLES(*d, GL_STENCIL_WRITEMASK) & 0xFF);
        EXPECT_EQ(3, GetIntegerGLES(*d, GL_STENCIL_REF));
        if (c.colour)
        {
            EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 2, 2)) << "every channel cleared";
        }

        // Setting the state the caller had again reaches GL: the variant was what GL held.
        d->SetBlendState(before.blend);
        d->SetDepthState(before.depth);
        d->SetStencilState(before.stencil, 3);
        d->GetApi().gl.glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        EXPECT_EQ(0, colourMask[1]);
        EXPECT_EQ(0x0F, GetIntegerGLES(*d, GL_STENCIL_WRITEMASK) & 0xFF);
    }
    EXPECT_TRUE(d->CheckErrors("clear variants"));
}

TEST(GfxDeviceGLESClear, TheColourClearCarriesTheCoverageBitWhereTheDriverHasACoverageBuffer)
{
    struct Case
    {
        bool coverage;
        uint32_t flags;
        GLbitfield mask;
    };
    const Case cases[] = {{false, kGfxClearColor, GL_COLOR_BUFFER_BIT},
                          {true, kGfxClearColor, GL_COLOR_BUFFER_BIT | 0x8000},
                          {true, kGfxClearDepth, GL_DEPTH_BUFFER_BIT},
                          {true, kGfxClearColor | kGfxClearDepth, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | 0x8000}};
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GLESEntryPoints& gl = d->GetApi().gl;
    gRealClearGLES = gl.glClear;
    gl.glClear = &RecordClearGLES;
    for (const Case& c : cases)
    {
        d->GetWritableCaps().hasCoverageSample = c.coverage;
        gClearMasksGLES.clear();
        d->Clear(c.flags, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        ASSERT_FALSE(gClearMasksGLES.empty()) << "flags " << c.flags;
        EXPECT_EQ(c.mask, gClearMasksGLES.back()) << "coverage " << c.coverage << ", flags " << c.flags;
    }
    gl.glClear = gRealClearGLES;
    d->GetWritableCaps().hasCoverageSample = false;
    EXPECT_TRUE(d->CheckErrors("coverage clear"));
}
