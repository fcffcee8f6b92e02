// App.MainTabs: the main tab bar's state and the per-frame application of the requests left in it.

#include "Scripts/App/TopicScreen/MainTabs.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/TopicScreen/OverlayController.h"
#include "Scripts/App/TopicScreen/TopicListView.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Applies tab and list requests once per frame: callers leave flags and a pending row on the
// MainTabs instance, and MainTabs_Update consumes them. A frame serves at most one tab request; if
// it serves none, it either opens the pending row or refreshes the list, and then comes any
// rebuild and the populate step. The list view is held as a plain component found at wake-up, and
// its methods are looked up by name at each call, so a missing one is skipped. Calls to the list
// panel, screen reporting, transitions and overlay go to a hook when one is set, otherwise to the
// app's own singletons and functions.
MainTabsHooks s_MainTabsHooks;

// A non-null pointer must also compare unequal to null under the engine's own operator, so an
// object the engine treats as null is skipped as well.
bool MainTabsAlive(void* object)
{
    return object != nullptr && ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr);
}

void MainTabsLog(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr); }

// A tab that is missing from the scene counts as off and is never switched.
bool MainTabsIsOn(ToggleBase* tab) { return MainTabsAlive(tab) && ToggleBase_get_isOn(tab); }

void MainTabsTurnOn(ToggleBase* tab)
{
    if (MainTabsAlive(tab))
        ToggleBase_set_isOn(tab, true);
}

void MainTabsTurnOnSilently(ToggleBase* tab, bool on)
{
    if (MainTabsAlive(tab))
        ToggleBase_SetIsOnSilently(tab, on);
}

// The flag belongs to the group, so it affects all toggles sharing the group and not just this
// tab. MainTabsOpenPending raises it for the switch from tabB to tabA and lowers it again
// afterwards.
void MainTabsAllowSwitchOff(ToggleBase* tab, bool allow)
{
    if (!MainTabsAlive(tab))
        return;
    ToggleGroupOverride* group = ToggleBase_get_group(tab);
    if (MainTabsAlive(group))
        group->allowSwitchOff = allow;
}

// A set hook decides alone, even if it returns null; the search by name through the loaded images
// runs only without one. MainTabs_Awake copes with a null result.
kavrin::Class* MainTabsListViewClass()
{
    if (s_MainTabsHooks.listViewClass != nullptr)
        return s_MainTabsHooks.listViewClass();
    return kavrin_class_from_name_in_any_image(kMainTabsListViewNamespace, kMainTabsListViewClass);
}

// The list view's member under `name` or else `alias` with that argument count, or null without
// a list view or either member.
kavrin::Method* MainTabsListMember(MainTabs* self, const char* name, const char* alias, int argc)
{
    if (!MainTabsAlive(self->listView))
        return nullptr;
    kavrin::Class* type = kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(self->listView));
    kavrin::Method* method = kavrin_class_get_method_from_name(type, name, argc);
    // The alias is tried only when the first name has no overload with this argument count, and it
    // must take the same count.
    if (method == nullptr && alias != nullptr)
        method = kavrin_class_get_method_from_name(type, alias, argc);
    return method;
}

// The overload is chosen by the number of arguments alone, so one bool finds a one-parameter
// method of whatever type. Callers must therefore pass exactly the types the list's method
// expects. If no method is found, nothing is called and nothing is reported.
template <class... A>
void MainTabsListCall(MainTabs* self, const char* name, const char* alias, A... args)
{
    if (kavrin::Method* method = MainTabsListMember(self, name, alias, static_cast<int>(sizeof...(A))))
        kavrin::CallVirtual<void>(method, self->listView, args...);
}

void MainTabsSetListExpanded(bool expanded)
{
    if (s_MainTabsHooks.setListExpanded != nullptr)
    {
        s_MainTabsHooks.setListExpanded(expanded);
        return;
    }
    TopicListView* view = TopicListView_get_Instance();
    if (MainTabsAlive(view))
        TopicListView_SetExpanded(view, expanded);
}

void MainTabsReport(kavrin::String* name)
{
    if (s_MainTabsHooks.logScreen != nullptr)
        s_MainTabsHooks.logScreen(name);
    else
        AnalyticsEvents_LogScreen(name);
}

bool MainTabsTransitionPlaying()
{
    if (s_MainTabsHooks.transitionPlaying != nullptr)
        return s_MainTabsHooks.transitionPlaying();
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    return ScreenSwitcher_IsAlive(switcher) && ScreenSwitcher_IsPlaying(switcher);
}

