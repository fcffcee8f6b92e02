// The polygon tessellator: coverage and area against a winding number the test computes itself and
// against GLU's tessellator, for each winding rule; the three output layouts; merged vertices and
// crossings; bad input; and allocation failures at every step returning 0 without leaks.

#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/2D/Tests/GluReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
    typedef std::vector<std::vector<float>> Contours;

    // A copy of one run's results, so that they outlive the tessellator. With the defaults left in
    // place it reads as a failed call with no output.
    struct TessOutput
    {
        int ok = 0;
        std::vector<float> vertices; // x, y
        // Per output vertex, the index of the input point it came from, or -1 for a vertex made at
        // a crossing.
        std::vector<int> inputIndices;
        // The layout follows the element kind: corner slots, corner slots followed by neighbour
        // slots, or pairs of first vertex and count.
        std::vector<int> elements;
        int elementCount = 0;
        int polygonSize = 3;
    };

    // Fixes the facing direction, so filled polygons come out counterclockwise whichever way the
    // input contours run.
    const float kUp[3] = {0, 0, 1};

    // Runs one tessellation from creation to destruction. When Create returns null, ok stays 0, so
    // callers see a failed creation and a failed Tessellate alike.
    TessOutput RunTess(const Contours& contours, int rule, int kind, int polygonSize, const float* normal = kUp, const TessAllocator* alloc = nullptr)
    {
        TessOutput out;
        out.polygonSize = polygonSize;
        PolygonTessellator* tess = PolygonTessellator::Create(alloc);
        if (tess == nullptr)
            return out;
        // Points are packed x, y pairs: two components, a stride of two floats, and half as many
        // points as floats.
        for (const auto& c : contours)
            tess->AddContour(2, c.data(), sizeof(float) * 2, (int)c.size() / 2);
        out.ok = tess->Tessellate(rule, kind, polygonSize, 2, normal);
        out.elementCount = tess->GetElementCount();
        int n = tess->GetVertexCount();
        if (n > 0)
        {
            out.vertices.assign(tess->GetVertices(), tess->GetVertices() + n * 2);
            out.inputIndices.assign(tess->GetVertexIndices(), tess->GetVertexIndices() + n);
        }
        // Ints per element depend on the layout. With polygon size 6 a connected polygon takes 12,
        // six corners and six neighbours; a boundary contour takes 2 whatever the polygon size; a
        // plain polygon takes 6.
        int ints = out.elementCount * (kind == kTessConnectedPolygons ? polygonSize * 2 : (kind == kTessBoundaryContours ? 2 : polygonSize));
        if (ints > 0)
            out.elements.assign(tess->GetElements(), tess->GetElements() + ints);
        PolygonTessellator::Destroy(tess);
        return out;
    }

    // Corners of polygon p (polygon layouts), -1 slots dropped.
    std::vector<int> PolygonCorners(const TessOutput& o, int p, bool neighbours)
    {
        // With neighbours the polygon's record is twice as long, but the corners still fill its
        // first half. For size 6, polygon 2 starts at int 24 and its corners end at 29.
        int stride = neighbours ? o.polygonSize * 2 : o.polygonSize;
        std::vector<int> corners;
        for (int k = 0; k < o.polygonSize; ++k)
        {
            int v = o.elements[p * stride + k];
            if (v >= 0)
                corners.push_back(v);
        }
        return corners;
    }

    // Shoelace sum over the closed ring: positive when the corners run counterclockwise, negative
    // when clockwise. The modulo supplies the edge from the last corner back to the first.
    double SignedArea(const std::vector<float>& xy, const std::vector<int>& corners)
    {
        double a = 0;
        for (size_t i = 0; i < corners.size(); ++i)
        {
            size_t j = (i + 1) % corners.size();
            a += (double)xy[corners[i] * 2] * xy[corners[j] * 2 + 1] - (double)xy[corners[j] * 2] * xy[corners[i] * 2 + 1];
        }
        return a / 2;
    }

    // Winding number of the contours around a point, by crossings of a ray toward +x.
    int WindingAt(const Contours& contours, double px, double py)
    {
        int w = 0;
        for (const auto& c : contours)
        {
            size_t n = c.size() / 2;
            for (size_t i = 0; i < n; ++i)
            {
                double ax = c[i * 2], ay = c[i * 2 + 1];
                double bx = c[((i + 1) % n) * 2], by = c[((i + 1) % n) * 2 + 1];
                // The lower end counts and the upper end does not, so a ray passing exactly
                // through a vertex shared by two rising edges counts it once, and horizontal edges
                // are skipped. The cross product is positive when the point is left of the rising
                // edge, which puts the crossing on the +x side. For the counterclockwise unit
                // square and (0.5, 0.5) only the right edge counts, giving 1.
                if (ay <= py && by > py)
                {
                    if ((bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0)
                        ++w;
                }
                else if (ay > py && by <= py)
                {
                    // On a falling edge the sign is reversed: a negative cross product means the
                    // edge lies on the +x side of the point.
                    if ((bx - ax) * (py - ay) - (by - ay) * (px - ax) < 0)
                        --w;
                }
            }
        }
        return w;
    }

    // Takes the rules in the same numeric order as glureference::Tessellate, so one loop variable
    // can drive the tessellator, GLU and this check.
    bool RuleInside(int rule, int w)
    {
        switch (rule)
        {
            case 0: return (w & 1) != 0;
            case 1: return w != 0;
            case 2: return w > 0;
            case 3: return w < 0;
            case 4: return std::abs(w) >= 2;
        }
        // An unknown rule has no inside.
        return false;
    }

    struct Shape
    {
        const char* name;
        Contours contours;
    };

    // The flag only reverses the order of the corners; the start corner and the covered area stay
    // the same. Direction decides whether the square adds 1 or -1 to the winding number.
    std::vector<float> Square(float x0, float y0, float x1, float y1, bool ccw)
    {
        if (ccw)
            return {x0, y0, x1, y0, x1, y1, x0, y1};
        return {x0, y0, x0, y1, x1, y1, x1, y0};
    }

    // Shapes chosen so that the rules disagree with one another; a rule mistaken for another would
    // then change the area or the coverage.
    std::vector<Shape> ShapeTable()
    {
        std::vector<Shape> shapes;
        // A pentagram: self-intersecting, its centre has winding 2.
        std::vector<float> star;
        for (int k = 0; k < 5; ++k)
        {
            // Each step turns by two fifths of a circle, 144 degrees, so consecutive points skip a
            // neighbour and the edges cross.
            double angle = 1.5707963 + k * 2 * 2.0 * 3.14159265 / 5;
            star.push_back((float)(10 * std::cos(angle)));
            star.push_back((float)(10 * std::sin(angle)));
        }
        shapes.push_back({"star", {star}});
        // A 25-point star drawn with step 12: hundreds of crossings, windings up to 12.
        std::vector<float> dense;
        for (int k = 0; k < 25; ++k)
        {
            double angle = k * 12 * 2.0 * 3.14159265358979 / 25 + 0.1;
            dense.push_back((float)(10 * std::cos(angle)));
            dense.push_back((float)(10 * std::sin(angle)));
        }
        shapes.push_back({"dense star", {dense}});
        // The overlap from (2, 1) to (4, 4) has area 6 and winding 2. Odd therefore covers 16 + 16
        // - 12 = 20, nonzero 26, and abs >= 2 only the 6.
        shapes.push_back({"overlapping squares", {Square(0, 0, 4, 4, true), Square(2, 1, 6, 5, true)}});
        // Here the windings cancel to 0 in the overlap, so nonzero leaves it out as well and
        // covers 20, while positive and negative take 10 each.
        shapes.push_back({"overlapping opposite squares", {Square(0, 0, 4, 4, true), Square(2, 1, 6, 5, false)}});
        shapes.push_back({"hole opposite", {Square(0, 0, 10, 10, true), Square(3, 3, 7, 7, false)}});
        // The inner square has winding 2: odd cuts it out and leaves 84, nonzero fills the full
        // 100, and abs >= 2 keeps just the inner 16.
        shapes.push_back({"hole same", {Square(0, 0, 10, 10, true), Square(3, 3, 7, 7, true)}});
        // Windings are -1, -2 and -3 from the outside in. Positive gives nothing, negative fills
        // 81, odd gives 81 - 49 + 25 = 57, and abs >= 2 gives 49.
        shapes.push_back({"nested three clockwise", {Square(0, 0, 9, 9, false), Square(1, 1, 8, 8, false), Square(2, 2, 7, 7, false)}});
        // Repeated points, a shared corner and a shared edge between contours.
        shapes.push_back({"coincident points",
                          {{0, 0, 0, 0, 4, 0, 4, 0, 4, 4, 0, 4, 0, 4},
                           {4, 4, 8, 4, 8, 8, 4, 8},
                           {4, 0, 8, 0, 8, 4, 4, 4}}});
        // A bow tie crossing itself in the middle.
        shapes.push_back({"bow tie", {{0, 0, 6, 6, 6, 0, 0, 6}}});
        return shapes;
    }

    // Samples on a grid with offsets that keep clear of the shapes' lines.
    std::vector<std::pair<double, double>> SamplePoints()
    {
        // 48 by 48 points, with x from about -10.98 to 10.81, so the grid reaches past the stars'
        // radius of 10 and also tests points outside the shapes.
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < 48; ++i)
            for (int j = 0; j < 48; ++j)
                points.push_back({-11.0 + i * 0.4637 + 0.0173, -11.0 + j * 0.4637 + 0.0291});
        return points;
    }

    // The sum keeps its sign, so a polygon facing the wrong way lowers the total instead of hiding
    // in it, and clockwise output gives a negative area.
    double CoveredArea(const TessOutput& o, bool neighbours)
    {
        double area = 0;
        for (int p = 0; p < o.elementCount; ++p)
            area += SignedArea(o.vertices, PolygonCorners(o, p, neighbours));
        return area;
    }

    // The output polygons as rings with their boxes, for many point queries.
    struct Rings
    {
        std::vector<std::vector<float>> rings;
        std::vector<std::array<float, 4>> boxes;
    };

    Rings MakeRings(const TessOutput& o, bool neighbours)
    {
        Rings r;
        for (int p = 0; p < o.elementCount; ++p)
        {
            std::vector<float> ring;
            // Starts inside out, so the first corner sets all four bounds.
            std::array<float, 4> box = {1e30f, 1e30f, -1e30f, -1e30f};
            for (int v : PolygonCorners(o, p, neighbours))
            {
                float x = o.vertices[v * 2], y = o.vertices[v * 2 + 1];
                ring.push_back(x);
                ring.push_back(y);
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
            r.rings.push_back(ring);
            r.boxes.push_back(box);
        }
        return r;
    }

    // By crossings, not half-planes: convexity is checked on its own with a rounding tolerance.
    bool CoveredAt(const Rings& r, double x, double y)
    {
        for (size_t p = 0; p < r.rings.size(); ++p)
        {
            const auto& b = r.boxes[p];
            // The box test skips the edge walk for most far-away rings; it changes the cost, not
            // the answer.
            if (x < b[0] || y < b[1] || x > b[2] || y > b[3])
                continue;
            if (WindingAt({r.rings[p]}, x, y) != 0)
                return true;
        }
        return false;
    }

    // Absolute areas, so the result does not depend on the direction of GLU's triangles. Six
    // floats make one triangle.
    double GluArea(const glureference::Result& r)
    {
        double area = 0;
        for (size_t i = 0; i + 5 < r.triangles.size(); i += 6)
        {
            const float* t = &r.triangles[i];
            area += 0.5 * std::fabs((double)(t[2] - t[0]) * (t[5] - t[1]) - (double)(t[4] - t[0]) * (t[3] - t[1]));
        }
        return area;
    }

    // A point is inside a triangle when the three edge tests do not have opposite signs. This
    // accepts either orientation and counts points on an edge as covered.
    bool GluCoveredAt(const glureference::Result& r, double x, double y)
    {
        for (size_t i = 0; i + 5 < r.triangles.size(); i += 6)
        {
            const float* t = &r.triangles[i];
            double d1 = (t[2] - t[0]) * (y - t[1]) - (t[3] - t[1]) * (x - t[0]);
            double d2 = (t[4] - t[2]) * (y - t[3]) - (t[5] - t[3]) * (x - t[2]);
            double d3 = (t[0] - t[4]) * (y - t[5]) - (t[1] - t[5]) * (x - t[4]);
            bool hasNeg = d1 < 0 || d2 < 0 || d3 < 0;
            bool hasPos = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(hasNeg && hasPos))
                return true;
        }
        return false;
    }
}

