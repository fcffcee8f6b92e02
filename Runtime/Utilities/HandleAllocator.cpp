/*
 * Keeps handles in one table whose free entries form a list linked through their low 24 bits,
 * starting at m_FreeListHead. AllocateHandle pops an entry and steps its generation, and Free
 * pushes it back, after which IsValid rejects the old handle. A head equal to the table size means
 * that no free entry is left.
 */
#include "Runtime/Utilities/HandleAllocator.h"

HandleAllocator::HandleAllocator(MemLabelId label) : m_Entries(label), m_FreeListHead(1)
{
    m_Entries.push_back(0xFFFFFFu);
}

HandleAllocator::~HandleAllocator()
{
    Destroy();
}

uint32_t HandleAllocator::AllocateHandle()
{
    if (m_Entries.empty())
    {
        // Used again after Destroy: start a fresh table.
        m_Entries.push_back(0xFFFFFFu);
        m_FreeListHead = 1;
    }
    // A fresh table has size 1 and head 1: the value 2 is appended, the head moves to 2 and the
    // handle is 0x01000001. Freed and allocated again, index 1 returns 0x02000001.
    if (m_FreeListHead == m_Entries.size())
        m_Entries.push_back((uint32_t)(m_Entries.size() + 1) & kIndexMask);
    uint32_t index = m_FreeListHead;
    uint32_t entry = m_Entries[index];
    m_FreeListHead = entry & kIndexMask;
    uint32_t generation = ((entry >> kGenerationShift) + 1) & 0xFFu;
    uint32_t handle = index | (generation << kGenerationShift);
    m_Entries[index] = handle;
    return handle;
}

void HandleAllocator::Free(uint32_t index)
{
    m_Entries[index] = (m_Entries[index] & ~(uint32_t)kIndexMask) | (m_FreeListHead & kIndexMask);
    m_FreeListHead = index;
}

bool HandleAllocator::IsValid(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Entries.size() && m_Entries[index] == handle;
}

void HandleAllocator::ReleaseAll()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
    {
        // An entry in use holds its own index; a free one names another.
        if ((m_Entries[index] & kIndexMask) == index)
            Free(index);
    }
}

void HandleAllocator::Destroy()
{
    m_Entries.clear_dealloc();
    m_FreeListHead = 0xFFFFFFFFu;
}
