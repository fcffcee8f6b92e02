// Outlines traced from in-memory RGBA pixels: traced areas of the small cases worked out by hand,
// orientation of outer outlines and holes, islands in holes, meshes that cover every opaque pixel,
// collinear point removal and bad input.

#include "Runtime/2D/OutlineGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    struct Image
    {
        int w, h;
        std::vector<uint8_t> rgba;
        Image(int w_, int h_) : w(w_), h(h_), rgba((size_t)w_ * h_ * 4, 0) {}
        void Fill(int x0, int y0, int x1, int y1, uint8_t alpha)
        {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    rgba[((size_t)y * w + x) * 4 + 0] = 200; // colour bytes are never read
                    rgba[((size_t)y * w + x) * 4 + 3] = alpha;
                }
        }
        bool Opaque(int x, int y) const { return rgba[((size_t)y * w + x) * 4 + 3] > 0; }
    };

    double SignedArea(const dynamic_array<OutlinePoint>& pts)
    {
        double a = 0;
        for (size_t i = 0; i < pts.size(); ++i)
        {
            const OutlinePoint& p = pts[i];
            const OutlinePoint& q = pts[(i + 1) % pts.size()];
            a += (double)p.x * q.y - (double)p.y * q.x;
        }
        return a / 2;
    }

    double MeshArea(const dynamic_array<Vector2f>& v, const dynamic_array<uint16_t>& idx)
    {
        double a = 0;
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
        {
            const Vector2f& p = v[idx[i]];
            const Vector2f& q = v[idx[i + 1]];
            const Vector2f& r = v[idx[i + 2]];
            a += std::fabs((double)(q.x - p.x) * (r.y - p.y) - (double)(r.x - p.x) * (q.y - p.y)) / 2;
        }
        return a;
    }

    bool MeshCovers(const dynamic_array<Vector2f>& v, const dynamic_array<uint16_t>& idx, double x, double y)
    {
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
        {
            const Vector2f* t[3] = {&v[idx[i]], &v[idx[i + 1]], &v[idx[i + 2]]};
            double d[3];
            for (int k = 0; k < 3; ++k)
            {
                const Vector2f& a = *t[k];
                const Vector2f& b = *t[(k + 1) % 3];
                d[k] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            }
            if ((d[0] >= -1e-6 && d[1] >= -1e-6 && d[2] >= -1e-6) || (d[0] <= 1e-6 && d[1] <= 1e-6 && d[2] <= 1e-6))
                return true;
        }
        return false;
    }
}

