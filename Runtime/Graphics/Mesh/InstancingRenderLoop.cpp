/*
 * Draws batches of render nodes as instanced draws, taking per-instance values from the nodes and
 * from extra items stored behind each node's item. DrawMeshRenderNodesInstanced, installed as the
 * batch drawer at static initialization, enters DrawRenderLoopInstances, which splits the batch
 * into runs that share mesh and sub-mesh. Several runs can share one instance block, which is
 * allocated, filled by a job and uploaded when its first run comes up; each run then draws its
 * part through a base instance. The job owns a copy of the items but reads the nodes through the
 * queue, so the queue must outlive it.
 */
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace Instancing
{
namespace
{
    // Atomic because the fill reads it from a job while SetSpriteDrawCallback may be called on
    // another thread.
    std::atomic<NodeDrawCallback> s_SpriteDraw{nullptr};

    const char* NodeNameText(int32_t id)
    {
        FastPropertyName n;
        n.index = id;
        return n.GetName();
    }

    // Takes floats whatever the class and writes 4 bytes per float or int component and 2 per
    // half. Integers lose their fraction: 2.9 becomes 2 and -2.9 becomes -2.
    void WriteValue(uint8_t* dst, int cls, int count, const float* src)
    {
        if (cls == kClassFloat)
            memcpy(dst, src, count * 4);
        else if (cls == kClassHalf)
            for (int i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalf(src[i]);
                memcpy(dst + i * 2, &h, 2);
            }
        else
            for (int i = 0; i < count; ++i)
            {
                const int32_t v = (int32_t)src[i];
                memcpy(dst + i * 4, &v, 4);
            }
    }

    // An instance owns itemsPerInstance consecutive items. Part 0 names the node and sub-mesh;
    // later parts hold raw data. With 8 items per instance, part 3 of instance 2 is items[19].
    // Instances count from args.items, which points at the start of the block.
    const RenderNodeBatchItem& ItemOf(const RenderLoopArgs& a, uint32_t instance, uint32_t part) { return a.items[instance * a.itemsPerInstance + part]; }
    // Reads an item's bytes as floats, valid only for the data parts that SetItemLayout reserves.
    // The fill takes 16 bytes from each, so an item must be at least that large.
    const float* ItemValue(const RenderLoopArgs& a, uint32_t instance, uint32_t part) { return reinterpret_cast<const float*>(&ItemOf(a, instance, part)); }
    const RenderNode& NodeOf(const RenderLoopArgs& a, uint32_t instance) { return a.queue->GetNode(ItemOf(a, instance, 0).nodeIndex); }

    // Gives the hash that decides whether neighbouring instances can share a property lookup. With
    // one sheet for the whole node the hash is on the node; with one per material it is picked by
    // slot. A missing array or a slot beyond the material count gives 0.
    uint32_t LayoutHashOf(const RenderNode& node, uint32_t slot)
    {
        if ((node.m_CustomPropertiesHash & RenderNode::kCustomPropertiesArray) == 0)
            return node.m_CustomPropertiesLayoutHash;
        if (node.m_CustomProperties == nullptr || slot >= (uint32_t)node.m_MaterialCount)
            return 0;
        return static_cast<const RenderNodeCustomProperties*>(node.m_CustomProperties)[slot].layoutHash;
    }

    const int kElementBytes[3] = {4, 16, 64};

    // Ordinary values: a lookup per run of instances whose sheets share a layout hash.
    void FillOrdinaryRenderLoop(const LayoutEntry& e, void* const* blocks, uint32_t first, uint32_t count, const ShaderPropertySheet* fallback,
                                const RenderLoopArgs& args)
    {
        const int shape = e.ShapeOf();
        // Chosen once for all instances: the fallback sheet's value if it has the property, else
        // ones for builtin 10 and zeros for the rest.
        const float* fallbackValue = e.builtin == 10 ? kDefaultOnes : kDefaultZeros;
        if (fallback)
        {
            const int fi = fallback->FindPropertyIndex(e.name, shape);
            if (fi >= 0)
                fallbackValue = reinterpret_cast<const float*>(fallback->GetValueAt(ShaderPropertySheet::DescriptorOffset(fallback->GetDescriptor(fi))));
        }
        uint32_t k = 0;
        while (k < count)
        {
            const RenderNode& head = NodeOf(args, first + k);
            const uint32_t slot = ItemOf(args, first + k, 0).subMeshIndex;
            const uint32_t hash = LayoutHashOf(head, slot);
            int index = -1, offset = 0;
            // Only the first node of a run is searched. Equal layout hashes mean the property sits
            // at the same offset in each sheet of the run, so offset is reused below. Hashes A, A,
            // B cost two lookups for three instances.
            const int where = FindInstanceValue(e.name, shape, head.GetCustomProperties((int)slot), fallback, &index, &offset);
            // The body runs before the hash test, so each run writes at least its head and k
            // always advances.
            do
            {
                const RenderNode& node = NodeOf(args, first + k);
                const float* value = fallbackValue;
                if (where == 0)
                {
                    const ShaderPropertySheet* sheet = node.GetCustomProperties((int)ItemOf(args, first + k, 0).subMeshIndex);
                    // A node without a sheet keeps the fallback value.
                    if (sheet != nullptr)
                        value = reinterpret_cast<const float*>(sheet->GetValueAt(offset));
                }
                uint8_t* dst = static_cast<uint8_t*>(blocks[e.slot]) + e.offset + (size_t)k * e.stride;
                WriteValue(dst, e.ComponentClassOf(), e.count, value);
                ++k;
            } while (k < count && LayoutHashOf(NodeOf(args, first + k), ItemOf(args, first + k, 0).subMeshIndex) == hash);
        }
        (void)kElementBytes;
    }
}

void SetSpriteDrawCallback(NodeDrawCallback callback) { s_SpriteDraw.store(callback); }

// Tells whether the node draws through the registered sprite callback, and logs a warning against
// its renderer if not. While no callback is registered, each node checked fails. The fill calls
// this for the warning alone: it ignores the result and writes no value.
bool CheckSpriteRenderer(const RenderNodeBatchItem& first, const RenderNodeQueue& queue)
{
    const RenderNode& node = queue.GetNode(first.nodeIndex);
    const NodeDrawCallback sprite = s_SpriteDraw.load();
    if (sprite != nullptr && node.m_DrawCallback == sprite)
        return true;
    LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, node.m_RendererInstanceID,
                    "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.");
    return false;
}

