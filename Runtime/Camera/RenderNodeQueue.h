#pragma once

// The nodes of one camera render (or one shadow or immediate draw) and the pages their side data
// lives in. Clearing runs every node's cleanup callback and releases the counted references the
// nodes hold.

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstddef>

// Pages of 32 KB (or the size asked for when larger), 64-byte aligned, returned all at once.
class RenderNodePageAllocator
{
public:
    static constexpr size_t kPageSize = 0x8000;
    static constexpr int kMaxPages = 8192;

    RenderNodePageAllocator(const char* name, MemLabelId label);
    ~RenderNodePageAllocator();
    // `bytes` from the current page (16-byte aligned), or a new page; null with an error when
    // the page table is full.
    void* Allocate(size_t bytes);
    void FreeAllPages();
    int GetPageCount() const { return m_PageCount; }

private:
    const char* m_Name;
    MemLabelId m_Label;
    void* m_Pages[kMaxPages];
    int m_PageCount;
    size_t m_CurrentPageSize;
    size_t m_CurrentUsed;
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelId label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Cleanup callbacks, then the references of every node; keepStorage keeps the node array.
    void Clear(bool keepStorage);

    uint32_t GetNodeCount() const { return static_cast<uint32_t>(m_Nodes.size()); }
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    // Appends a zeroed node and returns its index.
    uint32_t AddNode();
    RenderNodePageAllocator& GetAllocator() { return m_Allocator; }

    dynamic_array<RenderNode> m_Nodes;
    RenderNodePageAllocator m_Allocator;
    int m_JobNodeCount = 0;
    int m_SourceNodeCount = 0;
};

// The common node fields of a renderer (renderer data, layer, LOD fade; draw fields zeroed).
void FlattenBasicData(const RendererData& data, int layer, RenderNode& node, float lodFade);
// One sheet (or none): stored as is; several: a per-slot array from the queue's pages. Every
// non-null sheet is retained. False when the pages are exhausted.
bool FlattenCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodePageAllocator& allocator, RenderNode& node);
