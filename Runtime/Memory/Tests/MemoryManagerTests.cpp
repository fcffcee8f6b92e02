#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/ZolvaDefaultAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizer heaps stop the program on absurd sizes instead of failing them.
    const bool kHugeSystemRequestsFail = false;
#else
    const bool kHugeSystemRequestsFail = true;
#endif

    // The engine start-up installs the standard allocators on the main thread; tests that
    // depend on them do the same (it happens once per process).
    MemoryManager& InitializedManager()
    {
        MemoryManager& manager = GetMemoryManager();
        manager.InitializeMainThread();
        return manager;
    }

    const char* OwnerName(const void* p)
    {
        BaseAllocator* owner = GetMemoryManager().FindAllocatorContaining(p);
        return owner != nullptr ? owner->GetName() : "(none)";
    }

    int LiveBlocks(const char* allocatorName)
    {
        BaseAllocator* allocator = GetMemoryManager().FindAllocatorByName(allocatorName);
        return allocator != nullptr ? allocator->GetNumberOfAllocations() : -1;
    }

    void FillManagerPattern(void* p, size_t size, uint8_t seed)
    {
        for (size_t i = 0; i < size; ++i)
            ((uint8_t*)p)[i] = (uint8_t)(seed + i * 7);
    }

    bool HasManagerPattern(const void* p, size_t size, uint8_t seed)
    {
        for (size_t i = 0; i < size; ++i)
        {
            if (((const uint8_t*)p)[i] != (uint8_t)(seed + i * 7))
                return false;
        }
        return true;
    }

    // A small allocator for the run-time label slots: counts what passes through it.
    class CountingAllocator : public BaseAllocator
    {
    public:
        CountingAllocator() : BaseAllocator("CountingAllocator") {}
        void* Allocate(size_t size, size_t alignment) override
        {
            void* p = m_Inner.Allocate(size, alignment);
            if (p)
                allocations++;
            return p;
        }
        void* Reallocate(void* p, size_t size, size_t alignment) override { return m_Inner.Reallocate(p, size, alignment); }
        void Deallocate(void* p) override
        {
            deallocations++;
            m_Inner.Deallocate(p);
        }
        bool Contains(const void* p) const override { return m_Inner.Contains(p); }
        size_t GetPtrSize(const void* p) const override { return m_Inner.GetPtrSize(p); }

        int allocations = 0;
        int deallocations = 0;

    private:
        ZolvaDefaultAllocator<LowLevelAllocator> m_Inner{"CountingAllocatorInner"};
    };
}

