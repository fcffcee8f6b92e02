#pragma once

// A line of text rasterised in the engine's built-in font, for shell pictures drawn outside the
// engine's rendering (the movie player's subtitles while the engine is paused). Main thread.

#include <cstdint>
#include <string_view>
#include <vector>

struct ShellTextLine
{
    // 8-bit coverage, `width` x `height`, rows top to bottom.
    std::vector<uint8_t> coverage;
    int width = 0, height = 0;
    // The pen's start: column `originX`, baseline on row `baseline` (both may lie outside).
    int originX = 0, baseline = 0;
    // Where the pen ends, from `originX`, in pixels.
    int advance = 0;
};

// The UTF-8 `text` at `pixelSize` pixels: each glyph at the pen rounded to a whole pixel, its
// coverage as the font's rasteriser gives it (overlaps keep the larger value). Characters outside
// the 16-bit range, and those no face has, are skipped. The line stops before the first glyph
// whose pen would pass `maxAdvance` pixels, so a long text costs no more than the room it has.
// False (nothing drawn) when no glyph fits or could be rendered (an empty text, the built-in
// font or its rasteriser missing), or the size is not within 1 to 256 pixels.
bool ZolvaRasterizeTextLine(std::string_view text, int pixelSize, int maxAdvance, ShellTextLine& line);
