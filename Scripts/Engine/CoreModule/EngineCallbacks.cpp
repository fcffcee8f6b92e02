// Script members of the core module that native code calls by name (the core scripting class
// table): event dispatch to script subscribers (cameras, displays, scenes, reflection probes,
// sprite atlases) and the boot configuration.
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

KAVRIN_DECLARE_CLASS(ZolvaEngine_Camera);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Display);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SceneManagement_SceneManager);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ReflectionProbe);
KAVRIN_DECLARE_CLASS(ZolvaEngine_U2D_SpriteAtlasManager);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SendMouseEvents);
KAVRIN_DECLARE_CLASS(ZolvaEngine_BootConfigData);

namespace ZolvaEngine
{
struct ReflectionProbe { Behaviour base; };
struct PreloadData { Object base; };
struct LowerResBlitTexture { Texture base; };
struct BootConfigData { kavrin::Object header; intptr_t m_Ptr; };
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
    void* slots[4] = {};
    size_t i = 0;
    for (void* argument : arguments)
        slots[i++] = argument;
    kavrin::Object* exception = nullptr;
    kavrin::Object* result = kavrin_delegate_invoke(reinterpret_cast<kavrin::Object*>(subscribers), slots, &exception);
    if (exception)
        kavrin_raise_exception(exception);
    return result;
}


struct CameraStatics
{
    Delegate* onPreCull;
    Delegate* onPreRender;
    Delegate* onPostRender;
};
CameraStatics* CamStatics() { return kavrin::ClassStatics<CameraStatics>(ZolvaEngine_Camera); }
void Camera_FireOnPreCull(Camera* camera) { Raise(CamStatics()->onPreCull, {camera}); }
void Camera_FireOnPreRender(Camera* camera) { Raise(CamStatics()->onPreRender, {camera}); }
void Camera_FireOnPostRender(Camera* camera) { Raise(CamStatics()->onPostRender, {camera}); }

struct DisplayStatics
{
    kavrin::Array* displays;
    Delegate* onDisplaysUpdated;
};
DisplayStatics* DispStatics() { return kavrin::ClassStatics<DisplayStatics>(ZolvaEngine_Display); }
void Display_RecreateDisplayList(kavrin::ArrayOf<intptr_t>* nativeDisplays)
{
    // The display objects themselves come with the display bindings; the list keeps the handles.
    DispStatics()->displays = nativeDisplays;
}
void Display_FireDisplaysUpdated() { Raise(DispStatics()->onDisplaysUpdated, {}); }

struct SceneManagerStatics
{
    Delegate* sceneLoaded;
    Delegate* sceneUnloaded;
    Delegate* activeSceneChanged;
};
SceneManagerStatics* SceneStatics() { return kavrin::ClassStatics<SceneManagerStatics>(ZolvaEngine_SceneManagement_SceneManager); }
void SceneManager_Internal_SceneLoaded(Scene scene, int32_t mode) { Raise(SceneStatics()->sceneLoaded, {&scene, &mode}); }
void SceneManager_Internal_SceneUnloaded(Scene scene) { Raise(SceneStatics()->sceneUnloaded, {&scene}); }
void SceneManager_Internal_ActiveSceneChanged(Scene previous, Scene next)
{
    Raise(SceneStatics()->activeSceneChanged, {&previous, &next});
}

// ---- scenes by handle, the build's scenes, scene loads ----

KAVRIN_EXTERN(Scene_GetNameInternal, "ZolvaEngine.SceneManagement.Scene::GetNameInternal(System.Int32)", String*(int32_t));
KAVRIN_EXTERN(Scene_GetBuildIndexInternal, "ZolvaEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)", int32_t(int32_t));
KAVRIN_EXTERN(SceneManager_get_sceneCountInBuildSettings, "ZolvaEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings()",
              int32_t());
KAVRIN_EXTERN(SceneManager_GetActiveScene_Injected,
              "ZolvaEngine.SceneManagement.SceneManager::GetActiveScene_Injected(ZolvaEngine.SceneManagement.Scene&)", void(Scene&));
