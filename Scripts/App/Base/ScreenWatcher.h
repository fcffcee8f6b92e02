#pragma once

// App.ScreenWatcher: the narrow-screen tests the layouts switch on. A phone's screen is narrow up to
// 650 canvas units wide and very narrow up to 450 (scaled by the published factor); a tablet's never.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace App
{
// The watcher's events: App.ScreenSizeHandler (float previous width) and App.NarrowChangedHandler
// (bool now narrow).
struct ScreenSizeHandler
{
    kavrin::corlib::Delegate base;
};
struct NarrowChangedHandler
{
    kavrin::corlib::Delegate base;
};

struct ScreenWatcher
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::Object* sizeChanged;      // chain of ScreenSizeHandler
    kavrin::Object* narrowChanged;    // chain of NarrowChangedHandler
    float lastWidth;
    float lastHeight;
};

void ScreenWatcher_Awake(ScreenWatcher* self);
void ScreenWatcher_add_SizeChanged(ScreenWatcher* self, ScreenSizeHandler* handler);
void ScreenWatcher_add_NarrowChanged(ScreenWatcher* self, NarrowChangedHandler* handler);
// The per-frame check: nothing while the width (on phones) and the height are unchanged; else the
// narrow event when the narrow state was entered (or there was no earlier width) or left, then the
// size event with the previous width, and the new size is stored.
void ScreenWatcher_Check(ScreenWatcher* self);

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
// Places the component's rectangle at its parent's top edge, inset 0, as tall as the canvas.
void ScreenWatcher_StretchToCanvasHeight(ZolvaEngine::Component* component);
}

KAVRIN_DECLARE_CLASS(App_ScreenSizeHandler);
KAVRIN_DECLARE_CLASS(App_NarrowChangedHandler);
KAVRIN_DECLARE_CLASS(App_ScreenWatcher);
