#include "Runtime/Threading/Thread.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Futex.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

extern "C" int pthread_attr_set_qos_class_np(pthread_attr_t* attr, unsigned int qosClass, int relativePriority) __attribute__((weak));

namespace
{
    // The main thread's identity. Taken before ordinary static initialisers run, so that code
    // asking CurrentThreadIsMainThread during static initialisation gets the right answer;
    // SetMainThreadID replaces it at engine start-up.
    std::atomic<pthread_t> s_MainThreadID(0);

    __attribute__((constructor(101))) void CaptureMainThreadID()
    {
        Thread::SetMainThreadID();
    }

    // The process's futex hash, made while it has one thread (futex::SizeHashBeforeThreads).
    __attribute__((constructor(101))) void SizeFutexHash()
    {
        futex::SizeHashBeforeThreads();
    }

    const ThreadSchedulingFunctions kSystemScheduling =
    {
        pthread_getschedparam,
        pthread_setschedparam,
        sched_get_priority_min,
        sched_get_priority_max
    };

    std::atomic<const ThreadSchedulingFunctions*> s_Scheduling(&kSystemScheduling);

    const ThreadSchedulingFunctions& Scheduling()
    {
        return *s_Scheduling.load(std::memory_order_acquire);
    }

    // Quality-of-service classes, set on the attributes at creation where the platform has them.
    enum
    {
        kQosClassUserInteractive = 0x21,
        kQosClassUserInitiated = 0x19,
        kQosClassDefault = 0x15,
        kQosClassUtility = 0x11,
        kQosClassBackground = 0x09
    };

    unsigned int QosClassForPriority(int level)
    {
        static const unsigned int kClasses[] =
        {
            kQosClassBackground, kQosClassUtility, kQosClassDefault,
            kQosClassDefault, kQosClassUserInitiated, kQosClassUserInteractive
        };
        return (unsigned int)level < sizeof(kClasses) / sizeof(kClasses[0]) ? kClasses[level] : (unsigned int)kQosClassDefault;
    }

    // Quality-of-service classes are a platform call the C library may lack: a weak reference,
    // bound by the loader at start-up, with a do-nothing stand-in where absent. A lookup by name
    // at run time would take the loader's lock, which a library load on another thread (the
    // graphics driver's, opened ahead at start-up) holds for tens of milliseconds.
    int SetQosClassUnavailable(pthread_attr_t*, unsigned int, int)
    {
        return 0;
    }

    typedef int (*SetQosClassFunction)(pthread_attr_t* attr, unsigned int qosClass, int relativePriority);

    SetQosClassFunction GetSetQosClassFunction()
    {
        return pthread_attr_set_qos_class_np != nullptr ? &pthread_attr_set_qos_class_np : &SetQosClassUnavailable;
    }

    // Platform thread names hold at most 15 characters.
    const size_t kMaxPlatformThreadNameLength = 15;

    void SetCurrentThreadName(const char* name)
    {
        char truncated[kMaxPlatformThreadNameLength + 1];
        strncpy(truncated, name, kMaxPlatformThreadNameLength);
        truncated[kMaxPlatformThreadNameLength] = '\0';
        pthread_setname_np(pthread_self(), truncated);
    }

    const char* NameForMessage(const char* name)
    {
        return name != nullptr ? name : "";
    }

    // Threads of the default stack size run on stacks of their own, kept for the life of the
    // process and handed to the next such thread. A stack the C library makes is zapped when its
    // thread ends, and unmapped once the library's small cache of stacks is full: each such call
    // makes every processor running the process flush its address translations, and at the
    // shut-down the engine's thirty-odd threads end together.
    class ThreadStackPool
    {
    public:
        static ThreadStackPool& Get()
        {
            // Never destroyed: threads may still end while the program's statics go.
            static ThreadStackPool* pool = new ThreadStackPool();
            return *pool;
        }

        size_t StackSize() const { return m_Size; }

