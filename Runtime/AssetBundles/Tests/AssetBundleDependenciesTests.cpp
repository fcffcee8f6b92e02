/*
 * Checks how a set of instance IDs grows to everything its assets preload, across bundles that
 * name each other as dependencies. AddAsset builds bundles in memory, the tests register them with
 * a local manager, and Expand copies the IDs in and out of the engine's array type around the
 * call. Bundles are found by name through the manager, so registration has to come before
 * expansion.
 */
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleDependencies.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/Tests/AssetBundleTestSupport.h"

#include <gtest/gtest.h>

using AssetBundleTests::ObjectHandle;

namespace
{
    // Instance IDs far above those of live objects: none of them is loaded.
    const InstanceID kBase = 900000000;

    // Gives the bundle the asset and its preload range of the given IDs.
    void AddAsset(AssetBundle& bundle, InstanceID asset, std::vector<InstanceID> preload)
    {
        // The range starts where the table currently ends, so ranges of successive assets lie back
        // to back. In the first test, base's asset 3 gets index 0 and size 1, then asset 4 gets
        // index 1 and size 2.
        AssetInfo info;
        info.asset.SetInstanceID(asset);
        info.preloadIndex = static_cast<int>(bundle.m_PreloadTable.size());
        info.preloadSize = static_cast<int>(preload.size());
        for (InstanceID id : preload)
            bundle.m_PreloadTable.push_back(PPtr<Object>(id));
        bundle.m_Container.insert(std::make_pair(core::string(std::to_string(asset).c_str()), info));
        // The lookups are derived from the tables just changed, so they are rebuilt after each
        // asset.
        bundle.RebuildLookups();
    }

    std::vector<InstanceID> Expand(AssetBundleManager& manager, AssetBundle* bundle, std::vector<InstanceID> start, bool lockHeld = false)
    {
        dynamic_array<InstanceID> ids;
        for (InstanceID id : start)
            ids.push_back(id);
        // Without a bundle there is no dependency list to take, so a fixed one is used, including
        // a name that is not registered.
        const std::vector<core::string> names = bundle != nullptr ? bundle->m_Dependencies : std::vector<core::string> { "base", "missing" };
        // With lockHeld the read lock is taken here and the call is told so, which covers callers
        // that already hold it.
        if (lockHeld)
            manager.GetLock().ReadLock();
        ExpandBundleDependencies(manager, bundle, names, ids, lockHeld);
        if (lockHeld)
            manager.GetLock().ReadUnlock();
        return std::vector<InstanceID>(ids.begin(), ids.end());
    }
}

TEST(AssetBundleDependencies, ClosureFollowsPreloadRangesAcrossBundlesAndEndsOnCycles)
{
    AssetBundleManager manager;
    ObjectHandle<AssetBundle> lesson;
    ObjectHandle<AssetBundle> base;
    lesson->m_AssetBundleName = "lesson";
    lesson->m_Dependencies = { "base", "missing" };
    base->m_AssetBundleName = "base";
    base->m_Dependencies = { "lesson" };    // the two depend on each other
    // lesson: asset 1 preloads 2 and 3; base: 3 preloads 4, 4 preloads 3 (a cycle) and 5.
    AddAsset(*lesson, kBase + 1, { kBase + 2, kBase + 3 });
    AddAsset(*base, kBase + 3, { kBase + 4 });
    AddAsset(*base, kBase + 4, { kBase + 3, kBase + 5 });
    manager.RegisterAssetBundle(lesson.object);
    manager.RegisterAssetBundle(base.object);

    // Asset 1 brings in 2 and 3 from lesson, 3 brings in 4 from base, and 4 brings in 5; its way
    // back to 3 adds nothing because 3 is already present.
    const std::vector<InstanceID> expected = { kBase + 1, kBase + 2, kBase + 3, kBase + 4, kBase + 5 };
    EXPECT_EQ(expected, Expand(manager, lesson.object, { kBase + 1 }));
    EXPECT_EQ(expected, Expand(manager, lesson.object, { kBase + 1 }, true));
    // Without a starting bundle the names alone are searched ("missing" is skipped).
    EXPECT_EQ((std::vector<InstanceID> { kBase + 3, kBase + 4, kBase + 5 }), Expand(manager, nullptr, { kBase + 3 }));
    // An ID that no bundle holds keeps only itself.
    EXPECT_EQ((std::vector<InstanceID> { kBase + 77 }), Expand(manager, lesson.object, { kBase + 77 }));

    dynamic_array<InstanceID> out;
    // The owner search returns the bundle that holds the asset and fills out with the asset's own
    // preload range, without the asset itself.
    EXPECT_EQ(base.object, FindDependencyOwner(manager, kBase + 4, lesson.object, lesson->m_Dependencies, out, false));
    EXPECT_EQ((std::vector<InstanceID> { kBase + 3, kBase + 5 }), std::vector<InstanceID>(out.begin(), out.end()));
    // Lesson still lists "base" by name, but the name no longer leads to a registered bundle, so
    // no owner is found and out stays empty.
    manager.UnregisterAssetBundle(base.object);
    out.clear();
    EXPECT_EQ(nullptr, FindDependencyOwner(manager, kBase + 4, lesson.object, lesson->m_Dependencies, out, false));
    EXPECT_TRUE(out.empty());
}

TEST(AssetBundleDependencies, LoadedObjectsStayButAreNotFollowed)
{
    AssetBundleManager manager;
    ObjectHandle<AssetBundle> lesson;
    ObjectHandle<AssetBundle> loaded;
    lesson->m_AssetBundleName = "lesson";
    // This bundle is not registered; it merely supplies the ID of an object that is really loaded.
    const InstanceID live = loaded->GetInstanceID();
    AddAsset(*lesson, kBase + 1, { live });
    // Would add kBase + 9 if the live object were followed; its absence from the result proves the
    // stop.
    AddAsset(*lesson, live, { kBase + 9 });
    manager.RegisterAssetBundle(lesson.object);
    // The live ID comes first although it was discovered second, because the result is in
    // ascending ID order.
    EXPECT_EQ((std::vector<InstanceID> { live, kBase + 1 }), Expand(manager, lesson.object, { kBase + 1 }));
}
