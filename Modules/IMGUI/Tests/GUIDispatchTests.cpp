// The dispatch of one event to the GUI components of its display: display masks, the direct pass
// that stops at the first use, the layout pass and the depth order of the event and repaint passes,
// Tab navigation, focus cleared by an unused click, the queued events a component used, the hidden
// pointer of a locked cursor, destroyed components and events of displays that do not exist.

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Records each call that the manager makes into a test component, so that tests can compare the
// order and number of calls with what they expect. A test links the node of a
// DispatchTestComponent into the manager and dispatches an event; the manager calls back through
// Call, which appends a record and runs the component's body. The body may use the event, request
// ids or unlink a node, and the manager's reaction shows in the later records, the saved focus or
// the queue. The record list is global, so SetUp clears it, and some tests clear it between
// dispatches.
struct DispatchCall
{
    std::string name;
    // The event type on entry, copied before the body runs, so a call whose body uses the event
    // still shows the original type.
    int32_t type;
    // The layout argument of the call: 0 for components without layout, 1 for the event and
    // repaint calls of those with it.
    int32_t layoutType;
};
std::vector<DispatchCall> g_DispatchCalls;

// A component as the script bridge would make one: its node, its id list and an OnGUI body.
struct DispatchTestComponent
{
    std::string name;
    // Reaches the manager only through GUIState::m_Depth during a call, as the constructor does
    // not pass it to the node.
    int32_t depth = 1;
    std::function<void(GUIState&)> body;
    GUIBehaviourNode node;
    ComponentGUIState ids;

    DispatchTestComponent(std::string componentName, bool usesLayout, int32_t componentDepth = 1)
        : name(std::move(componentName)), depth(componentDepth)
    {
        // The node keeps the address of this object, so a component must stay where it was built:
        // a copied or moved one would still call back into the old object.
        node.owner = this;
        node.usesLayout = usesLayout;
        node.call = &Call;
        // Turns the untyped owner back into the component to reach its id list without running its
        // OnGUI body.
        node.state = [](void* owner) { return &static_cast<DispatchTestComponent*>(owner)->ids; };
    }

    static bool Call(void* owner, int32_t layoutType, int32_t, int32_t)
    {
        auto* self = static_cast<DispatchTestComponent*>(owner);
        // The state of the display on top of the display stack, so the body works on the display
        // being dispatched.
        GUIState& state = GetGUIState();
        InputEvent& event = state.GetCurrentEvent();
        // Recorded before BeginOnGUI and the body, because the body may change the type or start
        // changes to the list.
        g_DispatchCalls.push_back({self->name, event.type, layoutType});
        state.BeginOnGUI(self->ids);
        // Written in every pass, the layout pass included, so the manager knows the depth before
        // it has to order the event calls.
        state.m_Depth = self->depth;
        if (self->body)
            self->body(state);
        state.EndOnGUI();
        // The event is a reference to the state's current event, so a type changed to Used by the
        // body is seen here. True tells the manager that the event is consumed.
        return event.type == kGUIUsed;
    }
};

// Uses the event when it has the given type.
std::function<void(GUIState&)> UseOn(int32_t type)
{
    // The type is captured by value, since the returned function outlives this call. Other types
    // pass through untouched, the layout pass among them.
    return [type](GUIState& state) {
        if (state.GetCurrentEvent().type == type)
            state.GetCurrentEvent().type = kGUIUsed;
    };
}

InputEvent DispatchEventOf(int32_t type, int display = 0)
{
    InputEvent event(display);
    event.type = type;
    // A fixed position that the locked cursor test compares with: x is 20 until the cursor is
    // locked.
    event.mousePosition[0] = 20.0f;
    event.mousePosition[1] = 30.0f;
    return event;
}

class DispatchTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return 128; }
    int GetHeight() override { return 128; }
};

class GUIDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GUIManager::Initialize();
        m_Manager = GUIManager::Get();
        g_DispatchCalls.clear();
        // The records and the event queue are global and outlive a test, so both start empty here.
        GetGUIEventManager().Clear();
    }
    void TearDown() override
    {
        GetGUIEventManager().Clear();
        GUIManager::Cleanup();
    }
    std::vector<std::string> Names(int32_t layoutType) const
    {
        std::vector<std::string> names;
        // Layout calls are left out, so for components with layout the result is the order in
        // which they got the event itself.
        for (const DispatchCall& call : g_DispatchCalls)
            if (call.layoutType == layoutType && call.type != kGUILayout)
                names.push_back(call.name);
        return names;
    }

    GUIManager* m_Manager = nullptr;
};
}

