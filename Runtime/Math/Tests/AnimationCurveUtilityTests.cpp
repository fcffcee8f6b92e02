/*
 * Tests the operations that edit a curve's keys: finding an insert position, splitting segments,
 * smoothing tangents, aligning quaternion signs, resampling weighted segments and merging a float
 * curve into one component of a vector curve. The tests of shape-keeping edits sample or copy the
 * curve first, since the edit changes it in place, and then expect old and new values to agree.
 * They sample through EvaluateWithoutCache, so a cached polynomial cannot hide a changed key.
 * Where a cache is involved, its start time must be +∞ once the keys have changed.
 */
#include "Runtime/Math/AnimationCurveUtility.h"
#include "Runtime/Math/Tests/CurveTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace curvetest;

namespace
{
const float kUtilityInf = std::numeric_limits<float>::infinity();

AnimationCurve MakeUtilityCurve(std::initializer_list<Keyframe> keys)
{
    return AnimationCurve(keys.begin(), keys.size());
}

std::vector<float> Sample(const AnimationCurve& curve, float from, float to, int count)
{
    std::vector<float> values;
    // The samples include both from and to, since i runs to count − 1; count must be at least 2
    // for that divisor to be non-zero.
    for (int i = 0; i < count; ++i)
        values.push_back(curve.EvaluateWithoutCache(from + (to - from) * i / float(count - 1)));
    return values;
}
}

TEST(AnimationCurveEdit, FindIndexForInsertWithAndWithoutHint)
{
    AnimationCurve curve = MakeUtilityCurve({ Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(4, 0), Key(5, 0), Key(6, 0), Key(7, 0) });
    for (int hint : { -1, 0, 2, 3, 4, 6, 7, 9, -4 })
    {
        for (int i = -10; i <= 80; ++i)
        {
            float t = i * 0.1f + 0.05f; // between key times, where the segment is unique
            AnimationCurve::Cache cache;
            cache.index = hint;
            int index = FindIndexForInsert(curve, cache, t);
            // The segment containing t (a key time belongs to the segment before it), clamped.
            int expected = std::min(std::max(int(std::ceil(t)) - 1, 0), 6);
            // For example, t = 2.05 gives 3 − 1 = 2, −0.95 gives −1 and is raised to 0, and 7.05
            // gives 7 and is lowered to 6, the last segment.
            EXPECT_EQ(expected, index) << "hint " << hint << " t " << t;
        }
    }
}

TEST(AnimationCurveEdit, AddKeyKeepingShapeOnHermiteSegment)
{
    AnimationCurve curve = MakeUtilityCurve({ Key(0, 1, 0, 3), Key(2, -1, 2, -1), Key(3, 0.5f, 0, 0) });
    std::vector<float> before = Sample(curve, 0, 3, 100);
    AnimationCurve::Cache scratch;
    int index = curve.AddKeyKeepingShape(scratch, 1.0f);
    EXPECT_EQ(1, index);
    EXPECT_EQ(kUtilityInf, scratch.time);
    ASSERT_EQ(4, curve.GetKeyCount());
    EXPECT_EQ(0, curve.GetKey(1).weightedMode);
    // A cubic cut in two is still cubic on both sides, so one slope shared by both sides of the
    // new key and untouched outer slopes reproduce the old shape.
    EXPECT_EQ(curve.GetKey(1).inSlope, curve.GetKey(1).outSlope);
    std::vector<float> after = Sample(curve, 0, 3, 100);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i], after[i], 1e-5) << i;

    // The inserted key lies on the old curve with the curve's derivative.
    EXPECT_NEAR(RefHermite(0, 1, 3, 2, -1, 2, 1.0), curve.GetKey(1).value, 1e-6);
    // Central difference around t = 1. By hand, the value there is 0 + 2 · 0.125 · (3 − 2) = 0.25
    // and the slope is −1.5 − 1.25 = −2.75.
    double h = 1e-4;
    double derivative = (RefHermite(0, 1, 3, 2, -1, 2, 1.0 + h) - RefHermite(0, 1, 3, 2, -1, 2, 1.0 - h)) / (2 * h);
    EXPECT_NEAR(derivative, curve.GetKey(1).outSlope, 1e-4);
}

