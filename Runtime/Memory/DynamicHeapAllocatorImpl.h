/*
 * Serves requests from chunks of system memory, each run by its own TLSF heap and linked into one
 * of two circular lists picked by request size. A request tries the thread cache, the optional
 * small-block front end, the existing pools and then a new pool, and ends as a separate system
 * allocation with its own record. Freeing finds the owner by address range or exact pointer, and a
 * pool goes back to the system heap with its last block. Changes to the lists and byte totals hold
 * m_Mutex even when locking is off; locked operations take it again inside, so the mutex must let
 * its holder re-enter.
 */
#pragma once

// Template definitions, included by the one translation unit that instantiates the allocator
// for the system heap and by tests that instantiate it over a scripted heap.
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/AllocationHeader.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tlsf.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Thread.h"

#include <atomic>
#include <cstring>

// One chunk of system memory and its place in a circular list. Once linked, next and prev are
// never null and a lone pool points to itself, so walks end on coming back to the front. The
// record is allocated apart from the memory it describes, so both have to be freed.
struct TlsfPool
{
    TlsfPool* next;
    TlsfPool* prev;
    tlsf::Heap control;
    uint8_t* memory;
    uint32_t size;
    // Blocks parked in a thread cache still count here, so a pool cannot be released while a cache
    // holds a pointer into it.
    uint32_t allocationCount;
};

namespace
{
    // Holds the allocator's mutex for a whole operation when locking is on.
    class ConditionalLock
    {
    public:
        // The choice is stored as a null or valid pointer, so the destructor unlocks exactly when
        // the constructor locked.
        ConditionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
        {
            if (m_Mutex)
                m_Mutex->Lock();
        }
        ~ConditionalLock()
        {
            if (m_Mutex)
                m_Mutex->Unlock();
        }

    private:
        Mutex* m_Mutex;
    };

    inline bool AddOverflows(size_t a, size_t b, size_t* out) { return __builtin_add_overflow(a, b, out); }

    // Rounds up to a multiple of a power of two; false on overflow.
    inline bool RoundUp(size_t size, size_t granularity, size_t* out)
    {
        // For size 13 and granularity 8 the sum is 20, and clearing the low three bits gives 16.
        // The sum is kept local because Allocate passes the same variable as input and output, and
        // it must keep its value on overflow.
        size_t sum;
        if (AddOverflows(size, granularity - 1, &sum))
            return false;
        *out = sum & ~(granularity - 1);
        return true;
    }
}

template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::DynamicHeapAllocator(size_t poolSize, size_t sizeThreshold, bool useLocking, SmallBlockFrontEnd* smallBlocks, const char* name)
    : BaseAllocator(name)
    , m_PeakSeen(0)
    , m_CachesBlocks(false)
    , m_PoolListSequence(0)
    , m_ListedPoolCount(0)
    , m_SmallBlocks(smallBlocks)
    , m_SizeThreshold(sizeThreshold)
    , m_SmallPools{nullptr}
    , m_LargePools{nullptr}
    , m_UseLocking(useLocking)
    , m_PoolSize(poolSize)
    , m_LargeAllocations(nullptr)
    , m_LastIntegritySound(true)
{
    for (StatisticsSlot& slot : m_Slots)
    {
        slot.allocated.store(0, std::memory_order_relaxed);
        slot.count.store(0, std::memory_order_relaxed);
        slot.highest.store(0, std::memory_order_relaxed);
    }
    for (int i = 0; i < kListedPoolSlots; ++i)
    {
        m_ListedPoolBegin[i].store(0, std::memory_order_relaxed);
        m_ListedPoolEnd[i].store(0, std::memory_order_relaxed);
    }
}

// ---- statistics ----

template<class LLAlloc>
int64_t DynamicHeapAllocator<LLAlloc>::SumSlots(std::atomic<int64_t> StatisticsSlot::*field) const
{
    // The slots are read one after another with relaxed loads, so the total is no snapshot while
    // other threads are counting.
    int64_t total = 0;
    for (const StatisticsSlot& slot : m_Slots)
        total += (slot.*field).load(std::memory_order_relaxed);
    return total;
}

