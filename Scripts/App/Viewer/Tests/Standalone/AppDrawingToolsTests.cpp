// The orbit joystick with its view buttons and zoom slider, the screen-offset pan, the finger pen
// with its vector lines and the drawing gate, in their own process. The camera singletons are plain
// records; the knob, the slider, the gate and the cameras are real objects. The pointer comes from
// a scripted input device.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/VectorLines/VectorLines.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/TimeManager.h"
#include "Scripts/App/Viewer/CalloutOverlay.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Screens/DrawingGate.h"
#include "Scripts/App/Viewer/FingerPen.h"
#include "Scripts/App/Viewer/FloatingPanel.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Input/TouchOwner.h"
#include "Scripts/App/Viewer/ModelVisibility.h"
#include "Scripts/App/Viewer/OrbitJoystick.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Viewer/SelectionListener.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Screens/SideMenu.h"
#include "Scripts/App/Viewer/VectorLineCanvas.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/VertexHelper.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Drives the viewer's drawing and navigation controls through their exported functions and
// compares positions, state and recorded calls with hand-worked values. The base fixture starts
// scripting once per process, publishes a camera orbit and controller as singletons and feeds
// pointer input from a scripted device. A test sets fields and device state, calls an entry point
// such as an update or a pointer event, then reads the real objects back. Derived fixtures add the
// gate, callout overlay, floating panel, selection listener or side menu on top of that setup.
// State outside the fixture (singletons, preferences, screen metrics, hooks) outlives a test, so
// setup and teardown reset it in a fixed order.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static init is switched off for the boot; the scripting runtime that the fixtures need is
    // started later, by SetUpTestSuite.
    options.runStaticInit = false;
    return options;
}

// These class handles are passed by the tests to Add, to GetComponentInChildrenOf and to
// kavrin_array_new, so they have to be declared before the fixtures that name them.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Slider);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Text);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Button);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Image);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_InputField);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);

namespace DrawingToolsTests
{
// Serves two purposes that must agree: it is the assembly the scripting runtime is started with,
// and the assembly under which the two recorder classes further down are registered.
const char kAssembly[] = "AppDrawingToolsTests.dll";
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

// Tests write the public fields and the code under test reads them through the virtual calls.
// Nothing advances by itself: a button stays down, and a touch keeps its phase, until the test
// changes the field, so one update stands for one frame of exactly the state that was set.
class DrawingTestDevice : public App::GestureInputDevice
{
public:
    int32_t frame = 0;
    std::vector<App::GestureTouch> touches;
    Vector3 mouse{0, 0, 0};
    // The three flags are independent, as a real press sets two of them at once: the frame a
    // button goes down is down and held together. They answer for button 0; other buttons read as
    // not pressed.
    bool down = false, held = false, up = false;
    bool GetKey(int32_t) override { return false; }
    bool GetKeyDown(int32_t) override { return false; }
    bool GetKeyUp(int32_t) override { return false; }
    bool HasMouseButton(int32_t) override { return true; }
    bool GetMouseButton(int32_t button) override { return button == 0 && held; }
    bool GetMouseButtonDown(int32_t button) override { return button == 0 && down; }
    bool GetMouseButtonUp(int32_t button) override { return button == 0 && up; }
    Vector3 MousePosition() override { return mouse; }
    bool HasAxis(const std::string&) override { return false; }
    float GetAxis(const std::string&) override { return 0; }
    int32_t TouchCount() override { return static_cast<int32_t>(touches.size()); }
    // The index is not checked, so a caller has to stay below TouchCount.
    App::GestureTouch GetTouch(int32_t index) override { return touches[static_cast<size_t>(index)]; }
    float SmoothDeltaTime() override { return 0.05f; }
    float Time() override { return 0; }
    int32_t FrameCount() override { return frame; }
};

// Gives the camera a known 320 x 240 target, the same numbers DrawingUnproject uses. It is
// separate from the ScreenMetrics size, which the fixture sets to 1280 x 720.
class DrawingTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return 320; }
    int GetHeight() override { return 240; }
};

void SetPreference(const char* key, int value) { PlayerPrefs::SetInt(key, value); }
void ClearPreference(const char* key) { PlayerPrefs::DeleteKey(key); }

// Base of the fixtures in this file. The orbit and the controller are plain members, published as
// singletons for the length of a test, so a test can set their fields directly and see what the
// controls did to them.
class AppDrawingTools : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The test framework calls this once per suite, and each derived fixture is a suite of its
        // own that reaches this same function. The function-local flag is shared by them, so the
        // runtime and the two managers are created once in the process.
        static bool started = false;
        if (!started)
        {
            StartScriptingWithObjectLayerForTests(
                kAssembly, 0, {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
            // The time manager and the delayed call manager are put into the context by hand,
            // after the scripting start, because the start options above ask only for modules, the
            // tag manager and the job system.
            SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        }
        started = true;
        // Checked for every suite and not just for the first: a startup error would otherwise show
        // up later as puzzling failures in single tests.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        // Comes first because Reset also clears the input device, the screen metrics and the
        // singletons; run any later it would undo the lines below.
        Reset();
        App::CameraOrbit_ctor(&orbit);
        App::CameraController_ctor(&controller);
        // From here on, code that looks up the camera singletons gets the fixture's own members.
        // The pointers must be withdrawn before the fixture object dies, which the Reset in
        // TearDown does.
        App::SingletonBehaviour_set_Instance(&orbit);
        App::SingletonBehaviour_set_Instance(&controller);
        App::GestureInput_SetDevice(&device);
        App::ScreenMetrics_SetForTests({1280, 720, {0, 0, 1280, 720}});
        // Preferences are not part of Reset, and several tests write them. Clearing them here
        // makes each test start with the keys absent, which the code treats as "not shown" and
        // "not inverted".
        for (const char* key : {App::kJoystickShownKey, App::kJoystickInvertedKey, App::kViewButtonsInvertedKey})
            ClearPreference(key);
    }

    void TearDown() override
    {
        // Objects go in the reverse order of their creation. Ids are kept instead of pointers
        // because an object may be gone already: a pin parented to a card dies with it, its id
        // then resolves to null, and the entry is skipped.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* alive = Object::IDToPointer(*it))
                DestroyObjectHighLevel(alive);
        m_Created.clear();
        // Runs after the objects are destroyed, so whatever they do while they go still finds the
        // device and the singletons in place.
        Reset();
    }

    // Used on both sides of a test, so that it neither inherits nor leaves state. Anything a test
    // changes that is not listed here, such as the UI scale or the screen manager, has to be put
    // back by that test itself.
    static void Reset()
    {
        App::GestureInput_SetDevice(nullptr);
        App::GestureInput_ResetForTests();
        App::ScreenMetrics_ResetForTests();
        App::CameraController_ResetForTests();
        App::OrbitJoystick_ResetForTests();
        App::FingerPen_ResetForTests();
        App::VectorLineCanvas_ResetForTests();
        App::SingletonBehaviour_ResetForTests<App::CameraOrbit>();
        App::SingletonBehaviour_ResetForTests<App::CameraController>();
    }

    // The created object is listed for TearDown. The class name picks the transform: code that
    // needs anchors, pivots or sizes must be given "RectTransform".
    GameObject* MakeObject(const char* name, const char* transform = "Transform")
    {
        GameObject* made = CreateGameObject(name, transform, nullptr);
        // The order of this list matters to
        // TheControlIsShownOnlyWhenAskedAndTheShowPreferenceIsOne, which finds the joystick's
        // object by its place in it.
        m_Created.push_back(made->GetInstanceID());
        return made;
    }

    // Adds a script component and hands back its managed instance. T has to be the layout that
    // belongs to klass: the cast at the end is unchecked, and a mismatch would read the wrong
    // fields.
    template <class T>
    T* Add(GameObject* gameObject, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        // Adding the component can already run its wake and enable steps, at a time when the test
        // has set none of its fields. Tests that depend on those steps call Awake again by hand
        // once the fields are filled.
        gameObject->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // A joystick whose knob is a real rect transform.
    App::OrbitJoystick* MakeJoystick(float radius)
    {
        // The joystick's object is made before the knob's, which puts it second from the end of
        // m_Created.
        auto* joystick = Add<App::OrbitJoystick>(MakeObject("Joystick"), App_OrbitJoystick);
        joystick->Radius = radius;
        GameObject* knob = MakeObject("Knob", "RectTransform");
        joystick->Knob = reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(knob->QueryComponent<Transform>()));
        return joystick;
    }

    static Vector2 KnobAt(App::OrbitJoystick* joystick) { return ZolvaEngine::RectTransform_get_anchoredPosition(joystick->Knob); }

    ZolvaEngine::Camera* MakeCamera()
    {
        GameObject* holder = CreateGameObject("JoystickCamera", "Transform", "Camera", nullptr);
        m_Created.push_back(holder->GetInstanceID());
        // The native object is made with a Camera component by name; the script-side camera that
        // the controller holds is then fetched through the object's wrapper.
        return reinterpret_cast<ZolvaEngine::Camera*>(
            ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(holder)), ZolvaEngine_Camera));
    }

    // Value-initialised here and constructed by their script constructors in SetUp. They are not
    // engine objects, so TearDown does not destroy them.
    App::CameraOrbit orbit{};
    App::CameraController controller{};
    DrawingTestDevice device;
    std::vector<InstanceID> m_Created;
};

// ---- the joystick ----

TEST_F(AppDrawingTools, ADragKeepsTheKnobWithinTheRadiusAndTurnsTheOrbitByTheOffset)
{
    // The offset is pointer minus drag start. If it is longer than the radius it is scaled back
    // onto the circle with its direction kept: (30, 40) has length 50, so radius 25 gives (15,
    // 20), and (15, 20) with radius 24.9 is scaled by 24.9 / 25 to (14.94, 19.92).
    struct Case
    {
        float radius;
        Vector2 pointer;    // from a drag start of (100, 100)
        Vector2 knob;
    };
    const Case cases[] = {
        {25, {130, 140}, {15, 20}},            // (30, 40) is 50 long: halved
        {25, {115, 120}, {15, 20}},            // exactly on the circle: kept
        {24.9f, {115, 120}, {14.94f, 19.92f}},    // just inside the pointer's distance: drawn in
        {25, {90, 100}, {-10, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        App::OrbitJoystick* joystick = MakeJoystick(c.radius);
        orbit.Yaw = 10;
        orbit.Pitch = 20;
        // A copy of the orbit taken before the update. The same turn is replayed on it by a direct
        // call, so the test fixes the arguments the joystick passes without repeating the orbit's
        // own arithmetic.
        App::CameraOrbit reference = orbit;
        device.mouse = {100, 100, 0};
        // Records the drag start at the current pointer, (100, 100), so the mouse must be set
        // before this call. The later update measures from that point.
        App::OrbitJoystick_PointerDown(joystick);
        device.mouse = {c.pointer.x, c.pointer.y, 0};
        App::OrbitJoystick_Update(joystick);
        EXPECT_NEAR(c.knob.x, KnobAt(joystick).x, 1e-4f);
        EXPECT_NEAR(c.knob.y, KnobAt(joystick).y, 1e-4f);
        EXPECT_NEAR(c.knob.x, joystick->Offset.x, 1e-4f);
        // The orbit turns by (x, -y) of the offset.
        App::CameraOrbit_Rotate(&reference, joystick->Offset.x, -joystick->Offset.y);
        EXPECT_FLOAT_EQ(reference.Yaw, orbit.Yaw);
        EXPECT_FLOAT_EQ(reference.Pitch, orbit.Pitch);
        // Without this the two comparisons above would also hold if neither orbit had turned at
        // all.
        EXPECT_NE(10.0f, orbit.Yaw) << "the orbit moved";
    }
}

// Two values are kept apart here: the knob shows the raw drag (6, 8), while the stored offset that
// turns the orbit is its negative (-6, -8). The radius of 100 is far beyond the drag's length of
// 10, so no clamping interferes.
TEST_F(AppDrawingTools, AnInvertedJoystickDrawsTheKnobAsDraggedAndTurnsTheOtherWayWithoutAccumulating)
{
    SetPreference(App::kJoystickInvertedKey, 1);
    App::OrbitJoystick* joystick = MakeJoystick(100);
    device.mouse = {50, 50, 0};
    App::OrbitJoystick_PointerDown(joystick);
    device.mouse = {56, 58, 0};
    // The pointer stays still for three updates. If the negated offset were fed back into the next
    // frame, its sign would flip from one frame to the next and the second pass would fail.
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // Taken anew in each pass, because the orbit keeps turning while the drag is held and the
        // comparison covers one frame's turn.
        App::CameraOrbit reference = orbit;
        App::OrbitJoystick_Update(joystick);
        EXPECT_FLOAT_EQ(6, KnobAt(joystick).x) << "the knob is where the finger is";
        EXPECT_FLOAT_EQ(8, KnobAt(joystick).y);
        EXPECT_FLOAT_EQ(-6, joystick->Offset.x) << "the stored offset is negated, once per frame";
        EXPECT_FLOAT_EQ(-8, joystick->Offset.y);
        // The orbit is turned by (x, -y) of the stored offset, and for (-6, -8) that is (-6, 8).
        App::CameraOrbit_Rotate(&reference, -6, 8);
        EXPECT_FLOAT_EQ(reference.Yaw, orbit.Yaw);
        EXPECT_FLOAT_EQ(reference.Pitch, orbit.Pitch);
    }
    // A preference of 2 is not "on".
    SetPreference(App::kJoystickInvertedKey, 2);
    // The drag is still in progress and the pointer has not moved, so the change of sign comes
    // from the preference alone, which is therefore read at each update and not just when the drag
    // starts.
    App::OrbitJoystick_Update(joystick);
    EXPECT_FLOAT_EQ(6, joystick->Offset.x);
}

// Each case first makes a good drag to (3, 4) and then applies the bad value, so the expected knob
// tells two outcomes apart: (3, 4) means the update was ignored, (0, 0) means the offset was
// clamped to nothing.
TEST_F(AppDrawingTools, ANonFinitePointerOrANegativeRadiusNeverPutsTheKnobOffTheNumberLine)
{
    struct Case
    {
        float radius;
        Vector3 pointer;
        Vector2 knob;
    };
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // The delicate row is the negative radius with the pointer back at the start: the offset has
    // length 0, and scaling by radius over length would divide zero by zero. The expected knob is
    // exactly zero.
    const Case cases[] = {
        {25, {nan, 10, 0}, {3, 4}},     // ignored: the knob stays at its last place
        {25, {inf, 10, 0}, {3, 4}},
        {-5, {13, 14, 0}, {0, 0}},      // a negative radius holds the knob at the centre
        {-5, {10, 10, 0}, {0, 0}},      // and a zero offset with it stays zero, not NaN
        {0, {20, 10, 0}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        App::OrbitJoystick* joystick = MakeJoystick(25);
        device.mouse = {10, 10, 0};
        App::OrbitJoystick_PointerDown(joystick);
        device.mouse = {13, 14, 0};
        App::OrbitJoystick_Update(joystick);
        // Changed after the first update, so the knob already stands at (3, 4) when the bad radius
        // or pointer arrives.
        joystick->Radius = c.radius;
        device.mouse = c.pointer;
        App::OrbitJoystick_Update(joystick);
        EXPECT_EQ(c.knob.x, KnobAt(joystick).x);
        EXPECT_EQ(c.knob.y, KnobAt(joystick).y);
        // The knob is only half of it: a value that is not finite would stay in the orbit's angles
        // for good, since each turn adds to them.
        EXPECT_TRUE(std::isfinite(orbit.Yaw) && std::isfinite(orbit.Pitch));
    }
    // The pen takes no point that is not finite.
    App::FingerPen* pen = App::FingerPen_New();
    App::FingerPen_StartLine(pen, {nan, 0});
    // A refused start leaves no line behind, and the next StartLine with a finite point begins
    // normally.
    EXPECT_EQ(0, pen->currentLine);
    App::FingerPen_StartLine(pen, {0, 0});
    App::FingerPen_AddPoint(pen, {inf, 0});
    App::FingerPen_AddPoint(pen, {nan, nan});
    // One control point, the one from StartLine: both bad points were dropped without ending the
    // stroke.
    EXPECT_EQ(1u, App::FingerPen_Points(pen).size());
    App::FingerPen_Clear(pen);
}

// Covers two ways back to the centre. PointerUp ends a drag and clears offset and start; Release
// also sets the Released flag, and Recentre moves the knob only once that flag is set.
TEST_F(AppDrawingTools, PointerUpAndReleaseRecentreTheKnobAndAZeroOffsetTurnsNothing)
{
    App::OrbitJoystick* joystick = MakeJoystick(25);
    device.mouse = {0, 0, 0};
    App::OrbitJoystick_PointerDown(joystick);
    device.mouse = {10, 0, 0};
    App::OrbitJoystick_Update(joystick);
    App::OrbitJoystick_PointerUp(joystick);
    EXPECT_FLOAT_EQ(0, KnobAt(joystick).x);
    EXPECT_FLOAT_EQ(0, joystick->Offset.x);
    EXPECT_FLOAT_EQ(0, joystick->DragStart.x);
    const float yaw = orbit.Yaw;
    // Both routes to a turn are tried after the pointer is up: the update, which sees no drag, and
    // the direct call, which sees a zero offset.
    App::OrbitJoystick_Update(joystick);
    App::OrbitJoystick_TurnOrbit(joystick);
    EXPECT_EQ(yaw, orbit.Yaw) << "not dragging, no offset: no turn";

    // The knob is displaced by hand, so that a Recentre that does nothing can be told from one
    // that works.
    ZolvaEngine::RectTransform_set_anchoredPosition(joystick->Knob, {5, 5});
    App::OrbitJoystick_Recentre(joystick);
    EXPECT_FLOAT_EQ(5, KnobAt(joystick).x) << "not released: the knob stays";
    App::OrbitJoystick_Release(joystick);
    EXPECT_TRUE(joystick->Released);
    EXPECT_FLOAT_EQ(0, KnobAt(joystick).x);
    // Displaced a second time: the flag set by Release is still set, so Recentre now acts.
    ZolvaEngine::RectTransform_set_anchoredPosition(joystick->Knob, {5, 5});
    App::OrbitJoystick_Recentre(joystick);
    EXPECT_FLOAT_EQ(0, KnobAt(joystick).x);
    EXPECT_EQ(App::kJoystickNoTouch, joystick->TouchId);
}

TEST_F(AppDrawingTools, TheControlIsShownOnlyWhenAskedAndTheShowPreferenceIsOne)
{
    struct Case
    {
        int preference;    // -1: absent
        bool show;
        bool active;
    };
    const Case cases[] = {{-1, true, false}, {0, true, false}, {1, true, true}, {2, true, false}, {1, false, false}};
    App::OrbitJoystick* joystick = MakeJoystick(25);
    // MakeJoystick creates the joystick's object and then the knob's, so the second entry from the
    // end is the object whose active state SetShown changes.
    GameObject* holder = static_cast<GameObject*>(Object::IDToPointer(m_Created[m_Created.size() - 2]));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.preference);
        if (c.preference < 0)
            ClearPreference(App::kJoystickShownKey);
        else
            SetPreference(App::kJoystickShownKey, c.preference);
        // Switched on before each case. Otherwise the object would stay off from the case before,
        // and a case that expects "off" would pass without SetShown doing anything.
        holder->Activate();
        App::OrbitJoystick_SetShown(joystick, c.show);
        EXPECT_EQ(c.active, holder->IsActive());
    }
}

