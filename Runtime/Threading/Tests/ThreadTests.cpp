#include "Runtime/Threading/Thread.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/Futex.h"
#include "Runtime/Threading/ProcessorCount.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"
#include "Runtime/Threading/ThreadExitKey.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using threadtest::WaitUntil;

namespace
{
    struct RunRecord
    {
        int value = 0;
        bool quitAtStart = true;
        bool wasMainThread = true;
        pthread_t self = 0;
    };

    void* RecordEntry(void* userData)
    {
        RunRecord* record = static_cast<RunRecord*>(userData);
        record->value += 1;
        record->wasMainThread = Thread::CurrentThreadIsMainThread();
        record->self = Thread::GetCurrentThreadID();
        return nullptr;
    }

    void* WaitOnSemaphore(void* userData)
    {
        static_cast<Semaphore*>(userData)->WaitForSignal();
        return nullptr;
    }
}

TEST(Thread, ConstructedThreadHasDocumentedDefaults)
{
    Thread thread;
    EXPECT_EQ(0u, (unsigned long)thread.GetThreadID());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(2, thread.GetPriority());
    EXPECT_EQ(0x10000u, thread.GetTempAllocatorSize());
    EXPECT_EQ(nullptr, thread.GetName());
}

TEST(Thread, RunCallsEntryWithUserDataAndCanRunAgainAfterWaitForExit)
{
    Thread thread;
    RunRecord record;
    ASSERT_TRUE(thread.Run(RecordEntry, &record));
    thread.WaitForExit();
    EXPECT_EQ(1, record.value);
    EXPECT_FALSE(record.wasMainThread);
    EXPECT_EQ(0u, (unsigned long)thread.GetThreadID());
    EXPECT_FALSE(thread.IsRunning());

    ASSERT_TRUE(thread.Run(RecordEntry, &record));
    thread.WaitForExit();
    EXPECT_EQ(2, record.value);
}

TEST(Thread, RunningFlagStaysSetUntilEntryReturnsAndHandleUntilJoined)
{
    Thread thread;
    Semaphore release;
    ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(0u, (unsigned long)thread.GetThreadID());

    release.Signal();
    EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    // The entry has returned but nobody joined yet.
    EXPECT_NE(0u, (unsigned long)thread.GetThreadID());
    thread.WaitForExit();
    EXPECT_EQ(0u, (unsigned long)thread.GetThreadID());
}

namespace
{
    struct QuitLoop
    {
        std::atomic<bool> quitAtStart{true};
        std::atomic<int> iterations{0};
        Thread* thread = nullptr;
    };

    void* LoopUntilQuit(void* userData)
    {
        QuitLoop* loop = static_cast<QuitLoop*>(userData);
        loop->quitAtStart = loop->thread->IsQuitSignaled();
        while (!loop->thread->IsQuitSignaled())
        {
            loop->iterations++;
            Thread::Sleep(0);
        }
        return nullptr;
    }
}

TEST(Thread, WaitForExitWithQuitFlagStopsALoopThatPollsIt)
{
    Thread thread;
    QuitLoop loop;
    loop.thread = &thread;
    thread.SignalQuit(); // Run must clear a quit flag left from before
    ASSERT_TRUE(thread.Run(LoopUntilQuit, &loop));
    EXPECT_TRUE(WaitUntil([&] { return loop.iterations.load() > 0; }));
    EXPECT_FALSE(loop.quitAtStart.load());
    thread.WaitForExit(true);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(0u, (unsigned long)thread.GetThreadID());
}

TEST(Thread, WaitForExitOnANeverStartedThreadDoesNothingAndLogsNothing)
{
    LogCapture log;
    log.ForbidAll();
    Thread thread;
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
}

namespace
{
    struct NameProbe
    {
        char name[32] = {};
    };

    void* ReadPlatformName(void* userData)
    {
        NameProbe* probe = static_cast<NameProbe*>(userData);
        pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
        return nullptr;
    }
}

