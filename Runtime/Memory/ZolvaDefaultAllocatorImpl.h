#pragma once

// Template definitions, included by the one translation unit that instantiates the allocator
// for the system heap and by tests that instantiate it over a scripted heap.
#include "Runtime/Memory/ZolvaDefaultAllocator.h"
#include "Runtime/Memory/AllocationHeader.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    inline uint32_t HighBits(const void* p) { return (uint32_t)((uintptr_t)p >> 32); }
    inline uint32_t LowBits(const void* p) { return (uint32_t)(uintptr_t)p; }

    inline unsigned RootIndex(uint32_t low) { return (low >> 25) & 127; }
    inline unsigned SecondIndex(uint32_t low) { return (low >> 18) & 127; }
    inline unsigned ThirdIndex(uint32_t low) { return (low >> 13) & 31; }
    inline unsigned LeafWord(uint32_t low) { return (low >> 9) & 15; }
    inline unsigned LeafBit(uint32_t low) { return (low >> 4) & 31; }

    const unsigned kRootCount = 128;  // index of the count word in root and second-level nodes
    const unsigned kThirdCount = 32;
    const unsigned kLeafCount = 16;

    inline uint64_t* Child(uint64_t* node, unsigned index) { return (uint64_t*)(uintptr_t)node[index]; }

    inline unsigned HashKey(uint32_t key, unsigned slotCount)
    {
        return (unsigned)((key * 2654435761u) >> 7) & (slotCount - 1);
    }
}

template<class LLAlloc>
ZolvaDefaultAllocator<LLAlloc>::ZolvaDefaultAllocator(const char* name)
    : BaseAllocator(name)
    , m_RegionOverflowReported(false)
{
    static_assert((kRegionSlotCount & (kRegionSlotCount - 1)) == 0, "hashed region table needs a power of two");
    m_LowRegion.key = 0;
    m_LowRegion.occupied = 1;
    m_LowRegion.root = nullptr;
    for (int i = 0; i < kRegionSlotCount; ++i)
    {
        m_Regions[i].key = 0;
        m_Regions[i].occupied = 0;
        m_Regions[i].root = nullptr;
    }
}

template<class LLAlloc>
ZolvaDefaultAllocator<LLAlloc>::~ZolvaDefaultAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    FreeTree(m_LowRegion.root);
    m_LowRegion.root = nullptr;
    for (int i = 0; i < kRegionSlotCount; ++i)
    {
        FreeTree(m_Regions[i].root);
        m_Regions[i].root = nullptr;
        m_Regions[i].occupied = 0;
    }
}

template<class LLAlloc>
void ZolvaDefaultAllocator<LLAlloc>::FreeTree(uint64_t* root)
{
    if (root == nullptr)
        return;
    for (unsigned a = 0; a < kRootCount; ++a)
    {
        uint64_t* second = Child(root, a);
        if (second == nullptr)
            continue;
        for (unsigned b = 0; b < kRootCount; ++b)
        {
            uint64_t* third = Child(second, b);
            if (third == nullptr)
                continue;
            for (unsigned c = 0; c < kThirdCount; ++c)
            {
                if (uint64_t* leaf = Child(third, c))
                    FreeNode(leaf, kLeafSize);
            }
            FreeNode(third, kThirdNodeSize);
        }
        FreeNode(second, kSecondNodeSize);
    }
    FreeNode(root, kRootNodeSize);
}

template<class LLAlloc>
uint64_t* ZolvaDefaultAllocator<LLAlloc>::NewNode(size_t bytes)
{
    uint64_t* node = (uint64_t*)LLAlloc::Calloc(1, bytes);
    if (node != nullptr)
        m_BookKeepingMemoryUsage += bytes;
    return node;
}

template<class LLAlloc>
void ZolvaDefaultAllocator<LLAlloc>::FreeNode(uint64_t* node, size_t bytes)
{
    m_BookKeepingMemoryUsage -= bytes;
    LLAlloc::Free(node);
}

template<class LLAlloc>
typename ZolvaDefaultAllocator<LLAlloc>::Region* ZolvaDefaultAllocator<LLAlloc>::FindRegion(uint32_t key) const
{
    if (key == 0)
        return const_cast<Region*>(&m_LowRegion);
    unsigned index = HashKey(key, kRegionSlotCount);
    for (int probe = 0; probe < kRegionSlotCount; ++probe)
    {
        const Region& region = m_Regions[index];
        if (!region.occupied)
            return nullptr;
        if (region.key == key)
            return const_cast<Region*>(&region);
        index = (index + 1) & (kRegionSlotCount - 1);
    }
    return nullptr;
}

