// Sprites made from in-memory textures and read from stored data: the rectangle and tight meshes,
// shared geometry copied on write, bounds and UV queries against formulas worked out here, ids,
// physics outlines, the stored form in its current and older layouts, and bad input. Own process:
// sprite ids and the object registry are process-wide.

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Bytes = SerializationTests::LayoutBytes;

namespace
{
    const char kUnreadable[] =
        "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?";

    struct Corner { float x, y; };

    // Objects from the Make helpers are recorded in m_Made and destroyed in TearDown. A test that
    // destroys an object itself must create it directly, or it would be destroyed twice.
    class SpriteTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        void TearDown() override
        {
            // Goes in creation order, so a texture made before its sprite is destroyed while that
            // sprite still exists.
            for (Object* o : m_Made)
                DestroySingleObject(o);
        }

        // The reference holds until TearDown. The name is part of the stored bytes, so tests that
        // patch bytes at a fixed offset depend on its length.
        Sprite& MakeSprite(const char* name = "s")
        {
            Sprite* sprite = CreateObjectFromCode<Sprite>();
            sprite->SetName(name);
            m_Made.push_back(sprite);
            return *sprite;
        }

        // A w x h RGBA texture whose alpha is 255 where opaque(x, y) holds.
        template<class Opaque>
        Texture2D* MakeTexture(int w, int h, Opaque opaque)
        {
            Texture2D* t = CreateObjectFromCode<Texture2D>();
            m_Made.push_back(t);
            // EXPECT and not ASSERT, because an ASSERT macro returns without a value and can't be
            // used in a function that returns a pointer.
            EXPECT_TRUE(t->InitTexture(w, h, TextureFormat::RGBA32, 0, 1, -1));
            std::vector<ColorRGBA32> pixels;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels.push_back(ColorRGBA32(90, 120, 150, opaque(x, y) ? 255 : 0));
            t->SetPixels32(0, pixels.data(), int(pixels.size()));
            return t;
        }
        Texture2D* MakeSolid(int w, int h) { return MakeTexture(w, h, [](int, int) { return true; }); }

        std::vector<Object*> m_Made;
    };

    // Copies the positions out one by one, stepping by the channel's stride, so it works whatever
    // else shares the stream. A mesh without a position channel gives an empty list.
    std::vector<Vector3f> Positions(const SpriteRenderData& rd)
    {
        const VertexData& vd = rd.meshData->m_VertexData;
        std::vector<Vector3f> out;
        const uint8_t* p = vd.GetChannelDataPtr(ShaderChannel::Position);
        for (uint32_t i = 0; p != nullptr && i < vd.GetVertexCount(); ++i)
        {
            Vector3f v;
            memcpy(&v, p + i * vd.GetChannelStride(ShaderChannel::Position), sizeof(v));
            out.push_back(v);
        }
        return out;
    }

    // The buffer holds raw bytes, two for each index: 12 bytes become 6 indices. The copy is
    // skipped for an empty buffer, whose data pointer may be null.
    std::vector<uint16_t> Indices(const SpriteRenderData& rd)
    {
        const dynamic_array<uint8_t>& b = rd.meshData->m_IndexBuffer;
        std::vector<uint16_t> out(b.size() / 2);
        if (!out.empty())
            memcpy(out.data(), b.data(), out.size() * 2);
        return out;
    }

    // Area covered by the mesh's triangles, in world units squared.
    double MeshArea(const SpriteRenderData& rd)
    {
        const std::vector<Vector3f> v = Positions(rd);
        const std::vector<uint16_t> idx = Indices(rd);
        double a = 0;
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
        {
            const Vector3f &p = v[idx[i]], &q = v[idx[i + 1]], &r = v[idx[i + 2]];
            // Half the absolute cross product, so the winding doesn't matter and triangles don't
            // cancel out. Overlapping triangles would count twice. The 1 x 0.5 rectangle mesh
            // gives 0.25 + 0.25 = 0.5.
            a += std::fabs((double)(q.x - p.x) * (r.y - p.y) - (double)(r.x - p.x) * (q.y - p.y)) / 2;
        }
        return a;
    }

    // Tells whether the point lies in one of the triangles. The three cross products say on which
    // side of each edge it is; equal signs mean inside, for either winding, and a zero puts points
    // on an edge inside too.
    bool MeshCovers(const SpriteRenderData& rd, double x, double y)
    {
        const std::vector<Vector3f> v = Positions(rd);
        const std::vector<uint16_t> idx = Indices(rd);
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
        {
            const Vector3f &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
            const double d1 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            const double d2 = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
            const double d3 = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
            if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0))
                return true;
        }
        return false;
    }
}

namespace
{
    float BoundsMaxX(const dynamic_array<Vector2f>& path)
    {
        // An empty path returns this start value, which then fails a lower-bound check instead of
        // passing unnoticed.
        float m = -1e30f;
        for (const Vector2f& p : path)
            m = std::max(m, p.x);
        return m;
    }
}

// ---------------------------------------------------------------- render data

TEST_F(SpriteTest, FreshRenderDataAndRectangleMesh)
{
    SpriteRenderData rd;
    EXPECT_EQ(Vector2f(-1, -1), rd.atlasRectOffset);
    EXPECT_EQ(1.0f, rd.uvTransform.x);
    EXPECT_EQ(0.0f, rd.uvTransform.y);
    EXPECT_EQ(1.0f, rd.downscaleMultiplier);
    EXPECT_EQ(0u, rd.settingsRaw);
    // Fresh data starts dirty. The test clears both flags before building the mesh, since
    // otherwise the later check would pass without the build having set them.
    EXPECT_TRUE(rd.renderDataDirty && rd.vertexDataDirty);
    EXPECT_EQ(0u, rd.meshData->m_VertexData.GetVertexCount());
    // The geometry block exists from the start, empty and held by this render data alone.
    EXPECT_EQ(1, rd.meshData->GetRefCount());

    // 100 x 50 texels, pivot at the centre, 100 pixels per unit.
    rd.renderDataDirty = rd.vertexDataDirty = false;
    rd.BuildRectMesh(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100);
    const std::vector<Vector3f> p = Positions(rd);
    ASSERT_EQ(4u, p.size());
    // Vertex order is top left, top right, bottom left, bottom right. The half sizes are 50 / 100
    // = 0.5 and 25 / 100 = 0.25.
    const Corner expected[4] = { { -0.5f, 0.25f }, { 0.5f, 0.25f }, { -0.5f, -0.25f }, { 0.5f, -0.25f } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(expected[i].x, p[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, p[i].y) << i;
        // The uv transform maps each position to its texel.
        EXPECT_FLOAT_EQ(i % 2 ? 100.0f : 0.0f, p[i].x * rd.uvTransform.x + rd.uvTransform.y);
        // x and y of uvTransform are scale and offset across, z and w the same upwards. Right
        // edge: 0.5 * 100 + 50 = 100; bottom edge: -0.25 * 100 + 25 = 0.
        EXPECT_FLOAT_EQ(i < 2 ? 50.0f : 0.0f, p[i].y * rd.uvTransform.z + rd.uvTransform.w);
    }
    // The two triangles share the diagonal from vertex 1 to vertex 2.
    EXPECT_EQ((std::vector<uint16_t> { 0, 1, 2, 2, 1, 3 }), Indices(rd));
    EXPECT_EQ(100.0f, rd.uvTransform.x);
    EXPECT_EQ(50.0f, rd.uvTransform.y);
    EXPECT_EQ(25.0f, rd.uvTransform.w);
    ASSERT_EQ(1u, rd.meshData->m_SubMeshes.size());
    EXPECT_EQ(6u, rd.meshData->m_SubMeshes[0].indexCount);
    EXPECT_EQ(4u, rd.meshData->m_SubMeshes[0].vertexCount);
    EXPECT_TRUE(rd.renderDataDirty && rd.vertexDataDirty);
    // Exactly position (stream 0) and texcoord0 (stream 1).
    const VertexData& vd = rd.meshData->m_VertexData;
    EXPECT_EQ(ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::TexCoord0), vd.GetChannelMask());
    EXPECT_EQ(0, vd.GetChannel(0).stream);
    EXPECT_EQ(1, vd.GetChannel(4).stream);
}

