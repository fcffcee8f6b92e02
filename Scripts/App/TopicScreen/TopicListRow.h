#pragma once

// App.TopicListRow: one entry row of the checklist screen: its sentence, its check box and one link
// button per catalogue topic the entry names (made by the shared PopupFactory under the row). A
// link's button opens its topic on the topic screen; what else a tap does (closing the checklist)
// is the prefab's own listeners, which run first.

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Text.h"

namespace App
{
struct TopicListEntry;
struct TopicEntry;

struct TopicListRow
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::UI::Text* label;
    ToggleBase* checkBox;
};

// The link label: the prefix, the topic's group text, and the separator except after the last.
inline constexpr const char kTopicListRowLinkPrefix[] = "\xE2\x86\x92 ";
inline constexpr const char kTopicListRowLinkSeparator[] = ",";

void TopicListRow_SetText(TopicListRow* self, kavrin::String* text);
// Sets the check box with notification, then adds `listener` to its value-changed event.
void TopicListRow_SetChecked(TopicListRow* self, bool on, ZolvaEngine::Events::EventCallback1<bool>* listener);
// One link per topic of the entry, in order; a topic the catalogue did not find (null) gets none.
// A link with a Button opens its topic when clicked.
void TopicListRow_AddTopicLinks(TopicListRow* self, TopicListEntry* entry);
// What a link's click does with its topic. Unset: the live topic screen host opens it (none: an
// error line).
struct TopicListRowHooks
{
    void (*openTopic)(TopicEntry* topic) = nullptr;
};
void TopicListRow_SetHooks(const TopicListRowHooks& hooks);
// The click of a link: logs the topic's id and opens it.
void TopicListRow_OpenTopic(TopicEntry* topic);
}

KAVRIN_DECLARE_CLASS(App_TopicListRow);
KAVRIN_DECLARE_CLASS(App_TopicListRow_Link);
