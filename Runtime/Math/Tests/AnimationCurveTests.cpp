/*
 * Checks how keyframe curves are evaluated, stored and edited, against hand-worked values and
 * reference formulas. MakeCurve builds a curve with its two wrap modes, a test evaluates it
 * through the cached, clamped or uncached path, and RefWrap supplies the time at which the
 * reference value is taken. Evaluate and EvaluateClamp use separate caches inside the curve unless
 * the caller passes one, so a result may come from what an earlier call left behind. Checks on
 * cache fields therefore depend on call order, and several tests empty the cache first. A start
 * time of +∞ marks an empty cache.
 */
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Tests/CurveTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace curvetest;

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// Modes default to 2, clamp. The constructor sorts the keys and drops non-finite ones, so a test
// that needs an infinite key time has to add it later with AddKey.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = 2, int post = 2)
{
    AnimationCurve curve(keys.begin(), keys.size());
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

// Reference wrap of t into [first, last] in double.
double RefWrap(double t, double first, double last, int mode)
{
    double L = last - first;
    // Both ends count as inside, so t equal to last stays at last. The cached Repeat path sends
    // that time to first instead, and the calling test has to correct for it.
    if (t >= first && t <= last)
        return t;
    if (mode == 2)
        return t < first ? first : last;
    if (mode == 0)
    {
        // A cycle runs forward and back, hence the period 2L. For the range 0 to 1 and t = −0.75,
        // fmod keeps the sign, adding 2 gives 1.25, and folding gives 2 − 1.25 = 0.75.
        double x = std::fmod(t - first, 2 * L);
        if (x < 0)
            x += 2 * L;
        return first + (x <= L ? x : 2 * L - x);
    }
    // Reached by mode 1 and by unknown modes such as 7. For the range 0 to 1, t = −0.75 becomes
    // 0.25. L must not be zero, since fmod would then return NaN.
    double x = std::fmod(t - first, L);
    if (x < 0)
        x += L;
    return first + x;
}

// Stricter than ==: 0 and −0 differ here, while two NaNs with the same bits match.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
}

TEST(AnimationCurve, LayoutAndDefaults)
{
    // Seven four-byte fields fill the 28 bytes exactly, so there is no padding. AddAndRemoveKeys
    // relies on that when it compares key arrays with memcmp.
    EXPECT_EQ(28u, sizeof(Keyframe));
    EXPECT_EQ(0u, offsetof(Keyframe, time));
    EXPECT_EQ(4u, offsetof(Keyframe, value));
    EXPECT_EQ(8u, offsetof(Keyframe, inSlope));
    EXPECT_EQ(12u, offsetof(Keyframe, outSlope));
    EXPECT_EQ(16u, offsetof(Keyframe, weightedMode));
    EXPECT_EQ(20u, offsetof(Keyframe, inWeight));
    EXPECT_EQ(24u, offsetof(Keyframe, outWeight));

    Keyframe k(2.0f, 5.0f);
    EXPECT_EQ(0.0f, k.inSlope);
    EXPECT_EQ(0.0f, k.outSlope);
    EXPECT_EQ(0, k.weightedMode);
    EXPECT_EQ(0.33333334f, k.inWeight);
    EXPECT_EQ(0.33333334f, k.outWeight);

    AnimationCurve curve;
    EXPECT_EQ(2, curve.m_PreInfinity);
    EXPECT_EQ(2, curve.m_PostInfinity);
    EXPECT_EQ(4, curve.m_RotationOrder);
    EXPECT_EQ(kMemDynamicArray, curve.m_Curve.get_memory_label());
    EXPECT_EQ(0, curve.m_Cache.index);
    EXPECT_EQ(kInf, curve.m_Cache.time);
    EXPECT_EQ(kInf, curve.m_ClampCache.time);
}