// Checks each result against two independent answers, the winding number computed here and GLU's
// triangles. Area alone could match with the wrong region filled, and sampling alone could miss
// slivers between the points.
TEST(PolygonTessellator, CoverageAndAreaMatchTheWindingRuleAndGluForEveryShape)
{
    const auto points = SamplePoints();
    for (const Shape& shape : ShapeTable())
    {
        for (int rule = 0; rule < 5; ++rule)
        {
            SCOPED_TRACE(std::string(shape.name) + " rule " + std::to_string(rule));
            glureference::Result glu;
            glureference::Tessellate(shape.contours, rule, glu);
            const double gluArea = GluArea(glu);

            // Triangles, polygons merged up to eight corners, and polygons with neighbours.
            // Merging must not change the covered region, so the same GLU result serves for all
            // three.
            const int sizes[3][2] = {{3, kTessPolygons}, {8, kTessPolygons}, {6, kTessConnectedPolygons}};
            for (const auto& size : sizes)
            {
                SCOPED_TRACE("polygon size " + std::to_string(size[0]));
                bool neighbours = size[1] == kTessConnectedPolygons;
                TessOutput o = RunTess(shape.contours, rule, size[1], size[0]);
                ASSERT_EQ(1, o.ok);
                // The tolerance grows with the area but never falls below 1e-3, so empty results
                // can be compared too. For an area of 84 it is 0.085.
                EXPECT_NEAR(gluArea, CoveredArea(o, neighbours), 1e-3 * (1 + gluArea));
                int mismatchesRule = 0, mismatchesGlu = 0;
                const Rings rings = MakeRings(o, neighbours);
                for (const auto& p : points)
                {
                    bool covered = CoveredAt(rings, p.first, p.second);
                    // Mismatches are counted rather than asserted point by point, so a broken
                    // shape gives one failure instead of thousands.
                    mismatchesRule += covered != RuleInside(rule, WindingAt(shape.contours, p.first, p.second));
                    mismatchesGlu += covered != GluCoveredAt(glu, p.first, p.second);
                }
                EXPECT_EQ(0, mismatchesRule);
                EXPECT_EQ(0, mismatchesGlu);
                for (int p = 0; p < o.elementCount; ++p)
                {
                    std::vector<int> corners = PolygonCorners(o, p, neighbours);
                    ASSERT_GE(corners.size(), 3u);
                    ASSERT_LE((int)corners.size(), size[0]);
                    // Counterclockwise and convex at every corner.
                    EXPECT_GT(SignedArea(o.vertices, corners), 0.0);
                    for (size_t k = 0; k < corners.size(); ++k)
                    {
                        std::vector<int> tri = {corners[k], corners[(k + 1) % corners.size()], corners[(k + 2) % corners.size()]};
                        // Three consecutive corners that turn right give a negative area. The
                        // small allowance admits collinear corners and the rounding of computed
                        // crossings.
                        EXPECT_GE(SignedArea(o.vertices, tri), -1e-4);
                    }
                }
            }
        }
    }
}

