// The runtime manager's scene synchronisation: loading a scene's GI data, keeping the kit's
// systems equal to what the scene mappings ask for, and publishing the realtime lightmaps.

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/Enlighten/GeoStructures.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/NodeLightmapSetup.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/ZolvaGPUTexture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/SceneManager/SceneManager.h"

#include <climits>
#include <cstdio>
#include <vector>

namespace
{
// Budget for a scene synchronisation, which has to finish in one call. INT_MAX milliseconds is
// about 24 days, so the elapsed time stays below it and the loaders do not return -1.
constexpr int kGIUnlimitedBudgetMs = 0x7fffffff;

// Whole milliseconds since start, rounded down: 2,999,999 ns gives 2. A budget of 3 ms therefore
// counts as spent only once a full 3,000,000 ns have passed.
int GIElapsedMs(uint64_t start)
{
    return (int)((GIClockNow() - start) / 1000000ull);
}

// Packs the kit's GUID into the key type of m_Systems and m_ProbeSets. Those maps are keyed by
// GUID while the wanted sets hold data hashes; the records of m_SystemIds and m_ProbeSetIds lead
// from one to the other.
Hash128 GIHashOfGuid(const Geo::GeoGuid& guid)
{
    return Hash128(guid.a, guid.b);
}

// What differs between the registered hashes and the wanted ones; false when nothing does.
bool GIRegisteredDifference(const GI::HashGuidArray& registeredIds, GI::HashSet& wanted, GI::HashSetDifference& difference)
{
    GI::HashSet registered;
    dynamic_array<Hash128> keys(kMemTempAlloc);
    for (const GI::HashGuidRecord* r = registeredIds.Begin(); r != registeredIds.End(); ++r)
        keys.push_back(r->key);
    registered.AssignKeys(keys);
    return registered.Difference(wanted, difference) != 0;
}

// With sceneOnly set, only the ranges carrying this scene's handle contribute; otherwise the whole
// mapping does and the handle is ignored. A scene may own several ranges, and one without a range
// yields an empty set.
void WantedSystemsOfMapping(const EnlightenSceneMapping& mapping, int sceneHandle, bool sceneOnly, GI::HashSet& out)
{
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    if (!sceneOnly)
        mapping.GetRadiositySystemHashes(hashes);
    else
        for (const SceneRange& range : mapping.m_SceneRanges)
        {
            if (range.sceneHandle != sceneHandle)
                continue;
            for (int i = range.firstSystem; i < range.firstSystem + range.systemCount; ++i)
                if (i >= 0 && (size_t)i < mapping.m_Systems.size())
                    hashes.push_back(mapping.m_Systems[(size_t)i].radiositySystemHash);
        }
    out.AssignKeys(hashes);
}
}

core::string EnlightenRuntimeManager::GIDataFolderOfScenePath(const core::string& scenePath)
{
    if (scenePath.empty())
        return core::string();
    const size_t slash = scenePath.rfind('/');
    const core::string folder = slash == core::string::npos ? core::string() : scenePath.substr(0, slash);
    core::string name = slash == core::string::npos ? scenePath : scenePath.substr(slash + 1);
    // The dot is looked for in the file name only, so a dot in a folder name cuts nothing. The
    // last dot counts: "Main.v2.ext" becomes "Main.v2".
    const size_t dot = name.rfind('.');
    if (dot != core::string::npos)
        name = name.substr(0, dot);
    // A scene path without a folder gives a relative result with no leading slash: "Main.ext"
    // becomes "GI/Main".
    return (folder.empty() ? core::string() : folder + "/") + "GI/" + name;
}

core::string EnlightenRuntimeManager::GetSceneGIDataFolder(int sceneHandle)
{
    ZolvaScene* scene = GetSceneManager().GetSceneByHandle(sceneHandle);
    if (scene == nullptr)
        return core::string();
    core::string path;
    // A scene in the build list takes its path from the build settings. The scene's own path is
    // the fallback, both for a scene outside the list and when the build settings are absent or
    // return an empty path.
    if (scene->GetBuildIndex() >= 0)
        if (BuildSettings* build = GetBuildSettingsPtr())
            path = build->GetScenePathAtIndex(scene->GetBuildIndex());
    if (path.empty())
        path = scene->GetPath();
    return GIDataFolderOfScenePath(path);
}

