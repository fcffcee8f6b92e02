#pragma once

// App.SafeArea: the screen's safe area as four insets (left, bottom, right, top), in pixels or in
// canvas units of the main canvas. Every query reads the engine's safe area again, so a rotation
// shows on the next query.

#include "Platform/UIKit/View.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
struct SafeArea
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Rect safeRect;    // screen pixels, origin bottom left; zero until first read
};

struct SafeAreaInsets
{
    float left;
    float bottom;
    float right;
    float top;
};

void SafeArea_Awake(SafeArea* self);
SafeArea* SafeArea_get_Instance();
// Stores the engine's current safe area when it differs; returns it.
ZolvaEngine::Rect SafeArea_Refresh(SafeArea* self);
// Pixels: left = x, bottom = y, right = screen width - x - width, top = screen height - y - height.
SafeAreaInsets SafeArea_GetInsets(SafeArea* self);
// The instance's pixel insets divided by the canvas scale factor.
SafeAreaInsets SafeArea_GetCanvasInsets(float scaleFactor);
void SafeArea_SetSafeRect(SafeArea* self, float x, float y, float width, float height);
// The platform view's safe area in pixels, origin bottom left: x = left inset, y = bottom inset,
// width = view width - left - right, height = view height - top - bottom, each times the content
// scale; without insets the whole view.
ZolvaEngine::Rect SafeArea_NativeSafeAreaFor(double viewWidth, double viewHeight, const uikit::EdgeInsets& insets, double contentScale);
ZolvaEngine::Rect SafeArea_QueryNativeSafeArea(const uikit::View& view);
// Screens of phones with a sensor housing, in either orientation.
bool SafeArea_HasSensorHousing(int32_t width, int32_t height);
bool SafeArea_IsLargeSensorHousingPhone(int32_t width, int32_t height);

void SafeArea_ResetForTests();
}
