// Animation clips, curves, components and playables as script code drives them, and the core
// playable types (handles, the null values, playable assets), in their own process: the animation
// runtime does not exist yet, so a fake of it answers under the same binding texts, registered
// once for the whole process (binding sites keep the first native they resolve).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/PlayableAsset.h"
#include "Scripts/Engine/CoreModule/PlayableBinding.h"
#include "Scripts/Engine/CoreModule/Playables.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::AnimationClip;
using ZolvaEngine::AnimationCurve;
using ZolvaEngine::AnimationEvent;
using ZolvaEngine::AnimationState;
using ZolvaEngine::AnimatorStateInfo;
using ZolvaEngine::Keyframe;
using ZolvaEngine::PlayMode;
using ZolvaEngine::StateInfoIndex;
using ZolvaEngine::WrapMode;
using ZolvaEngine::Playables::Playable;
using ZolvaEngine::Playables::PlayableGraph;
using ZolvaEngine::Playables::PlayableHandle;
using ZolvaEngine::Playables::PlayableOutput;
using ZolvaEngine::Playables::PlayableOutputHandle;

namespace AnimationScriptTests
{
// The four test classes registered further down all name this assembly, which keeps them apart
// from the engine modules' classes.
const char kTestAssembly[] = "AnimationScriptTests.dll";

// Looks only in the animation module's image. A missing class is recorded with EXPECT, since
// gtest's ASSERT cannot be used in a function that returns a value, so the caller goes on with a
// null class after the failure is noted.
kavrin::Class* AnimClass(const char* nameSpace, const char* name)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(ZolvaEngine::kAnimationModuleAssembly), nameSpace, name);
    EXPECT_NE(nullptr, klass) << nameSpace << "." << name;
    return klass;
}
kavrin::Class* AnimClass(const char* name) { return AnimClass("ZolvaEngine", name); }
// The ZolvaEngine.Playables namespace is looked up through the core module, while the
// ZolvaEngine.Animations playables come from the animation image and need AnimClass.
kavrin::Class* PlayablesClass(const char* name) { return CoreClass("ZolvaEngine.Playables", name); }

// Allocates and nothing more: no script constructor runs, so a test that needs one must invoke
// ".ctor" itself, as NewCurve and NewClip do. The cast is unchecked, so T has to match the layout
// of klass.
template <class T>
T* New(kavrin::Class* klass)
{
    return reinterpret_cast<T*>(kavrin_object_new(klass));
}

kavrin::String* Text(const char* text) { return kavrin_string_new(text); }

// Gives the reflection object for a class, the form in which SetCurve receives its type and in
// which GetPlayableType answers.
kavrin::corlib::TypeObject* TypeObjectOf(kavrin::Class* klass)
{
    return reinterpret_cast<kavrin::corlib::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(klass)));
}

// ---- the fake animation runtime ----

struct FakeCurve
{
    // FakeCurveAddKey searches this list by halves, so it must stay in ascending time order.
    std::vector<Keyframe> keys;
};
// One SetCurve call as the clip recorded it. The keys are a copy taken at that moment, so keys
// added to the curve afterwards do not reach the clip.
struct FakeCurveBinding
{
    std::string path;
    std::string type;
    std::string property;
    std::vector<Keyframe> keys;
};
// Texts are held as std::string, so a recorded event does not depend on the script object it was
// read from. Of the object reference only its presence is kept.
struct FakeEvent
{
    float time;
    std::string functionName;
    std::string stringParameter;
    bool hasObject;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
};
struct FakeClip
{
    std::vector<FakeCurveBinding> curves;
    std::vector<FakeEvent> events;
    // A test that wants to prove the clip's own mode is passed on has to set something other than
    // this default.
    WrapMode wrapMode = WrapMode::Loop;
};

// The state behind all the fakes, shared by every test in the process. SetUp resets only the call
// log and three switches; curves, clips, the state count, the current clip and the nodes carry
// over, so a test must set whichever of those it depends on.
struct FakeAnimationRuntime
{
    // Keyed by the number the script object holds in m_Ptr. It is an identifier here, not an
    // address, and must not be dereferenced.
    std::map<intptr_t, FakeCurve> curves;
    std::vector<intptr_t> destroyedCurves;
    // Tells a null key array from an empty one, since both leave a curve without keys.
    bool lastCreateHadArray = false;
    // Incremented before use, so the first curve is 101 and zero is not handed out as a curve.
    intptr_t nextCurve = 100;
    std::map<intptr_t, FakeClip> clips;
    intptr_t nextClip = 0x1000;
    // When set, the events come back in an Object array instead of an AnimationEvent array, to
    // provoke the getter's cast failure.
    bool eventsAsObjects = false;
    std::vector<std::string> calls;
    int32_t stateCount = 0;
    // Reading the state at this index sets stateCount to zero, as if the states vanished in the
    // middle of a walk. The value -1 matches no state and so switches this off.
    int32_t dropStatesAtIndex = -1;
    // When false, the state info call is logged but leaves the caller's record as it came.
    bool writeStateInfo = true;
    AnimationClip* clip = nullptr;
    // Playable nodes: pointer -> the script class of the node.
    std::map<intptr_t, kavrin::Class*> nodes;
};
// The registered fakes are plain functions with nowhere to carry state, so they all reach this one
// instance, which is built on first use.
FakeAnimationRuntime& Fake()
{
    static FakeAnimationRuntime fake;
    return fake;
}

// Uses at(), so a clip without a native side throws instead of quietly gaining an empty record, as
// operator[] would give it.
FakeClip& ClipOf(AnimationClip* clip) { return Fake().clips.at(clip->base.base.m_CachedPtr); }

// Copies the keys in the order given, without sorting or removing duplicates. A null array makes
// an empty curve and is noted in lastCreateHadArray.
intptr_t FakeCurveCreate(kavrin::ArrayOf<Keyframe>* keys)
{
    FakeCurve curve;
    Fake().lastCreateHadArray = keys != nullptr;
    if (keys != nullptr)
        for (uint32_t i = 0; i < keys->length; ++i)
            curve.keys.push_back((*keys)[i]);
    Fake().curves[++Fake().nextCurve] = curve;
    return Fake().nextCurve;
}
// The pointer is logged as well as erased, so a test can show both that the curve is gone and that
// it was this call that released it.
void FakeCurveDestroy(intptr_t curve)
{
    Fake().destroyedCurves.push_back(curve);
    Fake().curves.erase(curve);
}
// Keys stay sorted by time; a key at a time already present is refused with -1.
int32_t FakeCurveAddKey(AnimationCurve* self, Keyframe& key)
{
    std::vector<Keyframe>& keys = Fake().curves.at(self->m_Ptr).keys;
    // Finds the first key that is not earlier than the new one, which is both the insert position
    // and the only place an equal time can be. With keys at 0 and 1, a key at 0.5 stops at the key
    // at 1 and gets index 1.
    auto at = std::lower_bound(keys.begin(), keys.end(), key.time, [](const Keyframe& k, float t) { return k.time < t; });
    if (at != keys.end() && at->time == key.time)
        return -1;
    // Inserting may move the vector's storage, so the index is taken from the iterator that insert
    // returns and not from the old one.
    auto inserted = keys.insert(at, key);
    return static_cast<int32_t>(inserted - keys.begin());
}

