#pragma once

// Orientation arithmetic shared by the rendering view, the view controllers and the splash
// screen. Interface orientations: 1 portrait, 2 portrait upside down, 3 landscape right,
// 4 landscape left, 0 unknown.

#include "Platform/UIKit/View.h"

int ClampOrientation(int orientation);
uikit::AffineTransform OrientationTransform(int orientation);
uikit::AffineTransform TransformBetweenOrientations(int from, int to);
// The orientation a controller's screen is shown in (from where the screen's origin lies in its
// fixed coordinate space), raw and clamped.
int ScreenOrientationOf(const uikit::ViewController* controller);
int ClampedScreenOrientationOf(const uikit::ViewController* controller);
int OrientationAfterTransform(int orientation, const uikit::AffineTransform& transform);
void OrientView(const uikit::ViewController* controller, uikit::View* view, int orientation);
