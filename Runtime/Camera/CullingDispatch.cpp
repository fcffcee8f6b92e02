/*
 * Schedules the visibility work of a camera and its shadow-casting lights as batched jobs over
 * renderer lists. Scene and caster culling share one job record: MakeListJob sets it up, batches
 * write survivors into their own slices of the output, and a combine step packs the slices and
 * frees the record. Occlusion visibility is computed by a separate job whose merged answer serves
 * as list 0 of scene culling, so it has to finish first. Without a job system the same steps run
 * inline and the fences of the scheduled work stay empty. Parameters, lists, results and lights
 * are held by pointer and must stay in place until the fences complete.
 */
#include "Runtime/Camera/CullingDispatch.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

int CountNonEmptyLists(const RendererCullingList* lists)
{
    int n = 0;
    for (int i = 0; i < kRendererListCount; ++i)
        n += lists[i].count > 0 ? 1 : 0;
    return n;
}

namespace
{
    // The query context scene culling opens; the last list to finish closes it.
    struct SceneOcclusionQuery
    {
        const OcclusionCullingInterface* occlusion;
        void* context;
        // Set to the number of list jobs before the first one is scheduled.
        std::atomic<int> pendingLists;
    };

    // fetch_sub returns the value before the decrement, so 1 marks the last list. The
    // acquire-release order makes the other lists' work visible to the thread that closes the
    // context and deletes the query. Null means culling without occlusion and is ignored.
    void ReleaseOcclusionQuery(SceneOcclusionQuery* query)
    {
        if (query == nullptr || query->pendingLists.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (query->occlusion->closeQueryContext != nullptr)
            query->occlusion->closeQueryContext(query->occlusion->userData, query->context);
        ZOLVA_DELETE(query, kMemTempJobAlloc);
    }

    // One list culled in batches: each batch writes its survivors to its own slice of the output
    // and its count; the combine step moves the slices together in batch order.
    struct ListCullingJob
    {
        void (*runBatch)(ListCullingJob& job, int batch, CullingIndexList& out);
        const CullingParameters* params;
        const SceneNode* nodes;
        const AABB* bounds;
        int listIndex;
        int nodeCount;
        int batchSize;
        int batchCount;
        CullingIndexList* output;
        // One survivor count per batch. MakeListJob doubles the batch size until 64 entries are
        // enough.
        int batchCounts[64];
        // Shadow casters only.
        const ShadowCasterCullParams* casterParams;
        int lightType;
        bool needsBounds;
        MinMaxBox batchBounds[kShadowCasterBatchAccumulators];
        MinMaxBox* listAccumulator;
        bool useOcclusionFilter;
        // Scene culling with occlusion data.
        SceneOcclusionQuery* occlusionQuery;
    };

    // List 0 under occlusion culling: the occlusion visibility already wrote its survivors.
    bool AnsweredByOcclusion(const ListCullingJob& job)
    {
        return job.occlusionQuery != nullptr && job.listIndex == kRendererListScene;
    }

    void RunListBatch(void* userData, unsigned batch)
    {
        ListCullingJob& job = *static_cast<ListCullingJob*>(userData);
        if (AnsweredByOcclusion(job))
            return;
        // With 150 nodes and a batchSize of 64 the slices start at 0, 64 and 128 and hold 64, 64
        // and 22 nodes. A batch writes only inside its slice and to its own count, so batches need
        // no lock.
        const int start = (int)batch * job.batchSize;
        const int end = std::min(start + job.batchSize, job.nodeCount);
        CullingIndexList out = {job.output->indices + start, 0, end - start};
        job.runBatch(job, (int)batch, out);
        // The custom callback comes after the built-in filters and sees just their survivors; the
        // count is stored afterwards so that its changes are included.
        if (job.params->customCull != nullptr)
            job.params->customCull(job.nodes, job.bounds, out, job.params->customCullUserData);
        job.batchCounts[batch] = out.count;
    }

    void CombineListBatches(void* userData)
    {
        ListCullingJob* job = static_cast<ListCullingJob*>(userData);
        if (AnsweredByOcclusion(*job))
        {
            // The indices and count of this list come from the occlusion merge, so the job's
            // dependency has to cover that merge. Only the filter that the batches would have
            // applied is still missing.
            FilterCameraDrawn(*job->params, job->nodes, job->bounds, *job->output);
            ReleaseOcclusionQuery(job->occlusionQuery);
            ZOLVA_DELETE(job, kMemTempJobAlloc);
            return;
        }
        // The first slice is already in place. With counts 10, 5 and 7 and a batchSize of 64,
        // indices 64 to 68 move to 10 to 14 and 128 to 134 move to 15 to 21, for a total of 22.
        // Going through the batches in order means a slice is read before anything is written over
        // it.
        int total = job->batchCounts[0];
        for (int b = 1; b < job->batchCount; ++b)
        {
            const int* from = job->output->indices + b * job->batchSize;
            std::copy(from, from + job->batchCounts[b], job->output->indices + total);
            total += job->batchCounts[b];
        }
        job->output->count = total;
        if (job->needsBounds)
            AccumulateMinMaxBounds(job->batchBounds, std::min(job->batchCount, (int)kShadowCasterBatchAccumulators), job->listAccumulator);
        ReleaseOcclusionQuery(job->occlusionQuery);
        ZOLVA_DELETE(job, kMemTempJobAlloc);
    }

    void SceneBatch(ListCullingJob& job, int, CullingIndexList& out)
    {
        // The slice does not carry its first node index, so it is recovered from the distance to
        // the start of the whole output; slot and node index coincide at this point. The mask test
        // fills the slice, visibility narrows it, and the layer distance test comes last on the
        // fewest nodes.
        const int start = (int)(out.indices - job.output->indices);
        CullNodesByMasks(*job.params, job.nodes, start, start + out.capacity, out);
        if (job.occlusionQuery == nullptr)
            FilterByPlanes(job.params->cullingPlanes, job.params->planeCount, job.bounds, out);
        else if (job.listIndex != kRendererListIntermediate)
            QueryOcclusion(job.nodes, out, job.occlusionQuery->context);
        else
        {
            // Only nodes with a partition key are known to the occlusion data; the rest are
            // culled against the frustum, and the two parts merged back in index order.
            enum { kStackIndices = 500 };
            int stackIndices[kStackIndices];
            // Both buffers must hold out.count entries, since possibly no node has a key. Under
            // 500 survivors the stack array is enough; the heap block is freed below under the
            // same test.
            int* rest = out.count < kStackIndices ? stackIndices : static_cast<int*>(ZOLVA_MALLOC(kMemTempJobAlloc, sizeof(int) * out.count));
            CullingIndexList second = {rest, 0, out.count};
            PartitionByKey(job.nodes, out, second);
            QueryOcclusion(job.nodes, out, job.occlusionQuery->context);
            FilterByPlanes(job.params->cullingPlanes, job.params->planeCount, job.bounds, second);
            // The two parts came from one slice, so together they fit back into it. From 3, 5, 8,
            // 9 with 5 and 9 lacking a key, and 8 hidden, the append gives 3, 5, 9 after sorting.
            std::copy(second.indices, second.indices + second.count, out.indices + out.count);
            out.count += second.count;
            std::sort(out.indices, out.indices + out.count);
            if (rest != stackIndices)
                ZOLVA_FREE(kMemTempJobAlloc, rest);
        }
        FilterByLayerDistance(*job.params, job.nodes, job.bounds, out);
    }

    void CasterBatch(ListCullingJob& job, int batch, CullingIndexList& out)
    {
        const int start = (int)(out.indices - job.output->indices);
        // With occlusion the slice starts as the full index range and is narrowed by masks,
        // distance and the general caster filter, without the light's culling planes. Otherwise
        // the planes come first, followed by a filter for the light type: a sphere for point
        // lights, the volume planes for spot lights, the general filter for the rest.
        if (job.useOcclusionFilter)
        {
            for (int i = 0; i < out.capacity; ++i)
                out.indices[i] = start + i;
            out.count = out.capacity;
            FilterByMasksAndDistance(*job.params, job.nodes, job.bounds, out);
            FilterCasters(out, job.nodes, job.bounds, *job.casterParams);
        }
        else
        {
            CullNodesByPlanes(out, *job.params, job.nodes, job.bounds, start, start + out.capacity);
            if (job.lightType == kLightPoint)
                FilterCastersBySphere(out, job.nodes, job.bounds, *job.casterParams);
            else if (job.lightType == kLightSpot)
                FilterCastersByVolume(out, job.nodes, job.bounds, *job.casterParams);
            else
                FilterCasters(out, job.nodes, job.bounds, *job.casterParams);
        }
        if (job.needsBounds)
        {
            // Batches beyond the accumulators share the last one; they then run one after another.
            MinMaxBox& acc = job.batchBounds[std::min(batch, (int)kShadowCasterBatchAccumulators - 1)];
            // Measured after filtering, so only surviving casters widen the bounds.
            // ScheduleCasterCulling enlarges the batches until each has its own accumulator, which
            // keeps parallel batches from writing to the same box.
            const MinMaxBox box = ComputeListBounds(job.bounds, out);
            AccumulateMinMaxBounds(&box, 1, &acc);
        }
    }

    // Runs the job at once without a job system, else schedules it on the dispatcher (or queue).
    void ScheduleListJob(JobBatchDispatcher* dispatcher, JobFence& fence, ListCullingJob* job, const JobFence& dependency)
    {
        // The inline path does not look at the dependency and leaves the fence untouched, so
        // callers recognise it by an empty fence. The job is already deleted when this returns.
        if (!IsJobSystemCreated())
        {
            for (int b = 0; b < job->batchCount; ++b)
                RunListBatch(job, (unsigned)b);
            CombineListBatches(job);
            return;
        }
        if (dispatcher != nullptr)
            dispatcher->ScheduleJobForEach(fence, RunListBatch, job, job->batchCount, CombineListBatches, dependency);
        else
            ScheduleJobForEachDepends(fence, RunListBatch, job, job->batchCount, dependency, CombineListBatches);
    }

    void CombineListFences(JobBatchDispatcher* dispatcher, JobFence& output, const JobFence* fences, int count)
    {
        // The old fence is overwritten. With nothing scheduled the result is empty, so it does not
        // stand for the dependency that was passed in.
        output = JobFence();
        if (!IsJobSystemCreated() || count == 0)
            return;
        if (dispatcher != nullptr)
        {
            CombineFences(output, *dispatcher, fences, count);
            return;
        }
        JobBatchDispatcher local;
        CombineFences(output, local, fences, count);
    }

    // Returns null after logging when the output is too small or the bounds are missing. The
    // output count is then 0, so readers see an empty list, not stale indices. The caller passes a
    // list with at least one node and still has to set runBatch before scheduling.
    ListCullingJob* MakeListJob(const CullingParameters& params, const RendererCullingList& list, int listIndex, CullingIndexList& output, int batchSize)
    {
        // Room for the survivors alone is not enough: batches write at the offset of their first
        // node, so the output needs a slot for every node of the list.
        if (output.indices == nullptr || output.capacity < list.count)
        {
            ErrorStringFormat("Culling list %d holds %d nodes but its output has room for %d", listIndex, list.count, output.capacity);
            output.count = 0;
            return nullptr;
        }
        if (list.bounds == nullptr)
        {
            ErrorStringFormat("Culling list %d has no bounds", listIndex);
            output.count = 0;
            return nullptr;
        }
        // Large lists get larger batches so that the batch table stays fixed in size.
        while ((list.count + batchSize - 1) / batchSize > 64)
            batchSize *= 2;
        ListCullingJob* job = ZOLVA_NEW(ListCullingJob, kMemTempJobAlloc)();
        job->params = &params;
        job->nodes = list.nodes;
        job->bounds = list.bounds;
        job->listIndex = listIndex;
        job->nodeCount = list.count;
        job->batchSize = batchSize;
        job->batchCount = (list.count + batchSize - 1) / batchSize;
        job->output = &output;
        job->casterParams = nullptr;
        job->needsBounds = false;
        job->listAccumulator = nullptr;
        job->useOcclusionFilter = false;
        job->occlusionQuery = nullptr;
        // The boxes are merged into, not assigned, so they must start empty; an accumulator that
        // no batch touches then adds nothing.
        for (MinMaxBox& box : job->batchBounds)
            box = MinMaxBox::Empty();
        return job;
    }
}

// Works in three passes: it builds the jobs, opens one occlusion query for them, then schedules
// them. The query needs the final job count first, because a job may finish while the next one is
// still being scheduled, and the last to finish deletes the query. Both params and results must
// outlive m_SceneCullingFence.
void ScheduleSceneCulling(JobBatchDispatcher* dispatcher, const JobFence& dependency, const CullingParameters& params, CullResults& results)
{
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    // No occlusion module: every list is culled against the frustum.
    if (results.m_SceneOutput.useOcclusionCulling && occlusion == nullptr)
        results.m_SceneOutput.useOcclusionCulling = false;

    ListCullingJob* jobs[kRendererListCount] = {};
    int jobCount = 0;
    for (int i = 0; i < kRendererListCount; ++i)
    {
        CullingIndexList& output = results.m_SceneOutput.lists[i];
        const RendererCullingList& list = results.m_SceneLists[i];
        if (list.count <= 0)
        {
            output.count = 0;
            continue;
        }
        jobs[i] = MakeListJob(params, list, i, output, kSceneCullingBatchSize);
        jobCount += jobs[i] != nullptr ? 1 : 0;
    }

    SceneOcclusionQuery* query = nullptr;
    // With no job there would be nobody to close the query, so none is opened.
    if (results.m_SceneOutput.useOcclusionCulling && jobCount > 0)
    {
        query = ZOLVA_NEW(SceneOcclusionQuery, kMemTempJobAlloc)();
        query->occlusion = occlusion;
        query->context = occlusion->openQueryContext != nullptr ? occlusion->openQueryContext(occlusion->userData) : nullptr;
        query->pendingLists.store(jobCount, std::memory_order_relaxed);
    }

    JobFence fences[kRendererListCount];
    int fenceCount = 0;
    for (int i = 0; i < kRendererListCount; ++i)
    {
        ListCullingJob* job = jobs[i];
        if (job == nullptr)
            continue;
        job->runBatch = SceneBatch;
        job->occlusionQuery = query;
        // The occlusion merge has done the work for this list, but one empty batch is kept so that
        // the combine step still runs, filters the list and releases its share of the query.
        if (AnsweredByOcclusion(*job))
            job->batchCount = 1;
        ScheduleListJob(dispatcher, fences[fenceCount], job, dependency);
        // An empty fence means the job ran inline; its slot is used again by the next list.
        if (!fences[fenceCount].IsEmpty())
            ++fenceCount;
    }
    CombineListFences(dispatcher, results.m_SceneCullingFence, fences, fenceCount);
}

// Fewer than three workers or a single-threaded scene give one job that does everything; otherwise
// the work is split into 6 parts. The contexts array in OcclusionVisibilityJob has to hold as many
// entries as the largest value returned here.
int GetOcclusionVisibilityJobCount(int workerCount, bool singleThreaded)
{
    return (workerCount < 3 || singleThreaded) ? 1 : 6;
}

namespace
{
    struct OcclusionVisibilityJob
    {
        const OcclusionCullingInterface* occlusion;
        CullResults* results;
        int jobCount;
        // Entry 0 is borrowed from the scene; the others are created for this job and released
        // when it combines.
        void* contexts[6];
        std::atomic<bool> failed;
    };