// Rebuilds the adjacency from the corners alone and compares it with the neighbour slots the
// tessellator wrote.
TEST(PolygonTessellator, NeighbourOutputIsSymmetricAndPadsWithMinusOne)
{
    for (const Shape& shape : ShapeTable())
    {
        SCOPED_TRACE(shape.name);
        const int size = 5;
        TessOutput o = RunTess(shape.contours, kTessWindingNonZero, kTessConnectedPolygons, size);
        ASSERT_EQ(1, o.ok);
        // Every interior edge's polygon is named by the polygon on the other side, across the same
        // two vertices in the opposite direction.
        std::map<std::pair<int, int>, int> edgeOwner;
        for (int p = 0; p < o.elementCount; ++p)
        {
            std::vector<int> c = PolygonCorners(o, p, true);
            // Edges are keyed by direction. Polygons share one orientation, so the two sides of a
            // shared edge run it in opposite directions and get separate keys.
            for (size_t k = 0; k < c.size(); ++k)
                edgeOwner[{c[k], c[(k + 1) % c.size()]}] = p;
        }
        for (int p = 0; p < o.elementCount; ++p)
        {
            // Ten ints per polygon: corner slots 0 to 4, then neighbour slots 5 to 9. For a
            // triangle, slots 3, 4, 8 and 9 must be -1.
            const int* poly = &o.elements[p * size * 2];
            std::vector<int> c = PolygonCorners(o, p, true);
            for (int k = 0; k < size; ++k)
            {
                int neighbour = poly[size + k];
                if (k >= (int)c.size())
                {
                    EXPECT_EQ(-1, poly[k]);
                    EXPECT_EQ(-1, neighbour);
                    continue;
                }
                // Neighbour k belongs to the edge from corner k to corner k + 1, so the polygon
                // across it owns the reversed edge. If no polygon does, the edge lies on the
                // boundary and -1 is expected.
                auto across = edgeOwner.find({c[(k + 1) % c.size()], c[k]});
                int expected = across == edgeOwner.end() ? -1 : across->second;
                EXPECT_EQ(expected, neighbour);
            }
        }
    }
}

