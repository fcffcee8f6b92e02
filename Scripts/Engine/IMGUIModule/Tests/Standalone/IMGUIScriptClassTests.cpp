// The module's script classes over the engine's natives. Event: the stored and filtered types,
// positions, Use and its warning, equality and hashing, the text form, and the current event.
// GUIUtility: the GUI scale, depth and mouse-used flag, control ids, the hot control, the check
// for a running GUI frame, the per-control state objects and the hooks. GUIContent: its
// constructors, the scratch contents and what the native side reads from it. GUIStyle, its state
// and offset views, and GUISkin's lookup by name. GUITargetAttribute's masks as the native GUI
// reads them, the exit signal, and a new TextEditor record.

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/UIKit/Pasteboard.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinStack.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptableObjectsOfTest.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_StateA);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_StateB);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_Hooks);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetTwo);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetNone);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetAll);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetSeven);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetEight);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetNegative);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetMany);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetWord);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetStatic);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetBase);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetOverride);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetNewSlot);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetPrivateBase);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetBehindPrivate);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetPublicBase);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetBehindPublic);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_WideTargetAttribute);
KAVRIN_DECLARE_CLASS(IMGUIScriptClassTests_TargetWideFirst);

namespace IMGUIEventScriptTests
{
using namespace ZolvaEngine;
constexpr const char kStateAssembly[] = "IMGUIScriptClassTests.dll";

// Two state types: A's default constructor marks its objects, so a made state shows it ran.
struct StateA
{
    kavrin::Object header;
    int32_t made;
};
void StateA_ctor(StateA* self) { self->made = 7; }

// What the hooks heard.
std::vector<std::string> g_HookCalls;
bool g_HookAnswer = false;
void Hooks_Capture() { g_HookCalls.push_back("capture"); }
bool Hooks_ProcessEvent(int32_t instanceID, intptr_t ptr)
{
    g_HookCalls.push_back("process " + std::to_string(instanceID) + " " + std::to_string(ptr));
    return g_HookAnswer;
}
// A window function: records the id and the skin current while it runs, and raises for id 13.
std::vector<std::pair<int32_t, ZolvaEngine::GUISkin*>> g_WindowRuns;
void Hooks_Window(int32_t id)
{
    g_WindowRuns.push_back({id, GUI_get_currentSkin()});
    if (id == 13)
        kavrin_raise_argument("window fault", nullptr);
}
bool Hooks_EndContainer(kavrin::Object* exception)
{
    g_HookCalls.push_back(exception != nullptr ? "end container" : "end container null");
    return g_HookAnswer;
}

// The OnGUI bodies of the display-target classes: they only carry attributes.
template <int N>
void TargetOnGUI(kavrin::Object*)
{
}
void TargetStaticOnGUI() {}

// An attribute class derived from GUITargetAttribute: not the attribute itself.
struct WideTarget
{
    kavrin::Object header;
    int32_t displayMask;
};
void WideTarget_ctor(WideTarget* self, int32_t) { self->displayMask = 0x7F; }

class IMGUIEventScript : public ::testing::Test
{
protected:
    // The derived fixture's suite runs this too: the runtime and its manager start once.
    static void SetUpTestSuite()
    {
        if (GetMonoManagerPtr() != nullptr)
            return;
        LogCapture quiet;
        MonoManager* manager = StartObjectLayerAndManagedRuntime("ZolvaEngine.IMGUIModule.dll", 4);
        manager->GetAssemblyNames().push_back(kStateAssembly);
        manager->GetAssemblyTypes().push_back(0);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        manager->PostLoadStartup();
    }
    void SetUp() override
    {
        ASSERT_EQ(0, kavrin_startup_error_count());
        IMGUIModule::Create();
        m_Skins.Begin();
    }
    void TearDown() override
    {
        m_Skins.DestroyMadeSinceBegin();
        SetHotControl(0);
        IMGUIModule::Destroy();
    }

    // The skins a test makes.
    ScriptableObjectsOfTest m_Skins;

    // A script event (its constructor with a display index) whose record holds these values.
    static Event* Make(int32_t type, int32_t display = 0)
    {
        auto* event = reinterpret_cast<Event*>(kavrin_object_new(ZolvaEngine_Event));
        kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Event, ".ctor", 1);
        EXPECT_NE(nullptr, ctor);
        void* params[] = {&display};
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(ctor, event, params, &exception);
        EXPECT_EQ(nullptr, exception);
        Record(event).type = type;
        return event;
    }
    static InputEvent& Record(Event* event) { return *reinterpret_cast<InputEvent*>(event->m_Ptr); }
    static Event* Key(int32_t type, int32_t keyCode, int32_t modifiers, char16_t character = 0)
    {
        Event* event = Make(type);
        Record(event).keycode = keyCode;
        Record(event).modifiers = modifiers;
        Record(event).character = character;
        return event;
    }
    static Event* Mouse(int32_t type, float x, float y, int32_t modifiers)
    {
        Event* event = Make(type);
        Record(event).mousePosition[0] = x;
        Record(event).mousePosition[1] = y;
        Record(event).modifiers = modifiers;
        return event;
    }
    static std::string Text(kavrin::String* string)
    {
        size_t length = 0;
        char* utf8 = kavrin_string_to_utf8(string, &length);
        std::string text(utf8, length);
        kavrin_free(utf8);
        return text;
    }
};

// The stored values come back through their natives; a new event is Ignore and names no command.
TEST_F(IMGUIEventScript, NativesReadTheRecordAndUseMakesTheRawTypeUsed)
{
    Event* event = Make(kGUIIgnore);
    EXPECT_EQ(EventType::Ignore, Event_get_rawType(event));
    EXPECT_EQ("", Text(Event_get_commandName(event)));
    Record(event).type = kGUIKeyDown;
    Record(event).mousePosition[0] = 12.5f;
    Record(event).mousePosition[1] = -3.0f;
    Record(event).delta[0] = 4.0f;
    Record(event).delta[1] = 0.25f;
    const Vector2 position = Event_get_mousePosition(event);
    const Vector2 delta = Event_get_delta(event);
    EXPECT_EQ(12.5f, position.x);
    EXPECT_EQ(-3.0f, position.y);
    EXPECT_EQ(4.0f, delta.x);
    EXPECT_EQ(0.25f, delta.y);
    LogCapture log;
    Event_Use(event);
    EXPECT_EQ(0u, log.Count()) << "a key event is used quietly";
    EXPECT_EQ(EventType::Used, Event_get_rawType(event));
    EXPECT_EQ(12, Record(event).type);
}

// Repaint and layout events warn, naming their type, and are still marked used; others are quiet.
TEST_F(IMGUIEventScript, UseOnRepaintOrLayoutWarnsAndStillMarksTheEventUsed)
{
    struct Case { int32_t type; const char* warning; };
    const Case cases[] = {
        {kGUIRepaint, "Event.Use() on a Repaint event: repaint and layout events should not be used"},
        {kGUILayout, "Event.Use() on a Layout event: repaint and layout events should not be used"},
        {kGUIMouseMove, nullptr},
        {kGUIScrollWheel, nullptr},
    };
    for (const Case& c : cases)
    {
        Event* event = Make(c.type);
        LogCapture log;
        Event_Use(event);
        if (c.warning != nullptr)
        {
            EXPECT_EQ(1u, log.Count()) << c.type;
            EXPECT_TRUE(log.Contains(kLogTypeWarning, c.warning)) << c.type;
        }
        else
            EXPECT_EQ(0u, log.Count()) << c.type;
        EXPECT_EQ(EventType::Used, Event_get_rawType(event)) << c.type;
    }
}

// type filters by the event's own display: display 2 disabled turns a key press into Ignore
// there, while display 0 (enabled) passes it; the stored type is unchanged.
TEST_F(IMGUIEventScript, TypeIsFilteredByTheStateOfTheEventsDisplay)
{
    GetGUIStateForDisplay(2)->m_Enabled = 0;
    Event* event = Make(kGUIKeyDown, 2);
    EXPECT_EQ(2, Record(event).displayIndex);
    EXPECT_EQ(EventType::Ignore, Event_get_type(event));
    EXPECT_EQ(EventType::KeyDown, Event_get_rawType(event));
    Record(event).type = kGUIRepaint;
    EXPECT_EQ(EventType::Repaint, Event_get_type(event)) << "repaints pass a disabled GUI";
    Record(event).type = kGUIKeyDown;
    Record(event).displayIndex = 0;
    EXPECT_EQ(EventType::KeyDown, Event_get_type(event));
    GetGUIStateForDisplay(2)->m_Enabled = 1;
}

// With a hot control and the mouse outside every clip, a mouse press reaches the hot control only.
TEST_F(IMGUIEventScript, TypeForControlGivesTheHotControlItsMouseEvents)
{
    ASSERT_FALSE(GetGUIStateForDisplay(0)->m_CanvasGUIState.m_ClipState.IsMouseInsideClip());
    Event* event = Make(kGUIMouseDown);
    EXPECT_EQ(EventType::Ignore, Event_GetTypeForControl(event, 5)) << "no hot control: the filtered type";
    SetHotControl(5);
    EXPECT_EQ(EventType::MouseDown, Event_GetTypeForControl(event, 5));
    EXPECT_EQ(EventType::Ignore, Event_GetTypeForControl(event, 6));
    EXPECT_EQ(EventType::Ignore, Event_GetTypeForControl(event, 4));
}

// Key events are KeyDown and KeyUp; mouse events types 0 to 3, 16, 20 and 21 (with the mouse
// inside the clip, so presses are not filtered to Ignore).
TEST_F(IMGUIEventScript, KeyAndMouseGroups)
{
    InputEvent inside;
    inside.mousePosition[0] = 1.0f;
    inside.mousePosition[1] = 1.0f;
    ClipStackState& clip = GetGUIStateForDisplay(0)->m_CanvasGUIState.m_ClipState;
    clip.Begin(inside);
    ASSERT_TRUE(clip.IsMouseInsideClip());
    for (int32_t type = 0; type <= 22; ++type)
    {
        Event* event = Make(type);
        const bool key = type == 4 || type == 5;
        const bool mouse = type <= 3 || type == 16 || type == 20 || type == 21;
        EXPECT_EQ(key, Event_get_isKeyEvent(event)) << type;
        EXPECT_EQ(mouse, Event_get_isMouseEvent(event)) << type;
    }
    clip.EndWithoutCheck(inside);
}

