// App.ListView: the topic index list over the recycling list.

#include "Scripts/App/TopicScreen/ListView.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/TopicScreen/TopicIndexList.h"
#include "Scripts/App/TopicScreen/TopicNavigator.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/Catalog/TopicSearch.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/UI.h"

#include <cmath>
#include <limits>
#include <string>

// Shows one mode of the topic catalogue, or the results of a search, through a small set of rows
// that are moved and rebound as the list scrolls. The mode and the searching flag decide which
// item list answers every index. Mode toggles and searches lead to a refill from the top, while
// jumps move the existing rows to a target index. Scrolling keeps a current chapter and section,
// which light the chapter strip and turn the topic navigator's page; a jump holds them until the
// next drag. The base list reaches this code through the slots registered at the end, and Awake
// has to come before any heading is measured, because it creates the text generator.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextGenerator);

KAVRIN_DECLARE_CLASS(App_TopicSelectedHandler);

namespace App
{
namespace
{
using namespace ZolvaEngine;
using kavrin::String;
using NullableInt = kavrin::corlib::Nullable<int32_t>;

KAVRIN_EXTERN(ListViewSetSiblingIndex, "ZolvaEngine.Transform::SetSiblingIndex(System.Int32)", void(Transform*, int32_t));
KAVRIN_EXTERN(ListViewScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(ListViewScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());

// One set of hooks serves all lists. A null member means either a fallback (search, index load,
// last query, overlay routine, mode 2 rows) or that the step is skipped, so each use tests its own
// member first.
ListViewHooks s_ListViewHooks;

// Asks the engine's own comparison instead of testing the pointer, so the engine decides what
// counts as null. Use it for components and game objects; plain managed objects here are compared
// with nullptr.
bool ListViewAlive(void* object) { return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr); }
String* ListViewText(const char* utf8) { return kavrin_string_new(utf8); }
// Builds a managed string for each comparison, and a null left side is simply unequal. That lets
// callers pass the name of a toggle that may not exist.
bool ListViewSame(String* a, const char* b) { return a != nullptr && kavrin::dictionary_detail::StringEquals(a, ListViewText(b)); }
Component* ListViewComponent(ListView* self) { return reinterpret_cast<Component*>(self); }
ScrollList* ListViewBase(ListView* self) { return &self->base; }
void ListViewLog(const std::string& text) { Debug_LogText(LogType::Log, text.c_str(), nullptr); }

Transform* ListViewTransform(ListView* self) { return Component_get_transform(ListViewComponent(self)); }

// The forgiving cast: null, or a transform that is not a RectTransform, gives null and the caller
// decides. ListViewRequireRect is the strict form for places where layout cannot go on without a
// rectangle.
RectTransform* ListViewRectOf(Transform* transform)
{
    return transform != nullptr ? reinterpret_cast<RectTransform*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform))
                                : nullptr;
}

RectTransform* ListViewRequireRect(Transform* transform)
{
    RectTransform* rect = ListViewRectOf(transform);
    if (rect == nullptr)
    {
        // The two failures are kept apart: no transform at all raises a null reference, while a
        // transform of the wrong class raises an invalid cast that names both classes.
        if (transform == nullptr)
            kavrin_raise_null_reference();
        kavrin_raise_invalid_cast(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(transform)), ZolvaEngine_RectTransform);
    }
    return rect;
}

NullableInt ListViewMode(int32_t mode) { return NullableInt{true, mode}; }
// Stands for "no mode asked for". Fill then keeps the list's present mode but gives the rows state
// 0, which is how search results are shown.
constexpr NullableInt kListViewNoMode{false, 0};

// The width at which heading text wraps when it is measured, taken from the first row in place. A
// list without children gives 0.
float ListViewFirstChildWidth(ListView* self)
{
    Transform* own = ListViewTransform(self);
    if (Transform_get_childCount(own) == 0)
        return 0.0f;
    return RectTransform_get_rect(ListViewRequireRect(Transform_GetChild(own, 0))).m_Width;
}

void ListViewSelectByName(bool on)
{
    if (s_ListViewHooks.selectByName != nullptr)
        s_ListViewHooks.selectByName(ListViewText(kListViewDeselectName), on);
}

// The search the list asks when no stand-in is linked: the topic search over the word index of
// the current language. Each answer is logged with its rows (headings in brackets), so a run shows
// what a query found; a long query is shown by its start and its length.
std::string ListViewQueryForLog(String* text)
{
    const std::string query = text != nullptr ? ScriptText(text) : std::string();
    // The limit counts UTF-8 bytes, not characters, so accented or non-Latin queries are shortened
    // after fewer letters.
    constexpr size_t kShown = 40;
    if (query.size() <= kShown)
        return "\"" + query + "\"";
    size_t cut = kShown;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte letter occupies bytes 39 and
    // 40, the cut at 40 would split it; the loop steps back to 39 and the letter is left out
    // whole. Reading query[40] is in range because the text is longer than 40 bytes here.
    while (cut > 0 && (static_cast<unsigned char>(query[cut]) & 0xC0) == 0x80)
        --cut;    // not inside a character
    return "\"" + query.substr(0, cut) + "...\" (" + std::to_string(query.size()) + " bytes)";
}

CatalogItemList* ListViewLoadTopicTerms(String* text)
{
    if (s_ListViewHooks.loadTopicTerms != nullptr)
        return s_ListViewHooks.loadTopicTerms(text);
    TopicSearch* search = TopicSearch_get_Instance();
    // The index is the current language's: a switch made while the list was not listening (its
    // tab hidden) reads the new language's index at the next search.
    static std::string s_Language;
    const std::string language = ScriptText(Localizer_GetCurrentLanguage());
    // The reload flag is true just when the language differs from the one at the previous search.
    // The remembered language is shared by all lists, and it is updated after the load so that the
    // next search compares with what was really loaded.
    TopicSearch_Load(search, language != s_Language);
    s_Language = language;
    // Null text is searched as the empty string, so the search never receives null from here.
    auto* found = reinterpret_cast<CatalogItemList*>(TopicSearch_Search(search, text != nullptr ? text : kavrin_string_empty()));
    const std::string query = ListViewQueryForLog(text);
    if (found == nullptr)
    {
        // Null goes back to ListView_Search, which puts a fresh empty list in its place.
        ListViewLog("ListView: the search " + query + " finds nothing.");
        return nullptr;
    }
    // Compared by address, not by content: the search handed out the catalogue's shared list
    // itself. The caller then holds that list as its results and must not change it.
    if (found == TopicCatalog_GetList(0))
    {
        ListViewLog("ListView: the search " + query + " is empty; the whole catalogue shows (" + std::to_string(TopicCatalog_Count(found)) + " rows).");
        return found;
    }
    std::string rows;
    for (int32_t i = 0; i < TopicCatalog_Count(found); ++i)
    {
        kavrin::Object* item = kavrin::list_detail::GetItem(found, i);
        const std::string name = item != nullptr ? ScriptText(TopicCatalog_GetItemName(item)) : std::string();
        const bool heading = item != nullptr && kavrin_object_isinst(item, App_TopicSection) != nullptr;
        rows += (i > 0 ? " | " : "") + (heading ? "[" + name + "]" : name);
    }
    ListViewLog("ListView: the search " + query + " shows " + std::to_string(TopicCatalog_Count(found)) + " rows: " + rows);
    return found;
}

// The flag says whether an index that is already loaded has to be read again: Awake passes false,
// a language change passes true.
void ListViewReleaseGlossary(bool reload)
{
    if (s_ListViewHooks.releaseGlossary != nullptr)
        s_ListViewHooks.releaseGlossary(reload);
    else
        TopicSearch_Load(TopicSearch_get_Instance(), reload);
}

void ListViewClearLastQuery()
{
    if (s_ListViewHooks.clearLastQuery != nullptr)
        s_ListViewHooks.clearLastQuery();
    else
        TopicSearch_get_Instance()->LastQuery = kavrin_string_empty();
}

void ListViewPageIndicatorRefresh()
{
    if (s_ListViewHooks.pageIndicatorRefresh != nullptr)
        s_ListViewHooks.pageIndicatorRefresh();
}

void ListViewZeroVelocity(ListView* self)
{
    // Without this, the speed left from a flick would carry the list on from the place a jump has
    // just set.
    if (ListViewAlive(self->base.scrollRect))
        self->base.scrollRect->m_Velocity = {0.0f, 0.0f};
}

GameObject* ListViewObjectOf(void* component) { return Component_get_gameObject(reinterpret_cast<Component*>(component)); }

// The first toggle of a group that is on, in the group's order.
ToggleOverride* ListViewFirstOn(ToggleGroupOverride* group)
{
    // Gives null when there is no group, no toggle list or no toggle that is on; callers treat all
    // three as "no mode chosen". The cast expects the group to hold ToggleOverride objects.
    if (!ListViewAlive(group) || group->toggles == nullptr)
        return nullptr;
    for (int32_t i = 0; i < group->toggles->_size; ++i)
        if (ToggleBase* toggle = kavrin::list_detail::GetItem(group->toggles, i); toggle != nullptr && toggle->isOn)
            return reinterpret_cast<ToggleOverride*>(toggle);
    return nullptr;
}

Transform* ListViewStripContent(ListView* self)
{
    // Raises when there is no strip or no content. Code that may run on a list without a strip has
    // to test for it before calling this.
    if (!ListViewAlive(self->chapterStrip) || !ListViewAlive(self->chapterStrip->m_Content))
        kavrin_raise_null_reference();
    return reinterpret_cast<Transform*>(self->chapterStrip->m_Content);
}

int32_t ListViewChapterCount() { return TopicTable_get_ChapterCount(TopicTable_get_Instance()); }
int32_t ListViewSectionCount() { return TopicTable_get_SectionCount(TopicTable_get_Instance()); }
// The row of a chapter depends on the mode, since each mode has its own item list. A row number
// must therefore not be kept across a change of mode.
int32_t ListViewChapterRow(ListView* self, int32_t chapter) { return TopicTable_GetChapterStart(TopicTable_get_Instance(), self->mode, chapter); }
int32_t ListViewSectionRow(ListView* self, int32_t section) { return TopicCatalog_GetSectionRow(self->mode, section); }

