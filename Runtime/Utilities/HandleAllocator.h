#pragma once

// Hands out 24-bit indices with 8-bit generations. An entry in use holds its own handle
// (index in bits 0-23, generation in bits 24-31); a free entry holds the next free index in
// bits 0-23 and keeps its last generation. Entry 0 is reserved, so 0 is never a valid handle.
// Not locked: owners serialise access.

#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class HandleAllocator
{
public:
    enum
    {
        kIndexBits = 24,
        kIndexMask = 0xFFFFFF,
        kGenerationShift = 24
    };

    explicit HandleAllocator(MemLabelId label);
    ~HandleAllocator();

    // A new handle: index OR (generation << 24).
    uint32_t AllocateHandle();
    // A new index (the generation is kept in the table).
    uint32_t Allocate() { return AllocateHandle() & kIndexMask; }

    void FreeHandle(uint32_t handle) { Free(handle & kIndexMask); }
    void Free(uint32_t index);

    // True when the entry at the handle's index holds exactly this handle.
    bool IsValid(uint32_t handle) const;

    // Puts every handle in use back on the free list.
    void ReleaseAll();
    // Frees the table; the free-list head becomes 0xFFFFFFFF.
    void Destroy();

    // Entries in the table, the reserved one included.
    size_t GetTableSize() const { return m_Entries.size(); }
    uint32_t GetFreeListHead() const { return m_FreeListHead; }
    uint32_t GetEntry(uint32_t index) const { return m_Entries[index]; }

    static uint32_t GetIndex(uint32_t handle) { return handle & kIndexMask; }
    static uint32_t GetGeneration(uint32_t handle) { return handle >> kGenerationShift; }

private:
    dynamic_array<uint32_t> m_Entries;
    uint32_t m_FreeListHead;
};
