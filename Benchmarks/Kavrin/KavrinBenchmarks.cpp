// Managed runtime: invocation through the invoke entry, binding calls, allocation and collection.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace kavrin;

namespace
{
struct Vec3
{
    float x, y, z;
};

struct Small
{
    Object header;
    int32_t a;
    int32_t b;
};

volatile int64_t g_sink = 0;

void Take12(bool b, int32_t i, float f, String* s, Object* o, Vec3 v, Array* arr, int32_t mode, int64_t l, intptr_t p,
            uint64_t u, Object*& result)
{
    g_sink = g_sink + (b ? 1 : 0) + i + static_cast<int64_t>(f + v.x) + mode + l + p + static_cast<int64_t>(u) +
             (s ? 1 : 0) + (arr ? 1 : 0);
    result = o;
}

int32_t Add(int32_t a, int32_t b)
{
    return a + b;
}

int32_t NativeAdd(int32_t a, int32_t b)
{
    return a + b;
}

constexpr const char* kAssembly = "KavrinBenchmarks.dll";

struct Counter
{
    Object header;
    int32_t total;
};

struct Step
{
    corlib::Delegate base;
};

[[gnu::noinline]] void Counter_Add(Counter* self, int32_t by)
{
    self->total += by;
}

kavrin::IEnumerator* Counter_Count(Counter* self, int32_t steps)
{
    for (int32_t i = 0; i < steps; ++i)
    {
        self->total += 1;
        co_yield nullptr;
    }
}
}

