#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>

// Words needed for a bitset of the given number of bits.
inline uint32_t BitCountToWordCount(uint32_t bits)
{
    return (bits + 31) >> 5;
}

// Hands out indices together with per-index flag bits and data slots kept in arrays of the
// owner's. Freed indices wait in a queue; with a reuse delay N an index is handed out again
// only once more than N freed indices are waiting (oldest first), with N = 0 the most
// recently freed index comes back first. Growing doubles the capacity and grows every
// registered bitset and data array with it. Not locked.
class FlaggedIndexPool
{
public:
    explicit FlaggedIndexPool(MemLabelId label = kMemDefault);
    ~FlaggedIndexPool();

    FlaggedIndexPool(const FlaggedIndexPool&) = delete;
    FlaggedIndexPool& operator=(const FlaggedIndexPool&) = delete;

    void SetReuseDelay(uint32_t delay) { m_ReuseDelay = delay; }
    uint32_t GetReuseDelay() const { return m_ReuseDelay; }

    // Registers the owner's bitset pointer (the pool sizes the bitset to the capacity) and its
    // set-bit counter; a newly allocated index gets its bit set when setOnAllocate is true.
    void AddFlagSet(uint32_t** bitset, int* setCount, bool setOnAllocate);
    // Registers the owner's array pointer of elements of elementSize bytes; a slot receives
    // *allocValue when its index is allocated and *freeValue when it is freed.
    void AddDataArray(size_t elementSize, void** array, const void* allocValue, const void* freeValue);

    uint32_t Allocate();
    void Free(uint32_t index);
    // Forgets every index: the free queue is released, the count and read position become 0.
    void Reset();

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetAllocatedCount() const { return m_Count; }
    uint32_t GetFreeQueueLength() const { return (uint32_t)m_FreeQueue.size() - m_ReadPosition; }

    static bool TestBit(const uint32_t* bitset, uint32_t index) { return (bitset[index >> 5] >> (index & 31)) & 1; }

private:
    struct FlagSet
    {
        uint32_t** bitset;
        int* setCount;
        bool setOnAllocate;
    };

    struct DataArray
    {
        size_t elementSize;
        void** array;
        const void* allocValue;
        const void* freeValue;
    };

    void Grow();
    bool ResizeFlagSet(FlagSet& flags, uint32_t oldCapacity, uint32_t newCapacity);
    bool ResizeDataArray(DataArray& data, uint32_t newCapacity);
    void Compact();

    uint32_t m_Capacity;
    uint32_t m_Count;
    uint32_t m_ReuseDelay;
    uint32_t m_ReadPosition;
    dynamic_array<uint32_t> m_FreeQueue;
    dynamic_array<FlagSet> m_FlagSets;
    dynamic_array<DataArray> m_DataArrays;
    MemLabelId m_Label;
};