// Stores the native identity in the script object, as the real constructor call would have to, and
// makes the record that ClipOf finds by it. Records are not removed, so each clip keeps its own
// number for the whole process.
void FakeCreateClip(AnimationClip* clip)
{
    clip->base.base.m_CachedPtr = ++Fake().nextClip;
    Fake().clips[clip->base.base.m_CachedPtr] = FakeClip{};
}
// A null type is recorded as "<null>" and a null curve as a binding without keys, so both calls
// stay visible to a test. A curve that is given must still be alive in the fake, because its keys
// are fetched with at().
void FakeSetCurve(AnimationClip* self, kavrin::String* path, kavrin::corlib::TypeObject* type, kavrin::String* property, AnimationCurve* curve)
{
    FakeCurveBinding binding{Utf8(path), type ? kavrin_class_get_name(kavrin_class_from_system_type(&type->header)) : "<null>", Utf8(property),
                             curve ? Fake().curves.at(curve->m_Ptr).keys : std::vector<Keyframe>{}};
    ClipOf(self).curves.push_back(binding);
}
void FakeClearCurves(AnimationClip* self) { ClipOf(self).curves.clear(); }
void FakeEnsureContinuity(AnimationClip* self) { Fake().calls.push_back("continuity"); }
// The native side copies the event's field block.
void FakeAddEvent(AnimationClip* self, kavrin::Object* evt)
{
    // The event arrives typed as a plain object, and its fields are read without a null or type
    // check. A null event therefore has to be stopped on the script side, which the clip test
    // checks.
    const AnimationEvent* e = reinterpret_cast<const AnimationEvent*>(evt);
    ClipOf(self).events.push_back({e->time, Utf8(e->functionName), Utf8(e->stringParameter), e->objectReferenceParameter != nullptr,
                                   e->floatParameter, e->intParameter, e->messageOptions});
}
// Builds new event objects from the records on each call, so a script gets copies and not the
// objects it added. The object reference is not carried back, since only its presence was
// recorded.
kavrin::Array* FakeGetEvents(AnimationClip* self)
{
    const std::vector<FakeEvent>& events = ClipOf(self).events;
    // The array has the right length but the wrong element type, and its slots are left unfilled.
    if (Fake().eventsAsObjects)
        return kavrin_array_new(System_Object, events.size());
    auto* array = reinterpret_cast<kavrin::ArrayOf<AnimationEvent*>*>(kavrin_array_new(ZolvaEngine_AnimationEvent, events.size()));
    for (size_t i = 0; i < events.size(); ++i)
    {
        AnimationEvent* e = New<AnimationEvent>(ZolvaEngine_AnimationEvent);
        e->time = events[i].time;
        e->functionName = Text(events[i].functionName.c_str());
        e->stringParameter = Text(events[i].stringParameter.c_str());
        e->floatParameter = events[i].floatParameter;
        e->intParameter = events[i].intParameter;
        e->messageOptions = events[i].messageOptions;
        (*array)[i] = e;
    }
    return reinterpret_cast<kavrin::Array*>(array);
}
WrapMode FakeWrapMode(AnimationClip* self) { return ClipOf(self).wrapMode; }
// Writes its arguments into the log as one text, so a single comparison checks them all.
// std::to_string prints a float with six decimals, which turns 0.25 into "t=0.250000".
void FakeSample(ZolvaEngine::GameObject* go, AnimationClip* clip, float time, WrapMode mode)
{
    Fake().calls.push_back("sample " + std::to_string(clip->base.base.m_CachedPtr) + " t=" + std::to_string(time) +
                           " mode=" + std::to_string(static_cast<int>(mode)) + (go ? " go" : " nogo"));
}
// The length is the latest key time over all curves, and zero when there are none. Curves that end
// at 1.5 and 0.75 give 1.5.
float FakeLength(AnimationClip* self)
{
    float length = 0.0f;
    for (const FakeCurveBinding& curve : ClipOf(self).curves)
        for (const Keyframe& key : curve.keys)
            length = std::max(length, key.time);
    return length;
}
float FakeFrameRate(AnimationClip*) { return 30.0f; }

AnimationClip* FakeAnimationClip(ZolvaEngine::Animation*) { return Fake().clip; }
void FakeStop(ZolvaEngine::Animation* self) { Fake().calls.push_back(self ? "stop" : "stop null"); }
bool FakeIsPlaying(ZolvaEngine::Animation*) { return !Fake().calls.empty(); }
bool FakePlayDefault(ZolvaEngine::Animation*, PlayMode mode)
{
    Fake().calls.push_back("play mode=" + std::to_string(static_cast<int>(mode)));
    return true;
}
bool FakePlayNamed(ZolvaEngine::Animation*, kavrin::String* name, PlayMode mode)
{
    Fake().calls.push_back("play " + Utf8(name) + " mode=" + std::to_string(static_cast<int>(mode)));
    return true;
}
int32_t FakeStateCount(ZolvaEngine::Animation*) { return Fake().stateCount; }
// Even when the count drops here, the requested state is still returned, so the enumerator can
// notice the change only when it next asks for the count. The native pointer carries the index, as
// in 0x102 for state 2, which lets a test read off the order of the walk.
AnimationState* FakeStateAt(ZolvaEngine::Animation*, int32_t index)
{
    if (index == Fake().dropStatesAtIndex)
        Fake().stateCount = 0;
    AnimationState* state = New<AnimationState>(ZolvaEngine_AnimationState);
    state->base.nativePtr = 0x100 + index;
    return state;
}

void FakeSetTrigger(ZolvaEngine::Animator*, kavrin::String* name) { Fake().calls.push_back("set " + Utf8(name)); }
void FakeResetTrigger(ZolvaEngine::Animator*, kavrin::String* name) { Fake().calls.push_back("reset " + Utf8(name)); }
void FakeStateInfo(ZolvaEngine::Animator*, int32_t layer, StateInfoIndex index, AnimatorStateInfo& info)
{
    // The log entry is made before the record is written, because it notes whether the script side
    // handed over a cleared record. It is also made when writing is switched off.
    Fake().calls.push_back("info layer=" + std::to_string(layer) + " index=" + std::to_string(static_cast<int>(index)) +
                           (info.m_NormalizedTime == 0.0f && info.m_Loop == 0 ? " zeroed" : " dirty"));
    if (Fake().writeStateInfo)
    {
        // The layer is worked into the value, so layer 2 answers 2.5 and a test can see that its
        // argument arrived.
        info.m_NormalizedTime = layer + 0.5f;
        info.m_Length = 9.0f;
    }
}
bool FakeBoundPlayables(ZolvaEngine::Animator*) { return true; }

// A handle is valid when its version is not negative and its pointer is a registered node. The
// null handle fails through its version of -1. No version is stored per node, so any version from
// zero up is accepted for a live pointer.
bool FakePlayableValid(PlayableHandle& handle) { return handle.m_Version >= 0 && Fake().nodes.count(handle.m_Handle) != 0; }
// Looks at the pointer only and ignores the version. An unknown node answers null and not an
// error.
kavrin::corlib::TypeObject* FakePlayableType(PlayableHandle& handle)
{
    auto node = Fake().nodes.find(handle.m_Handle);
    return node != Fake().nodes.end() ? TypeObjectOf(node->second) : nullptr;
}

