// Scene loads on the running player, once per process: a scene found by name in a loaded asset
// bundle is read from the bundle's own files, and a scene's shared assets are integrated over
// several real frames, each frame within the preload budget, before the scene activates.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/IEnlighten.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerContentPackages.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/PlayerSandbox.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Tools/ContentBuilder/AssetBundleWriter.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    int gExitStatus = -1;
    void RecordExit(int status) { gExitStatus = status; }

    TemporaryFolder* gSandbox = nullptr;

    // The player runs for the whole program on a small data folder.
    class RunningPlayer : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            gSandbox = new TemporaryFolder();
            TemporaryFolder& sandbox = *gSandbox;
            SetZolvaExitFunction(&RecordExit);
            const std::string command = PreparePlayerSandbox(sandbox, "[BuildSettings]\nscene = Assets/Start.zolva\nm_Version = 2018.2.8f1\n", "A - 0 0 0\n");
            ASSERT_EQ(0, std::system(command.c_str())) << command;
            ZolvaInitStartupTime();
            const char* argv[] = {"player"};
            ZolvaInitRuntime(1, argv);
            InstallEnginePlayer();
            ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
            ZolvaInitApplicationGraphics();
            ZolvaLoadApplication();
            ASSERT_EQ(-1, gExitStatus);
            ASSERT_TRUE(PlayerLoadFirstSceneSucceeded());
        }
        void TearDown() override
        {
            ZolvaCleanup();
            delete gSandbox;
        }
    };
    ::testing::Environment* const gPlayer = ::testing::AddGlobalTestEnvironment(new RunningPlayer());

    // Game objects "name parent" (parent "-" for a root) written as a level file; the objects
    // made for writing are destroyed again.
    std::vector<std::uint8_t> LevelBytes(const std::vector<std::pair<std::string, std::string> >& objects)
    {
        ContentBuilder::ObjectFileBuilder level;
        std::vector<GameObject*> made;
        std::int64_t pathID = 1;
        for (const auto& object : objects)
        {
            GameObject* gameObject = CreateGameObject(object.first.c_str(), "Transform", nullptr);
            Transform* transform = gameObject->QueryComponent<Transform>();
            for (GameObject* parent : made)
                if (object.second == parent->GetName())
                    transform->SetParent(parent->QueryComponent<Transform>(), false);
            made.push_back(gameObject);
            level.AddObject(gameObject, pathID++);
            level.AddObject(transform, pathID++);
        }
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(level.Write(bytes, &error)) << error;
        DestroyObjectHighLevel(made.front(), true);
        return bytes;
    }

    void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }

    std::vector<std::string> RootNames(ZolvaScene& scene)
    {
        std::vector<std::string> names;
        const SceneRootListNode& head = scene.GetRootListHead();
        for (const SceneRootListNode* node = head.next; node != &head; node = node->next)
            names.push_back(node->owner->GetGameObject()->GetName());
        return names;
    }

    // A fake clock for the budget: every reading is one millisecond later. The preload thread
    // reads it too.
    std::atomic<std::uint64_t> gFakeTicks{0};
    std::uint64_t OneMillisecondPerReading() { return gFakeTicks.fetch_add(1000000) + 1000000; }
}

