// The main tab bar's state and the main screen's compact layout over real game objects and toggles,
// in their own process: the per-frame screen report, a pending row opened with and without the list
// tab, tab and refresh requests and their order, and the full and compact layouts with the side
// panel opened and closed. The list view is a recording stand-in found by class like the real one.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/TopicScreen/CompactLayout.h"
#include "Scripts/App/TopicScreen/CompactLayoutSwitch.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/TopicScreen/MainTabs.h"
#include "Scripts/App/TopicScreen/OverlayController.h"
#include "Scripts/App/Quizzes/QuizController.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/TopicScreen/TopicNavigator.h"
#include "Scripts/App/Screens/UiScreen.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace MainTabsTests
{
const char kAssembly[] = "MainTabsTests.dll";

std::vector<std::string> s_Calls;    // list view, overlay, expansion and other service calls in order
std::vector<std::string> s_Screens;  // screen reports

struct FakeListView
{
    ZolvaEngine::MonoBehaviour base;
};
void FakeListView_SetSearchMode(FakeListView*, bool on) { s_Calls.push_back(std::string("search ") + (on ? "on" : "off")); }
void FakeListView_ScrollToStart(FakeListView*) { s_Calls.push_back("start"); }
// An ordinary function and not a coroutine, so the call is recorded when it is made and not when a
// routine is first advanced. The null result means there is no routine to run.
kavrin::IEnumerator* FakeListView_ScrollToRow(FakeListView*, int32_t row, bool animate)
{
    s_Calls.push_back("row " + std::to_string(row) + (animate ? " animated" : " at once"));
    return nullptr;
}
void FakeListView_Rebuild(FakeListView*) { s_Calls.push_back("rebuild"); }
void FakeListView_Populate(FakeListView*) { s_Calls.push_back("populate"); }
void FakeListView_Refresh(FakeListView*) { s_Calls.push_back("refresh"); }
void FakeListView_FullRefresh(FakeListView*) { s_Calls.push_back("full refresh"); }

// The same list under the topic index list's own member names.
struct FakeIndexList
{
    ZolvaEngine::MonoBehaviour base;
};
void FakeIndexList_SetSearchActive(FakeIndexList*, bool on) { s_Calls.push_back(std::string("active ") + (on ? "on" : "off")); }
void FakeIndexList_ShowFullList(FakeIndexList*) { s_Calls.push_back("full list"); }
kavrin::IEnumerator* FakeIndexList_ScrollToRowRoutine(FakeIndexList*, int32_t row, bool animate)
{
    s_Calls.push_back("routine " + std::to_string(row) + (animate ? " animated" : " at once"));
    return nullptr;
}
// Records its argument, because this form of Rebuild takes one: the test expects "rebuild all", so
// a call with false would show up as "rebuild some".
void FakeIndexList_Rebuild(FakeIndexList*, bool allViews) { s_Calls.push_back(std::string("rebuild ") + (allViews ? "all" : "some")); }
void FakeIndexList_UpdateSearchControls(FakeIndexList*) { s_Calls.push_back("controls"); }
void FakeIndexList_Refresh(FakeIndexList*) { s_Calls.push_back("refresh"); }
void FakeIndexList_Reload(FakeIndexList*) { s_Calls.push_back("reload"); }

// Decides both which component MakeTabs puts on the object and which class the tabs look for. A
// test that wants another list sets it before MakeTabs; setting it afterwards makes the two
// differ. SetUp puts FakeListView back.
kavrin::Class* s_ListClass = nullptr;

// Counts the value-changed notifications of the toggles it listens to.
struct Listener
{
    ZolvaEngine::MonoBehaviour base;
    int32_t count;
};
// Tells a notified change from a silent one: the toggle looks the same after both, but only the
// notified one raises the count.
void Listener_OnChanged(Listener* self, bool) { ++self->count; }
}