TEST(AnimationCurveEdit, AddKeyKeepingShapeOnWeightedSegment)
{
    AnimationCurve curve = MakeUtilityCurve({ WeightedKey(0, 0, 0, 2, 0.3f, 0.1f), WeightedKey(2, 1, -1, 0, 0.6f, 0.3f) });
    std::vector<float> before = Sample(curve, 0, 2, 100);
    AnimationCurve::Cache scratch;
    const float t = 0.8f;
    ASSERT_EQ(1, curve.AddKeyKeepingShape(scratch, t));
    std::vector<float> after = Sample(curve, 0, 2, 100);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i], after[i], 1e-4) << i;

    const Keyframe& a = curve.GetKey(0);
    const Keyframe& k = curve.GetKey(1);
    const Keyframe& b = curve.GetKey(2);
    EXPECT_EQ(kBothWeighted, k.weightedMode);
    EXPECT_TRUE(a.weightedMode & kOutWeighted);
    EXPECT_TRUE(b.weightedMode & kInWeighted);

    // The outer handles shrink to the split fractions of de Casteljau at u.
    double s = t / 2.0;
    // s is the position 0.8 / 2 = 0.4 inside the segment and u the Bezier parameter that reaches
    // it, about 0.584.
    double u = RefBezierU(s, 0.1, 0.6);
    // The handle length u · 0.1 is divided by s because weights are fractions of the new, shorter
    // segment. This gives about 0.146 for a and 0.416 for b.
    EXPECT_NEAR(u * 0.1 / s, a.outWeight, 1e-4);
    EXPECT_NEAR((1 - u) * 0.6 / (1 - s), b.inWeight, 1e-4);
    EXPECT_EQ(2.0f, a.outSlope);
    EXPECT_EQ(-1.0f, b.inSlope);
}

TEST(AnimationCurveEdit, AddKeyKeepingShapeRefusesNearExistingKey)
{
    AnimationCurve curve = MakeUtilityCurve({ Key(0, 0), Key(1, 1), Key(2, 0) });
    AnimationCurve::Cache scratch;
    // Times within 9e-7 of a key count as already taken, so no near-duplicate is created and the
    // key count stays at 3.
    for (float t : { 1.0f, 1.0000009f, 0.9999991f, 2.0f, 0.0f })
    {
        EXPECT_EQ(-1, curve.AddKeyKeepingShape(scratch, t)) << t;
        EXPECT_EQ(3, curve.GetKeyCount());
    }
    EXPECT_EQ(kUtilityInf, scratch.time);

    // One key: the new key copies its value with flat slopes.
    AnimationCurve one = MakeUtilityCurve({ Key(1, 5, 2, 2) });
    // With no segment to follow, the slope of 2 is not extended: the value is 5, not 5 + 2 · 2 =
    // 9.
    EXPECT_EQ(1, one.AddKeyKeepingShape(scratch, 3.0f));
    EXPECT_EQ(5.0f, one.GetKey(1).value);
    EXPECT_EQ(0.0f, one.GetKey(1).inSlope);
}

TEST(AnimationCurveEdit, SplitSegmentUnweightedCases)
{
    struct Case
    {
        Keyframe a, b;
        float t;
        float value, tangent;
    };
    // In the two stepped cases an infinite slope on either facing side holds the left value 3, and
    // the new key gets +∞ on both sides so that both halves stay stepped.
    const Case cases[] = {
        // Flat segment.
        { Key(0, 2), Key(1, 2), 0.5f, 2, 0 },
        // Outside the segment: the nearer value, flat.
        { Key(0, 0, 0, 1), Key(1, 1, 1, 0), -0.5f, 0, 0 },
        { Key(0, 0, 0, 1), Key(1, 1, 1, 0), 1.5f, 1, 0 },
        // Keys 1e-8 apart: the tangent is the reciprocal of the threshold.
        { Key(0, 0), Key(1e-8f, 1), 0.5e-8f, 0.5f, 5729578.0f },
        // Stepped.
        { Key(0, 3, 0, kUtilityInf), Key(1, 1), 0.5f, 3, kUtilityInf },
        { Key(0, 3), Key(1, 1, kUtilityInf, 0), 0.5f, 3, kUtilityInf },
    };
    for (const Case& c : cases)
    {
        Keyframe k = SplitSegmentUnweighted(c.a, c.b, c.t);
        EXPECT_EQ(c.t, k.time);
        EXPECT_FLOAT_EQ(c.value, k.value);
        EXPECT_EQ(c.tangent, k.inSlope);
        EXPECT_EQ(c.tangent, k.outSlope);
        EXPECT_EQ(0, k.weightedMode);
        EXPECT_EQ(kDefaultWeight, k.inWeight);
        EXPECT_EQ(kDefaultWeight, k.outWeight);
    }

    // Vector values split per component; quaternions step as a whole.
    KeyframeTpl<Vector3f> va(0, Vector3f(0, 5, 0)), vb(1, Vector3f(2, 5, 1));
    va.outSlope = Vector3f(0, 0, kUtilityInf);
    // Only z steps: it keeps the left 0 with an infinite slope, while x blends from 0 to 2 and y
    // stays flat at 5.
    KeyframeTpl<Vector3f> vk = SplitSegmentUnweighted(va, vb, 0.5f);
    EXPECT_EQ(1.0f, vk.value.x);
    EXPECT_EQ(5.0f, vk.value.y);
    EXPECT_EQ(0.0f, vk.value.z);
    EXPECT_EQ(0.0f, vk.inSlope.y);
    EXPECT_EQ(kUtilityInf, vk.inSlope.z);
    EXPECT_NEAR(3.0f, vk.inSlope.x, 1e-5); // derivative of 2·(3s² − 2s³) at 0.5

    KeyframeTpl<Quaternionf> qa(0, Quaternionf(0, 0, 0, 1)), qb(1, Quaternionf(1, 0, 0, 0));
    qa.outSlope = Quaternionf(0, kUtilityInf, 0, 0);
    KeyframeTpl<Quaternionf> qk = SplitSegmentUnweighted(qa, qb, 0.5f);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), qk.value);
}

