/*
 * Takes one movie from its path to a view or a texture. loadVideo only queues work; prepareAsset
 * later builds the item and player and sets m_PlayerReady, without which the play calls refuse.
 * Those calls share playWithPreparation and differ in the preparation step they pass to it. For
 * texture output a second reader decodes the same file, and curFrameTexture, polled by its caller,
 * pulls frames until one lies past the player's clock. unloadPlayer takes all of this down again,
 * also for the destructor.
 */
#include "Classes/Zolva/VideoPlayer.h"

#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"

#include <cmath>

namespace
{
    bool g_VideoPlayerAudioRouteChanged = false;
}

// The flag is shared so that a queued load can hold a weak reference to it and notice that the
// player is gone.
VideoPlayer::VideoPlayer() : m_Alive(std::make_shared<bool>(true)) {}

bool VideoPlayer::AudioRouteChanged() { return g_VideoPlayerAudioRouteChanged; }
void VideoPlayer::ResetAudioRouteChangedForTests() { g_VideoPlayerAudioRouteChanged = false; }

// The flag is lowered before unloading, so a load still queued on the run loop returns without
// touching members.
VideoPlayer::~VideoPlayer()
{
    *m_Alive = false;
    unloadPlayer();
}

bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    // rfind from position 0 can match only at the start, which makes it a prefix test. The empty
    // string fails both tests, and prepareReader passes it when there is no item.
    return url.rfind("file://", 0) == 0 || (!url.empty() && url[0] == '/');
}

// True when scaling the video by the ratio of the two aspects leaves its size unchanged; rounding
// up hides a shortfall of less than a pixel. A 1024x512 video on a 512x256 screen has r = s = 2
// and passes. On a square screen s is 1, the width becomes 2048, and the result is false.
bool VideoPlayer::CheckScalingModeAspectFill(uikit::Size videoSize, uikit::Size screenSize)
{
    // A zero screen width matters as much as a zero height: it makes s zero, and s is a divisor
    // below.
    if (videoSize.height == 0 || screenSize.width == 0 || screenSize.height == 0)
        return false;
    const float r = float(videoSize.width / videoSize.height);
    const float s = float(screenSize.width / screenSize.height);
    const float w = float(videoSize.width), h = float(videoSize.height);
    return w == std::ceil(w * r / s) && h == std::ceil(h * r / s);
}

// True means only that a load was queued. A URL of another scheme is queued too, with an empty
// path, and its failure reaches the delegate at the next turn rather than inside this call.
bool VideoPlayer::loadVideo(const std::string& url)
{
    std::string path;
    if (url.rfind("file://", 0) == 0)
        path = url.substr(7);
    else if (!url.empty() && url[0] == '/')
        path = url;
    else if (url.find("://") == std::string::npos)
        return false;   // no URL at all
    std::weak_ptr<bool> alive = m_Alive;
    uikit::RunLoop::Main().PerformNextTurn([this, alive, path, url] {
        if (alive.expired() || !*alive.lock())
            return;
        if (path.empty())
        {
            reportError("prepareAsset", "Item cannot be played: '" + url + "' is not a file URL", true);
            return;
        }
        prepareAsset(path);
    });
    return true;
}