// The method names are the first choice for each operation in MainTabs.h. FakeIndexList below
// registers the second choice, with Refresh and Rebuild under the same names in both, though its
// Rebuild takes an argument.
KAVRIN_BEGIN_CLASS(MainTabsTests_FakeListView, MainTabsTests::FakeListView, MainTabsTests::kAssembly,
                   "public class MainTabsTests.FakeListView : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(MainTabsTests::FakeListView_SetSearchMode, "public SetSearchMode(on)")
    KAVRIN_METHOD(MainTabsTests::FakeListView_ScrollToStart, "public ScrollToStart()")
    KAVRIN_METHOD(MainTabsTests::FakeListView_ScrollToRow, "public ScrollToRow(row, animate)")
    KAVRIN_METHOD(MainTabsTests::FakeListView_Rebuild, "public Rebuild()")
    KAVRIN_METHOD(MainTabsTests::FakeListView_Populate, "public Populate()")
    KAVRIN_METHOD(MainTabsTests::FakeListView_Refresh, "public Refresh()")
    KAVRIN_METHOD(MainTabsTests::FakeListView_FullRefresh, "public FullRefresh()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(MainTabsTests_FakeIndexList, MainTabsTests::FakeIndexList, MainTabsTests::kAssembly,
                   "public class MainTabsTests.FakeIndexList : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(MainTabsTests::FakeIndexList_SetSearchActive, "public SetSearchActive(active)")
    KAVRIN_METHOD(MainTabsTests::FakeIndexList_ShowFullList, "public ShowFullList()")
    KAVRIN_METHOD(MainTabsTests::FakeIndexList_ScrollToRowRoutine, "public ScrollToRowRoutine(row, animate)")
    KAVRIN_METHOD(MainTabsTests::FakeIndexList_Rebuild, "public Rebuild(allViews)")
    KAVRIN_METHOD(MainTabsTests::FakeIndexList_UpdateSearchControls, "public UpdateSearchControls()")
    KAVRIN_METHOD(MainTabsTests::FakeIndexList_Refresh, "public Refresh()")
    KAVRIN_METHOD(MainTabsTests::FakeIndexList_Reload, "public Reload()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(MainTabsTests_Listener, MainTabsTests::Listener, MainTabsTests::kAssembly,
                   "public class MainTabsTests.Listener : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(count, "public")
    KAVRIN_METHOD(MainTabsTests::Listener_OnChanged, "public OnChanged(value)")
KAVRIN_END_CLASS()

namespace MainTabsTests
{
using ZolvaEngine::Vector2;

class AppMainTabs : public testing::Test
{
protected:
    // Runs once for each of the two suites, since the derived fixture inherits it.
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(
            kAssembly, 0, {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        Reset();
        // transitionPlaying stays unset here, so the switcher's own state counts. The test of a
        // waiting tab request installs a set with that entry.
        App::MainTabsHooks hooks;
        hooks.logScreen = [](kavrin::String* name) { s_Screens.push_back(ZolvaEngine::ScriptText(name)); };
        hooks.setPanelState = [](bool on) { s_Calls.push_back(std::string("panel ") + (on ? "on" : "off")); };
        hooks.setContentShown = [](bool on) { s_Calls.push_back(std::string("content ") + (on ? "shown" : "hidden")); };
        hooks.setListExpanded = [](bool on) { s_Calls.push_back(on ? "expand" : "collapse"); };
        s_ListClass = MainTabsTests_FakeListView;
        // The hooks are plain function pointers, so their lambdas can capture nothing. That is why
        // the class and the records are variables outside the fixture, and why a change of
        // s_ListClass takes effect without new hooks.
        hooks.listViewClass = []() -> kavrin::Class* { return s_ListClass; };
        App::MainTabs_SetHooks(hooks);
        App::CompactLayoutHooks layoutHooks;
        // The cast drops the fraction, so "pad 106" stands for a height from 106 up to just below
        // 107.
        layoutHooks.padToScreen = [](float height) { s_Calls.push_back("pad " + std::to_string(static_cast<int>(height))); };
        layoutHooks.refreshHeader = [] { s_Calls.push_back("header"); };
        layoutHooks.openQuizFromMenu = [] { s_Calls.push_back("quiz"); };
        App::CompactLayout_SetHooks(layoutHooks);
    }

    void TearDown() override
    {
        // The objects go first, while the hooks are still in place. Whatever their destruction
        // records is cleared by the Reset that follows.
        m_Objects.DestroyAll();
        Reset();
    }

    static void Reset()
    {
        s_Calls.clear();
        s_Screens.clear();
        App::MainTabs_ResetForTests();
        App::CompactLayout_ResetForTests();
        App::ScreenSwitcher_ResetForTests();
        App::TopicNavigator_ResetForTests();
        App::QuizController_ResetForTests();
        // Resets the instance alone and not the overlay controller's hooks, which these tests
        // never set.
        App::SingletonBehaviour_ResetForTests<App::OverlayController>();
        App::ScreenMetrics_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::DeviceModel_ResetForTests();
    }

    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent); }

    // Adds a script component and returns its managed instance. The cast to T is not checked, so T
    // and klass must name the same type. Awake has already run when this returns, with the fields
    // still unset; a component that reads its fields in Awake needs a second call after they are
    // filled in. Log lines written while adding are captured and dropped.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        LogCapture quiet;
        // A second instance destroys itself in its Awake: its memory stays readable (and its
        // instance is gone) until the hold ends.
        DeleteBatchHold hold;
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::RectTransform* R(Transform& t) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::GameObject* G(Transform& t) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())); }
    template <class T>
    static ZolvaEngine::GameObject* GameObjectOf(T* component)
    {
        return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component));
    }

    // A toggle with a listener that counts its notifications.
    App::ToggleBase* AddToggle(const char* name, Transform& parent, Listener** listener)
    {
        Transform& node = Make(name, &parent);
        auto* toggle = reinterpret_cast<App::ToggleBase*>(Add<App::ToggleOverride>(node, App_ToggleOverride));
        *listener = Add<Listener>(node, MainTabsTests_Listener);
        // Looked up on the first call and kept for later ones. By then the suite has started the
        // script runtime, which an initializer outside a function would run ahead of.
        static kavrin::Method* method = kavrin_class_get_method_from_name(MainTabsTests_Listener, "OnChanged", 1);
        auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(
            kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<bool>(), reinterpret_cast<kavrin::Object*>(*listener), method));
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, callback);
        return toggle;
    }

    // The tabs on one object with the stand-in list view, the four tabs in one group that forbids
    // all-off, tab D on.
    App::MainTabs* MakeTabs()
    {
        Transform& root = Make("main");
        // The list has to be on the object before the tabs component is added below, because the
        // tabs look for it in their Awake.
        Add<ZolvaEngine::MonoBehaviour>(root, s_ListClass);
        m_Group = Add<App::ToggleGroupOverride>(Make("tabs", &root), App_ToggleGroupOverride);
        App::ToggleBase** tabs[] = {&m_A, &m_B, &m_C, &m_D};
        Listener** listeners[] = {&m_LA, &m_LB, &m_LC, &m_LD};
        const char* names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i)
        {
            *tabs[i] = AddToggle(names[i], root, listeners[i]);
            // Each toggle is off before it joins, so the group never holds two that are on and has
            // nothing to correct.
            App::ToggleBase_SetIsOnSilently(*tabs[i], false);
            App::ToggleBase_set_group(*tabs[i], m_Group);
        }
        // Forbidden only after the four have joined switched off. Tab D is turned on a few lines
        // below, and from then on the group always has a tab to keep.
        m_Group->allowSwitchOff = false;
        // The tab fields are filled in after Awake has run, so Awake cannot depend on them. The
        // first Update comes from the test, when they are set.
        auto* tabsComponent = Add<App::MainTabs>(root, App_MainTabs);
        tabsComponent->tabA = m_A;
        tabsComponent->tabB = m_B;
        tabsComponent->tabC = m_C;
        tabsComponent->tabD = m_D;
        // D is the one tab that no request selects, so a request for A, B or C starts from a tab
        // that is off.
        App::ToggleBase_SetIsOnSilently(m_D, true);
        m_Root = &root;
        // Forgets whatever was recorded while building, so expected lists begin with the test's
        // first step.
        s_Calls.clear();
        return tabsComponent;
    }

    static void Silently(App::ToggleBase* tab, bool on) { App::ToggleBase_SetIsOnSilently(tab, on); }
    void AllOff()
    {
        for (App::ToggleBase* tab : {m_A, m_B, m_C, m_D})
            Silently(tab, false);
    }
    // The sum over the four tabs, for tests that expect no notification at all. The listeners
    // exist only after MakeTabs.
    int Notified() const { return m_LA->count + m_LB->count + m_LC->count + m_LD->count; }
    void ForgetNotifications()
    {
        for (Listener* listener : {m_LA, m_LB, m_LC, m_LD})
            listener->count = 0;
    }

    AppTesting::TestObjects m_Objects;
    // The object that carries the tabs and the list. The content change test hides it.
    Transform* m_Root = nullptr;
    App::ToggleGroupOverride* m_Group = nullptr;
    App::ToggleBase* m_A = nullptr;
    App::ToggleBase* m_B = nullptr;
    App::ToggleBase* m_C = nullptr;
    App::ToggleBase* m_D = nullptr;
    Listener* m_LA = nullptr;
    Listener* m_LB = nullptr;
    Listener* m_LC = nullptr;
    Listener* m_LD = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(AppMainTabs, AwakeFindsTheListViewAndASecondInstanceDestroysItsObject)
{
    App::MainTabs* tabs = MakeTabs();
    EXPECT_EQ(tabs, App::MainTabs_get_Instance());
    EXPECT_EQ(-1, App::MainTabs_get_PendingIndex(tabs));
    EXPECT_NE(nullptr, tabs->listView);
    Transform& other = Make("second");
    GameObject* otherObject = other.GetGameObject();
    // The duplicate destroys its object inside Add, so the fixture must give the object up
    // beforehand or TearDown would try to destroy it a second time.
    m_Objects.ForgetLast();   // the duplicate takes its object with it
    // A reference by identity, which reads as null once the object is gone. The raw pointer would
    // keep its value and could not show that.
    PPtr<GameObject> otherRef(otherObject);
    Add<App::MainTabs>(other, App_MainTabs);
    EXPECT_EQ(tabs, App::MainTabs_get_Instance());
    EXPECT_EQ(nullptr, static_cast<GameObject*>(otherRef)) << "the duplicate's object is gone";
}

