#pragma once

// App.TopicList and App.TopicIndex: the records of the onboarding topic index document
//
//   <TopicList><TopicIndices><TopicIndex id="welcome" name="topic.welcome" file="Welcome"
//   hidden="false"/>...</TopicIndices></TopicList>
//
// Every simple field is an attribute, the list a wrapper element with one element per topic. The
// constructors hold the defaults an element without an attribute keeps.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"

namespace App
{
// [Serializable] App.TopicIndex: one topic of the index.
struct TopicIndex
{
    kavrin::Object header;
    kavrin::String* id;     // unique within the index
    kavrin::String* name;   // localisation key of the display name
    kavrin::String* file;   // the topic document, below the onboarding resource folder
    bool hidden;            // no menu button, no new-mark
};

// [Serializable] App.TopicList: the document's root.
struct TopicList
{
    kavrin::Object header;
    kavrin::List<TopicIndex*>* TopicIndices;
};

inline constexpr const char kTopicIndexRootElement[] = "TopicList";
inline constexpr const char kTopicIndexWrapperElement[] = "TopicIndices";
inline constexpr const char kTopicIndexEntryElement[] = "TopicIndex";

// id, name and file the empty string, hidden false.
void TopicIndex_ctor(TopicIndex* self);
TopicIndex* TopicIndex_New();
// An empty list of entries.
void TopicList_ctor(TopicList* self);
TopicList* TopicList_New();

// Reads the document in `xml`. A "TopicIndex" counts only inside the wrapper below the root; an
// attribute it lacks keeps the constructor's value. "hidden" is an XML boolean ("true", "1",
// "false", "0", spaces around allowed). Null for a missing text, malformed XML, another root
// element or a "hidden" that is no boolean, each with an error line naming the fault.
TopicList* TopicList_Read(kavrin::String* xml);
}

KAVRIN_DECLARE_CLASS(App_TopicIndex);
KAVRIN_DECLARE_CLASS(App_TopicList);
KAVRIN_DECLARE_CLASS(List_AppTopicIndex);
