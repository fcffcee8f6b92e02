#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/ThreadStatisticsSlot.h"
#include "Runtime/Memory/ZolvaDefaultAllocatorImpl.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/CommandLine.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
    const char* const kMemLabelNames[kMemLabelCount] =
    {
#define ZOLVA_LABEL_NAME(name) #name,
#define ZOLVA_LABEL_NO_NAME(name) "",
        ZOLVA_MEM_LABEL_LIST(ZOLVA_LABEL_NAME, ZOLVA_LABEL_NO_NAME)
#undef ZOLVA_LABEL_NAME
#undef ZOLVA_LABEL_NO_NAME
    };

    // The manager and every allocator it creates are carved from this arena in creation order
    // and never returned, so the manager's bookkeeping never touches the heap and works before
    // any static constructor has run.
    typedef ZolvaDefaultAllocator<LowLevelAllocator> DefaultAllocator;
    typedef TLSAllocator<StackAllocator> TempAllocator;

    template<class T> constexpr size_t ArenaCost() { return sizeof(T) + alignof(T); }

    // The manager with its bootstrap allocator and lock, plus the larger configuration.
    constexpr size_t kStandardConfigurationCost = 4 * ArenaCost<DefaultAllocator>() + 2 * ArenaCost<ThreadsafeLinearAllocator>()
        + ArenaCost<IphoneNewLabelAllocator>() + ArenaCost<TempAllocator>();
    constexpr size_t kDebugConfigurationCost = ArenaCost<DebugAllocator>() + ArenaCost<TempAllocator>();
    constexpr size_t kArenaSize = ArenaCost<MemoryManager>() + ArenaCost<DynamicHeapAllocator<LowLevelAllocator> >() + ArenaCost<Mutex>()
        + (kStandardConfigurationCost > kDebugConfigurationCost ? kStandardConfigurationCost : kDebugConfigurationCost);
    alignas(64) unsigned char s_Arena[kArenaSize];
    size_t s_ArenaUsed = 0;

    void* CarveFromArena(size_t size, size_t alignment)
    {
        size_t start = (s_ArenaUsed + alignment - 1) & ~(alignment - 1);
        if (start + size > kArenaSize)
        {
            static const char kMessage[] = "Memory manager: static arena exhausted\n";
            fwrite(kMessage, 1, sizeof(kMessage) - 1, stderr);
            abort();
        }
        s_ArenaUsed = start + size;
        return s_Arena + start;
    }

    template<class T, class... Args>
    T* CreateInArena(Args&&... args)
    {
        return new (CarveFromArena(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
    }

    MemoryManager* s_MemoryManager = nullptr;
    // Per label, the system-heap default allocator that serves it directly, else null (debug
    // allocator, bootstrap, other kinds, no manager). Kept outside the manager so that the common
    // path reaches the allocator in one load.
    // Atomic, as are the two below: another thread's free may read them while the main thread's
    // shut-down clears them.
    std::atomic<DefaultAllocator*> s_DirectDefaults[kMemLabelCount];
    // The job-temporary allocators of the standard configuration (labels 2 and 4), whose common
    // case the entry points call directly; null otherwise.
    std::atomic<ThreadsafeLinearAllocator*> s_DirectLinear[kMemTempBackgroundJobAllocId + 1];
    // The allocator behind operator new and delete while it serves label 9 of an initialised
    // standard configuration, else null: the program's most frequent allocations skip the
    // general path's checks and its virtual call.
    std::atomic<IphoneNewLabelAllocator*> s_DirectNewDelete{nullptr};
    pthread_t s_MainThread;

    // The general paths read the label table and the allocator list, which the main thread's
    // shut-down rewrites while other threads may still allocate or free (a network worker
    // letting go of its last block, say). A thread other than the main one counts itself in for
    // the time it is on a general path; the shut-down raises the flag, waits until none is
    // inside, and lowers it when the tables are settled, and a thread arriving meanwhile waits
    // for that. The direct paths need no such care: the allocators they reach outlive the
    // shut-down (the temporary job allocators aside, whose blocks never outlive the jobs).
    std::atomic<bool> s_ShuttingDown{false};
    std::atomic<int> s_GeneralPathUsers{0};
    thread_local int t_GeneralPathDepth = 0;

    class GeneralPathGuard
    {
    public:
        explicit GeneralPathGuard(const MemoryManager& manager)
        {
            // Nested calls (an allocator asking the manager for its own memory) and the main
            // thread, which runs the shut-down, pass straight through.
            if (t_GeneralPathDepth++ != 0 || manager.IsMainThread())
                return;
            m_Counted = true;
            for (;;)
            {
                while (s_ShuttingDown.load(std::memory_order_seq_cst))
                    sched_yield();
                s_GeneralPathUsers.fetch_add(1, std::memory_order_seq_cst);
                if (!s_ShuttingDown.load(std::memory_order_seq_cst))
                    return;
                s_GeneralPathUsers.fetch_sub(1, std::memory_order_seq_cst);
            }
        }
        ~GeneralPathGuard()
        {
            --t_GeneralPathDepth;
            if (m_Counted)
                s_GeneralPathUsers.fetch_sub(1, std::memory_order_release);
        }
        GeneralPathGuard(const GeneralPathGuard&) = delete;
        GeneralPathGuard& operator=(const GeneralPathGuard&) = delete;

    private:
        bool m_Counted = false;
    };

    // Allocation counters. Each thread counts in its own thread-local words (threadslots'
    // cumulative counts), so counting costs no locked instruction; the process-wide numbers are
    // their sums. Threads without a slot of their own also count in two shared words. A block
    // is counted once: as a heap block or as one of the temporary allocators' (the inline
    // temporary path counts its own); the total is their sum, so the heap path bumps one word.
    enum { kCountTemporary = 0, kCountHeap = 1 };
    std::atomic<uint64_t> s_SharedCounts[2];

    __attribute__((noinline)) void CountSharedAllocation(bool servedByTemporaryAllocator)
    {
        s_SharedCounts[servedByTemporaryAllocator ? kCountTemporary : kCountHeap].fetch_add(1, std::memory_order_relaxed);
    }

    // For a thread that holds a slot of its own.
    inline void BumpHeapAllocationCounts()
    {
        threadslots::Bump(kCountHeap);
    }

    inline void CountAllocation(bool servedByTemporaryAllocator, int index)
    {
        threadslots::Bump(servedByTemporaryAllocator ? kCountTemporary : kCountHeap);
        if (__builtin_expect(index == threadslots::kSharedSlot, 0))
            CountSharedAllocation(servedByTemporaryAllocator);
    }

    inline void CountAllocation(bool servedByTemporaryAllocator)
    {
        CountAllocation(servedByTemporaryAllocator, threadslots::CurrentSlot());
    }

    uint64_t SumCounters(int which)
    {
        return threadslots::SumCumulative(which) + s_SharedCounts[which].load(std::memory_order_relaxed);
    }

    inline bool IsServedByTemporaryAllocator(int32_t identifier)
    {
        return identifier == kMemTempAllocId || identifier == kMemTempJobAllocId || identifier == kMemTempBackgroundJobAllocId;
    }

    // At least 16 and any larger power of two unchanged; 0 means no requirement.
    inline size_t EffectiveAlignment(size_t align)
    {
        if (align == 0)
            return kDefaultMemoryAlignment;
        return ((align - 1) | 15) + 1;
    }

    // Rejects sizes for which size + alignment + 64 KB would pass 2^64 - 1.
    inline bool SizeOverflows(size_t size, size_t align)
    {
        size_t sum;
        return __builtin_add_overflow(size, align, &sum) || __builtin_add_overflow(sum, (size_t)65536, &sum);
    }

    const uintptr_t kCustomSlotLinkLimit = kMemCustomLabelSlotCount; // values up to this are free-list links
}

// Instantiated here so that the label dispatch below can call it without a virtual hop.
template class ZolvaDefaultAllocator<LowLevelAllocator>;

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount)
        return kMemLabelNames[label.identifier];
    return "Custom";
}

