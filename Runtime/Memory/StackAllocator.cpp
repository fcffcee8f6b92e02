#include "Runtime/Memory/StackAllocator.h"

#include <cstdlib>
#include <cstring>

namespace
{
    inline size_t FallbackAlignment(size_t alignment)
    {
        return ((alignment - 1) | 15) + 1;
    }

    using tempstack::HeaderOf;
    using tempstack::IsFreed;
    using tempstack::SizeOf;
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name)
    : BaseAllocator(name)
    , m_State()
    , m_BlockSize(blockSize)
    , m_DefaultBlockSize(blockSize)
    , m_FallbackLabel(fallbackLabel.identifier)
{
    m_State.owner = this;
    char* block = (char*)malloc(blockSize);
    SetBlock(block, block != nullptr ? blockSize : 0); // no block: everything goes to the fallback allocator
}

StackAllocator::~StackAllocator()
{
    free(m_State.block);
}

void StackAllocator::SetBlock(char* block, size_t size)
{
    m_State.block = block;
    m_State.end = block + size;
    m_State.top = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
}

BaseAllocator* StackAllocator::FallbackAllocator() const
{
    return GetMemoryManager().GetAllocator(MakeMemLabel(m_FallbackLabel));
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;
    if (m_State.block != nullptr)
    {
        if (void* p = tempstack::TryAllocate(m_State, size, alignment))
            return p;
    }
    // The size word holds 31 bits of size; anything larger never fits a stack block.
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr ? fallback->Allocate(size, FallbackAlignment(alignment)) : nullptr;
}

void StackAllocator::FreeInBlock(char* p)
{
    tempstack::RemoveAllocated(m_State, SizeOf(p), 1);
    HeaderOf(p)->sizeWord |= 1;
    if (p != m_State.lastAlloc)
    {
        ++m_State.freedInside; // its space comes back once everything above it is freed
        return;
    }
    char* last = HeaderOf(p)->previous;
    for (; last != nullptr && IsFreed(last); last = HeaderOf(last)->previous)
        --m_State.freedInside;
    m_State.lastAlloc = last;
    m_State.top = last != nullptr ? last + SizeOf(last) : m_State.block;
}

void StackAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (InBlock(p))
    {
        FreeInBlock((char*)p);
        return;
    }
    // The fallback allocator refuses (and reports) what it did not give out.
    BaseAllocator* fallback = FallbackAllocator();
    if (fallback != nullptr)
        fallback->Deallocate(p);
}

bool StackAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;

    if (!InBlock(p))
    {
        BaseAllocator* fallback = FallbackAllocator();
        return fallback != nullptr ? fallback->Reallocate(p, size, FallbackAlignment(alignment)) : nullptr;
    }

    char* block = (char*)p;
    size_t oldSize = SizeOf(block);
    size_t spaceLeft = (size_t)(m_State.end - m_State.top);
    bool aligned = ((uintptr_t)block & (alignment - 1)) == 0;
    if ((oldSize >= size || block == m_State.lastAlloc) && aligned && oldSize + spaceLeft > size)
    {
        tempstack::Header* header = HeaderOf(block);
        header->sizeWord = (uint32_t)(size << 1) | (header->sizeWord & 1);
        if (block == m_State.lastAlloc)
            m_State.top = block + size;
        if (size >= oldSize)
            tempstack::AddAllocated(m_State, size - oldSize, 0);
        else
            tempstack::RemoveAllocated(m_State, oldSize - size, 0);
        return block;
    }

    return MoveToNewBlock(block, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* p) const
{
    if (p != nullptr && p == m_State.lastAlloc)
        return true;
    if (m_State.lastAlloc != nullptr && InBlock(p))
        return true;
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr && fallback->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return SizeOf(p);
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr ? fallback->GetPtrSize(p) : 0;
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    if (m_State.lastAlloc != nullptr || m_BlockSize == m_DefaultBlockSize)
        return;
    char* resized = (char*)realloc(m_State.block, m_DefaultBlockSize);
    if (resized == nullptr)
        return;
    SetBlock(resized, m_DefaultBlockSize);
}
