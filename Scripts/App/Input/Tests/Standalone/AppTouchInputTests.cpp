// The app's touch input layer over a scripted input device, in its own process: the static
// events, the arbitration of the input-action manager, the touch gesture machines on scripted
// frames, the mouse and key sources, and bad input (ends without starts, reused ids, too many
// touches, non-finite positions, zero frame time, an undefined axis).

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/App/Input/TouchGestureBehaviours.h"
#include "Scripts/App/Input/TouchGestureEvents.h"
#include "Scripts/App/Input/TouchRecognizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <memory>
#include <vector>

// Drives the gesture layer frame by frame through a scripted device and compares what it raises
// with literal expectations. A test calls Next to open a frame, edits keys, mouse or fingers, then
// polls a single source, a recogniser driver or a whole manager. Hub events are turned into text
// in s_Events, so their order and arguments can be compared at once. The device, the hub's events
// and its switches are reached through static state, which the fixture resets around each test.
// The last tests swap the scripted device for the engine's input manager and run the scene
// components.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

KAVRIN_DECLARE_CLASS(App_SwipeInputManager);
KAVRIN_DECLARE_CLASS(App_GestureLogger);

namespace AppTouchInputTests
{
using namespace App;

const char kAssembly[] = "AppTouchInputTests.dll";

// A device whose frames the test writes: keys and buttons held, pressed and released this
// frame, the mouse, axes, and fingers that go down, move, rest and lift.
class ScriptedDevice : public GestureInputDevice
{
public:
    // The plain sets hold state that lasts until a release; the Down and Up sets are edges that
    // live for one frame, until Next clears them.
    std::set<int32_t> keys, keysDown, keysUp, buttons, buttonsDown, buttonsUp;
    Vector3 mouse{0, 0, 0};
    // Kept apart from the axis values, so a test can give an axis a value while the device says it
    // is not defined.
    std::set<std::string> definedAxes{kGestureZoomAxis, kGestureRotateAxisX, kGestureRotateAxisY};
    std::map<std::string, float> axes;
    std::vector<GestureTouch> touches;
    int32_t reportedCount = -1;   // when set, the count reported instead of touches.size()
    float dt = 0.05f;
    float now = 0;
    int32_t frame = 0;

    // Starts the next frame: this-frame edges clear, lifted fingers go, the others rest.
    void Next()
    {
        // The clock moves before the test edits the frame, so whatever is pressed or touched after
        // Next carries the new frame number and time.
        ++frame;
        now += dt;
        keysDown.clear();
        keysUp.clear();
        buttonsDown.clear();
        buttonsUp.clear();
        std::vector<GestureTouch> kept;
        // An ended or cancelled finger stays in the list for the frame in which it lifted, so the
        // code under test can see that phase. It is dropped here, one frame later.
        for (GestureTouch t : touches)
            if (t.phase != kTouchEnded && t.phase != kTouchCanceled)
            {
                // A finger the test does not touch again this frame must read as resting. Without
                // clearing the phase and delta, the last Began or Moved would be seen again in
                // each later frame.
                t.phase = kTouchStationary;
                t.deltaPosition = {0, 0};
                kept.push_back(t);
            }
        touches = kept;
    }
    // Sets both the held state and the edge. After the next call to Next only the held state is
    // left, which is what lets Held inputs be told from Down inputs.
    void Press(int32_t key) { keys.insert(key); keysDown.insert(key); }
    void Release(int32_t key) { keys.erase(key); keysUp.insert(key); }
    void PressButton(int32_t b) { buttons.insert(b); buttonsDown.insert(b); }
    void ReleaseButton(int32_t b) { buttons.erase(b); buttonsUp.insert(b); }
    // Returns the first touch with this id, or null. Move and Up use the result unchecked, so a
    // test must call Down for the finger first, and must not move it after the frame following its
    // lift has begun.
    GestureTouch* Find(int32_t id)
    {
        for (GestureTouch& t : touches)
            if (t.fingerId == id)
                return &t;
        return nullptr;
    }
    // Appends without looking for the same id, so calling it twice in a frame reports one finger
    // twice. BadTouchFrames relies on that.
    void Down(int32_t id, float x, float y) { touches.push_back(GestureTouch{id, {x, y}, {0, 0}, kTouchBegan}); }
    void Move(int32_t id, float x, float y)
    {
        GestureTouch* t = Find(id);
        // The delta is taken before the position is overwritten: from 100 to 116 it is 16. A
        // second Move in the same frame would keep only its own step as the delta.
        t->deltaPosition = {x - t->position.x, y - t->position.y};
        t->position = {x, y};
        t->phase = kTouchMoved;
    }
    void Up(int32_t id) { Find(id)->phase = kTouchEnded; }

    bool GetKey(int32_t key) override { return keys.count(key) != 0; }
    bool GetKeyDown(int32_t key) override { return keysDown.count(key) != 0; }
    bool GetKeyUp(int32_t key) override { return keysUp.count(key) != 0; }
    // Buttons 0 to 6 exist. A higher number, such as the 9 used further down, must be refused even
    // if the held set contains it.
    bool HasMouseButton(int32_t button) override { return button >= 0 && button < 7; }
    bool GetMouseButton(int32_t b) override { return buttons.count(b) != 0; }
    bool GetMouseButtonDown(int32_t b) override { return buttonsDown.count(b) != 0; }
    bool GetMouseButtonUp(int32_t b) override { return buttonsUp.count(b) != 0; }
    Vector3 MousePosition() override { return mouse; }
    bool HasAxis(const std::string& name) override { return definedAxes.count(name) != 0; }
    float GetAxis(const std::string& name) override { auto it = axes.find(name); return it == axes.end() ? 0.0f : it->second; }
    // A count of -1 means no override. Zero or more replaces the real number of touches, which
    // lets a test claim more fingers than it scripted.
    int32_t TouchCount() override { return reportedCount >= 0 ? reportedCount : static_cast<int32_t>(touches.size()); }
    GestureTouch GetTouch(int32_t index) override
    {
        if (index < static_cast<int32_t>(touches.size()))
            return touches[static_cast<size_t>(index)];
        // Fills the gap when the reported count exceeds the scripted touches. Index 3 becomes
        // finger 103 at (3, 0), so the made-up fingers have distinct ids and finite positions and
        // fail no check other than the one on the count.
        return GestureTouch{100 + index, {static_cast<float>(index), 0}, {0, 0}, kTouchBegan};
    }
    float SmoothDeltaTime() override { return dt; }
    float Time() override { return now; }
    int32_t FrameCount() override { return frame; }
};

// Everything the hub raised, in order, as text.
std::vector<std::string> s_Events;
// The hub listeners are lambdas without captures, so they need a global list to write to.
void RecordText(const std::string& text) { s_Events.push_back(text); }
// Prints with %g, which drops trailing zeros and keeps six significant digits; expected strings
// must be written the same way, as in (0, 0.5).
std::string V(Vector2 v)
{
    char text[64];
    // Adding 0 turns -0 into 0.
    std::snprintf(text, sizeof(text), "(%g, %g)", static_cast<double>(v.x + 0.0f), static_cast<double>(v.y + 0.0f));
    return text;
}

// Adds one recorder per event. The hub's events are static, so calling this twice without a reset
// in between would record each raise twice; tests that loop over cases reset the hub first.
void SubscribeAll()
{
    using E = TouchGestureEvents;
    E::ShortcutZ.Add(+[] { RecordText("ShortcutZ"); });
    E::ShortcutShiftZ.Add(+[] { RecordText("ShortcutShiftZ"); });
    E::ShortcutSpace.Add(+[] { RecordText("ShortcutSpace"); });
    E::Rotate.Add(+[](Vector2 p, Vector2 d) { RecordText("Rotate " + V(p) + " " + V(d)); });
    E::Pan.Add(+[](Vector2 p, Vector2 d) { RecordText("Pan " + V(p) + " " + V(d)); });
    E::Tap.Add(+[](Vector2 p) { RecordText("Tap " + V(p)); });
    E::DoubleTap.Add(+[](Vector2 p) { RecordText("DoubleTap " + V(p)); });
    E::RotateStarted.Add(+[] { RecordText("RotateStarted"); });
    E::RotateEnded.Add(+[] { RecordText("RotateEnded"); });
    E::PanStarted.Add(+[] { RecordText("PanStarted"); });
    E::PanEnded.Add(+[] { RecordText("PanEnded"); });
    // std::to_string writes six decimals, so an amount of 0.5 is recorded as 0.500000. The other
    // zoom events choose their own precision.
    E::ScrollZoom.Add(+[](Vector2, float a) { RecordText("ScrollZoom " + std::to_string(a)); });
    E::PinchZoom.Add(+[](Vector2, float a) { char t[32]; std::snprintf(t, sizeof(t), "PinchZoom %.4f", static_cast<double>(a)); RecordText(t); });
    E::ZoomStep.Add(+[](float a) { char t[32]; std::snprintf(t, sizeof(t), "ZoomStep %.3f", static_cast<double>(a)); RecordText(t); });
    E::GestureEvent.Add(+[](GestureInfo* info) { RecordText("Gesture " + std::to_string(info->get_Value())); });
}

// Counts whole-string matches only, so an event that carries arguments must be given with them,
// formatted exactly as its recorder formats them.
size_t CountOf(const std::string& text)
{
    size_t n = 0;
    for (const std::string& e : s_Events)
        n += e == text ? 1 : 0;
    return n;
}

class TouchInput : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Scripting can be started only once here, while gtest may call this again when the suite
        // is repeated in one process. The flag is set before the start, so a failed start is not
        // tried a second time.
        static bool started = false;
        if (started)
            return;
        started = true;
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    // Resets before as well as after the test, so neither state left from start-up nor a test that
    // stopped early leaks in. The device is registered by address and belongs to the fixture, so
    // it is valid only as long as the test object.
    void SetUp() override
    {
        GestureInput_ResetForTests();
        TouchGestureEvents::ResetStaticsForTests();
        GestureInput_SetDevice(&device);
        s_Events.clear();
    }
    void TearDown() override
    {
        GestureInput_ResetForTests();
        TouchGestureEvents::ResetStaticsForTests();
    }

