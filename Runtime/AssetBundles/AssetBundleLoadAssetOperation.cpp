/*
 * Turns a name and type into a list of candidate ids and two preload lists, one for assets still
 * to be read and one for those already in memory. The constructor fills the lists and queues the
 * request, the preload thread extends them with the ids of dependencies, and GetAsset resolves the
 * candidates in order. The bundle is remembered by instance id and looked up again on each use, so
 * an unload in between is noticed instead of leaving a stale pointer.
 */
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleDependencies.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
    // The registry lock covers the lookup alone. Whoever uses the pointer on the preload thread
    // must also hold the bundle manager's lock, as AddDependencies does.
    AssetBundle* FindLiveBundle(InstanceID id)
    {
        if (id == kInstanceIDNone)
            return nullptr;
        ObjectRegistryAutoLock lock;
        return dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(id));
    }

    bool IsLoaded(InstanceID id)
    {
        return Object::IDToPointerThreadSafe(id) != nullptr;
    }
}

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(MemLabelId label, AssetBundle* bundle, const core::string& name, const RTTI* type,
    bool allMatches)
    : LoadOperation(label), m_AssetBundleInstanceID(bundle != nullptr ? bundle->GetInstanceID() : kInstanceIDNone),
      m_AssetBundleName(bundle != nullptr ? bundle->m_AssetBundleName : core::string()), m_AssetName(name), m_Type(type),
      m_CandidateIDs(label), m_PreloadIDs(label), m_LoadedPreloadIDs(label)
{
    GetAssetBundleManager().AddPendingRequest(this);
    if (AssetBundle* live = FindLiveBundle(m_AssetBundleInstanceID))
    {
        // An empty name selects the whole container.
        const AssetBundle::Range range = m_AssetName.empty() ? AssetBundle::Range(live->m_Container.begin(), live->m_Container.end())
                                                              : live->GetPathRange(m_AssetName);
        CollectCandidates(*live, range, allMatches);
    }
    else
    {
        WarningStringFormat("AssetBundleRequest won't complete. Asset bundle %s was already unloaded.", m_AssetBundleName.c_str());
    }
    // Queued last, because the preload thread works on the lists that are filled above.
    GetPreloadManager().QueueOperation(this);
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    GetAssetBundleManager().RemovePendingRequest(this);
}

void AssetBundleLoadAssetOperation::CollectCandidates(AssetBundle& bundle, AssetBundle::Range range, bool allMatches)
{
    const RTTI* scriptComponent = TypeOf<MonoBehaviour>();
    for (AssetBundle::AssetMap::const_iterator it = range.first; it != range.second; ++it)
    {
        const InstanceID asset = it->second.asset.GetInstanceID();
        const RTTI* stored = bundle.GetAssetType(asset);
        if (stored == nullptr || stored->factory == nullptr)
            continue;
        const bool exact = m_Type == nullptr || stored->IsDerivedFrom(m_Type);
        // A script component's class is known only once it is loaded.
        const bool accepted = exact || stored->IsDerivedFrom(scriptComponent);
        if (!accepted)
            continue;
        m_CandidateIDs.push_back(asset);
        // Assets already in memory put their preload ranges in a separate list, which
        // RunOnPreloadThread expands but does not hand over for reading.
        bundle.AppendPreloadRange(it->second.preloadIndex, it->second.preloadSize, IsLoaded(asset) ? m_LoadedPreloadIDs : m_PreloadIDs);
        // A script component accepted on suspicion does not end the search. With the entries
        // script component, match, match, the first two are kept and the third is not looked at.
        if (!allMatches && exact)
            break;
    }
    // An explicit layout keeps the order given by the bundle. Otherwise ids are sorted so that
    // unique, which drops neighbours alone, removes all repeats: 7, 3, 7 becomes 3, 7.
    if (!bundle.m_ExplicitDataLayout)
    {
        std::sort(m_PreloadIDs.begin(), m_PreloadIDs.end());
        m_PreloadIDs.erase(std::unique(m_PreloadIDs.begin(), m_PreloadIDs.end()), m_PreloadIDs.end());
    }
}

void AssetBundleLoadAssetOperation::AddDependencies(dynamic_array<InstanceID>& ids)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    bool sort = false;
    {
        // UnloadAssetBundle destroys a bundle under the write side of this lock, so the bundle
        // stays alive while its dependencies are followed.
        ReadWriteLock::AutoReadLock lock(manager.GetLock());
        AssetBundle* bundle = FindLiveBundle(m_AssetBundleInstanceID);
        if (bundle == nullptr)
        {
            WarningString("Asset bundle was already unloaded.");
            return;
        }
        if (ids.empty() || bundle->m_ExplicitDataLayout)
            return;
        ExpandBundleDependencies(manager, bundle, bundle->m_Dependencies, ids, true);
        sort = true;
    }
    // Sorting works on the id list alone and happens after the manager's lock is released, so an
    // unload does not wait for it.
    if (sort)
        SortInstanceIDsByFilePosition(ids, false);
}

void AssetBundleLoadAssetOperation::RunOnPreloadThread()
{
    AddDependencies(m_PreloadIDs);
    AddDependencies(m_LoadedPreloadIDs);
    // The base class reads m_InstanceIDs, so the expanded list has to be copied before its method
    // runs.
    m_InstanceIDs.assign(m_PreloadIDs.begin(), m_PreloadIDs.end());
    LoadOperation::RunOnPreloadThread();
}

Object* AssetBundleLoadAssetOperation::GetAsset()
{
    if (!IsDone())
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    for (InstanceID id : m_CandidateIDs)
    {
        PPtr<Object> reference;
        reference.SetInstanceID(id);
        Object* object = reference;
        // The type is tested again on the loaded object, since script components became candidates
        // before their class was known.
        if (object != nullptr && (m_Type == nullptr || object->IsDerivedFrom(m_Type)))
            return object;
    }
    return nullptr;
}

AssetBundleLoadAssetOperation* LoadAssetAsync(AssetBundle* bundle, const core::string& name, const RTTI* type, core::string* outError)
{
    // A null bundle passes this test and yields a request without a bundle id, which logs a
    // warning when it is built.
    if (bundle != nullptr && bundle->m_IsStreamedSceneAssetBundle)
    {
        if (outError != nullptr)
            *outError = "This method cannot be used on a streamed scene AssetBundle.";
        return nullptr;
    }
    return ZOLVA_NEW(AssetBundleLoadAssetOperation, kMemFile)(kMemFile, bundle, name, type, false);
}
