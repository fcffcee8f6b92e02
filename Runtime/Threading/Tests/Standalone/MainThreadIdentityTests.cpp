// The main thread's identity is process-wide: changing it is kept to this program.

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    // Asked during static initialisation, before any engine start-up code ran.
    const bool s_MainDuringStaticInit = Thread::CurrentThreadIsMainThread();
    const pthread_t s_StaticInitThread = pthread_self();
}

TEST(MainThreadIdentity, IsKnownAlreadyDuringStaticInitialisation)
{
    EXPECT_TRUE(s_MainDuringStaticInit);
    EXPECT_TRUE(pthread_equal(s_StaticInitThread, pthread_self()));
}

// The identity goes back to this thread before the other one ends: a thread that ends while
// it is the main thread takes the memory manager down with it (its clean-up is the main
// thread's), which would leave every later allocation of the process to the bootstrap heap.
TEST(MainThreadIdentity, SetMainThreadIdMovesTheIdentityToTheCallingThread)
{
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    ASSERT_TRUE(GetMemoryManager().IsInitialized());
    std::atomic<bool> mainBefore(true), mainAfter(false);
    std::atomic<int> step(0);
    pthread_t moved = 0;
    threadtest::FunctionThread other([&] {
        mainBefore = Thread::CurrentThreadIsMainThread();
        Thread::SetMainThreadID();
        mainAfter = Thread::CurrentThreadIsMainThread();
        moved = pthread_self();
        step.store(1);
        // Ends only once the identity is back (bounded: a failure must not hang the test).
        threadtest::WaitUntil([&] { return step.load() == 2; });
    });
    ASSERT_TRUE(other.Start());
    const bool moveSeen = threadtest::WaitUntil([&] { return step.load() == 1; });
    EXPECT_TRUE(moveSeen);
    EXPECT_FALSE(mainBefore.load());
    EXPECT_TRUE(mainAfter.load());
    EXPECT_FALSE(Thread::CurrentThreadIsMainThread());
    if (moveSeen)
    {
        EXPECT_TRUE(pthread_equal(moved, Thread::GetMainThreadID()));
    }

    Thread::SetMainThreadID();
    step.store(2);
    other.Join();
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(GetMemoryManager().IsInitialized());
}
