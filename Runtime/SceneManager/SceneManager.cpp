/*
 * Keeps the records of the scenes, decides which one is active, and holds each scene's root
 * transforms in a circular list threaded through the transforms themselves. A scene being loaded
 * is listed at once by CreateLoadingScene, put on the integration stack by BeginSceneIntegration
 * while its objects wake, and marked loaded by FinishSceneIntegration, which makes it active if no
 * scene is. Unloading runs the other way: root objects are destroyed, listeners are told, the
 * level managers go, and last the record is unlisted and deleted. Level managers are held by
 * instance id and copied into the shared manager context when their scene is installed.
 */
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/SceneScriptEvents.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/SceneLightmapMerging.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstring>
#include <vector>


namespace
{
    RuntimeSceneManager* g_SceneManager = nullptr;

    // The scene's own lightmap settings, or null.
    LightmapSettings* SceneLightmapSettingsOf(const ZolvaScene* scene)
    {
        // SetActiveScene passes null here when no scene was active before.
        if (scene == nullptr)
            return nullptr;
        // The settings are found by their type, so this does not depend on which slot they occupy.
        for (int kind = 0; kind < ZolvaScene::kLevelManagerCount; ++kind)
            if (LightmapSettings* settings = dynamic_zolva_cast<LightmapSettings>(scene->GetLevelManager(kind)))
                return settings;
        return nullptr;
    }

    // Runs at static initialization and from GetSceneManager, whichever comes first; the null
    // check makes the later call do nothing.
    void CreateSceneManager(void*)
    {
        if (g_SceneManager == nullptr)
            g_SceneManager = ZOLVA_NEW(RuntimeSceneManager, kMemSceneManager)();
    }

    void DestroySceneManager(void*)
    {
        ZOLVA_DELETE(g_SceneManager, kMemSceneManager);
        // Without the reset, a later GetSceneManager would return the deleted manager instead of
        // making a new one.
        g_SceneManager = nullptr;
    }

    StaticInitRegistration s_SceneManagerInit(&CreateSceneManager, &DestroySceneManager, 0);

    // The last path component without its extension.
    core::string SceneNameOfPath(const core::string& path)
    {
        // The folder is cut off before the dot is searched, so a dot in a folder name does no
        // harm: "Maps.old/Cave.v2.scene" gives "Cave.v2", and "Maps.old/level3" gives "level3".
        // Only a forward slash counts as a separator.
        const size_t slash = path.find_last_of('/');
        core::string name = slash == core::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        if (dot != core::string::npos)
            name = name.substr(0, dot);
        return name;
    }

    const RTTI* LevelManagerType(int index)
    {
        // The level managers' context slots are consecutive from kOcclusionCullingSettings, so a
        // scene's slot 0 corresponds to that one. InstallLevelManagers relies on the same offset.
        return GetManagerContext().m_ManagerTypes[ManagerContext::kOcclusionCullingSettings + index];
    }

    void DestroyRootsOf(ZolvaScene* scene)
    {
        while (Transform* root = scene->GetFirstRoot())
        {
            GameObject* gameObject = root->GetGameObject();
            // Unlinking before the destruction guarantees that the loop moves on, even for a root
            // without a game object.
            ZolvaScene::RemoveRootTransform(root, scene);
            if (gameObject != nullptr)
                DestroyObjectHighLevel(gameObject, true);
        }
    }
}

// A scene made without a path counts as loaded from the start. Handle 0 means that none has been
// taken yet, and build index -1 that the scene has none.
ZolvaScene::ZolvaScene()
    : m_CullingMask(~(uint64_t)0), m_RegisteredGameObjects(0), m_Handle(0), m_BuildIndex(-1), m_State(kLoaded),
      m_RefusedManagers(kMemSceneManager)
{
    // The head is a sentinel without an owner. An empty list points to itself, so adding and
    // removing need no case for the first or last node, and a walk ends on reaching the head
    // again.
    m_Roots.previous = &m_Roots;
    m_Roots.next = &m_Roots;
    m_Roots.owner = nullptr;
    std::memset(m_GUID, 0, sizeof(m_GUID));
    for (InstanceID& id : m_LevelManagers)
        id = kInstanceIDNone;
}