kavrin::Object* ListViewItemAt(ListView* self, int32_t index)
{
    CatalogItemList* items = ListView_get_Items(self);
    // An index outside the current items raises instead of giving null. The item found may still
    // be null, which ListView_IsHeaderRow allows for.
    if (items == nullptr || index < 0 || index >= items->_size)
        kavrin_raise_argument_out_of_range("index");
    return kavrin::list_detail::GetItem(items, index);
}

ListRowView* ListViewRowOf(Transform* child)
{
    // The result is not checked here; callers test it, because a child need not carry a row
    // component.
    return reinterpret_cast<ListRowView*>(GameObject_GetComponentOf(Component_get_gameObject(&child->base), App_ListRowView));
}

void ListViewSetGraphicColorFade(UI::Graphic* graphic, Color color, float duration)
{
    UI::Graphic_Virtual_CrossFadeColor(graphic, color, duration, true, true);
}

// The routine the overlay runs, or the list itself without an overlay.
void ListViewShowFor(ListView* self, kavrin::IEnumerator* routine)
{
    if (s_ListViewHooks.overlayShowFor != nullptr)
        s_ListViewHooks.overlayShowFor(routine);
    else
        MonoBehaviour_StartCoroutine(reinterpret_cast<MonoBehaviour*>(self), routine);
}

// The layout group's own body of a parameterless engine message (a base call, not through the slots).
void ListViewCallLayoutGroup(ListView* self, const char* name)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_LayoutGroup, name, 0);
    kavrin::CallFn call = method != nullptr ? kavrin_method_get_call(method) : nullptr;
    // A missing base method raises at once. Skipping it would leave the layout group without its
    // own enable or disable work.
    if (call == nullptr)
        kavrin_raise_missing_method(name);
    void* slots[1] = {nullptr};
    call(self, slots, nullptr);
}

Events::EventCallback* ListViewCallback(ListView* self, const char* method)
{
    // The method is found by its text name with no parameters, so it must be registered in the
    // class table below under exactly that name, as Refresh, ScrollToCurrentSection and
    // ShowMode2Now are.
    return reinterpret_cast<Events::EventCallback*>(kavrin_delegate_new(
        ZolvaEngine_Events_EventCallback, reinterpret_cast<kavrin::Object*>(self), kavrin_class_get_method_from_name(App_ListView, method, 0)));
}
}

void ListView_SetHooks(const ListViewHooks& hooks) { s_ListViewHooks = hooks; }

// ---- construction and data ----

void ListView_ctor(ListView* self)
{
    // Starts with an empty list of its own, so that the item count is 0 and not a null list if
    // searching begins before any result exists.
    self->searchResults = reinterpret_cast<CatalogItemList*>(kavrin_object_new(List_UIObject));
    self->animateRows = true;
    // -1 means that no jump holds the chapter. Zero would not do, because 0 is the first chapter
    // and the tracking resumes only for negative values.
    self->jumpedChapter = -1;
    ScrollList_ctor(&self->base);
}

// The single place that picks the data: while searching, the mode is ignored and the results
// answer. Counts, heading tests and row binding all go through here, so they agree as soon as
// either field changes.
CatalogItemList* ListView_get_Items(ListView* self) { return self->searching ? self->searchResults : TopicCatalog_GetList(self->mode); }
int32_t ListView_get_ItemCount(ListView* self) { return TopicCatalog_Count(ListView_get_Items(self)); }

bool ListView_IsHeaderRow(ListView* self, int32_t index)
{
    // Out-of-range indexes answer false instead of raising, so height sums may ask about places
    // that hold no item. With 50 items, -1 and 50 are both "not a heading".
    if (index < 0 || index >= ListView_get_ItemCount(self))
        return false;
    kavrin::Object* item = ListViewItemAt(self, index);
    return item != nullptr && kavrin_object_isinst(item, App_TopicSection) != nullptr;
}

// In these states the rows have no chapter order to follow. The same condition switches off the
// chapter tracking in ListViewTracks and ListView_OnListScrolled.
bool ListView_get_IsFlat(ListView* self) { return self->searching || self->mode == 2; }
bool ListView_get_IsSearching(ListView* self) { return self->searching; }

float ListView_get_EntryRowHeight(ListView* self)
{
    if (self->rowMetrics == nullptr)
        kavrin_raise_null_reference();
    return self->rowMetrics->rowHeight;
}

// The room taken by the leading rows, counted as plain entry rows: two of them at a height of 40
// give 80. Refresh starts its top offset at minus this value.
float ListView_GetLeadingHeight(ListView* self) { return static_cast<float>(self->base.leadingCount) * ListView_get_EntryRowHeight(self); }

// ---- the recycling steps and the tracking of chapter and section ----

// The chapter and section at the top follow a drag again: the jump's hold ends and both are
// taken from the first row, as the recycling steps would have left them; the strip lights that
// chapter, or the last one while the list is at its end.
static void ListViewReleaseJump(ListView* self)
{
    // Ends a hold only while the user is dragging. Scrolling caused by the jump itself, or with no
    // finger down, leaves the chosen chapter lit.
    if (self->jumpedChapter < 0 || !ListViewAlive(self->base.scrollRect) || !self->base.scrollRect->m_Dragging)
        return;
    self->jumpedChapter = -1;
    const int32_t firstIndex = self->base.firstIndex;
    int32_t chapter = 0;
    const int32_t chapters = ListViewChapterCount();
    // A chapter counts as reached one row early, when its heading is the row after the first
    // index. With chapters starting at rows 0, 12 and 30 and a first index of 11, the test 12 - 1
    // <= 11 passes and 30 - 1 <= 11 fails, so the result is chapter 1.
    while (chapter + 1 < chapters && ListViewChapterRow(self, chapter + 1) - 1 <= firstIndex)
        ++chapter;
    self->currentChapter = chapter;
    // The strip is lit only when it has a toggle for each chapter. Toggles are fetched by child
    // index, and a strip that is still being built would not have the one asked for.
    if (chapters > 0 && ListViewAlive(self->chapterStrip) && ListViewAlive(self->chapterStrip->m_Content) &&
        Transform_get_childCount(ListViewStripContent(self)) >= chapters)
        ListView_SelectChapterToggle(self, self->atEnd ? chapters - 1 : chapter);
    int32_t section = 0;
    while (section + 1 < ListViewSectionCount() && ListViewSectionRow(self, section + 1) - 1 <= firstIndex)
        ++section;
    // Reported only on a real change, so the navigator is not sent to the page it already shows.
    if (section != self->currentSection)
    {
        self->currentSection = section;
        ListView_OnSectionReached(self, section);
    }
}

// The strip lights the chapter at the top, or the last chapter while the list is at its end.
static void ListViewLightChapter(ListView* self)
{
    const int32_t chapters = ListViewChapterCount();
    // The test for chapters above 0 keeps an empty catalogue from asking for toggle -1.
    ListView_SelectChapterToggle(self, self->atEnd && chapters > 0 ? chapters - 1 : self->currentChapter);
}

static bool ListViewTracks(ListView* self)
{
    // Moves made by the code itself (a refill, a jump, a shift not yet applied) must not change
    // the chapter, nor may lists without chapter order.
    if (self->refilling || self->base.shiftPending || self->searching || self->mode == 2)
        return false;
    // The release comes before the test of the hold, so the very step in which a drag begins is
    // tracked already. This call can therefore change the current chapter and section, and callers
    // must read those fields after it.
    ListViewReleaseJump(self);
    return self->jumpedChapter < 0;
}

float ListView_AddItemAtEnd(ListView* self, RectTransform* view)
{
    // The base moves the view first and the first index is read afterwards.
    // ListView_AddItemAtStart does it the other way round, and the boundary tests in both depend
    // on that order.
    const float height = ScrollList_MoveFirstToEnd(ListViewBase(self), view);
    if (!ListViewTracks(self))
        return height;
    const int32_t firstIndex = self->base.firstIndex;
    // The next chapter takes over when its heading is the row after the first index: for a heading
    // at row 12 that is index 11. The first half of the condition stops at the last chapter, which
    // has no following row to look up.
    if (self->currentChapter + 1 != ListViewChapterCount() && ListViewChapterRow(self, self->currentChapter + 1) == firstIndex + 1)
    {
        self->currentChapter += 1;
        ListViewLightChapter(self);
    }
    // A loop with >=, so that several short sections passed in one step are all caught up with,
    // each reported in order. It ends at the last section.
    while (self->currentSection < ListViewSectionCount() - 1 && firstIndex >= ListViewSectionRow(self, self->currentSection + 1) - 1)
    {
        self->currentSection += 1;
        ListView_OnSectionReached(self, self->currentSection);
    }
    return height;
}

float ListView_AddItemAtStart(ListView* self, RectTransform* view)
{
    if (ListViewTracks(self))
    {
        // Read before the base moves the last view to the start, so this is still the index from
        // before the step.
        const int32_t firstIndex = self->base.firstIndex;
        // The mirror of the forward test: with the current chapter's heading at row 12, the
        // chapter is left while the index still reads 11. The first chapter has none before it, so
        // 0 is excluded.
        if (self->currentChapter != 0 && ListViewChapterRow(self, self->currentChapter) == firstIndex + 1)
        {
            self->currentChapter -= 1;
            ListViewLightChapter(self);
        }
        // Steps back through each section whose heading lies beyond the first index. For one
        // starting at row 12 the test is 12 - 1 >= 11, the same border at which the forward step
        // entered it.
        while (self->currentSection > 0 && ListViewSectionRow(self, self->currentSection) - 1 >= firstIndex)
        {
            self->currentSection -= 1;
            ListView_OnSectionReached(self, self->currentSection);
        }
    }
    // Runs whether or not the tracking did: the base's move is the real work, and its height must
    // reach the caller in all cases.
    return ScrollList_MoveLastToStart(ListViewBase(self), view);
}

