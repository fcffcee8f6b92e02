// App.ScreenScale: the published scale factor and the rule that picks it.

#include "Scripts/App/ScreenScale.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>

namespace App
{
namespace
{
// Stays 0 until a factor is published through the setter.
float s_ScreenScaleFactor = 0.0f;
}

float ScreenScale_get_Factor() { return s_ScreenScaleFactor; }
void ScreenScale_set_Factor(float value) { s_ScreenScaleFactor = value; }

float ScreenScale_ChooseScale(bool isTablet, int32_t longerSide, float tabletMin, float tabletMax, float authored)
{
    if (isTablet)
    {
        // The result jumps at the threshold. With limits 1 and 2, a side of 1334 gives 1, while
        // 1335 gives 1 + 1335 / 2436, about 1.55. At 2436 it reaches tabletMax, and larger sides
        // go beyond it, since nothing clamps the ratio.
        if (longerSide >= 1335)
            return tabletMin + (static_cast<float>(longerSide) / 2436.0f) * (tabletMax - tabletMin);
        return tabletMin;
    }
    return longerSide >= 1025 ? 2.0f : authored;
}

// A zero or negative factor comes out as 0.0001.
float ScreenScale_FactorInUse(float scalerFactor) { return std::max(scalerFactor, 0.0001f); }

// The factor is static and would otherwise carry over from one test to the next.
void ScreenScale_ResetForTests() { s_ScreenScaleFactor = 0.0f; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ScreenScale, ScreenScale, kAppScriptAssembly, "public class App.ScreenScale : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tabletMinScale, "public")
    KAVRIN_FIELD(tabletMaxScale, "public")
    KAVRIN_METHOD(ScreenScale_get_Factor, "public static get_Factor()")
    KAVRIN_METHOD(ScreenScale_set_Factor, "public static set_Factor(value)")
KAVRIN_END_CLASS()
