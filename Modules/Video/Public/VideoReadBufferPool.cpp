/*
 * Keeps released read buffers in one list per size class, each behind its own spin lock, and gives
 * them back to the memory manager as they age. The Release that raises m_IdleCount to one makes
 * sure the timer runs, and a Trim that finds it at zero stops the timer. The pool's timer lock is
 * taken before the ThreadTimer's mutex, and no class lock is held while taking it.
 */
#include "Modules/Video/Public/VideoReadBufferPool.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

// One thread, started with the first Start and kept until Join: it waits on a condition variable
// while stopped and between ticks, so Stop, a restart and Join wake it at once. Start and Stop run
// under the pool's timer lock, which a tick may be waiting for, so they never wait for the thread;
// Join does, and is called without that lock.
class VideoReadBufferPool::ThreadTimer : public VideoReadBufferPool::TrimTimer
{
public:
    explicit ThreadTimer(uint32_t tickMilliseconds) : m_Interval(tickMilliseconds) {}
    ~ThreadTimer() override { Join(); }

    void Start(VideoReadBufferPool& pool) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Running = true;
        // A new generation ends the wait between ticks, so a stop and restart within one wait
        // still brings a tick at once.
        ++m_Generation;
        if (!m_Thread.joinable())
        {
            const uint64_t epoch = m_Epoch;
            m_Thread = std::thread([this, &pool, epoch] { Run(pool, epoch); });
            pthread_setname_np(m_Thread.native_handle(), kVideoReadTrimThreadName);
        }
        m_Changed.notify_all();
    }

    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Running = false;
        m_Changed.notify_all();
    }

    // Ends the thread and waits for it (a tick in progress finishes first).
    void Join()
    {
        // The thread is moved out and joined without m_Mutex, which it needs in order to wake and
        // see the new epoch; joining under the lock would deadlock. A second Join finds no thread.
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ++m_Epoch; // a thread started after this one runs in the next epoch
            m_Changed.notify_all();
            thread.swap(m_Thread);
        }
        if (thread.joinable())
            thread.join();
    }

private:
    void Run(VideoReadBufferPool& pool, uint64_t epoch)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [this, epoch] { return m_Epoch != epoch || m_Running; });
            if (m_Epoch != epoch)
                return;
            const uint64_t generation = m_Generation;
            // Trim may call back into Stop, which takes m_Mutex, so the tick runs unlocked.
            lock.unlock();
            pool.Trim();
            lock.lock();
            // A stop, a restart (whose first tick is due at once) or the end cut the wait short.
            m_Changed.wait_for(lock, m_Interval,
                               [this, epoch, generation] { return m_Epoch != epoch || !m_Running || m_Generation != generation; });
        }
    }

    const std::chrono::milliseconds m_Interval;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::thread m_Thread;
    bool m_Running = false;
    uint64_t m_Generation = 0; // starts
    uint64_t m_Epoch = 0;      // joins
};

VideoReadBufferPool::VideoReadBufferPool(TrimTimer* timer, uint32_t tickMilliseconds) : m_Timer(timer)
{
    if (!m_Timer)
    {
        m_OwnTimer = new ThreadTimer(tickMilliseconds);
        m_Timer = m_OwnTimer;
    }
}

VideoReadBufferPool::~VideoReadBufferPool()
{
    // The timer has to end before the lists are emptied, since a tick works on them without regard
    // to this destructor. With a caller's timer m_OwnTimer is null and the delete does nothing.
    StopTimer();
    delete m_OwnTimer; // joins the thread
    for (SizeClass& c : m_Classes)
    {
        for (const IdleBlock& b : c.idle)
            FreeWithLabel(b.block, kMemVideo);
        c.idle.clear();
    }
}

void VideoReadBufferPool::StopTimer()
{
    SimpleLock::AutoLock guard(m_TimerLock);
    if (m_TimerRunning)
        m_Timer->Stop();
    m_TimerRunning = false;
}

void VideoReadBufferPool::Shutdown()
{
    // Set first, so that a later Release frees its block instead of starting the timer again.
    m_Closed.store(true, std::memory_order_release);
    StopTimer();
    if (m_OwnTimer)
        m_OwnTimer->Join();
    std::vector<void*> taken;
    for (SizeClass& c : m_Classes)
    {
        taken.clear();
        LockClass(c);
        for (const IdleBlock& b : c.idle)
            taken.push_back(b.block);
        c.idle.clear();
        UnlockClass(c);
        m_IdleCount.fetch_sub((int)taken.size(), std::memory_order_acq_rel);
        for (void* block : taken)
            FreeWithLabel(block, kMemVideo);
    }
}

int VideoReadBufferPool::ClassOf(uint32_t size)
{
    if (size > kLargestBlock)
        return -1;
    if (size <= kSmallestBlock)
        return 0;
    // Rounds up to a power of two: 200000 needs 18 bits, which gives class 1 and its 262144 byte
    // blocks. Using size - 1 keeps exactly 262144 in class 1 as well.
    const int bits = 32 - __builtin_clz(size - 1);
    return bits - 17;
}

