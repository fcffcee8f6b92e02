#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/ThreadBlockCache.h"
#include "Runtime/Memory/ThreadStatisticsSlot.h"
#include "Runtime/Threading/Mutex.h"

#include <atomic>
#include <type_traits>

struct TlsfPool;
struct LowLevelAllocator;

// Freed pool blocks of the one dynamic heap allocator that turns this on (the memory manager's
// bootstrap allocator), kept by the freeing thread, one list per block size, so that the common
// allocate/free pair takes neither the allocator's lock nor a walk of its pools. A cached block
// stays allocated in its pool (its statistics are already taken off, so the allocator's figures
// do not see it); the thread gives its blocks back to their pools when it ends or when the
// allocator is asked to clean up for it. Only blocks freed under the bootstrap label itself are
// kept (TryFreeToCache, called by the memory manager's label path): the blocks of the start-up
// phase, freed later under their own labels, go straight back, so that their pools can still go
// back to the system heap. Off under the sanitizers, like the system heap's cache.
namespace heapblockcache
{
    // Pool block sizes kept: 24 (the smallest block, which every request of up to 16 bytes gets),
    // then the sizes that 16-byte aligned requests are rounded to, up to 4 KiB: 16-byte steps up
    // to 1 KiB, 32-byte steps up to 2 KiB, 64-byte steps up to 4 KiB.
    constexpr size_t kLargestBlock = 4096;
    constexpr int kClassCount = 128;
    constexpr uint32_t kBlocksPerClass = 64;
    constexpr size_t kBytesPerThread = 256 * 1024;
    constexpr uint8_t kNoClass = 0xFF;

    constexpr size_t ClassSize(int index)
    {
        return index == 0 ? 24 : index < 64 ? (size_t)(index + 1) * 16 : index < 96 ? 1024 + (size_t)(index - 63) * 32 : 2048 + (size_t)(index - 95) * 64;
    }

    // The block a 16-byte aligned request of 1 to kLargestBlock bytes gets from a pool: the
    // allocator's rounding (to 16, then above 32 bytes to its list granularity), at least the
    // smallest block.
    constexpr size_t BlockForRequest(size_t size)
    {
        size_t rounded = (size + 15) & ~(size_t)15;
        if (rounded > 32)
        {
            const size_t granularity = (size_t)1 << (63 - __builtin_clzll((unsigned long long)(rounded / 32)));
            rounded = (rounded + granularity - 1) & ~(granularity - 1);
        }
        return rounded < 24 ? 24 : rounded;
    }

    struct ClassTables
    {
        uint8_t classOfEighth[kLargestBlock / 8 + 1];     // by block size / 8; kNoClass when not kept
        uint8_t classOfRequestGranule[kLargestBlock / 16 + 1]; // by (request + 15) / 16
    };
    constexpr ClassTables MakeClassTables()
    {
        ClassTables tables = {};
        for (size_t i = 0; i <= kLargestBlock / 8; ++i)
            tables.classOfEighth[i] = kNoClass;
        for (int index = 0; index < kClassCount; ++index)
            tables.classOfEighth[ClassSize(index) / 8] = (uint8_t)index;
        for (size_t granule = 1; granule <= kLargestBlock / 16; ++granule)
            tables.classOfRequestGranule[granule] = tables.classOfEighth[BlockForRequest(granule * 16) / 8];
        return tables;
    }
    inline constexpr ClassTables kClassTables = MakeClassTables();

    // kNoClass for a block size that no request gets.
    inline uint8_t ClassOfBlock(size_t bytes)
    {
        return bytes <= kLargestBlock && (bytes & 7) == 0 ? kClassTables.classOfEighth[bytes / 8] : kNoClass;
    }
    // For requests of 1 to kLargestBlock bytes.
    inline int ClassOfRequest(size_t size) { return kClassTables.classOfRequestGranule[(size + 15) >> 4]; }

    struct Bin
    {
        void* head; // blocks linked through their first word
        uint32_t count;
        uint32_t unused;
    };

    struct Cache
    {
        Bin bins[kClassCount];
        size_t bytes;
        void* owner;               // the allocator whose blocks these are
        void (*giveBack)(void*);   // the owner's hand-back of the calling thread's blocks
        bool armed;                // the thread-exit hand-back is registered
        bool retired;              // the thread is ending: blocks go straight back to their pool
    };
    extern thread_local constinit Cache t_Cache;

    // Registers the thread-exit hand-back for the calling thread; false when it cannot be.
    bool Arm(void* owner, void (*giveBack)(void*));
    // Blocks the calling thread keeps, and blocks every thread has given back so far.
    size_t GetCachedBlockCount();
    uint64_t GetGivenBackBlockCount();
    void CountGivenBack(uint64_t blocks);
}

