/*
 * Grows a list of instance IDs by the preload ranges behind them, across bundles.
 * ExpandBundleDependencies works through a stack of unloaded objects and asks FindDependencyOwner
 * for the bundle that holds each one. That bundle and its dependency names then become the search
 * scope for the IDs its range added.
 */
#include "Runtime/AssetBundles/AssetBundleDependencies.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"

#include <set>

AssetBundle* FindDependencyOwner(AssetBundleManager& manager, InstanceID id, AssetBundle* bundle, const std::vector<core::string>& names,
    dynamic_array<InstanceID>& outIDs, bool lockHeld)
{
    // A caller that already holds the reader lock passes lockHeld, so it is not taken twice.
    if (!lockHeld)
        manager.GetLock().ReadLock();
    AssetBundle* owner = nullptr;
    if (bundle != nullptr && bundle->CollectPreloadData(id, outIDs))
        owner = bundle;
    // Stops at the first owner, so outIDs receives one bundle's range at most.
    for (size_t i = 0; owner == nullptr && i < names.size(); ++i)
    {
        AssetBundle* candidate = manager.FindAssetBundleByNameNoLock(names[i]);
        if (candidate != nullptr && candidate->CollectPreloadData(id, outIDs))
            owner = candidate;
    }
    if (!lockHeld)
        manager.GetLock().ReadUnlock();
    return owner;
}

void ExpandBundleDependencies(AssetBundleManager& manager, AssetBundle* bundle, const std::vector<core::string>& names,
    dynamic_array<InstanceID>& ids, bool lockHeld)
{
    struct WorkItem
    {
        InstanceID id;
        AssetBundle* bundle;
        const std::vector<core::string>* names;
    };
    std::set<InstanceID> visited;
    std::vector<WorkItem> stack;
    dynamic_array<InstanceID> found(kMemTempAlloc);

    // Every ID enters the visited set once, so cyclic preload tables and bundles that depend on
    // each other end.
    auto visit = [&](const dynamic_array<InstanceID>& list, AssetBundle* owner, const std::vector<core::string>* ownerNames) {
        for (InstanceID id : list)
        {
            if (!visited.insert(id).second)
                continue;
            // Loaded objects stay in the result, but their own ranges are not followed.
            if (Object::IDToPointerThreadSafe(id) == nullptr)
                stack.push_back(WorkItem { id, owner, ownerNames });
        }
    };
    visit(ids, bundle, &names);
    while (!stack.empty())
    {
        // Copied before the pop, because visit pushes onto the same stack.
        const WorkItem item = stack.back();
        stack.pop_back();
        found.clear();
        AssetBundle* owner = FindDependencyOwner(manager, item.id, item.bundle, *item.names, found, lockHeld);
        if (owner != nullptr)
            visit(found, owner, &owner->m_Dependencies);
    }
    ids.clear();
    for (InstanceID id : visited)
        ids.push_back(id);
}
