/*
 * Inserts keys into curves without changing their shape, and builds the resampling and merging of
 * curves next to that. AddKeyKeepingShape finds the segment around a time, has it split as a
 * Hermite or a Bézier piece and stores the resulting key. MergeComponentCurve does this to both of
 * its curves so that their key times line up, then copies one component across. A slope of plus
 * infinity marks a stepped segment, which holds its left value. The slope edits write m_Curve
 * directly and therefore end with InvalidateCache.
 */
#include "Runtime/Math/AnimationCurveUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kUtilityInfinity = std::numeric_limits<float>::infinity();

// Only the bit pattern of plus infinity counts as a step; minus infinity and NaN do not.
template<class T>
inline bool AnyPlusInfinity(const T& v)
{
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
        if (IsPlusInfinity(CurveValueTraits<T>::Get(v, c)))
            return true;
    return false;
}

// Whether component c of a segment is stepped: per component, or for quaternions as a whole.
template<class T>
inline bool IsSteppedComponent(const T& outSlope, const T& inSlope, int c)
{
    typedef CurveValueTraits<T> Traits;
    // One infinite component steps them all here: an out slope of (0, inf, 0, 0) gives true for c
    // = 0 as well.
    if (Traits::kStepsWhole)
        return AnyPlusInfinity(outSlope) || AnyPlusInfinity(inSlope);
    return IsPlusInfinity(Traits::Get(outSlope, c)) || IsPlusInfinity(Traits::Get(inSlope, c));
}

// Floor of v + 0.5, computed through truncation. Times far outside any frame range (or NaN)
// are pinned so that the conversion to int stays defined.
inline int RoundToNearest(float v)
{
    float x = v + 0.5f;
    if (x != x)
        x = 0.0f;
    x = x < -1073741824.0f ? -1073741824.0f : (x > 1073741824.0f ? 1073741824.0f : x);
    if (x >= 0.0f)
        return static_cast<int>(x);
    // The cast truncates toward zero, so negative values are moved down first: v = -1.7 gives x =
    // -1.2, then about -2.2, which truncates to -2.
    return static_cast<int>(x - 0.99999994f);
}

template<class T>
inline void SetScratchDone(typename AnimationCurveTpl<T>::Cache& scratch)
{
    // The index is left alone, so the next FindIndexForInsert with this scratch starts at the
    // segment found last.
    scratch.time = kUtilityInfinity;
}
}

// Tries up to three segments on either side of the hint before falling back to a binary search,
// which suits callers that insert times in ascending order. A time equal to a key's time belongs
// to the segment that ends at that key, except at the first key.
template<class T>
int FindIndexForInsert(const AnimationCurveTpl<T>& curve, const typename AnimationCurveTpl<T>::Cache& cache, float t)
{
    const int n = curve.GetKeyCount();
    const int h = cache.index;
    const KeyframeTpl<T>* keys = curve.m_Curve.data();
    // A hint outside the key range counts as no hint.
    if (h != -1 && h >= 0 && h < n)
    {
        if (t > keys[h].time)
        {
            // The loop reads up to keys[h + 3], so nearer the end of the array the binary search
            // takes over.
            if (h + 3 < n)
            {
                for (int i = 0; i < 3; ++i)
                    if (t < keys[h + i + 1].time)
                        return h + i;
            }
        }
        else if (h - 3 >= 0)
        {
            for (int i = 0; i < 3; ++i)
                if (keys[h - i - 1].time < t)
                    return h - i - 1;
        }
    }

    const KeyframeTpl<T>* lower = std::lower_bound(keys, keys + n, t,
        [](const KeyframeTpl<T>& k, float time) { return k.time < time; });
    int p = static_cast<int>(lower - keys);
    // lower_bound gives the first key not before t, so the segment starts one key earlier. With
    // times 0, 1, 2, 3, t = 1.5 gives p = 2 and segment 1; t = 9 gives p = 4, clamped to segment
    // 2; t = 0 gives p = 0, clamped to segment 0.
    return std::min(std::max(p - 1, 0), n - 2);
}

