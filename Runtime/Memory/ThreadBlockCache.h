#pragma once

#include <cstddef>
#include <cstdint>

// Freed system-heap blocks of the default allocator, kept by the thread that freed them, one
// list per size class, so that the common allocate/free pair touches neither the system heap
// nor any word another thread writes. A block in the cache is plain system-heap memory: its
// ownership tag is already cleared and its statistics already taken off, so the allocators'
// answers (Contains, the statistics, the memory overview) do not see it. Any allocator instance
// over the system heap may take it again; a block freed by another thread than the one that
// allocated it simply joins the freeing thread's cache.
//
// Bounded per class and per thread; a thread gives its blocks back to the system heap when it
// ends (and when an allocator is asked to clean up for it). A block of a class that finds the
// thread's byte budget spent by other classes takes the room of their blocks, which go back to
// the system heap a whole class at a time: the sizes a thread uses now keep being served after
// a phase of other sizes, and making room is rare rather than paid block by block. Under the sanitizers the cache is
// off, so that every block still goes through their heap and its checks.
namespace threadblockcache
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kEnabled = false;
#else
    constexpr bool kEnabled = true;
#endif

    // Raw block sizes (user bytes plus 16) served from the cache: 16-byte steps up to 1 KiB (the
    // sizes the system heap itself rounds to 16), then 256-byte steps up to 8 KiB. Larger blocks
    // always go to the system heap.
    constexpr size_t kSmallStepLimit = 1024;
    constexpr size_t kLargestBlock = 8192;
    constexpr int kSmallClassCount = 64;
    constexpr int kClassCount = kSmallClassCount + (int)((kLargestBlock - kSmallStepLimit) / 256);
    // A class keeps up to kBlocksPerClass blocks (a batch of a few hundred blocks freed
    // together comes back from the cache) and at most half the thread's byte budget, so that
    // a class that needs room always finds blocks of another class to take it from.
    constexpr uint32_t kBlocksPerClass = 256;
    constexpr size_t kBytesPerThread = 1024 * 1024;
    constexpr size_t kBytesPerClass = kBytesPerThread / 2;
    // Making room frees whole classes until the thread holds at most this much, so that the
    // next blocks of the class in use fit without another eviction.
    constexpr size_t kBytesAfterEviction = kBytesPerThread / 4 * 3;

    constexpr int ClassOf(size_t bytes)
    {
        return bytes <= kSmallStepLimit ? (int)((bytes + 15) >> 4) - 1 : kSmallClassCount - 1 + (int)((bytes - kSmallStepLimit + 255) >> 8);
    }
    constexpr size_t ClassSize(int index)
    {
        return index < kSmallClassCount ? (size_t)(index + 1) * 16 : kSmallStepLimit + (size_t)(index - kSmallClassCount + 1) * 256;
    }

    // The same answers read from tables, for the allocation and free paths: one load instead of a
    // branch between the two step sizes (which cost the blocks just above 1 KiB a taken jump and
    // spilled registers on every pair). Class bounds are multiples of 16, so a size's 16-byte
    // granule decides its class.
    struct ClassTables
    {
        uint8_t classOfGranule[kLargestBlock / 16 + 1];
        uint16_t classSize[kClassCount];
        uint16_t capacity[kClassCount]; // blocks a class keeps
    };
    constexpr ClassTables MakeClassTables()
    {
        ClassTables tables = {};
        for (size_t granule = 1; granule <= kLargestBlock / 16; ++granule)
            tables.classOfGranule[granule] = (uint8_t)ClassOf(granule * 16);
        for (int index = 0; index < kClassCount; ++index)
        {
            tables.classSize[index] = (uint16_t)ClassSize(index);
            const size_t byBytes = kBytesPerClass / ClassSize(index);
            tables.capacity[index] = (uint16_t)(byBytes < kBlocksPerClass ? byBytes : kBlocksPerClass);
        }
        return tables;
    }
    inline constexpr ClassTables kClassTables = MakeClassTables();

    // For block sizes 1 to kLargestBlock.
    __attribute__((always_inline)) inline int ClassOfBlock(size_t bytes) { return kClassTables.classOfGranule[(bytes + 15) >> 4]; }
    __attribute__((always_inline)) inline size_t BlockBytesOfClass(int index) { return kClassTables.classSize[index]; }
    __attribute__((always_inline)) inline uint32_t CapacityOfClass(int index) { return kClassTables.capacity[index]; }

    struct Bin
    {
        void* head; // blocks linked through their second word (the first is the cleared tag)
        uint32_t count;
        uint32_t unused;
    };

    struct Cache
    {
        Bin bins[kClassCount];
        size_t bytes;
        void* aside; // blocks set aside (see SetAside), linked like a bin's
        uint32_t asideCount;
        uint32_t evictCursor; // the class whose blocks make room next
        bool armed;   // the thread-exit hand-back is registered
        bool retired; // the thread is ending: blocks go straight back to the system heap
    };

    extern thread_local constinit Cache t_Cache;

    inline void*& LinkOf(void* block) { return *reinterpret_cast<void**>(static_cast<char*>(block) + 8); }

    // The class's next block without taking it, then taking it.
    __attribute__((always_inline)) inline void* Peek(int index) { return t_Cache.bins[index].head; }
    __attribute__((always_inline)) inline void Pop(int index, void* block)
    {
        Cache& cache = t_Cache;
        Bin& bin = cache.bins[index];
        bin.head = LinkOf(block);
        --bin.count;
        cache.bytes -= BlockBytesOfClass(index);
    }

    // Whether Push may keep a block of the class now; Push then keeps it.
    __attribute__((always_inline)) inline bool HasRoom(int index)
    {
        const Cache& cache = t_Cache;
        return cache.armed && cache.bins[index].count < CapacityOfClass(index) && cache.bytes + BlockBytesOfClass(index) <= kBytesPerThread;
    }
    __attribute__((always_inline)) inline void Push(void* block, int index)
    {
        Cache& cache = t_Cache;
        Bin& bin = cache.bins[index];
        LinkOf(block) = bin.head;
        bin.head = block;
        ++bin.count;
        cache.bytes += BlockBytesOfClass(index);
    }

    __attribute__((noinline)) bool KeepSlow(void* block, int index);

    // Keeps a block of the class's size for the calling thread; false when the cache is full
    // (the caller gives it to the system heap).
    __attribute__((always_inline)) inline bool Keep(void* block, int index)
    {
        if (__builtin_expect(!HasRoom(index), 0))
            return KeepSlow(block, index);
        Push(block, index);
        return true;
    }

    // A block of the class's size, or null when the thread keeps none.
    inline void* Take(int index)
    {
        void* block = Peek(index);
        if (block != nullptr)
            Pop(index, block);
        return block;
    }

    // Blocks a thread sets aside rather than serve: those whose user bytes would start a page
    // (their tag would lie in the page before, which the allocators only handle under a shared
    // lock). Plain system-heap memory like the cached blocks, but never served again; given back
    // with them. At most this many a thread, so that setting aside stays bounded.
    constexpr uint32_t kSetAsideLimit = 8;
    // Keeps the block aside for the calling thread; false when it keeps kSetAsideLimit already
    // (or is ending).
    bool SetAside(void* block);
    // Blocks the calling thread has set aside.
    uint32_t GetSetAsideBlockCount();

    // Gives every block the calling thread keeps (cached or set aside) back to the system heap.
    void Drain();
    // Blocks the calling thread keeps.
    size_t GetCachedBlockCount();
    // Blocks given back to the system heap by Drain, by every thread so far.
    uint64_t GetDrainedBlockCount();
    // Blocks given back to the system heap to make room for another class, by every thread so far.
    uint64_t GetEvictedBlockCount();
}
