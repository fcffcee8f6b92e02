/*
 * Stores the render nodes of a build in one array, and the variable-size data they point to in
 * pages that are freed together. Nodes are handled as raw bytes, so counted references are taken
 * by hand when a node is flattened and given back by ReleaseRenderNodeReferences. Writers carve
 * blocks from pages claimed in a shared table, and a generation number tells them when their page
 * is gone. Clear must release the references before it frees the pages, because the per-slot
 * arrays it walks live in those pages.
 */
#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

void RendererData::Reset(uint32_t rendererType)
{
    m_WorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    m_PreviousWorldMatrix = m_WorldMatrix;
    m_WorldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    m_LocalAABB = m_WorldAABB;
    m_TransformType = 0;
    ResetAllButTransform(rendererType);
}

void RenderNode::SetRendererData(const RendererData& data)
{
    // Only this base part is assigned. Other node fields keep what they held, so FlattenBasicData
    // zeroes the node first.
    static_cast<RenderNodeRendererPart&>(*this) = data;
}

ShaderPropertySheet* RenderNode::GetCustomProperties(int materialSlot) const
{
    // A bit in the hash tells what the untyped pointer is. A single sheet serves every slot, so
    // materialSlot is not checked on this path.
    if ((m_CustomPropertiesHash & kCustomPropertiesArray) == 0)
        return static_cast<ShaderPropertySheet*>(m_CustomProperties);
    // The array stores no length. m_MaterialCount bounds it here and on release, so it must match
    // the number of sheets flattened.
    if (m_CustomProperties == nullptr || materialSlot < 0 || materialSlot >= m_MaterialCount)
        return nullptr;
    return static_cast<const RenderNodeCustomProperties*>(m_CustomProperties)[materialSlot].sheet;
}

RenderNodePageAllocator::RenderNodePageAllocator(const char* name, MemLabelId label, int maxPages)
    : m_Name(name), m_Label(label), m_MaxPages(maxPages > 0 && maxPages < kMaxPages ? maxPages : kMaxPages), m_Generation(0), m_PageCount(0),
      m_MainWriter(*this)
{
}

RenderNodePageAllocator::~RenderNodePageAllocator()
{
    FreeAllPages();
}

void* RenderNodePageAllocator::AllocatePage(size_t bytes, size_t* pageSize)
{
    // A failed exchange reloads slot, so the limit is tested on each try and the count never
    // passes m_MaxPages. If two threads both read 5, one gets slot 5 and the other retries with 6.
    int slot = m_PageCount.load(std::memory_order_relaxed);
    do
    {
        if (slot >= m_MaxPages)
        {
            const core::string limit = FormatBytes(int64_t(m_MaxPages) * int64_t(kPageSize));
            ErrorStringFormat("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
            return nullptr;
        }
    } while (!m_PageCount.compare_exchange_weak(slot, slot + 1, std::memory_order_acq_rel));
    const size_t size = bytes > kPageSize ? bytes : kPageSize;
    void* page = ZOLVA_MALLOC_ALIGNED(m_Label, size, 64);
    // The slot is ours either way; an empty slot is skipped when the pages are freed.
    m_Pages[slot] = page;
    if (pageSize != nullptr)
        *pageSize = page != nullptr ? size : 0;
    return page;
}

void* RenderNodePageAllocator::Allocate(size_t bytes)
{
    return m_MainWriter.Allocate(bytes);
}

// The generation is a plain integer and the table is walked without a lock, so no job may still be
// allocating here.
void RenderNodePageAllocator::FreeAllPages()
{
    const int count = m_PageCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (m_Pages[i] != nullptr)
            ZOLVA_FREE(m_Label, m_Pages[i]);
    m_PageCount.store(0, std::memory_order_release);
    ++m_Generation;
}

void* RenderNodeLinearWriter::Allocate(size_t bytes)
{
    // Rounds the cursor up to 16: with 20 bytes used, (20 + 15) & ~15 gives 32.
    size_t aligned = (m_Used + 15) & ~size_t(15);
    if (m_Page == nullptr || m_Generation != m_Allocator->GetGeneration() || aligned + bytes > m_PageSize)
    {
        size_t size = 0;
        m_Generation = m_Allocator->GetGeneration();
        uint8_t* page = static_cast<uint8_t*>(m_Allocator->AllocatePage(bytes, &size));
        if (page == nullptr)
        {
            // m_Generation is already current here, so a stale page pointer left in place would
            // pass the next call's check and be carved from after it was freed.
            m_Page = nullptr;
            return nullptr;
        }
        m_Page = page;
        m_PageSize = size;
        aligned = 0;
    }
    m_Used = aligned + bytes;
    return m_Page + aligned;
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label, int maxPages)
    : m_Nodes(label), m_Allocator("RenderNodeQueue", label, maxPages), m_Fences(kMemDynamicArray)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    // Jobs may still write nodes or pages.
    SyncFences();
    Clear(false);
    m_Fences.clear_dealloc();
}

void RenderNodeQueue::AddFence(const JobFence& fence)
{
    m_Fences.push_back(fence);
}