void InstallFakeAnimationRuntime()
{
    // Later calls do nothing. gtest runs the suite's set-up again for each round of a repeated
    // run, so this can be reached more than once in a process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Each text has to match the binding it stands in for, down to the suffix. The three names
    // that end in _Injected belong to fakes that take their key or handle by reference.
    kavrin::AddInternalCall("ZolvaEngine.AnimationCurve::Internal_Create", &FakeCurveCreate);
    kavrin::AddInternalCall("ZolvaEngine.AnimationCurve::Internal_Destroy", &FakeCurveDestroy);
    kavrin::AddInternalCall("ZolvaEngine.AnimationCurve::AddKey_Internal_Injected", &FakeCurveAddKey);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::Internal_CreateAnimationClip", &FakeCreateClip);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::SetCurve", &FakeSetCurve);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::ClearCurves", &FakeClearCurves);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::EnsureQuaternionContinuity", &FakeEnsureContinuity);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::AddEventInternal", &FakeAddEvent);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::GetEventsInternal", &FakeGetEvents);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::get_wrapMode", &FakeWrapMode);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::SampleAnimation", &FakeSample);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::get_length", &FakeLength);
    kavrin::AddInternalCall("ZolvaEngine.AnimationClip::get_frameRate", &FakeFrameRate);
    kavrin::AddInternalCall("ZolvaEngine.Animation::get_clip", &FakeAnimationClip);
    kavrin::AddInternalCall("ZolvaEngine.Animation::INTERNAL_CALL_Stop", &FakeStop);
    kavrin::AddInternalCall("ZolvaEngine.Animation::get_isPlaying", &FakeIsPlaying);
    kavrin::AddInternalCall("ZolvaEngine.Animation::PlayDefaultAnimation", &FakePlayDefault);
    kavrin::AddInternalCall("ZolvaEngine.Animation::Play", &FakePlayNamed);
    kavrin::AddInternalCall("ZolvaEngine.Animation::GetStateCount", &FakeStateCount);
    kavrin::AddInternalCall("ZolvaEngine.Animation::GetStateAtIndex", &FakeStateAt);
    kavrin::AddInternalCall("ZolvaEngine.Animator::SetTriggerString", &FakeSetTrigger);
    kavrin::AddInternalCall("ZolvaEngine.Animator::ResetTriggerString", &FakeResetTrigger);
    kavrin::AddInternalCall("ZolvaEngine.Animator::GetAnimatorStateInfo", &FakeStateInfo);
    kavrin::AddInternalCall("ZolvaEngine.Animator::get_hasBoundPlayables", &FakeBoundPlayables);
    kavrin::AddInternalCall("ZolvaEngine.Playables.PlayableHandle::IsValid_Injected", &FakePlayableValid);
    kavrin::AddInternalCall("ZolvaEngine.Playables.PlayableHandle::GetPlayableType_Injected", &FakePlayableType);
}

// ---- script classes of the test: a playable asset, a behaviour with a field, a dirty listener ----

struct CountingAsset
{
    ZolvaEngine::Playables::PlayableAsset base;
    int32_t made;
};
// Overrides only CreatePlayable, so its duration and outputs show what the base class answers.
struct PlainAsset
{
    ZolvaEngine::Playables::PlayableAsset base;
};
// Registered as a PlayableBehaviour, yet its fields follow the object header directly, so the
// layout relies on that base having no instance fields. It holds one plain value and one
// reference, which a shallow copy treats differently.
struct Payload
{
    kavrin::Object header;
    int32_t weight;
    kavrin::String* label;
};
// The listener is a static method with no object to count in. The test that reads this sets it to
// zero first.
int g_DirtyCalls = 0;

// The result encodes the arguments: the graph's handle plus one, and version 7 with an owner or 3
// without. A graph of 0x40 with an owner gives 0x41 and 7, which shows that both arguments came
// through.
Playable CountingAsset_CreatePlayable(CountingAsset* self, PlayableGraph graph, ZolvaEngine::GameObject* owner)
{
    ++self->made;
    return Playable{PlayableHandle{graph.m_Handle + 1, owner != nullptr ? 7 : 3}};
}
double CountingAsset_get_duration(CountingAsset*) { return 2.5; }
Playable PlainAsset_CreatePlayable(PlainAsset*, PlayableGraph, ZolvaEngine::GameObject*) { return Playable{PlayableHandle{42, 1}}; }
void DirtyListener_Ping() { ++g_DirtyCalls; }
std::string g_OutputStream;
// Doubles the graph's handle, keeps its version and remembers the name, so a test can check every
// argument of the delegate call. A graph of {0x30, 4} gives an output of {0x60, 4}.
PlayableOutput DirtyListener_MakeOutput(PlayableGraph graph, kavrin::String* name)
{
    g_OutputStream = Utf8(name);
    return PlayableOutput{PlayableOutputHandle{graph.m_Handle * 2, graph.m_Version}};
}
}

using namespace AnimationScriptTests;

// The first argument is the variable through which tests reach the class, as in
// New<CountingAsset>. The blocks stand outside the namespace, and the using directive above lets
// them find the structs and functions by their short names.
KAVRIN_BEGIN_CLASS(AnimationScriptTests_CountingAsset, CountingAsset, kTestAssembly,
                   "public class AnimationScriptTests.CountingAsset : ZolvaEngine.Playables.PlayableAsset")
    KAVRIN_FIELD(made, "public")
    KAVRIN_METHOD(CountingAsset_CreatePlayable, "public override CreatePlayable(graph, owner)")
    KAVRIN_METHOD(CountingAsset_get_duration, "public override get_duration()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AnimationScriptTests_PlainAsset, PlainAsset, kTestAssembly,
                   "public class AnimationScriptTests.PlainAsset : ZolvaEngine.Playables.PlayableAsset")
    KAVRIN_METHOD(PlainAsset_CreatePlayable, "public override CreatePlayable(graph, owner)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AnimationScriptTests_Payload, Payload, kTestAssembly,
                   "public class AnimationScriptTests.Payload : ZolvaEngine.Playables.PlayableBehaviour")
    KAVRIN_FIELD(weight, "public")
    KAVRIN_FIELD(label, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AnimationScriptTests_DirtyListener, kavrin::Object, kTestAssembly, "public static class AnimationScriptTests.DirtyListener")
    KAVRIN_METHOD(DirtyListener_Ping, "public static Ping()")
    KAVRIN_METHOD(DirtyListener_MakeOutput, "public static MakeOutput(graph, name)")
KAVRIN_END_CLASS()

namespace
{
class AnimationScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The script runtime is started first, and the fakes are registered before the first test
        // can call a script method.
        kavrin_init("KAVRIN Root Domain");
        InstallFakeAnimationRuntime();
    }
    void SetUp() override
    {
        // Tests compare the log as a whole or by its size, so entries left by an earlier test
        // would make them fail.
        Fake().calls.clear();
        Fake().eventsAsObjects = false;
        Fake().writeStateInfo = true;
        Fake().dropStatesAtIndex = -1;
    }
};

