// Instance ids of objects read from files, in a process of their own: the persistent manager
// hands out 2, 4, 6, ... from the start of the run and never the same id twice.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // A file of `count` player-settings objects at path ids 1..count.
    void WriteManagers(const std::string& path, int count)
    {
        ContentBuilder::ObjectFileBuilder builder;
        std::vector<Object*> objects;
        for (int i = 1; i <= count; ++i)
        {
            Object* object = CreateObjectFromCode<PlayerSettings>();
            objects.push_back(object);
            builder.AddObject(object, i);
        }
        std::string error;
        ASSERT_TRUE(builder.WriteToFile(path, &error)) << error;
        for (Object* object : objects)
            DestroySingleObject(object);
    }

    TEST(PersistentInstanceIDs, HandedOutFromTwoUpwardAndNeverReused)
    {
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        InitPathNamePersistentManager();
        PathNamePersistentManager& manager = GetPersistentManager();

        TemporaryFolder folder;
        std::string first = folder / "first.assets";
        std::string second = folder / "second.assets";
        WriteManagers(first, 3);
        WriteManagers(second, 10);

        // The first persistent object of the run gets 2, the next 4; a key keeps its id.
        EXPECT_EQ(manager.GetInstanceIDFromPathAndPathID(first.c_str(), 1), 2);
        EXPECT_EQ(manager.GetInstanceIDFromPathAndPathID(first.c_str(), 2), 4);
        EXPECT_EQ(manager.GetInstanceIDFromPathAndPathID(first.c_str(), 1), 2);
        Object* loaded = PPtrDereference(2);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetInstanceID(), 2);
        EXPECT_TRUE(loaded->Is<PlayerSettings>());
        EXPECT_EQ(Object::IDToPointer(2), loaded);

        // Up to 40, then a whole file with computed ids: 42 + 2 x path id, the highest becomes 62.
        for (int64_t pathID = 3; pathID <= 20; ++pathID)
            manager.GetInstanceIDFromPathAndPathID("elsewhere.assets", pathID);
        ASSERT_EQ(manager.GetHighestInstanceID(), 40);
        LoadProgress progress;
        ASSERT_EQ(manager.LoadWholeFile(second.c_str(), nullptr, nullptr, -1, PersistentManager::kLoadWholeFileComputedInstanceIDs, progress, 0), 0);
        manager.IntegrateAllPendingObjects();
        EXPECT_EQ(manager.GetHighestInstanceID(), 62);
        for (int pathID = 1; pathID <= 10; ++pathID)
        {
            Object* object = Object::IDToPointer(42 + 2 * pathID);
            ASSERT_NE(object, nullptr) << pathID;
            EXPECT_FALSE(object->IsPersistent());
        }
        EXPECT_EQ(manager.GetInstanceIDFromPathAndPathID(second.c_str(), 1), 64);

        // A destroyed object's id is not handed out again.
        DestroySingleObject(loaded);
        EXPECT_EQ(manager.GetInstanceIDFromPathAndPathID(first.c_str(), 1), 66);
        EXPECT_EQ(PPtrDereference(2), nullptr);
        // It stays unloadable while its file is open, and loads again under the new id after.
        EXPECT_EQ(PPtrDereference(66), nullptr);
        manager.UnloadFile(first.c_str(), true);
        Object* again = PPtrDereference(66);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetInstanceID(), 66);

        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Object>(), ids, false);
        for (InstanceID id : ids)
            if (id > 0)
                DestroySingleObject(Object::IDToPointer(id));
        CleanupPersistentManager();
        ObjectLayerCleanup();
    }
}
