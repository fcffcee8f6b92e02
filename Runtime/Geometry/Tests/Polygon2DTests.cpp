// Polygon2D: path counts, setting paths (with the out-of-range error), sprite shapes and outlines,
// regular polygons and the replacement of non-finite points.

#include "Runtime/2D/SpriteShapes.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Checks Polygon2D through its own calls: MakePath builds the input, the polygon stores or
    // derives paths, and ExpectPath compares them point by point and exactly. Only points computed
    // with sine and cosine get a tolerance. The sprite tests also swap the shared sprite queries
    // for FakeSprites, whose static fields carry a test's shapes in and the received arguments
    // out. They depend on the SpriteShapeTest fixture, which resets those inputs before each test
    // and restores the real queries afterwards.
    const char* const kOutOfBounds = "Failed setting path. Index is out of bounds.";

    // Callers here leave the label at its default, while several polygons use kMemPhysics2D. The
    // label checks can therefore tell a polygon's own label from that of the path passed in.
    Polygon2D::TPath MakePath(std::initializer_list<Vector2f> points, MemLabelId label = kMemDefault)
    {
        Polygon2D::TPath path(label);
        for (const Vector2f& p : points)
            path.push_back(p);
        return path;
    }

    void ExpectPath(std::initializer_list<Vector2f> expected, const Polygon2D::TPath& actual)
    {
        // Stops the loop below from indexing past the end of a shorter path. A fatal assertion
        // leaves only this helper, so the calling test carries on after a mismatch.
        ASSERT_EQ(expected.size(), actual.size());
        size_t i = 0;
        for (const Vector2f& p : expected)
        {
            // Exact float comparison: NaN would never match, and -0.0f counts as equal to 0.0f.
            EXPECT_EQ(p.x, actual[i].x) << i;
            EXPECT_EQ(p.y, actual[i].y) << i;
            ++i;
        }
    }

    // Sprite services for the tests: shapes or an outline chosen per test.
    struct FakeSprites
    {
        // Both pointers are borrowed. Tests aim them at local lists, so they are valid only while
        // that test's body runs.
        static SpriteShapePaths* shapes;
        static SpriteShapePaths* outline;
        static float lastDetail;
        static int lastAlphaMode;
        static float lastTolerance;
        // Reset for each test, unlike the last* fields, which keep older values until Generate
        // runs. Check this count before relying on them.
        static int outlineCalls;

        static const SpriteShapePaths* GetShapes(const Sprite&) { return shapes; }
        // Appends to the output without clearing it, so paths already in the list would stay in
        // front. The unnamed int is ignored.
        static void Generate(const Sprite&, float detail, uint8_t alphaMode, SpriteShapePaths& out, int, float tolerance)
        {
            ++outlineCalls;
            lastDetail = detail;
            lastAlphaMode = alphaMode;
            lastTolerance = tolerance;
            if (outline != nullptr)
                for (size_t i = 0; i < outline->size(); ++i)
                    out.push_back((*outline)[i]);
        }
    };
    SpriteShapePaths* FakeSprites::shapes = nullptr;
    SpriteShapePaths* FakeSprites::outline = nullptr;
    float FakeSprites::lastDetail = 0;
    int FakeSprites::lastAlphaMode = 0;
    float FakeSprites::lastTolerance = 0;
    int FakeSprites::outlineCalls = 0;

    class SpriteShapeTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Must come before the two assignments below; saved any later, the fakes themselves
            // would be restored in TearDown.
            m_Saved = GetSpriteShapeQueries();
            GetSpriteShapeQueries().getPhysicsShapes = &FakeSprites::GetShapes;
            GetSpriteShapeQueries().generateOutline = &FakeSprites::Generate;
            FakeSprites::shapes = nullptr;
            FakeSprites::outline = nullptr;
            FakeSprites::outlineCalls = 0;
        }
        // GoogleTest runs this even when a fatal assertion ends the test body early, so the fakes
        // do not leak into later tests.
        void TearDown() override { GetSpriteShapeQueries() = m_Saved; }

        // Any address serves: the fake services never look inside the sprite.
        const Sprite* AnySprite() const { return reinterpret_cast<const Sprite*>(&m_Saved); }

        SpriteShapeQueries m_Saved;
    };
}

