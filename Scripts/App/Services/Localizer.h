#pragma once

// App.Localizer: the one source of the texts shown to the user and of the per-language
// presentation rules. It decides the language (the stored choice, else the best match between the
// device's preferred languages and the offered ones), loads that language's key-to-text table from
// an XML text resource, answers look-ups by key and tells listeners of a switch in two phases.
// The offered languages, the fonts and the line-break rules come from one authored data asset,
// App.LocalizerData, loaded from the resources.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinHashSet.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace App
{
// [Serializable] App.LanguageInfo: one offered language.
struct LanguageInfo
{
    kavrin::Object header;
    kavrin::String* code;          // names the text resource and is stored in the preferences
    kavrin::String* displayName;   // shown in the language menu
    bool boldAllowed;              // false: screens leave texts in their normal style
};

// [Serializable] App.LanguageFont: the font and size of one language (also known as LanguagePack).
struct LanguageFont
{
    kavrin::Object header;
    kavrin::String* code;
    int32_t fontSize;              // 0 or less: the text keeps its own size
    kavrin::String* fontName;      // resource name below the fonts folder
};

// [Serializable] App.LineBreakRules: characters that may not begin or end a line.
struct LineBreakRules
{
    kavrin::Object header;
    kavrin::String* code;
    kavrin::String* noLineStart;
    kavrin::String* noLineEnd;
    kavrin::HashSet<char16_t>* noLineStartChars;   // built on first use, then kept
    kavrin::HashSet<char16_t>* noLineEndChars;
};

// App.LocalizerData : ScriptableObject, the authored data asset.
struct LocalizerData
{
    ZolvaEngine::ScriptableObject base;
    kavrin::ArrayOf<LanguageInfo*>* languages;         // in the order the language menu lists them
    kavrin::List<LanguageFont*>* fonts;
    kavrin::ArrayOf<LineBreakRules*>* lineBreakRules;
};

// App.LanguageChangedHandler: void ().
struct LanguageChangedHandler
{
    kavrin::corlib::Delegate base;
};

// App.Localizer: used through its static operations; owns one private instance.
struct Localizer
{
    kavrin::Object header;
    kavrin::Dictionary<kavrin::String*, kavrin::String*>* table;
    LocalizerData* data;
    kavrin::Object* languageChanged;        // first phase
    kavrin::Object* afterLanguageChanged;   // second phase
};

// The application's fixed texts.
inline constexpr const char kLocalizerLanguageKey[] = "Language";
inline constexpr const char kLocalizerDataPath[] = "LocalizerData";
inline constexpr const char kLocalizerTextPrefix[] = "Texts/";
inline constexpr const char kLocalizerFontPrefix[] = "Fonts/";
inline constexpr const char kLocalizerEntryElement[] = "text";
inline constexpr const char kLocalizerKeyAttribute[] = "key";
inline constexpr const char kLocalizerMissingText[] = "???";
inline constexpr const char kLocalizerDefaultLanguage[] = "en";
inline constexpr const char kLocalizerRateLabelKey[] = "rate.prompt.title";
// A table's text for a label spells a line break either way; TranslateFormat makes both real ones
// (the first before the second, as the part descriptions do).
inline constexpr const char kLocalizerBreakFirst[] = "\\n";
inline constexpr const char kLocalizerBreakSecond[] = "[br]";

LanguageFont* LanguageFont_New();
LanguageFont* LanguageFont_NewFor(kavrin::String* code, int32_t fontSize);
void LanguageFont_ctor(LanguageFont* self);
void LanguageFont_ctorCodeSize(LanguageFont* self, kavrin::String* code, int32_t fontSize);
// The font at the fonts folder + fontName, loaded on each request, or null.
ZolvaEngine::Font* LanguageFont_LoadText(LanguageFont* self);
kavrin::HashSet<char16_t>* LineBreakRules_get_NoLineStartChars(LineBreakRules* self);
kavrin::HashSet<char16_t>* LineBreakRules_get_NoLineEndChars(LineBreakRules* self);

kavrin::String* Localizer_GetCurrentLanguage();
void Localizer_StoreCurrentLanguage(kavrin::String* code);
void Localizer_SetLanguage(kavrin::String* code);
void Localizer_LoadLanguage(kavrin::String* code, bool notify);
kavrin::String* Localizer_Translate(kavrin::String* key);
// Translate, then each spelt line break of the text a line break; a text without one is returned
// as it is (the same string).
kavrin::String* Localizer_TranslateFormat(kavrin::String* key);
bool Localizer_TryTranslate(kavrin::String* key, kavrin::String*& text);
kavrin::String* Localizer_TranslateName(kavrin::String* name);
void Localizer_TranslateAll(kavrin::ArrayOf<kavrin::String*>* keys);
kavrin::String* Localizer_TranslateLabel();
kavrin::String* Localizer_GetBundleString(kavrin::String* key, kavrin::String* fallback);
void Localizer_add_LanguageChanged(LanguageChangedHandler* listener, bool invokeNow);
void Localizer_remove_LanguageChanged(LanguageChangedHandler* listener);
void Localizer_add_AfterLanguageChanged(LanguageChangedHandler* listener, bool invokeNow);
void Localizer_remove_AfterLanguageChanged(LanguageChangedHandler* listener);
// True once the localizer is running: its text table is loaded for the current language.
bool Localizer_get_IsReady();
bool Localizer_get_BoldAllowed();
void Localizer_set_BoldAllowed(bool value);
kavrin::ArrayOf<LanguageInfo*>* Localizer_GetLanguageList();
LanguageInfo* Localizer_FindLanguage(kavrin::String* code);
LanguageFont* Localizer_GetLanguageFont();
LanguageFont* Localizer_GetLanguageFontFor(kavrin::String* code);
LineBreakRules* Localizer_GetLineBreakRules();
LineBreakRules* Localizer_GetLineBreakRulesFor(kavrin::String* code);

// A stored language code is used to build resource paths: only letters, digits, "_" and "-".
bool Localizer_IsUsableCode(const std::u16string& code);

// The delegate of a static, parameterless script method (listeners registered from C++).
LanguageChangedHandler* LanguageChangedHandler_For(kavrin::Class* klass, const char* staticMethod);

// Back to process start: no instance, no language decided, bold allowed.
void Localizer_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_Localizer);
KAVRIN_DECLARE_CLASS(App_LocalizerData);
KAVRIN_DECLARE_CLASS(App_LanguageInfo);
KAVRIN_DECLARE_CLASS(App_LanguageFont);
KAVRIN_DECLARE_CLASS(App_LineBreakRules);
KAVRIN_DECLARE_CLASS(App_LanguageChangedHandler);
KAVRIN_DECLARE_CLASS(List_AppLanguageFont);
