/*
 * Builds a queue's nodes from culling results. RenderNodeQueuePrepareBegin makes one node slot per
 * visible item and splits the items into ranges; each job packs its nodes at the front of its own
 * range, and a combine step closes the gaps. Renderers whose type has no job fill are set aside
 * for RenderNodeQueuePrepareEnd, which fills them after the fence and then runs the registered
 * node sources. Begin creates the context that carries this state and End frees it, so the calls
 * must be paired. PrepareRenderNodeRun and DeferRenderNodeRun are a separate path that consumes
 * one run of equal renderer type per call.
 */
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
    // Read by the jobs without a lock, so types must not be registered while a build is running.
    // An entry with no fill functions is valid: its renderers go through FillRenderNode in
    // RenderNodeQueuePrepareEnd.
    RendererTypeEntry g_RendererTypes[kRendererTypeCount] = {};

    struct RenderNodeSourceEntry
    {
        RenderNodeSourceFunc fill;
        void* userData;
    };
    std::map<int, RenderNodeSourceEntry>& RenderNodeSources()
    {
        // Created on first use, so registering during static initialisation works. The map is
        // ordered, so sources are filled by ascending key.
        static std::map<int, RenderNodeSourceEntry> sources;
        return sources;
    }

    // Items handed to a type's fill in one call; longer runs are cut into calls of this size.
    constexpr int kFillRunCapacity = 64;
    constexpr int kMinItemsPerPrepareJob = 128;
}

void RegisterRendererType(int index, RendererTypeFillFunc mainThreadFill, RendererTypeFillFunc jobFill, RendererTypeSetupFunc setup,
                          RendererTypeCleanupFunc cleanup)
{
    if (index < 0 || index >= int(kRendererTypeCount))
    {
        ErrorStringFormat("Renderer type %d is outside the %d node-fill slots", index, (int)kRendererTypeCount);
        return;
    }
    // The entry lists setup and cleanup before the fills, unlike the parameters. Registering an
    // index again replaces its entry.
    g_RendererTypes[index] = RendererTypeEntry{setup, cleanup, mainThreadFill, jobFill};
}

const RendererTypeEntry& GetRendererTypeEntry(int index)
{
    // The mask keeps the index inside the table without a branch. It acts as a plain wrap-around
    // only while the count is a power of two.
    return g_RendererTypes[index & (kRendererTypeCount - 1)];
}

void RegisterRenderNodeSource(int key, RenderNodeSourceFunc fill, void* userData)
{
    // A key already in use has its source replaced, not added to.
    RenderNodeSources()[key] = RenderNodeSourceEntry{fill, userData};
}

void UnregisterRenderNodeSource(int key)
{
    RenderNodeSources().erase(key);
}

int GetRenderNodeSourceCount()
{
    return (int)RenderNodeSources().size();
}

// Shared by all jobs of one build without locks: a job writes only the elements at its own index
// and the item slots of its own range. The type contexts are set before scheduling.
struct RenderNodeQueuePrepareContext
{
    RenderNodeQueue* queue;
    const CullResults* results;
    uint32_t flags;
    // Compared with the final count to tell whether the build added nodes.
    uint32_t countBefore;
    uint32_t base;       // first node slot of this build
    int inViewCount;
    // Running totals of the list sizes: lists of 3, 0 and 5 items give 0, 3, 3, 8.
    int listStart[kRendererListCount + 1];
    int jobCount;
    JobRange ranges[kMaxJobRanges];
    int jobNodeCount[kMaxJobRanges];
    int mainThreadCount[kMaxJobRanges];
    RenderNodeLinearWriter writers[kMaxJobRanges];
    void* typeContexts[kRendererTypeCount];
    // Items left to the main thread, at the item slots of their job's range.
    RenderNodeFillItem* mainThreadItems;
    JobFence fence;
};