        // A stack of the platform's default thread stack size, with an inaccessible guard page
        // below it; null when none could be mapped.
        void* Acquire()
        {
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                if (m_FreeCount > 0)
                    return m_Free[--m_FreeCount];
            }
            void* mapping = mmap(nullptr, m_Size + m_Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            if (mapping == MAP_FAILED)
                return nullptr;
            if (mprotect(mapping, m_Page, PROT_NONE) != 0)
            {
                munmap(mapping, m_Size + m_Page);
                return nullptr;
            }
            return static_cast<char*>(mapping) + m_Page;
        }

        // Once the thread that ran on the stack has been joined (or was never created).
        void Release(void* stack)
        {
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                if (m_FreeCount < kMaxFree)
                {
                    m_Free[m_FreeCount++] = stack;
                    return;
                }
            }
            munmap(static_cast<char*>(stack) - m_Page, m_Size + m_Page);
        }

    private:
        // More than the engine ever runs at once; stacks past it are unmapped.
        static const int kMaxFree = 128;

        ThreadStackPool()
            : m_Page((size_t)sysconf(_SC_PAGESIZE))
        {
            pthread_attr_t attr;
            size_t platform = 0;
            if (pthread_getattr_default_np(&attr) == 0)
            {
                pthread_attr_getstacksize(&attr, &platform);
                pthread_attr_destroy(&attr);
            }
            if (platform < (size_t)PTHREAD_STACK_MIN)
                platform = (size_t)8 << 20;
            m_Size = (platform + m_Page - 1) / m_Page * m_Page;
        }

        const size_t m_Page;
        size_t m_Size = 0;
        std::mutex m_Lock;
        void* m_Free[kMaxFree] = {};
        int m_FreeCount = 0;
    };
}

void SetThreadSchedulingFunctions(const ThreadSchedulingFunctions* functions)
{
    s_Scheduling.store(functions != nullptr ? functions : &kSystemScheduling, std::memory_order_release);
}

Thread::Thread()
    : m_Thread(0)
    , m_Stack(nullptr)
    , m_DefaultPriority(0)
    , m_ProcessorMask(0)
    , m_UserData(nullptr)
    , m_EntryPoint(nullptr)
    , m_Running(0)
    , m_StartState(1)
    , m_QuitSignaled(0)
    , m_Priority(kNormalPriority)
    , m_TempAllocatorSize(0x10000)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
}

namespace
{
    // The running flag while the new thread sets itself up.
    const uint8_t kThreadStartingFlag = 2;

    // Start states (see m_StartState).
    const uint32_t kStartPending = 0;
    const uint32_t kStartDone = 1;
    const uint32_t kStartAwaited = 2;

    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the start state is one futex word");

    uint32_t* StartStateWord(std::atomic<uint32_t>& state)
    {
        return reinterpret_cast<uint32_t*>(&state);
    }

    // Threads started and not yet set up (a futex word), and whether anyone waits for that
    // count to reach zero (see WaitForThreadsStarting).
    std::atomic<uint32_t> s_ThreadsStarting(0);
    std::atomic<uint32_t> s_StartingAwaited(0);

    // One thread is set up (or was never created): the last one wakes a waiting shut-down.
    void FinishStarting()
    {
        if (s_ThreadsStarting.fetch_sub(1, std::memory_order_seq_cst) == 1 && s_StartingAwaited.load(std::memory_order_seq_cst) != 0)
            futex::Wake(reinterpret_cast<uint32_t*>(&s_ThreadsStarting), INT_MAX);
    }
}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processorMask)
{
    m_QuitSignaled.store(0, std::memory_order_relaxed);
    m_EntryPoint = entry;
    m_UserData = userData;
    m_StartState.store(kStartPending, std::memory_order_relaxed);
    m_Running.store(kThreadStartingFlag, std::memory_order_seq_cst);
    // Counted before the thread exists: a shut-down that starts meanwhile waits for it.
    s_ThreadsStarting.fetch_add(1, std::memory_order_seq_cst);
    if (!Create(this, stackSize, processorMask))
    {
        m_StartState.store(kStartDone, std::memory_order_release);
        FinishStarting();
        return false;
    }
    return true;
}

