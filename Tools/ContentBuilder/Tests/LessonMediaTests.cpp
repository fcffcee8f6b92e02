// The lessons' media: the movie text's rules (limits at and one past, overlapping and off-clock
// cues refused with their line), the subtitle files read back by the movie player's own SRT
// reader, the movie decoded here with libavcodec (its frames against the drawing, a picture that
// changes, a sound that never drops out), the narration's speech and its word bursts against the
// text, and the
// [Media] section's files and resources, with the names that would leave their folders refused;
// the app's narration map and movie pages against what the app makes.

#include "Tools/ContentBuilder/LessonMedia.h"

#include "Libraries/AppPlugins/SrtParser.h"
#include "Runtime/Testing/TemporaryFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace LessonMediaTests
{
namespace fs = std::filesystem;
using ContentBuilder::LessonMovieSource;

// Shared by several tests, which count on its 20 frames, two cues and two languages. The cues
// touch at 0.9, and the ü takes the text outside ASCII, so both cases pass through every test that
// uses it.
const char kTwoCues[] = "size = 64 48\nfps = 10\nseconds = 2\n"
                        "cue = 0.2 0.9\nen = The heart.\nde = Das Herz.\n"
                        "cue = 0.9 1.5\nen = Two lungs.\nde = Zwei Lungenflügel.\n";

// The name "m.txt" is the one the expected messages start with, followed by the line number.
bool MediaRead(const std::string& text, LessonMovieSource& out, std::string& error)
{
    std::istringstream in(text);
    return ContentBuilder::ReadLessonMovieSource(in, "m.txt", out, &error);
}

// A text accepted by mistake is reported without ending the caller, so the remaining cases still
// run.
std::string MediaRefusal(const std::string& text)
{
    LessonMovieSource source;
    std::string error;
    EXPECT_FALSE(MediaRead(text, source, error)) << text;
    return error;
}

TEST(LessonMedia, TheMovieTextReadsItsSizeClockAndCuesInEveryLanguage)
{
    LessonMovieSource source;
    std::string error;
    ASSERT_TRUE(MediaRead(kTwoCues, source, error)) << error;
    EXPECT_EQ(64, source.width);
    EXPECT_EQ(48, source.height);
    // 2 seconds at 10 frames a second.
    EXPECT_EQ(20, source.Frames());
    ASSERT_EQ(2u, source.cues.size());
    EXPECT_DOUBLE_EQ(0.9, source.cues[0].end);
    EXPECT_DOUBLE_EQ(0.9, source.cues[1].start) << "a cue may start where the previous one ends";
    EXPECT_EQ("Zwei Lungenflügel.", source.cues[1].texts.at("de"));
    // The languages come back sorted, not in the order of the text, where en stands first. The
    // order of the subtitle files further down shows the same sorting.
    EXPECT_EQ((std::vector<std::string>{"de", "en"}), source.Languages());
}

TEST(LessonMedia, BadMovieTextsAreRefusedWithTheirLine)
{
    // A row can break a rule on a later line than the cue it concerns. A missing language is
    // noticed when the next cue starts or the text ends, and a length given after the cues is
    // checked against them on its own line. Rows without a seconds line still take a cue up to
    // 0.5, so a length applies before any is given. Of the sizes, 65 is odd but within the range,
    // while 14 and 1922 are even but outside 16 to 1920.
    const struct
    {
        const char* text;
        const char* says;
    } cases[] = {
        {"seconds = 2\ncue = 0.2 0.9\nen = a\ncue = 0.8 1.2\nen = b\n", "m.txt:4: cue: it starts before the previous cue ends"},
        {"seconds = 2\ncue = 0.25 0.9\nen = a\n", "m.txt:2: cue: the times must be whole tenths"},
        {"seconds = 2\ncue = 0.9 0.9\nen = a\n", "m.txt:2: cue: it must end after it starts"},
        {"seconds = 2\ncue = 1.0 2.1\nen = a\n", "m.txt:2: cue: it ends after the movie"},
        {"cue = 0.1 0.5\nen = a\nseconds = 0.4\n", "m.txt:3: seconds: a cue ends after the movie"},
        {"seconds = 2\ncue = 0.1 0.5\nen = a\nde = b\ncue = 0.6 0.9\nen = c\ncue = 1.0 1.1\n", "m.txt:7: cue: the previous cue lacks a language"},
        {"seconds = 2\ncue = 0.1 0.5\nen = a\ncue = 0.6 0.9\nen = c\nfr = d\n", "m.txt:6: 'fr' is not a language of the first cue"},
        {"seconds = 2\ncue = 0.1 0.5\nen = a\nde = b\ncue = 0.6 0.9\nde = c\n", "m.txt:6: the last cue lacks a language"},
        {"en = early\n", "m.txt:1: a text before the first cue"},
        {"cue = 0.1 0.5\nen = a\nen = b\n", "m.txt:3: the cue has two texts in 'en'"},
        {"cue = 0.1 0.5\nen =\n", "m.txt:2: an empty cue text"},
        {"colour = red\n", "m.txt:1: unknown key 'colour'"},
        {"e = a\n", "m.txt:1: unknown key 'e'"},
        {"cue 0.1 0.5\n", "m.txt:1: expected \"key = value\""},
        {"cue = 0.1 0.5 0.7\n", "m.txt:1: cue: expected a start and an end"},
        {"size = 65 48\n", "m.txt:1: size"},
        {"size = 14 48\n", "m.txt:1: size"},
        {"size = 1922 48\n", "m.txt:1: size"},
        {"fps = 61\n", "m.txt:1: fps"},
        {"fps = 0\n", "m.txt:1: fps"},
        {"seconds = 30.1\n", "m.txt:1: seconds"},
        {"seconds = 0\n", "m.txt:1: seconds"},
    };
    // Only a part of the message has to match, so the short rows pin the line and the key but not
    // the rest of the wording. The second call in the failure text runs only when the check fails.
    for (const auto& c : cases)
        EXPECT_NE(std::string::npos, MediaRefusal(c.text).find(c.says)) << c.text << " -> " << MediaRefusal(c.text);
    // The limits themselves are taken.
    LessonMovieSource source;
    std::string error;
    // The cue from 29.9 to 30 ends exactly with the movie and is allowed. The last row shows that
    // a language code may carry a region, whereas the single letter in the table above is an
    // unknown key.
    for (const char* text : {"size = 16 16\n", "size = 1920 1920\n", "fps = 60\n", "fps = 1\n", "seconds = 30\n", "seconds = 30\ncue = 29.9 30\nen = x\n", "cue = 0.1 0.5\npt-BR = a\n"})
        EXPECT_TRUE(MediaRead(text, source, error)) << text << ": " << error;
}

TEST(LessonMedia, TheSubtitleFilesReadBackThroughThePlayersReaderWithTheCuesTimesAndTexts)
{
    LessonMovieSource source;
    std::string error;
    ASSERT_TRUE(MediaRead(kTwoCues, source, error)) << error;
    // Each code is a std::string copy because it is used both as a map key and as an argument, and
    // the list holds plain literals.
    for (const std::string code : {"en", "de"})
    {
        srt::SubtitleTrack track;
        std::string why;
        // The writer's text goes straight to the player's parser in memory, so a failure here lies
        // in the format and not in file handling.
        ASSERT_TRUE(srt::ParseSubtitles(ContentBuilder::LessonSubtitleText(source, code), track, why)) << why;
        ASSERT_EQ(source.cues.size(), track.cues.size()) << code;
        for (size_t i = 0; i < source.cues.size(); ++i)
        {
            // The parser keeps the cue's number as text, and SRT numbers its cues from 1 while the
            // vector starts at 0.
            EXPECT_EQ(std::to_string(i + 1), track.cues[i].index);
            // SRT stores whole milliseconds and the cues lie on whole tenths, so 0.9 is written as
            // 900 ms and nothing is lost. The tolerance only absorbs floating-point rounding.
            EXPECT_NEAR(source.cues[i].start, track.cues[i].start, 1e-9) << code << " cue " << i;
            EXPECT_NEAR(source.cues[i].end, track.cues[i].end, 1e-9) << code << " cue " << i;
            EXPECT_EQ(source.cues[i].texts.at(code), track.cues[i].text);
        }
    }
    EXPECT_EQ("", ContentBuilder::LessonSubtitleText(source, "fr")) << "a language the cues lack has no cue";
}

// The test's own decode: RGB24 frames and the first audio channel's samples.
struct MediaDecoded
{
    // These stay 0 when no matching stream is decoded, so a movie lacking its picture or sound
    // fails the size and rate checks.
    int width = 0, height = 0, rate = 0, channels = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<float> left;
};

// Opens one decoder per stream, feeds each packet to the decoder of its stream, collects what
// comes out, and finally flushes and frees them all. The result is false only when the file cannot
// be opened; later trouble shows as missing frames or samples, which is why callers check the
// counts.
bool MediaDecode(const std::string& path, MediaDecoded& out)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return false;
    // Reads ahead in the file to fill in stream parameters that the header leaves out.
    avformat_find_stream_info(ic, nullptr);
    // Indexed like the file's streams, so a packet's stream_index selects its decoder directly.
    std::vector<AVCodecContext*> decoders(ic->nb_streams, nullptr);
    for (unsigned s = 0; s < ic->nb_streams; ++s)
    {
        const AVCodec* codec = avcodec_find_decoder(ic->streams[s]->codecpar->codec_id);
        decoders[s] = avcodec_alloc_context3(codec);
        // Must come before the open call: an mp4 keeps the codec's setup data in the container,
        // and the decoder needs it from there.
        avcodec_parameters_to_context(decoders[s], ic->streams[s]->codecpar);
        avcodec_open2(decoders[s], codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    // One packet may yield no frame, one or several, so this loops until the decoder asks for more
    // input or reports its end. It is used both while reading and while flushing, and it reuses
    // the one frame and the one scaler of the enclosing function.
    auto drain = [&](unsigned s) {
        while (avcodec_receive_frame(decoders[s], f) >= 0)
        {
            if (ic->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            {
                out.width = f->width;
                out.height = f->height;
                // The same context is returned as long as size and format stay the same. Source
                // and target have equal dimensions, so only the pixel format changes.
                sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                           nullptr, nullptr, nullptr);
                // Rows are packed at width * 3 bytes without padding, so a frame can be compared
                // byte by byte with a drawn one.
                std::vector<uint8_t> rgb(size_t(f->width) * size_t(f->height) * 3);
                uint8_t* planes[1] = {rgb.data()};
                int strides[1] = {f->width * 3};
                sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
                out.frames.push_back(std::move(rgb));
            }
            else if (f->format == AV_SAMPLE_FMT_FLTP)
            {
                // In planar float each channel has its own plane, so plane 0 is the whole first
                // channel without any stepping over the others. Sound in another sample format is
                // not collected, and rate and channels then stay 0.
                out.rate = f->sample_rate;
                out.channels = f->ch_layout.nb_channels;
                for (int i = 0; i < f->nb_samples; ++i)
                    out.left.push_back(reinterpret_cast<const float*>(f->extended_data[0])[i]);
            }
            av_frame_unref(f);
        }
    };
    while (av_read_frame(ic, packet) >= 0)
    {
        const unsigned s = unsigned(packet->stream_index);
        // Draining after each accepted packet leaves the decoder ready to take the next one.
        if (avcodec_send_packet(decoders[s], packet) >= 0)
            drain(s);
        av_packet_unref(packet);
    }
    for (unsigned s = 0; s < ic->nb_streams; ++s)
    {
        // A null packet tells the decoder that the stream has ended. Decoders may hold frames
        // back, for example to put them in display order, and without this step the last ones
        // would be missing from the count. It has to happen before the context is freed.
        avcodec_send_packet(decoders[s], nullptr);
        drain(s);
        avcodec_free_context(&decoders[s]);
    }
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&packet);
    // Closing also frees the streams that drain looks at, so it comes after the last flush.
    avformat_close_input(&ic);
    return true;
}

// The mean absolute difference per byte, on the scale 0 to 255: {10, 20} against {13, 15} gives (3
// + 5) / 2 = 4. An empty first picture gives 0 instead of a division by zero.
double MediaMeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 0 : sum / double(a.size());
}