TEST(Thread, NameIsGivenToThePlatformThreadCutToFifteenCharacters)
{
    struct Case { const char* name; const char* expected; };
    const Case cases[] =
    {
        { "Worker Thread", "Worker Thread" },
        { "BackgroundWorker", "BackgroundWorke" },
        { "AsyncReadManager", "AsyncReadManage" },
        { "FifteenCharsXYZ", "FifteenCharsXYZ" },
    };
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetName(c.name);
        NameProbe probe;
        ASSERT_TRUE(thread.Run(ReadPlatformName, &probe));
        thread.WaitForExit();
        EXPECT_STREQ(c.expected, probe.name) << c.name;
        EXPECT_STREQ(c.name, thread.GetName());
    }
}

TEST(Thread, MainThreadIdentity)
{
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(pthread_equal(Thread::GetCurrentThreadID(), pthread_self()));
    EXPECT_TRUE(pthread_equal(Thread::GetMainThreadID(), pthread_self()));

    RunRecord record;
    Thread thread;
    ASSERT_TRUE(thread.Run(RecordEntry, &record));
    pthread_t handle = thread.GetThreadID();
    thread.WaitForExit();
    EXPECT_FALSE(record.wasMainThread);
    EXPECT_TRUE(pthread_equal(handle, record.self));
    EXPECT_FALSE(pthread_equal(record.self, pthread_self()));
}

namespace
{
    struct TempAllocatorProbe
    {
        bool hasAllocator = false;
        size_t blockSize = 0;
        bool servedFromStack = false;
    };

    void* ProbeTempAllocator(void* userData)
    {
        TempAllocatorProbe* probe = static_cast<TempAllocatorProbe*>(userData);
        BaseAllocator* temp = GetMemoryManager().GetTempAllocator();
        if (temp == nullptr)
            return nullptr;
        StackAllocator* stack = static_cast<TLSAllocator<StackAllocator>*>(temp)->GetCurrentAllocator();
        probe->hasAllocator = stack != nullptr;
        if (stack == nullptr)
            return nullptr;
        probe->blockSize = stack->GetBlockSize();
        void* p = MallocWithLabel(64, 16, kMemTempAlloc);
        probe->servedFromStack = stack->InBlock(p);
        FreeWithLabel(p, kMemTempAlloc);
        return nullptr;
    }
}

TEST(Thread, StartRoutineGivesTheThreadAStackAllocatorOfItsTemporarySize)
{
    struct Case { uint64_t size; };
    const Case cases[] = { { 0x10000 }, { 0x8000 }, { 0x40000 } };
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetTempAllocatorSize(c.size);
        TempAllocatorProbe probe;
        ASSERT_TRUE(thread.Run(ProbeTempAllocator, &probe));
        thread.WaitForExit();
        ASSERT_TRUE(probe.hasAllocator) << c.size;
        EXPECT_EQ(c.size, probe.blockSize);
        EXPECT_TRUE(probe.servedFromStack);
    }
}

namespace
{
    struct StackProbe
    {
        uintptr_t base = 0;
        size_t size = 0;
        std::atomic<uintptr_t> deepPage{0};
        Semaphore* hold = nullptr;
    };

    // Writes a page 128 KiB below its own frame: far enough down that a stack the C library
    // made would have it handed back to the system when the thread ends.
    __attribute__((noinline)) void TouchDeepStack(StackProbe& probe)
    {
        volatile char deep[128 * 1024];
        deep[0] = 1;
        deep[sizeof(deep) - 1] = 1;
        const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
        const uintptr_t deepPage = ((uintptr_t)&deep[0] + page - 1) / page * page;
        *reinterpret_cast<volatile char*>(deepPage) = 2;
        probe.deepPage.store(deepPage);
    }

    void* ProbeStack(void* userData)
    {
        StackProbe& probe = *static_cast<StackProbe*>(userData);
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            void* base = nullptr;
            pthread_attr_getstack(&attr, &base, &probe.size);
            probe.base = (uintptr_t)base;
            pthread_attr_destroy(&attr);
        }
        TouchDeepStack(probe);
        if (probe.hold != nullptr)
            probe.hold->WaitForSignal();
        return nullptr;
    }

    // The protection of the mapping holding the address, from the process's map ("" if none).
    std::string MappingPermissions(uintptr_t address)
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
        {
            unsigned long start = 0, end = 0;
            char perms[8] = {};
            if (std::sscanf(line.c_str(), "%lx-%lx %7s", &start, &end, perms) == 3 && address >= start && address < end)
                return perms;
        }
        return "";
    }

    bool PageResident(uintptr_t page)
    {
        unsigned char resident = 0;
        return mincore(reinterpret_cast<void*>(page), (size_t)sysconf(_SC_PAGESIZE), &resident) == 0 && (resident & 1) != 0;
    }
}

