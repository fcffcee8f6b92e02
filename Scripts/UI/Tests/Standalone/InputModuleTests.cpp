// The input modules over real game objects, in their own process: an event system with a
// standalone (or touch) module reading a scripted input source (FakeInput, a BaseInput subclass),
// a scripted raycaster that reports chosen objects under chosen screen rectangles, and recorder
// components that log every handler call. Frames are the event system's own update.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/UI/InputModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

// Runs the event system's standalone and touch input modules against scripted input and checks
// which handlers fire, in what order and with which pointer ids. A test builds a scene with
// MakeSystem, Make, Record and Hit, writes the next input into g_Input, then calls Frame or
// Touches, which run one event system update. During that update the module reads FakeInput, asks
// ScriptedRaycaster what lies under the pointer, and the recorder components append to g_Events
// and the logs beside it, which the test then compares. Nearly all state is in globals that SetUp
// resets, so SetUp must run before a scene is built and TearDown after it; the table tests call
// both by hand for a fresh scene per row.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static initialisation is left to the fixture, whose SetUpTestSuite calls RunStaticInitCreate
    // itself as its first step.
    options.runStaticInit = false;
    return options;
}

namespace InputTests
{
using namespace ZolvaEngine::EventSystems;
using ZolvaEngine::Rect;
using ZolvaEngine::Touch;
using ZolvaEngine::Vector2;
using ScriptGameObject = ZolvaEngine::GameObject;

// The same name goes into the class registrations below, the runtime start and the lookup in
// TestClass. A class registered under another name would not be found by TestClass.
const char kAssembly[] = "InputModuleTests.dll";

// ---- the scripted input source -------------------------------------------------------------------

struct FakeInputState
{
    std::vector<Touch> touches;
    int32_t reportedTouchCount = -1;   // >= 0: what touchCount says, whatever `touches` holds
    // The defaults describe a touch device without a mouse. A test that wants the standalone
    // module to read the mouse sets mousePresent, and most such tests turn touchSupported off as
    // well.
    bool touchSupported = true;
    bool mousePresent = false;
    Vector2 mousePosition{0.0f, 0.0f};
    Vector2 scroll{0.0f, 0.0f};
    // Indexed by button: 0 is left, 1 right and 2 middle. Frame does not clear these flags, so a
    // button left in down is pressed anew in the following frame until the test resets it.
    bool down[3] = {};
    bool up[3] = {};
    bool held[3] = {};
    // An axis that is not in the map reads as 0, so a test names just the axes it moves.
    std::map<std::string, float> axes;
    std::set<std::string> buttonsDown;
    // Counts the GetTouch calls, including those past the end of touches, so that a test can see
    // how many touches a module asked for.
    int32_t touchReads = 0;
};
FakeInputState g_Input;

// The clock, platform and cursor the modules read through the engine's bindings.
float g_Now = 0.0f;
// The focus test steps through 0 to 4: with 1, 2 and 3 a module without focus ignores its input,
// with 0 and 4 it carries on.
int32_t g_OperatingSystemFamily = 0;
// 0 is a free cursor; the locked cursor test sets 1.
int32_t g_CursorLock = 0;
float FakeUnscaledTime() { return g_Now; }

// The engine's input state as the plain BaseInput reads it.
struct NativeInputState
{
    int32_t touchCount = 0;
    int32_t imeMode = 0;
    Vector2 cursor{0.0f, 0.0f};
    // Axis and button names in the order they were asked for, so a test can check that the name
    // itself reached the engine side and not just that some answer came back.
    std::vector<std::string> names;
};
// SetUp does not touch this one. The forwarding test assigns a fresh value before it starts and
// puts touchCount back to 0 at its end.
NativeInputState g_Native;
// Declared ahead because the natives below need it before Text, which does the conversion, is
// defined.
std::string NativeText(kavrin::String* text);
int32_t NativeTouchCount() { return g_Native.touchCount; }
// Fills fields from the start to the end of the record, with an id derived from the index: index 2
// gives finger 102. A forwarder that passes a wrong index or copies part of the record shows up in
// the values.
void NativeGetTouch(int32_t index, Touch& touch)
{
    touch = Touch{};
    touch.m_FingerId = 100 + index;
    touch.m_Position = Vector2{7.0f, 8.0f};
    touch.m_Phase = 2;
    touch.m_AzimuthAngle = 0.5f;
}
// The engine side answers with three components while BaseInput hands out two, so a correct
// forwarder returns (1, 2) and drops the 3.
void NativeMousePosition(ZolvaEngine::Vector3& position) { position = ZolvaEngine::Vector3{1.0f, 2.0f, 3.0f}; }
void NativeScroll(Vector2& delta) { delta = Vector2{4.0f, 5.0f}; }
// The three button queries each say yes to a different button: down to 1, up to 2 and held to 0.
// Two bindings swapped with each other would therefore give a wrong answer.
bool NativeMouseDown(int32_t button) { return button == 1; }
bool NativeMouseUp(int32_t button) { return button == 2; }
bool NativeMouseHeld(int32_t button) { return button == 0; }
bool NativeMousePresent() { return true; }
bool NativeTouchSupported() { return false; }
// Logs the name before answering. One known name has a value that is neither 0 nor 1, so a
// forwarded result cannot be mistaken for a default.
float NativeAxisRaw(kavrin::String* name)
{
    g_Native.names.push_back(NativeText(name));
    return NativeText(name) == "Horizontal" ? 0.25f : 0.0f;
}
bool NativeButtonDown(kavrin::String* name)
{
    g_Native.names.push_back(NativeText(name));
    return NativeText(name) == "Submit";
}
kavrin::String* NativeComposition() { return kavrin_string_new("abc"); }
int32_t NativeGetImeMode() { return g_Native.imeMode; }
void NativeSetImeMode(int32_t mode) { g_Native.imeMode = mode; }
void NativeGetCursor(Vector2& value) { value = g_Native.cursor; }
// Writes into the vector it was given, as a native may: the caller's own value must not change.
void NativeSetCursor(Vector2& value)
{
    g_Native.cursor = value;
    value = Vector2{-1.0f, -1.0f};
}
int32_t FakeOperatingSystemFamily() { return g_OperatingSystemFamily; }
int32_t FakeCursorLock() { return g_CursorLock; }

// Copies a managed string into UTF-8. Null becomes the empty string; otherwise the buffer belongs
// to the caller, so it is copied by its explicit length and then released with kavrin_free.
std::string Text(kavrin::String* text)
{
    if (text == nullptr)
        return "";
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    std::string result(utf8, length);
    kavrin_free(utf8);
    return result;
}

std::string NativeText(kavrin::String* text) { return Text(text); }

// The button arrays have three entries, so the queries below test this first and rely on && to
// skip the array read for an index outside 0 to 2.
bool ButtonOk(int32_t button) { return button >= 0 && button < 3; }

struct FakeInput
{
    // Must stay the first member: instances are handed around as BaseInput through &m_Fake->base
    // and cast back to FakeInput. The fake adds no fields of its own, since its state is in
    // g_Input.
    BaseInput base;
};

int32_t FakeInput_touchCount(FakeInput*)
{
    // A reported count of 0 or more wins over the real list. With the default of -1 the size of
    // touches is used, so most tests need not set it.
    return g_Input.reportedTouchCount >= 0 ? g_Input.reportedTouchCount : static_cast<int32_t>(g_Input.touches.size());
}
Touch FakeInput_GetTouch(FakeInput*, int32_t index)
{
    // Counted before the range check, so a read past the end of the list counts too. The test of
    // the touch limit depends on that, as its list is empty.
    ++g_Input.touchReads;
    if (index < 0 || index >= static_cast<int32_t>(g_Input.touches.size()))
    {
        Touch none{};
        none.m_FingerId = 1000 + index;   // an id per index: an unbounded count makes new fingers
        // Far outside the rectangles the tests use, so an invented finger hits nothing.
        none.m_Position = Vector2{-5000.0f, -5000.0f};
        return none;
    }
    return g_Input.touches[static_cast<size_t>(index)];
}
bool FakeInput_touchSupported(FakeInput*) { return g_Input.touchSupported; }
bool FakeInput_mousePresent(FakeInput*) { return g_Input.mousePresent; }
Vector2 FakeInput_mousePosition(FakeInput*) { return g_Input.mousePosition; }
Vector2 FakeInput_scroll(FakeInput*) { return g_Input.scroll; }
bool FakeInput_down(FakeInput*, int32_t button) { return ButtonOk(button) && g_Input.down[button]; }
bool FakeInput_up(FakeInput*, int32_t button) { return ButtonOk(button) && g_Input.up[button]; }
bool FakeInput_held(FakeInput*, int32_t button) { return ButtonOk(button) && g_Input.held[button]; }
float FakeInput_axis(FakeInput*, kavrin::String* name)
{
    // Uses find and not the index operator, which would add an entry for each name that was asked
    // for.
    auto found = g_Input.axes.find(Text(name));
    return found == g_Input.axes.end() ? 0.0f : found->second;
}
bool FakeInput_buttonDown(FakeInput*, kavrin::String* name) { return g_Input.buttonsDown.count(Text(name)) != 0; }

// ---- the scripted raycaster --------------------------------------------------------------------------

struct ScriptedHit
{
    // The entry holds a bare pointer to the script object. Tests that destroy a hit object clear
    // g_Hits before the next frame, so that the raycaster does not report it again.
    ScriptGameObject* gameObject;
    Rect rect;
    float distance;
    int32_t depth;
};
// Shared by every scripted raycaster and scanned in the order the tests added the entries.
std::vector<ScriptedHit> g_Hits;

struct ScriptedRaycaster
{
    BaseRaycaster base;
};

// Turns the rectangles into raycast results for one pointer. It appends to the list it was given
// and does no sorting, so overlapping entries are all reported with their own distance and depth.
void ScriptedRaycaster_Raycast(ScriptedRaycaster* self, PointerEventData* eventData, RaycastResultList* results)
{
    const Vector2 p = eventData->m_Position;
    for (const ScriptedHit& hit : g_Hits)
    {
        // Inclusive at the minimum edges only; a NaN position is inside nothing.
        if (!(p.x >= hit.rect.m_XMin && p.x < hit.rect.m_XMin + hit.rect.m_Width && p.y >= hit.rect.m_YMin &&
              p.y < hit.rect.m_YMin + hit.rect.m_Height))
            continue;
        RaycastResult result{};
        result.m_GameObject = hit.gameObject;
        result.module = &self->base;
        result.distance = hit.distance;
        // The count is taken before the append, so the index is the result's place in the shared
        // list: the first hit gets 0, the next 1, also when another raycaster has already added
        // some.
        result.index = static_cast<float>(kavrin::list_detail::GetCount(results));
        result.depth = hit.depth;
        result.screenPosition = p;
        kavrin::list_detail::Add(results, result);
    }
}
ZolvaEngine::Camera* ScriptedRaycaster_eventCamera(ScriptedRaycaster*) { return nullptr; }

// ---- recorders ------------------------------------------------------------------------------------------

struct Recorder
{
    // First member for the same reason as in FakeInput: Record casts the component's script
    // instance straight to Recorder.
    ZolvaEngine::MonoBehaviour base;
    // Index into g_Names, set by Record. A recorder added by any other route would keep tag 0 and
    // log under the first recorder's name.
    int32_t tag;
    bool useEvent;
};

std::vector<std::string> g_Names;
// One "name:kind" entry per handler call over all recorders in the scene, such as "button:enter",
// which makes the order between objects testable as well.
std::vector<std::string> g_Events;
std::vector<int32_t> g_ClickCounts;
std::vector<MoveDirection> g_Moves;
// Filled by the pointer handlers alone. It lines up with g_Events entry by entry just as long as
// no select, update, move, submit or cancel event was logged.
std::vector<int32_t> g_PointerIds;

void Note(Recorder* self, const char* kind) { g_Events.push_back(g_Names[static_cast<size_t>(self->tag)] + ":" + kind); }
void NotePointer(Recorder* self, PointerEventData* data, const char* kind)
{
    Note(self, kind);
    // Missing event data is logged as id 0, so the recorder itself does not fault on it.
    g_PointerIds.push_back(data ? data->m_PointerId : 0);
}

void Recorder_OnPointerEnter(Recorder* self, PointerEventData* data) { NotePointer(self, data, "enter"); }
void Recorder_OnPointerExit(Recorder* self, PointerEventData* data) { NotePointer(self, data, "exit"); }
void Recorder_OnPointerDown(Recorder* self, PointerEventData* data) { NotePointer(self, data, "down"); }
void Recorder_OnPointerUp(Recorder* self, PointerEventData* data) { NotePointer(self, data, "up"); }
void Recorder_OnPointerClick(Recorder* self, PointerEventData* data)
{
    NotePointer(self, data, "click");
    g_ClickCounts.push_back(data->m_ClickCount);
}
void Recorder_OnInitializePotentialDrag(Recorder* self, PointerEventData* data) { NotePointer(self, data, "init"); }
void Recorder_OnBeginDrag(Recorder* self, PointerEventData* data) { NotePointer(self, data, "begin"); }
void Recorder_OnDrag(Recorder* self, PointerEventData* data) { NotePointer(self, data, "drag"); }
void Recorder_OnEndDrag(Recorder* self, PointerEventData* data) { NotePointer(self, data, "end"); }
void Recorder_OnDrop(Recorder* self, PointerEventData* data) { NotePointer(self, data, "drop"); }
void Recorder_OnScroll(Recorder* self, PointerEventData* data) { NotePointer(self, data, "scroll"); }
void Recorder_OnUpdateSelected(Recorder* self, BaseEventData*) { Note(self, "update"); }
void Recorder_OnSelect(Recorder* self, BaseEventData*) { Note(self, "select"); }
void Recorder_OnDeselect(Recorder* self, BaseEventData*) { Note(self, "deselect"); }
void Recorder_OnMove(Recorder* self, AxisEventData* data)
{
    Note(self, "move");
    g_Moves.push_back(data->moveDir);
}
void Recorder_OnSubmit(Recorder* self, BaseEventData* data)
{
    Note(self, "submit");
    if (self->useEvent)
        AbstractEventData_Use(&data->base);
}
void Recorder_OnCancel(Recorder* self, BaseEventData*) { Note(self, "cancel"); }

// Destroys the chosen object from inside its pointer-down handler.
Object* g_DestroyOnDown = nullptr;
void Destroyer_OnPointerDown(Recorder* self, PointerEventData* data)
{
    NotePointer(self, data, "down");
    // The call is logged before anything is destroyed, and self is not used afterwards, because
    // the doomed object may be the one that owns this very recorder.
    if (Object* doomed = g_DestroyOnDown)
    {
        // Cleared before the destruction, so the request is served once and a second press handler
        // in the same test destroys nothing.
        g_DestroyOnDown = nullptr;
        DestroyObjectHighLevel(doomed);
    }
}
}