    void RunOcclusionVisibility(void* userData, unsigned index)
    {
        OcclusionVisibilityJob& job = *static_cast<OcclusionVisibilityJob*>(userData);
        // Each part works on its own context, and the flag only ever goes from false to true, so
        // relaxed order is enough. The combine step reads it after all parts have run.
        if (!job.occlusion->computeVisibility(job.occlusion->userData, job.contexts[index], (int)index, job.jobCount))
            job.failed.store(true, std::memory_order_relaxed);
    }

    void CombineOcclusionVisibility(void* userData)
    {
        OcclusionVisibilityJob* job = static_cast<OcclusionVisibilityJob*>(userData);
        const OcclusionCullingInterface& occlusion = *job->occlusion;
        // One failed part discards the whole answer: nothing is merged and occlusion culling is
        // switched off in the results.
        if (job->failed.load(std::memory_order_relaxed))
            job->results->m_SceneOutput.useOcclusionCulling = false;
        else if (occlusion.mergeVisibility != nullptr)
            occlusion.mergeVisibility(occlusion.userData, job->contexts, job->jobCount, *job->results);
        // Starts at 1 because context 0 belongs to the scene and outlives this job.
        for (int i = 1; i < job->jobCount; ++i)
        {
            if (occlusion.releaseVisibilityContext != nullptr)
                occlusion.releaseVisibilityContext(occlusion.userData, job->contexts[i]);
        }
        ZOLVA_DELETE(job, kMemTempJobAlloc);
    }
}

void ScheduleOcclusionVisibility(JobFence& fence, const OcclusionSceneData* scene, CullResults& results)
{
    fence = JobFence();
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    // Without scene data, a module or its compute function there is nothing to run: the fence
    // stays empty and the flag tells later culling to use the frustum.
    if (scene == nullptr || occlusion == nullptr || occlusion->computeVisibility == nullptr)
    {
        results.m_SceneOutput.useOcclusionCulling = false;
        return;
    }
    OcclusionVisibilityJob* job = ZOLVA_NEW(OcclusionVisibilityJob, kMemTempJobAlloc)();
    job->occlusion = occlusion;
    job->results = &results;
    job->jobCount = GetOcclusionVisibilityJobCount(GetJobWorkerCount(), scene->singleThreaded);
    job->contexts[0] = scene->context;
    for (int i = 1; i < job->jobCount; ++i)
        job->contexts[i] = occlusion->createVisibilityContext != nullptr ? occlusion->createVisibilityContext(occlusion->userData) : nullptr;
    job->failed.store(false, std::memory_order_relaxed);
    if (!IsJobSystemCreated())
    {
        for (int i = 0; i < job->jobCount; ++i)
            RunOcclusionVisibility(job, (unsigned)i);
        CombineOcclusionVisibility(job);
        return;
    }
    ScheduleJobForEach(fence, RunOcclusionVisibility, job, job->jobCount, CombineOcclusionVisibility);
}

// Prepares two tests for the shadow distance: a plane across the view direction and a sphere.
// WithinShadowDistance picks between them by useSphereCulling.
void SetupShadowCullData(const ShadowCullCameraInput& camera, const RendererCullingList* lists, CullResults* results, bool useShadows, ShadowCullData& out, float shadowDistance)
{
    out.camera = camera;
    out.shadowDistance = shadowDistance;
    out.useShadows = useShadows;
    out.lists = lists;
    out.results = results;
    const Vector3f back = -camera.forward;
    // The normal points back to the camera, so the signed distance is shadowDistance minus the
    // depth. With a camera at the origin looking along +z and a distance of 100, depth 40 gives 60
    // (inside) and depth 120 gives -20 (outside).
    out.shadowCullPlane = Plane(back, shadowDistance - Dot(back, camera.position));
    if (useShadows)
    {
        // Moves the sphere forward and shrinks it by the same amount, so its far end stays exactly
        // at shadowDistance. A field of view of 60 and a distance of 100 give f = 0.267, centre
        // 26.7 ahead and radius 73.3. A wider view moves the centre back towards the camera; an
        // orthographic one keeps f at 0.4.
        float f = 0.4f;
        if (!camera.orthographic)
            f *= std::clamp(1.0f - camera.fieldOfView / 180.0f, 0.0f, 1.0f);
        out.shadowCullCenter = camera.position + camera.forward * (f * shadowDistance);
        out.shadowCullRadius = (1.0f - f) * shadowDistance;
        out.useSphereCulling = true;
    }
    else
    {
        out.shadowCullCenter = camera.position;
        // Big enough to act as unlimited, while its square, 1e30, still fits in a float.
        out.shadowCullRadius = 1e15f;
        out.useSphereCulling = false;
    }
    out.shadowCullSquareRadius = out.shadowCullRadius * out.shadowCullRadius;
}

bool WithinShadowDistance(const ShadowCullData& data, const AABB& box)
{
    if (!data.useSphereCulling)
        return IntersectAABBPlane(box, &data.shadowCullPlane, 1);
    // A box whose centre lies in the sphere must touch it, so this cheap test settles many cases;
    // only the others need the box against sphere test.
    if (SqrMagnitude(box.m_Center - data.shadowCullCenter) < data.shadowCullSquareRadius)
        return true;
    return IntersectAABBSphere(box, data.shadowCullCenter, data.shadowCullRadius);
}

namespace
{
    // The same order as the camera's frustumPlanes and the entries of kFaceCenter, so one index
    // serves all three.
    enum { kPlaneLeft = 0, kPlaneRight = 1, kPlaneBottom = 2, kPlaneTop = 3, kPlaneNear = 4, kPlaneFar = 5 };
    // Side planes in the order around the frustum: two neighbours, the last and first included,
    // share an edge that runs from near to far.
    const int kRing[4] = {kPlaneLeft, kPlaneBottom, kPlaneRight, kPlaneTop};
    const Vector3f kFaceCenter[6] = {
        Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 1),
    };

