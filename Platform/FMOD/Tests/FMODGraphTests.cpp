// The kit's graph beyond plain groups: connection mixes and units pulled twice, inactive units,
// group pitch, mute and audibility, and the built-in units made by type.
#include "Platform/FMOD/FMODKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // A system on the default automatic output with 256-frame blocks. Sound is mixed on request
    // through Mix, so a test knows exactly which output frame it is looking at.
    struct KitGraphRun
    {
        FMOD::System* system = nullptr;
        FMOD::ChannelGroup* master = nullptr;
        const unsigned int block = 256;

        KitGraphRun()
        {
            // The output model is process-wide, so it goes back to its defaults before the system
            // is made; a model left by another test would otherwise decide this system's output.
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            EXPECT_EQ(FMOD_OK, FMOD_System_Create(&system));
            // The block size has to be set before init, because format settings are refused
            // afterwards.
            EXPECT_EQ(FMOD_OK, system->setDSPBufferSize(block, 4));
            EXPECT_EQ(FMOD_OK, system->init(64, 0, nullptr));
            EXPECT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
        }
        ~KitGraphRun() { system->release(); }

        std::vector<float> Mix(int blocks)
        {
            // Two floats per frame, left then right: two blocks give 2 * 256 * 2 = 1024 floats.
            // The fill of -99 lies far outside what the tests expect, so a sample the mixer left
            // unwritten fails its comparison.
            std::vector<float> out((size_t)blocks * block * 2, -99.0f);
            EXPECT_EQ(FMOD_OK, system->MixBlocks(blocks, out.data()));
            return out;
        }

        // A mono float sound at the output rate, playing (unpaused) in `group`.
        FMOD::Channel* Play(const std::vector<float>& samples, FMOD::ChannelGroup* group, FMOD_MODE mode = FMOD_LOOP_OFF)
        {
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.cbsize = (int)sizeof(ex);
            // The length is in bytes: 4096 mono float samples give 16384.
            ex.length = (unsigned int)(samples.size() * sizeof(float));
            ex.numchannels = 1;
            ex.defaultfrequency = 48000;
            ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            FMOD::Sound* sound = nullptr;
            // FMOD_OPENRAW makes the kit take the layout from `ex`, since these bytes carry no
            // header.
            EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(samples.data()), mode | FMOD_OPENMEMORY | FMOD_OPENRAW, &ex, &sound));
            FMOD::Channel* channel = nullptr;
            // The voice starts paused so that it already sits in its group when its first frame is
            // mixed.
            EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
            EXPECT_EQ(FMOD_OK, channel->setChannelGroup(group));
            EXPECT_EQ(FMOD_OK, channel->setPaused(false));
            return channel;
        }
    };

    // Frame i holds (i + 1) / 8192, so even the first frame differs from silence and no two frames
    // are equal; a voice off by one frame shows. Dividing by a power of two keeps the values exact
    // in float.
    std::vector<float> KitGraphRamp(size_t frames)
    {
        std::vector<float> r(frames);
        for (size_t i = 0; i < frames; ++i)
            r[i] = (float)(i + 1) / 8192.0f;
        return r;
    }

    // The ramp read at a position between frames, as the kit's linear resampler reads it.
    double KitGraphRampAt(double position)
    {
        // A straight line interpolates to itself: halfway between frame 1 (2/8192) and frame 2
        // (3/8192), position 1.5 gives 2.5/8192, as this formula does.
        return (position + 1.0) / 8192.0;
    }

    FMOD_RESULT KitGraphDouble(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outChannels)
    {
        // The input is walked with the output's channel count, so this relies on both having the
        // same layout, as they do in the stereo graphs here.
        for (size_t i = 0; i < (size_t)length * (size_t)outChannels; ++i)
            out[i] = 2.0f * in[i];
        return FMOD_OK;
    }
}