// The function is pure: it maps a name and a pan speed to a screen offset, here half of 4. Names
// match exactly, so a different case or a trailing space gives no offset, and a null name is
// accepted.
TEST_F(AppDrawingTools, EachViewButtonPansByHalfThePanSpeedAndOtherNamesByNothing)
{
    struct Case
    {
        const char* name;
        Vector2 offset;
    };
    const Case cases[] = {
        {"Left", {-2, 0}}, {"Right", {2, 0}}, {"Up", {0, 2}}, {"Down", {0, -2}},
        {"left", {0, 0}}, {"Left ", {0, 0}}, {"", {0, 0}}, {nullptr, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const Vector2 got = App::OrbitJoystick_ViewButtonOffset(c.name, 4);
        EXPECT_EQ(c.offset.x, got.x) << (c.name ? c.name : "(none)");
        EXPECT_EQ(c.offset.y, got.y) << (c.name ? c.name : "(none)");
    }
}

// The world point of a screen point at depth z for the test camera: at the origin looking along +z
// with a 60 degree vertical field over the 320 x 240 screen.
Vector3 DrawingUnproject(float sx, float sy, float z)
{
    const float halfHeight = z * std::tan(30.0f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * 320.0f / 240.0f;
    return {(sx / 320.0f * 2.0f - 1.0f) * halfWidth, (sy / 240.0f * 2.0f - 1.0f) * halfHeight, z};
}

// What the pan should add to the target for an offset, from the formula.
Vector3 DrawingPanStep(float dx, float dy, float nearClip)
{
    // The offset is negated, because the view is dragged: moving the picture one way moves the
    // target the other way.
    const Vector3 p1 = DrawingUnproject(-dx, -dy, nearClip);
    const Vector3 p0 = DrawingUnproject(0, 0, nearClip);
    const Vector3 d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    // p0 is subtracted a second time on purpose here. Its z is the near distance while d has none,
    // so ez is -near and the factor cannot fall below 1.
    const float ex = d.x - p0.x, ey = d.y - p0.y, ez = d.z - p0.z;
    const float scale = std::sqrt(ex * ex + ey * ey + ez * ez) / nearClip;
    return {d.x * scale, d.y * scale, d.z * scale};
}

// Follows one chain from end to end: the held button's name becomes a screen offset, the inversion
// preference may negate it, and the pan turns it into a world step that is added to the orbit's
// target.
TEST_F(AppDrawingTools, AHeldViewButtonMovesTheOrbitTargetByTheScreenOffsetsWorldEquivalent)
{
    DrawingTestScreen screen;
    // The previous manager is kept and put back at the end, since the replacement is a local
    // object whose address must not remain installed after the test returns.
    ScreenManager* savedScreen = GetScreenManagerPtr();
    // Installed before the camera is created and before any pan, because DrawingPanStep assumes a
    // 320 x 240 screen.
    SetScreenManager(&screen);
    controller.camera = MakeCamera();
    // A view button gives half the pan speed, hence the offsets of 20 in the table.
    controller.panSpeed = 40;
    const float nearClip = ZolvaEngine::Camera_get_nearClipPlane(controller.camera);
    ASSERT_GT(nearClip, 0.0f);
    App::OrbitJoystick* joystick = MakeJoystick(25);
    struct Case
    {
        const char* direction;
        int inverted;
        Vector2 offset;
    };
    // With inversion the sign changes: "Left" gives (20, 0) in place of (-20, 0), and "Down" gives
    // (0, 20), the same as a plain "Up". A name that is no direction gives a zero offset and
    // leaves the target alone.
    const Case cases[] = {
        {"Left", 0, {-20, 0}}, {"Up", 0, {0, 20}}, {"Left", 1, {20, 0}}, {"Down", 1, {0, 20}}, {"Sideways", 0, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.direction);
        SetPreference(App::kViewButtonsInvertedKey, c.inverted);
        // Put back for each case, because the update adds its step to the target instead of
        // setting it.
        orbit.Target = {1, 2, 3};
        App::OrbitJoystick_set_HeldDirection(joystick, kavrin_string_new(c.direction));
        App::OrbitJoystick_Update(joystick);
        const Vector3 step = DrawingPanStep(c.offset.x, c.offset.y, nearClip);
        EXPECT_NEAR(1 + step.x, orbit.Target.x, 1e-4f);
        EXPECT_NEAR(2 + step.y, orbit.Target.y, 1e-4f);
        EXPECT_NEAR(3 + step.z, orbit.Target.z, 1e-4f);
        if (c.offset.x != 0 || c.offset.y != 0)
        {
            // Guards the comparisons above: with a very small near distance the expected step
            // could be lost in their tolerance, and they would then pass for a target that had
            // stood still.
            EXPECT_GT(std::fabs(orbit.Target.x - 1) + std::fabs(orbit.Target.y - 2), 1e-4f) << "the target moved";
        }
    }
    // Released (empty name): no pan at all.
    orbit.Target = {1, 2, 3};
    App::OrbitJoystick_set_HeldDirection(joystick, kavrin_string_new(""));
    SetPreference(App::kViewButtonsInvertedKey, 0);
    App::OrbitJoystick_Update(joystick);
    EXPECT_EQ(1, orbit.Target.x);
    // No camera: the pan does nothing.
    controller.camera = nullptr;
    // Calls the pan directly with an offset that would have moved the target, so that the missing
    // camera is the one thing that can stop it.
    App::ModelVisibility_PanView(50, 50);
    EXPECT_EQ(1, orbit.Target.x);
    SetScreenManager(savedScreen);
}

// Both directions use the same linear map, distance = min + value x (max - min). With 5 and 55, a
// value of 0.5 is 5 + 25 = 30, and back again a distance of 17.5 is 12.5 / 50 = 0.25.
TEST_F(AppDrawingTools, TheZoomSliderAndTheOrbitDistanceFollowEachOther)
{
    orbit.MinDistance = 5;
    orbit.MaxDistance = 55;
    App::OrbitJoystick_ZoomFromSlider(0.5f);
    EXPECT_FLOAT_EQ(30, orbit.Distance);
    App::OrbitJoystick_ZoomFromSlider(0.0f);
    EXPECT_FLOAT_EQ(5, orbit.Distance);
    App::OrbitJoystick_ZoomFromSlider(1.0f);
    EXPECT_FLOAT_EQ(55, orbit.Distance);

    // The slider is attached to an already added joystick, so the joystick has had no chance to
    // listen to it until Awake is called by hand below.
    App::OrbitJoystick* joystick = MakeJoystick(25);
    joystick->ZoomSlider = Add<ZolvaEngine::UI::Slider>(MakeObject("Zoom", "RectTransform"), ZolvaEngine_UI_Slider);
    ZolvaEngine::UI::Slider_set_minValue(joystick->ZoomSlider, 0);
    ZolvaEngine::UI::Slider_set_maxValue(joystick->ZoomSlider, 1);
    App::OrbitJoystick_SliderFromDistance(joystick, 17.5f);
    EXPECT_FLOAT_EQ(0.25f, ZolvaEngine::UI::Slider_get_value_Virtual(joystick->ZoomSlider));
    // Setting the slider from a distance changes its value, and the orbit still stands at 55 from
    // the call before, not at 17.5. The slider's change reaches the orbit only after the wake
    // step.
    EXPECT_FLOAT_EQ(55, orbit.Distance) << "before the joystick wakes with its slider, the slider zooms nothing";
    // Woken with its slider, a change of the slider zooms: the finger's value sets the distance.
    App::OrbitJoystick_Awake(joystick);
    // 5 + 0.75 x 50 = 42.5, set through the slider's own change and not by calling the joystick.
    ZolvaEngine::UI::Slider_set_value_Virtual(joystick->ZoomSlider, 0.75f);
    EXPECT_FLOAT_EQ(42.5f, orbit.Distance);
    // Equal limits give no range: the slider keeps its value.
    orbit.MaxDistance = 5;
    App::OrbitJoystick_SliderFromDistance(joystick, 30);
    EXPECT_FLOAT_EQ(0.75f, ZolvaEngine::UI::Slider_get_value_Virtual(joystick->ZoomSlider));
}

// ---- the finger pen and its lines ----

App::GestureTouch DrawingTouch(int32_t finger, float x, float y, int32_t phase) { return {finger, {x, y}, {0, 0}, phase}; }

// The width is fixed when the pen is created, so the metrics must be set before FingerPen_New. The
// limit is strict and looks at both sides: 1024 keeps 6, while 1025 in either direction gives 12.
TEST_F(AppDrawingTools, ThePensWidthDoublesOnScreensWiderOrTallerThan1024)
{
    struct Case
    {
        int32_t width, height;
        float lineWidth;
    };
    const Case cases[] = {{1024, 768, 6}, {1025, 768, 12}, {768, 1024, 6}, {768, 1025, 12}, {2048, 1536, 12}};
    for (const Case& c : cases)
    {
        App::ScreenMetrics_SetForTests({c.width, c.height, {0, 0, static_cast<float>(c.width), static_cast<float>(c.height)}});
        App::FingerPen* pen = App::FingerPen_New();
        EXPECT_EQ(c.lineWidth, pen->lineWidth) << c.width << "x" << c.height;
        // The strip of a level stroke lies half the width either side of it.
        App::FingerPen_StartLine(pen, {100, 100});
        App::FingerPen_AddPoint(pen, {200, 100});
        const std::vector<vectorlines::StripVertex>* strip = vectorlines::Strip(pen->currentLine);
        ASSERT_NE(nullptr, strip);
        // Two control points at five segments each make 10 segments and so 11 spline points. Each
        // of them contributes two strip vertices, 22 in total.
        ASSERT_EQ(2u * (5 * 2 + 1), strip->size());
        // The vertices come in pairs along the stroke: the even index lies above the path and the
        // odd one below it. For a width of 6 at y 100 these are 103 and 97.
        for (size_t i = 0; i < strip->size(); i += 2)
        {
            EXPECT_FLOAT_EQ(100 + c.lineWidth / 2, (*strip)[i].y);
            EXPECT_FLOAT_EQ(100 - c.lineWidth / 2, (*strip)[i + 1].y);
        }
        EXPECT_EQ(App::kFingerPenLineName, vectorlines::Name(pen->currentLine));
        App::FingerPen_Clear(pen);
    }
}

// Checks the filter that decides which points become control points, and then the curve that is
// drawn through them. The filter compares the squared distance from the last accepted point with
// 1, and the comparison is strict.
TEST_F(AppDrawingTools, AMoveOfOnePixelOrLessAddsNothingAndTheSplinePassesThroughThePoints)
{
    App::FingerPen* pen = App::FingerPen_New();
    App::FingerPen_StartLine(pen, {10, 10});
    ASSERT_NE(0, pen->currentLine);
    EXPECT_EQ(1u, vectorlines::Points(pen->currentLine)->size());
    EXPECT_EQ(1, pen->segmentCount);
    struct Step
    {
        Vector2 point;
        size_t controls;
    };
    // The last row shows what the distance is measured from. (12, 10) is 0.99 from the accepted
    // (11.01, 10) and is dropped; measured from the start at (10, 10) it would be 2 and would be
    // taken.
    const Step steps[] = {
        {{10.5f, 10.5f}, 1},    // 0.5 squared: nothing
        {{11, 10}, 1},          // exactly 1: nothing
        {{11.01f, 10}, 2},      // just past: added
        {{12.0f, 10}, 2},       // under a pixel from the last point taken, not from the start
    };
    for (const Step& step : steps)
    {
        App::FingerPen_AddPoint(pen, step.point);
        EXPECT_EQ(step.controls, App::FingerPen_Points(pen).size()) << step.point.x;
    }
    // The counter starts at 1 and grows by 5 for each accepted point, so two control points give
    // 6. It is a budget for cutting long strokes and differs from the spline's point count, which
    // is 11 here.
    EXPECT_EQ(6, pen->segmentCount);
    // Six points over five spans at five segments a point: every sixth spline point is a control point.
    const Vector2 more[] = {{40, 30}, {80, 10}, {120, 60}, {160, 20}};
    for (const Vector2& p : more)
        App::FingerPen_AddPoint(pen, p);
    const std::vector<Vector2>& controls = App::FingerPen_Points(pen);
    ASSERT_EQ(6u, controls.size());
    const std::vector<vectorlines::Point>& line = *vectorlines::Points(pen->currentLine);
    // Six control points at five segments each are 30 segments, so 31 points. Spread over five
    // spans that is six segments a span, which is why index 6k falls on control point k.
    ASSERT_EQ(31u, line.size());
    for (size_t k = 0; k < controls.size(); ++k)
    {
        EXPECT_NEAR(controls[k].x, line[6 * k].x, 1e-3f) << k;
        EXPECT_NEAR(controls[k].y, line[6 * k].y, 1e-3f) << k;
    }
    // Half way along the second span: the Catmull-Rom midpoint, 9/16 (b + c) - 1/16 (a + d).
    const Vector2 a = controls[0], b = controls[1], c = controls[2], d = controls[3];
    // The second span runs from index 6 to index 12, so index 9 is its middle, between controls 1
    // and 2, with 0 and 3 as the outer neighbours.
    EXPECT_NEAR(0.5625f * (b.x + c.x) - 0.0625f * (a.x + d.x), line[9].x, 1e-3f);
    EXPECT_NEAR(0.5625f * (b.y + c.y) - 0.0625f * (a.y + d.y), line[9].y, 1e-3f);
}

// A stroke that gets too long is closed and carried on in a new line without the finger being
// lifted. The join must show no gap, so the last point belongs to both lines.
TEST_F(AppDrawingTools, AStrokeReaching5000SegmentsContinuesAsASecondLineFromItsLastPoint)
{
    App::FingerPen* pen = App::FingerPen_New();
    App::FingerPen_StartLine(pen, {0, 0});
    const int32_t first = pen->currentLine;
    // 1 + 5 x 999 = 4996: one point short of the limit.
    for (int i = 1; i <= 999; ++i)
        App::FingerPen_AddPoint(pen, {static_cast<float>(2 * i), static_cast<float>(i % 7)});
    EXPECT_EQ(4996, pen->segmentCount);
    EXPECT_EQ(first, pen->currentLine);
    EXPECT_TRUE(App::FingerPen_FinishedLines(pen).empty());
    // The 1000th added point takes the counter from 4996 to 5001, past the limit of 5000. The
    // point is still drawn in the old line before the new one starts from it.
    App::FingerPen_AddPoint(pen, {2000, 3});
    ASSERT_EQ(1u, App::FingerPen_FinishedLines(pen).size());
    EXPECT_EQ(first, App::FingerPen_FinishedLines(pen)[0]);
    EXPECT_NE(0, pen->currentLine);
    EXPECT_NE(first, pen->currentLine);
    // Counter and control points start over with the new line. If they did not, the next point
    // would cut the stroke again at once.
    EXPECT_EQ(1, pen->segmentCount);
    const std::vector<vectorlines::Point>& second = *vectorlines::Points(pen->currentLine);
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(2000, second[0].x) << "the new line starts where the old one ends";
    const std::vector<vectorlines::Point>& old = *vectorlines::Points(first);
    EXPECT_NEAR(2000, old.back().x, 1e-3f);
    ASSERT_EQ(1u, App::FingerPen_Points(pen).size());
    App::FingerPen_EndLine(pen);
    // The second line holds a single point and is still moved to the finished list when the stroke
    // ends, so it is owned there and erased along with the rest.
    EXPECT_EQ(2u, App::FingerPen_FinishedLines(pen).size());
    EXPECT_EQ(2, vectorlines::LiveCount());
    // Destroys the lines in the layer as well as the pen's lists. The pen owns its lines, and
    // LiveCount would show those it left behind.
    App::FingerPen_Reset(pen);
    EXPECT_EQ(0, vectorlines::LiveCount());
    EXPECT_TRUE(App::FingerPen_FinishedLines(pen).empty());
    App::FingerPen_EndLine(pen);
    EXPECT_TRUE(App::FingerPen_FinishedLines(pen).empty()) << "no current line: nothing to end";
}

// One update is run on a stroke that already has two control points, so the count afterwards shows
// what happened: 1 is a new stroke, 3 is a point added, 2 is no change of points. Whether a
// current line remains tells "ended" from "ignored".
TEST_F(AppDrawingTools, TheUpdateStartsExtendsAndEndsStrokesByTouchPhaseAndMouseButton)
{
    struct Case
    {
        const char* what;
        std::vector<App::GestureTouch> touches;
        bool down, held, up;
        bool allow;
        bool result;
        bool drawingAfter;    // a current line afterwards (each case starts mid-stroke)
        size_t controlsAfter;
    };
    // Touches are read first, and the mouse counts when there are none. A second finger makes the
    // pen ignore the frame, even if one of the two has ended. On the frame of a mouse press down
    // and held are both set, and down wins: a new stroke, not a further point. Without permission
    // a touch or held button ends the stroke, while an idle mouse leaves it.
    const Case cases[] = {
        {"began", {DrawingTouch(1, 50, 50, App::kTouchBegan)}, false, false, false, true, true, true, 1},
        {"moved", {DrawingTouch(1, 50, 50, App::kTouchMoved)}, false, false, false, true, true, true, 3},
        {"stationary", {DrawingTouch(1, 50, 50, App::kTouchStationary)}, false, false, false, true, true, true, 3},
        {"ended", {DrawingTouch(1, 50, 50, App::kTouchEnded)}, false, false, false, true, false, false, 2},
        {"canceled", {DrawingTouch(1, 50, 50, App::kTouchCanceled)}, false, false, false, true, false, true, 2},
        {"one touch, not allowed", {DrawingTouch(1, 50, 50, App::kTouchMoved)}, false, false, false, false, false, false, 2},
        {"two touches", {DrawingTouch(1, 50, 50, App::kTouchMoved), DrawingTouch(2, 90, 90, App::kTouchEnded)}, false, false, false, true, false, true, 2},
        {"mouse down", {}, true, true, false, true, true, true, 1},
        {"mouse held", {}, false, true, false, true, true, true, 3},
        {"mouse up", {}, false, false, true, true, false, false, 2},
        {"mouse idle", {}, false, false, false, true, false, true, 2},
        {"mouse held, not allowed", {}, false, true, false, false, false, false, 2},
        {"mouse idle, not allowed", {}, false, false, false, false, false, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        App::FingerPen* pen = App::FingerPen_New();
        App::FingerPen_StartLine(pen, {10, 10});
        App::FingerPen_AddPoint(pen, {20, 20});
        device.touches = c.touches;
        device.down = c.down;
        device.held = c.held;
        device.up = c.up;
        // Placed where the touches are, more than a pixel from the last point (20, 20), so that a
        // point taken from either source would be counted.
        device.mouse = {50, 50, 0};
        EXPECT_EQ(c.result, App::FingerPen_Update(pen, c.allow));
        EXPECT_EQ(c.drawingAfter, pen->currentLine != 0);
        EXPECT_EQ(c.controlsAfter, App::FingerPen_Points(pen).size());
        App::FingerPen_Clear(pen);
    }
}

// A long stroke must be cut into lines of bounded size. Lines overlap by one point: a cut falls at
// i = 1000, 2000 and so on to 99000, and the rest, 1000 control points, is closed by EndLine. That
// makes 99 + 1 = 100 lines.
TEST_F(AppDrawingTools, AHundredThousandStrokePointsMakeBoundedLinesOfFinitePoints)
{
    App::FingerPen* pen = App::FingerPen_New();
    App::FingerPen_StartLine(pen, {0, 0});
    // Steps are 2 in x within a row, and at the row's end x jumps from 1998 back to 0, so no point
    // is dropped as being too close.
    for (int i = 1; i < 100000; ++i)
        App::FingerPen_AddPoint(pen, {static_cast<float>(i % 1000) * 2.0f, static_cast<float>(i / 1000) * 3.0f + static_cast<float>(i % 2)});
    App::FingerPen_EndLine(pen);
    // A line per 1000 accepted points.
    EXPECT_EQ(100u, App::FingerPen_FinishedLines(pen).size());
    EXPECT_EQ(100, vectorlines::LiveCount());
    for (int32_t line : App::FingerPen_FinishedLines(pen))
    {
        // The line is cut at its 1001st control point: 5005 segments.
        ASSERT_LE(vectorlines::Points(line)->size(), 5006u);
        for (const vectorlines::Point& p : *vectorlines::Points(line))
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    App::FingerPen_Clear(pen);
    EXPECT_EQ(0, vectorlines::LiveCount());
}

// First the rules of MakeSpline, then the limit on the number of live lines, and last how the pen
// behaves while the layer is full.
TEST_F(AppDrawingTools, TheLineLayerRefusesBadSplinesAndLinesPastItsLimit)
{
    int32_t line = vectorlines::Create("probe", {{1, 1}}, nullptr, 4, 0, 1);
    const vectorlines::Point two[] = {{0, 0}, {10, 0}};
    struct Case
    {
        const char* what;
        int32_t count;
        int32_t segments;
        bool loop;
        bool made;
    };
    // A spline needs at least two control points, between one segment and the maximum, and an open
    // shape. The segment limit itself is accepted, and one more is refused.
    const Case cases[] = {
        {"one control point", 1, 4, false, false},
        {"no segment", 2, 0, false, false},
        {"one segment", 2, 1, false, true},
        {"the most segments", 2, vectorlines::kVectorLineMaxSegments, false, true},
        {"one past the most", 2, vectorlines::kVectorLineMaxSegments + 1, false, false},
        {"closed", 2, 4, true, false},
    };
    for (const Case& c : cases)
    {
        // Reset to a single point before each case, because a refused spline must leave the line's
        // points as they were; the size of 1 below would mean nothing after a case that succeeded.
        vectorlines::Points(line)->assign({{1, 1}});
        EXPECT_EQ(c.made, vectorlines::MakeSpline(line, two, c.count, c.segments, c.loop)) << c.what;
        // n segments have n + 1 end points, so one segment leaves 2 points.
        EXPECT_EQ(c.made ? static_cast<size_t>(c.segments) + 1 : 1u, vectorlines::Points(line)->size()) << c.what;
    }
    vectorlines::Destroy(line);
    // Destroy takes the id by reference and sets it to 0, the value that stands for "no line", so
    // the caller keeps no stale id.
    EXPECT_EQ(0, line);
    EXPECT_EQ(nullptr, vectorlines::Points(line));

    // The probe line is gone by now, so the layer is empty and the count can run exactly up to the
    // limit.
    std::vector<int32_t> lines;
    for (int32_t i = 0; i < vectorlines::kVectorLineLimit; ++i)
        lines.push_back(vectorlines::Create("many", {}, nullptr, 4, 0, 1));
    EXPECT_NE(0, lines.back()) << "the last line within the limit";
    EXPECT_EQ(0, vectorlines::Create("extra", {}, nullptr, 4, 0, 1)) << "one past the limit";
    EXPECT_EQ(vectorlines::kVectorLineLimit, vectorlines::LiveCount());
    {
        // A pen that finds the layer full logs once, not once per point, and draws nothing.
        LogCapture log;
        App::FingerPen* pen = App::FingerPen_New();
        App::FingerPen_StartLine(pen, {0, 0});
        App::FingerPen_AddPoint(pen, {10, 10});
        App::FingerPen_AddPoint(pen, {20, 20});
        EXPECT_EQ(0, pen->currentLine);
        // Three calls found no room (the start and both points), yet there is one message. The pen
        // has to remember that it has already reported the full layer.
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeError, App::kFingerPenNoLineMessage));
        vectorlines::Destroy(lines.back());
        // Destroy has set this entry to 0; it is dropped from the list so that the list holds live
        // lines alone when DestroyAll gets it.
        lines.pop_back();
        // The stroke is begun by a later point without another StartLine, so a refused start is
        // tried again as the finger moves on.
        App::FingerPen_AddPoint(pen, {30, 30});
        EXPECT_NE(0, pen->currentLine) << "room again: the stroke begins";
        App::FingerPen_Clear(pen);
    }
    vectorlines::DestroyAll(lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(0, vectorlines::LiveCount());
}

// The canvas collects the strips from the line layer, so finished strokes and the current one are
// drawn without being handed over. Strip points are in pixels from the lower left; the mesh is in
// the rectangle's own space, whose origin is the pivot.
TEST_F(AppDrawingTools, TheLineCanvasMeshesEveryLiveStripFromTheRectanglesLowerLeft)
{
    // At more than 1024 wide, the pen made below gets the 12 pixel width that the expected
    // vertices rest on.
    App::ScreenMetrics_SetForTests({2048, 1536, {0, 0, 2048, 1536}});
    GameObject* overlay = CreateGameObject("DrawingOverlay", "RectTransform", "CanvasRenderer", nullptr);
    m_Created.push_back(overlay->GetInstanceID());
    auto* canvas = Add<App::VectorLineCanvas>(overlay, App_VectorLineCanvas);
    auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(overlay->QueryComponent<Transform>()));
    ZolvaEngine::RectTransform_set_sizeDelta(rect, {800, 600});
    // With a size of 800 x 600 and a centred pivot the lower left corner is at (-400, -300), the
    // offset seen in the expected positions.
    ZolvaEngine::RectTransform_set_pivot(rect, {0.5f, 0.5f});
    canvas->base.base.m_Color = {1, 0, 0, 0.5f};
    App::FingerPen* pen = App::FingerPen_New();
    App::FingerPen_StartLine(pen, {100, 100});
    App::FingerPen_AddPoint(pen, {200, 100});    // 11 spline points: 22 strip vertices, 20 triangles
    App::FingerPen_EndLine(pen);
    App::FingerPen_StartLine(pen, {300, 300});    // one point: no strip to draw

    ZolvaEngine::UI::VertexHelper* mesh = ZolvaEngine::UI::VertexHelper_New();
    App::VectorLineCanvas_OnPopulateMesh(canvas, mesh);
    ASSERT_EQ(22, ZolvaEngine::UI::VertexHelper_get_currentVertCount(mesh));
    // 22 strip vertices are 11 pairs and so 10 quads, of two triangles with three indices each:
    // 60. The second stroke has one point and adds nothing.
    EXPECT_EQ(60, ZolvaEngine::UI::VertexHelper_get_currentIndexCount(mesh));
    // With no UI scale published the scale is 1: a strip point (x, y) lands at (-400 + x, -300 + y);
    // the 12-pixel line lies 6 above and below its path.
    struct Probe
    {
        int32_t index;
        float x, y;
    };
    // The first and the last pair of the strip: the even index above the path at 100 + 6, the odd
    // one below it at 100 - 6.
    for (const Probe& p : {Probe{0, 100, 106}, Probe{1, 100, 94}, Probe{20, 200, 106}, Probe{21, 200, 94}})
    {
        ZolvaEngine::UIVertex v{};
        ZolvaEngine::UI::VertexHelper_PopulateUIVertex(mesh, v, p.index);
        EXPECT_NEAR(-400 + p.x, v.position.x, 1e-3f) << p.index;
        EXPECT_NEAR(-300 + p.y, v.position.y, 1e-3f) << p.index;
        EXPECT_EQ(255, v.color.r);
        EXPECT_EQ(0, v.color.g);
        // The canvas colour is applied to the vertices as bytes, so the alpha of 0.5 becomes 128.
        EXPECT_EQ(128, v.color.a);
    }
    // A UI scale of 2 halves the canvas units.
    App::ScreenScale_set_Factor(2);
    App::VectorLineCanvas_OnPopulateMesh(canvas, mesh);
    ZolvaEngine::UIVertex scaled{};
    ZolvaEngine::UI::VertexHelper_PopulateUIVertex(mesh, scaled, 0);
    // The first strip vertex is (100, 106). Divided by the scale of 2 it becomes (50, 53) and is
    // then counted from the same corner; the corner itself is not scaled.
    EXPECT_NEAR(-400 + 50, scaled.position.x, 1e-3f);
    EXPECT_NEAR(-300 + 53, scaled.position.y, 1e-3f);
    // The scale is not covered by the fixture's Reset, so it has to be put back here, or later
    // tests would lay out with a factor of 2.
    App::ScreenScale_ResetForTests();
    App::FingerPen_Clear(pen);
    // The same mesh helper is filled for the third time and comes out empty, so the populate step
    // clears what it held before.
    App::VectorLineCanvas_OnPopulateMesh(canvas, mesh);
    EXPECT_EQ(0, ZolvaEngine::UI::VertexHelper_get_currentVertCount(mesh)) << "cleared strokes leave nothing";
    ZolvaEngine::UI::VertexHelper_Dispose(mesh);
}

// ---- the drawing gate ----

class AppDrawingGate : public AppDrawingTools
{
protected:
    App::DrawingGate* MakeGate()
    {
        GameObject* holder = MakeObject("Gate");
        // Kept so that a test can compare the gate's transform with the parent of the adopted
        // overlay.
        m_GateObject = holder;
        auto* gate = Add<App::DrawingGate>(holder, App_DrawingGate);
        App::DrawingGate_ctor(gate);
        return gate;
    }
    // A rectangle is registered under an object, and a fresh one serves as nothing but a distinct
    // key; its class plays no part in the test.
    kavrin::Object* Owner() { return kavrin_object_new(App_FingerPen); }
    GameObject* m_GateObject = nullptr;
};

// Edges count as outside, so the comparisons are strict on all four sides. Rectangles are given
// with y from the top while the pointer has y from the bottom, so the height is needed: (150, 500)
// on a 600 high screen is 100 from the top, inside 50..150.
TEST_F(AppDrawingGate, APointOnARectanglesEdgeIsOutsideItWithYCountedFromTheTop)
{
    App::ScreenMetrics_SetForTests({800, 600, {0, 0, 800, 600}});
    App::DrawingGate* gate = MakeGate();
    App::DrawingGate_AddArea(gate, Owner(), 100, 50, 200, 100);    // x 100..300, y from the top 50..150
    struct Case
    {
        float x, y;    // engine mouse position, y from the bottom
        bool outside;
    };
    // The last row catches a forgotten flip: y 100 is 500 from the top and so outside, but taken
    // as it stands it would lie within 50..150.
    const Case cases[] = {
        {150, 500, false},     // inside
        {100, 500, true},      // on the left edge
        {100.5f, 500, false},
        {300, 500, true},      // on the right edge
        {299.5f, 500, false},
        {150, 550, true},      // on the top edge (600 - 50)
        {150, 549.5f, false},
        {150, 450, true},      // on the bottom edge (600 - 150)
        {150, 100, true},      // the unflipped y would be inside
    };
    for (const Case& c : cases)
    {
        device.mouse = {c.x, c.y, 0};
        EXPECT_EQ(c.outside, App::DrawingGate_IsPointerOutsideAreas(gate)) << c.x << ", " << c.y;
    }
}

// An owner has at most one rectangle. Adding is for owners not yet known, updating is for those
// that are, and either call does nothing in the opposite case.
TEST_F(AppDrawingGate, AnOwnersFirstRectangleStaysAndOnlyKnownOwnersAreUpdated)
{
    App::ScreenMetrics_SetForTests({800, 600, {0, 0, 800, 600}});
    App::DrawingGate* gate = MakeGate();
    kavrin::Object* first = Owner();
    kavrin::Object* second = Owner();
    device.mouse = {50, 550, 0};    // (50, 50) from the top
    App::DrawingGate_AddArea(gate, first, 0, 0, 100, 100);
    EXPECT_FALSE(App::DrawingGate_IsPointerOutsideAreas(gate));
    App::DrawingGate_AddArea(gate, first, 500, 500, 10, 10);
    EXPECT_FALSE(App::DrawingGate_IsPointerOutsideAreas(gate)) << "the second rectangle of the owner is not taken";
    App::DrawingGate_UpdateArea(gate, second, 0, 0, 100, 100);
    // With the first owner's rectangle gone, the pointer could be inside only if the update had
    // registered the second owner after all. The removal is what makes that visible.
    App::DrawingGate_RemoveArea(gate, first);
    EXPECT_TRUE(App::DrawingGate_IsPointerOutsideAreas(gate)) << "updating an unknown owner added nothing";
    App::DrawingGate_AddArea(gate, second, 500, 500, 10, 10);
    App::DrawingGate_UpdateArea(gate, second, 0, 0, 100, 100);
    EXPECT_FALSE(App::DrawingGate_IsPointerOutsideAreas(gate)) << "a known owner's rectangle is replaced";
    App::DrawingGate_RemoveArea(gate, first);
    EXPECT_FALSE(App::DrawingGate_IsPointerOutsideAreas(gate)) << "removing an absent owner does nothing";
}

// The conditions are met one at a time, on and then unlocked and then outside, so each refusal has
// one cause. Afterwards the same gate carries a whole stroke, and the two ways of switching off
// are compared.
TEST_F(AppDrawingGate, TheGateDrawsOnlyWhenOnUnlockedAndOutsideAndAdoptsTheOverlayOnce)
{
    App::ScreenMetrics_SetForTests({800, 600, {0, 0, 800, 600}});
    App::DrawingGate* gate = MakeGate();
    GameObject* overlay = MakeObject(App::kDrawingOverlayObjectName);
    App::DrawingGate_AddArea(gate, Owner(), 0, 0, 100, 100);
    device.mouse = {400, 300, 0};
    device.touches = {DrawingTouch(1, 400, 300, App::kTouchBegan)};

    App::DrawingGate_Update(gate);
    EXPECT_EQ(0, gate->pen->currentLine) << "off: nothing";
    EXPECT_FALSE(gate->drawn);

    App::DrawingGate_SetOn(gate, true);
    EXPECT_TRUE(App::DrawingGate_get_IsOn(gate));
    gate->locked = true;
    App::DrawingGate_Update(gate);
    EXPECT_EQ(0, gate->pen->currentLine) << "locked: no stroke begins";
    gate->locked = false;
    device.mouse = {50, 550, 0};
    // The mouse position and the touch are moved together: the rectangle test answers for the
    // pointer, and the pen draws from the touch.
    device.touches = {DrawingTouch(1, 50, 550, App::kTouchBegan)};
    App::DrawingGate_Update(gate);
    EXPECT_EQ(0, gate->pen->currentLine) << "inside a blocked rectangle: no stroke begins";
    // The overlay is still without a parent after three refused updates, so it is taken up when
    // drawing is allowed and not before.
    EXPECT_EQ(nullptr, overlay->QueryComponent<Transform>()->GetParent());

    device.mouse = {400, 300, 0};
    device.touches = {DrawingTouch(1, 400, 300, App::kTouchBegan)};
    App::DrawingGate_Update(gate);
    EXPECT_NE(0, gate->pen->currentLine);
    EXPECT_TRUE(gate->drawn);
    Transform* gateTransform = m_GateObject->QueryComponent<Transform>();
    // The overlay is found by its object name and made a child of the gate, so it has to exist
    // under that name by the time the first stroke is drawn.
    EXPECT_EQ(gateTransform, overlay->QueryComponent<Transform>()->GetParent()) << "adopted";

    GameObject* another = MakeObject(App::kDrawingOverlayObjectName);
    // Makes the check below meaningful: the first overlay no longer hides the second from a search
    // by name, so what prevents another adoption is the child the gate already has.
    overlay->Deactivate(0);    // the search would now find the second one
    device.touches = {DrawingTouch(1, 420, 300, App::kTouchMoved)};
    App::DrawingGate_Update(gate);
    EXPECT_EQ(nullptr, another->QueryComponent<Transform>()->GetParent()) << "the gate has a child: nothing more is adopted";

    device.touches = {DrawingTouch(1, 420, 300, App::kTouchEnded)};
    App::DrawingGate_Update(gate);
    EXPECT_EQ(1u, App::FingerPen_FinishedLines(gate->pen).size());
    // set_IsOn and SetOn differ in effect. The first stores the flag and leaves the strokes; the
    // second, given false, also erases them and their lines in the layer.
    App::DrawingGate_set_IsOn(gate, false);
    EXPECT_EQ(1u, App::FingerPen_FinishedLines(gate->pen).size()) << "the property only stores the flag";
    App::DrawingGate_SetOn(gate, false);
    EXPECT_TRUE(App::FingerPen_FinishedLines(gate->pen).empty()) << "off erases every stroke";
    EXPECT_EQ(0, vectorlines::LiveCount());
    App::DrawingGate_SetOn(gate, false);
    EXPECT_FALSE(App::DrawingGate_get_IsOn(gate));
}

// ---- the callout overlay ----

class AppCalloutOverlay : public AppDrawingTools
{
protected:
    void SetUp() override
    {
        AppDrawingTools::SetUp();
        // Withdraws an overlay left registered from elsewhere before this fixture's own one wakes.
        App::SingletonBehaviour_ResetForTests<App::CalloutOverlay>();
        App::DeviceModel_set_IsTablet(false);
        m_RootObject = MakeObject("CalloutRoot", "RectTransform");
        GameObject* holder = MakeObject("Overlay");
        m_Overlay = Add<App::CalloutOverlay>(holder, App_CalloutOverlay);
        App::CalloutOverlay_Awake(m_Overlay);
        // These fields are filled after the wake step; Refresh and Show read them when they are
        // called.
        m_Overlay->defaultParent = ScriptTransform(m_RootObject);
        m_Overlay->showButton = Add<ZolvaEngine::UI::Selectable>(MakeObject("ShowButton", "RectTransform"), ZolvaEngine_UI_Button);
        m_Overlay->calloutPrefab = MakePrefab(true, true);
    }

    void TearDown() override
    {
        // The singleton and the tablet flag are put back before the base teardown destroys the
        // overlay, so no entry is left pointing at a dead object.
        App::SingletonBehaviour_ResetForTests<App::CalloutOverlay>();
        App::DeviceModel_set_IsTablet(false);
        AppDrawingTools::TearDown();
    }

    static ZolvaEngine::Transform* ScriptTransform(GameObject* gameObject)
    {
        return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(gameObject->QueryComponent<Transform>()));
    }
    static ZolvaEngine::RectTransform* ScriptRect(GameObject* gameObject) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptTransform(gameObject)); }

    // The callout prefab: a rect root, its first child the line (anchored at (4, 7)), then a label
    // 120 wide.
    ZolvaEngine::GameObject* MakePrefab(bool withLine, bool withLabel, const char* lineTransform = "RectTransform")
    {
        GameObject* root = MakeObject("CalloutPrefab", "RectTransform");
        Transform* rootTransform = root->QueryComponent<Transform>();
        if (withLine)
        {
            // Not listed for teardown: it becomes a child of the root and is destroyed with it.
            GameObject* line = CreateGameObject("Line", lineTransform, nullptr);
            line->QueryComponent<Transform>()->SetParent(rootTransform, false);
            if (std::string(lineTransform) == "RectTransform")
            {
                ZolvaEngine::RectTransform_set_anchoredPosition(ScriptRect(line), {4, 7});
            // The anchors have different y values on purpose, so that a test can see a change to
            // their x leave y as it was.
            ZolvaEngine::RectTransform_set_anchorMin(ScriptRect(line), {0.5f, 0.25f});
                ZolvaEngine::RectTransform_set_anchorMax(ScriptRect(line), {0.5f, 0.75f});
            }
        }
        if (withLabel)
        {
            GameObject* label = CreateGameObject("Label", "RectTransform", "CanvasRenderer", nullptr);
            label->QueryComponent<Transform>()->SetParent(rootTransform, false);
            Add<ZolvaEngine::UI::Text>(label, ZolvaEngine_UI_Text);
            ZolvaEngine::RectTransform_set_sizeDelta(ScriptRect(label), {120, 30});
        }
        ZolvaEngine::RectTransform_set_pivot(ScriptRect(root), {0.5f, 0.5f});
        return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(root));
    }

    // A set as the scene would hold it: a name, a switch and two arrays. The arrays are filled by
    // hand, so a null entry can be passed in to see how the build takes it.
    App::CalloutSet* MakeSet(const char* name, bool on, std::vector<App::Callout*> callouts, std::vector<App::CalloutMarker*> markers = {})
    {
        auto* set = Add<App::CalloutSet>(MakeObject(name), App_CalloutSet);
        set->name = kavrin_string_new(name);
        set->on = on;
        set->callouts = static_cast<kavrin::ArrayOf<App::Callout*>*>(kavrin_array_new(App_Callout, callouts.size()));
        for (size_t i = 0; i < callouts.size(); ++i)
            (*set->callouts)[i] = callouts[i];
        set->markers = static_cast<kavrin::ArrayOf<App::CalloutMarker*>*>(kavrin_array_new(App_CalloutMarker, markers.size()));
        for (size_t i = 0; i < markers.size(); ++i)
            (*set->markers)[i] = markers[i];
        return set;
    }

    void UseSets(std::vector<App::CalloutSet*> sets)
    {
        m_Overlay->sets = static_cast<kavrin::ArrayOf<App::CalloutSet*>*>(kavrin_array_new(App_CalloutSet, sets.size()));
        for (size_t i = 0; i < sets.size(); ++i)
            (*m_Overlay->sets)[i] = sets[i];
    }

    static App::Callout* MakeCallout(const char* text, Vector2 anchor, Vector2 line, bool leftPivot = true, ZolvaEngine::Transform* target = nullptr)
    {
        App::Callout* callout = App::Callout_New();
        callout->text = kavrin_string_new(text);
        callout->anchor = anchor;
        callout->line = line;
        callout->leftPivot = leftPivot;
        callout->target = target;
        return callout;
    }

    std::vector<ZolvaEngine::GameObject*> Created() const
    {
        std::vector<ZolvaEngine::GameObject*> made;
        // The list's backing array can be longer than the list, so the loop runs to _size and not
        // over the whole array.
        auto* list = m_Overlay->createdObjects;
        for (int32_t i = 0; i < list->_size; ++i)
            made.push_back(static_cast<kavrin::ArrayOf<ZolvaEngine::GameObject*>*>(list->_items)->data()[i]);
        return made;
    }

    static ZolvaEngine::RectTransform* RectOf(ZolvaEngine::GameObject* gameObject)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::GameObject_get_transform(gameObject));
    }

    bool ButtonOn() { return ZolvaEngine::UI::Selectable_get_interactable(m_Overlay->showButton); }

    GameObject* m_RootObject = nullptr;
    App::CalloutOverlay* m_Overlay = nullptr;
};

