// Parsing a 10,000-cue SRT file (CR LF line breaks, an italic tag in every tenth cue and a
// position tag in every hundredth), held in memory.
//
// ParseSrt10000Cues: the subtitle parser, from the text to the cue list and boundary times.
// Anchor, SplitLines10000Cues: splitting the same text into lines with std::getline, the least a
// line-based reader does. The ratio of the two is the figure.

#include "Libraries/AppPlugins/SrtParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace
{
    std::string TenThousandCues()
    {
        std::string text;
        char line[128];
        for (int i = 0; i < 10000; ++i)
        {
            const int start = i * 2000, end = start + 1500;
            std::snprintf(line, sizeof line, "%d\r\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\r\n", i + 1, start / 3600000, start / 60000 % 60,
                          start / 1000 % 60, start % 1000, end / 3600000, end / 60000 % 60, end / 1000 % 60, end % 1000);
            text += line;
            if (i % 100 == 0)
                text += "{\\pos(0.1,0.8,0.5,0.1)}";
            text += i % 10 == 0 ? "<i>A line of subtitle text</i>\r\n" : "A line of subtitle text\r\n";
            text += "and its second line\r\n\r\n";
        }
        return text;
    }

    const std::string& Text()
    {
        static const std::string text = TenThousandCues();
        return text;
    }

    void ParseSrt10000Cues(benchmark::State& state)
    {
        const std::string& text = Text();
        for (auto _ : state)
        {
            srt::SubtitleTrack track;
            std::string error;
            if (!srt::ParseSubtitles(text, track, error) || track.cues.size() != 10000)
                state.SkipWithError(error.c_str());
            benchmark::DoNotOptimize(track.cues.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    }

    void SplitLines10000Cues(benchmark::State& state)
    {
        const std::string& text = Text();
        for (auto _ : state)
        {
            std::istringstream in(text);
            std::string line;
            size_t lines = 0;
            while (std::getline(in, line))
                ++lines;
            benchmark::DoNotOptimize(lines);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    }
}

BENCHMARK(ParseSrt10000Cues)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitLines10000Cues)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
