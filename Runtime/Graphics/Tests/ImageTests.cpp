// Image views: which formats and sizes keep their data, and the clipping rule of sub-images.

#include "Runtime/Graphics/Image.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ImageRef, KeepsDataOnlyForImageFormatsWithPositiveSizes)
{
    uint8_t pixels[64];
    const struct
    {
        int width, height, format;
        bool kept;
    } cases[] = {
        {4, 4, 4, true},     // RGBA32
        {4, 4, 1, true},     // Alpha8
        {2, 2, 20, true},    // RGBAFloat
        {4, 4, 63, true},    // R8
        {4, 4, 1002, true},  // ARGB1555
        {4, 4, 10, false},   // DXT1: compressed
        {4, 4, 9, false},    // R16: not an image format
        {4, 4, 0, false},
        {4, 4, -3, false},
        {0, 4, 4, false},
        {4, -1, 4, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        const ImageRef image(c.width, c.height, 16, c.format, pixels);
        EXPECT_EQ(image.data != nullptr, c.kept);
        EXPECT_EQ(image.width, c.width) << "the numbers are stored as given";
        EXPECT_EQ(image.format, c.format);
    }
    EXPECT_EQ(GetImageFormatPixelBytes(23), 12);
    EXPECT_EQ(GetImageFormatPixelBytes(17), 8);
    EXPECT_EQ(GetImageFormatPixelBytes(12), 0);
}

TEST(ImageRef, SubImagesMoveTheirOriginInsideAndCutTheFarSides)
{
    std::vector<uint8_t> pixels(10 * 8 * 4);
    const ImageRef image(10, 8, 40, 4, pixels.data());
    const struct
    {
        int x, y, w, h;
        int ex, ey, ew, eh;
    } cases[] = {
        {2, 3, 4, 2, 2, 3, 4, 2},
        {8, 6, 5, 5, 8, 6, 2, 2},     // cut at the far edges
        {-3, -1, 4, 4, 0, 0, 4, 4},   // moved to 0 with the size kept
        {12, 9, 3, 3, 10, 8, 0, 0},   // entirely outside: empty
        {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 10, 8},
        {5, 5, -4, 2, 5, 5, 0, 2},    // a negative width: nothing to view
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        const ImageRef sub = image.GetSubImage(c.x, c.y, c.w, c.h);
        EXPECT_EQ(sub.width, c.ew);
        EXPECT_EQ(sub.height, c.eh);
        EXPECT_EQ(sub.rowBytes, 40);
        if (c.ew > 0 && c.eh > 0)
            EXPECT_EQ(sub.data, pixels.data() + c.ey * 40 + c.ex * 4);
        else
            EXPECT_TRUE(sub.IsEmpty());
    }
    const ImageRef empty;
    EXPECT_TRUE(empty.GetSubImage(0, 0, 4, 4).IsEmpty());
}
