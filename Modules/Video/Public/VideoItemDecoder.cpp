#include "Modules/Video/Public/VideoItemDecoder.h"

#include "Runtime/Memory/MemoryManager.h"

#include <chrono>

namespace
{
    // The asset takes a frame up to this much before the time asked as the frame of that time.
    const double kVideoItemDecoderFrameSlack = 1e-6;

    double VideoItemDecoderSteadyClock(void*)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
}

VideoItemDecoder::VideoItemDecoder(avf::MediaAsset& asset, Clock clock, void* clockUser)
    : m_Asset(asset)
    , m_Clock(clock ? clock : &VideoItemDecoderSteadyClock)
    , m_ClockUser(clock ? clockUser : nullptr)
    , m_Thread([this] { Run(); })
{
}

VideoItemDecoder::~VideoItemDecoder()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
}

uint64_t VideoItemDecoder::GetDecodedAheadCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DecodedAhead;
}

size_t VideoItemDecoder::GetReadyFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Ready;
}

uint64_t VideoItemDecoder::GetThreadAllocationCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ThreadAllocations;
}

void VideoItemDecoder::HoldIdle(std::unique_lock<std::mutex>& lock)
{
    m_Held = true;
    while (m_Working)
    {
        m_CallerWaiting = true;
        m_Idle.wait(lock);
    }
    m_CallerWaiting = false;
}

void VideoItemDecoder::ReleaseHold()
{
    m_Held = false;
    if (m_ThreadWaiting && MayDecodeAhead())
        m_Wake.notify_one();
}

bool VideoItemDecoder::CopyFrame(double seconds, bool seekFirst, std::vector<uint8_t>& bgra, int& width, int& height, double& frameTime,
                                 std::string& error)
{
    const double called = Now();
    const bool paced = m_LastReturn < 0 || called - m_LastReturn > 0.25 * m_OwnDecodeSeconds;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_CallerPaced = paced;
    const bool got = CopyFrameLocked(lock, seconds, seekFirst, bgra, width, height, frameTime, error);
    lock.unlock();
    m_LastReturn = Now();
    return got;
}

bool VideoItemDecoder::CopyFrameLocked(std::unique_lock<std::mutex>& lock, double seconds, bool seekFirst, std::vector<uint8_t>& bgra,
                                       int& width, int& height, double& frameTime, std::string& error)
{
    m_Held = false; // a hold of WithAsset lasts until now
    bool dropped = false;
    if (seekFirst)
    {
        HoldIdle(lock);
        m_Ready = 0;
        m_AtEnd = false;
        m_Ahead = false;
        if (!m_Asset.Seek(seconds, error))
        {
            m_Held = false;
            return false;
        }
    }
    else
    {
        for (;;)
        {
            // Frames before the time asked are what the asset would have skipped.
            while (m_Ready > 0 && m_Ring[m_First].time < seconds - kVideoItemDecoderFrameSlack)
            {
                m_First = (m_First + 1) % kRingFrames;
                --m_Ready;
                dropped = true;
            }
            if (m_Ready > 0)
            {
                RingFrame& frame = m_Ring[m_First];
                bgra.swap(frame.pixels);
                width = frame.width;
                height = frame.height;
                frameTime = frame.time;
                m_First = (m_First + 1) % kRingFrames;
                --m_Ready;
                if (!dropped)
                    ++m_DecodedAhead;
                if (!m_CallerPaced)
                    m_Ahead = false; // the next frame is decoded by the caller
                ReleaseHold();
                return true;
            }
            if (!m_Working && !MayDecodeAhead())
                break; // nothing on its way
            if (dropped)
            {
                // A skip: the frame being decoded is taken if it is the one, the rest decoded here
                // without converting the frames on the way.
                HoldIdle(lock);
                if (m_Ready == 0)
                    break;
                continue;
            }
            // Most likely the next frame: wait for it (the thread may still wait since a hold).
            if (m_ThreadWaiting)
                m_Wake.notify_one();
            m_CallerWaiting = true;
            m_Idle.wait(lock);
            m_CallerWaiting = false;
        }
        HoldIdle(lock);
    }
    // Decoded here, the thread idle: the ring is empty, the asset where the thread left it.
    m_Ready = 0;
    const double start = Now();
    const bool got = m_Asset.CopyPixelBufferForItemTime(seconds, bgra, width, height, frameTime);
    m_OwnDecodeSeconds = Now() - start;
    m_Ahead = got && m_CallerPaced;
    m_AtEnd = false;
    if (got)
        m_AheadAfter = frameTime;
    ReleaseHold();
    return got;
}

void VideoItemDecoder::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        while (!m_Stop && !MayDecodeAhead())
        {
            m_ThreadWaiting = true;
            m_Wake.wait(lock);
        }
        m_ThreadWaiting = false;
        if (m_Stop)
            return;
        m_Working = true;
        RingFrame& slot = m_Ring[(m_First + m_Ready) % kRingFrames];
        const double after = m_AheadAfter;
        // Decoded outside the lock, straight into the slot after the ready ones, which no caller
        // touches: the owner may take ready frames or read what is not the asset's meanwhile.
        lock.unlock();
        const bool got = m_Asset.CopyPixelBufferForItemTime(after + 2.0 * kVideoItemDecoderFrameSlack, slot.pixels, slot.width, slot.height,
                                                            slot.time);
        const uint64_t allocations = MemoryManager::GetThreadAllocationCount();
        lock.lock();
        m_ThreadAllocations = allocations;
        m_Working = false;
        if (got)
        {
            ++m_Ready;
            m_AheadAfter = slot.time;
        }
        else
            m_AtEnd = true;
        if (m_CallerWaiting && !m_CallerPaced)
            m_Ahead = false; // the caller waited for this frame: it decodes the next itself
        if (m_CallerWaiting)
        {
            // Woken after the unlock, so the caller does not wake only to wait for the lock.
            lock.unlock();
            m_Idle.notify_one(); // one caller: the owner
            lock.lock();
        }
    }
}