TEST_F(IMGUIEventScript, EqualityIgnoresModifierBit32AndRepaintsAreNeverEqual)
{
    Event* key = Key(kGUIKeyDown, 97, 2);
    struct Case { const char* what; Event* other; bool equal; };
    const Case cases[] = {
        {"bit 32 only", Key(kGUIKeyDown, 97, 2 | 32), true},
        {"bit 16", Key(kGUIKeyDown, 97, 2 | 16), false},
        {"bit 64", Key(kGUIKeyDown, 97, 2 | 64), false},
        {"other key", Key(kGUIKeyDown, 98, 2), false},
        {"key up", Key(kGUIKeyUp, 97, 2), false},
        {"itself", key, true},
        {"null", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, Event_Equals(key, c.other != nullptr ? &c.other->header : nullptr)) << c.what;
    EXPECT_FALSE(Event_Equals(key, reinterpret_cast<kavrin::Object*>(kavrin_string_new("KeyDown")))) << "another class";

    Event* repaint = Make(kGUIRepaint);
    EXPECT_FALSE(Event_Equals(repaint, &Make(kGUIRepaint)->header)) << "repaints are never equal";
    EXPECT_TRUE(Event_Equals(repaint, &repaint->header));

    Event* move = Mouse(kGUIMouseMove, 10.0f, 20.0f, 0);
    EXPECT_TRUE(Event_Equals(move, &Mouse(kGUIMouseMove, 10.0f, 20.0f, 32)->header));
    EXPECT_FALSE(Event_Equals(move, &Mouse(kGUIMouseMove, 10.0f, 20.5f, 0)->header));
}

TEST_F(IMGUIEventScript, HashCombinesKeyCodeOrPositionWithTheModifiers)
{
    EXPECT_EQ(97 * 37 | 2, Event_GetHashCode(Key(kGUIKeyDown, 97, 2)));
    EXPECT_EQ(37 | 5, Event_GetHashCode(Make(kGUIRepaint))) << "h stays 1";
    Event* repaint = Make(kGUIRepaint);
    Record(repaint).modifiers = 5;
    EXPECT_EQ(37 | 5, Event_GetHashCode(repaint));
    const Vector2 position{10.0f, 20.0f};
    const int32_t positionHash = Vector2_Hash(position);
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(positionHash) * 37u) | 1, Event_GetHashCode(Mouse(kGUIMouseMove, 10.0f, 20.0f, 1)));
    EXPECT_NE(Event_GetHashCode(Mouse(kGUIMouseMove, 10.0f, 20.0f, 1)), Event_GetHashCode(Mouse(kGUIMouseMove, 11.0f, 20.0f, 1)));
}

TEST_F(IMGUIEventScript, TextNamesTheTypeAndWhatTheEventCarries)
{
    Event* command = Make(InputEvent::kExecuteCommand);
    Record(command).SetCommandName("Copy");
    struct Case { Event* event; const char* text; };
    const Case cases[] = {
        {Key(kGUIKeyDown, 97, 2, u'a'), "Event:KeyDown Character:\\x61 Modifiers:2 KeyCode:97"},
        {Key(kGUIKeyUp, 13, 0), "Event:KeyUp Modifiers:0 KeyCode:13"},
        {Mouse(kGUIMouseMove, 10.5f, 20.0f, 1), "Event:MouseMove Position:(10.5, 20.0) Modifiers:1"},
        {command, "Event:ExecuteCommand Command:Copy"},
        {Make(InputEvent::kValidateCommand), "Event:ValidateCommand Command:"},
        {Make(kGUIRepaint), "Event:Repaint"},
        {Make(40), "Event:type 40"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Text(Event_ToString(c.event)));
}

// The master event becomes the active event with the display it was made current for.
TEST_F(IMGUIEventScript, ActiveEventIsTheMasterEventMadeCurrent)
{
    Event_Internal_MakeMasterEventCurrent(3);
    Event* active = Event_get_current();
    ASSERT_NE(nullptr, active);
    EXPECT_EQ(kavrin::ClassStatics<EventStatics>(ZolvaEngine_Event)->s_MasterEvent, active);
    EXPECT_EQ(3, Record(active).displayIndex);
    EXPECT_EQ(&Record(active), &GetGUIStateForDisplay(3)->GetCurrentEvent());
    InputEvent repaint(3);
    GetGUIStateForDisplay(3)->SetEvent(repaint);
}

// A released event raises NullReferenceException from its natives instead of reading freed memory.
TEST_F(IMGUIEventScript, ReleasedEventRaisesNullReference)
{
    Event* event = Make(kGUIKeyDown);
    kavrin::Method* finalize = kavrin_class_get_method_from_name(ZolvaEngine_Event, "Finalize", 0);
    ASSERT_NE(nullptr, finalize);
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(finalize, event, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(0, event->m_Ptr);
    for (const char* member : {"get_rawType", "get_type", "Use", "get_mousePosition"})
    {
        kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_Event, member, 0);
        ASSERT_NE(nullptr, method) << member;
        exception = nullptr;
        kavrin_runtime_invoke(method, event, nullptr, &exception);
        ASSERT_NE(nullptr, exception) << member;
        EXPECT_STREQ("System.NullReferenceException", kavrin_class_get_full_name(kavrin_object_get_class(exception))) << member;
    }
}

kavrin::Object* TypeOf(kavrin::Class* klass) { return kavrin_type_get_object(kavrin_class_get_type(klass)); }

// The scale, depth and mouse-used flag are the current display's GUI state's.
TEST_F(IMGUIEventScript, UtilityReadsAndSetsTheCurrentDisplaysState)
{
    GUIState& state = *GetGUIStateForDisplay(0);
    state.m_PixelsPerPoint = 2.5f;
    state.m_OnGUIDepth = 3;
    EXPECT_EQ(2.5f, GUIUtility_get_pixelsPerPoint());
    EXPECT_EQ(3, GUIUtility_get_guiDepth());
    GUIUtility_set_mouseUsed(true);
    EXPECT_EQ(1, state.m_CanvasGUIState.m_IsMouseUsed);
    GUIUtility_set_mouseUsed(false);
    EXPECT_EQ(0, state.m_CanvasGUIState.m_IsMouseUsed);
    state.m_OnGUIDepth = 0;
    state.m_PixelsPerPoint = 1.0f;
}

// Outside any component pass ids come from the shared counter, one after another, whichever overload.
TEST_F(IMGUIEventScript, ControlIDsAndTheHotControl)
{
    const int32_t first = GUIUtility_GetControlID(11, FocusType::Passive);
    EXPECT_EQ(first + 1, GUIUtility_GetControlIDRect(11, FocusType::Keyboard, Rect{1, 2, 3, 4}));
    GUIUtility_set_hotControl(first);
    EXPECT_EQ(first, GetHotControl());
    EXPECT_EQ(first, GUIUtility_get_hotControl());
    SetHotControl(0);
    EXPECT_EQ(0, GUIUtility_get_hotControl());
}

// Depth 0 is outside a GUI frame and raises; depth 1 is inside.
TEST_F(IMGUIEventScript, CheckInsideGUIRaisesAtDepthZeroOnly)
{
    kavrin::Method* check = kavrin_class_get_method_from_name(ZolvaEngine_GUIUtility, "CheckInsideGUI", 0);
    ASSERT_NE(nullptr, check);
    GUIState& state = *GetGUIStateForDisplay(0);
    for (int32_t depth : {0, 1})
    {
        state.m_OnGUIDepth = depth;
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(check, nullptr, nullptr, &exception);
        if (depth == 0)
        {
            ASSERT_NE(nullptr, exception);
            EXPECT_STREQ("System.ArgumentException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
            EXPECT_EQ("GUI functions can only be called from inside OnGUI or a window function", Text(kavrin_exception_get_message(exception)));
        }
        else
            EXPECT_EQ(nullptr, exception);
    }
    state.m_OnGUIDepth = 0;
}

// One id keeps one state object; asking with another type replaces it, and asking with the first
// type again makes a new one. Other ids are apart.
TEST_F(IMGUIEventScript, ControlStatesOfTwoTypesUnderOneIdReplaceEachOther)
{
    kavrin::Object* typeA = TypeOf(IMGUIScriptClassTests_StateA);
    kavrin::Object* typeB = TypeOf(IMGUIScriptClassTests_StateB);
    kavrin::Object* a = GUIUtility_GetControlState(typeA, 40);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(IMGUIScriptClassTests_StateA, kavrin_object_get_class(a));
    EXPECT_EQ(7, reinterpret_cast<StateA*>(a)->made) << "made by its default constructor";
    EXPECT_EQ(a, GUIUtility_GetControlState(typeA, 40));
    kavrin::Object* other = GUIUtility_GetControlState(typeA, 41);
    EXPECT_NE(a, other);
    kavrin::Object* b = GUIUtility_GetControlState(typeB, 40);
    EXPECT_EQ(IMGUIScriptClassTests_StateB, kavrin_object_get_class(b));
    EXPECT_EQ(b, GUIUtility_GetControlState(typeB, 40));
    kavrin::Object* again = GUIUtility_GetControlState(typeA, 40);
    EXPECT_NE(a, again) << "B replaced the first A";
    EXPECT_EQ(IMGUIScriptClassTests_StateA, kavrin_object_get_class(again));
    EXPECT_EQ(other, GUIUtility_GetControlState(typeA, 41));
}

// Without hooks the operations do nothing and answer false; installed, each hook is called with
// the arguments and its answer returned.
TEST_F(IMGUIEventScript, HooksAreCalledWhenInstalled)
{
    GUIUtilityStatics* statics = kavrin::ClassStatics<GUIUtilityStatics>(ZolvaEngine_GUIUtility);
    g_HookCalls.clear();
    kavrin::Object* exception = kavrin_exception_from_class_msg(System_InvalidOperationException, "inner");
    EXPECT_FALSE(GUIUtility_ProcessEvent(3, 0x40));
    EXPECT_FALSE(GUIUtility_EndContainerGUIFromException(exception));
    GUIUtility_TakeCapture();
    GUIUtility_RemoveCapture();
    EXPECT_TRUE(g_HookCalls.empty());

    auto hook = [](kavrin::Class* delegateClass, const char* name, int params) {
        return kavrin_delegate_new(delegateClass, nullptr, kavrin_class_get_method_from_name(IMGUIScriptClassTests_Hooks, name, params));
    };
    statics->s_TakeCaptureHook = hook(ZolvaEngine_GUIUtility_CaptureHook, "Capture", 0);
    statics->s_ProcessEventHook = hook(ZolvaEngine_GUIUtility_ProcessEventHook, "ProcessEvent", 2);
    statics->s_EndContainerHook = hook(ZolvaEngine_GUIUtility_EndContainerHook, "EndContainer", 1);
    for (bool answer : {true, false})
    {
        g_HookAnswer = answer;
        EXPECT_EQ(answer, GUIUtility_ProcessEvent(3, 0x40));
        EXPECT_EQ(answer, GUIUtility_EndContainerGUIFromException(exception));
    }
    GUIUtility_TakeCapture();
    GUIUtility_RemoveCapture();
    const std::vector<std::string> expected = {"process 3 64", "end container", "process 3 64", "end container", "capture"};
    EXPECT_EQ(expected, g_HookCalls) << "the release hook is not installed";
    statics->s_TakeCaptureHook = nullptr;
    statics->s_ProcessEventHook = nullptr;
    statics->s_EndContainerHook = nullptr;
}

// Constructors fill text, image and tooltip as documented: empty strings where none is given.
TEST_F(IMGUIEventScript, ContentConstructors)
{
    auto make = [](int params, std::initializer_list<void*> args) {
        auto* content = reinterpret_cast<ZolvaEngine::GUIContent*>(kavrin_object_new(ZolvaEngine_GUIContent));
        std::vector<void*> values(args);
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_GUIContent, ".ctor", params), content, values.data(), &exception);
        EXPECT_EQ(nullptr, exception);
        return content;
    };
    ZolvaEngine::GUIContent* empty = make(0, {});
    EXPECT_EQ("", Text(empty->m_Text));
    EXPECT_EQ("", Text(empty->m_Tooltip));
    EXPECT_EQ(nullptr, empty->m_Image);
    ZolvaEngine::GUIContent* text = GUIContent_New(kavrin_string_new("Play"));
    EXPECT_EQ("Play", Text(text->m_Text));
    EXPECT_EQ("", Text(text->m_Tooltip));
    ZolvaEngine::GUIContent* full = make(3, {kavrin_string_new("Save"), nullptr, kavrin_string_new("Writes the file")});
    EXPECT_EQ("Save", Text(full->m_Text));
    EXPECT_EQ("Writes the file", Text(full->m_Tooltip));
    ASSERT_NE(nullptr, GUIContent_none());
    EXPECT_EQ("", Text(GUIContent_none()->m_Text));
}

