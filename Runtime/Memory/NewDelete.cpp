// The global operators new and delete of the whole program (GoogleTest and the standard
// library included) go through the memory manager under label 9. They never throw: a failed
// allocation is reported and returns null, so the build uses -fcheck-new.
#include "Runtime/Memory/MemoryManager.h"

#include <new>

namespace
{
    inline size_t NewAlignment(std::align_val_t align)
    {
        return (size_t)align > (size_t)kDefaultMemoryAlignment ? (size_t)align : (size_t)kDefaultMemoryAlignment;
    }
}

void* operator new(size_t size)
{
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size)
{
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t align)
{
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, NewAlignment(align), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t align)
{
    if (size == 0)
        size = 4;
    return GetMemoryManager().Allocate(size, NewAlignment(align), kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, NewAlignment(align), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, NewAlignment(align), kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void operator delete(void* p) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, size_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
