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
    RunStaticInitDestroy();
    EXPECT_FALSE(temp->IsAssigned());
    EXPECT_EQ(nullptr, temp->GetCurrentAllocator());

    // Temporary requests of this thread now take the overflow road.
    void* after = MallocWithLabel(32, 16, kMemTempAlloc);
    ASSERT_NE(nullptr, after);
    EXPECT_FALSE(stack->InBlock(after));
    FreeWithLabel(after, kMemTempAlloc);

    // The allocator itself is still registered, so it is released with the TLS allocator.
    EXPECT_EQ(1, temp->GetRegisteredAllocatorCount());
}
