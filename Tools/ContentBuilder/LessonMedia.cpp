/*
 * Turns the entries of a [Media] section into lesson movies with subtitles and into narration
 * clips, then wraps the results as engine assets. MakeLessonMedia lets WriteLessonMedia produce
 * the files first; a movie entry is parsed, drawn, encoded and subtitled, while a narration entry
 * is spoken, or replaced by tones, and appended to one shared resource file. Posters and clip
 * offsets come back in a LessonMediaOutput, from which the textures, sprites and audio clips are
 * made. The encoder and the speech library are opened once per process, on first use. Speech runs
 * under a mutex because its samples arrive through a global pointer. Failures return false with a
 * message that outer steps may prefix with the entry's key.
 */
#include "Tools/ContentBuilder/LessonMedia.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Platform/RuntimeLibraries/FFmpegLibrary.h"
#include "Platform/RuntimeLibraries/RuntimeLibrary.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tools/ContentBuilder/AppResources.h"
#include "Tools/ContentBuilder/SoundContent.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <espeak-ng/speak_lib.h>

namespace ContentBuilder
{
namespace
{
    constexpr double kPi = 3.14159265358979323846;

    // The encoder's entry points, opened at run time from the same libraries the movie reader
    // opens: the builder's code is linked into every program, the player among them, which
    // must not link FFmpeg.
#define LESSON_ENCODER_ENTRIES(X)                                                                                                      \
    X(av_channel_layout_default) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable)                \
    X(av_interleaved_write_frame) X(av_log_set_level) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_write_trailer)                   \
    X(avcodec_alloc_context3) X(avcodec_find_encoder) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context)    \
    X(avcodec_receive_packet) X(avcodec_send_frame) X(avformat_alloc_output_context2) X(avformat_free_context) X(avformat_new_stream) \
    X(avformat_write_header) X(avio_closep) X(avio_open)

    // One list of names produces both the members here and the symbol table in OpenLessonEncoder,
    // so the two cannot drift apart. A new FFmpeg call needs its name in the list and nothing
    // else.
    struct LessonEncoder
    {
// The types come from the FFmpeg headers. decltype does not evaluate its operand, so no link
// dependency arises. The "::" picks the global function, since the member has the same name.
#define LESSON_ENCODER_SLOT(name) decltype(&::name) name = nullptr;
        LESSON_ENCODER_ENTRIES(LESSON_ENCODER_SLOT)
#undef LESSON_ENCODER_SLOT
    };

    bool OpenLessonEncoder(LessonEncoder& e, std::string& error)
    {
        // Each entry pairs a function's name with the address of its slot in e, which the loader
        // fills in.
        const zolva::RuntimeSymbol symbols[] = {
#define LESSON_ENCODER_SYMBOL(name) {#name, reinterpret_cast<void**>(&e.name)},
            LESSON_ENCODER_ENTRIES(LESSON_ENCODER_SYMBOL)
#undef LESSON_ENCODER_SYMBOL
        };
        return zolva::OpenRuntimeLibraries(zolva::FFmpegLibraryNames(), symbols, sizeof(symbols) / sizeof(symbols[0]), error);
    }

    // The speech synthesiser, opened at run time for the same reason; its samples arrive through
    // a callback, so one synthesis runs at a time.