TEST(SceneLoadFromBundle, ASceneNamedByALoadedBundleIsReadFromTheBundlesFiles)
{
    // A streamed-scene bundle: its first file holds the AssetBundle (the scene's shared assets),
    // the second the scene's objects, named as the bundle's scene lookup derives them.
    ContentBuilder::AssetBundleContent content;
    content.assetBundleName = "scenes/intro";
    content.fileName = "BuildPlayer-Intro.sharedAssets";
    content.isStreamedSceneAssetBundle = true;
    content.container.push_back({"Assets/Scenes/Intro.zolva", nullptr, {}});
    std::vector<ContentBuilder::BundleNode> nodes;
    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildAssetBundleNodes(content, nodes, &error)) << error;
    ContentBuilder::BundleNode level;
    level.path = "BuildPlayer-Intro";
    level.bytes = LevelBytes({{"IntroRoot", "-"}, {"IntroChild", "IntroRoot"}, {"IntroOther", "-"}});
    level.flags = kNodeSerializedFile;
    nodes.push_back(level);
    const std::string bundlePath = *gSandbox / "intro.bundle";
    ASSERT_TRUE(ContentBuilder::WriteAssetBundleArchive(nodes, bundlePath, ContentBuilder::ArchiveOptions(), nullptr, &error)) << error;

    {
        // Not loaded yet: the build settings do not know the scene either.
        LogCapture log;
        EXPECT_EQ(nullptr, LoadSceneAsyncByName(GetPlayerDataFolder(), "Intro", kSceneLoadAdditive));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Scene 'Intro' couldn't be loaded because it has not been added to the build settings or the "
                                                "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."));
    }

    AssetBundle* bundle = LoadAssetBundleFromFile(bundlePath.c_str(), 0);
    ASSERT_NE(nullptr, bundle);
    LoadSceneOperation* load = LoadSceneAsyncByName(GetPlayerDataFolder(), "Intro", kSceneLoadAdditive);
    ASSERT_NE(nullptr, load);
    GetPreloadManager().CompleteAllNow();
    ZolvaScene* scene = load->GetResult().scene;
    ASSERT_NE(nullptr, scene) << load->GetResult().error.c_str();
    load->Release();
    EXPECT_EQ("Assets/Scenes/Intro.zolva", std::string(scene->GetPath().c_str()));
    EXPECT_EQ("Intro", std::string(scene->GetName().c_str()));
    EXPECT_EQ(-1, scene->GetBuildIndex());
    EXPECT_EQ(ZolvaScene::kLoaded, scene->GetState());
    EXPECT_EQ((std::vector<std::string>{"IntroRoot", "IntroOther"}), RootNames(*scene));
    // The bundle keeps its scene files open.
    const std::string prefix = std::string("archive:/") + bundle->m_ArchiveStorage->GetMountPrefix().c_str();
    EXPECT_TRUE(IsBundleRegisteredFile((prefix + "BuildPlayer-Intro").c_str()));
    EXPECT_TRUE(IsBundleRegisteredFile((prefix + "BuildPlayer-Intro.sharedAssets").c_str()));
    // A file the player opened itself is no bundle's.
    EXPECT_FALSE(IsBundleRegisteredFile(AppendPathName(GetPlayerDataFolder(), core::string("level0"))));

    EXPECT_TRUE(GetSceneManager().UnloadScene(scene));
    UnloadAssetBundle(bundle, true);
    LogCapture log;
    EXPECT_EQ(nullptr, LoadSceneAsyncByName(GetPlayerDataFolder(), "Intro", kSceneLoadAdditive)) << "the bundle is gone";
    EXPECT_TRUE(log.Contains(kLogTypeError, "Scene 'Intro' couldn't be loaded because it has not been added to the build settings or the "
                                            "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."))
        << ::testing::PrintToString(log.Entries().size());
}

namespace
{
    std::vector<std::pair<std::string, SceneLoadTimings>> gSlicedTimings;
    void RecordSlicedTimings(const SceneLoadTimings& timings, const char* name) { gSlicedTimings.emplace_back(name, timings); }
}

