#include "Runtime/SceneManager/SceneLoading.h"

#include "Runtime/GI/SceneLightmapMerging.h"

#include <set>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Misc/EngineLifecycle.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TextInputFocus.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/SceneScriptEvents.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
    core::string DescribeSceneFileError(const char* path)
    {
        return FormatString("Failed to load the scene file '%s': %s", path, GetPersistentManager().GetFileLoadError(path).c_str());
    }

    // The objects become findable, the level managers are attached (and installed unless the load
    // is additive), then every post-load callback runs in the queue's type order.
    void AttachAndAwake(ZolvaScene* scene, PostLoadQueue& queue, SceneLoadMode mode)
    {
        RuntimeSceneManager& scenes = GetSceneManager();
        queue.RegisterAllInIDMap();
        // Stored transforms do not enter a scene by themselves: the parentless ones become the
        // scene's roots, in load order.
        for (int q = 0; q < PostLoadQueue::kQueueCount; ++q)
            for (const PostLoadItem& item : queue.GetQueue(q))
                if (Transform* transform = dynamic_zolva_cast<Transform>(item.object); transform != nullptr && transform->GetParent() == nullptr)
                    ZolvaScene::AddRootTransform(scene, transform);
        ZolvaScene::AttachLevelManagers(scene, queue.GetQueue(0));
        if (mode != kSceneLoadAdditive)
            scenes.InstallLevelManagers(scene);
        GlobalCallbacks::Get().beforeSceneAwake.Invoke();
        queue.AwakeAllSortedByID();
        GlobalCallbacks::Get().afterSceneAwake.Invoke();
    }

    // The previous scenes go, except what "DontDestroyOnLoad" keeps: those objects carry hide
    // flag 4 for the duration (objects that carried it already keep it).
    void UnloadPreviousScenes()
    {
        std::set<InstanceID> kept;
        GetSceneManager().CollectDontDestroyOnLoadObjects(kept);
        std::vector<Object*> marked;
        for (InstanceID id : kept)
            if (Object* object = Object::IDToPointer(id); object != nullptr && (object->GetHideFlags() & kHideFlagDontSaveOrUnload) == 0)
            {
                object->SetHideFlags(object->GetHideFlags() | kHideFlagDontSaveOrUnload);
                marked.push_back(object);
            }
        GlobalCallbacks::Get().loadingActivity.Invoke(true);
        // "afterGameSceneUnload" is where the platform drops the old scene's touches.
        UnloadGameScene();
        for (Object* object : marked)
            if (Object::IDToPointer(object->GetInstanceID()) == object)
                object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontSaveOrUnload);
    }
}