TEST(MemoryLabels, NamesFollowTheLabelNumbers)
{
    struct Case { int id; const char* name; };
    const Case cases[] = {
        {0, "TempLabels"}, {1, "TempAlloc"}, {2, "TempJobAlloc"}, {3, "TempOverflow"}, {4, "TempBackgroundJobAlloc"},
        {5, "RegularLabels"}, {6, "Default"}, {8, "Log"}, {9, "NewDelete"}, {11, "Thread"}, {13, "Manager"},
        {24, "GfxDevice"}, {51, "BaseObject"}, {68, "String"}, {70, "DynamicArray"}, {73, "UTF16String"},
        {100, "iOSReplayKit"}, {121, "Yaml"}, {122, ""}, {123, "ZolvaConnect"}, {130, "Bootstrap"},
        {137, "InvalidAlloc"}, {145, "CachingManager"},
        {146, "Custom"}, {200, "Custom"}, {657, "Custom"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetMemLabelName(MakeMemLabel(c.id))) << "label " << c.id;

    EXPECT_EQ(146, (int)kMemLabelCount);
    EXPECT_EQ(68, kMemString.identifier);
    EXPECT_EQ(145, kMemCachingManager.identifier);
    EXPECT_EQ(123, kMemZolvaConnect.identifier);
}

TEST(MemoryManager, StandardConfigurationMapsLabelsToAllocators)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP() << "debug allocator configuration";

    const char* const expectedList[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete",
                                        "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(8, manager.GetAllocatorCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(expectedList[i], manager.GetAllocatorAt(i)->GetName()) << i;

    struct Case { int id; const char* allocator; };
    const Case cases[] = {
        {0, "ALLOC_DEFAULT"}, {1, "ALLOC_TEMP_THREAD"}, {2, "ALLOC_TEMP_JOB"}, {3, "ALLOC_DEFAULT"},
        {4, "ALLOC_TEMP_BACKGROUND_JOB"}, {5, "ALLOC_DEFAULT"}, {6, "ALLOC_DEFAULT"}, {9, "IOS new_delete"},
        {13, "ALLOC_DEFAULT"}, {14, "ALLOC_GFX"}, {15, "ALLOC_GFX"}, {16, "ALLOC_GFX"}, {17, "ALLOC_GFX"},
        {18, "ALLOC_GFX"}, {19, "ALLOC_DEFAULT"}, {20, "ALLOC_GFX"}, {21, "ALLOC_DEFAULT"}, {51, "ALLOC_GAMEOBJECT"},
        {52, "ALLOC_DEFAULT"}, {58, "ALLOC_PROFILER"}, {59, "ALLOC_PROFILER"}, {60, "ALLOC_PROFILER"},
        {61, "ALLOC_DEFAULT"}, {68, "ALLOC_DEFAULT"}, {130, "ALLOC_FALLBACK"}, {145, "ALLOC_DEFAULT"}};
    for (const Case& c : cases)
    {
        BaseAllocator* allocator = manager.GetAllocator(MakeMemLabel(c.id));
        ASSERT_NE(nullptr, allocator) << "label " << c.id;
        EXPECT_STREQ(c.allocator, allocator->GetName()) << "label " << c.id;
    }

    // Only label 1 has a substitute.
    EXPECT_EQ(kMemTempJobAlloc, manager.GetSubstituteLabel(kMemTempAlloc));
    EXPECT_EQ(kMemDefault, manager.GetSubstituteLabel(kMemDefault));
    EXPECT_EQ(kMemTempJobAlloc, manager.GetSubstituteLabel(kMemTempJobAlloc));
    EXPECT_EQ(MakeMemLabel(300), manager.GetSubstituteLabel(MakeMemLabel(300)));
}

TEST(MemoryManager, AlignmentIsAtLeastSixteenAndLargerPowersAreKept)
{
    InitializedManager();
    const MemLabelId labels[] = {kMemDefault, kMemNewDelete, kMemTempAlloc, kMemTempJobAlloc, kMemBootstrap, kMemTexture};
    const size_t alignments[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 4096};
    for (MemLabelId label : labels)
    {
        for (size_t align : alignments)
        {
            void* p = MallocWithLabel(24, align, label, kAllocateOptionNone, __FILE__, __LINE__);
            ASSERT_NE(nullptr, p);
            size_t expected = align > 16 ? align : 16;
            EXPECT_EQ(0u, (uintptr_t)p % expected) << "label " << label.identifier << " alignment " << align;
            memset(p, 0x5A, 24);
            FreeWithLabel(p, label);
        }
    }
}

TEST(MemoryManager, ZeroSizeGivesADistinctUsableBlock)
{
    MemoryManager& manager = InitializedManager();
    void* a = MallocWithLabel(0, 1, kMemDefault);
    void* b = MallocWithLabel(0, 1, kMemDefault);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(0u, (uintptr_t)a % 16);
    *(volatile char*)a = 1;
    BaseAllocator* owner = manager.FindAllocatorContaining(a);
    ASSERT_NE(nullptr, owner);
    EXPECT_EQ(1u, owner->GetPtrSize(a));
    FreeWithLabel(a, kMemDefault);
    FreeWithLabel(b, kMemDefault);

    // Reallocating to size 0 frees the block and gives null.
    int before = LiveBlocks("ALLOC_DEFAULT");
    void* c = MallocWithLabel(64, 16, kMemDefault);
    EXPECT_EQ(nullptr, ReallocWithLabel(c, 0, 16, kMemDefault));
    EXPECT_EQ(before, LiveBlocks("ALLOC_DEFAULT"));
}

TEST(MemoryManager, OverflowBoundaryIsSizePlusAlignmentPlus64K)
{
    MemoryManager& manager = InitializedManager();
    const size_t largestAccepted = SIZE_MAX - 65536 - 16; // 2^64 - 65536 - 17 with alignment 16

    if (kHugeSystemRequestsFail)
    {
        // Accepted by the overflow test; the system then refuses it, which is reported as out
        // of memory with the call site.
        LogCapture log;
        EXPECT_EQ(nullptr, manager.Allocate(largestAccepted, 16, kMemDefault, kAllocateOptionNone, "Boundary.cpp", 77));
        std::string expectedStart = "Could not allocate memory: System out of memory!\nTrying to allocate: " + std::to_string(largestAccepted) +
                                    "B with 16 alignment. MemoryLabel: Default\nAllocation happened at: Line:77 in Boundary.cpp\n";
        ASSERT_EQ(1u, log.Count());
        CapturedLogEntry entry = *log.Last();
        EXPECT_EQ(0x8011, entry.mode);
        EXPECT_EQ(0u, entry.message.find(expectedStart)) << entry.message;
        EXPECT_EQ(0, log.Count(LogExpectation().Message("Overflow in memory allocator.")));
    }
    {
        LogCapture log;
        EXPECT_EQ(nullptr, manager.Allocate(largestAccepted + 1, 16, kMemDefault, kAllocateOptionNone, "Boundary.cpp", 78));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Overflow in memory allocator.", log.Last()->message);
        EXPECT_EQ(0x11, log.Last()->mode);
        EXPECT_EQ("", log.Last()->file);
    }
    {
        // With "may fail" the overflow is only a warning and no out-of-memory report follows.
        LogCapture log;
        EXPECT_EQ(nullptr, manager.Allocate(SIZE_MAX, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "Boundary.cpp", 79));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Overflow in memory allocator.", log.Last()->message);
        EXPECT_EQ(0x200, log.Last()->mode);
    }
    {
        // A larger alignment moves the boundary down by the same amount.
        LogCapture log;
        EXPECT_EQ(nullptr, manager.Allocate(largestAccepted - 48 + 1, 64, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Overflow in memory allocator.")));
    }
    {
        // The same test guards reallocation.
        void* p = MallocWithLabel(32, 16, kMemDefault);
        FillManagerPattern(p, 32, 3);
        LogCapture log;
        EXPECT_EQ(nullptr, ReallocWithLabel(p, largestAccepted + 1, 16, kMemDefault));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Overflow in memory allocator.").Mode(0x11)));
        EXPECT_TRUE(HasManagerPattern(p, 32, 3));
        FreeWithLabel(p, kMemDefault);
    }
    if (kHugeSystemRequestsFail)
    {
        // A quiet failure: null, nothing logged.
        LogCapture log;
        EXPECT_EQ(nullptr, manager.Allocate(largestAccepted, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory));
        EXPECT_EQ(0u, log.Count());
    }
}

TEST(MemoryManager, TempLabelWithoutStackAllocatorIsServedAsOverflow)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP();

    // On this thread the stack allocator serves label 1.
    void* own = MallocWithLabel(128, 16, kMemTempAlloc);
    EXPECT_STREQ("ALLOC_TEMP_THREAD", OwnerName(own));
    FreeWithLabel(own, kMemTempAlloc);

    // A plain platform thread has none: label 1 starts over as label 3 and is freed through
    // label 1 correctly.
    int before = LiveBlocks("ALLOC_DEFAULT");
    std::string ownerOnThread;
    int duringOnThread = 0;
    int afterOnThread = 0;
    bool reallocKept = false;
    std::thread worker([&] {
        void* p = MallocWithLabel(256, 16, kMemTempAlloc);
        ownerOnThread = OwnerName(p);
        FillManagerPattern(p, 256, 9);
        p = ReallocWithLabel(p, 4096, 16, kMemTempAlloc);
        reallocKept = p != nullptr && HasManagerPattern(p, 256, 9);
        duringOnThread = LiveBlocks("ALLOC_DEFAULT");
        FreeWithLabel(p, kMemTempAlloc);
        afterOnThread = LiveBlocks("ALLOC_DEFAULT");
    });
    worker.join();
    EXPECT_EQ("ALLOC_DEFAULT", ownerOnThread);
    EXPECT_TRUE(reallocKept);
    EXPECT_GE(duringOnThread, before + 1);
    EXPECT_EQ(afterOnThread, duringOnThread - 1);
}

TEST(MemoryManager, FreeUnderAnotherLabelFindsTheOwner)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP();

    struct Case { MemLabelId allocateLabel; MemLabelId freeLabel; const char* owner; };
    const Case cases[] = {
        {kMemDefault, kMemTexture, "ALLOC_DEFAULT"},
        {kMemTexture, kMemDefault, "ALLOC_GFX"},
        {kMemBaseObject, kMemProfiler, "ALLOC_GAMEOBJECT"},
        {kMemProfiler, kMemNewDelete, "ALLOC_PROFILER"},
        {kMemNewDelete, kMemString, "IOS new_delete"},
        {kMemBootstrap, kMemDefault, "ALLOC_FALLBACK"},
        {kMemString, kMemBootstrap, "ALLOC_DEFAULT"}};
    for (const Case& c : cases)
    {
        void* p = MallocWithLabel(100, 16, c.allocateLabel);
        ASSERT_NE(nullptr, p);
        EXPECT_STREQ(c.owner, OwnerName(p));
        BaseAllocator* owner = manager.FindAllocatorContaining(p);
        int live = owner->GetNumberOfAllocations();
        size_t allocated = owner->GetAllocatedMemorySize();
        FreeWithLabel(p, c.freeLabel);
        // Allocators with statistics show the block gone; operator new's keeps none.
        if (strcmp(c.owner, "IOS new_delete") != 0)
        {
            EXPECT_EQ(live - 1, owner->GetNumberOfAllocations()) << c.owner;
            EXPECT_LT(owner->GetAllocatedMemorySize(), allocated) << c.owner;
        }
    }
}

TEST(MemoryManager, ReallocationMovesBlocksBetweenOwnersAndKeepsBytes)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP();

    struct Case { MemLabelId from; MemLabelId to; size_t oldSize; size_t newSize; const char* newOwner; };
    const Case cases[] = {
        {kMemNewDelete, kMemDefault, 200, 1000, "ALLOC_DEFAULT"},
        {kMemBootstrap, kMemDefault, 300, 100, "ALLOC_DEFAULT"},
        {kMemDefault, kMemTexture, 500, 5000, "ALLOC_GFX"},
        {kMemTexture, kMemNewDelete, 64, 64, "IOS new_delete"},
        {kMemDefault, kMemDefault, 100, 100000, "ALLOC_DEFAULT"},
        {kMemDefault, kMemBootstrap, 2000, 10, "ALLOC_FALLBACK"}};
    for (const Case& c : cases)
    {
        void* p = MallocWithLabel(c.oldSize, 16, c.from);
        ASSERT_NE(nullptr, p);
        FillManagerPattern(p, c.oldSize, 42);
        BaseAllocator* oldOwner = manager.FindAllocatorContaining(p);
        int oldOwnerLive = oldOwner->GetNumberOfAllocations();
        void* q = ReallocWithLabel(p, c.newSize, 16, c.to);
        ASSERT_NE(nullptr, q);
        EXPECT_STREQ(c.newOwner, OwnerName(q));
        EXPECT_TRUE(HasManagerPattern(q, c.oldSize < c.newSize ? c.oldSize : c.newSize, 42));
        if (oldOwner != manager.FindAllocatorContaining(q) && strcmp(oldOwner->GetName(), "IOS new_delete") != 0)
        {
            EXPECT_EQ(oldOwnerLive - 1, oldOwner->GetNumberOfAllocations()) << oldOwner->GetName();
        }
        FreeWithLabel(q, c.to);
    }
}

