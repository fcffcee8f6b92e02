/*
 * Plays known signals through the kit and compares the mixed samples, clocks, error codes and
 * memory use with values worked out independently. Most tests create a system on the null output,
 * feed it raw, encoded or callback-driven sound, and pull blocks themselves, so time moves by
 * exact frame counts. Reference clips are encoded at run time by libsndfile and FFmpeg. The output
 * model, memory functions, call observer and some callback logs are process-wide, so a test that
 * changes them puts them back before the next one runs. Objects that callbacks write into must
 * outlive the system that may still call them.
 */
#include "Platform/FMOD/FMODKit.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A running kit on the null output, torn down with the test.
    struct KitRun
    {
        FMOD::System* system = nullptr;
        int channels = 2;
        unsigned int block = 0;

        // Block size, speaker mode and sample format come before init, which closes them to
        // change. The checks are EXPECT because a constructor cannot use the fatal ASSERT forms,
        // which return from the function they are in.
        explicit KitRun(unsigned int blockLength = 256, int maxChannels = 64, int speakerMode = FMOD_SPEAKERMODE_STEREO, int rate = 48000)
        {
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            EXPECT_EQ(FMOD_OK, FMOD_System_Create(&system));
            EXPECT_EQ(FMOD_OK, system->setDSPBufferSize(blockLength, 4));
            EXPECT_EQ(FMOD_OK, system->setSpeakerMode(speakerMode));
            EXPECT_EQ(FMOD_OK, system->setSoftwareFormat(rate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
            EXPECT_EQ(FMOD_OK, system->init(maxChannels, 0, nullptr));
            // The channel count follows the speaker mode, and Mix sizes its buffer by it. A count
            // smaller than the mixer's would let MixBlocks write past the end of that buffer.
            channels = FMOD_SpeakerModeChannels(speakerMode);
            block = blockLength;
        }
        ~KitRun() { system->release(); }

        std::vector<float> Mix(int blocks)
        {
            // The fill of -99 is far from any level expected here, so a sample that MixBlocks
            // leaves unwritten shows up as a mismatch and cannot pass for silence.
            std::vector<float> out((size_t)blocks * block * (size_t)channels, -99.0f);
            EXPECT_EQ(FMOD_OK, system->MixBlocks(blocks, out.data()));
            return out;
        }

        uint64_t Clock()
        {
            unsigned int hi = 0, lo = 0;
            EXPECT_EQ(FMOD_OK, system->getDSPClock(&hi, &lo));
            // The cast comes first because shifting a 32-bit value by 32 is undefined; the shift
            // then binds tighter than the or, so `lo` fills the low half.
            return (uint64_t)hi << 32 | lo;
        }

        // A raw float sound of the given frames (interleaved by `ch`).
        FMOD::Sound* Pcm(const std::vector<float>& samples, int ch, int rate, FMOD_MODE mode = FMOD_LOOP_OFF)
        {
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.cbsize = (int)sizeof(ex);
            // Counts bytes over all channels: 3000 stereo frames are 6000 samples and 24000 bytes.
            // The kit gets the frame count from this together with the channel count and format.
            ex.length = (unsigned int)(samples.size() * sizeof(float));
            ex.numchannels = ch;
            ex.defaultfrequency = rate;
            ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            FMOD::Sound* s = nullptr;
            // Several callers pass a temporary vector, which is gone when the statement ends. The
            // tests therefore rely on createSound having taken its own copy of the samples by the
            // time it returns.
            EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(samples.data()), mode | FMOD_OPENMEMORY | FMOD_OPENRAW, &ex, &s));
            return s;
        }
    };

    std::vector<float> KitTestDc(size_t frames, float value) { return std::vector<float>(frames, value); }

    std::vector<float> KitTestRamp(size_t frames)
    {
        std::vector<float> r(frames);
        // The values lie strictly between 0 and 1, from 1/101 to 100/101 for 100 frames. No frame
        // is zero, so the first frame of a voice can be told from the silence before it.
        for (size_t i = 0; i < frames; ++i)
            r[i] = (float)(i + 1) / (float)(frames + 1);
        return r;
    }
}

// Walks the codes 0 to 95 and then steps one past each end. Collecting the texts in a set shows
// that they differ: two codes sharing a text would leave fewer than 96 entries.
TEST(FMODKit, ErrorTextsCoverTheRangeAndNothingBeyond)
{
    std::set<std::string> seen;
    for (int code = 0; code <= 95; ++code)
    {
        std::string text = FMOD_ErrorString(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_NE("Unknown error.", text) << code;
        seen.insert(text);
    }
    EXPECT_EQ(96u, seen.size()); // each code has its own text
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(96));
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(-1));
    EXPECT_STREQ("The file was not found.", FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND));
}

TEST(FMODKit, SpeakerModeChannelCounts)
{
    // Each row pairs a speaker mode with its channel count. The values 8 and -1 at the ends of the
    // table answer two channels, as mode 0 does, so a caller sizing a buffer by the answer gets a
    // usable number.
    const int expected[][2] = {{0, 2}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 8}, {7, 2}, {8, 2}, {-1, 2}};
    for (const auto& row : expected)
        EXPECT_EQ(row[1], FMOD_SpeakerModeChannels(row[0])) << row[0];
}

// Works on a bare system because KitRun has already called init. Each limit is tried at its last
// accepted value and one past it, so a comparison that is off by one fails on one side or the
// other.
TEST(FMODKit, SettingLimitsAreExactAtTheBoundAndOnePast)
{
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    EXPECT_EQ(FMOD_OK, system->setDSPBufferSize(FMOD_MAX_DSP_BUFFER, 4));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->setDSPBufferSize(FMOD_MAX_DSP_BUFFER + 1, 4));
    EXPECT_EQ(FMOD_OK, system->setDSPBufferSize(16, 4));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->setDSPBufferSize(15, 4));
    EXPECT_EQ(FMOD_OK, system->setSoftwareFormat(192000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->setSoftwareFormat(192001, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 9, FMOD_DSP_RESAMPLER_LINEAR));
    // The two refused init calls must leave the system uninitialized, since the init after them
    // has to succeed on the same object.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->init(FMOD_MAX_VIRTUAL_CHANNELS + 1, 0, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->init(0, 0, nullptr));
    EXPECT_EQ(FMOD_OK, system->init(FMOD_MAX_VIRTUAL_CHANNELS, 0, nullptr));
    // Format settings belong to the time before init.
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system->setDSPBufferSize(512, 4));
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system->setSpeakerMode(FMOD_SPEAKERMODE_MONO));
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system->init(32, 0, nullptr));
    system->release();
}

// Sets nothing before init, so the answers are the kit's own defaults. The null arguments skip the
// values this test has no use for.
TEST(FMODKit, DefaultFormatIsFloat48kStereo)
{
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->init(32, 0, nullptr));
    int rate = 0, speakerMode = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    unsigned int length = 0;
    EXPECT_EQ(FMOD_OK, system->getSoftwareFormat(&rate, &format, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(FMOD_OK, system->getSpeakerMode(&speakerMode));
    EXPECT_EQ(FMOD_OK, system->getDSPBufferSize(&length, nullptr));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(FMOD_SOUND_FORMAT_PCMFLOAT, format);
    EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, speakerMode);
    EXPECT_EQ(1024u, length);
    system->release();
}

// The clock counts frames, not blocks: three blocks of 512 make 1536. The lengths include the
// smallest and the largest block the kit accepts.
TEST(FMODKit, DspClockAdvancesByEachBlock)
{
    const unsigned int lengths[] = {16, 512, 1024, FMOD_MAX_DSP_BUFFER};
    for (unsigned int length : lengths)
    {
        KitRun run(length);
        EXPECT_EQ(0u, run.Clock());
        run.Mix(3);
        EXPECT_EQ(3u * length, run.Clock()) << length;
        // Mixing zero blocks is a valid request that leaves the clock alone, while a negative
        // count is refused.
        ASSERT_EQ(FMOD_OK, run.system->MixBlocks(0));
        EXPECT_EQ(3u * length, run.Clock()) << length;
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, run.system->MixBlocks(-1));
    }
}

// Recomputes each output sample from the source. Output frame n reads position n * sourceRate /
// 48000, blends the two frames around it and scales by volume and pan. For 22050 Hz the step is
// 0.459375, so output frame 10 lies at 4.59375, between source frames 4 and 5.
TEST(FMODKit, LinearResamplingMatchesTheFormulaTimesVolumeAndPan)
{
    struct Case
    {
        int sourceRate;
        int sourceChannels;
        float volume;
        float pan;
    };
    const Case cases[] = {{44100, 1, 0.5f, 0.0f}, {44100, 2, 1.0f, -0.25f}, {22050, 1, 0.8f, 0.6f}, {96000, 2, 0.3f, 1.0f}, {48000, 1, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sourceRate);
        KitRun run(256);
        const size_t frames = 3000;
        std::vector<float> src(frames * (size_t)c.sourceChannels);
        // A fixed seed repeats the same noise on every run, and noise differs from frame to frame,
        // so reading the wrong neighbour cannot go unnoticed.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (float& s : src)
            s = noise(rng);
        FMOD::Sound* sound = run.Pcm(src, c.sourceChannels, c.sourceRate);
        FMOD::Channel* ch = nullptr;
        // Started paused, so that volume and pan are in force from the first mixed frame.
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, true, &ch));
        ASSERT_EQ(FMOD_OK, ch->setVolume(c.volume));
        ASSERT_EQ(FMOD_OK, ch->setPan(c.pan));
        ASSERT_EQ(FMOD_OK, ch->setPaused(false));
        const int blocks = 16;
        std::vector<float> out = run.Mix(blocks);

        const double step = (double)c.sourceRate / 48000.0;
        // Panning lowers the far side and leaves the near side at full level. With volume 0.8 and
        // pan 0.6 the left gain is 0.8 * 0.4 = 0.32 and the right stays 0.8, because 1.6 is capped
        // at 1.
        const float gains[2] = {c.volume * std::min(1.0f, 1.0f - c.pan), c.volume * std::min(1.0f, 1.0f + c.pan)};
        size_t checked = 0;
        for (size_t n = 0; n < (size_t)blocks * 256; ++n)
        {
            // The position is multiplied out for each frame instead of being added up, so the
            // reference does not gather rounding errors over the 4096 frames.
            double pos = (double)n * step;
            for (int o = 0; o < 2; ++o)
            {
                double expected = 0.0;
                if (pos < (double)frames)
                {
                    size_t i = (size_t)pos;
                    double f = pos - (double)i;
                    int sc = c.sourceChannels == 1 ? 0 : o;
                    double a = src[i * (size_t)c.sourceChannels + (size_t)sc];
                    // Past the last source frame the blend goes towards 0, so the sound fades
                    // within its final step instead of holding its last value.
                    double b = i + 1 < frames ? src[(i + 1) * (size_t)c.sourceChannels + (size_t)sc] : 0.0;
                    expected = (a + (b - a) * f) * gains[o];
                    ++checked;
                }
                ASSERT_NEAR(expected, out[n * 2 + (size_t)o], 1e-5) << "frame " << n << " side " << o;
            }
        }
        // Makes sure that real sound was compared and not just silence. The shortest case is the
        // 96 kHz one, where 3000 frames last 1500 output frames, or 3000 checks over both sides.
        EXPECT_GT(checked, 2000u);
    }
}

// A voice with a start clock must be silent up to that frame and then begin with the first frame
// of its sound, even in the middle of a block. For start 257 the second block holds one silent
// frame and then ramp[0] at output frame 257.
TEST(FMODKit, DelayedStartsBeginOnTheirExactSample)
{
    // Start clocks inside a block, at its first and last frame, and at the next block's first.
    const uint64_t starts[] = {0, 1, 255, 256, 257, 1000, 1023};
    for (uint64_t start : starts)
    {
        SCOPED_TRACE(start);
        KitRun run(256);
        FMOD::Sound* sound = run.Pcm(KitTestRamp(4096), 1, 48000);
        FMOD::Channel* ch = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, true, &ch));
        // Set while the voice is paused, so that no frame is heard before the delay is known. The
        // clock goes over as two 32-bit halves.
        ASSERT_EQ(FMOD_OK, ch->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned int)(start >> 32), (unsigned int)start));
        // Both halves start at 9, so getDelay has to write the high one too, which is 0 for these
        // clocks.
        unsigned int hi = 9, lo = 9;
        ASSERT_EQ(FMOD_OK, ch->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
        EXPECT_EQ(start, (uint64_t)hi << 32 | lo);
        ASSERT_EQ(FMOD_OK, ch->setPaused(false));
        std::vector<float> out = run.Mix(6);
        std::vector<float> ramp = KitTestRamp(4096);
        for (size_t n = 0; n < 6 * 256; ++n)
        {
            float expected = n < start ? 0.0f : ramp[n - start];
            ASSERT_FLOAT_EQ(expected, out[n * 2]) << n;
            ASSERT_FLOAT_EQ(expected, out[n * 2 + 1]) << n;
        }
    }
}

