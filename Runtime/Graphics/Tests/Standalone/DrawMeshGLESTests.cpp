// Direct mesh draws on the OpenGL ES device (llvmpipe): one sub-mesh (its index clamped to the
// last) or all of them, with a world matrix of their own that is put back afterwards, and the
// system-memory path, against the squares the test computes. Runs in its own process: it installs
// the main device and the process-wide registries.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
// Object positions moved by the world matrix only.
const char* kDrawMeshSolidSource = R"(Shader "Test/DrawMeshSolid"
Property _Color Color 1 1 1 1
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 zolva_ObjectToWorld;
void main() { gl_Position = zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0); }
#endif
#ifdef FRAGMENT
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.5, 0.0, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// Two unit squares side by side in object space: sub-mesh 0 covers x in [-1, 0], sub-mesh 1
// covers x in [0, 1]; both y in [-0.5, 0.5].
struct Square
{
    float x0, x1, y0, y1;   // clip space
};

class DrawMeshGLESTest : public PixelTestGLES
{
protected:
    void SetUp() override
    {
        PixelTestGLES::SetUp();
        SetSupportedGLESProgramTypes(1u << 4);
        material = MakeMaterial(kDrawMeshSolidSource);
        ASSERT_NE(nullptr, material);
        mesh = CreateObjectFromCode<Mesh>();
        const Vector3f p[8] = {Vector3f(-1, -0.5f, 0), Vector3f(0, -0.5f, 0), Vector3f(0, 0.5f, 0), Vector3f(-1, 0.5f, 0),
                               Vector3f(0, -0.5f, 0),  Vector3f(1, -0.5f, 0), Vector3f(1, 0.5f, 0), Vector3f(0, 0.5f, 0)};
        ASSERT_TRUE(mesh->SetVertices(p, 8));
        mesh->SetSubMeshCount(2);
        const uint32_t left[6] = {0, 1, 2, 0, 2, 3};
        const uint32_t right[6] = {4, 5, 6, 4, 6, 7};
        ASSERT_TRUE(mesh->SetSubMeshIndices(left, 6, 0, kPrimitiveTriangles, 0));
        ASSERT_TRUE(mesh->SetSubMeshIndices(right, 6, 1, kPrimitiveTriangles, 0));
        ASSERT_TRUE(mesh->UploadToGpu(*device));
        device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    }

    void TearDown() override
    {
        if (mesh != nullptr)
        {
            const_cast<SharedMeshRenderingData&>(mesh->GetSharedMeshRenderingData()).ReleaseBuffers(*device);
            DestroySingleObject(mesh);
        }
        PixelTestGLES::TearDown();
    }

    int Channels() { return material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0); }

    void ClearBlue() { Clear(0.0f, 0.0f, 1.0f); }

    // Every pixel more than a pixel away from the squares' edges is the drawn colour inside one of
    // them and the clear colour elsewhere.
    void ExpectSquares(const std::vector<Square>& squares, const char* what)
    {
        const std::vector<uint8_t> image = ReadAll(*device, kSize, kSize);
        const float pixel = 2.0f / kSize;
        int wrong = 0, inside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const float cx = (x + 0.5f) * pixel - 1.0f, cy = (y + 0.5f) * pixel - 1.0f;
                bool edge = false, in = false;
                for (const Square& s : squares)
                {
                    edge = edge || std::fabs(cx - s.x0) < pixel || std::fabs(cx - s.x1) < pixel || std::fabs(cy - s.y0) < pixel ||
                           std::fabs(cy - s.y1) < pixel;
                    in = in || (cx > s.x0 && cx < s.x1 && cy > s.y0 && cy < s.y1);
                }
                if (edge)
                    continue;
                inside += in;
                const uint8_t* got = &image[size_t((y * kSize + x) * 4)];
                const uint8_t expected[3] = {uint8_t(in ? 255 : 0), uint8_t(in ? 128 : 0), uint8_t(in ? 0 : 255)};
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(got[c]) - int(expected[c])) > 1 && ++wrong <= 3)
                        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") channel " << c << " is " << int(got[c]);
            }
        EXPECT_EQ(0, wrong) << what;
        if (!squares.empty())
        {
            EXPECT_GT(inside, 0) << what;
        }
    }

    Material* material = nullptr;
    Mesh* mesh = nullptr;
};

Matrix4x4f Placement(float scale, float dx, float dy)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = scale;
    m.Get(1, 1) = scale;
    m.Get(0, 3) = dx;
    m.Get(1, 3) = dy;
    return m;
}

TEST_F(DrawMeshGLESTest, SubMeshesDrawAloneClampedOrAllWithTheirOwnMatrix)
{
    const uint32_t channels = uint32_t(Channels());
    ASSERT_NE(uint32_t(-1), channels);
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    ClearBlue();
    DrawMeshRaw(channels, *mesh, 0);
    ExpectSquares({{-1, 0, -0.5f, 0.5f}}, "sub-mesh 0");
    ClearBlue();
    DrawMeshRaw(channels, *mesh, 7);
    ExpectSquares({{0, 1, -0.5f, 0.5f}}, "sub-mesh 7 clamps to the last");

    const Matrix4x4f before = Placement(1.0f, 0.0f, 0.0f);
    device->SetWorldMatrix(before);
    ClearBlue();
    DrawMeshWithMatrix(channels, *mesh, -1, Placement(0.5f, 0.25f, -0.25f), 0);
    ExpectSquares({{-0.25f, 0.25f, -0.5f, 0.0f}, {0.25f, 0.75f, -0.5f, 0.0f}}, "both sub-meshes, halved and moved");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before.GetPtr()[i], device->GetWorldMatrix().GetPtr()[i]) << "the world matrix is put back";

    ClearBlue();
    DrawMeshWithMatrix(channels, *mesh, 1, Placement(0.5f, 0.0f, 0.5f), 0);
    ExpectSquares({{0.0f, 0.5f, 0.25f, 0.75f}}, "sub-mesh 1 alone");

    // The OpenGL ES device draws system-memory meshes from their buffers as well.
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    ClearBlue();
    DrawMeshFromSystemMemory(channels, *mesh, 0);
    ExpectSquares({{-1, 0, -0.5f, 0.5f}}, "system-memory draw");
}
}
