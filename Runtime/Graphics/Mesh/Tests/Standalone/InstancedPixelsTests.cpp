// A thousand renderers of one quad drawn instanced (per-instance matrices and colours packed from
// the render nodes into the program's instancing buffer) give the pixels of the same renderers
// drawn one at a time, and both give the pixels the test computes from the placement. Runs the
// OpenGL ES device on llvmpipe; the instancing capability word is process-wide, hence a program
// of its own.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/Mesh/Tests/InstancedQuadScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace glestest;
using namespace instancedscene;

namespace
{
    class PixelsEnvironment : public testing::Environment
    {
    public:
        void SetUp() override
        {
            RunStaticInitCreate();
            CreateJobSystem();
        }
        void TearDown() override
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    };
    testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new PixelsEnvironment);
}

TEST(InstancedPixels, ThousandInstancedRenderersMatchSingleDraws)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> single(d->CreateGpuProgram(kSingleProgram, "Test/Single"));
    std::unique_ptr<GlslGpuProgramGLES> instanced(d->CreateGpuProgram(kInstancedProgram, "Test/Instanced"));
    ASSERT_TRUE(single->IsSupported());
    ASSERT_TRUE(instanced->IsSupported());
    SetOpaqueDepthState(*d);

    // The unit square, placed by each renderer's matrix.
    QuadGLES quad(*d, 0, 0, 1, 1);
    QuadBuffers scene;
    scene.vb = quad.vertices;
    scene.ib = quad.indices;

    // What the test expects: pixel (x, y) shows renderer (y / 2) * 40 + x / 2.
    std::vector<uint8_t> expected(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            float c[4];
            ColorOf((y / 2) * kColumns + x / 2, c);
            for (int i = 0; i < 4; ++i)
                expected[(y * kWidth + x) * 4 + i] = (uint8_t)std::lround(c[i] * 255.0f);
        }
    auto compare = [&](const std::vector<uint8_t>& pixels, const char* what) { return CountMismatches(pixels, expected, kWidth, 1, what); };

    // One draw per renderer.
    d->SetShaders(single.get());
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    VertexStreamGLES stream{scene.vb, 12, 0};
    const VertexChannelsInfo layout = QuadGLES::Layout();
    DrawBuffersRange range{};
    range.indexCount = 6;
    range.instanceCount = 1;
    for (int k = 0; k < kCount; ++k)
    {
        float c[4];
        ColorOf(k, c);
        d->SetGlobalFloats(PropertyNameToID("_Color"), c, 4);
        d->SetWorldMatrix(WorldOf(k));
        d->DrawGLES(&stream, 1, layout, scene.ib, 2, &range, 1);
    }
    const std::vector<uint8_t> singlePixels = ReadAll(*d, kWidth, kHeight);
    EXPECT_EQ(compare(singlePixels, "single draws"), 0);

    // The same renderers as render nodes with their own colours, drawn instanced.
    Instancing::InstanceLayout instancing;
    ASSERT_TRUE(BuildInstanceLayout(*instanced, instancing));
    ASSERT_EQ(instancing.entries.size(), 2u);
    ASSERT_EQ(instancing.builtinMask, 1u << 13);
    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<RenderNodeBatchItem> items;
    ASSERT_TRUE(AddRendererNodes(queue, items, kMemTempAlloc));
    scene.declaration = quad.declaration;
    ASSERT_NE(scene.declaration, nullptr);
    d->SetShaders(instanced.get());
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Instancing::DrawRenderLoopInstances(*d, instancing, queue, items.data(), (uint32_t)items.size(), 1, &QuadSetup, &scene);
    const std::vector<uint8_t> instancedPixels = ReadAll(*d, kWidth, kHeight);
    EXPECT_EQ(compare(instancedPixels, "instanced"), 0);
    EXPECT_EQ(instancedPixels, singlePixels);

    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("instanced pixels"));
}
