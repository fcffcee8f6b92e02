#include "Runtime/Memory/ThreadBlockCache.h"

#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Threading/ThreadExitKey.h"

#include <atomic>

namespace threadblockcache
{
    thread_local constinit Cache t_Cache = {};

    namespace
    {
        std::atomic<uint64_t> s_DrainedBlocks(0);
        std::atomic<uint64_t> s_EvictedBlocks(0);

        // Gives a thread's blocks back when it ends, after its thread_local destructors (their
        // frees then go straight to the system heap).
        void HandBackAtThreadExit()
        {
            Drain();
            t_Cache.armed = false;
            t_Cache.retired = true;
        }

        // Registers the hand-back once per thread: false when it cannot be (the thread keeps nothing).
        bool Arm(Cache& cache)
        {
            static ThreadExitKey s_ExitKey(&HandBackAtThreadExit);
            cache.armed = s_ExitKey.Arm();
            return cache.armed;
        }

        static_assert(ClassSize(0) == 16 && ClassSize(63) == 1024 && ClassOf(1024) == 63 && ClassOf(1025) == 64 && ClassSize(64) == 1280
                          && ClassOf(1280) == 64 && ClassOf(1281) == 65 && ClassSize(kClassCount - 1) == kLargestBlock
                          && ClassOf(kLargestBlock) == kClassCount - 1 && ClassOf(17) == 1, "size classes");
    }

    bool KeepSlow(void* block, int index)
    {
        Cache& cache = t_Cache;
        if (cache.retired)
            return false;
        if (!cache.armed)
            return Arm(cache) && Keep(block, index);
        // A class that holds its share already stays as it is.
        if (cache.bins[index].count >= CapacityOfClass(index))
            return false;
        // The byte budget is spent: whole classes other than this one, taken round the classes
        // so that no one class pays for all, go back to the system heap until the thread is well
        // below its budget. No class holds more than half the budget, so others always have some.
        const size_t need = ClassSize(index);
        uint64_t evicted = 0;
        for (int looked = 0; cache.bytes + need > kBytesAfterEviction && looked < kClassCount; ++looked)
        {
            const int victim = (int)cache.evictCursor;
            cache.evictCursor = (cache.evictCursor + 1) % (uint32_t)kClassCount;
            Bin& bin = cache.bins[victim];
            if (victim == index || bin.head == nullptr)
                continue;
            void* old = bin.head;
            while (old != nullptr)
            {
                void* next = LinkOf(old);
                LowLevelAllocator::Free(old);
                old = next;
            }
            evicted += bin.count;
            cache.bytes -= (size_t)bin.count * ClassSize(victim);
            bin.head = nullptr;
            bin.count = 0;
        }
        if (evicted != 0)
            s_EvictedBlocks.fetch_add(evicted, std::memory_order_relaxed);
        if (cache.bytes + need > kBytesPerThread)
            return false;
        Push(block, index);
        return true;
    }

    bool SetAside(void* block)
    {
        Cache& cache = t_Cache;
        if (cache.retired || cache.asideCount >= kSetAsideLimit)
            return false;
        if (!cache.armed && !Arm(cache))
            return false;
        LinkOf(block) = cache.aside;
        cache.aside = block;
        ++cache.asideCount;
        return true;
    }

    uint32_t GetSetAsideBlockCount()
    {
        return t_Cache.asideCount;
    }

    void Drain()
    {
        Cache& cache = t_Cache;
        uint64_t drained = 0;
        while (void* block = cache.aside)
        {
            cache.aside = LinkOf(block);
            LowLevelAllocator::Free(block);
            ++drained;
        }
        cache.asideCount = 0;
        for (Bin& bin : cache.bins)
        {
            while (void* block = bin.head)
            {
                bin.head = LinkOf(block);
                LowLevelAllocator::Free(block);
                ++drained;
            }
            bin.count = 0;
        }
        cache.bytes = 0;
        if (drained != 0)
            s_DrainedBlocks.fetch_add(drained, std::memory_order_relaxed);
    }

    size_t GetCachedBlockCount()
    {
        size_t count = 0;
        for (const Bin& bin : t_Cache.bins)
            count += bin.count;
        return count;
    }

    uint64_t GetDrainedBlockCount()
    {
        return s_DrainedBlocks.load(std::memory_order_relaxed);
    }

    uint64_t GetEvictedBlockCount()
    {
        return s_EvictedBlocks.load(std::memory_order_relaxed);
    }
}
