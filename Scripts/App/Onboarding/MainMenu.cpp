// App.MainMenu: the tour topics' buttons, the menu's pages and links, and the run's new-marks.

#include "Scripts/App/Onboarding/MainMenu.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Keeps the run's "new" marks for tour topics and drives a menu panel that lists those topics as
// buttons. The marks live in one static map, and writing a single mark raises a shared change
// event. BuildButtons fills the panel from a topic list, wires each button to its topic id through
// a small target object and subscribes the menu to language changes. A click opens the topic in
// the onboarding controller, clears its mark and steps the menu back. OnboardController_Start
// resets the marks before it sets new ones, because a reset replaces the whole map.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_TopicMark, kavrin::String*, bool, "string", "bool", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppMainMenuString, kavrin::String*, "string", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppMainMenuTranslation, App::MainMenuTranslation*, "App.MainMenuTranslation", App::kAppScriptAssembly)

namespace App
{
namespace
{
using TopicMarks = kavrin::Dictionary<kavrin::String*, bool>;

// Engine calls are bound by the signature string, so the C++ type given last has to agree with the
// string's parameters.
KAVRIN_EXTERN(MainMenuOpenURL, "ZolvaEngine.Application::OpenURL(System.String)", void(kavrin::String*));
KAVRIN_EXTERN(MainMenuSetAsFirstSibling, "ZolvaEngine.Transform::SetAsFirstSibling()", void(ZolvaEngine::Transform*));

// The run's statics: the marks (null until the first reset) and the change event.
struct MainMenuStatics
{
    // Null means that no reset and no mark has happened yet: CountNewTopics then answers 0, while
    // IsTopicNew raises.
    TopicMarks* marks = nullptr;
    // Created on first use by MainMenu_get_NewTopicsChanged; read it through that getter, since
    // the raw field may be null.
    ZolvaEngine::Events::ZolvaEvent* newTopicsChanged = nullptr;
};
MainMenuStatics s_MainMenu;

// Asks the engine rather than comparing with nullptr, because a destroyed object can leave a
// pointer behind that is not null.
bool MainMenuAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::GameObject* MainMenuObject(void* component)
{
    if (!MainMenuAlive(component))
        kavrin_raise_null_reference();
    return ZolvaEngine::Component_get_gameObject(static_cast<ZolvaEngine::Component*>(component));
}

// Raises on a missing target, so a page that was not wired up in the scene shows itself at once
// instead of being skipped.
void MainMenuSetActive(ZolvaEngine::GameObject* target, bool on)
{
    if (!MainMenuAlive(target))
        kavrin_raise_null_reference();
    ZolvaEngine::GameObject_SetActive(target, on);
}

// A missing object counts as inactive here, unlike in MainMenuSetActive. Back relies on this to
// test pages without requiring them to exist.
bool MainMenuActiveSelf(ZolvaEngine::GameObject* target) { return MainMenuAlive(target) && ZolvaEngine::GameObject_get_activeSelf(target); }

void MainMenuLog(const char* category, const char* action)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(category), kavrin_string_new(action), nullptr, -1);
}

// Before the first reset a lookup fails with the same exception as an unknown id, so callers have
// one failure to handle.
TopicMarks* MainMenuMarks()
{
    if (s_MainMenu.marks == nullptr)
        kavrin::dictionary_detail::RaiseKeyNotFound();
    return s_MainMenu.marks;
}

// Goes through the getter, so raising works even when nobody has subscribed yet. The method lookup
// is done once and kept in the static.
void MainMenuRaiseChanged()
{
    ZolvaEngine::Events::ZolvaEvent* event = MainMenu_get_NewTopicsChanged();
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, event, nullptr, nullptr);
}

// SetItem overwrites or inserts, so an id that the reset never listed can still be marked. The
// event is raised even when the value stays the same, and listeners must tolerate that.
void MainMenuSetMark(kavrin::String* id, bool on)
{
    if (s_MainMenu.marks == nullptr)
        s_MainMenu.marks = reinterpret_cast<TopicMarks*>(kavrin_object_new(Dictionary_AppString_TopicMark));
    kavrin::dictionary_detail::SetItem(s_MainMenu.marks, id, on);
    MainMenuRaiseChanged();
}

