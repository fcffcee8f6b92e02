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
#include "Classes/Tests/MovieRunSupport.h"
#include "Libraries/AppPlugins/SrtParser.h"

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
    MovieFile movie;
    ASSERT_TRUE(ReadMovieFile(moviePath, movie)) << moviePath;
    const encodedmovie::Decoded& decoded = movie.decoded;
    ASSERT_GE(decoded.frames.size(), size_t(10));
    srt::SubtitleTrack german, english;
    std::string why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/de/movie.srt").string(), german, why)) << why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/en/movie.srt").string(), english, why)) << why;
    ASSERT_FALSE(german.cues.empty());
    ASSERT_EQ(german.cues.size(), english.cues.size());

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

    // The picture: the movie fitted into the screen's width, centred; the subtitle band's rows.
    const MovieLayout layout = MovieLayoutOn(movie, kMovieScreenW, kMovieScreenH, kMovieScale);
    ASSERT_GT(layout.bandY0, int(layout.bottom)) << "the band lies under the picture on this screen";
    // The widths of the German and English lines at the screen's scale.
    const std::vector<int> germanWidths = MovieLineWidths(german, int(kMovieSubtitleFont * kMovieScale)),
                           englishWidths = MovieLineWidths(english, int(kMovieSubtitleFont * kMovieScale));
    for (size_t i = 0; i < german.cues.size(); ++i)
    {
        ASSERT_GT(germanWidths[i], 0) << ContentBuilder::kDejaVuSansPath;
        // One line on the phone (the band's height is one line's), and the widths tell the
        // languages apart.
        ASSERT_LT(germanWidths[i], kMovieScreenW - 20) << german.cues[i].text;
        ASSERT_LT(englishWidths[i], kMovieScreenW - 20) << english.cues[i].text;
        ASSERT_GT(std::abs(germanWidths[i] - englishWidths[i]), 24) << "cue " << i;
    }

    MoviePlayCaptures play;
    int bandCaptures = 0;
    for (int index = 0; index < kMovieRunFrames; index += kMovieCaptureEvery)
    {
        const CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        ASSERT_EQ(kMovieScreenW, frame.width);
        ASSERT_EQ(kMovieScreenH, frame.height);
        // The decoded frame the picture shows (or the app's screen before or after it), and the
        // German line in its band (white on black under the picture) at the cues' times.
        const MovieCapture c = ReadMovieCapture(frame, movie, layout);
        if (!play.Add(c))
            continue;
        bool lineShown = false;
        EXPECT_EQ("", MovieSubtitleFault(c, movie, &german, germanWidths, kMovieScreenW, lineShown)) << "capture " << index;
        bandCaptures += lineShown;
    }
    EXPECT_GT(play.after, 0) << "the app's screen never came back";
    EXPECT_EQ(0, play.again) << "the movie showed again after the app's screen came back";
    EXPECT_EQ(0, play.backwards) << "the picture went back in the movie";
    EXPECT_GE(play.distinct, int(decoded.frames.size()) / 3) << "the picture hardly changes";
    EXPECT_GE(play.last, int(decoded.frames.size()) - 3) << "the movie was not shown to its end";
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
