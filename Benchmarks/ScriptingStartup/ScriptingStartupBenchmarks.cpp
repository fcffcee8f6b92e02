// Scripting start-up and messages, in their own process (the binding list replaces natives
// process-wide): registering the build's 620 bindings, filling the core class table, and sending
// a message to a game object with 8 script components of which one has the receiver.
// Anchors measured in the same run: 620 insertions into a std::unordered_map of names (the
// registration), 318 lookups of class names in a std::unordered_map (the fill), and a direct
// invocation of the receiver method (the message).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace
{
// The one name ties three steps together: the classes below are registered under it, the managed
// runtime is started with it, and StartOnce looks up the image by it to find Listener and
// Bystander.
const char kAssembly[] = "StartupBenchmarks.dll";

// Memory layouts of the two script classes registered below. Both classes are declared as deriving
// from ZolvaEngine.MonoBehaviour; m_CachedPtr comes before a class's own data and is not
// registered as one of its fields.
struct Listener { kavrin::Object header; intptr_t m_CachedPtr; int32_t count; };
struct Bystander { kavrin::Object header; intptr_t m_CachedPtr; };

void Listener_OnPing(Listener* self) { ++self->count; }

constexpr int kComponents = 8;
// Parallel arrays: g_Instances[i] is the script object of g_Components[i]. StartOnce fills both,
// and GetManagedInstance relies on the shared index.
Zolva::Component* g_Components[kComponents];
kavrin::Object* g_Instances[kComponents];

// Finds the script object by comparing component addresses, at most eight of them, and returns
// null for a component that is not in the table. This also holds during StartOnce, where a
// component enters the table only after AddComponentUnchecked has returned.
ScriptingObjectPtr GetManagedInstance(Zolva::Component& component)
{
    for (int i = 0; i < kComponents; ++i)
        if (g_Components[i] == &component)
            return g_Instances[i];
    return nullptr;
}

// Ignores the message it is given and prints nothing. It is installed before PostLoadStartup runs.
bool Silent(int, const char*, va_list) { return false; }

GameObject* g_Target = nullptr;

// Builds the process-wide state once: engine classes and object layer first, then the managed
// runtime, then the game object with its components. The benchmarks that need it call it before
// their timed loop, so start-up is not measured.
void StartOnce()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
    SetConsoleHook(&Silent);
    manager->PostLoadStartup();

    // Static because its address is handed to SetScriptComponentServices and has to outlive this
    // call. The braces zero the remaining members, leaving getManagedInstance as the one callback
    // set.
    static ScriptComponentServices services{};
    services.getManagedInstance = &GetManagedInstance;
    SetScriptComponentServices(&services);
    g_Target = CreateGameObject("Target", nullptr);
    ScriptingImagePtr image = kavrin_image_loaded(kAssembly);
    for (int i = 0; i < kComponents; ++i)
    {
        g_Components[i] = AddComponentUnchecked(*g_Target, TypeOf<MonoBehaviour>());
        // The receiver is the last component: every other one is looked at first.
        g_Instances[i] = ScriptingObjectNew(ScriptingClassFromName(image, "Bench", i == kComponents - 1 ? "Listener" : "Bystander"));
    }
}
}

KAVRIN_BEGIN_CLASS(Bench_Listener, Listener, kAssembly, "public class Bench.Listener : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(count, "public")
    KAVRIN_METHOD(Listener_OnPing, "public OnPing()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(Bench_Bystander, Bystander, kAssembly, "public class Bench.Bystander : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

static void BM_RegisterAllBindings(benchmark::State& state)
{
    StartOnce();
    for (auto _ : state)
        RegisterAllStrippedInternalCalls();
    // Counting the bindings of each pass as items turns the result into a rate per binding,
    // comparable with the map anchor, which counts its names in the same way.
    state.SetItemsProcessed(state.iterations() * kScriptingBindingCount);
}
BENCHMARK(BM_RegisterAllBindings);

static void BM_Anchor_MapOf619Names(benchmark::State& state)
{
    size_t count = 0;
    const char* const* names = GetScriptingBindingNames(&count);
    for (auto _ : state)
    {
        // The map is created, grown without a reserve and destroyed within each iteration, so the
        // time covers key strings, rehashing and release. The number of names comes from the list
        // at run time, not from the benchmark's name.
        std::unordered_map<std::string, const void*> map;
        for (size_t i = 0; i < count; ++i)
            map[names[i]] = names[i];
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Anchor_MapOf619Names);

static void BM_CoreClassTableFill(benchmark::State& state)
{
    StartOnce();
    for (auto _ : state)
    {
        // Releasing before filling makes each iteration repeat the whole cycle, and the time
        // covers both calls.
        ReleaseCoreScriptingClasses();
        FillCoreScriptingClasses();
    }
    state.SetItemsProcessed(state.iterations() * kCoreScriptingClassEntryCount);
}
BENCHMARK(BM_CoreClassTableFill);

// Looks up each class by namespace, a dot and class name, so N and C give "N.C". The map is built
// before the timing starts, but the key string is put together again for each lookup and is part
// of the measured cost.
static void BM_Anchor_318NameLookups(benchmark::State& state)
{
    const ScriptingClassTableEntry* entries = GetCoreScriptingClassEntries();
    std::unordered_map<std::string, const void*> map;
    for (int i = 0; i < kCoreScriptingClassEntryCount; ++i)
        map[std::string(entries[i].nameSpace) + "." + entries[i].className] = &entries[i];
    for (auto _ : state)
        for (int i = 0; i < kCoreScriptingClassEntryCount; ++i)
            benchmark::DoNotOptimize(map.find(std::string(entries[i].nameSpace) + "." + entries[i].className));
    state.SetItemsProcessed(state.iterations() * kCoreScriptingClassEntryCount);
}
BENCHMARK(BM_Anchor_318NameLookups);

static void BM_SendMessageTo8Components(benchmark::State& state)
{
    StartOnce();
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageToGameObject(*g_Target, "OnPing", nullptr));
}
BENCHMARK(BM_SendMessageTo8Components);

// Invokes the last component's script object, the Listener that the message has to reach. The
// method is looked up once before the loop, so the time holds no search through components or by
// name, just building the invocation and making the call.
static void BM_Anchor_InvokeReceiverDirectly(benchmark::State& state)
{
    StartOnce();
    ScriptingObjectPtr receiver = g_Instances[kComponents - 1];
    ScriptingMethodPtr method = ScriptingClassFindMethod(ScriptingObjectGetClass(receiver), "OnPing", 0, 0);
    for (auto _ : state)
    {
        ScriptingInvocation invocation(receiver, method);
        ScriptingExceptionPtr exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
    }
}
BENCHMARK(BM_Anchor_InvokeReceiverDirectly);

BENCHMARK_MAIN();
