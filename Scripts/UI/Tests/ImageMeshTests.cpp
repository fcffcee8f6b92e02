// The sprite image's meshes over plain inputs: preserved aspect and padding, the nine-slice order
// with and without the centre, borders that shrink to fit, tiles (one repeating quad, quads with
// border strips, the vertex cap and its limits, empty and not-a-number sizes), linear and radial
// fills with their thresholds, and fill origins outside 0..3.

#include "Scripts/UI/Tests/ImageMeshTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace UIImageMeshTests
{
using namespace imagemeshtest;
using ZolvaEngine::Rect;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector4;
namespace IM = ZolvaEngine::UI::ImageMesh;

// Checks the image mesh generators by feeding them plain numbers and comparing the vertices, UVs
// and indices that come out. A mesh test sets up a MeshBuilder, adjusts its sprite, rect and fill
// inputs, calls one generator and reads the vertex helper back as a Mesh. Vertices come in groups
// of four and indices in groups of six, so expected counts are numbers of quads times four, and
// quad order is part of what is checked. The fixture starts the runtime first, because a
// MeshBuilder creates its vertex helper there. The tests at the end cover the mapping of hit
// points to sprite pixels and texture coordinates, and the colour conversion.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Tests that construct a MeshBuilder have to use this fixture, since the builder allocates its
// vertex helper in its constructor and so needs the runtime already running.
class UIImageMesh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        // A fatal assertion in SetUp keeps the test body from running, so no builder is
        // constructed on a runtime that reported startup errors.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }
};

// A sprite of this pixel size covering the whole texture (outer UVs 0..1), its inner UVs from the
// border.
IM::SpriteInput SpriteOf(float w, float h, Vector4 border = {0, 0, 0, 0})
{
    // Zero initialisation leaves the padding at zero and the sprite not packed; tests that need
    // either set it afterwards.
    IM::SpriteInput s{};
    s.exists = true;
    s.size = {w, h};
    s.border = border;
    s.outerUV = {0, 0, 1, 1};
    // Border order is left, bottom, right, top, and the inner UVs are the border lines divided by
    // the sprite size. A 100 x 100 sprite with borders 10, 20, 30, 40 gets 0.1, 0.2, 0.7, 0.6. The
    // size must not be zero. A test that changes the border later has to update these UVs as well.
    s.innerUV = {border.x / w, border.y / h, (w - border.z) / w, (h - border.w) / h};
    s.hasTexture = true;
    s.wrapMode = 0;
    return s;
}

// Runs one rect and sprite per row through the simple generator. Aspect and padding may only move
// the positions: every row expects the same full outer UV range.
TEST_F(UIImageMesh, SimpleMeshKeepsTheSpriteAspectAroundThePivotAndCutsThePadding)
{
    struct Case
    {
        const char* name;
        Vector2 spriteSize;
        Vector4 padding;
        Rect rect;
        Vector2 pivot;
        bool preserve;
        Vector4 expected;  // x0, y0, x1, y1
    };
    // With the aspect kept, the spare length is split by the pivot. A 100 x 50 sprite in a 100 x
    // 100 rect is 50 high, and pivot 0.5 puts half of the spare 50 below it, giving -25..25.
    // Padding scales with the rect: 10 of 100 pixels at the left of a 200 wide rect cuts 20, and
    // 20 at the top cuts 40, leaving 160. In the rounded rows, 1 / 10 and 1.2 / 12 both cut 10 of
    // 100.
    const Case cases[] = {
        {"wide sprite, centre pivot: 25..75 from the bottom", {100, 50}, {}, {-50, -50, 100, 100}, {0.5f, 0.5f}, true, {-50, -25, 50, 25}},
        {"wide sprite, bottom pivot", {100, 50}, {}, {-50, 0, 100, 100}, {0.5f, 0}, true, {-50, 0, 50, 50}},
        {"tall sprite, centre pivot", {50, 100}, {}, {-50, -50, 100, 100}, {0.5f, 0.5f}, true, {-25, -50, 25, 50}},
        {"tall sprite, right pivot", {50, 100}, {}, {-100, -50, 100, 100}, {1, 0.5f}, true, {-50, -50, 0, 50}},
        {"aspect off fills the rect", {100, 50}, {}, {-50, -50, 100, 100}, {0.5f, 0.5f}, false, {-50, -50, 50, 50}},
        {"padding cut from the edges", {100, 100}, {10, 0, 0, 20}, {0, 0, 200, 200}, {0, 0}, false, {20, 0, 200, 160}},
        // The pixel size is rounded, halves to the even neighbour: 10.5 -> 10, 11.5 -> 12.
        {"padding over a rounded-down width", {10.5f, 10}, {1, 0, 0, 0}, {0, 0, 100, 100}, {0, 0}, false, {10, 0, 100, 100}},
        {"padding over a rounded-up width", {11.5f, 10}, {1.2f, 0, 0, 0}, {0, 0, 100, 100}, {0, 0}, false, {10, 0, 100, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.in.sprite = SpriteOf(c.spriteSize.x, c.spriteSize.y);
        b.in.sprite.padding = c.padding;
        // Four different values, so that a swapped axis or a mixed-up minimum and maximum shows in
        // the UV comparison.
        b.in.sprite.outerUV = {0.1f, 0.2f, 0.6f, 0.9f};
        b.SetRect(c.rect, c.pivot);
        IM::GenerateSimpleSprite(b.in, b.Out(), c.preserve);
        const Mesh m = b.Read();
        ASSERT_EQ(4u, m.positions.size());
        const Vector4 e = c.expected;
        ExpectQuad(m, 0, {e.x, e.y}, {e.z, e.w}, {0.1f, 0.2f}, {0.6f, 0.9f});
        // Two triangles share the diagonal from vertex 0 to vertex 2, both wound the same way.
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0}), m.indices);
    }
}