ZolvaScene::ZolvaScene(const core::string& path, const core::string& sharedAssetsFile, int buildIndex) : ZolvaScene()
{
    m_Path = path;
    m_Name = SceneNameOfPath(path);
    m_SharedAssetsFile = sharedAssetsFile;
    m_BuildIndex = buildIndex;
    // Replaces the kLoaded of the delegated constructor; the creator then sets the state it needs,
    // such as kLoading in CreateLoadingScene.
    m_State = kUnloaded;
}

ZolvaScene::~ZolvaScene()
{
    // Root transforms still listed must not keep pointing at this scene.
    SceneRootListNode* node = m_Roots.next;
    while (node != &m_Roots)
    {
        // Read first, because the links of the node are cleared next.
        SceneRootListNode* next = node->next;
        node->next = nullptr;
        node->previous = nullptr;
        if (node->owner != nullptr)
            node->owner->SetSceneInternal(nullptr);
        node = next;
    }
}

// Appends the transform as the last root. One that is already in a list, even another scene's, is
// left where it is, so a move has to call RemoveRootTransform first, as MergeScenes does.
void ZolvaScene::AddRootTransform(ZolvaScene* scene, Transform* transform)
{
    if (scene == nullptr || transform == nullptr)
        return;
    SceneRootListNode& node = transform->GetSceneRootNode();
    if (node.IsInList())
        return;
    SceneRootListNode& head = scene->m_Roots;
    // head.previous is the current last node and must be linked to the new one before it is
    // overwritten. With root A listed, adding B turns head-A-head into head-A-B-head.
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
    transform->SetSceneInternal(scene);
    if (transform->GetGameObject() != nullptr)
    {
        ++scene->m_RegisteredGameObjects;
        GlobalCallbacks::Get().rootObjectSceneChanged.Invoke();
    }
}

// The node's neighbours are enough to unlink it, so the scene need not be known. The transform's
// scene pointer is cleared even when the node was in no list.
void ZolvaScene::RemoveRootTransform(Transform* transform, ZolvaScene*)
{
    if (transform == nullptr)
        return;
    SceneRootListNode& node = transform->GetSceneRootNode();
    if (node.IsInList())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        // Null links mark the node as free, which lets AddRootTransform accept it again.
        node.previous = nullptr;
        node.next = nullptr;
    }
    transform->SetSceneInternal(nullptr);
}

int ZolvaScene::GetHandle() const
{
    // Taken from the runtime instance ids on the first request and constant from then on.
    if (m_Handle == 0)
        m_Handle = TakeRuntimeInstanceID();
    return m_Handle;
}