// An optional front end for small blocks. No instance of the engine attaches one; the
// dynamic heap allocator only forwards to it when present.
class SmallBlockFrontEnd
{
public:
    virtual ~SmallBlockFrontEnd() {}
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual bool TryDeallocate(void* p) = 0;
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
};

// Carves requests out of pools managed by the two-level segregated fit algorithm; requests
// that do not fit a pool become large blocks straight from the system heap. The engine's
// one instance, "ALLOC_FALLBACK", serves every label until the standard allocators exist.
template<class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t sizeThreshold, bool useLocking, SmallBlockFrontEnd* smallBlocks, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Checks every pool's lists and block chain. Answers true like every allocator; the
    // outcome of the check is kept for IsLastIntegrityCheckSound.
    bool CheckIntegrity() override;
    bool IsLastIntegrityCheckSound() const { return m_LastIntegritySound; }

    // Keeps this allocator's freed pool blocks in the freeing thread's cache (heapblockcache
    // above). Only for the system heap and one instance per process: the memory manager's
    // bootstrap allocator, which is never destroyed while a thread may still hold its blocks.
    // Answers whether the cache is on.
    bool EnableThreadCache();
    // Gives the blocks the calling thread keeps back to their pools.
    void ThreadCleanup() override;

    // Counted per thread (ThreadStatisticsSlot.h) and summed when asked for; the peak is exact
    // for one thread at a time, as the default allocator's.
    size_t GetAllocatedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    int GetNumberOfAllocations() const override;

    // The common pair, inline for the memory manager's direct label path: a block of the calling
    // thread's cache for a request of alignment up to 16 (null when the cache is off or has none
    // of the size), and keeping a freed pool block there (false when the locked path must free it).
    __attribute__((always_inline)) inline void* TryAllocateFromCache(size_t size);
    __attribute__((always_inline)) inline bool TryFreeToCache(void* p);

    // Inspection for tests: live pools and large blocks.
    int GetPoolCount() const;
    int GetLargeBlockCount() const;
    size_t GetPoolSize() const { return m_PoolSize; }

private:
    struct PoolList
    {
        TlsfPool* front; // circular; null when empty
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* rawStart;
        void* userPtr;
        size_t totalSize;
        size_t requestedSize;
    };

    PoolList& GetPoolList(size_t size) { return size < m_SizeThreshold ? m_SmallPools : m_LargePools; }
    TlsfPool* FindPoolContaining(const void* p) const;
    PoolList& ListOf(TlsfPool* pool);
    void* AllocateFromPool(TlsfPool* pool, size_t size, size_t alignment);
    TlsfPool* CreatePool(PoolList& list, size_t minimumSize);
    void ReleasePool(PoolList& list, TlsfPool* pool);
    void MoveToFront(PoolList& list, TlsfPool* pool);
    void* AllocateLarge(size_t size, size_t alignment);
    LargeAllocation* FindLarge(const void* p, LargeAllocation** previous) const;
    bool NeedsQueryLock() const;

    static constexpr bool kCanCacheBlocks = threadblockcache::kEnabled && std::is_same<LLAlloc, LowLevelAllocator>::value;
    // Whether the pointer lies in one of the pools listed for the lock-free test below.
    __attribute__((always_inline)) inline bool InListedPool(const void* p) const;
    // Rewrites the pool list of that test; called under the lock whenever a pool comes or goes.
    void ListPools();
    static void GiveBackCachedBlocks(void* self);
    void GiveBackCachedBlocks();

    struct alignas(64) StatisticsSlot
    {
        std::atomic<int64_t> allocated;
        std::atomic<int64_t> count;
        std::atomic<int64_t> highest; // the largest value allocated reached
    };
    __attribute__((always_inline)) inline void CountAllocation(size_t size);
    __attribute__((always_inline)) inline void CountDeallocation(size_t size);
    int64_t SumSlots(std::atomic<int64_t> StatisticsSlot::*field) const;

    StatisticsSlot m_Slots[threadslots::kSlotCount + 1];
    mutable std::atomic<int64_t> m_PeakSeen;
    bool m_CachesBlocks;
    // The pools' address ranges for the cache's ownership test, read without the lock: a
    // sequence count (odd while the list is rewritten) and the ranges; a count of 0 when there
    // are more pools than slots (the test then answers no and the locked path decides).
    enum { kListedPoolSlots = 16 };
    std::atomic<uint32_t> m_PoolListSequence;
    std::atomic<uint32_t> m_ListedPoolCount;
    std::atomic<uintptr_t> m_ListedPoolBegin[kListedPoolSlots];
    std::atomic<uintptr_t> m_ListedPoolEnd[kListedPoolSlots];

    SmallBlockFrontEnd* m_SmallBlocks;
    size_t m_SizeThreshold;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
    bool m_LastIntegritySound;
};

