#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

template<class T>
inline T ZeroValue() { return CurveValueTraits<T>::Splat(0.0f); }

// The cache answers value for every time in [time, timeEnd).
template<class TCache, class T>
inline void SetConstantCache(TCache& cache, int32_t index, float time, float timeEnd, const T& value)
{
    cache.index = index;
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = ZeroValue<T>();
    cache.coeff[3] = value;
}

template<class T>
inline bool IsKeyValid(const KeyframeTpl<T>& key)
{
    if (!IsFiniteBits(key.time))
        return false;
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
        if (!IsFiniteBits(CurveValueTraits<T>::Get(key.value, c)))
            return false;
    return true;
}

template<class T>
inline bool AnyComponentPlusInfinity(const T& v)
{
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
        if (IsPlusInfinity(CurveValueTraits<T>::Get(v, c)))
            return true;
    return false;
}

// Stepped segments hold the left value: per component, or for quaternions as a whole when any
// slope component is +∞. Returns value with the stepped components replaced by left.
template<class T>
inline T ApplyStep(const T& value, const T& left, const T& outSlope, const T& inSlope)
{
    typedef CurveValueTraits<T> Traits;
    if (Traits::kStepsWhole)
        return (AnyComponentPlusInfinity(outSlope) || AnyComponentPlusInfinity(inSlope)) ? left : value;
    T result = value;
    for (int c = 0; c < Traits::kComponents; ++c)
        if (IsPlusInfinity(Traits::Get(outSlope, c)) || IsPlusInfinity(Traits::Get(inSlope, c)))
            Traits::Get(result, c) = Traits::Get(left, c);
    return result;
}

// Value of the Hermite segment a–b at time w.
template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float w)
{
    float dx = b.time - a.time;
    float s;
    T m1, m2;
    if (dx != 0.0f)
    {
        s = (w - a.time) / dx;
        m1 = a.outSlope * dx;
        m2 = b.inSlope * dx;
    }
    else
    {
        s = 0.0f;
        m1 = ZeroValue<T>();
        m2 = ZeroValue<T>();
    }
    float s2 = s * s;
    float s3 = s2 * s;
    float h0 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h1 = s3 - 2.0f * s2 + s;
    float h2 = s3 - s2;
    float h3 = 3.0f * s2 - 2.0f * s3;
    return a.value * h0 + m1 * h1 + m2 * h2 + b.value * h3;
}

float BezierComponent(float s, float dx, float av, float aOut, float w1, float bv, float bIn, float w2)
{
    float u = SolveBezierTime(s, w1, 1.0f - w2);
    float t1 = 1.0f - u;
    float p1 = av + aOut * dx * w1;
    float p2 = bv - bIn * dx * w2;
    return t1 * t1 * t1 * av + 3.0f * u * (t1 * t1) * p1 + 3.0f * (u * u) * t1 * p2 + u * u * u * bv;
}

// Value of the weighted segment a–b at time w; every component solves its own time curve.
template<class T>
T BezierInterpolate(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float w)
{
    typedef CurveValueTraits<T> Traits;
    float dx = b.time - a.time;
    if (dx == 0.0f)
        return a.value;
    float s = (w - a.time) / dx;
    bool outWeighted = (a.weightedMode & kOutWeighted) != 0;
    bool inWeighted = (b.weightedMode & kInWeighted) != 0;
    T result;
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        float w1 = outWeighted ? Traits::Get(a.outWeight, c) : kDefaultWeight;
        float w2 = inWeighted ? Traits::Get(b.inWeight, c) : kDefaultWeight;
        Traits::Get(result, c) = BezierComponent(s, dx, Traits::Get(a.value, c), Traits::Get(a.outSlope, c), w1,
            Traits::Get(b.value, c), Traits::Get(b.inSlope, c), w2);
    }
    return result;
}

template<class T>
inline bool IsWeightedSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs)
{
    return (lhs.weightedMode & kOutWeighted) != 0 || (rhs.weightedMode & kInWeighted) != 0;
}

// Sign-preserving cube root through the logarithm: float log, double division and exponential.
float CubeRoot(float v)
{
    float l = std::log(std::fabs(v));
    float r = static_cast<float>(std::exp(static_cast<double>(l) / 3.0));
    return v < 0.0f ? -r : r;
}

inline bool InUnitRange(float u) { return u >= 0.0f && u <= 1.0f; }
}

