#pragma once

// The registry of loaded asset bundles: by bundle name (for dependency lookups) and, for bundles
// of streamed scenes, by scene path and scene name. Lookups run on the main and preload threads
// under the reader lock; registration takes the writer lock.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Threading/ReadWriteLock.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class AssetBundle;
class AssetBundleLoadAssetOperation;

class AssetBundleManager
{
public:
    void RegisterAssetBundle(AssetBundle* bundle);
    void UnregisterAssetBundle(AssetBundle* bundle);
    AssetBundle* FindAssetBundleByName(const core::string& name);
    // The same for a caller that holds the lock.
    AssetBundle* FindAssetBundleByNameNoLock(const core::string& name);
    // The bundle holding a scene given by name (no "/") or by path, and the scene's path.
    AssetBundle* FindBundleForScene(const core::string& sceneName, core::string& outScenePath);
    // The files of a scene inside a loaded bundle: "archive:/<mount prefix><file>" and the same
    // with ".sharedAssets".
    bool ResolveSceneFiles(const core::string& sceneName, core::string& outScenePath, core::string& outSceneFile, core::string& outSharedAssetsFile);

    // Asset requests alive (null does nothing).
    void AddPendingRequest(AssetBundleLoadAssetOperation* request);
    void RemovePendingRequest(AssetBundleLoadAssetOperation* request);
    size_t GetPendingRequestCount();
    // The preload IDs (to load and already loaded) of every finished request, ascending, once.
    void CollectRequestPreloadIDs(dynamic_array<InstanceID>& ids);

    ReadWriteLock& GetLock() { return m_Lock; }

private:
    AssetBundle* FindBundleForSceneLocked(const core::string& sceneName, core::string& outScenePath);

    // Sorted by name (byte order).
    std::vector<std::pair<std::string, AssetBundle*> > m_BundlesByName;
    std::unordered_map<std::string, AssetBundle*> m_ScenesByPath;
    std::unordered_map<std::string, AssetBundle*> m_ScenesByName;
    std::unordered_set<AssetBundleLoadAssetOperation*> m_PendingRequests;
    ReadWriteLock m_Lock;
};

AssetBundleManager& GetAssetBundleManager();

// The asset-bundle module's side of the engine interface.
class AssetBundleInterfaceImpl : public IAssetBundle
{
public:
    const char* GetArchiveProtocol() override { return "archive:/"; }
    bool IsAssetBundleClass(const RTTI& type) override;
    // The objects of finished asset requests survive an unused-asset scan.
    void CollectAssetBundleObjectsInUse(dynamic_array<InstanceID>& out) override;
    bool ResolveSceneFiles(const core::string& sceneName, core::string& outScenePath, core::string& outSceneFile,
        core::string& outSharedAssetsFile) override;
    // The cross-bundle preload closure of ids (no starting bundle), sorted into load order.
    void AddPreloadDependencies(const std::vector<core::string>& dependencyNames, dynamic_array<InstanceID>& ids, bool scriptsOnly) override;
    // The preload ranges of the entries of path in the bundle; false when none matched.
    bool CollectPreloadDataForPath(Object* object, const core::string& path, dynamic_array<InstanceID>& ids) override;
};

// Module initialization and clean-up: install and clear the interface.
void InitializeAssetBundleModule();
void CleanupAssetBundleModule();
