#pragma once

// Large read buffers for media bytes, reused across requests. Class c holds blocks of 2^(17+c)
// bytes (128 KiB to 16 MiB, 8 classes); returned blocks wait in their class, most recent at the
// back, and are handed out again last in, first out. A trim timer, running while any block is
// idle, ticks once a second: each tick frees the longest-idle blocks of a class whose age is past
// what the class's idle count allows (a lone block goes after about ten seconds), and ages the
// rest. Requests above 16 MiB are served unpooled. Any thread.
//
// The pool's own timer is one thread it owns and joins: Shutdown and the destructor end it. The
// process-wide pool is shut down with the engine's static-initialisation nodes, so its thread is
// gone and its blocks are freed before the memory manager's clean-up (and reopened by their
// start-up).

#include "Runtime/Threading/SimpleLock.h"

#include <atomic>
#include <cstdint>
#include <deque>

// The name of a pool's own timer thread, as the system lists it.
constexpr const char kVideoReadTrimThreadName[] = "VideoReadTrim";

class VideoReadBufferPool
{
public:
    static constexpr int kClassCount = 8;
    static constexpr uint32_t kSmallestBlock = 1u << 17;
    static constexpr uint32_t kLargestBlock = 1u << (17 + kClassCount - 1);

    // What runs the trim: Start begins ticks (the first at once, then one a second) that call
    // pool.Trim(); Stop ends them. Both are called under the pool's timer lock.
    class TrimTimer
    {
    public:
        virtual ~TrimTimer() {}
        virtual void Start(VideoReadBufferPool& pool) = 0;
        virtual void Stop() = 0;
    };

    // Null: ticks from a thread of the pool's own, tickMilliseconds apart.
    explicit VideoReadBufferPool(TrimTimer* timer = nullptr, uint32_t tickMilliseconds = 1000);
    // Stops the timer and frees every idle block.
    ~VideoReadBufferPool();
    VideoReadBufferPool(const VideoReadBufferPool&) = delete;
    VideoReadBufferPool& operator=(const VideoReadBufferPool&) = delete;

    // A block of at least size bytes (16-byte aligned).
    void* Acquire(uint32_t size);
    // Returns a block; size selects the class again.
    void Release(void* block, uint32_t size);
    // One tick of the trim timer.
    void Trim();
    // Stops the timer, ends and joins the pool's own timer thread, and frees every idle block.
    // Not from a tick, nor while another thread uses the pool. Until Reopen, blocks released
    // are freed at once (a read finishing late starts no timer); Acquire still serves.
    void Shutdown();
    void Reopen() { m_Closed.store(false, std::memory_order_release); }

    // The class of a size, or -1 for a size served unpooled (above 16 MiB).
    static int ClassOf(uint32_t size);
    int GetIdleCount() const { return m_IdleCount.load(std::memory_order_acquire); }
    int GetIdleCount(int cls) const;
    bool IsTimerRunning() const { return m_TimerRunning.load(std::memory_order_acquire); }

private:
    struct IdleBlock
    {
        void* block;
        int age;
    };
    struct SizeClass
    {
        std::atomic<int> lock{0};
        std::deque<IdleBlock> idle;
    };
    class ThreadTimer;

    void LockClass(SizeClass& c) const;
    void UnlockClass(SizeClass& c) const;
    void TimerControl();
    void StopTimer();

    mutable SizeClass m_Classes[kClassCount];
    std::atomic<int> m_IdleCount{0};
    SimpleLock m_TimerLock;
    TrimTimer* m_Timer;
    ThreadTimer* m_OwnTimer = nullptr;
    std::atomic<bool> m_TimerRunning{false};
    std::atomic<bool> m_Closed{false};
};

// The process-wide pool.
VideoReadBufferPool& GetVideoReadBufferPool();
void* AcquireReadBuffer(uint32_t size);
void ReleaseReadBuffer(void* block, uint32_t size);