TEST(MemoryManager, ReallocationOfAPointerNoAllocatorOwnsFailsSafely)
{
    MemoryManager& manager = InitializedManager();
    void* foreign = malloc(64);
    FillManagerPattern(foreign, 64, 17);
    EXPECT_EQ(nullptr, manager.FindAllocatorContaining(foreign));

    int before = LiveBlocks("ALLOC_DEFAULT");
    {
        LogCapture log;
        EXPECT_EQ(nullptr, ReallocWithLabel(foreign, 128, 16, kMemDefault));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Reallocating a pointer that no allocator owns.")));
    }
    // Nothing was leaked and the old block is untouched.
    EXPECT_EQ(before, LiveBlocks("ALLOC_DEFAULT"));
    EXPECT_TRUE(HasManagerPattern(foreign, 64, 17));
    free(foreign);
}

TEST(MemoryManager, OperatorNewUsesLabelNineAndNeverThrows)
{
    MemoryManager& manager = InitializedManager();
    uint64_t before = MemoryManager::GetThreadAllocationCount();
    char* zero = new char[0];
    int* one = new int(5);
    EXPECT_EQ(before + 2, MemoryManager::GetThreadAllocationCount());
    ASSERT_NE(nullptr, zero);
    ASSERT_NE(nullptr, one);
    EXPECT_NE((void*)zero, (void*)one);
    if (!manager.IsDebugAllocatorEnabled())
    {
        EXPECT_STREQ("IOS new_delete", OwnerName(zero));
        EXPECT_STREQ("IOS new_delete", OwnerName(one));
    }
    BaseAllocator* owner = manager.FindAllocatorContaining(zero);
    ASSERT_NE(nullptr, owner);
    EXPECT_GE(owner->GetPtrSize(zero), 4u);
    EXPECT_EQ(0u, (uintptr_t)zero % 16);
    delete[] zero;
    delete one;

    struct alignas(128) Wide { char bytes[128]; };
    Wide* wide = new Wide;
    EXPECT_EQ(0u, (uintptr_t)wide % 128);
    delete wide;
}

