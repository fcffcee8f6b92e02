// The scripting start-up's serialization step with the JSON module, the application's life-event
// messages and quit request, the attribute queries and the natives behind bindings, in their own
// process: the module registry, the scripting runtime and the scripting manager start once.

#include "Modules/JsonSerialization/JSONSerializeModule.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Misc/ApplicationMessages.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include "Runtime/SceneManager/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Drives the natives through an assembly of small test classes whose methods write to globals that
// the tests then read. SetUpTestSuite boots the runtime once and puts the helper methods into the
// core class table, so a native that calls the script layer lands in a function here. A message
// for a script component runs through ScriptComponentCanHandle and ScriptComponentHandle, which
// find the instance in a shared table and invoke its listener method, and that appends to g_Calls.
// SetUp resets just the call list, the table's count and the quit answer, so a test that changes
// any other shared state has to put it back.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // SetUpTestSuite calls RunStaticInitCreate itself, ahead of class registration, so the boot is
    // told to leave that pass out.
    options.runStaticInit = false;
    return options;
}

namespace
{
// The class declarations, the runtime start and the image lookups all use this one name; a class
// declared under another name would not be found by TestClass.
const char kAssembly[] = "NativeHelpersTests.dll";

// Native layout of a script instance. The header has to come first, because object pointers are
// reinterpreted as Listener pointers and back. m_CachedPtr is not among the fields declared for
// the class further down, but it takes up room ahead of tag, so leaving it out would shift tag.
struct Listener
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    int32_t tag;
};
struct Plain
{
    kavrin::Object header;
    int32_t value;
};
// Has no class declaration below: a test builds a zeroed one on its stack and hands it to the
// cleanup binding, so the header carries no class and just m_Ptr has a meaning.
struct GradientScript
{
    kavrin::Object header;
    intptr_t m_Ptr;
};
// m_Ptr is declared as a field of the Operation class, and that is what lets an operation be
// wrapped in it; the Helpers class has no such field and serves as the counterexample.
struct OperationScript
{
    kavrin::Object header;
    intptr_t m_Ptr;
};
// Only the class built on this layout matters. Its script name is "Light", the same as an engine
// component's, and the AddComponent test relies on that match.
struct LightLike
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};

std::vector<std::string> g_Calls;
bool g_AllowQuit = true;
// Makes ParentType and ExecutionOrder raise; RequiredComponents ignores it. SetUp does not reset
// it, so the test that sets it must clear it again.
bool g_RaiseInHelpers = false;
int g_LogCallbackCalls = 0;
std::string g_LastLogMessage;
int32_t g_LastLogType = -1;
bool g_LastLogMainThread = false;
// With both this and g_LogCallbackLogs set, the callback logs first and raises afterwards, so a
// single call covers both kinds of failure.
bool g_LogCallbackRaises = false;
bool g_LogCallbackLogs = false;

// Puts the listener's tag in front: the listener with tag 7 records "7:quit", which lets a test
// tell apart several listeners that hear the same message.
std::string Tagged(Listener* self, const std::string& what) { return std::to_string(self->tag) + ":" + what; }
void Listener_OnApplicationPause(Listener* self, bool paused) { g_Calls.push_back(Tagged(self, paused ? "pause true" : "pause false")); }
void Listener_OnApplicationFocus(Listener* self, bool focused) { g_Calls.push_back(Tagged(self, focused ? "focus true" : "focus false")); }
void Listener_OnApplicationQuit(Listener* self) { g_Calls.push_back(Tagged(self, "quit")); }

// Stand-ins of the script layer's Application and AttributeHelperEngine methods; the test puts
// them into the core class table's entries.
bool Helpers_WantsToQuit()
{
    // Recorded before the answer is given, so a refused quit still shows that the question was
    // asked.
    g_Calls.push_back("wantsToQuit");
    return g_AllowQuit;
}
void Helpers_Quit() { g_Calls.push_back("applicationQuit"); }
void Helpers_LowMemory() { g_Calls.push_back("lowMemory"); }

