// Camera.WorldToScreenPoint as script code calls it against its outside anchor, in one run:
//   WorldToScreenPointFromScript: the script member (the position copied to a local, the cached
//     binding call with the mono eye, the result out of a zeroed local) on a real camera.
//   WorldToScreenPointNativeFromCpp (anchor): the very native the binding resolves to, called
//     from C++ through its own function pointer with the same arguments.
// The goal is a ratio of at most 1.5 between the two.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Camera.h"

#include <benchmark/benchmark.h>

namespace
{
const char kCameraBenchAssembly[] = "CameraScriptBenchmarks.dll";

ZolvaEngine::Camera* g_ScriptCamera = nullptr;
using WorldToScreenNative = void (*)(kavrin::Object*, Vector3f&, int32_t, Vector3f&);
WorldToScreenNative g_Native = nullptr;

void CameraBenchStart()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartScriptingWithObjectLayerForBenchmarks(kCameraBenchAssembly);

    GameObject* go = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    Camera& camera = *go->QueryComponent<Camera>();
    RenderTexture* target = CreateObjectFromCode<RenderTexture>();
    target->SetWidth(640);
    target->SetHeight(480);
    camera.SetTargetTextureID(target->GetInstanceID());
    camera.SetNear(0.3f);
    camera.SetFar(500.0f);
    g_ScriptCamera = reinterpret_cast<ZolvaEngine::Camera*>(ScriptingWrapperFor(&camera));
    const kavrin::Native* native = kavrin_lookup_native("ZolvaEngine.Camera::WorldToScreenPoint_Injected");
    g_Native = native != nullptr ? reinterpret_cast<WorldToScreenNative>(native->function) : nullptr;
}

void WorldToScreenPointFromScript(benchmark::State& state)
{
    CameraBenchStart();
    ZolvaEngine::Vector3 p{1.0f, 2.0f, 10.0f};
    for (auto _ : state)
    {
        ZolvaEngine::Vector3 screen = ZolvaEngine::Camera_WorldToScreenPoint(g_ScriptCamera, p);
        benchmark::DoNotOptimize(screen);
        p.x += 1e-6f;
    }
}
BENCHMARK(WorldToScreenPointFromScript);

void WorldToScreenPointNativeFromCpp(benchmark::State& state)
{
    CameraBenchStart();
    if (g_Native == nullptr)
    {
        state.SkipWithError("the native is not registered");
        return;
    }
    Vector3f p(1.0f, 2.0f, 10.0f);
    for (auto _ : state)
    {
        Vector3f screen(0.0f, 0.0f, 0.0f);
        g_Native(reinterpret_cast<kavrin::Object*>(g_ScriptCamera), p, 2, screen);
        benchmark::DoNotOptimize(screen);
        p.x += 1e-6f;
    }
}
BENCHMARK(WorldToScreenPointNativeFromCpp);
}

BENCHMARK_MAIN();
