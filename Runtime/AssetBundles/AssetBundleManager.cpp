/*
 * Keeps the registry of loaded asset bundles and answers lookups by bundle name, scene path or
 * scene name. Registration files an ordinary bundle under its name and a streamed scene bundle
 * under its scenes; the finders read the same tables, and unregistration takes the entries out
 * again. The registry also tracks asset load requests, whose preload ids are reported as objects
 * in use. One read-write lock guards these tables, so a method that already holds it calls the
 * variant that takes none. The module interface at the end forwards engine calls here and exists
 * between module initialization and cleanup.
 */
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleDependencies.h"
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <set>
#include <cstring>
#include <strings.h>

namespace
{
    // Cuts after the last slash and before the last dot: "Assets/Levels/Town.v2.zolva" gives
    // "Town.v2". A name without a dot comes back whole.
    std::string SceneNameOfPath(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }

    bool StartsWithNoCase(const std::string& text, const char* prefix)
    {
        const size_t length = std::strlen(prefix);
        return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
    }

    // The size test must come first: for a text shorter than the suffix, the unsigned text.size()
    // - length would wrap around and the pointer would leave the string.
    bool EndsWithNoCase(const std::string& text, const char* suffix)
    {
        const size_t length = std::strlen(suffix);
        return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
    }

    // Owned here: created by InitializeAssetBundleModule, deleted and set back to null by
    // CleanupAssetBundleModule.
    AssetBundleInterfaceImpl* gInterface = nullptr;

    const ModuleTable kAssetBundleModuleTable = {"AssetBundle", nullptr, 0};
    void InitializeAssetBundleModuleCallback(void*) { InitializeAssetBundleModule(); }
    void CleanupAssetBundleModuleCallback(void*) { CleanupAssetBundleModule(); }
    void NoAssetBundleModuleWork(void*) {}

    void RegisterAssetBundleModule(ModuleManager& manager)
    {
        manager.RegisterModule(&kAssetBundleModuleTable, &InitializeAssetBundleModuleCallback, &NoAssetBundleModuleWork,
                               &CleanupAssetBundleModuleCallback);
    }

    // The module is built into the program: it registers itself before the modules initialize.
    struct AssetBundleModuleRegistration
    {
        AssetBundleModuleRegistration() { AddStaticModuleRegistration(&RegisterAssetBundleModule); }
    } gAssetBundleModuleRegistration;
}

AssetBundleManager& GetAssetBundleManager()
{
    // Built on the first call, so code that runs during static initialization can use it whatever
    // the order of the source files.
    static AssetBundleManager manager;
    return manager;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const std::string name(bundle->m_AssetBundleName.c_str());
        // The vector stays sorted by strcmp, and FindAssetBundleByNameNoLock searches with the
        // same order; change both or neither. With "a" and "c" stored, "b" stops at "c" and is
        // inserted before it.
        auto it = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
            [](const std::pair<std::string, AssetBundle*>& entry, const std::string& key) { return std::strcmp(entry.first.c_str(), key.c_str()) < 0; });
        // A second bundle with the same name replaces the first, so each name has one entry.
        if (it != m_BundlesByName.end() && it->first == name)
            it->second = bundle;
        else
            m_BundlesByName.insert(it, std::make_pair(name, bundle));
        return;
    }
    for (const auto& entry : bundle->m_Container)
    {
        const std::string path(entry.first.c_str());
        const auto inserted = m_ScenesByPath.emplace(path, bundle);
        // The short name is entered only together with a new path. A path held by another bundle
        // stays with its first owner and brings a warning; registering the same bundle again is
        // silent.
        if (inserted.second)
            m_ScenesByName.emplace(SceneNameOfPath(path), bundle);
        else if (inserted.first->second != bundle)
            WarningStringFormat("Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.", path.c_str(),
                bundle->GetName(), inserted.first->second->GetName());
    }
}