// When other owns its items, items must point into this object's own copy; copying the pointer
// would leave it aimed at other's buffer, which dies with other. Borrowed items stay borrowed.
RenderLoopArgs& RenderLoopArgs::operator=(const RenderLoopArgs& other)
{
    if (this == &other)
        return *this;
    mask = other.mask;
    itemCount = other.itemCount;
    itemsPerInstance = other.itemsPerInstance;
    shIndex = other.shIndex;
    occlusionIndex = other.occlusionIndex;
    lightmapIndex = other.lightmapIndex;
    queue = other.queue;
    ownedItems = other.ownedItems;
    items = other.ownedItems.empty() ? other.items : reinterpret_cast<const RenderNodeBatchItem*>(ownedItems.data());
    return *this;
}

// Makes the args independent of the caller's item array, as a job needs that may run after the
// array is gone. itemCount counts items, not instances. The nodes are not copied.
void RenderLoopArgs::OwnItems()
{
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(items);
    // Copied into a new vector first, because items may already point into ownedItems.
    std::vector<uint8_t> copy(begin, begin + (size_t)itemCount * sizeof(RenderNodeBatchItem));
    ownedItems.swap(copy);
    items = reinterpret_cast<const RenderNodeBatchItem*>(ownedItems.data());
}

// Derives the item order of one instance from the builtins in use: node, seven SH items, one
// occlusion item, two lightmap items, with absent groups left out. Whoever builds the item array
// must follow the same order. With bits 3 and 11 set, shIndex is 1, lightmapIndex 8 and
// itemsPerInstance 10. An index of 0 means absent, since part 0 is the node.
void RenderLoopArgs::SetItemLayout(uint32_t builtinMask)
{
    uint32_t n = 1;
    // Bits 3 to 9. A single one of them reserves all seven items, so the fill can address them by
    // builtin number.
    const bool sh = (builtinMask & (0x7Fu << 3)) != 0;
    shIndex = sh ? n : 0;
    n += sh ? 7 : 0;
    const bool occ = (builtinMask & (1u << 10)) != 0;
    occlusionIndex = occ ? n : 0;
    n += occ ? 1 : 0;
    const bool lm = (builtinMask & (3u << 11)) != 0;
    lightmapIndex = lm ? n : 0;
    n += lm ? 2 : 0;
    itemsPerInstance = n;
}

