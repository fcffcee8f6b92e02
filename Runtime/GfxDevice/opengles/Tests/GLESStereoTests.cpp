// Multi-pass stereo on the OpenGL ES device: one DrawBuffers draws each eye into its own viewport
// with the eye's constant-buffer contents; single-pass modes the driver lacks are refused.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Runtime/Testing/LogCapture.h"

using namespace glestest;

namespace
{
const char* EyeColourProgramText()
{
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "in highp vec4 in_POSITION0;\n"
           "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "layout(std140) uniform ZolvaStereoEyeIndex { highp uvec4 eyeIndex; };\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = eyeIndex.x == 0u ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }\n"
           "#endif\n";
}

struct FullScreenQuadGLES
{
    GfxDeviceGLES& d;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    explicit FullScreenQuadGLES(GfxDeviceGLES& device) : d(device)
    {
        const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        GfxBufferDesc desc{sizeof(corners), kGfxBufferTargetVertex, 0, 0, 8, 0};
        vertices = d.CreateBuffer(desc);
        d.InitializeBuffer(vertices, corners, 0);
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 2};
        declaration = static_cast<GfxDevice&>(d).GetVertexDeclaration(layout);
    }
    ~FullScreenQuadGLES() { d.DeleteBuffer(vertices); }
    void Draw()
    {
        const VertexStreamSource stream{vertices, 0, 8};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        range.instanceCount = 1;
        static_cast<GfxDevice&>(d).DrawBuffers(nullptr, 0, std::span<const VertexStreamSource>(&stream, 1),
                                               std::span<const DrawBuffersRange>(&range, 1), declaration);
    }
};
}

TEST(GfxDeviceGLESStereo, MultiPassDrawsEachEyeInItsViewportWithItsOwnConstantBuffer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(EyeColourProgramText(), "Test/Eyes"));
    ASSERT_TRUE(program->IsSupported());
    d->SetShaders(program.get());
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 0};
    d->SetDepthState(d->CreateDepthState(always));
    FullScreenQuadGLES quad(*d);

    device.SetSinglePassStereo(1);
    ASSERT_EQ(1, device.GetSinglePassStereo());
    device.SetStereoEyeViewport(0, {0, 0, 4, 4});
    device.SetStereoEyeViewport(1, {4, 0, 4, 4});
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const uint64_t drawsBefore = d->GetFrameStats().drawCalls;
    quad.Draw();
    EXPECT_EQ(drawsBefore + 2, d->GetFrameStats().drawCalls) << "one draw per eye";
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255};
    EXPECT_EQ(red, Pixel(*d, 0, 0));
    EXPECT_EQ(red, Pixel(*d, 3, 3));
    EXPECT_EQ(green, Pixel(*d, 4, 0));
    EXPECT_EQ(green, Pixel(*d, 7, 3));

    // Single-pass stereo needs multiview or layered viewports: refused where the caps lack it.
    if (d->GetCaps().singlePassStereoMode == 0)
    {
        LogCapture log;
        device.SetSinglePassStereo(2);
        device.SetSinglePassStereo(3);
        EXPECT_EQ(2u, log.Count(kLogTypeError));
        EXPECT_EQ(1, device.GetSinglePassStereo());
    }

    // Back to mono: one draw over the whole target, reading the unlinked (eye-less) buffer.
    device.SetSinglePassStereo(0);
    d->SetViewport({0, 0, 8, 4});
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    quad.Draw();
    EXPECT_EQ(drawsBefore + 3, d->GetFrameStats().drawCalls);
    EXPECT_EQ(red, Pixel(*d, 7, 3));
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("stereo"));
}
