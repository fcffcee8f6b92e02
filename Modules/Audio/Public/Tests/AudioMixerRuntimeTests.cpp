/*
 * Exercises the audio mixer runtime at two levels: its number functions on plain buffers, and
 * whole mixers running inside FMOD. A builder lays a mixer constant out as bytes, the fixture
 * hands those bytes to AudioMixerMemory::Create, and the tests then drive the mixer by alternating
 * Update, which moves parameter values into faders and effects, with MixBlock, which renders
 * output to compare. A mixer starts parked under a silent group, so a test that wants sound has to
 * call Route first. Expected samples come from formulas worked out beside the test or from signals
 * simple enough to sum by hand.
 */
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Lays a mixer constant out the way the runtime reads it: the header, then each array, every
// offset relative to its own field.
struct MixerRuntimeTestConstant
{
    // The volume and pitch are not levels but indices into a snapshot's values. A parent is an
    // index into the group list, with -1 marking the master, and exactly one group may have it.
    struct Group { std::string name; int32_t parent; uint32_t volume, pitch; uint8_t bypassEffects; };
    // The group and send target are indices into the group and effect lists. The wet level and the
    // parameters are indices into a snapshot's values, and -1 means no target or no wet level.
    struct Effect { int32_t type; uint32_t group; int32_t sendTarget; int32_t wetLevel; std::vector<uint32_t> parameters; uint8_t bypass; };
    // Entry i of the override types is the transition curve for the parameter named by entry i of
    // the override indices. Keep both lists the same length, because Build writes one count for
    // the two, taken from the indices.
    struct Snapshot { std::vector<float> values; int32_t type; std::vector<uint32_t> overrideIndices; std::vector<int32_t> overrideTypes; };

    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    // Maps an exposed slot to a parameter: with {2}, exposed parameter 0 drives value 2.
    std::vector<uint32_t> exposed;
    std::vector<std::string> pluginNames;
    // Kept apart from the snapshots' own value lists so that a test can make the two disagree. In
    // a valid constant it equals the length of each snapshot's values.
    uint32_t valueCount = 0;

    std::vector<unsigned char> bytes;
    // Where each offset field of the last build lies and where it points (tests bend them).
    size_t groupsField = 0, effectsField = 0, snapshotsField = 0, firstSnapshotValuesField = 0;

    // Appends a block and returns where it begins. Zero bytes are added first until the position
    // is a multiple of align: with 13 bytes present and an alignment of 8, three zeros go in and
    // the block starts at 16.
    size_t Place(const void* data, size_t size, size_t align)
    {
        while (bytes.size() % align != 0)
            bytes.push_back(0);
        const size_t at = bytes.size();
        const unsigned char* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return at;
    }
    // Stores the distance from the field to its target, not the target's position: a field at 40
    // pointing to a block at 104 holds 64. The address is taken from the vector here, after any
    // Place call in the arguments has finished growing it, so a reallocation there does no harm.
    void Point(size_t field, size_t target)
    {
        const int64_t offset = (int64_t)target - (int64_t)field;
        std::memcpy(bytes.data() + field, &offset, sizeof(offset));
    }

    // Can be called again after the lists change, since it starts from a fresh zeroed header.
    // Offsets of empty arrays stay 0.
    void Build()
    {
        bytes.assign(sizeof(AudioMixerConstant), 0);
        AudioMixerConstant header = {};
        header.groupCount = (uint32_t)groups.size();
        header.effectCount = (uint32_t)effects.size();
        header.snapshotCount = (uint32_t)snapshots.size();
        header.exposedCount = (uint32_t)exposed.size();
        header.valueCount = valueCount;
        std::string names, plugins;
        // Names are packed back to back, each with its terminator, and the size counts the
        // terminators: "Master" and "Music" take 7 + 6 = 13 bytes.
        for (const Group& g : groups)
            names += g.name + '\0';
        for (const std::string& n : pluginNames)
            plugins += n + '\0';
        header.groupNamesSize = (uint32_t)names.size();
        header.pluginNamesSize = (uint32_t)plugins.size();
        // The header goes in before any array is placed. Copying it later would overwrite the
        // offsets that Point has written into the same bytes with zeros.
        std::memcpy(bytes.data(), &header, sizeof(header));
        const size_t base = 0;
        groupsField = base + offsetof(AudioMixerConstant, groups);
        effectsField = base + offsetof(AudioMixerConstant, effects);
        snapshotsField = base + offsetof(AudioMixerConstant, snapshots);

        std::vector<AudioMixerGroupConstant> g(groups.size());
        for (size_t i = 0; i < groups.size(); ++i)
            g[i] = {groups[i].parent, groups[i].volume, groups[i].pitch, 0, 0, groups[i].bypassEffects, 0};
        if (!g.empty())
            Point(groupsField, Place(g.data(), g.size() * sizeof(g[0]), 8));
        if (!names.empty())
            Point(offsetof(AudioMixerConstant, groupNames), Place(names.data(), names.size(), 1));
        if (!plugins.empty())
            Point(offsetof(AudioMixerConstant, pluginNames), Place(plugins.data(), plugins.size(), 1));
        if (!exposed.empty())
            Point(offsetof(AudioMixerConstant, exposedIndices), Place(exposed.data(), exposed.size() * 4, 4));

        std::vector<AudioMixerEffectConstant> e(effects.size());
        for (size_t i = 0; i < effects.size(); ++i)
            e[i] = {effects[i].type, effects[i].group, effects[i].sendTarget, effects[i].wetLevel,
                    (uint32_t)effects[i].parameters.size(), effects[i].bypass, {0, 0, 0}, {0}, 0};
        size_t effectsAt = 0;
        if (!e.empty())
        {
            effectsAt = Place(e.data(), e.size() * sizeof(e[0]), 8);
            Point(effectsField, effectsAt);
        }
        // The effect records are already in the bytes, so each parameter offset is patched into
        // the placed copy. It has to be relative to that final position, which is not known until
        // the whole record array is down.
        for (size_t i = 0; i < effects.size(); ++i)
            if (!effects[i].parameters.empty())
                Point(effectsAt + i * sizeof(AudioMixerEffectConstant) + offsetof(AudioMixerEffectConstant, parameterIndices),
                      Place(effects[i].parameters.data(), effects[i].parameters.size() * 4, 4));

        std::vector<AudioMixerSnapshotConstant> s(snapshots.size());
        for (size_t i = 0; i < snapshots.size(); ++i)
            s[i] = {(uint32_t)snapshots[i].values.size(), 0, {0}, snapshots[i].type, (uint32_t)snapshots[i].overrideIndices.size(), {0}, {0}};
        size_t snapshotsAt = 0;
        if (!s.empty())
        {
            snapshotsAt = Place(s.data(), s.size() * sizeof(s[0]), 8);
            Point(snapshotsField, snapshotsAt);
        }
        firstSnapshotValuesField = snapshotsAt + offsetof(AudioMixerSnapshotConstant, values);
        for (size_t i = 0; i < snapshots.size(); ++i)
        {
            const size_t at = snapshotsAt + i * sizeof(AudioMixerSnapshotConstant);
            if (!snapshots[i].overrideIndices.empty())
            {
                Point(at + offsetof(AudioMixerSnapshotConstant, overrideIndices),
                      Place(snapshots[i].overrideIndices.data(), snapshots[i].overrideIndices.size() * 4, 4));
                Point(at + offsetof(AudioMixerSnapshotConstant, overrideTypes),
                      Place(snapshots[i].overrideTypes.data(), snapshots[i].overrideTypes.size() * 4, 4));
            }
        }
        // The values last: the constant ends with the last snapshot's values.
        for (size_t i = 0; i < snapshots.size(); ++i)
            if (!snapshots[i].values.empty())
                Point(snapshotsAt + i * sizeof(AudioMixerSnapshotConstant) + offsetof(AudioMixerSnapshotConstant, values),
                      Place(snapshots[i].values.data(), snapshots[i].values.size() * 4, 4));
    }