// The clock runs on during a pause while the voice keeps its place: 256 frames are heard, 384 pass
// in silence, and the sound resumes at ramp[256].
TEST(FMODKit, PausesAndDelayedEndsLandOnExactSamples)
{
    KitRun run(128);
    std::vector<float> ramp = KitTestRamp(4096);
    FMOD::Sound* sound = run.Pcm(ramp, 1, 48000);
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch));
    std::vector<float> a = run.Mix(2);
    ASSERT_EQ(FMOD_OK, ch->setPaused(true));
    std::vector<float> paused = run.Mix(3);
    ASSERT_EQ(FMOD_OK, ch->setPaused(false));
    // Resumed, the voice ends 10 frames into the second block from here.
    uint64_t endClock = run.Clock() + 128 + 10;
    ASSERT_EQ(FMOD_OK, ch->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, (unsigned int)endClock));
    std::vector<float> b = run.Mix(3);
    for (size_t n = 0; n < 256; ++n)
        ASSERT_FLOAT_EQ(ramp[n], a[n * 2]) << n;
    for (float s : paused)
        ASSERT_EQ(0.0f, s);
    for (size_t n = 0; n < 3 * 128; ++n)
    {
        float expected = n < 138 ? ramp[256 + n] : 0.0f;
        ASSERT_FLOAT_EQ(expected, b[n * 2]) << n;
    }
}

namespace
{
    // What the end callback saw: the user data of each channel that ended, in order, and whether
    // the handle still answered during the latest call.
    struct KitEndLog
    {
        std::vector<void*> ended;
        bool handleAnsweredInside = false;
    };
    // The callback is handed no context of its own, so it finds the log through this pointer. Null
    // means that nothing is being recorded.
    KitEndLog* g_KitEndLog = nullptr;

    FMOD_RESULT KitTestEndCallback(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
    {
        if (type != FMOD_CHANNEL_CALLBACKTYPE_END || !g_KitEndLog)
            return FMOD_OK;
        void* user = nullptr;
        // The user data tells the test which channel ended, and reading it succeeds just as long
        // as the handle is still valid inside the callback.
        g_KitEndLog->handleAnsweredInside = channel->getUserData(&user) == FMOD_OK;
        g_KitEndLog->ended.push_back(user);
        return FMOD_OK;
    }
}

// An end reaches the program at two points. Stopping calls back before stop returns; a sound that
// runs out in the mixer is reported by the next update, on the thread that calls it. Once the
// callback has returned, the handle is refused.
TEST(FMODKit, EndCallbackRunsInsideStopAndInsideUpdateOnly)
{
    KitRun run(256);
    KitEndLog log;
    g_KitEndLog = &log;
    // 300 frames need more than one block of 256, so this sound runs out during the second of the
    // two blocks mixed below.
    FMOD::Sound* shortSound = run.Pcm(KitTestDc(300, 0.5f), 1, 48000);
    FMOD::Sound* longSound = run.Pcm(KitTestDc(48000, 0.5f), 1, 48000);
    int tagA = 1, tagB = 2;
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, shortSound, false, &a));
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, longSound, false, &b));
    a->setUserData(&tagA);
    b->setUserData(&tagB);
    a->setCallback(KitTestEndCallback);
    b->setCallback(KitTestEndCallback);

    ASSERT_EQ(FMOD_OK, b->stop());
    ASSERT_EQ(1u, log.ended.size());
    EXPECT_EQ(&tagB, log.ended[0]);
    EXPECT_TRUE(log.handleAnsweredInside);
    float volume = 0;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, b->getVolume(&volume));

    run.Mix(2); // the short sound ends in the second block; nothing is called from the mixer
    EXPECT_EQ(1u, log.ended.size());
    // Between the end in the mixer and the update, the handle still answers, and it says that the
    // voice no longer plays.
    bool playing = true;
    EXPECT_EQ(FMOD_OK, a->isPlaying(&playing));
    EXPECT_FALSE(playing);
    ASSERT_EQ(FMOD_OK, run.system->update());
    ASSERT_EQ(2u, log.ended.size());
    EXPECT_EQ(&tagA, log.ended[1]);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, a->isPlaying(&playing));

    // A stale handle stays refused after its voice plays something new.
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, longSound, false, &c));
    EXPECT_NE(a, c);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, a->setVolume(0.5f));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, b->setVolume(0.5f));
    EXPECT_EQ(FMOD_OK, c->setVolume(0.5f));
    // The log is declared after the run and so is destroyed before it. The pointer is cleared
    // first, so nothing called during the system's release can reach a dead log.
    g_KitEndLog = nullptr;
}

// The state count lets a caller keep an answer about a handle for as long as the count stands
// still. It has to rise when a handle becomes invalid, and setters, questions or mixing must not
// move it.
TEST(FMODKit, ChannelStateCountMovesWhenAHandleMayAnswerOtherwise)
{
    // Declared outside the inner block so that it can be compared once more after KitRun's
    // destructor has released the system.
    uint64_t count = 0;
    {
        KitRun run(256);
        FMOD::Sound* shortSound = run.Pcm(KitTestDc(300, 0.5f), 1, 48000);
        FMOD::Sound* longSound = run.Pcm(KitTestDc(48000, 0.5f), 1, 48000);
        FMOD::Channel* a = nullptr;
        FMOD::Channel* b = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, shortSound, false, &a));
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, longSound, false, &b));
        // Setters, questions and mixing leave every answer as it was, and the count with it: the
        // voice that reaches its end in the mixer still answers until the update.
        count = FMOD::GetChannelStateCount();
        bool isVirtual = true;
        EXPECT_EQ(FMOD_OK, b->setVolume(0.5f));
        EXPECT_EQ(FMOD_OK, b->isVirtual(&isVirtual));
        run.Mix(2);
        EXPECT_EQ(FMOD_OK, a->isVirtual(&isVirtual));
        EXPECT_FALSE(isVirtual);
        EXPECT_EQ(count, FMOD::GetChannelStateCount());

        // An end delivered by the update, then a stop: each moves it.
        ASSERT_EQ(FMOD_OK, run.system->update());
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, a->isVirtual(&isVirtual));
        EXPECT_LT(count, FMOD::GetChannelStateCount());
        count = FMOD::GetChannelStateCount();
        ASSERT_EQ(FMOD_OK, b->stop());
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, b->isVirtual(&isVirtual));
        EXPECT_LT(count, FMOD::GetChannelStateCount());
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, longSound, false, &b));
        // Read again after the new voice has started, so that a rise seen after the block comes
        // from the release alone.
        count = FMOD::GetChannelStateCount();
    }
    // The system's release, with a voice still playing.
    EXPECT_LT(count, FMOD::GetChannelStateCount());
}

namespace
{
    // Counts the calls a test unit receives and keeps the layout of the latest read. With the
    // default gain and tone the unit passes its input through; a tone makes it a generator. A
    // probe must outlive its system, whose release may still call the unit.
    struct KitDspProbe
    {
        int reads = 0;
        int releases = 0;
        unsigned int length = 0;
        int inChannels = 0, outChannels = 0;
        float gain = 1.0f;
        float tone = 0.0f; // a generator writes this constant
    };

    FMOD_RESULT KitProbeRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int outch)
    {
        KitDspProbe* p = static_cast<KitDspProbe*>(state->plugindata);
        // One read is expected per mixed block, so this count shows whether a unit was pulled,
        // skipped while paused, or pulled twice.
        ++p->reads;
        p->length = length;
        p->inChannels = inch;
        p->outChannels = outch;
        // Input and output are indexed alike, which holds while both have the same channel count.
        // A NaN in the input survives the multiplication and the addition, so dirty input shows in
        // the output even for a generator.
        for (size_t i = 0; i < (size_t)length * (size_t)outch; ++i)
            out[i] = in[i] * p->gain + p->tone;
        return FMOD_OK;
    }

    FMOD_RESULT KitProbeRelease(FMOD_DSP_STATE* state)
    {
        ++static_cast<KitDspProbe*>(state->plugindata)->releases;
        return FMOD_OK;
    }

    // Makes a unit tied to `probe`: the address goes in as the description's user data, and the
    // callbacks find it again as the state's plugindata.
    FMOD::DSP* KitMakeProbe(FMOD::System* system, KitDspProbe& probe, const char* name)
    {
        FMOD_DSP_DESCRIPTION d = {};
        // Cuts the name to the size of the description's field and always ends it with a zero.
        std::snprintf(d.name, sizeof(d.name), "%s", name);
        d.read = KitProbeRead;
        d.release = KitProbeRelease;
        d.userdata = &probe;
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(FMOD_OK, system->createDSP(&d, &dsp));
        return dsp;
    }
}

// Chains a voice through two nested groups and a doubling unit on the master, then walks the same
// chain through the units' inputs and outputs. The levels multiply on the way: 0.8 * 0.5 * 0.5 *
// 0.25 * 2 = 0.1 for every sample.
TEST(FMODKit, GroupsDspsAndTheGraphWalk)
{
    KitDspProbe masterProbe;   // outlives the run, whose release may still call the unit
    masterProbe.gain = 2.0f;
    KitRun run(256);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->getMasterChannelGroup(&master));
    FMOD::DSP* masterDsp = KitMakeProbe(run.system, masterProbe, "MasterDSP");
    ASSERT_EQ(FMOD_OK, master->addDSP(masterDsp, nullptr));

    FMOD::ChannelGroup* outer = nullptr;
    FMOD::ChannelGroup* inner = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Outer", &outer));
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Inner", &inner));
    // Puts the inner group below the outer one. The opposite call after it would close a circle
    // that could not be pulled to an end, so it is refused.
    ASSERT_EQ(FMOD_OK, outer->addGroup(inner));
    EXPECT_EQ(FMOD_ERR_DSP_CONNECTION, inner->addGroup(outer)); // no loops
    ASSERT_EQ(FMOD_OK, inner->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, outer->setVolume(0.25f));

    // A constant signal makes all frames alike, so the check concerns the levels alone and not the
    // timing.
    FMOD::Sound* sound = run.Pcm(KitTestDc(4096, 0.8f), 1, 48000);
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, true, &ch));
    ASSERT_EQ(FMOD_OK, ch->setChannelGroup(inner));
    ASSERT_EQ(FMOD_OK, ch->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, ch->setPaused(false));
    std::vector<float> out = run.Mix(2);
    for (float s : out)
        ASSERT_FLOAT_EQ(0.8f * 0.5f * 0.5f * 0.25f * 2.0f, s);
    EXPECT_EQ(2, masterProbe.reads);
    EXPECT_EQ(256u, masterProbe.length);
    EXPECT_EQ(2, masterProbe.inChannels);
    EXPECT_EQ(2, masterProbe.outChannels);

    // The walk the reverb reroute makes: head, its output (the root), the head's input chain.
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, master->getDSPHead(&head));
    EXPECT_EQ(masterDsp, head);
    FMOD::DSP* parent = nullptr;
    FMOD::DSP* groupUnit = nullptr;
    FMOD::DSP* target = nullptr;
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &parent, nullptr));
    ASSERT_EQ(FMOD_OK, head->getInput(0, &groupUnit, nullptr));
    // The master's own unit takes the outer group's head as its first input, so the walk goes from
    // the master's unit to the outer group without anything in between.
    ASSERT_EQ(FMOD_OK, groupUnit->getInput(0, &target, nullptr));
    FMOD::DSP* outerHead = nullptr;
    outer->getDSPHead(&outerHead);
    EXPECT_EQ(outerHead, target);
    int inputs = 0;
    ASSERT_EQ(FMOD_OK, parent->getNumInputs(&inputs));
    EXPECT_EQ(1, inputs);
    char name[32] = {};
    ASSERT_EQ(FMOD_OK, head->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("MasterDSP", name);
    // Index 1 is one past the single input. The next call would feed the root into a unit below it
    // and is refused as a loop, as with the groups.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, parent->getInput(1, &target, nullptr));
    EXPECT_EQ(FMOD_ERR_DSP_CONNECTION, groupUnit->addInput(parent, nullptr));

    // Bypassed, the unit passes its input through.
    ASSERT_EQ(FMOD_OK, masterDsp->setBypass(true));
    bool bypass = false;
    ASSERT_EQ(FMOD_OK, masterDsp->getBypass(&bypass));
    EXPECT_TRUE(bypass);
    out = run.Mix(1);
    EXPECT_FLOAT_EQ(0.8f * 0.5f * 0.5f * 0.25f, out[0]);

    // Released once; the group plays straight into the root again.
    ASSERT_EQ(FMOD_OK, masterDsp->release());
    // The release callback has already run by the time the unit's release returns.
    EXPECT_EQ(1, masterProbe.releases);
    ASSERT_EQ(FMOD_OK, master->getDSPHead(&head));
    EXPECT_EQ(groupUnit, head);
    out = run.Mix(1);
    EXPECT_FLOAT_EQ(0.8f * 0.5f * 0.5f * 0.25f, out[0]);
}