// The scratch content carries the text given (one object reused); reset drops texts and images.
TEST_F(IMGUIEventScript, ScratchContentIsReusedAndResetDropsItsText)
{
    ZolvaEngine::GUIContent* first = GUIContent_Scratch(kavrin_string_new("one"));
    first->m_Tooltip = kavrin_string_new("stale");
    ZolvaEngine::GUIContent* second = GUIContent_Scratch(kavrin_string_new("two"));
    EXPECT_EQ(first, second);
    EXPECT_EQ("two", Text(second->m_Text));
    EXPECT_EQ("", Text(second->m_Tooltip));
    GUIContentStatics* statics = kavrin::ClassStatics<GUIContentStatics>(ZolvaEngine_GUIContent);
    statics->s_TextImage->m_Text = kavrin_string_new("kept?");
    GUIContent_ResetScratch();
    EXPECT_EQ(nullptr, statics->s_Text->m_Text);
    EXPECT_EQ("", Text(statics->s_Text->m_Tooltip));
    EXPECT_EQ(nullptr, statics->s_Image->m_Image);
    EXPECT_EQ(nullptr, statics->s_TextImage->m_Text);

    // The end of a GUI frame resets them too.
    GUIContent_Scratch(kavrin_string_new("frame"));
    GUIUtility_EndGUI(0);
    EXPECT_EQ(nullptr, statics->s_Text->m_Text);
}

// The native conversion reads the script class's fields.
TEST_F(IMGUIEventScript, NativeSideReadsTheScriptContent)
{
    ZolvaEngine::GUIContent* content = GUIContent_New(kavrin_string_new("Go"));
    content->m_Tooltip = kavrin_string_new("Start");
    const ::GUIContent& native = GetTempNativeGUIContent(&content->header);
    ASSERT_EQ(2, native.m_Text.GetLength());
    EXPECT_EQ(u'G', native.m_Text.GetText()[0]);
    EXPECT_EQ(u'o', native.m_Text.GetText()[1]);
    ASSERT_EQ(5, native.m_Tooltip.GetLength());
    EXPECT_EQ(u'S', native.m_Tooltip.GetText()[0]);
    EXPECT_EQ(0, native.m_Image);
}

// The copy buffer through the script property: empty and non-ASCII texts come back unchanged, and
// a pasteboard holding only an image reads as the empty string.
TEST_F(IMGUIEventScript, SystemCopyBufferRoundTripsThroughThePasteboard)
{
    uikit::UIPasteboard& pasteboard = uikit::UIPasteboard::generalPasteboard();
    for (const char* text : {"", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xA5 \xF0\x9F\x8E\x93", "two\nlines"})
    {
        GUIUtility_set_systemCopyBuffer(kavrin_string_new(text));
        EXPECT_EQ(text, pasteboard.string());
        EXPECT_TRUE(pasteboard.hasStrings());
        EXPECT_EQ(text, Text(GUIUtility_get_systemCopyBuffer()));
    }
    pasteboard.setString("before the image");
    pasteboard.setImageOnly();
    EXPECT_EQ("", Text(GUIUtility_get_systemCopyBuffer()));
    pasteboard.setString("");
}

// A new state record has opaque black text; a RectOffset's sums are of its own sides.
TEST_F(IMGUIEventScript, StateRecordsStartBlackAndOffsetSumsAddTheirSides)
{
    const intptr_t state = KAVRIN_BINDING("ZolvaEngine.GUIStyleState::Init()", intptr_t())();
    ASSERT_NE(0, state);
    const auto* record = reinterpret_cast<const ::GUIStyleState*>(state);
    EXPECT_EQ(0.0f, record->textColor.r);
    EXPECT_EQ(0.0f, record->textColor.g);
    EXPECT_EQ(0.0f, record->textColor.b);
    EXPECT_EQ(1.0f, record->textColor.a);
    EXPECT_EQ(0, record->background);
    delete record;

    kavrin::Class* offsetClass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "RectOffset");
    ASSERT_NE(nullptr, offsetClass);
    struct Case { int32_t left, right, top, bottom, horizontal, vertical; };
    for (const Case& c : {Case{3, 4, 0, 0, 7, 0}, Case{0, 0, 3, 4, 0, 7}, Case{-2, 5, 1, 1, 3, 2}})
    {
        kavrin::Object* offset = kavrin_object_new(offsetClass);
        int32_t sides[] = {c.left, c.right, c.top, c.bottom};
        void* params[] = {&sides[0], &sides[1], &sides[2], &sides[3]};
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(offsetClass, ".ctor", 4), offset, params, &exception);
        ASSERT_EQ(nullptr, exception);
        kavrin::Object* horizontal = kavrin_runtime_invoke(kavrin_class_get_method_from_name(offsetClass, "get_horizontal", 0), offset, nullptr, &exception);
        ASSERT_EQ(nullptr, exception);
        kavrin::Object* vertical = kavrin_runtime_invoke(kavrin_class_get_method_from_name(offsetClass, "get_vertical", 0), offset, nullptr, &exception);
        ASSERT_EQ(nullptr, exception);
        EXPECT_EQ(c.horizontal, *static_cast<const int32_t*>(kavrin::ObjectData(horizontal)));
        EXPECT_EQ(c.vertical, *static_cast<const int32_t*>(kavrin::ObjectData(vertical)));
    }
}

// ---- GUIStyle, GUIStyleState and GUISkin ----

using ScriptStyle = ZolvaEngine::GUIStyle;
using ScriptStyleState = ZolvaEngine::GUIStyleState;

::GUIStyle& NativeOf(ScriptStyle* style) { return *reinterpret_cast<::GUIStyle*>(style->nativeStyle); }
kavrin::String* ScriptText(const char* text) { return kavrin_string_new(text); }
ScriptStyle* NamedStyle(const char* name)
{
    ScriptStyle* style = GUIStyle_New();
    GUIStyle_set_name(style, ScriptText(name));
    return style;
}
// A skin with these custom styles; its built-in slots are left empty for the map to fill.
GUISkin* SkinWithCustomStyles(std::initializer_list<ScriptStyle*> styles)
{
    GUISkin* skin = GUISkin_New();
    skin->m_CustomStyles = reinterpret_cast<kavrin::ArrayOf<ScriptStyle*>*>(kavrin_array_new(ZolvaEngine_GUIStyle, styles.size()));
    size_t i = 0;
    for (ScriptStyle* style : styles)
        skin->m_CustomStyles->data()[i++] = style;
    return skin;
}

// Names match whatever their letter case; a custom style named like a built-in slot takes the
// name while the slot keeps its own style; of two custom styles of one name the later wins; the
// built-in styles take their slots' names.
TEST_F(IMGUIEventScript, SkinLookupIgnoresCaseAndLaterCustomStylesWin)
{
    ScriptStyle* customButton = NamedStyle("Button");
    ScriptStyle* firstFancy = NamedStyle("fancy");
    ScriptStyle* secondFancy = NamedStyle("FANCY");
    GUISkin* skin = SkinWithCustomStyles({customButton, nullptr, firstFancy, secondFancy});
    LogCapture log;
    EXPECT_EQ(nullptr, skin->buttonStyle) << "nothing is made before the first lookup";
    ScriptStyle* fancy = GUISkin_LookupStyle(skin, ScriptText("Fancy"));
    EXPECT_EQ(secondFancy, fancy);
    EXPECT_EQ(fancy, GUISkin_LookupStyle(skin, ScriptText("fAnCy")));
    EXPECT_EQ(customButton, GUISkin_LookupStyle(skin, ScriptText("BUTTON")));
    ASSERT_NE(nullptr, skin->buttonStyle);
    EXPECT_NE(customButton, skin->buttonStyle) << "the slot keeps the built-in style";
    for (int slot = 1; slot <= kGUISkinBuiltinStyleCount; ++slot)
        ASSERT_NE(nullptr, GUISkin_Slot(skin, slot)) << slot;
    EXPECT_EQ("label", Text(GUIStyle_get_name(skin->labelStyle)));
    EXPECT_EQ(skin->labelStyle, GUISkin_LookupStyle(skin, ScriptText("Label")));
    EXPECT_EQ(skin->windowStyle, GUISkin_LookupStyle(skin, ScriptText("WINDOW")));
    EXPECT_EQ(skin->scrollViewStyle, GUISkin_LookupStyle(skin, ScriptText("scrollview")));
    // The scrollbars' part styles are their bar's name with a suffix.
    const std::string bar = Text(GUIStyle_get_name(skin->horizontalScrollbarStyle));
    EXPECT_EQ(GUISkin_Slot(skin, 13), GUISkin_LookupStyle(skin, ScriptText((bar + "thumb").c_str())));
    EXPECT_EQ(GUISkin_Slot(skin, 17), GUISkin_LookupStyle(skin, ScriptText((Text(GUIStyle_get_name(skin->verticalScrollbarStyle)) + "thumb").c_str())));
    // The twenty names differ from each other whatever the case.
    for (int a = 3; a <= kGUISkinBuiltinStyleCount; ++a)
        EXPECT_EQ(GUISkin_Slot(skin, a), GUISkin_LookupStyle(skin, GUIStyle_get_name(GUISkin_Slot(skin, a)))) << a;
    EXPECT_EQ(skin->boxStyle, GUISkin_LookupStyle(skin, ScriptText("box")));
    EXPECT_EQ(nullptr, GUISkin_LookupStyle(skin, ScriptText("missing"))) << "quietly";
    EXPECT_EQ(0u, log.Count());
    // Built once: a slot changed later is not seen by name.
    skin->labelStyle = NamedStyle("label");
    EXPECT_NE(skin->labelStyle, GUISkin_LookupStyle(skin, ScriptText("label")));
}