    // The bytes in 8-aligned storage.
    std::vector<uint64_t> Storage() const
    {
        // Rounds up to whole 8-byte words, so 13 bytes take two words and the last three bytes are
        // zero. Callers pass the unrounded byte count to Create, which keeps the padding out of
        // the constant.
        std::vector<uint64_t> storage((bytes.size() + 7) / 8, 0);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        return storage;
    }
};

// A master and a music group below it; parameters: 0 master volume, 1 master pitch, 2 music
// volume, 3 music pitch, 4 send level.
MixerRuntimeTestConstant MixerRuntimeTestTwoGroups()
{
    // Snapshot 0 is neutral: 0 dB and pitch 1 for both groups. Snapshot 1 has the master at about
    // half gain, the music at about a tenth and at half pitch, and -80 dB as the send level.
    // Exposed slot 0 is the music volume. No effects are set, so the send level has no influence
    // until a test adds one.
    MixerRuntimeTestConstant c;
    c.groups = {{"Master", -1, 0, 1, 0}, {"Music", 0, 2, 3, 0}};
    c.valueCount = 5;
    c.snapshots = {{{0.0f, 1.0f, 0.0f, 1.0f, 0.0f}, 0, {}, {}}, {{-6.0206f, 1.0f, -20.0f, 0.5f, -80.0f}, 0, {}, {}}};
    c.exposed = {2};
    return c;
}

// Holds at most one mixer per test, built on the FMOD system of the base fixture's manager.
class AudioMixerRuntimeTest : public AudioKitTest
{
protected:
    // The mixer was created on the manager's FMOD system, so it is deleted before the base class
    // takes its own state down. Deleting null is harmless when a test never made one.
    void TearDown() override
    {
        delete m_Mixer;
        m_Mixer = nullptr;
        AudioKitTest::TearDown();
    }

    // Builds the constant and creates the mixer, returning null if the constant is refused. Call
    // it once per test: TearDown deletes just the mixer that m_Mixer points to last.
    AudioMixerMemory* Make(MixerRuntimeTestConstant& c, int start = 0, bool suspend = false)
    {
        c.Build();
        m_Storage = c.Storage();
        m_Mixer = AudioMixerMemory::Create(m_Storage.data(), c.bytes.size(), m_Manager->GetFMODSystem(), start, suspend);
        return m_Mixer;
    }

    // The mixer's master routed to the output, as its asset would.
    void Route()
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(FMOD_OK, m_Manager->GetChannelGroup_FX_UseVolume()->addGroup(m_Mixer->GetGroup(0)));
    }

    // A mono sound at the output rate (one sound frame per output frame), playing in the group.
    FMOD::Channel* PlaySamples(const std::vector<float>& mono, FMOD::ChannelGroup* group, FMOD_MODE mode = FMOD_LOOP_OFF)
    {
        // The samples are opened as raw memory with no file header, so FMOD learns the layout from
        // this structure alone. The length is in bytes: 2048 mono frames are 8192.
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = (int)sizeof(ex);
        ex.length = (unsigned int)(mono.size() * sizeof(float));
        ex.numchannels = 1;
        ex.defaultfrequency = m_Manager->GetOutputSampleRate();
        ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        FMOD::System* system = m_Manager->GetFMODSystem();
        FMOD::Sound* sound = nullptr;
        // The checks are EXPECT and not ASSERT because the function returns a value, and ASSERT
        // needs a void function.
        EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(mono.data()), mode | FMOD_OPENMEMORY | FMOD_OPENRAW, &ex, &sound));
        FMOD::Channel* channel = nullptr;
        // Started paused, so that no frame is mixed before the channel sits in its group.
        // Unpausing comes last, and the first frame heard is then frame 0 of the sound, which the
        // ramp tests count on.
        EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        EXPECT_EQ(FMOD_OK, channel->setChannelGroup(group));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        return channel;
    }

    AudioMixerMemory* m_Mixer = nullptr;
    // The words behind the pointer given to Create. As a member they outlive Make and stay in
    // place while the mixer is in use.
    std::vector<uint64_t> m_Storage;
};
}

// The ramp a test sound holds: frame i is (i + 1) / 8192, read between frames as a line.
std::vector<float> MixerRuntimeTestRamp(size_t frames)
{
    // Starting at 1 / 8192 and not at 0 lets a test tell the first frame from silence. Dividing by
    // a power of two keeps each value exact in a float for the lengths used here.
    std::vector<float> ramp(frames);
    for (size_t i = 0; i < frames; ++i)
        ramp[i] = (float)(i + 1) / 8192.0f;
    return ramp;
}