// A unit can be played like a sound, with a channel that pauses and pans it. The probe stands
// outside the inner block because its count is read after the system is gone.
TEST(FMODKit, PlayedDspGeneratesOnTheMixerAndReleasesOnce)
{
    KitDspProbe probe;
    probe.tone = 0.25f;
    {
        KitRun run(128);
        FMOD::DSP* gen = KitMakeProbe(run.system, probe, "Generator");
        FMOD::Channel* ch = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->playDSP(FMOD_CHANNEL_FREE, gen, true, &ch));
        std::vector<float> out = run.Mix(1);
        EXPECT_EQ(0, probe.reads); // paused: not pulled
        for (float s : out)
            ASSERT_EQ(0.0f, s);
        ASSERT_EQ(FMOD_OK, ch->setPaused(false));
        // Full left: the left gain stays 1 and the right becomes 0, so the constant 0.25 is heard
        // on one side only.
        ASSERT_EQ(FMOD_OK, ch->setPan(-1.0f));
        out = run.Mix(1);
        EXPECT_EQ(1, probe.reads);
        EXPECT_FLOAT_EQ(0.25f, out[0]);
        EXPECT_FLOAT_EQ(0.0f, out[1]);
        // Released with the system, the release callback runs once.
    }
    EXPECT_EQ(1, probe.releases);
}

TEST(FMODKit, GeneratorInputIsSilenceOnScratchFromReusedMemory)
{
    // The kit clears only the zero block of its scratch at init. Memory the heap hands back dirty
    // must not reach a generator as input: give the heap a large block full of NaN to reuse first
    // (one bigger block freed before lifts the heap's mapping threshold, so the NaN block and then
    // the scratch come from the heap itself rather than from fresh zero pages).
    { std::unique_ptr<float[]> lift(new float[1u << 20]); lift[0] = 0.0f; }
    {
        // 3 << 17 floats are 1.5 MiB, less than the 4 MiB block freed just before, which is what
        // lets the heap serve this one and keep it for reuse.
        const size_t floats = (size_t)3 << 17;
        std::unique_ptr<float[]> dirty(new float[floats]);
        // NaN survives the probe's gain and tone, so a single dirty input sample would be visible.
        // An ordinary stale number could be too small to notice.
        std::fill(dirty.get(), dirty.get() + floats, std::numeric_limits<float>::quiet_NaN());
    }
    KitDspProbe probe;
    probe.tone = 0.25f;
    KitRun run(256);
    FMOD::DSP* gen = KitMakeProbe(run.system, probe, "Generator");
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playDSP(FMOD_CHANNEL_FREE, gen, false, &ch));
    std::vector<float> out = run.Mix(2);
    EXPECT_EQ(2, probe.reads);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(0.25f, out[i]) << "sample " << i;
}

namespace
{
    // Atomic because allocations may come from the test's thread while the mixing thread reads the
    // count.
    std::atomic<int> g_KitCountedAllocs{0};

    // Stands in for the kit's allocator and counts calls whatever memory type they name. Freeing
    // is not counted, since the test asks just whether mixing allocates.
    void* KitCountingAlloc(unsigned int size, FMOD_MEMORY_TYPE, const char*)
    {
        ++g_KitCountedAllocs;
        return std::malloc(size);
    }

    void KitCountingFree(void* p, FMOD_MEMORY_TYPE, const char*) { std::free(p); }
}

// Loads the mixer with looping, ending, delayed and resampled voices and counts what it allocates
// while they play. The memory functions are installed before the system exists and taken out after
// the inner block has destroyed it, so memory is freed by the pair that allocated it.
TEST(FMODKit, MixingAllocatesNothing)
{
    ASSERT_EQ(FMOD_OK, FMOD_Memory_Initialize(nullptr, 0, KitCountingAlloc, nullptr, KitCountingFree, FMOD_MEMORY_ALL));
    {
        // Before the run: releasing the system at the end of the block writes into the probe.
        KitDspProbe probe;
        // 256 channels leave room for the 200 voices, so none of the plays below is refused for
        // want of a channel.
        KitRun run(512, 256);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Voices", &group));
        FMOD::DSP* dsp = KitMakeProbe(run.system, probe, "Probe");
        ASSERT_EQ(FMOD_OK, group->addDSP(dsp, nullptr));
        std::vector<float> src = KitTestRamp(20000);
        FMOD::Sound* sound = run.Pcm(src, 1, 44100, FMOD_LOOP_NORMAL);
        FMOD::Sound* shortSound = run.Pcm(KitTestDc(700, 0.1f), 1, 32000);
        for (int i = 0; i < 200; ++i)
        {
            FMOD::Channel* ch = nullptr;
            // Every third voice plays the short sound and the others loop, so ends and loop wraps
            // both happen while the allocations are being counted.
            ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, i % 3 ? sound : shortSound, false, &ch));
            ch->setChannelGroup(group);
            // From 20000 up to 79700 Hz, so the voices read their sounds at many different steps,
            // both below and above the output rate.
            ch->setFrequency(20000.0f + 300.0f * (float)i);
            if (i % 5 == 0)
                ch->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, (unsigned int)(i * 37));
        }
        std::vector<float> out(512 * 2 * 8);
        // The mixing thread, as an output's callback thread would be.
        uint64_t engineAllocs = ~0ull;
        int kitAllocs = -1;
        std::thread mixer([&] {
            int kitBefore = g_KitCountedAllocs.load();
            // The engine counts allocations per thread, so both readings have to be taken on the
            // mixing thread itself.
            uint64_t before = MemoryManager::GetThreadAllocationCount();
            // Ten calls of 8 blocks are 80 blocks, which is the number of reads the probe must
            // show. They cover 40960 frames, well past the latest delayed start at 195 * 37 =
            // 7215.
            for (int i = 0; i < 10; ++i)
                run.system->MixBlocks(8, out.data());
            engineAllocs = MemoryManager::GetThreadAllocationCount() - before;
            kitAllocs = g_KitCountedAllocs.load() - kitBefore;
        });
        mixer.join();
        EXPECT_EQ(0u, engineAllocs);
        EXPECT_EQ(0, kitAllocs);
        EXPECT_EQ(80, probe.reads);
        EXPECT_GT(g_KitCountedAllocs.load(), 0); // the sample data did go through the kit's functions
    }
    // Puts the kit back on its default memory functions for the tests that follow.
    ASSERT_EQ(FMOD_OK, FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL));
}

// Asks for more voices than the kit can hold. The surplus plays must be refused with the channel
// error, without disturbing the voices already playing.
TEST(FMODKit, FiveThousandChannelsAtOnce)
{
    KitRun run(256, FMOD_MAX_VIRTUAL_CHANNELS);
    FMOD::Sound* sound = run.Pcm(KitTestDc(2000, 0.0001f), 1, 44100, FMOD_LOOP_NORMAL);
    int played = 0, refused = 0;
    std::vector<FMOD::Channel*> channels;
    for (int i = 0; i < 5000; ++i)
    {
        FMOD::Channel* ch = nullptr;
        FMOD_RESULT r = run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch);
        if (r == FMOD_OK)
        {
            ++played;
            channels.push_back(ch);
        }
        else
        {
            EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, r);
            EXPECT_EQ(nullptr, ch);
            ++refused;
        }
    }
    EXPECT_EQ(FMOD_MAX_VIRTUAL_CHANNELS, played);
    EXPECT_EQ(5000 - FMOD_MAX_VIRTUAL_CHANNELS, refused);
    int playing = 0;
    ASSERT_EQ(FMOD_OK, run.system->getChannelsPlaying(&playing));
    EXPECT_EQ(FMOD_MAX_VIRTUAL_CHANNELS, playing);
    std::vector<float> out = run.Mix(2);
    // The voices play the same constant, so one sample shows their sum: 0.0001 times the number of
    // voices. The tolerance allows for the rounding of thousands of float additions.
    EXPECT_NEAR(0.0001 * (double)FMOD_MAX_VIRTUAL_CHANNELS, out[10], 1e-3);
    for (FMOD::Channel* ch : channels)
        ASSERT_EQ(FMOD_OK, ch->stop());
    // Counted without an update in between, so stopping a voice frees it at once.
    ASSERT_EQ(FMOD_OK, run.system->getChannelsPlaying(&playing));
    EXPECT_EQ(0, playing);
}

// The first pass plays from the start of the sound, and the voice wraps at the loop end from then
// on. The end point is inclusive, so 99 is the last one accepted for 100 frames and 100 is
// refused.
TEST(FMODKit, LoopingWrapsAtTheLoopPoints)
{
    KitRun run(64);
    std::vector<float> ramp = KitTestRamp(100);
    FMOD::Sound* sound = run.Pcm(ramp, 1, 48000, FMOD_LOOP_NORMAL);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, sound->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 100, FMOD_TIMEUNIT_PCM));
    ASSERT_EQ(FMOD_OK, sound->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 99, FMOD_TIMEUNIT_PCM));
    ASSERT_EQ(FMOD_OK, sound->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 29, FMOD_TIMEUNIT_PCM));
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch));
    std::vector<float> out = run.Mix(2);
    for (size_t n = 0; n < 128; ++n)
    {
        // Points 10 to 29 make a loop of 20 frames. Output frames 0 to 29 play straight through;
        // frame 30 is back at source frame 10, and so is frame 50.
        size_t i = n < 30 ? n : 10 + (n - 30) % 20;
        ASSERT_FLOAT_EQ(ramp[i], out[n * 2]) << n;
    }
}

// Feeds createSound truncated, random and badly described input. Each must come back as an error
// code, with the sound pointer null where that is checked, and the kind of damage decides which
// error it is.
TEST(FMODKit, BadSoundBytesAreRefusedWithoutACrash)
{
    KitRun run(256);
    // The seed is fixed, so the same 4000 random bytes are tried on every run.
    std::mt19937 rng(11);
    std::vector<unsigned char> random(4000);
    for (unsigned char& b : random)
        b = (unsigned char)rng();
    // A valid 16-bit mono WAVE of 4 frames, then cut at every length.
    const unsigned char wav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0,
                                 0, 0x40, 0, 0xC0, 0xFF, 0x7F, 0, 0};
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = (int)sizeof(ex);
    FMOD::Sound* sound = nullptr;
    ex.length = (unsigned int)sizeof(wav);
    // Without FMOD_OPENRAW the kit reads rate, channels and format from the WAVE header, so `ex`
    // needs to hold just its own size and the byte count.
    ASSERT_EQ(FMOD_OK, run.system->createSound(reinterpret_cast<const char*>(wav), FMOD_OPENMEMORY, &ex, &sound));
    unsigned int frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(4u, frames);
    float rate = 0;
    sound->getDefaults(&rate, nullptr, nullptr, nullptr);
    EXPECT_EQ(44100.0f, rate);
    sound->release();
    // The header takes 44 bytes, so each of these cuts ends inside it and no format can be made
    // out.
    for (size_t cut = 0; cut < 44; ++cut)
    {
        ex.length = (unsigned int)cut;
        sound = nullptr;
        EXPECT_EQ(FMOD_ERR_FORMAT, run.system->createSound(reinterpret_cast<const char*>(wav), FMOD_OPENMEMORY, &ex, &sound)) << cut;
        EXPECT_EQ(nullptr, sound);
    }
    // Cut inside the samples, the header claims more frames than the bytes hold: refused, up to
    // one byte short of the whole file.
    for (size_t cut = 44; cut < sizeof(wav); ++cut)
    {
        ex.length = (unsigned int)cut;
        sound = nullptr;
        EXPECT_EQ(FMOD_ERR_FILE_EOF, run.system->createSound(reinterpret_cast<const char*>(wav), FMOD_OPENMEMORY, &ex, &sound)) << cut;
        EXPECT_EQ(nullptr, sound);
    }
    ex.length = (unsigned int)random.size();
    EXPECT_EQ(FMOD_ERR_FORMAT, run.system->createSound(reinterpret_cast<const char*>(random.data()), FMOD_OPENMEMORY, &ex, &sound));
    // A user sound claiming more than the kit holds fails before allocating.
    FMOD_CREATESOUNDEXINFO user = {};
    user.cbsize = (int)sizeof(user);
    user.numchannels = 1;
    user.defaultfrequency = 48000;
    user.format = FMOD_SOUND_FORMAT_PCM16;
    // One byte more than 2^30. The refusal has to come before the allocation, so the test does not
    // need that much memory.
    user.length = (1u << 30) + 1;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, run.system->createSound(nullptr, FMOD_OPENUSER, &user, &sound));
    // A struct size that does not match is refused, even though the bytes behind it are a valid
    // file.
    ex.cbsize = 100;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, run.system->createSound(reinterpret_cast<const char*>(wav), FMOD_OPENMEMORY, &ex, &sound));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, run.system->createSound("/nonexistent/kit-test.wav", FMOD_DEFAULT, nullptr, &sound));
}