    // Gives the neighbouring side, whose axis runs along the edge between a cap and the given
    // side. A plane outside the ring, near or far, is returned unchanged.
    int NextInRing(int plane)
    {
        for (int i = 0; i < 4; ++i)
            if (kRing[i] == plane)
                return kRing[(i + 1) & 3];
        return plane;
    }

    Vector3f DeviceToWorld(const Matrix4x4f& inverseViewProjection, const Vector3f& p)
    {
        const Matrix4x4f& m = inverseViewProjection;
        const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
        const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
        const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
        const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
        // Points with w close to 0 have no finite position; they become the origin so that no
        // division by zero spreads into the planes.
        if (std::fabs(w) <= 0.0000001f)
            return Vector3f(0.0f, 0.0f, 0.0f);
        return Vector3f(x / w, y / w, z / w);
    }

    struct EdgeContext
    {
        bool orthographic;
        const Plane* planes;
        const Matrix4x4f* inverseViewProjection;
        Vector3f cameraPosition;
        bool directional;
        // The direction of a directional light, else the light's position.
        Vector3f light;
        float nearFraction;
        float farFraction;
    };

    // Builds the plane through the edge shared by faces a and b and through the light; c is a face
    // across the axis along which that edge runs. For left, bottom and far the edge ends are
    // (-1,-1,-1) and (-1,-1,1) in device space. Returns false and leaves out alone when the edge
    // and the light do not span a plane.
    bool BuildEdgePlane(const EdgeContext& ctx, int a, int b, int c, Plane& out)
    {
        const Vector3f base = kFaceCenter[a] + kFaceCenter[b];
        const Vector3f deviceEnds[2] = {base - kFaceCenter[c], base + kFaceCenter[c]};
        Vector3f ends[2];
        for (int i = 0; i < 2; ++i)
        {
            ends[i] = DeviceToWorld(*ctx.inverseViewProjection, deviceEnds[i]);
            if (!ctx.orthographic)
            {
                // Slides the corner along its ray from the camera. With a far plane at 200 and a
                // shadow distance of 50 the far fraction is 0.25, which puts the far corners at
                // depth 50. Orthographic rays do not meet at the camera, so those corners stay
                // where they are.
                const float fraction = deviceEnds[i].z < 0.0f ? ctx.nearFraction : ctx.farFraction;
                ends[i] = ctx.cameraPosition + (ends[i] - ctx.cameraPosition) * fraction;
            }
        }
        Vector3f e = ends[1] - ends[0];
        Vector3f n;
        if (ctx.directional)
        {
            const float length = Magnitude(e);
            e = length <= 0.00001f ? Vector3f(0.0f, 0.0f, 0.0f) : e / length;
            n = Cross(e, ctx.light);
            const float nl = Magnitude(n);
            // A light parallel to the edge leaves almost no cross product. Written as a negated
            // comparison, the test also rejects NaN.
            if (!(nl >= 0.001f))
                return false;
            n = n / nl;
        }
        else
        {
            n = Cross(e, ctx.light - ends[0]);
            const float nl = Magnitude(n);
            if (!(nl >= 0.00001f))
                return false;
            n = n / nl;
        }
        float d = -Dot(n, ends[0]);
        // The face normals point into the frustum, so a plane facing against their sum is turned
        // round. Normal and distance change sign together, which keeps the plane in place and
        // flips its inside.
        if (Dot(n, ctx.planes[a].normal + ctx.planes[b].normal) < 0.0f)
        {
            n = -n;
            d = -d;
        }
        out = Plane(n, d);
        return true;
    }
}