// An audio module that records the quit in the same call list.
struct QuitRecordingAudio : IAudio
{
    // Pause calls are recorded as well, so an unexpected one would break the exact list comparison
    // in the quit test.
    void SetPause(bool paused) override { g_Calls.push_back(paused ? "audio pause" : "audio resume"); }
    void OnPlayerQuit() override { g_Calls.push_back("audioQuit"); }
};
void Helpers_LogCallback(kavrin::String* message, kavrin::String* stackTrace, int32_t type, bool mainThread)
{
    // Counted before anything below can log or raise. Were the callback entered again for its own
    // log entry, the count would be 2 instead of 1.
    ++g_LogCallbackCalls;
    // Copied into a std::string, so the test can compare the text after the call without holding
    // on to the managed string.
    g_LastLogMessage = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(message)).c_str();
    (void)stackTrace;
    g_LastLogType = type;
    g_LastLogMainThread = mainThread;
    // Has to come before the raise, which leaves the function: in the other order nothing would be
    // logged when both flags are set.
    if (g_LogCallbackLogs)
        ErrorString("logged from inside the log callback");
    if (g_LogCallbackRaises)
        kavrin_raise_invalid_operation("the log callback failed");
}
kavrin::Object* Helpers_ParentType(kavrin::Object* type)
{
    if (g_RaiseInHelpers)
        kavrin_raise_invalid_operation("no parent type today");
    // Handing the argument straight back lets the test check the round trip: the native turns the
    // class into a type object, and the returned type object must lead to the same class.
    return type;
}
kavrin::Array* Helpers_RequiredComponents(kavrin::Object* type)
{
    // Three slots with two filled: the queried type at 0 and Plain at 2. The elements are written
    // directly through their addresses.
    kavrin::Array* types = kavrin_array_new(ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "Object"), 3);
    *static_cast<kavrin::Object**>(ScriptingArrayElementPtr(types, 0, sizeof(void*))) = type;
    // Entry 1 stays null and is skipped.
    *static_cast<kavrin::Object**>(ScriptingArrayElementPtr(types, 2, sizeof(void*))) =
        ScriptingClassGetSystemTypeObject(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "NativeHelpersTests", "Plain"));
    return types;
}
int32_t Helpers_ExecutionOrder(kavrin::Object*)
{
    if (g_RaiseInHelpers)
        kavrin_raise_invalid_operation("no order today");
    // Differs from 0, which the native returns after an exception, so a real answer cannot be
    // mistaken for the failure value.
    return -250;
}

ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingClassFromName(kavrin_image_loaded(kAssembly), "NativeHelpersTests", name);
}
ScriptingMethodPtr TestMethod(const char* name)
{
    // The helpers take between none and four parameters and are all looked up here, so the
    // parameter count is passed as -1 to leave it open.
    return ScriptingClassGetMethodByName(TestClass("Helpers"), name, -1);
}

// Script instances of the test's script components (program data, scanned by the collector).
constexpr int kMaxComponents = 32;
// Runs parallel to g_Instances: the component at index i owns the instance at index i. Both have
// 32 slots, which bounds how many script components one test may add before SetUp starts again at
// index 0.
Zolva::Component* g_Components[kMaxComponents];
kavrin::Object* g_Instances[kMaxComponents];
int g_InstanceCount = 0;

// Searches just the first g_InstanceCount slots and compares addresses without following them.
// Setting the count to 0 therefore forgets all the pairs, although the slots keep their old
// contents.
ScriptingObjectPtr GetManagedInstance(Zolva::Component& component)
{
    for (int i = 0; i < g_InstanceCount; ++i)
        if (g_Components[i] == &component)
            return g_Instances[i];
    return nullptr;
}
ScriptingClassPtr GetScriptClass(Zolva::Component& component)
{
    // A component without a recorded instance yields a null class, and ScriptComponentCanHandle
    // counts on that to turn its messages down.
    ScriptingObjectPtr instance = GetManagedInstance(component);
    return instance ? ScriptingObjectGetClass(instance) : nullptr;
}
// Reached through the services table when the engine attaches a script, as in the AddComponent
// test. It records the new instance in the table and connects the wrapper; the second parameter is
// not used.
void SetScript(Zolva::Component& component, Object*, ScriptingClassPtr scriptClass)
{
    ScriptingObjectPtr instance = ScriptingObjectNew(scriptClass);
    g_Components[g_InstanceCount] = &component;
    g_Instances[g_InstanceCount] = instance;
    ++g_InstanceCount;
    ConnectScriptingWrapper(instance, &component);
}
ScriptComponentServices MakeServices()
{
    ScriptComponentServices services{};
    services.getManagedInstance = &GetManagedInstance;
    services.getScriptClass = &GetScriptClass;
    services.setScript = &SetScript;
    return services;
}
// SetScriptComponentServices is given the address of this object, so it lives at namespace scope
// and not inside SetUpTestSuite, where it would end with the function.
const ScriptComponentServices kServices = MakeServices();

