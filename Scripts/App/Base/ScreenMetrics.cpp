// The screen values the app's screen classes read, from the engine or fixed by tests.

#include "Scripts/App/Base/ScreenMetrics.h"

#include "Platform/Kavrin/KavrinBinding.h"

namespace App
{
namespace
{
// Answers screen size and safe area from the engine, or from one shared state once a test has
// fixed them. The tablet flag lives in the same state but is always the stored one, since no
// engine call here supplies it.
KAVRIN_EXTERN(ScreenMetricsWidthNative, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(ScreenMetricsHeightNative, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(ScreenMetricsSafeAreaNative, "ZolvaEngine.Screen::get_safeArea_Injected(ZolvaEngine.Rect&)", void(ZolvaEngine::Rect&));

struct ScreenMetricsState
{
    // Switches width, height and safe area together, so a test has to supply all three.
    bool fixed = false;
    ScreenMetricsValues values = {};
    bool isTablet = false;
};

ScreenMetricsState& ScreenMetricsNow()
{
    static ScreenMetricsState state;
    return state;
}
}

int32_t ScreenMetrics_Width() { return ScreenMetricsNow().fixed ? ScreenMetricsNow().values.width : ScreenMetricsWidthNative(); }
int32_t ScreenMetrics_Height() { return ScreenMetricsNow().fixed ? ScreenMetricsNow().values.height : ScreenMetricsHeightNative(); }

ZolvaEngine::Rect ScreenMetrics_SafeArea()
{
    if (ScreenMetricsNow().fixed)
        return ScreenMetricsNow().values.safeArea;
    ZolvaEngine::Rect area = {};
    ScreenMetricsSafeAreaNative(area);
    return area;
}

bool ScreenMetrics_IsTablet() { return ScreenMetricsNow().isTablet; }
void ScreenMetrics_SetIsTablet(bool isTablet) { ScreenMetricsNow().isTablet = isTablet; }

void ScreenMetrics_SetForTests(const ScreenMetricsValues& values)
{
    ScreenMetricsNow().fixed = true;
    // The tablet flag is left as it was; a test sets it separately.
    ScreenMetricsNow().values = values;
}

// Assigning a fresh state clears the tablet flag as well.
void ScreenMetrics_ResetForTests() { ScreenMetricsNow() = ScreenMetricsState{}; }
}
