#pragma once

// The bytes of a memory file, shared by reference count between memory-file-system entries and
// the MemoryFile objects that read and write them. Every kind guards itself with its own lock, so
// one thread may write while others read.
//   SingleBlockMemoryFileData  one contiguous buffer (or a caller's buffer)
//   MultiBlocksMemoryFileData  a sparse list of fixed-size blocks; grows without moving data
//   RingBufferMemoryFileData   a bounded stream: one thread writes while another reads

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Threading/LightweightSemaphore.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/SharedObject.h"

#include <atomic>
#include <cstdint>

class MemoryFileData : public ThreadSharedObject<MemoryFileData>
{
public:
    explicit MemoryFileData(MemLabelId label) : ThreadSharedObject<MemoryFileData>(label) {}

    // The whole content as one contiguous buffer; the data stays locked until UnlockContents.
    virtual bool LockContents(void*& outData) = 0;
    virtual void UnlockContents(void* data) = 0;
    // Bytes copied.
    virtual std::uint64_t Read(std::uint64_t position, std::uint64_t size, void* destination) = 0;
    // Bytes stored.
    virtual std::uint64_t Write(std::uint64_t position, std::uint64_t size, const void* source) = 0;
    virtual void SetLength(std::uint64_t size) = 0;
    virtual std::uint64_t GetSize() = 0;
    // A new, independent object with the same content (label 55); null when the kind has none.
    virtual MemoryFileData* Clone() = 0;
};

class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With a buffer and a size: refers to the caller's buffer (freed with label at the end only
    // with takeOwnership; never grown when not owned). Without a buffer: reserves size bytes.
    SingleBlockMemoryFileData(MemLabelId label, void* buffer, std::uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockContents(void*& outData) override;
    void UnlockContents(void* data) override;
    std::uint64_t Read(std::uint64_t position, std::uint64_t size, void* destination) override;
    std::uint64_t Write(std::uint64_t position, std::uint64_t size, const void* source) override;
    void SetLength(std::uint64_t size) override;
    std::uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    // Whether the buffer belongs to the data (false for a caller's buffer not taken over).
    bool OwnsBuffer();

private:
    // Grows the owned buffer to at least capacity bytes (a caller's buffer is copied into owned
    // memory first); false when memory cannot be had.
    bool Reserve(std::uint64_t capacity);

    MemLabelId m_BufferLabel;
    std::uint8_t* m_Data;
    std::uint64_t m_Size;
    std::uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};

class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    enum { kDefaultBlockSize = 8192 };

    MultiBlocksMemoryFileData(MemLabelId label, std::uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    // Null for size 0; the first block when everything fits in it; else a copy that
    // UnlockContents frees.
    bool LockContents(void*& outData) override;
    void UnlockContents(void* data) override;
    // Never-written blocks read as zeros.
    std::uint64_t Read(std::uint64_t position, std::uint64_t size, void* destination) override;
    std::uint64_t Write(std::uint64_t position, std::uint64_t size, const void* source) override;
    // Blocks past the new end are freed, and the kept part of the last block past the end is
    // cleared, so bytes cut off never reappear when the data grows again.
    void SetLength(std::uint64_t size) override;
    std::uint64_t GetSize() override;
    // Holes stay holes.
    MemoryFileData* Clone() override;

    std::uint64_t GetBlockSize() const { return m_BlockSize; }
    // Blocks that hold memory (for tests of the sparse layout).
    size_t GetAllocatedBlockCount();

private:
    std::uint8_t* AllocateBlock();
    void FreeBlock(std::uint8_t* block);
    // False when the block list cannot grow to count entries.
    bool EnsureBlockCount(std::uint64_t count);

    MemLabelId m_BlockLabel;
    std::uint64_t m_BlockSize;
    std::uint8_t** m_Blocks;
    size_t m_BlockCount;
    size_t m_BlockCapacity;
    std::uint64_t m_Size;
    Mutex m_Mutex;
};

class RingBufferMemoryFileData : public MemoryFileData
{
public:
    enum { kBlockSize = 32768, kDefaultMaximumBlocks = 4 };

    explicit RingBufferMemoryFileData(MemLabelId label);
    ~RingBufferMemoryFileData() override;

    bool LockContents(void*& outData) override { outData = nullptr; return false; }
    void UnlockContents(void* data) override {}
    // Reads at a stream position; blocks while the bytes are not written yet (when blocking).
    std::uint64_t Read(std::uint64_t position, std::uint64_t size, void* destination) override;
    // Appends to the stream (the position is not used); fewer bytes when no block can be had.
    std::uint64_t Write(std::uint64_t position, std::uint64_t size, const void* source) override;
    void SetLength(std::uint64_t size) override {}
    // The stream position up to which data can be read.
    std::uint64_t GetSize() override;
    MemoryFileData* Clone() override { return nullptr; }

    // Returns the queued blocks that lie wholly before position to the pool.
    void DiscardBefore(std::uint64_t position);
    // Queues the partly filled block; later writes are refused; readers drain what is left.
    void FinishWriting();
    // Raises the block limit (never lowers it).
    void SetMaximumBlocks(std::uint32_t count);
    void SetGrowPastMaximum(bool grow);
    // Turning blocking off releases every waiting reader and writer.
    void SetBlocking(bool blocking);

    std::uint32_t GetAllocatedBlockCount();

private:
    std::uint8_t* GetFreeBlock();

    MemLabelId m_BlockLabel;
    std::uint32_t m_AllocatedBlocks;
    std::uint32_t m_BlockSize;
    std::uint32_t m_MaximumBlocks;
    std::uint32_t m_WriteOffset;
    std::uint8_t* m_CurrentBlock;
    std::uint64_t m_Start;
    std::uint64_t m_Available;
    dynamic_array<std::uint8_t*> m_Queue;
    Mutex m_QueueMutex;
    dynamic_array<std::uint8_t*> m_Pool;
    Mutex m_PoolMutex;
    std::atomic<bool> m_GrowPastMaximum;
    std::atomic<bool> m_Finished;
    LightweightSemaphore m_BlockFreed;
    LightweightSemaphore m_DataAdded;
    std::atomic<bool> m_Blocking;
};