#define LESSON_SPEECH_ENTRIES(X) X(espeak_Initialize) X(espeak_SetSynthCallback) X(espeak_SetVoiceByName) X(espeak_Synth) X(espeak_Synchronize)

    // Function pointers built from the list above, plus the sample rate in Hz that the library
    // reports when it starts.
    struct LessonSpeech
    {
#define LESSON_SPEECH_SLOT(name) decltype(&::name) name = nullptr;
        LESSON_SPEECH_ENTRIES(LESSON_SPEECH_SLOT)
#undef LESSON_SPEECH_SLOT
        int rate = 0;
    };

    std::mutex s_SpeechMutex;
    // Where the callback appends samples. It is set only during a synthesis in SpeakNarration,
    // under s_SpeechMutex, and is null otherwise.
    std::vector<int16_t>* s_SpeechOut = nullptr;

    // Called by espeak-ng with successive blocks of samples, and with null at the end of a
    // synthesis. Returning 0 tells it to go on.
    int LessonSpeechCallback(short* samples, int count, espeak_EVENT*)
    {
        if (samples != nullptr && count > 0 && s_SpeechOut != nullptr)
            s_SpeechOut->insert(s_SpeechOut->end(), samples, samples + count);
        return 0;
    }

    bool OpenLessonSpeech(LessonSpeech& e, std::string& error)
    {
        static const char* const kLibraries[] = {"libespeak-ng.so.1", nullptr};
        const zolva::RuntimeSymbol symbols[] = {
#define LESSON_SPEECH_SYMBOL(name) {#name, reinterpret_cast<void**>(&e.name)},
            LESSON_SPEECH_ENTRIES(LESSON_SPEECH_SYMBOL)
#undef LESSON_SPEECH_SYMBOL
        };
        if (!zolva::OpenRuntimeLibraries(kLibraries, symbols, sizeof(symbols) / sizeof(symbols[0]), error))
            return false;
        // Synchronous output mode hands the samples to the callback instead of playing them.
        // Without the DONT_EXIT option, missing voice data would end the whole process. The result
        // is the sample rate, or a negative value on failure.
        e.rate = e.espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (e.rate <= 0)
        {
            error = "espeak-ng does not start (no voice data?)";
            return false;
        }
        e.espeak_SetSynthCallback(&LessonSpeechCallback);
        return true;
    }

    std::string Trimmed(const std::string& s)
    {
        size_t a = 0, b = s.size();
        // The cast matters: isspace is undefined for negative char values, which UTF-8 bytes can
        // be. Text made only of white space ends with a == b and gives an empty string.
        while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
            ++a;
        while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
            --b;
        return s.substr(a, b - a);
    }

    // "en", "de", "pt-BR": two or three small letters, then maybe a region of 2 to 8 letters or digits.
    bool LanguageCode(const std::string& s)
    {
        size_t i = 0;
        while (i < s.size() && s[i] >= 'a' && s[i] <= 'z')
            ++i;
        // "fps" and "cue" pass this test too, so the movie reader has to compare a key with its
        // own keywords before it asks for a language code.
        if (i < 2 || i > 3)
            return false;
        if (i == s.size())
            return true;
        if (s[i] != '-' && s[i] != '_')
            return false;
        // For "pt-BR" i is 2, so the region has 5 - 2 - 1 = 2 characters.
        const size_t region = s.size() - i - 1;
        if (region < 2 || region > 8)
            return false;
        for (size_t k = i + 1; k < s.size(); ++k)
            if (!std::isalnum(static_cast<unsigned char>(s[k])))
                return false;
        return true;
    }

    // A name that stays one file name inside its folder.
    bool MediaName(const std::string& s)
    {
        // The character test below also refuses dots and slashes, so a name can carry neither a
        // folder nor an extension; callers add those themselves.
        if (s.empty() || s.size() > 64 || s == "." || s == "..")
            return false;
        for (char c : s)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
                return false;
        return true;
    }

    // Seconds on the subtitle clock's tenths: the whole number of tenths, or -1.
    int64_t Tenths(double seconds)
    {
        // 1.3 s gives 13; 1.25 s gives 12.5, half a tenth from the nearest whole one, so the
        // result is -1. The small tolerance is there because most decimal fractions have no exact
        // binary form. Negative times also give -1.
        const double t = seconds * 10;
        const double r = std::round(t);
        return std::fabs(t - r) < 1e-6 && r >= 0 ? int64_t(r) : -1;
    }

    std::string SrtTime(double seconds)
    {
        // Rounding to whole milliseconds comes first, so the fraction can never print as 1000. For
        // 75.3 s, ms is 75300 and the text is "00:01:15,300".
        const int64_t ms = std::llround(seconds * 1000);
        char text[32];
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", (long long)(ms / 3600000), (long long)(ms / 60000 % 60),
                      (long long)(ms / 1000 % 60), (long long)(ms % 1000));
        return text;
    }

    bool HeartInside(double x, double y)
    {
        // The implicit heart curve (x² + y² - 1)³ - x²y³ = 0, with y pointing up. (0, 0) is inside
        // and (1, 1) lies on the edge, while (0, 1.2) is outside, which makes the notch between
        // the lobes.
        const double a = x * x + y * y - 1;
        return a * a * a - x * x * y * y * y <= 0;
    }

    struct Organ
    {
        double x, y, z;     // centre in the model's frame (y up), units of half the picture's height
        double rx, ry;      // half width and half height
        // Chooses the heart curve for the outline; otherwise it is an ellipse.
        bool heart;
        uint8_t r, g, b;
    };

    // The third entry has the largest z, so at angle 0 it is the nearest and covers the other two
    // where they overlap.
    const Organ kOrgans[] = {
        {-0.42, 0.08, -0.05, 0.22, 0.48, false, 222, 150, 160},
        {0.42, 0.08, -0.05, 0.2, 0.44, false, 212, 140, 152},
        {0.06, -0.1, 0.18, 0.26, 0.26, true, 178, 30, 40},
    };

    float LessonMovieSampleAt(double t, int channel)
    {
        // A soft chord (the left an octave under the right's fifth) with a heartbeat: two thumps a
        // second, each a decaying 70 Hz tone.
        const double chord = channel == 0 ? 0.12 * std::sin(2 * kPi * 220 * t) : 0.12 * std::sin(2 * kPi * 330 * t);
        // The position within the current second; the thumps start 0 s and 0.28 s into it. Each
        // lasts 0.18 s, so they never overlap, and the sum stays within 0.12 + 0.3 = 0.42.
        const double beat = std::fmod(t, 1.0);
        double thump = 0;
        for (double at : {0.0, 0.28})
            if (beat >= at && beat < at + 0.18)
                thump += 0.3 * std::exp(-(beat - at) * 18) * std::sin(2 * kPi * 70 * (beat - at));
        return float(chord + thump);
    }

    // Sends one frame to an encoder and writes every packet it has ready. An encoder may hold
    // frames back, so a call can write no packet or several. A null frame tells the encoder to
    // give up all it still holds.
    bool WritePacketsOf(const LessonEncoder& e, AVFormatContext* oc, AVCodecContext* enc, AVStream* st, AVFrame* frame)
    {
        if (e.avcodec_send_frame(enc, frame) < 0)
            return false;
        AVPacket* packet = e.av_packet_alloc();
        bool ok = packet != nullptr;
        // The loop ends when the encoder wants more input or is fully drained; both show as
        // negative results.
        while (ok && e.avcodec_receive_packet(enc, packet) >= 0)
        {
            // A picture lasts one frame: without it the file's last picture would last nothing
            // and readers would drop it.
            if (enc->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration == 0)
                packet->duration = 1;
            // The muxer may choose another time base for the stream when it writes the header, so
            // times are converted from the encoder's units to the stream's.
            e.av_packet_rescale_ts(packet, enc->time_base, st->time_base);
            packet->stream_index = st->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same
            // packet can be filled again.
            ok = e.av_interleaved_write_frame(oc, packet) >= 0;
        }
        e.av_packet_free(&packet);
        return ok;
    }
}

