/*
 * Turns a line-based text description of a sound into encoded audio bytes and the clip fields that
 * point at them. Parsing fills a SoundSource, synthesis expands it to interleaved floats, encoding
 * passes those through libsndfile into a byte vector, and the last step records format and
 * placement on an AudioClip. The steps share no state beyond the SoundSource, which must stay the
 * same from synthesis onward because the rate, channel count and encoding are read again at each
 * step. The encoder writes to memory through a set of callbacks over one growing buffer and a
 * position.
 */
#include "Tools/ContentBuilder/SoundContent.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Platform/RuntimeLibraries/SndfileLibrary.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace ContentBuilder
{
    namespace
    {
        const double kSoundPi = 3.14159265358979323846;

        // The growing file libsndfile writes into.
        struct SoundMemoryFile
        {
            std::vector<uint8_t>* bytes;
            sf_count_t position;
        };

        sf_count_t SoundMemoryLength(void* user) { return (sf_count_t) static_cast<SoundMemoryFile*>(user)->bytes->size(); }

        // Moves the position without touching the bytes. A target before the start is refused with
        // -1 and leaves the position as it was; a target past the end is accepted, and the buffer
        // only grows if a write follows.
        sf_count_t SoundMemorySeek(sf_count_t offset, int whence, void* user)
        {
            SoundMemoryFile& f = *static_cast<SoundMemoryFile*>(user);
            sf_count_t base = whence == SEEK_CUR ? f.position : whence == SEEK_END ? (sf_count_t)f.bytes->size() : 0;
            if (base + offset < 0)
                return -1;
            f.position = base + offset;
            return f.position;
        }

        sf_count_t SoundMemoryRead(void* buffer, sf_count_t count, void* user)
        {
            SoundMemoryFile& f = *static_cast<SoundMemoryFile*>(user);
            const sf_count_t size = (sf_count_t)f.bytes->size();
            // A position at or past the end reads 0 bytes, which also keeps the subtraction from
            // going negative. With 100 bytes and position 90, a request for 20 returns 10.
            const sf_count_t n = f.position >= size ? 0 : std::min(count, size - f.position);
            if (n > 0)
                std::memcpy(buffer, f.bytes->data() + f.position, (size_t)n);
            f.position += n;
            return n;
        }

        sf_count_t SoundMemoryWrite(const void* buffer, sf_count_t count, void* user)
        {
            SoundMemoryFile& f = *static_cast<SoundMemoryFile*>(user);
            // Grows only when the write runs past the end, so seeking back to patch a header
            // overwrites in place and keeps the data after it. If the position was beyond the end,
            // resize fills the gap with zeros: size 44, position 100 and count 4 give 104 bytes,
            // with 44 to 99 zero.
            if (f.position + count > (sf_count_t)f.bytes->size())
                f.bytes->resize((size_t)(f.position + count));
            std::memcpy(f.bytes->data() + f.position, buffer, (size_t)count);
            f.position += count;
            return count;
        }

        sf_count_t SoundMemoryTell(void* user) { return static_cast<SoundMemoryFile*>(user)->position; }

        // Succeeds only if the text holds exactly count finite numbers. Anything left over fails,
        // so "440 0.5" passes for two numbers and "440 0.5 1" does not. On failure some of out may
        // already be overwritten.
        bool SoundParseNumbers(const std::string& text, size_t count, double* out)
        {
            std::istringstream in(text);
            for (size_t i = 0; i < count; ++i)
                if (!(in >> out[i]) || !std::isfinite(out[i]))
                    return false;
            std::string rest;
            return !(in >> rest);
        }

        // Accepts a decimal integer that fills the whole text and lies in [low, high]; "44100.5"
        // stops at the dot and is refused. Numbers too large for long are clamped by strtol and
        // then fail the range test. out keeps its old value on failure.
        bool SoundWholeNumber(const std::string& text, long low, long high, int& out)
        {
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || v < low || v > high)
                return false;
            out = (int)v;
            return true;
        }

        // Maps the encoding name to libsndfile's container and sample format bits. The 0 for an
        // unknown name doubles as the validity test in ReadSoundSource, so a new encoding becomes
        // legal in the text as soon as it is added here.
        int SoundFileFormat(const std::string& encoding)
        {
            if (encoding == "pcm16")
                return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            if (encoding == "float")
                return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            if (encoding == "flac")
                return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
            if (encoding == "vorbis")
                return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            return 0;
        }
    }

    // Rounds to the nearest frame, so the real duration can differ slightly from length, and a
    // very short one can give 0 frames: 0.00001 s at 8000 is 0.08, which rounds to 0.
    int64_t SoundSource::Frames() const
    {
        return (int64_t)std::llround(length * rate);
    }

    // Depends only on its arguments and wraps modulo 2^32, so the same source gives the same noise
    // on each build, whatever order samples are computed in. Changing a constant or shift changes
    // the noise in existing sounds. All-zero arguments hash to 0.
    uint32_t SoundNoiseHash(uint32_t seed, uint32_t channel, uint32_t frame)
    {
        uint32_t x = frame * 747796405u + seed * 2891336453u + channel * 2654435769u;
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        x ^= x >> 16;
        return x;
    }

    // Resets out to the defaults, then applies the lines in order. A repeated setting replaces the
    // earlier one, while each tone, sweep or noise line adds another signal. Reading stops at the
    // first bad line, leaving out partly filled, so it should not be used after a false return.
    bool ReadSoundSource(std::istream& text, const std::string& where, SoundSource& out, std::string* error)
    {
        out = SoundSource();
        std::string line;
        int number = 0;
        while (std::getline(text, line))
        {
            // Counted before blank and comment lines are skipped, so the number in an error
            // matches the line in the text.
            ++number;
            const size_t hash = line.find('#');
            if (hash != std::string::npos)
                line.erase(hash);
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue;
            const std::string at = where + ":" + std::to_string(number) + ": ";
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
            {
                *error = at + "expected \"key = value\"";
                return false;
            }
            std::string key = line.substr(first, equals - first);
            // If the key is empty, find_last_not_of returns npos and npos + 1 wraps to 0, so the
            // erase is still valid; the empty key then fails as an unknown setting. The same wrap
            // handles an empty value below.
            key.erase(key.find_last_not_of(" \t") + 1);
            std::string value = line.substr(equals + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            // The '\r' is stripped too, so text with CRLF line ends parses the same; otherwise the
            // whole-number and encoding checks would refuse it.
            value.erase(value.find_last_not_of(" \t\r") + 1);
            bool ok = true;
            double numbers[3] = {};
            if (key == "rate")
                ok = SoundWholeNumber(value, 8000, 192000, out.rate);
            else if (key == "channels")
                ok = SoundWholeNumber(value, 1, 8, out.channels);
            else if (key == "length")
            {
                ok = SoundParseNumbers(value, 1, numbers) && numbers[0] > 0 && numbers[0] <= 60;
                out.length = numbers[0];
            }
            else if (key == "encoding")
            {
                ok = SoundFileFormat(value) != 0;
                out.encoding = value;
            }
            else if (key == "loadType")
                ok = SoundWholeNumber(value, 0, 2, out.loadType);
            else if (key == "preload")
            {
                int preload = 0;
                ok = SoundWholeNumber(value, 0, 1, preload);
                out.preload = preload != 0;
            }
            else if (key == "tone" || key == "sweep" || key == "noise")
            {
                SoundSignal signal;
                if (key == "tone")
                {
                    ok = SoundParseNumbers(value, 2, numbers) && numbers[0] >= 0;
                    signal.kind = SoundSignal::kTone;
                    signal.from = numbers[0];
                    signal.amplitude = numbers[1];
                }
                else if (key == "sweep")
                {
                    ok = SoundParseNumbers(value, 3, numbers) && numbers[0] >= 0 && numbers[1] >= 0;
                    signal.kind = SoundSignal::kSweep;
                    signal.from = numbers[0];
                    signal.to = numbers[1];
                    signal.amplitude = numbers[2];
                }
                else
                {
                    // The seed is read as a double, which holds each 32-bit integer exactly, then
                    // must be whole and in range. The cast below runs only if this passed, since
                    // converting an out-of-range double to uint32_t is undefined.
                    ok = SoundParseNumbers(value, 2, numbers) && numbers[0] >= 0 && numbers[0] <= 4294967295.0 && numbers[0] == std::floor(numbers[0]);
                    signal.kind = SoundSignal::kNoise;
                    signal.seed = ok ? (uint32_t)numbers[0] : 0;
                    signal.amplitude = numbers[1];
                }
                // Limits each signal on its own; the sum of several can still pass 1 and is
                // clamped during synthesis. A negative amplitude is allowed and inverts the
                // signal.
                ok = ok && std::fabs(signal.amplitude) <= 1;
                if (ok)
                    out.signals.push_back(signal);
            }
            else
            {
                *error = at + "no setting '" + key + "'";
                return false;
            }
            if (!ok)
            {
                *error = at + key + ": '" + value + "' is not a usable value";
                return false;
            }
        }
        return true;
    }

    // Expects a source that passed ReadSoundSource: its limits keep the rate and length above zero
    // for the divisions here and the frame index within 32 bits for the hash. Tones and sweeps are
    // the same on all channels; only noise varies by channel.
    void SynthesiseSound(const SoundSource& source, std::vector<float>& samples)
    {
        const int64_t frames = source.Frames();
        samples.assign((size_t)frames * (size_t)source.channels, 0.0f);
        for (int64_t frame = 0; frame < frames; ++frame)
        {
            const double t = (double)frame / source.rate;
            for (int channel = 0; channel < source.channels; ++channel)
            {
                double sum = 0;
                for (const SoundSignal& s : source.signals)
                {
                    if (s.kind == SoundSignal::kTone)
                        sum += s.amplitude * std::sin(2 * kSoundPi * s.from * t);
                    else if (s.kind == SoundSignal::kSweep)
                        sum += s.amplitude * std::sin(2 * kSoundPi * (s.from * t + (s.to - s.from) * t * t / (2 * source.length)));
                    else
                        sum += s.amplitude * (2.0 * (SoundNoiseHash(s.seed, (uint32_t)channel, (uint32_t)frame) / 4294967296.0) - 1.0);
                }
                samples[(size_t)frame * (size_t)source.channels + (size_t)channel] = (float)std::clamp(sum, -1.0, 1.0);
            }
        }
    }

    // On failure bytes may hold a partial file, so only a true return makes them usable.
    bool EncodeSound(const SoundSource& source, const std::vector<float>& samples, std::vector<uint8_t>& bytes, std::string* error)
    {
        bytes.clear();
        std::string unavailable;
        if (!zolva::LoadSndfile(&unavailable))
        {
            *error = "the sound could not be encoded: " + unavailable;
            return false;
        }
        const zolva::SndfileEntryPoints& sndfile = zolva::Sndfile();
        SF_INFO info = {};
        info.samplerate = source.rate;
        info.channels = source.channels;
        info.format = SoundFileFormat(source.encoding);
        SoundMemoryFile file = {&bytes, 0};
        SF_VIRTUAL_IO io = {SoundMemoryLength, SoundMemorySeek, SoundMemoryRead, SoundMemoryWrite, SoundMemoryTell};
        SNDFILE* sf = sndfile.sf_open_virtual(&io, SFM_WRITE, &info, &file);
        if (sf == nullptr)
        {
            *error = std::string("the sound could not be encoded: ") + sndfile.sf_strerror(nullptr);
            return false;
        }
        // The writef calls count frames, not single values: 88200 samples in 2 channels are 44100
        // frames.
        const sf_count_t frames = (sf_count_t)(samples.size() / (size_t)source.channels);
        sf_count_t written = 0;
        // Masking off the container lets 16-bit WAVE and FLAC share this path.
        if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16)
        {
            // Quantised here, so the stored value of a sample is exactly round(x * 32767).
            std::vector<short> pcm(samples.size());
            for (size_t i = 0; i < samples.size(); ++i)
                pcm[i] = (short)std::lrint((double)samples[i] * 32767.0);
            written = sndfile.sf_writef_short(sf, pcm.data(), frames);
        }
        else
        {
            if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS)
            {
                double quality = 0.5;
                // Has to come before the first write, because the Vorbis encoder is set up with
                // its quality at that point.
                sndfile.sf_command(sf, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
            }
            written = sndfile.sf_writef_float(sf, samples.data(), frames);
        }
        // The message is taken while the handle is still open, as sf_close frees it.
        const std::string problem = written == frames ? std::string() : sndfile.sf_strerror(sf);
        // Closing flushes remaining data and completes the header through the callbacks, so bytes
        // is not a finished file until this returns, and file must still be alive here.
        sndfile.sf_close(sf);
        if (!problem.empty())
        {
            *error = "the sound could not be encoded: " + problem;
            return false;
        }
        return true;
    }

    void DescribeSoundClip(const SoundSource& source, const std::string& resourceName, uint64_t offset, uint64_t size, AudioClip& clip)
    {
        clip.m_Frequency = source.rate;
        clip.m_Channels = source.channels;
        clip.m_BitsPerSample = source.encoding == "float" ? 32 : 16;
        // Uses the rounded frame count, so the clip's length matches the encoded data rather than
        // the text: 0.33333 s at 8000 is 2667 frames, or 0.333375 s.
        clip.m_Length = (float)((double)source.Frames() / source.rate);
        clip.m_LoadType = source.loadType;
        clip.m_PreloadAudioData = source.preload;
        clip.m_Resource.m_Source = resourceName.c_str();
        clip.m_Resource.m_Offset = offset;
        clip.m_Resource.m_Size = size;
        // Vorbis is compression format 1; the lossless encodings are read as PCM (0).
        clip.m_CompressionFormat = source.encoding == "vorbis" ? 1 : 0;
    }
}
