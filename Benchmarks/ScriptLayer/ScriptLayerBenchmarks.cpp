// The engine script layer's hottest binding call against its outside anchor, in one run:
//   TransformPositionThroughBinding: Transform.position as script code reads it, a warm binding
//     call (the cached native pointer, the value passed by address, the result returned).
//   TransformPositionNativeDirect (anchor): the same native called directly from C++, as engine
//     code calls a native defined in another file: the native is compiled apart from its caller
//     (noipa), so the loop cannot keep values in registers that it knows the native leaves alone,
//     which no caller of a real native knows and no binding call can know.
// The goal is a ratio of at most 1.3 between the two.
//   TransformPositionNativeSameFile: the native's body compiled next to its caller (inlining
//     only forbidden): the loop keeps its sum in a register across the call because it knows
//     which registers the callee leaves alone; a call it cannot see into (a binding, or a native
//     of another file) spills and reloads the sum each time, which is the whole difference.
//   LiveObjectEqualityWithNull: the engine-object equality a script makes with null, which reads
//     one pointer field and makes no native call (the natives below count their calls).
//   PointerCompareAnchor: the plain pointer comparison it stands against.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <benchmark/benchmark.h>

namespace
{
// A native transform: the script object's m_CachedPtr points at it.
struct FakeTransform
{
    void* vtable;
    int32_t instanceID;
    ZolvaEngine::Vector3 position;
};

int64_t g_NativeCalls = 0;

// noipa: seen from the loops below like a native of another file (see the anchor).
__attribute__((noipa)) void NativeGetPosition(kavrin::Object* self, ZolvaEngine::Vector3& result)
{
    ++g_NativeCalls;
    const auto* native = reinterpret_cast<const FakeTransform*>(reinterpret_cast<ZolvaEngine::Object*>(self)->m_CachedPtr);
    result = native->position;
}

// The same body, visible to its caller.
__attribute__((noinline)) void NativeGetPositionSameFile(kavrin::Object* self, ZolvaEngine::Vector3& result)
{
    ++g_NativeCalls;
    const auto* native = reinterpret_cast<const FakeTransform*>(reinterpret_cast<ZolvaEngine::Object*>(self)->m_CachedPtr);
    result = native->position;
}

void EnsureStarted()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartBareRuntimeForBenchmarks([] { kavrin::AddInternalCall("ZolvaEngine.Transform::get_position_Injected", &NativeGetPosition); });
}

ZolvaEngine::Transform* NewTransform(FakeTransform* native)
{
    auto* transform = reinterpret_cast<ZolvaEngine::Transform*>(kavrin_object_new(ZolvaEngine_Transform));
    transform->base.base.m_CachedPtr = reinterpret_cast<intptr_t>(native);
    return transform;
}

void TransformPositionThroughBinding(benchmark::State& state)
{
    EnsureStarted();
    FakeTransform native{nullptr, 1, {1.0f, 2.0f, 3.0f}};
    ZolvaEngine::Transform* transform = NewTransform(&native);
    ZolvaEngine::Transform_get_position(transform);   // resolves and caches the binding
    float sum = 0.0f;
    for (auto _ : state)
    {
        sum += ZolvaEngine::Transform_get_position(transform).y;
        benchmark::DoNotOptimize(sum);
    }
    if (sum != 2.0f * static_cast<float>(state.iterations()) && state.iterations() < (1 << 22))
        state.SkipWithError("wrong position");
}
BENCHMARK(TransformPositionThroughBinding);