RectTransform* ListView_ExchangeRow(ListView* self, bool oldIsHeaderRow, RectTransform* oldRow)
{
    if (!ListViewAlive(self->headerRowPool) || !ListViewAlive(self->entryRowPool))
        kavrin_raise_null_reference();
    // The old row goes back to the pool of its own kind, and a row of the other kind is handed
    // out. A missing old row is allowed and just means that nothing is returned to a pool.
    if (oldIsHeaderRow)
    {
        if (oldRow != nullptr)
            Transform_SetParent(&oldRow->base, self->headerRowPool, true);
        // Entry rows are never made here, so an empty entry pool is an error, while a missing
        // heading row is created from its prefab further down.
        if (Transform_get_childCount(self->entryRowPool) == 0)
            kavrin_raise_invalid_operation("The entry row pool is empty.");
        // The row is returned while it is still child 0 of the pool. The caller has to move it
        // under the list, or the next exchange would hand out the same row again.
        return ListViewRectOf(Transform_GetChild(self->entryRowPool, 0));
    }
    if (oldRow != nullptr)
        Transform_SetParent(&oldRow->base, self->entryRowPool, true);
    if (Transform_get_childCount(self->headerRowPool) > 0)
        return ListViewRequireRect(Transform_GetChild(self->headerRowPool, 0));
    if (!ListViewAlive(self->headerRowPrefab))
        kavrin_raise_null_reference();
    auto* made = reinterpret_cast<GameObject*>(Object_Instantiate(reinterpret_cast<Object*>(self->headerRowPrefab)));
    RectTransform* rect = ListViewRequireRect(GameObject_get_transform(made));
    auto* text = reinterpret_cast<UI::Text*>(GameObject_GetComponentInChildrenOf(made, ZolvaEngine_UI_Text, false));
    if (!ListViewAlive(text))
        kavrin_raise_null_reference();
    // Takes the font settings from the new heading's own text, with the row width as limit and no
    // limit on height. ListView_MeasureRow uses them to find how tall a name becomes once it
    // wraps.
    self->headerTextSettings = UI::Text_GetGenerationSettings(text, {ListViewFirstChildWidth(self), std::numeric_limits<float>::infinity()});
    return rect;
}

void ListView_BindRow(ListView* self, IScrollListItem* view, int32_t index, bool state)
{
    auto* row = reinterpret_cast<ListRowView*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(view), App_ListRowView));
    // Other kinds of list item raise here, because the binding below writes straight into the
    // row's own fields.
    if (row == nullptr)
        kavrin_raise_null_reference();
    auto* item = reinterpret_cast<CatalogItem*>(ListViewItemAt(self, index));
    // A heading row shows its name alone; entries bind fully, their pictures loading while rows animate.
    ListRowView_Bind(row, item, state || ListView_IsHeaderRow(self, index), self->animateRows);
}

void ListView_PrepareRow(ListView* self, int32_t position, RectTransform* row, IScrollListItem*& view)
{
    if (self->mode == 2)
    {
        // In mode 2 the row is placed anew for the item it will show: position 3 with a first
        // index of 20 stands for item 23. The other modes only need the row's item component.
        RectTransform* current = row;
        ScrollList_InsertAt(ListViewBase(self), position, self->base.firstIndex + position, current, view);
        return;
    }
    ScrollList_GetComponentOf(row, view);
}

void ListView_Reload(ListView* self) { ScrollList_Rebuild(ListViewBase(self), true); }

void ListView_ClearRows(ListView* self)
{
    // Rebinding uses whatever animateRows was before the call; only rows bound later load their
    // pictures asynchronously again.
    ScrollList_RebindAll(ListViewBase(self));
    self->animateRows = true;
}

void ListView_Refresh(ListView* self)
{
    self->animateRows = false;
    // Keeps the chapter tracking quiet while the first index is borrowed for the sums below.
    self->refilling = true;
    const int32_t n = self->base.firstIndex;
    self->base.shiftAmount = 0.0f;
    self->base.topOffset = -ListView_GetLeadingHeight(self);
    // The list may have changed width since the last heading was made, and measuring with the old
    // width would give wrong line counts.
    self->headerTextSettings.generationExtents = {ListViewFirstChildWidth(self), std::numeric_limits<float>::infinity()};
    // Rebuilds both sums from row 0 by pretending that each earlier row is the first in turn. With
    // entries of 40, spacing 2, no leading rows, no headings and n = 3, both end at 3 * 42 = 126.
    for (int32_t i = 0; i < n; ++i)
    {
        self->base.firstIndex = i;
        ListView_AccumulateRowHeights(self, 1, self->base.topOffset, self->base.shiftAmount);
    }
    // The loop used the field as its counter, so the real index has to be put back before anything
    // else reads it.
    self->base.firstIndex = n;
    RectTransform* own = ListViewRequireRect(ListViewTransform(self));
    // What remains is the distance between where the first row should be and where the content
    // stands: a sum of 126 at an anchored y of 100 leaves a shift of 26.
    self->base.shiftAmount -= RectTransform_get_anchoredPosition(own).y;
    UI::LayoutRebuilder_MarkLayoutForRebuild(own);
    if (ListViewAlive(self->headerRowPool))
    {
        // Headings waiting in the pool are not children of the list, so its layout does not reach
        // them. They are given the present width along axis 0, the horizontal one, to fit when
        // they are next used.
        const float width = ListViewFirstChildWidth(self);
        for (int32_t i = 0; i < Transform_get_childCount(self->headerRowPool); ++i)
            RectTransform_SetSizeWithCurrentAnchors(ListViewRequireRect(Transform_GetChild(self->headerRowPool, i)), 0, width);
    }
    self->refilling = false;
}

// ---- jumps ----

void ListView_JumpTo(ListView* self, int32_t index, bool resetPosition)
{
    // Must come first: a list still coasting would move away from the target again.
    ListViewZeroVelocity(self);
    if (resetPosition)
        ScrollList_ScrollToTop(ListViewBase(self));
    const int32_t count = ListView_get_ItemCount(self);
    // Brings the index into 0 to count: with 50 items, -5 becomes 0 and 70 becomes 50.
    const int32_t target = index < 0 ? 0 : (index > count ? count : index);
    // Already there: nothing is moved and the refilling flag is left as it was.
    if (target == self->base.firstIndex)
        return;
    // The base moves the pool view by view (each step through the recycling steps above) and
    // lands the shift at the next layout pass.
    self->refilling = true;
    // While the flag is set, the recycling steps do not follow chapters or sections, so the caller
    // has to set those itself after the jump. The base's pending shift then keeps the tracking off
    // until the layout has caught up.
    ScrollList_ScrollToIndex(ListViewBase(self), target, false);
    self->refilling = false;
}

void ListView_AccumulateRowHeights(ListView* self, int32_t direction, float& a, float& b)
{
    const int32_t firstIndex = self->base.firstIndex;
    const int32_t leading = self->base.leadingCount;
    const float entry = ListView_get_EntryRowHeight(self);
    // The first sum follows the row that lies the leading count above the first index. For the
    // first few indexes there is no such row, and the plain entry height stands in.
    const float h1 = firstIndex >= leading && ListView_IsHeaderRow(self, firstIndex - leading) ? ListView_MeasureRow(self, firstIndex - leading) : entry;
    a += (h1 + self->base.spacing) * static_cast<float>(direction);
    const float h2 = ListView_IsHeaderRow(self, firstIndex) ? ListView_MeasureRow(self, firstIndex) : entry;
    // Direction 1 adds and -1 takes away. With entries of 40, spacing 2 and a heading of 60 at the
    // first index, a step forward adds 42 to the first sum (if its row is an entry) and 62 to the
    // second.
    b += (h2 + self->base.spacing) * static_cast<float>(direction);
}

float ListView_MeasureRow(ListView* self, int32_t index)
{
    auto* item = reinterpret_cast<CatalogItem*>(ListViewItemAt(self, index));
    if (self->textGenerator == nullptr)
        kavrin_raise_null_reference();
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_TextGenerator, "GetPreferredHeight", 2);
    // The height comes from the text alone, so a heading can be measured without any view showing
    // it. The width and font are those last stored in headerTextSettings.
    const float height = kavrin::CallVirtual<float>(method, self->textGenerator, CatalogItem_CallGetName(item), self->headerTextSettings);
    return height + kListViewHeaderPadding;
}

void ListView_JumpToChapter(ListView* self, int32_t chapter)
{
    // With animation off, the rows bound during the jump do not load their pictures
    // asynchronously.
    self->animateRows = false;
    ListView_JumpTo(self, ListViewChapterRow(self, chapter), true);
    // Set after the jump, since the jump itself does not track. The section becomes the chapter's
    // first, so that both fields name the same place.
    self->currentChapter = chapter;
    self->currentSection = TopicCatalog_GetFirstSection(chapter);
    // Holds the chapter until the next drag. Without the hold, a short chapter near the end, whose
    // heading cannot reach the top, would at once lose the light to another one.
    self->jumpedChapter = chapter;
}

void ListView_JumpToSection(ListView* self, int32_t section)
{
    self->animateRows = false;
    ListView_JumpTo(self, ListViewSectionRow(self, section), true);
    self->currentSection = section;
    // The chapter is not worked out from the section: the one that is current is held. Call this
    // with a section of the chapter already shown, as the chapter toggle's handler arranges by
    // jumping to the chapter first.
    self->jumpedChapter = self->currentChapter;
}