TEST_F(SpriteTest, HeldGeometryStaysAsItWasWhenTheSpriteIsRebuilt)
{
    SpriteRenderData rd;
    rd.BuildRectMesh(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100);
    // Hands out a counted reference, one for the render data and one for the caller, which must be
    // given back with Release.
    SharedMeshData* held = rd.AcquireMeshData();
    EXPECT_EQ(2, held->GetRefCount());
    // With two holders the build must not write into the block. It moves to a new one and gives up
    // its reference to the old, whose count falls to 1.
    rd.BuildRectMesh(Rectf(0, 0, 200, 200), Vector2f(0, 0), 100);
    EXPECT_NE(held, rd.meshData.Get());
    EXPECT_EQ(1, held->GetRefCount());
    Vector3f first;
    // Read straight from the held block, because Positions would follow rd to the new one. Old
    // left edge: -50 / 100 = -0.5; new left edge: -100 / 100 = -1.
    memcpy(&first, held->m_VertexData.GetChannelDataPtr(ShaderChannel::Position), sizeof(first));
    EXPECT_FLOAT_EQ(-0.5f, first.x);
    EXPECT_FLOAT_EQ(-1.0f, Positions(rd)[0].x);
    // This is the last reference, so held must not be used after it.
    held->Release();

    // Unshared geometry is written in place.
    SharedMeshData* before = rd.meshData.Get();
    rd.BuildRectMesh(Rectf(0, 0, 10, 10), Vector2f(0, 0), 100);
    EXPECT_EQ(before, rd.meshData.Get());
}

TEST_F(SpriteTest, SourceSkinAddsAndRemovesBlendChannels)
{
    SpriteRenderData rd;
    rd.BuildRectMesh(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1);
    // Six records for a mesh of four vertices, to show that the vertex count follows the skin.
    BoneWeights4 skin[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        // Record 5 gets weight 1.25 and bone 15. A weight above 1 shows that the values are stored
        // as given and not normalised.
        skin[i].weight[0] = 0.25f * i;
        skin[i].boneIndex[0] = 10 + i;
    }
    rd.renderDataDirty = rd.vertexDataDirty = false;
    rd.ApplySourceSkin(skin, 6);
    const VertexData& vd = rd.meshData->m_VertexData;
    EXPECT_EQ(6u, vd.GetVertexCount()); // grown to the skin's count
    EXPECT_TRUE(vd.HasChannel(ShaderChannel::BlendWeight) && vd.HasChannel(ShaderChannel::BlendIndices));
    // Weights and bone indices share one stream, apart from the positions. That lets the stream be
    // read below as an array of BoneWeights4.
    EXPECT_EQ(vd.GetChannel(12).stream, vd.GetChannel(13).stream);
    EXPECT_NE(vd.GetChannel(0).stream, vd.GetChannel(12).stream);
    const BoneWeights4* stored = reinterpret_cast<const BoneWeights4*>(vd.GetChannelDataPtr(ShaderChannel::BlendWeight));
    EXPECT_EQ(15, stored[5].boneIndex[0]);
    EXPECT_EQ(1.25f, stored[5].weight[0]);
    EXPECT_TRUE(rd.vertexDataDirty);
    // Changing the skin touches the vertex data only; renderDataDirty stays as it was cleared.
    EXPECT_FALSE(rd.renderDataDirty);

    // A null skin takes the blend channels away but doesn't shrink the mesh back: the two vertices
    // added for the skin remain.
    rd.ApplySourceSkin(nullptr, 0);
    EXPECT_FALSE(vd.HasChannel(ShaderChannel::BlendWeight) || vd.HasChannel(ShaderChannel::BlendIndices));
    EXPECT_EQ(6u, vd.GetVertexCount());
}

// ---------------------------------------------------------------- creation from a texture

TEST_F(SpriteTest, RectangleSetupOffsetsAndPixelsPerUnit)
{
    Texture2D* t = MakeSolid(64, 64);
    // The offset is the pivot measured from the centre, in texels: (pivot - 0.5) * 64. For (1,
    // 0.25) that is (32, -16).
    struct Case { Vector2f pivot; Vector2f offset; };
    const Case cases[] = { { Vector2f(0.5f, 0.5f), Vector2f(0, 0) }, { Vector2f(0, 0), Vector2f(-32, -32) }, { Vector2f(1, 0.25f), Vector2f(32, -16) } };
    for (const Case& c : cases)
    {
        Sprite& s = MakeSprite();
        s.SetupFromTexture(t, Rectf(0, 0, 64, 64), c.pivot, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 0.0f, -1, false);
        EXPECT_EQ(c.offset, s.GetOffset());
        EXPECT_EQ(100.0f, s.GetPixelsToUnits()); // 0 keeps the default
        EXPECT_EQ(100.0f, s.GetRenderData().uvTransform.x);
        EXPECT_EQ(0u, s.GetRenderData().settingsRaw & kSpriteSettingTightMesh);
        // The pivot maps to its texel.
        EXPECT_FLOAT_EQ(64 * c.pivot.x, s.GetRenderData().uvTransform.y);
        // For the pivot (1, 0.25) the two offsets are 64 and 16, the texel at which the local
        // origin lies.
        EXPECT_FLOAT_EQ(64 * c.pivot.y, s.GetRenderData().uvTransform.w);
    }
    Sprite& s = MakeSprite();
    s.SetupFromTexture(t, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 32.0f, -1, false);
    EXPECT_EQ(32.0f, s.GetPixelsToUnits());
    // Vertex 1 is the top right corner, 32 texels from the pivot; at 32 pixels per unit that is 1.
    EXPECT_FLOAT_EQ(1.0f, Positions(s.GetRenderData())[1].x);
}

