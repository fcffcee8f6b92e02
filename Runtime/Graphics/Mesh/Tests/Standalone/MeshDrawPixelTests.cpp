// A textured mesh drawn through the mesh batch callback on the OpenGL ES device: the pixels read
// back equal the image the test computes from the projection (identity view and projection,
// the node's world matrix) and the colour formula (texel of a 4x4 checker times the colour), for
// single draws and for one dynamic batch of two nodes.
// A program of its own: the shared mesh vertex formats keep the declarations of the device that first
// asked for them, and this device goes away at the end.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace glestest;

namespace
{
    // Side of the square render target in pixels. It must stay even because ExpectedPixel divides
    // it by 2 as an integer. At 64, one pixel is 2 / 64 = 0.03125 clip-space units wide.
    constexpr int kSize = 64;

    // Centre and side length of one drawn quad in clip-space units: the mesh is a unit quad, and
    // only the world matrix transforms it.
    struct QuadPlacement
    {
        float x, y, scale;
    };

    // Get takes row, then column, so the translation sits in column 3. ExpectedPixel inverts
    // exactly this matrix, u = (nx - x) / scale + 0.5, so a change here needs the same change
    // there.
    Matrix4x4f Placement(const QuadPlacement& q)
    {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.Get(0, 0) = q.scale;
        m.Get(1, 1) = q.scale;
        m.Get(0, 3) = q.x;
        m.Get(1, 3) = q.y;
        return m;
    }

    // The expected colour at a pixel centre, or false when the centre lies within a pixel of an
    // edge of a quad or a checker cell (rasterisation may go either way there).
    bool ExpectedPixel(int px, int py, const std::vector<QuadPlacement>& quads, const float colour[4], uint8_t out[4])
    {
        // Samples are taken at pixel centres: px = 0 gives 0.5 / 32 - 1 = -0.984375, and px = 63
        // gives +0.984375.
        const float nx = (float(px) + 0.5f) / (kSize / 2) - 1.0f;
        const float ny = (float(py) + 0.5f) / (kSize / 2) - 1.0f;
        const float pixel = 2.0f / kSize;
        const std::vector<uint8_t> checker = Checker4x4();
        out[0] = 0; out[1] = 0; out[2] = 255; out[3] = 255; // clear colour
        // Later quads overwrite earlier ones, and a pixel that no quad covers keeps the clear
        // colour.
        for (const QuadPlacement& q : quads)
        {
            // The quad spans local -0.5..0.5 with u, v = local + 0.5.
            const float u = (nx - q.x) / q.scale + 0.5f;
            const float v = (ny - q.y) / q.scale + 0.5f;
            // Width of one pixel in this quad's uv units: at scale 0.75 it is 0.03125 / 0.75,
            // about 0.0417, so smaller quads get a wider uncertain band.
            const float du = pixel / q.scale;
            // This test has to come before the edge loop. The lines u * 4 = k and v * 4 = k run on
            // without end, so a pixel far from the quad but in line with one of its edges would
            // otherwise be left out of the comparison.
            if (u < -du || u > 1 + du || v < -du || v > 1 + du)
                continue;
            // k = 0 and k = 4 are the outer edges, and 1 to 3 the borders between checker cells.
            // Both sides are scaled by 4, so the band is still one pixel wide on each side.
            for (int k = 0; k <= 4; ++k)
                if (std::fabs(u * 4 - k) < du * 4 || std::fabs(v * 4 - k) < du * 4)
                    return false;
            // In effect only a centre exactly one pixel outside gets this far. It keeps the colour
            // found so far, and the cell index below stays within 0..3.
            if (u < 0 || u > 1 || v < 0 || v > 1)
                continue;
            // Truncation acts as floor because u and v are not negative here: u = 0.6 gives 2.4,
            // so cell 2. Texels are four bytes each, row by row, with the first row at v = 0.
            const int i = int(u * 4), j = int(v * 4);
            const uint8_t* t = &checker[size_t((j * 4 + i) * 4)];
            // For a texel byte of 255 and a factor of 0.5 the product 127.5 rounds to 128. A
            // device that rounds to 127 instead is still accepted, since ExpectImage allows a
            // difference of 2.
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(std::lround(float(t[c]) * colour[c]));
        }
        return true;
    }