// Works through the missing hashes one after the other and looks at the clock after each, so one
// call can overrun its budget by the time one system takes. Even a budget of 0 tries one missing
// hash before returning -1, which lets repeated calls advance. A failed hash does not stop the
// loop and is not reflected in the result, which speaks of time only.
int EnlightenRuntimeManager::LoadSystemData(const core::string& folder, GI::HashSet& wanted, int budgetMs)
{
    const uint64_t start = GIClockNow();
    wanted.Sort();
    for (const Hash128* it = wanted.Begin(); it != wanted.End(); ++it)
    {
        const Hash128 hash = *it;
        // Data already held costs no budget check, so a call that continues an earlier one passes
        // quickly over what that one loaded.
        if (m_DataRegistry.FindSystemData(hash) != nullptr)
            continue;
        // All four are tried: each logs its own failure. A scene that is gone (no folder) has
        // nothing to read: its names are not looked up from the file system's root.
        bool ok = !folder.empty();
        if (ok)
        {
            ok = m_DataRegistry.LoadInputWorkspace(folder, hash);
            // The load call stands left of the && on purpose: with ok first, a failed earlier file
            // would short-circuit and the remaining ones would not be tried.
            ok = m_DataRegistry.LoadVisibilityData(folder, hash) && ok;
            ok = m_DataRegistry.LoadSystemCore(folder, hash) && ok;
            ok = m_DataRegistry.LoadMaterialData(folder, hash) && ok;
        }
        const int elapsed = GIElapsedMs(start);
        // The summary error is written only while budget is left; once it is spent, the -1 below
        // tells the caller to come again.
        if (!ok && elapsed < budgetMs)
            ErrorString("Failed loading Enlighten system data for hash: 0x" + GIHashToString(hash));
        if (elapsed >= budgetMs)
            return -1;
    }
    return budgetMs - GIElapsedMs(start);
}

// Same contract as LoadSystemData, except that the clock is read for hashes already held too, and
// that a failed load is not reported here. SyncProbeSets reports a set whose data is absent when
// it tries to register it.
int EnlightenRuntimeManager::LoadProbeSetData(const core::string& folder, GI::HashSet& wanted, int budgetMs)
{
    const uint64_t start = GIClockNow();
    wanted.Sort();
    for (const Hash128* it = wanted.Begin(); it != wanted.End(); ++it)
    {
        if (m_DataRegistry.FindProbeSetData(*it) == nullptr && !folder.empty())
            m_DataRegistry.LoadProbeSet(folder, *it);
        if (GIElapsedMs(start) >= budgetMs)
            return -1;
    }
    return budgetMs - GIElapsedMs(start);
}

