#pragma once

// The decoding back end of a video clip over the movie layer's real decoding: opens a clip from
// a URL, a file or a byte range served under "zolvavideo"; plays it at any rate by compressing
// the composition's time by a power of two; seeks with tolerances, steps, loops; hands out BGRA
// frames by item time; routes audio tracks to the engine through taps or plays them directly;
// and reports errors, readiness, end of clip and completed seeks through plain callbacks. Work
// that reaches the owner goes through the update queue, which the owner flushes on the main
// thread. Nothing in the engine creates a loader: an owner (a test) does.

#include "Modules/Video/Public/VideoAudioTaps.h"
#include "Modules/Video/Public/VideoItemDecoder.h"
#include "Modules/Video/Public/VideoResourceLoader.h"
#include "Platform/AVFoundation/MediaAsset.h"
#include "Platform/AVFoundation/MediaTime.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct PixelBufferBlitter
{
    void* textureCache = nullptr;
    void* texture = nullptr;
};

// The owner's record: the loader uses the playback (audio track outputs) and gives the record
// itself to its audio taps.
struct PlayerPriv
{
    void* object = nullptr;
    VideoAudioTapClient* playback = nullptr;
    bool flag = false;
    PixelBufferBlitter blitter;
};

// A decoded frame, 32-bit BGRA rows without padding.
struct VideoPixelBuffer
{
    std::vector<uint8_t> bgra;
    int width = 0;
    int height = 0;
};

class AVFoundationMediaLoader
{
public:
    typedef void (*ErrorCallback)(void* target, const core::string& message);
    typedef void (*TargetCallback)(void* target);
    typedef std::function<void()> Block;
    // Host time in seconds, monotonic; the player's clock runs on it.
    typedef double (*HostClock)(void* user);

    enum PlayState
    {
        kPlayRequested = 0,
        kPlaying = 1,
        kPaused = 2,
    };

    AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha);
    ~AVFoundationMediaLoader();
    AVFoundationMediaLoader(const AVFoundationMediaLoader&) = delete;
    AVFoundationMediaLoader& operator=(const AVFoundationMediaLoader&) = delete;

    bool Open(const core::string& url);
    bool OpenWithURL(const core::string& url);
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    void Close();
    void StopOutput();

    bool IsReady() const { return m_PlayerExists && m_PlayerReady; }
    bool IsPlaying() const { return m_PlayState != kPaused; }
    bool IsTerminated() const { return m_PlayerPriv == nullptr; }
    int GetStatus() const { return m_Status; }
    void SetStatus(int status) { m_Status = status; }

    void Play();
    void Pause();
    void Stop();
    void SeekTo(avf::CMTime time);
    void SeekTo(avf::CMTime* time, bool doCallbacks, TargetCallback completion, void* completionTarget, avf::CMTime toleranceBefore,
                avf::CMTime toleranceAfter);
    bool CanStep() const;
    void StepForwards();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Looping; }

    double GetFrameRate() const { return m_AssetTracksReady ? m_FrameRate : 0.0; }
    int GetTimeScale() const { return m_AssetTracksReady ? m_TimeScale : 1000000000; }
    double GetDuration() const { return m_AssetTracksReady ? m_Duration : 0.0; }
    unsigned GetWidth() const;
    unsigned GetHeight() const { return m_AssetTracksReady ? (unsigned)m_TrackHeight : 0; }
    int GetPixelFormat() const { return m_HasSplitAlpha ? 1 : (m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0); }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    avf::CMTime GetCurrentTime() const;

    uint16_t GetNumAudioTracks() const { return m_AudioTaps.GetNumAudioTracks(); }
    core::string GetAudioLanguageCode(uint64_t track) const;
    uint16_t GetNumAudioChannels(uint64_t track) const;
    void SetDirectAudioVolume(float volume, uint64_t track);
    float GetDirectAudioVolume(uint64_t track) const;
    void SetDirectAudioMute(bool mute, uint64_t track);
    bool GetDirectAudioMute(uint64_t track) const;
    // What the platform played of the directly played tracks so far, interleaved (empty
    // without a clip). Read once the item's decoding thread is idle; valid until the next frame
    // is asked for.
    const std::vector<float>& GetDirectAudioOutput() const;

    void SetErrorCallback(ErrorCallback callback, void* target) { m_ErrorCallback = callback; m_ErrorCallbackTarget = target; }
    void SetReadyCallback(TargetCallback callback, void* target) { m_ReadyCallback = callback; m_ReadyCallbackTarget = target; }
    void SetReachedEndCallback(TargetCallback callback, void* target) { m_ReachedEndCallback = callback; m_ReachedEndCallbackTarget = target; }

    // Rewrites *time to player time; false when no frame is there for it. The item's decoding
    // thread has the next frame ready by the time a player asks frame after frame.
    bool CopyPixelBufferForItemTime(avf::CMTime* time, VideoPixelBuffer& out);
    // The item's decoding thread (null without an item; tests).
    const VideoItemDecoder* GetItemDecoder() const { return m_Decoder.get(); }

    void UpdateQueueAdd(Block block);
    // Also where the running clock's arrival at the item's end is noticed (once per arrival).
    void UpdateQueueFlush();

    // The clock the player's time runs on (null: the process's steady clock). The player's time
    // moves by seeks and, while its rate is not 0, by host time elapsed times the rate.
    void SetHostClock(HostClock clock, void* user);

    // The platform's notifications.
    void PlayerReachedEnd();
    void HandleStallNotification();

    // The rules, for the owner and tests.
    static avf::CMTime DivideCMTime(const avf::CMTime& t, int n);
    static uint64_t ReadChunkSizeFor(double bitsPerSecond, double framesPerSecond);
    // The multiplier for a player rate x, from the current one (kept while a rescale runs).
    static int CompositionRateMultiplierFor(float rate, int current);

    int GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }
    bool IsChangingCompositionRateMultiplier() const { return m_ChangingCompositionRateMultiplier; }
    float GetPlayerRate() const { return m_PlayerRate; }
    avf::CMTime GetLastToleranceBefore() const { return m_LastToleranceBefore; }
    avf::CMTime GetLastToleranceAfter() const { return m_LastToleranceAfter; }
    avf::CMTime GetPendingSeekTime() const { return m_PendingSeekTime; }
    uint64_t GetReadChunkSize() const { return m_ReadChunkSize; }
    int GetFailedLoadTracksAttempts() const { return m_FailedLoadTracksAttempts; }
    size_t GetUpdateQueueSize() const;
    // Seeks of the player finish when the platform says so: tests hold them back to model an
    // interrupted seek.
    void SetSeeksCompleteAtOnce(bool atOnce) { m_SeeksCompleteAtOnce = atOnce; }

