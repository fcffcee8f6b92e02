// Script components over real player-loop frames, in their own process (the scripting runtime and
// the scripting manager start once): the lifecycle order (a table of cases on a recording class),
// class validation into the shared script cache, coroutines of every yield kind and their stop
// rules, invokes, engine messages, ScriptableObjects, and script exceptions that are logged while
// the frame goes on.

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptMethodCache.h"
#include "Runtime/Mono/ScriptExecutionOrderTable.h"
#include "Runtime/Scripting/ScriptingArrayConversions.h"
#include "Runtime/Scripting/ScriptingComponentQueries.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Application.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <functional>
#include <string>
#include <vector>

// Drives native script components through hand-stepped player-loop frames and compares the text
// their script callbacks leave behind. Script classes declared here append lines such as
// "Update@2" to one global log; a test attaches components, steps frames through the fixture,
// takes the log and compares it with the exact lines expected. The fixture starts the runtime,
// managers and loop once for the suite, so the frame counter, the time manager and the script
// caches carry over from test to test. Each test therefore counts frames from a mark and has to
// undo what it changes in global state.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // The fixture's SetUpTestSuite calls RunStaticInitCreate itself, ahead of class registration
    // and the object layer, so the boot code is told to leave that step out.
    options.runStaticInit = false;
    return options;
}

namespace
{
// Image name under which the script classes below are registered and looked up again. One class is
// placed in another assembly on purpose, to test requirements that cross assemblies.
const char kAssembly[] = "ScriptComponentTests.dll";
// Length of a test frame, and also the fixed timestep, which is why one frame shows one
// FixedUpdate. Waits are written against it: 0.25 s is still pending after two frames (0.2 s) and
// due in the third (0.3 s).
constexpr double kFrameSeconds = 0.1;

// Behaviour switches of a recorder.
enum RecorderMode
{
    // The values are bits and may be combined. A recorder given 8 | 16 first switches the other
    // components off and then throws, both in the same Update.
    kThrowInAwake = 1,
    kDisableInAwake = 2,
    kRecordFixed = 4,
    // The "Update" line is logged before the raise, so a throwing recorder still shows that it was
    // called.
    kThrowInUpdate = 8,
    kDisableOthersInUpdate = 16,
};

// Native layout of the script class. The field order has to match the engine's base class: the
// object header, then the pointer to the native component, then the class's own field, which the
// class declaration publishes by the name "mode".
struct Recorder
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    int32_t mode;
};

// Same start as Recorder but without a mode field. Derived and DeepNeedy embed it as their base,
// which is how inheritance between script classes is laid out here.
struct RecorderBase
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};

struct Derived
{
    RecorderBase base;
};

// Layout of a custom yield instruction. It has no native pointer, because the class descends from
// CustomYieldInstruction and not from the engine's Object.
struct CountdownWait
{
    kavrin::Object header;
    int32_t frames;
};

// Shared by all recording callbacks and emptied by Take and by SetUp. Order in this vector is
// order of execution, so comparing it whole also proves that nothing else ran in between.
std::vector<std::string> g_Log;
// The player loop's frame count only grows; entries show frames counted from the test's mark.
int g_Frame = 0;
// Value of g_Frame that counts as frame 0 in log lines. With g_Frame at 57 and the mark at 55, a
// line logged now ends in "@2".
int g_FrameMark = 0;

// Makes the current frame number the new zero. Calling it just before an action lets expected
// lines use small fixed numbers, whatever number of frames earlier tests have run.
void MarkFrame()
{
    g_FrameMark = g_Frame;
}

int RelativeFrame()
{
    return g_Frame - g_FrameMark;
}

// Adds the relative frame to the text, so that one string comparison checks what ran, in which
// order and in which frame.
void Log(const std::string& text)
{
    g_Log.push_back(text + "@" + std::to_string(RelativeFrame()));
}

// Reads the native component back from the script object. The result is usable just while the two
// are connected; the pointer is null once the native side has been detached.
MonoBehaviour* NativeOf(Recorder* self)
{
    return reinterpret_cast<MonoBehaviour*>(self->m_CachedPtr);
}

void Recorder_Awake(Recorder* self)
{
    Log("Awake");
    // Raising leaves the function at once, so with both Awake switches set the disabling below
    // would not be reached.
    if (self->mode & kThrowInAwake)
        kavrin_raise_invalid_operation("awake failed");
    // Goes through the native component, as the enabled property does for script code. It happens
    // while Awake is still running, that is, before OnEnable would be due.
    if (self->mode & kDisableInAwake)
        NativeOf(self)->SetEnabled(false);
}
void Recorder_OnEnable(Recorder*) { Log("OnEnable"); }
void Recorder_Start(Recorder*) { Log("Start"); }
// The components a kDisableOthersInUpdate recorder switches off from its Update.
std::vector<MonoBehaviour*> g_ToDisable;

void Recorder_Update(Recorder* self)
{
    Log("Update");
    // Runs inside the manager's Update pass, so it takes components out of the list that is being
    // walked. It has to stay ahead of the throw below, which would skip it.
    if (self->mode & kDisableOthersInUpdate)
        for (MonoBehaviour* other : g_ToDisable)
            other->SetEnabled(false);
    if (self->mode & kThrowInUpdate)
        kavrin_raise_invalid_operation("update failed");
}
void Recorder_FixedUpdate(Recorder* self)
{
    // Silent unless asked for. FixedUpdate does run for the other recorders too, and logging it
    // everywhere would add a line to every frame the other tests compare.
    if (self->mode & kRecordFixed)
        Log("FixedUpdate");
}
void Recorder_LateUpdate(Recorder*) { Log("LateUpdate"); }
void Recorder_OnDisable(Recorder*) { Log("OnDisable"); }
void Recorder_OnDestroy(Recorder*) { Log("OnDestroy"); }
// The bool is turned into text because the test wants to see that the message argument arrives,
// not merely that the method was called.
void Recorder_OnApplicationPause(Recorder*, bool paused) { Log(paused ? "Pause(true)" : "Pause(false)"); }
void Recorder_Ping(Recorder*) { Log("Ping"); }
// The received value is part of the line, which lets the argument conversion be checked: a boxed
// -2.7f arrives as "TakeInt(-2)".
void Recorder_TakeInt(Recorder*, int32_t value) { Log("TakeInt(" + std::to_string(value) + ")"); }
// Exists to be refused: the call path under test passes at most one argument, so this line must
// not show up in the log.
void Recorder_TakeTwo(Recorder*, int32_t, int32_t) { Log("TakeTwo"); }

// Allocates a yield object of a CoreModule class without running a constructor. That is enough for
// the kinds recognised by class alone; a wait with a duration has to fill its field itself.
kavrin::Object* NewYield(const char* className)
{
    return kavrin_object_new(GetCoreModuleClass(className));
}

kavrin::Object* NewWaitForSeconds(float seconds)
{
    kavrin::Object* wait = NewYield("WaitForSeconds");
    // Writes the duration straight into the first field after the 16-byte object header, since no
    // constructor ran. memcpy avoids reading the raw object memory through a float pointer; the
    // offset has to follow the layout of the WaitForSeconds class.
    std::memcpy(reinterpret_cast<char*>(wait) + 16, &seconds, sizeof(seconds));
    return wait;
}

// Takes three steps: the part up to the first yield runs inside the start call, each null yield
// then waits for the next frame. Started in frame 0 it logs n0@0, n1@1 and n2@2, and it is the
// body most stop and wait tests use.
kavrin::IEnumerator* Recorder_RoutineNull(Recorder*)
{
    Log("n0");
    co_yield nullptr;
    Log("n1");
    co_yield nullptr;
    Log("n2");
}
// With frames of 0.1 s the wait of 0.25 s ends in the third frame after the start: s0@0, s1@3.
kavrin::IEnumerator* Recorder_RoutineSeconds(Recorder*)
{
    Log("s0");
    co_yield NewWaitForSeconds(0.25f);
    Log("s1");
}
// The second line comes after LateUpdate of the frame in which the wait is served, so it separates
// the end-of-frame pass from the ordinary resume during Update.
kavrin::IEnumerator* Recorder_RoutineEndOfFrame(Recorder*)
{
    Log("e0");
    co_yield NewYield("WaitForEndOfFrame");
    Log("e1");
}
kavrin::IEnumerator* Recorder_RoutineFixed(Recorder*)
{
    Log("f0");
    co_yield NewYield("WaitForFixedUpdate");
    Log("f1");
}
// Yields another enumerator instead of a wait object. The inner routine starts at once, and the
// outer goes on in the very step that finishes the inner one: n2@2 is followed by o1@2, not by
// o1@3.
kavrin::IEnumerator* Recorder_RoutineNested(Recorder* self)
{
    Log("o0");
    co_yield Recorder_RoutineNull(self);
    Log("o1");
}
// The raise comes after a yield, so it happens while the player loop resumes the routine and not
// inside the start call, where a caller could have received it.
kavrin::IEnumerator* Recorder_RoutineThrows(Recorder*)
{
    Log("t0");
    co_yield nullptr;
    Log("t1");
    kavrin_raise_invalid_operation("routine failed");
}
// Declared ahead because the routine below needs the class, while the class itself is declared
// further down, after the layouts and methods it refers to.
kavrin::Class* CountdownClass();
kavrin::IEnumerator* Recorder_RoutineCustom(Recorder*)
{
    Log("u0");
    CountdownWait* wait = reinterpret_cast<CountdownWait*>(kavrin_object_new(CountdownClass()));
    // Two waits granted: the counter is lowered before it is tested, so the answers are true (1),
    // true (0) and false (-1). The routine therefore asks in frames 0, 1 and 2 and goes on in
    // frame 2.
    wait->frames = 2;
    co_yield wait;
    Log("u1");
}
// Ends without a single yield. It shows that such a routine is finished by its start call and
// leaves nothing in the component's coroutine list.
kavrin::IEnumerator* Recorder_RoutineImmediate(Recorder*)
{
    Log("i0");
    co_return;
}
// Yields whatever it is handed. The tests pass the script object that wraps a running or finished
// coroutine record.
kavrin::IEnumerator* Recorder_RoutineWaitsFor(Recorder*, kavrin::Object* other)
{
    Log("w0");
    co_yield other;
    Log("w1");
}

// Logs each time it is asked, which makes the polling itself visible. The pre-decrement gives one
// more call than the value of frames: 2 leads to three calls, the last of them answering false.
bool Countdown_get_keepWaiting(CountdownWait* self)
{
    Log("keepWaiting");
    return --self->frames >= 0;
}

// A base declaring Update and a class overriding it; invalid message signatures.
void RecorderBase_Update(RecorderBase*) { Log("Base.Update"); }
// Logs a different text from the base's method, so a call that went to the wrong one of the two
// would be seen.
void Derived_Update(Derived*) { Log("Derived.Update"); }

// Carries one message method per signature rule. Four of the methods below must be refused, two
// must be accepted, and the cache test checks each against its slot.
struct Invalid
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};
// Returning an enumerator makes it a coroutine, which Awake may not be; the cache refuses it with
// an error.
kavrin::IEnumerator* Invalid_Awake(Invalid*) { co_return; }
// The accepted counterpart: Start may be a coroutine, and is then kept in the coroutine entry and
// not in the plain one.
kavrin::IEnumerator* Invalid_Start(Invalid*) { co_return; }
// Refused because Update takes no parameters.
void Invalid_Update(Invalid*, int32_t) {}
// Refused because this message carries a bool and the parameter is a string.
void Invalid_OnApplicationPause(Invalid*, kavrin::String*) {}
// Refused because the message carries no argument at all.
void Invalid_OnApplicationQuit(Invalid*, int32_t) {}
// Accepted: a parameter of the root object type can take any argument the message brings.
void Invalid_OnApplicationFocus(Invalid*, kavrin::Object*) {}

// Layout of a ScriptableObject class. It starts like a component's, since the native object behind
// it is a MonoBehaviour too, one without a game object.
struct Asset
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};
void Asset_Awake(Asset*) { Log("Asset.Awake"); }
void Asset_OnEnable(Asset*) { Log("Asset.OnEnable"); }
void Asset_OnDisable(Asset*) { Log("Asset.OnDisable"); }
void Asset_OnDestroy(Asset*) { Log("Asset.OnDestroy"); }

// Has no native pointer and no engine base. It serves as the class that must be classified as
// neither component nor asset.
struct Unrelated
{
    kavrin::Object header;
};
// Laid out like a component, but the class is declared abstract. That alone must keep the cache
// from treating it as a class that can be attached.
struct Abstract
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};
}

namespace
{
void GUIUser_OnGUI(Recorder*) { Log("OnGUI"); }
}