// Evaluates the cubic and its derivative at t for each component and uses the derivative as both
// slopes of the key, so the two halves retrace the old segment. From (0, 0) to (2, 4) with zero
// slopes, t = 1 gives s = 0.5, value 2 and slope 1.5 * 4 / 2 = 3.
template<class T>
KeyframeTpl<T> SplitSegmentUnweighted(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float t)
{
    typedef CurveValueTraits<T> Traits;
    KeyframeTpl<T> key(t, a.value);

    const float dx = b.time - a.time;
    const float s = (t - a.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;

    for (int c = 0; c < Traits::kComponents; ++c)
    {
        const float av = Traits::Get(a.value, c);
        const float bv = Traits::Get(b.value, c);
        const float aOut = Traits::Get(a.outSlope, c);
        const float bIn = Traits::Get(b.inSlope, c);
        float value, tangent;

        // A constant component is returned exactly, without rounding from the polynomial.
        if (av == bv && aOut == 0.0f && bIn == 0.0f)
        {
            value = av;
            tangent = 0.0f;
        }
        else if (s < -1e-5f)
        {
            value = av;
            tangent = 0.0f;
        }
        else if (s > 1.00001f)
        {
            value = bv;
            tangent = 0.0f;
        }
        else
        {
            // Slopes are per unit of time while the polynomial runs over s in 0..1, hence the
            // factor dx here and the division by dx in the tangent.
            const float m1 = aOut * dx;
            const float m2 = bIn * dx;
            value = (2.0f * s3 - 3.0f * s2 + 1.0f) * av + (s3 - 2.0f * s2 + s) * m1 + (s3 - s2) * m2 + (3.0f * s2 - 2.0f * s3) * bv;
            // A very short segment gets a fixed steep tangent instead of a division by a dx close
            // to zero.
            if (dx > 1.7453293e-7f)
                tangent = ((6.0f * s2 - 6.0f * s) * av + (3.0f * s2 - 4.0f * s + 1.0f) * m1 + (3.0f * s2 - 2.0f * s) * m2 + (6.0f * s - 6.0f * s2) * bv) / dx;
            else
                tangent = 5729578.0f;
            // This has to come after the polynomial, since infinite slopes turn its results into
            // infinity or NaN. The infinite tangent goes into both slopes, so both halves stay
            // stepped.
            if (IsSteppedComponent(a.outSlope, b.inSlope, c))
            {
                tangent = kUtilityInfinity;
                value = av;
            }
        }
        Traits::Get(key.value, c) = value;
        Traits::Get(key.inSlope, c) = tangent;
        Traits::Get(key.outSlope, c) = tangent;
    }
    return key;
}

// Splits each component with de Casteljau's construction, treating time as a second Bézier
// coordinate, because weighted handles make time non-linear in the curve parameter. Each weight is
// a handle's length as a fraction of its segment, so it has to be rescaled to the half it ends up
// in. a and b are only read; the caller stores outA and outB.
template<class T>
KeyframeTpl<T> SplitSegmentWeighted(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float t, KeyframeTpl<T>& outA, KeyframeTpl<T>& outB)
{
    typedef CurveValueTraits<T> Traits;
    KeyframeTpl<T> key(t, a.value);
    outA = a;
    outB = b;

    const float dx = b.time - a.time;
    const float s = (t - a.time) / dx;
    const bool outWeighted = (a.weightedMode & kOutWeighted) != 0;
    const bool inWeighted = (b.weightedMode & kInWeighted) != 0;
    bool anySplit = false;
    bool anyOutside = false;

    for (int c = 0; c < Traits::kComponents; ++c)
    {
        const float av = Traits::Get(a.value, c);
        const float bv = Traits::Get(b.value, c);
        const float aOut = Traits::Get(a.outSlope, c);
        const float bIn = Traits::Get(b.inSlope, c);

        if (av == bv && aOut == 0.0f && bIn == 0.0f)
        {
            // Flat: the key copies a whole.
            Traits::Get(key.value, c) = av;
            Traits::Get(key.inSlope, c) = Traits::Get(a.inSlope, c);
            Traits::Get(key.outSlope, c) = aOut;
            Traits::Get(key.inWeight, c) = Traits::Get(a.inWeight, c);
            Traits::Get(key.outWeight, c) = Traits::Get(a.outWeight, c);
            continue;
        }
        if (s < -1e-5f || s > 1.00001f)
        {
            anyOutside = true;
            Traits::Get(key.value, c) = s < -1e-5f ? av : bv;
            Traits::Get(key.inSlope, c) = 0.0f;
            Traits::Get(key.outSlope, c) = 0.0f;
            Traits::Get(key.inWeight, c) = kDefaultWeight;
            Traits::Get(key.outWeight, c) = kDefaultWeight;
            continue;
        }

        anySplit = true;
        // A side that is not weighted may hold any number in its weight, so the default is used
        // there.
        const float w1 = outWeighted ? Traits::Get(a.outWeight, c) : kDefaultWeight;
        const float w2 = inWeighted ? Traits::Get(b.inWeight, c) : kDefaultWeight;
        const float m1 = dx * aOut;
        const float m2 = dx * bIn;

        // Infinite handles cannot be interpolated, so a step is written out directly: a's value,
        // infinite slopes and zero weights on all four handles.
        if (IsPlusInfinity(m1) || IsPlusInfinity(m2))
        {
            Traits::Get(key.value, c) = av;
            Traits::Get(key.inWeight, c) = 0.0f;
            Traits::Get(key.outWeight, c) = 0.0f;
            Traits::Get(key.inSlope, c) = kUtilityInfinity / dx;
            Traits::Get(key.outSlope, c) = kUtilityInfinity / dx;
            Traits::Get(outA.outWeight, c) = 0.0f;
            Traits::Get(outB.inWeight, c) = 0.0f;
        }
        else
        {
            // u is the curve parameter at which the time coordinate reaches s; the time handles
            // sit at w1 and 1 - w2.
            const float u = SolveBezierTime(s, w1, 1.0f - w2);
            auto lerp = [u](float p, float q) { return p + (q - p) * u; };

            const float P0 = av, P1 = av + m1 * w1, P2 = bv - m2 * w2, P3 = bv;
            const float T0 = 0.0f, T1 = w1, T2 = 1.0f - w2, T3 = 1.0f;

            // Each round of lerps yields handles of the two halves: P01 and P012 belong to the
            // left one, P123 and P23 to the right one, and P0123 is the point they share.
            const float P01 = lerp(P0, P1), P12 = lerp(P1, P2), P23 = lerp(P2, P3);
            const float P012 = lerp(P01, P12), P123 = lerp(P12, P23);
            const float P0123 = lerp(P012, P123);
            const float T01 = lerp(T0, T1), T12 = lerp(T1, T2), T23 = lerp(T2, T3);
            const float T012 = lerp(T01, T12), T123 = lerp(T12, T23);

            // The line through the two inner handles is the tangent at the split; dividing by dx
            // turns it back into a slope per unit of time.
            const float slope = ((P123 - P012) / (T123 - T012)) / dx;
            Traits::Get(key.value, c) = P0123;
            Traits::Get(key.inSlope, c) = slope;
            Traits::Get(key.outSlope, c) = slope;
            // The left half is s long and the right half 1 - s, so handle lengths are divided by
            // these. With both weights 1/3 and s = 0.5, T01 = 1/6 and T012 = 1/3, and the left
            // half again gets weights 1/3 and 1/3. Neither s nor 1 - s may be zero;
            // AddKeyKeepingShape turns away times within 2e-6 of either key beforehand.
            Traits::Get(key.inWeight, c) = (s - T012) / s;
            Traits::Get(key.outWeight, c) = (T123 - s) / (1.0f - s);
            Traits::Get(outA.outWeight, c) = T01 / s;
            Traits::Get(outB.inWeight, c) = (1.0f - T23) / (1.0f - s);
        }

        // For types that step as a whole, a component with finite slopes must hold a's value too
        // when another component is infinite.
        if (IsSteppedComponent(a.outSlope, b.inSlope, c))
            Traits::Get(key.value, c) = av;
    }

    // The mode is one set of flags for all components, so a single split component makes the key
    // weighted on both sides, along with the sides of a and b that face it. All components share
    // s, so split and outside components never occur together.
    if (anySplit)
    {
        key.weightedMode = kBothWeighted;
        outA.weightedMode |= kOutWeighted;
        outB.weightedMode |= kInWeighted;
    }
    else if (anyOutside)
        key.weightedMode = kNotWeighted;
    else
        key.weightedMode = a.weightedMode;
    key.time = t;
    return key;
}

// Returns the index given by AddKey, or -1 without touching the curve when t lies within 2e-6 of a
// key of its segment. Times beyond the ends use the nearest end segment, whose split functions
// then hold the end value.
template<class T>
int AnimationCurveTpl<T>::AddKeyKeepingShape(Cache& scratch, float t)
{
    const int n = GetKeyCount();
    Keyframe key;
    if (n >= 2)
    {
        const int i = FindIndexForInsert(*this, scratch, t);
        scratch.index = i;
        const Keyframe& a = m_Curve[i];
        const Keyframe& b = m_Curve[i + 1];
        if (std::fabs(t - a.time) <= 2e-6f || std::fabs(t - b.time) <= 2e-6f)
        {
            SetScratchDone<T>(scratch);
            return -1;
        }
        if ((a.weightedMode & kOutWeighted) != 0 || (b.weightedMode & kInWeighted) != 0)
        {
            // The split shortens the neighbours' handles as well. They are written back before
            // AddKey changes the array, while i and i + 1 still refer to them.
            Keyframe newA, newB;
            key = SplitSegmentWeighted(a, b, t, newA, newB);
            m_Curve[i] = newA;
            m_Curve[i + 1] = newB;
        }
        else
        {
            key = SplitSegmentUnweighted(a, b, t);
        }
    }
    else if (n == 1)
    {
        key = Keyframe(t, m_Curve[0].value);
    }
    else
    {
        // An empty curve evaluates to zero everywhere; a zero key keeps that.
        key = Keyframe(t, CurveValueTraits<T>::Splat(0.0f));
    }

    int index = AddKey(key);
    SetScratchDone<T>(scratch);
    return index;
}

// Sets both slopes of a key from the straight lines to its neighbours, which also removes a step
// on either side. The weights facing a neighbour go back to the default, but weightedMode is kept.
template<class T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float bias)
{
    const int n = GetKeyCount();
    if (n < 2 || index < 0 || index >= n)
        return;

    Keyframe& key = m_Curve[index];
    if (index == 0)
    {
        T s = (m_Curve[1].value - m_Curve[0].value) / (m_Curve[1].time - m_Curve[0].time);
        key.inSlope = s;
        key.outSlope = s;
        key.outWeight = CurveValueTraits<T>::Splat(kDefaultWeight);
    }
    else if (index == n - 1)
    {
        T s = (m_Curve[index].value - m_Curve[index - 1].value) / (m_Curve[index].time - m_Curve[index - 1].time);
        key.inSlope = s;
        key.outSlope = s;
        key.inWeight = CurveValueTraits<T>::Splat(kDefaultWeight);
    }
    else
    {
        const T zero = CurveValueTraits<T>::Splat(0.0f);
        float dl = m_Curve[index].time - m_Curve[index - 1].time;
        float dr = m_Curve[index + 1].time - m_Curve[index].time;
        T left = std::fabs(dl) > 1e-5f ? (m_Curve[index].value - m_Curve[index - 1].value) / dl : zero;
        T right = std::fabs(dr) > 1e-5f ? (m_Curve[index + 1].value - m_Curve[index].value) / dr : zero;
        // Bias 0 averages both sides, 1 takes only the left and -1 only the right. With left = 2
        // and right = 4, bias 0 gives 3 and bias 0.5 gives 2 * 0.75 + 4 * 0.25 = 2.5.
        T s = left * ((1.0f + bias) * 0.5f) + right * ((1.0f - bias) * 0.5f);
        key.inSlope = s;
        key.outSlope = s;
        key.inWeight = CurveValueTraits<T>::Splat(kDefaultWeight);
        key.outWeight = CurveValueTraits<T>::Splat(kDefaultWeight);
    }
    InvalidateCache();
}

