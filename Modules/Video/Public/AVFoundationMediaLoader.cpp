/*
 * Plays one movie by running a player clock in software and pulling frames from a decoder. Opening
 * only queues Prepare; UpdateQueueFlush runs it, then ConfigureOutput, which marks the player
 * ready and starts a requested Play. Two time lines are in use: media time, which callers see, and
 * player time, which is media time divided by the composition rate multiplier. End detection, seek
 * completions and most callbacks depend on the queue, so the owner must keep flushing it. Close
 * resets the playback state and drops the callbacks, after which another movie can be opened.
 */
#include "Modules/Video/Public/AVFoundationMediaLoader.h"

#include "Modules/Video/Public/VideoLoaderByteSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Thread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unistd.h>

using avf::CMTime;

namespace
{
    bool VideoLoaderHasScheme(const core::string& url, const char* scheme)
    {
        const size_t n = std::strlen(scheme);
        if (url.size() < n + 3)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower((unsigned char)url.c_str()[i]) != scheme[i])
                return false;
        return std::strncmp(url.c_str() + n, "://", 3) == 0;
    }

    bool VideoLoaderIsWebURL(const core::string& url) { return VideoLoaderHasScheme(url, "http") || VideoLoaderHasScheme(url, "https"); }

    // Works byte by byte, so a space becomes %20 and each byte of a UTF-8 character gets its own
    // escape. The slash is kept so that the path's separators survive.
    core::string VideoLoaderPercentEscape(const core::string& path)
    {
        static const char kHex[] = "0123456789ABCDEF";
        core::string out;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const unsigned char c = (unsigned char)path.c_str()[i];
            if (std::isalnum(c) || std::strchr("/-._~", c))
                out.push_back((char)c);
            else
            {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            }
        }
        return out;
    }

    // A steady clock, so setting the system time does not move playback. Its origin has no
    // meaning; only differences between readings are used.
    double VideoLoaderSteadyClock(void*)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // The spare queue shared by every loader; flushes run on the main thread only.
    std::vector<AVFoundationMediaLoader::Block>& VideoLoaderSpareQueue()
    {
        static std::vector<AVFoundationMediaLoader::Block> s_Spare;
        return s_Spare;
    }
}

AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha)
    : m_HasSplitAlpha(hasSplitAlpha), m_PlayerPriv(playerPriv), m_HostClock(&VideoLoaderSteadyClock)
{
    m_PlayerClockBase = HostNow();
}

// Changes the clock without a jump in playback. A null clock brings back the steady clock and
// drops the user pointer.
void AVFoundationMediaLoader::SetHostClock(HostClock clock, void* user)
{
    // Must be read before the clock changes, since the stored base is a reading of the old clock
    // and cannot be compared with the new one.
    const CMTime now = PlayerTimeNow();
    m_HostClock = clock ? clock : &VideoLoaderSteadyClock;
    m_HostClockUser = clock ? user : nullptr;
    m_PlayerTime = now;
    m_PlayerClockBase = HostNow();
}

// Extrapolates from the last stored time: with 2 s stored, a rate of 1.5 and 4 s gone by on the
// host clock, the player is at 8 s. A stopped player returns the stored time unchanged, without
// rounding.
CMTime AVFoundationMediaLoader::PlayerTimeNow() const
{
    if (m_PlayerRate == 0.0f || !m_PlayerItem || !avf::CMTimeIsNumeric(m_PlayerTime))
        return m_PlayerTime;
    double t = avf::CMTimeGetSeconds(m_PlayerTime) + (HostNow() - m_PlayerClockBase) * (double)m_PlayerRate;
    // The end in player time: a 60 s movie under a multiplier of 4 ends at 15 s. The multiplier is
    // 0 after Close, hence the lower bound of 1. With no known duration, -1 switches the upper
    // limit off.
    const double end = m_Duration > 0 ? m_Duration / std::max(1, m_CompositionRateMultiplier) : -1.0;
    if (end >= 0 && t > end)
        t = end;
    if (t < 0)
        t = 0;
    // The finer of the two scales is taken, so converting from seconds does not coarsen the stored
    // time.
    const int32_t scale = std::max(m_PlayerTime.timescale, (int32_t)GetTimeScale());
    return avf::CMTimeMakeWithSeconds(t, scale);
}

