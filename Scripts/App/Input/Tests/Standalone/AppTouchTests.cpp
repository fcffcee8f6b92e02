// The app's touch widgets over real game objects, in their own process: the touch-only input module
// fed by a scripted input source and a scripted raycaster, the app's toggles and their group, the
// panel owned by one pointer, and the swipe toggle. The engine's input natives and clock are fakes
// the tests set.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Screens/SwipeToggle.h"
#include "Scripts/App/Layout/AutoHideScrollbar.h"
#include "Scripts/App/Widgets/TintButton.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Viewer/TouchCameraInput.h"
#include "Scripts/App/Viewer/VisibilityToggleGroup.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/App/Input/TouchOnlyInputModule.h"
#include "Scripts/App/Input/TouchOwner.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Selectable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Drives the app's touch widgets without a real screen: a test writes touches, mouse and clock
// into globals, runs one event system frame, and compares what the recorders wrote down. In that
// frame the input module reads the scripted source, the raycaster answers from a list of
// rectangles, and the handlers append strings to shared lists. The fixture starts the runtime once
// per process and clears this state before each test, so tests do not see each other's events.
// Input module tests must build the event system before running a frame; the others call the
// widgets' functions directly and need no system.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // The fixture runs the static initialisation itself, as the first step of its suite start-up,
    // so the boot code must not run it too.
    options.runStaticInit = false;
    return options;
}

namespace TouchTests
{
using namespace ZolvaEngine::EventSystems;
using ZolvaEngine::Rect;
using ZolvaEngine::Touch;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;
using ScriptGameObject = ZolvaEngine::GameObject;

// Class registration, runtime start-up and the lookup in TestClass all use this one name. If they
// differed, the test classes would not be found.
const char kAssembly[] = "AppTouchTests.dll";

// These values go unchanged into a touch's m_Phase field, which is why the enum is based on
// int32_t.
enum : int32_t
{
    kBegan = 0,
    kMoved = 1,
    kStationary = 2,
    kEnded = 3,
    kCanceled = 4,
};

// ---- the scripted input: the module's source and the engine natives read the same state ----

struct TouchInputState
{
    // A touch's index is its place in this vector, and the touch count is the vector's size. A
    // test describes a frame by replacing the whole vector.
    std::vector<Touch> touches;
    Vector2 mouse{0.0f, 0.0f};
    // Indexed by mouse button, 0 to 2. Only the engine native reads it; the scripted source
    // reports its buttons as up whatever is set here.
    bool held[3] = {};
    bool touchSupported = true;
};
// Both the module's source and the engine natives read this object, so code that asks either one
// sees the same touches and mouse position.
TouchInputState g_Touch;
// Time in seconds, which moves only when a test assigns it. That makes gaps between taps exact and
// independent of the machine's speed.
float g_Now = 0.0f;

float TouchFakeUnscaledTime() { return g_Now; }
// Serves two unrelated natives that both return an integer: the operating system family and the
// cursor lock state.
int32_t TouchFakeZero() { return 0; }
int32_t TouchNativeCount() { return static_cast<int32_t>(g_Touch.touches.size()); }
void TouchNativeGetTouch(int32_t index, Touch& touch)
{
    // An index outside the vector yields a value-initialised touch instead of reading past the
    // end. The range check comes first, so the cast to size_t does not see a negative number.
    touch = index >= 0 && index < TouchNativeCount() ? g_Touch.touches[static_cast<size_t>(index)] : Touch{};
}
void TouchNativeMouse(Vector3& position) { position = Vector3{g_Touch.mouse.x, g_Touch.mouse.y, 0.0f}; }
// The range is tested before the array is read, so a button number such as 3 or -1 is simply not
// held.
bool TouchNativeHeld(int32_t button) { return button >= 0 && button < 3 && g_Touch.held[button]; }
bool TouchNativeSupported() { return g_Touch.touchSupported; }

// Holds no data of its own, because everything it reports comes from g_Touch. The base is what
// MakeSystem hands to the module as its input override.
struct TouchSource
{
    BaseInput base;
};
int32_t TouchSource_touchCount(TouchSource*) { return TouchNativeCount(); }
Touch TouchSource_GetTouch(TouchSource*, int32_t index)
{
    Touch touch{};
    // Goes through the same function as the engine native, so a bad index gives the same default
    // touch on both paths.
    TouchNativeGetTouch(index, touch);
    return touch;
}
bool TouchSource_touchSupported(TouchSource*) { return g_Touch.touchSupported; }
// The mouse is reported as present so that its silence is a real result: the module sees a mouse
// that moves and still must send nothing for it.
bool TouchSource_mousePresent(TouchSource*) { return true; }
Vector2 TouchSource_mousePosition(TouchSource*) { return g_Touch.mouse; }
// Registered for all three button queries: down, up and held. A test that needs a held button sets
// g_Touch.held, which the widgets read through the engine native.
bool TouchSource_mouseFalse(TouchSource*, int32_t) { return false; }

// ---- the scripted raycaster: chosen objects under chosen screen rectangles ----

struct TouchHit
{
    ScriptGameObject* gameObject;
    Rect rect;
};
// Order matters: where rectangles overlap, each one that contains the point gives a result, in the
// order the test added them.
std::vector<TouchHit> g_TouchHits;

struct TouchRaycaster
{
    BaseRaycaster base;
};
// Answers a raycast from g_TouchHits instead of from geometry. The rectangles are half-open: for
// {0, 0, 100, 50} a point at x = 0 hits and a point at x = 100 misses. The test is written as a
// negated "inside", since comparisons with NaN are false and a plain "outside" test would let NaN
// through.
void TouchRaycaster_Raycast(TouchRaycaster* self, PointerEventData* eventData, RaycastResultList* results)
{
    const Vector2 p = eventData->m_Position;
    for (const TouchHit& hit : g_TouchHits)
    {
        // A NaN position is inside nothing.
        if (!(p.x >= hit.rect.m_XMin && p.x < hit.rect.m_XMin + hit.rect.m_Width && p.y >= hit.rect.m_YMin &&
              p.y < hit.rect.m_YMin + hit.rect.m_Height))
            continue;
        RaycastResult result{};
        result.m_GameObject = hit.gameObject;
        result.module = &self->base;
        result.distance = 1.0f;
        // The count is taken before the result is added, so the first hit gets index 0 and the
        // second gets 1.
        result.index = static_cast<float>(kavrin::list_detail::GetCount(results));
        result.screenPosition = p;
        kavrin::list_detail::Add(results, result);
    }
}
// With no camera, positions stay in plain screen coordinates, the same ones the hit rectangles
// use.
ZolvaEngine::Camera* TouchRaycaster_eventCamera(TouchRaycaster*) { return nullptr; }

// ---- recorders ----

struct TouchRecorder
{
    ZolvaEngine::MonoBehaviour base;
    // Index of this recorder's name in g_TouchNames. Record sets it right after the component is
    // added, and an event raised before that would be filed under whatever the field held.
    int32_t tag;
};
// Names by tag. Entries are only appended during a test, so a tag stays valid until SetUp clears
// the list.
std::vector<std::string> g_TouchNames;
// Pointer events in the order they arrived, each as "name:kind", for example "button:down". One
// list for all objects lets a test check the order between two of them.
std::vector<std::string> g_TouchEvents;
// The click count carried by each click event, in order. Two separate taps give {1, 1} and a
// double tap gives {1, 2}.
std::vector<int32_t> g_TouchClickCounts;

void TouchNote(TouchRecorder* self, const char* kind) { g_TouchEvents.push_back(g_TouchNames[static_cast<size_t>(self->tag)] + ":" + kind); }
void TouchRecorder_Enter(TouchRecorder* self, PointerEventData*) { TouchNote(self, "enter"); }
void TouchRecorder_Exit(TouchRecorder* self, PointerEventData*) { TouchNote(self, "exit"); }
void TouchRecorder_Down(TouchRecorder* self, PointerEventData*) { TouchNote(self, "down"); }
void TouchRecorder_Up(TouchRecorder* self, PointerEventData*) { TouchNote(self, "up"); }
// Stores the click count on top of the event, because the event text alone cannot tell a single
// click from a double one.
void TouchRecorder_Click(TouchRecorder* self, PointerEventData* data)
{
    TouchNote(self, "click");
    g_TouchClickCounts.push_back(data->m_ClickCount);
}

// Adds no field, but gives the class with all five pointer handlers a C++ type of its own to
// register. The handlers take a TouchRecorder pointer, which works because the recorder is the
// first member.
struct TouchHandlersRecorder
{
    TouchRecorder base;
};
struct TouchHoverRecorder
{
    TouchRecorder base;
};

// Listener of toggle events: "tag on" / "tag off".
std::vector<std::string> g_ToggleCalls;
// Writes to g_ToggleCalls and not to the pointer events, so a test can check widget notifications
// without the pointer traffic that caused them.
void TouchRecorder_Toggled(TouchRecorder* self, bool value) { g_ToggleCalls.push_back(g_TouchNames[static_cast<size_t>(self->tag)] + (value ? " on" : " off")); }
void TouchRecorder_Clicked(TouchRecorder* self) { g_ToggleCalls.push_back(g_TouchNames[static_cast<size_t>(self->tag)] + " click"); }

// A target graphic that records its alpha fades as alpha * 10 + duration.
struct TouchGraphic
{
    ZolvaEngine::UI::Graphic base;
};
// Each fade is packed into one number: 10.1 is a fade to alpha 1 over 0.1 s, 0.75 is a fade to 0
// over 0.75 s, and 10 or 0 is a change at once. The two parts stay readable as long as durations
// are short.
std::vector<float> g_TouchFades;
void TouchGraphic_CrossFadeAlpha(TouchGraphic*, float alpha, float duration, bool) { g_TouchFades.push_back(alpha * 10.0f + duration); }

// A panel with fixed margins.
struct TouchPanel
{
    App::TouchOwner base;
};
// The four margins all differ, so a clamp that mixed up two sides would give a wrong number. With
// the 800 x 600 canvas and the 100 x 50 panel they allow x from 10 to 680 and y from 40 to 520.
float TouchPanel_Left(TouchPanel*) { return 10.0f; }
float TouchPanel_Right(TouchPanel*) { return 20.0f; }
float TouchPanel_Top(TouchPanel*) { return 30.0f; }
float TouchPanel_Bottom(TouchPanel*) { return 40.0f; }
}