// Removals come first, then additions, then the unloading of the removed systems' data. Without an
// update manager the additions are skipped while removals still clear the manager's own tables.
// When registered and wanted hashes already agree it returns at once, so repeating a
// synchronisation does not disturb the solver.
void EnlightenRuntimeManager::SyncSystems(GI::HashSet& wanted, bool allowRemovals, bool unloadRemoved)
{
    HLRTManager* manager = m_UpdateManager;
    GI::HashSetDifference difference;
    if (!GIRegisteredDifference(m_SystemIds, wanted, difference))
        return;

    std::vector<Hash128> removed;
    if (allowRemovals)
        for (const Hash128& hash : difference.removed)
        {
            const GI::HashGuidRecord* record = m_SystemIds.Find(hash);
            if (record == m_SystemIds.End())
                continue;
            // The GUID is copied out because the record belongs to m_SystemIds, and
            // UnregisterSystem below works by GUID after the record was last read.
            const Hash128 guid = GIHashOfGuid(record->guid);
            auto it = m_Systems.find(guid);
            if (it != m_Systems.end() && it->second != nullptr && manager != nullptr)
                if (Enlighten::SystemSolutionSpace* space = it->second->GetSolutionSpace())
                {
                    // The kit may be solving into it: the removal goes through its queue first.
                    manager->EnqueueRemoveSystem(record->guid);
                    manager->FlushCommands();
                    // The solution space may be released only after the flush has run the queued
                    // removal; released earlier, an update still in progress could write into
                    // freed memory.
                    manager->ReleaseSolutionSpace(space);
                }
            UnregisterSystem(guid);
            removed.push_back(hash);
        }

    if (manager != nullptr)
    {
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        const bool rgb9e5 = IsRGB9e5IrradianceFormat();
        for (const Hash128& hash : difference.added)
        {
            RadiosityData* data = m_DataRegistry.FindSystemData(hash);
            if (data == nullptr || data->system == nullptr)
            {
                ErrorString("Error adding Enlighten system data: " + GIHashToString(hash) + ". RadiosityData is missing.");
                continue;
            }
            const Enlighten::RadSystemCore* core = data->system;
            // The GUID comes from the loaded core data, not from the mapping. From here on the
            // system has two names: its GUID for the kit and the pending queues, its radiosity
            // hash for the registry and the wanted sets.
            const Hash128 guid = GIHashOfGuid(core->GetSystemId());
            AtlasedSystem* system = static_cast<AtlasedSystem*>(manager->AllocateSystem(core));
            if (system == nullptr)
            {
                ErrorString("Error adding Enlighten system " + GIHashToString(hash) + ": Failed to allocate system.");
                continue;
            }
            uint32_t width = 0, height = 0;
            core->GetOutputSize(width, height);
            Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
            if (settings != nullptr)
                for (int index = 0; index < 2; ++index)
                {
                    // Gives the address of this system's pixels within its atlas, or null when the
                    // output has no place to go. A null leaves the slot in outputs empty, and the
                    // other index is still tried.
                    uint8_t* pixels = BindSystemOutput(m_AtlasTextures, guid, system, index, settings->GetEnlightenSceneMapping(), (int)width, (int)height,
                                                       data->rgbTexture);
                    if (pixels == nullptr)
                        continue;
                    // The stride is that of the whole atlas row, not of this system's width,
                    // because the system's rectangle is only a part of the atlas.
                    const int stride = GetAtlasRowStride(guid, index, settings->GetEnlightenSceneMapping());
                    // Only irradiance (index 0) can be RGB9E5; directionality (index 1) stays
                    // RGBA8 whatever the irradiance format is.
                    const int32_t format = index == 0 && rgb9e5 ? ZolvaGPUTextureUpdater::kFormatRGB9E5 : ZolvaGPUTextureUpdater::kFormatRGBA8;
                    AtlasTextureSet* set = system->GetAtlasSet();
                    // The updater receives the lock of the atlas set as well, since systems
                    // sharing an atlas write into the same pixel memory.
                    outputs[index] = ZolvaGPUTexture::Create(ZolvaGPUTextureUpdater::Create(format, stride, pixels, (int32_t)width, (int32_t)height,
                                                                                            GetActiveColorSpace(), index, set != nullptr ? &set->pixelsLock : nullptr));
                }
            // Irradiance is the required output: without outputs[0] no solution space is
            // requested. Directionality is optional, and outputs[1] may be null.
            Enlighten::SystemSolutionSpace* space =
                outputs[0] != nullptr ? manager->AllocateSystemSolutionSpace(core, outputs[0], outputs[1], GetGIKitIrradianceFormat()) : nullptr;
            if (space == nullptr)
                ErrorString("Error adding Enlighten system " + GIHashToString(hash) + ": Failed to allocate system solution space.");
            else
                system->SetSolutionSpaces(space);
            system->SetOutputTextures(outputs[0], outputs[1]);
            // Handed to the kit once complete: its update thread may solve it at once.
            manager->EnqueueAddSystem(system);
            RegisterSystem(guid, hash, system);
            // Queued by GUID so that a coming frame update renders the new system's albedo and
            // emission. InsertUnique keeps a system that is already waiting from being queued
            // twice.
            m_PendingMaterialUpdates.InsertUnique(guid);
        }
        // Every system is marked, not just the new ones, because systems light each other and a
        // changed set alters the bounce the remaining ones receive. This runs after pure removals
        // too.
        manager->EnqueueMarkAllSystemsForUpdate();
    }

    if (unloadRemoved)
        for (const Hash128& hash : removed)
        {
            if (manager != nullptr)
                manager->FlushCommands();
            // Unloading waits until the queue is drained, so that no pending command still works
            // with the data being dropped. Callers that pass unloadRemoved as false keep the data
            // in the registry, ready to be registered again without reading files.
            m_DataRegistry.UnloadSystem(hash);
        }
}

