/*
 * Checks b2Distance, b2TestOverlap and b2TimeOfImpact against slow references and hand-picked edge
 * cases. The brute-force helpers work in double precision on world-space vertices and give the
 * distance that the iterative search must reproduce. For the time of impact the reference is
 * b2Distance itself, sampled over the sweep and refined by bisection, so those checks lean on the
 * distance test holding. The random tests use fixed seeds and count their outcomes, so that a run
 * which hardly reaches a branch fails.
 */
#include "Modules/Physics2D/Solver/b2CapsuleShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2TimeOfImpact.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
b2Transform DistanceTestXf(float x, float y, float angle)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// Projects p onto the line through a and b, then clamps the parameter so that points beyond an end
// measure to that end. With a = (0,0), b = (2,0), p = (5,4): t = 10/4 = 2.5, clamped to 1, leaving
// (3,4) and a distance of 5. A zero-length segment takes t = 0 and measures to a.
double BruteSegmentPointDistance(b2Vec2 a, b2Vec2 b, b2Vec2 p)
{
    double ex = b.x - a.x, ey = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    double l2 = ex * ex + ey * ey;
    double t = l2 > 0.0 ? (px * ex + py * ey) / l2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    double dx = px - t * ex, dy = py - t * ey;
    return std::sqrt(dx * dx + dy * dy);
}

// Needs counterclockwise vertices: p is outside as soon as it lies strictly to the right of one
// edge. A point exactly on an edge counts as inside, and fewer than three vertices enclose
// nothing.
bool BruteInsideConvex(const std::vector<b2Vec2>& poly, b2Vec2 p)
{
    if (poly.size() < 3)
        return false;
    for (size_t i = 0; i < poly.size(); ++i)
    {
        b2Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        if ((double)(b.x - a.x) * (p.y - a.y) - (double)(b.y - a.y) * (p.x - a.x) < 0.0)
            return false;
    }
    return true;
}

// Reference: 0 when the sets intersect, else the smallest vertex-to-edge distance both ways.
double BruteConvexDistance(const std::vector<b2Vec2>& A, const std::vector<b2Vec2>& B)
{
    for (b2Vec2 p : A)
        if (BruteInsideConvex(B, p))
            return 0.0;
    for (b2Vec2 p : B)
        if (BruteInsideConvex(A, p))
            return 0.0;
    auto side = [](b2Vec2 a, b2Vec2 b, b2Vec2 p) { return (double)(b.x - a.x) * (p.y - a.y) - (double)(b.y - a.y) * (p.x - a.x); };
    // Two shapes can cross with no vertex of either inside the other, as two long boxes forming a
    // plus sign do. Edges cross when each one's end points lie strictly on opposite sides of the
    // other; mere touching gives a product of 0 and is left to the distance loop below.
    for (size_t i = 0; i < A.size(); ++i)
        for (size_t j = 0; j < B.size(); ++j)
        {
            b2Vec2 a1 = A[i], a2 = A[(i + 1) % A.size()], b1 = B[j], b2 = B[(j + 1) % B.size()];
            if (side(a1, a2, b1) * side(a1, a2, b2) < 0.0 && side(b1, b2, a1) * side(b1, b2, a2) < 0.0)
                return 0.0;
        }
    double best = 1e30;
    auto edges = [](const std::vector<b2Vec2>& P, size_t i) { return std::make_pair(P[i], P[(i + 1) % P.size()]); };
    // For disjoint convex polygons the shortest distance is always reached at a vertex of one and
    // an edge of the other. Each (i, j) tests vertex i of A against edge j of B and vertex j of B
    // against edge i of A, so one double loop covers both directions.
    for (size_t i = 0; i < A.size(); ++i)
        for (size_t j = 0; j < B.size(); ++j)
        {
            auto ea = edges(A, i);
            auto eb = edges(B, j);
            best = std::min(best, BruteSegmentPointDistance(eb.first, eb.second, A[i]));
            best = std::min(best, BruteSegmentPointDistance(ea.first, ea.second, B[j]));
        }
    return best;
}

// Reads the vertices back from the shape, so the reference measures the polygon that was stored
// and not the raw random points. The shape's radius is left out, which matches useRadii = false in
// the test.
std::vector<b2Vec2> WorldVertices(const b2PolygonShape& p, const b2Transform& xf)
{
    std::vector<b2Vec2> out;
    for (int32 i = 0; i < p.m_count; ++i)
        out.push_back(b2Mul(xf, p.m_vertices[i]));
    return out;
}

b2PolygonShape RandomDistancePolygon(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> n(3, 8);
    b2Vec2 pts[8];
    int count = n(rng);
    for (int i = 0; i < count; ++i)
        pts[i].Set(u(rng), u(rng));
    b2PolygonShape p;
    p.Set(pts, count);
    return p;
}

