/*
 * Turns line-based text descriptions of coloured regions into pairs of assets: a texture with each
 * region painted in its key's flat colour, and an XML table giving the keys' colours and labels.
 * MakeColorKeys drives the work for each table: ReadColorKeyPicture parses and checks the file,
 * ColorKeyTexel paints the texels, and ColorKeyTableText writes the table. The painting code
 * relies on checks made while parsing, such as valid key indices and radii above 0, so a picture
 * built some other way must keep the same rules.
 */
#include "Tools/ContentBuilder/ColorKeyContent.h"

#include "Tools/ContentBuilder/AppResources.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ContentBuilder
{
namespace
{
    // Accepted names go unescaped into the XML, as attribute values or, for a label's language, as
    // element names, so widening this character set means escaping them there.
    bool ColorKeyWord(const std::string& name)
    {
        if (name.empty() || name.size() > 64)
            return false;
        for (char c : name)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
                return false;
        return true;
    }

    bool ColorKeyNumber(const std::string& word, float& out)
    {
        char* end = nullptr;
        out = std::strtof(word.c_str(), &end);
        // The whole word must be consumed: "12x" stops at the x and fails. An empty word also
        // leaves end on the terminator, hence its own test, and "1e99" overflows to infinity and
        // is refused.
        return !word.empty() && end != nullptr && *end == '\0' && std::isfinite(out);
    }

    bool ColorKeyByte(const std::string& word, uint8_t& out)
    {
        float v = 0;
        // The range and whole-number tests come before the cast, so "12.5", "-1" and "256" fail
        // and leave out unchanged.
        if (!ColorKeyNumber(word, v) || v < 0 || v > 255 || v != std::floor(v))
            return false;
        out = static_cast<uint8_t>(v);
        return true;
    }

    // Sum of the three channel differences on a 0 to 1 scale, so the result runs from 0 to 3;
    // alpha is ignored. (10,0,0) against (0,5,0) gives 15/255, about 0.059.
    float ColorKeyDistance(ColorRGBA32 a, ColorRGBA32 b)
    {
        return (std::fabs(float(a.r) - float(b.r)) + std::fabs(float(a.g) - float(b.g)) + std::fabs(float(a.b) - float(b.b))) / 255.0f;
    }

    bool ColorKeyInside(const ColorKeyShape& shape, float px, float py)
    {
        const std::vector<float>& n = shape.numbers;
        switch (shape.kind)
        {
            case ColorKeyShape::kEllipse:
            {
                // The numbers are centre x, centre y, radius x, radius y. The parser refuses radii
                // of 0 or less, which keeps these divisions defined.
                const float dx = (px - n[0]) / n[2], dy = (py - n[1]) / n[3];
                return dx * dx + dy * dy <= 1.0f;
            }
            case ColorKeyShape::kRect:
                // The low edges are inside and the high edges outside, so two rects sharing an
                // edge never both claim a point. A rect whose second corner is not beyond its
                // first covers nothing.
                return px >= n[0] && px < n[2] && py >= n[1] && py < n[3];
            case ColorKeyShape::kPolygon:
            {
                bool inside = false;
                const size_t corners = n.size() / 2;
                // Even-odd test: each edge crossed to the right of the point flips the result. j
                // trails i and starts at the last corner, which closes the outline.
                for (size_t i = 0, j = corners - 1; i < corners; j = i++)
                {
                    const float xi = n[2 * i], yi = n[2 * i + 1], xj = n[2 * j], yj = n[2 * j + 1];
                    // A horizontal edge fails the first test, so yj - yi is never 0 in the
                    // division. For the triangle (0,0) (4,0) (0,4) and the point (0.5,0.5), only
                    // the slanted edge counts, crossing at x = 3.5, so the point is inside.
                    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                        inside = !inside;
                }
                return inside;
            }
        }
        return false;
    }

    std::string ColorKeyEscaped(const std::string& text)
    {
        std::string out;
        for (char c : text)
        {
            switch (c)
            {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                default: out += c;
            }
        }
        return out;
    }

    // Nine significant digits are enough to bring a float back exactly; 128 becomes 0.501960784
    // and 255 becomes 1.
    std::string ColorKeyChannel(uint8_t value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", double(value) / 255.0);
        return text;
    }
}

// Stops at the first bad line and returns false with the place and reason in error, which must not
// be null; out may then be partly filled. The size must come first, and a key before the labels
// and shapes that name it.
bool ReadColorKeyPicture(std::istream& in, const std::string& where, ColorKeyPicture& out, std::string* error)
{
    out = ColorKeyPicture();
    // Maps a key's name to its position in out.keys. Positions stay valid when the vector grows,
    // where pointers would not.
    std::map<std::string, int> keyIndex;
    std::string line;
    int number = 0;
    // number is captured by reference, so a failure reports the line being read, or the last line
    // read for the checks after the loop.
    auto fail = [&](const std::string& reason) {
        *error = where + ":" + std::to_string(number) + ": " + reason;
        return false;
    };
    while (std::getline(in, line))
    {
        ++number;
        // Word splitting would skip a carriage return anyway, but a label's text is taken from the
        // raw line and trimmed only of spaces and tabs, so it would keep one.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t hash = line.find('#');
        // A label's text may hold no '#': the comment rule is the same for every line.
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind))
            continue;
        std::vector<std::string> rest;
        for (std::string w; words >> w;)
            rest.push_back(w);
        // A width of 0 means no size has been read yet, which works because the size record
        // refuses anything below 1.
        if (kind != "size" && out.width == 0)
            return fail("the first record must be 'size <width> <height>'");
        if (kind == "size")
        {
            float w = 0, h = 0;
            if (out.width != 0)
                return fail("a second size");
            if (rest.size() != 2 || !ColorKeyNumber(rest[0], w) || !ColorKeyNumber(rest[1], h) || w < 1 || h < 1 || w > kColorKeyMaxSize ||
                h > kColorKeyMaxSize || w != std::floor(w) || h != std::floor(h))
                return fail("the size must be two whole numbers from 1 to " + std::to_string(kColorKeyMaxSize));
            out.width = int(w);
            out.height = int(h);
        }
        else if (kind == "ground")
        {
            if (rest.size() != 3 || !ColorKeyByte(rest[0], out.ground.r) || !ColorKeyByte(rest[1], out.ground.g) || !ColorKeyByte(rest[2], out.ground.b))
                return fail("the ground must be 'ground r g b' with bytes 0 to 255");
        }
        else if (kind == "texture")
        {
            if (rest.size() != 1 || !ColorKeyWord(rest[0]))
                return fail("the texture must be one name of letters, digits, '_' and '-'");
            out.texture = rest[0];
        }
        else if (kind == "key")
        {
            ColorKeyEntry entry;
            entry.colour = ColorRGBA32(0, 0, 0, 255);
            if (rest.size() != 4 || !ColorKeyWord(rest[0]) || !ColorKeyByte(rest[1], entry.colour.r) || !ColorKeyByte(rest[2], entry.colour.g) ||
                !ColorKeyByte(rest[3], entry.colour.b))
                return fail("a key must be 'key <name> r g b' with bytes 0 to 255");
            entry.name = rest[0];
            if (keyIndex.count(entry.name) != 0)
                return fail("the key '" + entry.name + "' is given twice");
            const ColorRGBA32 black(0, 0, 0, 255), white(255, 255, 255, 255);
            // Only exact black and white are refused here; the tolerance applies between keys.
            if (ColorKeyDistance(entry.colour, black) == 0 || ColorKeyDistance(entry.colour, white) == 0)
                return fail("the key '" + entry.name + "' is black or white, which stand for no region");
            // Compares the new key with each earlier one, so any two accepted keys differ by more
            // than the tolerance.
            for (const ColorKeyEntry& other : out.keys)
                if (ColorKeyDistance(entry.colour, other.colour) <= kColorKeyMatchTolerance)
                    return fail("the keys '" + other.name + "' and '" + entry.name + "' have colours a tap cannot tell apart");
            // Taken before the push, the current count is the index the new entry will get.
            keyIndex[entry.name] = int(out.keys.size());
            out.keys.push_back(entry);
        }
        else if (kind == "label")
        {
            // Requiring three words guarantees some text after the language, so the trimming below
            // always finds a first and last character.
            if (rest.size() < 3 || keyIndex.count(rest[0]) == 0 || !ColorKeyWord(rest[1]))
                return fail("a label must be 'label <key given before> <language> <text>'");
            // The text is the rest of the line after the language, with its inner spaces.
            std::istringstream again(line);
            // Drops the record word, the key and the language; the line "label a en  Deep  red "
            // then leaves "Deep  red".
            std::string skip;
            again >> skip >> skip >> skip;
            std::string text;
            std::getline(again, text);
            const size_t first = text.find_first_not_of(" \t");
            const size_t last = text.find_last_not_of(" \t");
            text = text.substr(first, last - first + 1);
            ColorKeyEntry& entry = out.keys[size_t(keyIndex[rest[0]])];
            for (const auto& label : entry.labels)
                if (label.first == rest[1])
                    return fail("the key '" + rest[0] + "' has a second '" + rest[1] + "' label");
            entry.labels.emplace_back(rest[1], text);
        }
        else if (kind == "ellipse" || kind == "rect" || kind == "polygon")
        {
            ColorKeyShape shape;
            shape.kind = kind == "ellipse" ? ColorKeyShape::kEllipse : kind == "rect" ? ColorKeyShape::kRect : ColorKeyShape::kPolygon;
            if (rest.empty() || keyIndex.count(rest[0]) == 0)
                return fail("the " + kind + " names no key given before");
            shape.key = keyIndex[rest[0]];
            for (size_t i = 1; i < rest.size(); ++i)
            {
                float v = 0;
                if (!ColorKeyNumber(rest[i], v))
                    return fail("'" + rest[i] + "' is not a finite number");
                shape.numbers.push_back(v);
            }
            const size_t count = shape.numbers.size();
            if (shape.kind == ColorKeyShape::kEllipse && (count != 4 || shape.numbers[2] <= 0 || shape.numbers[3] <= 0))
                return fail("an ellipse is 'ellipse <key> cx cy rx ry' with radii above 0");
            if (shape.kind == ColorKeyShape::kRect && count != 4)
                return fail("a rect is 'rect <key> x0 y0 x1 y1'");
            // Seven numbers fail as an incomplete pair, and four as only two corners.
            if (shape.kind == ColorKeyShape::kPolygon && (count % 2 != 0 || count < 6 || count > 2 * size_t(kColorKeyMaxCorners)))
                return fail("a polygon has 3 to " + std::to_string(kColorKeyMaxCorners) + " corners, x y each");
            // File order is kept because it decides which shape shows where several overlap.
            out.shapes.push_back(shape);
        }
        else
            return fail("unknown record '" + kind + "'");
    }
    // Any other first record has already failed, so this means the input held nothing but blank
    // lines and comments.
    if (out.width == 0)
        return fail("the list is empty");
    if (out.texture.empty())
        return fail("the list names no texture");
    if (out.keys.empty())
        return fail("the list has no key");
    return true;
}