// The first argument becomes a global that holds the class, the string is its script-side
// declaration. OnGUI is the one message method here, so the class differs from a recorder in
// having a GUI node to hand over.
KAVRIN_BEGIN_CLASS(SCT_GUIUser, Recorder, kAssembly, "public class SCT.GUIUser : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(mode, "public")
    KAVRIN_METHOD(GUIUser_OnGUI, "private OnGUI()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_Recorder, Recorder, kAssembly, "public class SCT.Recorder : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(mode, "public")
    KAVRIN_METHOD(Recorder_Awake, "private Awake()")
    KAVRIN_METHOD(Recorder_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(Recorder_Start, "private Start()")
    KAVRIN_METHOD(Recorder_Update, "private Update()")
    KAVRIN_METHOD(Recorder_FixedUpdate, "private FixedUpdate()")
    KAVRIN_METHOD(Recorder_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(Recorder_OnDisable, "private OnDisable()")
    KAVRIN_METHOD(Recorder_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(Recorder_OnApplicationPause, "private OnApplicationPause(paused)")
    KAVRIN_METHOD(Recorder_Ping, "public Ping()")
    KAVRIN_METHOD(Recorder_TakeInt, "public TakeInt(value)")
    KAVRIN_METHOD(Recorder_TakeTwo, "public TakeTwo(a, b)")
    KAVRIN_METHOD(Recorder_RoutineNull, "public RoutineNull()")
    KAVRIN_METHOD(Recorder_RoutineSeconds, "public RoutineSeconds()")
    KAVRIN_METHOD(Recorder_RoutineEndOfFrame, "public RoutineEndOfFrame()")
    KAVRIN_METHOD(Recorder_RoutineFixed, "public RoutineFixed()")
    KAVRIN_METHOD(Recorder_RoutineNested, "public RoutineNested()")
    KAVRIN_METHOD(Recorder_RoutineThrows, "public RoutineThrows()")
    KAVRIN_METHOD(Recorder_RoutineCustom, "public RoutineCustom()")
    KAVRIN_METHOD(Recorder_RoutineImmediate, "public RoutineImmediate()")
    KAVRIN_METHOD(Recorder_RoutineWaitsFor, "public RoutineWaitsFor(other)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_CountdownWait, CountdownWait, kAssembly, "public class SCT.CountdownWait : ZolvaEngine.CustomYieldInstruction")
    KAVRIN_FIELD(frames, "public")
    KAVRIN_METHOD(Countdown_get_keepWaiting, "public override get_keepWaiting()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_RecorderBase, RecorderBase, kAssembly, "public class SCT.RecorderBase : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(RecorderBase_Update, "protected Update()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_Derived, Derived, kAssembly, "public class SCT.Derived : SCT.RecorderBase")
    KAVRIN_METHOD(Derived_Update, "private Update()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_Invalid, Invalid, kAssembly, "public class SCT.Invalid : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(Invalid_Awake, "private Awake()")
    KAVRIN_METHOD(Invalid_Start, "private Start()")
    KAVRIN_METHOD(Invalid_Update, "private Update(value)")
    KAVRIN_METHOD(Invalid_OnApplicationPause, "private OnApplicationPause(text)")
    KAVRIN_METHOD(Invalid_OnApplicationQuit, "private OnApplicationQuit(code)")
    KAVRIN_METHOD(Invalid_OnApplicationFocus, "private OnApplicationFocus(anything)")
KAVRIN_END_CLASS()

// A ScriptableObject class outside any namespace.
KAVRIN_BEGIN_CLASS(SCT_PlainAsset, Asset, kAssembly, "public class PlainAsset : ZolvaEngine.ScriptableObject")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_Asset, Asset, kAssembly, "public class SCT.Asset : ZolvaEngine.ScriptableObject")
    KAVRIN_METHOD(Asset_Awake, "private Awake()")
    KAVRIN_METHOD(Asset_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(Asset_OnDisable, "private OnDisable()")
    KAVRIN_METHOD(Asset_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()

struct Ordered
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};
void Ordered_Update(Ordered*) { Log("Ordered.Update"); }

// The attribute gives order -25, which must place this Update ahead of components with the default
// order 0, whatever the order of attaching.
KAVRIN_BEGIN_CLASS(SCT_Ordered, Ordered, kAssembly, "[ZolvaEngine.DefaultExecutionOrder(-25)] public class SCT.Ordered : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(Ordered_Update, "private Update()")
KAVRIN_END_CLASS()

struct Needy
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};
// Embeds its base, so a NeedyChild pointer can be read as a Needy.
struct NeedyChild
{
    Needy base;
};

// Two attributes on a direct child of MonoBehaviour. The test expects the requirement as three
// slots, one filled and two null, and the marker to be reported as belonging to this class even
// when asked about NeedyChild.
KAVRIN_BEGIN_CLASS(SCT_Needy, Needy, kAssembly,
                   "[ZolvaEngine.RequireComponent(\"SCT.Recorder\")] [ZolvaEngine.DisallowMultipleComponent] public class SCT.Needy : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_NeedyChild, NeedyChild, kAssembly,
                   "[ZolvaEngine.DisallowMultipleComponent] public class SCT.NeedyChild : SCT.Needy")
KAVRIN_END_CLASS()

struct DeepNeedy
{
    // RecorderBase sits between this class and MonoBehaviour, which puts the requirement two
    // levels below the component root and changes the form in which it is reported.
    RecorderBase base;
};

// A component of another assembly, named by a requirement without its assembly.
struct ForeignPart
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};

// Registered under a different image name from the rest, so a search limited to the requiring
// class's own assembly would miss it.
KAVRIN_BEGIN_CLASS(SCTOther_ForeignPart, ForeignPart, "ScriptComponentTestsOther.dll", "public class SCTOther.ForeignPart : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

struct NeedsForeign
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};

// The requirement names the class by namespace and name without an assembly, so the lookup has to
// go beyond the assembly of this class.
KAVRIN_BEGIN_CLASS(SCT_NeedsForeign, NeedsForeign, kAssembly,
                   "[ZolvaEngine.RequireComponent(\"SCTOther.ForeignPart\")] public class SCT.NeedsForeign : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_DeepNeedy, DeepNeedy, kAssembly,
                   "[ZolvaEngine.RequireComponent(\"SCT.Recorder\")] public class SCT.DeepNeedy : SCT.RecorderBase")
KAVRIN_END_CLASS()

// A script component that uses the script layer's members as application code does: it finds
// objects and components, reparents and turns a transform, listens to the log and logs, waiting
// between the steps.
namespace
{
// Embeds the script layer's own MonoBehaviour instead of spelling out header and pointer, which
// lets the routine call script-layer functions on its base parts.
struct Finder
{
    ZolvaEngine::MonoBehaviour base;
};

// Static log listener with the three parameters of the log callback. The numeric type goes into
// the line, which is how the expected "heard finder says hello 3" comes about.
void Finder_Heard(kavrin::String* text, kavrin::String*, ZolvaEngine::LogType type)
{
    const std::string line = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
    // A prefix test: rfind with start position 0 matches at the beginning of the line or nowhere.
    // Messages from elsewhere in the engine are thereby kept out of the compared log.
    if (line.rfind("finder", 0) == 0)
        Log("heard " + line + " " + std::to_string(static_cast<int>(type)));
}

// Start itself is the coroutine, so no test code starts it: it begins in the component's first
// frame. The steps depend on each other; the lookup from the other object succeeds only because
// the child has been moved below it just before.
kavrin::IEnumerator* Finder_Start(Finder* self)
{
    namespace ZE = ZolvaEngine;
    // Three embedded base structs down lies the part that the Component functions take.
    auto* component = &self->base.base.base;
    Log("start");
    ZE::GameObject* other = ZE::GameObject_Find(kavrin_string_new("FinderOther"));
    // Searches below this component's own transform, so it has to run before the child is moved
    // away.
    ZE::Transform* child = ZE::Transform_Find(ZE::Component_get_transform(component), kavrin_string_new("FinderChild"));
    Log(std::string("found ") + (other ? "other" : "nothing") + " and " + (child ? "child" : "no child"));
    // Pauses until the end of the same frame. The lines before and after it therefore both carry
    // @1.
    co_yield kavrin_object_new(ZolvaEngine_WaitForEndOfFrame);
    // Moves the child from the holder to the other object. From here on the other object owns it
    // in the hierarchy and takes it along when it is destroyed.
    ZE::Transform_set_parent(child, ZE::GameObject_get_transform(other));
    ZE::Transform_Rotate(child, {0.0f, 1.0f, 0.0f}, 90.0f, ZE::Space::World);
    // The typed lookup from the other object finds the moved child's transform below it.
    ZE::Component* below = ZE::GameObject_GetComponentInChildrenOf(ZE::GameObject_Find(kavrin_string_new("FinderOther")),
                                                                   ZolvaEngine_Transform, false);
    Log(std::string("reparented, lookup ") + (below ? "found" : "missed"));
    co_yield ZE::NewWaitForSeconds(0.1f);
    kavrin::Class* finder = ScriptingClassFromName(kavrin_image_loaded(kAssembly), "SCT", "Finder");
    // No target object, because Heard is static. The 3 is the parameter count by which the method
    // is found.
    kavrin::Object* heard = kavrin_delegate_new(ZolvaEngine_Application_LogCallback, nullptr,
                                                kavrin_class_get_method_from_name(finder, "Heard", 3));
    // Subscribed just around the one log call. The matching removal two lines on keeps the
    // listener from hearing the messages of later tests in this process.
    ZE::Application_add_logMessageReceived(reinterpret_cast<ZE::LogCallback*>(heard));
    ZE::Debug_Log(reinterpret_cast<kavrin::Object*>(kavrin_string_new("finder says hello")));
    ZE::Application_remove_logMessageReceived(reinterpret_cast<ZE::LogCallback*>(heard));
    Log("done");
}
}

KAVRIN_BEGIN_CLASS(SCT_Finder, Finder, kAssembly, "public class SCT.Finder : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(Finder_Start, "private Start()")
    KAVRIN_METHOD(Finder_Heard, "private static Heard(text, stack, type)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_Unrelated, Unrelated, kAssembly, "public class SCT.Unrelated")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SCT_Abstract, Abstract, kAssembly, "public abstract class SCT.Abstract : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

namespace
{
// Returns the global that the class declaration above has defined; the routine that needs it is
// written earlier in the file.
kavrin::Class* CountdownClass()
{
    return SCT_CountdownWait;
}

// Looks the class up by name in the loaded image, the way the engine finds script classes. The
// namespace is fixed to SCT, so PlainAsset, which has none, must be looked up directly.
ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingClassFromName(kavrin_image_loaded(kAssembly), "SCT", name);
}

typedef std::vector<std::string> Lines;

// Returns the lines logged so far and leaves the log empty. Tests also call it for its side effect
// alone, to drop the lines of a preparation step before the part they compare.
Lines Take()
{
    Lines lines;
    lines.swap(g_Log);
    return lines;
}

// Owns the environment the tests share. Runtime, managers and time are set up once for the suite;
// the log capture and the list of created objects are renewed for each test. Frames advance just
// when a test calls Frame, so the tests decide when script code runs.
class ScriptComponents : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The order is fixed: static initialisers first, then class registration, which the object
        // layer builds on, then the managed runtime, whose manager is itself an engine object.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        // Starts the runtime with the test assembly in the manager's list. Without it the SCT
        // classes would not be known to the manager.
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // The manager has to be in the context before its start-up below, and script caches are
        // kept by whichever manager stands there.
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Collects what the start-up logs, so that it does not reach the output or the capture
            // of the first test.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        s_Time = CreateObjectFromCode<TimeManager>();
        // One fixed step per frame: with the timestep equal to the frame length, a 0.1 s frame
        // contains one FixedUpdate, which the fixed-step test relies on.
        s_Time->SetFixedTimestep((float)kFrameSeconds);
        SetManagerInContext(ManagerContext::kTimeManager, s_Time);
        // Serves delayed calls; the Invoke tests need it in the context.
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        // Has to come before the two steps below are set to null, so that installing cannot fill
        // them in again.
        InstallPlayerLoopStepFunctions();
        // The frame clock is the test's; nothing preloads here.
        auto& steps = PlayerLoopStepTable::Get().nativeSteps;
        // An empty slot means that the loop passes over this step.
        steps[PlayerLoopStepTable::FindDefaultStep("EarlyUpdate", "UpdatePreloading")] = nullptr;
        // With the loop's own clock step gone, the time that Frame writes stays in force for the
        // whole frame.
        steps[PlayerLoopStepTable::FindDefaultStep("Initialization", "PlayerUpdateTime")] = nullptr;
        // No graphics services are installed: the render steps find nothing to do, while the
        // end-of-frame pass runs.
        SetFrameRenderingEnabled(true);
    }

    void SetUp() override
    {
        // Frame numbers in a test start at 0 even though the counter carries on from the tests
        // before it.
        MarkFrame();
        g_Log.clear();
        // A fresh capture, so that counts and expectations concern the messages of this test
        // alone.
        m_Log = std::make_unique<LogCapture>();
    }

    void TearDown() override
    {
        // Works from ids: an object the test has already destroyed resolves to null and is passed
        // over. Destroying a game object also destroys the components on it, so they need no entry
        // of their own.
        for (InstanceID id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        m_Created.clear();
        // Ends the capture after the objects are gone, so that messages from their destruction
        // still fall into it.
        m_Log.reset();
        // Checked last, when the owners of all coroutines are destroyed. A record that is still
        // alive then is held by something else, typically a script wrapper whose release the test
        // left out.
        EXPECT_EQ(0, GetLiveCoroutineRecordCount());
    }

    // One frame of the player loop at the next frame time.
    void Frame()
    {
        // Advanced before the loop runs, so callbacks of the first frame after a mark log @1 and
        // anything done between frames carries the number of the frame before.
        ++g_Frame;
        // Computed as a product and not summed up, which keeps rounding from growing with the
        // number of frames. In frame 3 the time is 0.3 s.
        s_Time->SetFrameTime(g_Frame * kFrameSeconds);
        s_Time->SetFrameCount(g_Frame);
        PlayerLoop();
    }

    // Makes an object without any component, not even a transform; tests that need one use
    // PlacedGameObject. The id is noted for TearDown.
    GameObject& NewGameObject(bool active = true)
    {
        GameObject* gameObject = CreateGameObject("Holder", nullptr);
        // Done before anything is attached, so a component added later finds the object inactive
        // and its Awake is held back.
        if (!active)
            gameObject->SetActive(false);
        m_Created.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    // A script component made the way loading makes one: script first, then attached.
    MonoBehaviour& Attach(GameObject& gameObject, const char* className, int mode = 0, bool enabled = true)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // Set before the component joins the game object; otherwise OnEnable would already have
        // run.
        if (!enabled)
            behaviour->SetEnabled(false);
        behaviour->SetScriptFromClass(TestClass(className));
        if (ScriptingObjectPtr instance = behaviour->GetInstance())
            reinterpret_cast<Recorder*>(instance)->mode = mode;
        // Comes last on purpose. Joining an active game object runs Awake and OnEnable inside this
        // call, so the enabled flag, the script and the recorder's mode must be in place before
        // it.
        gameObject.AddComponentInternal(behaviour);
        return *behaviour;
    }

    Recorder* InstanceOf(MonoBehaviour& behaviour) { return reinterpret_cast<Recorder*>(behaviour.GetInstance()); }

    // Created in SetUpTestSuite and shared by all tests. Frame writes time and frame count into
    // it.
    static TimeManager* s_Time;
    std::unique_ptr<LogCapture> m_Log;
    // Ids instead of pointers, because tests destroy some of these objects themselves and a
    // pointer would then be stale at TearDown.
    std::vector<InstanceID> m_Created;
};
TimeManager* ScriptComponents::s_Time = nullptr;

// ---- lifecycle ----

struct LifecycleCase
{
    const char* name;
    bool activeGameObject;
    bool enabled;
    // RecorderMode bits written into the script object before it is attached, so they already
    // apply in Awake.
    int mode;
    // Applied after the first frame.
    std::function<void(GameObject&, MonoBehaviour&)> change;
    // Lines expected from the attach call itself, marked @0. The following four lists belong to
    // the first frame (@1), the change made between the frames (@1), the second frame (@2) and the
    // destruction (@2).
    Lines onAttach;
    Lines firstFrame;
    Lines afterChange;
    Lines secondFrame;
    Lines onDestroy;
};

// Runs every row through the same five stages and takes the log after each one. An empty list is a
// real expectation: it says that this stage must not call anything.
TEST_F(ScriptComponents, LifecycleRunsInOrderOverPlayerLoopFrames)
{
    const std::function<void(GameObject&, MonoBehaviour&)> nothing = [](GameObject&, MonoBehaviour&) {};
    // Awake follows the activity of the game object, OnEnable needs the enabled flag as well, and
    // Start waits for the next frame. A component enabled after frame 1 thus logs OnEnable@1 and
    // then Start@2, directly ahead of its first Update@2.
    const LifecycleCase cases[] = {
        {"enabled on an active game object", true, true, 0, nothing,
         {"Awake@0", "OnEnable@0"}, {"Start@1", "Update@1", "LateUpdate@1"}, {}, {"Update@2", "LateUpdate@2"},
         {"OnDisable@2", "OnDestroy@2"}},
        {"disabled component, enabled later", true, false, 0,
         [](GameObject&, MonoBehaviour& b) { b.SetEnabled(true); },
         {"Awake@0"}, {}, {"OnEnable@1"}, {"Start@2", "Update@2", "LateUpdate@2"}, {"OnDisable@2", "OnDestroy@2"}},
        {"inactive game object, activated later", false, true, 0,
         [](GameObject& g, MonoBehaviour&) { g.SetActive(true); },
         {}, {}, {"Awake@1", "OnEnable@1"}, {"Start@2", "Update@2", "LateUpdate@2"}, {"OnDisable@2", "OnDestroy@2"}},
        // Disabling leaves the managers, which calls OnDisable of an awoken component.
        {"Awake raises: disabled, no OnEnable, Start or updates", true, true, kThrowInAwake, nothing,
         {"Awake@0", "OnDisable@0"}, {}, {}, {}, {"OnDestroy@2"}},
        {"disables itself in Awake", true, true, kDisableInAwake, nothing,
         {"Awake@0", "OnDisable@0"}, {}, {}, {}, {"OnDestroy@2"}},
        {"never awoken: no OnDestroy", false, true, 0, nothing, {}, {}, {}, {}, {}},
        {"disabled before Start ran, Start once after re-enabling", true, true, 0,
         [](GameObject&, MonoBehaviour& b) { b.SetEnabled(false); b.SetEnabled(true); },
         {"Awake@0", "OnEnable@0"}, {"Start@1", "Update@1", "LateUpdate@1"}, {"OnDisable@1", "OnEnable@1"},
         {"Update@2", "LateUpdate@2"}, {"OnDisable@2", "OnDestroy@2"}},
        {"game object deactivated", true, true, 0, [](GameObject& g, MonoBehaviour&) { g.SetActive(false); },
         {"Awake@0", "OnEnable@0"}, {"Start@1", "Update@1", "LateUpdate@1"}, {"OnDisable@1"}, {}, {"OnDestroy@2"}},
    };
    for (const LifecycleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row counts from 0 again, so the rows do not depend on their place in the table.
        MarkFrame();
        g_Log.clear();
        GameObject& gameObject = NewGameObject(c.activeGameObject);
        MonoBehaviour& behaviour = Attach(gameObject, "Recorder", c.mode, c.enabled);
        EXPECT_EQ(c.onAttach, Take());
        Frame();
        EXPECT_EQ(c.firstFrame, Take());
        // Applied between two frames, so whatever it triggers directly is logged with the number
        // of the frame just finished.
        c.change(gameObject, behaviour);
        EXPECT_EQ(c.afterChange, Take());
        Frame();
        EXPECT_EQ(c.secondFrame, Take());
        // Destroys the object inside the loop, so the next row starts without a component left
        // over that would log into its lists. TearDown later finds its id dead and skips it.
        DestroyObjectHighLevel(&gameObject);
        EXPECT_EQ(c.onDestroy, Take());
        // Drops the exception which the row with the throwing Awake leaves behind.
        m_Log->Clear();
    }
}

// One component throws in Update and the other does not. Both must go on being called, and each
// exception must be logged once with the failing component's id and a script stack.
TEST_F(ScriptComponents, ExceptionsInCallbacksAreLoggedWithStackTextAndTheFrameGoesOn)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& failing = Attach(gameObject, "Recorder", kThrowInUpdate);
    Attach(gameObject, "Recorder");
    // Drops the Awake and OnEnable lines of both components.
    Take();
    Frame();
    Frame();
    // Both components updated in both frames: the exception ended only its own call.
    const Lines lines = Take();
    // Two components in two frames give four lines. The thrower is counted too, since it logs
    // before it raises.
    EXPECT_EQ(4, std::count(lines.begin(), lines.end(), "Update@1") + std::count(lines.begin(), lines.end(), "Update@2"));
    const auto entries = m_Log->Entries();
    int exceptions = 0;
    for (const CapturedLogEntry& entry : entries)
    {
        if (entry.type != kLogTypeException)
            continue;
        ++exceptions;
        EXPECT_NE(std::string::npos, entry.message.find("update failed")) << entry.message << "|" << entry.stackTrace;
        // Stack lines name class and method with a colon between them. This shows that the trace
        // was taken from the script call and not from the code that logs.
        EXPECT_NE(std::string::npos, entry.stackTrace.find("SCT.Recorder:Update"));
        // The id ties the message to the component that threw, although both have the same class.
        EXPECT_EQ(failing.GetInstanceID(), entry.instanceID);
    }
    // One for each frame: the exception neither disables the component nor is it reported twice.
    EXPECT_EQ(2, exceptions);
    m_Log->Clear();
}

// Pins the place of Start: it comes before the first FixedUpdate and not just before the first
// Update.
TEST_F(ScriptComponents, FixedUpdateRunsFromTheFixedStepAfterStart)
{
    GameObject& gameObject = NewGameObject();
    Attach(gameObject, "Recorder", kRecordFixed);
    Take();
    Frame();
    EXPECT_EQ((Lines{"Start@1", "FixedUpdate@1", "Update@1", "LateUpdate@1"}), Take());
}

// Creates the asset the way script code does, through the static CreateInstance with a type
// object, and follows it to its native side. No frame is run, so all lines carry @0.
TEST_F(ScriptComponents, ScriptableObjectsGetAwakeAndOnEnableAtCreationAndOnDisableOnDestroy)
{
    ScriptingObjectPtr type = ScriptingClassGetSystemTypeObject(TestClass("Asset"));
    ScriptingClassPtr scriptable = GetCoreModuleClass("ScriptableObject");
    // Found by name, one parameter and static methods only; the CreateInstance that is wanted is
    // the one taking a System.Type.
    ScriptingMethodPtr create = ScriptingClassFindMethod(scriptable, "CreateInstance", 1, kMethodSearchStaticOnly);
    ASSERT_NE(nullptr, create);
    ScriptingInvocation invocation(create);
    invocation.AddObject(type);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr asset = invocation.Invoke(&exception);
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ((Lines{"Asset.Awake@0", "Asset.OnEnable@0"}), Take());
    // The script object's cached pointer leads to the native object, a MonoBehaviour in this case
    // as well.
    MonoBehaviour* native = static_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(asset));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(kScriptClassScriptableObject, native->GetScriptKind());
    // An asset has no game object, and destroying it must still run OnDisable and then OnDestroy.
    EXPECT_EQ(nullptr, native->GetGameObject());
    DestroyObjectHighLevel(native);
    EXPECT_EQ((Lines{"Asset.OnDisable@0", "Asset.OnDestroy@0"}), Take());
}

// `new` of a ScriptableObject class: warned with the class's full name, then given its native
// object like CreateInstance does; a script object that has one already is left alone.
TEST_F(ScriptComponents, AScriptableObjectMadeByNewIsWarnedAndGetsItsNativeObject)
{
    // The second row has no namespace and no callbacks: the warning must then show the bare class
    // name without a leading dot, and the callback list stays empty.
    struct Case
    {
        ScriptingClassPtr klass;
        const char* warning;
        Lines callbacks;
    } cases[] = {
        {TestClass("Asset"), "SCT.Asset must be instantiated using the ScriptableObject.CreateInstance method instead of new Asset.",
         Lines{"Asset.Awake@0", "Asset.OnEnable@0"}},
        {ScriptingClassFromName(kavrin_image_loaded(kAssembly), "", "PlainAsset"),
         "PlainAsset must be instantiated using the ScriptableObject.CreateInstance method instead of new PlainAsset.", Lines{}},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.klass);
        SCOPED_TRACE(ScriptingClassGetName(c.klass));
        Take();
        // Just allocates the script object. The assertion after it shows the starting point: no
        // native object is connected yet.
        ScriptingObjectPtr instance = ScriptingObjectNew(c.klass);
        ASSERT_EQ(nullptr, GetCachedPtrFromScriptingWrapper(instance));
        MonoBehaviour* native = nullptr;
        {
            LogCapture log;
            log.Expect(kLogTypeWarning, c.warning);
            // First call: warns, creates the native object, binds it to this very instance and
            // runs Awake and OnEnable, so the callbacks are already in the log when it returns.
            CreateScriptableObjectForScriptInstance(instance);
            log.Verify();
            native = static_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(instance));
            ASSERT_NE(nullptr, native);
            EXPECT_EQ(instance, native->GetInstance()) << "bound to the script object made by new";
            EXPECT_EQ(kScriptClassScriptableObject, native->GetScriptKind());
            EXPECT_NE(0, native->GetInstanceID());
            EXPECT_EQ(c.callbacks, Take());
        }
        {
            LogCapture log;
            log.Forbid(kLogTypeWarning);
            // Second call on the same instance: the connected native object is kept and no second
            // one is made.
            CreateScriptableObjectForScriptInstance(instance);
            EXPECT_EQ(native, GetCachedPtrFromScriptingWrapper(instance));
        }
        // These objects are not in the fixture's list, so the test destroys them itself; the Take
        // after it drops the OnDisable and OnDestroy lines.
        DestroyObjectHighLevel(native);
        Take();
    }
}

// GetComponent(string) with a script class name, with or without its namespace: the listed script
// of that name gives the class, and the first script component of that class or a derived one
// answers with its live script object.
TEST_F(ScriptComponents, ComponentsAreFoundByScriptClassNameWithOrWithoutNamespace)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(TestClass("Derived"));
    gameObject.AddComponentInternal(behaviour);
    ASSERT_NE(nullptr, behaviour->GetInstance());
    // Scripts listed for the base class and the component's class (gone again at the end: the
    // script caches they hold are counted by other tests).
    std::vector<MonoScript*> listed;
    listed.push_back(CreateRuntimeMonoScript(TestClass("RecorderBase")));
    // A runtime script for this class may already exist. Only scripts made here go into the list,
    // so the cleanup does not destroy one that somebody else made.
    if (FindRuntimeMonoScript(TestClass("Derived")) == nullptr)
        listed.push_back(CreateRuntimeMonoScript(TestClass("Derived")));
    for (MonoScript* script : listed)
        ASSERT_NE(nullptr, script);
    Take();
    struct Case
    {
        const char* name;
        bool found;
    } cases[] = {
        {"SCT.RecorderBase", true}, // a base class named with its namespace
        {"SCT.Derived", true},
        {"Derived", true},
        {"RecorderBase", true},
        {"Other.Derived", false}, // the namespace must match
        {"SCT.Missing", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The string goes through the listed scripts to a class and from there to the component.
        // "SCT.RecorderBase" answers with the Derived component because that class descends from
        // it.
        ScriptingObjectPtr found = Scripting::GetScriptingWrapperOfComponentOfGameObject(gameObject, core::string(c.name));
        // A name that finds nothing gives null: a wrong namespace, an unknown class and an empty
        // string are treated alike.
        EXPECT_EQ(c.found ? behaviour->GetInstance() : nullptr, found);
    }
    for (MonoScript* script : listed)
        DestroyObjectHighLevel(script);
}

// ---- the script cache ----

TEST_F(ScriptComponents, CacheKindsFollowTheClass)
{
    // One row for each classification. A null class is a row of its own, since a script whose
    // class cannot be found still gets a record, one of the "missing" kind.
    struct Case
    {
        ScriptingClassPtr klass;
        int kind;
    } cases[] = {
        {TestClass("Recorder"), kScriptClassMonoBehaviour},
        {TestClass("Asset"), kScriptClassScriptableObject},
        {TestClass("Unrelated"), kScriptClassNotDerived},
        {TestClass("Abstract"), kScriptClassAbstract},
        {nullptr, kScriptClassMissing},
    };
    for (const Case& c : cases)
    {
        MonoScriptCache* cache = MonoScriptCache::Build(c.klass, nullptr, 0);
        EXPECT_EQ(c.kind, cache->GetKind()) << (c.klass ? ScriptingClassGetName(c.klass) : "null");
        // The record was built directly and belongs to no component, so the test has to release
        // it.
        cache->Release();
    }
}

// Covers three rules of filling the method table: the most derived method wins, methods with a
// wrong signature leave their slot null and log why, and a Start may stand in the plain or the
// coroutine entry.
TEST_F(ScriptComponents, CacheTakesTheMostDerivedMethodAndRefusesBadSignatures)
{
    MonoScriptCache* derived = MonoScriptCache::Build(TestClass("Derived"), nullptr, 0);
    ASSERT_NE(nullptr, derived->GetMethod(kMethodUpdate));
    // Both classes declare Update. The method's owner tells which one was taken, as the names are
    // the same.
    EXPECT_EQ(TestClass("Derived"), ScriptingMethodGetClass(derived->GetMethod(kMethodUpdate)));
    derived->Release();

    // The expectations are set before Build because Build is what logs them: signatures are
    // checked while the table is filled and not when a message is sent.
    m_Log->Expect(kLogTypeError, "Script error (Invalid): Awake() can not be a coroutine.");
    m_Log->Expect(kLogTypeError, "Script error (Invalid): Update() can not take parameters.");
    m_Log->Expect(kLogTypeError, "Script error: OnApplicationPause\nThis message parameter has to be of type: bool\n"
                                 "The message will be ignored.");
    m_Log->Expect(kLogTypeError, "Script error: OnApplicationQuit\nThe message may not have any parameters.\n"
                                 "The message will be ignored.");
    MonoScriptCache* invalid = MonoScriptCache::Build(TestClass("Invalid"), nullptr, 0);
    EXPECT_EQ(nullptr, invalid->GetMethod(kMethodAwake));
    EXPECT_EQ(nullptr, invalid->GetMethod(kMethodUpdate));
    // A Start that is a coroutine lives only in the coroutine entry.
    EXPECT_EQ(nullptr, invalid->GetMethod(kMethodStart));
    EXPECT_NE(nullptr, invalid->GetMethod(kMethodCoroutineStart));
    // Engine messages lie behind the fixed methods in the same table; their slot is
    // kMessageMethodCount plus the message's own id.
    EXPECT_EQ(nullptr, invalid->GetMethod(kMessageMethodCount + kOnApplicationPause.messageID));
    EXPECT_EQ(nullptr, invalid->GetMethod(kMessageMethodCount + kOnApplicationQuit.messageID));
    // A parameter of System.Object takes any message parameter.
    EXPECT_NE(nullptr, invalid->GetMethod(kMessageMethodCount + kOnApplicationFocus.messageID));
    invalid->Release();
    // Confirms the four messages before the valid class below is built.
    EXPECT_TRUE(m_Log->Verify());

    MonoScriptCache* recorder = MonoScriptCache::Build(TestClass("Recorder"), nullptr, 0);
    EXPECT_NE(nullptr, recorder->GetMethod(kMessageMethodCount + kOnApplicationPause.messageID));
    EXPECT_NE(nullptr, recorder->GetMethod(kMethodStart));
    // A Start that returns nothing fills both entries with the same method. Code that looks at the
    // coroutine entry therefore finds a Start of either form.
    EXPECT_EQ(recorder->GetMethod(kMethodStart), recorder->GetMethod(kMethodCoroutineStart));
    recorder->Release();
}

TEST_F(ScriptComponents, ComponentsOfOneClassShareOneCacheThatLeavesWithTheLast)
{
    // Records of other classes may be in the map already, so the test compares differences instead
    // of absolute sizes.
    const size_t before = GetScriptCacheMapSize();
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& first = Attach(gameObject, "Derived");
    MonoBehaviour& second = Attach(gameObject, "Derived");
    ASSERT_NE(nullptr, first.GetScriptCache());
    // The second component takes the record the first one made, so the map grows by one for two
    // components.
    EXPECT_EQ(first.GetScriptCache(), second.GetScriptCache());
    EXPECT_EQ(before + 1, GetScriptCacheMapSize());
    DestroyObjectHighLevel(&first);
    // Still there: the second component holds it. It leaves the map when that one goes too.
    EXPECT_EQ(before + 1, GetScriptCacheMapSize());
    DestroyObjectHighLevel(&second);
    EXPECT_EQ(before, GetScriptCacheMapSize());
    Take();
}

// Swaps a second manager into the context for a while, to show that the map is a member of the
// manager and that the free functions ask whichever manager is current.
TEST_F(ScriptComponents, TheScriptCacheMapBelongsToTheScriptingManager)
{
    MonoManager& running = *static_cast<MonoManager*>(GetManagerPtrFromContext(ManagerContext::kMonoManager));
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Derived");
    MonoScriptCache* cache = behaviour.GetScriptCache();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(cache, running.FindScriptCache(cache->GetKey()));
    // The map counts as a holder of its own, so a record with one user stands at 2.
    EXPECT_EQ(2, cache->GetReferenceCount()) << "the component's and the map's";

    // Another manager in the context has a map of its own: the running one's records are not in it.
    MonoManager* other = CreateObjectFromCode<MonoManager>();
    SetManagerInContext(ManagerContext::kMonoManager, other);
    // The free function goes through the context and now reaches the empty map of the other
    // manager; the record itself is untouched.
    EXPECT_EQ(nullptr, FindScriptCache(cache->GetKey()));
    EXPECT_EQ(0u, GetScriptCacheMapSize());
    // A record first retained under it is listed there; the manager's end drops the map's
    // reference and leaves the holder's.
    MonoScriptCache* listed = MonoScriptCache::Build(TestClass("Recorder"), nullptr, 0);
    listed->Retain();
    EXPECT_EQ(listed, other->FindScriptCache(listed->GetKey()));
    EXPECT_EQ(2, listed->GetReferenceCount());
    // Put back before the other manager is destroyed, so the context does not point at a dead
    // object and the later lookups reach the running manager again.
    SetManagerInContext(ManagerContext::kMonoManager, &running);
    DestroySingleObject(other);
    EXPECT_EQ(1, listed->GetReferenceCount());
    // Without the map's entry the holder's release is the last.
    EXPECT_NE(listed, running.FindScriptCache(listed->GetKey()));
    listed->Release();

    EXPECT_EQ(cache, FindScriptCache(cache->GetKey())) << "the running manager kept its records";
    EXPECT_EQ(2, cache->GetReferenceCount());
    Take();
}

// A runtime script is findable by its class, its full name and its bare name, and a component set
// from the class later takes this same script and its cache instead of making another.
TEST_F(ScriptComponents, RuntimeScriptsAreFoundByClassAndByName)
{
    MonoScript* script = CreateRuntimeMonoScript(TestClass("Recorder"));
    // The script is an engine object without a game object; noting its id lets TearDown destroy
    // it.
    m_Created.push_back(script->GetInstanceID());
    EXPECT_EQ(std::string("Recorder"), script->GetScriptClassName().c_str());
    EXPECT_EQ(std::string("SCT"), script->GetNameSpace().c_str());
    EXPECT_EQ(kScriptClassMonoBehaviour, script->GetScriptKind());
    EXPECT_EQ(script, FindRuntimeMonoScript(TestClass("Recorder")));
    EXPECT_EQ(script, FindRuntimeMonoScriptByName("SCT.Recorder"));
    EXPECT_EQ(script, FindRuntimeMonoScriptByName("Recorder"));
    EXPECT_EQ(nullptr, FindRuntimeMonoScriptByName("Other.Recorder"));
    // A component set from the class takes the runtime script.
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    // Attach sets the component by class alone, so equal ids prove that the existing script was
    // looked up.
    EXPECT_EQ(script->GetInstanceID(), behaviour.GetScriptInstanceID());
    EXPECT_EQ(script->GetScriptCache(), behaviour.GetScriptCache());
    Take();
}

// ---- coroutines ----

struct YieldCase
{
    const char* method;
    // All lines expected over the start and four frames, without the Update and LateUpdate lines
    // of the carrying component.
    Lines lines;
};

// Starts each routine by name between two frames and lets four frames pass. The 0.25 s wait needs
// three of them, since 0.1 and 0.2 are too early and 0.3 is enough; the other kinds end by frame
// 2.
TEST_F(ScriptComponents, CoroutinesOfEveryYieldKindResumeWhereTheirYieldSays)
{
    // Started between frames (frame 0); the frame numbers say where each step ran.
    const YieldCase cases[] = {
        {"RoutineNull", {"n0@0", "n1@1", "n2@2"}},
        {"RoutineSeconds", {"s0@0", "s1@3"}},
        {"RoutineEndOfFrame", {"e0@0", "e1@1"}},
        {"RoutineFixed", {"f0@0", "f1@1"}},
        {"RoutineNested", {"o0@0", "n0@0", "n1@1", "n2@2", "o1@2"}},
        {"RoutineCustom", {"u0@0", "keepWaiting@0", "keepWaiting@1", "keepWaiting@2", "u1@2"}},
        {"RoutineImmediate", {"i0@0"}},
    };
    for (const YieldCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        MarkFrame();
        GameObject& gameObject = NewGameObject();
        MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
        // Lets the component get its Start out of the way, so that the measured part begins with a
        // component that is already running.
        Frame();
        Take();
        // Marked again after the warm-up frame: the start call is frame 0 and the first resume can
        // be seen in frame 1.
        MarkFrame();
        StartCoroutineByName(behaviour, c.method, nullptr);
        for (int i = 0; i < 4; ++i)
            Frame();
        Lines lines;
        // Keeps the routine's own lines. The recorder goes on logging Update and LateUpdate, and
        // both contain "Update".
        for (const std::string& line : Take())
            if (line.find("Update") == std::string::npos)
                lines.push_back(line);
        EXPECT_EQ(c.lines, lines);
        // A finished routine must have left the component's list, whichever way it waited.
        EXPECT_EQ(nullptr, behaviour.GetCoroutines().first);
        DestroyObjectHighLevel(&gameObject);
        Take();
    }
}

// Runs the Finder component through its whole Start coroutine and then checks the native
// hierarchy, so the script-side calls are confirmed from the engine side as well.
TEST_F(ScriptComponents, AComponentFindsReparentsTurnsAndHearsItsOwnLogOverFrames)
{
    GameObject& holder = *CreateGameObject("FinderHolder", "Transform", nullptr);
    m_Created.push_back(holder.GetInstanceID());
    // Its id is not noted for TearDown: it starts below the holder and ends below the other
    // object, and both of those are destroyed with their children.
    GameObject* child = CreateGameObject("FinderChild", "Transform", nullptr);
    child->QueryComponent<Transform>()->SetParent(holder.QueryComponent<Transform>(), false);
    GameObject* other = CreateGameObject("FinderOther", "Transform", nullptr);
    m_Created.push_back(other->GetInstanceID());
    MarkFrame();
    Attach(holder, "Finder");
    for (int i = 0; i < 5; ++i)
        Frame();
    // The first three lines fall into frame 1, as the end-of-frame wait is served in the same
    // frame. The timed wait then separates them from the last two, where "heard" comes before
    // "done" because the listener is called inside the log call.
    EXPECT_EQ((Lines{"start@1", "found other and child@1", "reparented, lookup found@1", "heard finder says hello 3@3", "done@3"}), Take());
    Transform* moved = child->QueryComponent<Transform>();
    EXPECT_EQ(other->QueryComponent<Transform>(), moved->GetParent());
    const Quaternionf rotation = moved->GetRotation();
    // A turn of 90 degrees about y gives y = sin(45 degrees) = 0.7071. The absolute value is taken
    // because a quaternion and its negative mean the same rotation.
    EXPECT_NEAR(0.70710677f, std::fabs(rotation.y), 1e-5f) << "a quarter turn about y";
    m_Log->Clear();
}

TEST_F(ScriptComponents, EndOfFrameStepsRunAfterLateUpdateAndNullStepsBeforeUpdateEnds)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    Take();
    // Started after frame 1 without a new mark, hence e0@1; the wait is then served at the end of
    // frame 2.
    StartCoroutineByName(behaviour, "RoutineEndOfFrame", nullptr);
    Frame();
    EXPECT_EQ((Lines{"e0@1", "Update@2", "LateUpdate@2", "e1@2"}), Take());
}

TEST_F(ScriptComponents, EndOfFrameStepsRunInFramesThatRenderNothing)
{
    // A batch-mode frame renders nothing but still ends: the wait resumes after LateUpdate.
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    Take();
    // Turned off just for the one frame under test and turned on again before the comparison. The
    // flag is global, so the following tests would otherwise run without it.
    SetFrameRenderingEnabled(false);
    StartCoroutineByName(behaviour, "RoutineEndOfFrame", nullptr);
    Frame();
    SetFrameRenderingEnabled(true);
    EXPECT_EQ((Lines{"e0@1", "Update@2", "LateUpdate@2", "e1@2"}), Take());
}

// The routine logs t1 and then raises while it is being resumed. The exception must be logged
// once, and the record must leave the component although the routine did not reach its end.
TEST_F(ScriptComponents, AThrowingCoroutineIsLoggedAndEnds)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    Take();
    MarkFrame();
    StartCoroutineByName(behaviour, "RoutineThrows", nullptr);
    Frame();
    // The second frame shows that a routine which has thrown is not resumed again.
    Frame();
    Lines lines;
    for (const std::string& line : Take())
        if (line.find("Update") == std::string::npos)
            lines.push_back(line);
    EXPECT_EQ((Lines{"t0@0", "t1@1"}), lines);
    EXPECT_EQ(1u, m_Log->Count(LogExpectation().Type(kLogTypeException).MessageContains("routine failed")));
    EXPECT_EQ(nullptr, behaviour.GetCoroutines().first);
    m_Log->Clear();
}

// Starts the same routine twice for each row, applies one way of stopping and runs a frame.
// Disabling the component is the one row in which both go on.
TEST_F(ScriptComponents, StopRulesEndCoroutines)
{
    struct Case
    {
        const char* name;
        std::function<void(MonoBehaviour&, GameObject&)> stop;
        // True when both routines must still log n1 in the frame after the stop.
        bool resumes;
    } cases[] = {
        {"StopAllCoroutines", [](MonoBehaviour& b, GameObject&) { StopAllCoroutines(b); }, false},
        {"StopCoroutine by name stops both of that name", [](MonoBehaviour& b, GameObject&) { StopCoroutineByName(b, "RoutineNull"); }, false},
        {"disabling the component does not stop them", [](MonoBehaviour& b, GameObject&) { b.SetEnabled(false); }, true},
        {"deactivating the game object stops them", [](MonoBehaviour&, GameObject& g) { g.SetActive(false); }, false},
        {"destroying the component stops them", [](MonoBehaviour& b, GameObject&) { DestroyObjectHighLevel(&b); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& gameObject = NewGameObject();
        MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
        Frame();
        // Runs up to its first yield in the call and then waits; two starts of one name make two
        // independent records.
        StartCoroutineByName(behaviour, "RoutineNull", nullptr);
        StartCoroutineByName(behaviour, "RoutineNull", nullptr);
        EXPECT_EQ(2, GetLiveCoroutineRecordCount());
        Take();
        c.stop(behaviour, gameObject);
        // In the last row the component is already destroyed at this point, so from here on the
        // test touches just the game object and the global log.
        Frame();
        Lines lines = Take();
        // This loop sets no new mark, so the number in the expected line is taken from the frame
        // just run.
        const long resumed = std::count(lines.begin(), lines.end(), "n1@" + std::to_string(RelativeFrame()));
        EXPECT_EQ(c.resumes ? 2 : 0, resumed);
        // Not checked for the row that resumes: its two routines have one more step to go, so
        // their records are rightly alive until the game object is destroyed below.
        if (!c.resumes)
        {
            EXPECT_EQ(0, GetLiveCoroutineRecordCount());
        }
        DestroyObjectHighLevel(&gameObject);
        Take();
    }
}

// Stops the outer routine through its record while it waits for the nested one. Neither may go on,
// and the inner record has to go as well, although it was started by a yield and not by the test.
TEST_F(ScriptComponents, StopCoroutineByEnumeratorAndByRecordStopTheNestedOneToo)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    CoroutineRecord* outer = StartCoroutineByName(behaviour, "RoutineNested", nullptr);
    ASSERT_NE(nullptr, outer);
    // Gives the record a script object, which counts as a user. The stopped record then outlives
    // the stop, and the test has to release it at the end.
    ScriptingObjectPtr wrapper = WrapCoroutine(outer);
    ASSERT_NE(nullptr, wrapper);
    Take();
    StopCoroutineRecord(behaviour, outer);
    Frame();
    Frame();
    // Two frames would have brought n1, n2 and o1. Everything that is logged must instead be the
    // component's own Update and LateUpdate.
    for (const std::string& line : Take())
        EXPECT_TRUE(line.rfind("Update", 0) == 0 || line.rfind("LateUpdate", 0) == 0) << line;
    // The script object's release frees the finished record.
    ReleaseCoroutineFromScript(outer);
    // Counts the nested record too, so it would show an inner routine that was left behind.
    EXPECT_EQ(0, GetLiveCoroutineRecordCount());
}

// Two routines wait for one target. A record has room for one waiter, so the first is resumed by
// the target's end and the second is refused with a message.
TEST_F(ScriptComponents, ACoroutineWaitsForAnotherAndOnlyOneMayWait)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    Take();
    MarkFrame();
    CoroutineRecord* target = StartCoroutineByName(behaviour, "RoutineNull", nullptr);
    // The waiters yield this script object. It also keeps the record alive after the routine has
    // finished, which the last part of the test needs.
    ScriptingObjectPtr handle = WrapCoroutine(target);
    ScriptingMethodPtr waitsFor = ScriptingClassFindMethod(TestClass("Recorder"), "RoutineWaitsFor", 1, 0);
    // Called with a method that returns an enumerator, this starts a coroutine: w0 is logged
    // within the call.
    behaviour.CallMethodOrCoroutine(waitsFor, handle);
    behaviour.CallMethodOrCoroutine(waitsFor, handle);
    for (int i = 0; i < 3; ++i)
        Frame();
    Lines lines;
    for (const std::string& line : Take())
        if (line.find("Update") == std::string::npos)
            lines.push_back(line);
    // The second waiter is refused and ends; the first continues within the step that finished
    // the target.
    EXPECT_EQ((Lines{"n0@0", "w0@0", "w0@0", "n1@1", "n2@2", "w1@2"}), lines);
    EXPECT_EQ(1u, m_Log->Count(LogExpectation().MessageContains("Another coroutine is already waiting for this coroutine!")));
    // Waiting on a finished coroutine continues at once.
    behaviour.CallMethodOrCoroutine(waitsFor, handle);
    // Both lines carry the same frame, since there is nothing left to wait for. The number is 3
    // because three frames have run since the mark.
    EXPECT_EQ((Lines{"w0@3", "w1@3"}), Take());
    // The script object's share is given back by hand; otherwise the record would still be counted
    // in TearDown.
    ReleaseCoroutineFromScript(target);
    m_Log->Clear();
}

TEST_F(ScriptComponents, StartingOnAnInactiveGameObjectIsRefused)
{
    GameObject& gameObject = NewGameObject(false);
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    m_Log->Expect(kLogTypeError, "Coroutine 'RoutineNull' couldn't be started because the the game object 'Holder' is inactive!");
    // The refusal is a null record and a logged error. The routine's first part must not run
    // either, which the empty log shows.
    EXPECT_EQ(nullptr, StartCoroutineByName(behaviour, "RoutineNull", nullptr));
    EXPECT_TRUE(g_Log.empty());
}

// Covers the order in which the script side lets go first. The record then belongs to the running
// routine alone and has to be freed when that ends.
TEST_F(ScriptComponents, ScriptReleaseOfARunningRecordLeavesItToTheLastRelease)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    CoroutineRecord* record = StartCoroutineByName(behaviour, "RoutineNull", nullptr);
    WrapCoroutine(record);
    // Released by its script object while still linked and waiting: it must stay usable.
    ReleaseCoroutineFromScript(record);
    EXPECT_EQ(1, GetLiveCoroutineRecordCount());
    // Still linked in the component's list, so the next frame can resume it.
    EXPECT_EQ(record, behaviour.GetCoroutines().first);
    Frame();
    // Frame one brings n1, frame two n2 and the end, and with the end the last user of the record
    // is gone.
    Frame();
    EXPECT_EQ(0, GetLiveCoroutineRecordCount());
    EXPECT_EQ(nullptr, behaviour.GetCoroutines().first);
    Take();
}

// ---- invokes and messages ----

TEST_F(ScriptComponents, InvokesReachScriptMethodsAndContinueWhileDisabled)
{
    // The first part uses a single call after 0.15 s, the second a repeating one every 0.1 s, both
    // on a component that is disabled after the first call has been queued.
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    Take();
    MarkFrame();
    InvokeDelayed(behaviour, "Ping", 0.15f, 0.0f);
    // Disabling logs OnDisable and stops Update, but it must not remove the queued call.
    behaviour.SetEnabled(false);
    EXPECT_TRUE(IsInvoking(behaviour, "Ping"));
    EXPECT_FALSE(IsInvoking(behaviour, "Other"));
    Frame();
    Frame();
    Frame();
    // Called once, although the component is disabled; the delay is the delayed-call manager's.
    EXPECT_EQ((Lines{"OnDisable@0"}), Lines(g_Log.begin(), g_Log.begin() + 1));
    // Counts the calls without fixing the frame. The delay makes an immediate call wrong, which
    // the next check covers, and a second call would mean that the repeat rate of 0 was ignored.
    EXPECT_EQ(1, std::count_if(g_Log.begin(), g_Log.end(), [](const std::string& l) { return l.rfind("Ping@", 0) == 0; }));
    EXPECT_EQ(g_Log.end(), std::find(g_Log.begin(), g_Log.end(), "Ping@0"));
    Take();
    // A call without repetition leaves the queue once it has been made.
    EXPECT_FALSE(IsInvokingAll(behaviour));

    // No delay and a repeat rate of one frame. The component is still disabled, so all lines
    // counted below come from this call.
    InvokeDelayed(behaviour, "Ping", 0.0f, 0.1f);
    Frame();
    Frame();
    EXPECT_LE(2u, Take().size());
    CancelInvoke(behaviour, "Ping");
    EXPECT_FALSE(IsInvoking(behaviour, "Ping"));
    Frame();
    // Empty for two reasons together: the repeating call is cancelled and the disabled component
    // gets no Update.
    EXPECT_TRUE(Take().empty());
}

// Sends the pause message from native code with each of the two bool values, so that an argument
// lost on the way would show as two equal lines.
TEST_F(ScriptComponents, EngineMessagesReachScriptMethodsWithTheirArgument)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Take();
    MessageData data;
    data.SetBool(true, &ValueTypeRecord::Bool);
    behaviour.SendMessageAny(kOnApplicationPause, data);
    data.SetBool(false, &ValueTypeRecord::Bool);
    behaviour.SendMessageAny(kOnApplicationPause, data);
    EXPECT_EQ((Lines{"Pause(true)@0", "Pause(false)@0"}), Take());
}

// ---- the method cache ----

TEST_F(ScriptComponents, MethodCacheNeverCallsTheWrongMethodForNamesOfEqualHash)
{
    ScriptingClassPtr recorder = TestClass("Recorder");
    // The cache is shared by the process; the sizes checked below hold because it starts empty.
    ClearScriptMethodCache();
    // Names sharing one hash share one key: each must still get its own method.
    const uint32_t shared = 7;
    // The hash is given by hand, so different names collide on purpose. The cache has to compare
    // the name as well before it answers.
    ScriptingMethodPtr ping = FindMethodCachedWithHash(recorder, "Ping", shared);
    ScriptingMethodPtr update = FindMethodCachedWithHash(recorder, "Update", shared);
    ASSERT_NE(nullptr, ping);
    ASSERT_NE(nullptr, update);
    EXPECT_STREQ("Ping", ScriptingMethodGetName(ping));
    EXPECT_STREQ("Update", ScriptingMethodGetName(update));
    EXPECT_EQ(ping, FindMethodCachedWithHash(recorder, "Ping", shared));
    EXPECT_EQ(nullptr, FindMethodCachedWithHash(recorder, "Missing", shared));
    // Ping, Update and the failed lookup of Missing: three names under one hash are three entries.
    EXPECT_EQ(3u, GetScriptMethodCacheSize());
    // Hits add nothing; a miss is cached as null.
    FindMethodCachedWithHash(recorder, "Missing", shared);
    // Uses the hash computed from the name, which differs from the shared one, so Ping gets a
    // second entry. The repeated lookup then hits it, which makes four in all.
    FindMethodCached(recorder, "Ping");
    FindMethodCached(recorder, "Ping");
    EXPECT_EQ(4u, GetScriptMethodCacheSize());
    ClearScriptMethodCache();
    EXPECT_EQ(0u, GetScriptMethodCacheSize());
}

// ---- calls with an argument, script-side checks, bindings ----

ScriptingObjectPtr BoxFloat(float value)
{
    return kavrin_value_box(ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "Single"), &value);
}