// A name not in the map warns once and gives the error style: red text, stretching height. A
// destroyed skin is an error, and StyleOrError still answers with the error style.
TEST_F(IMGUIEventScript, MissingStylesGiveTheErrorStyleWithAWarning)
{
    GUISkin* skin = SkinWithCustomStyles({});
    kavrin::ClassStatics<EventStatics>(ZolvaEngine_Event)->s_Current = nullptr;
    Object_set_name(reinterpret_cast<ZolvaEngine::Object*>(skin), ScriptText("Test Skin"));
    {
        LogCapture log;
        ScriptStyle* error = GUISkin_StyleOrError(skin, ScriptText("nowhere"));
        EXPECT_EQ(GUISkin_get_errorStyle(), error);
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeWarning, "Unable to find style 'nowhere' in skin 'Test Skin' outside any event")) << log.ConsoleText();
        kavrin::ClassStatics<EventStatics>(ZolvaEngine_Event)->s_Current = Make(7);
        GUISkin_StyleOrError(skin, ScriptText("Nowhere"));
        kavrin::ClassStatics<EventStatics>(ZolvaEngine_Event)->s_Current = nullptr;
        EXPECT_TRUE(log.Contains(kLogTypeWarning, "Unable to find style 'Nowhere' in skin 'Test Skin' during event type 7")) << log.ConsoleText();
        EXPECT_TRUE(NativeOf(error).stretchHeight);
        const ScriptValues::ColorRGBAf red = NativeOf(error).states[0].textColor;
        EXPECT_EQ(1.0f, red.r);
        EXPECT_EQ(0.0f, red.g);
        EXPECT_EQ(0.0f, red.b);
        EXPECT_EQ(1.0f, red.a);
        EXPECT_EQ(skin->boxStyle, GUISkin_StyleOrError(skin, ScriptText("BOX")));
        EXPECT_EQ(2u, log.Count(kLogTypeWarning)) << "a found style says nothing";
    }
    // A skin whose engine object is gone.
    GUISkin* gone = SkinWithCustomStyles({});
    Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(gone));
    {
        LogCapture log;
        EXPECT_EQ(nullptr, GUISkin_LookupStyle(gone, ScriptText("box")));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("GUISkin is NULL or destroyed: styles cannot be looked up in it")));
        EXPECT_EQ(nullptr, gone->styleMap);
        EXPECT_EQ(GUISkin_get_errorStyle(), GUISkin_StyleOrError(gone, ScriptText("box")));
        EXPECT_EQ(1u, log.Count(kLogTypeWarning));
    }
}

// noneStyle is one object; a margin view writes through to the record and setting the margin
// copies another offset's four values; a new state has black text and no background; a state
// over a style's record leaves the record to the style.
TEST_F(IMGUIEventScript, StyleViewsWriteThroughToTheNativeRecord)
{
    EXPECT_EQ(GUIStyle_get_noneStyle(), GUIStyle_get_noneStyle());
    ScriptStyle* style = GUIStyle_New();
    ASSERT_NE(0, style->nativeStyle);
    RectOffset* margin = GUIStyle_get_margin(style);
    EXPECT_EQ(margin, GUIStyle_get_margin(style)) << "cached";
    EXPECT_EQ(reinterpret_cast<intptr_t>(&NativeOf(style).margin), margin->m_Ptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&NativeOf(style).padding), GUIStyle_get_padding(style)->m_Ptr);
    reinterpret_cast<ScriptValues::RectOffset*>(margin->m_Ptr)->left = 9;
    EXPECT_EQ(9, NativeOf(style).margin.left);
    ScriptStyle* donor = GUIStyle_New();
    NativeOf(donor).padding = {1, 2, 3, 4};
    GUIStyle_set_margin(style, GUIStyle_get_padding(donor));
    EXPECT_EQ(1, NativeOf(style).margin.left);
    EXPECT_EQ(2, NativeOf(style).margin.right);
    EXPECT_EQ(3, NativeOf(style).margin.top);
    EXPECT_EQ(4, NativeOf(style).margin.bottom);
    EXPECT_EQ(margin->m_Ptr, reinterpret_cast<intptr_t>(&NativeOf(style).margin)) << "copied into the same record";

    ScriptStyleState* normal = GUIStyle_get_normal(style);
    EXPECT_EQ(normal, GUIStyle_get_normal(style));
    EXPECT_EQ(reinterpret_cast<intptr_t>(&NativeOf(style).states[0]), normal->nativeState);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&NativeOf(style).states[1]), GUIStyle_get_hover(style)->nativeState);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&NativeOf(style).states[2]), GUIStyle_get_active(style)->nativeState);
    EXPECT_EQ(style, normal->m_SourceStyle);
    GUIStyleState_set_textColor(normal, Color{0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(0.5f, NativeOf(style).states[0].textColor.g);
    // The finalizer of a borrowed state frees nothing: the record stays the style's.
    kavrin::Method* finalize = kavrin_class_get_method_from_name(ZolvaEngine_GUIStyleState, "Finalize", 0);
    ASSERT_NE(nullptr, finalize);
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(finalize, normal, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&NativeOf(style).states[0]), normal->nativeState);

    ScriptStyleState* own = GUIStyleState_New();
    ASSERT_NE(0, own->nativeState);
    const auto* record = reinterpret_cast<const ::GUIStyleState*>(own->nativeState);
    EXPECT_EQ(0.0f, record->textColor.r);
    EXPECT_EQ(1.0f, record->textColor.a);
    EXPECT_EQ(0, record->background);
    kavrin_runtime_invoke(finalize, own, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(0, own->nativeState) << "an owned record is freed";
}

// Activate makes the skin current and its font the one styles without a font of their own draw
// with; a skin without a font clears it again.
TEST_F(IMGUIEventScript, ActivatingASkinMakesItsFontTheStylesDefault)
{
    TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
    GUISkin* skin = SkinWithCustomStyles({});
    skin->font = reinterpret_cast<Font*>(ScriptingWrapperFor(font));
    ASSERT_NE(nullptr, skin->font);
    GUISkin_Activate(skin);
    EXPECT_EQ(skin, GUISkin_get_current());
    EXPECT_EQ(font, ResolveFont(0));
    GUISkin* plain = SkinWithCustomStyles({});
    GUISkin_Activate(plain);
    EXPECT_EQ(plain, GUISkin_get_current());
    EXPECT_NE(font, ResolveFont(0));
    DestroySingleObject(font);
}

// The height follows the width only for wrapping text without a fixed height; a null content
// is an error and draws nothing; the text form names the style.
TEST_F(IMGUIEventScript, StyleQueriesAndANullContent)
{
    ScriptStyle* style = NamedStyle("boxy");
    ::GUIStyle& native = NativeOf(style);
    struct Case { float fixedHeight; bool wordWrap; int32_t imagePosition; bool depends; };
    for (const Case& c : {Case{0, true, 0, true}, Case{0, true, 1, true}, Case{0, true, 2, false}, Case{12, true, 0, false}, Case{0, false, 0, false}})
    {
        native.fixedHeight = c.fixedHeight;
        native.wordWrap = c.wordWrap;
        native.imagePosition = c.imagePosition;
        EXPECT_EQ(c.depends, GUIStyle_get_heightDependsOnWidth(style)) << c.fixedHeight << " " << c.wordWrap << " " << c.imagePosition;
    }
    EXPECT_EQ("GUIStyle 'boxy'", Text(GUIStyle_ToString(style)));
    LogCapture log;
    GUIStyle_DrawContent(style, Rect{0, 0, 10, 10}, nullptr, 0);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("GUIStyle.Draw called with a null content: nothing is drawn")));
}

// ---- GUI controls, clip groups and the slider handler ----

InputEvent& CurrentRecord() { return *reinterpret_cast<InputEvent*>(Event_get_current()->m_Ptr); }
int64_t NowTicks()
{
    kavrin::corlib::DateTime now = bcl::DateTime_get_Now();
    return bcl::DateTime_get_Ticks(&now);
}
int64_t RepeatTicks()
{
    kavrin::corlib::DateTime at = GUI_Statics()->scrollRepeatTime;
    return bcl::DateTime_get_Ticks(&at);
}
void SetRepeatTicks(int64_t ticks) { GUI_Statics()->scrollRepeatTime = bcl::DateTime_FromTicks(ticks, 2); }
constexpr int64_t kTicksPerMs = 10000;

// A style whose native record has this padding (left, right, top, bottom) and fixed size.
ScriptStyle* SizedStyle(int32_t left, int32_t right, int32_t top, int32_t bottom, float fixedWidth, float fixedHeight)
{
    ScriptStyle* style = GUIStyle_New();
    NativeOf(style).padding = {left, right, top, bottom};
    NativeOf(style).fixedWidth = fixedWidth;
    NativeOf(style).fixedHeight = fixedHeight;
    return style;
}

class IMGUIControlScript : public IMGUIEventScript
{
protected:
    void SetUp() override
    {
        IMGUIEventScript::SetUp();
        GUI_Statics()->s_RepeatingScrollerID = 0;
        GUI_Statics()->scrollTrackSide = 0;
        m_Track = Kept(SizedStyle(0, 0, 0, 0, 0, 0));
        m_Thumb = Kept(SizedStyle(0, 0, 0, 0, 20, 20));
    }
    void TearDown() override
    {
        GetGUIStateForDisplay(0)->m_OnGUIDepth = 0;
        for (uint32_t handle : m_Kept)
            kavrin_gchandle_free(handle);
        m_Kept.clear();
        IMGUIEventScript::TearDown();
    }
    // The fixture lives on the C++ heap, which the collector does not scan: the styles it holds
    // in members are kept by handles.
    ScriptStyle* Kept(ScriptStyle* style)
    {
        m_Kept.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(style), false));
        return style;
    }
    // Runs body as one OnGUI pass of the component, for an event of this type at this mouse position.
    template <class F>
    auto Pass(int32_t type, float x, float y, F body)
    {
        Event_Internal_MakeMasterEventCurrent(0);
        InputEvent& record = CurrentRecord();
        record.type = type;
        record.mousePosition[0] = x;
        record.mousePosition[1] = y;
        GUIState& gui = *GetGUIStateForDisplay(0);
        gui.BeginOnGUI(m_Ids);
        // The clip stack starts from the event's mouse, as the dispatcher begins it.
        gui.m_CanvasGUIState.m_ClipState.Begin(record);
        auto result = body();
        gui.m_CanvasGUIState.m_ClipState.EndWithoutCheck(record);
        gui.EndOnGUI();
        return result;
    }
    // A horizontal slider at (0, 0) of 200 x 20 points with the fixture's styles.
    float Slider(int32_t type, float x, float value, float size, float start = 0, float end = 100)
    {
        return Pass(type, x, 10, [&] { return GUI_SliderControl(Rect{0, 0, 200, 20}, value, size, start, end, m_Track, m_Thumb, true, 0); });
    }
    SliderState* StateOfHot()
    {
        return reinterpret_cast<SliderState*>(GUIUtility_GetControlState(TypeOf(ZolvaEngine_SliderState), GetHotControl()));
    }
    ComponentGUIState m_Ids;
    ScriptStyle* m_Track = nullptr;
    ScriptStyle* m_Thumb = nullptr;
    std::vector<uint32_t> m_Kept;
};

