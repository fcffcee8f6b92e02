#include "Runtime/Misc/EngineLifecycle.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GraphicsOptions.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptExecutionOrderTable.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/InternalSkinningCompute.h"
#include "Runtime/Shaders/MaterialScripting.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineVersion.h"

#include <algorithm>

namespace
{
    EngineGraphicsLifecycleServices gGraphicsServices = {};
    bool gGraphicsInitialized = false;
    bool gClassesRegistered = false;
    int gPluginRenderer = 0;

    void RunService(void (*service)())
    {
        if (service != nullptr)
            service();
    }

    bool HasDontUnloadFlag(const Object& object) { return (object.GetHideFlags() & kHideFlagDontSaveOrUnload) != 0; }

    bool IsRootOrWithoutTransform(GameObject& gameObject)
    {
        Transform* transform = gameObject.QueryComponent<Transform>();
        return transform == nullptr || transform->GetParent() == nullptr;
    }

    // Destroys, with their hierarchies, the collected game objects that are alive, not loaded from
    // a file and pass the filter.
    template <typename Filter>
    void DestroyGameObjects(Filter filter)
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
        for (InstanceID id : ids)
        {
            GameObject* gameObject = dynamic_zolva_cast<GameObject>(Object::IDToPointer(id));
            if (gameObject != nullptr && !gameObject->IsPersistent() && filter(*gameObject))
                DestroyObjectHighLevel(gameObject, true);
        }
    }

    // Behaviours that are not running on an active game object hear "OnDisable" before the raw
    // deletion, lowest execution order first (equal orders keep their collection order).
    void DisableIdleBehaviours()
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<MonoBehaviour>(), ids);
        std::stable_sort(ids.begin(), ids.end(), &CompareScriptExecutionOrder);
        for (InstanceID id : ids)
        {
            MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(Object::IDToPointer(id));
            if (behaviour != nullptr && !behaviour->IsAddedToManager())
                behaviour->WillUnloadScriptableObject();
        }
    }

    // Deletes, without destroy messages, every live object the filter accepts. The caller holds
    // the object registry's lock.
    template <typename Filter>
    void DeleteObjectsUnlocked(Filter filter)
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Object>(), ids);
        for (InstanceID id : ids)
        {
            Object* object = Object::IDToPointer(id);
            if (object != nullptr && filter(*object))
                DeleteObjectNoLock(object);
        }
    }

    bool IsGameManager(const Object& object) { return object.IsDerivedFrom(TypeOf<GameManager>()); }
}

EngineGraphicsLifecycleServices& GetEngineGraphicsLifecycleServices() { return gGraphicsServices; }

bool IsEngineGraphicsInitialized() { return gGraphicsInitialized; }

bool InitializeEngineNoGraphics()
{
    Thread::SetMainThreadID();
    if (!IsJobSystemCreated())
        CreateJobSystem();
    // The platform layer may have brought the object layer up already; classes register once
    // per process.
    ClassRegistry& registry = GetClassRegistry();
    const bool objectLayerUp = gClassesRegistered || GetManagerContext().m_ManagerTypes[ManagerContext::kPlayerSettings] != nullptr;
    if (!objectLayerUp)
    {
        gClassesRegistered = true;
        RegisterAllClasses();
        registry.AssignRuntimeTypeIndices();
    }
    CreateScriptExecutionOrderTable();
    BuildClassIDSubstitutionTable();
    if (!objectLayerUp)
    {
        GetMessageHandler().Initialize(TypeOf<Object>());
        InitializeManagerContextClasses();
    }
    // The modules' registrations, then their initialisation (after every class is registered).
    ModuleManager& modules = ModuleManager::Get();
    modules.InitializeModules();
    modules.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    if (!objectLayerUp)
        registry.CallInitializeClassHooks();
    InstallPlayerLoopStepFunctions();
    return true;
}

void EnsureDynamicResolutionScaleRecord() { EnsureRenderSurfaceScaleManager(); }
void CreateGlobalShaderProperties() { InitializeGlobalShaderRenderState(); }
void DestroyGlobalShaderProperties() { CleanupGlobalShaderRenderState(); }

bool InitializeEngineGraphics()
{
    if (gGraphicsInitialized)
        return true;
    PrintfConsole("Initialize engine version: %s\n", GetEngineFullVersion());
    EnsureDynamicResolutionScaleRecord();
    CreateFrameTimingManager();
    RunService(gGraphicsServices.initializeGraphicsGlobals);
    InitShaderGlobalMaximumLOD();
    CreateGlobalShaderProperties();
    InitRenderBufferManager();
    SetShaderTimeValues(-1.0f);
    ObjectLayerInitializeGraphics();
    GetBuiltinResourceManager().RegisterBuiltinResources();
    // Neutral, default and lookup textures shaders fall back to; the splash and the first frames
    // sample them.
    InitializeBuiltinTextures();
    GfxDevice::SetInternalSkinningLoader(&LoadInternalSkinningKernels);
    Shader::LoadDefaultShader();
    // Variant failures found while drawing hand their shaders over once per frame.
    if (GetPlayerGraphicsServices().handleShaderErrors == nullptr)
        GetPlayerGraphicsServices().handleShaderErrors = &Shader::ProcessPendingSupportChanges;
    gGraphicsInitialized = true;
    return true;
}