// The report of each frame: list before C before D before A; the open-list request counts as the list.
TEST_F(AppMainTabs, TheScreenReportFollowsTheTabsInTheirOrder)
{
    App::MainTabs* tabs = MakeTabs();
    for (App::ToggleBase* tab : {m_A, m_B, m_C, m_D})
        App::ToggleBase_set_group(tab, nullptr);    // out of the group: any set of tabs can be on
    struct Case
    {
        bool a, b, c, d, openList;
        const char* expected;    // null: no report
    };
    // From the first row to the fourth, the winning tab is taken away each time, so the next in
    // order must be named: all on gives the list, without B it is C, without C it is D, and then A
    // is left. The fifth row has no tab on and only the open-list request. Neighbouring rows name
    // different screens on purpose, as a repeated screen would send nothing.
    const Case cases[] = {
        {true, true, true, true, false, App::kMainTabsListScreen}, {true, false, true, true, false, App::kMainTabsTabCScreen},
        {true, false, false, true, false, App::kMainTabsTabDScreen}, {true, false, false, false, false, App::kMainTabsTabAScreen},
        {false, false, false, false, true, App::kMainTabsListScreen}, {false, false, false, false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        // Set silently, so that no listener takes part and Update alone decides the report.
        Silently(m_A, c.a);
        Silently(m_B, c.b);
        Silently(m_C, c.c);
        Silently(m_D, c.d);
        // The open-list request needs a pending row to be kept past the frame; without one it only names the screen.
        tabs->openListRequest = c.openList;
        s_Screens.clear();
        App::MainTabs_Update(tabs);
        if (c.expected == nullptr)
            EXPECT_TRUE(s_Screens.empty()) << "no tab on";
        else
            EXPECT_EQ(std::vector<std::string>{c.expected}, s_Screens) << c.a << c.b << c.c << c.d << c.openList;
    }
}

// A screen view goes out when the screen changes, not on every frame: the same tab over three
// frames is one view; a frame with no tab on sends nothing and makes the next tab a change again.
TEST_F(AppMainTabs, AScreenViewIsSentOnlyWhenTheScreenChanges)
{
    App::MainTabs* tabs = MakeTabs();
    for (App::ToggleBase* tab : {m_A, m_B, m_C, m_D})
        App::ToggleBase_set_group(tab, nullptr);
    struct Step
    {
        App::ToggleBase* on;    // the one tab on (null: none)
        std::vector<std::string> sent;
    };
    // Frames 0 to 2 keep A and send one view in total. Frame 3 changes to C, frame 4 repeats it
    // and frame 5 goes back to A. Frame 6 has no tab on and sends nothing, yet A is sent again on
    // frame 7: the empty frame must have cleared the screen reported last.
    const Step steps[] = {
        {m_A, {App::kMainTabsTabAScreen}}, {m_A, {}}, {m_A, {}}, {m_C, {App::kMainTabsTabCScreen}}, {m_C, {}},
        {m_A, {App::kMainTabsTabAScreen}}, {nullptr, {}}, {m_A, {App::kMainTabsTabAScreen}},
    };
    int frame = 0;
    for (const Step& step : steps)
    {
        // Works for the step without a tab because the tabs have left the group, which would
        // otherwise insist on keeping one on.
        for (App::ToggleBase* tab : {m_A, m_B, m_C, m_D})
            Silently(tab, tab == step.on);
        s_Screens.clear();
        App::MainTabs_Update(tabs);
        EXPECT_EQ(step.sent, s_Screens) << "frame " << frame;
        ++frame;
    }
}

// A tab request while a screen transition plays waits for its end (turning the tab on would cut
// the transition short), with one log line however many frames it waits.
bool s_TransitionPlaying = false;
TEST_F(AppMainTabs, ATabRequestWaitsForARunningTransitionAndSaysSoOnce)
{
    App::MainTabs* tabs = MakeTabs();
    // Replaces the whole set from SetUp, so the list class and a report function have to be given
    // again. The entries left out go back to the real services.
    App::MainTabsHooks hooks = {};
    hooks.logScreen = [](kavrin::String*) {};
    hooks.listViewClass = []() -> kavrin::Class* { return s_ListClass; };
    hooks.transitionPlaying = [] { return s_TransitionPlaying; };
    App::MainTabs_SetHooks(hooks);
    Silently(m_D, true);
    tabs->tabARequest = true;
    s_TransitionPlaying = true;
    {
        LogCapture log;
        // Three frames inside one capture: a line written on each of them would be counted as 3
        // and not 1.
        for (int i = 0; i < 3; ++i)
            App::MainTabs_Update(tabs);
        EXPECT_EQ(1u, log.Count(LogExpectation().Message(App::kMainTabsWaitLine))) << "logged once";
    }
    // Waiting must leave no trace but the log line: the request is still set, the tab is off and
    // its listener has heard nothing.
    EXPECT_TRUE(tabs->tabARequest);
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_A));
    EXPECT_EQ(0, m_LA->count);
    s_TransitionPlaying = false;
    App::MainTabs_Update(tabs);
    EXPECT_FALSE(tabs->tabARequest) << "served once the transition is over";
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_A));
    EXPECT_EQ(1, m_LA->count);
}

TEST_F(AppMainTabs, APendingRowOpensTheListTabWhenAsked)
{
    App::MainTabs* tabs = MakeTabs();
    App::MainTabs_set_PendingIndex(tabs, 0);    // row 0 is a row
    App::MainTabs_set_OpenListRequest(tabs, true);
    // The refresh and the tab request are set along with the row to show what the row does to
    // each: the refresh is dropped with it, while the tab request is kept for the next frame.
    App::MainTabs_set_FullRefreshRequest(tabs, true);
    App::MainTabs_set_TabARequest(tabs, true);
    {
        LogCapture log;
        App::MainTabs_Update(tabs);
    }
    // The search is ended and the list is back at its start before the row is scrolled to. Then
    // the panel is shown, the content hidden and the list expanded, and the populate call of every
    // frame comes last. No refresh of either kind is in the list.
    EXPECT_EQ((Calls{"search off", "start", "row 0 animated", "panel on", "content hidden", "expand", "populate"}), s_Calls);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_B));
    EXPECT_EQ(0, m_LB->count) << "the list tab is set without notification";
    EXPECT_EQ(-1, App::MainTabs_get_PendingIndex(tabs));
    EXPECT_FALSE(App::MainTabs_get_OpenListRequest(tabs));
    EXPECT_FALSE(App::MainTabs_get_FullRefreshRequest(tabs)) << "cleared with the row";
    EXPECT_TRUE(App::MainTabs_get_TabARequest(tabs)) << "the tab request waited for the row";
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_A));

    s_Calls.clear();
    // The second frame has no row left, so tab A gets its turn. Populate is still called, but the
    // usual refresh is skipped on this frame.
    App::MainTabs_Update(tabs);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_A)) << "served on the next frame";
    EXPECT_EQ(1, m_LA->count) << "with notification";
    EXPECT_FALSE(App::MainTabs_get_TabARequest(tabs));
    EXPECT_EQ((Calls{"populate"}), s_Calls) << "no refresh on the frame a tab is served";
}

TEST_F(AppMainTabs, APendingRowWithTheListTabOnCollapsesAndExpandsTheList)
{
    App::MainTabs* tabs = MakeTabs();
    Silently(m_B, true);    // the group turns D off
    // Starts the counts from zero, so that setting up the tabs cannot be mistaken for something
    // Update did.
    ForgetNotifications();
    tabs->pendingIndex = 7;
    tabs->openListRequest = true;
    {
        LogCapture log;
        App::MainTabs_Update(tabs);
    }
    // There is no panel or content call, as the list tab was on already. The collapse directly
    // before the expand is what opens the list anew at the row.
    EXPECT_EQ((Calls{"search off", "start", "row 7 animated", "collapse", "expand", "populate"}), s_Calls);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_B));
}

