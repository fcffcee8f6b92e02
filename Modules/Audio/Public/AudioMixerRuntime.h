#pragma once

// The mixer runtime: a mixer's constant description (groups, effects, snapshots, exposed
// parameters) turned into a kit network - one channel group per mixer group under a parking
// group "MuteGroup", one DSP per effect, built-in DSPs for ducking, sends, receives and faders -
// and the per-update evaluation of snapshot transitions that writes group gains, effect wet
// levels, bypass states and effect parameters. The constant is checked against its size before
// anything in it is used. Creation, update and destruction: main thread; the DSPs' process
// functions: mixer thread, allocating nothing.

#include "Platform/FMOD/FMODKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- the constant (little-endian; offsets are self-relative byte offsets, 0 = none) ----

struct AudioMixerOffset
{
    int64_t offset;
};

struct AudioMixerGroupConstant // 16 bytes
{
    int32_t parent;          // -1 for the master
    uint32_t volumeIndex;    // parameter index of the volume (dB)
    uint32_t pitchIndex;     // parameter index of the pitch
    uint8_t mute;
    uint8_t solo;
    uint8_t bypassEffects;
    uint8_t padding;
};
static_assert(sizeof(AudioMixerGroupConstant) == 16);

struct AudioMixerEffectConstant // 40 bytes
{
    int32_t type;            // -5 duck volume, -4 receive, -3 send, -2 embedded fader, else built-in or plug-in
    uint32_t groupIndex;
    int32_t sendTarget;      // effect index, -1 none
    int32_t wetLevelIndex;   // parameter index, -1 none
    uint32_t parameterCount;
    uint8_t bypass;
    uint8_t padding[3];
    AudioMixerOffset parameterIndices; // uint32 x parameterCount
    uint64_t reserved;
};
static_assert(sizeof(AudioMixerEffectConstant) == 40);

struct AudioMixerSnapshotConstant // 40 bytes
{
    uint32_t valueCount;
    uint32_t padding;
    AudioMixerOffset values;          // float x valueCount
    int32_t transitionType;
    uint32_t overrideCount;
    AudioMixerOffset overrideIndices; // uint32 x overrideCount
    AudioMixerOffset overrideTypes;   // int32 x overrideCount
};
static_assert(sizeof(AudioMixerSnapshotConstant) == 40);

struct AudioMixerConstant
{
    uint32_t groupCount;
    uint32_t effectCount;
    AudioMixerOffset groups;         // AudioMixerGroupConstant x groupCount
    AudioMixerOffset groupNames;     // groupCount zero-terminated strings in groupNamesSize bytes
    uint32_t groupNamesSize;
    uint32_t numSideChainBuffers;
    AudioMixerOffset effects;        // AudioMixerEffectConstant x effectCount
    uint32_t snapshotCount;
    uint32_t exposedCount;
    AudioMixerOffset snapshots;      // AudioMixerSnapshotConstant x snapshotCount
    AudioMixerOffset exposedIndices; // uint32 x exposedCount
    uint32_t pluginNamesSize;
    uint32_t valueCount;             // the number of parameters
    AudioMixerOffset pluginNames;    // zero-terminated strings, the first one is effect type 1000
};

enum AudioMixerEffectType : int32_t
{
    kAudioMixerDuckVolume = -5,
    kAudioMixerReceive = -4,
    kAudioMixerSend = -3,
    kAudioMixerEmbeddedFader = -2,
    kAudioMixerFirstPluginName = 1000,
};

// ---- the numbers ----

// 10^(dB / 20) through the audio manager's fast power of two (AudioManager::MixerFastExp2).
float AudioMixerFastDbToGain(float dB);
// A level in dB as the runtime applies it: 0 at -80 dB and below.
float AudioMixerDbToGain(float dB);
// A transition's weight of the target at progress t (types 0 to 5; other types 0).
float AudioMixerTransitionWeight(int type, float t);

// The "Duck Volume" effect's state (44 bytes).
struct AudioMixerDuckState
{
    float detector;      // e, power
    float gain;          // g
    float gainStep;      // s
    float parameters[7]; // threshold dB, ratio, attack s, release s, make-up dB, knee dB, side-chain mix
    int32_t counter;     // k
};
static_assert(sizeof(AudioMixerDuckState) == 44);
enum { kAudioMixerDuckParameterCount = 7 };
// The parameters' kit descriptions (names, units, ranges, defaults, texts).
const FMOD_DSP_PARAMETERDESC* AudioMixerDuckParameters();
// One block of n frames of c channels: out = in x the ducking gain the side chain asks for.
void AudioMixerDuckProcess(AudioMixerDuckState& state, const float* in, const float* sideChain, float* out,
                           unsigned int frames, int channels, int sampleRate);

// A fader's state ("EmbeddedFader" and "VUFader"; 64 floats).
struct AudioMixerFaderState
{
    enum Flags : uint32_t
    {
        kApplyGain = 1,
        kMeter = 2,
        kTrackLevel = 4,
    };
    float targetGain;
    float currentGain;
    float rmsCoefficient;    // one-pole: 1 - 0.01^(1 / (0.3 rate))
    float peakDecay;         // per sample once the hold is over: 10^(-0.5 / rate)
    float peakFall;          // the falling meter peak, per sample: 0.1^(1 / (1.7 rate))
    float rms[8];            // mean square
    float peak[8];           // held for two seconds, then decaying
    float peakHold[8];       // samples left before the peak decays
    float meterPeak[8];      // falling continuously
    float level;             // the last block's peak power (silence detection)
    uint32_t flags;
    int32_t countdown;       // samples until a silent master may suspend; -1 suspended
    int32_t sampleRate;
    float reserved[64 - 41];
};
static_assert(sizeof(AudioMixerFaderState) == 64 * sizeof(float));
void AudioMixerFaderSetRate(AudioMixerFaderState& state, int sampleRate);
void AudioMixerFaderProcess(AudioMixerFaderState& state, const float* in, float* out, unsigned int frames, int channels);

