#pragma once

// App.SafeAreaBars: keeps the main screen's bars and content out of the screen's unsafe edges (the
// sensor housing, the rounded corners, the home indicator). Each frame it reads the safe area's
// insets in canvas units; when they differ from the ones applied, it places the rectangles again
// from the scene's own offsets (saved at Awake):
// - the top bar moves down by the top inset, and in from the sides by the side insets;
// - the bottom bar keeps its bottom at the screen's edge and grows taller by the bottom inset, so
//   its background reaches the edge, while its layout group's bottom padding takes the inset, so
//   its buttons stay above it; it also comes in from the sides;
// - the content area and the sheet have each edge moved in by that side's inset, so the content
//   stays between the moved bars.
// A reference left empty is skipped; without a safe area (no App.SafeArea instance) nothing moves.

#include "Scripts/App/Base/RectCache.h"
#include "Scripts/App/Layout/SafeArea.h"

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Layout.h"

#include <cstdint>

namespace App
{
struct SafeAreaBars
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::RectTransform* topBar;
    ZolvaEngine::RectTransform* bottomBar;
    ZolvaEngine::UI::LayoutGroup* bottomGroup;    // the bottom bar's buttons
    ZolvaEngine::RectTransform* content;
    ZolvaEngine::RectTransform* sheet;            // a full-screen sheet over the bars
    // The scene's offsets (offset min, offset max) and padding, saved at Awake.
    ZolvaEngine::Vector2 topMin, topMax, bottomMin, bottomMax, contentMin, contentMax, sheetMin, sheetMax;
    int32_t bottomPadding;
    bool applied;
    float insetLeft, insetBottom, insetRight, insetTop;    // the insets applied last (canvas units)
};

void SafeAreaBars_Awake(SafeAreaBars* self);
// Reads the safe area's canvas insets and applies them when they changed (or were never applied).
void SafeAreaBars_Update(SafeAreaBars* self);
// Places the rectangles for these insets (canvas units) from the saved offsets.
void SafeAreaBars_Apply(SafeAreaBars* self, const SafeAreaInsets& insets);
}

KAVRIN_DECLARE_CLASS(App_SafeAreaBars);