// Expects the nine slices as quads ordered by column and, within a column, from the bottom row up.
// Leaving out the centre must remove that one quad and keep the order of the rest.
TEST_F(UIImageMesh, SlicedMeshGoesColumnByColumnAndLeavesOutTheCentreWhenAsked)
{
    // A 100 x 100 sprite with borders left 10, bottom 20, right 30, top 40 at 1 pixel per unit
    // over a 200 x 300 rect at (-100, -150).
    const float xs[] = {-100, -90, 70, 100};
    // Like xs, these are the four cut lines of one axis: -150 + 20 = -130 and 150 - 40 = 110. The
    // rect is larger than the borders, so they keep their pixel size and the middle band takes the
    // difference.
    const float ys[] = {-150, -130, 110, 150};
    const float us[] = {0, 0.1f, 0.7f, 1};
    const float vs[] = {0, 0.2f, 0.6f, 1};
    for (bool fillCenter : {true, false})
    {
        SCOPED_TRACE(fillCenter ? "with centre" : "without centre");
        MeshBuilder b;
        b.in.sprite = SpriteOf(100, 100, {10, 20, 30, 40});
        b.in.fillCenter = fillCenter;
        b.SetRect({-100, -150, 200, 300}, {0.5f, 0.5f});
        IM::GenerateSlicedSprite(b.in, b.Out());
        const Mesh m = b.Read();
        // Nine quads give 36 vertices and 54 indices; without the centre, eight give 32 and 48.
        ASSERT_EQ(fillCenter ? 36u : 32u, m.positions.size());
        ASSERT_EQ(fillCenter ? 54u : 48u, m.indices.size());
        int quad = 0;
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
            {
                // The quad counter stays put here, so later slices move up by one: column 1, row 2
                // is quad 5 with the centre and quad 4 without it.
                if (!fillCenter && x == 1 && y == 1)
                    continue;
                SCOPED_TRACE("column " + std::to_string(x) + " row " + std::to_string(y));
                ExpectQuad(m, quad, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]});
                ++quad;
            }
        // After the loops above, quad holds the number of quads expected. Each one must index its
        // own four vertices, so the pattern is offset by four per quad.
        for (int q = 0; q < quad; ++q)
        {
            const int s = q * 4;
            EXPECT_EQ((std::vector<int32_t>{s, s + 1, s + 2, s + 2, s + 3, s}),
                      std::vector<int32_t>(m.indices.begin() + q * 6, m.indices.begin() + q * 6 + 6));
        }
    }
}

TEST_F(UIImageMesh, SlicedBordersShrinkToFitFollowThePixelSnapAndAnUnborderedSpriteIsSimple)
{
    {
        SCOPED_TRACE("a rect narrower than its borders: both shrink in proportion and meet");
        MeshBuilder b;
        // The borders need 10 + 30 = 40 units but the rect is 20 wide, so both are halved, to 5
        // and 15. The right border then starts at 20 - 15 = 5, where the left one ends.
        b.in.sprite = SpriteOf(100, 100, {10, 0, 30, 0});
        b.SetRect({0, 0, 20, 100}, {0, 0});
        IM::GenerateSlicedSprite(b.in, b.Out());
        const Mesh m = b.Read();
        // The empty middle column and the zero-height top and bottom rows still produce quads, so
        // the count stays at nine.
        ASSERT_EQ(36u, m.positions.size());
        // The left column ends where the right one starts: 20 x 10 / 40 = 5.
        EXPECT_FLOAT_EQ(5.0f, m.positions[2].x);
        // Vertex 12 opens quad 3, the bottom slice of the middle column, and vertex 14 is that
        // quad's upper right corner. Vertex 34 is the same corner of quad 8, the last slice.
        EXPECT_FLOAT_EQ(5.0f, m.positions[12].x);
        EXPECT_FLOAT_EQ(5.0f, m.positions[14].x) << "the middle band has zero width";
        EXPECT_FLOAT_EQ(20.0f, m.positions[34].x);
    }
    {
        SCOPED_TRACE("the borders follow a snapped rect: half the size, half the border");
        MeshBuilder b;
        b.in.sprite = SpriteOf(100, 100, {10, 10, 10, 10});
        b.SetRect({0, 0, 100, 100}, {0, 0});
        // Has to follow SetRect, which writes both rects. The adjusted rect is now 100 against an
        // original of 200, so a border of 10 becomes 10 x 100 / 200 = 5.
        b.in.rect = {0, 0, 200, 200};
        IM::GenerateSlicedSprite(b.in, b.Out());
        const Mesh m = b.Read();
        ASSERT_EQ(36u, m.positions.size());
        EXPECT_FLOAT_EQ(5.0f, m.positions[2].x);
        EXPECT_FLOAT_EQ(5.0f, m.positions[2].y);
    }
    {
        SCOPED_TRACE("pixels per unit scale the borders");
        MeshBuilder b;
        b.in.sprite = SpriteOf(100, 100, {10, 10, 10, 10});
        // Two pixels per unit turn a border of 10 pixels into 5 units, while the rect stays as
        // given in units.
        b.in.pixelsPerUnit = 2;
        b.SetRect({0, 0, 100, 100}, {0, 0});
        IM::GenerateSlicedSprite(b.in, b.Out());
        EXPECT_FLOAT_EQ(5.0f, b.Read().positions[2].x);
    }
    {
        SCOPED_TRACE("no border: the simple quad, aspect ignored");
        MeshBuilder b;
        b.in.sprite = SpriteOf(100, 50);
        // Set to show that it has no effect on this path: with the aspect kept, the 100 x 50
        // sprite would cover only -25..25 in height instead of the whole rect.
        b.in.preserveAspect = true;
        b.SetRect({-50, -50, 100, 100}, {0.5f, 0.5f});
        IM::GenerateSlicedSprite(b.in, b.Out());
        const Mesh m = b.Read();
        ASSERT_EQ(4u, m.positions.size());
        ExpectQuad(m, 0, {-50, -50}, {50, 50}, {0, 0}, {1, 1});
    }
}