// The script component's message path as the script layer gives it: the receiver method of the
// message's name on the component's script instance, with the bool when the message carries one.
bool ScriptComponentCanHandle(Object* receiver, int messageID, MessageData&)
{
    ScriptingClassPtr klass = GetScriptClass(*static_cast<Zolva::Component*>(receiver));
    const MessageIdentifier& message = GetMessageHandler().GetMessageIdentifier(messageID);
    // Declines when the component has no script instance or when its class has no method of the
    // message's name, so "OnSomethingElse" would find no taker in Listener.
    return klass != nullptr && FindMessageMethod(klass, message.messageName) != nullptr;
}
void ScriptComponentHandle(Object* receiver, int messageID, MessageData& data)
{
    ScriptingObjectPtr instance = GetManagedInstance(*static_cast<Zolva::Component*>(receiver));
    const MessageIdentifier& message = GetMessageHandler().GetMessageIdentifier(messageID);
    // Looks the method up again instead of relying on the earlier check, so a call without an
    // instance or a matching method ends quietly at the return below.
    ScriptingMethodPtr method = instance ? FindMessageMethod(ScriptingObjectGetClass(instance), message.messageName) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(instance, method);
    // Any declared parameter is read as a bool, which fits the pause and focus messages sent here.
    // A message with another parameter type would need a branch of its own.
    if (message.parameterType != nullptr)
        invocation.AddBoolean(data.GetBool());
    // An exception from the listener ends in this local and is dropped, so it neither reaches the
    // sender nor fails the test by itself.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Builds the pair by hand instead of going through the engine's AddComponent path, so that the tag
// can be written straight into the instance. Unlike SetScript it does not connect a wrapper;
// message delivery needs no more than the table entry.
Zolva::Component* AddListener(GameObject& gameObject, int tag)
{
    Zolva::Component* component = AddComponentUnchecked(gameObject, TypeOf<MonoBehaviour>());
    Listener* instance = reinterpret_cast<Listener*>(ScriptingObjectNew(TestClass("Listener")));
    instance->tag = tag;
    g_Components[g_InstanceCount] = component;
    g_Instances[g_InstanceCount] = &instance->header;
    ++g_InstanceCount;
    return component;
}

class NativeHelpers : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Comes first because later steps use what it creates; the attribute manager queried
        // further down is one such object.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        GetMessageHandler().RegisterGenericHandler(TypeOf<MonoBehaviour>(), &ScriptComponentHandle, &ScriptComponentCanHandle);
        GetMessageHandler().ResolveCallbacks();

        // Engine start-up order: the modules register and initialise, then the scripting manager
        // loads with the global managers.
        ModuleManager& modules = ModuleManager::Get();
        modules.InitializeModules();
        // The JSON module subscribes to the backend registration event in this phase. It has to
        // happen before PostLoadStartup, or the serialization step would find no JSON subscriber.
        modules.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);

        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        {
            // Opened just to catch the entries of the start-up; nothing is expected of them.
            LogCapture log;
            manager->PostLoadStartup();
        }
        SetScriptComponentServices(&kServices);

        // Filled only after the runtime start, because TestMethod searches the loaded image and
        // would have nothing to search before.
        CoreScriptingClasses* table = GetCoreScriptingClasses();
        table->entries[kCoreApplicationInternalApplicationWantsToQuit] = TestMethod("WantsToQuit");
        table->entries[kCoreApplicationInternalApplicationQuit] = TestMethod("Quit");
        table->entries[kCoreApplicationCallLowMemory] = TestMethod("LowMemory");
        table->entries[kCoreApplicationCallLogCallback] = TestMethod("LogCallback");
        table->entries[kCoreAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion] = TestMethod("ParentType");
        table->entries[kCoreAttributeHelperEngineGetRequiredComponents] = TestMethod("RequiredComponents");
        table->entries[kCoreAttributeHelperEngineGetDefaultExecutionOrderFor] = TestMethod("ExecutionOrder");

        PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
        SetManagerInContext(ManagerContext::kPlayerSettings, settings);
        // PlayerQuit leaves its outcome in this manager's quitRequested and quitConfirmed flags.
        // The one instance serves the whole suite, so a test that quits has to clear them
        // afterwards.
        InputManager* input = CreateObjectFromCode<InputManager>();
        SetManagerInContext(ManagerContext::kInputManager, input);
    }

    // Leaves the log callback globals, g_RaiseInHelpers, the managers and the module subscriptions
    // alone; those carry over from one test to the next.
    void SetUp() override
    {
        g_Calls.clear();
        g_InstanceCount = 0;
        g_AllowQuit = true;
    }
};
}

