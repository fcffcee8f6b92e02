// A material colour set by property id from script against its outside anchor, in one run:
//   MaterialSetColorThroughBinding: Material.SetColorImpl as script code calls it with a property
//     id, a warm binding call (the cached native pointer, the colour copied to a local and passed
//     by address).
//   MaterialSetColorNativeDirect (anchor): the same native called directly from C++, as engine code
//     calls a native of another file (noipa: the loop cannot see into it, as it cannot see into a
//     binding).
// The goal is a ratio of at most 1.5 between the two.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Scripts/Engine/CoreModule/Material.h"

#include <benchmark/benchmark.h>

namespace
{
// A native material: the script object's m_CachedPtr points at it; one colour slot per id.
struct FakeMaterial
{
    void* vtable;
    int32_t instanceID;
    ZolvaEngine::Color colors[8];
};

__attribute__((noipa)) void NativeSetColor(kavrin::Object* self, int32_t name, ZolvaEngine::Color& value)
{
    auto* native = reinterpret_cast<FakeMaterial*>(reinterpret_cast<ZolvaEngine::Object*>(self)->m_CachedPtr);
    native->colors[name & 7] = value;
}

void EnsureMaterialRuntime()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeMainThread();
    InitializeScriptingBridge();
    kavrin::AddInternalCall("ZolvaEngine.Material::SetColorImpl_Injected", &NativeSetColor);
    kavrin_init("KAVRIN Root Domain");
}

ZolvaEngine::Material* NewMaterial(FakeMaterial* native)
{
    auto* material = reinterpret_cast<ZolvaEngine::Material*>(kavrin_object_new(ZolvaEngine_Material));
    material->base.m_CachedPtr = reinterpret_cast<intptr_t>(native);
    return material;
}

void MaterialSetColorThroughBinding(benchmark::State& state)
{
    EnsureMaterialRuntime();
    FakeMaterial native{};
    ZolvaEngine::Material* material = NewMaterial(&native);
    ZolvaEngine::Color color{0.25f, 0.5f, 0.75f, 1.0f};
    ZolvaEngine::Material_SetColorImpl(material, 3, color);   // resolves and caches the binding
    for (auto _ : state)
    {
        color.r += 1.0f;
        ZolvaEngine::Material_SetColorImpl(material, 3, color);
        benchmark::DoNotOptimize(native.colors[3]);
    }
    if (native.colors[3].r != color.r)
        state.SkipWithError("the colour did not reach the native");
}
BENCHMARK(MaterialSetColorThroughBinding);

void MaterialSetColorNativeDirect(benchmark::State& state)
{
    EnsureMaterialRuntime();
    FakeMaterial native{};
    ZolvaEngine::Material* material = NewMaterial(&native);
    ZolvaEngine::Color color{0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state)
    {
        color.r += 1.0f;
        ZolvaEngine::Color local = color;
        NativeSetColor(reinterpret_cast<kavrin::Object*>(material), 3, local);
        benchmark::DoNotOptimize(native.colors[3]);
    }
}
BENCHMARK(MaterialSetColorNativeDirect);
}

BENCHMARK_MAIN();