// The group's own unit reaches the unit above by two paths, through the doubler and directly, so
// the output is the ramp times 2 * wet + dry: 3 in the first step, 2 * 0.25 + 0.5 = 1 in the
// second and 1 in the third.
TEST(FMODKitGraph, ConnectionMixesScaleInputsAndAUnitPulledTwiceIsRenderedOnce)
{
    KitGraphRun run;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Effects", &group));
    FMOD_DSP_DESCRIPTION d = {};
    d.read = &KitGraphDouble;
    FMOD::DSP* doubler = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createDSP(&d, &doubler));
    FMOD::DSPConnection* below = nullptr;
    ASSERT_EQ(FMOD_OK, group->addDSP(doubler, &below));
    ASSERT_NE(nullptr, below);

    // A path around the unit: the group's own unit feeds the unit above the doubler too.
    FMOD::DSP* groupUnit = nullptr;
    FMOD::DSP* above = nullptr;
    FMOD::DSPConnection* wet = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    // Once the doubler is added, its first input is the group's own unit and its first output the
    // unit the group plays into. Those are the two ends the second path has to join.
    ASSERT_EQ(FMOD_OK, doubler->getInput(0, &groupUnit, nullptr));
    ASSERT_EQ(FMOD_OK, doubler->getOutput(0, &above, &wet));
    ASSERT_EQ(FMOD_OK, above->addInput(groupUnit, &dry));
    ASSERT_NE(nullptr, wet);
    ASSERT_NE(nullptr, dry);
    FMOD::DSP* in = nullptr;
    FMOD::DSP* out = nullptr;
    ASSERT_EQ(FMOD_OK, dry->getInput(&in));
    ASSERT_EQ(FMOD_OK, dry->getOutput(&out));
    EXPECT_EQ(groupUnit, in);
    EXPECT_EQ(above, out);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, group->getDSPHead(&head));
    EXPECT_EQ(doubler, head) << "the path around the unit leaves it the group's head";

    run.Play(KitGraphRamp(4096), group);
    struct Step { float wet, dry; };
    const Step steps[] = {{1.0f, 1.0f}, {0.25f, 0.5f}, {0.0f, 1.0f}};
    // Runs on over the steps and into the last block. If the group were rendered once per path,
    // the voice would move 512 frames for each 256-frame block and the ramp would no longer match.
    size_t frame = 0;
    for (const Step& s : steps)
    {
        ASSERT_EQ(FMOD_OK, wet->setMix(s.wet));
        ASSERT_EQ(FMOD_OK, dry->setMix(s.dry));
        float mix = -1.0f;
        ASSERT_EQ(FMOD_OK, wet->getMix(&mix));
        EXPECT_EQ(s.wet, mix);
        // Two blocks: the voice moves on one block per block although two units pull its group.
        const std::vector<float> mixed = run.Mix(2);
        for (size_t f = 0; f < 2 * run.block; ++f, ++frame)
        {
            const double expected = KitGraphRampAt((double)frame) * (2.0 * s.wet + s.dry);
            ASSERT_NEAR(expected, mixed[2 * f], 1e-6) << "wet " << s.wet << " frame " << frame;
            ASSERT_NEAR(expected, mixed[2 * f + 1], 1e-6);
        }
    }
    EXPECT_EQ(FMOD_ERR_INVALID_FLOAT, wet->setMix(NAN));

    // Without the path around it, the unit alone is heard.
    ASSERT_EQ(FMOD_OK, above->disconnectFrom(groupUnit));
    // The last step left the wet mix at 0, which would make the doubler inaudible here.
    ASSERT_EQ(FMOD_OK, wet->setMix(1.0f));
    // Three steps of two blocks went before, so this block starts at frame 1536 of the ramp.
    const std::vector<float> alone = run.Mix(1);
    for (size_t f = 0; f < run.block; ++f, ++frame)
        ASSERT_NEAR(KitGraphRampAt((double)frame) * 2.0, alone[2 * f], 1e-6) << frame;
    ASSERT_EQ(FMOD_OK, doubler->release());
}

// Two blocks pass while the group's head is inactive, and the voice below it is not pulled. The
// first frame heard after waking must therefore be frame 0 of the ramp, not frame 512.
TEST(FMODKitGraph, AnInactiveUnitIsSilentAndTheVoicesBelowItWait)
{
    KitGraphRun run;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Sleeping", &group));
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, group->getDSPHead(&head));
    bool active = false;
    ASSERT_EQ(FMOD_OK, head->getActive(&active));
    EXPECT_TRUE(active);
    ASSERT_EQ(FMOD_OK, head->setActive(false));
    run.Play(KitGraphRamp(4096), group);
    for (float s : run.Mix(2))
        ASSERT_EQ(0.0f, s);
    ASSERT_EQ(FMOD_OK, head->setActive(true));
    const std::vector<float> woken = run.Mix(1);
    for (size_t f = 0; f < run.block; ++f)
        ASSERT_NEAR(KitGraphRampAt((double)f), woken[2 * f], 1e-7) << "the voice starts where it was: " << f;
}