TEST(AudioMixerNumbers, DbToGainIsTheQuadraticPowerOfTwoOfTheAudioManager)
{
    // 10^(dB / 20) as 2^x, x = dB log2(10) / 20, by 2^i (1 + 0.6822701 f + 0.31772992 f^2).
    for (float dB = -80.0f; dB <= 24.0f; dB += 0.25f)
    {
        // For -3.0103 dB, x is about -0.5, so i = -1 and f = 0.5, giving 2^-1 * (1 + 0.5 *
        // (0.68227 + 0.15886)) = 0.71028. Taking the floor keeps f between 0 and 1 for negative
        // levels too.
        const float x = dB * 0.166096404744368f;
        const double i = std::floor((double)x), f = (double)x - i;
        const double expected = std::ldexp(1.0 + f * (0.6822701 + f * 0.31772992), (int)i);
        // Two bounds with different jobs: one part in a million against the quadratic pins the
        // formula itself, and 0.61 percent against the true power bounds how far that formula
        // strays.
        EXPECT_NEAR(expected, AudioMixerFastDbToGain(dB), expected * 1e-6) << dB;
        EXPECT_NEAR(std::pow(10.0, dB / 20.0), AudioMixerFastDbToGain(dB), std::pow(10.0, dB / 20.0) * 0.0061) << dB;
    }
    // Half power: the quadratic's 0.71028 (the exact value is 0.70711, a cubic's 0.70698).
    EXPECT_NEAR(0.71028f, AudioMixerFastDbToGain(-3.0103f), 0.000005f);
    // Compared for exact equality, so the mixer and the audio manager have to agree to the last
    // bit.
    EXPECT_EQ(AudioManager::MixerFastExp2(-3.0103f * 0.166096404744368f), AudioMixerFastDbToGain(-3.0103f));
    // The applied level is silent at -80 dB and below.
    EXPECT_EQ(0.0f, AudioMixerDbToGain(-80.0f));
    // The fast conversion gives about 0.0001 at -80 dB, so the silence comes from a cut-off in
    // this function and not from the curve.
    EXPECT_EQ(0.0f, AudioMixerDbToGain(-200.0f));
    EXPECT_GT(AudioMixerDbToGain(-79.99f), 0.0f);
}

