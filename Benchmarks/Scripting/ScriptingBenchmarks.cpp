// The scripting bridge's hot paths: a binding call after its first resolution (one load and one
// indirect call), the engine-object truth test and instance id read without any native call, an
// invocation with twelve arguments (no native heap allocation), and the conversion of a managed
// string to an engine string around its 499/500-unit boundary (a stack buffer up to 499 units,
// a temporary block from 500). "allocs/iter" counts the memory manager's allocations on the
// benchmark thread per iteration; benchmarks that must not allocate fail when it is not 0.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
struct Vec3
{
    float x, y, z;
};

volatile int64_t g_Sink = 0;

kavrin::String* Take12(bool b, int32_t i, float f, kavrin::String* s, kavrin::Object* o, Vec3 v, kavrin::Array* arr,
                       int32_t mode, int64_t l, intptr_t p, uint64_t u, kavrin::Object*& result)
{
    g_Sink = g_Sink + (b ? 1 : 0) + i + static_cast<int64_t>(f + v.x) + mode + l + p + static_cast<int64_t>(u) +
             (arr ? 1 : 0);
    result = o;
    return s;
}

int32_t NativeAdd(int32_t a, int32_t b)
{
    return a + b;
}

int32_t NativeInstanceIDOffset()
{
    return 8;
}

struct FakeNative
{
    void* vtable;
    int32_t instanceID;
};

constexpr const char kAssembly[] = "ScriptingBenchmarks.dll";

class AllocationCount
{
public:
    void Begin() { m_Start = MemoryManager::GetThreadAllocationCount(); }
    void End() { m_Total += MemoryManager::GetThreadAllocationCount() - m_Start; }
    uint64_t Count() const { return m_Total; }

private:
    uint64_t m_Start = 0;
    uint64_t m_Total = 0;
};

void Report(benchmark::State& state, const AllocationCount& count, bool mustBeZero)
{
    const double perIteration = state.iterations() ? (double)count.Count() / (double)state.iterations() : 0.0;
    state.counters["allocs/iter"] = perIteration;
    if (mustBeZero && count.Count() != 0)
        state.SkipWithError("allocated on the native heap");
}
}

KAVRIN_BEGIN_CLASS(ScriptingBench_Vec3, Vec3, kAssembly, "public struct ScriptingBench.Vec3")
    KAVRIN_FIELD(x, "public float")
    KAVRIN_FIELD(y, "public float")
    KAVRIN_FIELD(z, "public float")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingBench_Target, kavrin::Object, kAssembly, "public static class ScriptingBench.Target")
    KAVRIN_METHOD(Take12, "public static string Take12(bool b, int i, float f, string s, object o, ScriptingBench.Vec3 v, "
                          "int[] arr, int mode, long l, nint p, ulong u, out object result)")
KAVRIN_END_CLASS()

namespace
{
void EnsureStarted()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeMainThread();
    InitializeScriptingBridge();
    RegisterInternalCall("ScriptingBench.Native::Add", &NativeAdd);
    RegisterInternalCall("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
                         &NativeInstanceIDOffset);
    kavrin_init("KAVRIN Root Domain");
}

// A binding call as compiled script code makes it, after the first call resolved it.
void BindingCallAfterFirstResolution(benchmark::State& state)
{
    EnsureStarted();
    int32_t x = KAVRIN_BINDING("ScriptingBench.Native::Add(System.Int32,System.Int32)", int32_t(int32_t, int32_t))(0, 1);
    AllocationCount count;
    count.Begin();
    for (auto _ : state)
    {
        x = KAVRIN_BINDING("ScriptingBench.Native::Add(System.Int32,System.Int32)", int32_t(int32_t, int32_t))(x, 1);
        benchmark::DoNotOptimize(x);
    }
    count.End();
    Report(state, count, true);
}
BENCHMARK(BindingCallAfterFirstResolution);

