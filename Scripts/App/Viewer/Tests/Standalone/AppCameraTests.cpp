// The model viewer's camera classes and its sequence player, in their own process: the orbit's
// near clip, angle wrap and scroll floor; the controller's double-tap window and tap counting; the
// rig's targets, home flight and early arrival; the pinch's zoom factor; model script parsing.
// The singletons are plain records here (no scene), so the engine objects they would move are
// absent and the tests read the orbit's fields.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Transform/RectTransform.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Viewer/SequencePlayer.h"
#include "Scripts/App/Viewer/TouchCameraInput.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Drives the camera orbit, rig, controller, touch input and script player through their free
// functions, with a clock and touches that the tests set by hand. AppCamera builds new records for
// each test and registers them as the singleton instances, which is how a call given only the rig
// also moves the orbit. AppSequence adds a player, three named scene objects and a one-key part
// lookup on top of that. Tests that need a real camera, canvas or registry create engine objects
// and pass on their script wrappers. Hook lambdas capture nothing, so they report through static
// variables that the tests set and clear themselves.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Turned off at boot; AppCamera::SetUpTestSuite starts the scripting layer itself, under this
    // suite's own assembly name.
    options.runStaticInit = false;
    return options;
}

namespace CameraTests
{
// Shared by the class registration below and by the scripting start in SetUpTestSuite, so both
// name the same assembly.
const char kAssembly[] = "CameraTests.dll";

// Static because the counting method has no instance to keep a number in. SetUp zeroes it, and the
// direct-flight test zeroes it again for each row.
int s_Arrivals = 0;
void ArrivalCounter_Count() { ++s_Arrivals; }
// A script class with nothing but the object header: it exists so that Count can be found by name
// and wrapped in a delegate as an event listener.
struct ArrivalCounter
{
    kavrin::Object header;
};
}

// CountingEvent looks the method up as "Count" with zero arguments, so the name and signature
// registered here have to stay in step with that lookup.
KAVRIN_BEGIN_CLASS(CameraTests_ArrivalCounter, CameraTests::ArrivalCounter, CameraTests::kAssembly, "public class CameraTests.ArrivalCounter")
    KAVRIN_METHOD(CameraTests::ArrivalCounter_Count, "public static Count()")
KAVRIN_END_CLASS()

namespace CameraTests
{
using ZolvaEngine::Vector3;

// Only the clock and the touches matter to these classes.
class CameraTestDevice : public App::GestureInputDevice
{
public:
    // Seconds, as returned by Time(). FlyToText takes its start from it: with now at 5, a
    // two-second flight is half way at 6.
    float now = 0;
    // Raised by one before each new set of touches, so each simulated step reports a frame number
    // of its own.
    int32_t frame = 0;
    // The fingers now on the screen. GetTouch indexes this without a check, so a caller has to
    // stay below TouchCount().
    std::vector<App::GestureTouch> touches;
    bool GetKey(int32_t) override { return false; }
    bool GetKeyDown(int32_t) override { return false; }
    bool GetKeyUp(int32_t) override { return false; }
    // The device reports a mouse whose buttons are never down, so no click mixes with the touches
    // a test plays.
    bool HasMouseButton(int32_t) override { return true; }
    bool GetMouseButton(int32_t) override { return false; }
    bool GetMouseButtonDown(int32_t) override { return false; }
    bool GetMouseButtonUp(int32_t) override { return false; }
    // Outside the screen's pixels until a test places it; the pan test moves it to (100, 80).
    Vector3 mouse{-1, -1, 0};
    Vector3 MousePosition() override { return mouse; }
    bool HasAxis(const std::string&) override { return false; }
    float GetAxis(const std::string&) override { return 0; }
    int32_t TouchCount() override { return static_cast<int32_t>(touches.size()); }
    App::GestureTouch GetTouch(int32_t index) override { return touches[static_cast<size_t>(index)]; }
    // Constant 0.05 s, the same amount by which the double-tap test moves the clock at each step.
    float SmoothDeltaTime() override { return 0.05f; }
    float Time() override { return now; }
    int32_t FrameCount() override { return frame; }
};

// The orbit, rig and controller are members of the fixture, not script objects, and their
// addresses become the singleton instances. Those addresses are good only while the fixture lives,
// which is why Reset runs at the end of a test as well as at its start.
class AppCamera : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Both suites share one process start.
        static bool started = false;
        // googletest calls this function once per suite, and AppSequence inherits it, so it runs
        // more than once in a process. The flag lets the scripting layer start just the first
        // time, while the check for startup errors below is made for both suites.
        if (!started)
            StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        started = true;
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        // Comes before any set-up, because it drops the device, the screen metrics and the
        // singleton instances that the lines below install; called later it would undo them.
        Reset();
        App::CameraOrbit_ctor(&orbit);
        App::CameraRig_ctor(&rig);
        // This rig is no script object: its event would not be kept alive; tests that count set their own.
        rig.onArrived = nullptr;
        rig.legDuration = 1.0f;
        App::CameraController_ctor(&controller);
        // Calls that take one record reach the others through these instances:
        // CameraRig_SetTargetText gets the rig and writes the orbit, and CameraRig_Advance reads
        // the controller's holdDistance.
        App::SingletonBehaviour_set_Instance(&orbit);
        App::SingletonBehaviour_set_Instance(&rig);
        App::SingletonBehaviour_set_Instance(&controller);
        App::GestureInput_SetDevice(&device);
        // Landscape by default. Tests that expect a distance times 0.9821896 and set no size
        // themselves, such as the last one, depend on this.
        App::ScreenMetrics_SetForTests({1280, 720, {0, 0, 1280, 720}});
        s_Arrivals = 0;
    }

    // Created objects are destroyed first, then the event handles are freed, and both lists are
    // emptied so that nothing is released twice. Reset comes last and takes away the pointers to
    // the fixture's own members.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
        for (uint32_t handle : m_Events)
            kavrin_gchandle_free(handle);
        m_Events.clear();
        Reset();
    }

    static void Reset()
    {
        // The device is a member of the fixture, so the input layer has to let go of it before the
        // fixture is gone.
        App::GestureInput_SetDevice(nullptr);
        App::GestureInput_ResetForTests();
        App::ScreenMetrics_ResetForTests();
        App::CameraController_ResetForTests();
        App::SequencePlayer_ResetForTests();
        App::TouchCameraInput_ResetForTests();
        App::SingletonBehaviour_ResetForTests<App::CameraOrbit>();
        App::SingletonBehaviour_ResetForTests<App::CameraRig>();
    }

    // The component list is variadic and ends at the nullptr, which must remain the last argument.
    // Recording the object in m_Created is what gets it destroyed in TearDown.
    void Make(const char* name) { m_Created.push_back(CreateGameObject(name, "Transform", nullptr)); }

    // An arrival event whose one listener counts its calls.
    ZolvaEngine::Events::ZolvaEvent* CountingEvent()
    {
        // Allocation runs no constructor, so .ctor is invoked by name on the next line before a
        // listener is added.
        auto* event = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0), event, nullptr, nullptr);
        // The target is null because Count is static; the delegate needs just the method.
        auto* callback = kavrin_delegate_new(ZolvaEngine_Events_EventCallback, nullptr,
                                                       kavrin_class_get_method_from_name(CameraTests_ArrivalCounter, "Count", 0));
        void* args[] = {callback};
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1), event, args, nullptr);
        // The rig is ordinary C++ memory that the collector does not search, so a reference in
        // rig.onArrived keeps nothing alive. The strong handle does that until TearDown frees it;
        // false means the object is not pinned.
        m_Events.push_back(kavrin_gchandle_new(&event->base.header, false));
        return event;
    }

    App::CameraOrbit orbit{};
    App::CameraRig rig{};
    App::CameraController controller{};
    CameraTestDevice device;
    // Root objects to destroy in TearDown. Children stay out of the list, since they go with their
    // parent.
    std::vector<GameObject*> m_Created;
    std::vector<uint32_t> m_Events;
};

TEST_F(AppCamera, TheNearClipFollowsTheDistanceRowsAtAndJustPastEachLimit)
{
    struct Row
    {
        float distance;
        float nearClip;
    };
    // Each limit belongs to the nearer band: a distance of exactly 30 still gets a near clip of 1,
    // and 30.01 is the first row to get 2. Because the rows come in such pairs, changing a
    // "greater than" to "at least" in the lookup fails the row that sits on the limit.
    const Row rows[] = {{55, 2},    {30.01f, 2},  {30, 1},       {20.01f, 1},   {20, 0.25f},   {10.01f, 0.25f}, {10, 0.2f},
                        {8.01f, 0.2f}, {8, 0.1f},   {5.01f, 0.1f}, {5, 0.08f},    {4.01f, 0.08f}, {4, 0.06f},     {3.01f, 0.06f},
                        {3, 0.04f},  {2.01f, 0.04f}, {2.0f, 0.01f}, {0.0001f, 0.01f}};
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(row.nearClip, App::CameraOrbit_NearClipFor(row.distance)) << "distance " << row.distance;
}

TEST_F(AppCamera, RotateSlowsByDistanceAndAnglesWrapKeepingTheirSign)
{
    // Worked through: the first row adds 200 / 10 = 20 to a yaw of 350 and wraps 370 to 10. The
    // third does the same to the pitch, 355 + 10 = 365, giving 5. The last, next to the target,
    // adds 540 / 27 = 20.
    struct Case
    {
        float distance, yaw, pitch, dx, dy, wantYaw, wantPitch;
    };
    // At the far limit the step divides by 10, 55 closer by 27.
    const Case cases[] = {
        {55, 350, 0, 200, 0, 10, 0},
        {55, -10, 0, -50, 0, -15, 0},
        {55, 0, 355, 0, 100, 0, 5},
        {0.0001f, 0, 0, 27 * 20, 0, 20, 0},
    };
    for (const Case& c : cases)
    {
        orbit.MaxDistance = 55;
        orbit.Distance = c.distance;
        orbit.Yaw = c.yaw;
        orbit.Pitch = c.pitch;
        App::CameraOrbit_Rotate(&orbit, c.dx, c.dy);
        EXPECT_NEAR(c.wantYaw, orbit.Yaw, 1e-3f) << "yaw " << c.yaw << " + " << c.dx;
        EXPECT_NEAR(c.wantPitch, orbit.Pitch, 1e-3f) << "pitch " << c.pitch << " + " << c.dy;
    }
    // A negative angle keeps its sign: -375 loses one turn and becomes -15, not 345. Flights
    // interpolate between raw yaw values, so the sign decides which way round they go.
    EXPECT_FLOAT_EQ(-15.0f, App::CameraOrbit_WrapAngle(-375.0f));
}