void Thread::WaitUntilStarted()
{
    uint32_t state = m_StartState.load(std::memory_order_acquire);
    while (state != kStartDone)
    {
        // Announce the sleep, so that the new thread makes its wake call only when one sleeps.
        if (state == kStartPending && !m_StartState.compare_exchange_weak(state, kStartAwaited, std::memory_order_acquire))
            continue;
        futex::Wait(StartStateWord(m_StartState), kStartAwaited);
        state = m_StartState.load(std::memory_order_acquire);
    }
}

void Thread::WaitForThreadsStarting()
{
    // Announced before the count is read; the thread that takes the count to zero reads the
    // announcement after: one of the two sees the other.
    s_StartingAwaited.store(1, std::memory_order_seq_cst);
    for (;;)
    {
        const uint32_t starting = s_ThreadsStarting.load(std::memory_order_seq_cst);
        if (starting == 0)
            break;
        futex::Wait(reinterpret_cast<uint32_t*>(&s_ThreadsStarting), starting);
    }
}

bool Thread::Create(Thread* thread, size_t stackSize, int processorMask)
{
    thread->m_DefaultPriority = 0;
    thread->m_ProcessorMask = processorMask;

    // The attributes of a thread of the size asked for (0: the default, with the priority's
    // quality-of-service class).
    auto initAttributes = [&](pthread_attr_t& attr) {
        if (stackSize != 0)
        {
            memset(&attr, 0, sizeof(attr));
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, stackSize);
        }
        else
        {
            pthread_attr_init(&attr);
            GetSetQosClassFunction()(&attr, QosClassForPriority(thread->m_Priority), 0);
        }
    };
    // A thread of the default size runs on a kept stack; one of a size asked for, or one the
    // kept stack could not serve, on a stack the C library makes.
    void* stack = stackSize == 0 ? ThreadStackPool::Get().Acquire() : nullptr;
    pthread_t handle = 0;
    int result = EAGAIN;
    pthread_attr_t attr;
    if (stack != nullptr)
    {
        initAttributes(attr);
        if (pthread_attr_setstack(&attr, stack, ThreadStackPool::Get().StackSize()) == 0)
            result = pthread_create(&handle, &attr, RunThreadWrapper, thread);
        pthread_attr_destroy(&attr);
        if (result != 0)
        {
            ThreadStackPool::Get().Release(stack);
            stack = nullptr;
        }
    }
    if (stack == nullptr)
    {
        initAttributes(attr);
        result = pthread_create(&handle, &attr, RunThreadWrapper, thread);
        pthread_attr_destroy(&attr);
    }
    thread->m_Stack = stack;
    if (result != 0)
    {
        // Nothing runs, so nothing will ever clear the running flag or need a join.
        thread->m_Thread = 0;
        thread->m_Running.store(0, std::memory_order_seq_cst);
        ErrorStringFormat("Thread '%s' could not be created (error %d)", NameForMessage(thread->m_Name), result);
        return false;
    }
    thread->m_Thread = handle;

    int policy;
    struct sched_param param;
    if (Scheduling().getSchedParam(handle, &policy, &param) == 0)
        thread->m_DefaultPriority = param.sched_priority;

    if (thread->m_Priority != kNormalPriority)
        thread->ApplyPriority();
    return true;
}

void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);

    GetMemoryManager().ThreadInitialize((size_t)thread->m_TempAllocatorSize);
    uint8_t starting = kThreadStartingFlag;
    thread->m_Running.compare_exchange_strong(starting, 1, std::memory_order_acq_rel);
    if (thread->m_StartState.exchange(kStartDone, std::memory_order_acq_rel) == kStartAwaited)
        futex::Wake(StartStateWord(thread->m_StartState), INT_MAX);
    FinishStarting();

    // The processor mask is recorded only: this platform does not pin threads.

    if (thread->m_Name != nullptr)
        SetCurrentThreadName(thread->m_Name);

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // A sequentially consistent store is a full barrier. The owner may destroy the object as
    // soon as it sees the flag: nothing below touches it.
    thread->m_Running.store(0, std::memory_order_seq_cst);

    GetMemoryManager().ThreadCleanup();
    return result;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    if (m_Thread != 0)
        Join();
    m_Running.store(0, std::memory_order_seq_cst);
}

void Thread::SignalQuit()
{
    // A sequentially consistent store is a full barrier.
    m_QuitSignaled.store(1, std::memory_order_seq_cst);
}