// Equality with null and the instance id of a live engine object: no native call at all once the
// id offset is cached.
void EngineObjectTruthTestAndInstanceID(benchmark::State& state)
{
    EnsureStarted();
    FakeNative native = {nullptr, 42};
    ZolvaEngine::Object* object = reinterpret_cast<ZolvaEngine::Object*>(kavrin_object_new(ZolvaEngine_Object));
    object->m_CachedPtr = reinterpret_cast<intptr_t>(&native);
    ZolvaEngine::Object_GetInstanceID(object);
    int64_t sum = 0;
    for (auto _ : state)
    {
        if (ZolvaEngine::Object_op_Implicit(object))
            sum += ZolvaEngine::Object_GetInstanceID(object);
        benchmark::DoNotOptimize(sum);
    }
    if (sum != 42 * (int64_t)state.iterations())
        state.SkipWithError("wrong instance id");
}
BENCHMARK(EngineObjectTruthTestAndInstanceID);

// A full engine-side invocation with twelve arguments of mixed kinds.
void InvocationWith12Arguments(benchmark::State& state)
{
    EnsureStarted();
    ScriptingMethodPtr method = ScriptingClassFindMethod(ScriptingBench_Target, "Take12", 12, 0);
    ScriptingStringPtr text = ScriptingStringNew("argument");
    ScriptingObjectPtr object = ScriptingObjectNew(ScriptingBench_Target);
    ScriptingArrayPtr array = ScriptingArrayNew(System_Int32, 4, 4);
    Vec3 vector = {1, 2, 3};
    ScriptingObjectPtr out = nullptr;
    ScriptingExceptionPtr exception = nullptr;
    auto invoke = [&] {
        ScriptingInvocation invocation(method);
        invocation.AddBoolean(true);
        invocation.AddInt(7);
        invocation.AddFloat(1.5f);
        invocation.AddString(text);
        invocation.AddObject(object);
        invocation.AddStruct(&vector);
        invocation.AddArray(array);
        invocation.AddEnum(2);
        invocation.AddInt64(1 << 20);
        invocation.AddIntPtr(&vector);
        invocation.AddUInt64(99);
        invocation.AddOutArgument(&out);
        return invocation.Invoke(&exception);
    };
    // The method's first invocation sets up what later ones reuse (it allocates): one call before
    // the timed loop keeps it out of the count, as the binding row's first resolution is. Counted,
    // it failed the first repetition alone, and the benchmark library's statistics over a failed
    // first repetition and whole later ones read past its counters and crashed the program.
    invoke();
    AllocationCount count;
    const uint64_t gcBefore = kavrin_gc_get_allocated_bytes();
    for (auto _ : state)
    {
        count.Begin();
        ScriptingObjectPtr result = invoke();
        count.End();
        benchmark::DoNotOptimize(result);
    }
    state.counters["gc_bytes/iter"] =
        (double)(kavrin_gc_get_allocated_bytes() - gcBefore) / (double)(state.iterations() ? state.iterations() : 1);
    if (exception != nullptr || out != object)
        state.SkipWithError("the call failed");
    Report(state, count, true);
}
BENCHMARK(InvocationWith12Arguments);

// Managed string to engine string; the result itself allocates one block (more than 15 bytes).
void ScriptingStringToCoreStringByLength(benchmark::State& state)
{
    EnsureStarted();
    const std::string text(static_cast<size_t>(state.range(0)), 'a');
    ScriptingStringPtr managed = ScriptingStringNew(text.c_str());
    AllocationCount count;
    size_t total = 0;
    for (auto _ : state)
    {
        count.Begin();
        core::string converted = ScriptingStringToCoreString(managed);
        count.End();
        total += converted.size();
        benchmark::DoNotOptimize(converted);
    }
    if (total != text.size() * state.iterations())
        state.SkipWithError("wrong conversion");
    state.counters["units"] = (double)state.range(0);
    state.SetBytesProcessed((int64_t)total);
    Report(state, count, false);
}
BENCHMARK(ScriptingStringToCoreStringByLength)->Arg(498)->Arg(499)->Arg(500)->Arg(501);
}

__attribute__((weak)) int main(int argc, char** argv)
{
    EnsureStarted();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
