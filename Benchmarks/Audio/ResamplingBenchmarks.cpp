// The mixer's cost per block: 32 voices of a 44.1 kHz mono clip resampled to 48 kHz stereo, one
// 1024-frame block per iteration, through our kit (groups, volume and pan included).
// Anchors: PlainSum32Voices, a plain loop summing the same 32 voices' samples, resampled before
// the run, into a stereo block with the same gains (the figure: the kit within 2x of it);
// PlainLoop32Voices, the same loop reading each voice from the looping clip by the kit's linear
// interpolation as it goes; SamplerateLinear32Voices, libsamplerate's SRC_LINEAR converter on
// the same voices (one converter per voice) and the same summing loop.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Platform/FMOD/FMODKit.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
    const int kResampleVoices = 32;
    const unsigned int kResampleBlock = 1024;
    const size_t kResampleClipFrames = 44100;

    std::vector<float> ResampleBenchClip()
    {
        // One second of mono noise. The fixed seed gives all four benchmarks the same samples.
        std::vector<float> clip(kResampleClipFrames);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (float& s : clip)
            s = noise(rng);
        return clip;
    }

    void KitMix32Voices(benchmark::State& state)
    {
        std::vector<float> clip = ResampleBenchClip();
        FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
        FMOD::System* system = nullptr;
        FMOD_System_Create(&system);
        // FMOD takes the buffer size only before init. It makes one mixed block 1,024 frames, the
        // length the anchors produce per iteration.
        system->setDSPBufferSize(kResampleBlock, 4);
        system->init(64, 0, nullptr);
        // Raw samples have no header, so channel count, rate and format must all be stated. length
        // is in bytes: 44,100 floats make 176,400.
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.cbsize = (int)sizeof(ex);
        ex.length = (unsigned int)(clip.size() * sizeof(float));
        ex.numchannels = 1;
        ex.defaultfrequency = 44100;
        ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        FMOD::Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(clip.data()), FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_LOOP_NORMAL, &ex, &sound);
        for (int v = 0; v < kResampleVoices; ++v)
        {
            FMOD::Channel* ch = nullptr;
            system->playSound(FMOD_CHANNEL_FREE, sound, false, &ch);
            ch->setVolume(0.5f);
            // Spreads the voices from -0.5 for voice 0 to 0.46875 for voice 31. The anchors
            // compute the same pan for their gains.
            ch->setPan((float)v / kResampleVoices - 0.5f);
        }
        std::vector<float> out(kResampleBlock * 2);
        for (auto _ : state)
        {
            system->MixBlocks(1, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        // Counts voice-frames, 32 * 1,024 = 32,768 per iteration, in all four benchmarks, so their
        // item rates compare directly.
        state.SetItemsProcessed(state.iterations() * kResampleVoices * kResampleBlock);
        system->release();
    }
    BENCHMARK(KitMix32Voices);

    void PlainSum32Voices(benchmark::State& state)
    {
        // Each voice's block as the kit's linear interpolation reads it from the clip's start.
        std::vector<float> clip = ResampleBenchClip();
        // All voices hold the same samples, but each has its own stretch of memory, so the timed
        // sum reads 32 separate blocks rather than one block over and over.
        std::vector<float> voices((size_t)kResampleVoices * kResampleBlock);
        const double step = 44100.0 / 48000.0;
        for (int v = 0; v < kResampleVoices; ++v)
            for (unsigned int f = 0; f < kResampleBlock; ++f)
            {
                // The last position is 1,023 * 0.91875, about 939.9, so i + 1 stays far inside the
                // 44,100-frame clip and no wrap is needed here.
                const double pos = f * step;
                const size_t i = (size_t)pos;
                const float frac = (float)(pos - (double)i);
                voices[(size_t)v * kResampleBlock + f] = clip[i] + (clip[i + 1] - clip[i]) * frac;
            }
        std::vector<float> out(kResampleBlock * 2);
        for (auto _ : state)
        {
            // The voices are added into the block, so it must start at zero or the previous
            // iteration's mix would stay in it.
            std::fill(out.begin(), out.end(), 0.0f);
            for (int v = 0; v < kResampleVoices; ++v)
            {
                float pan = (float)v / kResampleVoices - 0.5f;
                // Panning only lowers the far side and never raises the near one. Voice 0, at pan
                // -0.5, gets 0.5 left and 0.25 right; voice 16, at pan 0, gets 0.5 on both.
                float gainL = 0.5f * std::min(1.0f, 1.0f - pan), gainR = 0.5f * std::min(1.0f, 1.0f + pan);
                const float* voice = voices.data() + (size_t)v * kResampleBlock;
                for (unsigned int f = 0; f < kResampleBlock; ++f)
                {
                    out[2 * f] += voice[f] * gainL;
                    out[2 * f + 1] += voice[f] * gainR;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * kResampleVoices * kResampleBlock);
    }
    BENCHMARK(PlainSum32Voices);

    void PlainLoop32Voices(benchmark::State& state)
    {
        std::vector<float> clip = ResampleBenchClip();
        // Each voice's read position lives across iterations, so successive blocks continue
        // through the clip. A block advances it by 1,024 * 0.91875 = 940.8 frames, so the clip
        // loops about every 47 blocks.
        std::vector<double> position(kResampleVoices, 0.0);
        std::vector<float> out(kResampleBlock * 2);
        const double step = 44100.0 / 48000.0;
        const double frames = (double)clip.size();
        for (auto _ : state)
        {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int v = 0; v < kResampleVoices; ++v)
            {
                float pan = (float)v / kResampleVoices - 0.5f;
                float gainL = 0.5f * std::min(1.0f, 1.0f - pan), gainR = 0.5f * std::min(1.0f, 1.0f + pan);
                double pos = position[(size_t)v];
                for (unsigned int f = 0; f < kResampleBlock; ++f)
                {
                    // Subtracting the length instead of setting 0 keeps the fraction, so the pitch
                    // holds over the loop. One subtraction is enough because a step is less than
                    // one frame. The test comes before the read, so i is always a valid index.
                    if (pos >= frames)
                        pos -= frames;
                    const size_t i = (size_t)pos;
                    const float frac = (float)(pos - (double)i);
                    // The last frame is interpolated towards the first, which closes the loop
                    // without reading past the end: at position 44,099.5 the sample lies halfway
                    // between clip[44099] and clip[0].
                    const float a = clip[i], b = clip[i + 1 < clip.size() ? i + 1 : 0];
                    const float sample = a + (b - a) * frac;
                    out[2 * f] += sample * gainL;
                    out[2 * f + 1] += sample * gainR;
                    pos += step;
                }
                position[(size_t)v] = pos;
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * kResampleVoices * kResampleBlock);
    }
    BENCHMARK(PlainLoop32Voices);

    void SamplerateLinear32Voices(benchmark::State& state)
    {
        std::vector<float> clip = ResampleBenchClip();
        // A converter keeps its fractional position and last input between calls, so voices cannot
        // share one.
        std::vector<SRC_STATE*> converters;
        std::vector<size_t> read(kResampleVoices, 0);
        for (int v = 0; v < kResampleVoices; ++v)
        {
            int error = 0;
            converters.push_back(src_new(SRC_LINEAR, 1, &error));
        }
        std::vector<float> voice(kResampleBlock);
        std::vector<float> out(kResampleBlock * 2);
        // libsamplerate's ratio is output over input, about 1.088, the inverse of the step used by
        // the plain loops.
        const double ratio = 48000.0 / 44100.0;
        for (auto _ : state)
        {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int v = 0; v < kResampleVoices; ++v)
            {
                size_t produced = 0;
                // A call may give fewer frames than asked when the clip's end is near. The loop
                // then rewinds the input and asks again for the rest, until the block is full.
                while (produced < kResampleBlock)
                {
                    if (read[(size_t)v] >= clip.size())
                        read[(size_t)v] = 0;
                    // Zeroing leaves end_of_input at 0, so the converter treats the rewound clip
                    // as one continuing stream.
                    SRC_DATA d = {};
                    d.data_in = clip.data() + read[(size_t)v];
                    d.input_frames = (long)(clip.size() - read[(size_t)v]);
                    d.data_out = voice.data() + produced;
                    d.output_frames = (long)(kResampleBlock - produced);
                    d.src_ratio = ratio;
                    src_process(converters[(size_t)v], &d);
                    // Moves on by what the converter really used, not by what it was offered; the
                    // rest is offered again next time.
                    read[(size_t)v] += (size_t)d.input_frames_used;
                    produced += (size_t)d.output_frames_gen;
                }
                float pan = (float)v / kResampleVoices - 0.5f;
                float gainL = 0.5f * std::min(1.0f, 1.0f - pan), gainR = 0.5f * std::min(1.0f, 1.0f + pan);
                for (unsigned int f = 0; f < kResampleBlock; ++f)
                {
                    out[2 * f] += voice[f] * gainL;
                    out[2 * f + 1] += voice[f] * gainR;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * kResampleVoices * kResampleBlock);
        for (SRC_STATE* s : converters)
            src_delete(s);
    }
    BENCHMARK(SamplerateLinear32Voices);
}

// The source-update benchmark of this program needs the engine's memory manager and classes.
ZOLVA_ENGINE_BENCHMARK_MAIN()