void RenderNodeQueue::SyncFences()
{
    for (size_t i = 0; i < m_Fences.size(); ++i)
        if (!m_Fences[i].IsEmpty())
            SyncFence(m_Fences[i]);
    m_Fences.resize_uninitialized(0);
}

uint32_t RenderNodeQueue::AddNode()
{
    // Appending may move the array, so keep the returned index rather than a reference from
    // GetNode.
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    m_Nodes.push_back(node);
    return static_cast<uint32_t>(m_Nodes.size() - 1);
}

// The callback runs first, while the node's sheets and materials are still in place. It must not
// grow the queue, since the node reference is used afterwards. The pointers are nulled on the way,
// so a second call on the same node releases nothing.
void ReleaseRenderNodeReferences(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.m_CleanupCallback != nullptr)
        node.m_CleanupCallback(queue, nodeIndex);
    node.m_CleanupCallback = nullptr;
    if ((node.m_CustomPropertiesHash & RenderNode::kCustomPropertiesArray) != 0)
    {
        RenderNodeCustomProperties* entries = static_cast<RenderNodeCustomProperties*>(node.m_CustomProperties);
        for (int m = 0; entries != nullptr && m < node.m_MaterialCount; ++m)
            if (entries[m].sheet != nullptr)
                entries[m].sheet->Release();
    }
    else if (node.m_CustomProperties != nullptr)
    {
        static_cast<ShaderPropertySheet*>(node.m_CustomProperties)->Release();
    }
    node.m_CustomProperties = nullptr;
    node.m_CustomPropertiesHash = 0;
    for (int m = 0; node.m_Materials != nullptr && m < node.m_MaterialCount; ++m)
        if (node.m_Materials[m].sharedData != nullptr)
            node.m_Materials[m].sharedData->Release();
    node.m_Materials = nullptr;
}

// Does not wait for fences: call SyncFences first if jobs may still be using the nodes.
void RenderNodeQueue::Clear(bool keepStorage)
{
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
        ReleaseRenderNodeReferences(*this, i);
    if (keepStorage)
        m_Nodes.resize_uninitialized(0);
    else
        m_Nodes.clear_dealloc();
    m_Allocator.FreeAllPages();
    m_JobNodeCount = 0;
    m_SourceNodeCount = 0;
}

void FlattenBasicData(const RendererData& data, int layer, RenderNode& node, float lodFade)
{
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.SetRendererData(data);
    // These three start at 0xFFFF instead of the zero left by the memset. ClearProbeData puts the
    // two forced probe fields back to the same value.
    node.m_LightProbeProxyIndex = 0xFFFF;
    node.m_ForcedReflectionProbe = 0xFFFF;
    node.m_ForcedReflectionProbeImportance = 0xFFFF;
    node.m_NodeKind = RenderNode::kNodeKindRenderer;
    node.m_LODFade = lodFade;
    node.m_Layer = layer;
    node.m_ReflectionProbeLookupBox = data.m_WorldAABB;
}

namespace
{
    template<class Pages>
    bool FlattenCustomPropertiesInto(ShaderPropertySheet* const* sheets, int count, Pages& pages, RenderNode& node)
    {
        if (count <= 1)
        {
            ShaderPropertySheet* sheet = count == 1 ? sheets[0] : nullptr;
            node.m_CustomProperties = sheet;
            // The shift leaves the lowest bit clear, so hash 5 is stored as 10. A node hash
            // without the array flag is read back as a single sheet.
            node.m_CustomPropertiesHash = sheet != nullptr ? sheet->GetHash() << 1 : 0;
            node.m_CustomPropertiesLayoutHash = sheet != nullptr ? sheet->GetLayoutHash() : 0;
            if (sheet != nullptr)
                sheet->Retain();
            return true;
        }
        // Allocated before any sheet is retained, so a failure leaves nothing to undo.
        RenderNodeCustomProperties* entries =
            static_cast<RenderNodeCustomProperties*>(pages.Allocate(sizeof(RenderNodeCustomProperties) * size_t(count)));
        if (entries == nullptr)
            return false;
        for (int i = 0; i < count; ++i)
        {
            ShaderPropertySheet* sheet = sheets[i];
            entries[i].sheet = sheet;
            entries[i].hash = sheet != nullptr ? (sheet->GetHash() << 1) | RenderNode::kCustomPropertiesArray : 0;
            entries[i].layoutHash = sheet != nullptr ? sheet->GetLayoutHash() : 0;
            if (sheet != nullptr)
                sheet->Retain();
        }
        node.m_CustomProperties = entries;
        // The node hash holds only the flag and says nothing about which sheets are used; the real
        // hashes are in the entries.
        node.m_CustomPropertiesHash = RenderNode::kCustomPropertiesArray;
        node.m_CustomPropertiesLayoutHash = 0;
        return true;
    }
}

bool FlattenCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeLinearWriter& writer, RenderNode& node)
{
    return FlattenCustomPropertiesInto(sheets, count, writer, node);
}

bool FlattenCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodePageAllocator& allocator, RenderNode& node)
{
    return FlattenCustomPropertiesInto(sheets, count, allocator, node);
}
