/*
 * Feeds the device shaders, textures, draws and surfaces it has to refuse, and checks three
 * things: the result of the call, the text that reaches the log, and that no GL error is left
 * behind. A LogCapture is opened before the bad call so that it sees the messages. In each test
 * the device is declared first, so programs and meshes declared after it are destroyed while it
 * still exists. Several expected texts are built from the device's own limits, which keeps them
 * right on drivers with other limits.
 */
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <limits>

using namespace glestest;

namespace
{
// Looks for the prefix at position 0 only, as rfind with a start of 0 cannot match further in.
// This suits messages whose tail is the driver's own wording and so differs between drivers.
bool AnyEntryStartsWith(const LogCapture& log, LogType type, const std::string& prefix)
{
    for (const CapturedLogEntry& e : log.Entries())
        if (e.type == type && e.message.rfind(prefix, 0) == 0)
            return true;
    return false;
}
}

// Takes three sources that fail at different points: one does not compile, one compiles but does
// not link, and one has no complete stage. In each case CreateGpuProgram still returns an object,
// which the caller owns and must ask whether it is supported.
TEST(GfxDeviceGLESBadInput, CompileAndLinkFailuresGiveTheDriverLogAndAnUnsupportedProgram)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    {
        LogCapture log;
        std::unique_ptr<GlslGpuProgramGLES> broken(d->CreateGpuProgram(
            "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = undefinedThing; }\n#endif\n"
            "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
            "Test/Broken"));
        EXPECT_FALSE(broken->IsSupported());
        EXPECT_EQ(0u, broken->GetProgram());
        const std::string console = log.ConsoleText();
        EXPECT_NE(std::string::npos, console.find("undefinedThing")) << "the driver's log names the fault: " << console;
        EXPECT_NE(std::string::npos, console.find("Note: Creation of internal variant of shader 'Test/Broken' failed.\n"));
        // An unsupported program is never made current: draws are skipped, not crashed.
        d->SetShaders(broken.get());
        // The mesh is built before the counter, so the GL calls of its own setup are not counted.
        TestMesh mesh(*d);
        CallCounterGLES counter(d->GetApi().gl);
        mesh.Draw();
        EXPECT_EQ(0u, counter.Count("glDrawElements"));
    }
    {
        LogCapture log;
        // Each stage is valid by itself; only the linker sees that v is written as a vec2 and read
        // as a vec3. That is why the link error is expected here and not a compile error.
        std::unique_ptr<GlslGpuProgramGLES> mismatch(d->CreateGpuProgram(
            "#version 300 es\n#ifdef VERTEX\nout highp vec2 v;\nvoid main() { v = vec2(0.0); gl_Position = vec4(0.0); }\n#endif\n"
            "#ifdef FRAGMENT\nin highp vec3 v;\nout mediump vec4 c;\nvoid main() { c = vec4(v, 1.0); }\n#endif\n",
            "Test/Mismatch"));
        EXPECT_FALSE(mismatch->IsSupported());
        EXPECT_TRUE(AnyEntryStartsWith(log, kLogTypeError, "-------- GLSL link error: ")) << log.ConsoleText();
        EXPECT_EQ(0u, d->GetApi().GetCurrentProgram()) << "a failed program never stays current";
    }
    {
        LogCapture log;
        std::unique_ptr<GlslGpuProgramGLES> open(d->CreateGpuProgram("#version 300 es\n#ifdef VERTEX\nvoid main() {}\n", "Test/Open"));
        EXPECT_FALSE(open->IsSupported());
        // The unterminated section stays in the common part: no stage, and an empty program
        // does not link.
        EXPECT_NE(std::string::npos, log.ConsoleText().find("Note: Creation of internal variant of shader 'Test/Open' failed.\n"));
    }
    EXPECT_TRUE(d->CheckErrors("bad programs"));
}

