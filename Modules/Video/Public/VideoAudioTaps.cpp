/*
 * Connects a movie's audio tracks to the taps. ConfigureAudioOutput creates one tap for each
 * enabled track that feeds a sample provider and hands them all to the asset as one audio mix; the
 * small callbacks above it forward the framework's calls to VideoAudioTap.
 */
#include "Modules/Video/Public/VideoAudioTaps.h"

namespace
{
    void VideoTapsInit(void* clientInfo, void** storageOut)
    {
        *storageOut = VideoAudioTap::TapInit(static_cast<VideoAudioTapClient*>(clientInfo));
    }

    void VideoTapsFinalize(void* storage) { VideoAudioTap::TapFinalize(static_cast<VideoAudioTap::TapStorage*>(storage)); }

    void VideoTapsPrepare(void* storage, uint32_t maxFrames, uint32_t channels)
    {
        VideoAudioTap::TapPrepare(static_cast<VideoAudioTap::TapStorage*>(storage), maxFrames, channels);
    }

    void VideoTapsProcess(void* storage, uint32_t frames, avf::AudioTapBuffer* buffers, uint32_t count, bool valid, bool empty, uint32_t* out)
    {
        // The list is reinterpreted, not copied, so the byte sizes TapProcess sets to 0 reach the
        // framework's own buffers.
        static_assert(sizeof(avf::AudioTapBuffer) == sizeof(VideoAudioTapBuffer), "the tap's buffer list is the platform's");
        VideoAudioTap::TapProcess(static_cast<VideoAudioTap::TapStorage*>(storage), frames, reinterpret_cast<VideoAudioTapBuffer*>(buffers), count,
                                  true, valid, empty, out);
    }
}

bool VideoAudioTaps::ConfigureAudioOutput(avf::MediaAsset& asset, VideoAudioTapClient& playback)
{
    const std::vector<int> audioTracks = asset.GetTrackIndices(avf::kMediaTypeAudio);
    if (audioTracks.empty())
        return true;
    // Indexed by position among the audio tracks, not by asset track: with audio at asset tracks 1
    // and 3, slot 1 is asset track 3. Disabled and direct tracks leave their slot null.
    m_AudioTaps.resize(audioTracks.size());

    std::vector<avf::AudioMixInputParameters> inputs;
    bool direct = false;
    for (size_t i = 0; i < audioTracks.size(); ++i)
    {
        const uint16_t track = (uint16_t)i;
        const bool enabled = playback.IsAudioTrackEnabled(track);
        asset.SetTrackEnabled(audioTracks[i], enabled);
        if (!enabled)
            continue;
        if (!playback.HasAudioTrackSampleOutput(track))
        {
            direct = true;
            continue;
        }
        const avf::AssetTrack& info = asset.GetTracks()[(size_t)audioTracks[i]];
        // Negative values become 0 before the casts; a channel count of -1 would otherwise turn
        // into 65535.
        if (!playback.PrepareAudioTrackOutput(track, (uint16_t)std::max(0, info.channelsPerFrame), (uint32_t)std::max(0, info.sampleRate)))
            return false;

        avf::AudioTapCallbacks callbacks;
        callbacks.version = 0;
        // The tap's storage keeps this bare pointer, so the playback must outlive its use by the
        // callbacks.
        callbacks.clientInfo = &playback;
        callbacks.init = &VideoTapsInit;
        callbacks.finalize = &VideoTapsFinalize;
        callbacks.prepare = &VideoTapsPrepare;
        callbacks.process = &VideoTapsProcess;
        m_AudioTaps[i] = avf::AudioProcessingTap::Create(callbacks, avf::AudioProcessingTap::kFlagPostEffects);
        VideoAudioTap::TapStorage* storage = m_AudioTaps[i] ? static_cast<VideoAudioTap::TapStorage*>(m_AudioTaps[i]->GetStorage()) : nullptr;
        if (!storage)
            return false;
        storage->trackIndex = track;
        // Has to follow PrepareAudioTrackOutput, which creates the provider. Index and provider
        // are both in place before SetAudioMix passes the tap on.
        AudioSampleProvider::Acquire(playback.GetAudioTrackSampleProviderId(track), storage->provider);

        avf::AudioMixInputParameters parameters;
        parameters.trackIndex = audioTracks[i];
        parameters.audioTapProcessor = m_AudioTaps[i];
        inputs.push_back(parameters);
    }
    if (direct && m_DirectAudioInfos.size() < audioTracks.size())
        m_DirectAudioInfos.resize(audioTracks.size());
    asset.SetAudioMix(inputs);
    m_AudioMixSet = true;
    return true;
}

void VideoAudioTaps::StopOutput()
{
    // Only raises a flag: it does not wait for a process call already running.
    for (const std::shared_ptr<avf::AudioProcessingTap>& tap : m_AudioTaps)
        if (tap && tap->GetStorage())
            static_cast<VideoAudioTap::TapStorage*>(tap->GetStorage())->stopped = true;
}

void VideoAudioTaps::Close()
{
    // Drops this object's references only; the mix set on the asset is not changed.
    m_AudioTaps.clear();
    m_DirectAudioInfos.clear();
    m_AudioMixSet = false;
}