// 2.5 s at 24 fps gives 60 frames. 0.01 s rounds to 0 and is raised to 1, which also keeps the
// frame count usable as a divisor when drawing.
int LessonMovieSource::Frames() const { return std::max(1, int(std::lround(seconds * fps))); }

std::vector<std::string> LessonMovieSource::Languages() const
{
    // The first cue is enough, because the reader accepts a source only if all cues have the same
    // languages.
    std::vector<std::string> codes;
    if (!cues.empty())
        for (const auto& entry : cues.front().texts)
            codes.push_back(entry.first);
    return codes;
}

// Reads "key = value" lines and stops at the first one that breaks a rule, with the source's name
// and the line number in the message. error must not be null, and out may be partly filled after a
// failure.
bool ReadLessonMovieSource(std::istream& text, const std::string& where, LessonMovieSource& out, std::string* error)
{
    out = LessonMovieSource();
    std::string line;
    // Blank lines and comments are counted as well, so the number matches what a text editor
    // shows.
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = where + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(text, line))
    {
        ++number;
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first '=' splits the line, so a cue text may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return fail("expected \"key = value\"");
        const std::string key = Trimmed(line.substr(0, equals)), value = Trimmed(line.substr(equals + 1));
        std::istringstream in(value);
        std::string rest;
        if (key == "size")
        {
            // Reading rest must fail, otherwise the line has something left over. The sizes must
            // be even because the encoder's colour planes hold one sample per 2 x 2 pixels.
            if (!(in >> out.width >> out.height) || (in >> rest) || out.width < 16 || out.height < 16 || out.width > 1920 ||
                out.height > 1920 || out.width % 2 != 0 || out.height % 2 != 0)
                return fail("size: expected two even pixel sizes from 16 to 1920");
        }
        else if (key == "fps")
        {
            // "24.5" is refused: 24 is read as the number and ".5" is left over.
            if (!(in >> out.fps) || (in >> rest) || out.fps < 1 || out.fps > 60)
                return fail("fps: expected a whole number from 1 to 60");
        }
        else if (key == "seconds")
        {
            if (!(in >> out.seconds) || (in >> rest) || !(out.seconds > 0) || out.seconds > 30)
                return fail("seconds: expected a length above 0 and at most 30");
            // The length may be given after the cues, so it is checked against them again. Cues
            // are in time order, so looking at the last one is enough.
            if (!out.cues.empty() && out.cues.back().end > out.seconds)
                return fail("seconds: a cue ends after the movie");
        }
        else if (key == "cue")
        {
            LessonMovieCue cue;
            if (!(in >> cue.start >> cue.end) || (in >> rest))
                return fail("cue: expected a start and an end in seconds");
            if (Tenths(cue.start) < 0 || Tenths(cue.end) < 0)
                return fail("cue: the times must be whole tenths of a second (the player's subtitle clock)");
            if (!(cue.end > cue.start))
                return fail("cue: it must end after it starts");
            if (cue.end > out.seconds + 1e-9)
                return fail("cue: it ends after the movie's " + std::to_string(out.seconds) + " s");
            // The slack lets a cue start exactly where the previous one ended despite rounding.
            if (!out.cues.empty() && cue.start < out.cues.back().end - 1e-9)
                return fail("cue: it starts before the previous cue ends (cues may not overlap)");
            // A new cue closes the previous one. Comparing counts is enough, since a text is
            // accepted only in a language of the first cue and only once per cue.
            if (!out.cues.empty() && out.cues.back().texts.size() != out.cues.front().texts.size())
                return fail("cue: the previous cue lacks a language of the first");
            out.cues.push_back(cue);
        }
        else if (LanguageCode(key))
        {
            if (out.cues.empty())
                return fail("a text before the first cue");
            if (value.empty())
                return fail("an empty cue text");
            if (out.cues.back().texts.count(key) != 0)
                return fail("the cue has two texts in '" + key + "'");
            // The first cue defines the languages, so this applies from the second cue on.
            if (out.cues.size() > 1 && out.cues.front().texts.count(key) == 0)
                return fail("'" + key + "' is not a language of the first cue");
            out.cues.back().texts[key] = value;
        }
        else
            return fail("unknown key '" + key + "'");
    }
    // No further cue line closes the last cue, so its languages are checked here.
    if (!out.cues.empty() && out.cues.back().texts.size() != out.cues.front().texts.size())
        return fail("the last cue lacks a language of the first");
    if (!out.cues.empty() && out.cues.front().texts.empty())
        return fail("the cues have no text");
    return true;
}

