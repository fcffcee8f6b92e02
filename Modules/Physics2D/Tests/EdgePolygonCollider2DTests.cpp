/*
 * Checks how edge and polygon colliders turn their points into solver shapes: an edge becomes one
 * chain, a polygon a set of convex pieces. Points go in through the setters or a stored record,
 * and static helpers read the resulting solver shapes back, so results are judged by vertex
 * counts, area and point containment instead of by an exact split into pieces. Further tests cover
 * the integer paths used for composites, stored data that is cut short or uses an older field
 * name, very large inputs and sprite tiling. The tiling tests need a job system, which their
 * fixture creates when none exists.
 */
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Tests/Physics2DSceneFixture.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

namespace
{
class EdgePolygonCollider2DTest : public Physics2DSceneFixture
{
protected:
    EdgeCollider2D& AddEdge(GameObject& go)
    {
        return *static_cast<EdgeCollider2D*>(::AddComponent(go, TypeOf<EdgeCollider2D>()));
    }
    PolygonCollider2D& AddPolygon(GameObject& go)
    {
        return *static_cast<PolygonCollider2D*>(::AddComponent(go, TypeOf<PolygonCollider2D>()));
    }
    // The cast is unchecked, so call this just for an edge collider that has made its shape; after
    // a collapsed line the shape list is empty and the index would be out of range.
    static const b2ChainShape& Chain(const Collider2D& c, size_t i = 0)
    {
        return *static_cast<const b2ChainShape*>(c.GetShapes()[i]->GetShape());
    }
    // Also an unchecked cast: the collider must be a polygon and i below its number of shapes.
    static const b2PolygonShape& Piece(const Collider2D& c, size_t i)
    {
        return *static_cast<const b2PolygonShape*>(c.GetShapes()[i]->GetShape());
    }
    // Shoelace area of a solver polygon.
    static float PieceArea(const b2PolygonShape& p)
    {
        // Sums the cross products of neighbouring vertices, with the modulo joining the last to
        // the first. A unit square gives 2, so the area is 1; taking the absolute value makes the
        // winding irrelevant.
        float twice = 0.0f;
        for (int i = 0; i < p.m_count; ++i)
        {
            const b2Vec2& a = p.m_vertices[i];
            const b2Vec2& b = p.m_vertices[(i + 1) % p.m_count];
            twice += a.x * b.y - a.y * b.x;
        }
        return 0.5f * std::fabs(twice);
    }
    // Adds up the pieces, so it matches the outline's area only when they neither overlap nor
    // leave gaps. That makes it a check of the split itself. No shapes give 0.
    static float TotalArea(const Collider2D& c)
    {
        float area = 0.0f;
        for (size_t i = 0; i < c.GetShapes().size(); ++i)
            area += PieceArea(Piece(c, i));
        return area;
    }
    // The vertices already include the transform and the collider offset, so the test uses an
    // identity transform and x and y are positions in the world, not in the collider's local
    // space.
    static bool AnyPieceContains(const Collider2D& c, float x, float y)
    {
        b2Transform identity;
        identity.SetIdentity();
        for (size_t i = 0; i < c.GetShapes().size(); ++i)
            if (Piece(c, i).TestPoint(identity, b2Vec2(x, y)))
                return true;
        return false;
    }
    // Replaces one path and leaves the others alone. The index must already exist, so tests with
    // several paths call SetPathCount first.
    static void SetOnePath(PolygonCollider2D& c, const std::vector<Vector2f>& path, int index = 0)
    {
        c.SetPath(index, path.data(), path.size());
    }
};

TEST_F(EdgePolygonCollider2DTest, ANewEdgeIsATwoPointChainRoundedByTheContactOffset)
{
    GameObject& go = MakeObject("edge");
    EdgeCollider2D& edge = AddEdge(go);
    ASSERT_EQ(2u, edge.GetPoints().size());
    EXPECT_EQ(Vector2f(-0.5f, 0.0f), edge.GetPoints()[0]);
    EXPECT_EQ(Vector2f(0.5f, 0.0f), edge.GetPoints()[1]);
    ASSERT_EQ(1u, edge.GetShapes().size());
    const b2ChainShape& chain = Chain(edge);
    ASSERT_EQ(2, chain.m_count);
    EXPECT_EQ(-0.5f, chain.m_vertices[0].x);
    EXPECT_EQ(0.5f, chain.m_vertices[1].x);
    EXPECT_FLOAT_EQ(0.0f + b2_defaultContactOffset, chain.m_radius);
    EXPECT_FLOAT_EQ(0.01f, chain.m_radius) << "the default contact offset";

    // The solver radius is the edge radius plus the contact offset: 0.25 + 0.01 = 0.26.
    edge.SetEdgeRadius(0.25f);
    EXPECT_FLOAT_EQ(0.26f, Chain(edge).m_radius);

    // The chain is placed by the transform and the offset.
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(2.0f, 3.0f, 0.0f));
    // Setting the offset rebuilds the chain, which then shows the moved transform too: x = -0.5 +
    // 1 + 2 = 2.5 and y = 0 + 0 + 3 = 3.
    edge.SetOffset(Vector2f(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(2.5f, Chain(edge).m_vertices[0].x);
    EXPECT_FLOAT_EQ(3.0f, Chain(edge).m_vertices[0].y);
}

TEST_F(EdgePolygonCollider2DTest, SetPointsWeldsNearNeighboursAndRefusesShortLines)
{
    GameObject& go = MakeObject("edge");
    EdgeCollider2D& edge = AddEdge(go);
    const Vector2f single(3.0f, 3.0f);
    EXPECT_FALSE(edge.SetPoints(&single, 1));
    // A null pointer is refused even with a count that would be long enough, so both arguments are
    // checked before the stored points are touched.
    EXPECT_FALSE(edge.SetPoints(nullptr, 5));
    EXPECT_EQ(Vector2f(-0.5f, 0.0f), edge.GetPoints()[0]) << "a refused line changes nothing";

    // The middle point's squared distance to the first decides whether it is kept; the weld
    // limit is 5.025e-5 (its root is about 0.0070887).
    const float limit = std::sqrt(EdgeCollider2D::kWeldDistance2);
    // Each case moves the middle point of a line from 0 to 1. At 0.999 of the limit the squared
    // distance is about 5.015e-5 and the point is dropped; at 1.001 it is about 5.035e-5 and the
    // point stays.
    struct Case { float middleX; int expectedCount; };
    const Case cases[] = {
        {0.001f, 2},            // 1e-6: welded
        {limit * 0.999f, 2},    // just inside the limit
        {limit * 1.001f, 3},    // just past it
        {0.5f, 3},
    };
    for (const Case& c : cases)
    {
        const Vector2f line[3] = {Vector2f(0, 0), Vector2f(c.middleX, 0), Vector2f(1, 0)};
        EXPECT_TRUE(edge.SetPoints(line, 3));
        // Welding happens while the chain is made, not while the points are stored, so callers get
        // back exactly the line they set.
        EXPECT_EQ(3u, edge.GetPoints().size()) << "the stored points are not welded";
        ASSERT_EQ(1u, edge.GetShapes().size()) << c.middleX;
        EXPECT_EQ(c.expectedCount, Chain(edge).m_count) << c.middleX;
        // The end of the line has to survive the welding, whatever happens to the middle point.
        EXPECT_EQ(1.0f, Chain(edge).m_vertices[Chain(edge).m_count - 1].x);
        EXPECT_EQ(Collider2D::kShapesMade, edge.GetShapeCreationState());
    }

    // All points on one spot: no shape, state 1.
    const Vector2f same[3] = {Vector2f(1, 1), Vector2f(1, 1), Vector2f(1.001f, 1)};
    EXPECT_TRUE(edge.SetPoints(same, 3));
    EXPECT_TRUE(edge.GetShapes().empty());
    EXPECT_EQ(Collider2D::kNoShape, edge.GetShapeCreationState());

    // Non-finite points are stored as the origin.
    const float inf = std::numeric_limits<float>::infinity();
    // One bad coordinate discards the whole point: (NaN, 1) does not become (0, 1), and (2,
    // infinity) does not become (2, 0).
    const Vector2f bad[2] = {Vector2f(std::nanf(""), 1), Vector2f(2, inf)};
    EXPECT_TRUE(edge.SetPoints(bad, 2));
    EXPECT_EQ(Vector2f(0, 0), edge.GetPoints()[0]);
    EXPECT_EQ(Vector2f(0, 0), edge.GetPoints()[1]);
    EXPECT_TRUE(edge.GetShapes().empty()) << "both points at the origin collapse";
}

TEST_F(EdgePolygonCollider2DTest, EdgeConsistencyClampsTheRadiusAndClearsBadPoints)
{
    GameObject& go = MakeObject("edge");
    EdgeCollider2D& edge = AddEdge(go);
    // The radius is kept between 0 and 1000000. Positive infinity becomes 0, not the upper limit,
    // so non-finite input is handled before the clamping; 1001000 is merely too large and comes
    // back as 1000000.
    struct Case { float given; float expected; };
    const Case cases[] = {
        {-3.0f, 0.0f}, {std::nanf(""), 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f},
        {1000000.0f, 1000000.0f}, {1000000.0f * 1.001f, 1000000.0f}, {0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        edge.SetEdgeRadius(c.given);
        EXPECT_EQ(c.expected, edge.GetEdgeRadius()) << c.given;
    }
}

TEST_F(EdgePolygonCollider2DTest, AnEdgeLineLongerThanTheStackScratchIsMade)
{
    GameObject& go = MakeObject("edge");
    EdgeCollider2D& edge = AddEdge(go);
    // 248 points fill the stack scratch (248 * 8 + 11 = 1995 bytes); 249 go to the heap.
    for (size_t count : {size_t(248), size_t(249), size_t(5000)})
    {
        std::vector<Vector2f> line;
        // The zigzag puts neighbours about 0.11 apart, far more than the weld distance, so the
        // chain must hold exactly as many vertices as the line has points.
        for (size_t i = 0; i < count; ++i)
            line.push_back(Vector2f((float)i * 0.1f, (i % 2) ? 0.05f : 0.0f));
        ASSERT_TRUE(edge.SetPoints(line.data(), line.size()));
        ASSERT_EQ(1u, edge.GetShapes().size());
        EXPECT_EQ((int)count, Chain(edge).m_count);
        EXPECT_FLOAT_EQ(line.back().x, Chain(edge).m_vertices[count - 1].x);
    }
}

TEST_F(EdgePolygonCollider2DTest, ANewPolygonIsAPentagonOfRadiusOneFirstPointAbove)
{
    GameObject& go = MakeObject("poly");
    PolygonCollider2D& poly = AddPolygon(go);
    ASSERT_EQ(1, poly.GetPolygon().GetPathCount());
    const Polygon2D::TPath& path = poly.GetPolygon().GetPath(0);
    ASSERT_EQ(5u, path.size());
    // Starts at the top and turns by 72 degrees per point, using (-sin, cos) so that the order is
    // counter-clockwise. Point 1 is about (-0.951, 0.309).
    float angle = 0.0f;
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_NEAR(-std::sin(angle), path[k].x, 1e-6f) << k;
        EXPECT_NEAR(std::cos(angle), path[k].y, 1e-6f) << k;
        angle += 6.2831855f / 5.0f;
    }
    EXPECT_EQ(0.0f, path[0].x);
    EXPECT_EQ(1.0f, path[0].y);
    EXPECT_LT(path[1].x, 0.0f) << "counter-clockwise";
    ASSERT_FALSE(poly.GetShapes().empty());
    // The regular pentagon of circumradius 1: area 5/2 sin 72 degrees.
    EXPECT_NEAR(2.5f * std::sin(6.2831855f / 5.0f), TotalArea(poly), 1e-4f);
    EXPECT_EQ(Collider2D::kShapesMade, poly.GetShapeCreationState());
    // A polygon has no edge radius to add, so its pieces carry the contact offset alone.
    for (size_t i = 0; i < poly.GetShapes().size(); ++i)
        EXPECT_FLOAT_EQ(b2_defaultContactOffset, Piece(poly, i).m_radius);
}

TEST_F(EdgePolygonCollider2DTest, PathsTessellateIntoCoveringConvexPieces)
{
    GameObject& go = MakeObject("poly");
    PolygonCollider2D& poly = AddPolygon(go);

    // One outline with its expected area, a lower bound on the pieces, and points that must be
    // covered or left free. The exact number of pieces is left open, so a different but valid
    // split still passes; a minimum of 0 means that no shape may exist.
    struct Case
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        float area;
        size_t minPieces;
        std::vector<Vector2f> inside, outside;
    };
    const Case cases[] = {
        {"collinear", {{{0, 0}, {1, 0}, {2, 0}}}, 0.0f, 0, {}, {{1, 0}}},
        {"unit square", {{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}}, 1.0f, 1, {{0, 0}, {0.45f, 0.45f}, {-0.45f, -0.45f}}, {{0.6f, 0}}},
        {"L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, 3.0f, 2, {{0.5f, 1.5f}, {1.5f, 0.5f}, {0.5f, 0.5f}}, {{1.5f, 1.5f}}},
        // Odd winding: the overlap of two squares is a hole.
        {"overlap", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0.5f, 0}, {1.5f, 0}, {1.5f, 1}, {0.5f, 1}}}, 1.0f, 2, {{0.25f, 0.5f}, {1.25f, 0.5f}}, {{0.75f, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        // Sized before the paths are set, because SetPath refuses an index past the current count.
        poly.SetPathCount((int)c.paths.size());
        for (size_t i = 0; i < c.paths.size(); ++i)
            SetOnePath(poly, c.paths[i], (int)i);
        EXPECT_GE(poly.GetShapes().size(), c.minPieces) << c.name;
        EXPECT_NEAR(c.area, TotalArea(poly), 1e-4f) << c.name;
        for (size_t i = 0; i < poly.GetShapes().size(); ++i)
        {
            // A solver polygon holds at most 8 vertices and needs at least 3 to enclose an area,
            // so larger outlines have to be split.
            EXPECT_LE(Piece(poly, i).m_count, 8) << c.name;
            EXPECT_GE(Piece(poly, i).m_count, 3) << c.name;
        }
        for (const Vector2f& p : c.inside)
            EXPECT_TRUE(AnyPieceContains(poly, p.x, p.y)) << c.name << " " << p.x << "," << p.y;
        for (const Vector2f& p : c.outside)
            EXPECT_FALSE(AnyPieceContains(poly, p.x, p.y)) << c.name << " " << p.x << "," << p.y;
        if (c.minPieces == 0)
        {
            EXPECT_TRUE(poly.GetShapes().empty()) << c.name;
        }
    }
}

TEST_F(EdgePolygonCollider2DTest, AFarOrNonFinitePointRejectsOnlyItsPath)
{
    GameObject& go = MakeObject("poly");
    PolygonCollider2D& poly = AddPolygon(go);
    const std::vector<Vector2f> square = {{10, 10}, {11, 10}, {11, 11}, {10, 11}};
    // The limit applies to the squared size of a coordinate and includes 1e12 itself: 1e6 passes,
    // while 1000100 squares to about 1.0002e12 and drops the path.
    struct Case { const char* name; float farX; bool farPathKept; };
    const Case cases[] = {
        {"at 1e6 (squared 1e12: kept)", 1e6f, true},
        {"just past 1e6", 1e6f * 1.0001f, false},
        {"at 1e7", 1e7f, false},
        {"at 1e30", 1e30f, false},
    };
    for (const Case& c : cases)
    {
        poly.SetPathCount(2);
        SetOnePath(poly, square, 0);
        SetOnePath(poly, {{0, 0}, {c.farX, 0}, {0, 1}}, 1);
        // The triangle is almost 1 high at x = 1, so (1, 0.25) is inside it whenever the path is
        // kept. It stays below y = 1, far from the square at 10, so the two paths cannot cancel
        // each other.
        EXPECT_EQ(c.farPathKept, AnyPieceContains(poly, 1.0f, 0.25f)) << c.name;
        EXPECT_TRUE(AnyPieceContains(poly, 10.5f, 10.5f)) << c.name << ": the other path stays";
    }
}

TEST_F(EdgePolygonCollider2DTest, SetPathRefusesAnIndexPastThePathsAndIgnoresAnEmptyList)
{
    GameObject& go = MakeObject("poly");
    PolygonCollider2D& poly = AddPolygon(go);
    const std::vector<Vector2f> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SetOnePath(poly, square, 0);
    ASSERT_EQ(1, poly.GetPolygon().GetPathCount());
    // Moved without a sync: only a rebuild puts the pieces at the new place.
    m_Settings->m_AutoSyncTransforms = false;
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    ASSERT_FALSE(AnyPieceContains(poly, 10.5f, 0.5f));
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Failed setting path. Index is out of bounds.");
        // Index 3 is refused with an error, and the triangle must not end up in any path. The
        // pieces still appear at x = 10, so the refusal does not skip the rebuild.
        SetOnePath(poly, {{5, 5}, {6, 5}, {6, 6}}, 3);
        log.Verify();
    }
    EXPECT_EQ(1, poly.GetPolygon().GetPathCount());
    EXPECT_EQ(4u, poly.GetPolygon().GetPath(0).size());
    ASSERT_FALSE(poly.GetShapes().empty());
    EXPECT_TRUE(AnyPieceContains(poly, 10.5f, 0.5f)) << "the unchanged collider is still rebuilt";
    EXPECT_NEAR(1.0f, TotalArea(poly), 1e-4f);

    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(20.0f, 0.0f, 0.0f));
    // A count of 0 returns earlier than a bad index does: nothing is logged, stored or rebuilt,
    // and the pieces stay at 10 although the object is at 20.
    poly.SetPath(0, square.data(), 0);
    EXPECT_TRUE(AnyPieceContains(poly, 10.5f, 0.5f)) << "an empty list does nothing, not even a rebuild";
    EXPECT_FALSE(AnyPieceContains(poly, 20.5f, 0.5f));
    // Put back so that the rest of the test runs with syncing on again.
    m_Settings->m_AutoSyncTransforms = true;