TEST_F(GUIDispatch, NoComponentCallsNothingAndClearsLastMouseUsed)
{
    {
        DispatchTestComponent user("user", false);
        user.body = UseOn(kGUIMouseDown);
        m_Manager->AddGUIBehaviour(user.node);
        InputEvent click = DispatchEventOf(kGUIMouseDown);
        m_Manager->DispatchEvent(click, true);
        EXPECT_TRUE(m_Manager->GetLastMouseUsed());
        // A use is written back to the caller's event, which is how the sender learns that the
        // click was taken.
        EXPECT_EQ(kGUIUsed, click.type);
    }
    g_DispatchCalls.clear();
    InputEvent click = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(click, true);
    EXPECT_TRUE(g_DispatchCalls.empty());
    EXPECT_FALSE(m_Manager->GetLastMouseUsed());
    EXPECT_EQ(kGUIMouseDown, click.type) << "the caller's event keeps its type";
}

TEST_F(GUIDispatch, DisplayMaskWithoutTheEventsDisplayIsNeverCalled)
{
    DispatchTestComponent second("display1", false);
    // One bit for each display: 1 << 1 is 2, which shares no bit with displays 0, 2 and 7 (1, 4
    // and 128) and matches only display 1.
    second.node.displayMask = 1 << 1;
    m_Manager->AddGUIBehaviour(second.node);
    for (int display : {0, 2, 7})
    {
        InputEvent event = DispatchEventOf(kGUIMouseDown, display);
        m_Manager->DispatchEvent(event, true);
    }
    EXPECT_TRUE(g_DispatchCalls.empty());
    InputEvent event = DispatchEventOf(kGUIMouseDown, 1);
    m_Manager->DispatchEvent(event, true);
    ASSERT_EQ(1u, g_DispatchCalls.size());
}

TEST_F(GUIDispatch, MouseDownUsedByTheFirstDirectComponentIsNotGivenToTheSecond)
{
    DispatchTestComponent first("first", false), second("second", false);
    first.body = UseOn(kGUIMouseDown);
    m_Manager->AddGUIBehaviour(first.node);
    m_Manager->AddGUIBehaviour(second.node);
    InputEvent click = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(click, true);
    EXPECT_EQ(std::vector<std::string>({"first"}), Names(0));
    g_DispatchCalls.clear();
    // The body uses only mouse downs, so a mouse up stays unused and reaches both components, in
    // list order.
    InputEvent up = DispatchEventOf(kGUIMouseUp);
    m_Manager->DispatchEvent(up, true);
    EXPECT_EQ(std::vector<std::string>({"first", "second"}), Names(0));
}

TEST_F(GUIDispatch, ClicksGoNearestFirstAndRepaintsDrawFarthestFirstAfterOneLayoutPass)
{
    // The nodes are added in an order that matches neither expected result: the farthest first and
    // the direct one last.
    DispatchTestComponent far("depth2", true, 2), near("depth0", true, 0), direct("direct", false);
    m_Manager->AddGUIBehaviour(far.node);
    m_Manager->AddGUIBehaviour(near.node);
    m_Manager->AddGUIBehaviour(direct.node);
    InputEvent click = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(click, true);
    // One direct call, two layout calls and two event calls make 5. The direct component comes
    // first although it was added last.
    ASSERT_EQ(5u, g_DispatchCalls.size());
    EXPECT_EQ("direct", g_DispatchCalls[0].name);
    EXPECT_EQ(kGUILayout, g_DispatchCalls[1].type);
    EXPECT_EQ("depth2", g_DispatchCalls[1].name) << "layout runs in list order";
    EXPECT_EQ("depth0", g_DispatchCalls[2].name);
    EXPECT_EQ(std::vector<std::string>({"depth0", "depth2"}), Names(1));

    g_DispatchCalls.clear();
    // A repaint reverses the depth order of a click: what is drawn last covers the rest, and the
    // topmost component should be the first to get a click.
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(std::vector<std::string>({"direct"}), Names(0)) << "direct components draw first, below the rest";
    EXPECT_EQ(std::vector<std::string>({"depth2", "depth0"}), Names(1));
    for (const DispatchCall& call : g_DispatchCalls)
        EXPECT_TRUE(call.type == kGUIRepaint || call.type == kGUILayout) << call.type;
}

