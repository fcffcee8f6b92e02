#include "Runtime/SceneManager/SceneLoading.h"

#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/SceneScriptEvents.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
    bool LoadSharedAssets(const char* path, core::string& error)
    {
        PersistentManager& manager = GetPersistentManager();
        if (manager.LoadWholeFileAndIntegrate(path) != 0)
        {
            error = FormatString("Failed to load the scene file '%s': %s", path, manager.DescribeLoadError(path).c_str());
            return false;
        }
        return true;
    }

    // Reads the level file's objects, global managers left out, into the queue without making
    // them findable. False with the reason when the file cannot be read.
    bool ReadLevelIntoQueue(const char* path, PostLoadQueue& queue, size_t& objectCount, core::string& error)
    {
        PersistentManager& manager = GetPersistentManager();
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const RTTI*> classes(kMemTempAlloc);
        manager.GetAllPathIDsAndClasses(path, pathIDs, classes);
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
        LoadProgress progress;
        progress.totalCount = (float)wanted.size();
        if (manager.LoadWholeFile(path, wanted.data(), ids.data(), (int)wanted.size(), 0, progress, kPersistentNoLocksHeld) != 0)
        {
            error = FormatString("Failed to load the scene file '%s': %s", path, manager.DescribeLoadError(path).c_str());
            return false;
        }
        manager.TakePendingObjects(ids.data(), (int)ids.size(), queue, kPersistentNoLocksHeld);
        // Objects of other files read on the way are not the scene's: they integrate as usual.
        manager.IntegrateAllPendingObjects();
        objectCount = queue.GetItemCount();
        return true;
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
}

void AfterSceneChangeCleanup()
{
    GlobalCallbacks::Get().afterSceneChange.Invoke();
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kAwakeFromLoadDefault);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}

SceneLoadResult LoadSceneFromFiles(ZolvaScene* scene, const char* levelPath, const char* sharedAssetsPath, SceneLoadMode mode)
{
    SceneLoadResult result;
    RuntimeSceneManager& scenes = GetSceneManager();
    auto fail = [&]() {
        scenes.DiscardScene(scene);
        return result;
    };
    if (!IsFileCreated(core::string(levelPath)))
    {
        result.error = FormatString("The scene file '%s' does not exist.", levelPath);
        return fail();
    }
    if (mode != kSceneLoadAdditive)
        scenes.UnloadAllScenes();
    if (sharedAssetsPath != nullptr && sharedAssetsPath[0] != '\0' && IsFileCreated(core::string(sharedAssetsPath)) &&
        !LoadSharedAssets(sharedAssetsPath, result.error))
        return fail();
    PostLoadQueue queue(kMemSceneLoad);
    // Nothing is queued when the level file cannot be read.
    if (!ReadLevelIntoQueue(levelPath, queue, result.objectCount, result.error))
        return fail();

    scenes.BeginSceneIntegration(scene);
    GlobalCallbacks::Get().loadingActivity.Invoke(true);
    AttachAndAwake(scene, queue, mode);
    if (mode != kSceneLoadAdditive)
    {
        AfterSceneChangeCleanup();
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
    for (int q = 0; q < PostLoadQueue::kQueueCount; ++q)
        for (const PostLoadItem& item : queue.GetQueue(q))
            if (item.object != nullptr)
                GetPersistentManager().ForgetPersistentObject(item.object->GetInstanceID(), false);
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

void UnloadAllScenes()
{
    GetSceneManager().UnloadAllScenes();
}
