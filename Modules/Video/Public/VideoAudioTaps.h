#pragma once

// The audio side of an open video clip: for each audio track of the asset, either the platform
// plays it (direct output, with a per-track volume and mute) or an audio processing tap placed
// after the effects interleaves its decoded samples into the track's sample provider and leaves
// nothing for the platform to play. Which tracks are enabled and where their samples go is the
// video playback's decision. Configured on the main thread; the taps run on the decoding thread.

#include "Modules/Video/Public/VideoAudioTap.h"
#include "Platform/AVFoundation/MediaAsset.h"

#include <cstdint>
#include <memory>
#include <vector>

class VideoAudioTaps
{
public:
    struct DirectAudioInfo
    {
        float volume = 1.0f;
        float mute = 0.0f;
    };

    VideoAudioTaps() {}
    ~VideoAudioTaps() { Close(); }
    VideoAudioTaps(const VideoAudioTaps&) = delete;
    VideoAudioTaps& operator=(const VideoAudioTaps&) = delete;

    // Builds the taps and the asset's audio mix. True when the clip has no audio track or all
    // was set up; false when a track's output or its tap fails (the taps made so far stay, for
    // Close, and the asset's audio mix is left as it was).
    bool ConfigureAudioOutput(avf::MediaAsset& asset, VideoAudioTapClient& playback);
    // The taps no longer feed the engine; they keep taking (and silencing) their samples.
    void StopOutput();
    // Releases every tap once; again it finds nothing.
    void Close();

    uint16_t GetNumAudioTracks() const { return (uint16_t)m_AudioTaps.size(); }
    const std::shared_ptr<avf::AudioProcessingTap>& GetTap(uint16_t track) const { return m_AudioTaps[track]; }
    const std::vector<DirectAudioInfo>& GetDirectAudioInfos() const { return m_DirectAudioInfos; }
    bool HasAudioMix() const { return m_AudioMixSet; }

private:
    std::vector<std::shared_ptr<avf::AudioProcessingTap> > m_AudioTaps;
    std::vector<DirectAudioInfo> m_DirectAudioInfos;
    bool m_AudioMixSet = false;
};