TEST(PolygonTessellator, TriangleAndSquareCounts)
{
    TessOutput tri = RunTess({{0, 0, 1, 0, 0, 1}}, kTessWindingOdd, kTessPolygons, 3);
    ASSERT_EQ(1, tri.ok);
    EXPECT_EQ(1, tri.elementCount);
    EXPECT_EQ(3u, tri.inputIndices.size());

    Contours square = {Square(0, 0, 2, 2, true)};
    TessOutput triangles = RunTess(square, kTessWindingOdd, kTessPolygons, 3);
    EXPECT_EQ(2, triangles.elementCount);
    // The limit is an upper bound: the square's two triangles merge into one quad at size 4, and
    // at size 8 the other four slots are padding.
    for (int size : {4, 8})
    {
        TessOutput quad = RunTess(square, kTessWindingOdd, kTessPolygons, size);
        ASSERT_EQ(1, quad.elementCount);
        EXPECT_EQ(4u, PolygonCorners(quad, 0, false).size());
        for (int k = 4; k < size; ++k)
            EXPECT_EQ(-1, quad.elements[k]);
        // Each input point comes out once, carrying its input index.
        std::set<int> indices(quad.inputIndices.begin(), quad.inputIndices.end());
        EXPECT_EQ((std::set<int>{0, 1, 2, 3}), indices);
        for (size_t v = 0; v < quad.inputIndices.size(); ++v)
        {
            int i = quad.inputIndices[v];
            // Compared exactly, because a vertex that comes from an input point must keep its
            // coordinates without rounding. The output order is left open; the index links the
            // two.
            EXPECT_EQ(square[0][i * 2], quad.vertices[v * 2]);
            EXPECT_EQ(square[0][i * 2 + 1], quad.vertices[v * 2 + 1]);
        }
    }
}