// The button is recomputed from the sets at each refresh: usable while at least one is on.
// Switching by name stops at the first match, so of two sets called "Vessels" the second keeps its
// state.
TEST_F(AppCalloutOverlay, TheShowButtonIsUsableExactlyWhileASetIsOnAndTheFirstSetOfANameSwitches)
{
    App::CalloutSet* a = MakeSet("Valves", false, {});
    App::CalloutSet* b = MakeSet("Vessels", false, {});
    App::CalloutSet* twin = MakeSet("Vessels", false, {});
    UseSets({a, b, twin});
    // CalloutSet_SetOn gets the set alone, with no overlay passed to it, so it can refresh the
    // button only through the registered singleton.
    App::SingletonBehaviour_set_Instance(m_Overlay);
    App::CalloutOverlay_Refresh(m_Overlay);
    EXPECT_FALSE(ButtonOn()) << "no set on";
    App::CalloutOverlay_SetCalloutSetOn(m_Overlay, kavrin_string_new("Vessels"), true);
    EXPECT_TRUE(b->on);
    EXPECT_FALSE(twin->on) << "only the first set of the name";
    EXPECT_TRUE(ButtonOn());
    App::CalloutOverlay_SetCalloutSetOn(m_Overlay, kavrin_string_new("vessels"), false);
    EXPECT_TRUE(b->on) << "names compare exactly";
    // Put out of step by hand. An unknown name changes no set, so the button coming back shows
    // that the refresh ran anyway.
    ZolvaEngine::UI::Selectable_set_interactable(m_Overlay->showButton, false);
    App::CalloutOverlay_SetCalloutSetOn(m_Overlay, kavrin_string_new("Nothing"), true);
    EXPECT_TRUE(ButtonOn()) << "an unknown name still refreshes";
    App::CalloutSet_SetOn(b, false);
    EXPECT_FALSE(ButtonOn()) << "a set's own switch refreshes the overlay";
    EXPECT_FALSE(App::CalloutSet_get_IsOn(b));
}

