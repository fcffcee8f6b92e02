/*
 * Numbers allocators as they are constructed and builds two default operations, the owned free and
 * the move, on the virtual calls.
 */
#include "Runtime/Memory/BaseAllocator.h"

#include <atomic>
#include <cstring>

namespace
{
    // Constant-initialised, so allocators created during static initialisation count too.
    std::atomic<uint32_t> s_NextAllocatorIdentifier{0};
}

// The first identifier is 1, because fetch_add returns the value before the addition.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed) + 1)
    , m_NumAllocations(0)
    , m_TotalAllocatedBytes(0)
    , m_TotalReservedBytes(0)
    , m_PeakAllocatedBytes(0)
    , m_BookKeepingMemoryUsage(0)
{
}

BaseAllocator::~BaseAllocator()
{
}

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void* BaseAllocator::MoveToNewBlock(void* p, size_t oldSize, size_t size, size_t alignment)
{
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // Copies the smaller size: growing 100 bytes to 200 copies 100, shrinking back copies 100.
    memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}
