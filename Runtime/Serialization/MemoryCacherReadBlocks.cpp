/*
 * Serves reads and writes over memory that is split into blocks of one size. The reader hands out
 * pointers straight into the caller's blocks and cuts the last one at the data length; its
 * DirectRead is built on the same lock call. The writer adds blocks when one past the end is
 * locked, and CompleteWriting then sets the length that CopyTo goes by.
 */
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"

#include <cstring>

namespace
{
    // Blocks beyond the data expose no bytes.
    uint8_t gNoBytes[4] = { 0, 0, 0, 0 };
}

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, size_t totalLength, size_t blockSize)
    : m_Blocks(blocks), m_Length((int32_t)totalLength), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    int32_t blockPosition = (int32_t)((uint32_t)block * (uint32_t)m_BlockSize);
    if (block < 0 || m_Blocks == nullptr || blockPosition >= m_Length)
    {
        *start = *end = gNoBytes;
        return;
    }
    int32_t left = m_Length - blockPosition;
    // With 600 bytes in blocks of 256, block 2 starts at 512 and exposes only the 88 bytes left.
    int32_t size = left < (int32_t)m_BlockSize ? left : (int32_t)m_BlockSize;
    *start = m_Blocks[block];
    *end = *start + size;
}

void MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    // With size 0 at position 0 the subtraction for the last block would wrap around.
    if (size == 0)
        return;
    uint8_t* out = (uint8_t*)destination;
    size_t first = position / m_BlockSize;
    size_t last = (position + size - 1) / m_BlockSize;
    for (size_t block = first; block <= last; ++block)
    {
        uint8_t* start;
        uint8_t* end;
        LockCacheBlock((int)block, &start, &end);
        size_t blockPosition = block * m_BlockSize;
        // Reading 20 bytes at 250 with blocks of 256 touches blocks 0 and 1: block 0 gives bytes
        // 250 to 255, then block 1 gives its first 14, copied to out + 6.
        size_t from = position > blockPosition ? position - blockPosition : 0;
        size_t to = position + size - blockPosition;
        size_t available = (size_t)(end - start);
        if (to > available)
            to = available;
        if (to > from)
            memcpy(out + (blockPosition + from - position), start + from, to - from);
        UnlockCacheBlock((int)block);
    }
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_Label(label), m_Blocks(label), m_Length(0), m_LockCount(0)
{
    // This reserves pointers, not blocks: 256 entries cover 64 KB before the array has to grow.
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        ZOLVA_FREE(m_Label, m_Blocks[i]);
    m_Blocks.clear_dealloc();
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    // Blocks come and go at the end only, so growing leaves pointers into earlier blocks valid,
    // though the pointer array itself may move.
    while (m_Blocks.size() > count)
    {
        ZOLVA_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
        m_Blocks.push_back((uint8_t*)MallocWithLabel(kBlockSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Length = size;
    // The extra block means there is at least one even for size 0; 600 and 512 both give 3.
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    if ((size_t)block >= m_Blocks.size())
        ResizeBlocks((size_t)block + 1);
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::CopyTo(dynamic_array<uint8_t>& out) const
{
    out.resize_uninitialized((size_t)m_Length);
    for (size_t position = 0; position < m_Length; position += kBlockSize)
    {
        size_t count = m_Length - position < kBlockSize ? (size_t)(m_Length - position) : (size_t)kBlockSize;
        memcpy(out.data() + position, m_Blocks[position / kBlockSize], count);
    }
}