TEST_F(AppCamera, AScrollStepIsAtLeastHalfTheAxisAndStaysWithinTheLimits)
{
    struct Case
    {
        float distance, axis, want;
    };
    // The step is the distance times 0.45 times the axis. The test sets no limits, so the 0.0001
    // and 55 that the last two rows stop at are the ones CameraOrbit_ctor leaves: 1 - 4.5 would be
    // negative, and 50 + 22.5 would be 72.5.
    const Case cases[] = {
        {1, 1, 0.5f},        // 1 x 0.45 is below the floor of 0.5
        {10, 1, 5.5f},       // 10 - 4.5
        {1, 10, 0.0001f},    // past the near limit
        {50, -1, 55},        // past the far limit
    };
    for (const Case& c : cases)
    {
        orbit.Distance = c.distance;
        App::CameraOrbit_ApplyScroll(&orbit, c.axis);
        EXPECT_NEAR(c.want, orbit.Distance, 1e-5f) << c.distance << " scrolled by " << c.axis;
        // A scroll has to write both distances; if ZoomDistance stayed behind, the two would
        // disagree about the zoom from then on.
        EXPECT_FLOAT_EQ(orbit.Distance, orbit.ZoomDistance);
    }
}

TEST_F(AppCamera, TheDoubleTapWindowFollowsTheFrameRate)
{
    struct Row
    {
        float fps, window;
    };
    // The limits 5, 10 and 15 belong to the slower band, so exactly 10 still gives 1.25, but 20
    // already belongs to the faster one: 19.99 gives 0.95 and 20 gives 0.7. The window grows as
    // frames get longer.
    const Row rows[] = {{4, 1.5f},  {5, 1.5f},    {5.01f, 1.25f}, {10, 1.25f}, {10.01f, 1.1f},
                        {15, 1.1f}, {15.01f, 0.95f}, {19.99f, 0.95f}, {20, 0.7f},  {60, 0.7f}};
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(row.window, App::CameraController_DoubleTapWindowFor(row.fps)) << "fps " << row.fps;
}

TEST_F(AppCamera, ASecondReleaseIsADoubleTapOnlyWithinTheWindowTheToleranceAndWithoutDrag)
{
    struct Case
    {
        const char* what;
        float gap, dx;
        bool touch;
        float drag;
        bool want;
    };
    // Both limits are inclusive: 50 px between two finger taps and 0.7 s between releases still
    // make a double tap. A mouse gets just 0.05 px, so 30 px, fine for a finger, would be far too
    // much for it.
    const Case cases[] = {
        {"finger 30 px apart", 0.6f, 30, true, 0, true},
        {"finger at the 50 px limit", 0.6f, 50, true, 0, true},
        {"finger 60 px apart", 0.6f, 60, true, 0, false},
        {"mouse within 0.05 px", 0.6f, 0.05f, false, 0, true},
        {"mouse 0.06 px apart", 0.6f, 0.06f, false, 0, false},
        {"at the window's end", 0.7f, 0, true, 0, true},
        {"past the window", 0.75f, 0, true, 0, false},
        {"after a drag", 0.6f, 0, true, 0.2f, false},
    };
    for (const Case& c : cases)
    {
        // CountTap stores the first tap's time and place in the controller, so each row starts
        // from a new one; otherwise a refused second tap would serve as the next row's first.
        controller = {};
        App::CameraController_ctor(&controller);
        // Set after the constructor call, so the rows are judged against a fixed 0.7 s whatever
        // window the constructor chose.
        controller.doubleTapWindow = 0.7f;
        // The first release at the origin, where the offsets are exact floats.
        EXPECT_FALSE(App::CameraController_CountTap(&controller, 10.0f, 0, 0, c.touch, 0, 0)) << c.what;
        EXPECT_EQ(c.want, App::CameraController_CountTap(&controller, 10.0f + c.gap, c.dx, 0, c.touch, c.drag, 0)) << c.what;
    }
    // A first release after a drag counts nothing and keeps the last tap time.
    controller = {};
    controller.lastTapTime = 3.0f;
    EXPECT_FALSE(App::CameraController_CountTap(&controller, 9.0f, 0, 0, true, 0.2f, 0));
    EXPECT_FALSE(controller.awaitingSecondTap);
    EXPECT_FLOAT_EQ(3.0f, controller.lastTapTime);
}

TEST_F(AppCamera, SetTargetScalesTheDistanceByOrientationAndJumpsWithZeroSeconds)
{
    struct Case
    {
        int32_t width, height;
        const char* spec;
        bool keep;
        float wantDistance;
    };
    // Portrait multiplies the distance 10 by 1.0870588 and landscape by 0.9821896; with keep the
    // number is taken as written. The four fields are yaw, pitch, distance and seconds, and the
    // zero seconds make the orbit jump.
    const Case cases[] = {
        {720, 1280, "0,0,10,0", false, 10.870588f},
        {1280, 720, "0,0,10,0", false, 9.821896f},
        {720, 1280, "0,0,10,0", true, 10.0f},
        {720, 720, "0,0,10,0,9,9", false, 9.821896f},   // square is landscape; fields after the fourth are ignored
    };
    for (const Case& c : cases)
    {
        // Has to precede SetTargetText, because the factor for portrait or landscape is chosen
        // during that call.
        App::ScreenMetrics_SetForTests({c.width, c.height, {0, 0, static_cast<float>(c.width), static_cast<float>(c.height)}});
        orbit.Distance = 30;
        orbit.Target = {1, 2, 3};
        ASSERT_TRUE(App::CameraRig_SetTargetText(&rig, c.spec, c.keep)) << c.spec;
        EXPECT_NEAR(c.wantDistance, orbit.Distance, 1e-5f) << c.spec;
        EXPECT_FALSE(rig.isFlying);
        EXPECT_FLOAT_EQ(1.0f, orbit.Target.x) << "four to six fields keep the pivot";
    }
    // With seven fields the pivot comes first: x 4, y 5, z 6, then yaw 30, pitch 20, distance 10
    // and zero seconds. SequencePlayer_TargetText writes this same form.
    ASSERT_TRUE(App::CameraRig_SetTargetText(&rig, "4,5,6,30,20,10,0", true));
    EXPECT_FLOAT_EQ(4.0f, orbit.Target.x);
    EXPECT_FLOAT_EQ(6.0f, orbit.Target.z);
    EXPECT_FLOAT_EQ(30.0f, orbit.Yaw);
    EXPECT_FLOAT_EQ(20.0f, orbit.Pitch);
}

TEST_F(AppCamera, ABadSpecIsLoggedAndLeavesTheRigUnchanged)
{
    struct Case
    {
        const char* spec;
        const char* line;
    };
    // The empty text is one empty field, and the complaint about the field wins over the one about
    // the count. NaN is refused by name, as many number parsers would accept it and it would then
    // spread through the camera's arithmetic.
    const Case cases[] = {
        {"0,0,10", "CameraRig: the camera target \"0,0,10\" needs at least four numbers"},
        {"0,x,10,1", "CameraRig: the camera target \"0,x,10,1\" has a field that is not a number"},
        {"0,0,NaN,1", "CameraRig: the camera target \"0,0,NaN,1\" has a field that is not a number"},
        {"", "CameraRig: the camera target \"\" has a field that is not a number"},
    };
    for (const Case& c : cases)
    {
        // 7 and 30 occur in none of the texts, so a spec that was partly applied before being
        // refused would show up in the checks below.
        rig.targetDistance = 7;
        orbit.Distance = 30;
        LogCapture log;
        EXPECT_FALSE(App::CameraRig_SetTargetText(&rig, c.spec, false)) << c.spec;
        EXPECT_FALSE(App::CameraRig_FlyToText(&rig, c.spec)) << c.spec;
        // Twice, because the jump and the flight each parse the text and must refuse it with the
        // same line.
        log.Expect(kLogTypeError, c.line).Times(2);
        EXPECT_FLOAT_EQ(7.0f, rig.targetDistance);
        EXPECT_FLOAT_EQ(30.0f, orbit.Distance);
        EXPECT_FALSE(rig.isFlying);
    }
}

TEST_F(AppCamera, FocusOnKeyPartWithoutAPartToFrameIsLoggedAndLeavesTheCameraAlone)
{
    // No model registry is running here, so even a named key part cannot be found.
    App::PickRegistry* keys = App::PickRegistry_New();
    struct Case { App::PickRegistry* keys; const char* partName; const char* line; };
    const Case cases[] = {
        {nullptr, nullptr, "CameraController: no part to frame for the colour key: (none)"},
        {keys, nullptr, "CameraController: no part to frame for the colour key: (none)"},
        {keys, "PT_Heart", "CameraController: no part to frame for the colour key: PT_Heart"},
    };
    for (const Case& c : cases)
    {
        // The rows share one key registry, so the name is written even when it is null; otherwise
        // a row could see the name of the row before.
        if (c.keys)
            App::PickRegistry_set_PartName(c.keys, c.partName ? kavrin_string_new(c.partName) : nullptr);
        orbit.Distance = 30;
        LogCapture log;
        EXPECT_FALSE(App::CameraController_FocusOnKeyPart(&controller, c.keys, {}, 0, 0, 1)) << c.line;
        log.Expect(kLogTypeWarning, c.line);
        EXPECT_FALSE(rig.isFlying);
        EXPECT_FLOAT_EQ(30.0f, orbit.Distance);
    }
}