MemoryManager& GetMemoryManager()
{
    if (__builtin_expect(s_MemoryManager == nullptr, 0))
    {
        s_MainThread = pthread_self();
        s_MemoryManager = CreateInArena<MemoryManager>();
    }
    return *s_MemoryManager;
}

MemoryManager::MemoryManager()
    : m_IsInitialized(false)
    , m_IsTempAllocatorReady(false)
    , m_IsDebugAllocator(false)
    , m_TempAllocator(nullptr)
    , m_BootstrapAllocator(nullptr)
    , m_NumAllocators(0)
    , m_NumRetiredAllocators(0)
    , m_NextFreeCustomAllocatorIndex(0)
    , m_CustomAllocatorMutex(nullptr)
{
    LowLevelAllocator::FixMapThreshold();
    for (int i = 0; i < 4; ++i)
        m_SystemHeapDefaults[i] = nullptr;
    for (int i = 0; i < kMaxAllocators; ++i)
        m_Allocators[i] = nullptr;
    DynamicHeapAllocator<LowLevelAllocator>* bootstrap = CreateInArena<DynamicHeapAllocator<LowLevelAllocator> >(1024 * 1024, 0, true, nullptr, "ALLOC_FALLBACK");
    // Never destroyed, so threads may keep its freed blocks for their next requests.
    bootstrap->EnableThreadCache();
    m_BootstrapAllocator = bootstrap;
    m_CustomAllocatorMutex = CreateInArena<Mutex>();
    for (int i = 0; i < kMemCustomLabelSlotCount; ++i)
        m_CustomAllocators[i] = (uintptr_t)(i + 1);
    for (int i = 0; i < kMemLabelCount; ++i)
    {
        m_Labels[i].allocator = m_BootstrapAllocator;
        SetDirectDefault(i, nullptr);
        m_Labels[i].substituteLabel = 0;
    }
}

