/*
 * Hands out small blocks by rounding a request up to a size class and popping the head of that
 * class's free list. When the list is empty, Allocate takes a new chunk from the heap and threads
 * its blocks together; Free pushes a block back on its list. Chunks return to the heap in the
 * destructor, so blocks must not be used after their allocator is gone. The lists and chunk array
 * are unsynchronized; only the size lookup, shared by all instances, is guarded.
 */
#include "Modules/Physics2D/Solver/b2BlockAllocator.h"

#include <atomic>
#include <cstring>
#include <mutex>

struct b2Chunk
{
    int32 blockSize;
    b2Block* blocks;
};

// Overlays the first bytes of a block while it is free; once handed out, those bytes belong to the
// caller.
struct b2Block
{
    b2Block* next;
};

namespace
{
const int32 kb2BlockSizeTable[b2_blockSizes] = { 16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640 };

uint8 g_b2BlockSizeLookup[b2_maxBlockSize + 1];
std::once_flag g_b2BlockSizeLookupOnce;

void b2BuildBlockSizeLookup()
{
    int32 j = 0;
    // Sizes and table both ascend, so j moves at most one class per step: 16 maps to index 0, 17
    // to index 1 (32 bytes), 640 to index 13.
    for (int32 i = 1; i <= b2_maxBlockSize; ++i)
    {
        if (i > kb2BlockSizeTable[j])
            ++j;
        g_b2BlockSizeLookup[i] = (uint8)j;
    }
}
}

b2BlockAllocator::b2BlockAllocator(MemLabelId label)
    : m_label(label)
{
    m_chunkSpace = b2_chunkArrayIncrement;
    m_chunkCount = 0;
    m_chunks = (b2Chunk*)b2Alloc(m_chunkSpace * (int32)sizeof(b2Chunk), m_label);
    std::memset(m_chunks, 0, m_chunkSpace * sizeof(b2Chunk));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
    // Built once per process; once_flag makes two worlds built on two threads safe.
    std::call_once(g_b2BlockSizeLookupOnce, b2BuildBlockSizeLookup);
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32 i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks, m_label);
    b2Free(m_chunks, m_label);
}

int32 b2BlockAllocator::GetSizeClassBytes(int32 size)
{
    if (size <= 0 || size > b2_maxBlockSize)
        return 0;
    // A static call may come before any allocator exists, so the table is ensured here too.
    std::call_once(g_b2BlockSizeLookupOnce, b2BuildBlockSizeLookup);
    return kb2BlockSizeTable[g_b2BlockSizeLookup[size]];
}

int32 b2BlockAllocator::GetChunkBlockSize(int32 chunkIndex) const
{
    return (chunkIndex >= 0 && chunkIndex < m_chunkCount) ? m_chunks[chunkIndex].blockSize : 0;
}

const void* b2BlockAllocator::GetChunkBlocks(int32 chunkIndex) const
{
    return (chunkIndex >= 0 && chunkIndex < m_chunkCount) ? m_chunks[chunkIndex].blocks : nullptr;
}

void* b2BlockAllocator::Allocate(int32 size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size, m_label);

    int32 index = g_b2BlockSizeLookup[size];
    if (m_freeLists[index])
    {
        b2Block* block = m_freeLists[index];
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = (b2Chunk*)b2Alloc(m_chunkSpace * (int32)sizeof(b2Chunk), m_label);
        // Only the chunk records move; the blocks stay put, so pointers already handed out remain
        // valid.
        std::memcpy(m_chunks, oldChunks, m_chunkCount * sizeof(b2Chunk));
        std::memset(m_chunks + m_chunkCount, 0, b2_chunkArrayIncrement * sizeof(b2Chunk));
        b2Free(oldChunks, m_label);
    }

    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = (b2Block*)b2Alloc(b2_chunkSize, m_label);
    int32 blockSize = kb2BlockSizeTable[index];
    chunk->blockSize = blockSize;
    // Any remainder stays unused: 96-byte blocks give 16384 / 96 = 170, with 64 bytes left over.
    int32 blockCount = b2_chunkSize / blockSize;
    char* base = (char*)chunk->blocks;
    for (int32 i = 0; i < blockCount - 1; ++i)
        ((b2Block*)(base + blockSize * i))->next = (b2Block*)(base + blockSize * (i + 1));
    ((b2Block*)(base + blockSize * (blockCount - 1)))->next = nullptr;

    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void b2BlockAllocator::Free(void* p, int32 size)
{
    if (size <= 0 || p == nullptr)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p, m_label);
        return;
    }
    // No header records the class, so size must round to the same class as at allocation: 100 and
    // 120 both find the 128-byte list, 90 would not.
    int32 index = g_b2BlockSizeLookup[size];
    b2Block* block = (b2Block*)p;
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}
