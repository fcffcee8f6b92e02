#pragma once

// A playing sound: SoundChannelInstance wraps one kit channel and may exist before it has one (a
// sound still loading, or no voice yet). Settings made while unbound wait in its parameter buffer
// and reach the channel in one fixed order when it is bound. Owners hold SoundChannel handles,
// counted references to a weak record, never the instance: the instance deletes itself when its
// channel ends (or at once when stopped unbound), and the handles then answer null. Main thread.

#include "Modules/Audio/Public/SoundHandle.h"
#include "Platform/FMOD/FMODKit.h"
#include "Runtime/Utilities/WeakPtr.h"

#include <cstdint>

class SoundChannelInstance;

class SoundChannel
{
public:
    typedef WeakPtr<SoundChannelInstance>::SharedData SharedData;

    SoundChannel() : m_Data(nullptr) {}
    explicit SoundChannel(SharedData* data);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    // A new unbound instance playing `sound`; the caller binds a kit channel or queues it.
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    // The instance, or null once it has gone (and for an empty handle). Inline: asked for every
    // playing source every update.
    SoundChannelInstance* operator->() const
    {
        SOUND_MAIN_THREAD_CHECK();
        return m_Data ? m_Data->GetTarget() : nullptr;
    }
    SoundChannelInstance* Get() const { return operator->(); }
    bool IsValid() const { return Get() != nullptr; }
    // Whether the handle refers to no instance at all; reads only the handle itself, so any
    // thread may ask (an object destroyed off the main thread with no channel asks this).
    bool IsEmpty() const { return m_Data == nullptr; }
    // Starts loading what the per-update push reads of the instance, for a caller that pushes
    // shortly; reads only the handle's record, so it needs no main-thread check (the push has it).
    void PrefetchInstance() const
    {
        if (m_Data != nullptr)
            if (const char* target = reinterpret_cast<const char*>(m_Data->GetTarget()))
            {
                __builtin_prefetch(target);
                __builtin_prefetch(target + 64);
                __builtin_prefetch(target + 128);
            }
    }

private:
    SharedData* m_Data;
};

class SoundChannelInstance
{
public:
    // What waits for the channel: each setting with its dirty bit.
    struct ParameterBuffer
    {
        enum Dirty : uint32_t
        {
            kPos = 1u << 0,
            kVel = 1u << 1,
            kMinDist = 1u << 2,
            kMaxDist = 1u << 3,
            kPanLevel = 1u << 4,
            kSpread = 1u << 5,
            kGroup = 1u << 6,
            kDelayHi0 = 1u << 7,  // + type, for types 0 to 3
            kDelayLo0 = 1u << 11, // + type
            kPan = 1u << 15,
            kPositionPCM = 1u << 16,
            kPriority = 1u << 17,
            kReverb = 1u << 18,
            kMute = 1u << 19,
            kLoop = 1u << 20,
            kAnyDirty = 1u << 31,
        };

        FMOD_VECTOR pos = {};
        FMOD_VECTOR vel = {};
        float minDist = 0.0f, maxDist = 0.0f;
        float panlevel = 0.0f;
        float spread = 0.0f;
        FMOD::ChannelGroup* group = nullptr;
        unsigned int delayhi[4] = {};
        unsigned int delaylo[4] = {};
        float pan = 0.0f;
        unsigned int position_pcm = 0;
        int priority = 0;
        FMOD_REVERB_CHANNELPROPERTIES reverbproperties = {};
        bool mute = false;
        bool loop = false;
        uint32_t dirty = 0;

        void Mark(uint32_t bits) { dirty |= bits | kAnyDirty; }
        bool IsDirty(uint32_t bits) const { return (dirty & bits) != 0; }
        // Pushes the dirty settings in their fixed order; every bit is cleared whatever the kit
        // answers (failures are logged).
        void Apply(FMOD::Channel* channel);
    };

