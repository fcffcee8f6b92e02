#pragma once

// The application's text widgets that follow the current language: App.LocalizedText (font and
// size per language, optionally after a named App.TextStyle of the App.TextStyleRegistry),
// App.FixedFontText (keeps the font it is given), App.LanguageListText (per-language overrides),
// App.LineBreakText (re-breaks lines by the language's line-break rules), App.UnderlinedText (an
// underline quad under every line), and App.KeyedLocalizedText /
// App.KeyedLocalizedTextFonts (the translation of a key).

#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/VertexHelper.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace App
{
// [Serializable] App.TextStyle: one named style. A size of 0 or less is not set.
struct TextStyle
{
    kavrin::Object header;
    kavrin::String* name;
    ZolvaEngine::Font* font;
    int32_t fontSize;
    int32_t fontSizeFirst;
    int32_t fontSizeSecond;
    int32_t fontSizeThird;
    float lineSpacing;
    bool keepSizeOnTablet;
    ZolvaEngine::Font* fontFirst;
    ZolvaEngine::Font* fontSecond;
};

ZolvaEngine::Font* TextStyle_get_fontFirst(TextStyle* self);
void TextStyle_set_fontFirst(TextStyle* self, ZolvaEngine::Font* value);
ZolvaEngine::Font* TextStyle_get_fontSecond(TextStyle* self);
void TextStyle_set_fontSecond(TextStyle* self, ZolvaEngine::Font* value);

// App.TextStyleRegistry : SingletonBehaviour<TextStyleRegistry>.
struct TextStyleRegistry
{
    SingletonBehaviour<TextStyleRegistry> base;
    ZolvaEngine::Font* fallbackFontFirst;
    ZolvaEngine::Font* fallbackFontSecond;
    int32_t tabletSizeIncrease;
    kavrin::ArrayOf<TextStyle*>* styles;
    kavrin::Dictionary<kavrin::String*, TextStyle*>* stylesByName;
};

void TextStyleRegistry_Awake(TextStyleRegistry* self);
// Fills the fallback fonts and grows the sizes on a tablet (the wake's preparation of one style).
void TextStyleRegistry_PrepareStyle(TextStyleRegistry* self, TextStyle* style, bool tablet);
TextStyle* TextStyleRegistry_Lookup(TextStyleRegistry* self, kavrin::String* name);

// The three languages the styles treat specially (the first two have fonts of their own).
inline constexpr const char kTextStyleFirstLanguage[] = "ja";
inline constexpr const char kTextStyleSecondLanguage[] = "zh";
inline constexpr const char kTextStyleThirdLanguage[] = "de";

// App.LocalizedText : ZolvaEngine.UI.Text.
struct LocalizedText
{
    ZolvaEngine::UI::Text base;
    ZolvaEngine::Font* defaultFont;
    int32_t defaultFontSize;
    kavrin::String* styleName;
    TextStyle* style;
    LanguageChangedHandler* languageHandler;   // OnLanguageChanged bound to this widget, made once
};

kavrin::String* LocalizedText_get_styleName(LocalizedText* self);
void LocalizedText_set_styleName(LocalizedText* self, kavrin::String* value);
// Through the virtual slots (FixedFontText answers false; subclasses extend the handling).
bool LocalizedText_Virtual_get_UsesStyles(LocalizedText* self);
void LocalizedText_Virtual_OnLanguageChanged(LocalizedText* self);
void LocalizedText_Awake(LocalizedText* self);
void LocalizedText_Start(LocalizedText* self);
void LocalizedText_OnDestroy(LocalizedText* self);
void LocalizedText_OnLanguageChanged(LocalizedText* self);
void LocalizedText_ApplyStyleFont(LocalizedText* self, int32_t size);
// The widget's own font size and line spacing, through the text widget's properties.
int32_t LocalizedText_GetFontSize(LocalizedText* self);
void LocalizedText_SetFontSize(LocalizedText* self, int32_t size);
void LocalizedText_SetLineSpacing(LocalizedText* self, float spacing);

// The font and size a style gives for a language (the pure rule behind ApplyStyleFont).
struct StyleFontChoice
{
    ZolvaEngine::Font* font;
    int32_t size;
};
StyleFontChoice TextStyle_FontFor(const TextStyle* style, const std::u16string& language, int32_t size);

// App.FixedFontText : LocalizedText.
struct FixedFontText
{
    LocalizedText base;
};
void FixedFontText_SetDefaults(FixedFontText* self, ZolvaEngine::Font* font, int32_t size);

// App.LanguageListText : LocalizedText, with per-language overrides.
struct LanguageListText
{
    LocalizedText base;
    kavrin::List<LanguageFont*>* overrides;
};
void LanguageListText_OnLanguageChanged(LanguageListText* self);
ZolvaEngine::Color LanguageListText_SharedColor();

// App.LineBreakText : LocalizedText.
struct DisplaySettingChangedHandler;

struct LineBreakText
{
    LocalizedText base;
    kavrin::String* rawText;
    bool needsBreaking;
    DisplaySettingChangedHandler* displayHandler; // ReapplyText on this text, made on first use
};

// The line-break text that makes the generator start a new line.
inline constexpr const char16_t kLineBreakText[] = u"\n";

kavrin::String* LineBreakText_get_text(LineBreakText* self);
void LineBreakText_set_text(LineBreakText* self, kavrin::String* value);
// A text typed in the scene counts as set: it becomes the raw text and is broken at the first mesh.
void LineBreakText_Awake(LineBreakText* self);
void LineBreakText_Start(LineBreakText* self);
void LineBreakText_OnDestroy(LineBreakText* self);
void LineBreakText_ReapplyText(LineBreakText* self, float value);
void LineBreakText_OnPopulateMesh(LineBreakText* self, ZolvaEngine::UI::VertexHelper* toFill);
kavrin::String* LineBreakText_BreakLines(LineBreakText* self, kavrin::String* text, ZolvaEngine::TextGenerator* generator,
                                         ZolvaEngine::TextGenerationSettings settings);

// The rule behind BreakLines over any line layout: `lineStarts` lays a text out and gives the
// index of each line's first character. Ends on any input: a break that leaves the line starts as
// they were is not inserted again, and the number of insertions is bounded by the text's length.
std::u16string LineBreakText_BreakLinesWith(std::u16string text, const std::unordered_set<char16_t>& noLineStart,
                                            const std::unordered_set<char16_t>& noLineEnd,
                                            const std::function<std::vector<int32_t>(const std::u16string&)>& lineStarts);

// App.UnderlinedText : LineBreakText.
struct UnderlinedText
{
    LineBreakText base;
    bool translateText;
    bool underline;
    float underlineOffset;
    kavrin::String* textKey;
    ZolvaEngine::TextGenerator* underlineGenerator;
};

// The underline character text.
inline constexpr const char16_t kUnderlineCharacter[] = u"_";

void UnderlinedText_ctor(UnderlinedText* self);
bool UnderlinedText_get_underline(UnderlinedText* self);
void UnderlinedText_set_underline(UnderlinedText* self, bool value);
float UnderlinedText_get_underlineOffset(UnderlinedText* self);
void UnderlinedText_set_underlineOffset(UnderlinedText* self, float value);
void UnderlinedText_Awake(UnderlinedText* self);
void UnderlinedText_OnLanguageChanged(UnderlinedText* self);
void UnderlinedText_OnPopulateMesh(UnderlinedText* self, ZolvaEngine::UI::VertexHelper* toFill);

// App.KeyedLocalizedText : LocalizedText.
struct KeyedLocalizedText
{
    LocalizedText base;
    bool minHeightFromPreferred;
    kavrin::String* key;
};

void KeyedLocalizedText_SetKey(KeyedLocalizedText* self, kavrin::String* key);
kavrin::String* KeyedLocalizedText_TranslateKey(kavrin::String* key);
void KeyedLocalizedText_Awake(KeyedLocalizedText* self);
void KeyedLocalizedText_OnLanguageChanged(KeyedLocalizedText* self);
float KeyedLocalizedText_get_minHeight(KeyedLocalizedText* self);

// App.KeyedLocalizedTextFonts : KeyedLocalizedText.
struct KeyedLocalizedTextFonts
{
    KeyedLocalizedText base;
    kavrin::List<LanguageFont*>* languageFonts;
};
void KeyedLocalizedTextFonts_OnLanguageChanged(KeyedLocalizedTextFonts* self);

// The first entry of `packs` for the current language applied to the text: its font when it
// loads, its size when above 0 (LanguageListText and KeyedLocalizedTextFonts).
void LocalizedText_ApplyLanguagePack(LocalizedText* self, kavrin::List<LanguageFont*>* packs);

// The first pack for a code (null when none); the pure look-up behind the overrides.
LanguageFont* LanguageFont_FirstFor(kavrin::List<LanguageFont*>* packs, kavrin::String* code);
}

KAVRIN_DECLARE_CLASS(App_TextStyle);
KAVRIN_DECLARE_CLASS(App_TextStyleRegistry);
KAVRIN_DECLARE_CLASS(App_LocalizedText);
KAVRIN_DECLARE_CLASS(App_FixedFontText);
KAVRIN_DECLARE_CLASS(App_LanguageListText);
KAVRIN_DECLARE_CLASS(App_LineBreakText);
KAVRIN_DECLARE_CLASS(App_UnderlinedText);
KAVRIN_DECLARE_CLASS(App_KeyedLocalizedText);
KAVRIN_DECLARE_CLASS(App_KeyedLocalizedTextFonts);