TEST(AudioMixerNumbers, TransitionCurvesZeroToFive)
{
    struct Case { int type; float t; float weight; };
    // Type 0 is linear, type 1 is 3t^2 - 2t^3 held to 0 and 1 outside the range, and types 2 and 3
    // match t^2 and the square root of t at these points. Type 4 steps just after the start and
    // type 5 at the end. Types outside 0 to 5 give a weight of 0. For type 1 at 0.25 the weight is
    // 0.1875 - 0.03125 = 0.15625.
    const Case cases[] = {
        {0, 0.25f, 0.25f}, {0, 1.0f, 1.0f},
        {1, 0.25f, 3 * 0.0625f - 2 * 0.015625f}, {1, 0.5f, 0.5f}, {1, 1.5f, 1.0f}, {1, -0.5f, 0.0f},
        {2, 0.5f, 0.25f}, {2, 1.0f, 1.0f},
        {3, 0.25f, 0.5f}, {3, 1.0f, 1.0f},
        {4, 0.0f, 0.0f}, {4, 0.000000001f, 0.0f}, {4, 0.00001f, 1.0f},
        {5, 0.0f, 0.0f}, {5, 0.999f, 0.0f}, {5, 1.0f, 1.0f},
        {6, 0.5f, 0.0f}, {-1, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.weight, AudioMixerTransitionWeight(c.type, c.t)) << c.type << " at " << c.t;
}

TEST(AudioMixerNumbers, DuckVolumeFollowsItsFormulasOnATestSignal)
{
    // The formulas, worked out here in double precision: a 440 Hz tone ducked by a side chain
    // that is loud for a block and silent for the next nineteen.
    const int rate = 48000, channels = 2;
    const unsigned int frames = 512;
    // In order of use below: threshold in dB, ratio, attack and release in seconds, make-up gain
    // in dB, knee in dB, and the share of the side chain in the level. A share of 1 means the tone
    // itself does not count towards the level.
    const double params[7] = {-20.0, 4.0, 0.01, 0.05, 3.0, 6.0, 1.0};
    AudioMixerDuckState state = {};
    for (int i = 0; i < 7; ++i)
        state.parameters[i] = (float)params[i];
    // The envelope, the gain, its step and the countdown live outside the block loop because the
    // state given to the ducker carries over from block to block as well.
    double e = 0.0, g = 0.0, s = 0.0;
    int k = 0;
    // The coefficient that leaves about 1 percent of the distance after seconds * rate * channels
    // updates: here 0.01 * 48000 * 2 = 960 for the attack and 4800 for the release.
    const double a = 1.0 - std::pow(0.00999999, 1.0 / (params[2] * rate * channels));
    const double r = 1.0 - std::pow(0.00999999, 1.0 / (params[3] * rate * channels));
    const double m = std::pow(10.0, 0.05 * params[4]);
    // The threshold turned into a factor on power: at -20 dB it is 100, so the ratio below reaches
    // 1 when the envelope's power is 0.01.
    const double T = std::pow(10.0, -0.1 * params[0]);
    const double K = std::pow(10.0, -0.1 * params[5]);
    const double slope = 1.0 / params[1] - 1.0;
    std::vector<float> in(frames * channels), sc(frames * channels), out(frames * channels);
    double minimumGain = 10.0;
    for (int block = 0; block < 20; ++block)
    {
        for (unsigned int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
            {
                // Time runs on across blocks, so the tone has no jump at a block edge. The side
                // chain's phase is shifted per channel, which makes the choice of the louder
                // channel matter.
                const double time = (double)(block * frames + f) / rate;
                in[f * channels + c] = (float)(0.3 * std::sin(2 * M_PI * 440.0 * time));
                sc[f * channels + c] = block == 0 ? (float)(0.9 * std::sin(2 * M_PI * 97.0 * time + c)) : 0.0f;
            }
        AudioMixerDuckProcess(state, in.data(), sc.data(), out.data(), frames, channels, rate);
        for (unsigned int f = 0; f < frames; ++f)
        {
            // A small floor under the level. During the silent blocks the envelope falls towards
            // it, and 100 * 1e-11 is far below the knee, so the target returns to the make-up
            // gain.
            double level = 1e-11;
            for (int c = 0; c < channels; ++c)
            {
                const double x = in[f * channels + c], v = x + (sc[f * channels + c] - x) * params[6];
                level = std::max(level, v * v);
            }
            // One update per frame, from the louder channel's power. It uses the attack
            // coefficient while the level is above the envelope and the release coefficient
            // otherwise.
            e += (level - e) * (level > e ? a : r) + 1e-16;
            // A new target is worked out every eight frames. That frame sets the countdown to 8
            // and takes the first step, and the seven frames that follow count it down to 1, so
            // the eight steps of one eighth each land on the target.
            if (k - 1 > 0)
            {
                --k;
                g += s;
            }
            else
            {
                const double ratio = T * e;
                double target;
                if (ratio < K)
                    target = m;
                else if (ratio < 1.0 / K)
                {
                    // The knee joins both neighbours without a jump. At its lower end the excess
                    // is 0 and the gain is the make-up gain. At its upper end the excess is 12 dB
                    // and the exponent is 144 * -0.75 * 0.5 * 0.025 / 6 = -0.225, the same as
                    // (10^0.6)^(-0.375) in the branch above the knee.
                    const double over = 10.0 * std::log10(ratio) + params[5];
                    target = m * std::pow(10.0, over * over * slope * 0.5 * 0.025 / params[5]);
                }
                else
                    target = m * std::pow(ratio, slope * 0.5);
                s = (target - g) * 0.125;
                k = 8;
                g += s;
            }
            minimumGain = std::min(minimumGain, g);
            // The tolerance scales with the gain, and the small constant covers samples near the
            // tone's zero crossings.
            for (int c = 0; c < channels; ++c)
                ASSERT_NEAR(in[f * channels + c] * g, out[f * channels + c], 2e-4 * std::fabs(g) + 1e-6)
                    << "block " << block << " frame " << f;
        }
    }
    EXPECT_LT(minimumGain, 0.6 * m) << "the loud side chain ducked the tone";
    EXPECT_NEAR(m, state.gain, 0.05 * m) << "released back to the make-up gain";
}

TEST(AudioMixerNumbers, FadersRampMeterAndCountDownAsTheirFlagsSay)
{
    // A rate of 1000 makes one block of 100 frames last exactly a tenth of a second, so the times
    // below can be counted in blocks.
    const int rate = 1000, channels = 2;
    const unsigned int frames = 100;
    std::vector<float> in(frames * channels, 0.5f), out(frames * channels);
    struct Case { uint32_t flags; float current, target; float firstGain, lastGain; };
    // A ramp takes its first step before the first frame and reaches the target on the last one:
    // from 1 to 0.5 over 100 frames the gains run from 0.995 to 0.5. Without the gain flag the
    // input passes unchanged, whatever the two gains say.
    const Case cases[] = {
        {AudioMixerFaderState::kApplyGain, 1.0f, 0.5f, 1.0f - 0.5f / frames, 0.5f}, // a ramp over the block
        // Around the 0.001 step, with values a float holds exactly: 2^-10 short of it is held,
        // 33 / 32768 past it ramps.
        {AudioMixerFaderState::kApplyGain, 0.5f, 0.5f + 0.0009765625f, 0.5f, 0.5f},
        {AudioMixerFaderState::kApplyGain, 0.5f, 0.5f + 0.001007080078125f, 0.5f + 0.001007080078125f / frames, 0.5f + 0.001007080078125f},
        {0, 0.25f, 0.5f, 1.0f, 1.0f},                                             // no gain applied
    };
    for (const Case& c : cases)
    {
        AudioMixerFaderState state = {};
        AudioMixerFaderSetRate(state, rate);
        state.flags = c.flags;
        state.currentGain = c.current;
        state.targetGain = c.target;
        AudioMixerFaderProcess(state, in.data(), out.data(), frames, channels);
        // The first sample of the first channel and the last sample of the second, which covers
        // both ends of the ramp and both channels.
        EXPECT_NEAR(0.5f * c.firstGain, out[0], 1e-6f) << c.flags << " " << c.target;
        EXPECT_NEAR(0.5f * c.lastGain, out[(frames - 1) * channels + 1], 1e-6f) << c.flags << " " << c.target;
    }

    // Meters: a one-pole mean square, a peak held two seconds then decaying, a falling peak.
    AudioMixerFaderState meter = {};
    AudioMixerFaderSetRate(meter, rate);
    meter.flags = AudioMixerFaderState::kMeter;
    AudioMixerFaderProcess(meter, in.data(), out.data(), frames, channels);
    // The field holds the mean square, not its root. After 0.3 seconds 1 percent of the distance
    // is left, so after this block of 0.1 seconds the value is 0.25 * (1 - 0.01^(1/3)), about
    // 0.196.
    const double coefficient = 1.0 - std::pow(0.01, 1.0 / (0.3 * rate));
    EXPECT_NEAR(0.25 * (1.0 - std::pow(1.0 - coefficient, (double)frames)), meter.rms[0], 1e-5);
    EXPECT_FLOAT_EQ(0.5f, meter.peak[1]);
    EXPECT_FLOAT_EQ(0.5f, meter.meterPeak[1]);
    std::vector<float> silence(frames * channels, 0.0f);
    for (int block = 0; block < 20; ++block) // two seconds of silence: the peak is held
        AudioMixerFaderProcess(meter, silence.data(), out.data(), frames, channels);
    EXPECT_FLOAT_EQ(0.5f, meter.peak[0]);
    // Unlike the held peak, this one starts to fall at once, by a factor of ten every 1.7 seconds:
    // after two seconds 0.5 has become about 0.033.
    EXPECT_NEAR(0.5 * std::pow(0.1, 2000.0 / (1.7 * rate)), meter.meterPeak[0], 1e-4 * meter.meterPeak[0]);
    // The first block past the two-second hold. The peak drops at 10 dB per second, so a tenth of
    // a second takes 0.5 to about 0.446.
    AudioMixerFaderProcess(meter, silence.data(), out.data(), frames, channels);
    EXPECT_NEAR(0.5 * std::pow(10.0, -0.5 * frames / rate), meter.peak[0], 1e-5) << "then it decays";

    // Level tracking: the block's peak power, and a countdown that stops at 0.
    AudioMixerFaderState level = {};
    level.flags = AudioMixerFaderState::kTrackLevel;
    // The countdown is in frames: 150 - 100 leaves 50, and the next block stops at 0 instead of
    // reaching -50. The value -1 is a marker, which is why it has to survive a block unchanged.
    level.countdown = 150;
    AudioMixerFaderProcess(level, in.data(), out.data(), frames, channels);
    EXPECT_FLOAT_EQ(0.25f, level.level);
    EXPECT_EQ(50, level.countdown);
    AudioMixerFaderProcess(level, silence.data(), out.data(), frames, channels);
    EXPECT_EQ(0.0f, level.level);
    EXPECT_EQ(0, level.countdown);
    level.countdown = -1;
    AudioMixerFaderProcess(level, silence.data(), out.data(), frames, channels);
    EXPECT_EQ(-1, level.countdown) << "a suspended master does not count";
}

TEST_F(AudioMixerRuntimeTest, DamagedConstantsAreRefusedWithTheirReason)
{
    // Damage comes in two stages. The first function edits the lists before Build, for bad indices
    // in a well-formed layout, and the second edits the finished bytes or the size, for broken
    // offsets and counts.
    struct Case { const char* reason; std::function<void(MixerRuntimeTestConstant&)> bend; std::function<void(MixerRuntimeTestConstant&, size_t&)> after; };
    auto setOffset = [](MixerRuntimeTestConstant& c, size_t field, int64_t value) { std::memcpy(c.bytes.data() + field, &value, 8); };
    // The cases sit on the edges: with five values, index 5 is the first one out of range, and
    // dropping one byte cuts the last snapshot's values because Build places them last. INT64_MAX
    // would overflow if simply added to a position. The loop case joins groups 2 and 3 to each
    // other, beside a valid master, so a check for a single master alone would not find it.
    const Case cases[] = {
        {"its header does not fit", nullptr, [](MixerRuntimeTestConstant&, size_t& size) { size = sizeof(AudioMixerConstant) - 1; }},
        {"a snapshot's values lie outside it", nullptr, [](MixerRuntimeTestConstant&, size_t& size) { --size; }},
        {"the groups lie outside it", nullptr, [&](MixerRuntimeTestConstant& c, size_t&) { setOffset(c, c.groupsField, (int64_t)c.bytes.size()); }},
        {"the groups lie outside it", nullptr, [&](MixerRuntimeTestConstant& c, size_t&) { setOffset(c, c.groupsField, -64); }},
        {"the snapshots lie outside it", nullptr, [&](MixerRuntimeTestConstant& c, size_t&) { setOffset(c, c.snapshotsField, INT64_MAX); }},
        {"the groups lie outside it", nullptr, [&](MixerRuntimeTestConstant& c, size_t&) { uint32_t n = 1000000; std::memcpy(c.bytes.data(), &n, 4); }},
        {"a group's parent is out of range", [](MixerRuntimeTestConstant& c) { c.groups[1].parent = 5; }, nullptr},
        {"a group's parent is out of range", [](MixerRuntimeTestConstant& c) { c.groups[1].parent = -2; }, nullptr},
        {"the groups' parents form a loop", [](MixerRuntimeTestConstant& c) { c.groups.push_back({"Loop", 3, 0, 1, 0}); c.groups.push_back({"Back", 2, 0, 1, 0}); }, nullptr},
        {"it has no single master group", [](MixerRuntimeTestConstant& c) { c.groups[1].parent = -1; }, nullptr},
        {"a group's parameter index is out of range", [](MixerRuntimeTestConstant& c) { c.groups[1].volume = 5; }, nullptr},
        {"an effect's send target is out of range", [](MixerRuntimeTestConstant& c) { c.effects = {{kAudioMixerSend, 1, 1, 4, {}, 0}}; }, nullptr},
        {"an effect's parameter index is out of range", [](MixerRuntimeTestConstant& c) { c.effects = {{kAudioMixerReceive, 1, -1, -1, {5}, 0}}; }, nullptr},
        {"a snapshot's value count differs from the parameter count", [](MixerRuntimeTestConstant& c) { c.snapshots[1].values.pop_back(); }, nullptr},
        {"an exposed parameter index is out of range", [](MixerRuntimeTestConstant& c) { c.exposed = {5}; }, nullptr},
        {"a group name is not terminated", nullptr, [](MixerRuntimeTestConstant& c, size_t&) {
             // Cuts the name bytes to "Mas", which leaves the first name without its terminator.
             uint32_t size = 3; std::memcpy(c.bytes.data() + offsetof(AudioMixerConstant, groupNamesSize), &size, 4); }},
    };
    for (const Case& c : cases)
    {
        MixerRuntimeTestConstant constant = MixerRuntimeTestTwoGroups();
        if (c.bend)
            c.bend(constant);
        constant.Build();
        // The size is a separate variable so that a case can shorten what Create is told without
        // shrinking the bytes behind it.
        size_t size = constant.bytes.size();
        if (c.after)
            c.after(constant, size);
        // Copied after the second stage, so the bent bytes are the ones that Create reads.
        std::vector<uint64_t> storage = constant.Storage();
        // A new capture for each case keeps one case's message from satisfying the next.
        LogCapture log;
        log.ForbidUnexpected();
        log.Expect(kLogTypeError, std::string("AudioMixer: the mixer data is damaged (") + c.reason + ")");
        EXPECT_EQ(nullptr, AudioMixerMemory::Create(storage.data(), size, m_Manager->GetFMODSystem(), 0, false)) << c.reason;
        EXPECT_TRUE(log.Verify()) << c.reason;
    }
    // The whole constant, to its last byte, is accepted.
    MixerRuntimeTestConstant whole = MixerRuntimeTestTwoGroups();
    LogCapture log;
    log.ForbidAll();
    ASSERT_NE(nullptr, Make(whole));
    EXPECT_TRUE(log.Verify());
}

TEST_F(AudioMixerRuntimeTest, GroupsHangUnderTheParkingGroupAndTheirParents)
{
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    ASSERT_NE(nullptr, Make(c));
    char name[32] = {};
    FMOD::ChannelGroup* parent = nullptr;
    // The parent chain is music, master, mute group. The last link is the one that Route replaces
    // when it adds the master to the output's group.
    ASSERT_EQ(FMOD_OK, m_Mixer->GetMuteGroup()->getName(name, sizeof(name)));
    EXPECT_STREQ("MuteGroup", name);
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(0)->getName(name, sizeof(name)));
    EXPECT_STREQ("Master", name);
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(0)->getParentGroup(&parent));
    EXPECT_EQ(m_Mixer->GetMuteGroup(), parent);
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(1)->getName(name, sizeof(name)));
    EXPECT_STREQ("Music", name);
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(1)->getParentGroup(&parent));
    EXPECT_EQ(m_Mixer->GetGroup(0), parent);
    // The master's fader meters as well as applying its gain, while the group below it just
    // applies its gain.
    EXPECT_EQ((uint32_t)(AudioMixerFaderState::kApplyGain | AudioMixerFaderState::kMeter), m_Mixer->GetVUState(0).flags);
    EXPECT_EQ((uint32_t)AudioMixerFaderState::kApplyGain, m_Mixer->GetVUState(1).flags);
    // Parked, the master is not heard.
    PlayConstant(m_Mixer->GetGroup(1));
    for (float v : MixBlock())
        ASSERT_EQ(0.0f, v);
}

