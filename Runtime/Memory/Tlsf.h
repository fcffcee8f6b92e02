#pragma once

#include <cstddef>

// Two-level segregated fit heap over caller-provided memory: 8-byte alignment, 32 second-level
// lists per class, 25 first-level classes (sizes below 256 share the first class in 8-byte
// steps), an 8-byte header per block and a 24-byte minimum block. The control structure sits
// at the start of the memory it manages.
namespace tlsf
{
    typedef void* Heap;

    enum
    {
        kAlignSizeLog2 = 3,
        kAlignSize = 1 << kAlignSizeLog2,
        kSecondLevelIndexCountLog2 = 5,
        kSecondLevelIndexCount = 1 << kSecondLevelIndexCountLog2,
        kFirstLevelIndexMax = 32,
        kFirstLevelIndexShift = kSecondLevelIndexCountLog2 + kAlignSizeLog2,
        kFirstLevelIndexCount = kFirstLevelIndexMax - kFirstLevelIndexShift + 1,
        kSmallBlockSize = 1 << kFirstLevelIndexShift
    };

    size_t ControlSize();      // bytes of the control structure
    size_t PoolOverhead();     // header of the first block plus the end sentinel
    size_t BlockSizeMin();
    size_t MinimumHeapSize();  // smallest memory CreateWithPool accepts

    // Places the control structure at the start of memory and makes the rest one free block.
    // Memory smaller than MinimumHeapSize() is refused with a message on standard output.
    Heap CreateWithPool(void* memory, size_t bytes);

    void* Malloc(Heap heap, size_t size);
    void* Memalign(Heap heap, size_t alignment, size_t size);
    // Resizes in place when the block shrinks or its free successor is large enough; else
    // moves it within the heap. Null when the heap cannot serve it (the block stays valid).
    void* Realloc(Heap heap, void* p, size_t size);
    void* ReallocAligned(Heap heap, void* p, size_t alignment, size_t size);
    void Free(Heap heap, void* p);

    // Usable size of a block (at least the requested size, a multiple of 8).
    size_t BlockSize(const void* p);

    // Consistency of the lists and bitmaps and of the physical block chain; 0 when sound.
    int Check(Heap heap);
    int CheckPool(Heap heap);

    // The two list indices a block of this size is filed under.
    void MappingInsert(size_t size, int* firstLevel, int* secondLevel);
}
