#pragma once

// Real decoding for the movie layer, over FFmpeg: an asset read through a byte source (the
// resource loader's byte ranges, or a file), its tracks, decoded video frames as BGRA pixels and
// decoded audio handed to audio processing taps in blocks of planar float samples. Input is read
// only through the byte source: the demuxers are limited to MP4/QuickTime, nested opens are
// refused and only the "file" protocol is allowed, so a media file reaches no other file and no
// network. Errors come back as texts; the caller logs them. One thread at a time per asset.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avf
{
    // Bytes of a movie by position.
    class ByteSource
    {
    public:
        virtual ~ByteSource() {}
        virtual uint64_t GetSize() = 0;
        // Bytes read at offset (0 at or past the end).
        virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) = 0;
    };

    // A whole file; null when it cannot be opened.
    std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& path);

    enum MediaType
    {
        kMediaTypeVideo,
        kMediaTypeAudio,
        kMediaTypeOther,
    };

    struct AssetTrack
    {
        int streamIndex = -1;
        MediaType mediaType = kMediaTypeOther;
        int width = 0, height = 0;          // video
        int channelsPerFrame = 0;           // audio
        int sampleRate = 0;                 // audio
        int timeScale = 0;                  // the track's natural time scale (units a second)
        double durationSeconds = 0;
        double nominalFrameRate = 0;        // video
        double estimatedDataRate = 0;       // bits a second, 0 when unknown
        std::string languageCode;           // empty when none
        bool enabled = true;
    };

    // One channel's samples of a tap call; the tap sets byteSize to 0 once it took them.
    struct AudioTapBuffer
    {
        float* data;
        uint32_t byteSize;
    };

    // The callbacks of an audio processing tap, run on the decoding thread. process gets the
    // frames of one call, one buffer a channel, and whether the call's time range is valid
    // (false for the first call after the start or a seek) and empty; it reports the frames it
    // leaves for the platform to play.
    struct AudioTapCallbacks
    {
        int version = 0;
        void* clientInfo = nullptr;
        void (*init)(void* clientInfo, void** tapStorageOut) = nullptr;
        void (*finalize)(void* tapStorage) = nullptr;
        void (*prepare)(void* tapStorage, uint32_t maxFrames, uint32_t channelsPerFrame) = nullptr;
        void (*process)(void* tapStorage, uint32_t frames, AudioTapBuffer* buffers, uint32_t bufferCount, bool timeRangeValid,
                        bool timeRangeEmpty, uint32_t* framesOut) = nullptr;
    };

    // Runs init on creation and finalize when the last holder lets it go.
    class AudioProcessingTap
    {
    public:
        static constexpr int kFlagPostEffects = 2;
        static std::shared_ptr<AudioProcessingTap> Create(const AudioTapCallbacks& callbacks, int flags);
        ~AudioProcessingTap();
        AudioProcessingTap(const AudioProcessingTap&) = delete;
        AudioProcessingTap& operator=(const AudioProcessingTap&) = delete;

        void* GetStorage() const { return m_Storage; }
        const AudioTapCallbacks& GetCallbacks() const { return m_Callbacks; }

    private:
        AudioProcessingTap() {}
        AudioTapCallbacks m_Callbacks;
        void* m_Storage = nullptr;
    };

    // Which tap an audio track's samples go through.
    struct AudioMixInputParameters
    {
        int trackIndex = -1;       // index into the asset's tracks
        std::shared_ptr<AudioProcessingTap> audioTapProcessor;
    };

    class MediaAsset
    {
    public:
        static constexpr uint32_t kTapFrames = 1024;
        // Pictures wider or taller than this fail the open.
        static constexpr int kMaxPictureSide = 16384;

        // Null with the reason in error when the bytes are not a movie this layer plays.
        static std::unique_ptr<MediaAsset> Open(std::unique_ptr<ByteSource> source, std::string& error);
        ~MediaAsset();

        const std::vector<AssetTrack>& GetTracks() const { return m_Tracks; }
        std::vector<int> GetTrackIndices(MediaType type) const;
        double GetDuration() const { return m_Duration; }
        // Nested opens the demuxer asked for and was refused (tests).
        int GetRefusedNestedOpens() const { return m_RefusedNestedOpens; }

        // The audio mix: the listed tracks' samples go through their taps, others play
        // directly (nothing here). Prepare is called on each tap with 1024 frames.
        void SetAudioMix(const std::vector<AudioMixInputParameters>& parameters);
        void SetTrackEnabled(int trackIndex, bool enabled);
        // The gain of a directly played track (1 by default; 0 mutes it).
        void SetTrackVolume(int trackIndex, float volume);

        // Moves to the frame at or before the time; the next tap call reports a jump.
        bool Seek(double seconds, std::string& error);
        // Decodes on until the first video frame at or after `seconds` (or the end), sending the
        // audio decoded on the way through the taps. False at the end without a frame.
        bool CopyPixelBufferForItemTime(double seconds, std::vector<uint8_t>& bgra, int& width, int& height, double& frameTime);
        // Decodes everything left, sending the audio through the taps; the tap calls made.
        int DecodeToEnd();

        // Directly played audio: interleaved float samples of tracks without a tap.
        const std::vector<float>& GetDirectAudio() const { return m_DirectAudio; }
        // At most this many samples are kept (whole frames; the default keeps all); whether some
        // were dropped for it.
        void SetDirectAudioLimit(size_t samples) { m_DirectAudioLimit = samples; }
        bool DirectAudioLimitReached() const { return m_DirectAudioLimited; }

        // Not for callers: the decoding state.
        struct Impl;

    private:
        MediaAsset() {}
        bool DecodeStep(bool wantVideo, double seconds, bool& gotFrame, std::vector<uint8_t>* bgra, int* width, int* height, double* frameTime);

        Impl* m_Impl = nullptr;
        std::vector<AssetTrack> m_Tracks;
        double m_Duration = 0;
        int m_RefusedNestedOpens = 0;
        std::vector<float> m_DirectAudio;
        size_t m_DirectAudioLimit = SIZE_MAX;
        bool m_DirectAudioLimited = false;
    };
}