// The order does not matter, because SmoothTangents reads only times and values and writes only
// slopes and weights.
template<class T>
void AnimationCurveTpl<T>::SmoothAllTangents()
{
    for (int i = 0; i < GetKeyCount(); ++i)
        SmoothTangents(i, 0.0f);
}

// Makes the segment from index to index + 1 a straight line by giving both inner slopes the slope
// between its ends. The slopes facing away are kept, so neighbouring segments do not change. The
// two times must differ.
template<class T>
void AnimationCurveTpl<T>::SetLinearSlope(int index)
{
    if (GetKeyCount() < 2 || index < 0 || index + 1 >= GetKeyCount())
        return;
    Keyframe& a = m_Curve[index];
    Keyframe& b = m_Curve[index + 1];
    T s = (a.value - b.value) / (a.time - b.time);
    a.outSlope = s;
    b.inSlope = s;
    InvalidateCache();
}

// Looks at the flags of single keys, not at segments, so a flag on the outer side of the first or
// last key counts too. A curve without any segment gives false whatever its key holds.
template<class T>
bool AnimationCurveTpl<T>::HasWeightedKeys() const
{
    if (GetKeyCount() < 2)
        return false;
    for (const Keyframe& key : m_Curve)
        if (key.weightedMode != kNotWeighted)
            return true;
    return false;
}

