#pragma once

// The scenes of the running game: each scene's record (handle, path, name, files, build index,
// state, its four level managers, its circular list of root transforms and its culling mask),
// the list of scenes, the scenes whose load is in flight, the active scene, the stack of scenes
// being integrated and the built-in "DontDestroyOnLoad" scene. Main thread.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/SceneManager/SceneRootList.h"

#include <cstdint>
#include <set>

class Transform;
class GameObject;
struct PostLoadItem;

class ZolvaScene
{
public:
    enum State
    {
        kUnloaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3
    };
    enum { kLevelManagerCount = 4 };

    // An empty scene: no path, build index -1, loaded.
    ZolvaScene();
    // A scene about to be loaded from the build or a bundle: unloaded until its load is queued.
    ZolvaScene(const core::string& path, const core::string& sharedAssetsFile, int buildIndex);
    ~ZolvaScene();
    ZolvaScene(const ZolvaScene&) = delete;
    ZolvaScene& operator=(const ZolvaScene&) = delete;

    // Appends the transform's root-list node at the end of the scene's list, records the scene in
    // the transform and registers its game object with the scene. Nothing when already linked.
    static void AddRootTransform(ZolvaScene* scene, Transform* transform);
    // Unlinks the transform's node when linked and clears its scene in every case. The scene
    // argument is not used.
    static void RemoveRootTransform(Transform* transform, ZolvaScene* scene = nullptr);

    uint64_t GetSceneCullingMask() const { return m_CullingMask; }
    void SetSceneCullingMask(uint64_t mask) { m_CullingMask = mask; }

    // The root transforms in list order.
    const SceneRootListNode& GetRootListHead() const { return m_Roots; }
    size_t GetRootCount() const;
    Transform* GetFirstRoot() const { return m_Roots.next != &m_Roots ? m_Roots.next->owner : nullptr; }
    // Game objects registered through their root transforms since the scene was made.
    uint32_t GetRegisteredGameObjectCount() const { return m_RegisteredGameObjects; }

    // A run-time id, taken on first use (a scene nobody asks about uses none up).
    int GetHandle() const;
    const core::string& GetPath() const { return m_Path; }
    // The last path component without its extension.
    const core::string& GetName() const { return m_Name; }
    const core::string& GetSharedAssetsFile() const { return m_SharedAssetsFile; }
    const uint8_t* GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    State GetState() const { return m_State; }
    void SetState(State state) { m_State = state; }

    // The scene's managers of manager-context entries 23 to 26 (occlusion culling, render,
    // lightmap and navigation-mesh settings) from the first post-load queue of its load: a second
    // manager of one kind is refused with an error; kinds the load did not bring (and that this
    // program has) are made with default values.
    static void AttachLevelManagers(ZolvaScene* scene, const dynamic_array<PostLoadItem>& managerQueue);
    // The manager of kind index (0-3), loaded when needed; null when there is none.
    Object* GetLevelManager(int index) const;
    InstanceID GetLevelManagerID(int index) const { return m_LevelManagers[index]; }
    // Destroys the level managers, and the refused second managers of the scene's load, and
    // forgets them.
    void DestroyLevelManagers();

private:
    SceneRootListNode m_Roots;
    uint64_t m_CullingMask;
    uint32_t m_RegisteredGameObjects;
    mutable int m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsFile;
    uint8_t m_GUID[16];
    int m_BuildIndex;
    State m_State;
    InstanceID m_LevelManagers[kLevelManagerCount];
    // Refused managers stay loaded with the scene; nothing else holds them.
    dynamic_array<InstanceID> m_RefusedManagers;
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    ~RuntimeSceneManager();

    // The active scene when one is set, else the scene being integrated, else the last listed
    // scene, else null.
    ZolvaScene* GetActiveScene() const;
    // Only a loaded scene that is not active already becomes active: its level managers go into
    // the manager context and "activeSceneChanged" runs. False otherwise (nothing changes).
    bool SetActiveScene(ZolvaScene* scene);
    // The listed scene of the handle, else the "DontDestroyOnLoad" scene for its own handle, else
    // null.
    ZolvaScene* GetSceneByHandle(int handle);