bool MemoryManager::IsMainThread() const
{
    // The thread layer knows the main thread once its start-up hook ran; before that (the
    // manager can be first used by the standard library's own initialisers) it is the thread
    // that constructed the manager.
    if (Thread::GetMainThreadID() != (Thread::ThreadID)0)
        return Thread::CurrentThreadIsMainThread();
    return pthread_equal(pthread_self(), s_MainThread) != 0;
}

BaseAllocator* MemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= (uint32_t)kMaxAllocators)
    {
        static const char kMessage[] = "Memory manager: too many allocators\n";
        fwrite(kMessage, 1, sizeof(kMessage) - 1, stderr);
        abort();
    }
    m_Allocators[m_NumAllocators++] = allocator;
    return allocator;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelId label)
{
    int32_t id = label.identifier;
    if (id >= kMemFirstCustomLabel)
    {
        if (id >= kMemLabelMax)
            return nullptr;
        uintptr_t slot = m_CustomAllocators[id - kMemFirstCustomLabel];
        return slot <= kCustomSlotLinkLimit ? nullptr : (BaseAllocator*)slot;
    }
    if (id < 0)
        return nullptr;
    if (m_IsDebugAllocator && m_IsInitialized && m_NumAllocators > 0)
        return m_Allocators[0];
    return m_Labels[id].allocator;
}

MemLabelId MemoryManager::GetSubstituteLabel(MemLabelId label) const
{
    int32_t id = label.identifier;
    if (id >= 0 && id < kMemLabelCount && m_Labels[id].substituteLabel != 0)
        return MakeMemLabel(m_Labels[id].substituteLabel);
    return label;
}

void MemoryManager::ReportOverflow(int options, int line)
{
    int mode = (options & kAllocateOptionReturnNullIfOutOfMemory) ? kLogModeScriptWarning : (kLogModeError | kLogModeErrorDetail);
    LogString("Overflow in memory allocator.", 0, "", line, mode);
}

// The slot is read as it is: a thread without a slot of its own yet, or in the shared one,
// takes the full path, so that the common pair makes no call and counts with plain stores.
// The job-temporary labels' shared chunks, kept out of line so that the default allocator's
// cached path needs no saved registers.
void MemoryManager::SetDirectDefault(int label, DefaultAllocator* allocator)
{
    s_DirectDefaults[label].store(allocator, std::memory_order_release);
}

__attribute__((noinline)) void* MemoryManager::TryAllocateDirectLinear(size_t size, MemLabelId label)
{
    MemoryManager* manager = s_MemoryManager;
    if (manager == nullptr)
        return nullptr;
    if (label.identifier == kMemBootstrapId)
    {
        // The bootstrap allocator is never destroyed and label 130 keeps it through shut-down,
        // so its label needs none of the general path's checks beyond the size test.
        DynamicHeapAllocator<LowLevelAllocator>* bootstrap = static_cast<DynamicHeapAllocator<LowLevelAllocator>*>(manager->m_BootstrapAllocator);
        if (!manager->m_IsInitialized || manager->m_Labels[kMemBootstrapId].allocator != bootstrap)
            return nullptr;
        void* p = bootstrap->TryAllocateFromCache(size);
        if (p == nullptr && size - 1 < ((size_t)1 << 48))
            p = bootstrap->DynamicHeapAllocator<LowLevelAllocator>::Allocate(size, kDefaultMemoryAlignment);
        if (p != nullptr)
            threadslots::Bump(kCountHeap);
        return p;
    }
    ThreadsafeLinearAllocator* linear = (uint32_t)label.identifier <= (uint32_t)kMemTempBackgroundJobAllocId ? s_DirectLinear[label.identifier].load(std::memory_order_acquire) : nullptr;
    void* p = linear != nullptr && manager->m_Labels[label.identifier].allocator == linear ? linear->TryAllocateInChunk(size != 0 ? size : 1, kDefaultMemoryAlignment) : nullptr;
    if (p != nullptr)
        threadslots::Bump(kCountTemporary);
    return p;
}

__attribute__((noinline)) bool MemoryManager::TryFreeDirectLinear(void* ptr, MemLabelId label)
{
    MemoryManager* manager = s_MemoryManager;
    if (manager == nullptr)
        return false;
    if (label.identifier == kMemBootstrapId)
    {
        DynamicHeapAllocator<LowLevelAllocator>* bootstrap = static_cast<DynamicHeapAllocator<LowLevelAllocator>*>(manager->m_BootstrapAllocator);
        return ptr != nullptr && manager->m_IsInitialized && manager->m_Labels[kMemBootstrapId].allocator == bootstrap
            && (bootstrap->TryFreeToCache(ptr) || bootstrap->DynamicHeapAllocator<LowLevelAllocator>::TryDeallocate(ptr));
    }
    ThreadsafeLinearAllocator* linear = (uint32_t)label.identifier <= (uint32_t)kMemTempBackgroundJobAllocId ? s_DirectLinear[label.identifier].load(std::memory_order_acquire) : nullptr;
    return linear != nullptr && manager->m_Labels[label.identifier].allocator == linear && linear->TryFreeInChunk(ptr);
}

