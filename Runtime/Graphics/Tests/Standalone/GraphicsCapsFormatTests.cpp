// The format words of the process-wide capability record: defaults, the queries scripts and
// render textures ask, the Metal translation and the derived values. Own process: the record is
// shared by the whole run.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/StereoConstants.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
GraphicsFormat GF(uint32_t v) { return static_cast<GraphicsFormat>(v); }
}

TEST(GraphicsCapsFormats, DefaultWordsGrantBitsOneFourAndEight)
{
    const GraphicsCaps caps;
    for (int v = 0; v < kGraphicsFormatCount; ++v)
        EXPECT_EQ(0x112u, caps.formatUsage[v]) << v;
    EXPECT_EQ(256, caps.maxTextureSize);
}

TEST(GraphicsCapsFormats, IsFormatSupportedFollowsTheFallbackChain)
{
    GraphicsCaps caps;
    caps.formatUsage[52] |= 1u << 3;
    EXPECT_FALSE(caps.IsFormatSupported(GraphicsFormat::RGBA16_SFloat, 3, 0));
    EXPECT_TRUE(caps.IsFormatSupported(GraphicsFormat::RGBA16_SFloat, 3, 1));
    EXPECT_TRUE(caps.IsFormatSupported(GraphicsFormat::RGBA32_SFloat, 3, 0));
    // 69 -> 68 -> 7 -> 8 -> 0: found at the end of the chain.
    caps.formatUsage[8] |= 1u << 5;
    EXPECT_TRUE(caps.IsFormatSupported(GF(69), 5, 1));
    EXPECT_FALSE(caps.IsFormatSupported(GF(69), 5, 2));
    // A chain that never finds the bit stops at None.
    EXPECT_FALSE(caps.IsFormatSupported(GF(125), 6, 1));
    EXPECT_TRUE(caps.IsFormatSupported(GF(125), 4, 1));
}

TEST(GraphicsCapsFormats, ScriptQueryNeedsTextureAndRenderFormats)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_FALSE(IsGraphicsFormatSupported(GraphicsFormat::None, 1));
    // RGBA8 UNorm has a texture format (4) and a render-texture format (0).
    caps.formatUsage[8] = 0x1 | 0x8 | 0x4;
    EXPECT_TRUE(IsGraphicsFormatSupported(GF(8), 0));
    EXPECT_TRUE(IsGraphicsFormatSupported(GF(8), 3));
    EXPECT_TRUE(IsGraphicsFormatSupported(GF(8), 2));
    EXPECT_FALSE(IsGraphicsFormatSupported(GF(8), 1));
    // RGB8 UNorm has bit 3 but no render-texture format.
    caps.formatUsage[7] = 0x1 | 0x8;
    EXPECT_FALSE(IsGraphicsFormatSupported(GF(7), 3));
    EXPECT_TRUE(IsGraphicsFormatSupported(GF(7), 0));
    // RG16 SNorm has no texture format: sampling is refused even with bit 0.
    caps.formatUsage[26] = 0x3;
    EXPECT_FALSE(IsGraphicsFormatSupported(GF(26), 0));
    // Usages above 12 only need their bit.
    caps.formatUsage[26] = 1u << 13;
    EXPECT_TRUE(IsGraphicsFormatSupported(GF(26), 13));
    // Render usages without bit 3.
    caps.formatUsage[8] = 1u << 9;
    EXPECT_FALSE(IsGraphicsFormatSupported(GF(8), 9));
    caps.formatUsage[8] |= 0x8;
    EXPECT_TRUE(IsGraphicsFormatSupported(GF(8), 9));
}