// After every scroll step: at the list's end (its last row at the bottom) the strip lights the
// chapter jumped to, or else the last chapter, whose heading may never reach the top; leaving the
// end by hand lights the chapter at the top again.
void ListView_OnListScrolled(ListView* self, Vector2)
{
    if (self->refilling || self->base.shiftPending || self->searching || self->mode == 2 || !ListViewAlive(self->chapterStrip) ||
        !ListViewAlive(self->chapterStrip->m_Content) || !ListViewAlive(self->base.scrollRect))
        return;
    // Runs before the end test, so a drag ends the hold first and the strip may be lit again
    // below.
    ListViewReleaseJump(self);
    const int32_t chapters = ListViewChapterCount();
    const int32_t strip = Transform_get_childCount(ListViewStripContent(self));
    // The toggles may not have been built yet; lighting one by index needs the full strip.
    if (chapters <= 0 || strip < chapters)
        return;
    RectTransform* own = ListViewRequireRect(ListViewTransform(self));
    RectTransform* viewport = self->base.scrollRect->m_Viewport != nullptr ? self->base.scrollRect->m_Viewport
                                                                          : ListViewRequireRect(Component_get_transform(reinterpret_cast<Component*>(self->base.scrollRect)));
    // The item index just past the last row in place. With a first index of 40, two leading rows
    // and 14 children it is 52, so for 52 items the last one is in the pool.
    const int32_t bound = self->base.firstIndex - self->base.leadingCount + Transform_get_childCount(ListViewTransform(self));
    // Both halves are needed, because the bottom of the present rows can be in view while more
    // items wait to be moved in. One unit of slack absorbs rounding: content of 2000 in a viewport
    // of 600 counts as ended from y = 1399.
    const bool atEnd = bound >= ListView_get_ItemCount(self) &&
                       RectTransform_get_anchoredPosition(own).y + RectTransform_get_rect(viewport).m_Height >= RectTransform_get_rect(own).m_Height - 1.0f;
    if (atEnd == self->atEnd)
        return;
    // Stored even while a jump holds the chapter, so that the later release knows whether to light
    // the last chapter.
    self->atEnd = atEnd;
    if (self->jumpedChapter >= 0)
        return;
    ListView_SelectChapterToggle(self, atEnd ? chapters - 1 : self->currentChapter);
}

void ListView_ScrollToCurrentSection(ListView* self)
{
    self->animateRows = false;
    // The section keeps its number across modes but not its row, so the row is looked up again for
    // the mode just filled. The position is not reset, since the move starts from the place the
    // list already has.
    ListView_JumpTo(self, ListViewSectionRow(self, self->currentSection), false);
    if (ListViewAlive(self->barToggle))
        GameObject_SetActive(ListViewObjectOf(self->barToggle), false);
    ListView_ShowBar(self, false);
}

kavrin::IEnumerator* ListView_ScrollToRowRoutine(ListView* self, int32_t row, bool animate)
{
    self->animateRows = false;
    ListViewZeroVelocity(self);
    if (animate)
    {
        ListView_Reload(self);
        // The rebuild gets one physics step before the position is read; the code below then sees
        // the state after the wait, not the one at the call.
        co_yield kavrin_object_new(ZolvaEngine_WaitForFixedUpdate);
    }
    const int32_t chapters = ListViewChapterCount();
    const int32_t sections = ListViewSectionCount();
    if (self->base.firstIndex < row)
    {
        // Walks forward chapter by chapter, lighting each. With starts at rows 0, 12 and 30, row
        // 14 leads from chapter 0 to 1 and stops there, because 14 is below 30.
        while (self->currentChapter + 1 != chapters && row >= ListViewChapterRow(self, self->currentChapter + 1))
            ListView_SelectChapterToggle(self, ++self->currentChapter);
        while (self->currentSection + 1 != sections && row >= ListViewSectionRow(self, self->currentSection + 1))
            ListView_OnSectionReached(self, ++self->currentSection);
    }
    else if (row < self->base.firstIndex)
    {
        while (self->currentChapter != 0 && ListViewChapterRow(self, self->currentChapter - 1) >= row)
            ListView_SelectChapterToggle(self, --self->currentChapter);
        while (self->currentSection != 0 && ListViewSectionRow(self, self->currentSection - 1) >= row)
            ListView_OnSectionReached(self, --self->currentSection);
    }
    ListView_JumpTo(self, row, true);
}

kavrin::IEnumerator* ListView_ReloadAtEndOfFrame(ListView* self)
{
    // Puts the rebuild off until the frame in which the resize was reported has finished.
    co_yield kavrin_object_new(ZolvaEngine_WaitForEndOfFrame);
    ListView_Reload(self);
}

void ListView_Fill(ListView* self, NullableInt requested)
{
    self->animateRows = false;
    // The rebuild runs while the old mode is still set. From the assignment below onwards the item
    // list is that of the new mode.
    ScrollList_Rebuild(ListViewBase(self), false);
    RectTransform* own = ListViewRequireRect(ListViewTransform(self));
    RectTransform_set_anchoredPosition(own, {0.0f, 0.0f});
    if (requested.hasValue)
        self->mode = requested.value;
    Transform* transform = ListViewTransform(self);
    for (int32_t i = 0; i < Transform_get_childCount(transform); ++i)
    {
        Transform* child = Transform_GetChild(transform, i);
        ListRowView* row = ListViewRowOf(child);
        ListViewSetSiblingIndex(child, i);
        // Without a requested mode the rows take state 0, even if the list keeps another mode.
        // Rows show their score line or edit button by this state.
        if (ListViewAlive(row))
            ListRowView_SetState(row, requested.hasValue ? requested.value : 0);
        RectTransform* rect = ListViewRequireRect(child);
        IScrollListItem* view = reinterpret_cast<IScrollListItem*>(row);
        // The list starts at the top again, so place and item index are the same number. The view
        // variable is passed on to the binding step, which must get the component that belongs to
        // the placed row.
        ScrollList_InsertAt(ListViewBase(self), i, i, rect, view);
        ScrollList_BindIfInRange(ListViewBase(self), view, i, false);
    }
    // From here on, rows bound by scrolling load their pictures asynchronously again.
    self->animateRows = true;
}

kavrin::IEnumerator* ListView_FillAfterFrame(ListView* self, NullableInt requested, Events::EventCallback* callback)
{
    // Lets one frame pass before the heavy refill starts.
    co_yield nullptr;
    ListView_Fill(self, requested);
    // Called in the same step as the fill, with no frame between them, so the list is not drawn at
    // the top before it is scrolled to its section.
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base);
}

// ---- the chapter strip ----

void ListView_SelectChapterToggle(ListView* self, int32_t chapter)
{
    // Silent on purpose: a normal change would run the toggle's handler, which jumps the list to
    // the chapter and would fight the scrolling that caused the call.
    ToggleBase_SetIsOnSilently(ListView_GetChapterToggle(self, chapter), true);
    RectTransform* r = ListView_GetChapterToggleRect(self, chapter);
    RectTransform* content = self->chapterStrip->m_Content;
    Vector2 position = RectTransform_get_anchoredPosition(content);
    const float rY = RectTransform_get_anchoredPosition(r).y;
    // Toggles lie at negative y, so -rY is the toggle's distance from the top. If the strip is
    // scrolled past it, say 400 against 300, it goes back to 300 and the toggle sits at the upper
    // edge.
    if (position.y > -rY)
    {
        position.y = -rY;
        RectTransform_set_anchoredPosition(content, position);
    }
    const float bottom = RectTransform_get_rect(r).m_Height - rY;
    const float viewport = RectTransform_get_rect(ListViewRequireRect(Component_get_transform(reinterpret_cast<Component*>(self->chapterStrip)))).m_Height;
    // The other side: a toggle at y = -300 with height 50 ends at 350. In a viewport of 200
    // scrolled to 0 it is out of view, so the strip moves to 350 - 200 = 150, just far enough.
    if (bottom > position.y + viewport)
    {
        position.y = bottom - viewport;
        RectTransform_set_anchoredPosition(content, position);
    }
}

ToggleBase* ListView_GetChapterToggle(ListView* self, int32_t index)
{
    // The child index is the chapter number, so the strip must hold one toggle per chapter, in
    // chapter order, and nothing in between.
    Transform* child = Transform_GetChild(ListViewStripContent(self), index);
    auto* toggle = reinterpret_cast<ToggleBase*>(GameObject_GetComponentOf(Component_get_gameObject(&child->base), App_ToggleOverride));
    if (!ListViewAlive(toggle))
        kavrin_raise_null_reference();
    return toggle;
}

RectTransform* ListView_GetChapterToggleRect(ListView* self, int32_t index) { return ListViewRequireRect(Transform_GetChild(ListViewStripContent(self), index)); }

void ListView_OnSectionReached(ListView*, int32_t section)
{
    // Pages are turned only while the navigator reports itself busy. If it does not take the page,
    // the selection by name is switched off instead.
    if (!TopicNavigator_get_IsBusy())
        return;
    if (!TopicNavigator_GoToPage(TopicNavigator_get_Instance(), section))
        ListViewSelectByName(false);
}

void ListView_SetChapterStripEnabled(ListView* self, bool enabled)
{
    // A list without a strip (the main screen's) has no toggles to switch.
    if (!ListViewAlive(self->chapterStrip))
        return;
    GameObject* strip = ListViewObjectOf(self->chapterStrip);
    auto* group = reinterpret_cast<ToggleGroupOverride*>(GameObject_GetComponentOf(strip, App_ToggleGroupOverride));
    // The index column keeps the toggles' group on the strip's content, where it builds them.
    if (!ListViewAlive(group) && ListViewAlive(self->chapterStrip->m_Content))
        group = reinterpret_cast<ToggleGroupOverride*>(GameObject_GetComponentOf(ListViewObjectOf(self->chapterStrip->m_Content), App_ToggleGroupOverride));
    if (ListViewAlive(group))
    {
        if (enabled)
            group->allowSwitchOff = false;
        else
            ToggleGroupOverride_SetAllTogglesOff(group);
    }
    // Covers the toggles wherever they sit below the strip, not just those of the group found
    // above.
    auto* toggles = reinterpret_cast<kavrin::ArrayOf<ToggleBase*>*>(GameObject_GetComponentsInChildrenOf(strip, App_ToggleBase, false));
    for (uint32_t i = 0; toggles != nullptr && i < toggles->length; ++i)
    {
        UI::Selectable_set_interactable(&(*toggles)[i]->base, enabled);
        ListView_TintChildGraphics(enabled, &(*toggles)[i]->base);
    }
}