    // Each test gets its own device, mesh, program and node queue. A test calls MakeQuad first,
    // since AddNode reads m_Mesh, then SetUpMaterial, and draws before calling ExpectImage.
    class MeshDrawPixelTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        void SetUp() override
        {
            m_Device = MakeDevice(kGLLevelES3, kSize, kSize);
            ASSERT_NE(nullptr, m_Device);
            // The global setting gets a plain pointer while m_Device keeps ownership, so TearDown
            // clears the setting before it destroys the device.
            SetGfxDevice(m_Device.get());
        }
        // GoogleTest runs this even when an assertion in SetUp failed, hence the null checks.
        // m_Mesh is set only from a test body, which does not run after such a failure, so the
        // device exists whenever the mesh does.
        void TearDown() override
        {
            m_Queue.Clear(false);
            if (m_Mesh != nullptr)
            {
                // The buffers were made through this device by UploadToGpu, so they are released
                // while it is still alive. The getter returns a const reference, hence the cast.
                const_cast<SharedMeshRenderingData&>(m_Mesh->GetSharedMeshRenderingData()).ReleaseBuffers(*m_Device);
                DestroySingleObject(m_Mesh);
            }
            if (m_Device != nullptr)
            {
                // Unbinds the program before m_Program is destroyed below, so the device is not
                // left with a pointer to a deleted object.
                m_Device->SetShaders(nullptr);
                if (m_Texture != 0)
                {
                    m_Device->DeleteTexture(m_Texture);
                    FreeTextureID(m_Texture);
                }
            }
            m_Program.reset();
            SetGfxDevice(nullptr);
            m_Device.reset();
        }

