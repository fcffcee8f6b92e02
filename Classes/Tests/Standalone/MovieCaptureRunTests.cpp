// The app's movie plug-in in a run of the player. The test builds a bundle of its own from the
// sample's sources with a scene whose Sample.MovieTap plays Data/Raw/movie.mp4 with its "en"
// subtitles on the first tap, encodes that movie itself with libavcodec (64 x 48 colour bars
// with a frame counter, 25 frames at 25 a second, 4:3 like the 320 x 240 screen) and writes a
// subtitle file with one cue. A scripted tap starts it; every frame is captured. While the movie
// plays the screen shows its frames: every bar at the test's own decode within 2/255, the
// counter block of a decoded frame that never goes back and reaches the last one; the cue's
// half-black band lies over the bottom of the picture exactly in frames whose movie frame is
// within the cue's time, with the cue's text in white on it: every pixel of the band is the
// movie's, halved, under the coverage the test's own FreeType rendering of the text in DejaVu Sans
// (the built-in font) gives, and outside the cue the band's rectangle is the movie's alone.
// After the end the engine draws its scene again. The movie's stereo tone
// (the fixture's AAC track) is played by the plug-in into the engine's sound output: the run's
// --audio-out WAV holds the test's own libavcodec decode of it within 1e-4, sample by sample.

#include "Classes/Tests/AudioDecodeSupport.h"
#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kMovieRunW = 320, kMovieRunH = 240, kMovieRunFrames = 140, kMovieRunTapFrame = 10;
constexpr int kMovieFrames = 25, kMovieFps = 25;
constexpr double kCueStart = 0.2, kCueEnd = 0.6;

// The picture fills the screen (same aspect): a movie pixel is 5 x 5 screen pixels.
constexpr int kMovieRunScale = kMovieRunW / 64;

// The row of the subtitle band's middle: a one-line label of the phone's 18-point font (1.2 font
// sizes high) 15 points above the bottom.
constexpr double kBandTop = kMovieRunH - 15 - 18 * 1.2, kBandBottom = kMovieRunH - 15;
const int kBandRow = int((kBandTop + kBandBottom) / 2);
// The band's pixel rectangle (the label spans the screen's width).
const int kBandY0 = int(std::lround(kBandTop)), kBandY1 = int(std::lround(kBandBottom));
constexpr const char* kCueText = "Hello there";

struct MovieRunColour
{
    int r, g, b;
};

MovieRunColour MovieRunDecoded(const std::vector<uint8_t>& bgra, int x, int y)
{
    const uint8_t* p = &bgra[(size_t(y) * 64 + x) * 4];
    return {p[2], p[1], p[0]};
}

bool MovieRunNear(const uint8_t* rgba, MovieRunColour c, int tolerance)
{
    return std::abs(rgba[0] - c.r) <= tolerance && std::abs(rgba[1] - c.g) <= tolerance && std::abs(rgba[2] - c.b) <= tolerance;
}

// The cue's text as white coverage over the band, by FreeType here: 18 pixels, unhinted, each
// glyph at the pen rounded to a whole pixel, the line centred in the screen's width with its
// baseline 0.9 font sizes below the band's top. Coverage per screen pixel, rows of the band.
bool MovieRunTextCoverage(const char* text, std::vector<uint8_t>& coverage, std::string& error)
{
    constexpr int kSize = 18;
    coverage.assign(size_t(kMovieRunW) * size_t(kBandY1 - kBandY0), 0);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        error = "FT_Init_FreeType failed";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, ContentBuilder::kDejaVuSansPath, 0, &face) == 0 && FT_Set_Char_Size(face, 0, kSize * 64, 72, 72) == 0;
    if (!ok)
        error = std::string("cannot open ") + ContentBuilder::kDejaVuSansPath;
    struct Placed
    {
        int x, top, width, rows;
        std::vector<uint8_t> pixels;
    };
    std::vector<Placed> glyphs;
    double pen = 0;
    for (const char* c = text; ok && *c != 0; ++c)
    {
        ok = FT_Load_Char(face, FT_ULong((unsigned char)*c), FT_LOAD_NO_HINTING) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
             face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
        if (!ok)
        {
            error = std::string("FreeType cannot render '") + *c + "'";
            break;
        }
        const FT_GlyphSlot slot = face->glyph;
        Placed g{int(std::lround(pen)) + slot->bitmap_left, slot->bitmap_top, int(slot->bitmap.width), int(slot->bitmap.rows), {}};
        for (int r = 0; r < g.rows; ++r)
            for (int x = 0; x < g.width; ++x)
                g.pixels.push_back(slot->bitmap.buffer[r * slot->bitmap.pitch + x]);
        glyphs.push_back(std::move(g));
        pen += slot->metrics.horiAdvance / 64.0;
    }
    const int start = (kMovieRunW - int(std::lround(pen))) / 2;
    const int baseline = int(std::lround(kBandTop + 0.9 * kSize));
    for (const Placed& g : glyphs)
        for (int r = 0; r < g.rows; ++r)
            for (int x = 0; x < g.width; ++x)
            {
                const int sx = start + g.x + x, sy = baseline - g.top + r;
                if (sx < 0 || sx >= kMovieRunW || sy < kBandY0 || sy >= kBandY1)
                    continue;
                uint8_t& at = coverage[size_t(sy - kBandY0) * size_t(kMovieRunW) + size_t(sx)];
                at = std::max(at, g.pixels[size_t(r) * size_t(g.width) + size_t(x)]);
            }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