TEST(AnimationCurve, ClampExample)
{
    AnimationCurve curve = MakeCurve({ Key(0, 0), Key(1, 1) });
    EXPECT_EQ(0.5f, curve.Evaluate(0.5f));
    EXPECT_EQ(0.0f, curve.Evaluate(-5.0f));
    // Before the first key the cached constant spans from 1000 below the requested time, −5 −
    // 1000, up to the first key at 0.
    EXPECT_EQ(-1005.0f, curve.m_Cache.time);
    EXPECT_EQ(0.0f, curve.m_Cache.timeEnd);
    // Inside the cached interval: a hit returns the first value.
    EXPECT_EQ(0.0f, curve.Evaluate(-1004.0f));
    EXPECT_EQ(-1005.0f, curve.m_Cache.time);
    EXPECT_EQ(1.0f, curve.Evaluate(7.0f));
    EXPECT_EQ(1.0f, curve.m_Cache.time);
    EXPECT_EQ(kInf, curve.m_Cache.timeEnd);
    EXPECT_EQ(1.0f, curve.Evaluate(1e30f));
}

TEST(AnimationCurve, RepeatExample)
{
    AnimationCurve curve = MakeCurve({ Key(0, 0), Key(1, 1) }, 1, 1);
    // With flat slopes the segment is 3s² − 2s³, here 0.1875 − 0.03125 = 0.15625. The next two
    // times, 1.25 and −0.75, both wrap to 0.25 and must match exactly.
    EXPECT_EQ(0.15625f, curve.Evaluate(0.25f));
    EXPECT_EQ(0.15625f, curve.Evaluate(1.25f));
    EXPECT_EQ(0.15625f, curve.Evaluate(-0.75f));
    EXPECT_EQ(0.0f, curve.Evaluate(1.0f));
    EXPECT_EQ(0.0f, curve.Evaluate(3.0f));
    EXPECT_EQ(1.0f, curve.EvaluateWithoutCache(1.0f)); // the uncached path clamps nothing at t = end
}

TEST(AnimationCurve, PingPongExample)
{
    AnimationCurve curve = MakeCurve({ Key(0, 0), Key(1, 1) }, 0, 0);
    EXPECT_EQ(0.84375f, curve.Evaluate(0.75f));
    EXPECT_EQ(0.84375f, curve.Evaluate(1.25f));
    EXPECT_EQ(0.84375f, curve.Evaluate(-0.75f));
    EXPECT_EQ(0.15625f, curve.Evaluate(2.25f));
    // PingPong is never cached outside the range.
    curve.InvalidateCache();
    curve.Evaluate(1.25f);
    EXPECT_EQ(kInf, curve.m_Cache.time);
}

TEST(AnimationCurve, EveryWrapModeAgainstReference)
{
    // Modes: PingPong, Repeat, Clamp, and 7 (an unknown value, treated as Repeat).
    const int modes[] = { 0, 1, 2, 7 };
    for (int pre : modes)
    {
        for (int post : modes)
        {
            AnimationCurve curve = MakeCurve({ Key(-1, 2, 0, 1.5f), Key(0.5f, -1, -0.5f, 2), Key(2, 3, 1, 0) }, pre, post);
            AnimationCurve uncachedTwin = curve;
            for (int i = -120; i <= 150; ++i)
            {
                float t = i * 0.05f;
                const int mode = t < -1 ? pre : post;
                double wrapped = RefWrap(t, -1.0, 2.0, mode);
                double expected = RefCurveValue(curve, wrapped);
                // Kept apart from expected because the uncached check still wants the true end
                // value: at t = 2 it is 3, while the cached Repeat gives the first key's 2.
                double expectedCached = expected;
                // The cached Repeat maps a time landing on the end onto the start.
                if (mode == 1 && t >= 2 && std::fabs(wrapped - 2.0) < 1e-6)
                    expectedCached = 2.0;
                float cached = curve.Evaluate(t);
                EXPECT_NEAR(expectedCached, cached, 2e-4) << "pre " << pre << " post " << post << " t " << t;
                if (t >= -1 && t <= 2)
                {
                    EXPECT_NEAR(expected, uncachedTwin.EvaluateWithoutCache(t), 2e-5) << "t " << t;
                }
                EXPECT_NEAR(RefCurveValue(curve, std::max(-1.0, std::min(2.0, double(t)))), curve.EvaluateClamp(t), 2e-5) << t;
            }
        }
    }
}

