// The memory manager over one process lifetime: served before main by the start-up heap,
// switched to the standard allocators by the main thread's initialisation, per-thread
// temporary memory, and the shut-down back to the start-up heap.
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count of the heap in use (gcc ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// This program drives the manager's start-up and shut-down itself.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.initializeMemoryManager = false;
    return options;
}

namespace
{
    // Allocated by a static initialiser, before main.
    struct EarlyBlock
    {
        EarlyBlock()
        {
            text = new std::string(64, 'e');
            arenaUsedBeforeMain = MemoryManager::GetArenaUsed();
            ownerBeforeMain = GetMemoryManager().FindAllocatorContaining(text);
            initializedBeforeMain = GetMemoryManager().IsInitialized();
        }
        std::string* text;
        size_t arenaUsedBeforeMain;
        BaseAllocator* ownerBeforeMain;
        bool initializedBeforeMain;
    } s_Early;

    // Bytes the system heap has handed out and not taken back. A sanitizer replaces the heap, and
    // glibc's counters then stay at zero.
    size_t SystemHeapBytesInUse()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return __sanitizer_get_current_allocated_bytes();
#else
        return mallinfo2().uordblks;
#endif
    }

    const char* OwnerName(const void* p)
    {
        BaseAllocator* owner = GetMemoryManager().FindAllocatorContaining(p);
        return owner ? owner->GetName() : "(none)";
    }
}

