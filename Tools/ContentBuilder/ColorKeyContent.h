#pragma once

// Key pictures: a part painted with a colour key. [ColorKeys] in settings.txt names, per key
// table, "<table name> = <shape list file below the source folder>". The shape list is a text file,
// one record a line ('#' starts a comment):
//
//   size <width> <height>           the picture's size in texels (1 to 4096 each; once, first)
//   ground r g b                    the colour outside every shape, bytes (default white: no region)
//   texture <name>                  the picture's resource name below "ColorKeys/"
//   key <name> r g b                a key entry and its flat colour, bytes; never black or white,
//                                   and no two within the match tolerance of each other
//   label <key> <language> <text>   the entry's label in a language (the rest of the line)
//   ellipse <key> cx cy rx ry       texel units, y up from the bottom row
//   rect <key> x0 y0 x1 y1          the texels whose centres lie in [x0, x1) x [y0, y1)
//   polygon <key> x1 y1 ... xn yn   3 to 64 corners, even-odd rule
//
// Later shapes paint over earlier ones. The builder writes the picture "ColorKeys/<texture>"
// (RGBA32, point filtered, no mipmaps) and the key table "ColorKeys/<table name>", an XML text:
//   <colorkeys><key name="N" r="0.5" g="0" b="1"><en>label</en>...</key>...</colorkeys>
// with the colours on the 0..1 scale. Any fault fails the build with the file and the line.

#include "Runtime/Graphics/Image.h"

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace ContentBuilder
{
    struct ResourceAsset;

    // The sum of the three channel differences (0..1 scale) at or under which a picked colour
    // names a key entry; two entries closer than this could not be told apart.
    constexpr float kColorKeyMatchTolerance = 0.129f;
    constexpr int kColorKeyMaxSize = 4096;
    constexpr int kColorKeyMaxCorners = 64;

    struct ColorKeyShape
    {
        enum Kind { kEllipse, kRect, kPolygon } kind = kEllipse;
        int key = 0;    // index into ColorKeyPicture::keys
        std::vector<float> numbers;
    };

    struct ColorKeyEntry
    {
        std::string name;
        ColorRGBA32 colour;
        std::vector<std::pair<std::string, std::string>> labels;    // language, text
    };

    struct ColorKeyPicture
    {
        int width = 0, height = 0;
        ColorRGBA32 ground = ColorRGBA32(255, 255, 255, 255);
        std::string texture;
        std::vector<ColorKeyEntry> keys;
        std::vector<ColorKeyShape> shapes;
    };

    // Reads a shape list; false with "<where>:<line>: <reason>" in error.
    bool ReadColorKeyPicture(std::istream& in, const std::string& where, ColorKeyPicture& out, std::string* error);
    // The colour of texel (x, y), y = 0 the bottom row: the last shape holding the texel's centre.
    ColorRGBA32 ColorKeyTexel(const ColorKeyPicture& picture, int x, int y);
    // The key table's XML text.
    std::string ColorKeyTableText(const ColorKeyPicture& picture);

    // The pictures and key tables of the [ColorKeys] section.
    bool MakeColorKeys(const std::string& sourceFolder, const std::map<std::string, std::string>& section, std::vector<ResourceAsset>& out,
                       std::string* error);
}