// Pitch multiplies down the tree, while getPitch gives the group's own value. At 2 * 0.75 the 512
// output frames cover 768 frames of the sound. The volumes give 0.8 * 0.5 = 0.4 in the mix; the
// audibility factor lowers just the reported number, to 0.1.
TEST(FMODKitGraph, GroupPitchScalesTheRatesBelowMuteSilencesAndAudibilityCountsTheFactor)
{
    KitGraphRun run;
    FMOD::ChannelGroup* outer = nullptr;
    FMOD::ChannelGroup* inner = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Outer", &outer));
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Inner", &inner));
    ASSERT_EQ(FMOD_OK, outer->addGroup(inner));
    ASSERT_EQ(FMOD_OK, outer->setPitch(2.0f));
    ASSERT_EQ(FMOD_OK, inner->setPitch(0.75f));
    float pitch = 0.0f;
    ASSERT_EQ(FMOD_OK, inner->getPitch(&pitch));
    EXPECT_EQ(0.75f, pitch);
    // The refused value leaves 0.75 in force, and the mix below depends on that.
    EXPECT_EQ(FMOD_ERR_INVALID_FLOAT, inner->setPitch(INFINITY));
    ASSERT_EQ(FMOD_OK, inner->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, inner->setAudibilityFactor(0.25f));
    FMOD::Channel* voice = run.Play(KitGraphRamp(4096), inner);
    ASSERT_EQ(FMOD_OK, voice->setVolume(0.8f));

    // 2 x 0.75: a frame and a half of the sound per output frame; the factor changes nothing heard.
    const std::vector<float> out = run.Mix(2);
    for (size_t f = 0; f < 2 * run.block; ++f)
        ASSERT_NEAR(KitGraphRampAt(1.5 * (double)f) * 0.8 * 0.5, out[2 * f], 1e-6) << f;
    float audibility = 0.0f;
    ASSERT_EQ(FMOD_OK, voice->getAudibility(&audibility));
    EXPECT_FLOAT_EQ(0.8f * 0.5f * 0.25f, audibility);

    // The mute sits on the outer group, so both the silence and the zero audibility have to come
    // from above the voice's own group.
    ASSERT_EQ(FMOD_OK, outer->setMute(true));
    bool mute = false;
    ASSERT_EQ(FMOD_OK, outer->getMute(&mute));
    EXPECT_TRUE(mute);
    for (float s : run.Mix(1))
        ASSERT_EQ(0.0f, s);
    ASSERT_EQ(FMOD_OK, voice->getAudibility(&audibility));
    EXPECT_EQ(0.0f, audibility);
}

TEST(FMODKitGraph, BuiltInUnitsFilterAndEchoByTheirParameters)
{
    KitGraphRun run;
    FMOD::DSP* unit = nullptr;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, run.system->createDSPByType((FMOD_DSP_TYPE)7, &unit));
    EXPECT_EQ(nullptr, unit);
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, run.system->createDSPByType(FMOD_DSP_TYPE_UNKNOWN, &unit));

    // Half a level of steady signal and a quarter at the highest frequency the output holds.
    std::vector<float> mixed(4096);
    // Even frames hold 0.75 and odd frames 0.25, so the alternating part is a tone at half the
    // sample rate. The lowpass should leave the steady 0.5, the highpass the plus and minus 0.25,
    // and the mixer unit both.
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = 0.5f + (i % 2 == 0 ? 0.25f : -0.25f);
    struct Case { FMOD_DSP_TYPE type; float cutoff; double steady, alternating; };
    const Case cases[] = {
        {FMOD_DSP_TYPE_MIXER, 0.0f, 0.5, 0.25},
        {FMOD_DSP_TYPE_LOWPASS, 1000.0f, 0.5, 0.0},
        {FMOD_DSP_TYPE_HIGHPASS, 1000.0f, 0.0, 0.25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((int)c.type);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Filtered", &group));
        ASSERT_EQ(FMOD_OK, run.system->createDSPByType(c.type, &unit));
        if (c.type != FMOD_DSP_TYPE_MIXER)
        {
            float cutoff = 0.0f;
            ASSERT_EQ(FMOD_OK, unit->getParameter(0, &cutoff, nullptr, 0));
            EXPECT_EQ(5000.0f, cutoff) << "made at its default";
            EXPECT_EQ(FMOD_ERR_INVALID_PARAM, unit->setParameter(0, 22001.0f));
            ASSERT_EQ(FMOD_OK, unit->setParameter(0, c.cutoff));
        }
        ASSERT_EQ(FMOD_OK, group->addDSP(unit, nullptr));
        FMOD::Channel* voice = run.Play(mixed, group);
        run.Mix(4); // the filter settles
        // The four settling blocks are 1024 frames, an even number, so an even f still means an
        // even frame of the sound and the sign of the alternating part holds.
        const std::vector<float> out = run.Mix(1);
        for (size_t f = 0; f < run.block; ++f)
            ASSERT_NEAR(c.steady + (f % 2 == 0 ? c.alternating : -c.alternating), out[2 * f], 1e-4) << f;
        // Voice, unit and group go before the next case, so nothing of this one is left in the
        // mix.
        voice->stop();
        ASSERT_EQ(FMOD_OK, unit->release());
        ASSERT_EQ(FMOD_OK, group->release());
    }

    // The echo: an impulse heard at once (dry), a delay later (wet) and again decayed.
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Echo", &group));
    ASSERT_EQ(FMOD_OK, run.system->createDSPByType(FMOD_DSP_TYPE_ECHO, &unit));
    ASSERT_EQ(FMOD_OK, unit->setParameter(FMOD_DSP_ECHO_DELAY, 10.0f)); // 480 frames
    ASSERT_EQ(FMOD_OK, unit->setParameter(FMOD_DSP_ECHO_DECAYRATIO, 0.5f));
    ASSERT_EQ(FMOD_OK, unit->setParameter(FMOD_DSP_ECHO_DRYMIX, 0.75f));
    ASSERT_EQ(FMOD_OK, unit->setParameter(FMOD_DSP_ECHO_WETMIX, 0.5f));
    ASSERT_EQ(FMOD_OK, group->addDSP(unit, nullptr));
    std::vector<float> impulse(8, 0.0f);
    impulse[0] = 1.0f;
    run.Play(impulse, group);
    // The sound is over after eight frames, yet the unit must go on sounding. The wet mix gives
    // 0.5 at frame 480 and the decay halves it to 0.25 at 960; the next repeat, at 1440, lies past
    // the 1280 frames mixed.
    const std::vector<float> out = run.Mix(5);
    for (size_t f = 0; f < 5 * run.block; ++f)
    {
        const double expected = f == 0 ? 0.75 : f == 480 ? 0.5 : f == 960 ? 0.25 : 0.0;
        ASSERT_NEAR(expected, out[2 * f], 1e-7) << f;
    }
}