// Bounds the region from which casters can throw a shadow into the view. Camera planes that no
// outside caster can shadow across are kept, and the silhouette edges, where a kept plane meets a
// dropped one, are extended to the light. Returns the number of planes written. Stopping at
// kMaxShadowCullingPlanes is harmless to correctness, since a missing plane only enlarges the
// region.
int CalculateShadowCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& cameraInverseViewProjection,
    const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector, Plane outPlanes[kMaxShadowCullingPlanes],
    const bool* disabledPlanes, float nearFraction, float farFraction)
{
    Plane planes[6];
    bool facing[6];
    bool usable[6];
    const bool directional = lightType == kLightDirectional;
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = cameraPlanes[i];
        const float t = Dot(planes[i].normal, lightVector);
        usable[i] = true;
        // For a directional light, moving along the light from outside such a plane only leads
        // further out. With light (0,-1,0), a plane with normal (0,1,0) is kept, as things below
        // it shadow downwards, while one with normal (0,-1,0) is dropped, as things above it
        // shadow into the view.
        if (directional)
            facing[i] = t < 0.0f;
        else
        {
            // Signed distance of the light from the plane; on the inner side, things beyond the
            // plane cast their shadows away from the view. Within 0.01 of the plane no stable edge
            // plane can be built, so it is marked unusable for edges. A light slightly outside,
            // say s = -0.004, moves the plane out by 0.004 until it passes through the light.
            const float s = t + planes[i].distance;
            facing[i] = s > -0.01f;
            if (facing[i])
            {
                usable[i] = s >= 0.01f;
                if (s < 0.0f)
                    planes[i].distance -= s;
            }
        }
        const bool disabled = disabledPlanes != nullptr && disabledPlanes[i];
        // A disabled plane is left out of the output, but its facing still counts when the side
        // edges are searched for the silhouette.
        if (facing[i] && !disabled && count < kMaxShadowCullingPlanes)
            outPlanes[count++] = planes[i];
    }

    const EdgeContext ctx = {orthographic, planes, &cameraInverseViewProjection, cameraPosition, directional, lightVector, nearFraction, farFraction};
    for (int r = 0; r < 4 && count < kMaxShadowCullingPlanes; ++r)
    {
        const int a = kRing[r];
        const int b = kRing[(r + 1) & 3];
        // BuildEdgePlane writes straight into the next free slot, and the count advances only on
        // success, so a rejected edge leaves the slot for the next one.
        if (facing[a] != facing[b] && usable[a] && usable[b] && BuildEdgePlane(ctx, a, b, kPlaneFar, outPlanes[count]))
            ++count;
    }
    // The loop above covered the four edges between sides; this one adds the four around the near
    // plane and the four around the far plane. A disabled cap contributes none.
    for (int cap = kPlaneNear; cap <= kPlaneFar; ++cap)
    {
        if (disabledPlanes != nullptr && disabledPlanes[cap])
            continue;
        for (int r = 0; r < 4 && count < kMaxShadowCullingPlanes; ++r)
        {
            const int side = kRing[r];
            if (facing[cap] != facing[side] && usable[cap] && usable[side] && BuildEdgePlane(ctx, cap, side, NextInRing(side), outPlanes[count]))
                ++count;
        }
    }
    return count;
}

