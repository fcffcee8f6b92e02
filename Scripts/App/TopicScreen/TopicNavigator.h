#pragma once

// App.TopicNavigator: the sub-topics of an opened topic as a column of toggle rows under a header
// that repeats the topic's title and picture. Choosing a row tells the opener the sub-topic's
// index; the rows follow language changes and the list scrolls to a given sub-topic.

#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Catalog/TopicCatalogHooks.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/UI/Text.h"

namespace App
{
// App.TopicSelectedHandler: void (int index), the opener's callback.
struct TopicSelectedHandler
{
    kavrin::corlib::Delegate base;
};

struct TopicNavigator;

// App.TopicNavigator/Row: one row's state; its OnValueChanged listens to the row's toggle.
struct TopicNavigatorRow
{
    kavrin::Object header;
    TopicNavigator* navigator;
    int32_t index;                    // level index of the row's sub-topic
    ZolvaEngine::GameObject* row;
    ToggleBase* toggle;
    ZolvaEngine::UI::Text* text;
};

struct TopicNavigator
{
    SingletonBehaviour<TopicNavigator> base;
    bool isOpen;
    int32_t firstIndex;
    float hiddenPositionX;
    ZolvaEngine::Component* header;
    ZolvaEngine::GameObject* rowPrefab;
    float rowHeight;
    float rowGap;
    ZolvaEngine::RectTransform* content;
    ZolvaEngine::Color color;
    LanguageChangedHandler* languageHandler;
    // The opened topic.
    ZolvaEngine::GameObject* source;
    int32_t topicId;
    TopicSelectedHandler* onSelect;
    ZolvaEngine::GameObject* lastRow;
    kavrin::List<TopicNavigatorRow*>* rows;
    // Where the scene placed the navigator: a closed navigator waits at the hidden x, and opening
    // a topic brings it back here (the screen that holds it has nothing else that shows it).
    float shownPositionX;
};

// The analytics texts of a chosen row.
inline constexpr const char kTopicNavigatorCategory[] = "TopicNavigator";
inline constexpr const char kTopicNavigatorAction[] = "SelectSubTopic";

// What the navigator asks of the compact layout: close the side panel on a narrow screen
// (CompactLayout.ClosePanelIfNarrow). Unset: the scene's compact layout (none: nothing).
struct TopicNavigatorHooks
{
    void (*closePanelIfNarrow)() = nullptr;
};
void TopicNavigator_SetHooks(const TopicNavigatorHooks& hooks);

void TopicNavigator_Awake(TopicNavigator* self);
TopicNavigator* TopicNavigator_get_Instance();
// Open and the instance alive (the name the topic index list and its rows use).
bool TopicNavigator_get_IsBusy();
void TopicNavigator_OpenTopic(TopicNavigator* self, ZolvaEngine::GameObject* source, int32_t topicId, TopicSelectedHandler* onSelect);
bool TopicNavigator_GoToPage(TopicNavigator* self, int32_t index);
void TopicNavigator_Close(TopicNavigator* self);
bool TopicNavigator_get_IsOpen(TopicNavigator* self);
void TopicNavigator_set_IsOpen(TopicNavigator* self, bool value);
ZolvaEngine::Color TopicNavigator_get_Color(TopicNavigator* self);
// The after-language-change listener while a topic is shown.
void TopicNavigator_OnLanguageChanged(TopicNavigator* self);
void TopicNavigatorRow_OnValueChanged(TopicNavigatorRow* self, bool on);

void TopicNavigator_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicNavigator);
KAVRIN_DECLARE_CLASS(App_TopicNavigator_Row);
KAVRIN_DECLARE_CLASS(App_TopicSelectedHandler);