// The thumb's rectangle in the four orientations: padding inside the track, and a reversed
// horizontal slider spanning the full height from the top edge.
TEST_F(IMGUIControlScript, ThumbAreaInEachOrientation)
{
    ScriptStyle* track = SizedStyle(2, 3, 4, 5, 0, 0);
    ScriptStyle* thumb = SizedStyle(0, 0, 0, 0, 20, 16);
    const float value = 30, size = 10;
    struct Case { bool horizontal; float start, end; };
    for (const Case& c : {Case{true, 0, 100}, Case{true, 100, 0}, Case{false, 0, 100}, Case{false, 100, 0}})
    {
        SCOPED_TRACE(std::to_string(c.horizontal) + " " + std::to_string(c.start));
        const Rect position = c.horizontal ? Rect{10, 20, 200, 30} : Rect{10, 20, 30, 200};
        SliderHandler handler{position, value, size, c.start, c.end, track, thumb, c.horizontal, 1};
        const float thumbLength = c.horizontal ? 20.0f : 16.0f;
        const float trackPadding = c.horizontal ? 5.0f : 9.0f;
        const float p = (200 - trackPadding - thumbLength) / (c.end - c.start);
        const float along = c.start < c.end ? p * (value - c.start) : p * (value + size - c.start);
        const float extent = c.start < c.end ? p * size + thumbLength : thumbLength - p * size;
        const Rect area = SliderHandler_ThumbArea(&handler);
        if (c.horizontal)
        {
            EXPECT_FLOAT_EQ(along + 10 + 2, area.m_XMin);
            EXPECT_FLOAT_EQ(extent, area.m_Width);
            EXPECT_FLOAT_EQ(c.start < c.end ? 24.0f : 20.0f, area.m_YMin);
            EXPECT_FLOAT_EQ(c.start < c.end ? 21.0f : 30.0f, area.m_Height);
        }
        else
        {
            EXPECT_FLOAT_EQ(12, area.m_XMin);
            EXPECT_FLOAT_EQ(25, area.m_Width);
            EXPECT_FLOAT_EQ(along + 20 + 4, area.m_YMin);
            EXPECT_FLOAT_EQ(extent, area.m_Height);
        }
    }
}

// With a thumb larger than the range (0 to 100, size 150) the bounds of the clamp are reversed (0
// and -50): the script clamp gives the lowest value only to a value below it and the highest to
// any other, so value 30 and value 0 place the thumb at 1.8 x -50 = -90.
TEST_F(IMGUIControlScript, AThumbLargerThanTheRangeFollowsTheScriptClamp)
{
    struct Case { float value; float thumbX; };
    for (const Case& c : {Case{30, -90}, Case{0, -90}, Case{-10, 0}, Case{-0.5f, 0}})
    {
        SCOPED_TRACE(c.value);
        SliderHandler handler{Rect{0, 0, 200, 20}, c.value, 150, 0, 100, m_Track, m_Thumb, true, 1};
        const Rect area = SliderHandler_ThumbArea(&handler);
        EXPECT_FLOAT_EQ(c.thumbX, area.m_XMin);
        EXPECT_FLOAT_EQ(1.8f * 150 + 20, area.m_Width);
    }
}

// A 4-point thumb is hit within 12 points centred on it: at both edges, not one past; a miss on
// a plain slider jumps to the clicked value and starts a drag.
TEST_F(IMGUIControlScript, ANarrowThumbIsHitWithinTwelvePoints)
{
    m_Thumb = Kept(SizedStyle(0, 0, 0, 0, 4, 0));
    // value 50: p = (200 - 4) / 100, thumb at 98 to 102, hit area 94 to 106.
    const float p = 196.0f / 100.0f;
    struct Case { float x; bool hit; };
    for (const Case& c : {Case{94, true}, Case{93, false}, Case{105.5f, true}, Case{106, false}})
    {
        SCOPED_TRACE(c.x);
        SetHotControl(0);
        const float result = Slider(kGUIMouseDown, c.x, 50, 0);
        ASSERT_NE(0, GetHotControl());
        EXPECT_EQ(kGUIUsed, CurrentRecord().type);
        EXPECT_TRUE(StateOfHot()->dragging);
        if (c.hit)
        {
            EXPECT_EQ(50, result);
            EXPECT_EQ(50, StateOfHot()->dragOriginValue);
        }
        else
        {
            const float jumped = (c.x - 2) / p;
            EXPECT_FLOAT_EQ(jumped, result);
            EXPECT_FLOAT_EQ(jumped, StateOfHot()->dragOriginValue);
        }
        EXPECT_EQ(c.x, StateOfHot()->dragOrigin);
    }
}

// A click on the thumb drags without changing the value; 50 points of drag on a 200-point slider
// of 0 to 100 with a 20-point thumb move it by 50 x 100 / 180; past the end it stops at the end;
// after the release a drag does nothing.
TEST_F(IMGUIControlScript, DraggingTheThumb)
{
    EXPECT_EQ(0, Slider(kGUIMouseDown, 10, 0, 0));
    EXPECT_FLOAT_EQ(50.0f * 100.0f / 180.0f, Slider(kGUIMouseDrag, 60, 0, 0));
    EXPECT_EQ(kGUIUsed, CurrentRecord().type);
    EXPECT_FLOAT_EQ(100, Slider(kGUIMouseDrag, 400, 0, 0));
    EXPECT_FLOAT_EQ(0, Slider(kGUIMouseDrag, -400, 0, 0));
    EXPECT_EQ(7, Slider(kGUIMouseUp, 60, 7, 0));
    EXPECT_EQ(0, GetHotControl());
    EXPECT_EQ(7, Slider(kGUIMouseDrag, 90, 7, 0)) << "no drag without the hot control";
    EXPECT_NE(kGUIUsed, CurrentRecord().type);
}

// A click beside a scrollbar's thumb pages by 0.9 x size towards it; held down, repaints page
// again first 250 ms after the press and then every 30 ms, on the same side only.
TEST_F(IMGUIControlScript, PagingRepeatsAfterTheDelays)
{
    m_Thumb = Kept(SizedStyle(0, 0, 0, 0, 0, 0));
    // size 10 of 0 to 100 over 200 points: 2 points per value, thumb 20 points wide.
    int64_t before = NowTicks();
    EXPECT_FLOAT_EQ(9, Slider(kGUIMouseDown, 150, 0, 10));
    int64_t after = NowTicks();
    EXPECT_EQ(1, GUI_Statics()->scrollTrackSide);
    EXPECT_GE(RepeatTicks(), before + 250 * kTicksPerMs);
    EXPECT_LE(RepeatTicks(), after + 250 * kTicksPerMs);
    EXPECT_FALSE(StateOfHot()->dragging);
    EXPECT_EQ(1, GetGUIStateForDisplay(0)->m_Changed);
    EXPECT_FLOAT_EQ(9, Slider(kGUIRepaint, 150, 9, 10)) << "not before the first delay";
    SetRepeatTicks(NowTicks() - kTicksPerMs);
    before = NowTicks();
    EXPECT_FLOAT_EQ(18, Slider(kGUIRepaint, 150, 9, 10));
    after = NowTicks();
    EXPECT_GE(RepeatTicks(), before + 30 * kTicksPerMs);
    EXPECT_LE(RepeatTicks(), after + 30 * kTicksPerMs);
    SetRepeatTicks(NowTicks() - kTicksPerMs);
    EXPECT_FLOAT_EQ(18, Slider(kGUIRepaint, 10, 18, 10)) << "the mouse went to the other side of the thumb";
    // The mouse reached the thumb: paging ends.
    EXPECT_FLOAT_EQ(18, Slider(kGUIRepaint, 40, 18, 10));
    EXPECT_EQ(0, GetHotControl());
    // Left of the thumb, and a reversed range, page the other way; the result is clamped.
    SetHotControl(0);
    EXPECT_FLOAT_EQ(41, Slider(kGUIMouseDown, 50, 50, 10));
    SetHotControl(0);
    EXPECT_FLOAT_EQ(0, Slider(kGUIMouseDown, 0, 5, 10));
    SetHotControl(0);
    EXPECT_FLOAT_EQ(59, Slider(kGUIMouseDown, 50, 50, 10, 100, 0));
}

// A press beside a scrollbar's thumb pages and ends the drag state an earlier press on the thumb
// left: a drag that follows changes nothing and leaves the event unused.
TEST_F(IMGUIControlScript, ADragAfterAPagingPressDoesNothing)
{
    m_Thumb = Kept(SizedStyle(0, 0, 0, 0, 0, 0));
    // size 10 of 0 to 100 over 200 points: the thumb at value 0 covers 0 to 20.
    EXPECT_EQ(0, Slider(kGUIMouseDown, 10, 0, 10));
    ASSERT_TRUE(StateOfHot()->dragging);
    Slider(kGUIMouseUp, 10, 0, 10);
    EXPECT_FLOAT_EQ(9, Slider(kGUIMouseDown, 150, 0, 10));
    EXPECT_FALSE(StateOfHot()->dragging);
    EXPECT_FLOAT_EQ(9, Slider(kGUIMouseDrag, 170, 9, 10));
    EXPECT_NE(kGUIUsed, CurrentRecord().type);
    EXPECT_FLOAT_EQ(9, Slider(kGUIMouseDrag, 40, 9, 10)) << "nor back over the thumb";
}

