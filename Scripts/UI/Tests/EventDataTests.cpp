// The widget library's event records called through the runtime: the pointer record's defaults and
// accessors, its movement and scroll queries at zero and at the smallest moves, its text form, the
// navigation record's defaults and the used flag that Reset alone clears.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/UI.h"

#include <string>

namespace UIEventDataTests
{
using namespace scripttest;
using namespace ZolvaEngine::EventSystems;
using ZolvaEngine::Vector2;

// The fixture has room for a single handle, so a test calls NewPointer at most once. The
// navigation test makes its own record and frees its own handle.
class UIEventData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    // Allocates a pointer record and then runs its constructor by name, because the defaults under
    // test come from there. A plain System.Object serves as the event system: the tests check only
    // that a reference was stored.
    PointerEventData* NewPointer()
    {
        kavrin::Class* klass = ZolvaEngine_EventSystems_PointerEventData;
        auto* record = reinterpret_cast<PointerEventData*>(kavrin_object_new(klass));
        kavrin::Object* eventSystem = kavrin_object_new(System_Object);
        Invoke<void>(FindMember(klass, ".ctor", {"eventSystem"}), record, eventSystem);
        m_Handle = kavrin_gchandle_new(&record->base.base.header, false);
        return record;
    }

    void TearDown() override
    {
        // Zero means that the test never called NewPointer.
        if (m_Handle != 0)
            kavrin_gchandle_free(m_Handle);
    }

    uint32_t m_Handle = 0;
};

TEST_F(UIEventData, AFreshPointerRecordHoldsTheDefaults)
{
    PointerEventData* record = NewPointer();
    kavrin::Class* klass = ZolvaEngine_EventSystems_PointerEventData;
    // A short lookup for getters without parameters on the pointer record's class. The used flag
    // further down is looked up on AbstractEventData instead, the class that declares it.
    auto get = [&](const char* name) { return FindMember(klass, name, {}); };
    EXPECT_EQ(-1, Invoke<int32_t>(get("get_pointerId"), record));
    EXPECT_TRUE(Invoke<bool>(get("get_useDragThreshold"), record));
    EXPECT_FALSE(Invoke<bool>(get("get_dragging"), record));
    EXPECT_FALSE(Invoke<bool>(get("get_eligibleForClick"), record));
    EXPECT_EQ(InputButton::Left, Invoke<InputButton>(get("get_button"), record));
    EXPECT_EQ(0, Invoke<int32_t>(get("get_clickCount"), record));
    EXPECT_EQ(0.0f, Invoke<float>(get("get_clickTime"), record));
    EXPECT_EQ(nullptr, Invoke<ZolvaEngine::GameObject*>(get("get_pointerPress"), record));
    EXPECT_EQ(nullptr, Invoke<ZolvaEngine::GameObject*>(get("get_lastPress"), record));
    // The list itself must exist and be empty. The assertion stops the test before a null list
    // would be counted.
    ASSERT_NE(nullptr, record->hovered);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(record->hovered));
    EXPECT_FALSE(Invoke<bool>(FindMember(ZolvaEngine_EventSystems_AbstractEventData, "get_used", {}), record));
    // The constructor's argument has to arrive in the base part of the record.
    EXPECT_NE(nullptr, record->base.m_EventSystem);

    // Every accessor reaches its own field.
    Invoke<void>(FindMember(klass, "set_pointerId", {"value"}), record, int32_t{-3});
    // Values are written through the setters and then read from the fields, so a setter that
    // stored into a neighbouring field would show. For the press position the getter is checked as
    // well, and m_Position must still be 0.
    Invoke<void>(FindMember(klass, "set_button", {"value"}), record, InputButton::Middle);
    Invoke<void>(FindMember(klass, "set_pressPosition", {"value"}), record, Vector2{3.0f, 4.0f});
    EXPECT_EQ(-3, record->m_PointerId);
    EXPECT_EQ(InputButton::Middle, record->m_Button);
    EXPECT_EQ(4.0f, Invoke<Vector2>(get("get_pressPosition"), record).y);
    EXPECT_EQ(0.0f, record->m_Position.x) << "the press position is a field of its own";
}