// The row's new-marker (its first App.NewTopicMarker) is told the topic.
void MainMenuSetMarkerKey(ZolvaEngine::GameObject* button, kavrin::String* id)
{
    kavrin::Image* image = kavrin_image_loaded(kAppScriptAssembly);
    // The marker class is found by name at run time; if it is not registered, the button simply
    // stays without a topic key.
    kavrin::Class* markerClass = image != nullptr ? kavrin_class_from_name(image, "App", "NewTopicMarker") : nullptr;
    if (markerClass == nullptr)
        return;
    auto* marker = reinterpret_cast<kavrin::Object*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(button, markerClass, false));
    kavrin::Method* setKey = kavrin_class_get_method_from_name(markerClass, "set_TopicKey", 1);
    if (marker == nullptr || setKey == nullptr)
        return;
    void* args[] = {id};
    kavrin_runtime_invoke(setKey, marker, args, nullptr);
}

// Builds a fresh delegate on each call. The removals in BuildButtons and OnDestroy therefore
// depend on delegates matching by target and method, not by pointer; changing the method name in
// one place would leave the menu subscribed.
LanguageChangedHandler* MainMenuLanguageHandler(MainMenu* self)
{
    return reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(
        App_LanguageChangedHandler, &self->base.base.base.base.header, kavrin_class_get_method_from_name(App_MainMenu, "OnLanguageChanged", 0)));
}
}

// The event is allocated and its constructor run on the first call; later calls return the same
// object, so listeners and raisers share it.
ZolvaEngine::Events::ZolvaEvent* MainMenu_get_NewTopicsChanged()
{
    if (s_MainMenu.newTopicsChanged == nullptr)
    {
        s_MainMenu.newTopicsChanged = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
        static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0);
        kavrin_runtime_invoke(ctor, s_MainMenu.newTopicsChanged, nullptr, nullptr);
    }
    return s_MainMenu.newTopicsChanged;
}

// Starts a new map in which each listed, visible topic has the mark false. A null list still
// leaves an empty map behind. No change event is raised here, so a listener hears of the reset
// only with the next mark.
void MainMenu_ResetTopicMarks(kavrin::List<TopicIndex*>* topics)
{
    s_MainMenu.marks = reinterpret_cast<TopicMarks*>(kavrin_object_new(Dictionary_AppString_TopicMark));
    if (topics == nullptr)
        return;
    // A non-hidden id given twice stops the reset (the map refuses it).
    for (int32_t i = topics->_size - 1; i >= 0; --i)
    {
        TopicIndex* topic = kavrin::list_detail::GetItem(topics, i);
        if (topic != nullptr && !topic->hidden)
            kavrin::dictionary_detail::Add(s_MainMenu.marks, topic->id, false);
    }
}

void MainMenu_MarkTopicNew(kavrin::String* id) { MainMenuSetMark(id, true); }

// Writes false instead of removing the key, so IsTopicNew keeps answering for this id rather than
// raising.
void MainMenu_ClearTopicNew(kavrin::String* id) { MainMenuSetMark(id, false); }

// Walks the map's slots directly. A negative hash denotes a freed slot, whose value must not be
// counted: slots with hashes 5, -1, 9 and values true, true, false give 1.
int32_t MainMenu_CountNewTopics()
{
    if (s_MainMenu.marks == nullptr)
        return 0;
    int32_t count = 0;
    TopicMarks* marks = s_MainMenu.marks;
    for (int32_t i = 0; i < marks->_count; ++i)
        if ((*marks->_hashes)[i] >= 0 && (*marks->_values)[i])
            ++count;
    return count;
}

bool MainMenu_IsTopicNew(kavrin::String* id) { return kavrin::dictionary_detail::GetItem(MainMenuMarks(), id); }

// Joins the translated label, the separator and the app version: a label "Version" and version
// "2.1" give "Version 2.1". Without a version the text ends after the separator.
kavrin::String* MainMenu_VersionText()
{
    std::string text = ZolvaEngine::ScriptText(Localizer_Translate(kavrin_string_new(kMainMenuVersionKey)));
    text += kMainMenuVersionSeparator;
    kavrin::String* version = AnalyticsEvents_GetAppVersion();
    if (version != nullptr)
        text += ZolvaEngine::ScriptText(version);
    return kavrin_string_new(text.c_str());
}

// Needs the controller's Awake to have run, since that sets the instance. The buttons reflect the
// topic list as it stands at this moment; a list that is still null gives no buttons.
void MainMenu_Start(MainMenu* self)
{
    self->topicIds = reinterpret_cast<kavrin::List<kavrin::String*>*>(kavrin_object_new(List_AppMainMenuString));
    OnboardController* controller = OnboardController_get_Instance();
    if (controller == nullptr)
        kavrin_raise_null_reference();
    MainMenu_BuildButtons(self, controller->topics);
}