TEST(Polygon2DTest, SetPathOnAnEmptyPolygonCreatesTheFirstPathOnly)
{
    LogCapture log;
    Polygon2D polygon(kMemPhysics2D);
    EXPECT_EQ(0, polygon.GetPathCount());
    polygon.SetPath(0, MakePath({ Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6) }));
    ASSERT_EQ(1, polygon.GetPathCount());
    ExpectPath({ Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6) }, polygon.GetPath(0));
    // The argument was built with the default label, so the stored path must have kept the
    // polygon's.
    EXPECT_EQ(kMemPhysics2D, polygon.GetPath(0).get_memory_label());
    EXPECT_EQ(0u, log.Count());

    // Index 1 is past the end: logged, nothing changes.
    polygon.SetPath(1, MakePath({ Vector2f(9, 9) }));
    // The expectation is stated after the call and matched against what the log has captured so
    // far.
    log.Expect(kLogTypeError, kOutOfBounds).InstanceID(0);
    EXPECT_TRUE(log.Verify());
    ASSERT_EQ(1, polygon.GetPathCount());
    ExpectPath({ Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6) }, polygon.GetPath(0));

    // Without this, the message logged for index 1 could satisfy the check for index -1.
    log.Clear();
    polygon.SetPath(-1, MakePath({ Vector2f(9, 9) }));
    log.Expect(kLogTypeError, kOutOfBounds);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1, polygon.GetPathCount());

    // Replacing a path with fewer points.
    log.Clear();
    polygon.SetPath(0, MakePath({ Vector2f(-1, -1) }));
    ExpectPath({ Vector2f(-1, -1) }, polygon.GetPath(0));
    // A polygon with no paths refuses index 1 too (only 0 creates the first path).
    Polygon2D empty;
    empty.SetPath(1, MakePath({ Vector2f(9, 9) }));
    EXPECT_EQ(0, empty.GetPathCount());
    log.Expect(kLogTypeError, kOutOfBounds);
    EXPECT_TRUE(log.Verify());
}

TEST(Polygon2DTest, SetPathAcceptsItsOwnPointsAndAnEmptyPath)
{
    Polygon2D polygon;
    polygon.SetPathCount(2);
    polygon.SetPath(0, MakePath({ Vector2f(1, 1), Vector2f(2, 2) }));
    // The points come from path 0 itself and from another path of the same polygon.
    polygon.SetPath(0, polygon.GetPath(0));
    // Emptying the destination before reading the source would leave 0 points here instead of 2.
    ExpectPath({ Vector2f(1, 1), Vector2f(2, 2) }, polygon.GetPath(0));
    polygon.SetPath(1, polygon.GetPath(0));
    ExpectPath({ Vector2f(1, 1), Vector2f(2, 2) }, polygon.GetPath(1));
    polygon.SetPath(0, Polygon2D::TPath());
    EXPECT_EQ(0u, polygon.GetPath(0).size());
    // An empty path keeps its slot but adds no points: 0 from path 0 plus 2 from path 1.
    EXPECT_EQ(2u, polygon.GetTotalPointCount());
}

TEST(Polygon2DTest, SetPathCountAddsEmptyPathsWithThePolygonsLabelAndDestroysRemovedOnes)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPath(0, MakePath({ Vector2f(1, 1) }));
    polygon.SetPathCount(3);
    ASSERT_EQ(3, polygon.GetPathCount());
    ExpectPath({ Vector2f(1, 1) }, polygon.GetPath(0));
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(0u, polygon.GetPath(i).size());
        EXPECT_EQ(kMemPhysics2D, polygon.GetPath(i).get_memory_label());
    }
    polygon.SetPathCount(1);
    EXPECT_EQ(1, polygon.GetPathCount());
    ExpectPath({ Vector2f(1, 1) }, polygon.GetPath(0));
    polygon.SetPathCount(0);
    EXPECT_EQ(0, polygon.GetPathCount());
    EXPECT_TRUE(polygon.IsEmpty());

    // Growth: doubling, or straight to the count when that is more.
    Polygon2D growing;
    growing.SetPathCount(5);
    // Twice the old capacity is 0, less than the 5 asked for, so the list goes straight to 5.
    EXPECT_EQ(5u, growing.GetPaths().capacity());
    growing.SetPathCount(6);
    // 6 no longer fits in 5, and doubling to 10 covers it.
    EXPECT_EQ(10u, growing.GetPaths().capacity());

    growing.Clear();
    EXPECT_EQ(0, growing.GetPathCount());
    // Clear gives back the list's storage as well, taking the capacity from 10 to 0.
    EXPECT_EQ(0u, growing.GetPaths().capacity());
}