    // Index 1 (the path count) is also past the paths.
    LogCapture log;
    log.Expect(kLogTypeError, "Failed setting path. Index is out of bounds.");
    SetOnePath(poly, square, 1);
    log.Verify();

    // No path or a first path of 2 points: state 1.
    poly.SetPathCount(0);
    EXPECT_TRUE(poly.GetShapes().empty());
    EXPECT_EQ(Collider2D::kNoShape, poly.GetShapeCreationState());
    SetOnePath(poly, {{0, 0}, {1, 1}}, 0);
    EXPECT_EQ(Collider2D::kNoShape, poly.GetShapeCreationState());
}

TEST(ConvexPolygon2DTest, TheConvexTestRejectsWhatTheSolverCannotHold)
{
    // The squared weld distance, 0.0025 * 0.0025. Points 0.001 apart have a squared distance of
    // 1e-6 and count as one, which reduces the "welded to two" case to two points.
    const float t2 = 6.25e-6f;
    struct Case { const char* name; std::vector<Vector2f> points; bool valid; };
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"eight", {{1, 0}, {0.7f, 0.7f}, {0, 1}, {-0.7f, 0.7f}, {-1, 0}, {-0.7f, -0.7f}, {0, -1}, {0.7f, -0.7f}}, true},
        {"nine", {{1, 0}, {0.77f, 0.64f}, {0.17f, 0.98f}, {-0.5f, 0.87f}, {-0.94f, 0.34f}, {-0.94f, -0.34f}, {-0.5f, -0.87f}, {0.17f, -0.98f}, {0.77f, -0.64f}}, false},
        {"two", {{0, 0}, {1, 0}}, false},
        {"welded to two", {{0, 0}, {1, 0}, {1.001f, 0}}, false},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false},
        // Area 0.5 * 1 * h: h = 2.4e-7 gives 1.2e-7 (valid), 2.3e-7 gives 1.15e-7 (invalid).
        {"area just above", {{0, 0}, {1, 0}, {0.5f, 2.4e-7f}}, true},
        {"area just below", {{0, 0}, {1, 0}, {0.5f, 2.3e-7f}}, false},
        {"non-finite", {{0, 0}, {1, 0}, {0, std::numeric_limits<float>::infinity()}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidConvexPolygon2D(c.points.data(), (int)c.points.size(), t2)) << c.name;
}

