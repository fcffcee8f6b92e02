#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/ForeignRead.h"

#include <malloc.h>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <cstdlib>
#include <cstring>

namespace
{
    const size_t kSystemMallocAlignment = alignof(max_align_t);

    typedef IphoneNewLabelAllocator::Header NewHeader;
    static_assert(sizeof(NewHeader) == IphoneNewLabelAllocator::kHeaderSize, "header size");

    inline NewHeader* NewHeaderOf(const void* p) { return (NewHeader*)((uint8_t*)p - sizeof(NewHeader)); }
    inline void* RawOf(const void* p) { return (uint8_t*)p - NewHeaderOf(p)->offset; }

    inline void* Finish(void* raw, size_t offset, uint32_t blockClass = 0)
    {
        void* user = (uint8_t*)raw + offset;
        NewHeader* header = NewHeaderOf(user);
        header->offset = (uint32_t)offset;
        header->blockClass = blockClass;
        header->tag = IphoneNewLabelAllocator::kTag;
        return user;
    }

    // Offset of the user pointer inside a block of this alignment: room for the header,
    // and a multiple of the alignment so the user pointer keeps it.
    inline size_t OffsetFor(size_t alignment)
    {
        return alignment > sizeof(NewHeader) ? alignment : sizeof(NewHeader);
    }

    // The header of a block at the start of a page lies in the page before, which a foreign
    // pointer's page may not have: such pointers are never read before. Blocks are placed off
    // page starts where the alignment allows; the page-aligned ones (alignment of a page or
    // more) are listed here instead.
    inline bool AtPageStart(const void* p) { return ((uintptr_t)p & 4095) == 0; }

    const int kPageAlignedSlots = 1024;
    std::mutex s_PageAlignedMutex;
    const void* s_PageAligned[kPageAlignedSlots];
    std::atomic<int> s_PageAlignedCount{0};

    bool AddPageAligned(const void* p)
    {
        std::lock_guard<std::mutex> lock(s_PageAlignedMutex);
        for (int i = 0; i < kPageAlignedSlots; ++i)
        {
            if (s_PageAligned[i] == nullptr)
            {
                s_PageAligned[i] = p;
                s_PageAlignedCount.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
        }
        return false;
    }

    bool FindPageAligned(const void* p, bool remove)
    {
        if (s_PageAlignedCount.load(std::memory_order_relaxed) == 0)
            return false;
        std::lock_guard<std::mutex> lock(s_PageAlignedMutex);
        for (int i = 0; i < kPageAlignedSlots; ++i)
        {
            if (s_PageAligned[i] == p)
            {
                if (remove)
                {
                    s_PageAligned[i] = nullptr;
                    s_PageAlignedCount.fetch_sub(1, std::memory_order_relaxed);
                }
                return true;
            }
        }
        return false;
    }

    void FreeRaw(void* raw) { free(raw); }
}

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    size_t offset = OffsetFor(alignment);
    size_t total;
    if (__builtin_add_overflow(size, offset, &total) || alignment > UINT32_MAX)
        return nullptr;
    void* raw = nullptr;
    uint32_t blockClass = 0;
    // The system's malloc already gives 16-byte alignment on this platform; its aligned
    // allocation is slower and only needed beyond that.
    if (alignment > kSystemMallocAlignment)
    {
        if (posix_memalign(&raw, alignment < sizeof(void*) ? sizeof(void*) : alignment, total) != 0)
            return nullptr;
        if (AtPageStart((uint8_t*)raw + offset) && alignment < 4096)
        {
            // One alignment step further is off the page start.
            free(raw);
            if (__builtin_add_overflow(total, offset, &total) || posix_memalign(&raw, alignment, total) != 0)
                return nullptr;
            if (AtPageStart((uint8_t*)raw + offset))
                offset *= 2;
        }
    }
    else
    {
        if (kCachesBlocks && total <= threadblockcache::kLargestBlock)
        {
            // Requested at the class's size, so that the block can wait in a thread's cache
            // when it is freed (see the class comment).
            const int index = threadblockcache::ClassOf(total);
            total = threadblockcache::ClassSize(index);
            blockClass = (uint32_t)index + 1;
            raw = threadblockcache::Take(index);
        }
        if (raw == nullptr)
            raw = malloc(total);
        if (raw == nullptr)
            return nullptr;
        if (AtPageStart((uint8_t*)raw + offset))
        {
            // A class-sized block is set aside by its thread (never served again, given back
            // with the thread's cache), so that the cache does not offer it again.
            if (blockClass == 0 || !threadblockcache::SetAside(raw))
                free(raw);
            blockClass = 0;
            if (__builtin_add_overflow(total, (size_t)16, &total) || (raw = malloc(total)) == nullptr)
                return nullptr;
            if (AtPageStart((uint8_t*)raw + offset))
                offset += 16;
        }
    }
    void* user = Finish(raw, offset, blockClass);
    if (AtPageStart(user) && !AddPageAligned(user))
    {
        NewHeaderOf(user)->tag = 0;
        free(raw);
        return nullptr;
    }
    return user;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (!Contains(p))
        return nullptr; // not one of ours: nothing is known about it
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t offset = NewHeaderOf(p)->offset;
    if (alignment > kSystemMallocAlignment || offset != sizeof(NewHeader))
    {
        return MoveToNewBlock(p, GetPtrSize(p), size, alignment);
    }
    size_t total;
    if (__builtin_add_overflow(size, offset, &total))
        return nullptr;
    void* raw = realloc(RawOf(p), total);
    if (raw == nullptr)
        return nullptr;
    void* user = Finish(raw, offset);
    if (AtPageStart(user))
    {
        // Moved onto a page start: place it again off it.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
        {
            // The bytes are kept in a block placed as a page-aligned one would be.
            if (AddPageAligned(user))
                return user;
            NewHeaderOf(user)->tag = 0;
            free(raw);
            return nullptr;
        }
        memcpy(moved, user, size);
        NewHeaderOf(user)->tag = 0;
        free(raw);
        return moved;
    }
    return user;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    void* raw = RawOf(p);
    NewHeader* header = NewHeaderOf(p);
    const uint32_t blockClass = header->blockClass;
    const bool cached = kCachesBlocks && blockClass != 0 && header->offset == kHeaderSize;
    header->tag = 0;
    if (AtPageStart(p))
        FindPageAligned(p, true);
    if (cached)
    {
        // No allocator's tag is left in a block the cache keeps (see TryFreeCached).
        header->offset = 0;
        header->blockClass = 0;
        if (threadblockcache::Keep(raw, (int)blockClass - 1))
            return;
    }
    FreeRaw(raw);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

// Reads the word before any pointer it is asked about (foreign ones included) unless the word
// is in the page before it.
bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    if (p == nullptr || ((uintptr_t)p & 15) != 0)
        return false;
    if (AtPageStart(p))
        return FindPageAligned(p, false);
    return ReadForeignWord64((const uint8_t*)p - sizeof(uint64_t)) == kTag;
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    if (!Contains(p))
        return 0;
    return malloc_usable_size(RawOf(p)) - NewHeaderOf(p)->offset;
}
