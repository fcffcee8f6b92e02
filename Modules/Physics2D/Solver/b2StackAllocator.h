#pragma once

// Last-in, first-out scratch memory for one step: a 100 KiB arena, the heap beyond it.

#include "Modules/Physics2D/Solver/b2Settings.h"

const int32 b2_stackSize = 100 * 1024;
const int32 b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32 size;
    bool usedMalloc;
};

class b2StackAllocator
{
public:
    explicit b2StackAllocator(MemLabelId label = kb2MemLabel);
    ~b2StackAllocator() {}
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    // Null (with an error in the log) when 32 blocks are already live or the size is negative.
    void* Allocate(int32 size);
    // Frees the most recent block; anything else is refused with an error in the log.
    void Free(void* p);

    int32 GetMaxAllocation() const { return m_maxAllocation; }
    int32 GetAllocation() const { return m_allocation; }
    int32 GetIndex() const { return m_index; }
    int32 GetEntryCount() const { return m_entryCount; }
    bool IsInArena(const void* p) const { return (const char*)p >= m_data && (const char*)p < m_data + b2_stackSize; }

private:
    alignas(16) char m_data[b2_stackSize];
    int32 m_index;
    int32 m_allocation;
    int32 m_maxAllocation;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32 m_entryCount;
    MemLabelId m_label;
};
