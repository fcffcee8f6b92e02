#include "Tools/ContentBuilder/ToolIcons.h"

#include <cmath>

namespace ContentBuilder
{
    namespace
    {
        struct IconPoint
        {
            float u, v;
        };

        // A stroke of half-width r from a to b with round caps.
        bool IconStroke(IconPoint p, IconPoint a, IconPoint b, float r)
        {
            const float dx = b.u - a.u, dy = b.v - a.v;
            const float length2 = dx * dx + dy * dy;
            float t = length2 > 0 ? ((p.u - a.u) * dx + (p.v - a.v) * dy) / length2 : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const float ex = p.u - (a.u + t * dx), ey = p.v - (a.v + t * dy);
            return ex * ex + ey * ey <= r * r;
        }

        bool IconDisc(IconPoint p, IconPoint c, float r)
        {
            const float dx = p.u - c.u, dy = p.v - c.v;
            return dx * dx + dy * dy <= r * r;
        }

        // The band between radius r - w and r around c.
        bool IconRing(IconPoint p, IconPoint c, float r, float w) { return IconDisc(p, c, r) && !IconDisc(p, c, r - w); }

        bool IconBox(IconPoint p, float u0, float v0, float u1, float v1) { return p.u >= u0 && p.u <= u1 && p.v >= v0 && p.v <= v1; }

        bool IconTriangle(IconPoint p, IconPoint a, IconPoint b, IconPoint c)
        {
            auto side = [&](IconPoint s, IconPoint e) { return (e.u - s.u) * (p.v - s.v) - (e.v - s.v) * (p.u - s.u); };
            const float d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
            const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
            return !(negative && positive);
        }

        // The inside of the ellipse about c with half-axes a (across) and b (up).
        bool IconEllipse(IconPoint p, IconPoint c, float a, float b)
        {
            const float du = (p.u - c.u) / a, dv = (p.v - c.v) / b;
            return du * du + dv * dv <= 1.0f;
        }

        // An eye: the lens between two circles (half-width 0.4, half-height 0.22 about the centre)
        // drawn as an outline, with the pupil inside.
        bool IconEye(IconPoint p)
        {
            const float radius = 0.474f, offset = 0.254f, line = 0.07f;
            const IconPoint upper{0.5f, 0.5f - offset}, lower{0.5f, 0.5f + offset};
            const bool lens = IconDisc(p, upper, radius) && IconDisc(p, lower, radius);
            const bool inner = IconDisc(p, upper, radius - line) && IconDisc(p, lower, radius - line);
            return (lens && !inner) || IconDisc(p, {0.5f, 0.5f}, 0.11f);
        }
    }

    const std::vector<std::string>& ToolIconNames()
    {
        static const std::vector<std::string> names = {"menu", "home", "visibility", "hide", "fade", "isolate",
                                                        "draw", "callouts", "key", "back", "close", "heart", "lungs"};
        return names;
    }

