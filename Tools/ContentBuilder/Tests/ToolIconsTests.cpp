// The tool icons: each glyph's landmarks (a point that must be ink, one that must be ground, and
// the point that tells it from its nearest neighbour), smooth edges, distinct pictures, the colour's
// alpha, and the refusals at the size limits and for an unknown name.

#include "Tools/ContentBuilder/ToolIcons.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ToolIconsTests
{
constexpr int kIconTestSize = 64;

std::vector<ColorRGBA32> IconTestDraw(const std::string& name, ColorRGBA32 colour = ColorRGBA32(255, 255, 255, 255))
{
    std::vector<ColorRGBA32> pixels;
    std::string error;
    EXPECT_TRUE(ContentBuilder::DrawToolIcon(name, kIconTestSize, kIconTestSize, colour, pixels, &error)) << name << ": " << error;
    return pixels;
}

// The alpha of the texel holding (u, v) of the unit square, y up.
int IconTestAlpha(const std::vector<ColorRGBA32>& pixels, float u, float v)
{
    const int x = int(u * float(kIconTestSize)), y = int(v * float(kIconTestSize));
    return pixels[size_t(y) * kIconTestSize + size_t(x)].a;
}

TEST(ToolIcons, EachGlyphHasItsLandmarksInkWhereItsShapeIsGroundElsewhere)
{
    const struct
    {
        const char* name;
        float inkU, inkV, groundU, groundV;
    } cases[] = {
        {"menu", 0.5f, 0.7f, 0.5f, 0.6f},         // a bar, the gap between bars
        {"home", 0.5f, 0.8f, 0.5f, 0.25f},        // the roof's top, the door
        {"visibility", 0.5f, 0.5f, 0.25f, 0.25f}, // the pupil, off the eye
        {"hide", 0.25f, 0.25f, 0.75f, 0.25f},     // the stroke across, the other corner
        {"fade", 0.3f, 0.5f, 0.7f, 0.5f},         // the solid half, the open half
        {"isolate", 0.5f, 0.5f, 0.5f, 0.7f},      // the dot, between dot and ring
        {"draw", 0.55f, 0.55f, 0.75f, 0.25f},     // the pencil's body, beside it
        {"callouts", 0.65f, 0.7f, 0.3f, 0.7f},    // the label box, left of it
        {"key", 0.3f, 0.35f, 0.3f, 0.5f},         // the bow's ring, its hole
        {"back", 0.38f, 0.5f, 0.7f, 0.5f},        // the chevron's point, right of it
        {"close", 0.5f, 0.5f, 0.5f, 0.2f},        // the crossing, between the arms
        {"heart", 0.34f, 0.7f, 0.5f, 0.8f},       // a lobe, the notch between the lobes
        {"lungs", 0.29f, 0.3f, 0.5f, 0.3f},       // a lobe, the gap between the lobes
    };
    ASSERT_EQ(ContentBuilder::ToolIconNames().size(), std::size(cases));
    for (const auto& c : cases)
    {
        const std::vector<ColorRGBA32> pixels = IconTestDraw(c.name);
        EXPECT_EQ(IconTestAlpha(pixels, c.inkU, c.inkV), 255) << c.name;
        EXPECT_EQ(IconTestAlpha(pixels, c.groundU, c.groundV), 0) << c.name;
        // The corners are ground: every glyph keeps a margin.
        EXPECT_EQ(IconTestAlpha(pixels, 0.01f, 0.01f) + IconTestAlpha(pixels, 0.99f, 0.99f), 0) << c.name;
        // Edges are smooth: some texels are part covered, and the ink is white.
        int partial = 0, ink = 0;
        for (const ColorRGBA32& p : pixels)
        {
            partial += p.a > 0 && p.a < 255;
            ink += p.a > 0;
            if (p.a > 0)
            {
                EXPECT_TRUE(p.r == 255 && p.g == 255 && p.b == 255) << c.name;
            }
        }
        EXPECT_GT(partial, 0) << c.name;
        // Enough ink to read at 24 points, and not a filled square.
        EXPECT_GT(ink, kIconTestSize * kIconTestSize / 20) << c.name;
        EXPECT_LT(ink, kIconTestSize * kIconTestSize * 3 / 5) << c.name;
    }
}

TEST(ToolIcons, ThePicturesDifferAndTheColoursAlphaScalesTheInk)
{
    std::set<std::vector<uint8_t>> seen;
    for (const std::string& name : ContentBuilder::ToolIconNames())
    {
        std::vector<uint8_t> alphas;
        for (const ColorRGBA32& p : IconTestDraw(name))
            alphas.push_back(p.a);
        EXPECT_TRUE(seen.insert(alphas).second) << name << " draws the same picture as another icon";
    }
    const std::vector<ColorRGBA32> half = IconTestDraw("close", ColorRGBA32(10, 20, 30, 128));
    const ColorRGBA32 centre = half[size_t(kIconTestSize / 2) * kIconTestSize + kIconTestSize / 2];
    EXPECT_TRUE(centre.r == 10 && centre.g == 20 && centre.b == 30 && centre.a == 128);
}

TEST(ToolIcons, RefusesAnUnknownNameAndSizesOutsideOneTo1024)
{
    std::vector<ColorRGBA32> pixels;
    std::string error;
    EXPECT_FALSE(ContentBuilder::DrawToolIcon("zoom", 8, 8, ColorRGBA32(255, 255, 255, 255), pixels, &error));
    EXPECT_NE(error.find("'zoom'"), std::string::npos) << error;
    EXPECT_NE(error.find("menu, home"), std::string::npos) << error;
    const struct
    {
        int width, height;
        bool ok;
    } sizes[] = {{1, 1, true}, {1024, 1, true}, {1, 1024, true}, {0, 8, false}, {8, 0, false}, {1025, 8, false}, {8, 1025, false}};
    for (const auto& s : sizes)
    {
        error.clear();
        EXPECT_EQ(ContentBuilder::DrawToolIcon("home", s.width, s.height, ColorRGBA32(255, 255, 255, 255), pixels, &error), s.ok)
            << s.width << "x" << s.height;
        if (s.ok)
        {
            EXPECT_EQ(pixels.size(), size_t(s.width) * size_t(s.height));
        }
        else
        {
            EXPECT_NE(error.find("1 to 1024"), std::string::npos) << error;
        }
    }
}
}
