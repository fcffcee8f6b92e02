#pragma once

// The widget library's font settings record of a text element, and the tracker that tells the
// texts drawing with a font that the font's glyph texture was rebuilt.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinHashSet.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
namespace UI
{
// One per text element (a reference type). All twelve fields are stored; a stored record whose
// sizes disagree is repaired after it was read (OnAfterDeserialize).
struct FontData
{
    kavrin::Object header;
    Font* m_Font;
    int32_t m_FontSize;
    FontStyle m_FontStyle;
    bool m_BestFit;
    int32_t m_MinSize;
    int32_t m_MaxSize;
    TextAnchor m_Alignment;
    bool m_AlignByGeometry;
    bool m_RichText;
    HorizontalWrapMode m_HorizontalOverflow;
    VerticalWrapMode m_VerticalOverflow;
    float m_LineSpacing;
};

// The largest font size a stored record can carry.
inline constexpr int32_t kFontDataMaxStoredSize = 300;

// A record with every field zero, false or empty (the plain constructor).
FontData* FontData_New();
// defaultFontData: a new record with the defaults text elements start from: size 14, best fit 10 to 40, rich text,
// line spacing 1, the rest zero.
FontData* FontData_get_defaultFontData();
void FontData_OnAfterDeserialize(FontData* self);

// The tracked texts of a font: one set per font, present only while it is not empty. A text
// element is a Text, or any object with a `font` getter and a `FontTextureChanged` method.
struct FontTrackedText
{
    kavrin::Object header;
};
using FontTrackedTextSet = kavrin::HashSet<FontTrackedText*>;
using FontTrackedTexts = kavrin::Dictionary<Font*, FontTrackedTextSet*>;

void FontUpdateTracker_TrackText(kavrin::Object* t);
void FontUpdateTracker_UntrackText(kavrin::Object* t);
void FontUpdateTracker_RebuildForFont(Font* f);
// The tracked sets by font (never null once the class is initialised).
FontTrackedTexts* FontUpdateTracker_TrackedTexts();
// Tests only: forgets every tracked text and leaves the font event, as a fresh process has it.
void FontUpdateTracker_ResetForTests();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_FontData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_FontUpdateTracker);
KAVRIN_DECLARE_CLASS(HashSet_UIFontTrackedTexts);
KAVRIN_DECLARE_CLASS(Dictionary_UIFontTrackedTexts);