namespace
{
    // Must run after the combine step of all the light's lists, since those steps fill listBounds.
    void CombineLightBounds(void* userData)
    {
        ShadowCasterCullingLight& light = *static_cast<ShadowCasterCullingLight*>(userData);
        light.casterBounds = MinMaxBox::Empty();
        AccumulateMinMaxBounds(light.listBounds, kRendererListCount, &light.casterBounds);
    }

    void ScheduleCasterCulling(JobBatchDispatcher* dispatcher, const JobFence& dependency, const ShadowCullData& cullData,
        const CullingParameters& cameraParams, ShadowCasterCullingLight* lights, int firstLight, int lightCount, bool withOcclusion)
    {
        // Returns before any light is touched, so fences, lists and bounds keep the values the
        // caller gave them.
        if (lightCount <= 0 || !cullData.useShadows || cullData.lists == nullptr || CountNonEmptyLists(cullData.lists) == 0)
            return;
        for (int l = firstLight; l < firstLight + lightCount; ++l)
        {
            ShadowCasterCullingLight& light = lights[l];
            light.fence = dependency;
            light.casterBounds = MinMaxBox::Empty();
            for (MinMaxBox& box : light.listBounds)
                box = MinMaxBox::Empty();

            Matrix4x4f inverseViewProjection;
            InvertMatrix4x4Full(cullData.camera.viewProjection, inverseViewProjection);
            const Vector3f lightVector = light.lightType == kLightDirectional ? light.direction : light.position;
            // Lets the edge planes end at the shadow distance instead of the camera's far plane; a
            // far distance of 0 or less leaves the corners unscaled.
            const float farFraction = cullData.camera.farPlaneDistance > 0.0f ? cullData.shadowDistance / cullData.camera.farPlaneDistance : 1.0f;
            light.cullingPlaneCount = CalculateShadowCullingPlanes(cullData.camera.orthographic, cullData.camera.frustumPlanes, inverseViewProjection,
                cullData.camera.position, light.lightType, lightVector, light.cullingPlanes, nullptr, 1.0f, farFraction);

            // The light gets its own copy of the camera parameters with just the planes replaced,
            // and its list jobs point at that copy. The caster filters point at the camera's
            // parameters, so those must live as long as the jobs too.
            light.cullingParameters = cameraParams;
            light.cullingParameters.SetCullingPlanes(light.cullingPlanes, light.cullingPlaneCount);
            ShadowCasterCullParams& caster = light.casterParams;
            caster.cullingParameters = &cameraParams;
            caster.cullingMask = light.cullingMask;
            caster.excludeLightmapped = light.excludeLightmapped;
            caster.lightCenter = light.position;
            caster.lightRadius = light.range;
            for (int layer = 0; layer < kLayerCount; ++layer)
            {
                float d = light.layerShadowCullDistances[layer];
                // In the occlusion variant the smaller nonzero distance of light and camera wins,
                // with 0 meaning unset: 80 and 50 give 50, 0 and 50 give 50, 80 and 0 give 80.
                if (withOcclusion)
                {
                    const float c = cullData.camera.layerShadowCullDistances[layer];
                    if (d == 0.0f || (c != 0.0f && c < d))
                        d = c;
                }
                caster.shadowCullDistances[layer] = d;
            }
            caster.volumePlaneCount = 0;
            if (light.lightType == kLightSpot)
            {
                // Builds the spot cone's six planes in world space. The product takes a world
                // point through worldToLight, the z flip and then the projection. Other light
                // types keep a plane count of 0.
                Matrix4x4f projection;
                projection.SetPerspective(light.spotAngle, 1.0f, 0.0001f, light.range);
                Matrix4x4f flip;
                flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
                Matrix4x4f lightView;
                MultiplyMatrices4x4(flip, light.worldToLight, lightView);
                Matrix4x4f volume;
                MultiplyMatrices4x4(projection, lightView, volume);
                ExtractProjectionPlanes(volume, caster.volumePlanes);
                caster.volumePlaneCount = 6;
            }

            JobFence listFences[kRendererListCount + 1];
            int fenceCount = 0;
            for (int i = 0; i < kRendererListCount; ++i)
            {
                CullingIndexList& output = light.casterLists[i];
                output.count = 0;
                const RendererCullingList& list = cullData.lists[i];
                if (list.count <= 0)
                    continue;
                ListCullingJob* job = MakeListJob(light.cullingParameters, list, i, output, kShadowCasterBatchSize);
                if (job == nullptr)
                    continue;
                job->runBatch = CasterBatch;
                job->casterParams = &light.casterParams;
                job->lightType = light.lightType;
                job->needsBounds = light.needsCasterBounds;
                job->listAccumulator = &light.listBounds[i];
                job->useOcclusionFilter = withOcclusion;
                // One accumulator per batch keeps the batches independent.
                while (job->needsBounds && job->batchCount > kShadowCasterBatchAccumulators)
                {
                    // Doubling restarts from the size MakeListJob chose, so the batch count can
                    // only fall and stays within the 64 entry table.
                    job->batchSize *= 2;
                    job->batchCount = (job->nodeCount + job->batchSize - 1) / job->batchSize;
                }
                ScheduleListJob(dispatcher, listFences[fenceCount], job, dependency);
                if (!listFences[fenceCount].IsEmpty())
                    ++fenceCount;
            }
            // Without bounds the light is finished once its lists are, so their joined fence is
            // the light's fence.
            if (!light.needsCasterBounds)
            {
                CombineListFences(dispatcher, light.fence, listFences, fenceCount);
                continue;
            }
            if (!IsJobSystemCreated())
            {
                // The list jobs have already run inline, so the boxes can be merged at once.
                CombineLightBounds(&light);
                light.fence = JobFence();
                continue;
            }
            // The merge waits for the joined list fences and signals light.fence itself, so
            // waiting for the light covers both its lists and casterBounds.
            JobFence joined;
            CombineListFences(dispatcher, joined, listFences, fenceCount);
            light.fence = JobFence();
            if (dispatcher != nullptr)
                dispatcher->ScheduleJob(light.fence, CombineLightBounds, &light, joined);
            else
                ScheduleJobDepends(light.fence, CombineLightBounds, &light, joined);
        }
    }
}

// Culls casters with the light's own planes and type-specific filter, and uses the light's layer
// distances as they are.
void ScheduleShadowCasterCulling(JobBatchDispatcher* dispatcher, const JobFence& dependency, const ShadowCullData& cullData,
    const CullingParameters& cameraParams, ShadowCasterCullingLight* lights, int firstLight, int lightCount)
{
    ScheduleCasterCulling(dispatcher, dependency, cullData, cameraParams, lights, firstLight, lightCount, false);
}

// Culls casters by masks and distances instead of the light's planes, and also applies the
// camera's layer shadow distances.
void ScheduleShadowCasterCullingWithOcclusion(JobBatchDispatcher* dispatcher, const JobFence& dependency, const ShadowCullData& cullData,
    const CullingParameters& cameraParams, ShadowCasterCullingLight* lights, int firstLight, int lightCount)
{
    ScheduleCasterCulling(dispatcher, dependency, cullData, cameraParams, lights, firstLight, lightCount, true);
}
