// The director's script classes against the managed runtime: graphs, script playables, the
// playable extension members and script outputs called as script code calls them, through the
// runtime's invoke entry, with the natives the scripting start-up registers after the binding
// list. Bad handles and values raise their script exceptions before any node is touched.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinObject.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/Engine/CoreModule/Playables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

// Declared ahead of its registration block because Maker_Create names this class token, while the
// block itself needs Behaviour and its constructor to be defined first.
KAVRIN_DECLARE_CLASS(PlayableScriptBindingsTests_Behaviour);

namespace PlayableScriptBindingsTests
{
// One name serves the class registrations, the start-up call and the lookups in Member; if they
// differed, the Maker methods would not be found.
const char kAssembly[] = "PlayableScriptBindingsTests.dll";
namespace SP = ZolvaEngine::Playables;

// The object header comes first, so a pointer to the script object can be used directly as a
// Behaviour pointer.
struct Behaviour
{
    kavrin::Object header;
    int32_t m_Made;
};
// The only place that writes m_Made, so reading 7 back proves that creating the playable ran this
// constructor.
void Behaviour_ctor(Behaviour* self) { self->m_Made = 7; }

// Script playables are made through the C++ members of ScriptPlayable<T>; this test class calls
// them from script so their exceptions come back through the invoke entry.
SP::Playable Maker_Create(SP::PlayableGraph graph, int32_t inputCount)
{
    // The count is passed on unchecked, so a refusal of 65537 or -1 comes from Create itself and
    // reaches the test as a script exception.
    return SP::ScriptPlayable<Behaviour>::Create(graph, PlayableScriptBindingsTests_Behaviour, inputCount);
}
SP::Playable Maker_CreatePlain(SP::PlayableGraph graph, kavrin::Object* behaviour)
{
    // Accepts an object of whatever class, which lets a test hand in one that does not derive from
    // PlayableBehaviour and see it refused.
    return SP::Playable{SP::ScriptPlayable_CreateHandleFor(graph, behaviour, 0)};
}
// Returns -1 when the playable has no behaviour, which cannot be mistaken for the constructor's 7
// or for the zero of an unset field.
int32_t Maker_MadeValue(SP::Playable playable)
{
    Behaviour* behaviour = SP::ScriptPlayable<Behaviour>{playable.m_Handle}.GetBehaviour();
    return behaviour != nullptr ? behaviour->m_Made : -1;
}
}

using namespace PlayableScriptBindingsTests;

