#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threading/Mutex.h"

struct TlsfPool;

// An optional front end for small blocks. No instance of the engine attaches one; the
// dynamic heap allocator only forwards to it when present.
class SmallBlockFrontEnd
{
public:
    virtual ~SmallBlockFrontEnd() {}
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual bool TryDeallocate(void* p) = 0;
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
};

// Carves requests out of pools managed by the two-level segregated fit algorithm; requests
// that do not fit a pool become large blocks straight from the system heap. The engine's
// one instance, "ALLOC_FALLBACK", serves every label until the standard allocators exist.
template<class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t sizeThreshold, bool useLocking, SmallBlockFrontEnd* smallBlocks, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Checks every pool's lists and block chain. Answers true like every allocator; the
    // outcome of the check is kept for IsLastIntegrityCheckSound.
    bool CheckIntegrity() override;
    bool IsLastIntegrityCheckSound() const { return m_LastIntegritySound; }

    // Inspection for tests: live pools and large blocks.
    int GetPoolCount() const;
    int GetLargeBlockCount() const;
    size_t GetPoolSize() const { return m_PoolSize; }

private:
    struct PoolList
    {
        TlsfPool* front; // circular; null when empty
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* rawStart;
        void* userPtr;
        size_t totalSize;
        size_t requestedSize;
    };

    PoolList& GetPoolList(size_t size) { return size < m_SizeThreshold ? m_SmallPools : m_LargePools; }
    TlsfPool* FindPoolContaining(const void* p) const;
    PoolList& ListOf(TlsfPool* pool);
    void* AllocateFromPool(TlsfPool* pool, size_t size, size_t alignment);
    TlsfPool* CreatePool(PoolList& list, size_t minimumSize);
    void ReleasePool(PoolList& list, TlsfPool* pool);
    void MoveToFront(PoolList& list, TlsfPool* pool);
    void* AllocateLarge(size_t size, size_t alignment);
    LargeAllocation* FindLarge(const void* p, LargeAllocation** previous) const;
    bool NeedsQueryLock() const;

    SmallBlockFrontEnd* m_SmallBlocks;
    size_t m_SizeThreshold;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
    bool m_LastIntegritySound;
};

struct LowLevelAllocator;
extern template class DynamicHeapAllocator<LowLevelAllocator>;
