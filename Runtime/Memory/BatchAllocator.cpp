/*
 * Lays out several arrays in one block in two phases. AllocateField only records offsets and grows
 * the running size and alignment; Commit then makes the single allocation and fills in the
 * pointers in the order the fields were added.
 */
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

BatchAllocator::BatchAllocator()
    : m_TotalSize(0)
    , m_EntryCount(0)
    , m_Alignment(4)
{
}

int BatchAllocator::AllocateField(uintptr_t target, int parentIndex, size_t elementSize, size_t elementCount, size_t alignment, size_t copyBytes)
{
    if (m_EntryCount >= (uint64_t)kMaxEntries)
    {
        ErrorString("BatchAllocator: too many fields in one batch");
        return -1;
    }
    // Commit relies on this order: a parent's memory must be in place before a child's pointer
    // inside it is used.
    if (parentIndex >= (int)m_EntryCount || parentIndex < -1)
    {
        ErrorString("BatchAllocator: a parent field must be added before its children");
        return -1;
    }
    if (alignment == 0)
        alignment = 1;
    // Rounds up to a power-of-two alignment: a total of 10 with alignment 8 gives offset 16.
    uint64_t offset = (m_TotalSize + alignment - 1) & ~(uint64_t)(alignment - 1);
    uint64_t bytes;
    if (__builtin_mul_overflow((uint64_t)elementSize, (uint64_t)elementCount, &bytes) || __builtin_add_overflow(offset, bytes, &m_TotalSize))
    {
        ErrorString("BatchAllocator: batch size overflows");
        return -1;
    }
    // For powers of two this keeps the larger: 4 and 16 give (15 | 3) + 1 = 16.
    m_Alignment = ((alignment - 1) | (m_Alignment - 1)) + 1;

    Entry& entry = m_Entries[m_EntryCount];
    entry.target = target;
    entry.parentIndex = parentIndex;
    entry.offset = offset;
    entry.copyBytes = copyBytes;
    return (int)m_EntryCount++;
}

void* BatchAllocator::Commit(MemLabelId label)
{
    uint8_t* block = (uint8_t*)MallocWithLabel((size_t)m_TotalSize, (size_t)m_Alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    for (uint64_t i = 0; i < m_EntryCount; ++i)
    {
        const Entry& entry = m_Entries[i];
        void** pointer;
        if (entry.parentIndex < 0)
            pointer = (void**)(uintptr_t)entry.target;
        else
            pointer = (void**)(block + m_Entries[entry.parentIndex].offset + entry.target);
        uint8_t* field = block + entry.offset;
        // A copied parent brings its old child pointers along, so a child's copy still finds its
        // source here before the pointer is overwritten.
        if (entry.copyBytes != 0 && *pointer != nullptr)
            memcpy(field, *pointer, (size_t)entry.copyBytes);
        *pointer = field;
    }
    return block;
}