TEST(AnimationCurveEdit, SplitSegmentWeightedCases)
{
    // Flat: the new key copies a whole.
    Keyframe a = WeightedKey(0, 2, 7, 0, 0.2f, 0.4f);
    Keyframe b = WeightedKey(1, 2, 0, 9, 0.5f, 0.6f);
    Keyframe na, nb;
    // Equal values and zero facing slopes make the segment flat, so the new key can take the left
    // key's in-slope 7 and weights 0.2 and 0.4, and the facing weights of the ends stay 0.4 and
    // 0.5.
    Keyframe k = SplitSegmentWeighted(a, b, 0.5f, na, nb);
    EXPECT_EQ(0.5f, k.time);
    EXPECT_EQ(7.0f, k.inSlope);
    EXPECT_EQ(0.2f, k.inWeight);
    EXPECT_EQ(0.4f, k.outWeight);
    EXPECT_EQ(kBothWeighted, k.weightedMode);
    EXPECT_EQ(0.4f, na.outWeight);
    EXPECT_EQ(0.5f, nb.inWeight);

    // Stepped: zero weights, value of a, infinite slopes.
    Keyframe sa = WeightedKey(0, 1, 0, kUtilityInf, 0.3f, 0.3f, kOutWeighted);
    Keyframe sb = WeightedKey(2, 4, 0, 0, 0.3f, 0.3f, kNotWeighted);
    k = SplitSegmentWeighted(sa, sb, 1.0f, na, nb);
    EXPECT_EQ(1.0f, k.value);
    EXPECT_EQ(0.0f, k.inWeight);
    EXPECT_EQ(0.0f, k.outWeight);
    EXPECT_EQ(kUtilityInf, k.inSlope);
    EXPECT_EQ(0.0f, na.outWeight);
    EXPECT_EQ(0.0f, nb.inWeight);
    EXPECT_EQ(kBothWeighted, k.weightedMode);
    EXPECT_EQ(kOutWeighted, na.weightedMode);
    // sb has no weight flag, yet nb comes back with the in flag, because both halves of a weighted
    // split have to be weighted on the sides facing the new key.
    EXPECT_EQ(kInWeighted, nb.weightedMode);

    // Outside the segment.
    Keyframe oa = WeightedKey(0, 1, 0, 1, 0.3f, 0.3f), ob = WeightedKey(1, 3, 1, 0, 0.3f, 0.3f);
    k = SplitSegmentWeighted(oa, ob, 1.5f, na, nb);
    EXPECT_EQ(3.0f, k.value);
    EXPECT_EQ(0, k.weightedMode);
    EXPECT_EQ(0.0f, k.outSlope);
}

