// Collider outlines of nine-sliced and tiled sprites: segment and line crossings, the cells of the
// new size, pieces of a stretched outline, tiles clipped and fitted, and bad sizes. Each expected
// value is worked out by hand in the test from the layout rules. Own process: the job system.

#include "Runtime/2D/SpritePhysicsShapeTiling.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    class SpriteTiling : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { CreateJobSystem(); }
        static void TearDownTestSuite() { DestroyJobSystem(); }
    };

    SpriteTilingProperty Property(Vector4f border, Vector2f oldSize, Vector2f newSize, int drawMode)
    {
        SpriteTilingProperty p;
        p.border = border;
        p.pivot = Vector2f(0.5f, 0.5f);
        p.oldSize = oldSize;
        p.newSize = newSize;
        p.drawMode = drawMode;
        return p;
    }

    Polygon2D Square(float half)
    {
        Polygon2D polygon(kMemTempAlloc);
        const Vector2f points[4] = { Vector2f(-half, -half), Vector2f(half, -half), Vector2f(half, half), Vector2f(-half, half) };
        polygon.SetPath(0, points, 4);
        return polygon;
    }

    Polygon2D Tile(const SpriteTilingProperty& p, const Polygon2D& source)
    {
        Polygon2D result;  // filled on a worker thread: not the caller's temporary memory
        JobFence fence;
        GenerateTiledPhysicsShape(fence, p, 3, source, result, 0.0025f);
        SyncFence(fence);
        return result;
    }

    struct Box { float xMin, yMin, xMax, yMax; };
    Box BoundsOf(const Polygon2D::TPath& path)
    {
        Box b { 1e30f, 1e30f, -1e30f, -1e30f };
        for (const Vector2f& p : path)
        {
            b.xMin = std::min(b.xMin, p.x);
            b.yMin = std::min(b.yMin, p.y);
            b.xMax = std::max(b.xMax, p.x);
            b.yMax = std::max(b.yMax, p.y);
        }
        return b;
    }
}

TEST_F(SpriteTiling, SegmentAgainstLineTable)
{
    struct Case { Vector2f a, b, c, d; bool meets; Vector2f at; };
    const Case cases[] = {
        { Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, -5), Vector2f(1, 5), true, Vector2f(1, 0) },
        { Vector2f(0, 0), Vector2f(2, 2), Vector2f(0, 1), Vector2f(7, 1), true, Vector2f(1, 1) },     // the line is infinite
        { Vector2f(0, 0), Vector2f(2, 0), Vector2f(3, -1), Vector2f(3, 1), false, Vector2f(0, 0) },  // beyond the segment
        { Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 1), Vector2f(5, 1), false, Vector2f(0, 0) },   // parallel
        { Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, -1), Vector2f(2, 1), true, Vector2f(2, 0) },   // at the end point
    };
    for (const Case& c : cases)
    {
        Vector2f at(-9, -9);
        EXPECT_EQ(c.meets, IntersectSegmentWithLine(c.a, c.b, c.c, c.d, at));
        if (c.meets)
        {
            EXPECT_NEAR(c.at.x, at.x, 1e-6f);
            EXPECT_NEAR(c.at.y, at.y, 1e-6f);
        }
    }
}