TEST(ConvexPolygon2DTest, UnionOfOverlappingSquaresIsOneCleanedPath)
{
    // Composite paths use integers with 10000000 per unit. A path is a flat list of x and y in
    // turn, so point i is at 2 * i and 2 * i + 1.
    const int64_t u = 10000000;  // 1 unit
    dynamic_array<dynamic_array<int64_t>> paths(kMemTempAlloc), result(kMemTempAlloc);
    paths.resize_initialized(2);
    const int64_t a[] = {0, 0, u, 0, u, u, 0, u};
    // This square runs from 0.5 to 1.5 and overlaps the first by half. The union keeps the
    // overlap, giving an area of 1.5, unlike two overlapping paths within one collider, where it
    // is cut out.
    const int64_t b[] = {u / 2, 0, 3 * u / 2, 0, 3 * u / 2, u, u / 2, u};
    for (int64_t v : a) paths[0].push_back(v);
    for (int64_t v : b) paths[1].push_back(v);
    ASSERT_TRUE(UnitePolygonPaths2D(paths, result));
    ASSERT_EQ(1u, result.size());
    // The products reach about 1.5e14, which a double holds exactly, so the area can be compared
    // without a tolerance of its own.
    double twice = 0.0;
    const size_t n = result[0].size() / 2;
    for (size_t i = 0; i < n; ++i)
    {
        const size_t j = (i + 1) % n;
        twice += (double)result[0][2 * i] * (double)result[0][2 * j + 1] - (double)result[0][2 * j] * (double)result[0][2 * i + 1];
    }
    EXPECT_DOUBLE_EQ(1.5 * (double)u * (double)u, std::fabs(twice) / 2.0);
    EXPECT_EQ(4u, n) << "the cleaning removes the collinear joins";

    // Uniting nothing is reported as a failure, so a caller must check the result before using the
    // output.
    dynamic_array<dynamic_array<int64_t>> none(kMemTempAlloc);
    EXPECT_FALSE(UnitePolygonPaths2D(none, result));
}