TEST(LessonMedia, TheMovieDecodesToTheTurningDrawingWithASoundThatNeverDropsOut)
{
    LessonMovieSource source;
    std::string error;
    // No cue is given: a movie text without subtitles is valid and can be encoded.
    ASSERT_TRUE(MediaRead("size = 160 120\nfps = 10\nseconds = 2\n", source, error)) << error;
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/movie.mp4";
    ASSERT_TRUE(ContentBuilder::EncodeLessonMovie(source, path, &error)) << error;
    MediaDecoded decoded;
    ASSERT_TRUE(MediaDecode(path, decoded));
    EXPECT_EQ(160, decoded.width);
    EXPECT_EQ(120, decoded.height);
    // Fatal because the loop below indexes the decoded frames by the source's frame count.
    ASSERT_EQ(size_t(source.Frames()), decoded.frames.size());
    // Each decoded frame is its own drawing (within the codec's loss) and not its neighbour's.
    std::vector<uint8_t> drawn, next;
    for (int i = 0; i < source.Frames(); ++i)
    {
        ContentBuilder::DrawLessonMovieFrame(source, i, drawn);
        // Five frames on is half a second at this rate. The remainder keeps the index inside the
        // movie, so frame 17 is compared with frame 2.
        ContentBuilder::DrawLessonMovieFrame(source, (i + 5) % source.Frames(), next);
        const double own = MediaMeanDifference(decoded.frames[size_t(i)], drawn), other = MediaMeanDifference(decoded.frames[size_t(i)], next);
        EXPECT_LT(own, 4.0) << "frame " << i;
        // The margin is relative to the frame's own loss. A movie stuck on one picture, or with
        // its frames out of order, would not stay close to its own drawing and clear of the other.
        EXPECT_GT(other, own + 2.0) << "frame " << i << " looks like frame " << (i + 5) % source.Frames();
    }
    // The heart (red) is in the middle of the first frame, the backdrop (dark blue) in its corner.
    ContentBuilder::DrawLessonMovieFrame(source, 0, drawn);
    // Row 60, column 84 of a picture 160 wide, three bytes a pixel: (60 * 160 + 84) * 3 = 29052.
    // That is four pixels right of the centre.
    const uint8_t* middle = &drawn[(size_t(60) * 160 + 84) * 3];
    EXPECT_GT(middle[0], 120);
    EXPECT_LT(middle[1], 60);
    const uint8_t* corner = &drawn[0];
    EXPECT_LT(corner[0], 40);
    EXPECT_GT(corner[2], corner[0]);

    // The sound: stereo at the movie's rate, as long as the pictures, loud in every tenth of a
    // second, and the chord's samples where the encoder's delay is taken off.
    EXPECT_EQ(ContentBuilder::kLessonMovieSampleRate, decoded.rate);
    EXPECT_EQ(2, decoded.channels);
    const size_t expected = size_t(2 * ContentBuilder::kLessonMovieSampleRate);
    // Fatal because the loop over the tenths below reads up to this many samples.
    ASSERT_GE(decoded.left.size(), expected);
    const size_t window = size_t(ContentBuilder::kLessonMovieSampleRate / 10);
    // Two seconds make 20 windows without overlap. Each has to pass by itself, so a short gap
    // cannot hide in the loudness of the whole track.
    for (size_t from = 0; from + window <= expected; from += window)
    {
        double sum = 0;
        for (size_t i = from; i < from + window; ++i)
            sum += double(decoded.left[i]) * decoded.left[i];
        EXPECT_GT(std::sqrt(sum / double(window)), 0.05) << "the tenth from sample " << from;
    }
    // The encoder's priming delay: the shift at which the decode best matches the samples.
    double best = 1e9;
    // Tries each delay from 0 to 4095 samples and keeps the smallest mean error over 4000 samples,
    // starting at 20000, well after the beginning. The highest index read is 23999 + 4095 = 28094,
    // so longer ranges here need a longer decoded track.
    for (size_t shift = 0; shift < 4096; ++shift)
    {
        double err = 0;
        for (size_t i = 20000; i < 24000; ++i)
            err += std::fabs(decoded.left[i + shift] - ContentBuilder::LessonMovieSoundSample(int64_t(i), 0));
        best = std::min(best, err / 4000);
    }
    EXPECT_LT(best, 0.02) << "the decoded sound is not the track's";
}

