// Detection under the "-force-clamped" switch: only what the level itself guarantees, whatever
// the driver advertises. The switch is process-wide (the command line), so in a program of its own.

#include "Runtime/GfxDevice/opengles/Tests/FakeGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace fakegles;

namespace
{
// Compares capability detection with and without "-force-clamped", first on fake drivers and then
// on a live device. For the fakes, one profile that advertises all known extensions is detected
// twice at the same level, and a table gives the value expected from each run. ClampedCommandLine
// turns the switch on for the length of a scope, and detection has to happen inside that scope to
// see it. The live test holds the scope around the whole device and also lowers one flag by hand
// to reach a buffer write fallback. The three constants shorten the usage masks in the tables.
const uint32_t S = kFormatUsageSample, F = kFormatUsageLinear, R = kFormatUsageRender;

// Runs detection with the switch on, then gives the process its own arguments back.
class ClampedCommandLine
{
public:
    // Saves the current arguments before replacing them, so scopes must end in the reverse order
    // of their creation for the right arguments to come back.
    ClampedCommandLine()
    {
        for (int i = 0; i < GetCommandLineArgc(); ++i)
            m_Saved.push_back(GetCommandLineArgv()[i]);
        const char* argv[] = {"GraphicsCapsGLESClampedTests", "-force-clamped"};
        SetupCommandLine(2, argv);
    }
    ~ClampedCommandLine()
    {
        // SetupCommandLine takes an array of C strings, so pointers into m_Saved are gathered; the
        // strings stay alive throughout the call because members are destroyed after the
        // destructor body.
        std::vector<const char*> argv;
        for (const std::string& a : m_Saved)
            argv.push_back(a.c_str());
        SetupCommandLine(static_cast<int>(argv.size()), argv.data());
    }

private:
    std::vector<std::string> m_Saved;
};

// Builds a driver that offers more than the level asks for. Levels 5 and up report desktop 4.5,
// level 1 reports ES 2.0, and levels 2 to 4 all report ES 3.2. At level 2 the version and the
// extensions therefore both exceed what the level guarantees, which makes a missed clamp visible.
Profile Everything(int level)
{
    Profile p;
    p.extensions = AllKnownExtensions();
    if (level >= 5)
    {
        p.version = "4.5.0 Core Profile";
        p.major = 4;
        p.minor = 5;
    }
    else
    {
        p.version = level == 1 ? "OpenGL ES 2.0 Fake" : "OpenGL ES 3.2 Fake";
        p.major = level == 1 ? 2 : 3;
        p.minor = level == 1 ? 0 : 2;
    }
    return p;
}

struct Check
{
    // Printed in the failure message, to tell apart rows that go through the same two comparisons.
    const char* what;
    // Brings flags, counts and masked bits to int, so one table can hold them all; a flag reads as
    // 0 or 1.
    std::function<int(const Detection&)> read;
    int clamped;   // with the switch
    int unclamped; // the same driver without it
};
}

