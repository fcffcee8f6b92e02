#pragma once

// App.ScrollTextIndicator: a text in a vertical scroll view with a slim indicator of its own in
// place of the widget library's scroll bar. The text's rectangle takes the height the text needs;
// scrolling and the indicator are on only when the text does not fit the track; the handle's
// height is the shown share of the content and its place follows the scroll position.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

namespace App
{
// The texts a label shows before its real text arrives, and the log line's prefix.
inline constexpr const char kScrollTextPlaceholder[] = "New Text";
inline constexpr const char kScrollTextLoadingPlaceholder[] = "...";
inline constexpr const char kScrollTextLogPrefix[] = "ScrollTextIndicator: sizing the text ";
// Added to the measured height, in canvas units.
inline constexpr float kScrollTextExtraHeight = 10.0f;

struct ScrollTextIndicator
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::UI::Text* Label;
    ZolvaEngine::UI::ScrollRect* Scroller;
    ZolvaEngine::RectTransform* Handle;
    ZolvaEngine::GameObject* Track;
    ZolvaEngine::UI::CanvasScaler* Scaler;
};

void ScrollTextIndicator_Start(ScrollTextIndicator* self);
float ScrollTextIndicator_TextHeight(ScrollTextIndicator* self);
bool ScrollTextIndicator_TextFits(ScrollTextIndicator* self);
void ScrollTextIndicator_UpdateIndicator(ScrollTextIndicator* self);
kavrin::IEnumerator* ScrollTextIndicator_SizeWhenReady(ScrollTextIndicator* self);
// The scroll view's value change: the handle follows (the screens' listener).
void ScrollTextIndicator_OnScrolled(ScrollTextIndicator* self, ZolvaEngine::Vector2 position);

// The preferred height of the label's text for the generation settings at `extents`, in text
// pixels; unset: a new text generator measures it.
struct ScrollTextIndicatorHooks
{
    float (*preferredHeight)(ZolvaEngine::UI::Text* label, ZolvaEngine::Vector2 extents) = nullptr;
};
void ScrollTextIndicator_SetHooks(const ScrollTextIndicatorHooks& hooks);
void ScrollTextIndicator_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ScrollTextIndicator);