// Distance between the bare cores. The empty cache makes every call start cold, so a result does
// not depend on the call before it.
float DistanceNoRadii(const b2DistanceProxy& a, const b2DistanceProxy& b, const b2Transform& xfA, const b2Transform& xfB)
{
    b2DistanceInput in;
    in.proxyA = a;
    in.proxyB = b;
    in.transformA = xfA;
    in.transformB = xfB;
    in.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    return out.distance;
}

// The sweep runs from c0, a0 at time 0 to c, a at time 1. With a zero local centre the swept
// centre is also the body's origin, so the positions passed in are used as they are.
b2Sweep MakeDistanceSweep(b2Vec2 c0, b2Vec2 c, float a0, float a)
{
    b2Sweep s;
    s.localCenter.SetZero();
    s.c0 = c0;
    s.c = c;
    s.a0 = a0;
    s.a = a;
    s.alpha0 = 0.0f;
    return s;
}
}

TEST(b2Distance, MatchesBruteForceVertexAndEdgeDistances)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f);
    std::uniform_real_distribution<float> ang(-3.0f, 3.0f);
    int separated = 0, touching = 0;
    for (int i = 0; i < 2000; ++i)
    {
        b2PolygonShape a = RandomDistancePolygon(rng), b = RandomDistancePolygon(rng);
        b2Transform xfA = DistanceTestXf(pos(rng), pos(rng), ang(rng));
        b2Transform xfB = DistanceTestXf(pos(rng), pos(rng), ang(rng));
        b2DistanceInput in;
        in.proxyA.Set(&a, 0);
        in.proxyB.Set(&b, 0);
        in.transformA = xfA;
        in.transformB = xfB;
        in.useRadii = false;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &in);
        double reference = BruteConvexDistance(WorldVertices(a, xfA), WorldVertices(b, xfB));
        if (reference > 0.0)
        {
            ++separated;
            // The relative term lets the tolerance grow with the distance: at 4 units it is
            // 1.4e-4.
            ASSERT_NEAR(out.distance, reference, 1e-4 + 1e-5 * reference) << i;
            // The witness points lie on the two shapes and are the distance apart.
            EXPECT_NEAR(b2Distance(out.pointA, out.pointB), out.distance, 1e-4f) << i;
        }
        else
        {
            ++touching;
            // Overlap has no depth here; the search only has to end near zero.
            ASSERT_LT(out.distance, 1e-4f) << i;
        }
        EXPECT_LE(out.iterations, b2_maxDistanceIterations);
    }
    // Both branches must have run often enough for the loop to mean anything.
    EXPECT_GT(separated, 100);
    EXPECT_GT(touching, 100);
}

TEST(b2Distance, CirclesAtTheSumOfTheirRadiiAndTheOverlapThreshold)
{
    b2CircleShape a, b;
    a.m_radius = 1.0f;
    b.m_radius = 1.0f;
    b2DistanceInput in;
    in.proxyA.Set(&a, 0);
    in.proxyB.Set(&b, 0);
    in.transformA = DistanceTestXf(0, 0, 0);
    in.transformB = DistanceTestXf(2.0f, 0, 0);
    in.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    // The centres are 2 apart and the radii add up to 2, so nothing is left between the surfaces
    // and both witness points move out to the shared point (1,0).
    EXPECT_EQ(out.distance, 0.0f);
    EXPECT_EQ(out.pointA, b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(out.pointB, b2Vec2(1.0f, 0.0f));

    // The second and third cases bracket the cutoff. Floats just above 2 are about 2.4e-7 apart,
    // so 2 + 1.0e-6 is stored as a gap of about 9.5e-7 and 2 + 1.4e-6 as about 1.43e-6; closer
    // cases could round to the same position.
    struct Case { float gap; bool overlap; };
    const Case cases[] = { { 0.0f, true }, { 1.0e-6f, true }, { 1.4e-6f, false }, { 0.01f, false }, { -0.5f, true } };
    for (const Case& c : cases)
        EXPECT_EQ(b2TestOverlap(&a, 0, &b, 0, DistanceTestXf(0, 0, 0), DistanceTestXf(2.0f + c.gap, 0, 0)), c.overlap) << c.gap;
}

TEST(b2Distance, ACacheWhoseMetricChangedMoreThanTwofoldIsDropped)
{
    b2PolygonShape a, b;
    a.SetAsBox(1.0f, 1.0f);
    b.SetAsBox(1.0f, 1.0f);
    b2DistanceInput in;
    in.proxyA.Set(&a, 0);
    in.proxyB.Set(&b, 0);
    in.transformA = DistanceTestXf(0, 0, 0);
    in.transformB = DistanceTestXf(3.0f, 0.3f, 0.0f);
    in.useRadii = false;

    b2SimplexCache cold;
    cold.count = 0;
    b2DistanceOutput coldOut;
    b2Distance(&coldOut, &cold, &in);
    // The cases below scale the metric, which would change nothing if it were zero.
    ASSERT_EQ(cold.count, 2);
    ASSERT_GT(cold.metric, 0.0f);

    b2SimplexCache warm = cold;
    b2DistanceOutput warmOut;
    b2Distance(&warmOut, &warm, &in);
    // The iteration count is the only sign of whether a cache was used, since the distance comes
    // out the same either way. The two counts must differ or the loop below could not tell kept
    // from dropped.
    ASSERT_LT(warmOut.iterations, coldOut.iterations) << "a valid cache saves iterations";

    struct Case { float scale; bool kept; };
    const Case cases[] = { { 1.0f / 1.99f, true }, { 1.0f / 2.01f, false }, { 1.99f, true }, { 2.01f, false } };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh copy because b2Distance also writes to the cache. The
        // shapes have not moved, so scaling the stored metric alone imitates a change of shape:
        // just under a factor of two either way is kept, just over is dropped.
        b2SimplexCache cache = cold;
        cache.metric = cold.metric * c.scale;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &in);
        EXPECT_EQ(out.iterations, c.kept ? warmOut.iterations : coldOut.iterations) << c.scale;
        EXPECT_FLOAT_EQ(out.distance, coldOut.distance);
    }
}

