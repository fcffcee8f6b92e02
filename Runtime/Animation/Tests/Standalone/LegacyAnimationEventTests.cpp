// Animation events fired by legacy states into script components, in their own process (the
// scripting runtime starts once): the argument each parameter type receives, component order,
// inactive objects, handlers that stop the state or destroy the component, odd method names,
// and the conversion of events to script objects and back.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Animation clips with timed events are played on a game object, the clock is stepped by hand, and
// what the script handlers wrote to one shared text log is compared with the expected lines. The
// handlers are plain C++ functions registered as methods of a script class, so an event's function
// name reaches them through the scripting runtime. A test builds its scene in a fixed order: game
// object, receivers, clip, then Play, which also points the handlers at the component they may
// stop or destroy. The last tests leave the clock alone and call the script natives directly,
// reading results out of script objects. Boot is told to skip static initialisation here, and the
// suite set-up starts scripting and the object layer itself.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// One name serves three places that have to agree: the runtime start, the class registration and
// the image lookup in Attach.
const char kEventTestAssembly[] = "LegacyAnimationEventTests.dll";

// Handlers append in the order they are called, so comparing the whole vector checks order and
// number of calls as well as arguments. SetUp empties it, and tests that run several scenes clear
// it between them.
std::vector<std::string> g_EventLog;
// Not owned. Play sets it to the newest component, so a handler that stops or destroys acts on the
// scene played last; TearDown resets it because the component does not outlive the test.
Animation* g_TargetAnimation = nullptr;

// The script object as the handlers see it: just the engine's base part, with no fields of its
// own. Handlers receive it as their first argument, ahead of the event's argument.
struct EventReceiver
{
    ZolvaEngine::MonoBehaviour base;
};

// Turns a script string into text for the log, with a null reference written as "null" so that a
// handler or an exception without a string can still be compared.
std::string EventText(kavrin::String* text)
{
    return text != nullptr ? std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)).c_str()) : std::string("null");
}

// Names the receiver by the instance ID of its native component, reached through the cached
// pointer in the innermost base. Two receivers on one object thus leave different lines, and a
// script object whose native side is gone gives "?".
std::string Who(EventReceiver* self)
{
    MonoBehaviour* native = reinterpret_cast<MonoBehaviour*>(self->base.base.base.base.m_CachedPtr);
    return native != nullptr ? std::to_string(native->GetInstanceID()) : std::string("?");
}

void Receiver_OnNothing(EventReceiver* self) { g_EventLog.push_back(Who(self) + " nothing"); }
void Receiver_OnFloat(EventReceiver*, float value) { g_EventLog.push_back("float " + std::to_string(value)); }
void Receiver_OnInt(EventReceiver*, int32_t value) { g_EventLog.push_back("int " + std::to_string(value)); }
void Receiver_OnString(EventReceiver*, kavrin::String* value) { g_EventLog.push_back("string " + EventText(value)); }
void Receiver_OnMode(EventReceiver*, ZolvaEngine::PlayMode value) { g_EventLog.push_back("enum " + std::to_string((int)value)); }
// Writes the event's fields into one line, so a single comparison covers them all. The state
// sender is reduced to present or absent, since its address differs from run to run.
void Receiver_OnEvent(EventReceiver*, ZolvaEngine::AnimationEvent* event)
{
    g_EventLog.push_back("event " + EventText(event->functionName) + " " + std::to_string(event->floatParameter) + " " +
                         std::to_string(event->intParameter) + " " + EventText(event->stringParameter) + " source " +
                         std::to_string(event->m_Source) + (event->m_StateSender != nullptr ? " sender" : " nosender"));
}
void Receiver_OnObject(EventReceiver*, ZolvaEngine::Object* value) { g_EventLog.push_back(value != nullptr ? "object" : "object null"); }
void Receiver_OnTransform(EventReceiver*, ZolvaEngine::Transform*) { g_EventLog.push_back("transform"); }
void Receiver_OnTwo(EventReceiver*, int32_t, int32_t) { g_EventLog.push_back("two"); }
void Receiver_StopAll(EventReceiver*)
{
    // Logged before the stop, so the entry stands whatever Stop does to the running update.
    g_EventLog.push_back("stop");
    g_TargetAnimation->Stop();
}
void Receiver_DestroyIt(EventReceiver*)
{
    g_EventLog.push_back("destroy");
    DestroyObjectHighLevel(g_TargetAnimation, true);
}
// Engine code run by a handler that is allowed to destroy at once (as an unload would).
void Receiver_DestroyAtOnce(EventReceiver*)
{
    g_EventLog.push_back("destroy at once");
    // Mode 0 is what lets the immediate destroy through. The earlier mode is put back straight
    // afterwards because the handler returns into an update that is still running under it.
    const int previous = SetObjectCreationMode(0);
    DestroyObjectHighLevel(g_TargetAnimation, true);
    SetObjectCreationMode(previous);
}
}