namespace
{
    // Turns a flat item number into its list and node. With starts 0, 3, 3, 8, item 3 skips the
    // empty second list and becomes entry 0 of the third. The search has no end test, so item must
    // be below the last start.
    RenderNodeFillItem MakeFillItem(const RenderNodeQueuePrepareContext& ctx, int item)
    {
        int list = 0;
        while (item >= ctx.listStart[list + 1])
            ++list;
        const CullResults& results = *ctx.results;
        const int nodeIndex = results.m_SceneOutput.lists[list].indices[item - ctx.listStart[list]];
        const SceneNode* sceneNode = &results.m_SceneLists[list].nodes[nodeIndex];
        // A node in a group with a fade mode takes its share of the group's fade.
        float fade = 0.0f;
        const uint32_t group = sceneNode->GetLODGroupIndex();
        // Group 0, a group beyond the table and a mode of 0 all leave the fade at 0. Only the mode
        // table's size is tested, so the masks and fades must be at least as long.
        if (group != 0 && group < results.m_LODGroupFadeModes.size() && results.m_LODGroupFadeModes[group] != 0)
            fade = GetRendererLODFade(sceneNode->m_LODIndexMask, results.m_LODGroupMasks[group], results.m_LODGroupFades[group]);
        return RenderNodeFillItem{sceneNode->m_Renderer, sceneNode, fade};
    }

    void FlushFillRun(RenderNodeQueuePrepareContext& ctx, int job, RenderNodeFillArgs& args, uint32_t type, const RenderNodeFillItem* items, int count)
    {
        const RendererTypeEntry& entry = g_RendererTypes[type];
        if (entry.jobFill != nullptr)
        {
            args.typeContext = ctx.typeContexts[type];
            // Continues behind what this job has already written: base 10, range start 128 and 5
            // nodes so far give slot 143. A range has one slot per item, so a job fill must not
            // write more nodes than it is handed items, or it runs into the next job's range.
            args.nextNode = uint32_t(ctx.base + ctx.ranges[job].startIndex) + (uint32_t)ctx.jobNodeCount[job];
            const int written = entry.jobFill(args, items, count);
            ctx.jobNodeCount[job] += written > 0 ? written : 0;
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            // Flagged items of a type without a job fill get no node at all.
            if ((items[i].sceneNode->m_Flags & SceneNode::kFlagNoMainThreadFill) != 0)
                continue;
            // The range start keeps the jobs apart, and a job sets aside at most one entry per
            // item, so no lock is needed.
            ctx.mainThreadItems[ctx.ranges[job].startIndex + ctx.mainThreadCount[job]++] = items[i];
        }
    }

    void PrepareJob(void* userData, unsigned job)
    {
        RenderNodeQueuePrepareContext& ctx = *static_cast<RenderNodeQueuePrepareContext*>(userData);
        const JobRange& range = ctx.ranges[job];
        RenderNodeFillArgs args = {ctx.queue, &ctx.writers[job], nullptr, ctx.flags, uint32_t(ctx.base + range.startIndex)};
        RenderNodeFillItem run[kFillRunCapacity];
        int runCount = 0;
        uint32_t runType = 0;
        // Groups neighbouring items of equal type into one fill call. Types A, A, B give calls of
        // 2 and 1; 150 items of one type give 64, 64 and 22. Item order is kept, so a type that
        // comes back later starts a new run.
        for (size_t item = range.startIndex; item < range.startIndex + range.rangeSize; ++item)
        {
            const RenderNodeFillItem fill = MakeFillItem(ctx, (int)item);
            if (fill.renderer == nullptr)
                continue;
            const uint32_t type = fill.renderer->GetRendererData().GetRendererType() & (kRendererTypeCount - 1);
            if (runCount != 0 && (type != runType || runCount == kFillRunCapacity))
            {
                FlushFillRun(ctx, (int)job, args, runType, run, runCount);
                runCount = 0;
            }
            runType = type;
            run[runCount++] = fill;
        }
        // The loop flushes only when another item arrives, so the last run is still waiting here.
        if (runCount != 0)
            FlushFillRun(ctx, (int)job, args, runType, run, runCount);
    }