TEST_F(SpriteTiling, CellsTable)
{
    struct Expected { int region; Vector2f position, size; };
    struct Case { SpriteTilingProperty p; std::vector<Expected> cells; };
    const Case cases[] = {
        // 4 x 4 with borders 1, drawn 8 x 6: origin (-4, -3); columns 1, 6, 1; rows 1, 4, 1.
        { Property(Vector4f(1, 1, 1, 1), Vector2f(4, 4), Vector2f(8, 6), 1),
          { { 0, Vector2f(-4, -3), Vector2f(1, 1) }, { 1, Vector2f(-3, -3), Vector2f(6, 1) }, { 2, Vector2f(3, -3), Vector2f(1, 1) },
            { 3, Vector2f(-4, -2), Vector2f(1, 4) }, { 4, Vector2f(-3, -2), Vector2f(6, 4) }, { 5, Vector2f(3, -2), Vector2f(1, 4) },
            { 6, Vector2f(-4, 2), Vector2f(1, 1) }, { 7, Vector2f(-3, 2), Vector2f(6, 1) }, { 8, Vector2f(3, 2), Vector2f(1, 1) } } },
        // No right or top border: no cells in that column or row.
        { Property(Vector4f(1, 1, 0, 0), Vector2f(4, 4), Vector2f(8, 6), 1),
          { { 0, Vector2f(-4, -3), Vector2f(1, 1) }, { 1, Vector2f(-3, -3), Vector2f(7, 1) }, { 3, Vector2f(-4, -2), Vector2f(1, 5) },
            { 4, Vector2f(-3, -2), Vector2f(7, 5) } } },
        // Borders 2 + 2 on a 2 x 2 drawing: corners shrink by 0.5, the middle has no room.
        { Property(Vector4f(2, 2, 2, 2), Vector2f(6, 6), Vector2f(2, 2), 1),
          { { 0, Vector2f(-1, -1), Vector2f(1, 1) }, { 2, Vector2f(0, -1), Vector2f(1, 1) }, { 6, Vector2f(-1, 0), Vector2f(1, 1) },
            { 8, Vector2f(0, 0), Vector2f(1, 1) } } },
        // A negative width lays the cells out from origin + newSize with positive widths.
        { Property(Vector4f(0, 0, 0, 0), Vector2f(4, 4), Vector2f(-8, 6), 0), { { 4, Vector2f(-4, -3), Vector2f(8, 6) } } },
        // Nothing to draw: no cells.
        { Property(Vector4f(0, 0, 0, 0), Vector2f(0, 4), Vector2f(8, 6), 0), {} },
    };
    for (const Case& c : cases)
    {
        TilingCell cells[kTilingRegionCount];
        const int count = ComputeTilingCells(c.p, cells);
        ASSERT_EQ((int)c.cells.size(), count);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(c.cells[i].region, cells[i].region) << i;
            EXPECT_FLOAT_EQ(c.cells[i].position.x, cells[i].newPosition.x) << i;
            EXPECT_FLOAT_EQ(c.cells[i].position.y, cells[i].newPosition.y) << i;
            EXPECT_FLOAT_EQ(c.cells[i].size.x, cells[i].newSize.x) << i;
            EXPECT_FLOAT_EQ(c.cells[i].size.y, cells[i].newSize.y) << i;
        }
    }
}

TEST_F(SpriteTiling, SlicedAtItsOwnSizeGivesTheRegionPiecesInPlace)
{
    // The outline is the 4 x 4 rectangle itself with borders 1. Every border crossing is clamped
    // into the six regions beside its line, so each region's piece is its own rectangle of the
    // grid (lines at -2, -1, 1, 2), and stretching to the same size maps every point to itself.
    const Polygon2D result = Tile(Property(Vector4f(1, 1, 1, 1), Vector2f(4, 4), Vector2f(4, 4), 1), Square(2));
    ASSERT_EQ(9, result.GetPathCount());
    const float lines[4] = { -2, -1, 1, 2 };
    for (int region = 0; region < 9; ++region)
    {
        const Polygon2D::TPath& piece = result.GetPath(region);
        EXPECT_EQ(4u, piece.size()) << region;
        const Box b = BoundsOf(piece);
        EXPECT_NEAR(lines[region % 3], b.xMin, 1e-5f) << region;
        EXPECT_NEAR(lines[region % 3 + 1], b.xMax, 1e-5f) << region;
        EXPECT_NEAR(lines[region / 3], b.yMin, 1e-5f) << region;
        EXPECT_NEAR(lines[region / 3 + 1], b.yMax, 1e-5f) << region;
        // A closed rectangle: the shoelace area is the box's.
        double area = 0;
        for (size_t i = 0; i < piece.size(); ++i)
        {
            const Vector2f &p = piece[i], &q = piece[(i + 1) % piece.size()];
            area += (double)p.x * q.y - (double)q.x * p.y;
        }
        EXPECT_NEAR((b.xMax - b.xMin) * (b.yMax - b.yMin), std::fabs(area) / 2, 1e-4) << region;
    }

    // Stretched to 8 x 6: corners keep their size, the middle column grows to 6 and the middle row to 4.
    const Polygon2D stretched = Tile(Property(Vector4f(1, 1, 1, 1), Vector2f(4, 4), Vector2f(8, 6), 1), Square(2));
    ASSERT_EQ(9, stretched.GetPathCount());
    const Box middle = BoundsOf(stretched.GetPath(4));
    EXPECT_NEAR(-3.0f, middle.xMin, 1e-5f);
    EXPECT_NEAR(3.0f, middle.xMax, 1e-5f);
    EXPECT_NEAR(-2.0f, middle.yMin, 1e-5f);
    EXPECT_NEAR(2.0f, middle.yMax, 1e-5f);
    const Box topRight = BoundsOf(stretched.GetPath(8));
    EXPECT_NEAR(3.0f, topRight.xMin, 1e-5f);
    EXPECT_NEAR(4.0f, topRight.xMax, 1e-5f);
    EXPECT_NEAR(3.0f, topRight.yMax, 1e-5f);

    // An outline inside the middle region only: one piece, that region's.
    const Polygon2D inner = Tile(Property(Vector4f(1, 1, 1, 1), Vector2f(4, 4), Vector2f(4, 4), 1), Square(0.5f));
    ASSERT_EQ(1, inner.GetPathCount());
    EXPECT_NEAR(0.5f, BoundsOf(inner.GetPath(0)).xMax, 1e-5f);
}