// One boxed argument is offered to methods with different parameter lists. The native side has to
// convert it or refuse the call before script code runs.
TEST_F(ScriptComponents, AMethodWithOneParameterGetsTheConvertedArgument)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Take();
    ScriptingClassPtr recorder = TestClass("Recorder");
    ScriptingExceptionPtr exception = nullptr;
    // A float for an int parameter is truncated toward zero.
    behaviour.InvokeMethodWithArgument(ScriptingClassFindMethod(recorder, "TakeInt", 1, 0), BoxFloat(-2.7f), &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ((Lines{"TakeInt(-2)@0"}), Take());
    // Two parameters: refused with the count, not called.
    m_Log->Expect(kLogTypeError, "Failed to call function TakeTwo of class Recorder\nCalling function TakeTwo with 1 parameter "
                                 "but the function requires 2.");
    m_Log->Expect(kLogTypeError, "Failed to call function TakeInt of class Recorder\nCalling function TakeInt with no "
                                 "parameters but the function requires 1.");
    behaviour.InvokeMethodWithArgument(ScriptingClassFindMethod(recorder, "TakeTwo", 2, 0), BoxFloat(1.0f), &exception);
    // A null argument counts as none given, so even the method with one parameter is refused, with
    // the other wording.
    behaviour.InvokeMethodWithArgument(ScriptingClassFindMethod(recorder, "TakeInt", 1, 0), nullptr, &exception);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(m_Log->Verify());
}