TEST(SceneLoadTimeSliced, SharedAssetsIntegrateOverFramesWithinTheBudgetBeforeActivation)
{
    // A scene whose shared assets hold many meshes (a type integrated in slices).
    const int kMeshCount = 40;
    const std::string folder = gSandbox->MakeFolder("Sliced");
    {
        ContentBuilder::ObjectFileBuilder shared;
        std::vector<Object*> made;
        for (int i = 0; i < kMeshCount; ++i)
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            mesh->SetName(("Mesh" + std::to_string(i)).c_str());
            shared.AddObject(mesh, 2 + i);
            made.push_back(mesh);
        }
        std::string error;
        ASSERT_TRUE(shared.WriteToFile(folder + "/sharedassets1.assets", &error)) << error;
        for (Object* object : made)
            DestroySingleObject(object);
        WriteBytes(folder + "/level1", LevelBytes({{"SlicedRoot", "-"}}));
    }

    const int budget = PreloadManager::GetBudgetForPriority(GetPreloadManager().GetThreadPriority());
    gSlicedTimings.clear();
    LoadSceneOperation::sceneLoadTimings.Register(&RecordSlicedTimings);
    SetPreloadTickSourceForTests(&OneMillisecondPerReading);
    LoadSceneOperation* load = new (kMemTempAlloc, alignof(LoadSceneOperation), __FILE__, __LINE__)
        LoadSceneOperation((folder + "/level1").c_str(), (folder + "/sharedassets1.assets").c_str(), kSceneLoadAdditive);
    GetPreloadManager().QueueOperation(load);
    ZolvaScene* scene = load->GetScene();
    PersistentManager& persistent = GetPersistentManager();

    // Frames of the real loop; each one integrates at most what the budget allows.
    int frames = 0;
    int framesThatIntegrated = 0;
    int largestSlice = 0;
    size_t pendingBefore = 0;
    bool activatedWhileObjectsWaited = false;
    // Frames are fast and the background read runs on its own thread: the loop is bounded in
    // wall time, not in frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        if (load->GetStatus() == PreloadManagerOperation::kQueued)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        pendingBefore = persistent.GetPendingObjectCount();
        ZolvaPlayerLoop(true);
        ++frames;
        const size_t pendingAfter = persistent.GetPendingObjectCount();
        if (pendingAfter < pendingBefore)
        {
            ++framesThatIntegrated;
            largestSlice = std::max(largestSlice, (int)(pendingBefore - pendingAfter));
        }
        if (load->IsDone() && pendingBefore > 0 && pendingAfter == pendingBefore)
            activatedWhileObjectsWaited = true;
    }
    SetPreloadTickSourceForTests(nullptr);
    LoadSceneOperation::sceneLoadTimings.Unregister(&RecordSlicedTimings);
    ASSERT_TRUE(load->IsDone()) << "not done after " << frames << " frames";
    // The load's timings, on a clock that advances 1 ms a reading: the background part, the
    // time-sliced integration (every step that integrated took at least one reading's worth),
    // the activation, and the whole.
    ASSERT_EQ(1u, gSlicedTimings.size());
    const SceneLoadTimings& timings = gSlicedTimings[0].second;
    EXPECT_EQ("level1", gSlicedTimings[0].first);
    EXPECT_EQ(-1, timings.buildIndex);
    EXPECT_GE(timings.backgroundMs, 1.0f);
    EXPECT_GE(timings.timeSlicedMs, (float)framesThatIntegrated);
    EXPECT_GE(timings.finishMs, 1.0f);
    EXPECT_LT(timings.finishMs, timings.timeSlicedMs);
    // Slices integrate what the loading thread has already read while it reads on, so the sliced
    // span overlaps the background one; the activation starts only after the background ended.
    EXPECT_GE(timings.totalMs, timings.backgroundMs + timings.finishMs);
    ASSERT_NE(nullptr, load->GetResult().scene) << load->GetResult().error.c_str();
    EXPECT_EQ(scene, load->GetResult().scene);
    // One reading a millisecond: a frame has room for fewer objects than its budget in ms.
    EXPECT_GE(framesThatIntegrated, kMeshCount / budget);
    EXPECT_LE(largestSlice, budget);
    EXPECT_GT(largestSlice, 0);
    EXPECT_FALSE(activatedWhileObjectsWaited);
    EXPECT_EQ(0u, persistent.GetPendingObjectCount());
    EXPECT_EQ((std::vector<std::string>{"SlicedRoot"}), RootNames(*scene));
    // Every mesh was read and integrated (they are findable).
    dynamic_array<Object*> meshes(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Mesh>(), meshes);
    int sliced = 0;
    for (Object* mesh : meshes)
        sliced += std::string(mesh->GetName()).rfind("Mesh", 0) == 0 ? 1 : 0;
    EXPECT_EQ(kMeshCount, sliced);
    load->Release();
}

namespace
{
    // Records what a scene load asks of the lighting runtime; the scene's lighting data takes
    // lightingSteps calls to load.
    class RecordingLighting : public IEnlighten
    {
    public:
        std::mutex mutex;
        std::vector<std::string> calls;
        int lightingSteps = 3;
        int sceneHandle = 0;
        Object* settings = nullptr;
        int mode = -1;
        int budget = -1;