TEST_F(AudioMixerRuntimeTest, EffectsThatCannotBeMadeAreReported)
{
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    c.pluginNames = {"Nowhere Reverb"};
    // Three ways to fail: a built-in type that FMOD does not create, a plugin type whose index
    // past the first plugin number selects a name that is not registered, and a send with no
    // target.
    c.effects = {{7, 0, -1, -1, {}, 0}, {kAudioMixerFirstPluginName, 1, -1, -1, {}, 0}, {kAudioMixerSend, 1, -1, 4, {}, 0}};
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeError, "Could not initialise internal audio effect");
    log.Expect(kLogTypeError, "AudioMixer: Instantiation of DSP effect of type 7 failed. The target platform does not seem to support it.\n");
    log.Expect(kLogTypeError, "Audio effect Nowhere Reverb could not be found. Check that the project contains the correct native "
                              "audio plugin libraries and that the importer settings are set up correctly.");
    log.Expect(kLogTypeError, "AudioMixer: Instantiation of DSP effect of type 1000 failed. The target platform does not seem to support it.\n");
    log.Expect(kLogTypeError, "AudioMixer: Instantiation of DSP effect of type -3 failed. The target platform does not seem to support it.\n");
    // A failed effect does not stop the mixer from being made. Its slot stays with a null DSP, so
    // the indices of the other effects do not shift.
    ASSERT_NE(nullptr, Make(c));
    EXPECT_TRUE(log.Verify());
    for (int e = 0; e < 3; ++e)
        EXPECT_EQ(nullptr, m_Mixer->GetEffectDSP(e));
}