TEST_F(AppCalloutOverlay, ACalloutsLineHasTheVectorsLengthPointsBackAndTheLabelShiftsTheRoot)
{
    struct Case
    {
        bool leftPivot;
        Vector2 lineAt;    // the line's anchored position after the build
        float rootPivotX;
        float lineAnchorX;
    };
    // With the left pivot the line moves to x 60, half of the label's 120, and the root lands at
    // 13 - 60 = -47; without it the line keeps the prefab's 4 and the root lands at 9. In y both
    // give 24 - 7 = 17.
    const Case cases[] = {{true, {60, 7}, 0, 0}, {false, {4, 7}, 0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.leftPivot);
        UseSets({MakeSet("Heart", true, {MakeCallout("Aorta", {10, 20}, {3, 4}, c.leftPivot)})});
        App::CalloutOverlay_Show(m_Overlay);
        const std::vector<ZolvaEngine::GameObject*> made = Created();
        ASSERT_EQ(1u, made.size());
        ZolvaEngine::RectTransform* root = RectOf(made[0]);
        auto* rootTransform = reinterpret_cast<ZolvaEngine::Transform*>(root);
        EXPECT_EQ(m_Overlay->defaultParent, ZolvaEngine::Transform_get_parent(rootTransform)) << "no target: the default parent";
        auto* line = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Transform_GetChild(rootTransform, 0));
        const Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(line);
        EXPECT_FLOAT_EQ(5, size.x);
        EXPECT_FLOAT_EQ(1, size.y);
        const Vector2 lineAt = ZolvaEngine::RectTransform_get_anchoredPosition(line);
        EXPECT_FLOAT_EQ(c.lineAt.x, lineAt.x);
        EXPECT_FLOAT_EQ(c.lineAt.y, lineAt.y);
        const Vector2 rootAt = ZolvaEngine::RectTransform_get_anchoredPosition(root);
        EXPECT_FLOAT_EQ(10 + 3 - c.lineAt.x, rootAt.x);
        EXPECT_FLOAT_EQ(20 + 4 - c.lineAt.y, rootAt.y);
        EXPECT_FLOAT_EQ(c.rootPivotX, ZolvaEngine::RectTransform_get_pivot(root).x);
        EXPECT_FLOAT_EQ(0.5f, ZolvaEngine::RectTransform_get_pivot(root).y);
        EXPECT_FLOAT_EQ(c.lineAnchorX, ZolvaEngine::RectTransform_get_anchorMin(line).x);
        // Just the x of the anchors is changed for a left pivot; the y values 0.25 and 0.75 of the
        // prefab stay.
        EXPECT_FLOAT_EQ(0.25f, ZolvaEngine::RectTransform_get_anchorMin(line).y);
        EXPECT_FLOAT_EQ(c.lineAnchorX, ZolvaEngine::RectTransform_get_anchorMax(line).x);
        // atan2(-4, -3) is about -126.87 degrees: the rotation about z by it.
        const double half = std::atan2(-4.0, -3.0) / 2.0;
        const ZolvaEngine::Quaternion q = ZolvaEngine::Transform_get_localRotation(reinterpret_cast<ZolvaEngine::Transform*>(line));
        EXPECT_NEAR(0, q.x, 1e-5);
        EXPECT_NEAR(0, q.y, 1e-5);
        // A quaternion and its negative are the same rotation, so sine and cosine are compared by
        // size, and the sign of the turn is read from the product z x w, which is the same for
        // both.
        EXPECT_NEAR(std::fabs(std::sin(half)), std::fabs(q.z), 1e-5);
        EXPECT_NEAR(std::fabs(std::cos(half)), std::fabs(q.w), 1e-5);
        EXPECT_LT(q.z * q.w, 0) << "a negative turn";
        auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(made[0], ZolvaEngine_UI_Text, false));
        EXPECT_EQ("Aorta", ZolvaEngine::ScriptText(ZolvaEngine::UI::Text_Virtual_get_text(label)));
        // Empties the created list, so that the next case finds exactly one object again.
        App::CalloutOverlay_Hide(m_Overlay);
    }
    EXPECT_NEAR(-126.8699f, App::Callout_LineAngle({3, 4}), 1e-3f);
}

