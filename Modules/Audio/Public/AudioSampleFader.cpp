/*
 * Scales the edges of an interleaved float buffer by a ramp of up to 64 frames. Both fades walk
 * one shared table, the fade out reading it backwards. A fade out marks a fade in as pending and a
 * fade in clears the mark, which lets the caller alternate them across a gap.
 */
#include "Modules/Audio/Public/AudioSampleFader.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Rises from 0 at entry 0 through about 0.5 at entry 32 to about 0.9994 at entry 63, so it
    // stops just short of full gain.
    struct AudioSampleFadeTable
    {
        float values[64];
        AudioSampleFadeTable()
        {
            // Single-precision arithmetic with the step rounded as written, so every build gets
            // the same table.
            const float step = 0.049087387f;
            for (int i = 0; i < 64; ++i)
                values[i] = 0.5f - 0.5f * std::cos((float)i * step);
        }
    };

    size_t AudioSampleFaderFrames(const AudioSampleFader& fader, size_t sampleCount)
    {
        // Without channels there are no frames, which avoids dividing by zero.
        return fader.channels == 0 ? 0 : sampleCount / fader.channels;
    }

    // The table position of ramp frame k of n, as the two entries and the fraction between them.
    struct AudioSampleFadeStep
    {
        float step;
        float position = 0.0f;

        // n must not be 0; both fades return before this when there is nothing to ramp.
        explicit AudioSampleFadeStep(size_t n) : step(64.0f / (float)n) {}

        template<typename Lookup>
        float Gain(Lookup lookup) const
        {
            int i0 = std::min((int)position, 63);
            // The cap keeps the last frame inside the table. For n = 48 the step is about 1.333,
            // so frame 1 takes entry 1 plus a third of the way to entry 2.
            int i1 = std::min((int)std::floor((float)i0 + step), 63);
            float a = lookup(i0);
            float b = lookup(i1);
            return a + (position - (float)i0) * (b - a);
        }
    };
}

namespace AudioSampleFading
{
    const float* FadeTable()
    {
        static const AudioSampleFadeTable s_Table;
        return s_Table.values;
    }

    void ApplyFadeIn(AudioSampleFader& fader, float* samples, size_t sampleCount)
    {
        // Cleared before the length check, so even an empty buffer uses up the pending fade in.
        fader.fadeInPending = false;
        const size_t frames = AudioSampleFaderFrames(fader, sampleCount);
        const size_t n = std::min<size_t>(frames, FadeLengthFrames());
        if (n == 0)
            return;
        const float* t = FadeTable();
        AudioSampleFadeStep ramp(n);
        float* out = samples;
        for (size_t k = 0; k < n; ++k)
        {
            const float g = ramp.Gain([t](int i) { return t[i]; });
            for (uint16_t c = 0; c < fader.channels; ++c)
                *out++ *= g;
            ramp.position += ramp.step;
        }
    }

    void ApplyFadeOut(AudioSampleFader& fader, const float* source, size_t sampleCount, float* destination)
    {
        fader.fadeInPending = true;
        const size_t frames = AudioSampleFaderFrames(fader, sampleCount);
        const size_t n = std::min<size_t>(frames, FadeLengthFrames());
        if (n == 0)
            return;
        const float* t = FadeTable();
        AudioSampleFadeStep ramp(n);
        // Start of the last n frames: 100 stereo frames with n = 64 start at sample 72.
        const float* in = source + (frames - n) * fader.channels;
        float* out = destination;
        for (size_t k = 0; k < n; ++k)
        {
            const float g = ramp.Gain([t](int i) { return t[63 - i]; });
            for (uint16_t c = 0; c < fader.channels; ++c)
                *out++ = *in++ * g;
            ramp.position += ramp.step;
        }
    }

    void ApplyFadeOutAtEnd(AudioSampleFader& fader, float* samples, size_t sampleCount)
    {
        if (sampleCount == 0)
            return;
        const size_t frames = AudioSampleFaderFrames(fader, sampleCount);
        const size_t n = std::min<size_t>(frames, FadeLengthFrames());
        // For whole frames this is the very position ApplyFadeOut reads from, so the fade is in
        // place.
        ApplyFadeOut(fader, samples, sampleCount, samples + sampleCount - (size_t)fader.channels * n);
    }
}