// The bootstrap allocator (label 130) keeps pool blocks freed under its label for the freeing
// thread and serves them again: its figures (live blocks, allocated and peak bytes) and the heap
// allocation count come out as if every block went back to its pool. A block freed under another
// label (as the start-up phase's blocks are) still reaches it and goes back to its pool, sizes
// above the kept classes go straight back, and the thread's blocks return to their pools at its
// clean-up and when it ends. No other instance can turn the cache on.
// The figures are exact whatever the pools hold, but which block a request gets is not: a free
// block too small to split is handed out whole (a 40-byte remnant for a 32-byte block), so the
// test first takes and holds such remnants until the pools answer with the rounded block itself.
TEST(MemoryManager, BootstrapLabelKeepsFreedPoolBlocksForTheThreadWithExactFigures)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled() || !threadblockcache::kEnabled)
        GTEST_SKIP();
    typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;
    HeapAllocator* bootstrap = static_cast<HeapAllocator*>(manager.GetBootstrapAllocator());
    ASSERT_EQ(bootstrap, manager.GetAllocator(kMemBootstrap));
    HeapAllocator other(1024 * 1024, 0, true, nullptr, "TestHeap");
    EXPECT_FALSE(other.EnableThreadCache());
    EXPECT_TRUE(bootstrap->EnableThreadCache()); // already on: the same answer

    const int liveAtStart = bootstrap->GetNumberOfAllocations();
    const size_t allocatedAtStart = bootstrap->GetAllocatedMemorySize();
    const uint64_t givenBackAtStart = heapblockcache::GetGivenBackBlockCount();
    size_t keptAtEnd = 0;
    size_t keptBeforeCleanup = 0;
    std::thread([&] {
        // Remnants taken from the pools while they answer a request with a larger block; given
        // back under another label (straight to their pools) once the cases are done.
        std::vector<void*> remnants;
        remnants.reserve(1024);
        auto takeRemnants = [&](size_t size, size_t block) {
            for (;;)
            {
                ASSERT_LT(remnants.size(), remnants.capacity()) << size;
                void* p = MallocWithLabel(size, 16, kMemBootstrap);
                ASSERT_NE(nullptr, p);
                const size_t got = bootstrap->GetPtrSize(p);
                ASSERT_GE(got, block) << size;
                if (got == block)
                {
                    FreeWithLabel(p, kMemDefault);
                    return;
                }
                remnants.push_back(p);
            }
        };
        struct Case { size_t size; size_t block; };
        const Case cases[] = {{1, 24}, {17, 32}, {100, 112}, {1000, 1008}, {1025, 1056}, {4096, 4096}};
        for (const Case& c : cases)
        {
            takeRemnants(c.size, c.block);
            if (HasFatalFailure())
                return;
            for (int round = 0; round < 4; ++round) // rounds 1 and 2 take the kept block, 3 a pool's
            {
                const int live = bootstrap->GetNumberOfAllocations();
                const size_t allocated = bootstrap->GetAllocatedMemorySize();
                const uint64_t heap = MemoryManager::GetThreadHeapAllocationCount();
                const size_t kept = heapblockcache::GetCachedBlockCount();
                void* p = MallocWithLabel(c.size, 16, kMemBootstrap);
                ASSERT_NE(nullptr, p);
                EXPECT_EQ(0u, (uintptr_t)p % 16);
                EXPECT_EQ(bootstrap, manager.FindAllocatorContaining(p));
                EXPECT_EQ(c.block, bootstrap->GetPtrSize(p)) << c.size;
                EXPECT_EQ(live + 1, bootstrap->GetNumberOfAllocations()) << c.size << " round " << round;
                EXPECT_EQ(allocated + c.block, bootstrap->GetAllocatedMemorySize()) << c.size << " round " << round;
                EXPECT_GE(bootstrap->GetPeakAllocatedMemorySize(), allocated + c.block);
                EXPECT_EQ(heap + 1, MemoryManager::GetThreadHeapAllocationCount());
                const bool fromPool = round == 0 || round == 3;
                EXPECT_EQ(fromPool ? kept : kept - 1, heapblockcache::GetCachedBlockCount()) << c.size << " round " << round;
                memset(p, 0x5A, c.size);
                // Round 2 frees under another label: the owner search still finds the block,
                // which goes back to its pool rather than to the cache.
                FreeWithLabel(p, round == 2 ? kMemDefault : kMemBootstrap);
                EXPECT_EQ(live, bootstrap->GetNumberOfAllocations()) << c.size << " round " << round;
                EXPECT_EQ(allocated, bootstrap->GetAllocatedMemorySize()) << c.size << " round " << round;
                const size_t keptAfter = round == 2 ? kept - 1 : fromPool ? kept + 1 : kept;
                EXPECT_EQ(keptAfter, heapblockcache::GetCachedBlockCount()) << c.size << " round " << round;
            }
        }
        // Above the kept classes: straight back to the pool.
        const size_t kept = heapblockcache::GetCachedBlockCount();
        void* large = MallocWithLabel(heapblockcache::kLargestBlock + 1, 16, kMemBootstrap);
        ASSERT_NE(nullptr, large);
        FreeWithLabel(large, kMemBootstrap);
        EXPECT_EQ(kept, heapblockcache::GetCachedBlockCount());

        // The allocator's thread clean-up gives the thread's blocks back to their pools.
        const uint64_t givenBack = heapblockcache::GetGivenBackBlockCount();
        keptBeforeCleanup = kept;
        bootstrap->ThreadCleanup();
        EXPECT_EQ(0u, heapblockcache::GetCachedBlockCount());
        EXPECT_EQ(givenBack + kept, heapblockcache::GetGivenBackBlockCount());

        // And so does the end of the thread.
        takeRemnants(200, 208);
        if (HasFatalFailure())
            return;
        FreeWithLabel(MallocWithLabel(200, 16, kMemBootstrap), kMemBootstrap);
        keptAtEnd = heapblockcache::GetCachedBlockCount();
        const int liveWithRemnants = bootstrap->GetNumberOfAllocations();
        for (void* p : remnants)
            FreeWithLabel(p, kMemDefault);
        EXPECT_EQ(liveWithRemnants - (int)remnants.size(), bootstrap->GetNumberOfAllocations());
    }).join();
    EXPECT_EQ(1u, keptAtEnd);
    EXPECT_EQ(6u, keptBeforeCleanup); // one block of each size
    EXPECT_GE(heapblockcache::GetGivenBackBlockCount() - givenBackAtStart, (uint64_t)(keptAtEnd + keptBeforeCleanup));
    EXPECT_EQ(liveAtStart, bootstrap->GetNumberOfAllocations());
    EXPECT_EQ(allocatedAtStart, bootstrap->GetAllocatedMemorySize());
}