// An empty slider ignores the press; a value outside the range passes through unchanged when
// nothing happens, and every computed value is within [min, max - size].
TEST_F(IMGUIControlScript, EmptySlidersAndValuesOutsideTheRange)
{
    EXPECT_EQ(5, Slider(kGUIMouseDown, 100, 5, 0, 5, 5));
    EXPECT_EQ(0, GetHotControl());
    EXPECT_EQ(kGUIMouseDown, CurrentRecord().type);
    EXPECT_EQ(250, Slider(kGUILayout, 100, 250, 10));
    EXPECT_EQ(-3, Slider(kGUIMouseDown, 300, -3, 10)) << "outside the slider";
    m_Thumb = Kept(SizedStyle(0, 0, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(90, Slider(kGUIMouseDown, 199, 88, 10));
}

// Styles: a null style leaves the value; a null style given to a label raises before the native.
TEST_F(IMGUIControlScript, NullStyles)
{
    EXPECT_EQ(12, Pass(kGUIMouseDown, 10, 10, [&] { return GUI_SliderControl(Rect{0, 0, 200, 20}, 12, 0, 0, 100, nullptr, m_Thumb, true, 0); }));
    EXPECT_EQ(0, GetHotControl());
    kavrin::Method* label = kavrin_class_get_method_from_name(ZolvaEngine_GUI, "TextLabel", 3);
    ASSERT_NE(nullptr, label);
    GetGUIStateForDisplay(0)->m_OnGUIDepth = 1;
    Rect position{0, 0, 10, 10};
    ZolvaEngine::GUIContent* content = GUIContent_none();
    void* params[] = {&position, content, nullptr};
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(label, nullptr, params, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("System.NullReferenceException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
}

// A held scroller arrow steps at the press, again 250 ms later, then every 30 ms; the release
// over the scroller ends the repeat, so the next press steps at once.
TEST_F(IMGUIControlScript, HeldScrollerArrowRepeats)
{
    ScriptStyle* button = SizedStyle(0, 0, 0, 0, 15, 0);
    auto bar = [&](int32_t type, float x, float value) {
        return Pass(type, x, 10, [&] {
            return GUI_ScrollBarControl(Rect{0, 0, 200, 20}, value, 10, 0, 100, m_Track, m_Thumb, button, button, true);
        });
    };
    EXPECT_FLOAT_EQ(20, bar(kGUIMouseDown, 195, 20)) << "the press makes the arrow hot";
    const int64_t before = NowTicks();
    EXPECT_FLOAT_EQ(30, bar(kGUIRepaint, 195, 20));
    EXPECT_GE(RepeatTicks(), before + 250 * kTicksPerMs);
    EXPECT_FLOAT_EQ(30, bar(kGUIRepaint, 195, 30)) << "before 250 ms";
    SetRepeatTicks(NowTicks() - kTicksPerMs);
    const int64_t second = NowTicks();
    EXPECT_FLOAT_EQ(40, bar(kGUIRepaint, 195, 30));
    EXPECT_GE(RepeatTicks(), second + 30 * kTicksPerMs);
    EXPECT_LT(RepeatTicks(), second + 250 * kTicksPerMs);
    EXPECT_FLOAT_EQ(40, bar(kGUIMouseUp, 150, 40)) << "released away from the arrow";
    EXPECT_EQ(0, GUI_Statics()->s_RepeatingScrollerID);
    EXPECT_FLOAT_EQ(40, bar(kGUIMouseDown, 5, 40));
    EXPECT_FLOAT_EQ(30, bar(kGUIRepaint, 5, 40)) << "a new press steps at once, towards the left";
    // The result is clamped to the range.
    EXPECT_FLOAT_EQ(0, bar(kGUIRepaint, 5, -50));
}

// A button pressed inside and released outside is not clicked; released inside it is.
TEST_F(IMGUIControlScript, PushButtonNeedsTheReleaseInside)
{
    ScriptStyle* style = GUIStyle_New();
    const Rect position{10, 10, 50, 20};
    struct Case { float releaseX; bool clicked; };
    for (const Case& c : {Case{30, true}, Case{100, false}})
    {
        SCOPED_TRACE(c.releaseX);
        EXPECT_FALSE(Pass(kGUIMouseDown, 30, 20, [&] { return GUI_PushButton(position, GUIContent_none(), style); }));
        EXPECT_EQ(c.clicked, Pass(kGUIMouseUp, c.releaseX, 20, [&] { return GUI_PushButton(position, GUIContent_none(), style); }));
        EXPECT_EQ(0, GetHotControl());
    }
}

// The none content with the none style draws nothing and leaves the mouse unused; any other pair
// marks the mouse used when it is over the group. Either way the clip is pushed and popped.
TEST_F(IMGUIControlScript, ClipGroupMarksTheMouseUnlessEmpty)
{
    struct Case { bool noneContent; bool noneStyle; float x; int32_t used; };
    for (const Case& c : {Case{true, true, 20, 0}, Case{false, true, 20, 1}, Case{true, false, 20, 1}, Case{true, false, 200, 0}})
    {
        SCOPED_TRACE(std::to_string(c.noneContent) + std::to_string(c.noneStyle) + " " + std::to_string(c.x));
        GUIState& gui = *GetGUIStateForDisplay(0);
        gui.m_CanvasGUIState.m_IsMouseUsed = 0;
        ZolvaEngine::GUIContent* content = c.noneContent ? GUIContent_none() : GUIContent_New(ScriptText("g"));
        ScriptStyle* style = c.noneStyle ? GUIStyle_get_noneStyle() : GUIStyle_New();
        const size_t depth = Pass(kGUIMouseDown, c.x, 20, [&] {
            GUI_BeginClipGroup(Rect{10, 10, 100, 100}, content, style, Vector2{0, 0});
            const size_t inside = gui.m_CanvasGUIState.m_ClipState.GetDepth();
            GUI_EndClipGroup();
            return inside - gui.m_CanvasGUIState.m_ClipState.GetDepth();
        });
        EXPECT_EQ(1u, depth);
        EXPECT_EQ(c.used, gui.m_CanvasGUIState.m_IsMouseUsed);
    }
}

// Setting a skin makes it the style lookup's current skin; a destroyed or missing one is replaced
// by the default skin (none in this program: the error, and no skin).
TEST_F(IMGUIControlScript, CurrentSkinFallsBackToTheDefault)
{
    GUISkin* skin = GUISkin_New();
    GUI_set_currentSkin(skin);
    EXPECT_EQ(skin, GUI_get_currentSkin());
    EXPECT_EQ(skin, GUISkin_get_current());
    LogCapture log;
    GUI_set_currentSkin(nullptr);
    EXPECT_EQ(nullptr, GUI_get_currentSkin());
    EXPECT_EQ(nullptr, GUISkin_get_current());
    EXPECT_TRUE(log.Contains(kLogTypeError, "Failed to find default skin in editor resources!"));
}

// The scrollbars find their thumb and button styles in the current skin by the bar's name and the
// skin's suffixes: a skin's own bars find all three; another name warns for each missing part.
TEST_F(IMGUIControlScript, BarsFindTheirPartStylesByName)
{
    GUISkin* skin = GUISkin_New();
    GUISkin_BuildStyleMap(skin);
    GUI_set_currentSkin(skin);
    LogCapture log;
    Pass(kGUILayout, 0, 0, [&] { return GUI_HorizontalBar(Rect{0, 0, 100, 20}, 0, 10, 0, 100, skin->horizontalScrollbarStyle); });
    Pass(kGUILayout, 0, 0, [&] { return GUI_VerticalBar(Rect{0, 0, 20, 100}, 0, 10, 0, 100, skin->verticalScrollbarStyle); });
    EXPECT_EQ(0u, log.Count());
    Pass(kGUILayout, 0, 0, [&] { return GUI_VerticalBar(Rect{0, 0, 20, 100}, 0, 10, 0, 100, NamedStyle("bar")); });
    EXPECT_EQ(3u, log.Count(kLogTypeWarning));
    for (const char* part : {"barthumb", "barupbutton", "bardownbutton"})
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).Message(std::string("Unable to find style '") + part +
                                                                               "' in skin '' during event type 8")))
            << part;
    GUI_set_currentSkin(skin);
}

// A window's function runs with the window's skin current and gets its id; the skin before is
// current again afterwards, also when the function raises.
TEST_F(IMGUIControlScript, WindowFunctionsRunWithTheWindowsSkin)
{
    // The window call reads the current event, as it does inside an OnGUI pass.
    Event_Internal_MakeMasterEventCurrent(0);
    CurrentRecord().type = kGUIRepaint;
    GUISkin* frameSkin = GUISkin_New();
    GUISkin* windowSkin = GUISkin_New();
    GUI_set_currentSkin(frameSkin);
    auto* function = reinterpret_cast<GUIWindowFunction*>(
        kavrin_delegate_new(ZolvaEngine_GUI_WindowFunction, nullptr, kavrin_class_get_method_from_name(IMGUIScriptClassTests_Hooks, "Window", 1)));
    kavrin::Method* call = kavrin_class_get_method_from_name(ZolvaEngine_GUI, "CallWindowDelegate", 8);
    ASSERT_NE(nullptr, call);
    for (int32_t id : {4, 13})
    {
        SCOPED_TRACE(id);
        g_WindowRuns.clear();
        int32_t owner = 0;
        bool forceRect = false;
        float width = 10, height = 10;
        void* params[] = {function, &id, &owner, windowSkin, &forceRect, &width, &height, GUIStyle_get_noneStyle()};
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(call, nullptr, params, &exception);
        EXPECT_EQ(id == 13, exception != nullptr);
        ASSERT_EQ(1u, g_WindowRuns.size());
        EXPECT_EQ(id, g_WindowRuns[0].first);
        EXPECT_EQ(windowSkin, g_WindowRuns[0].second);
        EXPECT_EQ(frameSkin, GUI_get_currentSkin());
        EXPECT_EQ(frameSkin, GUISkin_get_current());
    }
}

// The arrows sit at the bar's ends, sized by the button styles' fixed width (horizontal) or height
// (vertical); the second arrow steps towards the second value, so a reversed range steps down.
TEST_F(IMGUIControlScript, ScrollerArrowsStepTowardsTheirEnd)
{
    ScriptStyle* button = SizedStyle(0, 0, 0, 0, 15, 15);
    struct Case { bool horizontal; float start, end, x, y, expected; };
    for (const Case& c : {Case{true, 0, 100, 195, 10, 60}, Case{true, 0, 100, 5, 10, 40}, Case{true, 0, 100, 184, 10, 50},
                          Case{false, 0, 100, 10, 195, 60}, Case{false, 0, 100, 10, 5, 40}, Case{false, 0, 100, 10, 15, 50},
                          Case{true, 100, 0, 195, 10, 40}, Case{true, 100, 0, 5, 10, 60}})
    {
        SCOPED_TRACE(std::to_string(c.horizontal) + " " + std::to_string(c.start) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        GUI_Statics()->s_RepeatingScrollerID = 0;
        SetHotControl(0);
        const Rect position = c.horizontal ? Rect{0, 0, 200, 20} : Rect{0, 0, 20, 200};
        auto bar = [&](int32_t type) {
            return Pass(type, c.x, c.y, [&] {
                return GUI_ScrollBarControl(position, 50, 10, c.start, c.end, m_Track, m_Thumb, button, button, c.horizontal);
            });
        };
        bar(kGUIMouseDown);
        EXPECT_FLOAT_EQ(c.expected, bar(kGUIRepaint));
    }
}

// A skin whose scrollbars are 15 points thick, with these margins (x bar's top, y bar's left).
GUISkin* ScrollRegionSkin(int32_t marginTopX, int32_t marginLeftY)
{
    GUISkin* skin = GUISkin_New();
    GUISkin_BuildStyleMap(skin);
    NativeOf(skin->horizontalScrollbarStyle).fixedHeight = 15;
    NativeOf(skin->horizontalScrollbarStyle).margin = {0, 0, marginTopX, 0};
    NativeOf(skin->verticalScrollbarStyle).fixedWidth = 15;
    NativeOf(skin->verticalScrollbarStyle).margin = {marginLeftY, 0, 0, 0};
    GUI_set_currentSkin(skin);
    return skin;
}

// Which bars a 200 x 200 frame needs for its content, and the clip and shown part that leaves:
// the frame loses a bar's thickness and margin, the shown part loses the thickness but gains the
// margin. A vertical bar can make a horizontal one needed.
TEST_F(IMGUIControlScript, ScrollRegionMakesRoomForTheBarsItNeeds)
{
    struct Case { float contentWidth, contentHeight; int32_t marginTopX, marginLeftY; bool needX, needY; };
    for (const Case& c : {Case{300, 300, 0, 0, true, true}, Case{150, 300, 0, 0, false, true}, Case{190, 300, 0, 0, true, true},
                          Case{200, 200, 0, 0, false, false}, Case{201, 200, 0, 0, true, true}, Case{200, 201, 0, 0, true, true},
                          Case{185, 201, 0, 0, false, true}, Case{186, 201, 0, 0, true, true}, Case{300, 300, 2, 3, true, true},
                          Case{300, 100, 2, 3, true, false}})
    {
        SCOPED_TRACE(std::to_string(c.contentWidth) + "x" + std::to_string(c.contentHeight) + " " + std::to_string(c.marginTopX));
        GUISkin* skin = ScrollRegionSkin(c.marginTopX, c.marginLeftY);
        const Rect position{10, 20, 200, 200};
        GUIState& gui = *GetGUIStateForDisplay(0);
        ScrollViewState* state = nullptr;
        const ClipStackEntry clip = Pass(kGUIMouseDown, -100, -100, [&] {
            GUI_BeginScrollRegion(position, Vector2{0, 0}, Rect{0, 0, c.contentWidth, c.contentHeight}, false, false,
                                  skin->horizontalScrollbarStyle, skin->verticalScrollbarStyle, GUIStyle_get_noneStyle());
            const ClipStackEntry top = gui.m_CanvasGUIState.m_ClipState.GetTopmost();
            state = reinterpret_cast<ScrollViewState*>(kavrin::stack_detail::Peek(
                reinterpret_cast<kavrin::Stack<kavrin::Object*>*>(GUI_Statics()->s_ScrollRegionStates)));
            GUI_EndScrollRegion(false);
            return top;
        });
        const float frameWidth = 200 - (c.needY ? 15.0f + c.marginLeftY : 0.0f);
        const float frameHeight = 200 - (c.needX ? 15.0f + c.marginTopX : 0.0f);
        EXPECT_EQ(10, clip.pushedRect.x);
        EXPECT_EQ(20, clip.pushedRect.y);
        EXPECT_EQ(frameWidth, clip.pushedRect.width);
        EXPECT_EQ(frameHeight, clip.pushedRect.height);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(200 - (c.needY ? 15.0f - c.marginLeftY : 0.0f), state->shownRect.m_Width);
        EXPECT_EQ(200 - (c.needX ? 15.0f - c.marginTopX : 0.0f), state->shownRect.m_Height);
        EXPECT_EQ(10, state->frameRect.m_XMin);
        EXPECT_EQ(c.contentWidth, state->contentRect.m_Width);
    }
}

// Without a bar along an axis the offset is clamped to what the content leaves when there is no
// bar style, and reset to 0 when a bar style exists but no bar is needed. The clip's offset is the
// negated offset rounded halves to even.
TEST_F(IMGUIControlScript, ScrollRegionOffsetsWithoutBars)
{
    struct Case { bool barStyles; float contentWidth, contentHeight, x, y, expectedX, expectedY; };
    for (const Case& c : {Case{false, 300, 250, 150, 60, 100, 50}, Case{false, 300, 250, 100, 50, 100, 50}, Case{false, 300, 250, -5, 0, 0, 0},
                          Case{false, 150, 150, 30, 40, 0, 0}, Case{true, 150, 150, 30, 40, 0, 0}, Case{false, 300, 300, 10.5f, 11.5f, 10.5f, 11.5f}})
    {
        SCOPED_TRACE(std::to_string(c.barStyles) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        GUISkin* skin = ScrollRegionSkin(0, 0);
        ScriptStyle* styleX = c.barStyles ? skin->horizontalScrollbarStyle : GUIStyle_get_noneStyle();
        ScriptStyle* styleY = c.barStyles ? skin->verticalScrollbarStyle : GUIStyle_get_noneStyle();
        GUIState& gui = *GetGUIStateForDisplay(0);
        ClipStackEntry clip{};
        const Vector2 offset = Pass(kGUIMouseDown, -100, -100, [&] {
            const Vector2 result = GUI_BeginScrollRegion(Rect{0, 0, 200, 200}, Vector2{c.x, c.y}, Rect{0, 0, c.contentWidth, c.contentHeight},
                                                         false, false, styleX, styleY, GUIStyle_get_noneStyle());
            clip = gui.m_CanvasGUIState.m_ClipState.GetTopmost();
            GUI_EndScrollRegion(false);
            return result;
        });
        EXPECT_EQ(c.expectedX, offset.x);
        EXPECT_EQ(c.expectedY, offset.y);
        EXPECT_EQ(GUILayoutRoundToEven(-c.expectedX), clip.clipScroll.x);
        EXPECT_EQ(GUILayoutRoundToEven(-c.expectedY), clip.clipScroll.y);
    }
}

// The wheel over the frame scrolls 20 points a notch, clamped to the content, and the next begin
// of that scroll region answers the new offset instead of the caller's; outside the frame, or when
// the end does not handle the wheel, nothing changes.
TEST_F(IMGUIControlScript, ScrollRegionWheelScrollsAndTheNextBeginAnswersIt)
{
    struct Case { float mouseX, mouseY, deltaY; bool handle; float expectedY; bool used; };
    for (const Case& c : {Case{50, 50, 3, true, 60, true}, Case{50, 50, 20, true, 200, true}, Case{50, 50, -3, true, 0, true},
                          Case{300, 50, 3, true, 0, false}, Case{209, 50, 3, true, 60, true}, Case{210, 50, 3, true, 0, false},
                          Case{50, 50, 3, false, 0, false}})
    {
        SCOPED_TRACE(std::to_string(c.mouseX) + " " + std::to_string(c.deltaY) + " " + std::to_string(c.handle));
        const Rect frame{10, 10, 200, 200};
        const Rect content{0, 0, 200, 400};
        bool used = false;
        Pass(kGUIScrollWheel, c.mouseX, c.mouseY, [&] {
            CurrentRecord().delta[0] = 0;
            CurrentRecord().delta[1] = c.deltaY;
            GUI_BeginScrollRegion(frame, Vector2{0, 0}, content, false, false, GUIStyle_get_noneStyle(), GUIStyle_get_noneStyle(),
                                  GUIStyle_get_noneStyle());
            GUI_EndScrollRegion(c.handle);
            used = CurrentRecord().type == kGUIUsed;
            return 0;
        });
        EXPECT_EQ(c.used, used);
        const Vector2 next = Pass(kGUIMouseDown, -100, -100, [&] {
            const Vector2 result = GUI_BeginScrollRegion(frame, Vector2{0, 0}, content, false, false, GUIStyle_get_noneStyle(),
                                                         GUIStyle_get_noneStyle(), GUIStyle_get_noneStyle());
            GUI_EndScrollRegion(false);
            return result;
        });
        EXPECT_EQ(c.expectedY, next.y);
        EXPECT_EQ(0, next.x);
    }
}

// The layout event takes the six ids the bars take in the other events, so the ids after a scroll
// region are the same in every event, whether the bars are drawn or not.
TEST_F(IMGUIControlScript, ScrollRegionKeepsTheControlIdsAlignedAcrossEvents)
{
    struct Case { bool barStyles; float contentSize; };
    for (const Case& c : {Case{true, 300}, Case{true, 100}, Case{false, 300}})
    {
        SCOPED_TRACE(std::to_string(c.barStyles) + " " + std::to_string(c.contentSize));
        GUISkin* skin = ScrollRegionSkin(0, 0);
        ScriptStyle* styleX = c.barStyles ? skin->horizontalScrollbarStyle : GUIStyle_get_noneStyle();
        ScriptStyle* styleY = c.barStyles ? skin->verticalScrollbarStyle : GUIStyle_get_noneStyle();
        auto nextId = [&](int32_t type) {
            return Pass(type, -100, -100, [&] {
                const int32_t before = GUIUtility_GetControlID(12345, FocusType::Passive);
                GUI_BeginScrollRegion(Rect{0, 0, 200, 200}, Vector2{0, 0}, Rect{0, 0, c.contentSize, c.contentSize}, false, false, styleX, styleY,
                                      GUIStyle_get_noneStyle());
                GUI_EndScrollRegion(false);
                return GUIUtility_GetControlID(12345, FocusType::Passive) - before;
            });
        };
        const int32_t layout = nextId(kGUILayout);
        EXPECT_EQ(layout, nextId(kGUIMouseDown));
        EXPECT_EQ(layout, nextId(kGUIRepaint));
    }
}

// An end without a begin fails on the empty stack and leaves the clip stack alone.
TEST_F(IMGUIControlScript, ScrollRegionEndWithoutBeginRaises)
{
    kavrin::Method* end = kavrin_class_get_method_from_name(ZolvaEngine_GUI, "EndScrollRegion", 1);
    ASSERT_NE(nullptr, end);
    GUIState& gui = *GetGUIStateForDisplay(0);
    const size_t popped = Pass(kGUIMouseDown, 0, 0, [&] {
        const size_t before = gui.m_CanvasGUIState.m_ClipState.GetDepth();
        bool handle = true;
        void* params[] = {&handle};
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(end, nullptr, params, &exception);
        EXPECT_NE(nullptr, exception);
        return before - gui.m_CanvasGUIState.m_ClipState.GetDepth();
    });
    EXPECT_EQ(0u, popped);
}
}

namespace IMGUIEventScriptTests
{
// The mask the native GUI reads for a class's OnGUI: the first attribute of exactly the
// GUITargetAttribute class on the instance method (its own, a non-private one of a base, or the
// declaration an override overrides), -1 without one. Display indices run from 0 to 7.
TEST_F(IMGUIEventScript, GUITargetMaskFromTheOnGUIAttribute)
{
    struct Case
    {
        kavrin::Class* klass;
        const char* method;
        int32_t mask;
        const char* what;
    };
    const Case cases[] = {
        {IMGUIScriptClassTests_TargetTwo, "OnGUI", 0x6, "displays 1 and 2"},
        {IMGUIScriptClassTests_TargetNone, "OnGUI", -1, "no attribute"},
        {IMGUIScriptClassTests_TargetAll, "OnGUI", 0xFF, "no arguments: all eight displays"},
        {IMGUIScriptClassTests_TargetSeven, "OnGUI", 0x80, "the last display"},
        {IMGUIScriptClassTests_TargetMany, "OnGUI", 0xA9, "four displays through the list form"},
        {IMGUIScriptClassTests_TargetStatic, "OnGUI", -1, "a static method is not looked at"},
        {IMGUIScriptClassTests_TargetTwo, "Update", -1, "no method of that name"},
        {IMGUIScriptClassTests_TargetTwo, "onGUI", -1, "names are matched with case"},
        {IMGUIScriptClassTests_TargetOverride, "OnGUI", 0x8, "an override inherits the base declaration's"},
        {IMGUIScriptClassTests_TargetNewSlot, "OnGUI", -1, "a new slot does not"},
        {IMGUIScriptClassTests_TargetBehindPrivate, "OnGUI", -1, "a base's private method is not found"},
        {IMGUIScriptClassTests_TargetBehindPublic, "OnGUI", 0x10, "a base's public method is"},
        {IMGUIScriptClassTests_TargetWideFirst, "OnGUI", 0x20, "a derived attribute class is passed over"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.mask, GUITargetAttribute_GetGUITargetAttrValue(TypeOf(c.klass), kavrin_string_new(c.method))) << c.what;
        EXPECT_EQ(0u, log.Count()) << c.what;
    }
    EXPECT_EQ(-1, GUITargetAttribute_GetGUITargetAttrValue(nullptr, kavrin_string_new("OnGUI")));
    EXPECT_EQ(-1, GUITargetAttribute_GetGUITargetAttrValue(TypeOf(IMGUIScriptClassTests_TargetTwo), nullptr));

    // One past the last display, and below the first: an error in the log and an argument error.
    struct Bad
    {
        kavrin::Class* klass;
        const char* error;
    };
    for (const Bad& bad : {Bad{IMGUIScriptClassTests_TargetEight,
                               "GUITarget on IMGUIScriptClassTests.TargetEight.OnGUI: the display index \"8\" is not a whole number from 0 to 7"},
                           Bad{IMGUIScriptClassTests_TargetNegative,
                               "GUITarget on IMGUIScriptClassTests.TargetNegative.OnGUI: the display index \"-1\" is not a whole number from 0 to 7"},
                           Bad{IMGUIScriptClassTests_TargetWord,
                               "GUITarget on IMGUIScriptClassTests.TargetWord.OnGUI: the display index \"one\" is not a whole number from 0 to 7"}})
    {
        LogCapture log;
        kavrin::Object* exception = nullptr;
        try
        {
            GUITargetAttribute_GetGUITargetAttrValue(TypeOf(bad.klass), kavrin_string_new("OnGUI"));
        }
        catch (const kavrin::ManagedException& raised)
        {
            exception = raised.exception();
        }
        ASSERT_NE(nullptr, exception) << bad.error;
        EXPECT_STREQ("System.ArgumentException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeError, bad.error)) << bad.error;
    }
}

// The exit signal is the GUI's own exception class, seen through any number of invocation
// wrappers; a wrapper with nothing inside, any other exception and null are not.
TEST_F(IMGUIEventScript, ExitSignalIsTheExitExceptionThroughInvocationWrappers)
{
    kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_GUIExitException, ".ctor", 0);
    ASSERT_NE(nullptr, ctor);
    kavrin::Object* exit = kavrin_object_new(ZolvaEngine_GUIExitException);
    kavrin::Object* failed = nullptr;
    kavrin_runtime_invoke(ctor, exit, nullptr, &failed);
    ASSERT_EQ(nullptr, failed);
    EXPECT_TRUE(kavrin_class_has_parent(ZolvaEngine_GUIExitException, System_Exception));
    auto wrap = [](kavrin::Object* inner) {
        kavrin::Object* wrapper = kavrin_exception_from_class_msg(System_Reflection_TargetInvocationException, "wrapper");
        reinterpret_cast<kavrin::corlib::Exception*>(wrapper)->_innerException = reinterpret_cast<kavrin::corlib::Exception*>(inner);
        return wrapper;
    };
    kavrin::Object* other = kavrin_exception_from_class_msg(System_InvalidOperationException, "other");
    struct Case
    {
        kavrin::Object* exception;
        bool exitSignal;
        const char* what;
    };
    const Case cases[] = {
        {exit, true, "the exit exception"},
        {wrap(exit), true, "wrapped once"},
        {wrap(wrap(exit)), true, "wrapped twice"},
        {wrap(nullptr), false, "a wrapper with nothing inside"},
        {other, false, "another exception"},
        {wrap(wrap(other)), false, "another exception wrapped"},
        {nullptr, false, "null"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.exitSignal, GUIUtility_IsExitSignal(c.exception)) << c.what;
        EXPECT_EQ(c.exitSignal, GUIUtility_EndGUIFromException(c.exception)) << c.what;
    }
}

// The constructors as script code calls them: every display index bit-ored, 0 to 7 only.
TEST_F(IMGUIEventScript, GUITargetConstructorsTakeDisplaysZeroToSeven)
{
    auto* target = reinterpret_cast<GUITargetAttribute*>(kavrin_object_new(ZolvaEngine_GUITargetAttribute));
    GUITargetAttribute_ctor(target);
    EXPECT_EQ(0xFF, target->displayMask);
    GUITargetAttribute_ctorOne(target, 0);
    EXPECT_EQ(0x1, target->displayMask);
    GUITargetAttribute_ctorOne(target, 7);
    EXPECT_EQ(0x80, target->displayMask);
    GUITargetAttribute_ctorTwo(target, 3, 3);
    EXPECT_EQ(0x8, target->displayMask);
    auto* rest = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 2));
    rest->data()[0] = 6;
    rest->data()[1] = 2;
    GUITargetAttribute_ctorMany(target, 0, 1, rest);
    EXPECT_EQ(0x47, target->displayMask);
    GUITargetAttribute_ctorMany(target, 4, 5, nullptr);
    EXPECT_EQ(0x30, target->displayMask);
    auto raises = [](const std::function<void()>& make) {
        try
        {
            make();
        }
        catch (const kavrin::ManagedException& raised)
        {
            return std::string(kavrin_class_get_full_name(kavrin_object_get_class(raised.exception())));
        }
        return std::string("nothing");
    };
    EXPECT_EQ("System.ArgumentException", raises([&] { GUITargetAttribute_ctorOne(target, 8); }));
    EXPECT_EQ("System.ArgumentException", raises([&] { GUITargetAttribute_ctorOne(target, -1); }));
    EXPECT_EQ("System.ArgumentException", raises([&] { GUITargetAttribute_ctorTwo(target, 1, 8); }));
    rest->data()[1] = 8;
    EXPECT_EQ("System.ArgumentException", raises([&] { GUITargetAttribute_ctorMany(target, 0, 1, rest); }));
    EXPECT_EQ(0x30, target->displayMask) << "a refused construction leaves the mask";
}

// A new record: zero, false and null everywhere but its style (the none style), its content (a
// new empty one of its own) and its remembered column (-1).
TEST_F(IMGUIEventScript, NewTextEditorRecord)
{
    kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_TextEditor, ".ctor", 0);
    ASSERT_NE(nullptr, ctor);
    std::vector<TextEditor*> editors;
    for (int i = 0; i < 2; ++i)
    {
        auto* editor = reinterpret_cast<TextEditor*>(kavrin_object_new(ZolvaEngine_TextEditor));
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(ctor, editor, nullptr, &exception);
        ASSERT_EQ(nullptr, exception);
        editors.push_back(editor);
    }
    editors.push_back(TextEditor_New());
    for (TextEditor* editor : editors)
    {
        EXPECT_EQ(GUIStyle_get_noneStyle(), editor->style);
        ASSERT_NE(nullptr, editor->content);
        EXPECT_NE(GUIContent_none(), editor->content);
        EXPECT_EQ("", Text(editor->content->m_Text));
        EXPECT_EQ("", Text(editor->content->m_Tooltip));
        EXPECT_EQ(nullptr, editor->content->m_Image);
        EXPECT_EQ(-1, editor->rememberedColumn);
        EXPECT_EQ(0, editor->controlID);
        EXPECT_EQ(0, editor->cursorIndex);
        EXPECT_EQ(0, editor->selectIndex);
        EXPECT_EQ(0, editor->doubleClickIndex);
        EXPECT_FALSE(editor->multiline || editor->hasHorizontalCursorPos || editor->isPasswordField || editor->revealCursor);
        for (const Vector2& v : {editor->scrollOffset, editor->graphicalCursorPos, editor->graphicalSelectCursorPos})
        {
            EXPECT_EQ(0.0f, v.x);
            EXPECT_EQ(0.0f, v.y);
        }
    }
    EXPECT_NE(editors[0]->content, editors[1]->content) << "each record its own content";
    // The fields in declaration order: the remembered column is the last int field.
    kavrin::Field* last = nullptr;
    void* iterator = nullptr;
    while (kavrin::Field* field = kavrin_class_get_fields(ZolvaEngine_TextEditor, &iterator))
        if (kavrin_type_get_type(kavrin_field_get_type(field)) == 0x08)
            last = field;
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("rememberedColumn", kavrin_field_get_name(last));
}
}