template<class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetAllocatedMemorySize() const
{
    const int64_t total = SumSlots(&StatisticsSlot::allocated);
    // A sum taken during concurrent updates can dip below zero; without the clamp, -16 would turn
    // into a huge size_t.
    return total > 0 ? (size_t)total : 0;
}

template<class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetNumberOfAllocations() const
{
    return (int)SumSlots(&StatisticsSlot::count);
}

// The total plus the largest rise of any one slot above where it is now (see the default
// allocator), never below a peak answered before.
template<class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetPeakAllocatedMemorySize() const
{
    int64_t total = 0;
    int64_t largestRise = 0;
    for (const StatisticsSlot& slot : m_Slots)
    {
        const int64_t allocated = slot.allocated.load(std::memory_order_relaxed);
        const int64_t highest = slot.highest.load(std::memory_order_relaxed);
        total += allocated;
        if (highest - allocated > largestRise)
            largestRise = highest - allocated;
    }
    // Slots now at 100 and 50 with highs of 120 and 90 give a total of 150, rises of 20 and 40,
    // and a candidate of 190.
    const int64_t candidate = total + largestRise;
    int64_t seen = m_PeakSeen.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as another thread has stored a peak
    // at least as high. After a successful one seen still holds the older value, and the return
    // below picks the candidate.
    while (candidate > seen && !m_PeakSeen.compare_exchange_weak(seen, candidate, std::memory_order_relaxed))
    {
    }
    return (size_t)(candidate > seen ? candidate : seen);
}

// ---- the thread cache ----

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::EnableThreadCache()
{
    if constexpr (kCanCacheBlocks)
    {
        // One owner for each LLAlloc instantiation: the first allocator to get here claims it, and
        // other instances are left without caching.
        static std::atomic<const void*> s_Owner{nullptr};
        const void* expected = nullptr;
        // A failed exchange puts the current owner into expected, so a repeated call by the owner
        // passes the second test.
        if (s_Owner.compare_exchange_strong(expected, this) || expected == this)
        {
            Mutex::AutoLock lock(m_Mutex);
            m_CachesBlocks = true;
            // Has to follow the flag, because ListPools returns at once while it is false. This
            // call lists the pools created before caching was enabled.
            ListPools();
        }
    }
    return m_CachesBlocks;
}

