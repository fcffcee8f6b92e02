/*
 * Turns finished culling results into a scene snapshot and takes it apart again. Creation fills
 * the scene's own node queue and light list first, then schedules the per-object jobs on those
 * copies, so nothing the jobs read depends on the culling results living on. Each group of results
 * is read only after its culling fences are synced. The destructor mirrors this: it syncs the job
 * fences before the nodes and arrays go, then releases the lightmap data. Two file globals, a
 * fallback lightmap record and a sorting-group callback, are plain pointers without locking.
 */
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
    SharedLightmapSettingsData* gSharedRendererSceneLightmapData = nullptr;
    SortingGroupDataSource gSharedRendererSceneSortingGroups = nullptr;
}

// The active settings win on every call, so a fallback made earlier is bypassed once settings
// exist but stays allocated until the clean-up. A caller that keeps the result must take its own
// reference, as CreateSharedRendererScene does.
SharedLightmapSettingsData& GetSharedLightmapSettingsData()
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        return *settings->GetSharedDataForRender();
    if (gSharedRendererSceneLightmapData == nullptr)
        gSharedRendererSceneLightmapData = NewSharedObject<SharedLightmapSettingsData>(kMemRenderer);
    return *gSharedRendererSceneLightmapData;
}

void CleanupSharedLightmapSettingsData()
{
    // Scenes that retained the fallback keep it alive past this release. Clearing the pointer
    // makes a second clean-up harmless and lets a later request build a new record.
    if (gSharedRendererSceneLightmapData != nullptr)
        gSharedRendererSceneLightmapData->Release();
    gSharedRendererSceneLightmapData = nullptr;
}

void SetSortingGroupDataSource(SortingGroupDataSource source)
{
    gSharedRendererSceneSortingGroups = source;
}

SharedRendererScene::SharedRendererScene(MemLabelId label)
    : ThreadSharedObject(label),
      m_RenderNodeQueue(kMemTempJobAlloc),
      m_CommandBufferNodeQueue(kMemTempJobAlloc),
      m_InViewReflectionProbes(kMemTempJobAlloc),
      m_PerObjectLightEntries(kMemTempJobAlloc),
      m_PerObjectLightOffsets(kMemTempJobAlloc),
      m_PerObjectProbeIndices(kMemTempJobAlloc),
      m_PerObjectProbeOffsets(kMemTempJobAlloc),
      m_PerObjectLightExtra(kMemTempJobAlloc),
      m_LightProbeProxyVolumes(kMemTempJobAlloc),
      m_SortingGroupData(kMemTempJobAlloc),
      m_AmbientData(),
      m_LightmapSettingsData(nullptr),
      m_RealtimeLightmapsEnabled(false)
{
    // The light list is built without a label argument, so its array gets the label here, before
    // any light is stored.
    m_ActiveLights.lights.set_memory_label(kMemTempJobAlloc);
}

SharedRendererScene::~SharedRendererScene()
{
    // The per-object jobs read the nodes and write the arrays: they finish before either goes,
    // even when no reader ever waited for them.
    SyncFence(m_PerObjectLightsFence);
    SyncFence(m_PerObjectProbesFence);
    m_RenderNodeQueue.Clear(false);
    m_CommandBufferNodeQueue.Clear(false);
    // Balances the Retain in CreateSharedRendererScene; the pointer is null for a scene that was
    // constructed but never filled.
    if (m_LightmapSettingsData != nullptr)
        m_LightmapSettingsData->Release();
    m_LightmapSettingsData = nullptr;
}

namespace
{
    // Copies the light records by value, then adds one reference for each record that has light
    // data, so the copy can outlive the source list. Lights without data are copied too, which
    // keeps the indices the same in both lists.
    void CopyActiveLightsForScene(const ActiveLights& from, ActiveLights& to)
    {
        to.Clear();
        to.lights.reserve(from.lights.size());
        for (const ActiveLight& light : from.lights)
        {
            to.lights.push_back(light);
            if (light.lightData != nullptr)
                light.lightData->Retain();
        }
        to.hasMainLight = from.hasMainLight;
        to.numDirLights = from.numDirLights;
        to.numSpotLights = from.numSpotLights;
        to.numPointLights = from.numPointLights;
        to.numOffScreenSpotLights = from.numOffScreenSpotLights;
        to.numOffScreenPointLights = from.numOffScreenPointLights;
        to.hasDirectionalShadows = from.hasDirectionalShadows;
        to.hasDirectionalMixedMode2 = from.hasDirectionalMixedMode2;
        to.hasLocalMixedMode2 = from.hasLocalMixedMode2;
    }
}

