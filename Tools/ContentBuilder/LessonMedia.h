#pragma once

// The lessons' media, made by the builder: a short movie of the model turning (MPEG-4 video and
// an AAC sound track in an MP4 file, the form the movie player decodes) with a subtitle file per
// language, and the narration clips the narration player loads from the resources.
//
// The settings' [Media] section:
//   movie.<name> = <movie text>        Data/Raw/<name>.mp4, Data/Raw/Subtitles/<code>/<name>.srt
//                                      and the poster sprite "MoviePictures//<name>" (the prefix
//                                      joined with the catalogue's file name "/<name>")
//   narration.<clip> = <spoken text>   the clip "Narration/<clip>" (an AudioClip resource whose
//                                      sound is a slice of Data/narration.resource)
//
// A movie text, one "key = value" per line, '#' starts a comment:
//   size = W H       even pixel sizes from 16 to 1920 (default 320 240)
//   fps = N          1 to 60 (default 25)
//   seconds = S      above 0, at most 30 (default 3)
//   cue = A B        a subtitle from A to B seconds, both on the player's 0.1 s subtitle clock,
//                    A < B <= seconds, after the previous cue's end (cues never overlap)
//   <code> = text    the last cue's text in a language ("en", "de", "pt-BR"); every cue
//                    needs a text in every language the first cue has
//
// The narration is spoken by espeak-ng (its library opened at run time) in kNarrationVoice. Where
// the synthesiser is missing each word of the text becomes a voiced tone burst instead (a
// fundamental with two overtones under a raised-sine envelope), so a clip is never silent while
// it "speaks" and its timing follows the text.

#include "Tools/ContentBuilder/SoundContent.h"

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace ContentBuilder
{
    struct ResourceAsset;

    struct LessonMovieCue
    {
        double start = 0, end = 0;
        std::map<std::string, std::string> texts; // by language code
    };

    struct LessonMovieSource
    {
        int width = 320, height = 240, fps = 25;
        double seconds = 3;
        std::vector<LessonMovieCue> cues;

        int Frames() const;
        // The languages of the subtitles (those of the first cue), in code order.
        std::vector<std::string> Languages() const;
    };

    constexpr int kLessonMovieSampleRate = 48000;
    constexpr int kNarrationSampleRate = 22050;
    // A word's burst: kNarrationWordBase + kNarrationPerLetter per letter, at most kNarrationWordMax.
    constexpr double kNarrationWordBase = 0.08, kNarrationPerLetter = 0.03, kNarrationWordMax = 0.4;
    // The pause after a word, and after one ending in ',', '.', ';', ':', '!' or '?'.
    constexpr double kNarrationWordGap = 0.07, kNarrationPhraseGap = 0.25;
    constexpr size_t kNarrationMaxWords = 400;

    // False with "<where>:<line>: <reason>" when the text is not a movie.
    bool ReadLessonMovieSource(std::istream& text, const std::string& where, LessonMovieSource& out, std::string* error);

    // Frame `index` of the movie as RGB24 rows, top row first: the heart between the two lungs,
    // turning once about the vertical axis over the movie's length.
    void DrawLessonMovieFrame(const LessonMovieSource& source, int index, std::vector<uint8_t>& rgb);
    // The sound track's sample at `frame` on channel 0 or 1 (a soft chord with a heartbeat).
    float LessonMovieSoundSample(int64_t frame, int channel);

    // The movie's file; false with the reason (FFmpeg missing, an encoder that fails).
    bool EncodeLessonMovie(const LessonMovieSource& source, const std::string& path, std::string* error);
    // The SRT text of one language's subtitles.
    std::string LessonSubtitleText(const LessonMovieSource& source, const std::string& language);

    // A word of the narration and where its burst lies in the clip (seconds).
    struct NarrationWord
    {
        std::string text;
        double start = 0, end = 0;
        double pitch = 0;
    };
    // The words of a text and their bursts; false when it has no word or more than kNarrationMaxWords.
    bool NarrationWords(const std::string& text, std::vector<NarrationWord>& words, double& length, std::string* error);
    // The clip's mono samples at kNarrationSampleRate.
    void SynthesiseNarration(const std::vector<NarrationWord>& words, double length, std::vector<float>& samples);

    inline constexpr const char kNarrationVoice[] = "en";
    // The text spoken in `voice`: mono samples and their rate; false with the reason when the
    // synthesiser is missing, lacks the voice or gives no sound.
    bool SpeakNarration(const std::string& text, const std::string& voice, std::vector<float>& samples, int& rate, std::string* error);

    inline constexpr const char kNarrationResourceName[] = "narration.resource";
    inline const std::string kMoviePosterPrefix = "MoviePictures//";
    inline const std::string kNarrationClipPrefix = "Narration/";

    // What the [Media] section wrote: the files (relative to the data folder), the posters'
    // pixels and the clips' slices of the narration resource.
    struct LessonMediaOutput
    {
        struct Poster
        {
            std::string name;
            int width = 0, height = 0;
            std::vector<uint8_t> rgb; // top row first
        };
        struct Clip
        {
            std::string name;
            SoundSource sound;
            uint64_t offset = 0, size = 0;
            bool spoken = false; // by the synthesiser, else tone bursts
        };
        std::vector<std::string> files;
        std::vector<Poster> posters;
        std::vector<Clip> clips;
    };
    // Writes the section's files into `dataFolder`; false with a message on bad input.
    bool WriteLessonMedia(const std::string& sourceFolder, const std::string& dataFolder, const std::map<std::string, std::string>& section,
                          LessonMediaOutput& made, std::string* error);

    // Builds the [Media] section into `dataFolder` and appends the resources (poster sprites and
    // their textures, narration clips) to `out`; false with a message on bad input.
    bool MakeLessonMedia(const std::string& sourceFolder, const std::string& dataFolder, const std::map<std::string, std::string>& section,
                         std::vector<ResourceAsset>& out, std::string* error);
}