// Steps 2 and 3 of the frame: a tab request served on a frame without a pending row, while the
// tab is off; true when it was served. A tab turned on while a screen moves would cut that
// transition short and leave the bar naming another screen: the request waits for its end.
bool MainTabsServeTab(MainTabs* self, bool& request, ToggleBase* tab)
{
    // A refused request keeps its flag, so it is tried again on the next frame. A pending row goes
    // first because opening it chooses the tab itself.
    if (!request || MainTabsIsOn(tab) || self->pendingIndex >= 0)
        return false;
    if (MainTabsTransitionPlaying())
    {
        // Update comes back here every frame of the transition, so waitLogged limits the log to
        // one line per wait. Both tab requests share the flag, and serving either one resets it.
        if (!self->waitLogged)
            MainTabsLog(kMainTabsWaitLine);
        self->waitLogged = true;
        return false;
    }
    self->waitLogged = false;
    MainTabsTurnOn(tab);
    request = false;
    return true;
}

// Opens the row in the list, then settles which tab shows: the list tab when openListRequest is
// set, tabA otherwise. Search mode is switched off and the list sent to its start before the
// scroll to the row begins.
void MainTabsOpenPending(MainTabs* self)
{
    const int32_t row = self->pendingIndex;
    MainTabs_ListSetSearchMode(self, false);
    MainTabs_ListScrollToStart(self);
    MainTabs_ListScrollToRow(self, row, true);
    if (self->openListRequest)
    {
        MainTabsLog(kMainTabsOpenLine + std::to_string(row));
        if (MainTabsIsOn(self->tabB))
        {
            MainTabsLog(kMainTabsReopenLine);
            // The list tab is already on, so only the panel is collapsed and expanded again; the
            // toggle and the overlay state stay as they are.
            MainTabsSetListExpanded(false);
            MainTabsSetListExpanded(true);
        }
        else
        {
            MainTabsLog(kMainTabsShowListLine);
            MainTabs_SetListTabOpen(self, true);
            MainTabsSetListExpanded(true);
        }
    }
    else
    {
        // Read before MainTabs_SetListTabOpen turns tabB off. Testing the tab again at the end
        // would give false, and the group would be left allowing switch-off.
        const bool leftList = MainTabsIsOn(self->tabB);
        if (leftList)
        {
            MainTabsLog(kMainTabsLeaveListLine);
            // Between tabB going off and tabA coming on the group has no list tab selected, so it
            // must accept an empty selection for that moment.
            MainTabsAllowSwitchOff(self->tabB, true);
            MainTabsSetListExpanded(false);
            MainTabs_SetListTabOpen(self, false);
        }
        MainTabsTurnOnSilently(self->tabA, true);
        if (leftList)
            MainTabsAllowSwitchOff(self->tabB, false);
    }
    // Opening a row also uses up a full refresh request, so the next frame without a pending row
    // does a plain refresh unless a new one is made. A rebuild request is kept, and the same
    // Update handles it right after.
    self->pendingIndex = -1;
    self->openListRequest = false;
    self->fullRefreshRequest = false;
}
}

void MainTabs_ctor(MainTabs* self)
{
    // Row 0 is a valid row, so a zeroed field would read as a request; -1 stands for none.
    self->pendingIndex = -1;
}

MainTabs* MainTabs_get_Instance() { return SingletonBehaviour_get_Instance<MainTabs>(); }

void MainTabs_Awake(MainTabs* self)
{
    // An instance refused by the singleton base stops here and never looks for a list view.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->pendingIndex = -1;
    kavrin::Class* type = MainTabsListViewClass();
    ZolvaEngine::Component* found = type != nullptr ? ZolvaEngine::Component_GetComponentOf(&self->base.base.base.base, type) : nullptr;
    self->listView = MainTabsAlive(found) ? reinterpret_cast<ZolvaEngine::MonoBehaviour*>(found) : nullptr;
    if (self->listView == nullptr)
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kMainTabsNoListViewLine, nullptr);
}

// The list wins over the other tabs, and an open request counts as the list before tabB is
// switched on. With no request and no tab on, the result is null, which Update does not report.
kavrin::String* MainTabs_CurrentScreen(MainTabs* self)
{
    if (self->openListRequest || MainTabsIsOn(self->tabB))
        return kavrin_string_new(kMainTabsListScreen);
    if (MainTabsIsOn(self->tabC))
        return kavrin_string_new(kMainTabsTabCScreen);
    if (MainTabsIsOn(self->tabD))
        return kavrin_string_new(kMainTabsTabDScreen);
    if (MainTabsIsOn(self->tabA))
        return kavrin_string_new(kMainTabsTabAScreen);
    return nullptr;
}

