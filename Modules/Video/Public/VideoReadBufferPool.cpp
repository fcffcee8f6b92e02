#include "Modules/Video/Public/VideoReadBufferPool.h"

#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

// Ticks from a detached thread of its own; Stop never waits (it runs under the timer lock, which
// a tick in progress may be about to take), the destructor waits for every thread to end.
class VideoReadBufferPool::ThreadTimer : public VideoReadBufferPool::TrimTimer
{
public:
    ~ThreadTimer() override
    {
        Stop();
        std::unique_lock<std::mutex> lock(m_State->mutex);
        m_State->changed.wait(lock, [this] { return m_State->threads == 0; });
    }

    void Start(VideoReadBufferPool& pool) override
    {
        std::shared_ptr<Run> run = std::make_shared<Run>();
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            ++m_State->threads;
            m_Current = run;
        }
        std::shared_ptr<State> state = m_State;
        std::thread([state, run, &pool] {
            for (;;)
            {
                pool.Trim();
                std::unique_lock<std::mutex> lock(state->mutex);
                if (state->changed.wait_for(lock, std::chrono::seconds(1), [&run] { return run->cancelled; }))
                    break;
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            --state->threads;
            state->changed.notify_all();
        }).detach();
    }

    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        if (m_Current)
            m_Current->cancelled = true;
        m_Current.reset();
        m_State->changed.notify_all();
    }

private:
    struct Run
    {
        bool cancelled = false;
    };
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int threads = 0;
    };
    std::shared_ptr<State> m_State = std::make_shared<State>();
    std::shared_ptr<Run> m_Current;
};

VideoReadBufferPool::VideoReadBufferPool(TrimTimer* timer) : m_Timer(timer)
{
    if (!m_Timer)
    {
        m_OwnTimer = new ThreadTimer();
        m_Timer = m_OwnTimer;
    }
}

VideoReadBufferPool::~VideoReadBufferPool()
{
    m_TimerLock.Lock();
    if (m_TimerRunning)
        m_Timer->Stop();
    m_TimerRunning = false;
    m_TimerLock.Unlock();
    delete m_OwnTimer; // waits for a tick in progress
    for (SizeClass& c : m_Classes)
    {
        for (const IdleBlock& b : c.idle)
            FreeWithLabel(b.block, kMemVideo);
        c.idle.clear();
    }
}

int VideoReadBufferPool::ClassOf(uint32_t size)
{
    if (size > kLargestBlock)
        return -1;
    if (size <= kSmallestBlock)
        return 0;
    const int bits = 32 - __builtin_clz(size - 1);
    return bits - 17;
}

void VideoReadBufferPool::LockClass(SizeClass& c) const
{
    int expected = 0;
    while (!c.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
    {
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
    return MallocWithLabel((size_t)kSmallestBlock << cls, 16, kMemVideo, kAllocateOptionNone, __FILE__, __LINE__);
}

void VideoReadBufferPool::Release(void* block, uint32_t size)
{
    if (!block)
        return;
    const int cls = ClassOf(size);
    if (cls < 0)
    {
        FreeWithLabel(block, kMemVideo);
        return;
    }
    SizeClass& c = m_Classes[cls];
    LockClass(c);
    c.idle.push_back(IdleBlock{block, 0});
    UnlockClass(c);
    if (m_IdleCount.fetch_add(1, std::memory_order_acq_rel) + 1 == 1)
        TimerControl();
}

void VideoReadBufferPool::TimerControl()
{
    SimpleLock::AutoLock guard(m_TimerLock);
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
        while (!c.idle.empty() && c.idle.front().age > std::max(1, 10 - n + (int)taken.size()))
        {
            taken.push_back(c.idle.front().block);
            c.idle.pop_front();
            m_IdleCount.fetch_sub(1, std::memory_order_acq_rel);
        }
        for (IdleBlock& b : c.idle)
            ++b.age;
        UnlockClass(c);
        for (void* block : taken)
            FreeWithLabel(block, kMemVideo);
    }
    if (m_IdleCount.load(std::memory_order_acquire) == 0)
        TimerControl();
}

VideoReadBufferPool& GetVideoReadBufferPool()
{
    static VideoReadBufferPool s_Pool;
    return s_Pool;
}

void* AcquireReadBuffer(uint32_t size) { return GetVideoReadBufferPool().Acquire(size); }
void ReleaseReadBuffer(void* block, uint32_t size) { GetVideoReadBufferPool().Release(block, size); }