// Fills slots 0 to count - 1 from instances first onwards. Builtins are read from the node or its
// items, other properties from the nodes' custom sheets.
template<>
void FillInstanceData<RenderLoopArgs>(const std::vector<LayoutEntry>& entries, uint32_t contiguousGroups, void* const* blocks, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* fallback, const RenderLoopArgs& args)
{
    for (size_t i = 0; i < entries.size();)
    {
        const LayoutEntry& e = entries[i];
        const int r = e.builtin;
        int n = e.count, span = 1;
        // Merges a contiguous group into one write, unless args masks it or too few entries
        // remain. Two entries of 16 floats give span 2 and n 32.
        if (r != kNotBuiltin && (contiguousGroups & (1u << r)) && !(args.mask & (1u << r)) && kBuiltinProperties[r].groupSize >= 2 &&
            i + kBuiltinProperties[r].groupSize <= entries.size())
        {
            span = kBuiltinProperties[r].groupSize;
            n = 0;
            for (int k = 0; k < span; ++k)
                n += entries[i + k].count;
        }
        // Moves past the group before the early exits below, which is why its entries are
        // addressed as i - span + k.
        i += span;
        const int cls = e.ComponentClassOf();
        // Integer builtins with more than 4 components get past this test, but end in the
        // unhandled warning further down.
        if (cls > kClassInt || !(n == 1 || n == 2 || n == 3 || n == 4 || n == 6 || n == 8 || n == 12 || n == 16 || n == 32) ||
            (cls == kClassInt && r == kNotBuiltin && n > 4))
        {
            WarningStringFormat("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", NodeNameText(e.name));
            continue;
        }
        // Builtins with 1 or 3 components match none of the special cases below, so they too are
        // looked up by name.
        if (r == kNotBuiltin || (cls != kClassInt && (n == 1 || n == 3)))
        {
            for (int k = 0; k < span; ++k)
                FillOrdinaryRenderLoop(entries[i - span + k], blocks, first, count, fallback, args);
            continue;
        }
        const bool half = cls == kClassHalf;
        auto unhandled = [&]() { WarningStringFormat("Instancing: Unhandled property '%s'. Values are undefined.", NodeNameText(e.name)); };
        if (cls == kClassInt)
        {
            unhandled();
            continue;
        }
        uint8_t* base = static_cast<uint8_t*>(blocks[e.slot]) + e.offset;
        auto write = [&](uint32_t k, const float* v, int c) { WriteValue(base + (size_t)k * e.stride, cls, c, v); };
        // Joins neighbouring data items into one value, four floats per item. The buffer holds 16
        // floats, so items may be at most 4.
        auto fromItems = [&](uint32_t part, int items) {
            for (uint32_t k = 0; k < count; ++k)
            {
                float v[16];
                for (int j = 0; j < items; ++j)
                    memcpy(v + j * 4, ItemValue(args, first + k, part + j), 16);
                write(k, v, items * 4);
            }
        };
        // Takes the matrix from each node. With both flags set, the world matrix fills the first
        // 16 floats and its inverse the next 16, in the order of the merged entries 13 and 14.
        auto matrices = [&](bool world, bool inverse) {
            for (uint32_t k = 0; k < count; ++k)
            {
                float v[32];
                const float* m = NodeOf(args, first + k).m_WorldMatrix.m_Data;
                int at = 0;
                if (world)
                    memcpy(v, m, 64), at = 16;
                if (inverse)
                    InvertMatrix4x4General3D(m, v + at);
                write(k, v, (world && inverse) ? 32 : 16);
            }
        };
        if (n == 2)
        {
            if (r == 0 && !half)
                for (uint32_t k = 0; k < count; ++k)
                {
                    // The sign of the fade is dropped. The second component is the fade cut down
                    // to sixteenths: 0.53 gives floor(8.48) / 16 = 0.5. The cap at 15 keeps a full
                    // fade of 1.0 at 0.9375, inside the 16 steps.
                    const float fade = std::fabs(NodeOf(args, first + k).m_LODFade);
                    const float v[2] = {fade, std::min(std::floor(16.0f * fade), 15.0f) / 16.0f};
                    write(k, v, 2);
                }
            else if (r == 1)
                CheckSpriteRenderer(ItemOf(args, first, 0), *args.queue); // no sprite data in this system
            else
                unhandled();
        }
        else if (n == 4)
        {
            // The builtin number gives the item: 3 reads the first SH item, 9 the seventh, 12 the
            // second lightmap item. SH and occlusion may be stored as half, while lightmap values,
            // fades and matrices are accepted as float only.
            if (r == 2)
                CheckSpriteRenderer(ItemOf(args, first, 0), *args.queue);
            else if (r >= 3 && r <= 9)
                fromItems(args.shIndex + (r - 3), 1);
            else if (r == 10)
                fromItems(args.occlusionIndex, 1);
            else if ((r == 11 || r == 12) && !half)
                fromItems(args.lightmapIndex + (r - 11), 1);
            else
                unhandled();
        }
        else if (n == 6 && r == 1)
            CheckSpriteRenderer(ItemOf(args, first, 0), *args.queue);
        else if (n == 8 && r == 11 && !half)
            fromItems(args.lightmapIndex, 2);
        else if (n == 12 && r == 3)
            fromItems(args.shIndex, 3);
        else if (n == 16 && r == 6 && span > 1)
            fromItems(args.shIndex + 3, 4);
        else if (n == 16 && (r == 13 || r == 14) && !half)
            matrices(r == 13, r == 14);
        else if (n == 32 && r == 13 && !half)
            matrices(true, true);
        else
            unhandled();
    }
}

} // namespace Instancing

