// Control ids, keyboard focus and the event filters of one display: stable ids over passes, ids
// appended after a changed hint, Used and outside-OnGUI requests, Tab and Shift+Tab wrapping, the
// disabled GUI and the hot control outside the clip, and the bounds of the display stack.

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Drives the state of display 0 directly, without a dispatcher: a test sets the type and mouse
// position of the current event, then asks for ids, filtered types or focus moves. Pass brackets
// the id requests of one OnGUI call between BeginOnGUI and EndOnGUI, and the ComponentGUIState it
// is given carries ids from one pass to the next. Keyboard focus and the clip stack belong to the
// display's state, while the hot control sits in the shared state, so tests that depend on it
// write it themselves. States are created before each test and destroyed after it.
class GUIControlIDs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The states must exist before one is looked up. The assertion is fatal, and a fatal
        // failure in SetUp keeps the test body from running, so the tests can use m_State without
        // a null check.
        CreateGUIStates();
        m_State = GetGUIStateForDisplay(0);
        ASSERT_NE(nullptr, m_State);
    }
    void TearDown() override { DestroyGUIStates(); }

    // One pass over a component: the hints in order, the ids handed out.
    std::vector<int32_t> Pass(ComponentGUIState& component, std::initializer_list<int32_t> hints, int32_t type = kGUILayout,
                              int32_t focusType = kGUIFocusPassive)
    {
        // The type is set before the requests because the answers depend on it: a Used event hands
        // out -1, and a layout pass stores no rectangle.
        m_State->GetCurrentEvent().type = type;
        m_State->BeginOnGUI(component);
        std::vector<int32_t> ids;
        for (int32_t hint : hints)
            ids.push_back(m_State->GetControlID(hint, focusType, nullptr));
        m_State->EndOnGUI();
        return ids;
    }

    // Not owned: it points into the states that TearDown destroys.
    GUIState* m_State = nullptr;
};

constexpr int32_t kHintA = 101, kHintB = 102, kHintC = 103, kHintX = 199;
}

TEST_F(GUIControlIDs, SameHintsKeepTheirIdsAndAChangedHintAppendsTheRest)
{
    // The same component goes through all three passes, since its id list is what makes the ids
    // stable.
    ComponentGUIState component;
    const std::vector<int32_t> first = Pass(component, {kHintA, kHintB, kHintC});
    // A repaint follows the layout pass on purpose: a control must keep its id when only the event
    // type changes.
    const std::vector<int32_t> second = Pass(component, {kHintA, kHintB, kHintC}, kGUIRepaint);
    EXPECT_EQ(first, second);
    EXPECT_EQ(3u, component.m_ControlIDList.size());
    // X is not in the list, so it gets a new entry, and B and C after it no longer match their old
    // ones. Only A, requested before the change, keeps its id.
    const std::vector<int32_t> third = Pass(component, {kHintA, kHintX, kHintB, kHintC});
    EXPECT_EQ(first[0], third[0]);
    for (size_t i = 1; i < 4; ++i)
        for (int32_t old : first)
            EXPECT_NE(old, third[i]) << "control " << i << " gets a new id";
    // Three old entries plus new ones for X, B and C make 6: the stale entries of B and C are not
    // removed.
    EXPECT_EQ(6u, component.m_ControlIDList.size());
}

TEST_F(GUIControlIDs, UsedEventGivesMinusOneAndOutsideOnGUIEveryRequestIsNew)
{
    ComponentGUIState component;
    EXPECT_EQ(std::vector<int32_t>({-1, -1}), Pass(component, {kHintA, kHintB}, kGUIUsed));
    EXPECT_TRUE(component.m_ControlIDList.empty());
    // No BeginOnGUI is active here, so there is no list to match the hint against, and the
    // repeated hint gets the next number instead of the same id.
    const int32_t outside1 = m_State->GetControlID(kHintA, kGUIFocusPassive, nullptr);
    const int32_t outside2 = m_State->GetControlID(kHintA, kGUIFocusPassive, nullptr);
    EXPECT_EQ(outside1 + 1, outside2);
}

