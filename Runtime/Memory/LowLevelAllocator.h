#pragma once

#include <cstddef>

// The system heap, as the engine's allocators use it underneath.
struct LowLevelAllocator
{
    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t size);
    static void Free(void* p);
    // count x size zero-filled bytes; an overflowing product logs
    // "Overflow in memory allocator." and gives null.
    static void* Calloc(size_t count, size_t size);
};
