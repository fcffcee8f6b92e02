// The global operators new and delete of the whole program (GoogleTest and the standard
// library included) go through the memory manager under label 9. A failed allocation is
// reported; the nothrow forms then return null. The other forms return null too with gcc, whose
// -fcheck-new (set for the whole build) makes every new-expression test the result before
// constructing into it. clang before 17 has no -fcheck-new: it takes these forms to never return
// null and constructs into the result unchecked, so with it they throw std::bad_alloc after the
// report, as the language has them do (see NewDelete.h).
#include "Runtime/Memory/NewDelete.h"
#include "Runtime/Memory/MemoryManager.h"

#include <new>

namespace
{
    inline size_t NewAlignment(std::align_val_t align)
    {
        return (size_t)align > (size_t)kDefaultMemoryAlignment ? (size_t)align : (size_t)kDefaultMemoryAlignment;
    }

    // The result of a throwing form.
    inline void* NewResult(void* p)
    {
#if ZOLVA_NEW_THROWS_ON_FAILURE
        if (!p)
            throw std::bad_alloc();
#endif
        return p;
    }

    // The common case first: a block of the calling thread's cache (see MemoryManager.h).
    inline void* NewBlock(size_t size, size_t align, const char* file)
    {
        if (void* p = MallocWithLabelDirect(size, align, kMemNewDelete))
            return p;
        return GetMemoryManager().Allocate(size, align, kMemNewDelete, kAllocateOptionNone, file, 0);
    }

    inline void DeleteBlock(void* p)
    {
        if (!FreeWithLabelDirect(p, kMemNewDelete))
            GetMemoryManager().Deallocate(p, kMemNewDelete);
    }
}

void* operator new(size_t size)
{
    if (size == 0)
        size = 4;
    return NewResult(NewBlock(size, kDefaultMemoryAlignment, "Overloaded New"));
}

void* operator new[](size_t size)
{
    if (size == 0)
        size = 4;
    return NewResult(NewBlock(size, kDefaultMemoryAlignment, "Overloaded New[]"));
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kDefaultMemoryAlignment, "Overloaded New");
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kDefaultMemoryAlignment, "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t align)
{
    if (size == 0)
        size = 4;
    return NewResult(NewBlock(size, NewAlignment(align), "Overloaded New"));
}

void* operator new[](size_t size, std::align_val_t align)
{
    if (size == 0)
        size = 4;
    return NewResult(NewBlock(size, NewAlignment(align), "Overloaded New[]"));
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewBlock(size, NewAlignment(align), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewBlock(size, NewAlignment(align), "Overloaded New[]");
}

void operator delete(void* p) noexcept { DeleteBlock(p); }
void operator delete[](void* p) noexcept { DeleteBlock(p); }
void operator delete(void* p, size_t) noexcept { DeleteBlock(p); }
void operator delete[](void* p, size_t) noexcept { DeleteBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { DeleteBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { DeleteBlock(p); }
void operator delete(void* p, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete[](void* p, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { DeleteBlock(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(p); }
