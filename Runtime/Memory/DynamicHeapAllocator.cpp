/*
 * Instantiates the heap allocator for LowLevelAllocator and holds the out-of-line side of the
 * per-thread block cache. Arm ties the calling thread's cache to an owner and registers the exit
 * callback, which hands the blocks back through the stored function. The cache is thread-local and
 * needs no lock; only the given-back total is shared between threads.
 */
#include "Runtime/Memory/DynamicHeapAllocatorImpl.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Threading/ThreadExitKey.h"

template class DynamicHeapAllocator<LowLevelAllocator>;

namespace heapblockcache
{
    thread_local constinit Cache t_Cache = {};

    namespace
    {
        std::atomic<uint64_t> s_GivenBack(0);

        // Gives a thread's blocks back when it ends, after its thread_local destructors (their
        // frees then go straight to the pools).
        void GiveBackAtThreadExit()
        {
            Cache& cache = t_Cache;
            if (cache.giveBack != nullptr && cache.owner != nullptr)
                cache.giveBack(cache.owner);
            // With no owner, allocations miss the cache; with retired set, later frees cannot
            // claim it again and strand blocks there.
            cache.owner = nullptr;
            cache.retired = true;
            cache.armed = false;
        }

        static_assert(ClassSize(0) == 24 && ClassSize(1) == 32 && ClassSize(63) == 1024 && ClassSize(64) == 1056 && ClassSize(95) == 2048
                          && ClassSize(96) == 2112 && ClassSize(kClassCount - 1) == kLargestBlock,
            "block classes");
        // For example, 1025 rounds to 1040, then to the 32-byte step, giving 1056.
        static_assert(BlockForRequest(1) == 24 && BlockForRequest(16) == 24 && BlockForRequest(17) == 32 && BlockForRequest(1000) == 1008
                          && BlockForRequest(1025) == 1056 && BlockForRequest(2049) == 2112 && BlockForRequest(4096) == 4096,
            "request rounding");

        constexpr bool EveryRequestHasAClass()
        {
            for (size_t granule = 1; granule <= kLargestBlock / 16; ++granule)
            {
                // A class smaller than the pool's own rounding would hand out a cached block too
                // short for its request.
                if (kClassTables.classOfRequestGranule[granule] == kNoClass || ClassSize(kClassTables.classOfRequestGranule[granule]) != BlockForRequest(granule * 16))
                    return false;
            }
            return true;
        }
        static_assert(EveryRequestHasAClass(), "request classes");
    }

    bool Arm(void* owner, void (*giveBack)(void*))
    {
        static ThreadExitKey s_ExitKey(&GiveBackAtThreadExit);
        Cache& cache = t_Cache;
        if (!cache.armed)
            cache.armed = s_ExitKey.Arm();
        // Without the exit callback the cache stays unclaimed, since nothing would return its
        // blocks when the thread ends.
        if (!cache.armed)
            return false;
        cache.owner = owner;
        cache.giveBack = giveBack;
        return true;
    }

    size_t GetCachedBlockCount()
    {
        size_t count = 0;
        for (const Bin& bin : t_Cache.bins)
            count += bin.count;
        return count;
    }

    uint64_t GetGivenBackBlockCount()
    {
        return s_GivenBack.load(std::memory_order_relaxed);
    }

    void CountGivenBack(uint64_t blocks)
    {
        s_GivenBack.fetch_add(blocks, std::memory_order_relaxed);
    }
}