// Mixes five blocks directly and a sixth through update, then reads the file back byte by byte.
// The header is checked field by field, and the samples have to equal the mixed floats bit for
// bit.
TEST(FMODKit, WavWriterHoldsExactlyTheMixedSamples)
{
    std::string path = ::testing::TempDir() + "kit-mix-test.wav";
    FMOD::AutomaticOutput model;
    model.kind = FMOD::AutomaticOutput::kWavFile;
    // The model holds a bare pointer to the text, so `path` has to live for as long as the model
    // is in use.
    model.wavPath = path.c_str();
    FMOD::SetAutomaticOutput(model);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(128, 4));
    ASSERT_EQ(FMOD_OK, system->init(16, 0, nullptr));
    std::vector<float> tone(1000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float)std::sin((double)i * 0.05);
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = (int)sizeof(ex);
    ex.length = (unsigned int)(tone.size() * 4);
    ex.numchannels = 1;
    ex.defaultfrequency = 44100;
    ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(tone.data()), FMOD_OPENMEMORY | FMOD_OPENRAW, &ex, &sound));
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch));
    std::vector<float> mixed(5 * 128 * 2);
    ASSERT_EQ(FMOD_OK, system->MixBlocks(5, mixed.data()));
    // Paced by virtual time: 6.5 blocks of time due make one more whole block.
    ASSERT_EQ(FMOD_OK, system->SetVirtualTime(6.5 * 128 / 48000.0));
    ASSERT_EQ(FMOD_OK, system->update());
    // Released before the file is read, so that the file is closed and its sizes are final.
    system->release();
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());

    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header takes 58 bytes: 12 for RIFF and WAVE, 26 for the format chunk, 12 for the fact
    // chunk with its frame count, and 8 for the start of the data chunk. Six blocks of 128 stereo
    // float frames add 6144.
    ASSERT_EQ(58u + 6 * 128 * 2 * 4, file.size());
    // Puts a little-endian number together byte by byte, so it depends neither on the machine's
    // byte order nor on the alignment of `at`.
    auto le32 = [&](size_t at) { return (uint32_t)file[at] | (uint32_t)file[at + 1] << 8 | (uint32_t)file[at + 2] << 16 | (uint32_t)file[at + 3] << 24; };
    EXPECT_EQ(0, std::memcmp(file.data(), "RIFF", 4));
    EXPECT_EQ(file.size() - 8, le32(4));
    EXPECT_EQ(0, std::memcmp(file.data() + 8, "WAVEfmt ", 8));
    // Offset 20 holds two 16-bit fields: the format tag in the low half and the channel count in
    // the high half.
    EXPECT_EQ(3u, le32(20) & 0xFFFF);        // float
    EXPECT_EQ(2u, le32(20) >> 16);           // stereo
    EXPECT_EQ(48000u, le32(24));
    EXPECT_EQ(6u * 128u, le32(46));          // frames
    EXPECT_EQ(0, std::memcmp(file.data() + 50, "data", 4));
    EXPECT_EQ(6u * 128u * 8u, le32(54));
    // Compares the first five blocks, which came back through MixBlocks. The sixth was mixed
    // inside update and is covered by the sizes.
    EXPECT_EQ(0, std::memcmp(file.data() + 58, mixed.data(), mixed.size() * 4));
    std::remove(path.c_str());
}

// Tries a file that can be written and three that cannot, and compares the reported text with the
// system's own reason. A file that fails at opening stops init; one that fails later leaves init
// and mixing successful, so the report is where it shows.
TEST(FMODKit, AWavFileThatCannotBeWrittenIsReportedWithItsReason)
{
    // Past this size the file takes no more bytes (EFBIG): the header goes in, the mix does not.
    const rlim_t kLimit = 1000;
    // The process id in the name keeps test runs that share a temporary folder apart.
    const std::string folder = ::testing::TempDir() + "kit-wav-failures-" + std::to_string(::getpid());
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    struct Case
    {
        std::string path;
        bool limited;
        FMOD_RESULT init;       // the system's init
        const char* reason;     // in the report; null: none
    };
    // /dev/full can be opened but refuses writes for lack of space, so init must already have
    // tried to write in order to fail. The size limit of 1000 bytes lets the header through and
    // stops the 4096 bytes of samples.
    const Case cases[] = {
        {folder + "/written.wav", false, FMOD_OK, nullptr},
        {folder + "/no-such-folder/out.wav", false, FMOD_ERR_OUTPUT_INIT, "No such file or directory"},
        {"/dev/full", false, FMOD_ERR_OUTPUT_INIT, "No space left on device"},
        {folder + "/too-large.wav", true, FMOD_OK, "File too large"},
    };
    // Crossing the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with EFBIG, and the kit gets to report that.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases)
    {
        // The report is process-wide, so the text of the case before is cleared first.
        FMOD::ClearWavOutputProblem();
        FMOD::AutomaticOutput model;
        model.kind = FMOD::AutomaticOutput::kWavFile;
        model.wavPath = c.path.c_str();
        FMOD::SetAutomaticOutput(model);
        struct rlimit saved{};
        ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
        // Lowers the soft limit and leaves the hard one alone, which is what allows the saved
        // value to be set again afterwards.
        struct rlimit limited = saved;
        limited.rlim_cur = kLimit;
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
        ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(128, 4));
        // Nothing is checked (or printed) while the limit holds: it applies to every file.
        if (c.limited)
        {
            ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
        }
        const FMOD_RESULT init = system->init(16, 0, nullptr);
        // Mixes when init succeeded and otherwise counts as successful, so that the check below
        // applies to all the cases. The result must be OK even when the file takes no more bytes.
        const FMOD_RESULT mixed = init == FMOD_OK ? system->MixBlocks(4, nullptr) : FMOD_OK;
        system->release();
        if (c.limited)
        {
            ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &saved));
        }
        EXPECT_EQ(c.init, init) << c.path;
        EXPECT_EQ(FMOD_OK, mixed) << c.path;
        // Read after the release, so a failure met while the file is being closed is in the report
        // as well.
        const std::string problem = FMOD::GetWavOutputProblem();
        if (c.reason == nullptr)
            EXPECT_EQ("", problem) << c.path;
        else
            EXPECT_EQ("The audio output file '" + c.path + "' cannot be written: " + c.reason, problem);
    }
    std::signal(SIGXFSZ, savedHandler);
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    FMOD::ClearWavOutputProblem();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The model describes a pretend device: its names, its native format, what it refuses and whether
// it opens. Settings are checked against it as they are made, and init asks it again, so one
// system can fail and later succeed as the model changes.
TEST(FMODKit, AutomaticOutputModelDecidesFormatsAndInit)
{
    FMOD::AutomaticOutput model;
    model.driverName = "Test device";
    model.driverRate = 44100;
    model.driverSpeakerMode = FMOD_SPEAKERMODE_5POINT1;
    model.refusedRates[0] = 48000;
    model.refuseSpeakerMode = true;
    model.driverCount = 2;
    FMOD::SetAutomaticOutput(model);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    int drivers = 0, rate = 0, mode = 0;
    ASSERT_EQ(FMOD_OK, system->getNumDrivers(&drivers));
    EXPECT_EQ(2, drivers);
    char name[64];
    // Driver numbers start at 0, so with two drivers 1 is the last valid one and 2 is refused.
    ASSERT_EQ(FMOD_OK, system->getDriverInfo(1, name, 64, nullptr));
    EXPECT_STREQ("Test device 1", name);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->getDriverInfo(2, name, 64, nullptr));
    ASSERT_EQ(FMOD_OK, system->getDriverCaps(0, nullptr, &rate, &mode));
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(FMOD_SPEAKERMODE_5POINT1, mode);
    // The device reports 5.1 as its own speaker mode, yet with refuseSpeakerMode it turns that
    // mode down, while stereo is still accepted.
    EXPECT_EQ(FMOD_ERR_INVALID_SPEAKER, system->setSpeakerMode(FMOD_SPEAKERMODE_5POINT1));
    EXPECT_EQ(FMOD_OK, system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO));
    EXPECT_EQ(FMOD_ERR_OUTPUT_FORMAT, system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    EXPECT_EQ(FMOD_OK, system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    // The silent output offers one plain device and takes any format.
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, system->getNumDrivers(&drivers));
    EXPECT_EQ(1, drivers);
    EXPECT_EQ(FMOD_OK, system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    // Another process-wide switch, so it is turned off again right after the failing init.
    FMOD::SetSilentOutputFails(true);
    EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, system->init(32, 0, nullptr));
    FMOD::SetSilentOutputFails(false);
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_AUTODETECT));
    model.initFails = true;
    // The model was changed after the system was created. The failure below shows that init goes
    // by the model in force when it is called.
    FMOD::SetAutomaticOutput(model);
    EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, system->init(32, 0, nullptr));
    model.initFails = false;
    FMOD::SetAutomaticOutput(model);
    EXPECT_EQ(FMOD_OK, system->init(32, 0, nullptr));
    system->release();
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
}

// Lets SDL's disk driver write a file where a sound card would play, then compares the file with
// the same sound mixed on the null output. The two must agree exactly, because they differ just in
// who asks for the blocks.
TEST(FMODKit, DeviceOutputOnSdlsDiskDriverPlaysWhatTheNullOutputMixes)
{
    std::string path = ::testing::TempDir() + "kit-device-test.raw";
    std::remove(path.c_str());
    // SDL reads these variables when audio is opened, so they have to be in place before init.
    // They are removed once the system has been released.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    std::vector<float> ramp = KitTestRamp(4096);

    FMOD::AutomaticOutput model;
    model.kind = FMOD::AutomaticOutput::kDevice;
    FMOD::SetAutomaticOutput(model);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(256, 4));
    ASSERT_EQ(FMOD_OK, system->init(16, 0, nullptr));
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = (int)sizeof(ex);
    ex.length = (unsigned int)(ramp.size() * 4);
    ex.numchannels = 1;
    ex.defaultfrequency = 44100;
    ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(ramp.data()), FMOD_OPENMEMORY | FMOD_OPENRAW, &ex, &sound));
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch));
    // The ramp lasts 4096 / 44100 s; the device mixes in real time.
    const size_t needed = (size_t)(4096.0 * 48000.0 / 44100.0 + 2048) * 2 * sizeof(float);
    // Waits in steps of 20 ms, 6 seconds at the most, until the file holds twice the bytes needed.
    // The extra leaves room for the silence written before the sound started.
    for (int waited = 0; waited < 300; ++waited)
    {
        std::ifstream probe(path, std::ios::binary | std::ios::ate);
        if (probe && (size_t)probe.tellg() >= needed * 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Released before the file is read, so that the device has stopped writing to it.
    system->release();
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_GE(bytes.size(), needed);
    std::vector<float> device(bytes.size() / sizeof(float));
    std::memcpy(device.data(), bytes.data(), device.size() * sizeof(float));

    // The same ramp in the same 256-frame blocks, mixed on the null output. Its 20 blocks are 5120
    // frames, more than the 4458 the sound lasts.
    KitRun reference(256);
    FMOD::Sound* same = reference.Pcm(ramp, 1, 44100);
    ASSERT_EQ(FMOD_OK, reference.system->playSound(FMOD_CHANNEL_FREE, same, false, &ch));
    std::vector<float> expected = reference.Mix(20);

    // The sound began on the block after playSound: the first sample sits on a block boundary.
    size_t first = 0;
    // The ramp has no zero sample, so the first value that is not zero is the left side of the
    // sound's first frame.
    while (first < device.size() && device[first] == 0.0f)
        ++first;
    ASSERT_LT(first, device.size());
    // `first` counts floats, two to a frame, so one block is 512 of them.
    EXPECT_EQ(0u, first % (256 * 2)) << first;
    const size_t compare = std::min(expected.size(), device.size() - first);
    // Nearly the whole sound has to be compared: 8000 floats are 4000 of its 4458 frames.
    ASSERT_GT(compare, 8000u);
    for (size_t i = 0; i < compare; ++i)
        ASSERT_EQ(expected[i], device[first + i]) << i;
}

// Uses libsndfile both to write the clip and to decode it for reference, so the rounding to 16
// bits is in both and the comparison concerns the kit's WAVE reader, resampler and volume.
TEST(FMODKit, WaveClipAt44kMatchesLibsndfilesDecodingResampledByTheLinearFormula)
{
    // A 16-bit 44.1 kHz mono WAVE written by libsndfile: a sweep plus seeded noise.
    std::string path = ::testing::TempDir() + "kit-sndfile-clip.wav";
    const int frames = 6000;
    {
        SF_INFO info = {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(nullptr, out);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-0.1, 0.1);
        std::vector<double> samples(frames);
        for (int i = 0; i < frames; ++i)
            samples[(size_t)i] = 0.6 * std::sin(0.0005 * (double)i * (double)i) + noise(rng);
        ASSERT_EQ((sf_count_t)frames, sf_writef_double(out, samples.data(), frames));
        sf_close(out);
    }
    std::vector<float> decoded(frames);
    {
        // For reading, libsndfile wants the format field to be zero and fills the rest from the
        // file.
        SF_INFO info = {};
        SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, in);
        ASSERT_EQ(44100, info.samplerate);
        ASSERT_EQ((sf_count_t)frames, sf_readf_float(in, decoded.data(), frames));
        sf_close(in);
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());

    KitRun run(512);
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = (int)sizeof(ex);
    ex.length = (unsigned int)bytes.size();
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createSound(bytes.data(), FMOD_OPENMEMORY, &ex, &sound));
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch));
    ASSERT_EQ(FMOD_OK, ch->setVolume(0.7f));
    // At a step of 0.91875 the 6000 frames last 6531 output frames. The 14 blocks are 7168, so the
    // silence after the end is compared too.
    std::vector<float> out = run.Mix(14);
    const double step = 44100.0 / 48000.0;
    for (size_t n = 0; n < 14 * 512; ++n)
    {
        double pos = (double)n * step, expected = 0.0;
        if (pos < frames)
        {
            size_t i = (size_t)pos;
            // After the last decoded frame the blend goes towards 0, as in the formula used for
            // raw sounds.
            double a = decoded[i], b = i + 1 < (size_t)frames ? decoded[i + 1] : 0.0;
            expected = (a + (b - a) * (pos - (double)i)) * 0.7;
        }
        ASSERT_NEAR(expected, out[n * 2], 1e-5) << n;
        ASSERT_NEAR(expected, out[n * 2 + 1], 1e-5) << n;
    }
}