void ListView_TintChildGraphics(bool enabled, UI::Selectable* selectable)
{
    // The tint copies the colours of the colour-tint transition; with any other transition those
    // colours are not in use.
    if (selectable->m_Transition != UI::SelectableTransition::ColorTint)
        return;
    const UI::ColorBlock colors = selectable->m_Colors;
    // White multiplies to no change, which restores the graphics' own colours. When disabled, each
    // channel is scaled: a disabled alpha of 0.5 with a multiplier of 1.5 gives 0.75.
    const Color tint = enabled ? Color{1.0f, 1.0f, 1.0f, 1.0f}
                               : Color{colors.m_DisabledColor.r * colors.m_ColorMultiplier, colors.m_DisabledColor.g * colors.m_ColorMultiplier,
                                       colors.m_DisabledColor.b * colors.m_ColorMultiplier, colors.m_DisabledColor.a * colors.m_ColorMultiplier};
    auto* graphics = reinterpret_cast<kavrin::ArrayOf<UI::Graphic*>*>(
        GameObject_GetComponentsInChildrenOf(ListViewObjectOf(selectable), ZolvaEngine_UI_Graphic, false));
    for (uint32_t i = 0; graphics != nullptr && i < graphics->length; ++i)
        if ((*graphics)[i] != selectable->m_TargetGraphic)
            ListViewSetGraphicColorFade((*graphics)[i], tint, colors.m_FadeDuration);
}

bool ListView_RestoreChapterSelection(ListView* self, bool flag)
{
    // A one-time step: closing a search sets the pending flag, and the first call with a true flag
    // uses it up. Until then the flag also keeps ListView_Search from starting a new search.
    if (!self->chapterSelectionPending || !flag)
        return false;
    self->chapterSelectionPending = false;
    // Switching the strip off put out all its toggles, so the chapter has to be lit again,
    // silently so that the list does not jump.
    ToggleBase_SetIsOnSilently(ListView_GetChapterToggle(self, self->currentChapter), true);
    return true;
}

bool ListView_RestoreChapterSelectionHandler(ListView* self, bool flag) { return ListView_RestoreChapterSelection(self, flag); }

// ---- modes and the bar ----

void ListView_ShowMode(ListView* self, bool interactive, bool checkCurrent, NullableInt requested, bool immediate)
{
    // The check also restores the chapter light after a search and may hide the overlay, so it has
    // to run even when a refill is certain to follow.
    if (ListView_IsModeAlreadyShown(self, interactive, checkCurrent, !immediate, requested))
        return;
    if (requested.hasValue)
    {
        if (immediate)
        {
            ListView_Fill(self, requested);
            ListView_ScrollToCurrentSection(self);
        }
        else
            ListViewShowFor(self, ListView_FillAfterFrame(self, requested, ListViewCallback(self, "ScrollToCurrentSection")));
        return;
    }
    // The path of searches: the mode stays as it is, the rows are filled from whatever the items
    // now are, and the edit bar goes away.
    ListView_Fill(self, kListViewNoMode);
    if (ListViewAlive(self->barToggle))
        GameObject_SetActive(ListViewObjectOf(self->barToggle), false);
    ListView_ShowBar(self, false);
}

bool ListView_IsModeAlreadyShown(ListView* self, bool interactive, bool checkCurrent, bool hideOverlay, NullableInt requested)
{
    const bool restored = ListView_RestoreChapterSelection(self, interactive);
    // Three cases meet here. A toggle going off answers true, so nothing is refilled. A light just
    // restored after a search answers false, which forces a refill to replace the results. A call
    // that does not check the current mode answers false as well.
    if (restored || !interactive || !checkCurrent)
        return !interactive && !restored;
    if (self->mode != (requested.hasValue ? requested.value : 0))
        return false;
    // Mode 0 without a requested mode also ends here with false, so an unspecified request is
    // never taken as already shown.
    if (!requested.hasValue)
        return false;
    if (hideOverlay && s_ListViewHooks.overlayHideFor != nullptr)
        s_ListViewHooks.overlayHideFor();
    return true;
}

void ListView_ShowFullList(ListView* self) { ListView_ShowMode(self, true, true, ListViewMode(0), true); }

void ListView_OnMode0Toggled(ListView* self, bool on)
{
    if (on)
    {
        if (TopicNavigator_get_IsBusy())
            ListViewSelectByName(false);
        // Tested before ShowMode, while the field still holds the old mode; afterwards the change
        // could no longer be seen.
        if (self->mode != 0)
            ListViewPageIndicatorRefresh();
    }
    // Also called when the toggle goes off; the check inside then returns at once without touching
    // the rows.
    ListView_ShowMode(self, on, true, ListViewMode(0), false);
}

void ListView_OnMode1Toggled(ListView* self, bool on)
{
    if (on && TopicNavigator_get_IsBusy())
        ListViewSelectByName(false);
    ListView_ShowMode(self, on, true, ListViewMode(1), false);
}

void ListView_OnMode2Toggled(ListView* self, bool on)
{
    if (on)
    {
        ListView_SetChapterStripEnabled(self, false);
        ListViewPageIndicatorRefresh();
    }
    else
    {
        // Edit mode belongs to this mode's bar. It is ended with the setter that notifies, so that
        // the toggle's listeners follow.
        if (ListRowView_get_editMode() && ListViewAlive(self->barToggle))
            ToggleBase_SetIsOn(&self->barToggle->base, false);
        ListView_SetChapterStripEnabled(self, true);
        ToggleBase_SetIsOnSilently(ListView_GetChapterToggle(self, self->currentChapter), true);
    }
    // Switching off ends here, after the strip has been given back; only switching on goes
    // further.
    if (ListView_IsModeAlreadyShown(self, on, true, true, ListViewMode(2)))
        return;
    Events::EventCallback* done = ListViewCallback(self, "ShowMode2Now");
    kavrin::IEnumerator* rows = s_ListViewHooks.downloadRows != nullptr ? s_ListViewHooks.downloadRows(done) : nullptr;
    // The routine was given the callback that fills the list, so the fill is left to it. Without a
    // routine the list is filled right away.
    if (rows != nullptr)
        ListViewShowFor(self, rows);
    else
        ListView_ShowMode2Now(self);
}

void ListView_ShowMode2Now(ListView* self)
{
    ListView_Fill(self, ListViewMode(2));
    // On a very narrow screen the rows are shown but the edit toggle and its bar are left as they
    // are.
    if (ScreenWatcher_IsVeryNarrow(-1.0f))
        return;
    if (ListViewAlive(self->barToggle))
        GameObject_SetActive(ListViewObjectOf(self->barToggle), true);
    ListView_ShowBar(self, true);
}

void ListView_ShowBar(ListView* self, bool show)
{
    Transform* parentTransform = Transform_get_parent(ListViewTransform(self));
    RectTransform* parent = ListViewRequireRect(parentTransform);
    const Vector3 world = Transform_get_position(parentTransform);
    ListViewLog(std::string(kListViewBarLogLabel) + ScriptText(Object_get_name(reinterpret_cast<Object*>(parent))) + kListViewBarLogSeparator + "(" +
                std::to_string(world.x) + ", " + std::to_string(world.y) + ", " + std::to_string(world.z) + ")");
    const Vector2 p = RectTransform_get_anchoredPosition(parent);
    // Worked out from the stored full height and not from the present one, so repeated calls do
    // not add up. With a full height of 600 and a bar of 60, showing gives 540 at y = -60, and
    // hiding gives 600 at 0.
    const float height = show ? self->parentHeight - self->barHeight : self->parentHeight;
    RectTransform_set_anchoredPosition(parent, {p.x, show ? -self->barHeight : 0.0f});
    const Vector2 size = RectTransform_get_sizeDelta(parent);
    RectTransform_set_sizeDelta(parent, {size.x, height});
    const Vector3 after = Transform_get_position(parentTransform);
    ListViewLog(std::string(kListViewBarLogLabel) + "(" + std::to_string(after.x) + ", " + std::to_string(after.y) + ", " + std::to_string(after.z) + ")");
}

void ListView_SetEditMode(ListView* self, bool on)
{
    // The flag is shared by all rows, not kept per list, so it is set before the refresh below.
    ListRowView_set_editMode(on);
    if (ListViewAlive(self->barToggle))
    {
        auto* label = reinterpret_cast<UI::Text*>(GameObject_GetComponentInChildrenOf(ListViewObjectOf(self->barToggle), ZolvaEngine_UI_Text, false));
        if (ListViewAlive(label))
            UI::Text_Virtual_set_text(label, Localizer_Translate(ListViewText(on ? kListViewEditOnLabel : kListViewEditOffLabel)));
    }
    ListView_Refresh(self);
}

void ListView_ReshowActiveMode(ListView* self)
{
    ListViewLog(kListViewReshowLine);
    ListViewLog(kListViewReshowModePrefix + std::to_string(self->mode));
    // No real mode matches this value, so the mode toggle's handler cannot find its mode already
    // shown and has to refill the list. The log line above still shows the mode being left.
    self->mode = kListViewTransientMode;
    if (ListViewAlive(self->searchField))
        UI::InputField_set_text(self->searchField, ListViewText(""));
    if (ListViewAlive(self->activeModeToggle))
        ToggleBase_SetIsOn(&self->activeModeToggle->base, true);
    ListView_UpdateSearchControls(self);
    ListView_ShowNoResults(self, false);
}

void ListView_OnReshowRequested(ListView* self, bool on)
{
    if (on)
        ListView_ReshowActiveMode(self);
}

void ListView_ResetActiveModeToggle(ListView* self) { self->activeModeToggle = self->defaultModeToggle; }

void ListView_OnModeToggleChanged(ListView* self, bool on)
{
    // Changing between two toggles reports both, one off and one on; only the one that comes on is
    // handled, so each change is logged once.
    if (!on)
        return;
    self->activeModeToggle = ListViewFirstOn(self->modeToggles);
    if (self->activeModeToggle == nullptr)
        return;
    String* name = Object_get_name(reinterpret_cast<Object*>(ListViewObjectOf(self->activeModeToggle)));
    // Toggle names and screen names are paired by position, so the two tables must keep the same
    // order. A name outside the table logs no screen, but the event below is still sent.
    for (int i = 0; i < 4; ++i)
        if (ListViewSame(name, kListViewModeToggleNames[i]))
        {
            AnalyticsEvents_LogScreen(ListViewText(kListViewScreenNames[i]));
            break;
        }
    AnalyticsEvents_LogEvent(ListViewText(kListViewCategory), ListViewText(kListViewModeAction), name, -1);
}

void ListView_OnCompactRowsToggled(ListView* self, bool on)
{
    ListStyle* style = ListStyle_get_Value();
    if (style == nullptr)
        kavrin_raise_null_reference();
    style->rowHeight = on ? kListStyleCompactRowHeight : kListStyleRowHeight;
    // Rows in place were laid out with the old height, so the list is rebuilt after the shared
    // style changes.
    ListView_Reload(self);
}

