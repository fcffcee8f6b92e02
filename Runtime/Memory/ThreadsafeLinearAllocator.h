#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/ThreadStatisticsSlot.h"
#include "Runtime/Threading/Mutex.h"

#include <atomic>

// Job-temporary memory: blocks of a fixed size served by atomic bumps; a block is reused when
// every allocation in it has been freed. Requests that do not fit in a block, or arrive while
// every block is full, overflow to the "TempOverflow" label. Allocations are counted per frame
// slot (four slots) so that memory kept longer than four frames is reported.
//
// With blocks of 64 KiB or more, small requests are served from per-thread chunks: a thread
// claims a chunk of the current block with one atomic step (the chunk counts as one live
// allocation of its block) and bumps inside it with no shared write. The chunk keeps its own
// live count, so an allocation freed by another thread touches only that chunk's word; a free on
// the owning thread touches nothing shared. The chunk gives its block's live count back once its
// thread has moved on (chunk full, thread clean-up or exit) and its last allocation is freed, so
// a block is still reused only when nothing in it lives. A thread's chunk that has no live
// allocation holds its block until the thread allocates again, cleans up or ends; in that mode
// the block's used bytes and live count are counted per chunk, not per allocation.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    enum
    {
        kFrameSlotCount = 4,
        kHeaderSize = 16,
        kMinAlignment = 8, // the header holds 64-bit words
        kLiveTag = 0xD06F00D,
        kFreedTag = 0xDCDCDCD,
        kChunkHeaderSize = 64,
        kMinChunkedBlockSize = 64 * 1024,
        kLargestChunkSize = 16 * 1024
    };

    // What a thread holds of one allocator's chunk; only the thread itself reads and writes it.
    struct ChunkCursor
    {
        const ThreadsafeLinearAllocator* allocator;
        uint64_t serial;
        char* chunk; // null when the thread holds no chunk
        char* next;
        char* end;
        int64_t count; // allocations made here minus those freed by this thread
        int block;
    };

    ThreadsafeLinearAllocator(int blockSize, int maxBlockCount, bool reportLeaks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // Allocate's common case, inline for the memory manager's label path: a small request in the
    // calling thread's chunk; null when Allocate must serve it.
    inline void* TryAllocateInChunk(size_t size, size_t alignment);
    // Deallocate's common case: a block of the chunk the calling thread holds; false (nothing
    // done) for every other pointer.
    inline bool TryFreeInChunk(void* p);
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // True when p lies inside one of the blocks (overflow allocations are not).
    bool InAnyBlock(const void* p) const;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;

    void FrameMaintenance(bool cleanup) override;
    // Gives the calling thread's chunk back (its block's live count drops once it is empty).
    void ThreadCleanup() override;

    // Introspection (tests, diagnostics).
    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    int GetFrameSlot() const { return m_FrameSlot.load(std::memory_order_acquire); }
    int GetFrameAllocationCount(int slot) const;
    int GetBlockSize() const { return m_BlockSize; }
    int GetMaxBlockCount() const { return m_MaxBlockCount; }
    uint32_t GetBlockUsedBytes(int index) const;
    int GetBlockLiveCount(int index) const;
    // The size of the per-thread chunks; 0 when every request claims its bytes in the block.
    int GetChunkSize() const { return m_ChunkSize; }
    // Whether the block allocation was served from a thread's chunk.
    static bool IsChunkAllocation(const void* p) { return (GetInfoWord(p) >> 62) & 1; }

    // The information word stored before a live allocation.
    static uint64_t GetInfoWord(const void* p) { return ((const uint64_t*)p)[-1]; }
    static bool IsOverflowAllocation(const void* p) { return (GetInfoWord(p) >> 8) & 1; }
    static int GetBlockIndexOf(const void* p) { return (int)(GetInfoWord(p) & 0xFF); }
    static int GetFrameSlotOf(const void* p) { return (int)((GetInfoWord(p) >> 60) & 3); }
    static uint32_t GetTagOf(const void* p) { return (uint32_t)((GetInfoWord(p) >> 32) & 0xFFFFFFF); }

private:
    // Used bytes in the low 32 bits, live allocations in the high 32 bits of one word, so that
    // an allocation claims its bytes and counts itself in one step and a block can be
    // recycled only while nothing lives in it.
    struct Block
    {
        char* memory;
        std::atomic<uint64_t> state;
    };

    static uint32_t UsedBytes(uint64_t state) { return (uint32_t)state; }
    static uint32_t LiveCount(uint64_t state) { return (uint32_t)(state >> 32); }
    static constexpr uint64_t kOneLive = 1ull << 32;

    // The start of a claim of bytes in the current block (counted as one live allocation of the
    // block, whose index is returned in index); null when the request must overflow.
    char* ClaimInBlock(uint32_t bytes, int& index);
    // Claims `claim` bytes in the current block and places the request there, else overflows.
    void* AllocateInBlock(uint32_t claim, size_t size, size_t alignment, size_t total);
    void AcquireBlock(int observedIndex);
    // Drops one live allocation of the block; an emptied block becomes current again when every
    // block was full.
    void ReleaseFromBlock(int index);
    void* AllocateOverflow(size_t total, size_t size, size_t alignment);
    inline ChunkCursor* FindCursor() const;
    void* AllocateInNewChunk(size_t size, size_t alignment, size_t total);
    void FreeInChunk(void* p, uint64_t info);
    static inline void* BumpInChunk(ChunkCursor& cursor, size_t size, size_t alignment);
    inline void FreeInHeldChunk(ChunkCursor& cursor, char* chunk);
    void RetireChunk(ChunkCursor& cursor);
    friend struct ChunkCursorsAtThreadExit;
    static inline void* PlaceAllocation(char* region, size_t size, size_t alignment, uint64_t infoLow, int frameSlot);
    // The start of the chunk p lies in, in the block at memory.
    char* ChunkOf(char* memory, const void* p) const { return memory + (((size_t)((const char*)p - memory)) & ~(size_t)(m_ChunkSize - 1)); }

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock;
    std::atomic<int> m_BlockCount;
    std::atomic<int> m_OverflowCount;
    int m_BlockSize;
    int m_MaxBlockCount;
    Mutex m_Mutex;
    std::atomic<int> m_FrameSlot;
    // Live allocations per frame slot, counted per thread slot (an allocation counts +1 where it
    // is made, its free -1 where it is freed) and summed when read; a frame slot's count starts
    // again from the sum at the time it was last cleared.
    struct alignas(64) FrameCounters
    {
        std::atomic<int64_t> live[kFrameSlotCount];
    };
    FrameCounters m_FrameCounters[threadslots::kSlotCount + 1];
    std::atomic<int64_t> m_FrameBaseline[kFrameSlotCount];
    __attribute__((always_inline)) void CountFrameAllocation(int frameSlot, int64_t delta)
    {
        int index = threadslots::CurrentSlot();
        threadslots::Add(m_FrameCounters[index].live[frameSlot & 3], delta, index == threadslots::kSharedSlot);
    }
    int64_t SumFrameAllocations(int frameSlot) const;
    bool m_ReportLeaks;
    int m_ChunkSize;
    uint64_t m_Serial;
};