// Show goes through the sets that are on and builds callouts first, then markers, skipping those
// whose target is inactive. A missing target is not a reason to skip: the default parent is used
// instead.
TEST_F(AppCalloutOverlay, InactiveTargetsAreSkippedMarkersTakeTheDevicesPositionAndHideEmptiesTheList)
{
    GameObject* heart = MakeObject("HeartTarget", "RectTransform");
    GameObject* hidden = MakeObject("HiddenTarget", "RectTransform");
    hidden->Deactivate(0);
    App::CalloutMarker* marker = App::CalloutMarker_New();
    marker->prefab = MakePrefab(false, false);
    marker->phonePosition = {1, 2};
    marker->tabletPosition = {30, 40};
    App::CalloutMarker* hiddenMarker = App::CalloutMarker_New();
    // Shares the visible marker's prefab and differs in its target, so the target must be the
    // reason it is missing from the result.
    hiddenMarker->prefab = marker->prefab;
    hiddenMarker->target = ScriptTransform(hidden);
    App::CalloutSet* on = MakeSet("On", true,
                                  {MakeCallout("a", {0, 0}, {1, 0}, true, ScriptTransform(heart)), MakeCallout("b", {0, 0}, {1, 0}, true, ScriptTransform(hidden))},
                                  {marker, hiddenMarker});
    App::CalloutSet* off = MakeSet("Off", false, {MakeCallout("c", {0, 0}, {1, 0})});
    UseSets({off, on});
    // Starts hidden, so that Show is seen to switch the root on.
    m_RootObject->Deactivate(0);

    struct Case
    {
        bool tablet;
        Vector2 marker;
    };
    for (const Case& c : {Case{false, {1, 2}}, Case{true, {30, 40}}})
    {
        SCOPED_TRACE(c.tablet);
        App::DeviceModel_set_IsTablet(c.tablet);
        App::CalloutOverlay_Show(m_Overlay);
        EXPECT_TRUE(m_RootObject->IsActive()) << "the root is shown";
        const std::vector<ZolvaEngine::GameObject*> made = Created();
        // The order is relied on below: index 0 is the callout, parented to its target, and index
        // 1 is the marker, parented to the default.
        ASSERT_EQ(2u, made.size()) << "one callout and one marker: the hidden target's and the off set's are skipped";
        EXPECT_EQ(ScriptTransform(heart), ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(made[0])));
        EXPECT_EQ(m_Overlay->defaultParent, ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(made[1])));
        EXPECT_EQ(c.marker.x, ZolvaEngine::RectTransform_get_anchoredPosition(RectOf(made[1])).x);
        EXPECT_EQ(c.marker.y, ZolvaEngine::RectTransform_get_anchoredPosition(RectOf(made[1])).y);
        App::CalloutOverlay_Show(m_Overlay);
        // Show does not clear what is there: two calls give 2 + 2 = 4 objects. A caller that wants
        // a fresh build has to call Hide first.
        EXPECT_EQ(4u, Created().size()) << "a second Show builds again";
        App::CalloutOverlay_Hide(m_Overlay);
        EXPECT_FALSE(m_RootObject->IsActive());
        EXPECT_TRUE(Created().empty());
    }
    // No set on: Show only shows the root.
    on->on = false;
    App::CalloutOverlay_Show(m_Overlay);
    EXPECT_TRUE(m_RootObject->IsActive());
    EXPECT_TRUE(Created().empty());
}

// A malformed prefab raises an argument exception, and a null set or callout raises a null
// reference. An object is listed as created only when its build is complete, so nothing is listed
// after a failure.
TEST_F(AppCalloutOverlay, APrefabWithoutLineOrLabelOrANullEntryStopsTheBuildWithAnException)
{
    struct Case
    {
        const char* what;
        bool line, label;
        const char* lineTransform;
        const char* raised;
    };
    const Case cases[] = {
        {"complete", true, true, "RectTransform", ""},
        {"the label is the first child: it serves as the line", false, true, "RectTransform", ""},
        {"no child", false, false, "RectTransform", "System.ArgumentException"},
        {"no label", true, false, "RectTransform", "System.ArgumentException"},
        {"the first child is no rect transform", true, true, "Transform", "System.ArgumentException"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Overlay->calloutPrefab = MakePrefab(c.line, c.label, c.lineTransform);
        UseSets({MakeSet("S", true, {MakeCallout("x", {0, 0}, {1, 1})})});
        EXPECT_EQ(c.raised, scripttest::RaisedClassName([&] { App::CalloutOverlay_Show(m_Overlay); }));
        // One object for a case that raises nothing, none for a case that stops half way.
        EXPECT_EQ(c.raised[0] == 0 ? 1u : 0u, Created().size());
        // Clears the case's result even after an exception, so that the next count starts from
        // zero.
        App::CalloutOverlay_Hide(m_Overlay);
    }
    UseSets({nullptr});
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::CalloutOverlay_Show(m_Overlay); }));
    UseSets({MakeSet("S", true, {nullptr})});
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::CalloutOverlay_Show(m_Overlay); }));
}

// ---- the floating panel and its callout ----

int s_PanelMarks = 0;
void PanelCountMark() { ++s_PanelMarks; }
float s_PanelNow = 0;
bool s_PanelKeyboard = false;

// A floating panel and its callout on the same card, with the side menu replaced by hooks. Time
// and keyboard are therefore values the test sets, and no test has to wait.
class AppFloatingPanel : public AppDrawingTools
{
protected:
    void SetUp() override
    {
        AppDrawingTools::SetUp();
        s_PanelMarks = 0;
        App::FloatingPanelSideMenuHooks hooks;
        hooks.markPanels = &PanelCountMark;
        s_PanelNow = 0;
        s_PanelKeyboard = false;
        // These functions capture nothing and read the variables at each call, so a test can move
        // the clock after the hooks have been installed.
        hooks.keyboardShown = [] { return s_PanelKeyboard; };
        hooks.now = [] { return s_PanelNow; };
        App::FloatingPanel_SetSideMenuHooks(hooks);
        m_CardObject = MakeObject("Card", "RectTransform");
        m_Panel = Add<App::FloatingPanel>(m_CardObject, App_FloatingPanel);
        // The callout sits on the card's own object and is there before the panel is woken. The
        // fixture assigns no callout to the panel, yet the busy test expects the panel to see this
        // one's pin.
        m_Callout = Add<App::PanelCallout>(m_CardObject, App_PanelCallout);
        App::PanelCallout_ctor(m_Callout);
        App::FloatingPanel_Awake(m_Panel);
        m_Card = ScriptRectOf(m_CardObject);
        // With a centred pivot and no parent the card spans -50..50 on both axes, the bounds that
        // the side and drop tests work with.
        ZolvaEngine::RectTransform_set_sizeDelta(m_Card, {100, 100});
        ZolvaEngine::RectTransform_set_pivot(m_Card, {0.5f, 0.5f});
    }

    void TearDown() override
    {
        // The hooks are global and are taken out here, before the base teardown destroys the card.
        App::FloatingPanel_ResetForTests();
        AppDrawingTools::TearDown();
    }

    static ZolvaEngine::RectTransform* ScriptRectOf(GameObject* gameObject)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(gameObject->QueryComponent<Transform>()));
    }

    // A minimal event: id and position, with y from the bottom. The id tells the panel which
    // finger an event belongs to.
    ZolvaEngine::EventSystems::PointerEventData* Pointer(int32_t id, float x, float y)
    {
        auto* e = ZolvaEngine::EventSystems::PointerEventData_New(nullptr);
        e->m_PointerId = id;
        e->m_Position = {x, y};
        return e;
    }

    GameObject* m_CardObject = nullptr;
    App::FloatingPanel* m_Panel = nullptr;
    App::PanelCallout* m_Callout = nullptr;
    ZolvaEngine::RectTransform* m_Card = nullptr;
};

TEST_F(AppFloatingPanel, TheTouchOwnersMarginsOfACardAreEachZero)
{
    // The base looks the four margins up as virtual calls when it starts and moves: a card in a
    // scene raised there when the card did not give them.
    for (const char* margin : {"get_LeftMargin", "get_RightMargin", "get_TopMargin", "get_BottomMargin"})
    {
        // Starts at -1, so a call that never wrote its result cannot be mistaken for a margin of
        // zero.
        float value = -1;
        // The method is looked up on the base class and called virtually on the card, the way the
        // base itself reaches it, so an override missing from the card would be noticed.
        const scripttest::Raised raised = scripttest::RaisedBy(
            [&] { value = kavrin::CallVirtual<float>(kavrin_class_get_method_from_name(App_TouchOwner, margin, 0), m_Panel); });
        EXPECT_EQ("", raised.type) << margin << ": " << raised.message;
        EXPECT_EQ(0.0f, value) << margin;
    }
}

