// A material colour set by property id from script against its outside anchor, in one run, on a
// real material (its shader declares the colour) through the engine's own native:
//   MaterialSetColorFromScript: Material.SetColorImpl as script code calls it with a property id
//     (the colour copied to a local, the cached binding call passing it by address).
//   MaterialSetColorNativeFromCpp (anchor): the very native the binding resolves to, looked up in
//     the binding registry and called from C++ through its own function pointer with a local copy.
// Both read the colour back from the native material afterwards. The goal is a ratio of at most
// 1.5 between the two.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Material.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
const char kMaterialBenchAssembly[] = "ScriptMaterialBenchmarks.dll";

using SetColorNative = void (*)(kavrin::Object*, int32_t, ColorRGBAf&);

Material* g_Material = nullptr;
ZolvaEngine::Material* g_ScriptMaterial = nullptr;
SetColorNative g_Native = nullptr;
int32_t g_ColorID = 0;

void MaterialBenchStart()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartScriptingWithObjectLayerForBenchmarks(kMaterialBenchAssembly);

    // Shaders build against a device; the plain one records nothing and draws nothing.
    static GfxDevice device;
    SetRealGfxDevice(&device);
    std::string error;
    Shader* shader = CreateShaderFromSource(PropertiesOnlyShaderSource("Bench/ScriptTint", "Property _Tint Color 1 1 1 1\n").c_str(), &error);
    if (shader == nullptr)
        std::fprintf(stderr, "ScriptMaterialBenchmarks: %s\n", error.c_str());
    g_Material = Material::CreateMaterial(shader, 0);
    g_ColorID = PropertyNameToID("_Tint");
    g_ScriptMaterial = reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(g_Material));
    const kavrin::Native* native = kavrin_lookup_native("ZolvaEngine.Material::SetColorImpl_Injected");
    g_Native = native != nullptr ? reinterpret_cast<SetColorNative>(native->function) : nullptr;
}

// The colour last written must be the one the native material holds.
void CheckColorReachedMaterial(benchmark::State& state, float red)
{
    if (g_Material->GetColor(g_ColorID).r != red)
        state.SkipWithError("the colour did not reach the material");
}

void MaterialSetColorFromScript(benchmark::State& state)
{
    MaterialBenchStart();
    if (g_ScriptMaterial == nullptr)
    {
        state.SkipWithError("the material has no script object");
        return;
    }
    ZolvaEngine::Color color{0.25f, 0.5f, 0.75f, 1.0f};
    ZolvaEngine::Material_SetColorImpl(g_ScriptMaterial, g_ColorID, color);   // resolves and caches the binding
    for (auto _ : state)
    {
        color.r += 1.0f;
        ZolvaEngine::Material_SetColorImpl(g_ScriptMaterial, g_ColorID, color);
    }
    CheckColorReachedMaterial(state, color.r);
}
BENCHMARK(MaterialSetColorFromScript);

void MaterialSetColorNativeFromCpp(benchmark::State& state)
{
    MaterialBenchStart();
    if (g_Native == nullptr || g_ScriptMaterial == nullptr)
    {
        state.SkipWithError("the native is not registered");
        return;
    }
    ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    for (auto _ : state)
    {
        color.r += 1.0f;
        ColorRGBAf local = color;
        g_Native(reinterpret_cast<kavrin::Object*>(g_ScriptMaterial), g_ColorID, local);
    }
    CheckColorReachedMaterial(state, color.r);
}
BENCHMARK(MaterialSetColorNativeFromCpp);
}

BENCHMARK_MAIN();
