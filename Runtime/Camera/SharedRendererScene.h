#pragma once

// The read-only snapshot a camera's render loops draw from once culling is over: the render
// nodes of the renderers in view, the active lights, the reflection probes in view, the
// per-object light and probe lists worked out for the nodes, and copies of the scene-wide render
// data. Built once per culling result on the main thread (CullResults::GetOrCreateScene), then
// shared, reference counted, with every render loop of that camera render; loops on other threads
// read it without locks. Only the two per-object job outputs (behind their fences) and the
// command-buffer node queue change after creation. Whichever release drops the last reference
// destroys it, after waiting for its jobs.

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/NodeLightmapSetup.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GI/SharedLightmapSettingsData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>
#include <mutex>

struct CullResults;

// The active lightmap settings' shared data, or (without settings) a default one made on first
// use; no new reference. Main thread.
SharedLightmapSettingsData& GetSharedLightmapSettingsData();
// Drops the program's reference (engine clean-up).
void CleanupSharedLightmapSettingsData();

// One sorting group as the transparent sort reads it.
struct SortingGroupRenderData
{
    Vector3f center;
    Vector3f extents;
    uint32_t sortingKey;
};
static_assert(sizeof(SortingGroupRenderData) == 28, "sorting-group records are copied as 28-byte records");

// One light-probe proxy volume (none is ever registered here).
struct LightProbeProxyVolumeRenderData
{
    AABB bounds;
    int resolution[3];
};

// The reflection-probe manager's render data, copied for the loops; the mutex is the copy's own.
struct ReflectionProbesRenderData
{
    std::mutex mutex;
    dynamic_array<AABB> bounds{kMemTempJobAlloc};
    dynamic_array<int> probes{kMemTempJobAlloc};
    TextureID defaultReflection = 0;
    Vector4f defaultReflectionHDR{1.0f, 1.0f, 0.0f, 0.0f};
};

class SharedRendererScene : public ThreadSharedObject<SharedRendererScene, SharedObjectDeleteReleaseOp<SharedRendererScene> >
{
public:
    explicit SharedRendererScene(MemLabelId label);
    ~SharedRendererScene() override;

    RenderNodeQueue m_RenderNodeQueue;
    // Handed to the command buffers that run at the camera's events; empty at creation.
    RenderNodeQueue m_CommandBufferNodeQueue;
    // A copy of the culling results' lights: one more reference on every light's data.
    ActiveLights m_ActiveLights;
    dynamic_array<int> m_InViewReflectionProbes;
    JobFence m_PerObjectLightsFence;
    JobFence m_PerObjectProbesFence;
    // Per node, written once by the per-object jobs (the per-object light lists' table layout):
    // node i's lights are m_PerObjectLightEntries[m_PerObjectLightOffsets[i] .. [i + 1]) with bit
    // 31 of an offset cleared (it marks a fading light), heaviest first; its probes likewise
    // (indices into m_InViewReflectionProbes). Empty when no job ran.
    dynamic_array<LightListEntry> m_PerObjectLightEntries;
    dynamic_array<int32_t> m_PerObjectLightOffsets;
    dynamic_array<int32_t> m_PerObjectProbeIndices;
    dynamic_array<int32_t> m_PerObjectProbeOffsets;
    // Owned for the per-object light job; the scene only releases it.
    dynamic_array<uint32_t> m_PerObjectLightExtra;
    ReflectionProbesRenderData m_ReflectionProbesData;
    dynamic_array<LightProbeProxyVolumeRenderData> m_LightProbeProxyVolumes;
    dynamic_array<SortingGroupRenderData> m_SortingGroupData;
    AmbientRenderRecord m_AmbientData;
    SharedLightmapSettingsData* m_LightmapSettingsData;
    bool m_RealtimeLightmapsEnabled;
};

// Copies the sorting groups into a new snapshot (none without a sorting-group manager).
typedef void (*SortingGroupDataSource)(dynamic_array<SortingGroupRenderData>& out);
void SetSortingGroupDataSource(SortingGroupDataSource source);

// Builds a snapshot from finished culling results (the steps of CullResults::GetOrCreateScene
// after the allocation). Count 1.
SharedRendererScene* CreateSharedRendererScene(CullResults& results);
