// The system heap's mapping threshold stays where the memory manager fixed it, whatever mapped
// blocks are freed meanwhile. Its own process: the threshold is process-wide, and a block freed
// by any earlier test would have moved it.
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace
{
    // Bytes the C library holds in blocks of their own mapping.
    size_t MappedBytes() { return mallinfo2().hblkhd; }

    struct Case
    {
        size_t freed;     // a mapped block given back first (the library's adjustment would
                          // raise the threshold to this size)
        size_t requested; // a later request above the fixed threshold and below the freed size
    };
    const Case kCases[] = {
        {4u << 20, 1u << 20},                  // the staging ring, then a texture's pixels
        {16u << 20, 512u << 10},               // a whole file read, then a mesh's vertices
        {1u << 20, LowLevelAllocator::kMapThresholdBytes + 4096}, // just above the threshold
    };
}

TEST(SystemHeapMapThreshold, LargeRequestsAreMappedAfterLargerMappedBlocksWereFreed)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's heap has no mapping threshold";
#endif
    GetMemoryManager();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "freed " << c.freed << ", requested " << c.requested);
        void* freed = std::malloc(c.freed);
        ASSERT_NE(nullptr, freed);
        std::memset(freed, 1, c.freed);
        std::free(freed);

        const size_t before = MappedBytes();
        void* requested = std::malloc(c.requested);
        ASSERT_NE(nullptr, requested);
        const size_t after = MappedBytes();
        std::free(requested);
        EXPECT_GE(after - before, c.requested) << "the request came from the heap: the threshold moved";
        EXPECT_EQ(before, MappedBytes()) << "a mapped block goes back whole when freed";
    }
}

TEST(SystemHeapMapThreshold, RequestsBelowTheThresholdComeFromTheHeap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's heap has no mapping threshold";
#endif
    GetMemoryManager();
    // The driver's per-frame blocks of about 68 KiB: mapping each would cost two system calls
    // and its page faults every frame.
    for (size_t size : {size_t(4096), size_t(68u << 10), size_t(LowLevelAllocator::kMapThresholdBytes - 4096)})
    {
        SCOPED_TRACE(testing::Message() << "requested " << size);
        const size_t before = MappedBytes();
        void* p = std::malloc(size);
        ASSERT_NE(nullptr, p);
        const size_t after = MappedBytes();
        std::free(p);
        EXPECT_EQ(before, after);
    }
}