// Builds a script array with the keys stored in it by value. List the keys in ascending time,
// because the fake curve keeps them in the order given.
kavrin::ArrayOf<Keyframe>* Keys(std::initializer_list<Keyframe> keys)
{
    auto* array = reinterpret_cast<kavrin::ArrayOf<Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, keys.size()));
    uint32_t i = 0;
    for (const Keyframe& key : keys)
        (*array)[i++] = key;
    return array;
}

AnimationCurve* NewCurve(kavrin::ArrayOf<Keyframe>* keys)
{
    AnimationCurve* curve = New<AnimationCurve>(ZolvaEngine_AnimationCurve);
    // FindMember is given parameter names, and these choose between overloads: "keys" picks this
    // constructor, while an empty list picks the one without parameters.
    Invoke<void>(FindMember(ZolvaEngine_AnimationCurve, ".ctor", {"keys"}), curve, keys);
    return curve;
}

// Runs the script constructor, which is what gives the clip its native record. ClipOf would throw
// for a clip that was merely allocated.
AnimationClip* NewClip()
{
    AnimationClip* clip = New<AnimationClip>(ZolvaEngine_AnimationClip);
    Invoke<void>(FindMember(ZolvaEngine_AnimationClip, ".ctor", {}), clip);
    return clip;
}

// Compares raw bytes, so no field can be forgotten. It is stricter than comparing floats, since
// 0.0 and -0.0 count as different.
bool SameKey(const Keyframe& a, const Keyframe& b) { return std::memcmp(&a, &b, sizeof(Keyframe)) == 0; }
}

TEST_F(AnimationScripts, ClassesRegisterWithoutStartupErrors)
{
    EXPECT_EQ(0, kavrin_startup_error_count());
    // The lookups record failures without stopping, so one run lists every missing class.
    for (const char* name : {"Animation", "AnimationState", "AnimationClip", "AnimationEvent", "Motion", "Animator", "AnimatorStateInfo",
                             "AnimatorOverrideController", "PlayMode", "WrapMode"})
        EXPECT_NE(nullptr, AnimClass(name)) << name;
    for (const char* name : {"AnimationClipPlayable", "AnimationLayerMixerPlayable", "AnimationMixerPlayable", "AnimationMotionXToDeltaPlayable",
                             "AnimationOffsetPlayable", "AnimatorControllerPlayable"})
        EXPECT_NE(nullptr, AnimClass("ZolvaEngine.Animations", name)) << name;
    for (const char* name : {"Playable", "PlayableOutput", "PlayableOutputHandle", "PlayableBinding", "PlayableAsset", "PlayableBehaviour"})
        EXPECT_NE(nullptr, PlayablesClass(name)) << name;
    // A playable is just its handle, a pointer and a version, which take 16 bytes where pointers
    // are 8 bytes wide. It crosses between script and native code by value, so both sides must
    // agree on this size.
    EXPECT_EQ(16u, static_cast<size_t>(kavrin_class_value_size(ZolvaEngine_Playables_Playable)));
}

TEST_F(AnimationScripts, CurvesBuiltInScriptOwnTheirNativeCurveAndPassWholeKeys)
{
    AnimationCurve* curve = NewCurve(Keys({{0.0f, 1.0f, 0, 0, 0, 0, 0}, {1.0f, 2.0f, 0, 0, 0, 0, 0}}));
    ASSERT_NE(0, curve->m_Ptr);
    ASSERT_EQ(1u, Fake().curves.count(curve->m_Ptr));
    EXPECT_EQ(2u, Fake().curves[curve->m_Ptr].keys.size());

    // AddKey answers the index the native curve gave; each key crosses with all seven fields.
    kavrin::Method* addKey = FindMember(ZolvaEngine_AnimationCurve, "AddKey", {"key"});
    struct Row
    {
        Keyframe key;
        int32_t index;
    };
    // The rows build on each other and on the starting keys at 0 and 1, so their order matters.
    // Adding 0.5 gives index 1, then 0.25 also lands at 1 and pushes 0.5 to 2. The key at 2 goes
    // to the end at index 4, and the second 0.5 is refused.
    const Row rows[] = {
        {{0.5f, 3.0f, 0.25f, -0.75f, 3, 0.125f, 0.875f}, 1},
        {{0.25f, 4.0f, 1.5f, 2.5f, 1, 0.5f, 0.0625f}, 1},
        {{2.0f, 5.0f, 0, 0, 0, 0, 0}, 4},
        {{0.5f, 9.0f, 0, 0, 0, 0, 0}, -1},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.index, Invoke<int32_t>(addKey, curve, row.key)) << row.key.time;
        // A refused key has index -1, which must not be used to read the list.
        if (row.index >= 0)
        {
            EXPECT_TRUE(SameKey(row.key, Fake().curves[curve->m_Ptr].keys[row.index])) << row.key.time;
        }
    }

    // Without keys the native curve is made from null; the finaliser hands the curve back.
    AnimationCurve* empty = New<AnimationCurve>(ZolvaEngine_AnimationCurve);
    Invoke<void>(FindMember(ZolvaEngine_AnimationCurve, ".ctor", {}), empty);
    // The curve made above set this to true, so false can only come from the constructor without
    // parameters.
    EXPECT_FALSE(Fake().lastCreateHadArray);
    // Read with at(), because operator[] would add an empty curve for an unknown pointer and the
    // check would then pass for the wrong reason.
    EXPECT_TRUE(Fake().curves.at(empty->m_Ptr).keys.empty());
    // The finaliser is called by hand, so the check does not depend on when the garbage collector
    // runs.
    Invoke<void>(FindMember(ZolvaEngine_AnimationCurve, "Finalize", {}), empty);
    ASSERT_FALSE(Fake().destroyedCurves.empty());
    EXPECT_EQ(empty->m_Ptr, Fake().destroyedCurves.back());
    EXPECT_EQ(0u, Fake().curves.count(empty->m_Ptr));
}