TEST(MemoryManager, AllocationCountersTellHeapFromTemporaryMemory)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP();

    uint64_t all = MemoryManager::GetThreadAllocationCount();
    uint64_t heap = MemoryManager::GetThreadHeapAllocationCount();
    uint64_t processHeap = MemoryManager::GetHeapAllocationCount();

    void* temp = MallocWithLabel(64, 16, kMemTempAlloc);
    EXPECT_EQ(all + 1, MemoryManager::GetThreadAllocationCount());
    EXPECT_EQ(heap, MemoryManager::GetThreadHeapAllocationCount());
    FreeWithLabel(temp, kMemTempAlloc);

    void* job = MallocWithLabel(64, 16, kMemTempJobAlloc);
    EXPECT_EQ(heap, MemoryManager::GetThreadHeapAllocationCount());
    FreeWithLabel(job, kMemTempJobAlloc);

    void* regular = MallocWithLabel(64, 16, kMemString);
    EXPECT_EQ(all + 3, MemoryManager::GetThreadAllocationCount());
    EXPECT_EQ(heap + 1, MemoryManager::GetThreadHeapAllocationCount());
    EXPECT_GE(MemoryManager::GetHeapAllocationCount(), processHeap + 1);

    // A reallocation that stays in place is not a new block; one that moves is.
    void* resized = ReallocWithLabel(regular, 64, 16, kMemString);
    ASSERT_NE(nullptr, resized);
    uint64_t moved = resized != regular ? 1 : 0;
    EXPECT_EQ(heap + 1 + moved, MemoryManager::GetThreadHeapAllocationCount());
    FreeWithLabel(resized, kMemString);

    // Frees are not allocations.
    EXPECT_EQ(all + 3 + moved, MemoryManager::GetThreadAllocationCount());
}