TEST_F(AppCamera, FocusOnKeyPartFramesTheNamedPartOfTheRegistrysTable)
{
    GameObject* part = CreateGameObject("PT_Heart", "Transform", "MeshRenderer", nullptr);
    m_Created.push_back(part);
    // A zeroed record with just the part table filled in: finding a part by its key must need no
    // more of the registry than that.
    App::ModelRegistry registry{};
    registry.partTable = App::LayeredObjectDictionary_New();
    kavrin::String* heartKey = kavrin_string_new("PT_Heart");
    App::LayeredDictionary_Add(registry.partTable, &heartKey->header,
                               &App::PartRef_New(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(part)))->header);
    App::SingletonBehaviour_set_Instance(&registry);
    App::PickRegistry* keys = App::PickRegistry_New();
    App::PickRegistry_set_PartName(keys, kavrin_string_new("PT_Lung"));
    {
        LogCapture log;
        // PT_Lung has a key but no entry in the table, so the lookup fails after the registry
        // itself was found. The test before this one covers the case without a registry.
        EXPECT_FALSE(App::CameraController_FocusOnKeyPart(&controller, keys, {}, 0, 0, 1)) << "not in the table";
        log.Expect(kLogTypeWarning, "CameraController: no part to frame for the colour key: PT_Lung");
        EXPECT_FALSE(rig.isFlying);
    }
    App::PickRegistry_set_PartName(keys, heartKey);
    EXPECT_TRUE(App::CameraController_FocusOnKeyPart(&controller, keys, {}, 30, 10, 1));
    EXPECT_TRUE(rig.isFlying) << "the flight to the part starts";
    // The registry is a local variable, so the singleton has to forget it before the function
    // returns.
    App::ModelRegistry_ResetForTests();
}

TEST_F(AppCamera, FlyToTurnsTheOrbitOverItsSecondsWithoutMovingTheCamera)
{
    orbit.Yaw = 10;
    orbit.Distance = 20;
    device.now = 5;
    // The text is relative: yaw 10 + 90 = 100, pitch unchanged, and the third field is a factor on
    // the distance, 20 x 1 = 20. The last field is the duration in seconds, counted from the
    // device's clock at 5.
    ASSERT_TRUE(App::CameraRig_FlyToText(&rig, "90,0,1,2"));
    EXPECT_TRUE(rig.isFlying);
    EXPECT_FLOAT_EQ(100.0f, rig.targetYaw);
    EXPECT_FLOAT_EQ(20.0f, rig.targetDistance);
    EXPECT_FLOAT_EQ(20.0f, App::CameraRig_get_Distance(&rig)) << "the distance setting is the goal distance";
    EXPECT_FLOAT_EQ(2.0f, rig.duration);
    // Advance answers End while the flight has time left and None once it is over. At 6, one of
    // the two seconds has gone: 10 + 90 / 2 = 55. At 7.5 the end has been passed, and the yaw
    // lands on the goal itself.
    EXPECT_EQ(App::CameraRigResume::End, App::CameraRig_Advance(&rig, 6.0f));
    EXPECT_FLOAT_EQ(55.0f, orbit.Yaw);   // half way
    EXPECT_EQ(App::CameraRigResume::None, App::CameraRig_Advance(&rig, 7.5f));
    EXPECT_FLOAT_EQ(100.0f, orbit.Yaw);
    EXPECT_FALSE(rig.isFlying);
}

TEST_F(AppCamera, AHomeFlightTakesTheNearerFullTurn)
{
    struct Case
    {
        float startYaw, wantHalfWay;
    };
    // From beyond a half turn the goal is +-360, not the home yaw of 0 back through 180.
    const Case cases[] = {{270, 315}, {-200, -280}, {180, 90}, {-180, -90}, {90, 45}};
    // From 270 the goal is 360, so half way is 315; from -200 it is -360, giving -280. Exactly 180
    // or -180 is not yet beyond the half turn and goes straight to 0, so half way is 90 or -90.
    for (const Case& c : cases)
    {
        orbit.HomeYaw = 0;
        orbit.Yaw = c.startYaw;
        orbit.Distance = orbit.MaxDistance;
        rig.isHomeFlight = true;
        rig.isFlying = true;
        rig.startYaw = c.startYaw;
        rig.startDistance = orbit.MaxDistance;
        rig.startTime = 0;
        rig.duration = 2;
        EXPECT_EQ(App::CameraRigResume::End, App::CameraRig_Advance(&rig, 1.0f)) << c.startYaw;
        EXPECT_NEAR(c.wantHalfWay, orbit.Yaw, 1e-4f) << c.startYaw;
    }
    // Past its end the home leg lands on the home view and raises the arrival.
    rig.onArrived = CountingEvent();
    // The last row's flight, 90 to 0 in two seconds from time 0, is still running here, and 2.5
    // lies past its end.
    EXPECT_EQ(App::CameraRigResume::None, App::CameraRig_Advance(&rig, 2.5f));
    EXPECT_FLOAT_EQ(0.0f, orbit.Yaw);
    EXPECT_FALSE(rig.isFlying);
    EXPECT_EQ(1, s_Arrivals);
}

TEST_F(AppCamera, ADirectFlightAlreadyWithin0001EndsAtTheFirstStep)
{
    struct Case
    {
        float offset;
        bool arrives;
    };
    // Early arrival looks at where the orbit is now, not at how much time has passed. An offset of
    // 0.0009 from the goal ends the flight at once, and 0.0011 does not.
    const Case cases[] = {{0.0f, true}, {0.0009f, true}, {0.0011f, false}, {0.5f, false}};
    for (const Case& c : cases)
    {
        s_Arrivals = 0;
        rig.onArrived = CountingEvent();
        orbit.Yaw = 40 + c.offset;
        orbit.Pitch = 10;
        orbit.Distance = 20;
        rig.isHomeFlight = false;
        rig.isFlying = true;
        rig.targetYaw = 40;
        rig.targetPitch = 10;
        rig.targetDistance = 20;
        // Kept well away from the orbit's present yaw of about 40, so the result shows which path
        // was taken: an arrival gives exactly 40, while a flight that goes on interpolates from
        // here, 0 + 40 x 1 / 10 = 4.
        rig.startYaw = 0;
        rig.startPitch = 10;
        rig.startDistance = 20;
        rig.startTime = 0;
        rig.duration = 10;
        const App::CameraRigResume resume = App::CameraRig_Advance(&rig, 1.0f);
        EXPECT_EQ(c.arrives ? App::CameraRigResume::None : App::CameraRigResume::End, resume) << c.offset;
        EXPECT_EQ(!c.arrives, rig.isFlying) << c.offset;
        EXPECT_EQ(c.arrives ? 1 : 0, s_Arrivals) << c.offset;
        EXPECT_FLOAT_EQ(c.arrives ? 40.0f : 4.0f, orbit.Yaw) << c.offset;
    }
}

TEST_F(AppCamera, TheTargetDistanceIsLoweredToTheMaximumAndHoldDistanceKeepsTheOrbitsOwn)
{
    orbit.MaxDistance = 55;
    orbit.Distance = 30;
    rig.isFlying = true;
    rig.targetDistance = 80;
    rig.startDistance = 30;
    rig.startTime = 0;
    rig.duration = 2;
    // The goal is lowered from 80 to 55 before interpolating, so half way is (30 + 55) / 2 = 42.5.
    // With the raw 80 it would be 55.
    EXPECT_EQ(App::CameraRigResume::End, App::CameraRig_Advance(&rig, 1.0f));
    EXPECT_FLOAT_EQ(55.0f, rig.targetDistance);
    EXPECT_FLOAT_EQ(42.5f, orbit.Distance);

    // The flag sits on the controller and the rig reads it through the singleton. While it is set,
    // a flight leaves the orbit's distance alone: without it, 1.5 of 2 seconds would give 30 + 25
    // x 0.75 = 48.75. The end of the flight clears it, so a hold lasts for one flight.
    controller.holdDistance = true;
    orbit.Distance = 30;
    EXPECT_EQ(App::CameraRigResume::End, App::CameraRig_Advance(&rig, 1.5f));
    EXPECT_FLOAT_EQ(30.0f, orbit.Distance);
    EXPECT_TRUE(controller.holdDistance);
    EXPECT_EQ(App::CameraRigResume::None, App::CameraRig_Advance(&rig, 2.5f));
    EXPECT_FLOAT_EQ(30.0f, orbit.Distance) << "ending B keeps the held distance";
    EXPECT_FALSE(controller.holdDistance);
}

TEST_F(AppCamera, ThePinchZoomFactorNeverFallsBelowAQuarter)
{
    struct Row
    {
        float distance, maxDistance, factor;
    };
    // The factor is distance / maxDistance with a floor of 0.25. 13.75 / 55 meets the floor
    // exactly, and 13.7 / 55 = 0.249 is the first row to be raised to it.
    const Row rows[] = {{55, 55, 1}, {27.5f, 55, 0.5f}, {13.75f, 55, 0.25f}, {13.7f, 55, 0.25f}, {0.0001f, 55, 0.25f}};
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(row.factor, App::TouchCameraInput_ZoomFactorFor(row.distance, row.maxDistance)) << row.distance;
}

