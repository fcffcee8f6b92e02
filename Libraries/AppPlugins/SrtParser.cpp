/*
 * Turns SRT text into cues and into the boundary times at which cues start and end.
 * ReadSubtitleFile checks a file's kind and size and loads it whole; ParseSubtitles validates the
 * bytes, then walks the lines with one cursor, taking each cue's times from SubtitleTimeFromString
 * and its text and position from StripSubtitleTags. Lines in progress are views into the caller's
 * text, while finished cues own copies. The caller's track is emptied first and filled at the very
 * end, so a failure halfway leaves no cues behind.
 */
#include "Libraries/AppPlugins/SrtParser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unordered_map>

namespace srt
{
namespace
{
    bool IsSrtSpace(char c) { return c == ' ' || c == '\t'; }

    // The result is a view into the same bytes and must not outlive them. Line breaks are not
    // trimmed.
    std::string_view TrimSpacesAndTabs(std::string_view s)
    {
        while (!s.empty() && IsSrtSpace(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && IsSrtSpace(s.back()))
            s.remove_suffix(1);
        return s;
    }

    // Backslash, ASCII word characters, and every byte of a multi-byte UTF-8 sequence (letters
    // of other scripts are word characters too).
    bool IsTagNameChar(unsigned char c)
    {
        // The parameter is unsigned so that the 0x80 comparison also works where plain char is
        // signed.
        return c == '\\' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
    }

    // '|' both opens and ends a tag: in "a|b|c" the part "|b|" is removed and "ac" remains.
    bool IsTagOpen(char c) { return c == '<' || c == '|' || c == '{'; }
    // Characters that end a tag's inner text; '^' ends it without closing it.
    bool IsTagStop(char c) { return c == '>' || c == '|' || c == '^' || c == '}'; }

    // The tag's first name, and its parenthesised argument when the name is exactly "\pos".
    void ReadPositionFromTag(std::string_view inner, std::string& position)
    {
        // For the inner text "\pos(0.1,0.8)" the name ends at offset 4, the closing parenthesis is
        // at 12, and the position becomes "0.1,0.8". Leading characters that cannot be part of a
        // name are skipped.
        size_t k = 0;
        while (k < inner.size() && !IsTagNameChar(static_cast<unsigned char>(inner[k])))
            ++k;
        if (k == inner.size())
            return;
        size_t e = k;
        while (e < inner.size() && IsTagNameChar(static_cast<unsigned char>(inner[e])))
            ++e;
        if (inner.substr(k, e - k) != "\\pos" || e >= inner.size() || inner[e] != '(')
            return;
        const size_t close = inner.find(')', e + 1);
        // An unclosed or empty argument leaves `position` as it was, so an earlier \pos of the
        // same cue still counts.
        if (close == std::string_view::npos || close == e + 1)
            return;
        position.assign(inner.substr(e + 1, close - e - 1));
    }

    // Whether the text is well-formed UTF-8 without NUL bytes; `offset` is the first bad byte.
    bool IsSubtitleText(std::string_view s, size_t& offset)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const size_t n = s.size();
        size_t i = 0;
        while (i < n)
        {
            const unsigned char c = p[i];
            size_t len = 0;
            uint32_t cp = 0;
            if (c == 0)
            {
                offset = i;
                return false;
            }
            if (c < 0x80) { ++i; continue; }
            if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
            else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
            else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
            else { offset = i; return false; }
            // A sequence cut off by the end of the text is refused before its missing bytes are
            // read. The offset reported is that of the lead byte, not of the continuation byte
            // that failed.
            if (i + len > n) { offset = i; return false; }
            for (size_t k = 1; k < len; ++k)
            {
                if ((p[i + k] & 0xC0) != 0x80) { offset = i; return false; }
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
            // Each length has a smallest code point, which refuses overlong forms: C0 80 decodes
            // to 0, below the 0x80 that two bytes need. Surrogates and values above 0x10FFFF are
            // refused as well.
            const uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { offset = i; return false; }
            i += len;
        }
        return true;
    }

    // Used in error messages. The nine-digit limit on time components keeps the value in the order
    // of 1e12, which fits the buffer easily.
    std::string FormatSeconds(double s)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", s);
        return buf;
    }

    // One line without its line ending; the view points into the text being parsed.
    struct SrtLine
    {
        std::string_view text;
        size_t number;   // 1-based
    };
}

// The first pass notes the last position of each index text and the second keeps the cues standing
// there, so the table stays in file order: indexes 1, 2, 1 give the second and third cue. The
// pointers refer to elements of `cues` and become invalid when that vector reallocates or is
// destroyed.
std::vector<const SubtitleCue*> SubtitleTrack::CueTable() const
{
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < cues.size(); ++i)
        last[cues[i].index] = i;
    std::vector<const SubtitleCue*> table;
    for (size_t i = 0; i < cues.size(); ++i)
        if (last[cues[i].index] == i)
            table.push_back(&cues[i]);
    return table;
}

