/*
 * Feeds subtitle text to the srt parser and checks the cues, boundary times and error messages
 * that come back. Most tests go through two helpers, one for text that must parse and one for text
 * that must be refused, so each case table holds just inputs and expected results. The time reader
 * is called directly, and the file reader gets real files in a temporary folder. The tests share
 * no state and can run in any order.
 */
#include "Libraries/AppPlugins/SrtParser.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace
{
    // A failed parse is recorded but does not stop the test, and the track is returned either way.
    // Callers therefore assert the cue count before they index into cues.
    srt::SubtitleTrack ParseOk(const std::string& text)
    {
        srt::SubtitleTrack track;
        std::string error;
        EXPECT_TRUE(srt::ParseSubtitles(text, track, error)) << error;
        return track;
    }

    // Besides the refusal itself, this checks that a refused text leaves no half-read cues in the
    // track. The message is returned so that callers can search it for a fragment.
    std::string ParseError(const std::string& text)
    {
        srt::SubtitleTrack track;
        std::string error;
        EXPECT_FALSE(srt::ParseSubtitles(text, track, error));
        EXPECT_TRUE(track.cues.empty());
        return error;
    }
}

TEST(SrtTime, ReadsComponentsLikeTheScanner)
{
    // Components are read from the left as hours, minutes and seconds, and missing ones count as
    // zero: "2" is 2 * 3600 = 7200 and "00:10" is 10 * 60 = 600. Text after the time, such as
    // coordinates, is ignored.
    struct Case { const char* text; double seconds; } cases[] = {
        {"00:01:02,500", 62.5}, {"01:00:00,000", 3600}, {"00:00:00,001", 0.001}, {"0:0:5", 5},
        {"00:00:01.250", 1.25}, {"  00:00:03,000 X1:40 X2:600", 3.0}, {"2", 7200}, {"00:10", 600},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a call that returns true without writing a result
        // still fails.
        double s = -1;
        EXPECT_TRUE(srt::SubtitleTimeFromString(c.text, s)) << c.text;
        EXPECT_DOUBLE_EQ(c.seconds, s) << c.text;
    }
    for (const char* bad : {"", "  ", "-00:00:01,000", "ab:cd", "1234567890:00:00,000"})
    {
        double s = 0;
        EXPECT_FALSE(srt::SubtitleTimeFromString(bad, s)) << bad;
    }
}

TEST(SrtParse, LineBreakFormsAndBomGiveTheSameCues)
{
    const std::string lf = "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string bom = "\xEF\xBB\xBF" + crlf;
    for (const std::string& text : {lf, crlf, bom})
    {
        const srt::SubtitleTrack t = ParseOk(text);
        ASSERT_EQ(2u, t.cues.size());
        EXPECT_EQ("1", t.cues[0].index);
        EXPECT_DOUBLE_EQ(1.0, t.cues[0].start);
        EXPECT_DOUBLE_EQ(2.5, t.cues[0].end);
        EXPECT_EQ("Hello\nthere", t.cues[0].text);
        EXPECT_EQ("2", t.cues[1].index);
        EXPECT_EQ("Bye", t.cues[1].text);
        // Boundaries are whole tenths of a second, two per cue in start, end order: 2.5 s at
        // timescale 10 becomes 25.
        ASSERT_EQ(4u, t.boundaries.size());
        EXPECT_EQ(10, t.boundaries[0].value);
        EXPECT_EQ(25, t.boundaries[1].value);
        EXPECT_EQ(30, t.boundaries[2].value);
        EXPECT_EQ(40, t.boundaries[3].value);
        EXPECT_EQ(10, t.boundaries[3].timescale);
    }
}

TEST(SrtParse, TagsArePositionsOrRemoved)
{
    struct Case { const char* content; const char* text; const char* position; } cases[] = {
        {"<i>Hello</i>", "Hello", ""},
        {"{\\pos(0.1,0.8,0.5,0.1)}Hello", "Hello", "0.1,0.8,0.5,0.1"},
        {"{\\pos(1,2)}A{\\pos(3,4,5,6)}B", "AB", "3,4,5,6"},
        {"<font color=\"red\">Red</font> and <b>bold</b>", "Red and bold", ""},
        {"{\\an8}Top", "Top", ""},
        {"{\\an8\\pos(1,1)}X", "X", ""},          // the tag's name is "\an8\pos", not "\pos"
        {"{\\POS(1,1)}X", "X", ""},               // the name compares case-sensitively
        {"{\\pos()}X", "X", ""},
        {"a > b", "a > b", ""},
        {"2 < 3 ^ 4", "2 < 3 ^ 4", ""},           // '^' ends a would-be tag without closing it
        {"x|y|z", "xz", ""},
        {"\t  <i>padded</i> \t", "padded", ""},
    };
    for (const Case& c : cases)
    {
        const srt::SubtitleTrack t = ParseOk(std::string("7\r\n00:00:01,000 --> 00:00:02,000\r\n") + c.content + "\r\n");
        ASSERT_EQ(1u, t.cues.size()) << c.content;
        EXPECT_EQ(c.text, t.cues[0].text) << c.content;
        EXPECT_EQ(c.position, t.cues[0].position) << c.content;
    }
}