TEST_F(AppCamera, APinchNearTheMinimumStillZoomsAtAQuarterRate)
{
    App::TouchCameraInput input{};
    App::TouchCameraInput_ctor(&input);
    input.visibilityStateChanged = nullptr;   // a plain record: its event would not be kept alive
    controller.interactionEnabled = true;
    orbit.MaxDistance = 55;
    orbit.MinDistance = 0.0001f;
    orbit.Distance = 1;
    // Plays one frame: the frame number goes up first, then the touches are replaced as a whole,
    // then the input is updated. An empty list means that all fingers have been lifted.
    auto frame = [&](std::vector<App::GestureTouch> touches) {
        ++device.frame;
        device.touches = std::move(touches);
        App::TouchCameraInput_Update(&input);
    };
    frame({{1, {100, 100}, {0, 0}, App::kTouchBegan}, {2, {300, 100}, {0, 0}, App::kTouchBegan}});
    // The fingers close by 20 px each. The first pinch step takes its span (160) as the start.
    frame({{1, {120, 100}, {20, 0}, App::kTouchMoved}, {2, {280, 100}, {-20, 0}, App::kTouchMoved}});
    EXPECT_FLOAT_EQ(1.0f, orbit.Distance);
    frame({{1, {140, 100}, {20, 0}, App::kTouchMoved}, {2, {260, 100}, {-20, 0}, App::kTouchMoved}});
    // 1/55 of the range would give 0.018; the floor keeps a quarter: 1 + 0.25 x (160 - 120) x 0.125.
    EXPECT_FLOAT_EQ(0.25f, input.zoomFactor);
    EXPECT_FLOAT_EQ(2.25f, orbit.Distance);
    // The finger count of the gesture is remembered while the fingers are down; the two-finger tap
    // test shows it back at 0 after the lift.
    EXPECT_EQ(2, input.maxTouches);
}

TEST_F(AppCamera, GetBoundsAveragesTheChildrensCentresAndLiftsThem)
{
    GameObject* node = CreateGameObject("Node", "Transform", nullptr);
    m_Created.push_back(node);
    Transform& top = *node->QueryComponent<Transform>();
    const float xs[] = {0, 2};
    for (float x : xs)
    {
        // Left out of m_Created on purpose: destroying the parent takes its children along, and
        // listing them too would destroy them a second time.
        Transform& child = *CreateGameObject("Child", "Transform", nullptr)->QueryComponent<Transform>();
        // False keeps the child's local pose and not its world pose when it is attached.
        child.SetParent(&top, false);
        child.SetLocalPosition(Vector3f(x, 0, 0));
    }
    auto* script = reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&top));
    const ZolvaEngine::Bounds b = App::CameraController_GetBounds(&controller, script, 1.5f);
    // The mean of the centres, not the union: (1, 0.2 x 1.5, 0); childless leaves frame as points.
    EXPECT_FLOAT_EQ(1.0f, b.m_Center.x);
    EXPECT_FLOAT_EQ(0.3f, b.m_Center.y);
    EXPECT_FLOAT_EQ(0.0f, b.m_Center.z);
    EXPECT_FLOAT_EQ(0.0f, b.m_Extents.x);
    // A null transform is accepted and gives bounds at the origin, so a caller without a part gets
    // a value and no exception.
    const ZolvaEngine::Bounds none = App::CameraController_GetBounds(&controller, nullptr, 1.5f);
    EXPECT_FLOAT_EQ(0.0f, none.m_Center.x);
}

TEST_F(AppCamera, TheViewSideFollowsTheFrameTheNameAndThePartsPlace)
{
    struct Case
    {
        const char* what;
        ZolvaEngine::Bounds target, frame;
        const char* name;
        float want;
    };
    // The second vector holds half sizes, so {1, 1, 2} is 2 wide and 4 deep. A deep frame is
    // viewed from one of its sides, 90 or -90; the wide one below, 4 wide and 2 deep, is viewed
    // from the front or the back.
    const ZolvaEngine::Bounds deep{{0, 0, 0}, {1, 1, 2}};   // depth 4 > width 2 x 1.375
    const ZolvaEngine::Bounds wide{{0, 0, 0}, {2, 1, 1}};
    // The first two rows set the name against the place: x = 5 alone would give -90, yet "left"
    // yields 90, and the reverse holds for "right". The place decides only when the name holds no
    // such word; a null name is allowed.
    const Case cases[] = {
        {"deep, left word", {{5, 0, 0}, {1, 1, 1}}, deep, "lung_left", 90},
        {"deep, right word", {{-5, 0, 0}, {1, 1, 1}}, deep, "lung_right", -90},
        {"deep, at the rig's x", {{0, 0, 0}, {1, 1, 1}}, deep, "heart", 90},
        {"deep, right of the rig", {{0.5f, 0, 0}, {1, 1, 1}}, deep, nullptr, -90},
        {"back word", {{0, 0, 0}, {1, 1, 1}}, wide, "back_muscle", 180},
        {"front word", {{0, 0, 0}, {1, 1, 1}}, wide, "front_rib", 30},
        {"low and behind", {{0, 0, 1}, {1, 1, 1}}, wide, "spine", 180},      // h 0: limit 4/17
        {"low and in front", {{0, 0, 0.2f}, {1, 1, 1}}, wide, "spine", 30},
        {"high and behind", {{0, 4, 0}, {1, 1, 1}}, wide, "skull", 180},     // h 4: limit -0.33
    };
    // The 30 passed in is the yaw that comes back for the front, so the front rows expect 30 and
    // not 0. For the low parts the z limit is 4 / 17, about 0.235: z = 0.2 stays in front and z =
    // 1 is behind.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.want, App::CameraController_ChooseViewYaw(c.target, c.frame, c.name, {0, 0, 0}, 30, 0)) << c.what;
}

// Static because the hook lambdas capture nothing. The test sets both pointers back to null at its
// end, since the part and the controller do not outlive it.
ZolvaEngine::GameObject* s_PickedPart = nullptr;
App::CameraController* s_PickingController = nullptr;
int s_Picks = 0, s_Applied = 0;

TEST_F(AppCamera, ADoubleTapOnAPartFliesToItAndATapOnAnotherOnlyAppliesThePick)
{
    GameObject* part = CreateGameObject("PT_Heart", "Transform", "MeshRenderer", nullptr);
    m_Created.push_back(part);
    s_PickedPart = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(part));
    s_PickingController = &controller;
    s_Picks = s_Applied = 0;
    App::CameraPickHooks hooks;
    // Acts as the real pick would: it counts the call and writes the result into the controller's
    // hit field, which the controller reads afterwards.
    hooks.pick = [] {
        ++s_Picks;
        s_PickingController->hit = s_PickedPart != nullptr;
    };
    hooks.pickedObject = [] { return s_PickedPart; };
    hooks.applyPick = [] { ++s_Applied; };
    // The part is reported as selected from the start. That is why the second tap on it does not
    // apply the pick again and s_Applied stays at 1.
    hooks.isSelected = [](ZolvaEngine::GameObject*) { return true; };
    App::CameraController_SetPickHooks(hooks);
    controller.gesturesEnabled = controller.interactionEnabled = true;
    controller.doubleTapWindow = 0.7f;
    // One frame of a single finger, with Update before LateUpdate as the engine calls them. Began
    // and Ended take a step each, so two taps in a row are released 0.1 s apart, well within the
    // window of 0.7 s.
    auto step = [&](int32_t phase) {
        ++device.frame;
        device.now += 0.05f;
        device.touches = {{1, {200, 150}, {0, 0}, phase}};
        App::CameraController_Update(&controller);
        App::CameraController_LateUpdate(&controller);
    };
    step(App::kTouchBegan);
    step(App::kTouchEnded);
    EXPECT_EQ(1, s_Applied) << "a still single tap applies the pick";
    EXPECT_FALSE(rig.isFlying);
    LogCapture log;
    step(App::kTouchBegan);
    step(App::kTouchEnded);
    EXPECT_EQ(2, s_Picks);
    EXPECT_EQ(1, s_Applied) << "the part is selected already";
    EXPECT_TRUE(rig.isFlying) << "the double tap flies";
    EXPECT_FALSE(rig.isHomeFlight);
    log.Expect(kLogTypeLog, "CameraController: flight to \"PT_Heart\" at (0.00, 0.00, 0.00)");
    EXPECT_FALSE(controller.doubleTap) << "cleared at the end of the release";

    // A double tap whose second tap hits another part applies the pick to it and does not fly.
    rig.isFlying = false;
    // Two seconds is more than the window, so the next release counts as a new first tap and not
    // as the partner of the last one.
    device.now += 2.0f;
    step(App::kTouchBegan);
    step(App::kTouchEnded);
    GameObject* other = CreateGameObject("PT_Lung", "Transform", "MeshRenderer", nullptr);
    m_Created.push_back(other);
    s_PickedPart = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(other));
    // Read after the first tap, which has itself applied the pick to PT_Heart. isSelected still
    // answers true here, so the one further call comes from the second tap having hit a different
    // object.
    const int applied = s_Applied;
    step(App::kTouchBegan);
    step(App::kTouchEnded);
    EXPECT_EQ(applied + 1, s_Applied);
    EXPECT_FALSE(rig.isFlying);
    s_PickedPart = nullptr;
    s_PickingController = nullptr;
}

TEST_F(AppCamera, UpdateOrbitSetsTheCamerasNearClipOnEveryPathAndTwoFingersOnlyReplace)
{
    GameObject* holder = CreateGameObject("OrbitCamera", "Transform", "Camera", nullptr);
    m_Created.push_back(holder);
    auto* camera = reinterpret_cast<ZolvaEngine::Camera*>(
        ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(holder)), ZolvaEngine_Camera));
    ASSERT_NE(nullptr, camera);
    controller.camera = camera;
    controller.interactionEnabled = true;
    controller.dragRotationEnabled = true;
    struct Case
    {
        float distance;
        int fingers;
        float nearClip;
    };
    const Case cases[] = {{30, 0, 1}, {30.5f, 1, 2}, {2.0f, 2, 0.01f}, {2.01f, 0, 0.04f}};
    for (const Case& c : cases)
    {
        orbit.Distance = c.distance;
        // Set again for each row, because the one-finger row is a drag and may have turned the
        // orbit.
        orbit.Yaw = 10;
        ++device.frame;
        device.touches.clear();
        for (int i = 0; i < c.fingers; ++i)
            device.touches.push_back({i + 1, {100.0f + 50 * i, 100}, {40, 0}, App::kTouchBegan});
        App::CameraOrbit_UpdateOrbit(&orbit);
        EXPECT_FLOAT_EQ(c.nearClip, ZolvaEngine::Camera_get_nearClipPlane(camera)) << c.distance;
        // Two fingers only place the camera: the finger's movement turns nothing.
        if (c.fingers == 2)
        {
            EXPECT_FLOAT_EQ(10.0f, orbit.Yaw);
        }
        // SafeDistance has a floor of 2.5: the rows at 2.0 and 2.01 give 2.5 and the others their
        // own distance. The near clip does not use it and follows the true distance, 0.01 at 2.0.
        EXPECT_FLOAT_EQ(std::max(c.distance, 2.5f), orbit.SafeDistance);
    }
}

