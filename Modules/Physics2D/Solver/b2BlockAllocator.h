#pragma once

// Small-object allocator for long-lived solver records: 14 size classes cut from 16 KiB chunks.

#include "Modules/Physics2D/Solver/b2Settings.h"

const int32 b2_chunkSize = 16 * 1024;
const int32 b2_maxBlockSize = 640;
const int32 b2_blockSizes = 14;
const int32 b2_chunkArrayIncrement = 128;

struct b2Block;
struct b2Chunk;

class b2BlockAllocator
{
public:
    explicit b2BlockAllocator(MemLabelId label = kb2MemLabel);
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    // Size 0 gives null; sizes above 640 bytes come from the engine heap.
    void* Allocate(int32 size);
    // The caller passes the size it allocated with.
    void Free(void* p, int32 size);

    // Read-only views for tests and statistics.
    int32 GetChunkCount() const { return m_chunkCount; }
    int32 GetChunkSpace() const { return m_chunkSpace; }
    int32 GetChunkBlockSize(int32 chunkIndex) const;
    const void* GetChunkBlocks(int32 chunkIndex) const;
    static int32 GetSizeClassBytes(int32 size);

private:
    b2Chunk* m_chunks;
    int32 m_chunkCount;
    int32 m_chunkSpace;
    MemLabelId m_label;
    b2Block* m_freeLists[b2_blockSizes];
};