// The common pair (a default-allocator label, a block of the thread's block cache) takes a
// short path; owners, statistics, Contains and the allocation counts must come out as on the
// full path, also for a block freed under a label another allocator serves and for counts of
// threads that have ended.
TEST(MemoryManager, CommonPairKeepsOwnersStatisticsAndCountsExact)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP();

    struct Case { MemLabelId label; MemLabelId foreignLabel; const char* owner; };
    const Case cases[] = {
        {kMemDefault, kMemTexture, "ALLOC_DEFAULT"},
        {kMemTexture, kMemBaseObject, "ALLOC_GFX"},
        {kMemString, kMemProfiler, "ALLOC_DEFAULT"}};
    for (const Case& c : cases)
    {
        BaseAllocator* owner = manager.FindAllocatorByName(c.owner);
        BaseAllocator* other = manager.GetAllocator(c.foreignLabel);
        ASSERT_TRUE(owner != nullptr && other != nullptr && owner != other);
        for (int round = 0; round < 3; ++round) // later rounds reuse the freed block
        {
            int live = owner->GetNumberOfAllocations();
            size_t allocated = owner->GetAllocatedMemorySize();
            int otherLive = other->GetNumberOfAllocations();
            uint64_t heap = MemoryManager::GetThreadHeapAllocationCount();

            void* p = MallocWithLabel(48, 16, c.label);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, (uintptr_t)p % 16);
            EXPECT_STREQ(c.owner, OwnerName(p)) << round;
            EXPECT_TRUE(owner->Contains(p));
            EXPECT_FALSE(other->Contains(p));
            EXPECT_EQ(48u, owner->GetPtrSize(p));
            EXPECT_EQ(live + 1, owner->GetNumberOfAllocations());
            EXPECT_EQ(allocated + 48, owner->GetAllocatedMemorySize());
            EXPECT_GE(owner->GetPeakAllocatedMemorySize(), allocated + 48);
            EXPECT_EQ(heap + 1, MemoryManager::GetThreadHeapAllocationCount());
            memset(p, 0x3C, 48);

            // Round 1 frees under another allocator's label: the owner still gets the block.
            FreeWithLabel(p, round == 1 ? c.foreignLabel : c.label);
            EXPECT_FALSE(owner->Contains(p)) << round;
            EXPECT_EQ(live, owner->GetNumberOfAllocations()) << round;
            EXPECT_EQ(allocated, owner->GetAllocatedMemorySize()) << round;
            EXPECT_EQ(otherLive, other->GetNumberOfAllocations()) << round;
        }
    }

    // The job-temporary labels' common pair (the calling thread's chunk) is counted as temporary
    // memory and frees within the chunk, which then serves the next request from the same place.
    ThreadsafeLinearAllocator* job = (ThreadsafeLinearAllocator*)manager.GetAllocator(kMemTempJobAlloc);
    ASSERT_STREQ("ALLOC_TEMP_JOB", job->GetName());
    FreeWithLabel(MallocWithLabel(64, 16, kMemTempJobAlloc), kMemTempJobAlloc); // the thread takes a chunk
    const int slot = job->GetFrameSlot();
    const int frameCount = job->GetFrameAllocationCount(slot);
    const uint64_t all = MemoryManager::GetThreadAllocationCount();
    const uint64_t heap = MemoryManager::GetThreadHeapAllocationCount();
    void* first = MallocWithLabel(64, 16, kMemTempJobAlloc);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(ThreadsafeLinearAllocator::IsChunkAllocation(first));
    EXPECT_EQ(job, manager.FindAllocatorContaining(first));
    EXPECT_EQ(frameCount + 1, job->GetFrameAllocationCount(slot));
    EXPECT_EQ(all + 1, MemoryManager::GetThreadAllocationCount());
    EXPECT_EQ(heap, MemoryManager::GetThreadHeapAllocationCount());
    FreeWithLabel(first, kMemTempJobAlloc);
    EXPECT_EQ((uint32_t)ThreadsafeLinearAllocator::kFreedTag, ThreadsafeLinearAllocator::GetTagOf(first));
    EXPECT_EQ(frameCount, job->GetFrameAllocationCount(slot));
    void* second = MallocWithLabel(64, 16, kMemTempJobAlloc);
    EXPECT_EQ(first, second);
    FreeWithLabel(second, kMemTempJobAlloc);
    FreeWithLabel(nullptr, kMemTempJobAlloc);

    // A thread's counts stay in the process's totals after it ends, and not in this thread's.
    uint64_t processHeap = MemoryManager::GetHeapAllocationCount();
    uint64_t processAll = MemoryManager::GetAllocationCount();
    uint64_t mine = MemoryManager::GetThreadHeapAllocationCount();
    uint64_t theirs = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            FreeWithLabel(MallocWithLabel(32, 16, kMemString), kMemString);
        theirs = MemoryManager::GetThreadHeapAllocationCount();
    });
    worker.join();
    EXPECT_EQ(100u, theirs);
    EXPECT_LE(MemoryManager::GetThreadHeapAllocationCount(), mine + 1) << "only the thread object's own state is made here";
    EXPECT_GE(MemoryManager::GetHeapAllocationCount(), processHeap + 100);
    EXPECT_GE(MemoryManager::GetAllocationCount(), processAll + 100);
}