// Draws one picture of a full turn about the vertical axis as tightly packed RGB, top row first.
// With 100 frames, index 25 is a quarter turn. Index Frames() would equal index 0, so the movie
// loops without a jump.
void DrawLessonMovieFrame(const LessonMovieSource& source, int index, std::vector<uint8_t>& rgb)
{
    const int w = source.width, h = source.height;
    rgb.assign(size_t(w) * size_t(h) * 3, 0);
    const double angle = 2 * kPi * double(index) / double(source.Frames());
    const double c = std::cos(angle), s = std::sin(angle);
    struct Placed
    {
        const Organ* organ;
        double x, depth, width;
    };
    std::vector<Placed> placed;
    // Turns the centre about the y axis; greater depth is nearer. The width shrinks to 45 % when
    // seen from the side and never reaches zero, so it can be divided by below. At a quarter turn
    // the heart has x 0.18, depth -0.06 and width 0.117.
    for (const Organ& o : kOrgans)
        placed.push_back({&o, o.x * c + o.z * s, -o.x * s + o.z * c, o.rx * (0.45 + 0.55 * std::fabs(c))});
    // Far ones first, so that nearer ones cover them.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.depth < b.depth; });
    const double half = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Pixel centres in model units. Both axes are divided by half the height, so shapes
            // keep their proportions at any picture format, and v is flipped to point up. At
            // height 360, row 0 has v = 179.5 / 180.
            const double u = (x + 0.5 - w / 2.0) / half, v = (half - (y + 0.5)) / half;
            const double ground = 1 - 0.5 * (y + 0.5) / h;
            double r = 24 * ground, g = 34 * ground, b = 58 * ground;
            for (const Placed& p : placed)
            {
                const Organ& o = *p.organ;
                const double du = (u - p.x) / p.width, dv = (v - o.y) / o.ry;
                // Scaling and shifting fit the heart curve into the organ's box: dv = -1 maps to y
                // = -1, the heart's tip, and du = 1 maps to 1.15, just beyond its widest point.
                const bool inside = o.heart ? HeartInside(du * 1.15, dv * 1.15 + 0.15) : du * du + dv * dv <= 1;
                if (!inside)
                    continue;
                // Lit from the viewer's side: nearer is brighter, the rim darker.
                const double light = std::clamp(0.7 + 0.5 * p.depth - 0.25 * (du * du), 0.3, 1.0);
                // The colour replaces what was there, so the last organ that contains the pixel,
                // the nearest, wins. At frame 0 the heart's centre has light 0.7 + 0.5 * 0.18 =
                // 0.79, which makes its red 141.
                r = o.r * light;
                g = o.g * light;
                b = o.b * light;
            }
            uint8_t* px = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            px[0] = uint8_t(std::lround(std::clamp(r, 0.0, 255.0)));
            px[1] = uint8_t(std::lround(std::clamp(g, 0.0, 255.0)));
            px[2] = uint8_t(std::lround(std::clamp(b, 0.0, 255.0)));
        }
}

float LessonMovieSoundSample(int64_t frame, int channel) { return LessonMovieSampleAt(double(frame) / kLessonMovieSampleRate, channel); }