// Threads of the default size run on stacks kept for the process: a joined thread's stack keeps
// its pages (nothing is handed back to the system as the thread ends) and serves the next such
// thread; a guard page lies below each; threads running at once have stacks of their own.
TEST(Thread, ThreadsOfTheDefaultSizeRunOnKeptStacksThatServeTheNextThread)
{
    pthread_attr_t defaults;
    size_t platformSize = 0;
    ASSERT_EQ(0, pthread_getattr_default_np(&defaults));
    pthread_attr_getstacksize(&defaults, &platformSize);
    pthread_attr_destroy(&defaults);
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);

    Thread first;
    StackProbe one;
    ASSERT_TRUE(first.Run(ProbeStack, &one));
    first.WaitForExit();
    ASSERT_NE(0u, one.base);
    EXPECT_EQ((platformSize + page - 1) / page * page, one.size);
    EXPECT_TRUE(PageResident(one.deepPage.load())) << "the ended thread's stack pages were handed back";
    EXPECT_EQ("---p", MappingPermissions(one.base - 1)) << "no guard page below the stack";

    Thread second;
    StackProbe two;
    ASSERT_TRUE(second.Run(ProbeStack, &two));
    second.WaitForExit();
    EXPECT_EQ(one.base, two.base);

    // A size asked for is served by the C library as before: at least that size, and not a
    // kept stack (large enough for the probe's frame next to a sanitizer's thread-local data).
    Thread sized;
    StackProbe asked;
    ASSERT_TRUE(sized.Run(ProbeStack, &asked, 2 * 1024 * 1024));
    sized.WaitForExit();
    EXPECT_GE(asked.size, (size_t)2 * 1024 * 1024);
    EXPECT_NE(one.base, asked.base);

    // Two at once: the second does not get the first one's stack while it runs.
    Semaphore hold;
    Thread held, other;
    StackProbe heldProbe, otherProbe;
    heldProbe.hold = &hold;
    ASSERT_TRUE(held.Run(ProbeStack, &heldProbe));
    ASSERT_TRUE(WaitUntil([&] { return heldProbe.deepPage != 0; }));
    ASSERT_TRUE(other.Run(ProbeStack, &otherProbe));
    other.WaitForExit();
    hold.Signal();
    held.WaitForExit();
    EXPECT_NE(heldProbe.base, otherProbe.base);
}

// Threads started together and waited for afterwards: each is running (and set up) once its
// wait returns, whichever order they came up in; a thread never started or not created does
// not hold the wait up.
TEST(Thread, StartedTogetherThreadsAreAllRunningOnceEachWaitReturns)
{
    const int kThreads = 8;
    Semaphore release;
    Thread threads[kThreads];
    for (Thread& thread : threads)
        ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
    for (Thread& thread : threads)
    {
        thread.WaitUntilStarted();
        EXPECT_TRUE(thread.IsRunning());
        EXPECT_NE(0u, (unsigned long)thread.GetThreadID());
    }
    // A second wait returns at once.
    threads[0].WaitUntilStarted();
    for (int i = 0; i < kThreads; ++i)
        release.Signal();
    for (Thread& thread : threads)
    {
        thread.WaitForExit();
        EXPECT_FALSE(thread.IsRunning());
    }

    Thread neverStarted;
    neverStarted.WaitUntilStarted();
    EXPECT_FALSE(neverStarted.IsRunning());

    LogCapture log;
    Thread refused;
    refused.SetName("Refused");
    RunRecord record;
    EXPECT_FALSE(refused.Run(RecordEntry, &record, (size_t)1 << 60));
    refused.WaitUntilStarted();
    EXPECT_FALSE(refused.IsRunning());
    EXPECT_EQ(0, record.value);
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Thread 'Refused' could not be created (error "));
    EXPECT_TRUE(log.Verify());

    // Started again after a join, the same object waits for its new thread.
    ASSERT_TRUE(refused.Run(RecordEntry, &record));
    refused.WaitUntilStarted();
    refused.WaitForExit();
    EXPECT_EQ(1, record.value);
}

// Run does not wait for the new thread to set itself up; the memory manager's shut-down waits
// for every thread started so far before its allocators go. Each thread that has set up has its
// temporary stack registered.
TEST(Thread, WaitForThreadsStartingReturnsOnceEveryStartedThreadIsSetUp)
{
    TLSAllocator<StackAllocator>* temp = static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetTempAllocator());
    ASSERT_NE(nullptr, temp);
    const int kThreads = 8;
    for (int round = 0; round < 4; ++round)
    {
        const int before = temp->GetRegisteredAllocatorCount();
        Semaphore release;
        Thread threads[kThreads];
        for (Thread& thread : threads)
            ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
        Thread::WaitForThreadsStarting();
        EXPECT_EQ(before + kThreads, temp->GetRegisteredAllocatorCount()) << round;
        for (int i = 0; i < kThreads; ++i)
            release.Signal();
        for (Thread& thread : threads)
            thread.WaitForExit();
        EXPECT_EQ(before, temp->GetRegisteredAllocatorCount()) << round;
    }
    // Nothing starting: returns at once.
    Thread::WaitForThreadsStarting();
}

