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
// The static instance's pixel insets divided by `scaleFactor`.
SafeAreaInsets SafeArea_CanvasInsetsAt(float scaleFactor);
// CanvasInsetsAt the configured scale factor of the canvas scaler on this component's object (a
// missing scaler is NullReferenceException).
SafeAreaInsets SafeArea_GetCanvasInsets(SafeArea* self);
float SafeArea_LeftInset(SafeArea* self);
float SafeArea_BottomInset(SafeArea* self);
float SafeArea_RightInset(SafeArea* self);
float SafeArea_TopInset(SafeArea* self);
// The script forms of GetInsets and GetCanvasInsets: the rectangle-shaped record (x left,
// y bottom, width right, height top).
ZolvaEngine::Rect SafeArea_GetInsetsRecord(SafeArea* self);
ZolvaEngine::Rect SafeArea_GetCanvasInsetsRecord(SafeArea* self);
void SafeArea_SetSafeRect(SafeArea* self, float x, float y, float width, float height);
// The platform view's safe area in pixels, origin bottom left: x = left inset, y = bottom inset,
// width = view width - left - right, height = view height - top - bottom, each times the content
// scale; without insets the whole view.
ZolvaEngine::Rect SafeArea_NativeSafeAreaFor(double viewWidth, double viewHeight, const uikit::EdgeInsets& insets, double contentScale);
ZolvaEngine::Rect SafeArea_NativeSafeAreaOf(const uikit::View& view);
// The script form: the safe area of the key window's content view (the key window itself without
// a root view; all zero without a window).
void SafeArea_QueryNativeSafeArea(float& x, float& y, float& width, float& height);
// Screens of phones with a sensor housing, in either orientation.
bool SafeArea_HasSensorHousingAt(int32_t width, int32_t height);
bool SafeArea_IsLargeSensorHousingPhoneAt(int32_t width, int32_t height);
// The same for the current screen.
bool SafeArea_HasSensorHousing();
bool SafeArea_IsLargeSensorHousingPhone();

void SafeArea_ResetForTests();
}
KAVRIN_DECLARE_CLASS(App_SafeArea);