void EnsureQuaternionContinuity(AnimationCurveTpl<Quaternionf>& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    if (!IsFiniteBits(curve.m_Curve[0].time) || !IsFiniteBits(curve.m_Curve[n - 1].time))
        return;

    // q and -q are the same rotation, but blending between them component by component passes far
    // from both. Starting from the last key also links the end of the curve to its start.
    Quaternionf prev = curve.m_Curve[n - 1].value;
    for (int i = 0; i < n; ++i)
    {
        Quaternionf& value = curve.m_Curve[i].value;
        if (Dot(prev, value) < 0.0f)
            value = -value;
        // Stores the value after a possible flip, so each key is compared with what its
        // predecessor has become.
        prev = value;
    }
    // Flipped values no longer fit their old slopes, so the tangents are rebuilt once all signs
    // are settled.
    for (int i = 0; i < n; ++i)
        curve.SmoothTangents(i, 0.0f);
    curve.InvalidateCache();
}

template<class T>
bool ResampleWeightedSegments(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float sampleRate)
{
    typedef KeyframeTpl<T> Key;
    const int n = source.GetKeyCount();
    if (n < 2)
        return false;

    dynamic_array<Key>& out = destination.m_Curve;
    bool converting = false;
    for (int k = 0; k + 1 < n; ++k)
    {
        const Key& a = source.m_Curve[k];
        const Key& b = source.m_Curve[k + 1];
        const bool weighted = (a.weightedMode & kOutWeighted) != 0 || (b.weightedMode & kInWeighted) != 0;
        if (!weighted)
        {
            // Nothing is copied before the first weighted segment, so a source without one leaves
            // the destination empty and the caller can go on using the source.
            if (converting)
                out.push_back(b);
            continue;
        }

        if (!converting)
            for (int i = 0; i < k; ++i)
                out.push_back(source.m_Curve[i]);

        out.push_back(Key(a.time, a.value));
        // Starting and stopping one frame away from the rounded ends keeps samples at least about
        // half a frame from both keys. From 0 to 1 second at rate 4 the frames are 1 to 3, at
        // 0.25, 0.5 and 0.75; a segment shorter than that may get no samples and becomes one
        // straight line.
        const int firstFrame = RoundToNearest(a.time * sampleRate) + 1;
        const int lastFrame = RoundToNearest(b.time * sampleRate) - 1;
        for (int f = firstFrame; f <= lastFrame; ++f)
        {
            const float time = static_cast<float>(f) / sampleRate;
            out.push_back(Key(time, source.Evaluate(time)));
            destination.SetLinearSlope(destination.GetKeyCount() - 2);
        }
        out.push_back(Key(b.time, b.value));
        destination.SetLinearSlope(destination.GetKeyCount() - 2);
        converting = true;
    }
    destination.InvalidateCache();
    return converting;
}

