#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
    const uint64_t kOverflowFlag = 1ull << 8;
    const int kDistanceShift = 9;
    const uint64_t kDistanceMask = (1ull << 23) - 1;
    const int kTagShift = 32;
    const uint64_t kTagMask = 0xFFFFFFFull;
    const int kFrameSlotShift = 60;

    const char* const kLeakWarning =
        "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
    const char* const kLeakDebugHint =
        "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations";
    const char* const kRemainingAllocations =
        "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlockCount, bool reportLeaks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize > 0 ? blockSize : 0)
    , m_MaxBlockCount(maxBlockCount)
    , m_FrameSlot(0)
    , m_ReportLeaks(reportLeaks)
{
    // The block index has 8 bits in the information word.
    if (m_MaxBlockCount > 256)
        m_MaxBlockCount = 256;
    if (m_MaxBlockCount < 0)
        m_MaxBlockCount = 0;
    for (int i = 0; i < kFrameSlotCount; ++i)
    {
        m_FrameBaseline[i].store(0, std::memory_order_relaxed);
        for (int t = 0; t <= threadslots::kSlotCount; ++t)
            m_FrameCounters[t].live[i].store(0, std::memory_order_relaxed);
    }

    if (m_MaxBlockCount > 0)
    {
        m_Blocks = (Block*)malloc(sizeof(Block) * (size_t)m_MaxBlockCount);
        if (m_Blocks == nullptr)
        {
            m_MaxBlockCount = 0;
        }
        else
        {
            for (int i = 0; i < m_MaxBlockCount; ++i)
            {
                m_Blocks[i].memory = nullptr;
                new (&m_Blocks[i].state) std::atomic<uint64_t>(0);
            }
        }
    }

    // The first block exists from the start, so that the first requests do not overflow.
    if (m_MaxBlockCount > 0 && m_BlockSize > 0)
    {
        m_Blocks[0].memory = (char*)malloc((size_t)m_BlockSize);
        if (m_Blocks[0].memory != nullptr)
        {
            m_BlockCount.store(1, std::memory_order_release);
            m_CurrentBlock.store(0, std::memory_order_release);
        }
    }
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        free(m_Blocks[i].memory);
    free(m_Blocks);
}

uint32_t ThreadsafeLinearAllocator::GetBlockUsedBytes(int index) const
{
    return UsedBytes(m_Blocks[index].state.load(std::memory_order_acquire));
}

int ThreadsafeLinearAllocator::GetBlockLiveCount(int index) const
{
    return (int)LiveCount(m_Blocks[index].state.load(std::memory_order_acquire));
}

