#pragma once

// App.TopicScreenHost: shows the topic screen in the main screen. The screen's own code expects a
// view controller that swaps named views; the main screen switches its pages with the screen
// switcher instead, so the host stands in for that swap: it opens a catalogue entry on the topic
// screen (the Topics tab's page first, then the screen's object, the entry's open with input off,
// then TopicScreen.ShowTopic) and takes the screen away again (back to the list). A row of the
// topic list opens its topic through the host while no view controller lives.
//
// The host sits on an object that is always active; the screen's object lies below the Topics
// page and is inactive until a topic opens (its first activation wakes it: the singleton then
// exists).

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

namespace App
{
struct TopicScreen;
struct ScrollTextIndicator;

inline constexpr const char kTopicHostOpenLine[] = "TopicScreenHost: opening the topic ";
inline constexpr const char kTopicHostUnknownLine[] = "TopicScreenHost: the catalogue has no topic ";
inline constexpr const char kTopicHostBackLine[] = "TopicScreenHost: back to the list";
inline constexpr const char kTopicHostNoScreenLine[] = "TopicScreenHost: there is no topic screen to open the topic on";
inline constexpr const char kTopicHostNoListLine[] = "TopicScreenHost: the Topics page did not show; the topic is not opened";
// Frames the host waits for the Topics page to arrive before it gives up.
inline constexpr int32_t kTopicHostPageWaitFrames = 240;

struct TopicScreenHost
{
    ZolvaEngine::MonoBehaviour base;
    TopicScreen* screen;
    // The canvas groups of what the screen covers on its page (the list, the page's line): hidden,
    // and letting touches through, while a topic without a picture shows the 3D view.
    kavrin::Array* coveredGroups;
    // The article's scroll indicator, kept to the article's text: the text last measured, a
    // measure due on the next frame, the scroll position and the track's height last shown.
    ScrollTextIndicator* articleIndicator;
    kavrin::String* measuredArticle;
    bool indicatorPending;
    float indicatorPosition;
    float indicatorTrack;
    bool opening;
};

// The host that woke last and lives (null: none).
TopicScreenHost* TopicScreenHost_get_Instance();
void TopicScreenHost_Awake(TopicScreenHost* self);
void TopicScreenHost_OnDestroy(TopicScreenHost* self);
// Opens the catalogue entry on the topic screen; false (nothing done) for an item that is no topic.
bool TopicScreenHost_OpenEntry(TopicScreenHost* self, CatalogItem* item);
// Opens the topic of that catalogue id (list 0); an unknown id is logged and opens nothing.
void TopicScreenHost_OpenTopic(TopicScreenHost* self, kavrin::String* id);
// The topic of that id in list 0, or null.
TopicEntry* TopicScreenHost_FindTopic(kavrin::String* id);
// Back to the list: the screen is left (its labels off, cleared) and its object hidden.
void TopicScreenHost_Close(TopicScreenHost* self);
// Every frame: the slide image draws only while it has a sprite; without one the screen, the
// page below it and the list step aside for the 3D view. The article's indicator follows the
// article's text and its scroll position.
void TopicScreenHost_LateUpdate(TopicScreenHost* self);
// Whether the topic screen is shown now.
bool TopicScreenHost_get_IsOpen(TopicScreenHost* self);
kavrin::IEnumerator* TopicScreenHost_OpenRoutine(TopicScreenHost* self, TopicEntry* entry);
void TopicScreenHost_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicScreenHost);