// The method name inside each string is what an event's function name is matched with: an event
// named "StopAll" reaches Receiver_StopAll. The namespace and class name here are the ones Attach
// looks up.
KAVRIN_BEGIN_CLASS(LAE_Receiver, EventReceiver, kEventTestAssembly, "public class LAE.Receiver : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(Receiver_OnNothing, "public OnNothing()")
    KAVRIN_METHOD(Receiver_OnFloat, "public OnFloat(value)")
    KAVRIN_METHOD(Receiver_OnInt, "public OnInt(value)")
    KAVRIN_METHOD(Receiver_OnString, "public OnString(value)")
    KAVRIN_METHOD(Receiver_OnMode, "public OnMode(value)")
    KAVRIN_METHOD(Receiver_OnEvent, "public OnEvent(value)")
    KAVRIN_METHOD(Receiver_OnObject, "public OnObject(value)")
    KAVRIN_METHOD(Receiver_OnTransform, "public OnTransform(value)")
    KAVRIN_METHOD(Receiver_OnTwo, "public OnTwo(a, b)")
    KAVRIN_METHOD(Receiver_StopAll, "public StopAll()")
    KAVRIN_METHOD(Receiver_DestroyIt, "public DestroyIt()")
    KAVRIN_METHOD(Receiver_DestroyAtOnce, "public DestroyAtOnce()")
KAVRIN_END_CLASS()

namespace
{
class LegacyAnimationEvents : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Has to come first: the calls below create engine objects, which needs the object layer
        // running. The animation module is named as well because the tests use its script classes
        // for events, clips and states.
        StartScriptingWithObjectLayerForTests(kEventTestAssembly, 0, {.modules = {"ZolvaEngine.AnimationModule.dll"}});
        Animation::InitializeClass();
        s_Time = CreateObjectFromCode<TimeManager>();
        // The engine finds the time manager through the context, so the object SetUp resets is the
        // one animation code reads.
        SetManagerInContext(ManagerContext::kTimeManager, s_Time);
    }

    void SetUp() override
    {
        g_EventLog.clear();
        // With the frame time at zero when Play is called, the absolute times given to
        // UpdateAnimation read as clip time: UpdateAnimation(0.5) is a step from 0 to 0.5.
        s_Time->SetFrameTime(0.0);
    }

    void TearDown() override
    {
        // IDs are kept rather than pointers because an object may already be gone by now; the
        // lookup then gives null and the object is skipped. Receivers and Animation components are
        // not recorded, as they belong to the recorded game objects.
        for (InstanceID id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        m_Created.clear();
        g_TargetAnimation = nullptr;
    }

    // Adds one more receiver to the object. Calling it twice gives two script components whose
    // order is the order of the calls, which the component order test relies on.
    MonoBehaviour& Attach(GameObject& go, const char* name)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The script class is set before the component joins the game object, so it is never on
        // the object without its script.
        behaviour->SetScriptFromClass(ScriptingClassFromName(kavrin_image_loaded(kEventTestAssembly), "LAE", "Receiver"));
        go.AddComponentInternal(behaviour);
        behaviour->SetName(name);
        return *behaviour;
    }

    // Builds a legacy clip that holds the given events and records it for TearDown. The name
    // "clip" is fixed because Play starts the state by that name.
    AnimationClip& MakeClip(std::initializer_list<AnimationEvent> events)
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetLegacy(true);
        clip->SetName("clip");
        // The clip's range is [0, 1] whatever its events.
        AnimationCurveVec3 curve(kMemAnimation);
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 0, 0)));
        clip->AddPositionCurve(curve, core::string(kMemAnimation));
        for (const AnimationEvent& event : events)
            clip->AddEvent(event);
        // Done after the curve and the events are in, so that the range is worked out from the
        // finished clip.
        clip->InvalidateRange();
        m_Created.push_back(clip->GetInstanceID());
        return *clip;
    }

    // Fills the float, integer and string parts at once, so the handler's parameter type alone
    // decides which arrives: the same event gives 1.5 to OnFloat, 7 to OnInt or OnMode and "seven"
    // to OnString. The object reference stays unset, hence "object null" for OnObject.
    static AnimationEvent Event(float time, const char* name)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = name;
        event.floatParameter = 1.5f;
        event.intParameter = 7;
        event.data = "seven";
        return event;
    }

    Animation& Play(GameObject& go, AnimationClip& clip, int wrapMode = kWrapModeLoop)
    {
        Animation* animation = CreateObjectFromCode<Animation>();
        go.AddComponentInternal(animation);
        // Setting the clips creates the state, so state 0 exists only from here on. Its wrap mode
        // is set before Play, so the clock runs with it from the first step.
        animation->SetClips(Animation::Clips{PPtr<AnimationClip>(&clip)});
        animation->GetStateAtIndex(0)->SetWrapMode(wrapMode);
        animation->Play("clip", 0);
        g_TargetAnimation = animation;
        return *animation;
    }

    GameObject& NewObject()
    {
        GameObject* go = CreateGameObject("holder", "Transform", nullptr);
        m_Created.push_back(go->GetInstanceID());
        return *go;
    }

    // Created once for the suite and shared by its tests; SetUp only resets its time.
    static TimeManager* s_Time;
    std::vector<InstanceID> m_Created;
};
TimeManager* LegacyAnimationEvents::s_Time = nullptr;