// The band's rectangle against the movie's decoded pixels (each covering 5 x 5 screen pixels):
// halved and under the text's white coverage, or as they are. The first pixel that differs by
// more than 2/255 is told.
bool MovieRunBandMatches(const CapturedFrame& frame, const std::vector<uint8_t>& movie, const std::vector<uint8_t>* coverage, std::string& where)
{
    for (int y = kBandY0; y < kBandY1; ++y)
        for (int x = 0; x < kMovieRunW; ++x)
        {
            MovieRunColour c = MovieRunDecoded(movie, x / kMovieRunScale, y / kMovieRunScale);
            if (coverage != nullptr)
            {
                const int a = (*coverage)[size_t(y - kBandY0) * size_t(kMovieRunW) + size_t(x)];
                int* channels[3] = {&c.r, &c.g, &c.b};
                for (int* v : channels)
                    *v = int(std::lround((int(std::lround(*v * 0.5)) * (255 - a) + 255.0 * a) / 255.0));
            }
            const uint8_t* p = frame.Pixel(x, y);
            if (!MovieRunNear(p, c, 2))
            {
                where = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(p[0]) + " " + std::to_string(p[1]) +
                        " " + std::to_string(p[2]) + ", not " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
                return false;
            }
        }
    return true;
}

// The decoded frame whose counter block the captured frame shows (-1: none).
int MovieRunShownFrame(const CapturedFrame& frame, const encodedmovie::Decoded& decoded)
{
    const uint8_t* counter = frame.Pixel(4 * kMovieRunScale / 2, 4 * kMovieRunScale / 2);
    for (size_t j = 0; j < decoded.frames.size(); ++j)
        if (MovieRunNear(counter, MovieRunDecoded(decoded.frames[j], 2, 2), 2))
            return int(j);
    return -1;
}
}