// Encodes the drawn frames and the generated sound into one MP4 file. After the container exists,
// each stage runs only while ok holds and records its name in step for the message; all paths then
// meet at one clean-up block.
bool EncodeLessonMovie(const LessonMovieSource& source, const std::string& path, std::string* error)
{
    static LessonEncoder e;
    static std::string openError;
    // Opened on the first call only. A failure is remembered as well, so later calls report the
    // same reason without trying again.
    static const bool opened = OpenLessonEncoder(e, openError);
    if (!opened)
    {
        *error = "the movie cannot be encoded: " + openError;
        return false;
    }
    // The encoders' progress lines are not the builder's output.
    e.av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* oc = nullptr;
    if (e.avformat_alloc_output_context2(&oc, nullptr, "mp4", path.c_str()) < 0 || oc == nullptr)
    {
        *error = "no MP4 writer for " + path;
        return false;
    }
    const AVCodec* vcodec = e.avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* acodec = e.avcodec_find_encoder(AV_CODEC_ID_AAC);
    // A missing encoder leaves its context null, which the combined check below turns into a
    // failure.
    AVCodecContext* venc = vcodec != nullptr ? e.avcodec_alloc_context3(vcodec) : nullptr;
    AVCodecContext* aenc = acodec != nullptr ? e.avcodec_alloc_context3(acodec) : nullptr;
    AVStream* vs = e.avformat_new_stream(oc, nullptr);
    AVStream* as = e.avformat_new_stream(oc, nullptr);
    AVFrame* vf = e.av_frame_alloc();
    AVFrame* af = e.av_frame_alloc();
    bool ok = venc != nullptr && aenc != nullptr && vs != nullptr && as != nullptr && vf != nullptr && af != nullptr;
    std::string step = "the MPEG-4 and AAC encoders";
    if (ok)
    {
        venc->width = source.width;
        venc->height = source.height;
        // One tick is one frame, so a picture's time stamp is simply its index.
        venc->time_base = AVRational{1, source.fps};
        venc->framerate = AVRational{source.fps, 1};
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->gop_size = source.fps;
        venc->max_b_frames = 0;
        // Asks for a fixed quantiser of 3 rather than a target bit rate; FF_QP2LAMBDA converts it
        // to the units global_quality uses.
        venc->flags |= AV_CODEC_FLAG_QSCALE;
        venc->global_quality = FF_QP2LAMBDA * 3;
        // Planar floats: each channel has its own plane, which is why the sound loop writes to
        // data[channel].
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->sample_rate = kLessonMovieSampleRate;
        e.av_channel_layout_default(&aenc->ch_layout, 2);
        aenc->bit_rate = 128000;
        aenc->time_base = AVRational{1, kLessonMovieSampleRate};
        // MP4 keeps the codec headers in the file's header instead of in the packets. The flag
        // must be set before the encoders are opened to have an effect.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        {
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // The parameters are copied after opening, because opening fills in the codec headers that
        // the container needs.
        ok = e.avcodec_open2(venc, vcodec, nullptr) >= 0 && e.avcodec_open2(aenc, acodec, nullptr) >= 0 &&
             e.avcodec_parameters_from_context(vs->codecpar, venc) >= 0 && e.avcodec_parameters_from_context(as->codecpar, aenc) >= 0;
        vs->time_base = venc->time_base;
        as->time_base = aenc->time_base;
    }
    if (ok)
    {
        step = "the file " + path;
        // The file is created only once both encoders work, so a missing encoder leaves no file
        // behind.
        ok = e.avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && e.avformat_write_header(oc, nullptr) >= 0;
    }
    if (ok)
    {
        step = "a frame";
        vf->format = AV_PIX_FMT_YUV420P;
        vf->width = source.width;
        vf->height = source.height;
        ok = e.av_frame_get_buffer(vf, 0) >= 0;
    }
    const int frames = source.Frames();
    // Counted from the whole frames, not from the requested length, so the sound ends with the
    // last picture. 2.02 s at 24 fps is 48 frames, hence exactly 2 s of sound.
    const int64_t totalSamples = int64_t(std::llround(double(frames) / source.fps * kLessonMovieSampleRate));
    int64_t audioDone = 0;
    std::vector<uint8_t> rgb;
    for (int i = 0; ok && i < frames; ++i)
    {
        DrawLessonMovieFrame(source, i, rgb);
        // The encoder may still refer to the previous picture's buffer. This makes a private copy
        // in that case, so that drawing does not alter a picture already sent.
        ok = e.av_frame_make_writable(vf) >= 0;
        const int w = source.width;
        for (int y = 0; ok && y < source.height; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                // Luma in the limited video range: black gives 16, and white gives 16 + 219.859 *
                // 255 / 256, which rounds to 235. Rows are stepped by linesize, which may be
                // larger than the width.
                vf->data[0][y * vf->linesize[0] + x] = uint8_t(std::clamp(std::lround(16 + (65.738 * p[0] + 129.057 * p[1] + 25.064 * p[2]) / 256), 0L, 255L));
            }
        for (int y = 0; ok && y < source.height / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
            {
                double r = 0, g = 0, b = 0;
                // Averages the 2 x 2 block that shares one colour sample: k = 0 to 3 visits (0,
                // 0), (1, 0), (0, 1) and (1, 1).
                for (int k = 0; k < 4; ++k)
                {
                    const uint8_t* p = &rgb[(size_t(2 * y + k / 2) * size_t(w) + size_t(2 * x + k % 2)) * 3];
                    r += p[0] / 4.0;
                    g += p[1] / 4.0;
                    b += p[2] / 4.0;
                }
                // The three factors add up to zero, here and on the next line, so any grey gives
                // the neutral value 128.
                vf->data[1][y * vf->linesize[1] + x] = uint8_t(std::clamp(std::lround(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256), 0L, 255L));
                vf->data[2][y * vf->linesize[2] + x] = uint8_t(std::clamp(std::lround(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256), 0L, 255L));
            }
        vf->pts = i;
        ok = ok && WritePacketsOf(e, oc, venc, vs, vf);
        // The sound up to this frame's end, in the encoder's frames (the last one padded with silence).
        const int64_t until = i + 1 == frames ? totalSamples : std::min(totalSamples, int64_t(i + 1) * kLessonMovieSampleRate / source.fps);
        // Sound is written in whole encoder frames and may run past this picture's end; the next
        // picture then needs fewer. Alternating in this way keeps both streams close together in
        // the file.
        while (ok && audioDone < until)
        {
            // Each block gets a new frame, since the encoder may still hold the samples of the
            // last one.
            e.av_frame_free(&af);
            af = e.av_frame_alloc();
            ok = af != nullptr;
            if (!ok)
                break;
            af->format = AV_SAMPLE_FMT_FLTP;
            af->sample_rate = kLessonMovieSampleRate;
            e.av_channel_layout_default(&af->ch_layout, 2);
            // The encoder sets its frame size when it is opened; 0 means that it takes any size.
            af->nb_samples = aenc->frame_size > 0 ? aenc->frame_size : 1024;
            ok = e.av_frame_get_buffer(af, 0) >= 0;
            for (int k = 0; ok && k < af->nb_samples; ++k)
                for (int channel = 0; channel < 2; ++channel)
                    reinterpret_cast<float*>(af->data[channel])[k] = audioDone + k < totalSamples ? LessonMovieSoundSample(audioDone + k, channel) : 0.0f;
            af->pts = audioDone;
            ok = ok && WritePacketsOf(e, oc, aenc, as, af);
            audioDone += af->nb_samples;
        }
    }
    if (ok)
    {
        step = "the end of the streams";
        // Both encoders must be drained before the trailer, which writes the index that players
        // need to find the packets.
        ok = WritePacketsOf(e, oc, venc, vs, nullptr) && WritePacketsOf(e, oc, aenc, as, nullptr) && e.av_write_trailer(oc) >= 0;
    }
    if (oc->pb != nullptr)
        e.avio_closep(&oc->pb);
    // The free functions accept null pointers, so this also serves the early failures. The streams
    // belong to oc and go with it.
    e.av_frame_free(&vf);
    e.av_frame_free(&af);
    e.avcodec_free_context(&venc);
    e.avcodec_free_context(&aenc);
    e.avformat_free_context(oc);
    if (!ok)
        *error = "the movie " + path + " could not be encoded (" + step + ")";
    return ok;
}

// Builds SubRip text: a running number, the time span, the text and a blank line for each cue. A
// cue from 0 to 1.5 s begins with "1" and then "00:00:00,000 --> 00:00:01,500".
std::string LessonSubtitleText(const LessonMovieSource& source, const std::string& language)
{
    std::string out;
    int index = 0;
    for (const LessonMovieCue& cue : source.cues)
    {
        auto text = cue.texts.find(language);
        if (text == cue.texts.end())
            continue;
        // The number rises only for cues that are written, so it has no gaps when a cue lacks the
        // language.
        out += std::to_string(++index) + "\n" + SrtTime(cue.start) + " --> " + SrtTime(cue.end) + "\n" + text->second + "\n\n";
    }
    return out;
}

// Splits the text at white space and gives each word a start, an end and a pitch, one after the
// other in time. It refuses a text with no word or with too many.
bool NarrationWords(const std::string& text, std::vector<NarrationWord>& words, double& length, std::string* error)
{
    words.clear();
    length = 0;
    std::istringstream in(text);
    std::string word;
    // A short silence before the first word; the same amount is added after the last.
    double at = 0.05;
    while (in >> word)
    {
        if (words.size() == kNarrationMaxWords)
        {
            *error = "more than " + std::to_string(kNarrationMaxWords) + " words";
            return false;
        }
        size_t letters = 0;
        // An FNV-1a hash of the word's bytes, where unsigned overflow simply wraps. It picks one
        // of the pitches 150, 162, 174, 186 and 198 Hz, so a word sounds the same in every build.
        uint32_t hash = 2166136261u;
        for (unsigned char ch : word)
        {
            // Bytes from 0x80 up count as letters, so a letter outside ASCII counts once for each
            // of its UTF-8 bytes and lengthens the word a little more.
            if (std::isalnum(ch) || ch >= 0x80)
                ++letters;
            hash = (hash ^ ch) * 16777619u;
        }
        NarrationWord w;
        w.text = word;
        w.start = at;
        w.end = at + std::min(kNarrationWordMax, kNarrationWordBase + kNarrationPerLetter * double(letters));
        // A falling intonation over a phrase, varied per word.
        w.pitch = 150 + double(hash % 5) * 12;
        words.push_back(w);
        const char last = word.back();
        // Closing punctuation is part of the word, so its last character decides between the
        // phrase gap and the word gap.
        at = w.end + (std::strchr(",.;:!?", last) != nullptr ? kNarrationPhraseGap : kNarrationWordGap);
    }
    if (words.empty())
    {
        *error = "the text has no word";
        return false;
    }
    length = words.back().end + 0.05;
    return true;
}

void SynthesiseNarration(const std::vector<NarrationWord>& words, double length, std::vector<float>& samples)
{
    // Starts as silence, so the gaps between words need no further work.
    samples.assign(size_t(std::llround(length * kNarrationSampleRate)), 0.0f);
    for (const NarrationWord& w : words)
    {
        const int64_t from = std::llround(w.start * kNarrationSampleRate), to = std::llround(w.end * kNarrationSampleRate);
        // The second bound keeps rounding of the times from writing past the buffer.
        for (int64_t i = from; i < to && i < int64_t(samples.size()); ++i)
        {
            const double t = double(i - from) / kNarrationSampleRate, span = double(to - from) / kNarrationSampleRate;
            // Half a sine wave, zero at the word's start and falling back towards zero at its end,
            // so that words do not click.
            const double envelope = std::sin(kPi * t / span);
            const double f = w.pitch * (1 - 0.1 * t / span);
            const double phase = 2 * kPi * f * t;
            // The weights of the three harmonics add up to 1, so the result stays within ±0.5.
            samples[size_t(i)] = float(0.5 * envelope * (0.6 * std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)));
        }
    }
}