namespace
{
// Values the side-area functions return. They are static because those functions capture nothing;
// the table loop sets them before each call.
float s_FitSide = 0, s_FitMenu = 0;
bool s_FitSideOpen = false;
ZolvaEngine::GameObject* s_FitAskedFor = nullptr;
}

TEST_F(AppCamera, FitViewportKeepsTheViewBesideTheOpenSidePanelAndTheMenuAndRefusesToLeaveNone)
{
    // Three functions: the side panel's width, whether it is open, and the menu's width for a
    // given camera object. The last one also notes which object it was asked about.
    App::CameraRig_SetSideAreas({[] { return s_FitSide; }, [] { return s_FitSideOpen; }, [](ZolvaEngine::GameObject* asked) {
                                     s_FitAskedFor = asked;
                                     return s_FitMenu;
                                 }});
    GameObject* canvas = CreateGameObject("FitCanvas", "RectTransform", nullptr);
    m_Created.push_back(canvas);
    canvas->QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(1000, 700));
    App::ScreenScale_set_CanvasRect(reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(canvas->QueryComponent<::UI::RectTransform>())));
    GameObject* holder = CreateGameObject("FitCamera", "Transform", "Camera", nullptr);
    m_Created.push_back(holder);
    // The fixture's rig is a plain record without a game object. FitViewport works on the camera
    // beside the rig, so this test needs a rig that is a real component on the camera's object.
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(App_CameraRig);
    holder->AddComponentInternal(behaviour);
    auto* fitter = reinterpret_cast<App::CameraRig*>(ScriptingWrapperFor(behaviour));
    ::Camera& camera = *holder->QueryComponent<::Camera>();
    struct Case
    {
        float side, menu;
        bool open, ignoreSide;
        float x, width;   // 0, 0: refused, the viewport kept
    };
    // With a canvas 1000 wide, the first row starts the view at 300 / 1000 = 0.3 and leaves (1000
    // - 300 - 200) / 1000 = 0.5. The view has to stay wider than zero: 600 + 399 leaves one unit
    // and is accepted, 600 + 400 is refused.
    const Case cases[] = {
        {300, 200, true, false, 0.3f, 0.5f},
        {300, 200, true, true, 0, 0.8f},     // the side panel left out
        {300, 200, false, false, 0, 0.8f},   // counted only while open
        {300, 0, true, false, 0.3f, 0.7f},
        {600, 399, true, false, 0.6f, 0.001f},   // one unit of view left
        {600, 400, true, false, 0, 0},           // none left: refused
        {600, 400, true, true, 0, 0.6f},
    };
    for (const Case& c : cases)
    {
        s_FitSide = c.side;
        s_FitMenu = c.menu;
        s_FitSideOpen = c.open;
        s_FitAskedFor = nullptr;
        // A start no row expects, so a refusal can be told from a fit, and a change to y or height
        // would show.
        camera.SetNormalizedViewportRect(Rectf(0.05f, 0.1f, 0.9f, 0.8f));
        LogCapture log;
        // As the side menu reaches it: the script method by name.
        void* args[] = {const_cast<bool*>(&c.ignoreSide)};
        // A value argument is passed by its address, so args holds a pointer to the bool and not
        // the bool itself.
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(App_CameraRig, "FitViewport", 1), fitter, args, nullptr);
        const Rectf rect = camera.GetNormalizedViewportRect();
        const bool refused = c.width == 0;
        EXPECT_NEAR(refused ? 0.05f : c.x, rect.x, 1e-6) << c.side << " " << c.menu << " " << c.open << c.ignoreSide;
        EXPECT_NEAR(refused ? 0.9f : c.width, rect.width, 1e-6);
        EXPECT_FLOAT_EQ(0.1f, rect.y) << "y and height kept";
        EXPECT_FLOAT_EQ(0.8f, rect.height);
        EXPECT_EQ(static_cast<void*>(ScriptingWrapperFor(holder)), static_cast<void*>(s_FitAskedFor)) << "the menu beside the rig's own camera";
        if (refused)
            log.Expect(kLogTypeWarning, "CameraRig: side areas of 600.000000 and 400.000000 leave no view on a canvas 1000.000000 wide; the viewport is kept.");
    }
    // Without a main canvas there is nothing to measure against: logged, kept.
    App::ScreenScale_set_CanvasRect(nullptr);
    // The last row fitted the viewport, so a known rectangle is put back before checking that it
    // is kept.
    camera.SetNormalizedViewportRect(Rectf(0.05f, 0.1f, 0.9f, 0.8f));
    {
        LogCapture log;
        App::CameraRig_FitViewport(fitter, false);
        log.Expect(kLogTypeWarning, "CameraRig: no main canvas to fit the viewport to; the viewport is kept.");
    }
    EXPECT_FLOAT_EQ(0.05f, camera.GetNormalizedViewportRect().x);
    // Reset() covers neither the side areas nor the screen scale, so this test clears both itself.
    App::CameraRig_SetSideAreas({});
    App::ScreenScale_ResetForTests();
}

// A screen for the camera's conversions.
class CameraTestScreen : public ScreenManager
{
public:
    // A screen of 320 x 240 puts the middle at (160, 120), the point the pan test uses to check
    // the conversion.
    int GetWidth() override { return 320; }
    int GetHeight() override { return 240; }
};

TEST_F(AppCamera, APanStepFollowsThePointerButAThreeFingerJumpOrRestMovesNothing)
{
    CameraTestScreen screen;
    ScreenManager* savedScreen = GetScreenManagerPtr();
    SetScreenManager(&screen);
    GameObject* holder = CreateGameObject("PanCamera", "Transform", "Camera", nullptr);
    m_Created.push_back(holder);
    auto* camera = reinterpret_cast<ZolvaEngine::Camera*>(
        ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(holder)), ZolvaEngine_Camera));
    controller.camera = camera;
    device.mouse = {100, 80, 0};
    const float nearClip = ZolvaEngine::Camera_get_nearClipPlane(camera);
    ASSERT_GT(nearClip, 0.0f);
    // The pointer's place on the near plane in world space. Each row puts the last point a known
    // offset away from it, so the expected step is known exactly.
    const Vector3 p = App::CameraScreenToWorld(camera, {100, 80, nearClip});
    struct Case
    {
        const char* what;
        float offset;       // of the last world point from p, along x
        int fingers;
        float fingerDelta;
        bool moves;
    };
    // 10% of the near distance is the jump limit with three fingers.
    const Case cases[] = {
        {"mouse", 0.01f, 0, 0, true},
        {"mouse, a large jump", 0.5f * nearClip, 0, 0, true},
        {"three moving fingers", 0.05f * nearClip, 3, 2, true},
        {"three fingers, a jump just under 10%", 0.09f * nearClip, 3, 2, true},
        {"three fingers, a jump of 10%", 0.1f * nearClip, 3, 2, false},
        {"three resting fingers", 0.01f, 3, 0, false},
        {"no change", 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        orbit.Target = {0, 0, 5};
        controller.lastWorldPoint = {p.x - c.offset, p.y, p.z};
        ++device.frame;
        device.touches.clear();
        for (int i = 0; i < c.fingers; ++i)
            device.touches.push_back({i + 1, {10.0f * static_cast<float>(i + 1), 10}, {c.fingerDelta, 0}, App::kTouchMoved});
        // Copied before the call, because PanStep overwrites lastWorldPoint and the expected value
        // is worked out from the old one.
        const Vector3 last = controller.lastWorldPoint;
        App::CameraOrbit_PanStep(&orbit, &controller);
        const Vector3 d{p.x - last.x, p.y - last.y, p.z - last.z};
        const float dx = d.x - last.x, dy = d.y - last.y, dz = d.z - last.z;
        // The length taken is that of d - last, not of d, divided by the near distance. With the
        // camera at the origin and a small step this is roughly |last| / nearClip, a little over 1
        // away from the screen's middle. The target then moves against the pointer, hence the
        // minus sign below.
        const float scale = std::sqrt(dx * dx + dy * dy + dz * dz) / nearClip;
        const float wantX = c.moves ? -d.x * scale : 0.0f;
        EXPECT_NEAR(wantX, orbit.Target.x, 1e-4f) << c.what;
        // Renewed even when nothing moved. If a refused jump left the old point in place, the same
        // jump would be measured again in the next frame.
        EXPECT_NEAR(p.x, controller.lastWorldPoint.x, 1e-5f) << c.what << ": the last point is renewed";
    }
    // The pointer at the screen's centre lies on the camera's axis.
    const Vector3 centre = App::CameraScreenToWorld(camera, {160, 120, nearClip});
    EXPECT_NEAR(0.0f, centre.x, 1e-5f);
    EXPECT_NEAR(nearClip, centre.z, 1e-5f);
    // The screen object is local to this test, so the manager saved at the start goes back before
    // it ends.
    SetScreenManager(savedScreen);
}

// Counted by the solid hook of the two-finger tap test further down, which zeroes it for each row.
int s_SolidCalls = 0;

