#pragma once

// Where the audio tracks of a playing video go, one entry per track: to an AudioSource (a
// provider channel routed through the source's groups) or directly to the output (a provider
// channel of its own). Each configured track has its sample provider; the track's tap feeds it.
// Main thread, except Flush (the tap's thread: it only marks queued frames for discarding).

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/Public/VideoAudioTap.h"
#include "Runtime/BaseClasses/Object.h"

#include <cstdint>
#include <vector>

class AudioSampleProviderChannel;

class VideoAudioTrackOutputs : public VideoAudioTapClient
{
public:
    enum OutputMode
    {
        kOutputAudioSource = 0,
        kOutputDirect = 1,
    };

    struct Entry
    {
        InstanceID audioSource = kInstanceIDNone;
        OutputMode mode = kOutputDirect;
        AudioSampleProviderChannel* channel = nullptr;
        AudioSampleProviderRef provider;
        bool enabled = true;
        bool configured = false;
        bool direct = false;
    };

    VideoAudioTrackOutputs() {}
    ~VideoAudioTrackOutputs() override;
    VideoAudioTrackOutputs(const VideoAudioTrackOutputs&) = delete;
    VideoAudioTrackOutputs& operator=(const VideoAudioTrackOutputs&) = delete;

    // Track count; entries past the new count are released.
    void Resize(uint16_t trackCount);
    uint16_t GetTrackCount() const { return (uint16_t)m_Entries.size(); }
    void SetTrackEnabled(uint16_t track, bool enabled);
    void SetTrackOutput(uint16_t track, OutputMode mode, InstanceID audioSource = kInstanceIDNone);
    const Entry* GetEntry(uint16_t track) const { return track < m_Entries.size() ? &m_Entries[track] : nullptr; }

    // The owner's value every new provider takes: whether the playback consumes (plays).
    void SetProvidersConsume(bool consume);

    // Inside the table, and direct or its AudioSource resolves.
    bool TrackAcceptsOutput(uint16_t track) const;
    bool IsAudioTrackEnabled(uint16_t track) const override;
    // The provider's id once configured, 0 otherwise.
    uint32_t GetTrackProviderId(uint16_t track) const;
    // 0 channels or rate 0: nothing to do (true). A disabled track fails.
    bool ConfigureTrack(uint16_t track, uint16_t channels, uint32_t sampleRate);
    // Every configured provider drops what it has queued.
    void Flush();
    void DiscardQueuedAudio() override { Flush(); }

    // The playback's face to the taps: a track feeds a provider when it accepts output.
    bool HasAudioTrackSampleOutput(uint16_t track) const override { return TrackAcceptsOutput(track); }
    bool PrepareAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate) override
    {
        return ConfigureTrack(track, channels, sampleRate);
    }
    uint32_t GetAudioTrackSampleProviderId(uint16_t track) const override { return GetTrackProviderId(track); }

private:
    static void ReleaseEntry(Entry& entry);

    std::vector<Entry> m_Entries;
    bool m_ProvidersConsume = true;
};