// Here the repetition is left to the texture's wrap mode: a single quad carries UVs beyond 1
// instead of one quad per tile.
TEST_F(UIImageMesh, TiledWithoutBorderOnARepeatingTextureIsOneQuadWithScaledUVs)
{
    MeshBuilder b;
    b.in.sprite = SpriteOf(10, 10);
    b.in.sprite.innerUV = {0, 0, 1, 1};
    // The region is 35 / 10 = 3.5 tiles wide and 20 / 10 = 2 high, which become the upper UVs. The
    // offset origin must move the positions, to 5..40 and 7..27, and leave the UVs starting at 0.
    b.SetRect({5, 7, 35, 20}, {0, 0});
    IM::GenerateTiledSprite(b.in, b.Out());
    Mesh m = b.Read();
    ASSERT_EQ(4u, m.positions.size());
    ExpectQuad(m, 0, {5, 7}, {40, 27}, {0, 0}, {3.5f, 2.0f});

    // Without the centre nothing is drawn.
    b.in.fillCenter = false;
    // The builder is reused on purpose: an empty result also shows that generating again drops the
    // quad from the call before.
    IM::GenerateTiledSprite(b.in, b.Out());
    EXPECT_TRUE(b.Read().positions.empty());
}

// Pins down the complete quad list of a bordered tiled sprite. The sequence is centre tiles, side
// strips, bottom and top strips, then corners, and q walks through it, so a change in drawing
// order fails here even if the picture would look the same.
TEST_F(UIImageMesh, TiledQuadsCutTheLastTileAndSurroundTheCentreWithStripsAndCorners)
{
    // A 30 x 30 sprite with 10-pixel borders: tiles of 10 x 10 over a 25 x 20 region.
    MeshBuilder b;
    // The tile is the part of the sprite between the borders, 30 - 10 - 10 = 10. The region is the
    // rect less the borders, 45 - 20 = 25 by 40 - 20 = 20, so 2.5 columns are drawn as three and
    // the last is cut.
    b.in.sprite = SpriteOf(30, 30, {10, 10, 10, 10});
    b.SetRect({0, 0, 45, 40}, {0, 0});
    IM::GenerateTiledSprite(b.in, b.Out());
    const Mesh m = b.Read();
    // 3 x 2 tiles, 2 x 2 side strips, 3 x 2 bottom and top strips, 4 corners.
    ASSERT_EQ((6u + 4u + 6u + 4u) * 4u, m.positions.size());
    const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
    // Evaluates to 0.5: the third column has 5 of its 10 units left, so its U range stops halfway
    // between 1/3 and 2/3.
    const float cutU = third + third * 0.5f;  // half of the last column is left
    int q = 0;
    // Centre, row by row.
    ExpectQuad(m, q++, {10, 10}, {20, 20}, {third, third}, {twoThirds, twoThirds});
    ExpectQuad(m, q++, {20, 10}, {30, 20}, {third, third}, {twoThirds, twoThirds});
    ExpectQuad(m, q++, {30, 10}, {35, 20}, {third, third}, {cutU, twoThirds});
    ExpectQuad(m, q++, {10, 20}, {20, 30}, {third, third}, {twoThirds, twoThirds});
    ExpectQuad(m, q++, {20, 20}, {30, 30}, {third, third}, {twoThirds, twoThirds});
    ExpectQuad(m, q++, {30, 20}, {35, 30}, {third, third}, {cutU, twoThirds});
    // Left and right strips per row.
    ExpectQuad(m, q++, {0, 10}, {10, 20}, {0, third}, {third, twoThirds});
    // The right strip is placed from the rect's right edge, 45 - 10 = 35, which is also where the
    // cut third column ends. It keeps its full width and UVs.
    ExpectQuad(m, q++, {35, 10}, {45, 20}, {twoThirds, third}, {1, twoThirds});
    ExpectQuad(m, q++, {0, 20}, {10, 30}, {0, third}, {third, twoThirds});
    ExpectQuad(m, q++, {35, 20}, {45, 30}, {twoThirds, third}, {1, twoThirds});
    // Bottom and top strips per column.
    ExpectQuad(m, q++, {10, 0}, {20, 10}, {third, 0}, {twoThirds, third});
    ExpectQuad(m, q++, {10, 30}, {20, 40}, {third, twoThirds}, {twoThirds, 1});
    ExpectQuad(m, q++, {20, 0}, {30, 10}, {third, 0}, {twoThirds, third});
    ExpectQuad(m, q++, {20, 30}, {30, 40}, {third, twoThirds}, {twoThirds, 1});
    // The strips above and below the third column are cut in width exactly like the centre tiles
    // there, 30..35 with U up to cutU, so border and centre stay lined up.
    ExpectQuad(m, q++, {30, 0}, {35, 10}, {third, 0}, {cutU, third});
    ExpectQuad(m, q++, {30, 30}, {35, 40}, {third, twoThirds}, {cutU, 1});
    // Corners: bottom-left, bottom-right, top-left, top-right.
    ExpectQuad(m, q++, {0, 0}, {10, 10}, {0, 0}, {third, third});
    ExpectQuad(m, q++, {35, 0}, {45, 10}, {twoThirds, 0}, {1, third});
    ExpectQuad(m, q++, {0, 30}, {10, 40}, {0, twoThirds}, {third, 1});
    ExpectQuad(m, q++, {35, 30}, {45, 40}, {twoThirds, twoThirds}, {1, 1});
    {
        // A region cut short in height: the last row's UVs are cut in proportion.
        MeshBuilder s;
        // The region is now 35 - 20 = 15 high. One and a half rows still count as two, so the
        // number of quads does not change.
        s.in.sprite = SpriteOf(30, 30, {10, 10, 10, 10});
        s.SetRect({0, 0, 45, 35}, {0, 0});
        IM::GenerateTiledSprite(s.in, s.Out());
        const Mesh cut = s.Read();
        ASSERT_EQ((6u + 4u + 6u + 4u) * 4u, cut.positions.size());
        // Quad 3 opens the second row, after three columns. It has 5 of 10 units in height left,
        // so V ends at 1/3 + 1/3 x 0.5 = 0.5.
        ExpectQuad(cut, 3, {10, 20}, {20, 25}, {third, third}, {twoThirds, 0.5f});
    }
    EXPECT_EQ(0, b.tooManyTiles);
}

