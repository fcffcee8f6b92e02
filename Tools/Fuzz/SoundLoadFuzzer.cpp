// libFuzzer target: arbitrary bytes as a sound file opened from memory by the sound kit (WAVE,
// AIFF, Ogg Vorbis, FLAC, AAC and raw samples; whole, compressed or streamed), then played on a
// few mixed blocks with a seek and loop points. Lying headers, cut-off data and bad codecs must
// end in an error result, never in a crash, a hang or an unbounded allocation.
//
// Input: the first byte picks the mode (bits 0-1: whole, compressed, streamed, raw; bit 2: loop;
// bit 3: open only), the second the raw sample format and channel count; the rest is the file.
//
// ZOLVA_FUZZ_SEED=<folder>: writes seed sounds there (WAVE, FLAC and Ogg Vorbis through
// libsndfile, each behind its mode bytes) and exits.
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Platform/FMOD/FMODKit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <sndfile.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    bool QuietConsole(int, const char*, va_list) { return false; }
    FMOD::System* gSystem = nullptr;
    const unsigned kBlock = 256;

    // A short two-channel tone in the given format, behind the mode bytes.
    bool WriteSeed(const std::string& folder, const char* name, int format, uint8_t mode)
    {
        const std::string temporary = folder + "/" + name + ".raw";
        SF_INFO info = {};
        info.samplerate = 22050;
        info.channels = 2;
        info.format = format;
        SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
        if (file == nullptr)
            return false;
        std::vector<float> samples(2 * 2205);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * (float)std::sin(0.06 * (double)(i / 2) * (i % 2 ? 1.5 : 1.0));
        sf_writef_float(file, samples.data(), (sf_count_t)(samples.size() / 2));
        sf_close(file);
        FILE* in = std::fopen(temporary.c_str(), "rb");
        FILE* out = std::fopen((folder + "/" + name).c_str(), "wb");
        bool ok = in != nullptr && out != nullptr;
        const uint8_t head[2] = {mode, 0};
        ok = ok && std::fwrite(head, 1, 2, out) == 2;
        for (int c; ok && (c = std::fgetc(in)) != EOF;)
            ok = std::fputc(c, out) != EOF;
        if (in != nullptr)
            std::fclose(in);
        if (out != nullptr)
            ok = std::fclose(out) == 0 && ok;
        std::remove(temporary.c_str());
        return ok;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    SetConsoleHook(&QuietConsole);
    if (const char* seeds = std::getenv("ZOLVA_FUZZ_SEED"))
    {
        const bool ok = WriteSeed(seeds, "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0) &&
                        WriteSeed(seeds, "float-loop.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 4) &&
                        WriteSeed(seeds, "pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2) &&
                        WriteSeed(seeds, "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1) &&
                        WriteSeed(seeds, "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1) &&
                        WriteSeed(seeds, "tone-stream.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2);
        std::exit(ok ? 0 : 1);
    }
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    if (FMOD_System_Create(&gSystem) != FMOD_OK || gSystem->setDSPBufferSize(kBlock, 4) != FMOD_OK ||
        gSystem->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR) != FMOD_OK ||
        gSystem->init(32, 0, nullptr) != FMOD_OK)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const FMOD_MODE kKinds[4] = {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM, FMOD_CREATESAMPLE | FMOD_OPENRAW};
    static const FMOD_SOUND_FORMAT kFormats[4] = {FMOD_SOUND_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM24,
                                                  FMOD_SOUND_FORMAT_PCMFLOAT};
    FMOD_MODE mode = kKinds[data[0] & 3] | FMOD_OPENMEMORY;
    if (data[0] & 4)
        mode |= FMOD_LOOP_NORMAL;
    if (data[0] & 8)
        mode |= FMOD_OPENONLY;
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = (int)sizeof(ex);
    ex.length = (unsigned int)(size - 2);
    if (mode & FMOD_OPENRAW)
    {
        ex.format = kFormats[data[1] & 3];
        ex.numchannels = 1 + ((data[1] >> 2) & 7);
        ex.defaultfrequency = 8000 + 1000 * (data[1] >> 5);
    }
    // The kit reads the bytes in place for as long as the sound lives: a copy of its own.
    std::vector<uint8_t> bytes(data + 2, data + size);
    FMOD::Sound* sound = nullptr;
    if (gSystem->createSound(reinterpret_cast<const char*>(bytes.data()), mode, &ex, &sound) != FMOD_OK || sound == nullptr)
        return 0;
    unsigned int frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    int type = 0, channels = 0, bits = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    sound->getFormat(&type, &format, &channels, &bits);
    if (frames > 2)
        sound->setLoopPoints(frames / 3, FMOD_TIMEUNIT_PCM, frames - 1, FMOD_TIMEUNIT_PCM);
    FMOD::Channel* channel = nullptr;
    if (gSystem->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK && channel != nullptr)
    {
        std::vector<float> out(4 * kBlock * 8);
        gSystem->MixBlocks(2, out.data());
        channel->setPosition(frames / 2, FMOD_TIMEUNIT_PCM);
        gSystem->MixBlocks(2, out.data());
        channel->stop();
    }
    gSystem->update();
    sound->release();
    return 0;
}