TEST_F(AppMainTabs, APendingRowWithoutTheListRequestLeavesTheListForTabA)
{
    App::MainTabs* tabs = MakeTabs();
    Silently(m_B, true);    // the group turns D off
    ForgetNotifications();
    // openListRequest stays false, which is what sends this row to tab A and not to the list tab.
    tabs->pendingIndex = 3;
    {
        LogCapture log;
        App::MainTabs_Update(tabs);
    }
    // The reverse of opening: the list is collapsed first, then the panel goes off and the content
    // comes back. Populate again ends the frame.
    EXPECT_EQ((Calls{"search off", "start", "row 3 animated", "collapse", "panel off", "content shown", "populate"}), s_Calls);
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_B));
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_A));
    EXPECT_EQ(0, Notified());
    // Between turning B off and A on no tab is on, so the group has to allow that for a moment.
    // The check makes sure that the permission does not remain.
    EXPECT_FALSE(m_Group->allowSwitchOff) << "all-off is forbidden again";
    EXPECT_EQ(-1, tabs->pendingIndex);

    // With the list tab already off only tab A is set.
    Silently(m_C, true);
    tabs->pendingIndex = 1;
    // The group has turned A off in favour of C. As the list tab is off, the row needs no collapse
    // and no panel or content call, just tab A.
    s_Calls.clear();
    App::MainTabs_Update(tabs);
    EXPECT_EQ((Calls{"search off", "start", "row 1 animated", "populate"}), s_Calls);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_A));
}

TEST_F(AppMainTabs, TabRequestsAreServedOneAFrameAndWaitWhileTheirTabIsOn)
{
    App::MainTabs* tabs = MakeTabs();
    // With both requests set, the first frame serves A and leaves C waiting, and the second serves
    // C. Serving both at once would turn A on only for C to replace it within the same frame.
    tabs->tabARequest = true;
    tabs->tabCRequest = true;
    App::MainTabs_Update(tabs);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_A));
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_C));
    EXPECT_FALSE(tabs->tabARequest);
    EXPECT_TRUE(tabs->tabCRequest);
    App::MainTabs_Update(tabs);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_C));
    EXPECT_FALSE(tabs->tabCRequest);
    EXPECT_EQ(1, m_LC->count);

    // C is on: its request stays set and the frame refreshes instead, until C is off.
    tabs->tabCRequest = true;
    s_Calls.clear();
    // Nothing is served on this frame, so the ordinary refresh runs. Compare the frame that serves
    // a tab, which has only the populate call.
    App::MainTabs_Update(tabs);
    EXPECT_TRUE(tabs->tabCRequest);
    EXPECT_EQ((Calls{"refresh", "populate"}), s_Calls);
    Silently(m_D, true);    // the group turns C off
    App::MainTabs_Update(tabs);
    EXPECT_FALSE(tabs->tabCRequest);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_C));

    // The select calls clear their request at once.
    tabs->tabARequest = true;
    // No Update is needed in between. Without the clearing, the request would remain set while its
    // tab is on and would pull the user back once another tab was chosen.
    App::MainTabs_SelectTabA(tabs);
    EXPECT_FALSE(tabs->tabARequest);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_A));
    tabs->tabCRequest = true;
    App::MainTabs_SelectTabC(tabs);
    EXPECT_FALSE(tabs->tabCRequest);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_C));
}

TEST_F(AppMainTabs, RefreshAndRebuildRequestsOnFramesWithoutARow)
{
    App::MainTabs* tabs = MakeTabs();
    // A frame without any request still refreshes and populates the list; the other cases in this
    // test are measured against this pair.
    App::MainTabs_Update(tabs);
    EXPECT_EQ((Calls{"refresh", "populate"}), s_Calls);

    tabs->fullRefreshRequest = true;
    s_Calls.clear();
    App::MainTabs_Update(tabs);
    // The full refresh takes the place of the ordinary one and does not come on top of it.
    EXPECT_EQ((Calls{"full refresh", "populate"}), s_Calls);
    EXPECT_FALSE(tabs->fullRefreshRequest);

    // A content change counts only for a value of 0 or more while the tabs' object is hidden.
    App::MainTabs_OnContentChanged(tabs, 0.0f);
    EXPECT_FALSE(tabs->rebuildRequest) << "the object is active";
    // Hides the whole object, which is one half of the condition. The two calls that follow differ
    // only in the value: -0.5 is refused, and 0 is the smallest one accepted.
    ZolvaEngine::GameObject_SetActive(G(*m_Root), false);
    App::MainTabs_OnContentChanged(tabs, -0.5f);
    EXPECT_FALSE(tabs->rebuildRequest) << "a negative value";
    App::MainTabs_OnContentChanged(tabs, 0.0f);
    EXPECT_TRUE(tabs->rebuildRequest);
    EXPECT_TRUE(tabs->fullRefreshRequest);
    s_Calls.clear();
    // Called directly although the object is inactive. The engine would call Update only after the
    // object is shown again, which is when the two requests are meant to be served.
    App::MainTabs_Update(tabs);
    // One content change sets both requests, and they are served on the same frame: the full
    // refresh first, then the rebuild, then populate.
    EXPECT_EQ((Calls{"full refresh", "rebuild", "populate"}), s_Calls);
    EXPECT_FALSE(tabs->rebuildRequest);
    s_Calls.clear();
    App::MainTabs_Update(tabs);
    EXPECT_EQ((Calls{"refresh", "populate"}), s_Calls) << "both were one-shot";
}

// A list that names its members as the topic index list does is driven the same way.
TEST_F(AppMainTabs, TheListIsReachedUnderTheIndexListsOwnNames)
{
    // Has to come before MakeTabs, which adds a component of this class and whose Awake looks for
    // the same one.
    s_ListClass = MainTabsTests_FakeIndexList;
    App::MainTabs* tabs = MakeTabs();
    ASSERT_NE(nullptr, tabs->listView);
    tabs->pendingIndex = 4;
    tabs->openListRequest = true;
    {
        LogCapture log;
        App::MainTabs_Update(tabs);
    }
    // The same seven steps as for the list with the first set of names, in the same order:
    // SetSearchActive for SetSearchMode, ShowFullList for ScrollToStart, ScrollToRowRoutine for
    // ScrollToRow and UpdateSearchControls for Populate.
    EXPECT_EQ((Calls{"active off", "full list", "routine 4 animated", "panel on", "content hidden", "expand", "controls"}), s_Calls);
    tabs->fullRefreshRequest = true;
    tabs->rebuildRequest = true;
    s_Calls.clear();
    App::MainTabs_Update(tabs);
    App::MainTabs_Update(tabs);
    // Two frames in one record. The first serves both requests with "reload", "rebuild all" and
    // "controls"; the second is an ordinary one with "refresh" and "controls".
    EXPECT_EQ((Calls{"reload", "rebuild all", "controls", "refresh", "controls"}), s_Calls);
}

