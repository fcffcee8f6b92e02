/*
 * Encodes short movies and decodes them again, so tests have reference pictures and sample counts
 * to hold another decoder against. Write draws the pictures, adds sound up to the end of each one,
 * and passes both through WriteAll to the encoders and the muxer; the encoders are flushed before
 * the trailer is written. Decode reads a file back into BGRA pictures with their times in seconds.
 * The functions share nothing but their arguments, so movies with different options can be made
 * one after the other.
 */
#pragma once

// Movies encoded at test time with libavcodec: 64 x 48 colour bars with a frame counter (a
// block whose brightness grows by 8 a frame), every frame a key frame so seeks land exactly, and
// optionally a stereo AAC tone (440 Hz left, 660 Hz right, amplitude 0.5) at 48 kHz.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace encodedmovie
{
    // The defaults give one second of picture (25 frames at 25 a second) and one second of sound.
    // The sound's length does not follow the frame count, so a test that changes one may have to
    // change the other.
    struct Options
    {
        int frames = 25;
        int fps = 25;
        bool audio = true;
        double audioSeconds = 1.0;
        int width = 64;
        int height = 48;
        // Uncompressed RGB pictures in a QuickTime file: any picture size.
        bool raw = false;
        // H.264 through libx264 (a key frame every keyInterval frames) instead of MPEG-4 part 2;
        // Write fails when that encoder is missing.
        bool h264 = false;
        // At 1 each frame can be decoded alone. Write raises smaller values to 1.
        int keyInterval = 1;
        // B frames between the others at most (with a key interval above 1).
        int bFrames = 0;
    };

    // Needs a YUV 4:2:0 frame with three planes, the colour planes half as wide and half as high
    // as the brightness plane. index is the frame number and shows in the top left block.
    inline void FillBars(AVFrame* f, int index)
    {
        static const uint8_t kY[8] = {235, 210, 170, 145, 106, 81, 41, 16};
        static const uint8_t kU[8] = {128, 16, 166, 54, 202, 90, 240, 128};
        static const uint8_t kV[8] = {128, 146, 16, 34, 222, 240, 110, 128};
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->width; ++x)
            {
                // Eight bars of equal width: at 64 pixels each is 8 wide, so x = 20 falls into bar
                // 2.
                int bar = x * 8 / f->width;
                uint8_t value = kY[bar];
                // The block starts at 16 for frame 0 and reaches 232 at frame 27; from frame 28 on
                // it stays at 235, so later frames look alike.
                if (y < 8 && x < 8)
                    value = (uint8_t)std::min(235, 16 + 8 * index);
                // Rows are linesize bytes apart, which can be more than the width because of
                // padding.
                f->data[0][y * f->linesize[0] + x] = value;
            }
        for (int y = 0; y < f->height / 2; ++y)
            for (int x = 0; x < f->width / 2; ++x)
            {
                // x counts colour samples, each two pixels wide, so it is doubled to line up with
                // the brightness bars: sample 10 is pixel 20, bar 2 again.
                int bar = x * 2 * 8 / f->width;
                // 4 x 4 colour samples cover the 8 x 8 pixel block, and 128 in both planes makes
                // it grey.
                const bool counter = y < 4 && x < 4;
                f->data[1][y * f->linesize[1] + x] = counter ? 128 : kU[bar];
                f->data[2][y * f->linesize[2] + x] = counter ? 128 : kV[bar];
            }
    }

    // Sends one frame and writes whatever packets are ready, which may be none or several. A null
    // frame tells the encoder that no more will come, so it hands out all it still holds; after
    // that it takes no further frames.
    inline bool WriteAll(AVFormatContext* oc, AVCodecContext* enc, AVStream* st, AVFrame* frame)
    {
        if (avcodec_send_frame(enc, frame) < 0)
            return false;
        AVPacket* pkt = av_packet_alloc();
        // Ends when the encoder wants more input or, after a null frame, when it is empty.
        while (avcodec_receive_packet(enc, pkt) >= 0)
        {
            // The packet's times count in the encoder's time base, but the muxer may pick another
            // one for the stream when it writes the header. Without the conversion, frames would
            // be stamped with wrong times.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next round.
            av_interleaved_write_frame(oc, pkt);
        }
        av_packet_free(&pkt);
        return true;
    }

    // Writes the movie; false when any step fails.
    inline bool Write(const std::string& path, const Options& o = Options())
    {
        AVFormatContext* oc = nullptr;
        if (avformat_alloc_output_context2(&oc, nullptr, o.raw ? "mov" : "mp4", path.c_str()) < 0)
            return false;
        // libx264 is asked for by name, as a search by codec id could return a different H.264
        // encoder.
        const AVCodec* vcodec = o.h264 ? avcodec_find_encoder_by_name("libx264")
                                       : avcodec_find_encoder(o.raw ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_MPEG4);
        if (!vcodec)
        {
            avformat_free_context(oc);
            return false;
        }
        AVStream* vs = avformat_new_stream(oc, nullptr);
        AVCodecContext* venc = avcodec_alloc_context3(vcodec);
        venc->width = o.width;
        venc->height = o.height;
        // One tick is one frame, so the frame number serves as its time stamp.
        venc->time_base = AVRational{1, o.fps};
        venc->framerate = AVRational{o.fps, 1};
        venc->pix_fmt = o.raw ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
        venc->gop_size = std::max(1, o.keyInterval);
        venc->max_b_frames = std::max(0, o.bFrames);
        if (o.h264)
        {
            av_opt_set(venc->priv_data, "preset", "veryfast", 0);
            av_opt_set(venc->priv_data, "crf", "20", 0);
        }
        else
        {
            // Encodes at a fixed quantiser of 2 instead of aiming at a bit rate.
            venc->flags |= AV_CODEC_FLAG_QSCALE;
            venc->global_quality = FF_QP2LAMBDA * 2;
        }
        // Such containers keep the codec's setup data in the file header, not in the packets. The
        // encoder must know this before it is opened.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(venc, vcodec, nullptr) < 0)
            return false;
        // Comes after the open, because opening the encoder produces the setup data copied here.
        avcodec_parameters_from_context(vs->codecpar, venc);
        vs->time_base = venc->time_base;

        // Stays null without sound; the code below uses that as its test for an audio track.
        AVCodecContext* aenc = nullptr;
        AVStream* as = nullptr;
        if (o.audio)
        {
            const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
            as = avformat_new_stream(oc, nullptr);
            aenc = avcodec_alloc_context3(acodec);
            // Planar floats: each channel has its own plane, as the tone loop below writes them.
            aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
            aenc->sample_rate = 48000;
            av_channel_layout_default(&aenc->ch_layout, 2);
            aenc->bit_rate = 128000;
            // One tick is one sample, so the count of samples done serves as the time stamp.
            aenc->time_base = AVRational{1, 48000};
            if (oc->oformat->flags & AVFMT_GLOBALHEADER)
                aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (avcodec_open2(aenc, acodec, nullptr) < 0)
                return false;
            avcodec_parameters_from_context(as->codecpar, aenc);
            as->time_base = aenc->time_base;
        }
        // The header describes the streams, so both must have been added and set up by now.
        if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0)
            return false;

        AVFrame* vf = av_frame_alloc();
        vf->format = venc->pix_fmt;
        vf->width = venc->width;
        vf->height = venc->height;
        av_frame_get_buffer(vf, 0);
        const int totalSamples = o.audio ? (int)(o.audioSeconds * 48000) : 0;
        int audioDone = 0;
        // Runs on past the last picture as long as there is sound left to write.
        for (int i = 0; i < o.frames || audioDone < totalSamples; ++i)
        {
            if (i < o.frames)
            {
                // The encoder may still hold the last picture's buffer, for example for B frames.
                // This gives the frame a buffer of its own then, so drawing does not change a
                // picture already sent.
                av_frame_make_writable(vf);
                // A raw picture is one even grey, three equal bytes a pixel: frame 2 is filled
                // with 56.
                if (o.raw)
                    for (int y = 0; y < vf->height; ++y)
                        std::memset(vf->data[0] + (size_t)y * (size_t)vf->linesize[0], 40 + 8 * i, (size_t)vf->width * 3);
                else
                    FillBars(vf, i);
                vf->pts = i;
                WriteAll(oc, venc, vs, vf);
            }
            // Audio up to this frame's end.
            const int audioUntil = i + 1 >= o.frames ? totalSamples : std::min(totalSamples, (int)((int64_t)(i + 1) * 48000 / o.fps));
            // At 25 frames a second a picture lasts 1,920 samples. With blocks of 1,024, frame 0
            // writes two blocks and stops at 2,048, a little ahead of the picture.
            while (aenc && audioDone < audioUntil)
            {
                // A new frame for each block, since the encoder may keep a reference to the one it
                // was sent.
                AVFrame* af = av_frame_alloc();
                af->format = AV_SAMPLE_FMT_FLTP;
                af->sample_rate = 48000;
                av_channel_layout_copy(&af->ch_layout, &aenc->ch_layout);
                // The AAC encoder takes blocks of a fixed size.
                af->nb_samples = aenc->frame_size;
                av_frame_get_buffer(af, 0);
                for (int k = 0; k < af->nb_samples; ++k)
                {
                    const double t = (double)(audioDone + k) / 48000.0;
                    // The last block is filled up with silence: 48,000 samples need 47 blocks of
                    // 1,024, which leaves 128 zeros at the end.
                    const bool inside = audioDone + k < totalSamples;
                    ((float*)af->data[0])[k] = inside ? (float)(0.5 * std::sin(2 * M_PI * 440 * t)) : 0.0f;
                    ((float*)af->data[1])[k] = inside ? (float)(0.5 * std::sin(2 * M_PI * 660 * t)) : 0.0f;
                }
                af->pts = audioDone;
                WriteAll(oc, aenc, as, af);
                av_frame_free(&af);
                audioDone += aenc->frame_size;
            }
        }
        // Fetches the packets the encoders still hold. Without it the movie would lose its last
        // frames when B frames are used, and it must happen before the trailer closes the file's
        // tables.
        WriteAll(oc, venc, vs, nullptr);
        if (aenc)
            WriteAll(oc, aenc, as, nullptr);
        av_write_trailer(oc);
        av_frame_free(&vf);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        avio_closep(&oc->pb);
        avformat_free_context(oc);
        return true;
    }

    // The test's own decode: every video frame as BGRA (bilinear sws_scale at the same size),
    // and the audio's decoded sample count per channel.
    struct Decoded
    {
        // frames[i] is shown at times[i], in seconds; the two grow together.
        std::vector<std::vector<uint8_t> > frames;
        std::vector<double> times;
        int64_t audioSamples = 0;
    };

    // Adds to out and does not clear it. Returns false when the file cannot be opened; a packet
    // that a decoder refuses is skipped, so callers check how many frames came out.
    inline bool Decode(const std::string& path, Decoded& out)
    {
        AVFormatContext* ic = nullptr;
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
            return false;
        avformat_find_stream_info(ic, nullptr);
        // One decoder for each stream, at the stream's own index, so a packet finds its decoder by
        // its stream_index.
        std::vector<AVCodecContext*> decoders(ic->nb_streams, nullptr);
        for (unsigned s = 0; s < ic->nb_streams; ++s)
        {
            const AVCodec* codec = avcodec_find_decoder(ic->streams[s]->codecpar->codec_id);
            decoders[s] = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoders[s], ic->streams[s]->codecpar);
            avcodec_open2(decoders[s], codec, nullptr);
        }
        AVPacket* pkt = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        SwsContext* sws = nullptr;
        // Collects the frames decoder s has ready. One packet may yield none or several, so it
        // runs after each accepted packet and once more at the end.
        auto drain = [&](unsigned s) {
            while (avcodec_receive_frame(decoders[s], f) >= 0)
            {
                if (ic->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                {
                    // Keeps the same converter as long as size and format stay the same.
                    sws = sws_getCachedContext(sws, f->width, f->height, (AVPixelFormat)f->format, f->width, f->height, AV_PIX_FMT_BGRA,
                                               SWS_BILINEAR, nullptr, nullptr, nullptr);
                    std::vector<uint8_t> bgra((size_t)f->width * f->height * 4);
                    uint8_t* planes[1] = {bgra.data()};
                    // Rows without padding, 64 * 4 = 256 bytes at the default width, so whole
                    // pictures can be compared as plain vectors.
                    int strides[1] = {f->width * 4};
                    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
                    out.frames.push_back(std::move(bgra));
                    // Stream ticks times the length of a tick give seconds.
                    out.times.push_back((double)f->best_effort_timestamp * av_q2d(ic->streams[s]->time_base));
                }
                else
                    out.audioSamples += f->nb_samples;
                av_frame_unref(f);
            }
        };
        while (av_read_frame(ic, pkt) >= 0)
        {
            const unsigned s = (unsigned)pkt->stream_index;
            if (avcodec_send_packet(decoders[s], pkt) >= 0)
                drain(s);
            av_packet_unref(pkt);
        }
        for (unsigned s = 0; s < ic->nb_streams; ++s)
        {
            // A null packet makes the decoder give up the frames it held back for reordering;
            // without it the last pictures would be missing.
            avcodec_send_packet(decoders[s], nullptr);
            drain(s);
            avcodec_free_context(&decoders[s]);
        }
        sws_freeContext(sws);
        av_frame_free(&f);
        av_packet_free(&pkt);
        avformat_close_input(&ic);
        return true;
    }
}