KAVRIN_EXTERN(SceneManager_LoadSceneAsyncNameIndexInternal,
              "ZolvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
              AsyncOperation*(String*, int32_t, bool, bool));

int32_t Scene_get_handle(Scene* self) { return self->m_Handle; }
String* Scene_get_name(Scene* self) { return Scene_GetNameInternal(self->m_Handle); }
int32_t Scene_get_buildIndex(Scene* self) { return Scene_GetBuildIndexInternal(self->m_Handle); }

Scene SceneManager_GetActiveScene()
{
    Scene scene{0};
    SceneManager_GetActiveScene_Injected(scene);
    return scene;
}
// Load mode 1 is additive; the operation is returned, so the load need not finish next frame.
AsyncOperation* SceneManager_LoadSceneAsync(String* sceneName, int32_t mode)
{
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
    Raise(ProbeStatics()->reflectionProbeChanged, {probe, &probeEvent});
}
void ReflectionProbe_CallSetDefaultReflection(kavrin::Object* cubemap) { Raise(ProbeStatics()->defaultReflectionSet, {cubemap}); }

struct SpriteAtlasManagerStatics
{
    Delegate* atlasRequested;
    Delegate* atlasRegistered;
};
SpriteAtlasManagerStatics* AtlasStatics() { return kavrin::ClassStatics<SpriteAtlasManagerStatics>(ZolvaEngine_U2D_SpriteAtlasManager); }
KAVRIN_EXTERN(SpriteAtlasManager_Register_Native, "ZolvaEngine.U2D.SpriteAtlasManager::Register(ZolvaEngine.U2D.SpriteAtlas)", void(kavrin::Object*));
void SpriteAtlasManager_Register(kavrin::Object* spriteAtlas) { SpriteAtlasManager_Register_Native(spriteAtlas); }
bool SpriteAtlasManager_RequestAtlas(String* tag)
{
    if (!AtlasStatics()->atlasRequested)
        return false;
    // The subscriber receives the tag and a callback that registers the atlas it supplies.
    kavrin::Method* registerMethod = kavrin_class_get_method_from_name(ZolvaEngine_U2D_SpriteAtlasManager, "Register", 1);
    kavrin::Object* callback = kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), nullptr, registerMethod);
    Raise(AtlasStatics()->atlasRequested, {tag, callback});
    return true;
}
void SpriteAtlasManager_PostRegisteredAtlas(kavrin::Object* atlas) { Raise(AtlasStatics()->atlasRegistered, {atlas}); }

struct CullingGroupLayout { kavrin::Object header; intptr_t m_Ptr; Delegate* m_OnStateChanged; };
KAVRIN_EXTERN(CullingGroup_DisposeInternal, "ZolvaEngine.CullingGroup::DisposeInternal()", void(CullingGroupLayout*));
KAVRIN_EXTERN(CullingGroup_FinalizerFailure, "ZolvaEngine.CullingGroup::FinalizerFailure()", void(CullingGroupLayout*));
// Releases the native group once.
void CullingGroup_Dispose(CullingGroupLayout* self)
{
    if (self->m_Ptr != 0)
        CullingGroup_DisposeInternal(self);
    self->m_Ptr = 0;
}
void CullingGroup_Finalize(CullingGroupLayout* self)
{
    if (self->m_Ptr != 0)
        CullingGroup_FinalizerFailure(self);
    self->m_Ptr = 0;
}
void CullingGroup_SendEvents(CullingGroupLayout* group, intptr_t eventsPointer, int32_t count)
{
    if (!group || !group->m_OnStateChanged || eventsPointer == 0)
        return;
    // One event record per changed sphere, 8 bytes each (index, previous and current state, two
    // zero bytes), passed by value to the subscriber.
    for (int32_t i = 0; i < count; ++i)
        Raise(group->m_OnStateChanged, {reinterpret_cast<char*>(eventsPointer) + i * 8});
}

// ---- members kept so that the classes stay in the build ----

