// App.MathUtil: percentages rounded as the engine's round-to-int does (halves to even).

#include "Scripts/App/Base/MathUtil.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <limits>

namespace App
{
int32_t MathUtil_Percent(float x)
{
    const float scaled = x * 100.0f;
    if (!std::isfinite(scaled))
        return std::numeric_limits<int32_t>::min();    // what a float beyond int converts to
    // nearbyint rounds halves to even in the default rounding mode; float keeps 0.125 x 100 exact.
    const double rounded = std::nearbyint(static_cast<double>(scaled));
    if (rounded >= 2147483648.0 || rounded < -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

int32_t MathUtil_PercentOf(float a, float b)
{
    if (b == 0.0f)
        return 0;
    return MathUtil_Percent(a / b);
}

int32_t MathUtil_PercentOfInts(int32_t a, int32_t b)
{
    return MathUtil_PercentOf(static_cast<float>(a), static_cast<float>(b));
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_MathUtil, kavrin::Object, kAppScriptAssembly, "public static class App.MathUtil")
    KAVRIN_METHOD(MathUtil_Percent, "public static Percent(x)")
    KAVRIN_METHOD(MathUtil_PercentOf, "public static PercentOf(a, b)")
    KAVRIN_METHOD(MathUtil_PercentOfInts, "public static PercentOfInts(a, b)")
KAVRIN_END_CLASS()