// ---- search ----

void ListView_SetSearchActive(ListView* self, bool active, bool runSearch)
{
    // Makes repeated calls harmless and ends a circle: with runSearch set this method calls
    // ListView_Search, which calls back here and must find the state already reached.
    if (active == self->searching)
        return;
    // Set before anything is shown, because from here on the items are the search results.
    self->searching = active;
    ListView_SetChapterStripEnabled(self, !active);
    if (active)
    {
        if (TopicNavigator_get_IsBusy())
            ListViewSelectByName(false);
        if (ListViewAlive(self->searchPanel))
            GameObject_SetActive(self->searchPanel, true);
        // ListView_Search passes false and brings its own results. Filling here shows the results
        // held so far until those arrive.
        if (!runSearch)
            ListView_ShowMode(self, true, false, kListViewNoMode, false);
        else if (ListViewAlive(self->searchField))
        {
            static kavrin::Method* activate = kavrin_class_get_method_from_name(ZolvaEngine_UI_InputField, "ActivateInputField", 0);
            if (activate != nullptr)
                kavrin::CallVirtual<void>(activate, self->searchField);
            ListView_Search(self, UI::InputField_get_text(self->searchField));
        }
        return;
    }
    if (ListViewAlive(self->searchPanel))
        GameObject_SetActive(self->searchPanel, false);
    ListViewClearLastQuery();
    self->searching = false;
    // Must be set before the field's text changes below: should that change lead to
    // ListView_Search, the flag keeps it from opening the search again.
    self->chapterSelectionPending = true;
    if (ListViewAlive(self->searchField))
        UI::InputField_set_text(self->searchField, ListViewText(""));
    // The results may be the catalogue's own mode-0 list: that one is never emptied.
    if (self->searchResults != TopicCatalog_GetList(0))
        kavrin::list_detail::Clear(self->searchResults);
}

void ListView_SetSearchActiveOne(ListView* self, bool active) { ListView_SetSearchActive(self, active, true); }

void ListView_Search(ListView* self, String* text)
{
    // Right after a search is closed, only the "no results" note is updated; a new search has to
    // wait until a mode has been shown and the chapter light restored.
    if (!self->chapterSelectionPending)
    {
        if (ListViewAlive(self->searchButton))
            ToggleBase_SetIsOnSilently(&self->searchButton->base, true);
        // Opens the search first if it is not open. Results are then shown by a second fill, after
        // the lookup.
        ListView_SetSearchActive(self, true, false);
        CatalogItemList* found = ListViewLoadTopicTerms(text);
        // The old list is replaced and not emptied, as it may belong to the catalogue. A fresh
        // list for null keeps the count and the item list usable.
        self->searchResults = found != nullptr ? found : reinterpret_cast<CatalogItemList*>(kavrin_object_new(List_UIObject));
        // checkCurrent is false because the mode does not change between searches; a check would
        // not see that the results did.
        ListView_ShowMode(self, true, false, kListViewNoMode, false);
    }
    ListView_ShowNoResults(self, TopicCatalog_Count(self->searchResults) == 0);
}

void ListView_OnSearchTextChanged(ListView* self, String* text)
{
    // Null or empty text returns before the page indicator or the search is touched.
    if (text == nullptr || kavrin_string_length(text) == 0)
        return;
    ListViewPageIndicatorRefresh();
    if (ListViewAlive(self->searchButton) && !ToggleBase_get_isOn(&self->searchButton->base))
        ListView_Search(self, text);
}

void ListView_UpdateSearchControls(ListView* self)
{
    ToggleOverride* t = ListViewFirstOn(self->modeToggles);
    String* name = t != nullptr ? Object_get_name(reinterpret_cast<Object*>(ListViewObjectOf(t))) : nullptr;
    // Searching is possible with no mode toggle on, or with one of two named toggles on. The names
    // are those of the toggle objects, so renaming an object changes this.
    const bool available = t == nullptr || ListViewSame(name, kListViewModeToggleNames[1]) || ListViewSame(name, kListViewSearchableName);
    if (ListViewAlive(self->searchField))
    {
        UI::Selectable_set_interactable(reinterpret_cast<UI::Selectable*>(self->searchField), available);
        if (ListViewAlive(self->searchField->m_Placeholder))
            UI::Graphic_Virtual_set_color(self->searchField->m_Placeholder, available ? kListViewSearchOnColor : kListViewSearchOffColor);
    }
    if (ListViewAlive(self->searchButton))
        UI::Selectable_set_interactable(&self->searchButton->base.base, available);
    // Only hides the note where searching is impossible; when it is possible, the note stays as
    // the last search left it.
    if (!available && ListViewAlive(self->noResults))
        GameObject_SetActive(self->noResults, false);
}

void ListView_ShowNoResults(ListView* self, bool show)
{
    if (ListViewAlive(self->noResults))
        GameObject_SetActive(self->noResults, show);
}

// ---- text fit, resizing, language ----

void ListView_FitRowText(ListRowView* row)
{
    if (!ListViewAlive(row))
        return;
    const bool landscape = s_ListViewHooks.isLandscapeLayout != nullptr && s_ListViewHooks.isLandscapeLayout();
    UI::Text* label = ListRowView_get_Label(row);
    if (!ListViewAlive(label))
        return;
    static kavrin::Method* setBestFit = kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "set_resizeTextForBestFit", 1);
    static kavrin::Method* setMaxSize = kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "set_resizeTextMaxSize", 1);
    // Written only when the value differs, so a label that already fits is not rebuilt for
    // nothing.
    if (label->m_FontData->m_BestFit != landscape)
        kavrin::CallVirtual<void>(setBestFit, label, landscape);
    // The longer side is the same in both orientations. A tablet of 1024 by 768 is below 1200 and
    // gets the smaller maximum size; one of 1280 by 800 keeps its own.
    const int32_t longer = std::max(ListViewScreenWidth(), ListViewScreenHeight());
    if (label->m_FontData->m_BestFit && DeviceModel_get_IsTablet() && longer < 1200)
        kavrin::CallVirtual<void>(setMaxSize, label, int32_t(ListViewSame(Localizer_GetCurrentLanguage(), kListViewSmallFitLanguage) ? 14 : 18));
}

void ListView_ApplyRowTextFit(ListView* self)
{
    Transform* own = ListViewTransform(self);
    for (int32_t i = 0; i < Transform_get_childCount(own); ++i)
        ListView_FitRowText(ListViewRowOf(Transform_GetChild(own, i)));
    if (!ListViewAlive(self->entryRowPool))
        return;
    GameObject* pool = Component_get_gameObject(&self->entryRowPool->base);
    // Entry rows waiting in the pool need the same fit, or they would bring the old one back when
    // reused. The pool is switched on for the change and is always left switched off.
    GameObject_SetActive(pool, true);
    for (int32_t i = 0; i < Transform_get_childCount(self->entryRowPool); ++i)
        ListView_FitRowText(ListViewRowOf(Transform_GetChild(self->entryRowPool, i)));
    GameObject_SetActive(pool, false);
}

void ListView_OnScreenResized(ListView* self, float value)
{
    bool compact = false;
    const bool active = GameObject_get_activeInHierarchy(ListViewObjectOf(self));
    // A routine cannot be started on an inactive object, so a hidden list does not rebuild here. A
    // negative value skips the rebuild too.
    if (value >= 0.0f && active)
        MonoBehaviour_StartCoroutine(reinterpret_cast<MonoBehaviour*>(self), ListView_ReloadAtEndOfFrame(self));
    // The hook fills in the compact flag and is asked in every mode, since it stands before the
    // mode test; only mode 2 has a bar to adapt.
    if (s_ListViewHooks.needsCompactLayout != nullptr && s_ListViewHooks.needsCompactLayout(compact, value) && self->mode == 2)
    {
        // Ended before the toggle may be hidden, since the user could then no longer leave edit
        // mode with it.
        if (ListRowView_get_editMode() && ListViewAlive(self->barToggle))
            ToggleBase_SetIsOn(&self->barToggle->base, false);
        if (ListViewAlive(self->barToggle))
            GameObject_SetActive(ListViewObjectOf(self->barToggle), !compact);
        ListView_ShowBar(self, !compact);
    }
    if (active)
        ListView_ApplyRowTextFit(self);
}

// Each chapter toggle of the strip shows its chapter's section range and name.
// Whether the strip's content is an index column that builds its toggles when it starts.
static bool ListViewStripBuiltAtStart(ListView* self)
{
    return ListViewAlive(self->chapterStrip->m_Content) &&
           ListViewAlive(GameObject_GetComponentOf(ListViewObjectOf(self->chapterStrip->m_Content), App_TopicIndexList));
}

static void ListViewHookChapterTogglesOnly(ListView* self)
{
    if (!ListViewAlive(self->chapterStrip) || !ListViewAlive(self->chapterStrip->m_Content))
        return;
    Transform* content = ListViewStripContent(self);
    // Starts where the last call stopped, so this can run from Awake, Start and a frame later
    // without adding a second listener. If Awake finds no toggles and a later call finds 12, that
    // call hooks 0 to 11 and the next one begins at 12.
    for (int32_t i = self->hookedChapters; i < Transform_get_childCount(content); ++i)
    {
        // Each toggle gets its own handler object, because the event only reports on or off and
        // not which chapter was meant.
        auto* handler = reinterpret_cast<ListViewChapterToggleHandler*>(kavrin_object_new(App_ListView_ChapterToggleHandler));
        handler->list = self;
        handler->chapter = i;
        static kavrin::Method* method = kavrin_class_get_method_from_name(App_ListView_ChapterToggleHandler, "OnValueChanged", 1);
        auto* callback = reinterpret_cast<Events::EventCallback1<bool>*>(kavrin_delegate_new(Events::EventCallbackClass<bool>(), &handler->header, method));
        Events::ZolvaEvent1_AddListener<bool>(&ListView_GetChapterToggle(self, i)->onValueChanged->base, callback);
        self->hookedChapters = i + 1;
    }
}