TEST(LessonMedia, NarrationBurstsFollowTheWordsAndItsPausesAreSilent)
{
    std::vector<ContentBuilder::NarrationWord> words;
    double length = 0;
    std::string error;
    ASSERT_TRUE(ContentBuilder::NarrationWords("The heart, beats", words, length, &error)) << error;
    ASSERT_EQ(3u, words.size());
    using ContentBuilder::kNarrationPerLetter;
    using ContentBuilder::kNarrationWordBase;
    // The clip opens with 0.05 s of silence, and the same amount follows the last word, as the
    // check of the length shows.
    EXPECT_NEAR(0.05, words[0].start, 1e-12);
    // A burst lasts a fixed base plus a share for each letter, three for "The". The next word
    // starts one word gap after this one ends.
    EXPECT_NEAR(words[0].start + kNarrationWordBase + 3 * kNarrationPerLetter, words[0].end, 1e-12);
    EXPECT_NEAR(words[0].end + ContentBuilder::kNarrationWordGap, words[1].start, 1e-12);
    // "heart," counts five letters and ends a phrase.
    EXPECT_NEAR(words[1].start + kNarrationWordBase + 5 * kNarrationPerLetter, words[1].end, 1e-12);
    EXPECT_NEAR(words[1].end + ContentBuilder::kNarrationPhraseGap, words[2].start, 1e-12);
    EXPECT_NEAR(words[2].end + 0.05, length, 1e-12);
    // A long word's burst stops at the maximum.
    ASSERT_TRUE(ContentBuilder::NarrationWords("Pneumonoultramicroscopic", words, length, &error));
    // The word has 24 letters, enough for base plus letters to pass the maximum, so the cap
    // decides the length.
    EXPECT_NEAR(ContentBuilder::kNarrationWordMax, words[0].end - words[0].start, 1e-12);

    // The long word replaced both words and length, so they are made again: the synthesis and the
    // index checks below need the three words and the length that belongs to them.
    ASSERT_TRUE(ContentBuilder::NarrationWords("The heart, beats", words, length, &error));
    std::vector<float> samples;
    ContentBuilder::SynthesiseNarration(words, length, samples);
    ASSERT_EQ(size_t(std::llround(length * ContentBuilder::kNarrationSampleRate)), samples.size());
    // Times are cut down to sample indices, and the sum is divided by their count, so a range has
    // to span at least one sample.
    const auto rms = [&](double from, double to) {
        const size_t a = size_t(from * ContentBuilder::kNarrationSampleRate), b = size_t(to * ContentBuilder::kNarrationSampleRate);
        double sum = 0;
        for (size_t i = a; i < b; ++i)
            sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(b - a));
    };
    for (const auto& w : words)
    {
        // Only the middle half of the burst is measured. A word from 0.05 to 0.25 would be checked
        // from 0.10 to 0.20, which leaves its start and end out of the average.
        const double mid = (w.start + w.end) / 2, quarter = (w.end - w.start) / 4;
        EXPECT_GT(rms(mid - quarter, mid + quarter), 0.15) << w.text;
    }
    // Exactly zero, so not even a faint tail of a burst may reach into the pause. The range is cut
    // by 0.01 s at both ends, so it needs a phrase gap longer than 0.02 s.
    EXPECT_EQ(0.0, rms(words[1].end + 0.01, words[2].start - 0.01)) << "the phrase's pause";
    EXPECT_EQ(0.0, rms(0, words[0].start)) << "the lead-in";

    // The word limit, at it and one past; no word at all.
    std::string many;
    // Each word ends in a blank, so adding "a" makes one more word and does not lengthen the last
    // one. The expected message spells out 400 and has to change together with the constant.
    for (size_t i = 0; i < ContentBuilder::kNarrationMaxWords; ++i)
        many += "a ";
    EXPECT_TRUE(ContentBuilder::NarrationWords(many, words, length, &error)) << error;
    EXPECT_FALSE(ContentBuilder::NarrationWords(many + "a", words, length, &error));
    EXPECT_NE(std::string::npos, error.find("more than 400 words")) << error;
    EXPECT_FALSE(ContentBuilder::NarrationWords("  \t ", words, length, &error));
    EXPECT_EQ("the text has no word", error);
}