void TransformPositionNativeDirect(benchmark::State& state)
{
    EnsureStarted();
    FakeTransform native{nullptr, 1, {1.0f, 2.0f, 3.0f}};
    ZolvaEngine::Transform* transform = NewTransform(&native);
    float sum = 0.0f;
    for (auto _ : state)
    {
        ZolvaEngine::Vector3 value{};
        NativeGetPosition(reinterpret_cast<kavrin::Object*>(transform), value);
        sum += value.y;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(TransformPositionNativeDirect);

void TransformPositionNativeSameFile(benchmark::State& state)
{
    EnsureStarted();
    FakeTransform native{nullptr, 1, {1.0f, 2.0f, 3.0f}};
    ZolvaEngine::Transform* transform = NewTransform(&native);
    float sum = 0.0f;
    for (auto _ : state)
    {
        ZolvaEngine::Vector3 value{};
        NativeGetPositionSameFile(reinterpret_cast<kavrin::Object*>(transform), value);
        sum += value.y;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(TransformPositionNativeSameFile);

void LiveObjectEqualityWithNull(benchmark::State& state)
{
    EnsureStarted();
    FakeTransform native{nullptr, 1, {}};
    ZolvaEngine::Object* object = &NewTransform(&native)->base.base;
    const int64_t callsBefore = g_NativeCalls;
    int64_t alive = 0;
    for (auto _ : state)
    {
        ZolvaEngine::Object* candidate = object;
        benchmark::DoNotOptimize(candidate);
        alive += ZolvaEngine::Object_op_Inequality(candidate, nullptr) ? 1 : 0;
    }
    benchmark::DoNotOptimize(alive);
    if (g_NativeCalls != callsBefore)
        state.SkipWithError("equality made a native call");
}
BENCHMARK(LiveObjectEqualityWithNull);

void PointerCompareAnchor(benchmark::State& state)
{
    EnsureStarted();
    FakeTransform native{nullptr, 1, {}};
    ZolvaEngine::Object* object = &NewTransform(&native)->base.base;
    int64_t alive = 0;
    for (auto _ : state)
    {
        ZolvaEngine::Object* candidate = object;
        benchmark::DoNotOptimize(candidate);
        alive += candidate != nullptr && candidate->m_CachedPtr != 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(alive);
}
BENCHMARK(PointerCompareAnchor);

// An event invoke with four typed listeners against invoking four delegates of the same methods
// directly (anchor); each reports the collector bytes allocated per iteration once warm (goal 0).
// The event skips a listener whose engine-object target is destroyed, so the anchor makes the same
// test a direct caller that knows its targets are engine objects makes: their native pointer.
struct BenchListener
{
    ZolvaEngine::Object base;
    float sum;
};

void BenchListener_Hit(BenchListener* self, float value) { self->sum += value; }

kavrin::Method* HitMethod();

struct FourListeners
{
    BenchListener* listeners[4];
    kavrin::corlib::Delegate* delegates[4];
};

FourListeners MakeFourListeners()
{
    FourListeners four{};
    for (int i = 0; i < 4; ++i)
    {
        four.listeners[i] = reinterpret_cast<BenchListener*>(kavrin_object_new(kavrin_class_from_name(
            kavrin_image_loaded("ScriptLayerBenchmarks.dll"), "Bench", "Listener")));
        four.listeners[i]->base.m_CachedPtr = 0x1000 + 16 * i;
        four.delegates[i] = reinterpret_cast<kavrin::corlib::Delegate*>(kavrin_delegate_new(
            ZolvaEngine::Events::EventCallbackClass<float>(), &four.listeners[i]->base.header, HitMethod()));
    }
    return four;
}

void ReportAllocation(benchmark::State& state, uint64_t before)
{
    const double bytes = static_cast<double>(kavrin_gc_get_allocated_bytes() - before);
    state.counters["bytes_per_iteration"] = benchmark::Counter(bytes / static_cast<double>(state.iterations()));
}

void EventInvokeFourListeners(benchmark::State& state)
{
    EnsureStarted();
    using namespace ZolvaEngine::Events;
    FourListeners four = MakeFourListeners();
    kavrin::Class* eventClass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine.Events", "ZolvaEvent`1<System.Single>");
    if (eventClass == nullptr)
    {
        state.SkipWithError("no float event class");
        return;
    }
    auto* event = reinterpret_cast<ZolvaEvent1<float>*>(kavrin_object_new(eventClass));
    ZolvaEventBase_Init(&event->base);
    for (int i = 0; i < 4; ++i)
        ZolvaEvent1_AddListener<float>(event, reinterpret_cast<EventCallback1<float>*>(four.delegates[i]));
    ZolvaEvent1_Invoke<float>(event, 1.0f);  // warm: stored calls built, executing list prepared
    const uint64_t before = kavrin_gc_get_allocated_bytes();
    for (auto _ : state)
        ZolvaEvent1_Invoke<float>(event, 1.0f);
    ReportAllocation(state, before);
    if (four.listeners[3]->sum != static_cast<float>(state.iterations() + 1) && state.iterations() < (1 << 22))
        state.SkipWithError("a listener was not called");
}
BENCHMARK(EventInvokeFourListeners);

void FourDelegatesDirect(benchmark::State& state)
{
    EnsureStarted();
    FourListeners four = MakeFourListeners();
    const uint64_t before = kavrin_gc_get_allocated_bytes();
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
            if (four.listeners[i]->base.m_CachedPtr != 0)
                kavrin::InvokeDelegate<void>(four.delegates[i], 1.0f);
    ReportAllocation(state, before);
    benchmark::DoNotOptimize(four.listeners[3]->sum);
}
BENCHMARK(FourDelegatesDirect);
}

KAVRIN_BEGIN_CLASS(Bench_Listener, BenchListener, "ScriptLayerBenchmarks.dll", "public class Bench.Listener : ZolvaEngine.Object")
    KAVRIN_FIELD(sum, "public")
    KAVRIN_METHOD(BenchListener_Hit, "public Hit(value)")
KAVRIN_END_CLASS()

namespace
{
kavrin::Method* HitMethod() { return kavrin_class_get_method_from_name(Bench_Listener, "Hit", 1); }
}

BENCHMARK_MAIN();

