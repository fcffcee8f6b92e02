#pragma once

// App.TopicLinks: the inline links after a topic's article. The link table "Catalog/links" names,
// for a topic id, the topics its article leads on to:
//   <links><topic id="heart_picture"><link>heart_chambers</link><link>movie</link></topic></links>
// It is read once into text records (one per topic, the linked ids under key 0), sorted by name and
// searched with a probe record. While the topic screen shows a topic that has links, the article's
// App.InlineLinkText carries one label per linked topic (its catalogue name in the current
// language), flowing after the article's last line; a label's tap opens the linked topic on the
// topic screen (the host stands in for the view controller's swap, as it does for the list's rows).
// A topic or language change rebuilds the labels. The article's block is enabled only while its
// topic has links, so an article without them is laid out by its text alone.

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Catalog/TextRecord.h"
#include "Scripts/App/Layout/TextLayoutProxy.h"
#include "Scripts/App/Widgets/PopupFactory.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
inline constexpr const char kTopicLinksResource[] = "Catalog/links";
inline constexpr int32_t kTopicLinksKey = 0;
inline constexpr const char kTopicLinksTopicLine[] = "TopicLinks: the topic ";

struct TopicLinks
{
    ZolvaEngine::MonoBehaviour base;
    InlineLinkText* article;
    // Holds the link label's prefab; constructing it with the scene registers the factory.
    PopupFactory* factory;
    kavrin::List<TextRecord*>* records;    // sorted by name
    TextRecordComparer* comparer;
    kavrin::Object* shownTopic;
    kavrin::String* shownLanguage;
};

TopicLinks* TopicLinks_get_Instance();
void TopicLinks_Awake(TopicLinks* self);
void TopicLinks_OnDestroy(TopicLinks* self);
// Reads a link table's text into sorted records; a malformed table keeps what was read before the
// fault (logged), a topic given twice keeps its first entry (logged), and a link without a topic
// id or to an id the catalogue does not have is left out (logged).
void TopicLinks_ReadTable(TopicLinks* self, kavrin::String* text);
// The record of a topic id, or null.
TextRecord* TopicLinks_Find(TopicLinks* self, kavrin::String* id);
// The catalogue topics a record links to, in its order.
kavrin::List<CatalogItem*>* TopicLinks_LinkedTopics(TextRecord* record);
// Every frame: the labels follow the topic screen's topic and the language.
void TopicLinks_LateUpdate(TopicLinks* self);
void TopicLinks_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicLinks);
