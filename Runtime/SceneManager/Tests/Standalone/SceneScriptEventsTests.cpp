// The scene events scripts hear (loaded, unloaded, active scene changed) and the script entry to
// asynchronous scene loads, in their own process: the scripting runtime and the scripting manager
// start once. A recording class takes the place of the script layer's SceneManager methods in the
// core class table.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/AsyncOperationBindings.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/SceneManagerBindings.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kEventsAssembly[] = "SceneScriptEventsTests.dll";
const char kLoadBinding[] = "ZolvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal";

// The script Scene value as the recording methods receive it.
struct RecordedScene
{
    int32_t m_Handle;
};

std::vector<std::string> g_Events;
bool g_RaiseOnLoaded = false;

std::string Handle(RecordedScene scene) { return std::to_string(scene.m_Handle); }
void Recorder_SceneLoaded(RecordedScene scene, int32_t mode)
{
    g_Events.push_back("loaded " + Handle(scene) + " mode " + std::to_string(mode));
    if (g_RaiseOnLoaded)
        kavrin_raise_invalid_operation("a subscriber failed");
}
void Recorder_SceneUnloaded(RecordedScene scene) { g_Events.push_back("unloaded " + Handle(scene)); }
void Recorder_ActiveSceneChanged(RecordedScene previous, RecordedScene next)
{
    g_Events.push_back("active " + Handle(previous) + " -> " + Handle(next));
}

std::string H(const ZolvaScene* scene) { return std::to_string(scene->GetHandle()); }

bool Logged(const LogCapture& log, LogType type, const std::string& part)
{
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.type == type && entry.message.find(part) != std::string::npos)
            return true;
    return false;
}

class SceneScriptEvents : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        ModuleManager& modules = ModuleManager::Get();
        modules.InitializeModules();
        modules.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);

        MonoManager* manager = StartManagedRuntimeForTests(kEventsAssembly);
        {
            LogCapture log;
            manager->PostLoadStartup();
        }
        CoreScriptingClasses* table = GetCoreScriptingClasses();
        // The script layer's own methods are found by the fill: the table knows them by name.
        EXPECT_NE(nullptr, table->entries[kCoreSceneManagerInternalSceneLoaded]);
        EXPECT_NE(nullptr, table->entries[kCoreSceneManagerInternalSceneUnloaded]);
        EXPECT_NE(nullptr, table->entries[kCoreSceneManagerInternalActiveSceneChanged]);
        table->entries[kCoreSceneManagerInternalSceneLoaded] = Method("SceneLoaded");
        table->entries[kCoreSceneManagerInternalSceneUnloaded] = Method("SceneUnloaded");
        table->entries[kCoreSceneManagerInternalActiveSceneChanged] = Method("ActiveSceneChanged");

        s_Folder = TemporaryFolder::NewForProcess();
        std::filesystem::create_directories(*s_Folder / "src");
        std::ofstream(*s_Folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/Scenes/Arena.zolva\nm_Version = 2018.2.8f1\n";
        std::ofstream(*s_Folder / "src/level0.txt") << "Root - 0 0 0\nChild Root 1 0 0\n";
        std::string error;
        ASSERT_TRUE(ContentBuilder::BuildPlayerData(*s_Folder / "src", *s_Folder / "Data", &error)) << error;
    }

    static ScriptingMethodPtr Method(const char* name)
    {
        return ScriptingClassGetMethodByName(ScriptingClassFromName(kavrin_image_loaded(kEventsAssembly), "SceneScriptEventsTests", "Recorder"), name, -1);
    }

    // Each test starts with no scene loaded and none active, whatever ran before it.
    void SetUp() override
    {
        GetSceneManager().ReleaseAllScenes();
        g_Events.clear();
        g_RaiseOnLoaded = false;
    }

    // A scene that is loaded and active before the test's own loads.
    static ZolvaScene* StartWithAnActiveScene()
    {
        ZolvaScene* scene = GetSceneManager().CreateAndActivateEmptyScene();
        g_Events.clear();
        return scene;
    }

    static std::string Level() { return *s_Folder / "Data/level0"; }
    static std::string Shared() { return *s_Folder / "Data/sharedassets0.assets"; }

    static bool Pump(PreloadManagerOperation* operation)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!operation->IsDone() && std::chrono::steady_clock::now() < end)
            GetPreloadManager().UpdatePreloading();
        return operation->IsDone();
    }

    static TemporaryFolder* s_Folder;
};
TemporaryFolder* SceneScriptEvents::s_Folder = nullptr;
}