TEST(GraphicsCapsGLESClamped, OnlyTheLevelsOwnFeaturesRemain)
{
    LogCapture quiet;
    // Captures the format and bits by value, because the returned reader is called after this
    // lambda has ended. With a mask of S it yields S or 0; with ~0u it yields the whole usage
    // mask, so an unexpected additional bit fails too.
    auto usage = [](int format, uint32_t bits) { return [=](const Detection& d) { return static_cast<int>(d.caps.formatUsage[format] & bits); }; };
    struct LevelCase
    {
        int level;
        std::vector<Check> checks;
    };
    // In each row the clamped value comes first, then the unclamped one. Equal values mark what
    // the switch must leave alone: the geometry bit goes from 1 to 0 at level 2 but stays 1 at
    // level 4. Limits fall back to a base value instead of 0, as maxAnisotropy does from 16 to 1.
    // A feature moved to another level or made subject to the switch needs its rows changed here.
    const LevelCase cases[] = {
        {1,
         {{"hasTextureRG", [](const Detection& d) { return int(d.gles.hasTextureRG); }, 0, 1},
          {"npotSupport (with GL_OES_texture_npot)", [](const Detection& d) { return d.caps.npotSupport; }, 1, 2},
          {"hasMapBufferRange", [](const Detection& d) { return int(d.gles.hasMapBufferRange); }, 0, 1},
          {"hasCopyBuffer", [](const Detection& d) { return int(d.gles.hasCopyBuffer); }, 0, 1},
          {"hasMultisampleAutoResolve", [](const Detection& d) { return int(d.caps.hasMultisampleAutoResolve); }, 0, 1},
          // The NVIDIA pair is tested whatever the switch says.
          {"hasMultisample (NVIDIA framebuffer pair)", [](const Detection& d) { return int(d.caps.hasMultisample); }, 1, 1},
          {"RGBA16F sampled (half floats)", usage(48, S), 0, int(S)},
          {"RGBA32F sampled (floats)", usage(52, S), 0, int(S)},
          {"maxAnisotropy", [](const Detection& d) { return int(d.caps.maxAnisotropy); }, 1, 16},
          {"hasTextureStorageES2", [](const Detection& d) { return int(d.gles.hasTextureStorageES2); }, 0, 1},
          {"has32BitIndexBuffer", [](const Detection& d) { return int(d.caps.has32BitIndexBuffer); }, 0, 1},
          {"instancing bit", [](const Detection& d) { return int((d.caps.shaderCaps & kShaderCapInstancing) != 0); }, 0, 1},
          // Tested whatever the switch says.
          {"hasDebugLabel", [](const Detection& d) { return int(d.gles.hasDebugLabel); }, 1, 1},
          {"has3DTexture", [](const Detection& d) { return int(d.caps.has3DTexture); }, 1, 1},
          {"hasDepthTexture", [](const Detection& d) { return int(d.caps.hasDepthTexture); }, 1, 1},
          {"hasDrawBuffers", [](const Detection& d) { return int(d.gles.hasDrawBuffers); }, 1, 1}}},
        {2,
         {{"hasTextureRG", [](const Detection& d) { return int(d.gles.hasTextureRG); }, 0, 1},
          {"R8 UNorm", usage(5, ~0u), int(S | F), int(S | F | R | kFormatUsageBlend | kFormatUsageMSAA)},
          {"R8G8 UNorm", usage(6, ~0u), int(F), int(S | F | R | kFormatUsageBlend | kFormatUsageMSAA)},
          {"DXT1 sampled", usage(97, S), 0, int(S)},
          {"BC4 sampled", usage(102, S), 0, int(S)},
          {"BC6H sampled", usage(106, S), 0, int(S)},
          {"PVRTC sampled", usage(111, S), 0, int(S)},
          {"ASTC sampled", usage(130, S), 0, int(S)},
          {"ETC sampled", usage(118, S), int(S), int(S)},
          {"ETC2 sampled", usage(120, S), int(S), int(S)},
          {"EAC sampled", usage(125, S), int(S), int(S)},
          {"RGBA16F renders", usage(48, R), 0, int(R)},
          {"maxAnisotropy", [](const Detection& d) { return int(d.caps.maxAnisotropy); }, 1, 16},
          {"hasTextureSRGBDecode", [](const Detection& d) { return int(d.gles.hasTextureSRGBDecode); }, 0, 1},
          {"hasTextureView", [](const Detection& d) { return int(d.gles.hasTextureView); }, 0, 1},
          {"hasMultiview", [](const Detection& d) { return int(d.gles.hasMultiview); }, 0, 1},
          {"copyTextureSupport", [](const Detection& d) { return d.caps.copyTextureSupport; }, 0, 0x1F},
          {"hasSparseTextures", [](const Detection& d) { return d.caps.hasSparseTextures; }, 0, 1},
          {"hasDrawElementsBaseVertex", [](const Detection& d) { return int(d.gles.hasDrawElementsBaseVertex); }, 0, 1},
          {"hasMultisampleAutoResolve", [](const Detection& d) { return int(d.caps.hasMultisampleAutoResolve); }, 0, 1},
          {"geometry bit", [](const Detection& d) { return int((d.caps.shaderCaps & kShaderCapGeometry) != 0); }, 0, 1},
          // What the level implies stays.
          {"hasMapBufferRange", [](const Detection& d) { return int(d.gles.hasMapBufferRange); }, 1, 1},
          {"hasCopyBuffer", [](const Detection& d) { return int(d.gles.hasCopyBuffer); }, 1, 1},
          {"hasSamplerObjects", [](const Detection& d) { return int(d.gles.hasSamplerObjects); }, 1, 1},
          {"hasTextureStorage", [](const Detection& d) { return int(d.gles.hasTextureStorage); }, 1, 1},
          {"hasInvalidateFramebuffer", [](const Detection& d) { return int(d.gles.hasInvalidateFramebuffer); }, 1, 1}}},
        {4,
         {{"ASTC sampled (level 4)", usage(130, S), int(S), int(S)},
          {"hasAdvancedBlend (level 4)", [](const Detection& d) { return int(d.caps.hasAdvancedBlend); }, 1, 1},
          {"hasAdvancedBlendCoherent", [](const Detection& d) { return int(d.caps.hasAdvancedBlendCoherent); }, 0, 1},
          {"copyTextureSupport (level 4)", [](const Detection& d) { return d.caps.copyTextureSupport; }, 0x1F, 0x1F},
          {"geometry bit (level 4)", [](const Detection& d) { return int((d.caps.shaderCaps & kShaderCapGeometry) != 0); }, 1, 1},
          {"hasTextureBuffer", [](const Detection& d) { return int(d.gles.hasTextureBuffer); }, 0, 1},
          {"DXT1 sampled", usage(97, S), 0, int(S)},
          {"compute bit", [](const Detection& d) { return int((d.caps.shaderCaps & kShaderCapCompute) != 0); }, 1, 1}}},
        {12,
         {{"DXT1 sampled (desktop)", usage(97, S), int(S), int(S)},
          {"PVRTC sampled", usage(111, S), 0, int(S)},
          {"ETC2 sampled (4.3 and later)", usage(120, S), int(S), int(S)},
          {"hasTextureView (4.3 and later)", [](const Detection& d) { return int(d.gles.hasTextureView); }, 1, 1},
          {"hasDirectStateAccess (4.5)", [](const Detection& d) { return int(d.gles.hasDirectStateAccess); }, 1, 1},
          {"hasTextureSRGBDecode", [](const Detection& d) { return int(d.gles.hasTextureSRGBDecode); }, 0, 1},
          {"maxAnisotropy", [](const Detection& d) { return int(d.caps.maxAnisotropy); }, 1, 16},
          {"hasBlitScaled", [](const Detection& d) { return int(d.gles.hasBlitScaled); }, 0, 1}}},
    };
    for (const LevelCase& lc : cases)
    {
        Detection unclamped, clamped;
        Profile p = Everything(lc.level);
        // Runs before the switch is set and on the same profile as the clamped run, so the switch
        // is the one input that differs.
        Detect(p, lc.level, unclamped);
        {
            // The inner block ends the switch before the next level's unclamped detection; without
            // it that run would be clamped as well.
            ClampedCommandLine switchOn;
            Detect(p, lc.level, clamped);
        }
        // Confirms that each run saw the intended command line, since otherwise the table would
        // compare the wrong pair; a failure here stops the test before the rows are read.
        ASSERT_TRUE(clamped.gles.forceClamped);
        ASSERT_FALSE(unclamped.gles.forceClamped);
        ASSERT_EQ(lc.level, clamped.level);
        for (const Check& c : lc.checks)
        {
            EXPECT_EQ(c.clamped, c.read(clamped)) << "level " << lc.level << ", clamped: " << c.what;
            EXPECT_EQ(c.unclamped, c.read(unclamped)) << "level " << lc.level << ", unclamped: " << c.what;
        }
    }
}

