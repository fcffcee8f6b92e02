#pragma once

#include <pthread.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct sched_param;

// Thread priority levels. Level 2 keeps the priority the thread had right after creation.
enum ThreadPriority
{
    kLowPriority = 0,          // background
    kBelowNormalPriority = 1,  // utility
    kNormalPriority = 2,
    kAboveNormalPriority = 3,
    kHighPriority = 4,         // user-initiated
    kRealtimePriority = 5      // user-interactive
};

// The engine's thread object. It must outlive the platform thread: destroying it neither
// joins nor stops the thread, so owners call WaitForExit(true) first.
class Thread
{
public:
    typedef pthread_t ThreadID;
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread and returns without waiting for it to set itself up, so that threads
    // started one after another set up at the same time. Returns false (and logs) when the
    // platform refused to create it; the thread is then not running.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processorMask = -1);
    // Returns once the thread started by Run has set itself up (at once when it could not be
    // created or has never been started). Sleeps in the kernel meanwhile.
    void WaitUntilStarted();
    // Returns once every thread started so far has set itself up. The memory manager's
    // shut-down waits here before its allocators go, so that a thread still starting then does
    // not set up against them.
    static void WaitForThreadsStarting();

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire) != 0; }
    // Joins the thread; with signalQuit the quit flag is set first.
    void WaitForExit(bool signalQuit = false);
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_acquire) != 0; }

    void SetPriority(int level);
    int GetPriority() const { return m_Priority; }

    // The name is not copied: it must stay valid while the thread runs.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    void SetTempAllocatorSize(uint64_t size) { m_TempAllocatorSize = size; }
    uint64_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }

    // The platform handle (0 while no thread exists).
    ThreadID GetThreadID() const { return m_Thread; }
    // The scheduling priority recorded right after creation (the reference for level 2).
    int GetDefaultSchedulingPriority() const { return m_DefaultPriority; }
    int GetProcessorMask() const { return m_ProcessorMask; }

    static void Sleep(double seconds);
    static ThreadID GetCurrentThreadID();
    // Inline, without a platform call: each thread's own marker has an address of its own, and
    // the main thread's is kept alongside its identity (the audio update asks for every source).
    static bool CurrentThreadIsMainThread() { return &t_ThreadMarker == s_MainThreadMarker.load(std::memory_order_relaxed); }
    static void SetMainThreadID();
    static ThreadID GetMainThreadID();
    static bool EqualsCurrentThreadID(ThreadID thread);

    // Splits a sleep duration the way Sleep does before it calls the platform
    // (single precision, one microsecond resolution).
    static void SleepDurationToTimespec(double seconds, int64_t& outSeconds, int64_t& outNanoseconds);

private:
    static constinit thread_local char t_ThreadMarker;
    static std::atomic<const char*> s_MainThreadMarker;

    static void* RunThreadWrapper(void* thread);
    static bool Create(Thread* thread, size_t stackSize, int processorMask);
    void ApplyPriority();
    void Join();

    // Platform record.
    ThreadID m_Thread;
    // The kept stack the thread runs on (null: one the C library made), given back once joined.
    void* m_Stack;
    int m_DefaultPriority;
    int m_ProcessorMask;

    void* m_UserData;
    EntryFunction m_EntryPoint;
    std::atomic<uint8_t> m_Running;
    // 0 while the started thread sets itself up, 2 when the owner sleeps for that, 1 once done
    // (a futex word).
    std::atomic<uint32_t> m_StartState;
    std::atomic<uint8_t> m_QuitSignaled;
    int m_Priority;
    uint64_t m_TempAllocatorSize;
    const char* m_Name;
};

// The scheduling calls Thread uses. The default scheduling policy of this platform gives
// every thread priority 0, so tests install their own table to see priority changes.
struct ThreadSchedulingFunctions
{
    int (*getSchedParam)(pthread_t thread, int* policy, struct sched_param* param);
    int (*setSchedParam)(pthread_t thread, int policy, const struct sched_param* param);
    int (*getPriorityMin)(int policy);
    int (*getPriorityMax)(int policy);
};

// Installs a table of scheduling calls; null restores the system's.
void SetThreadSchedulingFunctions(const ThreadSchedulingFunctions* functions);