TEST_F(GUIControlIDs, FocusableRectangleIsKeptOnlyOutsideLayout)
{
    ComponentGUIState component;
    const Rectf rect(1.0f, 2.0f, 3.0f, 4.0f);
    // Both rounds share one component, so the repaint finds the entries made by the layout pass
    // and fills in the rectangle of the first one.
    for (int32_t type : {kGUILayout, kGUIRepaint})
    {
        m_State->GetCurrentEvent().type = type;
        m_State->BeginOnGUI(component);
        m_State->GetControlID(kHintA, kGUIFocusKeyboard, &rect);
        m_State->GetControlID(kHintB, kGUIFocusPassive, &rect);
        m_State->EndOnGUI();
        // A rectangle of four -1 values means that none is stored.
        const Rectf expectedA = type == kGUILayout ? Rectf(-1.0f, -1.0f, -1.0f, -1.0f) : rect;
        EXPECT_EQ(expectedA, component.m_ControlIDList[0].rect) << type;
        EXPECT_EQ(Rectf(-1.0f, -1.0f, -1.0f, -1.0f), component.m_ControlIDList[1].rect) << "passive controls keep none";
    }
}

TEST_F(GUIControlIDs, TabAndShiftTabWrapWithinTheOnlyComponent)
{
    ComponentGUIState component;
    const std::vector<int32_t> ids = Pass(component, {kHintA, kHintB, kHintC}, kGUILayout, kGUIFocusKeyboard);
    struct Case { int32_t focusedIndex; bool forward; int32_t expectedIndex; };
    // Index 2 is the last of three controls and index 0 the first, so {2, true, 0} and {0, false,
    // 2} are the wraps, and the other two cases are plain steps.
    const Case cases[] = {{2, true, 0}, {0, true, 1}, {0, false, 2}, {2, false, 1}};
    for (const Case& c : cases)
    {
        m_State->m_KeyboardFocusID = ids[c.focusedIndex];
        // Focus is set before this key pass and cycled after it, so the controls are requested
        // again while the owner of the focus is known.
        Pass(component, {kHintA, kHintB, kHintC}, kGUIKeyDown, kGUIFocusKeyboard);
        m_State->CycleKeyboardFocus({&component}, c.forward);
        EXPECT_EQ(ids[c.expectedIndex], m_State->m_KeyboardFocusID) << c.focusedIndex << (c.forward ? " Tab" : " Shift+Tab");
    }
}

TEST_F(GUIControlIDs, TabMovesAcrossComponentsAndFindsZeroWithoutFocusableControls)
{
    ComponentGUIState first, second, passive;
    const int32_t a = Pass(first, {kHintA}, kGUILayout, kGUIFocusKeyboard)[0];
    const int32_t b = Pass(second, {kHintB}, kGUILayout, kGUIFocusKeyboard)[0];
    // Focus starts in the first component. Each has a single control, so a step in either
    // direction has to leave the component.
    m_State->m_KeyboardFocusID = a;
    Pass(first, {kHintA}, kGUIKeyDown, kGUIFocusKeyboard);
    Pass(second, {kHintB}, kGUIKeyDown, kGUIFocusKeyboard);
    m_State->CycleKeyboardFocus({&first, &second}, true);
    EXPECT_EQ(b, m_State->m_KeyboardFocusID);
    // Both components run another key pass before the next step, now with b as the focused id.
    Pass(first, {kHintA}, kGUIKeyDown, kGUIFocusKeyboard);
    Pass(second, {kHintB}, kGUIKeyDown, kGUIFocusKeyboard);
    m_State->CycleKeyboardFocus({&first, &second}, false);
    EXPECT_EQ(a, m_State->m_KeyboardFocusID) << "backward from the owner's component to the one before it";

    Pass(passive, {kHintC}, kGUIKeyDown, kGUIFocusPassive);
    // 77 belongs to no control of the passive component. With nothing focusable to move to, the
    // result is 0, meaning no focus, and the old value does not survive.
    m_State->m_KeyboardFocusID = 77;
    m_State->CycleKeyboardFocus({&passive}, true);
    EXPECT_EQ(0, m_State->m_KeyboardFocusID);
    m_State->m_KeyboardFocusID = 77;
    // An empty component list is valid input and clears the focus in the same way.
    m_State->CycleKeyboardFocus({}, false);
    EXPECT_EQ(0, m_State->m_KeyboardFocusID);
}

