/*
 * Checks a per-thread front over StackAllocator: a stack is created, bound to a thread with
 * ThreadInitialize, used through the front's calls, then destroyed by ThreadCleanup or by the
 * front's destructor. Binding is per thread while registration is shared, so counts and sizes
 * asked on one thread cover stacks bound on another. The work runs on short-lived threads that are
 * joined before the results are checked. Tests open a LogCapture ahead of the allocator because
 * constructing one may log the single-instance error.
 */
#include "Runtime/Memory/TLSAllocator.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    const char* const kOneInstanceOnly = "Only one instance of the TLS allocator is allowed because of TLS implementation";

    // A plain platform thread: it has no temporary allocator of its own, unlike engine threads.
    void OnForeignThread(const std::function<void()>& function)
    {
        std::thread thread(function);
        // Joining here keeps by-reference captures alive for the whole run and makes the thread's
        // writes visible to the caller's checks.
        thread.join();
    }

    // The object is counted under kMemManager, so a lost stack shows up in that label's allocation
    // count. Once passed to ThreadInitialize it is destroyed by the TLS allocator, not by the
    // caller.
    StackAllocator* NewStackAllocator(size_t size)
    {
        return ZOLVA_NEW(StackAllocator, kMemManager)(size, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    }
}

TEST(TLSAllocator, EveryInstanceBeyondTheFirstLogsAnError)
{
    // Instances may already exist in the process, so counts are compared with this starting value
    // rather than with zero.
    const int before = TLSAllocator<StackAllocator>::GetInstanceCount();
    {
        LogCapture log;
        TLSAllocator<StackAllocator> first("ALLOC_TEMP_THREAD");
        TLSAllocator<StackAllocator> second("ALLOC_TEMP_THREAD");
        EXPECT_EQ(before + 2, TLSAllocator<StackAllocator>::GetInstanceCount());
        // With before == 0 the first is accepted silently and the second logs, giving one error;
        // with before == 1 both are beyond the first, giving two.
        log.Expect(kLogTypeError, kOneInstanceOnly).Mode(kLogModeError).Times(before == 0 ? 1 : 2);
        EXPECT_TRUE(log.Verify());
    }
    EXPECT_EQ(before, TLSAllocator<StackAllocator>::GetInstanceCount());
}

TEST(TLSAllocator, AThreadWithoutAStackAllocatorIsNotServed)
{
    LogCapture log;
    TLSAllocator<StackAllocator> tls("ALLOC_TEMP_THREAD");
    // Results start at the opposite of what is expected, so a call that never ran or wrote nothing
    // would fail the checks.
    bool assigned = true, tryFreed = true, contains = true;
    void* p = &assigned;
    OnForeignThread([&] {
        assigned = tls.IsAssigned();
        p = tls.Allocate(32, 16);
        tryFreed = tls.TryDeallocate(&assigned);
        contains = tls.Contains(&assigned);
    });
    EXPECT_FALSE(assigned);
    EXPECT_EQ(nullptr, p);
    EXPECT_FALSE(tryFreed);
    EXPECT_FALSE(contains);
}

TEST(TLSAllocator, ThreadInitializeBindsAndThreadCleanupDestroys)
{
    LogCapture log;
    TLSAllocator<StackAllocator> tls("ALLOC_TEMP_THREAD");
    BaseAllocator* managerLabel = GetMemoryManager().GetAllocator(kMemManager);
    const int managerAllocations = managerLabel->GetNumberOfAllocations();

    OnForeignThread([&] {
        StackAllocator* stack = NewStackAllocator(8192);
        tls.ThreadInitialize(stack);
        EXPECT_TRUE(tls.IsAssigned());
        EXPECT_EQ(stack, tls.GetCurrentAllocator());
        EXPECT_EQ(1, tls.GetRegisteredAllocatorCount());

        void* a = tls.Allocate(100, 16);
        void* b = tls.Allocate(28, 16);
        EXPECT_TRUE(stack->InBlock(a));
        EXPECT_TRUE(tls.Contains(b));
        EXPECT_EQ(100u, tls.GetPtrSize(a));
        // The figure is the sum of the requested sizes, 100 + 28 = 128; overhead is reported
        // separately as bookkeeping.
        EXPECT_EQ(128u, tls.GetAllocatedMemorySize());
        EXPECT_EQ(8192u, tls.GetReservedMemorySize());
        EXPECT_EQ(32u, tls.GetBookkeepingMemorySize());
        // Peak and count are the TLS allocator's own, untouched fields.
        EXPECT_EQ(0u, tls.GetPeakAllocatedMemorySize());
        EXPECT_EQ(0, tls.GetNumberOfAllocations());

        void* grown = tls.Reallocate(b, 500, 16);
        EXPECT_EQ(b, grown); // the top grows in place
        EXPECT_TRUE(tls.TryDeallocate(grown));
        tls.Deallocate(a);
        EXPECT_TRUE(stack->IsEmpty());

        // Clean-up destroys the stack, so the local pointer must not be used after this call.
        tls.ThreadCleanup();
        EXPECT_FALSE(tls.IsAssigned());
        EXPECT_EQ(0, tls.GetRegisteredAllocatorCount());
        tls.ThreadCleanup(); // nothing bound: nothing happens
    });
    EXPECT_EQ(managerAllocations, managerLabel->GetNumberOfAllocations());
}

