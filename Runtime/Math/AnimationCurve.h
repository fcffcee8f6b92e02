#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/ValueTransferDeclarations.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

// Which Bézier handle weights of a key are used.
enum WeightedMode : int32_t
{
    kNotWeighted = 0,
    kInWeighted = 1,
    kOutWeighted = 2,
    kBothWeighted = 3,
};

// Wrap modes of m_PreInfinity and m_PostInfinity. Any other stored value behaves like Repeat,
// but only on the uncached path.
enum class CurveWrapMode : int32_t
{
    PingPong = 0,
    Repeat = 1,
    Clamp = 2,
};

// 1/3 as a float: the handle weight that makes a weighted segment equal to the Hermite one.
inline constexpr float kDefaultWeight = 1.0f / 3.0f;

// Per-component access for the three curve value types.
template<class T> struct CurveValueTraits;

template<> struct CurveValueTraits<float>
{
    enum { kComponents = 1 };
    static constexpr bool kStepsWhole = false;
    static float& Get(float& v, int) { return v; }
    static float Get(const float& v, int) { return v; }
    static float Splat(float f) { return f; }
};

template<> struct CurveValueTraits<Vector3f>
{
    enum { kComponents = 3 };
    static constexpr bool kStepsWhole = false;
    static float& Get(Vector3f& v, int i) { return v[i]; }
    static float Get(const Vector3f& v, int i) { return v[i]; }
    static Vector3f Splat(float f) { return Vector3f(f, f, f); }
};

// Quaternion curves step as a whole: any +∞ component of a slope holds all four components.
template<> struct CurveValueTraits<Quaternionf>
{
    enum { kComponents = 4 };
    static constexpr bool kStepsWhole = true;
    static float& Get(Quaternionf& v, int i) { return v[i]; }
    static float Get(const Quaternionf& v, int i) { return v[i]; }
    static Quaternionf Splat(float f) { return Quaternionf(f, f, f, f); }
};

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;
    int32_t weightedMode;
    T inWeight;
    T outWeight;

    KeyframeTpl() = default;
    // Slopes 0, not weighted, both weights 1/3.
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveValueTraits<T>::Splat(0.0f)), outSlope(CurveValueTraits<T>::Splat(0.0f)),
        weightedMode(kNotWeighted), inWeight(CurveValueTraits<T>::Splat(kDefaultWeight)), outWeight(CurveValueTraits<T>::Splat(kDefaultWeight)) {}

    // Serialized form of float keys (the binary reader copies keys as raw bytes).
    ZOLVA_DECLARE_TYPE_TREE_TRANSFERS() void TransferBinaryWrite(BinaryWriteTransfer& transfer);
};

typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(Keyframe) == 28, "Keyframe is read and written as 28 raw bytes");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 68, "keyframes are padding-free");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 88, "keyframes are padding-free");

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;
    typedef Keyframe* iterator;
    typedef const Keyframe* const_iterator;

    // Polynomial of the segment last evaluated: inside [time, timeEnd) the value is
    // coeff[0]·d³ + coeff[1]·d² + coeff[2]·d + coeff[3] with d = t − time. It is evaluated in
    // Horner form, so that the clamped tail [last, +∞) (coefficients 0, 0, 0, value) stays exact
    // for any finite d instead of overflowing d³ into 0·∞.
    struct Cache
    {
        int32_t index;
        float time;
        float timeEnd;
        T coeff[4];

        Cache() { Invalidate(); }
        // No t passes the validity test afterwards; the index stays usable as a search hint.
        void Invalidate()
        {
            index = 0;
            time = UInt32AsFloat(0x7F800000u);
        }
        bool Contains(float t) const { return time <= t && t < timeEnd; }
        T EvaluatePolynomial(float t) const
        {
            float d = t - time;
            return ((coeff[0] * d + coeff[1]) * d + coeff[2]) * d + coeff[3];
        }
    };

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;

    AnimationCurveTpl();
    explicit AnimationCurveTpl(MemLabelId label);
    // The keys are copied; keys with a non-finite time or value are removed and the rest sorted
    // by time (not stably).
    AnimationCurveTpl(const Keyframe* keys, size_t count);

    // Value at t with the pre- and post-wrap modes; uses and refills cache, or m_Cache.
    T Evaluate(float t, Cache* cache = nullptr) const
    {
        Cache& c = cache != nullptr ? *cache : m_Cache;
        if (m_Curve.size() != 1 && c.Contains(t))
            return c.EvaluatePolynomial(t);
        return EvaluateMiss(t, c);
    }

    // Value at t, constant outside the key range; uses and refills cache, or m_ClampCache.
    T EvaluateClamp(float t, Cache* cache = nullptr) const
    {
        Cache& c = cache != nullptr ? *cache : m_ClampCache;
        if (m_Curve.size() != 1 && c.Contains(t))
            return c.EvaluatePolynomial(t);
        return EvaluateClampMiss(t, c);
    }

    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    // Replaces the keys with a copy of [first, last), removes invalid keys; does not sort.
    void Assign(const Keyframe* first, const Keyframe* last);
    // Uses caller-owned keys without copying; the curve never frees them. The keys are used
    // as they are (not validated, not sorted).
    void AssignExternal(Keyframe* first, Keyframe* last);
    // Inserts at the sorted place; −1 (and no change) when a key with exactly that time exists.
    int AddKey(const Keyframe& key);
    void RemoveKeys(iterator first, iterator last);
    void RemoveKey(int index);
    // Times multiplied by factor, slopes divided by it.
    void ScaleTime(float factor);
    // (first key time, last key time), or (+∞, −∞) when empty.
    void GetRange(float& begin, float& end) const;

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Callers that change a key through this must call InvalidateCache.
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    iterator begin() { return m_Curve.begin(); }
    iterator end() { return m_Curve.end(); }
    const_iterator begin() const { return m_Curve.begin(); }
    const_iterator end() const { return m_Curve.end(); }
    bool IsValid() const { return m_Curve.size() >= 2; }

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode) { m_PreInfinity = mode; InvalidateCache(); }
    void SetPostInfinity(int mode) { m_PostInfinity = mode; InvalidateCache(); }
    RotationOrder GetRotationOrder() const { return static_cast<RotationOrder>(m_RotationOrder); }
    void SetRotationOrder(RotationOrder order) { m_RotationOrder = order; }

    // Without the cache: wraps t, then evaluates the Hermite or Bézier segment (zero for an
    // empty curve, the key's value for a single key).
    T EvaluateWithoutCache(float t) const;
    // The wrapped time for the pre- and post-wrap modes.
    float WrapTime(float t) const;
    // The segment [lhs, rhs] containing t (inside the key range), starting from cache's index.
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    // Fills cache with the segment polynomial of keys lhs and rhs, shifted by timeOffset.
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // The edit operations below keep the curve's shape where they can.
    int AddKeyKeepingShape(Cache& scratch, float t);
    void SmoothTangents(int index, float bias);
    void SmoothAllTangents();
    void SetLinearSlope(int index);
    bool HasWeightedKeys() const;

    // Serialized form of float curves.
    ZOLVA_DECLARE_VALUE_TRANSFERS()

private:
    T EvaluateMiss(float t, Cache& cache) const;
    T EvaluateClampMiss(float t, Cache& cache) const;
    T EvaluateSegment(int lhs, int rhs, float t) const;
    void RemoveInvalidKeys();
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// Solves x(u) = A·u³ + B·u² + C·u = s for u in [0, 1], the time curve of a Bézier segment with
// normalised handle times w1 and w2 (A = 3·w1 − 3·w2 + 1, B = 3·w2 − 6·w1, C = 3·w1).
float SolveBezierTime(float s, float w1, float w2);
