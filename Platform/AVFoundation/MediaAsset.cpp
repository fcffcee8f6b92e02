/*
 * Opens a movie from a ByteSource through FFmpeg and decodes it one packet at a time into BGRA
 * pictures and planar float sound. Open connects the demuxer to the source, admits only the MP4
 * family, and sets up decoders for the first decodable video stream and the decodable audio
 * streams. DecodeStep sends each packet to its decoder; pictures go to the caller's buffer, sound
 * through pending blocks to a tap or the direct audio list. Picture requests and DecodeToEnd share
 * one read position, which Seek moves while clearing decoder state. No locking is done here.
 */
#include "Platform/AVFoundation/MediaAsset.h"

#include "Platform/RuntimeLibraries/FFmpegLibrary.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace avf
{
    namespace
    {
        // Owns the FILE and closes it. The size is measured once, so bytes added to the file later
        // are not read.
        class FileByteSource : public ByteSource
        {
        public:
            explicit FileByteSource(FILE* file) : m_File(file)
            {
                std::fseek(m_File, 0, SEEK_END);
                const long size = std::ftell(m_File);
                // ftell gives -1 on failure, which becomes size 0 here, and then every ReadAt
                // returns 0.
                m_Size = size > 0 ? (uint64_t)size : 0;
            }
            ~FileByteSource() override { std::fclose(m_File); }
            uint64_t GetSize() override { return m_Size; }
            uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) override
            {
                // An offset at or past the end stops here, which also keeps the unsigned m_Size -
                // offset below from wrapping round.
                if (offset >= m_Size || std::fseek(m_File, (long)offset, SEEK_SET) != 0)
                    return 0;
                // The read is cut at the end of the file: with 100 bytes, an offset of 90 and a
                // size of 64, it reads 10.
                return std::fread(buffer, 1, (size_t)std::min(size, m_Size - offset), m_File);
            }

        private:
            FILE* m_File;
            uint64_t m_Size = 0;
        };

        std::string MediaAssetErrorText(int code)
        {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            zolva::FFmpeg().av_strerror(code, text, sizeof(text));
            return text;
        }
    }

    std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& path)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        // MediaAsset::Open turns this null into the error "no input", so a caller may pass the
        // result on unchecked.
        if (!file)
            return nullptr;
        return std::unique_ptr<ByteSource>(new FileByteSource(file));
    }

    // ---- taps ----

    std::shared_ptr<AudioProcessingTap> AudioProcessingTap::Create(const AudioTapCallbacks& callbacks, int)
    {
        // Only callback version 0 is accepted, and process is the one callback that must be there;
        // init, prepare and finalize may be null. The flags argument is ignored.
        if (callbacks.version != 0 || !callbacks.process)
            return nullptr;
        std::shared_ptr<AudioProcessingTap> tap(new AudioProcessingTap());
        tap->m_Callbacks = callbacks;
        // init gets the address of m_Storage and may put its own pointer there. The other
        // callbacks receive that value, not clientInfo.
        if (callbacks.init)
            callbacks.init(callbacks.clientInfo, &tap->m_Storage);
        return tap;
    }

    // Runs when the last shared_ptr goes, which may be the one in an asset's AudioState, so
    // finalize can be called from inside SetAudioMix or the asset's destructor.
    AudioProcessingTap::~AudioProcessingTap()
    {
        if (m_Callbacks.finalize)
            m_Callbacks.finalize(m_Storage);
    }

    // ---- asset ----

    struct MediaAsset::Impl
    {
        // Decoding state of one audio stream. It has no destructor: ~Impl frees the decoder and
        // resampler, so copies and moved-from values free nothing.
        struct AudioState
        {
            int stream = -1;
            // Index into m_Tracks, the number callers use, while stream is FFmpeg's index and is
            // compared with the packets.
            int trackIndex = -1;
            AVCodecContext* decoder = nullptr;
            SwrContext* resampler = nullptr;
            int channels = 0;
            // All channels hold the same number of samples between steps, so the length of
            // pending[0] stands for all of them.
            std::vector<std::vector<float> > pending; // planar, per channel
            std::vector<AudioTapBuffer> tapBuffers;   // one a channel, sized once
            std::vector<uint8_t*> convertPlanes;      // one a channel, sized once
            std::shared_ptr<AudioProcessingTap> tap;
            // Starts true, so a tap's first process call announces the start before it gets any
            // samples.
            bool jumped = true;
            bool enabled = true;
            float volume = 1.0f;
        };

        std::unique_ptr<ByteSource> source;
        // Where the next ReadPacket reads. Only the two IO callbacks move it.
        uint64_t position = 0;
        AVIOContext* io = nullptr;
        AVFormatContext* format = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        int videoStream = -1;
        AVCodecContext* videoDecoder = nullptr;
        SwsContext* scaler = nullptr;
        std::vector<AudioState> audio;
        // Set when no more packets can be read. The decoders may still hold frames then; flushed
        // is set once they are asked for them, and both flags together end decoding.
        bool endOfInput = false;
        bool flushed = false;
        // Points at the counter in the owning MediaAsset and is not owned here.
        int* refusedOpens = nullptr;

        static int ReadPacket(void* opaque, uint8_t* buffer, int size)
        {
            Impl* self = static_cast<Impl*>(opaque);
            const uint64_t got = self->source->ReadAt(self->position, buffer, (uint64_t)size);
            // FFmpeg wants AVERROR_EOF and not 0 at the end of a stream. A read that fails in the
            // source also returns 0 bytes and so looks like the end.
            if (got == 0)
                return AVERROR_EOF;
            self->position += got;
            return (int)got;
        }

        static int64_t SeekPacket(void* opaque, int64_t offset, int whence)
        {
            Impl* self = static_cast<Impl*>(opaque);
            const int64_t size = (int64_t)self->source->GetSize();
            // FFmpeg may add the AVSEEK_FORCE bit to whence, so it is masked off before the
            // comparison. AVSEEK_SIZE only asks for the size and must not move the position. From
            // position 100, SEEK_CUR with -30 gives 70.
            switch (whence & ~AVSEEK_FORCE)
            {
                case AVSEEK_SIZE: return size;
                case SEEK_SET: break;
                case SEEK_CUR: offset += (int64_t)self->position; break;
                case SEEK_END: offset += size; break;
                default: return -1;
            }
            // Only negative targets are refused. A position past the end is accepted, and the next
            // read then reports the end of the stream.
            if (offset < 0)
                return -1;
            self->position = (uint64_t)offset;
            return offset;
        }

        // Demuxers that would open other inputs (playlists, references) are refused here.
        static int RefuseNestedOpen(AVFormatContext* s, AVIOContext**, const char*, int, AVDictionary**)
        {
            Impl* self = static_cast<Impl*>(s->opaque);
            if (self && self->refusedOpens)
                ++*self->refusedOpens;
            // The output IO context is left alone; the error tells the demuxer that the other
            // input could not be opened. The count lets the asset know that it was tried.
            return AVERROR(EPERM);
        }

        // Also cleans up after an Open that failed halfway, so any of these pointers may be null.
        // The format is closed before the IO context it reads through.
        ~Impl()
        {
            for (AudioState& a : audio)
            {
                zolva::FFmpeg().avcodec_free_context(&a.decoder);
                zolva::FFmpeg().swr_free(&a.resampler);
            }
            zolva::FFmpeg().avcodec_free_context(&videoDecoder);
            zolva::FFmpeg().sws_freeContext(scaler);
            zolva::FFmpeg().av_frame_free(&frame);
            zolva::FFmpeg().av_packet_free(&packet);
            if (format)
                zolva::FFmpeg().avformat_close_input(&format);
            if (io)
            {
                // FFmpeg may have replaced the buffer given to avio_alloc_context, so the current
                // io->buffer is freed. avio_context_free does not free it.
                zolva::FFmpeg().av_freep(&io->buffer);
                zolva::FFmpeg().avio_context_free(&io);
            }
        }
    };

    // Takes over the source. Every failure sets error and returns null.
    std::unique_ptr<MediaAsset> MediaAsset::Open(std::unique_ptr<ByteSource> source, std::string& error)
    {
        if (!source)
        {
            error = "no input";
            return nullptr;
        }
        std::string unusable;
        // FFmpeg is loaded at run time, so this must succeed before the first call through
        // zolva::FFmpeg().
        if (!zolva::LoadFFmpeg(&unusable))
        {
            error = "movies cannot be decoded: " + unusable;
            return nullptr;
        }
        std::unique_ptr<MediaAsset> asset(new MediaAsset());
        Impl* impl = new Impl();
        // From here the asset owns impl, so each early return below frees whatever has been set up
        // so far through ~MediaAsset.
        asset->m_Impl = impl;
        impl->refusedOpens = &asset->m_RefusedNestedOpens;
        impl->source = std::move(source);

        const int kIoBufferSize = 1 << 16;
        unsigned char* ioBuffer = static_cast<unsigned char*>(zolva::FFmpeg().av_malloc(kIoBufferSize));
        // The 0 and the null write callback make the context read-only. The impl pointer comes
        // back as opaque in ReadPacket and SeekPacket.
        impl->io = ioBuffer ? zolva::FFmpeg().avio_alloc_context(ioBuffer, kIoBufferSize, 0, impl, &Impl::ReadPacket, nullptr, &Impl::SeekPacket) : nullptr;
        impl->format = zolva::FFmpeg().avformat_alloc_context();
        impl->packet = zolva::FFmpeg().av_packet_alloc();
        impl->frame = zolva::FFmpeg().av_frame_alloc();
        if (!impl->io || !impl->format || !impl->packet || !impl->frame)
        {
            // Without an IO context nothing else owns the buffer. With one, ~Impl frees it.
            if (!impl->io)
                zolva::FFmpeg().av_free(ioBuffer);
            error = "out of memory";
            return nullptr;
        }
        impl->format->pb = impl->io;
        // Tells FFmpeg that pb belongs to the caller, so closing the format leaves the IO context
        // for ~Impl to free.
        impl->format->flags |= AVFMT_FLAG_CUSTOM_IO;
        impl->format->opaque = impl;
        // Must be set before avformat_open_input, since a demuxer can ask for other inputs while
        // it reads the header.
        impl->format->io_open = &Impl::RefuseNestedOpen;

        AVDictionary* options = nullptr;
        zolva::FFmpeg().av_dict_set(&options, "protocol_whitelist", "file", 0);
        // Limits probing to the MP4 and QuickTime demuxer, and enable_drefs off keeps that demuxer
        // from following references to media in other files.
        zolva::FFmpeg().av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
        zolva::FFmpeg().av_dict_set(&options, "enable_drefs", "0", 0);
        // No file name is given because pb already supplies the bytes. Options that were used are
        // taken out of the dictionary, and the rest is freed on the next line.
        int result = zolva::FFmpeg().avformat_open_input(&impl->format, nullptr, nullptr, &options);
        zolva::FFmpeg().av_dict_free(&options);
        if (result < 0)
        {
            // avformat_open_input freed the context on failure.
            impl->format = nullptr;
            error = "cannot open the movie: " + MediaAssetErrorText(result);
            return nullptr;
        }
        result = zolva::FFmpeg().avformat_find_stream_info(impl->format, nullptr);
        if (result < 0)
        {
            error = "cannot read the movie's streams: " + MediaAssetErrorText(result);
            return nullptr;
        }
        // An unknown duration is a negative value in FFmpeg and becomes 0. The unit is
        // AV_TIME_BASE: 2,500,000 gives 2.5 seconds.
        asset->m_Duration = impl->format->duration > 0 ? (double)impl->format->duration / AV_TIME_BASE : 0.0;

        for (unsigned s = 0; s < impl->format->nb_streams; ++s)
        {
            AVStream* stream = impl->format->streams[s];
            const AVCodecParameters* par = stream->codecpar;
            AssetTrack track;
            track.streamIndex = (int)s;
            // The time base is divided by below and turned into seconds here and in DecodeStep, so
            // both parts must be positive.
            if (stream->time_base.num <= 0 || stream->time_base.den <= 0)
            {
                error = "a track has a time scale that is not positive";
                return nullptr;
            }
            // A whole number of ticks a second: 1/600 gives 600, while 1001/30000 gives 29,
            // rounded down. Times are computed from the time base itself and not from this value.
            track.timeScale = stream->time_base.num == 1 ? stream->time_base.den : (int)(stream->time_base.den / stream->time_base.num);
            // Counted in the stream's own ticks: 18,000 ticks of 1/600 are 30 seconds.
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                track.durationSeconds = (double)stream->duration * av_q2d(stream->time_base);
            // The stream's base rate is its nominal one; the average depends on how much was read.
            if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
                track.nominalFrameRate = av_q2d(stream->r_frame_rate);
            else if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                track.nominalFrameRate = av_q2d(stream->avg_frame_rate);
            track.estimatedDataRate = (double)par->bit_rate;
            // "und" is the standard code for an undetermined language, so it is treated like a
            // missing tag.
            if (const AVDictionaryEntry* language = zolva::FFmpeg().av_dict_get(stream->metadata, "language", nullptr, 0))
                if (std::strcmp(language->value, "und") != 0)
                    track.languageCode = language->value;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO)
            {
                track.mediaType = kMediaTypeVideo;
                track.width = par->width;
                track.height = par->height;
                // One video track outside the range refuses the whole movie, even a second one
                // that would not be decoded.
                if (par->width <= 0 || par->height <= 0 || par->width > kMaxPictureSide || par->height > kMaxPictureSide)
                {
                    char text[128];
                    std::snprintf(text, sizeof(text), "the picture of %d x %d is outside 1 to %d pixels a side", par->width, par->height, kMaxPictureSide);
                    error = text;
                    return nullptr;
                }
            }
            else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            {
                track.mediaType = kMediaTypeAudio;
                track.channelsPerFrame = par->ch_layout.nb_channels;
                track.sampleRate = par->sample_rate;
            }
            // Streams start out discarded, so the demuxer can skip their packets. Only a stream
            // whose decoder opens is switched back on below.
            stream->discard = AVDISCARD_ALL;
            const AVCodec* codec = track.mediaType != kMediaTypeOther ? zolva::FFmpeg().avcodec_find_decoder(par->codec_id) : nullptr;
            // Every audio stream with a decoder is wanted, but only the first such video stream. A
            // stream without a decoder is still listed as a track; a decoder that is found but
            // does not open fails the whole Open.
            const bool wanted = codec && (track.mediaType == kMediaTypeAudio || impl->videoStream < 0);
            if (wanted)
            {
                AVCodecContext* decoder = zolva::FFmpeg().avcodec_alloc_context3(codec);
                if (!decoder || zolva::FFmpeg().avcodec_parameters_to_context(decoder, par) < 0 || zolva::FFmpeg().avcodec_open2(decoder, codec, nullptr) < 0)
                {
                    zolva::FFmpeg().avcodec_free_context(&decoder);
                    error = std::string("cannot open the decoder ") + codec->name;
                    return nullptr;
                }
                stream->discard = AVDISCARD_DEFAULT;
                if (track.mediaType == kMediaTypeVideo)
                {
                    impl->videoStream = (int)s;
                    impl->videoDecoder = decoder;
                }
                else
                {
                    Impl::AudioState a;
                    a.stream = (int)s;
                    // The track is pushed at the end of this pass, so the present size is the
                    // index it will get.
                    a.trackIndex = (int)asset->m_Tracks.size();
                    a.decoder = decoder;
                    // At least one channel, because the decoding code reads pending[0] without
                    // checking.
                    a.channels = std::max(1, decoder->ch_layout.nb_channels);
                    a.pending.resize((size_t)a.channels);
                    a.tapBuffers.resize((size_t)a.channels);
                    a.convertPlanes.resize((size_t)a.channels);
                    // Layout and rate are the same on both sides: only the sample format changes,
                    // to one plane of floats per channel.
                    if (zolva::FFmpeg().swr_alloc_set_opts2(&a.resampler, &decoder->ch_layout, AV_SAMPLE_FMT_FLTP, decoder->sample_rate, &decoder->ch_layout,
                                            decoder->sample_fmt, decoder->sample_rate, 0, nullptr) < 0 ||
                        zolva::FFmpeg().swr_init(a.resampler) < 0)
                    {
                        // This decoder is not yet in impl->audio, so ~Impl would not find it and
                        // it must be freed here, like the resampler.
                        zolva::FFmpeg().avcodec_free_context(&decoder);
                        zolva::FFmpeg().swr_free(&a.resampler);
                        error = "cannot convert the audio";
                        return nullptr;
                    }
                    impl->audio.push_back(std::move(a));
                }
            }
            // Streams that are neither video nor audio are added too, so track indices match
            // FFmpeg's stream indices.
            asset->m_Tracks.push_back(track);
        }
        return asset;
    }

    MediaAsset::~MediaAsset() { delete m_Impl; }

    // The result holds positions in m_Tracks, the same indices that SetTrackVolume and
    // SetTrackEnabled take. It is empty when no track has the type.
    std::vector<int> MediaAsset::GetTrackIndices(MediaType type) const
    {
        std::vector<int> indices;
        for (size_t i = 0; i < m_Tracks.size(); ++i)
            if (m_Tracks[i].mediaType == type)
                indices.push_back((int)i);
        return indices;
    }

    // Replaces the whole mix: a track that is not in parameters loses its tap and plays directly.
    // If a track is listed twice, the last entry counts.
    void MediaAsset::SetAudioMix(const std::vector<AudioMixInputParameters>& parameters)
    {
        for (Impl::AudioState& a : m_Impl->audio)
        {
            a.tap.reset();
            for (const AudioMixInputParameters& p : parameters)
                if (p.trackIndex == a.trackIndex)
                    a.tap = p.audioTapProcessor;
            // Tells the tap the largest block it will get. MediaAssetDrainAudio never sends more
            // than kTapFrames frames in one call.
            if (a.tap && a.tap->GetCallbacks().prepare)
                a.tap->GetCallbacks().prepare(a.tap->GetStorage(), kTapFrames, (uint32_t)a.channels);
            // The new tap has seen nothing yet, so its next block is preceded by the empty call
            // that marks a jump.
            a.jumped = true;
        }
    }

    // The volume is applied when samples are put in the direct audio list. A tap gets its samples
    // unscaled, and an index without decoded audio changes nothing.
    void MediaAsset::SetTrackVolume(int trackIndex, float volume)
    {
        for (Impl::AudioState& a : m_Impl->audio)
            if (a.trackIndex == trackIndex)
                a.volume = volume;
    }

    void MediaAsset::SetTrackEnabled(int trackIndex, bool enabled)
    {
        if (trackIndex < 0 || trackIndex >= (int)m_Tracks.size())
            return;
        // The flag is kept twice: here for the track's description and in AudioState for the
        // drain. For a video track only the description changes, as DecodeStep does not look at
        // it.
        m_Tracks[(size_t)trackIndex].enabled = enabled;
        for (Impl::AudioState& a : m_Impl->audio)
            if (a.trackIndex == trackIndex)
                a.enabled = enabled;
    }

    namespace
    {
        // Sends whole blocks (all of it when `all`) of the pending planar samples through the tap.
        // One frame of directly played sound, kept while whole frames fit under the limit.
        void MediaAssetKeepDirectFrame(const MediaAsset::Impl::AudioState& a, uint32_t f, std::vector<float>& direct, size_t limit, bool& limited)
        {
            // Checks room for a whole frame, so the list never ends partway through one. With a
            // limit of 5 and 4 samples kept, a stereo frame would make 6 and is dropped. Nothing
            // here clears limited again.
            if (direct.size() + (size_t)a.channels > limit)
            {
                limited = true;
                return;
            }
            // Planar samples become interleaved ones: left 0, right 0, left 1, right 1 and so on
            // for stereo.
            for (int c = 0; c < a.channels; ++c)
                direct.push_back(a.pending[(size_t)c][f] * a.volume);
        }

        // Returns the number of process calls made, the empty ones included. If kTapFrames were
        // 1000, 2500 pending samples would give two blocks and keep 500; with all set, a third
        // block of 500 would follow.
        int MediaAssetDrainAudio(MediaAsset::Impl::AudioState& a, bool all, std::vector<float>& direct, size_t limit, bool& limited)
        {
            int calls = 0;
            const uint32_t kFrames = MediaAsset::kTapFrames;
            for (;;)
            {
                const size_t pending = a.pending.empty() ? 0 : a.pending[0].size();
                if (pending == 0 || (!all && pending < kFrames))
                    break;
                const uint32_t frames = (uint32_t)std::min<size_t>(pending, kFrames);
                // A disabled track goes straight to the erase below: its sound is used up unheard,
                // so it does not pile up and the track is in step when it is enabled again.
                if (!a.enabled)
                {
                }
                else if (a.tap)
                {
                    const AudioTapCallbacks& cb = a.tap->GetCallbacks();
                    std::vector<AudioTapBuffer>& buffers = a.tapBuffers;
                    if (a.jumped)
                    {
                        // The call after the start or a jump: no time range, no samples.
                        for (int c = 0; c < a.channels; ++c)
                            buffers[(size_t)c] = AudioTapBuffer{a.pending[(size_t)c].data(), 0};
                        uint32_t out = 0;
                        cb.process(a.tap->GetStorage(), 0, buffers.data(), (uint32_t)a.channels, false, true, &out);
                        // Cleared only once a tap has been told, so a jump on a track that is
                        // disabled or has no tap is still announced later.
                        a.jumped = false;
                        ++calls;
                    }
                    // The buffers point straight into the pending samples, so changes the tap
                    // makes in place are what gets played directly afterwards. The pointers are
                    // valid only during the call, as the erase below moves the data. Sizes are in
                    // bytes: 512 frames are 2048.
                    for (int c = 0; c < a.channels; ++c)
                        buffers[(size_t)c] = AudioTapBuffer{a.pending[(size_t)c].data(), frames * (uint32_t)sizeof(float)};
                    // Stays 0 if the tap does not write it, and then nothing is played directly.
                    // The loop below also stops at frames, so a larger value cannot read past the
                    // block.
                    uint32_t out = 0;
                    cb.process(a.tap->GetStorage(), frames, buffers.data(), (uint32_t)a.channels, true, false, &out);
                    ++calls;
                    // What the tap leaves is played directly.
                    for (uint32_t f = 0; f < out && f < frames; ++f)
                        MediaAssetKeepDirectFrame(a, f, direct, limit, limited);
                }
                else
                {
                    for (uint32_t f = 0; f < frames; ++f)
                        MediaAssetKeepDirectFrame(a, f, direct, limit, limited);
                }
                // The block leaves every channel together, which keeps their lengths equal.
                for (std::vector<float>& channel : a.pending)
                    channel.erase(channel.begin(), channel.begin() + frames);
            }
            return calls;
        }
    }

    // Handles one packet, or the final flush. True means that the caller may go on, not that there
    // is a picture: gotFrame tells that. The output pointers are used only with wantVideo, so
    // DecodeToEnd can pass null.
    bool MediaAsset::DecodeStep(bool wantVideo, double seconds, bool& gotFrame, std::vector<uint8_t>* bgra, int* width, int* height, double* frameTime)
    {
        Impl& s = *m_Impl;
        gotFrame = false;
        int stream = -1;
        if (!s.endOfInput)
        {
            // Any negative result counts as the end, a read error as well, so what was decoded
            // before it is still delivered.
            const int r = zolva::FFmpeg().av_read_frame(s.format, s.packet);
            if (r < 0)
                s.endOfInput = true;
            else
                stream = s.packet->stream_index;
        }
        // After the flush each further call ends here until Seek clears both flags.
        if (s.endOfInput && s.flushed)
            return false;

        auto receiveVideo = [&](AVCodecContext* decoder) {
            // One packet can release several pictures or none. The loop takes all the decoder has
            // ready, until it asks for more input or is finished.
            while (zolva::FFmpeg().avcodec_receive_frame(decoder, s.frame) >= 0)
            {
                const AVRational tb = s.format->streams[s.videoStream]->time_base;
                // A picture without a timestamp counts as time 0, so it is taken only for a
                // request at the very start.
                const int64_t pts = s.frame->best_effort_timestamp != AV_NOPTS_VALUE ? s.frame->best_effort_timestamp : 0;
                const double t = (double)pts * av_q2d(tb);
                // Takes the first picture at or after the wanted time, with a microsecond of slack
                // for rounding. At 25 pictures a second and 0.05 seconds, the one at 0.04 is
                // passed over and the one at 0.08 taken. Further pictures from the same call are
                // dropped.
                if (!gotFrame && wantVideo && t >= seconds - 1e-6)
                {
                    // The scaler is reused while size and format stay the same, and replaced when
                    // the stream changes them, so the returned pointer must be stored.
                    s.scaler = zolva::FFmpeg().sws_getCachedContext(s.scaler, s.frame->width, s.frame->height, (AVPixelFormat)s.frame->format, s.frame->width,
                                                    s.frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    if (s.scaler)
                    {
                        // The conversion writes every byte: a buffer of the right size is reused as it is.
                        bgra->resize((size_t)s.frame->width * (size_t)s.frame->height * 4);
                        uint8_t* planes[1] = {bgra->data()};
                        // Rows are packed without padding, as the buffer size above assumes: a
                        // width of 640 gives 2560 bytes a row.
                        int strides[1] = {s.frame->width * 4};
                        zolva::FFmpeg().sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
                        *width = s.frame->width;
                        *height = s.frame->height;
                        *frameTime = t;
                        gotFrame = true;
                    }
                }
                zolva::FFmpeg().av_frame_unref(s.frame);
            }
        };
        auto receiveAudio = [&](Impl::AudioState& a) {
            while (zolva::FFmpeg().avcodec_receive_frame(a.decoder, s.frame) >= 0)
            {
                const int frames = s.frame->nb_samples;
                // An upper limit on what the conversion can write, counting samples the resampler
                // still holds. The planes are grown to it first and trimmed afterwards.
                const int room = zolva::FFmpeg().swr_get_out_samples(a.resampler, frames);
                if (room > 0)
                {
                    std::vector<uint8_t*>& planes = a.convertPlanes;
                    const size_t base = a.pending[0].size();
                    for (int c = 0; c < a.channels; ++c)
                    {
                        a.pending[(size_t)c].resize(base + (size_t)room);
                        // Taken after this channel's resize, which may move its memory. The
                        // channel is not resized again before the conversion writes to it.
                        planes[(size_t)c] = reinterpret_cast<uint8_t*>(a.pending[(size_t)c].data() + base);
                    }
                    const int got = zolva::FFmpeg().swr_convert(a.resampler, planes.data(), room, (const uint8_t**)s.frame->extended_data, frames);
                    // Trims to what was written: with 300 samples pending and 1024 converted, 1324
                    // remain. A failed conversion gives a negative count, and the old length comes
                    // back.
                    for (int c = 0; c < a.channels; ++c)
                        a.pending[(size_t)c].resize(base + (size_t)std::max(got, 0));
                }
                zolva::FFmpeg().av_frame_unref(s.frame);
            }
            // Sends only full blocks on; a shorter rest waits for the next packet or for the end
            // of the input.
            MediaAssetDrainAudio(a, false, m_DirectAudio, m_DirectAudioLimit, m_DirectAudioLimited);
        };

        if (stream >= 0)
        {
            if (stream == s.videoStream)
            {
                // A packet the decoder refuses is dropped and decoding goes on with the next one,
                // so a damaged packet does not end the movie.
                if (zolva::FFmpeg().avcodec_send_packet(s.videoDecoder, s.packet) >= 0)
                    receiveVideo(s.videoDecoder);
            }
            else
                for (Impl::AudioState& a : s.audio)
                    if (a.stream == stream && zolva::FFmpeg().avcodec_send_packet(a.decoder, s.packet) >= 0)
                        receiveAudio(a);
            // The packet's data must be released on every path, also when no decoder wanted it,
            // before the next read fills the packet again.
            zolva::FFmpeg().av_packet_unref(s.packet);
            return true;
        }
        // End of input: the decoders give what they hold, the taps the last short block.
        s.flushed = true;
        // A null packet tells the decoder that no input follows, so it gives up the frames it held
        // back. After that it takes packets again only once Seek has flushed it.
        if (s.videoDecoder && zolva::FFmpeg().avcodec_send_packet(s.videoDecoder, nullptr) >= 0)
            receiveVideo(s.videoDecoder);
        for (Impl::AudioState& a : s.audio)
        {
            if (zolva::FFmpeg().avcodec_send_packet(a.decoder, nullptr) >= 0)
                receiveAudio(a);
            // Runs even when the decoder refused the null packet, since samples from earlier
            // packets may still be pending.
            MediaAssetDrainAudio(a, true, m_DirectAudio, m_DirectAudioLimit, m_DirectAudioLimited);
        }
        // A picture found during the flush is reported with true; without one this is the end.
        return gotFrame;
    }

    // Moves forward only: a time before the present position gives the next picture decoded, so
    // going back needs Seek first. Sound in the packets passed on the way is decoded and sent to
    // the taps too. False means that no picture at or after the time is left, or that there is no
    // video decoder.
    bool MediaAsset::CopyPixelBufferForItemTime(double seconds, std::vector<uint8_t>& bgra, int& width, int& height, double& frameTime)
    {
        if (m_Impl->videoStream < 0)
            return false;
        bool gotFrame = false;
        while (DecodeStep(true, seconds, gotFrame, &bgra, &width, &height, &frameTime))
            if (gotFrame)
                return true;
        return gotFrame;
    }

    // Plays out the rest for its sound; pictures are decoded and dropped. The final flush returns
    // false here and is not counted, so ten packets give 10.
    int MediaAsset::DecodeToEnd()
    {
        bool gotFrame = false;
        int steps = 0;
        while (DecodeStep(false, 0, gotFrame, nullptr, nullptr, nullptr, nullptr))
            ++steps;
        return steps;
    }

    bool MediaAsset::Seek(double seconds, std::string& error)
    {
        Impl& s = *m_Impl;
        // Negative times become 0. Stream -1 in the call below means that the time is in
        // AV_TIME_BASE units: 2.5 seconds are 2,500,000.
        const int64_t ts = (int64_t)(std::max(0.0, seconds) * AV_TIME_BASE);
        // The backward flag allows landing on a key frame before the wanted time. Asking
        // CopyPixelBufferForItemTime for the same time then skips the pictures in between.
        const int r = zolva::FFmpeg().av_seek_frame(s.format, -1, ts, AVSEEK_FLAG_BACKWARD);
        // On failure the decoders, pending samples and end flags are left as they were.
        if (r < 0)
        {
            error = "cannot seek: " + MediaAssetErrorText(r);
            return false;
        }
        if (s.videoDecoder)
            zolva::FFmpeg().avcodec_flush_buffers(s.videoDecoder);
        for (Impl::AudioState& a : s.audio)
        {
            zolva::FFmpeg().avcodec_flush_buffers(a.decoder);
            // Initialising the resampler again drops samples it still holds from before the jump.
            zolva::FFmpeg().swr_init(a.resampler);
            // Samples from before the jump must not share a block with those after it. Sound
            // already in the direct audio list is kept.
            for (std::vector<float>& channel : a.pending)
                channel.clear();
            a.jumped = true;
        }
        // Without clearing both flags, a seek after the end of the movie would leave DecodeStep
        // returning false.
        s.endOfInput = false;
        s.flushed = false;
        return true;
    }
}