TEST(AnimationCurveEdit, SmoothTangents)
{
    AnimationCurve curve = MakeUtilityCurve({ Key(0, 0, 9, 9), Key(1, 2, 9, 9), Key(3, 0, 9, 9) });
    curve.GetKey(1).weightedMode = kBothWeighted;
    curve.GetKey(1).inWeight = 0.9f;
    curve.Evaluate(0.5f);
    // The neighbouring slopes are (2 − 0) / 1 = 2 and (0 − 2) / 2 = −1. The results at bias 0, 1
    // and −1 fit a blend of (1 + bias) / 2 of the left and (1 − bias) / 2 of the right.
    curve.SmoothTangents(1, 0.0f);
    EXPECT_EQ(kUtilityInf, curve.m_Cache.time);
    // left slope 2, right slope −1: the mean with bias 0.
    EXPECT_EQ(0.5f, curve.GetKey(1).inSlope);
    EXPECT_EQ(0.5f, curve.GetKey(1).outSlope);
    // The weight goes back to the default, but the mode flag is kept, so the key still counts as
    // weighted.
    EXPECT_EQ(kDefaultWeight, curve.GetKey(1).inWeight);
    EXPECT_EQ(kBothWeighted, curve.GetKey(1).weightedMode);

    curve.SmoothTangents(1, 1.0f);
    EXPECT_EQ(2.0f, curve.GetKey(1).outSlope);
    curve.SmoothTangents(1, -1.0f);
    EXPECT_EQ(-1.0f, curve.GetKey(1).outSlope);

    // An end key has one neighbour, and the slope towards it is used: 2 for the first key, −1 for
    // the last.
    curve.SmoothTangents(0, 0.0f);
    EXPECT_EQ(2.0f, curve.GetKey(0).inSlope);
    EXPECT_EQ(2.0f, curve.GetKey(0).outSlope);
    curve.SmoothTangents(2, 0.0f);
    EXPECT_EQ(-1.0f, curve.GetKey(2).inSlope);

    // Neighbours closer than 1e-5 count as slope 0.
    AnimationCurve close = MakeUtilityCurve({ Key(0, 0), Key(1, 4), Key(1.000001f, 8) });
    // The right gap is about 1e-6, so that side counts as 0 and the result is (4 + 0) / 2 = 2
    // instead of being swamped by a slope of about 4 million.
    close.SmoothTangents(1, 0.0f);
    EXPECT_EQ(2.0f, close.GetKey(1).outSlope);

    AnimationCurve all = MakeUtilityCurve({ Key(0, 0, 5, 5), Key(1, 1, 5, 5), Key(2, 0, 5, 5) });
    all.SmoothAllTangents();
    EXPECT_EQ(1.0f, all.GetKey(0).outSlope);
    EXPECT_EQ(0.0f, all.GetKey(1).outSlope);
    EXPECT_EQ(-1.0f, all.GetKey(2).inSlope);

    AnimationCurve single = MakeUtilityCurve({ Key(0, 1, 5, 5) });
    single.SmoothTangents(0, 0.0f);
    EXPECT_EQ(5.0f, single.GetKey(0).outSlope);
}

TEST(AnimationCurveEdit, EnsureQuaternionContinuity)
{
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, -q));
    // q and −q are the same rotation with opposite signs, and blending their components would pass
    // through zero. Flipping signs until neighbours agree avoids that.
    EnsureQuaternionContinuity(curve);
    // The first key is compared with the last and flipped; the second then agrees.
    EXPECT_EQ(-q, curve.GetKey(0).value);
    EXPECT_EQ(-q, curve.GetKey(1).value);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), curve.GetKey(0).outSlope);

    // A hemisphere flip in the middle and smoothed tangents.
    Quaternionf r = Normalize(Quaternionf(0.0f, 0.4f, 0.0f, 0.9f));
    AnimationCurveQuat three;
    three.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    three.AddKey(KeyframeTpl<Quaternionf>(1.0f, -r));
    three.AddKey(KeyframeTpl<Quaternionf>(2.0f, q));
    EnsureQuaternionContinuity(three);
    EXPECT_EQ(q, three.GetKey(0).value);
    EXPECT_EQ(r, three.GetKey(1).value);
    EXPECT_EQ(q, three.GetKey(2).value);
    // The slope uses the flipped r, so the tangents have to be computed after the sign changes.
    EXPECT_EQ((r - q) / 1.0f, three.GetKey(0).outSlope);

    AnimationCurveQuat empty;
    EnsureQuaternionContinuity(empty);
    EXPECT_EQ(0, empty.GetKeyCount());
}