// The keys are rebuilt from the bundle's present name and container, so neither may change while
// it is registered, or entries pointing to it would stay behind.
void AssetBundleManager::UnregisterAssetBundle(AssetBundle* bundle)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const std::string name(bundle->m_AssetBundleName.c_str());
        m_BundlesByName.erase(std::remove_if(m_BundlesByName.begin(), m_BundlesByName.end(),
            [&](const std::pair<std::string, AssetBundle*>& entry) { return entry.first == name; }), m_BundlesByName.end());
        return;
    }
    for (const auto& entry : bundle->m_Container)
    {
        const std::string path(entry.first.c_str());
        auto byPath = m_ScenesByPath.find(path);
        // The owner is compared because this bundle may have lost the path to another at
        // registration, and that one's entry must survive.
        if (byPath != m_ScenesByPath.end() && byPath->second == bundle)
            m_ScenesByPath.erase(byPath);
        auto byName = m_ScenesByName.find(SceneNameOfPath(path));
        if (byName != m_ScenesByName.end() && byName->second == bundle)
            m_ScenesByName.erase(byName);
    }
}

AssetBundle* AssetBundleManager::FindAssetBundleByName(const core::string& name)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return FindAssetBundleByNameNoLock(name);
}

// Takes no lock itself: the caller must hold m_Lock for the call.
AssetBundle* AssetBundleManager::FindAssetBundleByNameNoLock(const core::string& name)
{
    const std::string key(name.c_str());
    auto it = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), key,
        [](const std::pair<std::string, AssetBundle*>& entry, const std::string& k) { return std::strcmp(entry.first.c_str(), k.c_str()) < 0; });
    // The search yields the first entry not below the key, which may be a neighbour, so equality
    // decides: "b" among "a" and "c" lands on "c" and gives null.
    return it != m_BundlesByName.end() && it->first == key ? it->second : nullptr;
}

AssetBundle* AssetBundleManager::FindBundleForScene(const core::string& sceneName, core::string& outScenePath)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return FindBundleForSceneLocked(sceneName, outScenePath);
}

AssetBundle* AssetBundleManager::FindBundleForSceneLocked(const core::string& sceneName, core::string& outScenePath)
{
    const std::string name(sceneName.c_str());
    // A slash decides how the name is read: without one it is a scene name, with one a path.
    if (name.find('/') == std::string::npos)
    {
        const auto it = m_ScenesByName.find(name);
        if (it == m_ScenesByName.end())
            return nullptr;
        // The name table leads only to the bundle, so its container is walked to recover the full
        // path of the scene.
        for (const auto& entry : it->second->m_Container)
        {
            const std::string candidate = SceneNameOfPath(std::string(entry.first.c_str()));
            if (candidate.size() == name.size() && strcasecmp(candidate.c_str(), name.c_str()) == 0)
            {
                outScenePath = entry.first;
                break;
            }
        }
        return it->second;
    }
    // Completes a partial path: "Levels/Town" becomes "Assets/Levels/Town.zolva". The tests ignore
    // case, so "assets/Levels/Town.zolva" gets no second prefix.
    std::string path = name;
    if (!(StartsWithNoCase(path, "Assets/") && EndsWithNoCase(path, ".zolva")))
    {
        if (!StartsWithNoCase(path, "Assets/"))
            path = "Assets/" + path;
        if (!EndsWithNoCase(path, ".zolva"))
            path += ".zolva";
    }
    const auto it = m_ScenesByPath.find(path);
    if (it == m_ScenesByPath.end())
        return nullptr;
    // Hands back the path as registered, not as the caller spelled it.
    outScenePath = core::string(it->first.c_str());
    return it->second;
}

bool AssetBundleManager::ResolveSceneFiles(const core::string& sceneName, core::string& outScenePath, core::string& outSceneFile,
    core::string& outSharedAssetsFile)
{
    // Held until the end, so the bundle cannot be unregistered between the lookup and the reading
    // of its archive.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    AssetBundle* bundle = FindBundleForSceneLocked(sceneName, outScenePath);
    // On this false return outScenePath may already be filled, while the two file names are
    // untouched.
    if (bundle == nullptr || bundle->m_ArchiveStorage == nullptr || !bundle->m_ArchiveStorage->IsDirectoryComplete() ||
        bundle->m_ArchiveStorage->GetNodes().empty())
        return false;
    const core::string prefix = AppendPathName(core::string("archive:/"), bundle->m_ArchiveStorage->GetMountPrefix());
    core::string file;
    // Without a recorded hash the file name comes from the scene name: "Assets/Levels/Town.zolva"
    // gives "BuildPlayer-Town", and the shared assets file adds ".sharedAssets" to that.
    if (!bundle->GetSceneHash(outScenePath, file))
        file = core::string("BuildPlayer-") + core::string(SceneNameOfPath(std::string(sceneName.c_str())).c_str());
    outSceneFile = AppendPathName(prefix, file);
    outSharedAssetsFile = outSceneFile + ".sharedAssets";
    return true;
}

