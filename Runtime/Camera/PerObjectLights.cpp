/*
 * Builds two per-node tables, lights ranked by weight and overlapping reflection probes, by
 * splitting the nodes into batches. A scheduling call allocates a job record, the batch function
 * fills one private list per batch plus batch-local start offsets, and a single combine step joins
 * the lists in batch order, writes the caller's arrays and frees the record. Batches share only
 * read-only inputs and write disjoint slots, so they need no locks. The output arrays change only
 * in the combine step, so a reader has to sync the fence before touching them.
 */
#include "Runtime/Camera/PerObjectLights.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The last queue still treated as opaque: a material at 2500 can be left to the deferred path,
    // one at 2501 makes its node ask for a light list.
    enum { kObjectListsOpaqueQueueLast = 2500 };

    // Shared by the batches of one light run and deleted by CombineObjectLightLists, so it must
    // live on the heap and not on the scheduling caller's stack.
    struct ObjectLightListsJobData
    {
        // Nodes and lights are borrowed pointers, read from the batch functions; unlike the probe
        // records below they are not copied.
        const RenderNode* nodes;
        const ActiveLights* lights;
        int renderingPath;
        int capsLevel;
        dynamic_array<LightListEntry>* outEntries;
        dynamic_array<int32_t>* outOffsets;
        JobRange batches[kMaxJobRanges];
        int batchCount;
        // One slot per node: where its entries start within its own batch's list, with the fading
        // flag in bit 31. The join turns these into table-wide offsets.
        dynamic_array<int32_t> offsets{kMemTempJobAlloc};
        // One list per batch, so that batches can append at the same time without sharing a
        // container.
        dynamic_array<LightListEntry> lists[kMaxJobRanges];
    };

    struct ObjectProbeListsJobData
    {
        const RenderNode* nodes;
        // A copy: the caller's probe records need not outlive the call.
        dynamic_array<ReflectionProbeRecord> probeCopy{kMemTempJobAlloc};
        // Points into probeCopy, not at the caller's array.
        const ReflectionProbeRecord* probes;
        int probeCount;
        dynamic_array<int32_t>* outEntries;
        dynamic_array<int32_t>* outOffsets;
        JobRange batches[kMaxJobRanges];
        int batchCount;
        dynamic_array<int32_t> offsets{kMemTempJobAlloc};
        dynamic_array<int32_t> lists[kMaxJobRanges];
    };

    // Items per batch from the pair budget: about `pairs` node x item pairs per batch.
    int ObjectListsItemsPerBatch(int nodeCount, int itemCount, int pairs)
    {
        // Rounds the pair count up to a number of batches, in 64 bits because nodes times items
        // can exceed an int. With 100 nodes, 20 lights and 500 pairs, 2000 pairs give b = 4 and so
        // 25 nodes per batch.
        const int64_t b = ((int64_t)nodeCount * itemCount + pairs - 1) / pairs;
        if (b == 0)
            return 1;
        // With many items b can exceed the node count and the division gives 0; a batch still has
        // to hold at least one node.
        return std::max((int)(nodeCount / b), 1);
    }

    // Both 0xFFFE and 0xFFFF count as not lightmapped here, whereas the feature-level test in
    // ObjectNeedsLights excludes only 0xFFFF.
    bool ObjectListsRendererLightmapped(const RenderNode& node) { return node.m_LightmapIndex < 0xFFFE; }

    bool ObjectListsLayerPasses(uint32_t layerBit, const ActiveLight& light) { return (layerBit & light.cullingMask) != 0; }

    // Whether the shader has the pass a deferred rendering path draws with.
    bool ObjectListsShaderHasPathPass(const Shader* shader, int renderingPath)
    {
        // A missing shader or one without subshaders reports no pass, which makes
        // ObjectNeedsLights give the node a list.
        if (shader == nullptr)
            return false;
        Glimra::RuntimeShader* runtime = shader->GetRuntimeShader();
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return false;
        // The clamp keeps the subshader index valid, and relies on the count having been checked
        // above to be at least 1.
        const int active = std::clamp((int)runtime->m_ActiveSubShader, 0, runtime->GetSubShaderCount() - 1);
        const int mode = renderingPath == 2 ? kShaderLightModePrepassBase : kShaderLightModeDeferred;
        return runtime->GetSubShader(active).FindPassWithLightModeTag(kShaderLightModeTagIds[mode]) >= 0;
    }

    // The material's own queue wins when it is not negative; otherwise the active subshader
    // decides.
    int ObjectListsEffectiveQueue(const RenderNodeMaterial& slot)
    {
        if (slot.customRenderQueue >= 0)
            return slot.customRenderQueue;
        const Shader* shader = slot.sharedData != nullptr ? slot.sharedData->m_Shader : nullptr;
        Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // Without a runtime shader the result is 2501, just past the opaque limit, so the node
        // counts as needing lights.
        if (runtime == nullptr)
            return kObjectListsOpaqueQueueLast + 1;
        return runtime->GetSubShaderQueue(runtime->m_ActiveSubShader);
    }

    // Handles one contiguous range of nodes. For each node it filters the lights, appends the
    // survivors with their weights, sorts just that node's part of the list and records where the
    // part began.
    void ObjectLightListsJob(void* userData, unsigned batchIndex)
    {
        ObjectLightListsJobData& job = *static_cast<ObjectLightListsJobData*>(userData);
        const ActiveLights& lights = *job.lights;
        dynamic_array<LightListEntry>& list = job.lists[batchIndex];
        const int begin = (int)job.batches[batchIndex].startIndex;
        const int end = begin + (int)job.batches[batchIndex].rangeSize;
        // Only a starting guess of five lights per node; the list grows when nodes collect more.
        list.reserve((size_t)(end - begin) * kObjectLightEntriesReserved);

        // The five runs of the active lights.
        const int dirEnd = (int)lights.numDirLights;
        const int spotEnd = dirEnd + (int)lights.numSpotLights;
        const int pointEnd = spotEnd + (int)lights.numPointLights;
        const int fadingSpotEnd = pointEnd + (int)lights.numOffScreenSpotLights;
        // Capped by the array size, so that run counts adding up to more than the stored lights
        // cannot lead the loop past the end.
        const int fadingPointEnd = std::min(fadingSpotEnd + (int)lights.numOffScreenPointLights, (int)lights.lights.size());

        for (int n = begin; n < end; ++n)
        {
            const RenderNode& node = job.nodes[n];
            // The node's entries run from here to the next node's start. A node that needs no
            // lights adds nothing, so its start equals the next one and its range is empty.
            const int first = (int)list.size();
            bool fadingAdded = false;
            if (ObjectNeedsLights(job.renderingPath, node, lights, job.capsLevel))
            {
                // A layer outside 0 to 31 would be an invalid shift; it becomes mask 0, which
                // fails the layer test of every light.
                const uint32_t layerBit = node.m_Layer >= 0 && node.m_Layer < 32 ? 1u << node.m_Layer : 0u;
                const bool lightmapped = ObjectListsRendererLightmapped(node);
                const Vector3f centre = node.m_WorldAABB.m_Center;
                // Directional lights have no position to test against, so only the layer and the
                // baked state can reject them.
                for (int i = 0; i < dirEnd; ++i)
                {
                    const ActiveLight& light = lights.lights[i];
                    if (!ObjectListsLayerPasses(layerBit, light) || (lightmapped && light.lightmapBakeState != 0))
                        continue;
                    AddLightWithWeight(lights, centre, i, list);
                }
                for (int i = dirEnd; i < fadingPointEnd; ++i)
                {
                    // Spot lights sit in two separate runs, the ordinary one and the fading one
                    // after the point lights; whatever else this loop visits is tested as a
                    // sphere.
                    const bool spot = i < spotEnd || (i >= pointEnd && i < fadingSpotEnd);
                    const ActiveLight& light = lights.lights[i];
                    if (spot)
                    {
                        if (SpotLightMissesRenderer(light, layerBit, lightmapped, node.m_WorldAABB, node.m_LocalAABB, node))
                            continue;
                    }
                    else
                    {
                        if (!ObjectListsLayerPasses(layerBit, light) || (lightmapped && light.lightmapBakeState != 0))
                            continue;
                        const Vector3f lightCentre(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z);
                        // The cheap world-box test comes first; the oriented box, which fits a
                        // rotated node more tightly, is tried only when that passes.
                        if (!IntersectAABBSphere(node.m_WorldAABB, lightCentre, light.boundingSphere.w) ||
                            !IntersectSphereNodeBounds(node, light.boundingSphere))
                            continue;
                    }
                    AddLightWithWeight(lights, centre, i, list);
                    // Indices from pointEnd on belong to the two fading runs. The flag is raised
                    // only for a light that was really added, not for one that was rejected.
                    fadingAdded = fadingAdded || i >= pointEnd;
                }
                // Unstable: equal weights keep no particular order.
                std::sort(list.begin() + first, list.end(), [](const LightListEntry& a, const LightListEntry& b) { return a.weight > b.weight; });
            }
            // Written for nodes without lights too, because the offsets array starts uninitialized
            // and the join reads every slot.
            job.offsets[n] = (int32_t)((uint32_t)first | (fadingAdded ? kObjectListFadingLightsFlag : 0u));
        }
    }

    // Concatenates the batch lists and shifts each node's local start by the number of entries in
    // earlier batches. The batches must be in node order, as a node's end is read from the next
    // node's start. keepBits marks flag bits that pass through unchanged; probe lists use 0.
    template<class Entry>
    void ObjectListsJoin(const JobRange* batches, int batchCount, const int32_t* batchOffsets, const dynamic_array<Entry>* lists,
                         int nodeCount, uint32_t keepBits, dynamic_array<Entry>& entries, dynamic_array<int32_t>& offsets)
    {
        // Summing the sizes first lets the output reserve its full size once instead of growing
        // with each batch.
        size_t total = 0;
        for (int b = 0; b < batchCount; ++b)
            total += lists[b].size();
        entries.clear();
        entries.reserve(total);
        offsets.resize_uninitialized((size_t)nodeCount + 1);
        uint32_t running = 0;
        for (int b = 0; b < batchCount; ++b)
        {
            const int begin = (int)batches[b].startIndex;
            const int end = begin + (int)batches[b].rangeSize;
            for (int n = begin; n < end; ++n)
            {
                const uint32_t local = (uint32_t)batchOffsets[n];
                // The flag is masked off before adding and put back after, so it takes no part in
                // the sum. With 10 entries in earlier batches, local 0x80000003 becomes 3 + 10 =
                // 13 with the flag, 0x8000000D.
                offsets[n] = (int32_t)(((local & ~keepBits) + running) | (local & keepBits));
            }
            entries.insert(entries.end(), lists[b].begin(), lists[b].end());
            running += (uint32_t)lists[b].size();
        }
        // The sentinel closes the last node's range and carries no flag.
        offsets[nodeCount] = (int32_t)running;
    }

    // Must run after the last batch has finished, since it reads all their lists. It deletes the
    // job, so nothing may use the record afterwards.
    void CombineObjectLightLists(void* userData)
    {
        ObjectLightListsJobData* job = static_cast<ObjectLightListsJobData*>(userData);
        ObjectListsJoin(job->batches, job->batchCount, job->offsets.data(), job->lists, (int)job->offsets.size(), kObjectListFadingLightsFlag,
                        *job->outEntries, *job->outOffsets);
        ZOLVA_DELETE(job, kMemTempJobAlloc);
    }

    // Stores indices into the probe array, not probe ids, in array order and without ranking. A
    // forced probe replaces the overlap search altogether.
    void ObjectProbeListsJob(void* userData, unsigned batchIndex)
    {
        ObjectProbeListsJobData& job = *static_cast<ObjectProbeListsJobData*>(userData);
        dynamic_array<int32_t>& list = job.lists[batchIndex];
        const int begin = (int)job.batches[batchIndex].startIndex;
        const int end = begin + (int)job.batches[batchIndex].rangeSize;
        list.reserve((size_t)(end - begin) * kObjectProbeEntriesReserved);
        for (int n = begin; n < end; ++n)
        {
            const RenderNode& node = job.nodes[n];
            // Recorded before the early exits below, so a node that uses no probes still gets a
            // valid, empty range.
            job.offsets[n] = (int32_t)list.size();
            if ((node.m_Flags & kObjectReflectionProbeUsageBits) == 0)
                continue;
            if (node.m_ForcedReflectionProbe != kObjectNoProbeAnchor)
            {
                // The anchor names one probe; when it names none of these, the boxes decide.
                const int32_t anchor = (int16_t)node.m_ForcedReflectionProbe;
                bool found = false;
                // Stops at the first match, so a repeated id yields one entry. The forced probe is
                // taken even when its box does not touch the node.
                for (int p = 0; p < job.probeCount && !found; ++p)
                {
                    if (job.probes[p].id == anchor)
                    {
                        list.push_back(p);
                        found = true;
                    }
                }
                if (found)
                    continue;
            }
            for (int p = 0; p < job.probeCount; ++p)
                if (ReflectionProbeBlendWeight(node.m_WorldAABB, job.probes[p]) > 0.0f)
                    list.push_back(p);
        }
    }

    void CombineObjectProbeLists(void* userData)
    {
        ObjectProbeListsJobData* job = static_cast<ObjectProbeListsJobData*>(userData);
        ObjectListsJoin(job->batches, job->batchCount, job->offsets.data(), job->lists, (int)job->offsets.size(), 0u, *job->outEntries,
                        *job->outOffsets);
        ZOLVA_DELETE(job, kMemTempJobAlloc);
    }

    // Hands the job record over to the combine step, which frees it on both paths; callers must
    // not touch the record after this returns.
    template<class JobData>
    void ObjectListsRun(JobFence& fence, JobData* job, JobForEachFunc batchJob, JobFunc combine)
    {
        if (!IsJobSystemCreated())
        {
            // Without a job system the work runs right here, so whatever the fence still stands
            // for is completed before the outputs are rewritten.
            SyncFence(fence);
            for (int b = 0; b < job->batchCount; ++b)
                batchJob(job, (unsigned)b);
            combine(job);
            return;
        }
        ScheduleJobForEach(fence, batchJob, job, job->batchCount, combine);
    }
}