// Each registration ties C++ functions to managed signatures by text, so a signature must match
// the base class's method for the override to take effect. Record and TestClass look classes up by
// the managed name, which can differ from the C++ one: TouchHandlersRecorder is found as
// "TouchHandlers".
KAVRIN_BEGIN_CLASS(TouchTests_TouchSource, TouchTests::TouchSource, TouchTests::kAssembly,
                   "public class TouchTests.TouchSource : ZolvaEngine.EventSystems.BaseInput")
    KAVRIN_METHOD(TouchTests::TouchSource_touchCount, "public override get_touchCount()")
    KAVRIN_METHOD(TouchTests::TouchSource_GetTouch, "public override GetTouch(index)")
    KAVRIN_METHOD(TouchTests::TouchSource_touchSupported, "public override get_touchSupported()")
    KAVRIN_METHOD(TouchTests::TouchSource_mousePresent, "public override get_mousePresent()")
    KAVRIN_METHOD(TouchTests::TouchSource_mousePosition, "public override get_mousePosition()")
    KAVRIN_METHOD(TouchTests::TouchSource_mouseFalse, "public override GetMouseButtonDown(button)")
    KAVRIN_METHOD(TouchTests::TouchSource_mouseFalse, "public override GetMouseButtonUp(button)")
    KAVRIN_METHOD(TouchTests::TouchSource_mouseFalse, "public override GetMouseButton(button)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TouchTests_TouchRaycaster, TouchTests::TouchRaycaster, TouchTests::kAssembly,
                   "public class TouchTests.TouchRaycaster : ZolvaEngine.EventSystems.BaseRaycaster")
    KAVRIN_METHOD(TouchTests::TouchRaycaster_Raycast, "public override Raycast(eventData, resultAppendList)")
    KAVRIN_METHOD(TouchTests::TouchRaycaster_eventCamera, "public override get_eventCamera()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TouchTests_TouchRecorder, TouchTests::TouchRecorder, TouchTests::kAssembly,
                   "public class TouchTests.TouchRecorder : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Toggled, "public Toggled(value)")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Clicked, "public Clicked()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TouchTests_TouchHandlers, TouchTests::TouchHandlersRecorder, TouchTests::kAssembly,
                   "public class TouchTests.TouchHandlers : TouchTests.TouchRecorder, ZolvaEngine.EventSystems.IPointerEnterHandler, "
                   "ZolvaEngine.EventSystems.IPointerExitHandler, ZolvaEngine.EventSystems.IPointerDownHandler, "
                   "ZolvaEngine.EventSystems.IPointerUpHandler, ZolvaEngine.EventSystems.IPointerClickHandler")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Enter, "public virtual OnPointerEnter(eventData)")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Exit, "public virtual OnPointerExit(eventData)")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Down, "public virtual OnPointerDown(eventData)")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Up, "public virtual OnPointerUp(eventData)")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Click, "public virtual OnPointerClick(eventData)")
KAVRIN_END_CLASS()