// The two hover registrations, shared by the AllHandlers and Hover classes. The macro is undefined
// again after the last class block.
#define INPUT_TESTS_POINTER_HANDLERS                                                   \
    KAVRIN_METHOD(InputTests::Recorder_OnPointerEnter, "public virtual OnPointerEnter(eventData)") \
    KAVRIN_METHOD(InputTests::Recorder_OnPointerExit, "public virtual OnPointerExit(eventData)")

// Overrides the touch, mouse, axis and button members of BaseInput. The composition string, IME
// mode and composition cursor are not listed, so those keep the behaviour of BaseInput.
KAVRIN_BEGIN_CLASS(InputTests_FakeInput, InputTests::FakeInput, InputTests::kAssembly,
                   "public class InputTests.FakeInput : ZolvaEngine.EventSystems.BaseInput")
    KAVRIN_METHOD(InputTests::FakeInput_touchCount, "public override get_touchCount()")
    KAVRIN_METHOD(InputTests::FakeInput_GetTouch, "public override GetTouch(index)")
    KAVRIN_METHOD(InputTests::FakeInput_touchSupported, "public override get_touchSupported()")
    KAVRIN_METHOD(InputTests::FakeInput_mousePresent, "public override get_mousePresent()")
    KAVRIN_METHOD(InputTests::FakeInput_mousePosition, "public override get_mousePosition()")
    KAVRIN_METHOD(InputTests::FakeInput_scroll, "public override get_mouseScrollDelta()")
    KAVRIN_METHOD(InputTests::FakeInput_down, "public override GetMouseButtonDown(button)")
    KAVRIN_METHOD(InputTests::FakeInput_up, "public override GetMouseButtonUp(button)")
    KAVRIN_METHOD(InputTests::FakeInput_held, "public override GetMouseButton(button)")
    KAVRIN_METHOD(InputTests::FakeInput_axis, "public override GetAxisRaw(axisName)")
    KAVRIN_METHOD(InputTests::FakeInput_buttonDown, "public override GetButtonDown(buttonName)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(InputTests_ScriptedRaycaster, InputTests::ScriptedRaycaster, InputTests::kAssembly,
                   "public class InputTests.ScriptedRaycaster : ZolvaEngine.EventSystems.BaseRaycaster")
    KAVRIN_METHOD(InputTests::ScriptedRaycaster_Raycast, "public override Raycast(eventData, resultAppendList)")
    KAVRIN_METHOD(InputTests::ScriptedRaycaster_eventCamera, "public override get_eventCamera()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(InputTests_Recorder, InputTests::Recorder, InputTests::kAssembly, "public class InputTests.Recorder : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(useEvent, "public")
KAVRIN_END_CLASS()

// Every handler kind.
KAVRIN_BEGIN_CLASS(InputTests_AllHandlers, InputTests::Recorder, InputTests::kAssembly,
                   "public class InputTests.AllHandlers : InputTests.Recorder, ZolvaEngine.EventSystems.IPointerEnterHandler, "
                   "ZolvaEngine.EventSystems.IPointerExitHandler, ZolvaEngine.EventSystems.IPointerDownHandler, "
                   "ZolvaEngine.EventSystems.IPointerUpHandler, ZolvaEngine.EventSystems.IPointerClickHandler, "
                   "ZolvaEngine.EventSystems.IScrollHandler, ZolvaEngine.EventSystems.IUpdateSelectedHandler, "
                   "ZolvaEngine.EventSystems.ISelectHandler, ZolvaEngine.EventSystems.IDeselectHandler, "
                   "ZolvaEngine.EventSystems.IMoveHandler, ZolvaEngine.EventSystems.ISubmitHandler, "
                   "ZolvaEngine.EventSystems.ICancelHandler")
    INPUT_TESTS_POINTER_HANDLERS
    KAVRIN_METHOD(InputTests::Recorder_OnPointerDown, "public virtual OnPointerDown(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnPointerUp, "public virtual OnPointerUp(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnPointerClick, "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnScroll, "public virtual OnScroll(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnUpdateSelected, "public virtual OnUpdateSelected(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnSelect, "public virtual OnSelect(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnDeselect, "public virtual OnDeselect(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnMove, "public virtual OnMove(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnSubmit, "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnCancel, "public virtual OnCancel(eventData)")
KAVRIN_END_CLASS()

// Hover only.
KAVRIN_BEGIN_CLASS(InputTests_Hover, InputTests::Recorder, InputTests::kAssembly,
                   "public class InputTests.Hover : InputTests.Recorder, ZolvaEngine.EventSystems.IPointerEnterHandler, "
                   "ZolvaEngine.EventSystems.IPointerExitHandler")
    INPUT_TESTS_POINTER_HANDLERS
KAVRIN_END_CLASS()

// Clicks but no presses.
KAVRIN_BEGIN_CLASS(InputTests_ClickOnly, InputTests::Recorder, InputTests::kAssembly,
                   "public class InputTests.ClickOnly : InputTests.Recorder, ZolvaEngine.EventSystems.IPointerClickHandler, "
                   "ZolvaEngine.EventSystems.IPointerUpHandler")
    KAVRIN_METHOD(InputTests::Recorder_OnPointerClick, "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnPointerUp, "public virtual OnPointerUp(eventData)")
KAVRIN_END_CLASS()

// The drag kinds.
KAVRIN_BEGIN_CLASS(InputTests_Dragger, InputTests::Recorder, InputTests::kAssembly,
                   "public class InputTests.Dragger : InputTests.Recorder, ZolvaEngine.EventSystems.IInitializePotentialDragHandler, "
                   "ZolvaEngine.EventSystems.IBeginDragHandler, ZolvaEngine.EventSystems.IDragHandler, "
                   "ZolvaEngine.EventSystems.IEndDragHandler")
    KAVRIN_METHOD(InputTests::Recorder_OnInitializePotentialDrag, "public virtual OnInitializePotentialDrag(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnBeginDrag, "public virtual OnBeginDrag(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnDrag, "public virtual OnDrag(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnEndDrag, "public virtual OnEndDrag(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(InputTests_DropTarget, InputTests::Recorder, InputTests::kAssembly,
                   "public class InputTests.DropTarget : InputTests.Recorder, ZolvaEngine.EventSystems.IDropHandler")
    KAVRIN_METHOD(InputTests::Recorder_OnDrop, "public virtual OnDrop(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(InputTests_Destroyer, InputTests::Recorder, InputTests::kAssembly,
                   "public class InputTests.Destroyer : InputTests.Recorder, ZolvaEngine.EventSystems.IPointerDownHandler, "
                   "ZolvaEngine.EventSystems.IPointerUpHandler, ZolvaEngine.EventSystems.IPointerClickHandler")
    KAVRIN_METHOD(InputTests::Destroyer_OnPointerDown, "public virtual OnPointerDown(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnPointerUp, "public virtual OnPointerUp(eventData)")
    KAVRIN_METHOD(InputTests::Recorder_OnPointerClick, "public virtual OnPointerClick(eventData)")
KAVRIN_END_CLASS()

// A module whose mouse query answers nothing (a game's override for a device without a mouse).
namespace InputTests
{
struct NoMouseModule
{
    ZolvaEngine::EventSystems::StandaloneInputModule base;
};
// Null whatever the id, which makes the standalone module's mouse step start with no state to work
// on.
ZolvaEngine::EventSystems::MouseState* NoMouse_GetMousePointerEventData(NoMouseModule*, int32_t) { return nullptr; }
}
KAVRIN_BEGIN_CLASS(InputTests_NoMouseModule, InputTests::NoMouseModule, InputTests::kAssembly,
                   "public class InputTests.NoMouseModule : ZolvaEngine.EventSystems.StandaloneInputModule")
    KAVRIN_METHOD(InputTests::NoMouse_GetMousePointerEventData, "protected override GetMousePointerEventData(id)")
KAVRIN_END_CLASS()

#undef INPUT_TESTS_POINTER_HANDLERS

namespace InputTests
{
// The touch phases as the modules read them from Touch::m_Phase. A touch that MakeTouch did not
// build has phase 0, which is kBegan.
enum : int32_t
{
    kBegan = 0,
    kMoved = 1,
    kStationary = 2,
    kEnded = 3,
    kCanceled = 4,
};

Touch MakeTouch(int32_t finger, float x, float y, int32_t phase)
{
    // Value-initialised, so the fields not set here are zero and a test's outcome depends on the
    // finger, position and phase alone.
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = Vector2{x, y};
    touch.m_Phase = phase;
    return touch;
}

// Fixture that starts the managed runtime once for the suite and gives each test an empty scene.
// Its helpers depend on an order: MakeSystem first, then objects and their Hit rectangles, then
// Frame or Touches. SetUp and TearDown must stay repeatable, because the table tests call them
// inside a loop while the framework calls them around the whole test.
class InputModules : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // The registrations above are checked when the runtime starts. Going on after a startup
        // error would make the tests fail later, far from the cause.
        ASSERT_EQ(0, kavrin_startup_error_count());
        // From here on time, platform family and cursor lock come from globals. A test moves the
        // clock by assigning g_Now and waits for nothing.
        kavrin::AddInternalCall("ZolvaEngine.Time::get_unscaledTime", &FakeUnscaledTime);
        kavrin::AddInternalCall("ZolvaEngine.SystemInfo::GetOperatingSystemFamily", &FakeOperatingSystemFamily);
        kavrin::AddInternalCall("ZolvaEngine.Cursor::get_lockState", &FakeCursorLock);
        // These answer for the engine's own Input class, which the plain BaseInput forwards to. A
        // module with FakeInput as its override gets its touches, mouse, axes and buttons from
        // g_Input instead.
        kavrin::AddInternalCall("ZolvaEngine.Input::get_touchCount", &NativeTouchCount);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_CALL_GetTouch", &NativeGetTouch);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_get_mousePosition", &NativeMousePosition);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_get_mouseScrollDelta", &NativeScroll);
        kavrin::AddInternalCall("ZolvaEngine.Input::GetMouseButtonDown", &NativeMouseDown);
        kavrin::AddInternalCall("ZolvaEngine.Input::GetMouseButtonUp", &NativeMouseUp);
        kavrin::AddInternalCall("ZolvaEngine.Input::GetMouseButton", &NativeMouseHeld);
        kavrin::AddInternalCall("ZolvaEngine.Input::get_mousePresent", &NativeMousePresent);
        kavrin::AddInternalCall("ZolvaEngine.Input::get_touchSupported", &NativeTouchSupported);
        kavrin::AddInternalCall("ZolvaEngine.Input::GetAxisRaw", &NativeAxisRaw);
        kavrin::AddInternalCall("ZolvaEngine.Input::GetButtonDown", &NativeButtonDown);
        kavrin::AddInternalCall("ZolvaEngine.Input::get_compositionString", &NativeComposition);
        kavrin::AddInternalCall("ZolvaEngine.Input::get_imeCompositionMode", &NativeGetImeMode);
        kavrin::AddInternalCall("ZolvaEngine.Input::set_imeCompositionMode", &NativeSetImeMode);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_get_compositionCursorPos", &NativeGetCursor);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_set_compositionCursorPos", &NativeSetCursor);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Takes the log output of the startup; the braces end the capture right after it,
            // before any test sets up a capture of its own.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // An existing tag manager is kept and one is created just when the context has none.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    void SetUp() override
    {
        // Assigning a whole new state also restores the defaults that are not zero, such as
        // reportedTouchCount -1 and touchSupported true.
        g_Input = FakeInputState();
        g_Hits.clear();
        g_Names.clear();
        g_Events.clear();
        g_ClickCounts.clear();
        g_Moves.clear();
        g_PointerIds.clear();
        // A fixed start time. Tests that measure gaps assign their own times after this.
        g_Now = 10.0f;
        g_OperatingSystemFamily = 0;
        g_CursorLock = 0;
        g_DestroyOnDown = nullptr;
        // The lists of event systems and raycasters are global to the process, so they are reset
        // to keep one test's scene out of the next.
        EventSystem_ResetForTests();
        RaycasterManager_ResetForTests();
    }

    void TearDown() override
    {
        // Holds root objects only; children go with their parents. A test that destroys a root
        // itself must take it out of this list first, or it would be destroyed a second time here.
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        // The clearing makes a second call harmless. After a table test's last row has called
        // TearDown, the framework calls it again and finds an empty list.
        m_Created.clear();
    }

    // Creates a game object that has just a Transform. Without a parent it is recorded for
    // TearDown; with one, its lifetime follows the parent and it is not recorded.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        // The component names are a variable-length list that ends at the nullptr, so the
        // terminator must stay.
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        Transform& transform = *gameObject->QueryComponent<Transform>();
        if (parent)
            transform.SetParent(parent, false);
        else
            m_Created.push_back(gameObject);
        return transform;
    }

    static ScriptGameObject* Script(Transform& transform)
    {
        // The script-side wrapper of the native object. Results, selection and press targets are
        // all compared through this pointer, as the modules work with wrappers and not with the
        // native GameObject.
        return reinterpret_cast<ScriptGameObject*>(ScriptingWrapperFor(transform.GetGameObject()));
    }

    static kavrin::Class* TestClass(const char* name) { return kavrin_class_from_name(kavrin_image_loaded(kAssembly), "InputTests", name); }

    // Adds a script component to the object. The class is set before the component is attached, so
    // that it already has its script when the game object takes it in.
    MonoBehaviour& Add(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return *behaviour;
    }

    // A recorder named `name` of the given class on `transform`.
    Recorder* Record(Transform& transform, const char* className, const char* name)
    {
        // The cast holds for classes registered over the Recorder struct. Passing the name of
        // another test class, such as FakeInput, would write tag into foreign memory.
        auto* recorder = reinterpret_cast<Recorder*>(Add(transform, TestClass(className)).GetInstance());
        // The size before the push is the index the name is about to get: 0 for the first
        // recorder, 1 for the second. Swapping the two lines would shift every name by one.
        recorder->tag = static_cast<int32_t>(g_Names.size());
        g_Names.push_back(name);
        return recorder;
    }

    // The event system with a module of `moduleClass`, the fake input as its override, a scripted
    // raycaster; one frame makes the module current (a module is processed from the next frame on).
    void MakeSystem(kavrin::Class* moduleClass = ZolvaEngine_EventSystems_StandaloneInputModule)
    {
        // The first object made in a test that starts with MakeSystem, so it is m_Created.front().
        // The test that destroys the event system finds it that way.
        Transform& system = Make("EventSystem");
        m_System = reinterpret_cast<EventSystem*>(Add(system, ZolvaEngine_EventSystems_EventSystem).GetInstance());
        m_Module = reinterpret_cast<PointerInputModule*>(Add(system, moduleClass).GetInstance());
        m_Fake = reinterpret_cast<FakeInput*>(Add(system, TestClass("FakeInput")).GetInstance());
        // The module would otherwise use a plain BaseInput that reads the engine's input; the last
        // lines of the forwarding test show that case.
        BaseInputModule_set_inputOverride(&m_Module->base, &m_Fake->base);
        Add(Make("Raycaster"), TestClass("ScriptedRaycaster"));
        Frame();
        // If the module is not current after that frame, no later frame would process input and
        // each expectation would fail with a misleading message.
        ASSERT_EQ(&m_Module->base, EventSystem_get_currentInputModule(m_System));
    }

    // Valid when MakeSystem was given the standalone class or one that starts with it, as
    // NoMouseModule does. It must not be used with the touch module.
    StandaloneInputModule* Standalone() { return reinterpret_cast<StandaloneInputModule*>(m_Module); }

    // Runs the update directly. It changes neither g_Input nor g_Now, so a state that should last
    // one frame has to be cleared by the test.
    void Frame() { EventSystem_Update(m_System); }

    // One frame with these touches; ended and cancelled touches are gone the frame after.
    void Touches(std::vector<Touch> touches)
    {
        // Replaces the whole list, so a finger that is left out is no longer reported at all. A
        // held finger must be passed again each frame, usually as kStationary.
        g_Input.touches = std::move(touches);
        Frame();
    }

    // The rectangle is x, y, width, height: {200, 0, 100, 100} covers x from 200 up to but not
    // including 300. It is independent of the object's Transform, so moving the object does not
    // move its hit area.
    void Hit(Transform& target, Rect rect, float distance = 1.0f, int32_t depth = 0) { g_Hits.push_back({Script(target), rect, distance, depth}); }

    // Returns the events since the last call and empties the log, so each expectation covers just
    // the frames in between. Click counts, moves and pointer ids are separate logs and are not
    // cleared here.
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> events = g_Events;
        g_Events.clear();
        return events;
    }

    EventSystem* m_System = nullptr;
    PointerInputModule* m_Module = nullptr;
    FakeInput* m_Fake = nullptr;
    std::vector<GameObject*> m_Created;
};

using Events = std::vector<std::string>;

// The basic touch sequence. The release also sends an exit, since a lifted finger, unlike a mouse
// pointer, is no longer anywhere.
TEST_F(InputModules, ATapSendsEnterDownUpClickExitToTheObjectUnderTheFinger)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Hit(button, {0, 0, 100, 50});

    Touches({MakeTouch(5, 10, 10, kBegan)});
    EXPECT_EQ((Events{"button:enter", "button:down"}), TakeEvents());
    PointerEventData* record = PointerInputModule_GetLastPointerEventData(m_Module, 5);
    ASSERT_NE(nullptr, record);
    // While the finger is down the record remembers the pressed object, which is what the release
    // later compares with the object under the finger.
    EXPECT_EQ(Script(button), record->m_PointerPress);
    EXPECT_TRUE(record->m_EligibleForClick);

    // The finger has moved 2 pixels but is still over the button, so the click goes through.
    Touches({MakeTouch(5, 12, 10, kEnded)});
    EXPECT_EQ((Events{"button:up", "button:click", "button:exit"}), TakeEvents());
    EXPECT_EQ((std::vector<int32_t>{1}), g_ClickCounts);
    EXPECT_EQ(nullptr, PointerInputModule_GetLastPointerEventData(m_Module, 5)) << "an ended touch drops its record";
    for (int32_t id : g_PointerIds)
        EXPECT_EQ(5, id);
}

TEST_F(InputModules, TheClickCountGrowsOnlyForTapsStrictlyWithinTheClickWindow)
{
    // A pressed-and-released touch in one frame is a whole tap; the mouse records keep lastPress
    // between taps, so the left button is used.
    struct Case
    {
        float gap;
        int32_t expectedSecond;
    };
    // From time 0 the gap is exact: 0.3 itself is outside the window, the float below it inside.
    const Case cases[] = {{0.1f, 2}, {std::nextafter(0.3f, 0.0f), 2}, {0.3f, 1}, {0.31f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gap);
        // Each row needs a fresh scene, because the click count and last click time are kept in
        // the mouse record and would carry over from the row before.
        SetUp();
        MakeSystem();
        g_Input.mousePresent = true;
        g_Input.touchSupported = false;
        Transform& button = Make("button");
        Record(button, "AllHandlers", "button");
        Hit(button, {0, 0, 100, 50});
        g_Input.mousePosition = Vector2{10, 10};
        g_Now = 0.0f;
        // Both flags stay set over the two frames, so each frame is one complete tap. With a gap
        // of 0.1 the second tap counts 2; with 0.3 the window has passed and it counts 1.
        g_Input.down[0] = g_Input.up[0] = true;
        Frame();
        g_Now = c.gap;
        Frame();
        EXPECT_EQ((std::vector<int32_t>{1, c.expectedSecond}), g_ClickCounts);
        TearDown();
    }
}

// When no handler takes the press, the object that would take the click becomes the press target.
// Without that the release would find nothing to click. No down is logged, as the class has no
// such handler.
TEST_F(InputModules, APressOnAClickOnlyObjectStillMakesItThePressTarget)
{
    MakeSystem();
    Transform& label = Make("label");
    Record(label, "ClickOnly", "label");
    Hit(label, {0, 0, 100, 50});
    Touches({MakeTouch(1, 10, 10, kBegan)});
    PointerEventData* record = PointerInputModule_GetLastPointerEventData(m_Module, 1);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(Script(label), record->m_PointerPress);
    Touches({MakeTouch(1, 10, 10, kEnded)});
    EXPECT_EQ((Events{"label:up", "label:click"}), TakeEvents());
}

TEST_F(InputModules, ADragStartsAtThePixelThresholdAndNotBefore)
{
    // Threshold 10: a press at x 100 moved to 109 is one short, 110 is at it, 111 one past.
    struct Case
    {
        float x;
        bool drags;
    };
    // The finger moves along x alone, so the distance is x minus 100: 109.99 is 9.99 pixels and
    // stays a press, while exactly 10 already drags.
    const Case cases[] = {{109.0f, false}, {109.99f, false}, {110.0f, true}, {111.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        SetUp();
        MakeSystem();
        ASSERT_EQ(10, EventSystem_get_pixelDragThreshold(m_System));
        Transform& handle = Make("handle");
        Record(handle, "Dragger", "handle");
        Hit(handle, {0, 0, 500, 500});
        Touches({MakeTouch(2, 100, 100, kBegan)});
        // The potential drag is announced on the press, before it is known whether the finger will
        // move.
        EXPECT_EQ((Events{"handle:init"}), TakeEvents());
        Touches({MakeTouch(2, c.x, 100, kMoved)});
        EXPECT_EQ((c.drags ? Events{"handle:begin", "handle:drag"} : Events{}), TakeEvents());
        PointerEventData* record = PointerInputModule_GetLastPointerEventData(m_Module, 2);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.drags, record->m_Dragging);
        TearDown();
    }
}

TEST_F(InputModules, WithoutTheThresholdTheFirstMoveDrags)
{
    MakeSystem();
    Transform& handle = Make("handle");
    Record(handle, "Dragger", "handle");
    Hit(handle, {0, 0, 500, 500});
    Touches({MakeTouch(2, 100, 100, kBegan)});
    PointerEventData* record = PointerInputModule_GetLastPointerEventData(m_Module, 2);
    ASSERT_NE(nullptr, record);
    // Has to be done after the first frame, since the record is created by the press. The next
    // move is half a pixel, far below the threshold of 10, and still drags.
    record->m_UseDragThreshold = false;
    TakeEvents();
    Touches({MakeTouch(2, 100.5f, 100, kMoved)});
    EXPECT_EQ((Events{"handle:begin", "handle:drag"}), TakeEvents());
}

TEST_F(InputModules, ADragOntoAnotherObjectCancelsTheClickAndDropsThere)
{
    MakeSystem();
    Transform& item = Make("item");
    Record(item, "AllHandlers", "item");
    Record(item, "Dragger", "item-drag");
    Transform& slot = Make("slot");
    Record(slot, "DropTarget", "slot");
    // The child has no recorder. It is the object that is hit, so the drop must climb to its
    // parent to reach the slot.
    Transform& slotChild = Make("slot-child", &slot);
    Hit(item, {0, 0, 100, 100});
    Hit(slotChild, {200, 0, 100, 100});

    Touches({MakeTouch(3, 50, 50, kBegan)});
    EXPECT_EQ((Events{"item:enter", "item:down", "item-drag:init"}), TakeEvents());
    Touches({MakeTouch(3, 250, 50, kMoved)});
    // The drag target is the press target's own object, so the press stays and no up is sent; the
    // enter moves to the object under the finger.
    EXPECT_EQ((Events{"item:exit", "item-drag:begin", "item-drag:drag"}), TakeEvents());
    // The up still goes to the pressed item. The object under the finger is another one, so the
    // click is replaced by the drop, and the drop comes before the end of the drag.
    Touches({MakeTouch(3, 250, 50, kEnded)});
    EXPECT_EQ((Events{"item:up", "slot:drop", "item-drag:end"}), TakeEvents()) << "no click: the finger left the pressed object";
}

// A destroyed object reads as none: the dragged object destroyed mid-drag leaves nothing to drop,
// and an entered object destroyed under a held finger is no longer hovered.
TEST_F(InputModules, ADestroyedDragObjectDropsNothingAndADestroyedEnteredObjectIsNotHovered)
{
    MakeSystem();
    Transform& item = Make("item");
    Record(item, "AllHandlers", "item");
    Record(item, "Dragger", "item-drag");
    Transform& slot = Make("slot");
    Record(slot, "DropTarget", "slot");
    // A click handler under the finger, so that the release does not take the pressed object (none
    // now) for the click target and goes on to the drop.
    Record(slot, "ClickOnly", "slot-click");
    Hit(item, {0, 0, 100, 100});
    Hit(slot, {200, 0, 100, 100});
    Touches({MakeTouch(3, 50, 50, kBegan)});
    Touches({MakeTouch(3, 250, 50, kMoved)});
    ASSERT_EQ((Events{"item:enter", "item:down", "item-drag:init", "item:exit", "item-drag:begin", "item-drag:drag"}), TakeEvents());
    ASSERT_TRUE(BaseInputModule_IsPointerOverGameObject_Virtual(&m_Module->base, 3));
    // The object leaves the clean-up list before it is destroyed, so that TearDown does not
    // destroy it again. The erase needs the object to be in the list, which holds for roots only.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), item.GetGameObject()));
    DestroyObjectHighLevel(item.GetGameObject());
    // The list still has an entry for the destroyed item, so it is emptied and just the slot is
    // put back.
    g_Hits.clear();
    Hit(slot, {200, 0, 100, 100});
    Touches({MakeTouch(3, 250, 50, kEnded)});
    // Neither the up nor the end of the drag is logged, because both would go to the destroyed
    // item. The slot is alive and under the finger, yet gets no drop without a dragged object.
    EXPECT_EQ(Events{}, TakeEvents()) << "no drop: the dragged object is gone";

    Transform& pad = Make("pad");
    Record(pad, "AllHandlers", "pad");
    Hit(pad, {400, 0, 100, 100});
    Touches({MakeTouch(4, 450, 50, kBegan)});
    TakeEvents();
    ASSERT_TRUE(BaseInputModule_IsPointerOverGameObject_Virtual(&m_Module->base, 4));
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), pad.GetGameObject()));
    DestroyObjectHighLevel(pad.GetGameObject());
    // No frame has run since the destruction, so the query itself must notice that the entered
    // object is gone.
    EXPECT_FALSE(BaseInputModule_IsPointerOverGameObject_Virtual(&m_Module->base, 4)) << "the entered object is gone";
    g_Hits.clear();
    Touches({MakeTouch(4, 450, 50, kEnded)});
}

TEST_F(InputModules, APressTargetThatIsNotTheDragTargetGetsUpAtDragStartAndNoClick)
{
    MakeSystem();
    Transform& list = Make("list");
    Record(list, "Dragger", "list");
    Transform& row = Make("row", &list);
    Record(row, "AllHandlers", "row");
    Hit(row, {0, 0, 100, 100});
    Touches({MakeTouch(4, 10, 10, kBegan)});
    EXPECT_EQ((Events{"row:enter", "row:down", "list:init"}), TakeEvents());
    // 30 pixels along y, past the threshold. The list drags and the row is pressed, so the row
    // gets its up between the begin and the first drag, which also ends its chance of a click.
    Touches({MakeTouch(4, 10, 40, kMoved)});
    EXPECT_EQ((Events{"list:begin", "row:up", "list:drag"}), TakeEvents());
    Touches({MakeTouch(4, 10, 40, kEnded)});
    // No second up for the row: its press was given up when the drag began, so the release ends
    // the drag and then exits.
    EXPECT_EQ((Events{"list:end", "row:exit"}), TakeEvents());
    EXPECT_TRUE(g_ClickCounts.empty());
}

TEST_F(InputModules, ACancelledTouchHasNoHitSoItsReleaseClicksAndDropsNothing)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Hit(button, {0, 0, 100, 100});
    Touches({MakeTouch(6, 10, 10, kBegan)});
    TakeEvents();
    // Position and rectangle are unchanged, so the phase alone makes the difference. The pressed
    // button still gets its up, which lets it leave its pressed state, but there is no click.
    Touches({MakeTouch(6, 10, 10, kCanceled)});
    EXPECT_EQ((Events{"button:up", "button:exit"}), TakeEvents());
    EXPECT_TRUE(g_ClickCounts.empty());
}

TEST_F(InputModules, TheMouseWheelScrollsTheObjectUnderThePointer)
{
    MakeSystem();
    g_Input.touchSupported = false;
    g_Input.mousePresent = true;
    Transform& view = Make("view");
    Record(view, "AllHandlers", "view");
    // The object under the pointer has no recorder, so the scroll must climb to the parent view to
    // be logged.
    Transform& content = Make("content", &view);
    Hit(content, {0, 0, 100, 100});
    g_Input.mousePosition = Vector2{10, 10};
    // Lets the pointer enter first; that event is thrown away so that the later expectations see
    // scrolling alone.
    Frame();
    TakeEvents();
    g_Input.scroll = Vector2{0, 0};
    Frame();
    EXPECT_EQ(Events{}, TakeEvents()) << "no scroll without wheel movement";
    g_Input.scroll = Vector2{0, -3};
    Frame();
    EXPECT_EQ((Events{"view:scroll"}), TakeEvents());
    EXPECT_EQ(kMouseLeftId, g_PointerIds.back());
}

TEST_F(InputModules, EnterAndExitFollowTheHierarchyAsThePointerMoves)
{
    MakeSystem();
    Transform& panel = Make("panel");
    Record(panel, "Hover", "panel");
    Transform& a = Make("a", &panel);
    Record(a, "Hover", "a");
    Transform& b = Make("b", &panel);
    Record(b, "Hover", "b");
    Hit(a, {0, 0, 100, 100});
    Hit(b, {100, 0, 100, 100});
    Touches({MakeTouch(1, 50, 50, kBegan)});
    // Enter starts at the object under the finger and climbs, so the child comes before its panel.
    EXPECT_EQ((Events{"a:enter", "panel:enter"}), TakeEvents());
    Touches({MakeTouch(1, 150, 50, kMoved)});
    EXPECT_EQ((Events{"a:exit", "b:enter"}), TakeEvents()) << "the shared parent gets neither";
    PointerEventData* record = PointerInputModule_GetLastPointerEventData(m_Module, 1);
    ASSERT_NE(nullptr, record);
    // The hovered list holds the objects now entered: a has been removed, panel stayed and b was
    // added behind it.
    ASSERT_EQ(2, kavrin::list_detail::GetCount(record->hovered));
    Touches({MakeTouch(1, 900, 50, kMoved)});
    // Leaving everything runs through the hovered list in its order, panel then b, and not up the
    // hierarchy as a move between siblings does.
    EXPECT_EQ((Events{"panel:exit", "b:exit"}), TakeEvents()) << "leaving all UI exits every hovered object";
    EXPECT_EQ(0, kavrin::list_detail::GetCount(record->hovered));
    EXPECT_EQ(nullptr, record->m_PointerEnter);

    // The hierarchy changes under a still pointer: b moves under a new parent.
    Touches({MakeTouch(1, 150, 50, kStationary)});
    TakeEvents();
    Transform& other = Make("other");
    Record(other, "Hover", "other");
    b.SetParent(&other, false);
    // An empty rectangle contains no point, since x would have to be both at least 0 and below 0.
    // The entry is appended after b, and a remains the first entry for the erase that follows.
    Hit(other, {0, 0, 0, 0});
    g_Hits.erase(g_Hits.begin());   // a is gone from under the pointer too
    Touches({MakeTouch(1, 151, 50, kMoved)});
    EXPECT_EQ(Events{}, TakeEvents()) << "the same object stays entered";
    Transform& c = Make("c", &panel);
    Record(c, "Hover", "c");
    g_Hits.clear();
    Hit(c, {100, 0, 100, 100});
    Touches({MakeTouch(1, 152, 50, kMoved)});
    // The walk uses b's parents as they are now. So other gets an exit although it logged no
    // enter, and panel, no longer an ancestor of b, is entered again on the way up from c.
    EXPECT_EQ((Events{"b:exit", "other:exit", "c:enter", "panel:enter"}), TakeEvents());
}

TEST_F(InputModules, TwoTouchesKeepTheirOwnRecordsByFingerId)
{
    MakeSystem();
    Transform& left = Make("left");
    Record(left, "AllHandlers", "left");
    Transform& right = Make("right");
    Record(right, "AllHandlers", "right");
    Hit(left, {0, 0, 100, 100});
    Hit(right, {100, 0, 100, 100});
    Touches({MakeTouch(7, 50, 50, kBegan), MakeTouch(3, 150, 50, kBegan)});
    EXPECT_EQ((Events{"left:enter", "left:down", "right:enter", "right:down"}), TakeEvents());
    // Two events for each finger, enter and down, with the first touch handled completely before
    // the second.
    EXPECT_EQ((std::vector<int32_t>{7, 7, 3, 3}), g_PointerIds);
    g_PointerIds.clear();
    // The order of the touches changes; each finger keeps its record and target.
    Touches({MakeTouch(3, 150, 50, kEnded), MakeTouch(7, 50, 50, kStationary)});
    EXPECT_EQ((Events{"right:up", "right:click", "right:exit"}), TakeEvents());
    // Finger 3 is listed first this time and its events carry its own id, so records are found by
    // finger id and not by the position in the list.
    EXPECT_EQ(3, g_PointerIds.front());
    PointerEventData* seven = PointerInputModule_GetLastPointerEventData(m_Module, 7);
    ASSERT_NE(nullptr, seven);
    // The other finger's release has not disturbed this press: finger 7 still holds left, and
    // clicks it two lines further on.
    EXPECT_EQ(Script(left), seven->m_PointerPress);
    EXPECT_EQ(nullptr, PointerInputModule_GetLastPointerEventData(m_Module, 3));
    Touches({MakeTouch(7, 50, 50, kEnded)});
    EXPECT_EQ((Events{"left:up", "left:click", "left:exit"}), TakeEvents());
}

TEST_F(InputModules, NavigationQuantisesTheAxesIntoMoveDirections)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x, y;
        bool sent;
        MoveDirection expected;
    };
    // The dead zone tests the squared length: (0.5, 0.4) gives 0.41, which passes 0.36. The larger
    // axis then decides, so that row is Right, while a tie such as (0.5, 0.5) goes to the vertical
    // axis and is Up.
    const Case cases[] = {
        {0.5f, 0.4f, true, MoveDirection::Right},  {0.5f, 0.5f, true, MoveDirection::Up},
        {0.5f, -0.5f, true, MoveDirection::Down},  {-0.7f, 0.1f, true, MoveDirection::Left},
        {0.6f, 0.0f, true, MoveDirection::Right},  // 0.36 is not below the dead zone's 0.36
        {0.4f, 0.4f, false, MoveDirection::None},  // 0.32 is
        {0.0f, 0.0f, false, MoveDirection::None},  {nan, 0.0f, false, MoveDirection::None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        SetUp();
        MakeSystem();
        Transform& target = Make("target");
        Record(target, "AllHandlers", "target");
        // Moves go to the selected object, so without a selection nothing would be logged. The
        // select event this causes is discarded on the next line.
        EventSystem_SetSelectedGameObject(m_System, Script(target));
        TakeEvents();
        g_Input.axes["Horizontal"] = c.x;
        g_Input.axes["Vertical"] = c.y;
        // Well past the frame that MakeSystem ran at 10, so the repeat limits cannot hold the move
        // back and the axes alone decide.
        g_Now = 30.0f;
        Frame();
        std::vector<std::string> events = TakeEvents();
        // The selected object gets its update in each row, also when no move is sent, and the
        // update comes first.
        EXPECT_EQ((c.sent ? Events{"target:update", "target:move"} : Events{"target:update"}), events);
        if (c.sent)
        {
            ASSERT_EQ(1u, g_Moves.size());
            EXPECT_EQ(c.expected, g_Moves[0]);
        }
        TearDown();
    }
}

TEST_F(InputModules, AHeldDirectionRepeatsAfterTheDelayThenAtTheRate)
{
    MakeSystem();
    Transform& target = Make("target");
    Record(target, "AllHandlers", "target");
    EventSystem_SetSelectedGameObject(m_System, Script(target));
    g_Input.axes["Horizontal"] = 1.0f;
    // Marks the axis as freshly pressed in the first frame, which lets that move through at once.
    g_Input.buttonsDown = {"Horizontal"};
    // Frame times: each threshold is strict, so the move comes in the first frame after it.
    const float start = 100.0f;
    struct Step
    {
        float at;
        bool moves;
    };
    // The delay after the first move is 0.5 s and later moves are 0.1 s apart. At 0.5 the delay is
    // not yet exceeded, at 0.5005 it is. Then 0.6 is just 0.0995 s later and waits, 0.601 moves;
    // 0.7 is 0.099 s later and waits, 0.702 moves.
    const Step steps[] = {{0.0f, true},  {0.25f, false}, {0.5f, false}, {0.5005f, true}, {0.6f, false},
                          {0.601f, true}, {0.7f, false}, {0.702f, true}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.at);
        g_Now = start + step.at;
        g_Moves.clear();
        Frame();
        g_Input.buttonsDown.clear();   // the axis button registers its press in the first frame only
        EXPECT_EQ(step.moves ? 1u : 0u, g_Moves.size());
    }
    // Reversing while held: no new press of the axis button, so the rate applies.
    g_Input.axes["Horizontal"] = -1.0f;
    g_Moves.clear();
    g_Now = start + 0.75f;
    Frame();
    EXPECT_EQ(0u, g_Moves.size()) << "0.048 s after the last move";
    // 0.108 s after the move at 0.702, so the rate lets it through, and it goes in the new
    // direction.
    g_Now = start + 0.81f;
    Frame();
    ASSERT_EQ(1u, g_Moves.size());
    EXPECT_EQ(MoveDirection::Left, g_Moves[0]);
    EXPECT_EQ(1, Standalone()->m_ConsecutiveMoveCount) << "a new direction restarts the count";
}