TEST_F(LegacyAnimationEvents, EachParameterTypeReceivesItsPartOfTheEvent)
{
    struct Case
    {
        const char* method;
        // Null means the expected line can't be written in advance: OnNothing logs the receiver's
        // instance ID, which is known only once the receiver exists.
        const char* expected;
    };
    const Case cases[] = {
        {"OnNothing", nullptr},
        {"OnFloat", "float 1.500000"},
        {"OnInt", "int 7"},
        {"OnString", "string seven"},
        {"OnMode", "enum 7"},
        {"OnEvent", "event OnEvent 1.500000 7 seven source 1 sender"},
        {"OnObject", "object null"},
    };
    for (const Case& c : cases)
    {
        g_EventLog.clear();
        GameObject& go = NewObject();
        MonoBehaviour& receiver = Attach(go, "a");
        Animation& animation = Play(go, MakeClip({Event(0.25f, c.method)}));
        // Capturing starts after the scene is built, so ForbidAll covers just the update: a
        // handler with a supported parameter has to be called without any log message.
        LogCapture log;
        log.ForbidAll();
        // One step from 0 to 0.5 crosses the event at 0.25 once, so exactly one line is expected.
        animation.UpdateAnimation(0.5);
        const std::string expected = c.expected != nullptr ? c.expected : std::to_string(receiver.GetInstanceID()) + " nothing";
        EXPECT_EQ(std::vector<std::string>{expected}, g_EventLog) << c.method;
    }
}

TEST_F(LegacyAnimationEvents, AHandlerThatCannotTakeTheArgumentIsReportedAndSkipped)
{
    GameObject& go = NewObject();
    MonoBehaviour& first = Attach(go, "a");
    // The second receiver has the same unsuitable handler. A failure on the first doesn't keep the
    // event from the second, which is why two errors are counted below.
    Attach(go, "b");
    AnimationEvent event = Event(0.25f, "OnTwo");
    Animation& animation = Play(go, MakeClip({event}));
    LogCapture log;
    animation.UpdateAnimation(0.5);
    log.Expect(kLogTypeError, "Failed to call AnimationEvent OnTwo of class Receiver.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.")
        .InstanceID(first.GetInstanceID());
    EXPECT_EQ(2u, log.Count(kLogTypeError));
    EXPECT_TRUE(g_EventLog.empty());

    // A reference of the wrong class is the same failure; a matching one is passed.
    g_EventLog.clear();
    GameObject& other = NewObject();
    Attach(other, "c");
    AnimationEvent typed = Event(0.25f, "OnTransform");
    // Both events refer to the same game object. OnTransform wants a Transform, so this one is
    // refused; OnObject takes the base class, so the later one is passed. That the one at 0.3
    // still arrives shows that a failed call doesn't end the walk.
    typed.objectReferenceParameter.SetInstanceID(go.GetInstanceID());
    AnimationEvent loose = Event(0.3f, "OnObject");
    loose.objectReferenceParameter.SetInstanceID(go.GetInstanceID());
    Animation& second = Play(other, MakeClip({typed, loose}));
    // A capture of its own, begun after the first update, keeps the two OnTwo errors out of this
    // count.
    LogCapture log2;
    second.UpdateAnimation(0.5);
    EXPECT_EQ(1u, log2.Count(LogExpectation().Type(kLogTypeError).MessageContains("Failed to call AnimationEvent OnTransform")));
    EXPECT_EQ(std::vector<std::string>{"object"}, g_EventLog);
}