static void ListViewLabelChapterToggles(ListView* self)
{
    const bool strip = ListViewAlive(self->chapterStrip) && ListViewAlive(self->chapterStrip->m_Content);
    Transform* content = strip ? ListViewStripContent(self) : nullptr;
    TopicTable* table = TopicTable_get_Instance();
    for (int32_t i = 0; content != nullptr && i < Transform_get_childCount(content); ++i)
    {
        auto* text = reinterpret_cast<UI::Text*>(
            GameObject_GetComponentInChildrenOf(Component_get_gameObject(&Transform_GetChild(content, i)->base), ZolvaEngine_UI_Text, false));
        if (!ListViewAlive(text))
            continue;
        // Child i is labelled as chapter i, the same pairing the handlers use. The range label and
        // the name are joined without a separator, so any space has to come from the label.
        String* name = TopicCatalog_GetItemName(TopicCatalog_GetChapter(i));
        UI::Text_Virtual_set_text(text, kavrin_string_new((ScriptText(TopicTable_GetSectionRangeLabel(table, i)) + ScriptText(name)).c_str()));
    }
}

void ListView_OnTextsLoaded(ListView* self)
{
    // A list without a chapter strip still reloads its index and its rows.
    ListViewLabelChapterToggles(self);
    // The index of the new language must be in place before the search below runs again.
    ListViewReleaseGlossary(true);
    if (GameObject_get_activeInHierarchy(ListViewObjectOf(self)))
        ListView_ApplyRowTextFit(self);
    // A running search is repeated with the text in the field, so that its rows come from the new
    // language. Otherwise a rebuild is enough.
    if (!self->searching)
        ListView_Reload(self);
    else if (ListViewAlive(self->searchField))
        ListView_Search(self, UI::InputField_get_text(self->searchField));
}

// ---- lifecycle ----

void ListView_Awake(ListView* self)
{
    ScrollList_Awake(ListViewBase(self));
    // This only allocates the object; its constructor is looked up and run separately below, with
    // the integer argument passed by address.
    self->textGenerator = reinterpret_cast<TextGenerator*>(kavrin_object_new(ZolvaEngine_TextGenerator));
    {
        static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_TextGenerator, ".ctor", 1);
        int32_t capacity = 50;
        void* args[] = {&capacity};
        kavrin_runtime_invoke(ctor, self->textGenerator, args, nullptr);
    }
    ListViewReleaseGlossary(false);
    if (s_ListViewHooks.refreshDownloads != nullptr)
        s_ListViewHooks.refreshDownloads();
    // Hooks the toggles that exist by now; those built later are picked up by Start and by the
    // routine one frame after it.
    ListViewHookChapterTogglesOnly(self);
    {
        static kavrin::Method* const scrolled = kavrin_class_get_method_from_name(App_ListView, "OnListScrolled", 1);
        auto* callback = reinterpret_cast<Events::EventCallback1<Vector2>*>(
            kavrin_delegate_new(Events::EventCallbackClass<Vector2>(), reinterpret_cast<kavrin::Object*>(self), scrolled));
        Events::ZolvaEvent1_AddListener<Vector2>(&self->base.scrollRect->m_OnValueChanged->base, callback);
    }
    // There is one callback for all rows, so the list that woke last is the one refreshed when a
    // row changes.
    ListRowView_SetRowCallback(ListViewCallback(self, "Refresh"));
    ScrollList_Rebuild(ListViewBase(self), true);
    if (RectTransform* parent = ListViewRectOf(Transform_get_parent(ListViewTransform(self))))
        self->parentHeight = RectTransform_get_sizeDelta(parent).y;
    self->barHeight = kListViewBarHeight;
}

void ListView_HookChapterToggles(ListView* self)
{
    ListViewHookChapterTogglesOnly(self);
    ListViewLabelChapterToggles(self);
}

kavrin::IEnumerator* ListView_HookChaptersAfterFrame(ListView* self)
{
    // An index column may build its toggles in its own Start, which can run after this list's; a
    // frame later they are there.
    co_yield nullptr;
    ListView_HookChapterToggles(self);
}

void ListView_Start(ListView* self)
{
    // The strip's labels from the start, not only after the first language change.
    ListView_HookChapterToggles(self);
    ListView_Reload(self);
    self->activeModeToggle = ListViewFirstOn(self->modeToggles);
    if (ListViewAlive(self->chapterStrip) && ListViewAlive(self->chapterStrip->m_Content))
        MonoBehaviour_StartCoroutine(reinterpret_cast<MonoBehaviour*>(self), ListView_HookChaptersAfterFrame(self));
}

void ListView_OnEnable(ListView* self)
{
    // This class's method takes the place of the layout group's, so the group's own body has to be
    // called by hand here and in OnDisable.
    ListViewCallLayoutGroup(self, "OnEnable");
    if (ListViewAlive(self->chapterStrip))
    {
        auto* toggles = reinterpret_cast<kavrin::ArrayOf<ToggleBase*>*>(GameObject_GetComponentsInChildrenOf(ListViewObjectOf(self->chapterStrip), App_ToggleBase, false));
        // A strip the index column fills at start has no toggles yet when the list first wakes.
        if ((toggles == nullptr || toggles->length == 0) && ListViewStripBuiltAtStart(self))
            toggles = nullptr;
        else if (toggles == nullptr || toggles->length == 0)
            kavrin_raise_index_out_of_range();
        // The first toggle stands for all, since they are switched together. Only the disabled
        // tint has to be applied again.
        if (toggles != nullptr && !UI::Selectable_get_interactable(&(*toggles)[0]->base))
            for (uint32_t i = 0; i < toggles->length; ++i)
                ListView_TintChildGraphics(false, &(*toggles)[i]->base);
    }
    // Made once and kept, so that OnDisable removes the same delegate that was added here.
    if (self->textsLoadedHandler == nullptr)
        self->textsLoadedHandler = reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(
            App_LanguageChangedHandler, reinterpret_cast<kavrin::Object*>(self), kavrin_class_get_method_from_name(App_ListView, "OnTextsLoaded", 0)));
    Localizer_add_AfterLanguageChanged(self->textsLoadedHandler, false);
}

void ListView_OnDisable(ListView* self)
{
    ListViewCallLayoutGroup(self, "OnDisable");
    // A hidden list hears no language change, which is why each search compares the language for
    // itself.
    if (self->textsLoadedHandler != nullptr)
        Localizer_remove_AfterLanguageChanged(self->textsLoadedHandler);
}

void ListViewChapterToggleHandler_OnValueChanged(ListViewChapterToggleHandler* self, bool on)
{
    // The toggle that goes out reports too; only the one that comes on may move the list.
    if (!on)
        return;
    ListView* list = self->list;
    ToggleBase* toggle = ListView_GetChapterToggle(list, self->chapter);
    auto* label = reinterpret_cast<UI::Text*>(GameObject_GetComponentInChildrenOf(ListViewObjectOf(toggle), ZolvaEngine_UI_Text, false));
    AnalyticsEvents_LogEvent(ListViewText(kListViewCategory), ListViewText(kListViewChapterAction), ListViewAlive(label) ? UI::Text_Virtual_get_text(label) : nullptr, -1);
    // Comes before the navigator is opened, so that a section picked there is jumped to with this
    // chapter already current and held.
    ListView_JumpToChapter(list, self->chapter);
    const bool blocking = s_ListViewHooks.overlayIsBlocking != nullptr && s_ListViewHooks.overlayIsBlocking();
    const bool shown = s_ListViewHooks.overlayIsShown != nullptr && s_ListViewHooks.overlayIsShown();
    // Three outcomes: with no overlay the navigator opens; with a blocking one the topic list
    // scrolls to its top; with one that is shown but not blocking, the jump above is all that
    // happens.
    if (!blocking && !shown)
    {
        if (TopicNavigator* navigator = TopicNavigator_get_Instance(); ListViewAlive(navigator))
        {
            // Another chapter's rows go first: opening over them would stack both chapters.
            if (TopicNavigator_get_IsOpen(navigator))
                TopicNavigator_Close(navigator);
            // The navigator gets ListView_JumpToSection as its answer, so a chosen topic scrolls
            // this list to its section.
            auto* jump = reinterpret_cast<TopicSelectedHandler*>(kavrin_delegate_new(
                App_TopicSelectedHandler, reinterpret_cast<kavrin::Object*>(list), kavrin_class_get_method_from_name(App_ListView, "JumpToSection", 1)));
            TopicNavigator_OpenTopic(navigator, ListViewObjectOf(toggle), self->chapter, jump);
        }
        ListViewSelectByName(true);
    }
    else if (blocking)
    {
        kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(kAppScriptAssembly), "App", "TopicListView");
        // Class, instance getter and instance are each tested, so when one is absent the scroll is
        // simply left out.
        kavrin::Method* instance = klass != nullptr ? kavrin_class_get_method_from_name(klass, "get_Instance", 0) : nullptr;
        kavrin::Object* view = instance != nullptr ? kavrin_runtime_invoke(instance, nullptr, nullptr, nullptr) : nullptr;
        if (view != nullptr)
            kavrin_runtime_invoke(kavrin_class_get_method_from_name(klass, "ScrollToTop", 0), view, nullptr, nullptr);
    }
}

void ListView_ResetForTests() { s_ListViewHooks = {}; }
}

using namespace App;

// The method is registered as OnValueChanged, the text by which ListViewHookChapterTogglesOnly
// finds it; the two must stay the same.
KAVRIN_BEGIN_CLASS(App_ListView_ChapterToggleHandler, ListViewChapterToggleHandler, kAppScriptAssembly, "private sealed class App.ListView/ChapterToggleHandler")
    KAVRIN_FIELD(list, "public")
    KAVRIN_FIELD(chapter, "public")
    KAVRIN_METHOD(ListViewChapterToggleHandler_OnValueChanged, "public OnValueChanged(on)")
KAVRIN_END_CLASS()