void VideoReadBufferPool::LockClass(SizeClass& c) const
{
    int expected = 0;
    while (!c.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
    {
        // A failed exchange writes the value it found into expected, so it is reset before the
        // next try.
        expected = 0;
        sched_yield();
    }
}

void VideoReadBufferPool::UnlockClass(SizeClass& c) const { c.lock.store(0, std::memory_order_release); }

int VideoReadBufferPool::GetIdleCount(int cls) const
{
    if (cls < 0 || cls >= kClassCount)
        return 0;
    SizeClass& c = m_Classes[cls];
    LockClass(c);
    const int n = (int)c.idle.size();
    UnlockClass(c);
    return n;
}

void* VideoReadBufferPool::Acquire(uint32_t size)
{
    const int cls = ClassOf(size);
    if (cls < 0)
        return MallocWithLabel(size, 16, kMemVideo, kAllocateOptionNone, __FILE__, __LINE__);
    SizeClass& c = m_Classes[cls];
    void* block = nullptr;
    LockClass(c);
    if (!c.idle.empty())
    {
        block = c.idle.back().block;
        c.idle.pop_back();
    }
    UnlockClass(c);
    if (block)
    {
        m_IdleCount.fetch_sub(1, std::memory_order_acq_rel);
        return block;
    }
    // The full class size is allocated, not the size asked for, because the block may later serve
    // any request of its class.
    return MallocWithLabel((size_t)kSmallestBlock << cls, 16, kMemVideo, kAllocateOptionNone, __FILE__, __LINE__);
}

void VideoReadBufferPool::Release(void* block, uint32_t size)
{
    if (!block)
        return;
    // The size has to fall in the class the block was acquired from: a 262144 byte block released
    // as 300000 would join class 2 and be handed out as 524288 bytes.
    const int cls = ClassOf(size);
    if (cls < 0 || m_Closed.load(std::memory_order_acquire))
    {
        FreeWithLabel(block, kMemVideo);
        return;
    }
    SizeClass& c = m_Classes[cls];
    LockClass(c);
    c.idle.push_back(IdleBlock{block, 0});
    UnlockClass(c);
    // Only the step from 0 to 1 calls for the timer. The count is raised after the class lock is
    // dropped, so an Acquire in between can take it briefly to -1.
    if (m_IdleCount.fetch_add(1, std::memory_order_acq_rel) + 1 == 1)
        TimerControl();
}

void VideoReadBufferPool::TimerControl()
{
    SimpleLock::AutoLock guard(m_TimerLock);
    // Read again under the timer lock, since the count may have changed after the caller looked;
    // m_TimerRunning keeps Start and Stop paired.
    const int idle = m_IdleCount.load(std::memory_order_acquire);
    if (idle > 0 && !m_TimerRunning)
    {
        m_TimerRunning = true;
        m_Timer->Start(*this);
    }
    else if (idle <= 0 && m_TimerRunning)
    {
        m_TimerRunning = false;
        m_Timer->Stop();
    }
}

void VideoReadBufferPool::Trim()
{
    std::vector<void*> taken;
    for (int cls = 0; cls < kClassCount; ++cls)
    {
        SizeClass& c = m_Classes[cls];
        taken.clear();
        LockClass(c);
        // Each block taken lowers the class's count, so the allowed age grows by one.
        const int n = (int)c.idle.size();
        // A block alone in its class goes once its age passes 9. With five idle the limit starts
        // at 5 and becomes 6 after the first is taken; with nine or more it starts at 1. The front
        // is the oldest, so the loop can end at the first block within the limit.
        while (!c.idle.empty() && c.idle.front().age > std::max(1, 10 - n + (int)taken.size()))
        {
            taken.push_back(c.idle.front().block);
            c.idle.pop_front();
            m_IdleCount.fetch_sub(1, std::memory_order_acq_rel);
        }
        for (IdleBlock& b : c.idle)
            ++b.age;
        UnlockClass(c);
        // Freed after the unlock, so Acquire and Release in this class do not wait for the memory
        // manager.
        for (void* block : taken)
            FreeWithLabel(block, kMemVideo);
    }
    if (m_IdleCount.load(std::memory_order_acquire) == 0)
        TimerControl();
}

namespace
{
    std::atomic<VideoReadBufferPool*> s_ProcessReadBufferPool{nullptr};

    // The engine's shut-down runs this before the memory manager's clean-up.
    void ShutdownProcessReadBufferPool(void*)
    {
        // Null until the pool is first used, and then there is nothing to shut down.
        if (VideoReadBufferPool* pool = s_ProcessReadBufferPool.load(std::memory_order_acquire))
            pool->Shutdown();
    }

    // A start-up after a shut-down (the pool outlives both) pools again.
    void ReopenProcessReadBufferPool(void*)
    {
        if (VideoReadBufferPool* pool = s_ProcessReadBufferPool.load(std::memory_order_acquire))
            pool->Reopen();
    }

    StaticInitRegistration s_ProcessReadBufferPoolShutdown(&ReopenProcessReadBufferPool, &ShutdownProcessReadBufferPool, 0);

    struct ProcessReadBufferPool
    {
        VideoReadBufferPool pool;
        ProcessReadBufferPool() { s_ProcessReadBufferPool.store(&pool, std::memory_order_release); }
        // This body runs before the pool member is destroyed, so the hooks stop finding the pool
        // while it is still whole.
        ~ProcessReadBufferPool() { s_ProcessReadBufferPool.store(nullptr, std::memory_order_release); }
    };
}

VideoReadBufferPool& GetVideoReadBufferPool()
{
    static ProcessReadBufferPool s_Pool;
    return s_Pool.pool;
}

void* AcquireReadBuffer(uint32_t size) { return GetVideoReadBufferPool().Acquire(size); }
void ReleaseReadBuffer(void* block, uint32_t size) { GetVideoReadBufferPool().Release(block, size); }