        void Record(const char* call)
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(call);
        }
        void BeginSceneLoad() override { Record("BeginSceneLoad"); }
        // The rest of the interface is not reached by a scene load: recorded, to show it is not.
        bool SetRendererEmissive(const Object*, const float*) override { Record("SetRendererEmissive"); return false; }
        bool QueueRendererMaterialUpdate(int) override { Record("QueueRendererMaterialUpdate"); return false; }
        void OnSceneLoaded(int, int) override { Record("OnSceneLoaded"); }
        void SyncSceneSystems(int, bool, const core::string&) override { Record("SyncSceneSystems"); }
        bool PreloadSceneData(int, int, const LightmapSettings*) override { Record("PreloadSceneData"); return true; }
        void QueueAllMaterialUpdates() override { Record("QueueAllMaterialUpdates"); }
        void InvalidateEnvironment() override { Record("InvalidateEnvironment"); }
        bool AreSystemsUpToDate() const override { return true; }
        bool GetBlockingUpdate() const override { return false; }
        void SetBlockingUpdate(bool) override { Record("SetBlockingUpdate"); }
        uint32_t GetEnvironmentResolution() const override { return 8; }
        bool SetEnvironmentData(const float*, size_t) override { Record("SetEnvironmentData"); return false; }
        void RefreshSystems() override { Record("RefreshSystems"); }
        void ResetPendingState() override { Record("ResetPendingState"); }
        bool LoadSceneLighting(int budgetMs, int handle, Object* lightmapSettings, int loadMode) override
        {
            Record("LoadSceneLighting");
            budget = budgetMs;
            sceneHandle = handle;
            settings = lightmapSettings;
            mode = loadMode;
            return --lightingSteps <= 0;
        }
    };
}

TEST(SceneLoadLighting, TheLightingRuntimeHearsOfTheLoadAndLoadsTheScenesLightingBeforeActivation)
{
    const std::string folder = gSandbox->MakeFolder("Lit");
    {
        ContentBuilder::ObjectFileBuilder level;
        LightmapSettings* stored = CreateObjectFromCode<LightmapSettings>();
        level.AddObject(stored, 1);
        GameObject* root = CreateGameObject("LitRoot", "Transform", nullptr);
        level.AddObject(root, 2);
        level.AddObject(root->QueryComponent<Transform>(), 3);
        std::string error;
        ASSERT_TRUE(level.WriteToFile(folder + "/level1", &error)) << error;
        DestroyObjectHighLevel(root, true);
        DestroySingleObject(stored);
    }
    LightmapSettings* active = dynamic_zolva_cast<LightmapSettings>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
    ASSERT_NE(nullptr, active);
    const int budget = PreloadManager::GetBudgetForPriority(GetPreloadManager().GetThreadPriority());

    // Realtime lightmaps on the active scene's settings: the systems are refreshed, then the
    // pending state reset, after the read; off: neither.
    for (bool realtime : {true, false})
    {
        SCOPED_TRACE(realtime ? "realtime lightmaps" : "no realtime lightmaps");
        RecordingLighting lighting;
        SetGlobalIlluminationInterface(&lighting);
        active->GetGISettings().m_EnableRealtimeLightmaps = realtime;
        LoadSceneOperation* load = new (kMemTempAlloc, alignof(LoadSceneOperation), __FILE__, __LINE__)
            LoadSceneOperation((folder + "/level1").c_str(), "", kSceneLoadAdditive);
        GetPreloadManager().QueueOperation(load);
        ZolvaScene* scene = load->GetScene();
        const int handle = scene->GetHandle();
        int lightingCallsAtDone = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
        {
            if (load->GetStatus() == PreloadManagerOperation::kQueued)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ZolvaPlayerLoop(true);
        }
        SetGlobalIlluminationInterface(nullptr);
        active->GetGISettings().m_EnableRealtimeLightmaps = false;
        ASSERT_TRUE(load->IsDone());
        ASSERT_EQ(scene, load->GetResult().scene) << load->GetResult().error.c_str();
        lightingCallsAtDone = (int)std::count(lighting.calls.begin(), lighting.calls.end(), "LoadSceneLighting");
        std::vector<std::string> expected = {"BeginSceneLoad"};
        if (realtime)
            expected.insert(expected.end(), {"RefreshSystems", "ResetPendingState"});
        expected.insert(expected.end(), {"LoadSceneLighting", "LoadSceneLighting", "LoadSceneLighting"});
        // Once merged, the activated scene is handed over with its load mode.
        expected.push_back("OnSceneLoaded");
        // The scene's lighting is asked for only once the loading thread has read the scene.
        EXPECT_EQ(expected, lighting.calls);
        // Activation waited until the lighting answered true on its third call.
        EXPECT_EQ(3, lightingCallsAtDone);
        EXPECT_EQ(0, lighting.lightingSteps);
        EXPECT_EQ(handle, lighting.sceneHandle);
        ASSERT_NE(nullptr, lighting.settings);
        EXPECT_TRUE(lighting.settings->Is<LightmapSettings>());
        EXPECT_NE(active, lighting.settings) << "the loaded scene's own settings, not the active scene's";
        EXPECT_EQ((int)kSceneLoadAdditive, lighting.mode);
        EXPECT_EQ(budget, lighting.budget);
        EXPECT_EQ((std::vector<std::string>{"LitRoot"}), RootNames(*scene));
        load->Release();
        EXPECT_TRUE(GetSceneManager().UnloadScene(scene));
    }
}

