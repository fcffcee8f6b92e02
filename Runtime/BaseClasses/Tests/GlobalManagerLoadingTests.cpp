/*
 * Checks how manager objects are loaded from data files into the manager context. Each test writes
 * small files that hold chosen classes at chosen path ids, runs a loading step on them, and
 * inspects the text it returns and the context slots. An empty text means success. A manager's
 * slot is its path id minus one, so path id 7 fills slot 6. The context outlives a single test,
 * which is why the fixture clears it before and after each.
 */
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
    class GlobalManagerLoadingTest : public PersistentManagerFixture
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayerForTests();
            PersistentManagerFixture::SetUp();
            ClearManagerContext();
        }

        void TearDown() override
        {
            // The context is cleared while the base fixture is still standing, so it holds no
            // managers by the time the base cleans up.
            ClearManagerContext();
            PersistentManagerFixture::TearDown();
        }

        // A file holding one new object of each class at the given path id.
        template<class... Classes>
        std::string WriteFile(const char* name, std::vector<int64_t> pathIDs)
        {
            // Elements in braces are evaluated from left to right, so the object at position i
            // belongs to the i-th class and pairs with pathIDs[i]. The lengths aren't compared:
            // pathIDs needs at least as many entries as there are classes.
            std::vector<Object*> objects = {NewObject<Classes>()...};
            std::vector<std::pair<Object*, int64_t> > entries;
            for (size_t i = 0; i < objects.size(); ++i)
                entries.push_back(std::make_pair(objects[i], pathIDs[i]));
            const std::string path = Path(name);
            PersistentTests::WriteObjectFile(path, entries);
            return path;
        }

        static std::string FailureText(const char* className, int index)
        {
            return std::string("Failed to load ") + className + " (internal index #" + std::to_string(index) +
                   ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
        }
    };

    TEST_F(GlobalManagerLoadingTest, TheManagersNeededBeforeGraphicsComeFromTheirPathIds)
    {
        // The tag manager is written at path id 3 although this step doesn't load it. Its empty
        // slot at the end therefore shows that the step passed over it, not that the file lacked
        // it.
        const std::string path = WriteFile<PlayerSettings, InputManager, GraphicsSettings, BuildSettings, QualitySettings,
                                           RuntimeInitializeOnLoadManager, TagManager>("globalgamemanagers", {1, 2, 7, 11, 12, 17, 3});
        EXPECT_EQ("", std::string(LoadGlobalManagersNoGraphics(path.c_str()).c_str()));
        struct Entry
        {
            int index;
            const RTTI* type;
        };
        for (Entry entry : {Entry{0, TypeOf<PlayerSettings>()}, Entry{1, TypeOf<InputManager>()}, Entry{6, TypeOf<GraphicsSettings>()},
                            Entry{10, TypeOf<BuildSettings>()}, Entry{11, TypeOf<QualitySettings>()},
                            Entry{16, TypeOf<RuntimeInitializeOnLoadManager>()}})
        {
            Object* manager = GetManagerFromContext(entry.index);
            ASSERT_NE(nullptr, manager) << entry.index;
            EXPECT_EQ(entry.type, manager->GetType());
            // A positive id and the persistent flag show that the manager came from the file and
            // wasn't created on the spot.
            EXPECT_GT(manager->GetInstanceID(), 0);
            EXPECT_TRUE(manager->IsPersistent());
        }
        // The tag manager is not part of this step.
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kTagManager));
    }

    TEST_F(GlobalManagerLoadingTest, AnObjectOfAnotherClassFailsTheStepWithTheExpectedClassName)
    {
        const std::string path = WriteFile<PlayerSettings, TagManager>("globalgamemanagers", {1, 2});
        // Path id 2 holds a tag manager where slot 1 expects an input manager. The text names the
        // expected class and the slot. Managers loaded before the failure stay in the context, so
        // PlayerSettings is still there.
        EXPECT_EQ(FailureText("InputManager", 1), std::string(LoadGlobalManagersNoGraphics(path.c_str()).c_str()));
        EXPECT_NE(nullptr, GetManagerFromContext(ManagerContext::kPlayerSettings));
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kInputManager));
    }

    TEST_F(GlobalManagerLoadingTest, AMissingFileFailsAtTheFirstManager)
    {
        // A file that can't be found gives no separate message; it shows up as a failure of the
        // first manager, slot 0.
        EXPECT_EQ(FailureText("PlayerSettings", 0), std::string(LoadGlobalManagersNoGraphics(Path("absent").c_str()).c_str()));
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kPlayerSettings));
    }

    TEST_F(GlobalManagerLoadingTest, TheOtherManagersAndThePreloadedAssetsLoadWithGraphics)
    {
        // Path id 5 holds an InputManager where the ScriptMapper belongs; path id 8 a time manager
        // the mask leaves out; path id 10 an object for the unregistered physics manager entry.
        const std::string managers = WriteFile<TagManager, AudioManager, InputManager, TimeManager, InputManager>(
            "globalgamemanagers", {3, 4, 5, 8, 10});
        const std::string assets = WriteFile<PreloadData, TestNamedAsset>("globalgamemanagers.assets", {1, 2});

        LogCapture log;
        // The mask has one bit per slot. The time manager has path id 8 and thus slot 7, so the
        // mask is 0xFFFFFF7F and that manager is skipped although the file contains it.
        const uint32_t mask = ~(1u << ManagerContext::kTimeManager);
        EXPECT_EQ("", std::string(LoadGlobalManagersAndAssets(managers.c_str(), assets.c_str(), mask).c_str()));
        // Unlike the step before graphics, this one doesn't stop at an object of the wrong class:
        // it logs an error, leaves the slot empty and still returns an empty text.
        log.Expect(kLogTypeError, "The object stored for ScriptMapper (internal index #4) is a InputManager; the manager is not loaded.");
        EXPECT_TRUE(log.Verify());

        EXPECT_NE(nullptr, GetTagManager());
        EXPECT_EQ(TypeOf<AudioManager>(), GetManagerFromContext(ManagerContext::kAudioManager)->GetType());
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kScriptMapper));
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kTimeManager));
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kPhysicsManager));
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kPlayerSettings));

        // The whole assets file was loaded and integrated.
        const InstanceID assetID = Manager().GetInstanceIDFromPathAndPathID(assets.c_str(), 2);
        EXPECT_NE(nullptr, dynamic_zolva_cast<TestNamedAsset>(Object::IDToPointer(assetID)));
    }

    TEST_F(GlobalManagerLoadingTest, WithoutPreloadDataTheAssetsStepFails)
    {
        const std::string managers = WriteFile<TagManager>("globalgamemanagers", {3});
        // Path id 1 holds an ordinary asset here, where the test above stored the preload data. A
        // missing assets file leads to the same text as a file without that object.
        const std::string assets = WriteFile<TestNamedAsset>("globalgamemanagers.assets", {1});
        EXPECT_EQ("PreloadData is missing. It should always be there.",
                  std::string(LoadGlobalManagersAndAssets(managers.c_str(), assets.c_str(), 0xFFFFFFFFu).c_str()));
        EXPECT_EQ("PreloadData is missing. It should always be there.",
                  std::string(LoadGlobalManagersAndAssets(managers.c_str(), Path("absent").c_str(), 0xFFFFFFFFu).c_str()));
    }

    TEST_F(GlobalManagerLoadingTest, LookupsWithTheLockFlagNeverStartALoad)
    {
        const std::string path = WriteFile<TestNamedAsset>("assets", {1});
        const InstanceID id = Manager().GetInstanceIDFromPathAndPathID(path.c_str(), 1);
        ASSERT_GT(id, 0);
        // Asking for the id by path doesn't load the object, so it is known and loadable but not
        // yet in memory.
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
        EXPECT_TRUE(InstanceIDExistsOrLoadable(id));
        // With true the lookup returns just what is already in memory, and the check after it
        // confirms that no load took place. With false, the same id is loaded from the file and
        // keeps its id.
        EXPECT_EQ(nullptr, LookupObjectByInstanceID(id, true));
        EXPECT_EQ(nullptr, Object::IDToPointer(id));

        Object* loaded = LookupObjectByInstanceID(id, false);
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(id, loaded->GetInstanceID());
        EXPECT_EQ(loaded, LookupObjectByInstanceID(id, true));
        EXPECT_TRUE(InstanceIDExistsOrLoadable(id));

        // Zero, a negative id and a positive id that no file entry has been given must all yield
        // null, even where loading is allowed.
        for (InstanceID unknown : {0, -13, id + 1000})
        {
            EXPECT_FALSE(InstanceIDExistsOrLoadable(unknown)) << unknown;
            EXPECT_EQ(nullptr, LookupObjectByInstanceID(unknown, true)) << unknown;
            EXPECT_EQ(nullptr, LookupObjectByInstanceID(unknown, false)) << unknown;
        }
    }
}
