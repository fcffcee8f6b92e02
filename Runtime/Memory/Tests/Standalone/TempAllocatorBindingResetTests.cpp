// The run-time clean-up drops every thread's temporary-allocator binding by re-creating the
// thread-local key. That changes process-wide state, so it runs in its own program, which
// drives the static-initialisation phases itself.

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    options.initializeFileSystem = false;
    options.shutdownAtExit = false;
    return options;
}

TEST(TempAllocatorBindingReset, StaticDestroyPhaseDropsTheThreadsStackAllocator)
{
    TLSAllocator<StackAllocator>* temp = static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetTempAllocator());
    ASSERT_NE(nullptr, temp);
    ASSERT_TRUE(temp->IsAssigned());
    StackAllocator* stack = temp->GetCurrentAllocator();
    EXPECT_EQ((size_t)MemoryManager::kMainThreadTempBlockSize, stack->GetBlockSize());

    void* before = MallocWithLabel(32, 16, kMemTempAlloc);
    EXPECT_TRUE(stack->InBlock(before));
    FreeWithLabel(before, kMemTempAlloc);

    RunStaticInitCreate();
    EXPECT_TRUE(temp->IsAssigned());

    // Another thread bound at the time loses its binding too, though it is not the one that
    // drops the bindings: its stack's state lives in its own storage.
    std::atomic<int> phase{0};
    struct WorkerSeen
    {
        bool boundBefore = false, inStackBefore = false, assignedAfter = true, inStackAfter = true;
        uint64_t countBefore = 0, countAfter = 0;
    } worker;
    std::thread thread([&] {
        GetMemoryManager().ThreadInitialize(4096);
        StackAllocator* own = temp->GetCurrentAllocator();
        worker.boundBefore = own != nullptr;
        void* kept = MallocWithLabel(48, 16, kMemTempAlloc);
        worker.inStackBefore = own != nullptr && own->InBlock(kept);
        worker.countBefore = MemoryManager::GetThreadAllocationCount();
        phase.store(1);
        while (phase.load() != 2)
            std::this_thread::yield();
        worker.assignedAfter = temp->IsAssigned();
        void* later = MallocWithLabel(48, 16, kMemTempAlloc);
        worker.inStackAfter = own != nullptr && own->InBlock(later);
        FreeWithLabel(later, kMemTempAlloc);
        worker.countAfter = MemoryManager::GetThreadAllocationCount();
        if (own != nullptr)
            own->Deallocate(kept); // the stack is no longer the thread's: freed through it
    });
    while (phase.load() != 1)
        std::this_thread::yield();

    RunStaticInitDestroy();
    EXPECT_FALSE(temp->IsAssigned());
    phase.store(2);
    thread.join();
    EXPECT_TRUE(worker.boundBefore);
    EXPECT_TRUE(worker.inStackBefore);
    EXPECT_FALSE(worker.assignedAfter);
    EXPECT_FALSE(worker.inStackAfter);
    // What its stack served still counts for the thread, and the request after the drop too.
    EXPECT_EQ(worker.countBefore + 1, worker.countAfter);
    EXPECT_EQ(nullptr, temp->GetCurrentAllocator());

    // Temporary requests of this thread now take the overflow road.
    void* after = MallocWithLabel(32, 16, kMemTempAlloc);
    ASSERT_NE(nullptr, after);
    EXPECT_FALSE(stack->InBlock(after));
    FreeWithLabel(after, kMemTempAlloc);

    // The allocators themselves (this thread's and the worker's) are still registered, so they
    // are released with the TLS allocator.
    EXPECT_EQ(2, temp->GetRegisteredAllocatorCount());
}