// The tests go from cheap to costly, and one reason is enough to return true. The shader lookups
// per material come last.
bool ObjectNeedsLights(int renderingPath, const RenderNode& node, const ActiveLights& lights, int graphicsCapsLevel)
{
    if (renderingPath < 2)
        return true;
    // Here 0xFFFE counts as having a lightmap index, unlike in the main-light test below.
    if (node.m_LightmapIndex != 0xFFFF && graphicsCapsLevel <= 4)
        return true;
    const ActiveLight* main = lights.GetMainLight();
    if (main != nullptr && main->lightmapBakeState == 1 && node.m_LightmapIndex < 0xFFFE)
        return true;
    if ((node.m_Flags & kObjectLightProbeUsageBits) != 0)
        return true;
    // A single material is enough: with two opaque materials that have the path's pass and a third
    // at queue 3000, the node gets a list. A node without materials falls through to false.
    for (int m = 0; m < node.m_MaterialCount; ++m)
    {
        const RenderNodeMaterial& slot = node.m_Materials[m];
        if (ObjectListsEffectiveQueue(slot) > kObjectListsOpaqueQueueLast)
            return true;
        const Shader* shader = slot.sharedData != nullptr ? slot.sharedData->m_Shader : nullptr;
        if (!ObjectListsShaderHasPathPass(shader, renderingPath))
            return true;
    }
    return false;
}