void AVFoundationMediaLoader::SetPlayerRate(float rate)
{
    // The time passed so far is settled at the old rate first; changing the rate before this line
    // would apply the new one to it as well.
    m_PlayerTime = PlayerTimeNow();
    m_PlayerClockBase = HostNow();
    m_PlayerRate = rate;
}

// Polled from UpdateQueueFlush in place of a timer. Only forward playback has an end here, and
// m_EndReported holds it to one report until a seek or a new movie clears it.
void AVFoundationMediaLoader::CheckPlayerReachedEnd()
{
    if (m_EndReported || !m_PlayerItem || m_PlayerRate <= 0.0f || m_Duration <= 0 || m_ChangingCompositionRateMultiplier)
        return;
    const double end = m_Duration / std::max(1, m_CompositionRateMultiplier);
    // Time rounds to the player's time scale on the way: within a unit of it is the end.
    const int32_t scale = std::max(m_PlayerTime.timescale, (int32_t)GetTimeScale());
    // At a scale of 600 the allowance is half a unit, about 0.0008 s.
    if (avf::CMTimeGetSeconds(PlayerTimeNow()) < end - 0.5 / scale)
        return;
    // Set before PlayerReachedEnd, because a looping movie seeks to its start there and PlayerSeek
    // clears the flag again. Set afterwards, it would hide the end of the next round.
    m_EndReported = true;
    if (!m_Looping)
        SetPlayerRate(0.0f); // the player pauses at its item's end
    PlayerReachedEnd();
}

AVFoundationMediaLoader::~AVFoundationMediaLoader() { Close(); }

// ---- time and rate rules ----

CMTime AVFoundationMediaLoader::DivideCMTime(const CMTime& t, int n)
{
    // Multiplying the scale keeps the division exact: 10/600 divided by 4 is 10/2400. The unsigned
    // product avoids the undefined overflow of a signed one.
    const CMTime divided = avf::CMTimeMake(t.value, (int32_t)((uint32_t)t.timescale * (uint32_t)n));
    if (avf::CMTimeIsValid(divided) && avf::CMTimeIsNumeric(t))
        return divided;
    // Used when the scaled form is not valid or the time is not numeric; this goes through
    // floating point and may round.
    if (n != 0)
        return avf::CMTimeMultiplyByFloat64(t, 1.0 / n);
    // From here n is 0. Times that are not numeric stay as they are, zero divided by zero is
    // invalid, and the rest become an infinity with the sign of the time.
    if (!avf::CMTimeIsNumeric(t))
        return t;
    if (t.value == 0)
        return avf::kCMTimeInvalid;
    return (t.value > 0) == (t.timescale > 0) ? avf::kCMTimePositiveInfinity : avf::kCMTimeNegativeInfinity;
}

// Takes the data rate per frame to the nearest power of two, then limits it to 128 KiB to 16 MiB.
// For 8,000,000 at 25 frames per second that is 320,000, which lies nearer to 262,144 than to
// 524,288. A tie goes to the larger one.
uint64_t AVFoundationMediaLoader::ReadChunkSizeFor(double bitsPerSecond, double framesPerSecond)
{
    double perFrame = framesPerSecond > 0 ? bitsPerSecond / framesPerSecond : 0.0;
    // Limited before the conversion, because casting a double outside the range of uint32_t is
    // undefined.
    perFrame = std::clamp(perFrame, 0.0, 4294967295.0);
    const uint64_t r = (uint64_t)(uint32_t)perFrame;
    // Needs 64 bits, since for the largest inputs it grows to 2 to the power of 32.
    uint64_t s = 1;
    while (s < r)
        s <<= 1;
    const uint64_t half = s / 2;
    const uint64_t chunk = (half > 0 && r - half < s - r) ? half : s;
    return std::clamp<uint64_t>(chunk, 131072, 16777216);
}