TEST_F(EdgePolygonCollider2DTest, CompositePathsAreScaledTruncatedAndSkipFarPaths)
{
    GameObject& go = MakeObject("poly");
    PolygonCollider2D& poly = AddPolygon(go);
    poly.SetPathCount(2);
    SetOnePath(poly, {{0.25f, 0}, {1, 0}, {1, -1.5f}}, 0);
    SetOnePath(poly, {{0, 0}, {1e7f, 0}, {0, 1}}, 1);
    // The offset is added before the scaling: x = 0.25 + 0.5 = 0.75 becomes 7500000, x = 1.5
    // becomes 15000000, and y = -1.5 becomes -15000000 with its sign kept.
    poly.SetOffset(Vector2f(0.5f, 0.0f));
    dynamic_array<dynamic_array<int64_t>> paths(kMemTempAlloc);
    ASSERT_TRUE(poly.GetCompositePaths(paths, Matrix4x4f(Matrix4x4f::kIdentity)));
    ASSERT_EQ(1u, paths.size()) << "the path at 1e7 never reaches the integer scaling";
    ASSERT_EQ(6u, paths[0].size());
    EXPECT_EQ((int64_t)((double)0.75f * 1e7), paths[0][0]);
    EXPECT_EQ(15000000, paths[0][2]);
    EXPECT_EQ(-15000000, paths[0][5]);
}