void MainTabs_Update(MainTabs* self)
{
    // One screen view per change of the screen, not one per frame.
    kavrin::String* screen = MainTabs_CurrentScreen(self);
    // MainTabs_CurrentScreen builds its string on each call, so the texts are compared and not the
    // pointers.
    if (screen != nullptr && (self->reportedScreen == nullptr || ZolvaEngine::ScriptText(screen) != ZolvaEngine::ScriptText(self->reportedScreen)))
        MainTabsReport(screen);
    // Null is stored too, so a screen that returns after a frame with no tab on is reported again.
    self->reportedScreen = screen;
    // The short circuit lets one tab through per frame. With both requests set, both tabs off and
    // no transition playing, tabA is turned on now and the request for tabC stays for a later
    // frame.
    const bool tabServed = MainTabsServeTab(self, self->tabARequest, self->tabA) || MainTabsServeTab(self, self->tabCRequest, self->tabC);
    if (!tabServed)
    {
        if (self->pendingIndex < 0)
        {
            MainTabs_ListRefresh(self, self->fullRefreshRequest);
            self->fullRefreshRequest = false;
        }
        else
        {
            MainTabsOpenPending(self);
        }
    }
    // Runs after the tab and row steps, whichever of them was taken, so a rebuild is not delayed
    // by a served tab.
    if (self->rebuildRequest)
    {
        MainTabs_ListRebuild(self);
        self->rebuildRequest = false;
    }
    MainTabs_ListPopulate(self);
}

void MainTabs_SetListTabOpen(MainTabs* self, bool on)
{
    MainTabsTurnOnSilently(self->tabB, on);
    // Setting either hook replaces the overlay entirely: with only one set, the other half of the
    // change is not passed on to OverlayController. The content is shown exactly when the panel is
    // not.
    if (s_MainTabsHooks.setPanelState != nullptr || s_MainTabsHooks.setContentShown != nullptr)
    {
        if (s_MainTabsHooks.setPanelState != nullptr)
            s_MainTabsHooks.setPanelState(on);
        if (s_MainTabsHooks.setContentShown != nullptr)
            s_MainTabsHooks.setContentShown(!on);
        return;
    }
    OverlayController* overlay = OverlayController_get_Instance();
    if (!MainTabsAlive(overlay))
        return;
    OverlayController_SetPanelState(overlay, on);
    OverlayController_SetContentShown(overlay, !on);
}

void MainTabs_OnContentChanged(MainTabs* self, float value)
{
    if (value < 0.0f)
        return;
    // Does nothing while the tabs are active in the scene. When they are hidden, Update does not
    // run, so the two flags wait and are applied on the first frame after they are shown.
    if (ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(&self->base.base.base.base)))
        return;
    self->fullRefreshRequest = true;
    self->rebuildRequest = true;
}

// Acts at once, without the wait for a running transition that MainTabsServeTab makes, and clears
// the request so that Update does not serve it a second time.
void MainTabs_SelectTabA(MainTabs* self)
{
    MainTabsTurnOn(self->tabA);
    self->tabARequest = false;
}

void MainTabs_SelectTabC(MainTabs* self)
{
    MainTabsTurnOn(self->tabC);
    self->tabCRequest = false;
}

int32_t MainTabs_get_PendingIndex(MainTabs* self) { return self->pendingIndex; }
// Stored unchecked and applied by the next Update. Any negative value means no row; for example, 0
// opens the first row index while -1 cancels.
void MainTabs_set_PendingIndex(MainTabs* self, int32_t value) { self->pendingIndex = value; }
bool MainTabs_get_OpenListRequest(MainTabs* self) { return self->openListRequest; }
void MainTabs_set_OpenListRequest(MainTabs* self, bool value) { self->openListRequest = value; }
bool MainTabs_get_TabARequest(MainTabs* self) { return self->tabARequest; }
void MainTabs_set_TabARequest(MainTabs* self, bool value) { self->tabARequest = value; }
bool MainTabs_get_TabCRequest(MainTabs* self) { return self->tabCRequest; }
void MainTabs_set_TabCRequest(MainTabs* self, bool value) { self->tabCRequest = value; }
bool MainTabs_get_FullRefreshRequest(MainTabs* self) { return self->fullRefreshRequest; }
void MainTabs_set_FullRefreshRequest(MainTabs* self, bool value) { self->fullRefreshRequest = value; }
bool MainTabs_get_RebuildRequest(MainTabs* self) { return self->rebuildRequest; }

void MainTabs_ListSetSearchMode(MainTabs* self, bool on) { MainTabsListCall(self, kMainTabsSetSearchMode, kMainTabsSetSearchActive, on); }
void MainTabs_ListScrollToStart(MainTabs* self) { MainTabsListCall(self, kMainTabsScrollToStart, kMainTabsShowFullList); }