namespace
{
    // A clip written by libsndfile in `format` (mono 48 kHz unless asked: a tone and a sweep with
    // seeded noise, a second channel an octave higher), its bytes and libsndfile's own decoding
    // of them.
    struct KitEncodedClip
    {
        std::vector<char> bytes;
        std::vector<float> decoded;
        bool written = false;
    };

    // Goes through a temporary file, which is read back and deleted before returning. If the
    // library cannot open the format for writing, the clip comes back empty with `written` false,
    // so callers check that first.
    KitEncodedClip KitEncodeWithLibsndfile(int format, const char* name, int frames, int channels = 1, int rate = 48000)
    {
        KitEncodedClip clip;
        std::string path = ::testing::TempDir() + name;
        SF_INFO info = {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!out)
            return clip;
        // Seeded, so a given format, length, channel count and rate start from the same samples on
        // each run.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> noise(-0.05, 0.05);
        std::vector<double> samples((size_t)frames * (size_t)channels);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[(size_t)i * (size_t)channels + (size_t)c] =
                    0.4 * std::sin(2.0 * M_PI * 440.0 * (c + 1) * i / rate) + 0.3 * std::sin(0.00002 * (double)i * (double)i) + noise(rng);
        // A short write counts as a failure, so `written` means that the whole clip was taken.
        clip.written = sf_writef_double(out, samples.data(), frames) == frames;
        sf_close(out);
        SF_INFO readInfo = {};
        SNDFILE* in = sf_open(path.c_str(), SFM_READ, &readInfo);
        if (in)
        {
            // Makes room for the frame count the file claims, then shrinks to what was really
            // decoded, so the size of `decoded` tells how many samples there are.
            clip.decoded.resize((size_t)readInfo.frames * (size_t)readInfo.channels);
            clip.decoded.resize((size_t)sf_readf_float(in, clip.decoded.data(), readInfo.frames) * (size_t)readInfo.channels);
            sf_close(in);
        }
        // Both handles are closed by now, so the bytes read here are the finished file.
        std::ifstream file(path, std::ios::binary);
        clip.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return clip;
    }
}

// Hands the encoded bytes to the kit without naming their format and compares the mix with
// libsndfile's decoding. The clips are at the output rate, so output frame n is clip frame n and
// no resampling blurs the comparison.
TEST(FMODKit, CompressedClipsDecodeLikeLibsndfile)
{
    struct Case
    {
        const char* name;
        int format;
        double tolerance;
    };
    // FLAC is lossless: both decoders give the same integers. Vorbis decoders differ only in
    // float rounding.
    const Case cases[] = {
        {"kit-clip.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1e-5},
        {"kit-clip.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1e-4},
    };
    const int frames = 9000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitEncodedClip clip = KitEncodeWithLibsndfile(c.format, c.name, frames);
        ASSERT_TRUE(clip.written);
        ASSERT_EQ((size_t)frames, clip.decoded.size());

        KitRun run(500);
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = (int)sizeof(ex);
        ex.length = (unsigned int)clip.bytes.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->createSound(clip.bytes.data(), FMOD_OPENMEMORY, &ex, &sound));
        unsigned int length = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ((unsigned int)frames, length);
        FMOD::Channel* ch = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch));
        std::vector<float> out = run.Mix(19); // 9,500 frames: the clip and silence after it
        for (size_t n = 0; n < 19 * 500; ++n)
        {
            // Output past frame 9000 must be silent, so a decoder that gives frames beyond the
            // clip's end fails here.
            const double expected = n < (size_t)frames ? clip.decoded[n] : 0.0;
            ASSERT_NEAR(expected, out[n * 2], c.tolerance) << n;
            ASSERT_NEAR(expected, out[n * 2 + 1], c.tolerance) << n;
        }
        sound->release();
    }
}

// Bytes that no decoder can read must give a format error and a null sound, and MPEG is refused
// even when the file is good. A FLAC that is merely cut short is different: the part that can be
// decoded is kept.
TEST(FMODKit, UnreadableCompressedBytesAndMpegAreRefused)
{
    KitRun run;
    KitEncodedClip flac = KitEncodeWithLibsndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "kit-cut.flac", 20000);
    ASSERT_TRUE(flac.written);
    std::mt19937 rng(5);
    std::vector<char> noise(3000);
    for (char& b : noise)
        b = (char)(rng() & 0xFF);
    struct Case
    {
        const char* name;
        std::vector<char> bytes;
    };
    // The FLAC case stops after 40 bytes, two short of the end of the stream information block
    // that opens such a file, so not even its format is complete.
    std::vector<Case> cases = {
        {"random bytes", noise},
        {"a FLAC header only", std::vector<char>(flac.bytes.begin(), flac.bytes.begin() + 40)},
        {"one byte", std::vector<char>(1, 'f')},
    };
    // MPEG layer 3 written by libsndfile when it was built with an MPEG encoder.
    KitEncodedClip mp3 = KitEncodeWithLibsndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "kit-clip.mp3", 4800);
    ASSERT_TRUE(mp3.written) << "libsndfile writes MPEG layer 3 on this system";
    cases.push_back({"MPEG layer 3", mp3.bytes});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = (int)sizeof(ex);
        ex.length = (unsigned int)c.bytes.size();
        // A pointer value that is not null, so the check below proves that the failing call wrote
        // null and did not leave the argument alone.
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(1);
        EXPECT_EQ(FMOD_ERR_FORMAT, run.system->createSound(c.bytes.data(), FMOD_OPENMEMORY, &ex, &sound));
        EXPECT_EQ(nullptr, sound);
    }
    // A FLAC cut in its middle (blocks of 4,096 frames) still plays the whole blocks it holds.
    std::vector<char> half(flac.bytes.begin(), flac.bytes.begin() + (long)flac.bytes.size() / 2);
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = (int)sizeof(ex);
    ex.length = (unsigned int)half.size();
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createSound(half.data(), FMOD_OPENMEMORY, &ex, &sound));
    unsigned int length = 0;
    ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    EXPECT_GE(length, 4096u);
    EXPECT_LT(length, 20000u);
    sound->release();
}

namespace
{
    // The sample data the kit holds, block by block, through its memory functions.
    std::mutex g_KitSampleLock;
    std::map<void*, size_t> g_KitSampleBlocks;

    // Records just the blocks marked as sample data; other memory is served but left out. That way
    // the sum shows how many bytes of encoded or decoded sound the kit holds.
    void* KitSampleAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
    {
        void* p = std::malloc(size);
        if (p && type == FMOD_MEMORY_SAMPLEDATA)
        {
            std::lock_guard<std::mutex> lock(g_KitSampleLock);
            g_KitSampleBlocks[p] = size;
        }
        return p;
    }

    // The entry goes before the memory does. In the other order another thread could be given the
    // same address and record it, and this erase would then remove the new entry. Erasing a
    // pointer that was not recorded does nothing.
    void KitSampleFree(void* p, FMOD_MEMORY_TYPE, const char*)
    {
        {
            std::lock_guard<std::mutex> lock(g_KitSampleLock);
            g_KitSampleBlocks.erase(p);
        }
        std::free(p);
    }

    size_t KitSampleBytes()
    {
        std::lock_guard<std::mutex> lock(g_KitSampleLock);
        size_t sum = 0;
        for (const auto& block : g_KitSampleBlocks)
            sum += block.second;
        return sum;
    }

    // The kit's memory goes through the counting functions while one lives.
    struct KitSampleCount
    {
        // Has to be declared before the KitRun it watches. Locals are destroyed in reverse, so the
        // system frees its memory through the counting functions before the destructor here takes
        // them out.
        KitSampleCount() { EXPECT_EQ(FMOD_OK, FMOD_Memory_Initialize(nullptr, 0, KitSampleAlloc, nullptr, KitSampleFree, FMOD_MEMORY_ALL)); }
        ~KitSampleCount() { EXPECT_EQ(FMOD_OK, FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL)); }
    };

    // Where each page of an Ogg file starts (as far as its page headers can be followed).
    std::vector<size_t> KitTestOggPages(const std::vector<char>& bytes)
    {
        // An Ogg page has a 27-byte header whose last byte gives the number of segments, then one
        // size byte per segment, then the data. Two segments of 255 and 10 make a page of 27 + 2 +
        // 265 = 294 bytes.
        std::vector<size_t> pages;
        size_t at = 0;
        while (at + 27 <= bytes.size() && std::memcmp(bytes.data() + at, "OggS", 4) == 0)
        {
            // Read as unsigned, because a plain char may be signed and would turn the common size
            // 255 into -1.
            const size_t segments = (unsigned char)bytes[at + 26];
            size_t size = 27 + segments;
            // The second condition stops the sum at the end of the bytes when a page is cut inside
            // its size table.
            for (size_t k = 0; k < segments && at + 27 + k < bytes.size(); ++k)
                size += (unsigned char)bytes[at + 27 + k];
            pages.push_back(at);
            at += size;
        }
        return pages;
    }

    // Writes the right checksum into the page at `page` (CRC-32, polynomial 0x04C11DB7, MSB
    // first, from 0, over the page with a zero checksum field).
    void KitTestMendOggChecksum(std::vector<char>& bytes, size_t page, size_t next)
    {
        // The checksum is defined over a page whose own checksum field is zero, so the old value
        // at bytes 22 to 25 must be cleared before the sum is run.
        for (int k = 0; k < 4; ++k)
            bytes[page + 22 + (size_t)k] = 0;
        uint32_t crc = 0;
        for (size_t i = page; i < next; ++i)
        {
            // Without the step through unsigned char a byte above 127 could be sign-extended and
            // spill ones into the upper bits.
            crc ^= (uint32_t)(unsigned char)bytes[i] << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        // Stores the sum with its lowest byte first, as the format wants it.
        for (int k = 0; k < 4; ++k)
            bytes[page + 22 + (size_t)k] = (char)(crc >> (8 * k));
    }

    // What a sound answers about itself from its headers.
    struct KitSoundFacts
    {
        int channels = 0, bits = 0;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        float rate = 0.0f;
    };

    // Asks the two questions that a sound kept compressed can answer without being decoded. The
    // test below compares the held memory before and after to prove it.
    KitSoundFacts KitFactsOf(FMOD::Sound* sound)
    {
        KitSoundFacts f;
        EXPECT_EQ(FMOD_OK, sound->getFormat(nullptr, &f.format, &f.channels, &f.bits));
        EXPECT_EQ(FMOD_OK, sound->getDefaults(&f.rate, nullptr, nullptr, nullptr));
        return f;
    }
}