// Hover only: an object without a click handler.
KAVRIN_BEGIN_CLASS(TouchTests_TouchHover, TouchTests::TouchHoverRecorder, TouchTests::kAssembly,
                   "public class TouchTests.TouchHover : TouchTests.TouchRecorder, ZolvaEngine.EventSystems.IPointerEnterHandler, "
                   "ZolvaEngine.EventSystems.IPointerExitHandler")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Enter, "public virtual OnPointerEnter(eventData)")
    KAVRIN_METHOD(TouchTests::TouchRecorder_Exit, "public virtual OnPointerExit(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TouchTests_TouchGraphic, TouchTests::TouchGraphic, TouchTests::kAssembly,
                   "public class TouchTests.TouchGraphic : ZolvaEngine.UI.Graphic")
    KAVRIN_METHOD(TouchTests::TouchGraphic_CrossFadeAlpha, "public override CrossFadeAlpha(alpha, duration, ignoreTimeScale)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TouchTests_TouchPanel, TouchTests::TouchPanel, TouchTests::kAssembly, "public class TouchTests.TouchPanel : App.TouchOwner")
    KAVRIN_METHOD(TouchTests::TouchPanel_Left, "protected override get_LeftMargin()")
    KAVRIN_METHOD(TouchTests::TouchPanel_Right, "protected override get_RightMargin()")
    KAVRIN_METHOD(TouchTests::TouchPanel_Top, "protected override get_TopMargin()")
    KAVRIN_METHOD(TouchTests::TouchPanel_Bottom, "protected override get_BottomMargin()")
KAVRIN_END_CLASS()


namespace TouchTests
{
using NativeRect = ::UI::RectTransform;

// Copies a managed string into a std::string so it can be compared and printed. A null string
// becomes "<null>", which keeps it apart from an empty one in a failed check.
std::string TouchText(kavrin::String* text)
{
    if (text == nullptr)
        return "<null>";
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    // The returned length is used instead of a search for the terminator, and the copy is made
    // before the runtime's buffer is freed.
    std::string result(utf8, length);
    kavrin_free(utf8);
    return result;
}

// Starts from a value-initialised touch, so fields not named here have the same content in each
// test. The type defaults to 0; one test passes 1 for an indirect touch.
Touch MakeTouch(int32_t finger, float x, float y, int32_t phase, int32_t type = 0)
{
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = Vector2{x, y};
    touch.m_Phase = phase;
    touch.m_Type = type;
    return touch;
}

// Fixture behind all the tests here. It owns the objects it makes and the handles that keep
// managed helpers alive; both are released in TearDown. The event system is optional and exists
// only after MakeSystem.
class AppTouch : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The derived suite shares this process's one start-up.
        static bool started = false;
        if (started)
            return;
        // Set before the work is done, so if the start-up check below fails, a later suite does
        // not try to initialise the same process a second time.
        started = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // A failed ASSERT leaves this function at once, so the fakes are bound only on a runtime
        // that started without errors.
        ASSERT_EQ(0, kavrin_startup_error_count());
        // These calls replace the engine's clock, touch and mouse natives with the fakes. The
        // names must match the managed externs exactly, and they are bound before the start-up
        // below runs.
        kavrin::AddInternalCall("ZolvaEngine.Time::get_unscaledTime", &TouchFakeUnscaledTime);
        kavrin::AddInternalCall("ZolvaEngine.SystemInfo::GetOperatingSystemFamily", &TouchFakeZero);
        kavrin::AddInternalCall("ZolvaEngine.Cursor::get_lockState", &TouchFakeZero);
        kavrin::AddInternalCall("ZolvaEngine.Input::get_touchCount", &TouchNativeCount);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_CALL_GetTouch", &TouchNativeGetTouch);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_get_mousePosition", &TouchNativeMouse);
        kavrin::AddInternalCall("ZolvaEngine.Input::GetMouseButton", &TouchNativeHeld);
        kavrin::AddInternalCall("ZolvaEngine.Input::get_touchSupported", &TouchNativeSupported);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // The capture lives only inside this block, so log lines written by later tests are
            // not caught by it.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // Created only when the process has none yet. TaggedPart dereferences the tag manager
        // without a check and relies on this step.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    // Clears the recorders and the process-wide state of the widgets. Without it, registered
    // raycasters, selectables, gesture listeners or the input lock of one test would reach into
    // the next. Tests may also call it themselves to start again within one test body.
    void SetUp() override
    {
        g_Touch = TouchInputState();
        g_TouchHits.clear();
        g_TouchNames.clear();
        g_TouchEvents.clear();
        g_TouchClickCounts.clear();
        g_ToggleCalls.clear();
        g_TouchFades.clear();
        // The clock starts at 10 s. Tests that measure gaps exactly set it to 0 first.
        g_Now = 10.0f;
        EventSystem_ResetForTests();
        EventSystem_set_current(nullptr);
        RaycasterManager_ResetForTests();
        ZolvaEngine::UI::Selectable_ResetAllSelectablesForTests();
        App::ScreenScale_ResetForTests();
        App::InputLock_ResetForTests();
        App::TouchGestureEvents::ResetStaticsForTests();
    }

    void TearDown() override
    {
        // The objects go first, while the handles still keep delegates and event data alive.
        // Freeing the handles earlier would let the collector take something an object uses while
        // it is torn down.
        m_Objects.DestroyAll();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        // Emptied after freeing, so a TearDown called by a test and the later one from the
        // framework do not free the same handle twice.
        m_Handles.clear();
    }

    // The node belongs to m_Objects and lives until TearDown; the returned reference must not be
    // used after that.
    NativeRect& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<NativeRect>(name, parent); }

    static ScriptGameObject* Script(Transform& transform)
    {
        return reinterpret_cast<ScriptGameObject*>(ScriptingWrapperFor(transform.GetGameObject()));
    }
    static ZolvaEngine::RectTransform* ScriptRect(Transform& transform)
    {
        // The cast is unchecked and valid only for a RectTransform. Nodes from Make qualify, since
        // that helper creates no other kind.
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&transform));
    }

    // Takes the managed name without its namespace, for example "TouchRecorder".
    static kavrin::Class* TestClass(const char* name) { return kavrin_class_from_name(kavrin_image_loaded(kAssembly), "TouchTests", name); }

    template <class T>
    T* Add(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The script class is set before the component is attached, so the game object receives a
        // behaviour that already knows which managed type it is.
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        // The managed instance is cast without a check, so T must be the C++ layout registered for
        // klass.
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    TouchRecorder* Record(Transform& transform, const char* className, const char* name)
    {
        auto* recorder = Add<TouchRecorder>(transform, TestClass(className));
        // The tag is the list's size before the name is pushed, which is exactly the index the
        // name gets: 0 for the first recorder, 1 for the second.
        recorder->tag = static_cast<int32_t>(g_TouchNames.size());
        g_TouchNames.push_back(name);
        return recorder;
    }

    // The event system with the touch-only module reading the scripted source, and the raycaster;
    // one frame makes the module current.
    void MakeSystem()
    {
        Transform& system = Make("EventSystem");
        m_System = Add<EventSystem>(system, ZolvaEngine_EventSystems_EventSystem);
        m_Module = Add<App::TouchOnlyInputModule>(system, App_TouchOnlyInputModule);
        // No touch exists during the first frame, so the module would not ask to be active by
        // itself. Forcing it makes that frame choose it.
        m_Module->m_ForceModuleActive = true;
        auto* source = Add<TouchSource>(system, TestClass("TouchSource"));
        // Set before the first frame, so the module does not read any other input source.
        BaseInputModule_set_inputOverride(&m_Module->base.base, &source->base);
        Add<TouchRaycaster>(Make("Raycaster"), TestClass("TouchRaycaster"));
        Frame();
        // A failed ASSERT in a helper leaves only the helper. The test itself goes on, and its
        // later checks fail as well.
        ASSERT_EQ(&m_Module->base.base, EventSystem_get_currentInputModule(m_System));
    }

    // Needs MakeSystem first, since m_System is null until then.
    void Frame() { EventSystem_Update(m_System); }
    void Touches(std::vector<Touch> touches)
    {
        // The new list replaces the old one and is seen by exactly one update. A finger that is
        // simply left out gets no end phase, so tests that lift a finger send an ended touch.
        g_Touch.touches = std::move(touches);
        Frame();
    }
    // A press and a release in two frames with the clock unchanged between them. The list is
    // emptied afterwards without another frame, so the ended touch is not delivered again by the
    // next update.
    void Tap(int32_t finger, float x, float y)
    {
        Touches({MakeTouch(finger, x, y, kBegan)});
        Touches({MakeTouch(finger, x, y, kEnded)});
        g_Touch.touches.clear();
    }
    // The target is stored as its managed game object, which is what a raycast result carries.
    void Hit(Transform& target, Rect rect) { g_TouchHits.push_back({Script(target), rect}); }

    std::vector<std::string> TakeEvents()
    {
        // Copies and empties the list, so the next check sees only what happened since this one.
        std::vector<std::string> events = g_TouchEvents;
        g_TouchEvents.clear();
        return events;
    }

    // Builds an object whose recorder writes "name on" or "name off", and wraps its Toggled method
    // in a delegate. The lookup's last argument is the parameter count and must agree with the
    // method. The handle keeps the delegate alive until TearDown.
    ZolvaEngine::Events::EventCallback1<bool>* ToggleListener(const char* name)
    {
        TouchRecorder* target = Record(Make("listener"), "TouchRecorder", name);
        auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(
            kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<bool>(), &target->base.base.base.base.header,
                                kavrin_class_get_method_from_name(TestClass("TouchRecorder"), "Toggled", 1)));
        m_Handles.push_back(kavrin_gchandle_new(&callback->base.header, false));
        return callback;
    }

    template <class T>
    T* MakeToggle(const char* name, kavrin::Class* klass, App::ToggleGroupOverride* group = nullptr)
    {
        // Makes a node of the same name for the toggle. MakeToggleOn is for tests that also need
        // the node, for instance to place a hit rectangle over it.
        return MakeToggleOn<T>(Make(name), name, klass, group);
    }

    template <class T>
    T* MakeToggleOn(NativeRect& node, const char* name, kavrin::Class* klass, App::ToggleGroupOverride* group = nullptr)
    {
        T* toggle = Add<T>(node, klass);
        // Works for toggles whose layout begins with ToggleBase, directly or through nested bases.
        // Another T would compile and read the wrong memory.
        auto* base = reinterpret_cast<App::ToggleBase*>(toggle);
        // The toggle joins its group before the listener is attached, so nothing it raises on
        // joining is recorded as its own event.
        if (group != nullptr)
            App::ToggleBase_set_group(base, group);
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&base->onValueChanged->base, ToggleListener(name));
        return toggle;
    }

    // Builds event data by hand for tests that call a widget directly, with no event system behind
    // it. The data stays alive through its handle even after the call it was made for.
    PointerEventData* Pointer(int32_t id, Vector2 position, Vector2 delta, ScriptGameObject* entered = nullptr)
    {
        PointerEventData* data = PointerEventData_New(nullptr);
        data->m_PointerId = id;
        data->m_Position = position;
        data->m_Delta = delta;
        data->m_PointerEnter = entered;
        m_Handles.push_back(kavrin_gchandle_new(&data->base.base.header, false));
        return data;
    }

    EventSystem* m_System = nullptr;
    App::TouchOnlyInputModule* m_Module = nullptr;
    AppTesting::TestObjects m_Objects;
    // Handles for delegates and event data. Whatever is added here is freed in TearDown, so
    // callers do not free anything themselves.
    std::vector<uint32_t> m_Handles;
};

using Events = std::vector<std::string>;

// ---- the touch-only input module ----

TEST_F(AppTouch, TheModuleAsksToBeActiveOnlyForHeldTouches)
{
    MakeSystem();
    // A forced module asks to be active whatever the input is, which would hide the rule under
    // test.
    m_Module->m_ForceModuleActive = false;
    g_Touch.mouse = Vector2{50, 50};
    App::TouchOnlyInputModule_UpdateModule(m_Module);
    // Two updates with different positions are needed, since the module can notice movement only
    // by comparing one update with the previous one.
    g_Touch.mouse = Vector2{90, 10};
    App::TouchOnlyInputModule_UpdateModule(m_Module);
    EXPECT_FALSE(App::TouchOnlyInputModule_ShouldActivateModule(m_Module)) << "a moving mouse never activates it";
    struct Case
    {
        int32_t phase;
        bool activates;
    };
    const Case cases[] = {{kBegan, true}, {kMoved, true}, {kStationary, true}, {kEnded, false}, {kCanceled, false}};
    for (const Case& c : cases)
    {
        g_Touch.touches = {MakeTouch(1, 5, 5, c.phase)};
        EXPECT_EQ(c.activates, App::TouchOnlyInputModule_ShouldActivateModule(m_Module)) << c.phase;
    }
    // One held touch is enough, even when the first in the list has already ended. A check that
    // looked only at index 0 would fail here.
    g_Touch.touches = {MakeTouch(1, 5, 5, kEnded), MakeTouch(2, 5, 5, kStationary)};
    EXPECT_TRUE(App::TouchOnlyInputModule_ShouldActivateModule(m_Module));

    g_Touch.touches.clear();
    g_Touch.touchSupported = false;
    EXPECT_FALSE(App::TouchOnlyInputModule_IsModuleSupported(m_Module));
    // The force flag overrides both answers: the module then counts as supported without touch
    // hardware, and asks to be active with an empty touch list.
    m_Module->m_ForceModuleActive = true;
    EXPECT_TRUE(App::TouchOnlyInputModule_IsModuleSupported(m_Module)) << "forced on a device without touch";
    EXPECT_TRUE(App::TouchOnlyInputModule_ShouldActivateModule(m_Module));
}

