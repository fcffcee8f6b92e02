/*
 * Rasterises a line in two passes. The first decodes the text, renders each glyph and advances a
 * fractional pen, keeping the placed pixels; the second finds the box around them all and merges
 * them into one coverage image.
 */
#include "PlatformDependent/iPhonePlayer/ShellTextLine.h"

#include "Modules/TextRendering/Public/Font.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ShellTextPlacedGlyph
{
    int x, top, width, rows;
    std::vector<uint8_t> pixels;
};

// The next code point of UTF-8 `s` from `at` (a malformed byte reads as U+FFFD).
uint32_t ShellTextNextCodePoint(std::string_view s, size_t& at)
{
    // The caller guarantees `at` is inside the text. At least one byte is consumed, so a decoding
    // loop ends.
    const unsigned char lead = (unsigned char)s[at++];
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return 0xFFFD;
    // The mask keeps the lead byte's payload: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t code = extra == 0 ? lead : (lead & (0x3F >> extra));
    for (; extra > 0; --extra)
    {
        // The offending byte is not consumed, so it is read again as the start of the next
        // character.
        if (at >= s.size() || ((unsigned char)s[at] & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | ((unsigned char)s[at++] & 0x3F);
    }
    return code;
}
}

bool ZolvaRasterizeTextLine(std::string_view text, int pixelSize, int maxAdvance, ShellTextLine& line)
{
    // Reset first, so a failure leaves an empty line.
    line = ShellTextLine();
    constexpr int kShellTextMaxPixels = 256;
    if (pixelSize < 1 || pixelSize > kShellTextMaxPixels)
        return false;
    TextRendering::Font* font = TextRendering::GetDefaultFont();
    if (font == nullptr)
        return false;
    std::vector<ShellTextPlacedGlyph> glyphs;
    double pen = 0;
    bool rendered = false;
    for (size_t at = 0; at < text.size();)
    {
        const uint32_t code = ShellTextNextCodePoint(text, at);
        if (code > 0xFFFF)
            continue;
        TextRendering::RenderedGlyph glyph;
        if (!TextRendering::RenderGlyph(*font, uint16_t(code), pixelSize, 0, 1.0f, glyph))
            continue;
        // The pen stays fractional to avoid adding up rounding errors. With advances of 6.4 and a
        // limit of 20, glyphs land at 0, 6 and 13; a fourth would reach 25.6, so the line stops
        // with advance 19.
        if (pen + glyph.advance > double(maxAdvance))
            break;
        rendered = true;
        const int x = int(std::lround(pen)) + int(std::lround(glyph.vert.x));
        // A glyph without pixels still counts as rendered and moves the pen.
        if (glyph.pixels != nullptr)
        {
            ShellTextPlacedGlyph placed{x, int(std::lround(glyph.vert.y)), glyph.width, glyph.rows, {}};
            placed.pixels.resize(size_t(glyph.width) * size_t(glyph.rows));
            // Copied row by row because the source's pitch may differ from its width.
            for (int r = 0; r < glyph.rows; ++r)
                std::copy_n(glyph.pixels + size_t(r) * size_t(glyph.pitch), size_t(glyph.width), placed.pixels.data() + size_t(r) * size_t(glyph.width));
            glyphs.push_back(std::move(placed));
        }
        pen += glyph.advance;
    }
    if (!rendered)
        return false;
    line.advance = int(std::lround(pen));
    // Only blank glyphs: success with an advance but no image.
    if (glyphs.empty())
        return true;
    int left = 0, right = 0, top = 0, bottom = 0;
    bool first = true;
    for (const ShellTextPlacedGlyph& g : glyphs)
    {
        left = first ? g.x : std::min(left, g.x);
        right = first ? g.x + g.width : std::max(right, g.x + g.width);
        // Heights grow upwards here. Tops 10 and 7 with 12 and 7 rows give top 10, bottom -2,
        // height 12; the second glyph then starts at row 3.
        top = first ? g.top : std::max(top, g.top);
        bottom = first ? g.top - g.rows : std::min(bottom, g.top - g.rows);
        first = false;
    }
    line.width = right - left;
    line.height = top - bottom;
    line.originX = -left;
    line.baseline = top;
    line.coverage.assign(size_t(line.width) * size_t(line.height), 0);
    for (const ShellTextPlacedGlyph& g : glyphs)
        for (int r = 0; r < g.rows; ++r)
        {
            uint8_t* dst = line.coverage.data() + size_t(top - g.top + r) * size_t(line.width) + size_t(g.x - left);
            const uint8_t* src = g.pixels.data() + size_t(r) * size_t(g.width);
            for (int c = 0; c < g.width; ++c)
                dst[c] = std::max(dst[c], src[c]);
        }
    return true;
}