KAVRIN_BEGIN_CLASS(SceneScriptEventsTests_RecordedScene, RecordedScene, kEventsAssembly, "public struct SceneScriptEventsTests.RecordedScene")
    KAVRIN_FIELD(m_Handle, "private")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SceneScriptEventsTests_Recorder, kavrin::Object, kEventsAssembly, "public static class SceneScriptEventsTests.Recorder")
    KAVRIN_METHOD(Recorder_SceneLoaded, "public static SceneLoaded(scene, mode)")
    KAVRIN_METHOD(Recorder_SceneUnloaded, "public static SceneUnloaded(scene)")
    KAVRIN_METHOD(Recorder_ActiveSceneChanged, "public static ActiveSceneChanged(previous, next)")
KAVRIN_END_CLASS()

namespace
{
// A scene left on the integration stack by an unfinished load stops taking new roots once the
// manager is prepared for the first load.
TEST_F(SceneScriptEvents, PreparingForLoadingForgetsAnUnfinishedIntegration)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    StartWithAnActiveScene();
    ZolvaScene* stale = scenes.CreateLoadingScene("Assets/Stale.scene", "sharedassets9.assets", 9);
    scenes.BeginSceneIntegration(stale);
    ZolvaScene* last = scenes.CreateScene();
    ASSERT_EQ(stale, scenes.GetSceneForNewRoot());
    scenes.PrepareLoading();
    EXPECT_EQ(nullptr, scenes.GetIntegratingScene());
    EXPECT_EQ(last, scenes.GetSceneForNewRoot());
    scenes.ReleaseLoadingScenes();
}

// Made, activated, swapped and unloaded scenes: each change reaches scripts with the handles.
TEST_F(SceneScriptEvents, ActivationAndUnloadsReachScriptsWithTheSceneHandles)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    ZolvaScene* first = scenes.CreateAndActivateEmptyScene();
    ZolvaScene* second = scenes.CreateScene();
    EXPECT_TRUE(scenes.SetActiveScene(second));
    EXPECT_FALSE(scenes.SetActiveScene(second)) << "already active";
    const std::string a = H(first), b = H(second);
    ASSERT_NE(a, b);
    EXPECT_EQ((std::vector<std::string>{"active 0 -> " + a, "active " + a + " -> " + b}), g_Events);

    // Unloading the active scene activates the other one before scripts hear of the unload.
    g_Events.clear();
    ASSERT_TRUE(scenes.UnloadScene(second));
    EXPECT_EQ((std::vector<std::string>{"active 0 -> " + a, "unloaded " + b}), g_Events);

    // A refused unload (the last loaded scene) tells scripts nothing.
    g_Events.clear();
    {
        LogCapture log;
        EXPECT_FALSE(scenes.UnloadScene(first));
    }
    EXPECT_TRUE(g_Events.empty());
}

// A load tells scripts of the scenes it replaced, the new active scene, then the loaded scene with
// its mode; an additive load only of itself; a script exception is logged and the load completes.
TEST_F(SceneScriptEvents, LoadsReachScriptsAfterTheSceneIsActiveWithTheirMode)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    StartWithAnActiveScene();
    std::vector<std::string> before;
    for (ZolvaScene* scene : scenes.GetLoadedScenes())
        before.push_back("unloaded " + H(scene));
    ASSERT_FALSE(before.empty());

    SceneLoadResult single = LoadSceneFromFiles(Level().c_str(), Shared().c_str(), kSceneLoadSingle);
    ASSERT_NE(nullptr, single.scene) << single.error.c_str();
    std::vector<std::string> expected = before;
    expected.push_back("active 0 -> " + H(single.scene));
    expected.push_back("loaded " + H(single.scene) + " mode 0");
    EXPECT_EQ(expected, g_Events);

    g_Events.clear();
    g_RaiseOnLoaded = true;
    LogCapture log;
    SceneLoadResult additive = LoadSceneFromFiles(Level().c_str(), Shared().c_str(), kSceneLoadAdditive);
    ASSERT_NE(nullptr, additive.scene);
    EXPECT_EQ((std::vector<std::string>{"loaded " + H(additive.scene) + " mode 1"}), g_Events);
    EXPECT_TRUE(Logged(log, kLogTypeException, "a subscriber failed"));
    EXPECT_EQ(ZolvaScene::kLoaded, additive.scene->GetState());
    EXPECT_EQ(single.scene, scenes.GetActiveScene());
}