// Differs from the general constructor by taking ownership of the items, because the draw loop
// moves args.items on to the next block while the job may still be waiting.
template<>
InstanceBufferJobData<Instancing::RenderLoopArgs>::InstanceBufferJobData(const Instancing::InstanceLayout& layout, void* const* b, uint32_t f, uint32_t c,
                                                             const Instancing::RenderLoopArgs& a)
    : entries(layout.entries), contiguousGroups(layout.contiguousGroups), blocks(b, b + layout.constantBuffers.size()), first(f), count(c),
      fallbackSheet(layout.fallbackSheet), args(a)
{
    args.OwnItems();
}

// Entry point of the job. It deletes the job after the fill, which also frees the copied items.
template<>
void InstanceBufferJobData<Instancing::RenderLoopArgs>::Execute(void* data)
{
    auto* job = static_cast<InstanceBufferJobData<Instancing::RenderLoopArgs>*>(data);
    Instancing::FillInstanceData<Instancing::RenderLoopArgs>(job->entries, job->contiguousGroups, job->blocks.data(), job->first, job->count, job->fallbackSheet, job->args);
    delete job;
}

namespace Instancing
{
// The job belongs to Execute once it is scheduled, so it must not be touched here afterwards.
template<>
void ScheduleFill<RenderLoopArgs>(const InstanceLayout& layout, JobFence& fence, void* const* blocks, uint32_t first, uint32_t count,
                                  const RenderLoopArgs& args)
{
    auto* job = new InstanceBufferJobData<RenderLoopArgs>(layout, blocks, first, count, args);
    ::ScheduleJob(fence, &InstanceBufferJobData<RenderLoopArgs>::Execute, job);
}

// Cuts m instances, each per items long, into runs that one draw can cover. A run ends when the
// mesh or sub-mesh changes or the block is full; only a full block resets blockOffset to 0. With
// maxInstances 4 and meshes A A B B B B, the runs (first, count, blockOffset, setup) are
// (0,2,0,1), (2,2,2,1) and (4,2,0,0).
void SplitInstanceRuns(const RenderNodeQueue& queue, const RenderNodeBatchItem* items, uint32_t per, uint32_t m, uint32_t maxInstances,
                       std::vector<InstanceRun>& runs)
{
    runs.clear();
    if (m == 0)
        return;
    InstanceRun cur{0, 1, 0, 1};
    for (uint32_t i = 1; i < m; ++i)
    {
        const RenderNodeBatchItem& prev = items[(i - 1) * per];
        const RenderNodeBatchItem& item = items[i * per];
        const bool keyChanged = queue.GetNode(item.nodeIndex).m_MeshID != queue.GetNode(prev.nodeIndex).m_MeshID;
        const bool subChanged = item.subMeshIndex != prev.subMeshIndex;
        // Counts the slots used by earlier runs in the same block as well as this run's own.
        const bool full = cur.count + cur.blockOffset >= maxInstances;
        if (!keyChanged && !subChanged && !full)
        {
            ++cur.count;
            continue;
        }
        runs.push_back(cur);
        // A run split only because the block was full keeps setup at 0, since it continues with
        // the same mesh and sub-mesh. If both happen at once, it starts a new block and also asks
        // for setup.
        cur = InstanceRun{i, 1, full ? 0 : cur.blockOffset + cur.count, (uint8_t)((keyChanged || subChanged) ? 1 : 0)};
    }
    runs.push_back(cur);
}

// Expects items in the order that SetItemLayout derives from layout.builtinMask, and itemCount as
// a number of items, not instances. setup is called during this function only, so context may live
// on the caller's stack.
void DrawRenderLoopInstances(GfxDevice& device, const InstanceLayout& layout, const RenderNodeQueue& queue, const RenderNodeBatchItem* items,
                             uint32_t itemCount, uint32_t channelMask, DrawSetupCallback setup, void* context)
{
    if (itemCount == 0 || layout.maxInstances == 0 || layout.maxInstances == 0xFFFFFFFFu)
        return;
    const RenderNode& firstNode = queue.GetNode(items[0].nodeIndex);
    // With matrices in the instance data only the winding has to be set; otherwise one world
    // matrix serves the whole draw. Either way the first node decides for all instances, so the
    // batch must not mix windings.
    if (layout.builtinMask & ((1u << 13) | (1u << 14)))
        device.SetInvertWindingOrder((firstNode.m_TransformType & 4) != 0);
    else
        device.SetWorldMatrixAndType(firstNode.m_WorldMatrix, firstNode.m_TransformType);
    RenderLoopArgs args;
    args.SetItemLayout(layout.builtinMask);
    args.queue = &queue;
    // Rounds down, so an incomplete set of items at the end is not drawn.
    const uint32_t m = itemCount / args.itemsPerInstance;
    std::vector<InstanceRun> runs;
    SplitInstanceRuns(queue, items, args.itemsPerInstance, m, layout.maxInstances, runs);

    const int slots = (int)layout.constantBuffers.size();
    std::vector<void*> blocks(slots);
    std::vector<uint64_t> keys(slots);
    std::vector<size_t> sizes(slots);
    InstancedDrawSetup current;
    uint32_t setupResult = 0;
    ShaderPropertySheet values(kMemTempAlloc);
    uint32_t lastBlock = 0;
    for (const InstanceRun& run : runs)
    {
        // Offset 0 marks the first run of a block. The block is sized for the later runs that
        // share it too: with 6 instances and maxInstances 4, it holds 4 and then 2.
        if (run.blockOffset == 0)
        {
            const uint32_t b = std::min(layout.maxInstances, m - run.first);
            lastBlock = b;
            layout.AllocateBuffers(device, blocks.data(), keys.data(), sizes.data(), b);
            // Moves the args to the block's first instance, which is why the fill is scheduled
            // with first 0.
            args.items = items + (size_t)run.first * args.itemsPerInstance;
            args.itemCount = b * args.itemsPerInstance;
            JobFence fence;
            ScheduleFill(layout, fence, blocks.data(), 0, b, args);
            device.UploadInstanceData(fence, blocks.data(), keys.data(), sizes.data(), slots);
        }
        if (run.setup)
        {
            // Starts from an empty setup because the callback appends its vertex streams; the
            // previous mesh's streams would otherwise remain in the list.
            current = InstancedDrawSetup();
            setupResult = setup(queue.GetNode(items[(size_t)run.first * args.itemsPerInstance].nodeIndex), channelMask,
                                items[(size_t)run.first * args.itemsPerInstance].subMeshIndex, current, context);
        }
        // Bit 0 says the setup can be drawn. A run without setup inherits the earlier result, so a
        // failed mesh is skipped in the next block as well. Its slots in the block stay reserved,
        // which keeps later offsets valid.
        if (setupResult & 1)
        {
            values.Clear(true);
            // Half above the whole number, so cutting off the fraction still gives the offset even
            // if the float is slightly off: 7.5 becomes 7.
            values.SetFloat(GetBaseInstanceIDName(), 0, (float)run.blockOffset + 0.5f);
            device.ApplyPropertySheet(values);
            // Works on a copy, so current.range is unchanged for the next run that reuses this
            // setup.
            DrawBuffersRange r = current.range;
            r.instanceCount = run.count;
            r.baseInstance = run.blockOffset;
            DrawBuffersSimple(device, current.buffers.indexBuffer, current.buffers.streams.data(), (int)current.buffers.streams.size(), &r, 1,
                              current.buffers.declaration);
        }
    }
    if (layout.dynamicArraySize)
    {
        std::vector<uint64_t> bound(slots);
        uint32_t b = 0;
        layout.ComputeBoundKeys(lastBlock, bound.data(), &b);
        device.ResizeInstancingBuffers(bound.data(), layout.constantBuffers.data(), slots, 0);
    }
}

namespace
{
    // Carries the mesh buffer builder through the void pointer that DrawRenderLoopInstances passes
    // to its setup callback.
    struct MeshSetupContext
    {
        MeshBuffersBuilder build;
    };