    // One frame of the manager.
    void Frame(TouchGestureEvents& manager)
    {
        // Update polls and runs the actions, LateUpdate closes the frame. The caller must have
        // called Next on the device beforehand, or the same edges are seen twice.
        manager.Update();
        manager.LateUpdate();
    }

    ScriptedDevice device;
};

// --- Static events -------------------------------------------------------------------------

struct Listener
{
    std::vector<std::string>* log;
    std::string name;
    // Needed only by HearOnce, which has to reach the event that is calling it in order to
    // unsubscribe.
    GestureSignal* event = nullptr;
    void Hear() { log->push_back(name); }
    void HearOnce()
    {
        log->push_back(name + " once");
        // Removes itself while the event is being raised. The event must cope with its list
        // changing under the running loop.
        event->Remove(this, &Listener::HearOnce);
    }
};

TEST_F(TouchInput, EventsCallInOrderAndRemoveByTargetAndMethod)
{
    std::vector<std::string> heard;
    GestureSignal event;
    Listener a{&heard, "a", &event}, b{&heard, "b", &event}, c{&heard, "c", &event};
    event.Add(&a, &Listener::Hear);
    event.Add(&b, &Listener::HearOnce);
    event.Add(&c, &Listener::Hear);
    // The same target is added again with another method, so b holds two separate subscriptions.
    // Removing HearOnce must leave Hear in place at the end of the order.
    event.Add(&b, &Listener::Hear);
    event.Invoke();
    EXPECT_EQ((std::vector<std::string>{"a", "b once", "c", "b"}), heard) << "a listener removing itself still lets the rest of that raise run";
    heard.clear();
    event.Invoke();
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b"}), heard) << "the one-shot listener is gone";
    event.Remove(&c, &Listener::HearOnce);   // a method c never added: nothing changes
    event.Remove(&a, &Listener::Hear);
    heard.clear();
    event.Invoke();
    EXPECT_EQ((std::vector<std::string>{"c", "b"}), heard) << "removal matches target and method";
    event.Remove(&c, &Listener::Hear);
    event.Remove(&b, &Listener::Hear);
    EXPECT_FALSE(event.HasSubscribers());
    event.Invoke();   // raising an empty event does nothing
}

// --- Arbitration -----------------------------------------------------------------------------

enum : int32_t { kZ = 122, kLeftShift = 304, kSpace = 32, kEquals = 61, kMinus = 45, kUpArrow = 273, kW = 119 };

TEST_F(TouchInput, ShiftZBeatsZ)
{
    // The order of the key edges matters: shift goes down and is held, Z goes down and up, and
    // shift is released last. The shift binding fires when Z goes down, the plain one when Z comes
    // up.
    TouchGestureEvents manager;
    manager.Awake();
    SubscribeAll();
    device.Next();
    device.Press(kLeftShift);
    Frame(manager);
    device.Next();   // shift is held from this frame on
    Frame(manager);
    device.Next();
    device.Press(kZ);
    Frame(manager);
    EXPECT_EQ(1u, CountOf("ShortcutShiftZ"));
    device.Next();
    Frame(manager);
    device.Next();
    // This release is the edge that would raise ShortcutZ by itself. Shift is still held, so it
    // tests that the shift binding keeps the shorter one blocked after it has fired.
    device.Release(kZ);
    Frame(manager);
    device.Next();
    device.Release(kLeftShift);
    Frame(manager);
    device.Next();
    Frame(manager);
    EXPECT_EQ(1u, CountOf("ShortcutShiftZ"));
    EXPECT_EQ(0u, CountOf("ShortcutZ")) << "the latched shift binding shares Z, has more inputs and wins";

    // Z alone still fires on release.
    device.Next();
    device.Press(kZ);
    Frame(manager);
    device.Next();
    device.Release(kZ);
    Frame(manager);
    EXPECT_EQ(1u, CountOf("ShortcutZ"));
    EXPECT_EQ(1u, CountOf("ShortcutShiftZ"));
}

TEST_F(TouchInput, KeyboardSwitchBlocksKeysButNotKeyGroups)
{
    TouchGestureEvents manager;
    manager.Awake();
    SubscribeAll();
    TouchGestureEvents::DisableKeyboard();
    device.Next();
    device.Press(kLeftShift);
    device.Press(kEquals);
    device.Press(kUpArrow);
    Frame(manager);
    // Two held frames here and the Z frame after them make the three zoom steps expected below;
    // the press frame itself gives none.
    for (int i = 0; i < 2; ++i)
    {
        device.Next();
        Frame(manager);
    }
    device.Next();
    // Shift has been held for several frames by now, so the keyboard switch alone can be what
    // keeps the shift+Z shortcut silent.
    device.Press(kZ);
    Frame(manager);
    EXPECT_EQ(0u, CountOf("ShortcutShiftZ")) << "the shift+Z binding holds a KeyInput";
    EXPECT_EQ(3u, CountOf("ZoomStep 0.015")) << "the + group is a KeyComboInput: one step per held frame after the press";
    EXPECT_EQ(0u, CountOf("RotateStarted")) << "keyboard rotation stays silent";
    device.Next();
    device.Release(kEquals);
    device.Press(kMinus);
    // Equals is up and minus was only just pressed, so neither group steps in this frame. The
    // single step of -0.015 comes from the next one.
    Frame(manager);
    device.Next();
    Frame(manager);
    EXPECT_EQ(1u, CountOf("ZoomStep -0.015"));
}