// Picks the power of two by which the composition compresses time, and keeps the current one as
// long as it fits, so small rate changes cause no new seek. With 4 in use, a rate of 2.5 keeps 4
// but a rate of 2 changes it to 2.
int AVFoundationMediaLoader::CompositionRateMultiplierFor(float rate, int current)
{
    const float a = std::fabs(rate);
    if ((current < 2 || a > (float)(current / 2)) && a <= 2.0f * (float)current)
        return current;
    // Rounds to the nearest power in logarithmic terms: a rate of 3 has a logarithm of 1.58, which
    // gives 4. The lower bound of 0 makes slow rates, and a rate of 0, end up at 1.
    return (int)exp2f(floorf(std::max(log2f(a), 0.0f) + 0.5f));
}

// ---- opening ----

bool AVFoundationMediaLoader::Open(const core::string& url)
{
    // One movie at a time: a URL that is still set refuses the call and leaves the state alone.
    if (!m_AssetURL.empty() || url.empty())
        return false;
    m_AssetURL = url;
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    m_ReadChunkSize = 0;
    m_ResourceLoader.SetReadChunkSize(0);
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = 0;
    m_FrameRate = 0;
    m_SourceHasAlpha = false;
    m_Initialized = true;
    std::vector<const char*> keys = {"tracks", "playable"};
    if (!VideoLoaderIsWebURL(url))
        keys.push_back("duration");
    // True therefore only means that the opening was queued. The block reads m_AssetURL when it
    // runs, so after a Close in between Prepare finds it empty and does nothing.
    UpdateQueueAdd([this, keys] { Prepare(m_AssetURL, keys); });
    return true;
}

// Web URLs are passed on as they are; other input is reduced to a path and rebuilt as an escaped
// file URL.
bool AVFoundationMediaLoader::OpenWithURL(const core::string& url)
{
    bool opened = false;
    if (!url.empty())
    {
        core::string text = url;
        if (std::strchr(url.c_str(), '\\'))
        {
            WarningStringFormat("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'.\n%s\n", url.c_str());
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '\\')
                    text[i] = '/';
        }
        if (VideoLoaderIsWebURL(text))
            opened = Open(text);
        else
        {
            core::string path = VideoUrlToPath(url);
            if (!path.empty() && path.c_str()[0] != '/')
            {
                char cwd[4096];
                if (getcwd(cwd, sizeof(cwd)))
                    path = core::string(cwd) + "/" + path;
            }
            opened = Open(core::string("file://") + VideoLoaderPercentEscape(path));
        }
    }
    if (!opened)
    {
        // Close sets the status to 0, so the failure must be recorded after it. A refused call
        // also closes a movie that was already open.
        Close();
        m_Status = 2;
    }
    return opened;
}

// Plays a byte range of a file through the resource loader. The special scheme in the URL is what
// makes Prepare read from the data provider and not open the path itself.
bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    bool opened = false;
    if (!m_HasDataProvider && !path.empty())
    {
        VideoDataFileProvider* provider = new VideoDataFileProvider();
        // Only a provider that failed Init is deleted here; one that was handed over is let go
        // through CloseDataProvider in Close.
        if (provider->Init(path, offset, size))
        {
            m_ResourceLoader.SetDataProvider(provider);
            m_HasDataProvider = true;
            opened = Open(core::string("zolvavideo://") + VideoLoaderPercentEscape(path));
        }
        else
            delete provider;
    }
    if (!opened)
    {
        Close();
        m_Status = 2;
    }
    return opened;
}