// Runs a script method of the instance by name with the given arguments; the exception's class
// name, or "" when none was raised.
std::string RunScript(ScriptingObjectPtr target, ScriptingClassPtr klass, const char* name, std::vector<void*> arguments)
{
    ScriptingMethodPtr method = ScriptingClassFindMethod(klass, name, (int)arguments.size(), 0);
    // Reports the missing method and then returns a text that no caller expects, instead of
    // invoking a null method.
    EXPECT_NE(nullptr, method) << name;
    if (!method)
        return "(no method)";
    kavrin::Object* exception = nullptr;
    // Arguments are passed as the runtime wants them: objects as their pointer, values as the
    // address of a variable. A call without arguments passes null instead of an empty vector's
    // pointer.
    kavrin_runtime_invoke(method, target, arguments.empty() ? nullptr : arguments.data(), &exception);
    return exception ? kavrin_class_get_name(kavrin_object_get_class(exception)) : "";
}

// Calls the script layer's methods through the runtime, as script code would, so the checks
// written there are run and not just the native functions behind them.
TEST_F(ScriptComponents, ScriptSideChecksRaiseBeforeTheNativeIsReached)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Take();
    ScriptingObjectPtr self = behaviour.GetInstance();
    ScriptingClassPtr monoBehaviour = GetCoreModuleClass("MonoBehaviour");
    kavrin::String* ping = kavrin_string_new("Ping");
    // Rate 0 is accepted and means no repetition. 0.00001 raises, 0.0000101 just above it passes,
    // and a negative rate raises as well, so the lower limit itself is not allowed.
    struct RateCase
    {
        float rate;
        const char* raised;
    } rates[] = {{0.0f, ""}, {0.00001f, "ZolvaException"}, {0.0000101f, ""}, {-1.0f, "ZolvaException"}};
    for (const RateCase& c : rates)
    {
        // Local copies, because the runtime reads value arguments through their address.
        float time = 5.0f;
        float rate = c.rate;
        EXPECT_EQ(c.raised, RunScript(self, monoBehaviour, "InvokeRepeating", {ping, &time, &rate})) << c.rate;
    }
    // The two accepted rows have queued Ping; the refused ones raised before that. The cancel
    // below removes what is pending.
    EXPECT_TRUE(IsInvoking(behaviour, "Ping"));
    CancelInvokeAll(behaviour);
    EXPECT_EQ("NullReferenceException", RunScript(self, monoBehaviour, "StartCoroutine", {kavrin_string_new("")}));
    EXPECT_EQ("", RunScript(self, monoBehaviour, "StopAllCoroutines", {}));
    m_Log->Clear();
}