TEST_F(LegacyAnimationEvents, ScriptComponentsHearTheEventInComponentOrderAndInactiveObjectsHearNothing)
{
    GameObject& go = NewObject();
    MonoBehaviour& first = Attach(go, "first");
    MonoBehaviour& second = Attach(go, "second");
    Animation& animation = Play(go, MakeClip({Event(0.25f, "OnNothing")}));
    animation.UpdateAnimation(0.5);
    EXPECT_EQ((std::vector<std::string>{std::to_string(first.GetInstanceID()) + " nothing", std::to_string(second.GetInstanceID()) + " nothing"}),
              g_EventLog);

    g_EventLog.clear();
    // Fired directly rather than by a clock, so its time plays no part. The return value tells
    // whether a receiver was called: false while the object is inactive, true once it is active
    // again, when both receivers add a line.
    AnimationEvent event = Event(0.0f, "OnNothing");
    go.SetActive(false);
    EXPECT_FALSE(FireAnimationEvent(event, animation, nullptr, nullptr, nullptr));
    EXPECT_TRUE(g_EventLog.empty());
    go.SetActive(true);
    EXPECT_TRUE(FireAnimationEvent(event, animation, nullptr, nullptr, nullptr));
    EXPECT_EQ(2u, g_EventLog.size());
}

TEST_F(LegacyAnimationEvents, LoopingAndPingPongClocksFireEveryEventTheyCross)
{
    struct Case
    {
        int wrapMode;
        // Absolute times for successive updates, not step lengths: {0.5, 1.3} is a step of 0.5
        // followed by one of 0.8.
        std::vector<double> updates;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // 0 -> 0.5 crosses 0.25; 0.5 -> 1.3 crosses 0.75, wraps, crosses 0.25 again.
        {kWrapModeLoop, {0.5, 1.3}, {"int 7", "float 1.500000", "int 7"}},
        // 0.5 -> 1.5 reaches the end past 0.75, turns and comes back over 0.75 to 0.5.
        {kWrapModePingPong, {0.5, 1.5}, {"int 7", "float 1.500000", "float 1.500000"}},
        // A Once clock stops at its end: nothing fires twice.
        {kWrapModeOnce, {0.5, 1.5, 2.5}, {"int 7", "float 1.500000"}},
    };
    for (const Case& c : cases)
    {
        g_EventLog.clear();
        GameObject& go = NewObject();
        Attach(go, "a");
        // The two events call different handlers, so the log shows which event fired: "int 7" is
        // the one at 0.25 and "float 1.500000" the one at 0.75.
        Animation& animation = Play(go, MakeClip({Event(0.25f, "OnInt"), Event(0.75f, "OnFloat")}), c.wrapMode);
        for (double t : c.updates)
            animation.UpdateAnimation(t);
        EXPECT_EQ(c.expected, g_EventLog) << c.wrapMode;
    }
}