// Handles the entries in key order, as the map keeps them, and stops at the first failure.
// Narration is gathered in memory and written at the end as one file. made lists the files
// relative to dataFolder.
bool WriteLessonMedia(const std::string& sourceFolder, const std::string& dataFolder, const std::map<std::string, std::string>& section,
                      LessonMediaOutput& made, std::string* error)
{
    namespace fs = std::filesystem;
    made = LessonMediaOutput();
    std::vector<uint8_t> narrationResource;
    for (const auto& [key, value] : section)
    {
        const std::string where = "[Media] " + key;
        // rfind with position 0 tests only the start of the key, so this means "begins with".
        if (key.rfind("movie.", 0) == 0)
        {
            const std::string name = key.substr(6);
            if (!MediaName(name))
            {
                *error = where + ": a movie name is letters, digits, '_' and '-'";
                return false;
            }
            // Any ".." is refused, even inside a file name.
            if (value.empty() || value.find("..") != std::string::npos || value[0] == '/')
            {
                *error = where + ": the movie text must be a file inside the sources, not '" + value + "'";
                return false;
            }
            std::ifstream in(sourceFolder + "/" + value);
            if (!in)
            {
                *error = where + ": cannot read " + value;
                return false;
            }
            LessonMovieSource movie;
            if (!ReadLessonMovieSource(in, value, movie, error))
                return false;
            // Folder errors are not tested here; they show up when the file inside cannot be
            // written.
            std::error_code ignored;
            const std::string raw = dataFolder + "/Raw";
            fs::create_directories(raw, ignored);
            if (!EncodeLessonMovie(movie, raw + "/" + name + ".mp4", error))
            {
                *error = where + ": " + *error;
                return false;
            }
            made.files.push_back("Raw/" + name + ".mp4");
            for (const std::string& code : movie.Languages())
            {
                const std::string folder = raw + "/Subtitles/" + code;
                fs::create_directories(folder, ignored);
                std::ofstream srt(folder + "/" + name + ".srt", std::ios::binary | std::ios::trunc);
                srt << LessonSubtitleText(movie, code);
                // One test covers both a file that did not open and a failed write.
                if (!srt)
                {
                    *error = where + ": cannot write " + folder + "/" + name + ".srt";
                    return false;
                }
                made.files.push_back("Raw/Subtitles/" + code + "/" + name + ".srt");
            }
            LessonMediaOutput::Poster poster;
            poster.name = name;
            poster.width = movie.width;
            poster.height = movie.height;
            // Drawn again from the source, so the poster needs no decoding of the movie.
            DrawLessonMovieFrame(movie, 0, poster.rgb);
            made.posters.push_back(std::move(poster));
        }
        else if (key.rfind("narration.", 0) == 0)
        {
            const std::string clipName = key.substr(10);
            if (!MediaName(clipName))
            {
                *error = where + ": a clip name is letters, digits, '_' and '-'";
                return false;
            }
            std::vector<NarrationWord> words;
            double length = 0;
            // Runs even when the text will be spoken, so the same texts are refused with or
            // without a synthesiser.
            if (!NarrationWords(value, words, length, error))
            {
                *error = where + ": " + *error;
                return false;
            }
            // Spoken when the synthesiser is there, else the words' tone bursts.
            std::vector<float> samples;
            int rate = 0;
            std::string unspoken;
            LessonMediaOutput::Clip clip;
            // The reason for not speaking goes to unspoken and does not fail the build;
            // clip.spoken records which way was taken.
            clip.spoken = SpeakNarration(value, kNarrationVoice, samples, rate, &unspoken);
            if (!clip.spoken)
            {
                SynthesiseNarration(words, length, samples);
                rate = kNarrationSampleRate;
            }
            clip.name = clipName;
            clip.sound.rate = rate;
            clip.sound.channels = 1;
            clip.sound.length = double(samples.size()) / rate;
            clip.sound.encoding = "pcm16";
            std::vector<uint8_t> encoded;
            if (!EncodeSound(clip.sound, samples, encoded, error))
            {
                *error = where + ": " + *error;
                return false;
            }
            // Rounds the size up to a multiple of 16 and fills with zeros, before the clip's
            // offset is taken: 100 becomes 115 & ~15 = 112.
            narrationResource.resize((narrationResource.size() + 15) & ~size_t(15), 0);
            clip.offset = narrationResource.size();
            clip.size = encoded.size();
            narrationResource.insert(narrationResource.end(), encoded.begin(), encoded.end());
            made.clips.push_back(clip);
        }
        else
        {
            *error = where + ": expected movie.<name> or narration.<clip>";
            return false;
        }
    }
    // Without narration no resource file is written.
    if (!narrationResource.empty())
    {
        std::ofstream file(dataFolder + "/" + kNarrationResourceName, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(narrationResource.data()), std::streamsize(narrationResource.size()));
        if (!file)
        {
            *error = std::string("[Media]: cannot write ") + kNarrationResourceName;
            return false;
        }
        made.files.push_back(kNarrationResourceName);
    }
    return true;
}