TEST(AnimationCurveEdit, SetLinearSlopeAndHasWeightedKeys)
{
    AnimationCurve curve = MakeUtilityCurve({ Key(0, 1), Key(2, 5) });
    // Sets the two facing slopes of segment 0 to (5 − 1) / 2 = 2; the outer slopes are not
    // touched.
    curve.SetLinearSlope(0);
    EXPECT_EQ(2.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(2.0f, curve.GetKey(1).inSlope);
    EXPECT_EQ(0.0f, curve.GetKey(0).inSlope);
    EXPECT_FALSE(curve.HasWeightedKeys());
    curve.GetKey(1).weightedMode = kInWeighted;
    EXPECT_TRUE(curve.HasWeightedKeys());

    AnimationCurve one = MakeUtilityCurve({ WeightedKey(0, 1, 0, 0, 0.5f, 0.5f) });
    // Weights matter only in a segment between two keys, so a lone weighted key does not count.
    EXPECT_FALSE(one.HasWeightedKeys());
    one.SetLinearSlope(0);
    EXPECT_EQ(0.0f, one.GetKey(0).outSlope);
}

TEST(AnimationCurveEdit, ResampleWeightedSegmentsAt30)
{
    AnimationCurve source = MakeUtilityCurve({ WeightedKey(0, 0, 0, 2, 0.3f, 0.1f), WeightedKey(1, 1, -1, 0, 0.6f, 0.3f) });
    AnimationCurve dest;
    // One second at 30 samples per second gives frames 0 to 30, both ends included: 31 keys.
    ASSERT_TRUE(ResampleWeightedSegments(source, dest, 30.0f));
    ASSERT_EQ(31, dest.GetKeyCount());
    for (int i = 0; i <= 30; ++i)
    {
        const Keyframe& k = dest.GetKey(i);
        EXPECT_EQ(i == 30 ? 1.0f : i / 30.0f, k.time) << i;
        EXPECT_EQ(0, k.weightedMode);
        EXPECT_NEAR(RefCurveValue(source, k.time), k.value, 2e-4) << i;
    }
    for (int i = 0; i < 30; ++i)
    {
        const Keyframe& a = dest.GetKey(i);
        const Keyframe& b = dest.GetKey(i + 1);
        float slope = (a.value - b.value) / (a.time - b.time);
        EXPECT_EQ(slope, a.outSlope) << i;
        EXPECT_EQ(slope, b.inSlope) << i;
    }
}

TEST(AnimationCurveEdit, ResampleKeepsUnweightedSegmentsAround)
{
    AnimationCurve source = MakeUtilityCurve({ Key(-1, 3, 0, 1), Key(0, 0, 1, 0), WeightedKey(0.1f, 1, 0, 0, 0.6f, 0.3f, kInWeighted), Key(0.5f, 2, 1, 1), Key(1, 0) });
    AnimationCurve dest;
    // The segment from 0 to 0.1 is weighted through the in flag of its right key. Frame 3, at
    // 3/30, falls on its end and is not added twice: 1 copied key, 4 from the segment and 2 copied
    // keys make 7.
    ASSERT_TRUE(ResampleWeightedSegments(source, dest, 30.0f));
    // Keys before the weighted segment copied; its ends, frames 1 and 2 inside (0, 0.1), then
    // the remaining keys copied.
    ASSERT_EQ(7, dest.GetKeyCount());
    EXPECT_EQ(-1.0f, dest.GetKey(0).time);
    EXPECT_EQ(1.0f, dest.GetKey(0).outSlope);
    EXPECT_EQ(0.0f, dest.GetKey(1).time);
    // The weighted segment's start is a new key: flat in-slope, linear out-slope.
    EXPECT_EQ(0.0f, dest.GetKey(1).inSlope);
    EXPECT_EQ((dest.GetKey(1).value - dest.GetKey(2).value) / (dest.GetKey(1).time - dest.GetKey(2).time), dest.GetKey(1).outSlope);
    EXPECT_EQ(1.0f / 30.0f, dest.GetKey(2).time);
    EXPECT_EQ(2.0f / 30.0f, dest.GetKey(3).time);
    EXPECT_EQ(0.1f, dest.GetKey(4).time);
    EXPECT_EQ(0.5f, dest.GetKey(5).time);
    EXPECT_EQ(1.0f, dest.GetKey(6).time);
    EXPECT_EQ(1.0f, dest.GetKey(5).outSlope);
    EXPECT_FALSE(dest.HasWeightedKeys());

    AnimationCurve plain = MakeUtilityCurve({ Key(0, 0), Key(1, 1) });
    AnimationCurve none;
    EXPECT_FALSE(ResampleWeightedSegments(plain, none, 30.0f));
    EXPECT_EQ(0, none.GetKeyCount());
    AnimationCurve single = MakeUtilityCurve({ WeightedKey(0, 0, 0, 0, 0.5f, 0.5f) });
    EXPECT_FALSE(ResampleWeightedSegments(single, none, 30.0f));
}

TEST(AnimationCurveEdit, MergeComponentIntoEmptyVectorCurve)
{
    AnimationCurve f = MakeUtilityCurve({ WeightedKey(0, 5, 1, 2, 0.2f, 0.4f, kOutWeighted), Key(1, 6, 3, 4) });
    f.m_PreInfinity = 0;
    f.m_PostInfinity = 5;
    f.m_RotationOrder = OrderXYZ;
    AnimationCurveVec3 v;
    // An empty target takes f's key times. The y default of 2 is not used, since component 1 comes
    // from f; x and z become constant 1 and 3.
    MergeComponentCurve(f, 1, v, Vector3f(1, 2, 3));
    ASSERT_EQ(2, v.GetKeyCount());
    EXPECT_EQ(Vector3f(1, 5, 3), v.GetKey(0).value);
    EXPECT_EQ(Vector3f(1, 6, 3), v.GetKey(1).value);
    EXPECT_EQ(Vector3f(0, 2, 0), v.GetKey(0).outSlope);
    // x and z need default weights because one mode flag covers the three components, while y
    // brings its own 0.4.
    EXPECT_EQ(Vector3f(kDefaultWeight, 0.4f, kDefaultWeight), v.GetKey(0).outWeight);
    EXPECT_EQ(kOutWeighted, v.GetKey(0).weightedMode);
    EXPECT_EQ(OrderXYZ, v.m_RotationOrder);
    // Wrap modes are taken only for component 0.
    EXPECT_EQ(2, v.m_PreInfinity);

    AnimationCurveVec3 w;
    MergeComponentCurve(f, 0, w, Vector3f(0, 0, 0));
    EXPECT_EQ(0, w.m_PreInfinity);
    EXPECT_EQ(2, w.m_PostInfinity);
}

TEST(AnimationCurveEdit, MergeComponentKeepsBothShapes)
{
    // V holds x and z already; F gives y with keys at other times.
    AnimationCurveVec3 v;
    KeyframeTpl<Vector3f> k0(0.0f, Vector3f(0, 9, 1)), k1(2.0f, Vector3f(2, 9, -1));
    k0.outSlope = Vector3f(1, 0, 0.5f);
    k1.inSlope = Vector3f(1, 0, -0.5f);
    v.AddKey(k0);
    v.AddKey(k1);
    AnimationCurveVec3 original = v;

    AnimationCurve f = MakeUtilityCurve({ Key(0.5f, 3, 0, 2), Key(1.5f, 1, -1, 0) });
    // One vector key holds the three components at a single time, so 0.5 and 1.5 are split into v
    // without bending x and z, giving 0, 0.5, 1.5 and 2. The old y value 9 is replaced.
    MergeComponentCurve(f, 1, v, Vector3f(0, 0, 0));
    ASSERT_EQ(4, v.GetKeyCount());
    EXPECT_EQ(0.5f, v.GetKey(1).time);
    EXPECT_EQ(1.5f, v.GetKey(2).time);
    for (int i = 0; i <= 40; ++i)
    {
        float t = i * 0.05f;
        Vector3f merged = v.EvaluateWithoutCache(t);
        Vector3f before = original.EvaluateWithoutCache(t);
        EXPECT_NEAR(before.x, merged.x, 1e-5) << t;
        EXPECT_NEAR(before.z, merged.z, 1e-5) << t;
        // y can follow f only between f's keys; beyond them the end values 3 and 1 are held.
        if (t >= 0.5f && t <= 1.5f)
        {
            EXPECT_NEAR(f.EvaluateClamp(t), merged.y, 1e-5) << t;
        }
    }
    // Outside F's range y is flat (F's end slopes were zeroed where V reaches further).
    EXPECT_NEAR(3.0f, v.EvaluateWithoutCache(0.1f).y, 1e-5);
    EXPECT_NEAR(1.0f, v.EvaluateWithoutCache(1.9f).y, 1e-5);

    // A one-key float curve sets a constant.
    AnimationCurve constant = MakeUtilityCurve({ Key(7, 4, 1, 1) });
    MergeComponentCurve(constant, 2, v, Vector3f(0, 0, 0));
    for (const auto& key : v.m_Curve)
    {
        EXPECT_EQ(4.0f, key.value.z);
        EXPECT_EQ(0.0f, key.inSlope.z);
    }
    // Four keys plus the constant's own at time 7, which lies past the old end at 2.
    EXPECT_EQ(5, v.GetKeyCount());
}