private:
    void Prepare(const core::string& url, const std::vector<const char*>& keys);
    void ItemBecameReady();
    void ConfigureOutput();
    void ReportError(const core::string& message);
    void PlayerSeek(avf::CMTime playerTime);
    void ApplyDirectAudio(uint64_t track);
    double HostNow() const { return m_HostClock(m_HostClockUser); }
    // The player's (composition) time now: the time at the last change plus the host time since
    // then times the rate, kept within the composition's duration.
    avf::CMTime PlayerTimeNow() const;
    // Changes the player's rate from the time it has reached.
    void SetPlayerRate(float rate);
    void CheckPlayerReachedEnd();

    std::unique_ptr<avf::MediaAsset> m_Asset;
    std::unique_ptr<VideoItemDecoder> m_Decoder; // the item's decoding thread, gone before the asset
    core::string m_AssetURL;
    bool m_PlayerItem = false;
    bool m_Composition = false;
    int m_CompositionRateMultiplier = 0;
    avf::CMTime m_PendingSeekTime = avf::kCMTimeInvalid;
    bool m_ChangingCompositionRateMultiplier = false;
    bool m_PlayerExists = false;
    bool m_VideoOutput = false;
    VideoResourceLoader m_ResourceLoader; // holds m_DataProvider and m_DataProviderLock
    bool m_HasDataProvider = false;
    VideoAudioTaps m_AudioTaps;
    std::vector<VideoAudioTaps::DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized = false;
    bool m_PlayerReady = false;
    bool m_PlayerItemReady = false;
    bool m_AssetTracksReady = false;
    uint64_t m_ReadChunkSize = 0;
    int m_FailedLoadTracksAttempts = 0;
    int m_PlayState = kPaused;
    double m_TrackWidth = 0, m_TrackHeight = 0;
    int m_TimeScale = 0;
    double m_Duration = 0;
    float m_PlaybackRate = 1.0f;
    double m_FrameRate = 0;
    bool m_SourceHasAlpha = false;
    bool m_HasSplitAlpha;
    int m_Status = 0;
    ErrorCallback m_ErrorCallback = nullptr;
    TargetCallback m_ReadyCallback = nullptr;
    TargetCallback m_ReachedEndCallback = nullptr;
    TargetCallback m_SeekCompletedCallback = nullptr;
    void* m_ErrorCallbackTarget = nullptr;
    void* m_ReadyCallbackTarget = nullptr;
    void* m_ReachedEndCallbackTarget = nullptr;
    void* m_SeekCompletedCallbackTarget = nullptr;
    bool m_Looping = false;
    std::vector<Block> m_UpdateQueue;
    mutable ReadWriteSpinLock m_UpdateQueueLock;
    PlayerPriv* m_PlayerPriv;

    // The player: its rate, its time (composition time) and its action at the item's end.
    float m_PlayerRate = 0.0f;
    avf::CMTime m_PlayerTime = avf::kCMTimeZero;
    avf::CMTime m_LastToleranceBefore = avf::kCMTimeZero;
    avf::CMTime m_LastToleranceAfter = avf::kCMTimeZero;
    bool m_SeeksCompleteAtOnce = true;
    double m_LastFrameTime = -1.0;
    HostClock m_HostClock;
    void* m_HostClockUser = nullptr;
    double m_PlayerClockBase = 0.0; // host time at which the player's time was m_PlayerTime
    bool m_EndReported = false;
};
