#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace
{
    const char* const kSettings = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n";

    // Two small data folders, each with a level0 of its own, built from text sources.
    class SceneLoadingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_OwnPersistentManager = GetPersistentManagerPtr() == nullptr;
            if (m_OwnPersistentManager)
                InitPathNamePersistentManager();
            Build("A", "Root - 0 0 0\nChild Root 1 0 0\nGrandChild Child 0 1 0\nOther - 0 0 5\n");
            Build("B", "Lonely - 0 0 0\n");
        }
        void TearDown() override
        {
            UnloadAllScenes();
            GetPreloadManager().CompleteAllNow();
            WaitForDeleteBatchesCompleted();
            // What the scenes left of the test's files (their preload tables) goes with the files.
            for (const char* file : {"A/level0", "A/sharedassets0.assets", "B/level0", "B/sharedassets0.assets"})
            {
                std::set<InstanceID> loaded;
                GetPersistentManager().GetLoadedInstanceIDsOfFile((m_Folder / file).c_str(), loaded);
                for (InstanceID id : loaded)
                    DestroySingleObject(Object::IDToPointer(id));
            }
            if (m_OwnPersistentManager)
                CleanupPersistentManager();
        }

        void Build(const std::string& name, const std::string& scene)
        {
            std::filesystem::create_directories(m_Folder / ("src" + name));
            std::ofstream(m_Folder / ("src" + name + "/settings.txt")) << kSettings;
            std::ofstream(m_Folder / ("src" + name + "/level0.txt")) << scene;
            std::string error;
            ASSERT_TRUE(ContentBuilder::BuildPlayerData(m_Folder / ("src" + name), m_Folder / name, &error)) << error;
        }

        LoadSceneOperation* Load(const std::string& data, SceneLoadMode mode)
        {
            LoadSceneOperation* operation = new (kMemTempAlloc, alignof(LoadSceneOperation), __FILE__, __LINE__)
                LoadSceneOperation((m_Folder / (data + "/level0")).c_str(), (m_Folder / (data + "/sharedassets0.assets")).c_str(), mode);
            GetPreloadManager().QueueOperation(operation);
            return operation;
        }

        // Frames until the operation is done, at most 10 s.
        static bool Pump(PreloadManagerOperation* operation)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!operation->IsDone() && std::chrono::steady_clock::now() < end)
                GetPreloadManager().UpdatePreloading();
            return operation->IsDone();
        }

        static std::set<std::string> RootNames(ZolvaScene* scene)
        {
            std::set<std::string> names;
            const SceneRootListNode& head = scene->GetRootListHead();
            for (const SceneRootListNode* node = head.next; node != nullptr && node != &head; node = node->next)
                names.insert(node->owner->GetGameObject()->GetName());
            return names;
        }

        TemporaryFolder m_Folder;
        bool m_OwnPersistentManager = false;
    };

    TEST_F(SceneLoadingTest, SingleLoadReplacesScenesAndAdditiveLoadAddsOne)
    {
        LoadSceneOperation* first = Load("A", kSceneLoadSingle);
        ASSERT_TRUE(Pump(first));
        ZolvaScene* a = first->GetResult().scene;
        ASSERT_NE(nullptr, a);
        EXPECT_EQ((std::set<std::string>{"Root", "Other"}), RootNames(a));
        EXPECT_EQ(8u, first->GetResult().objectCount);
        EXPECT_EQ(a, GetSceneManager().GetActiveScene());

        LoadSceneOperation* second = Load("B", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(second));
        ZolvaScene* b = second->GetResult().scene;
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(2u, GetSceneManager().GetLoadedScenes().size());
        EXPECT_EQ(a, GetSceneManager().GetActiveScene()) << "an additive load keeps the active scene";
        EXPECT_EQ((std::set<std::string>{"Lonely"}), RootNames(b));

        LoadSceneOperation* third = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(third));
        ASSERT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        EXPECT_EQ(third->GetResult().scene, GetSceneManager().GetActiveScene());
        EXPECT_EQ((std::set<std::string>{"Lonely"}), RootNames(third->GetResult().scene));
        first->Release();
        second->Release();
        third->Release();
    }

    TEST_F(SceneLoadingTest, ActivationWaitsForItsGateWhileTheBackgroundPartIsDone)
    {
        LoadSceneOperation* operation = Load("A", kSceneLoadSingle);
        operation->SetAllowSceneActivation(false);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (operation->GetStatus() != PreloadManagerOperation::kBackgroundDone && std::chrono::steady_clock::now() < end)
            GetPreloadManager().UpdatePreloading();
        for (int frame = 0; frame < 5; ++frame)
            GetPreloadManager().UpdatePreloading();
        EXPECT_FALSE(operation->IsDone());
        EXPECT_TRUE(GetSceneManager().GetLoadedScenes().empty());
        EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());

        operation->SetAllowSceneActivation(true);
        ASSERT_TRUE(Pump(operation));
        EXPECT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
        operation->Release();
    }

    TEST_F(SceneLoadingTest, MissingOrCorruptLevelFailsTheLoadWithItsReason)
    {
        std::filesystem::remove(m_Folder / "B/level0");
        {
            std::ofstream corrupt(m_Folder / "A/level0", std::ios::binary | std::ios::trunc);
            corrupt << std::string(64, '\xff');
        }
        LogCapture log;
        for (const char* data : {"A", "B"})
        {
            LoadSceneOperation* operation = Load(data, kSceneLoadSingle);
            ASSERT_TRUE(Pump(operation)) << data;
            EXPECT_EQ(nullptr, operation->GetResult().scene) << data;
            EXPECT_FALSE(operation->GetResult().error.empty()) << data;
            operation->Release();
        }
        EXPECT_TRUE(log.Contains(kLogTypeError, std::string("The scene file '") + (m_Folder / "B/level0") + "' does not exist."));
        EXPECT_TRUE(GetSceneManager().GetLoadedScenes().empty());
    }

    TEST_F(SceneLoadingTest, UnusedAssetsAreDeletedInBatchesOffTheMainThread)
    {
        // The built-in resources file holds one asset nothing refers to.
        const std::string resources = m_Folder / "A/zolva default resources";
        ASSERT_EQ(0, GetPersistentManager().LoadWholeFileAndIntegrate(resources.c_str()));
        const InstanceID asset = GetPersistentManager().GetInstanceIDFromPathAndPathID(resources.c_str(), 1);
        ASSERT_NE(nullptr, Object::IDToPointer(asset));
        const uint64_t batchesBefore = GetCommittedDeleteBatchCount();

        UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsOperation::Create();
        ASSERT_TRUE(Pump(unload));
        WaitForDeleteBatchesCompleted();
        EXPECT_EQ(nullptr, Object::IDToPointer(asset));
        EXPECT_GT(GetCommittedDeleteBatchCount(), batchesBefore);
        unload->Release();
    }

    TEST_F(SceneLoadingTest, LoadsQueuedBehindAnUnloadRunAfterItsCollection)
    {
        UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsOperation::Create();
        LoadSceneOperation* load = Load("B", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(load));
        EXPECT_TRUE(unload->IsDone()) << "the unload finished first";
        EXPECT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        unload->Release();
        load->Release();
    }
}

