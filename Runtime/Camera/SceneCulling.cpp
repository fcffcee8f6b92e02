/*
 * Takes one camera's cull from its parameters to filled results. CullScene locks the renderer
 * scene, schedules the culling jobs, starts light and reflection-probe culling beside them, waits
 * for the in-view index lists and then splits those into the renderers to message and the per-type
 * lists. The stages meet in CullResults: jobs write into its arrays and leave their fences there,
 * so an array may be read only once its fence is synced. Light and probe work can still be running
 * when CullScene returns; SyncFences or the destructor waits for it.
 */
#include "Runtime/Camera/SceneCulling.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/QualitySettings.h"

#include <algorithm>
#include <cmath>

// ---- the results record ----

CullResults::CullResults()
    : m_WillRenderObjects(kMemTempJobAlloc),
      m_HasLightCulling(false),
      m_LightIndexMap(kMemTempJobAlloc),
      m_ShadowedLights(kMemTempJobAlloc),
      m_ReflectionProbes(kMemTempJobAlloc),
      m_LODData(nullptr),
      m_CustomCullMode(0),
      m_CustomCallback(nullptr),
      m_CustomCallbackData(nullptr),
      m_LODGroupMasks(kMemTempJobAlloc),
      m_LODGroupFades(kMemTempJobAlloc),
      m_LODGroupFadeModes(kMemTempJobAlloc),
      m_LODDataArrays{nullptr},
      m_LODDataSizes{0},
      m_ShadowCullData(nullptr),
      m_ReplacementShader(nullptr),
      m_ReplacementTag(0),
      m_LightIndices(kMemTempJobAlloc),
      m_ReflectionProbeIndices(kMemTempJobAlloc),
      m_IsValid(false),
      m_Scene(nullptr),
      m_PerObjectListsWanted(true),
      m_OwnsSceneIndexLists(false)
{
    // Results live for one camera render: their arrays come from the job-temporary allocator,
    // like the rest of the render's per-frame data, so a warm frame takes no heap block.
    m_ActiveLights.lights.set_memory_label(kMemTempJobAlloc);
}

CullResults::~CullResults()
{
    // Jobs may still be writing into these arrays, so the fences are waited for before anything is
    // freed.
    SyncFences();
    SyncFence(m_SplitFence);
    ReleaseSharedRendererScene();
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (m_SceneOutput.occlusionQuery != nullptr && occlusion != nullptr && occlusion->closeQueryContext != nullptr)
        occlusion->closeQueryContext(occlusion->userData, m_SceneOutput.occlusionQuery);
    m_SceneOutput.occlusionQuery = nullptr;
    if (m_OwnsSceneIndexLists)
        FreeCullingIndexLists(m_SceneOutput.lists);
    if (m_ShadowCullData != nullptr)
        ZOLVA_DELETE(m_ShadowCullData, kMemTempJobAlloc);
    m_ShadowCullData = nullptr;
}

// m_SplitFence is not among these: CullScene waits for it before returning, and the destructor
// waits for it separately.
void CullResults::SyncFences()
{
    SyncFence(m_SceneCullingFence);
    SyncFence(m_OcclusionFence);
    SyncFence(m_ShadowCasterCullingFence);
    SyncFence(m_LightCullingCompletionFence);
    SyncFence(m_LightCullingFence);
    SyncFence(m_ReflectionProbeCullingFence);
    SyncFence(m_ReflectionProbeCompletionFence);
}

SharedRendererScene* CullResults::GetOrCreateScene()
{
    if (m_Scene == nullptr)
        m_Scene = CreateSharedRendererScene(*this);
    return m_Scene;
}

void CullResults::ReleaseSharedRendererScene()
{
    // The member is cleared before Release, so whatever Release sets off finds no stale pointer
    // here, and a second call does nothing.
    SharedRendererScene* scene = m_Scene;
    m_Scene = nullptr;
    if (scene != nullptr)
        scene->Release();
}

// ---- index buffers ----

