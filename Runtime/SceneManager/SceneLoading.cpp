#include "Runtime/SceneManager/SceneLoading.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/FileUtilities.h"

#include <set>
#include <vector>

namespace
{
    bool LoadFile(const char* path, core::string& error)
    {
        PersistentManager& manager = GetPersistentManager();
        if (manager.LoadWholeFileAndIntegrate(path) != 0)
        {
            error = FormatString("Failed to load the scene file '%s': %s", path, manager.DescribeLoadError(path).c_str());
            return false;
        }
        return true;
    }

    std::vector<Transform*> RootsOf(ZolvaScene* scene)
    {
        std::vector<Transform*> roots;
        const SceneRootListNode& head = scene->GetRootListHead();
        for (const SceneRootListNode* node = head.next; node != nullptr && node != &head; node = node->next)
            if (node->owner != nullptr)
                roots.push_back(node->owner);
        return roots;
    }
}

SceneLoadResult LoadSceneFromFiles(const char* levelPath, const char* sharedAssetsPath, SceneLoadMode mode)
{
    SceneLoadResult result;
    if (!IsFileCreated(core::string(levelPath)))
    {
        result.error = FormatString("The scene file '%s' does not exist.", levelPath);
        return result;
    }
    if (mode == kSceneLoadSingle)
        UnloadAllScenes();
    if (sharedAssetsPath != nullptr && sharedAssetsPath[0] != '\0' && IsFileCreated(core::string(sharedAssetsPath)) &&
        !LoadFile(sharedAssetsPath, result.error))
        return result;
    if (!LoadFile(levelPath, result.error))
        return result;

    ZolvaScene* scene = new ZolvaScene();
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.AddLoadedScene(scene);
    std::set<InstanceID> ids;
    GetPersistentManager().GetLoadedInstanceIDsOfFile(levelPath, ids);
    result.objectCount = ids.size();
    for (InstanceID id : ids)
    {
        Transform* transform = dynamic_zolva_cast<Transform>(Object::IDToPointer(id));
        if (transform != nullptr && transform->GetParent() == nullptr)
            ZolvaScene::AddRootTransform(scene, transform);
    }
    result.rootCount = scene->GetRootCount();
    // Scene objects belong to the scene, not to its file: they leave the file's mapping (so they
    // count as active), and the roots' hierarchies are activated, which awakens their components.
    for (InstanceID id : ids)
        GetPersistentManager().ForgetPersistentObject(id, false);
    for (Transform* root : RootsOf(scene))
        if (GameObject* gameObject = root->GetGameObject())
            gameObject->ActivateAwakeRecursively(0);
    if (mode == kSceneLoadSingle || scenes.GetActiveScene() == nullptr)
        scenes.SetActiveScene(scene);
    result.scene = scene;
    return result;
}

void UnloadScene(ZolvaScene* scene)
{
    if (scene == nullptr)
        return;
    for (Transform* root : RootsOf(scene))
    {
        GameObject* gameObject = root->GetGameObject();
        ZolvaScene::RemoveRootTransform(root, scene);
        if (gameObject != nullptr)
            DestroyObjectHighLevel(gameObject, true);
    }
    GetSceneManager().RemoveScene(scene);
    GlobalCallbacks::Get().sceneUnloaded.Invoke();
    delete scene;
}

ZolvaScene& GetDontDestroyOnLoadScene()
{
    static ZolvaScene* scene = new ZolvaScene();
    return *scene;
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
    for (Transform* root : RootsOf(&scene))
    {
        GameObject* gameObject = root->GetGameObject();
        ZolvaScene::RemoveRootTransform(root, &scene);
        if (gameObject != nullptr)
            DestroyObjectHighLevel(gameObject, true);
    }
}

void UnloadAllScenes()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    while (!scenes.GetLoadedScenes().empty())
    {
        ZolvaScene* scene = scenes.GetLoadedScenes().back();
        if (scene == nullptr)
        {
            scenes.RemoveScene(scene);
            break;
        }
        UnloadScene(scene);
    }
}
