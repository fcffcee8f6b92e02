#pragma once

// App.ListView: the scrolling index of the topic catalogue. One long recycled list of rows
// (chapter and section headings of measured height, entries of the style's fixed height) in one of
// three list modes (0 the full index, 1 the scored entries, 2 the user's collection), a strip of
// chapter toggles beside it that follows the scroll position, a search whose results replace the
// rows, and a bar above the list in mode 2. The recycling is the ScrollList base's; this class
// supplies the rows' data, the two row kinds with their parking pools, and the tracking of the
// chapter and section at the top.

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/TopicScreen/ListRowView.h"
#include "Scripts/App/Widgets/ListStyle.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Layout/ScrollList.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Catalog/TopicCatalogHooks.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Selectable.h"

namespace App
{
struct ListView
{
    ScrollList base;
    // Serialized references.
    ToggleOverride* barToggle;
    ZolvaEngine::GameObject* headerRowPrefab;
    ZolvaEngine::UI::ScrollRect* chapterStrip;
    ToggleGroupOverride* modeToggles;
    ToggleOverride* searchButton;
    ZolvaEngine::UI::InputField* searchField;
    ZolvaEngine::GameObject* searchPanel;
    ListStyle* rowMetrics;
    ToggleOverride* defaultModeToggle;
    ZolvaEngine::GameObject* noResults;
    ZolvaEngine::Transform* headerRowPool;
    ZolvaEngine::Transform* entryRowPool;
    // State.
    int32_t mode;
    bool searching;
    bool chapterSelectionPending;
    int32_t currentChapter;
    int32_t currentSection;
    ToggleOverride* activeModeToggle;
    float parentHeight;
    float barHeight;
    CatalogItemList* searchResults;
    bool animateRows;
    bool refilling;
    ZolvaEngine::TextGenerator* textGenerator;
    ZolvaEngine::TextGenerationSettings headerTextSettings;
    LanguageChangedHandler* textsLoadedHandler;   // OnTextsLoaded bound to this list, made once
    // The chapter a jump went to, until the list is dragged (-1: none). A jump to a chapter whose
    // heading cannot reach the top settles back to the list's end, and the rows recycled on the
    // way back are not the person scrolling: while it is set, the tracking stays put.
    int32_t jumpedChapter;
    bool atEnd;    // the list's last row was at its bottom at the last scroll step
    // The strip's toggles that have their chapter handler: those the strip holds at wake-up, and
    // those the index column builds into it at start (`HookChapterToggles`).
    int32_t hookedChapters;
};

// App.ListView/ChapterToggleHandler: the value-changed listener of one chapter toggle.
struct ListViewChapterToggleHandler
{
    kavrin::Object header;
    ListView* list;
    int32_t chapter;
};

inline constexpr float kListViewBarHeight = 50.0f;
inline constexpr float kListViewHeaderPadding = 39.0f;
inline constexpr int32_t kListViewTransientMode = 3;
// The list's fixed texts.
inline constexpr const char kListViewDeselectName[] = "None";
inline constexpr const char* kListViewModeToggleNames[4] = {"AllTopics", "Quizzes", "Collection", "Search"};
inline constexpr const char* kListViewScreenNames[4] = {"TopicIndex", "QuizIndex", "Collection", "SearchIndex"};
inline constexpr const char kListViewSearchableName[] = "Glossary";
inline constexpr const char kListViewCategory[] = "List";
inline constexpr const char kListViewModeAction[] = "Mode";
inline constexpr const char kListViewChapterAction[] = "Chapter";
inline constexpr const char kListViewEditOnLabel[] = "list.edit.done";
inline constexpr const char kListViewEditOffLabel[] = "list.edit.start";
inline constexpr const char kListViewBarLogLabel[] = "ListView bar: ";
inline constexpr const char kListViewBarLogSeparator[] = " at ";
inline constexpr const char kListViewReshowLine[] = "ListView: showing the active mode again";
inline constexpr const char kListViewReshowModePrefix[] = "ListView: mode ";
inline constexpr const char kListViewSmallFitLanguage[] = "ru";
inline constexpr ZolvaEngine::Color kListViewSearchOnColor{0.615f, 0.043f, 0.23f, 0.5f};
inline constexpr ZolvaEngine::Color kListViewSearchOffColor{0.43f, 0.11f, 0.22f, 1.0f};

// What the list asks of services built elsewhere (the topic search, the overlay, the page
// indicator, the saved list, the compact layout and the view controller); unset, each does nothing
// and answers none, false or the plain value noted.
struct ListViewHooks
{
    // GlossaryLookup.LoadTopicTerms (query): the rows for a search, or null.
    CatalogItemList* (*loadTopicTerms)(kavrin::String* query) = nullptr;
    // TextResource.Release (reload) and clearing GlossaryLookup's last query.
    void (*releaseGlossary)(bool reload) = nullptr;
    void (*clearLastQuery)() = nullptr;
    // OverlayController.ShowFor (routine; unset: the routine runs on the list), HideFor,
    // get_IsBlocking, get_IsShown.
    void (*overlayShowFor)(kavrin::IEnumerator* routine) = nullptr;
    void (*overlayHideFor)() = nullptr;
    bool (*overlayIsBlocking)() = nullptr;
    bool (*overlayIsShown)() = nullptr;
    // PageIndicator.Refresh.
    void (*pageIndicatorRefresh)() = nullptr;
    // DownloadList.CreateRow (callback): the routine over the saved items (unset: none; the
    // callback runs at once). DownloadList.Refresh then LoadFromDisk at wake-up.
    kavrin::IEnumerator* (*downloadRows)(ZolvaEngine::Events::EventCallback* done) = nullptr;
    void (*refreshDownloads)() = nullptr;
    // DeviceInfo.NeedsCompactLayout (out compact, size) and IsLandscapeLayout (unset: false).
    bool (*needsCompactLayout)(bool& compact, float size) = nullptr;
    bool (*isLandscapeLayout)() = nullptr;
    // ModelController.SelectByName (name, on).
    void (*selectByName)(kavrin::String* name, bool on) = nullptr;
};
void ListView_SetHooks(const ListViewHooks& hooks);

void ListView_ctor(ListView* self);
// The rows' data: the search results while searching, else the catalogue's list of the mode.
CatalogItemList* ListView_get_Items(ListView* self);
int32_t ListView_get_ItemCount(ListView* self);
bool ListView_IsHeaderRow(ListView* self, int32_t index);
bool ListView_get_IsFlat(ListView* self);
bool ListView_get_IsSearching(ListView* self);
float ListView_get_EntryRowHeight(ListView* self);
float ListView_GetLeadingHeight(ListView* self);
float ListView_AddItemAtEnd(ListView* self, ZolvaEngine::RectTransform* view);
float ListView_AddItemAtStart(ListView* self, ZolvaEngine::RectTransform* view);
ZolvaEngine::RectTransform* ListView_ExchangeRow(ListView* self, bool oldIsHeaderRow, ZolvaEngine::RectTransform* oldRow);
void ListView_BindRow(ListView* self, IScrollListItem* view, int32_t index, bool state);
void ListView_PrepareRow(ListView* self, int32_t position, ZolvaEngine::RectTransform* row, IScrollListItem*& view);
void ListView_Reload(ListView* self);
void ListView_ClearRows(ListView* self);
void ListView_Refresh(ListView* self);
void ListView_JumpTo(ListView* self, int32_t index, bool resetPosition);
void ListView_AccumulateRowHeights(ListView* self, int32_t direction, float& a, float& b);
float ListView_MeasureRow(ListView* self, int32_t index);
void ListView_JumpToChapter(ListView* self, int32_t chapter);
void ListView_JumpToSection(ListView* self, int32_t section);
void ListView_ScrollToCurrentSection(ListView* self);
kavrin::IEnumerator* ListView_ScrollToRowRoutine(ListView* self, int32_t row, bool animate);
kavrin::IEnumerator* ListView_ReloadAtEndOfFrame(ListView* self);
// Gives every strip toggle not yet hooked its chapter handler (its index is its place in the strip)
// and labels the strip; at wake-up, at start and one frame after start (`HookChaptersAfterFrame`), so
// that toggles made by another component's start are hooked whichever starts first.
void ListView_HookChapterToggles(ListView* self);
kavrin::IEnumerator* ListView_HookChaptersAfterFrame(ListView* self);
void ListView_Fill(ListView* self, kavrin::corlib::Nullable<int32_t> requested);
kavrin::IEnumerator* ListView_FillAfterFrame(ListView* self, kavrin::corlib::Nullable<int32_t> requested, ZolvaEngine::Events::EventCallback* callback);
// Chapter strip.
void ListView_SelectChapterToggle(ListView* self, int32_t chapter);
ToggleBase* ListView_GetChapterToggle(ListView* self, int32_t index);
ZolvaEngine::RectTransform* ListView_GetChapterToggleRect(ListView* self, int32_t index);
void ListView_OnSectionReached(ListView* self, int32_t section);
void ListView_SetChapterStripEnabled(ListView* self, bool enabled);
void ListView_TintChildGraphics(bool enabled, ZolvaEngine::UI::Selectable* selectable);
bool ListView_RestoreChapterSelection(ListView* self, bool flag);
bool ListView_RestoreChapterSelectionHandler(ListView* self, bool flag);
// Modes and the bar.
void ListView_ShowMode(ListView* self, bool interactive, bool checkCurrent, kavrin::corlib::Nullable<int32_t> requested, bool immediate);
bool ListView_IsModeAlreadyShown(ListView* self, bool interactive, bool checkCurrent, bool hideOverlay, kavrin::corlib::Nullable<int32_t> requested);
void ListView_ShowFullList(ListView* self);
void ListView_OnMode0Toggled(ListView* self, bool on);
void ListView_OnMode1Toggled(ListView* self, bool on);
void ListView_OnMode2Toggled(ListView* self, bool on);
void ListView_ShowMode2Now(ListView* self);
void ListView_ShowBar(ListView* self, bool show);
void ListView_SetEditMode(ListView* self, bool on);
void ListView_ReshowActiveMode(ListView* self);
void ListView_OnReshowRequested(ListView* self, bool on);
void ListView_ResetActiveModeToggle(ListView* self);
void ListView_OnModeToggleChanged(ListView* self, bool on);
void ListView_OnCompactRowsToggled(ListView* self, bool on);
// Search.
void ListView_SetSearchActive(ListView* self, bool active, bool runSearch);
void ListView_SetSearchActiveOne(ListView* self, bool active);
void ListView_Search(ListView* self, kavrin::String* text);
void ListView_OnSearchTextChanged(ListView* self, kavrin::String* text);
void ListView_UpdateSearchControls(ListView* self);
void ListView_ShowNoResults(ListView* self, bool show);
// Text fit, resizing and language.
void ListView_FitRowText(ListRowView* row);
void ListView_ApplyRowTextFit(ListView* self);
void ListView_OnScreenResized(ListView* self, float value);
void ListView_OnTextsLoaded(ListView* self);
// The scroll view's value change (after the base's recycling): the strip's chapter at the list's end.
void ListView_OnListScrolled(ListView* self, ZolvaEngine::Vector2 position);
// Lifecycle.
void ListView_Awake(ListView* self);
void ListView_Start(ListView* self);
void ListView_OnEnable(ListView* self);
void ListView_OnDisable(ListView* self);
void ListViewChapterToggleHandler_OnValueChanged(ListViewChapterToggleHandler* self, bool on);

void ListView_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ListView);
KAVRIN_DECLARE_CLASS(App_ListView_ChapterToggleHandler);
