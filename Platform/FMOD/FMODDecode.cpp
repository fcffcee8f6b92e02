#include "Platform/FMOD/FMODInternal.h"

#include "Platform/RuntimeLibraries/FFmpegLibrary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// Compressed sounds (Ogg Vorbis, FLAC, AAC and whatever else FFmpeg reads) are decoded whole at
// creation into interleaved float, through a custom reader over the bytes the kit already holds
// (from memory or its file callbacks). MPEG layer 2 and 3 are refused.
// Encoder priming: the decoder drops the frames the container declares as priming (an M4A's
// edit list reaches it as skip samples; the manual-skip flag is never set), so frame 0 of an AAC
// sound is its first real sample; the stream's length then trims the last frame's padding. A
// container that declares nothing (ADTS) keeps the encoder's priming in the sound.
// Ogg Vorbis headers are also read here without FFmpeg, for compressed samples whose decode waits
// for their first use (FMODObjects.cpp).
namespace
{
    struct KitDecodeSource
    {
        const unsigned char* data;
        size_t size;
        size_t pos;
    };

    int KitDecodeRead(void* opaque, uint8_t* buffer, int size)
    {
        KitDecodeSource& s = *static_cast<KitDecodeSource*>(opaque);
        if (s.pos >= s.size)
            return AVERROR_EOF;
        size_t n = std::min((size_t)size, s.size - s.pos);
        std::memcpy(buffer, s.data + s.pos, n);
        s.pos += n;
        return (int)n;
    }

    int64_t KitDecodeSeek(void* opaque, int64_t offset, int whence)
    {
        KitDecodeSource& s = *static_cast<KitDecodeSource*>(opaque);
        if (whence & AVSEEK_SIZE)
            return (int64_t)s.size;
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE)
        {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = (int64_t)s.pos; break;
            case SEEK_END: base = (int64_t)s.size; break;
            default: return -1;
        }
        int64_t target = base + offset;
        if (target < 0 || target > (int64_t)s.size)
            return -1;
        s.pos = (size_t)target;
        return target;
    }

    // Everything one decode holds, released together.
    struct KitDecodeState
    {
        AVIOContext* io = nullptr;
        AVFormatContext* format = nullptr;
        AVCodecContext* codec = nullptr;
        SwrContext* resampler = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;

        ~KitDecodeState()
        {
            zolva::FFmpeg().av_frame_free(&frame);
            zolva::FFmpeg().av_packet_free(&packet);
            zolva::FFmpeg().swr_free(&resampler);
            zolva::FFmpeg().avcodec_free_context(&codec);
            if (format)
                zolva::FFmpeg().avformat_close_input(&format);
            if (io)
            {
                zolva::FFmpeg().av_freep(&io->buffer);
                zolva::FFmpeg().avio_context_free(&io);
            }
        }
    };

    // Converts one decoded frame (or, with null, what the resampler still holds) and appends it.
    bool KitDecodeAppend(KitDecodeState& st, const AVFrame* frame, int channels, fmodkit::DecodedPcm& out, size_t maxSamples)
    {
        const int inFrames = frame ? frame->nb_samples : 0;
        const int capacity = zolva::FFmpeg().swr_get_out_samples(st.resampler, inFrames);
        if (capacity <= 0)
            return true;
        const size_t start = out.samples.size();
        if (start + (size_t)capacity * (size_t)channels > maxSamples)
            return false;
        out.samples.resize(start + (size_t)capacity * (size_t)channels);
        uint8_t* target = reinterpret_cast<uint8_t*>(out.samples.data() + start);
        int got = zolva::FFmpeg().swr_convert(st.resampler, &target, capacity, frame ? (const uint8_t**)frame->extended_data : nullptr, inFrames);
        if (got < 0)
            return false;
        out.samples.resize(start + (size_t)got * (size_t)channels);
        return true;
    }
}

