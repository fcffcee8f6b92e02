// GUI textures on the OpenGL ES device (llvmpipe, 64x64): a texture drawn by DrawGUITexture at a
// rectangle with fractional corners, plain and nine-sliced, compared pixel by pixel with the
// snapping and texture mapping the test computes itself. Runs in its own process: it installs
// the main device, the script mapper and the GUI texture state.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kScreen = 64;
constexpr int kTex = 16;
constexpr int kBlocks = 4;

// Block (i, j) of the 16x16 source (4x4 blocks of 4x4 texels): each one a different colour.
ColorRGBA32 GUIBlock(int i, int j) { return ColorRGBA32(uint8_t(40 + 60 * i), uint8_t(30 + 70 * j), uint8_t(200 - 30 * i - 20 * j), 255); }

// Piecewise-linear map of a coordinate across lines p[0..3] onto values q[0..3].
float GUIPiecewise(float c, const float p[4], const float q[4])
{
    for (int k = 0; k < 3; ++k)
        if (c <= p[k + 1] || k == 2)
            return q[k] + (c - p[k]) / (p[k + 1] - p[k]) * (q[k + 1] - q[k]);
    return q[3];
}

// The test's own pixel snap: GUI units are pixels with y up, so floor(x + 0.48).
float GUISnap(float v) { return std::floor(v + 0.48f); }

class GUITextureGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        if (!device)
            device = MakeDevice(kGLLevelES3, kScreen, kScreen);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        for (const ContentBuilder::BuiltinShaderSource& builtin : ContentBuilder::GetBuiltinShaderSources())
        {
            if (std::strcmp(builtin.shaderName, "Hidden/Internal-GUITexture") != 0 && std::strcmp(builtin.shaderName, "Hidden/Internal-GUIRoundedRect") != 0)
                continue;
            Shader* shader = made.LoadShader(builtin.source);
            ASSERT_NE(nullptr, shader) << builtin.shaderName;
            EXPECT_TRUE(shader->IsSupported()) << builtin.shaderName;
            mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = builtin.shaderName;
        }
        mapper->GetShaders().RebuildNameIndex();

        texture = made.Keep(CreateObjectFromCode<Texture2D>());
        ASSERT_TRUE(texture->InitTexture(kTex, kTex, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels;
        for (int j = 0; j < kTex; ++j)
            for (int i = 0; i < kTex; ++i)
                pixels.push_back(GUIBlock(i * kBlocks / kTex, j * kBlocks / kTex));
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        texture->SetFilterMode(0);
        texture->Apply(false, false);

        // GUI coordinates are pixels, y up, on the device and in the snapping state alike.
        Matrix4x4f ortho, inverse;
        ortho.SetOrtho(0.0f, float(kScreen), 0.0f, float(kScreen), -1.0f, 100.0f);
        InvertMatrix4x4Full(ortho, inverse);
        SetGUITextureMatrices(ortho, inverse);
        SetGUITextureScreenSize(float(kScreen), float(kScreen));
        const Matrix4x4f identity(Matrix4x4f::kIdentity);
        device->SetProjectionMatrix(ortho);
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }

    void TearDown() override
    {
        SetGUITextureScreenSize(0.0f, 0.0f);
        SetGUITextureMatrices(Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity));
        made.DestroyAll();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DestroySingleObject(mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    static void TearDownTestSuite() { device.reset(); }

    // Every pixel against the texel the test maps it to (black outside). xs/ys: the grid lines in
    // pixels (y from the vertex row of v = 0 to the row of v = 1), us/vs: their texture lines.
    // Pixels within half a pixel of a line are skipped. Returns the pixels compared inside.
    int ExpectPixels(const float xs[4], const float ys[4], const float us[4], const float vs[4])
    {
        const std::vector<uint8_t> image = ReadAll(*device, kScreen, kScreen);
        const float xLo = xs[0], xHi = xs[3], yLo = std::min(ys[0], ys[3]), yHi = std::max(ys[0], ys[3]);
        int inside = 0, wrong = 0;
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x)
            {
                const float cx = x + 0.5f, cy = y + 0.5f;
                bool nearLine = false;
                for (int k = 0; k < 4; ++k)
                    nearLine = nearLine || std::fabs(cx - xs[k]) < 0.51f || std::fabs(cy - ys[k]) < 0.51f;
                if (nearLine)
                    continue;
                const bool in = cx > xLo && cx < xHi && cy > yLo && cy < yHi;
                uint8_t expected[3] = {0, 0, 0};
                if (in)
                {
                    ++inside;
                    // ys run from v = 0 to v = 1: reverse into ascending order for the map.
                    const float yAsc[4] = {ys[3], ys[2], ys[1], ys[0]}, vAsc[4] = {vs[3], vs[2], vs[1], vs[0]};
                    const float u = GUIPiecewise(cx, xs, us);
                    const float v = ys[0] < ys[3] ? GUIPiecewise(cy, ys, vs) : GUIPiecewise(cy, yAsc, vAsc);
                    const int i = std::min(kBlocks - 1, int(std::floor(u * kBlocks))), j = std::min(kBlocks - 1, int(std::floor(v * kBlocks)));
                    const ColorRGBA32 t = GUIBlock(i, j);
                    expected[0] = t.r;
                    expected[1] = t.g;
                    expected[2] = t.b;
                }
                for (int c = 0; c < 3; ++c)
                {
                    const int got = image[size_t((y * kScreen + x) * 4 + c)];
                    if (std::abs(got - int(expected[c])) > 3 && ++wrong <= 4)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << " is " << got << ", expected " << int(expected[c]);
                }
            }
        EXPECT_EQ(0, wrong);
        return inside;
    }

    static std::unique_ptr<GfxDeviceGLES> device;
    ScriptMapper* mapper = nullptr;
    Texture2D* texture = nullptr;
    MadeObjectsGLES made;
};