// Speaks the text into mono float samples. On failure samples is empty and rate is 0, so the
// caller can fill both with its replacement.
bool SpeakNarration(const std::string& text, const std::string& voice, std::vector<float>& samples, int& rate, std::string* error)
{
    samples.clear();
    rate = 0;
    static LessonSpeech e;
    static std::string openError;
    static const bool opened = OpenLessonSpeech(e, openError);
    if (!opened)
    {
        *error = "no speech synthesiser: " + openError;
        return false;
    }
    // The library has one current voice and one callback target for the whole process, so the lock
    // covers choosing the voice as well as speaking.
    std::lock_guard<std::mutex> lock(s_SpeechMutex);
    if (e.espeak_SetVoiceByName(voice.c_str()) != EE_OK)
    {
        *error = "espeak-ng has no voice '" + voice + "'";
        return false;
    }
    std::vector<int16_t> spoken;
    s_SpeechOut = &spoken;
    // The size includes the terminating zero. Synchronize waits until all samples have been
    // delivered; only then may the pointer to the local buffer be cleared.
    const bool ok = e.espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr) == EE_OK &&
                    e.espeak_Synchronize() == EE_OK;
    s_SpeechOut = nullptr;
    double energy = 0;
    for (int16_t v : spoken)
        energy += double(v) * v;
    // A mean level below 100 of 32768, about 0.3 %, counts as silence. The empty test comes first,
    // so the division never sees zero samples.
    if (!ok || spoken.empty() || std::sqrt(energy / double(spoken.size())) < 100)
    {
        *error = "espeak-ng gave no sound for the text";
        return false;
    }
    rate = e.rate;
    samples.reserve(spoken.size());
    // Dividing by 32768 maps the lowest 16-bit value to exactly -1 and keeps the highest just
    // below 1.
    for (int16_t v : spoken)
        samples.push_back(float(v) / 32768.0f);
    return true;
}

