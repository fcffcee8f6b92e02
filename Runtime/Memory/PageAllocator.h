#pragma once

#include "Runtime/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>

// Hands out labelled pages (alignment 64) for bump allocation and frees them all at once.
// Several threads may take pages at the same time; ReleaseAll runs while none does.
class PageAllocator
{
public:
    enum { kMaxPages = 8192 };
    static constexpr uint64_t kMaxAllowedMemory = 268435456; // 256 MB, as the refusal message states

    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator();

    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // Null once 8192 pages were taken (until ReleaseAll), with an error naming the limit.
    void* AllocatePage(size_t size);
    void ReleaseAll();

    // Pages currently recorded.
    int GetPageCount() const;
    const char* GetName() const { return m_Name; }
    MemLabelId GetLabel() const { return MakeMemLabel(m_Label); }

private:
    int32_t m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int> m_PageCount;
};

// Bump allocation over pages of a PageAllocator, by one thread at a time. Single allocations
// are never freed; the memory returns with the pages.
class PagedLinearBuffer
{
public:
    enum { kDefaultPageSize = 32768 };

    explicit PagedLinearBuffer(PageAllocator& allocator);

    // n bytes rounded up to 8, aligned to 8; null when a new page was needed and refused.
    void* Allocate(uint32_t n);

    uint32_t GetUsedBytes() const { return m_Used; }
    uint32_t GetPageCapacity() const { return m_Capacity; }
    const void* GetCurrentPage() const { return m_CurrentPage; }

private:
    uint8_t* m_CurrentPage;
    uint32_t m_Used;
    uint32_t m_Capacity;
    PageAllocator* m_Allocator;
};
