// The main thread's identity is process-wide: changing it is kept to this program.

#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"

#include <gtest/gtest.h>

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

TEST(MainThreadIdentity, SetMainThreadIdMovesTheIdentityToTheCallingThread)
{
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    std::atomic<bool> mainBefore(true), mainAfter(false);
    pthread_t moved = 0;
    threadtest::FunctionThread other([&] {
        mainBefore = Thread::CurrentThreadIsMainThread();
        Thread::SetMainThreadID();
        mainAfter = Thread::CurrentThreadIsMainThread();
        moved = pthread_self();
    });
    ASSERT_TRUE(other.Start());
    other.Join();
    EXPECT_FALSE(mainBefore.load());
    EXPECT_TRUE(mainAfter.load());
    EXPECT_FALSE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(pthread_equal(moved, Thread::GetMainThreadID()));

    Thread::SetMainThreadID();
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
}