// The old item and player are replaced only once the new item has opened, so a failed load leaves
// the previous movie and m_PlayerReady as they were.
void VideoPlayer::prepareAsset(const std::string& path)
{
    auto item = std::make_shared<avf::PlayerItem>(path);
    if (item->HasFailed())
    {
        reportError("prepareAsset", item->GetError(), true);
        return;
    }
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    // The end-of-play registration belongs to one item, so the old item's is dropped before the
    // new one is added.
    if (m_PlayerItem)
        center.RemoveObserver(this, avf::kPlayerItemDidPlayToEndTimeNotification);
    m_PlayerItem = item;
    center.AddObserver(this, avf::kPlayerItemDidPlayToEndTimeNotification, item.get(), [this](const uikit::Notification&) {
        if (m_Delegate)
            m_Delegate->onPlayerDidFinishPlayingVideo();
    });
    // No player means the first load since construction or unloadPlayer. Only then is the route
    // observer added, so loading several movies in a row does not register it repeatedly.
    if (m_Player)
        m_Player->Pause();
    else
        center.AddObserver(this, "AVAudioSessionRouteChangeNotification", nullptr,
                           [](const uikit::Notification&) { g_VideoPlayerAudioRouteChanged = true; });
    m_Player = std::make_unique<avf::Player>(item);
    m_VideoSize = uikit::Size{item->GetInfo().width, item->GetInfo().height};
    m_Duration = item->Duration() > 0 ? item->Duration() : 0;
    // Set before the delegate is told, so onPlayerReady can already start playback.
    m_PlayerReady = true;
    if (m_Delegate)
        m_Delegate->onPlayerReady();
}

// The text is logged in both cases; isError decides whether the delegate gets it or null. The
// pointer refers to the caller's string and must not be kept after the callback.
void VideoPlayer::reportError(const char* category, const std::string& text, bool isError)
{
    ShellErrorFormat("[%s]Error: %s", category, text.c_str());
    if (m_Delegate)
        m_Delegate->onPlayerError(isError ? &text : nullptr);
}

bool VideoPlayer::attachView(VideoPlayerView* view)
{
    if (view == nullptr)
        return false;
    // The view only borrows the player; m_Player keeps the ownership.
    view->setPlayer(m_Player.get());
    return true;
}

// The unnamed parameter lets this share a member pointer type with attachView. Failing either of
// the first two checks keeps an existing reader; after releaseReader a failure leaves none, and
// curFrameTexture then gives 0.
bool VideoPlayer::prepareReader(VideoPlayerView*)
{
    if (!m_PlayerReady)
        return false;
    if (!CanPlayToTexture(m_PlayerItem ? "file://" + m_PlayerItem->GetPath() : std::string()))
    {
        reportError("prepareReader", "non-file url. no video to texture.", false);
        return false;
    }
    releaseReader();
    std::string reason = "the file cannot be opened";
    std::unique_ptr<avf::ByteSource> source = avf::OpenFileByteSource(m_PlayerItem->GetPath());
    std::unique_ptr<avf::MediaAsset> reader = source ? avf::MediaAsset::Open(std::move(source), reason) : nullptr;
    if (!reader)
    {
        reportError("prepareReader", "the movie cannot be decoded: " + reason, false);
        return false;
    }
    if (reader->GetTrackIndices(avf::kMediaTypeVideo).empty())
    {
        reportError("prepareReader", "the movie has no video track: no video to texture.", false);
        return false;
    }
    m_Reader = std::move(reader);
    m_ReaderReading = true;
    m_DecodedFrames = 0;
    // The old sampling objects must go before InitVideoSampling fills the same structure again.
    // m_HaveVideoSampling pairs each initialisation with one release.
    releaseTextureObjects();
    InitVideoSampling(&m_VideoSampling);
    m_HaveVideoSampling = true;
    return true;
}

void VideoPlayer::releaseTextureObjects()
{
    m_SampleBuffer.reset();
    if (m_HaveVideoSampling)
        ReleaseVideoSampling(&m_VideoSampling);
    m_HaveVideoSampling = false;
}

void VideoPlayer::releaseReader()
{
    m_Reader.reset();
    m_ReaderReading = false;
}

