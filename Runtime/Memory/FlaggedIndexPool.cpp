/*
 * Hands out an index from the free queue or, failing that, the next unused one, and writes its
 * flag bits and data slots through pointers into the owner. Freeing writes the free values and
 * queues the index. The queue is consumed from m_ReadPosition onwards, and Compact later drops the
 * consumed part. Each registered array is sized to m_Capacity, which is why Grow goes through all
 * of them together.
 */
#include "Runtime/Memory/FlaggedIndexPool.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

FlaggedIndexPool::FlaggedIndexPool(MemLabelId label)
    : m_Capacity(0)
    , m_Count(0)
    , m_ReuseDelay(0)
    , m_ReadPosition(0)
    , m_FreeQueue(label)
    , m_FlagSets(label)
    , m_DataArrays(label)
    , m_Label(label)
{
}

FlaggedIndexPool::~FlaggedIndexPool()
{
    // The pool sized the owners' arrays, so it releases them.
    for (size_t i = 0; i < m_FlagSets.size(); ++i)
    {
        // Both the array and the owner's pointer variable are touched here, so that variable has
        // to outlive the pool.
        FreeWithLabel(*m_FlagSets[i].bitset, m_Label);
        *m_FlagSets[i].bitset = nullptr;
    }
    for (size_t i = 0; i < m_DataArrays.size(); ++i)
    {
        FreeWithLabel(*m_DataArrays[i].array, m_Label);
        *m_DataArrays[i].array = nullptr;
    }
}