TEST_F(AppTouch, ATapSendsEnterDownUpClickExitAndTheMouseSendsNothing)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "TouchHandlers", "button");
    Hit(button, {0, 0, 100, 50});

    g_Touch.mouse = Vector2{10, 10};    // over the button, moving, no touch: nothing
    Frame();
    g_Touch.mouse = Vector2{20, 10};
    Frame();
    EXPECT_TRUE(TakeEvents().empty());

    // The press frame gives enter before down. The release frame gives up, click and then exit, as
    // a lifted finger no longer hovers over anything.
    Touches({MakeTouch(5, 10, 10, kBegan)});
    EXPECT_EQ((Events{"button:enter", "button:down"}), TakeEvents());
    Touches({MakeTouch(5, 10, 10, kEnded)});
    EXPECT_EQ((Events{"button:up", "button:click", "button:exit"}), TakeEvents());
    EXPECT_EQ(nullptr, PointerInputModule_GetLastPointerEventData(&m_Module->base, 5)) << "a lifted finger drops its record";

    // An indirect touch (type 1) is a finger like any other.
    Tap(6, 10, 10);
    // One second is well past the click window, so the taps of fingers 6 and 7 are separate ones.
    g_Now += 1.0f;
    Touches({MakeTouch(7, 10, 10, kBegan, 1)});
    Touches({MakeTouch(7, 10, 10, kEnded, 1)});
    EXPECT_EQ((Events{"button:enter", "button:down", "button:up", "button:click", "button:exit", "button:enter", "button:down",
                      "button:up", "button:click", "button:exit"}),
              TakeEvents());
}

TEST_F(AppTouch, TwoTapsDoubleOnlyWithinTheClickWindow)
{
    // The gap from time 0 is exact in float: 0.3 itself is outside, the float below it inside.
    struct Case
    {
        float gap;
        int32_t second;
    };
    // The window is a strict "less than 0.3 s". The second row uses the largest float below 0.3,
    // so changing the comparison to "less than or equal" or moving the limit slightly breaks a
    // row.
    const Case cases[] = {{0.29f, 2}, {std::nextafter(0.3f, 0.0f), 2}, {0.3f, 1}, {0.31f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gap);
        // The framework has already called SetUp once. Calling it and TearDown for each row gives
        // every gap a fresh module, so the click count of one row cannot carry into the next.
        SetUp();
        MakeSystem();
        Transform& button = Make("button");
        Record(button, "TouchHandlers", "button");
        Hit(button, {0, 0, 100, 50});
        g_Now = 0.0f;
        Tap(0, 10, 10);
        g_Now = c.gap;
        // The second tap lands 2 pixels away and still counts as a double: what matters is the
        // object and the time, not the exact point.
        Tap(0, 12, 10);
        EXPECT_EQ((std::vector<int32_t>{1, c.second}), g_TouchClickCounts);
        TearDown();
    }

    // A tap on another object in between starts the count again.
    SetUp();
    MakeSystem();
    Transform& first = Make("first");
    Transform& second = Make("second");
    Record(first, "TouchHandlers", "first");
    Record(second, "TouchHandlers", "second");
    Hit(first, {0, 0, 100, 50});
    Hit(second, {200, 0, 100, 50});
    // All three taps fall within 0.2 s, so time alone would allow a count above 1. Only the change
    // of object can explain three single clicks.
    g_Now = 0.0f;
    Tap(0, 10, 10);
    g_Now = 0.1f;
    Tap(0, 210, 10);
    g_Now = 0.2f;
    Tap(0, 10, 10);
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), g_TouchClickCounts);
}

TEST_F(AppTouch, AReleaseOverAnotherObjectSendsUpButNoClick)
{
    MakeSystem();
    Transform& pressed = Make("pressed");
    Transform& other = Make("other");
    Record(pressed, "TouchHandlers", "pressed");
    // This object can be entered and left but has no press or click handler, so it shows where the
    // finger is without taking part in the press.
    Record(other, "TouchHover", "other");
    Hit(pressed, {0, 0, 100, 50});
    Hit(other, {200, 0, 100, 50});
    Touches({MakeTouch(3, 10, 10, kBegan)});
    Touches({MakeTouch(3, 210, 10, kMoved)});
    Touches({MakeTouch(3, 210, 10, kEnded)});
    // The move gives an exit from the old object before the enter on the new one. The up goes to
    // the object that was pressed, wherever the finger is lifted, and no click follows since that
    // is a different object.
    EXPECT_EQ((Events{"pressed:enter", "pressed:down", "pressed:exit", "other:enter", "pressed:up", "other:exit"}), TakeEvents());
    EXPECT_TRUE(g_TouchClickCounts.empty());
}

TEST_F(AppTouch, BadTouchesNeitherCrashNorLeaveRecords)
{
    MakeSystem();
    Transform& button = Make("button");
    Record(button, "TouchHandlers", "button");
    Hit(button, {0, 0, 100, 50});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An end without a start is a whole tap in one frame.
    Touches({MakeTouch(4, 10, 10, kEnded)});
    EXPECT_EQ((Events{"button:enter", "button:down", "button:up", "button:click", "button:exit"}), TakeEvents());
    // A reused id: two records' worth of touches under one id in one frame.
    Touches({MakeTouch(8, 10, 10, kBegan), MakeTouch(8, 20, 10, kBegan)});
    // A single end must clean up after the two starts that shared id 8.
    Touches({MakeTouch(8, 10, 10, kEnded)});
    // Eleven fingers, NaN and off-screen positions.
    std::vector<Touch> many;
    // Mixes the bad values: finger 0 gets (NaN, 1e30), finger 1 (-5000, NaN), finger 2 (-10000,
    // 1e30) and finger 3 (NaN, NaN). None of them lies on the button, so they test record keeping
    // and not hits.
    for (int32_t i = 0; i < 11; ++i)
        many.push_back(MakeTouch(20 + i, i % 3 == 0 ? nan : -5000.0f * static_cast<float>(i), i % 2 ? nan : 1e30f, kBegan));
    Touches(many);
    // Cancelled instead of ended, so this also checks that a cancel drops the record.
    for (Touch& touch : many)
        touch.m_Phase = kCanceled;
    Touches(many);
    // Covers the lone end, the reused id, and the first, middle and last of the eleven fingers 20
    // to 30. The text check below covers the rest, since a remaining record would add to it.
    for (int32_t id : {4, 8, 20, 25, 30})
        EXPECT_EQ(nullptr, PointerInputModule_GetLastPointerEventData(&m_Module->base, id)) << id;
    EXPECT_EQ("Input: Touch", TouchText(App::TouchOnlyInputModule_ToString(m_Module))) << "no records are left";
}

// ---- toggles and groups ----

TEST_F(AppTouch, AGroupKeepsOneOnAndARefusedSwitchOffStillNotifies)
{
    // The group starts with switching off not allowed, so from the first switch-on one member has
    // to stay on.
    auto* group = Add<App::ToggleGroupOverride>(Make("group"), App_ToggleGroupOverride);
    auto* a = MakeToggle<App::ToggleOverride>("a", App_ToggleOverride, group);
    auto* b = MakeToggle<App::ToggleOverride>("b", App_ToggleOverride, group);
    auto* c = MakeToggle<App::ToggleOverride>("c", App_ToggleOverride, group);
    EXPECT_EQ(3, group->toggles->_size);

    App::ToggleBase_SetIsOn(&a->base, true);
    EXPECT_EQ((Events{"a on"}), g_ToggleCalls);
    g_ToggleCalls.clear();

    // The group refuses, so the toggle ends up on again, and its listener is told "on" although it
    // was asked to go off. A listener must take the value it is given and not assume a change.
    App::ToggleBase_SetIsOn(&a->base, false);
    EXPECT_TRUE(a->base.isOn) << "the only member on stays on";
    EXPECT_EQ((Events{"a on"}), g_ToggleCalls) << "and still reports it";
    g_ToggleCalls.clear();

    // The member that loses its place reports first, then the new one. Listeners therefore see "a
    // off" before "b on".
    App::ToggleBase_SetIsOn(&b->base, true);
    EXPECT_EQ((Events{"a off", "b on"}), g_ToggleCalls);
    g_ToggleCalls.clear();

    App::ToggleBase_SetIsOnSilently(&c->base, true);
    EXPECT_TRUE(c->base.isOn);
    EXPECT_FALSE(b->base.isOn);
    EXPECT_EQ((Events{"b off"}), g_ToggleCalls) << "the silent member says nothing; the one it switched off does";
    g_ToggleCalls.clear();

    App::ToggleBase_SetIsOn(&c->base, true);
    EXPECT_TRUE(g_ToggleCalls.empty()) << "no change, no event";

    // With switching off allowed, the last member that is on may go off and the group can be
    // empty.
    group->allowSwitchOff = true;
    App::ToggleBase_SetIsOn(&c->base, false);
    EXPECT_FALSE(App::ToggleGroupOverride_AnyTogglesOn(group));
    EXPECT_EQ((Events{"c off"}), g_ToggleCalls);
    g_ToggleCalls.clear();

    group->allowSwitchOff = false;
    App::ToggleBase_SetIsOnSilently(&a->base, true);
    // Switches everything off although the group forbids it at this moment. The flag has to be
    // back at false afterwards, and the member still reports its change.
    App::ToggleGroupOverride_SetAllTogglesOff(group);
    EXPECT_FALSE(App::ToggleGroupOverride_AnyTogglesOn(group));
    EXPECT_FALSE(group->allowSwitchOff) << "restored";
    EXPECT_EQ((Events{"a off"}), g_ToggleCalls);
}

