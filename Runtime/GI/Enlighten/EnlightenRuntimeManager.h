#pragma once

// The engine's realtime-GI module: it keeps the kit's update manager fed with the loaded scenes'
// systems and probe sets, pushes lights, environment and surfaces, runs one solver step a frame
// and uploads what the kit wrote. Main thread only; the kit's threads belong to the update
// manager.

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIRuntimeTextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HashSortedArray.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Misc/IEnlighten.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class Light;
class Object;
class LightmapSettings;
class Texture2D;

// The monotonic clock the time slices read (nanoseconds); tests install their own.
typedef uint64_t (*GIClockFunction)();
void SetGIClock(GIClockFunction clock);
uint64_t GIClockNow();

// The frame update's time slices.
constexpr uint64_t kGIMaterialSliceNs = 8000000;
constexpr uint64_t kGIAlbedoSliceNs = 8000000;
// Frames the material queue may stall before the rest of the update runs anyway.
constexpr uint32_t kGIMaterialStallFrames = 5;

// The solver parameter block handed to the update manager.
struct GIUpdateParameters
{
    uint32_t state = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float temporalCoherenceThreshold = 1.0f;
    float fourth = 0.0625f;
    float fifth = 1.0f;
    float sixth = 0.0f;
    uint8_t flags = 0x3c;
};

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // Fast operations of the module interface.
    // A new emissive colour (gamma space, 4 floats) for the renderer's system; false when the
    // renderer is in no loaded system.
    bool SetRendererEmissive(const Object* renderer, const float color[4]) override;
    bool QueueRendererMaterialUpdate(int rendererInstanceID) override;
    void QueueAllMaterialUpdates() override;
    void InvalidateEnvironment() override;
    void BeginSceneLoad() override { m_SceneLoading = true; }
    void EndSceneLoad() { m_SceneLoading = false; }
    bool IsSceneLoading() const { return m_SceneLoading; }
    // Kept as a slot of the interface: nothing to do.
    void EmptyInterfaceSlot() override {}
    bool AreSystemsUpToDate() const override;
    bool GetBlockingUpdate() const override { return m_BlockingUpdate; }
    void SetBlockingUpdate(bool blocking) override { m_BlockingUpdate = blocking; }
    uint32_t GetEnvironmentResolution() const override { return m_EnvironmentResolution; }

    bool FindSystemByDataHash(const Hash128& hash);
    bool FindProbeSetByDataHash(const Hash128& hash);
    // Slot 0 irradiance, 1 directionality, 2 the atlas's RGBX picture; null when unknown.
    Texture2D* GetSystemOutputTexture(const Hash128& radiositySystemHash, int index);

    // The table lights take their falloff from, made on first request (the manager holds one
    // reference).
    SharedLightData::ZolvaInputLightFalloffTable* GetLightFalloffTable();

    // The update manager, made when missing; null (realtime GI off for the run, one error) when
    // it cannot be made.
    HLRTManager* GetUpdateManager();
    HLRTManager* PeekUpdateManager() const { return m_UpdateManager; }
    bool NeedsRecreate() const;
    void CreateUpdateManager();
    uint32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    uint32_t GetCreatedIrradianceFormat() const { return m_CreatedIrradianceFormat; }
    int GetCreatedLightmapsMode() const { return m_CreatedLightmapsMode; }
    const GIUpdateParameters& GetUpdateParameters() const { return m_UpdateParameters; }
    // Sends the GI settings' scales when they changed (always when forced).
    void SendSolverParameters(bool force);

    // The player-loop step.
    void FrameUpdate();

    // The frame update's steps on surfaces, environment and lights. emptied: the material queue
    // was worked off within the budget.
    virtual bool ProcessMaterialUpdates(uint64_t budgetNs);
    virtual void UpdateEnvironment();
    virtual void UpdateLights();
    virtual bool ApplyAlbedo(const Hash128& inputSystemHash);
    // Re-renders one system's albedo and emission into its buffers.
    bool RenderSystemSurfaces(const Hash128& inputSystemHash);
    // n = resolution^2 x 24 floats (six faces of RGBA), or 0 to hand the environment back to the
    // automatic update.
    bool SetEnvironmentData(const float* data, size_t count) override;

    // Scene synchronisation: the kit's systems made equal to what the loaded scenes' mappings
    // ask for (data loaded from the scene's GI folder), then the realtime lightmaps published.
    void OnSceneLoaded(int sceneHandle, int loadMode) override;
    void SyncSceneSystems(int sceneHandle, bool additive, const core::string& folder) override;
    // Loads the scene's data within budgetMs; true once all of it is loaded (the scene load may
    // then go on), false to be called again.
    bool PreloadSceneData(int budgetMs, int sceneHandle, const LightmapSettings* sceneSettings) override;
    // The scene load's form of the preload: the scene's own settings object (any other object
    // counts as none).
    bool LoadSceneLighting(int budgetMs, int sceneHandle, Object* lightmapSettings, int mode) override;
    bool PreloadSceneDataFromFolder(int budgetMs, const core::string& folder, int sceneHandle, const LightmapSettings* sceneSettings);
    // The GI data folder of a scene path ("Scenes/Main.ext" gives "Scenes/GI/Main") and of a
    // loaded scene (empty for a handle that names none).
    static core::string GIDataFolderOfScenePath(const core::string& scenePath);
    static core::string GetSceneGIDataFolder(int sceneHandle);
    // Loads every wanted hash's data not held yet; the budget left (ms), or -1 once it ran out.
    int LoadSystemData(const core::string& folder, GI::HashSet& wanted, int budgetMs);
    int LoadProbeSetData(const core::string& folder, GI::HashSet& wanted, int budgetMs);
    // Registers the wanted systems not registered yet (and removes the others when allowed).
    void SyncSystems(GI::HashSet& wanted, bool allowRemovals, bool unloadRemoved);
    void SyncProbeSets(GI::HashSet& wanted, bool unloadRemoved);
    size_t GetProbeSetCount() const { return m_ProbeSets.size(); }
    void PublishRealtimeLightmaps();
    // Zeroed records for the scene's probes when the registered probe sets no longer fit them.
    void ResetProbeOutputForScene();
    // The set the kit registered (by radiosity-system hash).
    bool IsSystemRegistered(const Hash128& radiositySystemHash) { return m_SystemIds.Contains(radiositySystemHash); }

    // A system the scene synchronisation registered: its GUID, its radiosity-system hash and the
    // atlas its outputs live in.
    void RegisterSystem(const Hash128& guid, const Hash128& systemHash, AtlasedSystem* system);
    void UnregisterSystem(const Hash128& guid);
    size_t GetSystemCount() const { return m_Systems.size(); }
    // Frames whose albedo applies all went out (the kit was told to take them), and solver
    // steps run by the frame update.
    uint32_t GetAlbedoSubmitCount() const { return m_AlbedoSubmits; }
    uint32_t GetSolverStepCount() const { return m_SolverSteps; }
    // Frame updates that published changed output: an uploaded atlas or a probe whose L0 term
    // changed (each logged with --verbose).
    uint32_t GetPublishCount() const { return m_PublishCount; }

    GI::SortedHashVector m_PendingMaterialUpdates;
    GI::SortedHashVector m_PendingAlbedoApplies;
    GIDataRegistry m_DataRegistry;
    GIAtlasTextureSets m_AtlasTextures;
    GI::LightRecordArray m_Lights;
    // One record of 27 floats (three channels of nine coefficients) a light probe of the scene.
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput;
    GI::HashGuidArray m_SystemIds;
    GI::HashGuidArray m_ProbeSetIds;
    Hash128 m_EnvironmentHash;

    // The material-update stall rule's counters (module-wide).
    static int32_t s_PreviousPendingMaterialCount;
    static uint32_t s_MaterialStallCounter;