// Label 1's common case runs inline on the thread's stack; the stack's statistics and the
// manager's allocation counters must come out as if every call went through the allocator.
TEST(MemoryManager, TemporaryLabelStatisticsAndCountsStayExactOnTheInlinePath)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP();
    auto* temp = static_cast<TLSAllocator<StackAllocator>*>(manager.GetTempAllocator());

    struct Seen
    {
        size_t allocated[4], peak[4], bookkeeping[4];
        int count[4];
        uint64_t threadCount[3];
        bool emptyAtEnd, overflowOutsideStack;
    } seen = {};
    uint64_t processWhileAlive = 0;
    std::atomic<bool> allocated{false}, release{false};

    std::thread worker([&] {
        manager.ThreadInitialize(4096);
        StackAllocator* stack = temp->GetCurrentAllocator();
        if (stack == nullptr)
            return;
        auto record = [&](int i) {
            seen.allocated[i] = stack->GetAllocatedMemorySize();
            seen.peak[i] = stack->GetPeakAllocatedMemorySize();
            seen.bookkeeping[i] = stack->GetBookkeepingMemorySize();
            seen.count[i] = stack->GetNumberOfAllocations();
        };
        seen.threadCount[0] = MemoryManager::GetThreadAllocationCount();
        void* a = MallocWithLabel(100, 16, kMemTempAlloc);
        void* b = MallocWithLabel(40, 64, kMemTempAlloc);
        record(0);
        // Out of order: a stays in the stack until b goes.
        FreeWithLabel(a, kMemTempAlloc);
        record(1);
        void* c = MallocWithLabel(8, 16, kMemTempAlloc);
        // Larger than the stack: served by the fallback allocator, outside the stack's numbers.
        void* big = MallocWithLabel(8192, 16, kMemTempAlloc);
        seen.overflowOutsideStack = big != nullptr && !stack->InBlock(big) && stack->GetAllocatedMemorySize() == 48;
        FreeWithLabel(big, kMemTempAlloc);
        FreeWithLabel(c, kMemTempAlloc);
        record(2);
        FreeWithLabel(b, kMemTempAlloc);
        record(3);
        seen.emptyAtEnd = stack->IsEmpty() && stack->GetFreeBlockBytes() == 4096;
        seen.threadCount[1] = MemoryManager::GetThreadAllocationCount();
        allocated.store(true);
        while (!release.load())
            std::this_thread::yield();
        manager.ThreadCleanup();
        // The thread's own count keeps what its stack served once the stack is gone.
        seen.threadCount[2] = MemoryManager::GetThreadAllocationCount();
    });
    for (int i = 0; i < 20000 && !allocated.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    processWhileAlive = MemoryManager::GetAllocationCount();
    release.store(true);
    worker.join();
    ASSERT_TRUE(allocated.load());

    EXPECT_EQ(140u, seen.allocated[0]);
    EXPECT_EQ(2, seen.count[0]);
    EXPECT_EQ(32u, seen.bookkeeping[0]);
    EXPECT_EQ(40u, seen.allocated[1]);
    EXPECT_EQ(1, seen.count[1]);
    EXPECT_EQ(16u, seen.bookkeeping[1]);
    EXPECT_TRUE(seen.overflowOutsideStack);
    EXPECT_EQ(40u, seen.allocated[2]);
    EXPECT_EQ(0u, seen.allocated[3]);
    EXPECT_EQ(0, seen.count[3]);
    EXPECT_EQ(0u, seen.bookkeeping[3]);
    EXPECT_EQ(140u, seen.peak[3]);
    EXPECT_TRUE(seen.emptyAtEnd);
    // Four allocations on the thread, the overflow one included.
    EXPECT_EQ(seen.threadCount[0] + 4, seen.threadCount[1]);
    EXPECT_EQ(seen.threadCount[1], seen.threadCount[2]);
    // The thread's stack is gone; what it served still counts process-wide.
    EXPECT_GE(MemoryManager::GetAllocationCount(), processWhileAlive);
}