// Components fill from the hours down: "00:01:02,500" gives 60 + 2 + 0.5 = 62.5, and "1:02" is one
// hour and two minutes, 3720 s. `seconds` is written on success alone.
bool SubtitleTimeFromString(std::string_view text, double& seconds)
{
    text = TrimSpacesAndTabs(text);
    size_t i = 0;
    int64_t parts[4] = {0, 0, 0, 0};
    const auto readNumber = [&](int64_t& out) -> bool {
        size_t digits = 0;
        out = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        {
            // Nine digits keep the arithmetic far from overflow: 999999999 hours is about 3.6e12
            // seconds, well within 64 bits. Reading no digit at all is accepted as 0, which covers
            // an empty component after a separator.
            if (++digits > 9)
                return false;
            out = out * 10 + (text[i] - '0');
            ++i;
        }
        return true;
    };
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    for (int k = 0; k < 4; ++k)
    {
        if (!readNumber(parts[k]))
            return false;
        if (k < 2 && i < text.size() && text[i] == ':')
            ++i;
        else if (k == 2 && i < text.size() && (text[i] == ',' || text[i] == '.'))
            ++i;
        else if (k < 3 && (i >= text.size() || text[i] < '0' || text[i] > '9'))
            break;   // the remaining components are missing and count as 0
    }
    seconds = double(parts[0] * 3600 + parts[1] * 60 + parts[2]) + double(parts[3]) / 1000.0;
    return true;
}

// Copies the text outside tags and drops each closed tag together with its delimiters:
// "<i>Word</i>" becomes "Word". An opener that meets '^' or the end of the text is kept as
// ordinary text, so "a < b" is unchanged. `position` is overwritten by each valid \pos and
// otherwise left alone, so the caller passes it in empty.
std::string StripSubtitleTags(std::string_view s, std::string& position)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size())
    {
        if (!IsTagOpen(s[i]))
        {
            out += s[i++];
            continue;
        }
        size_t j = i + 1;
        while (j < s.size() && !IsTagStop(s[j]))
            ++j;
        if (j < s.size() && s[j] != '^')
        {
            ReadPositionFromTag(s.substr(i + 1, j - i - 1), position);
            i = j + 1;
            continue;
        }
        // No tag starts anywhere before j: every opener in between stops at the same place.
        out.append(s.substr(i, j - i));
        // j is at least i + 1, so the loop moves on; a '^' found there is no opener and is copied
        // by the next pass.
        i = j;
    }
    return out;
}

