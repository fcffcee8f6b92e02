// The realtime-GI runtime manager's frame update on a fake clock: the material stall rule, the
// albedo applies' time slice, recreation of the update manager, blocking updates, the solver
// parameters, atlas collection and the light falloff table. Runs in its own process: it installs
// the lightmap and graphics settings and overrides the processor count.

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/SceneLightmapMerging.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
uint64_t gFakeNow = 0;
uint64_t gFakeStep = 0;
uint64_t FakeGIClock()
{
    gFakeNow += gFakeStep;
    return gFakeNow;
}

Hash128 SystemHash(uint64_t n)
{
    return Hash128(n, n * 31 + 7);
}

// Counts the steps the frame update reaches; material and albedo behaviour set by the test.
class ProbedRuntimeManager : public EnlightenRuntimeManager
{
public:
    bool ProcessMaterialUpdates(uint64_t budgetNs) override
    {
        ++materialCalls;
        lastBudget = budgetNs;
        for (int i = 0; i < shrinkPerFrame && m_PendingMaterialUpdates.Size() > 0; ++i)
            m_PendingMaterialUpdates.Erase(m_PendingMaterialUpdates[0]);
        return m_PendingMaterialUpdates.Size() == 0;
    }
    void UpdateEnvironment() override { ++environmentCalls; }
    bool ApplyAlbedo(const Hash128& hash) override
    {
        ++albedoCalls;
        lastAlbedo = hash;
        return albedoSucceeds;
    }

    int materialCalls = 0;
    uint64_t lastBudget = 0;
    int shrinkPerFrame = 0;
    int environmentCalls = 0;
    int albedoCalls = 0;
    bool albedoSucceeds = true;
    Hash128 lastAlbedo;
};

class GIRuntimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectLayerForMeshTests();
        systeminfo::SetProcessorCountOverride(4);
        graphics = CreateObjectFromCode<GraphicsSettings>();
        graphics->Reset();
        SetTierUsage(25);
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        lightmaps = CreateObjectFromCode<LightmapSettings>();
        lightmaps->SetLightmapsMode(0);
        SetManagerInContext(ManagerContext::kLightmapSettings, lightmaps);
        EnlightenRuntimeManager::s_PreviousPendingMaterialCount = 0;
        EnlightenRuntimeManager::s_MaterialStallCounter = 0;
        gFakeNow = 0;
        gFakeStep = 0;
        SetGIClock(&FakeGIClock);
        savedUsage = GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32];
        GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32] |= kFormatUsageSample;
        SelectGIOutputFormat();
    }
    void TearDown() override
    {
        manager.reset();
        SetGIClock(nullptr);
        GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32] = savedUsage;
        SelectGIOutputFormat();
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        DestroySingleObject(lightmaps);
        SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
        DestroySingleObject(graphics);
        systeminfo::SetProcessorCountOverride(0);
    }
    void SetTierUsage(int percent)
    {
        for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            graphics->GetTierSettings(tier).realtimeGICPUUsage = percent;
    }
    // One frame, then the kit finishes what it was given (so the next frame does not find it
    // busy).
    void Frame(ProbedRuntimeManager& m)
    {
        m.FrameUpdate();
        if (m.PeekUpdateManager() != nullptr)
            m.PeekUpdateManager()->FlushCommands();
    }
    ProbedRuntimeManager& Make()
    {
        manager.reset(new ProbedRuntimeManager());
        EXPECT_NE(nullptr, manager->GetUpdateManager());
        return *manager;
    }

    GraphicsSettings* graphics = nullptr;
    LightmapSettings* lightmaps = nullptr;
    std::unique_ptr<ProbedRuntimeManager> manager;
    uint32_t savedUsage = 0;
};