// The two diagonals meet at (1, 1), which is no input point. Each lobe is a triangle of area 1, so
// two triangles with a total of 2 are expected.
TEST(PolygonTessellator, BowTieCrossingIsANewInterpolatedVertex)
{
    TessOutput o = RunTess({{0, 0, 2, 2, 2, 0, 0, 2}}, kTessWindingOdd, kTessPolygons, 3);
    ASSERT_EQ(1, o.ok);
    EXPECT_EQ(2, o.elementCount);
    int crossings = 0;
    for (size_t v = 0; v < o.inputIndices.size(); ++v)
    {
        // Vertices that carry an input index are skipped, leaving those the sweep created.
        if (o.inputIndices[v] != -1)
            continue;
        ++crossings;
        EXPECT_NEAR(1.0, o.vertices[v * 2], 1e-5);
        EXPECT_NEAR(1.0, o.vertices[v * 2 + 1], 1e-5);
    }
    EXPECT_EQ(1, crossings);
    EXPECT_NEAR(2.0, CoveredArea(o, false), 1e-5);
}

TEST(PolygonTessellator, EqualPointsOfDifferentContoursBecomeOneOutputVertex)
{
    // Two squares sharing an edge: six distinct points, not eight.
    TessOutput o = RunTess({Square(0, 0, 1, 1, true), Square(1, 0, 2, 1, true)}, kTessWindingNonZero, kTessPolygons, 3);
    ASSERT_EQ(1, o.ok);
    // Four corners each, less the two on the shared edge: 4 + 4 - 2 = 6. The count holds only if
    // equal points are merged across contours.
    EXPECT_EQ(6u, o.inputIndices.size());
    EXPECT_NEAR(2.0, CoveredArea(o, false), 1e-6);
}