TEST(AnimationCurve, CacheHitAndMissGiveIdenticalBits)
{
    AnimationCurve curve = MakeCurve({ Key(0, 1, 0, 3), Key(0.7f, -2, 1, 1), Key(1.3f, 0.5f, -4, 2), Key(3, 2, 0.5f, 0) });
    for (int i = -50; i < 400; ++i)
    {
        float t = i * 0.0101f;
        float steady = curve.Evaluate(t);       // mostly hits while t advances
        AnimationCurve fresh = curve;
        fresh.InvalidateCache();
        float miss = fresh.Evaluate(t);          // always a miss
        EXPECT_TRUE(SameBits(steady, miss)) << t << ": " << steady << " vs " << miss;

        float steadyClamp = curve.EvaluateClamp(t);
        float missClamp = fresh.EvaluateClamp(t);
        EXPECT_TRUE(SameBits(steadyClamp, missClamp)) << t;
    }

    // Backwards and random-order access take the search paths around the hint.
    const float times[] = { 2.9f, 2.5f, 0.1f, 1.2f, 0.69f, 0.71f, 1.31f, 1.29f, 0.0f, 3.0f, 1.3f };
    // The curve keeps its cache between times, so a lookup starts from the previous segment: going
    // from 2.5 to 0.1 jumps back two segments.
    for (float t : times)
    {
        AnimationCurve fresh = curve;
        fresh.InvalidateCache();
        EXPECT_TRUE(SameBits(fresh.Evaluate(t), curve.Evaluate(t))) << t;
    }
}

TEST(AnimationCurve, CacheIsPolynomialOfSegment)
{
    AnimationCurve curve = MakeCurve({ Key(0, 1, 0, 3), Key(2, 5, -1, 0) });
    float v = curve.Evaluate(0.5f);
    EXPECT_EQ(0, curve.m_Cache.index);
    EXPECT_EQ(0.0f, curve.m_Cache.time);
    EXPECT_EQ(2.0f, curve.m_Cache.timeEnd);
    // The cache holds c0·d³ + c1·d² + c2·d + c3 with d measured from the left key, so c2 is that
    // key's out-slope and c3 its value.
    EXPECT_EQ(3.0f, curve.m_Cache.coeff[2]);
    EXPECT_EQ(1.0f, curve.m_Cache.coeff[3]);
    EXPECT_NEAR(RefHermite(0, 1, 3, 2, 5, -1, 0.5), v, 1e-5);
    // d = 2: c0·8 + c1·4 + 3·2 + 1 must reach 5.
    EXPECT_NEAR(5.0f, curve.m_Cache.coeff[0] * 8 + curve.m_Cache.coeff[1] * 4 + 7, 1e-5);
}

TEST(AnimationCurve, OwnCacheLeavesCurveCacheAlone)
{
    AnimationCurve curve = MakeCurve({ Key(0, 0), Key(1, 1), Key(2, 0) });
    AnimationCurve::Cache mine;
    EXPECT_EQ(curve.Evaluate(1.5f), curve.Evaluate(1.5f, &mine));
    EXPECT_EQ(1, mine.index);
    // Emptying the curve's cache first makes a stray write visible: both start times must still be
    // +∞ after two lookups through mine.
    curve.InvalidateCache();
    curve.Evaluate(0.5f, &mine);
    curve.EvaluateClamp(0.5f, &mine);
    EXPECT_EQ(kInf, curve.m_Cache.time);
    EXPECT_EQ(kInf, curve.m_ClampCache.time);
    EXPECT_EQ(0, mine.index);
}