KAVRIN_BEGIN_CLASS(Bench_Counter, Counter, kAssembly, "public class Bench.Counter")
    KAVRIN_FIELD(total, "public")
    KAVRIN_METHOD(Counter_Add, "public virtual Add(by)")
    KAVRIN_METHOD(Counter_Count, "public Count(steps)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(Bench_Step, Step, kAssembly, "public sealed class Bench.Step", void(int32_t))

KAVRIN_BEGIN_CLASS(Bench_Target, Object, kAssembly, "public static class Bench.Target")
    KAVRIN_METHOD(Take12, "public static void Take12(bool b, int i, float f, string s, object o, Bench.Vec3 v, "
                          "int[] arr, int mode, long l, nint p, ulong u, out object result)")
    KAVRIN_METHOD(Add, "public static int Add(int a, int b)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Bench_Vec3, Vec3, kAssembly, "public struct Bench.Vec3")
    KAVRIN_FIELD(x, "public float")
    KAVRIN_FIELD(y, "public float")
    KAVRIN_FIELD(z, "public float")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Bench_Small, Small, kAssembly, "public class Bench.Small")
    KAVRIN_FIELD(a, "public int")
    KAVRIN_FIELD(b, "public int")
KAVRIN_END_CLASS()

namespace
{
void EnsureRuntime()
{
    kavrin_init("KAVRIN Root Domain");
}

// One call with twelve arguments of mixed kinds; the method returns nothing, so the call itself
// allocates nothing (the counter shows collector bytes per call).
void Invoke12Arguments(benchmark::State& state)
{
    EnsureRuntime();
    Method* method = kavrin_class_get_method_from_name(Bench_Target, "Take12", 12);
    bool b = true;
    int32_t i = 7;
    float f = 1.5f;
    String* s = kavrin_string_new("argument");
    Object* o = kavrin_object_new(Bench_Small);
    Vec3 v{1, 2, 3};
    Array* arr = kavrin_array_new(System_Int32, 4);
    int32_t mode = 2;
    int64_t l = 1 << 20;
    intptr_t p = 0x1000;
    uint64_t u = 99;
    Object* result = nullptr;
    void* args[12] = {&b, &i, &f, s, o, &v, arr, &mode, &l, &p, &u, &result};
    Object* exception = nullptr;
    uint64_t before = kavrin_gc_get_allocated_bytes();
    for (auto _ : state)
    {
        Object* r = kavrin_runtime_invoke(method, nullptr, args, &exception);
        benchmark::DoNotOptimize(r);
    }
    uint64_t after = kavrin_gc_get_allocated_bytes();
    state.counters["gc_bytes_per_call"] =
        benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    if (exception || result != o)
        state.SkipWithError("the call failed");
}
BENCHMARK(Invoke12Arguments);

// A call returning an int: the result is boxed, one small allocation per call.
void InvokeWithBoxedResult(benchmark::State& state)
{
    EnsureRuntime();
    Method* method = kavrin_class_get_method_from_name(Bench_Target, "Add", 2);
    int32_t a = 1, b = 2;
    void* args[] = {&a, &b};
    Object* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(kavrin_runtime_invoke(method, nullptr, args, &exception));
}
BENCHMARK(InvokeWithBoxedResult);

// A binding call after its first resolution: one load and one indirect call.
void CachedBindingCall(benchmark::State& state)
{
    EnsureRuntime();
    kavrin::AddInternalCall("Bench.Native::Add", &NativeAdd);
    int32_t x = 0;
    for (auto _ : state)
    {
        x = KAVRIN_BINDING("Bench.Native::Add(System.Int32,System.Int32)", int32_t(int32_t, int32_t))(x, 1);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(CachedBindingCall);

// 1,000,000 small objects (24 bytes) allocated and dropped, then a full collection.
void Allocate1MillionThenCollect(benchmark::State& state)
{
    EnsureRuntime();
    Class* klass = Bench_Small;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000000; ++i)
        {
            Object* o = kavrin_object_new(klass);
            benchmark::DoNotOptimize(o);
        }
        kavrin_gc_collect(0);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    state.counters["heap_MiB"] = benchmark::Counter(static_cast<double>(kavrin_gc_get_heap_size()) / (1024.0 * 1024.0));
}
BENCHMARK(Allocate1MillionThenCollect)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same objects kept reachable from one array while the collection marks them.
void Allocate1MillionKeptThenCollect(benchmark::State& state)
{
    EnsureRuntime();
    Class* klass = Bench_Small;
    for (auto _ : state)
    {
        Array* keep = kavrin_array_new(Bench_Small, 1000000);
        Object** items = ArrayElements<Object*>(keep);
        for (int i = 0; i < 1000000; ++i)
            items[i] = kavrin_object_new(klass);
        kavrin_gc_collect(0);
        benchmark::DoNotOptimize(keep);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(Allocate1MillionKeptThenCollect)->Unit(benchmark::kMillisecond)->Iterations(10);

// A registered script method called directly from script code: the anchor of the next three.
void ScriptMethodDirect(benchmark::State& state)
{
    EnsureRuntime();
    auto* counter = reinterpret_cast<Counter*>(kavrin_object_new(Bench_Counter));
    for (auto _ : state)
        Counter_Add(counter, 1);
    benchmark::DoNotOptimize(counter->total);
}
BENCHMARK(ScriptMethodDirect);

// The same method through the invoke entry (frame record, exception boundary, argument unpacking).
void ScriptMethodThroughInvoke(benchmark::State& state)
{
    EnsureRuntime();
    auto* counter = reinterpret_cast<Counter*>(kavrin_object_new(Bench_Counter));
    Method* method = kavrin_class_get_method_from_name(Bench_Counter, "Add", 1);
    int32_t by = 1;
    void* args[] = {&by};
    Object* exception = nullptr;
    for (auto _ : state)
        kavrin_runtime_invoke(method, counter, args, &exception);
    if (exception || counter->total != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the call failed");
}
BENCHMARK(ScriptMethodThroughInvoke);

// Through a typed virtual call from script code.
void ScriptMethodVirtual(benchmark::State& state)
{
    EnsureRuntime();
    auto* counter = reinterpret_cast<Counter*>(kavrin_object_new(Bench_Counter));
    Method* method = kavrin_class_get_method_from_name(Bench_Counter, "Add", 1);
    for (auto _ : state)
        CallVirtual<void>(method, counter, int32_t{1});
    benchmark::DoNotOptimize(counter->total);
}
BENCHMARK(ScriptMethodVirtual);

// A single-target delegate invoked from script code (goal: within 3x of the direct call).
void DelegateInvoke(benchmark::State& state)
{
    EnsureRuntime();
    auto* counter = reinterpret_cast<Counter*>(kavrin_object_new(Bench_Counter));
    auto* step = reinterpret_cast<corlib::Delegate*>(
        kavrin_delegate_new(Bench_Step, &counter->header, kavrin_class_get_method_from_name(Bench_Counter, "Add", 1)));
    for (auto _ : state)
        InvokeDelegate<void>(step, int32_t{1});
    if (counter->total != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the delegate missed calls");
}
BENCHMARK(DelegateInvoke);

// 1,000,000 coroutine steps, each a MoveNext through the IEnumerator interface.
void CoroutineMillionSteps(benchmark::State& state)
{
    EnsureRuntime();
    auto* counter = reinterpret_cast<Counter*>(kavrin_object_new(Bench_Counter));
    Method* moveNext = kavrin_class_get_method_from_name(System_Collections_IEnumerator, "MoveNext", 0);
    for (auto _ : state)
    {
        kavrin::IEnumerator* routine = Counter_Count(counter, 1000000);
        while (CallVirtual<bool>(moveNext, routine))
        {
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    if (counter->total != static_cast<int32_t>(state.iterations()) * 1000000)
        state.SkipWithError("steps were lost");
}
BENCHMARK(CoroutineMillionSteps)->Unit(benchmark::kMillisecond);

// A full collection while 1,000,000 small objects are live (allocation outside the timing).
void FullCollectionWith1MillionLive(benchmark::State& state)
{
    EnsureRuntime();
    Array* keep = kavrin_array_new(Bench_Small, 1000000);
    uint32_t handle = kavrin_gchandle_new(&keep->header, false);
    Object** items = ArrayElements<Object*>(keep);
    for (int i = 0; i < 1000000; ++i)
        items[i] = kavrin_object_new(Bench_Small);
    kavrin_gc_collect(0);
    for (auto _ : state)
        kavrin_gc_collect(0);
    kavrin_gchandle_free(handle);
}
BENCHMARK(FullCollectionWith1MillionLive)->Unit(benchmark::kMillisecond)->Iterations(10);

void NewStringFromUtf8(benchmark::State& state)
{
    EnsureRuntime();
    const char* text = "ZolvaEngine.Transform::GetParent";
    for (auto _ : state)
        benchmark::DoNotOptimize(kavrin_string_new(text));
}
BENCHMARK(NewStringFromUtf8);
}

// The benchmark program's entry; the runtime starts on the main thread. Weak, so that a shared
// entry of this benchmark program, should one be added, takes its place.
__attribute__((weak)) int main(int argc, char** argv)
{
    kavrin_init("KAVRIN Root Domain");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
