#pragma once

// The app's tool icons, drawn by the builder: a white (or any colour) glyph on a clear ground,
// one per tool the main screen's buttons offer and one per chapter of the catalogue. A scene's texture line asks for one with
// "texture <name> width=<n> height=<n> icon=<icon name> [color=r,g,b,a]". The glyphs are made of
// round-capped strokes, discs, rings, boxes and triangles on the unit square (y up); a texel's
// alpha is the share of its 4 x 4 sample points inside the glyph, so edges stay smooth at any
// size.

#include "Runtime/Graphics/Image.h"

#include <string>
#include <vector>

namespace ContentBuilder
{
    // The icon names in a fixed order: menu, home, visibility, hide, fade, isolate, draw, callouts,
    // key, back, close, and the chapters' heart and lungs.
    const std::vector<std::string>& ToolIconNames();

    // Whether the point (u, v) of the unit square lies in the named icon's glyph; false for an
    // unknown name.
    bool ToolIconCovers(const std::string& name, float u, float v);

    // The icon's texels, rows bottom-up: colour with the glyph's coverage as alpha (times the
    // colour's own alpha), clear elsewhere. False with a message for an unknown name or a size
    // outside 1..1024.
    bool DrawToolIcon(const std::string& name, int width, int height, ColorRGBA32 colour, std::vector<ColorRGBA32>& pixels,
                      std::string* error);
}