// Writes all files first and makes objects only when that has worked. The objects are appended to
// out, where those made before a failed poster remain.
bool MakeLessonMedia(const std::string& sourceFolder, const std::string& dataFolder, const std::map<std::string, std::string>& section,
                     std::vector<ResourceAsset>& out, std::string* error)
{
    LessonMediaOutput made;
    if (!WriteLessonMedia(sourceFolder, dataFolder, section, made, error))
        return false;
    for (const LessonMediaOutput::Poster& poster : made.posters)
    {
        // The movie's first frame, rows bottom-up as textures store them.
        Texture2D* texture = CreateObjectFromCode<Texture2D>();
        ImageRef pixels;
        if (!texture->InitTexture(poster.width, poster.height, TextureFormat::RGBA32, kTexFlagDontInitializePixels, 1, 1) ||
            !texture->GetWriteImageReference(&pixels, 0, 0))
        {
            // This texture is not in out yet, so it is destroyed here.
            DestroySingleObject(texture);
            *error = "[Media] movie." + poster.name + ": the poster could not be made";
            return false;
        }
        for (int y = 0; y < poster.height; ++y)
        {
            // Turns the picture over: source row 0, the top, goes to the texture's last row.
            uint8_t* row = pixels.data + static_cast<ptrdiff_t>(poster.height - 1 - y) * pixels.rowBytes;
            for (int x = 0; x < poster.width; ++x)
            {
                const uint8_t* p = &poster.rgb[(size_t(y) * size_t(poster.width) + size_t(x)) * 3];
                row[4 * x + 0] = p[0];
                row[4 * x + 1] = p[1];
                row[4 * x + 2] = p[2];
                row[4 * x + 3] = 255;
            }
        }
        texture->SetName(poster.name.c_str());
        // The texture and its sprite share one asset path and differ by type. The sprite is set up
        // from the texture, so the texture is filled first.
        out.push_back({kMoviePosterPrefix + poster.name, texture});
        Sprite* sprite = CreateObjectFromCode<Sprite>();
        sprite->SetName(poster.name.c_str());
        sprite->Initialize(texture);
        out.push_back({kMoviePosterPrefix + poster.name, sprite});
    }
    for (const LessonMediaOutput::Clip& entry : made.clips)
    {
        AudioClip* clip = CreateObjectFromCode<AudioClip>();
        clip->SetName(entry.name.c_str());
        // The clip holds no samples of its own here; it is described by its offset and size within
        // the shared narration file.
        DescribeSoundClip(entry.sound, kNarrationResourceName, entry.offset, entry.size, *clip);
        out.push_back({kNarrationClipPrefix + entry.name, clip});
    }
    return true;
}
}