TEST_F(AnimationScripts, ClipsBuiltInScriptCollectCurvesAndEvents)
{
    AnimationClip* clip = NewClip();
    ASSERT_NE(0, clip->base.base.m_CachedPtr) << "the native clip exists before the constructor returns";
    // The curve with the later end is added first, so a length taken from the last curve would
    // give 0.75 and not the expected 1.5.
    AnimationCurve* x = NewCurve(Keys({{0.0f, 0.0f, 0, 0, 0, 0, 0}, {1.5f, 1.0f, 0, 0, 0, 0, 0}}));
    AnimationCurve* y = NewCurve(Keys({{0.0f, 0.0f, 0, 0, 0, 0, 0}, {0.75f, 2.0f, 0, 0, 0, 0, 0}}));
    kavrin::Method* setCurve = FindMember(ZolvaEngine_AnimationClip, "SetCurve", {"relativePath", "type", "propertyName", "curve"});
    kavrin::corlib::TypeObject* transform = TypeObjectOf(CoreClass("Transform"));
    Invoke<void>(setCurve, clip, Text("Root/Arm"), transform, Text("localPosition.x"), x);
    Invoke<void>(setCurve, clip, Text("Root/Arm"), transform, Text("localPosition.y"), y);
    // Stops the test here if a curve is missing, since the next lines read the second entry.
    ASSERT_EQ(2u, ClipOf(clip).curves.size());
    EXPECT_EQ("Root/Arm", ClipOf(clip).curves[1].path);
    EXPECT_EQ("Transform", ClipOf(clip).curves[1].type);
    EXPECT_EQ("localPosition.y", ClipOf(clip).curves[1].property);
    EXPECT_EQ(1.5f, Invoke<float>(FindMember(ZolvaEngine_AnimationClip, "get_length", {}), clip));
    EXPECT_EQ(30.0f, Invoke<float>(FindMember(ZolvaEngine_AnimationClip, "get_frameRate", {}), clip));
    Invoke<void>(FindMember(ZolvaEngine_AnimationClip, "ClearCurves", {}), clip);
    EXPECT_TRUE(ClipOf(clip).curves.empty());
    EXPECT_EQ(0.0f, Invoke<float>(FindMember(ZolvaEngine_AnimationClip, "get_length", {}), clip));

    // A new event starts from zero and empty texts; the native side copies the fields it is given.
    AnimationEvent* evt = New<AnimationEvent>(ZolvaEngine_AnimationEvent);
    // The fields are made dirty before the constructor runs. Otherwise the zeros checked below
    // could come from the allocation and prove nothing about the constructor.
    evt->time = 99.0f;
    evt->intParameter = 5;
    Invoke<void>(FindMember(ZolvaEngine_AnimationEvent, ".ctor", {}), evt);
    EXPECT_EQ(0.0f, evt->time);
    EXPECT_EQ(0, evt->intParameter);
    EXPECT_EQ("", Utf8(evt->functionName));
    EXPECT_EQ("", Utf8(evt->stringParameter));
    evt->time = 0.5f;
    evt->functionName = Text("OnStep");
    evt->stringParameter = Text("left");
    evt->floatParameter = 0.25f;
    evt->intParameter = 3;
    evt->messageOptions = 1;
    kavrin::Method* addEvent = FindMember(ZolvaEngine_AnimationClip, "AddEvent", {"evt"});
    Invoke<void>(addEvent, clip, evt);
    // The failed call must also leave no trace, which is why the next line still expects exactly
    // one event.
    EXPECT_EQ("System.ArgumentNullException", RaisedBy([&] { Invoke<void>(addEvent, clip, static_cast<AnimationEvent*>(nullptr)); }).type);
    ASSERT_EQ(1u, ClipOf(clip).events.size());
    // Refers into the clip's own list, so no further event may be added while it is in use.
    const FakeEvent& copied = ClipOf(clip).events[0];
    EXPECT_EQ(0.5f, copied.time);
    EXPECT_EQ("OnStep", copied.functionName);
    EXPECT_EQ("left", copied.stringParameter);
    EXPECT_FALSE(copied.hasObject);
    EXPECT_EQ(0.25f, copied.floatParameter);
    EXPECT_EQ(3, copied.intParameter);
    EXPECT_EQ(1, copied.messageOptions);

    kavrin::Method* events = FindMember(ZolvaEngine_AnimationClip, "get_events", {});
    auto* list = Invoke<kavrin::ArrayOf<AnimationEvent*>*>(events, clip);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1u, list->length);
    EXPECT_EQ("OnStep", Utf8((*list)[0]->functionName));
    Fake().eventsAsObjects = true;
    // The exception has to come from the getter itself. The result is asked for as a plain object,
    // so this call site demands no event array of its own.
    EXPECT_EQ("System.InvalidCastException", RaisedBy([&] { Invoke<kavrin::Object*>(events, clip); }).type);

    // Sampling passes this clip and its wrap mode.
    ZolvaEngine::GameObject* go = New<ZolvaEngine::GameObject>(CoreClass("GameObject"));
    // Changed on the native side only, so "mode=4" in the log shows that the script asked the clip
    // for its mode when sampling.
    ClipOf(clip).wrapMode = WrapMode::PingPong;
    Invoke<void>(FindMember(ZolvaEngine_AnimationClip, "SampleAnimation", {"go", "time"}), clip, go, 0.25f);
    ASSERT_EQ(1u, Fake().calls.size());
    EXPECT_EQ("sample " + std::to_string(clip->base.base.m_CachedPtr) + " t=0.250000 mode=4 go", Fake().calls[0]);
}

TEST_F(AnimationScripts, AnimationStatesEnumerateWhileTheCountHolds)
{
    ZolvaEngine::Animation* animation = New<ZolvaEngine::Animation>(AnimClass("Animation"));
    kavrin::Method* getEnumerator = FindMember(AnimClass("Animation"), "GetEnumerator", {});
    kavrin::Class* enumeratorClass = ZolvaEngine_Animation_Enumerator;
    kavrin::Method* moveNext = FindMember(enumeratorClass, "MoveNext", {});
    kavrin::Method* current = FindMember(enumeratorClass, "get_Current", {});
    // Walks to the end and collects the native pointer of each state, which FakeStateAt derives
    // from the index. It leaves the enumerator used up, as the Reset check below needs.
    auto walk = [&](kavrin::Object* enumerator) {
        std::vector<intptr_t> seen;
        while (Invoke<bool>(moveNext, enumerator))
            seen.push_back(Invoke<AnimationState*>(current, enumerator)->base.nativePtr);
        return seen;
    };
    struct Row
    {
        int32_t count;
        int32_t dropAt;
        std::vector<intptr_t> states;
    };
    const Row rows[] = {
        {3, -1, {0x100, 0x101, 0x102}},
        {0, -1, {}},
        {3, 1, {0x100, 0x101}},  // the count drops to zero while state 1 is read: the next advance ends
    };
    for (const Row& row : rows)
    {
        // Set again for each row, because a row with a drop leaves the count at zero and SetUp
        // does not restore it.
        Fake().stateCount = row.count;
        Fake().dropStatesAtIndex = row.dropAt;
        EXPECT_EQ(row.states, walk(Invoke<kavrin::Object*>(getEnumerator, animation))) << row.count << " " << row.dropAt;
    }

    // Reset starts over; without its animation the enumerator raises.
    Fake().stateCount = 2;
    Fake().dropStatesAtIndex = -1;
    kavrin::Object* enumerator = Invoke<kavrin::Object*>(getEnumerator, animation);
    // The first walk uses the enumerator up, so the second can find two states again only if Reset
    // really moved it back to the start.
    EXPECT_EQ(2u, walk(enumerator).size());
    Invoke<void>(FindMember(enumeratorClass, "Reset", {}), enumerator);
    EXPECT_EQ(2u, walk(enumerator).size());
    // Built by hand, because GetEnumerator always passes its own animation on. The constructor
    // accepts the null, and the exception comes at the first MoveNext.
    kavrin::Object* orphan = kavrin_object_new(enumeratorClass);
    Invoke<void>(FindMember(enumeratorClass, ".ctor", {"outer"}), orphan, static_cast<ZolvaEngine::Animation*>(nullptr));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<bool>(moveNext, orphan); }).type);
}

