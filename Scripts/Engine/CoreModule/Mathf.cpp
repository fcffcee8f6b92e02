// ZolvaEngine.Mathf: the scalar functions of the script layer, exact single-precision formulas
// (double precision where the result is converted from it).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/FloatLimits.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cmath>

// Declared ahead of its registration at the end because the static constructor and Mathf_Epsilon
// both look up their storage through this class.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Mathf);

namespace ZolvaEngine
{
namespace
{
struct MathfStatics
{
    float Epsilon;
};

// Picks Epsilon once for the class. Where the processor flushes denormals to zero, the smallest
// denormal would behave as 0, so the smallest normal float is used instead.
void Mathf_cctor()
{
    FloatLimitsStatics* limits = FloatLimits();
    kavrin::ClassStatics<MathfStatics>(ZolvaEngine_Mathf)->Epsilon =
        limits->IsFlushToZeroEnabled ? limits->FLT_MIN_NORMAL : limits->FLT_MIN_DENORMAL;
}

// Sin, Cos, Atan2, Pow and Log compute in double and narrow once at the end; doing the work in
// float could change the last bits of results.
float Mathf_Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
float Mathf_Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
float Mathf_Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
float Mathf_Sqrt(float f) { return std::sqrt(f); }
float Mathf_Abs(float f) { return std::fabs(f); }
int32_t Mathf_Min_Int(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Mathf_Max_Int(int32_t a, int32_t b) { return a > b ? a : b; }
float Mathf_Pow(float f, float p) { return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p))); }
float Mathf_Log(float f, float p)
{
    // Change of base: Log(8, 2) is ln 8 / ln 2 = 3. A base of 1 divides by ln 1 = 0.
    return static_cast<float>(std::log(static_cast<double>(f)) / std::log(static_cast<double>(p)));
}
float Mathf_Ceil(float f) { return std::ceil(f); }
float Mathf_Floor(float f) { return std::floor(f); }

// Halves go to the even neighbour; the split into integer part and fraction is in double.
double RoundHalfEven(double value)
{
    // modf gives the fraction the sign of value, which is why the negative branch compares with
    // -0.5. Both 0.5 and -0.5 are exact in binary, so the equality tests are reliable.
    double integral = 0.0;
    const double fraction = std::modf(value, &integral);
    // Comparing with 0 also works for negatives, where fmod(-3, 2) is -1.
    const bool even = std::fmod(integral, 2.0) == 0.0;
    // 2.5 has the even part 2 and stays 2; 3.5 has the odd part 3 and becomes 4; 2.6 takes the
    // floor of 3.1, which is 3.
    if (value >= 0.0)
        return fraction != 0.5 ? std::floor(value + 0.5) : (even ? integral : integral + 1.0);
    // Mirror of the case above: -2.5 gives -2 and -3.5 gives -4.
    return fraction != -0.5 ? std::ceil(value - 0.5) : (even ? integral : integral - 1.0);
}

float Mathf_Round(float f) { return static_cast<float>(RoundHalfEven(f)); }
int32_t Mathf_CeilToInt(float f) { return static_cast<int32_t>(std::ceil(static_cast<double>(f))); }
// The floor comes before the cast because a cast alone cuts towards zero: -1.5 must give -2, not
// -1.
int32_t Mathf_FloorToInt(float f) { return static_cast<int32_t>(std::floor(static_cast<double>(f))); }
int32_t Mathf_RoundToInt(float f) { return static_cast<int32_t>(RoundHalfEven(f)); }
// Zero counts as positive and gives 1.
float Mathf_Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

// The lower bound is tested first, so it wins when the bounds are reversed.
template <class T>
T ClampBetween(T value, T min, T max)
{
    // A NaN value fails both comparisons and is returned unchanged.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t Mathf_Clamp_Int(int32_t value, int32_t min, int32_t max) { return ClampBetween(value, min, max); }

// t is held to 0..1, so Lerp(10, 20, 1.5) gives 20 and does not run past b.
float Mathf_Lerp(float a, float b, float t) { return a + (b - a) * Mathf_Clamp01(t); }


// Moves current towards target like a damped spring. currentVelocity is the state between steps:
// the caller keeps it and passes it back on the next call. From 0 towards 10 with no velocity,
// smoothTime 1 and deltaTime 0.5, the output is about 2.63.
float Mathf_SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // Keeps the division for omega away from zero.
    smoothTime = Mathf_Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float startTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    change = Mathf_Clamp(change, -maxChange, maxChange);
    // Shifts the working target to match the limited change; startTarget keeps the real one for
    // the overshoot test.
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    float output = target + (change + temp) * decay;
    // True when the output has passed the real target from either side, or when current is already
    // on it; the output then snaps to the target.
    if ((startTarget - current > 0.0f) == (output > startTarget))
    {
        output = startTarget;
        currentVelocity = (output - startTarget) / deltaTime;
    }
    else
    {
        currentVelocity = (currentVelocity - omega * temp) * decay;
    }
    return output;
}