// Fills the container with topic buttons, tints the rows, grows the main page to fit and
// subscribes to language changes. The lists are renewed before the loop because AddButton appends
// to them.
void MainMenu_BuildButtons(MainMenu* self, kavrin::List<TopicIndex*>* topics)
{
    if (self->topicIds == nullptr)
        self->topicIds = reinterpret_cast<kavrin::List<kavrin::String*>*>(kavrin_object_new(List_AppMainMenuString));
    kavrin::list_detail::Clear(self->topicIds);
    // A non-null list means an earlier build has subscribed already. Leaving the event first keeps
    // the menu from being called twice for one language change.
    if (self->translations != nullptr)
        Localizer_remove_LanguageChanged(MainMenuLanguageHandler(self));
    self->translations = reinterpret_cast<kavrin::List<MainMenuTranslation*>*>(kavrin_object_new(List_AppMainMenuTranslation));
    if (!MainMenuAlive(self->buttonContainer))
        kavrin_raise_null_reference();
    // Runs from the last topic to the first because each button is then put in front. For topics
    // A, B, C the container goes C, then B C, then A B C, ahead of children it already had.
    for (int32_t i = topics != nullptr ? topics->_size - 1 : -1; i >= 0; --i)
    {
        TopicIndex* topic = kavrin::list_detail::GetItem(topics, i);
        if (topic == nullptr || topic->hidden)
            continue;
        ZolvaEngine::GameObject* button = MainMenu_AddButton(self, topic->name, topic->id);
        ZolvaEngine::Transform* buttonTransform = ZolvaEngine::GameObject_get_transform(button);
        ZolvaEngine::Transform_SetParent(buttonTransform, self->buttonContainer, false);
        MainMenuSetAsFirstSibling(buttonTransform);
        MainMenuSetMarkerKey(button, topic->id);
    }
    // Counts all children of the container, including rows that were there before the topic
    // buttons, so those are tinted and measured too.
    const int32_t children = ZolvaEngine::Transform_get_childCount(self->buttonContainer);
    if (self->rowColours != nullptr)
        for (int32_t i = 0; i < children; ++i)
        {
            ZolvaEngine::GameObject* child = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(self->buttonContainer, i)->base);
            auto* graphic = reinterpret_cast<ZolvaEngine::UI::Graphic*>(ZolvaEngine::GameObject_GetComponentOf(child, ZolvaEngine_UI_Graphic));
            // A child without a graphic is passed over but still uses up its index, so the colour
            // pattern follows the row position.
            if (!MainMenuAlive(graphic))
                continue;
            // No colours given: the rows keep their template's own.
            const uint32_t count = kavrin_array_length(self->rowColours);
            if (count == 0)
                break;
            // Colours repeat down the rows: with 3 colours, child 4 takes colour 1.
            ZolvaEngine::UI::Graphic_set_color(graphic, self->rowColours->data()[static_cast<uint32_t>(i) % count]);
        }
    if (!MainMenuAlive(self->mainPage))
        kavrin_raise_null_reference();
    ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(self->mainPage);
    // With 6 children, a rowHeight of 50 and an extraHeight of 20, the page grows by 320.
    size.y += self->rowHeight * static_cast<float>(children) + self->extraHeight;
    ZolvaEngine::RectTransform_set_sizeDelta(self->mainPage, size);
    Localizer_add_LanguageChanged(MainMenuLanguageHandler(self), false);
}

// Needs the translations and topicIds lists that BuildButtons creates. The button comes back
// without a parent; the caller places it. A prefab without a text or a button component raises.
ZolvaEngine::GameObject* MainMenu_AddButton(MainMenu* self, kavrin::String* nameKey, kavrin::String* id)
{
    if (!MainMenuAlive(self->buttonPrefab))
        kavrin_raise_argument_null("buttonPrefab");
    auto* button = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(&self->buttonPrefab->base));
    auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(button, ZolvaEngine_UI_Text, false));
    if (!MainMenuAlive(label))
        kavrin_raise_null_reference();
    ZolvaEngine::UI::Text_Virtual_set_text(label, Localizer_Translate(nameKey));
    // The untranslated key is kept next to its label, so OnLanguageChanged can translate again
    // without knowing the topics.
    auto* translation = reinterpret_cast<MainMenuTranslation*>(kavrin_object_new(App_MainMenuTranslation));
    translation->key = nameKey;
    translation->label = label;
    kavrin::list_detail::Add(self->translations, translation);
    kavrin::list_detail::Add(self->topicIds, id);
    auto* clicked = reinterpret_cast<ZolvaEngine::UI::Button*>(ZolvaEngine::GameObject_GetComponentOf(button, ZolvaEngine_UI_Button));
    if (!MainMenuAlive(clicked))
        kavrin_raise_null_reference();
    // The click event passes no argument, so this object carries the menu and the topic id as the
    // delegate's target.
    auto* target = reinterpret_cast<MainMenuTopicButton*>(kavrin_object_new(App_MainMenuTopicButton));
    target->menu = self;
    target->id = id;
    auto* listener = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &target->header, kavrin_class_get_method_from_name(App_MainMenuTopicButton, "Clicked", 0)));
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {listener};
    kavrin_runtime_invoke(add, clicked->m_OnClick, args, nullptr);
    return button;
}