// Each axis grows by the movement of both fingers away from each other, and the position follows
// the left finger in x and the lower finger in y. In the first case the fingers move 10 left and
// 20 right: width 200 + 30 = 230, x 100 - 10 = 90.
TEST_F(AppFloatingPanel, TwoFingersResizeTheCardButNeverBelow160Units)
{
    struct Case
    {
        const char* what;
        Vector2 size, at;
        Vector2 start1, start2, now1, now2;
        Vector2 sizeAfter, atAfter;
    };
    // A size below 160 is held there, and if both fingers went the same way the position gives
    // back the shortfall: 162 - 10 + 5 = 157, so x is 110 - 3 = 107. If they closed in from both
    // sides, x keeps the left finger's full 50. In the last case both end at the same point,
    // neither is left of the other, and nothing changes.
    const Case cases[] = {
        {"apart: wider by both movements", {200, 200}, {100, 100}, {50, 0}, {150, 0}, {40, 0}, {170, 0}, {230, 200}, {90, 100}},
        {"apart, fingers crossed", {200, 200}, {100, 100}, {150, 0}, {50, 0}, {170, 0}, {40, 0}, {230, 200}, {90, 100}},
        {"apart vertically", {200, 200}, {100, 100}, {0, 0}, {0, 100}, {0, -10}, {0, 120}, {200, 230}, {100, 80}},
        {"together: held at 160, a finger went back so it stays", {200, 200}, {100, 100}, {50, 0}, {150, 0}, {100, 0}, {110, 0}, {160, 200}, {150, 100}},
        {"both right, to 157: held at 160 and moved back 3", {162, 200}, {100, 100}, {50, 0}, {150, 0}, {60, 0}, {155, 0}, {160, 200}, {107, 100}},
        {"both right, to exactly 160: no hold", {165, 200}, {100, 100}, {50, 0}, {150, 0}, {60, 0}, {155, 0}, {160, 200}, {110, 100}},
        {"both up, to 155: held at 160, up 5 again", {200, 165}, {100, 100}, {0, 0}, {0, 100}, {0, 20}, {0, 110}, {200, 160}, {100, 95}},
        {"level fingers change nothing", {200, 200}, {100, 100}, {50, 30}, {150, 30}, {50, 30}, {50, 30}, {200, 200}, {100, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZolvaEngine::RectTransform_set_sizeDelta(m_Card, c.size);
        ZolvaEngine::RectTransform_set_anchoredPosition(m_Card, c.at);
        m_Panel->firstStart = c.start1;
        m_Panel->secondStart = c.start2;
        // The counter is read before the call and compared with one more, as it keeps running over
        // the cases.
        const int marks = s_PanelMarks;
        App::FloatingPanel_Resize(m_Panel, c.now1.x, c.now1.y, c.now2.x, c.now2.y);
        const Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(m_Card);
        const Vector2 at = ZolvaEngine::RectTransform_get_anchoredPosition(m_Card);
        EXPECT_FLOAT_EQ(c.sizeAfter.x, size.x);
        EXPECT_FLOAT_EQ(c.sizeAfter.y, size.y);
        EXPECT_FLOAT_EQ(c.atAfter.x, at.x);
        EXPECT_FLOAT_EQ(c.atAfter.y, at.y);
        // A resize is relative to the last one. If the starts were not moved along, the same
        // movement would be applied again on the next call.
        EXPECT_EQ(c.now1.x, m_Panel->firstStart.x) << "the current points become the starts";
        EXPECT_EQ(c.now2.y, m_Panel->secondStart.y);
        EXPECT_EQ(marks + 1, s_PanelMarks);
    }
}

// Follows two fingers, 7 and 9, down, across and up. The panel keeps a list of pointers, the start
// and current points of two fingers, and flags from which IsBusy is answered.
TEST_F(AppFloatingPanel, LiftingTheSecondFingerKeepsTheOneFingerStateAndTheLastEndsIt)
{
    App::ScreenMetrics_SetForTests({800, 600, {0, 0, 800, 600}});
    EXPECT_FALSE(App::FloatingPanel_IsBusy(m_Panel));
    App::FloatingPanel_OnPointerDown(m_Panel, Pointer(7, 100, 500));
    EXPECT_TRUE(m_Panel->oneFingerActive);
    EXPECT_TRUE(App::FloatingPanel_IsBusy(m_Panel));
    EXPECT_FLOAT_EQ(100, m_Panel->firstStart.x);
    EXPECT_FLOAT_EQ(100, m_Panel->firstStart.y) << "y from the top: 600 - 500";
    App::FloatingPanel_OnPointerDown(m_Panel, Pointer(9, 300, 400));
    // The second finger fills the second pair of points and leaves the first finger's alone; y is
    // again counted from the top, 600 - 400 = 200.
    EXPECT_FLOAT_EQ(300, m_Panel->secondStart.x);
    EXPECT_FLOAT_EQ(200, m_Panel->secondStart.y);
    EXPECT_FLOAT_EQ(100, m_Panel->firstCurrent.x);
    EXPECT_EQ(2, s_PanelMarks);
    // The same press reported twice must not count as a third finger.
    App::FloatingPanel_OnPointerDown(m_Panel, Pointer(9, 300, 400));
    EXPECT_EQ(2, m_Panel->pointers->_size) << "a pointer is listed once";
    // The second finger drags: a resize waits for the update.
    App::FloatingPanel_OnDrag(m_Panel, Pointer(9, 320, 400));
    // The drag stores the current point and sets a flag and does not resize. Update applies it, so
    // several drags in one frame cost a single layout.
    EXPECT_TRUE(m_Panel->resizePending);
    EXPECT_FLOAT_EQ(320, m_Panel->secondCurrent.x);
    // The first finger still holds the card, so the one-finger state must survive; it ends when
    // the list of pointers runs empty.
    App::FloatingPanel_OnPointerUp(m_Panel, Pointer(9, 320, 400));
    EXPECT_TRUE(m_Panel->oneFingerActive) << "the second finger's release";
    App::FloatingPanel_OnPointerUp(m_Panel, Pointer(7, 100, 500));
    EXPECT_FALSE(m_Panel->oneFingerActive);
    EXPECT_EQ(0, m_Panel->pointers->_size);
    m_Callout->pinDragging = true;
    EXPECT_TRUE(App::FloatingPanel_IsBusy(m_Panel)) << "a dragged pin keeps the panel busy";
    m_Callout->pinDragging = false;
    App::FloatingPanel_MarkBusy(m_Panel);
    EXPECT_TRUE(App::FloatingPanel_IsBusy(m_Panel));
    App::FloatingPanel_Close(m_Panel);
    EXPECT_TRUE(m_Panel->closed);
}

// Time is measured from the tap. A field is locked again once more than half a second has passed
// and the keyboard is down; the busy mark runs out after the same time, but the keyboard does not
// prolong it.
TEST_F(AppFloatingPanel, ATappedFieldStaysEditableHalfASecondOrWhileTheKeyboardIsUp)
{
    m_Panel->fieldA = Add<ZolvaEngine::UI::InputField>(MakeObject("FieldA", "RectTransform"), ZolvaEngine_UI_InputField);
    m_Panel->fieldB = Add<ZolvaEngine::UI::InputField>(MakeObject("FieldB", "RectTransform"), ZolvaEngine_UI_InputField);
    auto editable = [](ZolvaEngine::UI::InputField* field) { return ZolvaEngine::UI::Selectable_get_interactable(&field->base); };
    // Both fields start locked, so that the editable state seen later can only come from the tap.
    ZolvaEngine::UI::Selectable_set_interactable(&m_Panel->fieldA->base, false);
    ZolvaEngine::UI::Selectable_set_interactable(&m_Panel->fieldB->base, false);

    s_PanelNow = 1.0f;
    App::FloatingPanel_ShowFieldA(m_Panel);
    EXPECT_TRUE(editable(m_Panel->fieldA));
    EXPECT_FALSE(editable(m_Panel->fieldB));
    // Marked at the same moment as the tap, 1.0, so that both half-second limits run out together
    // and the effect of the keyboard can be told apart.
    App::FloatingPanel_MarkBusy(m_Panel);
    struct Step
    {
        float now;
        bool keyboard;
        bool editableAfter;
        bool busyAfter;
    };
    // 1.5 - 1.0 is exact in floating point, so the first row really tests the boundary, and it
    // still counts as within the time.
    const Step steps[] = {
        {1.5f, false, true, true},      // exactly 0.5 s: still editable
        {1.51f, true, true, false},     // past it with the keyboard up: kept, no longer busy
        {1.52f, false, false, false},   // keyboard down: both fields locked
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.now);
        s_PanelNow = step.now;
        s_PanelKeyboard = step.keyboard;
        App::FloatingPanel_Update(m_Panel);
        EXPECT_EQ(step.editableAfter, editable(m_Panel->fieldA));
        EXPECT_EQ(step.busyAfter, m_Panel->busy);
    }
    // While a finger holds the card, a tap on a field does not make it editable.
    m_Panel->oneFingerActive = true;
    App::FloatingPanel_ShowFieldB(m_Panel);
    EXPECT_FALSE(editable(m_Panel->fieldB));
    m_Panel->oneFingerActive = false;
    App::FloatingPanel_ShowFieldB(m_Panel);
    EXPECT_TRUE(editable(m_Panel->fieldB));

    // A pending two-finger move is applied by the update, once.
    ZolvaEngine::RectTransform_set_sizeDelta(m_Card, {200, 200});
    // The same movement as in the first resize case, 10 to the left and 20 to the right, so the
    // width goes from 200 to 230.
    m_Panel->firstStart = {50, 0};
    m_Panel->secondStart = {150, 0};
    m_Panel->firstCurrent = {40, 0};
    m_Panel->secondCurrent = {170, 0};
    m_Panel->resizePending = true;
    App::FloatingPanel_Update(m_Panel);
    EXPECT_FALSE(m_Panel->resizePending);
    EXPECT_FLOAT_EQ(230, ZolvaEngine::RectTransform_get_sizeDelta(m_Card).x);
    // The flag was cleared by the first update, so this one has nothing to apply.
    App::FloatingPanel_Update(m_Panel);
    EXPECT_FLOAT_EQ(230, ZolvaEngine::RectTransform_get_sizeDelta(m_Card).x);
}

// The side is the one by which the pin overshoots the card most, and a tie goes to left or right.
// (-60, -60) is 10 out on both axes and picks left; at (-60, -61) it is 11 against 10 and the
// bottom wins.
TEST_F(AppFloatingPanel, APinOnACornersDiagonalTakesTheLeftOrRightSide)
{
    struct Case
    {
        float x, y;
        int32_t side;
        bool over;
    };
    // The card spans -50..50 on both axes.
    const Case cases[] = {
        {-60, -60, App::kCalloutLeft, false},  {-60, -61, App::kCalloutBottom, false}, {-60, 60, App::kCalloutLeft, false},
        {-60, 61, App::kCalloutTop, false},    {60, 60, App::kCalloutRight, false},    {60, 61, App::kCalloutTop, false},
        {60, -60, App::kCalloutRight, false},  {61, -62, App::kCalloutBottom, false},  {-70, 0, App::kCalloutLeft, false},
        {70, 0, App::kCalloutRight, false},    {0, -70, App::kCalloutBottom, false},   {0, 70, App::kCalloutTop, false},
        {0, 0, App::kCalloutRight, true},      {50, 50, App::kCalloutRight, true},     {-50, -50, App::kCalloutRight, true},
    };
    for (const Case& c : cases)
    {
        bool over = false;
        EXPECT_EQ(c.side, App::PanelCallout_SideFor(c.x, c.y, -50, -50, 50, 50, over)) << c.x << ", " << c.y;
        EXPECT_EQ(c.over, over) << c.x << ", " << c.y;
    }
}

// Places the knob for each side and then follows the pin's visibility, which has two levels: while
// the pin is over the card its image is disabled, and when it is dropped there the objects
// themselves are switched off.
TEST_F(AppFloatingPanel, TheKnobSitsOnTheChosenSideAndAPinOverTheCardIsHiddenUntilItLeaves)
{
    GameObject* knob = MakeObject("Knob", "RectTransform");
    knob->QueryComponent<Transform>()->SetParent(m_CardObject->QueryComponent<Transform>(), false);
    GameObject* pin = CreateGameObject("Pin", "RectTransform", "CanvasRenderer", nullptr);
    m_Created.push_back(pin->GetInstanceID());
    GameObject* line = CreateGameObject("PinLine", "RectTransform", "CanvasRenderer", nullptr);
    m_Created.push_back(line->GetInstanceID());
    auto* pinImage = Add<ZolvaEngine::UI::Image>(pin, ZolvaEngine_UI_Image);
    auto* lineImage = Add<ZolvaEngine::UI::Image>(line, ZolvaEngine_UI_Image);
    m_Callout->knob = ScriptRectOf(knob);
    m_Callout->pin = ScriptRectOf(pin);
    m_Callout->line = ScriptRectOf(line);
    auto enabled = [](void* graphic) { return ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(graphic)); };
    auto placePin = [&](float x, float y) { ZolvaEngine::Transform_set_position(reinterpret_cast<ZolvaEngine::Transform*>(m_Callout->pin), {x, y, 0}); };

    struct Case
    {
        float x, y;
        int32_t side;
        Vector2 anchor, at, size;
        bool shown;
    };
    // The knob is 8 x 23 on the left and right sides and turned to 23 x 8 at the top and bottom,
    // centred on the edge and moved 4 outwards, half its thickness. The last row follows the
    // hidden one, to show that the images are enabled again.
    const Case cases[] = {
        {-60, -60, App::kCalloutLeft, {0, 0.5f}, {-4, 0}, {8, 23}, true},
        {0, -80, App::kCalloutBottom, {0.5f, 0}, {0, -4}, {23, 8}, true},
        {0, 80, App::kCalloutTop, {0.5f, 1}, {0, 4}, {23, 8}, true},
        {0, 0, App::kCalloutRight, {1, 0.5f}, {4, 0}, {8, 23}, false},     // over the card: hidden
        {90, 10, App::kCalloutRight, {1, 0.5f}, {4, 0}, {8, 23}, true},    // out again: shown
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        placePin(c.x, c.y);
        EXPECT_EQ(c.side, App::PanelCallout_ChooseSide(m_Callout, false));
        const Vector2 anchorMin = ZolvaEngine::RectTransform_get_anchorMin(m_Callout->knob);
        const Vector2 anchorMax = ZolvaEngine::RectTransform_get_anchorMax(m_Callout->knob);
        EXPECT_EQ(c.anchor.x, anchorMin.x);
        EXPECT_EQ(c.anchor.y, anchorMin.y);
        EXPECT_EQ(c.anchor.x, anchorMax.x);
        EXPECT_EQ(c.anchor.y, anchorMax.y);
        EXPECT_EQ(c.at.x, ZolvaEngine::RectTransform_get_anchoredPosition(m_Callout->knob).x);
        EXPECT_EQ(c.at.y, ZolvaEngine::RectTransform_get_anchoredPosition(m_Callout->knob).y);
        EXPECT_EQ(c.size.x, ZolvaEngine::RectTransform_get_sizeDelta(m_Callout->knob).x);
        EXPECT_EQ(c.size.y, ZolvaEngine::RectTransform_get_sizeDelta(m_Callout->knob).y);
        EXPECT_EQ(c.shown, enabled(pinImage));
        EXPECT_EQ(c.shown, enabled(lineImage));
    }
    // Kept shown: a pin over the card stays visible.
    placePin(0, 0);
    // The second argument keeps the pin visible in the very place where the loop above saw it
    // hidden.
    App::PanelCallout_ChooseSide(m_Callout, true);
    EXPECT_TRUE(enabled(pinImage));

    // Dropped on the card, the pin and its line go; dropped outside, they stay.
    App::PanelCallout_BeginPinDrag(m_Callout);
    EXPECT_TRUE(App::PanelCallout_get_PinDragging(m_Callout));
    // The pin itself is still at (0, 0), over the card, and yet it stays: the drop is judged by
    // the event's position and not by the pin's.
    App::PanelCallout_EndPinDrag(m_Callout, &Pointer(1, 200, 200)->base);
    EXPECT_TRUE(pin->IsActive());
    EXPECT_FALSE(m_Callout->pinDragging);
    // (50, -50) is exactly a corner of the card, and the border is part of it, as it is in
    // SideFor.
    App::PanelCallout_EndPinDrag(m_Callout, &Pointer(1, 50, -50)->base);
    EXPECT_FALSE(pin->IsActive()) << "a corner of the card counts as on it";
    EXPECT_FALSE(line->IsActive());
    App::PanelCallout_ShowPin(m_Callout);
    EXPECT_TRUE(pin->IsActive());
    EXPECT_TRUE(line->IsActive());
}

