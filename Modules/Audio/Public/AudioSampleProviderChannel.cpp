/*
 * Plays a sample provider by wrapping it in a kit DSP and running that DSP on a channel. Create
 * takes a reference to the provider, and Init makes the DSP, starts it paused, sets it up and lets
 * a SoundChannel unpause it. From then on the kit calls ReadCallback, which pulls samples from the
 * provider into the output buffer. Release takes the pieces down in the opposite direction, with
 * the provider last because the callback reads from it. A set of live channels lets all of them be
 * detached from their sound channels at once.
 */
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstring>
#include <new>
#include <set>

namespace
{
    const char* const kAudioSampleProviderChannelSourceFile = "Modules/Audio/Public/AudioSampleProviderChannel";

    // The lines the channel's kit failures are reported at.
    enum AudioSampleProviderChannelLine
    {
        kLineDspRelease = 73,
        kLineGetUserData = 92,
        kLineCreateDsp = 145,
        kLinePlayDsp = 151,
        kLineSetMode = 159,
        kLineSetFrequency = 160,
    };

    // The line passed in is one of the fixed numbers above, so the reported position does not move
    // when this code does.
    bool AudioSampleProviderChannelCheck(FMOD_RESULT result, int line, const char* call)
    {
        if (result == FMOD_OK)
            return true;
        ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioSampleProviderChannelSourceFile, line, call, FMOD_ErrorString(result));
        return false;
    }

    std::atomic<uint32_t> g_AudioSampleProviderDspReleases{0};

    FMOD_RESULT AudioSampleProviderChannelDspReleased(FMOD_DSP_STATE*)
    {
        g_AudioSampleProviderDspReleases.fetch_add(1, std::memory_order_relaxed);
        return FMOD_OK;
    }

    // Touched on the main thread only.
    std::set<AudioSampleProviderChannel*>& AudioSampleProviderLiveChannels()
    {
        static std::set<AudioSampleProviderChannel*> s_Channels;
        return s_Channels;
    }
}

AudioSampleProviderChannel* AudioSampleProviderChannel::Create(uint32_t providerId)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager && manager->IsAudioDisabled())
        return nullptr;
    void* memory = MallocWithLabel(sizeof(AudioSampleProviderChannel), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    AudioSampleProviderChannel* channel = new (memory) AudioSampleProviderChannel();
    // The result is not tested here: an unknown id leaves the reference null, which the condition
    // below catches. The channel enters the live set before that test, so success and failure are
    // both undone by the same Release.
    AudioSampleProvider::Acquire(providerId, channel->m_SampleProvider);
    AudioSampleProviderLiveChannels().insert(channel);
    if (!channel->m_SampleProvider || !channel->Init())
    {
        Release(channel);
        return nullptr;
    }
    return channel;
}

bool AudioSampleProviderChannel::Init()
{
    AudioSampleProvider& provider = *m_SampleProvider;
    // ReadCallback ignores how many frames it was given, so the provider has to fill the rest of
    // the block with silence itself.
    provider.SetSilencePadding(true);

    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (!system)
        return false;

    FMOD_DSP_DESCRIPTION dspDesc;
    // Zeroing leaves the unused callbacks null and, as the copy below stops one byte short, keeps
    // the name terminated.
    std::memset(&dspDesc, 0, sizeof(dspDesc));
    std::strncpy(dspDesc.name, "AudioSampleProviderChannel", sizeof(dspDesc.name) - 1);
    dspDesc.channels = provider.GetChannelCount();
    dspDesc.userdata = this;
    dspDesc.read = &AudioSampleProviderChannel::ReadCallback;
    dspDesc.release = &AudioSampleProviderChannelDspReleased;
    FMOD::DSP* customDsp = nullptr;
    if (!AudioSampleProviderChannelCheck(system->createDSP(&dspDesc, &customDsp), kLineCreateDsp, "system->createDSP(&dspDesc, &customDsp)") || !customDsp)
        return false;
    customDsp->setUserData(this);
    m_Dsp = customDsp;

    FMOD::Channel* customChannel = nullptr;
    // Started paused, so nothing is heard before the mode and the provider's sample rate are set.
    // On failure m_Dsp is already stored, and Create's Release frees it.
    if (!AudioSampleProviderChannelCheck(system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel), kLinePlayDsp,
                                         "system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel)") ||
        !customChannel)
        return false; // the DSP goes with Release, once

    const FMOD_MODE mode = FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE;
    AudioSampleProviderChannelCheck(customChannel->setMode(mode), kLineSetMode, "customChannel->setMode(mode)");
    AudioSampleProviderChannelCheck(customChannel->setFrequency((float)m_SampleProvider->GetSampleRate()), kLineSetFrequency,
                                    "customChannel->setFrequency(m_SampleProvider->GetSampleRate())");

    m_SoundChannel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* instance = m_SoundChannel.Get())
    {
        instance->SetFMODChannel(customChannel);
        // The sound channel takes over the kit channel and starts it here, as the last step.
        instance->m_Paused = false;
        instance->UpdatePauseState();
    }
    return true;
}