TEST_F(SpriteTest, TightMeshCoversTheOpaquePixels)
{
    // A 64 x 64 texture with an opaque 40 x 30 block at (10, 20) holding a 10 x 10 hole at (20, 30).
    auto opaque = [](int x, int y) {
        const bool block = x >= 10 && x < 50 && y >= 20 && y < 50;
        const bool hole = x >= 20 && x < 30 && y >= 30 && y < 40;
        return block && !hole;
    };
    Texture2D* t = MakeTexture(64, 64, opaque);
    Sprite& s = MakeSprite();
    s.SetupFromTexture(t, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), false, 1.0f, 1.0f, false);
    const SpriteRenderData& rd = s.GetRenderData();
    EXPECT_NE(0u, rd.settingsRaw & kSpriteSettingTightMesh);
    // Stops here if the outline fell back to the six-index rectangle, since the checks below would
    // then say nothing about tracing.
    ASSERT_GT(rd.GetIndexCount(), 6u);
    // World units are texels here (1 pixel per unit), pivot at (32, 32). The outline is dilated by
    // one pixel (extrude 0 means 1) and pushed out by the outline offset: every opaque pixel is
    // covered, and at most a 2.5-pixel band around the opaque area's 180-pixel boundary is added.
    const double opaqueArea = 40.0 * 30 - 100;
    // The opaque area is 1200 - 100 = 1100. The boundary is 140 round the block plus 40 round the
    // hole, so the mesh may cover at most 1100 + 450 = 1550.
    EXPECT_GE(MeshArea(rd), opaqueArea);
    EXPECT_LE(MeshArea(rd), opaqueArea + 180 * 2.5);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (opaque(x, y))
            {
                // Tests the centre of the pixel, hence the 0.5, and moves it by the pivot at 32.
                // Pixel (10, 20) becomes (-21.5, -11.5).
                EXPECT_TRUE(MeshCovers(rd, x + 0.5 - 32, y + 0.5 - 32)) << x << "," << y;
            }
    // The hole is 10 wide, and a band of 2.5 from each side still leaves 5 free, so its centre
    // must stay uncovered.
    EXPECT_FALSE(MeshCovers(rd, 25 - 32, 35 - 32));  // the hole's centre
    EXPECT_FALSE(MeshCovers(rd, 5 - 32, 5 - 32));    // well outside the block
    // The texture rectangle is trimmed to the traced bounds.
    EXPECT_GE(rd.textureRect.x, 10.0f - 2.5f);
    EXPECT_LE(rd.textureRect.x, 10.0f);
    EXPECT_GE(rd.textureRect.y, 20.0f - 2.5f);
    EXPECT_LE(rd.textureRect.y, 20.0f);
    EXPECT_GE(rd.textureRect.width, 40.0f);
    // 40 opaque columns plus at most 2.5 on either side.
    EXPECT_LE(rd.textureRect.width, 45.0f);
    // The offset is measured from the sprite's rectangle. That starts at 0 here, so it equals the
    // position in the texture.
    EXPECT_EQ(rd.textureRect.x, rd.textureRectOffset.x);
    // Triangles were flipped when copied: each one winds clockwise (negative area) in y-up space.
    const std::vector<Vector3f> v = Positions(rd);
    const std::vector<uint16_t> idx = Indices(rd);
    for (size_t i = 0; i + 2 < idx.size(); i += 3)
    {
        const Vector3f &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
        // The small positive tolerance lets triangles of nearly no area pass in spite of rounding.
        EXPECT_LE((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y), 1e-4f) << i;
    }
}

TEST_F(SpriteTest, SmallOrUnreadableTexturesKeepTheRectangle)
{
    // 31 texels wide: rectangle mesh, mesh-type bit still set.
    Texture2D* narrow = MakeTexture(31, 64, [](int x, int) { return x < 10; });
    Sprite& s = MakeSprite();
    s.SetupFromTexture(narrow, Rectf(0, 0, 31, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), false, 100, -1, false);
    EXPECT_EQ(6u, s.GetRenderData().GetIndexCount());
    EXPECT_NE(0u, s.GetRenderData().settingsRaw & kSpriteSettingTightMesh);
    // Only ten columns are opaque, yet the rectangle isn't trimmed: a sprite too narrow to be
    // traced keeps its full window.
    EXPECT_EQ(Rectf(0, 0, 31, 64), s.GetRenderData().textureRect);

    // Unreadable pixels of a polygon sprite: the error once, then the rectangle.
    Texture2D* hidden = MakeSolid(64, 64);
    // Only after the pixels were set: the texture itself is valid, and what is refused is reading
    // it back.
    hidden->SetIsReadable(false);
    Sprite& u = MakeSprite();
    // The capture has to exist before the setup call, which is what logs the error.
    LogCapture log;
    u.SetupFromTexture(hidden, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), true, 100, -1, false);
    log.Expect(kLogTypeError, kUnreadable);
    EXPECT_EQ(6u, u.GetRenderData().GetIndexCount());
    EXPECT_EQ(Rectf(0, 0, 64, 64), u.GetRenderData().textureRect);
    // The pivot's texel, 32, is still right: falling back to the rectangle also fills in the UV
    // transform.
    EXPECT_EQ(64.0f * 0.5f, u.GetRenderData().uvTransform.y);

    // A fully transparent rectangle: the rectangle mesh, the whole window as texture rectangle.
    Texture2D* clear = MakeTexture(64, 64, [](int, int) { return false; });
    Sprite& c = MakeSprite();
    c.SetupFromTexture(clear, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), false, 100, -1, false);
    EXPECT_EQ(6u, c.GetRenderData().GetIndexCount());
    EXPECT_EQ(Rectf(0, 0, 64, 64), c.GetRenderData().textureRect);
}

