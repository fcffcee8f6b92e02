#include "Runtime/SceneManager/LoadSceneOperation.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Misc/IEnlighten.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

LoadSceneOperation::LoadSceneOperation(const core::string& levelPath, const core::string& sharedAssetsPath, SceneLoadMode mode,
                                       const core::string& scenePath, int buildIndex)
    : PreloadManagerOperation(kMemTempAlloc), m_LevelPath(levelPath), m_SharedAssetsPath(sharedAssetsPath), m_Mode(mode), m_Scene(nullptr),
      m_AllowSceneActivation(true), m_ExtraStepTaken(false), m_LevelRead(false), m_SceneObjects(nullptr), m_HandOver(kMemSceneLoad)
{
    m_Scene = GetSceneManager().CreateLoadingScene(scenePath.empty() ? levelPath : scenePath, sharedAssetsPath, buildIndex);
    m_SceneName = m_Scene->GetName();
    m_BuildIndex = buildIndex;
    m_SceneObjects = ZOLVA_NEW(PostLoadQueue, kMemSceneLoad)(kMemSceneLoad);
    const LightmapSettings* settings = dynamic_zolva_cast<LightmapSettings>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
    m_RealtimeLightmaps = settings != nullptr && settings->GetGISettings().IsRealtimeLightmapsEnabled();
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_HandOver.FreeAll();
    ZOLVA_DELETE(m_SceneObjects, kMemSceneLoad);
}

SceneLoadTimingsCallbacks LoadSceneOperation::sceneLoadTimings;

void LoadSceneOperation::ReportTimings(float backgroundMs, float finishMs, float integrationMs, float totalMs)
{
    const SceneLoadTimings timings = {m_BuildIndex, backgroundMs, finishMs, integrationMs, totalMs};
    sceneLoadTimings.Invoke(timings, m_SceneName.c_str());
}

namespace
{
    void AppendToSceneHandOver(void* list, InstanceID id)
    {
        static_cast<HandOverQueue<InstanceID>*>(list)->Push(id);
    }
}

void LoadSceneOperation::RunOnPreloadThread()
{
    IEnlighten* lighting = GetGlobalIlluminationInterface();
    if (lighting != nullptr)
        lighting->BeginSceneLoad();
    // The scene's own objects wait in their queue until activation; everything else read on the
    // way (the shared assets) is handed to the main thread, which integrates it in slices.
    m_LevelRead = ReadSceneFiles(m_LevelPath.c_str(), m_SharedAssetsPath.c_str(), *m_SceneObjects, m_Result.objectCount, m_Result.error);
    if (lighting != nullptr && m_RealtimeLightmaps)
    {
        lighting->RefreshSystems();
        lighting->ResetPendingState();
    }
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->CollectPendingInstanceIDs(&AppendToSceneHandOver, &m_HandOver.GetIntegrationQueue(), kPersistentNoLocksHeld);
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateWithinBudget(int budgetMs)
{
    if (!m_HandOver.IntegrateWithinBudget(budgetMs))
        return false;
    // The loading thread still fills the scene's object queues: its lighting data is not there yet.
    if (GetStatus() == kQueued)
        return false;
    // Completion comes one integration step after the background part at the earliest.
    if (!m_ExtraStepTaken && GetStatus() == kBackgroundDone)
    {
        m_ExtraStepTaken = true;
        return false;
    }
    // The scene's lighting data is read before it may activate, within the same budget.
    if (IEnlighten* lighting = GetGlobalIlluminationInterface(); lighting != nullptr && m_Scene != nullptr)
    {
        const RTTI* lightmapType = GetManagerContext().m_ManagerTypes[ManagerContext::kLightmapSettings];
        for (const PostLoadItem& item : m_SceneObjects->GetQueue(0))
            if (lightmapType != nullptr && item.type == lightmapType)
            {
                if (item.object != nullptr && !lighting->LoadSceneLighting(budgetMs, m_Scene->GetHandle(), item.object, m_Mode))
                    return false;
                break;
            }
    }
    return true;
}

void LoadSceneOperation::FinishOnMainThread()
{
    m_HandOver.FreeAll();
    ZolvaScene* scene = m_Scene;
    m_Scene = nullptr;
    if (!m_LevelRead)
    {
        GetSceneManager().DiscardScene(scene);
    }
    else
    {
        const size_t objectCount = m_Result.objectCount;
        const core::string levelError = m_Result.error;
        m_Result = ActivateScene(scene, *m_SceneObjects, m_Mode, objectCount);
        m_Result.error = levelError;
        m_Scene = m_Result.scene;
    }
    SetProgress(1.0f);
    // The player reports its first scene itself.
    if (m_Mode == kSceneLoadFirst)
    {
        PlayerFirstSceneFinished(m_Result);
        return;
    }
    if (m_Result.scene == nullptr)
        ErrorStringFormat("%s", m_Result.error.c_str());
    else if (IsPlayerVerbose())
        LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Loaded scene file '%s' (%s): %zu objects, %zu roots",
                        m_LevelPath.c_str(), m_Mode == kSceneLoadAdditive ? "additive" : "single", m_Result.objectCount, m_Result.rootCount);
}