TEST_F(InputModules, SubmitAndCancelInOneFrameBothReachTheSelectedObject)
{
    MakeSystem();
    Transform& target = Make("target");
    Recorder* recorder = Record(target, "AllHandlers", "target");
    EventSystem_SetSelectedGameObject(m_System, Script(target));
    EXPECT_EQ((Events{"target:select"}), TakeEvents());
    g_Input.buttonsDown = {"Submit", "Cancel"};
    Frame();
    EXPECT_EQ((Events{"target:update", "target:submit", "target:cancel"}), TakeEvents());

    // Other names are read when configured.
    Standalone()->m_SubmitButton = kavrin_string_new("Jump");
    // The pressed set still holds Submit and Cancel. The module now asks for Jump, which is not in
    // it, so the submit is no longer sent.
    Frame();
    EXPECT_EQ((Events{"target:update", "target:cancel"}), TakeEvents());

    // Without navigation events only the update goes out.
    EventSystem_set_sendNavigationEvents(m_System, false);
    Frame();
    EXPECT_EQ((Events{"target:update"}), TakeEvents());
    (void)recorder;
}

TEST_F(InputModules, APressOnSomethingElseClearsTheSelection)
{
    MakeSystem();
    Transform& field = Make("field");
    Record(field, "AllHandlers", "field");
    Transform& background = Make("background");
    Record(background, "Hover", "background");
    // A rectangle that covers the whole tested area, so the press lands on the background and not
    // on the selected field, which has no rectangle.
    Hit(background, {0, 0, 1000, 1000});
    EventSystem_SetSelectedGameObject(m_System, Script(field));
    TakeEvents();
    Touches({MakeTouch(1, 10, 10, kBegan)});
    // The selected object is updated before the touches are processed, which is why the field
    // still gets its update in the frame that deselects it.
    EXPECT_EQ((Events{"field:update", "field:deselect", "background:enter"}), TakeEvents());
    EXPECT_EQ(nullptr, EventSystem_get_currentSelectedGameObject(m_System));
}