// The message methods are declared private and must still be found by name, since
// FindMessageMethod is the only way the handlers reach them.
KAVRIN_BEGIN_CLASS(NativeHelpersTests_Listener, Listener, kAssembly, "public class NativeHelpersTests.Listener : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(Listener_OnApplicationPause, "private OnApplicationPause(paused)")
    KAVRIN_METHOD(Listener_OnApplicationFocus, "private OnApplicationFocus(focused)")
    KAVRIN_METHOD(Listener_OnApplicationQuit, "private OnApplicationQuit()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(NativeHelpersTests_Plain, Plain, kAssembly, "[System.Serializable] public class NativeHelpersTests.Plain")
    KAVRIN_FIELD(value, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(NativeHelpersTests_Operation, OperationScript, kAssembly, "public class NativeHelpersTests.Operation")
    KAVRIN_FIELD(m_Ptr, "internal")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(NativeHelpersTests_Light, LightLike, kAssembly, "public class NativeHelpersTests.Light : ZolvaEngine.Object")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(NativeHelpersTests_Helpers, kavrin::Object, kAssembly, "public static class NativeHelpersTests.Helpers")
    KAVRIN_METHOD(Helpers_WantsToQuit, "public static WantsToQuit()")
    KAVRIN_METHOD(Helpers_Quit, "public static Quit()")
    KAVRIN_METHOD(Helpers_LowMemory, "public static LowMemory()")
    KAVRIN_METHOD(Helpers_LogCallback, "public static LogCallback(message, stackTrace, type, mainThread)")
    KAVRIN_METHOD(Helpers_ParentType, "public static ParentType(type)")
    KAVRIN_METHOD(Helpers_RequiredComponents, "public static RequiredComponents(type)")
    KAVRIN_METHOD(Helpers_ExecutionOrder, "public static ExecutionOrder(type)")
KAVRIN_END_CLASS()

// ---- the start-up's serialization step ----

TEST_F(NativeHelpers, StartupRegistersTheCoreBackendsThenTheJSONModule)
{
    for (uint8_t id : {1, 3, 5, 6, 7, 8, 9})
        EXPECT_NE(nullptr, GetSerializationBackend({id, 0})) << "backend " << int(id);
    // An id that no backend has claimed gives null, whether it lies between the used ids or above
    // them.
    for (uint8_t id : {2, 4, 10})
        EXPECT_EQ(nullptr, GetSerializationBackend({id, 0})) << "backend " << int(id);
    // The JSON backends carry the rows of the binary ones (a row whose class the script layer
    // lacks is left out of all); without the immediate-mode GUI module none is the style row.
    const size_t rows = GetSerializationBackend({kSerializationBackendBinaryRead, 0})->builtins.size();
    EXPECT_GE(rows, 13u) << "the base class library's rows at least";
    EXPECT_EQ(rows, GetSerializationBackend({kSerializationBackendJSONRead, 0})->builtins.size());
    EXPECT_EQ(rows, GetSerializationBackend({kSerializationBackendJSONWrite, 0})->builtins.size());

    // A class serialized for the first time gets the five core lists, then JSON read and write.
    ScriptSerializationRecord record;
    record.klass = TestClass("Plain");
    // Asking for one backend fills the cache for all that take part: 5 core lists plus 2 from the
    // JSON module make 7, which puts JSON read at index 5 and JSON write at index 6.
    ASSERT_NE(nullptr, GetSerializationCommands(&record, {kSerializationBackendBinaryWrite, 0}));
    const ScriptClassSerializationCache* cache = record.cache.load();
    ASSERT_EQ(7u, cache->count);
    EXPECT_EQ(kSerializationBackendJSONRead, cache->keys[5].id);
    EXPECT_EQ(kSerializationBackendJSONWrite, cache->keys[6].id);

    // Module clean-up removes both subscriptions; the backends stay.
    CallbackArray& backendsRegistered = GlobalCallbacks::Get().serializationBackendsRegistered;
    EXPECT_TRUE(backendsRegistered.IsRegistered(&RegisterJSONSerializationBackends));
    ModuleManager::Get().GetList(ModuleManager::kPhaseCleanup).Invoke(nullptr);
    EXPECT_FALSE(backendsRegistered.IsRegistered(&RegisterJSONSerializationBackends));
    // A fresh record is needed because the first one already has its cache filled with seven lists
    // and could not show what a new build leaves out.
    ScriptSerializationRecord later;
    later.klass = TestClass("Plain");
    ASSERT_NE(nullptr, GetSerializationCommands(&later, {kSerializationBackendBinaryWrite, 0}));
    EXPECT_EQ(5u, later.cache.load()->count) << "no JSON lists once the module has left";
    EXPECT_NE(nullptr, GetSerializationBackend({kSerializationBackendJSONRead, 0}));

    // Subscribes the module again after the clean-up above, which later tests in the same process
    // may depend on. The second run must then leave the number of subscribers as it is.
    ModuleManager::Get().GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    const int subscribed = backendsRegistered.GetNumRegistered();
    ModuleManager::Get().GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    EXPECT_EQ(subscribed, backendsRegistered.GetNumRegistered()) << "initialising twice subscribes once";
}

// ---- application messages ----

TEST_F(NativeHelpers, LifeEventsReachScriptComponentsInOrder)
{
    // Tags 1 and 2 share an object to show the order within it, tag 3 sits on another active
    // object, and tag 4 is there to prove that an inactive object stays silent.
    GameObject* first = CreateGameObject("First", "Transform", nullptr);
    AddListener(*first, 1);
    AddListener(*first, 2);
    GameObject* second = CreateGameObject("Second", "Transform", nullptr);
    AddListener(*second, 3);
    GameObject* inactive = CreateGameObject("Inactive", "Transform", nullptr);
    AddListener(*inactive, 4);
    inactive->SetActive(false);

    SendApplicationMessage("OnApplicationPause", true);
    SendApplicationMessage("OnApplicationFocus", false);
    SendApplicationMessage("OnApplicationPause", false);
    SendApplicationMessage("OnApplicationFocus", true);
    // Listener has no method of this name, so the message must add nothing to the list.
    SendApplicationMessage("OnSomethingElse", true);
    CallScriptLowMemory();

    // Each message reaches every active object before the next one is sent; the components of
    // one object hear it in component order; inactive objects hear nothing.
    const char* const messages[] = {"pause true", "focus false", "pause false", "focus true"};
    // 4 messages times 3 active listeners give 12 entries, and the low memory call adds the last
    // one. A call to tag 4 or for the unknown message would raise the total.
    ASSERT_EQ(13u, g_Calls.size());
    for (int m = 0; m < 4; ++m)
    {
        // Cuts out the three entries of message m: for m = 2 these are the entries 6 to 8. Finding
        // all the expected strings inside one slice shows that messages do not overlap.
        std::vector<std::string> round(g_Calls.begin() + 3 * m, g_Calls.begin() + 3 * m + 3);
        const auto at = [&](const char* tag) { return std::find(round.begin(), round.end(), std::string(tag) + ":" + messages[m]); };
        ASSERT_NE(round.end(), at("1")) << messages[m];
        ASSERT_NE(round.end(), at("3")) << messages[m];
        // Tag 2 must follow tag 1 directly because both sit on one object. Whether tag 3 comes
        // before or after the pair is left open, as the order of objects is not checked.
        EXPECT_EQ(at("1") + 1, at("2")) << messages[m];
    }
    EXPECT_EQ("lowMemory", g_Calls.back());

    DestroyObjectHighLevel(first);
    DestroyObjectHighLevel(second);
    DestroyObjectHighLevel(inactive);
}

// Runs three quits in turn: refused, forced against the same refusal, and finally allowed. The
// exact call lists show how far each one gets.
TEST_F(NativeHelpers, ScriptsMayRefuseAQuitUnlessItIsForced)
{
    GameObject* gameObject = CreateGameObject("Quitter", "Transform", nullptr);
    AddListener(*gameObject, 7);
    InputManager& input = *GetInputManagerPtr();

    QuitRecordingAudio audio;
    // The registered audio object lives on this test's stack, so the pointer has to be withdrawn
    // before the function ends.
    SetAudioInterface(&audio);
    g_AllowQuit = false;
    EXPECT_FALSE(PlayerQuit(false));
    // Listeners hear the quit before the script layer is asked, so they receive it even when the
    // quit is then refused. Neither "applicationQuit" nor "audioQuit" may appear.
    EXPECT_EQ((std::vector<std::string>{"7:quit", "wantsToQuit"}), g_Calls) << "a refused quit leaves the audio playing";
    EXPECT_FALSE(input.quitRequested);
    EXPECT_FALSE(input.quitConfirmed);
    EXPECT_NE(nullptr, Object::IDToPointer(gameObject->GetInstanceID())) << "the player keeps running";

    g_Calls.clear();
    // A quit releases every scene with what it holds.
    GetSceneManager().CreateAndActivateEmptyScene();
    // Created once the new scene is active, so it belongs to that scene and must be gone after the
    // quit.
    GameObject* inScene = CreateGameObject("InScene", "Transform", nullptr);
    const InstanceID inSceneID = inScene->GetInstanceID();
    ASSERT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
    // g_AllowQuit is still false here. The question is asked all the same, but force overrides the
    // answer and the remaining steps run.
    EXPECT_TRUE(PlayerQuit(true));
    EXPECT_EQ((std::vector<std::string>{"7:quit", "wantsToQuit", "applicationQuit", "audioQuit"}), g_Calls);
    // Also sets up the last phase, which runs without an audio module and therefore expects no
    // "audioQuit".
    SetAudioInterface(nullptr);
    EXPECT_TRUE(input.quitRequested);
    EXPECT_TRUE(input.quitConfirmed);
    EXPECT_TRUE(GetSceneManager().GetLoadedScenes().empty());
    EXPECT_EQ(nullptr, Object::IDToPointer(inSceneID));

    // Without this the last phase would start with the flags of the forced quit still set.
    input.quitRequested = input.quitConfirmed = false;
    DestroyObjectHighLevel(gameObject);
    g_Calls.clear();
    g_AllowQuit = true;
    GameObject* again = CreateGameObject("Again", "Transform", nullptr);
    AddListener(*again, 8);
    EXPECT_TRUE(PlayerQuit(false));
    EXPECT_EQ((std::vector<std::string>{"8:quit", "wantsToQuit", "applicationQuit"}), g_Calls);
    input.quitRequested = input.quitConfirmed = false;
    if (Object* left = Object::IDToPointer(again->GetInstanceID()))
        DestroyObjectHighLevel(left);
}

// ---- attribute queries ----

TEST_F(NativeHelpers, AttributeQueriesAskTheScriptLayerWithTheClassType)
{
    ManagedAttributeManager* attributes = GetManagedAttributeManagerPtr();
    ASSERT_NE(nullptr, attributes) << "created by the static-init pass";
    ScriptingClassPtr light = TestClass("Light");
    // ParentType returns its argument, so the expected result is the queried class itself.
    EXPECT_EQ(light, attributes->GetParentTypeDisallowingMultipleInclusion(light));
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    attributes->GetRequiredComponentClasses(light, required);
    ASSERT_EQ(2u, required.size()) << "null entries are skipped";
    EXPECT_EQ(light, required[0]);
    EXPECT_EQ(TestClass("Plain"), required[1]);
    EXPECT_EQ(-250, attributes->GetDefaultExecutionOrderFor(light));

    g_RaiseInHelpers = true;
    {
        LogCapture log;
        // After an exception the query falls back to 0, and the parent type query below falls back
        // to null; neither passes the exception on to the caller.
        EXPECT_EQ(0, attributes->GetDefaultExecutionOrderFor(light));
        EXPECT_EQ(nullptr, attributes->GetParentTypeDisallowingMultipleInclusion(light));
        EXPECT_EQ(2u, log.Count(kLogTypeException)) << "each exception is logged";
    }
    g_RaiseInHelpers = false;
    // Asked with the raising flag off again, so the null result comes from the null class and not
    // from a failed helper.
    EXPECT_EQ(nullptr, attributes->GetParentTypeDisallowingMultipleInclusion(nullptr));
}

// ---- natives behind bindings ----

TEST_F(NativeHelpers, ExternalCallOnlyLogs)
{
    LogCapture log;
    ApplicationExternalCall("window.alert(1)");
    // The reported line is part of the match, so the native has to go on reporting 52 or this
    // expectation must change with it.
    log.Expect(LogExpectation().Type(kLogTypeLog).Mode(kLogModeLog).Message("External Call: window.alert(1)").Line(52).File("").InstanceID(0));
    EXPECT_TRUE(log.Verify());
}

TEST_F(NativeHelpers, LogCallbackRegistersOnceForwardsAndSurvivesItsOwnFailures)
{
    LogCallbackList& callbacks = GlobalCallbacks::Get().logMessage;
    // Other subscribers may already be present, so the test compares with this count instead of a
    // fixed number.
    const int before = callbacks.GetNumRegistered();
    SetScriptLogCallbackDefined(true);
    SetScriptLogCallbackDefined(true);
    EXPECT_EQ(before + 1, callbacks.GetNumRegistered());
    EXPECT_TRUE(IsScriptLogCallbackDefined());

    g_LogCallbackCalls = 0;
    {
        LogCapture log;
        // Has to reach the callback as well as the capture: the checks below read the message and
        // the type that the callback stored.
        WarningString("watch out");
    }
    EXPECT_EQ(1, g_LogCallbackCalls);
    EXPECT_EQ("watch out", g_LastLogMessage);
    EXPECT_EQ(kLogTypeWarning, g_LastLogType);
    EXPECT_TRUE(g_LastLogMainThread);

    // A callback that logs, or raises, is not called again for what it causes.
    g_LogCallbackCalls = 0;
    g_LogCallbackLogs = true;
    g_LogCallbackRaises = true;
    {
        LogCapture log;
        // The callback runs once for "first", logs an entry of its own and then raises. Both the
        // nested entry and the exception reach the log, but neither may call the callback again,
        // so the count stays at 1.
        ErrorString("first");
        EXPECT_EQ(1u, log.Count(kLogTypeException)) << "the exception is logged once";
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("logged from inside the log callback")));
    }
    EXPECT_EQ(1, g_LogCallbackCalls);
    // SetUp does not clear these flags; left set, they would make any later forwarded message log
    // and raise.
    g_LogCallbackLogs = g_LogCallbackRaises = false;

    SetScriptLogCallbackDefined(false);
    EXPECT_EQ(before, callbacks.GetNumRegistered());
    g_LogCallbackCalls = 0;
    {
        LogCapture log;
        WarningString("unheard");
    }
    EXPECT_EQ(0, g_LogCallbackCalls);
}

// Expects two colour and two alpha keys, with the colour keys at time 0 and at 65535, the largest
// 16-bit value. Of the key colours only red and alpha are checked.
TEST_F(NativeHelpers, NativeGradientsStartAsTheDefaultGradient)
{
    Gradient* gradient = CreateNativeGradient();
    ASSERT_NE(nullptr, gradient);
    EXPECT_EQ(2, gradient->GetNumColorKeys());
    EXPECT_EQ(2, gradient->GetNumAlphaKeys());
    EXPECT_EQ(0, gradient->GetColorTime(0));
    EXPECT_EQ(65535, gradient->GetColorTime(1));
    EXPECT_EQ(65535, gradient->GetAlphaTime(1));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(1.0f, gradient->GetKey(i).r);
        EXPECT_EQ(1.0f, gradient->GetKey(i).a);
    }
    DestroyNativeGradient(gradient);
    // Null is accepted and ignored, so a caller may destroy a gradient it never got.
    DestroyNativeGradient(nullptr);
}