// Without a list view on the object the requests still run their course and are cleared.
TEST_F(AppMainTabs, WithoutAListViewTheRequestsAreStillCarriedOut)
{
    App::MainTabs* tabs = MakeTabs();
    s_ListClass = MainTabsTests_FakeIndexList;    // a class the object does not carry
    // Empties the singleton slot, so the Awake called by hand below starts as it would for the
    // first instance.
    App::SingletonBehaviour_ResetForTests<App::MainTabs>();
    {
        LogCapture log;
        App::MainTabs_Awake(tabs);    // once more, to see its warning
        EXPECT_TRUE(log.Find(App::kMainTabsNoListViewLine).has_value());
    }
    EXPECT_EQ(nullptr, tabs->listView);
    // A row without the list request, as its end is visible without a list: the row is cleared and
    // tab A is on, although there was nothing to scroll.
    tabs->pendingIndex = 2;
    {
        LogCapture log;
        App::MainTabs_Update(tabs);
    }
    EXPECT_EQ(-1, tabs->pendingIndex);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_A));
}

// Unhooked, the list tab goes to the overlay controller: the panel's group and the content's group.
TEST_F(AppMainTabs, TheListTabShowsTheOverlayPanelOverTheContent)
{
    // The panel, content and expansion entries stay unset, so the calls reach the real overlay
    // controller created below. The report is still replaced.
    App::MainTabsHooks hooks;
    hooks.listViewClass = []() -> kavrin::Class* { return s_ListClass; };
    hooks.logScreen = [](kavrin::String*) {};
    App::MainTabs_SetHooks(hooks);
    App::MainTabs* tabs = MakeTabs();
    Transform& overlayNode = Make("overlay");
    auto* contentGroup = static_cast<::UI::CanvasGroup*>(AddComponent(*Make("content", &overlayNode).GetGameObject(), TypeOf<::UI::CanvasGroup>()));
    auto* panelGroup = static_cast<::UI::CanvasGroup*>(AddComponent(*Make("panel", &overlayNode).GetGameObject(), TypeOf<::UI::CanvasGroup>()));
    auto* overlay = Add<App::OverlayController>(overlayNode, App_OverlayController);
    ASSERT_EQ(overlay, App::OverlayController_get_Instance());
    // Both groups must be assigned before the tab is opened: the overlay controller raises a null
    // reference for a missing one.
    overlay->ContentGroup = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(contentGroup));
    overlay->PanelGroup = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(panelGroup));
    App::MainTabs_SetListTabOpen(tabs, true);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_B));
    EXPECT_TRUE(App::OverlayController_get_IsShown(overlay));
    // The alphas are at their end values right after the call, without a frame in between. The
    // tabs set the two states directly, so no screen switcher and no fade is needed here.
    EXPECT_EQ(1.0f, panelGroup->GetAlpha());
    EXPECT_EQ(0.0f, contentGroup->GetAlpha());
    m_Group->allowSwitchOff = true;    // as the tabs do before closing the list tab
    App::MainTabs_SetListTabOpen(tabs, false);
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_B));
    EXPECT_FALSE(App::OverlayController_get_IsShown(overlay));
    EXPECT_EQ(0.0f, panelGroup->GetAlpha());
    EXPECT_EQ(1.0f, contentGroup->GetAlpha());
    EXPECT_EQ(0, m_LB->count) << "the list tab is set without notification";
}

// ---- the compact layout ----

class AppCompactLayout : public AppMainTabs
{
protected:
    // A phone at scale 1: narrow up to 650 pixels, very narrow up to 450.
    static void Screen(int32_t width) { App::ScreenMetrics_SetForTests({width, 1000, {0, 0, static_cast<float>(width), 1000}}); }

    App::CompactLayout* MakeLayout()
    {
        // With a factor of 1 the limits of 450 and 650 can be written as plain pixel widths in the
        // tests.
        App::ScreenScale_set_Factor(1.0f);
        // Wider than both limits, so the layout starts from the full arrangement.
        Screen(800);
        Transform& root = Make("screen");
        m_Screen = &root;
        Transform& switcherNode = Make("switcher", &root);
        Transform& tabbedNode = Make("tabbed", &switcherNode);
        m_Tabbed = Add<App::TabbedScreen>(tabbedNode, App_TabbedScreen);
        // The key is the constant that the compact layout uses, so that this screen can be found
        // under it. The navigator screen below gets its own key in the same way.
        m_Tabbed->base.base.key = kavrin_string_new(App::kCompactLayoutTabbedScreenKey);
        m_Tabbed->base.base.showAtStart = true;
        Transform& navigatorNode = Make("navigatorScreen", &switcherNode);
        m_NavigatorScreen = Add<App::AnimatedScreen>(navigatorNode, App_AnimatedScreen);
        m_NavigatorScreen->base.key = kavrin_string_new(App::kCompactLayoutNavigatorScreenKey);
        m_NavigatorScreen->base.showAtStart = true;
        m_Switcher = Add<App::ScreenSwitcher>(switcherNode, App_ScreenSwitcher);
        App::ScreenSwitcher_ResetForTests();
        {
            LogCapture quiet;
            App::ScreenSwitcher_Awake(m_Switcher);
        }
        // Deliberately uneven anchors and size: the compact layout should stretch this rectangle
        // to 0 and 1 with no size delta, which could not be seen if it started out that way.
        ZolvaEngine::RectTransform_set_anchorMin(R(tabbedNode), Vector2{0.2f, 0.3f});
        ZolvaEngine::RectTransform_set_sizeDelta(R(tabbedNode), Vector2{10.0f, 20.0f});

        Transform& layoutNode = Make("layout", &root);
        // The listener serves here only as a behaviour that can be enabled and disabled; nothing
        // is connected to it.
        auto* side = Add<Listener>(Make("side", &root), MainTabsTests_Listener);
        Listener* ignored = nullptr;
        m_Panel = AddToggle("panelToggle", root, &m_PanelListener);
        m_Follow = AddToggle("follow", root, &m_FollowListener);
        m_State = AddToggle("state", root, &ignored);
        // Set silently, so the listeners' counts are still zero when the test begins.
        for (App::ToggleBase* t : {m_Panel, m_Follow, m_State})
            Silently(t, false);
        m_Shifted = R(Make("shifted", &root));
        // Width and x are what the compact layout takes to 0 and the full one brings back to 293.
        // The height of 40 and the y of 12 must come through both unchanged.
        ZolvaEngine::RectTransform_set_sizeDelta(m_Shifted, Vector2{293.0f, 40.0f});
        ZolvaEngine::RectTransform_set_anchoredPosition(m_Shifted, Vector2{293.0f, 12.0f});
        m_Corner = R(Make("corner", &root));
        ZolvaEngine::RectTransform_set_anchorMin(m_Corner, Vector2{0.5f, 0.9f});
        ZolvaEngine::RectTransform_set_anchorMax(m_Corner, Vector2{0.5f, 0.9f});
        ZolvaEngine::RectTransform_set_anchoredPosition(m_Corner, Vector2{-30.0f, -20.0f});
        m_Area = R(Make("area", &root));
        m_Companion = G(Make("companion", &root));
        m_Home = &Make("home", &root);
        // A sibling in front of the block, which makes the block the second child. After closing,
        // the block is expected as the first one, so merely appending it to its old parent would
        // be noticed.
        Make("homeFirst", m_Home);
        Transform& block = Make("block", m_Home);
        m_Block = R(block);
        // Anchors that stretch across the parent and a size delta that is not zero. Closing must
        // bring back the anchors, but with a size delta of zero and not the -100 set here.
        ZolvaEngine::RectTransform_set_anchorMin(m_Block, Vector2{0.0f, 0.25f});
        ZolvaEngine::RectTransform_set_anchorMax(m_Block, Vector2{1.0f, 0.75f});
        ZolvaEngine::RectTransform_set_sizeDelta(m_Block, Vector2{-100.0f, 0.0f});
        m_Holder = &Make("holder", &root);
        ZolvaEngine::RectTransform_set_sizeDelta(R(*m_Holder), Vector2{1000.0f, 1000.0f});
        // One child before the reference and one after it, so that "right behind the reference" is
        // a different place from both the first and the last.
        Make("before", m_Holder);
        m_Reference = &Make("reference", m_Holder);
        Make("after", m_Holder);
        m_Hidden = G(Make("hidden", &root));
        Transform& captionNode = Make("caption", &root);
        m_Caption = Add<ZolvaEngine::UI::Text>(captionNode, ZolvaEngine_UI_Text);
        // The caption's width is derived from its x: 40 gives 40 in the compact layout and 80 in
        // the full one. The starting width of 10 matches neither, and the height of 30 is to be
        // kept.
        ZolvaEngine::RectTransform_set_anchoredPosition(R(captionNode), Vector2{40.0f, 5.0f});
        ZolvaEngine::RectTransform_set_sizeDelta(R(captionNode), Vector2{10.0f, 30.0f});

        auto* layout = Add<App::CompactLayout>(layoutNode, App_CompactLayout);
        layout->sideBehaviour = reinterpret_cast<ZolvaEngine::Behaviour*>(side);
        layout->tabbedScreen = m_Tabbed;
        layout->panelToggle = m_Panel;
        layout->shiftedBlock = m_Shifted;
        layout->cornerButton = m_Corner;
        layout->followToggle = m_Follow;
        layout->panelStateControl = m_State;
        layout->panelArea = m_Area;
        layout->panelCompanion = m_Companion;
        layout->homeParent = S(*m_Home);
        layout->movingBlock = m_Block;
        layout->referenceObject = S(*m_Reference);
        auto* hidden = static_cast<kavrin::ArrayOf<ZolvaEngine::GameObject*>*>(kavrin_array_new(ZolvaEngine_GameObject, 1));
        (*hidden)[0] = m_Hidden;
        layout->hiddenWhileOpen = hidden;
        layout->caption = m_Caption;
        App::CompactLayout_Awake(layout);    // the scene's fields are set now: take the saved places again
        m_Side = side;
        s_Calls.clear();
        return layout;
    }

