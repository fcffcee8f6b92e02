#pragma once

// The app's safe-area query: the part of the rendering view that the device's corners, sensor
// housing and home indicator leave free, in pixels with the origin at the bottom-left corner.

#include "Platform/UIKit/View.h"

struct SafeAreaRectD
{
    double x, y, width, height;
};

// Without safe-area insets the insets count as zero; the scale is rounded to a 32-bit float.
SafeAreaRectD SafeAreaRectOfView(const uikit::View& view);

extern "C" void GetSafeAreaRect(float* x, float* y, float* width, float* height);