// Runs as a queued block and opens the movie on the spot. Success leaves a stopped player at time
// zero and queues ConfigureOutput.
void AVFoundationMediaLoader::Prepare(const core::string& url, const std::vector<const char*>& keys)
{
    // The asset check covers blocks left from an earlier opening: after Close and a new Open, a
    // second Prepare may find the movie already loaded.
    if (url.empty() || m_Asset)
        return;
    // Loading the "tracks" key is opening the movie; "playable" and "duration" come with it.
    std::unique_ptr<avf::ByteSource> source;
    std::string reason = "no such input";
    if (VideoLoaderHasScheme(url, "zolvavideo"))
        source.reset(new VideoLoaderByteSource(m_ResourceLoader));
    else if (VideoLoaderHasScheme(url, "file"))
        source = avf::OpenFileByteSource(VideoUrlToPath(url).c_str());
    else if (VideoLoaderIsWebURL(url))
        reason = "movies are not read from the network";
    if (source)
        m_Asset = avf::MediaAsset::Open(std::move(source), reason);
    if (!m_Asset)
    {
        WarningStringFormat("Cannot decode %s: %s", url.c_str(), reason.c_str());
        ++m_FailedLoadTracksAttempts;
        // The first four failures queue another try through Open, each running in a later flush;
        // the fifth sets the error status and is reported. Open leaves the count alone, while
        // Close and a success reset it.
        if (m_FailedLoadTracksAttempts <= 4)
        {
            // The copy is needed because url refers to m_AssetURL itself, and that must be cleared
            // or Open would refuse.
            const core::string again = url;
            m_AssetURL.clear();
            if (Open(again))
                return;
        }
        m_Status = 2;
        ReportError(core::string("Player failed to load \"") + url + "\"");
        return;
    }
    (void)keys;
    m_FailedLoadTracksAttempts = 0;
    // The decoder paces its decode ahead by the caller's calls, on the loader's clock.
    m_Decoder.reset(new VideoItemDecoder(
        *m_Asset, [](void* self) { return static_cast<AVFoundationMediaLoader*>(self)->HostNow(); }, this));
    // Decodable movies are playable: a composition wraps them, so high rates compress its time.
    m_Composition = true;
    m_PlayerItem = true;
    m_PlayerExists = true;
    m_PlayerRate = 0.0f;
    m_PlayerTime = avf::kCMTimeZero;
    m_PlayerClockBase = HostNow();
    m_EndReported = false;

    const bool wasReady = m_PlayerItemReady && m_AssetTracksReady;
    m_PlayerItemReady = true;
    ItemBecameReady();
    // Without a video track ItemBecameReady leaves m_AssetTracksReady false, so no output is
    // configured and m_PlayerReady stays false.
    if (m_PlayerItemReady && m_AssetTracksReady && !wasReady)
        UpdateQueueAdd([this] { ConfigureOutput(); });
}

// Copies the properties of the first video track into the loader; further video tracks are not
// used.
void AVFoundationMediaLoader::ItemBecameReady()
{
    if (m_AssetTracksReady)
        return;
    const std::vector<int> video = m_Asset->GetTrackIndices(avf::kMediaTypeVideo);
    if (video.empty())
    {
        ReportError(core::string("No video tracks found in ") + m_AssetURL);
        return;
    }
    const avf::AssetTrack& track = m_Asset->GetTracks()[(size_t)video[0]];
    m_TrackWidth = track.width;
    m_TrackHeight = track.height;
    m_TimeScale = track.timeScale;
    // The track's own length is preferred, and the asset's is used when the track gives none.
    m_Duration = track.durationSeconds > 0 ? track.durationSeconds : m_Asset->GetDuration();
    m_FrameRate = track.nominalFrameRate;
    m_SourceHasAlpha = false; // the decoders here give no alpha
    m_ReadChunkSize = ReadChunkSizeFor(track.estimatedDataRate, track.nominalFrameRate);
    m_ResourceLoader.SetReadChunkSize((uint32_t)m_ReadChunkSize);
    m_AssetTracksReady = true;
    // Close leaves 0 here, and GetCurrentTime multiplies by this value, so it has to be 1 before
    // playback.
    m_CompositionRateMultiplier = 1;
}

