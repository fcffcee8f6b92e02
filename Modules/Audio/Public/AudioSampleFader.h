#pragma once

// Short raised-cosine ramps that hide the edges of a sample stream that runs dry or restarts:
// the samples before a gap fade out over at most 64 frames and the first samples after it fade
// in over at most 64 frames. Buffers are interleaved 32-bit floats of `channels` samples a frame.
// The owner decides when to fade; the fader only remembers whether a fade in is due.

#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

struct AudioSampleFader
{
    uint16_t channels = 0;
    bool fadeInPending = false;

    AudioSampleFader() {}
    AudioSampleFader(uint16_t channelCount, bool fadedOut) : channels(channelCount), fadeInPending(fadedOut) {}
};

namespace AudioSampleFading
{
    // The ramp table: t[i] = 0.5 - 0.5 cos(i pi/64), built on first use and kept until exit.
    const float* FadeTable();

    constexpr uint32_t FadeLengthFrames() { return 64; }
    inline uint32_t FadeLengthSamples(const AudioSampleFader& fader) { return (uint32_t)fader.channels * FadeLengthFrames(); }

    inline void RequestFadeIn(AudioSampleFader& fader) { fader.fadeInPending = true; }

    // Fades the first min(frames, 64) frames of the buffer in, in place.
    void ApplyFadeIn(AudioSampleFader& fader, float* samples, size_t sampleCount);
    inline void ApplyFadeIn(AudioSampleFader& fader, dynamic_array<float>& buffer) { ApplyFadeIn(fader, buffer.data(), buffer.size()); }

    // Writes the last min(frames, 64) frames of the source, faded out, from destination on
    // (the same frames for an in-place fade, or the buffer's start when it is shorter than the ramp).
    void ApplyFadeOut(AudioSampleFader& fader, const float* source, size_t sampleCount, float* destination);
    inline void ApplyFadeOut(AudioSampleFader& fader, const dynamic_array<float>& source, float* destination)
    {
        ApplyFadeOut(fader, source.data(), source.size(), destination);
    }

    // Fades the last frames of a non-empty buffer out in place; an empty buffer is left alone and
    // the fader unchanged.
    void ApplyFadeOutAtEnd(AudioSampleFader& fader, float* samples, size_t sampleCount);
    inline void ApplyFadeOutAtEnd(AudioSampleFader& fader, dynamic_array<float>& buffer) { ApplyFadeOutAtEnd(fader, buffer.data(), buffer.size()); }
}