TEST(b2TimeOfImpact, OverlappedSeparatedAndWholeTurns)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2TOIInput in;
    in.proxyA.Set(&box, 0);
    in.proxyB.Set(&box, 0);
    in.tMax = 1.0f;
    b2TOIOutput out;

    in.sweepA = MakeDistanceSweep(b2Vec2(0, 0), b2Vec2(0, 0), 0, 0);
    // The unit boxes start with centres 0.5 apart, so they already overlap at time 0 and the later
    // motion does not matter.
    in.sweepB = MakeDistanceSweep(b2Vec2(0.5f, 0), b2Vec2(5, 0), 0, 0);
    b2TimeOfImpact(&out, &in);
    EXPECT_EQ(out.state, b2TOIOutput::e_overlapped);
    EXPECT_EQ(out.t, 0.0f);

    // B slides past at x = 3. Even turned, its corners reach at most 0.71 from its centre, so a
    // gap of more than 1.7 remains and the result is tMax itself, here 0.75 and not 1.
    in.sweepB = MakeDistanceSweep(b2Vec2(3, 0), b2Vec2(3, 5), 0, 0.5f);
    in.tMax = 0.75f;
    b2TimeOfImpact(&out, &in);
    EXPECT_EQ(out.state, b2TOIOutput::e_separated);
    EXPECT_EQ(out.t, 0.75f);

    in.tMax = 1.0f;
    in.sweepB = MakeDistanceSweep(b2Vec2(4, 0.2f), b2Vec2(-2, -0.1f), 0.3f, 2.0f);
    b2TimeOfImpact(&out, &in);
    ASSERT_EQ(out.state, b2TOIOutput::e_touching);
    b2TOIOutput turned;
    b2TOIInput more = in;
    for (int turns : { 3, 40, -7 })
    {
        // Both angles must shift by the same whole turns; moving only one would add spin during
        // the sweep. Forty turns add about 251 radians, where floats are coarser, hence a
        // tolerance on the time and not equality.
        more.sweepB.a0 = in.sweepB.a0 + turns * 2.0f * b2_pi;
        more.sweepB.a = in.sweepB.a + turns * 2.0f * b2_pi;
        b2TimeOfImpact(&turned, &more);
        EXPECT_EQ(turned.state, out.state) << turns;
        EXPECT_NEAR(turned.t, out.t, 1e-4f) << turns;
    }
}