// Each pinch step zooms by the change of the finger span since the step before, not since the
// pinch began; a step whose fingers move 2 units or less changes nothing and keeps the span it
// compares with.
TEST_F(AppCamera, EachPinchStepZoomsByItsOwnSpanChange)
{
    App::TouchCameraInput input{};
    App::TouchCameraInput_ctor(&input);
    input.visibilityStateChanged = nullptr;   // a plain record: its event would not be kept alive
    controller.interactionEnabled = true;
    orbit.MaxDistance = 40;
    orbit.MinDistance = 1;
    orbit.Distance = 20;
    orbit.Target = {0, 0, 0};
    auto frame = [&](std::vector<App::GestureTouch> touches) {
        ++device.frame;
        device.touches = std::move(touches);
        App::TouchCameraInput_Update(&input);
    };
    // Each row: how far each finger moves towards the other (negative: apart) in this step.
    const float moves[] = {20, 20, 20, 2, 2.5f, -30, 0.5f};
    float left = 100, right = 300;
    frame({{1, {left, 100}, {0, 0}, App::kTouchBegan}, {2, {right, 100}, {0, 0}, App::kTouchBegan}});
    // A previous span of -1 means that none has been taken yet, so the first moving step stores
    // its span of 160 without zooming.
    float expected = orbit.Distance, previous = -1;
    // What a pinch measuring from its first span would give: the table must tell the two apart.
    float sinceStart = orbit.Distance, first = -1;
    for (size_t i = 0; i < sizeof moves / sizeof moves[0]; ++i)
    {
        const float move = moves[i];
        left += move;
        right -= move;
        frame({{1, {left, 100}, {move, 0}, App::kTouchMoved}, {2, {right, 100}, {-move, 0}, App::kTouchMoved}});
        const float span = right - left;
        if (std::fabs(move) > 2)
        {
            // The first moving step only takes its span.
            if (previous >= 0)
            {
                // The factor follows the distance before the step, so it grows as the view moves
                // out: 20 / 40 = 0.5 gives 20 + 0.5 x 40 x 0.125 = 22.5, and the next step uses
                // 22.5 / 40 = 0.5625 to reach 25.3125.
                const float factor = std::max(expected / orbit.MaxDistance, 0.25f);
                expected = std::clamp(expected + factor * (previous - span) * 0.125f, orbit.MinDistance, orbit.MaxDistance);
                const float other = std::max(sinceStart / orbit.MaxDistance, 0.25f);
                sinceStart = std::clamp(sinceStart + other * (first - span) * 0.125f, orbit.MinDistance, orbit.MaxDistance);
            }
            else
                first = span;
            // Updated in moving steps only. The step of 2 brings the span from 80 to 76 and is
            // skipped, so the step of 2.5 that ends at 71 compares with 80 and zooms by 9: slow
            // movement is deferred, not lost.
            previous = span;
        }
        EXPECT_NEAR(expected, orbit.Distance, 1e-4f) << "step " << i << " (move " << move << ")";
    }
    EXPECT_GT(std::fabs(expected - sinceStart), 1.0f) << "the steps tell the two measures apart";
}

// A pinch about a point off the screen's middle moves the target sideways towards that point by
// the share the distance shrank (so the point stays under the fingers once the camera is placed
// at the new distance), and not along the view: the distance alone brings the camera closer.
TEST_F(AppCamera, APinchMovesTheTargetSidewaysTowardsThePointUnderTheFingersOnly)
{
    CameraTestScreen screen;
    ScreenManager* savedScreen = GetScreenManagerPtr();
    SetScreenManager(&screen);
    GameObject* holder = CreateGameObject("PinchCamera", "Transform", "Camera", nullptr);
    m_Created.push_back(holder);
    auto* camera = reinterpret_cast<ZolvaEngine::Camera*>(
        ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(holder)), ZolvaEngine_Camera));
    controller.camera = camera;
    controller.interactionEnabled = true;
    App::TouchCameraInput input{};
    App::TouchCameraInput_ctor(&input);
    input.visibilityStateChanged = nullptr;
    orbit.MaxDistance = 40;
    orbit.MinDistance = 1;
    orbit.Distance = 20;
    // Agrees with the distance of 20 and a camera at the origin; the expected sideways shift holds
    // only while the camera, target and distance fit together like this.
    orbit.Target = {0, 0, 20};    // the camera at the origin looks along +z at it
    auto frame = [&](std::vector<App::GestureTouch> touches) {
        ++device.frame;
        device.touches = std::move(touches);
        App::TouchCameraInput_Update(&input);
    };
    // The fingers about (100, 60), left of and below the middle of the 320 x 240 screen; two
    // steps of 20 each towards each other (the first only takes its span).
    const Vector3 point = App::CameraScreenToWorld(camera, {100, 60, 20});
    // Both preconditions guard the meaning of the test: were the point on the view axis, the
    // expected shift would be almost zero and a pinch that moved nothing would pass.
    ASSERT_LT(point.x, -1.0f);
    ASSERT_LT(point.y, -1.0f);
    frame({{1, {60, 60}, {0, 0}, App::kTouchBegan}, {2, {140, 60}, {0, 0}, App::kTouchBegan}});
    frame({{1, {70, 60}, {10, 0}, App::kTouchMoved}, {2, {130, 60}, {-10, 0}, App::kTouchMoved}});
    frame({{1, {80, 60}, {10, 0}, App::kTouchMoved}, {2, {120, 60}, {-10, 0}, App::kTouchMoved}});
    const float expected = 20 + 0.5f * (60 - 40) * 0.125f;    // zoomed out: the fingers closed by 20
    ASSERT_NEAR(expected, orbit.Distance, 1e-4f);
    // The spans of the two moving steps are 60 and 40, so the distance becomes 20 + 0.5 x 20 x
    // 0.125 = 21.25 and the share 1 - 1.0625 = -0.0625. The target shifts by that part of the
    // point's x and y.
    const float share = 1 - expected / 20;    // negative: out, so the target moves away from the point
    EXPECT_NEAR(point.x * share, orbit.Target.x, 1e-3f);
    EXPECT_NEAR(point.y * share, orbit.Target.y, 1e-3f);
    EXPECT_NEAR(20.0f, orbit.Target.z, 1e-4f) << "the target stays at its depth";
    SetScreenManager(savedScreen);
}

TEST_F(AppCamera, ATwoFingerTapCyclesVisibilityUnlessThePinchMovedTheOrbit)
{
    App::TouchCameraHooks hooks;
    hooks.ShowSelectedAsSolid = [] { ++s_SolidCalls; };
    App::TouchCameraInput_SetHooks(hooks);
    controller.interactionEnabled = true;
    orbit.Distance = 20;
    struct Case
    {
        const char* what;
        float move;
        int wantCalls;
    };
    const Case cases[] = {{"still fingers", 0, 1}, {"a pinch", 20, 0}};
    for (const Case& c : cases)
    {
        // Zeroed for each row; the pinch row expects no call at all and would otherwise see the
        // tap of the row before.
        s_SolidCalls = 0;
        LogCapture log;
        App::TouchCameraInput input{};
        App::TouchCameraInput_ctor(&input);
        input.visibilityStateChanged = nullptr;   // a plain record: its event would not be kept alive
        auto frame = [&](std::vector<App::GestureTouch> touches) {
            ++device.frame;
            device.touches = std::move(touches);
            App::TouchCameraInput_Update(&input);
        };
        frame({{1, {100, 100}, {0, 0}, App::kTouchBegan}, {2, {300, 100}, {0, 0}, App::kTouchBegan}});
        const App::GestureTouchPhase phase = c.move != 0 ? App::kTouchMoved : App::kTouchStationary;
        frame({{1, {100 + c.move, 100}, {c.move, 0}, phase}, {2, {300 - c.move, 100}, {-c.move, 0}, phase}});
        frame({{1, {100 + 2 * c.move, 100}, {c.move, 0}, phase}, {2, {300 - 2 * c.move, 100}, {-c.move, 0}, phase}});
        frame({{1, {100 + 2 * c.move, 100}, {0, 0}, App::kTouchStationary}, {2, {300 - 2 * c.move, 100}, {0, 0}, App::kTouchStationary}});
        // Lifting both fingers is what ends the gesture, so the tap is judged here. The still
        // frame before it makes sure that a pinch is remembered even when the fingers rest before
        // they leave.
        frame({});
        EXPECT_EQ(c.wantCalls, s_SolidCalls) << c.what;
        // The state the tap leaves is logged once (the run's log shows each step of the cycle).
        EXPECT_EQ(size_t(c.wantCalls), log.Count(LogExpectation().Type(kLogTypeLog).Message("TouchCameraInput: two-finger tap, selection solid"))) << c.what;
        // Counts every captured line, so the tap may log its one state line and nothing else, and
        // the pinch must be silent.
        EXPECT_EQ(size_t(c.wantCalls), log.Count()) << c.what;
        EXPECT_EQ(0, input.maxTouches) << c.what;
        // The tap that calls the solid hook leaves kVisibilityHiddenState behind, not the state it
        // has just shown; after a pinch the text is still unset or empty.
        EXPECT_EQ(c.wantCalls == 1 ? std::string(App::kVisibilityHiddenState) : std::string(),
                  input.visibilityState ? ZolvaEngine::ScriptText(input.visibilityState) : std::string())
            << c.what;
    }
}

// ---- model scripts ----

class AppSequence : public AppCamera
{
protected:
    void SetUp() override
    {
        // The base goes first: its Reset also calls SequencePlayer_ResetForTests, which would
        // throw away hooks installed before it.
        AppCamera::SetUp();
        App::SequencePlayer_ctor(&player);
        App::SingletonBehaviour_set_Instance(&player);
        Make("Heart");
        Make("Lung");
        Make("PT_Rib.Left");
        App::SequenceHooks hooks;
        hooks.partByKey = [](const std::string& key) -> ZolvaEngine::GameObject* {
            // The registry of this test holds one key.
            if (key != "PT_Left")
                return nullptr;
            // The key and the object's name differ: the player turns "PT_Rib.Left" into "PT_Left",
            // keeping the prefix and the text after the dot, and the registry hands back the
            // object by that short key.
            return reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::GameObject_Find(kavrin_string_new("PT_Rib.Left")));
        };
        App::SequencePlayer_SetHooks(hooks);
    }

    // The player record has no field for its steps; they are kept apart and looked up by the
    // player's address. A reference comes back, so tests can also edit or clear the data through
    // it.
    App::SequencePlayerData& Data() { return App::SequencePlayer_Data(&player); }
    // The hidden set is a std::map, so the names come out in alphabetical order and not in the
    // order of the records.
    std::vector<std::string> Hidden(size_t step)
    {
        std::vector<std::string> names;
        for (const auto& entry : Data().hiddenSets[step])
            names.push_back(entry.first);
        return names;
    }
    // Stores, clears and parses without playing anything, so the tests can look at the steps
    // first. A null script is passed through as null to stand for a player without one.
    bool Begin(const char* script) { return App::SequencePlayer_BeginRun(&player, script ? kavrin_string_new(script) : nullptr, true); }

    App::SequencePlayer player{};
};