// Starts from the input that gives the single quad and changes one condition per row. Each change
// must switch to separate tile quads, 3 x 2 x 4 = 24 vertices over the 30 x 20 rect.
TEST_F(UIImageMesh, TiledPathIsQuadsForABorderAPackedSpriteANonRepeatingOrAMissingTexture)
{
    struct Case
    {
        const char* name;
        bool packed;
        bool hasTexture;
        int32_t wrapMode;
        size_t vertices;
    };
    const Case cases[] = {
        {"repeating texture: one quad", false, true, 0, 4},
        {"packed: 3 x 2 tiles", true, true, 0, 24},
        {"clamped texture: 3 x 2 tiles", false, true, 1, 24},
        {"no texture yet: 3 x 2 tiles", false, false, 0, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.in.sprite = SpriteOf(10, 10);
        b.in.sprite.packed = c.packed;
        b.in.sprite.hasTexture = c.hasTexture;
        b.in.sprite.wrapMode = c.wrapMode;
        b.SetRect({0, 0, 30, 20}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        EXPECT_EQ(c.vertices, b.Read().positions.size());
    }
}

// Covers the vertex cap of 65000, which is 16250 quads. Above it the generator reports once
// through the tooManyTiles callback and draws fewer, larger tiles that still fill the region.
TEST_F(UIImageMesh, TiledVertexEstimateAboveTheLimitEnlargesTheTiles)
{
    {
        SCOPED_TRACE("10 x 10 tiles over 2000 x 2000: 160000 estimated, 127 x 127 drawn");
        MeshBuilder b;
        b.in.sprite = SpriteOf(10, 10);
        // Packed sprites are tiled quad by quad; without this flag the repeating texture would
        // give one quad and never reach the cap.
        b.in.sprite.packed = true;
        b.SetRect({0, 0, 2000, 2000}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        const Mesh m = b.Read();
        EXPECT_EQ(1, b.tooManyTiles);
        // The region is square, so both axes get floor(sqrt(16250)) = 127 tiles, which makes 64516
        // vertices.
        ASSERT_EQ(127u * 127u * 4u, m.positions.size());
        // Tiles grow from 10 to about 15.75 units, and each still shows the full UV range: the
        // sprite is stretched, not cropped.
        const float tile = 2000.0f / 127.0f;
        ExpectQuad(m, 0, {0, 0}, {tile, tile}, {0, 0}, {1, 1});
        // The last tile of a row ends at the region's edge.
        EXPECT_NEAR(2000.0f, m.positions[126 * 4 + 2].x, 0.01f);
        // The second vertex from the end is the upper right corner of the last quad. The tolerance
        // is wider than elsewhere because the edge is computed from a tile size that has no exact
        // float value.
        EXPECT_NEAR(2000.0f, m.positions[m.positions.size() - 2].y, 0.01f);
    }
    struct Limit
    {
        const char* name;
        float width, height;  // region in 1-unit tiles
        int errors;
        // Zero marks a row whose exact count is not given; the check then only requires fewer than
        // 65000 vertices.
        size_t vertices;
    };
    const Limit limits[] = {
        // 125 x 130 tiles: exactly 65000 estimated, drawn as they are.
        {"at the limit", 125, 130, 0, 65000},
        // 3 x 5417 tiles: 65004, the next estimate past the limit (counts come in fours).
        {"one past the limit", 3, 5417, 1, 0},
    };
    for (const Limit& c : limits)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.in.sprite = SpriteOf(1, 1);
        b.in.sprite.packed = true;
        b.SetRect({0, 0, c.width, c.height}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        EXPECT_EQ(c.errors, b.tooManyTiles);
        const size_t n = b.Read().positions.size();
        if (c.vertices != 0)
            EXPECT_EQ(c.vertices, n);
        else
            EXPECT_LT(n, 65000u);
    }
    {
        // The reduction gives the count from the square root to the horizontal axis:
        // ratio 3/5417, t = sqrt(16250 / ratio) = 5416.7 -> 5416 columns, ratio x t = 2.999 -> 2 rows.
        MeshBuilder b;
        b.in.sprite = SpriteOf(1, 1);
        b.in.sprite.packed = true;
        b.SetRect({0, 0, 3, 5417}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        const Mesh m = b.Read();
        // Worked out in double because ratio x t lies just under 3: a small rounding error upwards
        // would turn two rows into three. The result is 5416 x 2 quads, 43328 vertices.
        const double ratio = 3.0 / 5417.0;
        const double t = std::sqrt(16250.0 / ratio);
        const size_t columns = static_cast<size_t>(std::floor(t)), rows = static_cast<size_t>(std::floor(ratio * t));
        EXPECT_EQ(columns * rows * 4u, m.positions.size());
        EXPECT_FLOAT_EQ(3.0f / static_cast<float>(columns), m.positions[2].x);
    }
}

// Looks at the tile counts themselves: values too large for an integer, a count of zero on one
// axis, and very long regions. Each must end in a mesh below the cap, with the callback fired only
// where the estimate exceeded it.
TEST_F(UIImageMesh, TiledCountsStayBoundedForTinyTilesAndASingleRowOfStrips)
{
    {
        SCOPED_TRACE("a tile of 1e-29 units: the count is clamped before it becomes an integer");
        MeshBuilder b;
        b.in.sprite = SpriteOf(10, 10);
        b.in.sprite.packed = true;
        // A tile is 10 / 1e30 = 1e-29 units, so each axis would need 1e31 tiles. Both counts are
        // equal, so the reduction ends at 127 x 127, as for any square region.
        b.in.pixelsPerUnit = 1e30f;
        b.SetRect({0, 0, 100, 100}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        EXPECT_EQ(1, b.tooManyTiles);
        EXPECT_EQ(127u * 127u * 4u, b.Read().positions.size());
    }
    {
        // Counts of 4e19 and 1e19, beyond a 64-bit integer: the cap keeps their true ratio 4,
        // t = sqrt(16250 / 4) = 63.7 -> 63 columns, 4 x t = 254.9 -> 254 rows.
        SCOPED_TRACE("counts past the integer range");
        MeshBuilder b;
        b.in.sprite = SpriteOf(10, 10);
        b.in.sprite.packed = true;
        // A tile is 10 / 1e18 = 1e-17 units. Limiting each count to the integer range before
        // taking the ratio would make the two nearly equal and lose the region's 4 to 1 shape.
        b.in.pixelsPerUnit = 1e18f;
        b.SetRect({0, 0, 400, 100}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        EXPECT_EQ(1, b.tooManyTiles);
        const Mesh m = b.Read();
        ASSERT_EQ(63u * 254u * 4u, m.positions.size());
        EXPECT_FLOAT_EQ(400.0f / 63.0f, m.positions[2].x);
        EXPECT_FLOAT_EQ(100.0f / 254.0f, m.positions[2].y);
    }
    {
        // Borders 10, no centre, a region 100000 wide and 0 high: no rows, 10000 columns, estimated
        // (0 + 10000 + 2) x 8 vertices; the vertical count is 0, so no ratio: 8122 columns fit.
        SCOPED_TRACE("no rows of strips");
        MeshBuilder b;
        b.in.sprite = SpriteOf(30, 30, {10, 10, 10, 10});
        b.in.fillCenter = false;
        // The borders take 20 from each axis, leaving a region 100000 x 0. The estimate of 80016
        // vertices is over the limit although there is no row at all.
        b.SetRect({0, 0, 100020, 20}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        EXPECT_EQ(1, b.tooManyTiles);
        // Each column has a bottom and a top strip, and the four corners come on top: 16248 quads,
        // 64992 vertices. One more column would reach 65000.
        EXPECT_EQ((8122u * 2u + 4u) * 4u, b.Read().positions.size());
    }
    {
        SCOPED_TRACE("borders without centre below the limit: strips and corners only");
        MeshBuilder b;
        b.in.sprite = SpriteOf(30, 30, {10, 10, 10, 10});
        b.in.fillCenter = false;
        b.SetRect({0, 0, 45, 35}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        EXPECT_EQ(0, b.tooManyTiles);
        // The region is 25 x 15, so three columns and two rows: two side strips per row make 4,
        // two strips per column make 6, and there are 4 corners.
        EXPECT_EQ((4u + 6u + 4u) * 4u, b.Read().positions.size());
    }
    {
        SCOPED_TRACE("a very wide bordered region with centre: capped under the limit");
        MeshBuilder b;
        b.in.sprite = SpriteOf(30, 30, {10, 10, 10, 10});
        // The middle region is one tile high and nearly a million tiles wide. Only the bounds are
        // checked: something is drawn, and it stays under the cap.
        b.SetRect({0, 0, 1e7f, 30}, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        EXPECT_EQ(1, b.tooManyTiles);
        const size_t n = b.Read().positions.size();
        EXPECT_GT(n, 0u);
        EXPECT_LT(n, 65000u);
    }
}

// Feeds degenerate sizes into the tiled generator. They must neither produce broken vertices nor
// be reported as too many tiles.
TEST_F(UIImageMesh, TiledEmptyOrNotANumberSizesDrawNothingButBordersOfAnEmptyBandRemain)
{
    struct Case
    {
        const char* name;
        Vector2 spriteSize;
        Vector4 border;
        float pixelsPerUnit;
        Rect rect;
        size_t vertices;
    };
    // The two bordered rows use the same 20 x 20 rect. A 20 pixel sprite has a middle band of 20 -
    // 10 - 10 = 0, so nothing is drawn, while a 30 pixel sprite has a band of 10 and keeps its
    // corners. In the last row the tile size comes out negative and a single tile covers the
    // region; at 1 pixel per unit the same input would give 2 x 2 tiles.
    const Case cases[] = {
        {"zero width rect", {10, 10}, {}, 1, {0, 0, 0, 20}, 0},
        {"negative height rect", {10, 10}, {}, 1, {0, 0, 20, -5}, 0},
        {"not-a-number rect", {10, 10}, {}, 1, {0, 0, kNaN, 20}, 0},
        {"zero pixels per unit", {10, 10}, {}, 0, {0, 0, 20, 20}, 0},
        {"not-a-number pixels per unit", {10, 10}, {}, kNaN, {0, 0, 20, 20}, 0},
        // The middle band is empty and so is the region: no tile size at all.
        {"empty band, rect of the borders' size", {20, 20}, {10, 10, 10, 10}, 1, {0, 0, 20, 20}, 0},
        // A band of 10 over an empty region: no tiles, the four corners.
        {"empty region, whole band", {30, 30}, {10, 10, 10, 10}, 1, {0, 0, 20, 20}, 16},
        {"negative pixels per unit: one tile spans the region", {10, 10}, {}, -1, {0, 0, 20, 20}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.in.sprite = SpriteOf(c.spriteSize.x, c.spriteSize.y, c.border);
        // Forces the path that counts tiles; the borderless rows would otherwise take the single
        // repeating quad.
        b.in.sprite.packed = true;
        b.in.pixelsPerUnit = c.pixelsPerUnit;
        b.SetRect(c.rect, {0, 0});
        IM::GenerateTiledSprite(b.in, b.Out());
        const Mesh m = b.Read();
        EXPECT_EQ(c.vertices, m.positions.size());
        EXPECT_EQ(0, b.tooManyTiles);
        // Exact counts alone would not notice a not-a-number or infinite value that leaked into a
        // position.
        for (const auto& p : m.positions)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

// A linear fill keeps one quad and moves one of its edges, in positions and UVs by the same share.
// Origin 1 fills from the right or the top; the other origins tried here fill from the left or the
// bottom.
TEST_F(UIImageMesh, FilledLinearCutsKeepTheirShareOfRectAndUVs)
{
    struct Case
    {
        const char* name;
        int32_t method;
        int32_t origin;
        float amount;
        Vector2 posMin, posMax, uvMin, uvMax;
    };
    // Drawing rect 0..100 x 0..200, outer UVs 0.2..0.6 x 0.1..0.9.
    const Case cases[] = {
        {"horizontal from the right, a quarter", IM::kFillHorizontal, 1, 0.25f, {75, 0}, {100, 200}, {0.5f, 0.1f}, {0.6f, 0.9f}},
        {"horizontal from the left, a quarter", IM::kFillHorizontal, 0, 0.25f, {0, 0}, {25, 200}, {0.2f, 0.1f}, {0.3f, 0.9f}},
        {"vertical from the top, half", IM::kFillVertical, 1, 0.5f, {0, 100}, {100, 200}, {0.2f, 0.5f}, {0.6f, 0.9f}},
        {"vertical from the bottom, half", IM::kFillVertical, 0, 0.5f, {0, 0}, {100, 100}, {0.2f, 0.1f}, {0.6f, 0.5f}},
        {"vertical, origin 2 counts as bottom", IM::kFillVertical, 2, 0.5f, {0, 0}, {100, 100}, {0.2f, 0.1f}, {0.6f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.in.sprite = SpriteOf(100, 200);
        // The outer UVs cover only part of the texture, so the cut has to be taken from that
        // range: a quarter from the right starts at 0.6 - 0.25 x 0.4 = 0.5, and half from the top
        // at 0.9 - 0.5 x 0.8 = 0.5.
        b.in.sprite.outerUV = {0.2f, 0.1f, 0.6f, 0.9f};
        b.in.fillMethod = c.method;
        b.in.fillOrigin = c.origin;
        b.in.fillAmount = c.amount;
        b.SetRect({0, 0, 100, 200}, {0, 0});
        IM::GenerateFilledSprite(b.in, b.Out(), false);
        const Mesh m = b.Read();
        ASSERT_EQ(4u, m.positions.size());
        ExpectQuad(m, 0, c.posMin, c.posMax, c.uvMin, c.uvMax);
    }
}

TEST_F(UIImageMesh, FilledAmountsBelowTheThresholdDrawNothingAndAFullAmountOneQuad)
{
    // The largest float below 0.001, which together with the 0.001 case further down fixes the
    // threshold as inclusive to the last bit.
    const float belowThreshold = std::nextafter(0.001f, 0.0f);
    // Stepping through the methods by number relies on the fill constants being consecutive from
    // horizontal to radial 360.
    for (int32_t method = IM::kFillHorizontal; method <= IM::kFillRadial360; ++method)
    {
        SCOPED_TRACE("method " + std::to_string(method));
        for (float amount : {0.0005f, belowThreshold, kNaN})
        {
            MeshBuilder b;
            b.in.sprite = SpriteOf(100, 100);
            b.in.fillMethod = method;
            b.in.fillAmount = amount;
            b.SetRect({0, 0, 100, 100}, {0, 0});
            IM::GenerateFilledSprite(b.in, b.Out(), false);
            EXPECT_TRUE(b.Read().positions.empty()) << amount;
        }
        {
            MeshBuilder b;
            b.in.sprite = SpriteOf(100, 100);
            b.in.fillMethod = method;
            b.in.fillAmount = 0.001f;
            b.SetRect({0, 0, 100, 100}, {0, 0});
            IM::GenerateFilledSprite(b.in, b.Out(), false);
            EXPECT_FALSE(b.Read().positions.empty()) << "0.001 is drawn";
        }
        // A full amount must ignore direction and origin: all eight combinations give the one
        // uncut quad, for radial methods too, instead of one quad per half or quarter.
        for (bool clockwise : {true, false})
            for (int32_t origin = 0; origin < 4; ++origin)
            {
                MeshBuilder b;
                b.in.sprite = SpriteOf(100, 100);
                b.in.fillMethod = method;
                b.in.fillAmount = 1;
                b.in.fillClockwise = clockwise;
                b.in.fillOrigin = origin;
                b.SetRect({-50, 0, 100, 100}, {0.5f, 0});
                IM::GenerateFilledSprite(b.in, b.Out(), false);
                const Mesh m = b.Read();
                ASSERT_EQ(4u, m.positions.size());
                ExpectQuad(m, 0, {-50, 0}, {50, 100}, {0, 0}, {1, 1});
            }
    }
}

// Amount 0.3 times four quarters is 1.2, so the first quarter swept is whole and the second gets
// 0.2 of its 90 degrees. Quarters the sweep does not reach add no quad.
TEST_F(UIImageMesh, FilledRadial360AtThreeTenthsDrawsAFullQuarterAndAFifthOfTheNext)
{
    // A 100 x 100 image from (0, 0): clockwise from pointing down, 0.3 of the turn covers the
    // bottom-left quarter (0.25) and 0.2 of the top-left one: from pointing left, 18 degrees up.
    MeshBuilder b;
    b.in.sprite = SpriteOf(100, 100);
    b.in.fillMethod = IM::kFillRadial360;
    b.in.fillAmount = 0.3f;
    b.SetRect({0, 0, 100, 100}, {0, 0});
    IM::GenerateFilledSprite(b.in, b.Out(), false);
    const Mesh m = b.Read();
    ASSERT_EQ(8u, m.positions.size());
    ExpectQuad(m, 0, {0, 0}, {50, 50}, {0, 0}, {0.5f, 0.5f});
    // The top-left quarter cut to the triangle centre, left middle, and the left edge 18 degrees up.
    const float rise = 50.0f * std::tan(0.2f * 1.5707963705f);
    // The cut quarter is a triangle but still takes four vertices: the second and third fall on
    // the same point, so the usual six indices apply and one triangle has no area. The rise is 50
    // x tan(18 degrees), about 16.2.
    const Vector2 expected[4] = {{0, 50}, {0, 50 + rise}, {0, 50 + rise}, {50, 50}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, m.positions[4 + i].x, 1e-3f) << i;
        EXPECT_NEAR(expected[i].y, m.positions[4 + i].y, 1e-3f) << i;
        // The sprite covers UVs 0..1 over 100 units, so a cut corner's UV must be its position
        // divided by 100; otherwise the picture would shift inside the cut quarter.
        EXPECT_NEAR(expected[i].x / 100.0f, m.uvs[4 + i].x, 1e-5f) << i;
        EXPECT_NEAR(expected[i].y / 100.0f, m.uvs[4 + i].y, 1e-5f) << i;
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), m.indices);

    b.in.fillClockwise = false;
    // Same builder, second call: eight vertices and not sixteen confirm that the first mesh was
    // replaced.
    IM::GenerateFilledSprite(b.in, b.Out(), false);
    const Mesh ccw = b.Read();
    ASSERT_EQ(8u, ccw.positions.size());
    // From pointing down the other way: the top-right quarter cut to 18 degrees up from pointing
    // right, then the bottom-right quarter whole.
    const Vector2 cut[4] = {{50, 50}, {100, 50 + rise}, {100, 50 + rise}, {100, 50}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(cut[i].x, ccw.positions[i].x, 1e-3f) << i;
        EXPECT_NEAR(cut[i].y, ccw.positions[i].y, 1e-3f) << i;
    }
    ExpectQuad(ccw, 1, {50, 0}, {100, 50}, {0.5f, 0}, {1, 0.5f});
}

TEST_F(UIImageMesh, FilledRadial90NearlyFullIsUncutOnlyWhereTheDirectionFlagEndsFalse)
{
    struct Case
    {
        const char* name;
        bool clockwise;
        int32_t origin;
        float amount;
        bool uncut;
    };
    // The direction flag flips for origin 1 and stays as it is for origin 0. So clockwise from
    // origin 1 ends false and skips the cut, while clockwise from origin 0 ends true and is cut
    // even at 0.9995.
    const Case cases[] = {
        {"counter-clockwise from the bottom-left", false, 0, 0.9995f, true},
        {"clockwise from the top-left", true, 1, 0.9995f, true},
        {"clockwise from the bottom-left", true, 0, 0.9995f, false},
        // Uncut only above 0.999.
        {"counter-clockwise at 0.999, the limit", false, 0, 0.999f, false},
        {"counter-clockwise just above 0.999", false, 0, std::nextafter(0.999f, 1.0f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.in.sprite = SpriteOf(100, 100);
        b.in.fillMethod = IM::kFillRadial90;
        b.in.fillAmount = c.amount;
        b.in.fillClockwise = c.clockwise;
        b.in.fillOrigin = c.origin;
        b.SetRect({0, 0, 100, 100}, {0, 0});
        IM::GenerateFilledSprite(b.in, b.Out(), false);
        const Mesh m = b.Read();
        ASSERT_EQ(4u, m.positions.size());
        // Cut and uncut results both have four vertices, so only the positions tell them apart. At
        // 0.9995 the sweep stops 0.045 degrees short, which moves a corner by about 0.08 of 100
        // units; exact comparison is possible because an uncut quad keeps the rect's own corners.
        bool whole = true;
        const Vector2 full[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
        for (int i = 0; i < 4; ++i)
            whole = whole && m.positions[i].x == full[i].x && m.positions[i].y == full[i].y;
        EXPECT_EQ(c.uncut, whole);
    }
}

TEST_F(UIImageMesh, FilledRadial180DrawsAWholeHalfAndCutsTheOther)
{
    // Clockwise from the bottom middle, three quarters: the left half whole, half of the right.
    MeshBuilder b;
    b.in.sprite = SpriteOf(100, 100);
    b.in.fillMethod = IM::kFillRadial180;
    // 0.75 of two halves is 1.5: the first half gets its full share and the second 0.5. Origin 0,
    // the bottom, and the clockwise direction are the builder's defaults.
    b.in.fillAmount = 0.75f;
    b.SetRect({0, 0, 100, 100}, {0, 0});
    IM::GenerateFilledSprite(b.in, b.Out(), false);
    const Mesh m = b.Read();
    ASSERT_EQ(8u, m.positions.size());
    ExpectQuad(m, 0, {0, 0}, {50, 100}, {0, 0}, {0.5f, 1});
    // Half of the right half's sweep from its bottom-left corner (the bottom middle): 45 degrees,
    // which the cut reaches at the half's top-right corner.
    float maxX = 0, maxY = 0, minX = 100;
    // Vertices 4 to 7 are the second quad. Only its extent is checked, not the order of its
    // corners: it starts at the middle line and reaches the right and top edges.
    for (int i = 4; i < 8; ++i)
    {
        maxX = std::max(maxX, m.positions[i].x);
        minX = std::min(minX, m.positions[i].x);
        maxY = std::max(maxY, m.positions[i].y);
    }
    EXPECT_NEAR(50.0f, minX, 1e-3f);
    EXPECT_NEAR(100.0f, maxX, 1e-3f);
    EXPECT_NEAR(100.0f, maxY, 1e-3f);
}

// Compares each unusual origin with its counterpart in 0..3, on two builders that differ in
// nothing but the origin.
TEST_F(UIImageMesh, FillOriginsOutsideZeroToThreeActAsTheirCornerModuloFour)
{
    for (int32_t method : {IM::kFillRadial90, IM::kFillRadial180, IM::kFillRadial360})
        for (int32_t origin : {-1, 5, 7, -6})
        {
            SCOPED_TRACE("method " + std::to_string(method) + " origin " + std::to_string(origin));
            MeshBuilder odd, plain;
            for (MeshBuilder* b : {&odd, &plain})
            {
                b->in.sprite = SpriteOf(100, 100);
                b->in.fillMethod = method;
                b->in.fillAmount = 0.3f;
                b->SetRect({0, 0, 100, 100}, {0, 0});
            }
            odd.in.fillOrigin = origin;
            // The remainder of a negative number is negative in C++, hence the added 4: -1 gives
            // -1 + 4 = 3 and -6 gives -2 + 4 = 2, while 5 and 7 give 1 and 3.
            plain.in.fillOrigin = ((origin % 4) + 4) % 4;
            IM::GenerateFilledSprite(odd.in, odd.Out(), false);
            IM::GenerateFilledSprite(plain.in, plain.Out(), false);
            const Mesh a = odd.Read(), e = plain.Read();
            ASSERT_EQ(e.positions.size(), a.positions.size());
            // Two empty meshes would agree in everything, so the comparison counts only if
            // something was drawn.
            ASSERT_FALSE(a.positions.empty());
            // Radial 180 reads the origin itself for which halves to take; its cut corner and the
            // other methods only through the corner.
            if (method == IM::kFillRadial180)
                continue;
            for (size_t i = 0; i < a.positions.size(); ++i)
            {
                EXPECT_FLOAT_EQ(e.positions[i].x, a.positions[i].x);
                EXPECT_FLOAT_EQ(e.positions[i].y, a.positions[i].y);
            }
        }
}

// Goes the opposite way to the mesh tests: a point inside the rect is turned back into a sprite
// pixel, following how each image type lays out the sprite, and then into a texture coordinate.
TEST_F(UIImageMesh, HitPointsMapThroughTheStretchTheSlicesOrTheTilesToSpritePixels)
{
    struct Case
    {
        const char* name;
        int32_t type;
        Vector2 spriteSize;
        Vector4 border;
        Rect rect;
        Vector2 local;
        Vector2 expected;
    };
    // Stretched types scale the point and ignore borders: 20 of 200 units is pixel 10 of 100.
    // Sliced borders count from their own edge: 295 is 5 from the right, so pixel 95. The sliced
    // middle scales 280 units onto 80 pixels: 10 + 140 x 80 / 280 = 50. The tiled middle wraps:
    // 110 - 10 = 100 leaves 20 after one tile of 80, so pixel 30, and 170 lands exactly on a tile
    // start, so pixel 10.
    const Case cases[] = {
        {"simple stretches", IM::kTypeSimple, {100, 50}, {}, {0, 0, 200, 100}, {100, 50}, {50, 25}},
        {"filled stretches", IM::kTypeFilled, {100, 50}, {10, 10, 10, 10}, {0, 0, 200, 100}, {20, 10}, {10, 5}},
        {"sliced, in the left and bottom borders", IM::kTypeSliced, {100, 100}, {10, 10, 10, 10}, {0, 0, 300, 300}, {5, 10}, {5, 10}},
        {"sliced, in the right and top borders", IM::kTypeSliced, {100, 100}, {10, 10, 10, 10}, {0, 0, 300, 300}, {295, 290}, {95, 90}},
        {"sliced, the middle stretches", IM::kTypeSliced, {100, 100}, {10, 10, 10, 10}, {0, 0, 300, 300}, {150, 80}, {50, 30}},
        {"tiled, the middle repeats", IM::kTypeTiled, {100, 100}, {10, 10, 10, 10}, {0, 0, 300, 300}, {110, 170}, {30, 10}},
        {"tiled, an empty band maps to its start", IM::kTypeTiled, {20, 20}, {10, 10, 10, 10}, {0, 0, 300, 300}, {150, 150}, {10, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder b;
        b.in.sprite = SpriteOf(c.spriteSize.x, c.spriteSize.y, c.border);
        b.SetRect(c.rect, {0, 0});
        const Vector2 p = IM::MapCoordinate(b.in, c.type, c.local, c.rect);
        EXPECT_FLOAT_EQ(c.expected.x, p.x);
        EXPECT_FLOAT_EQ(c.expected.y, p.y);
    }
    // Texture coordinates inside the sprite's texture rectangle (10, 20, 100, 50) of a 200 x 100
    // texture; outside points read the nearest edge, not-a-number the corner.
    const Rect tr{10, 20, 100, 50};
    // The pixel is offset by the texture rectangle and divided by the texture size: (10 + 50) /
    // 200 = 0.3 and (20 + 25) / 100 = 0.45.
    Vector2 uv = IM::HitTextureCoordinate({50, 25}, tr, 200, 100);
    EXPECT_FLOAT_EQ(0.3f, uv.x);
    EXPECT_FLOAT_EQ(0.45f, uv.y);
    // Each axis is limited to the rectangle: -5 becomes 0, giving 10 / 200, and 80 becomes 50,
    // giving 70 / 100.
    uv = IM::HitTextureCoordinate({-5, 80}, tr, 200, 100);
    EXPECT_FLOAT_EQ(0.05f, uv.x);
    EXPECT_FLOAT_EQ(0.7f, uv.y);
    // Not-a-number on one axis counts as 0 on that axis only; y still maps normally, (20 + 10) /
    // 100 = 0.3.
    uv = IM::HitTextureCoordinate({kNaN, 10}, tr, 200, 100);
    EXPECT_FLOAT_EQ(0.05f, uv.x);
    EXPECT_FLOAT_EQ(0.3f, uv.y);
}

// Needs no fixture, since the conversion works on plain values without a vertex helper.
TEST(UIImageMeshColour, VertexColourClampsEachChannelAndTruncates)
{
    // 0.5 x 255 = 127.5 is cut to 127, not rounded to 128. Values outside 0..1 go to the nearer
    // end, and not-a-number becomes 0.
    const ZolvaEngine::Color32 c = IM::ToColor32({0.5f, 1.5f, -0.25f, kNaN});
    EXPECT_EQ(127, c.r);
    EXPECT_EQ(255, c.g);
    EXPECT_EQ(0, c.b);
    EXPECT_EQ(0, c.a);
    // Values next to a step: 0.999 gives 254.7 and so 254, 0.0039 gives 0.99 and so 0, while 1 /
    // 255 must reach 1 and not fall just short through float rounding.
    const ZolvaEngine::Color32 d = IM::ToColor32({1.0f, 0.999f, 0.0039f, 1.0f / 255.0f});
    EXPECT_EQ(255, d.r);
    EXPECT_EQ(254, d.g);
    EXPECT_EQ(0, d.b);
    EXPECT_EQ(1, d.a);
}
}