TEST_F(TouchInput, KeyboardRotationStartsOnceAndEndsInTheFirstFrameWithout)
{
    TouchGestureEvents manager;
    manager.Awake();
    SubscribeAll();
    device.Next();
    device.Press(kUpArrow);
    Frame(manager);   // a held key is active from the next frame
    for (int i = 0; i < 3; ++i)
    {
        device.Next();
        Frame(manager);
    }
    device.Next();
    device.Release(kUpArrow);
    Frame(manager);
    // Three held frames give three rotations and the press frame gives none. RotateStarted follows
    // the first Rotate because the phase events are raised after the actions of the frame have
    // run; the release frame brings only RotateEnded.
    EXPECT_EQ((std::vector<std::string>{"Rotate (0, 0) (0, 0.5)", "RotateStarted", "Rotate (0, 0) (0, 0.5)", "Rotate (0, 0) (0, 0.5)", "RotateEnded"}), s_Events);
}

// A one-finger swipe: down, one 16 px step per frame for the given frames, then lifted.
void SwipeRight(ScriptedDevice& device, const std::function<void()>& frame, int steps)
{
    device.Next();
    device.Down(0, 100, 300);
    frame();
    float x = 100;
    for (int i = 0; i < steps; ++i)
    {
        device.Next();
        // One step of 16 px is enough to arm a swipe, as SwipeTable shows with 15 and 16 px, so
        // the number of steps changes only the length and duration.
        x += 16;
        device.Move(0, x, 300);
        frame();
    }
    device.Next();
    device.Up(0);
    frame();
    // One more frame without the finger, so that a swipe reported late or twice would still be
    // recorded before the caller checks.
    device.Next();
    frame();
}

TEST_F(TouchInput, SwipeIgnoresTheSourceSwitchesButNotTheInputSwitch)
{
    struct Case { const char* name; void (*set)(); size_t swipes; };
    const Case cases[] = {
        {"no switch", [] {}, 1},
        {"keyboard, mouse and touch off", [] { TouchGestureEvents::DisableKeyboard(); TouchGestureEvents::DisableMouse(); TouchGestureEvents::DisableTouch(); }, 1},
        {"all input off", [] { TouchGestureEvents::DisableAll(); }, 0},
    };
    for (const Case& c : cases)
    {
        SwipeInputManager manager;
        manager.Awake();
        // Leaves the recorder added next as the only listener of this event, so one swipe makes
        // exactly one line.
        TouchGestureEvents::GestureEvent.Clear();
        SubscribeAll();
        s_Events.clear();
        // The switches are static and are set after the manager woke, which shows that they act on
        // a running manager. The reset at the end of the loop turns them back for the next case.
        c.set();
        SwipeRight(device, [&] { Frame(manager); }, 2);
        EXPECT_EQ(c.swipes, CountOf("Gesture 2")) << c.name;
        // Comparing the total with the swipe count makes an unrelated event fail the case as well:
        // one swipe allows one line, no swipe allows none.
        EXPECT_EQ(c.swipes, s_Events.size()) << c.name << ": the swipe manager raises nothing else";
        ASSERT_NE(nullptr, manager.SwipeAction);
        EXPECT_TRUE(manager.SwipeAction->get_ignoreSwitches());
        TouchGestureEvents::ResetStaticsForTests();
    }
}

// Two actions over a shorter and a longer binding that ends with the shorter one's inputs.
class SuffixManager : public TouchGestureEvents
{
public:
    std::vector<std::string> fired;
    // Borrowed pointers into bindings that are owned through shared pointers by the registered
    // actions. They are good only while the manager keeps those actions.
    InputBinding* shortBinding = nullptr;
    InputBinding* longBinding = nullptr;
    void InitializeBindings() override
    {
        // The inputs of the short binding are the last two of the long one, in the same order.
        // That makes it a suffix, which is the relation the manager resolves in favour of the
        // longer binding.
        auto s = std::make_shared<InputBinding>(SourceList{std::make_shared<MouseInput>(InputType::Held, 0), std::make_shared<MouseInput>(InputType::Move, 0)});
        auto l = std::make_shared<InputBinding>(SourceList{std::make_shared<KeyInput>(InputType::Held, kSpace), std::make_shared<MouseInput>(InputType::Held, 0),
                                                           std::make_shared<MouseInput>(InputType::Move, 0)});
        shortBinding = s.get();
        longBinding = l.get();
        CreateAction([this](InputAction*) { fired.push_back("short"); }, {s});
        CreateAction([this](InputAction*) { fired.push_back("long"); }, {l});
        // Two actions on the same inputs never block each other.
        auto w1 = std::make_shared<InputBinding>(SourceList{std::make_shared<KeyInput>(InputType::Held, kW)});
        auto w2 = std::make_shared<InputBinding>(SourceList{std::make_shared<KeyInput>(InputType::Held, kW)});
        CreateAction([this](InputAction*) { fired.push_back("w1"); }, {w1});
        CreateAction([this](InputAction*) { fired.push_back("w2"); }, {w2});
    }
    // Compares addresses, so a different binding with equal inputs does not count as active.
    bool Active(InputBinding* b) const { return std::find(activeBindings.begin(), activeBindings.end(), b) != activeBindings.end(); }
};

TEST_F(TouchInput, LongerBindingCompletingDropsTheShorterOne)
{
    SuffixManager manager;
    manager.Awake();
    device.Next();
    device.PressButton(0);
    Frame(manager);
    device.Next();
    // Holding the button alone is not enough: the short binding also needs movement, so each frame
    // that should fire moves the mouse by another 10 px.
    device.mouse = {10, 0, 0};
    Frame(manager);
    EXPECT_EQ((std::vector<std::string>{"short"}), manager.fired);
    EXPECT_TRUE(manager.Active(manager.shortBinding));
    device.Next();
    device.Press(kSpace);
    device.mouse = {20, 0, 0};
    Frame(manager);   // space is held from the next frame
    // The short action may still have fired while space was only just pressed. Clearing here
    // limits the next check to the frame in which the long binding completes.
    manager.fired.clear();
    device.Next();
    device.mouse = {30, 0, 0};
    // Only Update runs before the checks, so they see the execute list and the active bindings as
    // arbitration left them, before LateUpdate does its part of the frame.
    manager.Update();
    EXPECT_EQ((std::vector<std::string>{"long"}), manager.fired) << "the queued shorter action left the execute list";
    EXPECT_FALSE(manager.Active(manager.shortBinding)) << "the shorter binding left the active bindings";
    EXPECT_TRUE(manager.Active(manager.longBinding));
    manager.LateUpdate();
}

TEST_F(TouchInput, BindingsOnTheSameInputsBothFire)
{
    SuffixManager manager;
    manager.Awake();
    device.Next();
    device.Press(kW);
    Frame(manager);
    device.Next();
    Frame(manager);
    // Equal inputs make neither binding a longer version of the other, so both fire, in the order
    // in which the actions were created.
    EXPECT_EQ((std::vector<std::string>{"w1", "w2"}), manager.fired);
}