void PreloadData_PreloadDataDontStripMe(PreloadData*) {}
void LowerResBlitTexture_LowerResBlitTextureDontStripMe(LowerResBlitTexture*) {}

// ---- player connection: no editor connects to this player ----

// A message is a native buffer of `size` bytes; the address and size are checked before anything
// would read it (no editor is connected, so the message then goes nowhere).
constexpr uint64_t kMaxPlayerMessageSize = 0x7FFFFFFF;
void PlayerConnection_MessageCallbackInternal(intptr_t data, uint64_t size, uint64_t, String*)
{
    if (size > kMaxPlayerMessageSize)
        kavrin_raise_argument_out_of_range("size");
    if (size > 0 && data == 0)
        kavrin_raise_argument("A message of non-zero size needs its data.", "data");
}
void PlayerConnection_ConnectedCallbackInternal(int32_t) {}
void PlayerConnection_DisconnectedCallback(int32_t) {}

// ---- playable assets: the base asset makes no playable and lasts forever ----

void PlayableAsset_Internal_CreatePlayable(kavrin::Object* asset, intptr_t, kavrin::Object*, intptr_t playablePointer)
{
    if (!asset)
        kavrin_raise_argument_null("asset");
    if (playablePointer != 0)
        std::memset(reinterpret_cast<void*>(playablePointer), 0, 12);
}
void PlayableAsset_Internal_GetPlayableAssetDuration(kavrin::Object* asset, intptr_t durationPointer)
{
    if (!asset)
        kavrin_raise_argument_null("asset");
    if (durationPointer != 0)
        *reinterpret_cast<double*>(durationPointer) = __builtin_inf();
}

// ---- mouse events: without a mouse nothing is sent ----

struct SendMouseEventsStatics
{
    bool s_MouseUsed;
};
void SendMouseEvents_SetMouseMoved()
{
    kavrin::ClassStatics<SendMouseEventsStatics>(ZolvaEngine_SendMouseEvents)->s_MouseUsed = true;
}
void SendMouseEvents_DoSendMouseEvents(int32_t) {}


BootConfigData* BootConfigData_WrapBootConfigData(intptr_t nativeHandle)
{
    if (nativeHandle == 0)
        kavrin_raise_argument("native handle is null", "nativeHandle");
    BootConfigData* data = reinterpret_cast<BootConfigData*>(kavrin_object_new(ZolvaEngine_BootConfigData));
    data->m_Ptr = nativeHandle;
    return data;
}

}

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