intptr_t VideoPlayer::curFrameTexture()
{
    if (!m_Reader)
        return 0;
    intptr_t result = m_HaveVideoSampling ? (intptr_t)LastSampledTexture(&m_VideoSampling) : 0;
    const double now = m_Player ? m_Player->CurrentTime() : 0.0;
    if (g_VideoPlayerAudioRouteChanged && m_Player && m_Player->Rate() == 0)
        m_Player->Play();
    if (now == m_CurTime || !m_ReaderReading)
        return result;
    m_CurTime = now;
    // The decoder takes a frame this much before the time asked as that time's frame.
    const double kFrameSlack = 1e-6;
    while (m_ReaderReading && m_CurFrameTimestamp <= m_CurTime)
    {
        m_SampleBuffer.reset();
        auto frame = std::make_shared<CVPixelBuffer>();
        double frameTime = 0;
        // The next frame in presentation order: the first after the one held.
        const double after = m_DecodedFrames == 0 ? 0.0 : m_CurFrameTimestamp + 2 * kFrameSlack;
        // With no further frame, reading stops and the texture objects go, so later calls return 0
        // until playToTexture builds a new reader.
        if (!m_Reader->CopyPixelBufferForItemTime(after, frame->bgra, frame->width, frame->height, frameTime))
        {
            m_ReaderReading = false;
            releaseTextureObjects();
            return 0;
        }
        ++m_DecodedFrames;
        // BGRA takes four bytes a pixel and rows are packed: a width of 640 gives 2560.
        frame->bytesPerRow = (size_t)frame->width * 4;
        m_SampleBuffer = frame;
        m_CurFrameTimestamp = frameTime;
    }
    // The held frame is still ahead of the clock and already sampled, so uploading it again is
    // skipped.
    if (m_LastFrameTimestamp >= m_CurFrameTimestamp)
        return result;
    m_LastFrameTimestamp = m_CurFrameTimestamp;
    int width = 0, height = 0;
    result = (intptr_t)SampleVideoFrame(&m_VideoSampling, m_SampleBuffer, &width, &height);
    m_VideoSize = uikit::Size{double(width), double(height)};
    return result;
}

// Playback starts only after the preparation has succeeded; a null one is skipped. Nothing here
// seeks, so a new texture reader started in mid-movie decodes forward from the first frame to the
// clock.
bool VideoPlayer::playWithPreparation(bool (VideoPlayer::*prepare)(VideoPlayerView*), VideoPlayerView* view)
{
    if (!m_PlayerReady || (prepare != nullptr && !(this->*prepare)(view)))
        return false;
    m_LastFrameTimestamp = m_CurFrameTimestamp = 0;
    m_Player->Play();
    return true;
}

bool VideoPlayer::playToView(VideoPlayerView* view) { return playWithPreparation(&VideoPlayer::attachView, view); }
bool VideoPlayer::playToTexture() { return playWithPreparation(&VideoPlayer::prepareReader, nullptr); }
bool VideoPlayer::playVideoPlayer() { return playWithPreparation(nullptr, nullptr); }

bool VideoPlayer::isPlaying() const { return m_PlayerReady && m_Player && m_Player->Rate() != 0; }

void VideoPlayer::pause()
{
    if (isPlaying())
        m_Player->Pause();
}

void VideoPlayer::resume()
{
    if (m_PlayerReady && m_Player && m_Player->Rate() == 0)
        m_Player->Play();
}

void VideoPlayer::rewind()
{
    if (m_Player)
        m_Player->Seek(0);
}

void VideoPlayer::seekTo(float seconds)
{
    // Halves round away from zero: 2.4 seeks to 2, 2.5 to 3.
    if (m_Player)
        m_Player->Seek(std::round(double(seconds)));
}

bool VideoPlayer::setAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    m_Volume = volume;
    return true;
}

// Can be repeated, since each step accepts what is already released. The delegate and the volume
// survive.
void VideoPlayer::unloadPlayer()
{
    releaseTextureObjects();
    releaseReader();
    m_CurTime = m_LastFrameTimestamp = m_CurFrameTimestamp = 0;
    m_DecodedFrames = 0;
    // Drops the route observer together with the end-of-play one, matching prepareAsset, which
    // adds it again when it finds no player.
    uikit::NotificationCenter::Default().RemoveObserver(this);
    if (m_Player)
        m_Player->Pause();
    m_Player.reset();
    m_PlayerItem.reset();
    m_VideoSize = uikit::Size();
    m_Duration = 0;
    m_PlayerReady = false;
}