std::unique_ptr<GfxDeviceGLES> GUITextureGLESTest::device;

// The shader doubles the vertex colour: 128 of 255 shows the texture as it is (within a step).
const ColorRGBA kHalfTint(128, 128, 128, 128);

TEST_F(GUITextureGLESTest, APlainRectangleSnapsToPixelsAndShowsTheWholeTexture)
{
    LogCapture log;
    log.Forbid(kLogTypeError);
    const Rectf rect(10.3f, 20.6f, 31.4f, 16.6f);
    device->BeginFrame();
    DrawGUITexture(rect, texture, kHalfTint, nullptr, -1);
    device->EndFrame();
    ASSERT_NE(nullptr, GetGUITextureMaterial());
    ASSERT_NE(nullptr, GetGUIRoundedRectMaterial()) << "both GUI materials are made on first use";

    const float x0 = GUISnap(rect.x), x1 = GUISnap(rect.x + rect.width), y0 = GUISnap(rect.y), y1 = GUISnap(rect.y + rect.height);
    EXPECT_EQ(10.0f, x0);
    EXPECT_EQ(42.0f, x1) << "41.7 rounds up";
    EXPECT_EQ(21.0f, y0) << "20.6 rounds up";
    EXPECT_EQ(37.0f, y1) << "37.2 rounds down";
    // Vertices at y1 carry v = 0, those at y0 v = 1.
    const float xs[4] = {x0, x0 + 1, x1 - 1, x1}, ys[4] = {y1, y1 - 1, y0 + 1, y0};
    const float us[4] = {0.0f, 1.0f / (x1 - x0), 1.0f - 1.0f / (x1 - x0), 1.0f};
    const float vs[4] = {0.0f, 1.0f / (y1 - y0), 1.0f - 1.0f / (y1 - y0), 1.0f};
    EXPECT_GT(ExpectPixels(xs, ys, us, vs), 300);
}

TEST_F(GUITextureGLESTest, NineSlicedBordersKeepTheirTexelsAtPixelSize)
{
    LogCapture log;
    log.Forbid(kLogTypeError);
    // Left 4, right 8, top 4, bottom 8 pixels over a 16x16 texture: the border cells show their
    // texels one to a pixel (one or two blocks); the centre stretches what lies between.
    const Rectf rect(8.0f, 6.0f, 48.0f, 52.0f);
    device->BeginFrame();
    DrawGUITexture(rect, texture, 4, 8, 4, 8, kHalfTint, nullptr, 0);
    device->EndFrame();
    const float tw = 1.0f / kTex;
    const float x0 = 8, x1 = 56, y0 = 6, y1 = 58;
    const float xs[4] = {x0, x0 + 4, x1 - 8, x1}, ys[4] = {y1, y1 - 8, y0 + 4, y0};
    const float us[4] = {0.0f, 4 * tw, 1.0f - 8 * tw, 1.0f}, vs[4] = {0.0f, 8 * tw, 1.0f - 4 * tw, 1.0f};
    EXPECT_GT(ExpectPixels(xs, ys, us, vs), 1500);
}
}

namespace
{
// The flare and halo shaders of the built-in set parse, link on the device and have the one pass
// their managers set.
TEST_F(GUITextureGLESTest, TheFlareAndHaloShadersLinkOnTheDevice)
{
    LogCapture log;
    log.Forbid(kLogTypeError);
    int found = 0;
    for (const ContentBuilder::BuiltinShaderSource& builtin : ContentBuilder::GetBuiltinShaderSources())
    {
        if (std::strcmp(builtin.shaderName, "Hidden/Internal-Flare") != 0 && std::strcmp(builtin.shaderName, "Hidden/Internal-Halo") != 0)
            continue;
        ++found;
        Shader* shader = made.LoadShader(builtin.source);
        ASSERT_NE(nullptr, shader) << builtin.shaderName;
        EXPECT_TRUE(shader->IsSupported()) << builtin.shaderName;
        Material* material = Material::CreateMaterial(shader, 0);
        EXPECT_EQ(1, material->GetPassCount());
        EXPECT_NE(-1, material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0)) << builtin.shaderName;
        DestroySingleObject(material);
    }
    EXPECT_EQ(2, found);
}
}
