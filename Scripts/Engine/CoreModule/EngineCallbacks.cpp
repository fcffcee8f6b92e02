// Script members of the core module that native code calls by name (the core scripting class
// table): event dispatch to script subscribers (scenes, reflection probes) and the boot
// configuration. Sprite atlas requests are in Sprite.cpp.
// Subscribers are delegates in static fields; a member whose event has no subscriber does nothing.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/AsyncOperation.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/SceneLoading.h"

#include <cstring>
#include <string>

// These classes are registered only at the end of the file, but the functions before that already
// name them to reach static blocks and to allocate objects, so they have to be declared first.
KAVRIN_DECLARE_CLASS(ZolvaEngine_SceneManagement_SceneManager);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ReflectionProbe);
KAVRIN_DECLARE_CLASS(ZolvaEngine_BootConfigData);

namespace ZolvaEngine
{
struct ReflectionProbe { Behaviour base; };
struct PreloadData { Object base; };
struct LowerResBlitTexture { Texture base; };
struct BootConfigData { kavrin::Object header; intptr_t m_Ptr; };
// A scene is just its handle, held by value with no object header. Copying it copies the number,
// and two copies with the same handle mean the same scene to the native calls below.
struct Scene { int32_t m_Handle; };

namespace
{
using kavrin::String;
using Delegate = kavrin::corlib::Delegate;

// ---- event dispatch ----

// Invokes a subscriber list with the given arguments (values by address, references as is); an
// exception leaves to the native caller, which logs it.
kavrin::Object* Raise(Delegate* subscribers, std::initializer_list<void*> arguments)
{
    if (!subscribers)
        return nullptr;
    // Four slots are the upper limit for a caller's argument list, as the loop does not check the
    // count. The callers here pass one or two, and the remaining slots stay null.
    void* slots[4] = {};
    size_t i = 0;
    for (void* argument : arguments)
        slots[i++] = argument;
    kavrin::Object* exception = nullptr;
    kavrin::Object* result = kavrin_delegate_invoke(reinterpret_cast<kavrin::Object*>(subscribers), slots, &exception);
    // The invoke hands a subscriber's exception back through the out parameter, so it has to be
    // raised again here; otherwise the failure would be lost and the caller would just see a
    // result.
    if (exception)
        kavrin_raise_exception(exception);
    return result;
}

// The fields have the base delegate type, so the compiler does not check a subscriber's signature.
// The order and kind of the arguments passed to Raise must match what the subscribers declare.
struct SceneManagerStatics
{
    Delegate* sceneLoaded;
    Delegate* sceneUnloaded;
    Delegate* activeSceneChanged;
};
SceneManagerStatics* SceneStatics() { return kavrin::ClassStatics<SceneManagerStatics>(ZolvaEngine_SceneManagement_SceneManager); }
// Scene and mode are values, so their addresses go into the slots: for handle 7 and mode 1 the
// slots are a pointer to the 7, a pointer to the 1, null, null. The pointers refer to this
// function's parameters and are valid only until Raise returns.
void SceneManager_Internal_SceneLoaded(Scene scene, int32_t mode) { Raise(SceneStatics()->sceneLoaded, {&scene, &mode}); }
void SceneManager_Internal_SceneUnloaded(Scene scene) { Raise(SceneStatics()->sceneUnloaded, {&scene}); }
void SceneManager_Internal_ActiveSceneChanged(Scene previous, Scene next)
{
    // The order matters to subscribers: both arguments are scenes, so swapping them would go
    // unnoticed by the compiler.
    Raise(SceneStatics()->activeSceneChanged, {&previous, &next});
}

// ---- scenes by handle, the build's scenes, scene loads ----

KAVRIN_EXTERN(Scene_GetNameInternal, "ZolvaEngine.SceneManagement.Scene::GetNameInternal(System.Int32)", String*(int32_t));
KAVRIN_EXTERN(Scene_GetBuildIndexInternal, "ZolvaEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)", int32_t(int32_t));
KAVRIN_EXTERN(SceneManager_get_sceneCountInBuildSettings, "ZolvaEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings()",
              int32_t());
// The scene comes back through a reference parameter instead of a return value, which is why
// SceneManager_GetActiveScene wraps this call for script.
KAVRIN_EXTERN(SceneManager_GetActiveScene_Injected,
              "ZolvaEngine.SceneManagement.SceneManager::GetActiveScene_Injected(ZolvaEngine.SceneManagement.Scene&)", void(Scene&));
KAVRIN_EXTERN(SceneManager_LoadSceneAsyncNameIndexInternal,
              "ZolvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
              AsyncOperation*(String*, int32_t, bool, bool));

int32_t Scene_get_handle(Scene* self) { return self->m_Handle; }
// The name and the build index are looked up natively from the handle on every read; the struct
// itself holds neither.
String* Scene_get_name(Scene* self) { return Scene_GetNameInternal(self->m_Handle); }
int32_t Scene_get_buildIndex(Scene* self) { return Scene_GetBuildIndexInternal(self->m_Handle); }

Scene SceneManager_GetActiveScene()
{
    // Starts from handle 0, which is what the caller receives if native code writes nothing.
    Scene scene{0};
    SceneManager_GetActiveScene_Injected(scene);
    return scene;
}
// Load mode 1 is additive; the operation is returned, so the load need not finish next frame.
AsyncOperation* SceneManager_LoadSceneAsync(String* sceneName, int32_t mode)
{
    // The caller gave only a name, so -1 stands in the build index position. Only mode 1 sets the
    // additive flag; any other number, such as 0 or 2, gives false.
    return SceneManager_LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == 1, false);
}

struct ReflectionProbeStatics
{
    Delegate* reflectionProbeChanged;
    Delegate* defaultReflectionSet;
};
ReflectionProbeStatics* ProbeStatics() { return kavrin::ClassStatics<ReflectionProbeStatics>(ZolvaEngine_ReflectionProbe); }
void ReflectionProbe_CallReflectionProbeEvent(ReflectionProbe* probe, int32_t probeEvent)
{
    // The two arguments are passed differently: the probe is an object reference and goes in as it
    // is, while the event number is a value and goes in by address. Taking the probe's address
    // instead would hand subscribers a pointer to a pointer.
    Raise(ProbeStatics()->reflectionProbeChanged, {probe, &probeEvent});
}
// A null cubemap does not stop the event; subscribers are still called, with a null argument.
void ReflectionProbe_CallSetDefaultReflection(kavrin::Object* cubemap) { Raise(ProbeStatics()->defaultReflectionSet, {cubemap}); }

// ---- members kept so that the classes stay in the build ----

void PreloadData_PreloadDataDontStripMe(PreloadData*) {}
void LowerResBlitTexture_LowerResBlitTextureDontStripMe(LowerResBlitTexture*) {}

// Wraps a native boot configuration pointer in a script object. The object only stores the
// pointer; nothing is copied or freed here, so the native data has to outlive the wrapper's use.
BootConfigData* BootConfigData_WrapBootConfigData(intptr_t nativeHandle)
{
    // Checked before the allocation, so no wrapper with a zero pointer is ever returned.
    if (nativeHandle == 0)
        kavrin_raise_argument("native handle is null", "nativeHandle");
    BootConfigData* data = reinterpret_cast<BootConfigData*>(kavrin_object_new(ZolvaEngine_BootConfigData));
    data->m_Ptr = nativeHandle;
    return data;
}

}

