// The widget library's event dispatch up a parent chain against its outside anchor, in one run:
//   DispatchUpTenLevels: ExecuteUpward from the bottom of a chain of ten game objects whose only
//     handler (a script component) sits on the top one: ten component searches through the engine,
//     ten activity tests, pooled lists, one handler call.
//   DirectHandlerCall (anchor): the same handler function called directly on the same handler with
//     the same record, which is what the dispatch ends in.
//   HandWrittenDispatchUpTenLevels (anchor): the same search written by hand over the native
//     objects: from the bottom up the parent chain, each game object's components walked for an
//     active, enabled script component whose class implements the handler interface, and the
//     handler function called on the first found. This is the fair anchor of the dispatch.
// The ratio of the dispatch to DirectHandlerCall is information only, never a goal: that anchor
// finds nothing (no component search, no activity test), so it does not do the dispatch's job;
// its label says so.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/UI/UI.h"

#include <benchmark/benchmark.h>

namespace
{
const char kAssembly[] = "DispatchBench.dll";
constexpr int kLevels = 10;

struct Receiver
{
    ZolvaEngine::MonoBehaviour base;
    int32_t received;
};

void Receiver_OnPoke(Receiver* self, ZolvaEngine::EventSystems::BaseEventData*) { ++self->received; }

kavrin::Class* g_Poke = nullptr;
kavrin::Method* g_OnPoke = nullptr;

void Calls_Poke(kavrin::Object* handler, ZolvaEngine::EventSystems::BaseEventData* eventData)
{
    kavrin::CallVirtual<void>(g_OnPoke, handler, eventData);
}

struct Scene
{
    ZolvaEngine::GameObject* bottom = nullptr;
    GameObject* nativeBottom = nullptr;
    Receiver* receiver = nullptr;
    ZolvaEngine::EventSystems::HandlerFunction* function = nullptr;
    ZolvaEngine::EventSystems::BaseEventData* record = nullptr;
};

Scene& StartOnce()
{
    static Scene s_Scene;
    static bool s_Started = false;
    if (s_Started)
        return s_Scene;
    s_Started = true;
    StartScriptingWithObjectLayerForBenchmarks(kAssembly);

    g_Poke = kavrin_class_from_name(kavrin_image_loaded(kAssembly), "Bench", "IPokeHandler");
    g_OnPoke = kavrin_class_get_method_from_name(g_Poke, "OnPoke", 1);
    Transform* parent = nullptr;
    for (int level = 0; level < kLevels; ++level)
    {
        GameObject* gameObject = CreateGameObject("level", "Transform", nullptr);
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (parent != nullptr)
            transform->SetParent(parent, false);
        else
        {
            MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
            behaviour->SetScriptFromClass(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "Bench", "Receiver"));
            gameObject->AddComponentInternal(behaviour);
            s_Scene.receiver = reinterpret_cast<Receiver*>(behaviour->GetInstance());
        }
        parent = transform;
        s_Scene.bottom = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(gameObject));
        s_Scene.nativeBottom = gameObject;
    }
    kavrin::Method* poke = kavrin_class_get_method_from_name(kavrin_class_from_name(kavrin_image_loaded(kAssembly), "Bench", "Calls"), "Poke", 2);
    s_Scene.function = reinterpret_cast<ZolvaEngine::EventSystems::HandlerFunction*>(
        kavrin_delegate_new(ZolvaEngine_EventSystems_HandlerFunction_Object, nullptr, poke));
    kavrin_gchandle_new(&s_Scene.function->base.header, false);
    s_Scene.record = ZolvaEngine::EventSystems::BaseEventData_New();
    kavrin_gchandle_new(&s_Scene.record->base.header, false);
    return s_Scene;
}

void DispatchUpTenLevels(benchmark::State& state)
{
    Scene& scene = StartOnce();
    scene.receiver->received = 0;
    for (auto _ : state)
    {
        ZolvaEngine::GameObject* reached =
            ZolvaEngine::EventSystems::EventHandlerDispatch_ExecuteUpward(scene.bottom, scene.record, scene.function, g_Poke);
        benchmark::DoNotOptimize(reached);
    }
    if (scene.receiver->received != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the handler at the top was not reached once per dispatch");
}
BENCHMARK(DispatchUpTenLevels);

void DirectHandlerCall(benchmark::State& state)
{
    Scene& scene = StartOnce();
    scene.receiver->received = 0;
    kavrin::Object* handler = &scene.receiver->base.base.base.base.header;
    for (auto _ : state)
    {
        kavrin::InvokeDelegate<void>(&scene.function->base, handler, scene.record);
        benchmark::ClobberMemory();
    }
    state.SetLabel("information only: searches nothing, the dispatch's anchor is HandWrittenDispatchUpTenLevels");
    if (scene.receiver->received != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the handler was not called once per iteration");
}
BENCHMARK(DirectHandlerCall);

// The first active, enabled script component of the game object whose class implements the
// interface, or null.
kavrin::Object* FindHandlerByHand(GameObject& gameObject, kavrin::Class* handlerInterface)
{
    if (!gameObject.IsActive())
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zolva::Component* component = gameObject.GetComponentAtIndex(i);
        if (!component->Is<MonoBehaviour>())
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        if (!behaviour->GetEnabled())
            continue;
        kavrin::Class* klass = behaviour->GetClass();
        if (klass != nullptr && kavrin_class_is_subclass_of(klass, handlerInterface, true))
            return behaviour->GetInstance();
    }
    return nullptr;
}

void HandWrittenDispatchUpTenLevels(benchmark::State& state)
{
    Scene& scene = StartOnce();
    scene.receiver->received = 0;
    for (auto _ : state)
    {
        kavrin::Object* handler = nullptr;
        for (Transform* at = scene.nativeBottom->QueryComponent<Transform>(); at != nullptr && handler == nullptr; at = at->GetParent())
            handler = FindHandlerByHand(*at->GetGameObject(), g_Poke);
        if (handler != nullptr)
            kavrin::InvokeDelegate<void>(&scene.function->base, handler, scene.record);
        benchmark::DoNotOptimize(handler);
    }
    if (scene.receiver->received != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the hand-written search did not reach the handler once per dispatch");
}
BENCHMARK(HandWrittenDispatchUpTenLevels);
}

KAVRIN_BEGIN_DEFINITION(Bench_IPokeHandler, kAssembly, "public interface Bench.IPokeHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnPoke(ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Bench_Receiver, Receiver, kAssembly, "public class Bench.Receiver : ZolvaEngine.MonoBehaviour, Bench.IPokeHandler")
    KAVRIN_FIELD(received, "public")
    KAVRIN_METHOD(Receiver_OnPoke, "public virtual OnPoke(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Bench_Calls, kavrin::Object, kAssembly, "public static class Bench.Calls")
    KAVRIN_METHOD(Calls_Poke, "public static Poke(handler, eventData)")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();