TEST(AnimationCurve, SteppedSegments)
{
    // An out-slope of +∞ holds the left value 1 until the next key. Key 1 has a finite out-slope,
    // so the second step comes from key 2's in-slope alone.
    AnimationCurve curve = MakeCurve({ Key(0, 1, 0, kInf), Key(1, 5, 0, 0), Key(2, 3, kInf, 0) });
    for (float t : { 0.0f, 0.25f, 0.5f, 0.999f })
    {
        EXPECT_EQ(1.0f, curve.Evaluate(t)) << t;
        EXPECT_EQ(1.0f, curve.EvaluateWithoutCache(t)) << t;
    }
    EXPECT_EQ(5.0f, curve.Evaluate(1.0f));
    // An in-slope of +∞ on the right key also steps.
    for (float t : { 1.0f, 1.5f, 1.99f })
    {
        EXPECT_EQ(5.0f, curve.Evaluate(t)) << t;
        EXPECT_EQ(5.0f, curve.EvaluateWithoutCache(t)) << t;
    }
    EXPECT_EQ(3.0f, curve.Evaluate(2.0f));

    // −∞ has no stepping meaning.
    AnimationCurve negative = MakeCurve({ Key(0, 1, 0, -kInf), Key(1, 5, 0, 0) });
    // EXPECT_NE also passes for NaN, so this fixes only that the left value is not held, not what
    // the result is.
    EXPECT_NE(1.0f, negative.Evaluate(0.5f));
    EXPECT_NE(1.0f, negative.EvaluateWithoutCache(0.5f));
}

TEST(AnimationCurve, SteppedVectorAndQuaternionCurves)
{
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(1.0f, Vector3f(1, 1, 1));
    a.outSlope = Vector3f(0, kInf, 0);
    AnimationCurveVec3 vec;
    vec.AddKey(a);
    vec.AddKey(b);
    Vector3f v = vec.Evaluate(0.5f);
    EXPECT_EQ(0.5f, v.x);
    EXPECT_EQ(0.0f, v.y); // only the stepped component holds
    EXPECT_EQ(0.5f, v.z);
    v = vec.EvaluateWithoutCache(0.5f);
    EXPECT_EQ(0.5f, v.x);
    EXPECT_EQ(0.0f, v.y);

    KeyframeTpl<Quaternionf> qa(0.0f, Quaternionf(0, 0, 0, 1)), qb(1.0f, Quaternionf(1, 1, 1, 0));
    qa.outSlope = Quaternionf(0, 0, kInf, 0);
    AnimationCurveQuat quat;
    quat.AddKey(qa);
    quat.AddKey(qb);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), quat.Evaluate(0.5f)); // all four components hold
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), quat.EvaluateWithoutCache(0.5f));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), quat.EvaluateClamp(0.5f));
}

TEST(AnimationCurve, VectorCurvesEvaluatePerComponent)
{
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 10, -1)), b(2.0f, Vector3f(2, 0, 3));
    a.outSlope = Vector3f(1, 0, 2);
    b.inSlope = Vector3f(1, -5, 0);
    AnimationCurveVec3 curve;
    curve.AddKey(a);
    curve.AddKey(b);
    // Worked for y at t = 1: the mean of 10 and 0 is 5, and the in-slope adds 2 · (−5) · (−0.125)
    // = 1.25, giving 6.25.
    for (float t : { 0.2f, 1.0f, 1.7f })
    {
        Vector3f v = curve.Evaluate(t);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(RefHermite(0, a.value[c], a.outSlope[c], 2, b.value[c], b.inSlope[c], t), v[c], 1e-5);
    }
}

TEST(AnimationCurve, WeightedOneThirdMatchesHermite)
{
    // Handles a third of the way in from both ends make time a linear function of the Bezier
    // parameter, and the weighted segment becomes the plain cubic Hermite.
    const float third = 1.0f / 3.0f;
    AnimationCurve hermite = MakeCurve({ Key(0, 1, 0, 2), Key(1.5f, -1, 3, -1), Key(4, 2, 0.5f, 0) });
    AnimationCurve weighted = MakeCurve({ WeightedKey(0, 1, 0, 2, third, third), WeightedKey(1.5f, -1, 3, -1, third, third), WeightedKey(4, 2, 0.5f, 0, third, third) });
    for (int i = 0; i <= 100; ++i)
    {
        float t = i * 0.04f;
        EXPECT_NEAR(hermite.Evaluate(t), weighted.Evaluate(t), 2e-6) << t;
    }
    // Weighted segments are never cached.
    weighted.InvalidateCache();
    weighted.Evaluate(1.0f);
    EXPECT_EQ(kInf, weighted.m_Cache.time);
    weighted.EvaluateClamp(1.0f);
    EXPECT_EQ(kInf, weighted.m_ClampCache.time);
}

