#pragma once

// Block sources and sinks in memory: MemoryCacherReadBlocks reads an array of equally sized
// blocks (not owned), for instance what a BlockMemoryCacheWriter wrote; BlockMemoryCacheWriter
// writes into 256-byte blocks that it allocates as the writer moves on.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t totalLength, size_t blockSize);

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int block) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return (size_t)m_Length; }
    uint8_t* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    int32_t m_Length;
    size_t m_BlockSize;
};

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;

    bool CompleteWriting(size_t size) override;
    int GetPendingWriteCount() override { return 0; }
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int block) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return (size_t)m_Length; }

    // The blocks, for reading back with MemoryCacherReadBlocks (block size kBlockSize).
    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }
    // Copies the first GetFileLength() bytes into one contiguous array.
    void CopyTo(dynamic_array<uint8_t>& out) const;

private:
    void ResizeBlocks(size_t count);

    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;
    int m_LockCount;
};