KAVRIN_BEGIN_CLASS(PlayableScriptBindingsTests_Behaviour, Behaviour, kAssembly,
                   "public class PlayableScriptBindingsTests.Behaviour : ZolvaEngine.Playables.PlayableBehaviour")
    KAVRIN_FIELD(m_Made, "public")
    KAVRIN_METHOD(Behaviour_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(PlayableScriptBindingsTests_Maker, kavrin::Object, kAssembly, "public static class PlayableScriptBindingsTests.Maker")
    KAVRIN_METHOD(Maker_Create, "public static Create(graph, inputCount)")
    KAVRIN_METHOD(Maker_CreatePlain, "public static CreatePlain(graph, behaviour)")
    KAVRIN_METHOD(Maker_MadeValue, "public static MadeValue(playable)")
KAVRIN_END_CLASS()

namespace PlayableScriptBindingsTests
{
namespace
{
// What one invocation left behind. Tests compare raised as a whole, so both the exception type and
// its message text are pinned.
struct Outcome
{
    std::string raised; // "Type: message", empty when nothing was raised
    kavrin::Object* result = nullptr;
};

// Finds a method by name and parameter count. The count leaves out the receiver of an instance
// method but includes the first argument of a static extension method. A miss is recorded as a
// test failure and null is returned; the test is not stopped here.
kavrin::Method* Member(const char* nameSpace, const char* klass, const char* name, int params, const char* image = "ZolvaEngine.CoreModule.dll")
{
    kavrin::Class* c = kavrin_class_from_name(kavrin_image_loaded(image), nameSpace, klass);
    EXPECT_NE(nullptr, c) << klass;
    kavrin::Method* method = c != nullptr ? kavrin_class_get_method_from_name(c, name, params) : nullptr;
    EXPECT_NE(nullptr, method) << klass << "." << name;
    return method;
}

// Runs a method through the runtime's invoke entry. In params a value type is given by its address
// and an object reference by the pointer itself, so a graph is passed as &graph but a string as
// name. For a struct's instance method, self is the address of the struct.
Outcome Call(kavrin::Method* method, void* self, std::vector<void*> params)
{
    Outcome outcome;
    // Starts as null because the test after the invoke takes a non-null value to mean that the
    // method raised.
    kavrin::Object* exception = nullptr;
    outcome.result = kavrin_runtime_invoke(method, self, params.data(), &exception);
    if (exception != nullptr)
    {
        size_t length = 0;
        char* text = kavrin_string_to_utf8(kavrin_exception_get_message(exception), &length);
        // Gives, for example, "System.ArgumentException: " followed by the message. The text is
        // copied with its length before the runtime's buffer is freed below, so the outcome does
        // not depend on that buffer.
        outcome.raised = std::string(kavrin_class_get_full_name(kavrin_object_get_class(exception))) + ": " + std::string(text, length);
        kavrin_free(text);
    }
    return outcome;
}

// Copies sizeof(T) bytes out of the boxed result, so T must have the size and layout of the
// method's script return type. If the call raised, the expectation fails and shows the exception;
// with no result object the caller gets a zeroed T.
template <class T>
T Unboxed(const Outcome& outcome)
{
    T value{};
    EXPECT_TRUE(outcome.raised.empty()) << outcome.raised;
    if (outcome.result != nullptr)
        std::memcpy(&value, kavrin::ObjectData(outcome.result), sizeof(T));
    return value;
}

// An ArgumentNullException carries its text as the parameter name: the message is empty.
const char kNullPlayable[] = "System.ArgumentNullException: ";
// These constants carry the exception type in front of the message because they are compared with
// Outcome::raised, which is put together in that form.
const char kInvalidPlayable[] = "System.ArgumentException: The Playable is invalid. It has either been Disposed or was never created.";
const char kInvalidGraph[] = "System.ArgumentException: The PlayableGraph is invalid. It has either been Destroyed or was never created.";

class PlayableScriptBindings : public ::testing::Test
{
protected:
    // The runtime is started once for the whole suite, so classes and methods stay loaded from one
    // test to the next.
    static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(kAssembly); }
    // Applies director commands still queued at the end of a test, such as those left by its
    // Destroy calls, so they do not run in the middle of the next one.
    void TearDown() override { DirectorUpdateManager::Get().ApplyCommands(); }

    // The name is a reference type and goes into the argument list as it is. The returned graph is
    // a plain handle and version, copied out of the box.
    SP::PlayableGraph NewGraph()
    {
        kavrin::String* name = kavrin_string_new("bindings");
        return Unboxed<SP::PlayableGraph>(Call(Member("ZolvaEngine.Playables", "PlayableGraph", "Create", 1), nullptr, {name}));
    }
    // The graph is taken by reference because its address becomes the receiver of the struct
    // method. It is not among params, so "Play" is looked up with 0 parameters and
    // "SetTimeUpdateMode" with 1.
    Outcome GraphCall(const char* name, SP::PlayableGraph& graph, std::vector<void*> params = {})
    {
        return Call(Member("ZolvaEngine.Playables", "PlayableGraph", name, (int)params.size()), &graph, params);
    }
    // Both arguments are this function's own copies, so their addresses stay good for the length
    // of the call.
    Outcome MakePlayable(SP::PlayableGraph graph, int32_t inputCount)
    {
        return Call(Member("PlayableScriptBindingsTests", "Maker", "Create", 2, kAssembly), nullptr, {&graph, &inputCount});
    }
    // Extension members are static and take the playable as their first argument, so it counts in
    // the lookup: "GetTime" is found with 1 parameter and "SetTime" with 2. Taking the playable by
    // value lets tests pass const and temporary handles.
    Outcome Extension(const char* name, SP::Playable playable, std::vector<void*> more = {})
    {
        std::vector<void*> params{&playable};
        params.insert(params.end(), more.begin(), more.end());
        return Call(Member("ZolvaEngine.Playables", "PlayableExtensions", name, (int)params.size()), nullptr, params);
    }
};

TEST_F(PlayableScriptBindings, AGraphIsMadePlayedStoppedAndDestroyedAndItsHandleThenRefused)
{
    SP::PlayableGraph graph = NewGraph();
    EXPECT_TRUE(Unboxed<bool>(GraphCall("IsValid", graph)));
    EXPECT_EQ(int32_t(SP::DirectorUpdateMode::DSPClock), Unboxed<int32_t>(GraphCall("GetTimeUpdateMode", graph)));
    EXPECT_FALSE(Unboxed<bool>(GraphCall("IsPlaying", graph)));
    EXPECT_TRUE(GraphCall("Play", graph).raised.empty());
    EXPECT_TRUE(Unboxed<bool>(GraphCall("IsPlaying", graph)));
    EXPECT_TRUE(GraphCall("Stop", graph).raised.empty());
    EXPECT_FALSE(Unboxed<bool>(GraphCall("IsPlaying", graph)));
    EXPECT_EQ(0, Unboxed<int32_t>(GraphCall("GetPlayableCount", graph)));

    // The time update modes: 0 to 3, the last one and one past each end.
    struct ModeCase
    {
        int32_t mode;
        const char* raised;
    };
    // The order matters. 3 moves the graph off its starting mode, 0 brings it back, and the
    // refused 4 and -1 must then leave it alone, so the read after the loop still gives DSPClock.
    const ModeCase modes[] = {{3, ""}, {0, ""}, {4, "System.ArgumentException: 4 is not a time update mode of a PlayableGraph."},
                              {-1, "System.ArgumentException: -1 is not a time update mode of a PlayableGraph."}};
    for (const ModeCase& c : modes)
    {
        int32_t mode = c.mode;
        EXPECT_EQ(c.raised, GraphCall("SetTimeUpdateMode", graph, {&mode}).raised) << c.mode;
    }
    EXPECT_EQ(int32_t(SP::DirectorUpdateMode::DSPClock), Unboxed<int32_t>(GraphCall("GetTimeUpdateMode", graph)));

    EXPECT_TRUE(GraphCall("Destroy", graph).raised.empty());
    EXPECT_FALSE(Unboxed<bool>(GraphCall("IsValid", graph)));
    // The handle is refused as soon as Destroy returns; no ApplyCommands is needed for the graph
    // itself, unlike for the playables in it.
    EXPECT_EQ(kInvalidGraph, GraphCall("Destroy", graph).raised) << "a second destroy";
    EXPECT_EQ(kInvalidGraph, GraphCall("Play", graph).raised);
    // A zero handle raises ArgumentNullException, while a non-zero handle that matches no graph
    // raises ArgumentException. IsValid raises for neither a destroyed nor a forged graph and
    // simply answers false.
    SP::PlayableGraph null{0, -1};
    EXPECT_EQ(kNullPlayable, GraphCall("Play", null).raised) << "the null graph";
    SP::PlayableGraph forged{12345, 2};
    EXPECT_FALSE(Unboxed<bool>(GraphCall("IsValid", forged)));
    EXPECT_EQ(kInvalidGraph, GraphCall("Stop", forged).raised);
}

TEST_F(PlayableScriptBindings, AScriptPlayableCarriesANewBehaviourAndItsInputCountIsBounded)
{
    SP::PlayableGraph graph = NewGraph();
    struct CountCase
    {
        int32_t count;
        const char* raised;
    };
    // Both ends of the accepted range and the first value beyond each: 0 and 65536 pass, 65537 and
    // -1 are refused with different messages.
    const CountCase counts[] = {{0, ""},
                                {65536, ""},
                                {65537, "System.ArgumentException: Playable Input Count cannot be larger than 65536."},
                                {-1, "System.ArgumentException: Playable Input Count cannot be a negative number."}};
    int made = 0;
    for (const CountCase& c : counts)
    {
        const Outcome outcome = MakePlayable(graph, c.count);
        EXPECT_EQ(c.raised, outcome.raised) << c.count;
        made += outcome.raised.empty() ? 1 : 0;
    }
    // Two of the four cases succeed, so the graph must hold 2 playables. A refused count that
    // still left a node behind would show up here.
    EXPECT_EQ(made, Unboxed<int32_t>(GraphCall("GetPlayableCount", graph)));

    const SP::Playable playable = Unboxed<SP::Playable>(MakePlayable(graph, 2));
    // The argument list holds non-const pointers, hence the cast; Maker_MadeValue receives the
    // playable by value and cannot change this one.
    int32_t value = Unboxed<int32_t>(Call(Member("PlayableScriptBindingsTests", "Maker", "MadeValue", 1, kAssembly), nullptr,
                                          {const_cast<SP::Playable*>(&playable)}));
    EXPECT_EQ(7, value) << "the behaviour's constructor ran";
    SP::Playable copy = playable;
    EXPECT_TRUE(Unboxed<bool>(Extension("IsValid", copy)));

    // A behaviour object of another class is refused.
    kavrin::Object* notBehaviour = kavrin_object_new(System_Object);
    // A real object rather than null, so it is the class check that refuses it.
    EXPECT_EQ("System.ArgumentException: The behaviour of a script playable must derive from PlayableBehaviour.",
              Call(Member("PlayableScriptBindingsTests", "Maker", "CreatePlain", 2, kAssembly), nullptr, {&graph, notBehaviour}).raised);
    // The commands must be applied before the checks below, because the graph's playables go when
    // the queued destruction is carried out.
    GraphCall("Destroy", graph);
    DirectorUpdateManager::Get().ApplyCommands();
    EXPECT_FALSE(Unboxed<bool>(Extension("IsValid", copy))) << "gone with its graph";
    EXPECT_EQ(kInvalidPlayable, Extension("GetTime", copy).raised);
}

TEST_F(PlayableScriptBindings, TheExtensionMembersSetFiniteValuesAndRefuseTheOthers)
{
    SP::PlayableGraph graph = NewGraph();
    const SP::Playable playable = Unboxed<SP::Playable>(MakePlayable(graph, 0));
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct ValueCase
    {
        const char* setter;
        const char* getter;
        double value;
        const char* raised;
    };
    // The cases run in order on one playable. For speed, time and duration an accepted value comes
    // first, so a refused one has something other than the default to spoil. The delay cases leave
    // 0.5 behind for the Play check further down. NaN is reported as not finite, not as negative,
    // and -1e-9 shows that the delay has no tolerance below zero.
    const ValueCase cases[] = {
        {"SetSpeed", "GetSpeed", 2.0, ""},
        {"SetSpeed", "GetSpeed", nan, "System.ArgumentException: The playable's speed must be a finite number."},
        {"SetSpeed", "GetSpeed", -inf, "System.ArgumentException: The playable's speed must be a finite number."},
        {"SetTime", "GetTime", 1.25, ""},
        {"SetTime", "GetTime", inf, "System.ArgumentException: The playable's time must be a finite number."},
        {"SetDuration", "GetDuration", 3.5, ""},
        {"SetDuration", "GetDuration", inf, "System.ArgumentException: The playable's duration must be a finite number."},
        {"SetDelay", "GetDelay", 0.0, ""},
        {"SetDelay", "GetDelay", 0.5, ""},
        {"SetDelay", "GetDelay", -1e-9, "System.ArgumentException: The playable's delay cannot be negative."},
        {"SetDelay", "GetDelay", nan, "System.ArgumentException: The playable's delay must be a finite number."},
    };
    for (const ValueCase& c : cases)
    {
        // Read before the setter runs, because a refused value must leave exactly this one in
        // place.
        double before = Unboxed<double>(Extension(c.getter, playable));
        double value = c.value;
        EXPECT_EQ(c.raised, Extension(c.setter, playable, {&value}).raised) << c.setter << " " << c.value;
        const double after = Unboxed<double>(Extension(c.getter, playable));
        // An empty text marks an accepted value. The comparison is exact, so the setter may not
        // round or clamp: 1.25 must come back as 1.25.
        if (*c.raised == '\0')
            EXPECT_EQ(c.value, after) << c.setter;
        else
            EXPECT_EQ(before, after) << c.setter << " left the value as it was";
    }

    // The delay is still 0.5 from the last accepted case, so the zero read after Pause and Play
    // shows a real change and not a starting value.
    EXPECT_EQ(int32_t(SP::PlayState::Playing), Unboxed<int32_t>(Extension("GetPlayState", playable)));
    EXPECT_TRUE(Extension("Pause", playable).raised.empty());
    EXPECT_EQ(int32_t(SP::PlayState::Paused), Unboxed<int32_t>(Extension("GetPlayState", playable)));
    EXPECT_TRUE(Extension("Play", playable).raised.empty());
    EXPECT_EQ(int32_t(SP::PlayState::Playing), Unboxed<int32_t>(Extension("GetPlayState", playable)));
    EXPECT_EQ(0.0, Unboxed<double>(Extension("GetDelay", playable))) << "Play clears the delay";
    const SP::PlayableGraph owner = Unboxed<SP::PlayableGraph>(Extension("GetGraph", playable));
    // Handle and version are both compared, since a slot used again would keep its handle and
    // differ only in version.
    EXPECT_EQ(graph.m_Handle, owner.m_Handle);
    EXPECT_EQ(graph.m_Version, owner.m_Version);

    // Stale, forged and null handles: refused before any node is read.
    EXPECT_EQ(kNullPlayable, Extension("GetSpeed", SP::Playable{SP::kNullPlayableHandle}).raised);
    EXPECT_EQ(kInvalidPlayable, Extension("GetSpeed", SP::Playable{SP::PlayableHandle{12345, 2}}).raised);
    // The slot is live and only the version is wrong. Versions move by two when a slot is
    // released, so subtracting 2 gives a handle like one kept from an earlier use of the same
    // slot.
    SP::PlayableHandle older = playable.m_Handle;
    older.m_Version -= 2;
    EXPECT_EQ(kInvalidPlayable, Extension("Pause", SP::Playable{older}).raised);
    GraphCall("Destroy", graph);
}

TEST_F(PlayableScriptBindings, AScriptOutputTakesASourceOfItsOwnGraphOnly)
{
    SP::PlayableGraph graph = NewGraph(), other = NewGraph();
    kavrin::String* name = kavrin_string_new("out");
    const SP::PlayableOutput output =
        Unboxed<SP::PlayableOutput>(Call(Member("ZolvaEngine.Playables", "ScriptPlayableOutput", "Create", 2), nullptr, {&graph, name}));
    EXPECT_EQ(1, Unboxed<int32_t>(GraphCall("GetOutputCount", graph)));
    SP::Playable mine = Unboxed<SP::Playable>(MakePlayable(graph, 0));
    SP::Playable theirs = Unboxed<SP::Playable>(MakePlayable(other, 0));
    // The output is the first argument of these static members, so the setter is found with 2
    // parameters and the getter with 1.
    kavrin::Method* setSource = Member("ZolvaEngine.Playables", "PlayableOutputExtensions", "SetSourcePlayable", 2);
    kavrin::Method* getSource = Member("ZolvaEngine.Playables", "PlayableOutputExtensions", "GetSourcePlayable", 1);
    SP::PlayableOutput out = output;
    EXPECT_EQ("System.ArgumentException: The playable and the output belong to different graphs.", Call(setSource, nullptr, {&out, &theirs}).raised);
    // A zero handle is the null playable, so this also shows that the refused source above was not
    // stored.
    EXPECT_EQ(0, Unboxed<SP::Playable>(Call(getSource, nullptr, {&out})).m_Handle.m_Handle) << "no source yet";
    EXPECT_TRUE(Call(setSource, nullptr, {&out, &mine}).raised.empty());
    const SP::Playable source = Unboxed<SP::Playable>(Call(getSource, nullptr, {&out}));
    EXPECT_EQ(mine.m_Handle.m_Handle, source.m_Handle.m_Handle);
    EXPECT_EQ(mine.m_Handle.m_Version, source.m_Handle.m_Version);
    // The null playable is a proper argument here, whereas the playable's own members raise
    // ArgumentNullException for it.
    SP::Playable none{SP::kNullPlayableHandle};
    EXPECT_TRUE(Call(setSource, nullptr, {&out, &none}).raised.empty()) << "the null playable clears the source";
    EXPECT_EQ(0, Unboxed<SP::Playable>(Call(getSource, nullptr, {&out})).m_Handle.m_Handle);
    SP::PlayableOutput forged{SP::PlayableOutputHandle{4242, 0}};
    EXPECT_EQ("System.ArgumentException: The PlayableOutput is invalid. It has either been Destroyed or was never created.",
              Call(setSource, nullptr, {&forged, &mine}).raised);
    // The graphs are separate, so each needs its own Destroy; TearDown then applies what the two
    // calls queued.
    GraphCall("Destroy", graph);
    GraphCall("Destroy", other);
}
}
}