TEST_F(GUIControlIDs, FocusTypesOneAndAboveTwoAreFocusable)
{
    struct Case { int32_t focusType; int32_t focusable; };
    const Case cases[] = {{kGUIFocusNative, 0}, {kGUIFocusKeyboard, 1}, {kGUIFocusPassive, 0}, {3, 1}, {4, 1}};
    for (const Case& c : cases)
    {
        // A fresh component for each case, so that entry 0 always comes from the focus type under
        // test and not from an earlier round with the same hint.
        ComponentGUIState component;
        Pass(component, {kHintA}, kGUILayout, c.focusType);
        EXPECT_EQ(c.focusable, component.m_ControlIDList[0].focusable) << c.focusType;
    }
}

TEST_F(GUIControlIDs, DisabledGUIReadsIgnoreButForRepaintLayoutAndUsed)
{
    m_State->m_Enabled = 0;
    // Runs through every type from 0 to 21, so a type that wrongly passes the disabled filter is
    // caught even if it has no named constant here.
    for (int32_t type = 0; type <= 21; ++type)
    {
        m_State->GetCurrentEvent().type = type;
        const int32_t expected = type == kGUIRepaint || type == kGUILayout || type == kGUIUsed ? type : kGUIIgnore;
        EXPECT_EQ(expected, m_State->GetFilteredType()) << type;
    }
}