// The result is used only for ranking. The bias is added after the multiplications, so a light
// attenuated to zero still keeps the rank its render mode gives it.
void AddLightWithWeight(const ActiveLights& lights, const Vector3f& rendererCenter, int lightIndex, dynamic_array<LightListEntry>& list)
{
    const ActiveLight& light = lights.lights[lightIndex];
    float weight = light.luminance;
    if (light.lightType == kLightDirectional)
    {
        // A shadowed directional light of luminance 0.5 enters with 8 before the bias, ahead of an
        // unshadowed one of luminance 5 with the same bias.
        if (light.lightData != nullptr && light.lightData->m_Shadows.m_Type != 0)
            weight *= 16.0f;
    }
    else
        weight *= LightAttenuation(SqrMagnitude(rendererCenter - light.position), light.range * light.range);
    weight += LightRenderModeBias(light.renderMode);
    // A NaN weight (a NaN colour) would break the sort's ordering: such a light goes last.
    if (weight != weight)
        weight = -std::numeric_limits<float>::max();
    list.push_back(LightListEntry{lightIndex, weight});
}

// Runs from cheap to costly: baked state, layers, world boxes, then the light's volume against the
// local box. False means the light is kept, which may include some that do not quite reach the
// node.
bool SpotLightMissesRenderer(const ActiveLight& light, uint32_t layerBit, bool rendererLightmapped, const AABB& worldBox,
                             const AABB& localBox, const RenderNode& renderer)
{
    if (rendererLightmapped && light.lightmapBakeState != 0)
        return true;
    if ((layerBit & light.cullingMask) == 0)
        return true;
    // Per axis, the distance between centres less both half sizes. Centres 10 apart with extents 4
    // and 5 leave a gap of 1, so the boxes are apart; 0 means they touch and the light stays.
    const Vector3f gap = Abs(worldBox.m_Center - light.boundsCenter) - (worldBox.m_Extent + light.boundsExtents);
    // Boxes apart on some axis (a NaN renderer box misses too).
    if (!(gap.x <= 0.0f && gap.y <= 0.0f && gap.z <= 0.0f))
        return true;
    // Without the shared light data no volume can be built, so the box test alone decides and the
    // light is kept.
    if (light.lightData == nullptr)
        return false;
    const SharedLightData& data = *light.lightData;
    const float range = data.m_Type == kLightArea ? data.areaRange : data.m_Range;
    // Both planes have floors so that the projection stays valid for tiny ranges: range 0 gives
    // near 0.0001 and far 0.0002, while range 100 gives 0.001 and 100.
    const float nearPlane = std::max(range * 0.00001f, 0.0001f);
    const float farPlane = std::max(nearPlane + 0.0001f, range);
    // The spot volume as a projection looking down the light's +z, in the renderer's local space.
    Matrix4x4f projection, mirror, toLight, full;
    projection.SetPerspectiveCotan(data.spotCotangent, nearPlane, farPlane);
    // The projection looks down -z and the light down +z, so z is flipped between the two.
    mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(projection, mirror, toLight);
    MultiplyMatrices4x4(toLight, data.worldToLight, full);
    Matrix4x4f volume;
    // Appending the node's local-to-world matrix makes the planes come out in the node's local
    // space, so the local box can be tested as it is, without transforming its corners.
    MultiplyMatrices4x4(full, renderer.m_WorldMatrix, volume);
    Plane planes[6];
    ExtractProjectionPlanes(volume, planes);
    return !IntersectAABBPlane(localBox, planes, 6);
}