TEST(SrtParse, DuplicateIndexZeroStartAndOverlaps)
{
    // The first cue starts at zero and is expected at 0.1 s, which is boundary value 1. "Inside"
    // lies within "Long", and index 2 occurs twice with different times.
    const srt::SubtitleTrack t = ParseOk(
        "1\r\n00:00:00,000 --> 00:00:01,000\r\nFirst\r\n\r\n"
        "2\r\n00:00:02,000 --> 00:00:05,000\r\nLong\r\n\r\n"
        "3\r\n00:00:03,000 --> 00:00:04,000\r\nInside\r\n\r\n"
        "2\r\n00:00:06,000 --> 00:00:07,000\r\nAgain\r\n\r\n"
        "4\r\n00:00:08,000 --> 00:00:09,000\r\n\r\n");
    ASSERT_EQ(5u, t.cues.size());
    EXPECT_DOUBLE_EQ(0.1, t.cues[0].start);
    EXPECT_EQ(1, t.boundaries[0].value);
    EXPECT_EQ(10u, t.boundaries.size());   // the repeated index keeps its boundary times
    // A cue with a time line but no text is kept, with an empty string as its text.
    EXPECT_EQ("", t.cues[4].text);
    const auto table = t.CueTable();
    // The table holds one entry per index, so five cues with "2" repeated give four entries, and
    // the later "2" replaces the earlier one.
    ASSERT_EQ(4u, table.size());
    const srt::SubtitleCue* two = nullptr;
    for (const srt::SubtitleCue* c : table)
        if (c->index == "2")
            two = c;
    ASSERT_NE(nullptr, two);
    EXPECT_EQ("Again", two->text);
    EXPECT_DOUBLE_EQ(6.0, two->start);
}

TEST(SrtParse, DamagedFilesGiveAClearError)
{
    // The first text passes an explicit length because it contains a zero byte, at which a plain C
    // string would end. In the second, 0xC3 opens a two-byte sequence that '(' cannot continue; in
    // the third, 0x89 cannot begin a character.
    struct Case { std::string text; const char* contains; } cases[] = {
        {std::string("1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\x00\x01\x02", 40), "not UTF-8"},
        {"1\n00:00:01,000 --> 00:00:02,000\n\xC3(\n", "not UTF-8"},
        {"\x89PNG\r\n\x1A\n", "not UTF-8"},
        {"1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n", "line 5: cue '2' is cut short"},
        {"1\n00:00:01,000 --> \n", "malformed or missing end time"},
        {"1\nHello there\n", "has no \"-->\""},
        {"1\n00:00:05,000 --> 00:00:02,000\nBack\n", "ends at 2.000 s, before it starts at 5.000 s"},
        {"00:00:01,000 --> 00:00:02,000\nNo index\n", "a time line where a cue index was expected"},
        {"1\n--> 00:00:02,000\nA\n", "malformed start time"},
    };
    for (const Case& c : cases)
        EXPECT_NE(std::string::npos, ParseError(c.text).find(c.contains)) << c.contains;
}

TEST(SrtParse, HugeSingleLineIsRefusedQuickly)
{
    const std::string text(50u * 1024u * 1024u, 'a');
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_NE(std::string::npos, ParseError(text).find("line 1 is longer than 65536 bytes"));
    // A linear scan; a quadratic one would take minutes (bound, not a performance goal).
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));

    // Many unclosed tag openers before a '^' stay linear too.
    std::string openers(60000, '<');
    // The line is 60001 bytes, below the 65536 limit, so it reaches the tag scan. No tag is ever
    // closed, so the text must come back unchanged.
    openers += "^";
    const srt::SubtitleTrack t = ParseOk("1\n00:00:01,000 --> 00:00:02,000\n" + openers + "\n");
    ASSERT_EQ(1u, t.cues.size());
    EXPECT_EQ(openers, t.cues[0].text);
}

TEST(SrtFile, ReadsFilesAndRefusesOversizedOrMissingOnes)
{
    // A folder of its own: other test processes may use the same file names at the same time.
    const TemporaryFolder folder;
    const std::string dir = folder.Path();
    const std::string good = dir + "/srt_good.srt";
    {
        // The inner scope closes the stream, and so flushes it, before the file is read back.
        std::ofstream f(good, std::ios::binary);
        f << "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hi</i>\r\n";
    }
    srt::SubtitleTrack track;
    std::string error;
    ASSERT_TRUE(srt::ReadSubtitleFile(good, track, error)) << error;
    EXPECT_EQ("Hi", track.cues.at(0).text);

    const std::string big = dir + "/srt_big.srt";
    {
        std::ofstream f(big, std::ios::binary);
        const std::string line(1024 * 1024, 'x');
        // Writes 50 * 1048576 = 52428800 bytes, above the limit of 33554432. The expected message
        // names the file size, not the overlong line the file also contains.
        for (int i = 0; i < 50; ++i)
            f << line;
    }
    EXPECT_FALSE(srt::ReadSubtitleFile(big, track, error));
    EXPECT_NE(std::string::npos, error.find("more than the 33554432 a subtitle file may have")) << error;
    EXPECT_FALSE(srt::ReadSubtitleFile(dir + "/srt_none.srt", track, error));
    EXPECT_NE(std::string::npos, error.find("does not exist")) << error;
    std::remove(good.c_str());
    std::remove(big.c_str());
}
