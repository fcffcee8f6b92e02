#pragma once

// App.HighlightText: a language-following text that marks the current entry of a list: bold (where
// the language allows bold type) in the highlight colour of the topic navigator, and back to its
// normal style in the colour it had when it woke.

#include "Scripts/App/Widgets/LocalizedText.h"

namespace App
{
struct HighlightText
{
    LocalizedText base;
    ZolvaEngine::Color savedColour;
};

void HighlightText_Awake(HighlightText* self);
// The topic navigator's colour (virtual: a subclass may answer another). No navigator is a
// null-reference error.
ZolvaEngine::Color HighlightText_HighlightColor(HighlightText* self);
ZolvaEngine::Color HighlightText_Virtual_HighlightColor(HighlightText* self);
void HighlightText_SetHighlighted(HighlightText* self, bool on);
void HighlightText_ClearBold(HighlightText* self);
// Sets a text widget's font style (any text, highlighted or not).
void HighlightText_SetFontStyle(ZolvaEngine::UI::Text* text, ZolvaEngine::FontStyle style);
}

KAVRIN_DECLARE_CLASS(App_HighlightText);