namespace
{
    LoadSceneOperation* QueueSceneLoad(const core::string& level, const core::string& shared, SceneLoadMode mode, const core::string& scenePath,
                                       int buildIndex)
    {
        LoadSceneOperation* operation = new (kMemTempAlloc, alignof(LoadSceneOperation), __FILE__, __LINE__)
            LoadSceneOperation(level, shared, mode, scenePath, buildIndex);
        GetPreloadManager().QueueOperation(operation);
        // A single load leaves the previous scenes' assets unused: they are collected right after it.
        if (mode == kSceneLoadSingle)
            UnloadUnusedAssetsOperation::Create(true, false)->Release();
        return operation;
    }
}

bool IsBundleRegisteredFile(const core::string& path)
{
    // Bundles open their files under their own path names; the player's files are opened on use.
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsFileOpen(path.c_str()) && manager->WasLoadedUnderPathName(path.c_str());
}

LoadSceneOperation* LoadSceneAsyncByIndex(const core::string& dataFolder, int buildIndex, SceneLoadMode mode)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || buildIndex < 0 || buildIndex >= build->GetSceneCount())
    {
        ErrorStringFormat("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\n"
                          "To add a scene to the build settings use the menu File->Build Settings...", buildIndex);
        return nullptr;
    }
    const core::string level = AppendPathName(dataFolder, build->GetLevelName(buildIndex));
    const core::string shared = AppendPathName(dataFolder, FormatString("sharedassets%d.assets", buildIndex));
    return QueueSceneLoad(level, shared, mode, build->GetScenePathAtIndex(buildIndex), buildIndex);
}

LoadSceneOperation* LoadSceneAsyncByName(const core::string& dataFolder, const core::string& name, SceneLoadMode mode)
{
    if (name.empty())
    {
        ErrorStringFormat("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", -1);
        return nullptr;
    }
    // A scene of a loaded asset bundle is read from the bundle's own files, which the bundle keeps
    // open.
    if (IAssetBundle* bundles = GetAssetBundleInterface())
    {
        core::string scenePath, level, shared;
        if (bundles->ResolveSceneFiles(name, scenePath, level, shared) && IsBundleRegisteredFile(level) && IsBundleRegisteredFile(shared))
            return QueueSceneLoad(level, shared, mode, scenePath, -1);
    }
    const BuildSettings* build = GetBuildSettingsPtr();
    const int index = build != nullptr ? build->GetSceneIndex(name) : -1;
    if (index < 0)
    {
        ErrorStringFormat("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has "
                          "not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...", name.c_str());
        return nullptr;
    }
    return LoadSceneAsyncByIndex(dataFolder, index, mode);
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(bool firstFlag, bool secondFlag)
    : PreloadManagerOperation(kMemDefault), m_FirstFlag(firstFlag), m_SecondFlag(secondFlag)
{
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::Create(bool firstFlag, bool secondFlag)
{
    UnloadUnusedAssetsOperation* operation = new (kMemDefault, alignof(UnloadUnusedAssetsOperation), __FILE__, __LINE__)
        UnloadUnusedAssetsOperation(firstFlag, secondFlag);
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

void UnloadUnusedAssetsOperation::RunOnPreloadThread()
{
    if (PathNamePersistentManager* manager = GetPersistentManagerPtr())
        manager->UnloadUnusedFiles();
}

void UnloadUnusedAssetsOperation::FinishOnMainThread()
{
    CollectUnusedAssets(m_FirstFlag, m_SecondFlag);
    SetProgress(1.0f);
}