TEST_F(GUIDispatch, EqualDepthsKeepTheirCallOrder)
{
    // a and b tie at depth 1 and c lies nearer at 0. The sort has to be stable: c moves to the
    // front, and a stays before b as added.
    DispatchTestComponent a("a", true, 1), b("b", true, 1), c("c", true, 0);
    for (DispatchTestComponent* component : {&a, &b, &c})
        m_Manager->AddGUIBehaviour(component->node);
    InputEvent click = DispatchEventOf(kGUIMouseUp);
    m_Manager->DispatchEvent(click, true);
    EXPECT_EQ(std::vector<std::string>({"c", "a", "b"}), Names(1));
}

TEST_F(GUIDispatch, ShiftTabMovesFocusBackwardAcrossAllLayoutComponents)
{
    DispatchTestComponent first("first", true), second("second", true);
    int32_t firstID = 0, secondID = 0;
    // The id is stored again in each pass. The hint does not change, so neither does the id, and
    // the comparisons below stay valid.
    first.body = [&](GUIState& state) { firstID = state.GetControlID(1, kGUIFocusKeyboard, nullptr); };
    second.body = [&](GUIState& state) { secondID = state.GetControlID(2, kGUIFocusKeyboard, nullptr); };
    m_Manager->AddGUIBehaviour(first.node);
    m_Manager->AddGUIBehaviour(second.node);
    InputEvent repaint = DispatchEventOf(kGUIRepaint);
    // Runs both bodies once so that their ids exist. Without this pass secondID would still be 0
    // and the saved focus would be empty.
    m_Manager->DispatchEvent(repaint, false);
    m_Manager->SetSavedKeyboardControl(0, secondID);

    InputEvent shiftTab = DispatchEventOf(kGUIKeyDown);
    // Character 9 is the tab character, and modifier 1 turns the step backward. From the second
    // control the focus goes to the first, then wraps to the second, and the plain Tab wraps
    // forward to the first.
    shiftTab.character = 9;
    shiftTab.modifiers = 1;
    m_Manager->DispatchEvent(shiftTab, true);
    EXPECT_EQ(firstID, m_Manager->GetSavedKeyboardControl(0));
    m_Manager->DispatchEvent(shiftTab, true);
    EXPECT_EQ(secondID, m_Manager->GetSavedKeyboardControl(0)) << "wraps from the first to the last";
    InputEvent tab = DispatchEventOf(kGUIKeyDown);
    tab.character = 9;
    m_Manager->DispatchEvent(tab, true);
    EXPECT_EQ(firstID, m_Manager->GetSavedKeyboardControl(0));
}

TEST_F(GUIDispatch, UnusedMouseDownClearsKeyboardFocusAndAUsedOneKeepsIt)
{
    DispatchTestComponent component("c", true);
    m_Manager->AddGUIBehaviour(component.node);
    // 55 belongs to no control; the test only watches whether the saved value survives. The mouse
    // up and the used press keep it, and the press that nobody uses resets it to 0.
    m_Manager->SetSavedKeyboardControl(0, 55);
    InputEvent up = DispatchEventOf(kGUIMouseUp);
    m_Manager->DispatchEvent(up, true);
    EXPECT_EQ(55, m_Manager->GetSavedKeyboardControl(0)) << "a mouse up leaves focus";
    component.body = UseOn(kGUIMouseDown);
    InputEvent used = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(used, true);
    EXPECT_EQ(55, m_Manager->GetSavedKeyboardControl(0));
    component.body = nullptr;
    InputEvent unused = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(unused, true);
    EXPECT_EQ(0, m_Manager->GetSavedKeyboardControl(0));
}

TEST_F(GUIDispatch, QueuedEventsAComponentUsedLeaveTheQueueAndOthersStay)
{
    DispatchTestComponent component("c", false);
    component.body = UseOn(kGUIKeyDown);
    m_Manager->AddGUIBehaviour(component.node);
    GUIEventManager& queue = GetGUIEventManager();
    // The two key events sit at positions 1 and 3, between events that must stay, so the removal
    // is tested in the middle of the queue and the remaining events must keep their order.
    for (int32_t type : {kGUIMouseDown, kGUIKeyDown, kGUIMouseMove, kGUIKeyDown, kGUIKeyUp})
        queue.PushEvent(DispatchEventOf(type));
    GUIManager::SendQueuedEvents();
    ASSERT_EQ(3, queue.GetCount());
    EXPECT_EQ(kGUIMouseDown, queue.GetEvent(0).type);
    EXPECT_EQ(kGUIMouseMove, queue.GetEvent(1).type);
    EXPECT_EQ(kGUIKeyUp, queue.GetEvent(2).type);
    for (const DispatchCall& call : g_DispatchCalls)
        EXPECT_NE(kGUIMouseMove, call.type) << "mouse moves are not dispatched";
    // Five events minus the mouse move give 4 calls, one for each event, since a component without
    // layout gets no extra layout call.
    EXPECT_EQ(4u, g_DispatchCalls.size());
}