TEST(TLSAllocator, ThreadsHaveTheirOwnAllocatorsAndDestructionReleasesThem)
{
    LogCapture log;
    BaseAllocator* managerLabel = GetMemoryManager().GetAllocator(kMemManager);
    const int managerAllocations = managerLabel->GetNumberOfAllocations();
    {
        TLSAllocator<StackAllocator> tls("ALLOC_TEMP_THREAD");
        StackAllocator* seen[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            OnForeignThread([&] {
                // The blocks are 4096 and 8192 bytes, so the reserved sum of 12288 checked below
                // shows that both were counted.
                tls.ThreadInitialize(NewStackAllocator(4096 * (i + 1)));
                seen[i] = tls.GetCurrentAllocator();
                void* p = tls.Allocate(64, 16);
                EXPECT_TRUE(seen[i]->InBlock(p));
                // Left allocated and bound: the thread ends without clean-up.
            });
        }
        EXPECT_NE(seen[0], seen[1]);
        EXPECT_EQ(2, tls.GetRegisteredAllocatorCount());
        EXPECT_EQ(4096u + 8192u, tls.GetReservedMemorySize());
        EXPECT_EQ(128u, tls.GetAllocatedMemorySize());
        // This thread uses neither of them.
        EXPECT_NE(seen[0], tls.GetCurrentAllocator());
        EXPECT_NE(seen[1], tls.GetCurrentAllocator());
        EXPECT_EQ(managerAllocations + 2, managerLabel->GetNumberOfAllocations());
    }
    // Both threads are gone by now, so it is the destructor at the end of the inner scope that
    // released the stacks.
    EXPECT_EQ(managerAllocations, managerLabel->GetNumberOfAllocations());
}

// While bound, a stack's state lives in its thread's storage; a thread that ends bound must hand
// it back before that storage goes (the next thread may be given the same storage).
TEST(TLSAllocator, AThreadThatEndsBoundHandsItsStackBackAndALaterThreadMayTakeItOver)
{
    LogCapture log;
    TLSAllocator<StackAllocator> tls("ALLOC_TEMP_THREAD");
    StackAllocator* stack = nullptr;
    void* live = nullptr;
    bool boundWhileRunning = false;
    OnForeignThread([&] {
        tls.ThreadInitialize(NewStackAllocator(4096));
        stack = tls.GetCurrentAllocator();
        live = tls.Allocate(100, 16);
        // The binding has to be sampled inside the thread, since it is given up when the thread
        // ends.
        boundWhileRunning = stack != nullptr && stack->IsBoundToThread();
    });
    ASSERT_NE(nullptr, stack);
    EXPECT_TRUE(boundWhileRunning);
    EXPECT_FALSE(stack->IsBoundToThread());
    EXPECT_TRUE(stack->InBlock(live));
    EXPECT_EQ(100u, stack->GetAllocatedMemorySize());
    EXPECT_EQ(1, stack->GetNumberOfAllocations());
    EXPECT_EQ(100u, tls.GetAllocatedMemorySize());

    // Round 0 only looks and leaves; round 1 adopts the stack. The first shows that merely running
    // a thread neither binds the stack nor disturbs it.
    for (int round = 0; round < 2; ++round)
    {
        OnForeignThread([&] {
            // Another thread starts with nothing bound, whatever storage it was given.
            EXPECT_FALSE(tls.IsAssigned()) << round;
            void* elsewhere = MallocWithLabel(32, 16, kMemTempAlloc);
            EXPECT_FALSE(stack->InBlock(elsewhere)) << round;
            FreeWithLabel(elsewhere, kMemTempAlloc);
            if (round == 0)
                return;
            // It takes the stack over; already registered, the stack keeps its one slot.
            tls.ThreadInitialize(stack);
            EXPECT_EQ(stack, tls.GetCurrentAllocator());
            EXPECT_EQ(1, tls.GetRegisteredAllocatorCount());
            EXPECT_EQ(100u, stack->GetAllocatedMemorySize());
            // An allocation made by the first thread is freed by a different one, which works
            // because the stack's state moved with it.
            tls.Deallocate(live);
            EXPECT_TRUE(stack->IsEmpty());
            tls.ThreadCleanup();
        });
    }
    EXPECT_EQ(0, tls.GetRegisteredAllocatorCount());
}

TEST(TLSAllocator, FrameMaintenanceReachesOnlyTheCallingThreadsAllocator)
{
    LogCapture log;
    TLSAllocator<StackAllocator> tls("ALLOC_TEMP_THREAD");
    tls.FrameMaintenance(false); // no allocator on this thread: nothing to do
    OnForeignThread([&] {
        tls.ThreadInitialize(NewStackAllocator(4096));
        tls.FrameMaintenance(false);
        EXPECT_EQ(4096u, tls.GetCurrentAllocator()->GetBlockSize());
        tls.ThreadCleanup();
    });
}