// PinTo does three things in one call: it shows the pin and its line, moves the pin to the target,
// and lays the callout out again so that knob and line match the new place.
TEST_F(AppFloatingPanel, PinningToATargetShowsThePinThereAndDrawsTheCalloutToIt)
{
    GameObject* knob = MakeObject("Knob", "RectTransform");
    knob->QueryComponent<Transform>()->SetParent(m_CardObject->QueryComponent<Transform>(), false);
    GameObject* pin = CreateGameObject("Pin", "RectTransform", "CanvasRenderer", nullptr);
    m_Created.push_back(pin->GetInstanceID());
    GameObject* line = CreateGameObject("PinLine", "RectTransform", "CanvasRenderer", nullptr);
    m_Created.push_back(line->GetInstanceID());
    GameObject* target = MakeObject("Target", "RectTransform");
    m_Callout->knob = ScriptRectOf(knob);
    m_Callout->pin = ScriptRectOf(pin);
    m_Callout->line = ScriptRectOf(line);
    // Switched off first, so that PinTo is seen to show them.
    pin->Deactivate(0);
    line->Deactivate(0);
    ZolvaEngine::Transform_set_position(reinterpret_cast<ZolvaEngine::Transform*>(ScriptRectOf(target)), {0, -90, 0});

    App::PanelCallout_PinTo(m_Callout, ScriptRectOf(target));
    EXPECT_TRUE(pin->IsActive());
    EXPECT_TRUE(line->IsActive());
    EXPECT_EQ(1, s_PanelMarks) << "showing the pin marks the side menu's panels";
    const Vector3 at = ZolvaEngine::Transform_get_position(reinterpret_cast<ZolvaEngine::Transform*>(m_Callout->pin));
    EXPECT_FLOAT_EQ(0, at.x);
    EXPECT_FLOAT_EQ(-90, at.y);
    // Below the card: the knob moved to the bottom side and the line is drawn, as long as from the
    // knob's point (the card's position + the knob's anchor (0.5, 0) x its 100 x 100 size + (0, -4))
    // to the pin.
    EXPECT_FLOAT_EQ(0, ZolvaEngine::RectTransform_get_anchorMin(m_Callout->knob).y);
    // The knob's point is (50, -4) and the pin is at (0, -90), so the line is the root of 50 x 50
    // + 86 x 86, about 99.48 long.
    EXPECT_NEAR(std::hypot(0.0 - 50, -90.0 + 4), ZolvaEngine::RectTransform_get_sizeDelta(m_Callout->line).x, 1e-3);

    // Without a target the pin stays where it is.
    App::PanelCallout_PinTo(m_Callout, nullptr);
    EXPECT_FLOAT_EQ(-90, ZolvaEngine::Transform_get_position(reinterpret_cast<ZolvaEngine::Transform*>(m_Callout->pin)).y);
}

// The line's width is the distance from knob to pin, and its rotation is the direction between
// them. Both are derived from the layout, so the knob has to be on its new side before the line is
// measured.
TEST_F(AppFloatingPanel, TheLineRunsFromTheKnobToThePinAndAHiddenPinDrawsNothing)
{
    GameObject* knob = MakeObject("Knob", "RectTransform");
    knob->QueryComponent<Transform>()->SetParent(m_CardObject->QueryComponent<Transform>(), false);
    GameObject* pin = MakeObject("Pin", "RectTransform");
    GameObject* line = MakeObject("PinLine", "RectTransform");
    m_Callout->knob = ScriptRectOf(knob);
    m_Callout->pin = ScriptRectOf(pin);
    m_Callout->line = ScriptRectOf(line);
    ZolvaEngine::RectTransform_set_anchoredPosition(m_Card, {0, 0});
    struct Case
    {
        Vector2 pin;
        Vector2 knobPoint;    // card position + knob anchor x card size + knob offset, for the side the pin picks
    };
    // In the second row the pin is 54 past the right edge and 100 above the top, so the top wins
    // and the knob's point is (50, 104). The line then runs by (54, 46) and is about 70.9 long.
    const Case cases[] = {
        {{200, 50}, {104, 50}},     // right of the card: the knob at (1, 0.5) and (+4, 0)
        {{104, 150}, {50, 104}},    // above it: (0.5, 1) and (0, +4)
        {{-90, -10}, {-4, 50}},     // left: (0, 0.5) and (-4, 0)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pin.x);
        ZolvaEngine::RectTransform_set_anchoredPosition(m_Callout->pin, c.pin);
        App::PanelCallout_UpdateCallout(m_Callout, true);
        const float dx = c.pin.x - c.knobPoint.x, dy = c.pin.y - c.knobPoint.y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), ZolvaEngine::RectTransform_get_rect(m_Callout->line).m_Width, 1e-3f);
        const double half = std::atan2(dy, dx) / 2.0;
        const ZolvaEngine::Quaternion q = ZolvaEngine::Transform_get_rotation(reinterpret_cast<ZolvaEngine::Transform*>(m_Callout->line));
        // The sign is normalised by w, since a quaternion and its negative mean the same rotation.
        // Half of an atan2 angle lies within a quarter turn of zero, so its cosine is not negative
        // and can be compared with |w|.
        EXPECT_NEAR(std::sin(half), q.z * (q.w < 0 ? -1 : 1), 1e-4);
        EXPECT_NEAR(std::cos(half), std::fabs(q.w), 1e-4);
    }
    // A hidden pin: nothing is laid out.
    const float width = ZolvaEngine::RectTransform_get_rect(m_Callout->line).m_Width;
    pin->Deactivate(0);
    // Would stretch the line to 400 - 104 = 296 if the layout still ran for a hidden pin; the
    // width has to stay that of the last case.
    ZolvaEngine::RectTransform_set_anchoredPosition(m_Callout->pin, {400, 50});
    App::PanelCallout_UpdateCallout(m_Callout, true);
    EXPECT_EQ(width, ZolvaEngine::RectTransform_get_rect(m_Callout->line).m_Width);
}

// ---- the selection listener ----

struct ListenerCall
{
    std::string name;
    void* widget;
};
std::vector<ListenerCall> g_ListenerCalls;
// Target of the listener's delegate. It tolerates a null name, so that an unexpected call is
// recorded as a wrong name and does not stop the test run.
void ListenerRecorder_Record(kavrin::String* name, ZolvaEngine::UI::Selectable* widget)
{
    g_ListenerCalls.push_back({name != nullptr ? ZolvaEngine::ScriptText(name) : "(null)", widget});
}
// A script class needs an instance layout even though its one method is static; the object header
// is all there is.
struct ListenerRecorder
{
    kavrin::Object header;
};
}

// Registers the native function as a script method, so that a delegate can be bound to it.
// MakeListener looks it up as "Record" with 2 parameters, so name and parameter count have to stay
// in step with this line.
KAVRIN_BEGIN_CLASS(DrawingToolsTests_ListenerRecorder, DrawingToolsTests::ListenerRecorder, DrawingToolsTests::kAssembly,
                   "public class DrawingToolsTests.ListenerRecorder")
    KAVRIN_METHOD(DrawingToolsTests::ListenerRecorder_Record, "public static Record(name, widget)")
KAVRIN_END_CLASS()

namespace DrawingToolsTests
{
// Supplies a selection manager with a real name event and records what listeners forward from it.
// The calls are collected in a global list, which is emptied before each test.
class AppSelectionListener : public AppDrawingTools
{
protected:
    void SetUp() override
    {
        AppDrawingTools::SetUp();
        g_ListenerCalls.clear();
        m_Selection = Add<App::SelectionManager>(MakeObject("Selection"), App_SelectionManager);
        App::SingletonBehaviour_set_Instance(m_Selection);
        m_Event = kavrin_object_new(App_SelectionNameEvent);
        // Creating the object does not run its constructor, so it is invoked by hand before
        // anything subscribes to the event.
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(App_SelectionNameEvent, ".ctor", 0), m_Event, nullptr, nullptr);
        // The handle keeps the event alive for the length of the test, as the fixture's own
        // pointer to it is a plain native member. It is released in TearDown.
        m_Handle = kavrin_gchandle_new(m_Event, false);
        m_Selection->nameEvent = reinterpret_cast<App::SelectionNameEvent*>(m_Event);
    }

    void TearDown() override
    {
        App::SingletonBehaviour_ResetForTests<App::SelectionManager>();
        kavrin_gchandle_free(m_Handle);
        AppDrawingTools::TearDown();
    }

    App::SelectionListener* MakeListener(bool withWidget, void*& widget)
    {
        GameObject* holder = MakeObject("Listener", "RectTransform");
        // The widget goes onto the object before the listener, so that it is there when the
        // listener looks for one.
        widget = withWidget ? Add<ZolvaEngine::UI::Selectable>(holder, ZolvaEngine_UI_Button) : nullptr;
        auto* listener = Add<App::SelectionListener>(holder, App_SelectionListener);
        // Without this the test's own OnEnable would come on top of the subscription made when the
        // component was added.
        App::SelectionListener_OnDisable(listener);    // the component's own enable already subscribed it
        listener->OnSelected = reinterpret_cast<App::SelectionCallback*>(
            kavrin_delegate_new(App_SelectionCallback, nullptr, kavrin_class_get_method_from_name(DrawingToolsTests_ListenerRecorder, "Record", 2)));
        return listener;
    }

    void Raise(const char* name)
    {
        // Invokes the manager's event directly, with the string passed as its object header; no
        // selection has to be made in the scene.
        ZolvaEngine::Events::ZolvaEvent1_Invoke<kavrin::Object*>(&m_Selection->nameEvent->base, &kavrin_string_new(name)->header);
    }

    App::SelectionManager* m_Selection = nullptr;
    kavrin::Object* m_Event = nullptr;
    uint32_t m_Handle = 0;
};

// Enable and disable subscribe and unsubscribe. Each count covers all the calls so far, so a
// double subscription after the second enable would show up as 3 in place of 2.
TEST_F(AppSelectionListener, AnEnabledListenerForwardsEachNameWithItsWidgetAndADisabledOneNothing)
{
    void* widget = nullptr;
    App::SelectionListener* listener = MakeListener(true, widget);
    ASSERT_NE(nullptr, widget);
    Raise("Aorta");
    EXPECT_TRUE(g_ListenerCalls.empty()) << "not enabled: nothing";
    App::SelectionListener_OnEnable(listener);
    Raise("Aorta");
    ASSERT_EQ(1u, g_ListenerCalls.size());
    EXPECT_EQ("Aorta", g_ListenerCalls[0].name);
    EXPECT_EQ(widget, g_ListenerCalls[0].widget);
    App::SelectionListener_OnDisable(listener);
    Raise("Valve");
    EXPECT_EQ(1u, g_ListenerCalls.size()) << "disabled: nothing";
    App::SelectionListener_OnEnable(listener);
    Raise("Valve");
    ASSERT_EQ(2u, g_ListenerCalls.size()) << "enabled again: once per event";
    EXPECT_EQ("Valve", g_ListenerCalls[1].name);

    void* none = nullptr;
    App::SelectionListener* bare = MakeListener(false, none);
    App::SelectionListener_OnEnable(bare);
    // The first listener is taken off, so that the one new call can only have come from the object
    // without a widget.
    App::SelectionListener_OnDisable(listener);
    Raise("Atrium");
    ASSERT_EQ(3u, g_ListenerCalls.size());
    EXPECT_EQ(nullptr, g_ListenerCalls[2].widget) << "no selectable on the object";
    // The listener stays subscribed and has its callback removed, so the event still reaches it
    // and must find nothing to call.
    bare->OnSelected = nullptr;
    Raise("Atrium");
    EXPECT_EQ(3u, g_ListenerCalls.size()) << "no callback: nothing, no crash";
    App::SelectionRecord record{};
    App::SelectionRecord_ctor(&record);
    EXPECT_TRUE(record.flag);
}
}

// ---- the side menu ----

namespace DrawingToolsTests
{
// Binds the engine's sibling index getter for this file alone. The card test uses it to check the
// drawing order of a pin and its card.
KAVRIN_EXTERN(SideMenuTestSiblingIndex, "ZolvaEngine.Transform::GetSiblingIndex()", int32_t(ZolvaEngine::Transform*));
std::vector<bool> g_ViewportFits;
// Takes the place of the component that fits the viewport. The menu holds it as a plain script
// behaviour, so the method is registered below as a script method under the name FitViewport.
struct ViewportRecorder
{
    ZolvaEngine::MonoBehaviour base;
};
void ViewportRecorder_FitViewport(ViewportRecorder*, bool ignoreSide) { g_ViewportFits.push_back(ignoreSide); }
}