TEST_F(SpriteTest, BadRectanglesLogOrTraceNothingAndNeverCrash)
{
    Texture2D* t = MakeSolid(64, 64);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // logs says whether the rectangle must give an error. Finite ones that merely miss the texture
    // stay silent; NaN, infinity and the finite but enormous 3e30 are reported.
    struct Case { Rectf rect; bool logs; };
    const Case cases[] = {
        { Rectf(-1, 0, 40, 40), false },   // starts left of the texture
        { Rectf(0, 0, 66, 40), false },    // ends two texels beyond it
        { Rectf(10, 10, 0, 40), false },   // zero width
        { Rectf(10, 10, -20, 40), false }, // negative width
        { Rectf(nan, 0, 40, 40), true },
        { Rectf(0, 0, inf, 40), true },
        { Rectf(0, 0, 3e30f, 3e30f), true },
    };
    for (const Case& c : cases)
    {
        Sprite& s = MakeSprite();
        LogCapture log;
        // Polygon and physics shape are both requested, so the rectangle can be met more than once
        // on the way; the check below still allows a single error.
        s.SetupFromTexture(t, c.rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), true, 100, -1, true);
        EXPECT_EQ(c.logs ? 1u : 0u, log.Count(kLogTypeError)) << c.rect.x << " " << c.rect.width;
        log.Clear();
        // Only the rectangle mesh, with finite positions.
        EXPECT_EQ(6u, s.GetRenderData().GetIndexCount());
        // Must hold even when the rectangle itself contains NaN or infinity, so those values may
        // not reach the vertices.
        for (const Vector3f& p : Positions(s.GetRenderData()))
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // One texel beyond the texture is traced with the window clamped.
    Sprite& edge = MakeSprite();
    edge.SetupFromTexture(t, Rectf(0, 0, 65, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), true, 100, -1, false);
    // Here 65 texels on a 64-texel texture are accepted, while 66 was refused above: one texel is
    // the tolerance.
    EXPECT_GT(edge.GetRenderData().GetIndexCount(), 0u);

    // Pixels per unit that is NaN, infinite or negative keeps the previous value.
    const float bad[] = { nan, inf, -5.0f };
    // A new sprite for each value, so the previous value is the default of 100.
    for (float p : bad)
    {
        Sprite& s = MakeSprite();
        LogCapture log;
        s.SetupFromTexture(t, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, p, -1, false);
        EXPECT_EQ(100.0f, s.GetPixelsToUnits());
        log.Clear();
    }
}

// ---------------------------------------------------------------- queries

TEST_F(SpriteTest, BoundsTable)
{
    // At 100 pixels per unit the sprite measures 1 x 0.5, which gives the extents 0.5 and 0.25.
    // The depth extent is 0.1 throughout.
    Texture2D* t = MakeSolid(100, 50);
    // The centre is (0.5 - pivot) times the size: pivot (1, 0.25) gives (-0.5, 0.125). A flip
    // negates it on that axis. With independent set, the box is centred on the pivot with doubled
    // extents, so it holds the sprite wherever the pivot lies.
    struct Case { Vector2f pivot; bool flipX, flipY, independent; Vector3f centre, extent; };
    const Case cases[] = {
        { Vector2f(0.5f, 0.5f), false, false, false, Vector3f(0, 0, 0), Vector3f(0.5f, 0.25f, 0.1f) },
        { Vector2f(0, 0), false, false, false, Vector3f(0.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f) },
        { Vector2f(0, 0), true, false, false, Vector3f(-0.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f) },
        { Vector2f(0, 0), false, true, false, Vector3f(0.5f, -0.25f, 0), Vector3f(0.5f, 0.25f, 0.1f) },
        { Vector2f(0, 0), false, false, true, Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f) },
        { Vector2f(1, 0.25f), false, false, false, Vector3f(-0.5f, 0.125f, 0), Vector3f(0.5f, 0.25f, 0.1f) },
    };
    for (const Case& c : cases)
    {
        Sprite& s = MakeSprite();
        s.SetupFromTexture(t, Rectf(0, 0, 100, 50), c.pivot, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 100, -1, false);
        const AABB b = s.GetBounds(c.flipX, c.flipY, c.independent);
        // An absolute tolerance, because several expected centres are 0, where a comparison
        // relative to the value leaves almost no room.
        EXPECT_NEAR(c.centre.x, b.m_Center.x, 1e-6f);
        EXPECT_NEAR(c.centre.y, b.m_Center.y, 1e-6f);
        EXPECT_EQ(0.0f, b.m_Center.z);
        EXPECT_NEAR(c.extent.x, b.m_Extent.x, 1e-6f);
        EXPECT_NEAR(c.extent.y, b.m_Extent.y, 1e-6f);
        EXPECT_FLOAT_EQ(0.1f, b.m_Extent.z);
    }
}

TEST_F(SpriteTest, OuterInnerUVsAndPaddingTable)
{
    Texture2D* t = MakeSolid(128, 64);
    // rect and border go through the normal setup. The other three fields are written over the
    // result, to stand for a trimmed or downscaled atlas entry.
    struct Case { Rectf rect, textureRect; Vector2f offset; Vector4f border; float scale; };
    const Case cases[] = {
        { Rectf(0, 0, 64, 64), Rectf(0, 0, 64, 64), Vector2f(0, 0), Vector4f(0, 0, 0, 0), 1 },
        { Rectf(10, 4, 40, 30), Rectf(12, 6, 30, 20), Vector2f(2, 2), Vector4f(5, 6, 7, 8), 1 },
        { Rectf(0, 0, 64, 32), Rectf(8, 4, 32, 16), Vector2f(8, 4), Vector4f(10, 10, 10, 10), 0.5f },
    };
    for (const Case& c : cases)
    {
        Sprite& s = MakeSprite();
        s.SetupFromTexture(t, c.rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, c.border, false, 100, -1, false);
        SpriteRenderData& rd = s.GetRenderData();
        rd.textureRect = c.textureRect;
        rd.textureRectOffset = c.offset;
        rd.downscaleMultiplier = c.scale;
        // The factor from sprite texels to UV. In the third row T.x = 8 at scale 0.5 gives 8 * 0.5
        // / 128 = 0.03125.
        const float tx = c.scale / 128.0f, ty = c.scale / 64.0f;
        const Rectf& T = c.textureRect;
        const Vector4f outer = s.GetOuterUVs();
        EXPECT_FLOAT_EQ(tx * T.x, outer.x);
        EXPECT_FLOAT_EQ(ty * T.y, outer.y);
        EXPECT_FLOAT_EQ(tx * (T.x + T.width), outer.z);
        EXPECT_FLOAT_EQ(ty * (T.y + T.height), outer.w);
        // Padding: the transparent margins trimmed on each side.
        const float left = c.offset.x, bottom = c.offset.y;
        // What the rectangle has left after the trimmed part and the near margin. Second row: 40 -
        // 30 - 2 = 8 and 30 - 20 - 2 = 8; third row: 24 and 12.
        const float right = c.rect.width - T.width - left, top = c.rect.height - T.height - bottom;
        const Vector4f padding = s.GetPadding();
        EXPECT_FLOAT_EQ(left, padding.x);
        EXPECT_FLOAT_EQ(bottom, padding.y);
        EXPECT_FLOAT_EQ(right, padding.z);
        EXPECT_FLOAT_EQ(top, padding.w);
        // Inner: the texture rectangle shrunk by each border less that side's padding.
        const Vector4f inner = s.GetInnerUVs();
        // Nothing is clamped. In the second row the left edge is 12 + 5 - 2 = 15, but the right
        // border of 7 is smaller than the padding of 8, so the right edge is 42 + 1 = 43, one
        // texel outside the texture rectangle.
        EXPECT_FLOAT_EQ(tx * (T.x + c.border.x - left), inner.x);
        EXPECT_FLOAT_EQ(ty * (T.y + c.border.y - bottom), inner.y);
        EXPECT_FLOAT_EQ(tx * (T.x + T.width - (c.border.z - right)), inner.z);
        EXPECT_FLOAT_EQ(ty * (T.y + T.height - (c.border.w - top)), inner.w);
    }
    // Without a texture both UV queries answer the unit square.
    Sprite& bare = MakeSprite();
    bare.SetupFromTexture(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(1, 1, 1, 1), false, 100, -1, false);
    EXPECT_EQ(Vector4f(0, 0, 1, 1), bare.GetOuterUVs());
    EXPECT_EQ(Vector4f(0, 0, 1, 1), bare.GetInnerUVs());
    // Padding needs no texture: the texture rectangle equals the sprite's rectangle, so every
    // margin is 0.
    EXPECT_EQ(Vector4f(0, 0, 0, 0), bare.GetPadding());
}

