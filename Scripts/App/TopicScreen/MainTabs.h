#pragma once

// App.MainTabs: the state of the main screen's four tabs, on the object that carries the topic
// list. Other screens never drive the tabs or the list themselves: they leave a request in one of
// the fields (a row to open, a tab to select, a refresh or rebuild) and the next frame's Update
// carries it out and clears it. The same Update reports the active tab as the current screen.
//
// Tab B is the list tab. A pending row wins over the tab and refresh requests: those wait for a
// frame without one.

#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/App/Widgets/ToggleBase.h"

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
struct MainTabs
{
    SingletonBehaviour<MainTabs> base;
    ToggleBase* tabA;
    ToggleBase* tabB;    // the list tab
    ToggleBase* tabC;
    ToggleBase* tabD;
    int32_t pendingIndex;    // the list row to open; negative: none
    bool openListRequest;    // after opening the row, show the list tab too
    bool tabARequest;
    bool tabCRequest;
    bool fullRefreshRequest;
    bool rebuildRequest;     // written by OnContentChanged only
    ZolvaEngine::MonoBehaviour* listView;    // the App.ListView on the same object, found at Awake
    kavrin::String* reportedScreen;    // the screen reported last: a screen view is sent on a change only
    bool waitLogged;    // the wait of a tab request for the running transition is logged once
};

// The screen names reported per frame (list, tab C, tab D, tab A).
inline constexpr const char kMainTabsListScreen[] = "Main/TopicList";
inline constexpr const char kMainTabsTabCScreen[] = "Main/TabC";
inline constexpr const char kMainTabsTabDScreen[] = "Main/TabD";
inline constexpr const char kMainTabsTabAScreen[] = "Main/TabA";

// The log lines of opening a pending row.
inline constexpr const char kMainTabsOpenLine[] = "MainTabs: opening list row ";
inline constexpr const char kMainTabsReopenLine[] = "MainTabs: the list tab is on; the topic list is collapsed and expanded again";
inline constexpr const char kMainTabsShowListLine[] = "MainTabs: showing the list tab";
inline constexpr const char kMainTabsLeaveListLine[] = "MainTabs: leaving the list tab for tab A";
inline constexpr const char kMainTabsWaitLine[] = "MainTabs: a screen transition is playing; the tab request waits for its end";
inline constexpr const char kMainTabsNoListViewLine[] = "MainTabs: the object has no list view; the list requests do nothing";

// The list view's class and the names of its members that the tabs call. Each operation is looked
// up under its name here first and then under the name the topic index list gives it (search
// active, full list, row routine, the base's rebuild of all views, search controls, reload).
inline constexpr const char kMainTabsListViewNamespace[] = "App";
inline constexpr const char kMainTabsListViewClass[] = "ListView";
inline constexpr const char kMainTabsSetSearchMode[] = "SetSearchMode";
inline constexpr const char kMainTabsSetSearchActive[] = "SetSearchActive";
inline constexpr const char kMainTabsScrollToStart[] = "ScrollToStart";
inline constexpr const char kMainTabsShowFullList[] = "ShowFullList";
inline constexpr const char kMainTabsScrollToRow[] = "ScrollToRow";
inline constexpr const char kMainTabsScrollToRowRoutine[] = "ScrollToRowRoutine";
inline constexpr const char kMainTabsRebuild[] = "Rebuild";    // without arguments, or the base's with all views
inline constexpr const char kMainTabsPopulate[] = "Populate";
inline constexpr const char kMainTabsUpdateSearchControls[] = "UpdateSearchControls";
inline constexpr const char kMainTabsRefresh[] = "Refresh";
inline constexpr const char kMainTabsFullRefresh[] = "FullRefresh";
inline constexpr const char kMainTabsReload[] = "Reload";

void MainTabs_ctor(MainTabs* self);
MainTabs* MainTabs_get_Instance();
void MainTabs_Awake(MainTabs* self);
void MainTabs_Update(MainTabs* self);
void MainTabs_SetListTabOpen(MainTabs* self, bool on);
void MainTabs_OnContentChanged(MainTabs* self, float value);
void MainTabs_SelectTabA(MainTabs* self);
void MainTabs_SelectTabC(MainTabs* self);
// The screen name the tabs stand for now, or null with no tab on (nothing is reported then).
kavrin::String* MainTabs_CurrentScreen(MainTabs* self);

int32_t MainTabs_get_PendingIndex(MainTabs* self);
void MainTabs_set_PendingIndex(MainTabs* self, int32_t value);
bool MainTabs_get_OpenListRequest(MainTabs* self);
void MainTabs_set_OpenListRequest(MainTabs* self, bool value);
bool MainTabs_get_TabARequest(MainTabs* self);
void MainTabs_set_TabARequest(MainTabs* self, bool value);
bool MainTabs_get_TabCRequest(MainTabs* self);
void MainTabs_set_TabCRequest(MainTabs* self, bool value);
bool MainTabs_get_FullRefreshRequest(MainTabs* self);
void MainTabs_set_FullRefreshRequest(MainTabs* self, bool value);
bool MainTabs_get_RebuildRequest(MainTabs* self);

// The list view's operations: its members called by name on the component (the list view's class
// is App.ListView unless `listViewClass` names another). ScrollToRow's routine runs on the tabs.
void MainTabs_ListSetSearchMode(MainTabs* self, bool on);
void MainTabs_ListScrollToStart(MainTabs* self);
void MainTabs_ListScrollToRow(MainTabs* self, int32_t row, bool animate);
void MainTabs_ListRebuild(MainTabs* self);
void MainTabs_ListPopulate(MainTabs* self);
void MainTabs_ListRefresh(MainTabs* self, bool full);

// The services outside the tabs: the screen report, the overlay controller's two states and the
// topic list view's expansion. Unset entries use App.AnalyticsEvents, App.OverlayController and
// App.TopicListView; tests replace them.
struct MainTabsHooks
{
    void (*logScreen)(kavrin::String* name) = nullptr;
    void (*setPanelState)(bool on) = nullptr;
    void (*setContentShown)(bool shown) = nullptr;
    void (*setListExpanded)(bool expanded) = nullptr;
    kavrin::Class* (*listViewClass)() = nullptr;
    // Whether a screen transition plays now (unset: the screen switcher's).
    bool (*transitionPlaying)() = nullptr;
};
void MainTabs_SetHooks(const MainTabsHooks& hooks);
void MainTabs_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_MainTabs);