TEST_F(AppTouch, AToggleMovedToAnotherGroupLeavesTheFirstAndTakesOverTheSecond)
{
    auto* first = Add<App::ToggleGroupOverride>(Make("first"), App_ToggleGroupOverride);
    auto* second = Add<App::ToggleGroupOverride>(Make("second"), App_ToggleGroupOverride);
    auto* mover = MakeToggle<App::ToggleOverride>("mover", App_ToggleOverride, first);
    auto* stayer = MakeToggle<App::ToggleOverride>("stayer", App_ToggleOverride, second);
    // Both can be on at this point because they sit in different groups. The conflict arises only
    // when one of them moves.
    App::ToggleBase_SetIsOn(&mover->base, true);
    App::ToggleBase_SetIsOn(&stayer->base, true);
    g_ToggleCalls.clear();
    // Joining while on has the effect of switching on inside the new group: the member already
    // there goes off and reports it, while the mover has no change of its own to report.
    App::ToggleBase_set_group(&mover->base, second);
    EXPECT_EQ(second, App::ToggleBase_get_group(&mover->base));
    EXPECT_FALSE(kavrin::list_detail::Contains(first->toggles, &mover->base)) << "the first group no longer holds it";
    EXPECT_TRUE(kavrin::list_detail::Contains(second->toggles, &mover->base));
    EXPECT_TRUE(mover->base.isOn);
    EXPECT_FALSE(stayer->base.isOn) << "an arriving toggle that is on switches the others off";
    EXPECT_EQ((Events{"stayer off"}), g_ToggleCalls);
}

TEST_F(AppTouch, ATapWithASecondFingerDownIsIgnored)
{
    MakeSystem();
    NativeRect& node = Make("toggle");
    auto* toggle = MakeToggleOn<App::ToggleOverride>(node, "toggle", App_ToggleOverride);
    Hit(node, {0, 0, 100, 50});
    Tap(0, 10, 10);
    EXPECT_TRUE(toggle->base.isOn) << "one finger taps it";
    EXPECT_EQ((Events{"toggle on"}), g_ToggleCalls);

    g_Now += 1.0f;
    // Finger 1 rests at (500, 500), outside every hit rectangle, while finger 0 does a full tap on
    // the toggle. The toggle is on beforehand, so an accepted tap would show as a switch to off.
    Touches({MakeTouch(1, 500, 500, kBegan)});
    Touches({MakeTouch(1, 500, 500, kStationary), MakeTouch(0, 10, 10, kBegan)});
    Touches({MakeTouch(1, 500, 500, kStationary), MakeTouch(0, 10, 10, kEnded)});
    Touches({MakeTouch(1, 500, 500, kEnded)});
    EXPECT_TRUE(toggle->base.isOn) << "a tap while a second finger is down changes nothing";
    EXPECT_EQ((Events{"toggle on"}), g_ToggleCalls);

    // Built by hand, because the touch-only module is not what would produce a right-button click.
    PointerEventData* right = Pointer(0, Vector2{10, 10}, Vector2{0, 0});
    right->m_Button = InputButton::Right;
    App::ToggleBase_OnPointerClick(&toggle->base, right);
    EXPECT_TRUE(toggle->base.isOn) << "the right button does nothing";
    // A submit takes null event data and toggles like an accepted tap.
    App::ToggleBase_OnSubmit(&toggle->base, nullptr);
    EXPECT_FALSE(toggle->base.isOn) << "a submit toggles";
    EXPECT_EQ((Events{"toggle on", "toggle off"}), g_ToggleCalls);
}

TEST_F(AppTouch, TheCheckMarkFadesUnlessAnimationIsOffAndASwitchOnlySwitchesOn)
{
    auto* check = Add<TouchGraphic>(Make("check"), TestClass("TouchGraphic"));
    auto* fading = MakeToggle<App::ToggleOverride>("fading", App_ToggleOverride);
    fading->graphic = &check->base;
    // Emptied so that fades from creating the toggle do not shift the indexes checked below.
    g_TouchFades.clear();
    App::ToggleBase_SetIsOn(&fading->base, true);
    // From here on, the fade keeps its target alpha but has duration 0. The three recorded numbers
    // are therefore 10.1, 0 and 10.
    fading->animate = false;
    App::ToggleBase_SetIsOn(&fading->base, false);
    App::ToggleBase_SetIsOnSilently(&fading->base, true);
    ASSERT_EQ(3u, g_TouchFades.size());
    EXPECT_FLOAT_EQ(1.0f * 10.0f + 0.1f, g_TouchFades[0]) << "to 1 over 0.1 s";
    EXPECT_FLOAT_EQ(0.0f, g_TouchFades[1]) << "to 0 at once";
    EXPECT_FLOAT_EQ(10.0f, g_TouchFades[2]) << "a silent set still shows";
    EXPECT_EQ((Events{"fading on", "fading off"}), g_ToggleCalls);
    g_ToggleCalls.clear();

    auto* target = Add<TouchGraphic>(Make("target"), TestClass("TouchGraphic"));
    auto* radio = MakeToggle<App::SwitchToggle>("radio", App_SwitchToggle);
    radio->base.base.m_TargetGraphic = &target->base;
    // The first submit switches it on. The second leaves it on but still raises the event, so
    // "radio on" appears twice.
    App::ToggleBase_OnSubmit(&radio->base, nullptr);
    App::ToggleBase_OnSubmit(&radio->base, nullptr);
    EXPECT_TRUE(radio->base.isOn) << "a tap never switches it off";
    EXPECT_EQ((Events{"radio on", "radio on"}), g_ToggleCalls) << "the event fires although nothing changed";
    const ZolvaEngine::Color on = ZolvaEngine::UI::Graphic_get_color(&target->base);
    EXPECT_EQ(0.0f, on.r);
    EXPECT_EQ(1.0f, on.a);
    // Only a user's tap or submit is held to "on"; code can still switch it off directly, as a
    // group has to do.
    App::ToggleBase_SetIsOn(&radio->base, false);
    EXPECT_EQ(1.0f, ZolvaEngine::UI::Graphic_get_color(&target->base).r) << "off colour: white";
    EXPECT_EQ((Events{"radio on", "radio on", "radio off"}), g_ToggleCalls);
}

TEST_F(AppTouch, ATextToggleWithoutLabelOrGraphicSwitchesAndIsIgnoredByLayout)
{
    auto* text = MakeToggle<App::TextToggle>("text", App_TextToggle);
    App::ToggleBase_SetIsOn(&text->base, true);
    EXPECT_TRUE(text->base.isOn);
    EXPECT_TRUE(ZolvaEngine::UI::ILayoutIgnorer_get_ignoreLayout(&text->base.base.base.base.base.base.base.header));
    auto* group = Add<App::ToggleGroupOverride>(Make("group"), App_ToggleGroupOverride);
    // The toggle was made without a group, so this group does not hold it and the call must raise.
    // The next check uses index 0 on the same empty group, where even the first index is out of
    // range.
    EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] { App::ToggleGroupOverride_NotifyToggleOn(group, &text->base); }))
        << "a toggle outside the group";
    EXPECT_EQ("System.ArgumentOutOfRangeException", scripttest::RaisedClassName([&] { App::ToggleGroupOverride_SetToggleIsOn(group, 0, true); }));
}

// ---- the panel owned by one pointer ----

class AppTouchPanel : public AppTouch
{
protected:
    // An 800 x 600 canvas and a 100 x 50 panel anchored at its lower left, at (100, 100).
    TouchPanel* MakePanel(Vector2 at = Vector2{100, 100})
    {
        NativeRect& canvas = Make("canvas");
        ZolvaEngine::RectTransform_set_sizeDelta(ScriptRect(canvas), Vector2{800, 600});
        // The panel's limits are computed against this rectangle, so the canvas has its size and
        // is registered before the panel exists.
        App::ScreenScale_set_CanvasRect(ScriptRect(canvas));
        m_Panel = &Make("panel");
        ZolvaEngine::RectTransform* rect = ScriptRect(*m_Panel);
        // With both anchors and the pivot at (0, 0), the anchored position is the distance from
        // the canvas's lower left corner to the panel's. The limits in the tests are plain sums
        // only because of this.
        ZolvaEngine::RectTransform_set_anchorMin(rect, Vector2{0, 0});
        ZolvaEngine::RectTransform_set_anchorMax(rect, Vector2{0, 0});
        ZolvaEngine::RectTransform_set_pivot(rect, Vector2{0, 0});
        ZolvaEngine::RectTransform_set_sizeDelta(rect, Vector2{100, 50});
        ZolvaEngine::RectTransform_set_anchoredPosition(rect, at);
        return Add<TouchPanel>(*m_Panel, TestClass("TouchPanel"));
    }
    Vector2 Position() { return ZolvaEngine::RectTransform_get_anchoredPosition(ScriptRect(*m_Panel)); }

    // Null until MakePanel runs. Position dereferences it without a check.
    NativeRect* m_Panel = nullptr;
};

