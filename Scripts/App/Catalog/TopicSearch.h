#pragma once

// App.TopicSearch: the answer to a query typed into the topic list's search field. The query is
// normalised and its words looked up in a word index that ships per language (an XML text
// resource, sorted by word): a single word, and the last word of a phrase, match by prefix (search
// as you type); the other words of a phrase must be whole index words at consecutive positions. A
// flag on the index's root switches to substring matching. The answer is the matching topics of
// the topic table in table order, each section's first hit preceded by its heading.

#include "Scripts/App/Base/GenericObject.h"
#include "Scripts/App/Catalog/TextRecord.h"
#include "Scripts/App/Catalog/TopicTable.h"

#include "Platform/Kavrin/KavrinHashSet.h"

namespace App
{
// The index of language L is the text resource kTopicSearchPathPrefix + L.
inline constexpr const char kTopicSearchPathPrefix[] = "Search/words_";
inline constexpr const char kTopicSearchRootElement[] = "index";
inline constexpr const char kTopicSearchWordElement[] = "w";
inline constexpr const char kTopicSearchItemElement[] = "t";
inline constexpr const char kTopicSearchModeAttribute[] = "substring";
inline constexpr const char kTopicSearchNameAttribute[] = "n";
inline constexpr const char kTopicSearchPositionsAttribute[] = "p";
// Removed from every query; removed from words before their stripped comparison.
inline constexpr const char kTopicSearchRemovePattern[] = "[.,;:!?\"()\\[\\]{}<>*+/\\\\]";
inline constexpr const char kTopicSearchStripPattern[] = "['\u2019-]";
// The language whose empty query answers nothing (its list is not shown in full).
inline constexpr const char kTopicSearchNoFullListLanguage[] = "ja";

struct TopicSearch
{
    GenericObject base;
    kavrin::List<SearchWord*>* Words;
    bool SubstringMode;
    kavrin::String* LastQuery;
};

// The one search, created on first use (the generic plain-object singleton of its class).
TopicSearch* TopicSearch_get_Instance();
void TopicSearch_ctor(TopicSearch* self);
void TopicSearch_Load(TopicSearch* self, bool reload);
void TopicSearch_LoadFile(TopicSearch* self, kavrin::String* path);
kavrin::String* TopicSearch_Normalise(kavrin::String* text);
// The rows to show, the topic table's list 0 itself for an empty query, or null for none.
kavrin::List<CatalogItem*>* TopicSearch_Search(TopicSearch* self, kavrin::String* query);
kavrin::HashSet<kavrin::String*>* TopicSearch_FindTopics(TopicSearch* self, kavrin::String* normalisedQuery);
int32_t TopicSearch_IndexOf(TopicSearch* self, kavrin::String* word);
// (start, end) of the words matching `word` by prefix, or (-1, -1); `strippedOnly` receives the
// words of the range that match only once stripped.
void TopicSearch_FindPrefixRange(TopicSearch* self, kavrin::String* word, kavrin::List<kavrin::String*>* strippedOnly, int32_t& start, int32_t& end);
kavrin::String* TopicSearch_Strip(kavrin::String* text);
void TopicSearch_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicSearch);