    // What the bound kit channel holds from this instance's last successful calls, a bit per
    // value: a caller pushing every update leaves out the calls whose values it already holds.
    // Binding another kit channel forgets it all, a failed call its own value.
    struct SentValues
    {
        enum Held : uint32_t
        {
            kAttributes = 1u << 0,
            kMinMaxDistance = 1u << 1,
            kPanLevel = 1u << 2,
            kSpread = 1u << 3,
            kPan = 1u << 4,
            kVolume = 1u << 5,
            kFrequency = 1u << 6,
            kReverbRoom = 1u << 7,
            kMute = 1u << 8,
            kPriority = 1u << 9,
        };
        // In the order of the source cache's fields they are compared with, four at a time.
        FMOD_VECTOR pos = {};
        FMOD_VECTOR vel = {};
        float panlevel = 0.0f, spread = 0.0f, pan = 0.0f;
        float minDist = 0.0f, maxDist = 0.0f;
        float volume = 0.0f, frequency = 0.0f;
        int reverbRoom = 0;
        int priority = 0;
        bool mute = false;
        // The channel's last isVirtual answer, kept while the kit's channel-state count is still
        // virtualAt, the one it was given at (0: none kept).
        bool isVirtual = false;
        uint32_t held = 0;
        uint64_t virtualAt = 0;

        bool Holds(uint32_t bit) const { return (held & bit) != 0; }
        void Record(uint32_t bit, FMOD_RESULT result) { held = result == FMOD_OK ? held | bit : held & ~bit; }
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float panlevel);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT SetPositionPCM(unsigned int frames);
    FMOD_RESULT isPlaying(bool* playing);
    // Asked for every playing source every update, and it changes only when a voice ends: the
    // kit's answer is kept until the kit says some channel's may have changed.
    __attribute__((always_inline)) FMOD_RESULT isVirtual(bool* isVirtual)
    {
        SOUND_MAIN_THREAD_CHECK();
        // A kept answer was asked of a bound channel, and binding forgets it; the count is never 0.
        if (isVirtual != nullptr && m_Sent.virtualAt == FMOD::GetChannelStateCount())
        {
            *isVirtual = m_Sent.isVirtual;
            return FMOD_OK;
        }
        return AskVirtual(isVirtual);
    }

    void UpdateVolume();
    void UpdatePitch();
    // Whether the kit channel already plays at the volume (attenuation × source) or the frequency
    // (pitch × Doppler × base) these fields give now.
    bool HoldsVolume() const { return HoldsVolumeOf(m_SourceVolume); }
    bool HoldsFrequency() const { return HoldsFrequencyOf(m_DopplerPitch); }
    // The same with another source volume or Doppler pitch in place of the field's.
    bool HoldsVolumeOf(float sourceVolume) const
    {
        return m_Sent.Holds(SentValues::kVolume) && m_Sent.volume == m_AttenuationVolume * sourceVolume;
    }
    bool HoldsFrequencyOf(float dopplerPitch) const
    {
        return m_Sent.Holds(SentValues::kFrequency) && m_Sent.frequency == m_Pitch * dopplerPitch * m_BaseFrequency;
    }
    const SentValues& GetSent() const { return m_Sent; }
    void UpdatePauseState();
    // The instance is gone when this returns (at once unbound; through the end callback bound).
    void Stop();
    // The DSP of the effect plug-in of this kind (an effect-definition flag) chosen in the audio
    // settings, made once with the caller's parameter block; null when none is chosen, none of
    // that kind has the chosen name, or the kit cannot make it. Released with the instance.
    FMOD::DSP* AttachAmbisonicDecoder(uint64_t kind, void* parameterBlock);
    // Retries a deferred seek.
    void Update();

    static FMOD_RESULT FMODChannelCallback(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);

    const ParameterBuffer& GetParameters() const { return m_Params; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    SoundChannel::SharedData* GetWeakData() const { return m_WeakData; }

    // Written by the owners, then pushed by UpdateVolume / UpdatePitch / UpdatePauseState.
    float m_SourceVolume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_AttenuationVolume = 1.0f;
    bool m_Paused;
    FMOD::DSP* m_AmbisonicDecoder = nullptr;
    float m_AmbisonicAttenuation = 1.0f;
    uint32_t m_ChannelFlags = 0;

private:
    FMOD_RESULT AskVirtual(bool* isVirtual);

    // Next to the owners' fields: the per-update push reads these for every source.
    SentValues m_Sent;
    FMOD::Channel* m_FMODChannel = nullptr;

public:
    AudioListNode<SoundChannelInstance> m_SoundNode;
    AudioListNode<SoundChannelInstance> m_PendingNode;
    AudioListNode<SoundChannelInstance> m_ManagerNode;

private:
    ParameterBuffer m_Params;
    SoundUserDataGeneric<SoundChannelInstance> m_UserData;
    SoundHandle m_SoundHandle;
    SoundChannel::SharedData* m_WeakData = nullptr;
};