void Thread::Join()
{
    bool joiningItself = m_Thread != 0 && pthread_equal(m_Thread, pthread_self());
    if (joiningItself)
        ErrorStringFormat("***Thread '%s' tried to join itself!***", NameForMessage(m_Name));

    if (m_Thread == 0)
        return;

    int result = pthread_join(m_Thread, nullptr);
    if (result != 0)
        ErrorStringFormat("Error joining threads: %d", result);

    // Nobody can join this thread any more once the handle is forgotten, so let the platform
    // reclaim it when it ends.
    if (joiningItself && result != 0)
        pthread_detach(m_Thread);

    // A joined thread has left its stack; one still running (or detached) keeps it for good.
    if (result == 0 && m_Stack != nullptr)
        ThreadStackPool::Get().Release(m_Stack);
    m_Stack = nullptr;
    m_Thread = 0;
}

void Thread::SetPriority(int level)
{
    if (level == m_Priority)
        return;
    m_Priority = level;
    if (IsRunning())
        ApplyPriority();
}

void Thread::ApplyPriority()
{
    const ThreadSchedulingFunctions& scheduling = Scheduling();
    int policy;
    struct sched_param param;
    if (scheduling.getSchedParam(m_Thread, &policy, &param) != 0)
        return;

    const int minimum = scheduling.getPriorityMin(policy);
    const int maximum = scheduling.getPriorityMax(policy);
    const int belowNormal = minimum + (m_DefaultPriority - minimum) / 2;

    int wanted;
    switch (m_Priority)
    {
        case kLowPriority: wanted = minimum; break;
        case kBelowNormalPriority: wanted = belowNormal; break;
        case kNormalPriority: wanted = m_DefaultPriority; break;
        case kHighPriority:
        case kRealtimePriority: wanted = maximum; break;
        default: wanted = minimum; break;
    }

    if (wanted == param.sched_priority)
        return;

    param.sched_priority = wanted;
    scheduling.setSchedParam(m_Thread, policy, &param);
    if (scheduling.getSchedParam(m_Thread, &policy, &param) != 0)
        return;

    const int obtained = param.sched_priority;
    if (obtained == wanted)
        return;
    // Keep the level in step with what the platform granted.
    if (obtained == minimum)
        m_Priority = kLowPriority;
    else if (obtained == belowNormal)
        m_Priority = kBelowNormalPriority;
    else if (obtained == m_DefaultPriority)
        m_Priority = kNormalPriority;
    else if (obtained == maximum)
        m_Priority = kHighPriority;
}

void Thread::SleepDurationToTimespec(double seconds, int64_t& outSeconds, int64_t& outNanoseconds)
{
    const float value = (float)seconds;
    if (value >= 0.0f)
        outSeconds = (int64_t)value;
    else
        outSeconds = (int64_t)((double)value - 0.99999994);
    outNanoseconds = (int64_t)(((double)value - (double)outSeconds) * 1000000.0) * 1000;
}

void Thread::Sleep(double seconds)
{
    int64_t wholeSeconds;
    int64_t nanoseconds;
    SleepDurationToTimespec(seconds, wholeSeconds, nanoseconds);
    struct timespec duration;
    duration.tv_sec = (time_t)wholeSeconds;
    duration.tv_nsec = (long)nanoseconds;
    nanosleep(&duration, nullptr);
}

Thread::ThreadID Thread::GetCurrentThreadID()
{
    return pthread_self();
}

bool Thread::EqualsCurrentThreadID(ThreadID thread)
{
    return pthread_equal(thread, pthread_self()) != 0;
}

constinit thread_local char Thread::t_ThreadMarker = 0;
std::atomic<const char*> Thread::s_MainThreadMarker(nullptr);

void Thread::SetMainThreadID()
{
    s_MainThreadID.store(pthread_self(), std::memory_order_relaxed);
    s_MainThreadMarker.store(&t_ThreadMarker, std::memory_order_relaxed);
}

Thread::ThreadID Thread::GetMainThreadID()
{
    return s_MainThreadID.load(std::memory_order_relaxed);
}