FMOD_RESULT AudioSampleProviderChannel::ReadCallback(FMOD_DSP_STATE* state, float*, float* outbuffer, unsigned int length, int, int outchannels)
{
    AudioSampleProviderChannel* channel = nullptr;
    FMOD::DSP* dsp = state ? state->instance : nullptr;
    if (!dsp || !AudioSampleProviderChannelCheck(dsp->getUserData((void**)&channel), kLineGetUserData, "dsp->getUserData((void**)&channel)"))
        return FMOD_ERR_INTERNAL;
    // Without a provider there is nothing to read, and the kit gets an error instead of a buffer
    // nobody wrote.
    if (!channel || !channel->m_SampleProvider)
        return FMOD_ERR_INTERNAL;
    dynamic_array<float> block(kMemAudio);
    // The block is laid over the kit's buffer, so samples are written in place and nothing is
    // copied back. The DSP was described with the provider's channel count, which is the
    // interleaving ConsumeSampleFrames works in. A negative channel count gives an empty block.
    block.assign_external(outbuffer, outbuffer + (size_t)length * (size_t)(outchannels > 0 ? outchannels : 0));
    channel->m_SampleProvider->ConsumeSampleFrames(block);
    return FMOD_OK;
}

void AudioSampleProviderChannel::ReleaseResources()
{
    // The order matters: the sound is stopped, then the DSP is released, and the provider's
    // reference goes last. Dropping the provider while the DSP could still be read would leave
    // ReadCallback without its source.
    if (SoundChannelInstance* instance = m_SoundChannel.Get())
        instance->Stop();
    m_SoundChannel = SoundChannel();
    if (m_Dsp)
    {
        AudioSampleProviderChannelCheck(m_Dsp->release(), kLineDspRelease, "m_Dsp->release()");
        m_Dsp = nullptr;
    }
    AudioSampleProviderLiveChannels().erase(this);
    ReleaseSampleProvider(m_SampleProvider);
}

void AudioSampleProviderChannel::Release(AudioSampleProviderChannel* channel)
{
    if (!channel)
        return;
    channel->ReleaseResources();
    channel->~AudioSampleProviderChannel();
    FreeWithLabel(channel, kMemAudio);
}

void AudioSampleProviderChannel::DetachAllSoundChannels()
{
    // Only the handles are emptied; the set is not changed during the loop, and the DSP and
    // provider of a channel stay until its Release.
    for (AudioSampleProviderChannel* channel : AudioSampleProviderLiveChannels())
        channel->m_SoundChannel = SoundChannel();
}

size_t AudioSampleProviderChannel::GetLiveChannelCount() { return AudioSampleProviderLiveChannels().size(); }

uint32_t AudioSampleProviderChannel::GetReleasedDspCount() { return g_AudioSampleProviderDspReleases.load(std::memory_order_relaxed); }
