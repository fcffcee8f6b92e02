// App.TopicScreen: the topic reading screen.

#include "Scripts/App/TopicScreen/TopicScreen.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Screens/DialogBox.h"
#include "Scripts/App/SavedItems/DownloadList.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Screens/MessageBanner.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/App/TopicScreen/OverlayController.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/SavedItems/ShareUtil.h"
#include "Scripts/App/Screens/SideMenu.h"
#include "Scripts/App/Screens/TransitionAnimator.h"
#include "Scripts/App/Panels/SidePanel.h"
#include "Scripts/App/Panels/SlidePanel.h"
#include "Scripts/App/Catalog/TopicSearch.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/Input/TouchGestureEvents.h"
#include "Scripts/App/Input/TouchRecognizers.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <string>

// Drives the topic reading screen: zooming, dragging and paging the picture, stepping between
// topics, the side menu with its request form, and leaving for other views. Many calls into other
// areas go through one table of function pointers, s_TopicHooks, whose defaults look up live
// instances and do nothing without them. Update turns input into ZoomBy and MoveBy, while swipes
// and gestures lead to ChangeSlide or to GoNext and GoPrevious, which can end in ShowTopicAt and
// PartSelectionView's open routine. Work that must wait for a view change goes through
// TopicWhenSwapFinished. ChangeSlide and the open routine switch input off while they run and on
// again at their end.
KAVRIN_DECLARE_CLASS(App_TopicScreen_RowClosure);
KAVRIN_DECLARE_CLASS(App_TopicScreen_MovieClosure);
KAVRIN_DECLARE_CLASS(App_TopicScreen_SwapRelay);

namespace App
{
// Declared ahead because the default table points at TopicListenForSwap, while that function's
// body needs the relay type and class defined further down.
struct TopicSwapRelay;
// The handler once the view controller's swap has finished; at once without a view controller.
void TopicListenForSwap(TopicScreen* screen, void (*handler)(TopicScreen*));

namespace
{
// These bindings name the engine function by the text of its signature, so that text and the C++
// type beside it have to be changed together.
KAVRIN_EXTERN(TopicScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(TopicScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(TopicEngineDeltaTime, "ZolvaEngine.Time::get_deltaTime()", float());
KAVRIN_EXTERN(TopicLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(ZolvaEngine::Transform*));
KAVRIN_EXTERN(TopicSiblingIndex, "ZolvaEngine.Transform::GetSiblingIndex()", int32_t(ZolvaEngine::Transform*));
KAVRIN_EXTERN(TopicGroupSetAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(ZolvaEngine::Component*, float));

// Declared ahead because the table's initializer below calls it.
TopicScreenHooks TopicDefaultHooks();
// The topic kinds sit above this folder; they add their links to the default table.
void (*s_TopicKindLinks)(TopicScreenHooks& hooks) = nullptr;
// Built on first use, so that the kinds may add their links before or after this file's start-up.
TopicScreenHooks& TopicHooksTable()
{
    static TopicScreenHooks table = TopicDefaultHooks();
    return table;
}
// A reference to the one table, not a copy: SetHooks assigns through it, and links added through
// TopicHooksTable are seen here as well.
TopicScreenHooks& s_TopicHooks = TopicHooksTable();

// ---- the default links: the classes of other areas found in the tree ----

bool TopicIs(kavrin::Object* object, kavrin::Class* klass) { return object != nullptr && klass != nullptr && kavrin_object_isinst(object, klass) != nullptr; }

// An application class by name; null when the build has none.
kavrin::Class* TopicAppClass(const char* name) { return kavrin_class_from_name_in_any_image("App", name); }

// The live instance of App.<name> (its static get_Instance), or null.
kavrin::Object* TopicInstanceOf(const char* name)
{
    kavrin::Class* klass = TopicAppClass(name);
    kavrin::Method* instance = klass != nullptr ? kavrin_class_get_method_from_name(klass, "get_Instance", 0) : nullptr;
    if (instance == nullptr)
        return nullptr;
    kavrin::Object* found = kavrin_runtime_invoke(instance, nullptr, nullptr, nullptr);
    if (found != nullptr && kavrin_class_is_subclass_of(kavrin_object_get_class(found), ZolvaEngine_Object, false) &&
        !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(found)))
        return nullptr;
    return found;
}

// A member of App.<name>'s instance called with its typed arguments; `fallback` without either.
template <class R, class... A>
R TopicCallInstance(const char* name, const char* member, R fallback, A... args)
{
    kavrin::Object* target = TopicInstanceOf(name);
    kavrin::Method* method = target != nullptr ? kavrin_class_get_method_from_name(kavrin_object_get_class(target), member, int(sizeof...(A))) : nullptr;
    if (method == nullptr)
        return fallback;
    return kavrin::CallVirtual<R>(method, target, args...);
}

// A static member of App.<name> without arguments or result.
void TopicRunStatic(const char* name, const char* member)
{
    // The class is found by name at run time, so a build without the class or the member simply
    // does nothing here.
    kavrin::Class* klass = TopicAppClass(name);
    if (kavrin::Method* method = klass != nullptr ? kavrin_class_get_method_from_name(klass, member, 0) : nullptr)
        kavrin_runtime_invoke(method, nullptr, nullptr, nullptr);
}

// The same for a member without result.
template <class... A>
void TopicRunInstance(const char* name, const char* member, A... args)
{
    kavrin::Object* target = TopicInstanceOf(name);
    kavrin::Method* method = target != nullptr ? kavrin_class_get_method_from_name(kavrin_object_get_class(target), member, int(sizeof...(A))) : nullptr;
    if (method != nullptr)
        kavrin::CallVirtual<void>(method, target, args...);
}

// Null when there is no table; the two list links turn that into a count of 0 and a null item.
kavrin::List<CatalogItem*>* TopicTableList(int32_t list)
{
    TopicTable* table = TopicTable_get_Instance();
    return table != nullptr ? TopicTable_GetList(table, list) : nullptr;
}

// Treats a destroyed panel like a missing one, so the slide links below need just one null test.
SlidePanel* TopicSlidePanel()
{
    SlidePanel* panel = SlidePanel_get_Instance();
    return panel != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(panel)) ? panel : nullptr;
}


// Fills the table in three stages: links to the catalogue, then whatever the topic kinds add, then
// the links to the other areas. The order matters, because a topic kind can replace an entry set
// before its call, while an entry assigned after the call overwrites what the kind put there.
TopicScreenHooks TopicDefaultHooks()
{
    TopicScreenHooks hooks;
    hooks.whenSwapFinished = TopicListenForSwap;
    // Null for an object that is no catalogue item; TopicSetText shows that as an empty title.
    hooks.itemName = [](kavrin::Object* item) {
        return TopicIs(item, App_CatalogItem) ? CatalogItem_CallGetName(reinterpret_cast<CatalogItem*>(item)) : nullptr;
    };
    hooks.itemIndex = [](kavrin::Object* item) { return TopicIs(item, App_CatalogItem) ? CatalogItem_CallGetIndex(reinterpret_cast<CatalogItem*>(item)) : 0; };
    // The -2 for other objects is deliberately below -1: SetTopic and GoNext read any value under
    // -1 as a topic without an end page.
    hooks.firstScoredIndex = [](kavrin::Object* topic) {
        return TopicIs(topic, App_TopicEntry) ? TopicEntry_get_FirstScoredIndex(reinterpret_cast<TopicEntry*>(topic)) : -2;
    };
    hooks.kindName = [](kavrin::Object* topic) {
        return TopicIs(topic, App_CatalogEntry) ? CatalogEntry_CallGetKindName(reinterpret_cast<CatalogEntry*>(topic)) : kavrin_string_new("");
    };
    hooks.isTopicEntry = [](kavrin::Object* item) { return TopicIs(item, App_TopicEntry); };
    hooks.isSceneCommandTopic = [](kavrin::Object* item) { return TopicIs(item, TopicAppClass("SceneCommandTopic")); };
    hooks.listCount = [](int32_t list) {
        kavrin::List<CatalogItem*>* items = TopicTableList(list);
        return items != nullptr ? kavrin::list_detail::GetCount(items) : 0;
    };
    // The index is not checked here. TopicListItem compares it with the list's count before it
    // calls this link.
    hooks.listItem = [](int32_t list, int32_t index) -> kavrin::Object* {
        kavrin::List<CatalogItem*>* items = TopicTableList(list);
        return items != nullptr ? &kavrin::list_detail::GetItem(items, index)->header : nullptr;
    };
    hooks.parseSync = [](kavrin::Object* topic) {
        if (TopicIs(topic, App_TopicEntry))
            TopicEntry_CallParseSync(reinterpret_cast<TopicEntry*>(topic));
    };
    // A null routine means there is nothing to open, and both users of this link test for it
    // before starting a coroutine.
    hooks.openEntry = [](kavrin::Object* entry, ZolvaEngine::Events::EventCallback* done) -> kavrin::IEnumerator* {
        return TopicIs(entry, App_CatalogEntry) ? CatalogEntry_CallOpen(reinterpret_cast<CatalogEntry*>(entry), done) : nullptr;
    };
    // The figure topic and the row items, as the topic kinds answer for them.
    if (s_TopicKindLinks != nullptr)
        s_TopicKindLinks(hooks);
    // Answers false without a download list or for an object that is no catalogue item, so the
    // download toggle then shows as off.
    hooks.downloadContains = [](kavrin::Object* topic) {
        DownloadList* list = DownloadList_get_Instance();
        return list != nullptr && TopicIs(topic, App_CatalogItem) && DownloadList_Contains(list, reinterpret_cast<CatalogItem*>(topic));
    };
    hooks.downloadToggleItem = [](kavrin::Object* topic) {
        if (DownloadList* list = DownloadList_get_Instance(); list != nullptr && TopicIs(topic, App_CatalogItem))
            DownloadList_ToggleItem(list, reinterpret_cast<CatalogItem*>(topic));
    };
    // The request's row: a snapshot of the view beside the menu, kept for the topic.
    hooks.downloadAddRow = [](kavrin::String* text, kavrin::Object* topic, int32_t x, int32_t y, int32_t width, int32_t height) -> kavrin::IEnumerator* {
        DownloadList* list = DownloadList_get_Instance();
        if (list == nullptr || !TopicIs(topic, App_CatalogEntry))
            return nullptr;
        return DownloadList_CaptureSnapshotForEntry(list, text, reinterpret_cast<CatalogEntry*>(topic), x, y, width, height);
    };
    hooks.slideAnimate = [](bool show) {
        if (SlidePanel* panel = TopicSlidePanel())
            SlidePanel_Animate(panel, show);
    };
    hooks.slideIsShown = [] {
        SlidePanel* panel = TopicSlidePanel();
        return panel != nullptr && SlidePanel_get_IsShown(panel);
    };
    hooks.slideReset = [] {
        if (SlidePanel* panel = TopicSlidePanel())
            SlidePanel_ResetLayout(panel);
    };
    hooks.slideResetAfterSwap = [] {
        if (SlidePanel* panel = TopicSlidePanel())
            SlidePanel_RestoreFullWidth(panel);
    };
    // The side menu and the guided tour, on their live instances (none: closed, nothing done).
    hooks.sideMenuIsOpen = [] { return SideMenu_IsOpenNow(); };
    hooks.sideMenuSetOpen = [](bool open) {
        if (SideMenu* menu = SideMenu_get_Instance())
            SideMenu_SetOpen(menu, open);
    };
    hooks.sideMenuClose = [](bool relayout) {
        if (SideMenu* menu = SideMenu_get_Instance())
            SideMenu_CloseAll(menu, relayout);
    };
    hooks.sideMenuLayout = [] {
        if (SideMenu* menu = SideMenu_get_Instance())
            SideMenu_Layout(menu);
    };
    // Despite selecting nothing, this answers whether the menu holds typed text; OnMenuAction uses
    // it to decide whether to ask before closing.
    hooks.sideMenuSelectEntry = [] {
        SideMenu* menu = SideMenu_get_Instance();
        return menu != nullptr && SideMenu_HasTypedText(menu);
    };
    hooks.sideMenuSetInteractable = [](bool value) {
        if (SideMenu* menu = SideMenu_get_Instance())
            SideMenu_SetInteractable(menu, value);
    };
    // Only lowers the menu's flag. The typed request itself is emptied by SubmitRoutine.
    hooks.sideMenuClearForm = [] {
        if (SideMenu* menu = SideMenu_get_Instance())
            menu->hasPanels = false;
    };
    hooks.onboardingIsOpen = [] { return OnboardController_IsOpenNow(); };
    hooks.onboardingOpen = [](kavrin::String* id) {
        if (OnboardController* tour = OnboardController_get_Instance())
            OnboardController_OpenTopic(tour, id);
    };
    // The view state is the side panel's: its widths applied again.
    hooks.viewStateApply = [] {
        SidePanel* panel = SidePanel_get_Instance();
        if (panel != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(panel)))
            SidePanel_UpdateLayout(panel);
    };
    hooks.modelAnimationPlaying = [] {
        ModelController* controller = ModelController_get_Instance();
        return ModelController_IsAlive(controller) && ModelController_get_IsPlaying(controller);
    };
    // The model controller's entry under the tablet-label name, told it is no longer shown.
    hooks.hideTabletLabel = [] {
        ModelController* controller = ModelController_get_Instance();
        // Each link of the chain may be absent: the controller, its entries, the named entry or a
        // null stored under the name. In all of these cases nothing is hidden.
        kavrin::Object* label = nullptr;
        if (!ModelController_IsAlive(controller) || controller->entries == nullptr ||
            !kavrin::dictionary_detail::TryGetValue(controller->entries, kavrin_string_new(kTopicTabletLabel), label) || label == nullptr)
            return;
        // The entry is known only as an object, so its setter is found by name on its own class;
        // an entry without one is left alone.
        if (kavrin::Method* setShown = kavrin_class_get_method_from_name(kavrin_object_get_class(label), "set_Shown", 1))
            kavrin::CallVirtual<void>(setShown, label, false);
    };
    // A header label, or the header's swappable slide: reset, it slides its authored way again.
    hooks.setHeaderLabelShown = [](kavrin::Object* label, bool shown) {
        if (kavrin_object_isinst(label, App_SwappableSlideAnimator) != nullptr)
        {
            // Only hiding acts on a slide. A request to show it leaves the swapped state as it is,
            // and in both cases the flag method below is not tried.
            if (!shown)
                reinterpret_cast<SwappableSlideAnimator*>(label)->swapped = false;
            return;
        }
        if (kavrin::Method* setFlag = kavrin_class_get_method_from_name(kavrin_object_get_class(label), "SetShownFlag", 1))
            kavrin::CallVirtual<void>(setFlag, label, shown);
    };
    hooks.layerToggleRefresh = [] { TopicRunStatic("LayerToggle", "Refresh"); };
    // The topic search's last query (GlossaryLookup's search text).
    hooks.setSearchQuery = [](kavrin::String* query) {
        if (TopicSearch* search = TopicSearch_get_Instance())
            search->LastQuery = query;
    };
    return hooks;
}

// Null is accepted, but the pointer is cast without a type check, so it must point at an engine
// object whenever it is set.
bool TopicAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// The hook replaces the engine's value when it is set. The result is a float, so shares such as a
// fiftieth of the width are not cut to whole pixels.
float TopicWidth() { return float(s_TopicHooks.screenWidth != nullptr ? s_TopicHooks.screenWidth() : TopicScreenWidth()); }
float TopicHeight() { return float(s_TopicHooks.screenHeight != nullptr ? s_TopicHooks.screenHeight() : TopicScreenHeight()); }

ZolvaEngine::Component* TopicComponent(TopicScreen* self) { return &self->base.base.base.base; }

// The slide image's transform (a RectTransform), or null.
ZolvaEngine::Transform* TopicSlide(TopicScreen* self)
{
    // Every zoom and slide method starts from this result and takes null as having no picture to
    // move.
    if (!TopicAlive(self->slideImage))
        return nullptr;
    return ZolvaEngine::Component_get_transform(self->slideImage);
}

// A toggle field holds the app's toggle or the widget library's; both are driven alike.
ToggleBase* TopicAppToggle(void* component)
{
    // Tests the class before casting, since the toggle fields are declared as plain components and
    // may hold either kind.
    if (!TopicAlive(component) || kavrin_object_isinst(static_cast<kavrin::Object*>(component), App_ToggleBase) == nullptr)
        return nullptr;
    return static_cast<ToggleBase*>(component);
}

ZolvaEngine::UI::Toggle* TopicUiToggle(void* component)
{
    if (!TopicAlive(component) || kavrin_object_isinst(static_cast<kavrin::Object*>(component), ZolvaEngine_UI_Toggle) == nullptr)
        return nullptr;
    return static_cast<ZolvaEngine::UI::Toggle*>(component);
}

bool TopicToggleOn(void* component)
{
    // The app's toggle is tried first. A field that is empty or holds something else counts as
    // off.
    if (ToggleBase* app = TopicAppToggle(component))
        return ToggleBase_get_isOn(app);
    if (ZolvaEngine::UI::Toggle* ui = TopicUiToggle(component))
        return ZolvaEngine::UI::Toggle_get_isOn(ui);
    return false;
}

// Sets either kind of toggle. With notify false the listeners stay silent, which matters when the
// screen merely mirrors a state: SetTopic uses it so that showing a downloaded topic does not
// toggle the download.
void TopicToggleSet(void* component, bool value, bool notify)
{
    if (ToggleBase* app = TopicAppToggle(component))
    {
        if (notify)
            ToggleBase_set_isOn(app, value);
        else
            ToggleBase_SetIsOnSilently(app, value);
    }
    else if (ZolvaEngine::UI::Toggle* ui = TopicUiToggle(component))
        ZolvaEngine::UI::Toggle_Set(ui, value, notify);
}

// Null is allowed, so the result of TopicSlideToggle can be passed straight in.
void TopicToggleInteractable(void* component, bool value)
{
    if (ToggleBase* app = TopicAppToggle(component))
        ZolvaEngine::UI::Selectable_set_interactable(&app->base, value);
    else if (ZolvaEngine::UI::Toggle* ui = TopicUiToggle(component))
        ZolvaEngine::UI::Selectable_set_interactable(&ui->base, value);
}

// The slide image's toggle: the app's toggle on the image's object, else the widget library's.
ZolvaEngine::Component* TopicSlideToggle(TopicScreen* self)
{
    if (!TopicAlive(self->slideImage))
        return nullptr;
    ZolvaEngine::Component* found = ZolvaEngine::Component_GetComponentOf(self->slideImage, App_ToggleBase);
    // The second lookup runs only when the object has no toggle of the app's kind.
    if (!TopicAlive(found))
        found = ZolvaEngine::Component_GetComponentOf(self->slideImage, ZolvaEngine_UI_Toggle);
    return TopicAlive(found) ? found : nullptr;
}

void TopicSetText(ZolvaEngine::UI::Text* text, kavrin::String* value)
{
    // A null value empties the label instead of reaching the setter, so callers may pass on a
    // missing name.
    if (TopicAlive(text))
        ZolvaEngine::UI::Text_Virtual_set_text(text, value != nullptr ? value : kavrin_string_new(""));
}

void TopicSetInteractable(ZolvaEngine::UI::Selectable* selectable, bool value)
{
    if (TopicAlive(selectable))
        ZolvaEngine::UI::Selectable_set_interactable(selectable, value);
}

float TopicDeltaTime() { return s_TopicHooks.deltaTime != nullptr ? s_TopicHooks.deltaTime() : TopicEngineDeltaTime(); }

// Without a picture the scale counts as 1, so the screen behaves as unzoomed.
float TopicScaleX(TopicScreen* self)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    return slide != nullptr ? ZolvaEngine::Transform_get_localScale(slide).x : 1.0f;
}

