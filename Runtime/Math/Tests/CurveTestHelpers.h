/*
 * Recomputes curve values in double for tests to compare against. RefCurveValue finds the segment
 * that holds t, then evaluates it in Hermite form, or in Bézier form when the handle at either end
 * of that segment is weighted. Key and WeightedKey build the keyframes for such curves.
 */
#pragma once

// Double-precision reference evaluation of curve segments for the curve tests: Hermite by its
// basis functions, Bézier by bisection on the (monotonic) time polynomial.
#include "Runtime/Math/AnimationCurve.h"

#include <cmath>

namespace curvetest
{
inline double RefHermite(double at, double av, double aOut, double bt, double bv, double bIn, double t)
{
    double dx = bt - at;
    double s = (t - at) / dx;
    // Slopes are value per unit of time, while the basis works on s in 0..1, so both are scaled by
    // the segment length.
    double m1 = aOut * dx, m2 = bIn * dx;
    double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * av + (s3 - 2 * s2 + s) * m1 + (s3 - s2) * m2 + (3 * s2 - 2 * s3) * bv;
}

// u in [0, 1] with x(u) = s for handle times w1 and 1 − w2.
inline double RefBezierU(double s, double w1, double w2)
{
    double lo = 0, hi = 1;
    // 200 halvings go well beyond the resolution of a double, so no tolerance or early exit is
    // needed.
    for (int i = 0; i < 200; ++i)
    {
        double u = 0.5 * (lo + hi);
        double x = 3 * (1 - u) * (1 - u) * u * w1 + 3 * (1 - u) * u * u * (1 - w2) + u * u * u;
        if (x < s)
            lo = u;
        else
            hi = u;
    }
    return 0.5 * (lo + hi);
}

inline double RefBezier(double at, double av, double aOut, double w1, double bt, double bv, double bIn, double w2, double t)
{
    double dx = bt - at;
    double s = (t - at) / dx;
    double u = RefBezierU(s, w1, w2);
    double p1 = av + aOut * dx * w1, p2 = bv - bIn * dx * w2;
    double v = 1 - u;
    return v * v * v * av + 3 * u * v * v * p1 + 3 * u * u * v * p2 + u * u * u * bv;
}

// Reference value of a float curve at t inside its range (weights honoured).
inline double RefCurveValue(const AnimationCurve& curve, double t)
{
    int n = curve.GetKeyCount();
    int i = 0;
    // A t equal to an inner key's time belongs to the segment that starts there; the last key's
    // time stays in the last segment. At least two keys are required.
    while (i + 2 < n && t >= curve.GetKey(i + 1).time)
        ++i;
    const Keyframe& a = curve.GetKey(i);
    const Keyframe& b = curve.GetKey(i + 1);
    if ((a.weightedMode & kOutWeighted) || (b.weightedMode & kInWeighted))
    {
        // An unweighted side takes 1/3. With 1/3 on both sides x(u) = u, and the Bézier form
        // equals the Hermite one.
        double w1 = (a.weightedMode & kOutWeighted) ? a.outWeight : 1.0 / 3.0;
        double w2 = (b.weightedMode & kInWeighted) ? b.inWeight : 1.0 / 3.0;
        return RefBezier(a.time, a.value, a.outSlope, w1, b.time, b.value, b.inSlope, w2, t);
    }
    return RefHermite(a.time, a.value, a.outSlope, b.time, b.value, b.inSlope, t);
}

inline Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

inline Keyframe WeightedKey(float time, float value, float inSlope, float outSlope, float inWeight, float outWeight, int mode = kBothWeighted)
{
    Keyframe k = Key(time, value, inSlope, outSlope);
    k.inWeight = inWeight;
    k.outWeight = outWeight;
    k.weightedMode = mode;
    return k;
}
}