TEST_F(InputModules, NotANumberAndOffScreenTouchesMakeNoEventsAndNoFault)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Record(button, "Dragger", "button-drag");
    Hit(button, {0, 0, 100, 100});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LogCapture log;
    // A NaN position is inside no rectangle and the others lie outside the button, so all three
    // presses happen over nothing. Later frames must then not find a press or drag target.
    Touches({MakeTouch(1, nan, nan, kBegan), MakeTouch(2, -1e30f, 5e30f, kBegan), MakeTouch(3, inf, -inf, kBegan)});
    Touches({MakeTouch(1, nan, 0, kMoved), MakeTouch(2, 1e38f, -1e38f, kMoved), MakeTouch(3, -inf, inf, kMoved)});
    // A finger moving from NaN onto the button: the delta is NaN, which is no movement.
    Touches({MakeTouch(1, 10, 10, kMoved), MakeTouch(2, nan, nan, kEnded), MakeTouch(3, nan, 1, kCanceled)});
    // Covers all three frames together. The finger enters the button but begins no drag, although
    // the button has a drag handler.
    EXPECT_EQ((Events{"button:enter"}), TakeEvents());
    Touches({MakeTouch(1, 10, 10, kEnded)});
    EXPECT_EQ((Events{"button:exit"}), TakeEvents()) << "pressed over nothing: no up, no click";
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(InputModules, AtMostSixtyFourTouchesAreReadInAFrame)
{
    MakeSystem();
    for (int32_t count : {64, 65, 1000000})
    {
        SCOPED_TRACE(count);
        g_Input.touches.clear();
        // The list is empty, so FakeInput invents a finger with a new id for each index. The rows
        // sit at the limit, one above it and far above it; the last would create a million fingers
        // without the limit.
        g_Input.reportedTouchCount = count;
        g_Input.touchReads = 0;
        Frame();
        EXPECT_EQ(64, g_Input.touchReads);
        g_Input.touches.clear();
        g_Input.reportedTouchCount = 0;
        // With no touches reported any more, the pointers are cleared so that one row's fingers do
        // not stay for the next.
        PointerInputModule_ClearSelection(m_Module);
    }
    // One below the limit is read in full, which shows that 64 is a ceiling and not a fixed number
    // of reads.
    g_Input.reportedTouchCount = 63;
    g_Input.touchReads = 0;
    Frame();
    EXPECT_EQ(63, g_Input.touchReads);
}