    // Moves the nodes of later ranges down over the unused slots of earlier ones, in order.
    void CombinePrepareJobs(void* userData)
    {
        RenderNodeQueuePrepareContext& ctx = *static_cast<RenderNodeQueuePrepareContext*>(userData);
        RenderNode* nodes = ctx.queue->m_Nodes.data();
        // Job 0's nodes already sit at the base, as its range is the first. With base 0, a second
        // range starting at 128 and counts of 100 and 90, nodes 128 to 217 move to 100 to 189 and
        // end becomes 190.
        uint32_t end = ctx.base + ctx.jobNodeCount[0];
        for (int job = 1; job < ctx.jobCount; ++job)
        {
            const uint32_t from = ctx.base + (uint32_t)ctx.ranges[job].startIndex;
            const int count = ctx.jobNodeCount[job];
            // Source and target can overlap, hence memmove. The references move with the bytes;
            // the old copies must not be released, and the slots past the final count are cut off
            // or overwritten in RenderNodeQueuePrepareEnd.
            if (count != 0 && from != end)
                std::memmove(static_cast<void*>(nodes + end), nodes + from, sizeof(RenderNode) * size_t(count));
            end += (uint32_t)count;
        }
        ctx.queue->m_JobNodeCount = int(end - ctx.base);
    }

    // Gives the node one entry per material slot, each owning a reference to its shared data.
    // Returns false when the pages run out or, in a job, when a material's data is not available.
    bool FillMaterialEntries(const BaseRenderer& renderer, RenderNodeLinearWriter& writer, RenderNode& node, bool job)
    {
        const int count = renderer.GetMaterialCount();
        // Cleared up front so that a false return leaves a node ReleaseRenderNodeReferences can
        // handle.
        node.m_MaterialCount = 0;
        node.m_Materials = nullptr;
        if (count <= 0)
            return true;
        RenderNodeMaterial* entries = static_cast<RenderNodeMaterial*>(writer.Allocate(sizeof(RenderNodeMaterial) * size_t(count)));
        if (entries == nullptr)
            return false;
        for (int i = 0; i < count; ++i)
        {
            const InstanceID id = renderer.GetMaterialID(i);
            Material* material = nullptr;
            if (job)
            {
                // The ID may belong to an object of another class, so the type is checked before
                // the cast.
                Object* object = Object::IDToPointerThreadSafe(id);
                material = object != nullptr && object->IsDerivedFrom(*TypeOf<Material>()) ? static_cast<Material*>(object) : nullptr;
            }
            else
            {
                material = PPtr<Material>(id).Get();
            }
            // Stays -1 for a slot that falls back to the default material, whose own queue setting
            // is not read.
            int queue = -1;
            if (material != nullptr)
                queue = material->GetCustomRenderQueue();
            else
                material = Material::GetDefaultMaterial();
            SharedMaterialData* data = nullptr;
            if (material != nullptr)
                data = job ? material->TryAcquireSharedMaterialData() : material->AcquireSharedMaterialData();
            if (data == nullptr && job)
            {
                // Not built yet: the main thread fills this renderer.
                for (int k = 0; k < i; ++k)
                    ReleaseSharedMaterialData(entries[k].sharedData);
                return false;
            }
            // Outside a job the data can still be null here, so readers of the entries must test
            // it, as the release code does.
            entries[i].sharedData = data;
            entries[i].customRenderQueue = queue;
        }
        node.m_Materials = entries;
        node.m_MaterialCount = count;
        return true;
    }
}

// ---- BaseRenderer's node operations ----

int BaseRenderer::GetLightmapIndexInt(int which) const
{
    const uint16_t index = which == 0 ? m_RendererData.m_LightmapIndex : m_RendererData.m_LightmapIndexDynamic;
    // The 16-bit field holds 0xFFFF for no index, which callers see as -1.
    return index == 0xFFFF ? -1 : (int)index;
}