// The synthesiser speaks the text, as a voice does: a few words take about a second and a half,
// with sound in most of it; the same text takes as long each time (the synthesiser's samples vary
// a little from one synthesis to the next: its pitch has a random jitter).
TEST(LessonMedia, TheNarrationIsSpokenAndTheSameTextTakesAsLongEachTime)
{
    std::vector<float> speech, again;
    int rate = 0, rateAgain = 0;
    std::string error;
    ASSERT_TRUE(ContentBuilder::SpeakNarration("The heart pumps blood.", ContentBuilder::kNarrationVoice, speech, rate, &error)) << error;
    // Fatal, and it also ensures that the rate is not zero before the division that follows.
    ASSERT_GT(rate, 8000);
    const double seconds = double(speech.size()) / rate;
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 3.0);
    size_t loud = 0;
    // A fiftieth of a second: 441 samples at a rate of 22050, for example.
    const size_t window = size_t(rate / 50);
    for (size_t from = 0; from + window <= speech.size(); from += window)
    {
        double sum = 0;
        for (size_t i = from; i < from + window; ++i)
            sum += double(speech[i]) * speech[i];
        // The comparison adds 1 for a window above the threshold and 0 otherwise.
        loud += std::sqrt(sum / double(window)) > 0.02;
    }
    // Loud windows times their size gives the samples with sound. Samples left over after the last
    // full window count towards the clip's size only.
    EXPECT_GT(loud * window, speech.size() / 2) << "less than half of the clip has sound";
    ASSERT_TRUE(ContentBuilder::SpeakNarration("The heart pumps blood.", ContentBuilder::kNarrationVoice, again, rateAgain, &error));
    // The two lengths may differ by one percent, so 300 samples for a clip of 30000. The samples
    // themselves are not compared.
    EXPECT_NEAR(double(speech.size()), double(again.size()), 0.01 * double(speech.size()));
    // A longer text takes longer.
    ASSERT_TRUE(ContentBuilder::SpeakNarration("The heart pumps blood. The lungs take in air and let it out again.", ContentBuilder::kNarrationVoice,
                                               again, rateAgain, &error));
    // The longer clip has replaced the second one, while speech still holds the first. Fourteen
    // words against four leave ample room for a factor of two.
    EXPECT_GT(again.size(), speech.size() * 2);
    // A voice that does not exist is refused.
    EXPECT_FALSE(ContentBuilder::SpeakNarration("Hello.", "no-such-voice", again, rateAgain, &error));
    EXPECT_EQ("espeak-ng has no voice 'no-such-voice'", error);
}