// Both colliders refuse to make shapes here even when asked directly, and leave the output array
// empty, so the caller has nothing to release.
TEST_F(EdgePolygonCollider2DTest, CollidersMakeNoShapeOnAnInactiveObject)
{
    GameObject& go = MakeObject("off", nullptr, false);
    EdgeCollider2D& edge = AddEdge(go);
    PolygonCollider2D& poly = AddPolygon(go);
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    EXPECT_FALSE(edge.CreateShapes(shapes, Matrix4x4f(Matrix4x4f::kIdentity)));
    EXPECT_FALSE(poly.CreateShapes(shapes, Matrix4x4f(Matrix4x4f::kIdentity)));
    EXPECT_TRUE(shapes.empty());
    dynamic_array<dynamic_array<int64_t>> paths(kMemTempAlloc);
    EXPECT_FALSE(poly.GetCompositePaths(paths, Matrix4x4f(Matrix4x4f::kIdentity)));
}

TEST_F(EdgePolygonCollider2DTest, TheStoredFormRoundTripsAndTruncatedRecordsDoNotCrash)
{
    GameObject& go = MakeObject("edge");
    EdgeCollider2D& edge = AddEdge(go);
    const Vector2f line[3] = {Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 7)};
    edge.SetPoints(line, 3);
    edge.SetEdgeRadius(0.5f);
    WrittenData data;
    WriteObject(edge, data);
    TypeTree tree(kMemTypeTree);
    BuildObjectTree(edge, tree);
    EXPECT_FALSE(tree.Root().FindByPath("m_EdgeRadius").IsNull());
    EXPECT_FALSE(tree.Root().FindByPath("m_Points").IsNull());
    // Collider part 44 bytes, radius 4, count 4 and 3 points of 8.
    EXPECT_EQ(44u + 4u + 4u + 24u, data.Size());

    GameObject& owner = MakeObject("copy");
    EdgeCollider2D& read = AddEdge(owner);
    // The read reports how many bytes it used. Equality with the written size shows that the
    // reader and the writer agree on the layout, with nothing left over.
    EXPECT_EQ(data.Size(), ReadObject(read, data));
    // After each raw read in this test the owner is set by hand, because the read bypasses the
    // usual step of attaching a component to its object.
    read.SetGameObjectInternal(&owner);
    ASSERT_EQ(3u, read.GetPoints().size());
    EXPECT_EQ(Vector2f(5, 7), read.GetPoints()[2]);
    EXPECT_EQ(0.5f, read.GetEdgeRadius());

    GameObject& pgo = MakeObject("poly");
    PolygonCollider2D& poly = AddPolygon(pgo);
    poly.SetPathCount(2);
    SetOnePath(poly, {{0, 0}, {1, 0}, {0, 1}}, 0);
    SetOnePath(poly, {{5, 5}, {6, 5}, {6, 6}, {5, 6}}, 1);
    WrittenData pdata;
    WriteObject(poly, pdata);
    TypeTree ptree(kMemTypeTree);
    BuildObjectTree(poly, ptree);
    EXPECT_STREQ("SpriteTilingProperty", ptree.Root().FindByPath("m_SpriteTilingProperty").Type());
    EXPECT_EQ(0x800011u, ptree.Root().FindByPath("m_SpriteTilingProperty").GetNode()->m_MetaFlag & 0x800011u);
    EXPECT_STREQ("Polygon2D", ptree.Root().FindByPath("m_Points").Type());
    EXPECT_FALSE(ptree.Root().FindByPath("m_Points.m_Paths").IsNull());
    // Collider 44, tiling record 40 + 4 + 4 + 1 (aligned 52), auto tiling 4, path count 4,
    // then 4 + 24 and 4 + 32.
    EXPECT_EQ(44u + 52u + 4u + 4u + 28u + 36u, pdata.Size());
    GameObject& powner = MakeObject("pcopy");
    PolygonCollider2D& pread = AddPolygon(powner);
    EXPECT_EQ(pdata.Size(), ReadObject(pread, pdata));
    pread.SetGameObjectInternal(&powner);
    ASSERT_EQ(2, pread.GetPolygon().GetPathCount());
    EXPECT_EQ(Vector2f(5, 6), pread.GetPolygon().GetPath(1)[3]);

    // Every truncation of the records reads without a crash.
    for (WrittenData* source : {&data, &pdata})
    {
        // Steps of 3 do not line up with the 4-byte fields, so cuts fall inside values as well as
        // between them. The 76-byte edge record gives 26 cuts, the 168-byte polygon record 56.
        for (size_t cut = 0; cut < source->Size(); cut += 3)
        {
            GameObject& target = MakeObject("cut");
            Collider2D& c = source == &data ? static_cast<Collider2D&>(AddEdge(target)) : static_cast<Collider2D&>(AddPolygon(target));
            LogCapture quiet;
            std::unique_ptr<MemoryCacherReadBlocks> blocks = source->Source();
            BinaryReadTransfer transfer(0, c.GetMemoryLabel());
            // The reader is told that the data ends at cut, so whatever lies beyond it must be
            // treated as absent, array counts included.
            transfer.SetupRead(blocks.get(), 0, cut);
            c.TransferBinaryRead(transfer);
            transfer.EndRead();
            c.SetGameObjectInternal(&target);
            // Run after the read, as this is the step that replaces values a half-read record may
            // have left unusable; the checks below rely on it.
            c.CheckConsistency();
            // A cut record never yields more points than the whole one held, nor bad ones.
            if (source == &data)
            {
                const EdgeCollider2D& e = static_cast<const EdgeCollider2D&>(c);
                EXPECT_LE(e.GetPoints().size(), 3u) << cut;
                for (const Vector2f& p : e.GetPoints())
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << cut;
            }
            else
            {
                // The whole record holds 3 + 4 = 7 points in its two paths.
                EXPECT_LE(static_cast<const PolygonCollider2D&>(c).GetPolygon().GetTotalPointCount(), 7u) << cut;
            }
        }
    }
}
}