TEST(MemoryManager, OutOfMemoryReportNamesCustomLabelsAndListsAllocators)
{
    MemoryManager& manager = InitializedManager();
    LogCapture log;
    manager.ReportOutOfMemory(100, 16, MakeMemLabel(200), 42, "Report.cpp");

    ASSERT_EQ(1u, log.Count());
    CapturedLogEntry entry = *log.Last();
    EXPECT_EQ(0x8011, entry.mode);
    const std::string& text = entry.message;

    std::string expected = "Could not allocate memory: System out of memory!\nTrying to allocate: 100B with 16 alignment. MemoryLabel: Custom\n"
                           "Allocation happened at: Line:42 in Report.cpp\nMemory overview\n\n";
    ASSERT_EQ(0u, text.find(expected)) << text;

    // One line per listed allocator, in list order, with its statistics.
    size_t position = expected.size();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        BaseAllocator* allocator = manager.GetAllocatorAt(i);
        std::string prefix = std::string("[ ") + allocator->GetName() + " ] used: ";
        size_t found = text.find(prefix, position);
        ASSERT_EQ(position, found) << "allocator " << allocator->GetName() << " in\n" << text;
        size_t end = text.find('\n', found);
        ASSERT_NE(std::string::npos, end);
        std::string line = text.substr(found, end - found + 1);
        EXPECT_NE(std::string::npos, line.find("B | peak: ")) << line;
        EXPECT_NE(std::string::npos, line.find("B | reserved: ")) << line;
        EXPECT_EQ("B \n", line.substr(line.size() - 3)) << line;
        position = end + 1;
    }
    EXPECT_EQ(text.size(), position);

    // The same text goes to the console.
    EXPECT_NE(std::string::npos, log.ConsoleText().find(expected));
}

TEST(MemoryManager, RunTimeLabelSlotsFormAFreeList)
{
    MemoryManager& manager = InitializedManager();
    CountingAllocator first;
    CountingAllocator second;

    MemLabelId a = manager.AddCustomAllocator(&first);
    MemLabelId b = manager.AddCustomAllocator(&second);
    ASSERT_GE(a.identifier, 146);
    ASSERT_LT(a.identifier, 658);
    EXPECT_NE(a, b);
    EXPECT_EQ(&first, manager.GetAllocator(a));
    EXPECT_EQ(&second, manager.GetAllocator(b));
    EXPECT_STREQ("Custom", GetMemLabelName(a));

    void* p = MallocWithLabel(40, 16, a);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, first.allocations);
    // The owner search reaches the run-time slots.
    EXPECT_EQ(&first, manager.FindAllocatorContaining(p));
    FreeWithLabel(p, kMemDefault);
    EXPECT_EQ(1, first.deallocations);

    // A freed slot is the next one handed out again.
    manager.RemoveCustomAllocator(a);
    EXPECT_EQ(nullptr, manager.GetAllocator(a));
    MemLabelId again = manager.AddCustomAllocator(&first);
    EXPECT_EQ(a, again);
    manager.RemoveCustomAllocator(again);
    manager.RemoveCustomAllocator(b);
    EXPECT_EQ(nullptr, manager.GetAllocator(b));

    // A run-time label without an allocator fails like exhausted memory.
    LogCapture log;
    EXPECT_EQ(nullptr, MallocWithLabel(16, 16, b, kAllocateOptionReturnNullIfOutOfMemory));
    EXPECT_EQ(0u, log.Count());
}

TEST(MemoryManager, FrameMaintenanceReachesTheListedAllocators)
{
    MemoryManager& manager = InitializedManager();
    if (manager.IsDebugAllocatorEnabled())
        GTEST_SKIP();

    // Job-temporary memory kept for four frames is reported by the job allocator's own
    // maintenance, which only the manager's frame maintenance drives.
    void* job = MallocWithLabel(128, 16, kMemTempJobAlloc);
    ASSERT_NE(nullptr, job);
    LogCapture log;
    for (int frame = 0; frame < 4; ++frame)
        manager.FrameMaintenance(false);
    EXPECT_GE(log.Count(LogExpectation().MessageContains("JobTempAlloc has allocations that are more than 4 frames old")), 1u);
    FreeWithLabel(job, kMemTempJobAlloc);
    log.Clear();
    for (int frame = 0; frame < 4; ++frame)
        manager.FrameMaintenance(false);
    EXPECT_EQ(0u, log.Count(LogExpectation().MessageContains("JobTempAlloc")));
}