namespace
{
    // A futex hash control that has `existing` buckets and grants at most `limit` (0: refuses
    // every size); records the sizes asked for.
    struct FakeHashControl
    {
        int existing = 0;
        unsigned limit = 0;
        std::vector<unsigned long> asked;
    };
    FakeHashControl* s_FakeHash = nullptr;

    int FakeHashControlCall(int option, unsigned long slots)
    {
        if (option == PR_FUTEX_HASH_GET_SLOTS)
            return s_FakeHash->existing;
        s_FakeHash->asked.push_back(slots);
        return slots <= s_FakeHash->limit ? 0 : -1;
    }
}

// 1024 buckets, or halved until the kernel grants a size, never below 16; a process that has a
// hash already keeps it.
TEST(Thread, FutexHashIsMadeWithTheMostBucketsUpTo1024BeforeThereIsOne)
{
    const struct
    {
        int existing;
        unsigned limit;
        unsigned made;
        std::vector<unsigned long> asked;
    } cases[] = {
        {0, 4096, 1024, {1024}},
        {0, 1024, 1024, {1024}},
        {0, 1023, 512, {1024, 512}},
        {0, 16, 16, {1024, 512, 256, 128, 64, 32, 16}},
        {0, 15, 0, {1024, 512, 256, 128, 64, 32, 16}},
        {64, 4096, 0, {}},
        {-1, 4096, 0, {}},
    };
    for (const auto& c : cases)
    {
        FakeHashControl fake;
        fake.existing = c.existing;
        fake.limit = c.limit;
        s_FakeHash = &fake;
        EXPECT_EQ(c.made, futex::SizeHashBeforeThreads(FakeHashControlCall)) << c.existing << " buckets, limit " << c.limit;
        EXPECT_EQ(c.asked, fake.asked) << c.existing << " buckets, limit " << c.limit;
    }
    s_FakeHash = nullptr;
}

// The thread layer makes the hash before the process's second thread; the kernel's own would
// have a few buckets a processor. Kernels before 6.17 have no such control.
TEST(Thread, TheProcessHasAFutexHashOfAtLeast256Buckets)
{
    const int buckets = futex::SystemHashControl(PR_FUTEX_HASH_GET_SLOTS, 0);
    if (buckets < 0)
        GTEST_SKIP() << "this kernel has no private futex hash control";
    EXPECT_GE(buckets, 256);
}