void AVFoundationMediaLoader::ConfigureOutput()
{
    // Configures once per opening, and does nothing if the movie was closed while the block was
    // waiting.
    if (m_VideoOutput || !m_Asset)
        return;
    m_VideoOutput = true;
    if (m_PlayerPriv && m_PlayerPriv->playback)
        m_Decoder->WithAsset([this](avf::MediaAsset& asset) { return m_AudioTaps.ConfigureAudioOutput(asset, *m_PlayerPriv->playback); });
    m_DirectAudioInfos = m_AudioTaps.GetDirectAudioInfos();
    // Set before the callback, so code called from it already sees the flag. If that callback
    // closes the loader, Close changes the play state and the requested Play below does not run.
    m_PlayerReady = true;
    if (m_ReadyCallback)
        m_ReadyCallback(m_ReadyCallbackTarget);
    if (m_PlayState == kPlayRequested)
        Play();
}

// ---- playback ----

void AVFoundationMediaLoader::Play()
{
    // Too early a call is remembered, and ConfigureOutput repeats it once the output exists.
    if (!IsReady())
    {
        m_PlayState = kPlayRequested;
        return;
    }
    // A rate of 0 would leave the player standing still, so Play replaces it with normal speed.
    if (m_PlaybackRate == 0.0f)
        m_PlaybackRate = 1.0f;
    SetEffectivePlayerRate(m_PlaybackRate);
    m_PlayState = kPlaying;
}

// Also cancels a Play that is still waiting for the movie to become ready.
void AVFoundationMediaLoader::Pause()
{
    SetPlayerRate(0.0f);
    m_PlayState = kPaused;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        SetPlayerRate(0.0f);
        CMTime zero = avf::kCMTimeZero;
        // Asking for callbacks with a null one clears the registered completion, so an earlier
        // seek still in the queue no longer reports to its caller.
        SeekTo(&zero, true, nullptr, nullptr, avf::kCMTimeZero, avf::kCMTimeZero);
    }
    m_PlayState = kPaused;
}

// Takes effect at once only while playing; otherwise the next Play uses it.
void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    if (m_PlayState == kPlaying)
        SetEffectivePlayerRate(rate);
}

// Splits the wanted media rate into multiplier and player rate: 8 becomes 8 times 1, and 3 becomes
// 4 times 0.75. A new multiplier changes what player time means, so the position is carried over
// by a seek in media time.
void AVFoundationMediaLoader::SetEffectivePlayerRate(float x)
{
    if (!m_Composition)
    {
        SetPlayerRate(x);
        return;
    }
    const int m = m_CompositionRateMultiplier;
    // While an earlier change waits for its seek, the multiplier stays put; the completion block
    // in SeekTo applies the latest rate afterwards.
    const int next = m_ChangingCompositionRateMultiplier ? m : CompositionRateMultiplierFor(x, m);
    const float r = x / (float)next;
    if (next == m && m_PlayerRate == r)
        return;
    // Stopping first brings m_PlayerTime up to date, which the next step reads.
    SetPlayerRate(0.0f);
    // Converted with the old multiplier, before it is replaced below. A seek that is still pending
    // keeps its own target.
    if (!avf::CMTimeIsValid(m_PendingSeekTime))
        m_PendingSeekTime = avf::CMTimeMultiply(m_PlayerTime, m);
    if (next != m)
    {
        m_CompositionRateMultiplier = next;
        m_ChangingCompositionRateMultiplier = true;
    }
    const float a = std::fabs(x);
    // Half the player rate in seconds, so 0.375 s for a rate of 3 under a multiplier of 4. It is
    // allowed only on the side towards which the movie moves, or on both at a rate of 0.
    const CMTime tolerance = avf::CMTimeMakeWithSeconds((double)(a * 0.5f / (float)next), GetTimeScale());
    CMTime pending = m_PendingSeekTime;
    SeekTo(&pending, false, nullptr, nullptr, x > 0 ? avf::kCMTimeZero : tolerance, x < 0 ? avf::kCMTimeZero : tolerance);
    SetPlayerRate(r);
}

void AVFoundationMediaLoader::SeekTo(CMTime time)
{
    SeekTo(&time, false, nullptr, nullptr, avf::kCMTimeZero, avf::kCMTimeZero);
}