TEST(MemoryLifetime, StartUpThreadsAndShutDown)
{
    MemoryManager& manager = GetMemoryManager();

    // Before main: the bootstrap heap served static initialisation.
    EXPECT_GT(s_Early.arenaUsedBeforeMain, 0u);
    EXPECT_FALSE(s_Early.initializedBeforeMain);
    ASSERT_NE(nullptr, s_Early.ownerBeforeMain);
    EXPECT_STREQ("ALLOC_FALLBACK", s_Early.ownerBeforeMain->GetName());
    EXPECT_EQ(manager.GetBootstrapAllocator(), s_Early.ownerBeforeMain);
    EXPECT_EQ(0, manager.GetAllocatorCount());

    if (!manager.IsInitialized())
    {
        // The main thread's initialisation: standard allocators and a 1 MB stack.
        manager.InitializeMainThread();
    }
    ASSERT_TRUE(manager.IsInitialized());
    ASSERT_TRUE(manager.IsTempAllocatorReady());
    EXPECT_EQ(8, manager.GetAllocatorCount());
    EXPECT_LE(MemoryManager::GetArenaUsed(), MemoryManager::GetArenaSize());
    BaseAllocator* temp = manager.GetTempAllocator();
    ASSERT_NE(nullptr, temp);
    EXPECT_EQ(1024u * 1024u, temp->GetReservedMemorySize());
    // Initialising again changes nothing.
    manager.InitializeMainThread();
    EXPECT_EQ(8, manager.GetAllocatorCount());

    // The block from before main is freed by its owner after the switch.
    BaseAllocator* bootstrap = manager.GetBootstrapAllocator();
    int bootstrapLive = bootstrap->GetNumberOfAllocations();
    delete s_Early.text;
    EXPECT_EQ(bootstrapLive - 2, bootstrap->GetNumberOfAllocations()); // the string and its buffer

    // Another thread gets its own stack allocator, falling back to label 3 when full.
    std::string ownerOnThread;
    std::string overflowOwnerOnThread;
    size_t threadReserved = 0;
    std::thread worker([&] {
        manager.ThreadInitialize(64 * 1024);
        void* p = MallocWithLabel(1000, 16, kMemTempAlloc);
        ownerOnThread = OwnerName(p);
        void* big = MallocWithLabel(200 * 1024, 16, kMemTempAlloc);
        overflowOwnerOnThread = OwnerName(big);
        threadReserved = temp->GetReservedMemorySize();
        FreeWithLabel(big, kMemTempAlloc);
        FreeWithLabel(p, kMemTempAlloc);
        manager.ThreadCleanup();
        // The thread's clean-up does not shut the manager down.
    });
    worker.join();
    EXPECT_EQ("ALLOC_TEMP_THREAD", ownerOnThread);
    EXPECT_EQ("ALLOC_DEFAULT", overflowOwnerOnThread);
    EXPECT_EQ(1024u * 1024u + 64u * 1024u, threadReserved);
    EXPECT_TRUE(manager.IsInitialized());
    EXPECT_EQ(1024u * 1024u, temp->GetReservedMemorySize());

    // Blocks that outlive the shut-down.
    void* survivor = MallocWithLabel(128, 16, kMemDefault);
    const size_t largeSurvivorSize = 100 * 1024; // below the system heap's mapping threshold
    void* largeSurvivor = MallocWithLabel(largeSurvivorSize, 16, kMemDefault);
    int* newSurvivor = new int(7);

    // Another thread still gives blocks back while the main thread shuts the manager down (a
    // network worker's last blocks): every one reaches the system heap, none is lost or freed
    // twice.
    const int kLateBlocks = 20000;
    const size_t kLateBlockSize = 256;
    std::vector<void*> lateDefault(kLateBlocks);
    std::vector<char*> lateNew(kLateBlocks);
    for (int i = 0; i < kLateBlocks; ++i)
    {
        lateDefault[i] = MallocWithLabel(kLateBlockSize, 16, kMemDefault);
        lateNew[i] = new char[kLateBlockSize];
    }
    const size_t heapBeforeLateFrees = SystemHeapBytesInUse();
    std::atomic<int> lateFreed{0};
    std::thread lateFreer([&] {
        for (int i = 0; i < kLateBlocks; ++i)
        {
            FreeWithLabel(lateDefault[i], kMemDefault);
            delete[] lateNew[i];
            lateFreed.store(i + 1, std::memory_order_release);
        }
    });
    while (lateFreed.load(std::memory_order_acquire) < kLateBlocks / 10)
        std::this_thread::yield();

    // Shut-down: frame maintenance with the clean-up flag, then the main thread's clean-up.
    manager.FrameMaintenance(true);
    manager.MainThreadCleanup();
    lateFreer.join();
    EXPECT_GE(heapBeforeLateFrees - SystemHeapBytesInUse(), 2 * kLateBlocks * kLateBlockSize);
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_FALSE(manager.IsTempAllocatorReady());
    EXPECT_EQ(0, manager.GetAllocatorCount());
    EXPECT_EQ(nullptr, manager.GetTempAllocator());
    for (int id = 0; id < kMemLabelCount; ++id)
        ASSERT_EQ(bootstrap, manager.GetAllocator(MakeMemLabel(id))) << id;

    // Later requests, temporary ones included, are served by the start-up heap.
    void* late = MallocWithLabel(64, 16, kMemString);
    void* lateTemp = MallocWithLabel(64, 16, kMemTempAlloc);
    std::string* lateString = new std::string(100, 'x');
    EXPECT_STREQ("ALLOC_FALLBACK", OwnerName(late));
    EXPECT_STREQ("ALLOC_FALLBACK", OwnerName(lateTemp));
    EXPECT_STREQ("ALLOC_FALLBACK", OwnerName(lateString));
    delete lateString;
    FreeWithLabel(lateTemp, kMemTempAlloc);
    FreeWithLabel(late, kMemString);

    // Blocks of the allocators that served before shut-down are still theirs: they can be
    // resized and are given back to the system heap when freed (none is lost).
    EXPECT_STREQ("ALLOC_DEFAULT", OwnerName(survivor));
    EXPECT_STREQ("ALLOC_DEFAULT", OwnerName(largeSurvivor));
    EXPECT_STREQ("IOS new_delete", OwnerName(newSurvivor));
    memset(survivor, 0x5A, 128);
    {
        LogCapture log;
        void* moved = ReallocWithLabel(survivor, 4096, 16, kMemDefault);
        ASSERT_NE(nullptr, moved);
        EXPECT_EQ(0u, log.Count());
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(0x5A, ((unsigned char*)moved)[i]) << i;
        survivor = moved;
    }
    size_t heapInUse = SystemHeapBytesInUse();
    FreeWithLabel(largeSurvivor, kMemDefault);
    EXPECT_GE(heapInUse - SystemHeapBytesInUse(), largeSurvivorSize);
    FreeWithLabel(survivor, kMemDefault);
    EXPECT_EQ(7, *newSurvivor);
    delete newSurvivor;
    EXPECT_STREQ("(none)", OwnerName(newSurvivor));
}
