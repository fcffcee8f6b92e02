#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryManager.h"

// Fixed-size blocks carved from "bubbles" (page-multiple chunks) for records that are created
// and destroyed often. Free blocks are linked through their first pointer-sized word. Bubbles
// are returned only by DeallocateAll. Not locked: owners that share a pool lock it themselves.
class MemoryPool
{
public:
    // threadCheck and name are accepted for the callers' sake; neither is used.
    MemoryPool(MemLabelId label, bool threadCheck, const char* name, int blockSize, int bubbleSize, int alignment = 16);
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // Null (with an error) when size exceeds the block size or no memory can be had.
    void* Allocate(size_t size);
    void* AllocateBlock() { return Allocate((size_t)m_BlockSize); }
    void Deallocate(void* block);
    // Frees every bubble; every block handed out becomes invalid.
    void DeallocateAll();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    int GetAlignment() const { return m_Alignment; }
    MemLabelId GetMemLabel() const { return m_Label; }
    void SetAllowGrowing(bool allow) { m_AllowGrowing = allow; }
    bool GetAllowGrowing() const { return m_AllowGrowing; }
    // Free blocks currently linked (walks the list).
    size_t CountFreeBlocks() const;

    // Adds the pool to the process-wide pool list.
    static void RegisterStatic(MemoryPool* pool);

private:
    void AllocNewBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_HeadOfFreeList;
    bool m_AllowGrowing;
    int m_Alignment;
    MemLabelId m_Label;
};

// The process-wide list of registered pools (label "PoolAlloc"); null before the static
// initialisation has created it and after it is destroyed.
dynamic_array<MemoryPool*>* GetMemoryPoolList();