// Unlike SyncSystems this has no switch for removals: a registered set missing from wanted is
// always taken out. ResetProbeOutputForScene must have run before, because m_ProbeOutput's size
// decides below whether a set fits. A set that is skipped or fails is not entered in
// m_ProbeSetIds, so it shows up as added again in the next synchronisation and is retried.
void EnlightenRuntimeManager::SyncProbeSets(GI::HashSet& wanted, bool unloadRemoved)
{
    HLRTManager* manager = m_UpdateManager;
    GI::HashSetDifference difference;
    if (!GIRegisteredDifference(m_ProbeSetIds, wanted, difference))
        return;

    std::vector<Hash128> removed;
    for (const Hash128& hash : difference.removed)
    {
        const GI::HashGuidRecord* record = m_ProbeSetIds.Find(hash);
        if (record == m_ProbeSetIds.End())
            continue;
        const Hash128 guid = GIHashOfGuid(record->guid);
        if (manager != nullptr)
        {
            // The kit writes into the entry's memory until its removal ran.
            manager->EnqueueRemoveProbeSet(record->guid);
            manager->FlushCommands();
        }
        m_GuidToDataHash.erase(guid);
        // Frees the entry's solved buffer, which is why the queue had to be flushed first. The
        // GUID was copied out of the record before m_ProbeSetIds.Remove invalidates it.
        m_ProbeSets.erase(guid);
        m_ProbeSetIds.Remove(hash);
        removed.push_back(hash);
    }

    LightProbes* probes = GetLightProbesIfAvailable();
    ProbeSetLookup lookup(kMemTempAlloc);
    if (probes != nullptr)
        BuildProbeSetLookup(probes->GetData(), lookup);
    if (manager != nullptr)
        for (const Hash128& hash : difference.added)
        {
            ProbeSetRecord* record = m_DataRegistry.FindProbeSetData(hash);
            if (record == nullptr || record->probeSet == nullptr || record->positions == nullptr)
            {
                ErrorString("Error adding Enlighten probeset " + GIHashToString(hash) + ": Data not available.");
                continue;
            }
            // Not among the scene's light probes: nothing to write into.
            const int first = probes != nullptr ? FindProbeSetOffset(lookup, hash) : -1;
            if (first < 0)
                continue;
            const int count = (int)record->positions->m_Positions.size();
            // The set must fit entirely into the scene's probe records. With first 90, count 20
            // and 100 records, 110 exceeds 100 and the set is refused; the message then names
            // probes 90 to 109.
            if ((size_t)first + (size_t)count > m_ProbeOutput.size())
            {
                char message[192];
                snprintf(message, sizeof(message), "Realtime GI probe set %s (probes %d to %d) lies past the scene's %d light probes; it is not registered.",
                         GIHashToString(hash).c_str(), first, first + count - 1, (int)m_ProbeOutput.size());
                ErrorString(message);
                continue;
            }
            const Hash128 guid = GIHashOfGuid(record->probeSet->GetProbeSetId());
            // The kit is given a pointer into this entry's solved buffer. A std::map does not move
            // its nodes when others are inserted, so the pointer stays valid as long as the entry
            // is neither erased nor its vector resized.
            ProbeSetEntry& entry = m_ProbeSets[guid];
            entry.firstProbe = first;
            entry.probeCount = count;
            entry.lastUpdateCount = 0;
            // Three floats a probe, so 40 probes need 120. The buffer is zeroed so that a probe
            // not solved yet reads as black.
            entry.solved.assign((size_t)count * 3, 0.0f);
            const float* positions = count > 0 ? &record->positions->m_Positions[0].x : nullptr;
            entry.probeSet = manager->AllocateProbeSet(record->probeSet, positions, count, entry.solved.data(), entry.solved.size());
            if (entry.probeSet == nullptr)
            {
                ErrorString("Error adding Enlighten probe set: Failed to allocate probe set " + GIHashToString(hash) + ".");
                // The entry was created before the allocation could fail; leaving it would keep a
                // null probe set in the map.
                m_ProbeSets.erase(guid);
                continue;
            }
            manager->EnqueueAddProbeSet(entry.probeSet);
            m_GuidToDataHash[guid] = hash;
            GI::HashGuidRecord& id = m_ProbeSetIds.Append();
            id.key = hash;
            id.guid = record->probeSet->GetProbeSetId();
        }
    if (manager != nullptr)
        manager->EnqueueMarkAllSystemsForUpdate();
    if (unloadRemoved)
        for (const Hash128& hash : removed)
        {
            if (manager != nullptr)
                manager->FlushCommands();
            m_DataRegistry.UnloadProbeSet(hash);
        }
}