TEST(MovieCaptureRun, ATapPlaysTheMovieOverThePausedSceneWithItsFramesAndItsSubtitleTextAtTheCuesTime)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    std::ofstream(sources / "level0.txt") << CubeRunScene("", "Cube - 0 1.9 0\n", "HeartRed", "0.58,0.1,0.12,1", "+ Cube Sample.MovieTap\n");
    std::string output;
    ASSERT_EQ(0, CubeRunBuildBundle(root, output)) << output;

    const fs::path raw = root / "bundle/Data/Raw";
    fs::create_directories(raw / "Subtitles/en");
    encodedmovie::Options options;
    options.frames = kMovieFrames;
    options.fps = kMovieFps;
    options.audio = true;
    options.audioSeconds = 1.0;
    ASSERT_TRUE(encodedmovie::Write((raw / "movie.mp4").string(), options));
    std::ofstream(raw / "Subtitles/en/movie.srt") << "1\n00:00:00,200 --> 00:00:00,600\n" << kCueText << "\n\n";
    encodedmovie::Decoded decoded;
    ASSERT_TRUE(encodedmovie::Decode((raw / "movie.mp4").string(), decoded));
    ASSERT_GE(decoded.frames.size(), size_t(kMovieFrames - 1));
    std::vector<uint8_t> coverage;
    std::string coverageError;
    ASSERT_TRUE(MovieRunTextCoverage(kCueText, coverage, coverageError)) << coverageError;
    // The text covers a good part of the band: at least its glyphs' cores are fully white.
    const size_t fullyCovered = size_t(std::count(coverage.begin(), coverage.end(), uint8_t(255)));
    ASSERT_GT(fullyCovered, size_t(60));

    std::ofstream(root / "session.txt") << "frame " << kMovieRunTapFrame << " began id=1 x=160 y=120\nframe " << kMovieRunTapFrame + 2
                                        << " ended id=1 x=160 y=120\n";
    const fs::path bin = TestProgramFolder(), playerOutput = root / "player.txt";
    const std::string command = ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(root / "bundle") +
                                " --temporary-sandbox --headless --verbose --frames " + std::to_string(kMovieRunFrames) + " --capture " +
                                ShellQuoted(root / "captures") + " --screen " + std::to_string(kMovieRunW) + "x" + std::to_string(kMovieRunH) +
                                "@1 --input " + ShellQuoted(root / "session.txt") + " --audio-out " + ShellQuoted(root / "out.wav") + " > " + ShellQuoted(playerOutput) + " 2>&1";
    const int status = std::system(command.c_str());
    output = ReadTextFile(playerOutput);
    ASSERT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("MovieTap: playing movie.mp4")) << output;
    EXPECT_NE(std::string::npos, output.find("Dismissing movie player")) << output;
    // The cue's text, once, at its start on the movie's clock.
    const std::string shown = std::string("Subtitle 1 shown at 0.200 s: ") + kCueText + "\n";
    EXPECT_NE(std::string::npos, output.find(shown)) << output;
    EXPECT_EQ(output.find("Subtitle "), output.rfind("Subtitle ")) << output;

    // The bars of every decoded frame (they do not change from frame to frame) at the middle of
    // each bar, on the movie's middle row.
    std::vector<MovieRunColour> bars;
    for (int bar = 0; bar < 8; ++bar)
        bars.push_back(MovieRunDecoded(decoded.frames[0], bar * 8 + 4, 24));

    int movieFrames = 0, bandFrames = 0, lastShown = -1, firstMovieCapture = -1, lastMovieCapture = -1;
    for (int index = 0;; ++index)
    {
        const CapturedFrame frame = ReadCapturedFrame((root / "captures").string(), index);
        if (!frame.read)
            break;
        ASSERT_EQ(kMovieRunW, frame.width);
        const int shown = MovieRunShownFrame(frame, decoded);
        bool allBars = true;
        for (int bar = 0; bar < 8 && allBars; ++bar)
            allBars = MovieRunNear(frame.Pixel((bar * 8 + 4) * kMovieRunScale + 2, 120), bars[bar], 2);
        if (!allBars)
        {
            if (firstMovieCapture >= 0 && lastMovieCapture < 0)
                lastMovieCapture = index - 1;
            continue;
        }
        EXPECT_LT(lastMovieCapture, 0) << "frame " << index << " shows the movie again after it ended";
        ASSERT_NE(-1, shown) << "frame " << index << " shows the bars without a decoded frame's counter";
        EXPECT_GE(shown, lastShown) << "frame " << index;
        lastShown = shown;
        if (firstMovieCapture < 0)
            firstMovieCapture = index;
        ++movieFrames;
        // The band: each bar at half its brightness, or the bars as they are outside the cue
        // (points the text covers are left to the whole band's check below).
        bool band = true, clear = true;
        for (int bar = 0; bar < 8; ++bar)
        {
            const int x = (bar * 8 + 4) * kMovieRunScale + 2;
            if (coverage[size_t(kBandRow - kBandY0) * size_t(kMovieRunW) + size_t(x)] != 0)
                continue;
            const uint8_t* p = frame.Pixel(x, kBandRow);
            const MovieRunColour half = {int(std::lround(bars[bar].r * 0.5)), int(std::lround(bars[bar].g * 0.5)),
                                         int(std::lround(bars[bar].b * 0.5))};
            band = band && MovieRunNear(p, half, 2);
            clear = clear && MovieRunNear(p, bars[bar], 2);
        }
        EXPECT_TRUE(band != clear) << "frame " << index << " row " << kBandRow;
        // Every pixel of the band's rectangle: the cue's white text over the halved movie, or the
        // movie alone (no text) outside the cue.
        std::string where;
        const std::vector<uint8_t>& movie = decoded.frames[size_t(shown)];
        if (band)
            EXPECT_TRUE(MovieRunBandMatches(frame, movie, &coverage, where)) << "frame " << index << ": " << where;
        else
            EXPECT_TRUE(MovieRunBandMatches(frame, movie, nullptr, where)) << "frame " << index << ": " << where;
        const double movieTime = decoded.times[size_t(shown)];
        // The frame shown is the first at or after the clock: one frame's time of slack each side.
        if (band)
        {
            ++bandFrames;
            EXPECT_GE(movieTime, kCueStart - 1e-6) << "frame " << index;
            EXPECT_LE(movieTime, kCueEnd + 1.0 / kMovieFps + 1e-6) << "frame " << index;
        }
        else if (movieTime > kCueStart + 1.0 / kMovieFps + 1e-6 && movieTime < kCueEnd - 1e-6)
            ADD_FAILURE() << "frame " << index << " shows movie frame " << shown << " inside the cue without its band";
    }
    EXPECT_GT(lastMovieCapture, 0) << "the engine's scene never came back";
    // One second of movie, shown from a frame after the tap, at the display link's rate.
    EXPECT_GE(movieFrames, 20);
    EXPECT_LE(movieFrames, 70);
    EXPECT_GT(firstMovieCapture, kMovieRunTapFrame - 1);
    EXPECT_EQ(int(decoded.frames.size()) - 1, lastShown);
    // The cue is up for 0.4 of the movie's second: that share of its frames, within two frames.
    EXPECT_NEAR(movieFrames * (kCueEnd - kCueStart), bandFrames, 2.0);

    // The tone: the output's samples from its first sound on are the test's decode from its
    // first sound on (the scene itself is silent).
    DecodedSound toneSound, outSound;
    ASSERT_TRUE(DecodeMovieSound((raw / "movie.mp4").string(), toneSound));
    ASSERT_TRUE(ReadWaveBytes(ReadTextFile(root / "out.wav"), 0, outSound));
    const std::vector<float>&tone = toneSound.samples, &out = outSound.samples;
    const int toneRate = toneSound.rate, toneChannels = toneSound.channels, outRate = outSound.rate, outChannels = outSound.channels;
    ASSERT_EQ(toneRate, outRate);
    ASSERT_EQ(toneChannels, outChannels);
    const auto firstSound = [](const std::vector<float>& s, int channels) {
        for (size_t i = 0; i < s.size(); ++i)
            if (std::fabs(s[i]) > 1e-3f)
                return i / size_t(channels);
        return s.size();
    };
    const size_t toneStart = firstSound(tone, toneChannels), outStart = firstSound(out, outChannels);
    ASSERT_LT(toneStart, tone.size() / size_t(toneChannels));
    ASSERT_LT(outStart, out.size() / size_t(outChannels)) << "the output is silent";
    // The sound starts with the movie: after the tap, before the engine's scene came back.
    const double startSeconds = double(outStart) / outRate;
    EXPECT_GT(startSeconds, 0.0);
    const size_t frames = tone.size() / size_t(toneChannels) - toneStart;
    ASSERT_GE(out.size() / size_t(outChannels) - outStart, frames) << "the output ends inside the tone";
    size_t worst = 0;
    float worstError = 0;
    for (size_t i = 0; i < frames * size_t(toneChannels); ++i)
    {
        const float e = std::fabs(out[outStart * size_t(outChannels) + i] - tone[toneStart * size_t(toneChannels) + i]);
        if (e > worstError)
        {
            worstError = e;
            worst = i;
        }
    }
    EXPECT_LE(worstError, 1e-4f) << "at sample " << worst << " of " << frames * size_t(toneChannels);
    // Silence again after the tone.
    for (size_t i = (outStart + frames) * size_t(outChannels); i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i]), 1e-6f) << "sample " << i;
}