// Binary mode keeps the bytes as they are, which the offsets into the resource depend on. A file
// that cannot be opened gives an empty string.
std::string MediaFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LessonMedia, TheMediaSectionWritesTheMovieItsSubtitlesPosterAndNarrationClips)
{
    TemporaryFolder sources, data;
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the section is written.
    std::ofstream(sources.Path() + "/m.txt") << kTwoCues;
    // The part before the dot says what to make and the part after it gives the name. The map
    // sorts its keys, so the movie comes before the clips and HeartClip before LungClip, the order
    // expected of the results below.
    const std::map<std::string, std::string> section = {
        {"movie.lesson", "m.txt"},
        {"narration.HeartClip", "The heart pumps."},
        {"narration.LungClip", "Air in, air out."},
    };
    ContentBuilder::LessonMediaOutput made;
    std::string error;
    ASSERT_TRUE(ContentBuilder::WriteLessonMedia(sources.Path(), data.Path(), section, made, &error)) << error;
    // One subtitle file per language lies in a folder of its own, and both narration clips share a
    // single resource file.
    EXPECT_EQ((std::vector<std::string>{"Raw/lesson.mp4", "Raw/Subtitles/de/lesson.srt", "Raw/Subtitles/en/lesson.srt", "narration.resource"}),
              made.files);
    const fs::path raw = fs::path(data.Path()) / "Raw";
    MediaDecoded decoded;
    ASSERT_TRUE(MediaDecode((raw / "lesson.mp4").string(), decoded));
    EXPECT_EQ(20u, decoded.frames.size());
    for (const char* code : {"en", "de"})
    {
        srt::SubtitleTrack track;
        std::string why;
        // This time the reader opens the written files by path, whereas the earlier test handed it
        // the text directly.
        ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles" / code / "lesson.srt").string(), track, why)) << why;
        EXPECT_EQ(2u, track.cues.size()) << code;
    }
    // The poster is the movie's first frame.
    LessonMovieSource source;
    ASSERT_TRUE(MediaRead(kTwoCues, source, error));
    std::vector<uint8_t> first;
    ContentBuilder::DrawLessonMovieFrame(source, 0, first);
    ASSERT_EQ(1u, made.posters.size());
    EXPECT_EQ("lesson", made.posters[0].name);
    // Equal to the last byte, so the poster has to come from the drawing itself; a frame decoded
    // from the movie would carry the codec's loss.
    EXPECT_EQ(first, made.posters[0].rgb);
    // Each clip a WAVE slice of the narration resource on a 16-byte boundary, as long as its words.
    const std::string resource = MediaFile(fs::path(data.Path()) / "narration.resource");
    ASSERT_EQ(2u, made.clips.size());
    EXPECT_EQ("HeartClip", made.clips[0].name);
    EXPECT_EQ("LungClip", made.clips[1].name);
    for (const auto& clip : made.clips)
    {
        EXPECT_EQ(0u, clip.offset % 16) << clip.name;
        // Fatal because the lines below read at the clip's offset, and copying from beyond the
        // resource would run past its memory.
        ASSERT_LE(clip.offset + clip.size, resource.size());
        EXPECT_EQ("RIFF", resource.substr(size_t(clip.offset), 4)) << clip.name;
        // A RIFF file starts with four letters and a 32-bit little-endian length that leaves out
        // these first eight bytes, so the slice must be that length plus 8. Copying the bytes
        // avoids reading them through a pointer of another type.
        uint32_t riff = 0;
        std::memcpy(&riff, resource.data() + clip.offset + 4, 4);
        EXPECT_EQ(clip.size, uint64_t(riff) + 8) << clip.name;
        // Spoken (this machine has the synthesiser, tools/setup.sh installs it): as long as the
        // synthesiser's own speech of the text.
        EXPECT_TRUE(clip.spoken) << clip.name;
        std::vector<float> speech;
        int rate = 0;
        // The text is spoken again from the same section entry and only the lengths are compared,
        // within one percent, since repeated synthesis is not sample for sample the same.
        ASSERT_TRUE(ContentBuilder::SpeakNarration(section.at("narration." + clip.name), ContentBuilder::kNarrationVoice, speech, rate, &error)) << error;
        EXPECT_EQ(rate, clip.sound.rate);
        EXPECT_NEAR(double(speech.size()), double(clip.sound.Frames()), 0.01 * double(speech.size())) << clip.name;
    }

    // Names and files that would leave their folders, and unknown keys.
    const std::map<std::string, std::string> refused[] = {
        {{"movie.../x", "m.txt"}},
        {{"movie.a/b", "m.txt"}},
        {{"movie.lesson", "../m.txt"}},
        {{"movie.lesson", "/etc/m.txt"}},
        {{"movie.lesson", "missing.txt"}},
        {{"narration.a/b", "Hello."}},
        {{"narration.clip", " "}},
        {{"poster.lesson", "m.txt"}},
    };
    // Each map holds a single entry, so its first key is the one under test and has to appear in
    // the message. In "movie.../x" the prefix "movie." is followed by the name "../x". The other
    // rows leave the source folder, name a file that does not exist, have no word to speak or use
    // an unknown kind.
    for (const auto& bad : refused)
    {
        EXPECT_FALSE(ContentBuilder::WriteLessonMedia(sources.Path(), data.Path(), bad, made, &error)) << bad.begin()->first;
        EXPECT_NE(std::string::npos, error.find("[Media] " + bad.begin()->first)) << error;
    }
}
}