TEST_F(SpriteTiling, TilesRepeatClipOrStretch)
{
    // One cell (no borders) of old size 4 x 4 drawn 10 x 4, holding the square (-1, -1)-(1, 1).
    struct Case { bool adaptive; float threshold; std::vector<Box> pieces; };
    const Case cases[] = {
        // 2.5 tiles: two whole tiles, then half a tile that clips the square at its middle.
        { false, 0, { { -4, -1, -2, 1 }, { 0, -1, 2, 1 }, { 4, -1, 5, 1 } } },
        // 4 x 0.2 >= 0.5: two tiles stretched to 5 (scale 1.25).
        { true, 0.2f, { { -3.75f, -1, -1.25f, 1 }, { 1.25f, -1, 3.75f, 1 } } },
        // 4 x 0.1 < 0.5: three tiles of 10 / 3.
        { true, 0.1f, { { -5 + 5.0f / 3 - 5.0f / 6, -1, -5 + 5.0f / 3 + 5.0f / 6, 1 }, { -5.0f / 6, -1, 5.0f / 6, 1 },
                        { 5 - 5.0f / 3 - 5.0f / 6, -1, 5 - 5.0f / 3 + 5.0f / 6, 1 } } },
    };
    for (const Case& c : cases)
    {
        SpriteTilingProperty p = Property(Vector4f(0, 0, 0, 0), Vector2f(4, 4), Vector2f(10, 4), 2);
        p.adaptiveTiling = c.adaptive;
        p.adaptiveTilingThreshold = c.threshold;
        const Polygon2D result = Tile(p, Square(1));
        ASSERT_EQ((int)c.pieces.size(), result.GetPathCount()) << c.threshold;
        for (int i = 0; i < result.GetPathCount(); ++i)
        {
            const Box b = BoundsOf(result.GetPath(i));
            EXPECT_NEAR(c.pieces[i].xMin, b.xMin, 1e-4f) << c.threshold << " piece " << i;
            EXPECT_NEAR(c.pieces[i].xMax, b.xMax, 1e-4f) << c.threshold << " piece " << i;
            EXPECT_NEAR(c.pieces[i].yMin, b.yMin, 1e-4f) << c.threshold << " piece " << i;
            EXPECT_NEAR(c.pieces[i].yMax, b.yMax, 1e-4f) << c.threshold << " piece " << i;
        }
    }
}

TEST_F(SpriteTiling, BadSizesAndPointsNeverHang)
{
    // A tile so small that the count explodes: capped, with a warning.
    {
        LogCapture log;
        SpriteTilingProperty p = Property(Vector4f(0, 0, 0, 0), Vector2f(0.001f, 4), Vector2f(100, 4), 2);
        Polygon2D thin(kMemTempAlloc);
        const Vector2f points[4] = { Vector2f(-0.0004f, -1), Vector2f(0.0004f, -1), Vector2f(0.0004f, 1), Vector2f(-0.0004f, 1) };
        thin.SetPath(0, points, 4);
        const Polygon2D result = Tile(p, thin);
        EXPECT_LE(result.GetPathCount(), (int)kMaxTilesPerAxis);
        EXPECT_GE(log.Count(kLogTypeWarning), 1u);
    }
    // Zero, NaN and infinite sizes, NaN points and tiny paths: no cells or no pieces, no hang.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const SpriteTilingProperty bad[] = {
        Property(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(8, 8), 2),
        Property(Vector4f(0, 0, 0, 0), Vector2f(4, 4), Vector2f(nan, 8), 2),
        Property(Vector4f(nan, 0, 0, 0), Vector2f(4, 4), Vector2f(8, 8), 1),
        Property(Vector4f(0, 0, 0, 0), Vector2f(4, 4), Vector2f(inf, 4), 2),
    };
    for (const SpriteTilingProperty& p : bad)
    {
        LogCapture log;
        const Polygon2D result = Tile(p, Square(1));
        for (int i = 0; i < result.GetPathCount(); ++i)
            EXPECT_GE(result.GetPath(i).size(), 3u);
    }
    Polygon2D odd(kMemTempAlloc);
    const Vector2f points[3] = { Vector2f(nan, 0), Vector2f(1, inf), Vector2f(0, 0) };
    odd.SetPath(0, points, 3);
    odd.SetPathCount(3);
    const Vector2f one[1] = { Vector2f(0, 0) };
    odd.SetPath(1, one, 1);
    const Polygon2D result = Tile(Property(Vector4f(1, 1, 1, 1), Vector2f(4, 4), Vector2f(8, 8), 1), odd);
    for (int i = 0; i < result.GetPathCount(); ++i)
        EXPECT_GE(result.GetPath(i).size(), 3u);
}