TEST(AnimationCurve, WeightedSegmentsAgainstReference)
{
    struct Case
    {
        float w1, w2;
    };
    // w1 is the first key's out weight, w2 the second key's in weight. At 1 and 1 the time
    // polynomial has the derivative 3(1 − 2u)², which vanishes at u = 0.5, a hard spot for a
    // solver.
    const Case cases[] = { { 0.1f, 0.6f }, { 0.9f, 0.9f }, { 0.05f, 0.05f }, { 0.5f, 0.1f }, { 0.7f, 0.2f }, { 1.0f, 1.0f } };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({ WeightedKey(0, 0, 0, 2, 0.3f, c.w1), WeightedKey(2, 1, -1, 0, c.w2, 0.3f) });
        for (int i = 0; i <= 50; ++i)
        {
            float t = i * 0.04f;
            double expected = RefBezier(0, 0, 2, c.w1, 2, 1, -1, c.w2, t);
            EXPECT_NEAR(expected, curve.Evaluate(t), 2e-4) << c.w1 << " " << c.w2 << " t " << t;
        }
    }

    // Only the out side weighted: the in side uses 1/3.
    AnimationCurve half = MakeCurve({ WeightedKey(0, 0, 0, 1, 0.9f, 0.8f, kOutWeighted), WeightedKey(1, 1, 1, 0, 0.9f, 0.9f, kOutWeighted) });
    // The second key carries only the out flag, so its in weight of 0.9 is ignored and the
    // reference uses 1/3.
    for (float t : { 0.25f, 0.5f, 0.75f })
        EXPECT_NEAR(RefBezier(0, 0, 1, 0.8, 1, 1, 1, 1.0 / 3.0, t), half.Evaluate(t), 2e-4);
}

TEST(AnimationCurve, SolveBezierTimeInvertsTheTimePolynomial)
{
    struct Case
    {
        float w1, w2;
    };
    // w2 here is the second handle time (1 − in weight). Covers cubic (both signs of D),
    // quadratic and linear branches.
    const Case cases[] = { { 0.1f, 0.4f }, { 0.9f, 0.1f }, { 0.05f, 0.95f }, { 0.6f, 0.3f }, { 0.3f, 0.3f }, { 1.0f / 3.0f, 2.0f / 3.0f }, { 0.0f, 1.0f }, { 0.5f, 0.5f } };
    for (const Case& c : cases)
    {
        for (int i = 0; i <= 20; ++i)
        {
            float s = i / 20.0f;
            float u = SolveBezierTime(s, c.w1, c.w2);
            ASSERT_GE(u, 0.0f);
            ASSERT_LE(u, 1.0f);
            // Puts u back into the time polynomial with end times 0 and 1, so no second solver is
            // needed; the start term is zero and left out.
            double x = 3.0 * (1 - u) * (1 - u) * u * c.w1 + 3.0 * (1 - u) * u * u * c.w2 + double(u) * u * u;
            EXPECT_NEAR(s, x, 2e-4) << c.w1 << " " << c.w2 << " s " << s;
        }
    }
    // Outside [0, 1] no root is in range: 0 below 0.5, 1 from 0.5 on.
    EXPECT_EQ(0.0f, SolveBezierTime(-0.5f, 1.0f / 3.0f, 2.0f / 3.0f));
    EXPECT_EQ(1.0f, SolveBezierTime(1.5f, 1.0f / 3.0f, 2.0f / 3.0f));
}

TEST(AnimationCurve, ConstructionValidatesAndSorts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Keyframe keys[] = { Key(2, 20), Key(0, 0), Key(1, nan), Key(kInf, 3), Key(1, 10), Key(-kInf, 1), Key(nan, 1), Key(3, -kInf) };
    // Five of the eight keys have a NaN or infinite time or value and are dropped, leaving times
    // 2, 0 and 1 to be sorted.
    AnimationCurve curve(keys, 8);
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(1.0f, curve.GetKey(1).time);
    EXPECT_EQ(10.0f, curve.GetKey(1).value);
    EXPECT_EQ(2.0f, curve.GetKey(2).time);

    // Assign removes invalid keys but keeps the order.
    AnimationCurve assigned;
    assigned.Evaluate(0.0f);
    Keyframe unsorted[] = { Key(2, 20), Key(nan, 0), Key(0, 0) };
    // Unlike the constructor, Assign leaves 2 before 0, so ordering stays with the caller.
    assigned.Assign(unsorted, unsorted + 3);
    ASSERT_EQ(2, assigned.GetKeyCount());
    EXPECT_EQ(2.0f, assigned.GetKey(0).time);
    EXPECT_EQ(0.0f, assigned.GetKey(1).time);
}

