// Two paired figures of the video path, each against its anchor in the same run:
// - ProviderTenSecondsStereo: 10 s of 48 kHz stereo through an AudioSampleProvider in 1024-frame
//   blocks (queue one, consume one), against the same blocks through boost::lockfree::spsc_queue
//   (push and pop of the block's samples). Goal: within 1.2x.
// - LoaderFrames640x360: 300 frames of a 640 x 360 H.264 movie (libx264; FFmpeg's own MPEG-4
//   part 2 encoder when libx264 is missing, said on the console), encoded at start-up, taken by
//   item time through AVFoundationMediaLoader, against libavcodec decoding and sws_scale to BGRA
//   directly. The counters "frames" and "anchor_frames" are the frames each side converted.
//   Goal: within 1.2x.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/Public/AVFoundationMediaLoader.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    const int kBenchRate = 48000;
    const int kBenchBlock = 1024;
    // The division drops the part block: 480000 / 1024 is 468.75, so 468 blocks run, which is
    // 479232 frames or 9.984 s. Both sides loop over this same count, so the ratio compares equal
    // work.
    const int kBenchBlocks = 10 * kBenchRate / kBenchBlock;

    // Provider, queue and buffers are made outside the timed lambdas. Each side puts a block in
    // and takes it straight back on one thread, so the figure is the cost per block, with no
    // waiting between threads in it.
    void ProviderTenSecondsStereo(benchmark::State& state)
    {
        const uint32_t id = AudioSampleProvider::Create(2, kBenchRate);
        AudioSampleProviderRef provider;
        AudioSampleProvider::Acquire(id, provider);
        provider->SetSilencePadding(true);
        // Room for 96000 floats, one second of stereo. A block is 2048 floats and is popped right
        // after its push, so the queue is empty again before the next one. A full queue would take
        // fewer samples and make the anchor look cheaper than it is.
        boost::lockfree::spsc_queue<float> queue(2 * kBenchRate);
        std::vector<float> in(2 * kBenchBlock), out(2 * kBenchBlock);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float)(i % 97) / 97.0f;
        dynamic_array<float> block(kMemAudio);
        // Sized once, ahead of the timing, to the 2048 floats of one stereo block; the consume
        // call below passes no frame count of its own.
        block.resize_initialized(2 * kBenchBlock, 0.0f);
        PairedSamples samples;
        for (auto _ : state)
        {
            samples.Run(
                [&] {
                    return PairedSamples::Seconds([&] {
                        for (int b = 0; b < kBenchBlocks; ++b)
                        {
                            provider->QueueSampleFrames(in.data(), kBenchBlock);
                            provider->ConsumeSampleFrames(block);
                        }
                        benchmark::DoNotOptimize(block.data());
                    });
                },
                [&] {
                    return PairedSamples::Seconds([&] {
                        for (int b = 0; b < kBenchBlocks; ++b)
                        {
                            queue.push(in.data(), in.size());
                            queue.pop(out.data(), out.size());
                        }
                        benchmark::DoNotOptimize(out.data());
                    });
                });
        }
        samples.Report(state, "ratio");
        // The reference is dropped before the registry is torn down. The library may enter this
        // function several times while it settles the iteration count, and each entry creates its
        // own provider.
        provider.Reset();
        AudioSampleProvider::DestroyRegistry();
    }

    // Encodes on the first call and returns the stored path afterwards, so re-entering the
    // benchmark does not encode again. The caller fetches the path before its loop, which keeps
    // the encoding out of the timing.
    const std::string& LoaderBenchMovie()
    {
        static std::string s_Path;
        if (s_Path.empty())
        {
            s_Path = "/tmp/zolva-video-bench-640x360.mp4";
            encodedmovie::Options o;
            o.width = 640;
            o.height = 360;
            // 300 frames at 30 per second make a 10 s movie. LoaderFrames640x360 repeats both
            // numbers as literals, so they have to change together.
            o.frames = 300;
            o.fps = 30;
            o.audio = false;
            o.h264 = true;
            o.keyInterval = 30;
            if (!encodedmovie::Write(s_Path, o))
            {
                std::printf("LoaderFrames640x360: no libx264 encoder, the movie is MPEG-4 part 2\n");
                o.h264 = false;
                encodedmovie::Write(s_Path, o);
            }
        }
        return s_Path;
    }

    // The anchor: demux, decode and convert every frame into one reused BGRA buffer.
    int LoaderBenchDirectDecode(const std::string& path, std::vector<uint8_t>& bgra)
    {
        int converted = 0;
        AVFormatContext* ic = nullptr;
        // A file that cannot be opened ends the call before a decoder, packet or frame is
        // allocated, and the 0 shows up in "anchor_frames".
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
            return 0;
        avformat_find_stream_info(ic, nullptr);
        const int stream = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(ic->streams[stream]->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, ic->streams[stream]->codecpar);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        SwsContext* sws = nullptr;
        auto drain = [&] {
            // One packet may yield no frame or several, because a decoder can hold frames back to
            // reorder them. The loop therefore reads until a negative code, which means more input
            // is wanted or the stream has ended.
            while (avcodec_receive_frame(decoder, f) >= 0)
            {
                // The same context comes back while size and format stay unchanged, so the
                // converter is set up for the first frame and then reused. Source and target sizes
                // are equal: the pixel format is converted and nothing is scaled.
                sws = sws_getCachedContext(sws, f->width, f->height, (AVPixelFormat)f->format, f->width, f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                           nullptr, nullptr, nullptr);
                bgra.resize((size_t)f->width * f->height * 4);
                uint8_t* planes[1] = {bgra.data()};
                int strides[1] = {f->width * 4};
                sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
                ++converted;
                av_frame_unref(f);
            }
        };
        while (av_read_frame(ic, pkt) >= 0)
        {
            // Draining after each accepted packet keeps decoded frames from piling up until the
            // decoder refuses input. Packets of other streams are passed over.
            if (pkt->stream_index == stream && avcodec_send_packet(decoder, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        // A null packet tells the decoder that the input has ended, so it gives up the frames it
        // still holds. Without this and the last drain the final frames could be missing from the
        // count.
        avcodec_send_packet(decoder, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&f);
        av_packet_free(&pkt);
        avcodec_free_context(&decoder);
        avformat_close_input(&ic);
        return converted;
    }

    void LoaderFrames640x360(benchmark::State& state)
    {
        const std::string& path = LoaderBenchMovie();
        PairedSamples samples;
        int frames = 0, anchorFrames = 0;
        for (auto _ : state)
        {
            samples.Run(
                [&] {
                    return PairedSamples::Seconds([&] {
                        // Reset on each run, so the "frames" counter holds the last run's count
                        // and not a sum.
                        frames = 0;
                        PlayerPriv priv;
                        // Opening is timed on purpose of parity: the anchor also opens the file
                        // and a decoder on each run. priv is declared first, so it outlives the
                        // loader that was given its address.
                        AVFoundationMediaLoader loader(&priv, false);
                        loader.OpenWithURL(path.c_str());
                        loader.UpdateQueueFlush();
                        loader.UpdateQueueFlush();
                        VideoPixelBuffer frame;
                        for (int i = 0; i < 300; ++i)
                        {
                            // Asks for frame i at i / 30 s, its place in a 30 fps movie; i = 45
                            // gives 1.5 s.
                            avf::CMTime t = avf::CMTimeMake(i, 30);
                            // Requests that deliver no frame are not counted. If "frames" ends
                            // below "anchor_frames", the loader converted less and the ratio does
                            // not compare like with like.
                            if (loader.CopyPixelBufferForItemTime(&t, frame))
                                ++frames;
                        }
                        benchmark::DoNotOptimize(frame.bgra.data());
                    });
                },
                [&] {
                    return PairedSamples::Seconds([&] {
                        std::vector<uint8_t> bgra;
                        anchorFrames = LoaderBenchDirectDecode(path, bgra);
                        benchmark::DoNotOptimize(bgra.data());
                    });
                });
        }
        samples.Report(state, "ratio");
        state.counters["frames"] = frames;
        state.counters["anchor_frames"] = anchorFrames;
    }
}

// An iteration spans both sides, so the library's own time is not the provider's alone; "ratio" is
// the figure to read.
BENCHMARK(ProviderTenSecondsStereo)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(LoaderFrames640x360)->Unit(benchmark::kMillisecond)->MinTime(1.0);
ZOLVA_ENGINE_BENCHMARK_MAIN()
