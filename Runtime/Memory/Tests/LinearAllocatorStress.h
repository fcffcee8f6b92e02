#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class ThreadsafeLinearAllocator;

// Several threads allocate, fill, check and free blocks of one job-linear allocator, and hand
// about half of their blocks to another thread to free, so that blocks (and chunks) change hands,
// recycle and overflow all the time. A block whose bytes another allocation overwrote, or that
// came back misaligned or null, counts as corrupt.
struct LinearAllocatorStress
{
    LinearAllocatorStress(ThreadsafeLinearAllocator& allocator, size_t smallSize, size_t largeSize, size_t keep);

    // One thread's share; run it on each thread with its own seed. The caller owns the threads.
    void RunThread(uint32_t seed, int iterations);
    // After every thread has been joined: frees what was handed off and never taken.
    void FreeHandedOff();
    int CorruptCount() const { return m_Corrupt; }

private:
    void CheckAndFree(unsigned char* p, size_t size);

    ThreadsafeLinearAllocator& m_Allocator;
    size_t m_SmallSize;
    size_t m_LargeSize; // every 8th request on average, when not 0
    size_t m_Keep;      // blocks a thread keeps before it frees or hands off its oldest
    std::mutex m_HandOffMutex;
    std::vector<std::pair<unsigned char*, size_t>> m_HandOff;
    std::mutex m_CorruptMutex;
    int m_Corrupt = 0;
};

// Nothing lives in the allocator: no block, overflow or frame slot still counts an allocation.
void ExpectLinearAllocatorEmpty(ThreadsafeLinearAllocator& allocator);