namespace
{
    TEST_F(SceneLoadingTest, DontDestroyOnLoadKeepsARootThroughASingleLoad)
    {
        LoadSceneOperation* first = Load("A", kSceneLoadSingle);
        ASSERT_TRUE(Pump(first));
        ZolvaScene* a = first->GetResult().scene;
        Transform* other = nullptr;
        Transform* child = nullptr;
        const SceneRootListNode& head = a->GetRootListHead();
        for (const SceneRootListNode* node = head.next; node != nullptr && node != &head; node = node->next)
        {
            if (std::string(node->owner->GetGameObject()->GetName()) == "Other")
                other = node->owner;
            else
                child = node->owner->GetChild(0);
        }
        ASSERT_NE(nullptr, other);
        ASSERT_NE(nullptr, child);
        {
            LogCapture log;
            EXPECT_FALSE(DontDestroyOnLoad(child));
            EXPECT_TRUE(log.Contains(kLogTypeWarning, "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
        }
        EXPECT_TRUE(DontDestroyOnLoad(other));
        EXPECT_EQ((std::set<std::string>{"Other"}), RootNames(&GetDontDestroyOnLoadScene()));
        const InstanceID kept = other->GetInstanceID();

        LoadSceneOperation* second = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(second));
        EXPECT_NE(nullptr, Object::IDToPointer(kept)) << "the kept object survives the switch";
        EXPECT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        UnloadDontDestroyOnLoadScene();
        EXPECT_EQ(nullptr, Object::IDToPointer(kept));
        first->Release();
        second->Release();
    }

    TEST_F(SceneLoadingTest, UnknownScenesAreRefusedWithTheBuildSettingsTexts)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, LoadSceneAsyncByIndex(m_Folder.Path().c_str(), 7, kSceneLoadSingle));
        EXPECT_EQ(nullptr, LoadSceneAsyncByName(m_Folder.Path().c_str(), "", kSceneLoadSingle));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Scene with build index: 7 couldn't be loaded because it has not been added to the build "
                                                "settings.\nTo add a scene to the build settings use the menu File->Build Settings..."));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"));
    }
}