ZolvaEngine::GameObject* TopicSelected()
{
    // Gives null when there is no event system or when the selected object is gone, so callers get
    // either a live object or null.
    ZolvaEngine::EventSystems::EventSystem* events = ZolvaEngine::EventSystems::EventSystem_get_current();
    if (!TopicAlive(events))
        return nullptr;
    ZolvaEngine::GameObject* selected = ZolvaEngine::EventSystems::EventSystem_get_currentSelectedGameObject(events);
    return TopicAlive(selected) ? selected : nullptr;
}

// A press begins this frame: the mouse button without touches, else touch 0 in its first phase.
bool TopicPressBegins()
{
    // Touch input takes precedence: the mouse button is asked only while no finger is down.
    GestureInputDevice& device = GestureInput_Device();
    if (device.TouchCount() == 0)
        return device.GetMouseButtonDown(0);
    return device.GetTouch(0).phase == kTouchBegan;
}

kavrin::Method* TopicLockHandler() { return kavrin_class_get_method_from_name(App_TopicScreen, "OnInputEnabledChanged", 1); }

// A one-shot listener of the model controller's swap-finished event; without the event the swap
// has nothing to wait for and the handler runs at once.
void TopicWhenSwapFinished(TopicScreen* self, void (*handler)(TopicScreen*))
{
    // The handler may therefore run before this function returns, so a caller has to have its
    // state ready before it asks to wait.
    if (s_TopicHooks.whenSwapFinished != nullptr)
        s_TopicHooks.whenSwapFinished(self, handler);
    else
        handler(self);
}

kavrin::String* TopicStr(const char* text) { return kavrin_string_new(text); }

// A layout element's preferred width (its class's virtual layout property); 0 for other objects.
float TopicPreferredWidth(ZolvaEngine::Component* element)
{
    // The getter is found on the element's actual class, because the menu panel is held only as a
    // component.
    kavrin::Method* getter = kavrin_class_get_method_from_name(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(element)), "get_preferredWidth", 0);
    return getter != nullptr ? kavrin::CallVirtual<float>(getter, element) : 0.0f;
}

// The shown topic's figure operations, for a figure topic only.
bool TopicIsFigure(TopicScreen* self)
{
    // All three parts are needed: no topic, or no figure link, means the screen pages by topics
    // alone.
    return self->topic != nullptr && s_TopicHooks.isFigureTopic != nullptr && s_TopicHooks.isFigureTopic(self->topic);
}
// Neither of these two checks the topic before handing it to the link; OnSwipe and HandleGesture
// ask TopicIsFigure first.
int32_t TopicFigureCount(TopicScreen* self) { return s_TopicHooks.figureCount != nullptr ? s_TopicHooks.figureCount(self->topic) : 0; }
int32_t TopicCurrentFigure(TopicScreen* self) { return s_TopicHooks.currentFigure != nullptr ? s_TopicHooks.currentFigure(self->topic) : 0; }

int32_t TopicIndexOf(kavrin::Object* item) { return item != nullptr && s_TopicHooks.itemIndex != nullptr ? s_TopicHooks.itemIndex(item) : 0; }
int32_t TopicFirstScored(kavrin::Object* topic)
{
    // A missing topic or link gives the same answer as an object that is no topic entry: no end
    // page.
    return topic != nullptr && s_TopicHooks.firstScoredIndex != nullptr ? s_TopicHooks.firstScoredIndex(topic) : -2;
}
int32_t TopicListCount(int32_t list) { return s_TopicHooks.listCount != nullptr ? s_TopicHooks.listCount(list) : 0; }
kavrin::Object* TopicListItem(int32_t list, int32_t index)
{
    // Keeps the list link from seeing an index outside the list. Stepping past the last topic
    // therefore ends in a null item, not in a bad access.
    if (index < 0 || index >= TopicListCount(list) || s_TopicHooks.listItem == nullptr)
        return nullptr;
    return s_TopicHooks.listItem(list, index);
}
bool TopicIsTopicEntry(kavrin::Object* item) { return item != nullptr && s_TopicHooks.isTopicEntry != nullptr && s_TopicHooks.isTopicEntry(item); }
bool TopicIsSceneCommand(kavrin::Object* item)
{
    return item != nullptr && s_TopicHooks.isSceneCommandTopic != nullptr && s_TopicHooks.isSceneCommandTopic(item);
}

// An unset link counts as closed, so swipes are not held back by a menu that is not there.
bool TopicSideMenuOpen() { return s_TopicHooks.sideMenuIsOpen != nullptr && s_TopicHooks.sideMenuIsOpen(); }
bool TopicOnboardingOpen() { return s_TopicHooks.onboardingIsOpen != nullptr && s_TopicHooks.onboardingIsOpen(); }
void TopicOpenOnboarding(const char* id)
{
    if (s_TopicHooks.onboardingOpen != nullptr)
        s_TopicHooks.onboardingOpen(TopicStr(id));
}

ZolvaEngine::GameObject* TopicObjectOf(void* component)
{
    // Null in, null out: the setters below can be chained on scene fields that were left empty.
    return TopicAlive(component) ? ZolvaEngine::Component_get_gameObject(static_cast<ZolvaEngine::Component*>(component)) : nullptr;
}
void TopicSetObjectActive(ZolvaEngine::GameObject* gameObject, bool value)
{
    if (TopicAlive(gameObject))
        ZolvaEngine::GameObject_SetActive(gameObject, value);
}
void TopicSetComponentActive(void* component, bool value) { TopicSetObjectActive(TopicObjectOf(component), value); }
ZolvaEngine::GameObject* TopicParentObject(void* component)
{
    if (!TopicAlive(component))
        return nullptr;
    // An object at the top of the scene has no parent, so the parent is tested as well as the
    // component.
    ZolvaEngine::Transform* parent = ZolvaEngine::Transform_get_parent(ZolvaEngine::Component_get_transform(static_cast<ZolvaEngine::Component*>(component)));
    return TopicAlive(parent) ? ZolvaEngine::Component_get_gameObject(&parent->base) : nullptr;
}

// Returns null for anything that is no button, which makes clearing and adding clicks do nothing
// on such a field.
ZolvaEngine::Events::ZolvaEvent* TopicClickEvent(void* button)
{
    if (!TopicAlive(button) || kavrin_object_isinst(static_cast<kavrin::Object*>(button), ZolvaEngine_UI_Button) == nullptr)
        return nullptr;
    auto* b = static_cast<ZolvaEngine::UI::Button*>(button);
    if (b->m_OnClick == nullptr)
    {
        // A button without a click event is given one, so that a listener can be attached.
        // Creating the object does not run its constructor; the next call does that.
        b->m_OnClick = reinterpret_cast<ZolvaEngine::UI::ButtonClickedEvent*>(kavrin_object_new(ZolvaEngine_UI_Button_ButtonClickedEvent));
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_UI_Button_ButtonClickedEvent, ".ctor", 0), b->m_OnClick, nullptr, nullptr);
    }
    return &b->m_OnClick->base;
}

void TopicClearClicks(void* button)
{
    if (ZolvaEngine::Events::ZolvaEvent* event = TopicClickEvent(button))
        ZolvaEngine::Events::ZolvaEventBase_RemoveAllListeners(&event->base);
}

// A click listener calling `method` (no arguments) on `target`.
void TopicAddClick(void* button, kavrin::Object* target, const char* method)
{
    // Adds a listener without removing earlier ones, so a button that is used again has to be
    // cleared first or one click runs several handlers.
    ZolvaEngine::Events::ZolvaEvent* event = TopicClickEvent(button);
    if (event == nullptr)
        return;
    // AddListener is the same for every button and is looked up once, whereas the target's method
    // depends on the target's class and is looked up on each call.
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    kavrin::Object* callback =
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, target, kavrin_class_get_method_from_name(kavrin_object_get_class(target), method, 0));
    void* args[] = {callback};
    kavrin_runtime_invoke(add, event, args, nullptr);
}

// The page toggles (a list of the app's toggles).
ToggleBaseList* TopicPages(TopicScreen* self) { return self->pageToggles; }

// The managed object header of the screen, as the delegate functions want it for a target.
kavrin::Object* TopicSelf(TopicScreen* self) { return &self->base.base.base.base.base.header; }

void TopicNavigationEvent(bool fromSwipe)
{
    AnalyticsEvents_LogEvent(TopicStr(kTopicNavigationCategory), TopicStr(fromSwipe ? kTopicSwipeAction : kTopicButtonAction), nullptr, -1);
}

void TopicRaiseBeforeNavigate(TopicScreen* self)
{
    // Raised by GoNext and GoPrevious before they change anything, so a listener still finds the
    // topic that is about to be left.
    if (self->beforeNavigate != nullptr)
        kavrin::InvokeDelegate<void>(&self->beforeNavigate->base);
}

void TopicDestroyChildren(void* parentComponent)
{
    if (!TopicAlive(parentComponent))
        return;
    ZolvaEngine::Transform* parent = ZolvaEngine::Component_get_transform(static_cast<ZolvaEngine::Component*>(parentComponent));
    // Object_Destroy takes effect at the end of the frame, so the children keep their positions
    // during the loop and counting up from 0 reaches each of them.
    const int32_t count = ZolvaEngine::Transform_get_childCount(parent);
    for (int32_t i = 0; i < count; ++i)
        ZolvaEngine::Object_Destroy(&ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(parent, i)->base)->base);
}

ToggleGroupOverride* TopicRowGroup(TopicScreen* self)
{
    // The row parent is held as a plain component and need not be a toggle group. Rows are then
    // created without a group.
    if (!TopicAlive(self->rowGroup) || kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->rowGroup), App_ToggleGroupOverride) == nullptr)
        return nullptr;
    return reinterpret_cast<ToggleGroupOverride*>(self->rowGroup);
}

// The group's first toggle that is on, or null.
ToggleBase* TopicFirstActiveRow(TopicScreen* self)
{
    ToggleGroupOverride* group = TopicRowGroup(self);
    if (group == nullptr || group->toggles == nullptr)
        return nullptr;
    // The order is that of the group's own list, which need not be the order of the rows on the
    // screen; OnLanguageChanged therefore asks the found row for its sibling index.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(group->toggles); ++i)
    {
        ToggleBase* toggle = kavrin::list_detail::GetItem(group->toggles, i);
        if (TopicAlive(toggle) && ToggleBase_get_isOn(toggle))
            return toggle;
    }
    return nullptr;
}
}