// An asynchronous load may read a level while the main thread has yet to activate an earlier
// load of the same level: the second read gives its objects ids of their own, and both scenes
// activate whole, with no object refused.
TEST_F(SceneScriptEvents, TwoReadsOfOneLevelBeforeEitherActivatesGiveTheirObjectsTheirOwnIds)
{
    PostLoadQueue first(kMemSceneLoad), second(kMemSceneLoad);
    size_t firstCount = 0, secondCount = 0;
    core::string error;
    ASSERT_TRUE(ReadSceneFiles(Level().c_str(), Shared().c_str(), first, firstCount, error)) << error.c_str();
    ASSERT_TRUE(ReadSceneFiles(Level().c_str(), Shared().c_str(), second, secondCount, error)) << error.c_str();
    ASSERT_GT(firstCount, 0u);
    EXPECT_EQ(firstCount, secondCount);
    std::set<InstanceID> ids;
    for (const PostLoadQueue* queue : {&first, &second})
        for (int q = 0; q < PostLoadQueue::kQueueCount; ++q)
            for (const PostLoadItem& item : queue->GetQueue(q))
                ids.insert(item.instanceID);
    EXPECT_EQ(firstCount + secondCount, ids.size()) << "no id is given twice";

    GetPersistentManager().IntegrateAllPendingObjects();
    RuntimeSceneManager& scenes = GetSceneManager();
    LogCapture log;
    log.Forbid(kLogTypeError);
    ZolvaScene* a = scenes.CreateLoadingScene(core::string(Level().c_str()), core::string(Shared().c_str()), -1);
    ZolvaScene* b = scenes.CreateLoadingScene(core::string(Level().c_str()), core::string(Shared().c_str()), -1);
    const SceneLoadResult ra = ActivateScene(a, first, kSceneLoadAdditive, firstCount);
    const SceneLoadResult rb = ActivateScene(b, second, kSceneLoadAdditive, secondCount);
    log.Verify();
    EXPECT_EQ(1u, ra.rootCount);
    EXPECT_EQ(1u, rb.rootCount);
    EXPECT_NE(a->GetFirstRoot(), b->GetFirstRoot());
    EXPECT_TRUE(scenes.UnloadScene(a)) << "b stays loaded";
}

// The script entry to asynchronous loads: registered, refusing unknown scenes with the load's
// texts, and otherwise handing back a script AsyncOperation whose load reaches scripts.
TEST_F(SceneScriptEvents, TheAsyncLoadBindingWrapsTheLoadOrAnswersNull)
{
    EXPECT_EQ(reinterpret_cast<const void*>(&SceneManager_LoadSceneAsyncNameIndexInternal), kavrin_lookup_internal_call(kLoadBinding));
    StartWithAnActiveScene();

    BuildSettings* build = CreateObjectFromCode<BuildSettings>();
    build->scenes.push_back("Assets/Scenes/Arena.zolva");
    SetManagerInContext(ManagerContext::kBuildSettings, build);
    const std::string cwd = std::filesystem::current_path();
    // The player resolves level files in its data folder, its current directory.
    ASSERT_EQ(0, chdir((*s_Folder / "Data").c_str()));
    {
        LogCapture log;
        EXPECT_EQ(nullptr, SceneManager_LoadSceneAsyncNameIndexInternal(nullptr, -1, false, false));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"));
        EXPECT_EQ(nullptr, SceneManager_LoadSceneAsyncNameIndexInternal(ToRuntimeString(ScriptingStringNew("Missing")), -1, true, false));
        EXPECT_TRUE(Logged(log, kLogTypeError, "Scene 'Missing' couldn't be loaded"));
        EXPECT_EQ(nullptr, SceneManager_LoadSceneAsyncNameIndexInternal(ToRuntimeString(ScriptingStringNew("Arena")), 3, true, false))
            << "an index other than -1 selects by index";
        EXPECT_TRUE(Logged(log, kLogTypeError, "Scene with build index: 3 couldn't be loaded"));
    }
    EXPECT_TRUE(g_Events.empty());

    ScriptingObjectPtr byName = SceneManager_LoadSceneAsyncNameIndexInternal(ToRuntimeString(ScriptingStringNew("arena")), -1, true, false);
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(GetCoreScriptingClasses()->Class(kCoreAsyncOperation), ScriptingObjectGetClass(byName));
    ScriptingObjectPtr byIndex = SceneManager_LoadSceneAsyncNameIndexInternal(nullptr, 0, true, false);
    ASSERT_NE(nullptr, byIndex);
    GetPreloadManager().CompleteAllNow();
    // Both additive loads finished: the scenes of build index 0, reported in load order.
    std::vector<std::string> expected;
    for (ZolvaScene* scene : GetSceneManager().GetLoadedScenes())
        if (scene->GetBuildIndex() == 0)
            expected.push_back("loaded " + H(scene) + " mode 1");
    EXPECT_EQ(2u, expected.size());
    EXPECT_EQ(expected, g_Events);
    // The process ends before any collection: drop the script objects' references of the
    // operations as their finalisers would, so the operations and their names go.
    for (ScriptingObjectPtr script : {byName, byIndex})
    {
        AsyncOperation* operation = nullptr;
        std::memcpy(&operation, reinterpret_cast<const char*>(script) + kAsyncOperationScriptPtrOffset, sizeof(operation));
        ASSERT_NE(nullptr, operation);
        operation->ReleaseScriptingObject();
        operation->Release();
    }

    ASSERT_EQ(0, chdir(cwd.c_str()));
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(build);
}
}