template<class LLAlloc>
typename ZolvaDefaultAllocator<LLAlloc>::Region* ZolvaDefaultAllocator<LLAlloc>::FindOrCreateRegion(uint32_t key)
{
    if (key == 0)
        return &m_LowRegion;
    unsigned index = HashKey(key, kRegionSlotCount);
    for (int probe = 0; probe < kRegionSlotCount; ++probe)
    {
        Region& region = m_Regions[index];
        if (!region.occupied)
        {
            region.key = key;
            region.occupied = 1;
            region.root = nullptr;
            return &region;
        }
        if (region.key == key)
            return &region;
        index = (index + 1) & (kRegionSlotCount - 1);
    }
    if (!m_RegionOverflowReported)
    {
        m_RegionOverflowReported = true;
        LogString("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kLogModeError);
    }
    return nullptr;
}

template<class LLAlloc>
void ZolvaDefaultAllocator<LLAlloc>::RemoveRegion(Region* region)
{
    if (region == &m_LowRegion)
        return;
    // Backward-shift deletion keeps every remaining key reachable from its home slot.
    unsigned hole = (unsigned)(region - m_Regions);
    unsigned next = hole;
    for (int step = 1; step < kRegionSlotCount; ++step)
    {
        next = (next + 1) & (kRegionSlotCount - 1);
        Region& candidate = m_Regions[next];
        if (!candidate.occupied)
            break;
        unsigned home = HashKey(candidate.key, kRegionSlotCount);
        bool movable = (next > hole) ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable)
        {
            m_Regions[hole] = candidate;
            hole = next;
        }
    }
    m_Regions[hole].occupied = 0;
    m_Regions[hole].key = 0;
    m_Regions[hole].root = nullptr;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::Register(const void* p)
{
    Region* region = FindOrCreateRegion(HighBits(p));
    if (region == nullptr)
        return false;
    uint32_t low = LowBits(p);

    bool createdRoot = false;
    if (region->root == nullptr)
    {
        region->root = NewNode(kRootNodeSize);
        if (region->root == nullptr)
        {
            RemoveRegion(region);
            return false;
        }
        createdRoot = true;
    }
    uint64_t* root = region->root;

    uint64_t* second = Child(root, RootIndex(low));
    bool createdSecond = false;
    if (second == nullptr)
    {
        second = NewNode(kSecondNodeSize);
        if (second == nullptr)
            goto failRoot;
        root[RootIndex(low)] = (uint64_t)(uintptr_t)second;
        root[kRootCount]++;
        createdSecond = true;
    }
    {
        uint64_t* third = Child(second, SecondIndex(low));
        bool createdThird = false;
        if (third == nullptr)
        {
            third = NewNode(kThirdNodeSize);
            if (third == nullptr)
                goto failSecond;
            second[SecondIndex(low)] = (uint64_t)(uintptr_t)third;
            second[kRootCount]++;
            createdThird = true;
        }
        uint64_t* leaf = Child(third, ThirdIndex(low));
        if (leaf == nullptr)
        {
            leaf = NewNode(kLeafSize);
            if (leaf == nullptr)
            {
                if (createdThird)
                {
                    second[SecondIndex(low)] = 0;
                    second[kRootCount]--;
                    FreeNode(third, kThirdNodeSize);
                }
                goto failSecond;
            }
            third[ThirdIndex(low)] = (uint64_t)(uintptr_t)leaf;
            third[kThirdCount]++;
        }
        uint64_t& word = leaf[LeafWord(low)];
        if (word == 0)
            leaf[kLeafCount]++;
        word |= (uint64_t)1 << LeafBit(low);
        return true;
    }

failSecond:
    if (createdSecond)
    {
        root[RootIndex(low)] = 0;
        root[kRootCount]--;
        FreeNode(second, kSecondNodeSize);
    }
failRoot:
    if (createdRoot)
    {
        FreeNode(root, kRootNodeSize);
        region->root = nullptr;
        RemoveRegion(region);
    }
    return false;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::IsRegistered(const void* p) const
{
    if (((uintptr_t)p & 15) != 0)
        return false;
    Region* region = FindRegion(HighBits(p));
    if (region == nullptr || region->root == nullptr)
        return false;
    uint32_t low = LowBits(p);
    uint64_t* second = Child(region->root, RootIndex(low));
    if (second == nullptr)
        return false;
    uint64_t* third = Child(second, SecondIndex(low));
    if (third == nullptr)
        return false;
    uint64_t* leaf = Child(third, ThirdIndex(low));
    if (leaf == nullptr)
        return false;
    return (leaf[LeafWord(low)] >> LeafBit(low)) & 1;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::Unregister(const void* p)
{
    if (((uintptr_t)p & 15) != 0)
        return false;
    Region* region = FindRegion(HighBits(p));
    if (region == nullptr || region->root == nullptr)
        return false;
    uint32_t low = LowBits(p);
    uint64_t* root = region->root;
    uint64_t* second = Child(root, RootIndex(low));
    if (second == nullptr)
        return false;
    uint64_t* third = Child(second, SecondIndex(low));
    if (third == nullptr)
        return false;
    uint64_t* leaf = Child(third, ThirdIndex(low));
    if (leaf == nullptr)
        return false;
    uint64_t& word = leaf[LeafWord(low)];
    uint64_t bit = (uint64_t)1 << LeafBit(low);
    if ((word & bit) == 0)
        return false;

    word &= ~bit;
    if (word != 0 || --leaf[kLeafCount] != 0)
        return true;
    FreeNode(leaf, kLeafSize);
    third[ThirdIndex(low)] = 0;
    if (--third[kThirdCount] != 0)
        return true;
    FreeNode(third, kThirdNodeSize);
    second[SecondIndex(low)] = 0;
    if (--second[kRootCount] != 0)
        return true;
    FreeNode(second, kSecondNodeSize);
    root[RootIndex(low)] = 0;
    if (--root[kRootCount] != 0)
        return true;
    FreeNode(root, kRootNodeSize);
    region->root = nullptr;
    RemoveRegion(region);
    return true;
}

template<class LLAlloc>
void* ZolvaDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    // Block starts are tracked per 16-byte granule, so every user pointer starts one.
    if (alignment < 16)
        alignment = 16;
    size_t total;
    if (__builtin_add_overflow(size, alignment + 7, &total))
        return nullptr;
    void* raw = LLAlloc::Malloc(total);
    if (raw == nullptr)
        return nullptr;
    void* user = AllocationHeader::Init(raw, size, alignment);

    Mutex::AutoLock lock(m_Mutex);
    if (!Register(user))
    {
        LLAlloc::Free(raw);
        return nullptr;
    }
    m_TotalReservedBytes += size + kBookkeepingPerBlock;
    RegisterAllocationData(size, kBookkeepingPerBlock);
    return user;
}

template<class LLAlloc>
void ZolvaDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (!TryDeallocate(p))
    {
        // Handing a foreign block to the system heap would corrupt it; leave it alone.
        LogStringFormat("", __LINE__, kLogModeError, 0, "%s: freeing a pointer this allocator does not own.", m_Name);
    }
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::TryDeallocate(void* p)
{
    if (p == nullptr)
        return false;
    void* raw;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!Unregister(p))
            return false;
        size_t size = AllocationHeader::GetRequestedSize(p);
        m_TotalReservedBytes -= size + kBookkeepingPerBlock;
        RegisterDeallocationData(size, kBookkeepingPerBlock);
        raw = AllocationHeader::GetRawStart(p);
    }
    LLAlloc::Free(raw);
    return true;
}

