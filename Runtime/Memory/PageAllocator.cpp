/*
 * Keeps a fixed table of pages that are freed together, and carves small allocations out of them.
 * PagedLinearBuffer advances an offset through its current page and asks PageAllocator for another
 * when a request does not fit. The buffer never frees a page, so its results last until the
 * allocator's ReleaseAll or destructor.
 */
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

PageAllocator::PageAllocator(const char* name, MemLabelId label)
    : m_Label(label.identifier)
    , m_Name(name)
    , m_PageCount(0)
{
    for (int i = 0; i < kMaxPages; ++i)
        m_Pages[i] = nullptr;
}

PageAllocator::~PageAllocator()
{
    ReleaseAll();
}

void* PageAllocator::AllocatePage(size_t size)
{
    // Each caller gets its own index, so table slots are filled without a lock. Refused calls also
    // raise the counter, which is why its readers clamp it to kMaxPages.
    int index = m_PageCount.fetch_add(1, std::memory_order_relaxed);
    if (index < kMaxPages)
    {
        void* page = MallocWithLabel(size, 64, MakeMemLabel(m_Label), kAllocateOptionNone, __FILE__, __LINE__);
        m_Pages[index] = page;
        return page;
    }
    core::string limit = FormatBytes((int64_t)kMaxAllowedMemory);
    LogStringFormat("", __LINE__, kLogModeError | kLogModeErrorDetail, 0, "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
    return nullptr;
}

// Buffers on this allocator keep their old page pointer, so they must not be used afterwards.
void PageAllocator::ReleaseAll()
{
    int count = m_PageCount.load(std::memory_order_relaxed);
    if (count > kMaxPages)
        count = kMaxPages;
    for (int i = 0; i < count; ++i)
    {
        FreeWithLabel(m_Pages[i], MakeMemLabel(m_Label));
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_relaxed);
}

int PageAllocator::GetPageCount() const
{
    int count = m_PageCount.load(std::memory_order_relaxed);
    return count > kMaxPages ? kMaxPages : count;
}

PagedLinearBuffer::PagedLinearBuffer(PageAllocator& allocator)
    : m_CurrentPage(nullptr)
    , m_Used(0)
    , m_Capacity(0)
    , m_Allocator(&allocator)
{
    m_CurrentPage = (uint8_t*)m_Allocator->AllocatePage(kDefaultPageSize);
    if (m_CurrentPage != nullptr)
        m_Capacity = kDefaultPageSize;
}

void* PagedLinearBuffer::Allocate(uint32_t n)
{
    // A size within 7 of 2^32 would round to a tiny one.
    if (n > 0xFFFFFFF8u)
        return nullptr;
    // For example, 13 becomes 16, and 0 stays 0.
    n = (n + 7u) & ~7u;
    // Compared in 64 bits so a huge request cannot wrap past the capacity test.
    if ((uint64_t)m_Used + n > m_Capacity || m_CurrentPage == nullptr)
    {
        // A request for 40000 bytes gets a page of exactly that size, leaving it full. Whatever
        // remained of the previous page is not used again.
        uint32_t pageSize = n > (uint32_t)kDefaultPageSize ? n : (uint32_t)kDefaultPageSize;
        m_Used = 0;
        m_CurrentPage = (uint8_t*)m_Allocator->AllocatePage(pageSize);
        // After a refused page the buffer holds no page: nothing is served from it until a
        // later request gets a page.
        m_Capacity = m_CurrentPage != nullptr ? pageSize : 0;
        if (m_CurrentPage == nullptr)
            return nullptr;
    }
    void* result = m_CurrentPage + m_Used;
    m_Used += n;
    return result;
}
