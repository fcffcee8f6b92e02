#pragma once

// The decoding thread of one player item. After each frame it hands out, the thread decodes on
// to the next frame, so a player asking frame after frame finds it already converted; a request
// for a later time drops that frame and decodes on, an earlier one seeks first. Every other use
// of the asset waits until the thread is idle, so the asset is used by one thread at a time; the
// audio decoded on the way reaches the taps from whichever thread decodes.

#include "Platform/AVFoundation/MediaAsset.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VideoItemDecoder
{
public:
    explicit VideoItemDecoder(avf::MediaAsset& asset);
    // Stops the thread once its current decode ends.
    ~VideoItemDecoder();
    VideoItemDecoder(const VideoItemDecoder&) = delete;
    VideoItemDecoder& operator=(const VideoItemDecoder&) = delete;

    // The first frame at or after `seconds` (seeking first when `seekFirst`); false at the end
    // or on a failed seek (its reason in `error`).
    bool CopyFrame(double seconds, bool seekFirst, std::vector<uint8_t>& bgra, int& width, int& height, double& frameTime,
                   std::string& error);

    // Runs `use` on the asset once the thread is idle; the thread waits meanwhile.
    template<typename F>
    decltype(auto) WithAsset(F&& use)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [this] { return !m_Working && !m_WantAhead; });
        return use(m_Asset);
    }

    // Frames handed out from the thread's decode ahead (tests).
    uint64_t GetDecodedAheadCount() const;
    std::thread::id GetThreadId() const { return m_Thread.get_id(); }

private:
    void Run();

    avf::MediaAsset& m_Asset;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    bool m_Stop = false;
    bool m_Working = false;
    bool m_WantAhead = false;      // decode the frame after m_AheadAfter
    double m_AheadAfter = 0.0;
    bool m_HaveAhead = false;
    std::vector<uint8_t> m_AheadPixels;
    int m_AheadWidth = 0, m_AheadHeight = 0;
    double m_AheadTime = 0.0;
    uint64_t m_DecodedAhead = 0;
    std::thread m_Thread;
};