TEST(PolygonTessellator, BoundaryContoursOutlineTheInside)
{
    TessOutput o = RunTess({Square(0, 0, 10, 10, true), Square(3, 3, 7, 7, false)}, kTessWindingNonZero, kTessBoundaryContours, 3);
    ASSERT_EQ(1, o.ok);
    ASSERT_EQ(2, o.elementCount);
    double total = 0;
    int vertexTotal = 0;
    for (int c = 0; c < 2; ++c)
    {
        // A contour is a run of consecutive output vertices, so no separate corner list exists.
        int first = o.elements[c * 2], count = o.elements[c * 2 + 1];
        // Runs must follow one another without gaps or overlap; together with the final count this
        // shows that every output vertex belongs to exactly one contour.
        EXPECT_EQ(vertexTotal, first);
        vertexTotal += count;
        std::vector<int> corners;
        for (int k = 0; k < count; ++k)
            corners.push_back(first + k);
        total += SignedArea(o.vertices, corners);
    }
    EXPECT_EQ((int)o.inputIndices.size(), vertexTotal);
    // The outer contour counts +100, the hole -16.
    EXPECT_NEAR(84.0, total, 1e-4);
}

TEST(PolygonTessellator, NoContourUnknownRuleAndComputedNormal)
{
    PolygonTessellator* tess = PolygonTessellator::Create(nullptr);
    ASSERT_NE(nullptr, tess);
    // Tessellating without any contour reports failure, unlike the unknown rule below, which
    // succeeds with empty output.
    EXPECT_EQ(0, tess->Tessellate(kTessWindingOdd, kTessPolygons, 3, 2, nullptr));
    EXPECT_EQ(0, tess->GetElementCount());
    PolygonTessellator::Destroy(tess);

    TessOutput none = RunTess({Square(0, 0, 1, 1, true)}, 7, kTessPolygons, 3);
    EXPECT_EQ(1, none.ok);
    EXPECT_EQ(0, none.elementCount);

    // With no normal given a clockwise square still fills, oriented the same way as its input.
    TessOutput cw = RunTess({Square(0, 0, 3, 3, false)}, kTessWindingNonZero, kTessPolygons, 3, nullptr);
    ASSERT_EQ(1, cw.ok);
    // The area is negative because the computed normal follows the clockwise input; with kUp the
    // same square would come out as +9.
    EXPECT_NEAR(-9.0, CoveredArea(cw, false), 1e-5);
}

