#pragma once

#include <cstddef>
#include <cstdlib>

// The system heap, as the engine's allocators use it underneath.
struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return std::malloc(size); }
    static void* Realloc(void* p, size_t size) { return std::realloc(p, size); }
    static void Free(void* p) { std::free(p); }
    // count x size zero-filled bytes; an overflowing product logs
    // "Overflow in memory allocator." and gives null.
    static void* Calloc(size_t count, size_t size);
};
