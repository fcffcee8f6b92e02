/*
 * Runs realtime GI in the player, from module start to shutdown. A PostLateUpdate step calls
 * FrameUpdate, which hands material, environment, light and albedo changes to the update manager,
 * steps the solver and then publishes atlas textures and light probes. Systems are stored by guid
 * but looked up by data hash, so m_Systems, m_GuidToDataHash and m_SystemIds have to change
 * together. When the thread count, output format or lightmaps mode changes, the update manager is
 * rebuilt and the loaded data is registered on it again.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/Enlighten/GeoBase.h"
#include "Platform/Enlighten/Solver.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace
{
uint64_t GISteadyClockNs()
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
GIClockFunction gGIClock = nullptr;

// Set from InitializeEnlightenModule to ShutdownEnlightenModule and null otherwise. Both functions
// test it, which makes a repeated call harmless.
EnlightenRuntimeManager* gEnlightenRuntimeManager = nullptr;

// The solver step of a blocking update repeats until no system owes work; bounded so that a
// system the kit never finishes cannot hang the frame.
constexpr int kGIBlockingUpdateMaxSteps = 10000;
// How long a blocking update waits for the kit's update thread, over all its steps, before the
// frame goes on with the lighting published last (a solve that never finishes must not hang the
// run).
constexpr double kGIBlockingUpdateLimitSeconds = 20.0;
// Changed probes a verbose publish line lists.
constexpr size_t kGIPublishedProbeLines = 8;
// Irradiance texture format 22 is RGB9e5, which the kit writes as its format 5.
constexpr uint32_t kGITextureFormatRGB9e5 = 22;

// The distances of the falloff table entries 2 to 14, and the engine's falloff over d^2.
const float kGIFalloffDistances[13] = {0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f, 0.2857143f, 0.25f,
                                       0.2182179f, 0.1889822f, 0.1611646f, 0.1336306f, 0.1048285f, 0.0714286f};
// Takes the squared distance as a fraction of the squared range. Up to 0.64 it is 1 / (25x + 1);
// from there a linear factor brings it to 0 at x = 1. At x = 0.82 the base is 1 / 21.5, about
// 0.0465, and the factor 0.5 halves it to about 0.0233. The factor is 1 at x = 0.64, so the curve
// has no jump there.
float GIEngineFalloff(float x)
{
    if (x > 1.0f)
        return 0.0f;
    const float f = 1.0f / (25.0f * x + 1.0f);
    return x < 0.64f ? f : f * (1.0f - (x - 0.64f) / 0.36f);
}

// Copies the two halves in order. GetSystemOutputTexture builds the hash back from a and b, so the
// order must stay the same in both places.
Geo::GeoGuid GIGuidOfHash(const Hash128& hash)
{
    Geo::GeoGuid guid;
    guid.a = hash.hashData.u64[0];
    guid.b = hash.hashData.u64[1];
    return guid;
}

// Without settings the mode is 0. Creation and NeedsRecreate both read it through here, so missing
// settings do not look like a change on each frame.
int CurrentLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightmapsMode() : 0;
}

void EnlightenRuntimeUpdateStep()
{
    if (gEnlightenRuntimeManager != nullptr)
        gEnlightenRuntimeManager->FrameUpdate();
}
}

// Length of the material queue as the last frame found it, before that frame worked on it.
// FrameUpdate compares it with the present length to see whether the queue shrinks.
int32_t EnlightenRuntimeManager::s_PreviousPendingMaterialCount = 0;
uint32_t EnlightenRuntimeManager::s_MaterialStallCounter = 0;

// Null brings the steady clock back. The albedo time slice reads this clock, but the limit of a
// blocking update reads std::chrono::steady_clock directly, so a replaced clock does not alter
// that wait.
void SetGIClock(GIClockFunction clock)
{
    gGIClock = clock;
}

uint64_t GIClockNow()
{
    return gGIClock != nullptr ? gGIClock() : GISteadyClockNs();
}

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProbeOutput(kMemGI), m_EnvironmentGuid(0, 8), m_LightScratch(kMemGI)
{
    const int processors = systeminfo::GetProcessorCount();
    // At least 1, whatever the platform reports, because the worker thread count is worked out
    // from it both at creation and in NeedsRecreate.
    m_CpuCount = processors > 0 ? (uint32_t)processors : 1u;
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The light probes may still point at m_ProbeOutput, a member that dies with this object. The
    // pointer is dropped only if it is ours.
    if (LightProbes* probes = GetLightProbesIfAvailable())
        if (probes->GetRealtimeCoefficients() == &m_ProbeOutput)
            probes->SetRealtimeCoefficients(nullptr);
    RemoveEverything(true);
    if (m_UpdateManager != nullptr)
    {
        // One step lets the kit take in the removals before it goes.
        m_UpdateManager->Update();
        m_UpdateManager->FlushCommands();
    }
    m_DataRegistry.UnloadAll();
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
    if (m_UpdateManager != nullptr)
    {
        // The update thread is stopped before the manager is released, and the environment data
        // and falloff table are freed only after that.
        m_UpdateManager->StopUpdateThread();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_EnvironmentData != nullptr)
        FreeWithLabel(m_EnvironmentData, kMemGI);
    if (m_LightFalloffTable != nullptr)
    {
        // The shared pointer is cleared only while it names this table, so a table set by someone
        // else stays. Release then gives back the manager's own reference.
        if (SharedLightData::GetCurrentFalloffTable() == m_LightFalloffTable)
            SharedLightData::SetCurrentFalloffTable(nullptr);
        m_LightFalloffTable->Release();
    }
}

// Returns false when there are no settings or the renderer maps to no system. Several renderers of
// one system lead to a single pending entry, because the insert is unique.
bool EnlightenRuntimeManager::QueueRendererMaterialUpdate(int rendererInstanceID)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    const Hash128 system = settings->GetEnlightenSceneMapping().GetInputSystemHashOfRenderer(rendererInstanceID);
    if (system == Hash128())
        return false;
    m_PendingMaterialUpdates.InsertUnique(system);
    return true;
}

void EnlightenRuntimeManager::QueueAllMaterialUpdates()
{
    for (const auto& entry : m_Systems)
        m_PendingMaterialUpdates.InsertUnique(entry.first);
}

void EnlightenRuntimeManager::InvalidateEnvironment()
{
    m_EnvironmentHash = Hash128(~0ull, ~0ull);
}

// True once each system's solve is done and its atlas slots are valid and uploaded. Since
// UploadOutputs clears the dirty flags, a finished solve still counts as pending until it has been
// published. Systems without an atlas set are judged by their solution space alone, and with no
// systems the answer is true.
bool EnlightenRuntimeManager::AreSystemsUpToDate() const
{
    for (const auto& entry : m_Systems)
    {
        const AtlasedSystem* system = entry.second;
        if (system == nullptr)
            continue;
        if (const Enlighten::SystemSolutionSpace* space = system->GetSolutionSpace())
            if (!space->IsUpToDate())
                return false;
        const AtlasTextureSet* set = system->GetAtlasSet();
        if (set == nullptr)
            continue;
        for (int slot = 0; slot < 3; ++slot)
        {
            // A slot without a texture has nothing to wait for, and slot 1 is not waited for in
            // lightmaps mode 0.
            if (set->textureIds[slot] == 0 || (slot == 1 && m_CreatedLightmapsMode == 0))
                continue;
            if (set->dirty[slot].load() != 0 || set->valid[slot].load() == 0)
                return false;
        }
    }
    return true;
}

bool EnlightenRuntimeManager::FindSystemByDataHash(const Hash128& hash)
{
    const GI::HashGuidRecord* record = m_SystemIds.Find(hash);
    if (record == m_SystemIds.End() || m_UpdateManager == nullptr)
        return false;
    // A recorded hash is not enough: the answer is true only if the update manager also has the
    // guid registered.
    return m_UpdateManager->IsSystemRegistered(record->guid);
}

bool EnlightenRuntimeManager::FindProbeSetByDataHash(const Hash128& hash)
{
    const GI::HashGuidRecord* record = m_ProbeSetIds.Find(hash);
    if (record == m_ProbeSetIds.End() || m_UpdateManager == nullptr)
        return false;
    return m_UpdateManager->IsProbeSetRegistered(record->guid);
}

// Goes from data hash to guid, from guid to system, and from there to the texture id in its atlas
// set. A gap at any step gives null, as does an index outside 0 to 2.
Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& radiositySystemHash, int index)
{
    if (index < 0 || index > 2)
        return nullptr;
    const GI::HashGuidRecord* record = m_SystemIds.Find(radiositySystemHash);
    if (record == m_SystemIds.End())
        return nullptr;
    const Hash128 guid(record->guid.a, record->guid.b);
    auto it = m_Systems.find(guid);
    if (it == m_Systems.end() || it->second == nullptr || it->second->GetAtlasSet() == nullptr)
        return nullptr;
    const uint32_t id = it->second->GetAtlasSet()->textureIds[index];
    // The dynamic_cast gives null both for an id without a loaded object and for an object that is
    // not a Texture2D.
    return id == 0 ? nullptr : dynamic_cast<Texture2D*>(Object::IDToPointer((InstanceID)id));
}

SharedLightData::ZolvaInputLightFalloffTable* EnlightenRuntimeManager::GetLightFalloffTable()
{
    if (m_LightFalloffTable != nullptr)
        return m_LightFalloffTable;
    float table[Enlighten::kFalloffEntries];
    Enlighten::GetDefaultFalloffTable(table);
    table[0] = table[1] = 0.0f;
    // Fills entries 2 to 14. For i = 0 the distance 0.6813852 squares to about 0.4643, which gives
    // 1 / 12.607, about 0.0793. All the listed distances stay below 0.8, so their squares never
    // reach the fading part of the curve.
    for (int i = 0; i < 13; ++i)
        table[2 + i] = GIEngineFalloff(kGIFalloffDistances[i] * kGIFalloffDistances[i]);
    // Made holding one reference: the manager's.
    m_LightFalloffTable = ZOLVA_NEW(SharedLightData::ZolvaInputLightFalloffTable, kMemGI)(kMemGI, table, Enlighten::kFalloffEntries);
    return m_LightFalloffTable;
}

// The id record is appended without looking for an existing one, so a guid has to be unregistered
// before it is registered again.
void EnlightenRuntimeManager::RegisterSystem(const Hash128& guid, const Hash128& systemHash, AtlasedSystem* system)
{
    m_Systems[guid] = system;
    m_GuidToDataHash[guid] = systemHash;
    GI::HashGuidRecord& record = m_SystemIds.Append();
    record.key = systemHash;
    record.guid = GIGuidOfHash(guid);
}

void EnlightenRuntimeManager::UnregisterSystem(const Hash128& guid)
{
    auto it = m_Systems.find(guid);
    if (it == m_Systems.end())
        return;
    auto data = m_GuidToDataHash.find(guid);
    if (data != m_GuidToDataHash.end())
    {
        // The id record goes first, because its key is read from the map entry erased on the next
        // line.
        m_SystemIds.Remove(data->second);
        m_GuidToDataHash.erase(data);
    }
    m_Systems.erase(it);
    m_PendingMaterialUpdates.Erase(guid);
    m_PendingAlbedoApplies.Erase(guid);
    // The system belongs to the update manager: its removal releases it (and its atlas users).
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueRemoveSystem(GIGuidOfHash(guid));
}

void EnlightenRuntimeManager::RemoveEverything(bool unload)
{
    GI::HashSet none;
    SyncSystems(none, true, unload);
    SyncProbeSets(none, unload);
    // Systems registered without data behind them (none when the synchronisation made them).
    while (!m_Systems.empty())
        UnregisterSystem(m_Systems.begin()->first);
    // The entries are only read here and the map is cleared after the loop, so the iteration stays
    // valid.
    for (auto& entry : m_ProbeSets)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->EnqueueRemoveProbeSet(GIGuidOfHash(entry.first));
        m_GuidToDataHash.erase(entry.first);
    }
    m_ProbeSets.clear();
    m_ProbeSetIds.Clear();
}

// Compares the present values with those CreateUpdateManager stored. Anything new that is fixed
// when the manager is created needs to be stored there and compared here.
bool EnlightenRuntimeManager::NeedsRecreate() const
{
    return (uint32_t)GIThreadCount((int)m_CpuCount) != m_WorkerThreadCount || (uint32_t)GetGIOutputFormat(0) != m_CreatedIrradianceFormat ||
           CurrentLightmapsMode() != m_CreatedLightmapsMode;
}

void EnlightenRuntimeManager::CreateUpdateManager()
{
    // Once creation has failed it is not tried again. GetUpdateManager would otherwise repeat the
    // attempt, and its error, at each call.
    if (m_Disabled)
        return;
    // Passes false for unload, because the registry's loaded sets are read again below to fill the
    // new manager.
    RemoveEverything(false);
    if (m_UpdateManager != nullptr)
    {
        // The removals queued above are carried out before the thread that handles them is
        // stopped.
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopUpdateThread();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // What the old manager had been told is forgotten, so that lights and environment are sent
    // anew to the next one.
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();

    m_CreatedIrradianceFormat = (uint32_t)GetGIOutputFormat(0);
    m_CreatedLightmapsMode = CurrentLightmapsMode();
    m_WorkerThreadCount = (uint32_t)GIThreadCount((int)m_CpuCount);
    HLRTThreadGroup* group = ZOLVA_NEW(HLRTThreadGroup, kMemGI)((int32_t)m_WorkerThreadCount);
    if (group == nullptr)
    {
        ErrorString("Realtime GI is turned off: the worker thread group could not be allocated.");
        m_Disabled = true;
        return;
    }
    const uint32_t kitFormat = m_CreatedIrradianceFormat == kGITextureFormatRGB9e5 ? Enlighten::kOutputFormatRGB9E5 : Enlighten::kOutputFormatRGBM;
    m_UpdateManager = HLRTManager::Create(HLRTManager::MakeProperties(kitFormat, m_CreatedLightmapsMode, group));
    if (m_UpdateManager == nullptr)
    {
        // Create logged the one error and released the group.
        m_Disabled = true;
        return;
    }
    m_UpdateManager->EnqueueSetFalloffTable(GetLightFalloffTable()->GetData());
    // Forced, because unchanged values would otherwise return early and the new manager would not
    // be told to update its systems.
    SendSolverParameters(true);
    // Everything loaded comes back on the new manager.
    GI::HashSet loaded = m_DataRegistry.m_LoadedSystems;
    SyncSystems(loaded, true, true);
    GI::HashSet loadedProbeSets = m_DataRegistry.m_LoadedProbeSets;
    SyncProbeSets(loadedProbeSets, true);
}

// Creates the manager on first use and returns null once GI has been disabled. FrameUpdate does
// not create the first one; it does nothing until a caller has come through here.
HLRTManager* EnlightenRuntimeManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    return m_UpdateManager;
}

void EnlightenRuntimeManager::SendSolverParameters(bool force)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const float bounce = settings != nullptr ? settings->GetGISettings().m_BounceScale : 1.0f;
    const float indirect = settings != nullptr ? settings->GetGISettings().m_IndirectOutputScale : 1.0f;
    const float coherence = settings != nullptr ? settings->GetGISettings().m_TemporalCoherenceThreshold : 1.0f;
    GIUpdateParameters& p = m_UpdateParameters;
    // Returns early only if all three values are unchanged, bit 0x40 is clear and the state is 2.
    // The lines below set the last two, so the next call with the same settings ends here. Without
    // settings each value counts as 1.
    if (!force && p.bounceScale == bounce && p.indirectOutputScale == indirect && p.temporalCoherenceThreshold == coherence &&
        (p.flags & 0x40) == 0 && p.state == 2)
        return;
    p.bounceScale = bounce;
    p.indirectOutputScale = indirect;
    p.temporalCoherenceThreshold = coherence;
    p.fourth = 0.2f;
    p.flags = (uint8_t)(p.flags & ~0x40);
    p.state = 2;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueMarkAllSystemsForUpdate();
}

void EnlightenRuntimeManager::UploadOutputs()
{
    int atlases = 0;
    m_AtlasTextures.ForEach([&atlases](AtlasTextureSet& set) {
        bool uploaded = false;
        // Not while the kit's update thread writes into these pixels.
        std::lock_guard<std::mutex> pixels(set.pixelsLock);
        for (int slot = 0; slot < 3; ++slot)
        {
            // The exchange reads and clears the flag in one step, so a mark set by the update
            // thread afterwards is kept for the next frame. The flag is cleared even when no
            // texture is found.
            if (set.dirty[slot].exchange(0) == 0)
                continue;
            if (Texture2D* texture = set.textureIds[slot] != 0 ? dynamic_cast<Texture2D*>(Object::IDToPointer((InstanceID)set.textureIds[slot])) : nullptr)
            {
                texture->UploadTexture();
                uploaded = true;
            }
        }
        // Counts atlases, not slots: one with three uploaded slots adds 1.
        atlases += uploaded ? 1 : 0;
    });
    bool probesChanged = false;
    // The probes whose L0 term differs from what was published before: the kit solves probe sets
    // at every step, so a new update count alone says nothing changed.
    m_ChangedProbes.clear();
    for (auto& entry : m_ProbeSets)
    {
        ProbeSetEntry& e = entry.second;
        if (e.probeSet == nullptr)
            continue;
        const uint32_t count = e.probeSet->GetUpdateCounter();
        if (count == e.lastUpdateCount)
            continue;
        probesChanged = true;
        e.lastUpdateCount = count;
        // The range is cut at the end of the output array. With firstProbe 10, probeCount 4 and 12
        // records, only probes 10 and 11 are written.
        for (int i = 0; i < e.probeCount && (size_t)(e.firstProbe + i) < m_ProbeOutput.size(); ++i)
        {
            SphericalHarmonicsL2& record = m_ProbeOutput[(size_t)(e.firstProbe + i)];
            bool differs = false;
            for (int c = 0; c < 3; ++c)
            {
                // The solved values lie as three floats a probe, so channel 1 of the set's third
                // probe (i = 2) is at index 7. Only the L0 term is compared and written; the
                // higher coefficients keep their values.
                const float value = e.solved[(size_t)i * 3 + (size_t)c];
                differs = differs || record.GetCoefficient(c, 0) != value;
                record.GetCoefficient(c, 0) = value;
            }
            if (differs)
                m_ChangedProbes.push_back(e.firstProbe + i);
        }
    }
    // Sent for any new update count, even when no L0 term differs. The publish count below is
    // stricter and needs an uploaded atlas or a changed probe.
    if (probesChanged)
        GlobalCallbacks::Get().lightProbesUpdated.Invoke();
    if (atlases == 0 && m_ChangedProbes.empty())
        return;
    ++m_PublishCount;
    if (!IsPlayerVerbose())
        return;
    PrintfConsole("Realtime GI published: lightmap atlases %d, light probes %d.\n", atlases, (int)m_ChangedProbes.size());
    // The first few changed probes' L0 colour; a scene of many probes does not flood the log.
    for (size_t i = 0; i < m_ChangedProbes.size() && i < kGIPublishedProbeLines; ++i)
    {
        const SphericalHarmonicsL2& record = m_ProbeOutput[(size_t)m_ChangedProbes[i]];
        PrintfConsole("Realtime GI light probe %d: L0 %.6f %.6f %.6f\n", m_ChangedProbes[i], record.GetCoefficient(0, 0), record.GetCoefficient(1, 0),
            record.GetCoefficient(2, 0));
    }
}

void EnlightenRuntimeManager::FrameUpdate()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr || !settings->GetGISettings().IsRealtimeLightmapsEnabled() || m_UpdateManager == nullptr)
        return;
    if (NeedsRecreate())
        CreateUpdateManager();
    // Tested again because CreateUpdateManager may have failed and left no manager.
    if (m_UpdateManager == nullptr || m_SceneLoading)
        return;
    // A normal frame is skipped while the kit still works on the last step, leaving all queues as
    // they are. A blocking update goes on, since it waits for the kit further down.
    if (m_UpdateManager->IsBusy() && !m_BlockingUpdate)
        return;

    // Material updates: while the queue cannot be emptied the rest waits, as long as it shrinks
    // and for at most a few frames when it does not. A blocking update empties it: its frames
    // must not depend on how fast the machine renders the surfaces.
    const int32_t previous = s_PreviousPendingMaterialCount;
    const int32_t current = (int32_t)m_PendingMaterialUpdates.Size();
    s_PreviousPendingMaterialCount = current;
    if (m_BlockingUpdate)
    {
        ProcessMaterialUpdates(UINT64_MAX);
        s_PreviousPendingMaterialCount = 0;
        s_MaterialStallCounter = 0;
    }
    else if (!ProcessMaterialUpdates(kGIMaterialSliceNs))
    {
        ++s_MaterialStallCounter;
        // If 50 systems waited last frame and 40 wait now, the frame ends here whatever the
        // counter says. If it was 40 both times, it ends here only until the counter reaches
        // kGIMaterialStallFrames; then the solver runs with materials still pending.
        if (current < previous || s_MaterialStallCounter < kGIMaterialStallFrames)
            return;
        s_MaterialStallCounter = 0;
    }

    UpdateEnvironment();
    UpdateLights();
    SendSolverParameters(false);

    if (m_PendingAlbedoApplies.Size() > 0)
    {
        const uint64_t start = GIClockNow();
        while (m_PendingAlbedoApplies.Size() > 0)
        {
            const Hash128 system = m_PendingAlbedoApplies[0];
            if (ApplyAlbedo(system))
                m_PendingAlbedoApplies.Erase(system);
            else
                ErrorString("Failed to issue albedo update.");
            if (!m_BlockingUpdate && GIClockNow() - start >= kGIAlbedoSliceNs)
                break;
        }
        // Counts the frames that emptied the queue, not the systems applied.
        if (m_PendingAlbedoApplies.Size() == 0)
            ++m_AlbedoSubmits;
    }

    if (m_BlockingUpdate)
    {
        for (auto& entry : m_Systems)
            if (entry.second != nullptr)
                entry.second->ForceUpdate();
        const auto waitStart = std::chrono::steady_clock::now();
        for (int step = 0; step < kGIBlockingUpdateMaxSteps; ++step)
        {
            m_UpdateManager->Update();
            const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
            // The limit is shared by all steps: if 15 s have passed, this flush may take 5 s more.
            // The maximum keeps the remainder from going negative.
            if (!m_UpdateManager->FlushCommandsFor(std::max(0.0, kGIBlockingUpdateLimitSeconds - waited)))
            {
                WarningStringFormat("Realtime GI: the blocking update gave up waiting for the solve after %.0f s; the frame shows the lighting "
                                    "published last.",
                                    kGIBlockingUpdateLimitSeconds);
                break;
            }
            bool pending = false;
            for (const auto& entry : m_Systems)
                pending = pending || (entry.second != nullptr && entry.second->GetPendingWork() > 0);
            if (!pending)
                break;
        }
    }
    else
        m_UpdateManager->Update();
    // Goes up by one a frame, even when a blocking update took many steps.
    ++m_SolverSteps;

    UploadOutputs();
    // Comes after the upload, so the finished outputs are published before unused atlases are
    // collected.
    m_AtlasTextures.CollectUnused();
}

void InitializeEnlightenModule()
{
    if (gEnlightenRuntimeManager != nullptr)
        return;
    gEnlightenRuntimeManager = ZOLVA_NEW(EnlightenRuntimeManager, kMemGI)();
    // Frames that wait for their results (headless runs) solve in the frame that asked.
    gEnlightenRuntimeManager->SetBlockingUpdate(PlayerFramesWaitForResults());
    SetGlobalIlluminationInterface(gEnlightenRuntimeManager);
    SharedLightData::SetCurrentFalloffTable(gEnlightenRuntimeManager->GetLightFalloffTable());
    PlayerLoopStepTable::Get().RegisterNativeStep("PostLateUpdate", "EnlightenRuntimeUpdate", &EnlightenRuntimeUpdateStep);
    // Down before the engine's objects go: the atlas textures are released by the manager.
    CallbackArray& cleanup = GlobalCallbacks::Get().beforeCleanupAllObjects;
    // Shutdown does not take this callback out, so a second initialisation may find it already
    // registered.
    if (!cleanup.IsRegistered(&ShutdownEnlightenModule))
        cleanup.Register(&ShutdownEnlightenModule);
    // The output format follows the graphics caps, known once the device is up.
    CallbackArray& graphicsReady = GlobalCallbacks::Get().initializedEngineGraphics;
    if (!graphicsReady.IsRegistered(&SelectGIOutputFormat))
        graphicsReady.Register(&SelectGIOutputFormat);
}

// Reached from both the clean-up callback and the module's shutdown; whichever comes second finds
// no manager and returns.
void ShutdownEnlightenModule()
{
    if (gEnlightenRuntimeManager == nullptr)
        return;
    if (GetGlobalIlluminationInterface() == gEnlightenRuntimeManager)
        SetGlobalIlluminationInterface(nullptr);
    // The step is replaced by null before the manager is deleted, so the player loop no longer
    // calls into it.
    PlayerLoopStepTable::Get().RegisterNativeStep("PostLateUpdate", "EnlightenRuntimeUpdate", nullptr);
    ZOLVA_DELETE(gEnlightenRuntimeManager, kMemGI);
    gEnlightenRuntimeManager = nullptr;
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&SelectGIOutputFormat);
}

namespace
{
    // The module is built into the player: it starts with the engine's modules and shuts down
    // in their clean-up phase.
    const ModuleTable kEnlightenModuleTable = {"Enlighten", nullptr, 0};
    void InitializeEnlightenModuleCallback(void*) { InitializeEnlightenModule(); }
    void ShutdownEnlightenModuleCallback(void*) { ShutdownEnlightenModule(); }
    void NoEnlightenModuleWork(void*) {}

    void RegisterEnlightenModule(ModuleManager& manager)
    {
        manager.RegisterModule(&kEnlightenModuleTable, &InitializeEnlightenModuleCallback, &NoEnlightenModuleWork,
                               &ShutdownEnlightenModuleCallback);
    }

    // The constructor runs during static initialisation and only adds the registration function.
    // The manager itself is made later, when the module's initialise callback runs.
    struct EnlightenModuleRegistration
    {
        EnlightenModuleRegistration() { AddStaticModuleRegistration(&RegisterEnlightenModule); }
    } gEnlightenModuleRegistration;
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return gEnlightenRuntimeManager;
}

bool IsEnlightenRuntimeManagerCreated()
{
    return gEnlightenRuntimeManager != nullptr;
}

// Null while no manager exists; asking for the table does not create one.
SharedLightData::ZolvaInputLightFalloffTable* GetLightFalloffTable()
{
    return gEnlightenRuntimeManager != nullptr ? gEnlightenRuntimeManager->GetLightFalloffTable() : nullptr;
}
