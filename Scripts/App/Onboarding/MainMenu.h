#pragma once

// App.MainMenu: the panel a toggle opens. Its main page lists the guided tour's topics as buttons
// (one per topic that is not hidden), and offers a second page, an about page with the version,
// three web links and a rate-the-app entry. It also keeps, for the whole run, which tour topics are
// new to the user, with an event the badges elsewhere listen to.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Onboarding/OnboardTopic.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace App
{
// A topic button's label and the key it is translated from.
struct MainMenuTranslation
{
    kavrin::Object header;
    kavrin::String* key;
    ZolvaEngine::UI::Text* label;
};

struct MainMenu
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Transform* buttonContainer;
    ZolvaEngine::RectTransform* mainPage;
    ZolvaEngine::GameObject* secondPage;
    ZolvaEngine::GameObject* aboutPage;
    ZolvaEngine::UI::Text* versionLabel;
    ZolvaEngine::GameObject* buttonPrefab;
    kavrin::List<kavrin::String*>* topicIds;
    float rowHeight;
    float extraHeight;
    kavrin::ArrayOf<ZolvaEngine::Color>* rowColours;
    kavrin::List<MainMenuTranslation*>* translations;
    ToggleBase* opener;
};

// What a topic button calls back: the menu and the topic.
struct MainMenuTopicButton
{
    kavrin::Object header;
    MainMenu* menu;
    kavrin::String* id;
};

inline constexpr const char kMainMenuVersionKey[] = "menu.version";
inline constexpr const char kMainMenuVersionSeparator[] = " ";
inline constexpr const char kMainMenuLink1[] = "https://www.example.org/learn-biology";
inline constexpr const char kMainMenuLink2[] = "https://www.example.org/learn-biology/privacy";
inline constexpr const char kMainMenuLink3[] = "https://www.example.org/learn-biology/support";
inline constexpr const char kMainMenuBackLine[] = "MainMenu: back from the about page";
inline constexpr const char kMainMenuOpenCategory[] = "Menu";
inline constexpr const char kMainMenuOpenAction[] = "Open";
inline constexpr const char kMainMenuCategory[] = "Main menu";
inline constexpr const char kMainMenuLink1Action[] = "Website";
inline constexpr const char kMainMenuSecondPageAction[] = "More";
inline constexpr const char kMainMenuLink3Action[] = "Support";
inline constexpr const char kMainMenuRateAction[] = "Rate";
inline constexpr const char kMainMenuAboutAction[] = "About";

// The run's new-marks: null until ResetTopicMarks first runs.
void MainMenu_ResetTopicMarks(kavrin::List<TopicIndex*>* topics);
void MainMenu_MarkTopicNew(kavrin::String* id);
void MainMenu_ClearTopicNew(kavrin::String* id);
int32_t MainMenu_CountNewTopics();
// An id without a mark (or before any marks) raises KeyNotFoundException.
bool MainMenu_IsTopicNew(kavrin::String* id);
kavrin::String* MainMenu_VersionText();
ZolvaEngine::Events::ZolvaEvent* MainMenu_get_NewTopicsChanged();

void MainMenu_Start(MainMenu* self);
void MainMenu_BuildButtons(MainMenu* self, kavrin::List<TopicIndex*>* topics);
ZolvaEngine::GameObject* MainMenu_AddButton(MainMenu* self, kavrin::String* nameKey, kavrin::String* id);
void MainMenu_OnLanguageChanged(MainMenu* self);
// Leaves the localizer's language event.
void MainMenu_OnDestroy(MainMenu* self);
void MainMenu_OnTopicButton(MainMenu* self, kavrin::String* id);
void MainMenu_Open(MainMenu* self, ToggleBase* opener);
void MainMenu_Back(MainMenu* self);
void MainMenu_ShowSecondPage(MainMenu* self);
void MainMenu_ShowAbout(MainMenu* self);
void MainMenu_RefreshVersion(MainMenu* self);
void MainMenu_OpenLink1(MainMenu* self);
void MainMenu_OpenLink2(MainMenu* self);
void MainMenu_OpenLink3(MainMenu* self);
void MainMenu_RateApp(MainMenu* self);

void MainMenu_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_MainMenu);
KAVRIN_DECLARE_CLASS(App_MainMenuTranslation);
KAVRIN_DECLARE_CLASS(App_MainMenuTopicButton);