void BaseRenderer::FlattenBasicData(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    // Works on a copy because the sorting and static batch values are kept elsewhere on the
    // renderer and have to be merged in.
    RendererData data = renderer.m_RendererData;
    const uint64_t sorting = renderer.GetSortingWord();
    // The low half of the word is the key and the high half the group: 0x0000000200000005 gives
    // key 5 and group 2.
    data.m_SortingKey = (uint32_t)sorting;
    data.m_SortingGroup = (uint32_t)(sorting >> 32);
    data.m_StaticBatchFirstSubMesh = renderer.m_StaticBatchInfo.firstSubMesh;
    data.m_StaticBatchSubMeshCount = renderer.m_StaticBatchInfo.subMeshCount;
    ::FlattenBasicData(data, renderer.GetLayer(), node, lodFade);
    // Set after ::FlattenBasicData, whose memset would wipe it.
    node.m_Renderer = const_cast<BaseRenderer*>(&renderer);
    SetNodeReflectionProbeLookup(node, renderer.GetProbeAnchorInstanceID());
}

bool BaseRenderer::FlattenCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeLinearWriter& writer, RenderNode& node)
{
    return ::FlattenCustomProperties(sheets, count, writer, node);
}

void BaseRenderer::ClearProbeData(RenderNode& node)
{
    // Clears bits 13 to 17 and keeps the other flags.
    node.m_Flags &= ~(0x1Fu << 13);
    node.m_ForcedReflectionProbe = 0xFFFF;
    node.m_ForcedReflectionProbeImportance = 0xFFFF;
}

bool BaseRenderer::FlattenSharedMaterialData(const BaseRenderer& renderer, RenderNodeLinearWriter& writer, RenderNode& node)
{
    return FillMaterialEntries(renderer, writer, node, false);
}

bool BaseRenderer::FlattenSharedMaterialDataJob(const BaseRenderer& renderer, RenderNodeLinearWriter& writer, RenderNode& node)
{
    return FillMaterialEntries(renderer, writer, node, true);
}

// Fills an existing slot and returns its index, or -1 if the node has to be given up. The queue is
// not grown here, so nodeIndex must already be valid.
int FillRendererNodeBasics(const BaseRenderer& renderer, ShaderPropertySheet* sheet, RenderNodeQueue& queue, uint32_t nodeIndex,
                           RenderNodeLinearWriter& writer, float lodFade)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    BaseRenderer::FlattenBasicData(renderer, node, lodFade);
    // A single sheet is stored directly in the node, so passing the address of the parameter is
    // fine and no page memory is used for it.
    if (!::FlattenCustomProperties(&sheet, sheet != nullptr ? 1 : 0, writer, node) || !BaseRenderer::FlattenSharedMaterialData(renderer, writer, node))
    {
        // When the materials fail, the sheet has already been retained; this gives it back.
        ReleaseRenderNodeReferences(queue, nodeIndex);
        return -1;
    }
    return (int)nodeIndex;
}

// ---- Building ----