TEST_F(AppTouchPanel, TheFirstPointerOwnsThePanelAndASecondChangesNothing)
{
    // At scale 1 a pixel is one canvas unit, so the expected positions are the start plus the
    // delta.
    App::ScreenScale_set_Factor(1.0f);
    TouchPanel* panel = MakePanel();
    App::TouchOwner* owner = &panel->base;
    App::TouchOwner_Claim(owner, Pointer(1, Vector2{110, 110}, Vector2{0, 0}));
    EXPECT_EQ(1, owner->pointerId);
    // Pointer 2 brings a real delta of 30 to the claim, the move and the release. If one of them
    // ignored the ownership, the position or the owner would change.
    App::TouchOwner_Claim(owner, Pointer(2, Vector2{120, 120}, Vector2{30, 30}));
    App::TouchOwner_Move(owner, Pointer(2, Vector2{150, 150}, Vector2{30, 30}));
    App::TouchOwner_Release(owner, Pointer(2, Vector2{150, 150}, Vector2{0, 0}));
    EXPECT_EQ(1, owner->pointerId) << "the second finger's release keeps the owner";
    EXPECT_EQ(100.0f, Position().x);
    EXPECT_EQ(100.0f, Position().y);

    // The pointer's position differs from the earlier one but its delta is zero. Movement comes
    // from the delta alone, so the panel stays put.
    App::TouchOwner_Move(owner, Pointer(1, Vector2{112, 110}, Vector2{0, 0}));
    EXPECT_EQ(100.0f, Position().x) << "a zero delta changes nothing";
    // From (100, 100) a delta of (20, 5) gives (120, 105).
    App::TouchOwner_Move(owner, Pointer(1, Vector2{130, 115}, Vector2{20, 5}));
    EXPECT_EQ(120.0f, Position().x);
    EXPECT_EQ(105.0f, Position().y);
    App::TouchOwner_Release(owner, Pointer(1, Vector2{130, 115}, Vector2{0, 0}));
    EXPECT_EQ(App::kTouchOwnerNoPointer, owner->pointerId);
    App::TouchOwner_Claim(owner, Pointer(2, Vector2{130, 115}, Vector2{0, 0}));
    EXPECT_EQ(2, owner->pointerId) << "free again";

    // Through the event forwarders, which take any event data.
    App::TouchOwner_OnDragEvent(owner, &Pointer(2, Vector2{140, 115}, Vector2{10, 0})->base);
    EXPECT_EQ(130.0f, Position().x);
    App::TouchOwner_OnPointerUpEvent(owner, &Pointer(2, Vector2{140, 115}, Vector2{0, 0})->base);
    EXPECT_EQ(App::kTouchOwnerNoPointer, owner->pointerId);
}

TEST_F(AppTouchPanel, MovesAreDividedByTheScaleAndClampedIntoTheCanvas)
{
    App::ScreenScale_set_Factor(2.0f);
    TouchPanel* panel = MakePanel();
    App::TouchOwner* owner = &panel->base;
    // A claim applies the delta it arrives with, so the panel has already moved by the time the
    // first move comes.
    App::TouchOwner_Claim(owner, Pointer(0, Vector2{210, 210}, Vector2{10, -10}));
    EXPECT_EQ(105.0f, Position().x) << "10 pixels at scale 2 are 5 units";
    EXPECT_EQ(95.0f, Position().y);

    // The limits: left 10, right 800 - 20 - 100 = 680, bottom 40, top 600 - (30 + 50) = 520.
    struct Case
    {
        Vector2 start, delta, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Deltas are in pixels and halved by the scale. From x = 100, -180 gives exactly 10 and -182
    // gives 9, which is clamped to 10. Upwards, 840 gives 100 + 420 = 520. Each limit is tested
    // once exactly and once a unit past it. In the NaN row the valid y delta is dropped too.
    const Case cases[] = {
        {{100, 100}, {-180, 0}, {10, 100}},    // exactly at the left margin
        {{100, 100}, {-182, 0}, {10, 100}},    // one past
        {{100, 100}, {1160, 0}, {680, 100}},   // exactly at the right limit
        {{100, 100}, {1162, 0}, {680, 100}},
        {{100, 100}, {0, -120}, {100, 40}},
        {{100, 100}, {0, -122}, {100, 40}},
        {{100, 100}, {0, 840}, {100, 520}},
        {{100, 100}, {0, 842}, {100, 520}},
        {{100, 100}, {nan, 4}, {100, 100}},    // a NaN delta moves nothing
    };
    for (const Case& c : cases)
    {
        // Each row starts from its own position, so a clamped result does not feed the next one.
        // Pointer 0 keeps the claim it made above throughout.
        ZolvaEngine::RectTransform_set_anchoredPosition(ScriptRect(*m_Panel), c.start);
        App::TouchOwner_Move(owner, Pointer(0, Vector2{210, 210}, c.delta));
        EXPECT_EQ(c.expected.x, Position().x) << c.delta.x << " " << c.delta.y;
        EXPECT_EQ(c.expected.y, Position().y) << c.delta.x << " " << c.delta.y;
    }
}

TEST_F(AppTouchPanel, APanelOutsideTheCanvasIsPulledInWhenActivated)
{
    App::ScreenScale_set_Factor(1.0f);
    // Outside on two sides at once: x = -30 is below the left limit of 10, and y = 700 is above
    // the top limit of 520.
    TouchPanel* panel = MakePanel(Vector2{-30, 700});
    App::TouchOwner_Refresh(&panel->base);
    EXPECT_EQ(-30.0f, Position().x) << "Refresh does nothing before Activate";
    App::TouchOwner_Activate(&panel->base);
    EXPECT_EQ(10.0f, Position().x);
    EXPECT_EQ(520.0f, Position().y);
    // The opposite two sides, this time through Refresh, which works once the panel is active.
    ZolvaEngine::RectTransform_set_anchoredPosition(ScriptRect(*m_Panel), Vector2{900, -5});
    App::TouchOwner_Refresh(&panel->base);
    EXPECT_EQ(680.0f, Position().x);
    EXPECT_EQ(40.0f, Position().y);
}

// ---- the swipe toggle ----

TEST_F(AppTouch, ASwipeFlipsTheToggleByDirectionOnlyWhilePressed)
{
    struct Case
    {
        bool direction, on;
        int32_t gesture;
        bool flips;
    };
    // Gesture 1 flips when the toggle's state differs from its direction, gesture 2 when they are
    // equal. The first eight rows cover every combination of the two; the last two show that
    // values 0 and 3 do nothing even where a neighbour would flip.
    const Case cases[] = {
        {false, true, 1, true},  {false, false, 1, false}, {false, false, 2, true}, {false, true, 2, false},
        {true, false, 1, true},  {true, true, 1, false},   {true, true, 2, true},   {true, false, 2, false},
        {false, true, 0, false}, {true, false, 3, false},
    };
    App::InputLock_set_InputAllowed(true);
    auto* swipe = MakeToggle<App::SwipeToggle>("swipe", App_SwipeToggle);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.direction << c.on << c.gesture);
        // Checks the rule as a plain function first, then the same row through the event. A
        // failure thus shows whether the rule or the wiring is at fault.
        EXPECT_EQ(c.flips, App::SwipeToggle_Flips(c.gesture, c.on, c.direction));
        swipe->direction = c.direction;
        App::ToggleBase_SetIsOnSilently(&swipe->base.base, c.on);
        // Set for each row because a gesture counts only while the toggle is pressed.
        swipe->pressed = true;
        App::GestureInfo gesture;
        gesture.Value = c.gesture;
        // Cleared after the silent set-up, so the number of calls belongs to the gesture alone.
        g_ToggleCalls.clear();
        App::TouchGestureEvents::GestureEvent.Invoke(&gesture);
        EXPECT_EQ(c.flips ? !c.on : c.on, swipe->base.base.isOn);
        EXPECT_EQ(c.flips ? 1u : 0u, g_ToggleCalls.size()) << "a flip notifies";
    }

    // Lifted, or with input blocked, a matching swipe does nothing.
    swipe->direction = false;
    App::ToggleBase_SetIsOnSilently(&swipe->base.base, true);
    swipe->pressed = true;
    // LateUpdate is called directly and drops the press once neither a mouse button nor a touch is
    // held. Button 2 is used to show that the last button counts as well.
    g_Touch.held[2] = true;
    App::SwipeToggle_LateUpdate(swipe);
    EXPECT_TRUE(swipe->pressed) << "a held mouse button keeps the press";
    g_Touch.held[2] = false;
    g_Touch.touches = {MakeTouch(0, 1, 1, kStationary)};
    App::SwipeToggle_LateUpdate(swipe);
    EXPECT_TRUE(swipe->pressed) << "so does a touch";
    g_Touch.touches.clear();
    App::SwipeToggle_LateUpdate(swipe);
    EXPECT_FALSE(swipe->pressed);
    // Gesture 1 with direction false and the toggle on would flip, so only the missing press can
    // hold it back.
    App::SwipeToggle_OnGestureValue(swipe, 1);
    EXPECT_TRUE(swipe->base.base.isOn);
    swipe->pressed = true;
    App::InputLock_set_InputAllowed(false);
    App::GestureInfo gesture;
    gesture.Value = 1;
    App::SwipeToggle_OnGesture(swipe, &gesture);
    EXPECT_TRUE(swipe->base.base.isOn) << "input blocked";

    // Subscribed while enabled only.
    App::InputLock_set_InputAllowed(true);
    EXPECT_EQ(1u, App::TouchGestureEvents::GestureEvent.Count());
    ZolvaEngine::Behaviour_set_enabled(&swipe->base.base.base.base.base.base, false);
    EXPECT_EQ(0u, App::TouchGestureEvents::GestureEvent.Count());
    // The toggle is still pressed, input is allowed and the gesture matches, so the lost
    // subscription is the only thing that can stop it. The same gesture flips it after the toggle
    // is enabled again.
    App::TouchGestureEvents::GestureEvent.Invoke(&gesture);
    EXPECT_TRUE(swipe->base.base.isOn) << "a disabled toggle hears no gesture";
    ZolvaEngine::Behaviour_set_enabled(&swipe->base.base.base.base.base.base, true);
    EXPECT_EQ(1u, App::TouchGestureEvents::GestureEvent.Count());
    App::TouchGestureEvents::GestureEvent.Invoke(&gesture);
    EXPECT_FALSE(swipe->base.base.isOn);
}