// The caller passes the address just after the slot that should receive the component. The binding
// steps back by one pointer and writes there, so a bad address has to be refused before anything
// is written.
TEST_F(ScriptComponents, GetComponentFastPathWritesOnlyIntoAValidSlot)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Take();
    ScriptingObjectPtr type = ScriptingClassGetSystemTypeObject(TestClass("Recorder"));
    ScriptingClassPtr component = GetCoreModuleClass("Component");
    ScriptingObjectPtr slots[2] = {nullptr, nullptr};
    // The address of slots[1] makes slots[0] the slot that is written.
    intptr_t onePast = reinterpret_cast<intptr_t>(&slots[1]);
    EXPECT_EQ("", RunScript(behaviour.GetInstance(), component, "GetComponentFastPath", {type, &onePast}));
    EXPECT_EQ(behaviour.GetInstance(), slots[0]);
    // No address at all: refused with an exception.
    intptr_t zero = 0;
    EXPECT_EQ("ArgumentException", RunScript(behaviour.GetInstance(), component, "GetComponentFastPath", {type, &zero}));
    // One byte off: the slot would not lie on a pointer boundary, so this is refused too.
    intptr_t misaligned = onePast + 1;
    EXPECT_EQ("ArgumentException", RunScript(behaviour.GetInstance(), component, "GetComponentFastPath", {type, &misaligned}));
    m_Log->Clear();
}

TEST_F(ScriptComponents, DefaultExecutionOrderComesFromTheClassAttribute)
{
    // Orders are kept per class: a fresh table has none yet.
    DestroyScriptExecutionOrderTable();
    // Passing 0 means that no order is given, and the class's attribute decides.
    MonoScriptCache* ordered = MonoScriptCache::Build(TestClass("Ordered"), nullptr, 0);
    EXPECT_EQ(-25, ordered->GetExecutionOrder());
    ordered->Release();
    // A given order wins over the attribute.
    MonoScriptCache* given = MonoScriptCache::Build(TestClass("Ordered"), nullptr, 40);
    // 40 replaces -25 and is remembered for the class, as the lookup after the next one shows.
    EXPECT_EQ(40, given->GetExecutionOrder());
    given->Release();
    MonoScriptCache* plain = MonoScriptCache::Build(TestClass("Recorder"), nullptr, 0);
    // Neither given nor declared: the default is 0.
    EXPECT_EQ(0, plain->GetExecutionOrder());
    plain->Release();
    // The given order stays with the class until the table goes.
    MonoScriptCache* again = MonoScriptCache::Build(TestClass("Ordered"), nullptr, 0);
    EXPECT_EQ(40, again->GetExecutionOrder());
    again->Release();
    // Takes the 40 away again. Orders are stored per class, so tests that rely on -25 for Ordered
    // would otherwise see it.
    DestroyScriptExecutionOrderTable();
}

TEST_F(ScriptComponents, ExecutionOrdersAreReadFromTheTableAndGoWithIt)
{
    // Starts from a state without a table, whatever earlier tests have left, and shows that the
    // pointer is null then.
    DestroyScriptExecutionOrderTable();
    EXPECT_EQ(nullptr, GetScriptExecutionOrderTablePtr());
    CreateScriptExecutionOrderTable();
    ScriptExecutionOrderTable* table = GetScriptExecutionOrderTablePtr();
    ASSERT_NE(nullptr, table);
    GameObject& gameObject = NewGameObject();
    const InstanceID plain = Attach(gameObject, "Recorder").GetInstanceID();
    // Its instance has no mode field: attached without one.
    MonoBehaviour* orderedBehaviour = CreateObjectFromCode<MonoBehaviour>();
    orderedBehaviour->SetScriptFromClass(TestClass("Ordered"));
    gameObject.AddComponentInternal(orderedBehaviour);
    const InstanceID ordered = orderedBehaviour->GetInstanceID();
    EXPECT_EQ(-25, table->GetOrder(TestClass("Ordered"))) << "the attribute's order entered the table";
    // The smaller order goes first: -25 before 0.
    EXPECT_TRUE(CompareScriptExecutionOrder(ordered, plain));
    EXPECT_FALSE(CompareScriptExecutionOrder(plain, ordered));
    // Equal orders compare false in both directions, as a sort comparison has to.
    EXPECT_FALSE(CompareScriptExecutionOrder(plain, plain));
    // An id that is not a script component answers with the default order instead of failing.
    EXPECT_EQ(0, GetScriptExecutionOrder(gameObject.GetInstanceID())) << "no script component";

    // The components' caches answer from the table.
    table->SetOrder(TestClass("Recorder"), -50);
    EXPECT_EQ(-50, GetScriptExecutionOrder(plain));
    EXPECT_TRUE(CompareScriptExecutionOrder(plain, ordered));

    // Freed, the table takes its orders with it.
    DestroyScriptExecutionOrderTable();
    EXPECT_EQ(nullptr, GetScriptExecutionOrderTablePtr());
    // Without a table every component has order 0, even the one whose class carries the attribute;
    // comparing the two then gives false.
    EXPECT_EQ(0, GetScriptExecutionOrder(plain));
    EXPECT_EQ(0, GetScriptExecutionOrder(ordered));
    EXPECT_FALSE(CompareScriptExecutionOrder(ordered, plain));
    // Destroying a table that is already gone must be allowed.
    DestroyScriptExecutionOrderTable();
    Take();
}