    // Returns the alignment as its bare number, read through the getter of the script class.
    static int32_t Alignment(ZolvaEngine::UI::Text* text)
    {
        static kavrin::Method* getter = kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "get_alignment", 0);
        return kavrin::CallVirtual<int32_t>(getter, text);
    }
    static bool Enabled(Listener* behaviour) { return ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(behaviour)); }
    // Compares with a small tolerance, since anchors such as one third have no exact float value.
    static void ExpectVector(Vector2 expected, Vector2 actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4) << what;
    }
    ZolvaEngine::Transform* ParentOfBlock() const { return ZolvaEngine::Transform_get_parent(&m_Block->base); }

    Transform* m_Screen = nullptr;
    App::TabbedScreen* m_Tabbed = nullptr;
    App::AnimatedScreen* m_NavigatorScreen = nullptr;
    App::ScreenSwitcher* m_Switcher = nullptr;
    Listener* m_Side = nullptr;
    App::ToggleBase* m_Panel = nullptr;
    App::ToggleBase* m_Follow = nullptr;
    App::ToggleBase* m_State = nullptr;
    Listener* m_PanelListener = nullptr;
    Listener* m_FollowListener = nullptr;
    ZolvaEngine::RectTransform* m_Shifted = nullptr;
    ZolvaEngine::RectTransform* m_Corner = nullptr;
    ZolvaEngine::RectTransform* m_Area = nullptr;
    ZolvaEngine::GameObject* m_Companion = nullptr;
    Transform* m_Home = nullptr;
    ZolvaEngine::RectTransform* m_Block = nullptr;
    Transform* m_Holder = nullptr;
    Transform* m_Reference = nullptr;
    ZolvaEngine::GameObject* m_Hidden = nullptr;
    ZolvaEngine::UI::Text* m_Caption = nullptr;
};

TEST_F(AppCompactLayout, TheCompactLayoutAndBackRestoreTheSavedPlaces)
{
    App::CompactLayout* layout = MakeLayout();
    EXPECT_EQ(layout, App::CompactLayout_get_Instance());
    ExpectVector({-30.0f, -20.0f}, layout->savedCornerPosition, "saved corner position");
    ExpectVector({0.5f, 0.9f}, layout->savedCornerAnchor, "saved corner anchor");

    Screen(450);    // very narrow at the limit
    // The second argument is the width before the change. Going from 800 to 450 crosses the limit,
    // so the whole compact layout is applied.
    App::CompactLayout_ApplyLayout(layout, 800.0f);
    EXPECT_FALSE(Enabled(m_Side));
    EXPECT_EQ(1, App::TabbedScreen_get_Current(m_Tabbed)) << "compact and the panel toggle off";
    ZolvaEngine::RectTransform* tabbedRect = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(m_Tabbed)));
    ExpectVector({0.0f, 0.0f}, ZolvaEngine::RectTransform_get_anchorMin(tabbedRect), "stretched min");
    ExpectVector({1.0f, 1.0f}, ZolvaEngine::RectTransform_get_anchorMax(tabbedRect), "stretched max");
    ExpectVector({0.0f, 0.0f}, ZolvaEngine::RectTransform_get_sizeDelta(tabbedRect), "stretched size");
    ExpectVector({0.0f, 40.0f}, ZolvaEngine::RectTransform_get_sizeDelta(m_Shifted), "shifted size");
    ExpectVector({0.0f, 12.0f}, ZolvaEngine::RectTransform_get_anchoredPosition(m_Shifted), "shifted position");
    // Only the x of the anchor moves to the left edge. The y of 0.9 is the one set in MakeLayout.
    ExpectVector({0.0125f, 0.9f}, ZolvaEngine::RectTransform_get_anchorMin(m_Corner), "corner anchor");
    ExpectVector({0.0125f, 0.9f}, ZolvaEngine::RectTransform_get_anchorMax(m_Corner), "corner anchor max");
    ExpectVector({67.7f, -48.25f}, ZolvaEngine::RectTransform_get_anchoredPosition(m_Corner), "corner position");
    EXPECT_EQ(3, Alignment(m_Caption));
    ZolvaEngine::RectTransform* captionRect = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(m_Caption)));
    ExpectVector({40.0f, 30.0f}, ZolvaEngine::RectTransform_get_sizeDelta(captionRect), "caption width = its x");
    EXPECT_EQ((Calls{"pad 106"}), s_Calls);

    Screen(451);    // one past it: the full layout again
    s_Calls.clear();
    // From 450 to 451 crosses the same limit the other way. The screen is still below 650, so the
    // full layout comes together with the padding of a narrow one.
    App::CompactLayout_ApplyLayout(layout, 450.0f);
    EXPECT_TRUE(Enabled(m_Side));
    EXPECT_EQ(0, App::TabbedScreen_get_Current(m_Tabbed));
    ExpectVector({293.0f, 40.0f}, ZolvaEngine::RectTransform_get_sizeDelta(m_Shifted), "shifted size");
    ExpectVector({293.0f, 12.0f}, ZolvaEngine::RectTransform_get_anchoredPosition(m_Shifted), "shifted position");
    ExpectVector({0.5f, 0.9f}, ZolvaEngine::RectTransform_get_anchorMin(m_Corner), "saved anchor");
    ExpectVector({-30.0f, -20.0f}, ZolvaEngine::RectTransform_get_anchoredPosition(m_Corner), "saved position");
    EXPECT_EQ(4, Alignment(m_Caption));
    ExpectVector({80.0f, 30.0f}, ZolvaEngine::RectTransform_get_sizeDelta(captionRect), "caption width = twice its x");
    EXPECT_EQ((Calls{"pad 106"}), s_Calls) << "451 is still narrow";

    // No change: nothing moves, the list is still padded for the row height (650 narrow, 651 not).
    ZolvaEngine::RectTransform_set_anchoredPosition(m_Corner, Vector2{1.0f, 2.0f});
    const struct
    {
        int32_t width;
        const char* pad;
    } unchanged[] = {{650, "pad 106"}, {651, "pad 135"}};
    // From 800 to 650 or 651 the very narrow limit is not crossed, so the padding is the one call
    // left. 650 still counts as narrow and gives 106; 651 does not and gives 135.
    for (const auto& c : unchanged)
    {
        Screen(c.width);
        s_Calls.clear();
        App::CompactLayout_ApplyLayout(layout, 800.0f);
        EXPECT_EQ((Calls{c.pad}), s_Calls) << c.width;
        ExpectVector({1.0f, 2.0f}, ZolvaEngine::RectTransform_get_anchoredPosition(m_Corner), "left alone");
    }
}