TEST_F(InputModules, ASteadyFrameWithAHeldTouchAllocatesNothing)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Record(button, "Dragger", "button-drag");
    Hit(button, {0, 0, 100, 100});
    Touches({MakeTouch(1, 10, 10, kBegan)});
    // A few frames to let first-use allocations happen before the count is taken.
    for (int i = 0; i < 3; ++i)
        Touches({MakeTouch(1, 10, 10, kStationary)});
    TakeEvents();
    const uint64_t before = kavrin_thread_allocation_count();
    for (int i = 0; i < 100; ++i)
        Touches({MakeTouch(1, 10, 10, kStationary)});
    // Touches builds a vector in each of the 100 frames and the difference must still be 0, so the
    // counter sees the managed runtime's allocations and not those of the C++ heap.
    EXPECT_EQ(0u, kavrin_thread_allocation_count() - before);
    EXPECT_EQ(Events{}, TakeEvents());

    // The count does see the module's work: a new finger's first frame allocates its record.
    const uint64_t beforeNew = kavrin_thread_allocation_count();
    // A check on the measurement itself: if the counter did not see the module's work, the zero
    // above would prove nothing.
    Touches({MakeTouch(1, 10, 10, kStationary), MakeTouch(2, 10, 10, kBegan)});
    EXPECT_LT(0u, kavrin_thread_allocation_count() - beforeNew);
}

