/*
 * Stresses a ThreadsafeLinearAllocator and offers a check that it ends up empty. RunThread, meant
 * to run on several threads, allocates, fills and frees blocks and passes some on through
 * m_HandOff. FreeHandedOff releases what is left there afterwards, and ExpectLinearAllocatorEmpty
 * reads the counters last.
 */
#include "Runtime/Memory/Tests/LinearAllocatorStress.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

LinearAllocatorStress::LinearAllocatorStress(ThreadsafeLinearAllocator& allocator, size_t smallSize, size_t largeSize, size_t keep)
    : m_Allocator(allocator), m_SmallSize(smallSize), m_LargeSize(largeSize), m_Keep(keep)
{
}

void LinearAllocatorStress::CheckAndFree(unsigned char* p, size_t size)
{
    // The pattern comes from the address, so any thread can check a block without extra data:
    // 0x12340 gives 0x34. Alignment is at least 16, so the shift drops only zero bits.
    const unsigned char expected = (unsigned char)((uintptr_t)p >> 4);
    for (size_t b = 0; b < size; ++b)
    {
        // Counts a damaged block once, however many bytes differ.
        if (p[b] != expected)
        {
            std::lock_guard<std::mutex> lock(m_CorruptMutex);
            ++m_Corrupt;
            break;
        }
    }
    m_Allocator.Deallocate(p);
}

void LinearAllocatorStress::RunThread(uint32_t seed, int iterations)
{
    uint32_t random = 2654435761u * (seed + 1);
    auto next = [&random] { random = random * 1664525u + 1013904223u; return random >> 8; };
    std::vector<std::pair<unsigned char*, size_t>> mine;
    for (int i = 0; i < iterations; ++i)
    {
        // A large size of 0 turns large blocks off.
        const bool large = m_LargeSize != 0 && next() % 8 == 0;
        const size_t size = 1 + next() % (large ? m_LargeSize : m_SmallSize);
        const size_t alignment = (size_t)16 << (next() % 3);
        unsigned char* p = (unsigned char*)m_Allocator.Allocate(size, alignment);
        if (p == nullptr || (uintptr_t)p % alignment != 0)
        {
            std::lock_guard<std::mutex> lock(m_CorruptMutex);
            ++m_Corrupt;
            continue;
        }
        memset(p, (unsigned char)((uintptr_t)p >> 4), size);
        mine.push_back({ p, size });
        if (mine.size() > m_Keep)
        {
            auto block = mine.front();
            mine.erase(mine.begin());
            if (next() % 2)
            {
                // The continue below keeps this thread from taking its own block straight back.
                std::lock_guard<std::mutex> lock(m_HandOffMutex);
                m_HandOff.push_back(block);
                continue;
            }
            CheckAndFree(block.first, block.second);
        }
        // A block is taken under the lock but checked and freed outside it, so threads can be
        // inside Deallocate at the same time.
        std::pair<unsigned char*, size_t> foreign(nullptr, 0);
        {
            std::lock_guard<std::mutex> lock(m_HandOffMutex);
            if (!m_HandOff.empty())
            {
                foreign = m_HandOff.back();
                m_HandOff.pop_back();
            }
        }
        if (foreign.first != nullptr)
            CheckAndFree(foreign.first, foreign.second);
    }
    for (auto& block : mine)
        CheckAndFree(block.first, block.second);
}

// Takes no lock on m_HandOff, so it must run after the threads have stopped.
void LinearAllocatorStress::FreeHandedOff()
{
    for (auto& block : m_HandOff)
        CheckAndFree(block.first, block.second);
    m_HandOff.clear();
}

void ExpectLinearAllocatorEmpty(ThreadsafeLinearAllocator& allocator)
{
    EXPECT_EQ(0, allocator.GetOverflowCount());
    for (int i = 0; i < allocator.GetBlockCount(); ++i)
        EXPECT_EQ(0, allocator.GetBlockLiveCount(i)) << i;
    int frameTotal = 0;
    for (int s = 0; s < ThreadsafeLinearAllocator::kFrameSlotCount; ++s)
        frameTotal += allocator.GetFrameAllocationCount(s);
    EXPECT_EQ(0, frameTotal);
}