KAVRIN_BEGIN_CLASS(DrawingToolsTests_ViewportRecorder, DrawingToolsTests::ViewportRecorder, DrawingToolsTests::kAssembly,
                   "public class DrawingToolsTests.ViewportRecorder : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(DrawingToolsTests::ViewportRecorder_FitViewport, "public FitViewport(ignoreSide)")
KAVRIN_END_CLASS()

namespace DrawingToolsTests
{
// Builds a side menu with the parts it works on: the area, the toggle, objects to hide, a control
// to lock, a viewport recorder and a card prefab. Tests then open, close and fill it, and compare
// flags and recorded fits.
class AppSideMenu : public AppDrawingTools
{
protected:
    void SetUp() override
    {
        AppDrawingTools::SetUp();
        g_ViewportFits.clear();
        m_Area = MakeObject("PanelArea", "RectTransform");
        // The size enters the tablet placement of a card, which is counted from the area's right
        // and upper edge.
        ZolvaEngine::RectTransform_set_sizeDelta(RectOf(m_Area), {800, 600});
        GameObject* menuObject = MakeObject("SideMenu");
        m_Menu = Add<App::SideMenu>(menuObject, App_SideMenu);
        m_Menu->panelArea = ScriptTransform(m_Area);
        m_Gate = Add<App::DrawingGate>(MakeObject("MenuToggle"), App_DrawingGate);
        App::DrawingGate_ctor(m_Gate);
        m_Menu->menuToggle = m_Gate;
        for (const char* name : {"HiddenA", "HiddenB"})
            m_Hidden.push_back(MakeObject(name));
        // One of the two objects is inactive from the start. Closing must bring back what was
        // there before, and two active objects could not tell that from simply switching
        // everything on.
        ZolvaEngine::GameObject_SetActive(ScriptObject(m_Hidden[1]), false);
        m_Menu->hiddenObjects = static_cast<kavrin::ArrayOf<ZolvaEngine::GameObject*>*>(kavrin_array_new(ZolvaEngine_GameObject, m_Hidden.size()));
        for (size_t i = 0; i < m_Hidden.size(); ++i)
            (*m_Menu->hiddenObjects)[i] = ScriptObject(m_Hidden[i]);
        m_Locked = Add<ZolvaEngine::UI::Selectable>(MakeObject("LockedButton", "RectTransform"), ZolvaEngine_UI_Button);
        m_Menu->lockedControls = static_cast<kavrin::ArrayOf<ZolvaEngine::UI::Selectable*>*>(kavrin_array_new(ZolvaEngine_UI_Selectable, 1));
        (*m_Menu->lockedControls)[0] = m_Locked;
        m_Menu->viewportFitter = &Add<ViewportRecorder>(MakeObject("Viewport"), DrawingToolsTests_ViewportRecorder)->base;
        m_Menu->panelPrefab = MakePanelPrefab();
        // The component woke when it was added, before its fields were set: wake it again.
        App::SingletonBehaviour_ResetForTests<App::SideMenu>();
        App::SideMenu_Awake(m_Menu);
    }

    void TearDown() override
    {
        // The menu's own state and the tablet flag are reset before the base teardown destroys the
        // objects they refer to.
        App::SideMenu_ResetForTests();
        App::DeviceModel_set_IsTablet(false);
        AppDrawingTools::TearDown();
    }

    static ZolvaEngine::GameObject* ScriptObject(GameObject* gameObject) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(gameObject)); }
    static ZolvaEngine::Transform* ScriptTransform(GameObject* gameObject)
    {
        return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(gameObject->QueryComponent<Transform>()));
    }
    static ZolvaEngine::RectTransform* RectOf(GameObject* gameObject) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptTransform(gameObject)); }
    static ZolvaEngine::RectTransform* RectOfComponent(void* component)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(component)));
    }

    // A card 100 x 120 with its callout and a pin below it, as the designer lays it out.
    ZolvaEngine::GameObject* MakePanelPrefab()
    {
        GameObject* card = MakeObject("CardPrefab", "RectTransform");
        ZolvaEngine::RectTransform_set_sizeDelta(RectOf(card), {100, 120});
        auto* panel = Add<App::FloatingPanel>(card, App_FloatingPanel);
        auto* callout = Add<App::PanelCallout>(card, App_PanelCallout);
        GameObject* pin = MakeObject("Pin", "RectTransform");
        pin->QueryComponent<Transform>()->SetParent(card->QueryComponent<Transform>(), false);
        callout->pin = RectOf(pin);
        panel->callout = callout;
        return ScriptObject(card);
    }

    bool Active(GameObject* gameObject) const { return gameObject->IsSelfActive(); }
    bool AreaShown() const { return m_Area->IsSelfActive(); }

    GameObject* m_Area = nullptr;
    App::SideMenu* m_Menu = nullptr;
    App::DrawingGate* m_Gate = nullptr;
    std::vector<GameObject*> m_Hidden;
    ZolvaEngine::UI::Selectable* m_Locked = nullptr;
};

// Opening saves the active flags of the hidden objects and then switches them off; closing writes
// the saved flags back. The order and the single save are what is tested.
TEST_F(AppSideMenu, OpeningHidesTheObjectsOnceAndClosingRestoresTheFlagsTheyHad)
{
    App::SideMenu_SetOpen(m_Menu, true);
    EXPECT_TRUE(App::SideMenu_Open(m_Menu));
    EXPECT_FALSE(Active(m_Hidden[0]));
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(m_Locked));
    EXPECT_TRUE(AreaShown());
    EXPECT_EQ((std::vector<bool>{true}), g_ViewportFits) << "opening fits the viewport leaving the side panel out";
    // A second open finds the area open: the saved flags are not overwritten with "inactive".
    App::SideMenu_SetOpen(m_Menu, true);
    EXPECT_EQ(1u, g_ViewportFits.size());
    App::SideMenu_SetOpen(m_Menu, false);
    EXPECT_FALSE(App::SideMenu_Open(m_Menu));
    EXPECT_TRUE(Active(m_Hidden[0])) << "restored to the flag it had before opening";
    EXPECT_FALSE(Active(m_Hidden[1])) << "inactive before opening, inactive after";
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(m_Locked));
    EXPECT_FALSE(AreaShown());
    EXPECT_EQ((std::vector<bool>{true, false}), g_ViewportFits) << "closing with the toggle off closes everything";
}

// Open and IsOpen answer different questions: the first covers the card area alone, the second is
// also true while the toggle is on. IsOpenNow is the form for callers without a menu at hand and
// goes through the singleton.
TEST_F(AppSideMenu, TheAreaCountsAsOpenWhileTheToggleIsOnAndOutsideCallersSeeIt)
{
    EXPECT_FALSE(App::SideMenu_IsOpen(m_Menu));
    EXPECT_FALSE(App::SideMenu_IsOpenNow());
    App::SideMenu_SetToggleShown(m_Menu, true);
    EXPECT_TRUE(App::DrawingGate_get_IsOn(m_Gate));
    EXPECT_TRUE(App::SideMenu_IsOpen(m_Menu)) << "no card, the toggle on";
    EXPECT_FALSE(App::SideMenu_Open(m_Menu));
    EXPECT_TRUE(App::SideMenu_IsOpenNow());
    EXPECT_FALSE(Active(m_Hidden[0])) << "the toggle hides the objects while the area is closed";
    App::SideMenu_SetToggleShown(m_Menu, false);
    EXPECT_FALSE(App::SideMenu_IsOpen(m_Menu));
    EXPECT_TRUE(Active(m_Hidden[0]));
    EXPECT_FALSE(Active(m_Hidden[1]));
    // The toggle is switched on again after the menu is withdrawn, so that the "closed" answer
    // comes from the missing menu and not from the toggle.
    App::SingletonBehaviour_ResetForTests<App::SideMenu>();
    App::DrawingGate_SetOn(m_Gate, true);
    EXPECT_FALSE(App::SideMenu_IsOpenNow()) << "no live side menu: closed";
}

// The device decides size and place when a card is added. A phone keeps the prefab's size with its
// top at 340, so y is 340 - 120 = 220; a tablet gets 275 x 156 at (800 - 275, 600 - 166) = (525,
// 434).
TEST_F(AppSideMenu, CardsArePlacedByDeviceWithTheirPinJustBelowThemAndFinishedOnesRemoved)
{
    struct Case
    {
        bool tablet;
        Vector2 size, position;
    };
    // Phone: 10 from the left, the top at 340 whatever the height (120 here); tablet: 275 x 156 at
    // (area width - 275, area height - 166).
    for (const Case& c : {Case{false, {100, 120}, {10, 220}}, Case{true, {275, 156}, {525, 434}}})
    {
        // Has to be set before AddPanel, which reads it. The phone's card stays in the list, so
        // the second pass places a second card.
        App::DeviceModel_set_IsTablet(c.tablet);
        App::FloatingPanel* panel = App::SideMenu_AddPanel(m_Menu);
        ASSERT_NE(nullptr, panel);
        ZolvaEngine::RectTransform* rect = RectOfComponent(panel);
        const ZolvaEngine::Rect r = ZolvaEngine::RectTransform_get_rect(rect);
        EXPECT_EQ(c.size.x, r.m_Width) << c.tablet;
        EXPECT_EQ(c.size.y, r.m_Height) << c.tablet;
        EXPECT_EQ(c.position.x, ZolvaEngine::RectTransform_get_anchoredPosition(rect).x) << c.tablet;
        EXPECT_EQ(c.position.y, ZolvaEngine::RectTransform_get_anchoredPosition(rect).y) << c.tablet;
        ASSERT_NE(nullptr, panel->callout);
        auto* pin = reinterpret_cast<ZolvaEngine::Transform*>(panel->callout->pin);
        auto* card = reinterpret_cast<ZolvaEngine::Transform*>(rect);
        EXPECT_EQ(m_Menu->panelArea, ZolvaEngine::Transform_get_parent(pin)) << "the pin lives beside its card";
        // Siblings are drawn in index order, so the index just before the card's puts the pin
        // beneath its own card and above the cards that came earlier.
        EXPECT_EQ(SideMenuTestSiblingIndex(pin) + 1, SideMenuTestSiblingIndex(card)) << "drawn just below the card";
        EXPECT_TRUE(App::SideMenu_Open(m_Menu));
    }
    EXPECT_TRUE(AreaShown());
    App::FloatingPanel* first = kavrin::list_detail::GetItem(m_Menu->panels, 0);
    // Closing a card only marks it. RemoveFinishedPanels takes marked cards out of the list and
    // closes the area when none is left.
    App::FloatingPanel_Close(first);
    App::SideMenu_RemoveFinishedPanels(m_Menu);
    EXPECT_EQ(1, m_Menu->panels->_size) << "the closed card goes, the other stays";
    EXPECT_TRUE(App::SideMenu_Open(m_Menu));
    // Index 0 is now the other card, because the list has moved up after the removal.
    App::FloatingPanel_Close(kavrin::list_detail::GetItem(m_Menu->panels, 0));
    App::SideMenu_RemoveFinishedPanels(m_Menu);
    EXPECT_EQ(0, m_Menu->panels->_size);
    EXPECT_FALSE(App::SideMenu_Open(m_Menu)) << "the last card gone closes the area";
    EXPECT_FALSE(AreaShown());
}

// The menu answers these questions by asking its cards, and the cards and the gate reach the menu
// in turn through the singleton. The parts share one menu, so the order of the steps matters.
TEST_F(AppSideMenu, TypedTextBusyCardsSettingsAndCalloutPicturesAreAnsweredFromTheCards)
{
    EXPECT_FALSE(App::SideMenu_HasTypedText(m_Menu));
    App::FloatingPanel* panel = App::SideMenu_AddPanel(m_Menu);
    EXPECT_FALSE(App::SideMenu_HasTypedText(m_Menu)) << "a card without fields or text";
    auto* field = Add<ZolvaEngine::UI::InputField>(MakeObject("Field", "RectTransform"), ZolvaEngine_UI_InputField);
    panel->fieldB = field;
    ZolvaEngine::UI::InputField_set_text(field, kavrin_string_new("Left ventricle"));
    EXPECT_TRUE(App::SideMenu_HasTypedText(m_Menu));
    // The flag is checked before the fields: the text is still in the card, and the answer is no
    // all the same.
    m_Menu->hasPanels = false;
    EXPECT_FALSE(App::SideMenu_HasTypedText(m_Menu)) << "no card was ever added";

    EXPECT_FALSE(App::DrawingGate_AnyPanelBusy());
    App::FloatingPanel_MarkBusy(panel);
    EXPECT_TRUE(App::SideMenu_IsAnyPanelBusy(m_Menu));
    EXPECT_TRUE(App::DrawingGate_AnyPanelBusy()) << "the drawing gate asks the live side menu";

    m_Menu->setting1 = 1;
    m_Menu->setting2 = 2;
    m_Menu->setting3 = 3;
    m_Menu->setting4 = 4;
    // The cards' numbering is shifted by one against the menu's: card setting 1 is the menu's
    // setting4, and card settings 2, 3 and 4 are the menu's setting1, setting2 and setting3. The
    // distinct values 1 to 4 make a swapped pair visible.
    EXPECT_EQ((std::vector<float>{4, 1, 2, 3}), (std::vector<float>{App::FloatingPanel_get_Setting1(), App::FloatingPanel_get_Setting2(),
                                                                   App::FloatingPanel_get_Setting3(), App::FloatingPanel_get_Setting4()}))
        << "the cards read the menu's getters in their order";
    m_Menu->hasPanels = false;
    App::FloatingPanel_MarkChanged(panel);
    EXPECT_TRUE(m_Menu->hasPanels) << "a changed card marks the menu";

    // The two entries are left null, so index 1 is valid and gives null, while index 2 is the
    // first one out of range.
    m_Menu->calloutSprites = static_cast<kavrin::ArrayOf<ZolvaEngine::Sprite*>*>(kavrin_array_new(ZolvaEngine_Sprite, 2));
    EXPECT_EQ(nullptr, App::SideMenu_GetCalloutSprite(m_Menu, 1));
    std::string raised;
    kavrin::Object* exception = nullptr;
    int32_t index = 2;
    void* args[] = {&index};
    // Called through the runtime, which returns the exception in its last argument, so that it
    // does not unwind through the test.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(App_SideMenu, "GetCalloutSprite", 1), m_Menu, args, &exception);
    ASSERT_NE(nullptr, exception) << "one past the array";
    EXPECT_STREQ("IndexOutOfRangeException", kavrin_class_get_name(kavrin_object_get_class(exception)));
}

// CloseIfOpen is the full way out: cards removed, toggle off and its object hidden, area closed,
// hidden objects restored, viewport fitted and the layout made to recompute. Two cards and a shown
// toggle make sure there is something of each kind to undo.
TEST_F(AppSideMenu, CloseAllWithRelayoutRemovesCardsHidesTheToggleAndNudgesTheLayout)
{
    GameObject* holder = MakeObject("LayoutHolder", "RectTransform");
    auto* element = Add<ZolvaEngine::UI::LayoutElement>(holder, ZolvaEngine_UI_LayoutElement);
    // A known starting height. The nudge is a change of this value, and the test asks only that it
    // grew, not by how much.
    element->m_PreferredHeight = 40;
    m_Menu->layoutHolder = ScriptObject(holder);
    App::SideMenu_SetToggleShown(m_Menu, true);
    App::SideMenu_AddPanel(m_Menu);
    App::SideMenu_AddPanel(m_Menu);
    // Emptied after the menu has been opened, so that the first entry belongs to the closing.
    g_ViewportFits.clear();
    App::SideMenu_CloseIfOpen(m_Menu);
    EXPECT_EQ(0, m_Menu->panels->_size);
    EXPECT_FALSE(App::SideMenu_IsOpen(m_Menu));
    EXPECT_FALSE(App::DrawingGate_get_IsOn(m_Gate));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(&m_Gate->base.base.base)));
    EXPECT_FALSE(AreaShown());
    EXPECT_TRUE(Active(m_Hidden[0]));
    ASSERT_FALSE(g_ViewportFits.empty());
    EXPECT_FALSE(g_ViewportFits.front()) << "the viewport counts the side panel again";
    EXPECT_GT(element->m_PreferredHeight, 40) << "the layout was nudged";
    const size_t fits = g_ViewportFits.size();
    // A second call finds neither cards nor toggle, so it must return before it fits the viewport
    // again.
    App::SideMenu_CloseIfOpen(m_Menu);
    EXPECT_EQ(fits, g_ViewportFits.size()) << "closed already: nothing";
}
}