TEST(AnimationCurve, AddAndRemoveKeys)
{
    AnimationCurve curve = MakeCurve({ Key(0, 0), Key(1, 1), Key(2, 0) });
    curve.Evaluate(0.5f);
    // AddKey returns the index where the key landed. The cache must be emptied, since its
    // polynomial covered 0 to 1, which is now split at 0.5.
    EXPECT_EQ(1, curve.AddKey(Key(0.5f, 7)));
    EXPECT_EQ(kInf, curve.m_Cache.time);
    EXPECT_EQ(0, curve.AddKey(Key(-1, 7)));
    EXPECT_EQ(5, curve.AddKey(Key(3, 7)));
    ASSERT_EQ(6, curve.GetKeyCount());
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        EXPECT_LT(curve.GetKey(i).time, curve.GetKey(i + 1).time);

    curve.Evaluate(0.7f);
    AnimationCurve before = curve;
    EXPECT_EQ(-1, curve.AddKey(Key(1, 99)));
    ASSERT_EQ(before.GetKeyCount(), curve.GetKeyCount());
    EXPECT_EQ(0, std::memcmp(before.m_Curve.data(), curve.m_Curve.data(), sizeof(Keyframe) * curve.GetKeyCount()));
    EXPECT_EQ(before.m_Cache.time, curve.m_Cache.time);

    // The end iterator is exclusive: of −1, 0, 0.5, 1, 2, 3 the keys at 0 and 0.5 go.
    curve.RemoveKeys(curve.begin() + 1, curve.begin() + 3);
    ASSERT_EQ(4, curve.GetKeyCount());
    EXPECT_EQ(-1.0f, curve.GetKey(0).time);
    EXPECT_EQ(1.0f, curve.GetKey(1).time);
    EXPECT_EQ(kInf, curve.m_Cache.time);
}

TEST(AnimationCurve, ScaleTimeAndRange)
{
    AnimationCurve curve = MakeCurve({ Key(0, 0, 0, 2), Key(1, 1, -1, 0) });
    AnimationCurve scaled = curve;
    // Stretching time by 2 halves the slopes (2 to 1, −1 to −0.5), which keeps the shape, so the
    // scaled curve at 2t matches the unscaled one at t.
    scaled.ScaleTime(2.0f);
    EXPECT_EQ(1.0f, scaled.GetKey(0).outSlope);
    EXPECT_EQ(-0.5f, scaled.GetKey(1).inSlope);
    for (float t : { 0.1f, 0.4f, 0.9f })
        EXPECT_NEAR(curve.Evaluate(t), scaled.Evaluate(2 * t), 1e-6);

    float begin, end;
    scaled.GetRange(begin, end);
    EXPECT_EQ(0.0f, begin);
    EXPECT_EQ(2.0f, end);
    AnimationCurve empty;
    empty.GetRange(begin, end);
    // An empty curve yields an inverted range, a neutral start for a min/max over several curves.
    EXPECT_EQ(kInf, begin);
    EXPECT_EQ(-kInf, end);
}