    // Listed scenes in order (entries may be null).
    const dynamic_array<ZolvaScene*>& GetLoadedScenes() const { return m_LoadedScenes; }
    void AddLoadedScene(ZolvaScene* scene) { m_LoadedScenes.push_back(scene); }
    // Forgets the scene as listed, loading, integrating and, when it is the active one, as active.
    void RemoveScene(ZolvaScene* scene);
    const dynamic_array<ZolvaScene*>& GetLoadingScenes() const { return m_LoadingScenes; }

    // A new empty loaded scene in the list (with default level managers); the second form makes
    // it the active one too. The manager owns it.
    ZolvaScene* CreateScene();
    ZolvaScene* CreateAndActivateEmptyScene();
    // A scene for a load: listed and loading (state 1). The manager owns it.
    ZolvaScene* CreateLoadingScene(const core::string& path, const core::string& sharedAssetsFile, int buildIndex);

    // A listed scene can be unloaded when unloaded already, or loaded and not the last loaded one
    // (refused with a warning). Loading and unloading scenes cannot.
    bool CanUnloadScene(ZolvaScene* scene);
    // Destroys the scene's objects and managers, invokes "sceneUnloaded" and frees it; false when
    // it cannot be unloaded.
    bool UnloadScene(ZolvaScene* scene);
    // Every scene except those still loading: "sceneUnloaded" for the loaded ones, their level
    // managers destroyed, their roots detached (the objects stay), the scenes freed; no scene is
    // active afterwards.
    void UnloadAllScenes();
    // The player's quit: every hierarchy of the scenes not still loading is destroyed, then the
    // scenes are unloaded as above. The "DontDestroyOnLoad" scene stays.
    void ReleaseAllScenes();
    // Shut-down: the scenes whose load is still in flight are unloaded and freed.
    void ReleaseLoadingScenes();
    // A scene whose load failed: forgotten and, when the manager made it, freed; no callbacks.
    void DiscardScene(ZolvaScene* scene);

    // Every root of source moves to the end of destination's roots; "scenesMerged" runs; then
    // source is unloaded (under the usual rules).
    void MergeScenes(ZolvaScene* source, ZolvaScene* destination);

    // Pushes the scene whose load is finishing; new root transforms go to it meanwhile.
    void BeginSceneIntegration(ZolvaScene* scene);
    // The integrated scene is loaded, leaves the loading list and the stack, and becomes active
    // when no scene is.
    void FinishSceneIntegration(ZolvaScene* scene);
    // Before the first load: a scene left on the integration stack by an earlier run no longer
    // receives new roots.
    void PrepareLoading();
    ZolvaScene* GetIntegratingScene() const { return m_IntegrationStack.empty() ? nullptr : m_IntegrationStack.back(); }

    // Puts each of the scene's level managers that exists into its manager-context entry.
    void InstallLevelManagers(ZolvaScene* scene);

    // The scene a new root transform goes to: the scene being integrated, else the last listed
    // scene when there is one and it is not null, else the active scene (may be null).
    ZolvaScene* GetSceneForNewRoot() const;

    ZolvaScene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoadScene; }
    // Empties out, then adds the ids of every game object and component under the roots of the
    // "DontDestroyOnLoad" scene.
    void CollectDontDestroyOnLoadObjects(std::set<InstanceID>& out);

private:
    void UnloadSceneInternal(ZolvaScene* scene);
    void FreeOwnedScene(ZolvaScene* scene);
    static void RemoveFrom(dynamic_array<ZolvaScene*>& list, ZolvaScene* scene);

    ZolvaScene* m_ActiveScene;
    dynamic_array<ZolvaScene*> m_LoadedScenes;
    dynamic_array<ZolvaScene*> m_LoadingScenes;
    dynamic_array<ZolvaScene*> m_IntegrationStack;
    dynamic_array<ZolvaScene*> m_OwnedScenes;
    ZolvaScene* m_DontDestroyOnLoadScene;
};

RuntimeSceneManager& GetSceneManager();