// Decides by comparing the registered sets with those the scene's light probes name. With A and B
// registered and only B in the scene, A is stale, so everything is unregistered and the records
// start again from zero. Otherwise a reset happens when there are no records or no registered
// sets; in the remaining case the solved values are kept.
void EnlightenRuntimeManager::ResetProbeOutputForScene()
{
    LightProbes* probes = GetLightProbesIfAvailable();
    const int probeCount = probes != nullptr ? probes->GetData().GetProbeCount() : 0;
    GI::HashSet sceneSets;
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    if (probes != nullptr)
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            hashes.push_back(set.m_Hash);
    sceneSets.AssignKeys(hashes);
    GI::HashSet registered;
    dynamic_array<Hash128> keys(kMemTempAlloc);
    for (const GI::HashGuidRecord* r = m_ProbeSetIds.Begin(); r != m_ProbeSetIds.End(); ++r)
        keys.push_back(r->key);
    registered.AssignKeys(keys);
    GI::HashSetDifference difference;
    const size_t changes = registered.Difference(sceneSets, difference);
    bool reset = false;
    if (!difference.removed.empty())
    {
        GI::HashSet none;
        // Syncing against an empty set unregisters all probe sets, including those the scene still
        // uses, because their offsets belong to the old record layout. Their data stays loaded,
        // and SyncSceneSystems registers the wanted ones again right afterwards.
        SyncProbeSets(none, false);
        reset = true;
    }
    else if (m_ProbeOutput.empty() || m_ProbeSets.empty() || (changes == 0 && sceneSets.Size() == 0))
        reset = true;
    if (!reset)
        return;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // One record for each probe of the scene; a scene without light probes leaves the array empty.
    m_ProbeOutput.resize_initialized((size_t)probeCount);
    for (SphericalHarmonicsL2& record : m_ProbeOutput)
        record.SetZero();
}

// Builds one record per atlas in the mapping's order. An atlas whose first system is invalid still
// gets a record, all black, because skipping it would shift the index of each later atlas.
void EnlightenRuntimeManager::PublishRealtimeLightmaps()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    std::vector<LightmapEntryTextures> records;
    records.reserve(mapping.m_SystemAtlases.size());
    const TextureID fallback = GetBlackTextureID();
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        LightmapEntryTextures entry = {fallback, fallback, fallback};
        if (atlas.firstSystemId >= 0 && (size_t)atlas.firstSystemId < mapping.m_Systems.size())
        {
            const EnlightenSystemInformation& system = mapping.m_Systems[(size_t)atlas.firstSystemId];
            Texture2D* textures[3];
            // The atlas's first system stands for all of its systems, since they share the same
            // output textures. Only a missing irradiance texture is warned about; the other two
            // fall back to black silently.
            for (int i = 0; i < 3; ++i)
                textures[i] = GetSystemOutputTexture(system.radiositySystemHash, i);
            if (textures[0] == nullptr)
                WarningString("GI output for inputsystem: " + GIHashToString(system.inputSystemHash) + " (" + GIHashToString(system.radiositySystemHash) +
                              ") is missing.");
            entry.color = textures[0] != nullptr ? textures[0]->GetTextureID() : fallback;
            entry.direction = textures[1] != nullptr ? textures[1]->GetTextureID() : fallback;
            entry.shadowMask = textures[2] != nullptr ? textures[2]->GetTextureID() : fallback;
        }
        records.push_back(entry);
    }
    settings->SetRealtimeLightmapTextureIDs(records.empty() ? nullptr : records.data(), (int)records.size());
}

