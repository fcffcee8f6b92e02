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
    // and take no memory until written. Smaller ranges are written: they mostly come back from an
    // allocator's free blocks or the temporary stack, whose pages are resident and used again, and
    // handing those back made every reuse fault them in anew (a table rebuilt each frame, a
    // JSON object's member index at every read).
    static void ZeroFill(void* p, size_t size);
    // Fixes the system heap's mapping threshold at kMapThresholdBytes for the rest of the process
    // (the memory manager's construction calls it). Left to itself, the C library raises the
    // threshold to the size of each mapped block freed, up to 32 MiB, and keeps twice that free at
    // its heap's top: once the upload staging ring's 4 MiB went back after the first scene's load,
    // every later block under 4 MiB came from the heap, whose holes stay resident.
    static void FixMapThreshold();

    enum : size_t
    {
        // The C library's own starting threshold: the driver's per-frame blocks of about 68 KiB
        // stay in the heap instead of being mapped and unmapped every frame.
        kMapThresholdBytes = 128 * 1024,
        kZeroFillReleaseBytes = 1024 * 1024
    };
};