__attribute__((always_inline)) inline void* MemoryManager::TryAllocateDirect(size_t size, size_t align, MemLabelId label)
{
    const int slot = threadslots::t_Slot;
    if (__builtin_expect((uint32_t)label.identifier >= (uint32_t)kMemLabelCount || align > kDefaultMemoryAlignment || (uint32_t)slot >= (uint32_t)threadslots::kSlotCount, 0))
        return nullptr;
    DefaultAllocator* direct = s_DirectDefaults[label.identifier].load(std::memory_order_acquire);
    if (direct == nullptr)
    {
        if (label.identifier != kMemNewDeleteId)
            return TryAllocateDirectLinear(size, label);
        if (s_DirectNewDelete.load(std::memory_order_acquire) == nullptr)
            return nullptr;
        void* p = IphoneNewLabelAllocator::TryAllocateCached(size);
        if (p != nullptr)
            BumpHeapAllocationCounts();
        return p;
    }
    void* p = direct->DefaultAllocator::TryAllocateCached(size, slot);
    if (p != nullptr)
        BumpHeapAllocationCounts();
    return p;
}

__attribute__((always_inline)) inline bool MemoryManager::TryFreeDirect(void* ptr, MemLabelId label)
{
    const int slot = threadslots::t_Slot;
    if (__builtin_expect((uint32_t)label.identifier >= (uint32_t)kMemLabelCount || (uint32_t)slot >= (uint32_t)threadslots::kSlotCount, 0))
        return false;
    DefaultAllocator* direct = s_DirectDefaults[label.identifier].load(std::memory_order_acquire);
    if (direct == nullptr)
    {
        if (label.identifier != kMemNewDeleteId)
            return TryFreeDirectLinear(ptr, label);
        return s_DirectNewDelete.load(std::memory_order_acquire) != nullptr && IphoneNewLabelAllocator::TryFreeCached(ptr);
    }
    return direct->DefaultAllocator::TryFreeCached(ptr, slot);
}

void* MemoryManager::Allocate(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    // Common paths: the calling thread's temporary stack when the block fits it, and labels
    // served by a system-heap default allocator at ordinary sizes and alignments.
    if (label.identifier == kMemTempAllocId)
    {
        // Counted by the stack itself (summed in the counter queries).
        if (void* p = tempstack::TryAllocateForLabel(size, align))
            return p;
    }
    else if (__builtin_expect((uint32_t)label.identifier < (uint32_t)kMemLabelCount, 1))
    {
        DefaultAllocator* direct = s_DirectDefaults[label.identifier].load(std::memory_order_acquire);
        if (direct != nullptr && size - 1 < ((size_t)1 << 48) && align <= kDefaultMemoryAlignment)
        {
            void* p = direct->DefaultAllocator::Allocate(size, kDefaultMemoryAlignment);
            if (__builtin_expect(p != nullptr, 1))
            {
                CountAllocation(false);
                return p;
            }
        }
        else if (label.identifier == kMemNewDeleteId && size - 1 < ((size_t)1 << 48) && align <= kDefaultMemoryAlignment)
        {
            IphoneNewLabelAllocator* newDelete = s_DirectNewDelete.load(std::memory_order_acquire);
            void* p = newDelete != nullptr ? newDelete->IphoneNewLabelAllocator::Allocate(size, kDefaultMemoryAlignment) : nullptr;
            if (__builtin_expect(p != nullptr, 1))
            {
                CountAllocation(false);
                return p;
            }
        }
    }
    return AllocateGeneral(size, align, label, options, file, line);
}

void* MemoryManager::AllocateGeneral(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    GeneralPathGuard guard(*this);
    for (;;)
    {
        if (size == 0)
            size = 1;
        align = EffectiveAlignment(align);
        if (SizeOverflows(size, align))
        {
            ReportOverflow(options, __LINE__);
            return nullptr;
        }

        if (!m_IsInitialized)
        {
            void* p = m_BootstrapAllocator->Allocate(size, align);
            if (p != nullptr)
                CountAllocation(false);
            return p;
        }

        if (label.identifier == kMemTempAllocId)
        {
            void* p = m_TempAllocator != nullptr ? m_TempAllocator->Allocate(size, align) : nullptr;
            if (p != nullptr)
            {
                CountAllocation(true);
                return p;
            }
            // No stack allocator on this thread: start over as temporary overflow.
            label = kMemTempOverflow;
            continue;
        }

        BaseAllocator* allocator = GetAllocator(label);
        void* p = allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
        if (p != nullptr)
        {
            CountAllocation(IsServedByTemporaryAllocator(label.identifier));
            return p;
        }
        if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            ReportOutOfMemory(size, align, label, line, file);
        return nullptr;
    }
}