// Builds a vertex shader with one input more than the limit of 15, from the names the back end
// itself knows, so every input is one it can map to an attribute.
TEST(GfxDeviceGLESBadInput, SixteenVertexInputsExceedTheFifteenAttributeLimit)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    int count = 0;
    const GlslAttributeName* names = GetGlslVertexAttributeNames(&count);
    std::string decl, sum = "vec4(0.0)";
    int used = 0;
    for (int i = 0; i < count && used < 16; ++i)
    {
        // Names with Tess in them are passed over and do not count towards the sixteen.
        if (std::string(names[i].name).find("Tess") != std::string::npos || std::string(names[i].name).find("TESS") != std::string::npos)
            continue;
        decl += std::string("in highp vec4 ") + names[i].name + ";\n";
        // Each input is added into gl_Position, because a linker may drop an input that does not
        // affect the output, and a dropped one would not count against the limit.
        sum += std::string(" + ") + names[i].name;
        ++used;
    }
    // If the name table had fewer than sixteen usable names, the shader would stay within the
    // limit and the check below would mean nothing.
    ASSERT_EQ(16, used);
    const std::string text = "#version 300 es\n#ifdef VERTEX\n" + decl + "void main() { gl_Position = " + sum +
                             "; }\n#endif\n#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    LogCapture log;
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(text, "Test/Attributes"));
    log.Expect(kLogTypeError, "Shader uses too many vertex attributes for this platform (max is 15)");
    EXPECT_TRUE(log.Verify());
}

TEST(GfxDeviceGLESBadInput, RefusedTextureSizesAndFormatsFailOrFallBackClearly)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const int maxSize = d->GetCaps().maxTextureSize;
    const TextureID tex = CreateTextureID();
    {
        LogCapture log;
        // Only the width is over the limit, by one texel, and the height of 4 is fine, so one bad
        // side is enough for a refusal.
        EXPECT_FALSE(d->UploadTextureGLES(tex, nullptr, 0, maxSize + 1, 4, kGraphicsFormatRGBA8, 1));
        EXPECT_TRUE(AnyEntryStartsWith(log, kLogTypeError, "UploadTexture2D: " + std::to_string(maxSize + 1) + "x4 exceeds the maximum texture size"));
        EXPECT_EQ(nullptr, d->GetTextureRecord(tex));
    }
    {
        LogCapture log;
        uint8_t few[8] = {};
        // A 4x4 RGBA8 image takes 4 x 4 x 4 = 64 bytes, and only 8 are given. The upload must stop
        // before GL reads past the end of the array.
        EXPECT_FALSE(d->UploadTextureGLES(tex, few, sizeof(few), 4, 4, kGraphicsFormatRGBA8, 1));
        EXPECT_TRUE(AnyEntryStartsWith(log, kLogTypeError, "UploadTexture2D: 8 bytes do not cover 4x4 with 1 mips"));
        EXPECT_FALSE(d->UploadTextureGLES(tex, nullptr, 0, 4, 4, 77, 1));
        log.Expect(kLogTypeError, "UploadTexture2D: format 77 cannot be sampled on this device (texture " + std::to_string(tex) + ")");
        // These sides at four bytes per texel come to about 1.8e19 bytes, more than a signed
        // 64-bit integer holds, so the refusal must not depend on a wrapped product.
        EXPECT_FALSE(d->UploadTextureGLES(tex, nullptr, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), kGraphicsFormatRGBA8, 1));
        EXPECT_TRUE(log.Verify());
    }
    // Through the device interface: the generic record is only kept for accepted uploads.
    {
        LogCapture log;
        // This call's result is not looked at, so the refusal shows in the missing size record and
        // in exactly one error, not one from each layer.
        d->UploadTexture2D(tex, nullptr, 0, maxSize * 2, 2, kGfxFormatRGBA32, 1);
        int w = 0, h = 0, m = 0;
        EXPECT_FALSE(d->GetUploadedTextureSize(tex, &w, &h, &m));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("textures"));
}