TEST_F(AppSequence, RecordsWithOneTimeShareAStepAndPlayInRecordOrder)
{
    struct Case
    {
        const char* script;
        size_t steps;
        std::vector<int32_t> kindsOfFirst;
        bool plays;
    };
    // The rows show the action kinds: hide is 3, fade 1, select -1 and unhide 4. A script whose
    // first step lies at 2.5 s is parsed in full, but BeginRun answers false, since there is
    // nothing to show at the start. A record with just a time makes an empty step.
    const Case cases[] = {
        {"{0|0|hide|Heart}{0|0|fade|Lung}{0|0|select|Lung}", 1, {3, 1, -1}, true},
        {"{0|0|hide|Heart}\n{1|0|show|Heart}\n", 2, {3}, true},
        {"{2.5|0|hide|Heart}", 1, {3}, false},
        {"{0|0|hide|Nowhere}{0|0|unhide|Heart}", 1, {4}, true},   // a name without an object is skipped
        {"{0|0|hide|PT_Rib.Left}", 1, {3}, true},                 // a part key through the registry
        {"{0}", 1, {}, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.plays, Begin(c.script)) << c.script;
        ASSERT_EQ(c.steps, Data().steps.size()) << c.script;
        std::vector<int32_t> kinds;
        for (const App::StepAction& action : Data().steps[0].actions)
            kinds.push_back(action.kind);
        EXPECT_EQ(c.kindsOfFirst, kinds) << c.script;
        // Steps and hidden sets are parallel lists under one index, so adding to one without the
        // other would pair a step with the wrong set.
        EXPECT_EQ(Data().steps.size(), Data().hiddenSets.size());
    }
    Begin("{0|0|fade|Lung}{0|0|select|Lung}");
    EXPECT_EQ(0, Data().steps[0].actions[0].selection);
    EXPECT_EQ(1, Data().steps[0].actions[1].selection);
}

TEST_F(AppSequence, HiddenMapsFollowTheirStepAndCopyTheStepBefore)
{
    // Hide and show in one step: the map ends without the part, both actions stay.
    Begin("{0|0|hide|Heart}{0|0|show|Heart}");
    // The map holds the outcome of the step's records, so the show removes what the hide put in,
    // while the action list keeps both for playing in order.
    EXPECT_TRUE(Hidden(0).empty());
    EXPECT_EQ(2u, Data().steps[0].actions.size());

    // A later step starts with what the earlier one hid; a hide added to the earlier step after
    // the later exists stays in the earlier map.
    Begin("{0|0|hide|Heart}{1|0|fade|Lung}{0|0|hide|Lung}");
    EXPECT_EQ((std::vector<std::string>{"Heart", "Lung"}), Hidden(0));
    EXPECT_EQ((std::vector<std::string>{"Heart"}), Hidden(1));
}

TEST_F(AppSequence, CameraRecordsChainTheirKeysAndInheritInput)
{
    // Set before Begin, because the first step copies the orbit's present pose into its key at
    // parse time.
    orbit.Yaw = 15;
    orbit.Pitch = 5;
    orbit.Distance = 40;
    orbit.Target = {1, 2, 3};
    Begin("{0|0|camera-input}{1|2|camera|1|2|3|30|10|20}{3|1|camera|4|5|6|60|20|10}{4|0|hide|Heart}");
    ASSERT_EQ(4u, Data().steps.size());
    const App::CameraKey& initial = *Data().steps[0].cameraKey;
    EXPECT_EQ(App::kSequenceKindInitial, initial.kind);
    EXPECT_FLOAT_EQ(15.0f, initial.toYaw);
    EXPECT_FLOAT_EQ(40.0f, initial.fromDistance);
    EXPECT_FLOAT_EQ(2.0f, initial.toTarget.y);   // the orbit's own target
    const App::CameraKey& first = *Data().steps[1].cameraKey;
    EXPECT_EQ(App::kSequenceKindCamera, first.kind);
    // A camera record starts where the key before it ended. This one comes from the initial key's
    // 15, and the next one from this one's 30, 10 and 20.
    EXPECT_FLOAT_EQ(15.0f, first.fromYaw);
    EXPECT_FLOAT_EQ(30.0f, first.toYaw);
    EXPECT_FLOAT_EQ(2.0f, first.duration);
    EXPECT_FLOAT_EQ(1.0f, first.time);
    const App::CameraKey& second = *Data().steps[2].cameraKey;
    EXPECT_FLOAT_EQ(30.0f, second.fromYaw);
    EXPECT_FLOAT_EQ(10.0f, second.fromPitch);
    EXPECT_FLOAT_EQ(20.0f, second.fromDistance);
    EXPECT_FLOAT_EQ(3.0f, second.fromTarget.z);
    // The hide step has no camera record, so it shares the previous step's key: the same object,
    // not an equal copy.
    EXPECT_EQ(Data().steps[2].cameraKey, Data().steps[3].inheritedKey);
    EXPECT_EQ(1, Data().steps[3].cameraInput);
    // The rig texts of a key.
    EXPECT_EQ("4,3.5,6,60,20,10,4", App::SequencePlayer_TargetText(second, second.time + second.duration));
    // Yaw and pitch are written as differences, 60 - 45 and 20 - 15, but the distance as a ratio,
    // 10 / 20 = 0.5, which is how the rig reads a four-field flight. The absolute text above has y
    // lowered from 5 to 3.5 and ends with the flight value passed in, 3 + 1 = 4.
    EXPECT_EQ("15,5,0.5,0", App::SequencePlayer_RelativeText(second, 45, 15, 20, App::kSequenceTerminator));
}

TEST_F(AppSequence, TheFirstStepKeepsThePresentViewOfAPlacedCamera)
{
    // The main scene's set-up: the camera at its orbit place, away from the origin.
    GameObject* holder = CreateGameObject("ViewCamera", "Transform", "Camera", nullptr);
    m_Created.push_back(holder);
    holder->QueryComponent<Transform>()->SetPosition(Vector3f(0, 1, -3));
    controller.camera = reinterpret_cast<ZolvaEngine::Camera*>(
        ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(holder)), ZolvaEngine_Camera));
    orbit.Yaw = 0;
    orbit.Pitch = 0;
    orbit.Distance = 3;
    orbit.Target = {0, 1, 0};
    ASSERT_TRUE(Begin("{0|0|camera-input}"));
    const App::CameraKey& initial = *Data().steps[0].cameraKey;
    EXPECT_FLOAT_EQ(0.0f, initial.toTarget.x);
    EXPECT_FLOAT_EQ(1.0f, initial.toTarget.y);
    EXPECT_FLOAT_EQ(0.0f, initial.toTarget.z);
    // The initial key goes to the rig as relative text, which leaves the pivot alone. Sent as
    // absolute text, the target would be lowered by 1.5 and the view would sink from y = 1 to
    // -0.5.
    App::SequencePlayer_ApplyCamera(&player, 0);
    EXPECT_FLOAT_EQ(1.0f, orbit.Target.y) << "the view looks where it did";
    EXPECT_FLOAT_EQ(0.0f, orbit.Target.z);
    EXPECT_NEAR(3.0f, orbit.Distance, 1e-5f);
    controller.camera = nullptr;
}

// The parser's own steps: AddStep makes each step (the first with the present view, a later one
// inheriting), AddAction appends to an existing step only.
TEST_F(AppSequence, AddStepAndAddActionBuildTheStepsTheParserReads)
{
    for (const char* name : {"AddStep", "AddAction", "ParseRecord", "ParseAction"})
    {
        kavrin::Class* type = App_SequencePlayer;
        bool found = false;
        // The lookup needs an exact argument count, so each count from 0 to 4 is tried until one
        // matches; the test cares about the name alone.
        for (int args = 0; args <= 4 && !found; ++args)
            found = kavrin_class_get_method_from_name(type, name, args) != nullptr;
        EXPECT_TRUE(found) << name << " is a member of the script class";
    }
    // AddStep appends to what is there, and without BeginRun nothing has cleared it.
    Data() = {};
    orbit.Yaw = 25;
    EXPECT_EQ(0, App::SequencePlayer_AddStep(&player, 1.5f));
    EXPECT_EQ(1, App::SequencePlayer_AddStep(&player, 3.0f));
    ASSERT_EQ(2u, Data().steps.size());
    EXPECT_EQ(App::kSequenceKindInitial, Data().steps[0].cameraKey->kind);
    EXPECT_FLOAT_EQ(25.0f, Data().steps[0].cameraKey->toYaw);
    // No camera-input record was read here, so the first step itself starts with input on and the
    // second takes it over.
    EXPECT_EQ(1, Data().steps[1].cameraInput);
    EXPECT_EQ(Data().steps[0].cameraKey, Data().steps[1].inheritedKey);
    // The index from time to step is how a later record with the same time finds its step instead
    // of adding one.
    EXPECT_EQ(1, Data().stepByTime.at(3.0f));
    // A record of a known time joins its step.
    ASSERT_TRUE(App::SequencePlayer_ParseRecord(&player, "3|0|hide|Heart"));
    EXPECT_EQ(2u, Data().steps.size());
    ASSERT_EQ(1u, Data().steps[1].actions.size());
    EXPECT_FLOAT_EQ(3.0f, Data().steps[1].actions[0].time) << "an action takes its step's time";

    auto* heart = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::GameObject_Find(kavrin_string_new("Heart")));
    struct Case
    {
        int32_t step;
        bool added;
    };
    // With two steps, 2 is one past the end and -1 lies before the start; both must be refused,
    // not used as an index.
    const Case cases[] = {{1, true}, {0, true}, {2, false}, {-1, false}};
    for (const Case& c : cases)
    {
        // Read for valid rows only, since the refused indices would reach outside the vector here.
        const size_t before = c.added ? Data().steps[size_t(c.step)].actions.size() : 0;
        LogCapture log;
        log.ForbidUnexpected();
        EXPECT_EQ(c.added, App::SequencePlayer_AddAction(&player, c.step, heart, 4, 0)) << c.step;
        EXPECT_EQ(c.added, App::SequencePlayer_ParseAction(&player, c.step, "fade", "Heart")) << c.step;
        if (c.added)
        {
            // Two more, because AddAction and ParseAction each append one. The first of them, at
            // the old end of the list, is AddAction's with the kind 4 passed in.
            EXPECT_EQ(before + 2, Data().steps[size_t(c.step)].actions.size());
            EXPECT_EQ(4, Data().steps[size_t(c.step)].actions[before].kind);
        }
        else
        {
            const std::string line = "SequencePlayer: there is no step " + std::to_string(c.step) + " to add an action to (2 steps)";
            log.Expect(kLogTypeError, line).Times(2);
        }
    }
}

