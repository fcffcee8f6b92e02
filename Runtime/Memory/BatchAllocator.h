#pragma once

#include "Runtime/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

// Places several arrays in one labelled block. Each field names the pointer to set: either a
// pointer variable (no parent) or a pointer stored inside a parent field's memory, at an
// offset from that field's start. Commit allocates the block, optionally copies each field's
// old contents and points every pointer at its place. The block is freed as one with the label
// (it starts with the first field).
class BatchAllocator
{
public:
    enum { kMaxEntries = 32 };

    BatchAllocator();

    // Adds a field and returns its index (the parent index of later children), or -1 when the
    // batch is full or the parent is not an earlier field. copyBytes bytes are copied from
    // where the pointer points at commit time.
    int AllocateField(uintptr_t target, int parentIndex, size_t elementSize, size_t elementCount, size_t alignment, size_t copyBytes = 0);

    template<class T>
    int AllocateField(T*& pointer, size_t elementCount, size_t alignment = alignof(T))
    {
        return AllocateField((uintptr_t)&pointer, -1, sizeof(T), elementCount, alignment);
    }

    // A pointer member of the parent's memory, offsetInParent bytes from the parent's start.
    template<class T>
    int AllocateChildField(size_t offsetInParent, int parentIndex, size_t elementCount, size_t alignment = alignof(T))
    {
        return AllocateField((uintptr_t)offsetInParent, parentIndex, sizeof(T), elementCount, alignment);
    }

    // Allocates the block (MallocWithLabel, options 0) and patches every pointer. Returns the
    // block, or null when the allocation failed (no pointer is changed then).
    void* Commit(MemLabelId label);

    size_t GetTotalSize() const { return (size_t)m_TotalSize; }
    size_t GetAlignment() const { return (size_t)m_Alignment; }
    size_t GetEntryCount() const { return (size_t)m_EntryCount; }
    size_t GetFieldOffset(int index) const { return (size_t)m_Entries[index].offset; }

private:
    struct Entry
    {
        uint64_t target;
        int32_t parentIndex;
        uint64_t offset;
        uint64_t copyBytes;
    };

    uint64_t m_TotalSize;
    uint64_t m_EntryCount;
    uint64_t m_Alignment;
    Entry m_Entries[kMaxEntries];
};