TEST_F(InputModules, OnADesktopWithoutFocusNothingIsProcessedAndADragEnds)
{
    struct Case
    {
        int32_t family;
        bool ignored;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.family);
        SetUp();
        // Set after SetUp, which puts the family back to 0, and before the module exists.
        g_OperatingSystemFamily = c.family;
        MakeSystem();
        Transform& handle = Make("handle");
        Record(handle, "AllHandlers", "handle");
        Record(handle, "Dragger", "handle-drag");
        Hit(handle, {0, 0, 500, 500});
        Touches({MakeTouch(1, 10, 10, kBegan)});
        // 50 pixels, well past the threshold, so a drag is running when the focus goes.
        Touches({MakeTouch(1, 60, 10, kMoved)});
        TakeEvents();
        EventSystem_OnApplicationFocus(m_System, false);
        Touches({MakeTouch(1, 90, 10, kMoved)});
        // Where input is ignored the running drag is ended, so that the handle is not left in the
        // middle of it. Otherwise the move to 90 is one more drag event.
        EXPECT_EQ((c.ignored ? Events{"handle-drag:end"} : Events{"handle-drag:drag"}), TakeEvents());
        TearDown();
    }
}

TEST_F(InputModules, TouchesHideTheMouseForTheirFrame)
{
    MakeSystem();
    g_Input.mousePresent = true;
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Hit(button, {0, 0, 100, 100});
    g_Input.mousePosition = Vector2{10, 10};
    // The touch is over nothing while the mouse is over the button, so an enter could come from
    // the mouse alone.
    Touches({MakeTouch(1, 500, 500, kStationary)});
    EXPECT_EQ(Events{}, TakeEvents()) << "the mouse over the button is not processed";
    Touches({});
    EXPECT_EQ((Events{"button:enter"}), TakeEvents());
}

TEST_F(InputModules, WhileTheCursorIsLockedTheMouseRecordHasNoPositionNoHoverAndNoDrag)
{
    MakeSystem();
    g_Input.touchSupported = false;
    g_Input.mousePresent = true;
    Transform& handle = Make("handle");
    Record(handle, "AllHandlers", "handle");
    // The rectangle starts at -10 so that it contains (-1, -1), the position a locked cursor
    // reports. The missing enter is then due to the lock and not to a missed hit.
    Hit(handle, {-10, -10, 500, 500});
    g_CursorLock = 1;
    g_Input.mousePosition = Vector2{10, 10};
    Frame();
    // Moves the mouse 70 pixels while it is locked; the delta must stay 0.
    g_Input.mousePosition = Vector2{80, 10};
    Frame();
    PointerEventData* left = PointerInputModule_GetLastPointerEventData(m_Module, kMouseLeftId);
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(-1.0f, left->m_Position.x);
    EXPECT_EQ(-1.0f, left->m_Position.y);
    EXPECT_EQ(0.0f, left->m_Delta.x);
    EXPECT_EQ(Events{}, TakeEvents()) << "the hit at (-1, -1) enters nothing while locked";
    g_CursorLock = 0;
    Frame();
    EXPECT_EQ((Events{"handle:enter"}), TakeEvents());
}