TEST_F(AudioMixerRuntimeTest, SnapshotsTransitionsAndExposedParametersReachTheGroups)
{
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    // Music pitch steps at the end of a transition, whatever the snapshot's own curve.
    c.snapshots[0].overrideIndices = {3};
    // The override sits in snapshot 0, the one the first transition goes to, and the target's
    // curves are the ones that apply.
    c.snapshots[0].overrideTypes = {5};
    ASSERT_NE(nullptr, Make(c, 7)); // clamped to the last snapshot
    EXPECT_EQ(1, m_Mixer->GetCurrentSnapshot());
    EXPECT_NEAR(0.5f, m_Mixer->GetVUState(0).targetGain, 0.0005f);
    EXPECT_NEAR(AudioMixerFastDbToGain(-20.0f), m_Mixer->GetVUState(1).targetGain, 1e-7f);
    EXPECT_FLOAT_EQ(0.5f, m_Mixer->GetGroupPitch(1));
    Route();
    PlayConstant(m_Mixer->GetGroup(0));
    MixBlock(); // the faders ramp from a gain of 1 to their targets over the first block
    for (float v : MixBlock())
        ASSERT_NEAR(0.25f, v, 0.00025f);

    m_Mixer->TransitionToSnapshot(0, 1.0f);
    struct Step { float dt; float masterDb; float musicPitch; };
    // Progress adds up over the updates: 0.25, 0.75, 1 and then beyond the end, where the values
    // stay put. The master's level follows a line from -6.0206 dB to 0, while the pitch keeps 0.5
    // until progress reaches 1.
    const Step steps[] = {{0.25f, -6.0206f * 0.75f, 0.5f}, {0.5f, -6.0206f * 0.25f, 0.5f}, {0.25f, 0.0f, 1.0f}, {0.25f, 0.0f, 1.0f}};
    for (const Step& s : steps)
    {
        m_Mixer->Update(s.dt, 0.0f);
        EXPECT_NEAR(s.masterDb, m_Mixer->GetCurrentValue(0), 1e-4f);
        EXPECT_FLOAT_EQ(s.musicPitch, m_Mixer->GetGroupPitch(1));
    }
    EXPECT_NEAR(1.0f, m_Mixer->GetVUState(0).targetGain, 0.001f);

    // Slot 0 is parameter 2, the music volume, and it takes precedence over the snapshot's value
    // until cleared. Either change reaches the fader at the next Update, not at the call.
    m_Mixer->SetExposedParameter(0, -12.0f);
    m_Mixer->Update(0.1f, 0.0f);
    EXPECT_NEAR(AudioMixerFastDbToGain(-12.0f), m_Mixer->GetVUState(1).targetGain, 1e-6f);
    m_Mixer->ClearExposedParameter(0);
    m_Mixer->Update(0.1f, 0.0f);
    EXPECT_NEAR(1.0f, m_Mixer->GetVUState(1).targetGain, 0.001f);

    // A plain blend: halfway between the two snapshots' values.
    m_Mixer->BlendSnapshots(0, 1, 2.0f);
    m_Mixer->Update(1.0f, 0.0f);
    EXPECT_NEAR(-10.0f, m_Mixer->GetCurrentValue(2), 1e-5f);
    EXPECT_NEAR(0.75f, m_Mixer->GetCurrentValue(3), 1e-6f);
}

TEST_F(AudioMixerRuntimeTest, ASendFeedsItsReceiveAndASilentSendIsBypassed)
{
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    // Effect 0 receives on the master, and effect 1, on the music, sends to it with its level at
    // parameter 4.
    c.effects = {{kAudioMixerReceive, 0, -1, -1, {}, 0}, {kAudioMixerSend, 1, 0, 4, {}, 0}};
    c.snapshots[0].values = {0.0f, 1.0f, 0.0f, 1.0f, -80.0f}; // the send silent
    c.snapshots[1].values = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f};   // the send at 0 dB
    ASSERT_NE(nullptr, Make(c, 1));
    ASSERT_NE(nullptr, m_Mixer->GetEffectDSP(0));
    ASSERT_NE(nullptr, m_Mixer->GetEffectDSP(1));
    Route();
    // The constant is 0.5, so the direct path and the send at 0 dB add up to 1.0 in the master.
    // With the send silent, the direct 0.5 remains.
    PlayConstant(m_Mixer->GetGroup(1));
    MixBlock();
    for (float v : MixBlock())
        ASSERT_NEAR(1.0f, v, 1e-6f) << "the music and its send";
    // The send's level to -80 dB: silent, and bypassed.
    m_Mixer->TransitionToSnapshot(0, 0.0f);
    m_Mixer->Update(0.0f, 0.0f);
    EXPECT_EQ(0.0f, m_Mixer->GetEffectWetLevel(1));
    bool bypassed = false;
    ASSERT_EQ(FMOD_OK, m_Mixer->GetEffectDSP(1)->getBypass(&bypassed));
    EXPECT_TRUE(bypassed);
    ASSERT_EQ(FMOD_OK, m_Mixer->GetEffectDSP(0)->getBypass(&bypassed));
    EXPECT_FALSE(bypassed) << "a receive is never bypassed";
    for (float v : MixBlock())
        ASSERT_NEAR(0.5f, v, 1e-6f);
}