TEST(Thread, SleepSplitsSecondsAndNanosecondsAtMicrosecondResolution)
{
    struct Case { double seconds; int64_t whole; int64_t nanoseconds; };
    const Case cases[] =
    {
        { 0.0, 0, 0 },
        { 1.5, 1, 500000000 },
        { 2.25, 2, 250000000 },
        { 0.0000025, 0, 2000 },     // below a microsecond is dropped
        { 0.000001, 0, 0 },         // single precision: 1e-6 is just below one microsecond
        { -0.5, -1, 500000000 },
        { -1.0, -1, 0 },
        { -1.5, -2, 500000000 },
        { 3.0, 3, 0 },
    };
    for (const Case& c : cases)
    {
        int64_t whole = 99, nanoseconds = 99;
        Thread::SleepDurationToTimespec(c.seconds, whole, nanoseconds);
        EXPECT_EQ(c.whole, whole) << c.seconds;
        EXPECT_EQ(c.nanoseconds, nanoseconds) << c.seconds;
    }
    // The platform refuses a negative duration; that must be harmless.
    Thread::Sleep(-0.5);
    Thread::Sleep(0);
}

namespace
{
    Thread s_SelfJoiner;
    Semaphore s_SelfJoinerGo;
    std::atomic<bool> s_SelfJoinerReturned(false);

    void* JoinItself(void*)
    {
        s_SelfJoinerGo.WaitForSignal();
        s_SelfJoiner.WaitForExit(false);
        s_SelfJoinerReturned = true;
        return nullptr;
    }
}

TEST(Thread, JoiningItselfLogsBothErrorsAndContinues)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's bookkeeping does not survive a thread joining itself.
    GTEST_SKIP();
#endif
    s_SelfJoinerReturned = false;
    LogCapture log;
    s_SelfJoiner.SetName("SelfJoiner");
    ASSERT_TRUE(s_SelfJoiner.Run(JoinItself, nullptr));
    s_SelfJoinerGo.Signal();
    ASSERT_TRUE(WaitUntil([] { return s_SelfJoinerReturned.load(); }));

    log.Expect(kLogTypeError, "***Thread 'SelfJoiner' tried to join itself!***");
    log.Expect(kLogTypeError, "Error joining threads: " + std::to_string(EDEADLK));
    EXPECT_TRUE(log.Verify());
    // The handle was cleared, so the owner's join does nothing more.
    EXPECT_EQ(0u, (unsigned long)s_SelfJoiner.GetThreadID());
    LogCapture quiet;
    quiet.ForbidAll();
    s_SelfJoiner.WaitForExit(false);
}

TEST(Thread, CreationFailureIsReportedAndLeavesTheThreadNotRunning)
{
    LogCapture log;
    Thread thread;
    thread.SetName("Huge");
    RunRecord record;
    // No system can map a stack this large.
    EXPECT_FALSE(thread.Run(RecordEntry, &record, (size_t)1 << 60));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(0u, (unsigned long)thread.GetThreadID());
    EXPECT_EQ(0, record.value);
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Thread 'Huge' could not be created (error "));
    EXPECT_TRUE(log.Verify());

    // The object stays usable.
    ASSERT_TRUE(thread.Run(RecordEntry, &record));
    thread.WaitForExit();
    EXPECT_EQ(1, record.value);
}

TEST(Thread, ProcessorCountComesFromTheSystemUnlessOverridden)
{
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ((int)online, systeminfo::GetProcessorCount());
    systeminfo::SetProcessorCountOverride(1);
    EXPECT_EQ(1, systeminfo::GetProcessorCount());
    systeminfo::SetProcessorCountOverride(200);
    EXPECT_EQ(200, systeminfo::GetProcessorCount());
    systeminfo::SetProcessorCountOverride(0);
    EXPECT_EQ((int)online, systeminfo::GetProcessorCount());
}

// Priorities, through the scheduling seam: the platform's default policy has only priority 0,
// so a fake policy with a range of priorities stands in.
namespace
{
    struct FakeScheduling
    {
        std::mutex mutex;
        std::map<pthread_t, int> priorities;
        int minimum = 10;
        int maximum = 50;
        int initial = 30;
        int setCalls = 0;
        int getCalls = 0;
        bool failGet = false;
        int (*grant)(int wanted) = nullptr; // what the platform really gives; null = as asked
    };

    FakeScheduling* s_Fake = nullptr;

    int FakeGet(pthread_t thread, int* policy, struct sched_param* param)
    {
        std::lock_guard<std::mutex> lock(s_Fake->mutex);
        s_Fake->getCalls++;
        if (s_Fake->failGet)
            return ESRCH;
        *policy = SCHED_OTHER;
        auto it = s_Fake->priorities.find(thread);
        param->sched_priority = it != s_Fake->priorities.end() ? it->second : s_Fake->initial;
        return 0;
    }

    int FakeSet(pthread_t thread, int policy, const struct sched_param* param)
    {
        std::lock_guard<std::mutex> lock(s_Fake->mutex);
        s_Fake->setCalls++;
        int value = param->sched_priority;
        s_Fake->priorities[thread] = s_Fake->grant != nullptr ? s_Fake->grant(value) : value;
        return 0;
    }

    int FakeMin(int) { return s_Fake->minimum; }
    int FakeMax(int) { return s_Fake->maximum; }

    const ThreadSchedulingFunctions kFakeScheduling = { FakeGet, FakeSet, FakeMin, FakeMax };

    class ThreadPriorityLevels : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_Fake = &m_Fake;
            SetThreadSchedulingFunctions(&kFakeScheduling);
        }
        void TearDown() override
        {
            SetThreadSchedulingFunctions(nullptr);
            s_Fake = nullptr;
        }

        int PriorityOf(pthread_t thread)
        {
            std::lock_guard<std::mutex> lock(m_Fake.mutex);
            auto it = m_Fake.priorities.find(thread);
            return it != m_Fake.priorities.end() ? it->second : m_Fake.initial;
        }
        // Platform handles are reused once a thread is joined.
        void ForgetThreads()
        {
            std::lock_guard<std::mutex> lock(m_Fake.mutex);
            m_Fake.priorities.clear();
        }
        int SetCalls()
        {
            std::lock_guard<std::mutex> lock(m_Fake.mutex);
            return m_Fake.setCalls;
        }
        int GetCalls()
        {
            std::lock_guard<std::mutex> lock(m_Fake.mutex);
            return m_Fake.getCalls;
        }

        FakeScheduling m_Fake;
    };
}

