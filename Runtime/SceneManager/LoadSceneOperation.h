#pragma once

// Scene loads and unused-asset unloading through the preload manager. A scene load reads its
// files on the preload thread; the objects read besides the scene's own (its shared assets) are
// integrated on the main thread a budget's worth per frame; the scene's own objects become
// findable and awake when the operation activates, which waits while scene activation is not
// allowed. A single load replaces
// every loaded scene, an additive one adds a scene. The unused-asset unload lets nothing else be
// read while it collects, and hands what it condemns to the deletion worker in batches.

#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/Utilities/CallbackArray.h"

// How long one scene load took, handed to the "sceneLoadTimings" callbacks with the scene's name.
struct SceneLoadTimings
{
    int buildIndex;
    float backgroundMs;
    float finishMs;
    float timeSlicedMs;
    float totalMs;
};
typedef CallbackArrayN<const SceneLoadTimings&, const char*> SceneLoadTimingsCallbacks;

class LoadSceneOperation : public PreloadManagerOperation
{
public:
    // Makes the scene record (listed, loading) at once. Without a scene path the level path
    // stands for it.
    LoadSceneOperation(const core::string& levelPath, const core::string& sharedAssetsPath, SceneLoadMode mode,
                       const core::string& scenePath = core::string(), int buildIndex = -1);

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    void RunOnPreloadThread() override;
    bool IntegrateWithinBudget(int budgetMs) override;
    void FinishOnMainThread() override;
    core::string GetDescription() override { return m_LevelPath; }
    void ReportTimings(float backgroundMs, float finishMs, float integrationMs, float totalMs) override;

    // The result once done (scene null and an error text when the load failed).
    const SceneLoadResult& GetResult() const { return m_Result; }
    // Every finished scene load reports its timings here, with the scene's name.
    static SceneLoadTimingsCallbacks sceneLoadTimings;
    // The scene being loaded; null once a failed load has discarded it.
    ZolvaScene* GetScene() const { return m_Scene; }
    ~LoadSceneOperation() override;

private:
    core::string m_LevelPath;
    core::string m_SharedAssetsPath;
    SceneLoadMode m_Mode;
    ZolvaScene* m_Scene;
    core::string m_SceneName;
    int m_BuildIndex;
    bool m_AllowSceneActivation;
    bool m_ExtraStepTaken;
    bool m_LevelRead;
    // Whether realtime lightmaps were on when the load was queued: read on the main thread, which
    // owns the lightmap settings, for the preload thread's use.
    bool m_RealtimeLightmaps;
    SceneLoadResult m_Result;
    PostLoadQueue* m_SceneObjects;
    ObjectHandOverQueues m_HandOver;
};

// Queues the load of build scene index from dataFolder ("level<i>", "sharedassets<i>.assets").
// The caller gets one reference. Null, with an error logged, when the index is not in the build
// settings' scene list.
LoadSceneOperation* LoadSceneAsyncByIndex(const core::string& dataFolder, int buildIndex, SceneLoadMode mode);
// The same by scene name or path: a scene of a loaded asset bundle first, then the build settings.
LoadSceneOperation* LoadSceneAsyncByName(const core::string& dataFolder, const core::string& name, SceneLoadMode mode);

// Whether a loaded asset bundle opened the file (the scene files of a bundle are read from there).
bool IsBundleRegisteredFile(const core::string& path);

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(bool firstFlag, bool secondFlag);
    // Queued already; the caller gets one reference. The flags go to CollectUnusedAssets; every
    // caller passes (true, false).
    static UnloadUnusedAssetsOperation* Create(bool firstFlag, bool secondFlag);

    void RunOnPreloadThread() override;
    void FinishOnMainThread() override;
    bool AllowsNextBeforeIntegration() override { return false; }

    bool GetFirstFlag() const { return m_FirstFlag; }
    bool GetSecondFlag() const { return m_SecondFlag; }

private:
    bool m_FirstFlag;
    bool m_SecondFlag;
};