TEST(PlayerContentPackagesLoad, PackagesLoadAfterTheirDependenciesAndABrokenOneIsReported)
{
    // "a/top" comes first by name but depends on "z/base".
    const std::string sources = gSandbox->MakeFolder("PackageSources");
    std::ofstream(sources + "/top.bundle.txt") << "name = a/top\ndepends = z/base\nasset assets/top/heart.mesh Mesh Heart preload z/base:assets/base/skin.mat\n";
    std::ofstream(sources + "/base.bundle.txt") << "name = z/base\nasset assets/base/skin.mat Material Skin\n";
    const std::string out = gSandbox->MakeFolder("Packages");
    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildBundlesFromSources(sources, out, "Bundles", &error)) << error;

    SetPlayerVerbose(true);
    {
        LogCapture log;
        EXPECT_EQ(2, PlayerLoadContentPackages(out.c_str()));
        EXPECT_EQ(2, GetPlayerContentPackageCount());
        std::vector<std::string> loaded;
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message.rfind("Loaded content package", 0) == 0)
                loaded.push_back(entry.message);
        EXPECT_EQ((std::vector<std::string>{"Loaded content package 'z/base': 1 assets", "Loaded content package 'a/top': 1 assets"}), loaded);
        EXPECT_EQ(0u, log.Count(kLogTypeError));
        PlayerUnloadContentPackages();
        EXPECT_EQ(0, GetPlayerContentPackageCount());
    }
    {
        // A damaged package is reported, and so is the package that needs it; neither loads.
        std::filesystem::resize_file(out + "/z_base.bundle", std::filesystem::file_size(out + "/z_base.bundle") / 2);
        LogCapture log;
        EXPECT_EQ(0, PlayerLoadContentPackages(out.c_str()));
        EXPECT_TRUE(log.Contains(kLogTypeError, "The content package 'z/base' could not be loaded."));
        EXPECT_TRUE(log.Contains(kLogTypeError, "The content package 'a/top' is not loaded: a package it depends on failed."));
        PlayerUnloadContentPackages();
    }
    {
        // No packages folder: nothing to load; verbose runs say so, as a plain log line.
        LogCapture log;
        const std::string missing = *gSandbox / "NoPackages";
        EXPECT_EQ(0, PlayerLoadContentPackages(missing.c_str()));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_TRUE(log.Contains(kLogTypeLog, "No content packages: '" + missing + "/Bundles' does not exist"));
    }
    SetPlayerVerbose(false);
    {
        // Quiet runs report nothing for it.
        LogCapture log;
        EXPECT_EQ(0, PlayerLoadContentPackages((*gSandbox / "NoPackages").c_str()));
        EXPECT_EQ(0u, log.Entries().size());
    }
}