RenderNodeQueuePrepareContext* RenderNodeQueuePrepareBegin(const CullResults& results, uint32_t flags, RenderNodeQueue& queue,
                                                           JobBatchDispatcher* dispatcher)
{
    // With nothing in view there is no context, and RenderNodeQueuePrepareEnd then returns false
    // without running the node sources.
    const int inView = results.GetInViewCount();
    if (inView <= 0)
        return nullptr;

    // A missing material falls back to the default one, which only the main thread may create
    // or build; the jobs then find it ready.
    if (Material* fallback = Material::GetDefaultMaterial())
        ReleaseSharedMaterialData(fallback->AcquireSharedMaterialData());

    RenderNodeQueuePrepareContext* ctx = ZOLVA_NEW(RenderNodeQueuePrepareContext, kMemTempJobAlloc)();
    // The queue and the results are kept by address, so both must outlive the matching
    // RenderNodeQueuePrepareEnd call.
    ctx->queue = &queue;
    ctx->results = &results;
    ctx->flags = flags;
    ctx->countBefore = queue.GetNodeCount();
    // Nodes already in the queue stay; this build appends behind them.
    ctx->base = ctx->countBefore;
    ctx->inViewCount = inView;
    ctx->listStart[0] = 0;
    for (int list = 0; list < kRendererListCount; ++list)
        ctx->listStart[list + 1] = ctx->listStart[list] + results.m_SceneOutput.lists[list].count;
    // Setup must finish before the jobs are scheduled, since they read these contexts.
    for (int type = 0; type < int(kRendererTypeCount); ++type)
        ctx->typeContexts[type] = g_RendererTypes[type].setup != nullptr ? g_RendererTypes[type].setup(flags) : nullptr;
    // Sized for the case in which every visible item is left to the main thread.
    ctx->mainThreadItems = static_cast<RenderNodeFillItem*>(ZOLVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderNodeFillItem) * size_t(inView), 16));

    const int sources = (flags & kPrepareRenderNodeQueueAllowSources) != 0 ? GetRenderNodeSourceCount() : 0;
    // Reserving room for the sources too keeps the array from moving later: 10 old nodes, 300 in
    // view and 4 sources reserve 314 and size to 310. The new slots are uninitialised, so the
    // queue must not be cleared or read until RenderNodeQueuePrepareEnd has trimmed it.
    queue.m_Nodes.reserve(ctx->base + size_t(inView) + size_t(sources));
    queue.m_Nodes.resize_uninitialized(ctx->base + size_t(inView));

    ctx->jobCount = SplitJobRangesWithMinItems(ctx->ranges, inView, kMinItemsPerPrepareJob);
    for (int job = 0; job < ctx->jobCount; ++job)
    {
        ctx->writers[job] = RenderNodeLinearWriter(queue.GetAllocator());
        ctx->jobNodeCount[job] = 0;
        ctx->mainThreadCount[job] = 0;
    }

    // Both scheduled forms start after the culling fence and combine when the jobs are done. The
    // inline form does not wait for that fence and leaves ctx->fence empty.
    if (dispatcher != nullptr)
        dispatcher->ScheduleJobForEach(ctx->fence, &PrepareJob, ctx, ctx->jobCount, &CombinePrepareJobs, results.m_SceneCullingFence);
    else if (IsJobSystemCreated())
        ScheduleJobForEachDepends(ctx->fence, &PrepareJob, ctx, ctx->jobCount, results.m_SceneCullingFence, &CombinePrepareJobs);
    else
    {
        for (int job = 0; job < ctx->jobCount; ++job)
            PrepareJob(ctx, (unsigned)job);
        CombinePrepareJobs(ctx);
    }
    return ctx;
}