TEST_F(LegacyAnimationEvents, AnEventOnAStepsEndFiresOnceAndOnATurningEndOncePerTurn)
{
    struct Case
    {
        const char* what;
        int wrapMode;
        // The times used are sums of powers of two, such as 0.4375 and 0.9375, so they are exact
        // in both float and double. "Ends on the event" is then true equality and not a matter of
        // rounding.
        float eventTime;
        std::vector<double> updates;
        size_t calls;
    };
    // For the ping-pong event at 0, the first step leaves 0 and fires it. The step to 1.5 turns at
    // 1 and comes back to 0.5 without reaching it, and the step to 2.5 turns at 0 and fires it
    // again: two calls.
    const Case cases[] = {
        // The walk takes events up to and including the time the step ends at.
        {"step ends on the event", kWrapModeLoop, 0.5f, {0.5}, 1},
        {"step ends just before it", kWrapModeLoop, 0.5f, {0.4375}, 0},
        {"step ends on the event, no wrap", kWrapModeDefault, 0.5f, {0.25, 0.5}, 1},
        // A single event on the end the clock turns at fires on the way in, not again on the way
        // back.
        {"on the stop time", kWrapModePingPong, 1.0f, {0.5, 1.5}, 1},
        {"on the start time", kWrapModePingPong, 0.0f, {0.5, 1.5, 2.5}, 2},
        // One past the end: the event lies inside the range and is crossed both ways.
        {"inside, next to the stop time", kWrapModePingPong, 0.9375f, {0.5, 1.5}, 2},
    };
    for (const Case& c : cases)
    {
        g_EventLog.clear();
        GameObject& go = NewObject();
        Attach(go, "a");
        Animation& animation = Play(go, MakeClip({Event(c.eventTime, "OnInt")}), c.wrapMode);
        for (double t : c.updates)
            animation.UpdateAnimation(t);
        EXPECT_EQ(c.calls, g_EventLog.size()) << c.what;
    }
}

TEST_F(LegacyAnimationEvents, AHandlerThatStopsItsStateEndsTheWalk)
{
    GameObject& go = NewObject();
    Attach(go, "a");
    // Both events lie in the one step from 0 to 0.5, so a missing "nothing" can only mean that the
    // walk ended at the stop.
    Animation& animation = Play(go, MakeClip({Event(0.2f, "StopAll"), Event(0.4f, "OnNothing")}));
    animation.UpdateAnimation(0.5);
    EXPECT_EQ(std::vector<std::string>{"stop"}, g_EventLog);
    EXPECT_FALSE(animation.IsPlaying());
    // Stop rewinds the clock, and the update that was running must not write its own end time,
    // 0.5, over that afterwards.
    EXPECT_EQ(0.0, animation.GetStateAtIndex(0)->GetTime());
}

TEST_F(LegacyAnimationEvents, HandlersMayNotDestroyAtOnceAndAComponentDestroyedAnywayEndsTheUpdate)
{
    GameObject& go = NewObject();
    MonoBehaviour& receiver = Attach(go, "a");
    Animation& animation = Play(go, MakeClip({Event(0.2f, "DestroyIt"), Event(0.4f, "OnNothing")}));
    LogCapture log;
    animation.UpdateAnimation(0.5);
    // The refused destroy is reported against the component itself. It stays alive, so the walk
    // goes on and the event at 0.4 still reaches OnNothing.
    log.Expect(kLogTypeError, "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.")
        .InstanceID(animation.GetInstanceID());
    EXPECT_EQ((std::vector<std::string>{"destroy", std::to_string(receiver.GetInstanceID()) + " nothing"}), g_EventLog);

    g_EventLog.clear();
    GameObject& other = NewObject();
    Attach(other, "b");
    Animation& doomed = Play(other, MakeClip({Event(0.2f, "DestroyAtOnce"), Event(0.4f, "OnNothing")}));
    // Taken before the update, because the reference dangles once the handler has destroyed the
    // component. Afterwards only the ID may be used, and it has to look up to null.
    const InstanceID id = doomed.GetInstanceID();
    doomed.UpdateAnimation(0.5);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // The event at 0.4 was due in the same step, but its component is gone, so the walk must not
    // go on to it.
    EXPECT_EQ(std::vector<std::string>{"destroy at once"}, g_EventLog);
}

TEST_F(LegacyAnimationEvents, UnknownAndHugeMethodNamesCallNothing)
{
    GameObject& go = NewObject();
    Attach(go, "a");
    AnimationEvent huge = Event(0.3f, "x");
    // A name of 1,048,576 characters replaces the placeholder. Both events are crossed by the step
    // to 0.5, and a name without a matching method is passed over with no log message, which
    // ForbidAll checks.
    huge.functionName = core::string(1 << 20, 'm');
    Animation& animation = Play(go, MakeClip({Event(0.2f, "NoSuchMethod"), huge}));
    LogCapture log;
    log.ForbidAll();
    animation.UpdateAnimation(0.5);
    EXPECT_TRUE(g_EventLog.empty());
}

