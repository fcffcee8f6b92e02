#pragma once

// The decoding thread of one player item. Once a frame has been handed out, the thread decodes
// on into a small ring of frame buffers, up to kRingFrames ahead, so a player asking frame after
// frame finds them already converted. A request for a later time drops the frames before it and
// takes the one at or after it, decoding on itself when the ring does not reach that far; an
// earlier one seeks first and empties the ring. The ring's buffers are reused: a frame handed out
// trades places with the caller's buffer, so a caller reusing its buffer keeps the set of buffers
// fixed. Every other use of the asset waits until the thread is idle, so the asset is used by one
// thread at a time; the audio decoded on the way reaches the taps from whichever thread decodes.
//
// Decoding ahead pays only while the caller spends time between frames: a caller that comes back
// for the next frame sooner than a quarter of a frame's decode would only wait for the thread,
// and each such hand-over costs a wake-up of the caller. Such a caller decodes its frames itself
// (the thread stops after the frame it is on) until it comes back later again. The times are the
// caller's clock, read on the caller's thread only; the first frame counts as paced.

#include "Platform/AVFoundation/MediaAsset.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VideoItemDecoder
{
public:
    // Frames decoded ahead at most.
    static constexpr size_t kRingFrames = 3;

    typedef double (*Clock)(void* user); // seconds

    // Null clock: the steady clock.
    explicit VideoItemDecoder(avf::MediaAsset& asset, Clock clock = nullptr, void* clockUser = nullptr);
    // Stops the thread once its current decode ends.
    ~VideoItemDecoder();
    VideoItemDecoder(const VideoItemDecoder&) = delete;
    VideoItemDecoder& operator=(const VideoItemDecoder&) = delete;

    // The first frame at or after `seconds` (seeking first when `seekFirst`); false at the end
    // or on a failed seek (its reason in `error`). From one thread (the owner's).
    bool CopyFrame(double seconds, bool seekFirst, std::vector<uint8_t>& bgra, int& width, int& height, double& frameTime,
                   std::string& error);

    // Runs `use` on the asset once the thread is idle; the thread stays idle until the next
    // CopyFrame, so what `use` returns from the asset may be read until then.
    template<typename F>
    decltype(auto) WithAsset(F&& use)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        HoldIdle(lock);
        return use(m_Asset);
    }

    // Frames handed out from the decode ahead as the next frame after the one before (tests).
    uint64_t GetDecodedAheadCount() const;
    // Frames decoded ahead and not handed out yet (tests).
    size_t GetReadyFrameCount() const;
    // The thread's allocations (the memory manager's count of the thread) as of its last frame
    // (tests).
    uint64_t GetThreadAllocationCount() const;
    std::thread::id GetThreadId() const { return m_Thread.get_id(); }

private:
    struct RingFrame
    {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        double time = 0.0;
    };

    void Run();
    // Keeps the thread from starting another frame and waits until its current one is in.
    void HoldIdle(std::unique_lock<std::mutex>& lock);
    // Lets the thread decode ahead again (when it may) after a hold.
    void ReleaseHold();
    bool MayDecodeAhead() const { return !m_Stop && m_Ahead && !m_Held && !m_AtEnd && m_Ready < kRingFrames; }
    bool CopyFrameLocked(std::unique_lock<std::mutex>& lock, double seconds, bool seekFirst, std::vector<uint8_t>& bgra, int& width,
                         int& height, double& frameTime, std::string& error);
    double Now() const { return m_Clock(m_ClockUser); }

    avf::MediaAsset& m_Asset;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake; // the thread: room in the ring, a release or the stop
    std::condition_variable m_Idle; // callers: a frame in, or the thread idle
    bool m_Stop = false;
    bool m_Working = false;         // the thread decodes into the slot after the ready ones
    bool m_ThreadWaiting = false;
    bool m_CallerWaiting = false;
    bool m_Ahead = false;           // decode on after m_AheadAfter
    bool m_Held = false;
    bool m_AtEnd = false;           // the decode ahead reached the end
    bool m_CallerPaced = true;      // the caller's last call came after a pause (see above)
    double m_AheadAfter = 0.0;
    RingFrame m_Ring[kRingFrames];
    size_t m_First = 0, m_Ready = 0; // the ready frames: m_Ready slots from m_First, in time order
    uint64_t m_DecodedAhead = 0;
    uint64_t m_ThreadAllocations = 0;
    // The caller's own: its clock, when its last call returned, its last decode's duration.
    Clock m_Clock;
    void* m_ClockUser;
    double m_LastReturn = -1.0;
    double m_OwnDecodeSeconds = 0.0;
    std::thread m_Thread;
};