size_t ZolvaScene::GetRootCount() const
{
    // Counted by walking the list, so the cost grows with the number of roots.
    size_t count = 0;
    for (const SceneRootListNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        ++count;
    return count;
}

// Fills the slots in two passes: stored managers from the queue, then new ones for the types still
// empty. The queued objects must be findable by id beforehand, since GetLevelManager looks them
// up; AttachAndAwake registers them first.
void ZolvaScene::AttachLevelManagers(ZolvaScene* scene, const dynamic_array<PostLoadItem>& managerQueue)
{
    if (scene == nullptr)
        return;
    for (InstanceID& id : scene->m_LevelManagers)
        id = kInstanceIDNone;
    for (int kind = 0; kind < kLevelManagerCount; ++kind)
    {
        const RTTI* type = LevelManagerType(kind);
        if (type == nullptr)
            continue;
        for (const PostLoadItem& item : managerQueue)
        {
            if (item.type != type)
                continue;
            // The first manager of a type wins. If the queue holds A and then B of one type, A
            // takes the slot, and B's id is remembered so that DestroyLevelManagers can destroy it
            // with the scene.
            if (scene->GetLevelManager(kind) != nullptr)
            {
                ErrorStringFormat("Multiple managers are loaded of type: %s", type->className);
                scene->m_RefusedManagers.push_back(item.instanceID);
                continue;
            }
            scene->m_LevelManagers[kind] = dynamic_zolva_cast<LevelGameManager>(item.object) != nullptr ? item.instanceID : kInstanceIDNone;
        }
    }
    // An empty queue, as CreateScene passes, gets its managers entirely from this pass.
    for (int kind = 0; kind < kLevelManagerCount; ++kind)
    {
        const RTTI* type = LevelManagerType(kind);
        if (type == nullptr || scene->GetLevelManager(kind) != nullptr)
            continue;
        Object* manager = Object::CreateObjectOfType(type, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        // A manager made here is in no post-load queue, so it is given its defaults and awakened
        // by hand. The stored ones are awakened later by their queue.
        manager->Reset();
        manager->AwakeFromLoad(kAwakeFromLoadDefault);
        manager->SetName(type->className);
        scene->m_LevelManagers[kind] = manager->GetInstanceID();
    }
}

// The slots hold ids, so the object is looked up at each call. An index out of range or an empty
// slot gives null.
Object* ZolvaScene::GetLevelManager(int index) const
{
    if (index < 0 || index >= kLevelManagerCount || m_LevelManagers[index] == kInstanceIDNone)
        return nullptr;
    return PPtrDereference(m_LevelManagers[index]);
}

void ZolvaScene::DestroyLevelManagers()
{
    // Refused managers occupy no slot, so the loop over the slots below would miss them.
    for (InstanceID id : m_RefusedManagers)
        if (Object* manager = Object::IDToPointer(id))
            DestroySingleObject(manager);
    m_RefusedManagers.clear();
    for (InstanceID& id : m_LevelManagers)
    {
        if (Object* manager = Object::IDToPointer(id))
        {
            // The context must not keep a manager that is gone.
            for (int index = ManagerContext::kOcclusionCullingSettings; index < ManagerContext::kManagerCount; ++index)
                if (GetManagerPtrFromContext(index) == manager)
                    SetManagerInContext(index, nullptr);
            DestroySingleObject(manager);
        }
        // With the slots emptied, a second call finds nothing left to destroy.
        id = kInstanceIDNone;
    }
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_ActiveScene(nullptr), m_LoadedScenes(kMemSceneManager), m_LoadingScenes(kMemSceneManager), m_IntegrationStack(kMemSceneManager),
      m_OwnedScenes(kMemSceneManager), m_DontDestroyOnLoadScene(nullptr)
{
    // This scene is in neither m_LoadedScenes nor m_OwnedScenes. UnloadAllScenes therefore passes
    // it by, CanUnloadScene refuses it, and the destructor deletes it separately.
    m_DontDestroyOnLoadScene = new ZolvaScene(core::string("DontDestroyOnLoad"), core::string(), -1);
    m_DontDestroyOnLoadScene->SetState(ZolvaScene::kLoaded);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Only the records are deleted; roots still listed are detached by the scene's destructor, not
    // destroyed.
    for (ZolvaScene* scene : m_OwnedScenes)
        delete scene;
    delete m_DontDestroyOnLoadScene;
}

// Without an active scene, the one being integrated stands in, then the last one listed, which may
// still be loading. During a single load the previous active scene is already cleared, so waking
// objects get the new scene here.
ZolvaScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    if (!m_IntegrationStack.empty())
        return m_IntegrationStack.back();
    if (!m_LoadedScenes.empty())
        return m_LoadedScenes.back();
    return nullptr;
}

bool RuntimeSceneManager::SetActiveScene(ZolvaScene* scene)
{
    // A scene that is still loading cannot become active, and false is also returned for the scene
    // that already is.
    if (scene == nullptr || scene->GetState() != ZolvaScene::kLoaded || scene == m_ActiveScene)
        return false;
    ZolvaScene* previous = m_ActiveScene;
    // Set before the calls below, so that a listener asking for the active scene gets the new one.
    // The level managers are installed before the listeners run, too.
    m_ActiveScene = scene;
    HandleActiveSceneChanged(SceneLightmapSettingsOf(previous), SceneLightmapSettingsOf(scene));
    InstallLevelManagers(scene);
    GlobalCallbacks::Get().activeSceneChanged.Invoke();
    InvokeScriptActiveSceneChanged(previous, scene);
    return true;
}

ZolvaScene* RuntimeSceneManager::GetSceneByHandle(int handle)
{
    // Scenes still loading are in this list as well, so their handles are found.
    for (ZolvaScene* scene : m_LoadedScenes)
        if (scene != nullptr && scene->GetHandle() == handle)
            return scene;
    if (m_DontDestroyOnLoadScene->GetHandle() == handle)
        return m_DontDestroyOnLoadScene;
    return nullptr;
}

// Removes every occurrence. After an erase the next entry slides into position i, so i stays:
// taking B from [A, B, B, C] erases twice at 1 and leaves [A, C].
void RuntimeSceneManager::RemoveFrom(dynamic_array<ZolvaScene*>& list, ZolvaScene* scene)
{
    for (size_t i = 0; i < list.size();)
    {
        if (list[i] == scene)
            list.erase(list.begin() + i);
        else
            ++i;
    }
}

// Clears the manager's references but not the ownership; FreeOwnedScene must follow to delete the
// record.
void RuntimeSceneManager::RemoveScene(ZolvaScene* scene)
{
    RemoveFrom(m_LoadedScenes, scene);
    RemoveFrom(m_LoadingScenes, scene);
    RemoveFrom(m_IntegrationStack, scene);
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
}

ZolvaScene* RuntimeSceneManager::CreateScene()
{
    ZolvaScene* scene = new ZolvaScene();
    m_OwnedScenes.push_back(scene);
    m_LoadedScenes.push_back(scene);
    dynamic_array<PostLoadItem> none(kMemTempAlloc);
    // The empty queue makes AttachLevelManagers create default managers.
    ZolvaScene::AttachLevelManagers(scene, none);
    scene->SetState(ZolvaScene::kLoaded);
    return scene;
}

ZolvaScene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    ZolvaScene* scene = CreateScene();
    SetActiveScene(scene);
    return scene;
}

ZolvaScene* RuntimeSceneManager::CreateLoadingScene(const core::string& path, const core::string& sharedAssetsFile, int buildIndex)
{
    ZolvaScene* scene = new ZolvaScene(path, sharedAssetsFile, buildIndex);
    m_OwnedScenes.push_back(scene);
    // Listed before anything is read. The state kLoading makes CanUnloadScene refuse the scene and
    // UnloadAllScenes keep it.
    m_LoadedScenes.push_back(scene);
    scene->SetState(ZolvaScene::kLoading);
    m_LoadingScenes.push_back(scene);
    return scene;
}

bool RuntimeSceneManager::CanUnloadScene(ZolvaScene* scene)
{
    bool listed = false;
    int loadedCount = 0;
    for (ZolvaScene* entry : m_LoadedScenes)
    {
        listed = listed || entry == scene;
        // Loading scenes do not count: with one scene loaded and another loading, the loaded one
        // is still the last and cannot go.
        if (entry != nullptr && entry->GetState() == ZolvaScene::kLoaded)
            ++loadedCount;
    }
    if (!listed || scene == nullptr)
        return false;
    switch (scene->GetState())
    {
    case ZolvaScene::kUnloaded: return true;
    case ZolvaScene::kLoaded:
        if (loadedCount == 1)
        {
            WarningStringFormat("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                                "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                                scene->GetPath().c_str(), scene->GetBuildIndex());
            return false;
        }
        return true;
    // A scene that is loading or already being unloaded is refused.
    default: return false;
    }
}

// Does the work without asking CanUnloadScene, and leaves the record listed and owned for the
// caller to remove. If no other scene is loaded, none is active afterwards.
void RuntimeSceneManager::UnloadSceneInternal(ZolvaScene* scene)
{
    if (scene == m_ActiveScene)
    {
        // The going scene's lightmap settings hold what every loaded scene merged into them: the
        // next active scene takes that over before the going scene's share is cut out (scripts
        // still hear of no previous scene).
        LightmapSettings* merged = SceneLightmapSettingsOf(scene);
        m_ActiveScene = nullptr;
        for (ZolvaScene* other : m_LoadedScenes)
            if (other != scene && other != nullptr && other->GetState() == ZolvaScene::kLoaded && SetActiveScene(other))
            {
                // SetActiveScene saw no previous scene, so the lightmap handover is repeated here
                // with the going scene's settings, which still exist at this point.
                HandleActiveSceneChanged(merged, SceneLightmapSettingsOf(other));
                break;
            }
    }
    DestroyRootsOf(scene);
    HandleSceneUnloaded(scene->GetHandle());
    GlobalCallbacks::Get().sceneUnloaded.Invoke();
    // Scripts are handed the scene itself, so the record has to outlive this call.
    InvokeScriptSceneUnloaded(scene);
    scene->DestroyLevelManagers();
    scene->SetState(ZolvaScene::kUnloaded);
}

bool RuntimeSceneManager::UnloadScene(ZolvaScene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    // Set before any callback runs, so a nested request to unload the same scene is refused.
    scene->SetState(ZolvaScene::kUnloading);
    UnloadSceneInternal(scene);
    RemoveScene(scene);
    FreeOwnedScene(scene);
    return true;
}

// Destroys the root objects first, because UnloadAllScenes merely detaches them. Scenes still
// loading keep theirs.
void RuntimeSceneManager::ReleaseAllScenes()
{
    for (ZolvaScene* scene : GetLoadedScenes())
        if (scene != nullptr && scene->GetState() != ZolvaScene::kLoading)
            while (Transform* root = scene->GetFirstRoot())
            {
                GameObject* gameObject = root->GetGameObject();
                ZolvaScene::RemoveRootTransform(root, scene);
                if (gameObject != nullptr)
                    DestroyObjectHighLevel(gameObject, true);
            }
    UnloadAllScenes();
}

void RuntimeSceneManager::UnloadAllScenes()
{
    // The list is split before any callback runs: listeners no longer see the going scenes in it,
    // and freeing them does not disturb the loop.
    dynamic_array<ZolvaScene*> kept(kMemSceneManager);
    dynamic_array<ZolvaScene*> gone(kMemTempAlloc);
    for (ZolvaScene* scene : m_LoadedScenes)
    {
        if (scene != nullptr && scene->GetState() == ZolvaScene::kLoading)
            kept.push_back(scene);
        else
            gone.push_back(scene);
    }
    m_LoadedScenes = kept;
    // No successor is chosen here; in a single load the new scene becomes active in
    // FinishSceneIntegration.
    m_ActiveScene = nullptr;
    for (ZolvaScene* scene : gone)
    {
        if (scene == nullptr)
            continue;
        // Read before the state changes. Scenes that were never loaded leave without notice to the
        // listeners.
        const bool wasLoaded = scene->GetState() == ZolvaScene::kLoaded || scene->GetState() == ZolvaScene::kUnloading;
        // The roots' objects were destroyed by whoever unloads (or are kept): they only leave.
        while (Transform* root = scene->GetFirstRoot())
            ZolvaScene::RemoveRootTransform(root, scene);
        if (wasLoaded)
        {
            HandleSceneUnloaded(scene->GetHandle());
            GlobalCallbacks::Get().sceneUnloaded.Invoke();
            InvokeScriptSceneUnloaded(scene);
            scene->DestroyLevelManagers();
        }
        scene->SetState(ZolvaScene::kUnloaded);
        FreeOwnedScene(scene);
    }
}

void RuntimeSceneManager::PrepareLoading()
{
    // A scene left on the stack would go on receiving new roots through GetSceneForNewRoot. The
    // scene lists and records are untouched.
    m_IntegrationStack.clear();
}

void RuntimeSceneManager::ReleaseLoadingScenes()
{
    // Works on a copy, since RemoveScene edits m_LoadingScenes. CanUnloadScene is not asked, as it
    // refuses loading scenes.
    dynamic_array<ZolvaScene*> loading(m_LoadingScenes);
    m_LoadingScenes.clear();
    for (ZolvaScene* scene : loading)
    {
        UnloadSceneInternal(scene);
        RemoveScene(scene);
        FreeOwnedScene(scene);
    }
}

// Deletes the record only if the manager owns it; the "DontDestroyOnLoad" scene is not in this
// list and stays.
void RuntimeSceneManager::FreeOwnedScene(ZolvaScene* scene)
{
    for (size_t i = 0; i < m_OwnedScenes.size(); ++i)
        if (m_OwnedScenes[i] == scene)
        {
            m_OwnedScenes.erase(m_OwnedScenes.begin() + i);
            delete scene;
            return;
        }
}

// For a load that failed before activation: no listener is told, and no objects or level managers
// are destroyed. The pointer is invalid afterwards.
void RuntimeSceneManager::DiscardScene(ZolvaScene* scene)
{
    if (scene == nullptr)
        return;
    RemoveScene(scene);
    scene->SetState(ZolvaScene::kUnloaded);
    FreeOwnedScene(scene);
}

void RuntimeSceneManager::MergeScenes(ZolvaScene* source, ZolvaScene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    while (Transform* root = source->GetFirstRoot())
    {
        // Required before the add, which ignores a transform that is still listed. Taking the
        // first root each time keeps their order.
        ZolvaScene::RemoveRootTransform(root, source);
        ZolvaScene::AddRootTransform(destination, root);
    }
    GlobalCallbacks::Get().scenesMerged.Invoke();
    // The source has no roots left, so none of the moved objects is destroyed. If CanUnloadScene
    // refuses it, it stays listed, empty.
    UnloadScene(source);
}

// From here until FinishSceneIntegration, GetSceneForNewRoot returns this scene. Nested
// integrations must finish in reverse order.
void RuntimeSceneManager::BeginSceneIntegration(ZolvaScene* scene)
{
    m_IntegrationStack.push_back(scene);
}

void RuntimeSceneManager::FinishSceneIntegration(ZolvaScene* scene)
{
    if (!m_IntegrationStack.empty())
    {
        // The state goes to the top of the stack, not to the parameter, which is why the calls
        // must nest: begin A, begin B, finish B, finish A.
        m_IntegrationStack.back()->SetState(ZolvaScene::kLoaded);
        m_IntegrationStack.pop_back();
    }
    RemoveFrom(m_LoadingScenes, scene);
    // Has to follow the state change, because SetActiveScene accepts only loaded scenes. An
    // additive load leaves an existing active scene in place.
    if (m_ActiveScene == nullptr)
        SetActiveScene(scene);
}

void RuntimeSceneManager::InstallLevelManagers(ZolvaScene* scene)
{
    if (scene == nullptr)
        return;
    // A kind the scene has no manager for leaves its context entry as it was.
    for (int kind = 0; kind < ZolvaScene::kLevelManagerCount; ++kind)
        if (Object* manager = scene->GetLevelManager(kind))
            SetManagerInContext(ManagerContext::kOcclusionCullingSettings + kind, manager);
}

// Unlike GetActiveScene, this prefers the last listed scene to the active one: with A active and B
// added later, a new root goes to B.
ZolvaScene* RuntimeSceneManager::GetSceneForNewRoot() const
{
    if (!m_IntegrationStack.empty())
        return m_IntegrationStack.back();
    if (!m_LoadedScenes.empty() && m_LoadedScenes.back() != nullptr)
        return m_LoadedScenes.back();
    return m_ActiveScene;
}

// Gathers the ids of the game objects and components in the kept hierarchies, children included.
// UnloadPreviousScenes uses them to mark what must survive.
void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(std::set<InstanceID>& out)
{
    out.clear();
    std::vector<Transform*> pending;
    const SceneRootListNode& head = m_DontDestroyOnLoadScene->GetRootListHead();
    for (const SceneRootListNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (node->owner != nullptr)
            pending.push_back(node->owner);
    // A list of pending transforms replaces recursion, so a deep hierarchy does not deepen the
    // call stack. Children are visited even when their parent has no game object.
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* gameObject = transform->GetGameObject())
        {
            out.insert(gameObject->GetInstanceID());
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                if (Zolva::Component* component = gameObject->GetComponentAtIndex(i))
                    out.insert(component->GetInstanceID());
        }
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (Transform* child = transform->GetChild((int)i))
                pending.push_back(child);
    }
}

RuntimeSceneManager& GetSceneManager()
{
    // Lets code that runs before the static initialization use the manager.
    if (g_SceneManager == nullptr)
        CreateSceneManager(nullptr);
    return *g_SceneManager;
}
