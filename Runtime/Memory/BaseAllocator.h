#pragma once

#include <cstddef>
#include <cstdint>

// The interface every allocator behind a memory label implements. The statistics live
// here so that the out-of-memory overview can read any allocator the same way; each
// allocator keeps them consistent under its own lock.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();

    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees the block and answers true only when this allocator owns it.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    // The size requested for the block.
    virtual size_t GetPtrSize(const void* p) const = 0;

    // False while the allocator cannot serve the calling thread (the per-thread ones).
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return (size_t)m_TotalAllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return (size_t)m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return (size_t)m_PeakAllocatedBytes; }
    virtual size_t GetBookkeepingMemorySize() const { return (size_t)m_BookKeepingMemoryUsage; }
    virtual int GetNumberOfAllocations() const { return m_NumAllocations; }

    // Extension hooks; no allocator of the engine gives them an effect.
    virtual void ExtensionHookA() {}
    virtual void ExtensionHookB() {}

    // Per-thread and per-frame work; only the temporary allocators override these.
    virtual void ThreadInitialize(BaseAllocator* allocator) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) {}

    // Extension queries with fixed answers in every allocator of the engine.
    virtual size_t ExtensionQuerySize() const { return 0; }
    virtual bool ExtensionQueryFlag() const { return true; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Moves a block the allocator cannot resize in place: a new block of size bytes, the bytes
    // both have copied, the old block freed. Null, with the old block kept, when allocation fails.
    void* MoveToNewBlock(void* p, size_t oldSize, size_t size, size_t alignment);

    // Statistics helpers; callers hold whatever lock guards the allocator.
    void RegisterAllocationData(size_t requestedSize, size_t overhead)
    {
        m_TotalAllocatedBytes += requestedSize;
        m_BookKeepingMemoryUsage += overhead;
        m_NumAllocations++;
        if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    }
    void RegisterDeallocationData(size_t requestedSize, size_t overhead)
    {
        m_TotalAllocatedBytes -= requestedSize;
        m_BookKeepingMemoryUsage -= overhead;
        m_NumAllocations--;
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    int32_t m_NumAllocations;
    uint64_t m_TotalAllocatedBytes;
    uint64_t m_TotalReservedBytes;
    uint64_t m_PeakAllocatedBytes;
    uint64_t m_BookKeepingMemoryUsage;
};