TEST_F(InputModules, TheTouchModuleWithoutTouchSupportMakesOneFingerOfTheLeftButton)
{
    MakeSystem(ZolvaEngine_EventSystems_TouchInputModule);
    g_Input.touchSupported = false;
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Hit(button, {0, 0, 100, 100});
    g_Input.mousePosition = Vector2{10, 10};
    g_Input.down[1] = g_Input.held[1] = true;   // right and middle are ignored
    g_Input.down[2] = true;
    Frame();
    EXPECT_EQ(Events{}, TakeEvents());
    g_Input.down[0] = g_Input.held[0] = true;
    Frame();
    EXPECT_EQ((Events{"button:enter", "button:down"}), TakeEvents());
    g_Input.down[0] = false;
    g_Input.up[0] = true;
    g_Input.held[0] = false;
    // The release also sends an exit, as for a real finger. A mouse in the standalone module would
    // keep hovering.
    Frame();
    EXPECT_EQ((Events{"button:up", "button:click", "button:exit"}), TakeEvents());
    EXPECT_EQ(kMouseLeftId, g_PointerIds.back());
    // The expected prefix is 12 characters long, hence the 12; the rest of the text is not
    // checked.
    EXPECT_EQ("Input: Faked", Text(TouchInputModule_ToString(reinterpret_cast<TouchInputModule*>(m_Module))).substr(0, 12));
}

TEST_F(InputModules, DeactivatingTheModuleExitsEveryPointerAndDropsTheRecords)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Hit(button, {0, 0, 100, 100});
    Touches({MakeTouch(1, 10, 10, kBegan), MakeTouch(2, 20, 20, kBegan)});
    EventSystem_SetSelectedGameObject(m_System, Script(button));
    TakeEvents();
    EXPECT_TRUE(BaseInputModule_IsPointerOverGameObject_Virtual(&m_Module->base, 1));
    EXPECT_FALSE(BaseInputModule_IsPointerOverGameObject_Virtual(&m_Module->base, kMouseLeftId)) << "the mouse was never asked";
    BaseInputModule_DeactivateModule_Virtual(&m_Module->base);
    // One exit for each of the two fingers on the button, then the deselect, as deactivating
    // clears the selection too.
    EXPECT_EQ((Events{"button:exit", "button:exit", "button:deselect"}), TakeEvents());
    EXPECT_EQ(nullptr, PointerInputModule_GetLastPointerEventData(m_Module, 1));
    EXPECT_EQ(nullptr, PointerInputModule_GetLastPointerEventData(m_Module, 2));
    EXPECT_FALSE(BaseInputModule_IsPointerOverGameObject_Virtual(&m_Module->base, 1));
}

TEST_F(InputModules, TheMouseStateTracksOneEntryPerButtonInFirstUseOrder)
{
    MakeSystem();
    MouseState* state = MouseState_New();
    PointerEventData* record = PointerEventData_New(nullptr);
    // The state is created here and held by nothing but a local variable, so a handle keeps it
    // alive until it is freed at the end of the test.
    uint32_t keep = kavrin_gchandle_new(&state->header, false);
    MouseState_SetButtonState(state, InputButton::Middle, FramePressState::Released, record);
    MouseState_SetButtonState(state, InputButton::Left, FramePressState::NotChanged, record);
    // Middle for the second time: the existing entry is updated, so the count stays 2 and Middle
    // keeps the first place. Its Released is overwritten by Pressed, which is why there is a press
    // and no release below.
    MouseState_SetButtonState(state, InputButton::Middle, FramePressState::Pressed, record);
    ASSERT_EQ(2, kavrin::list_detail::GetCount(state->m_TrackedButtons));
    EXPECT_EQ(InputButton::Middle, kavrin::list_detail::GetItem(state->m_TrackedButtons, 0)->m_Button);
    EXPECT_TRUE(MouseState_AnyPressesThisFrame(state));
    EXPECT_FALSE(MouseState_AnyReleasesThisFrame(state));

    struct Case
    {
        bool down, up;
        FramePressState expected;
        bool pressed, released;
    };
    // Down and up in the same frame is a state of its own that counts both as pressed and as
    // released, so a quick click between two frames is not lost.
    const Case cases[] = {
        {true, true, FramePressState::PressedAndReleased, true, true},
        {true, false, FramePressState::Pressed, true, false},
        {false, true, FramePressState::Released, false, true},
        {false, false, FramePressState::NotChanged, false, false},
    };
    for (const Case& c : cases)
    {
        g_Input.down[2] = c.down;
        g_Input.up[2] = c.up;
        const FramePressState got = PointerInputModule_StateForMouseButton(m_Module, 2);
        EXPECT_EQ(c.expected, got);
        MouseButtonEventData data{};
        data.buttonState = got;
        EXPECT_EQ(c.pressed, MouseButtonEventData_PressedThisFrame(&data));
        EXPECT_EQ(c.released, MouseButtonEventData_ReleasedThisFrame(&data));
    }
    kavrin_gchandle_free(keep);
}
}

namespace InputTests
{
TEST_F(InputModules, TheStandaloneModuleWantsActivationForAnyOneInput)
{
    MakeSystem();
    BaseInputModule* module = &m_Module->base;
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture. They work on
        // g_Input or on the module they are given.
        void (*arrange)(StandaloneInputModule*);
        bool expected;
    };
    // Each row changes one thing from the neutral state. An axis counts from any value that is not
    // approximately 0, so 0.01 is enough although it is far inside the dead zone for moves, while
    // the smallest float is not.
    const Case cases[] = {
        {"nothing", [](StandaloneInputModule*) {}, false},
        {"forced", [](StandaloneInputModule* m) { m->m_ForceModuleActive = true; }, true},
        {"submit", [](StandaloneInputModule*) { g_Input.buttonsDown = {"Submit"}; }, true},
        {"cancel", [](StandaloneInputModule*) { g_Input.buttonsDown = {"Cancel"}; }, true},
        {"another button", [](StandaloneInputModule*) { g_Input.buttonsDown = {"Fire1"}; }, false},
        {"horizontal axis", [](StandaloneInputModule*) { g_Input.axes["Horizontal"] = -0.2f; }, true},
        {"vertical axis", [](StandaloneInputModule*) { g_Input.axes["Vertical"] = 0.01f; }, true},
        {"an axis approximately 0", [](StandaloneInputModule*) { g_Input.axes["Vertical"] = std::numeric_limits<float>::denorm_min(); }, false},
        {"mouse moved", [](StandaloneInputModule* m) { m->m_MousePosition = Vector2{1.0f, 0.0f}; }, true},
        {"left button pressed", [](StandaloneInputModule*) { g_Input.down[0] = true; }, true},
        {"right button pressed", [](StandaloneInputModule*) { g_Input.down[1] = true; }, false},
        {"a touch", [](StandaloneInputModule*) { g_Input.touches = {MakeTouch(1, 0, 0, kStationary)}; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_Input = FakeInputState();
        Standalone()->m_ForceModuleActive = false;
        // Equal positions mean a still mouse. Without this the row where the mouse moved would
        // leave a difference for the rows after it.
        Standalone()->m_MousePosition = Standalone()->m_LastMousePosition = Vector2{0.0f, 0.0f};
        c.arrange(Standalone());
        EXPECT_EQ(c.expected, BaseInputModule_ShouldActivateModule_Virtual(module));
    }
    // A disabled module never wants activation.
    Standalone()->m_ForceModuleActive = true;
    // Forced activation is still on, so the refusal comes from the disabled component alone. The
    // chain of base members leads from the module up to its Behaviour part.
    Behaviour_set_enabled(&Standalone()->base.base.base.base.base, false);
    EXPECT_FALSE(BaseInputModule_ShouldActivateModule_Virtual(module));
}

TEST_F(InputModules, EachModuleIsSupportedByItsOwnDevices)
{
    struct Case
    {
        bool force, mouse, touch;
        bool standalone, touchModule;
    };
    // Force, mouse and touch, then the two answers. The standalone module accepts any of the
    // three; the touch module accepts force or touch, so a mouse alone supports just the
    // standalone one.
    const Case cases[] = {
        {false, false, false, false, false}, {true, false, false, true, true}, {false, true, false, true, false},
        {false, false, true, true, true},
    };
    MakeSystem();
    Transform& other = Make("touch-system");
    auto* touchModule = reinterpret_cast<TouchInputModule*>(Add(other, ZolvaEngine_EventSystems_TouchInputModule).GetInstance());
    // Both modules read the same fake, so one row's settings reach both of them.
    BaseInputModule_set_inputOverride(&touchModule->base.base, &m_Fake->base);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.force) + std::to_string(c.mouse) + std::to_string(c.touch));
        g_Input.mousePresent = c.mouse;
        g_Input.touchSupported = c.touch;
        Standalone()->m_ForceModuleActive = c.force;
        touchModule->m_ForceModuleActive = c.force;
        EXPECT_EQ(c.standalone, BaseInputModule_IsModuleSupported_Virtual(&m_Module->base));
        EXPECT_EQ(c.touchModule, BaseInputModule_IsModuleSupported_Virtual(&touchModule->base.base));
    }
}

TEST_F(InputModules, ActivationSelectsTheFirstSelectedObjectWhenNothingIsSelected)
{
    MakeSystem();
    Transform& first = Make("first");
    Record(first, "AllHandlers", "first");
    Transform& current = Make("current");
    Record(current, "AllHandlers", "current");
    EventSystem_set_firstSelectedGameObject(m_System, Script(first));
    // Called directly and not through a frame, so the selection can be checked before and after a
    // single activation.
    BaseInputModule_ActivateModule_Virtual(&m_Module->base);
    EXPECT_EQ(Script(first), EventSystem_get_currentSelectedGameObject(m_System));
    EventSystem_SetSelectedGameObject(m_System, Script(current));
    TakeEvents();
    BaseInputModule_ActivateModule_Virtual(&m_Module->base);
    EXPECT_EQ(Script(current), EventSystem_get_currentSelectedGameObject(m_System)) << "the current selection is kept";
    EXPECT_EQ(Events{}, TakeEvents());
    // The mouse starts still: no movement is seen in the first frame.
    g_Input.mousePosition = Vector2{30, 40};
    BaseInputModule_ActivateModule_Virtual(&m_Module->base);
    // Last and current position are both taken from the pointer at activation. Had the last one
    // stayed at 0, the jump to 30 would look like a movement.
    EXPECT_EQ(30.0f, Standalone()->m_LastMousePosition.x);
    EXPECT_EQ(30.0f, Standalone()->m_MousePosition.x);
}