TEST_F(SpriteTest, IdsAreHandedBackOnCleanup)
{
    // Created directly and not through MakeSprite, because both are destroyed in the middle of the
    // test.
    Sprite* a = CreateObjectFromCode<Sprite>();
    Sprite* b = CreateObjectFromCode<Sprite>();
    // The ID is handed out when the sprite awakes, which is why each sprite is woken before its ID
    // is read.
    a->AwakeFromLoad(kAwakeFromLoadAfterClone);
    b->AwakeFromLoad(kAwakeFromLoadAfterClone);
    EXPECT_NE(0u, a->GetSpriteID());
    EXPECT_NE(a->GetSpriteID(), b->GetSpriteID());
    const uint32_t idB = b->GetSpriteID();
    DestroySingleObject(a);
    DestroySingleObject(b);
    Sprite& c = MakeSprite();
    c.AwakeFromLoad(kAwakeFromLoadAfterClone);
    // Freed IDs are reused last in, first out: a was destroyed before b, so the next sprite gets
    // b's.
    EXPECT_EQ(idB, c.GetSpriteID());
    const uint32_t kept = c.GetSpriteID();
    c.AwakeFromLoad(kAwakeFromLoadAfterClone); // an id is allocated once
    EXPECT_EQ(kept, c.GetSpriteID());
}

TEST_F(SpriteTest, UsersHearOfTheSpriteGoing)
{
    struct Listener : SpriteUser
    {
        int destroyed = 0, changed = 0;
        void OnSpriteDestroyed() override { ++destroyed; }
        void OnSpriteChanged() override { ++changed; }
    };
    Listener l1, l2;
    // The nodes live on the test's stack and are linked by hand behind the list head inside the
    // sprite: head, n1, n2. The links must be set in both directions, since removing a node needs
    // both.
    SpriteUserNode n1, n2;
    n1.user = &l1;
    n2.user = &l2;
    Sprite* s = CreateObjectFromCode<Sprite>();
    s->GetUserList().next = &n1;
    n1.previous = &s->GetUserList();
    n1.next = &n2;
    n2.previous = &n1;
    s->NotifyUsersChanged();
    // Checked on the second listener, which shows that the walk goes beyond the first node.
    EXPECT_EQ(1, l2.changed);
    DestroySingleObject(s);
    EXPECT_EQ(1, l1.destroyed);
    EXPECT_EQ(1, l2.destroyed);
    // Destruction tells the users and also clears their links, so no node is left pointing at the
    // list head of a sprite that is gone.
    EXPECT_EQ(nullptr, n1.next);
    EXPECT_EQ(nullptr, n2.previous);
}

TEST_F(SpriteTest, PhysicsOutlines)
{
    // A polygon sprite of two triangles forming a square: one path of four points.
    Sprite& poly = MakeSprite();
    poly.SetupFromTexture(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 1, -1, false);
    // Polygon flag as loaded data would carry it.
    {
        // The sprite is written, one byte is changed, and the result is read back into the same
        // sprite. This relies on MakeSprite's one-letter default name; a name of more than four
        // letters would move the flag.
        std::vector<uint8_t> bytes = SerializationTests::Write(poly);
        // m_IsPolygon follows the name (4 + 1 + 3 padding) and fourteen 4-byte values.
        bytes[4 + 4 + 14 * 4] = 1;
        // The offset is 4 + 4 + 56 = 64. The fourteen values are the rectangle (4), offset (2),
        // border (4), pixels per unit (1), pivot (2) and extrude (1). The assertion that follows
        // proves that the right byte was hit.
        SerializationTests::ReadBinary(poly, bytes);
    }
    ASSERT_TRUE(poly.GetIsPolygon());
    OutlineList outlines;
    // For a polygon sprite the outline comes from the mesh: the diagonal shared by both triangles
    // is absent, and the four corners at plus or minus 4 remain.
    poly.GeneratePhysicsOutline(0, true, outlines, -1, 0.25f);
    ASSERT_EQ(1u, outlines.size());
    ASSERT_EQ(4u, outlines[0].size());
    for (const Vector2f& p : outlines[0])
        EXPECT_TRUE(std::fabs(std::fabs(p.x) - 4) < 1e-5f && std::fabs(std::fabs(p.y) - 4) < 1e-5f);
    // Consecutive points share an edge of the square.
    for (size_t i = 0; i < 4; ++i)
    {
        // The modulo closes the path, so the edge from the last point to the first is checked too.
        // A step along the diagonal would change both x and y and fail.
        const Vector2f &p = outlines[0][i], &q = outlines[0][(i + 1) % 4];
        EXPECT_TRUE(p.x == q.x || p.y == q.y) << i;
    }

    // Traced from pixels: a 40 x 40 opaque block, in world units around the pivot.
    Texture2D* t = MakeTexture(64, 64, [](int x, int y) { return x >= 12 && x < 52 && y >= 12 && y < 52; });
    Sprite& traced = MakeSprite();
    // The closing true makes the setup trace the outline and store it as the physics shape, which
    // is read straight afterwards.
    traced.SetupFromTexture(t, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 10, -1, true);
    const OutlineList& shape = traced.GetPhysicsShape();
    ASSERT_EQ(1u, shape.size());
    float xMin = 1e9f, xMax = -1e9f;
    for (const Vector2f& p : shape[0])
    {
        xMin = std::min(xMin, p.x);
        xMax = std::max(xMax, p.x);
    }
    // 20 texels either side of the pivot, dilated by one pixel and offset by under 1.5 more.
    EXPECT_LE(xMin, -2.0f);
    // At 10 pixels per unit the block's edge is at 20 / 10 = 2, and the limit of 2.25 stands for
    // 22.5 texels.
    EXPECT_GE(xMin, -2.25f);
    EXPECT_GE(xMax, 2.0f);
    EXPECT_LE(xMax, 2.25f);

    // 2D geometry reads the stored shapes, or traces when there are none.
    Polygon2D fromShapes;
    fromShapes.SetFromSpriteShapes(&traced, Vector2f(0, 0), 0.25f, 200, 0.0f);
    ASSERT_EQ(1, fromShapes.GetPathCount());
    // The same number of points shows that the stored path was taken over.
    EXPECT_EQ(shape[0].size(), fromShapes.GetPath(0).size());
    // Emptying the stored shapes is what sends the next call down the tracing path.
    traced.GetPhysicsShapeForWrite().clear();
    Polygon2D fromTrace;
    fromTrace.SetFromSpriteShapes(&traced, Vector2f(0, 0), 0.25f, 200, 0.0f);
    ASSERT_EQ(1, fromTrace.GetPathCount());
    EXPECT_GE(BoundsMaxX(fromTrace.GetPath(0)), 2.0f);
}