TEST_F(AnimationScripts, PlayOverloadsAndTriggersForwardTheirDefaults)
{
    kavrin::Class* animationClass = AnimClass("Animation");
    ZolvaEngine::Animation* animation = New<ZolvaEngine::Animation>(animationClass);
    Invoke<bool>(FindMember(animationClass, "Play", {}), animation);
    // StopSameLayer is logged as 0 and StopAll as 4. The calls that leave out the mode must log 0
    // as well, which shows that StopSameLayer is their default.
    Invoke<bool>(FindMember(animationClass, "Play", {"mode"}), animation, PlayMode::StopSameLayer);
    Invoke<bool>(FindMember(animationClass, "Play", {"mode"}), animation, PlayMode::StopAll);
    Invoke<bool>(FindMember(animationClass, "Play", {"animation"}), animation, Text("walk"));
    Invoke<bool>(FindMember(animationClass, "Play", {"animation", "mode"}), animation, Text("walk"), PlayMode::StopSameLayer);
    Invoke<void>(FindMember(animationClass, "Stop", {}), animation);
    EXPECT_EQ((std::vector<std::string>{"play mode=0", "play mode=0", "play mode=4", "play walk mode=0", "play walk mode=0", "stop"}),
              Fake().calls);
    AnimationClip* clip = NewClip();
    Fake().clip = clip;
    EXPECT_EQ(clip, Invoke<AnimationClip*>(FindMember(animationClass, "get_clip", {}), animation));

    // The second half compares the whole log again, so the entries of the play calls have to go.
    Fake().calls.clear();
    kavrin::Class* animatorClass = AnimClass("Animator");
    ZolvaEngine::Animator* animator = New<ZolvaEngine::Animator>(animatorClass);
    Invoke<void>(FindMember(animatorClass, "SetTrigger", {"name"}), animator, Text("Highlighted"));
    Invoke<void>(FindMember(animatorClass, "ResetTrigger", {"name"}), animator, Text("Pressed"));
    kavrin::Method* stateInfo = FindMember(animatorClass, "GetCurrentAnimatorStateInfo", {"layerIndex"});
    AnimatorStateInfo info = Invoke<AnimatorStateInfo>(stateInfo, animator, int32_t{2});
    // The getter belongs to a value type, so it is called on the address of the record. It returns
    // the normalized time, which the fake set to 2 + 0.5 for layer 2.
    EXPECT_EQ(2.5f, Invoke<float>(FindMember(AnimClass("AnimatorStateInfo"), "get_stateTime", {}), &info));
    EXPECT_EQ(9.0f, info.m_Length);
    // A native side that writes nothing leaves the zeroed record.
    Fake().writeStateInfo = false;
    AnimatorStateInfo untouched = Invoke<AnimatorStateInfo>(stateInfo, animator, int32_t{1});
    AnimatorStateInfo zero{};
    // Compares the whole record byte by byte, so a stray write to any field would show.
    EXPECT_EQ(0, std::memcmp(&untouched, &zero, sizeof(zero)));
    // Both calls appear although the second wrote nothing. "index=0" is the choice the script
    // method makes for the current state, and "zeroed" shows that it clears the record before each
    // call.
    EXPECT_EQ((std::vector<std::string>{"set Highlighted", "reset Pressed", "info layer=2 index=0 zeroed", "info layer=1 index=0 zeroed"}),
              Fake().calls);
    const bool hasBoundPlayables = Invoke<bool>(FindMember(animatorClass, "get_hasBoundPlayables", {}), animator);
    EXPECT_TRUE(hasBoundPlayables);
}

TEST_F(AnimationScripts, OverrideControllerRaisesItsDirtyCallbackWhenSet)
{
    kavrin::Class* klass = AnimClass("AnimatorOverrideController");
    // Typed as the base object because no struct for this class is used here. The allocation goes
    // by the class, so there is still room for the callback field behind the base part.
    auto* controller = New<ZolvaEngine::Object>(klass);
    kavrin::Method* invalidate = FindMember(klass, "OnInvalidateOverrideController", {"controller"});
    g_DirtyCalls = 0;
    // With no callback set the call must simply return, without raising and without counting.
    Invoke<void>(invalidate, nullptr, controller);
    EXPECT_EQ(0, g_DirtyCalls);
    kavrin::Class* callbackClass = nullptr;
    // The delegate type is nested in the controller class, so it is found by walking the nested
    // types. The iterator has to start at null and is advanced by each call.
    void* iterator = nullptr;
    while (kavrin::Class* nested = kavrin_class_get_nested_types(klass, &iterator))
        if (std::strcmp(kavrin_class_get_name(nested), "OnOverrideControllerDirtyCallback") == 0)
            callbackClass = nested;
    ASSERT_NE(nullptr, callbackClass);
    // Ping is static, so the delegate gets no target object. The last argument of the lookup is
    // the number of parameters.
    kavrin::Object* callback =
        kavrin_delegate_new(callbackClass, nullptr, kavrin_class_get_method_from_name(AnimationScriptTests_DirtyListener, "Ping", 0));
    ASSERT_NE(nullptr, callback);
    // Writes the callback straight into the first field behind the base object. This relies on
    // that position: a field added ahead of it, in this class or in one between it and Object,
    // would send the pointer to the wrong place.
    std::memcpy(reinterpret_cast<char*>(controller) + sizeof(ZolvaEngine::Object), &callback, sizeof(callback));
    Invoke<void>(invalidate, nullptr, controller);
    EXPECT_EQ(1, g_DirtyCalls);
}

// ---- playables ----

TEST_F(AnimationScripts, PlayableHandlesCompareByPointerAndVersion)
{
    kavrin::Class* handleClass = PlayablesClass("PlayableHandle");
    kavrin::Class* outputClass = PlayablesClass("PlayableOutputHandle");
    // Static methods are invoked with a null instance as the second argument.
    const PlayableHandle null = Invoke<PlayableHandle>(FindMember(handleClass, "get_Null", {}), nullptr);
    EXPECT_EQ(0, null.m_Handle);
    EXPECT_EQ(-1, null.m_Version);
    const PlayableOutputHandle nullOutput = Invoke<PlayableOutputHandle>(FindMember(outputClass, "get_Null", {}), nullptr);
    EXPECT_EQ(0, nullOutput.m_Handle);
    EXPECT_EQ(-1, nullOutput.m_Version);

    kavrin::Method* equality = FindMember(handleClass, "op_Equality", {"x", "y"});
    // The two Equals overloads differ in their parameter names, "other" for the typed one and "p"
    // for the one that takes an object.
    kavrin::Method* equalsHandle = FindMember(handleClass, "Equals", {"other"});
    kavrin::Method* equalsObject = FindMember(handleClass, "Equals", {"p"});
    kavrin::Method* outputEquality = FindMember(outputClass, "op_Equality", {"lhs", "rhs"});
    struct Row
    {
        PlayableHandle a, b;
        bool equal;
    };
    // The unequal rows differ in just one field, so a comparison that skipped the pointer or the
    // version would fail. The second row shows that a zero pointer alone does not make the null
    // handle; the version must be -1 too.
    const Row rows[] = {
        {{0, -1}, {0, -1}, true},
        {{0, -1}, {0, 0}, false},
        {{0x5000, 3}, {0x5000, 3}, true},
        {{0x5000, 3}, {0x5000, 4}, false},
        {{0x5000, 3}, {0x5008, 3}, false},
    };
    for (const Row& row : rows)
    {
        // The rows are const, while the instance methods need the address of a handle they may
        // change, so they work on a copy.
        PlayableHandle a = row.a;
        EXPECT_EQ(row.equal, Invoke<bool>(equality, nullptr, row.a, row.b)) << row.a.m_Handle << "/" << row.b.m_Version;
        EXPECT_EQ(row.equal, Invoke<bool>(equalsHandle, &a, row.b));
        EXPECT_EQ(row.equal, Invoke<bool>(equalsObject, &a, kavrin_value_box(handleClass, &row.b)));
        PlayableOutputHandle x{row.a.m_Handle, row.a.m_Version}, y{row.b.m_Handle, row.b.m_Version};
        EXPECT_EQ(row.equal, Invoke<bool>(outputEquality, nullptr, x, y));
        // A boxed output handle is never equal to a node handle, whatever its fields.
        EXPECT_FALSE(Invoke<bool>(equalsObject, &a, kavrin_value_box(outputClass, &y)));
    }
    PlayableHandle any{0x5000, 3};
    // A null object must answer false and not raise.
    EXPECT_FALSE(Invoke<bool>(equalsObject, &any, static_cast<kavrin::Object*>(nullptr)));

    // The hash: the pointer's 64-bit hash (its halves XORed) XOR the version.
    kavrin::Method* hash = FindMember(handleClass, "GetHashCode", {});
    struct HashRow
    {
        PlayableHandle handle;
        int32_t hash;
    };
    // In the last row the halves are 1 and 2, which XOR to 3, and 3 XOR 4 gives 7. In the third,
    // 0x78 XOR 0x0F gives 0x77 in the low byte. The first has a zero pointer, so the version of -1
    // is the whole hash.
    const HashRow hashes[] = {
        {{0, -1}, -1},
        {{0x12345678, 0}, 0x12345678},
        {{0x12345678, 0x0F}, 0x12345677},
        {{static_cast<intptr_t>(0x0000000100000002ll), 4}, 0x7},
    };
    // Each row is copied because the method is called on the handle's address.
    for (HashRow row : hashes)
        EXPECT_EQ(row.hash, Invoke<int32_t>(hash, &row.handle)) << std::hex << row.handle.m_Handle;
}