// Entries 2 to 14 are the engine's falloff over the squared distances, 0 and 1 are zero and
// the last keeps the kit's 1.
TEST_F(GIRuntimeManagerTest, FalloffTableHoldsTheEngineCurve)
{
    ProbedRuntimeManager& m = Make();
    SharedLightData::ZolvaInputLightFalloffTable* table = m.GetLightFalloffTable();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(table, m.GetLightFalloffTable());
    ASSERT_EQ(16, table->GetSize());
    const float* v = table->GetData();
    const double d[13] = {0.6813852, 0.5345225, 0.4432026, 0.3779645, 0.3273268, 0.2857143, 0.25, 0.2182179, 0.1889822, 0.1611646, 0.1336306, 0.1048285, 0.0714286};
    EXPECT_EQ(0.0f, v[0]);
    EXPECT_EQ(0.0f, v[1]);
    EXPECT_NEAR(0.0793201, v[2], 5e-7);
    for (int i = 0; i < 13; ++i)
    {
        const double x = d[i] * d[i];
        const double f = x < 0.64 ? 1.0 / (25.0 * x + 1.0) : 1.0 / (25.0 * x + 1.0) * (1.0 - (x - 0.64) / 0.36);
        EXPECT_NEAR(f, v[2 + i], 1e-6) << i;
    }
    EXPECT_EQ(1.0f, v[15]);
}

