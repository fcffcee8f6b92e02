#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/ThreadBlockCache.h"
#include "Runtime/Memory/ThreadStatisticsSlot.h"
#include "Runtime/Threading/Mutex.h"

#include <atomic>
#include <type_traits>

// The system-heap allocator behind almost every label. Each block carries the 8-byte
// allocation header, and before the header's area an 8-byte ownership tag: the user pointer
// mixed with a secret of this allocator instance, cleared when the block is freed. Ownership
// is answered from the tag whenever the tag lies in the same page as the user pointer (so a
// foreign pointer is never read across a page boundary); the few blocks whose tag does not
// (page-aligned blocks, blocks at a page start) are marked in an address tree instead: the
// 16-byte granule of their user pointer, one tree per 4 GiB region of the address space.
// Allocation and freeing take no lock unless the block needs the tree; the statistics are
// counted per thread and summed when asked for; freed blocks of common sizes wait in the
// freeing thread's block cache for the next allocation of their size.
//
// The regions are kept in a hashed table of 1024 slots (the first for addresses below
// 4 GiB) rather than a handful: the system heap of this platform spreads its arenas, and
// sanitizer heaps their size classes, over many regions.
template<class LLAlloc>
class ZolvaDefaultAllocator : public BaseAllocator
{
public:
    enum
    {
        kRegionSlotCount = 1024, // hashed slots, besides the one for addresses below 4 GiB
        kRootNodeSize = 129 * 8,   // 128 children (address bits 25-31) and a count
        kSecondNodeSize = 129 * 8, // 128 children (bits 18-24) and a count
        kThirdNodeSize = 33 * 8,   // 32 children (bits 13-17) and a count
        kLeafSize = 17 * 8,        // 16 words of 32 granule bits (bits 9-12, 4-8) and a count
        kBookkeepingPerBlock = 23
    };

    explicit ZolvaDefaultAllocator(const char* name);
    ~ZolvaDefaultAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    // Gives the blocks the calling thread keeps in its block cache back to the system heap.
    void ThreadCleanup() override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;
    int GetNumberOfAllocations() const override;

    // The common pair, inline for the memory manager's direct label path: a block of the calling
    // thread's cache at alignment 16 (null when the cache has none of the size or the block
    // needs the general path), and freeing a block whose tag lies just before its header (false
    // when the general path must answer: padding, a block in the address tree, not ours).
    // Statistics count in the given thread slot (threadslots::CurrentSlot()).
    __attribute__((always_inline)) inline void* TryAllocateCached(size_t size, int slot);
    __attribute__((always_inline)) inline bool TryFreeCached(void* p, int slot);

    // Regions that currently hold an address tree.
    int GetRegionCount() const;

    // Test seam: registers and unregisters an address as if it were a block start, so that
    // tests can reach regions real allocations do not. Answers whether it succeeded.
    bool RegisterAddressForTest(const void* p);
    bool UnregisterAddressForTest(const void* p);

private:
    // Freed blocks go to the calling thread's block cache (ThreadBlockCache.h) only over the
    // system heap itself: a heap given as parameter sees every request.
    static constexpr bool kCachesBlocks = threadblockcache::kEnabled && std::is_same<LLAlloc, LowLevelAllocator>::value;

    struct Region
    {
        uint32_t key;      // high 32 bits of the addresses
        uint32_t occupied; // slot holds a key (the root may be absent after it emptied)
        uint64_t* root;
    };

    // Counters of one thread slot; only the owning thread writes them.
    struct alignas(64) StatisticsSlot
    {
        std::atomic<int64_t> allocated;
        std::atomic<int64_t> count;
        std::atomic<int64_t> highest; // the largest value allocated reached
    };

    enum Ownership { kNotOwned, kOwnedByTag, kOwnedByTree };
    Ownership Classify(const void* p) const;
    bool Owns(const void* p) const { return Classify(p) != kNotOwned; }
    bool TagIsReadable(const void* p, size_t* padding) const;
    bool NeedsTree(const void* user) const;
    static bool NoteRegion(const void* p);
    static bool RegionMayHoldBlocks(const void* p);
    void CountAllocation(size_t size) { CountAllocation(size, threadslots::CurrentSlot()); }
    void CountDeallocation(size_t size) { CountDeallocation(size, threadslots::CurrentSlot()); }
    // Inlined into the cached paths (the attribute must be on the first declaration).
    __attribute__((always_inline)) inline void CountAllocation(size_t size, int slot);
    __attribute__((always_inline)) inline void CountDeallocation(size_t size, int slot);
    int64_t SumSlots(std::atomic<int64_t> StatisticsSlot::*field) const;
    uint64_t TagFor(const void* user) const { return (uint64_t)(uintptr_t)user ^ m_Secret; }
    void FreeOwned(void* p, Ownership ownership);

    Region* FindRegion(uint32_t key) const;
    Region* FindOrCreateRegion(uint32_t key);
    void RemoveRegion(Region* region);
    bool Register(const void* p);
    bool Unregister(const void* p);
    bool IsRegistered(const void* p) const;
    uint64_t* NewNode(size_t bytes);
    void FreeNode(uint64_t* node, size_t bytes);
    void FreeTree(uint64_t* root);

    uint64_t m_Secret;
    StatisticsSlot m_Slots[threadslots::kSlotCount + 1];
    mutable std::atomic<int64_t> m_PeakSeen;
    // Keys (high 32 bits plus one) of the 4 GiB regions that blocks of any instance were ever
    // placed in: a tag is read only in these. Added under a lock, read without; never removed.
    static std::atomic<uint64_t> s_BlockRegions[kRegionSlotCount];
    static thread_local uint64_t t_KnownRegion; // the last key this thread found in the table

    mutable Mutex m_Mutex; // guards the address trees and the region table
    Region m_LowRegion;
    Region m_Regions[kRegionSlotCount];
    bool m_RegionOverflowReported;
};

struct LowLevelAllocator;
extern template class ZolvaDefaultAllocator<LowLevelAllocator>;