TEST_F(AppCompactLayout, TheSwitchAppliesTheLayoutOnEachSizeTheWatcherReportsAndLogsEachChangeOnce)
{
    App::CompactLayout* layout = MakeLayout();
    Transform& node = Make("switch", m_Screen);
    auto* watcher = Add<App::ScreenWatcher>(node, App_ScreenWatcher);
    App::ScreenWatcher_Awake(watcher);
    auto* layoutSwitch = Add<App::CompactLayoutSwitch>(node, App_CompactLayoutSwitch);
    // Watcher and layout are assigned before Start, which is where the switch connects the two.
    layoutSwitch->watcher = watcher;
    layoutSwitch->layout = layout;
    App::CompactLayoutSwitch_Start(layoutSwitch);
    const std::string compact = App::kCompactLayoutSwitchCompactLine, full = App::kCompactLayoutSwitchFullLine;
    struct Step
    {
        int32_t width;
        int32_t panel;        // the tabbed screen's current panel after the check
        const char* logged;   // the switch's line, or none
    };
    // The first check has no earlier width: a very narrow screen takes the compact layout at once.
    const Step steps[] = {
        {450, 1, App::kCompactLayoutSwitchCompactLine},
        {450, 1, nullptr},    // the same size: the watcher reports nothing
        {440, 1, nullptr},    // still very narrow: nothing to log
        {451, 0, App::kCompactLayoutSwitchFullLine},
        {800, 0, nullptr},
        {450, 1, App::kCompactLayoutSwitchCompactLine},
    };
    // The steps share one watcher and one switch, so each result depends on the step before it:
    // 440 after 450 changes the size but not the layout, while 451 after 440 changes both.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.width);
        Screen(step.width);
        LogCapture log;
        App::ScreenWatcher_Check(watcher);
        EXPECT_EQ(step.panel, App::TabbedScreen_get_Current(m_Tabbed));
        // Adds up the lines of both kinds. A step that logs the right line and the other one as
        // well would give 2 and fail.
        EXPECT_EQ(step.logged != nullptr ? 1u : 0u, log.Count(LogExpectation().Message(compact)) + log.Count(LogExpectation().Message(full)));
        if (step.logged != nullptr)
        {
            EXPECT_EQ(1u, log.Count(LogExpectation().Message(step.logged)));
        }
    }

    // Without a layout the switch adds nothing to the watcher's event.
    Transform& bare = Make("bareSwitch", m_Screen);
    auto* bareWatcher = Add<App::ScreenWatcher>(bare, App_ScreenWatcher);
    App::ScreenWatcher_Awake(bareWatcher);
    auto* bareSwitch = Add<App::CompactLayoutSwitch>(bare, App_CompactLayoutSwitch);
    bareSwitch->watcher = bareWatcher;
    App::CompactLayoutSwitch_Start(bareSwitch);
    EXPECT_EQ(nullptr, bareWatcher->sizeChanged);
}

TEST_F(AppCompactLayout, TheShiftedBlockMovesOnlyWhileThePanelToggleIsOff)
{
    App::CompactLayout* layout = MakeLayout();
    // With the toggle on, a width of 400 still counts as very narrow, but the shifted block keeps
    // its place and the tabbed screen stays on panel 0, where the same change with the toggle off
    // gives panel 1.
    Silently(m_Panel, true);
    Screen(400);
    App::CompactLayout_ApplyLayout(layout, 800.0f);
    ExpectVector({293.0f, 12.0f}, ZolvaEngine::RectTransform_get_anchoredPosition(m_Shifted), "kept");
    ExpectVector({293.0f, 40.0f}, ZolvaEngine::RectTransform_get_sizeDelta(m_Shifted), "kept");
    EXPECT_EQ(0, App::TabbedScreen_get_Current(m_Tabbed)) << "the registered screen shows panel 0 with the panel open";
}

TEST_F(AppCompactLayout, SideAndTabFlagsFollowTheVeryNarrowTest)
{
    App::CompactLayout* layout = MakeLayout();
    // At 800 pixels the caller's value is taken as it is, so the side behaviour can be switched
    // off. At 450 the request to switch it on is ignored and it stays off.
    App::CompactLayout_SetSideEnabled(layout, false);
    EXPECT_FALSE(Enabled(m_Side));
    App::CompactLayout_SetTabIndexFlag(false);
    EXPECT_EQ(0, App::TabbedScreen_get_Current(m_Tabbed)) << "not very narrow: left alone";
    Screen(450);
    App::CompactLayout_SetSideEnabled(layout, true);
    EXPECT_FALSE(Enabled(m_Side)) << "very narrow: left alone";
    // On a very narrow screen the flag selects the opposite index: false gives panel 1 and true
    // gives panel 0.
    App::CompactLayout_SetTabIndexFlag(false);
    EXPECT_EQ(1, App::TabbedScreen_get_Current(m_Tabbed));
    App::CompactLayout_SetTabIndexFlag(true);
    EXPECT_EQ(0, App::TabbedScreen_get_Current(m_Tabbed));

    // The device model was reset to its default, so the first call leaves the panel toggle's
    // object active. The second, made after the model is set to a tablet, hides it.
    App::CompactLayout_HideOnTablet(layout);
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(GameObjectOf(m_Panel)));
    App::DeviceModel_set_IsTablet(true);
    App::CompactLayout_HideOnTablet(layout);
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(GameObjectOf(m_Panel)));
}