    bool ToolIconCovers(const std::string& name, float u, float v)
    {
        const IconPoint p{u, v};
        if (name == "menu")    // three bars
            return IconStroke(p, {0.2f, 0.3f}, {0.8f, 0.3f}, 0.06f) || IconStroke(p, {0.2f, 0.5f}, {0.8f, 0.5f}, 0.06f) ||
                   IconStroke(p, {0.2f, 0.7f}, {0.8f, 0.7f}, 0.06f);
        if (name == "home")    // a roof over a house with a door
            return IconTriangle(p, {0.12f, 0.52f}, {0.5f, 0.88f}, {0.88f, 0.52f}) ||
                   (IconBox(p, 0.24f, 0.14f, 0.76f, 0.56f) && !IconBox(p, 0.42f, 0.14f, 0.58f, 0.38f));
        if (name == "visibility")    // an open eye
            return IconEye(p);
        if (name == "hide")    // the eye struck through
            return IconEye(p) || IconStroke(p, {0.18f, 0.18f}, {0.82f, 0.82f}, 0.05f);
        if (name == "fade")    // a circle half solid, half only its outline
            return IconRing(p, {0.5f, 0.5f}, 0.38f, 0.07f) || (IconDisc(p, {0.5f, 0.5f}, 0.38f) && p.u <= 0.5f);
        if (name == "isolate")    // a solid dot inside a dashed ring
        {
            const float angle = std::atan2(v - 0.5f, u - 0.5f) * 8.0f / 3.14159265f;    // eight dashes
            const bool dash = std::fmod(angle + 16.0f, 2.0f) < 1.2f;
            return IconDisc(p, {0.5f, 0.5f}, 0.16f) || (IconRing(p, {0.5f, 0.5f}, 0.4f, 0.07f) && dash);
        }
        if (name == "draw")    // a pencil, its tip at the lower left
            return IconStroke(p, {0.3f, 0.3f}, {0.8f, 0.8f}, 0.085f) || IconTriangle(p, {0.14f, 0.14f}, {0.36f, 0.24f}, {0.24f, 0.36f});
        if (name == "callouts")    // a label box joined by a line to a point
            return IconBox(p, 0.42f, 0.56f, 0.88f, 0.84f) || IconStroke(p, {0.46f, 0.6f}, {0.22f, 0.26f}, 0.035f) ||
                   IconDisc(p, {0.22f, 0.26f}, 0.08f);
        if (name == "key")    // a ring bow, a shaft and two teeth
            return IconRing(p, {0.3f, 0.5f}, 0.2f, 0.07f) || IconStroke(p, {0.48f, 0.5f}, {0.86f, 0.5f}, 0.045f) ||
                   IconBox(p, 0.68f, 0.34f, 0.75f, 0.5f) || IconBox(p, 0.8f, 0.37f, 0.86f, 0.5f);
        if (name == "back")    // a chevron pointing left
            return IconStroke(p, {0.62f, 0.2f}, {0.36f, 0.5f}, 0.07f) || IconStroke(p, {0.36f, 0.5f}, {0.62f, 0.8f}, 0.07f);
        if (name == "close")    // a cross
            return IconStroke(p, {0.25f, 0.25f}, {0.75f, 0.75f}, 0.07f) || IconStroke(p, {0.25f, 0.75f}, {0.75f, 0.25f}, 0.07f);
        // The chapters' pictures.
        if (name == "heart")    // two lobes over a point
            return IconDisc(p, {0.34f, 0.6f}, 0.19f) || IconDisc(p, {0.66f, 0.6f}, 0.19f) ||
                   IconTriangle(p, {0.16f, 0.54f}, {0.84f, 0.54f}, {0.5f, 0.12f});
        if (name == "lungs")    // the windpipe forking into two lobes, apart at the middle
            return IconStroke(p, {0.5f, 0.88f}, {0.5f, 0.56f}, 0.045f) || IconStroke(p, {0.5f, 0.56f}, {0.38f, 0.48f}, 0.035f) ||
                   IconStroke(p, {0.5f, 0.56f}, {0.62f, 0.48f}, 0.035f) || IconEllipse(p, {0.29f, 0.4f}, 0.15f, 0.28f) ||
                   IconEllipse(p, {0.71f, 0.4f}, 0.15f, 0.28f);
        return false;
    }

    bool DrawToolIcon(const std::string& name, int width, int height, ColorRGBA32 colour, std::vector<ColorRGBA32>& pixels,
                      std::string* error)
    {
        bool known = false;
        for (const std::string& n : ToolIconNames())
            known = known || n == name;
        if (!known)
        {
            std::string list;
            for (const std::string& n : ToolIconNames())
                list += (list.empty() ? "" : ", ") + n;
            *error = "icon must be one of " + list + ", found '" + name + "'";
            return false;
        }
        if (width < 1 || width > 1024 || height < 1 || height > 1024)
        {
            *error = "an icon's size must be 1 to 1024 texels a side";
            return false;
        }
        pixels.assign((size_t)width * (size_t)height, ColorRGBA32(0, 0, 0, 0));
        constexpr int kSamples = 4;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                int inside = 0;
                for (int sy = 0; sy < kSamples; ++sy)
                    for (int sx = 0; sx < kSamples; ++sx)
                        inside += ToolIconCovers(name, (float(x) + (float(sx) + 0.5f) / float(kSamples)) / float(width),
                                                 (float(y) + (float(sy) + 0.5f) / float(kSamples)) / float(height)) ? 1 : 0;
                if (inside == 0)
                    continue;
                ColorRGBA32 texel = colour;
                texel.a = (uint8_t)((colour.a * inside + kSamples * kSamples / 2) / (kSamples * kSamples));
                pixels[(size_t)y * (size_t)width + (size_t)x] = texel;
            }
        return true;
    }
}
