#pragma once

// App.ScreenWatcher: the narrow-screen tests the layouts switch on. A phone's screen is narrow up to
// 650 canvas units wide and very narrow up to 450 (scaled by the published factor); a tablet's never.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace App
{
struct ScreenWatcher
{
    ZolvaEngine::MonoBehaviour base;
    float lastWidth;
    float lastHeight;
};

inline constexpr float kNarrowWidth = 650.0f;
inline constexpr float kVeryNarrowWidth = 450.0f;

// A negative width means the current screen width.
bool ScreenWatcher_IsNarrow(float width);
bool ScreenWatcher_IsVeryNarrow(float width);
// True on tablets; in landscape from a width of 1024 units on; in portrait from a height of 1024
// and a width of 768 units on.
bool ScreenWatcher_IsWideLayout();
// Whether the very-narrow state changed since `previousWidth` (-1: no earlier width); `nowVeryNarrow`
// is true only when it became very narrow.
bool ScreenWatcher_VeryNarrowChanged(float previousWidth, bool& nowVeryNarrow);
}
