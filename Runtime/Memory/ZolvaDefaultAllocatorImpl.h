#pragma once

// Template definitions, included by the one translation unit that instantiates the allocator
// for the system heap and by tests that instantiate it over a scripted heap.
#include "Runtime/Memory/ZolvaDefaultAllocator.h"
#include "Runtime/Memory/AllocationHeader.h"
#include "Runtime/Memory/ForeignRead.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/ThreadBlockCache.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <mutex>
#include <type_traits>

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
    , m_PeakSeen(0)
    , m_RegionOverflowReported(false)
{
    static_assert((kRegionSlotCount & (kRegionSlotCount - 1)) == 0, "hashed region table needs a power of two");
    // The secret only has to differ between instances and be unlikely in user data; the top
    // bit keeps every tag non-zero (user addresses never have it).
    uint64_t seed = (uint64_t)(uintptr_t)this ^ ((uint64_t)m_AllocatorIdentifier << 32) ^ (uint64_t)__builtin_ia32_rdtsc();
    seed += 0x9E3779B97F4A7C15ull;
    seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
    seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
    m_Secret = (seed ^ (seed >> 31)) | 0x8000000000000000ull;
    for (int i = 0; i <= threadslots::kSlotCount; ++i)
    {
        m_Slots[i].allocated.store(0, std::memory_order_relaxed);
        m_Slots[i].count.store(0, std::memory_order_relaxed);
        m_Slots[i].highest.store(0, std::memory_order_relaxed);
    }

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

// ---- ownership ----

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::NeedsTree(const void* user) const
{
    // The tag sits 16 bytes plus the padding before the user pointer.
    size_t offset = (uintptr_t)user & 4095;
    return offset < 16 + AllocationHeader::GetPadding(user);
}

// Reads the header before a pointer that may not be ours. Only called for 16-byte aligned
// pointers in regions that held blocks of this allocator and at least 16 bytes into their page,
// so the reads never leave the pointer's page; the bytes may belong to another block, which the
// sanitizers would otherwise report.
template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::TagIsReadable(const void* p, size_t* padding) const
{
    size_t offset = (uintptr_t)p & 4095;
    if (offset < 16)
        return false;
    uint64_t header = ReadForeignWord64((const uint8_t*)p - 8);
    size_t pad = 0;
    if (header & 1)
        pad = ReadForeignWord32((const uint8_t*)p - 12);
    if (pad > offset - 16)
        return false;
    *padding = pad;
    return true;
}

template<class LLAlloc>
std::atomic<uint64_t> ZolvaDefaultAllocator<LLAlloc>::s_BlockRegions[ZolvaDefaultAllocator<LLAlloc>::kRegionSlotCount];
template<class LLAlloc>
thread_local uint64_t ZolvaDefaultAllocator<LLAlloc>::t_KnownRegion = 0;

// Inline on the free path: the region this thread saw last is answered without a call.
template<class LLAlloc>
__attribute__((always_inline)) inline typename ZolvaDefaultAllocator<LLAlloc>::Ownership ZolvaDefaultAllocator<LLAlloc>::Classify(const void* p) const
{
    if (p == nullptr || ((uintptr_t)p & 15) != 0)
        return kNotOwned;
    size_t padding;
    const bool knownRegion = (uint64_t)HighBits(p) + 1 == t_KnownRegion;
    if (__builtin_expect((knownRegion || RegionMayHoldBlocks(p)) && TagIsReadable(p, &padding), 1))
    {
        return ReadForeignWord64((const uint8_t*)p - 16 - padding) == TagFor(p) ? kOwnedByTag : kNotOwned;
    }
    Mutex::AutoLock lock(m_Mutex);
    return IsRegistered(p) ? kOwnedByTree : kNotOwned;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::RegionMayHoldBlocks(const void* p)
{
    uint64_t key = (uint64_t)HighBits(p) + 1;
    if (__builtin_expect(key == t_KnownRegion, 1))
        return true;
    unsigned index = HashKey((uint32_t)key, kRegionSlotCount);
    for (int probe = 0; probe < kRegionSlotCount; ++probe)
    {
        uint64_t slot = s_BlockRegions[index].load(std::memory_order_acquire);
        if (slot == key)
        {
            t_KnownRegion = key;
            return true;
        }
        if (slot == 0)
            return false;
        index = (index + 1) & (kRegionSlotCount - 1);
    }
    return false;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::NoteRegion(const void* p)
{
    if (__builtin_expect(RegionMayHoldBlocks(p), 1))
        return true;
    static std::mutex s_RegionMutex;
    std::lock_guard<std::mutex> lock(s_RegionMutex);
    uint64_t key = (uint64_t)HighBits(p) + 1;
    unsigned index = HashKey((uint32_t)key, kRegionSlotCount);
    for (int probe = 0; probe < kRegionSlotCount; ++probe)
    {
        uint64_t slot = s_BlockRegions[index].load(std::memory_order_relaxed);
        if (slot == key)
            return true;
        if (slot == 0)
        {
            s_BlockRegions[index].store(key, std::memory_order_release);
            return true;
        }
        index = (index + 1) & (kRegionSlotCount - 1);
    }
    // Every slot taken (thousands of 4 GiB regions): blocks of further regions are found
    // through the address tree instead.
    return false;
}

// ---- statistics ----

template<class LLAlloc>
__attribute__((always_inline)) inline void ZolvaDefaultAllocator<LLAlloc>::CountAllocation(size_t size, int index)
{
    StatisticsSlot& slot = m_Slots[index];
    int64_t now;
    if (__builtin_expect(index != threadslots::kSharedSlot, 1))
    {
        // The slot is this thread's alone: plain stores, the total read once.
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
__attribute__((always_inline)) inline void ZolvaDefaultAllocator<LLAlloc>::CountDeallocation(size_t size, int index)
{
    bool shared = index == threadslots::kSharedSlot;
    StatisticsSlot& slot = m_Slots[index];
    threadslots::Add(slot.allocated, -(int64_t)size, shared);
    threadslots::Add(slot.count, -1, shared);
}

template<class LLAlloc>
__attribute__((always_inline)) inline void* ZolvaDefaultAllocator<LLAlloc>::TryAllocateCached(size_t size, int slot)
{
    if constexpr (!kCachesBlocks)
    {
        return nullptr;
    }
    else
    {
        // Sizes 1 to the largest class less its 16 bytes of tag and header.
        if (size - 1 >= threadblockcache::kLargestBlock - 16)
            return nullptr;
        const int index = threadblockcache::ClassOfBlock(size + 16);
        uint8_t* raw = (uint8_t*)threadblockcache::Peek(index);
        if (raw == nullptr)
            return nullptr;
        uint8_t* user = raw + 16;
        // A block whose region this thread has not looked up yet, or whose tag would lie in the
        // page before it, takes the general path (which registers it where needed).
        if (__builtin_expect((uint64_t)HighBits(user) + 1 != t_KnownRegion || ((uintptr_t)user & 4095) < 16, 0))
            return nullptr;
        threadblockcache::Pop(index, raw);
        const uint64_t header = (uint64_t)size << 1;
        memcpy(user - 8, &header, sizeof(header));
        *(volatile uint64_t*)raw = TagFor(user);
        CountAllocation(size, slot);
        return user;
    }
}

template<class LLAlloc>
__attribute__((always_inline)) inline bool ZolvaDefaultAllocator<LLAlloc>::TryFreeCached(void* p, int slot)
{
    if constexpr (!kCachesBlocks)
    {
        return false;
    }
    else
    {
        // The tag and header are read only within the pointer's own page, in a region that held
        // blocks of this allocator kind (as Classify does).
        const uintptr_t address = (uintptr_t)p;
        if (__builtin_expect((address & 15) != 0 || (address & 4095) < 16 || (uint64_t)HighBits(p) + 1 != t_KnownRegion, 0))
            return false;
        uint8_t* user = (uint8_t*)p;
        uint64_t header;
        memcpy(&header, user - 8, sizeof(header));
        uint64_t* tag = (uint64_t*)(user - 16);
        if (__builtin_expect((header & 1) != 0 || *tag != TagFor(p), 0))
            return false;
        // Only a block the cache takes as it is; the general path does the rest.
        const size_t size = (size_t)(header >> 1);
        if (size + 16 > threadblockcache::kLargestBlock)
            return false;
        const int index = threadblockcache::ClassOfBlock(size + 16);
        if (!threadblockcache::HasRoom(index))
            return false;
        *(volatile uint64_t*)tag = 0;
        CountDeallocation(size, slot);
        threadblockcache::Push(tag, index);
        return true;
    }
}

template<class LLAlloc>
int64_t ZolvaDefaultAllocator<LLAlloc>::SumSlots(std::atomic<int64_t> StatisticsSlot::*field) const
{
    int64_t total = 0;
    for (int i = 0; i <= threadslots::kSlotCount; ++i)
        total += (m_Slots[i].*field).load(std::memory_order_relaxed);
    return total;
}

template<class LLAlloc>
size_t ZolvaDefaultAllocator<LLAlloc>::GetAllocatedMemorySize() const
{
    int64_t total = SumSlots(&StatisticsSlot::allocated);
    return total > 0 ? (size_t)total : 0;
}

template<class LLAlloc>
int ZolvaDefaultAllocator<LLAlloc>::GetNumberOfAllocations() const
{
    return (int)SumSlots(&StatisticsSlot::count);
}

template<class LLAlloc>
size_t ZolvaDefaultAllocator<LLAlloc>::GetReservedMemorySize() const
{
    return GetAllocatedMemorySize() + (size_t)GetNumberOfAllocations() * kBookkeepingPerBlock;
}

template<class LLAlloc>
size_t ZolvaDefaultAllocator<LLAlloc>::GetBookkeepingMemorySize() const
{
    size_t nodes;
    {
        Mutex::AutoLock lock(m_Mutex);
        nodes = (size_t)m_BookKeepingMemoryUsage;
    }
    return nodes + (size_t)GetNumberOfAllocations() * kBookkeepingPerBlock;
}

// The highest total seen. Each slot remembers how far its own count rose above where it is
// now; the total plus the largest such rise is what the total was at that slot's high point
// when the other threads' counts have not moved since, which is exact for one thread at a time.
template<class LLAlloc>
size_t ZolvaDefaultAllocator<LLAlloc>::GetPeakAllocatedMemorySize() const
{
    int64_t total = 0;
    int64_t largestRise = 0;
    for (int i = 0; i <= threadslots::kSlotCount; ++i)
    {
        int64_t allocated = m_Slots[i].allocated.load(std::memory_order_relaxed);
        int64_t highest = m_Slots[i].highest.load(std::memory_order_relaxed);
        total += allocated;
        if (highest - allocated > largestRise)
            largestRise = highest - allocated;
    }
    int64_t candidate = total + largestRise;
    int64_t seen = m_PeakSeen.load(std::memory_order_relaxed);
    while (candidate > seen && !m_PeakSeen.compare_exchange_weak(seen, candidate, std::memory_order_relaxed))
    {
    }
    return (size_t)(candidate > seen ? candidate : seen);
}

// ---- blocks ----

template<class LLAlloc>
void* ZolvaDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    // Block starts are tracked per 16-byte granule, so every user pointer starts one.
    if (alignment < 16)
        alignment = 16;
    // Layout: [tag 8][padding][header 8][user]; the header's area (padding, header, user) is the
    // allocation header's layout counted from the byte after the tag.
    size_t total;
    if (__builtin_add_overflow(size, alignment + 15, &total))
        return nullptr;
    // A 16-byte aligned system block needs no padding at alignment 16: 16 bytes suffice.
    bool small = alignment == 16;
    size_t smallTotal = size + 16;
    void* raw = nullptr;
    if constexpr (kCachesBlocks)
    {
        if (smallTotal <= threadblockcache::kLargestBlock)
        {
            // Every block of a cached size is requested at its class's size, whatever the path,
            // so that any block without padding can later go back to the cache under that class.
            const int index = threadblockcache::ClassOf(smallTotal);
            smallTotal = threadblockcache::ClassSize(index);
            if (total < smallTotal)
                total = smallTotal;
            if (small)
                raw = threadblockcache::Take(index);
        }
    }
    if (raw == nullptr)
        raw = LLAlloc::Malloc(small ? smallTotal : total);
    if (raw == nullptr)
        return nullptr;
    if (small && ((uintptr_t)raw & 15) != 0)
    {
        LLAlloc::Free(raw);
        raw = LLAlloc::Malloc(total);
        if (raw == nullptr)
            return nullptr;
    }
    if constexpr (kCachesBlocks)
    {
        // A block of a cached size whose user bytes start a page would carry its tag in the page
        // before: it would need the shared address tree, and its lock, on every allocation and
        // free, which threads allocating at once wait on. The thread sets it aside (a few at
        // most) and takes another block instead, checked the same way: a page-start block is
        // served only when there is no room left to set it aside, so a freed block taken again
        // is the very block, never set aside on its second serving.
        while (small && smallTotal <= threadblockcache::kLargestBlock && ((uintptr_t)raw & 15) == 0 && (((uintptr_t)raw + 16) & 4095) < 16
            && threadblockcache::SetAside(raw))
        {
            raw = threadblockcache::Take(threadblockcache::ClassOfBlock(smallTotal));
            if (raw == nullptr)
                raw = LLAlloc::Malloc(smallTotal);
            if (raw == nullptr)
                return nullptr;
            if (((uintptr_t)raw & 15) != 0)
            {
                LLAlloc::Free(raw);
                raw = LLAlloc::Malloc(total);
                if (raw == nullptr)
                    return nullptr;
            }
        }
    }
    void* user = AllocationHeader::Init((uint8_t*)raw + 8, size, alignment);
    *(volatile uint64_t*)raw = TagFor(user);

    const bool knownRegion = (uint64_t)HighBits(user) + 1 == t_KnownRegion;
    if (__builtin_expect(!(knownRegion || NoteRegion(user)) || NeedsTree(user), 0))
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!Register(user))
        {
            *(volatile uint64_t*)raw = 0;
            LLAlloc::Free(raw);
            return nullptr;
        }
    }
    CountAllocation(size);
    return user;
}

template<class LLAlloc>
__attribute__((always_inline)) inline void ZolvaDefaultAllocator<LLAlloc>::FreeOwned(void* p, Ownership ownership)
{
    size_t size = AllocationHeader::GetRequestedSize(p);
    uint8_t* raw = (uint8_t*)AllocationHeader::GetRawStart(p) - 8;
    if (__builtin_expect(ownership == kOwnedByTree, 0))
    {
        Mutex::AutoLock lock(m_Mutex);
        Unregister(p);
    }
    // A stale tag would make the bytes claim a block after the system heap reuses them.
    *(volatile uint64_t*)raw = 0;
    CountDeallocation(size);
    // Without padding the block starts 16 bytes before the user pointer and was requested at
    // its class's size (see Allocate).
    if constexpr (kCachesBlocks)
    {
        if (size + 16 <= threadblockcache::kLargestBlock && raw + 16 == (uint8_t*)p && threadblockcache::Keep(raw, threadblockcache::ClassOfBlock(size + 16)))
            return;
    }
    LLAlloc::Free(raw);
}

template<class LLAlloc>
void ZolvaDefaultAllocator<LLAlloc>::ThreadCleanup()
{
    if constexpr (kCachesBlocks)
        threadblockcache::Drain();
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
    Ownership ownership = Classify(p);
    if (ownership == kNotOwned)
        return false;
    FreeOwned(p, ownership);
    return true;
}

template<class LLAlloc>
void* ZolvaDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    Ownership ownership = Classify(p);
    if (ownership == kNotOwned)
        return nullptr; // not one of ours: its size and raw start are unknown

    // The new block is made and registered before the old one is let go, so a failure at any
    // step leaves the caller's block valid, registered and unchanged.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = AllocationHeader::GetRequestedSize(p);
    memcpy(moved, p, oldSize < size ? oldSize : size);
    FreeOwned(p, ownership);
    return moved;
}

template<class LLAlloc>
bool ZolvaDefaultAllocator<LLAlloc>::Contains(const void* p) const
{
    return Owns(p);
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
