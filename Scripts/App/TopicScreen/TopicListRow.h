#pragma once

// App.TopicListRow: one entry row of the checklist screen: its sentence, its check box and one link
// button per catalogue topic the entry names (made by the shared PopupFactory under the row).

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Text.h"

namespace App
{
struct TopicListEntry;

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
void TopicListRow_AddTopicLinks(TopicListRow* self, TopicListEntry* entry);
}

KAVRIN_DECLARE_CLASS(App_TopicListRow);