// Meant to be called once per component on the same vector curve. The first call copies the float
// keys and fills the other components from defaultValue; later calls find keys present and merge
// into them.
template<class T>
void MergeComponentCurve(const AnimationCurveTpl<float>& floatCurve, int component, AnimationCurveTpl<T>& vectorCurve, const T& defaultValue)
{
    typedef CurveValueTraits<T> Traits;
    typedef KeyframeTpl<T> Key;
    const AnimationCurveTpl<float>& F = floatCurve;
    AnimationCurveTpl<T>& V = vectorCurve;
    const int c = component;
    if (c < 0 || c >= Traits::kComponents)
        return;

    // The wrap modes come from component 0 alone, whenever it is merged. Modes 0, 1 and 3 are kept
    // and any other becomes 2.
    if (c == 0)
    {
        auto mapMode = [](int mode) { return (mode == 0 || mode == 1 || mode == 3) ? mode : 2; };
        V.m_PreInfinity = mapMode(F.m_PreInfinity);
        V.m_PostInfinity = mapMode(F.m_PostInfinity);
        V.InvalidateCache();
    }

    if (V.GetKeyCount() == 0)
    {
        for (const Keyframe& fk : F.m_Curve)
        {
            Key key(fk.time, defaultValue);
            Traits::Get(key.value, c) = fk.value;
            Traits::Get(key.inSlope, c) = fk.inSlope;
            Traits::Get(key.outSlope, c) = fk.outSlope;
            Traits::Get(key.inWeight, c) = fk.inWeight;
            Traits::Get(key.outWeight, c) = fk.outWeight;
            key.weightedMode = fk.weightedMode;
            V.m_Curve.push_back(key);
        }
        V.m_RotationOrder = F.m_RotationOrder;
        V.InvalidateCache();
        return;
    }

    // Splitting needs a segment of finite length, so curves with fewer than two keys or with
    // infinite or NaN end times are handled separately.
    auto hasFiniteRange = [](const auto& curve) {
        const int n = curve.GetKeyCount();
        return n >= 2 && IsFiniteBits(curve.m_Curve[0].time) && IsFiniteBits(curve.m_Curve[n - 1].time);
    };

    if (F.GetKeyCount() > 0)
    {
        // A key added before the first one holds the first value with flat slopes. The old first
        // key's in slope must be flat too, or the new stretch between them would bend; the same
        // goes for the last key.
        if (F.m_Curve[0].time < V.m_Curve[0].time)
            V.m_Curve[0].inSlope = Traits::Splat(0.0f);
        if (F.m_Curve.back().time > V.m_Curve.back().time)
            V.m_Curve.back().outSlope = Traits::Splat(0.0f);
    }

    typename AnimationCurveTpl<T>::Cache scratch;
    for (const Keyframe& fk : F.m_Curve)
    {
        if (hasFiniteRange(V))
        {
            V.AddKeyKeepingShape(scratch, fk.time);
        }
        else
        {
            Key copy = V.m_Curve[0];
            copy.time = fk.time;
            V.AddKey(copy);
        }
    }

    if (hasFiniteRange(F))
    {
        // The float curve is const and needs the vector curve's key times as well, so they are
        // inserted into a copy, with its end slopes flattened for the same reason.
        AnimationCurveTpl<float> copy(F);
        if (V.m_Curve[0].time < copy.m_Curve[0].time)
            copy.m_Curve[0].inSlope = 0.0f;
        if (V.m_Curve.back().time > copy.m_Curve.back().time)
            copy.m_Curve.back().outSlope = 0.0f;
        copy.InvalidateCache();

        AnimationCurveTpl<float>::Cache floatScratch;
        for (const Key& vk : V.m_Curve)
            copy.AddKeyKeepingShape(floatScratch, vk.time);

        // Both curves now hold a key at every time of the other; guard anyway against a
        // count mismatch from keys closer than the insertion tolerance.
        const int count = std::min(V.GetKeyCount(), copy.GetKeyCount());
        for (int j = 0; j < count; ++j)
        {
            Key& vk = V.m_Curve[j];
            const Keyframe& fk = copy.m_Curve[j];
            Traits::Get(vk.value, c) = fk.value;
            Traits::Get(vk.inSlope, c) = fk.inSlope;
            Traits::Get(vk.outSlope, c) = fk.outSlope;
            // Weight flags cover all components of a key. Before a side is switched on, its
            // weights are set to the default that the unweighted side stood for, so the other
            // components keep their shape. Component c gets its own weight only afterwards, since
            // Splat overwrites it.
            if ((fk.weightedMode & kInWeighted) != 0 && (vk.weightedMode & kInWeighted) == 0)
            {
                vk.inWeight = Traits::Splat(kDefaultWeight);
                vk.weightedMode |= kInWeighted;
            }
            if ((fk.weightedMode & kOutWeighted) != 0 && (vk.weightedMode & kOutWeighted) == 0)
            {
                vk.outWeight = Traits::Splat(kDefaultWeight);
                vk.weightedMode |= kOutWeighted;
            }
            Traits::Get(vk.inWeight, c) = fk.inWeight;
            Traits::Get(vk.outWeight, c) = fk.outWeight;
        }
    }
    else
    {
        // A single key means a constant, and an empty curve counts as zero. The component is
        // written flat into every existing key.
        const float x = F.GetKeyCount() == 1 ? F.m_Curve[0].value : 0.0f;
        for (Key& vk : V.m_Curve)
        {
            Traits::Get(vk.value, c) = x;
            Traits::Get(vk.inSlope, c) = 0.0f;
            Traits::Get(vk.outSlope, c) = 0.0f;
        }
    }
    V.InvalidateCache();
}