TEST_F(GUIDispatch, LockedCursorHidesTheMousePosition)
{
    DispatchTestScreen screen;
    // The test's screen lives on the stack, so the previous manager is put back before the
    // function returns; the global pointer would dangle otherwise.
    ScreenManager* previous = GetScreenManagerPtr();
    SetScreenManager(&screen);
    DispatchTestComponent component("c", false);
    float seenX = 0.0f, seenY = 0.0f;
    component.body = [&](GUIState& state) {
        seenX = state.GetCurrentEvent().mousePosition[0];
        seenY = state.GetCurrentEvent().mousePosition[1];
    };
    m_Manager->AddGUIBehaviour(component.node);
    InputEvent click = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(click, true);
    EXPECT_FLOAT_EQ(20.0f, seenX);
    screen.SetCursorLockState(1);
    // The same event is sent again. Its position is still 20 and 30, so the -10000 that the
    // component sees comes from the lock.
    m_Manager->DispatchEvent(click, true);
    EXPECT_FLOAT_EQ(-10000.0f, seenX);
    EXPECT_FLOAT_EQ(-10000.0f, seenY);
    SetScreenManager(previous);
}

TEST_F(GUIDispatch, ComponentWhoseObjectIsGoneIsSkipped)
{
    DispatchTestComponent gone("gone", false), live("live", false);
    // An instance id that no live object has. The other node keeps its default id and is still
    // called, so the default does not count as a destroyed object.
    gone.node.instanceID = 0x7ffffff0;
    m_Manager->AddGUIBehaviour(gone.node);
    m_Manager->AddGUIBehaviour(live.node);
    InputEvent click = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(click, true);
    EXPECT_EQ(std::vector<std::string>({"live"}), Names(0));
}

TEST_F(GUIDispatch, ComponentRemovedDuringTheDispatchIsNotCalledAgain)
{
    DispatchTestComponent remover("remover", true, 0), removed("removed", true, 2);
    remover.body = [&](GUIState& state) {
        // Removal waits for the event pass. By then both components have had their layout call and
        // the order is settled, so the manager has to notice that a node it was about to call is
        // gone.
        if (state.GetCurrentEvent().type != kGUILayout)
            removed.node.RemoveFromList();
    };
    m_Manager->AddGUIBehaviour(remover.node);
    m_Manager->AddGUIBehaviour(removed.node);
    InputEvent click = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(click, true);
    // The remover has depth 0 and gets the click first. The other's layout call did happen, but
    // Names leaves it out.
    EXPECT_EQ(std::vector<std::string>({"remover"}), Names(1));
}

TEST_F(GUIDispatch, EventsOfDisplaysOutsideZeroToSevenAreRefused)
{
    DispatchTestComponent component("c", false);
    // All bits set, so the mask lets every display through and only the range check can stop the
    // call.
    component.node.displayMask = -1;
    m_Manager->AddGUIBehaviour(component.node);
    for (int display : {8, -1})
    {
        LogCapture log;
        InputEvent event = DispatchEventOf(kGUIMouseDown, display);
        m_Manager->DispatchEvent(event, true);
        EXPECT_TRUE(log.Contains(kLogTypeError, "GUI display " + std::to_string(display) + " refused: displays are 0 to 7"));
        LogCapture repaintLog;
        GUIManager::RepaintDisplay(display);
        EXPECT_TRUE(repaintLog.Contains(kLogTypeError, "GUI repaint of display " + std::to_string(display) + " refused: displays are 0 to 7"));
    }
    EXPECT_TRUE(g_DispatchCalls.empty());
    // A refused event or repaint must not leave a display pushed.
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
}

// The input manager's per-frame GUI flag is cleared by each repaint before the components draw
// (a text field that keeps focus sets it again while it is drawn); input events and a refused
// display leave it alone, and without an input manager the repaint still runs.
namespace
{
// The input manager is an object: the object layer must be up (once per program).
void DispatchTestStartObjectLayer()
{
    // Two tests need the object layer and either may run first or alone, so each calls this
    // function, and the flag turns later calls into no-ops.
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    RunStaticInitCreate();
    // Classes are registered before the object layer starts, and its part without graphics comes
    // before the graphics part.
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
}
}

