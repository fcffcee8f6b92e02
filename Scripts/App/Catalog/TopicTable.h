#pragma once

// App.TopicTable: the catalogue of chapters, sections, topics and scored entries, read once from
// one XML text resource into flat lists by list kind (App.CatalogList): list 0 holds section
// headings and topics, list 1 chapter markers, scored entries and the placeholders that fill the
// last screen; further kinds stay empty. Position vectors record where each chapter and section
// begins in every list. Titles follow the interface language; two one-time migrations move
// preferences of an older key scheme.

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Catalog/CatalogRecord.h"
#include "Scripts/App/Base/GenericObject.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace App
{
// App.CatalogList.
enum class CatalogList : int32_t
{
    Topics = 0,
    Scored = 1,
    Saved = 2,
};
inline constexpr int32_t kCatalogListCount = 3;

// The catalogue's resource and its element and attribute names; titles are in the attribute
// kTopicTableTitlePrefix + language code.
inline constexpr const char kTopicTableResource[] = "Catalog/catalog";
inline constexpr const char kTopicTableChapterElement[] = "chapter";
inline constexpr const char kTopicTableSectionElement[] = "section";
inline constexpr const char kTopicTableTopicElement[] = "topic";
inline constexpr const char kTopicTableScoredElement[] = "quiz";
inline constexpr const char kTopicTableIdAttribute[] = "id";
inline constexpr const char kTopicTableTypeAttribute[] = "type";
inline constexpr const char kTopicTableFileAttribute[] = "file";
inline constexpr const char kTopicTableScoreAttribute[] = "score";
inline constexpr const char kTopicTableFigureAttribute[] = "figures";
inline constexpr const char kTopicTableTitlePrefix[] = "title_";
// Type values and the kind classes they make, in the order they are tested.
inline constexpr const char* kTopicTableTopicTypes[6] = {"movie", "image", "figure", "sceneview", "parts", "scene"};
inline constexpr const char* kTopicTableTopicKinds[6] = {"MovieTopic", "ImageTopic", "FigureTopic", "SceneViewTopic", "PartSelectionTopic", "SceneTopic"};
inline constexpr int32_t kTopicTableFigureKind = 2;
inline constexpr const char* kTopicTableScoredTypes[2] = {"choice", "tap"};
inline constexpr const char* kTopicTableScoredKinds[2] = {"ChoiceQuiz", "TapQuiz"};
// A section's heading is its id, this separator and its title.
inline constexpr const char kTopicTableSectionSeparator[] = " ";
// GetSectionRangeLabel: first + separator + last + suffix.
inline constexpr const char kTopicTableRangeSeparator[] = "-";
inline constexpr const char kTopicTableRangeSuffix[] = ":";
// The per-topic progress string of a chapter, shared with the analytics of topics opened.
inline constexpr const char* kTopicTableChapterKeyPrefix = kAnalyticsProgressPrefix;
// The migrations: their maps, their marker keys (set to 3 once run), their elements and attributes.
inline constexpr const char kTopicTableCounterMap[] = "Catalog/counterMap";
inline constexpr const char kTopicTableScoreMap[] = "Catalog/scoreMap";
inline constexpr const char kTopicTableCounterMarker[] = "catalog.migrated.counters";
inline constexpr const char kTopicTableScoreMarker[] = "catalog.migrated.scores";
inline constexpr int32_t kTopicTableMigratedValue = 3;
inline constexpr int32_t kTopicTableLetterCount = 26;

struct TopicTable;

// App.TopicTable/CatalogReader: the reading state of one walk over the catalogue.
struct TopicTableCatalogReader
{
    kavrin::Object header;
    TopicSection* chapter;
    int32_t chapterTopicCount;
    bool chapterHasScored;
    TopicSection* section;
    kavrin::String* sectionId;
    int32_t scoredNumber;
    int32_t topicNumber;
    int32_t firstScoredIndex;
    bool firstTopicMarked;
    TopicEntry* topic;
    kavrin::ArrayOf<char16_t>* letters;
    ScoredEntry* scored;
    TopicTable* table;
};

struct TopicTable
{
    GenericObject base;
    kavrin::List<PositionVector*>* chapterPositions;
    kavrin::List<PositionVector*>* sectionPositions;
    kavrin::List<int32_t>* chapterFirstSection;
    kavrin::ArrayOf<kavrin::List<CatalogItem*>*>* lists;
    kavrin::List<kavrin::String*>* chapterIds;
    // Not of the catalogue's data: the reading state the constructor and the title reload use.
    TopicTableCatalogReader* reader;
};

// The one table (the generic plain-object singleton of its class), created on first use.
TopicTable* TopicTable_get_Instance();
void TopicTable_ctor(TopicTable* self);
TopicTable* TopicTable_New();

int32_t TopicTable_get_ChapterCount(TopicTable* self);
int32_t TopicTable_get_SectionCount(TopicTable* self);
int32_t TopicTable_GetChapterStart(TopicTable* self, int32_t list, int32_t chapter);
int32_t TopicTable_GetSectionRow(TopicTable* self, int32_t list, int32_t section);
int32_t TopicTable_GetFirstSection(TopicTable* self, int32_t chapter);
kavrin::List<CatalogItem*>* TopicTable_GetList(TopicTable* self, int32_t list);
TopicSection* TopicTable_GetSection(TopicTable* self, int32_t section);
TopicSection* TopicTable_GetChapter(TopicTable* self, int32_t chapter);
kavrin::List<TopicSection*>* TopicTable_GetChapterSections(TopicTable* self, int32_t chapter);
int32_t TopicTable_GetChapterOfItem(TopicTable* self, CatalogEntry* entry);
// The entry's place among its chapter's topics (what the analytics of topics opened count).
int32_t TopicTable_GetTopicPosition(TopicTable* self, CatalogEntry* entry);
kavrin::String* TopicTable_GetSectionRangeLabel(TopicTable* self, int32_t chapter);
kavrin::String* TopicTable_GetChapterId(TopicTable* self, int32_t chapter);
int32_t TopicTable_IndexOfChapter(TopicTable* self, kavrin::String* id);
kavrin::String* TopicTable_GetChapterKey(TopicTable* self, int32_t chapter);
// FindInList<T>: `klass` is T's class.
ContentEntry* TopicTable_FindInList(TopicTable* self, int32_t list, kavrin::String* id, kavrin::Class* klass);
void TopicTable_PadScoredList(TopicTable* self, float rowHeight);
bool TopicTable_IsScored(CatalogItem* entry);
kavrin::String* TopicTable_ScoredName(CatalogItem* entry);
ScoredEntry* TopicTable_AsScored(CatalogItem* entry);
kavrin::String* TopicTable_SectionTitle(TopicTableCatalogReader* reader, bcl::XmlReader* xml);

void TopicTable_AddEntry(TopicTable* self, TopicSection* entry, bool isChapter);
void TopicTable_RecordPosition(TopicTable* self, PositionVector* vector, int32_t list);
void TopicTable_ReloadTitles(TopicTable* self);
void TopicTable_MigrateCounters();
void TopicTable_MigrateScores(TopicTable* self);
void TopicTableCatalogReader_OnElementStart(TopicTableCatalogReader* self, bcl::XmlReader* xml);
void TopicTableCatalogReader_OnElementEnd(TopicTableCatalogReader* self, bcl::XmlReader* xml);

// What the table reaches outside the catalogue: the kind classes by name, the placeholder class,
// the collection list's set of chapter entries, the chapter-title list of the panel toggle and the
// topic list's entry keys and saved count. Unset hooks find App.<name> classes and their members
// by name and log once when the build lacks them.
struct TopicTableHooks
{
    kavrin::Class* (*kindClass)(const char* kindName) = nullptr;
    kavrin::Class* (*placeholderClass)() = nullptr;
    void (*addChapterEntry)(ChapterMarker* marker) = nullptr;
    void (*addChapterTitle)(kavrin::String* title) = nullptr;
    kavrin::String* (*entryKey)(kavrin::String* id) = nullptr;
    void (*setSavedCount)(int32_t count) = nullptr;
    ZolvaEngine::Vector2 (*canvasSize)() = nullptr;
};
void TopicTable_SetHooks(const TopicTableHooks& hooks);
// Drops the instance (its language listener too) and the hooks.
void TopicTable_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicTable);
KAVRIN_DECLARE_CLASS(App_TopicTable_CatalogReader);
KAVRIN_DECLARE_CLASS(App_CatalogList);