TEST_F(SpriteTest, MarkAllSpritesDirtyReachesEveryLoadedSprite)
{
    Sprite& a = MakeSprite();
    Sprite& b = MakeSprite();
    // New render data is already dirty, so the flags are cleared first; otherwise the test would
    // pass even if nothing had been marked.
    a.GetRenderData().renderDataDirty = a.GetRenderData().vertexDataDirty = false;
    b.GetRenderData().renderDataDirty = b.GetRenderData().vertexDataDirty = false;
    MarkAllSpritesDirty();
    EXPECT_TRUE(a.GetRenderData().renderDataDirty && a.GetRenderData().vertexDataDirty);
    EXPECT_TRUE(b.GetRenderData().renderDataDirty && b.GetRenderData().vertexDataDirty);
}

// ---------------------------------------------------------------- stored form

TEST_F(SpriteTest, WrittenLayoutByHandAndRoundTrip)
{
    // No texture: its reference would be written through the process's reference mapping.
    Sprite& s = MakeSprite("logo");
    // The values are chosen to differ from one another and from the defaults, so that a swapped or
    // skipped field shows up in the bytes.
    s.SetupFromTexture(nullptr, Rectf(2, 4, 40, 20), Vector2f(0, 1), 3, kSpriteMeshTypeFullRect, Vector4f(1, 2, 3, 4), false, 50, -1, false);
    s.GetAtlasTagsForWrite().push_back(core::string("ui"));
    SpriteBone& bone = s.GetBonesForWrite().emplace_back();
    bone.name = "root";
    bone.position = Vector3f(1, 2, 3);
    bone.rotation = Quaternionf(0, 0, 0, 1);
    bone.length = 5;
    bone.parentId = -1;
    dynamic_array<Vector2f>& path = s.GetPhysicsShapeForWrite().emplace_back();
    path.push_back(Vector2f(0.5f, -0.5f));

    const std::vector<uint8_t> bytes = SerializationTests::Write(s);
    // The sprite's own fields, spelled out from the layout.
    Bytes head;
    head.Str("logo").F32(2).F32(4).F32(40).F32(20);       // m_Rect
    // (0 - 0.5) * 40 = -20 and (1 - 0.5) * 20 = 10.
    head.F32(-20).F32(10);                                // m_Offset: pivot (0, 1) minus the centre
    head.F32(1).F32(2).F32(3).F32(4);                     // m_Border
    // The flag takes a single byte, and Align pads to the next multiple of four, where the key
    // begins.
    head.F32(50).F32(0).F32(1).U32(3).U8(0).Align();      // ppu, m_Pivot, m_Extrude, m_IsPolygon
    head.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);       // m_RenderDataKey
    head.U32(1).Str("ui");                                // m_AtlasTags
    head.U32(0).U32(0).U32(0);                            // m_SpriteAtlas (null)
    head.U32(0).U32(0).U32(0);                            // m_RD.texture
    head.U32(0).U32(0).U32(0);                            // m_RD.alphaTexture
    // The 6 is the sub-mesh's index count and the 4 its vertex count, as BuildRectMesh produces
    // them.
    head.U32(1).U32(0).U32(6).U32(0).U32(0).U32(0).U32(4).Zeros(24); // one sub-mesh
    // Six indices of two bytes each. Only their count belongs to head; the indices themselves are
    // compared separately below.
    head.U32(12);                                         // index bytes
    ASSERT_GE(bytes.size(), head.b.size() + 12);
    // ASSERT stops at the first difference, because one wrong length would shift every byte after
    // it.
    for (size_t i = 0; i < head.b.size(); ++i)
        ASSERT_EQ(head.b[i], bytes[i]) << "byte " << i;
    const uint16_t quad[6] = { 0, 1, 2, 2, 1, 3 };
    EXPECT_EQ(0, memcmp(quad, bytes.data() + head.b.size(), 12));

    // Starts with another name, so that finding "logo" afterwards proves the name was read.
    Sprite& back = MakeSprite("other");
    // The reader must use up exactly what was written; a field read on one side only would change
    // the count.
    EXPECT_EQ(bytes.size(), SerializationTests::ReadBinary(back, bytes));
    EXPECT_STREQ("logo", back.GetName());
    EXPECT_EQ(Rectf(2, 4, 40, 20), back.GetRect());
    EXPECT_EQ(Vector4f(1, 2, 3, 4), back.GetBorder());
    EXPECT_EQ(50.0f, back.GetPixelsToUnits());
    EXPECT_EQ(3u, back.GetExtrude());
    ASSERT_EQ(1u, back.GetAtlasTags().size());
    EXPECT_STREQ("ui", back.GetAtlasTags()[0].c_str());
    ASSERT_EQ(1u, back.GetBones().size());
    EXPECT_STREQ("root", back.GetBones()[0].name.c_str());
    EXPECT_EQ(-1, back.GetBones()[0].parentId);
    EXPECT_EQ(1.0f, back.GetBones()[0].rotation.w);
    ASSERT_EQ(1u, back.GetPhysicsShape().size());
    EXPECT_EQ(Vector2f(0.5f, -0.5f), back.GetPhysicsShape()[0][0]);
    EXPECT_EQ(Positions(s.GetRenderData())[3].x, Positions(back.GetRenderData())[3].x);
    EXPECT_EQ(s.GetRenderData().uvTransform.y, back.GetRenderData().uvTransform.y);
    EXPECT_EQ(s.GetRenderData().textureRect, back.GetRenderData().textureRect);

    // The type tree matches the bytes: the converting reader gives the same sprite.
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(s, "Sprite");
    Sprite& converted = MakeSprite();
    // Must outlive the reader, which draws the bytes from its cacher during the transfer.
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer read(0, converted.GetMemoryLabel());
    // Has to come before the transfer: it ties the tree to the bytes, and the reader then finds
    // fields through the tree and not by a fixed order.
    read.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    converted.TransferTypeTreeRead(read);
    EXPECT_EQ(Rectf(2, 4, 40, 20), converted.GetRect());
    EXPECT_EQ(6u, converted.GetRenderData().GetIndexCount());
    EXPECT_EQ(Vector2f(0.5f, -0.5f), converted.GetPhysicsShape()[0][0]);
}