TEST_F(UIEventData, MovingAndScrollingNeedANonZeroVectorHoweverSmall)
{
    struct Case
    {
        Vector2 value;
        bool expected;
    };
    // Negative zero equals zero and counts as no movement. The tiny rows rule out a test on the
    // squared length in float: 1e-30 squared is 1e-60, far below the smallest float of about
    // 1.4e-45, and would become 0 although the pointer did move.
    const Case cases[] = {
        {{0.0f, 0.0f}, false},
        {{-0.0f, 0.0f}, false},
        {{1.0f, 0.0f}, true},
        {{0.0f, -0.5f}, true},
        {{1e-30f, 0.0f}, true},   // squares to 0 in float
        {{0.0f, 1e-45f}, true},   // the smallest float there is
    };
    PointerEventData* record = NewPointer();
    kavrin::Class* klass = ZolvaEngine_EventSystems_PointerEventData;
    for (const Case& c : cases)
    {
        // std::to_string prints six decimals, so both tiny rows appear as 0.000000 in a failure
        // message.
        SCOPED_TRACE(std::to_string(c.value.x) + ", " + std::to_string(c.value.y));
        Invoke<void>(FindMember(klass, "set_delta", {"value"}), record, c.value);
        // One vector carries the value while the other is zero, and then the roles change. That
        // shows that each query reads its own vector and ignores the other.
        Invoke<void>(FindMember(klass, "set_scrollDelta", {"value"}), record, Vector2{0.0f, 0.0f});
        EXPECT_EQ(c.expected, Invoke<bool>(FindMember(klass, "IsPointerMoving", {}), record));
        EXPECT_FALSE(Invoke<bool>(FindMember(klass, "IsScrolling", {}), record));
        Invoke<void>(FindMember(klass, "set_scrollDelta", {"value"}), record, c.value);
        Invoke<void>(FindMember(klass, "set_delta", {"value"}), record, Vector2{0.0f, 0.0f});
        EXPECT_EQ(c.expected, Invoke<bool>(FindMember(klass, "IsScrolling", {}), record));
        EXPECT_FALSE(Invoke<bool>(FindMember(klass, "IsPointerMoving", {}), record));
    }
}

TEST_F(UIEventData, TheTextFormHasOneLabelledLinePerField)
{
    PointerEventData* record = NewPointer();
    // The vectors are chosen for their printed form with one decimal: 3.5 is kept as it is, while
    // 0.25 lies exactly between two candidates and is expected as 0.2.
    record->m_Position = Vector2{12.0f, 3.5f};
    record->m_Delta = Vector2{-1.0f, 0.25f};
    // Both flags are set to the opposite of their defaults, so the text must follow the fields and
    // not a fixed wording.
    record->m_EligibleForClick = true;
    record->m_UseDragThreshold = false;
    auto* text = Invoke<kavrin::String*>(FindMember(ZolvaEngine_EventSystems_PointerEventData, "ToString", {}), record);
    EXPECT_EQ("<b>Position</b>: (12.0, 3.5)\n"
              "<b>delta</b>: (-1.0, 0.2)\n"
              "<b>eligibleForClick</b>: True\n"
              "<b>pointerEnter</b>: null\n"
              "<b>pointerPress</b>: null\n"
              "<b>lastPointerPress</b>: null\n"
              "<b>pointerDrag</b>: null\n"
              "<b>Use Drag Threshold</b>: False\n"
              "<b>Current Raycast:</b>\n\n"   // a record without hits: the raycasts' text is empty
              "<b>Press Raycast:</b>\n\n",
              Utf8(text));
}

TEST_F(UIEventData, NavigationRecordDefaultsAndTheUsedFlag)
{
    kavrin::Class* klass = ZolvaEngine_EventSystems_AxisEventData;
    auto* record = reinterpret_cast<AxisEventData*>(kavrin_object_new(klass));
    uint32_t handle = kavrin_gchandle_new(&record->base.base.header, false);
    record->moveDir = MoveDirection::Left;   // the constructor sets every field
    record->moveVector = Vector2{5.0f, 5.0f};
    // Null is accepted as the event system here. The constructor has to overwrite the two values
    // set just before, so a constructor that relied on freshly zeroed memory would fail.
    Invoke<void>(FindMember(klass, ".ctor", {"eventSystem"}), record, static_cast<kavrin::Object*>(nullptr));
    EXPECT_EQ(MoveDirection::None, Invoke<MoveDirection>(FindMember(klass, "get_moveDir", {}), record));
    EXPECT_EQ(0.0f, Invoke<Vector2>(FindMember(klass, "get_moveVector", {}), record).x);
    // None is not the zero value of the enum, so a record that was merely zeroed would not report
    // None. The constructor has to store it.
    EXPECT_EQ(4, static_cast<int32_t>(MoveDirection::None));

    kavrin::Class* abstract = ZolvaEngine_EventSystems_AbstractEventData;
    // The direction is changed before Use and Reset so that the last check can tell whether Reset
    // put it back to None.
    Invoke<void>(FindMember(klass, "set_moveDir", {"value"}), record, MoveDirection::Down);
    Invoke<void>(FindMember(abstract, "Use", {}), record);
    EXPECT_TRUE(Invoke<bool>(FindMember(abstract, "get_used", {}), record));
    Invoke<void>(FindMember(abstract, "Reset", {}), record);
    EXPECT_FALSE(Invoke<bool>(FindMember(abstract, "get_used", {}), record));
    EXPECT_EQ(MoveDirection::Down, record->moveDir) << "Reset touches only the used flag";
    kavrin_gchandle_free(handle);
}
}