TEST_F(LegacyAnimationEvents, EventsSurviveTheTripToScriptObjectsAndBack)
{
    GameObject& go = NewObject();
    AnimationEvent a = Event(0.5f, "OnInt");
    // Options, reference and the negative float below differ from what Event sets up, so a field
    // lost in conversion shows as a difference.
    a.messageOptions = 1;
    a.objectReferenceParameter.SetInstanceID(go.GetInstanceID());
    AnimationEvent b = Event(0.25f, "OnFloat");
    b.floatParameter = -2.0f;
    AnimationClip& source = MakeClip({a, b});
    AnimationClip& copy = MakeClip({});
    for (const AnimationEvent& event : source.GetEvents())
    {
        ScriptingObjectPtr script = ToScriptEvent(event);
        ASSERT_NE(nullptr, script);
        // A new event for each round, so a field that the conversion leaves unset shows its
        // default and not the value from the round before.
        AnimationEvent back;
        FromScriptEvent(script, back);
        copy.AddEvent(back);
    }
    ASSERT_EQ(2u, copy.GetEvents().size());
    // The first event added is the later one in time (0.5 before 0.25). Comparing by index holds
    // because both clips were filled through AddEvent in matching order.
    for (size_t i = 0; i < 2; ++i)
    {
        const AnimationEvent& x = source.GetEvents()[i];
        const AnimationEvent& y = copy.GetEvents()[i];
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.functionName, y.functionName);
        EXPECT_EQ(x.data, y.data);
        EXPECT_EQ(x.floatParameter, y.floatParameter);
        EXPECT_EQ(x.intParameter, y.intParameter);
        EXPECT_EQ(x.messageOptions, y.messageOptions);
        EXPECT_EQ(x.objectReferenceParameter.GetInstanceID(), y.objectReferenceParameter.GetInstanceID());
    }
}
TEST_F(LegacyAnimationEvents, GetEventsThenAddEventOfEachThroughTheClipNativesRebuildsTheList)
{
    AnimationEvent a = Event(0.5f, "OnInt");
    a.messageOptions = 2;
    AnimationEvent b = Event(0.25f, "OnFloat");
    b.data = "other";
    AnimationClip& source = MakeClip({a, b});
    AnimationClip& copy = MakeClip({});
    ScriptingObjectPtr sourceWrapper = ScriptingWrapperFor(&source);
    ScriptingObjectPtr copyWrapper = ScriptingWrapperFor(&copy);
    ASSERT_NE(nullptr, sourceWrapper);
    ASSERT_NE(nullptr, copyWrapper);
    // Both wrappers are of the clip class, so the class taken from one serves to look up the
    // methods called on either.
    ScriptingClassPtr klass = ScriptingObjectGetClass(sourceWrapper);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation get(sourceWrapper, ScriptingClassGetMethodByName(klass, "GetEventsInternal", 0));
    ScriptingArrayPtr events = reinterpret_cast<ScriptingArrayPtr>(get.Invoke(&exception));
    ASSERT_NE(nullptr, events);
    ASSERT_EQ(2u, ScriptingArrayLength(events));
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Arguments are appended to an invocation, so each event needs a new one; a reused one
        // would carry the previous event as well.
        ScriptingInvocation add(copyWrapper, ScriptingClassGetMethodByName(klass, "AddEventInternal", 1));
        add.AddObject(*ScriptingArrayObjectElementPtr(events, i));
        add.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
    }
    ASSERT_EQ(2u, copy.GetEvents().size());
    for (size_t i = 0; i < 2; ++i)
    {
        const AnimationEvent& x = source.GetEvents()[i];
        const AnimationEvent& y = copy.GetEvents()[i];
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.functionName, y.functionName);
        EXPECT_EQ(x.data, y.data);
        EXPECT_EQ(x.floatParameter, y.floatParameter);
        EXPECT_EQ(x.intParameter, y.intParameter);
        EXPECT_EQ(x.messageOptions, y.messageOptions);
    }
}