// Takes media time, moves the player at once and leaves the completion to the next flush. The
// tolerances are only recorded, as PlayerSeek goes to the exact time.
void AVFoundationMediaLoader::SeekTo(CMTime* time, bool doCallbacks, TargetCallback completion, void* completionTarget, CMTime toleranceBefore,
                                     CMTime toleranceAfter)
{
    if (doCallbacks)
    {
        // Seeks made by the loader for itself pass false and so leave a registered completion in
        // place.
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completion ? completionTarget : nullptr;
    }
    m_PendingSeekTime = *time;
    m_LastToleranceBefore = toleranceBefore;
    m_LastToleranceAfter = toleranceAfter;
    PlayerSeek(DivideCMTime(*time, m_CompositionRateMultiplier));
    if (!m_SeeksCompleteAtOnce)
        return; // interrupted: nothing is queued
    UpdateQueueAdd([this, doCallbacks] {
        // The pending time and the flag are cleared before the rate is applied again, or
        // SetEffectivePlayerRate would reuse the old target and hold on to the old multiplier. If
        // the rate is unchanged it returns early, so no further seek is queued.
        m_PendingSeekTime = avf::kCMTimeInvalid;
        if (m_ChangingCompositionRateMultiplier)
        {
            m_ChangingCompositionRateMultiplier = false;
            SetEffectivePlayerRate(m_PlaybackRate);
        }
        if (doCallbacks && m_SeekCompletedCallback)
            m_SeekCompletedCallback(m_SeekCompletedCallbackTarget);
    });
}

// Takes player time and treats one that is not numeric as the start. The rate is left alone, so a
// running player carries on from the new position.
void AVFoundationMediaLoader::PlayerSeek(CMTime playerTime)
{
    m_PlayerTime = avf::CMTimeIsNumeric(playerTime) ? playerTime : avf::kCMTimeZero;
    m_PlayerClockBase = HostNow();
    m_EndReported = false;
}

bool AVFoundationMediaLoader::CanStep() const { return m_PlayerItem && m_Asset; }

void AVFoundationMediaLoader::StepForwards()
{
    if (!CanStep() || m_FrameRate <= 0)
        return;
    // Steps in media time: at 25 frames per second 2.00 s becomes 2.04 s, which is 0.51 s for the
    // player under a multiplier of 4. No completion is queued.
    const double media = avf::CMTimeGetSeconds(GetCurrentTime()) + 1.0 / m_FrameRate;
    PlayerSeek(DivideCMTime(avf::CMTimeMakeWithSeconds(media, GetTimeScale()), std::max(1, m_CompositionRateMultiplier)));
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    // Ignored until the loader is ready, and reset by Close, so it has to be set for each movie.
    if (IsReady())
        m_Looping = loop;
}

CMTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return avf::kCMTimeZero;
    // During a multiplier change the seek target is reported, which is already media time and must
    // not be multiplied.
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    return avf::CMTimeMultiply(m_PlayerItem ? PlayerTimeNow() : avf::kCMTimeZero, m_CompositionRateMultiplier);
}

unsigned AVFoundationMediaLoader::GetWidth() const
{
    if (!m_AssetTracksReady)
        return 0;
    const unsigned width = (unsigned)m_TrackWidth;
    // A track 1920 wide is reported as 960 when split alpha is on.
    return m_HasSplitAlpha ? width >> 1 : width;
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    if (m_ChangingCompositionRateMultiplier)
        return;
    // The seek keeps the player rate, so a looping movie runs on without a new Play.
    if (m_Looping)
        SeekTo(avf::kCMTimeZero);
    else
        m_PlayState = kPaused;
    UpdateQueueAdd([this] {
        if (m_ReachedEndCallback)
            m_ReachedEndCallback(m_ReachedEndCallbackTarget);
    });
}

// Seeks to the position already reached, which restarts the clock base there and keeps the rate.
void AVFoundationMediaLoader::HandleStallNotification()
{
    const CMTime now = GetCurrentTime();
    WarningStringFormat("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.", avf::CMTimeGetSeconds(now));
    SeekTo(now);
}