using namespace IMGUIEventScriptTests;

KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_StateA, StateA, kStateAssembly, "public class IMGUIScriptClassTests.StateA")
    KAVRIN_FIELD(made, "public")
    KAVRIN_METHOD(StateA_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_StateB, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.StateB")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_Hooks, kavrin::Object, kStateAssembly, "public static class IMGUIScriptClassTests.Hooks")
    KAVRIN_METHOD(Hooks_Capture, "public static Capture()")
    KAVRIN_METHOD(Hooks_ProcessEvent, "public static ProcessEvent(instanceID, ptr)")
    KAVRIN_METHOD(Hooks_EndContainer, "public static EndContainer(exception)")
    KAVRIN_METHOD(Hooks_Window, "public static Window(id)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetTwo, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetTwo")
    KAVRIN_METHOD(TargetOnGUI<1>, "[ZolvaEngine.GUITarget(1, 2)] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetNone, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetNone")
    KAVRIN_METHOD(TargetOnGUI<2>, "private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetAll, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetAll")
    KAVRIN_METHOD(TargetOnGUI<3>, "[ZolvaEngine.GUITarget] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetSeven, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetSeven")
    KAVRIN_METHOD(TargetOnGUI<4>, "[ZolvaEngine.GUITargetAttribute(7)] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetEight, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetEight")
    KAVRIN_METHOD(TargetOnGUI<5>, "[ZolvaEngine.GUITarget(8)] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetNegative, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetNegative")
    KAVRIN_METHOD(TargetOnGUI<6>, "[ZolvaEngine.GUITarget(0, -1)] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetMany, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetMany")
    KAVRIN_METHOD(TargetOnGUI<7>, "[ZolvaEngine.GUITarget(0, 3, 5, 7)] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetWord, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetWord")
    KAVRIN_METHOD(TargetOnGUI<8>, "[ZolvaEngine.GUITarget(one)] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetStatic, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetStatic")
    KAVRIN_METHOD(TargetStaticOnGUI, "[ZolvaEngine.GUITarget(1)] private static OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetBase, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetBase")
    KAVRIN_METHOD(TargetOnGUI<9>, "[ZolvaEngine.GUITarget(3)] protected virtual OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetOverride, kavrin::Object, kStateAssembly,
                   "public class IMGUIScriptClassTests.TargetOverride : IMGUIScriptClassTests.TargetBase")
    KAVRIN_METHOD(TargetOnGUI<10>, "protected override OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetNewSlot, kavrin::Object, kStateAssembly,
                   "public class IMGUIScriptClassTests.TargetNewSlot : IMGUIScriptClassTests.TargetBase")
    KAVRIN_METHOD(TargetOnGUI<11>, "protected new virtual OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetPrivateBase, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetPrivateBase")
    KAVRIN_METHOD(TargetOnGUI<12>, "[ZolvaEngine.GUITarget(2)] private OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetBehindPrivate, kavrin::Object, kStateAssembly,
                   "public class IMGUIScriptClassTests.TargetBehindPrivate : IMGUIScriptClassTests.TargetPrivateBase")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetPublicBase, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetPublicBase")
    KAVRIN_METHOD(TargetOnGUI<13>, "[ZolvaEngine.GUITarget(4)] public OnGUI()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetBehindPublic, kavrin::Object, kStateAssembly,
                   "public class IMGUIScriptClassTests.TargetBehindPublic : IMGUIScriptClassTests.TargetPublicBase")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_WideTargetAttribute, WideTarget, kStateAssembly,
                   "public sealed class IMGUIScriptClassTests.WideTargetAttribute : ZolvaEngine.GUITargetAttribute")
    KAVRIN_METHOD(WideTarget_ctor, "public .ctor(displayIndex)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(IMGUIScriptClassTests_TargetWideFirst, kavrin::Object, kStateAssembly, "public class IMGUIScriptClassTests.TargetWideFirst")
    KAVRIN_METHOD(TargetOnGUI<14>, "[IMGUIScriptClassTests.WideTarget(1)] [ZolvaEngine.GUITarget(5)] private OnGUI()")
KAVRIN_END_CLASS()