namespace
{
// The base's slots that this list fills, under the base's names.
void ListViewOnShiftStarting(ListView*) {}
// Ends the quiet time once the base has applied its shift, so that tracking can begin again even
// if a refill left the flag set.
void ListViewOnShiftApplied(ListView* self) { self->refilling = false; }
void ListViewOnContentChanged(ListView*) {}
// `kind` is the kind of the row being exchanged (the base passes the view's own kind): a heading's
// row goes to the heading pool for an entry's.
RectTransform* ListViewCreateView(ListView* self, bool kind, RectTransform* oldView) { return ListView_ExchangeRow(self, kind, oldView); }
bool ListViewGetItemKind(ListView* self, int32_t index) { return ListView_IsHeaderRow(self, index); }
void ListViewBindItem(ListView* self, IScrollListItem* component, int32_t index, bool duringShift)
{
    (void)duringShift;
    // Always false for the name-only flag: whether a row shows its name alone then depends on the
    // item being a heading.
    ListView_BindRow(self, component, index, false);
}
void ListViewGetItemComponent(ListView* self, int32_t childIndex, RectTransform* view, IScrollListItem*& component)
{
    ListView_PrepareRow(self, childIndex, view, component);
}
// The base's slot leads to the tracking version, which calls the base's own body itself. Calling
// the slot from there instead would go round in a circle.
float ListViewMoveFirstToEnd(ListView* self, RectTransform* view) { return ListView_AddItemAtEnd(self, view); }
float ListViewMoveLastToStart(ListView* self, RectTransform* view) { return ListView_AddItemAtStart(self, view); }
}

// The names in this table are more than labels: delegates above find Refresh, ShowMode2Now,
// JumpToSection, OnListScrolled, OnTextsLoaded and ScrollToCurrentSection by this text and
// parameter count, so a rename has to be made in both places.
KAVRIN_BEGIN_CLASS(App_ListView, ListView, kAppScriptAssembly, "public class App.ListView : App.ScrollList")
    KAVRIN_FIELD(barToggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(headerRowPrefab, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(chapterStrip, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(modeToggles, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(searchButton, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(searchField, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(searchPanel, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(rowMetrics, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(defaultModeToggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(noResults, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(headerRowPool, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(entryRowPool, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(mode, "private")
    KAVRIN_FIELD(searching, "private")
    KAVRIN_FIELD(chapterSelectionPending, "private")
    KAVRIN_FIELD(currentChapter, "private")
    KAVRIN_FIELD(currentSection, "private")
    KAVRIN_FIELD(activeModeToggle, "private")
    KAVRIN_FIELD(parentHeight, "private")
    KAVRIN_FIELD(barHeight, "private")
    KAVRIN_FIELD(searchResults, "private")
    KAVRIN_FIELD(animateRows, "private")
    KAVRIN_FIELD(refilling, "protected")
    KAVRIN_FIELD(textGenerator, "private")
    KAVRIN_FIELD(headerTextSettings, "private")
    KAVRIN_FIELD(textsLoadedHandler, "[System.NonSerialized] private")
    KAVRIN_FIELD(jumpedChapter, "[System.NonSerialized] private")
    KAVRIN_FIELD(atEnd, "[System.NonSerialized] private")
    KAVRIN_FIELD(hookedChapters, "[System.NonSerialized] private")
    KAVRIN_METHOD(ListView_ctor, "public .ctor()")
    KAVRIN_METHOD(ListView_get_ItemCount, "public override get_ItemCount()")
    KAVRIN_METHOD(ListViewGetItemKind, "protected override GetItemKind(dataIndex)")
    KAVRIN_METHOD(ListViewBindItem, "protected override BindItem(component, dataIndex, duringShift)")
    KAVRIN_METHOD(ListViewCreateView, "protected override CreateView(kind, oldView)")
    KAVRIN_METHOD(ListViewGetItemComponent, "protected override GetItemComponent(childIndex, view, out component)")
    KAVRIN_METHOD(ListViewOnShiftStarting, "protected override OnShiftStarting()")
    KAVRIN_METHOD(ListViewOnShiftApplied, "protected override OnShiftApplied()")
    KAVRIN_METHOD(ListViewOnContentChanged, "public override OnContentChanged()")
    KAVRIN_METHOD(ListViewMoveFirstToEnd, "protected override MoveFirstToEnd(view)")
    KAVRIN_METHOD(ListViewMoveLastToStart, "protected override MoveLastToStart(view)")
    KAVRIN_METHOD(ListView_GetLeadingHeight, "protected override GetLeadingHeight()")
    KAVRIN_METHOD(ListView_get_IsFlat, "public get_IsFlat()")
    KAVRIN_METHOD(ListView_get_IsSearching, "public get_IsSearching()")
    KAVRIN_METHOD(ListView_IsHeaderRow, "public IsHeaderRow(index)")
    KAVRIN_METHOD(ListView_AddItemAtEnd, "protected AddItemAtEnd(view)")
    KAVRIN_METHOD(ListView_AddItemAtStart, "protected AddItemAtStart(view)")
    KAVRIN_METHOD(ListView_ExchangeRow, "protected ExchangeRow(oldIsHeaderRow, oldRow)")
    KAVRIN_METHOD(ListView_BindRow, "protected BindRow(view, index, state)")
    KAVRIN_METHOD(ListView_PrepareRow, "protected PrepareRow(position, row, out view)")
    KAVRIN_METHOD(ListView_Reload, "public virtual Reload()")
    KAVRIN_METHOD(ListView_ClearRows, "protected ClearRows()")
    KAVRIN_METHOD(ListView_Refresh, "public virtual Refresh()")
    KAVRIN_METHOD(ListView_JumpTo, "public JumpTo(index, resetPosition)")
    KAVRIN_METHOD(ListView_AccumulateRowHeights, "private AccumulateRowHeights(direction, ref a, ref b)")
    KAVRIN_METHOD(ListView_MeasureRow, "private MeasureRow(index)")
    KAVRIN_METHOD(ListView_JumpToChapter, "public JumpToChapter(index)")
    KAVRIN_METHOD(ListView_JumpToSection, "public JumpToSection(index)")
    KAVRIN_METHOD(ListView_ScrollToCurrentSection, "public ScrollToCurrentSection()")
    KAVRIN_METHOD(ListView_ScrollToRowRoutine, "public ScrollToRowRoutine(row, animate)")
    KAVRIN_METHOD(ListView_ReloadAtEndOfFrame, "private ReloadAtEndOfFrame()")
    KAVRIN_METHOD(ListView_HookChaptersAfterFrame, "private HookChaptersAfterFrame()")
    KAVRIN_METHOD(ListView_Fill, "private Fill(requested)")
    KAVRIN_METHOD(ListView_FillAfterFrame, "private FillAfterFrame(requested, callback)")
    KAVRIN_METHOD(ListView_SelectChapterToggle, "private SelectChapterToggle(index)")
    KAVRIN_METHOD(ListView_GetChapterToggle, "private GetChapterToggle(index)")
    KAVRIN_METHOD(ListView_GetChapterToggleRect, "private GetChapterToggleRect(index)")
    KAVRIN_METHOD(ListView_OnSectionReached, "private OnSectionReached(section)")
    KAVRIN_METHOD(ListView_SetChapterStripEnabled, "private SetChapterStripEnabled(enabled)")
    KAVRIN_METHOD(ListView_TintChildGraphics, "private static TintChildGraphics(enabled, selectable)")
    KAVRIN_METHOD(ListView_RestoreChapterSelection, "private RestoreChapterSelection(flag)")
    KAVRIN_METHOD(ListView_RestoreChapterSelectionHandler, "public RestoreChapterSelectionHandler(flag)")
    KAVRIN_METHOD(ListView_ShowMode, "private ShowMode(interactive, checkCurrent, requested, immediate)")
    KAVRIN_METHOD(ListView_IsModeAlreadyShown, "private IsModeAlreadyShown(interactive, checkCurrent, hideOverlay, requested)")
    KAVRIN_METHOD(ListView_ShowFullList, "public ShowFullList()")
    KAVRIN_METHOD(ListView_OnMode0Toggled, "public OnMode0Toggled(on)")
    KAVRIN_METHOD(ListView_OnMode1Toggled, "public OnMode1Toggled(on)")
    KAVRIN_METHOD(ListView_OnMode2Toggled, "public OnMode2Toggled(on)")
    KAVRIN_METHOD(ListView_ShowMode2Now, "public ShowMode2Now()")
    KAVRIN_METHOD(ListView_ShowBar, "private ShowBar(show)")
    KAVRIN_METHOD(ListView_SetEditMode, "public SetEditMode(on)")
    KAVRIN_METHOD(ListView_ReshowActiveMode, "public ReshowActiveMode()")
    KAVRIN_METHOD(ListView_OnReshowRequested, "public OnReshowRequested(on)")
    KAVRIN_METHOD(ListView_ResetActiveModeToggle, "public ResetActiveModeToggle()")
    KAVRIN_METHOD(ListView_OnModeToggleChanged, "public OnModeToggleChanged(on)")
    KAVRIN_METHOD(ListView_OnCompactRowsToggled, "public OnCompactRowsToggled(on)")
    KAVRIN_METHOD(ListView_SetSearchActive, "public SetSearchActive(active, runSearch)")
    KAVRIN_METHOD(ListView_SetSearchActiveOne, "public SetSearchActive(active)")
    KAVRIN_METHOD(ListView_Search, "public Search(text)")
    KAVRIN_METHOD(ListView_OnSearchTextChanged, "public OnSearchTextChanged(text)")
    KAVRIN_METHOD(ListView_UpdateSearchControls, "public UpdateSearchControls()")
    KAVRIN_METHOD(ListView_ShowNoResults, "public ShowNoResults(show)")
    KAVRIN_METHOD(ListView_FitRowText, "public static FitRowText(row)")
    KAVRIN_METHOD(ListView_ApplyRowTextFit, "public ApplyRowTextFit()")
    KAVRIN_METHOD(ListView_OnScreenResized, "public OnScreenResized(value)")
    KAVRIN_METHOD(ListView_OnTextsLoaded, "private OnTextsLoaded()")
    KAVRIN_METHOD(ListView_OnListScrolled, "private OnListScrolled(position)")
    KAVRIN_METHOD(ListView_Awake, "protected override Awake()")
    KAVRIN_METHOD(ListView_Start, "protected override Start()")
    KAVRIN_METHOD(ListView_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(ListView_OnDisable, "protected override OnDisable()")
KAVRIN_END_CLASS()