// The listener of one row's toggle (the row closure) and of the movie button (the movie closure).
struct TopicRowClosure
{
    // The header has to stay the first member: the runtime handles this struct as an object
    // through a pointer to it.
    kavrin::Object header;
    kavrin::Object* item;
    TopicScreen* screen;
};
struct TopicMovieClosure
{
    kavrin::Object header;
    // The name without the suffix, which OnMovieClicked appends when the button is pressed.
    kavrin::String* movieName;
    bool flag;
    TopicScreen* screen;
};

// A one-shot listener of the view controller's swap-finished event: it leaves the event, then
// runs the screen's handler.
struct TopicSwapRelay
{
    kavrin::Object header;
    TopicScreen* screen;
    // A function pointer kept as an integer, because the field is registered with the runtime as a
    // pointer-sized number and not as an object.
    intptr_t handler;
    // Kept so that the relay leaves the event it joined, even if another controller is current by
    // then.
    ZolvaEngine::Events::ZolvaEvent* event;
};

namespace
{
// Runs one waiting handler. The relay leaves the event first, so a handler that starts another
// wait is not mixed up with this one and no handler runs twice for one request.
void TopicSwapRelay_Invoke(TopicSwapRelay* self)
{
    static kavrin::Method* remove = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "RemoveListener", 1);
    // A new delegate with the same target and method stands for the one added in
    // TopicListenForSwap; the removal relies on the two matching.
    kavrin::Object* callback = kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &self->header,
                                                   kavrin_class_get_method_from_name(App_TopicScreen_SwapRelay, "Invoke", 0));
    void* args[] = {callback};
    kavrin_runtime_invoke(remove, self->event, args, nullptr);
    // The screen may have been destroyed while the swap was running; its handler is then dropped.
    if (self->screen != nullptr && TopicAlive(TopicComponent(self->screen)))
        reinterpret_cast<void (*)(TopicScreen*)>(self->handler)(self->screen);
}

}

void TopicListenForSwap(TopicScreen* screen, void (*handler)(TopicScreen*))
{
    ModelController* controller = ModelController_get_Instance();
    if (!ModelController_IsAlive(controller))
    {
        handler(screen);
        return;
    }
    // Each request gets its own relay, so several handlers can wait for the same swap, as
    // OnContentToggled needs.
    auto* relay = reinterpret_cast<TopicSwapRelay*>(kavrin_object_new(App_TopicScreen_SwapRelay));
    relay->screen = screen;
    relay->handler = reinterpret_cast<intptr_t>(handler);
    // The event has to be stored before the relay is added to it, as Invoke reads it from the
    // relay.
    relay->event = ModelController_get_swapFinished(controller);
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    kavrin::Object* callback =
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &relay->header, kavrin_class_get_method_from_name(App_TopicScreen_SwapRelay, "Invoke", 0));
    void* args[] = {callback};
    kavrin_runtime_invoke(add, relay->event, args, nullptr);
}

namespace
{
// The closures carry the item or movie name of one listener; the work itself is done by the
// screen's methods.
void TopicRowClosure_Invoke(TopicRowClosure* self, bool isOn) { TopicScreen_OnRowToggled(self->screen, self->item, isOn); }
void TopicMovieClosure_Invoke(TopicMovieClosure* self) { TopicScreen_OnMovieClicked(self->screen, self->movieName, self->flag); }
}

TopicScreen* TopicScreen_get_Instance() { return SingletonBehaviour_get_Instance<TopicScreen>(); }

void TopicScreen_ctor(TopicScreen* self)
{
    // Negative coordinates mean that no touch is being followed. IsLongSwipe requires both to be 0
    // or more.
    self->pressStart = ZolvaEngine::Vector2{-1, -1};
    self->doubleTapInterval = kTopicDoubleTapInterval;
}

void TopicScreen_Awake(TopicScreen* self)
{
    // A false result ends the set-up, so such an object neither resets its state nor subscribes to
    // the input lock.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->zoomOutStarted = false;
    self->zoomOutDistance = 0;
    self->zoomOutStartScale = 0;
    self->zoomEnabled = false;
    // A list that is already there is kept; one is made only when the field is empty.
    if (self->pageToggles == nullptr)
        self->pageToggles = reinterpret_cast<ToggleBaseList*>(kavrin_object_new(List_AppToggleBase));
    // Never removed: the screen lives as long as its scene, and a destroyed one ignores the call.
    InputLock_add_LockChanged(reinterpret_cast<LockChangedHandler*>(kavrin_delegate_new(App_LockChangedHandler, reinterpret_cast<kavrin::Object*>(self), TopicLockHandler())));
}

void TopicScreen_OnInputEnabledChanged(TopicScreen* self, bool enabled)
{
    // The lock event can still call this after the screen has been destroyed, because the listener
    // added in Awake is not taken off.
    if (!TopicAlive(TopicComponent(self)))
        return;
    // The blocker is the visible side of the lock: it is active exactly while input is off.
    if (TopicAlive(self->inputBlocker))
        ZolvaEngine::GameObject_SetActive(self->inputBlocker, !enabled);
}

bool TopicScreen_get_ZoomEnabled(TopicScreen* self) { return self->zoomEnabled; }
void TopicScreen_set_ZoomEnabled(TopicScreen* self, bool value) { self->zoomEnabled = value; }
kavrin::Object* TopicScreen_get_Topic(TopicScreen* self) { return self->topic; }
// Stores the topic and nothing else. SetTopic is the one that also refreshes the title, the
// buttons and the end page.
void TopicScreen_set_Topic(TopicScreen* self, kavrin::Object* value) { self->topic = value; }
ZolvaEngine::Component* TopicScreen_get_SlideImage(TopicScreen* self) { return self->slideImage; }
ZolvaEngine::Component* TopicScreen_get_IncomingSlideImage(TopicScreen* self) { return self->incomingSlideImage; }
void TopicScreen_SetTitle(TopicScreen* self, kavrin::String* title) { TopicSetText(self->titleText, title); }
void TopicScreen_SetArticleText(TopicScreen* self, kavrin::String* text)
{
    TopicSetText(self->articleText, text);
    if (TopicAlive(self->articleScroll) && kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->articleScroll), ZolvaEngine_UI_ScrollRect) != nullptr)
    {
        static kavrin::Method* setPosition = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "set_normalizedPosition", 1);
        // Scrolls the article back to its beginning, so a new text does not open at the position
        // where the last one was left.
        ZolvaEngine::Vector2 top{0, 1};
        void* args[] = {&top};
        kavrin_runtime_invoke(setPosition, self->articleScroll, args, nullptr);
    }
}

// Makes the screen visible on its article page, with the end page off and the title on. With
// resetFlag it also leaves zoom mode, which is done after activation.
void TopicScreen_ShowTopic(TopicScreen* self, bool resetFlag)
{
    ZolvaEngine::GameObject* own = ZolvaEngine::Component_get_gameObject(TopicComponent(self));
    ZolvaEngine::GameObject_SetActive(own, true);
    if (TopicAlive(self->endPage))
        ZolvaEngine::GameObject_SetActive(self->endPage, false);
    if (TopicAlive(self->titleText))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self->titleText)), true);
    if (resetFlag)
        TopicScreen_ResetZoom(self);
    // The title is read back from the label, so the log line shows what is on the screen; without
    // a label it ends empty.
    kavrin::String* title = TopicAlive(self->titleText) ? ZolvaEngine::UI::Text_Virtual_get_text(self->titleText) : nullptr;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, (kTopicScreenShowLine + (title != nullptr ? ZolvaEngine::ScriptText(title) : std::string())).c_str(),
                               nullptr);
}

void TopicScreen_SetPanelOpen(TopicScreen* self, bool open)
{
    // The flag is stored for readers of PanelOpen, while the two buttons are locked for as long as
    // the panel is open.
    self->panelOpen = open;
    TopicSetInteractable(self->previousButton, !open);
    TopicSetInteractable(self->nextButton, !open);
}

bool TopicScreen_get_PanelOpen(TopicScreen* self) { return self->panelOpen; }

void TopicScreen_add_PageTurned(TopicScreen* self, SwipeHandler* handler)
{
    // The null tests come first because an address inside a delegate that does not exist must not
    // be formed. Combining with null leaves the other delegate as it is.
    self->pageTurned = reinterpret_cast<SwipeHandler*>(kavrin_delegate_combine(self->pageTurned != nullptr ? &self->pageTurned->base.header : nullptr,
                                                                               handler != nullptr ? &handler->base.header : nullptr));
}

void TopicScreen_remove_PageTurned(TopicScreen* self, SwipeHandler* handler)
{
    // Taking off the last listener leaves null, which is why RaisePageTurned tests the field
    // before calling.
    self->pageTurned = reinterpret_cast<SwipeHandler*>(kavrin_delegate_remove(self->pageTurned != nullptr ? &self->pageTurned->base.header : nullptr,
                                                                              handler != nullptr ? &handler->base.header : nullptr));
}

void TopicScreen_RaisePageTurned(TopicScreen* self)
{
    if (self->pageTurned != nullptr)
        kavrin::InvokeDelegate<void>(&self->pageTurned->base);
}

// Changes the picture's scale by delta and moves the picture to suit. The order is fixed: set the
// scale, hold it to its limits, move by the part that was really applied, then clamp, because the
// clamp depends on the final scale.
void TopicScreen_ZoomBy(TopicScreen* self, bool animated, float delta, ZolvaEngine::Vector2 focus)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    if (delta == 0 || slide == nullptr)
        return;
    // Holds the change that really takes effect. It starts as the wish and is shortened below when
    // the upper limit cuts it.
    ZolvaEngine::Vector3 applied{delta, delta, 0};
    ZolvaEngine::Vector3 scale = ZolvaEngine::Transform_get_localScale(slide);
    scale = ZolvaEngine::Vector3{scale.x + applied.x, scale.y + applied.y, scale.z + applied.z};
    ZolvaEngine::Transform_set_localScale(slide, scale);
    if (delta < 0 && scale.x < 1)
    {
        // A press that began unzoomed and ends below scale 1 leaves zoom mode altogether.
        // Otherwise the scale is only held at 1 and zoom mode goes on.
        if (self->pressedUnzoomed)
            TopicScreen_ResetZoom(self);
        else
            ZolvaEngine::Transform_set_localScale(slide, ZolvaEngine::Vector3{1, 1, 0});
    }
    else if (scale.x > self->maxZoom)
    {
        // Takes the excess out of the applied change, so the picture is not shifted for growth
        // that did not happen. With maxZoom 4, scale 3.9 and delta 0.3 the sum is 4.2, the
        // overshoot 0.2 and the applied change 0.1.
        const ZolvaEngine::Vector3 overshoot{scale.x - self->maxZoom, scale.y - self->maxZoom, scale.z};
        applied = ZolvaEngine::Vector3{applied.x - overshoot.x, applied.y - overshoot.y, applied.z - overshoot.z};
        ZolvaEngine::Transform_set_localScale(slide, ZolvaEngine::Vector3{self->maxZoom, self->maxZoom, 0});
    }
    if (delta >= 0 || !animated)
    {
        // Moves against the focus, in proportion to its distance from the screen's centre. On a
        // screen 1000 wide, a focus at x 700 and an applied change of 0.1 give (700 - 500) * -0.1
        // = -20, so the picture goes 20 to the left.
        const ZolvaEngine::Vector3 shift{(focus.x - TopicWidth() * 0.5f) * -applied.x, (focus.y - TopicHeight() * 0.5f) * -applied.y, 0};
        TopicScreen_MoveBy(self, shift);
    }
    else if (TopicAlive(self->homeAnchor))
    {
        // The animated zoom-out walks the image to the home anchor, arriving as the scale reaches 1.
        const ZolvaEngine::Vector3 anchor = ZolvaEngine::Transform_get_position(self->homeAnchor);
        const ZolvaEngine::Vector3 target{anchor.x, anchor.y, 0};
        ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(slide);
        // Start scale and distance are measured on the first step of a zoom-out only; measuring
        // again on each step would make the steps shrink with the remaining way.
        if (!self->zoomOutStarted)
        {
            self->zoomOutStartScale = ZolvaEngine::Transform_get_localScale(slide).x;
            self->zoomOutDistance = std::sqrt((target.x - at.x) * (target.x - at.x) + (target.y - at.y) * (target.y - at.y) + (target.z - at.z) * (target.z - at.z));
        }
        // The divisor is the number of steps left until scale 1. From scale 3 with delta -0.1 that
        // is 20 steps, so a distance of 200 is covered in steps of 10. A start scale of 1 makes
        // the divisor 0, which is why the step is tested for being finite.
        const float step = self->zoomOutDistance / ((self->zoomOutStartScale - 1) / std::fabs(delta));
        const ZolvaEngine::Vector3 d{target.x - at.x, target.y - at.y, target.z - at.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // MoveTowards: the target itself once it lies within the step (a non-finite step too).
        if (length <= step || length == 0 || !std::isfinite(step))
            at = target;
        else
            at = ZolvaEngine::Vector3{at.x + d.x / length * step, at.y + d.y / length * step, at.z + d.z / length * step};
        ZolvaEngine::Transform_set_position(slide, at);
        // Stays set across the frames of one animation; AnimateZoom clears it when it ends, so the
        // next zoom-out measures again.
        self->zoomOutStarted = true;
    }
    TopicScreen_ClampToView(self);
}

void TopicScreen_MoveBy(TopicScreen* self, ZolvaEngine::Vector3 delta)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    if (slide == nullptr)
        return;
    // The move is made freely and corrected afterwards, so callers need not work out how far the
    // picture may go.
    const ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(slide);
    ZolvaEngine::Transform_set_position(slide, ZolvaEngine::Vector3{at.x + delta.x, at.y + delta.y, at.z + delta.z});
    TopicScreen_ClampToView(self);
}

// Moves the picture so that it keeps covering the area it fills at scale 1. At scale 1 this leaves
// a single position; the larger the scale, the more room there is to drag.
void TopicScreen_ClampToView(TopicScreen* self)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    if (slide == nullptr)
        return;
    const float factor = ScreenScale_get_Factor();
    // Cast without a check, so the picture has to sit on a RectTransform.
    const ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(slide));
    const ZolvaEngine::Vector3 scale = ZolvaEngine::Transform_get_localScale(slide);
    // Lower-case w and h are the picture's size at scale 1 after the screen factor, upper-case W
    // and H its size as zoomed now.
    const float w = size.x * factor, h = size.y * factor, W = w * scale.x, H = h * scale.y;
    ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(slide);
    // The left and lower edges of the zoomed picture, worked out from its centre. With w 1000 and
    // scale 2, W is 2000 and kx may lie between -1000 and 0.
    const float kx = at.x - W * 0.5f, ky = at.y - H * 0.5f;
    if (ky > 0)
        at.y -= ky;
    else if (ky < h - H)
        at.y -= H + ky - h;
    // A left edge right of 0 would leave a gap: at.x 1100 gives kx 100, and the picture goes back
    // to 1000. On the other side, at.x -200 gives kx -1200, below -1000, and the picture moves
    // right by 200.
    if (kx > 0)
        at.x -= kx;
    else if (kx < w - W)
        at.x -= W + kx - w;
    ZolvaEngine::Transform_set_position(slide, at);
}