bool FlaggedIndexPool::ResizeFlagSet(FlagSet& flags, uint32_t oldCapacity, uint32_t newCapacity)
{
    uint32_t oldWords = BitCountToWordCount(oldCapacity);
    uint32_t newWords = BitCountToWordCount(newCapacity);
    // Growing from 8 to 16 bits stays within one word, so nothing needs to move.
    if (oldWords == newWords && *flags.bitset != nullptr)
        return true;
    uint32_t* words = (uint32_t*)ReallocWithLabel(*flags.bitset, (size_t)newWords * sizeof(uint32_t), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    if (words == nullptr)
        return false;
    // A null bitset has no old contents to keep, so every word gets cleared.
    if (*flags.bitset == nullptr)
        oldWords = 0;
    // Only the added words need clearing: spare bits in the last old word were zeroed when that
    // word was added.
    if (newWords > oldWords)
        memset(words + oldWords, 0, (size_t)(newWords - oldWords) * sizeof(uint32_t));
    *flags.bitset = words;
    return true;
}

bool FlaggedIndexPool::ResizeDataArray(DataArray& data, uint32_t newCapacity)
{
    void* array = ReallocWithLabel(*data.array, (size_t)newCapacity * data.elementSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    if (array == nullptr)
        return false;
    *data.array = array;
    return true;
}

void FlaggedIndexPool::AddFlagSet(uint32_t** bitset, int* setCount, bool setOnAllocate)
{
    FlagSet flags = { bitset, setCount, setOnAllocate };
    *bitset = nullptr;
    // Registering late gives indices already handed out a clear bit, even with setOnAllocate.
    if (m_Capacity != 0)
        ResizeFlagSet(flags, 0, m_Capacity);
    m_FlagSets.push_back(flags);
}

void FlaggedIndexPool::AddDataArray(size_t elementSize, void** array, const void* allocValue, const void* freeValue)
{
    // The value pointers are stored, not the values, so they must stay valid for every later
    // Allocate and Free.
    DataArray data = { elementSize, array, allocValue, freeValue };
    *array = nullptr;
    if (m_Capacity != 0)
        ResizeDataArray(data, m_Capacity);
    m_DataArrays.push_back(data);
}

void FlaggedIndexPool::Grow()
{
    uint32_t oldCapacity = m_Capacity;
    uint32_t newCapacity = oldCapacity == 0 ? 1 : oldCapacity * 2;
    for (size_t i = 0; i < m_FlagSets.size(); ++i)
        ResizeFlagSet(m_FlagSets[i], oldCapacity, newCapacity);
    for (size_t i = 0; i < m_DataArrays.size(); ++i)
        ResizeDataArray(m_DataArrays[i], newCapacity);
    m_Capacity = newCapacity;
}

void FlaggedIndexPool::Compact()
{
    uint32_t unread = (uint32_t)m_FreeQueue.size() - m_ReadPosition;
    // Waiting until the consumed part is at least as long as the unread part keeps the copying
    // cheap. With a delay of 2 and 8 queued entries, the fourth read leaves 4 unread, which move
    // to the start.
    uint32_t threshold = m_ReuseDelay > unread ? m_ReuseDelay : unread;
    if (m_ReadPosition < threshold)
        return;
    if (unread != 0)
        memmove(m_FreeQueue.data(), m_FreeQueue.data() + m_ReadPosition, (size_t)unread * sizeof(uint32_t));
    m_FreeQueue.resize_uninitialized(unread);
    m_ReadPosition = 0;
}

uint32_t FlaggedIndexPool::Allocate()
{
    uint32_t index;
    // With a delay of 2 and indices 5, 6 and 7 waiting, 0 + 2 < 3 holds and 5 is reused; the next
    // call finds 1 + 2 < 3 false and takes a new index.
    if ((size_t)m_ReadPosition + m_ReuseDelay < m_FreeQueue.size())
    {
        if (m_ReuseDelay > 0)
        {
            index = m_FreeQueue[m_ReadPosition++];
            Compact();
        }
        else
        {
            index = m_FreeQueue.back();
            m_FreeQueue.pop_back();
        }
    }
    else
    {
        // m_Count is the number of different indices handed out so far; Free does not lower it.
        index = m_Count;
        if (m_Count >= m_Capacity)
            Grow();
        m_Count++;
    }

    for (size_t i = 0; i < m_FlagSets.size(); ++i)
    {
        FlagSet& flags = m_FlagSets[i];
        // Index 37 lies in word 1, bit 5.
        uint32_t& word = (*flags.bitset)[index >> 5];
        uint32_t bit = 1u << (index & 31);
        if (flags.setOnAllocate)
        {
            // The counter moves only when the bit really changes, so a bit already in the wanted
            // state is not counted twice.
            if ((word & bit) == 0 && flags.setCount != nullptr)
                ++*flags.setCount;
            word |= bit;
        }
        else
        {
            if ((word & bit) != 0 && flags.setCount != nullptr)
                --*flags.setCount;
            word &= ~bit;
        }
    }
    for (size_t i = 0; i < m_DataArrays.size(); ++i)
    {
        DataArray& data = m_DataArrays[i];
        memcpy((char*)*data.array + (size_t)index * data.elementSize, data.allocValue, data.elementSize);
    }
    return index;
}

void FlaggedIndexPool::Free(uint32_t index)
{
    if (index >= m_Count)
    {
        ErrorStringFormat("FlaggedIndexPool: index %u was never allocated", index);
        return;
    }
    // Clears the bit in every set, whatever its setOnAllocate.
    for (size_t i = 0; i < m_FlagSets.size(); ++i)
    {
        FlagSet& flags = m_FlagSets[i];
        uint32_t& word = (*flags.bitset)[index >> 5];
        uint32_t bit = 1u << (index & 31);
        if ((word & bit) != 0)
        {
            word &= ~bit;
            if (flags.setCount != nullptr)
                --*flags.setCount;
        }
    }
    for (size_t i = 0; i < m_DataArrays.size(); ++i)
    {
        DataArray& data = m_DataArrays[i];
        memcpy((char*)*data.array + (size_t)index * data.elementSize, data.freeValue, data.elementSize);
    }
    m_FreeQueue.push_back(index);
}

void FlaggedIndexPool::Reset()
{
    // Capacity, arrays and flag bits stay as they are; Allocate rewrites the entries of each index
    // it hands out again from 0.
    m_FreeQueue.clear_dealloc();
    m_ReadPosition = 0;
    m_Count = 0;
}