TEST_F(AnimationScripts, NullPlayablesAndTheEmptyBindingDefaults)
{
    kavrin::Class* playableClass = PlayablesClass("Playable");
    const Playable null = Invoke<Playable>(FindMember(playableClass, "get_Null", {}), nullptr);
    EXPECT_EQ(0, null.m_Handle.m_Handle);
    EXPECT_EQ(-1, null.m_Handle.m_Version);
    Playable made{};
    // A constructor of a value type fills the storage it is given, so it gets the address of made
    // and returns nothing.
    Invoke<void>(FindMember(playableClass, ".ctor", {"handle"}), &made, PlayableHandle{9, 2});
    EXPECT_EQ(9, Invoke<PlayableHandle>(FindMember(playableClass, "GetHandle", {}), &made).m_Handle);
    EXPECT_FALSE(Invoke<bool>(FindMember(playableClass, "Equals", {"other"}), &made, null));
    EXPECT_TRUE(Invoke<bool>(FindMember(playableClass, "Equals", {"other"}), &made, Playable{{9, 2}}));
    const PlayableOutput nullOutput = Invoke<PlayableOutput>(FindMember(PlayablesClass("PlayableOutput"), "get_Null", {}), nullptr);
    EXPECT_EQ(-1, nullOutput.m_Handle.m_Version);

    auto* none = ZolvaEngine::Playables::PlayableBinding_get_None();
    ASSERT_NE(nullptr, none);
    // No outputs means an array of length zero, not null, so callers can loop over it without a
    // check.
    EXPECT_EQ(0u, none->length);
    EXPECT_EQ(PlayablesClass("PlayableBinding"), kavrin_class_get_element_class(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(none))));
    EXPECT_TRUE(std::isinf(ZolvaEngine::Playables::PlayableBinding_get_DefaultDuration()));
    EXPECT_GT(ZolvaEngine::Playables::PlayableBinding_get_DefaultDuration(), 0.0);

    // A binding makes its output through its method, with the graph and its stream name; without a
    // method it has none.
    kavrin::Class* bindingClass = PlayablesClass("PlayableBinding");
    kavrin::Method* createOutput = FindMember(bindingClass, "CreateOutput", {"graph"});
    ZolvaEngine::Playables::PlayableBinding binding{};
    binding.m_StreamName = Text("Arm");
    // Without a method the answer is the null output, recognised by its version of -1, and nothing
    // is raised.
    EXPECT_EQ(-1, Invoke<PlayableOutput>(createOutput, &binding, PlayableGraph{0x30, 4}).m_Handle.m_Version);
    // MakeOutput is static, so there is no target. It is looked up with two parameters, the graph
    // and the name, which the binding supplies.
    binding.m_CreateOutputMethod = reinterpret_cast<ZolvaEngine::Playables::PlayableBindingCreateOutputMethod*>(
        kavrin_delegate_new(ZolvaEngine_Playables_PlayableBinding_CreateOutputMethod, nullptr,
                            kavrin_class_get_method_from_name(AnimationScriptTests_DirtyListener, "MakeOutput", 2)));
    ASSERT_NE(nullptr, binding.m_CreateOutputMethod);
    const PlayableOutput output = Invoke<PlayableOutput>(createOutput, &binding, PlayableGraph{0x30, 4});
    // Twice the graph's 0x30, as MakeOutput computes it, so the value proves that the delegate ran
    // and received this graph.
    EXPECT_EQ(0x60, output.m_Handle.m_Handle);
    EXPECT_EQ(4, output.m_Handle.m_Version);
    EXPECT_EQ("Arm", g_OutputStream);
}