namespace
{
TEST_F(EdgePolygonCollider2DTest, AMillionPointPathIsMadeWithoutACrash)
{
    const size_t count = 1000000;
    std::vector<Vector2f> circle(count);
    for (size_t i = 0; i < count; ++i)
    {
        const double angle = 6.283185307179586 * (double)i / (double)count;
        circle[i] = Vector2f((float)(1000.0 * std::cos(angle)), (float)(1000.0 * std::sin(angle)));
    }
    GameObject& go = MakeObject("big");
    EdgeCollider2D& edge = AddEdge(go);
    ASSERT_TRUE(edge.SetPoints(circle.data(), circle.size()));
    ASSERT_EQ(1u, edge.GetShapes().size());
    // Neighbours 0.00628 apart: just below the weld distance's root (0.00709), so about every
    // second point is welded away; the test counts the kept ones itself.
    int kept = 1;
    // Distances are measured from the last kept point, not from the previous input point. One step
    // is about 3.9e-5 squared and is welded; two steps are about 1.6e-4 and are kept. Comparing
    // with the direct neighbour would weld nearly the whole circle away.
    Vector2f last = circle[0];
    for (size_t i = 1; i < count; ++i)
    {
        const float dx = circle[i].x - last.x, dy = circle[i].y - last.y;
        if (dx * dx + dy * dy > EdgeCollider2D::kWeldDistance2)
        {
            last = circle[i];
            ++kept;
        }
    }
    EXPECT_EQ(kept, Chain(edge).m_count);

    // A million points round a unit square: consecutive points 4e-6 apart are welded at the
    // 0.0025 tolerance, so the pieces stay few and together cover the square.
    std::vector<Vector2f> square(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Maps i to a position along the four sides. For i = 375000, t = 1.5, so side = 1 and u =
        // 0.5, which gives the point (1, 0.5).
        const float t = 4.0f * (float)i / (float)count;
        // The cap keeps side + 1 inside the corner table even if t were to round up to 4.
        const int side = std::min(3, (int)t);
        const float u = t - (float)side;
        // The first corner is repeated at the end so that the fourth side can lead back to the
        // start without a special case.
        const Vector2f corners[5] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1), Vector2f(0, 0)};
        square[i] = corners[side] + (corners[side + 1] - corners[side]) * u;
    }
    PolygonCollider2D& poly = AddPolygon(go);
    SetOnePath(poly, square, 0);
    ASSERT_FALSE(poly.GetShapes().empty());
    EXPECT_NEAR(1.0f, TotalArea(poly), 1e-3f);
    EXPECT_TRUE(AnyPieceContains(poly, 0.5f, 0.5f));
    // A step empties the broad phase's move buffer; destroying 125,000 fresh chain proxies
    // without one costs a scan of that buffer each.
    EXPECT_TRUE(GetPhysicsManager2D().Simulate(0.0f));
}
}