// Reads two static time properties through the runtime. The frame time has to equal what the
// fixture set, while the real time comes from a running clock and can just be checked for its
// sign.
TEST_F(ScriptComponents, TimeBindingsReadTheTimeManager)
{
    Frame();
    ScriptingClassPtr time = GetCoreModuleClass("Time");
    ASSERT_NE(nullptr, time);
    kavrin::Object* exception = nullptr;
    kavrin::Object* now = kavrin_runtime_invoke(ScriptingClassFindMethod(time, "get_time", 0, 0), nullptr, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, now);
    // The result is a boxed float, so the value lies behind the object header. The double product
    // is narrowed to float first, since that is the precision the script side has.
    EXPECT_FLOAT_EQ(static_cast<float>(g_Frame * kFrameSeconds), *static_cast<float*>(kavrin::ObjectData(now)));
    kavrin::Object* real =
        kavrin_runtime_invoke(ScriptingClassFindMethod(time, "get_realtimeSinceStartup", 0, 0), nullptr, nullptr, &exception);
    ASSERT_NE(nullptr, real);
    EXPECT_GE(*static_cast<float*>(kavrin::ObjectData(real)), 0.0f);
}

// Asks the rules through the service table that the object layer uses. The expected sizes differ
// because a requirement directly below MonoBehaviour is returned with its three slots, while a
// deeper one is returned as a list of real entries.
TEST_F(ScriptComponents, AttributesOfScriptClassesAnswerTheComponentRules)
{
    const ScriptComponentServices* services = GetScriptComponentServices();
    ASSERT_NE(nullptr, services);
    ASSERT_NE(nullptr, services->getRequiredComponents);
    // One RequireComponent right below the component root: all three slots, nulls kept.
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    services->getRequiredComponents(TestClass("Needy"), required);
    ASSERT_EQ(3u, required.size());
    EXPECT_EQ(TestClass("Recorder"), required[0]);
    // The attribute names one class. The unused second and third places stay as null, so a caller
    // has to skip them.
    EXPECT_EQ(nullptr, required[1]);
    EXPECT_EQ(nullptr, required[2]);
    // The same attribute two levels below the root (its base plain): the list form skips the nulls.
    required.clear();
    services->getRequiredComponents(TestClass("DeepNeedy"), required);
    ASSERT_EQ(1u, required.size());
    EXPECT_EQ(TestClass("Recorder"), required[0]);
    // A class without its own attribute takes its base's on the walk up.
    required.clear();
    services->getRequiredComponents(TestClass("NeedyChild"), required);
    // NeedyChild has the marker attribute but no requirement of its own; the three slots are those
    // of Needy.
    EXPECT_EQ(3u, required.size());
    required.clear();
    services->getRequiredComponents(TestClass("Recorder"), required);
    EXPECT_TRUE(required.empty());
    // A required class of another assembly is found there.
    required.clear();
    services->getRequiredComponents(TestClass("NeedsForeign"), required);
    ASSERT_EQ(3u, required.size());
    EXPECT_EQ(ScriptingClassFromName(kavrin_image_loaded("ScriptComponentTestsOther.dll"), "SCTOther", "ForeignPart"), required[0]);
    // Guards the comparison before it: if the lookup by name had failed, two nulls would have
    // compared equal.
    EXPECT_NE(nullptr, required[0]);
    // The marker nearest the root wins.
    EXPECT_EQ(TestClass("Needy"), services->getParentTypeDisallowingMultipleInclusion(TestClass("NeedyChild")));
    // Neither Recorder nor anything above it carries the marker, so the answer is null.
    EXPECT_EQ(nullptr, services->getParentTypeDisallowingMultipleInclusion(TestClass("Recorder")));
}
}

// ---- text assets ----

TEST_F(ScriptComponents, TextAssetTextReachesScriptsAtFullLengthAndADestroyedAssetRaises)
{
    // Not entered in the fixture's list, because destroying it is part of the test.
    TextAsset* asset = CreateObjectFromCode<TextAsset>();
    // 'a', a zero byte, 'b', U+00E9 in two UTF-8 bytes: four UTF-16 units.
    const char bytes[] = {'a', '\0', 'b', '\xC3', '\xA9'};
    // The size is passed along, since a length taken from the string would end at the zero byte
    // after 'a'.
    asset->SetText(bytes, sizeof(bytes));
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(asset);
    ASSERT_NE(nullptr, wrapper);
    ScriptingClassPtr textAsset = GetCoreModuleClass("TextAsset");
    ASSERT_NE(nullptr, textAsset);
    EXPECT_TRUE(ScriptingClassIsSubclassOf(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(wrapper)), textAsset));
    ScriptingMethodPtr getText = ScriptingClassFindMethod(textAsset, "get_text", 0, 0);
    ASSERT_NE(nullptr, getText);
    kavrin::Object* exception = nullptr;
    kavrin::Object* text = kavrin_runtime_invoke(getText, wrapper, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, text);
    ScriptingStringChars chars = ScriptingStringGetChars(reinterpret_cast<ScriptingStringPtr>(text));
    // Five bytes become four units: 'a', 0, 'b', and the last two bytes together as 0xE9.
    ASSERT_EQ(4, chars.length);
    // Compared as vectors built from the length, so the zero in the middle does not cut the
    // comparison short.
    EXPECT_EQ((std::vector<uint16_t>{'a', 0, 'b', 0xE9}), std::vector<uint16_t>(chars.chars, chars.chars + chars.length));

    DestroyObjectHighLevel(asset);
    // The script object outlives the native asset. Its methods must raise a script exception
    // instead of reaching through the stale pointer, and a null receiver must give the same.
    EXPECT_EQ("NullReferenceException", RunScript(wrapper, textAsset, "get_text", {}));
    EXPECT_EQ("NullReferenceException", RunScript(nullptr, textAsset, "get_text", {}));
}

TEST_F(ScriptComponents, BindingArraysFromEngineArraysAndViewsOfScriptArrays)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(3);
    values.push_back(-1);
    values.push_back(7);
    // Makes a script array with its own copy of the numbers, so the later write through the view
    // changes the script array and leaves the vector as it was.
    ScriptingArrayPtr numbers = ScriptingIntArrayFromVector(values);
    ASSERT_NE(nullptr, numbers);
    ASSERT_EQ(3u, ScriptingArrayGetLength(numbers));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(values[i], *static_cast<int32_t*>(ScriptingArrayElementPtr(numbers, i, sizeof(int32_t))));
    ScriptingArrayPtr none = ScriptingIntArrayFromVector(dynamic_array<int32_t>(kMemTempAlloc));
    // An empty vector gives an empty array and not null.
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, ScriptingArrayGetLength(none));

    // The view reads (and writes) the script array's own elements and never frees them.
    {
        dynamic_array<int32_t> view(kMemTempAlloc);
        // Points the dynamic array at the script array's elements without copying them. It is
        // valid just as long as that script array is alive.
        ScriptingArrayView(numbers, view);
        ASSERT_EQ(3u, view.size());
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(ScriptingArrayElementPtr(numbers, 0, sizeof(int32_t)), static_cast<void*>(view.data()));
        view[1] = 42;
        // A null script array turns the view into an empty one, even though it showed three
        // elements before.
        ScriptingArrayView(nullptr, view);
        EXPECT_TRUE(view.empty());
    }
    // Read after the view's scope has ended: the write went into the script array, and the view's
    // destruction did not free the elements.
    EXPECT_EQ(42, *static_cast<int32_t*>(ScriptingArrayElementPtr(numbers, 1, sizeof(int32_t))));

    // Script objects by instance id: a live object, no object, and an id nothing answers to.
    GameObject& gameObject = NewGameObject();
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.push_back(gameObject.GetInstanceID());
    ids.push_back(kInstanceIDNone);
    // An id far away from any object made here, so that the lookup finds nothing and the place is
    // left null.
    ids.push_back(gameObject.GetInstanceID() + 100000);
    ScriptingArrayPtr objects = ScriptingObjectArrayFromInstanceIDs(ids);
    ASSERT_NE(nullptr, objects);
    ASSERT_EQ(3u, ScriptingArrayGetLength(objects));
    EXPECT_EQ(ScriptingWrapperFor(&gameObject), *ScriptingArrayObjectElementPtr(objects, 0));
    EXPECT_NE(nullptr, *ScriptingArrayObjectElementPtr(objects, 0));
    EXPECT_EQ(nullptr, *ScriptingArrayObjectElementPtr(objects, 1));
    EXPECT_EQ(nullptr, *ScriptingArrayObjectElementPtr(objects, 2));
    // The element class is the engine's Object and not GameObject, whatever the ids refer to.
    EXPECT_EQ(ScriptingArrayClassOf(GetCoreModuleClass("Object"), 1),
              ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(objects)));
}

// ---- object model bindings ----

struct ScriptCall
{
    kavrin::Object* result;
    std::string raised;
};

// Like RunScript, but it also hands back the result, so one call can check both the value and the
// exception. The overload is picked by the number of arguments; static methods get a null target.
ScriptCall CallScript(ScriptingClassPtr klass, const char* name, ScriptingObjectPtr target, std::vector<void*> arguments)
{
    ScriptingMethodPtr method = ScriptingClassFindMethod(klass, name, (int)arguments.size(), 0);
    EXPECT_NE(nullptr, method) << name;
    if (!method)
        return {nullptr, "(no method)"};
    kavrin::Object* exception = nullptr;
    kavrin::Object* result = kavrin_runtime_invoke(method, target, arguments.empty() ? nullptr : arguments.data(), &exception);
    return {result, exception ? kavrin_class_get_name(kavrin_object_get_class(exception)) : ""};
}

std::string ScriptText(kavrin::Object* text)
{
    // Null becomes "(null)", which differs from the text "null" that ToString returns for a
    // destroyed object, so the two cannot be mistaken for each other.
    return text ? std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)).c_str()) : "(null)";
}

// A game object with a transform, destroyed by the fixture.
GameObject& PlacedGameObject(std::vector<InstanceID>& created)
{
    // Unlike the fixture's NewGameObject, this one has a transform, which counts as its first
    // component.
    GameObject* gameObject = CreateGameObject("Holder", "Transform", nullptr);
    created.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

// Walks one game object and its script component through naming, description, lookup by id and
// cloning, and then repeats the calls on null and on a destroyed component.
TEST_F(ScriptComponents, ObjectBindingsNameDescribeFindAndCloneObjects)
{
    ScriptingClassPtr object = GetCoreModuleClass("Object");
    GameObject& gameObject = PlacedGameObject(m_Created);
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Take();
    ScriptingObjectPtr self = ScriptingWrapperFor(&gameObject);

    EXPECT_EQ("Holder", ScriptText(CallScript(object, "get_name", self, {}).result));
    kavrin::String* renamed = kavrin_string_new("Box");
    // The new name is read back from the native object, not through the binding, so the write is
    // confirmed independently.
    EXPECT_EQ("", CallScript(object, "set_name", self, {renamed}).raised);
    EXPECT_STREQ("Box", gameObject.GetName());
    EXPECT_EQ("Box (ZolvaEngine.GameObject)", ScriptText(CallScript(object, "ToString", self, {}).result));
    // A script component is described by its script class.
    EXPECT_EQ("Box (SCT.Recorder)", ScriptText(CallScript(object, "ToString", behaviour.GetInstance(), {}).result));

    // Script code reads the id at the offset the binding names.
    kavrin::Object* offset = CallScript(object, "GetOffsetOfInstanceIDInCPlusPlusObject", nullptr, {}).result;
    ASSERT_NE(nullptr, offset);
    const int32_t at = *static_cast<int32_t*>(kavrin::ObjectData(offset));
    // Uses the offset as script code would: the id is read straight from the native object's
    // memory and must be the same one.
    EXPECT_EQ(gameObject.GetInstanceID(), *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&gameObject) + at));

    int32_t id = gameObject.GetInstanceID();
    // The lookup answers with the same script object that already stands for the game object, not
    // with a second wrapper.
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(self), CallScript(object, "FindObjectFromInstanceID", nullptr, {&id}).result);
    int32_t none = 0;
    EXPECT_EQ(nullptr, CallScript(object, "FindObjectFromInstanceID", nullptr, {&none}).result);

    ScriptCall clone = CallScript(object, "Internal_CloneSingle", nullptr, {self});
    ASSERT_EQ("", clone.raised);
    // The script result is followed to the native copy through its instance id, and the cast makes
    // sure that it is a game object.
    GameObject* copy = dynamic_zolva_cast<GameObject>(
        GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(clone.result))));
    ASSERT_NE(nullptr, copy);
    m_Created.push_back(copy->GetInstanceID());
    EXPECT_NE(&gameObject, copy);
    EXPECT_STREQ("Box(Clone)", copy->GetName());
    // Transform and Recorder. The clone's own callbacks have logged lines meanwhile, and the Take
    // below drops them.
    EXPECT_EQ(2u, copy->GetComponentCount()) << "the hierarchy's components come along";
    Take();

    // Null or destroyed receivers: ToString answers "null", the rest raise.
    EXPECT_EQ("null", ScriptText(CallScript(object, "ToString", nullptr, {nullptr}).result));
    EXPECT_EQ("NullReferenceException", CallScript(object, "GetName", nullptr, {nullptr}).raised);
    // Kept before the component is destroyed: afterwards the native reference must not be used,
    // while the script object can still be called.
    ScriptingObjectPtr behaviourScript = behaviour.GetInstance();
    DestroyObjectHighLevel(&behaviour);
    Take();
    EXPECT_EQ("null", ScriptText(CallScript(object, "ToString", behaviourScript, {}).result));
    EXPECT_EQ("NullReferenceException", CallScript(object, "get_name", behaviourScript, {}).raised);
    EXPECT_EQ("NullReferenceException", CallScript(object, "set_name", behaviourScript, {renamed}).raised);
    EXPECT_EQ("NullReferenceException", CallScript(object, "Internal_CloneSingle", nullptr, {behaviourScript}).raised);
}