TEST_F(ThreadPriorityLevels, LevelAtStartSelectsTheSchedulingPriority)
{
    struct Case { int level; int minimum; int initial; int maximum; int expected; };
    const Case cases[] =
    {
        { 0, 10, 30, 50, 10 },
        { 1, 10, 30, 50, 20 },
        { 1, 10, 5, 50, 8 },    // (5 - 10) / 2 truncates toward zero: 10 - 2
        { 1, -15, 0, 15, -8 },
        { 2, 10, 30, 50, 30 },
        { 3, 10, 30, 50, 10 },
        { 4, 10, 30, 50, 50 },
        { 5, 10, 30, 50, 50 },
        { 6, 10, 30, 50, 10 },
        { -1, 10, 30, 50, 10 },
    };
    for (const Case& c : cases)
    {
        m_Fake.minimum = c.minimum;
        m_Fake.initial = c.initial;
        m_Fake.maximum = c.maximum;
        ForgetThreads();
        Thread thread;
        thread.SetPriority(c.level);
        Semaphore release;
        ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
        pthread_t handle = thread.GetThreadID();
        EXPECT_EQ(c.initial, thread.GetDefaultSchedulingPriority()) << c.level;
        EXPECT_EQ(c.expected, PriorityOf(handle)) << "level " << c.level;
        EXPECT_EQ(c.level, thread.GetPriority());
        release.Signal();
        thread.WaitForExit();
    }
}

TEST_F(ThreadPriorityLevels, NormalLevelAtStartChangesNothing)
{
    Thread thread;
    Semaphore release;
    ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
    EXPECT_EQ(0, SetCalls());
    release.Signal();
    thread.WaitForExit();
}

TEST_F(ThreadPriorityLevels, SettingTheLevelOfAStoppedThreadOnlyStoresIt)
{
    Thread thread;
    thread.SetPriority(4);
    EXPECT_EQ(4, thread.GetPriority());
    EXPECT_EQ(0, SetCalls());
    EXPECT_EQ(0, GetCalls());

    Semaphore release;
    ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
    EXPECT_EQ(50, PriorityOf(thread.GetThreadID()));
    release.Signal();
    thread.WaitForExit();
}