bool ParseSubtitles(std::string_view text, SubtitleTrack& track, std::string& error)
{
    track = SubtitleTrack();
    size_t bad = 0;
    if (!IsSubtitleText(text, bad))
    {
        // The offset counts from 0 and includes a byte order mark, because the check runs before
        // the mark is removed. A NUL byte is reported in the same way.
        error = "not UTF-8 text (byte " + std::to_string(bad) + " is 0x" + [&] {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(text[bad]));
            return std::string(hex);
        }() + ")";
        return false;
    }
    // Left in place, the byte order mark would become part of the first cue's index.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    // Lines are read one at a time (CR LF, LF or a lone CR end a line): no table of lines.
    size_t pos = 0, number = 0;
    bool tooLong = false;
    // Returns false both at the end of the text and on an overlong line; `tooLong` tells the two
    // apart, and once it is set every later call fails too. Callers test it before writing a
    // message of their own, so that the one set here survives.
    const auto nextLine = [&](SrtLine& line) -> bool {
        if (pos >= text.size() || tooLong)
            return false;
        size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        ++number;
        if (end - pos > kMaxSubtitleLineBytes)
        {
            tooLong = true;
            error = "line " + std::to_string(number) + " is longer than " + std::to_string(kMaxSubtitleLineBytes) + " bytes";
            return false;
        }
        line = SrtLine{text.substr(pos, end - pos), number};
        // CR LF is stepped over as one ending; counted as two, it would produce a blank line after
        // each line and cut the cues apart.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        pos = end + 1;
        return true;
    };
    const auto isBlank = [](const SrtLine& line) { return TrimSpacesAndTabs(line.text).empty(); };

    SubtitleTrack result;
    // Every cue takes at least four lines in the common form (and one blank line).
    const size_t expected = size_t(std::count(text.begin(), text.end(), '\n')) / 5 + 1;
    // An estimate to save reallocations, not a limit: 50 line feeds reserve room for 11 cues and
    // 22 boundaries.
    result.cues.reserve(expected);
    result.boundaries.reserve(2 * expected);
    while (true)
    {
        SrtLine indexLine;
        bool found = false;
        // Any number of blank lines may precede a cue. Reaching the end of the text here is the
        // normal way out of the outer loop.
        while (nextLine(indexLine))
            if (!isBlank(indexLine))
            {
                found = true;
                break;
            }
        if (tooLong)
            return false;
        if (!found)
            break;
        const std::string_view index = TrimSpacesAndTabs(indexLine.text);
        // The index may be any text, not just a number. An arrow in it means the index line is
        // absent, and going on would take a text line for the time line.
        if (index.find("-->") != std::string_view::npos)
        {
            error = "line " + std::to_string(indexLine.number) + ": a time line where a cue index was expected";
            return false;
        }
        SrtLine timeLine;
        if (!nextLine(timeLine) || isBlank(timeLine))
        {
            if (tooLong)
                return false;
            error = "line " + std::to_string(indexLine.number) + ": cue '" + std::string(index) + "' is cut short: it has no time line";
            return false;
        }
        const size_t arrow = timeLine.text.find("-->");
        if (arrow == std::string_view::npos)
        {
            error = "line " + std::to_string(timeLine.number) + ": cue '" + std::string(index) + "' has no \"-->\" in its time line";
            return false;
        }
        double startSeconds = 0, endSeconds = 0;
        if (!SubtitleTimeFromString(timeLine.text.substr(0, arrow), startSeconds))
        {
            error = "line " + std::to_string(timeLine.number) + ": cue '" + std::string(index) + "' has a malformed start time";
            return false;
        }
        // Skips the three characters of the arrow. Whatever follows the end time on this line is
        // ignored.
        if (!SubtitleTimeFromString(timeLine.text.substr(arrow + 3), endSeconds))
        {
            error = "line " + std::to_string(timeLine.number) + ": cue '" + std::string(index) + "' has a malformed or missing end time";
            return false;
        }
        // Equal times are accepted; the comparison uses the times as written, before a zero start
        // is replaced.
        if (endSeconds < startSeconds)
        {
            error = "line " + std::to_string(timeLine.number) + ": cue '" + std::string(index) + "' ends at " + FormatSeconds(endSeconds) +
                    " s, before it starts at " + FormatSeconds(startSeconds) + " s";
            return false;
        }
        // A one-line cue (the common case) is read in place; more lines are joined by "\n".
        std::string joined;
        // `content` may come to view `joined`, which therefore has to live until the cue's text
        // has been copied.
        std::string_view content;
        SrtLine textLine;
        size_t contentLines = 0;
        while (nextLine(textLine) && !isBlank(textLine))
        {
            if (contentLines == 1)
                joined.assign(content);
            if (contentLines >= 1)
            {
                joined += '\n';
                joined.append(textLine.text);
            }
            else
                content = textLine.text;
            ++contentLines;
        }
        // Pointed at `joined` after the loop, because appending may move its buffer. With no text
        // lines the content stays empty and the cue is still kept.
        if (contentLines > 1)
            content = joined;
        // Without this check, a cue interrupted by an overlong line would be stored as if
        // complete.
        if (tooLong)
            return false;
        SubtitleCue cue;
        cue.index.assign(index);
        cue.start = startSeconds == 0 ? 0.1 : startSeconds;
        cue.end = endSeconds;
        cue.text = StripSubtitleTags(TrimSpacesAndTabs(content), cue.position);
        // Boundaries are rounded to tenths while the cue keeps its exact times: a start of 2.345 s
        // gives 23/10 and stays 2.345 in the cue. Both are pushed for every cue, so cue i owns
        // entries 2i and 2i + 1.
        result.boundaries.push_back(BoundaryTime{std::llround(cue.start * 10), 10});
        result.boundaries.push_back(BoundaryTime{std::llround(cue.end * 10), 10});
        result.cues.push_back(std::move(cue));
    }
    track = std::move(result);
    return true;
}

bool ReadSubtitleFile(const std::string& path, SubtitleTrack& track, std::string& error)
{
    track = SubtitleTrack();
    struct stat st;
    // A directory or other non-regular file gets the same message as a missing one.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    {
        error = "The subtitle file '" + path + "' does not exist";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxSubtitleFileBytes)
    {
        error = "The subtitle file '" + path + "' is " + std::to_string(st.st_size) + " bytes, more than the " +
                std::to_string(kMaxSubtitleFileBytes) + " a subtitle file may have";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string data(static_cast<size_t>(st.st_size), '\0');
    // A file that has become shorter since its size was taken fails here, as read() must deliver
    // all the bytes. An empty file passes and parses to a track without cues.
    if (!in || !in.read(data.data(), static_cast<std::streamsize>(data.size())))
    {
        error = "The subtitle file '" + path + "' cannot be read";
        return false;
    }
    std::string why;
    if (!ParseSubtitles(data, track, why))
    {
        error = "The subtitle file '" + path + "' cannot be used: " + why;
        return false;
    }
    return true;
}
}