bool ReadSceneFiles(const char* levelPath, const char* sharedAssetsPath, PostLoadQueue& queue, size_t& objectCount, core::string& error)
{
    if (!IsFileCreated(core::string(levelPath)))
    {
        error = FormatString("The scene file '%s' does not exist.", levelPath);
        return false;
    }
    PersistentManager& manager = GetPersistentManager();
    LoadProgress progress;
    if (sharedAssetsPath != nullptr && sharedAssetsPath[0] != '\0' && IsFileCreated(core::string(sharedAssetsPath)) &&
        manager.LoadWholeFile(sharedAssetsPath, nullptr, nullptr, -1, 0, progress, kPersistentNoLocksHeld) != 0)
    {
        error = DescribeSceneFileError(sharedAssetsPath);
        return false;
    }
    // A damaged level file is reported, and the load goes on with what can be read of it.
    const core::string levelError = manager.GetFileLoadError(levelPath);
    if (!levelError.empty())
    {
        ErrorStringFormat("%s", levelError.c_str());
        error = levelError;
    }
    // Global managers stored in a level file are left out.
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const RTTI*> classes(kMemTempAlloc);
    manager.GetAllPathIDsAndClasses(levelPath, pathIDs, classes);
    dynamic_array<int64_t> wanted(kMemTempAlloc);
    for (size_t i = 0; i < pathIDs.size(); ++i)
    {
        const RTTI* type = i < classes.size() ? classes[i] : nullptr;
        if (type != nullptr && type->IsDerivedFrom(*TypeOf<GlobalGameManager>()))
            continue;
        wanted.push_back(pathIDs[i]);
    }
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.resize_initialized(wanted.size(), kInstanceIDNone);
    progress.totalCount += (float)wanted.size();
    // Files a loaded asset bundle opened stay open; the player's own are closed once read.
    const bool keepLevelOpen = IsBundleRegisteredFile(core::string(levelPath));
    const bool keepSharedOpen = sharedAssetsPath == nullptr || sharedAssetsPath[0] == '\0' || IsBundleRegisteredFile(core::string(sharedAssetsPath));
    {
        // The loading lock is held from the read until the scene's objects are in the load's own
        // queue, so no on-demand load elsewhere integrates them early.
        Mutex::AutoLock loading(manager.GetLoadingMutex());
        // The scene's objects are made under the scene-load label.
        if (SerializedFile* file = manager.GetSerializedFile(levelPath, kPersistentLoadingMutexHeld))
            file->SetMemoryLabel(kMemSceneLoad);
        if (manager.LoadWholeFile(levelPath, wanted.data(), ids.data(), (int)wanted.size(), 0, progress, kPersistentLoadingMutexHeld) != 0 &&
            levelError.empty())
        {
            error = FormatString("Failed to load the scene file '%s'.", levelPath);
            ErrorStringFormat("%s", error.c_str());
        }
        manager.TakePostLoadRecords(ids.data(), (int)ids.size(), queue, kPersistentLoadingMutexHeld);
        // The scene's objects leave the file's mapping under the same lock: a load of the same file
        // that reads before this scene is activated gives its objects ids of their own, not these.
        manager.ForgetInstanceIDMappings(ids.data(), (int)ids.size(), kPersistentLoadingMutexHeld);
        if (!keepLevelOpen)
            manager.UnloadSerializedFile(levelPath, kPersistentLoadingMutexHeld);
        if (!keepSharedOpen)
            manager.UnloadSerializedFile(sharedAssetsPath, kPersistentLoadingMutexHeld);
    }
    objectCount = queue.GetItemCount();
    return true;
}

void AfterSceneChangeCleanup()
{
    GlobalCallbacks::Get().afterSceneChange.Invoke();
    // Pooled temporary render buffers are kept for no frame: all of them go.
    if (void (*releasePooled)() = GetEngineGraphicsLifecycleServices().releasePooledRenderBuffers)
        releasePooled();
    if (GfxDevice* device = GetGfxDevicePtr())
        device->InvalidateState();
    // Messages logged once may be logged again in the new scene.
    ClearLogOnceMemory();
    if (GetScriptingManagerQueries() != nullptr)
        ScriptingGCCollect(0);
    // The renderer update of the player loop's "UpdateAllRenderers" step, when a module fills it.
    static const int s_UpdateAllRenderers = PlayerLoopStepTable::FindDefaultStep("PostLateUpdate", "UpdateAllRenderers");
    if (s_UpdateAllRenderers >= 0)
        if (PlayerLoopStepFunction updateRenderers = PlayerLoopStepTable::Get().nativeSteps[s_UpdateAllRenderers])
            updateRenderers();
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kAwakeFromLoadDefault);
    if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
        delayed->Update(DelayedCallManager::kAfterLoadingCompleted);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}