// No reference is taken here, and CollectRequestPreloadIDs later dereferences the pointer, so a
// request must be removed before it is destroyed.
void AssetBundleManager::AddPendingRequest(AssetBundleLoadAssetOperation* request)
{
    if (request == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_PendingRequests.insert(request);
}

void AssetBundleManager::RemovePendingRequest(AssetBundleLoadAssetOperation* request)
{
    if (request == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_PendingRequests.erase(request);
}

size_t AssetBundleManager::GetPendingRequestCount()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_PendingRequests.size();
}

void AssetBundleManager::CollectRequestPreloadIDs(dynamic_array<InstanceID>& ids)
{
    // Requests can share ids; the set reports each once. Ids the caller already had in the array
    // are neither cleared nor compared.
    std::set<InstanceID> collected;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (AssetBundleLoadAssetOperation* request : m_PendingRequests)
        {
            // A request still running adds nothing; a finished one counts for as long as it stays
            // registered.
            if (!request->IsDone())
                continue;
            collected.insert(request->GetPreloadIDs().begin(), request->GetPreloadIDs().end());
            collected.insert(request->GetLoadedPreloadIDs().begin(), request->GetLoadedPreloadIDs().end());
        }
    }
    for (InstanceID id : collected)
        ids.push_back(id);
}

void AssetBundleInterfaceImpl::CollectAssetBundleObjectsInUse(dynamic_array<InstanceID>& out)
{
    GetAssetBundleManager().CollectRequestPreloadIDs(out);
}

bool AssetBundleInterfaceImpl::ResolveSceneFiles(const core::string& sceneName, core::string& outScenePath, core::string& outSceneFile,
    core::string& outSharedAssetsFile)
{
    return GetAssetBundleManager().ResolveSceneFiles(sceneName, outScenePath, outSceneFile, outSharedAssetsFile);
}

void AssetBundleInterfaceImpl::AddPreloadDependencies(const std::vector<core::string>& dependencyNames, dynamic_array<InstanceID>& ids,
    bool scriptsOnly)
{
    if (ids.empty())
        return;
    // Expansion comes before the sort, so that the final order covers the ids as the dependencies
    // left them.
    ExpandBundleDependencies(GetAssetBundleManager(), nullptr, dependencyNames, ids, false);
    SortInstanceIDsByFilePosition(ids, scriptsOnly);
}

// False means the object is no AssetBundle or has no entry for the path. True does not promise new
// ids, since an entry's preload range may be empty.
bool AssetBundleInterfaceImpl::CollectPreloadDataForPath(Object* object, const core::string& path, dynamic_array<InstanceID>& ids)
{
    AssetBundle* bundle = dynamic_zolva_cast<AssetBundle>(object);
    if (bundle == nullptr)
        return false;
    const AssetBundle::Range range = bundle->GetPathRange(path);
    for (auto it = range.first; it != range.second; ++it)
        bundle->AppendPreloadRange(it->second.preloadIndex, it->second.preloadSize, ids);
    return range.first != range.second;
}

bool AssetBundleInterfaceImpl::IsAssetBundleClass(const RTTI& type)
{
    // Compares the exact type, so a class derived from AssetBundle does not match.
    return &type == TypeOf<AssetBundle>();
}

void InitializeAssetBundleModule()
{
    // A repeated call keeps the existing instance and just sets it again.
    if (gInterface == nullptr)
        gInterface = ZOLVA_NEW(AssetBundleInterfaceImpl, kMemDefault)();
    SetAssetBundleInterface(gInterface);
}

void CleanupAssetBundleModule()
{
    // The interface is withdrawn before the delete, so callers are not left with a pointer to a
    // destroyed object.
    SetAssetBundleInterface(nullptr);
    if (gInterface != nullptr)
        ZOLVA_DELETE(gInterface, kMemDefault);
    gInterface = nullptr;
}