// ---- frames ----

bool AVFoundationMediaLoader::CopyPixelBufferForItemTime(CMTime* time, VideoPixelBuffer& out)
{
    // Read first, because the next line overwrites the caller's media time with player time. That
    // happens even when no frame is returned.
    const double media = avf::CMTimeGetSeconds(*time);
    *time = DivideCMTime(*time, m_CompositionRateMultiplier);
    if (!m_Asset || !m_VideoOutput || !std::isfinite(media))
        return false;
    const double kSameFrame = 1e-6;
    if (m_LastFrameTime >= 0 && std::fabs(media - m_LastFrameTime) <= kSameFrame)
        return false; // no new buffer for the time of the last one
    // Tells the decoder that the request lies before the last frame, as after a loop or a seek
    // back. A negative m_LastFrameTime means that no frame has been given yet.
    const bool backwards = m_LastFrameTime >= 0 && media < m_LastFrameTime;
    double frameTime = -1;
    std::string error;
    if (!m_Decoder->CopyFrame(media, backwards, out.bgra, out.width, out.height, frameTime, error))
        return false;
    // Stores the frame's own time, not the requested one, so the comparison above works on real
    // frame times.
    m_LastFrameTime = frameTime;
    return true;
}

// ---- audio ----

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint64_t track) const
{
    // The track number counts audio tracks only: in a movie with video, audio, audio, number 1 is
    // the asset's track 2.
    if (!m_Asset)
        return core::string();
    const std::vector<int> audio = m_Asset->GetTrackIndices(avf::kMediaTypeAudio);
    return track < audio.size() ? core::string(m_Asset->GetTracks()[(size_t)audio[(size_t)track]].languageCode.c_str()) : core::string();
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint64_t track) const
{
    if (!m_Asset)
        return 0;
    const std::vector<int> audio = m_Asset->GetTrackIndices(avf::kMediaTypeAudio);
    return track < audio.size() ? (uint16_t)m_Asset->GetTracks()[(size_t)audio[(size_t)track]].channelsPerFrame : 0;
}

// The volume is stored even while the track is muted and becomes audible when the mute ends.
void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint64_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[(size_t)track].volume == volume)
        return;
    m_DirectAudioInfos[(size_t)track].volume = volume;
    ApplyDirectAudio(track);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint64_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[(size_t)track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint64_t track)
{
    if (track >= m_DirectAudioInfos.size() || (m_DirectAudioInfos[(size_t)track].mute != 0.0f) == mute)
        return;
    m_DirectAudioInfos[(size_t)track].mute = mute ? 1.0f : 0.0f;
    ApplyDirectAudio(track);
}

const std::vector<float>& AVFoundationMediaLoader::GetDirectAudioOutput() const
{
    // Static because a reference is returned, which must outlive the call.
    static const std::vector<float> s_None;
    if (!m_Asset)
        return s_None;
    // Read once the decoding thread is idle; it stays so until the next frame is asked for.
    return m_Decoder->WithAsset([](avf::MediaAsset& asset) -> const std::vector<float>& { return asset.GetDirectAudio(); });
}

// Sends the effective volume to the asset. Callers have already checked the track against
// m_DirectAudioInfos; the check here is against the asset's audio tracks.
void AVFoundationMediaLoader::ApplyDirectAudio(uint64_t track)
{
    if (!m_Asset)
        return;
    const std::vector<int> audio = m_Asset->GetTrackIndices(avf::kMediaTypeAudio);
    if (track >= audio.size())
        return;
    const VideoAudioTaps::DirectAudioInfo& info = m_DirectAudioInfos[(size_t)track];
    // Mute wins without touching the stored volume, so a track at 0.7 goes to 0 and returns to
    // 0.7.
    const float volume = info.mute != 0.0f ? 0.0f : info.volume;
    m_Decoder->WithAsset([&](avf::MediaAsset& asset) {
        asset.SetTrackVolume(audio[(size_t)track], volume);
        return true;
    });
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint64_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[(size_t)track].mute != 0.0f;
}