// Ends zoom mode from any state: scale 1, toggle off, flags cleared, overlay hidden. The position
// is not touched here; ZoomBy clamps after calling this.
void TopicScreen_ResetZoom(TopicScreen* self)
{
    if (ZolvaEngine::Transform* slide = TopicSlide(self))
        ZolvaEngine::Transform_set_localScale(slide, ZolvaEngine::Vector3{1, 1, 0});
    if (ZolvaEngine::Component* toggle = TopicSlideToggle(self))
    {
        TopicToggleSet(toggle, false, true);
        // Enabled only after the toggle has been switched off, because OnContentToggled ends by
        // making this same toggle non-interactable.
        TopicToggleInteractable(toggle, true);
    }
    // Also after the toggle, since OnContentToggled writes zoomEnabled itself.
    self->zoomEnabled = false;
    self->pressedUnzoomed = false;
    if (TopicAlive(self->zoomOverlay))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(self->zoomOverlay), false);
}

void TopicScreen_BringBlockerToFront(TopicScreen* self)
{
    // Last among its siblings, so the blocker lies over the others and catches input meant for
    // them.
    if (TopicAlive(self->inputBlocker))
        TopicLastSibling(ZolvaEngine::GameObject_get_transform(self->inputBlocker));
}

void TopicScreen_ShowZoomOverlay(TopicScreen* self)
{
    if (!TopicAlive(self->zoomOverlay))
        return;
    // Activated first and then put last, so the overlay also covers what was moved to the front
    // before it.
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(self->zoomOverlay), true);
    TopicLastSibling(ZolvaEngine::Component_get_transform(self->zoomOverlay));
}

// Enters or leaves zoom mode when the picture's toggle changes. It switches the view, sets the
// flags that Update and OnSwipe read, and then takes the toggle out of use, because taps on the
// zoomed picture are handled by OnPress.
void TopicScreen_OnContentToggled(TopicScreen* self, bool isOn)
{
    // Asked for before the overlay, so when both handlers run at once the overlay is put last
    // after the blocker.
    TopicWhenSwapFinished(self, TopicScreen_BringBlockerToFront);
    if (isOn)
        TopicWhenSwapFinished(self, TopicScreen_ShowZoomOverlay);
    // The tap that ends a long swipe is no tap on the picture.
    if (TopicScreen_IsLongSwipe(self))
    {
        // The toggle has already changed by now, so it is set back, and silently: a notification
        // would bring this method to run again.
        TopicToggleSet(TopicSlideToggle(self), !isOn, false);
        return;
    }
    // Only entering zoom mode is logged, not leaving it.
    if (isOn)
        AnalyticsEvents_LogEvent(kavrin_string_new(kTopicZoomCategory), kavrin_string_new(kTopicZoomAction), nullptr, -1);
    self->contentExpanded = isOn;
    if (ModelController* controller = ModelController_get_Instance(); ModelController_IsAlive(controller))
        ModelController_SelectByName(controller, kavrin_string_new(kTopicZoomViewName), isOn);
    self->zoomEnabled = isOn;
    // It becomes usable again through ResetZoom, or in Update on the first release seen while zoom
    // mode is off and the menu is closed.
    TopicToggleInteractable(TopicSlideToggle(self), false);
}

// Tells a double tap from a first tap. A first tap only records its time and whether the picture
// was unzoomed; Update decides later, once the interval has passed, whether it stays a single tap.
void TopicScreen_OnPress(TopicScreen* self)
{
    ZolvaEngine::GameObject* selected = TopicSelected();
    GestureInputDevice& device = GestureInput_Device();
    const float now = device.Time();
    // Both conditions are needed: the time since the last press, with some slack, and the same
    // selected object, so two quick taps on different things are not a double tap.
    if (now - self->lastPressTime <= self->doubleTapInterval + kTopicDoubleTapSlack &&
        ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(selected), reinterpret_cast<ZolvaEngine::Object*>(self->lastPressSelection)))
    {
        // Puts the last press at -1 so that a third quick tap starts a new pair instead of forming
        // another double tap with the second.
        self->lastPressTime = -1;
        const Vector3 mouse = device.MousePosition();
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_DoubleTapZoom(self, mouse.x, mouse.y));
        // Cleared so that Update does not take the finished double tap for a single tap and reset
        // the zoom it has just started.
        self->pressedUnzoomed = false;
        self->isPressed = false;
    }
    else
    {
        self->lastPressTime = now;
        // Compared with a tolerance, because the scale is the sum of many float steps and may miss
        // 1 by a little.
        self->pressedUnzoomed = std::fabs(TopicScaleX(self) - 1) < 0.01f;
        self->isPressed = true;
    }
    self->lastPressSelection = TopicSelected();
}

// Reads the input once per frame and runs in two parts. The first serves zoom mode or, with zoom
// mode off, gives the picture's toggle back on release; the second keeps a horizontal drag on an
// unzoomed picture from counting as a tap.
void TopicScreen_Update(TopicScreen* self)
{
    GestureInputDevice& device = GestureInput_Device();
    const int32_t touches = device.TouchCount();
    ZolvaEngine::Component* toggle = TopicSlideToggle(self);
    // An axis the device does not have reads as 0, so a missing wheel or mouse neither zooms nor
    // drags.
    auto axis = [&](const char* name) { return device.HasAxis(name) ? device.GetAxis(name) : 0.0f; };
    const bool modelAnimating = s_TopicHooks.modelAnimationPlaying != nullptr && s_TopicHooks.modelAnimationPlaying();
    // A running model animation or the input lock suspends zooming without ending zoom mode; it
    // goes on as soon as both allow it.
    if (self->zoomEnabled && !modelAnimating && InputLock_get_InputAllowed())
    {
        ZolvaEngine::Transform* slide = TopicSlide(self);
        const ZolvaEngine::Vector2 size =
            slide != nullptr ? ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(slide)) : ZolvaEngine::Vector2{0, 0};
        if (size.x != 0)
        {
            // The limit is derived from the picture's own width, so the zoomed width stops at
            // 2048: a width of 512 allows scale 4, one of 1024 scale 2. A width of 0 skips this
            // and keeps the last limit.
            self->maxZoom = 2048.0f / size.x;
            self->maxZoomScale = ZolvaEngine::Vector2{self->maxZoom, self->maxZoom};
        }
        if (touches == 0 ? device.GetMouseButtonDown(0) : device.GetTouch(0).phase == kTouchBegan)
            TopicScreen_OnPress(self);
        // A single tap on the unzoomed picture ends zoom mode. It is recognised only after the
        // double-tap interval has passed with nothing held down, since until then a second tap may
        // still follow.
        if (touches == 0 && !device.GetMouseButton(0) && device.Time() - self->lastPressTime > self->doubleTapInterval && self->pressedUnzoomed)
            TopicScreen_ResetZoom(self);
        if (touches > 0)
        {
            // Averages the movement of all fingers: moves of 10 and 20 shift the picture by 15,
            // while two fingers moving apart equally cancel out and only zoom.
            ZolvaEngine::Vector2 sum{0, 0};
            for (int32_t i = 0; i < touches; ++i)
            {
                const GestureTouch t = device.GetTouch(i);
                sum.x += t.deltaPosition.x;
                sum.y += t.deltaPosition.y;
            }
            // Dragging needs a picture larger than its normal size; at scale 1 the clamp would
            // undo the movement anyway.
            if (TopicScaleX(self) > 1)
                TopicScreen_MoveBy(self, ZolvaEngine::Vector3{sum.x / float(touches), sum.y / float(touches), 0});
        }
        else if (device.GetMouseButton(0) && TopicScaleX(self) > 1)
            TopicScreen_MoveBy(self, ZolvaEngine::Vector3{axis(kTopicMouseXAxis) * 50, axis(kTopicMouseYAxis) * 50, 0});
        if (touches == 2)
        {
            const GestureTouch a = device.GetTouch(0), b = device.GetTouch(1);
            // The point midway between the fingers serves as the focus, so the picture grows
            // around the pinch and not around the screen's centre.
            const ZolvaEngine::Vector2 focus{(a.position.x + b.position.x) / 2, (a.position.y + b.position.y) / 2};
            const double now = std::hypot(double(a.position.x - b.position.x), double(a.position.y - b.position.y));
            // The distance in the frame before, found by taking each finger's last movement off
            // its position. Comparing the two distances tells spreading from closing.
            const double before = std::hypot(double((a.position.x - a.deltaPosition.x) - (b.position.x - b.deltaPosition.x)),
                                              double((a.position.y - a.deltaPosition.y) - (b.position.y - b.deltaPosition.y)));
            const double dx = double(a.deltaPosition.x - b.deltaPosition.x) / double(TopicWidth());
            const double dy = double(a.deltaPosition.y - b.deltaPosition.y) / double(TopicHeight());
            const int sign = now > before ? 1 : now < before ? -1 : 0;
            // The direction comes from the change of distance, the amount from the fingers'
            // relative movement as a share of the screen. On a screen 1000 wide, fingers spreading
            // by 50 across give a share of 0.05 and a delta of 0.2.
            const float delta = float(sign * 4 * std::sqrt(dx * dx + dy * dy));
            TopicScreen_ZoomBy(self, false, delta, focus);
            // Spreading the fingers shows that the press was no tap; without this the single-tap
            // test would end zoom mode shortly after the fingers lift.
            if (delta > 0)
                self->pressedUnzoomed = false;
        }
        else if (const float wheel = axis(kTopicScrollAxis); wheel != 0)
        {
            // The wheel's value is used directly as the change of scale, with the mouse position
            // as the focus.
            const Vector3 mouse = device.MousePosition();
            TopicScreen_ZoomBy(self, false, wheel, ZolvaEngine::Vector2{mouse.x, mouse.y});
        }
    }
    else if (!self->zoomEnabled && !self->menuOpen)
    {
        // Gives the toggle back after OnContentToggled or the drag guard took it out of use. An
        // open menu is left out above, because SetMenuOpen decides about the toggle then.
        const bool released = touches == 1 ? device.GetTouch(0).phase == kTouchEnded : device.GetMouseButtonUp(0);
        if (released && toggle != nullptr)
            TopicToggleInteractable(toggle, true);
    }
    // The drag guard: a horizontal drag on the unzoomed image is no tap on it.
    if (TopicScaleX(self) <= 1)
    {
        // Zoom mode need not be on here, so the start of the press is noted separately from
        // OnPress.
        if (touches == 0 ? device.GetMouseButtonDown(0) : device.GetTouch(0).phase == kTouchBegan)
            self->isPressed = true;
        if (self->isPressed)
        {
            // With one finger the drag must exceed a fiftieth of the screen width within one
            // frame, 20 on a width of 1000; with the mouse its x axis must exceed 1 while the
            // button is held. Slower movement still counts as a tap.
            const bool dragged = touches == 1 ? std::fabs(device.GetTouch(0).deltaPosition.x) > TopicWidth() / 50
                                              : device.GetMouseButton(0) && std::fabs(axis(kTopicMouseXAxis)) > 1;
            if (dragged)
            {
                // A toggle that is not interactable ignores the release that ends the drag, so the
                // picture does not open.
                if (toggle != nullptr)
                    TopicToggleInteractable(toggle, false);
                // One disabling per press is enough; the next press starts the watch again.
                self->isPressed = false;
            }
        }
    }
}

kavrin::IEnumerator* TopicScreen_DoubleTapZoom(TopicScreen* self, float x, float y)
{
    // Works both ways: a zoomed picture goes back to 1, an unzoomed one grows to the limit last
    // worked out in Update.
    const float target = TopicScaleX(self) > 1 ? 1.0f : self->maxZoom;
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_AnimateZoom(self, x, y, target));
}

// Steps the scale towards the target once per frame through ZoomBy. It ends on arrival, when the
// picture is gone, when the step is 0 or not finite, or at the first new press, which leaves the
// scale where it is.
kavrin::IEnumerator* TopicScreen_AnimateZoom(TopicScreen* self, float x, float y, float target)
{
    // Worked out once from the first frame and used for every step. A frame lasting a twentieth of
    // the animation time gives steps of 0.05, so a change of scale by 1 takes about that time at a
    // steady frame rate.
    float rate = TopicDeltaTime() / kTopicZoomAnimationSeconds;
    if (target < TopicScaleX(self))
        rate = -rate;
    // The end is found by an exact comparison, which works because ZoomBy sets the scale to
    // exactly 1 or maxZoom once a step goes past that limit.
    for (;;)
    {
        // Nothing to scale, or a step that moves nothing: the animation cannot advance.
        if (TopicScaleX(self) == target || TopicSlide(self) == nullptr || rate == 0 || !std::isfinite(rate))
        {
            self->zoomOutStarted = false;
            co_return;
        }
        TopicScreen_ZoomBy(self, true, rate, ZolvaEngine::Vector2{x, y});
        co_yield nullptr;
        // Tested only after the wait, so the press that started the animation does not stop it in
        // the same frame.
        if (TopicPressBegins())
        {
            // Cleared on this way out too, or the next zoom-out would use the distance and start
            // scale of the interrupted one.
            self->zoomOutStarted = false;
            co_return;
        }
    }
}

void TopicScreen_ShowLabels(TopicScreen* self, bool shown)
{
    // The link works on the picture's component, so nothing happens without a live picture.
    if (s_TopicHooks.showLabelEntries != nullptr && TopicAlive(self->slideImage))
        s_TopicHooks.showLabelEntries(self->slideImage, shown);
}

// Subscribes to touch, language and gesture events while the screen is enabled. Each one has its
// counterpart in OnDisable; an event added here alone would call the screen twice after it is
// switched off and on.
void TopicScreen_OnEnable(TopicScreen* self)
{
    // The owner and the method key together identify the entry, because the lambda itself could
    // not be found again for removal.
    TouchDriver::Swipe.Add(self, GestureMethodKey::Of(&TopicScreen_OnSwipe),
                           [self](Vector2 start, int32_t direction, float velocity) { TopicScreen_OnSwipe(self, start, direction, velocity); });
    TouchDriver::DragStarted.Add(self, GestureMethodKey::Of(&TopicScreen_OnTouchStarted),
                                 [self](Vector2 first, Vector2 second) { TopicScreen_OnTouchStarted(self, first, second); });
    TouchDriver::DragFinished.Add(self, GestureMethodKey::Of(&TopicScreen_OnTouchEnded), [self](Vector2 position) { TopicScreen_OnTouchEnded(self, position); });
    Localizer_add_LanguageChanged(reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(
                                      App_LanguageChangedHandler, TopicSelf(self), kavrin_class_get_method_from_name(App_TopicScreen, "OnLanguageChanged", 0))),
                                  false);
    TouchGestureEvents::GestureEvent.Add(self, GestureMethodKey::Of(&TopicScreen_OnGesture), [self](GestureInfo* info) { TopicScreen_OnGesture(self, info); });
}