ColorRGBA32 ColorKeyTexel(const ColorKeyPicture& picture, int x, int y)
{
    // Shapes are tested at the texel's centre: a rect from x 0 to 2 takes the centres 0.5 and 1.5
    // but not 2.5, so it covers exactly two columns.
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    ColorRGBA32 c = picture.ground;
    // There is no early exit: the last shape containing the point wins, and each texel gets one
    // unmixed colour.
    for (const ColorKeyShape& shape : picture.shapes)
        if (ColorKeyInside(shape, px, py))
            c = picture.keys[size_t(shape.key)].colour;
    c.a = 255;
    return c;
}

std::string ColorKeyTableText(const ColorKeyPicture& picture)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<colorkeys>\n";
    for (const ColorKeyEntry& key : picture.keys)
    {
        text += "  <key name=\"" + key.name + "\" r=\"" + ColorKeyChannel(key.colour.r) + "\" g=\"" + ColorKeyChannel(key.colour.g) + "\" b=\"" +
                ColorKeyChannel(key.colour.b) + "\">";
        for (const auto& label : key.labels)
            text += "<" + label.first + ">" + ColorKeyEscaped(label.second) + "</" + label.first + ">";
        text += "</key>\n";
    }
    text += "</colorkeys>\n";
    return text;
}