// The component's script natives, called through the script class as application code calls them.
TEST_F(LegacyAnimationEvents, TheScriptNativesPlayStopAndHandOutStateWrappers)
{
    GameObject& go = NewObject();
    Animation& animation = Play(go, MakeClip({}));
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(&animation);
    ASSERT_NE(nullptr, wrapper);
    ScriptingClassPtr klass = ScriptingObjectGetClass(wrapper);
    // Looks the method up by name and argument count, so the count must match what the callback
    // adds. Exceptions are handed back rather than logged. The caller's exception variable is not
    // cleared here, so it is reset by hand before calls whose outcome matters.
    auto call = [&](const char* name, int argumentCount, std::function<void(ScriptingInvocation&)> add, ScriptingExceptionPtr* exception) {
        ScriptingInvocation invocation(wrapper, ScriptingClassGetMethodByName(klass, name, argumentCount));
        invocation.logException = false;
        add(invocation);
        return invocation.Invoke(exception);
    };
    auto message = [](ScriptingExceptionPtr exception) {
        return exception != nullptr ? EventText(kavrin_exception_get_message(exception)) : std::string("none");
    };

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr count = call("GetStateCount", 0, [](ScriptingInvocation&) {}, &exception);
    ASSERT_NE(nullptr, count);
    // A value type comes back boxed: the number lies directly behind the object header.
    EXPECT_EQ(1, *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(count) + kScriptingObjectHeaderSize));

    // Index 0 gives the same wrapper each time; 1 (the count) and -1 raise.
    ScriptingObjectPtr state = call("GetStateAtIndex", 1, [](ScriptingInvocation& i) { i.AddInt(0); }, &exception);
    EXPECT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(state, call("GetStateAtIndex", 1, [](ScriptingInvocation& i) { i.AddInt(0); }, &exception));
    // The first field of a state's wrapper holds the address of the native state, so it can be
    // compared with the state the component returns.
    intptr_t native = 0;
    std::memcpy(&native, reinterpret_cast<char*>(state) + kScriptingObjectHeaderSize, sizeof(native));
    EXPECT_EQ(reinterpret_cast<intptr_t>(animation.GetStateAtIndex(0)), native);
    for (int32_t index : {1, -1})
    {
        exception = nullptr;
        call("GetStateAtIndex", 1, [&](ScriptingInvocation& i) { i.AddInt(index); }, &exception);
        EXPECT_EQ("Animation State out of bounds!", message(exception)) << index;
    }

    // A missing name is logged and answers false.
    exception = nullptr;
    LogCapture log;
    ScriptingObjectPtr played = call("Play", 2, [](ScriptingInvocation& i) { i.AddString("nothing"); i.AddEnum(0); }, &exception);
    ASSERT_NE(nullptr, played);
    EXPECT_FALSE(*reinterpret_cast<bool*>(reinterpret_cast<char*>(played) + kScriptingObjectHeaderSize));
    EXPECT_EQ(1u, log.Count(kLogTypeError));

    // A deleted state leaves its wrapper with a dead native reference.
    animation.SetClips(Animation::Clips{});
    std::memcpy(&native, reinterpret_cast<char*>(state) + kScriptingObjectHeaderSize, sizeof(native));
    EXPECT_EQ(0, native);
}