void TopicScreen_OnDisable(TopicScreen* self)
{
    // The selection belongs to the topic on show, so it is dropped when the screen is disabled.
    if (SelectionManager* selection = SelectionManager_get_Instance(); TopicAlive(selection))
        SelectionManager_ClearSelection(selection, true, false);
    TouchDriver::Swipe.Remove(self, GestureMethodKey::Of(&TopicScreen_OnSwipe));
    TouchDriver::DragStarted.Remove(self, GestureMethodKey::Of(&TopicScreen_OnTouchStarted));
    TouchDriver::DragFinished.Remove(self, GestureMethodKey::Of(&TopicScreen_OnTouchEnded));
    // Builds a second delegate with the same target and method as the one added in OnEnable, which
    // the removal has to recognise as the same listener.
    Localizer_remove_LanguageChanged(reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(
        App_LanguageChangedHandler, TopicSelf(self), kavrin_class_get_method_from_name(App_TopicScreen, "OnLanguageChanged", 0))));
    TouchGestureEvents::GestureEvent.Remove(self, GestureMethodKey::Of(&TopicScreen_OnGesture));
}

// ---- swipes and figure paging ----

float TopicScreen_GetPointerDistance(Vector2 point)
{
    GestureInputDevice& device = GestureInput_Device();
    const int32_t touches = device.TouchCount();
    // Without touches the distance is 0, so pressing with the mouse does not reach the length of a
    // long swipe.
    if (touches == 0)
        return 0;
    Vector2 pointer{0, 0};
    for (int32_t i = 0; i < touches; ++i)
    {
        const GestureTouch touch = device.GetTouch(i);
        pointer.x += touch.position.x;
        pointer.y += touch.position.y;
    }
    // The pointer is the average of all fingers: touches at x 100 and 300 count as 200, which lies
    // 150 from a start at 50 on the same height.
    pointer.x /= float(touches);
    pointer.y /= float(touches);
    return std::hypot(pointer.x - point.x, pointer.y - point.y);
}

// The threshold is a share of the screen width, for vertical movement as well, and reaching it
// exactly counts.
bool TopicScreen_IsLongSwipeFrom(TopicScreen*, Vector2 point) { return TopicScreen_GetPointerDistance(point) >= TopicWidth() * kTopicLongSwipeShare; }

bool TopicScreen_IsLongSwipe(TopicScreen* self)
{
    // Without a recorded start there is no swipe. The test on both coordinates matches the (-1,
    // -1) that marks this state.
    return self->pressStart.x >= 0 && self->pressStart.y >= 0 && TopicScreen_IsLongSwipeFrom(self, self->pressStart);
}

// The second point of the event is the one kept as the start; IsLongSwipe measures the fingers'
// distance from it.
void TopicScreen_OnTouchStarted(TopicScreen* self, Vector2, Vector2 second) { self->pressStart = second; }

// Clears the start, so a later tap is not measured against an old touch.
void TopicScreen_OnTouchEnded(TopicScreen* self, Vector2) { self->pressStart = Vector2{-1, -1}; }

// Pages forward or back on a long, fast swipe. Figures of the topic come first; only at the first
// or last figure does the swipe go on to another page or topic, and then only if the matching
// button could be pressed too.
void TopicScreen_OnSwipe(TopicScreen* self, Vector2 start, int32_t direction, float velocity)
{
    // Measured and logged before any test, so refused swipes appear in the log as well.
    const float distance = TopicScreen_GetPointerDistance(start);
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log,
                               (kTopicSwipeLine + std::to_string(velocity) + kTopicSwipeDistanceLine + std::to_string(distance)).c_str(), nullptr);
    // Expanded content, locked input, an open tour, an open side menu or too low a speed each make
    // the screen ignore the swipe.
    if (self->contentExpanded || !InputLock_get_InputAllowed() || TopicOnboardingOpen() || velocity < kTopicSwipeMinVelocity || TopicSideMenuOpen())
        return;
    if (distance < TopicWidth() * kTopicLongSwipeShare)
        return;
    if (direction == 2)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, kTopicSwipeForwardLine, nullptr);
        // With three figures, a swipe on figure 0 or 1 shows the next figure, while one on figure
        // 2 moves on with GoNext.
        if (TopicIsFigure(self) && TopicCurrentFigure(self) != TopicFigureCount(self) - 1)
            TopicScreen_NextSlide(self);
        else if (TopicAlive(self->nextButton) && ZolvaEngine::UI::Selectable_get_interactable(self->nextButton))
            TopicScreen_GoNext(self, true);
    }
    else if (direction == 1)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, kTopicSwipeBackLine, nullptr);
        // The mirror case: figure 0 is the border here, and GoPrevious takes over from it.
        if (TopicIsFigure(self) && TopicCurrentFigure(self) != 0)
            TopicScreen_PreviousSlide(self);
        else if (TopicAlive(self->previousButton) && ZolvaEngine::UI::Selectable_get_interactable(self->previousButton))
            TopicScreen_GoPrevious(self, true);
    }
}

void TopicScreen_OnGesture(TopicScreen* self, GestureInfo* info)
{
    if (!TopicAlive(TopicComponent(self)) || info == nullptr)
        return;
    // The gesture event may reach a screen that is switched off, and a hidden screen must not turn
    // its pages.
    if (ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(TopicComponent(self))))
        TopicScreen_HandleGesture(self, info->get_Value());
}

void TopicScreen_HandleGesture(TopicScreen* self, int32_t value)
{
    if (!TopicIsFigure(self))
        return;
    // A picture zoomed beyond this limit is dragged by the same movement, so paging is refused
    // then.
    if (TopicScaleX(self) > kTopicPagingMaxScale || !InputLock_get_InputAllowed() || TopicOnboardingOpen() || TopicSideMenuOpen())
        return;
    // The numbers run the other way round than in OnSwipe: here 1 goes forward and 2 goes back.
    if (value == 1)
        TopicScreen_NextSlide(self);
    else if (value == 2)
        TopicScreen_PreviousSlide(self);
}

void TopicScreen_NextSlide(TopicScreen* self)
{
    // Wraps around: with three figures, figure 2 is followed by 0. OnSwipe leaves for the next
    // topic before this can happen, so the wrap shows for gestures.
    const int32_t next = TopicCurrentFigure(self) + 1 > TopicFigureCount(self) - 1 ? 0 : TopicCurrentFigure(self) + 1;
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_ChangeSlide(self, next, true));
}

void TopicScreen_PreviousSlide(TopicScreen* self)
{
    int32_t previous = TopicCurrentFigure(self) - 1;
    // Going back from the first figure wraps to the last one.
    if (previous < 0)
        previous = TopicFigureCount(self) - 1;
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_ChangeSlide(self, previous, false));
}

// Slides the picture out by one width while the incoming image shows the next figure, then
// switches the page toggle and puts the picture back. Input is off for the whole routine, so each
// way out has to switch it on again.
kavrin::IEnumerator* TopicScreen_ChangeSlide(TopicScreen* self, int32_t index, bool forward)
{
    InputLock_set_InputAllowed(false);
    // Forgets the last press, so a tap before the change and one after it are not taken for a
    // double tap.
    self->lastPressTime = -1;
    self->pressedUnzoomed = false;
    ZolvaEngine::Transform* slide = TopicSlide(self);
    if (index == TopicCurrentFigure(self) || slide == nullptr || !TopicAlive(self->incomingSlideImage))
    {
        // Nothing to slide: the same figure is asked for, or one of the images is missing. The
        // routine still waits a frame before it unlocks.
        co_yield nullptr;
        InputLock_set_InputAllowed(true);
        co_return;
    }
    TopicSetComponentActive(self->incomingSlideImage, true);
    if (kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->incomingSlideImage), ZolvaEngine_UI_Image) != nullptr)
        ZolvaEngine::UI::Image_set_sprite(reinterpret_cast<ZolvaEngine::UI::Image*>(self->incomingSlideImage),
                                          s_TopicHooks.figureImage != nullptr ? s_TopicHooks.figureImage(self->topic, index) : nullptr);
    const float width = ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(slide)).x;
    const Vector3 at = ZolvaEngine::Transform_get_position(slide);
    const Vector2 start{at.x, at.y};
    // The size is in layout units and the position in screen units, so the width is multiplied by
    // the screen factor. A width of 800 and a factor of 1.5 give a shift of 1200.
    const float shift = width * ScreenScale_get_Factor();
    const Vector2 target{forward ? start.x - shift : start.x + shift, start.y};
    ZolvaEngine::Transform* incoming = ZolvaEngine::Component_get_transform(self->incomingSlideImage);
    // The new figure starts one shift away on the side it comes from. Going forward from x 1000
    // with a shift of 1200, it starts at 2200 and the picture heads for -200.
    ZolvaEngine::Transform_set_position(incoming, Vector3{forward ? start.x + shift : start.x - shift, start.y, 0});
    if (s_TopicHooks.slideAnimate != nullptr)
        s_TopicHooks.slideAnimate(true);
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_MoveSlide(self, start.x, start.y, target.x, target.y));
    // Switched on with notification, so the toggle's listeners learn which figure is now current.
    // A topic without page toggles, or with fewer of them, skips this.
    if (TopicPages(self) != nullptr && index >= 0 && index < kavrin::list_detail::GetCount(TopicPages(self)))
        ToggleBase_set_isOn(kavrin::list_detail::GetItem(TopicPages(self), index), true);
    // Looked up again because the picture may have been destroyed while the routine waited.
    if ((slide = TopicSlide(self)) != nullptr)
        ZolvaEngine::Transform_set_position(slide, Vector3{start.x, start.y, 0});
    TopicSetComponentActive(self->incomingSlideImage, false);
    InputLock_set_InputAllowed(true);
}

// Moves the picture to the target at an even speed, one step per frame. It ends when the picture
// is gone or its x is near enough to the target; y is not tested, since ChangeSlide passes the
// same y for both ends.
kavrin::IEnumerator* TopicScreen_MoveSlide(TopicScreen* self, float startX, float startY, float targetX, float targetY)
{
    const Vector2 start{startX, startY}, target{targetX, targetY};
    const float length = std::hypot(start.x - target.x, start.y - target.y);
    for (;;)
    {
        ZolvaEngine::Transform* slide = TopicSlide(self);
        if (slide == nullptr)
            co_return;
        const Vector3 p = ZolvaEngine::Transform_get_position(slide);
        if (std::fabs(p.x - target.x) <= kTopicSlideArrival)
            co_return;
        // The speed comes from the whole way, not from what is left of it: a frame lasting a tenth
        // of the slide time covers a tenth of the length.
        const float step = length * (TopicDeltaTime() / kTopicSlideSeconds);
        // Nothing moves on a zero frame time; the next frame goes on.
        const Vector2 d{target.x - p.x, target.y - p.y};
        const float remaining = std::hypot(d.x, d.y);
        // The target itself is the default, so the last step lands on it exactly and cannot
        // overshoot.
        Vector2 next = target;
        if (remaining > step && remaining > 0)
            next = Vector2{p.x + d.x / remaining * step, p.y + d.y / remaining * step};
        ZolvaEngine::Transform_set_position(slide, Vector3{next.x, next.y, 0});
        co_yield nullptr;
    }
}

void TopicScreen_PlaceIncomingSlide(TopicScreen* self)
{
    if (!TopicAlive(self->incomingSlideImage))
        return;
    ZolvaEngine::Transform* slide = TopicSlide(self);
    // Without a picture the width is 0 and the incoming image is placed at its parent's origin.
    // The position is local, so the screen factor is not applied.
    const float width = slide != nullptr ? ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(slide)).x : 0.0f;
    ZolvaEngine::Transform_set_localPosition(ZolvaEngine::Component_get_transform(self->incomingSlideImage), Vector3{width, 0, 0});
}

// ---- content, navigation and panels ----

void TopicScreen_SetTopic(TopicScreen* self, kavrin::Object* topic)
{
    // Stored first, because ShowEndPage at the end of this method reads the topic from the screen.
    self->topic = topic;
    TopicSetText(self->titleText, s_TopicHooks.itemName != nullptr && topic != nullptr ? s_TopicHooks.itemName(topic) : nullptr);
    // Set silently: a notification would run the download handler and take the topic off the list
    // again.
    TopicToggleSet(self->downloadToggle, s_TopicHooks.downloadContains != nullptr && topic != nullptr && s_TopicHooks.downloadContains(topic), false);
    const int32_t index = TopicIndexOf(topic);
    // Enabled from index 2 upwards. For index 0, ShowEndPage sets the button again below.
    TopicSetInteractable(self->previousButton, index > 1);
    if (s_TopicHooks.slideResetAfterSwap != nullptr)
        TopicWhenSwapFinished(self, [](TopicScreen*) { s_TopicHooks.slideResetAfterSwap(); });
    // The same three buttons serve every topic, so the listeners of the former topic have to go
    // before new ones are added.
    TopicClearClicks(self->scoredEntryButton);
    TopicClearClicks(self->endPageButton);
    TopicClearClicks(self->nextTopicButton);
    // The value has three meanings: below -1 the topic has no end page, at -1 it has one without a
    // scored entry, and from 0 upwards it is the position of that entry in list 1.
    const int32_t scored = TopicFirstScored(topic);
    if (scored < -1)
    {
        // The buttons of the end page keep no listeners in this case, as GoNext never shows that
        // page for such a topic.
        TopicScreen_ShowEndPage(self, false);
        return;
    }
    TopicSetComponentActive(self->scoredEntryButton, scored >= 0);
    if (scored >= 0)
        TopicAddClick(self->scoredEntryButton, TopicSelf(self), "OpenScoredEntry");
    // The end page's own button goes back to the topic's page.
    TopicAddClick(self->endPageButton, TopicSelf(self), "OnPreviousClicked");
    // The last topic has no next one to offer: with five items in the list this is index 4.
    if (index + 1 == TopicListCount(0))
        TopicSetComponentActive(self->nextTopicButton, false);
    else
    {
        TopicSetComponentActive(self->nextTopicButton, true);
        TopicAddClick(self->nextTopicButton, TopicSelf(self), "GoToNextTopic");
    }
    TopicScreen_ShowEndPage(self, false);
}

// Switches between the article and the end page: the title and the article's parent object are
// active exactly when the end page is not. The navigation buttons are set for the page now
// visible.
void TopicScreen_ShowEndPage(TopicScreen* self, bool show)
{
    TopicSetComponentActive(self->titleText, !show);
    TopicSetObjectActive(TopicParentObject(self->articleScroll), !show);
    TopicSetObjectActive(self->endPage, show);
    const int32_t index = TopicIndexOf(self->topic);
    // On the last topic the next button works on the article, where it leads to the end page, but
    // not on the end page itself. On other topics it is enabled on both.
    TopicSetInteractable(self->nextButton, index == TopicListCount(0) - 1 ? !show : true);
    // On the first topic the previous button has a use only on the end page, where it leads back
    // to the article.
    if (index == 0)
        TopicSetInteractable(self->previousButton, show);
}

// Goes forward in two steps, from the article to the end page and from there to the next topic. A
// topic without an end page goes straight to the next one.
void TopicScreen_GoNext(TopicScreen* self, bool fromSwipe)
{
    TopicRaiseBeforeNavigate(self);
    if (TopicFirstScored(self->topic) < -1 || (TopicAlive(self->endPage) && ZolvaEngine::GameObject_get_activeSelf(self->endPage)))
        TopicScreen_GoToNextTopic(self);
    else
        TopicScreen_ShowEndPage(self, true);
    // Logged for either step, with the action telling a swipe from a button.
    TopicNavigationEvent(fromSwipe);
}