// ---- queue, errors, closing ----

void AVFoundationMediaLoader::UpdateQueueAdd(Block block)
{
    m_UpdateQueueLock.WriteLock();
    // Blocks offered after termination are dropped without notice to the caller.
    if (!IsTerminated())
        m_UpdateQueue.push_back(std::move(block));
    m_UpdateQueueLock.WriteUnlock();
}

size_t AVFoundationMediaLoader::GetUpdateQueueSize() const
{
    m_UpdateQueueLock.WriteLock();
    const size_t n = m_UpdateQueue.size();
    m_UpdateQueueLock.WriteUnlock();
    return n;
}

void AVFoundationMediaLoader::UpdateQueueFlush()
{
    // Done before the blocks are taken, so the end callback and a looping seek's completion run in
    // this same flush.
    CheckPlayerReachedEnd();
    std::vector<Block>& taken = VideoLoaderSpareQueue();
    std::vector<Block> blocks;
    m_UpdateQueueLock.WriteLock();
    // The blocks run outside the lock because they may call UpdateQueueAdd, which takes it too.
    // What they add waits for the next flush.
    blocks.swap(m_UpdateQueue);
    m_UpdateQueue.swap(taken); // a fresh array for blocks added meanwhile
    m_UpdateQueueLock.WriteUnlock();
    for (Block& block : blocks)
        if (!IsTerminated())
            block();
    // Destroys the blocks but keeps the array's memory, which goes back to the spare queue for the
    // next flush.
    blocks.clear();
    taken.swap(blocks);
}

// On the main thread the callback runs before this returns; from other threads it is queued. The
// queued block looks the callback up when it runs, as Close may have cleared it by then.
void AVFoundationMediaLoader::ReportError(const core::string& message)
{
    if (Thread::CurrentThreadIsMainThread())
    {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
        return;
    }
    UpdateQueueAdd([this, message] {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
    });
}

// Discards whatever is queued, including an opening or a seek completion that has not run. Without
// m_PlayerPriv, a later ConfigureOutput sets up no audio.
void AVFoundationMediaLoader::StopOutput()
{
    m_PlayerPriv = nullptr;
    m_AudioTaps.StopOutput();
    m_UpdateQueueLock.WriteLock();
    m_UpdateQueue.clear();
    m_UpdateQueueLock.WriteUnlock();
}

// Also run by the destructor and after a failed opening, so it must cope with a loader that was
// never opened. Queued blocks are not removed here.
void AVFoundationMediaLoader::Close()
{
    m_PlayerRate = 0.0f;
    m_EndReported = false;
    m_Decoder.reset(); // its decode ends first: the taps and the asset are its own while it runs
    m_AudioTaps.Close();
    m_Asset.reset(); // the asset's mix lets go of the taps; its reads end here
    m_AssetURL.clear();
    m_VideoOutput = false;
    m_PlayerItem = false;
    m_Composition = false;
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = avf::kCMTimeInvalid;
    m_ChangingCompositionRateMultiplier = false;
    m_PlayerExists = false;
    m_ResourceLoader.CloseDataProvider(); // under the provider lock: a read in progress ends first
    m_HasDataProvider = false;
    m_DirectAudioInfos.clear();
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = 0;
    m_PlaybackRate = 1.0f;
    m_SourceHasAlpha = m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    m_FailedLoadTracksAttempts = 0;
    m_PlayState = kPaused;
    m_Status = 0;
    m_Looping = false;
    // Blocks still in the queue test these for null before calling, so clearing them silences what
    // is left over from this movie.
    m_ErrorCallback = nullptr;
    m_ReadyCallback = m_ReachedEndCallback = m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget = m_SeekCompletedCallbackTarget = nullptr;
    m_Initialized = false;
    m_LastFrameTime = -1.0;
    m_PlayerTime = avf::kCMTimeZero;
    m_PlayerClockBase = HostNow();
}
