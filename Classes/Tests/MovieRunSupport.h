#pragma once

// What the run tests that watch the app's movie share: the bundle's movie decoded here with its
// size and rate, where the player puts its picture and the subtitle line on a phone, the width a
// line set in the player's font covers, and what a captured frame shows of it (the decoded frame
// it matches, the subtitle ink in its band and any bright pixel outside the band).

#include "Classes/Tests/CaptureRunSupport.h"
#include "Libraries/AppPlugins/SrtParser.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The subtitle label on a phone: 18-point text, one line 1.2 font sizes high, 15 points above the
// bottom of the player's view (the whole screen).
constexpr double kMovieSubtitleFont = 18, kMovieSubtitleMargin = 15;

// The columns a line set as the player sets it covers at `bright` or more: unhinted FreeType
// glyphs at `pixels`, each at the pen rounded to a whole pixel; -1 when the font cannot be read.
inline int MovieLineWidth(const std::string& text, int pixels, int bright = 160)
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

// A movie file decoded here: its frames and their times, its size and frame rate.
struct MovieFile
{
    encodedmovie::Decoded decoded;
    int width = 0, height = 0;
    double fps = 0;
};
inline bool ReadMovieFile(const std::string& path, MovieFile& movie)
{
    if (!encodedmovie::Decode(path, movie.decoded))
        return false;
    AVFormatContext* probe = nullptr;
    if (avformat_open_input(&probe, path.c_str(), nullptr, nullptr) != 0)
        return false;
    avformat_find_stream_info(probe, nullptr);
    const int stream = av_find_best_stream(probe, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream >= 0)
    {
        movie.width = probe->streams[stream]->codecpar->width;
        movie.height = probe->streams[stream]->codecpar->height;
        movie.fps = av_q2d(probe->streams[stream]->avg_frame_rate);
    }
    avformat_close_input(&probe);
    return stream >= 0 && movie.width > 0 && movie.height > 0 && movie.fps > 0;
}

// Where the player shows a movie on a screen of `width` x `height` pixels at `scale` pixels a point:
// the picture fitted into the screen, centred, and the rows of the subtitle line's band.
struct MovieLayout
{
    double scale = 1, left = 0, top = 0, bottom = 0;
    int bandY0 = 0, bandY1 = 0;
};
inline MovieLayout MovieLayoutOn(const MovieFile& movie, int width, int height, int scale)
{
    MovieLayout l;
    l.scale = std::min(double(width) / movie.width, double(height) / movie.height);
    l.top = (height - movie.height * l.scale) / 2;
    l.left = (width - movie.width * l.scale) / 2;
    l.bottom = l.top + movie.height * l.scale;
    l.bandY0 = int(std::floor(height - scale * (kMovieSubtitleMargin + 1.2 * kMovieSubtitleFont)));
    l.bandY1 = int(std::ceil(height - scale * kMovieSubtitleMargin));
    return l;
}

// What a captured frame shows of the movie: the decoded frame it matches best and by how much
// (a mean difference above 6 is not the movie), and the bright pixels (the subtitle's white text)
// below the picture: inside the band, with their columns, and outside it.
struct MovieCapture
{
    int shown = -1;
    double difference = 0;
    int bright = 0, left = 0, right = -1, stray = 0;
    bool IsMovie() const { return shown >= 0 && difference <= 6; }
};
inline MovieCapture ReadMovieCapture(const CapturedFrame& frame, const MovieFile& movie, const MovieLayout& l)
{
    MovieCapture c;
    c.shown = ClosestDecodedFrame(frame, movie.decoded.frames, movie.width, movie.height, l.left, l.top, l.scale, c.difference);
    c.left = frame.width;
    for (int y = int(std::ceil(l.bottom)) + 2; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const uint8_t* p = frame.Pixel(x, y);
            if (p[0] < 160 || p[1] < 160 || p[2] < 160)
                continue;
            if (y < l.bandY0 || y >= l.bandY1)
                ++c.stray;
            else
            {
                ++c.bright;
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
            }
        }
    return c;
}

// The widths of a track's lines at `pixels` (MovieLineWidth), in cue order.
inline std::vector<int> MovieLineWidths(const srt::SubtitleTrack& track, int pixels)
{
    std::vector<int> widths;
    for (const srt::SubtitleCue& cue : track.cues)
        widths.push_back(MovieLineWidth(cue.text, pixels));
    return widths;
}

// A capture of the movie held against the subtitles it should show (`track` with its lines'
// `widths`; none with a null track): the line's ink inside the band, centred on the screen of
// `width` pixels and as wide as the line of the cue the shown frame's time lies in, and no ink
// while that time lies outside every cue, one movie frame of slack at each cue's ends. Empty when
// the capture agrees, else what is wrong; `lineShown` says whether the band had ink.
inline std::string MovieSubtitleFault(const MovieCapture& c, const MovieFile& movie, const srt::SubtitleTrack* track, const std::vector<int>& widths,
                                      int width, bool& lineShown)
{
    lineShown = c.bright > 0;
    const double t = movie.decoded.times[size_t(c.shown)], slack = 1.0 / movie.fps;
    const std::string at = " at " + std::to_string(t) + " s";
    if (c.stray > 0)
        return "text outside the subtitle band" + at;
    int inside = -1, near = -1;
    for (size_t i = 0; track != nullptr && i < track->cues.size(); ++i)
    {
        if (t >= track->cues[i].start + slack && t < track->cues[i].end - slack)
            inside = int(i);
        if (t >= track->cues[i].start - slack && t < track->cues[i].end + slack)
            near = int(i);
    }
    if (!lineShown)
        return inside < 0 ? "" : "no subtitle" + at + ", inside cue " + std::to_string(inside);
    if (near < 0)
        return "a subtitle" + at + ", outside every cue";
    const int shownWidth = c.right - c.left + 1, middle = (c.left + c.right) / 2;
    if (size_t(near) >= widths.size() || std::abs(widths[size_t(near)] - shownWidth) > 3)
        return "a line " + std::to_string(shownWidth) + " pixels wide" + at + ", not the line of cue " + std::to_string(near);
    if (std::abs(width / 2 - middle) > 6)
        return "the line is not centred" + at;
    return "";
}

// The captures of one play of the movie, in order: how many show it, the frames they show (the
// last one, how many changes), how many of the app's screen came after it, and the faults: a
// capture that goes back in the movie or shows it again once the app's screen was back.
struct MoviePlayCaptures
{
    int shown = 0, distinct = 0, last = -1, after = 0, backwards = 0, again = 0;
    // Whether the capture shows the movie.
    bool Add(const MovieCapture& c)
    {
        if (!c.IsMovie())
        {
            after += shown > 0;
            return false;
        }
        again += after > 0;
        backwards += c.shown < last;
        distinct += c.shown != last;
        last = c.shown;
        ++shown;
        return true;
    }
};