TEST(Polygon2DTest, ResizePathsWithCopiesCopiesTheGivenPathIntoNewSlotsOnly)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPath(0, MakePath({ Vector2f(1, 1) }));
    const Polygon2D::TPath source = MakePath({ Vector2f(7, 8), Vector2f(9, 10) });
    polygon.ResizePathsWithCopies(3, source);
    ASSERT_EQ(3, polygon.GetPathCount());
    ExpectPath({ Vector2f(1, 1) }, polygon.GetPath(0));
    ExpectPath({ Vector2f(7, 8), Vector2f(9, 10) }, polygon.GetPath(1));
    ExpectPath({ Vector2f(7, 8), Vector2f(9, 10) }, polygon.GetPath(2));
    EXPECT_EQ(kMemPhysics2D, polygon.GetPath(2).get_memory_label());
    // Separate buffers: each new slot owns its points, so changing one copy cannot alter another.
    EXPECT_NE(polygon.GetPath(1).data(), polygon.GetPath(2).data());

    // The source may be one of the polygon's own paths, even when the list moves.
    polygon.ResizePathsWithCopies(40, polygon.GetPath(0));
    ASSERT_EQ(40, polygon.GetPathCount());
    // Growing from 3 to 40 slots can reallocate the list while the source is a reference into it.
    // The last slot shows that the source's points survived until the final copy.
    ExpectPath({ Vector2f(1, 1) }, polygon.GetPath(39));
    polygon.ResizePathsWithCopies(1, source);
    EXPECT_EQ(1, polygon.GetPathCount());
}

TEST(Polygon2DTest, ClearPathFreesThePoints)
{
    Polygon2D::TPath path = MakePath({ Vector2f(1, 1), Vector2f(2, 2) });
    Polygon2D::ClearPath(path);
    EXPECT_EQ(0u, path.size());
    // Size 0 alone would also hold for a path that was emptied but kept its buffer.
    EXPECT_EQ(0u, path.capacity());
}

TEST(Polygon2DTest, RegularPolygonStartsAboveTheCentreAndGoesCounterClockwise)
{
    Polygon2D polygon;
    polygon.SetPath(0, MakePath({ Vector2f(5, 5) }));
    // Leaves three paths, one of them with a point, so the checks below show that old content is
    // replaced by a single path.
    polygon.SetPathCount(3);
    polygon.SetRegularPolygon(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1, polygon.GetPathCount());
    const Polygon2D::TPath& path = polygon.GetPath(0);
    ASSERT_EQ(4u, path.size());
    // Point k lies at (-sin, cos) of k times 90 degrees: k = 1 gives (-1, 0) and k = 3 gives (1,
    // 0).
    const Vector2f expected[4] = { Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0, -1), Vector2f(1, 0) };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, path[i].x, 1e-6f) << i;
        EXPECT_NEAR(expected[i].y, path[i].y, 1e-6f) << i;
    }
    // The first point is exactly above the centre (angle 0), scaled by the radii.
    polygon.SetRegularPolygon(5, Vector2f(2, 3), Vector2f(10, 20));
    ASSERT_EQ(5u, polygon.GetPath(0).size());
    // Exact comparison works at angle 0, where sine is 0 and cosine is 1: x = 10 - 2 * 0 and y =
    // 20 + 3 * 1.
    EXPECT_EQ(10.0f, polygon.GetPath(0)[0].x);
    EXPECT_EQ(23.0f, polygon.GetPath(0)[0].y);
    for (int k = 0; k < 5; ++k)
    {
        const double angle = 2.0 * M_PI * k / 5.0;
        // The tolerance is wider than for the unit polygon because floats between 16 and 32 are
        // about 2e-6 apart.
        EXPECT_NEAR(10.0 - 2.0 * std::sin(angle), polygon.GetPath(0)[k].x, 1e-5);
        EXPECT_NEAR(20.0 + 3.0 * std::cos(angle), polygon.GetPath(0)[k].y, 1e-5);
    }

    polygon.SetRegularPolygon(0, Vector2f(1, 1), Vector2f(0, 0));
    // Zero corners still leave one path, just without points, so the path count alone does not
    // reveal an empty result.
    EXPECT_EQ(1, polygon.GetPathCount());
    EXPECT_EQ(0u, polygon.GetPath(0).size());
}

TEST(Polygon2DTest, ReplaceNonFinitePointsOnlyTouchesPointsWithInfOrNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Polygon2D polygon;
    polygon.SetPathCount(2);
    // One bad coordinate replaces the whole point: (nan, 2) becomes (0, 0), losing its finite 2.
    // Points are not removed, so indices stay the same.
    polygon.SetPath(0, MakePath({ Vector2f(nan, 2), Vector2f(3, 4), Vector2f(5, -inf) }));
    // The largest float is finite and must not be taken for infinity.
    polygon.SetPath(1, MakePath({ Vector2f(std::numeric_limits<float>::max(), -0.0f), Vector2f(inf, nan) }));
    polygon.ReplaceNonFinitePoints();
    ExpectPath({ Vector2f(0, 0), Vector2f(3, 4), Vector2f(0, 0) }, polygon.GetPath(0));
    ExpectPath({ Vector2f(std::numeric_limits<float>::max(), -0.0f), Vector2f(0, 0) }, polygon.GetPath(1));
    // ExpectPath cannot see the sign of zero, so this is what proves the finite point was left
    // untouched.
    EXPECT_TRUE(std::signbit(polygon.GetPath(1)[0].y));
}