// Sums the squared distance by which the sphere centre lies outside the box along each box axis
// and compares it with the squared radius. A centre inside the box adds nothing and so reaches it.
bool IntersectSphereNodeBounds(const RenderNode& node, const Vector4f& sphere)
{
    const Matrix4x4f& m = node.m_WorldMatrix;
    const Vector3f centre = m.MultiplyPoint3(node.m_LocalAABB.m_Center);
    const Vector3f toSphere = Vector3f(sphere.x, sphere.y, sphere.z) - centre;
    const Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    const float extents[3] = {node.m_LocalAABB.m_Extent.x, node.m_LocalAABB.m_Extent.y, node.m_LocalAABB.m_Extent.z};
    float outside = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        // The axes carry the node's scale, so the length both normalizes the projection and scales
        // the extent. Local extent 2 at scale 3 gives half 6; a centre 10 away is 4 beyond and
        // adds 16, which radius 5 reaches (25) and radius 3 does not (9).
        const float length = Magnitude(axes[a]);
        // A collapsed axis: the box is flat there, the distance along it is the projection's.
        const float along = length > 0.0f ? Dot(toSphere, axes[a]) / length : 0.0f;
        const float half = extents[a] * length;
        const float beyond = std::fabs(along) - half;
        // NaN is added too, so that the comparison below fails.
        if (!(beyond <= 0.0f))
            outside += beyond * beyond;
    }
    // A NaN anywhere fails the comparison.
    return outside <= sphere.w * sphere.w;
}

