#include "Modules/Physics2D/Solver/b2StackAllocator.h"

#include "Modules/Physics2D/Solver/b2Math.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdint>

b2StackAllocator::b2StackAllocator(MemLabelId label)
    : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0), m_label(label)
{
}

namespace
{
    constexpr int32 kb2StackAlignment = 16;
}

void* b2StackAllocator::Allocate(int32 size)
{
    if (m_entryCount >= b2_maxStackEntries)
    {
        ErrorString("b2StackAllocator: more than 32 blocks are live at once; the request is refused");
        return nullptr;
    }
    if (size < 0)
    {
        ErrorString("b2StackAllocator: negative request size; the request is refused");
        return nullptr;
    }

    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    // Blocks in the arena start on 16-byte boundaries, as the overflow blocks do: the solver's
    // arrays follow one another (12-byte positions, then pointer arrays), and a bare running
    // index would hand out misaligned records.
    const int32 start = (m_index + (kb2StackAlignment - 1)) & ~(kb2StackAlignment - 1);
    if ((int64_t)start + size > b2_stackSize)
    {
        // Overflow memory is temporary whatever the allocator's own label is.
        entry->data = (char*)b2Alloc(size, kb2TempMemLabel);
        entry->usedMalloc = true;
    }
    else
    {
        entry->data = m_data + start;
        entry->usedMalloc = false;
        m_index = start + size;
    }

    m_allocation += size;
    m_maxAllocation = b2Max(m_maxAllocation, m_allocation);
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    if (m_entryCount == 0 || m_entries[m_entryCount - 1].data != p)
    {
        ErrorString("b2StackAllocator: Free is not given the most recent block; nothing is freed");
        return;
    }
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    if (entry->usedMalloc)
        b2Free(p, kb2TempMemLabel);
    m_allocation -= entry->size;
    --m_entryCount;
    if (!entry->usedMalloc)
    {
        // Back to the end of the newest arena block still live: the padding before the freed
        // block goes with it.
        m_index = 0;
        for (int32 i = m_entryCount - 1; i >= 0; --i)
            if (!m_entries[i].usedMalloc)
            {
                m_index = (int32)(m_entries[i].data - m_data) + m_entries[i].size;
                break;
            }
    }
}
