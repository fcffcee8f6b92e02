#pragma once

// What the screen classes read of the device: the screen size in pixels, its safe area and whether
// the device is a tablet. The engine's Screen answers by default; tests put fixed values in place.

#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
struct ScreenMetricsValues
{
    int32_t width;
    int32_t height;
    ZolvaEngine::Rect safeArea;
};

int32_t ScreenMetrics_Width();
int32_t ScreenMetrics_Height();
ZolvaEngine::Rect ScreenMetrics_SafeArea();
// The device model's answer; false until the device model reports one.
bool ScreenMetrics_IsTablet();
void ScreenMetrics_SetIsTablet(bool isTablet);

// Fixed values instead of the engine's; ResetForTests goes back to the engine and a phone.
void ScreenMetrics_SetForTests(const ScreenMetricsValues& values);
void ScreenMetrics_ResetForTests();
}
