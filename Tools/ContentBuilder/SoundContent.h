#pragma once

// The builder's text sound format: a clip synthesised from tones, sweeps and seeded noise, one
// "key = value" per line, '#' starts a comment.
//
//   rate = N            frames per second, 8000 to 192000 (default 44100)
//   channels = N        1 to 8 (default 1)
//   length = S          seconds, above 0 and at most 60 (default 1); frames = round(S x rate)
//   encoding = E        pcm16 (16-bit WAVE), float (32-bit float WAVE), flac (16-bit FLAC),
//                       vorbis (Ogg Vorbis, quality 0.5); default pcm16
//   loadType = N        the clip's load type, 0 to 2 (default 0)
//   preload = 0|1       whether the clip loads its sound with the scene (default 1)
//   tone = F A          A x sin(2 pi F t), on every channel
//   sweep = F0 F1 A     A x sin(2 pi (F0 t + (F1 - F0) t^2 / (2 L))), L the length: F0 to F1
//   noise = SEED A      A x (2 u - 1), u = SoundNoiseHash(SEED, channel, frame) / 2^32
//
// The sample of a frame is the sum of the lines' signals, t = frame / rate, clamped to [-1, 1];
// the 16-bit encodings store round(sample x 32767). The clip's bytes are a slice of the level's
// ".resource" file.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class AudioClip;

namespace ContentBuilder
{
    struct SoundSignal
    {
        enum Kind
        {
            kTone,
            kSweep,
            kNoise
        } kind = kTone;
        double from = 0, to = 0, amplitude = 0; // tone: from = F; sweep: F0, F1
        uint32_t seed = 0;
    };

    struct SoundSource
    {
        int rate = 44100;
        int channels = 1;
        double length = 1.0;
        std::string encoding = "pcm16";
        int loadType = 0;
        bool preload = true;
        std::vector<SoundSignal> signals;

        int64_t Frames() const;
    };

    // The integer hash the noise reads per frame (a 32-bit mix of seed, channel and frame).
    uint32_t SoundNoiseHash(uint32_t seed, uint32_t channel, uint32_t frame);

    // False with "<where>:<line>: <reason>" in error when the text is not a sound.
    bool ReadSoundSource(std::istream& text, const std::string& where, SoundSource& out, std::string* error);
    // Interleaved float samples of the whole clip.
    void SynthesiseSound(const SoundSource& source, std::vector<float>& samples);
    // The encoded file (through libsndfile) of the samples.
    bool EncodeSound(const SoundSource& source, const std::vector<float>& samples, std::vector<uint8_t>& bytes, std::string* error);
    // Fills the clip's fields for an encoded sound placed at `offset` in the resource file `resourceName`.
    void DescribeSoundClip(const SoundSource& source, const std::string& resourceName, uint64_t offset, uint64_t size, AudioClip& clip);
}
