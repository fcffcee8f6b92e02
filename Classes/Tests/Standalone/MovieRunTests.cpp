// The lessons' movie in the main job, on the phone screen: the session plays the movie topic's
// movie as its button does (the app in German), then the heart's narration. Everything expected
// is computed from the bundle's own files: the captured frames show the test's own decode of
// Data/Raw/movie.mp4 (matched frame by frame, in order, changing), the German subtitle line inside
// its band at the bottom exactly while the shown movie frame lies inside a cue of
// Subtitles/de/movie.srt (one movie frame of slack), as wide as that German text set in DejaVu
// Sans by FreeType here (the columns its glyphs cover) and not the English one; the --audio-out WAV holds the movie's decoded
// sound from its first sound on, then silence, then the narration clip (its envelope, from the
// clip's own WAVE in narration.resource). A movie cut short or not a movie at all, and subtitle
// files with malformed or overlapping cues, are reported and the run goes on.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/AudioDecodeSupport.h"
#include "Libraries/AppPlugins/SrtParser.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The phone: 375 x 667 points at scale 2.
constexpr int kMovieScreenW = 750, kMovieScreenH = 1334, kMovieScale = 2;
constexpr int kMovieRunFrames = 420, kMovieCaptureEvery = 3;
// The subtitle label on a phone: 18-point text, one line 1.2 font sizes high, 15 points above the
// bottom of the player's view (the whole screen).
constexpr double kSubtitleFont = 18, kSubtitleMargin = 15;

// The columns a line set as the player sets it covers at `bright` or more: unhinted FreeType
// glyphs at `pixels`, each at the pen rounded to a whole pixel; -1 when the font cannot be read.
int MovieLineWidth(const std::string& text, int pixels, int bright = 160)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return -1;
    FT_Face face = nullptr;
    double pen = 0;
    int left = 1 << 30, right = -(1 << 30);
    bool ok = FT_New_Face(library, ContentBuilder::kDejaVuSansPath, 0, &face) == 0 && FT_Set_Char_Size(face, 0, pixels * 64, 72, 72) == 0;
    // UTF-8 to code points (the German text has umlauts).
    for (size_t i = 0; ok && i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0)
            cp = c & 0x07, n = 4;
        else if (c >= 0xE0)
            cp = c & 0x0F, n = 3;
        else if (c >= 0xC0)
            cp = c & 0x1F, n = 2;
        for (size_t k = 1; k < n && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        ok = FT_Load_Char(face, cp, FT_LOAD_NO_HINTING) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
        if (!ok)
            break;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int x0 = int(std::lround(pen)) + face->glyph->bitmap_left;
        for (unsigned r = 0; r < bitmap.rows; ++r)
            for (unsigned x = 0; x < bitmap.width; ++x)
                if (bitmap.buffer[r * unsigned(bitmap.pitch) + x] >= bright)
                {
                    left = std::min(left, x0 + int(x));
                    right = std::max(right, x0 + int(x));
                }
        pen += face->glyph->metrics.horiAdvance / 64.0;
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok && right >= left ? right - left + 1 : -1;
}

// The stored state of a user who chose `language` in the language list (which also stores whether
// it is not English), and the session's commands.
void MovieWritePrefs(const fs::path& sandbox, const std::string& language, const std::string& commands)
{
    fs::create_directories(sandbox / "Library/Preferences");
    std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json", std::ios::trunc)
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"Language\",\"@\",\"" << language << "\"],[\"app.language.nonEnglish\",\"i\","
        << (language == "en" ? 0 : 1) << "],[\"sample.commands\",\"@\",\"" << commands << "\"]]}";
}

int MovieCountLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

class MovieRun : public AppBundleRun
{
protected:
    std::string Play(const fs::path& bundle, const std::string& name, int frames, const std::string& extra)
    {
        const fs::path output = m_Root / (name + ".txt");
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(bundle) + " --sandbox " + ShellQuoted(m_Sandbox) +
                                    " --headless --verbose --frames " + std::to_string(frames) + " " + extra + " > " + ShellQuoted(output) + " 2>&1";
        EXPECT_EQ(0, std::system(command.c_str())) << ReadTextFile(output);
        return ReadTextFile(output);
    }
};

