#include "Runtime/Misc/Player.h"

#include "Platform/Kavrin/Kavrin.h"

#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationMessages.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineLifecycle.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerContentPackages.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Misc/WaitForDebugger.h"
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <unistd.h>

namespace
{
    core::string gDataFolder;
    bool gRuntimeInitialized = false;
    bool gEngineInitialized = false;
    bool gFirstSceneLoaded = false;
    bool gVerbose = false;
    bool gOwnJobSystem = false;

    const char* const kShutdownSteps[] = {
        "pause", "stop preloading", "clean up engine", "persistent manager", "job system", "player loop"};

    core::string AbsoluteDataFolder(const core::string& folder)
    {
        core::string path = GetFileSystem().ToAbsolute(folder.c_str());
        if (!path.empty() && path[0] == '/')
            return path;
        char working[4096];
        if (getcwd(working, sizeof(working)) == nullptr)
            return path;
        return AppendPathName(core::string(working), path);
    }

    core::string DataFile(const char* name) { return AppendPathName(gDataFolder, core::string(name)); }

    void LogShutdownStep(int index)
    {
        if (!gVerbose)
            return;
        LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Shut-down: %s", kShutdownSteps[index]);
    }

    // A failed start-up ends the process: the job system's threads are stopped first, so none is
    // still starting while the program's statics are destroyed.
    bool FailStartup()
    {
        if (gOwnJobSystem)
        {
            StopJobSystem();
            DestroyJobSystem();
            gOwnJobSystem = false;
        }
        return false;
    }

    // The engine services, class registration, managers and the player's steps.
    bool InitializeEngine()
    {
        // A job system of the platform layer's stays its own.
        if (!IsJobSystemCreated())
            gOwnJobSystem = true;
        if (!InitializeEngineNoGraphics())
            return false;
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        // Streamed texture and mesh data is read on the file reader's thread.
        InitializeAsyncReadManager();
        RegisterPlayerSettingsFieldRenames();
        gEngineInitialized = true;
        return true;
    }
}

const core::string& GetPlayerDataFolder() { return gDataFolder; }
void SetPlayerVerbose(bool verbose) { gVerbose = verbose; }
bool IsPlayerVerbose() { return gVerbose; }

namespace
{
    bool gFramesWaitForResults = false;
}

void SetPlayerFramesWaitForResults(bool wait) { gFramesWaitForResults = wait; }
bool PlayerFramesWaitForResults() { return gFramesWaitForResults; }

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    WaitForNativeDebugger();
    // The data folder becomes the engine's current directory, so it is kept absolute: a relative
    // name would otherwise be resolved against itself afterwards.
    gDataFolder = AbsoluteDataFolder(dataFolder);
    GetFileSystem().SetCurrentDirectory(gDataFolder.c_str());
    if (!InitializeEngine())
    {
        PrintfConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    PersistentManager& persistent = GetPersistentManager();
    persistent.SetPathRedirect("library/zolva default resources",
                               AppendPathName(applicationFolder, core::string("Data/zolva default resources")).c_str());
    persistent.SetPathRedirect(ToLower(core::string("Resources/zolva_builtin_extra")).c_str(), "Resources/zolva_builtin_extra");
    if (IsDirectoryCreated(gDataFolder))
        GetFileSystem().MountPlayerDataArchive(gDataFolder.c_str(), DataFile("data.zolva3d").c_str());
    if (!IsDirectoryCreated(gDataFolder) || !IsFileCreated(DataFile("globalgamemanagers")))
    {
        PrintfConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return FailStartup();
    }
    const core::string managers = DataFile("globalgamemanagers");
    core::string error = LoadGlobalManagersNoGraphics(managers.c_str());
    if (error.empty())
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        if (build != nullptr && build->IsIncompatible())
            error = "Incompatible build settings.";
    }
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return FailStartup();
    }
    GlobalCallbacks::Get().initializedEngine.Invoke();
    return true;
}