void TopicScreen_GoPrevious(TopicScreen* self, bool fromSwipe)
{
    TopicRaiseBeforeNavigate(self);
    // From the end page the way back is the article of the same topic, so no other topic is
    // opened.
    if (TopicAlive(self->endPage) && ZolvaEngine::GameObject_get_activeSelf(self->endPage))
        TopicScreen_ShowEndPage(self, false);
    else
    {
        // Walks back over items that are no topic entries: from index 5, with a heading at 4 and a
        // topic at 3, it stops at 3. The search ends at 0 whatever that item is.
        int32_t n = TopicIndexOf(self->topic) - 1;
        while (n >= 1 && !TopicIsTopicEntry(TopicListItem(0, n)))
            --n;
        // From index 0 the step gives -1, which is raised to 0.
        TopicScreen_ShowTopicAt(self, n < 0 ? 0 : n);
    }
    TopicNavigationEvent(fromSwipe);
}

void TopicScreen_OnPreviousClicked(TopicScreen* self) { TopicScreen_GoPrevious(self, false); }
void TopicScreen_OnNextClicked(TopicScreen* self) { TopicScreen_GoNext(self, false); }

void TopicScreen_GoToNextTopic(TopicScreen* self)
{
    int32_t i = TopicIndexOf(self->topic) + 1;
    const int32_t count = TopicListCount(0);
    // Skips items that are no topic entries but stops at the last item of the list in any case;
    // ShowTopicAt decides what to do with an item that is no topic.
    while (i < count - 1 && !TopicIsTopicEntry(TopicListItem(0, i)))
        ++i;
    TopicScreen_ShowTopicAt(self, i);
}

// Opens the list item at an index through the part selection view. An index outside the list, or
// an item that is no topic entry, gives a null entry: the number is still passed on, but the topic
// on show is not cleared and the routine returns at once.
void TopicScreen_ShowTopicAt(TopicScreen* self, int32_t index)
{
    kavrin::Object* item = TopicListItem(0, index);
    kavrin::Object* entry = TopicIsTopicEntry(item) ? item : nullptr;
    if (s_TopicHooks.setTopicNumber != nullptr)
        s_TopicHooks.setTopicNumber(index);
    // True when a scene command topic is left for anything that is not one; the open routine then
    // refreshes the layers first.
    const bool leaving = TopicIsSceneCommand(self->topic) && (entry == nullptr || !TopicIsSceneCommand(entry));
    ZolvaEngine::Component* view = ZolvaEngine::Component_GetComponentOf(TopicComponent(self), App_PartSelectionView);
    // The shown topic leaves the screen before another fills it: a figure topic's page toggles,
    // rows and labels would otherwise stay beside the next topic's.
    if (TopicAlive(view) && entry != nullptr && entry != self->topic)
        TopicScreen_ClearTopic(self, false);
    // Started after the clearing above, so the new topic fills an empty screen.
    if (TopicAlive(view))
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base,
                                                  PartSelectionView_OpenItemRoutine(reinterpret_cast<PartSelectionView*>(view), entry, leaving));
    else
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kTopicNoPartSelectionLine, &TopicComponent(self)->base);
    // Only an alternative header that is really visible has to give way to the normal one.
    if (TopicAlive(self->headerAltRoot) && ZolvaEngine::GameObject_get_activeInHierarchy(TopicObjectOf(self->headerAltRoot)))
        TopicScreen_RefreshHeader(self);
}

void TopicScreen_RefreshHeader(TopicScreen* self)
{
    // Both header arrays are optional; without groups there is no header to restore.
    const uint32_t groups = self->headerGroups != nullptr ? kavrin_array_length(self->headerGroups) : 0;
    if (groups == 0)
        return;
    auto* groupArray = static_cast<kavrin::ArrayOf<ZolvaEngine::Component*>*>(self->headerGroups);
    // The groups are taken to share one parent, which is found through the first of them. If it is
    // active already, the header is in place and nothing is done.
    ZolvaEngine::GameObject* header = TopicParentObject((*groupArray)[0]);
    if (header == nullptr || ZolvaEngine::GameObject_get_activeSelf(header))
        return;
    ZolvaEngine::GameObject_SetActive(header, true);
    for (uint32_t i = 0; i < groups; ++i)
        if (TopicAlive((*groupArray)[i]))
            TopicGroupSetAlpha((*groupArray)[i], 1.0f);
    if (self->headerLabels != nullptr && s_TopicHooks.setHeaderLabelShown != nullptr)
    {
        auto* labels = static_cast<kavrin::ArrayOf<kavrin::Object*>*>(self->headerLabels);
        // The labels are told they are not shown, which also lets a swappable slide run its
        // authored way again.
        for (uint32_t i = 0; i < kavrin_array_length(self->headerLabels); ++i)
            if ((*labels)[i] != nullptr)
                s_TopicHooks.setHeaderLabelShown((*labels)[i], false);
    }
    // Switched off last, when the normal header is already visible again.
    TopicSetObjectActive(TopicParentObject(self->headerAltRoot), false);
}

// Builds one row from the prefab: label, group, listener, optional second value, and finally the
// parent. A prefab without a text or a toggle is accepted, and only that part is left out.
void TopicScreen_AddRow(TopicScreen* self, kavrin::Object* item)
{
    if (!TopicAlive(self->rowPrefab))
        return;
    auto* row = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(&self->rowPrefab->base));
    ZolvaEngine::Component* text = ZolvaEngine::GameObject_GetComponentOf(row, ZolvaEngine_UI_Text);
    if (TopicAlive(text))
        TopicSetText(reinterpret_cast<ZolvaEngine::UI::Text*>(text), s_TopicHooks.rowLabel != nullptr ? s_TopicHooks.rowLabel(item) : nullptr);
    ZolvaEngine::Component* toggle = ZolvaEngine::GameObject_GetComponentOf(row, App_ToggleBase);
    if (TopicAlive(toggle))
    {
        auto* rowToggle = reinterpret_cast<ToggleBase*>(toggle);
        // The row joins its group before the listener is added, so a change caused by joining is
        // not reported as a choice.
        if (ToggleGroupOverride* group = TopicRowGroup(self))
            ToggleBase_set_group(rowToggle, group);
        // One closure per row, because the toggle's event passes only on or off and the handler
        // needs to know the item.
        auto* closure = reinterpret_cast<TopicRowClosure*>(kavrin_object_new(App_TopicScreen_RowClosure));
        closure->item = item;
        closure->screen = self;
        auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(kavrin_delegate_new(
            ZolvaEngine::Events::EventCallbackClass<bool>(), &closure->header, kavrin_class_get_method_from_name(App_TopicScreen_RowClosure, "Invoke", 1)));
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&rowToggle->onValueChanged->base, callback);
    }
    // The component that carries the second value is added only to rows that have one.
    if (kavrin::Object* second = s_TopicHooks.rowSecondValue != nullptr ? s_TopicHooks.rowSecondValue(item) : nullptr)
    {
        auto* value = reinterpret_cast<TopicRowValue*>(ZolvaEngine::GameObject_AddComponentOf(row, App_TopicRowValue));
        if (TopicAlive(value))
            value->value = second;
    }
    // Attached last, so the row enters the layout when it is complete.
    if (TopicAlive(self->rowGroup))
        ZolvaEngine::Transform_SetParent(ZolvaEngine::GameObject_get_transform(row), ZolvaEngine::Component_get_transform(self->rowGroup), false);
}

void TopicScreen_OnRowToggled(TopicScreen* self, kavrin::Object* item, bool isOn)
{
    if (isOn)
    {
        // Selecting is reported and logged. The item goes back to the link as it came from AddRow.
        if (s_TopicHooks.rowSelect != nullptr)
            s_TopicHooks.rowSelect(item, true);
        AnalyticsEvents_LogEvent(TopicStr(kTopicNavigationCategory), TopicStr(kTopicRowAction), nullptr, -1);
        return;
    }
    ToggleGroupOverride* group = TopicRowGroup(self);
    // When one row replaces another, the group still has a toggle on and the switched-off row is
    // not reported. The item is deselected only when no row of the group remains on.
    if ((group == nullptr || !ToggleGroupOverride_AnyTogglesOn(group)) && s_TopicHooks.rowSelect != nullptr)
        s_TopicHooks.rowSelect(item, false);
}

// Shows the topic in the new language by destroying its rows and having the topic parsed again.
// The active row is remembered by position, since its object does not survive.
void TopicScreen_OnLanguageChanged(TopicScreen* self)
{
    TopicSetText(self->titleText, s_TopicHooks.itemName != nullptr && self->topic != nullptr ? s_TopicHooks.itemName(self->topic) : nullptr);
    ToggleBase* active = TopicFirstActiveRow(self);
    // Has to be read before the rows are destroyed; -1 means that no row was on.
    const int32_t remembered = active != nullptr ? TopicSiblingIndex(ZolvaEngine::Component_get_transform(&active->base.base.base.base.base)) : -1;
    if (TopicAlive(self->rowGroup))
    {
        // Gone now, not at the end of the frame: the rebuilt rows take the same positions.
        ZolvaEngine::Transform* parent = ZolvaEngine::Component_get_transform(self->rowGroup);
        // Each pass shortens the list at once, so it is always child 0 that goes, until none is
        // left.
        while (ZolvaEngine::Transform_get_childCount(parent) > 0)
            ZolvaEngine::Object_DestroyImmediate(&ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(parent, 0)->base)->base);
    }
    if (s_TopicHooks.parseSync != nullptr && self->topic != nullptr)
        s_TopicHooks.parseSync(self->topic);
    if (remembered >= 0 && TopicAlive(self->rowGroup))
    {
        ZolvaEngine::Transform* parent = ZolvaEngine::Component_get_transform(self->rowGroup);
        // The new parse may give fewer rows than before; a position that no longer exists is
        // dropped.
        if (remembered < ZolvaEngine::Transform_get_childCount(parent))
        {
            ZolvaEngine::Component* toggle = ZolvaEngine::Component_GetComponentOf(&ZolvaEngine::Transform_GetChild(parent, remembered)->base, App_ToggleBase);
            // Switched on silently, because the choice was made and logged before the language
            // changed.
            TopicToggleSet(toggle, true, false);
        }
    }
}

// Gives the movie button a listener that knows the movie's name. It adds to the listeners already
// there; ClearTopic removes them when the topic leaves.
void TopicScreen_SetMovieButton(TopicScreen* self, kavrin::String* movieName, bool flag)
{
    auto* closure = reinterpret_cast<TopicMovieClosure*>(kavrin_object_new(App_TopicScreen_MovieClosure));
    closure->movieName = movieName;
    closure->flag = flag;
    closure->screen = self;
    // The closure is the target here, not the screen, so "Invoke" is looked up on the closure's
    // class.
    TopicAddClick(self->movieButton, &closure->header, "Invoke");
}

void TopicScreen_set_MovieButtonSprite(TopicScreen* self, ZolvaEngine::Sprite* sprite)
{
    // The button is held as a plain component, so its class is tested before its target graphic is
    // read.
    if (!TopicAlive(self->movieButton) || kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->movieButton), ZolvaEngine_UI_Selectable) == nullptr)
        return;
    ZolvaEngine::UI::Graphic* graphic = reinterpret_cast<ZolvaEngine::UI::Selectable*>(self->movieButton)->m_TargetGraphic;
    // Only an image can take a sprite; another kind of graphic stays as it is. A null sprite is
    // passed on, which ClearTopic uses to empty the button.
    if (TopicAlive(graphic) && kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(graphic), ZolvaEngine_UI_Image) != nullptr)
        ZolvaEngine::UI::Image_set_sprite(reinterpret_cast<ZolvaEngine::UI::Image*>(graphic), sprite);
}

void TopicScreen_OnMovieClicked(TopicScreen* self, kavrin::String* movieName, bool flag)
{
    // Lifting the finger after a long swipe that began on the button would otherwise start the
    // movie.
    if (TopicScreen_IsLongSwipe(self))
        return;
    const std::string name = movieName != nullptr ? ZolvaEngine::ScriptText(movieName) : std::string();
    AppPrefs_PlayMovie(TopicStr((name + kTopicMovieSuffix).c_str()), Localizer_GetCurrentLanguage(), flag);
}

void TopicScreen_SetMenuOpen(TopicScreen* self, bool open)
{
    // True while the menu is closed: the picture can then be tapped and the download toggle is
    // visible. The request toggle takes that place while the menu is open.
    bool c = !open;
    const bool figure = TopicIsFigure(self);
    if (figure && open)
    {
        TopicSetObjectActive(self->pageToggleBar, false);
        c = false;
    }
    TopicToggleInteractable(TopicSlideToggle(self), c);
    TopicSetComponentActive(self->downloadToggle, c);
    TopicSetComponentActive(self->requestToggle, open);
    TopicSetText(self->menuLabel, TopicStr(open ? kTopicMenuOpenText : kTopicMenuClosedText));
    // Set back silently, since a notification would lead into OnMenuToggled while the menu is
    // being closed already.
    if (TopicToggleOn(self->menuToggle) && !open)
        TopicToggleSet(self->menuToggle, false, false);
    // Update reads this to leave the picture's toggle alone, and OnMenuToggled reads it to tell
    // whether the closing has been dealt with.
    self->menuOpen = open;
    if (figure && !open)
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_ShowToggleBarNextFrame(self));
}

kavrin::IEnumerator* TopicScreen_ShowToggleBarNextFrame(TopicScreen* self)
{
    // The page toggles come back one frame after the menu has closed, not in the same frame.
    co_yield nullptr;
    TopicSetObjectActive(self->pageToggleBar, true);
}

// Follows the menu toggle. Opening goes to the side menu and then to SetMenuOpen; closing tells
// the side menu, which can reach SetMenuOpen through the closer registered at the end of this
// file.
void TopicScreen_OnMenuToggled(TopicScreen* self, bool open)
{
    if (open)
    {
        if (TopicIsFigure(self))
            TopicSetObjectActive(self->pageToggleBar, false);
        if (s_TopicHooks.sideMenuSetOpen != nullptr)
            s_TopicHooks.sideMenuSetOpen(true);
        TopicScreen_SetMenuOpen(self, true);
        return;
    }
    // The screen already counts the menu as closed, so the bar and the picture's toggle are
    // restored here instead of in SetMenuOpen.
    if (!self->menuOpen)
    {
        if (TopicIsFigure(self))
            ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_ShowToggleBarNextFrame(self));
        TopicToggleInteractable(TopicSlideToggle(self), true);
    }
    if (s_TopicHooks.sideMenuSetOpen != nullptr)
        s_TopicHooks.sideMenuSetOpen(false);
}

void TopicScreen_OpenMenu(TopicScreen* self)
{
    // The screen is put into its menu state before the side menu is laid out.
    TopicScreen_SetMenuOpen(self, true);
    if (s_TopicHooks.sideMenuLayout != nullptr)
        s_TopicHooks.sideMenuLayout();
}