TEST(GfxDeviceGLESBadInput, HalfFloatTexturesFallBackToRGBA8AtLevelOne)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES2, 2, 2);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(kGLLevelES2, d->GetLevel());
    // Four texels of (0.5, 1.0, 0.0, 1.0) as halves, then clamped values (2.0 and -1.0).
    const uint16_t half[16] = {0x3800, 0x3C00, 0x0000, 0x3C00, 0x3800, 0x3C00, 0x0000, 0x3C00,
                               0x4000, 0xBC00, 0x3400, 0x3C00, 0x3800, 0x3C00, 0x0000, 0x3C00};
    const TextureID tex = CreateTextureID();
    LogCapture log;
    // The data is 2 x 2 texels of four 2-byte halves, 32 bytes in all. The upload succeeds, with a
    // warning rather than an error, because the texels are converted.
    ASSERT_TRUE(d->UploadTextureGLES(tex, half, sizeof(half), 2, 2, kGraphicsFormatRGBA16F, 1));
    log.Expect(kLogTypeWarning, "UploadTexture2D: format 48 is not supported here; texture " + std::to_string(tex) + " falls back to RGBA8");
    EXPECT_TRUE(log.Verify());
    // The record holds the format really stored, not the one asked for, so later code that sizes
    // or reads the texture works with four bytes per texel.
    EXPECT_EQ(kGraphicsFormatRGBA8, d->GetTextureRecord(tex)->graphicsFormat);
    d->SetTextureSampling(tex, false, false);
    d->PresentTexture(tex, false);
    // The back buffer is 2x2 like the texture, so each pixel shows one texel. Here 0.5 x 255 =
    // 127.5 is rounded up to 128.
    EXPECT_EQ((std::array<uint8_t, 4>{128, 255, 0, 255}), Pixel(*d, 0, 0));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 64, 255}), Pixel(*d, 0, 1)); // 2.0 -> 255, -1.0 -> 0, 0.25 -> 64
    d->DeleteTexture(tex);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("level 1"));
}

// Checks that a draw is measured against the index buffer before GL sees it, and that a surface
// size must lie between 1 and the renderbuffer limit.
TEST(GfxDeviceGLESBadInput, DrawsBeyondTheIndexBufferAndImpossibleTargetsAreRefused)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(TexturedProgramText(), "Test/Textured"));
    d->SetShaders(p.get());
    TestMesh mesh(*d);
    CallCounterGLES counter(d->GetApi().gl);
    LogCapture log;
    // Indices take two bytes, so the 36 in the mesh fill 72 bytes, and this draw would read bytes
    // 60 up to 84.
    mesh.Draw(30, 12); // indices 30..41 of 36
    EXPECT_EQ(0u, counter.Count("glDrawElements"));
    log.Expect(kLogTypeError, "Draw reads indices 60..84 beyond the 72-byte index buffer");

    const TextureID tex = CreateTextureID();
    const int tooBig = d->GetCaps().maxRenderbufferSize + 1;
    // A refused surface is still a valid object and not null, so its flags can be read and it must
    // be destroyed like any other.
    RenderSurfaceBase* s = d->CreateRenderColorSurface(tex, tooBig, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    EXPECT_NE(0u, s->flags & kSurfaceCreateNoTextures) << "the surface is marked as having no storage";
    log.Expect(kLogTypeError, "Render texture size " + std::to_string(tooBig) + "x4 is outside 1.." + std::to_string(tooBig - 1) + " on this device");
    // A width of 0 tests the lower end of the range, as the colour surface above tested the upper
    // end.
    RenderSurfaceBase* z = d->CreateRenderDepthSurface(0, 0, 4, 1, 1, 2, 2, 0);
    log.Expect(kLogTypeError, "Render texture size 0x4 is outside 1.." + std::to_string(tooBig - 1) + " on this device");
    EXPECT_TRUE(log.Verify());
    d->DestroyRenderSurface(s);
    d->DestroyRenderSurface(z);
    FreeTextureID(tex);
    // The program is taken off the device before p is destroyed at the end of the scope.
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("refused draws"));
}