// Publishes the address ranges of the pools for readers that do not take the mutex. The sequence
// number is odd during a rewrite and even when the list is whole, for example 4, then 5, then 6,
// so a reader can tell that its copy was disturbed. Callers hold m_Mutex, which keeps writers
// apart.
template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ListPools()
{
    if constexpr (kCanCacheBlocks)
    {
        if (!m_CachesBlocks)
            return;
        const uint32_t sequence = m_PoolListSequence.load(std::memory_order_relaxed);
        m_PoolListSequence.store(sequence + 1, std::memory_order_relaxed);
        // Keeps the range stores below from becoming visible ahead of the odd sequence number.
        std::atomic_thread_fence(std::memory_order_release);
        uint32_t count = 0;
        const PoolList* lists[2] = {&m_SmallPools, &m_LargePools};
        for (const PoolList* list : lists)
        {
            TlsfPool* pool = list->front;
            if (pool == nullptr)
                continue;
            do
            {
                if (count < (uint32_t)kListedPoolSlots)
                {
                    m_ListedPoolBegin[count].store((uintptr_t)pool->memory, std::memory_order_relaxed);
                    m_ListedPoolEnd[count].store((uintptr_t)pool->memory + pool->size, std::memory_order_relaxed);
                }
                // Counts on past the last slot so that the store below can tell that the pools did
                // not fit.
                ++count;
                pool = pool->next;
            }
            while (pool != list->front);
        }
        // With more pools than slots none is listed, rather than an incomplete set. The release
        // store that follows makes the ranges and the count visible before the even number.
        m_ListedPoolCount.store(count <= (uint32_t)kListedPoolSlots ? count : 0, std::memory_order_relaxed);
        m_PoolListSequence.store(sequence + 2, std::memory_order_release);
    }
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::GiveBackCachedBlocks(void* self)
{
    static_cast<DynamicHeapAllocator*>(self)->GiveBackCachedBlocks();
}

// The blocks are still allocated in their pools, their statistics already off: each goes back
// to its pool, and a pool whose last block this was goes back to the system heap.
template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::GiveBackCachedBlocks()
{
    heapblockcache::Cache& cache = heapblockcache::t_Cache;
    // The cache can belong to another allocator, whose blocks must not be returned to these pools.
    if (cache.owner != this)
        return;
    Mutex::AutoLock lock(m_Mutex);
    uint64_t givenBack = 0;
    for (heapblockcache::Bin& bin : cache.bins)
    {
        while (void* p = bin.head)
        {
            // The link to the next cached block lies in the first bytes of the block itself, so it
            // is read before the block is freed.
            bin.head = *(void**)p;
            TlsfPool* pool = FindPoolContaining(p);
            if (pool != nullptr)
            {
                tlsf::Free(pool->control, p);
                if (--pool->allocationCount == 0)
                    ReleasePool(ListOf(pool), pool);
            }
            ++givenBack;
        }
        bin.count = 0;
    }
    cache.bytes = 0;
    if (givenBack != 0)
        heapblockcache::CountGivenBack(givenBack);
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ThreadCleanup()
{
    if constexpr (kCanCacheBlocks)
        GiveBackCachedBlocks();
}

// Pools are released whatever their allocationCount says, so pointers into them are dead
// afterwards. Each pool is unlinked before it is freed because the links to its neighbours are
// stored in it.
template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    PoolList* lists[2] = {&m_SmallPools, &m_LargePools};
    for (PoolList* list : lists)
    {
        while (list->front != nullptr)
        {
            TlsfPool* pool = list->front;
            if (pool->next == pool)
                list->front = nullptr;
            else
            {
                pool->prev->next = pool->next;
                pool->next->prev = pool->prev;
                list->front = pool->next;
            }
            LLAlloc::Free(pool->memory);
            LLAlloc::Free(pool);
        }
    }
}

// With locking off, a query on the main thread skips the mutex, while one on another thread takes
// it to keep the lists from changing under its walk. Allocating and freeing calls must then not
// overlap each other, since their work inside a pool is not locked.
template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::NeedsQueryLock() const
{
    return m_UseLocking || !GetMemoryManager().IsMainThread();
}

// Tests the half-open range from memory to memory + size, so an interior pointer or one to a free
// block matches as well. The cost grows with the number of pools.
template<class LLAlloc>
TlsfPool* DynamicHeapAllocator<LLAlloc>::FindPoolContaining(const void* p) const
{
    const PoolList* lists[2] = {&m_SmallPools, &m_LargePools};
    for (const PoolList* list : lists)
    {
        TlsfPool* pool = list->front;
        if (pool == nullptr)
            continue;
        do
        {
            if ((const uint8_t*)p >= pool->memory && (const uint8_t*)p < pool->memory + pool->size)
                return pool;
            pool = pool->next;
        }
        while (pool != list->front);
    }
    return nullptr;
}

// Looks for the record itself in the small ring and otherwise answers the large one, so the pool
// must still be linked when this is called.
template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolList& DynamicHeapAllocator<LLAlloc>::ListOf(TlsfPool* pool)
{
    TlsfPool* q = m_SmallPools.front;
    if (q != nullptr)
    {
        do
        {
            if (q == pool)
                return m_SmallPools;
            q = q->next;
        }
        while (q != m_SmallPools.front);
    }
    return m_LargePools;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::MoveToFront(PoolList& list, TlsfPool* pool)
{
    Mutex::AutoLock lock(m_Mutex);
    if (list.front == pool)
        return;
    // Unlink, then insert before the current front.
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    // Read after the unlink, which may have changed front->prev. In a ring A, B, C with front A,
    // promoting C first makes B the predecessor of A; C then goes between B and A, and the order
    // becomes C, A, B.
    TlsfPool* front = list.front;
    pool->next = front;
    pool->prev = front->prev;
    front->prev->next = pool;
    front->prev = pool;
    list.front = pool;
}

// Starts at the full pool size and halves it each time the system heap refuses, giving up once the
// size is no more than twice the request. With a pool size of 1024 KB and a request of 100 KB it
// tries 1024, 512 and 256 KB, and returns null at 128.
template<class LLAlloc>
TlsfPool* DynamicHeapAllocator<LLAlloc>::CreatePool(PoolList& list, size_t requestSize)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t attemptSize = m_PoolSize;
    uint8_t* memory = nullptr;
    for (;;)
    {
        memory = (uint8_t*)LLAlloc::Malloc(attemptSize);
        if (memory != nullptr)
            break;
        attemptSize /= 2;
        if (attemptSize <= 2 * requestSize)
            return nullptr;
    }
    TlsfPool* pool = (TlsfPool*)LLAlloc::Malloc(sizeof(TlsfPool));
    if (pool == nullptr)
    {
        // Nothing is linked or counted yet, so giving back the memory is all the undoing needed.
        LLAlloc::Free(memory);
        return nullptr;
    }
    pool->control = tlsf::CreateWithPool(memory, attemptSize);
    if (pool->control == nullptr)
    {
        LLAlloc::Free(memory);
        LLAlloc::Free(pool);
        return nullptr;
    }
    pool->memory = memory;
    pool->size = (uint32_t)attemptSize;
    pool->allocationCount = 0;
    if (list.front == nullptr)
    {
        pool->next = pool;
        pool->prev = pool;
    }
    else
    {
        TlsfPool* front = list.front;
        pool->next = front;
        pool->prev = front->prev;
        front->prev->next = pool;
        front->prev = pool;
    }
    // The new pool becomes the front, so following requests try it first.
    list.front = pool;
    m_TotalReservedBytes += attemptSize;
    ListPools();
    return pool;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReleasePool(PoolList& list, TlsfPool* pool)
{
    Mutex::AutoLock lock(m_Mutex);
    // A lone pool leaves an empty list, which the walks recognise by a null front.
    if (pool->next == pool)
        list.front = nullptr;
    else
    {
        pool->prev->next = pool->next;
        pool->next->prev = pool->prev;
        if (list.front == pool)
            list.front = pool->next;
    }
    m_TotalReservedBytes -= pool->size;
    // Unlisted before its memory goes, so that the cache's ownership test never finds a pointer
    // in memory the system heap may hand out again.
    ListPools();
    LLAlloc::Free(pool->memory);
    LLAlloc::Free(pool);
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateFromPool(TlsfPool* pool, size_t size, size_t alignment)
{
    // Memalign is used only for alignments above the one that TLSF blocks have anyway.
    void* p = alignment > (size_t)tlsf::kAlignSize ? tlsf::Memalign(pool->control, alignment, size) : tlsf::Malloc(pool->control, size);
    if (p != nullptr)
    {
        // Counts the real block size, not the requested one, because freeing can read the same
        // figure back from the pointer alone.
        CountAllocation(tlsf::BlockSize(p));
        pool->allocationCount++;
    }
    return p;
}

// Gives the request its own system allocation, with room for a header and alignment padding, plus
// a separate record that links it into m_LargeAllocations. Returns null on overflow or when the
// system heap keeps refusing.
template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLarge(size_t size, size_t alignment)
{
    size_t total;
    if (AddOverflows(size, alignment + 7, &total))
        return nullptr;
    void* raw = nullptr;
    for (int attempt = 1;; ++attempt)
    {
        raw = LLAlloc::Malloc(total);
        if (raw != nullptr)
            break;
        // Up to five tries are made, with pauses of 0.05, 0.1, 0.15 and 0.2 between them, so that
        // memory released elsewhere in the meantime can still serve the request.
        if (attempt > 4)
        {
            PrintfConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", (unsigned long long)size);
            return nullptr;
        }
        PrintfConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", attempt, (unsigned long long)size);
        Thread::Sleep(0.05 * attempt);
    }
    LargeAllocation* record = (LargeAllocation*)LLAlloc::Malloc(sizeof(LargeAllocation));
    if (record == nullptr)
    {
        LLAlloc::Free(raw);
        return nullptr;
    }
    // The user pointer can differ from raw: lookups compare userPtr, while the system heap must
    // get rawStart back.
    void* user = AllocationHeader::Init(raw, size, alignment);
    record->rawStart = raw;
    record->userPtr = user;
    record->totalSize = total;
    record->requestedSize = size;
    {
        Mutex::AutoLock lock(m_Mutex);
        record->next = m_LargeAllocations;
        m_LargeAllocations = record;
        // The requested bytes count as reserved and the remainder as bookkeeping; TryDeallocate
        // subtracts the same two amounts from the record.
        m_TotalReservedBytes += size;
        m_BookKeepingMemoryUsage += total - size;
        CountAllocation(size);
    }
    return user;
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    // Any alignment up to 16: every kept block is 16-byte aligned.
    if (alignment <= 16)
    {
        // Tried before the lock and with the size as requested; a miss falls through to the full
        // path.
        if (void* p = TryAllocateFromCache(size))
            return p;
    }
    ConditionalLock lock(m_Mutex, m_UseLocking);

    // With a granularity of 0, RoundUp would add the largest size_t and report overflow for any
    // non-zero size.
    if (alignment == 0)
        alignment = 1;
    bool ok = RoundUp(size, alignment, &size);
    if (ok && size > 32)
    {
        // The step is the largest power of two not above size / 32, so rounding adds less than
        // 1/32 of the size. A size of 5008 gives 156, log2 7 and a step of 128, so it becomes
        // 5120. Sizes above 32 keep the argument of clz non-zero, as it requires.
        int log2 = 63 - __builtin_clzll((unsigned long long)(size / 32));
        ok = RoundUp(size, (size_t)1 << log2, &size);
    }
    if (!ok)
    {
        LogString("Size overflow in allocator.", 0, "", __LINE__, kLogModeError | kLogModeErrorDetail);
        return nullptr;
    }

    if (m_SmallBlocks != nullptr)
    {
        // Null means that the front end did not serve this request, and the pools take over.
        void* p = m_SmallBlocks->Allocate(size, alignment);
        if (p != nullptr)
            return p;
    }

    // The limits below depend on the pool size. At 1024 KB, a request of 200 KB may search every
    // pool in its list, one of 300 KB tries the front pool and then a new one, and one of 600 KB
    // tries the front pool and then gets a separate allocation.
    PoolList& list = GetPoolList(size);
    void* p = nullptr;
    if (size < m_PoolSize && list.front != nullptr)
        p = AllocateFromPool(list.front, size, alignment);

    if (p == nullptr && size < m_PoolSize / 4 && list.front != nullptr)
    {
        // From the pool promoted longest ago towards the front.
        TlsfPool* pool = list.front->prev;
        while (pool != list.front)
        {
            TlsfPool* previous = pool->prev;
            p = AllocateFromPool(pool, size, alignment);
            if (p != nullptr)
            {
                // Brings the pool that had room to the front, where the next request looks first.
                MoveToFront(list, pool);
                break;
            }
            pool = previous;
        }
    }

    if (p == nullptr && 2 * size < m_PoolSize)
    {
        TlsfPool* pool = CreatePool(list, size);
        if (pool != nullptr)
            p = AllocateFromPool(pool, size, alignment);
    }

    if (p == nullptr)
        p = AllocateLarge(size, alignment);
    return p;
}

// Matches only the exact user pointer, not an address inside the block. On a match, previous
// receives null if the record is the head; without a match it is not written.
template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::LargeAllocation* DynamicHeapAllocator<LLAlloc>::FindLarge(const void* p, LargeAllocation** previous) const
{
    LargeAllocation* prev = nullptr;
    for (LargeAllocation* a = m_LargeAllocations; a != nullptr; a = a->next)
    {
        if (a->userPtr == p)
        {
            if (previous)
                *previous = prev;
            return a;
        }
        prev = a;
    }
    return nullptr;
}

// Returns false only when no owner is found, and in that case changes nothing. Null counts as
// handled.
template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    ConditionalLock lock(m_Mutex, m_UseLocking);

    if (m_SmallBlocks != nullptr && m_SmallBlocks->TryDeallocate(p))
        return true;

    if (TlsfPool* pool = FindPoolContaining(p))
    {
        // The size has to be read before the block is freed.
        CountDeallocation(tlsf::BlockSize(p));
        tlsf::Free(pool->control, p);
        if (--pool->allocationCount == 0)
            ReleasePool(ListOf(pool), pool);
        return true;
    }

    // Taken even when locking is off, because queries from other threads walk this list under the
    // mutex.
    Mutex::AutoLock listLock(m_Mutex);
    LargeAllocation* previous = nullptr;
    LargeAllocation* record = FindLarge(p, &previous);
    if (record == nullptr)
        return false;
    if (previous)
        previous->next = record->next;
    else
        m_LargeAllocations = record->next;
    m_TotalReservedBytes -= record->requestedSize;
    m_BookKeepingMemoryUsage -= record->totalSize - record->requestedSize;
    CountDeallocation(record->requestedSize);
    LLAlloc::Free(record->rawStart);
    LLAlloc::Free(record);
    return true;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Deallocate(void* p)
{
    TryDeallocate(p);
}

// Follows the realloc convention: null allocates and size 0 frees. A pool block is first resized
// within its own pool; large and small-block allocations go straight to MoveToNewBlock.
template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    ConditionalLock lock(m_Mutex, m_UseLocking);
    if (alignment == 0)
        alignment = 1;

    size_t oldSize = 0;
    if (TlsfPool* pool = FindPoolContaining(p))
    {
        size_t oldBlock = tlsf::BlockSize(p);
        size_t rounded;
        if (RoundUp(size, alignment, &rounded))
        {
            // A null result must leave p intact, because the move below still uses it. On success
            // allocationCount stays as it is, since one block of this pool has replaced another.
            void* q = tlsf::ReallocAligned(pool->control, p, alignment, rounded);
            if (q != nullptr)
            {
                size_t newBlock = tlsf::BlockSize(q);
                CountDeallocation(oldBlock);
                CountAllocation(newBlock);
                return q;
            }
        }
        oldSize = oldBlock;
    }
    else
    {
        Mutex::AutoLock listLock(m_Mutex);
        LargeAllocation* record = FindLarge(p, nullptr);
        if (record == nullptr)
        {
            if (m_SmallBlocks != nullptr && m_SmallBlocks->Contains(p))
                oldSize = m_SmallBlocks->GetPtrSize(p);
            else
                return nullptr; // not ours: its size is unknown, so it cannot be moved
        }
        else
            oldSize = record->requestedSize;
    }

    return this->MoveToNewBlock(p, oldSize, size, alignment);
}

// For pools this is only a range test, so it does not prove that the pointer is the start of a
// live block.
template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::Contains(const void* p) const
{
    ConditionalLock lock(m_Mutex, NeedsQueryLock());
    if (m_SmallBlocks != nullptr && m_SmallBlocks->Contains(p))
        return true;
    if (FindPoolContaining(p) != nullptr)
        return true;
    return FindLarge(p, nullptr) != nullptr;
}

template<class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    ConditionalLock lock(m_Mutex, NeedsQueryLock());
    if (m_SmallBlocks != nullptr && m_SmallBlocks->Contains(p))
        return m_SmallBlocks->GetPtrSize(p);
    if (FindPoolContaining(p) != nullptr)
        return tlsf::BlockSize(p);
    // Whatever is in neither the front end nor a pool is taken for a large allocation and its
    // header is read, so p must come from this allocator.
    return AllocationHeader::GetRequestedSize(p);
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::CheckIntegrity()
{
    ConditionalLock lock(m_Mutex, m_UseLocking);
    const PoolList* lists[2] = {&m_SmallPools, &m_LargePools};
    bool sound = true;
    for (const PoolList* list : lists)
    {
        TlsfPool* pool = list->front;
        if (pool == nullptr)
            continue;
        do
        {
            if (tlsf::Check(pool->control) != 0 || tlsf::CheckPool(pool->control) != 0)
                sound = false;
            pool = pool->next;
        }
        while (pool != list->front);
    }
    // Callers learn the outcome from this field, since the return value is true either way. One
    // bad pool is enough to clear it, and the remaining pools are still checked.
    m_LastIntegritySound = sound;
    return true;
}

template<class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetPoolCount() const
{
    // Locks regardless of m_UseLocking, so the count can be taken from any thread.
    ConditionalLock lock(m_Mutex, true);
    int count = 0;
    const PoolList* lists[2] = {&m_SmallPools, &m_LargePools};
    for (const PoolList* list : lists)
    {
        TlsfPool* pool = list->front;
        if (pool == nullptr)
            continue;
        do
        {
            count++;
            pool = pool->next;
        }
        while (pool != list->front);
    }
    return count;
}

template<class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetLargeBlockCount() const
{
    ConditionalLock lock(m_Mutex, true);
    int count = 0;
    for (LargeAllocation* a = m_LargeAllocations; a != nullptr; a = a->next)
        count++;
    return count;
}