TEST_F(SpriteTest, CloneFlagsAloneMarkTheRenderDataDirty)
{
    Sprite& s = MakeSprite();
    s.SetupFromTexture(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 1, -1, false);
    const std::vector<uint8_t> bytes = SerializationTests::Write(s);
    const uint32_t flagsCases[] = { 0x4000u, 0x4001u, 0u };
    // Only 0x4000 by itself marks the data dirty. 0x4001 contains the same bit and must not, so
    // the flags are compared as a whole and not tested with a mask.
    for (uint32_t flags : flagsCases)
    {
        Sprite& back = MakeSprite();
        // Fresh render data is dirty; without clearing it the two cases that expect false could
        // not be checked.
        back.GetRenderData().renderDataDirty = back.GetRenderData().vertexDataDirty = false;
        SerializationTests::ReadBinary(back, bytes, flags);
        EXPECT_EQ(flags == 0x4000u, back.GetRenderData().renderDataDirty) << flags;
        EXPECT_EQ(flags == 0x4000u, back.GetRenderData().vertexDataDirty) << flags;
    }
}

// Older layouts of the render data, written under the stored type names.
#define SPRITE_STORED_RECORD(TypeName) \
    static const char* GetTypeString() { return #TypeName; } \
    static constexpr bool MightContainPPtr() { return false; } \
    static constexpr bool AllowTypeNameConversion() { return false; }

namespace
{
    struct OldVertex
    {
        SPRITE_STORED_RECORD(SpriteVertex)
        float px = 0, py = 0, pz = 0, u = 0, v = 0;
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(1);
            // The values pass through local copies that aren't written back to the fields, so this
            // Transfer serves for writing and for building the tree, not for reading.
            SerializedVector3f p(Vector3f(px, py, pz));
            SerializedVector2f q(Vector2f(u, v));
            t.Transfer(p, "pos");
            t.Transfer(q, "uv");
        }
    };

    // Version 1 keeps plain vertex and index lists and no sub-meshes. The rectangle defaults to 1,
    // 2, 3, 4, so that finding it after the read proves it came from the bytes.
    struct RenderDataV1
    {
        SPRITE_STORED_RECORD(SpriteRenderData)
        dynamic_array<OldVertex> vertices;
        dynamic_array<uint16_t> indices;
        Rectf textureRect = Rectf(1, 2, 3, 4);
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(vertices, "vertices");
            t.Transfer(indices, "indices");
            SettingsRect r;
            r.x = textureRect.x;
            r.y = textureRect.y;
            r.width = textureRect.width;
            r.height = textureRect.height;
            t.Transfer(r, "textureRect");
        }
    };

    // This older record has three words and a strip flag, where the current one written by hand
    // above is longer and holds a vertex count.
    struct OldSubMesh
    {
        SPRITE_STORED_RECORD(SubMesh)
        uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0;
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(firstByte, "firstByte");
            t.Transfer(indexCount, "indexCount");
            t.Transfer(isTriStrip, "isTriStrip");
        }
    };

    struct OldSkin
    {
        SPRITE_STORED_RECORD(BoneWeights4)
        float w[4] = {};
        int32_t b[4] = {};
        template<class T> void Transfer(T& t)
        {
            // The bracketed index is part of the stored field name: each element is a field of its
            // own and not an array entry.
            t.Transfer(w[0], "weight[0]"); t.Transfer(w[1], "weight[1]"); t.Transfer(w[2], "weight[2]"); t.Transfer(w[3], "weight[3]");
            t.Transfer(b[0], "boneIndex[0]"); t.Transfer(b[1], "boneIndex[1]"); t.Transfer(b[2], "boneIndex[2]"); t.Transfer(b[3], "boneIndex[3]");
        }
    };

    // Version 2 holds sub-meshes and raw index bytes. Clearing withSkin leaves the skin out of
    // both bytes and tree, so the reader meets a missing field, which isn't the same as an empty
    // list.
    struct RenderDataV2
    {
        SPRITE_STORED_RECORD(SpriteRenderData)
        dynamic_array<OldSubMesh> m_SubMeshes;
        dynamic_array<uint8_t> m_IndexBuffer;
        dynamic_array<OldSkin> m_SourceSkin;
        bool withSkin = true;
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(2);
            t.Transfer(m_SubMeshes, "m_SubMeshes", 1);
            t.Transfer(m_IndexBuffer, "m_IndexBuffer", 1);
            if (withSkin)
                t.Transfer(m_SourceSkin, "m_SourceSkin");
        }
    };

    template<class T>
    void ReadOldRenderData(SpriteRenderData& rd, T& old)
    {
        // Bytes and type tree come from the same object in the same state and so describe each
        // other; old must not change between the two calls. The read goes over whatever rd already
        // holds, which the callers use to see what is kept or removed.
        std::vector<uint8_t> bytes = SerializationTests::Write(old);
        std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(old, "SpriteRenderData");
        SerializationTests::ReadTypeTree(rd, *tree, bytes, "SpriteRenderData");
    }
}

TEST_F(SpriteTest, VersionOneVerticesAndIndices)
{
    RenderDataV1 old;
    for (int i = 0; i < 4; ++i)
    {
        OldVertex v;
        // Vertex i is at (i, -i, 0) with u = i / 4, so every vertex can be told from the others
        // after conversion.
        v.px = float(i);
        v.py = -float(i);
        v.u = 0.25f * i;
        v.v = 1;
        old.vertices.push_back(v);
    }
    const uint16_t idx[6] = { 0, 1, 2, 2, 1, 3 };
    for (uint16_t i : idx)
        old.indices.push_back(i);
    SpriteRenderData rd;
    ReadOldRenderData(rd, old);
    // Version 1 stores no sub-mesh, so the conversion has to make one that spans all 6 indices and
    // 4 vertices.
    ASSERT_EQ(1u, rd.meshData->m_SubMeshes.size());
    EXPECT_EQ(6u, rd.meshData->m_SubMeshes[0].indexCount);
    EXPECT_EQ(4u, rd.meshData->m_SubMeshes[0].vertexCount);
    EXPECT_EQ((std::vector<uint16_t> { 0, 1, 2, 2, 1, 3 }), Indices(rd));
    EXPECT_EQ(-3.0f, Positions(rd)[3].y);
    const VertexData& vd = rd.meshData->m_VertexData;
    // The last vertex, i = 3: u = 0.75 and v = 1. Working the UVs out again from the position
    // would give something else.
    Vector2f uv;
    memcpy(&uv, vd.GetChannelDataPtr(ShaderChannel::TexCoord0) + 3 * vd.GetChannelStride(ShaderChannel::TexCoord0), sizeof(uv));
    EXPECT_EQ(Vector2f(0.75f, 1), uv); // stored texcoords kept
    EXPECT_EQ(Rectf(1, 2, 3, 4), rd.textureRect);

    // An empty index list leaves the mesh as it was.
    RenderDataV1 empty;
    // Vertices are present and only the indices are missing, so it is the empty index list that
    // decides.
    empty.vertices = old.vertices;
    SpriteRenderData kept;
    kept.BuildRectMesh(Rectf(0, 0, 2, 2), Vector2f(0, 0), 1);
    ReadOldRenderData(kept, empty);
    EXPECT_EQ(6u, kept.GetIndexCount());
    // The left edge of the 2 x 2 rectangle built beforehand. The stored first vertex has x = 0, so
    // -1 shows that it was not taken.
    EXPECT_EQ(-1.0f, Positions(kept)[0].x);
}