void* ThreadsafeLinearAllocator::PlaceAllocation(char* region, size_t size, size_t alignment, uint64_t infoLow, int frameSlot)
{
    char* user = (char*)(((uintptr_t)region + alignment + 15) & ~(uintptr_t)(alignment - 1));
    uint64_t distance = (uint64_t)(user - region);
    uint64_t* header = (uint64_t*)user - 2;
    header[0] = (uint64_t)size;
    header[1] = infoLow
        | ((distance & kDistanceMask) << kDistanceShift)
        | ((uint64_t)kLiveTag << kTagShift)
        | ((uint64_t)frameSlot << kFrameSlotShift);
    return user;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t total, size_t size, size_t alignment)
{
    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    char* region = (char*)MallocWithLabel(total, 16, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__);
    if (region == nullptr)
    {
        // Nothing was handed out, so nothing will lower the count again.
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    int slot = m_FrameSlot.load(std::memory_order_acquire);
    void* user = PlaceAllocation(region, size, alignment, kOverflowFlag, slot);
    CountFrameAllocation(slot, 1);
    return user;
}

void ThreadsafeLinearAllocator::CountFrameAllocation(int frameSlot, int64_t delta)
{
    int index = threadslots::CurrentSlot();
    threadslots::Add(m_FrameCounters[index].live[frameSlot & 3], delta, index == threadslots::kSharedSlot);
}

int64_t ThreadsafeLinearAllocator::SumFrameAllocations(int frameSlot) const
{
    int64_t total = 0;
    for (int i = 0; i <= threadslots::kSlotCount; ++i)
        total += m_FrameCounters[i].live[frameSlot & 3].load(std::memory_order_relaxed);
    return total;
}

int ThreadsafeLinearAllocator::GetFrameAllocationCount(int slot) const
{
    return (int)(SumFrameAllocations(slot) - m_FrameBaseline[slot & 3].load(std::memory_order_acquire));
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;
    size_t total = size + alignment + 15;
    if (total < size)
        return nullptr; // the request wraps the address space

    if (total >= (size_t)m_BlockSize)
        return AllocateOverflow(total, size, alignment);

    const uint64_t claim = kOneLive + total;
    for (;;)
    {
        int index = m_CurrentBlock.load(std::memory_order_acquire);
        if (index == -1)
            return AllocateOverflow(total, size, alignment);

        Block& block = m_Blocks[index];
        uint64_t state = block.state.fetch_add(claim, std::memory_order_acq_rel) + claim;
        uint32_t used = UsedBytes(state);
        if (used <= (uint32_t)m_BlockSize)
        {
            int slot = m_FrameSlot.load(std::memory_order_acquire);
            void* user = PlaceAllocation(block.memory + used - total, size, alignment, (uint64_t)index, slot);
            CountFrameAllocation(slot, 1);
            return user;
        }

        // The block is full: withdraw (its used bytes stay) and change blocks.
        block.state.fetch_sub(kOneLive, std::memory_order_acq_rel);
        bool overflow = false;
        {
            Mutex::AutoLock lock(m_Mutex);
            if (m_CurrentBlock.load(std::memory_order_acquire) == index)
            {
                AcquireBlock(index);
                int expected = index;
                if (m_CurrentBlock.load(std::memory_order_acquire) == index)
                    overflow = m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
            }
        }
        if (overflow)
            return AllocateOverflow(total, size, alignment);
    }
}

void ThreadsafeLinearAllocator::AcquireBlock(int observedIndex)
{
    // Called under m_Mutex. Leaves the current index unchanged when no block can be had.
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (i == observedIndex)
            continue;
        uint64_t state = m_Blocks[i].state.load(std::memory_order_acquire);
        if (LiveCount(state) != 0)
            continue;
        // Recycle only while nothing lives in it; a racing allocation makes this fail.
        if (!m_Blocks[i].state.compare_exchange_strong(state, 0, std::memory_order_acq_rel))
            continue;
        m_CurrentBlock.store(i, std::memory_order_release);
        return;
    }

    if (count < m_MaxBlockCount)
    {
        char* memory = (char*)malloc((size_t)m_BlockSize);
        if (memory != nullptr)
        {
            m_Blocks[count].memory = memory;
            m_Blocks[count].state.store(0, std::memory_order_release);
            m_BlockCount.store(count + 1, std::memory_order_release);
            m_CurrentBlock.store(count, std::memory_order_release);
        }
    }
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    uint64_t* header = (uint64_t*)p - 2;
    uint64_t info = header[1];
    if (((info >> kTagShift) & kTagMask) != kLiveTag)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    header[1] = (info & ~(kTagMask << kTagShift)) | ((uint64_t)kFreedTag << kTagShift);
    CountFrameAllocation((int)(info >> kFrameSlotShift) & 3, -1);

    if (info & kOverflowFlag)
    {
        uint64_t distance = (info >> kDistanceShift) & kDistanceMask;
        FreeWithLabel((char*)p - distance, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }

    int index = (int)(info & 0xFF);
    Block& block = m_Blocks[index];
    uint64_t state = block.state.fetch_sub(kOneLive, std::memory_order_acq_rel) - kOneLive;
    if (LiveCount(state) != 0 || m_CurrentBlock.load(std::memory_order_acquire) != -1)
        return;

    // Every block was full; this one just became empty, so requests may use it again.
    Mutex::AutoLock lock(m_Mutex);
    if (m_CurrentBlock.load(std::memory_order_acquire) != -1)
        return;
    uint64_t expected = block.state.load(std::memory_order_acquire);
    if (LiveCount(expected) == 0 && block.state.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        m_CurrentBlock.store(index, std::memory_order_release);
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;
    size_t oldSize = GetPtrSize(p);
    if (oldSize >= size && ((uintptr_t)p & (alignment - 1)) == 0)
        return p;
    return MoveToNewBlock(p, oldSize, size, alignment);
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        const char* memory = m_Blocks[i].memory;
        if ((const char*)p >= memory && (const char*)p < memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load(std::memory_order_acquire) > 0)
    {
        BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        return overflow != nullptr && overflow->Contains(p);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return (size_t)((const uint64_t*)p)[-2];
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        uint64_t state = m_Blocks[i].state.load(std::memory_order_acquire);
        if (LiveCount(state) == 0)
            continue;
        uint32_t used = UsedBytes(state);
        // Withdrawn claims of a full block may have pushed the count past its end.
        total += used < (uint32_t)m_BlockSize ? used : (uint32_t)m_BlockSize;
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return (size_t)m_BlockSize * (size_t)m_BlockCount.load(std::memory_order_acquire);
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    int next = (m_FrameSlot.load(std::memory_order_acquire) + 1) % kFrameSlotCount;
    int64_t now = SumFrameAllocations(next);
    int64_t old = now - m_FrameBaseline[next].exchange(now, std::memory_order_acq_rel);
    if (old > 0 && m_ReportLeaks)
    {
        LogString(kLeakWarning, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
        LogString(kLeakDebugHint, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
    }
    m_FrameSlot.store(next, std::memory_order_release);

    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (LiveCount(m_Blocks[i].state.load(std::memory_order_acquire)) > 0)
        {
            LogString(kRemainingAllocations, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
            LogString(kLeakDebugHint, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
            break;
        }
    }
}
