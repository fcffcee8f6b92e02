// Capability detection on a scripted GL (drivers we do not have) and on the live driver.

#include "Runtime/GfxDevice/opengles/Tests/FakeGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <algorithm>

using namespace fakegles;

namespace
{
// Runs capability detection against scripted drivers and compares the level, limits, flags and
// format table it decides with values written out here. A test builds a Profile with ES3Profile or
// DesktopProfile, overrides the strings, integers or extensions that matter, and passes it to
// Detect, which leaves its results in the gles and caps halves of a Detection. A Detection is
// often reused for a second run, so detection has to overwrite what the first run left. The last
// test makes a real device instead, and because that changes the process-wide caps record it saves
// the record first and puts it back at the end.
const uint32_t S = kFormatUsageSample, F = kFormatUsageLinear, R = kFormatUsageRender, B = kFormatUsageBlend,
               W = kFormatUsageLoadStore, MS = kFormatUsageMSAA, RB7 = kFormatUsageRenderAndBlend;

// The version text and the major and minor numbers are separate inputs, and several tests change
// only the numbers. The text then still says 3.0 while the context answers 2.0 or 4.5, which keeps
// the parsed string and the queried version apart.
Profile ES3Profile(std::vector<std::string> extensions = {})
{
    Profile p;
    p.version = "OpenGL ES 3.0 Vendor Driver 12.4 (build 7)";
    p.major = 3;
    p.minor = 0;
    p.extensions = std::move(extensions);
    return p;
}

// The text stays at 4.5.0 whatever numbers are passed, and every known extension is present. A
// desktop case therefore shows what a level allows when no extension is lacking; a case that needs
// one absent can't start from here without replacing the list.
Profile DesktopProfile(int major, int minor)
{
    Profile p;
    p.version = "4.5.0 Core Profile";
    p.major = major;
    p.minor = minor;
    p.renderer = "Fake Desktop GPU";
    p.extensions = AllKnownExtensions();
    return p;
}

}