TEST_F(AppCompactLayout, OpeningAndClosingThePanelMovesTheBlockAndRestoresItExactly)
{
    App::CompactLayout* layout = MakeLayout();
    // The follow toggle is turned on by opening only while this control is on, so it is set first,
    // without notification.
    Silently(m_State, true);
    // Taken before the move, as the block gets another parent and other anchors but must keep its
    // size.
    const ZolvaEngine::Rect before = ZolvaEngine::RectTransform_get_rect(m_Block);
    App::CompactLayout_SetPanelOpen(layout, true);
    // The open area lies between one third and one half of the height. After closing it is the
    // band from the bottom to one sixth.
    ExpectVector({0.0f, 1.0f / 3.0f}, ZolvaEngine::RectTransform_get_anchorMin(m_Area), "open area min");
    ExpectVector({1.0f, 0.5f}, ZolvaEngine::RectTransform_get_anchorMax(m_Area), "open area max");
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(m_Hidden));
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_Follow));
    EXPECT_EQ(1, m_FollowListener->count) << "turned on with notification";
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(&m_State->base));
    EXPECT_EQ(S(*m_Holder), ParentOfBlock());
    // The three children made in MakeLayout and the block. In order they are before (0), reference
    // (1), the block (2) and after (3).
    EXPECT_EQ(4, ZolvaEngine::Transform_get_childCount(S(*m_Holder)));
    EXPECT_EQ(&m_Block->base, ZolvaEngine::Transform_GetChild(S(*m_Holder), 2)) << "right after the reference";
    const ZolvaEngine::Rect moved = ZolvaEngine::RectTransform_get_rect(m_Block);
    EXPECT_NEAR(before.m_Width, moved.m_Width, 1e-3);
    EXPECT_NEAR(before.m_Height, moved.m_Height, 1e-3);
    ExpectVector({1.0f, 1.0f}, ZolvaEngine::RectTransform_get_anchorMin(m_Block), "fixed to the top right");
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(m_Companion));
    EXPECT_EQ((Calls{"header"}), s_Calls);

    // Whatever changed meanwhile, closing restores the saved anchors with zero size and position.
    ZolvaEngine::RectTransform_set_anchoredPosition(m_Block, Vector2{17.0f, -3.0f});
    App::CompactLayout_SetPanelOpen(layout, false);
    ExpectVector({0.0f, 0.0f}, ZolvaEngine::RectTransform_get_anchorMin(m_Area), "closed area min");
    ExpectVector({1.0f, 1.0f / 6.0f}, ZolvaEngine::RectTransform_get_anchorMax(m_Area), "closed area max");
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(m_Hidden));
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(&m_State->base));
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(m_Companion));
    EXPECT_EQ(S(*m_Home), ParentOfBlock());
    EXPECT_EQ(&m_Block->base, ZolvaEngine::Transform_GetChild(S(*m_Home), 0)) << "the first sibling";
    ExpectVector({0.0f, 0.25f}, ZolvaEngine::RectTransform_get_anchorMin(m_Block), "saved min");
    ExpectVector({1.0f, 0.75f}, ZolvaEngine::RectTransform_get_anchorMax(m_Block), "saved max");
    ExpectVector({0.0f, 0.0f}, ZolvaEngine::RectTransform_get_sizeDelta(m_Block), "zero size delta");
    ExpectVector({0.0f, 0.0f}, ZolvaEngine::RectTransform_get_anchoredPosition(m_Block), "zero position");

    // The follow toggle is turned on only while the panel-state control is on.
    Silently(m_Follow, false);
    // With the control off, opening the panel must leave the follow toggle off; it was turned off
    // just above so that a change would show.
    Silently(m_State, false);
    App::CompactLayout_SetPanelOpen(layout, true);
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_Follow));
}

TEST_F(AppCompactLayout, OpeningWithTheQuizUpHandsOverToTheQuiz)
{
    App::CompactLayout* layout = MakeLayout();
    // The hand-over leaves a request in the tabs' fields, so the tabs have to exist before the
    // panel is opened.
    App::MainTabs* tabs = MakeTabs();
    auto* quiz = Add<App::QuizController>(Make("quiz"), App_QuizController);
    ASSERT_EQ(quiz, App::QuizController_get_Instance());
    Silently(m_State, true);
    s_Calls.clear();
    App::CompactLayout_SetPanelOpen(layout, true);
    // The request is only set here. No Update is called in this test, so tab A is not selected
    // yet.
    EXPECT_TRUE(tabs->tabARequest);
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_Follow)) << "the quiz takes over";
    // The quiz is opened before the header is refreshed. In the ordinary opening, the header call
    // stands alone.
    EXPECT_EQ((Calls{"quiz", "header"}), s_Calls);
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(&m_State->base));

    // A hidden quiz does not count.
    ZolvaEngine::GameObject_SetActive(GameObjectOf(quiz), false);
    tabs->tabARequest = false;
    s_Calls.clear();
    // Closing with the quiz object inactive leaves the tab request unset and records nothing,
    // neither the quiz nor the header.
    App::CompactLayout_SetPanelOpen(layout, false);
    EXPECT_FALSE(tabs->tabARequest);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(AppCompactLayout, RefreshClosesThePanelOnceAfterTheNavigatorScreenIsHidden)
{
    App::CompactLayout* layout = MakeLayout();
    (void)layout;
    auto* navigator = Add<App::TopicNavigator>(Make("navigator"), App_TopicNavigator);
    ASSERT_EQ(navigator, App::TopicNavigator_get_Instance());

    // Closed navigator: only a narrow screen closes the panel.
    Silently(m_Panel, true);
    // The navigator exists but is closed, so the width alone decides: at 800 the toggle stays on,
    // and at 650, the last narrow width, it goes off.
    App::CompactLayout_Refresh();
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_Panel)) << "800 is not narrow";
    Screen(650);
    App::CompactLayout_Refresh();
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_Panel));
    EXPECT_EQ(1, m_PanelListener->count) << "with notification";

    // Open navigator on a narrow screen: the screen is hidden and the panel closes when that ends.
    App::TopicNavigator_set_IsOpen(navigator, true);
    // Turned on again silently, so that the refresh has an open panel to close.
    Silently(m_Panel, true);
    {
        LogCapture quiet;
        App::CompactLayout_Refresh();
    }
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(GameObjectOf(m_NavigatorScreen)));
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_Panel));
    // The toggle goes on once more and the finished event is raised by hand. A listener left on
    // the event would close the panel a second time.
    Silently(m_Panel, true);
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, App::ScreenSwitcher_get_TransitionFinished(m_Switcher), nullptr, nullptr);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_Panel)) << "the listener removed itself";

    // Not narrow: hidden, the panel left alone.
    Screen(651);
    // The earlier refresh has hidden this screen. It is shown again, so the check below proves
    // that a wide screen hides it as well.
    ZolvaEngine::GameObject_SetActive(GameObjectOf(m_NavigatorScreen), true);
    {
        LogCapture quiet;
        App::CompactLayout_Refresh();
    }
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(GameObjectOf(m_NavigatorScreen)));
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_Panel));
    // The same pair of limits without the navigator: at 651 the panel stays open and at 650 it is
    // closed.
    App::CompactLayout_ClosePanelIfNarrow();
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_Panel));
    Screen(650);
    App::CompactLayout_ClosePanelIfNarrow();
    EXPECT_FALSE(App::ToggleBase_get_isOn(m_Panel));
}
}
