// A thousand renderers of one quad drawn instanced (per-instance matrices and colours packed from
// the render nodes into the program's instancing buffer) give the pixels of the same renderers
// drawn one at a time, and both give the pixels the test computes from the placement. Runs the
// OpenGL ES device on llvmpipe; the instancing capability word is process-wide, hence a program
// of its own.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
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

    const int kW = 80, kH = 50, kColumns = 40, kCount = 1000, kPerBlock = 125;

    const char kSingleProgram[] =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "uniform highp mat4 zolva_ObjectToWorld;\n"
        "in highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = zolva_ObjectToWorld * in_POSITION0; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform mediump vec4 _Color;\n"
        "layout(location = 0) out mediump vec4 c;\n"
        "void main() { c = _Color; }\n"
        "#endif\n";

    const char kInstancedProgram[] =
        "#version 300 es\n"
        "struct PerInstance { highp mat4 zolva_ObjectToWorldArray; mediump vec4 _Color; };\n"
        "layout(std140) uniform ZolvaInstancingProps { PerInstance props[125]; };\n"
        "#ifdef VERTEX\n"
        "uniform highp float zolva_BaseInstanceID;\n"
        "in highp vec4 in_POSITION0;\n"
        "flat out mediump vec4 color;\n"
        "void main() {\n"
        "  int i = int(zolva_BaseInstanceID) + gl_InstanceID;\n"
        "  gl_Position = props[i].zolva_ObjectToWorldArray * in_POSITION0;\n"
        "  color = props[i]._Color;\n"
        "}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "flat in mediump vec4 color;\n"
        "layout(location = 0) out mediump vec4 c;\n"
        "void main() { c = color; }\n"
        "#endif\n";

    // Renderer k: a 2x2-pixel square at cell (k % 40, k / 40), its colour from k's digits.
    Matrix4x4f WorldOf(int k)
    {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.m_Data[0] = 4.0f / kW;
        m.m_Data[5] = 4.0f / kH;
        m.m_Data[12] = -1.0f + 4.0f * (k % kColumns) / kW;
        m.m_Data[13] = -1.0f + 4.0f * (k / kColumns) / kH;
        return m;
    }
    void ColorOf(int k, float out[4])
    {
        out[0] = (k % 10) / 9.0f;
        out[1] = ((k / 10) % 10) / 9.0f;
        out[2] = (k / 100) / 9.0f;
        out[3] = 1.0f;
    }

    struct Scene
    {
        GfxBuffer* vb = nullptr;
        GfxBuffer* ib = nullptr;
        VertexDeclaration* declaration = nullptr;
    };

    uint32_t QuadSetup(const RenderNode&, uint32_t, uint32_t, Instancing::InstancedDrawSetup& out, void* context)
    {
        const Scene& s = *static_cast<const Scene*>(context);
        out.buffers.indexBuffer = s.ib;
        out.buffers.streams.push_back({s.vb, 0, 12});
        out.buffers.declaration = s.declaration;
        out.range = DrawBuffersRange{0, 0, 6, 0, 0, 4, 1, 0};
        return 1;
    }
}

TEST(InstancedPixels, ThousandInstancedRenderersMatchSingleDraws)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, kW, kH);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> single(d->CreateGpuProgram(kSingleProgram, "Test/Single"));
    std::unique_ptr<GlslGpuProgramGLES> instanced(d->CreateGpuProgram(kInstancedProgram, "Test/Instanced"));
    ASSERT_TRUE(single->IsSupported());
    ASSERT_TRUE(instanced->IsSupported());
    SetOpaqueDepthState(*d);

    // The unit square, placed by each renderer's matrix.
    QuadGLES quad(*d, 0, 0, 1, 1);
    Scene scene;
    scene.vb = quad.vertices;
    scene.ib = quad.indices;

    // What the test expects: pixel (x, y) shows renderer (y / 2) * 40 + x / 2.
    std::vector<uint8_t> expected(kW * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            float c[4];
            ColorOf((y / 2) * kColumns + x / 2, c);
            for (int i = 0; i < 4; ++i)
                expected[(y * kW + x) * 4 + i] = (uint8_t)std::lround(c[i] * 255.0f);
        }
    auto compare = [&](const std::vector<uint8_t>& pixels, const char* what) { return CountMismatches(pixels, expected, kW, 1, what); };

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
    const std::vector<uint8_t> singlePixels = ReadAll(*d, kW, kH);
    EXPECT_EQ(compare(singlePixels, "single draws"), 0);

    // The same renderers as render nodes with their own colours, drawn instanced.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.shaderCaps |= kShaderCapInstancing;
    caps.rendererId = 8;
    caps.maxConstantBufferSize = 16384;
    Instancing::InvokeCapsCallbacks();
    // The back end reflects names into the engine's property ids: the layout reads them as they are.
    GpuProgramParameters reflected = instanced->GetParameters();
    const GpuProgramParameters* stages[6] = {&reflected, nullptr, nullptr, nullptr, nullptr, nullptr};
    Instancing::InstanceLayout instancing;
    instancing.BuildFromStages(stages);
    ASSERT_EQ(instancing.maxInstances, (uint32_t)kPerBlock);
    ASSERT_EQ(instancing.entries.size(), 2u);
    ASSERT_EQ(instancing.builtinMask, 1u << 13);

    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<RenderNodeBatchItem> items;
    const int colorName = PropertyNameToID("_Color");
    for (int k = 0; k < kCount; ++k)
    {
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.m_WorldMatrix = WorldOf(k);
        node.m_MeshID = 1;
        ShaderPropertySheet* sheet = NewSharedObject<ShaderPropertySheet>(kMemTempAlloc);
        float c[4];
        ColorOf(k, c);
        sheet->SetVector(colorName, c, 0);
        sheet->UpdateHash();
        ShaderPropertySheet* sheets[1] = {sheet};
        ASSERT_TRUE(FlattenCustomProperties(sheets, 1, queue.GetAllocator(), node));
        node.m_CustomPropertiesLayoutHash = sheet->GetLayoutHash();
        sheet->Release(); // the node holds it now
        items.push_back({index, 0, 0});
    }
    scene.declaration = quad.declaration;
    ASSERT_NE(scene.declaration, nullptr);
    d->SetShaders(instanced.get());
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Instancing::DrawRenderLoopInstances(*d, instancing, queue, items.data(), (uint32_t)items.size(), 1, &QuadSetup, &scene);
    const std::vector<uint8_t> instancedPixels = ReadAll(*d, kW, kH);
    EXPECT_EQ(compare(instancedPixels, "instanced"), 0);
    EXPECT_EQ(instancedPixels, singlePixels);

    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("instanced pixels"));
}