#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"

namespace
{
// The older stored form of a polygon collider's paths: the same record under "m_Poly".
struct PolygonOldNamePaths2D
{
    // Uses the same type name and the same inner field name as the current record, so the outer
    // field name is the one difference the test exercises.
    static const char* GetTypeString() { return "Polygon2D"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }
    dynamic_array<dynamic_array<SerializedVector2f>> m_Paths{kMemTempAlloc};
    template<class T> void Transfer(T& transfer) { transfer.Transfer(m_Paths, "m_Paths"); }
};

// Stands in for the whole component when writing: its stream holds just the paths, without any of
// the other collider fields. The one Transfer template serves both the writing of the data and the
// building of the tree, which keeps the two in agreement.
struct PolygonOldNameRoutine2D
{
    PolygonOldNamePaths2D poly;
    template<class T> void Transfer(T& transfer) { transfer.Transfer(poly, "m_Poly"); }
};

TEST_F(EdgePolygonCollider2DTest, PathsStoredUnderTheOldNameLoadIntoThePoints)
{
    PolygonOldNameRoutine2D old;
    old.poly.m_Paths.resize_initialized(1);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 3)})
        old.poly.m_Paths[0].push_back(SerializedVector2f(p));
    WrittenData data;
    // Written under the component's own type name, so that the root of the tree matches the class
    // that will read it.
    WriteRoutine(old, "PolygonCollider2D", data);
    TypeTree tree(kMemTypeTree);
    BuildRoutineTree(old, "PolygonCollider2D", tree);
    GameObject& go = MakeObject("poly");
    PolygonCollider2D& poly = AddPolygon(go);
    ASSERT_EQ(5u, poly.GetPolygon().GetPath(0).size()) << "the pentagon before the read";
    // The tree goes along with the data so that fields are found by name. The plain binary read
    // used in the round trip goes by position and could not recognise an old name.
    ReadObjectWithTree(poly, tree, data);
    poly.SetGameObjectInternal(&go);
    ASSERT_EQ(1, poly.GetPolygon().GetPathCount());
    ASSERT_EQ(3u, poly.GetPolygon().GetPath(0).size());
    EXPECT_EQ(Vector2f(2, 3), poly.GetPolygon().GetPath(0)[2]);
}
}