bool RenderNodeQueuePrepareEnd(RenderNodeQueuePrepareContext* ctx, RenderNodeQueue& queue)
{
    if (ctx == nullptr)
        return false;
    if (!ctx->fence.IsEmpty())
        SyncFence(ctx->fence);

    // Valid only after the fence, since the combine step sets the job count. Main-thread nodes
    // follow directly: 300 items with 200 job nodes and 90 main-thread nodes end at base + 290, so
    // the slots suffice as long as a fill writes at most one node per item.
    uint32_t next = ctx->base + (uint32_t)queue.m_JobNodeCount;
    RenderNodeLinearWriter writer(queue.GetAllocator());
    for (int job = 0; job < ctx->jobCount; ++job)
    {
        const RenderNodeFillItem* items = ctx->mainThreadItems + ctx->ranges[job].startIndex;
        for (int i = 0; i < ctx->mainThreadCount[job]; ++i)
        {
            const RenderNodeFillItem& item = items[i];
            const uint32_t type = item.renderer->GetRendererData().GetRendererType() & (kRendererTypeCount - 1);
            const RendererTypeEntry& entry = g_RendererTypes[type];
            if (entry.mainThreadFill != nullptr)
            {
                RenderNodeFillArgs args = {&queue, &writer, ctx->typeContexts[type], ctx->flags, next};
                // Items are passed one at a time, and a result of zero or less leaves next where
                // it is, so the following item reuses the slot.
                const int written = entry.mainThreadFill(args, &item, 1);
                next += written > 0 ? (uint32_t)written : 0u;
            }
            else if (item.renderer->FillRenderNode(queue, next, writer, item.lodFade, ctx->flags) >= 0)
            {
                ++next;
            }
        }
    }

    queue.m_SourceNodeCount = 0;
    if ((ctx->flags & kPrepareRenderNodeQueueAllowSources) != 0)
    {
        for (const auto& source : RenderNodeSources())
        {
            // Needed when all slots made for visible items are used up; otherwise the source takes
            // a leftover slot.
            if (queue.m_Nodes.size() <= next)
                queue.m_Nodes.resize_uninitialized(next + 1);
            RenderNode& node = queue.GetNode(next);
            // A leftover slot may hold uninitialised bytes or the old copy of a moved node, whose
            // pointers must not reach the source.
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.m_NodeKind = RenderNode::kNodeKindSource;
            node.m_Layer = source.first;
            // A source that returns false gives up its slot to the next one. It must have dropped
            // any references it put in the node, because nothing releases them afterwards.
            if (source.second.fill(queue, next, writer, source.second.userData))
            {
                ++next;
                ++queue.m_SourceNodeCount;
            }
        }
    }

    // Cuts off the unfilled slots. If they stayed, the queue's clean-up would follow garbage
    // pointers.
    queue.m_Nodes.resize_uninitialized(next);
    // Runs for every type that has a cleanup, even one without a setup or without nodes, so a
    // cleanup must accept a null context.
    for (int type = 0; type < int(kRendererTypeCount); ++type)
        if (g_RendererTypes[type].cleanup != nullptr)
            g_RendererTypes[type].cleanup(ctx->typeContexts[type]);
    const bool changed = next != ctx->countBefore;
    ZOLVA_FREE(kMemTempJobAlloc, ctx->mainThreadItems);
    ZOLVA_DELETE(ctx, kMemTempJobAlloc);
    return changed;
}

namespace
{
    uint32_t RenderNodeRunType(const SceneNode& node)
    {
        // 0x40 lies outside the masked range of 0 to 0x3F, so nodes without a renderer form runs
        // of their own.
        return node.m_Renderer != nullptr ? node.m_Renderer->GetRendererData().GetRendererType() & 0x3Fu : 0x40u;
    }
}

// Consumes items from state.position up to the first one of another type, so the caller repeats
// the call until position reaches count. The first item always matches its own type, so each call
// with items left makes progress.
void PrepareRenderNodeRun(RenderNodeRunState& state)
{
    if (state.position >= state.count || state.indices == nullptr || state.nodes == nullptr)
        return;
    const uint32_t type = RenderNodeRunType(state.nodes[state.indices[state.position]]);
    while (state.position < state.count)
    {
        const SceneNode& node = state.nodes[state.indices[state.position]];
        if (RenderNodeRunType(node) != type)
            break;
        float fade = 0.0f;
        const uint32_t group = node.GetLODGroupIndex();
        if (group != 0 && state.lodFadeModes != nullptr && int(group) < state.lodGroupCount && state.lodFadeModes[group] != 0)
        {
            const float groupFade = state.lodFades != nullptr ? state.lodFades[group] : 0.0f;
            // Without LOD masks the group's fade is used unchanged instead of the node's share of
            // it.
            fade = state.lodMasks != nullptr ? GetRendererLODFade(node.m_LODIndexMask, state.lodMasks[group], groupFade) : groupFade;
        }
        if (node.m_Renderer != nullptr && state.queue != nullptr && state.writer != nullptr)
        {
            // Slots the caller did not make hold nothing until filled: the queue's clean-up reads them.
            const size_t had = state.queue->m_Nodes.size();
            // Grows the array just far enough: with 10 nodes and output index 12 it becomes 13
            // long, and slots 10 to 12 are zeroed.
            if (had <= size_t(state.outputIndex))
            {
                state.queue->m_Nodes.resize_uninitialized(size_t(state.outputIndex) + 1);
                std::memset(static_cast<void*>(state.queue->m_Nodes.data() + had), 0, sizeof(RenderNode) * (size_t(state.outputIndex) + 1 - had));
            }
            const int written = node.m_Renderer->FillRenderNode(*state.queue, uint32_t(state.outputIndex), *state.writer, fade, state.fillFlags);
            // The fill returns the index it wrote, so output continues one past it. After -1 the
            // index stays and the next renderer reuses the slot.
            if (written != -1)
                state.outputIndex = written + 1;
        }
        ++state.position;
    }
}