namespace linearchunks
{
    // Each thread holds chunks of at most this many allocators at once; a thread using more
    // serves the others' small requests by claims in the block.
    enum { kCursorSlots = 4, kChunkHeaderSize = ThreadsafeLinearAllocator::kChunkHeaderSize };
    extern thread_local constinit ThreadsafeLinearAllocator::ChunkCursor t_Cursors[kCursorSlots];
    // A chunk's first word: the allocations in it that are still live, plus kBias while its
    // thread holds it (the thread counts its own allocations and frees apart and adds them when
    // it lets the chunk go), so that frees by other threads can never see it reach 0 before.
    constexpr int64_t kBias = 1ll << 40;
    constexpr uint64_t kChunkFlag = 1ull << 62;
    inline std::atomic<int64_t>& LiveOf(char* chunk) { return *reinterpret_cast<std::atomic<int64_t>*>(chunk); }
}

inline ThreadsafeLinearAllocator::ChunkCursor* ThreadsafeLinearAllocator::FindCursor() const
{
    for (ChunkCursor& cursor : linearchunks::t_Cursors)
    {
        if (cursor.allocator == this && cursor.serial == m_Serial)
            return &cursor;
    }
    return nullptr;
}

// The next allocation's region in the thread's chunk, or null when it does not fit.
inline void* ThreadsafeLinearAllocator::BumpInChunk(ChunkCursor& cursor, size_t size, size_t alignment)
{
    uintptr_t user = ((uintptr_t)cursor.next + alignment + 15) & ~(uintptr_t)(alignment - 1);
    if (user > (uintptr_t)cursor.end || (uintptr_t)cursor.end - user < size)
        return nullptr;
    char* region = cursor.next;
    cursor.next = (char*)user + size;
    ++cursor.count;
    return region;
}