void MainMenuTopicButton_Clicked(MainMenuTopicButton* self) { MainMenu_OnTopicButton(self->menu, self->id); }

// Labels destroyed since the build are skipped. The version label is not in this list; ShowAbout
// refreshes it instead.
void MainMenu_OnLanguageChanged(MainMenu* self)
{
    if (self->translations == nullptr)
        return;
    for (int32_t i = 0; i < self->translations->_size; ++i)
    {
        MainMenuTranslation* entry = kavrin::list_detail::GetItem(self->translations, i);
        if (MainMenuAlive(entry->label))
            ZolvaEngine::UI::Text_Virtual_set_text(entry->label, Localizer_Translate(entry->key));
    }
}

void MainMenu_OnDestroy(MainMenu* self)
{
    // The localizer's event would keep the menu's labels alive and call a destroyed menu.
    if (self->translations != nullptr)
        Localizer_remove_LanguageChanged(MainMenuLanguageHandler(self));
}

// The mark is cleared even if the topic could not be opened, as OpenTopic reports nothing back.
// From the main page, Back closes the menu so that it does not stay over the tour.
void MainMenu_OnTopicButton(MainMenu* self, kavrin::String* id)
{
    OnboardController* controller = OnboardController_get_Instance();
    if (controller == nullptr)
        kavrin_raise_null_reference();
    OnboardController_OpenTopic(controller, id);
    MainMenu_ClearTopicNew(id);
    MainMenu_Back(self);
    AnalyticsEvents_LogEvent(kavrin_string_new(kMainMenuCategory), id, nullptr, -1);
}

// The opener is remembered so that Back can switch the toggle off again when the menu closes; it
// may be null.
void MainMenu_Open(MainMenu* self, ToggleBase* opener)
{
    self->opener = opener;
    MainMenuSetActive(MainMenuObject(self), true);
    MainMenuLog(kMainMenuOpenCategory, kMainMenuOpenAction);
}

// Goes back one level per call: an open second page or about page returns to the main page, and
// from the main page the whole menu closes. The second page is tested first, so it wins if both
// are active.
void MainMenu_Back(MainMenu* self)
{
    if (MainMenuActiveSelf(self->secondPage))
    {
        ZolvaEngine::GameObject_SetActive(self->secondPage, false);
        MainMenuSetActive(MainMenuObject(self->mainPage), true);
    }
    else if (MainMenuActiveSelf(self->aboutPage))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, kMainMenuBackLine, nullptr);
        ZolvaEngine::GameObject_SetActive(self->aboutPage, false);
        MainMenuSetActive(MainMenuObject(self->mainPage), true);
    }
    else
    {
        if (MainMenuAlive(self->opener))
            ToggleBase_SetIsOnSilently(self->opener, false);
        MainMenuSetActive(MainMenuObject(self), false);
    }
}

void MainMenu_ShowSecondPage(MainMenu* self)
{
    MainMenuSetActive(MainMenuObject(self->mainPage), false);
    MainMenuSetActive(self->secondPage, true);
    MainMenuLog(kMainMenuCategory, kMainMenuSecondPageAction);
}

// The version text is set before the page appears, which also picks up a language changed since
// the last visit.
void MainMenu_ShowAbout(MainMenu* self)
{
    MainMenu_RefreshVersion(self);
    MainMenuSetActive(MainMenuObject(self->mainPage), false);
    MainMenuSetActive(self->aboutPage, true);
    MainMenuLog(kMainMenuCategory, kMainMenuAboutAction);
}

void MainMenu_RefreshVersion(MainMenu* self)
{
    if (!MainMenuAlive(self->versionLabel))
        kavrin_raise_null_reference();
    ZolvaEngine::UI::Text_Virtual_set_text(self->versionLabel, MainMenu_VersionText());
}

void MainMenu_OpenLink1(MainMenu*)
{
    MainMenuLog(kMainMenuCategory, kMainMenuLink1Action);
    MainMenuOpenURL(kavrin_string_new(kMainMenuLink1));
}