TEST_F(ThreadPriorityLevels, SettingTheLevelOfARunningThreadAppliesItAndTheSameLevelDoesNothing)
{
    Thread thread;
    Semaphore release;
    ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
    pthread_t handle = thread.GetThreadID();

    thread.SetPriority(0);
    EXPECT_EQ(10, PriorityOf(handle));
    int sets = SetCalls();
    int gets = GetCalls();
    thread.SetPriority(0);
    EXPECT_EQ(sets, SetCalls());
    EXPECT_EQ(gets, GetCalls());

    thread.SetPriority(2);
    EXPECT_EQ(30, PriorityOf(handle));
    release.Signal();
    thread.WaitForExit();
}

TEST_F(ThreadPriorityLevels, LevelIsCorrectedToWhatThePlatformGranted)
{
    struct Case { int level; int (*grant)(int); int expectedLevel; };
    const Case cases[] =
    {
        { 4, [](int) { return 40; }, 4 },   // matches no reference value: unchanged
        { 4, [](int) { return 30; }, 2 },   // the default
        { 0, [](int) { return 20; }, 1 },   // minimum + (default - minimum) / 2
        { 5, [](int) { return 10; }, 0 },   // the minimum
        { 1, [](int) { return 50; }, 4 },   // the maximum
        { 3, [](int) { return 10; }, 3 },   // granted as asked
    };
    for (const Case& c : cases)
    {
        m_Fake.grant = c.grant;
        ForgetThreads();
        Thread thread;
        Semaphore release;
        ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
        thread.SetPriority(c.level);
        EXPECT_EQ(c.expectedLevel, thread.GetPriority()) << "level " << c.level;
        release.Signal();
        thread.WaitForExit();
        m_Fake.grant = nullptr;
    }
}

TEST_F(ThreadPriorityLevels, UnreadableSchedulingParametersLeaveTheDefaultAtZero)
{
    m_Fake.failGet = true;
    Thread thread;
    Semaphore release;
    ASSERT_TRUE(thread.Run(WaitOnSemaphore, &release));
    EXPECT_EQ(0, thread.GetDefaultSchedulingPriority());
    thread.SetPriority(4);
    EXPECT_EQ(0, SetCalls());
    release.Signal();
    thread.WaitForExit();
}

namespace
{
    // What the exit function saw: how often it ran, and whether a thread_local object of the
    // same thread was already destroyed then.
    std::atomic<int> s_ExitRuns(0);
    std::atomic<bool> s_ExitSawLocalDestroyed(false);
    thread_local bool t_LocalDestroyed = false;

    struct DestroyedFlag
    {
        ~DestroyedFlag() { t_LocalDestroyed = true; }
    };
    thread_local DestroyedFlag t_DestroyedFlag;

    void CountExit()
    {
        s_ExitRuns.fetch_add(1);
        s_ExitSawLocalDestroyed.store(t_LocalDestroyed);
    }

    ThreadExitKey& CountingExitKey()
    {
        static ThreadExitKey key(&CountExit);
        return key;
    }
}

TEST(ThreadExitKey, RunsOnceForEachArmedThreadAfterItsThreadLocalsAndNeverForOthers)
{
    struct Case
    {
        int arms;
        bool touchLocal;
        int expectedRuns;
    };
    const Case cases[] = {{0, true, 0}, {1, false, 1}, {1, true, 1}, {3, true, 1}};
    for (const Case& c : cases)
    {
        s_ExitRuns.store(0);
        s_ExitSawLocalDestroyed.store(false);
        std::thread thread([&c] {
            if (c.touchLocal)
                (void)&t_DestroyedFlag;
            for (int i = 0; i < c.arms; ++i)
                EXPECT_TRUE(CountingExitKey().Arm());
        });
        thread.join();
        // The function has run before the join returns.
        EXPECT_EQ(c.expectedRuns, s_ExitRuns.load()) << c.arms << " arms";
        if (c.expectedRuns > 0 && c.touchLocal)
        {
            EXPECT_TRUE(s_ExitSawLocalDestroyed.load()) << "runs after the thread_local destructors";
        }
    }
    // The arming thread itself (this one) has not ended: nothing ran for it.
    s_ExitRuns.store(0);
    EXPECT_TRUE(CountingExitKey().Arm());
    EXPECT_EQ(0, s_ExitRuns.load());
}