        // A unit quad (positions -0.5..0.5, uv 0..1), uploaded through the device.
        void MakeQuad()
        {
            m_Mesh = CreateObjectFromCode<Mesh>();
            const Vector3f p[4] = { Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0) };
            const float uv[8] = { 0, 0, 1, 0, 1, 1, 0, 1 };
            ASSERT_TRUE(m_Mesh->SetVertices(p, 4));
            m_Mesh->SetUVs(0, uv, 2, 4);
            // Both triangles share the diagonal 0-2 and run counter-clockwise, so they face the
            // same way.
            const uint32_t idx[6] = { 0, 1, 2, 0, 2, 3 };
            ASSERT_TRUE(m_Mesh->SetSubMeshIndices(idx, 6, 0, kPrimitiveTriangles, 0));
            ASSERT_TRUE(m_Mesh->UploadToGpu(*m_Device));
        }

        // The checker texture uploaded through the device, the textured program and its values.
        void SetUpMaterial(const float colour[4])
        {
            m_Texture = CreateTextureID();
            const std::vector<uint8_t> checker = Checker4x4();
            ASSERT_TRUE(m_Device->UploadTextureGLES(m_Texture, checker.data(), checker.size(), 4, 4, kGraphicsFormatRGBA8, 1));
            m_Device->SetTextureSampling(m_Texture, false, false);
            m_Program.reset(m_Device->CreateGpuProgram(TexturedProgramText(), "Test/MeshTextured"));
            ASSERT_TRUE(m_Program->IsSupported());
            m_Device->SetShaders(m_Program.get());
            m_Device->SetGlobalTexture(PropertyNameToID("_MainTex"), m_Texture);
            // Scale 1 and offset 0 leave the uv unchanged, as ExpectedPixel assumes.
            SetFloat4(*m_Device, "_MainTex_ST", 1, 1, 0, 0);
            SetFloat4(*m_Device, "_Color", colour[0], colour[1], colour[2], colour[3]);
            m_Device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
            m_Device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
            SetOpaqueDepthState(*m_Device);
        }

        uint32_t AddNode(const QuadPlacement& q)
        {
            const uint32_t index = m_Queue.AddNode();
            RendererData data;
            data.Reset(kRendererTypeMesh);
            data.m_WorldMatrix = Placement(q);
            FlattenBasicData(data, 0, m_Queue.GetNode(index), 0.0f);
            // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a
            // value and this function returns the node index.
            EXPECT_TRUE(FillMeshRenderNodeData(m_Queue, index, *m_Mesh, nullptr, 1 + int(index), 0));
            return index;
        }

        // Compares each pixel that ExpectedPixel can decide, allowing a difference of 2 per
        // channel.
        void ExpectImage(const std::vector<QuadPlacement>& quads, const float colour[4], const char* what)
        {
            const std::vector<uint8_t> image = ReadAll(*m_Device, kSize, kSize);
            int compared = 0, wrong = 0;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                {
                    uint8_t expected[4];
                    if (!ExpectedPixel(x, y, quads, colour, expected))
                        continue;
                    ++compared;
                    const uint8_t* got = &image[size_t((y * kSize + x) * 4)];
                    bool ok = true;
                    for (int c = 0; c < 4; ++c)
                        ok = ok && std::abs(int(got[c]) - int(expected[c])) <= 2;
                    // The short circuit counts bad pixels only. All of them are counted, but just
                    // the first five are printed.
                    if (!ok && ++wrong <= 5)
                        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
                                      << int(got[2]) << "," << int(got[3]) << ", expected " << int(expected[0]) << "," << int(expected[1])
                                      << "," << int(expected[2]) << "," << int(expected[3]);
                }
            EXPECT_EQ(0, wrong) << what;
            // Keeps the comparison from passing by skipping: more than 2048 of the 4096 pixels
            // must have been checked.
            EXPECT_GT(compared, kSize * kSize / 2) << what;
        }

        std::unique_ptr<GfxDeviceGLES> m_Device;
        std::unique_ptr<GlslGpuProgramGLES> m_Program;
        TextureID m_Texture = 0;
        Mesh* m_Mesh = nullptr;
        RenderNodeQueue m_Queue { kMemDefault };
    };
}

TEST_F(MeshDrawPixelTest, TexturedQuadsDrawnSinglyAndAsOneDynamicBatchGiveTheComputedImage)
{
    MakeQuad();
    const float colour[4] = { 1.0f, 0.5f, 0.75f, 1.0f };
    SetUpMaterial(colour);
    // The first quad covers x -0.875..-0.125 and the second 0..1, so they do not overlap and the
    // drawing order cannot affect the image.
    const std::vector<QuadPlacement> quads = { { -0.5f, -0.25f, 0.75f }, { 0.5f, 0.375f, 1.0f } };
    std::vector<RenderNodeBatchItem> items;
    for (const QuadPlacement& q : quads)
        items.push_back(RenderNodeBatchItem { AddNode(q), 0, 0 });

    struct Case
    {
        const char* name;
        bool dynamicBatching;
        uint32_t batches;
    };
    for (const Case& c : { Case { "single draws", false, 0 }, Case { "one dynamic batch", true, 1 } })
    {
        // Clearing for each case keeps the second from passing on pixels left by the first. The
        // blue must match the starting colour in ExpectedPixel.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        // The counter keeps running across cases, so only its growth during this draw is compared.
        // The image alone could not tell a dynamic batch from single draws.
        const uint32_t before = GetDynamicBatchState(*m_Device).dynamicBatches;
        const RenderNodeBatch batch = { items.data(), int(items.size()), RenderNodeBatchSettings { c.dynamicBatching, nullptr } };
        RenderMeshBatch(m_Queue, batch, ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::TexCoord0));
        EXPECT_EQ(c.batches, GetDynamicBatchState(*m_Device).dynamicBatches - before) << c.name;
        ExpectImage(quads, colour, c.name);
    }
}