void MainMenu_OpenLink2(MainMenu*) { MainMenuOpenURL(kavrin_string_new(kMainMenuLink2)); }

void MainMenu_OpenLink3(MainMenu*)
{
    MainMenuLog(kMainMenuCategory, kMainMenuLink3Action);
    MainMenuOpenURL(kavrin_string_new(kMainMenuLink3));
}

// Passes null as the argument because nothing has to continue after the review page.
void MainMenu_RateApp(MainMenu*)
{
    MainMenuLog(kMainMenuCategory, kMainMenuRateAction);
    RatePrompt_OpenReviewPage(nullptr);
}

// Drops the marks and the event object; listeners added before are lost, since the getter then
// creates a new event.
void MainMenu_ResetForTests() { s_MainMenu = MainMenuStatics(); }
}

using namespace App;

// The names registered below are the ones that kavrin_class_get_method_from_name looks up above,
// such as "Clicked" with 0 arguments and "OnLanguageChanged". Renaming one side alone breaks the
// delegates.
KAVRIN_BEGIN_CLASS(App_MainMenuTranslation, MainMenuTranslation, kAppScriptAssembly, "public class App.MainMenuTranslation")
    KAVRIN_FIELD(key, "public")
    KAVRIN_FIELD(label, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_MainMenuTopicButton, MainMenuTopicButton, kAppScriptAssembly, "public class App.MainMenuTopicButton")
    KAVRIN_FIELD(menu, "public")
    KAVRIN_FIELD(id, "public")
    KAVRIN_METHOD(MainMenuTopicButton_Clicked, "public Clicked()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_MainMenu, MainMenu, kAppScriptAssembly, "public class App.MainMenu : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(buttonContainer, "public")
    KAVRIN_FIELD(mainPage, "public")
    KAVRIN_FIELD(secondPage, "public")
    KAVRIN_FIELD(aboutPage, "public")
    KAVRIN_FIELD(versionLabel, "public")
    KAVRIN_FIELD(buttonPrefab, "public")
    KAVRIN_FIELD(topicIds, "private System.Collections.Generic.List`1<string>")
    KAVRIN_FIELD(rowHeight, "public")
    KAVRIN_FIELD(extraHeight, "public")
    KAVRIN_FIELD(rowColours, "public ZolvaEngine.Color[]")
    KAVRIN_FIELD(translations, "private System.Collections.Generic.List`1<App.MainMenuTranslation>")
    KAVRIN_FIELD(opener, "private")
    KAVRIN_METHOD(MainMenu_ResetTopicMarks, "public static ResetTopicMarks(topics)")
    KAVRIN_METHOD(MainMenu_MarkTopicNew, "public static MarkTopicNew(id)")
    KAVRIN_METHOD(MainMenu_ClearTopicNew, "public static ClearTopicNew(id)")
    KAVRIN_METHOD(MainMenu_CountNewTopics, "public static CountNewTopics()")
    KAVRIN_METHOD(MainMenu_IsTopicNew, "public static IsTopicNew(id)")
    KAVRIN_METHOD(MainMenu_VersionText, "public static VersionText()")
    KAVRIN_METHOD(MainMenu_get_NewTopicsChanged, "public static get_NewTopicsChanged()")
    KAVRIN_METHOD(MainMenu_Start, "private Start()")
    KAVRIN_METHOD(MainMenu_BuildButtons, "public BuildButtons(topics)")
    KAVRIN_METHOD(MainMenu_AddButton, "private AddButton(nameKey, id)")
    KAVRIN_METHOD(MainMenu_OnLanguageChanged, "private OnLanguageChanged()")
    KAVRIN_METHOD(MainMenu_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(MainMenu_OnTopicButton, "public OnTopicButton(id)")
    KAVRIN_METHOD(MainMenu_Open, "public Open(opener)")
    KAVRIN_METHOD(MainMenu_Back, "public Back()")
    KAVRIN_METHOD(MainMenu_ShowSecondPage, "public ShowSecondPage()")
    KAVRIN_METHOD(MainMenu_ShowAbout, "public ShowAbout()")
    KAVRIN_METHOD(MainMenu_RefreshVersion, "public RefreshVersion()")
    KAVRIN_METHOD(MainMenu_OpenLink1, "public OpenLink1()")
    KAVRIN_METHOD(MainMenu_OpenLink2, "public OpenLink2()")
    KAVRIN_METHOD(MainMenu_OpenLink3, "public OpenLink3()")
    KAVRIN_METHOD(MainMenu_RateApp, "public RateApp()")
KAVRIN_END_CLASS()