void MemoryManager::Deallocate(void* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    if (label.identifier == kMemTempAllocId)
    {
        if (tempstack::TryFreeForLabel(ptr))
            return;
    }
    else if (__builtin_expect((uint32_t)label.identifier < (uint32_t)kMemLabelCount, 1))
    {
        DefaultAllocator* direct = s_DirectDefaults[label.identifier].load(std::memory_order_acquire);
        if (direct != nullptr && direct->DefaultAllocator::TryDeallocate(ptr))
            return;
        if (label.identifier == kMemNewDeleteId)
        {
            IphoneNewLabelAllocator* newDelete = s_DirectNewDelete.load(std::memory_order_acquire);
            if (newDelete != nullptr && newDelete->IphoneNewLabelAllocator::TryDeallocate(ptr))
                return;
        }
    }
    DeallocateGeneral(ptr, label);
}

void MemoryManager::DeallocateGeneral(void* ptr, MemLabelId label)
{
    GeneralPathGuard guard(*this);
    if (!m_IsInitialized)
    {
        FreeByOwner(ptr);
        return;
    }

    int32_t id = label.identifier;
    if (id == kMemTempAllocId)
    {
        if (m_TempAllocator != nullptr && m_TempAllocator->TryDeallocate(ptr))
            return;
        id = kMemTempOverflowId;
    }

    if (id >= 0 && id <= kMemTempBackgroundJobAllocId)
    {
        BaseAllocator* allocator = GetAllocator(MakeMemLabel(id));
        if (allocator != nullptr)
            allocator->Deallocate(ptr);
        return;
    }

    BaseAllocator* allocator = GetAllocator(MakeMemLabel(id));
    if (allocator != nullptr && allocator->TryDeallocate(ptr))
        return;
    FreeByOwner(ptr);
}

void* MemoryManager::Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    align = EffectiveAlignment(align);
    if (SizeOverflows(size, align))
    {
        ReportOverflow(options, __LINE__);
        return nullptr;
    }

    GeneralPathGuard guard(*this);
    if (!m_IsInitialized)
    {
        void* p = nullptr;
        if (m_BootstrapAllocator->Contains(ptr))
            p = m_BootstrapAllocator->Reallocate(ptr, size, align);
        else
            return MoveToNewBlock(ptr, size, align, label, options, file, line);
        if (p != nullptr && p != ptr)
            CountAllocation(false);
        return p;
    }

    int32_t id = label.identifier;
    if (id >= 0 && id <= kMemTempBackgroundJobAllocId)
    {
        BaseAllocator* allocator = id == kMemTempAllocId ? m_TempAllocator : GetAllocator(label);
        void* p = allocator != nullptr ? allocator->Reallocate(ptr, size, align) : nullptr;
        if (p != nullptr)
        {
            if (p != ptr)
                CountAllocation(IsServedByTemporaryAllocator(id));
            return p;
        }
        // Retry once as temporary overflow. The block may not belong to the overflow label's
        // allocator (it may still sit in a thread's stack), so it is moved through its owner
        // when that allocator does not hold it.
        return ReallocateOwned(ptr, size, align, kMemTempOverflow, options, file, line);
    }

    return ReallocateOwned(ptr, size, align, label, options, file, line);
}

void* MemoryManager::ReallocateOwned(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator != nullptr && allocator->Contains(ptr))
    {
        void* p = allocator->Reallocate(ptr, size, align);
        if (p == nullptr)
        {
            if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
                ReportOutOfMemory(size, align, label, line, file);
            return nullptr;
        }
        if (p != ptr)
            CountAllocation(IsServedByTemporaryAllocator(label.identifier));
        return p;
    }
    return MoveToNewBlock(ptr, size, align, label, options, file, line);
}

void* MemoryManager::MoveToNewBlock(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    // The block's owner is needed for its size; without one the bytes to keep are unknown, so
    // the old block is left as it is and the request fails.
    BaseAllocator* owner = FindAllocatorContaining(ptr);
    if (owner == nullptr)
    {
        LogString("Reallocating a pointer that no allocator owns.", 0, "", __LINE__, kLogModeError | kLogModeErrorDetail);
        return nullptr;
    }
    void* p = Allocate(size, align, label, options, file, line);
    if (p == nullptr)
        return nullptr;
    size_t oldSize = owner->GetPtrSize(ptr);
    memcpy(p, ptr, oldSize < size ? oldSize : size);
    owner->Deallocate(ptr);
    return p;
}

BaseAllocator* MemoryManager::FindAllocatorContaining(const void* ptr)
{
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_BootstrapAllocator->Contains(ptr))
        return m_BootstrapAllocator;
    {
        Mutex::AutoLock lock(*m_CustomAllocatorMutex);
        for (int i = 0; i < kMemCustomLabelSlotCount; ++i)
        {
            uintptr_t slot = m_CustomAllocators[i];
            if (slot > kCustomSlotLinkLimit && ((BaseAllocator*)slot)->Contains(ptr))
                return (BaseAllocator*)slot;
        }
    }
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(ptr))
        return m_TempAllocator;
    for (uint32_t i = 0; i < m_NumRetiredAllocators; ++i)
    {
        if (m_RetiredAllocators[i]->Contains(ptr))
            return m_RetiredAllocators[i];
    }
    return nullptr;
}