TEST_F(SpriteTest, VersionTwoSkinAndStripFlag)
{
    SpriteRenderData rd;
    rd.BuildRectMesh(Rectf(0, 0, 2, 2), Vector2f(0, 0), 1);
    // The content doesn't matter: four zero records are enough to give the mesh the blend channels
    // that the read must remove.
    BoneWeights4 skin[4] = {};
    rd.ApplySourceSkin(skin, 4);

    RenderDataV2 old;
    // First byte 0, four indices, and a strip flag of 5. A value other than 1 shows that anything
    // non-zero counts as set, while the resulting topology is still 1.
    old.m_SubMeshes.push_back(OldSubMesh { 0, 4, 5 });
    const uint16_t strip[4] = { 0, 1, 2, 3 };
    old.m_IndexBuffer.resize_uninitialized(8);
    memcpy(old.m_IndexBuffer.data(), strip, 8);
    // Stored without m_SourceSkin: the blend channels go.
    old.withSkin = false;
    ReadOldRenderData(rd, old);
    EXPECT_EQ(1, rd.meshData->m_SubMeshes[0].topology); // isTriStrip 5
    EXPECT_FALSE(rd.meshData->m_VertexData.HasChannel(ShaderChannel::BlendWeight));

    // With a skin of two records: applied as stored.
    old.withSkin = true;
    OldSkin s;
    s.w[0] = 0.5f;
    s.b[0] = 7;
    old.m_SourceSkin.push_back(s);
    old.m_SourceSkin.push_back(s);
    // Read into the same render data, which has just lost its blend channels, so the skin has to
    // add them again.
    ReadOldRenderData(rd, old);
    const VertexData& vd = rd.meshData->m_VertexData;
    ASSERT_TRUE(vd.HasChannel(ShaderChannel::BlendIndices));
    // Looks at the second record, so that the spacing between records is tested as well as the
    // first entry.
    EXPECT_EQ(7, reinterpret_cast<const BoneWeights4*>(vd.GetChannelDataPtr(ShaderChannel::BlendWeight))[1].boneIndex[0]);
}

TEST_F(SpriteTest, BindPoseRowsAndBadStoredGeometry)
{
    Sprite& s = MakeSprite("bad");
    s.SetupFromTexture(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 1, -1, false);
    Matrix4x4f m(Matrix4x4f::kIdentity);
    // The fourth column gets 7, 8 and 9, three values that can be found again in the written
    // bytes.
    m.Get(0, 3) = 7;
    m.Get(1, 3) = 8;
    m.Get(2, 3) = 9;
    s.GetRenderData().meshData->m_BindPoses.push_back(m);
    std::vector<uint8_t> bytes = SerializationTests::Write(s);
    // The matrix is written row by row: e03 (memory index 12) is the fourth float.
    const float seven = 7, eight = 8;
    size_t at = 0;
    for (size_t i = 0; i + 16 <= bytes.size(); i += 4)
        if (memcmp(bytes.data() + i, &seven, 4) == 0 && memcmp(bytes.data() + i + 16, &eight, 4) == 0)
            at = i;
    // Offset 0 holds the length of the name, so it can't be a match and serves as "not found".
    ASSERT_NE(0u, at);
    float firstRow[4];
    // Steps back three floats from the 7 to the start of its row, which must read 1, 0, 0, 7 for
    // an identity matrix with this translation.
    memcpy(firstRow, bytes.data() + at - 12, 16);
    EXPECT_EQ(1.0f, firstRow[0]);
    EXPECT_EQ(0.0f, firstRow[1]);
    Sprite& back = MakeSprite();
    SerializationTests::ReadBinary(back, bytes);
    ASSERT_EQ(1u, back.GetRenderData().meshData->m_BindPoses.size());
    // Element (2, 3) comes from the third row, so its value shows that the rows were read back in
    // the order they were written.
    EXPECT_EQ(9.0f, back.GetRenderData().meshData->m_BindPoses[0].Get(2, 3));

    // An index past the four vertices: logged, and the indices are dropped.
    s.GetRenderData().meshData->m_IndexBuffer[2] = 9;
    // Byte 2 is the low byte of the second 16-bit index on a little-endian machine, so that index
    // goes from 1 to 9 while the mesh has only vertices 0 to 3.
    bytes = SerializationTests::Write(s);
    Sprite& pastVertices = MakeSprite();
    {
        LogCapture log;
        SerializationTests::ReadBinary(pastVertices, bytes);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        log.Clear();
    }
    // The whole index list goes, not just the bad entry, so no triangle is built from the rest.
    EXPECT_EQ(0u, pastVertices.GetRenderData().GetIndexCount());

    // A sub-mesh count running past the bytes left: the reader refuses it, nothing is drawn from it.
    bytes = SerializationTests::Write(s);
    Bytes prefix;
    prefix.Str("bad");
    // Counts up to the sub-mesh count: name 8, fourteen values 56, flag with padding 4, key 24,
    // empty tag list 4, then atlas, texture and alpha texture at 12 each, which makes 132.
    const size_t countAt = prefix.b.size() + 14 * 4 + 4 + 24 + 4 + 12 + 12 + 12;
    uint32_t one = 0;
    memcpy(&one, bytes.data() + countAt, 4);
    // Makes sure the offset really points at the count of one sub-mesh before it is overwritten; a
    // change of layout stops the test here.
    ASSERT_EQ(1u, one);
    const uint32_t huge = 0x7FFFFFFF;
    memcpy(bytes.data() + countAt, &huge, 4);
    Sprite& overrun = MakeSprite();
    {
        LogCapture log;
        SerializationTests::ReadBinary(overrun, bytes);
        // At least one, because a reader that has refused a length may report further errors in
        // the fields after it.
        EXPECT_GE(log.Count(kLogTypeError), 1u);
        log.Clear();
    }
    // The list stays empty: the oversized count leaves no partly filled sub-meshes behind.
    EXPECT_EQ(0u, overrun.GetRenderData().meshData->m_SubMeshes.size());
}
