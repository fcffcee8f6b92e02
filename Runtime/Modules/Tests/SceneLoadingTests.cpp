/*
 * Drives scene loading end to end: data folders are built from text sources, operations are queued
 * on the preload manager, and frames are pumped until they finish. Then scenes, managers, objects
 * and log entries are inspected. The fixture owns the folders and frees scenes and file objects
 * after each test. Callbacks are plain functions, so what they see goes into globals that a test
 * resets first, and their registrations have to be removed again. A test releases the operations
 * it created after its last use of them.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/EngineLifecycle.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/TextInputFocus.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/SceneManagerBindings.h"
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
#include <thread>
#include <vector>

// Records the "OnLevelWasLoaded" messages it receives (the build index each carried).
class LevelLoadListener : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(LevelLoadListener, Zolva::Component)
public:
    LevelLoadListener(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    // Declares the message payload as an int, which the handler below relies on when it converts
    // the data.
    static void InitializeClass() { REGISTER_MESSAGE_WITH_TYPE(LevelLoadListener, kOnLevelWasLoaded, OnLevelWasLoaded, &ValueTypeRecord::Int); }
    // Narrowed to int by way of a 64-bit integer, so a build index of -1 arrives as -1.
    void OnLevelWasLoaded(MessageData& data) { received.push_back((int)(int64_t)data.data); }
    // Static, so the test can read it without holding a listener; it also keeps entries between
    // tests and has to be cleared first.
    static std::vector<int> received;
};
std::vector<int> LevelLoadListener::received;
ZOLVA_IMPLEMENT_CLASS(LevelLoadListener, 912301, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(LevelLoadListener, "Test");

namespace
{
    // Every folder gets the same settings with one scene listed; what that scene contains comes
    // from its own level0.txt.
    const char* const kSettings = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n";

    // Two small data folders, each with a level0 of its own, built from text sources.
    class SceneLoadingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Something earlier in the process may have created the persistent manager already.
            // Only one made here is cleaned up in TearDown, so a shared one stays in place.
            m_OwnPersistentManager = GetPersistentManagerPtr() == nullptr;
            if (m_OwnPersistentManager)
                InitPathNamePersistentManager();
            // Each line is a name, a parent and a position, and "-" means no parent. Root and
            // Other are therefore the roots, and four game objects with a transform each make the
            // eight objects a load of A reports.
            Build("A", "Root - 0 0 0\nChild Root 1 0 0\nGrandChild Child 0 1 0\nOther - 0 0 5\n");
            Build("B", "Lonely - 0 0 0\n");
        }
        void TearDown() override
        {
            // Has to run before the manager is cleaned up, because it asks the manager which
            // objects came from the test's files.
            FreeScenesAndFileObjects();
            if (m_OwnPersistentManager)
                CleanupPersistentManager();
        }

        // Also called in the middle of a test that replaces the persistent manager. Scenes go
        // first, then pending operations and deletions are brought to an end, and only then are
        // the remaining objects of the built files looked up. An operation still running could
        // otherwise add objects after the sweep.
        void FreeScenesAndFileObjects()
        {
            GetSceneManager().ReleaseAllScenes();
            GetPreloadManager().CompleteAllNow();
            // Deletion can run off the main thread, so it has to finish before asking what is
            // still loaded.
            WaitForDeleteBatchesCompleted();
            // What the scenes left of the test's files (their preload tables) goes with the files.
            for (const std::string& name : m_Built)
                for (const char* file : {"/level0", "/sharedassets0.assets"})
                {
                    // The ids are gathered in a separate set before anything is destroyed, so the
                    // loop does not walk records that destruction may change.
                    std::set<InstanceID> loaded;
                    GetPersistentManager().GetLoadedInstanceIDsOfFile((m_Folder / (name + file)).c_str(), loaded);
                    for (InstanceID id : loaded)
                        DestroySingleObject(Object::IDToPointer(id));
                }
        }

        // Writes the text sources to "src" plus the name and builds the data folder under the name
        // itself. A failed ASSERT returns from this function only, before the name is added to
        // m_Built.
        void Build(const std::string& name, const std::string& scene)
        {
            std::filesystem::create_directories(m_Folder / ("src" + name));
            // The stream is a temporary and closes at the end of the statement, so the file is
            // complete when the builder reads it.
            std::ofstream(m_Folder / ("src" + name + "/settings.txt")) << kSettings;
            std::ofstream(m_Folder / ("src" + name + "/level0.txt")) << scene;
            std::string error;
            ASSERT_TRUE(ContentBuilder::BuildPlayerData(m_Folder / ("src" + name), m_Folder / name, &error)) << error;
            m_Built.push_back(name);
        }

        // Only queues the load; nothing is ready until the operation has been pumped. The caller
        // owns a reference to the returned operation and has to call Release once it has read the
        // result.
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
            // The limit turns a stuck load into a failed assertion instead of a test run that
            // never ends. A steady clock is not moved by changes to the system time.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!operation->IsDone() && std::chrono::steady_clock::now() < end)
                GetPreloadManager().UpdatePreloading();
            return operation->IsDone();
        }

        // The root list is a ring: the walk starts behind the head and stops on reaching it again,
        // so an empty scene gives an empty set. Returning a set makes comparisons independent of
        // the order of the roots.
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
        std::vector<std::string> m_Built;   // the data folders Build made, whose objects TearDown frees
    };

    // What the loaded scenes held when a load announced it would replace them.
    ZolvaScene* gWatchedScene = nullptr;
    std::vector<size_t> gRootsBeforeReplace;
    // Adds an entry even when no scene is watched, so the length of the list is also the number of
    // announcements.
    void RecordBeforeReplace()
    {
        gRootsBeforeReplace.push_back(gWatchedScene != nullptr ? gWatchedScene->GetRootCount() : 0);
    }

    std::vector<size_t> gRootsAtFocusDrop;
    void RecordFocusDrop() { gRootsAtFocusDrop.push_back(gWatchedScene != nullptr ? gWatchedScene->GetRootCount() : 0); }

    TEST_F(SceneLoadingTest, SingleLoadReplacesScenesAndAdditiveLoadAddsOne)
    {
        gRootsBeforeReplace.clear();
        gRootsAtFocusDrop.clear();
        // No scene is watched until the third load, so the announcement of the first one records
        // 0.
        gWatchedScene = nullptr;
        SetTextInputFocusDropHandler(&RecordFocusDrop);
        GlobalCallbacks::Get().beforeScenesReplaced.Register(&RecordBeforeReplace);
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
        // Two loads have run but there is one entry: it comes from the first, single load.
        EXPECT_EQ(gRootsBeforeReplace, (std::vector<size_t>{0})) << "only loads that replace scenes announce it";

        // B holds one root, Lonely. The next announcement records 1 if it comes while B is still
        // whole; a 0 would mean its objects were already gone.
        gWatchedScene = b;
        LoadSceneOperation* third = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(third));
        // The callback list and the focus handler are both global, so they are taken out here,
        // before the loads of later tests could call them.
        GlobalCallbacks::Get().beforeScenesReplaced.Unregister(&RecordBeforeReplace);
        SetTextInputFocusDropHandler(nullptr);
        // Announced before the old scenes' objects were destroyed.
        EXPECT_EQ(gRootsBeforeReplace, (std::vector<size_t>{0, 1}));
        // Text input loses focus on the single loads only, before the old objects go.
        EXPECT_EQ(gRootsAtFocusDrop, (std::vector<size_t>{0, 1}));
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
        // Set before the first UpdatePreloading, so no frame can activate the scene ahead of the
        // gate.
        operation->SetAllowSceneActivation(false);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Pump cannot be used here: with the gate closed the operation never reports done, and
        // Pump would run to its time limit. The status of the background part is watched instead.
        while (operation->GetStatus() != PreloadManagerOperation::kBackgroundDone && std::chrono::steady_clock::now() < end)
            GetPreloadManager().UpdatePreloading();
        // Further frames, so that a load that ignored the gate would have the chance to complete
        // and fail the next check.
        for (int frame = 0; frame < 5; ++frame)
            GetPreloadManager().UpdatePreloading();
        EXPECT_FALSE(operation->IsDone());
        // The scene is listed from the start, loading, with nothing in it yet.
        ASSERT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        ZolvaScene* waiting = GetSceneManager().GetLoadedScenes()[0];
        EXPECT_EQ(operation->GetScene(), waiting);
        EXPECT_EQ(ZolvaScene::kLoading, waiting->GetState());
        EXPECT_EQ(0u, waiting->GetRootCount());
        EXPECT_FALSE(GetSceneManager().SetActiveScene(waiting)) << "a loading scene cannot become active";
        // Progress stands at 0.9 while the load waits for its gate and reaches 1 once the scene is
        // active.
        EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());

        operation->SetAllowSceneActivation(true);
        ASSERT_TRUE(Pump(operation));
        EXPECT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        // The scene object listed during loading is the same one that ends up loaded, so a pointer
        // taken early stays good across activation.
        EXPECT_EQ(ZolvaScene::kLoaded, waiting->GetState());
        EXPECT_EQ(waiting, GetSceneManager().GetActiveScene());
        EXPECT_TRUE(GetSceneManager().GetLoadingScenes().empty());
        EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
        operation->Release();
    }

    TEST_F(SceneLoadingTest, AMissingLevelFailsTheLoadAndADamagedOneIsReportedAndLoadsWhatCanBeRead)
    {
        // SetUp built both folders whole, so the damage is done here, before either load is
        // queued.
        std::filesystem::remove(m_Folder / "B/level0");
        {
            // Truncation drops the built content, which leaves just the 64 bytes written below.
            // The enclosing block closes the stream before the load opens the file.
            std::ofstream corrupt(m_Folder / "A/level0", std::ios::binary | std::ios::trunc);
            corrupt << std::string(64, '\xff');
        }
        LogCapture log;
        LoadSceneOperation* missing = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(missing));
        // A load that failed still counts as done, so code that waits for IsDone has to look at
        // the scene pointer before using it.
        EXPECT_EQ(nullptr, missing->GetResult().scene);
        EXPECT_FALSE(missing->GetResult().error.empty());
        missing->Release();
        EXPECT_TRUE(log.Contains(kLogTypeError, std::string("The scene file '") + (m_Folder / "B/level0") + "' does not exist."));
        EXPECT_TRUE(GetSceneManager().GetLoadedScenes().empty());

        // The persistent manager's reason is logged as an error; the scene loads without objects.
        LoadSceneOperation* damaged = Load("A", kSceneLoadSingle);
        ASSERT_TRUE(Pump(damaged));
        EXPECT_TRUE(log.Contains(kLogTypeError, std::string("Unknown error occurred while loading '") + (m_Folder / "A/level0") + "'."));
        ASSERT_NE(nullptr, damaged->GetResult().scene) << damaged->GetResult().error.c_str();
        EXPECT_EQ(std::string("Unknown error occurred while loading '") + (m_Folder / "A/level0") + "'.", damaged->GetResult().error.c_str())
            << "the result keeps what was wrong";
        // Unlike a missing file, a damaged one gives both an error text and a scene. That scene is
        // loaded but empty, so a non-null scene alone does not show that its content arrived.
        EXPECT_EQ(0u, damaged->GetResult().objectCount);
        EXPECT_EQ(ZolvaScene::kLoaded, damaged->GetResult().scene->GetState());
        damaged->Release();
    }

    TEST_F(SceneLoadingTest, ABuildScenesFilesCloseOnceReadAndItsObjectsCarryTheSceneLoadLabel)
    {
        const std::string level = m_Folder / "A/level0", shared = m_Folder / "A/sharedassets0.assets";
        LoadSceneOperation* operation = Load("A", kSceneLoadSingle);
        ASSERT_TRUE(Pump(operation));
        ZolvaScene* scene = operation->GetResult().scene;
        ASSERT_NE(nullptr, scene);
        // Asked right after the load is done, with its objects still alive: the scene does not
        // need its files open once it has been read.
        EXPECT_FALSE(GetPersistentManager().IsFileOpen(level.c_str()));
        EXPECT_FALSE(GetPersistentManager().IsFileOpen(shared.c_str()));
        Transform* root = scene->GetFirstRoot();
        ASSERT_NE(nullptr, root);
        // Memory labels are compared by their identifier, on the transform and on its game object.
        EXPECT_EQ(kMemSceneLoad.identifier, root->GetMemoryLabel().identifier);
        EXPECT_EQ(kMemSceneLoad.identifier, root->GetGameObject()->GetMemoryLabel().identifier);
        // A closed file opens again when it is read again: a second load finds its objects.
        LoadSceneOperation* again = Load("A", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(again));
        ASSERT_NE(nullptr, again->GetResult().scene);
        EXPECT_EQ(operation->GetResult().objectCount, again->GetResult().objectCount);
        operation->Release();
        again->Release();
    }

    TEST_F(SceneLoadingTest, UnusedAssetsAreDeletedInBatchesOffTheMainThread)
    {
        // The built-in resources file holds one asset nothing refers to.
        const std::string resources = m_Folder / "A/zolva default resources";
        // 0 means success. Loading the whole file brings in an asset that no scene or object
        // refers to, which is what the unload has to find.
        ASSERT_EQ(0, GetPersistentManager().LoadWholeFileAndIntegrate(resources.c_str()));
        const InstanceID asset = GetPersistentManager().GetInstanceIDFromPathAndPathID(resources.c_str(), 1);
        ASSERT_NE(nullptr, Object::IDToPointer(asset));
        // The counter covers the whole process, so only its growth during this test says anything.
        const uint64_t batchesBefore = GetCommittedDeleteBatchCount();

        UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsOperation::Create(true, false);
        ASSERT_TRUE(Pump(unload));
        // A finished operation may have handed its objects to a background delete, so the batches
        // are waited for before the results are checked.
        WaitForDeleteBatchesCompleted();
        EXPECT_EQ(nullptr, Object::IDToPointer(asset));
        EXPECT_GT(GetCommittedDeleteBatchCount(), batchesBefore);
        unload->Release();
    }

    TEST_F(SceneLoadingTest, TheUnloadOperationsSecondFlagKeepsObjectsMadeAtRunTime)
    {
        // Nothing refers to either text asset; only the second flag makes run-time objects roots.
        const InstanceID kept = CreateObjectFromCode<TextAsset>()->GetInstanceID();
        UnloadUnusedAssetsOperation* keep = UnloadUnusedAssetsOperation::Create(true, true);
        EXPECT_TRUE(keep->GetFirstFlag());
        EXPECT_TRUE(keep->GetSecondFlag());
        ASSERT_TRUE(Pump(keep));
        WaitForDeleteBatchesCompleted();
        // The same object goes through both passes. Since it survives this one, its loss in the
        // second comes from the changed flag.
        EXPECT_NE(nullptr, Object::IDToPointer(kept));
        keep->Release();

        UnloadUnusedAssetsOperation* drop = UnloadUnusedAssetsOperation::Create(true, false);
        ASSERT_TRUE(Pump(drop));
        WaitForDeleteBatchesCompleted();
        EXPECT_EQ(nullptr, Object::IDToPointer(kept));
        drop->Release();
    }

    TEST_F(SceneLoadingTest, LoadsQueuedBehindAnUnloadRunAfterItsCollection)
    {
        UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsOperation::Create(true, false);
        LoadSceneOperation* load = Load("B", kSceneLoadAdditive);
        // Only the load is pumped. It was queued behind the unload, so by the time it is done the
        // unload has to be done too.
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
        // Picks the roots by name, so the order in the list does not matter. The scene has two
        // roots, so the one that is not Other is Root, and its first child is the non-root object
        // needed below.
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
        // The id is noted because a pointer to a destroyed object could not be tested afterwards,
        // while looking up the id then gives null.
        const InstanceID kept = other->GetInstanceID();

        // The root's game object already carries the hide flag the switch uses to mark what it
        // keeps: it must still carry it afterwards; the kept object must lose it.
        GameObject* root = nullptr;
        // The same list is walked again. Other has already moved to the scene of kept objects, and
        // the head is still valid because the first scene has not been replaced yet.
        for (const SceneRootListNode* node = head.next; node != nullptr && node != &head; node = node->next)
            if (std::string(node->owner->GetGameObject()->GetName()) == "Root")
                root = node->owner->GetGameObject();
        ASSERT_NE(nullptr, root);
        EXPECT_TRUE(DontDestroyOnLoad(root));
        // Set before the load, so the switch meets one kept object that carries the flag already
        // and one, Other, that does not.
        root->SetHideFlags(root->GetHideFlags() | kHideFlagDontSaveOrUnload);
        GameObject* otherObject = other->GetGameObject();

        LoadSceneOperation* second = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(second));
        EXPECT_NE(nullptr, Object::IDToPointer(kept)) << "the kept object survives the switch";
        EXPECT_EQ(0, otherObject->GetHideFlags() & kHideFlagDontSaveOrUnload) << "the temporary mark is taken off again";
        EXPECT_EQ(0, other->GetHideFlags() & kHideFlagDontSaveOrUnload);
        EXPECT_NE(0, root->GetHideFlags() & kHideFlagDontSaveOrUnload) << "a mark the object had before stays";
        EXPECT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        // A single load leaves these objects alone, so they have to be unloaded explicitly, after
        // which the noted id resolves to null.
        UnloadDontDestroyOnLoadScene();
        EXPECT_EQ(nullptr, Object::IDToPointer(kept));
        first->Release();
        second->Release();
    }

    // "OnLevelWasLoaded" reaches the active game objects after a single load only, with the
    // scene's build index (-1 for a scene loaded from its files).
    TEST_F(SceneLoadingTest, OnlyASingleLoadSendsTheLevelLoadedMessage)
    {
        LevelLoadListener::received.clear();
        // The first-scene mode is separate from a single load: it ends with a loaded scene but
        // sends no message.
        LoadSceneOperation* first = Load("A", kSceneLoadFirst);
        ASSERT_TRUE(Pump(first));
        ZolvaScene* a = first->GetResult().scene;
        ASSERT_NE(nullptr, a);
        EXPECT_TRUE(LevelLoadListener::received.empty()) << "the first scene gets no message";
        GameObject* kept = a->GetFirstRoot()->GetGameObject();
        // The listener sits on a root that is then marked as kept. Otherwise the single load would
        // destroy it together with its scene, before any message could reach it.
        ASSERT_NE(nullptr, ::AddComponent(*kept, TypeOf<LevelLoadListener>()));
        ASSERT_TRUE(DontDestroyOnLoad(kept));
        LoadSceneOperation* additive = Load("B", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(additive));
        EXPECT_TRUE(LevelLoadListener::received.empty()) << "an additive load sends no message";
        LoadSceneOperation* single = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(single));
        // Comparing the whole list checks both the number of messages, one, and the index it
        // carried.
        EXPECT_EQ(std::vector<int>{-1}, LevelLoadListener::received);
        UnloadDontDestroyOnLoadScene();
        first->Release();
        additive->Release();
        single->Release();
    }

    // Even a load with nothing to integrate completes one integration step after its background
    // part at the earliest.
    TEST_F(SceneLoadingTest, CompletionComesOneIntegrationStepAfterTheBackgroundPart)
    {
        // The process's first load also waits for main-thread steps in its background part: one
        // load pumped to its end first, so the one watched here needs none.
        LoadSceneOperation* first = Load("B", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(first));
        first->Release();
        LoadSceneOperation* operation = Load("B", kSceneLoadAdditive);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Only waits and does not call UpdatePreloading, because a frame would take integration
        // steps of its own and use up the one that is counted below.
        while (operation->GetStatus() != PreloadManagerOperation::kBackgroundDone && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_EQ(PreloadManagerOperation::kBackgroundDone, operation->GetStatus());
        EXPECT_FALSE(operation->IntegrateWithinBudget(1000)) << "the extra step";
        EXPECT_TRUE(operation->IntegrateWithinBudget(1000));
        EXPECT_TRUE(operation->IntegrateWithinBudget(1000)) << "the extra step is taken once";
        // The direct calls covered integration only; the preload manager still has to see the
        // operation through to done before it is released.
        ASSERT_TRUE(Pump(operation));
        operation->Release();
    }

    TEST_F(SceneLoadingTest, ASingleLoadDropsThePlatformTouchesAndAnAdditiveOneDoesNot)
    {
        ZolvaInitializeInput(false);
        // Three frames bring the frame number above 1, the value it has after a reset. Without
        // them, a reset by the single load could not be told from no change at all.
        for (int frame = 0; frame < 3; ++frame)
            ZolvaUpdateTouchesForFrame();
        const uint32_t before = ZolvaGetTouchFrameNumber();
        ASSERT_GT(before, 1u);
        LoadSceneOperation* additive = Load("A", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(additive));
        EXPECT_EQ(before, ZolvaGetTouchFrameNumber()) << "an additive load keeps the touches";
        LoadSceneOperation* single = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(single));
        EXPECT_EQ(1u, ZolvaGetTouchFrameNumber()) << "a single load resets the touch table";
        ZolvaShutdownInput();
        additive->Release();
        single->Release();
    }

    TEST_F(SceneLoadingTest, UnknownScenesAreRefusedWithTheBuildSettingsTexts)
    {
        LogCapture log;
        // Nothing is returned when a scene is refused, so there is no operation to pump or
        // release; the reason is found in the log only.
        EXPECT_EQ(nullptr, LoadSceneAsyncByIndex(m_Folder.Path().c_str(), 7, kSceneLoadSingle));
        EXPECT_EQ(nullptr, LoadSceneAsyncByName(m_Folder.Path().c_str(), "", kSceneLoadSingle));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Scene with build index: 7 couldn't be loaded because it has not been added to the build "
                                                "settings.\nTo add a scene to the build settings use the menu File->Build Settings..."));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"));
    }
}

namespace
{
    // The level managers follow one another in the context, starting at the occlusion culling
    // entry. A kind is the offset from there; the tests below use 1 for render settings and 2 for
    // lightmap settings.
    const RTTI* LevelManagerTypeAt(int index) { return GetManagerContext().m_ManagerTypes[ManagerContext::kOcclusionCullingSettings + index]; }

    // What the scene held when the awake callbacks ran around the post-load pass.
    struct AwakeWitness
    {
        // Stays null if the callback runs with no scene being integrated; the two values below
        // then keep their defaults as well.
        ZolvaScene* integrating = nullptr;
        size_t rootsBefore = 0;
        bool managerAttachedBefore = false;
        // The instance id of the level file's first stored render settings, asked for before the
        // load: the read gives the object that id (the scene's objects leave the file's mapping
        // once read, so it cannot be asked for later).
        InstanceID firstStoredRender = kInstanceIDNone;
        std::string levelPath;
        // Lets the test tell a callback that never ran from one that ran and found nothing, and
        // shows if it ran more than once.
        int calls = 0;
    } gWitness;
    int gSceneChanges = 0;
    int gSingleLoads = 0;
    void CountSceneChange() { ++gSceneChanges; }
    void CountSingleLoad() { ++gSingleLoads; }
    void WitnessBeforeAwake()
    {
        ++gWitness.calls;
        gWitness.integrating = GetSceneManager().GetIntegratingScene();
        if (gWitness.integrating != nullptr)
        {
            gWitness.rootsBefore = gWitness.integrating->GetRootCount();
            gWitness.managerAttachedBefore = gWitness.integrating->GetLevelManager(1) != nullptr;
        }
    }

    std::vector<std::pair<std::string, SceneLoadTimings>> gTimings;
    // The name is copied into a string, so the entry does not depend on how long the passed
    // pointer stays valid.
    void RecordTimings(const SceneLoadTimings& timings, const char* name) { gTimings.emplace_back(name, timings); }

    TEST_F(SceneLoadingTest, ScenesCarryTheirRecordAndLevelManagers)
    {
        // Two render settings (the second is refused), a global manager that a level file must not
        // bring in, and no lightmap settings (made with defaults).
        Build("M", "@RenderSettings\n@RenderSettings\n@TimeManager\nRoot - 0 0 0\nChild Root 0 1 0\n");
        GlobalCallbacks::Get().beforeSceneAwake.Register(&WitnessBeforeAwake);
        GlobalCallbacks::Get().afterSceneChange.Register(&CountSceneChange);
        GlobalCallbacks::Get().singleSceneLoaded.Register(&CountSingleLoad);
        gWitness = AwakeWitness();
        gWitness.levelPath = (m_Folder / "M/level0");
        gWitness.firstStoredRender = GetPersistentManager().GetInstanceIDFromPathAndPathID(gWitness.levelPath.c_str(), 1);
        gSceneChanges = gSingleLoads = 0;
        gTimings.clear();
        LoadSceneOperation::sceneLoadTimings.Register(&RecordTimings);
        LogCapture log;
        // Built here instead of through Load, which passes no scene path or build index. The name
        // "Managed" and the index 3 expected below come from these two arguments.
        LoadSceneOperation* operation = new (kMemTempAlloc, alignof(LoadSceneOperation), __FILE__, __LINE__)
            LoadSceneOperation((m_Folder / "M/level0").c_str(), (m_Folder / "M/sharedassets0.assets").c_str(), kSceneLoadSingle,
                               "Assets/Scenes/Managed.zolva", 3);
        GetPreloadManager().QueueOperation(operation);
        ASSERT_TRUE(Pump(operation));
        // Removed before the additive load further down, which would otherwise overwrite what the
        // witness saw. The two counters stay registered on purpose until that load is done.
        GlobalCallbacks::Get().beforeSceneAwake.Unregister(&WitnessBeforeAwake);
        LoadSceneOperation::sceneLoadTimings.Unregister(&RecordTimings);
        ASSERT_EQ(1u, gTimings.size());
        EXPECT_EQ("Managed", gTimings[0].first);
        EXPECT_EQ(3, gTimings[0].second.buildIndex);
        // The finishing part is contained in the total, so the total can never be the smaller one.
        EXPECT_GE(gTimings[0].second.totalMs, gTimings[0].second.finishMs);
        EXPECT_GE(gTimings[0].second.finishMs, 0.0f);
        ZolvaScene* scene = operation->GetResult().scene;
        ASSERT_NE(nullptr, scene);

        EXPECT_STREQ("Assets/Scenes/Managed.zolva", scene->GetPath().c_str());
        EXPECT_STREQ("Managed", scene->GetName().c_str());
        EXPECT_EQ(3, scene->GetBuildIndex());
        EXPECT_EQ(ZolvaScene::kLoaded, scene->GetState());
        EXPECT_LT(scene->GetHandle(), 0) << "a run-time id";
        EXPECT_EQ(scene, GetSceneManager().GetSceneByHandle(scene->GetHandle()));
        EXPECT_EQ(&GetDontDestroyOnLoadScene(), GetSceneManager().GetSceneByHandle(GetDontDestroyOnLoadScene().GetHandle()));
        EXPECT_STREQ("DontDestroyOnLoad", GetDontDestroyOnLoadScene().GetName().c_str());
        EXPECT_EQ(nullptr, GetSceneManager().GetSceneByHandle(0));
        for (uint8_t byte : std::vector<uint8_t>(scene->GetGUID(), scene->GetGUID() + 16))
            EXPECT_EQ(0, byte);

        EXPECT_EQ(1, gWitness.calls);
        EXPECT_EQ(scene, gWitness.integrating);
        EXPECT_TRUE(gWitness.managerAttachedBefore) << "managers are attached before the post-load pass";
        // Root is already in the scene's list at this point. Child does not count, because only
        // objects without a parent are listed.
        EXPECT_EQ(1u, gWitness.rootsBefore);

        EXPECT_TRUE(log.Contains(kLogTypeError, "Multiple managers are loaded of type: RenderSettings"));
        Object* render = scene->GetLevelManager(1);
        ASSERT_NE(nullptr, render);
        EXPECT_EQ(gWitness.firstStoredRender, render->GetInstanceID()) << "the first manager of a kind is kept";
        EXPECT_EQ(render, GetManagerPtrFromContext(ManagerContext::kRenderSettings)) << "a single load installs its managers";
        Object* lightmap = scene->GetLevelManager(2);
        ASSERT_NE(nullptr, lightmap);
        EXPECT_FALSE(lightmap->IsPersistent()) << "made with defaults";
        EXPECT_STREQ("LightmapSettings", lightmap->GetName());
        // These two kinds may have no registered type. A manager is expected exactly when the type
        // exists, so the check holds either way.
        for (int kind : {0, 3})
            EXPECT_EQ(LevelManagerTypeAt(kind) != nullptr, scene->GetLevelManager(kind) != nullptr) << kind;
        // The managers are stored first and in source order, so the time manager on the third line
        // is asked for under path id 3.
        const InstanceID storedTime = GetPersistentManager().GetInstanceIDFromPathAndPathID((m_Folder / "M/level0").c_str(), 3);
        EXPECT_EQ(nullptr, Object::IDToPointer(storedTime)) << "a global manager in a level file is not loaded";

        // What scripts see of it: a Scene value is the handle.
        ScriptingSceneValue active{0};
        SceneManager_GetActiveScene_Injected(active);
        EXPECT_EQ(scene->GetHandle(), active.handle);
        EXPECT_EQ(3, Scene_GetBuildIndexInternal(active.handle));
        // An unknown handle gives -1, and below a null name, rather than the data of some other
        // scene.
        EXPECT_EQ(-1, Scene_GetBuildIndexInternal(12345));
        EXPECT_EQ(nullptr, Scene_GetNameInternal(12345));

        // An additive load keeps the active scene and its managers installed.
        LoadSceneOperation* additive = Load("B", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(additive));
        ZolvaScene* b = additive->GetResult().scene;
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(scene, GetSceneManager().GetActiveScene());
        EXPECT_EQ(render, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
        ASSERT_NE(nullptr, b->GetLevelManager(1));
        // The source of B lists no managers, yet the scene has render settings of its own that are
        // not shared with the active scene.
        EXPECT_NE(render, b->GetLevelManager(1));
        // Left registered until the additive load had finished, so the counts below cover both
        // kinds of load.
        GlobalCallbacks::Get().afterSceneChange.Unregister(&CountSceneChange);
        GlobalCallbacks::Get().singleSceneLoaded.Unregister(&CountSingleLoad);
        EXPECT_EQ(1, gSceneChanges) << "only the single load runs the after-change housekeeping";
        EXPECT_EQ(1, gSingleLoads);

        // Making the other scene active installs its managers.
        EXPECT_TRUE(GetSceneManager().SetActiveScene(b));
        // Activating the scene that is already active reports false, so the result says whether
        // anything changed.
        EXPECT_FALSE(GetSceneManager().SetActiveScene(b)) << "already active";
        EXPECT_EQ(b->GetLevelManager(1), GetManagerPtrFromContext(ManagerContext::kRenderSettings));
        operation->Release();
        additive->Release();
    }

    // A refused second manager of a kind is destroyed with its scene: left alive, it would keep an
    // id that a later persistent manager hands out again, and a new scene's references to that id
    // would reach the stale manager instead of their own objects.
    TEST_F(SceneLoadingTest, ARefusedDuplicateManagerGoesWithItsScene)
    {
        Build("D", "@RenderSettings\n@RenderSettings\nRoot - 0 0 0\n");
        const std::string level = (m_Folder / "D/level0");
        const InstanceID kept = GetPersistentManager().GetInstanceIDFromPathAndPathID(level.c_str(), 1);
        // Takes a snapshot of the ids of all render settings alive now. Ids are kept rather than
        // pointers, so the sets can still be compared after objects are destroyed.
        auto renderSettingsNow = []() {
            dynamic_array<Object*> found(kMemTempAlloc);
            FindObjectsOfType(TypeOf<RenderSettings>(), found);
            std::set<InstanceID> ids;
            for (Object* object : found)
                ids.insert(object->GetInstanceID());
            return ids;
        };
        const std::set<InstanceID> before = renderSettingsNow();
        LoadSceneOperation* first = Load("D", kSceneLoadSingle);
        {
            LogCapture log;
            ASSERT_TRUE(Pump(first));
            EXPECT_TRUE(log.Contains(kLogTypeError, "Multiple managers are loaded of type: RenderSettings"));
        }
        ZolvaScene* scene = first->GetResult().scene;
        ASSERT_NE(nullptr, scene);
        ASSERT_NE(nullptr, scene->GetLevelManager(1));
        EXPECT_EQ(kept, scene->GetLevelManager(1)->GetInstanceID());
        // The load brought two: the one the scene keeps and the refused one.
        std::set<InstanceID> added;
        // Leaves out what existed before the load and the manager the scene keeps; what remains is
        // the refused one. The scene itself gives no access to it, so it has to be found this way.
        for (InstanceID id : renderSettingsNow())
            if (before.count(id) == 0 && id != kept)
                added.insert(id);
        ASSERT_EQ(1u, added.size()) << "the refused manager is loaded with the scene";
        const InstanceID refused = *added.begin();
        EXPECT_GT(refused, 0) << "a stored object's id";

        LoadSceneOperation* second = Load("B", kSceneLoadSingle);
        ASSERT_TRUE(Pump(second));
        EXPECT_EQ(nullptr, Object::IDToPointer(kept));
        EXPECT_EQ(nullptr, Object::IDToPointer(refused)) << "the refused manager goes with its scene";
        first->Release();
        second->Release();

        // With a persistent manager of its own the test starts ids over, as a new process would:
        // the next scene's hierarchy must come out whole.
        if (!m_OwnPersistentManager)
            return;
        // Everything tied to the old manager goes before that manager does, because the sweep
        // looks the objects up through it.
        FreeScenesAndFileObjects();
        CleanupPersistentManager();
        // m_OwnPersistentManager is still true, so TearDown cleans up this second manager as it
        // would have the first.
        InitPathNamePersistentManager();
        LoadSceneOperation* third = Load("A", kSceneLoadSingle);
        {
            LogCapture log;
            ASSERT_TRUE(Pump(third));
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().message;
        }
        ZolvaScene* a = third->GetResult().scene;
        ASSERT_NE(nullptr, a);
        EXPECT_EQ((std::set<std::string>{"Root", "Other"}), RootNames(a));
        Transform* root = a->GetFirstRoot();
        ASSERT_NE(nullptr, root);
        // Stops the test if the child is not there, because the next line takes child 0. The same
        // holds one level further down.
        ASSERT_EQ(1u, root->GetChildrenCount());
        Transform* child = root->GetChild(0);
        ASSERT_NE(nullptr, child);
        EXPECT_STREQ("Child", child->GetGameObject()->GetName());
        ASSERT_EQ(1u, child->GetChildrenCount());
        EXPECT_STREQ("GrandChild", child->GetChild(0)->GetGameObject()->GetName());
        third->Release();
    }

    TEST_F(SceneLoadingTest, TheLastLoadedSceneCannotBeUnloaded)
    {
        LoadSceneOperation* first = Load("A", kSceneLoadSingle);
        ASSERT_TRUE(Pump(first));
        ZolvaScene* a = first->GetResult().scene;
        LoadSceneOperation* second = Load("B", kSceneLoadAdditive);
        // Holds B in the loading state, so two scenes are listed while only one of them is loaded.
        second->SetAllowSceneActivation(false);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (second->GetStatus() != PreloadManagerOperation::kBackgroundDone && std::chrono::steady_clock::now() < end)
            GetPreloadManager().UpdatePreloading();
        ZolvaScene* loading = second->GetScene();
        {
            LogCapture log;
            EXPECT_FALSE(GetSceneManager().UnloadScene(loading));
            EXPECT_TRUE(log.Entries().empty()) << "a loading scene is refused silently";
            // B does not count as another scene while it is still loading, so A is the last loaded
            // one and is refused, this time with a warning.
            EXPECT_FALSE(GetSceneManager().UnloadScene(a));
            EXPECT_TRUE(log.Contains(kLogTypeWarning, "Unloading the last loaded scene " + (m_Folder / "A/level0") +
                                                          "(build index: -1), is not supported. Please use "
                                                          "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
            // Both refusals left the list as it was.
            EXPECT_EQ(2u, GetSceneManager().GetLoadedScenes().size());
        }
        second->SetAllowSceneActivation(true);
        ASSERT_TRUE(Pump(second));
        // Merging moves the roots over and unloads the emptied scene.
        Build("C", "Visitor - 0 0 0\n");
        LoadSceneOperation* third = Load("C", kSceneLoadAdditive);
        ASSERT_TRUE(Pump(third));
        ZolvaScene* c = third->GetResult().scene;
        ASSERT_NE(nullptr, c);
        ASSERT_NE(nullptr, c->GetFirstRoot());
        // This is the id of the Visitor root that came with C; it is used to follow that object
        // through the merge.
        const InstanceID lonely = c->GetFirstRoot()->GetInstanceID();
        const size_t rootsBefore = loading->GetRootCount();
        // The first scene is the source and is gone afterwards, so c must not be used below this
        // line. The list drops from three scenes to two.
        GetSceneManager().MergeScenes(c, loading);
        EXPECT_EQ(rootsBefore + 1, loading->GetRootCount());
        EXPECT_NE(nullptr, Object::IDToPointer(lonely)) << "merged objects live on";
        EXPECT_EQ(2u, GetSceneManager().GetLoadedScenes().size());
        third->Release();

        // With a second loaded scene the active one can go; the other becomes active.
        const InstanceID root = a->GetFirstRoot()->GetInstanceID();
        // Now allowed, because B has finished loading. The root's id was noted before the call,
        // since a can no longer be asked for it afterwards.
        EXPECT_TRUE(GetSceneManager().UnloadScene(a));
        EXPECT_EQ(nullptr, Object::IDToPointer(root));
        EXPECT_EQ(loading, GetSceneManager().GetActiveScene());
        EXPECT_EQ(1u, GetSceneManager().GetLoadedScenes().size());
        first->Release();
        second->Release();
    }
}