TEST_F(AudioMixerRuntimeTest, ASilentMasterSuspendsAfterOneSecondAndResumesWhenSomethingPlays)
{
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    ASSERT_NE(nullptr, Make(c, 0, true));
    Route();
    FMOD::Channel* voice = PlayConstant(m_Mixer->GetGroup(1));
    for (int i = 0; i < 4; ++i)
    {
        MixBlock();
        m_Mixer->Update(256.0f / 48000.0f, 0.001f);
        EXPECT_FALSE(m_Mixer->IsSuspended());
    }
    ASSERT_EQ(FMOD_OK, voice->stop());
    const int rate = m_Manager->GetOutputSampleRate();
    const int blocks = (rate + 255) / 256; // the first block count that covers one second
    // The one second is counted in mixed frames. At 48000 Hz, 187 silent blocks cover 47872
    // frames, which is 128 short, and block 188 passes the second. The loop stops one block early,
    // so the suspension has to come on exactly that block.
    for (int i = 1; i < blocks; ++i)
    {
        MixBlock();
        m_Mixer->Update(256.0f / rate, 0.001f);
        ASSERT_FALSE(m_Mixer->IsSuspended()) << "after " << i << " silent blocks";
    }
    MixBlock();
    m_Mixer->Update(256.0f / rate, 0.001f);
    EXPECT_TRUE(m_Mixer->IsSuspended()) << "after " << blocks << " silent blocks";
    // Suspended, the master's head is switched off (the group itself is not paused).
    FMOD::DSP* head = nullptr;
    // Checking both states tells the two ways of silencing a group apart: callers that look at the
    // group's pause state see no change.
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(0)->getDSPHead(&head));
    bool active = true, paused = true;
    ASSERT_EQ(FMOD_OK, head->getActive(&active));
    EXPECT_FALSE(active);
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(0)->getPaused(&paused));
    EXPECT_FALSE(paused);

    // A sound started while the head is off is not mixed at all until the update resumes the
    // master: then it is heard from its first frame.
    const std::vector<float> ramp = MixerRuntimeTestRamp(2048);
    PlaySamples(ramp, m_Mixer->GetGroup(1));
    for (float v : MixBlock())
        ASSERT_EQ(0.0f, v);
    // The marker -1 shows that the suspended state was entered, and a block mixed meanwhile leaves
    // it alone.
    EXPECT_EQ(-1, m_Mixer->GetVUState(0).countdown) << "the fader did not run";
    // The resume happens in Update, so a sound started in a suspended mixer waits for the next
    // call. The countdown is then set back to a full second.
    m_Mixer->Update(0.0f, 0.001f);
    EXPECT_FALSE(m_Mixer->IsSuspended());
    ASSERT_EQ(FMOD_OK, head->getActive(&active));
    EXPECT_TRUE(active);
    EXPECT_EQ(rate, m_Mixer->GetVUState(0).countdown);
    // The output is interleaved stereo, so index 2f is the left sample of frame f. Both faders are
    // at 0 dB, which lets the ramp come through unscaled, and a match from its first value shows
    // that no frame was lost while the head was off.
    const std::vector<float> resumed = MixBlock();
    for (size_t f = 0; f < 256; ++f)
        ASSERT_NEAR(ramp[f], resumed[2 * f], 1e-7f) << f;
}

TEST_F(AudioMixerRuntimeTest, ADuckerOnTheMasterDucksByWhatAGroupSendsIt)
{
    // Master with a ducker whose threshold is parameter 5; "Voice" sends to it at 0 dB.
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    // Shares the music's volume and pitch parameters, so both groups play at 0 dB and pitch 1.
    c.groups.push_back({"Voice", 0, 2, 3, 0});
    c.valueCount = 6;
    c.snapshots = {{{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -30.0f}, 0, {}, {}}};
    c.exposed = {};
    // The ducker's first parameter is bound to value 5 and its others keep their defaults. The
    // send targets the ducker itself, which makes the voice its side chain.
    c.effects = {{kAudioMixerDuckVolume, 0, -1, -1, {5}, 0}, {kAudioMixerSend, 2, 0, 4, {}, 0}};
    ASSERT_NE(nullptr, Make(c));
    FMOD::DSP* ducker = m_Mixer->GetEffectDSP(0);
    ASSERT_NE(nullptr, ducker);
    float threshold = 0.0f;
    ASSERT_EQ(FMOD_OK, ducker->getParameter(0, &threshold, nullptr, 0));
    EXPECT_FLOAT_EQ(-30.0f, threshold) << "the snapshot's value reached the ducker";
    Route();
    PlayConstant(m_Mixer->GetGroup(1));
    PlayConstant(m_Mixer->GetGroup(2));

    // The same ducker run here on what the master sums (music and voice) and what the voice sends.
    AudioMixerDuckState reference = {};
    for (int i = 0; i < kAudioMixerDuckParameterCount; ++i)
        reference.parameters[i] = AudioMixerDuckParameters()[i].defaultval;
    reference.parameters[0] = -30.0f;
    // Each group plays a constant 0.5, so the master sums to 1.0 while the side chain gets the
    // voice's 0.5 alone.
    std::vector<float> sum(256 * 2, 1.0f), sent(256 * 2, 0.5f), expected(256 * 2);
    // The reference and the mixer advance in step, one block each. Their envelopes depend on all
    // that came before, so a block mixed ahead of this loop would put the two out of line.
    for (int block = 0; block < 4; ++block)
    {
        AudioMixerDuckProcess(reference, sum.data(), sent.data(), expected.data(), 256, 2, m_Manager->GetOutputSampleRate());
        const std::vector<float> out = MixBlock();
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(expected[i], out[i], 1e-5f) << "block " << block << " sample " << i;
    }
    EXPECT_LT(expected.back(), 0.9f) << "ducked";
}

TEST_F(AudioMixerRuntimeTest, StepAtStartTakesTheTargetOnceTheProgressPassesItsThreshold)
{
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    c.snapshots[1].type = 4;
    // The music volume steps at the end instead: the neighbour rule, at the same progress.
    c.snapshots[1].overrideIndices = {2};
    c.snapshots[1].overrideTypes = {5};
    ASSERT_NE(nullptr, Make(c));
    m_Mixer->TransitionToSnapshot(1, 1.0f);
    struct Step { float dt; float master; float music; };
    // Each step adds to the progress, so the third one reaches 1.5e-9 although neither small step
    // alone passes 1e-9 by that much.
    const Step steps[] = {
        {0.0f, 0.0f, 0.0f},            // progress 0
        {0.5e-9f, 0.0f, 0.0f},         // 0.5e-9: not past 1e-9
        {1.0e-9f, -6.0206f, 0.0f},     // 1.5e-9: the target at once; step at end still waits
        {1.0f, -6.0206f, -20.0f},      // the end
    };
    for (const Step& s : steps)
    {
        m_Mixer->Update(s.dt, 0.0f);
        // Exact equality holds because a step takes one snapshot's value or the other's, with no
        // blend to round.
        EXPECT_EQ(s.master, m_Mixer->GetCurrentValue(0)) << s.dt;
        EXPECT_EQ(s.music, m_Mixer->GetCurrentValue(2)) << s.dt;
    }
    EXPECT_NEAR(AudioMixerFastDbToGain(-6.0206f), m_Mixer->GetVUState(0).targetGain, 1e-7f) << "and it reached the fader";
}