// A renderer 2 wide with 1 inside the probe on x and fully inside on y and z scores 0.5. The probe
// job only asks whether the result is above zero.
float ReflectionProbeBlendWeight(const AABB& rendererBox, const ReflectionProbeRecord& probe)
{
    const Vector3f rMin = rendererBox.GetMin();
    const Vector3f rMax = rendererBox.GetMax();
    const Vector3f pMin = probe.bounds.GetMin();
    const Vector3f pMax = probe.bounds.GetMax();
    float weight = 1.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float overlap = std::min(rMax[a], pMax[a]) - std::max(rMin[a], pMin[a]);
        const float size = rMax[a] - rMin[a];
        // Written as a negated comparison so that a NaN in the renderer box also ends in 0.
        if (!(overlap >= 0.0f))
            return 0.0f;
        // A flat axis would divide by zero, so it leaves the weight unchanged.
        if (size > 0.0f)
            weight *= overlap / size;
    }
    return weight;
}

void ScheduleObjectLightLists(int renderingPath, const RenderNode* nodes, int nodeCount, const ActiveLights& lights,
                              dynamic_array<LightListEntry>& entries, dynamic_array<int32_t>& offsets, JobFence& fence)
{
    const int lightCount = (int)lights.lights.size();
    // Returns before the outputs or the fence are touched, so a caller reusing a table still sees
    // its earlier contents.
    if (nodes == nullptr || nodeCount <= 0 || lightCount == 0)
        return;
    ObjectLightListsJobData* job = ZOLVA_NEW(ObjectLightListsJobData, kMemTempJobAlloc)();
    job->nodes = nodes;
    // Keeps the address of the caller's object, which therefore has to stay alive and unchanged
    // until the fence has been synced.
    job->lights = &lights;
    job->renderingPath = renderingPath;
    // Read once while scheduling, so all batches decide with the same feature level.
    job->capsLevel = GetGraphicsCaps().gles.featureLevel;
    job->outEntries = &entries;
    job->outOffsets = &offsets;
    job->offsets.resize_uninitialized((size_t)nodeCount);
    job->batchCount = JobBatchDispatcher::AllocateJobData(job->batches, nodeCount,
                                                          ObjectListsItemsPerBatch(nodeCount, lightCount, kObjectLightPairsPerBatch));
    // The array members could not be given a label where they are declared, so it is set here,
    // before a batch makes the first allocation.
    for (dynamic_array<LightListEntry>& list : job->lists)
        list.set_memory_label(kMemTempJobAlloc);
    ObjectListsRun(fence, job, &ObjectLightListsJob, &CombineObjectLightLists);
}

