/*
 * Applies one override, holding four states and a stencil reference, to a fresh device state entry
 * under seven masks. After each call the states whose bits are set must come from the override,
 * and the other states and the entry's key must be unchanged.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    // Makes a typed pointer out of a number. The tests compare such pointers but do not
    // dereference them, so no device objects are needed.
    template<typename T>
    const T* Tag(uintptr_t value) { return reinterpret_cast<const T*>(value); }
}

TEST(RenderStateOverride, OnlyTheStatesOfSetMaskBitsAreReplaced)
{
    RenderStateOverride o;
    o.blendState = Tag<DeviceBlendState>(0x110);
    o.rasterState = Tag<DeviceRasterState>(0x120);
    o.depthState = Tag<DeviceDepthState>(0x130);
    o.stencilState = Tag<DeviceStencilState>(0x140);
    o.stencilRef = 77;

    struct Case
    {
        uint32_t mask;
        bool blend, raster, depth, stencil;
    };
    const Case cases[] = {
        {0, false, false, false, false},
        {RenderStateOverride::kBlend, true, false, false, false},
        {RenderStateOverride::kRaster, false, true, false, false},
        {RenderStateOverride::kDepth, false, false, true, false},
        {RenderStateOverride::kStencil, false, false, false, true},
        {RenderStateOverride::kBlend | RenderStateOverride::kStencil, true, false, false, true},
        {15, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        // Rebuilt for each case because the call writes into it. Its values differ from the
        // override's, 0x10 against 0x110 for blend, so a state taken from the wrong side or slot
        // shows up.
        Glimra::DeviceStateEntry states{5, Tag<DeviceBlendState>(0x10), Tag<DeviceDepthState>(0x30), Tag<DeviceRasterState>(0x20), Tag<DeviceStencilState>(0x40)};
        int stencilRef = 3;
        o.mask = c.mask;
        ApplyRenderStateOverride(o, states, stencilRef);
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(states.key, 5);
        EXPECT_EQ(states.blend, c.blend ? o.blendState : Tag<DeviceBlendState>(0x10));
        EXPECT_EQ(states.raster, c.raster ? o.rasterState : Tag<DeviceRasterState>(0x20));
        EXPECT_EQ(states.depth, c.depth ? o.depthState : Tag<DeviceDepthState>(0x30));
        EXPECT_EQ(states.stencil, c.stencil ? o.stencilState : Tag<DeviceStencilState>(0x40));
        EXPECT_EQ(stencilRef, c.stencil ? 77 : 3) << "the reference travels with the stencil state";
    }
}