namespace
{
    uint32_t KitReadLe32(const unsigned char* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

    // The Ogg page checksum: CRC-32 of polynomial 0x04C11DB7, not reflected, starting from 0,
    // over the page with its checksum field read as zeros.
    uint32_t KitOggPageChecksum(const unsigned char* page, size_t size)
    {
        static const auto kTable = [] {
            std::array<uint32_t, 256> t{};
            for (uint32_t i = 0; i < 256; ++i)
            {
                uint32_t r = i << 24;
                for (int k = 0; k < 8; ++k)
                    r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
                t[i] = r;
            }
            return t;
        }();
        uint32_t crc = 0;
        for (size_t i = 0; i < size; ++i)
        {
            const unsigned char byte = (i >= 22 && i < 26) ? 0 : page[i];
            crc = (crc << 8) ^ kTable[((crc >> 24) ^ byte) & 0xFF];
        }
        return crc;
    }

    bool KitIsVorbisHeaderPacket(const unsigned char* p, size_t length, unsigned char type)
    {
        return length >= 7 && p[0] == type && std::memcmp(p + 1, "vorbis", 6) == 0;
    }
}

namespace fmodkit
{
    bool ReadOggVorbisHeader(const unsigned char* data, size_t size, int& channels, int& rate)
    {
        // The identification header, alone on the first page (the format requires it there).
        const size_t kIdLength = 30;
        if (!data || size < 27 + 1 + kIdLength || std::memcmp(data, "OggS", 4) != 0 || data[4] != 0 || data[5] != 0x02 || data[26] != 1 ||
            data[27] != kIdLength)
            return false;
        const unsigned char* id = data + 28;
        if (!KitIsVorbisHeaderPacket(id, kIdLength, 1) || KitReadLe32(id + 7) != 0 || (id[29] & 1) == 0)
            return false;
        const int idChannels = id[11];
        const uint32_t idRate = KitReadLe32(id + 12);
        const int small = id[28] & 0x0F, large = id[28] >> 4;
        if (idChannels < 1 || idChannels > FMOD_MAX_OUTPUT_CHANNELS || idRate < 1000 || idRate > 384000 || small < 6 || small > large || large > 13)
            return false;

        // Every page, in order, of the one stream; packets followed across pages by their lacing.
        const uint32_t serial = KitReadLe32(data + 14);
        uint32_t sequence = 0;
        size_t at = 0;
        size_t packets = 0;      // packets begun so far
        bool midPacket = false;  // the last page ended inside a packet
        int64_t lastGranule = -1;
        while (at < size)
        {
            const unsigned char* page = data + at;
            if (size - at < 27 || std::memcmp(page, "OggS", 4) != 0 || page[4] != 0)
                return false;
            const unsigned char type = page[5];
            const size_t segments = page[26];
            if (size - at < 27 + segments)
                return false;
            size_t body = 0;
            for (size_t k = 0; k < segments; ++k)
                body += page[27 + k];
            const size_t pageSize = 27 + segments + body;
            if (size - at < pageSize || KitReadLe32(page + 14) != serial || KitReadLe32(page + 18) != sequence ||
                ((type & 0x02) != 0) != (at == 0) || ((type & 0x01) != 0) != midPacket || (type & ~0x07) != 0 ||
                KitReadLe32(page + 22) != KitOggPageChecksum(page, pageSize))
                return false;
            const unsigned char* bytes = page + 27 + segments;
            for (size_t k = 0; k < segments; ++k)
            {
                const size_t lacing = page[27 + k];
                if (!midPacket)
                {
                    // A packet starts: the comment and setup headers come second and third, every
                    // later packet is audio (type bit clear).
                    ++packets;
                    if ((packets == 2 && !KitIsVorbisHeaderPacket(bytes, lacing, 3)) || (packets == 3 && !KitIsVorbisHeaderPacket(bytes, lacing, 5)) ||
                        (packets > 3 && lacing > 0 && (bytes[0] & 1) != 0))
                        return false;
                }
                midPacket = lacing == 255;
                bytes += lacing;
            }
            int64_t granule = 0;
            std::memcpy(&granule, page + 6, sizeof(granule));
            if (at == 0 && granule != 0)
                return false;
            if (granule != -1)
                lastGranule = granule;
            at += pageSize;
            ++sequence;
        }
        // Audio after the headers, and nothing cut off.
        if (packets < 4 || midPacket || lastGranule <= 0)
            return false;
        channels = idChannels;
        rate = (int)idRate;
        return true;
    }

