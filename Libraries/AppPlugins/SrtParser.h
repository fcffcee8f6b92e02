#pragma once

// Subtitle files in the SRT form: numbered blocks of an index line, a time line
// "hh:mm:ss,mmm --> hh:mm:ss,mmm" and text lines, separated by blank lines (CR LF or bare LF).
// Tags in angle brackets or braces are removed from the text; the argument of the last "\pos(...)"
// override of a cue becomes its position. A damaged file gives a failure with a message naming
// the line, never a partial table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace srt
{
    // Files larger than this are refused before they are read.
    constexpr size_t kMaxSubtitleFileBytes = 32u * 1024u * 1024u;
    // A longer line is refused: nothing in a subtitle file needs one.
    constexpr size_t kMaxSubtitleLineBytes = 64u * 1024u;

    struct SubtitleCue
    {
        std::string index;      // the index line as written
        double start = 0;       // seconds; a start of exactly 0 is stored as 0.1
        double end = 0;         // seconds
        std::string text;       // the cue text without tags, lines joined by "\n"
        std::string position;   // the argument text of the cue's last \pos tag, or empty
    };

    // A time in the player's form: value / timescale seconds.
    struct BoundaryTime
    {
        int64_t value = 0;
        int32_t timescale = 10;
        double Seconds() const { return double(value) / timescale; }
        bool operator==(const BoundaryTime& o) const { return value == o.value && timescale == o.timescale; }
    };

    struct SubtitleTrack
    {
        // Every cue in file order (a repeated index appears twice here).
        std::vector<SubtitleCue> cues;
        // Two per cue in file order: start, then end, at time scale 10.
        std::vector<BoundaryTime> boundaries;

        // The cue table: the last cue with each index text (a repeated index replaces the earlier).
        std::vector<const SubtitleCue*> CueTable() const;
    };

    // Seconds of "h:m:s,ms" (colons optional, "," or "." before the milliseconds, a missing
    // component counting as 0; text after the time is ignored). False when the text does not start
    // with a digit or a component has more than nine digits.
    bool SubtitleTimeFromString(std::string_view text, double& seconds);

    // Parses the whole text. On failure `error` says what is wrong and where, and `track` is empty.
    bool ParseSubtitles(std::string_view text, SubtitleTrack& track, std::string& error);

    // Reads and parses a file (size limit above). On failure `error` names the file.
    bool ReadSubtitleFile(const std::string& path, SubtitleTrack& track, std::string& error);

    // Removes the tags from a cue's content and returns the position of its last \pos tag.
    std::string StripSubtitleTags(std::string_view content, std::string& position);
}