// ---- statistics and the thread cache's common pair (inline for the memory manager) ----

template<class LLAlloc>
__attribute__((always_inline)) inline void DynamicHeapAllocator<LLAlloc>::CountAllocation(size_t size)
{
    const int index = threadslots::CurrentSlot();
    StatisticsSlot& slot = m_Slots[index];
    int64_t now;
    if (__builtin_expect(index != threadslots::kSharedSlot, 1))
    {
        // The slot is this thread's alone: plain stores.
        now = slot.allocated.load(std::memory_order_relaxed) + (int64_t)size;
        slot.allocated.store(now, std::memory_order_relaxed);
        slot.count.store(slot.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    else
    {
        now = slot.allocated.fetch_add((int64_t)size, std::memory_order_relaxed) + (int64_t)size;
        slot.count.fetch_add(1, std::memory_order_relaxed);
    }
    if (now > slot.highest.load(std::memory_order_relaxed))
        slot.highest.store(now, std::memory_order_relaxed);
}

template<class LLAlloc>
__attribute__((always_inline)) inline void DynamicHeapAllocator<LLAlloc>::CountDeallocation(size_t size)
{
    const int index = threadslots::CurrentSlot();
    const bool shared = index == threadslots::kSharedSlot;
    StatisticsSlot& slot = m_Slots[index];
    threadslots::Add(slot.allocated, -(int64_t)size, shared);
    threadslots::Add(slot.count, -1, shared);
}

// A pointer found in a pool of a consistent reading of the list is in a live pool: a pool goes
// only when its last block is freed, and the block being freed is one of them (a foreign live
// block never lies in a live pool's memory).
template<class LLAlloc>
__attribute__((always_inline)) inline bool DynamicHeapAllocator<LLAlloc>::InListedPool(const void* p) const
{
    const uint32_t sequence = m_PoolListSequence.load(std::memory_order_acquire);
    if ((sequence & 1) != 0)
        return false;
    const uintptr_t address = (uintptr_t)p;
    bool inside = false;
    const uint32_t count = m_ListedPoolCount.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count && i < (uint32_t)kListedPoolSlots; ++i)
    {
        if (address >= m_ListedPoolBegin[i].load(std::memory_order_relaxed) && address < m_ListedPoolEnd[i].load(std::memory_order_relaxed))
            inside = true;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return inside && m_PoolListSequence.load(std::memory_order_relaxed) == sequence;
}

template<class LLAlloc>
__attribute__((always_inline)) inline void* DynamicHeapAllocator<LLAlloc>::TryAllocateFromCache(size_t size)
{
    heapblockcache::Cache& cache = heapblockcache::t_Cache;
    if (!kCanCacheBlocks || !m_CachesBlocks || size - 1 >= heapblockcache::kLargestBlock || cache.owner != this)
        return nullptr;
    const int index = heapblockcache::ClassOfRequest(size);
    heapblockcache::Bin& bin = cache.bins[index];
    void* p = bin.head;
    if (p == nullptr)
        return nullptr;
    bin.head = *(void**)p;
    --bin.count;
    const size_t bytes = heapblockcache::ClassSize(index);
    cache.bytes -= bytes;
    CountAllocation(bytes);
    return p;
}

template<class LLAlloc>
__attribute__((always_inline)) inline bool DynamicHeapAllocator<LLAlloc>::TryFreeToCache(void* p)
{
    if (!kCanCacheBlocks || !m_CachesBlocks || ((uintptr_t)p & 15) != 0 || !InListedPool(p))
        return false;
    // The pool block's size word, just before the user bytes: the size with a free flag in bit 0
    // (a block freed twice is left to the locked path) and the previous block's in bit 1.
    const size_t word = *(const size_t*)((const uint8_t*)p - sizeof(size_t));
    const size_t bytes = word & ~(size_t)3;
    const uint8_t index = (word & 1) == 0 ? heapblockcache::ClassOfBlock(bytes) : heapblockcache::kNoClass;
    if (index == heapblockcache::kNoClass)
        return false;
    heapblockcache::Cache& cache = heapblockcache::t_Cache;
    if (__builtin_expect(cache.owner != this, 0))
    {
        if (cache.owner != nullptr || cache.retired || !heapblockcache::Arm(this, &GiveBackCachedBlocks))
            return false;
    }
    heapblockcache::Bin& bin = cache.bins[index];
    if (bin.count >= heapblockcache::kBlocksPerClass || cache.bytes + bytes > heapblockcache::kBytesPerThread)
        return false;
    *(void**)p = bin.head;
    bin.head = p;
    ++bin.count;
    cache.bytes += bytes;
    CountDeallocation(bytes);
    return true;
}

extern template class DynamicHeapAllocator<LowLevelAllocator>;