void MemoryManager::FreeByOwner(void* ptr)
{
    if (ptr == nullptr)
        return;
    BaseAllocator* owner = FindAllocatorContaining(ptr);
    if (owner != nullptr)
        owner->Deallocate(ptr);
    else if (m_IsInitialized)
        LowLevelAllocator::Free(ptr);
}

MemLabelId MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    uintptr_t slot = m_NextFreeCustomAllocatorIndex;
    if (allocator == nullptr || slot >= kCustomSlotLinkLimit)
        return kMemDefault;
    m_NextFreeCustomAllocatorIndex = m_CustomAllocators[slot];
    m_CustomAllocators[slot] = (uintptr_t)allocator;
    return MakeMemLabel((int32_t)(kMemFirstCustomLabel + slot));
}

void MemoryManager::RemoveCustomAllocator(MemLabelId label)
{
    int32_t slot = label.identifier - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kMemCustomLabelSlotCount)
        return;
    Mutex::AutoLock lock(*m_CustomAllocatorMutex);
    if (m_CustomAllocators[slot] <= kCustomSlotLinkLimit)
        return;
    m_CustomAllocators[slot] = m_NextFreeCustomAllocatorIndex;
    m_NextFreeCustomAllocatorIndex = (uintptr_t)slot;
}

void MemoryManager::InitializeMainThread()
{
    if (m_TempAllocator == nullptr)
        ThreadInitialize(kMainThreadTempBlockSize);
}