TEST(b2TimeOfImpact, StopsAtTheTargetGapAgainstFineBisection)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int touchingCount = 0;
    for (int i = 0; i < 300; ++i)
    {
        b2PolygonShape a = RandomDistancePolygon(rng);
        b2CapsuleShape cap;
        cap.m_p1.Set(-0.5f, 0.0f);
        cap.m_p2.Set(0.5f, 0.1f);
        // Alternating a thick and a thin capsule varies the radius sum that sets the target gap
        // below.
        cap.m_radius = (i % 2) ? 0.25f : 0.004f;
        b2TOIInput in;
        in.proxyA.Set(&a, 0);
        in.proxyB.Set(&cap, 0);
        in.tMax = 1.0f;
        // Translations at random fixed angles: there the separation along a fixed axis is
        // concave in time, so the advancement is exact and the reference must agree with it.
        // (With rotation the advancement is an estimate; whole turns are tested elsewhere.)
        float aA = u(rng), aB = u(rng);
        in.sweepA = MakeDistanceSweep(b2Vec2(0, 0), b2Vec2(0.1f * u(rng), 0.1f * u(rng)), aA, aA);
        in.sweepB = MakeDistanceSweep(b2Vec2(2.5f, 2.0f * u(rng)), b2Vec2(-2.5f, 2.0f * u(rng)), aB, aB);
        b2TOIOutput out;
        b2TimeOfImpact(&out, &in);

        float totalRadius = in.proxyA.m_radius + cap.m_radius;
        // The advance stops with the surfaces three slops into each other, but the cores never
        // closer than one slop. The lower limit takes over once the radii add up to less than four
        // slops.
        float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
        // Measured without radii, because the target already accounts for them.
        auto gapAt = [&](float t) {
            b2Transform xfA, xfB;
            in.sweepA.GetTransform(&xfA, t);
            in.sweepB.GetTransform(&xfB, t);
            return DistanceNoRadii(in.proxyA, in.proxyB, xfA, xfB);
        };
        // Reference: the first time the gap falls below target, by fine sampling then bisection.
        float first = -1.0f;
        const int steps = 2000;
        for (int k = 1; k <= steps; ++k)
        {
            float t = (float)k / steps;
            if (gapAt(t) < target)
            {
                // The crossing lies between the previous sample and this one. Bisection keeps hi
                // at a time whose gap is below target, so hi is the answer; 30 halvings of 1/2000
                // go well past float precision.
                float lo = (float)(k - 1) / steps, hi = t;
                for (int b = 0; b < 30; ++b)
                {
                    float mid = 0.5f * (lo + hi);
                    (gapAt(mid) < target ? hi : lo) = mid;
                }
                first = hi;
                break;
            }
        }
        if (out.state == b2TOIOutput::e_touching)
        {
            ++touchingCount;
            EXPECT_NEAR(gapAt(out.t), target, 0.25f * b2_linearSlop + 1e-4f) << i;
            EXPECT_GE(gapAt(out.t), 0.005f - 0.25f * b2_linearSlop - 1e-4f) << i;
            ASSERT_GE(first, 0.0f) << i;
            // Stopping late would let the shapes pass the target gap; the gap check above already
            // rules out stopping much too early.
            EXPECT_LE(out.t, first + 1e-3f) << "the advance must not pass the first approach " << i;
        }
        else if (out.state == b2TOIOutput::e_separated)
        {
            EXPECT_EQ(out.t, 1.0f);
            // first keeps its starting value of -1 when no sample came below target.
            EXPECT_LT(first, 0.0f) << "separated, yet the reference finds an approach " << i;
        }
    }
    EXPECT_GT(touchingCount, 50);
}

TEST(b2TimeOfImpact, DegenerateSweepsEndWithinTheIterationCaps)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2TOIInput in;
    in.proxyA.Set(&box, 0);
    in.proxyB.Set(&box, 0);
    in.tMax = 1.0f;
    // Ordered comparisons with NaN are false, so a search that ended only on convergence might
    // never return. Only a definite state is required here, not a particular one.
    const float values[] = { NAN, INFINITY, -INFINITY, 1e7f };
    for (float v : values)
    {
        in.sweepA = MakeDistanceSweep(b2Vec2(0, 0), b2Vec2(0, 0), 0, 0);
        in.sweepB = MakeDistanceSweep(b2Vec2(v, 0), b2Vec2(-v, v), v, -v);
        b2TOIOutput out;
        b2TimeOfImpact(&out, &in);
        EXPECT_NE(out.state, b2TOIOutput::e_unknown) << v;
    }
    // Huge, fast and spinning: the caps end the search.
    b2PolygonShape big;
    big.SetAsBox(1e7f, 0.5f);
    in.proxyA.Set(&big, 0);
    in.sweepA = MakeDistanceSweep(b2Vec2(0, 0), b2Vec2(0, 0), 0, 0);
    // B is still the unit box. It crosses the very wide bar from y = 50 to y = -50 while turning
    // 500 radians, about 80 turns.
    in.sweepB = MakeDistanceSweep(b2Vec2(0, 50), b2Vec2(0, -50), 0, 500.0f);
    b2TOIOutput out;
    b2TimeOfImpact(&out, &in);
    EXPECT_NE(out.state, b2TOIOutput::e_unknown);
}