TEST_F(AppTouch, OnlyActiveHitAreasAcceptPresses)
{
    NativeRect& node = Make("swipe");
    ZolvaEngine::RectTransform_set_sizeDelta(ScriptRect(node), Vector2{100, 100});    // centred on 0: -50..50
    auto* swipe = Add<App::SwipeToggle>(node, App_SwipeToggle);
    // Called directly to fill in the default hit area, which the test then inspects.
    App::SwipeToggle_Awake(swipe);
    ASSERT_NE(nullptr, swipe->hitAreas);
    ASSERT_EQ(1u, swipe->hitAreas->length);
    EXPECT_EQ(ScriptRect(node), (*swipe->hitAreas)[0]) << "its own rectangle when none is set";
    EXPECT_TRUE(App::SwipeToggle_IsRaycastLocationValid(swipe, Vector2{10, 10}, nullptr));
    EXPECT_FALSE(App::SwipeToggle_IsRaycastLocationValid(swipe, Vector2{60, 10}, nullptr));

    NativeRect& area = Make("area");
    ZolvaEngine::RectTransform_set_sizeDelta(ScriptRect(area), Vector2{400, 400});
    // The null entry comes first, so the check must skip it and go on to the second area.
    auto* areas = static_cast<kavrin::ArrayOf<ZolvaEngine::RectTransform*>*>(kavrin_array_new(ZolvaEngine_RectTransform, 2));
    (*areas)[0] = nullptr;
    (*areas)[1] = ScriptRect(area);
    // A set list replaces the toggle's own rectangle. The new area reaches from -200 to 200, so
    // (150, 10) counts now although it lies outside the toggle itself.
    swipe->hitAreas = areas;
    EXPECT_TRUE(App::SwipeToggle_IsRaycastLocationValid(swipe, Vector2{150, 10}, nullptr));
    area.GetGameObject()->SetActive(false);
    EXPECT_FALSE(App::SwipeToggle_IsRaycastLocationValid(swipe, Vector2{150, 10}, nullptr)) << "an inactive area";
    EXPECT_FALSE(App::SwipeToggle_IsRaycastLocationValid(swipe, Vector2{10, 10}, nullptr)) << "the own rectangle is no longer an area";
}

TEST_F(AppTouch, AFlickNeedsTheSpeedAndTheScaledDistance)
{
    struct Case
    {
        float speed, distance, factor;
        bool flick;
    };
    // Speed must be at least 2000 and distance at least 150 times the scale factor, so at factor 2
    // the limit is 300. Each limit is tested at its exact value and at the next float below it. A
    // NaN speed fails the comparison and is no flick.
    const Case cases[] = {
        {1999.9f, 10000.0f, 1.0f, false},
        {std::nextafter(2000.0f, 0.0f), 10000.0f, 1.0f, false},
        {2000.0f, 150.0f, 1.0f, true},
        {2000.0f, std::nextafter(150.0f, 0.0f), 1.0f, false},
        {5000.0f, 300.0f, 2.0f, true},
        {5000.0f, std::nextafter(300.0f, 0.0f), 2.0f, false},
        {std::numeric_limits<float>::quiet_NaN(), 10000.0f, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flick, App::SwipeToggle_IsFlickAt(Vector2{5, 7}, Vector2{5, 7 + c.distance}, c.speed, c.factor))
            << c.speed << " " << c.distance << " " << c.factor;

    // The pointer: the first touch when there is one, else the mouse.
    App::ScreenScale_set_Factor(1.0f);
    g_Touch.mouse = Vector2{0, 0};
    // The touch is 200 units away and the mouse 0, so the flick is found only if the touch is
    // preferred. Without a touch, the mouse's own distance decides.
    g_Touch.touches = {MakeTouch(3, 200, 0, kMoved)};
    EXPECT_TRUE(App::SwipeToggle_IsFlick(Vector2{0, 0}, 2000.0f));
    g_Touch.touches.clear();
    EXPECT_FALSE(App::SwipeToggle_IsFlick(Vector2{0, 0}, 2000.0f));
    g_Touch.mouse = Vector2{0, 150};
    EXPECT_TRUE(App::SwipeToggle_IsFlick(Vector2{0, 0}, 2000.0f));
}
}

namespace TouchTests
{
// ---- the visibility toggles ----

struct VisibilityToolbar
{
    App::VisibilityToggleGroup* group;
    App::ToggleOverride* fade;
    App::ToggleOverride* hide;
    // A member of the group like the others, but not assigned to a field of the group here.
    App::ToggleOverride* state;
};

class AppVisibilityToolbar : public AppTouch
{
protected:
    VisibilityToolbar MakeToolbar(bool followsSelection)
    {
        VisibilityToolbar bar{};
        bar.group = Add<App::VisibilityToggleGroup>(Make("toolbar"), App_VisibilityToggleGroup);
        // Set after the component was added, so an enable that ran on adding did not see it. Tests
        // that need the subscriptions therefore invoke OnEnable again.
        bar.group->followsSelection = followsSelection;
        // The group has to allow an empty state, since no selection means that every member is
        // off.
        bar.group->base.allowSwitchOff = true;
        bar.fade = MakeToggle<App::ToggleOverride>("fade", App_ToggleOverride, &bar.group->base);
        bar.hide = MakeToggle<App::ToggleOverride>("hide", App_ToggleOverride, &bar.group->base);
        bar.state = MakeToggle<App::ToggleOverride>("state", App_ToggleOverride, &bar.group->base);
        bar.group->fadeToggle = &bar.fade->base;
        bar.group->hideToggle = &bar.hide->base;
        return bar;
    }
    // Makes a part that carries the given tag, which is registered on first use. The slot is
    // fixed, so only one name that is not yet known can be added this way.
    ScriptGameObject* TaggedPart(const char* tag)
    {
        TagManager& tags = *GetTagManager();
        if (tags.StringToTag(tag) < 0)
            tags.RegisterTag(TagManager::kFirstUserTag + 7, tag);
        NativeRect& part = Make("part");
        part.GetGameObject()->SetTag(static_cast<uint16_t>(tags.StringToTag(tag)));
        return Script(part);
    }
};

TEST_F(AppVisibilityToolbar, NothingSelectedLeavesEveryMemberOffAndNotInteractable)
{
    VisibilityToolbar bar = MakeToolbar(true);
    // One member starts on, so the check that all are off proves a change and not just the initial
    // state.
    App::ToggleBase_SetIsOnSilently(&bar.state->base, true);
    g_ToggleCalls.clear();
    App::VisibilityToggleGroup_OnSelectionChanged(bar.group, nullptr);
    for (App::ToggleOverride* toggle : {bar.fade, bar.hide, bar.state})
    {
        EXPECT_FALSE(toggle->base.isOn);
        EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(&toggle->base.base));
    }
    EXPECT_TRUE(g_ToggleCalls.empty()) << "switched by the group: no events";

    // A second toolbar that does not follow the selection gets the same call and must stay usable.
    VisibilityToolbar still = MakeToolbar(false);
    App::VisibilityToggleGroup_OnSelectionChanged(still.group, nullptr);
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(&still.fade->base.base)) << "only a following group greys out";
}

// The following group hears the selection manager's own object event: enabled after the manager
// woke, a selection of a see-through part reaches it and turns its fade toggle on.
TEST_F(AppVisibilityToolbar, AFollowingGroupHearsTheSelectionManagersObjectEvent)
{
    auto* manager = Add<App::SelectionManager>(Make("selection"), App_SelectionManager);
    ASSERT_EQ(manager, App::SelectionManager_get_Instance());
    VisibilityToolbar bar = MakeToolbar(true);
    // Its enable again, now that it follows the selection, as a scene's group wakes with its fields
    // set; through the runtime, so a listener that cannot bind raises here.
    EXPECT_EQ("", scripttest::RaisedBy([&] {
                      scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_VisibilityToggleGroup, "OnEnable", 0), bar.group);
                  }).text);
    ScriptGameObject* part = TaggedPart(App::kSeeThroughTag);
    App::SelectionManager_SetCurrent(manager, part, true, nullptr);
    EXPECT_TRUE(bar.fade->base.isOn) << "the selection change reached the group";
    EXPECT_TRUE(g_ToggleCalls.empty()) << "without the toggle's handler";
    // SetUp does not reset the manager's shared instance, so the test does it here.
    App::SelectionManager_ResetForTests();
}