// Using floor keeps negative input in range: Repeat(-1, 3) is -1 + 3 = 2. The clamp absorbs
// rounding at the ends.
float Mathf_Repeat(float t, float length) { return Mathf_Clamp(t - Mathf_Floor(t / length) * length, 0.0f, length); }

float Mathf_InverseLerp(float a, float b, float value)
{
    // Equal ends would divide by zero. Reversed ends work: InverseLerp(20, 10, 15) is -5 / -10 =
    // 0.5.
    if (a != b)
        return Mathf_Clamp01((value - a) / (b - a));
    return 0.0f;
}
}

bool Mathf_Approximately(float a, float b)
{
    // The tolerance grows with the larger magnitude, about 0.001 near 1000. Near zero the Epsilon
    // term takes over, and since the comparison is strict it is what lets 0 match 0.
    return std::fabs(b - a) < Mathf_Max(1e-06f * Mathf_Max(std::fabs(a), std::fabs(b)), Mathf_Epsilon() * 8.0f);
}

float Mathf_Epsilon() { return kavrin::ClassStatics<MathfStatics>(ZolvaEngine_Mathf)->Epsilon; }
float Mathf_Min(float a, float b) { return a < b ? a : b; }
float Mathf_Max(float a, float b) { return a > b ? a : b; }

float Mathf_Clamp(float value, float min, float max) { return ClampBetween(value, min, max); }
float Mathf_Clamp01(float value) { return ClampBetween(value, 0.0f, 1.0f); }
}

using namespace ZolvaEngine;

// The int and float overloads share one script name, such as Min, so their C++ functions need
// different names.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Mathf, kavrin::Object, kCoreModuleAssembly, "public static class ZolvaEngine.Mathf")
    KAVRIN_STATICS(MathfStatics)
    KAVRIN_STATIC_FIELD(Epsilon, "public static readonly")
    KAVRIN_METHOD(Mathf_cctor, ".cctor()")
    KAVRIN_METHOD(Mathf_Sin, "public static Sin(f)")
    KAVRIN_METHOD(Mathf_Cos, "public static Cos(f)")
    KAVRIN_METHOD(Mathf_Atan2, "public static Atan2(y, x)")
    KAVRIN_METHOD(Mathf_Sqrt, "public static Sqrt(f)")
    KAVRIN_METHOD(Mathf_Abs, "public static Abs(f)")
    KAVRIN_METHOD(Mathf_Min, "public static Min(a, b)")
    KAVRIN_METHOD(Mathf_Min_Int, "public static Min(a, b)")
    KAVRIN_METHOD(Mathf_Max, "public static Max(a, b)")
    KAVRIN_METHOD(Mathf_Max_Int, "public static Max(a, b)")
    KAVRIN_METHOD(Mathf_Pow, "public static Pow(f, p)")
    KAVRIN_METHOD(Mathf_Log, "public static Log(f, p)")
    KAVRIN_METHOD(Mathf_Ceil, "public static Ceil(f)")
    KAVRIN_METHOD(Mathf_Floor, "public static Floor(f)")
    KAVRIN_METHOD(Mathf_Round, "public static Round(f)")
    KAVRIN_METHOD(Mathf_CeilToInt, "public static CeilToInt(f)")
    KAVRIN_METHOD(Mathf_FloorToInt, "public static FloorToInt(f)")
    KAVRIN_METHOD(Mathf_RoundToInt, "public static RoundToInt(f)")
    KAVRIN_METHOD(Mathf_Sign, "public static Sign(f)")
    KAVRIN_METHOD(Mathf_Clamp, "public static Clamp(value, min, max)")
    KAVRIN_METHOD(Mathf_Clamp_Int, "public static Clamp(value, min, max)")
    KAVRIN_METHOD(Mathf_Clamp01, "public static Clamp01(value)")
    KAVRIN_METHOD(Mathf_Lerp, "public static Lerp(a, b, t)")
    KAVRIN_METHOD(Mathf_Approximately, "public static Approximately(a, b)")
    KAVRIN_METHOD(Mathf_SmoothDamp,
                  "public static SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, deltaTime)")
    KAVRIN_METHOD(Mathf_Repeat, "public static Repeat(t, length)")
    KAVRIN_METHOD(Mathf_InverseLerp, "public static InverseLerp(a, b, value)")
KAVRIN_END_CLASS()
