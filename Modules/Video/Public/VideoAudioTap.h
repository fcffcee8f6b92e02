#pragma once

// The audio tap of one video track: the media framework hands each decoded buffer (one channel
// a buffer, 32-bit floats) to the process callback, which interleaves it and queues the frames
// into the track's sample provider, reporting no output so the platform plays nothing of the
// track. A jump in media time (an invalid or empty time range, as after a seek) throws away what
// every track has queued. The callbacks run on the framework's audio thread: no lock, no
// allocation (the interleave buffer is sized by prepare).

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Containers/dynamic_array.h"

#include <atomic>
#include <cstdint>

// What the taps need of the video playback that owns the tracks, by audio track index.
class VideoAudioTapClient
{
public:
    virtual ~VideoAudioTapClient() {}
    virtual bool IsAudioTrackEnabled(uint16_t trackIndex) const = 0;
    // The track feeds a sample provider (rather than being played by the platform).
    virtual bool HasAudioTrackSampleOutput(uint16_t trackIndex) const = 0;
    // Creates the track's provider and its consumer; true at once for 0 channels or rate 0.
    virtual bool PrepareAudioTrackOutput(uint16_t trackIndex, uint16_t channels, uint32_t sampleRate) = 0;
    // 0 while the track is not prepared.
    virtual uint32_t GetAudioTrackSampleProviderId(uint16_t trackIndex) const = 0;
    // Every track's provider drops what it has queued.
    virtual void DiscardQueuedAudio() = 0;
};

// One buffer of a buffer list: a channel's samples; its byte size is set to 0 once taken.
struct VideoAudioTapBuffer
{
    float* data;
    uint32_t byteSize;
};

namespace VideoAudioTap
{
struct TapStorage
{
    VideoAudioTapClient* client = nullptr;
    dynamic_array<float> interleave;
    uint16_t trackIndex = 0;
    // Written by the main thread (the loader's StopOutput), read by the audio thread.
    std::atomic<bool> stopped{false};
    AudioSampleProviderRef provider;

    TapStorage() : interleave(kMemVideo) {}
};

    // Allocates the storage (video label) for the client: track 0, not stopped, no provider.
    TapStorage* TapInit(VideoAudioTapClient* client);
    // Room for maxFrames x channels samples.
    void TapPrepare(TapStorage* storage, uint32_t maxFrames, uint32_t channelsPerFrame);
    // One decoded buffer list of `frames` frames; sourceOk false (the source audio could not be
    // fetched) skips the call. Returns the frames queued; *outputFrames is always set to 0.
    uint32_t TapProcess(TapStorage* storage, uint32_t frames, VideoAudioTapBuffer* buffers, uint32_t bufferCount,
                     bool sourceOk, bool timeRangeValid, bool timeRangeEmpty, uint32_t* outputFrames);
    // Frees the interleave buffer, drops the provider and frees the storage.
    void TapFinalize(TapStorage* storage);
}