float SolveBezierTime(float s, float w1, float w2)
{
    float A = 3.0f * w1 - 3.0f * w2 + 1.0f;
    float B = 3.0f * w2 - 6.0f * w1;
    float C = 3.0f * w1;
    float u;

    if (std::fabs(A) > 0.001f)
    {
        float e = -B / (3.0f * A);
        float q = e * e * e + (C * B + 3.0f * A * s) / (6.0f * A * A);
        float r = C / (3.0f * A) - e * e;
        float D = q * q + r * r * r;
        if (D >= 0.0f)
        {
            float sqrtD = std::sqrt(D);
            u = e + CubeRoot(q + sqrtD) + CubeRoot(q - sqrtD);
        }
        else
        {
            float phi = std::atan2(std::sqrt(-D), q);
            float m = 2.0f * std::exp(std::log(std::sqrt(q * q - D)) / 3.0f);
            float third = phi / 3.0f;
            u = e + m * std::cos(third);
            if (InUnitRange(u))
                return u;
            u = e + m * std::cos(third + 2.0943952f);
            if (InUnitRange(u))
                return u;
            u = e + m * std::cos(third - 2.0943952f);
        }
    }
    else if (std::fabs(B) > 0.001f)
    {
        float root = std::sqrt(C * C + 4.0f * B * s);
        u = (-C - root) / (2.0f * B);
        if (InUnitRange(u))
            return u;
        u = (root - C) / (2.0f * B);
    }
    else
    {
        u = std::fabs(C) > 0.001f ? s / C : 0.0f;
    }

    if (InUnitRange(u))
        return u;
    return s < 0.5f ? 0.0f : 1.0f;
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_PreInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)), m_PostInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)), m_RotationOrder(OrderZXY)
{
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelId label)
    : m_Curve(label), m_PreInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)), m_PostInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)), m_RotationOrder(OrderZXY)
{
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(const Keyframe* keys, size_t count)
    : m_PreInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)), m_PostInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)), m_RotationOrder(OrderZXY)
{
    m_Curve.assign(keys, keys + count);
    RemoveInvalidKeys();
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    Keyframe* out = m_Curve.begin();
    for (Keyframe* it = m_Curve.begin(); it != m_Curve.end(); ++it)
    {
        if (IsKeyValid(*it))
            *out++ = *it;
    }
    m_Curve.resize_uninitialized(static_cast<size_t>(out - m_Curve.begin()));
}

template<class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* first, const Keyframe* last)
{
    m_Curve.assign(first, last);
    RemoveInvalidKeys();
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::AssignExternal(Keyframe* first, Keyframe* last)
{
    m_Curve.assign_external(first, last);
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    Keyframe* pos = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
        [](const Keyframe& k, float time) { return k.time < time; });
    if (pos != m_Curve.end() && pos->time == key.time)
        return -1;
    int index = static_cast<int>(pos - m_Curve.begin());
    Keyframe copy = key;
    m_Curve.insert(pos, copy);
    InvalidateCache();
    return index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(iterator first, iterator last)
{
    m_Curve.erase(first, last);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveKey(int index)
{
    RemoveKeys(m_Curve.begin() + index, m_Curve.begin() + index + 1);
}

template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope = key.inSlope / factor;
        key.outSlope = key.outSlope / factor;
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::GetRange(float& begin, float& end) const
{
    if (m_Curve.empty())
    {
        begin = kInfinity;
        end = -kInfinity;
        return;
    }
    begin = m_Curve[0].time;
    end = m_Curve.back().time;
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = static_cast<int>(m_Curve.size());
    const int hint = cache.index;
    // A hint outside the key range (a record used with another curve) counts as no hint.
    if (hint != -1 && hint >= 0 && hint < n)
    {
        if (t > m_Curve[hint].time)
        {
            for (int j = hint; j < hint + 3; ++j)
            {
                if (j + 1 < n && t < m_Curve[j + 1].time)
                {
                    lhs = j;
                    rhs = std::min(lhs + 1, n - 1);
                    return;
                }
            }
        }
        else
        {
            for (int j = hint; j > hint - 3; --j)
            {
                if (j >= 0 && t >= m_Curve[j].time)
                {
                    lhs = j;
                    rhs = std::min(lhs + 1, n - 1);
                    return;
                }
            }
        }
    }

    const Keyframe* upper = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
        [](float time, const Keyframe& k) { return time < k.time; });
    int index = static_cast<int>(upper - m_Curve.begin());
    lhs = index - 1;
    rhs = std::min(index, n - 1);
    if (lhs < 0)
        lhs = 0; // t before the first key (only for times that rounding pushed outside)
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    typedef CurveValueTraits<T> Traits;
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;

    float dx = std::max(r.time - l.time, 0.0001f);
    float length = 1.0f / (dx * dx);
    T m1 = l.outSlope;
    T m2 = r.inSlope;
    T dy = r.value - l.value;

    cache.coeff[0] = (m1 * dx + m2 * dx - dy - dy) * length / dx;
    cache.coeff[1] = (dy * 3.0f - m1 * 2.0f * dx - m2 * dx) * length;
    cache.coeff[2] = m1;
    cache.coeff[3] = l.value;

    if (Traits::kStepsWhole)
    {
        if (AnyComponentPlusInfinity(m1) || AnyComponentPlusInfinity(m2))
        {
            cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = ZeroValue<T>();
            cache.coeff[3] = l.value;
        }
    }
    else
    {
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            if (IsPlusInfinity(Traits::Get(m1, c)) || IsPlusInfinity(Traits::Get(m2, c)))
            {
                Traits::Get(cache.coeff[0], c) = 0.0f;
                Traits::Get(cache.coeff[1], c) = 0.0f;
                Traits::Get(cache.coeff[2], c) = 0.0f;
                Traits::Get(cache.coeff[3], c) = Traits::Get(l.value, c);
            }
        }
    }
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    float begin = m_Curve[0].time;
    float end = m_Curve.back().time;
    int mode;
    if (t < begin)
        mode = m_PreInfinity;
    else if (t > end)
        mode = m_PostInfinity;
    else
        return t;

    if (mode == static_cast<int>(CurveWrapMode::Clamp))
        return t < begin ? begin : end;

    float length = end - begin;
    // All keys at one time: every wrap lands on it.
    if (length == 0.0f)
        return begin;

    if (mode == static_cast<int>(CurveWrapMode::PingPong))
    {
        float rel = t - begin;
        float x = rel - 2.0f * length * std::floor(rel / (2.0f * length)) - length;
        return begin + (length - std::fabs(x));
    }

    float rel = t - begin;
    return begin + (rel - length * std::floor(rel / length));
}