__attribute__((always_inline)) inline void* ThreadsafeLinearAllocator::PlaceAllocation(char* region, size_t size, size_t alignment, uint64_t infoLow, int frameSlot)
{
    char* user = (char*)(((uintptr_t)region + alignment + 15) & ~(uintptr_t)(alignment - 1));
    uint64_t distance = (uint64_t)(user - region);
    uint64_t* header = (uint64_t*)user - 2;
    header[0] = (uint64_t)size;
    header[1] = infoLow
        | ((distance & ((1ull << 23) - 1)) << 9)
        | ((uint64_t)kLiveTag << 32)
        | ((uint64_t)frameSlot << 60);
    return user;
}

inline void* ThreadsafeLinearAllocator::TryAllocateInChunk(size_t size, size_t alignment)
{
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;
    const size_t total = size + alignment + 15;
    if (m_ChunkSize == 0 || total < size || total > (size_t)m_ChunkSize / 4)
        return nullptr;
    ChunkCursor* cursor = FindCursor();
    if (cursor == nullptr || cursor->chunk == nullptr)
        return nullptr;
    char* region = (char*)BumpInChunk(*cursor, size, alignment);
    if (region == nullptr)
        return nullptr;
    int slot = m_FrameSlot.load(std::memory_order_acquire);
    void* user = PlaceAllocation(region, size, alignment, (uint64_t)cursor->block | linearchunks::kChunkFlag, slot);
    CountFrameAllocation(slot, 1);
    return user;
}

// Freed on the thread that holds the chunk: nothing shared changes. Once everything made in it
// is freed (here or elsewhere), the chunk is bumped from its start again.
inline void ThreadsafeLinearAllocator::FreeInHeldChunk(ChunkCursor& cursor, char* chunk)
{
    std::atomic<int64_t>& live = linearchunks::LiveOf(chunk);
    if (--cursor.count == linearchunks::kBias - live.load(std::memory_order_acquire))
    {
        live.store(linearchunks::kBias, std::memory_order_relaxed);
        cursor.count = 0;
        cursor.next = chunk + kChunkHeaderSize;
    }
}

inline bool ThreadsafeLinearAllocator::TryFreeInChunk(void* p)
{
    if (p == nullptr || m_ChunkSize == 0)
        return false;
    uint64_t* header = (uint64_t*)p - 2;
    const uint64_t info = header[1];
    if (((info >> 32) & 0xFFFFFFF) != kLiveTag || (info & linearchunks::kChunkFlag) == 0)
        return false;
    // A block inside the chunk the thread holds is one of that chunk's: the chunk's range is
    // the thread's alone from its claim on, so no lookup of its block is needed.
    ChunkCursor* cursor = FindCursor();
    if (cursor == nullptr || (char*)p < cursor->chunk || (char*)p >= cursor->end)
        return false;
    char* chunk = cursor->chunk;
    header[1] = (info & ~(0xFFFFFFFull << 32)) | ((uint64_t)kFreedTag << 32);
    CountFrameAllocation((int)(info >> 60) & 3, -1);
    FreeInHeldChunk(*cursor, chunk);
    return true;
}
