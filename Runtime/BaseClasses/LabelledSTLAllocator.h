#pragma once

// A standard-library allocator that takes its memory from the engine allocators under one label,
// for the few ordered maps the object layer keeps.

#include "Runtime/Memory/MemoryManager.h"

#include <cstddef>

template<typename T, int32_t kLabel>
struct LabelledSTLAllocator
{
    typedef T value_type;

    LabelledSTLAllocator() = default;
    template<typename U>
    LabelledSTLAllocator(const LabelledSTLAllocator<U, kLabel>&) {}

    T* allocate(size_t count)
    {
        const size_t align = alignof(T) > (size_t)kDefaultMemoryAlignment ? alignof(T) : (size_t)kDefaultMemoryAlignment;
        return (T*)MallocWithLabel(count * sizeof(T), align, MakeMemLabel(kLabel), kAllocateOptionNone, __FILE__, __LINE__);
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, MakeMemLabel(kLabel)); }

    template<typename U>
    struct rebind
    {
        typedef LabelledSTLAllocator<U, kLabel> other;
    };

    template<typename U>
    bool operator==(const LabelledSTLAllocator<U, kLabel>&) const { return true; }
    template<typename U>
    bool operator!=(const LabelledSTLAllocator<U, kLabel>&) const { return false; }
};