// Makes the same file twice, decoded at creation and kept compressed, and follows the kit's sample
// memory. The kept one holds the file's bytes until something needs frames; then it holds the
// decoded frames instead, and it has to play exactly like the other.
TEST(FMODKit, AVorbisSampleKeptCompressedIsDecodedByItsFirstUseAndPlaysAsIfDecodedAtCreation)
{
    struct Clip
    {
        const char* name;
        int frames, channels, rate;
    };
    const Clip clips[] = {{"kit-kept-mono.ogg", 9000, 1, 48000}, {"kit-kept-stereo.ogg", 7000, 2, 44100}};
    // Each use that needs the decoded frames; the answers asked before it need none.
    enum class Use { kPlay, kLength, kLoopPoints, kSetLoopPoints };
    const Use uses[] = {Use::kPlay, Use::kLength, Use::kLoopPoints, Use::kSetLoopPoints};
    for (const Clip& clip : clips)
    {
        KitEncodedClip encoded = KitEncodeWithLibsndfile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, clip.name, clip.frames, clip.channels, clip.rate);
        ASSERT_TRUE(encoded.written);
        for (Use use : uses)
        {
            SCOPED_TRACE(std::string(clip.name) + " first used by " + std::to_string((int)use));
            // Stands before the run, so that the system is gone before the memory functions change
            // back.
            KitSampleCount counting;
            KitRun run(500);
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.cbsize = (int)sizeof(ex);
            ex.length = (unsigned int)encoded.bytes.size();
            // The same file decoded at creation, as any sound not kept compressed is.
            FMOD::Sound* eager = nullptr;
            ASSERT_EQ(FMOD_OK, run.system->createSound(encoded.bytes.data(), FMOD_OPENMEMORY, &ex, &eager));
            unsigned int eagerLength = 0;
            ASSERT_EQ(FMOD_OK, eager->getLength(&eagerLength, FMOD_TIMEUNIT_PCM));
            EXPECT_EQ((unsigned int)clip.frames, eagerLength);
            // The decoded sound is held as floats: 9000 mono frames take 36000 bytes and 7000
            // stereo frames 56000.
            const size_t decodedBytes = (size_t)eagerLength * (size_t)clip.channels * sizeof(float);
            ASSERT_EQ(decodedBytes, KitSampleBytes());

            FMOD::Sound* kept = nullptr;
            ASSERT_EQ(FMOD_OK, run.system->createSound(encoded.bytes.data(), FMOD_OPENMEMORY | FMOD_CREATECOMPRESSEDSAMPLE, &ex, &kept));
            // Made without a decode: the kit holds the file's bytes, and its headers answer.
            EXPECT_EQ(decodedBytes + encoded.bytes.size(), KitSampleBytes());
            const KitSoundFacts before = KitFactsOf(kept), expected = KitFactsOf(eager);
            EXPECT_EQ(clip.channels, before.channels);
            EXPECT_EQ((float)clip.rate, before.rate);
            EXPECT_EQ(expected.channels, before.channels);
            EXPECT_EQ(expected.format, before.format);
            EXPECT_EQ(expected.bits, before.bits);
            EXPECT_EQ(expected.rate, before.rate);
            EXPECT_EQ(decodedBytes + encoded.bytes.size(), KitSampleBytes()) << "the format and defaults need no decode";

            FMOD::Channel* channel = nullptr;
            // The loop points start at 7, so the call has to write both of them, the start being
            // 0.
            unsigned int length = 0, loopStart = 7, loopEnd = 7;
            switch (use)
            {
                case Use::kPlay: ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, kept, false, &channel)); break;
                case Use::kLength:
                    ASSERT_EQ(FMOD_OK, kept->getLength(&length, FMOD_TIMEUNIT_PCM));
                    EXPECT_EQ(eagerLength, length);
                    ASSERT_EQ(FMOD_OK, kept->getLength(&length, FMOD_TIMEUNIT_PCMBYTES));
                    EXPECT_EQ(decodedBytes, (size_t)length);
                    break;
                case Use::kLoopPoints:
                    ASSERT_EQ(FMOD_OK, kept->getLoopPoints(&loopStart, FMOD_TIMEUNIT_PCM, &loopEnd, FMOD_TIMEUNIT_PCM));
                    EXPECT_EQ(0u, loopStart);
                    // The loop end is the last frame itself, not one past it: 8999 for the mono
                    // clip.
                    EXPECT_EQ(eagerLength - 1, loopEnd);
                    break;
                case Use::kSetLoopPoints:
                    // The refused end is one past the last frame. To know that, the kit has to
                    // know the decoded length, so even the refusal causes a decode.
                    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kept->setLoopPoints(0, FMOD_TIMEUNIT_PCM, eagerLength, FMOD_TIMEUNIT_PCM));
                    EXPECT_EQ(FMOD_OK, kept->setLoopPoints(0, FMOD_TIMEUNIT_PCM, eagerLength - 1, FMOD_TIMEUNIT_PCM));
                    break;
            }
            // Decoded once, the file's bytes gone.
            EXPECT_EQ(2 * decodedBytes, KitSampleBytes());
            ASSERT_EQ(FMOD_OK, kept->getLength(&length, FMOD_TIMEUNIT_PCM));
            EXPECT_EQ(eagerLength, length);
            // A second question adds no memory, so the frames decoded at the first use are being
            // used again.
            EXPECT_EQ(2 * decodedBytes, KitSampleBytes());

            // It plays the very samples the sound decoded at creation plays.
            if (!channel)
            {
                ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, kept, false, &channel));
            }
            // 20 blocks for the mono clip. The stereo one lasts 7620 output frames after
            // resampling and gets 16 blocks, or 8000 frames, so both are heard to their end.
            const int blocks = clip.frames / 500 + 2;
            const std::vector<float> keptOut = run.Mix(blocks);
            // The voice has run out in the mixer, but no update has delivered its end, so the
            // handle still accepts the stop.
            ASSERT_EQ(FMOD_OK, channel->stop());
            ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, eager, false, &channel));
            const std::vector<float> eagerOut = run.Mix(blocks);
            ASSERT_EQ(eagerOut.size(), keptOut.size());
            // Compared without a tolerance: both sounds come from the same decoder and take the
            // same way through the mixer.
            for (size_t n = 0; n < eagerOut.size(); ++n)
                ASSERT_EQ(eagerOut[n], keptOut[n]) << n;
            kept->release();
            eager->release();
            EXPECT_EQ(0u, KitSampleBytes());
        }
    }
}

// Keeping a sound compressed puts off its decoding, and errors with it, so the kit does so just
// for Ogg Vorbis bytes whose pages read through to the end. Others are decoded at creation. Where
// the pages look right but the decode fails later, each use must give the error that creation
// would have given.
TEST(FMODKit, AVorbisSampleWhoseFileDoesNotReadCleanIsDecodedAtCreationAndADecodeThatFailsLaterFailsEveryUse)
{
    KitEncodedClip ogg = KitEncodeWithLibsndfile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, "kit-damaged.ogg", 20000);
    KitEncodedClip flac = KitEncodeWithLibsndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "kit-kept.flac", 6000);
    ASSERT_TRUE(ogg.written && flac.written);
    const std::vector<size_t> pages = KitTestOggPages(ogg.bytes);
    // The second and third pages are used to find the setup header and the last one to damage a
    // checksum, so the file must have enough pages for these to be different ones.
    ASSERT_GE(pages.size(), 4u);

    std::vector<char> badChecksum = ogg.bytes;
    // Flips one bit and leaves the stored checksum as it was. The checksum covers the whole page,
    // so it no longer fits wherever in the page the bit lies.
    badChecksum[pages.back() + 40] ^= 0x20;
    std::vector<char> cut(ogg.bytes.begin(), ogg.bytes.end() - 10);
    std::vector<char> trailing = ogg.bytes;
    trailing.push_back('x');
    // The setup header (third packet, on the second page after the comment) loses its first
    // codebook's sync pattern; the page's checksum is mended, so only a decode can tell.
    std::vector<char> badSetup = ogg.bytes;
    // A Vorbis setup header starts with the byte 5 and the word vorbis. The length is given
    // because the mark is a run of 7 bytes, not a text.
    const std::string setupMark("\x05vorbis", 7);
    const auto setup = std::search(badSetup.begin() + (long)pages[1], badSetup.begin() + (long)pages[2], setupMark.begin(), setupMark.end());
    // Finding the end of the range would mean that the header is not on this page, and the fill
    // below would damage something else.
    ASSERT_NE(badSetup.begin() + (long)pages[2], setup);
    std::fill(setup + 7, setup + 17, 0);
    KitTestMendOggChecksum(badSetup, pages[1], pages[2]);

    struct Case
    {
        const char* name;
        // A reference, so the vectors above have to outlive the cases, as they do in this test.
        const std::vector<char>& bytes;
        bool kept; // made without a decode
    };
    const Case cases[] = {
        {"the clean file", ogg.bytes, true},
        {"a page whose checksum is wrong", badChecksum, false},
        {"cut inside its last page", cut, false},
        {"a byte after its last page", trailing, false},
        {"FLAC", flac.bytes, false},
        {"a damaged setup header", badSetup, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitSampleCount counting;
        KitRun run;
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = (int)sizeof(ex);
        ex.length = (unsigned int)c.bytes.size();
        // What a decode at creation answers for these bytes.
        FMOD::Sound* eager = nullptr;
        // The plain creation serves as the reference: its result and length are what the kept
        // sound has to give later. It is released again so that the memory count starts from zero.
        const FMOD_RESULT eagerResult = run.system->createSound(c.bytes.data(), FMOD_OPENMEMORY, &ex, &eager);
        unsigned int eagerLength = 0;
        if (eager)
        {
            ASSERT_EQ(FMOD_OK, eager->getLength(&eagerLength, FMOD_TIMEUNIT_PCM));
            eager->release();
        }
        ASSERT_EQ(0u, KitSampleBytes());

        FMOD::Sound* sound = nullptr;
        // Started before the creation, so a message printed at creation or at a later use lands in
        // the same text. Both branches below end the capture.
        testing::internal::CaptureStderr();
        const FMOD_RESULT made = run.system->createSound(c.bytes.data(), FMOD_OPENMEMORY | FMOD_CREATECOMPRESSEDSAMPLE, &ex, &sound);
        if (!c.kept)
        {
            // Decoded at creation: the same answer, at the same point.
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(eagerResult, made);
            if (made != FMOD_OK)
                continue;
            EXPECT_EQ((size_t)eagerLength * sizeof(float), KitSampleBytes());
            unsigned int length = 0;
            EXPECT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
            EXPECT_EQ(eagerLength, length);
            sound->release();
            continue;
        }
        ASSERT_EQ(FMOD_OK, made);
        // The held memory equals the size of the file, so nothing has been decoded yet.
        EXPECT_EQ(c.bytes.size(), KitSampleBytes());
        // The first use decodes; a decode that fails gives the creation's answer there, says so
        // once, and every later use answers the same without decoding again.
        unsigned int length = 0;
        EXPECT_EQ(eagerResult, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
        FMOD::Channel* channel = nullptr;
        // Playing twice checks that a failure is remembered: the answer stays the same and the
        // message below must still appear only once.
        EXPECT_EQ(eagerResult, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        EXPECT_EQ(eagerResult, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        const std::string said = testing::internal::GetCapturedStderr();
        if (eagerResult == FMOD_OK)
        {
            EXPECT_EQ(eagerLength, length);
            EXPECT_EQ(std::string::npos, said.find("cannot be decoded")) << said;
            EXPECT_EQ((size_t)eagerLength * sizeof(float), KitSampleBytes());
        }
        else
        {
            EXPECT_EQ(FMOD_ERR_FORMAT, eagerResult);
            EXPECT_EQ(nullptr, channel);
            const std::string line = "The compressed sound from memory cannot be decoded at its first use: ";
            const size_t at = said.find(line);
            EXPECT_NE(std::string::npos, at) << said;
            // Searches again from just behind the first match, so a second copy of the line would
            // be found.
            EXPECT_EQ(std::string::npos, said.find(line, at + 1)) << "said once: " << said;
            EXPECT_EQ(0u, KitSampleBytes()) << "the file's bytes go with the failed decode";
        }
        sound->release();
    }
}

namespace
{
    // The calls an observer was told about, as text, and the result it gives back. An answer other
    // than FMOD_OK makes the kit drop the call and return that answer to the caller.
    struct KitObservedCalls
    {
        std::vector<std::string> calls;
        FMOD_RESULT answer = FMOD_OK;
    };
    FMOD_RESULT KitTestObserve(FMOD::Channel*, const char* call, void* context)
    {
        KitObservedCalls& seen = *static_cast<KitObservedCalls*>(context);
        // Kept as a string, so the record does not depend on the text staying valid after the
        // callback.
        seen.calls.push_back(call);
        return seen.answer;
    }
}

// The observer runs before a setter takes effect. It gets the values as the caller gave them, 300
// for the priority, although the channel then holds 256. When it refuses, the caller gets its
// error and the channel stays as it was.
TEST(FMODKit, ChannelCallObserverSeesSettersAndItsRefusalChangesNothing)
{
    KitRun run;
    FMOD::Sound* sound = run.Pcm(KitTestDc(4800, 0.5f), 1, 48000);
    FMOD::Channel* ch = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, true, &ch));
    KitObservedCalls seen;
    FMOD::SetChannelCallObserver(&KitTestObserve, &seen);
    EXPECT_EQ(FMOD_OK, ch->setPan(0.5f));
    EXPECT_EQ(FMOD_OK, ch->setPriority(300));
    EXPECT_EQ(FMOD_OK, ch->set3DMinMaxDistance(-2.0f, -3.0f));
    seen.answer = FMOD_ERR_NOTREADY;
    EXPECT_EQ(FMOD_ERR_NOTREADY, ch->setPosition(10, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(FMOD_ERR_NOTREADY, ch->setPan(-1.0f));
    // Taken out before the getters run, so the list ends with the setters, and before `seen` goes
    // out of scope.
    FMOD::SetChannelCallObserver(nullptr, nullptr);
    // Refused calls are in the list too. The 2 in the position call is the number of the PCM time
    // unit. The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ((std::vector<std::string>{"setPan(0.5)", "setPriority(300)", "set3DMinMaxDistance(-2, -3)", "setPosition(10, 2)", "setPan(-1)"}), seen.calls);

    // The refused calls left the channel as it was; out-of-range 3D values and priorities are
    // clamped like the volume.
    float pan = 0.0f, minDistance = 9.0f, maxDistance = 9.0f;
    unsigned int position = 9;
    int priority = 0;
    EXPECT_EQ(FMOD_OK, ch->getPan(&pan));
    EXPECT_EQ(FMOD_OK, ch->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(FMOD_OK, ch->getPriority(&priority));
    EXPECT_EQ(FMOD_OK, ch->get3DMinMaxDistance(&minDistance, &maxDistance));
    EXPECT_FLOAT_EQ(0.5f, pan);
    EXPECT_EQ(0u, position);
    EXPECT_EQ(256, priority);
    EXPECT_FLOAT_EQ(0.0f, minDistance);
    EXPECT_FLOAT_EQ(0.0f, maxDistance);

    const FMOD_REVERB_CHANNELPROPERTIES reverb = {-100, 50, 0, nullptr};
    FMOD_REVERB_CHANNELPROPERTIES back = {};
    EXPECT_EQ(FMOD_OK, ch->setReverbProperties(&reverb));
    EXPECT_EQ(FMOD_OK, ch->getReverbProperties(&back));
    EXPECT_EQ(-100, back.Direct);
    EXPECT_EQ(50, back.Room);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, ch->setReverbProperties(nullptr));
    bool isVirtual = true;
    EXPECT_EQ(FMOD_OK, ch->isVirtual(&isVirtual));
    EXPECT_FALSE(isVirtual);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, ch->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 1));
    // Stopping makes the handle invalid at once, so the same question that was answered before is
    // refused now.
    ASSERT_EQ(FMOD_OK, ch->stop());
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, ch->isVirtual(&isVirtual));
    sound->release();
}