TEST_F(SpriteShapeTest, PhysicsShapesComeFirstOneShapePerPath)
{
    SpriteShapePaths shapes(kMemDefault);
    shapes.push_back(MakePath({ Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1) }));
    shapes.push_back(MakePath({ Vector2f(5, 5), Vector2f(6, 5), Vector2f(6, 6), Vector2f(5, 6) }));
    FakeSprites::shapes = &shapes;

    Polygon2D polygon(kMemPhysics2D);
    // Seven paths beforehand and two afterwards show that the shapes replace the old paths rather
    // than being added to them.
    polygon.SetPathCount(7);
    polygon.SetFromSpriteShapes(AnySprite(), Vector2f(0, 0), 200, 1, 0.25f);
    ASSERT_EQ(2, polygon.GetPathCount());
    ExpectPath({ Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1) }, polygon.GetPath(0));
    ExpectPath({ Vector2f(5, 5), Vector2f(6, 5), Vector2f(6, 6), Vector2f(5, 6) }, polygon.GetPath(1));
    EXPECT_EQ(kMemPhysics2D, polygon.GetPath(1).get_memory_label());
    // When physics shapes exist, the outline generator is not called at all.
    EXPECT_EQ(0, FakeSprites::outlineCalls);

    // An offset moves every point.
    polygon.SetFromSpriteShapes(AnySprite(), Vector2f(0.5f, -2), 200, 1, 0.25f);
    ExpectPath({ Vector2f(0.5f, -2), Vector2f(1.5f, -2), Vector2f(1.5f, -1) }, polygon.GetPath(0));
    ExpectPath({ Vector2f(5.5f, 3), Vector2f(6.5f, 3), Vector2f(6.5f, 4), Vector2f(5.5f, 4) }, polygon.GetPath(1));
    // An offset along y alone counts as well.
    polygon.SetFromSpriteShapes(AnySprite(), Vector2f(0, 3), 200, 1, 0.25f);
    // Each call starts again from the sprite's shapes, so offsets do not add up: (1, 1) becomes
    // (1, 4), not the (1.5, 2) that moving the previous result would give.
    ExpectPath({ Vector2f(0, 3), Vector2f(1, 3), Vector2f(1, 4) }, polygon.GetPath(0));
}

TEST_F(SpriteShapeTest, WithoutPhysicsShapesTheOutlineIsTraced)
{
    // A list that exists but is empty, as opposed to the null one used further down.
    SpriteShapePaths noShapes(kMemDefault);
    FakeSprites::shapes = &noShapes;
    SpriteShapePaths outline(kMemDefault);
    outline.push_back(MakePath({ Vector2f(0.1f, 0.2f), Vector2f(0.3f, 0.4f), Vector2f(0.5f, 0.6f) }));
    FakeSprites::outline = &outline;

    Polygon2D polygon;
    polygon.SetFromSpriteShapes(AnySprite(), Vector2f(0, 0), 200, 1, 0.25f);
    EXPECT_EQ(1, FakeSprites::outlineCalls);
    EXPECT_EQ(200.0f, FakeSprites::lastDetail);
    EXPECT_EQ(1, FakeSprites::lastAlphaMode);
    EXPECT_EQ(0.25f, FakeSprites::lastTolerance);
    ASSERT_EQ(1, polygon.GetPathCount());
    // A zero offset leaves the points exactly as traced.
    ExpectPath({ Vector2f(0.1f, 0.2f), Vector2f(0.3f, 0.4f), Vector2f(0.5f, 0.6f) }, polygon.GetPath(0));

    // Null shapes count as none too; an empty outline leaves no path.
    FakeSprites::shapes = nullptr;
    FakeSprites::outline = nullptr;
    polygon.SetFromSpriteShapes(AnySprite(), Vector2f(1, 1), 200, 1, 0.25f);
    // The counter runs on from the first call in this test, so 2 means one more trace.
    EXPECT_EQ(2, FakeSprites::outlineCalls);
    // The path traced by the first call is gone too, although nothing replaced it.
    EXPECT_EQ(0, polygon.GetPathCount());

    // No sprite: only cleared.
    polygon.SetPath(0, MakePath({ Vector2f(1, 1) }));
    // The path set just before matters: the polygon was already empty, so without it a call that
    // did nothing would also pass.
    polygon.SetFromSpriteShapes(nullptr, Vector2f(1, 1), 200, 1, 0.25f);
    EXPECT_EQ(0, polygon.GetPathCount());
}
