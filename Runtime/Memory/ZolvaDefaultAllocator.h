#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threading/Mutex.h"

// The system-heap allocator behind almost every label. Each block carries the 8-byte
// allocation header; the allocator knows its blocks by marking the 16-byte granule of every
// live user pointer in an address tree, one tree per 4 GiB region of the address space.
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
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // Regions that currently hold an address tree.
    int GetRegionCount() const;

    // Test seam: registers and unregisters an address as if it were a block start, so that
    // tests can reach regions real allocations do not. Answers whether it succeeded.
    bool RegisterAddressForTest(const void* p);
    bool UnregisterAddressForTest(const void* p);

private:
    struct Region
    {
        uint32_t key;      // high 32 bits of the addresses
        uint32_t occupied; // slot holds a key (the root may be absent after it emptied)
        uint64_t* root;
    };

    Region* FindRegion(uint32_t key) const;
    Region* FindOrCreateRegion(uint32_t key);
    void RemoveRegion(Region* region);
    bool Register(const void* p);
    bool Unregister(const void* p);
    bool IsRegistered(const void* p) const;
    uint64_t* NewNode(size_t bytes);
    void FreeNode(uint64_t* node, size_t bytes);
    void FreeTree(uint64_t* root);

    mutable Mutex m_Mutex;
    Region m_LowRegion;
    Region m_Regions[kRegionSlotCount];
    bool m_RegionOverflowReported;
};

struct LowLevelAllocator;
extern template class ZolvaDefaultAllocator<LowLevelAllocator>;
