// A 60 s Ogg Vorbis clip (48 kHz stereo, a chord with seeded noise, written by libsndfile at
// start-up) decoded whole per iteration: through our kit's createSound (FFmpeg, then the kit's
// float sample buffer) and, as the anchor, through libsndfile's sf_readf_float from the same bytes
// in memory. The ratio of the two is the figure (goal: within 1.3x).

#include "Platform/FMOD/FMODKit.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    const int kDecodeSeconds = 60;
    const int kDecodeRate = 48000;

    // libsndfile's virtual I/O over a growing (writing) or fixed (reading) byte vector.
    struct DecodeBenchBytes
    {
        std::vector<unsigned char> data;
        sf_count_t pos = 0;
    };
    sf_count_t DecodeBenchLength(void* user) { return (sf_count_t) static_cast<DecodeBenchBytes*>(user)->data.size(); }
    // Offsets may be negative: -10 from the end of 1,000 bytes gives 990. The result is not
    // limited to the data's size; reading and writing each deal with a position past the end.
    sf_count_t DecodeBenchSeek(sf_count_t offset, int whence, void* user)
    {
        DecodeBenchBytes& b = *static_cast<DecodeBenchBytes*>(user);
        sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? b.pos : (sf_count_t)b.data.size();
        b.pos = base + offset;
        return b.pos;
    }
    sf_count_t DecodeBenchRead(void* ptr, sf_count_t count, void* user)
    {
        DecodeBenchBytes& b = *static_cast<DecodeBenchBytes*>(user);
        // Cuts the request to what is left and never below 0. At position 90 of 100 bytes, a
        // request for 32 yields 10, and the short count tells libsndfile that the data has ended.
        sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, (sf_count_t)b.data.size() - b.pos));
        std::memcpy(ptr, b.data.data() + b.pos, (size_t)n);
        b.pos += n;
        return n;
    }
    sf_count_t DecodeBenchWrite(const void* ptr, sf_count_t count, void* user)
    {
        DecodeBenchBytes& b = *static_cast<DecodeBenchBytes*>(user);
        // Grows the vector only when the write passes its end: 32 bytes at position 90 of 100 make
        // it 122 long, while rewriting earlier bytes leaves the size alone.
        if ((size_t)(b.pos + count) > b.data.size())
            b.data.resize((size_t)(b.pos + count));
        std::memcpy(b.data.data() + b.pos, ptr, (size_t)count);
        b.pos += count;
        return count;
    }
    sf_count_t DecodeBenchTell(void* user) { return static_cast<DecodeBenchBytes*>(user)->pos; }
    // The callbacks must stand in the order of SF_VIRTUAL_IO's fields: length, seek, read, write,
    // tell. The table holds no state, so writer and readers share it, each passing its own
    // DecodeBenchBytes as the user pointer.
    SF_VIRTUAL_IO g_DecodeBenchIO = {&DecodeBenchLength, &DecodeBenchSeek, &DecodeBenchRead, &DecodeBenchWrite, &DecodeBenchTell};

    const std::vector<unsigned char>& DecodeBenchVorbis()
    {
        // Encoded on the first call and kept, so whichever benchmark runs first builds the clip,
        // outside its timed loop, and both decode identical bytes.
        static DecodeBenchBytes s_Bytes;
        if (!s_Bytes.data.empty())
            return s_Bytes.data;
        SF_INFO info = {};
        info.samplerate = kDecodeRate;
        info.channels = 2;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* out = sf_open_virtual(&g_DecodeBenchIO, SFM_WRITE, &info, &s_Bytes);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        std::vector<float> block(2 * 4800);
        for (int start = 0; start < kDecodeSeconds * kDecodeRate; start += 4800)
        {
            for (int i = 0; i < 4800; ++i)
            {
                // Time comes from the absolute frame number, so the sines run on without a jump
                // between blocks. Left peaks at 0.3 + 0.2 + 0.05 = 0.55, so nothing clips.
                const double t = (double)(start + i) / kDecodeRate;
                block[(size_t)(2 * i)] = (float)(0.3 * std::sin(2.0 * M_PI * 261.6 * t) + 0.2 * std::sin(2.0 * M_PI * 329.6 * t)) + noise(rng);
                block[(size_t)(2 * i + 1)] = (float)(0.3 * std::sin(2.0 * M_PI * 392.0 * t)) + noise(rng);
            }
            sf_writef_float(out, block.data(), 4800);
        }
        // Closing makes the encoder write out what it still holds, so the bytes are complete only
        // after this call.
        sf_close(out);
        return s_Bytes.data;
    }

    void KitDecodeVorbis60s(benchmark::State& state)
    {
        const std::vector<unsigned char>& bytes = DecodeBenchVorbis();
        FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
        FMOD::System* system = nullptr;
        FMOD_System_Create(&system);
        system->init(64, 0, nullptr);
        for (auto _ : state)
        {
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.cbsize = (int)sizeof(ex);
            // A bare memory pointer carries no size, so the byte count has to be given here.
            ex.length = (unsigned int)bytes.size();
            FMOD::Sound* sound = nullptr;
            if (system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY, &ex, &sound) != FMOD_OK)
            {
                state.SkipWithError("the kit did not decode the clip");
                break;
            }
            benchmark::DoNotOptimize(sound);
            // Released within the iteration, so its cost is timed too and decoded clips do not
            // pile up.
            sound->release();
        }
        state.SetItemsProcessed(state.iterations() * kDecodeSeconds * kDecodeRate);
        system->release();
    }
    BENCHMARK(KitDecodeVorbis60s)->Unit(benchmark::kMillisecond);

    void SndfileDecodeVorbis60s(benchmark::State& state)
    {
        DecodeBenchBytes source;
        source.data = DecodeBenchVorbis();
        // Sized from the constants the clip is made with, 60 * 48,000 * 2 = 5,760,000 floats,
        // because the read below asks for as many frames as the file reports.
        std::vector<float> samples((size_t)kDecodeSeconds * kDecodeRate * 2);
        for (auto _ : state)
        {
            // The previous pass left the position where its reading stopped; without the rewind
            // the next open would not find the file's header.
            source.pos = 0;
            // libsndfile expects a zeroed format when opening for reading and fills in the rest
            // itself.
            SF_INFO info = {};
            SNDFILE* in = sf_open_virtual(&g_DecodeBenchIO, SFM_READ, &info, &source);
            if (!in)
            {
                state.SkipWithError("libsndfile did not open the clip");
                break;
            }
            benchmark::DoNotOptimize(sf_readf_float(in, samples.data(), info.frames));
            sf_close(in);
        }
        state.SetItemsProcessed(state.iterations() * kDecodeSeconds * kDecodeRate);
    }
    BENCHMARK(SndfileDecodeVorbis60s)->Unit(benchmark::kMillisecond);
}