void MemoryManager::ThreadInitialize(size_t tempBlockSize)
{
    bool mainThread = IsMainThread();
    if (mainThread && m_TempAllocator == nullptr)
        InitializeDefaultAllocators();
    if (m_IsDebugAllocator || m_TempAllocator == nullptr)
        return;

    void* memory = Allocate(sizeof(StackAllocator), alignof(StackAllocator), kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    StackAllocator* stack = new (memory) StackAllocator(tempBlockSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_TempAllocator->ThreadInitialize(stack);
}

void MemoryManager::InitializeDefaultAllocators()
{
    if (CommandLineHasArgument("debugallocator"))
    {
        InitializeDebugAllocator();
        m_IsDebugAllocator = true;
    }
    else if (!m_IsDebugAllocator)
        InitializeStandardAllocators();

    BaseAllocator* temp = AddAllocator(CreateInArena<TempAllocator>("ALLOC_TEMP_THREAD"));
    m_Labels[kMemTempAllocId].allocator = temp;
    m_Labels[kMemTempAllocId].substituteLabel = kMemTempJobAllocId;
    m_TempAllocator = temp;

    // Labels whose allocator is one of the system-heap default allocators are served directly.
    for (int i = 0; i < kMemLabelCount; ++i)
    {
        DefaultAllocator* direct = nullptr;
        for (DefaultAllocator* candidate : m_SystemHeapDefaults)
            if (candidate != nullptr && m_Labels[i].allocator == candidate)
                direct = candidate;
        SetDirectDefault(i, direct);
    }
    if (m_Labels[kMemNewDeleteId].allocator != s_DirectNewDelete.load(std::memory_order_relaxed))
        s_DirectNewDelete.store(nullptr, std::memory_order_release);
    m_IsTempAllocatorReady = true;
    m_IsInitialized = true;
}

void MemoryManager::InitializeStandardAllocators()
{
    BaseAllocator* defaultAllocator = AddAllocator(CreateInArena<DefaultAllocator>("ALLOC_DEFAULT"));
    for (int i = 0; i < kMemLabelCount; ++i)
        m_Labels[i].allocator = defaultAllocator;

    ThreadsafeLinearAllocator* tempJob = CreateInArena<ThreadsafeLinearAllocator>(256 * 1024, 64, true, "ALLOC_TEMP_JOB");
    ThreadsafeLinearAllocator* tempBackgroundJob = CreateInArena<ThreadsafeLinearAllocator>(1024 * 1024, 64, false, "ALLOC_TEMP_BACKGROUND_JOB");
    s_DirectLinear[kMemTempJobAllocId].store(tempJob, std::memory_order_release);
    s_DirectLinear[kMemTempBackgroundJobAllocId].store(tempBackgroundJob, std::memory_order_release);
    m_Labels[kMemTempJobAllocId].allocator = AddAllocator(tempJob);
    m_Labels[kMemTempBackgroundJobAllocId].allocator = AddAllocator(tempBackgroundJob);
    IphoneNewLabelAllocator* newDelete = CreateInArena<IphoneNewLabelAllocator>("IOS new_delete");
    s_DirectNewDelete.store(newDelete, std::memory_order_release);
    m_Labels[kMemNewDeleteId].allocator = AddAllocator(newDelete);
    BaseAllocator* gameObject = AddAllocator(CreateInArena<DefaultAllocator>("ALLOC_GAMEOBJECT"));
    BaseAllocator* gfx = AddAllocator(CreateInArena<DefaultAllocator>("ALLOC_GFX"));
    BaseAllocator* profiler = AddAllocator(CreateInArena<DefaultAllocator>("ALLOC_PROFILER"));

    const int gfxLabels[] = {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId, kMemBatchedGeometryId, kMemTextureId};
    for (int id : gfxLabels)
        m_Labels[id].allocator = gfx;
    m_Labels[kMemBaseObjectId].allocator = gameObject;
    const int profilerLabels[] = {kMemProfilerId, kMemMemoryProfilerId, kMemMemoryProfilerStringId};
    for (int id : profilerLabels)
        m_Labels[id].allocator = profiler;
    m_Labels[kMemBootstrapId].allocator = m_BootstrapAllocator;

    m_SystemHeapDefaults[0] = (DefaultAllocator*)defaultAllocator;
    m_SystemHeapDefaults[1] = (DefaultAllocator*)gameObject;
    m_SystemHeapDefaults[2] = (DefaultAllocator*)gfx;
    m_SystemHeapDefaults[3] = (DefaultAllocator*)profiler;
}

void MemoryManager::InitializeDebugAllocator()
{
    DebugAllocator* debug = CreateInArena<DebugAllocator>("ALLOC_DEBUG");

    // The guard-page mode is the first character of the value after "-debugallocator".
    int mode = 2;
    int argc = GetCommandLineArgc();
    const char* const* argv = GetCommandLineArgv();
    for (int i = 1; argv != nullptr && i < argc; ++i)
    {
        if (argv[i] == nullptr || strcasecmp(argv[i], "-debugallocator") != 0)
            continue;
        const char* value = GetCommandLineValueArgument(i + 1);
        if (value != nullptr && value[0] == '0')
            mode = 0;
        else if (value != nullptr && value[0] == '1')
            mode = 1;
        break;
    }
    debug->SetProtectionMode(mode);
    AddAllocator(debug);
    for (int i = 0; i < kMemLabelCount; ++i)
        m_Labels[i].allocator = debug;
}

void MemoryManager::ThreadGoingIdle()
{
    // A chunk with nothing live in it still holds its whole block until its thread allocates
    // again: workers that slept holding chunks in different blocks kept the allocator from
    // reusing any of them, and it went on taking new blocks (16 of 256 KiB in the sample
    // scene, 4 with the chunks given back).
    for (ThreadsafeLinearAllocator* linear : s_DirectLinear)
        if (linear != nullptr)
            linear->ThreadCleanup();
}

void MemoryManager::ThreadCleanup()
{
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    m_BootstrapAllocator->ThreadCleanup();
    if (!IsMainThread())
        return;
    // A thread started a moment ago may not have set itself up yet: it does so before its
    // allocators go.
    Thread::WaitForThreadsStarting();

    // Other threads' general paths wait from here until the tables are settled.
    s_ShuttingDown.store(true, std::memory_order_seq_cst);
    while (s_GeneralPathUsers.load(std::memory_order_seq_cst) != 0)
        sched_yield();

    // Allocators whose blocks live in the system heap or in their own mappings are kept (their
    // memory is in the arena, never reused): blocks that outlive shut-down, such as those of
    // static objects destroyed later, are still given back through them. The temporary
    // allocators own the memory their blocks are in and go.
    BaseAllocator* newDelete = m_Labels[kMemNewDeleteId].allocator;
    m_TempAllocator = nullptr;
    m_IsTempAllocatorReady = false;
    m_IsInitialized = false;
    s_DirectNewDelete.store(nullptr, std::memory_order_release);
    for (int i = (int)m_NumAllocators - 1; i >= 0; --i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        bool outlives = allocator == newDelete || (m_IsDebugAllocator && i == 0);
        for (DefaultAllocator* candidate : m_SystemHeapDefaults)
            outlives = outlives || allocator == candidate;
        if (outlives && m_NumRetiredAllocators < (uint32_t)kMaxAllocators)
            m_RetiredAllocators[m_NumRetiredAllocators++] = allocator;
        else
            allocator->~BaseAllocator();
    }
    m_NumAllocators = 0;
    for (std::atomic<ThreadsafeLinearAllocator*>& linear : s_DirectLinear)
        linear.store(nullptr, std::memory_order_release);
    for (int i = 0; i < kMemLabelCount; ++i)
    {
        m_Labels[i].allocator = m_BootstrapAllocator;
        SetDirectDefault(i, nullptr);
        m_Labels[i].substituteLabel = 0;
    }
    s_ShuttingDown.store(false, std::memory_order_release);
}

void MemoryManager::MainThreadCleanup()
{
    ThreadCleanup();
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ThreadTempFrameMaintenance()
{
    if (m_TempAllocator != nullptr)
        m_TempAllocator->FrameMaintenance(false);
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file)
{
    const size_t kBufferSize = 32768;
    char stackBuffer[512];
    char* heapBuffer = (char*)Allocate(kBufferSize, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    size_t bufferSize = heapBuffer != nullptr ? kBufferSize : sizeof(stackBuffer);

    int length = snprintf(buffer, bufferSize,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happened at: Line:%d in %s\n",
        size, align, GetMemLabelName(label), line, file != nullptr ? file : "");

    if (length < 0 || (size_t)length >= bufferSize)
    {
        static const char kShortReport[] = "Could not allocate memory: System out of memory!\n";
        PrintfConsole("%s", kShortReport);
        LogString(kShortReport, 0, "", __LINE__, kLogModeOutOfMemoryReport);
    }
    else
    {
        size_t used = (size_t)length;
        static const char kOverview[] = "Memory overview\n\n";
        if (heapBuffer != nullptr && bufferSize - (used + 1) >= sizeof(kOverview))
        {
            memcpy(buffer + used, kOverview, sizeof(kOverview));
            used += sizeof(kOverview) - 1;
            for (uint32_t i = 0; i < m_NumAllocators; ++i)
            {
                BaseAllocator* allocator = m_Allocators[i];
                char line256[256];
                int n = snprintf(line256, sizeof(line256), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                    allocator->GetName(), allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
                if (n < 0 || n >= (int)sizeof(line256))
                    continue;
                if (used + (size_t)n + 1 > bufferSize)
                    break;
                memcpy(buffer + used, line256, (size_t)n + 1);
                used += (size_t)n;
            }
        }
        PrintfConsole("%s", buffer);
        LogString(buffer, 0, "", __LINE__, kLogModeOutOfMemoryReport);
    }

    if (heapBuffer != nullptr)
        Deallocate(heapBuffer, kMemTempAlloc);
}

BaseAllocator* MemoryManager::FindAllocatorByName(const char* name) const
{
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
    {
        if (strcmp(m_Allocators[i]->GetName(), name) == 0)
            return m_Allocators[i];
    }
    if (strcmp(m_BootstrapAllocator->GetName(), name) == 0)
        return m_BootstrapAllocator;
    return nullptr;
}

size_t MemoryManager::GetTotalAllocatedMemory() const
{
    size_t total = m_BootstrapAllocator->GetAllocatedMemorySize();
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetAllocatedMemorySize();
    return total;
}

size_t MemoryManager::GetTotalReservedMemory() const
{
    size_t total = m_BootstrapAllocator->GetReservedMemorySize();
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetReservedMemorySize();
    return total;
}

// The inline temporary path counts in the stacks (and for the thread in its stack storage).
uint64_t MemoryManager::GetAllocationCount() { return SumCounters(kCountTemporary) + SumCounters(kCountHeap) + TempAllocator::GetServedCount(); }
uint64_t MemoryManager::GetHeapAllocationCount() { return SumCounters(kCountHeap); }
uint64_t MemoryManager::GetThreadAllocationCount()
{
    return threadslots::t_Cumulative.value[kCountTemporary].load(std::memory_order_relaxed) +
           threadslots::t_Cumulative.value[kCountHeap].load(std::memory_order_relaxed) + tempstack::ThreadServedCount();
}
uint64_t MemoryManager::GetThreadHeapAllocationCount() { return threadslots::t_Cumulative.value[kCountHeap].load(std::memory_order_relaxed); }
size_t MemoryManager::GetArenaUsed() { return s_ArenaUsed; }
size_t MemoryManager::GetArenaSize() { return kArenaSize; }

// Free entry points.

void ReportAllocationSizeOverflow(int line)
{
    LogString("Overflow in memory allocator.", 0, "", line, kLogModeError | kLogModeErrorDetail);
}

// Flattened: the default label's direct path (manager dispatch, the allocator, its statistics)
// becomes one function with no call but the system heap's; the rare paths stay out of line.
void* MallocWithLabelDirect(size_t size, size_t align, MemLabelId label)
{
    return MemoryManager::TryAllocateDirect(size, align, label);
}

void* MallocWithLabelGeneral(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, align, label, options, file, line);
}

void* MallocWithLabelAligned(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, align, label, kAllocateOptionNone, file, line);
}

void* ReallocWithLabel(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, align, label, options, file, line);
}

bool FreeWithLabelDirect(void* ptr, MemLabelId label)
{
    return MemoryManager::TryFreeDirect(ptr, label);
}

void FreeWithLabelGeneral(void* ptr, MemLabelId label)
{
    GetMemoryManager().Deallocate(ptr, label);
}

void FreeWithLabelNoexcept(void* ptr, MemLabelId label) noexcept
{
    GetMemoryManager().Deallocate(ptr, label);
}

void* operator new(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, align, label, kAllocateOptionNone, file, line);
}

void operator delete(void* p, MemLabelId label, size_t align, const char* file, int line) noexcept
{
    GetMemoryManager().Deallocate(p, label);
}