// Declares a callable for the binding registered under this script signature, so the test enters
// the way a script would and not through CreateNativeGradient. Init takes no object and returns
// the record's address as an integer.
KAVRIN_EXTERN(CallGradientInit, "ZolvaEngine.Gradient::Init()", intptr_t());
KAVRIN_EXTERN(CallGradientCleanup, "ZolvaEngine.Gradient::Cleanup()", void(GradientScript*));

TEST_F(NativeHelpers, GradientBindingsOwnTheRecordBehindTheScriptObject)
{
    GradientScript script{};
    // Init only hands the address back; storing it in the object is up to the caller.
    script.m_Ptr = CallGradientInit();
    ASSERT_NE(0, script.m_Ptr);
    EXPECT_EQ(2, reinterpret_cast<Gradient*>(script.m_Ptr)->GetNumColorKeys());
    CallGradientCleanup(&script);
    // Cleanup zeroes the field after freeing the record, which is why the second call finds
    // nothing to free and does no harm.
    EXPECT_EQ(0, script.m_Ptr);
    CallGradientCleanup(&script);
    // A null object is a managed error, and it arrives in native code as a C++ exception.
    EXPECT_THROW(CallGradientCleanup(nullptr), kavrin::ManagedException);
}

namespace
{
// The least an operation needs to be constructed: it reports itself finished from the start, so no
// test has to wait or drive any loading.
class FinishedOperation : public AsyncOperation
{
public:
    FinishedOperation() : AsyncOperation(kMemTempAlloc) {}
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
};
}