// The following group hears the two-finger tap's visibilityStateChanged event once enabled: a
// hidden step turns the hide toggle on without its handler; after the group is disabled the
// event reaches it no more.
TEST_F(AppVisibilityToolbar, AFollowingGroupHearsTheTapsStateEventUntilItIsDisabled)
{
    auto* input = Add<App::TouchCameraInput>(Make("camera input"), App_TouchCameraInput);
    ASSERT_EQ(input, App::TouchCameraInput_get_Instance());
    ASSERT_NE(nullptr, input->visibilityStateChanged);
    VisibilityToolbar bar = MakeToolbar(true);
    EXPECT_EQ("", scripttest::RaisedBy([&] {
                      scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_VisibilityToggleGroup, "OnEnable", 0), bar.group);
                  }).text);
    g_ToggleCalls.clear();
    // The pair {false, false} is the hidden state, and {true, false} means faded, as the cases for
    // UpdateToggles show.
    ZolvaEngine::Events::ZolvaEvent1_Invoke<ZolvaEngine::Events::NullableBool>(&input->visibilityStateChanged->base, {false, false});
    EXPECT_TRUE(bar.hide->base.isOn) << "the hidden step reached the group";
    EXPECT_FALSE(bar.fade->base.isOn);
    EXPECT_TRUE(g_ToggleCalls.empty()) << "without the toggle's handler";

    scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_VisibilityToggleGroup, "OnDisable", 0), bar.group);
    // A faded state would turn the fade toggle on and the hide toggle off. That neither happens
    // shows the subscription is gone.
    ZolvaEngine::Events::ZolvaEvent1_Invoke<ZolvaEngine::Events::NullableBool>(&input->visibilityStateChanged->base, {true, false});
    EXPECT_TRUE(bar.hide->base.isOn) << "a disabled group keeps its toggles";
    EXPECT_FALSE(bar.fade->base.isOn);
    App::TouchCameraInput_ResetForTests();
}

// Each state a toolbar toggle sets is logged once, in the toggle's words.
TEST_F(AppVisibilityToolbar, EachToggleLogsTheStateItSets)
{
    VisibilityToolbar bar = MakeToolbar(true);
    struct Case
    {
        void (*handler)(App::VisibilityToggleGroup*, bool);
        bool value;
        const char* line;
    };
    // Each handler is called directly with both values, so the toggles do not change and only the
    // handler writes the log line.
    const Case cases[] = {
        {&App::VisibilityToggleGroup_OnStateToggle, true, "VisibilityToggleGroup: others faded"},
        {&App::VisibilityToggleGroup_OnStateToggle, false, "VisibilityToggleGroup: others shown"},
        {&App::VisibilityToggleGroup_OnFadeToggle, true, "VisibilityToggleGroup: selection faded"},
        {&App::VisibilityToggleGroup_OnFadeToggle, false, "VisibilityToggleGroup: selection solid"},
        {&App::VisibilityToggleGroup_OnHideToggle, true, "VisibilityToggleGroup: selection hidden"},
        {&App::VisibilityToggleGroup_OnHideToggle, false, "VisibilityToggleGroup: selection shown"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so a line can satisfy only the row that produced it.
        LogCapture log;
        c.handler(bar.group, c.value);
        log.Expect(kLogTypeLog, c.line);
    }
}

TEST_F(AppVisibilityToolbar, AFadedSelectionTurnsTheFadeToggleOnWithoutItsHandler)
{
    VisibilityToolbar bar = MakeToolbar(true);
    App::VisibilityToggleGroup_OnSelectionChanged(bar.group, TaggedPart(App::kSeeThroughTag));
    EXPECT_TRUE(bar.fade->base.isOn);
    EXPECT_FALSE(bar.hide->base.isOn);
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(&bar.fade->base.base));
    EXPECT_TRUE(g_ToggleCalls.empty());

    // A part with the plain tag counts as solid and switches the fade toggle off again, also
    // without an event.
    App::VisibilityToggleGroup_OnSelectionChanged(bar.group, TaggedPart("Untagged"));
    EXPECT_FALSE(bar.fade->base.isOn) << "a solid part";
    EXPECT_TRUE(g_ToggleCalls.empty());
}

TEST_F(AppVisibilityToolbar, AHiddenStepTurnsOnlyTheHideToggleOnSilently)
{
    VisibilityToolbar bar = MakeToolbar(true);
    // The fade toggle starts on, so the first row must switch it off as well as switch the hide
    // toggle on.
    App::ToggleBase_SetIsOnSilently(&bar.fade->base, true);
    g_ToggleCalls.clear();
    // The string names the one toggle that has to be on; an empty string means none. The state
    // toggle must stay off in each row.
    const std::pair<ZolvaEngine::Events::NullableBool, const char*> cases[] = {
        {{false, false}, "hide"}, {{true, false}, "fade"}, {{true, true}, ""},
    };
    for (const auto& [state, on] : cases)
    {
        App::VisibilityToggleGroup_UpdateToggles(bar.group, state);
        EXPECT_EQ(std::string(on) == "hide", bar.hide->base.isOn) << on;
        EXPECT_EQ(std::string(on) == "fade", bar.fade->base.isOn) << on;
        EXPECT_FALSE(bar.state->base.isOn);
    }
    EXPECT_TRUE(g_ToggleCalls.empty());
}

TEST_F(AppVisibilityToolbar, ATintButtonRefusesATapUnderASecondFinger)
{
    MakeSystem();
    NativeRect& node = Make("button");
    auto* button = Add<App::MultiTintButton>(node, App_MultiTintButton);
    TouchRecorder* target = Record(Make("listener"), "TouchRecorder", "button");
    kavrin::Object* callback = kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &target->base.base.base.base.header,
                                                   kavrin_class_get_method_from_name(TestClass("TouchRecorder"), "Clicked", 0));
    m_Handles.push_back(kavrin_gchandle_new(callback, false));
    // The method is looked up on the event object's own class with one parameter, and called
    // through the runtime with the delegate in the first slot.
    kavrin::Method* add = kavrin_class_get_method_from_name(kavrin_object_get_class(&button->base.base.m_OnClick->base.base.header), "AddListener", 1);
    void* slots[2] = {callback, nullptr};
    kavrin_method_get_call(add)(button->base.base.m_OnClick, slots, nullptr);
    Hit(node, {0, 0, 100, 50});
    Tap(0, 10, 10);
    EXPECT_EQ((Events{"button click"}), g_ToggleCalls) << "one finger presses it";

    g_Now += 1.0f;
    // The same sequence as in the toggle test: finger 1 rests away from the button while finger 0
    // taps it.
    Touches({MakeTouch(1, 500, 500, kBegan)});
    Touches({MakeTouch(1, 500, 500, kStationary), MakeTouch(0, 10, 10, kBegan)});
    Touches({MakeTouch(1, 500, 500, kStationary), MakeTouch(0, 10, 10, kEnded)});
    Touches({MakeTouch(1, 500, 500, kEnded)});
    EXPECT_EQ((Events{"button click"}), g_ToggleCalls) << "a tap while a second finger rests does nothing";
}

TEST_F(AppVisibilityToolbar, TheScrollbarStaysShownTwoSecondsAfterTheLastScrollThenFades)
{
    static bool bound = false;    // the scrollbar reads the scaled clock: the same fake one here
    // Bound once per process and only here, so this is the one place that sets up the scaled
    // clock.
    if (!bound)
        kavrin::AddInternalCall("ZolvaEngine.Time::get_time", &TouchFakeUnscaledTime);
    bound = true;
    auto* graphic = Add<TouchGraphic>(Make("bar graphic"), TestClass("TouchGraphic"));
    auto* bar = Add<App::AutoHideScrollbar>(Make("bar"), App_AutoHideScrollbar);
    bar->base.base.m_TargetGraphic = reinterpret_cast<ZolvaEngine::UI::Graphic*>(graphic);
    g_TouchFades.clear();
    App::AutoHideScrollbar_Start(bar);
    EXPECT_EQ((std::vector<float>{0.0f}), g_TouchFades) << "hidden at once";

    struct Step
    {
        float time;
        bool show;
        std::vector<float> fades;    // alpha x 10 + duration
    };
    g_Now = 0.0f;
    // The wait is strictly more than 2 s after the last scroll. The scroll at 1.5 keeps the bar
    // shown at 3.5, and at 3.501 the fade starts. The step at 9.0 checks that a bar already fading
    // does not start another fade.
    const Step steps[] = {
        {0.0f, true, {10.0f}},    // shown at once
        {2.0f, false, {}},        // exactly 2 s: still shown
        {1.5f, true, {10.0f}},    // a scroll restarts the wait (the clock is set back for the table)
        {3.5f, false, {}},
        {3.501f, false, {0.75f}},    // fades over 0.75 s
        {9.0f, false, {}},           // once
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.time);
        g_TouchFades.clear();
        g_Now = step.time;
        // Show runs before Update, as when a scroll arrives in the same frame. The single entry of
        // 10 shows that Update adds no fade right after it.
        if (step.show)
            App::AutoHideScrollbar_Show(bar);
        App::AutoHideScrollbar_Update(bar);
        EXPECT_EQ(step.fades, g_TouchFades);
    }
}
}