// From here on the functions lie outside the anonymous namespace, giving other C++ code access to
// scene queries and loads without exposing the Scene struct. The active scene is fetched again on
// each call, so two calls in a row can describe different scenes if it changes in between.
int32_t ActiveSceneBuildIndex()
{
    Scene scene = SceneManager_GetActiveScene();
    return Scene_get_buildIndex(&scene);
}

kavrin::String* ActiveSceneName()
{
    Scene scene = SceneManager_GetActiveScene();
    return Scene_get_name(&scene);
}

int32_t SceneCountInBuildSettings() { return SceneManager_get_sceneCountInBuildSettings(); }

// Passes all four choices through unchanged, unlike SceneManager_LoadSceneAsync, which fixes the
// build index at -1 and never asks for completion in the next frame.
AsyncOperation* LoadSceneByNameOrIndex(kavrin::String* name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame)
{
    return SceneManager_LoadSceneAsyncNameIndexInternal(name, buildIndex, additive, mustCompleteNextFrame);
}
}

using namespace ZolvaEngine;

// Registered as a struct, matching the C++ type without a header; the getters take a pointer to
// the value, which is why the C++ helpers above pass the address of a local.
KAVRIN_BEGIN_CLASS(ZolvaEngine_SceneManagement_Scene, Scene, kCoreModuleAssembly, "public struct ZolvaEngine.SceneManagement.Scene")
    KAVRIN_FIELD(m_Handle, "private")
    KAVRIN_METHOD(Scene_get_handle, "public get_handle()")
    KAVRIN_METHOD(Scene_get_name, "public get_name()")
    KAVRIN_METHOD(Scene_get_buildIndex, "public get_buildIndex()")
    KAVRIN_METHOD(Scene_GetNameInternal, "private static GetNameInternal(sceneHandle)")
    KAVRIN_METHOD(Scene_GetBuildIndexInternal, "private static GetBuildIndexInternal(sceneHandle)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SceneManagement_SceneManager, kavrin::Object, kCoreModuleAssembly,
                   "public static class ZolvaEngine.SceneManagement.SceneManager")
    KAVRIN_STATICS(SceneManagerStatics)
    KAVRIN_STATIC_FIELD(sceneLoaded, "private static System.Delegate")
    KAVRIN_STATIC_FIELD(sceneUnloaded, "private static System.Delegate")
    KAVRIN_STATIC_FIELD(activeSceneChanged, "private static System.Delegate")
    KAVRIN_METHOD(SceneManager_Internal_SceneLoaded, "private static Internal_SceneLoaded(scene, mode)")
    KAVRIN_METHOD(SceneManager_Internal_SceneUnloaded, "private static Internal_SceneUnloaded(scene)")
    KAVRIN_METHOD(SceneManager_Internal_ActiveSceneChanged, "private static Internal_ActiveSceneChanged(previousActiveScene, newActiveScene)")
    KAVRIN_METHOD(SceneManager_get_sceneCountInBuildSettings, "public static get_sceneCountInBuildSettings()")
    KAVRIN_METHOD(SceneManager_GetActiveScene, "public static GetActiveScene()")
    KAVRIN_METHOD(SceneManager_GetActiveScene_Injected, "private static GetActiveScene_Injected(out ret)")
    KAVRIN_METHOD(SceneManager_LoadSceneAsync, "public static LoadSceneAsync(sceneName, mode)")
    KAVRIN_METHOD(SceneManager_LoadSceneAsyncNameIndexInternal,
                  "internal static LoadSceneAsyncNameIndexInternal(sceneName, sceneBuildIndex, isAdditive, mustCompleteNextFrame)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_ReflectionProbe, ReflectionProbe, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.ReflectionProbe : ZolvaEngine.Behaviour")
    KAVRIN_STATICS(ReflectionProbeStatics)
    KAVRIN_STATIC_FIELD(reflectionProbeChanged, "public static System.Delegate")
    KAVRIN_STATIC_FIELD(defaultReflectionSet, "public static System.Delegate")
    KAVRIN_METHOD(ReflectionProbe_CallReflectionProbeEvent, "private static CallReflectionProbeEvent(probe, probeEvent)")
    KAVRIN_METHOD(ReflectionProbe_CallSetDefaultReflection, "private static CallSetDefaultReflection(defaultReflectionCubemap)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_PreloadData, PreloadData, kCoreModuleAssembly, "internal sealed class ZolvaEngine.PreloadData : ZolvaEngine.Object")
    KAVRIN_METHOD(PreloadData_PreloadDataDontStripMe, "private PreloadDataDontStripMe()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_LowerResBlitTexture, LowerResBlitTexture, kCoreModuleAssembly,
                   "internal sealed class ZolvaEngine.LowerResBlitTexture : ZolvaEngine.Texture")
    KAVRIN_METHOD(LowerResBlitTexture_LowerResBlitTextureDontStripMe, "private LowerResBlitTextureDontStripMe()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_BootConfigData, BootConfigData, kCoreModuleAssembly, "public class ZolvaEngine.BootConfigData")
    KAVRIN_FIELD(m_Ptr, "private")
    KAVRIN_METHOD(BootConfigData_WrapBootConfigData, "private static WrapBootConfigData(nativeHandle)")
KAVRIN_END_CLASS()