namespace
{
    int* SceneCullingAllocateIndices(int count)
    {
        // A count of zero or less takes no memory and gives null, which FreeCullingIndexBuffer
        // accepts. The count is widened to size_t before the multiplication, so a large one cannot
        // overflow int.
        if (count <= 0)
            return nullptr;
        return static_cast<int*>(MallocWithLabel(sizeof(int) * (size_t)count, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    }

    // Sizes each index list for the worst case, with every node of its renderer list in view, so
    // the culling has room without growing it. A list of 700 nodes gets capacity 700 and count 0;
    // an empty one gets null and capacity 0.
    void SceneCullingAllocateLists(const RendererCullingList* lists, CullingIndexList* out)
    {
        for (int i = 0; i < kRendererListCount; ++i)
        {
            const int n = std::max(lists[i].count, 0);
            out[i].indices = SceneCullingAllocateIndices(n);
            out[i].count = 0;
            out[i].capacity = out[i].indices != nullptr ? n : 0;
        }
    }
}

void AllocateSceneIndexLists(const RendererCullingList* lists, CullingIndexList* out)
{
    SceneCullingAllocateLists(lists, out);
}

void AllocateShadowIndexLists(const RendererCullingList* lists, CullingIndexList* out)
{
    SceneCullingAllocateLists(lists, out);
}

int* AllocateOcclusionOutput(int cellCount)
{
    return SceneCullingAllocateIndices(cellCount);
}

void FreeCullingIndexLists(CullingIndexList* lists)
{
    for (int i = 0; i < kRendererListCount; ++i)
    {
        FreeCullingIndexBuffer(lists[i].indices);
        lists[i] = CullingIndexList();
    }
}

void FreeCullingIndexBuffer(void* buffer)
{
    if (buffer != nullptr)
        FreeWithLabel(buffer, kMemTempJobAlloc);
}

// ---- callbacks ----

AfterCullingCallbacks& GetAfterCullingCallbacks()
{
    static AfterCullingCallbacks callbacks;
    return callbacks;
}

RendererVisibilityCallbacks& GetRendererVisibilityCallbacks(int rendererType)
{
    static RendererVisibilityCallbacks callbacks[kVisibilityRendererTypeCount];
    // An unknown type is logged and answered with the array of type 0, so the caller gets a usable
    // reference in any case; a callback registered under a bad type therefore lands on type 0.
    if (rendererType < 0 || rendererType >= kVisibilityRendererTypeCount)
    {
        ErrorStringFormat("No visibility callbacks for renderer type %d", rendererType);
        rendererType = 0;
    }
    return callbacks[rendererType];
}

void InvokePerTypeVisibilityCallbacks(const dynamic_array<BaseRenderer*>* inViewByType, const VisibilityCallbackCamera& camera)
{
    for (int type = 0; type < kVisibilityRendererTypeCount; ++type)
        if (!inViewByType[type].empty())
            GetRendererVisibilityCallbacks(type).Invoke(inViewByType[type].data(), (int)inViewByType[type].size(), camera);
}

void BuildVisibilityCallbackCamera(const Camera& camera, const Matrix4x4f& viewMatrix, VisibilityCallbackCamera& out)
{
    out.cameraType = camera.GetCameraType();
    out.viewMatrix = viewMatrix;
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.cullingMatrix = camera.GetCullingMatrix();
    out.velocity = camera.GetVelocity();
    out.frustumWidthAtFar = camera.GetFrustumWidthAtFar();
    out.farDistance = camera.GetFar();
    out.orthographic = camera.GetOrthographic();
}

void BuildVisibilityCallbackCamera(const ShadowCullData& shadowData, VisibilityCallbackCamera& out)
{
    // A shadow pass has one matrix for both view fields and no motion of its own. Callbacks have
    // to cope with a far frustum width of zero here.
    const ShadowCullCameraInput& camera = shadowData.camera;
    out.cameraType = Camera::kCameraTypeGame;
    out.viewMatrix = camera.worldToCamera;
    out.worldToCamera = camera.worldToCamera;
    out.cullingMatrix = camera.viewProjection;
    out.velocity = Vector3f(0.0f, 0.0f, 0.0f);
    out.frustumWidthAtFar = 0.0f;
    out.farDistance = shadowData.shadowDistance;
    out.orthographic = camera.orthographic;
}

// ---- the per-type split ----

int ComputeVisibilitySplitJobCount(int inViewCount)
{
    // Rounds up: 1201 renderers give (1201 + 499) / 500 = 3 jobs, of 500, 500 and 201. The result
    // must agree with the loop in ScheduleVisibilitySplit, which fills one job record per batch.
    return inViewCount <= 0 ? 0 : (inViewCount + kVisibilitySplitBatchSize - 1) / kVisibilitySplitBatchSize;
}

int GetVisibilityRendererType(const BaseRenderer& renderer)
{
    return (int)(renderer.GetRendererData().m_Flags & RendererData::kRendererTypeMask);
}

namespace
{
    // One batch of an in-view list. Its retained pointer leads into storage shared by the batches,
    // to a slice as long as the batch, so jobs can write at the same time without a lock.
    struct VisibilitySplitJob
    {
        int list;
        int first;
        int count;
        // Retained in-view positions (first .. first + count).
        int* retained;
        int retainedCount;
    };

    // Shared by the jobs of one split. It has to outlast ScheduleVisibilitySplit, so it is
    // allocated there and freed, with its two buffers, by CombineVisibilitySplit.
    struct VisibilitySplitData
    {
        CullResults* results;
        // Running totals of the in-view counts: 3, 700, 0, 0 and 2 give 0, 3, 703, 703, 703 and
        // 705. The last entry is the size of the retained storage.
        int listStart[kRendererListCount + 1];
        // Taken once while scheduling, so the jobs need not look at the callback arrays.
        bool typeHasCallbacks[kVisibilityRendererTypeCount];
        VisibilitySplitJob* jobs;
        int jobCount;
        int* retainedStorage;
    };

    // Keeps a node when its renderer wants the message or its type has callbacks. Nodes without a
    // renderer are dropped here, which lets CombineVisibilitySplit dereference m_Renderer
    // unchecked.
    bool SplitRetains(const VisibilitySplitData& data, const SceneNode& node)
    {
        if (node.m_Renderer == nullptr)
            return false;
        if ((node.m_RendererFlags & kSceneNodeWillRenderObject) != 0)
            return true;
        const int type = GetVisibilityRendererType(*node.m_Renderer);
        return type < kVisibilityRendererTypeCount && data.typeHasCallbacks[type];
    }

    // Handles one batch, possibly on a worker thread. It writes only its own job record and slice
    // and leaves appending to the combine step, since the result arrays are shared.
    void RunVisibilitySplitJob(void* userData, unsigned index)
    {
        VisibilitySplitData& data = *static_cast<VisibilitySplitData*>(userData);
        VisibilitySplitJob& job = data.jobs[index];
        const CullingIndexList& inView = data.results->m_SceneOutput.lists[job.list];
        const SceneNode* nodes = data.results->m_SceneLists[job.list].nodes;
        job.retainedCount = 0;
        // Stores the position in the in-view list, not the node index; the combine step goes
        // through inView.indices again. With indices 4, 9, 12 and only node 9 kept, it stores 1.
        for (int i = job.first; i < job.first + job.count && i < inView.count; ++i)
            if (SplitRetains(data, nodes[inView.indices[i]]))
                job.retained[job.retainedCount++] = i;
    }

    // Runs once, after the batches. Taking the jobs by index rather than by finishing time gives a
    // repeatable order: by list, then by in-view position.
    void CombineVisibilitySplit(void* userData)
    {
        VisibilitySplitData* data = static_cast<VisibilitySplitData*>(userData);
        CullResults& results = *data->results;
        for (int j = 0; j < data->jobCount; ++j)
        {
            const VisibilitySplitJob& job = data->jobs[j];
            const CullingIndexList& inView = results.m_SceneOutput.lists[job.list];
            const SceneNode* nodes = results.m_SceneLists[job.list].nodes;
            for (int r = 0; r < job.retainedCount; ++r)
            {
                const SceneNode& node = nodes[inView.indices[job.retained[r]]];
                if ((node.m_RendererFlags & kSceneNodeWillRenderObject) != 0)
                    results.m_WillRenderObjects.push_back(node.m_Renderer);
                // The type is tested again because the node may have been kept for the message
                // flag alone; a renderer that qualifies for both goes into both arrays.
                const int type = GetVisibilityRendererType(*node.m_Renderer);
                if (type < kVisibilityRendererTypeCount && data->typeHasCallbacks[type])
                    results.m_InViewByType[type].push_back(node.m_Renderer);
            }
        }
        FreeCullingIndexBuffer(data->retainedStorage);
        FreeCullingIndexBuffer(data->jobs);
        ZOLVA_DELETE(data, kMemTempJobAlloc);
    }

    // Needs final in-view counts, as they fix the number of jobs and the slices.
    // m_WillRenderObjects and m_InViewByType are complete once m_SplitFence is synced.
    void ScheduleVisibilitySplit(CullResults& results)
    {
        VisibilitySplitData* data = ZOLVA_NEW(VisibilitySplitData, kMemTempJobAlloc)();
        data->results = &results;
        data->listStart[0] = 0;
        int jobCount = 0;
        for (int l = 0; l < kRendererListCount; ++l)
        {
            data->listStart[l + 1] = data->listStart[l] + results.m_SceneOutput.lists[l].count;
            jobCount += ComputeVisibilitySplitJobCount(results.m_SceneOutput.lists[l].count);
        }
        for (int t = 0; t < kVisibilityRendererTypeCount; ++t)
            data->typeHasCallbacks[t] = GetRendererVisibilityCallbacks(t).GetNumRegistered() > 0;
        data->jobCount = jobCount;
        data->jobs = jobCount > 0
            ? static_cast<VisibilitySplitJob*>(MallocWithLabel(sizeof(VisibilitySplitJob) * (size_t)jobCount, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__))
            : nullptr;
        data->retainedStorage = SceneCullingAllocateIndices(data->listStart[kRendererListCount]);
        int j = 0;
        for (int l = 0; l < kRendererListCount; ++l)
        {
            const int n = results.m_SceneOutput.lists[l].count;
            for (int first = 0; first < n; first += kVisibilitySplitBatchSize)
            {
                VisibilitySplitJob& job = data->jobs[j++];
                job.list = l;
                job.first = first;
                job.count = std::min((int)kVisibilitySplitBatchSize, n - first);
                // Slices cannot overlap: listStart separates the lists and first the batches. With
                // listStart[1] = 3, the second batch of list 1 starts at 3 + 500 = 503.
                job.retained = data->retainedStorage + data->listStart[l] + first;
                job.retainedCount = 0;
            }
        }
        // With nothing to split or no job system the work is done right here. The combine step
        // runs even for zero jobs, because it is what frees data.
        if (jobCount == 0 || !IsJobSystemCreated())
        {
            for (int i = 0; i < jobCount; ++i)
                RunVisibilitySplitJob(data, (unsigned)i);
            CombineVisibilitySplit(data);
            return;
        }
        ScheduleJobForEach(results.m_SplitFence, RunVisibilitySplitJob, data, jobCount, CombineVisibilitySplit);
    }
}

// ---- light culling ----

namespace
{
    bool SceneCullingWantsShadowRecord(const ActiveLight& light)
    {
        return light.onScreen && light.castsShadowsInView && light.lightData != nullptr && light.lightData->m_Shadows.m_Type != 0;
    }

    // What the cull adds once the light code appended the local records.
    struct SceneLightCullingFinish
    {
        // The record is allocated by RunLightCullingDriver and deleted by FinishSceneLightCulling,
        // since the driver may return before the job runs.
        CullResults* results;
        bool assignLocalShadows;
        int directionalActiveCount;
    };

    void FinishSceneLightCulling(void* userData)
    {
        SceneLightCullingFinish* finish = static_cast<SceneLightCullingFinish*>(userData);
        CullResults& results = *finish->results;
        // Directional lights always get their records, spot and point lights with shadows on.
        AssignShadowRecords(results, 0, finish->assignLocalShadows ? -1 : finish->directionalActiveCount);
        // The index list starts as the identity, so three active lights give 0, 1, 2. It has to
        // wait until the local records are in and the light count is final.
        results.m_LightIndices.resize_uninitialized(results.m_ActiveLights.lights.size());
        for (size_t i = 0; i < results.m_LightIndices.size(); ++i)
            results.m_LightIndices[i] = (int)i;
        ZOLVA_DELETE(finish, kMemTempJobAlloc);
    }

    void RunLightCullingDriver(const SceneCullingParameters& parameters, CullResults& results)
    {
        results.m_ActiveLights.Clear();
        LightManager* manager = GetLightManagerPtr();
        if (manager == nullptr || manager->GetAllLights().Count() == 0 || results.m_ShadowCullData == nullptr)
        {
            results.m_HasLightCulling = false;
            return;
        }
        results.m_HasLightCulling = true;
        SceneLightCullingFinish* finish = ZOLVA_NEW(SceneLightCullingFinish, kMemTempJobAlloc)();
        finish->results = &results;
        const QualitySettings* quality = GetQualitySettingsPtr();
        finish->assignLocalShadows = quality != nullptr && quality->GetCurrent().shadows != 0 && parameters.cullShadowCasters;
        JobFence localRecords;
        ScheduleLightCulling(parameters, *results.m_ShadowCullData, results.m_ActiveLights, results.m_LightCullingFence, localRecords);
        // Only the directional records exist until the local ones are added; the records are
        // touched again only behind the completion.
        finish->directionalActiveCount = (int)results.m_ActiveLights.numDirLights;
        // The shadow-caster culling of the shadowed lights joins here with the shadow pass.
        if (!IsJobSystemCreated() || localRecords.IsEmpty())
        {
            // There is no job to depend on, so the finishing step runs on this thread. It deletes
            // finish, which must not be used afterwards.
            SyncFence(localRecords);
            FinishSceneLightCulling(finish);
            return;
        }
        ScheduleJobDepends(results.m_LightCullingCompletionFence, &FinishSceneLightCulling, finish, localRecords);
    }
}

void AssignShadowRecords(CullResults& results, int first, int end)
{
    dynamic_array<ActiveLight>& lights = results.m_ActiveLights.lights;
    const size_t last = end < 0 ? lights.size() : std::min((size_t)end, lights.size());
    for (size_t i = (size_t)std::max(first, 0); i < last; ++i)
    {
        if (!SceneCullingWantsShadowRecord(lights[i]))
        {
            lights[i].shadowIndex = -1;
            continue;
        }
        // Light and record name each other by index. If only lights 0 and 2 of four qualify and no
        // records exist yet, the shadow indices become 0, -1, 1, -1 and the records name lights 0
        // and 2. Records are appended, so running the same range twice would add a second set.
        ShadowedLightRecord record;
        record.casterBounds.Init();
        record.state = 256;
        record.reserved = 0;
        record.activeLightIndex = (int)i;
        lights[i].shadowIndex = (int)results.m_ShadowedLights.size();
        results.m_ShadowedLights.push_back(record);
    }
}

// ---- reflection-probe culling ----

namespace
{
    // Only the pointer is kept, so the steps object must live as long as it is installed.
    const ReflectionProbeCullingSteps* gSceneCullingProbeSteps = nullptr;

    void RunReflectionProbeCullingDriver(const SceneCullingParameters& parameters, CullResults& results)
    {
        const ReflectionProbeCullingSteps* steps = gSceneCullingProbeSteps;
        const int probes = steps != nullptr && steps->GetProbeCount != nullptr ? steps->GetProbeCount() : 0;
        if (probes <= 0 || steps->GetProbeCullingMask == nullptr || steps->ScheduleProbeCulling == nullptr)
            return;
        dynamic_array<int> candidates(kMemTempJobAlloc);
        candidates.reserve((size_t)probes);
        for (int i = 0; i < probes; ++i)
            if ((steps->GetProbeCullingMask(i) & parameters.cullingMask) != 0)
                candidates.push_back(i);
        // These are positions among the candidates, not probe numbers: if only probes 1 and 4 pass
        // the mask, the list holds 0 and 1.
        results.m_ReflectionProbeIndices.resize_uninitialized(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i)
            results.m_ReflectionProbeIndices[i] = (int)i;
        if (candidates.empty())
            return;
        // candidates is a local array that dies when this function returns, so
        // ScheduleProbeCulling has to take over the values its job needs before it returns.
        steps->ScheduleProbeCulling(candidates.data(), (int)candidates.size(), results, results.m_ReflectionProbeCullingFence,
                                    results.m_ReflectionProbeCompletionFence);
    }
}

void SetReflectionProbeCullingSteps(const ReflectionProbeCullingSteps* steps)
{
    gSceneCullingProbeSteps = steps;
}

// ---- the cull ----

void CullScene(SceneCullingParameters& parameters, CullResults& results)
{
    for (int i = 0; i < kRendererListCount; ++i)
        results.m_SceneLists[i] = parameters.renderers[i];
    results.m_SceneOutput.useOcclusionCulling = parameters.occlusionData != nullptr;
    if (!results.m_OwnsSceneIndexLists)
    {
        AllocateSceneIndexLists(results.m_SceneLists, results.m_SceneOutput.lists);
        results.m_OwnsSceneIndexLists = true;
    }

    // The culling and split jobs read the scene's arrays: additions and removals wait until they
    // are done.
    RendererScene* scene = GetRendererScenePtr();
    // In-view indices name the scene's nodes only if the culled list is the scene's own array. For
    // any other list they would mean nothing to NotifyEnteredView, which is then skipped.
    const bool cullsScene = scene != nullptr && results.m_SceneLists[kRendererListScene].nodes == scene->GetNodes();
    if (scene != nullptr)
        scene->SetLocked(true);
    // The empty fence means the jobs wait for nothing. The in-view lists they fill must not be
    // read before m_SceneCullingFence is synced below.
    ScheduleSceneCulling(nullptr, JobFence(), parameters, results);

    // Lights, then reflection probes.
    if (parameters.cullShadowCasters)
        RunLightCullingDriver(parameters, results);
    // Cleared even when probe culling is off, so reused results hold no probes of an earlier cull.
    results.m_ReflectionProbes.clear();
    results.m_ReflectionProbeIndices.clear();
    if (parameters.cullReflectionProbes)
        RunReflectionProbeCullingDriver(parameters, results);

    // The split needs the in-view counts: it starts once the scene culling is done and runs
    // beside the after-culling callbacks.
    SyncFence(results.m_SceneCullingFence);
    ScheduleVisibilitySplit(results);
    // Split jobs may be reading the same lists at this moment, so callbacks must treat them as
    // read-only.
    GetAfterCullingCallbacks().Invoke(results.m_SceneLists, results.m_SceneOutput);

    SyncFence(results.m_SplitFence);
    // Renderers become visible once the split is done: its jobs read the renderers' flag words,
    // which becoming visible writes (and so may the scripts its message reaches).
    if (cullsScene)
    {
        const CullingIndexList& inView = results.m_SceneOutput.lists[kRendererListScene];
        scene->NotifyEnteredView(inView.indices, (size_t)inView.count);
    }
    // "OnWillRenderObject" with the scene still locked: scripts may add or remove renderers, and
    // those changes wait.
    for (BaseRenderer* renderer : results.m_WillRenderObjects)
        if (Renderer* component = dynamic_cast<Renderer*>(renderer))
            component->SendMessage(kOnWillRenderObject);
    // The culling and split jobs are finished and the messages are sent, so the additions and
    // removals held back by the lock can go ahead.
    if (scene != nullptr)
        scene->SetLocked(false);

    if (scene != nullptr)
        if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
            updates->UpdateAll(*scene);
}
