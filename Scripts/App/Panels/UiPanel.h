#pragma once

// App.UiPanel: the base of the viewer's animated panels. A panel answers whether it is shown (its
// game object active in the hierarchy, unless a panel says otherwise) and adds its own curves to a
// view transition's clip under the binding path it is given. App.TweenFactory makes the two-key
// curves those transitions are built from.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
struct AnimationClip;
struct AnimationCurve;
}

namespace App
{
struct UiPanel
{
    ZolvaEngine::MonoBehaviour base;
};

void UiPanel_ctor(UiPanel* self);
// The base forms of the two virtuals.
bool UiPanel_IsShown(UiPanel* self);
void UiPanel_AddCurves(UiPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half);
// Calls through the panel's class (a derived panel's override answers). A missing or destroyed
// panel is not shown and adds nothing.
bool UiPanel_CallIsShown(UiPanel* panel);
void UiPanel_CallAddCurves(UiPanel* panel, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half);

// A transition's length, and the start of a half-length transition's second half.
inline constexpr float kTweenLength = 0.75f;
inline constexpr float kTweenHalf = 0.375f;

struct TweenFactory
{
    kavrin::Object header;
};

// The two keys of a tween: from `from` to `to` over the whole length, or over its first half when
// `half`; reversed, the values swap and a half tween takes the second half.
struct TweenKeys
{
    float startTime, startValue, endTime, endValue;
};
TweenKeys TweenFactory_Keys(bool reverse, bool half, float from, float to);
// That curve as an engine curve (linear between the keys).
ZolvaEngine::AnimationCurve* TweenFactory_Create(bool reverse, bool half, float from, float to);
}

KAVRIN_DECLARE_CLASS(App_UiPanel);
KAVRIN_DECLARE_CLASS(App_TweenFactory);
