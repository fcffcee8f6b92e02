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
    // Zeroes size bytes at p, memory of an engine allocation. In a range of kZeroFillReleaseBytes
    // or more the whole pages are handed back to the system instead of written: they read as zero
    // and take no memory until written.
    static void ZeroFill(void* p, size_t size);

    // Sets the system heap's policy once, before the engine allocates: blocks of
    // kSystemHeapMapThreshold bytes and more are mapped on their own and unmapped when freed, and
    // free space above kSystemHeapTrimThreshold at the heap's top goes back to the system. The C
    // library's own policy raises both after each large block freed, so that a load's big
    // transient buffers stay resident as heap holes for the rest of the run.
    static void ConfigureSystemHeap();
    enum : size_t
    {
        kSystemHeapMapThreshold = 128 * 1024,
        kSystemHeapTrimThreshold = 128 * 1024,
        kZeroFillReleaseBytes = 64 * 1024
    };
};