void ScheduleObjectLightLists(int renderingPath, const RenderNode* nodes, int nodeCount, const ActiveLights& lights, PerObjectLightTable& out)
{
    ScheduleObjectLightLists(renderingPath, nodes, nodeCount, lights, out.entries, out.offsets, out.fence);
}

void ScheduleObjectProbeLists(const RenderNode* nodes, int nodeCount, const ReflectionProbeRecord* probes, int probeCount,
                              dynamic_array<int32_t>& entries, dynamic_array<int32_t>& offsets, JobFence& fence)
{
    if (nodes == nullptr || nodeCount <= 0 || probes == nullptr || probeCount <= 0)
        return;
    ObjectProbeListsJobData* job = ZOLVA_NEW(ObjectProbeListsJobData, kMemTempJobAlloc)();
    job->nodes = nodes;
    job->probeCopy.assign(probes, probes + probeCount);
    // Taken after the copy is complete; the copy must not be resized from here on, or this pointer
    // would dangle.
    job->probes = job->probeCopy.data();
    job->probeCount = probeCount;
    job->outEntries = &entries;
    job->outOffsets = &offsets;
    job->offsets.resize_uninitialized((size_t)nodeCount);
    job->batchCount = JobBatchDispatcher::AllocateJobData(job->batches, nodeCount,
                                                          ObjectListsItemsPerBatch(nodeCount, probeCount, kObjectProbePairsPerBatch));
    for (dynamic_array<int32_t>& list : job->lists)
        list.set_memory_label(kMemTempJobAlloc);
    ObjectListsRun(fence, job, &ObjectProbeListsJob, &CombineObjectProbeLists);
}

void ScheduleObjectProbeLists(const RenderNode* nodes, int nodeCount, const ReflectionProbeRecord* probes, int probeCount,
                              PerObjectProbeTable& out)
{
    ScheduleObjectProbeLists(nodes, nodeCount, probes, probeCount, out.entries, out.offsets, out.fence);
}