// The live driver at level 2 with the switch: the device runs on what is left, and tests may
// lower flags further (never raise them) to reach the fallbacks.
TEST(GraphicsCapsGLESClamped, ALiveDeviceRunsOnTheClampedCaps)
{
    // Declared before the device, so the switch is on when detection runs and stays on until the
    // device has been destroyed.
    ClampedCommandLine switchOn;
    std::unique_ptr<GfxDeviceGLES> d = glestest::MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = d->GetCaps();
    EXPECT_TRUE(gles.forceClamped);
    EXPECT_FALSE(gles.hasTextureRG);
    // The whole mask is compared, so format 5 must have lost its render, blend and multisample
    // bits as well as kept these two.
    EXPECT_EQ(S | F, caps.formatUsage[5]);
    // Format 6 keeps the linear bit without the sample bit, matching the level 2 row of the table
    // above.
    EXPECT_EQ(F, caps.formatUsage[6]);
    EXPECT_EQ(0u, caps.formatUsage[130] & S) << "ASTC is an extension at level 2";
    EXPECT_EQ(0u, caps.formatUsage[97] & S);
    // This format comes with the level itself, so it must survive the switch that removes the
    // extension formats checked above.
    EXPECT_NE(0u, caps.formatUsage[120] & S);
    EXPECT_EQ(1.0f, caps.maxAnisotropy);
    EXPECT_FALSE(gles.hasDrawElementsBaseVertex);
    EXPECT_TRUE(gles.hasMapBufferRange && gles.hasCopyBuffer && gles.hasSamplerObjects);

    // A buffer round trip on the clamped device, then with map-range lowered.
    GfxBuffer* b = d->CreateBuffer({64, kGfxBufferTargetVertex, 1, 0, 4, 0});
    const std::vector<uint8_t> fives(64, 5);
    d->InitializeBuffer(b, fives.data(), 0);
    // Lowered after the buffer is filled and before the write begins, so the write has to do
    // without range mapping.
    d->GetWritableCaps().hasMapBufferRange = false;
    // Asks for 8 bytes from offset 8, which are bytes 8 to 15 of the 64; the returned pointer
    // stands for the start of that range, not of the buffer.
    uint8_t* p = static_cast<uint8_t*>(d->BeginBufferWrite(b, 8, 8));
    ASSERT_NE(nullptr, p);
    std::memset(p, 6, 8);
    // The flag stays lowered until the write has ended, so both halves of the write see the same
    // value.
    d->EndBufferWrite(b, 8);
    // Raised again to its detected value, checked as true above, before the readback.
    d->GetWritableCaps().hasMapBufferRange = true;
    std::vector<uint8_t> back(64, 0);
    ASSERT_TRUE(d->ReadbackBuffer(b, back.data(), back.size(), 0));
    std::vector<uint8_t> expected = fives;
    // The end is exclusive: bytes 8 to 15 become 6, while 0 to 7 and 16 to 63 stay 5. Comparing
    // all 64 bytes also catches a write that lands at the wrong offset or disturbs its neighbours.
    std::fill(expected.begin() + 8, expected.begin() + 16, 6);
    EXPECT_EQ(expected, back);
    d->DeleteBuffer(b);
    EXPECT_TRUE(d->CheckErrors("clamped"));
}
