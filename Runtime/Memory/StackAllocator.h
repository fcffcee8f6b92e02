#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

// One fixed block per thread, freed in last-in-first-out order. Each allocation carries a
// 16-byte header {previous allocation, size << 1 | freed flag}; freeing the most recent
// allocation moves the top back past every allocation already freed. Requests that do not
// fit go to the fallback label's allocator. Used only by its own thread: no lock. While a thread
// is bound to it, its state lives in that thread's storage (the memory manager's inline path
// works on it there); otherwise in the allocator itself.
class StackAllocator : public BaseAllocator
{
public:
    enum { kHeaderSize = tempstack::kHeaderSize };
    // The header holds a pointer: blocks are at least 8-byte aligned so it never lands on an
    // odd address, whatever alignment is asked for.
    enum { kMinAlignment = tempstack::kMinAlignment };

    StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    // True when p lies inside this allocator's block.
    bool InBlock(const void* p) const
    {
        return (const char*)p >= tempstack::Load(m_State->block) && (const char*)p < tempstack::Load(m_State->end);
    }
    bool IsEmpty() const { return tempstack::Load(m_State->lastAlloc) == nullptr; }

    size_t GetAllocatedMemorySize() const override { return (size_t)tempstack::LiveBytes(*m_State); }
    size_t GetPeakAllocatedMemorySize() const override { return (size_t)tempstack::Load(m_State->peakBytes); }
    size_t GetBookkeepingMemorySize() const override { return (size_t)tempstack::LiveCount(*m_State) * kHeaderSize; }
    int GetNumberOfAllocations() const override { return (int)tempstack::LiveCount(*m_State); }

    // Where the state is now: a bound thread's storage, or the allocator's own.
    tempstack::State* GetState() { return m_State; }
    bool IsBoundToThread() const { return m_State != &m_OwnState; }
    // Moves the state into `where` (a thread's storage, all zero) or, with null, back into the
    // allocator, leaving the storage it leaves all zero. Callers hold the registry lock.
    void MoveState(tempstack::State* where);
    // Allocations the manager's inline path served from this stack.
    uint64_t GetServedCount() const { return tempstack::Load(m_State->servedCount); }
    MemLabelId GetFallbackLabel() const { return MakeMemLabel(m_FallbackLabel); }
    size_t GetBlockSize() const { return m_BlockSize; }
    // Bytes between the top of the stack and the end of the block.
    size_t GetFreeBlockBytes() const { return (size_t)(tempstack::Load(m_State->end) - tempstack::Load(m_State->top)); }

    // Bound stacks form a list (under the registry lock) so that all of them can be unbound.
    StackAllocator* m_NextBound;

private:
    BaseAllocator* FallbackAllocator() const;
    void FreeInBlock(char* p);
    void SetBlock(char* block, size_t size);

    tempstack::State* m_State;
    tempstack::State m_OwnState;
    size_t m_BlockSize;
    size_t m_DefaultBlockSize;
    int32_t m_FallbackLabel;
};
