// The topic catalogue queries of the navigator, the index list and the topic list screen.

#include "Scripts/App/Catalog/TopicCatalogHooks.h"

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/CoreModule/Debug.h"


namespace App
{
namespace
{
// Answers the topic catalogue queries, either from an installed hook or from the shared TopicTable
// and the catalogue entry classes. The queries read one set of hooks, s_TopicCatalogHooks, which
// starts out empty. Table queries pass through TopicCatalogAsk with their own hook and a small
// lambda that calls the table, while the three item queries test their hook themselves because
// they need an item and no table. A hook replaces just its own query, even where two queries read
// the same table method.
TopicCatalogHooks s_TopicCatalogHooks;

TopicTable* TopicCatalogTable() { return TopicTable_get_Instance(); }

// R is named by the caller, since it cannot be deduced from the arguments. The lambda takes the
// table first and then the same arguments that the hook would get.
template <class R, class F, class D, class... A>
R TopicCatalogAsk(const F& hook, D fromTable, A... args)
{
    if (hook)
        return hook(args...);
    // The table is fetched only here, so a query with its hook set runs without touching the
    // TopicTable instance.
    return fromTable(TopicCatalogTable(), args...);
}

// Views a list of some entry type as a list of plain objects. It is a cast and makes no copy, so a
// change made through the result changes the list that was passed in.
CatalogItemList* TopicCatalogItems(void* list) { return reinterpret_cast<CatalogItemList*>(list); }
}

// Replaces the whole set at once: a hook left empty in the argument goes back to the table, even
// if it was set before.
void TopicCatalog_SetHooks(const TopicCatalogHooks& hooks) { s_TopicCatalogHooks = hooks; }
void TopicCatalog_ResetForTests() { s_TopicCatalogHooks = {}; }

// A top-level topic of the navigator and the index list is a chapter: its sub-topics are the
// chapter's sections, its level the chapter's first section, its title key the chapter's id and its
// numbering label the chapter's section range.
CatalogItemList* TopicCatalog_GetChildTopics(int32_t topicId)
{
    // Reads the same table method as TopicCatalog_GetChapterSections but under the childTopics
    // hook, so a test that fakes one of the two must set the other as well if it needs both.
    return TopicCatalogAsk<CatalogItemList*>(s_TopicCatalogHooks.childTopics, [](TopicTable* t, int32_t c) { return TopicCatalogItems(TopicTable_GetChapterSections(t, c)); }, topicId);
}
int32_t TopicCatalog_GetLevel(int32_t topicId)
{
    return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.level, [](TopicTable* t, int32_t c) { return TopicTable_GetFirstSection(t, c); }, topicId);
}
int32_t TopicCatalog_GetCount()
{
    return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.topicCount, [](TopicTable* t) { return TopicTable_get_ChapterCount(t); });
}
kavrin::String* TopicCatalog_GetTitle(int32_t index)
{
    return TopicCatalogAsk<kavrin::String*>(s_TopicCatalogHooks.title, [](TopicTable* t, int32_t c) { return TopicTable_GetChapterId(t, c); }, index);
}
kavrin::String* TopicCatalog_GetNumberLabel(int32_t index)
{
    return TopicCatalogAsk<kavrin::String*>(s_TopicCatalogHooks.numberLabel, [](TopicTable* t, int32_t c) { return TopicTable_GetSectionRangeLabel(t, c); }, index);
}

// The item queries answer from the catalogue entry classes unless a hook stands in for them.
kavrin::String* TopicCatalog_GetItemName(kavrin::Object* item)
{
    // The hook is asked before the null check, so it must cope with a null item itself.
    if (s_TopicCatalogHooks.itemName)
        return s_TopicCatalogHooks.itemName(item);
    if (item == nullptr)
        kavrin_raise_null_reference();
    // An object that is not a CatalogItem gives a null name and no error; only a null item raises.
    auto* catalogItem = reinterpret_cast<CatalogItem*>(kavrin_object_isinst(item, App_CatalogItem));
    return catalogItem != nullptr ? CatalogItem_CallGetName(catalogItem) : nullptr;
}
kavrin::String* TopicCatalog_GetItemId(kavrin::Object* item)
{
    if (s_TopicCatalogHooks.itemId)
        return s_TopicCatalogHooks.itemId(item);
    if (item == nullptr)
        kavrin_raise_null_reference();
    // Ids belong to ContentEntry, a different class test from the one for names, so an item may
    // have a name here and still give a null id.
    auto* entry = reinterpret_cast<ContentEntry*>(kavrin_object_isinst(item, App_ContentEntry));
    return entry != nullptr ? ContentEntry_get_Id(entry) : nullptr;
}
bool TopicCatalog_IsTopicEntry(kavrin::Object* item)
{
    if (s_TopicCatalogHooks.isTopicEntry)
        return s_TopicCatalogHooks.isTopicEntry(item);
    // Unlike the name and id queries, a null item is an ordinary false here.
    return item != nullptr && kavrin_object_isinst(item, App_TopicEntry) != nullptr;
}

kavrin::String* TopicCatalog_GetChapterKey(int32_t chapter)
{
    return TopicCatalogAsk<kavrin::String*>(s_TopicCatalogHooks.chapterKey, [](TopicTable* t, int32_t c) { return TopicTable_GetChapterKey(t, c); }, chapter);
}
CatalogItemList* TopicCatalog_GetChapterSections(int32_t chapter)
{
    return TopicCatalogAsk<CatalogItemList*>(s_TopicCatalogHooks.chapterSections, [](TopicTable* t, int32_t c) { return TopicCatalogItems(TopicTable_GetChapterSections(t, c)); }, chapter);
}
int32_t TopicCatalog_GetFirstSection(int32_t chapter)
{
    return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.firstSection, [](TopicTable* t, int32_t c) { return TopicTable_GetFirstSection(t, c); }, chapter);
}
kavrin::Object* TopicCatalog_GetChapter(int32_t chapter)
{
    return TopicCatalogAsk<kavrin::Object*>(s_TopicCatalogHooks.chapter, [](TopicTable* t, int32_t c) { return reinterpret_cast<kavrin::Object*>(TopicTable_GetChapter(t, c)); }, chapter);
}
int32_t TopicCatalog_GetSectionRow(int32_t list, int32_t section)
{
    // The list number comes first and the section second; both are int32_t, so swapped arguments
    // would still compile.
    return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.sectionRow, [](TopicTable* t, int32_t l, int32_t s) { return TopicTable_GetSectionRow(t, l, s); }, list, section);
}
CatalogItemList* TopicCatalog_GetList(int32_t list)
{
    return TopicCatalogAsk<CatalogItemList*>(s_TopicCatalogHooks.list, [](TopicTable* t, int32_t l) { return TopicCatalogItems(TopicTable_GetList(t, l)); }, list);
}

// Accepts null so that the result of a list query can be counted without a check of its own.
int32_t TopicCatalog_Count(CatalogItemList* items) { return items != nullptr ? items->_size : 0; }
}