TEST(OutlineGenerator, TracedAreasOfSmallBlocks)
{
    struct Case
    {
        const char* name;
        int w, h;
        int x0, y0, x1, y1;
        int shapes;
        float area;
    };
    const Case cases[] = {
        {"one pixel block", 1, 1, 0, 0, 1, 1, 0, 0},
        {"2x2 block", 2, 2, 0, 0, 2, 2, 1, 4},
        // One pixel dilated by 1 inside 5x5: a plus of 5 pixels, an octagon of area 7.
        {"one pixel in 5x5", 5, 5, 2, 2, 3, 3, 1, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Image img(c.w, c.h);
        img.Fill(c.x0, c.y0, c.x1, c.y1, 255);
        OutlineGenerator gen;
        gen.Generate(img.rgba.data(), c.w, c.h, 0, true, 1, 0.0f, 0.0f);
        ASSERT_EQ((size_t)c.shapes, gen.GetShapes().size());
        if (c.shapes == 0)
        {
            OutlineRect rect{5, 6, 7, 8};
            EXPECT_FALSE(gen.GetBounds(rect));
            EXPECT_EQ(5, rect.x);
            dynamic_array<Vector2f> vertices;
            vertices.push_back(Vector2f(9, 9));
            dynamic_array<uint16_t> indices;
            EXPECT_FALSE(gen.Triangulate(vertices, indices, false));
            EXPECT_EQ(1u, vertices.size());
            continue;
        }
        const OutlineShape& s = gen.GetShapes()[0];
        EXPECT_EQ('+', s.kind);
        EXPECT_FLOAT_EQ(c.area, s.area);
        EXPECT_GT(SignedArea(s.points), 0.0);
    }
}

TEST(OutlineGenerator, AlphaToleranceAndBadInputGiveNoShapes)
{
    Image img(8, 8);
    img.Fill(0, 0, 8, 8, 255);
    OutlineGenerator gen;
    gen.Generate(img.rgba.data(), 8, 8, 255, true, 1, 0.0f, 1.0f);
    EXPECT_TRUE(gen.GetShapes().empty());
    gen.Generate(img.rgba.data(), 8, 8, 254, true, 1, 0.0f, 1.0f);
    EXPECT_EQ(1u, gen.GetShapes().size());
    Image clear(8, 8);
    clear.Fill(0, 0, 8, 8, 0);
    gen.Generate(clear.rgba.data(), 8, 8, 0, true, 1, 0.0f, 1.0f);
    EXPECT_TRUE(gen.GetShapes().empty());
    gen.Generate(nullptr, 8, 8, 0, true, 1, 0.0f, 1.0f);
    EXPECT_TRUE(gen.GetShapes().empty());
    gen.Generate(img.rgba.data(), 0, -3, 0, true, 1, 0.0f, 1.0f);
    EXPECT_TRUE(gen.GetShapes().empty());
    // Non-finite amounts do not reach the geometry.
    gen.Generate(img.rgba.data(), 8, 8, 0, true, 1, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    ASSERT_EQ(1u, gen.GetShapes().size());
    for (const OutlinePoint& p : gen.GetShapes()[0].points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(OutlineGenerator, FrameHolesAndIslandsKeepTheirOrientation)
{
    // A 6x6 hole shrinks by the dilation to 4x4 pixels: a hole outline of traced area 4.
    // A 5x5 hole shrinks to 3x3: area 1, dropped.
    struct Case { int hole; int holes; };
    for (Case c : {Case{6, 1}, Case{5, 0}})
    {
        SCOPED_TRACE(c.hole);
        Image img(20, 20);
        img.Fill(0, 0, 20, 20, 255);
        img.Fill(7, 7, 7 + c.hole, 7 + c.hole, 0);
        OutlineGenerator gen;
        // No outline offset: pushed along its normals a 2x2 hole would close to a point.
        gen.Generate(img.rgba.data(), 20, 20, 0, true, 1, 0.0f, 0.0f);
        int holes = 0;
        for (const OutlineShape& s : gen.GetShapes())
        {
            if (s.kind != '-')
                continue;
            ++holes;
            EXPECT_FLOAT_EQ(4.0f, s.area);
            EXPECT_LT(SignedArea(s.points), 0.0);
        }
        EXPECT_EQ(c.holes, holes);
    }

    // An island inside a hole is found again as an outer outline; without hole detection the
    // hole goes but the island stays.
    Image img(40, 40);
    img.Fill(0, 0, 40, 40, 255);
    img.Fill(8, 8, 32, 32, 0);
    img.Fill(16, 16, 24, 24, 255);
    for (bool holeDetection : {true, false})
    {
        OutlineGenerator gen;
        gen.Generate(img.rgba.data(), 40, 40, 0, holeDetection, 1, 0.0f, 1.0f);
        int outer = 0, holes = 0;
        for (const OutlineShape& s : gen.GetShapes())
        {
            if (s.kind == '+')
            {
                ++outer;
                EXPECT_GT(SignedArea(s.points), 0.0);
            }
            else
            {
                ++holes;
                EXPECT_LT(SignedArea(s.points), 0.0);
            }
        }
        EXPECT_EQ(2, outer);
        EXPECT_EQ(holeDetection ? 1 : 0, holes);
    }
}

TEST(OutlineGenerator, TightMeshCoversEveryOpaquePixelAndLittleElse)
{
    // A disc and a ring (a disc with a hole), traced at full detail and at half detail.
    Image img(64, 64);
    int opaque = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            double d = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
            if (d < 26 && d > 10)
            {
                img.Fill(x, y, x + 1, y + 1, 255);
                ++opaque;
            }
        }
    for (float simplification : {0.0f, 0.5f})
    {
        SCOPED_TRACE(simplification);
        OutlineGenerator gen;
        gen.Generate(img.rgba.data(), 64, 64, 0, true, 1, simplification, 1.0f);
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        ASSERT_TRUE(gen.Triangulate(vertices, indices, false));
        ASSERT_EQ(0u, indices.size() % 3);
        for (uint16_t i : indices)
            ASSERT_LT(i, vertices.size());
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                if (img.Opaque(x, y))
                {
                    EXPECT_TRUE(MeshCovers(vertices, indices, x + 0.5, y + 0.5)) << x << "," << y;
                }
            }
        // The centre of the ring stays open.
        EXPECT_FALSE(MeshCovers(vertices, indices, 32, 32));
        double area = MeshArea(vertices, indices);
        EXPECT_GE(area, opaque);
        // Dilation and offset add about two pixels around each rim (perimeter about 226).
        EXPECT_LE(area, opaque + 2.5 * 226 + 100);

        OutlineList outlines;
        gen.GetOutlines(outlines);
        EXPECT_EQ(gen.GetShapes().size(), outlines.size());
        OutlineRect bounds;
        ASSERT_TRUE(gen.GetBounds(bounds));
        EXPECT_GE(bounds.x, 0);
        EXPECT_LE(bounds.x + bounds.width, 64);
    }
}

TEST(OutlineGenerator, SimplificationRemovesVerticesWithoutCuttingIn)
{
    Image img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (std::hypot(x + 0.5 - 32, y + 0.5 - 32) < 24)
                img.Fill(x, y, x + 1, y + 1, 255);
    OutlineGenerator full, coarse;
    full.Generate(img.rgba.data(), 64, 64, 0, true, 1, 0.0f, 1.0f);
    coarse.Generate(img.rgba.data(), 64, 64, 0, true, 1, 1.0f, 1.0f);
    ASSERT_EQ(1u, full.GetShapes().size());
    ASSERT_EQ(1u, coarse.GetShapes().size());
    // Full detail removes exactly one vertex of the unsimplified outline.
    EXPECT_EQ(full.GetShapes()[0].unsimplifiedPoints.size() - 1, full.GetShapes()[0].points.size());
    EXPECT_LT(coarse.GetShapes()[0].points.size(), full.GetShapes()[0].points.size());
    // Whole pixels after simplification.
    for (const OutlinePoint& p : coarse.GetShapes()[0].points)
    {
        EXPECT_EQ(std::floor(p.x), p.x);
        EXPECT_EQ(std::floor(p.y), p.y);
    }
}

TEST(OutlineGenerator, RemoveCollinearPointsTable)
{
    struct Case
    {
        std::vector<float> in;
        std::vector<float> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{1, 1}, {1, 1}},
        {{0, 0, 1, 0}, {0, 0, 1, 0}},
        {{0, 0, 1, 0, 2, 0, 2, 2, 0, 2}, {0, 0, 2, 0, 2, 2, 0, 2}},
        {{0, 0, 1, 0, 2, 0, 3, 0, 3, 3}, {0, 0, 3, 0, 3, 3}},
        // The first point sits on the segment from the last to the second.
        {{1, 0, 2, 0, 2, 2, 0, 2, 0, 0}, {2, 0, 2, 2, 0, 2, 0, 0}},
        // The last point sits between the one before it and the first.
        {{0, 0, 2, 0, 2, 2, 0, 2, 0, 1}, {0, 0, 2, 0, 2, 2, 0, 2}},
        {{0, 0, 1, 0.00005f, 2, 0, 2, 2}, {0, 0, 2, 0, 2, 2}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Vector2f> pts;
        for (size_t i = 0; i + 1 < c.in.size(); i += 2)
            pts.push_back(Vector2f(c.in[i], c.in[i + 1]));
        RemoveCollinearPoints(pts);
        ASSERT_EQ(c.out.size() / 2, pts.size());
        for (size_t i = 0; i < pts.size(); ++i)
        {
            EXPECT_FLOAT_EQ(c.out[i * 2], pts[i].x);
            EXPECT_FLOAT_EQ(c.out[i * 2 + 1], pts[i].y);
        }
    }
}

TEST(OutlineGenerator, VertexGridBitsAndOutOfRange)
{
    VertexGrid grid;
    grid.Create(33, 3);
    grid.Set(32, 0);
    grid.Set(0, 1);
    EXPECT_TRUE(grid.IsSet(32, 0));
    EXPECT_EQ(1u, grid.bits[1] & 1u); // bit 32 lives in word 1
    EXPECT_TRUE(grid.IsSet(0, 1));
    EXPECT_TRUE((grid.bits[1] >> 1) & 1u); // bit 33
    grid.Toggle(32, 0);
    EXPECT_FALSE(grid.IsSet(32, 0));
    grid.Set(-1, 0);
    grid.Set(33, 0);
    grid.Set(0, 3);
    EXPECT_FALSE(grid.IsSet(-1, 0));
    EXPECT_FALSE(grid.IsSet(33, 0));
    EXPECT_FALSE(grid.IsSet(0, -1));
    grid.Clear(0, 1);
    for (uint32_t w : grid.bits)
        EXPECT_EQ(0u, w);
}

TEST(OutlineGenerator, ConcaveShapesTraceAsOneOutline)
{
    // Prongs and notches make the trace touch a row and turn back; erasing must still remove the
    // whole shape so that nothing of it is traced a second time.
    struct Rect { int x0, y0, x1, y1; };
    struct Case
    {
        const char* name;
        std::vector<Rect> solid;
    };
    const Case cases[] = {
        {"U opening up", {{2, 2, 6, 20}, {6, 16, 14, 20}, {14, 2, 18, 20}}},
        {"U opening down", {{2, 2, 18, 6}, {2, 6, 6, 20}, {14, 6, 18, 20}}},
        {"comb", {{2, 16, 30, 20}, {2, 2, 5, 16}, {9, 2, 12, 16}, {16, 2, 19, 16}, {23, 2, 26, 16}}},
        {"stairs", {{2, 2, 8, 8}, {6, 6, 14, 14}, {12, 12, 20, 20}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Image img(32, 24);
        for (const Rect& r : c.solid)
            img.Fill(r.x0, r.y0, r.x1, r.y1, 255);
        OutlineGenerator gen;
        gen.Generate(img.rgba.data(), 32, 24, 0, true, 1, 0.0f, 0.0f);
        ASSERT_EQ(1u, gen.GetShapes().size());
        EXPECT_EQ('+', gen.GetShapes()[0].kind);
        EXPECT_GT(SignedArea(gen.GetShapes()[0].points), 0.0);
    }
}

TEST(OutlineGenerator, ErasingAShapeLeavesItsNeighboursIntact)
{
    // A U opening downward and a separate block between its prongs, level with their ends. The
    // block (2x5 pixels, dilated to 24 pixels with four inner corners) traces to area 26.
    Image img(32, 24);
    img.Fill(2, 2, 24, 6, 255);
    img.Fill(2, 6, 6, 20, 255);
    img.Fill(20, 6, 24, 20, 255);
    img.Fill(11, 17, 13, 22, 255);
    OutlineGenerator gen;
    gen.Generate(img.rgba.data(), 32, 24, 0, true, 1, 0.0f, 0.0f);
    ASSERT_EQ(2u, gen.GetShapes().size());
    int blocks = 0;
    for (const OutlineShape& s : gen.GetShapes())
    {
        EXPECT_EQ('+', s.kind);
        blocks += s.area == 26.0f;
    }
    EXPECT_EQ(1, blocks);
}