    // Mesh renderers' nodes: the node's mesh buffers for the pass's channels and the sub-mesh's range.
    uint32_t MeshNodeSetup(const RenderNode& node, uint32_t channelMask, uint32_t subIndex, InstancedDrawSetup& out, void* context)
    {
        // A node without data or mesh returns 0, which makes the caller skip the run's draw. The
        // same goes for a mesh whose buffers cannot be built for these channels.
        const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.m_CustomData);
        if (data == nullptr || data->mesh == nullptr)
            return 0;
        MeshBuffers buffers;
        if (!static_cast<MeshSetupContext*>(context)->build(*data->mesh, data->additionalMesh, channelMask, buffers))
            return 0;
        out.buffers.indexBuffer = buffers.indexBuffer;
        out.buffers.declaration = buffers.vertexDeclaration;
        // Appends, so out must arrive with an empty stream list.
        for (uint32_t s = 0; s < buffers.streamCount; ++s)
            out.buffers.streams.push_back({buffers.streams[s].buffer, 0, buffers.streams[s].stride});
        const MeshDrawRange range = data->mesh->GetSubMeshDrawRange(subIndex, true);
        out.range = DrawBuffersRange{(uint32_t)range.topology, range.firstByte, range.indexCount, range.baseVertex, range.firstVertex,
                                     range.vertexCount, 1, 0};
        return 1;
    }

    void RegisterDrawer(void*) { SetInstancedMeshBatchDrawer(&DrawMeshRenderNodesInstanced); }
    void UnregisterDrawer(void*) { SetInstancedMeshBatchDrawer(nullptr); }
    // This static object installs the drawer at initialization and clears it again at shutdown.
    StaticInitRegistration s_InstancedDrawerInit(&RegisterDrawer, &UnregisterDrawer, 10);
}

// Draws nothing when the batch has no instancing layout, there is no graphics device or the batch
// is empty. Testing count here also keeps a negative value from turning into a huge unsigned one
// in the cast below. instancingData must point to an InstanceLayout, as nothing checks its type.
void DrawMeshRenderNodesInstanced(const RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask, MeshBuffersBuilder build)
{
    const InstanceLayout* layout = static_cast<const InstanceLayout*>(batch.settings.instancingData);
    if (layout == nullptr || !IsGfxDevice() || batch.count <= 0)
        return;
    MeshSetupContext context{build};
    DrawRenderLoopInstances(GetGfxDevice(), *layout, queue, batch.items, (uint32_t)batch.count, channelMask, &MeshNodeSetup, &context);
}
} // namespace Instancing