TEST_F(AudioMixerRuntimeTest, GroupPitchIsHeardAndTheFadersGainReachesTheKitsAudibility)
{
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    // The send level differs from the default constant, but with no send effect it changes nothing
    // here.
    c.snapshots[1].values = {-6.0206f, 1.0f, -20.0f, 0.5f, 0.0f};
    ASSERT_NE(nullptr, Make(c, 1));
    Route();
    const std::vector<float> ramp = MixerRuntimeTestRamp(4096);
    FMOD::Channel* voice = PlaySamples(ramp, m_Mixer->GetGroup(1));
    float pitch = 0.0f;
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(1)->getPitch(&pitch));
    EXPECT_EQ(0.5f, pitch);
    MixBlock(); // the faders ramp to their gains over the first block
    // The voice passes through the music's fader and then the master's, so their gains multiply:
    // about 0.5 * 0.1 = 0.05.
    const float gain = AudioMixerFastDbToGain(-6.0206f) * AudioMixerFastDbToGain(-20.0f);
    const std::vector<float> out = MixBlock();
    for (size_t f = 0; f < 256; ++f)
    {
        // Half a sound frame per output frame: frame 256 + f of the output reads (256 + f) / 2.
        const double position = 0.5 * (double)(256 + f);
        // The second block starts 256 output frames in, which at half pitch is sound frame 128,
        // with the value 129 / 8192. The next output frame reads 128.5, halfway along the line to
        // 130 / 8192.
        ASSERT_NEAR((position + 1.0) / 8192.0 * gain, out[2 * f], 1e-7) << f;
    }
    float audibility = 0.0f;
    ASSERT_EQ(FMOD_OK, voice->getAudibility(&audibility));
    EXPECT_NEAR(gain, audibility, 1e-6f);

    // Back to the first snapshot: pitch 1 and full audibility.
    m_Mixer->TransitionToSnapshot(0, 0.0f);
    m_Mixer->Update(0.0f, 0.0f);
    ASSERT_EQ(FMOD_OK, m_Mixer->GetGroup(1)->getPitch(&pitch));
    EXPECT_EQ(1.0f, pitch);
    // No block is mixed between the update and this read, so the audibility follows the new target
    // gains at once and does not wait for the faders to ramp.
    ASSERT_EQ(FMOD_OK, voice->getAudibility(&audibility));
    EXPECT_NEAR(1.0f, audibility, 1e-6f);
}

TEST_F(AudioMixerRuntimeTest, ABuiltInEffectsWetLevelSplitsWhatIsHeardBetweenItAndTheDryPath)
{
    // A low-pass (type 3) on the music with its wet level at parameter 4 and its cutoff at 5, and a
    // plain mixer unit (type -1 makes type 1) on the master.
    MixerRuntimeTestConstant c = MixerRuntimeTestTwoGroups();
    c.valueCount = 6;
    c.exposed = {};
    c.effects = {{3, 1, -1, 4, {5}, 0}, {-1, 0, -1, -1, {}, 0}};
    // The three snapshots differ just in value 4, the wet level: about half, silent and full.
    c.snapshots = {{{0.0f, 1.0f, 0.0f, 1.0f, -6.0206f, 100.0f}, 0, {}, {}},
                   {{0.0f, 1.0f, 0.0f, 1.0f, -80.0f, 100.0f}, 0, {}, {}},
                   {{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 100.0f}, 0, {}, {}}};
    LogCapture log;
    log.ForbidAll();
    ASSERT_NE(nullptr, Make(c));
    EXPECT_TRUE(log.Verify());
    ASSERT_NE(nullptr, m_Mixer->GetEffectDSP(0));
    ASSERT_NE(nullptr, m_Mixer->GetEffectDSP(1));
    char name[32] = {};
    ASSERT_EQ(FMOD_OK, m_Mixer->GetEffectDSP(1)->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("FMOD Mixer", name);
    // Its wet level index is -1, so the effect gets no wet and dry pair.
    EXPECT_EQ(nullptr, m_Mixer->GetEffectWetConnection(1)) << "no wet level, no dry path";
    float cutoff = 0.0f;
    ASSERT_EQ(FMOD_OK, m_Mixer->GetEffectDSP(0)->getParameter(0, &cutoff, nullptr, 0));
    EXPECT_EQ(100.0f, cutoff);
    Route();

    // A steady half and a quarter at the output's highest frequency: the low-pass keeps the first
    // and takes out the second, the dry path keeps both.
    std::vector<float> tone(8192);
    // The samples alternate between 0.75 and 0.25, a mean of 0.5 with 0.25 either side. The even
    // length keeps the alternation unbroken where the loop wraps.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f + (i % 2 == 0 ? 0.25f : -0.25f);
    PlaySamples(tone, m_Mixer->GetGroup(1), FMOD_LOOP_NORMAL);
    struct Case { int snapshot; float wet; bool bypassed; };
    const Case cases[] = {{0, AudioMixerFastDbToGain(-6.0206f), false}, {1, 0.0f, true}, {2, 1.0f, false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.snapshot);
        m_Mixer->TransitionToSnapshot(k.snapshot, 0.0f);
        m_Mixer->Update(0.0f, 0.0f);
        // Set to values no mix should have, so an output that was left unwritten would fail the
        // comparison.
        float wet = -1.0f, dry = -1.0f;
        ASSERT_NE(nullptr, m_Mixer->GetEffectWetConnection(0));
        ASSERT_NE(nullptr, m_Mixer->GetEffectDryConnection(0)) << "a wet level gives the effect a dry path";
        ASSERT_EQ(FMOD_OK, m_Mixer->GetEffectWetConnection(0)->getMix(&wet));
        ASSERT_EQ(FMOD_OK, m_Mixer->GetEffectDryConnection(0)->getMix(&dry));
        EXPECT_EQ(k.wet, wet);
        EXPECT_EQ(1.0f - k.wet, dry);
        bool bypassed = false;
        ASSERT_EQ(FMOD_OK, m_Mixer->GetEffectDSP(0)->getBypass(&bypassed));
        EXPECT_EQ(k.bypassed, bypassed);
        // Gives the filter time to settle after the wet level changes. Each block has 256 frames,
        // an even count, so even output frames still carry the higher sample after any number of
        // blocks.
        for (int settle = 0; settle < 12; ++settle)
            MixBlock();
        const std::vector<float> out = MixBlock();
        // Wet: the filter's steady half; dry: all of it. Bypassed, the wet path carries nothing.
        for (size_t f = 0; f < 256; ++f)
        {
            const double alternating = f % 2 == 0 ? 0.25 : -0.25;
            // The low-pass leaves the mean and removes the alternation, so just the dry share of
            // it is heard. With the wet level near a half the samples are about 0.625 and 0.375,
            // bypassed they are 0.75 and 0.25, and fully wet they are all 0.5.
            ASSERT_NEAR(0.5 + (1.0 - k.wet) * alternating, out[2 * f], 1e-4) << f;
        }
    }
}