template<class LLAlloc>
void* ZolvaDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (alignment < 16)
        alignment = 16;

    Mutex::AutoLock lock(m_Mutex);
    if (!IsRegistered(p))
        return nullptr; // not one of ours: its size and raw start are unknown

    size_t oldSize = AllocationHeader::GetRequestedSize(p);
    size_t oldPadding = AllocationHeader::GetPadding(p);
    void* oldRaw = AllocationHeader::GetRawStart(p);
    size_t keep = oldSize < size ? oldSize : size;

    size_t total;
    if (__builtin_add_overflow(size, alignment + 7, &total))
        return nullptr;
    // The system heap copies the raw block from its start; the user bytes must survive that
    // copy even when the old padding was larger than the new request leaves room for.
    size_t needed = oldPadding + AllocationHeader::kHeaderSize + keep;
    if (needed > total)
        total = needed;

    void* newRaw = LLAlloc::Realloc(oldRaw, total);
    if (newRaw == nullptr)
        return nullptr; // the old block stays valid and registered

    size_t newPadding = AllocationHeader::CalculatePadding(newRaw, alignment);
    if (newPadding != oldPadding)
        memmove((uint8_t*)newRaw + newPadding + AllocationHeader::kHeaderSize, (uint8_t*)newRaw + oldPadding + AllocationHeader::kHeaderSize, keep);
    void* user = AllocationHeader::Init(newRaw, size, alignment);
    if (user != p)
    {
        Unregister(p);
        if (!Register(user))
        {
            // No memory left for the address tree: the block cannot be tracked, so it is
            // given back rather than handed out untracked.
            LLAlloc::Free(newRaw);
            m_TotalReservedBytes -= oldSize + kBookkeepingPerBlock;
            RegisterDeallocationData(oldSize, kBookkeepingPerBlock);
            return nullptr;
        }
    }
    m_TotalReservedBytes = m_TotalReservedBytes - oldSize + size;
    m_TotalAllocatedBytes = m_TotalAllocatedBytes - oldSize + size;
    if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    return user;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::Contains(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    return IsRegistered(p);
}

template<class LLAlloc>
size_t ZolvaDefaultAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    return AllocationHeader::GetRequestedSize(p);
}

template<class LLAlloc>
int ZolvaDefaultAllocator<LLAlloc>::GetRegionCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int count = m_LowRegion.root != nullptr ? 1 : 0;
    for (int i = 0; i < kRegionSlotCount; ++i)
        count += (m_Regions[i].occupied && m_Regions[i].root != nullptr) ? 1 : 0;
    return count;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::RegisterAddressForTest(const void* p)
{
    Mutex::AutoLock lock(m_Mutex);
    return Register(p);
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::UnregisterAddressForTest(const void* p)
{
    Mutex::AutoLock lock(m_Mutex);
    return Unregister(p);
}
