#include "Modules/Audio/Public/AudioSampleFader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // The ramp as the test derives it: 0.5 - 0.5 cos(i pi / 64).
    double FaderTestRamp(int i) { return 0.5 - 0.5 * std::cos((double)i * 3.14159265358979323846 / 64.0); }

    // Interleaved frames whose samples are all different and non-zero: frame f, channel c.
    std::vector<float> FaderTestFrames(size_t frames, int channels)
    {
        std::vector<float> v(frames * (size_t)channels);
        for (size_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                v[f * (size_t)channels + (size_t)c] = 1.0f + 0.01f * (float)f + 0.5f * (float)c;
        return v;
    }

    // The gain of ramp frame k of n, the table read forwards (fade in) or backwards.
    double FaderTestGain(size_t k, size_t n, bool backwards)
    {
        const double step = 64.0 / (double)n;
        const double p = step * (double)k;
        const int i0 = (int)std::floor(p);
        const int i1 = std::min((int)std::floor(i0 + step), 63);
        const double a = backwards ? FaderTestRamp(63 - i0) : FaderTestRamp(i0);
        const double b = backwards ? FaderTestRamp(63 - i1) : FaderTestRamp(i1);
        return a + (p - i0) * (b - a);
    }
}

TEST(AudioSampleFader, TableRisesFromZeroToJustBelowOne)
{
    const float* t = AudioSampleFading::FadeTable();
    EXPECT_EQ(0.0f, t[0]);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(FaderTestRamp(i), t[i], 1e-6) << i;
    EXPECT_NEAR(0.99940, t[63], 1e-5);
    EXPECT_LT(t[63], 1.0f);
    EXPECT_EQ(64u, AudioSampleFading::FadeLengthFrames());
    AudioSampleFader stereo(2, false);
    EXPECT_EQ(128u, AudioSampleFading::FadeLengthSamples(stereo));
}

// Fade in over buffers of 128, 65, 64 (the ramp's length), 63 and 16 frames: the first min(F, 64)
// frames follow the ramp, sampled at a stride of 64 / n when shorter; later frames are unchanged.
TEST(AudioSampleFader, FadeInShapesTheFirstFramesOnly)
{
    const size_t cases[] = {128, 65, 64, 63, 16, 1};
    for (size_t frames : cases)
    {
        SCOPED_TRACE(frames);
        AudioSampleFader fader(2, true);
        std::vector<float> before = FaderTestFrames(frames, 2);
        std::vector<float> buffer = before;
        AudioSampleFading::ApplyFadeIn(fader, buffer.data(), buffer.size());
        EXPECT_FALSE(fader.fadeInPending);
        const size_t n = std::min<size_t>(frames, 64);
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < 2; ++c)
            {
                const double expected = f < n ? before[f * 2 + c] * FaderTestGain(f, n, false) : before[f * 2 + c];
                EXPECT_NEAR(expected, buffer[f * 2 + c], 2e-6) << "frame " << f;
            }
        EXPECT_EQ(0.0f, buffer[0]);
        EXPECT_EQ(0.0f, buffer[1]);
    }
}

TEST(AudioSampleFader, FadeInOf128StereoFramesEndsAtTheLastTableEntry)
{
    AudioSampleFader fader(2, true);
    std::vector<float> buffer(256, 1.0f);
    AudioSampleFading::ApplyFadeIn(fader, buffer.data(), buffer.size());
    EXPECT_EQ(0.0f, buffer[0]);
    EXPECT_NEAR(0.99940, buffer[63 * 2], 1e-5);
    EXPECT_NEAR(0.99940, buffer[63 * 2 + 1], 1e-5);
    for (size_t i = 64 * 2; i < buffer.size(); ++i)
        ASSERT_EQ(1.0f, buffer[i]) << i;
}

TEST(AudioSampleFader, FadeInOf16FramesUsesEveryFourthEntry)
{
    AudioSampleFader fader(1, true);
    std::vector<float> buffer(16, 1.0f);
    AudioSampleFading::ApplyFadeIn(fader, buffer.data(), buffer.size());
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(FaderTestRamp(4 * k), buffer[(size_t)k], 1e-6) << k;
}

// Fade out at the end of buffers around the ramp's length: the last min(F, 64) frames follow the
// reversed ramp, the frames before them are unchanged; a buffer shorter than the ramp is shaped whole.
TEST(AudioSampleFader, FadeOutAtEndShapesTheLastFrames)
{
    const size_t cases[] = {128, 65, 64, 63, 10, 1};
    for (size_t frames : cases)
    {
        SCOPED_TRACE(frames);
        AudioSampleFader fader(2, false);
        std::vector<float> before = FaderTestFrames(frames, 2);
        std::vector<float> buffer = before;
        AudioSampleFading::ApplyFadeOutAtEnd(fader, buffer.data(), buffer.size());
        EXPECT_TRUE(fader.fadeInPending);
        const size_t n = std::min<size_t>(frames, 64);
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < 2; ++c)
            {
                const double expected = f + n >= frames ? before[f * 2 + c] * FaderTestGain(f - (frames - n), n, true) : before[f * 2 + c];
                EXPECT_NEAR(expected, buffer[f * 2 + c], 2e-6) << "frame " << f;
            }
        EXPECT_NE(before.back(), buffer.back());
    }
}

// The separate-destination form writes the faded last frames of the source elsewhere, leaving
// the source as it was.
TEST(AudioSampleFader, FadeOutWritesToTheDestination)
{
    AudioSampleFader fader(1, false);
    std::vector<float> source(100, 2.0f);
    std::vector<float> destination(64, -7.0f);
    AudioSampleFading::ApplyFadeOut(fader, source.data(), source.size(), destination.data());
    EXPECT_TRUE(fader.fadeInPending);
    for (size_t k = 0; k < 64; ++k)
        EXPECT_NEAR(2.0 * FaderTestRamp(63 - (int)k), destination[k], 2e-6) << k;
    for (float s : source)
        ASSERT_EQ(2.0f, s);
}

TEST(AudioSampleFader, NoChannelsChangeNothingButTheFlag)
{
    std::vector<float> buffer(32, 0.75f);
    AudioSampleFader fader(0, true);
    AudioSampleFading::ApplyFadeIn(fader, buffer.data(), buffer.size());
    EXPECT_FALSE(fader.fadeInPending);
    AudioSampleFading::ApplyFadeOutAtEnd(fader, buffer.data(), buffer.size());
    EXPECT_TRUE(fader.fadeInPending);
    for (float s : buffer)
        ASSERT_EQ(0.75f, s);
    EXPECT_EQ(0u, AudioSampleFading::FadeLengthSamples(fader));
}

TEST(AudioSampleFader, EmptyBufferAtEndLeavesTheFlag)
{
    AudioSampleFader fader(2, false);
    float untouched = 3.0f;
    AudioSampleFading::ApplyFadeOutAtEnd(fader, &untouched, 0);
    EXPECT_FALSE(fader.fadeInPending);
    EXPECT_EQ(3.0f, untouched);
    AudioSampleFading::RequestFadeIn(fader);
    EXPECT_TRUE(fader.fadeInPending);
}