private:
    struct ProbeSetEntry
    {
        Enlighten::BaseProbeSet* probeSet = nullptr;
        uint32_t lastUpdateCount = 0;
        int firstProbe = 0;
        int probeCount = 0;
        // The kit writes three floats (the L0 colour) a probe here; the upload moves them into
        // the probes' records of m_ProbeOutput.
        std::vector<float> solved;
    };
    void RemoveEverything(bool unload);
    void UploadOutputs();

    bool m_BlockingUpdate = false;
    // Set by the preload thread at a load's start, read by the main thread's frame update.
    std::atomic<bool> m_SceneLoading{false};
    bool m_Disabled = false;
    uint32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    GIUpdateParameters m_UpdateParameters;
    std::map<Hash128, Hash128, Hash128Less> m_GuidToDataHash;
    std::map<Hash128, AtlasedSystem*, Hash128Less> m_Systems;
    std::map<Hash128, ProbeSetEntry, Hash128Less> m_ProbeSets;
    uint32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentData = nullptr;
    uint32_t m_EnvironmentDataSize = 0;
    Hash128 m_EnvironmentGuid;
    uint32_t m_CpuCount = 1;
    SharedLightData::ZolvaInputLightFalloffTable* m_LightFalloffTable = nullptr;
    uint32_t m_CreatedIrradianceFormat = 22;
    int32_t m_CreatedLightmapsMode = 0;
    dynamic_array<Light*> m_LightScratch;
    std::vector<std::pair<Hash128, Light*> > m_LightKeys;
    std::vector<Hash128> m_LightGone;
    uint32_t m_AlbedoSubmits = 0;
    uint32_t m_SolverSteps = 0;
    uint32_t m_PublishCount = 0;
    std::vector<int> m_ChangedProbes;  // kept between frames: a steady frame allocates nothing
};

// The module: made at engine start, published as the GI interface, its frame update installed
// as "PostLateUpdate/EnlightenRuntimeUpdate".
void InitializeEnlightenModule();
void ShutdownEnlightenModule();
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool IsEnlightenRuntimeManagerCreated();
// The module's falloff table (null without the module).
SharedLightData::ZolvaInputLightFalloffTable* GetLightFalloffTable();
