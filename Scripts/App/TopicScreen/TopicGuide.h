#pragma once

// App.TopicGuide: the topic screen's guide button. A tap opens (or closes) a panel with the guide
// text's entry for this screen in the current language, read by App.GuideTextReader: each step
// on its own paragraph, its segments' texts joined. The guide text of a language is read once and
// kept under the language's code; a language change while the panel shows rewrites it.

#include "Scripts/App/Catalog/GuideTextReader.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Text.h"

namespace App
{
// The guide text of language "xx" is the resource kGuideTextPathPrefix + kTopicGuideTextPrefix + "xx".
inline constexpr const char kTopicGuideTextPrefix[] = "topics_";
inline constexpr const char kTopicGuideDefaultEntry[] = "topic_screen";
inline constexpr const char kTopicGuideShowLine[] = "TopicGuide: showing ";
inline constexpr const char kTopicGuideClosedLine[] = "TopicGuide: closed";
inline constexpr const char kTopicGuideMissingLine[] = "TopicGuide: the guide text has no entry ";

struct TopicGuide
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::GameObject* panel;
    ZolvaEngine::UI::Text* text;
    kavrin::String* entryName;       // unset: kTopicGuideDefaultEntry
    GuideTextReader* reader;
    kavrin::String* shownLanguage;   // the language of the text shown, null while closed
};

void TopicGuide_Toggle(TopicGuide* self);
// Fills the panel from the guide text of the current language and shows it; false (and an error
// line, the panel closed) when the entry is missing.
bool TopicGuide_Show(TopicGuide* self);
void TopicGuide_Hide(TopicGuide* self);
bool TopicGuide_get_IsShown(TopicGuide* self);
void TopicGuide_LateUpdate(TopicGuide* self);
}

KAVRIN_DECLARE_CLASS(App_TopicGuide);
