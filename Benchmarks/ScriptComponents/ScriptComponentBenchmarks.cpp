// Script components at scale, in their own process: the Update pass of the behaviour manager over
// 10,000 script components (ns per component), starting and finishing 10,000 coroutines, and one
// binding call from script code. Anchors measured in the same run: a plain C++ virtual call loop
// over 10,000 small heap objects doing the same work, a virtual call on each of the same 10,000
// components (the Update pass), and a direct call of the native behind the binding.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
const char kAssembly[] = "ComponentBenchmarks.dll";
constexpr int kCount = 10000;

struct Counter
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    int32_t updates;
};

void Counter_Update(Counter* self) { ++self->updates; }

kavrin::IEnumerator* Counter_Routine(Counter* self)
{
    ++self->updates;
    co_return;
}

KAVRIN_EXTERN(BenchIsActiveAndEnabled, "ZolvaEngine.Behaviour::get_isActiveAndEnabled()", bool(Counter*));
bool Counter_Query(Counter* self) { return BenchIsActiveAndEnabled(self); }

// The anchor: the same increment behind a C++ virtual call.
struct NativeBase
{
    virtual ~NativeBase() = default;
    virtual void Update() = 0;
};
struct NativeCounter : NativeBase
{
    int32_t updates = 0;
    void Update() override { ++updates; }
};

std::vector<MonoBehaviour*> g_Behaviours;

void StartOnce()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartScriptingWithObjectLayerForBenchmarks(kAssembly);
    SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
    SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());

    ScriptingClassPtr counter = ScriptingClassFromName(kavrin_image_loaded(kAssembly), "Bench", "Counter");
    GameObject* holder = CreateGameObject("Holder", nullptr);
    for (int i = 0; i < kCount; ++i)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(counter);
        holder->AddComponentInternal(behaviour);
        g_Behaviours.push_back(behaviour);
    }
    // Start runs before the first update: take it out of the measured passes.
    GetBehaviourManager().Update();
}
}

KAVRIN_BEGIN_CLASS(Bench_Counter, Counter, kAssembly, "public class Bench.Counter : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(updates, "public")
    KAVRIN_METHOD(Counter_Update, "private Update()")
    KAVRIN_METHOD(Counter_Routine, "public Routine()")
    KAVRIN_METHOD(Counter_Query, "public Query()")
KAVRIN_END_CLASS()

static void BM_UpdateOf10000ScriptComponents(benchmark::State& state)
{
    StartOnce();
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_UpdateOf10000ScriptComponents);

static void BM_Anchor_VirtualUpdateOf10000Objects(benchmark::State& state)
{
    std::vector<std::unique_ptr<NativeBase>> objects;
    for (int i = 0; i < kCount; ++i)
        objects.push_back(std::make_unique<NativeCounter>());
    for (auto _ : state)
    {
        for (auto& object : objects)
            object->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Anchor_VirtualUpdateOf10000Objects);

// The same 10,000 components, each asked a virtual query in the manager's order: the cost of
// reaching the objects themselves.
static void BM_Anchor_VirtualCallOnTheSameComponents(benchmark::State& state)
{
    StartOnce();
    for (auto _ : state)
    {
        int enabled = 0;
        for (MonoBehaviour* behaviour : g_Behaviours)
            enabled += static_cast<Behaviour*>(behaviour)->GetEnabled() ? 1 : 0;
        benchmark::DoNotOptimize(enabled);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Anchor_VirtualCallOnTheSameComponents);

static void BM_StartAndFinish10000Coroutines(benchmark::State& state)
{
    StartOnce();
    ScriptingMethodPtr routine = ScriptingClassFindMethod(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "Bench", "Counter"),
                                                          "Routine", 0, 0);
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
            g_Behaviours[(size_t)i]->CallMethodOrCoroutine(routine, nullptr);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StartAndFinish10000Coroutines);

static void BM_BindingCallFromScript(benchmark::State& state)
{
    StartOnce();
    Counter* self = reinterpret_cast<Counter*>(g_Behaviours[0]->GetInstance());
    for (auto _ : state)
        benchmark::DoNotOptimize(Counter_Query(self));
}
BENCHMARK(BM_BindingCallFromScript);

static void BM_Anchor_NativeQueryDirectly(benchmark::State& state)
{
    StartOnce();
    MonoBehaviour* behaviour = g_Behaviours[0];
    for (auto _ : state)
    {
        GameObject* gameObject = behaviour->GetGameObject();
        benchmark::DoNotOptimize(behaviour->GetEnabled() && gameObject && gameObject->IsActive());
    }
}
BENCHMARK(BM_Anchor_NativeQueryDirectly);

BENCHMARK_MAIN();