// The direct path is mixed at 0.5, so the ramp comes out times 2 + 0.5 = 2.5. Once the group sits
// inside another of volume 0.5, the same two paths must give 1.25.
TEST(FMODKitGraph, APathAroundAGroupsTopUnitMovesWithTheGroup)
{
    KitGraphRun run;
    FMOD::ChannelGroup* group = nullptr;
    FMOD::ChannelGroup* other = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Effects", &group));
    ASSERT_EQ(FMOD_OK, run.system->createChannelGroup("Other", &other));
    ASSERT_EQ(FMOD_OK, other->setVolume(0.5f));
    FMOD_DSP_DESCRIPTION d = {};
    d.read = &KitGraphDouble;
    FMOD::DSP* doubler = nullptr;
    ASSERT_EQ(FMOD_OK, run.system->createDSP(&d, &doubler));
    ASSERT_EQ(FMOD_OK, group->addDSP(doubler, nullptr));
    FMOD::DSP* groupUnit = nullptr;
    FMOD::DSP* above = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    ASSERT_EQ(FMOD_OK, doubler->getInput(0, &groupUnit, nullptr));
    ASSERT_EQ(FMOD_OK, doubler->getOutput(0, &above, nullptr));
    ASSERT_EQ(FMOD_OK, above->addInput(groupUnit, &dry));
    ASSERT_EQ(FMOD_OK, dry->setMix(0.5f));
    run.Play(KitGraphRamp(4096), group);
    const std::vector<float> before = run.Mix(1);
    for (size_t f = 0; f < run.block; ++f)
        ASSERT_NEAR(KitGraphRampAt((double)f) * 2.5, before[2 * f], 1e-6) << f;

    // Into another group: both paths now end in its unit, at its volume; the handle is the same link.
    ASSERT_EQ(FMOD_OK, other->addGroup(group));
    FMOD::DSP* otherHead = nullptr;
    FMOD::DSP* end = nullptr;
    float mix = 0.0f;
    ASSERT_EQ(FMOD_OK, other->getDSPHead(&otherHead));
    // The handle was taken before the move and is asked after it, so the link must have got a new
    // end and kept its mix.
    ASSERT_EQ(FMOD_OK, dry->getOutput(&end));
    EXPECT_EQ(otherHead, end);
    ASSERT_EQ(FMOD_OK, dry->getMix(&mix));
    EXPECT_EQ(0.5f, mix);
    const std::vector<float> after = run.Mix(1);
    // The voice plays on through the move, so this block begins at frame 256 of the ramp.
    for (size_t f = 0; f < run.block; ++f)
        ASSERT_NEAR(KitGraphRampAt((double)(run.block + f)) * 2.5 * 0.5, after[2 * f], 1e-6) << f;
    ASSERT_EQ(FMOD_OK, doubler->release());
}
