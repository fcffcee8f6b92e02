/*
 * Exercises the two halves of the resource table: path entries, found by lower-cased path, and
 * dependency lists, walked from one object into a flat list of ids. The tests work with bare
 * instance ids that have no objects behind them, since results are compared as ids only. One test
 * also writes the table and checks both halves on a second manager that read it.
 */
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SerializationTests;

namespace
{
    PPtr<Object> Ref(InstanceID id)
    {
        PPtr<Object> p;
        p.SetInstanceID(id);
        return p;
    }

    // Takes the ids out of the references without resolving them; an empty range gives an empty
    // list.
    std::vector<InstanceID> IDs(ResourceManager::Range range)
    {
        std::vector<InstanceID> ids;
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(it->second.GetInstanceID());
        return ids;
    }

    TEST(ResourceManager, PathsAreFoundLowerCasedAndEqualPathsKeepFileOrder)
    {
        ResourceManager* manager = CreateObjectFromCode<ResourceManager>();
        manager->AddEntry("textures/skin", Ref(20));
        manager->AddEntry("models/heart", Ref(10));
        manager->AddEntry("textures/skin", Ref(4));
        manager->AddEntry("Textures/Upper", Ref(30));
        // The query is lower-cased before the search. 20 before 4 shows that equal paths stay in
        // the order they were added and are not sorted by id.
        EXPECT_EQ((std::vector<InstanceID>{20, 4}), IDs(manager->GetPathRange("Textures/SKIN")));
        EXPECT_EQ((std::vector<InstanceID>{10}), IDs(manager->GetPathRange("models/heart")));
        // Only keys stored in lower case can be found.
        EXPECT_TRUE(IDs(manager->GetPathRange("Textures/Upper")).empty());
        EXPECT_TRUE(IDs(manager->GetPathRange("models/hear")).empty());
        EXPECT_EQ(4u, IDs(manager->GetAllRange()).size());

        // A read keeps the order; the dependency list is sorted again.
        manager->AddDependencies(Ref(20), {Ref(21)});
        // Added after 20, so the dependency entries arrive out of id order.
        manager->AddDependencies(Ref(10), {Ref(11)});
        const std::vector<uint8_t> bytes = Write(*manager);
        ResourceManager* back = CreateObjectFromCode<ResourceManager>();
        EXPECT_EQ(bytes.size(), ReadBinary(*back, bytes));
        EXPECT_EQ((std::vector<InstanceID>{20, 4}), IDs(back->GetPathRange("textures/skin")));
        std::vector<InstanceID> closure;
        back->CollectDependencies(10, closure);
        EXPECT_EQ((std::vector<InstanceID>{10, 11}), closure);
        DestroySingleObject(manager);
        DestroySingleObject(back);
    }

    TEST(ResourceManager, DependencyClosureIsDepthFirstOnceEachAndSurvivesCyclesAndLongChains)
    {
        ResourceManager* manager = CreateObjectFromCode<ResourceManager>();
        manager->AddDependencies(Ref(1), {Ref(2), Ref(3)});
        manager->AddDependencies(Ref(2), {Ref(4), Ref(1)});
        manager->AddDependencies(Ref(3), {Ref(4), Ref(5)});
        std::vector<InstanceID> closure;
        manager->CollectDependencies(1, closure);
        // 1 goes in first, then 2 with its branch: 4 is added and the link back to 1 is skipped.
        // Then comes 3, whose 4 is already present, and last 5.
        EXPECT_EQ((std::vector<InstanceID>{1, 2, 4, 3, 5}), closure);
        // Already collected ids are not added again.
        manager->CollectDependencies(3, closure);
        EXPECT_EQ(5u, closure.size());
        DestroySingleObject(manager);

        // Each object depends on the next: the walk must not recurse per link.
        ResourceManager* chain = CreateObjectFromCode<ResourceManager>();
        // Long enough that one nested call per link would need about 200000 stack frames.
        const int kLength = 200000;
        for (int i = 1; i < kLength; ++i)
            chain->AddDependencies(Ref(i), {Ref(i + 1)});
        std::vector<InstanceID> all;
        chain->CollectDependencies(1, all);
        ASSERT_EQ((size_t)kLength, all.size());
        EXPECT_EQ(kLength, all.back());
        DestroySingleObject(chain);
    }
}