// Each row asks for a level on a context of a given version and lists the outcome. Asking for 3 on
// a 3.0 context ends at 2, and asking for 12 on 3.3 ends at 6. A request below what the context
// could do is kept: 10 on 4.5 stays 10.
TEST(GraphicsCapsGLES, EffectiveLevelIsTheSmallerOfTheRequestAndTheContextVersion)
{
    struct Case
    {
        int requested, major, minor;
        int level;
        int glMajor, glMinor;
        // False only in the row that asks for level 1, which is settled without asking the context
        // for its major version. That row reports 2.0 although the context says 3.2.
        bool queriesVersion;
        std::vector<int> programTypes;
    };
    const Case cases[] = {
        {1, 3, 2, 1, 2, 0, false, {5}},
        {2, 2, 0, 1, 2, 0, true, {5}},
        {3, 3, 0, 2, 3, 0, true, {4}},
        {3, 3, 2, 3, 3, 2, true, {4, 3}},
        {4, 3, 2, 4, 3, 2, true, {4, 3, 2}},
        {4, 3, 1, 4, 3, 1, true, {4, 3, 2}},
        {4, 4, 5, 4, 4, 5, true, {4, 3, 2}},
        {12, 4, 1, 8, 4, 1, true, {6, 7}},
        {6, 3, 1, 5, 3, 1, true, {6}},
        {12, 3, 3, 6, 3, 3, true, {6}},
        {12, 4, 5, 12, 4, 5, true, {6, 7, 8}},
        {10, 4, 5, 10, 4, 5, true, {6, 7, 8}},
        {9, 2, 1, 9, 2, 1, true, {6, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "requested " << c.requested << " on " << c.major << "." << c.minor);
        // The ES profile serves the desktop rows too, so their version text reads "OpenGL ES 3.0"
        // while the numbers say 4.5 or 2.1. The expected levels follow the numbers. A fresh
        // profile for each row also starts the majorQueries count again.
        Profile p = ES3Profile();
        p.major = c.major;
        p.minor = c.minor;
        Detection d;
        Detect(p, c.requested, d);
        EXPECT_EQ(c.level, d.level);
        EXPECT_EQ(c.level, d.gles.level);
        EXPECT_EQ(c.glMajor, d.gles.glMajorVersion);
        EXPECT_EQ(c.glMinor, d.gles.glMinorVersion);
        EXPECT_EQ(c.queriesVersion, p.majorQueries > 0);
        // Only the first programTypeCount entries are compared, as a list, so both the order and
        // the number of the program types count.
        EXPECT_EQ(c.programTypes, std::vector<int>(d.gles.programTypes, d.gles.programTypes + d.gles.programTypeCount));
        EXPECT_EQ(IsGLESLevel(c.level), d.gles.isESLevel);
        EXPECT_EQ(IsGLESLevel(c.level), d.caps.isESContext);
        // These flags are derived from the level that resulted, not from the one requested. The
        // row asking for 2 on a 2.0 context ends at level 1 and must therefore report isES2 and no
        // fence sync.
        EXPECT_EQ(c.level == 1, d.caps.isES2);
        EXPECT_EQ(c.level >= 5, d.caps.isDesktopGeneral);
        EXPECT_EQ(c.level >= 5, d.gles.hasPolygonMode);
        EXPECT_EQ(c.level >= 3, (d.caps.shaderCaps & kShaderCapES31) != 0);
        EXPECT_EQ(c.level != 1, d.gles.hasFenceSync);
    }
}

TEST(GraphicsCapsGLES, IdentificationStringsGPUFamilyAndTheLogLines)
{
    Profile p = ES3Profile({"GL_EXT_debug_label", "GL_OES_depth24"});
    p.renderer = "Mali-T880 MP12";
    p.vendor = "ARM";
    // The capture has to exist before Detect runs, because the lines looked for below are written
    // during detection.
    LogCapture log;
    Detection d;
    Detect(p, 2, d);
    EXPECT_EQ("Mali-T880 MP12", std::string(d.caps.rendererString.c_str()));
    EXPECT_EQ("ARM", std::string(d.caps.vendorString.c_str()));
    EXPECT_EQ(3, d.gles.esVersionFromString);
    EXPECT_EQ("Vendor Driver 12.4 (build 7)", std::string(d.caps.driverVersionString.c_str()));
    EXPECT_EQ(p.version, std::string(d.caps.deviceVersionString.c_str()));
    EXPECT_TRUE(d.gles.isMali);
    EXPECT_TRUE(d.gles.bindBuffersToOwnTarget);
    EXPECT_FALSE(d.gles.isPowerVR) << "only a PowerVR renderer is a PowerVR";
    EXPECT_TRUE(d.gles.clearOnDontCareLoad) << "whatever the renderer";
    const std::string console = log.ConsoleText();
    // Each piece is searched for anywhere in the console text, so the order of the lines isn't
    // checked. The newline at the end of the first four pins the whole value: "GLES:     3"
    // followed by more digits would not match.
    for (const char* line : {"Renderer: Mali-T880 MP12\n", "Vendor:   ARM\n", "Version:  OpenGL ES 3.0 Vendor Driver 12.4 (build 7)\n",
                             "GLES:     3\n", "GL_EXT_debug_label", "GL_OES_depth24"})
        EXPECT_NE(std::string::npos, console.find(line)) << line << " in\n" << console;

    // A desktop version text gains the "OpenGL " prefix; there is no driver part.
    Profile desktop = DesktopProfile(4, 5);
    // Only the text is changed here, the numbers still say 4.5. The checks below concern the
    // strings alone, and a text without the ES prefix gives an ES version of 0.
    desktop.version = "2.1 Mesa 10.0";
    Detection dd;
    {
        LogCapture quiet;
        Detect(desktop, 12, dd);
    }
    EXPECT_EQ("OpenGL 2.1 Mesa 10.0", std::string(dd.caps.deviceVersionString.c_str()));
    EXPECT_EQ("n/a", std::string(dd.caps.driverVersionString.c_str()));
    EXPECT_EQ(0, dd.gles.esVersionFromString);

    // No extensions at all: the failure line, and detection goes on.
    Profile bare = ES3Profile();
    LogCapture bareLog;
    Detection bd;
    Detect(bare, 2, bd);
    EXPECT_NE(std::string::npos, bareLog.ConsoleText().find("glGetString(GL_EXTENSIONS) - failure"));
    EXPECT_EQ(2, bd.level);
}

// A renderer can set several flags at once, and isLowEndES2 depends on the level as well as the
// name. The same SGX renderer is low-end at level 1 and not at level 2, and the Bluestacks row is
// low-end without belonging to any family.
TEST(GraphicsCapsGLES, GPUFamiliesFromTheRendererAndVendorStrings)
{
    struct Case
    {
        const char* renderer;
        const char* vendor;
        int level;
        std::vector<const char*> families;
    };
    const Case cases[] = {
        {"PowerVR Rogue GE8320", "Imagination Technologies", 2, {"isPowerVR"}},
        {"PowerVR SGX 544MP", "Imagination Technologies", 1, {"isPowerVR", "isLowEndES2"}},
        {"PowerVR SGX 544MP", "Imagination Technologies", 2, {"isPowerVR"}},
        {"Mali-400 MP", "ARM", 1, {"isMali", "isLowEndES2"}},
        {"Adreno (TM) 205", "Qualcomm", 1, {"isAdreno", "isLowEndES2"}},
        {"NVIDIA Tegra 3", "NVIDIA Corporation", 1, {"isTegra", "isNvidia", "isLowEndES2"}},
        {"VideoCore IV HW", "Broadcom", 1, {"isVideoCore", "isLowEndES2"}},
        {"Intel(R) HD Graphics 620", "Intel", 12, {"isIntel"}},
        {"ATI Radeon HD 3850", "ATI", 2, {"isAMD"}},
        {"GC1000 core", "Vivante Corporation", 1, {"isVivante", "isLowEndES2"}},
        {"Bluestacks GL", "Bluestacks", 1, {"isLowEndES2"}},
    };
    // The member pointer lets one loop read every flag and collect the names of those set. A flag
    // that is wrongly on therefore fails a case just as a missing one does.
    struct Family
    {
        const char* name;
        bool GraphicsCapsGLES::*flag;
    };
    // The order of this table matters. The loop below collects names in this order and the lists
    // are compared element by element, so a case has to list its families the same way, such as
    // isTegra, isNvidia, isLowEndES2.
    const Family families[] = {{"isVideoCore", &GraphicsCapsGLES::isVideoCore}, {"isPowerVR", &GraphicsCapsGLES::isPowerVR},
                               {"isMali", &GraphicsCapsGLES::isMali},           {"isAdreno", &GraphicsCapsGLES::isAdreno},
                               {"isTegra", &GraphicsCapsGLES::isTegra},         {"isIntel", &GraphicsCapsGLES::isIntel},
                               {"isNvidia", &GraphicsCapsGLES::isNvidia},       {"isAMD", &GraphicsCapsGLES::isAMD},
                               {"isVivante", &GraphicsCapsGLES::isVivante},     {"isLowEndES2", &GraphicsCapsGLES::isLowEndES2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.renderer << " at level " << c.level);
        Profile p = c.level >= 5 ? DesktopProfile(4, 5) : ES3Profile();
        p.renderer = c.renderer;
        p.vendor = c.vendor;
        if (c.level == 1)
            p.major = 2;
        Detection d;
        LogCapture quiet;
        Detect(p, c.level, d);
        std::vector<std::string> set, expected(c.families.begin(), c.families.end());
        for (const Family& f : families)
            if (d.gles.*(f.flag))
                set.push_back(f.name);
        EXPECT_EQ(expected, set);
        // The workaround flags are checked for every row, so they must be off for the other
        // families as well as on for their own.
        EXPECT_EQ(d.gles.isVivante, d.gles.vivanteWorkaround);
        EXPECT_EQ(d.gles.isMali, d.gles.bindBuffersToOwnTarget);
    }
}

// The attachment count is held between 1 and 8: 16 gives 8 and 0 gives 1. The shader bits follow
// the resulting count, so 8 sets both, 4 sets only kShaderCapMRT4 and 3 sets neither.
TEST(GraphicsCapsGLES, RenderTargetCountAndItsShaderBits)
{
    struct Case
    {
        int attachments;
        int maxMRTs;
        uint32_t bits;
    };
    for (const Case& c : {Case{16, 8, kShaderCapMRT4 | kShaderCapMRT8}, Case{8, 8, kShaderCapMRT4 | kShaderCapMRT8},
                          Case{4, 4, kShaderCapMRT4}, Case{3, 3, 0}, Case{0, 1, 0}})
    {
        SCOPED_TRACE(c.attachments);
        Profile p = ES3Profile();
        p.integers[GL_MAX_COLOR_ATTACHMENTS] = c.attachments;
        Detection d;
        LogCapture quiet;
        Detect(p, 2, d);
        EXPECT_EQ(c.maxMRTs, d.caps.maxMRTs);
        EXPECT_EQ(c.bits, d.caps.shaderCaps & (kShaderCapMRT4 | kShaderCapMRT8));
    }
    // Level 1 without draw buffers: one target whatever the driver says.
    Profile es2 = ES3Profile();
    es2.integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
    Detection d;
    LogCapture quiet;
    Detect(es2, 1, d);
    EXPECT_FALSE(d.gles.hasDrawBuffers);
    EXPECT_EQ(1, d.caps.maxMRTs);
    // The same profile and Detection run again with draw-buffer extensions added. The driver's
    // answer of 8 was there the first time too, so the step from one target to eight comes from
    // the extensions alone.
    es2.extensions = {"GL_NV_draw_buffers", "GL_NV_fbo_color_attachments"};
    Detect(es2, 1, d);
    EXPECT_TRUE(d.gles.hasDrawBuffers);
    EXPECT_EQ(8, d.caps.maxMRTs);
}

TEST(GraphicsCapsGLES, VendorRulesForFormatsSwizzleAndTimers)
{
    LogCapture quiet;
    // Adreno 3xx with float colour buffers: one- and two-channel half floats do not render.
    for (const char* renderer : {"Adreno (TM) 330", "Adreno (TM) 430"})
    {
        SCOPED_TRACE(renderer);
        Profile p = ES3Profile({"GL_EXT_color_buffer_float"});
        p.renderer = renderer;
        Detection d;
        Detect(p, 2, d);
        // The match includes the "(TM) " before the digit. Looking for a bare 3 would also find
        // the one in "430" and put both renderers in the same group.
        const bool adreno3 = std::string(renderer).find("(TM) 3") != std::string::npos;
        EXPECT_EQ(!adreno3, (d.caps.formatUsage[45] & R) != 0);
        EXPECT_EQ(!adreno3, (d.caps.formatUsage[46] & R) != 0);
        EXPECT_NE(0u, d.caps.formatUsage[48] & R);
        // Format 48 stays renderable on both renderers, so the HDR default is 48 even where 45 and
        // 46 lost their render bit.
        EXPECT_EQ(48, d.caps.defaultHDRFormat);
        EXPECT_FALSE(d.gles.hasDisjointTimerQuery) << "Adreno timers are never used";
    }
    // Older Radeons lose the swizzle at every level.
    for (int level : {2, 12})
    {
        Profile p = level == 12 ? DesktopProfile(4, 5) : ES3Profile();
        p.renderer = "AMD Radeon HD 3850";
        Detection d;
        Detect(p, level, d);
        EXPECT_FALSE(d.gles.hasTextureSwizzle) << level;
        // Nothing but the renderer string changes between the two runs, so it alone must account
        // for the swizzle coming back. The repeat at level 12 shows that the rule isn't tied to
        // ES.
        p.renderer = "AMD Radeon RX 580";
        Detect(p, level, d);
        EXPECT_TRUE(d.gles.hasTextureSwizzle) << level;
    }
    // AMD: no ETC2 or EAC; ETC only through its own extension.
    for (bool etc1 : {false, true})
    {
        Profile p = ES3Profile(etc1 ? std::vector<std::string>{"GL_OES_compressed_ETC1_RGB8_texture"} : std::vector<std::string>{});
        p.renderer = "ATI Technologies Radeon";
        Detection d;
        Detect(p, 2, d);
        for (int f = 119; f <= 128; ++f)
            EXPECT_EQ(0u, d.caps.formatUsage[f] & S) << f;
        EXPECT_EQ(etc1, (d.caps.formatUsage[118] & S) != 0);
        // The control run: the same profile under another renderer samples 118 and 120 whether or
        // not the ETC1 extension is listed, so the zeros above come from the renderer rule and not
        // from a gap in the profile.
        p.renderer = "Mali-G72";
        Detect(p, 2, d);
        EXPECT_NE(0u, d.caps.formatUsage[120] & S);
        EXPECT_NE(0u, d.caps.formatUsage[118] & S);
    }
}

// A 5-6-5 back buffer gives 71 for the colour defaults and an 8-8-8 one gives 8. The HDR default
// repeats the colour format until a float or half-float colour-buffer extension makes 48
// renderable.
TEST(GraphicsCapsGLES, DefaultFormatsFollowTheBackBufferAndHDRRendering)
{
    LogCapture quiet;
    struct Case
    {
        int level;
        int bits[3];
        std::vector<std::string> extensions;
        int color, backbuffer, hdr;
    };
    const Case cases[] = {
        {2, {5, 6, 5}, {}, 71, 71, 71},
        {2, {5, 6, 5}, {"GL_EXT_color_buffer_half_float"}, 71, 71, 48},
        {2, {8, 8, 8}, {}, 8, 8, 8},
        {2, {8, 8, 8}, {"GL_EXT_color_buffer_float"}, 8, 8, 48},
        {12, {5, 6, 5}, {}, 8, 8, 48}, // desktop levels never read the back buffer
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " bits " << c.bits[0] << c.bits[1] << c.bits[2]);
        // The extension list of a case is used only at ES levels. A desktop profile already has
        // every known extension, which is why the level 12 row gets 48 for HDR with an empty list.
        Profile p = c.level >= 5 ? DesktopProfile(4, 5) : ES3Profile(c.extensions);
        std::copy(c.bits, c.bits + 3, p.colorBits);
        Detection d;
        Detect(p, c.level, d);
        EXPECT_EQ(c.color, d.caps.defaultColorFormat);
        EXPECT_EQ(c.backbuffer, d.caps.defaultBackbufferFormat);
        EXPECT_EQ(c.hdr, d.caps.defaultHDRFormat);
    }
}