// ---- the runtime ----

class AudioMixerMemory
{
public:
    // Null (with an error in the log) for a constant that does not fit its size.
    static AudioMixerMemory* Create(const void* constant, size_t size, FMOD::System* system, int startSnapshot,
                                    bool suspendEnabled);
    ~AudioMixerMemory();
    AudioMixerMemory(const AudioMixerMemory&) = delete;
    AudioMixerMemory& operator=(const AudioMixerMemory&) = delete;

    // dt seconds on; a silent master below the threshold (linear) suspends after a second.
    void Update(float dt, float suspendThreshold);
    // From the current values to the snapshot over time seconds, by its transition types.
    void TransitionToSnapshot(int snapshot, float time);
    // A plain blend from snapshot a to snapshot b over time seconds.
    void BlendSnapshots(int a, int b, float time);
    void SetExposedParameter(int exposed, float value);
    void ClearExposedParameter(int exposed);

    FMOD::ChannelGroup* GetGroup(int index) const { return m_Groups[(size_t)index]; }
    FMOD::ChannelGroup* GetMuteGroup() const { return m_MuteGroup; }
    FMOD::DSP* GetEffectDSP(int index) const { return m_Effects[(size_t)index].dsp; }
    float GetEffectWetLevel(int index) const { return m_Effects[(size_t)index].wetLevel; }
    float GetCurrentValue(int parameter) const { return m_Current[(size_t)parameter]; }
    // The pitch the group's kit group has (1 without one).
    float GetGroupPitch(int group) const;
    FMOD::DSPConnection* GetEffectWetConnection(int index) const { return m_Effects[(size_t)index].wet; }
    FMOD::DSPConnection* GetEffectDryConnection(int index) const { return m_Effects[(size_t)index].dry; }
    const AudioMixerFaderState& GetVUState(int group) const { return m_VU[(size_t)group]; }
    const AudioMixerFaderState& GetFaderState(int group) const { return m_Fader[(size_t)group]; }
    bool IsSuspended() const { return m_Suspended; }
    int GetCurrentSnapshot() const { return m_CurrentSnapshot; }

    struct EffectRecord
    {
        FMOD::DSP* dsp = nullptr;
        // With a wet level: the link from the effect to the unit above it, and the path from the
        // unit below it straight to that unit.
        FMOD::DSPConnection* wet = nullptr;
        FMOD::DSPConnection* dry = nullptr;
        float wetLevel = 1.0f;
        float previousWetLevel = 1.0f;
        float* sideChain = nullptr;
    };

    // What a built-in DSP of the runtime reaches from its process function.
    struct DSPContext
    {
        int kind = 0;
        AudioMixerDuckState duck = {};
        AudioMixerFaderState* fader = nullptr;
        EffectRecord* effect = nullptr;
        float* sideChain = nullptr;
        size_t sideChainFloats = 0;
        int sampleRate = 48000;
    };

private:
    AudioMixerMemory() = default;
    bool Build(FMOD::System* system, int startSnapshot, bool suspendEnabled);
    void Destroy();
    bool MasterTreePlays() const;
    void ConnectDryPath(size_t effect);
    const char* PluginName(int type) const;

    const unsigned char* m_Base = nullptr;
    size_t m_Size = 0;
    AudioMixerConstant m_Constant = {};
    const AudioMixerGroupConstant* m_GroupConstants = nullptr;
    const AudioMixerEffectConstant* m_EffectConstants = nullptr;
    const AudioMixerSnapshotConstant* m_SnapshotConstants = nullptr;
    const uint32_t* m_ExposedIndices = nullptr;
    std::vector<const char*> m_GroupNames;
    std::vector<const char*> m_PluginNames;

    FMOD::System* m_System = nullptr;
    FMOD::ChannelGroup* m_MuteGroup = nullptr;
    std::vector<FMOD::ChannelGroup*> m_Groups;
    std::vector<FMOD::DSP*> m_VUFaders;
    std::vector<AudioMixerFaderState> m_Fader;
    std::vector<AudioMixerFaderState> m_VU;
    std::vector<EffectRecord> m_Effects;
    std::vector<DSPContext> m_Contexts;
    std::vector<float> m_SideChain;
    size_t m_SideChainFloats = 0;

    std::vector<float> m_Source, m_Current, m_Previous, m_Target, m_BlendFrom;
    std::vector<uint8_t> m_Changed;
    std::vector<uint8_t> m_LevelChanged; // per effect, in one update
    std::vector<float> m_Exposed;
    float m_Progress = 1.0f;
    float m_TransitionTime = 0.0f;
    int m_CurrentSnapshot = 0;
    bool m_PlainBlend = false;
    bool m_FirstUpdate = true;
    bool m_Suspended = false;
    FMOD::DSP* m_SuspendedHead = nullptr; // the master's head while it is switched off
    int m_SampleRate = 48000;
};