TEST(PolygonTessellator, BadPointsAreDroppedWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Non-finite points leave the remaining square.
    TessOutput o = RunTess({{0, 0, nan, 5, 4, 0, inf, 1, 4, 4, 0, -inf, 0, 4}}, kTessWindingOdd, kTessPolygons, 3);
    ASSERT_EQ(1, o.ok);
    // Without the non-finite points the contour is (0, 0), (4, 0), (4, 4), (0, 4), whose area is
    // 16.
    EXPECT_NEAR(16.0, CoveredArea(o, false), 1e-4);

    // Contours of one or two points, alone or next to a real one.
    TessOutput small = RunTess({{1, 1}, {2, 2, 3, 3}, {5, 5, 5, 5}}, kTessWindingOdd, kTessPolygons, 3);
    EXPECT_EQ(0, small.elementCount);
    TessOutput mixed = RunTess({{1, 1}, Square(0, 0, 1, 1, true), {2, 2, 3, 3}}, kTessWindingOdd, kTessPolygons, 3);
    // The degenerate contours enclose no area, so they must neither add to the square nor remove
    // from it.
    EXPECT_NEAR(1.0, CoveredArea(mixed, false), 1e-6);

    // Huge values stay finite through the sweep.
    TessOutput huge = RunTess({{0, 0, 3e38f, 0, 3e38f, 3e38f, 0, 3e38f}}, kTessWindingOdd, kTessPolygons, 3);
    // 3e38 is close to the largest float, so products of such coordinates would overflow in single
    // precision. The call must still succeed, though the area is not checked.
    EXPECT_EQ(1, huge.ok);
    for (float v : huge.vertices)
        EXPECT_TRUE(std::isfinite(v));

    // 100,000 coincident points, then the same points around a real square.
    std::vector<float> same(200000, 2.5f);
    TessOutput collapsed = RunTess({same}, kTessWindingNonZero, kTessPolygons, 3);
    EXPECT_EQ(0, collapsed.elementCount);
    TessOutput withSquare = RunTess({same, Square(0, 0, 5, 5, true)}, kTessWindingNonZero, kTessPolygons, 3);
    // The repeated point (2.5, 2.5) lies inside the square. A contour that collapses to a point
    // adds no winding, so the full 25 must remain.
    EXPECT_NEAR(25.0, CoveredArea(withSquare, false), 1e-4);
}

namespace
{
    // Allocation hooks share this through the user pointer. The budget covers new blocks and
    // regrown ones, while live counts only blocks not yet released.
    struct CountingHeap
    {
        int failAfter = -1; // allocations allowed before failing; -1 never fails
        int allocations = 0;
        int live = 0;
    };

    void* CountingAllocate(void* user, uint32_t size)
    {
        CountingHeap* h = static_cast<CountingHeap*>(user);
        if (h->failAfter >= 0 && h->allocations >= h->failAfter)
            return nullptr;
        ++h->allocations;
        ++h->live;
        return std::malloc(size);
    }

    void* CountingReallocate(void* user, void* p, uint32_t size)
    {
        CountingHeap* h = static_cast<CountingHeap*>(user);
        // Refuses before touching the block. As with realloc, the old block stays valid after a
        // failure, so the caller still has to release it; otherwise live would not return to 0.
        if (h->failAfter >= 0 && h->allocations >= h->failAfter)
            return nullptr;
        ++h->allocations;
        // Replaces one block with another, so live does not change.
        return std::realloc(p, size);
    }

    void CountingRelease(void* user, void* p)
    {
        CountingHeap* h = static_cast<CountingHeap*>(user);
        // Releasing null frees nothing and must not count, or live would drop below the true
        // number of blocks.
        if (p != nullptr)
            --h->live;
        std::free(p);
    }

    // The 20 slanted edges run between y = 0 and y = 10, so each crosses the comb's lines at y = 3
    // and y = 7, giving 40 crossings. The points at y = -2 close the zigzag below the comb.
    Contours ManyCrossings()
    {
        // A zigzag over a comb: dozens of crossings, each a vertex made during the sweep.
        std::vector<float> zig, comb;
        for (int i = 0; i <= 20; ++i)
        {
            zig.push_back((float)i);
            zig.push_back(i % 2 ? 10.0f : 0.0f);
        }
        zig.push_back(20);
        zig.push_back(-2);
        zig.push_back(0);
        zig.push_back(-2);
        comb = {-1, 3, 21, 3, 21, 7, -1, 7};
        return {zig, comb};
    }
}

