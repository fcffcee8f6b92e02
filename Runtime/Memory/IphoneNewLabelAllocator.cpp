#include "Runtime/Memory/IphoneNewLabelAllocator.h"

#include <malloc.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{
    const size_t kSystemMallocAlignment = alignof(max_align_t);

    struct NewHeader
    {
        uint64_t offset; // from the system block's start to the user pointer
        uint64_t tag;
    };
    static_assert(sizeof(NewHeader) == IphoneNewLabelAllocator::kHeaderSize, "header size");

    inline NewHeader* HeaderOf(const void* p) { return (NewHeader*)((uint8_t*)p - sizeof(NewHeader)); }
    inline void* RawOf(const void* p) { return (uint8_t*)p - HeaderOf(p)->offset; }

    inline void* Finish(void* raw, size_t offset)
    {
        void* user = (uint8_t*)raw + offset;
        NewHeader* header = HeaderOf(user);
        header->offset = offset;
        header->tag = IphoneNewLabelAllocator::kTag;
        return user;
    }

    // Offset of the user pointer inside a block of this alignment: room for the header,
    // and a multiple of the alignment so the user pointer keeps it.
    inline size_t OffsetFor(size_t alignment)
    {
        return alignment > sizeof(NewHeader) ? alignment : sizeof(NewHeader);
    }
}

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    size_t offset = OffsetFor(alignment);
    size_t total;
    if (__builtin_add_overflow(size, offset, &total))
        return nullptr;
    void* raw = nullptr;
    // The system's malloc already gives 16-byte alignment on this platform; its aligned
    // allocation is slower and only needed beyond that.
    if (alignment > kSystemMallocAlignment)
    {
        if (posix_memalign(&raw, alignment < sizeof(void*) ? sizeof(void*) : alignment, total) != 0)
            return nullptr;
    }
    else
    {
        raw = malloc(total);
        if (raw == nullptr)
            return nullptr;
    }
    return Finish(raw, offset);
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
    size_t offset = HeaderOf(p)->offset;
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
    return Finish(raw, offset);
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    void* raw = RawOf(p);
    HeaderOf(p)->tag = 0;
    free(raw);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

// Reads the word before any pointer it is asked about, foreign ones included; the bytes there
// may belong to another block, which the sanitizers would otherwise report.
__attribute__((no_sanitize("address", "thread")))
bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    if (p == nullptr || ((uintptr_t)p & 15) != 0)
        return false;
    uint64_t tag = *(const uint64_t*)((const uint8_t*)p - sizeof(uint64_t));
    return tag == kTag;
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    if (!Contains(p))
        return 0;
    return malloc_usable_size(RawOf(p)) - HeaderOf(p)->offset;
}
