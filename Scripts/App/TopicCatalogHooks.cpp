// The topic catalogue queries of the navigator, the index list and the topic list screen.

#include "Scripts/App/TopicCatalogHooks.h"

#include "Scripts/App/CatalogEntry.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <set>
#include <string>

namespace App
{
namespace
{
// Answers catalogue queries by forwarding them to a replaceable table of hooks held for the whole
// file. Queries sent through TopicCatalogAsk return a fixed fallback when their hook is unset, and
// log that once for each query name. The three item queries instead fall back to type checks on
// the object they are given. The table has to be installed with TopicCatalog_SetHooks before the
// forwarded queries can return real data.
TopicCatalogHooks s_TopicCatalogHooks;
// Names already reported. TopicCatalog_SetHooks leaves this set alone, so a query reported once
// stays silent even if its hook is later unset again; only TopicCatalog_ResetForTests clears it.
std::set<std::string> s_TopicCatalogReported;

void TopicCatalogUnlinked(const char* query)
{
    // insert yields false in second when the name is already present, which ends a repeated report
    // here.
    if (!s_TopicCatalogReported.insert(query).second)
        return;
    const std::string line = std::string("The topic catalogue is not linked (") + query + ").";
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, line.c_str(), nullptr);
}

// Callers spell out R because a nullptr fallback would otherwise deduce std::nullptr_t instead of
// the pointer type.
template <class R, class F, class... A>
R TopicCatalogAsk(const F& hook, const char* query, R unlinked, A... args)
{
    if (!hook)
    {
        TopicCatalogUnlinked(query);
        return unlinked;
    }
    return hook(args...);
}
}

// The whole table is replaced, not merged: a hook left empty in the argument unlinks the one set
// before.
void TopicCatalog_SetHooks(const TopicCatalogHooks& hooks) { s_TopicCatalogHooks = hooks; }

void TopicCatalog_ResetForTests()
{
    s_TopicCatalogHooks = {};
    s_TopicCatalogReported.clear();
}

CatalogItemList* TopicCatalog_GetChildTopics(int32_t topicId)
{
    return TopicCatalogAsk<CatalogItemList*>(s_TopicCatalogHooks.childTopics, "GetChildTopics", nullptr, topicId);
}
int32_t TopicCatalog_GetLevel(int32_t topicId) { return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.level, "GetLevel", 0, topicId); }
int32_t TopicCatalog_GetCount() { return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.topicCount, "Count", 0); }
kavrin::String* TopicCatalog_GetTitle(int32_t index) { return TopicCatalogAsk<kavrin::String*>(s_TopicCatalogHooks.title, "GetTitle", nullptr, index); }
kavrin::String* TopicCatalog_GetNumberLabel(int32_t index)
{
    return TopicCatalogAsk<kavrin::String*>(s_TopicCatalogHooks.numberLabel, "GetNumberLabel", nullptr, index);
}
// The item queries answer from the catalogue entry classes unless a hook stands in for them.
kavrin::String* TopicCatalog_GetItemName(kavrin::Object* item)
{
    if (s_TopicCatalogHooks.itemName)
        return s_TopicCatalogHooks.itemName(item);
    // Null raises only on this built-in path; a hook receives the null item unchanged.
    if (item == nullptr)
        kavrin_raise_null_reference();
    auto* catalogItem = reinterpret_cast<CatalogItem*>(kavrin_object_isinst(item, App_CatalogItem));
    return catalogItem != nullptr ? CatalogItem_CallGetName(catalogItem) : nullptr;
}
kavrin::String* TopicCatalog_GetItemId(kavrin::Object* item)
{
    if (s_TopicCatalogHooks.itemId)
        return s_TopicCatalogHooks.itemId(item);
    if (item == nullptr)
        kavrin_raise_null_reference();
    auto* entry = reinterpret_cast<ContentEntry*>(kavrin_object_isinst(item, App_ContentEntry));
    return entry != nullptr ? ContentEntry_get_Id(entry) : nullptr;
}
bool TopicCatalog_IsTopicEntry(kavrin::Object* item)
{
    if (s_TopicCatalogHooks.isTopicEntry)
        return s_TopicCatalogHooks.isTopicEntry(item);
    // Null is answered with false here, while the name and id queries raise on it.
    return item != nullptr && kavrin_object_isinst(item, App_TopicEntry) != nullptr;
}
kavrin::String* TopicCatalog_GetChapterKey(int32_t chapter)
{
    return TopicCatalogAsk<kavrin::String*>(s_TopicCatalogHooks.chapterKey, "GetChapterKey", nullptr, chapter);
}
CatalogItemList* TopicCatalog_GetChapterSections(int32_t chapter)
{
    return TopicCatalogAsk<CatalogItemList*>(s_TopicCatalogHooks.chapterSections, "GetChapterSections", nullptr, chapter);
}
int32_t TopicCatalog_GetFirstSection(int32_t chapter) { return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.firstSection, "GetFirstSection", 0, chapter); }
kavrin::Object* TopicCatalog_GetChapter(int32_t chapter) { return TopicCatalogAsk<kavrin::Object*>(s_TopicCatalogHooks.chapter, "GetChapter", nullptr, chapter); }
int32_t TopicCatalog_GetSectionRow(int32_t list, int32_t section)
{
    // The fallback is -1, where the other integer queries use 0, so an unlinked catalogue can be
    // told apart from row 0.
    return TopicCatalogAsk<int32_t>(s_TopicCatalogHooks.sectionRow, "GetSectionRow", -1, list, section);
}
CatalogItemList* TopicCatalog_GetList(int32_t list) { return TopicCatalogAsk<CatalogItemList*>(s_TopicCatalogHooks.list, "GetList", nullptr, list); }

// A null list counts as 0, so the null fallback of the list queries can be passed straight in.
int32_t TopicCatalog_Count(CatalogItemList* items) { return items != nullptr ? items->_size : 0; }
}