TEST_F(NativeHelpers, NewOperationsAreWrappedForScriptsWhichOwnTheCallersReference)
{
    FinishedOperation* operation = new (kMemTempAlloc, alignof(FinishedOperation), __FILE__, __LINE__) FinishedOperation();
    operation->Retain(); // the test's own look afterwards
    ScriptingObjectPtr script = WrapAsyncOperationForScript(operation, TestClass("Operation"));
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(reinterpret_cast<intptr_t>(operation), reinterpret_cast<OperationScript*>(script)->m_Ptr);
    EXPECT_TRUE(operation->HasScriptingObject()) << "the operation keeps its script object alive";
    // Creation gives one reference and the Retain above a second. Wrapping takes over the
    // creator's reference instead of adding one, so the count stays at 2.
    EXPECT_EQ(2, operation->GetRefCount());
    // Lets go of the script object first, while the operation is still held; the two releases
    // below then bring the count from 2 to 0.
    operation->ReleaseScriptingObject();
    operation->Release();
    operation->Release(); // the script object's reference, which its finaliser would drop

    // A class without the pointer field cannot carry it: the caller's reference is dropped.
    FinishedOperation* unwrapped = new (kMemTempAlloc, alignof(FinishedOperation), __FILE__, __LINE__) FinishedOperation();
    // Keeps the operation alive past the failed wrapping: the count goes to 2 here, wrapping drops
    // the caller's share, and 1 remains to be read.
    unwrapped->Retain();
    EXPECT_EQ(nullptr, WrapAsyncOperationForScript(unwrapped, TestClass("Helpers")));
    EXPECT_EQ(1, unwrapped->GetRefCount());
    unwrapped->Release();
}