// These are C headers; without C linkage the C++ compiler would look for mangled names and the
// link would fail.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace
{
    // An AAC file made at test time with FFmpeg's own encoder, muxed into an M4A in memory.
    struct KitAacSink
    {
        std::vector<uint8_t> bytes;
        int64_t position = 0;
    };

    int KitAacWrite(void* opaque, uint8_t* buffer, int size)
    {
        KitAacSink& sink = *static_cast<KitAacSink*>(opaque);
        // Grows when a write reaches past the end. A write after seeking back replaces bytes in
        // place and leaves the size alone.
        if (sink.position + size > (int64_t)sink.bytes.size())
            sink.bytes.resize((size_t)(sink.position + size));
        std::memcpy(sink.bytes.data() + sink.position, buffer, (size_t)size);
        sink.position += size;
        return size;
    }

    int64_t KitAacSeek(void* opaque, int64_t offset, int whence)
    {
        KitAacSink& sink = *static_cast<KitAacSink*>(opaque);
        // With this flag FFmpeg asks for the size, and the position must not move.
        if (whence & AVSEEK_SIZE)
            return (int64_t)sink.bytes.size();
        // The force flag may be mixed into `whence`, so it is masked out before comparing. What is
        // neither relative to the position nor to the end counts from 0.
        const int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? sink.position : (whence & ~AVSEEK_FORCE) == SEEK_END ? (int64_t)sink.bytes.size() : 0;
        sink.position = base + offset;
        return sink.position;
    }

    // Encodes mono 48 kHz samples into `container` ("ipod": M4A with its edit list in the
    // movie time scale given; "adts": raw frames); `delay` is the priming the encoder put first.
    bool KitEncodeAac(const char* container, const char* movieTimescale, const std::vector<float>& samples, std::vector<uint8_t>& out, int& delay)
    {
        av_log_set_level(AV_LOG_QUIET);
        // If the encoder or the container is not available, the function gives up before anything
        // else has been allocated.
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        AVFormatContext* format = nullptr;
        if (!codec || avformat_alloc_output_context2(&format, nullptr, container, nullptr) < 0)
            return false;
        KitAacSink sink;
        AVCodecContext* encoder = avcodec_alloc_context3(codec);
        encoder->sample_rate = 48000;
        // Planar floats: each channel has its own plane, so for mono the samples go into data[0]
        // as they are.
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&encoder->ch_layout, 1);
        encoder->bit_rate = 128000;
        encoder->time_base = AVRational{1, 48000};
        // Some containers keep the codec's setup in their own header. The encoder has to know this
        // before it is opened, or it would not provide the setup there.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVStream* stream = avformat_new_stream(format, nullptr);
        bool ok = avcodec_open2(encoder, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
        // Read after the encoder has been opened, since opening it is what sets the number of
        // priming frames.
        delay = encoder->initial_padding;
        stream->time_base = AVRational{1, 48000};
        // Allocated with av_malloc because FFmpeg may replace the buffer by another. That is also
        // why the release at the end goes through the context and not through this pointer.
        unsigned char* buffer = (unsigned char*)av_malloc(4096);
        format->pb = avio_alloc_context(buffer, 4096, 1, &sink, nullptr, &KitAacWrite, &KitAacSeek);
        AVDictionary* options = nullptr;
        if (movieTimescale)
            av_dict_set(&options, "movie_timescale", movieTimescale, 0);
        ok = ok && avformat_write_header(format, &options) >= 0;
        // The muxer takes out the options it knows; what is left in the dictionary has to be freed
        // here.
        av_dict_free(&options);
        AVPacket* packet = av_packet_alloc();
        auto drain = [&]() {
            // One frame sent may give no packet or several, so packets are taken until the encoder
            // has none ready.
            while (avcodec_receive_packet(encoder, packet) >= 0)
            {
                // Writing the header may have changed the stream's time base, so the times are
                // converted from the encoder's units for each packet.
                av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
                packet->stream_index = 0;
                ok = ok && av_interleaved_write_frame(format, packet) >= 0;
            }
        };
        const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        for (size_t at = 0; ok && at < samples.size(); at += (size_t)frameSize)
        {
            AVFrame* frame = av_frame_alloc();
            // The last frame may be short: 10000 samples make nine frames of 1024 and one of 784.
            frame->nb_samples = (int)std::min((size_t)frameSize, samples.size() - at);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = 48000;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            ok = av_frame_get_buffer(frame, 0) >= 0;
            if (ok)
            {
                std::memcpy(frame->data[0], samples.data() + at, (size_t)frame->nb_samples * sizeof(float));
                // The time base is one sample, so a frame's time is the index of its first sample.
                frame->pts = (int64_t)at;
                ok = avcodec_send_frame(encoder, frame) >= 0;
            }
            av_frame_free(&frame);
            drain();
        }
        // A null frame tells the encoder that the input is over, and it hands out the packets it
        // was holding back.
        avcodec_send_frame(encoder, nullptr);
        drain();
        // The trailer completes the file, and for an M4A that includes its index. Without it the
        // bytes could not be opened.
        ok = ok && av_write_trailer(format) >= 0;
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        // The caller supplied the I/O context, so freeing the format context does not free it; the
        // buffer and the context go first.
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
        avformat_free_context(format);
        out = sink.bytes;
        return ok;
    }
}

// An AAC encoder puts priming frames before the signal. Where the container declares them, the kit
// must drop them so that frame 0 is the signal's start; where it does not, they stay. The test
// slides the signal along the output and looks for the shift with the smallest error.
TEST(FMODKit, AacClipsStartWhereTheirContainerSaysTheSignalStarts)
{
    // A sweep does not repeat, so a shift of the decoded samples shows as a large error.
    const int frames = 10000;
    std::vector<float> signal(frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / 48000.0;
        // The frequency rises from 300 Hz to nearly 2 kHz over the 10000 frames.
        signal[(size_t)n] = (float)(0.5 * std::sin(2 * M_PI * (300 * t + 4000 * t * t)));
    }
    struct Case
    {
        const char* name;
        const char* container;
        const char* movieTimescale;
        bool primingDeclared;   // the container says how many frames the encoder put first
        unsigned int length;    // 0: the frames the decoder gives (whole AAC frames)
    };
    // M4A declares the priming (and the length, in its movie time scale: 1000 cuts it to
    // 208 ms = 9,984 frames); ADTS declares nothing, so its decoded sound keeps the priming.
    const Case cases[] = {
        {"M4A, edit list in 48 kHz units", "ipod", "48000", true, 10000},
        {"M4A, edit list in milliseconds", "ipod", nullptr, true, 9984},
        {"ADTS", "adts", nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> aac;
        int delay = 0;
        ASSERT_TRUE(KitEncodeAac(c.container, c.movieTimescale, signal, aac, delay));
        ASSERT_GT(delay, 0); // the encoder primes its output

        KitRun run(500);
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = (int)sizeof(ex);
        ex.length = (unsigned int)aac.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->createSound(reinterpret_cast<const char*>(aac.data()), FMOD_OPENMEMORY, &ex, &sound));
        unsigned int length = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
        // Without a declared length the sound is as long as what was decoded, and that comes in
        // whole frames of 1024.
        if (c.length)
            EXPECT_EQ(c.length, length);
        else
            EXPECT_EQ(0u, length % 1024);
        FMOD::Channel* ch = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch));
        // 26 blocks of 500 are 13000 frames, enough for the priming, the signal and the silence
        // after it.
        std::vector<float> out = run.Mix(26);
        // The shift that matches the signal best, among those up to the 2112 frames encoders
        // put first: none when the container declares the priming, else the priming.
        auto error = [&](int shift) {
            double sum = 0;
            // Leaves out 2200 frames at both ends, so n + shift stays inside the output for shifts
            // down to -2112 and up to 2112. That keeps 5600 frames, the number the sum is divided
            // by.
            for (int n = 2200; n < frames - 2200; ++n)
                sum += std::pow(out[(size_t)(n + shift) * 2] - signal[(size_t)n], 2);
            return std::sqrt(sum / (frames - 4400));
        };
        int best = 0;
        for (int shift = -2112; shift <= 2112; ++shift)
            if (error(shift) < error(best))
                best = shift;
        const int start = c.primingDeclared ? 0 : delay;
        EXPECT_EQ(start, best);
        EXPECT_LT(error(start), 0.02);
        // The other candidate must fit badly, otherwise the best shift would prove nothing.
        EXPECT_GT(error(c.primingDeclared ? delay : 0), 0.2);
        // Block by block after the encoder's first frame the coding error stays small, up to
        // the end of the sound (silence after it).
        const int end = (int)std::min<unsigned int>(length, frames) - start;
        for (int from = 1024; from + 1024 <= end; from += 1024)
        {
            double sum = 0;
            for (int n = from; n < from + 1024; ++n)
                sum += std::pow(out[(size_t)(n + start) * 2] - signal[(size_t)n], 2);
            EXPECT_LT(std::sqrt(sum / 1024), 0.05) << from;
        }
        // Ten frames past the reported length the output must be silent, so the length and what is
        // played agree.
        EXPECT_EQ(0.0f, out[(size_t)(length + 10) * 2]);
        sound->release();
    }
}

namespace
{
    float g_KitParameterSeen[2] = {};
    int g_KitResets = 0;

    // Stores by index without a check. That relies on the kit refusing indices outside the table
    // before it calls, which the test below proves with 2 and -1.
    FMOD_RESULT KitParameterSet(FMOD_DSP_STATE*, int index, float value)
    {
        g_KitParameterSeen[index] = value;
        return FMOD_OK;
    }

    FMOD_RESULT KitParameterGet(FMOD_DSP_STATE*, int index, float* value, char* text)
    {
        *value = g_KitParameterSeen[index];
        // Writes 16 bytes at most, the size of the text buffer the test passes.
        std::snprintf(text, 16, "p%d", index);
        return FMOD_OK;
    }

    FMOD_RESULT KitParameterReset(FMOD_DSP_STATE*)
    {
        ++g_KitResets;
        return FMOD_OK;
    }
}

// The kit checks index and range against the table before the unit is called. The bounds
// themselves are accepted: 1.0 passes and 1.0001 does not. A NaN gets an error of its own, since
// it is a bad number and not a value out of range.
TEST(FMODKit, ADescribedParameterTableTakesItsIndicesAndRangesOnly)
{
    KitRun run;
    const FMOD_DSP_PARAMETERDESC table[2] = {{0.0f, 1.0f, 0.5f, "Mix", "%", "how much"}, {-10.0f, 10.0f, 0.0f, "Gain", "dB", "level"}};
    FMOD_DSP_DESCRIPTION description = {};
    description.numparameters = 2;
    description.paramdesc = table;
    description.setparameter = &KitParameterSet;
    description.getparameter = &KitParameterGet;
    description.reset = &KitParameterReset;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createDSP(&description, &dsp));
    int count = 0;
    ASSERT_EQ(FMOD_OK, dsp->getNumParameters(&count));
    EXPECT_EQ(2, count);
    struct Case { int index; float value; FMOD_RESULT result; };
    const Case cases[] = {{0, 1.0f, FMOD_OK}, {0, 1.0001f, FMOD_ERR_INVALID_PARAM}, {1, -10.0f, FMOD_OK},
                          {1, -10.001f, FMOD_ERR_INVALID_PARAM}, {2, 0.0f, FMOD_ERR_INVALID_PARAM},
                          {-1, 0.0f, FMOD_ERR_INVALID_PARAM}, {0, std::nanf(""), FMOD_ERR_INVALID_FLOAT}};
    for (const Case& c : cases)
        EXPECT_EQ(c.result, dsp->setParameter(c.index, c.value)) << c.index << " " << c.value;
    // Still the last accepted values, so the refused calls did not reach the callback.
    EXPECT_EQ(1.0f, g_KitParameterSeen[0]);
    EXPECT_EQ(-10.0f, g_KitParameterSeen[1]);
    float value = 0.0f;
    char text[16] = {};
    ASSERT_EQ(FMOD_OK, dsp->getParameter(1, &value, text, sizeof(text)));
    EXPECT_EQ(-10.0f, value);
    EXPECT_STREQ("p1", text);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, dsp->getParameter(2, &value, nullptr, 0));
    ASSERT_EQ(FMOD_OK, dsp->reset());
    EXPECT_EQ(1, g_KitResets);
    dsp->release();
}

// The format is read back from a system that has been set up but not initialized, so the setting
// is kept from the moment it is made.
TEST(FMODKit, TheMaximumInputChannelsAreReportedAsSet)
{
    for (int inputs : {1, 6, 8})
    {
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
        ASSERT_EQ(FMOD_OK, system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, inputs, FMOD_DSP_RESAMPLER_LINEAR));
        int reported = 0;
        ASSERT_EQ(FMOD_OK, system->getSoftwareFormat(nullptr, nullptr, nullptr, &reported, nullptr, nullptr));
        EXPECT_EQ(inputs, reported);
        system->release();
    }
}