// A queue that cannot be emptied and does not shrink holds the rest of the update back for four
// frames; the fifth runs it and the count starts again.
TEST_F(GIRuntimeManagerTest, AStalledMaterialQueueLetsTheRestRunEveryFifthFrame)
{
    ProbedRuntimeManager& m = Make();
    for (uint64_t i = 1; i <= 10; ++i)
        m.m_PendingMaterialUpdates.InsertUnique(SystemHash(i));
    int ranAt[10] = {};
    for (int frame = 0; frame < 10; ++frame)
    {
        const int before = m.environmentCalls;
        Frame(m);
        ranAt[frame] = m.environmentCalls - before;
    }
    const int want[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(want[frame], ranAt[frame]) << "frame " << frame;
    EXPECT_EQ(10, m.materialCalls);
    EXPECT_EQ(kGIMaterialSliceNs, m.lastBudget);
}

// While the queue shrinks every frame the rest never runs, however long the stall counter
// grows; once it is emptied the update goes on at once.
TEST_F(GIRuntimeManagerTest, AShrinkingMaterialQueueHoldsTheRestBack)
{
    ProbedRuntimeManager& m = Make();
    for (uint64_t i = 1; i <= 9; ++i)
        m.m_PendingMaterialUpdates.InsertUnique(SystemHash(i));
    m.shrinkPerFrame = 1;
    for (int frame = 0; frame < 8; ++frame)
        Frame(m);
    EXPECT_EQ(0, m.environmentCalls);
    EXPECT_EQ(1u, m.m_PendingMaterialUpdates.Size());
    Frame(m);
    EXPECT_EQ(1, m.environmentCalls);
}

// A failing albedo apply is retried within the frame until the 8 ms slice ends, with one error
// each time, and the kit is not told to submit; a later success empties the set and submits.
TEST_F(GIRuntimeManagerTest, AFailingAlbedoApplyIsRetriedUntilTheSliceEnds)
{
    ProbedRuntimeManager& m = Make();
    m.m_PendingAlbedoApplies.InsertUnique(SystemHash(2));
    m.m_PendingAlbedoApplies.InsertUnique(SystemHash(1));
    m.albedoSucceeds = false;
    gFakeStep = 1000000; // each clock read is 1 ms later
    LogCapture log;
    Frame(m);
    EXPECT_EQ(8, m.albedoCalls);
    EXPECT_EQ(8u, log.Count(LogExpectation().Type(kLogTypeError).Message("Failed to issue albedo update.")));
    EXPECT_EQ(2u, m.m_PendingAlbedoApplies.Size());
    const Hash128 first = SystemHash(1) < SystemHash(2) ? SystemHash(1) : SystemHash(2);
    EXPECT_EQ(first, m.lastAlbedo);
    EXPECT_EQ(0u, m.GetAlbedoSubmitCount());

    m.albedoSucceeds = true;
    m.albedoCalls = 0;
    log.Clear();
    Frame(m);
    EXPECT_EQ(2, m.albedoCalls);
    EXPECT_EQ(0u, m.m_PendingAlbedoApplies.Size());
    EXPECT_EQ(1u, m.GetAlbedoSubmitCount());
    EXPECT_EQ(0u, log.Count());
}

// The slice boundary: a pass that ends exactly 8 ms after the clock was read stops; one that ends
// a nanosecond before goes on.
TEST_F(GIRuntimeManagerTest, TheAlbedoSliceEndsExactlyAtEightMilliseconds)
{
    struct SliceCase
    {
        uint64_t step;
        int wantCalls;
    };
    const SliceCase cases[] = {{kGIAlbedoSliceNs, 1}, {kGIAlbedoSliceNs - 1, 2}, {kGIAlbedoSliceNs / 2, 2}, {kGIAlbedoSliceNs / 2 - 1, 3}};
    for (const SliceCase& c : cases)
    {
        ProbedRuntimeManager& m = Make();
        m.m_PendingAlbedoApplies.InsertUnique(SystemHash(3));
        m.albedoSucceeds = false;
        gFakeStep = c.step;
        LogCapture log;
        Frame(m);
        EXPECT_EQ(c.wantCalls, m.albedoCalls) << c.step;
    }
}

// A tier usage, output format or lightmaps-mode change recreates the update manager on the
// next frame with the new values.
TEST_F(GIRuntimeManagerTest, TierFormatAndModeChangesRecreateTheUpdateManager)
{
    ProbedRuntimeManager& m = Make();
    EXPECT_EQ(1u, m.GetWorkerThreadCount());
    EXPECT_EQ(22u, m.GetCreatedIrradianceFormat());
    EXPECT_EQ(0, m.GetCreatedLightmapsMode());
    EXPECT_FALSE(m.NeedsRecreate());
    Frame(m);
    EXPECT_EQ(1u, m.GetWorkerThreadCount());

    SetTierUsage(100);
    EXPECT_TRUE(m.NeedsRecreate());
    Frame(m);
    EXPECT_EQ(4u, m.GetWorkerThreadCount());
    EXPECT_FALSE(m.NeedsRecreate());

    GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32] &= ~(uint32_t)kFormatUsageSample;
    SelectGIOutputFormat();
    EXPECT_TRUE(m.NeedsRecreate());
    Frame(m);
    EXPECT_EQ(4u, m.GetCreatedIrradianceFormat());
    EXPECT_EQ(Enlighten::kOutputFormatRGBM, m.PeekUpdateManager()->GetProperties().m_IrradianceOutputFormat);

    lightmaps->SetLightmapsMode(1);
    EXPECT_TRUE(m.NeedsRecreate());
    Frame(m);
    EXPECT_EQ(1, m.GetCreatedLightmapsMode());
    EXPECT_EQ(1u, m.PeekUpdateManager()->GetProperties().m_SolveType);
    EXPECT_FALSE(m.NeedsRecreate());
}

// With realtime lightmaps off, or while a scene loads, the frame update does no work.
TEST_F(GIRuntimeManagerTest, DisabledOrLoadingFramesDoNothing)
{
    ProbedRuntimeManager& m = Make();
    lightmaps->GetGISettings().m_EnableRealtimeLightmaps = false;
    Frame(m);
    EXPECT_EQ(0u, m.GetSolverStepCount());
    EXPECT_EQ(0, m.materialCalls);
    lightmaps->GetGISettings().m_EnableRealtimeLightmaps = true;
    m.BeginSceneLoad();
    Frame(m);
    EXPECT_EQ(0u, m.GetSolverStepCount());
    m.EndSceneLoad();
    Frame(m);
    EXPECT_EQ(1u, m.GetSolverStepCount());
}