// Walks a run just as PrepareRenderNodeRun does, but records the items instead of filling them.
void DeferRenderNodeRun(RenderNodeRunState& state)
{
    if (state.position >= state.count || state.indices == nullptr || state.nodes == nullptr)
        return;
    const uint32_t type = RenderNodeRunType(state.nodes[state.indices[state.position]]);
    while (state.position < state.count)
    {
        const SceneNode& node = state.nodes[state.indices[state.position]];
        if (RenderNodeRunType(node) != type)
            break;
        // Nodes waiting for removal are passed over. An entry holds a list ID and a position, not
        // a pointer, so the index list must stay unchanged until the entries are used.
        if ((node.m_Flags & SceneNode::kFlagRemovalPending) == 0 && state.deferred != nullptr)
            state.deferred->push_back(RenderNodeDeferredEntry{state.listId, state.position});
        ++state.position;
    }
}

bool PrepareRenderNodeQueue(const CullResults& results, uint32_t flags, RenderNodeQueue& queue)
{
    // Begin may return null, which End accepts and reports as no change.
    return RenderNodeQueuePrepareEnd(RenderNodeQueuePrepareBegin(results, flags, queue), queue);
}

// Picks the subshader to draw with. Without a replacement shader it is the object's active one,
// without a tag it is 0, and -1 means that nothing matches.
int GetReplacementSubShaderIndex(Shader& objectShader, const ReplacementShaderRecord& replacement, const SharedMaterialData& material)
{
    Glimra::RuntimeShader* objectRuntime = objectShader.GetRuntimeShader();
    if (replacement.shader == nullptr)
        return objectRuntime != nullptr ? objectRuntime->m_ActiveSubShader : 0;
    if (replacement.tagNameID <= 0)
        return 0;
    // The material's override wins. The active subshader's tag is consulted only when the override
    // is 0.
    int value = material.FindTagOverride(replacement.tagNameID);
    if (value == 0 && objectRuntime != nullptr && objectRuntime->GetSubShaderCount() > 0)
        value = objectRuntime->GetActiveSubShader().GetTag(replacement.tagNameID);
    if (value <= 0)
        return -1;
    Glimra::RuntimeShader* runtime = replacement.shader->GetRuntimeShader();
    if (runtime == nullptr)
        return -1;
    // The first match wins: a value of 7 against subshader tags 3, 7, 7 returns 1.
    for (int i = 0; i < runtime->GetSubShaderCount(); ++i)
        if (runtime->GetSubShader(i).GetTag(replacement.tagNameID) == value)
            return i;
    return -1;
}

bool IsSoftVegetationEnabled()
{
    QualitySettings* settings = GetQualitySettingsPtr();
    // Counts as disabled when there are no quality settings.
    return settings != nullptr && settings->GetCurrent().softVegetation;
}
