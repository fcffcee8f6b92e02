#pragma once

// App.TopicListView: the per-chapter checklist. For the chapter chosen in its strip of chapter
// toggles it shows the chapter title, the overall progress, and per section a header with the
// section's progress followed by its entries: a localised sentence with a check box and links to
// the catalogue topics it names. A tick is stored under a key made from the entry's id; the number
// of entries ever ticked is kept too and reported to analytics. Each chapter's content is one XML
// text resource:
//
//   <checklist><section><entry id="h1"><en>Name the **four** chambers.</en><de>...</de>
//   <topic>heart.chambers</topic></entry></section><section/>...</checklist>

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Text.h"

namespace App
{
// App.SectionProgress: the ticked and total entries of one section.
struct SectionProgress
{
    kavrin::Object header;
    int32_t completed;
    int32_t total;
};

// App.TopicListEntry: one checklist sentence.
struct TopicListEntry
{
    kavrin::Object header;
    kavrin::String* text;
    kavrin::List<TopicEntry*>* topics;
    bool completed;
    kavrin::String* key;
};

struct TopicListView
{
    SingletonBehaviour<TopicListView> base;
    ZolvaEngine::GameObject* sectionTemplate;
    ZolvaEngine::GameObject* entryTemplate;
    ToggleGroupOverride* chapterToggles;
    ZolvaEngine::UI::ScrollRect* scrollRect;
    ZolvaEngine::UI::Text* titleText;
    ZolvaEngine::UI::Text* progressText;
    kavrin::List<kavrin::String*>* sectionTitles;
    kavrin::List<SectionProgress*>* sectionProgress;
    int32_t entryCount;
    int32_t completedCount;
    int32_t chapter;
    ZolvaEngine::Object* linkedObject;      // serialized for others; the screen does not use it
    LanguageChangedHandler* reloadHandler;  // Reload bound to this screen, made once
};

struct TopicListViewStatics
{
    int32_t totalCount;
    int32_t savedCount;
    kavrin::Object* sectionName;   // the cached delegate that maps a section to its name
};

// The screen's fixed texts.
inline constexpr const char kTopicListChapterPrefix[] = "Checklists/";
inline constexpr const char kTopicListTotalCountPath[] = "Checklists/TotalCount";
inline constexpr const char kTopicListSavedCountKey[] = "checklist.savedCount";
inline constexpr const char kTopicListEntryKeyPrefix[] = "checklist.entry.";
inline constexpr const char kTopicListSectionElement[] = "section";
inline constexpr const char kTopicListEntryElement[] = "entry";
inline constexpr const char kTopicListTopicElement[] = "topic";
inline constexpr const char kTopicListIdAttribute[] = "id";
inline constexpr const char kTopicListTitleKey[] = "checklist.title";
inline constexpr const char kTopicListProgressKey[] = "checklist.progress";
inline constexpr const char kTopicListSectionKey[] = "checklist.section";
inline constexpr const char kTopicListCategory[] = "Checklist";
inline constexpr const char kTopicListTickAction[] = "Tick";
// The emphasis of a sentence ("**word**"): bold once the localizer runs, plain before.
inline constexpr const char kTopicListEmphasisPattern[] = "\\*\\*(.+?)\\*\\*";
inline constexpr const char kTopicListEmphasisReady[] = "<b>$1</b>";
inline constexpr const char kTopicListEmphasisPlain[] = "$1";
// The languages whose chapter names stand lower-cased in the title sentence.
inline constexpr const char kTopicListLowerCaseFirst[] = "fr";
inline constexpr const char kTopicListLowerCaseSecond[] = "es";

SectionProgress* SectionProgress_New();
int32_t SectionProgress_get_completed(SectionProgress* self);
void SectionProgress_set_completed(SectionProgress* self, int32_t value);
int32_t SectionProgress_get_total(SectionProgress* self);
void SectionProgress_set_total(SectionProgress* self, int32_t value);
SectionProgress* SectionProgress_Add(SectionProgress* self, bool completed);

void TopicListEntry_ctor(TopicListEntry* self, kavrin::String* key, kavrin::String* text, kavrin::List<TopicEntry*>* topics);
TopicListEntry* TopicListEntry_New(kavrin::String* key, kavrin::String* text, kavrin::List<TopicEntry*>* topics);
void TopicListEntry_set_completed(TopicListEntry* self, bool value);
// Counts a first tick into the saved count, then stores the value under the key.
void TopicListEntry_SaveState(kavrin::String* key, int32_t value);

void TopicListView_cctor();
void TopicListView_ctor(TopicListView* self);
TopicListView* TopicListView_get_Instance();
int32_t TopicListView_GetTotalCount();
int32_t TopicListView_GetSavedCount();
void TopicListView_SetSavedCount(int32_t n);
kavrin::String* TopicListView_GetEntryKey(kavrin::String* id);
TopicEntry* TopicListView_FindTopicRow(int32_t section, kavrin::String* topicId);
void TopicListView_Awake(TopicListView* self);
// Leaves the localizer's language event and stops being the instance.
void TopicListView_OnDestroy(TopicListView* self);
void TopicListView_SetExpanded(TopicListView* self, bool open);
void TopicListView_ShowChapter(TopicListView* self, int32_t i);
void TopicListView_Reload(TopicListView* self);
void TopicListView_ScrollToTop(TopicListView* self);
// The screen as the main screen shows it: Open activates the screen's object, holds the overlay
// (its blocking flag, which the chapter strip needs) and expands the list; Close undoes the three,
// in the opposite order. A topic link closes the live screen before it opens its topic.
void TopicListView_Open(TopicListView* self);
void TopicListView_Close(TopicListView* self);
void TopicListView_LoadChapter(TopicListView* self, ZolvaEngine::Object* textAsset);
ZolvaEngine::UI::Text* TopicListView_AddSectionHeader(TopicListView* self);
void TopicListView_AddEntryRow(TopicListView* self, TopicListEntry* entry, ZolvaEngine::UI::Text* header, int32_t s);
void TopicListView_CountEntry(TopicListView* self, bool completed);
void TopicListView_AdjustCompleted(TopicListView* self, int32_t s, bool on);
void TopicListView_UpdateProgressText(TopicListView* self);
void TopicListView_UpdateSectionText(TopicListView* self, ZolvaEngine::UI::Text* header, int32_t s);
ZolvaEngine::Object* TopicListView_get_LinkedObject(TopicListView* self);

// What a chapter change on a narrow screen asks of the page indicator (the compact layout's toggle,
// switched off with notification). Unset: the scene's compact layout (none: nothing).
struct TopicListViewHooks
{
    void (*switchOffPageIndicator)() = nullptr;
};
void TopicListView_SetHooks(const TopicListViewHooks& hooks);

void TopicListView_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SectionProgress);
KAVRIN_DECLARE_CLASS(App_TopicListEntry);
KAVRIN_DECLARE_CLASS(App_TopicListView);
