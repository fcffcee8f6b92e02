#include "Modules/Video/Public/VideoItemDecoder.h"

namespace
{
    // The asset takes a frame up to this much before the time asked as the frame of that time.
    const double kVideoItemDecoderFrameSlack = 1e-6;
}

VideoItemDecoder::VideoItemDecoder(avf::MediaAsset& asset) : m_Asset(asset), m_Thread([this] { Run(); }) {}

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

bool VideoItemDecoder::CopyFrame(double seconds, bool seekFirst, std::vector<uint8_t>& bgra, int& width, int& height, double& frameTime,
                                 std::string& error)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return !m_Working && !m_WantAhead; });
    m_WantAhead = false;
    bool got = false;
    if (seekFirst)
    {
        m_HaveAhead = false;
        if (!m_Asset.Seek(seconds, error))
            return false;
    }
    else if (m_HaveAhead)
    {
        m_HaveAhead = false;
        // What the asset would have given decoding on from where it is.
        if (m_AheadTime >= seconds - kVideoItemDecoderFrameSlack)
        {
            bgra.swap(m_AheadPixels);
            width = m_AheadWidth;
            height = m_AheadHeight;
            frameTime = m_AheadTime;
            ++m_DecodedAhead;
            got = true;
        }
    }
    if (!got)
        got = m_Asset.CopyPixelBufferForItemTime(seconds, bgra, width, height, frameTime);
    if (got)
    {
        m_WantAhead = true;
        m_AheadAfter = frameTime;
        lock.unlock();
        m_Wake.notify_one();
    }
    return got;
}

void VideoItemDecoder::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Stop || m_WantAhead; });
        if (m_Stop)
            return;
        m_WantAhead = false;
        m_Working = true;
        const double after = m_AheadAfter;
        std::vector<uint8_t> pixels;
        pixels.swap(m_AheadPixels);
        int width = 0, height = 0;
        double time = 0.0;
        // Decoded outside the lock: the owner may read what is not the asset's meanwhile.
        lock.unlock();
        const bool got = m_Asset.CopyPixelBufferForItemTime(after + 2.0 * kVideoItemDecoderFrameSlack, pixels, width, height, time);
        lock.lock();
        m_AheadPixels.swap(pixels);
        m_AheadWidth = width;
        m_AheadHeight = height;
        m_AheadTime = time;
        m_HaveAhead = got;
        m_Working = false;
        m_Idle.notify_all();
    }
}