TEST_F(MovieRun, TheMovieTopicPlaysItsDecodedFramesWithTheGermanSubtitlesInTheirBandThenTheHeartsNarration)
{
    const fs::path raw = m_Bundle / "Data/Raw";
    const std::string moviePath = (raw / "movie.mp4").string();
    encodedmovie::Decoded decoded;
    ASSERT_TRUE(encodedmovie::Decode(moviePath, decoded)) << moviePath;
    ASSERT_GE(decoded.frames.size(), size_t(10));
    srt::SubtitleTrack german, english;
    std::string why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/de/movie.srt").string(), german, why)) << why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/en/movie.srt").string(), english, why)) << why;
    ASSERT_FALSE(german.cues.empty());
    ASSERT_EQ(german.cues.size(), english.cues.size());
    // The movie's size from its first frame's bytes: BGRA rows.
    AVFormatContext* probe = nullptr;
    ASSERT_EQ(0, avformat_open_input(&probe, moviePath.c_str(), nullptr, nullptr));
    avformat_find_stream_info(probe, nullptr);
    const int videoStream = av_find_best_stream(probe, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(videoStream, 0);
    const int movieW = probe->streams[videoStream]->codecpar->width, movieH = probe->streams[videoStream]->codecpar->height;
    const double fps = av_q2d(probe->streams[videoStream]->avg_frame_rate);
    avformat_close_input(&probe);
    ASSERT_GT(fps, 0);

    MovieWritePrefs(m_Sandbox, "de", "5 route SessionCommands~PlayTopicMovie~movie\\n20 route NarrationAudio~Play~PT_Heart");
    const fs::path captures = m_Root / "captures";
    const std::string log = Play(m_Bundle, "movie", kMovieRunFrames,
                                 "--capture " + ShellQuoted(captures) + " --capture-every " + std::to_string(kMovieCaptureEvery) + " --audio-out " +
                                     ShellQuoted(m_Root / "out.wav"));
    EXPECT_NE(std::string::npos, log.find("SessionCommands: the topic movie movie.mp4")) << log;
    EXPECT_NE(std::string::npos, log.find("Dismissing movie player")) << log;
    EXPECT_NE(std::string::npos, log.find("NarrationPlayer: play \"PT_Heart\" (clip \"HeartNarration\")")) << log;
    // Each German cue once, at its start; no English text.
    for (size_t i = 0; i < german.cues.size(); ++i)
    {
        char line[64];
        std::snprintf(line, sizeof line, " shown at %.3f s: ", german.cues[i].start);
        const std::string shown = "Subtitle " + german.cues[i].index + line + german.cues[i].text + "\n";
        EXPECT_EQ(1, MovieCountLines(log, shown)) << shown << log;
        EXPECT_EQ(std::string::npos, log.find(english.cues[i].text)) << "the English cue " << i;
    }

    // The picture: the movie fitted into the screen's width, centred.
    const double scale = std::min(double(kMovieScreenW) / movieW, double(kMovieScreenH) / movieH);
    const double picTop = (kMovieScreenH - movieH * scale) / 2, picLeft = (kMovieScreenW - movieW * scale) / 2;
    const double picBottom = picTop + movieH * scale;
    // The subtitle band's rows and the widths of the German and English lines at the screen's scale.
    const int bandY0 = int(std::floor(kMovieScreenH - kMovieScale * (kSubtitleMargin + 1.2 * kSubtitleFont)));
    const int bandY1 = int(std::ceil(kMovieScreenH - kMovieScale * kSubtitleMargin));
    ASSERT_GT(bandY0, int(picBottom)) << "the band lies under the picture on this screen";
    std::vector<int> germanWidths, englishWidths;
    for (size_t i = 0; i < german.cues.size(); ++i)
    {
        germanWidths.push_back(MovieLineWidth(german.cues[i].text, int(kSubtitleFont * kMovieScale)));
        englishWidths.push_back(MovieLineWidth(english.cues[i].text, int(kSubtitleFont * kMovieScale)));
        ASSERT_GT(germanWidths.back(), 0) << ContentBuilder::kDejaVuSansPath;
        // One line on the phone (the band's height is one line's), and the widths tell the
        // languages apart.
        ASSERT_LT(germanWidths.back(), kMovieScreenW - 20) << german.cues[i].text;
        ASSERT_LT(englishWidths.back(), kMovieScreenW - 20) << english.cues[i].text;
        ASSERT_GT(std::abs(germanWidths.back() - englishWidths.back()), 24) << "cue " << i;
    }

    int lastShown = -1, movieCaptures = 0, bandCaptures = 0, distinct = 0, afterMovie = 0;
    for (int index = 0; index < kMovieRunFrames; index += kMovieCaptureEvery)
    {
        const CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        ASSERT_EQ(kMovieScreenW, frame.width);
        ASSERT_EQ(kMovieScreenH, frame.height);
        // The decoded frame the picture shows: the least mean difference over a grid of movie pixels.
        double bestDiff = 0;
        const int best = ClosestDecodedFrame(frame, decoded.frames, movieW, movieH, picLeft, picTop, scale, bestDiff);
        // The band's bright pixels (the text is white on black under the picture), their columns,
        // and any bright pixel between the picture and the band (none may be there).
        int bright = 0, left = kMovieScreenW, right = -1, stray = 0;
        for (int y = int(std::ceil(picBottom)) + 2; y < kMovieScreenH; ++y)
            for (int x = 0; x < kMovieScreenW; ++x)
            {
                const uint8_t* p = frame.Pixel(x, y);
                if (p[0] < 160 || p[1] < 160 || p[2] < 160)
                    continue;
                if (y < bandY0 || y >= bandY1)
                    ++stray;
                else
                {
                    ++bright;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        if (bestDiff > 6)
        {
            // Not the movie: the app's screen before or after it.
            if (movieCaptures > 0)
                ++afterMovie;
            continue;
        }
        EXPECT_EQ(0, afterMovie) << "capture " << index << " shows the movie again after the app's screen came back";
        EXPECT_GE(best, lastShown) << "capture " << index << " goes back in the movie";
        distinct += best != lastShown;
        lastShown = best;
        ++movieCaptures;
        EXPECT_EQ(0, stray) << "capture " << index << ": text outside the subtitle band";
        const double t = decoded.times[size_t(best)];
        int inside = -1, near = -1;
        for (size_t i = 0; i < german.cues.size(); ++i)
        {
            if (t >= german.cues[i].start + 1.0 / fps && t < german.cues[i].end - 1.0 / fps)
                inside = int(i);
            if (t >= german.cues[i].start - 1.0 / fps && t < german.cues[i].end + 1.0 / fps)
                near = int(i);
        }
        if (bright > 0)
        {
            ++bandCaptures;
            ASSERT_GE(near, 0) << "capture " << index << " shows a subtitle at " << t << " s, outside every cue";
            const int width = right - left + 1, middle = (left + right) / 2;
            EXPECT_NEAR(germanWidths[size_t(near)], width, 3) << "capture " << index << " at " << t << " s: not the German line of cue " << near;
            EXPECT_NEAR(kMovieScreenW / 2, middle, 6) << "capture " << index;
        }
        else
            EXPECT_LT(inside, 0) << "capture " << index << " at " << t << " s lacks the subtitle of cue " << inside;
    }
    EXPECT_GT(afterMovie, 0) << "the app's screen never came back";
    EXPECT_GE(distinct, int(decoded.frames.size()) / 3) << "the picture hardly changes";
    EXPECT_GE(lastShown, int(decoded.frames.size()) - 3) << "the movie was not shown to its end";
    EXPECT_GT(bandCaptures, 0);

    // The sound: the movie's track from the output's first sound on, then silence, then the clip.
    DecodedSound track, out, clip;
    ASSERT_TRUE(DecodeMovieSound(moviePath, track));
    ASSERT_TRUE(ReadWaveBytes(ReadTextFile(m_Root / "out.wav"), 0, out));
    const std::string resource = ReadTextFile(m_Bundle / "Data/narration.resource");
    ASSERT_TRUE(ReadWaveBytes(resource, resource.find("RIFF"), clip)) << "narration.resource holds no WAVE";
    // The narration clip is HeartNarration's: the map's "PT_Heart" names it, and the builder
    // writes the clips in name order, HeartNarration first.
    ASSERT_EQ(track.rate, out.rate);
    const std::vector<double> outEnv = SoundEnvelope(out), trackEnv = SoundEnvelope(track), clipEnv = SoundEnvelope(clip);
    const size_t onset = SoundOnset(outEnv);
    ASSERT_LT(onset, outEnv.size()) << "the output is silent";
    const size_t trackOnset = SoundOnset(trackEnv);
    const size_t trackLength = trackEnv.size() - trackOnset - 2;
    ASSERT_GE(outEnv.size(), onset + trackLength);
    for (size_t i = 0; i < trackLength; ++i)
        ASSERT_GT(outEnv[onset + i], 0.02) << "the movie's sound drops out " << (i * 10) << " ms after its start";
    EXPECT_GT(EnvelopeCorrelation(outEnv, onset, trackEnv, trackOnset, trackLength), 0.9) << "not the movie's sound";
    // After the movie: silence until the narration starts, after the movie's end.
    const size_t second = SoundOnset(outEnv, onset + trackLength + 5);
    ASSERT_GT(second, onset + trackLength + 10) << "no silence between the movie and the narration";
    const size_t clipOnset = SoundOnset(clipEnv);
    const size_t clipLength = clipEnv.size() - clipOnset - 2;
    ASSERT_GE(outEnv.size(), second + clipLength) << "the run ends inside the narration";
    EXPECT_GT(EnvelopeCorrelation(outEnv, second, clipEnv, clipOnset, clipLength), 0.9) << "not the narration clip";
    for (size_t i = second + clipLength + 10; i < outEnv.size(); ++i)
        ASSERT_LT(outEnv[i], 0.01) << "sound after the narration, " << (i - second) * 10 << " ms after its start";
}

TEST_F(MovieRun, BrokenMoviesAndSubtitleFilesAreReportedAndTheRunGoesOn)
{
    const fs::path raw = m_Bundle / "Data/Raw";
    srt::SubtitleTrack german;
    std::string why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/de/movie.srt").string(), german, why)) << why;
    ASSERT_FALSE(german.cues.empty());
    const std::string firstCue = "Subtitle 1 shown at 0.200 s: " + german.cues[0].text;
    ASSERT_DOUBLE_EQ(0.2, german.cues[0].start) << "the cases below expect the first cue at 0.2 s";
    const char* const overlapping = "1\n00:00:00,200 --> 00:00:01,500\nEins\n\n2\n00:00:00,800 --> 00:00:01,800\nZwei\n\n";
    const struct
    {
        const char* name;
        int movie;  // 0 as built, 1 cut to half its bytes, 2 a text
        std::string subtitles; // empty: as built
        std::vector<std::string> lines, absent;
        int frames; // enough for the movie (or its clock) to reach what the lines say
    } cases[] = {
        {"cut", 1, "", {"a top-level box runs past the end of the file", "The movie 'movie.mp4' cannot be decoded", "Dismissing movie player"}, {"Subtitle "}, 150},
        {"text", 2, "", {"The movie 'movie.mp4' cannot be decoded: the file cannot be opened", firstCue}, {}, 100},
        {"malformed", 0, std::string(overlapping) + "3\n00:00:01,100 00:00:01,900\nDrei\n",
         {"cannot be used: line 10: cue '3' has no \"-->\" in its time line", "Dismissing movie player"}, {"Subtitle ", "cannot be decoded"}, 150},
        {"overlapping", 0, overlapping, {"Subtitle 1 shown at 0.200 s: Eins", "Subtitle 2 shown at 0.800 s: Zwei"}, {"cannot be"}, 120},
    };
    MovieWritePrefs(m_Sandbox, "de", "5 route SessionCommands~PlayTopicMovie~movie");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path bundle = m_Root / c.name;
        fs::copy(m_Bundle, bundle, fs::copy_options::recursive);
        const fs::path movie = bundle / "Data/Raw/movie.mp4";
        const std::string bytes = ReadTextFile(movie);
        ASSERT_GT(bytes.size(), 1000u);
        if (c.movie != 0)
            std::ofstream(movie, std::ios::binary | std::ios::trunc) << (c.movie == 1 ? bytes.substr(0, bytes.size() / 2) : std::string("not a movie\n"));
        if (!c.subtitles.empty())
            std::ofstream(bundle / "Data/Raw/Subtitles/de/movie.srt", std::ios::binary | std::ios::trunc) << c.subtitles;
        const std::string log = Play(bundle, c.name, c.frames, "");
        for (const std::string& line : c.lines)
            EXPECT_EQ(1, MovieCountLines(log, line)) << line << "\n" << log;
        for (const std::string& line : c.absent)
            EXPECT_EQ(0, MovieCountLines(log, line)) << line << "\n" << log;
        EXPECT_EQ(1, MovieCountLines(log, "Player ran " + std::to_string(c.frames) + " frames on '" + bundle.string() + "'")) << log;
        fs::remove_all(bundle);
    }
}
}