// With no hot control, a mouse outside the clip area turns the press, the release and the three
// drag-and-drop types into Ignore; moves, drags, keys and repaints pass. Inside, everything passes.
TEST_F(GUIControlIDs, OutsideTheClipPressesReleasesAndDropsReadIgnore)
{
    InputEvent& event = m_State->GetCurrentEvent();
    ClipStackState& clip = m_State->m_CanvasGUIState.m_ClipState;
    GetGUISharedState().m_HotControl = 0;
    struct Case { int32_t type; bool ignoredOutside; };
    const Case cases[] = {
        {kGUIMouseDown, true}, {kGUIMouseUp, true}, {kGUIDragUpdated, true}, {kGUIDragPerform, true}, {kGUIDragLike, true},
        {kGUIMouseMove, false}, {kGUIMouseDrag, false}, {kGUIKeyDown, false}, {kGUIScrollWheel, false}, {kGUIRepaint, false},
    };
    for (const bool inside : {false, true})
    {
        // The clip below covers 0 to 100 on both axes: 50 lies inside it and 500 outside. The
        // position is written before Begin and Push, and the assertion confirms that the clip saw
        // it.
        event.mousePosition[0] = inside ? 50.0f : 500.0f;
        event.mousePosition[1] = inside ? 50.0f : 500.0f;
        clip.Begin(event);
        clip.Push(event, Rectf(0.0f, 0.0f, 100.0f, 100.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
        ASSERT_EQ(inside, clip.IsMouseInsideClip());
        for (const Case& c : cases)
        {
            event.type = c.type;
            const int32_t expected = !inside && c.ignoredOutside ? kGUIIgnore : c.type;
            EXPECT_EQ(expected, m_State->GetFilteredType()) << c.type << (inside ? " inside" : " outside");
            // 41 is neither hot nor given the keyboard focus by this test. With no hot control, a
            // control must read the same type as the general filter.
            EXPECT_EQ(expected, m_State->GetTypeForControl(41)) << c.type << (inside ? " inside" : " outside");
        }
        // Pop and End undo Push and Begin in reverse order, so the second round starts from an
        // empty clip stack.
        clip.Pop(event);
        clip.End(event);
    }
}

TEST_F(GUIControlIDs, OnlyTheHotControlReadsMouseDragOutsideTheClip)
{
    InputEvent& event = m_State->GetCurrentEvent();
    event.type = kGUIMouseDrag;
    event.mousePosition[0] = 500.0f;
    event.mousePosition[1] = 500.0f;
    ClipStackState& clip = m_State->m_CanvasGUIState.m_ClipState;
    clip.Begin(event);
    clip.Push(event, Rectf(0.0f, 0.0f, 100.0f, 100.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    ASSERT_FALSE(clip.IsMouseInsideClip());
    const int32_t hot = 40, other = 41;
    // While a control is hot, a drag belongs to it alone: 40 reads the drag although the mouse is
    // at 500, and 41 reads Ignore.
    GetGUISharedState().m_HotControl = hot;
    EXPECT_EQ(kGUIMouseDrag, m_State->GetTypeForControl(hot));
    EXPECT_EQ(kGUIIgnore, m_State->GetTypeForControl(other));
    // Keys also reach the keyboard control; a down press outside the clip reaches nobody else.
    event.type = kGUIKeyDown;
    m_State->m_KeyboardFocusID = other;
    EXPECT_EQ(kGUIKeyDown, m_State->GetTypeForControl(other));
    // 99 is neither the hot control (40) nor the keyboard control (41), so the key is hidden from
    // it.
    EXPECT_EQ(kGUIIgnore, m_State->GetTypeForControl(99));
    GetGUISharedState().m_HotControl = 0;
    event.type = kGUIMouseDown;
    // With the hot control back at 0, id 40 has no privilege left and the press outside the clip
    // is ignored.
    EXPECT_EQ(kGUIIgnore, m_State->GetTypeForControl(hot));
    event.type = kGUIMouseDrag;
    EXPECT_EQ(kGUIMouseDrag, m_State->GetTypeForControl(other)) << "without a hot control drags pass the filter";
    clip.Pop(event);
    clip.End(event);
}

TEST_F(GUIControlIDs, DisplayStackTakesDisplaysZeroToSevenOnly)
{
    struct Case { int display; bool accepted; };
    const Case cases[] = {{0, true}, {7, true}, {8, false}, {-1, false}};
    for (const Case& c : cases)
    {
        // A new capture for each case, so the count of zero below covers just this push and its
        // pop.
        LogCapture log;
        EXPECT_EQ(c.accepted, PushGUIDisplay(c.display)) << c.display;
        if (c.accepted)
        {
            EXPECT_EQ(c.display, GetGUIState().m_DisplayIndex);
            PopGUIDisplay();
            EXPECT_EQ(0u, log.Count());
        }
        else
        {
            EXPECT_TRUE(log.Contains(kLogTypeError, "GUI display " + std::to_string(c.display) + " refused: displays are 0 to 7"));
            // A refused push leaves nothing on the stack and keeps display 0 current, so the
            // caller must not pop after a false result.
            EXPECT_EQ(0, GetGUIDisplayStackDepth());
            EXPECT_EQ(0, GetGUIState().m_DisplayIndex);
        }
    }
    EXPECT_EQ(nullptr, GetGUIStateForDisplay(8));
    EXPECT_EQ(nullptr, GetGUIStateForDisplay(-1));
}

TEST_F(GUIControlIDs, DisplayStackHoldsExactly128Pushes)
{
    // Cycles through all eight displays 16 times. The limit counts pushes, not distinct displays,
    // so repeats take up room too.
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(PushGUIDisplay(i % 8));
    LogCapture log;
    // Display 1 is in range, so only the full stack can refuse this 129th push. The depth stays at
    // 128, and 128 pops empty it again.
    EXPECT_FALSE(PushGUIDisplay(1));
    EXPECT_TRUE(log.Contains(kLogTypeError, "GUI display 1 refused: more than 128 displays are pushed"));
    EXPECT_EQ(128, GetGUIDisplayStackDepth());
    for (int i = 0; i < 128; ++i)
        PopGUIDisplay();
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
}