TEST_F(ScriptComponents, GameObjectBindingsSetActivityAndRefuseLayersOutOfRange)
{
    ScriptingClassPtr gameObjectClass = GetCoreModuleClass("GameObject");
    GameObject& parent = PlacedGameObject(m_Created);
    GameObject& child = PlacedGameObject(m_Created);
    child.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
    ScriptingObjectPtr script = ScriptingWrapperFor(&child);
    // Reads a bool property of the child. A missing result also counts as false, so a failed call
    // shows up in the checks that expect true.
    auto flag = [&](const char* name) {
        kavrin::Object* boxed = CallScript(gameObjectClass, name, script, {}).result;
        return boxed && *static_cast<bool*>(kavrin::ObjectData(boxed));
    };
    EXPECT_TRUE(flag("get_activeSelf"));
    EXPECT_TRUE(flag("get_activeInHierarchy"));
    parent.SetActive(false);
    EXPECT_TRUE(flag("get_activeSelf"));
    EXPECT_FALSE(flag("get_activeInHierarchy")) << "an inactive parent hides the child";
    parent.SetActive(true);
    // A variable and not a literal, because the runtime takes the argument's address.
    bool off = false;
    EXPECT_EQ("", CallScript(gameObjectClass, "SetActive", script, {&off}).raised);
    // The parent is active again here, so the false comes from the child's own flag.
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_FALSE(flag("get_activeSelf"));

    LogCapture log;
    const LogExpectation rangeError =
        LogExpectation().Type(kLogTypeError).MessageContains("The layer needs to be in the range [0...31]");
    size_t before = 0;
    // The rows build on each other: 32 and -1 are refused and must leave the 31 set by the row
    // before. The last row proves that 0, the lower end, is accepted after the refusals.
    const struct
    {
        int32_t layer;
        int32_t kept;
        bool refused;
    } layers[] = {{5, 5, false}, {31, 31, false}, {32, 31, true}, {-1, 31, true}, {0, 0, false}};
    for (const auto& c : layers)
    {
        int32_t layer = c.layer;
        // The capture spans all rows, so each row is judged by how much the count grows.
        before = log.Count(rangeError);
        // An out-of-range layer raises nothing on the script side; the refusal is a logged error.
        EXPECT_EQ("", CallScript(gameObjectClass, "set_layer", script, {&layer}).raised);
        kavrin::Object* read = CallScript(gameObjectClass, "get_layer", script, {}).result;
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(c.kept, *static_cast<int32_t*>(kavrin::ObjectData(read))) << c.layer;
        EXPECT_EQ(c.refused ? 1u : 0u, log.Count(rangeError) - before) << c.layer;
        before = log.Count(rangeError);
    }
    // Two rows are out of range, so the message has to appear twice in all.
    log.Expect(LogExpectation(rangeError).Times(2));
    DestroyObjectHighLevel(&child);
    EXPECT_EQ("NullReferenceException", CallScript(gameObjectClass, "get_layer", script, {}).raised);
}

TEST_F(ScriptComponents, ScriptMadeGameObjectsGetTheirTransformComponentsAndTags)
{
    ScriptingClassPtr gameObjectClass = GetCoreModuleClass("GameObject");
    // Construction from script makes the native game object, with a Transform, and connects it.
    ScriptingObjectPtr made = ScriptingObjectNew(gameObjectClass);
    ASSERT_NE(nullptr, made);
    kavrin::String* madeName = kavrin_string_new("Made");
    // Allocation and construction are separate steps: the object exists but has no native side
    // until the constructor runs.
    ASSERT_EQ("", CallScript(gameObjectClass, ".ctor", made, {madeName}).raised);
    GameObject* native = dynamic_zolva_cast<GameObject>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(made)));
    ASSERT_NE(nullptr, native);
    m_Created.push_back(native->GetInstanceID());
    EXPECT_STREQ("Made", native->GetName());
    ASSERT_NE(nullptr, native->QueryComponent<Transform>());
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(ScriptingWrapperFor(native->QueryComponent<Transform>())),
              CallScript(gameObjectClass, "get_transform", made, {}).result);
    // The constructor without a name is a method of its own, found by its zero parameters, and it
    // supplies the default name.
    ScriptingObjectPtr unnamed = ScriptingObjectNew(gameObjectClass);
    ASSERT_EQ("", CallScript(gameObjectClass, ".ctor", unnamed, {}).raised);
    GameObject* plain = dynamic_zolva_cast<GameObject>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(unnamed)));
    ASSERT_NE(nullptr, plain);
    m_Created.push_back(plain->GetInstanceID());
    EXPECT_STREQ("New Game Object", plain->GetName());

    // AddComponent with a script class: the new component's script object.
    ScriptingObjectPtr recorderType = ScriptingClassGetSystemTypeObject(TestClass("Recorder"));
    // The result is the new component's script object. Index 1 in the check below is the place
    // after the Transform.
    kavrin::Object* added = CallScript(gameObjectClass, "AddComponent", made, {recorderType}).result;
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(2u, native->GetComponentCount());
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(ScriptingWrapperFor(native->GetComponentAtIndex(1))), added);
    Take();
    kavrin::Object* batchable = CallScript(gameObjectClass, "get_isStaticBatchable", made, {}).result;
    ASSERT_NE(nullptr, batchable);
    EXPECT_FALSE(*static_cast<bool*>(kavrin::ObjectData(batchable)));

    // Tags through the tag manager.
    TagManager* tags = CreateObjectFromCode<TagManager>();
    // Registers one tag under a number, so that the text "Crate" and the native value 20000 can be
    // checked against each other.
    tags->RegisterTag(20000, "Crate");
    SetManagerInContext(ManagerContext::kTagManager, tags);
    EXPECT_EQ("Untagged", ScriptText(CallScript(gameObjectClass, "get_tag", made, {}).result));
    EXPECT_EQ("", CallScript(gameObjectClass, "set_tag", made, {kavrin_string_new("Crate")}).raised);
    EXPECT_EQ(20000, native->GetTag());
    {
        LogCapture log;
        // An unknown name and, below, a null one are refused with an error in the log; neither
        // raises, and the tag set before stays.
        EXPECT_EQ("", CallScript(gameObjectClass, "set_tag", made, {kavrin_string_new("Nope")}).raised);
        EXPECT_EQ("", CallScript(gameObjectClass, "set_tag", made, {nullptr}).raised);
        log.Expect(kLogTypeError, "Tag: Nope is not defined.");
        log.Expect(kLogTypeError, "Tag: tag name is null or empty.");
    }
    EXPECT_EQ(20000, native->GetTag()) << "refused names leave the tag";
    // Sets a number that has no registered name. Reading it as text cannot succeed and raises,
    // while set_tag with a bad name just logs.
    native->SetTag(20001);
    EXPECT_EQ("ZolvaException", CallScript(gameObjectClass, "get_tag", made, {}).raised);
    // The context has to let go of the tag manager before it is destroyed.
    SetManagerInContext(ManagerContext::kTagManager, nullptr);
    DestroySingleObject(tags);
}

// Builds top, middle and bottom in a row, reads the chain from the script side and then changes it
// there, checking each move on the native transforms.
TEST_F(ScriptComponents, TransformHierarchyBindingsWalkAndChangeParents)
{
    ScriptingClassPtr transformClass = GetCoreModuleClass("Transform");
    Transform& top = *PlacedGameObject(m_Created).QueryComponent<Transform>();
    Transform& middle = *PlacedGameObject(m_Created).QueryComponent<Transform>();
    Transform& bottom = *PlacedGameObject(m_Created).QueryComponent<Transform>();
    middle.SetParent(&top);
    bottom.SetParent(&middle);
    auto script = [](Transform& t) { return ScriptingWrapperFor(&t); };
    auto object = [](Transform& t) { return reinterpret_cast<kavrin::Object*>(ScriptingWrapperFor(&t)); };
    auto boolOf = [](const ScriptCall& call) { return call.result && *static_cast<bool*>(kavrin::ObjectData(call.result)); };
    // A missing result becomes -99, which is neither a count nor an index, so it cannot pass for a
    // right answer.
    auto intOf = [](const ScriptCall& call) { return call.result ? *static_cast<int32_t*>(kavrin::ObjectData(call.result)) : -99; };

    EXPECT_EQ(object(middle), CallScript(transformClass, "GetParent", script(bottom), {}).result);
    EXPECT_EQ(nullptr, CallScript(transformClass, "GetParent", script(top), {}).result);
    EXPECT_EQ(object(top), CallScript(transformClass, "get_root", script(bottom), {}).result);
    EXPECT_EQ(1, intOf(CallScript(transformClass, "get_childCount", script(top), {})));
    int32_t first = 0;
    EXPECT_EQ(object(middle), CallScript(transformClass, "GetChild", script(top), {&first}).result);
    // With one child, index 0 is the valid one. The values just above and just below it must
    // raise.
    for (int32_t bad : {1, -1})
        EXPECT_EQ("ZolvaException", CallScript(transformClass, "GetChild", script(top), {&bad}).raised) << bad;

    EXPECT_TRUE(boolOf(CallScript(transformClass, "IsChildOf", script(bottom), {script(top)})));
    // A transform counts as a child of itself here, which callers that mean real descendants have
    // to keep in mind.
    EXPECT_TRUE(boolOf(CallScript(transformClass, "IsChildOf", script(middle), {script(middle)})));
    EXPECT_FALSE(boolOf(CallScript(transformClass, "IsChildOf", script(top), {script(bottom)})));
    EXPECT_EQ("ArgumentNullException", CallScript(transformClass, "IsChildOf", script(top), {nullptr}).raised);

    // A parent below itself is refused without raising; a plain move is made.
    bool keep = true;
    // Top below bottom would close a ring, as bottom already lies below top. The answer is false,
    // no exception is raised and the parent stays null.
    ScriptCall loop = CallScript(transformClass, "SetParent", script(top), {script(bottom), &keep});
    EXPECT_EQ("", loop.raised);
    EXPECT_FALSE(boolOf(loop));
    EXPECT_EQ(nullptr, top.GetParent());
    bool local = false;
    EXPECT_TRUE(boolOf(CallScript(transformClass, "SetParent", script(bottom), {script(top), &local})));
    EXPECT_EQ(&top, bottom.GetParent());
    // Middle was there before and bottom has moved up to the same level, which makes two.
    EXPECT_EQ(2, intOf(CallScript(transformClass, "get_childCount", script(top), {})));
    // A null parent is valid and makes the transform a root again.
    EXPECT_TRUE(boolOf(CallScript(transformClass, "SetParent", script(bottom), {nullptr, &keep})));
    EXPECT_EQ(nullptr, bottom.GetParent());
}

// Follows the order of three children: [0, 1, 2], then [2, 0, 1] after SetAsFirstSibling, [0, 1,
// 2] after SetAsLastSibling and [1, 0, 2] after child 0 is given index 1.
TEST_F(ScriptComponents, TransformSiblingBindingsReorderChildren)
{
    ScriptingClassPtr transformClass = GetCoreModuleClass("Transform");
    Transform& top = *PlacedGameObject(m_Created).QueryComponent<Transform>();
    Transform* kids[3];
    for (Transform*& kid : kids)
    {
        kid = PlacedGameObject(m_Created).QueryComponent<Transform>();
        kid->SetParent(&top);
    }
    auto index = [&](Transform& t) {
        kavrin::Object* boxed = CallScript(transformClass, "GetSiblingIndex", ScriptingWrapperFor(&t), {}).result;
        return boxed ? *static_cast<int32_t*>(kavrin::ObjectData(boxed)) : -99;
    };
    EXPECT_EQ(2, index(*kids[2]));
    EXPECT_EQ("", CallScript(transformClass, "SetAsFirstSibling", ScriptingWrapperFor(kids[2]), {}).raised);
    EXPECT_EQ(kids[2], top.GetChild(0));
    EXPECT_EQ(0, index(*kids[2]));
    // The last position takes the clamped maximum index.
    EXPECT_EQ("", CallScript(transformClass, "SetAsLastSibling", ScriptingWrapperFor(kids[2]), {}).raised);
    EXPECT_EQ(kids[2], top.GetChild(2));
    int32_t one = 1;
    EXPECT_EQ("", CallScript(transformClass, "SetSiblingIndex", ScriptingWrapperFor(kids[0]), {&one}).raised);
    EXPECT_EQ(kids[1], top.GetChild(0));
    EXPECT_EQ(kids[0], top.GetChild(1));
    EXPECT_EQ(1, index(*kids[0]));
}

// ---- the animation binding ----

class RecordingAnimationModule : public IAnimation
{
public:
    // Just notes what it is given. The test then calls the registered binding itself, without an
    // animation system.
    void RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding) override
    {
        registeredType = &type;
        registeredIndex = bindingType;
        registered = binding;
    }
    // Null and -1 mean that nothing was registered, so they cannot be confused with a real
    // registration.
    const RTTI* registeredType = nullptr;
    int registeredIndex = -1;
    IAnimationBinding* registered = nullptr;
};

// Takes the binding through registration, matching of curve names, reading and writing. Writing
// has to go through SetEnabled, so that a curve brings the same OnEnable and OnDisable calls as
// any other switch.
TEST_F(ScriptComponents, AnEnabledCurveSwitchesTheComponentThroughItsLifecycle)
{
    // The class initialisation ran without an animation module: nothing is registered.
    EXPECT_EQ(nullptr, GetMonoBehaviourAnimationBinding());
    RecordingAnimationModule module;
    // The interface has to be set before the initialisation below, which registers with whatever
    // module it finds.
    SetAnimationInterface(&module);
    InitializeMonoBehaviourAnimationBinding();
    ASSERT_NE(nullptr, module.registered);
    EXPECT_EQ(GetMonoBehaviourAnimationBinding(), module.registered);
    EXPECT_EQ(TypeOf<MonoBehaviour>(), module.registeredType);
    EXPECT_EQ(24, module.registeredIndex);
    IAnimationBinding& binding = *module.registered;

    GenericBinding generic = {};
    generic.attribute = 1234;
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    EXPECT_EQ(1234u, generic.attribute) << "the binding is left as the caller made it";
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic)) << "object-reference curve";
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false, generic));
    // The name must match as a whole; a longer one that merely begins with it is refused.
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled.x", false, generic));

    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    Take();
    BoundCurve bound = {};
    bound.targetObject = &behaviour;
    EXPECT_EQ(&ValueTypeRecord::Bool, binding.BindValue(behaviour, generic, bound));
    EXPECT_EQ(1.0f, binding.GetFloatValue(bound));
    EXPECT_EQ(0, binding.GetPPtrValue(bound));

    // The float counts as true when its magnitude is above 0.001, so -0.5 enables, while 0.001 and
    // -0.001 both disable. A value that does not change the state must not call anything, as the
    // fourth and sixth steps show.
    struct Step
    {
        float value;
        bool enabled;
        Lines calls;
    } steps[] = {
        {0.0005f, false, {"OnDisable@1"}},
        {-0.5f, true, {"OnEnable@1"}},
        {0.001f, false, {"OnDisable@1"}},
        {-0.001f, false, {}},
        {0.0011f, true, {"OnEnable@1"}},
        {1.0f, true, {}},
    };
    for (const Step& step : steps)
    {
        binding.SetFloatValue(bound, step.value);
        EXPECT_EQ(step.enabled, behaviour.GetEnabled()) << step.value;
        // Reading gives 1 or 0 for the state, not the value written before.
        EXPECT_EQ(step.enabled ? 1.0f : 0.0f, binding.GetFloatValue(bound)) << step.value;
        EXPECT_EQ(step.calls, Take()) << step.value;
    }

    // The binding is removed first and the interface reset afterwards, before the local module
    // goes out of scope; a pointer left behind would be stale in the next test.
    CleanupMonoBehaviourAnimationBinding();
    EXPECT_EQ(nullptr, GetMonoBehaviourAnimationBinding());
    SetAnimationInterface(nullptr);
}