// A first run counts the allocations needed, then the same work is repeated with the budget ending
// at every earlier point. This relies on the tessellator making the same sequence of allocations
// for the same input.
TEST(PolygonTessellator, EveryAllocationFailureReturnsZeroAndLeaksNothing)
{
    Contours shape = ManyCrossings();
    CountingHeap probe;
    TessAllocator alloc;
    alloc.allocate = CountingAllocate;
    alloc.reallocate = CountingReallocate;
    alloc.release = CountingRelease;
    alloc.userData = &probe;
    alloc.edgeBlockSize = alloc.vertexBlockSize = alloc.faceBlockSize = 16;
    alloc.dictionaryBlockSize = alloc.regionBlockSize = 16;

    TessOutput full = RunTess(shape, kTessWindingOdd, kTessPolygons, 3, kUp, &alloc);
    ASSERT_EQ(1, full.ok);
    ASSERT_EQ(0, probe.live);
    const int needed = probe.allocations;
    // Guards the loop below: with very few allocations it would pass while reaching hardly any
    // failure paths.
    ASSERT_GT(needed, 10);
    const double fullArea = CoveredArea(full, false);

    for (int failAfter = 0; failAfter < needed; ++failAfter)
    {
        CountingHeap heap;
        heap.failAfter = failAfter;
        // A fresh heap per run keeps the counts separate. RunTess destroys the tessellator before
        // it returns, so the pointer is not used after this heap goes out of scope.
        alloc.userData = &heap;
        TessOutput o = RunTess(shape, kTessWindingOdd, kTessPolygons, 3, kUp, &alloc);
        // At 0 the very first request fails and Create gives null; later values fail inside
        // AddContour or Tessellate. The expected result is the same for both.
        EXPECT_EQ(0, o.ok) << "fail after " << failAfter;
        EXPECT_EQ(0, o.elementCount);
        EXPECT_EQ(0, heap.live) << "fail after " << failAfter;
    }
    CountingHeap last;
    // A budget of exactly the counted number must succeed, which shows that the count was exact
    // and the loop stopped just short of success.
    last.failAfter = needed;
    alloc.userData = &last;
    TessOutput o = RunTess(shape, kTessWindingOdd, kTessPolygons, 3, kUp, &alloc);
    EXPECT_EQ(1, o.ok);
    EXPECT_NEAR(fullArea, CoveredArea(o, false), 1e-4);
}

TEST(PolygonTessellator, HeapThatCannotGrowFailsTheCall)
{
    // A 25-point star drawn with step 12: its long edges cross many neighbours at once, so
    // more crossings wait in the queue than its slack of 8 holds.
    std::vector<float> star;
    for (int k = 0; k < 25; ++k)
    {
        double angle = k * 12 * 2.0 * 3.14159265358979 / 25 + 0.1;
        star.push_back((float)(100 * std::cos(angle)));
        star.push_back((float)(100 * std::sin(angle)));
    }
    Contours shape = {star};
    TessAllocator alloc;
    // Lambdas without captures convert to plain function pointers, so they can serve as hooks
    // without user data.
    alloc.allocate = [](void*, uint32_t size) { return std::malloc(size); };
    alloc.release = [](void*, void* p) { std::free(p); };
    // No reallocate hook: more crossings than the queue's slack cannot be queued.
    TessOutput o = RunTess(shape, kTessWindingOdd, kTessPolygons, 3, kUp, &alloc);
    // The failure must reach the caller as 0 with no elements, not as a partial mesh.
    EXPECT_EQ(0, o.ok);
    EXPECT_EQ(0, o.elementCount);
    // With enough slack the same shape needs no growth.
    alloc.extraVertices = 1000;
    TessOutput roomy = RunTess(shape, kTessWindingOdd, kTessPolygons, 3, kUp, &alloc);
    EXPECT_EQ(1, roomy.ok);
    EXPECT_GT(roomy.elementCount, 0);
}