template<class T>
T AnimationCurveTpl<T>::EvaluateSegment(int lhs, int rhs, float t) const
{
    const Keyframe& a = m_Curve[lhs];
    const Keyframe& b = m_Curve[rhs];
    T value = IsWeightedSegment(a, b) ? BezierInterpolate(a, b, t) : HermiteInterpolate(a, b, t);
    return ApplyStep(value, a.value, a.outSlope, b.inSlope);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const
{
    if (m_Curve.size() < 2)
        return m_Curve.empty() ? ZeroValue<T>() : m_Curve[0].value;
    float w = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, w, lhs, rhs);
    return EvaluateSegment(lhs, rhs, w);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateMiss(float t, Cache& cache) const
{
    const size_t n = m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    if (cache.Contains(t))
        return cache.EvaluatePolynomial(t);
    if (n == 0)
        return ZeroValue<T>();

    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (!IsFiniteBits(first) || !IsFiniteBits(last))
        return ZeroValue<T>();

    float w = t;
    float offset = 0.0f;
    if (t >= last || t < first)
    {
        const bool post = t >= last;
        const int mode = post ? m_PostInfinity : m_PreInfinity;
        if (mode == static_cast<int>(CurveWrapMode::Clamp))
        {
            const Keyframe& key = post ? m_Curve[n - 1] : m_Curve[0];
            SetConstantCache(cache, post ? static_cast<int32_t>(n - 1) : 0, post ? last : t - 1000.0f, post ? kInfinity : first, key.value);
            return key.value;
        }
        if (mode != static_cast<int>(CurveWrapMode::Repeat))
            return EvaluateWithoutCache(t);

        const float length = last - first;
        if (length == 0.0f)
            return EvaluateWithoutCache(t);
        w = first + (t - first - length * std::floor((t - first) / length));
        if (post)
            w = w < first ? first : (w > last ? last : w);
        offset = t - w;
    }

    int lhs, rhs;
    FindIndexForSampling(cache, w, lhs, rhs);
    if (IsWeightedSegment(m_Curve[lhs], m_Curve[rhs]))
        return EvaluateWithoutCache(t);

    CalculateCacheData(cache, lhs, rhs, offset);
    return cache.EvaluatePolynomial(t);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClampMiss(float t, Cache& cache) const
{
    const size_t n = m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    if (cache.Contains(t))
        return cache.EvaluatePolynomial(t);
    if (n == 0)
        return ZeroValue<T>();

    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (!IsFiniteBits(first) || !IsFiniteBits(last))
        return ZeroValue<T>();
    if (t > last)
    {
        SetConstantCache(cache, static_cast<int32_t>(n - 1), last, kInfinity, m_Curve[n - 1].value);
        return m_Curve[n - 1].value;
    }
    if (t < first)
    {
        SetConstantCache(cache, 0, t - 1000.0f, first, m_Curve[0].value);
        return m_Curve[0].value;
    }

    int lhs, rhs;
    FindIndexForSampling(cache, t, lhs, rhs);
    if (IsWeightedSegment(m_Curve[lhs], m_Curve[rhs]))
        return EvaluateWithoutCache(t);

    CalculateCacheData(cache, lhs, rhs, 0.0f);
    return cache.EvaluatePolynomial(t);
}

template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