TEST(GraphicsCapsFormats, MetalTablesBecomeFormatWords)
{
    GraphicsCaps caps;
    uint8_t metal[66] = {};
    uint8_t render[28] = {};
    metal[4] = 0x41;  // slot 4 serves RGB8 sRGB and RGBA8 UNorm
    metal[1] = 0x20;  // slot 1 serves Alpha8 only (its first format is None)
    metal[35] = 0x04; // slot 35 serves ETC2 sRGB only
    render[0] = 1;    // RGBA8: linear and sRGB rows
    render[4] = 1;    // RGB565: one row
    caps.SetFormatCapsFromMetal(0x800, metal, render);
    EXPECT_EQ(0x912u | 0x41, caps.formatUsage[3]);
    EXPECT_EQ(0x912u, caps.formatUsage[7]);
    EXPECT_EQ(0x912u | 0x20, caps.formatUsage[54]);
    EXPECT_EQ(0x912u | 0x20, caps.formatUsage[0]);
    EXPECT_EQ(0x912u | 0x04, caps.formatUsage[119]);
    EXPECT_EQ(0x912u | 0x41 | 0x8, caps.formatUsage[8]);
    EXPECT_EQ(0x912u | 0x8, caps.formatUsage[4]);
    EXPECT_EQ(0x912u | 0x8, caps.formatUsage[69]);
    EXPECT_EQ(0x912u, caps.formatUsage[59]);
}

TEST(GraphicsCapsFormats, DerivedRenderingPaths)
{
    struct Case
    {
        bool a, b;
        int memory, mrts, renderer;
        bool metalFlag;
        bool path2, path3;
    };
    const Case cases[] = {
        {true, true, 2048, 4, 11, false, true, true},
        {true, true, 0, 4, 11, false, true, true}, // unknown memory counts as enough
        {true, true, 449, 4, 11, false, false, false},
        {true, true, 450, 3, 11, false, true, false},
        {true, false, 2048, 8, 11, false, false, false},
        {true, true, 2048, 8, 16, false, true, false},
        {true, true, 2048, 8, 16, true, true, true},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.hasDeferredPrerequisiteA = c.a;
        caps.hasDeferredPrerequisiteB = c.b;
        caps.maxMRTs = c.mrts;
        caps.rendererId = c.renderer;
        caps.metalSupportsDeferred = c.metalFlag;
        caps.UpdateDerivedCaps(c.memory);
        EXPECT_EQ(c.path2, caps.supportsRenderingPath2) << c.memory << " " << c.mrts << " " << c.renderer;
        EXPECT_EQ(c.path3, caps.supportsRenderingPath3) << c.memory << " " << c.mrts << " " << c.renderer;
    }
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
}

TEST(GraphicsCapsFormats, DeviceNameAndVersionAreCopies)
{
    GetGraphicsCaps().rendererString = "llvmpipe";
    GetGraphicsCaps().deviceVersionString = "OpenGL ES 3.2";
    const core::string name = GetGraphicsDeviceName();
    const core::string version = GetGraphicsDeviceVersion();
    ReleaseCapsStrings(GetGraphicsCaps());
    EXPECT_STREQ("llvmpipe", name.c_str());
    EXPECT_STREQ("OpenGL ES 3.2", version.c_str());
    EXPECT_STREQ("", GetGraphicsDeviceName().c_str());
}

TEST(StereoConstantBuffers, NamesSizesAndIds)
{
    const struct
    {
        const char* name;
        int size;
    } expected[kStereoConstantBufferCount] = {
        {"ZolvaStereoGlobals", 1088}, {"ZolvaStereoGlobals_LeftRight", 1088}, {"ZolvaStereoEyeIndex", 16}, {"ZolvaEyeIndex_Left", 16},
        {"ZolvaEyeIndex_Right", 16}, {"ZolvaStereoEyeIndices", 32}, {"ZolvaStereoEyeIndices_LeftRight", 32}, {"ZolvaDrawCallInfo", 16},
    };
    for (int i = 0; i < kStereoConstantBufferCount; ++i)
    {
        const StereoConstantBuffer& b = GetStereoConstantBuffer(static_cast<StereoConstantBufferKind>(i));
        EXPECT_STREQ(expected[i].name, b.name);
        EXPECT_EQ(expected[i].size, b.size);
        ASSERT_TRUE(b.id.IsValid()) << b.name;
        EXPECT_STREQ(expected[i].name, b.id.GetName());
        EXPECT_EQ(i, FindStereoConstantBuffer(b.id));
    }
    FastPropertyName other;
    other.Init("_MainTex");
    EXPECT_EQ(-1, FindStereoConstantBuffer(other));
    EXPECT_EQ(-1, FindStereoConstantBuffer(FastPropertyName()));
}
