#pragma once

// A sound channel that plays an AudioSampleProvider: a kit DSP whose read callback (on the mixer
// thread) pulls the provider's samples, played on a channel of the audio manager's kit system.
// Created, released and detached on the main thread.

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/SoundChannel.h"
#include "Platform/FMOD/FMODKit.h"

#include <cstdint>

class AudioSampleProviderChannel
{
public:
    // Null while audio is disabled, for an id that is not registered, or when the kit gives no
    // DSP or no channel.
    static AudioSampleProviderChannel* Create(uint32_t providerId);
    // Stops and releases everything the channel holds and frees it.
    static void Release(AudioSampleProviderChannel* channel);
    // Before the kit closes: every live channel lets go of its sound channel; the DSPs stay
    // until each channel is released.
    static void DetachAllSoundChannels();
    // Live channels (tests).
    static size_t GetLiveChannelCount();
    // DSPs of such channels the kit has released, over the process (tests).
    static uint32_t GetReleasedDspCount();

    FMOD::DSP* GetDSP() const { return m_Dsp; }
    const SoundChannel& GetSoundChannel() const { return m_SoundChannel; }
    AudioSampleProvider* GetSampleProvider() const { return m_SampleProvider.Get(); }

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);

private:
    AudioSampleProviderChannel() {}
    bool Init();
    void ReleaseResources();

    FMOD::DSP* m_Dsp = nullptr;
    SoundChannel m_SoundChannel;
    AudioSampleProviderRef m_SampleProvider;
};
