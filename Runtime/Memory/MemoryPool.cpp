/*
 * Serves fixed-size blocks from a free list threaded through the unused blocks themselves.
 * Allocate pops the head, first calling AllocNewBubble to carve and link a new chunk when the list
 * is empty, and Deallocate pushes a block back as the new head. m_Bubbles records the chunks so
 * that DeallocateAll can free them. Separately, static-initialisation hooks create and destroy a
 * list of registered pools.
 */
#include "Runtime/Memory/MemoryPool.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstring>
#include <new>

namespace
{
    const int kBubblePageSize = 4096;

    // Blocks may be smaller than a pointer's alignment (any size from 8 up), so the link word
    // is read and written bytewise.
    inline void* ReadLink(const void* block)
    {
        void* next;
        memcpy(&next, block, sizeof(next));
        return next;
    }

    inline void WriteLink(void* block, void* next)
    {
        memcpy(block, &next, sizeof(next));
    }

    dynamic_array<MemoryPool*>* s_MemoryPoolList = nullptr;

    void CreateMemoryPoolList(void*)
    {
        // Does nothing if RegisterStatic already made the list, so pools entered early are kept.
        if (s_MemoryPoolList == nullptr)
            s_MemoryPoolList = ZOLVA_NEW(dynamic_array<MemoryPool*>, kMemPoolAlloc)(kMemPoolAlloc);
    }

    void DestroyMemoryPoolList(void*)
    {
        ZOLVA_DELETE(s_MemoryPoolList, kMemPoolAlloc);
        s_MemoryPoolList = nullptr;
    }

    StaticInitRegistration s_MemoryPoolListNode(CreateMemoryPoolList, DestroyMemoryPoolList, 0);
}

dynamic_array<MemoryPool*>* GetMemoryPoolList()
{
    return s_MemoryPoolList;
}

// The minimum block size of 8 leaves room for a 64-bit link in a free block.
MemoryPool::MemoryPool(MemLabelId label, bool threadCheck, const char* name, int blockSize, int bubbleSize, int alignment)
    : m_BlockSize(blockSize < 8 ? 8 : blockSize)
    , m_BubbleSize(0)
    , m_BlocksPerBubble(0)
    , m_Bubbles(label)
    , m_HeadOfFreeList(nullptr)
    , m_AllowGrowing(true)
    , m_Alignment(alignment)
    , m_Label(label)
{
    int64_t bubble = bubbleSize < 0 ? 0 : bubbleSize;
    // Rounds up to whole pages: 5000 becomes 8192, while 0 stays 0 and is raised by the next test.
    bubble = (bubble + kBubblePageSize - 1) / kBubblePageSize * kBubblePageSize;
    // A bubble holds at least one block.
    if (bubble < m_BlockSize)
        bubble = ((int64_t)m_BlockSize + kBubblePageSize - 1) / kBubblePageSize * kBubblePageSize;
    m_BubbleSize = (int)bubble;
    // The division drops any tail: 4096 bytes in 48-byte blocks give 85 blocks and 16 unused
    // bytes.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void MemoryPool::DeallocateAll()
{
    for (size_t i = 0; i < m_Bubbles.size(); ++i)
        FreeWithLabel(m_Bubbles[i], m_Label);
    m_Bubbles.clear_dealloc();
    // The links lay inside the freed bubbles, so a kept head would make Allocate read freed
    // memory.
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllowGrowing)
        return;
    char* bubble = (char*)MallocWithLabel((size_t)m_BubbleSize, (size_t)m_Alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);

    for (int i = 0; i + 1 < m_BlocksPerBubble; ++i)
        WriteLink(bubble + (size_t)i * m_BlockSize, bubble + (size_t)(i + 1) * m_BlockSize);
    // The last block takes over the old list, which is null when Allocate found it empty.
    WriteLink(bubble + (size_t)(m_BlocksPerBubble - 1) * m_BlockSize, m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > (size_t)m_BlockSize)
    {
        ErrorStringFormat("requested larger amount than block size! requested: %d, blocksize: %d", (int)size, m_BlockSize);
        return nullptr;
    }
    if (m_HeadOfFreeList == nullptr)
        AllocNewBubble();
    // Still null when growing is off or the bubble could not be allocated.
    void* block = m_HeadOfFreeList;
    if (block == nullptr)
        return nullptr;
    // Read the link before handing the block out, because the caller may overwrite it.
    m_HeadOfFreeList = ReadLink(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Overwrites the start of the block's contents; the next Allocate returns this same block.
    WriteLink(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

size_t MemoryPool::CountFreeBlocks() const
{
    size_t count = 0;
    for (const void* block = m_HeadOfFreeList; block != nullptr; block = ReadLink(block))
        ++count;
    return count;
}

void MemoryPool::RegisterStatic(MemoryPool* pool)
{
    // Pools registered before the list exists (from other static initialisers) create it.
    CreateMemoryPoolList(nullptr);
    if (s_MemoryPoolList != nullptr)
        s_MemoryPoolList->push_back(pool);
}