TEST_F(AppSequence, ARecordThePlayerCannotReadIsLoggedAndStopsTheParse)
{
    struct Case
    {
        const char* script;
        LogType type;
        const char* line;
        bool parsed;
    };
    // Errors stop the parse: a time that is no number, too few fields (a camera needs six numbers
    // after its command, and this row has five) or a part key the registry lacks. An unknown
    // command or a missing scene object is a warning and the parse goes on.
    const Case cases[] = {
        {"{x|0|hide|Heart}", kLogTypeError, "SequencePlayer: the record \"x|0|hide|Heart\" does not start with a time", false},
        {"{0|0|hide}", kLogTypeError, "SequencePlayer: the record \"0|0|hide\" lacks fields for its command", false},
        {"{0|0|camera|1|2|3|4|5}", kLogTypeError, "SequencePlayer: the record \"0|0|camera|1|2|3|4|5\" lacks fields for its command", false},
        {"{0|0|hide|PT_Rib.Right}", kLogTypeError, "SequencePlayer: the model registry holds no part \"PT_Right\"", false},
        {"{0|0|spin|Heart}", kLogTypeWarning, "SequencePlayer: unknown command in record 0|0|spin|Heart", true},
        {"{0|0|show|Nowhere}", kLogTypeWarning, "SequencePlayer: no scene object is named \"Nowhere\"; the show action is skipped", true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.parsed, App::SequencePlayer_Parse(&player, c.script)) << c.script;
        log.Expect(c.type, c.line);
        // Parse does not clear the player's data, which is left to BeginRun, so the steps of one
        // row are removed before the next.
        Data() = {};
    }
    LogCapture log;
    // A record with nothing but a time makes step 0, which ParseAction needs before it can get as
    // far as judging the word.
    App::SequencePlayer_ParseRecord(&player, "0");
    // Still true: an unknown word is logged and skipped, and the step is left without an action.
    EXPECT_TRUE(App::SequencePlayer_ParseAction(&player, 0, "spin", "Heart"));
    log.Expect(kLogTypeError, "SequencePlayer: unknown action \"spin\"");
    EXPECT_TRUE(Data().steps[0].actions.empty());
}

TEST_F(AppSequence, ARunWaitsWhileTheModelRegistryIsStillLoading)
{
    EXPECT_FALSE(App::SequencePlayer_ModelPending()) << "no registry: nothing to wait for";
    GameObject* holder = CreateGameObject("registry", "Transform", nullptr);
    m_Created.push_back(holder);
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(App_ModelRegistry);
    {
        // Takes up whatever the registry logs while it is being added, so it does not count as
        // output of this test.
        LogCapture quiet;
        holder->AddComponentInternal(behaviour);
    }
    auto* registry = reinterpret_cast<App::ModelRegistry*>(ScriptingWrapperFor(behaviour));
    ASSERT_NE(nullptr, registry);
    App::SingletonBehaviour_set_Instance(registry);
    // Set after the component is in place, so the loading state is certain whatever its start-up
    // did.
    registry->isReady = false;
    EXPECT_TRUE(App::SequencePlayer_ModelPending()) << "the initial load is running";
    // The first run waits meanwhile and plays once the load ends.
    kavrin::Object* run = &App::SequencePlayer_PlayWhenModelReady(&player)->header;
    // Looked up on the object's runtime class, because the returned type is just the IEnumerator
    // interface. The test then steps the coroutine by hand, as the engine would once a frame.
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(kavrin_object_get_class(run), "MoveNext", 0);
    ASSERT_NE(nullptr, moveNext);
    EXPECT_TRUE(kavrin::CallVirtual<bool>(moveNext, run));
    EXPECT_TRUE(kavrin::CallVirtual<bool>(moveNext, run)) << "still waiting";
    registry->isReady = true;
    EXPECT_FALSE(App::SequencePlayer_ModelPending()) << "the model is loaded";
    EXPECT_FALSE(kavrin::CallVirtual<bool>(moveNext, run)) << "played, the wait is over";
    // Made unready again first, so the check after the destroy can be false only because the
    // registry is gone, not because it is ready.
    registry->isReady = false;
    DestroyObjectHighLevel(behaviour);
    EXPECT_FALSE(App::SequencePlayer_ModelPending()) << "a destroyed registry is not waited for";
    App::ModelRegistry_ResetForTests();
}

TEST_F(AppSequence, AMissingOrEmptyScriptIsLoggedAndTheRunStillEndsReady)
{
    // Four ways of having no records: no text, an empty one, white space alone, and "}}", which is
    // cut into nothing but empty records.
    const char* scripts[] = {nullptr, "", "  \n ", "}}"};
    for (const char* script : scripts)
    {
        player.ready = false;
        LogCapture log;
        EXPECT_FALSE(Begin(script));
        log.Expect(kLogTypeWarning, App::kSequenceNoScriptLine);
        // Called even though BeginRun answered false: the run has to end with ready set, or
        // anything that waits for the player would wait for ever.
        App::SequencePlayer_FinishRun(&player, true);
        EXPECT_TRUE(player.ready);
        EXPECT_TRUE(App::SequencePlayer_IsReady(&player));
    }
}

TEST_F(AppSequence, PlayingAStepAppliesVisibilityAndTheUsersChoicesForHiddenParts)
{
    // Static so that the hook lambdas, which capture nothing, can write to it; cleared here
    // because it outlives one run of the test.
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    App::SequenceHooks hooks;
    hooks.groupVisibility = [](ZolvaEngine::GameObject* part, int32_t state) {
        s_Calls.push_back("group " + ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&part->base)) + " " + std::to_string(state));
    };
    hooks.selectByName = [](const std::string& name, bool select) { s_Calls.push_back((select ? "select " : "deselect ") + name); };
    App::SequencePlayer_SetHooks(hooks);
    ASSERT_TRUE(Begin("{0|0|hide|Heart}{0|0|select|Lung}"));
    // The user had set this part to faded (1), which the step's hide must not override for good.
    Data().userVisibility["Heart"] = 1;
    App::SequencePlayer_ApplyActions(&player, 0);
    // The hide first deselects the part and hides its group (2), then the user's own choice is put
    // back on top (1), and only then comes the next record's select. The order matters: restoring
    // before hiding would leave the part hidden.
    EXPECT_EQ((std::vector<std::string>{"deselect Heart", "group Heart 2", "group Heart 1", "select Lung"}), s_Calls);
    // The set records what the script hid, so the user's choice to show the part does not take it
    // out.
    EXPECT_EQ((std::vector<std::string>{"Heart"}), Hidden(0));
}

TEST_F(AppSequence, ApplyingAStepsCameraJumpsTheOrbitThroughTheRigsTexts)
{
    orbit.Yaw = 15;
    orbit.Pitch = 5;
    orbit.Distance = 40;
    ASSERT_TRUE(Begin("{0|0|camera-input}"));
    // Moved away after the key was taken. Getting back takes a yaw difference of 15 - 40 = -25 and
    // a distance factor of 40 / 20 = 2.
    orbit.Yaw = 40;
    orbit.Distance = 20;
    // The first step's own view: the rig's relative text ended by the terminator jumps back.
    App::SequencePlayer_ApplyCamera(&player, 0);
    EXPECT_NEAR(15.0f, orbit.Yaw, 1e-4f);
    // The relative text brings back 40 itself, without the landscape factor that the absolute text
    // below applies.
    EXPECT_NEAR(40.0f, orbit.Distance, 1e-4f);
    EXPECT_FALSE(rig.isFlying);

    // A camera key of a playing run: the absolute text, its target lowered by 1.5, landscape distance.
    ASSERT_TRUE(Begin("{0|2|camera|1|2|3|30|10|20}"));
    App::SequencePlayer_ApplyCamera(&player, 0);
    EXPECT_NEAR(30.0f, orbit.Yaw, 1e-4f);
    EXPECT_NEAR(10.0f, orbit.Pitch, 1e-4f);
    EXPECT_NEAR(0.5f, orbit.Target.y, 1e-5f);
    // Landscape as set in SetUp, so 20 x 0.9821896 = 19.643792. The target's y is 2 - 1.5 = 0.5,
    // and the orbit is there at once although the record has a duration of 2.
    EXPECT_NEAR(20.0f * 0.9821896f, orbit.Distance, 1e-4f);
    EXPECT_FALSE(rig.isFlying);
    // Past the last step nothing happens.
    orbit.Yaw = 1;
    App::SequencePlayer_ApplyCamera(&player, 1);
    EXPECT_FLOAT_EQ(1.0f, orbit.Yaw);
}
}
