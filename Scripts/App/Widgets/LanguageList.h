#pragma once

// App.LanguageList: the settings panel from which the user picks the app's language. It builds a
// row per offered language (backgrounds in turn from its row colours), marks the current one,
// switches the language when another row is chosen and keeps the non-English content switch in
// step with the choice (choosing sets the switch; the switch never changes the language). A second
// page of fixed rows shares the row colours.

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct RectTransform;
}

namespace App
{
struct LanguageList
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::RectTransform* content;
    ZolvaEngine::RectTransform* fixedRows;
    ToggleGroupOverride* languageGroup;
    ZolvaEngine::GameObject* listPage;
    ZolvaEngine::UI::Text* currentLanguageLabel;
    ToggleOverride* nonEnglishSwitch;
    ZolvaEngine::GameObject* rowTemplate;
    float rowHeight;
    kavrin::ArrayOf<ZolvaEngine::Color>* rowColors;
    ToggleOverride* opener;
};

// What one language row's listener knows: its language and the panel.
struct LanguageListRow
{
    kavrin::Object header;
    kavrin::String* code;
    kavrin::String* name;
    LanguageList* panel;
};

inline constexpr const char kLanguageListCategory[] = "Settings";
inline constexpr const char kLanguageListOpenAction[] = "Language list";
inline constexpr const char kLanguageListChooseAction[] = "Language chosen";
inline constexpr const char kLanguageListContentAction[] = "Non-English content ";
inline constexpr const char kLanguageListContentOn[] = "on";
inline constexpr const char kLanguageListContentOff[] = "off";
// Choosing this language turns the non-English switch off; any other turns it on.
inline constexpr const char kLanguageListReferenceCode[] = "en";

// Builds the rows once; a panel without row colours raises ArgumentException.
void LanguageList_Build(LanguageList* self);
void LanguageList_Start(LanguageList* self);
void LanguageList_SetLabel(LanguageList* self, kavrin::String* text);
void LanguageList_Open(LanguageList* self, ToggleOverride* opener);
void LanguageList_ShowLanguages(LanguageList* self, bool on);
void LanguageList_ShowListPage(LanguageList* self, bool on);
void LanguageList_Close(LanguageList* self);
void LanguageList_OnNonEnglishChanged(bool on);
// The designer's scroll callback: nothing to do.
void LanguageList_OnScrolled(LanguageList* self);
void LanguageListRow_OnToggled(LanguageListRow* self, bool on);
}

KAVRIN_DECLARE_CLASS(App_LanguageList);
KAVRIN_DECLARE_CLASS(App_LanguageListRow);