TEST(AnimationCurve, DegenerateCurves)
{
    AnimationCurve empty;
    EXPECT_EQ(0.0f, empty.Evaluate(1.0f));
    EXPECT_EQ(0.0f, empty.EvaluateClamp(1.0f));

    // A single key has no range to wrap, so the ping-pong and repeat settings have no effect and
    // the slopes of 3 are not extrapolated.
    AnimationCurve one = MakeCurve({ Key(1, 4, 3, 3) }, 0, 1);
    for (float t : { -100.0f, 0.0f, 1.0f, 1.5f, 1e9f })
    {
        EXPECT_EQ(4.0f, one.Evaluate(t));
        EXPECT_EQ(4.0f, one.EvaluateClamp(t));
    }

    // A non-finite end time gives zero.
    AnimationCurve infinite = MakeCurve({ Key(0, 1), Key(1, 2) });
    // The constructor would drop this key, AddKey does not, which is how a non-finite time gets
    // into the curve.
    infinite.AddKey(Key(kInf, 3));
    EXPECT_EQ(0.0f, infinite.Evaluate(0.5f));
    EXPECT_EQ(0.0f, infinite.EvaluateClamp(0.5f));
    AnimationCurve nanStart = MakeCurve({ Key(0, 1), Key(1, 2) });
    nanStart.AddKey(Key(-kInf, 3));
    EXPECT_EQ(0.0f, nanStart.Evaluate(0.5f));

    EXPECT_EQ(0.0f, empty.EvaluateWithoutCache(1.0f));
    EXPECT_EQ(4.0f, one.EvaluateWithoutCache(9.0f));

    // All keys at one time: every wrap mode lands on that time without NaN.
    Keyframe same[] = { Key(1, 2), Key(1, 2) };
    // The range is 0 long here, so an fmod by its length would give NaN.
    for (int mode : { 0, 1, 2 })
    {
        AnimationCurve flat(same, 2);
        flat.SetPreInfinity(mode);
        flat.SetPostInfinity(mode);
        EXPECT_EQ(2.0f, flat.Evaluate(5.0f)) << mode;
        EXPECT_EQ(2.0f, flat.Evaluate(-5.0f)) << mode;
    }
}

TEST(AnimationCurve, SearchHintsDoNotChangeTheSegment)
{
    AnimationCurve curve = MakeCurve({ Key(0, 0), Key(1, 1), Key(2, 0), Key(3, 1), Key(4, 0), Key(5, 1), Key(6, 0), Key(7, 1) });
    const int hints[] = { -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 100, -5 };
    for (int hint : hints)
    {
        for (int i = 0; i <= 70; ++i)
        {
            float t = i * 0.1f;
            AnimationCurve::Cache cache;
            cache.index = -1;
            int lhs0, rhs0;
            curve.FindIndexForSampling(cache, t, lhs0, rhs0);
            cache.index = hint;
            int lhs, rhs;
            curve.FindIndexForSampling(cache, t, lhs, rhs);
            EXPECT_EQ(lhs0, lhs) << "hint " << hint << " t " << t;
            EXPECT_EQ(rhs0, rhs) << "hint " << hint << " t " << t;
            // A key time selects the segment that starts at it; FindIndexForInsert has the
            // opposite rule.
            EXPECT_LE(curve.GetKey(lhs).time, t);
            // t = 7 lands on the last key, which may be returned as lhs and then has no right
            // neighbour to compare with.
            if (lhs + 1 < curve.GetKeyCount())
            {
                EXPECT_LT(t, curve.GetKey(lhs + 1).time);
            }
        }
    }
}

TEST(AnimationCurve, ExternalKeysAreNotOwned)
{
    Keyframe keys[] = { Key(0, 0), Key(1, 1) };
    {
        AnimationCurve curve;
        curve.AssignExternal(keys, keys + 2);
        EXPECT_FALSE(curve.m_Curve.owns_data());
        EXPECT_EQ(keys, curve.m_Curve.data());
        EXPECT_EQ(0.5f, curve.Evaluate(0.5f));
        // Inserting moves the keys into storage of the curve's own. An insert in place would have
        // overwritten keys[1] with time 0.5 and value 3.
        EXPECT_EQ(1, curve.AddKey(Key(0.5f, 3)));
        EXPECT_TRUE(curve.m_Curve.owns_data());
        EXPECT_EQ(3, curve.GetKeyCount());
    }
    // Read after the curve is destroyed: neither the insert nor the destructor may have touched
    // the array.
    EXPECT_EQ(1.0f, keys[1].time);
    EXPECT_EQ(1.0f, keys[1].value);
}