TEST_F(NativeHelpers, CreatedGameObjectsHaveATransformAndTheirName)
{
    GameObject* named = CreateGameObjectForScript("Hero");
    // A null name selects the default name, and the object still gets its Transform as its sole
    // component.
    GameObject* unnamed = CreateGameObjectForScript(nullptr);
    EXPECT_STREQ("Hero", named->GetName());
    EXPECT_STREQ("New Game Object", unnamed->GetName());
    ASSERT_EQ(1u, unnamed->GetComponentCount());
    EXPECT_NE(nullptr, unnamed->QueryComponent<Transform>());
    DestroyObjectHighLevel(named);
    DestroyObjectHighLevel(unnamed);
}

TEST_F(NativeHelpers, AddComponentWithTypeChoosesScriptOrEngineComponentAndReportsMisuse)
{
    GameObject* gameObject = CreateGameObject("Host", "Transform", nullptr);
    const int id = gameObject->GetInstanceID();
    CoreScriptingClasses* table = GetCoreScriptingClasses();

    {
        LogCapture log;
        // Three kinds of misuse in turn: no type at all, MonoBehaviour itself, and a class that is
        // no component. Each returns null and leaves one entry, matched below in the same order.
        EXPECT_EQ(nullptr, MonoAddComponentWithType(*gameObject, nullptr));
        EXPECT_EQ(nullptr, MonoAddComponentWithType(*gameObject, ScriptingClassGetSystemTypeObject(table->Class(kCoreMonoBehaviour))));
        EXPECT_EQ(nullptr, MonoAddComponentWithType(*gameObject, ScriptingClassGetSystemTypeObject(TestClass("Plain"))));
        log.Expect(LogExpectation().Type(kLogTypeWarning).Message("AddComponent asking for invalid type").Line(54).InstanceID(id));
        log.Expect(LogExpectation()
                       .Type(kLogTypeError)
                       .Message("AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                                "MonoBehaviour and add it instead.")
                       .Line(61)
                       .InstanceID(id));
        log.Expect(LogExpectation()
                       .Type(kLogTypeWarning)
                       .Message("AddComponent asking for \"Plain\" which is not a Zolva engine type.")
                       .Line(71)
                       .InstanceID(id));
        EXPECT_TRUE(log.Verify());
    }
    // Only the Transform from the creation is left, so none of the refused calls added a component
    // before giving up.
    EXPECT_EQ(1u, gameObject->GetComponentCount());

    // A class derived from MonoBehaviour becomes a script component of that class.
    ScriptingObjectPtr script = MonoAddComponentWithType(*gameObject, ScriptingClassGetSystemTypeObject(TestClass("Listener")));
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(TestClass("Listener"), ScriptingObjectGetClass(script));
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    EXPECT_TRUE(gameObject->GetComponentAtIndex(1)->Is<MonoBehaviour>());

    // Any other class names the engine type.
    MonoAddComponentWithType(*gameObject, ScriptingClassGetSystemTypeObject(TestClass("Light")));
    ASSERT_EQ(3u, gameObject->GetComponentCount());
    EXPECT_STREQ("Light", gameObject->GetComponentAtIndex(2)->GetType()->className);

    // A refusal of the engine is a plain log entry naming the game object.
    {
        LogCapture log;
        // The object already has a Light from the step above, and the engine refuses this second
        // one.
        EXPECT_EQ(nullptr, MonoAddComponentWithType(*gameObject, ScriptingClassGetSystemTypeObject(TestClass("Light"))));
        EXPECT_EQ(1u, log.Count(LogExpectation().Mode(kLogModeLog).Line(97).InstanceID(id)));
    }
    DestroyObjectHighLevel(gameObject);
}

TEST_F(NativeHelpers, ResourcesLoadFindsObjectsAndComponentsOfTheType)
{
    ResourceManager* resources = CreateObjectFromCode<ResourceManager>();
    SetManagerInContext(ManagerContext::kResourceManager, resources);
    // The Light follows the Transform and so has component index 1, which the component lookup
    // below uses.
    GameObject* prefab = CreateGameObject("Prefab", "Transform", "Light", nullptr);
    GameObject* other = CreateGameObject("Other", "Transform", nullptr);
    resources->AddEntry("characters/hero", PPtr<Object>(prefab));
    resources->AddEntry("characters/villain", PPtr<Object>(other));
    resources->AddEntry("charactersextra/x", PPtr<Object>(other));
    resources->AddEntry("props/box", PPtr<Object>(other));
    // The entries were added one at a time, so they have to be sorted before the first lookup.
    resources->SortAfterRead();

    ScriptingClassPtr nativeLight = GetScriptingClassForNativeType(TypeOf<Light>());
    ScriptingClassPtr nativeGameObject = GetScriptingClassForNativeType(TypeOf<GameObject>());
    ASSERT_NE(nullptr, nativeGameObject);
    ScriptingObjectPtr gameObjectType = ScriptingClassGetSystemTypeObject(nativeGameObject);

    ScriptingExceptionPtr exception = nullptr;
    // The path is written with a backslash while the entry has a slash; both must name the same
    // resource.
    EXPECT_EQ(ScriptingWrapperFor(prefab), ResourcesLoad("characters\\hero", gameObjectType, &exception));
    // The script library in use may have no class for the engine's Light, and the component
    // lookups are skipped in that case.
    if (nativeLight != nullptr)
    {
        ScriptingObjectPtr light = ResourcesLoad("characters/hero", ScriptingClassGetSystemTypeObject(nativeLight), &exception);
        EXPECT_EQ(ScriptingWrapperFor(prefab->GetComponentAtIndex(1)), light) << "the game object's component";
        EXPECT_EQ(nullptr, ResourcesLoad("characters/villain", ScriptingClassGetSystemTypeObject(nativeLight), &exception));
    }
    EXPECT_EQ(nullptr, ResourcesLoad("characters/villain", ScriptingClassGetSystemTypeObject(TestClass("Plain")), &exception))
        << "neither the object nor a component matches";
    // Finding no match is no error: all the lookups so far must have left the exception unset.
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(nullptr, ResourcesLoad(nullptr, gameObjectType, &exception));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    // The capital letter and the trailing slash both differ from the stored paths and must not
    // matter.
    ResourcesLoadAll("Characters/", gameObjectType, ids, &exception);
    // The folder itself and what lies below it: "charactersextra" is another folder.
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(prefab->GetInstanceID(), ids[0]);
    EXPECT_EQ(other->GetInstanceID(), ids[1]);
    ids.clear();
    ResourcesLoadAll("", gameObjectType, ids, &exception);
    // There are four entries but only two objects: "other" is stored under three paths and its id
    // is listed once for each of them.
    EXPECT_EQ(4u, ids.size());

    // The context lets go of the manager before it is destroyed, so it never points to a dead
    // object.
    SetManagerInContext(ManagerContext::kResourceManager, nullptr);
    DestroySingleObject(resources);
    DestroyObjectHighLevel(prefab);
    DestroyObjectHighLevel(other);
}

TEST_F(NativeHelpers, TheBuildsScenesByIndex)
{
    // Runs before any build settings are set, and relies on no earlier test having left some in
    // the context.
    EXPECT_EQ(0, GetSceneCountInBuildSettings()) << "no build settings";
    EXPECT_EQ("", std::string(GetScenePathByBuildIndex(0).c_str()));
    BuildSettings* build = CreateObjectFromCode<BuildSettings>();
    build->scenes.push_back("Assets/Scenes/Menu.zolva");
    build->scenes.push_back("Assets/Scenes/Level.zolva");
    SetManagerInContext(ManagerContext::kBuildSettings, build);
    EXPECT_EQ(2, GetSceneCountInBuildSettings());
    // Indices start at 0, so 1 names the second of the two scenes added above.
    EXPECT_EQ("Assets/Scenes/Level.zolva", std::string(GetScenePathByBuildIndex(1).c_str()));
    // With two scenes, 2 is the first index past the end and -1 lies below the start; both must
    // give the same result as having no build settings.
    EXPECT_EQ("", std::string(GetScenePathByBuildIndex(2).c_str()));
    EXPECT_EQ("", std::string(GetScenePathByBuildIndex(-1).c_str()));
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(build);
}