// Handles the menu button in three cases: an open side menu with typed text asks first, an open
// one without text closes, and with no side menu open the view swaps from the menu to this screen.
void TopicScreen_OnMenuAction(TopicScreen* self)
{
    if (TopicSideMenuOpen() && s_TopicHooks.sideMenuSelectEntry != nullptr && s_TopicHooks.sideMenuSelectEntry())
    {
        // The order of the labels matters, because HighlightLast marks the last one, here the
        // request.
        auto* labels = static_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, 2));
        (*labels)[0] = TopicStr(kTopicDialogAnswerA);
        (*labels)[1] = TopicStr(kTopicDialogRequest);
        auto* callback = reinterpret_cast<DialogCallback*>(
            kavrin_delegate_new(App_DialogCallback, TopicSelf(self), kavrin_class_get_method_from_name(App_TopicScreen, "OnDialogClosed", 2)));
        DialogRequest* request = DialogRequest_New(TopicStr(kTopicDialogTitle), TopicStr(kTopicDialogMessage), labels, callback);
        DialogRequest_Localize(DialogRequest_HighlightLast(request));
        // The box gets a clone, so the request built here stays separate from the one on show.
        if (DialogBox* box = DialogBox_get_Instance(); TopicAlive(box))
            DialogBox_Show(box, DialogRequest_Clone(request));
    }
    else if (TopicSideMenuOpen())
    {
        if (s_TopicHooks.sideMenuClose != nullptr)
            s_TopicHooks.sideMenuClose(true);
    }
    else if (ModelController* controller = ModelController_get_Instance(); ModelController_IsAlive(controller))
        ModelController_Swap(controller, TopicStr(kTopicMenuView), TopicStr(kTopicScreenView));
}

void TopicScreen_OnDialogClosed(TopicScreen* self, kavrin::String* pressedLabel, kavrin::String*)
{
    const std::string pressed = pressedLabel != nullptr ? ZolvaEngine::ScriptText(pressedLabel) : std::string();
    // The dialog hands back the label as it was displayed, so it is compared with the translated
    // text and not with the key.
    const bool requested = pressed == ZolvaEngine::ScriptText(Localizer_Translate(TopicStr(kTopicDialogRequest)));
    // Sending switches the request toggle on with notification, so its listeners act as they would
    // on a tap. Any other answer closes the menu without sending.
    if (requested)
        TopicToggleSet(self->requestToggle, true, true);
    else if (s_TopicHooks.sideMenuClose != nullptr)
        s_TopicHooks.sideMenuClose(true);
    AnalyticsEvents_LogEvent(TopicStr(kTopicRequestCategory), TopicStr(kTopicRequestAction), TopicStr(requested ? kTopicRequestLabelA : kTopicRequestLabelB), -1);
}

void TopicScreen_OnDownloadToggled(TopicScreen* self, bool isOn)
{
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, (std::string(kTopicDownloadLine) + (isOn ? "True" : "False")).c_str(), nullptr);
    // Flips the topic's place in the download list whatever isOn says, so the toggle and the list
    // must agree beforehand; SetTopic sees to that.
    if (s_TopicHooks.downloadToggleItem != nullptr && self->topic != nullptr)
        s_TopicHooks.downloadToggleItem(self->topic);
    // Taking a topic off the list gives no message and is not logged.
    if (!isOn)
        return;
    if (MessageBanner* banner = MessageBanner_get_Instance(); TopicAlive(banner))
        MessageBanner_Show(banner, Localizer_Translate(TopicStr(kTopicDownloadMessage)));
    AnalyticsEvents_LogEventFixedCategory(TopicStr(kTopicDownloadAction));
    TopicOpenOnboarding(kTopicDownloadHelp);
}

void TopicScreen_SubmitRequest(TopicScreen* self) { ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_SubmitRoutine(self)); }

// Sends the typed request: it reads the text, waits for the snapshot row, then confirms and
// empties the form. The text is read before the wait and cleared after it, so the row gets what
// was typed at the start.
kavrin::IEnumerator* TopicScreen_SubmitRoutine(TopicScreen* self)
{
    // Switched off with notification, so the toggle is ready for the next request.
    TopicToggleSet(self->requestToggle, false, true);
    kavrin::String* text = TopicAlive(self->requestInput) && kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->requestInput), ZolvaEngine_UI_InputField)
                               ? ZolvaEngine::UI::InputField_get_text(reinterpret_cast<ZolvaEngine::UI::InputField*>(self->requestInput))
                               : TopicStr("");
    // Stays 0 without a menu panel, and the snapshot then covers the whole screen width.
    float menuWidth = 0;
    if (TopicAlive(self->menuPanel))
        menuWidth = TopicPreferredWidth(self->menuPanel);
    // Leaves the menu out of the picture: a screen 1920 wide with a menu of 400 and a factor of
    // 1.5 gives 1920 - 600 = 1320.
    const int32_t width = int32_t(TopicWidth()) - int32_t(menuWidth * ScreenScale_get_Factor());
    if (s_TopicHooks.downloadAddRow != nullptr)
        if (kavrin::IEnumerator* routine = s_TopicHooks.downloadAddRow(text, self->topic, 0, 0, width, int32_t(TopicHeight())))
            co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, routine);
    AnalyticsEvents_LogEventFixedCategory(TopicStr(kTopicSubmitAction));
    TopicOpenOnboarding(kTopicDownloadHelp);
    if (s_TopicHooks.sideMenuSetInteractable != nullptr)
        s_TopicHooks.sideMenuSetInteractable(false);
    if (s_TopicHooks.sideMenuClearForm != nullptr)
        s_TopicHooks.sideMenuClearForm();
    if (MessageBanner* banner = MessageBanner_get_Instance(); TopicAlive(banner))
        MessageBanner_Show(banner, Localizer_Translate(TopicStr(kTopicDownloadMessage)));
    // Tested again, because the field may have gone while the routine was waiting.
    if (TopicAlive(self->requestInput) && kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->requestInput), ZolvaEngine_UI_InputField))
        ZolvaEngine::UI::InputField_set_text(reinterpret_cast<ZolvaEngine::UI::InputField*>(self->requestInput), TopicStr(""));
}

void TopicScreen_PrepareLeave(TopicScreen* self)
{
    TopicToggleSet(self->labelToggle, false, true);
    // The clearing waits for the swap, so the page is not emptied while it is still visible.
    // Without a view controller it happens at once.
    TopicWhenSwapFinished(self, TopicScreen_OnLeft);
}

// Runs when another view has replaced the screen and puts back what the topic had changed:
// content, header, side panel widths, tablet label and slide panel.
void TopicScreen_OnLeft(TopicScreen* self)
{
    TopicScreen_ClearTopic(self, true);
    TopicScreen_RefreshHeader(self);
    if (s_TopicHooks.viewStateApply != nullptr)
        s_TopicHooks.viewStateApply();
    // The label is an entry of the tablet layout only, so other devices skip it.
    if (DeviceModel_get_IsTablet() && s_TopicHooks.hideTabletLabel != nullptr)
        s_TopicHooks.hideTabletLabel();
    // A slide panel that is not shown is left alone; resetting needs both links to be present.
    if (s_TopicHooks.slideIsShown != nullptr && s_TopicHooks.slideIsShown() && s_TopicHooks.slideReset != nullptr)
        s_TopicHooks.slideReset();
}

void TopicScreen_OpenScoredEntry(TopicScreen* self)
{
    if (s_TopicHooks.setTopicNumber != nullptr)
        s_TopicHooks.setTopicNumber(TopicIndexOf(self->topic) + 1);
    // Scored entries are in list 1, not in the topics' list 0. A topic without one passes a
    // negative position, which gives null.
    kavrin::Object* entry = TopicListItem(1, TopicFirstScored(self->topic));
    // Leaving is prepared even if it turns out below that there is no entry to open.
    TopicScreen_PrepareLeave(self);
    if (entry == nullptr || s_TopicHooks.openEntry == nullptr)
        return;
    // Made here because the open link takes a finished delegate. The method is found by its
    // registered name and takes no arguments.
    auto* done = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, TopicSelf(self), kavrin_class_get_method_from_name(App_TopicScreen, "OnScoredEntryDone", 0)));
    if (kavrin::IEnumerator* routine = s_TopicHooks.openEntry(entry, done))
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, routine);
}

// The scored entry's completion: back on the screen's view.
void TopicScreen_OnScoredEntryDone(TopicScreen*) {}

void TopicScreen_OpenModelView(TopicScreen* self)
{
    if (s_TopicHooks.setTopicNumber != nullptr)
        s_TopicHooks.setTopicNumber(TopicIndexOf(self->topic) + 1);
    if (s_TopicHooks.setModelViewFlag != nullptr)
        s_TopicHooks.setModelViewFlag(true);
    if (s_TopicHooks.showOverlay != nullptr)
        s_TopicHooks.showOverlay();
    // Has to come before the swap: the wait is registered first, so the end of the swap cannot be
    // missed.
    TopicScreen_PrepareLeave(self);
    if (ModelController* controller = ModelController_get_Instance(); ModelController_IsAlive(controller))
        ModelController_Swap(controller, s_TopicHooks.kindName != nullptr && self->topic != nullptr ? s_TopicHooks.kindName(self->topic) : TopicStr(""),
                             TopicStr(kTopicModelView));
}

void TopicScreen_SwapToView(TopicScreen*, kavrin::String* name)
{
    // The swap always names this screen's view as the one being left, so it is meant to be called
    // while the screen is showing.
    if (ModelController* controller = ModelController_get_Instance(); ModelController_IsAlive(controller))
        ModelController_Swap(controller, TopicStr(kTopicScreenView), name);
}

void TopicScreen_ShowPartSelection(TopicScreen* self)
{
    // The part selection view is looked for on the screen's own object; without one nothing is
    // shown.
    ZolvaEngine::Component* view = ZolvaEngine::Component_GetComponentOf(TopicComponent(self), App_PartSelectionView);
    if (TopicAlive(view))
        PartSelectionView_Show(reinterpret_cast<PartSelectionView*>(view), TopicStr(kTopicPartSelectionView));
}

void TopicScreen_SendFeedback(TopicScreen*)
{
    ShareUtil_MailWithExtra(TopicStr(kTopicFeedbackSubject), TopicStr(kTopicFeedbackMessage), TopicStr(kTopicFeedbackExtra), TopicStr(""), true, true);
}

void TopicScreen_SaveScreenshot(TopicScreen*)
{
    // The picture is requested before the event is logged.
    ShareUtil_SaveScreenshot();
    AnalyticsEvents_LogEventFixedCategory(TopicStr(kTopicScreenshotAction));
}

void TopicScreen_ClearSearchQuery(TopicScreen*)
{
    // An empty text is stored and not null, so readers of the last query still get a string.
    if (s_TopicHooks.setSearchQuery != nullptr)
        s_TopicHooks.setSearchQuery(TopicStr(""));
}

// Empties everything a topic puts on the screen: selection, rows, article, picture, labels, page
// toggles and movie button. The topic field itself is kept, so TopicIndexOf still gives the
// position after leaving.
void TopicScreen_ClearTopic(TopicScreen* self, bool refreshLayers)
{
    if (SelectionManager* selection = SelectionManager_get_Instance(); TopicAlive(selection))
        SelectionManager_ClearSelection(selection, true, false);
    TopicDestroyChildren(self->rowGroup);
    TopicScreen_SetArticleText(self, TopicStr(""));
    if (TopicAlive(self->slideImage) && kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->slideImage), ZolvaEngine_UI_Image) != nullptr)
        ZolvaEngine::UI::Image_set_sprite(reinterpret_cast<ZolvaEngine::UI::Image*>(self->slideImage), nullptr);
    // The labels hang on the picture's component, so they can be cleared only while it is alive.
    if (s_TopicHooks.clearLabelEntries != nullptr && TopicAlive(self->slideImage))
        s_TopicHooks.clearLabelEntries(self->slideImage);
    if (TopicPages(self) != nullptr && kavrin::list_detail::GetCount(TopicPages(self)) > 0)
    {
        // The objects are destroyed first and the list is emptied afterwards, because the list is
        // the only way used here to reach them. An entry that is already gone is skipped.
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(TopicPages(self)); ++i)
            if (ToggleBase* toggle = kavrin::list_detail::GetItem(TopicPages(self), i); TopicAlive(toggle))
                ZolvaEngine::Object_Destroy(&TopicObjectOf(toggle)->base);
        kavrin::list_detail::Clear(TopicPages(self));
    }
    TopicSetComponentActive(self->extraPanel, false);
    TopicSetObjectActive(self->pageToggleBar, false);
    // With notification, so that a topic left in zoom mode ends it through the toggle's listeners.
    TopicToggleSet(TopicSlideToggle(self), false, true);
    TopicScreen_set_MovieButtonSprite(self, nullptr);
    // SetMovieButton only adds listeners, so without this the next topic's button would play this
    // topic's movie too.
    TopicClearClicks(self->movieButton);
    // OnLeft asks for the refresh. ShowTopicAt does not, because the open routine does it itself
    // when a scene command topic is left.
    if (refreshLayers && s_TopicHooks.layerToggleRefresh != nullptr)
        s_TopicHooks.layerToggleRefresh();
}

// ---- PartSelectionView ----

void PartSelectionView_ctor(PartSelectionView* self) { self->currentView = TopicStr(kTopicScreenView); }

// Swaps from the view remembered last to the new one. The name is remembered even without a
// controller, so the next call starts from it.
void PartSelectionView_Show(PartSelectionView* self, kavrin::String* view)
{
    if (ModelController* controller = ModelController_get_Instance(); ModelController_IsAlive(controller))
        ModelController_Swap(controller, self->currentView, view);
    self->currentView = view;
}

// Opens a topic entry and waits until it is ready, with input off meanwhile. A null entry does
// nothing at all.
kavrin::IEnumerator* PartSelectionView_OpenItemRoutine(PartSelectionView* self, kavrin::Object* entry, bool leavingSceneCommandTopic)
{
    if (entry == nullptr)
        co_return;
    if (leavingSceneCommandTopic && s_TopicHooks.layerToggleRefresh != nullptr)
        s_TopicHooks.layerToggleRefresh();
    // No completion callback is passed, since this routine waits for the opening itself.
    kavrin::IEnumerator* open = s_TopicHooks.openEntry != nullptr ? s_TopicHooks.openEntry(entry, nullptr) : nullptr;
    if (open == nullptr)
        co_return;
    // Locked only when there is a routine to wait for, so the early returns above cannot leave
    // input switched off.
    InputLock_set_InputAllowed(false);
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base, open);
    InputLock_set_InputAllowed(true);
}

// Replaces the whole table, including the links of the topic kinds. To change a single entry,
// start from TopicScreen_DefaultHooks and pass the changed copy.
void TopicScreen_SetHooks(const TopicScreenHooks& hooks) { s_TopicHooks = hooks; }

void TopicScreen_SetKindLinks(void (*addLinks)(TopicScreenHooks& hooks))
{
    // Kept so that every later default table, such as the one made in ResetForTests, gets these
    // links as well.
    s_TopicKindLinks = addLinks;
    // The table may have been built already, so the links are also added to it now. The function
    // is used because the reference s_TopicHooks may not be bound yet during start-up.
    if (addLinks != nullptr)
        addLinks(TopicHooksTable());
}