#include "Runtime/Jobs/JobSystem.h"

namespace
{
// Adds a job system for the whole suite, which the tiling work needs. One that already existed is
// used and left running; one made here is destroyed at the end, so other suites find things as
// they were.
class TiledPolygonCollider2DTest : public EdgePolygonCollider2DTest
{
protected:
    static void SetUpTestSuite()
    {
        s_CreatedJobs = !IsJobSystemCreated();
        if (s_CreatedJobs)
            CreateJobSystem();
    }
    static void TearDownTestSuite()
    {
        if (s_CreatedJobs)
            DestroyJobSystem();
    }
    // Static because the suite hooks are static; it records whether the job system is this suite's
    // to destroy.
    static bool s_CreatedJobs;
};
bool TiledPolygonCollider2DTest::s_CreatedJobs = false;

TEST_F(TiledPolygonCollider2DTest, ATiledColliderIsMadeFromTheUnitedTiles)
{
    GameObject& go = MakeObject("tiled");
    PolygonCollider2D& poly = AddPolygon(go);
    const Vector2f square[4] = {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)};
    poly.SetPath(0, square, 4);
    ASSERT_NEAR(4.0f, TotalArea(poly), 1e-4f);

    // One cell of old size 4 x 4 drawn 10 x 4 in tiled mode: 2.5 tiles, the square repeated as
    // [-4, -2] and [0, 2] and clipped to [4, 5] in the last, half tile: 4 + 4 + 2.
    SpriteTilingProperty property;
    // With a centred pivot the drawn range is -5 to 5 and the 4-wide tiles are centred at -3, 1
    // and 5. The last square would reach from 4 to 6, but the range ends at 5, so just 1 * 2 of it
    // remains.
    property.pivot = Vector2f(0.5f, 0.5f);
    property.oldSize = Vector2f(4, 4);
    property.newSize = Vector2f(10, 4);
    property.drawMode = 2;
    poly.SetSpriteTilingProperty(property);
    EXPECT_NEAR(4.0f, TotalArea(poly), 1e-4f) << "without auto tiling the record changes nothing";
    poly.SetAutoTiling(true);
    // The rebuild is asked for explicitly after the switch is turned on, and the area grows from 4
    // to 10.
    poly.OnTilingChanged();
    EXPECT_NEAR(10.0f, TotalArea(poly), 1e-3f);
    EXPECT_TRUE(AnyPieceContains(poly, -3.0f, 0.0f));
    EXPECT_TRUE(AnyPieceContains(poly, 1.0f, 0.0f));
    EXPECT_TRUE(AnyPieceContains(poly, 4.5f, 0.0f));
    EXPECT_FALSE(AnyPieceContains(poly, -1.0f, 0.0f)) << "between the tiles";
    EXPECT_FALSE(AnyPieceContains(poly, 3.0f, 0.0f)) << "between the tiles";
    EXPECT_FALSE(AnyPieceContains(poly, 5.5f, 0.0f)) << "past the drawn size";

    // The composite form gives the united integer paths, each tile one path.
    dynamic_array<dynamic_array<int64_t>> paths(kMemTempAlloc);
    ASSERT_TRUE(poly.GetCompositePaths(paths, Matrix4x4f(Matrix4x4f::kIdentity)));
    // The gaps from -2 to 0 and from 2 to 4 keep the squares apart, so the union cannot join them
    // and three separate paths remain.
    EXPECT_EQ(3u, paths.size());
}
}