// Appends a texture and then its table to out for each section entry, in order of table name. A
// failure ends the run, and pairs added before it stay in out.
bool MakeColorKeys(const std::string& sourceFolder, const std::map<std::string, std::string>& section, std::vector<ResourceAsset>& out,
                   std::string* error)
{
    for (const auto& [table, file] : section)
    {
        if (!ColorKeyWord(table) || file.empty() || file.find("..") != std::string::npos || file[0] == '/')
        {
            *error = "[ColorKeys] " + table + ": the table name must be [A-Za-z0-9_-] and the file a path below the source folder";
            return false;
        }
        std::ifstream in(sourceFolder + "/" + file, std::ios::binary);
        if (!in)
        {
            *error = "[ColorKeys] " + table + ": the file " + file + " is missing";
            return false;
        }
        ColorKeyPicture picture;
        if (!ReadColorKeyPicture(in, file, picture, error))
            return false;
        Texture2D* texture = CreateObjectFromCode<Texture2D>();
        ImageRef pixels;
        // The image reference is asked for only once the texture is initialised. On failure the
        // texture is not yet in out, so it is destroyed here.
        if (!texture->InitTexture(picture.width, picture.height, TextureFormat::RGBA32, kTexFlagDontInitializePixels, 1, 1) ||
            !texture->GetWriteImageReference(&pixels, 0, 0))
        {
            DestroySingleObject(texture);
            *error = "[ColorKeys] " + table + ": the picture could not be made";
            return false;
        }
        for (int y = 0; y < picture.height; ++y)
        {
            // Rows are stepped by rowBytes rather than 4 * width, so any padding at a row's end is
            // respected.
            uint8_t* row = pixels.data + static_cast<ptrdiff_t>(y) * pixels.rowBytes;
            for (int x = 0; x < picture.width; ++x)
            {
                const ColorRGBA32 c = ColorKeyTexel(picture, x, y);
                row[4 * x + 0] = c.r;
                row[4 * x + 1] = c.g;
                row[4 * x + 2] = c.b;
                row[4 * x + 3] = c.a;
            }
        }
        // Point filtering: a region's edge never blends into a colour of no region.
        texture->SetFilterMode(kTexFilterNearest);
        // The texture is named by the file's own texture record, while the text asset takes the
        // section's table name.
        texture->SetName(picture.texture.c_str());
        out.push_back({"ColorKeys/" + picture.texture, texture});
        TextAsset* asset = CreateObjectFromCode<TextAsset>();
        asset->SetName(table.c_str());
        asset->SetText(core::string(ColorKeyTableText(picture).c_str()));
        out.push_back({"ColorKeys/" + table, asset});
    }
    return true;
}
}