    FMOD_RESULT DecodeCompressed(const unsigned char* data, size_t size, size_t maxSamples, DecodedPcm& out)
    {
        std::string unusable;
        if (!zolva::LoadFFmpeg(&unusable))
        {
            static std::once_flag s_Told;
            std::call_once(s_Told, [&] { std::fprintf(stderr, "Compressed sounds cannot be decoded: %s\n", unusable.c_str()); });
            return FMOD_ERR_UNSUPPORTED;
        }
        static std::once_flag s_Quiet;
        std::call_once(s_Quiet, [] { zolva::FFmpeg().av_log_set_level(AV_LOG_QUIET); });

        out = DecodedPcm();
        if (!data || size == 0)
            return FMOD_ERR_FORMAT;
        KitDecodeSource source = {data, size, 0};
        KitDecodeState st;
        const int kBufferSize = 32768;
        unsigned char* buffer = (unsigned char*)zolva::FFmpeg().av_malloc(kBufferSize);
        if (!buffer)
            return FMOD_ERR_MEMORY;
        st.io = zolva::FFmpeg().avio_alloc_context(buffer, kBufferSize, 0, &source, &KitDecodeRead, nullptr, &KitDecodeSeek);
        if (!st.io)
        {
            zolva::FFmpeg().av_free(buffer);
            return FMOD_ERR_MEMORY;
        }
        st.format = zolva::FFmpeg().avformat_alloc_context();
        if (!st.format)
            return FMOD_ERR_MEMORY;
        st.format->pb = st.io;
        st.format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (zolva::FFmpeg().avformat_open_input(&st.format, nullptr, nullptr, nullptr) < 0)
        {
            st.format = nullptr; // freed by the failed open
            return FMOD_ERR_FORMAT;
        }
        if (zolva::FFmpeg().avformat_find_stream_info(st.format, nullptr) < 0)
            return FMOD_ERR_FORMAT;
        const AVCodec* decoder = nullptr;
        const int index = zolva::FFmpeg().av_find_best_stream(st.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (index < 0 || !decoder)
            return FMOD_ERR_FORMAT;
        const AVCodecParameters* params = st.format->streams[index]->codecpar;
        if (params->codec_id == AV_CODEC_ID_MP3 || params->codec_id == AV_CODEC_ID_MP2 || params->codec_id == AV_CODEC_ID_MP1)
            return FMOD_ERR_FORMAT;
        st.codec = zolva::FFmpeg().avcodec_alloc_context3(decoder);
        if (!st.codec || zolva::FFmpeg().avcodec_parameters_to_context(st.codec, params) < 0 || zolva::FFmpeg().avcodec_open2(st.codec, decoder, nullptr) < 0)
            return FMOD_ERR_FORMAT;
        const int channels = st.codec->ch_layout.nb_channels;
        const int rate = st.codec->sample_rate;
        if (channels < 1 || channels > FMOD_MAX_OUTPUT_CHANNELS || rate < 1000 || rate > 384000)
            return FMOD_ERR_FORMAT;
        AVChannelLayout layout = {};
        zolva::FFmpeg().av_channel_layout_default(&layout, channels);
        if (zolva::FFmpeg().swr_alloc_set_opts2(&st.resampler, &layout, AV_SAMPLE_FMT_FLT, rate, &st.codec->ch_layout, st.codec->sample_fmt, rate, 0, nullptr) < 0 ||
            zolva::FFmpeg().swr_init(st.resampler) < 0)
            return FMOD_ERR_FORMAT;
        st.packet = zolva::FFmpeg().av_packet_alloc();
        st.frame = zolva::FFmpeg().av_frame_alloc();
        if (!st.packet || !st.frame)
            return FMOD_ERR_MEMORY;

        bool ok = true;
        auto drain = [&]() {
            int r;
            while ((r = zolva::FFmpeg().avcodec_receive_frame(st.codec, st.frame)) >= 0)
            {
                ok = ok && KitDecodeAppend(st, st.frame, channels, out, maxSamples);
                zolva::FFmpeg().av_frame_unref(st.frame);
            }
            return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
        };
        while (ok && zolva::FFmpeg().av_read_frame(st.format, st.packet) >= 0)
        {
            if (st.packet->stream_index == index)
            {
                // A damaged packet is skipped, as a player would.
                if (zolva::FFmpeg().avcodec_send_packet(st.codec, st.packet) >= 0)
                    drain();
            }
            zolva::FFmpeg().av_packet_unref(st.packet);
        }
        if (zolva::FFmpeg().avcodec_send_packet(st.codec, nullptr) >= 0)
            drain();
        ok = ok && KitDecodeAppend(st, nullptr, channels, out, maxSamples);
        if (!ok)
        {
            out = DecodedPcm();
            return FMOD_ERR_MEMORY;
        }
        // Decoders hand out whole blocks: the stream's own length (Ogg's last granule) trims the
        // padding of the last one.
        const AVStream* stream = st.format->streams[index];
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        {
            const int64_t frames = zolva::FFmpeg().av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
            if (frames > 0 && (uint64_t)frames * (uint64_t)channels < out.samples.size())
                out.samples.resize((size_t)frames * (size_t)channels);
        }
        if (out.samples.empty())
            return FMOD_ERR_FORMAT;
        out.channels = channels;
        out.rate = rate;
        out.codec = (int)params->codec_id;
        return FMOD_OK;
    }
}