TEST_F(AnimationScripts, PlayableAssetsAnswerTheGraphThroughTheirVirtualMembers)
{
    kavrin::Class* assetClass = PlayablesClass("PlayableAsset");
    kavrin::Method* create = FindMember(assetClass, "Internal_CreatePlayable", {"asset", "graph", "go", "ptr"});
    kavrin::Method* duration = FindMember(assetClass, "Internal_GetPlayableAssetDuration", {"asset", "ptrToDouble"});
    auto* counting = New<CountingAsset>(AnimationScriptTests_CountingAsset);
    auto* plain = New<PlainAsset>(AnimationScriptTests_PlainAsset);
    // A nonzero native pointer is what makes an asset count as alive. The two values are mere
    // markers.
    counting->base.base.base.m_CachedPtr = 0x7000;
    plain->base.base.base.m_CachedPtr = 0x7100;
    ZolvaEngine::GameObject* owner = New<ZolvaEngine::GameObject>(CoreClass("GameObject"));

    // A live asset makes its own playable; the result is written whole at the address.
    Playable result{{-5, 77}};
    // The address for the result travels as an integer, so the variable must stay alive until the
    // call returns.
    Invoke<void>(create, nullptr, counting, PlayableGraph{0x40, 1}, owner, reinterpret_cast<intptr_t>(&result));
    EXPECT_EQ(0x41, result.m_Handle.m_Handle);
    EXPECT_EQ(7, result.m_Handle.m_Version);
    EXPECT_EQ(1, counting->made);

    // A destroyed asset compares equal to null: the null playable is written and nothing is made.
    counting->base.base.base.m_CachedPtr = 0;
    result = Playable{{-5, 77}};
    Invoke<void>(create, nullptr, counting, PlayableGraph{0x40, 1}, owner, reinterpret_cast<intptr_t>(&result));
    EXPECT_EQ(0, result.m_Handle.m_Handle);
    EXPECT_EQ(-1, result.m_Handle.m_Version);
    // Still 1 from the first call, so CreatePlayable was not reached for the destroyed asset.
    EXPECT_EQ(1, counting->made);
    result = Playable{{-5, 77}};
    Invoke<void>(create, nullptr, static_cast<CountingAsset*>(nullptr), PlayableGraph{0x40, 1}, owner, reinterpret_cast<intptr_t>(&result));
    EXPECT_EQ(-1, result.m_Handle.m_Version);

    // Durations: an override answers; an asset that does not override lasts forever.
    double seconds = 0;
    // The asset still counts as destroyed here, with its native pointer at zero, and yet its
    // override answers. Unlike creating a playable, asking for the duration does not test whether
    // the asset is alive.
    Invoke<void>(duration, nullptr, counting, reinterpret_cast<intptr_t>(&seconds));
    EXPECT_EQ(2.5, seconds);
    Invoke<void>(duration, nullptr, plain, reinterpret_cast<intptr_t>(&seconds));
    EXPECT_TRUE(std::isinf(seconds) && seconds > 0);
    // An asset without its own outputs answers with an empty array, so the length can be read
    // directly.
    EXPECT_EQ(0u, Invoke<kavrin::Array*>(FindMember(assetClass, "get_outputs", {}), plain)->length);

    // A zero address is refused before anything runs; a missing asset has no duration.
    plain->base.base.base.m_CachedPtr = 0x7100;
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(create, nullptr, plain, PlayableGraph{}, owner, intptr_t{0}); }).type);
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(duration, nullptr, plain, intptr_t{0}); }).type);
    // A known value, so the last check can tell that nothing was written before the exception.
    seconds = 1.0;
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Invoke<void>(duration, nullptr, static_cast<PlainAsset*>(nullptr), reinterpret_cast<intptr_t>(&seconds)); }).type);
    EXPECT_EQ(1.0, seconds);
}

TEST_F(AnimationScripts, PlayableBehaviourClonesAreShallowCopiesOfTheSameType)
{
    auto* payload = New<Payload>(AnimationScriptTests_Payload);
    payload->weight = 12;
    payload->label = Text("shared");
    auto* copy = Invoke<Payload*>(FindMember(PlayablesClass("PlayableBehaviour"), "Clone", {}), payload);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(payload, copy);
    // The clone must have the class of the object itself, not that of PlayableBehaviour, where
    // Clone is declared.
    EXPECT_EQ(AnimationScriptTests_Payload, kavrin_object_get_class(&copy->header));
    EXPECT_EQ(12, copy->weight);
    // Compares the pointers and not the texts, so an equal but separate string would fail.
    EXPECT_EQ(payload->label, copy->label) << "referenced objects are shared, not copied";
}

TEST_F(AnimationScripts, AnimationPlayablesTakeOnlyTheirOwnKindOfValidHandle)
{
    // Replaces the whole node table, so the pointers that count as live are just these three.
    Fake().nodes = {{0x10, AnimClass("ZolvaEngine.Animations", "AnimationClipPlayable")},
                    {0x20, AnimClass("ZolvaEngine.Animations", "AnimatorControllerPlayable")},
                    {0x30, PlayablesClass("Playable")}};
    struct Row
    {
        const char* wrapper;
        PlayableHandle handle;
        const char* raised;
    };
    // The type is checked only for a valid handle. The null handle and the unknown 0x77 are
    // therefore accepted by a wrapper, while a live node of another type raises. Node 0x30 shows
    // that a plain Playable does not pass for a more specific one.
    const Row rows[] = {
        {"AnimationClipPlayable", {0x10, 1}, ""},
        {"AnimationClipPlayable", {0, -1}, ""},
        {"AnimationClipPlayable", {0x77, 1}, ""},  // not a live node: invalid, kept as it is
        {"AnimationClipPlayable", {0x20, 1}, "System.InvalidCastException"},
        {"AnimationMixerPlayable", {0x10, 1}, "System.InvalidCastException"},
        {"AnimationOffsetPlayable", {0x30, 1}, "System.InvalidCastException"},
        {"AnimatorControllerPlayable", {0x20, 1}, ""},
        {"AnimationLayerMixerPlayable", {0, -1}, ""},
        {"AnimationMotionXToDeltaPlayable", {0, -1}, ""},
    };
    for (const Row& row : rows)
    {
        kavrin::Class* klass = AnimClass("ZolvaEngine.Animations", row.wrapper);
        // A wrapper holds nothing but its handle, so a bare handle can serve as its storage. The
        // odd starting values show whether the constructor wrote to it.
        PlayableHandle wrapper{-1, -9};
        Raised raised = RaisedBy([&] { Invoke<void>(FindMember(klass, ".ctor", {"handle"}), &wrapper, row.handle); });
        EXPECT_EQ(row.raised, raised.type) << row.wrapper << " " << row.handle.m_Handle;
        // After an exception the content of the wrapper is not part of what is checked.
        if (raised.type.empty())
        {
            EXPECT_EQ(row.handle.m_Handle, wrapper.m_Handle);
            EXPECT_EQ(row.handle.m_Version, wrapper.m_Version);
        }
        const PlayableHandle null = Invoke<PlayableHandle>(FindMember(klass, "get_Null", {}), nullptr);
        EXPECT_EQ(0, null.m_Handle) << row.wrapper;
        EXPECT_EQ(-1, null.m_Version) << row.wrapper;
    }

    kavrin::Class* clip = AnimClass("ZolvaEngine.Animations", "AnimationClipPlayable");
    PlayableHandle a{0x10, 1};
    EXPECT_TRUE(Invoke<bool>(FindMember(clip, "Equals", {"other"}), &a, PlayableHandle{0x10, 1}));
    EXPECT_FALSE(Invoke<bool>(FindMember(clip, "Equals", {"other"}), &a, PlayableHandle{0x10, 2}));

    // The controller playable takes a handle once, with the same type check.
    kavrin::Class* controller = AnimClass("ZolvaEngine.Animations", "AnimatorControllerPlayable");
    kavrin::Method* setHandle = FindMember(controller, "SetHandle", {"handle"});
    PlayableHandle held{0, -1};
    EXPECT_EQ("System.InvalidCastException", RaisedBy([&] { Invoke<void>(setHandle, &held, PlayableHandle{0x10, 1}); }).type);
    // The refused handle must not be stored. The wrapper stays null, which is what allows the next
    // call to set it.
    EXPECT_EQ(-1, held.m_Version);
    Invoke<void>(setHandle, &held, PlayableHandle{0x20, 1});
    EXPECT_EQ(0x20, held.m_Handle);
    // The second handle is of the right type and valid for the fake, so only the handle already
    // held can be the reason for refusing it. The version then stays 1, which shows that the first
    // handle was kept.
    EXPECT_EQ("System.InvalidOperationException", RaisedBy([&] { Invoke<void>(setHandle, &held, PlayableHandle{0x20, 2}); }).type);
    EXPECT_EQ(1, held.m_Version);
}