// The templates are defined in this source file, so each value type used elsewhere has to be
// instantiated here. MergeComponentCurve is listed separately, for the vector and quaternion types
// only.
#define INSTANTIATE_CURVE_UTILITY(T) \
    template int FindIndexForInsert<T>(const AnimationCurveTpl<T>&, const AnimationCurveTpl<T>::Cache&, float); \
    template KeyframeTpl<T> SplitSegmentUnweighted<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float); \
    template KeyframeTpl<T> SplitSegmentWeighted<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float, KeyframeTpl<T>&, KeyframeTpl<T>&); \
    template bool ResampleWeightedSegments<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float); \
    template int AnimationCurveTpl<T>::AddKeyKeepingShape(Cache&, float); \
    template void AnimationCurveTpl<T>::SmoothTangents(int, float); \
    template void AnimationCurveTpl<T>::SmoothAllTangents(); \
    template void AnimationCurveTpl<T>::SetLinearSlope(int); \
    template bool AnimationCurveTpl<T>::HasWeightedKeys() const;

INSTANTIATE_CURVE_UTILITY(float)
INSTANTIATE_CURVE_UTILITY(Vector3f)
INSTANTIATE_CURVE_UTILITY(Quaternionf)

template void MergeComponentCurve<Vector3f>(const AnimationCurveTpl<float>&, int, AnimationCurveTpl<Vector3f>&, const Vector3f&);
template void MergeComponentCurve<Quaternionf>(const AnimationCurveTpl<float>&, int, AnimationCurveTpl<Quaternionf>&, const Quaternionf&);