TEST_F(GUIDispatch, RepaintClearsTheInputManagersTextFieldFlagBeforeDrawing)
{
    DispatchTestStartObjectLayer();
    Object* previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
    InputManager* input = CreateObjectFromCode<InputManager>();
    SetManagerInContext(ManagerContext::kInputManager, input);

    std::vector<bool> seen;
    bool setWhileDrawing = false;
    DispatchTestComponent field("field", true);
    field.body = [&](GUIState& state) {
        // Layout and click calls are ignored, so each entry in seen stands for one repaint.
        if (state.GetCurrentEvent().type != kGUIRepaint)
            return;
        // Read before the body sets it again, so the entry shows the flag as the repaint left it.
        seen.push_back(input->GetTextFieldInput());
        if (setWhileDrawing)
            input->SetTextFieldInput(true);
    };
    m_Manager->AddGUIBehaviour(field.node);

    input->SetTextFieldInput(true);
    InputEvent click = DispatchEventOf(kGUIMouseDown);
    m_Manager->DispatchEvent(click, true);
    EXPECT_TRUE(input->GetTextFieldInput()) << "an input event keeps the flag";
    {
        LogCapture log;
        GUIManager::RepaintDisplay(8);
        EXPECT_TRUE(input->GetTextFieldInput()) << "a refused repaint keeps the flag";
    }
    GUIManager::RepaintDisplay(0);
    EXPECT_FALSE(input->GetTextFieldInput());
    EXPECT_EQ(GetTextFieldInput(), input->GetTextFieldInput()) << "the player loop reads the same flag";
    setWhileDrawing = true;
    input->SetTextFieldInput(true);
    // The flag is true on entry, cleared before drawing and set again by the body. That gives a
    // second false in seen and true afterwards.
    GUIManager::RepaintDisplay(0);
    EXPECT_TRUE(input->GetTextFieldInput()) << "set again while drawn";
    EXPECT_EQ(std::vector<bool>({false, false}), seen);

    // With no manager in the context the repaint cannot clear the flag, but the body still runs
    // and uses its own pointer, which stays valid. Only the number of entries is checked, as the
    // value read is no longer a cleared one.
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(3u, seen.size());
    EXPECT_FALSE(GetTextFieldInput());
    // The context gets its old manager back before the object is destroyed, so it never points at
    // a dead one.
    SetManagerInContext(ManagerContext::kInputManager, previous);
    DestroySingleObject(input);
}

// The player loop samples the same flag: a text field that took focus during the frame (set after
// the PreUpdate snapshot) makes the end of the frame drop the held input; one that already had
// focus at the snapshot, or a repaint that cleared the flag, does not.
TEST_F(GUIDispatch, TheFrameDropsHeldInputOnlyWhenATextFieldTookFocusDuringIt)
{
    DispatchTestStartObjectLayer();
    // Makes the two steps run by name below available; the assertions on RunNativeStep stop the
    // test if a step cannot run.
    InstallPlayerLoopStepFunctions();
    Object* previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
    InputManager* input = CreateObjectFromCode<InputManager>();
    SetManagerInContext(ManagerContext::kInputManager, input);
    struct Case { bool atSnapshot; bool duringFrame; bool repaintAfter; bool dropped; };
    for (const Case c : {Case{false, true, false, true}, Case{true, true, false, false}, Case{false, false, false, false},
                         Case{false, true, true, false}})
    {
        // Prints the three flags as digits: 010 is the case that drops the input, 011 the same one
        // with a repaint after it.
        SCOPED_TRACE(std::to_string(c.atSnapshot) + std::to_string(c.duringFrame) + std::to_string(c.repaintAfter));
        // Pressed again in each round, because the first case drops it.
        input->SetKeyState(97, true);
        input->SetTextFieldInput(c.atSnapshot);
        // The order matters: the snapshot must see atSnapshot, and the flag for the rest of the
        // frame is written only afterwards.
        ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PreUpdate", "CheckTexFieldInput"));
        input->SetTextFieldInput(c.duringFrame);
        // No component is registered here, so the repaint does nothing to the flag but clear it.
        // In the last case the flag goes false, true, false, and the key stays held.
        if (c.repaintAfter)
            GUIManager::RepaintDisplay(0);
        ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "ResetInputAxis"));
        EXPECT_EQ(!c.dropped, input->GetKey(97));
    }
    SetManagerInContext(ManagerContext::kInputManager, previous);
    DestroySingleObject(input);
}