// ---- the per-frame call each manager record keeps resolved ----

namespace
{
// Counts in the Update manager, and just for execution order 0. Components with another order,
// such as Ordered, are not included.
size_t CachedUpdateCalls()
{
    return GetBehaviourManager().CountCachedCalls(0);
}
// Adds up the Update, FixedUpdate and LateUpdate managers at order 0, so a call left behind in any
// one of them is noticed.
size_t CachedCallsOfAllManagers()
{
    return GetBehaviourManager().CountCachedCalls(0) + GetFixedBehaviourManager().CountCachedCalls(0) +
           GetLateBehaviourManager().CountCachedCalls(0);
}
}

// The cached call skips the check for a pending Start, so it may exist only after Start has run.
// The test looks at the count before the first frame and after two frames.
TEST_F(ScriptComponents, ThePerFrameCallIsCachedOnlyOnceTheComponentHasStarted)
{
    ASSERT_EQ(0u, CachedUpdateCalls()) << "left over from an earlier test";
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    EXPECT_EQ(0u, CachedCallsOfAllManagers()) << "nothing is resolved before Start";
    Take();
    Frame();
    // Start ran in the first frame, which is the condition for keeping the call from then on.
    EXPECT_TRUE(behaviour.DidStart());
    Frame();
    EXPECT_EQ(1u, CachedUpdateCalls());
    EXPECT_EQ(1u, GetLateBehaviourManager().CountCachedCalls(0));
    Frame();
    // Three frames with the same order of calls. The switch from the resolved call to the cached
    // one must not be visible to the script.
    EXPECT_EQ((Lines{"Start@1", "Update@1", "LateUpdate@1", "Update@2", "LateUpdate@2", "Update@3", "LateUpdate@3"}), Take());
}

// Warms the cache with two frames, applies one change and expects the cached calls gone at once,
// before another frame runs. The next frame then shows whether the component is called again and
// which method is used.
TEST_F(ScriptComponents, EveryChangeOfTheComponentsStateClearsItsCachedCall)
{
    struct Change
    {
        const char* name;
        std::function<void(GameObject&, MonoBehaviour&)> apply;
        // What the next frame's Update pass logs after the change.
        Lines next;
    } changes[] = {
        {"script object released", [](GameObject&, MonoBehaviour& b) { b.ReleaseScriptInstance(); }, {}},
        {"script object replaced",
         [](GameObject&, MonoBehaviour& b) { b.RebuildScriptInstance(TestClass("Recorder"), nullptr, nullptr); },
         {"Update@1"}},
        {"script class and cache replaced",
         [](GameObject&, MonoBehaviour& b) { b.RebuildScriptInstance(TestClass("Derived"), nullptr, nullptr); },
         {"Derived.Update@1"}},
        {"game object deactivated",
         [](GameObject& g, MonoBehaviour&) {
             // Switched off and on inside one step: the count is checked in between, and turning
             // it on again must not bring the old cached call back.
             g.SetActive(false);
             EXPECT_EQ(0u, CachedCallsOfAllManagers());
             g.SetActive(true);
         },
         {"Update@1"}},
        {"component disabled",
         [](GameObject&, MonoBehaviour& b) {
             b.SetEnabled(false);
             EXPECT_EQ(0u, CachedCallsOfAllManagers());
             b.SetEnabled(true);
         },
         {"Update@1"}},
        {"component deactivated directly",
         [](GameObject&, MonoBehaviour& b) { b.Deactivate(0); },
         {}},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        GameObject& gameObject = NewGameObject();
        MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
        Frame();
        Frame();
        ASSERT_EQ(1u, CachedUpdateCalls());
        // Kept so that a replaced script object can be told from the old one.
        const ScriptingObjectPtr before = behaviour.GetInstance();
        change.apply(gameObject, behaviour);
        EXPECT_EQ(0u, CachedCallsOfAllManagers());
        // The word "replaced" in a row's name decides whether a new script object is expected, so
        // renaming a row can change what is checked.
        if (behaviour.GetInstance() != nullptr && std::string(change.name).find("replaced") != std::string::npos)
        {
            EXPECT_NE(before, behaviour.GetInstance());
        }
        MarkFrame();
        Take();
        Frame();
        Lines updates;
        // Keeps "Update@" with or without a class prefix, such as "Derived.Update@1", and leaves
        // out LateUpdate, which contains the same text.
        for (const std::string& line : Take())
            if (line.find("Update@") != std::string::npos && line.find("LateUpdate") == std::string::npos)
                updates.push_back(line);
        EXPECT_EQ(change.next, updates);
        DestroyObjectHighLevel(&gameObject);
        // The object is already destroyed, so its id is dropped from the list at once.
        m_Created.clear();
        m_Log->Clear();
        // The next row needs a count of 1 after its own warm-up, so nothing may remain from this
        // one.
        ASSERT_EQ(0u, CachedCallsOfAllManagers());
    }
}

// Cuts the link from the script object's side, about which the component is not told. The pass
// therefore has to check the link itself before each cached call.
TEST_F(ScriptComponents, AScriptObjectDisconnectedBehindTheComponentIsNotCalledThroughTheCache)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& behaviour = Attach(gameObject, "Recorder");
    Frame();
    Frame();
    ASSERT_EQ(1u, CachedUpdateCalls());
    ScriptingObjectPtr instance = behaviour.GetInstance();
    // Clears just the pointer in the script object. The component still refers to the instance and
    // stays in its managers.
    SetCachedPtr(instance, nullptr);
    MarkFrame();
    Take();
    Frame();
    // Neither Update nor LateUpdate may run, because the script code would find no native object
    // behind itself.
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(0u, CachedUpdateCalls()) << "the pass forgets a cached call whose target left the component";
    // Restored as an Object pointer. The next frame resolves the call anew and caches it, without
    // a second Start.
    SetCachedPtr(instance, static_cast<Object*>(&behaviour));
    Frame();
    EXPECT_EQ((Lines{"Update@2", "LateUpdate@2"}), Take());
    EXPECT_EQ(1u, CachedUpdateCalls());
}

TEST_F(ScriptComponents, CachedCallsKeepOrderExceptionsAndRemovalDuringThePass)
{
    GameObject& gameObject = NewGameObject();
    // Both bits together: it disables whatever is in g_ToDisable and then throws. During the
    // warm-up that list is empty, so these frames just throw.
    MonoBehaviour& failing = Attach(gameObject, "Recorder", kThrowInUpdate | kDisableOthersInUpdate);
    Attach(gameObject, "Ordered");
    MonoBehaviour& victim = Attach(gameObject, "Recorder");
    Frame();
    Frame();
    // Order 0 holds the two recorders; Ordered is counted separately at -25.
    ASSERT_EQ(2u, CachedUpdateCalls());
    ASSERT_EQ(1u, GetBehaviourManager().CountCachedCalls(-25));
    MarkFrame();
    Take();
    // The warm-up frames have logged exceptions of their own, and the count at the end must cover
    // just the two measured frames.
    m_Log->Clear();
    // Order -25 first, then the throwing component, which switches the second one off during the
    // pass before its turn and then throws; the exception is logged and the pass goes on.
    g_ToDisable.push_back(&victim);
    Frame();
    // The list is global. Emptied here, it leaves no pointer to a component that TearDown
    // destroys.
    g_ToDisable.clear();
    // The victim shows OnDisable but no Update, because it was switched off before its turn, and
    // the single LateUpdate is that of the throwing component.
    EXPECT_EQ((Lines{"Ordered.Update@1", "Update@1", "OnDisable@1", "LateUpdate@1"}), Take());
    Frame();
    EXPECT_EQ((Lines{"Ordered.Update@2", "Update@2", "LateUpdate@2"}), Take());
    EXPECT_FALSE(victim.GetEnabled());
    size_t exceptions = 0;
    for (const CapturedLogEntry& entry : m_Log->Entries())
        if (entry.type == kLogTypeException)
        {
            ++exceptions;
            EXPECT_EQ(failing.GetInstanceID(), entry.instanceID);
        }
    EXPECT_EQ(2u, exceptions) << "one per frame, through the cached call";
    m_Log->Clear();
}

// Looks at the stack text of two failures in one run of cached calls. Each must name Update,
// though the stack slot was prepared with another method and the first failure logs in between.
TEST_F(ScriptComponents, ACachedRunShowsEachCallsOwnMethodInItsShadowFrame)
{
    GameObject& gameObject = NewGameObject();
    MonoBehaviour& first = Attach(gameObject, "Recorder", kThrowInUpdate);
    MonoBehaviour& second = Attach(gameObject, "Recorder", kThrowInUpdate);
    Frame();
    Frame();
    ASSERT_EQ(2u, CachedUpdateCalls());
    m_Log->Clear();
    // The slot the pass's calls use holds another method of the class beforehand: the run must
    // write its own, and write it again after logging the first failure.
    kavrin::ShadowStack& stack = kavrin_t_shadowStack;
    ScriptingMethodPtr other = ScriptingClassFindMethod(TestClass("Recorder"), "Ping", 0, 0);
    ASSERT_NE(nullptr, other);
    // The test writes to the slot just above the current depth, so there has to be one.
    ASSERT_LT(stack.depth, kavrin::kMaxShadowFrames);
    // Fills the slot without raising the depth, which leaves the stack logically as it was; it
    // only puts a wrong method where the run will write.
    stack.frames[stack.depth] = {other, false};
    const int depthBefore = stack.depth;
    Frame();
    // Calls that end by an exception must take their frame off again as well.
    EXPECT_EQ(depthBefore, stack.depth);
    std::vector<int> failed;
    for (const CapturedLogEntry& entry : m_Log->Entries())
        if (entry.type == kLogTypeException)
        {
            failed.push_back(entry.instanceID);
            EXPECT_NE(std::string::npos, entry.stackTrace.find("SCT.Recorder:Update")) << entry.stackTrace;
            EXPECT_EQ(std::string::npos, entry.stackTrace.find("SCT.Recorder:Ping")) << entry.stackTrace;
        }
    // The order in the log is the order of attaching, and each failure carries the id of its own
    // component.
    EXPECT_EQ((std::vector<int>{first.GetInstanceID(), second.GetInstanceID()}), failed);
    m_Log->Clear();
}

// ---- the immediate-mode GUI's component list ----

namespace
{
// Records what the GUI module is handed: the nodes of enabled components with "OnGUI", and the
// calls a node makes.
class SCTGUIStandIn : public IIMGUI
{
public:
    // The head is a node of the list itself. An empty list is a head that points to itself in both
    // directions, so linking and unlinking need no special case.
    SCTGUIStandIn() { head.prev = head.next = &head; }
    ~SCTGUIStandIn() override
    {
        // Nodes belong to the components. Any that are still linked are taken out here, since they
        // would otherwise point into this object after it is gone.
        while (head.next != &head)
            head.next->RemoveFromList();
    }
    ScriptingClassPtr GetGUIStyleClass() const override { return nullptr; }
    void AddGUIBehaviour(GUIBehaviourNode& node) override
    {
        ++added;
        // Inserts at the front. The old first node gets its new neighbour before head.next is
        // overwritten, as it is reached through that pointer.
        node.prev = &head;
        node.next = head.next;
        head.next->prev = &node;
        head.next = &node;
    }
    bool CallOnGUI(int32_t displayIndex, ComponentGUIState& state, int32_t layoutType, int32_t, ScriptingObjectPtr target,
                   ScriptingMethodPtr method, int32_t instanceID) override
    {
        // One line per call in the form display/layout/method/instance, for example "2/1/OnGUI/"
        // followed by the id. The method is recorded and not invoked.
        calls.push_back(std::to_string(displayIndex) + "/" + std::to_string(layoutType) + "/" +
                        (method != nullptr ? ScriptingMethodGetName(method) : "none") + "/" + std::to_string(instanceID));
        lastTarget = target;
        lastState = &state;
        // Answers true for layout type 1 and false otherwise, so the test can see that the node
        // passes the module's answer back.
        return layoutType == 1;
    }
    int32_t GetGUITargetMask(ScriptingClassPtr) const override { return 5; }
    // Creates the state at the first request. Elements of an unordered_map keep their address when
    // it grows, so the pointers handed out stay valid while the entry exists.
    ComponentGUIState* GetComponentGUIState(int32_t instanceID) override { return &states[instanceID]; }

    GUIBehaviourNode head;
    int added = 0;
    Lines calls;
    ScriptingObjectPtr lastTarget = nullptr;
    ComponentGUIState* lastState = nullptr;
    std::unordered_map<int32_t, ComponentGUIState> states;
};
}

// A component with "OnGUI" hands its node to the GUI while enabled (display mask from the module,
// automatic layout by default), the node calls the component's OnGUI through the module with its
// own id list, and disabling or destroying takes the node out. A component without OnGUI hands
// nothing over.
TEST_F(ScriptComponents, ComponentsWithOnGUIRegisterTheirGUINodeWhileEnabled)
{
    SCTGUIStandIn gui;
    IIMGUI* previous = GetIMGUIInterface();
    SetIMGUIInterface(&gui);
    GameObject& holder = NewGameObject();
    MonoBehaviour& user = Attach(holder, "GUIUser");
    Attach(holder, "Recorder");
    EXPECT_EQ(1, gui.added);
    // The node is a part of the component, so this reference must not be used after the component
    // is destroyed below.
    GUIBehaviourNode& node = user.GetGUINode();
    ASSERT_TRUE(node.IsInList());
    EXPECT_EQ(user.GetInstanceID(), node.instanceID);
    EXPECT_EQ(5, node.displayMask);
    EXPECT_TRUE(node.usesLayout);
    ASSERT_NE(nullptr, node.call);
    ASSERT_NE(nullptr, node.state);

    // The node's arguments arrive at the module in another order: the first number is the layout
    // type and the last one the display, so (1, 0, 2) is recorded as "2/1".
    EXPECT_TRUE(node.call(node.owner, 1, 0, 2));
    EXPECT_FALSE(node.call(node.owner, 0, 0, 3));
    const std::string id = std::to_string(user.GetInstanceID());
    EXPECT_EQ((Lines{"2/1/OnGUI/" + id, "3/0/OnGUI/" + id}), gui.calls);
    EXPECT_EQ(user.GetInstance(), gui.lastTarget);
    EXPECT_EQ(&gui.states[user.GetInstanceID()], gui.lastState);
    // The state the node reports is the one the module keeps under the component's id, not a copy.
    EXPECT_EQ(&gui.states[user.GetInstanceID()], node.state(node.owner));

    user.SetEnabled(false);
    EXPECT_FALSE(node.IsInList());
    user.SetEnabled(true);
    EXPECT_TRUE(node.IsInList());
    // Attaching and enabling again each hand the node over once; disabling does not count.
    EXPECT_EQ(2, gui.added);
    DestroyObjectHighLevel(&user);
    EXPECT_EQ(&gui.head, gui.head.next) << "a destroyed component leaves the list";
    SetIMGUIInterface(previous);
    Take();
}