TEST_F(InputModules, TheRightButtonPressesAndClicksButOnlyTheLeftOneHovers)
{
    MakeSystem();
    g_Input.touchSupported = false;
    g_Input.mousePresent = true;
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Hit(button, {0, 0, 100, 100});
    g_Input.mousePosition = Vector2{10, 10};
    Frame();
    EXPECT_EQ((Events{"button:enter"}), TakeEvents());
    EXPECT_EQ(kMouseLeftId, g_PointerIds.back());
    g_PointerIds.clear();
    // Pressed and released within one frame, which produces the whole sequence at once.
    g_Input.down[1] = g_Input.up[1] = true;
    Frame();
    EXPECT_EQ((Events{"button:down", "button:up", "button:click"}), TakeEvents()) << "no enter: the right record copies the left one's";
    EXPECT_EQ((std::vector<int32_t>{kMouseRightId, kMouseRightId, kMouseRightId}), g_PointerIds);
    PointerEventData* right = PointerInputModule_GetLastPointerEventData(m_Module, kMouseRightId);
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(InputButton::Right, right->m_Button);
    // The object the module last saw under the mouse, which the scene has kept in place for both
    // frames.
    EXPECT_EQ(Script(button), StandaloneInputModule_GetCurrentFocusedGameObject(Standalone()));
}

TEST_F(InputModules, TheModulesTextNamesItsTypeAndEachPointer)
{
    MakeSystem();
    Touches({MakeTouch(5, 10, 10, kBegan)});
    const std::string text = Text(PointerInputModule_ToString(m_Module));
    // A result of 0 means that the text starts with this heading. The comparison is exact,
    // including the letter case of the tags and the line break.
    EXPECT_EQ(0u, text.find("<b>Pointer Input Module of type: </b>ZolvaEngine.EventSystems.StandaloneInputModule\n")) << text;
    EXPECT_NE(std::string::npos, text.find("<B>Pointer:</b> 5\n<b>Position</b>: (10.0, 10.0)")) << text;
}
}

namespace InputTests
{
TEST_F(InputModules, ThePressedObjectDestroyedDuringItsPressReleasesQuietly)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "Destroyer", "button");
    // The hit object is a child without a press handler, so the press climbs to the button.
    // Destroying the button takes the entered child with it, and both the press target and the
    // entered object vanish during the frame.
    Transform& hover = Make("hover", &button);
    Record(hover, "Hover", "hover");
    Hit(hover, {0, 0, 100, 100});
    g_DestroyOnDown = button.GetGameObject();
    // Taken off the clean-up list before the press, because the handler will destroy it.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), button.GetGameObject()));
    LogCapture log;
    Touches({MakeTouch(1, 10, 10, kBegan)});
    EXPECT_EQ((Events{"hover:enter", "button:down"}), TakeEvents());
    // The child that the entry points to was destroyed with its parent, so it must not be reported
    // again.
    g_Hits.clear();
    Touches({MakeTouch(1, 10, 10, kMoved)});
    Touches({MakeTouch(1, 10, 10, kEnded)});
    EXPECT_EQ(Events{}, TakeEvents()) << "nothing is left to receive the up, click or exit";
    EXPECT_EQ(nullptr, PointerInputModule_GetLastPointerEventData(m_Module, 1));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(InputModules, TheEventSystemDestroyedFromAPressHandlerEndsTheFrameQuietly)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "Destroyer", "button");
    Hit(button, {0, 0, 100, 100});
    // MakeSystem created the event system's object before any other, so it is the first entry.
    // Creating something ahead of MakeSystem in this test would destroy the wrong object.
    GameObject* system = m_Created.front();
    g_DestroyOnDown = system;
    m_Created.erase(m_Created.begin());
    LogCapture log;
    Touches({MakeTouch(1, 10, 10, kBegan)});
    // There is no enter, since the Destroyer class has no such handler. No further frame may be
    // run here: m_System points to the system that was just destroyed.
    EXPECT_EQ((Events{"button:down"}), TakeEvents());
    EXPECT_EQ(nullptr, EventSystem_get_current()) << "the destroyed system left the list";
    EXPECT_TRUE(log.Entries().empty());
}
}

namespace InputTests
{
TEST_F(InputModules, ThePlainInputSourceForwardsEveryMemberToTheEngine)
{
    MakeSystem();
    g_Native = NativeInputState();
    // A plain BaseInput on an object of its own, called through its virtual members, so that it is
    // the forwarding that is tested and not the fake.
    auto* input = reinterpret_cast<BaseInput*>(Add(Make("plain"), ZolvaEngine_EventSystems_BaseInput).GetInstance());
    g_Native.touchCount = 3;
    EXPECT_EQ(3, BaseInput_get_touchCount_Virtual(input));
    const Touch touch = BaseInput_GetTouch_Virtual(input, 2);
    EXPECT_EQ(102, touch.m_FingerId);
    EXPECT_EQ(8.0f, touch.m_Position.y);
    EXPECT_EQ(2, touch.m_Phase);
    EXPECT_EQ(0.5f, touch.m_AzimuthAngle) << "the whole record, to its last field";
    const Vector2 mouse = BaseInput_get_mousePosition_Virtual(input);
    EXPECT_EQ(1.0f, mouse.x);
    EXPECT_EQ(2.0f, mouse.y);
    EXPECT_EQ(5.0f, BaseInput_get_mouseScrollDelta_Virtual(input).y);
    EXPECT_TRUE(BaseInput_GetMouseButtonDown_Virtual(input, 1));
    EXPECT_FALSE(BaseInput_GetMouseButtonDown_Virtual(input, 0));
    EXPECT_TRUE(BaseInput_GetMouseButtonUp_Virtual(input, 2));
    EXPECT_TRUE(BaseInput_GetMouseButton_Virtual(input, 0));
    EXPECT_TRUE(BaseInput_get_mousePresent_Virtual(input));
    EXPECT_FALSE(BaseInput_get_touchSupported_Virtual(input));
    EXPECT_EQ(0.25f, BaseInput_GetAxisRaw_Virtual(input, kavrin_string_new("Horizontal")));
    EXPECT_TRUE(BaseInput_GetButtonDown_Virtual(input, kavrin_string_new("Submit")));
    // Exactly one query for each of the two calls, with the names unchanged and in order.
    EXPECT_EQ((std::vector<std::string>{"Horizontal", "Submit"}), g_Native.names);
    EXPECT_EQ("abc", Text(BaseInput_get_compositionString_Virtual(input)));
    BaseInput_set_imeCompositionMode_Virtual(input, 2);
    EXPECT_EQ(2, g_Native.imeMode);
    EXPECT_EQ(2, BaseInput_get_imeCompositionMode_Virtual(input));
    BaseInput_set_compositionCursorPos_Virtual(input, Vector2{9.0f, 10.0f});
    // The native stores the value before it overwrites its argument with -1, so what arrived is
    // what is kept.
    EXPECT_EQ(9.0f, g_Native.cursor.x);
    EXPECT_EQ(10.0f, BaseInput_get_compositionCursorPos_Virtual(input).y);

    // The module's own source is that plain component when nothing overrides it.
    BaseInputModule_set_inputOverride(&m_Module->base, nullptr);
    BaseInput* found = BaseInputModule_get_input(&m_Module->base);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(ZolvaEngine_EventSystems_BaseInput.get(), kavrin_object_get_class(&found->base.base.base.base.base.header))
        << "the fake input on the module's object is a subclass, so a plain one is added";
    // The module now reads the plain source, which takes its count from here, so it is left with
    // no touches.
    g_Native.touchCount = 0;
}
}

namespace InputTests
{
TEST_F(InputModules, TheTouchModuleWantsActivationForTouchesOrTheFakeFingersMouse)
{
    MakeSystem(ZolvaEngine_EventSystems_TouchInputModule);
    auto* module = reinterpret_cast<TouchInputModule*>(m_Module);
    struct Case
    {
        const char* what;
        bool touchSupported;
        bool force;
        bool mouseDown, mouseMoved, touch;
        bool expected;
    };
    // The two halves mirror each other: a touch device reacts to a touch and not to the mouse, and
    // without touch support the mouse counts while a touch does not. Force wins on its own.
    const Case cases[] = {
        {"touch device, nothing", true, false, false, false, false, false},
        {"touch device, a touch", true, false, false, false, true, true},
        {"touch device, the mouse", true, false, true, true, false, false},
        {"forced", true, true, false, false, false, true},
        {"fake input, mouse down", false, false, true, false, false, true},
        {"fake input, mouse moved", false, false, false, true, false, true},
        {"fake input, a touch", false, false, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_Input = FakeInputState();
        g_Input.touchSupported = c.touchSupported;
        g_Input.down[0] = c.mouseDown;
        if (c.touch)
            g_Input.touches = {MakeTouch(1, 0, 0, kStationary)};
        module->m_ForceModuleActive = c.force;
        module->m_LastMousePosition = Vector2{0.0f, 0.0f};
        // A difference of 3 pixels from the last position is what the module takes for movement;
        // the mouse position in g_Input is not involved.
        module->m_MousePosition = Vector2{c.mouseMoved ? 3.0f : 0.0f, 0.0f};
        EXPECT_EQ(c.expected, BaseInputModule_ShouldActivateModule_Virtual(&module->base.base));
    }
}

TEST_F(InputModules, TheTouchModuleOnATouchDeviceTapsWithRealTouches)
{
    MakeSystem(ZolvaEngine_EventSystems_TouchInputModule);
    Transform& button = Make("button");
    Record(button, "AllHandlers", "button");
    Hit(button, {0, 0, 100, 100});
    EventSystem_SetSelectedGameObject(m_System, Script(button));
    TakeEvents();
    // The button is selected and Submit is pressed, which would give an update and a submit with
    // the standalone module. Their absence is what this test checks.
    g_Input.buttonsDown = {"Submit"};
    Touches({MakeTouch(9, 10, 10, kBegan)});
    EXPECT_EQ((Events{"button:enter", "button:down"}), TakeEvents()) << "no update-selected or navigation events";
    Touches({MakeTouch(9, 10, 10, kEnded)});
    EXPECT_EQ((Events{"button:up", "button:click", "button:exit"}), TakeEvents());
    EXPECT_EQ(9, g_PointerIds.back());
}
}

namespace InputTests
{
TEST_F(InputModules, AMouseQueryThatAnswersNothingEndsTheMouseStep)
{
    MakeSystem(TestClass("NoMouseModule"));
    g_Input.mousePresent = true;
    g_Input.touchSupported = false;
    // Starts after the system is up, so the check for an empty log covers just the frame in which
    // the query returns null.
    LogCapture log;
    Frame();
    EXPECT_TRUE(log.Entries().empty());
    // With no mouse state there is nothing to take a focused object from, so it stays null.
    EXPECT_EQ(nullptr, StandaloneInputModule_GetCurrentFocusedGameObject(Standalone()));
}
}