// The order matters: data is loaded before the sync steps look it up, the probe records are sized
// before sets are placed in them, and unwanted systems leave the kit before their data is
// unloaded. A full load takes the whole mapping and drops the rest, while an additive one takes
// only this scene's systems and removes none. Without settings or an update manager it stops early
// and publishes nothing.
void EnlightenRuntimeManager::SyncSceneSystems(int sceneHandle, bool additive, const core::string& folder)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    GI::HashSet wantedSystems, wantedProbeSets;
    WantedSystemsOfMapping(mapping, sceneHandle, additive, wantedSystems);
    dynamic_array<Hash128> probeHashes(kMemTempAlloc);
    mapping.GetProbeSetHashes(probeHashes);
    wantedProbeSets.AssignKeys(probeHashes);

    LoadSystemData(folder, wantedSystems, kGIUnlimitedBudgetMs);
    LoadProbeSetData(folder, wantedProbeSets, kGIUnlimitedBudgetMs);
    ResetProbeOutputForScene();
    if (GetUpdateManager() == nullptr)
        return;
    SyncSystems(wantedSystems, !additive, !additive);
    SyncProbeSets(wantedProbeSets, !additive);
    m_DataRegistry.CommitNewData();
    if (!additive)
    {
        // Catches data that was loaded but not registered, for instance by a preload; SyncSystems
        // unloads only what it had registered itself.
        m_DataRegistry.UnloadSystemsNotIn(wantedSystems);
        m_DataRegistry.UnloadProbeSetsNotIn(wantedProbeSets);
    }
    // Everything the registry holds is registered (an additive load keeps the earlier scenes');
    // after a full synchronisation the registry holds only what was just wanted.
    if (additive)
    {
        // A copy, because SyncSystems takes its set by non-const reference and the registry's own
        // list must not change under it. The wanted set of an additive load names only one scene,
        // so this second pass is what picks up the systems held for the others.
        GI::HashSet loaded = m_DataRegistry.m_LoadedSystems;
        SyncSystems(loaded, false, false);
        GI::HashSet loadedProbeSets = m_DataRegistry.m_LoadedProbeSets;
        SyncProbeSets(loadedProbeSets, false);
    }
    if (LightProbes* probes = GetLightProbesIfAvailable())
        probes->SetRealtimeCoefficients(&m_ProbeOutput);
    PublishRealtimeLightmaps();
    // The frame update solves nothing while the settings keep realtime lightmaps off.
    if (!settings->GetGISettings().IsRealtimeLightmapsEnabled() && IsPlayerVerbose())
        PrintfConsole("Realtime GI is disabled in the scene's lightmap settings: systems %d and probe sets %d loaded, none solved.\n",
            (int)m_Systems.size(), (int)m_ProbeSets.size());
}

void EnlightenRuntimeManager::OnSceneLoaded(int sceneHandle, int loadMode)
{
    // Bit 4 is masked out before the comparison: modes 1 and 5 count as additive, 0 and 4 as a
    // full load.
    SyncSceneSystems(sceneHandle, (loadMode & ~4) == 1, GetSceneGIDataFolder(sceneHandle));
}

bool EnlightenRuntimeManager::PreloadSceneData(int budgetMs, int sceneHandle, const LightmapSettings* sceneSettings)
{
    return PreloadSceneDataFromFolder(budgetMs, GetSceneGIDataFolder(sceneHandle), sceneHandle, sceneSettings);
}

// Loads files only and registers nothing with the kit; SyncSceneSystems does that later. It is
// meant to be called until it returns true. Each false leaves m_SceneLoading set, and what has
// been loaded so far is skipped the next time.
bool EnlightenRuntimeManager::PreloadSceneDataFromFolder(int budgetMs, const core::string& folder, int sceneHandle, const LightmapSettings* sceneSettings)
{
    // Without settings there is no mapping and so nothing to load: the loading flag is cleared and
    // the scene load may go on.
    if (sceneSettings == nullptr)
    {
        m_SceneLoading = false;
        return true;
    }
    const EnlightenSceneMapping& mapping = sceneSettings->GetEnlightenSceneMapping();
    GI::HashSet wantedSystems, wantedProbeSets;
    // The settings object is the scene's own, so its whole mapping is wanted and the handle does
    // not filter.
    WantedSystemsOfMapping(mapping, sceneHandle, false, wantedSystems);
    dynamic_array<Hash128> probeHashes(kMemTempAlloc);
    mapping.GetProbeSetHashes(probeHashes);
    wantedProbeSets.AssignKeys(probeHashes);
    // An exact hit of the budget leaves nothing: the load is asked again.
    const int left = LoadSystemData(folder, wantedSystems, budgetMs);
    if (left <= 0)
        return false;
    // The probe sets get what the systems left over: of 10 ms with 4 used, 6 remain. If they use 2
    // of those, the result is 4 and loading is complete.
    if (LoadProbeSetData(folder, wantedProbeSets, left) <= 0)
        return false;
    m_SceneLoading = false;
    return true;
}

bool EnlightenRuntimeManager::LoadSceneLighting(int budgetMs, int sceneHandle, Object* lightmapSettings, int)
{
    return PreloadSceneData(budgetMs, sceneHandle, dynamic_zolva_cast<LightmapSettings>(lightmapSettings));
}
