/*
 * Keeps a table of per-track outputs and builds the sample provider and channel behind each one.
 * The setters for enabling and routing only record a choice; ConfigureTrack reads it when it
 * creates the provider, so they have to be called first. A provider's id is visible to the taps
 * only while its entry is configured.
 */
#include "Modules/Video/Public/VideoAudioOutputs.h"

#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioSource.h"

namespace
{
    // Entries keep an id rather than a pointer, so the source is looked up afresh at each use and
    // may have gone since the track was routed.
    AudioSource* VideoAudioOutputsSource(InstanceID id)
    {
        return id == kInstanceIDNone ? nullptr : dynamic_zolva_cast<AudioSource>(Object::IDToPointer(id));
    }
}

VideoAudioTrackOutputs::~VideoAudioTrackOutputs()
{
    for (Entry& entry : m_Entries)
        ReleaseEntry(entry);
}

void VideoAudioTrackOutputs::ReleaseEntry(Entry& entry)
{
    if (entry.channel)
        AudioSampleProviderChannel::Release(entry.channel);
    entry.channel = nullptr;
    ReleaseSampleProvider(entry.provider);
    entry.configured = false;
    entry.direct = false;
}

void VideoAudioTrackOutputs::Resize(uint16_t trackCount)
{
    // Channels are raw pointers that the vector would not release, so the cut entries are released
    // before the resize. Going from 3 tracks to 1 releases entries 1 and 2; growing skips the
    // loop.
    for (size_t i = trackCount; i < m_Entries.size(); ++i)
        ReleaseEntry(m_Entries[i]);
    m_Entries.resize(trackCount);
}

void VideoAudioTrackOutputs::SetTrackEnabled(uint16_t track, bool enabled)
{
    if (track < m_Entries.size())
        m_Entries[track].enabled = enabled;
}

void VideoAudioTrackOutputs::SetTrackOutput(uint16_t track, OutputMode mode, InstanceID audioSource)
{
    if (track >= m_Entries.size())
        return;
    m_Entries[track].mode = mode;
    m_Entries[track].audioSource = audioSource;
}

void VideoAudioTrackOutputs::SetProvidersConsume(bool consume)
{
    // Remembered as well as applied, so that providers created later by ConfigureTrack start with
    // the same value.
    m_ProvidersConsume = consume;
    for (Entry& entry : m_Entries)
        if (entry.provider)
            entry.provider->SetConsumeEnabled(consume);
}

bool VideoAudioTrackOutputs::TrackAcceptsOutput(uint16_t track) const
{
    if (track >= m_Entries.size())
        return false;
    const Entry& entry = m_Entries[track];
    return entry.mode == kOutputDirect || VideoAudioOutputsSource(entry.audioSource) != nullptr;
}

bool VideoAudioTrackOutputs::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_Entries.size() && m_Entries[track].enabled;
}

uint32_t VideoAudioTrackOutputs::GetTrackProviderId(uint16_t track) const
{
    if (track >= m_Entries.size() || !m_Entries[track].configured || !m_Entries[track].provider)
        return 0;
    return m_Entries[track].provider->GetId();
}

bool VideoAudioTrackOutputs::ConfigureTrack(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    // Tested ahead of the track itself, so a disabled or out-of-range track also gets true here.
    if (channels == 0 || sampleRate == 0)
        return true;
    // Also the bounds check for the indexing below, since it is false past the end of the table.
    if (!IsAudioTrackEnabled(track))
        return false;
    Entry& entry = m_Entries[track];
    const uint32_t id = AudioSampleProvider::Create(channels, sampleRate);
    entry.configured = AudioSampleProvider::Acquire(id, entry.provider);
    if (!entry.configured)
        return false;
    entry.provider->SetConsumeEnabled(m_ProvidersConsume);
    if (entry.mode == kOutputAudioSource)
    {
        AudioSource* source = VideoAudioOutputsSource(entry.audioSource);
        if (entry.channel)
            AudioSampleProviderChannel::Release(entry.channel);
        // A channel exists only if the source resolved, which is why the source can be used below
        // without another null check.
        entry.channel = source ? AudioSampleProviderChannel::Create(id) : nullptr;
        // An extra channel of the source: its groups, its settings now and at every update.
        if (entry.channel && entry.channel->GetSoundChannel().IsValid())
            source->AddExtraChannel(entry.channel->GetSoundChannel());
        // Without a channel the entry keeps its provider but is not configured, so its id reads as
        // 0 and Flush skips it.
        entry.configured = entry.channel != nullptr;
    }
    else if (!entry.direct)
    {
        entry.channel = AudioSampleProviderChannel::Create(id);
        entry.direct = entry.channel != nullptr;
        entry.configured = entry.direct;
    }
    return entry.configured;
}

void VideoAudioTrackOutputs::Flush()
{
    for (Entry& entry : m_Entries)
        if (entry.configured && entry.provider)
            entry.provider->DiscardQueuedFrames();
}
