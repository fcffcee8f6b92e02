#include "Runtime/Memory/StackAllocator.h"

#include <cstdlib>
#include <cstring>

namespace
{
    inline size_t FallbackAlignment(size_t alignment)
    {
        return ((alignment - 1) | 15) + 1;
    }

}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(nullptr)
    , m_BlockSize(blockSize)
    , m_DefaultBlockSize(blockSize)
    , m_FallbackLabel(fallbackLabel.identifier)
    , m_LastAlloc(nullptr)
    , m_Top(nullptr)
{
    m_Block = (char*)malloc(blockSize);
    if (m_Block == nullptr)
        m_BlockSize = 0; // everything then goes to the fallback allocator
    m_Top = m_Block;
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    free(m_Block);
}

BaseAllocator* StackAllocator::FallbackAllocator() const
{
    return GetMemoryManager().GetAllocator(MakeMemLabel(m_FallbackLabel));
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Block != nullptr)
    {
        if (void* p = TryAllocateInBlock(size, alignment))
            return p;
    }
    // The size word holds 31 bits of size; anything larger never fits a stack block.
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr ? fallback->Allocate(size, FallbackAlignment(alignment)) : nullptr;
}

void StackAllocator::FreeInBlock(char* p)
{
    RegisterDeallocationData(GetSize(p), kHeaderSize);
    GetHeader(p)->sizeWord |= 1;
    if (p != m_LastAlloc)
        return; // its space comes back once everything above it is freed
    char* last = m_LastAlloc;
    while (last != nullptr && IsFreed(last))
        last = GetHeader(last)->previous;
    m_LastAlloc = last;
    m_Top = last != nullptr ? last + GetSize(last) : m_Block;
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
    size_t oldSize = GetSize(block);
    size_t spaceLeft = (size_t)(m_Block + m_BlockSize - Top());
    bool aligned = ((uintptr_t)block & (alignment - 1)) == 0;
    if ((oldSize >= size || block == m_LastAlloc) && aligned && oldSize + spaceLeft > size)
    {
        Header* header = GetHeader(block);
        header->sizeWord = (uint32_t)(size << 1) | (header->sizeWord & 1);
        if (block == m_LastAlloc)
            m_Top = block + size;
        m_TotalAllocatedBytes += size;
        m_TotalAllocatedBytes -= oldSize;
        if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_TotalAllocatedBytes;
        return block;
    }

    return MoveToNewBlock(block, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* p) const
{
    if (p != nullptr && p == m_LastAlloc)
        return true;
    if (m_LastAlloc != nullptr && InBlock(p))
        return true;
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr && fallback->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return GetSize(p);
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr ? fallback->GetPtrSize(p) : 0;
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    if (m_LastAlloc != nullptr || m_BlockSize == m_DefaultBlockSize)
        return;
    char* resized = (char*)realloc(m_Block, m_DefaultBlockSize);
    if (resized == nullptr)
        return;
    m_Block = resized;
    m_Top = m_Block;
    m_BlockSize = m_DefaultBlockSize;
    m_TotalReservedBytes = m_BlockSize;
}