TEST(GraphicsCapsGLES, ComputeMultisamplingAndLimits)
{
    LogCapture quiet;
    struct Case
    {
        int level;
        int imageUnits;
        int ssbo, atomics, randomWrite;
        bool computeBit, randomWriteBit;
    };
    // Image units limit the random-write targets up to a ceiling: 16 gives 16, 64 gives 24 and 0
    // gives 0. With none, kShaderCapRandomWrite goes while compute stays. At level 2 the 16 units
    // count for nothing, because there is no compute.
    for (const Case& c : {Case{3, 16, 24, 8, 16, true, true}, Case{3, 0, 24, 8, 0, true, false}, Case{2, 16, 0, 0, 0, false, false},
                          Case{12, 64, 24, 8, 24, true, true}})
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " image units " << c.imageUnits);
        Profile p = c.level >= 5 ? DesktopProfile(4, 5) : ES3Profile();
        // The version has to support the requested level or detection would lower it. Level 3
        // therefore gets 3.1, level 2 stays on 3.0 and level 12 gets 4.5.
        p.major = 3;
        p.minor = c.level >= 3 && c.level < 5 ? 1 : p.minor;
        if (c.level >= 5)
            p.major = 4;
        p.integers[GL_MAX_IMAGE_UNITS] = c.imageUnits;
        Detection d;
        Detect(p, c.level, d);
        EXPECT_EQ(c.ssbo, d.gles.maxShaderStorageBufferBindings);
        EXPECT_EQ(c.atomics, d.gles.maxAtomicCounterBufferBindings);
        EXPECT_EQ(c.randomWrite, d.caps.maxRandomWriteTargets);
        EXPECT_EQ(c.computeBit, (d.caps.shaderCaps & kShaderCapCompute) != 0);
        EXPECT_EQ(c.randomWriteBit, (d.caps.shaderCaps & kShaderCapRandomWrite) != 0);
        EXPECT_EQ(c.computeBit, d.gles.hasCompute);
    }

    // Limits are clamped to the shadow state's sizes.
    Profile p = ES3Profile();
    // This Detection is carried through the four runs below, each followed by its own checks.
    // hasMultisample has to go from true to false and back to true, so a flag that was only ever
    // set or only ever cleared would be caught.
    Detection d;
    Detect(p, 2, d);
    EXPECT_EQ(15, d.gles.maxVertexAttribs);
    EXPECT_EQ(32, d.caps.maxTextureUnits);
    EXPECT_EQ(64, d.gles.maxUniformBufferBindings);
    EXPECT_EQ(16384, d.caps.maxConstantBufferSize);
    EXPECT_EQ(4096, d.gles.maxVertexUniformComponents);
    EXPECT_EQ(1, d.gles.maxTransformFeedbackBuffers);
    EXPECT_EQ(64, d.gles.minDataBufferSize);
    EXPECT_EQ(1, d.gles.hasVertexTextures);
    EXPECT_EQ(256, d.caps.maxTextureArraySlices);
    EXPECT_TRUE(d.caps.hasMultisample);
    EXPECT_EQ(4, d.gles.maxSamples);
    // A driver answering no samples turns multisampling off.
    p.integers[GL_MAX_SAMPLES] = 0;
    Detect(p, 2, d);
    EXPECT_FALSE(d.caps.hasMultisample);
    // With no multisampling the sample count reads 1 rather than the driver's 0, so it remains
    // usable as a count.
    EXPECT_EQ(1, d.gles.maxSamples);
    // Level 1: uniform vectors count four components; the IMG render-to-texture limit applies.
    Profile es2 = ES3Profile({"GL_IMG_multisampled_render_to_texture"});
    es2.major = 2;
    Detect(es2, 1, d);
    // 1024 components are 256 vectors of four. The level 2 run above ended at 4096 components, so
    // this value also shows that the earlier result was replaced.
    EXPECT_EQ(1024, d.gles.maxVertexUniformComponents);
    EXPECT_EQ(0, d.gles.maxTransformFeedbackBuffers);
    EXPECT_TRUE(d.caps.hasMultisampleAutoResolve);
    EXPECT_TRUE(d.caps.hasMultisample);
    EXPECT_EQ(2, d.gles.maxSamples);
    EXPECT_FALSE(d.gles.hasUniformBuffers);
    EXPECT_EQ(0, d.caps.maxConstantBufferSize);
    EXPECT_EQ(1, d.caps.maxTextureArraySlices) << "no texture arrays at level 1";
    // Desktop 4.x: transform-feedback buffers from the driver, at most four.
    Profile desktop = DesktopProfile(4, 5);
    Detect(desktop, 12, d);
    EXPECT_EQ(4, d.gles.maxTransformFeedbackBuffers);
}

