#pragma once

// The topic catalogue as the topic navigator, the topic index list and the topic list screen read
// it: each query goes to the catalogue table (App.TopicTable) and its entries unless a hook stands
// in for it (tests link fakes).

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"

#include <cstdint>
#include <functional>

namespace App
{
using CatalogItemList = kavrin::List<kavrin::Object*>;

struct TopicCatalogHooks
{
    // TopicTable.GetChildTopics (topic id): the sub-topic items of a top-level topic.
    std::function<CatalogItemList*(int32_t)> childTopics;
    // TopicTable.GetLevel (topic id): the level index of the topic's first sub-topic.
    std::function<int32_t(int32_t)> level;
    // TopicTable's count of top-level topics, GetTitle (i) and GetNumberLabel (i).
    std::function<int32_t()> topicCount;
    std::function<kavrin::String*(int32_t)> title;
    std::function<kavrin::String*(int32_t)> numberLabel;
    // Stand-ins for CatalogItem.get_Name of an item, ContentEntry.get_Id of an entry and whether an
    // item is a TopicEntry; unset, the catalogue entry classes answer.
    std::function<kavrin::String*(kavrin::Object*)> itemName;
    std::function<kavrin::String*(kavrin::Object*)> itemId;
    std::function<bool(kavrin::Object*)> isTopicEntry;
    // TopicTable.GetChapterKey (c), GetChapterSections (c), GetFirstSection (c), GetChapter (c),
    // GetSectionRow (list, s) and GetList (list).
    std::function<kavrin::String*(int32_t)> chapterKey;
    std::function<CatalogItemList*(int32_t)> chapterSections;
    std::function<int32_t(int32_t)> firstSection;
    std::function<kavrin::Object*(int32_t)> chapter;
    std::function<int32_t(int32_t, int32_t)> sectionRow;
    std::function<CatalogItemList*(int32_t)> list;
};

void TopicCatalog_SetHooks(const TopicCatalogHooks& hooks);
void TopicCatalog_ResetForTests();

// The queries.
CatalogItemList* TopicCatalog_GetChildTopics(int32_t topicId);
int32_t TopicCatalog_GetLevel(int32_t topicId);
int32_t TopicCatalog_GetCount();
kavrin::String* TopicCatalog_GetTitle(int32_t index);
kavrin::String* TopicCatalog_GetNumberLabel(int32_t index);
kavrin::String* TopicCatalog_GetItemName(kavrin::Object* item);
kavrin::String* TopicCatalog_GetItemId(kavrin::Object* item);
bool TopicCatalog_IsTopicEntry(kavrin::Object* item);
kavrin::String* TopicCatalog_GetChapterKey(int32_t chapter);
CatalogItemList* TopicCatalog_GetChapterSections(int32_t chapter);
int32_t TopicCatalog_GetFirstSection(int32_t chapter);
kavrin::Object* TopicCatalog_GetChapter(int32_t chapter);
int32_t TopicCatalog_GetSectionRow(int32_t list, int32_t section);
CatalogItemList* TopicCatalog_GetList(int32_t list);

// The count of a catalogue list; 0 for none.
int32_t TopicCatalog_Count(CatalogItemList* items);
}