void MainTabs_ListScrollToRow(MainTabs* self, int32_t row, bool animate)
{
    // Looked up directly because the routine returned by the method is needed, and
    // MainTabsListCall discards results.
    kavrin::Method* method = MainTabsListMember(self, kMainTabsScrollToRow, kMainTabsScrollToRowRoutine, 2);
    if (method == nullptr)
        return;
    auto* routine = kavrin::CallVirtual<kavrin::IEnumerator*>(method, self->listView, row, animate);
    // Started on the tabs, not on the list view: it keeps running while the list's object is hidden.
    if (routine != nullptr)
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, routine);
}

// The list's rebuild method may take no argument or one. The form without arguments is preferred;
// otherwise true is passed to the one-argument form.
void MainTabs_ListRebuild(MainTabs* self)
{
    if (MainTabsListMember(self, kMainTabsRebuild, nullptr, 0) != nullptr)
        MainTabsListCall(self, kMainTabsRebuild, nullptr);
    else
        MainTabsListCall(self, kMainTabsRebuild, nullptr, true);
}

void MainTabs_ListPopulate(MainTabs* self) { MainTabsListCall(self, kMainTabsPopulate, kMainTabsUpdateSearchControls); }

// Only the full refresh has a second name to fall back on; a list without the plain refresh method
// is simply left alone on ordinary frames.
void MainTabs_ListRefresh(MainTabs* self, bool full)
{
    if (full)
        MainTabsListCall(self, kMainTabsFullRefresh, kMainTabsReload);
    else
        MainTabsListCall(self, kMainTabsRefresh, nullptr);
}

// Replaces the whole set, so a hook left unset in the argument returns to its built-in fallback
// even if it was set before.
void MainTabs_SetHooks(const MainTabsHooks& hooks) { s_MainTabsHooks = hooks; }

void MainTabs_ResetForTests()
{
    s_MainTabsHooks = MainTabsHooks{};
    SingletonBehaviour_ResetForTests<MainTabs>();
}
}

using namespace App;

// Describes the class to the script runtime, pairing each field and function with its managed
// signature. The list wrappers, MainTabs_CurrentScreen and the hook setter are not in the table.
KAVRIN_BEGIN_CLASS(App_MainTabs, MainTabs, kAppScriptAssembly, "public class App.MainTabs : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tabA, "public App.ToggleBase")
    KAVRIN_FIELD(tabB, "public App.ToggleBase")
    KAVRIN_FIELD(tabC, "public App.ToggleBase")
    KAVRIN_FIELD(tabD, "public App.ToggleBase")
    KAVRIN_FIELD(pendingIndex, "public")
    KAVRIN_FIELD(openListRequest, "public")
    KAVRIN_FIELD(tabARequest, "public")
    KAVRIN_FIELD(tabCRequest, "public")
    KAVRIN_FIELD(fullRefreshRequest, "public")
    KAVRIN_FIELD(rebuildRequest, "private")
    KAVRIN_FIELD(listView, "private ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(reportedScreen, "private")
    KAVRIN_FIELD(waitLogged, "private")
    KAVRIN_METHOD(MainTabs_ctor, "public .ctor()")
    KAVRIN_METHOD(MainTabs_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(MainTabs_Awake, "protected Awake()")
    KAVRIN_METHOD(MainTabs_Update, "private Update()")
    KAVRIN_METHOD(MainTabs_SetListTabOpen, "public SetListTabOpen(on)")
    KAVRIN_METHOD(MainTabs_OnContentChanged, "public OnContentChanged(value)")
    KAVRIN_METHOD(MainTabs_SelectTabA, "public SelectTabA()")
    KAVRIN_METHOD(MainTabs_SelectTabC, "public SelectTabC()")
    KAVRIN_METHOD(MainTabs_get_PendingIndex, "public get_PendingIndex()")
    KAVRIN_METHOD(MainTabs_set_PendingIndex, "public set_PendingIndex(value)")
    KAVRIN_METHOD(MainTabs_get_OpenListRequest, "public get_OpenListRequest()")
    KAVRIN_METHOD(MainTabs_set_OpenListRequest, "public set_OpenListRequest(value)")
    KAVRIN_METHOD(MainTabs_get_TabARequest, "public get_TabARequest()")
    KAVRIN_METHOD(MainTabs_set_TabARequest, "public set_TabARequest(value)")
    KAVRIN_METHOD(MainTabs_get_TabCRequest, "public get_TabCRequest()")
    KAVRIN_METHOD(MainTabs_set_TabCRequest, "public set_TabCRequest(value)")
    KAVRIN_METHOD(MainTabs_get_FullRefreshRequest, "public get_FullRefreshRequest()")
    KAVRIN_METHOD(MainTabs_set_FullRefreshRequest, "public set_FullRefreshRequest(value)")
    KAVRIN_METHOD(MainTabs_get_RebuildRequest, "public get_RebuildRequest()")
KAVRIN_END_CLASS()
