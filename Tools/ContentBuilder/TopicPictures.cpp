/*
 * Draws flat-shaded, outlined pictures of a parts file's model and adds each to the resources as a
 * texture and a sprite. MakeTopicPictures takes one path and settings string at a time, has the
 * settings parsed into a request, and passes that to DrawTopicPicture. The drawing code loads the
 * shown parts as view-space triangles, fits them to the picture, fills depth, owner and light
 * buffers at twice the size, colours and outlines from those buffers, then averages down. The
 * triangles' part numbers index the parts list filled beside them, so the two lists belong
 * together.
 */
#include "Tools/ContentBuilder/TopicPictures.h"

#include "Tools/ContentBuilder/AppResources.h"
#include "Tools/ContentBuilder/PartSurfaces.h"

#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace ContentBuilder
{
namespace
{
    typedef std::array<double, 3> PictureVec;
    typedef std::array<double, 9> PictureMat;    // row by row

    // Drawn at twice the size and averaged down: smooth edges without a coverage rasteriser.
    constexpr int kPictureSupersample = 2;
    // The share of the width and height kept free on each side, so the drawing gets at most 84% of
    // either.
    constexpr double kPictureMargin = 0.08;

    std::string PictureTrim(const std::string& text)
    {
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return std::string();
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }

    // Reads exactly count finite numbers separated by commas. A further item is refused before it
    // is stored, so out is never written past count; after a failure out may hold the numbers read
    // so far.
    bool PictureNumbers(const std::string& text, double* out, size_t count)
    {
        std::stringstream list(text);
        std::string item;
        size_t read = 0;
        while (std::getline(list, item, ','))
        {
            if (read == count)
                return false;
            char* end = nullptr;
            const std::string trimmed = PictureTrim(item);
            out[read] = std::strtod(trimmed.c_str(), &end);
            // strtod stops at the first character it can't use, so "1.5x" leaves end short of the
            // text's end and is refused; it also accepts "inf" and "nan", which isfinite turns
            // away.
            if (trimmed.empty() || end != trimmed.c_str() + trimmed.size() || !std::isfinite(out[read]))
                return false;
            ++read;
        }
        return read == count;
    }

    // Blank items are dropped: "a, ,b" gives two items and "," gives none, which the show and mark
    // filters take as no filter at all.
    std::vector<std::string> PictureList(const std::string& text)
    {
        std::vector<std::string> items;
        std::stringstream list(text);
        std::string item;
        while (std::getline(list, item, ','))
            if (!(item = PictureTrim(item)).empty())
                items.push_back(item);
        return items;
    }

    // The product applied to a column vector turns it by b first and by a second.
    PictureMat PictureMultiply(const PictureMat& a, const PictureMat& b)
    {
        PictureMat m{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    m[size_t(r * 3 + c)] += a[size_t(r * 3 + k)] * b[size_t(k * 3 + c)];
        return m;
    }

    PictureVec PictureApply(const PictureMat& m, const PictureVec& v)
    {
        return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2], m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    }

    // The objects' rotation: z first, then x, then y (degrees), as the scene's objects turn.
    PictureMat PictureRotation(const double* degrees)
    {
        const double k = 3.14159265358979323846 / 180.0;
        const double cx = std::cos(degrees[0] * k), sx = std::sin(degrees[0] * k);
        const double cy = std::cos(degrees[1] * k), sy = std::sin(degrees[1] * k);
        const double cz = std::cos(degrees[2] * k), sz = std::sin(degrees[2] * k);
        const PictureMat rx{1, 0, 0, 0, cx, -sx, 0, sx, cx};
        const PictureMat ry{cy, 0, sy, 0, 1, 0, -sy, 0, cy};
        const PictureMat rz{cz, -sz, 0, sz, cz, 0, 0, 0, 1};
        // The rightmost factor acts first. With degrees 0,90,0 the point (0,0,1) goes to (1,0,0);
        // with 0,0,90 the point (1,0,0) goes to (0,1,0).
        return PictureMultiply(ry, PictureMultiply(rx, rz));
    }

    // A placement in the model's space with all parents already applied, so a child needs only its
    // direct parent's node.
    struct PictureNode
    {
        PictureMat rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
        PictureVec position{0, 0, 0};
    };

    struct PictureTriangle
    {
        PictureVec a, b, c;    // view space: u right, v up, d away from the viewer
        // Index into the parts list; the owner buffer carries it on to the colouring step.
        int part = 0;
    };

    struct PicturePart
    {
        std::string key;
        ColorRGBA32 colour;
        // False for a part outside a non-empty mark list; such a part is drawn paler.
        bool marked = true;
    };

    bool PictureStartsWithAny(const std::string& key, const std::vector<std::string>& prefixes)
    {
        for (const std::string& prefix : prefixes)
            if (key.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    // The third component is the distance away from the viewer, so a smaller value is nearer,
    // which the depth test relies on. The front view keeps the point as it is, and the back view
    // turns it half round the y axis: (1, 2, 3) becomes (-1, 2, -3).
    PictureVec PictureToView(const std::string& view, const PictureVec& p)
    {
        if (view == "back")
            return {-p[0], p[1], -p[2]};
        if (view == "left")
            return {p[2], p[1], p[0]};
        if (view == "right")
            return {-p[2], p[1], -p[0]};
        return p;
    }

    // The parts file's shown parts as view-space triangles.
    bool PictureReadParts(const std::string& sourceFolder, const TopicPictureRequest& request, std::vector<PicturePart>& parts,
                          std::vector<PictureTriangle>& triangles, std::string* error)
    {
        std::ifstream in(sourceFolder + "/" + request.partsFile, std::ios::binary);
        if (!in)
        {
            *error = "the parts file " + request.partsFile + " is missing";
            return false;
        }
        // Filled as the lines are read, so a material or a parent has to stand above the lines
        // that use it.
        std::map<std::string, PictureNode> nodes;
        std::map<std::string, std::array<double, 4>> materials;
        std::string line;
        int number = 0;
        while (std::getline(in, line))
        {
            ++number;
            line = PictureTrim(line);
            if (line.empty() || line[0] == '#')
                continue;
            const std::string where = request.partsFile + ":" + std::to_string(number) + ": ";
            std::istringstream words(line);
            std::string keyword, name, word;
            words >> keyword >> name;
            std::map<std::string, std::string> settings;
            while (words >> word)
            {
                const size_t equals = word.find('=');
                if (equals == std::string::npos || equals == 0)
                {
                    *error = where + "'" + word + "' is not key=value";
                    return false;
                }
                settings[word.substr(0, equals)] = word.substr(equals + 1);
            }
            // Hands out a setting and removes it from the map. What is left after the common keys
            // are taken goes to TessellatePartSurface as the surface's own settings, so a new
            // common key must be taken before that call.
            auto take = [&settings](const char* key, const char* fallback) {
                auto found = settings.find(key);
                std::string value = found == settings.end() ? std::string(fallback) : found->second;
                if (found != settings.end())
                    settings.erase(found);
                return value;
            };
            if (keyword == "material")
            {
                // White and opaque unless the text has a colon: the part before the colon is
                // ignored and the four numbers after it are the colour.
                std::array<double, 4> colour{1, 1, 1, 1};
                const std::string text = take("color", "");
                const size_t colon = text.find(':');
                if (colon != std::string::npos && !PictureNumbers(text.substr(colon + 1), colour.data(), 4))
                {
                    *error = where + "the material's colour is not r,g,b,a";
                    return false;
                }
                materials[name] = colour;
                continue;
            }
            if (keyword != "group" && keyword != "part")
            {
                *error = where + "expected a material, group or part line";
                return false;
            }
            double position[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
            if (!PictureNumbers(take("pos", "0,0,0"), position, 3) || !PictureNumbers(take("rot", "0,0,0"), angles, 3))
            {
                *error = where + "pos and rot take three finite numbers";
                return false;
            }
            PictureNode node;
            const std::string parent = take("parent", "");
            // With no parent, or one not read so far, the line is placed directly in the model's
            // space.
            const PictureNode above = parent.empty() || nodes.count(parent) == 0 ? PictureNode() : nodes[parent];
            node.rotation = PictureMultiply(above.rotation, PictureRotation(angles));
            // The offset is given in the parent's axes, so it is turned by the parent's rotation
            // but not by the line's own.
            const PictureVec offset = PictureApply(above.rotation, {position[0], position[1], position[2]});
            node.position = {above.position[0] + offset[0], above.position[1] + offset[1], above.position[2] + offset[2]};
            // Stored before the show filter below, and for parts as well as groups, so that
            // children of a part that is not drawn still find their place.
            nodes[name] = node;
            if (keyword == "group")
                continue;
            const std::string surface = take("surface", ""), material = take("material", "");
            const auto colour = materials.find(material);
            if (colour == materials.end())
            {
                *error = where + "the part '" + name + "' uses the material '" + material + "', which is not made above it";
                return false;
            }
            // The filters compare against the text after the first '~', or the whole name without
            // one: "a~b" is matched as "b".
            const size_t tilde = name.find('~');
            const std::string key = tilde == std::string::npos ? name : name.substr(tilde + 1);
            // A part is either drawn opaque or left out: alpha below 0.5 drops it, and any other
            // alpha is ignored. An empty show list lets every other part through.
            if (colour->second[3] < 0.5 || (!request.show.empty() && !PictureStartsWithAny(key, request.show)))
                continue;
            std::string model;
            if (!TessellatePartSurface(surface, settings, where, model, error))
                return false;
            PicturePart part;
            part.key = key;
            part.colour = ColorRGBA32(uint8_t(std::lround(colour->second[0] * 255)), uint8_t(std::lround(colour->second[1] * 255)),
                                      uint8_t(std::lround(colour->second[2] * 255)), 255);
            part.marked = request.mark.empty() || PictureStartsWithAny(key, request.mark);
            parts.push_back(part);
            // Starts anew for each part, as the indices in a tessellated model count from 0 within
            // that part.
            std::vector<PictureVec> vertices;
            std::istringstream records(model);
            std::string record;
            while (std::getline(records, record))
            {
                std::istringstream fields(record);
                std::string kind;
                fields >> kind;
                if (kind == "v")
                {
                    PictureVec v{};
                    fields >> v[0] >> v[1] >> v[2];
                    const PictureVec turned = PictureApply(node.rotation, v);
                    vertices.push_back(PictureToView(request.view, {turned[0] + node.position[0], turned[1] + node.position[1], turned[2] + node.position[2]}));
                }
                else if (kind == "i")
                {
                    size_t a = 0, b = 0, c = 0;
                    fields >> a >> b >> c;
                    // Indices are checked against the vertices read so far, so a triangle takes
                    // effect only when its vertices come before it.
                    if (a < vertices.size() && b < vertices.size() && c < vertices.size())
                        triangles.push_back({vertices[a], vertices[b], vertices[c], int(parts.size()) - 1});
                }
            }
        }
        // The fit to the picture needs at least one triangle; without one the bounds would keep
        // their starting extremes.
        if (triangles.empty())
        {
            *error = request.partsFile + ": no part of it is drawn (show=" + (request.show.empty() ? std::string("all") : request.show.front()) + ")";
            return false;
        }
        return true;
    }
}

bool ReadTopicPictureRequest(const std::string& settings, TopicPictureRequest& out, std::string* error)
{
    std::istringstream words(settings);
    std::string word;
    // Records that a size was given, so the closing check doesn't depend on what width and height
    // held before.
    bool sized = false;
    while (words >> word)
    {
        // Words are split at white space, so a value can't contain a space. A word without '='
        // counts as a key with an empty value, and a repeated key replaces the earlier value.
        const size_t equals = word.find('=');
        const std::string key = equals == std::string::npos ? word : word.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
        if (key == "parts")
        {
            if (value.empty() || value.find("..") != std::string::npos || value[0] == '/')
            {
                *error = "parts= must name a file below the source folder, found '" + value + "'";
                return false;
            }
            out.partsFile = value;
        }
        else if (key == "size")
        {
            double size[2] = {0, 0};
            // The numbers are parsed as doubles, so the floor comparison is what refuses a size
            // such as 12.5.
            if (!PictureNumbers(value, size, 2) || size[0] < 1 || size[1] < 1 || size[0] > kTopicPictureMaxSize || size[1] > kTopicPictureMaxSize ||
                size[0] != std::floor(size[0]) || size[1] != std::floor(size[1]))
            {
                *error = "size= is <width>,<height> in whole texels from 1 to " + std::to_string(kTopicPictureMaxSize) + ", found '" + value + "'";
                return false;
            }
            out.width = int(size[0]);
            out.height = int(size[1]);
            sized = true;
        }
        else if (key == "view")
        {
            if (value != "front" && value != "back" && value != "left" && value != "right")
            {
                *error = "view= is front, back, left or right, found '" + value + "'";
                return false;
            }
            out.view = value;
        }
        else if (key == "show")
            out.show = PictureList(value);
        else if (key == "mark")
            out.mark = PictureList(value);
        else if (key == "ground")
        {
            double c[3] = {0, 0, 0};
            if (!PictureNumbers(value, c, 3) || c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] > 1 || c[1] > 1 || c[2] > 1)
            {
                *error = "ground= is r,g,b from 0 to 1, found '" + value + "'";
                return false;
            }
            out.ground = ColorRGBA32(uint8_t(std::lround(c[0] * 255)), uint8_t(std::lround(c[1] * 255)), uint8_t(std::lround(c[2] * 255)), 255);
        }
        else
        {
            *error = "unknown setting '" + key + "'";
            return false;
        }
    }
    if (out.partsFile.empty() || !sized)
    {
        *error = "a picture needs parts= and size=";
        return false;
    }
    return true;
}

bool DrawTopicPicture(const std::string& sourceFolder, const TopicPictureRequest& request, std::vector<ColorRGBA32>& pixels, std::string* error)
{
    std::vector<PicturePart> parts;
    std::vector<PictureTriangle> triangles;
    if (!PictureReadParts(sourceFolder, request, parts, triangles, error))
        return false;
    // The bounds start inverted, so the first point replaces all four.
    double minU = std::numeric_limits<double>::max(), maxU = -minU, minV = minU, maxV = -minU;
    for (const PictureTriangle& t : triangles)
        for (const PictureVec* p : {&t.a, &t.b, &t.c})
        {
            minU = std::min(minU, (*p)[0]);
            maxU = std::max(maxU, (*p)[0]);
            minV = std::min(minV, (*p)[1]);
            maxV = std::max(maxV, (*p)[1]);
        }
    const int w = request.width * kPictureSupersample, h = request.height * kPictureSupersample;
    // One scale for both axes, the drawn parts centred inside the margin.
    const double spanU = std::max(maxU - minU, 1e-6), spanV = std::max(maxV - minV, 1e-6);
    const double scale = std::min(double(w) * (1 - 2 * kPictureMargin) / spanU, double(h) * (1 - 2 * kPictureMargin) / spanV);
    // Places the middle of the bounds at the middle of the picture. v grows with y, so row 0 is
    // the bottom row.
    const double originU = double(w) * 0.5 - (minU + maxU) * 0.5 * scale, originV = double(h) * 0.5 - (minV + maxV) * 0.5 * scale;
    std::vector<double> depth(size_t(w) * size_t(h), std::numeric_limits<double>::max());
    // -1 marks ground; any other value is an index into parts. All three buffers are written
    // together when a triangle wins a texel, so they describe the same surface.
    std::vector<int> owner(size_t(w) * size_t(h), -1);
    std::vector<float> light(size_t(w) * size_t(h), 0.0f);
    // Unit vector from the surface towards the light in view space: to the left, up and, as z is
    // negative, on the viewer's side. The light therefore stays with the viewer whichever view is
    // drawn.
    const PictureVec toLight = [] {
        const double x = -0.35, y = 0.55, z = -1.0, n = std::sqrt(x * x + y * y + z * z);
        return PictureVec{x / n, y / n, z / n};
    }();
    for (const PictureTriangle& t : triangles)
    {
        const double ax = originU + t.a[0] * scale, ay = originV + t.a[1] * scale;
        const double bx = originU + t.b[0] * scale, by = originV + t.b[1] * scale;
        const double cx = originU + t.c[0] * scale, cy = originV + t.c[1] * scale;
        // Twice the signed area in texels. Its sign follows the winding, and dividing by it below
        // makes the weights positive inside the triangle for either winding. A triangle seen
        // edge-on covers nothing and is skipped before that division.
        const double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        if (std::fabs(area) < 1e-12)
            continue;
        // Lit on both sides: the face turned towards the viewer.
        const PictureVec e1{t.b[0] - t.a[0], t.b[1] - t.a[1], t.b[2] - t.a[2]}, e2{t.c[0] - t.a[0], t.c[1] - t.a[1], t.c[2] - t.a[2]};
        PictureVec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1e-12)
            continue;
        // A normal with positive z points away from the viewer, so it is flipped, and the winding
        // of the surface doesn't matter for the light. The length stays valid, since negating does
        // not change it.
        if (n[2] > 0)
            n = {-n[0], -n[1], -n[2]};
        // One value for the whole triangle: 0.4 when it is turned away from the light, rising to 1
        // when it faces it directly.
        const float lit = float(0.4 + 0.6 * std::max(0.0, (n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2]) / length));
        // The triangle's bounding box, cut to the buffer so that the writes below stay inside it.
        const int x0 = std::max(0, int(std::floor(std::min({ax, bx, cx})))), x1 = std::min(w - 1, int(std::ceil(std::max({ax, bx, cx}))));
        const int y0 = std::max(0, int(std::floor(std::min({ay, by, cy})))), y1 = std::min(h - 1, int(std::ceil(std::max({ay, by, cy}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                const double px = x + 0.5, py = y + 0.5;
                // wa, wb and wc are the shares of the three corners at the texel's centre and sum
                // to 1; a negative one means the centre lies outside. Centres exactly on an edge
                // count as inside, so neighbouring triangles leave no gap there.
                const double wa = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
                const double wb = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
                const double wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                // Plain linear interpolation is exact here, because the projection is parallel and
                // has no perspective.
                const double d = wa * t.a[2] + wb * t.b[2] + wc * t.c[2];
                const size_t at = size_t(y) * size_t(w) + size_t(x);
                // Parts need no sorting, as the nearest surface wins; at equal depth the triangle
                // drawn first keeps the texel.
                if (d < depth[at])
                {
                    depth[at] = d;
                    owner[at] = t.part;
                    light[at] = lit;
                }
            }
    }
    // Each texel's colour; a texel whose neighbour shows another part (or the ground) is outline.
    std::vector<std::array<int, 3>> big(size_t(w) * size_t(h));
    // Two texels of the enlarged buffer, about one texel of the finished picture.
    const int outline = kPictureSupersample;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            const int part = owner[at];
            // Ground is never turned into outline, so the line lies wholly inside the part's own
            // shape. Where two parts meet, both sides draw it.
            if (part < 0)
            {
                big[at] = {request.ground.r, request.ground.g, request.ground.b};
                continue;
            }
            bool edge = false;
            for (int dy = -outline; dy <= outline && !edge; ++dy)
                for (int dx = -outline; dx <= outline && !edge; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    // The tests for the picture's border come first, as they keep the owner lookup
                    // within the buffer. A part that reaches the border is outlined there too.
                    edge = nx < 0 || ny < 0 || nx >= w || ny >= h || owner[size_t(ny) * size_t(w) + size_t(nx)] != part;
                }
            if (edge)
            {
                big[at] = {40, 34, 36};
                continue;
            }
            const PicturePart& p = parts[size_t(part)];
            std::array<int, 3> c{p.colour.r, p.colour.g, p.colour.b};
            // Mixes one quarter of the part's colour with three quarters of a light grey, so a
            // channel of 0 becomes 168 and one of 255 becomes 232. The light is applied
            // afterwards, so unmarked parts keep their shading.
            if (!p.marked)
                for (int& channel : c)
                    channel = (channel + 3 * 225) / 4;
            for (int& channel : c)
                channel = std::min(255, int(std::lround(channel * light[at])));
            big[at] = c;
        }
    pixels.assign(size_t(request.width) * size_t(request.height), ColorRGBA32(0, 0, 0, 255));
    for (int y = 0; y < request.height; ++y)
        for (int x = 0; x < request.width; ++x)
        {
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < kPictureSupersample; ++sy)
                for (int sx = 0; sx < kPictureSupersample; ++sx)
                {
                    const auto& c = big[size_t(y * kPictureSupersample + sy) * size_t(w) + size_t(x * kPictureSupersample + sx)];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[size_t(k)];
                }
            // Adding n / 2 rounds to nearest: two outline samples of 40 and two ground samples of
            // 255 sum to 590, and (590 + 2) / 4 gives 148.
            const int n = kPictureSupersample * kPictureSupersample;
            pixels[size_t(y) * size_t(request.width) + size_t(x)] =
                ColorRGBA32(uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n), uint8_t((sum[2] + n / 2) / n), 255);
        }
    return true;
}

// Works through the section in path order, since it is a std::map, and stops at the first failure;
// out then still holds the assets made for earlier paths.
bool MakeTopicPictures(const std::string& sourceFolder, const std::map<std::string, std::string>& section, std::vector<ResourceAsset>& out,
                       std::string* error)
{
    for (const auto& [path, settings] : section)
    {
        // The cast to unsigned char is needed because isalnum is undefined for negative char
        // values.
        const bool named = !path.empty() && path.find("..") == std::string::npos && path[0] != '/' &&
                           std::all_of(path.begin(), path.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/'; });
        TopicPictureRequest request;
        // Both the message and the failure signal: DrawTopicPicture's result is not looked at, so
        // an error path in the drawing code has to leave a text here to be noticed.
        std::string reason;
        std::vector<ColorRGBA32> pixels;
        if (!named)
            reason = "the resource path must be [A-Za-z0-9_./-] without \"..\"";
        else if (ReadTopicPictureRequest(settings, request, &reason))
            DrawTopicPicture(sourceFolder, request, pixels, &reason);
        if (!reason.empty())
        {
            *error = "[TopicPictures] " + path + ": " + reason;
            return false;
        }
        Texture2D* texture = CreateObjectFromCode<Texture2D>();
        if (!texture->InitTexture(request.width, request.height, TextureFormat::RGBA32, kTexFlagDontInitializePixels, 1, 1))
        {
            // The texture is not in out yet, so nothing else would release it.
            DestroySingleObject(texture);
            *error = "[TopicPictures] " + path + ": the picture could not be made";
            return false;
        }
        // The texture was created without initialised pixels, so this call provides its content.
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        // The objects are named after the last part of the path, so "a/b" gives "b".
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        texture->SetName(name.c_str());
        out.push_back({path, texture});
        Sprite* sprite = CreateObjectFromCode<Sprite>();
        sprite->SetName(name.c_str());
        sprite->Initialize(texture);
        // Texture and sprite share one resource path and differ by type; the sprite is built on
        // the texture added just before it.
        out.push_back({path, sprite});
    }
    return true;
}
}
