#pragma once

// The scene records and the scene manager, as far as the object layer needs them: the active
// scene, the loaded scenes in load order, each scene's circular list of root transforms and its
// culling mask. Scene loading and unloading grow here with the scene subsystem.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/SceneManager/SceneRootList.h"

#include <cstdint>

class Transform;
class GameObject;

class ZolvaScene
{
public:
    ZolvaScene();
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
    // Game objects registered through their root transforms since the scene was made.
    uint32_t GetRegisteredGameObjectCount() const { return m_RegisteredGameObjects; }

private:
    SceneRootListNode m_Roots;
    uint64_t m_CullingMask;
    uint32_t m_RegisteredGameObjects;
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    ~RuntimeSceneManager();

    // The active scene when one is set, else the last loaded scene, else null.
    ZolvaScene* GetActiveScene() const;
    void SetActiveScene(ZolvaScene* scene) { m_ActiveScene = scene; }

    // Loaded scenes in load order (entries may be null).
    const dynamic_array<ZolvaScene*>& GetLoadedScenes() const { return m_LoadedScenes; }
    void AddLoadedScene(ZolvaScene* scene) { m_LoadedScenes.push_back(scene); }
    // Forgets the scene as loaded and, when it is the active one, as active.
    void RemoveScene(ZolvaScene* scene);

    // The scene a new root transform goes to: the last loaded scene when there is one and it is
    // not null, else the active scene (may be null).
    ZolvaScene* GetSceneForNewRoot() const;

private:
    ZolvaScene* m_ActiveScene;
    dynamic_array<ZolvaScene*> m_LoadedScenes;
};

RuntimeSceneManager& GetSceneManager();