namespace
{
// The folders below reach the screen through these.
void TopicCloseMenuForSideMenu()
{
    // The side menu can close while no topic screen exists; there is nothing to update then.
    if (TopicScreen* screen = TopicScreen_get_Instance())
        TopicScreen_SetMenuOpen(screen, false);
}

void TopicSubscribePickRegistry(PickRegistry* registry)
{
    TopicScreen* topic = TopicScreen_get_Instance();
    // A registry that comes up without a live screen is not subscribed. Otherwise turning a page
    // clears its highlight, with the registry as the delegate's target.
    if (topic != nullptr && ZolvaEngine::Object_op_Inequality(SingletonBehaviour_AsObject(topic), nullptr))
        TopicScreen_add_PageTurned(topic, reinterpret_cast<SwipeHandler*>(kavrin_delegate_new(
                                              App_SwipeHandler, &registry->header, kavrin_class_get_method_from_name(App_PickRegistry, "ClearHighlight", 0))));
}

// The links take the screen as a plain object and cast it back without a check, so they must be
// given what current returned.
SlidePanelScreenHooks TopicSlidePanelScreen()
{
    SlidePanelScreenHooks hooks;
    hooks.current = []() -> kavrin::Object* {
        return reinterpret_cast<kavrin::Object*>(TopicScreen_get_Instance());
    };
    hooks.slideImage = [](kavrin::Object* screen) { return TopicScreen_get_SlideImage(reinterpret_cast<TopicScreen*>(screen)); };
    hooks.incomingSlideImage = [](kavrin::Object* screen) { return TopicScreen_get_IncomingSlideImage(reinterpret_cast<TopicScreen*>(screen)); };
    hooks.pageCount = [](kavrin::Object* screen) {
        auto* pages = reinterpret_cast<kavrin::Object*>(reinterpret_cast<TopicScreen*>(screen)->pageToggles);
        // A missing list of page toggles raises an error instead of counting as 0 pages. Awake
        // makes the list when the field is empty.
        if (pages == nullptr)
            kavrin_raise_null_reference();
        return kavrin::list_detail::GetCount(reinterpret_cast<kavrin::List<kavrin::Object*>*>(pages));
    };
    return hooks;
}

// The variable exists for its initializer: the comma expression runs the three registrations
// during start-up and ends in true. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool kTopicScreenLinksTheFoldersBelow = (SideMenu_SetTopicMenuCloser(&TopicCloseMenuForSideMenu),
                                                                 PickRegistry_SetPageTurnHook(&TopicSubscribePickRegistry),
                                                                 SlidePanel_SetScreenHooks(TopicSlidePanelScreen()), true);
}
TopicScreenHooks TopicScreen_DefaultHooks() { return TopicDefaultHooks(); }

void TopicScreen_ResetForTests()
{
    // Built anew and not just emptied, so links added by the topic kinds are present again after a
    // reset.
    s_TopicHooks = TopicDefaultHooks();
    SingletonBehaviour_ResetForTests<TopicScreen>();
}
}

using namespace App;

// Takes no arguments and returns nothing, so a method used with beforeNavigate or pageTurned has
// to fit that, as ClearHighlight does with its argument count of 0.
KAVRIN_DELEGATE(App_SwipeHandler, SwipeHandler, kAppScriptAssembly, "public sealed class App.SwipeHandler", void())

KAVRIN_BEGIN_CLASS(App_TopicScreen, TopicScreen, kAppScriptAssembly, "public class App.TopicScreen : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(isPressed, "private bool")
    KAVRIN_FIELD(pressStart, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(contentExpanded, "private bool")
    KAVRIN_FIELD(maxZoom, "public float")
    KAVRIN_FIELD(maxZoomScale, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(zoomEnabled, "private bool")
    KAVRIN_FIELD(pressedUnzoomed, "private bool")
    KAVRIN_FIELD(lastPressTime, "private float")
    KAVRIN_FIELD(lastPressSelection, "private ZolvaEngine.GameObject")
    KAVRIN_FIELD(topic, "private object")
    KAVRIN_FIELD(menuOpen, "private bool")
    KAVRIN_FIELD(labelToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(beforeNavigate, "public App.SwipeHandler")
    KAVRIN_FIELD(zoomOverlay, "public ZolvaEngine.Component")
    KAVRIN_FIELD(titleText, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(articleScroll, "public ZolvaEngine.Component")
    KAVRIN_FIELD(articleText, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(rowGroup, "public ZolvaEngine.Component")
    KAVRIN_FIELD(rowPrefab, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(previousButton, "public ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(nextButton, "public ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(slideImage, "public ZolvaEngine.Component")
    KAVRIN_FIELD(incomingSlideImage, "public ZolvaEngine.Component")
    KAVRIN_FIELD(movieButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(endPage, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(scoredEntryButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(endPageButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(nextTopicButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(menuPanel, "public ZolvaEngine.Component")
    KAVRIN_FIELD(headerGroups, "public ZolvaEngine.Component[]")
    KAVRIN_FIELD(headerLabels, "public object[]")
    KAVRIN_FIELD(headerAltRoot, "public ZolvaEngine.Component")
    KAVRIN_FIELD(menuLabel, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(menuToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(homeAnchor, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(pageToggleBar, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(downloadToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(requestToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(extraPanel, "public ZolvaEngine.Component")
    KAVRIN_FIELD(requestInput, "public ZolvaEngine.Component")
    KAVRIN_FIELD(zoomOutStarted, "private bool")
    KAVRIN_FIELD(zoomOutStartScale, "private float")
    KAVRIN_FIELD(zoomOutDistance, "private float")
    KAVRIN_FIELD(pageTogglePrefab, "public ZolvaEngine.Component")
    KAVRIN_FIELD(pageToggles, "public System.Collections.Generic.List`1<App.ToggleBase>")
    KAVRIN_FIELD(inputBlocker, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(doubleTapInterval, "private float")
    KAVRIN_FIELD(pageTurned, "private App.SwipeHandler")
    KAVRIN_FIELD(panelOpen, "private bool")
    KAVRIN_METHOD(TopicScreen_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicScreen_ctor, "public .ctor()")
    KAVRIN_METHOD(TopicScreen_Awake, "private Awake()")
    KAVRIN_METHOD(TopicScreen_OnInputEnabledChanged, "private OnInputEnabledChanged(enabled)")
    KAVRIN_METHOD(TopicScreen_get_ZoomEnabled, "public get_ZoomEnabled()")
    KAVRIN_METHOD(TopicScreen_set_ZoomEnabled, "public set_ZoomEnabled(value)")
    KAVRIN_METHOD(TopicScreen_get_Topic, "public get_Topic()")
    KAVRIN_METHOD(TopicScreen_set_Topic, "public set_Topic(value)")
    KAVRIN_METHOD(TopicScreen_get_SlideImage, "public get_SlideImage()")
    KAVRIN_METHOD(TopicScreen_get_IncomingSlideImage, "public get_IncomingSlideImage()")
    KAVRIN_METHOD(TopicScreen_SetTitle, "public SetTitle(title)")
    KAVRIN_METHOD(TopicScreen_SetArticleText, "public SetArticleText(text)")
    KAVRIN_METHOD(TopicScreen_ShowTopic, "public ShowTopic(resetFlag)")
    KAVRIN_METHOD(TopicScreen_SetPanelOpen, "public SetPanelOpen(open)")
    KAVRIN_METHOD(TopicScreen_get_PanelOpen, "public get_PanelOpen()")
    KAVRIN_METHOD(TopicScreen_add_PageTurned, "public add_PageTurned(value)")
    KAVRIN_METHOD(TopicScreen_remove_PageTurned, "public remove_PageTurned(value)")
    KAVRIN_METHOD(TopicScreen_ZoomBy, "public ZoomBy(animated, delta, focus)")
    KAVRIN_METHOD(TopicScreen_MoveBy, "public MoveBy(delta)")
    KAVRIN_METHOD(TopicScreen_ClampToView, "public ClampToView()")
    KAVRIN_METHOD(TopicScreen_ResetZoom, "public ResetZoom()")
    KAVRIN_METHOD(TopicScreen_OnContentToggled, "public OnContentToggled(isOn)")
    KAVRIN_METHOD(TopicScreen_BringBlockerToFront, "public BringBlockerToFront()")
    KAVRIN_METHOD(TopicScreen_ShowZoomOverlay, "public ShowZoomOverlay()")
    KAVRIN_METHOD(TopicScreen_OnPress, "public OnPress()")
    KAVRIN_METHOD(TopicScreen_Update, "private Update()")
    KAVRIN_METHOD(TopicScreen_DoubleTapZoom, "public DoubleTapZoom(x, y)")
    KAVRIN_METHOD(TopicScreen_AnimateZoom, "public AnimateZoom(x, y, target)")
    KAVRIN_METHOD(TopicScreen_ShowLabels, "public ShowLabels(shown)")
    KAVRIN_METHOD(TopicScreen_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(TopicScreen_OnDisable, "private OnDisable()")
    KAVRIN_METHOD(TopicScreen_GetPointerDistance, "public static GetPointerDistance(point)")
    KAVRIN_METHOD(TopicScreen_IsLongSwipe, "public IsLongSwipe()")
    KAVRIN_METHOD(TopicScreen_IsLongSwipeFrom, "public IsLongSwipeFrom(point)")
    KAVRIN_METHOD(TopicScreen_OnTouchStarted, "public OnTouchStarted(first, second)")
    KAVRIN_METHOD(TopicScreen_OnTouchEnded, "public OnTouchEnded(position)")
    KAVRIN_METHOD(TopicScreen_OnSwipe, "public OnSwipe(start, direction, velocity)")
    KAVRIN_METHOD(TopicScreen_HandleGesture, "public HandleGesture(value)")
    KAVRIN_METHOD(TopicScreen_NextSlide, "public NextSlide()")
    KAVRIN_METHOD(TopicScreen_PreviousSlide, "public PreviousSlide()")
    KAVRIN_METHOD(TopicScreen_ChangeSlide, "public ChangeSlide(index, forward)")
    KAVRIN_METHOD(TopicScreen_MoveSlide, "public MoveSlide(startX, startY, targetX, targetY)")
    KAVRIN_METHOD(TopicScreen_PlaceIncomingSlide, "public PlaceIncomingSlide()")
    KAVRIN_METHOD(TopicScreen_SetTopic, "public SetTopic(topic)")
    KAVRIN_METHOD(TopicScreen_AddRow, "public AddRow(item)")
    KAVRIN_METHOD(TopicScreen_SetMovieButton, "public SetMovieButton(movieName, flag)")
    KAVRIN_METHOD(TopicScreen_set_MovieButtonSprite, "public set_MovieButtonSprite(value)")
    KAVRIN_METHOD(TopicScreen_ShowEndPage, "public ShowEndPage(show)")
    KAVRIN_METHOD(TopicScreen_GoNext, "public GoNext(fromSwipe)")
    KAVRIN_METHOD(TopicScreen_GoPrevious, "public GoPrevious(fromSwipe)")
    KAVRIN_METHOD(TopicScreen_OnPreviousClicked, "public OnPreviousClicked()")
    KAVRIN_METHOD(TopicScreen_OnNextClicked, "public OnNextClicked()")
    KAVRIN_METHOD(TopicScreen_GoToNextTopic, "public GoToNextTopic()")
    KAVRIN_METHOD(TopicScreen_ShowTopicAt, "public ShowTopicAt(index)")
    KAVRIN_METHOD(TopicScreen_RefreshHeader, "public RefreshHeader()")
    KAVRIN_METHOD(TopicScreen_OnLanguageChanged, "public OnLanguageChanged()")
    KAVRIN_METHOD(TopicScreen_SetMenuOpen, "public SetMenuOpen(open)")
    KAVRIN_METHOD(TopicScreen_ShowToggleBarNextFrame, "private ShowToggleBarNextFrame()")
    KAVRIN_METHOD(TopicScreen_OnMenuToggled, "public OnMenuToggled(open)")
    KAVRIN_METHOD(TopicScreen_OpenMenu, "public OpenMenu()")
    KAVRIN_METHOD(TopicScreen_OnMenuAction, "public OnMenuAction()")
    KAVRIN_METHOD(TopicScreen_OnDialogClosed, "public OnDialogClosed(pressedLabel, inputText)")
    KAVRIN_METHOD(TopicScreen_OnDownloadToggled, "public OnDownloadToggled(isOn)")
    KAVRIN_METHOD(TopicScreen_SubmitRequest, "public SubmitRequest()")
    KAVRIN_METHOD(TopicScreen_SubmitRoutine, "private SubmitRoutine()")
    KAVRIN_METHOD(TopicScreen_PrepareLeave, "public PrepareLeave()")
    KAVRIN_METHOD(TopicScreen_OnLeft, "public OnLeft()")
    KAVRIN_METHOD(TopicScreen_OpenScoredEntry, "public OpenScoredEntry()")
    KAVRIN_METHOD(TopicScreen_OnScoredEntryDone, "private OnScoredEntryDone()")
    KAVRIN_METHOD(TopicScreen_OpenModelView, "public OpenModelView()")
    KAVRIN_METHOD(TopicScreen_SwapToView, "public SwapToView(name)")
    KAVRIN_METHOD(TopicScreen_ShowPartSelection, "public ShowPartSelection()")
    KAVRIN_METHOD(TopicScreen_SendFeedback, "public SendFeedback()")
    KAVRIN_METHOD(TopicScreen_SaveScreenshot, "public SaveScreenshot()")
    KAVRIN_METHOD(TopicScreen_ClearSearchQuery, "public ClearSearchQuery()")
    KAVRIN_METHOD(TopicScreen_ClearTopic, "public ClearTopic(refreshLayers)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicScreen_RowClosure, TopicRowClosure, kAppScriptAssembly, "private sealed class App.TopicScreen/RowClosure")
    KAVRIN_FIELD(item, "public object")
    KAVRIN_FIELD(screen, "public App.TopicScreen")
    KAVRIN_METHOD(TopicRowClosure_Invoke, "public Invoke(isOn)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicScreen_MovieClosure, TopicMovieClosure, kAppScriptAssembly, "private sealed class App.TopicScreen/MovieClosure")
    KAVRIN_FIELD(movieName, "public string")
    KAVRIN_FIELD(flag, "public bool")
    KAVRIN_FIELD(screen, "public App.TopicScreen")
    KAVRIN_METHOD(TopicMovieClosure_Invoke, "public Invoke()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicScreen_SwapRelay, TopicSwapRelay, kAppScriptAssembly, "private sealed class App.TopicScreen/SwapRelay")
    KAVRIN_FIELD(screen, "public App.TopicScreen")
    KAVRIN_FIELD(handler, "public System.IntPtr")
    KAVRIN_FIELD(event, "public ZolvaEngine.Events.ZolvaEvent")
    KAVRIN_METHOD(TopicSwapRelay_Invoke, "public Invoke()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PartSelectionView, PartSelectionView, kAppScriptAssembly, "public class App.PartSelectionView : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(currentView, "private string")
    KAVRIN_METHOD(PartSelectionView_ctor, "public .ctor()")
    KAVRIN_METHOD(PartSelectionView_Show, "public Show(view)")
    KAVRIN_METHOD(PartSelectionView_OpenItemRoutine, "public OpenItemRoutine(entry, leavingSceneCommandTopic)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicRowValue, TopicRowValue, kAppScriptAssembly, "public class App.TopicRowValue : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(value, "public object")
KAVRIN_END_CLASS()