void CleanupAllObjects()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeCleanupAllObjects.Invoke();

    // High-level destruction first, while messages can still be delivered: unmarked roots (and
    // game objects without a transform), then every remaining root whatever its flags.
    DestroyGameObjects([](GameObject& gameObject) { return !HasDontUnloadFlag(gameObject) && IsRootOrWithoutTransform(gameObject); });
    DestroyGameObjects([](GameObject& gameObject) {
        Transform* transform = gameObject.QueryComponent<Transform>();
        return transform != nullptr && transform->GetParent() == nullptr;
    });
    DisableIdleBehaviours();

    PersistentManager* persistent = GetPersistentManagerPtr();
    {
        LoadingAndRegistryLock lock(persistent);   // the managers' persistence is forgotten inside
        RunService(gGraphicsServices.releasePooledRenderBuffers);
        RunService(gGraphicsServices.resetShaderGlobalCache);
        DeleteObjectsUnlocked([](Object& object) { return !HasDontUnloadFlag(object) && !IsGameManager(object); });
        callbacks.midCleanupAllObjects.Invoke();
        DeleteObjectsUnlocked([](Object& object) { return !IsGameManager(object); });
        // The player settings (entry 0) stay until the final sweep.
        for (int index = ManagerContext::kManagerCount - 1; index >= 1; --index)
        {
            Object* manager = GetManagerFromContext(index);
            if (manager == nullptr)
                continue;
            if (persistent != nullptr)
                persistent->ForgetPersistentObject(manager->GetInstanceID(), false);
            SetManagerInContext(index, nullptr);
            if (Object::IDToPointer(manager->GetInstanceID()) == manager)
                DeleteObjectNoLock(manager);
        }
        DeleteObjectsUnlocked([](Object&) { return true; });
        SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    }
    callbacks.afterCleanupAllObjects.Invoke();
}

void CleanupEngine()
{
    RunService(gGraphicsServices.syncPendingJobs);
    RunService(gGraphicsServices.acquireDeviceForCurrentThread);
    if (gGraphicsInitialized)
    {
        // Both before the object sweep: shaders drawing with the error shader's runtime form let
        // go of it while they exist, and the texture getters would point at freed objects.
        ReleaseErrorShader();
        CleanupBuiltinTextures();
    }
    CleanupAllObjects();
    ClearClassIDSubstitutionTable();
    DestroyScriptExecutionOrderTable();
    // The context, the message handlers and every class's clean-up hook.
    ObjectLayerCleanup();
    ModuleManager& modules = ModuleManager::Get();
    modules.InitializeModules();
    modules.GetList(ModuleManager::kPhaseCleanup).Invoke(nullptr);
    if (gGraphicsInitialized)
    {
        CleanupRenderBufferManager();
        RunService(gGraphicsServices.releaseGraphicsGlobals);
        GetBuiltinResourceManager().DestroyAllResources();
        DestroyGlobalShaderProperties();
        DestroyFrameTimingManager();
        gGraphicsInitialized = false;
    }
    // Batches handed to the deletion worker are finished before the services they use go.
    WaitForDeleteBatchesCompleted();
}

void UnloadGameScene()
{
    RunService(gGraphicsServices.syncPendingJobs);
    const uint64_t start = mach_absolute_time();
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    {
        dynamic_array<InstanceID> gameObjects(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<GameObject>(), gameObjects);
        for (InstanceID id : gameObjects)
            if (Object* object = Object::IDToPointer(id); object != nullptr && !object->IsPersistent() && !HasDontUnloadFlag(*object))
                ids.push_back(id);
    }
    for (InstanceID id : ids)
        if (GameObject* gameObject = dynamic_zolva_cast<GameObject>(Object::IDToPointer(id)); gameObject != nullptr && IsRootOrWithoutTransform(*gameObject))
            DestroyObjectHighLevel(gameObject, true);
    // Objects whose root was kept (marked) but which were collected themselves.
    for (InstanceID id : ids)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object, true);
    GetSceneManager().UnloadAllScenes();
    GlobalCallbacks::Get().afterGameSceneUnload.Invoke();
    const double ms = (double)TicksToNanoseconds(mach_absolute_time() - start) * 1e-9 * 1000.0;
    PrintfConsole("UnloadTime: %f ms\n", ms);
}

void SendGraphicsDeviceEvent(int rendererType, int eventType)
{
    if (eventType == 0)
        gPluginRenderer = rendererType;
    GlobalCallbacks::Get().graphicsDeviceEvent.Invoke(eventType);
}

int GetPluginRenderer() { return gPluginRenderer; }