TEST_F(TouchInput, CompareByLongestBinding)
{
    auto key = [] { return std::make_shared<KeyInput>(InputType::Held, kW); };
    InputAction two(nullptr, {std::make_shared<InputBinding>(SourceList{key(), key()})});
    // An action weighs as much as its longest binding. This one has bindings of one and two inputs
    // and weighs 2, not 3, which makes it equal to the action above.
    InputAction twoToo(nullptr, {std::make_shared<InputBinding>(SourceList{key()}), std::make_shared<InputBinding>(SourceList{key(), key()})});
    InputAction three(nullptr, {std::make_shared<InputBinding>(SourceList{key(), key(), key()})});
    struct Case { const InputAction* a; const InputAction* b; int32_t expected; const char* name; };
    const Case cases[] = {
        {&two, &twoToo, 1, "equal weights"},
        {&twoToo, &two, 1, "equal weights, swapped"},
        {&three, &two, -1, "heavier first"},
        {&two, &three, 1, "lighter second"},
        {nullptr, nullptr, 0, "both missing"},
        {nullptr, &two, -1, "first missing"},
        {&two, nullptr, 1, "second missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TouchGestureEvents::CompareByLongestBinding(c.a, c.b)) << c.name;

    class Sorted : public TouchGestureEvents
    {
    public:
        void InitializeBindings() override
        {
            auto key1 = [] { return std::make_shared<KeyInput>(InputType::Held, kW); };
            CreateAction(nullptr, {std::make_shared<InputBinding>(SourceList{key1(), key1()})});
            // The heavier action is added second on purpose: it can only be found at index 0 if
            // SortActions really moved it.
            CreateAction(nullptr, {std::make_shared<InputBinding>(SourceList{key1(), key1(), key1()})});
        }
    } sorted;
    sorted.Awake();
    sorted.SortActions();
    EXPECT_EQ(3u, sorted.actions[0]->bindings[0]->inputs.size());
}

TEST_F(TouchInput, ResolveSuffixAndPriority)
{
    auto bind = [](SourceList inputs) { return std::make_shared<InputBinding>(std::move(inputs)); };
    auto zUp = bind({std::make_shared<KeyInput>(InputType::Up, kZ)});
    auto shiftZ = bind({std::make_shared<KeyComboInput>(InputType::Held, nullptr, nullptr, std::vector<int32_t>{kLeftShift, 303}),
                        std::make_shared<KeyInput>(InputType::Down, kZ)});
    auto drag = bind({std::make_shared<MouseInput>(InputType::Held, 0), std::make_shared<MouseInput>(InputType::Move, 0)});
    auto spaceDrag = bind({std::make_shared<KeyInput>(InputType::Held, kSpace), std::make_shared<MouseInput>(InputType::Held, 0),
                           std::make_shared<MouseInput>(InputType::Move, 0)});
    auto pinch = bind({std::make_shared<TouchGestureInput>(InputType::Pinch, 2)});
    auto drag2 = bind({std::make_shared<TouchGestureInput>(InputType::Drag, 2)});
    // Suffix matching compares the input type too: one binding wants Z going up, the other Z going
    // down, so neither is taken as the end of the other.
    EXPECT_EQ(nullptr, InputBinding::ResolveSuffix(zUp.get(), shiftZ.get())) << "the Z inputs differ in type";
    EXPECT_EQ(drag.get(), InputBinding::ResolveSuffix(spaceDrag.get(), drag.get()));
    EXPECT_EQ(pinch.get(), InputBinding::Priority(pinch.get(), drag2.get())) << "pinch 4 against drag 2";
    EXPECT_EQ(shiftZ.get(), InputBinding::Priority(zUp.get(), shiftZ.get())) << "equal priorities: more inputs win";
    // Sharing an input is a looser test than the suffix one: Z counts as shared although one side
    // waits for Up and the other for Down. This is what lets shift+Z block plain Z.
    EXPECT_TRUE(zUp->SharesInput(*shiftZ));
    EXPECT_FALSE(pinch->SameInputs(drag2.get()));
    // The text names the key or button but not the input type, so Held and Move on button 0 read
    // the same.
    EXPECT_EQ("Key 32 + Mouse button 0 + Mouse button 0", spaceDrag->ToString());
}

// --- Touch gestures --------------------------------------------------------------------------

struct SwipeCase
{
    const char* name;
    std::vector<Vector2> moves;     // positions after the first, one per frame
    int restFrames;                 // stationary frames before the lift
    float dt;
    int expectedValue;              // 0: no swipe
    const char* cancelLine;         // expected log line, or null
};

TEST_F(TouchInput, SwipeTable)
{
    // The finger lands at (100, 300) in each case, so the first entry of a row decides whether the
    // swipe arms. Values follow the direction: 2 for larger x, 4 for smaller y. The 5 px steps in
    // the timing rows keep the finger from resting without arming anything new.
    const SwipeCase cases[] = {
        {"16 px right, lifted 0.2 s later", {{116, 300}, {132, 300}, {148, 300}, {164, 300}}, 0, 0.05f, 2, nullptr},
        {"right then up cancels", {{116, 300}, {116, 284}}, 0, 0.05f, 0, "Swipe cancelled: the direction changed"},
        {"16 px down (smaller y) only", {{100, 284}}, 0, 0.05f, 4, nullptr},
        {"15 px does not arm", {{115, 300}}, 0, 0.05f, 0, nullptr},
        {"reversed arming", {{116, 300}, {100, 300}}, 0, 0.05f, 0, "Swipe cancelled: the direction changed"},
        {"three resting frames keep it", {{116, 300}}, 3, 0.05f, 2, nullptr},
        {"four resting frames cancel", {{116, 300}}, 4, 0.05f, 0, "Swipe cancelled: the finger rested"},
        {"0.45 s from the arming to the release", {{116, 300}, {121, 300}, {126, 300}, {131, 300}, {136, 300}, {141, 300}, {146, 300}, {151, 300}, {156, 300}}, 0,
         0.05f, 0, "Swipe cancelled: too slow"},
        {"0.35 s from the arming to the release", {{116, 300}, {121, 300}, {126, 300}, {131, 300}, {136, 300}, {141, 300}}, 0, 0.05f, 2, nullptr},
        {"zero frame time never times out", {{116, 300}, {132, 300}, {148, 300}, {164, 300}, {180, 300}, {196, 300}, {212, 300}, {228, 300}, {244, 300}}, 0,
         0.0f, 2, nullptr},
    };
    for (const SwipeCase& c : cases)
    {
        // Drops the recorders and switches of the case before; otherwise one swipe would be
        // written once per finished case.
        TouchGestureEvents::ResetStaticsForTests();
        SwipeInputManager manager;
        manager.Awake();
        SubscribeAll();
        s_Events.clear();
        device.dt = c.dt;
        LogCapture log;
        if (c.cancelLine != nullptr)
            log.Expect(kLogTypeLog, c.cancelLine);
        // Makes silence part of the result: a case without a cancel line fails if anything is
        // logged. The 15 px row depends on it, since a swipe that never armed must not report a
        // cancellation either.
        log.ForbidUnexpected();
        device.Next();
        device.Down(0, 100, 300);
        Frame(manager);
        for (Vector2 p : c.moves)
        {
            device.Next();
            device.Move(0, p.x, p.y);
            Frame(manager);
        }
        for (int i = 0; i < c.restFrames; ++i)
        {
            // Next alone turns the finger stationary, so each turn of this loop is one resting
            // frame. Three are tolerated and the fourth cancels.
            device.Next();
            Frame(manager);
        }
        device.Next();
        device.Up(0);
        Frame(manager);
        device.Next();
        Frame(manager);
        const std::vector<std::string> expected = c.expectedValue == 0 ? std::vector<std::string>{}
                                                                       : std::vector<std::string>{"Gesture " + std::to_string(c.expectedValue)};
        EXPECT_EQ(expected, s_Events) << c.name;
        EXPECT_TRUE(log.Verify()) << c.name;
    }
}

TEST_F(TouchInput, PinchRecognisedAfterTenPixelsAndScaled)
{
    TouchGestureInput pinch(InputType::Pinch, 2);
    device.Next();
    device.Down(0, 100, 100);
    device.Down(1, 200, 100);
    pinch.Update();
    EXPECT_FALSE(pinch.IsActive());
    float x0 = 100, x1 = 200;
    bool recognisedAt[5] = {};
    for (int frame = 0; frame < 5; ++frame)
    {
        device.Next();
        x0 -= 2;
        x1 += 2;   // 4 px of spread per frame
        device.Move(0, x0, 100);
        device.Move(1, x1, 100);
        pinch.Update();
        // The spread grows by 4 px per frame, and the 10 px limit is checked against the total of
        // the frames before. Frame 2 still sees 8, frame 3 sees 12 and is the first to be active.
        recognisedAt[frame] = pinch.IsActive();
    }
    EXPECT_FALSE(recognisedAt[2]) << "8 px accumulated";
    EXPECT_TRUE(recognisedAt[3]) << "12 px accumulated by the frame before";
    EXPECT_EQ(pinch.get_Info()->distance - pinch.get_Info()->previousDistance, 4.0f);
    // Both fingers moving the same way clear it.
    device.Next();
    // Both fingers shift by 5 px, so their distance stays as it was. That is a two-finger drag,
    // and the pinch must give way although it was already recognised.
    device.Move(0, x0 + 5, 100);
    device.Move(1, x1 + 5, 100);
    pinch.Update();
    EXPECT_FALSE(pinch.IsActive());
}

TEST_F(TouchInput, PinchZoomOfAHundredPixelsIsHalf)
{
    TouchGestureEvents manager;
    manager.Awake();
    SubscribeAll();
    device.Next();
    device.Down(0, 300, 100);
    device.Down(1, 400, 100);
    Frame(manager);
    float x0 = 300, x1 = 400;
    // Opens the fingers by 16 px over four frames so that the pinch is recognised before the frame
    // that is measured.
    for (int frame = 0; frame < 4; ++frame)
    {
        device.Next();
        x0 -= 2;
        x1 += 2;
        device.Move(0, x0, 100);
        device.Move(1, x1, 100);
        Frame(manager);
    }
    s_Events.clear();
    device.Next();
    // Each finger moves 50 px outwards, so the distance changes by 100 px in one frame. The
    // expected 0.5 means 0.005 zoom per pixel.
    device.Move(0, x0 - 50, 100);
    device.Move(1, x1 + 50, 100);
    Frame(manager);
    EXPECT_EQ(1u, CountOf("PinchZoom 0.5000"));
}

TEST_F(TouchInput, TwoFingerTapAtTheMeanOfTheLiftedPositionsAndResetByAThird)
{
    TouchGestureEvents manager;
    manager.Awake();
    SubscribeAll();
    device.Next();
    device.Down(0, 100, 100);
    device.Down(1, 200, 140);
    Frame(manager);
    device.Next();
    device.Up(0);
    device.Up(1);
    Frame(manager);
    EXPECT_EQ(1u, CountOf("ShortcutSpace")) << "a two-finger tap is the Space shortcut";

    // A source of its own, polled without a manager, gives access to the tap position: the mean of
    // (100, 100) and (200, 140) is (150, 120).
    TouchGestureInput tap(InputType::Tap, 2);
    device.Next();
    device.Down(0, 100, 100);
    device.Down(1, 200, 140);
    tap.Update();
    EXPECT_FALSE(tap.IsActive());
    device.Next();
    device.Up(0);
    device.Up(1);
    tap.Update();
    EXPECT_TRUE(tap.IsActive());
    EXPECT_EQ(150.0f, tap.get_Info()->position.x);
    EXPECT_EQ(120.0f, tap.get_Info()->position.y);

    // A third finger resets it; nothing starts again until every finger is lifted.
    device.Next();
    device.Down(0, 100, 100);
    device.Down(1, 200, 140);
    tap.Update();
    device.Next();
    // The third finger arrives while the first two are still down, which spoils a tap that had
    // begun correctly.
    device.Down(2, 300, 140);
    tap.Update();
    EXPECT_FALSE(tap.IsActive());
    device.Next();
    // Lifting only the extra finger puts two back on the screen, the number the source asks for.
    // It must not take them as a new tap, nor their lift as its end.
    device.Up(2);
    tap.Update();
    device.Next();
    device.Up(0);
    device.Up(1);
    tap.Update();
    EXPECT_FALSE(tap.IsActive()) << "still waiting for every finger to lift";
    device.Next();
    // The first frame without any touch, since the lifted fingers left the device in Next. After
    // it the source accepts two new fingers again.
    tap.Update();
    device.Next();
    device.Down(0, 10, 10);
    device.Down(1, 20, 10);
    tap.Update();
    device.Next();
    device.Up(0);
    device.Up(1);
    tap.Update();
    EXPECT_TRUE(tap.IsActive());
}

// Taps of one finger: each entry is (frames held, frames between).
TEST_F(TouchInput, DoubleTapTable)
{
    struct Case { const char* name; int firstHeld; int gap; size_t doubles; };
    // At 0.05 s a frame, a tap held for 2 frames lasts 0.1 s and one held for 6 lasts 0.3 s. A gap
    // of n means n + 1 frames between the lift and the next touch: 0.1 s for 1, 0.3 s for 5.
    const Case cases[] = {
        {"quick pair", 2, 1, 1},
        {"0.3 s first tap", 6, 1, 0},
        {"gap past the interval", 2, 5, 0},
    };
    for (const Case& c : cases)
    {
        TouchGestureInput doubleTap(InputType::DoubleTap, 1);
        device.dt = 0.05f;
        size_t doubles = 0;
        // Counts active frames rather than gestures, so a double tap that stayed active for two
        // frames would show up as 2 and fail.
        auto step = [&] { doubleTap.Update(); doubles += doubleTap.IsActive() ? 1 : 0; };
        device.Next();
        device.Down(0, 50, 60);
        step();
        for (int i = 1; i < c.firstHeld; ++i)
        {
            device.Next();
            step();
        }
        device.Next();
        device.Up(0);
        step();
        for (int i = 0; i < c.gap; ++i)
        {
            device.Next();
            step();
        }
        device.Next();
        // The second tap uses another finger id at the same place: the pair is matched without
        // requiring the same id.
        device.Down(1, 50, 60);
        step();
        device.Next();
        device.Up(1);
        step();
        device.Next();
        step();
        EXPECT_EQ(c.doubles, doubles) << c.name;
    }
}

TEST_F(TouchInput, TouchRotationIsScaledAndInverted)
{
    for (bool inverted : {false, true})
    {
        TouchGestureEvents::ResetStaticsForTests();
        TouchGestureEvents manager;
        manager.Awake();
        SubscribeAll();
        // Must come after the reset above, because the inversion flag is static like the switches.
        TouchGestureEvents::SetInvertRotation(inverted);
        s_Events.clear();
        device.Next();
        device.Down(0, 100, 100);
        Frame(manager);
        float x = 100;
        for (int i = 0; i < 3; ++i)   // 30 px: recognised
        {
            device.Next();
            x += 10;
            device.Move(0, x, 100);
            Frame(manager);
        }
        // The three warm-up moves may raise events of their own, so the list is emptied to compare
        // one frame only. In it a 10 px move becomes 1.5, which is 0.15 per pixel, with the sign
        // turned when inverted.
        s_Events.clear();
        device.Next();
        device.Move(0, x + 10, 100);
        Frame(manager);
        EXPECT_EQ((std::vector<std::string>{inverted ? "Rotate (140, 100) (-1.5, 0)" : "Rotate (140, 100) (1.5, 0)"}), s_Events) << inverted;
        device.Next();
        device.Up(0);
        Frame(manager);
        // The device is shared by both rounds, so the finger is lifted and gone before the next
        // one puts finger 0 down again.
        device.Next();
        Frame(manager);
    }
}

TEST_F(TouchInput, MouseDoubleClickAndSwipe)
{
    struct Case { const char* name; int framesBetween; size_t expected; };
    for (const Case& c : {Case{"0.2 s apart", 4, 1}, Case{"0.3 s apart", 6, 0}})
    {
        MouseInput click(InputType::DoubleClick, 0);
        size_t doubles = 0;
        device.Next();
        device.PressButton(0);
        click.Update();
        doubles += click.IsActive();
        // Released after the poll, and Next clears the edge before the following one, so the
        // source never sees a button-up. The pair is timed from press to press.
        device.ReleaseButton(0);
        // These idle frames plus the frame of the second press add up to framesBetween: 4 frames
        // of 0.05 s are the 0.2 s of the first case.
        for (int i = 0; i < c.framesBetween - 1; ++i)
        {
            device.Next();
            click.Update();
            doubles += click.IsActive();
        }
        device.Next();
        device.PressButton(0);
        click.Update();
        doubles += click.IsActive();
        device.ReleaseButton(0);
        EXPECT_EQ(c.expected, doubles) << c.name;
    }

    MouseInput swipe(InputType::Swipe, 0);
    device.Next();
    device.mouse = {100, 100, 0};
    device.PressButton(0);
    swipe.Update();
    EXPECT_FALSE(swipe.IsActive());
    device.Next();
    // The mouse has gone 25 px and then 30 px with the button down. The swipe is not reported on
    // the way, only once the button is released.
    device.mouse = {125, 100, 0};
    swipe.Update();
    EXPECT_FALSE(swipe.IsActive());
    device.Next();
    device.mouse = {130, 100, 0};
    swipe.Update();
    device.Next();
    device.ReleaseButton(0);
    swipe.Update();
    EXPECT_TRUE(swipe.IsActive()) << "done on the release frame";
    // Movement towards larger x gives 2, the same value a touch swipe to the right has in
    // SwipeTable.
    EXPECT_EQ(2, swipe.get_Info()->get_Value());
    device.Next();
    swipe.Update();
    EXPECT_FALSE(swipe.IsActive()) << "done for exactly one frame";
}

TEST_F(TouchInput, HeldKeyEdges)
{
    std::vector<std::string> edges;
    // This source is never given an Update: the callbacks come from IsActive itself, which
    // compares with the state it saw last. Each frame therefore has to be polled for its edge to
    // be noticed.
    KeyInput held(InputType::Held, kW, [&](InputSource*) { edges.push_back("on"); }, [&](InputSource*) { edges.push_back("off"); });
    device.Next();
    device.Press(kW);
    EXPECT_FALSE(held.IsActive()) << "not active in the frame it is pressed";
    device.Next();
    EXPECT_TRUE(held.IsActive());
    device.Next();
    device.Release(kW);
    EXPECT_FALSE(held.IsActive());
    EXPECT_EQ((std::vector<std::string>{"on", "off"}), edges);
    KeyComboInput ab(InputType::Held, nullptr, nullptr, {1, 2}), ba(InputType::Held, nullptr, nullptr, {2, 1}), abc(InputType::Held, nullptr, nullptr, {1, 2, 3});
    // Key groups are equal when they hold the same keys in whatever order; one key more makes them
    // different.
    EXPECT_TRUE(ab.Equals(ba));
    EXPECT_FALSE(ab.Equals(abc));
}

TEST_F(TouchInput, PointerPosition)
{
    device.Next();
    device.mouse = {7, 9, 0};
    EXPECT_EQ(7.0f, TouchGestureEvents::CurrentPointerPosition().x);
    device.Next();
    device.Down(0, 0, 0);
    device.Down(1, 10, 20);
    // With fingers down the mouse no longer counts and the pointer is their mean: (0, 0) and (10,
    // 20) give (5, 10).
    const Vector2 p = TouchGestureEvents::CurrentPointerPosition();
    EXPECT_EQ(5.0f, p.x);
    EXPECT_EQ(10.0f, p.y);
}

// --- Bad input -------------------------------------------------------------------------------

TEST_F(TouchInput, UndefinedAxisWarnsOnceAndStaysInert)
{
    device.definedAxes.erase(kGestureZoomAxis);
    // The missing axis still carries a value, so a source that read it in spite of the failed
    // check would fire the scroll zoom and be caught.
    device.axes[kGestureZoomAxis] = 1.0f;
    LogCapture log;
    log.Expect(kLogTypeWarning, "AxisInput: the input settings define no axis \"Mouse ScrollWheel\"; the source stays inert");
    log.ForbidUnexpected();
    TouchGestureEvents manager;
    manager.Awake();
    SubscribeAll();
    for (int i = 0; i < 3; ++i)
    {
        device.Next();
        Frame(manager);
    }
    EXPECT_TRUE(s_Events.empty()) << "the inert source never fires the scroll zoom";
    // The cast is unchecked and holds only as long as the scroll zoom action has an AxisInput as
    // the first input of its first binding.
    AxisInput* axis = static_cast<AxisInput*>(manager.ScrollZoomAction->bindings[0]->inputs[0].get());
    EXPECT_FALSE(axis->IsActive());
    EXPECT_TRUE(axis->IsReleased());
    EXPECT_TRUE(log.Verify());
}

TEST_F(TouchInput, MouseButtonTheEngineLacksIsInert)
{
    LogCapture log;
    log.Expect(kLogTypeWarning, "MouseInput: mouse button 9 is not available; the source stays inert");
    MouseInput bad(InputType::Held, 9);
    device.Next();
    // Written straight into the held set, so the device does report button 9 as held. The source
    // must stay inactive because the button does not exist, not because it is up.
    device.buttons.insert(9);
    EXPECT_FALSE(bad.IsActive());
    EXPECT_TRUE(bad.IsReleased());
    EXPECT_TRUE(log.Verify());
}

TEST_F(TouchInput, BadTouchFrames)
{
    TouchGestureEvents manager;
    manager.Awake();
    TouchGestureEvents::EnableDrag();
    SubscribeAll();
    struct Case
    {
        const char* name;
        std::function<void(ScriptedDevice&)> script;
        // The number of touches left in the frame after filtering, checked in the first bad frame
        // only.
        int32_t expectedCount;
        const char* warning;
    };
    const float nan = std::nanf("");
    // Ten touches sit exactly on the limit and pass without a warning, while eleven are cut to
    // ten. With a reused id the first touch is kept. A position far off the screen is still
    // finite, so it is accepted, unlike NaN.
    const Case cases[] = {
        {"end without a start", [](ScriptedDevice& d) { d.touches.push_back(GestureTouch{5, {10, 10}, {0, 0}, kTouchEnded}); }, 0,
         "Touch input: finger 5 ended without a start; it was left out"},
        {"a reused id", [](ScriptedDevice& d) { d.Down(3, 10, 10); d.Down(3, 40, 10); }, 1,
         "Touch input: finger 3 was reported twice in one frame; the second touch was left out"},
        {"eleven touches", [](ScriptedDevice& d) { d.reportedCount = 11; }, 10, "Touch input: 11 touches in one frame; only the first 10 are read"},
        {"ten touches", [](ScriptedDevice& d) { d.reportedCount = 10; }, 10, nullptr},
        {"a NaN position", [nan](ScriptedDevice& d) { d.Down(0, nan, 10); d.Down(1, 20, 10); }, 1, "Touch input: a touch at a non-finite position was left out"},
        {"off screen", [](ScriptedDevice& d) { d.Down(0, -1e30f, 1e30f); }, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        if (c.warning != nullptr)
            log.Expect(kLogTypeWarning, c.warning);
        log.ForbidUnexpected();
        device.Next();
        c.script(device);
        Frame(manager);
        EXPECT_EQ(c.expectedCount, GestureInput_Frame().count) << c.name;
        for (int i = 0; i < 3; ++i)   // the same bad frame again warns no more
        {
            device.Next();
            Frame(manager);
        }
        // Hands the count back to the scripted list before emptying it. The two frames that follow
        // let gestures still in progress finish inside this case, so their events are checked here
        // and do not reach the next one.
        device.reportedCount = -1;
        device.touches.clear();
        device.Next();
        Frame(manager);
        device.Next();
        Frame(manager);
        EXPECT_TRUE(log.Verify()) << c.name;
        // A NaN that got past the filter would be printed as text in a recorded position or delta,
        // so searching the strings covers the events with arguments.
        for (const std::string& e : s_Events)
            EXPECT_EQ(std::string::npos, e.find("nan")) << c.name << ": " << e;
        if (c.expectedCount == 0)
        {
            EXPECT_TRUE(s_Events.empty()) << c.name << ": a finger that never touched makes no tap";
        }
        // The manager and the recorders are shared by the whole table, so only the list is emptied
        // between cases.
        s_Events.clear();
    }
}

TEST_F(TouchInput, ZeroAndNonFiniteFrameTimeReadAsZero)
{
    for (float dt : {0.0f, -1.0f, std::nanf("")})
    {
        device.dt = dt;
        device.Next();
        // Zero, negative and NaN frame times must all come out as 0, so that recognisers adding up
        // the time never go backwards or turn into NaN.
        EXPECT_EQ(0.0f, GestureInput_Frame().deltaTime);
    }
    // A tap with no time passing still completes.
    device.dt = 0;
    TouchGestureInput tap(InputType::Tap, 1);
    device.Next();
    device.Down(0, 10, 10);
    tap.Update();
    device.Next();
    device.Up(0);
    tap.Update();
    EXPECT_TRUE(tap.IsActive());
}

// --- Recognisers -----------------------------------------------------------------------------

TEST_F(TouchInput, DragRecogniserThroughTheDriver)
{
    // Declared before the recogniser and so destroyed after it. The recogniser then takes itself
    // out of a driver that still exists.
    TouchDriver driver;
    DragTouchRecognizer drag;
    driver.Add(&drag);
    std::vector<std::string> heard;
    // The first two arguments only identify the subscription for a later removal; the lambda is
    // what runs. An address and a method that have nothing to do with each other are therefore
    // enough.
    TouchDriver::DragStarted.Add(&heard, GestureMethodKey::Of(&TouchDriver::Update),
                                 [&](Vector2 p, Vector2 s) { heard.push_back("began " + V(p) + " " + V(s)); });
    TouchDriver::DragFinished.Add(&heard, GestureMethodKey::Of(&TouchDriver::Update), [&](Vector2 p) { heard.push_back("ended " + V(p)); });
    device.Next();
    device.Down(0, 100, 100);
    driver.Update();
    device.Next();
    device.Move(0, 104, 100);
    driver.Update();
    EXPECT_TRUE(heard.empty()) << "4 px: not yet";
    device.Next();
    device.Move(0, 106, 100);
    driver.Update();
    device.Next();
    device.Up(0);
    driver.Update();
    // The drag starts between 4 and 6 px of travel. Both points of the start line are (106, 100),
    // where it was recognised, not (100, 100), where the finger landed.
    EXPECT_EQ((std::vector<std::string>{"began (106, 100) (106, 100)", "ended (106, 100)"}), heard);
    // The events are static and their lambdas refer to the local list, so they must be cleared
    // before that list goes out of scope.
    TouchDriver::ResetStaticsForTests();
}

// The driver holds its recognisers by pointer: one that goes first leaves the driver, which then
// neither feeds nor unsubscribes it; one added to a second driver leaves the first.
TEST_F(TouchInput, ARecogniserThatGoesFirstLeavesItsDriver)
{
    TouchDriver driver;
    auto drag = std::make_unique<DragTouchRecognizer>();
    HoldTouchRecognizer hold;
    driver.Add(drag.get());
    driver.Add(&hold);
    // Adding the same recogniser again changes nothing, hence a count of 2 and not 3.
    driver.Add(&hold);
    EXPECT_EQ(2u, driver.RecognizerCount());
    drag.reset();
    EXPECT_EQ(1u, driver.RecognizerCount());
    // A full touch is sent through after the drag recogniser was deleted. If the driver still held
    // its pointer, these updates would use freed memory.
    device.Next();
    device.Down(0, 100, 100);
    driver.Update();
    device.Next();
    device.Up(0);
    driver.Update();
    TouchDriver other;
    other.Add(&hold);
    EXPECT_EQ(0u, driver.RecognizerCount());
    EXPECT_EQ(1u, other.RecognizerCount());
    TouchDriver::ResetStaticsForTests();
}

TEST_F(TouchInput, HoldAndPinchRecognisers)
{
    TouchDriver driver;
    HoldTouchRecognizer hold;
    driver.Add(&hold);
    int held = 0;
    hold.held.Add(&held, GestureMethodKey::Of(&TouchDriver::Update), [&](TouchRecognizer*) { ++held; });
    device.dt = 0.25f;
    device.Next();
    device.Down(0, 100, 100);
    driver.Update();
    // Five frames of 0.25 s go beyond the one second a hold needs, so the count of 1 also shows
    // that it is not raised again while the finger stays down.
    for (int i = 0; i < 5; ++i)
    {
        device.Next();
        driver.Update();
    }
    EXPECT_EQ(1, held);
    EXPECT_EQ(RecognizerState::Done, hold.state);
    device.Next();
    device.Up(0);
    driver.Update();
    // A 6 px move before a second fails it.
    device.Next();
    device.Down(1, 100, 100);
    driver.Update();
    device.Next();
    device.Move(1, 106, 100);
    driver.Update();
    EXPECT_EQ(RecognizerState::Failed, hold.state);
    device.Next();
    device.Up(1);
    driver.Update();

    TouchDriver pinchDriver;
    PinchTouchRecognizer pinch;
    pinchDriver.Add(&pinch);
    std::vector<float> deltas;
    // The delta is copied inside the listener because the recogniser overwrites it with the next
    // update.
    pinch.pinchMoved.Add(&deltas, GestureMethodKey::Of(&TouchDriver::Update), [&](TouchRecognizer*) { deltas.push_back(pinch.delta); });
    device.dt = 0.05f;
    device.Next();
    device.Down(0, 100, 100);
    device.Down(1, 200, 100);
    pinchDriver.Update();
    device.Next();
    // The distance goes from 100 to 112 px and 7 of the 12 are reported, 5 px less than the
    // fingers opened. The next frame reaches 116 and reports its 4 px in full.
    device.Move(0, 94, 100);
    device.Move(1, 206, 100);
    pinchDriver.Update();
    device.Next();
    device.Move(0, 92, 100);
    device.Move(1, 208, 100);
    pinchDriver.Update();
    EXPECT_EQ((std::vector<float>{7.0f, 4.0f}), deltas) << "12 px opened: 7 reported, then the per-frame change";
}
}

namespace AppTouchInputTests
{
TEST_F(TouchInput, MouseRotationLocksAndTheMouseSwitch)
{
    // The active scroll binding's axis cannot be compared with other inputs: said once, not per frame.
    LogCapture log;
    log.Expect(kLogTypeWarning, "InputBinding: cannot compare inputs of kind AxisInput");
    log.ForbidUnexpected();
    TouchGestureEvents manager;
    manager.Awake();
    SubscribeAll();
    device.axes[kGestureRotateAxisX] = 2.0f;
    device.axes[kGestureRotateAxisY] = 3.0f;
    device.axes[kGestureZoomAxis] = 0.5f;
    device.Next();
    device.Press(120);   // X: rotation keeps only its horizontal part
    device.PressButton(0);
    device.mouse = {0, 0, 0};
    Frame(manager);
    // X was pressed together with the button and counts as held from the first of these frames,
    // well before the drag passes its 30 px. No rotation can therefore slip through with the
    // vertical 3 still in it.
    for (int i = 1; i <= 4; ++i)   // 10 px a frame: the drag condition passes at 30 px
    {
        device.Next();
        device.mouse = {10.0f * static_cast<float>(i), 0, 0};
        Frame(manager);
    }
    size_t rotations = 0;
    for (const std::string& e : s_Events)
        if (e.rfind("Rotate (", 0) == 0)
        {
            ++rotations;
            // The leading space ties the match to the second vector, the amount, because the
            // position comes directly after the word Rotate and its own space is followed by other
            // numbers.
            EXPECT_NE(std::string::npos, e.find(" (2, 0)")) << e;
        }
    EXPECT_GE(rotations, 1u);
    EXPECT_EQ(1u, CountOf("RotateStarted"));
    EXPECT_GE(CountOf("ScrollZoom 0.500000"), 4u);

    // The mouse switch silences rotation and its phase events, but not the axis-only scroll zoom.
    s_Events.clear();
    TouchGestureEvents::DisableMouse();
    device.Next();
    // The mouse keeps moving with the button down, so without the switch this frame would rotate.
    // Not even RotateEnded may appear.
    device.mouse = {60, 0, 0};
    Frame(manager);
    EXPECT_EQ((std::vector<std::string>{"ScrollZoom 0.500000"}), s_Events);
    EXPECT_TRUE(log.Verify());
}

TEST_F(TouchInput, DriverSwipeAndTheSecondFingerGrace)
{
    TouchDriver driver;
    std::vector<std::string> swipes;
    TouchDriver::Swipe.Add(&swipes, GestureMethodKey::Of(&TouchDriver::Update), [&](Vector2 start, int32_t direction, float speed) {
        // The speed is cut to a whole number so that it can be compared as text: 100 px in 0.15 s
        // becomes 666. Direction 2 here means towards smaller x, while the gesture value 2 in
        // SwipeTable means towards larger x; the two numberings must not be mixed.
        swipes.push_back(V(start) + " " + std::to_string(direction) + " " + std::to_string(static_cast<int>(speed)));
    });
    device.dt = 0.05f;
    device.Next();
    device.Down(0, 300, 200);
    driver.Update();
    device.Next();
    device.Move(0, 260, 200);
    driver.Update();
    device.Next();
    device.Move(0, 200, 200);
    driver.Update();
    device.Next();
    device.Up(0);
    driver.Update();
    EXPECT_EQ((std::vector<std::string>{"(300, 200) 2 " + std::to_string(static_cast<int>(100.0f / 0.15f))}), swipes)
        << "100 px towards smaller x in 0.15 s pages forward";

    // A pinch waits a quarter of a second for its second finger.
    PinchTouchRecognizer pinch;
    TouchDriver pinchDriver;
    pinchDriver.Add(&pinch);
    device.Next();
    device.Down(5, 100, 100);
    pinchDriver.Update();
    device.Next();
    device.Down(6, 200, 100);
    pinchDriver.Update();
    EXPECT_EQ(RecognizerState::Idle, pinch.state) << "the second finger came 0.05 s later";
    device.Next();
    device.Up(5);
    device.Up(6);
    pinchDriver.Update();
    device.Next();
    // A frame without fingers between the two halves lets the recogniser start afresh for finger
    // 7.
    pinchDriver.Update();
    device.Next();
    device.Down(7, 100, 100);
    pinchDriver.Update();
    for (int i = 0; i < 4; ++i)
    {
        device.Next();
        pinchDriver.Update();
    }
    EXPECT_EQ(RecognizerState::Idle, pinch.state) << "0.2 s: still waiting";
    device.Next();
    // The fifth frame after the touch brings the wait to 0.25 s. The four before it end at 0.2 s
    // and must leave the recogniser idle.
    pinchDriver.Update();
    EXPECT_EQ(RecognizerState::Failed, pinch.state) << "no second finger within 0.25 s";
    TouchDriver::ResetStaticsForTests();
}
}

namespace AppTouchInputTests
{
// Without a scripted device the sources read the engine's input manager.
TEST_F(TouchInput, TheEngineDeviceReadsTheInputManager)
{
    GestureInput_SetDevice(nullptr);
    InputManager* input = GetInputManagerPtr();
    // Another part of the process may have created the manager already; it is made and registered
    // only when the context has none.
    if (input == nullptr)
    {
        input = CreateObjectFromCode<InputManager>();
        SetManagerInContext(ManagerContext::kInputManager, input);
    }
    // Cleared first so that the axis list is exactly the default one, with the scroll wheel
    // defined and Nobody not.
    input->GetAxes().clear();
    input->AddDefaultAxes();
    input->ResetInputState();
    LogCapture log;
    log.Expect(kLogTypeWarning, "AxisInput: the input settings define no axis \"Nobody\"; the source stays inert");
    log.ForbidUnexpected();
    AxisInput wheel(kGestureZoomAxis);
    AxisInput nobody("Nobody");
    EXPECT_EQ(kGestureZoomAxis, wheel.axisName);
    EXPECT_EQ("", nobody.axisName);
    // Checked before anything is polled, so the warning must come from constructing the source.
    EXPECT_TRUE(log.Verify());

    KeyInput zDown(InputType::Down, kZ);
    MouseInput left(InputType::Held, 0);
    EXPECT_FALSE(zDown.IsActive());
    input->SetKeyState(kZ, true);
    input->SetKeyState(kMouseButtonKeyBase, true);
    EXPECT_TRUE(zDown.IsActive());
    // A held mouse button is active as soon as it goes down, whereas a held key waits for the next
    // frame, as HeldKeyEdges shows.
    EXPECT_TRUE(left.IsActive());
    input->mousePosition[0] = 12.5f;
    input->mousePosition[1] = 40.0f;
    EXPECT_EQ(12.5f, GestureInput_Device().MousePosition().x);
    input->EndFrame();
    EXPECT_FALSE(zDown.IsActive()) << "pressed in the previous frame only";
    // The input manager outlives the test, so the key and the button still held are released here.
    input->ResetInputState();
}
}

namespace AppTouchInputTests
{
// The scene components over a real game object: the swipe manager builds its one action when it
// wakes and frees its manager when it goes; the logger writes each swipe while enabled.
TEST_F(TouchInput, SceneComponentsRunTheManagerAndLogGestures)
{
    GameObject* gameObject = CreateGameObject("Input", "Transform", nullptr);
    auto add = [&](kavrin::Class* klass) {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The script class has to be set before the component is added, because adding it runs the
        // script's wake-up at once.
        behaviour->SetScriptFromClass(klass);
        gameObject->AddComponentInternal(behaviour);   // wakes and enables it
        return behaviour;
    };
    MonoBehaviour* managerBehaviour = add(App_SwipeInputManager);
    // The cast is valid only because this behaviour was given the swipe manager class just above.
    auto* manager = reinterpret_cast<SwipeInputManagerBehaviour*>(managerBehaviour->GetInstance());
    TouchGestureEvents* impl = TouchGestureEventsBehaviour_GetManager(&manager->base);
    ASSERT_NE(nullptr, impl);
    ASSERT_EQ(1u, impl->actions.size());
    EXPECT_EQ(impl->actions[0].get(), impl->SwipeAction);
    add(App_GestureLogger);
    EXPECT_EQ(1u, TouchGestureEvents::GestureEvent.Count());

    LogCapture log;
    log.Expect(kLogTypeLog, "Gesture: swipe 2");
    // The components are not updated by the engine here, so the helper calls both steps by hand,
    // in the same order as Frame.
    SwipeRight(device, [&] {
        TouchGestureEventsBehaviour_Update(&manager->base);
        TouchGestureEventsBehaviour_LateUpdate(&manager->base);
    }, 2);
    EXPECT_TRUE(log.Verify());

    // Destroying the object disables the logger first, and that is where it must unsubscribe: a
    // listener left in the static event would outlive its component.
    DestroyObjectHighLevel(gameObject);
    EXPECT_EQ(0u, TouchGestureEvents::GestureEvent.Count()) << "the logger left the hub when it was disabled";
}
}

namespace AppTouchInputTests
{
TEST_F(TouchInput, AnActionWithAMissingBindingIsRefused)
{
    class Refusing : public TouchGestureEvents
    {
    public:
        // Starts as a dummy address that is never dereferenced. Only a null actually returned by
        // CreateAction can make the check below pass.
        InputAction* made = reinterpret_cast<InputAction*>(1);
        void InitializeBindings() override
        {
            // One good binding and one missing one: the whole action is refused, rather than being
            // registered with the good binding alone.
            made = CreateAction(nullptr, {std::make_shared<InputBinding>(SourceList{std::make_shared<KeyInput>(InputType::Up, kZ)}), nullptr});
        }
    } manager;
    LogCapture log;
    log.Expect(kLogTypeError, "TouchGestureEvents: an action was given a missing binding; it is not registered");
    manager.Awake();
    EXPECT_EQ(nullptr, manager.made);
    EXPECT_TRUE(manager.actions.empty());
    device.Next();
    Frame(manager);   // nothing to poll, nothing fails
    EXPECT_TRUE(log.Verify());
}
}