// Without a registered system a blocking update runs one solver step and returns; the systems
// are up to date.
TEST_F(GIRuntimeManagerTest, BlockingUpdateWithoutSystemsRunsOnce)
{
    ProbedRuntimeManager& m = Make();
    EXPECT_TRUE(m.AreSystemsUpToDate());
    m.SetBlockingUpdate(true);
    EXPECT_TRUE(m.GetBlockingUpdate());
    Frame(m);
    EXPECT_EQ(1u, m.GetSolverStepCount());
    EXPECT_TRUE(m.AreSystemsUpToDate());
}

// Parameters go out once at creation (state 2, 0.2, bit 6 clear) and again only when a scale
// changes.
TEST_F(GIRuntimeManagerTest, SolverParametersFollowTheSettings)
{
    ProbedRuntimeManager& m = Make();
    const GIUpdateParameters& p = m.GetUpdateParameters();
    EXPECT_EQ(2u, p.state);
    EXPECT_FLOAT_EQ(0.2f, p.fourth);
    EXPECT_EQ(0, p.flags & 0x40);
    EXPECT_FLOAT_EQ(1.0f, p.bounceScale);
    lightmaps->GetGISettings().m_BounceScale = 1.5f;
    lightmaps->GetGISettings().m_IndirectOutputScale = 0.75f;
    Frame(m);
    EXPECT_FLOAT_EQ(1.5f, p.bounceScale);
    EXPECT_FLOAT_EQ(0.75f, p.indirectOutputScale);
}

// An atlas whose users and references are gone is collected by the next frame update; one still
// in use stays.
TEST_F(GIRuntimeManagerTest, UnusedAtlasTexturesAreCollectedByTheFrameUpdate)
{
    ProbedRuntimeManager& m = Make();
    bool created = false;
    AtlasTextureSet* used = m.m_AtlasTextures.FindOrCreate(SystemHash(10), created);
    ASSERT_TRUE(created);
    used->users.store(2);
    m.m_AtlasTextures.FindOrCreate(SystemHash(11), created);
    ASSERT_TRUE(created);
    EXPECT_EQ(2u, m.m_AtlasTextures.Count());
    Frame(m);
    EXPECT_EQ(1u, m.m_AtlasTextures.Count());
    EXPECT_EQ(used, m.m_AtlasTextures.Find(SystemHash(10)));
    used->users.store(0);
    EXPECT_EQ(1u, m.m_AtlasTextures.Count());
    Frame(m);
    EXPECT_EQ(0u, m.m_AtlasTextures.Count());
}

// The cheap interface operations.
TEST_F(GIRuntimeManagerTest, InterfaceOperations)
{
    ProbedRuntimeManager& m = Make();
    EXPECT_EQ(8u, m.GetEnvironmentResolution());
    EXPECT_FALSE(m.QueueRendererMaterialUpdate(424242));
    EXPECT_EQ(0u, m.m_PendingMaterialUpdates.Size());
    m.InvalidateEnvironment();
    EXPECT_EQ(Hash128(~0ull, ~0ull), m.m_EnvironmentHash);
    EXPECT_FALSE(m.FindSystemByDataHash(SystemHash(1)));
    EXPECT_FALSE(m.FindProbeSetByDataHash(SystemHash(1)));
    EXPECT_EQ(nullptr, m.GetSystemOutputTexture(SystemHash(1), 0));
    EXPECT_EQ(nullptr, m.GetSystemOutputTexture(SystemHash(1), 3));
}