// Each row pairs a renderer and an extension list with the flags they give. The texture_npot
// extension raises npotSupport from 1 to 2 at level 1, except on the VideoCore renderer. On the
// 305 renderer packed depth textures are withheld and stencil is disabled, until the cube-map
// depth extension is listed too.
TEST(GraphicsCapsGLES, NpotDepthTexturesAndShadowFlags)
{
    LogCapture quiet;
    struct Case
    {
        const char* renderer;
        std::vector<std::string> extensions;
        int level;
        int npot;
        bool depthTexture, packedDepthTexture, shadow, disableStencil;
    };
    const Case cases[] = {
        {"Fake", {}, 2, 2, true, true, false, false},
        {"Fake", {}, 1, 1, false, false, false, false},
        {"Fake", {"GL_OES_texture_npot"}, 1, 2, false, false, false, false},
        {"VideoCore IV HW", {"GL_OES_texture_npot"}, 1, 1, false, false, false, false},
        {"Fake", {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil"}, 1, 1, true, true, false, false},
        {"Fake", {"GL_OES_depth_texture"}, 1, 1, true, false, false, false},
        {"Adreno (TM) 305", {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil"}, 1, 1, true, false, false, true},
        {"Adreno (TM) 305", {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil", "GL_OES_depth_texture_cube_map"}, 1, 1, true, true, false, false},
        {"Fake", {"GL_EXT_shadow_samplers"}, 1, 1, false, false, true, false},
        {"Fake", {"GL_EXT_shadow_samplers"}, 2, 2, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.renderer << " level " << c.level << " with " << c.extensions.size() << " extensions");
        Profile p = ES3Profile(c.extensions);
        p.renderer = c.renderer;
        if (c.level == 1)
            p.major = 2;
        Detection d;
        Detect(p, c.level, d);
        EXPECT_EQ(c.npot, d.caps.npotSupport);
        EXPECT_EQ(c.npot, d.caps.npotRenderTextureSupport);
        EXPECT_EQ(c.depthTexture, d.caps.hasDepthTexture);
        EXPECT_EQ(c.packedDepthTexture, d.caps.hasPackedDepthTexture);
        EXPECT_EQ(c.shadow, d.caps.hasShadowSamplers);
        EXPECT_EQ(c.shadow, d.caps.hasNativeShadowCompare);
        EXPECT_EQ(c.shadow, d.caps.hasNativeShadowCompareCopy);
        EXPECT_EQ(c.disableStencil, d.gles.disableStencilAdrenoES2);
        // The format table has to agree with the flags: format 144 is renderable exactly when
        // depth textures exist, and 145 exactly when shadow samplers do. Changing one without the
        // other fails here.
        EXPECT_EQ(c.depthTexture, (d.caps.formatUsage[144] & R) != 0);
        EXPECT_EQ(c.shadow, (d.caps.formatUsage[145] & R) != 0);
    }
}

TEST(GraphicsCapsGLES, VertexFormatsAndShaderCapabilityBits)
{
    LogCapture quiet;
    struct Case
    {
        int level;
        std::vector<std::string> extensions;
        int half;
        // Bits that must all be present and bits that must all be absent. A bit named in neither
        // mask isn't checked, so a new capability needs adding to a row before this test covers
        // it.
        uint32_t set, clear;
    };
    const Case cases[] = {
        {1, {}, 0, 0, kShaderCapTextureArrays | kShaderCapInstancing | kShaderCapCompute | kShaderCapGeometry},
        {1, {"GL_OES_vertex_half_float"}, 10, 0, kShaderCapTextureArrays},
        {2, {}, 10, kShaderCapTextureArrays | kShaderCapInstancing, kShaderCapCompute | kShaderCapGeometry | kShaderCapTessellation | kShaderCapCubeArrays},
        {2, {"GL_EXT_geometry_shader", "GL_EXT_tessellation_shader"}, 10, kShaderCapGeometry | kShaderCapTessellation, kShaderCapCubeArrays},
        {4, {}, 10, kShaderCapCompute | kShaderCapRandomWrite | kShaderCapES31, kShaderCapCubeArrays | kShaderCapGeometry},
        {12, {}, 10, kShaderCapGeometry | kShaderCapTessellation | kShaderCapCubeArrays | kShaderCapCompute | kShaderCapInstancing, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " with " << c.extensions.size() << " extensions");
        Profile p = c.level >= 5 ? DesktopProfile(4, 5) : ES3Profile(c.extensions);
        if (c.level == 1)
            p.major = 2;
        if (c.level == 4)
            p.minor = 2;
        Detection d;
        Detect(p, c.level, d);
        // Only the second entry varies between the rows. It is 0 at level 1 without the half-float
        // extension and 10 otherwise; the other twelve are the same at every level tried.
        const std::vector<int> expected = {15, c.half, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
        EXPECT_EQ(expected, std::vector<int>(d.caps.vertexFormatComponents, d.caps.vertexFormatComponents + kVertexFormatCount));
        EXPECT_EQ(c.set, d.caps.shaderCaps & c.set);
        EXPECT_EQ(0u, d.caps.shaderCaps & c.clear);
    }
    // Instancing needs uniform buffers: with them switched off by the device the bit goes.
    Profile p = ES3Profile();
    Detection d;
    // The last argument switches uniform buffers off for this run. The next run on the same
    // Detection leaves it out and must get both the buffers and the instancing bit back.
    Detect(p, 2, d, true);
    EXPECT_FALSE(d.gles.hasUniformBuffers);
    EXPECT_EQ(0u, d.caps.shaderCaps & kShaderCapInstancing);
    Detect(p, 2, d);
    EXPECT_TRUE(d.gles.hasUniformBuffers);
    EXPECT_NE(0u, d.caps.shaderCaps & kShaderCapInstancing);
}

// The per-format usage table for one profile per kind of driver: every listed format is
// compared whole (sample, filter, render, blend, load/store and the bits renderable formats gain).
TEST(GraphicsCapsGLES, FormatUsageTable)
{
    LogCapture quiet;
    // Shorthand for renderable formats, which gain the multisample bits along with the render bit.
    // A row written with plain R would fail, since the values are compared for equality.
    const uint32_t RX = R | MS, RBX = R | B | MS;
    struct Row
    {
        int format;
        uint32_t usage;
    };
    struct Case
    {
        const char* name;
        int level;
        bool everything;
        std::vector<Row> rows;
    };
    // The same format can differ by level and by extensions. Format 48 is only filtered and
    // sampled in the ES 3.0 core row but gains render, blend and load/store once the extensions
    // are there; format 5 gets load/store on desktop and not at level 3. Some entries carry F
    // without S, so the filter bit alone doesn't mean that a format can be sampled.
    const Case cases[] = {
        {"ES 3.0 core", 2, false,
         {{0, F},
          {1, F},
          {4, S | F | RBX | RB7},
          {5, S | F | RBX},
          {6, S | F | RBX},
          {8, S | F | RBX | RB7},
          {9, F | S},
          {11, F | S},
          {13, F | S | RBX},
          {21, F},
          {45, F | S},
          {48, F | S},
          {49, S},
          {52, S},
          {53, F},
          {54, F | S},
          {57, F | S},
          {66, F | RX | RB7},
          {67, F | RX | RB7},
          {70, F | RX | RB7 | S},
          {72, F},
          {73, F | S},
          {74, F | S},
          {75, S | F | RBX},
          {90, S | RBX},
          {91, S | RBX},
          {92, RX | S | B},
          {93, S | RBX},
          {95, F | S | RBX},
          {97, F},
          {118, F | S},
          {120, F | S},
          {130, F},
          {142, F | RBX},
          {144, F | RX},
          {145, F}}},
        {"ES 2.0 core", 1, false,
         {{4, F},
          {5, F | S},
          {6, F},
          {8, S | F | RBX | RB7},
          {9, F},
          {13, F},
          {45, 0},
          {48, 0},
          {49, 0},
          {53, F | S},
          {54, F | S},
          {57, F},
          {75, F},
          {90, S | RBX},
          {91, 0},
          {92, RX},
          {93, 0},
          {118, F}}},
        {"desktop 4.5 with every extension", 12, true,
         {{5, S | F | RBX | W},
          {8, S | F | RBX | RB7 | W},
          {11, F | S | RBX},
          {12, F | S | RBX | W},
          {16, F | S | RBX | W},
          {21, F | S | RBX | W},
          {23, F | S | RBX},
          {45, F | S | RBX | W},
          {48, F | S | RBX | RB7 | W},
          {49, F | S | RBX | W},
          {51, F | S | RBX},
          {52, F | S | RBX | RB7 | W},
          {53, F},
          {66, F | RX | RB7 | S},
          {72, F | S | RX | RB7},
          {74, F | S | RBX | W},
          {90, S | RBX | F},
          {96, F | S},
          {106, F | S},
          {110, F | S},
          {111, F | S},
          {119, F | S},
          {129, F | S},
          {146, F}}},
        {"ES 3.1 with every extension", 3, true,
         {{5, S | F | RBX},
          {8, S | F | RBX | RB7 | W},
          {12, F | S | RBX | W},
          {21, F | S | RBX},
          {46, F | S | RBX},
          {48, F | S | RBX | RB7 | W},
          {49, F | S | RBX | W},
          {51, F | S},
          {52, F | S | RBX | RB7 | W},
          {66, F | RX | RB7},
          {73, F | S | RBX},
          {74, F | S | RBX},
          {97, F | S},
          {106, F | S}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Profile p = c.level >= 5 ? DesktopProfile(4, 5) : ES3Profile(c.everything ? AllKnownExtensions() : std::vector<std::string>{});
        if (c.level == 1)
            p.major = 2;
        // On a 3.0 context the request for level 3 would drop to 2, and the rows for that case
        // would be compared with the wrong level.
        if (c.level == 3)
            p.minor = 1;
        Detection d;
        Detect(p, c.level, d);
        for (const Row& row : c.rows)
            EXPECT_EQ(row.usage, d.caps.formatUsage[row.format]) << "format " << row.format;
        // Every renderable entry can be multisampled; nothing else can.
        for (int f = 0; f < kGraphicsFormatCount; ++f)
            EXPECT_EQ((d.caps.formatUsage[f] & R) != 0, (d.caps.formatUsage[f] & MS) == MS) << f;
        EXPECT_TRUE(d.caps.IsFormatSupported(8, S | R));
        // Format 146 is a useful negative: its entry is zero or F at most in the rows that list
        // it, so a check for any bit at all could wrongly accept it.
        EXPECT_FALSE(d.caps.IsFormatSupported(146, S));
        // One past the last format has to be answered with false, so callers can pass an
        // out-of-range index without the table being read beyond its end.
        EXPECT_FALSE(d.caps.IsFormatSupported(kGraphicsFormatCount, F));
    }
}

// The live driver: what detection decided, against the driver's own answers.
TEST(GraphicsCapsGLES, LiveDriverMatchesItsOwnAnswers)
{
    // This is a reference to the record shared by the process, so the copy on the next line must
    // be taken before the device exists. The device lives in an inner scope and is gone by the
    // time the copy is written back.
    GraphicsCaps& shared = GetGraphicsCaps();
    const GraphicsCaps saved = shared;
    {
        std::unique_ptr<GfxDeviceGLES> d = glestest::MakeDevice(kGLLevelES3, 8, 8);
        ASSERT_NE(d, nullptr);
        GLInterfaceGLES& api = d->GetApi();
        const GraphicsCapsGLES& c = d->GetCaps();
        EXPECT_EQ(&c, GetGraphicsCapsGLES());
        // Comparing two booleans checks both directions: the usage bit must be there when the
        // driver lists the extension and missing when it doesn't. The test therefore holds on
        // drivers with different extension lists.
        EXPECT_EQ(api.HasExtension("GL_EXT_color_buffer_float"), (shared.formatUsage[52] & R) != 0);
        EXPECT_EQ(api.HasExtension("GL_KHR_texture_compression_astc_ldr"), (shared.formatUsage[130] & S) != 0);
        EXPECT_EQ(api.HasExtension("GL_EXT_texture_compression_s3tc"), (shared.formatUsage[97] & S) != 0);
        EXPECT_EQ(api.HasExtension("GL_EXT_texture_norm16"), (shared.formatUsage[21] & S) != 0);
        // The single-channel 16-bit choice depends on the table: 9 where format 21 can be sampled
        // and 15 where it can't. The mask binds tighter than the conditional, so no parentheses
        // are needed.
        EXPECT_EQ(shared.formatUsage[21] & S ? 9 : 15, shared.singleChannel16TextureFormat);
        EXPECT_NE(0u, shared.formatUsage[8] & (S | F | R | B));
        EXPECT_NE(0u, shared.shaderCaps & kShaderCapTextureArrays);
        EXPECT_EQ(0u, shared.shaderCaps & kShaderCapCompute) << "level 2 has no compute";
        EXPECT_EQ(8, shared.defaultBackbufferFormat) << "the pbuffer is RGBA8";
        EXPECT_EQ(2, shared.npotSupport);
        EXPECT_TRUE(shared.isES3OrLater);
        EXPECT_TRUE(shared.has3DTexture);
        EXPECT_TRUE(shared.hasDepthTexture);
        EXPECT_GT(shared.videoMemoryMB, 0.0f);
        EXPECT_EQ(c.maxAnisotropy, shared.maxAnisotropy);
        EXPECT_EQ(c.bufferUpdateTarget, 2);
        EXPECT_TRUE(d->CheckErrors("caps"));
    }
    shared = saved;
}