AsyncOperation* LoadSceneByNameOrIndex(kavrin::String* name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame)
{
    return SceneManager_LoadSceneAsyncNameIndexInternal(name, buildIndex, additive, mustCompleteNextFrame);
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Camera, Camera, kCoreModuleAssembly, "public sealed class ZolvaEngine.Camera : ZolvaEngine.Behaviour")
    KAVRIN_STATICS(CameraStatics)
    KAVRIN_STATIC_FIELD(onPreCull, "public static System.Delegate")
    KAVRIN_STATIC_FIELD(onPreRender, "public static System.Delegate")
    KAVRIN_STATIC_FIELD(onPostRender, "public static System.Delegate")
    KAVRIN_METHOD(Camera_FireOnPreCull, "private static FireOnPreCull(cam)")
    KAVRIN_METHOD(Camera_FireOnPreRender, "private static FireOnPreRender(cam)")
    KAVRIN_METHOD(Camera_FireOnPostRender, "private static FireOnPostRender(cam)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Display, kavrin::Object, kCoreModuleAssembly, "public class ZolvaEngine.Display")
    KAVRIN_STATICS(DisplayStatics)
    KAVRIN_STATIC_FIELD(displays, "public static System.IntPtr[]")
    KAVRIN_STATIC_FIELD(onDisplaysUpdated, "private static System.Delegate")
    KAVRIN_METHOD(Display_RecreateDisplayList, "private static RecreateDisplayList(nativeDisplay)")
    KAVRIN_METHOD(Display_FireDisplaysUpdated, "private static FireDisplaysUpdated()")
KAVRIN_END_CLASS()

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

KAVRIN_BEGIN_CLASS(ZolvaEngine_U2D_SpriteAtlasManager, kavrin::Object, kCoreModuleAssembly,
                   "public static class ZolvaEngine.U2D.SpriteAtlasManager")
    KAVRIN_STATICS(SpriteAtlasManagerStatics)
    KAVRIN_STATIC_FIELD(atlasRequested, "public static System.Delegate")
    KAVRIN_STATIC_FIELD(atlasRegistered, "public static System.Delegate")
    KAVRIN_METHOD(SpriteAtlasManager_RequestAtlas, "private static RequestAtlas(tag)")
    KAVRIN_METHOD(SpriteAtlasManager_Register, "public static Register(spriteAtlas)")
    KAVRIN_METHOD(SpriteAtlasManager_PostRegisteredAtlas, "private static PostRegisteredAtlas(spriteAtlas)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_CullingGroup, CullingGroupLayout, kCoreModuleAssembly, "public class ZolvaEngine.CullingGroup")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(m_OnStateChanged, "private System.Delegate")
    KAVRIN_METHOD(CullingGroup_SendEvents, "private static SendEvents(cullingGroup, eventsPtr, count)")
    KAVRIN_METHOD(CullingGroup_Dispose, "public Dispose()")
    KAVRIN_METHOD(CullingGroup_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(CullingGroup_DisposeInternal, "private DisposeInternal()")
    KAVRIN_METHOD(CullingGroup_FinalizerFailure, "private FinalizerFailure()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_PreloadData, PreloadData, kCoreModuleAssembly, "internal sealed class ZolvaEngine.PreloadData : ZolvaEngine.Object")
    KAVRIN_METHOD(PreloadData_PreloadDataDontStripMe, "private PreloadDataDontStripMe()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_LowerResBlitTexture, LowerResBlitTexture, kCoreModuleAssembly,
                   "internal sealed class ZolvaEngine.LowerResBlitTexture : ZolvaEngine.Texture")
    KAVRIN_METHOD(LowerResBlitTexture_LowerResBlitTextureDontStripMe, "private LowerResBlitTextureDontStripMe()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_PlayerConnection_PlayerConnection, kavrin::Object, kCoreModuleAssembly,
                   "public class ZolvaEngine.Networking.PlayerConnection.PlayerConnection")
    KAVRIN_METHOD(PlayerConnection_MessageCallbackInternal, "private static MessageCallbackInternal(data, size, guid, messageId)")
    KAVRIN_METHOD(PlayerConnection_ConnectedCallbackInternal, "private static ConnectedCallbackInternal(playerId)")
    KAVRIN_METHOD(PlayerConnection_DisconnectedCallback, "private static DisconnectedCallback(playerId)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableAsset, kavrin::Object, kCoreModuleAssembly, "public class ZolvaEngine.Playables.PlayableAsset")
    KAVRIN_METHOD(PlayableAsset_Internal_CreatePlayable, "internal static Internal_CreatePlayable(asset, graph, go, ptr)")
    KAVRIN_METHOD(PlayableAsset_Internal_GetPlayableAssetDuration, "internal static Internal_GetPlayableAssetDuration(asset, ptrToDouble)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SendMouseEvents, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.SendMouseEvents")
    KAVRIN_STATICS(SendMouseEventsStatics)
    KAVRIN_STATIC_FIELD(s_MouseUsed, "private static")
    KAVRIN_METHOD(SendMouseEvents_SetMouseMoved, "private static SetMouseMoved()")
    KAVRIN_METHOD(SendMouseEvents_DoSendMouseEvents, "private static DoSendMouseEvents(skipRTCameras)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_BootConfigData, BootConfigData, kCoreModuleAssembly, "public class ZolvaEngine.BootConfigData")
    KAVRIN_FIELD(m_Ptr, "private")
    KAVRIN_METHOD(BootConfigData_WrapBootConfigData, "private static WrapBootConfigData(nativeHandle)")
KAVRIN_END_CLASS()