// The module publishes one manager and its falloff table, and takes both back.
TEST_F(GIRuntimeManagerTest, ModuleStartAndShutdown)
{
    EXPECT_FALSE(IsEnlightenRuntimeManagerCreated());
    EXPECT_EQ(nullptr, GetLightFalloffTable());
    InitializeEnlightenModule();
    ASSERT_TRUE(IsEnlightenRuntimeManagerCreated());
    EXPECT_NE(nullptr, GetEnlightenRuntimeManager());
    EXPECT_EQ(GetLightFalloffTable(), SharedLightData::GetCurrentFalloffTable());
    // Published as the engine's GI interface, its frame update in the player loop and the output
    // format chosen once the graphics device is up.
    EXPECT_EQ(static_cast<IEnlighten*>(GetEnlightenRuntimeManager()), GetGlobalIlluminationInterface());
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "EnlightenRuntimeUpdate"));
    EXPECT_TRUE(GlobalCallbacks::Get().initializedEngineGraphics.IsRegistered(&SelectGIOutputFormat));
    InitializeEnlightenModule();
    ShutdownEnlightenModule();
    EXPECT_FALSE(IsEnlightenRuntimeManagerCreated());
    EXPECT_EQ(nullptr, SharedLightData::GetCurrentFalloffTable());
    EXPECT_EQ(nullptr, GetGlobalIlluminationInterface());
    EXPECT_FALSE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "EnlightenRuntimeUpdate"));
    EXPECT_FALSE(GlobalCallbacks::Get().initializedEngineGraphics.IsRegistered(&SelectGIOutputFormat));
}

// The engine's module start-up starts the runtime, its clean-up phase stops it.
TEST_F(GIRuntimeManagerTest, EngineModulePhasesStartAndStopTheRuntime)
{
    ModuleManager& modules = ModuleManager::Get();
    modules.InitializeModules();
    int tables = 0;
    for (const ModuleTable* table : modules.GetModuleTables())
        tables += std::strcmp(table->name, "Enlighten") == 0 ? 1 : 0;
    EXPECT_EQ(1, tables);
    ASSERT_FALSE(IsEnlightenRuntimeManagerCreated());
    modules.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    EXPECT_TRUE(IsEnlightenRuntimeManagerCreated());
    EXPECT_EQ(static_cast<IEnlighten*>(GetEnlightenRuntimeManager()), GetGlobalIlluminationInterface());
    modules.GetList(ModuleManager::kPhaseCleanup).Invoke(nullptr);
    EXPECT_FALSE(IsEnlightenRuntimeManagerCreated());
    EXPECT_EQ(nullptr, GetGlobalIlluminationInterface());
}

// The engine's object clean-up stops the runtime first, while the textures it releases exist.
TEST_F(GIRuntimeManagerTest, ObjectCleanupStopsTheRuntimeFirst)
{
    InitializeEnlightenModule();
    InitializeEnlightenModule();
    CallbackArray& cleanup = GlobalCallbacks::Get().beforeCleanupAllObjects;
    EXPECT_TRUE(cleanup.IsRegistered(&ShutdownEnlightenModule));
    cleanup.Invoke();
    EXPECT_FALSE(IsEnlightenRuntimeManagerCreated());
    EXPECT_EQ(nullptr, GetGlobalIlluminationInterface());
    // A second start does not register it twice: one unregistration leaves none.
    InitializeEnlightenModule();
    ShutdownEnlightenModule();
    InitializeEnlightenModule();
    ShutdownEnlightenModule();
    EXPECT_TRUE(cleanup.Unregister(&ShutdownEnlightenModule));
    EXPECT_FALSE(cleanup.IsRegistered(&ShutdownEnlightenModule));
}

namespace
{
    // What the scene merging hands the GI interface, with what the active settings held at each
    // synchronisation: their system count and baked lightmap count.
    struct GIMergeRecorder : public EnlightenRuntimeManager
    {
        std::vector<std::string> calls;
        void OnSceneLoaded(int sceneHandle, int loadMode) override
        {
            calls.push_back("loaded " + std::to_string(sceneHandle) + " " + std::to_string(loadMode));
        }
        void SyncSceneSystems(int sceneHandle, bool additive, const core::string& folder) override
        {
            const LightmapSettings* active = GetLightmapSettingsPtr();
            calls.push_back("sync " + std::to_string(sceneHandle) + (additive ? " additive '" : " full '") + folder.c_str() + "' systems " +
                            std::to_string(active->GetEnlightenSceneMapping().m_Systems.size()) + " lightmaps " +
                            std::to_string(active->GetLightmaps().size()));
        }
    };
}

