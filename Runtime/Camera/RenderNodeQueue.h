#pragma once

// The nodes of one camera render (or one shadow or immediate draw) and the pages their side data
// lives in. Clearing runs every node's cleanup callback and releases the counted references the
// nodes hold.

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Containers/dynamic_array.h"

#include "Runtime/Jobs/JobTypes.h"

#include <atomic>
#include <cstddef>

class RenderNodePageAllocator;

// One job's cursor into the shared page table.
class RenderNodeLinearWriter
{
public:
    RenderNodeLinearWriter() = default;
    explicit RenderNodeLinearWriter(RenderNodePageAllocator& allocator) : m_Allocator(&allocator) {}
    // 16-byte aligned block; null (the caller skips its node) when the pages are exhausted.
    void* Allocate(size_t bytes);
    RenderNodePageAllocator& GetAllocator() { return *m_Allocator; }

private:
    RenderNodePageAllocator* m_Allocator = nullptr;
    uint8_t* m_Page = nullptr;
    size_t m_PageSize = 0;
    size_t m_Used = 0;
    uint32_t m_Generation = 0;
};

// Pages of 32 KB (or the size asked for when larger), 64-byte aligned, returned all at once. The
// page table is shared by the fill jobs of one build: a slot is claimed with an atomic step, and
// each job carves its blocks from its own current page through a RenderNodeLinearWriter.
class RenderNodePageAllocator
{
public:
    static constexpr size_t kPageSize = 0x8000;
    static constexpr int kMaxPages = 8192;

    // maxPages lowers the table's limit (at most kMaxPages).
    RenderNodePageAllocator(const char* name, MemLabelId label, int maxPages = kMaxPages);
    ~RenderNodePageAllocator();
    RenderNodePageAllocator(const RenderNodePageAllocator&) = delete;
    RenderNodePageAllocator& operator=(const RenderNodePageAllocator&) = delete;

    // A new page of max(kPageSize, bytes); null with an error when the table is full. Any thread.
    void* AllocatePage(size_t bytes, size_t* pageSize);
    // `bytes` from the main writer's page (16-byte aligned); null when no page can be had.
    void* Allocate(size_t bytes);
    void FreeAllPages();
    int GetPageCount() const { return m_PageCount.load(std::memory_order_acquire); }
    const char* GetName() const { return m_Name; }
    // Changes each time the pages are freed, so writers never carve from a freed page.
    uint32_t GetGeneration() const { return m_Generation; }

private:
    const char* m_Name;
    MemLabelId m_Label;
    int m_MaxPages;
    uint32_t m_Generation;
    std::atomic<int> m_PageCount;
    void* m_Pages[kMaxPages];
    // The writer of Allocate (main thread).
    RenderNodeLinearWriter m_MainWriter;
};

class RenderNodeQueue
{
public:
    // maxPages lowers the page table's limit (RenderNodePageAllocator).
    explicit RenderNodeQueue(MemLabelId label, int maxPages = RenderNodePageAllocator::kMaxPages);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Cleanup callbacks, then the references of every node; keepStorage keeps the node array.
    void Clear(bool keepStorage);
    // Work that reads or writes the nodes; SyncFences waits for all of it before the nodes are read.
    void AddFence(const JobFence& fence);
    void SyncFences();

    uint32_t GetNodeCount() const { return static_cast<uint32_t>(m_Nodes.size()); }
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    // Appends a zeroed node and returns its index.
    uint32_t AddNode();
    RenderNodePageAllocator& GetAllocator() { return m_Allocator; }
    int GetJobNodeCount() const { return m_JobNodeCount; }
    int GetSourceNodeCount() const { return m_SourceNodeCount; }

    dynamic_array<RenderNode> m_Nodes;
    RenderNodePageAllocator m_Allocator;
    int m_JobNodeCount = 0;
    int m_SourceNodeCount = 0;
    dynamic_array<JobFence> m_Fences;
};

// The common node fields of a renderer (renderer data, layer, LOD fade; draw fields zeroed).
void FlattenBasicData(const RendererData& data, int layer, RenderNode& node, float lodFade);
// One sheet (or none): stored as is; several: a per-slot array from the pages. Every non-null
// sheet is retained. False (nothing retained) when the pages are exhausted.
bool FlattenCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeLinearWriter& writer, RenderNode& node);
bool FlattenCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodePageAllocator& allocator, RenderNode& node);
// Drops what a node holds (cleanup callback, sheet and material references) and zeroes those
// fields, so a node given up half-filled can be skipped safely.
void ReleaseRenderNodeReferences(RenderNodeQueue& queue, uint32_t nodeIndex);
