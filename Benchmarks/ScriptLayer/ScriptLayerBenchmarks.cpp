// The engine script layer's hottest binding call against its outside anchor, in one run:
//   TransformPositionThroughBinding: Transform.position as script code reads it, a warm binding
//     call (the cached native pointer, the value passed by address, the result returned).
//   TransformPositionNativeDirect (anchor): the same native called directly from C++.
// The goal is a ratio of at most 1.3 between the two.
//   LiveObjectEqualityWithNull: the engine-object equality a script makes with null, which reads
//     one pointer field and makes no native call (the natives below count their calls).
//   PointerCompareAnchor: the plain pointer comparison it stands against.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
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

__attribute__((noinline)) void NativeGetPosition(kavrin::Object* self, ZolvaEngine::Vector3& result)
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
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeMainThread();
    InitializeScriptingBridge();
    kavrin::AddInternalCall("ZolvaEngine.Transform::get_position_Injected", &NativeGetPosition);
    kavrin_init("KAVRIN Root Domain");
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
}

BENCHMARK_MAIN();