// A merged scene load reaches the runtime with its mode. An unload re-synchronises in full only
// for a scene whose range the mapping held, right after that range is cut and before its baked
// lightmaps go.
TEST_F(GIRuntimeManagerTest, SceneMergingHandsLoadsAndOnlyUnloadsWithARangeToTheRuntime)
{
    GIMergeRecorder recorder;
    SetGlobalIlluminationInterface(&recorder);
    dynamic_array<Object*> none(kMemTempAlloc);
    HandleSceneLoaded(7, none, kSceneLightingAdditive);
    HandleSceneLoaded(8, none, kSceneLightingSingle);
    // Scene 9 brought one system and two baked lightmaps.
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    EnlightenSystemInformation system;
    system.inputSystemHash = SystemHash(90);
    mapping.m_Systems.push_back(system);
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation());
    mapping.ResetSceneRanges(9);
    dynamic_array<LightmapData> baked(kMemDynamicArray);
    baked.resize_initialized(2);
    ASSERT_TRUE(lightmaps->AppendLightmaps(9, baked));
    HandleSceneUnloaded(7);
    HandleSceneUnloaded(9);
    SetGlobalIlluminationInterface(nullptr);
    HandleSceneUnloaded(8);
    EXPECT_EQ((std::vector<std::string>{"loaded 7 1", "loaded 8 0", "sync 9 full '' systems 0 lightmaps 2"}), recorder.calls);
    EXPECT_EQ(0u, lightmaps->GetLightmaps().size());
}

// The frame update does nothing while the kit's update thread still works on what it was given,
// unless a blocking update is asked for, which waits for it.
namespace
{
    struct GIHeldCommand : public Enlighten::Command
    {
        explicit GIHeldCommand(std::atomic<bool>& release) : m_Release(release) {}
        void Execute(Enlighten::MultithreadCpuUpdateManager&) override
        {
            while (!m_Release.load())
                std::this_thread::yield();
        }
        std::atomic<bool>& m_Release;
    };

    // Lets the held command go once the frame update is past its busy test.
    struct GIReleasingRuntimeManager : public ProbedRuntimeManager
    {
        bool ProcessMaterialUpdates(uint64_t budgetNs) override
        {
            release.store(true);
            return ProbedRuntimeManager::ProcessMaterialUpdates(budgetNs);
        }
        std::atomic<bool> release{false};
    };
}

TEST_F(GIRuntimeManagerTest, ABusyKitSkipsTheFrameUnlessTheUpdateBlocks)
{
    GIReleasingRuntimeManager* m = new GIReleasingRuntimeManager();
    manager.reset(m);
    ASSERT_NE(nullptr, m->GetUpdateManager());
    Frame(*m);
    ASSERT_EQ(1u, m->GetSolverStepCount());
    ASSERT_TRUE(m->PeekUpdateManager()->IsUpdateThreadRunning());
    // Held until the test or the frame update lets it go (an early return would leave the update
    // thread waiting at tear-down).
    m->release.store(false);
    m->PeekUpdateManager()->EnqueueCommand(GeoNew<GIHeldCommand>(alignof(GIHeldCommand), "Enlighten command", m->release));
    EXPECT_TRUE(m->PeekUpdateManager()->IsBusy());
    const int materialCallsBefore = m->materialCalls;
    m->FrameUpdate();
    EXPECT_EQ(1u, m->GetSolverStepCount()) << "busy: skipped";
    EXPECT_EQ(materialCallsBefore, m->materialCalls);
    EXPECT_FALSE(m->release.load());
    m->SetBlockingUpdate(true);
    m->FrameUpdate();
    EXPECT_EQ(2u, m->GetSolverStepCount()) << "a blocking update does not wait for the next frame";
    EXPECT_EQ(materialCallsBefore + 1, m->materialCalls);
    m->release.store(true);
    m->PeekUpdateManager()->FlushCommands();
}
}