// The natives script code builds and plays clips through: AddClip gives the clip a state of the
// new name, CrossFade fades to it, a state's wrapper reads its name, clock, weight and flag, and
// refuses (NullReferenceException) once the state is gone; a missing clip or name raises
// ArgumentNullException and adds nothing.
TEST_F(LegacyAnimationEvents, TheScriptNativesAddClipsCrossFadeAndReadTheirStates)
{
    GameObject& go = NewObject();
    Animation& animation = Play(go, MakeClip({}));
    AnimationClip& other = MakeClip({});
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(&animation);
    ScriptingObjectPtr otherWrapper = ScriptingWrapperFor(&other);
    ASSERT_NE(nullptr, wrapper);
    ASSERT_NE(nullptr, otherWrapper);
    // Takes the target as an argument because it serves both the component's wrapper and a state's
    // wrapper, and clears the exception before each call so that an earlier failure can't be taken
    // for a new one.
    auto call = [&](ScriptingObjectPtr self, const char* name, int argumentCount, std::function<void(ScriptingInvocation&)> add,
                    ScriptingExceptionPtr* exception) {
        ScriptingInvocation invocation(self, ScriptingClassGetMethodByName(ScriptingObjectGetClass(self), name, argumentCount));
        invocation.logException = false;
        add(invocation);
        *exception = nullptr;
        return invocation.Invoke(exception);
    };
    auto message = [](ScriptingExceptionPtr exception) {
        return exception != nullptr ? EventText(kavrin_exception_get_message(exception)) : std::string("none");
    };
    // Copies the value out from behind the object header, with its type taken from the fallback.
    // The fallback is returned when a call gave no object, so callers pass one that would fail
    // their check, such as -1 for a weight that may really be 0.
    auto value = [](ScriptingObjectPtr boxed, auto zero) {
        decltype(zero) result = zero;
        if (boxed != nullptr)
            std::memcpy(&result, reinterpret_cast<char*>(boxed) + kScriptingObjectHeaderSize, sizeof(result));
        return result;
    };

    ScriptingExceptionPtr exception = nullptr;
    call(wrapper, "AddClip", 2, [&](ScriptingInvocation& i) { i.AddObject(otherWrapper); i.AddString("Other"); }, &exception);
    EXPECT_EQ(nullptr, exception) << message(exception);
    ASSERT_EQ(2, animation.GetStateCount());
    AnimationState* native = animation.FindState("Other");
    ASSERT_NE(nullptr, native);
    // Adding under a new name renames the clip itself, which MakeClip had called "clip".
    EXPECT_EQ(std::string("Other"), other.GetName());
    // Each round passes null for the named parameter and a valid value for the other, so the
    // exception can come only from the one under test.
    for (const char* parameter : {"clip", "newName"})
    {
        call(wrapper, "AddClip", 2,
             [&](ScriptingInvocation& i) {
                 i.AddObject(std::strcmp(parameter, "clip") == 0 ? nullptr : otherWrapper);
                 if (std::strcmp(parameter, "newName") == 0)
                     i.AddObject(nullptr);
                 else
                     i.AddString("Other");
             },
             &exception);
        ASSERT_NE(nullptr, exception) << parameter;
        EXPECT_STREQ("ArgumentNullException", kavrin_class_get_name(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(exception))))
            << parameter;
    }
    EXPECT_EQ(2, animation.GetStateCount());

    // Gives the cross-fade a playing state to fade from. No update runs before the checks below,
    // so the half-second fade is still in progress when they look.
    ASSERT_TRUE(animation.Play("clip", 0));
    call(wrapper, "CrossFade", 3, [](ScriptingInvocation& i) { i.AddString("Other"); i.AddFloat(0.5f); i.AddEnum(0); }, &exception);
    EXPECT_EQ(nullptr, exception) << message(exception);
    EXPECT_TRUE(native->IsEnabled());
    EXPECT_TRUE(native->IsFading());
    {
        LogCapture log;
        call(wrapper, "CrossFade", 3, [](ScriptingInvocation& i) { i.AddString("Nobody"); i.AddFloat(0.5f); i.AddEnum(0); }, &exception);
        EXPECT_EQ(nullptr, exception) << message(exception);
        EXPECT_EQ(1u, log.Count(kLogTypeError)) << "a missing state is logged";
    }

    native->SetTime(0.25f);
    ScriptingObjectPtr state = native->GetScriptWrapper();
    ASSERT_NE(nullptr, state);
    ScriptingObjectPtr name = call(state, "get_name", 0, [](ScriptingInvocation&) {}, &exception);
    EXPECT_EQ("Other", EventText(reinterpret_cast<kavrin::String*>(name)));
    EXPECT_FLOAT_EQ(0.25f, value(call(state, "get_time", 0, [](ScriptingInvocation&) {}, &exception), 0.0f));
    EXPECT_FLOAT_EQ(native->GetWeight(), value(call(state, "get_weight", 0, [](ScriptingInvocation&) {}, &exception), -1.0f));
    EXPECT_TRUE(value(call(state, "get_enabled", 0, [](ScriptingInvocation&) {}, &exception), false));

    // The states are released: the wrapper's reads raise instead of reading freed memory.
    animation.SetClips(Animation::Clips{});
    for (const char* getter : {"get_name", "get_time", "get_weight", "get_enabled"})
    {
        call(state, getter, 0, [](ScriptingInvocation&) {}, &exception);
        // Checked first because the next line reads the exception's class, which needs an object.
        ASSERT_NE(nullptr, exception) << getter;
        EXPECT_NE(std::string::npos, std::string(kavrin_class_get_name(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(exception))))
                                         .find("NullReference"))
            << getter;
    }
}
}
