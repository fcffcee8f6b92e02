#pragma once

// What the run tests that check a run's sound share: the test's own libavcodec decode of a movie's
// first audio track, a WAVE read from bytes (the player's --audio-out file, a clip inside a
// resource file), and 10 ms loudness envelopes with their correlation, so that a test can find a
// known sound inside the output and tell it from another.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DecodedSound
{
    int rate = 0, channels = 0;
    std::vector<float> samples; // interleaved
};

// The first audio track of the movie at `path`, all channels interleaved. False when the file
// cannot be opened, has no audio track or its decoder gives anything but planar floats (the AAC
// decoder's form).
inline bool DecodeMovieSound(const std::string& path, DecodedSound& out)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(ic, nullptr);
    const int stream = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    bool ok = stream >= 0;
    AVCodecContext* decoder = nullptr;
    if (ok)
    {
        const AVCodec* codec = avcodec_find_decoder(ic->streams[stream]->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, ic->streams[stream]->codecpar);
        ok = avcodec_open2(decoder, codec, nullptr) >= 0;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0)
        {
            out.rate = frame->sample_rate;
            out.channels = frame->ch_layout.nb_channels;
            ok = ok && frame->format == AV_SAMPLE_FMT_FLTP;
            for (int i = 0; ok && i < frame->nb_samples; ++i)
                for (int c = 0; c < out.channels; ++c)
                    out.samples.push_back(reinterpret_cast<const float*>(frame->extended_data[c])[i]);
            av_frame_unref(frame);
        }
    };
    while (ok && av_read_frame(ic, packet) >= 0)
    {
        if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    if (ok)
    {
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&ic);
    return ok && out.channels > 0 && !out.samples.empty();
}

// The WAVE that starts at `at` in `bytes`: 16-bit integer or 32-bit float samples. False when it
// is none or holds another sample form.
inline bool ReadWaveBytes(const std::string& bytes, size_t at, DecodedSound& out)
{
    if (at == std::string::npos || bytes.size() < at + 12 || bytes.compare(at, 4, "RIFF") != 0 || bytes.compare(at + 8, 4, "WAVE") != 0)
        return false;
    uint32_t riff = 0;
    std::memcpy(&riff, bytes.data() + at + 4, 4);
    const size_t end = std::min(bytes.size(), at + 8 + size_t(riff));
    int tag = 0, bits = 0;
    for (size_t p = at + 12; p + 8 <= end;)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + p + 4, 4);
        const size_t body = p + 8;
        size = uint32_t(std::min<size_t>(size, end - body));
        if (bytes.compare(p, 4, "fmt ") == 0 && size >= 16)
        {
            uint16_t t = 0, c = 0, b = 0;
            uint32_t r = 0;
            std::memcpy(&t, bytes.data() + body, 2);
            std::memcpy(&c, bytes.data() + body + 2, 2);
            std::memcpy(&r, bytes.data() + body + 4, 4);
            std::memcpy(&b, bytes.data() + body + 14, 2);
            tag = t;
            bits = b;
            out.channels = c;
            out.rate = int(r);
        }
        else if (bytes.compare(p, 4, "data") == 0)
        {
            if (tag == 3 && bits == 32)
            {
                out.samples.resize(size / 4);
                std::memcpy(out.samples.data(), bytes.data() + body, out.samples.size() * 4);
            }
            else if (tag == 1 && bits == 16)
                for (size_t i = 0; i + 1 < size; i += 2)
                {
                    int16_t v = 0;
                    std::memcpy(&v, bytes.data() + body + i, 2);
                    out.samples.push_back(float(v) / 32767.0f);
                }
            else
                return false;
            return out.channels > 0 && out.rate > 0;
        }
        p = body + size + (size & 1);
    }
    return false;
}

// The RMS of channel 0 over 10 ms windows.
inline std::vector<double> SoundEnvelope(const DecodedSound& sound)
{
    const size_t window = size_t(sound.rate / 100), stride = size_t(std::max(1, sound.channels)), frames = sound.samples.size() / stride;
    std::vector<double> out;
    for (size_t from = 0; window > 0 && from + window <= frames; from += window)
    {
        double sum = 0;
        for (size_t i = from; i < from + window; ++i)
            sum += double(sound.samples[i * stride]) * sound.samples[i * stride];
        out.push_back(std::sqrt(sum / double(window)));
    }
    return out;
}

// The first window from `from` on at `level` or louder (the envelope's size when none is).
inline size_t SoundOnset(const std::vector<double>& envelope, size_t from = 0, double level = 0.01)
{
    while (from < envelope.size() && envelope[from] < level)
        ++from;
    return from;
}

// The correlation of two envelopes over `count` windows from their starts (0 when either is flat).
inline double EnvelopeCorrelation(const std::vector<double>& a, size_t aFrom, const std::vector<double>& b, size_t bFrom, size_t count)
{
    if (count == 0 || aFrom + count > a.size() || bFrom + count > b.size())
        return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < count; ++i)
    {
        ma += a[aFrom + i];
        mb += b[bFrom + i];
    }
    ma /= double(count);
    mb /= double(count);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const double x = a[aFrom + i] - ma, y = b[bFrom + i] - mb;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}