SharedRendererScene* CreateSharedRendererScene(CullResults& results)
{
    SharedRendererScene* scene = NewSharedObject<SharedRendererScene>(kMemTempJobAlloc);

    // The queue has to be complete before its node pointer and count are read below, since both
    // are handed to the jobs.
    PrepareRenderNodeQueue(results, kPrepareRenderNodeQueueAllowSources, scene->m_RenderNodeQueue);

    // Light culling may still be writing the list, so both fences are synced before it is copied.
    SyncFence(results.m_LightCullingFence);
    SyncFence(results.m_LightCullingCompletionFence);
    CopyActiveLightsForScene(results.m_ActiveLights, scene->m_ActiveLights);

    // The jobs read the scene's own nodes and lights, which stay unchanged until the scene waits
    // for them on destruction.
    const RenderNode* nodes = scene->m_RenderNodeQueue.GetNodes();
    const int nodeCount = (int)scene->m_RenderNodeQueue.GetNodeCount();
    if (results.m_PerObjectListsWanted)
        ScheduleObjectLightLists(results.m_SceneCullingParameters.renderPath, nodes, nodeCount, scene->m_ActiveLights,
                                 scene->m_PerObjectLightEntries, scene->m_PerObjectLightOffsets, scene->m_PerObjectLightsFence);

    SyncFence(results.m_ReflectionProbeCullingFence);
    SyncFence(results.m_ReflectionProbeCompletionFence);
    scene->m_InViewReflectionProbes.assign(results.m_ReflectionProbes.begin(), results.m_ReflectionProbes.end());
    // Has to come before the probe loop, which looks up its boxes in this copy.
    CopyReflectionProbesForScene(scene->m_ReflectionProbesData);
    if (results.m_PerObjectListsWanted && nodeCount > 0 && !scene->m_InViewReflectionProbes.empty())
    {
        // A probe's box comes from the reflection-probe render data when it has one; a probe
        // without one overlaps nothing (only its anchor can pick it).
        dynamic_array<ReflectionProbeRecord> probes(kMemTempAlloc);
        // The elements start without values; the loop writes the id and bounds of every one.
        probes.resize_uninitialized(scene->m_InViewReflectionProbes.size());
        const dynamic_array<AABB>& bounds = scene->m_ReflectionProbesData.bounds;
        for (size_t i = 0; i < probes.size(); ++i)
        {
            const int probe = scene->m_InViewReflectionProbes[i];
            probes[i].id = probe;
            // With 3 boxes, probe 2 gets its own box, while probe 5 or probe -1 gets the one with
            // extents of -1.
            probes[i].bounds = probe >= 0 && (size_t)probe < bounds.size() ? bounds[probe] : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-1.0f, -1.0f, -1.0f));
        }
        ScheduleObjectProbeLists(nodes, nodeCount, probes.data(), (int)probes.size(), scene->m_PerObjectProbeIndices,
                                 scene->m_PerObjectProbeOffsets, scene->m_PerObjectProbesFence);
    }

    // No proxy volume exists here: its copy stays empty.
    scene->m_LightProbeProxyVolumes.clear();

    // Without render settings the ambient record keeps the value-initialised state from the
    // constructor.
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        SetupAmbientForRendering(scene->m_AmbientData, *settings, GetSceneLightProbeSource());

    SharedLightmapSettingsData& lightmaps = GetSharedLightmapSettingsData();
    lightmaps.Retain();
    scene->m_LightmapSettingsData = &lightmaps;
    scene->m_RealtimeLightmapsEnabled = lightmaps.m_EnableRealtimeLightmaps;

    // With no source installed the sorting-group array stays empty.
    if (gSharedRendererSceneSortingGroups != nullptr)
        gSharedRendererSceneSortingGroups(scene->m_SortingGroupData);
    return scene;
}