core::string CheckGPUSupport(const GraphicsCaps& caps)
{
    return GetGPURequirementError(caps, GetActiveColorSpace());
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintfConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const core::string gpuError = CheckGPUSupport(GetGraphicsCaps());
    if (!gpuError.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", gpuError.c_str());
        return false;
    }
    WaitForManagedDebugger();
    const core::string managers = DataFile("globalgamemanagers");
    const core::string assets = DataFile("globalgamemanagers.assets");
    const core::string error = LoadGlobalManagersAndAssets(managers.c_str(), assets.c_str(), 0xFFFFFFFFu);
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    if (PlayerGraphicsServices& gfx = GetPlayerGraphicsServices(); gfx.setSRGBWrite != nullptr)
        gfx.setSRGBWrite(GetActiveColorSpace() == 1);
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

AsyncOperation* PlayerLoadFirstScene(bool async)
{
    gFirstSceneLoaded = false;
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.CreateAndActivateEmptyScene();
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    scenes.PrepareLoading();
    if (TimeManager* time = GetTimeManagerPtr())
        time->RestartClock();
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || build->GetSceneCount() == 0)
    {
        PrintfConsole("The build settings list no scene to load first.\n");
        return nullptr;
    }
    // Marked script methods run once per process around the first scene: before its objects are
    // loaded and after it is in (PlayerFirstSceneFinished).
    if (RuntimeInitializeOnLoadManager* initOnLoad = GetRuntimeInitializeOnLoadManagerPtr())
        initOnLoad->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    LoadSceneOperation* operation = new (kMemTempAlloc, alignof(LoadSceneOperation), __FILE__, __LINE__)
        LoadSceneOperation(DataFile("level0"), DataFile("sharedassets0.assets"), kSceneLoadFirst, build->GetScenePathAtIndex(0), 0);
    GetPreloadManager().QueueOperation(operation);
    if (async)
        return operation;
    GetPreloadManager().CompleteAllNow();
    operation->Release();
    return nullptr;
}

void PlayerFirstSceneFinished(const SceneLoadResult& result)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const core::string path = build != nullptr && build->GetSceneCount() > 0 ? build->GetScenePathAtIndex(0) : core::string();
    // A first scene whose level file is damaged stops the player, even though what could be
    // read of it is loaded.
    if (result.scene == nullptr || !result.error.empty())
    {
        PrintfConsole("Failed to load the first scene '%s': %s\n", path.c_str(), result.error.c_str());
        return;
    }
    gFirstSceneLoaded = true;
    if (gVerbose)
        LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Loaded scene '%s' (%s): %zu objects, %zu roots",
                        path.c_str(), build->GetLevelName(0).c_str(), result.objectCount, result.rootCount);
    if (RuntimeInitializeOnLoadManager* initOnLoad = GetRuntimeInitializeOnLoadManagerPtr())
        initOnLoad->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
    PlayerLoadContentPackages(DataFile("Bundles"));
}

bool PlayerLoadFirstSceneSucceeded() { return gFirstSceneLoaded; }

void InitializeRuntime()
{
    if (gRuntimeInitialized)
        return;
    gRuntimeInitialized = true;
    Thread::SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCallbacks();
    InitializeFileSystem();
}

void CleanupRuntime()
{
    if (!gRuntimeInitialized)
        return;
    gRuntimeInitialized = false;
    RunStaticDestroyCallbacks();
    CleanupFileSystem();
}

bool PlayerCleanup(bool forceQuit)
{
    if (!gEngineInitialized)
        return true;
    // Scripts hear "OnApplicationQuit" and may refuse a quit that is not forced; the quit list
    // runs once the quit is under way (scripts told, scenes released), before the tear-down.
    if (!PlayerQuit(forceQuit))
        return false;
    GlobalCallbacks::Get().playerQuit.Invoke();
    GlobalCallbacks::Get().afterPlayerQuit.Invoke();
    int step = 0;
    LogShutdownStep(step++);
    LogShutdownStep(step++);
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->Stop();
    ReleasePreloadManager();
    // Script objects nothing holds any more give back their native parts (async operations,
    // requests) now, while the engine they release into still exists: a short run may never
    // have collected.
    if (kavrin_is_initialized())
    {
        ScriptingGCCollect(0);
        kavrin_gc_run_finalizers();
    }
    // Scenes whose load never finished are forgotten; every object, the managers and the engine
    // services then go in the engine's clean-up order.
    GetSceneManager().ReleaseLoadingScenes();
    LogShutdownStep(step++);
    PlayerUnloadContentPackages();
    CleanupEngine();
    // The objects only the engine's objects held (a text's generator, a started coroutine) can be
    // collected now that those are gone; their finalizers give back native records while the
    // reading, loading and job services are still up.
    ScriptingGCCollectAndFinalize();
    // No upload is pending once the objects are gone: the upload manager, then its reader.
    DestroyAsyncUploadManager();
    CleanupAsyncReadManager();
    // With every bundle gone, the bundle cache goes too: its index reader thread is joined
    // before the process's memory is shut down.
    CleanupCachingManager();
    LogShutdownStep(step++);
    CleanupPersistentManager();
    LogShutdownStep(step++);
    if (gOwnJobSystem)
    {
        StopJobSystem();
        DestroyJobSystem();
        gOwnJobSystem = false;
    }
    LogShutdownStep(step++);
    CleanupPlayerLoop();
    gEngineInitialized = false;
    gFirstSceneLoaded = false;
    return true;
}

int GetPlayerShutdownStepCount() { return (int)(sizeof(kShutdownSteps) / sizeof(kShutdownSteps[0])); }
const char* GetPlayerShutdownStep(int index) { return index >= 0 && index < GetPlayerShutdownStepCount() ? kShutdownSteps[index] : nullptr; }