namespace LessonMediaContentTests
{
namespace fs = std::filesystem;

// A missing file reads as an empty string, so the checks on the collected names are what reports
// it.
std::string ContentText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The app's own content agrees with itself: every clip the narration map names is one the
// settings' [Media] section makes, every key is a part of the model or its group, and the movie
// topic's page in each language holds the movie element with an article. A typo in any of them
// would leave a silent toggle or an empty page in the running app.
TEST(LessonMediaContent, TheNarrationMapAndTheMovieTopicsPagesNameWhatTheAppMakes)
{
    // Without the variable the app's content cannot be located, and the test is skipped, not
    // failed.
    const char* root = std::getenv("ZOLVA_SOURCE_DIR");
    if (root == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    const fs::path app = fs::path(root) / "SampleData/App";
    // The [Media] section's clip names and the model's part and group names.
    std::set<std::string> clips, parts;
    bool media = false;
    std::istringstream settings(ContentText(app / "settings.txt"));
    for (std::string line; std::getline(settings, line);)
    {
        // Every header line sets the flag anew, so it is true only between [Media] and the next
        // header. The prefix "narration." has 10 characters, and the name runs from there to the
        // first blank or equals sign: "narration.HeartNarration = ..." gives HeartNarration.
        if (!line.empty() && line[0] == '[')
            media = line == "[Media]";
        else if (media && line.rfind("narration.", 0) == 0)
            clips.insert(line.substr(10, line.find_first_of(" =") - 10));
    }
    // Fatal, so an unreadable settings file or a renamed clip stops here, before the map is
    // compared with the set.
    ASSERT_EQ((std::set<std::string>{"HeartNarration", "LungNarration"}), clips);
    std::istringstream model(ContentText(app / "Models/anatomy.parts.txt"));
    for (std::string line; std::getline(model, line);)
    {
        // Lines with fewer than two words, or whose first word is neither part nor group, are
        // passed over.
        std::istringstream words(line);
        std::string kind, name;
        if (!(words >> kind >> name) || (kind != "part" && kind != "group"))
            continue;
        // Only what follows the first tilde is kept, so "x~PT_Heart" is stored as PT_Heart. A name
        // without one is stored whole.
        const size_t tilde = name.find('~');
        parts.insert(tilde == std::string::npos ? name : name.substr(tilde + 1));
    }
    ASSERT_TRUE(parts.count("PT_Heart") != 0 && parts.count("PT_Lungs") != 0);

    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDocPtr doc = xmlReadFile((app / "Media/narration.xml").string().c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(nullptr, doc);
    std::set<std::string> named;
    int entries = 0;
    for (xmlNodePtr node = xmlDocGetRootElement(doc)->children; node != nullptr; node = node->next)
    {
        // The blanks and line breaks between elements are nodes too, and they have no attributes
        // to check.
        if (node->type != XML_ELEMENT_NODE)
            continue;
        ++entries;
        // xmlGetProp returns a copy that the caller must free, or null if the attribute is absent.
        // The fatal check therefore comes before either value is turned into a string.
        xmlChar* key = xmlGetProp(node, BAD_CAST "key");
        xmlChar* clip = xmlGetProp(node, BAD_CAST "clip");
        ASSERT_TRUE(key != nullptr && clip != nullptr) << "entry " << entries;
        EXPECT_EQ(1u, parts.count(reinterpret_cast<const char*>(key))) << "no part " << key;
        EXPECT_EQ(1u, clips.count(reinterpret_cast<const char*>(clip))) << "no clip " << clip;
        // The set stores its own copy of the name, so the attribute can be freed right after.
        named.insert(reinterpret_cast<const char*>(clip));
        xmlFree(key);
        xmlFree(clip);
    }
    xmlFreeDoc(doc);
    // The loop has shown that the named clips exist; equality adds the other direction, that each
    // clip made is used by some entry. Several keys may share a clip.
    EXPECT_EQ(clips, named) << "a clip no key plays";
    EXPECT_GE(entries, 2);

    for (const char* code : {"en", "de"})
    {
        xmlDocPtr page = xmlReadFile((app / ("Media/movie_" + std::string(code) + ".xml")).string().c_str(), nullptr, XML_PARSE_NONET);
        ASSERT_NE(nullptr, page) << code;
        int movies = 0;
        // Only direct children of the root are counted, so a movie element nested deeper would not
        // satisfy the page's check.
        for (xmlNodePtr node = xmlDocGetRootElement(page)->children; node != nullptr; node = node->next)
            if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "movie") == 0)
            {
                ++movies;
                xmlChar* text = xmlNodeGetContent(node);
                // The length is in bytes of UTF-8, so an umlaut counts as two. The content is a
                // copy and is freed below.
                EXPECT_GT(xmlStrlen(text), 40) << code << ": the article";
                xmlFree(text);
                // The attribute must be absent altogether; any value, even an empty one, fails.
                EXPECT_EQ(nullptr, xmlHasProp(node, BAD_CAST "subtitles")) << code << ": the subtitles stay on";
            }
        xmlFreeDoc(page);
        // Exactly one per page: neither a missing movie nor a second one passes.
        EXPECT_EQ(1, movies) << code;
    }
}
}