SceneLoadResult ActivateScene(ZolvaScene* scene, PostLoadQueue& queue, SceneLoadMode mode, size_t objectCount)
{
    SceneLoadResult result;
    result.objectCount = objectCount;
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.BeginSceneIntegration(scene);
    GlobalCallbacks::Get().loadingActivity.Invoke(true);
    if (mode != kSceneLoadAdditive)
    {
        // The on-screen keyboard belonged to the scenes being replaced.
        DropTextInputFocus();
        GlobalCallbacks::Get().beforeScenesReplaced.Invoke();
        UnloadPreviousScenes();
    }
    AttachAndAwake(scene, queue, mode);
    if (mode != kSceneLoadAdditive)
    {
        AfterSceneChangeCleanup();
        GlobalCallbacks::Get().loadingActivity.Invoke(true);
        if (mode == kSceneLoadSingle)
        {
            // The first scene gets no level-loaded message.
            MessageData data;
            data.SetInt(scene->GetBuildIndex(), &ValueTypeRecord::Int);
            SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, data);
        }
        GlobalCallbacks::Get().singleSceneLoaded.Invoke();
        if (TimeManager* time = GetTimeManagerPtr())
            time->MarkLevelLoaded();
        if (mode == kSceneLoadFirst)
            if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
                physics->AwakeFromLoad(kAwakeFromLoadDefault);
    }
    GlobalCallbacks::Get().loadingActivity.Invoke(true);
    scenes.FinishSceneIntegration(scene);
    result.rootCount = scene->GetRootCount();
    // Scene objects belong to the scene, not to its file: they leave the file's mapping (so they
    // count as active), and the roots' hierarchies are activated, which awakens their components.
    dynamic_array<Object*> integrated(kMemTempAlloc);
    for (int q = 0; q < PostLoadQueue::kQueueCount; ++q)
        for (const PostLoadItem& item : queue.GetQueue(q))
            if (item.object != nullptr)
            {
                GetPersistentManager().ForgetPersistentObject(item.object->GetInstanceID(), false);
                integrated.push_back(item.object);
            }
    // The scene's lighting joins the active lightmap settings (merged when added to others).
    HandleSceneLoaded(scene->GetHandle(), integrated, mode == kSceneLoadAdditive ? kSceneLightingAdditive : mode == kSceneLoadFirst ? kSceneLightingSingleFirst : kSceneLightingSingle);
    std::vector<Transform*> roots;
    const SceneRootListNode& head = scene->GetRootListHead();
    for (const SceneRootListNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (node->owner != nullptr)
            roots.push_back(node->owner);
    for (Transform* root : roots)
        if (GameObject* gameObject = root->GetGameObject())
            gameObject->ActivateAwakeRecursively(0);
    // Scripts hear of the scene once it is loaded, possibly active, and its objects are awake.
    InvokeScriptSceneLoaded(scene, mode);
    result.scene = scene;
    return result;
}

SceneLoadResult LoadSceneFromFiles(ZolvaScene* scene, const char* levelPath, const char* sharedAssetsPath, SceneLoadMode mode)
{
    PostLoadQueue queue(kMemSceneLoad);
    size_t objectCount = 0;
    core::string error;
    if (!ReadSceneFiles(levelPath, sharedAssetsPath, queue, objectCount, error))
    {
        // Whatever the failed read left half-done is integrated as usual.
        GetPersistentManager().IntegrateAllPendingObjects();
        GetSceneManager().DiscardScene(scene);
        SceneLoadResult result;
        result.error = error;
        return result;
    }
    // Objects of other files read on the way are not the scene's: they integrate as usual.
    GetPersistentManager().IntegrateAllPendingObjects();
    SceneLoadResult result = ActivateScene(scene, queue, mode, objectCount);
    result.error = error;
    return result;
}

SceneLoadResult LoadSceneFromFiles(const char* levelPath, const char* sharedAssetsPath, SceneLoadMode mode)
{
    ZolvaScene* scene = GetSceneManager().CreateLoadingScene(core::string(levelPath), core::string(sharedAssetsPath != nullptr ? sharedAssetsPath : ""), -1);
    return LoadSceneFromFiles(scene, levelPath, sharedAssetsPath, mode);
}

bool UnloadScene(ZolvaScene* scene)
{
    return GetSceneManager().UnloadScene(scene);
}

ZolvaScene& GetDontDestroyOnLoadScene()
{
    return GetSceneManager().GetDontDestroyOnLoadScene();
}

bool DontDestroyOnLoad(Object* object)
{
    GameObject* gameObject = dynamic_zolva_cast<GameObject>(object);
    if (gameObject == nullptr)
        if (Zolva::Component* component = dynamic_zolva_cast<Zolva::Component>(object))
            gameObject = component->GetGameObject();
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->QueryComponent<Transform>();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    ZolvaScene::RemoveRootTransform(transform);
    ZolvaScene::AddRootTransform(&GetDontDestroyOnLoadScene(), transform);
    return true;
}

void UnloadDontDestroyOnLoadScene()
{
    ZolvaScene& scene = GetDontDestroyOnLoadScene();
    while (Transform* root = scene.GetFirstRoot())
    {
        GameObject* gameObject = root->GetGameObject();
        ZolvaScene::RemoveRootTransform(root, &scene);
        if (gameObject != nullptr)
            DestroyObjectHighLevel(gameObject, true);
    }
}