namespace
{
    // The producer side of an endless test stream: 16-bit mono samples the test queues; the read
    // callback delivers whole requests only and answers "not ready" otherwise.
    struct KitStreamFeed
    {
        std::vector<int16_t> queued;
        size_t taken = 0;
        int reads = 0;
        int refused = 0;
    };

    FMOD_RESULT KitStreamFeedRead(FMOD::Sound* sound, void* data, unsigned int bytes)
    {
        void* user = nullptr;
        // The feed travels as the sound's user data, because the read callback receives no other
        // context.
        if (sound->getUserData(&user) != FMOD_OK || user == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        KitStreamFeed& feed = *static_cast<KitStreamFeed*>(user);
        ++feed.reads;
        const size_t count = bytes / 2u;
        // All or nothing: a request larger than what is waiting takes no samples, and `taken`
        // stays put, so the same samples are delivered when the kit asks again.
        if (feed.queued.size() - feed.taken < count)
        {
            ++feed.refused;
            // What a careless producer leaves in the buffer must never reach the mix.
            std::memset(data, 0x7F, bytes);
            // Each 16-bit sample of the buffer now reads 0x7F7F, or 32639, which is nearly full
            // scale and would stand out in the mix.
            return FMOD_ERR_NOTREADY;
        }
        std::memcpy(data, feed.queued.data() + feed.taken, count * 2u);
        feed.taken += count;
        return FMOD_OK;
    }

    FMOD_CREATESOUNDEXINFO KitStreamInfo(int rate, unsigned int piece, KitStreamFeed* feed)
    {
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = (int)sizeof(ex);
        // The largest length stands for a stream without an end, and the sound reports the same
        // number as its length.
        ex.length = 0xFFFFFFFFu;
        ex.numchannels = 1;
        ex.defaultfrequency = rate;
        ex.format = FMOD_SOUND_FORMAT_PCM16;
        // The number of frames the kit asks the callback for at a time. At one channel and 16
        // bits, 100 frames make a request of 200 bytes.
        ex.decodebuffersize = piece;
        ex.pcmreadcallback = &KitStreamFeedRead;
        ex.userdata = feed;
        return ex;
    }

    void KitStreamQueue(KitStreamFeed& feed, size_t count)
    {
        for (size_t k = 0; k < count; ++k)
        {
            const size_t n = feed.queued.size();
            // The value depends on the index alone and stays between -30000 and 30000: sample 0 is
            // -30000 and sample 1 is -22081. Neighbours differ widely, so a repeated or skipped
            // sample is noticed.
            feed.queued.push_back((int16_t)((int)((n * 7919u) % 60001u) - 30000));
        }
    }
}

TEST(FMODKit, AnEndlessUserStreamPlaysWhatItsCallbackDeliversAndIsSilentWhileItWaits)
{
    // The mixer pulls a piece of the decode buffer whenever a voice reaches frames not delivered
    // yet; a piece the callback cannot fill leaves the rest of the block silent and the voice
    // waits on its frame. Reference: the kit's linear formula over the queued samples, computed here.
    const unsigned int block = 256;
    const unsigned int piece = 100;
    for (int rate : {48000, 24000, 22050})
    {
        SCOPED_TRACE(rate);
        KitRun run(block);
        KitStreamFeed feed;
        FMOD_CREATESOUNDEXINFO ex = KitStreamInfo(rate, piece, &feed);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_LOOP_OFF, &ex, &sound));
        // Creation leaves the callback alone, so a producer may start filling its queue after the
        // sound exists.
        EXPECT_EQ(0, feed.reads); // nothing is read before a voice plays
        unsigned int length = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(0xFFFFFFFFu, length);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        const double step = (double)rate / 48000.0;
        double pos = 0.0;
        size_t delivered = 0; // frames the reference has taken, in whole pieces
        // Three and a half pieces first, the rest later: the stream runs dry in between.
        for (size_t more : {(size_t)350, (size_t)0, (size_t)650})
        {
            KitStreamQueue(feed, more);
            const std::vector<float> out = run.Mix(2);
            for (size_t b = 0; b < 2; ++b)
            {
                // Reset for each block: once a piece is missing the rest of that block is silent,
                // and the next block tries again.
                bool waiting = false;
                for (size_t f = 0; f < block; ++f)
                {
                    const size_t at = (b * block + f) * 2;
                    float expected = 0.0f;
                    if (!waiting)
                    {
                        const size_t i = (size_t)pos;
                        const float frac = (float)(pos - (double)i);
                        // The following frame is needed only when the position falls between two
                        // frames, so a voice exactly on a frame does not wait for the one after
                        // it.
                        const size_t need = frac != 0.0f ? i + 1 : i;
                        // Takes whole pieces, as the kit's requests do, until the frame needed is
                        // covered or the queue cannot fill another piece.
                        while (need >= delivered && feed.queued.size() >= delivered + piece)
                            delivered += piece;
                        if (need >= delivered)
                            waiting = true;
                        else
                        {
                            const float a = (float)feed.queued[i] / 32768.0f;
                            const float c = frac != 0.0f ? (float)feed.queued[i + 1] / 32768.0f : a;
                            expected = frac != 0.0f ? a + (c - a) * frac : a;
                            // Added up here instead of multiplied out, because the position stands
                            // still while the voice waits and so cannot be computed from the
                            // output frame number.
                            pos += step;
                        }
                    }
                    ASSERT_NEAR(expected, out[at], 1e-6f) << "block " << b << " frame " << f << " after " << more;
                    ASSERT_NEAR(expected, out[at + 1], 1e-6f) << "block " << b << " frame " << f;
                }
            }
        }
        // The kit has taken exactly the pieces the reference needed, so it neither read ahead nor
        // lost any.
        EXPECT_EQ(delivered, feed.taken);
        EXPECT_GT(feed.refused, 0);
        bool playing = false;
        ASSERT_EQ(FMOD_OK, channel->isPlaying(&playing));
        EXPECT_TRUE(playing); // running dry is no end
        sound->release();
    }
}

// After the release of a playing stream the kit must not call its producer again, since the
// producer may be gone too. The read count and the silence afterwards show that the voice stopped
// with its sound.
TEST(FMODKit, AnEndlessUserStreamReleasedWhilePlayingStopsItsVoiceAndIsNeverReadAgain)
{
    KitRun run(128);
    KitStreamFeed feed;
    KitStreamQueue(feed, 10000);
    FMOD_CREATESOUNDEXINFO ex = KitStreamInfo(48000, 64, &feed);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &ex, &sound));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    run.Mix(1);
    // One block of 128 frames at the output rate takes two pieces of 64.
    EXPECT_EQ(2, feed.reads);
    // A stream cannot seek: the channel's seek leaves it where it is.
    EXPECT_EQ(FMOD_OK, channel->setPosition(0, FMOD_TIMEUNIT_PCM));
    unsigned int position = 0;
    ASSERT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(128u, position);
    // Releasing the sound ends its voice at once: the handle is refused below although no update
    // has run.
    ASSERT_EQ(FMOD_OK, sound->release());
    const std::vector<float> after = run.Mix(3);
    for (float s : after)
        ASSERT_EQ(0.0f, s);
    EXPECT_EQ(2, feed.reads);
    bool playing = true;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, channel->isPlaying(&playing));
}

// Each refused case differs from a usable stream in one field, and the two sizes around the
// largest piece mark the exact limit. A piece of 0 asks for the kit's own default and is accepted.
TEST(FMODKit, AnEndlessUserStreamRefusesFormatsAndPiecesItCannotMix)
{
    KitRun run(128);
    KitStreamFeed feed;
    struct Case
    {
        const char* what;
        int channels;
        int rate;
        FMOD_SOUND_FORMAT format;
        unsigned int piece;
        bool callback;
        FMOD_RESULT result;
    };
    const Case cases[] = {
        {"16-bit mono", 1, 22050, FMOD_SOUND_FORMAT_PCM16, 4096, true, FMOD_OK},
        {"the default piece", 2, 48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, true, FMOD_OK},
        {"the largest piece", 8, 48000, FMOD_SOUND_FORMAT_PCM8, FMOD_MAX_STREAM_DECODE_FRAMES, true, FMOD_OK},
        {"one frame past the largest piece", 1, 48000, FMOD_SOUND_FORMAT_PCM16, FMOD_MAX_STREAM_DECODE_FRAMES + 1, true, FMOD_ERR_INVALID_PARAM},
        {"no format", 1, 48000, FMOD_SOUND_FORMAT_NONE, 4096, true, FMOD_ERR_FORMAT},
        {"an unknown format", 1, 48000, (FMOD_SOUND_FORMAT)77, 4096, true, FMOD_ERR_FORMAT},
        {"one channel past the most", FMOD_MAX_OUTPUT_CHANNELS + 1, 48000, FMOD_SOUND_FORMAT_PCM16, 4096, true, FMOD_ERR_FORMAT},
        {"no channel", 0, 48000, FMOD_SOUND_FORMAT_PCM16, 4096, true, FMOD_ERR_INVALID_PARAM},
        {"no rate", 1, 0, FMOD_SOUND_FORMAT_PCM16, 4096, true, FMOD_ERR_INVALID_PARAM},
        {"no read callback", 1, 48000, FMOD_SOUND_FORMAT_PCM16, 4096, false, FMOD_ERR_INVALID_PARAM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMOD_CREATESOUNDEXINFO ex = KitStreamInfo(c.rate, c.piece, &feed);
        ex.numchannels = c.channels;
        ex.format = c.format;
        if (!c.callback)
            ex.pcmreadcallback = nullptr;
        // Starts as an address that is not null, so a refused creation has to write null itself to
        // pass.
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(&feed);
        EXPECT_EQ(c.result, run.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &ex, &sound));
        if (c.result == FMOD_OK)
        {
            ASSERT_NE(nullptr, sound);
            sound->release();
        }
        else
            EXPECT_EQ(nullptr, sound);
    }
    // No case was played, so neither the accepted nor the refused creations may have called the
    // callback.
    EXPECT_EQ(0, feed.reads);
}

// A batch keeps the system for the calling thread over several channel calls, so the mixer hears
// either none of the changes or all of them. Batches count their levels, and the mixer gets in
// once the outermost one has ended.
TEST(FMODKit, AChannelBatchHoldsTheSystemForItsThreadAndTheMixerWaitsForIt)
{
    KitRun run(128);
    FMOD::Sound* sound = run.Pcm(KitTestDc(4096, 0.5f), 1, 48000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // Unbalanced ends are refused; batches nest.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, run.system->endChannelBatch());
    ASSERT_EQ(FMOD_OK, run.system->beginChannelBatch());
    ASSERT_EQ(FMOD_OK, run.system->beginChannelBatch());
    // Calls in the batch reach the voice as outside it, stale handles included.
    EXPECT_EQ(FMOD_OK, channel->setVolume(0.5f));
    float volume = 0.0f;
    EXPECT_EQ(FMOD_OK, channel->getVolume(&volume));
    EXPECT_EQ(0.5f, volume);
    // A made-up number in place of a handle. The kit must compare it with the handles it has given
    // out and refuse it, inside a batch as well.
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, reinterpret_cast<FMOD::Channel*>((uintptr_t)0x7770)->setVolume(1.0f));
    // A second system cannot be batched by the same thread meanwhile.
    KitRun other(128);
    // A thread may hold a batch on one system at a time, so this is refused even though the other
    // system is idle.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, other.system->beginChannelBatch());
    // Atomic because the mixing thread sets it while this one reads it.
    std::atomic<bool> mixed{false};
    std::thread mixer([&] {
        run.system->MixBlocks(1);
        mixed.store(true);
    });
    // Gives the thread time to reach the mixer. If it starts late, the check below still holds, so
    // a slow machine cannot make the test fail here.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(mixed.load()) << "the mixer waits for the batch";
    // Ends the inner level. The outer one still holds the system, and the next check expects the
    // mixer to be waiting.
    ASSERT_EQ(FMOD_OK, run.system->endChannelBatch());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(mixed.load()) << "still one level held";
    ASSERT_EQ(FMOD_OK, run.system->endChannelBatch());
    // Joining comes first, so the flag is read after the mixing thread has finished, however long
    // that took.
    mixer.join();
    EXPECT_TRUE(mixed.load());
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, run.system->endChannelBatch());
    // Another thread's channel calls wait too, then see what the batch set.
    ASSERT_EQ(FMOD_OK, run.system->beginChannelBatch());
    EXPECT_EQ(FMOD_OK, channel->setVolume(0.25f));
    ASSERT_EQ(FMOD_OK, run.system->endChannelBatch());
    float seen = 0.0f;
    std::thread reader([&] { channel->getVolume(&seen); });
    reader.join();
    EXPECT_EQ(0.25f, seen);
    // Now the other system may be batched, and releasing it inside its batch ends the batch.
    FMOD::System* doomed = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&doomed));
    ASSERT_EQ(FMOD_OK, doomed->init(8, 0, nullptr));
    ASSERT_EQ(FMOD_OK, doomed->beginChannelBatch());
    ASSERT_EQ(FMOD_OK, doomed->release());
    // Succeeds only if releasing the other system ended its batch; a batch still open on this
    // thread would make this call fail as it did above.
    ASSERT_EQ(FMOD_OK, run.system->beginChannelBatch());
    ASSERT_EQ(FMOD_OK, run.system->endChannelBatch());
    sound->release();
}
