// Key pictures: a shape list's texels against the shapes' own formulas (ellipse, half-open
// rectangle, even-odd polygon, later shapes over earlier ones), the key table's XML, and each
// refusal with its file and line, limits at and one past.

#include "Tools/ContentBuilder/ColorKeyContent.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace ColorKeyContentTests
{
using ContentBuilder::ColorKeyPicture;

// The list is read from memory under the fixed name "k.txt", and that name with a line number
// opens the messages the tests compare, as in "k.txt:5: ...".
bool KeyTestRead(const std::string& text, ColorKeyPicture& picture, std::string& error)
{
    std::istringstream in(text);
    return ContentBuilder::ReadColorKeyPicture(in, "k.txt", picture, &error);
}

// The check is non-fatal: a list wrongly accepted is reported with its text, and the caller still
// gets a string to compare, so a table of cases runs to its end.
std::string KeyTestRefusal(const std::string& text)
{
    ColorKeyPicture picture;
    std::string error;
    EXPECT_FALSE(KeyTestRead(text, picture, error)) << text;
    return error;
}

// Alpha has to be 255 as well, so a texel with the right colour that is not opaque counts as
// different.
bool KeyTestSame(ColorRGBA32 a, int r, int g, int b) { return a.r == r && a.g == g && a.b == b && a.a == 255; }

const char kKeyTestHead[] = "size 40 30\ntexture T\nkey A 200 10 10\nkey B 10 10 200\n";

TEST(ColorKeyContent, TexelsFollowTheShapesFormulasLaterShapesOnTop)
{
    // The last rect lies inside the first ellipse, so the two overlap and their order in the list
    // shows in the result. The ellipse's line also carries a trailing # remark, which must not
    // disturb its numbers.
    const std::string text = std::string(kKeyTestHead) +
                             "ground 20 30 40\n"
                             "ellipse A 10 10 6 4   # centre (10, 10), radii 6 and 4\n"
                             "rect B 20 5 30 15\n"
                             "polygon A 32 2 39 2 39 8\n"
                             "rect B 8 9 12 11\n";
    ColorKeyPicture picture;
    std::string error;
    ASSERT_TRUE(KeyTestRead(text, picture, error)) << error;
    ASSERT_EQ(40, picture.width);
    ASSERT_EQ(30, picture.height);
    const ColorRGBA32 a(200, 10, 10, 255), b(10, 10, 200, 255), ground(20, 30, 40, 255);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // Shapes are sampled at texel centres: for the rect from 20 to 30, texel 20 (20.5) is
            // inside and texel 30 (30.5) is outside. Half-way centres also keep the triangle's
            // test free of ties, because (py - 2) * 7 always ends in .5 while (px - 32) * 6 is
            // whole.
            const double px = x + 0.5, py = y + 0.5;
            // Starts as the ground and is overwritten by each shape that covers the point. The
            // tests below must stay in the order of the list, or the expected colour is wrong
            // where shapes overlap.
            ColorRGBA32 want = ground;
            // Worked on row 10: texel 15 gives (5.5 / 6)² + (0.5 / 4)² = 0.856 and is inside,
            // while texel 16 gives more than 1 from x alone and is outside.
            const double ex = (px - 10) / 6, ey = (py - 10) / 4;
            if (ex * ex + ey * ey <= 1)
                want = a;
            if (px >= 20 && px < 30 && py >= 5 && py < 15)
                want = b;
            // The triangle (32,2) (39,2) (39,8): above the bottom edge, left of x 39, below the
            // hypotenuse (no texel centre lies on it).
            if (py > 2 && px < 39 && (py - 2) * 7 < (px - 32) * 6)
                want = a;
            // Texel (8, 9) has its centre at (8.5, 9.5), inside the ellipse too, so it is first A
            // and then B.
            if (px >= 8 && px < 12 && py >= 9 && py < 11)
                want = b;
            const ColorRGBA32 got = ContentBuilder::ColorKeyTexel(picture, x, y);
            // Fatal, so one wrong shape stops at its first bad texel instead of printing up to
            // 1200 failures. The int() casts print the channels as numbers, not characters.
            ASSERT_TRUE(KeyTestSame(got, want.r, want.g, want.b)) << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b);
        }
}

TEST(ColorKeyContent, TheKeyTableListsEachEntryWithItsColourAndLabels)
{
    // The second label has two blanks before its text and one after it. The expected table shows
    // both trimmed, and the markup characters in the texts escaped.
    const std::string text = std::string(kKeyTestHead) + "label A en Left & <right>\nlabel A de  Links \"x\" \nlabel B en B\n";
    ColorKeyPicture picture;
    std::string error;
    ASSERT_TRUE(KeyTestRead(text, picture, error)) << error;
    // Channels are written as the byte over 255 with nine significant digits: 200 / 255 =
    // 0.784313725 and 10 / 255 = 0.0392156863. Labels keep the order of the list, so en stands
    // before de.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<colorkeys>\n"
              "  <key name=\"A\" r=\"0.784313725\" g=\"0.0392156863\" b=\"0.0392156863\"><en>Left &amp; &lt;right&gt;</en><de>Links &quot;x&quot;</de></key>\n"
              "  <key name=\"B\" r=\"0.0392156863\" g=\"0.0392156863\" b=\"0.784313725\"><en>B</en></key>\n"
              "</colorkeys>\n",
              ContentBuilder::ColorKeyTableText(picture));
}

TEST(ColorKeyContent, ColoursATapCannotTellApartAreRefusedAtTheTolerance)
{
    // 33 steps of 255 (0.1294) lie past the 0.129 tolerance, 32 (0.1255) within it.
    ColorKeyPicture picture;
    std::string error;
    // The difference is summed over the three channels: 11 + 11 + 11 = 33 steps here, against 10 +
    // 11 + 11 = 32 in the refused pair below.
    EXPECT_TRUE(KeyTestRead("size 4 4\ntexture T\nkey A 100 100 100\nkey B 111 111 111\n", picture, error)) << error;
    EXPECT_EQ("k.txt:4: the keys 'A' and 'B' have colours a tap cannot tell apart",
              KeyTestRefusal("size 4 4\ntexture T\nkey A 100 100 100\nkey B 110 111 111\n"));
    EXPECT_EQ("k.txt:4: the keys 'A' and 'B' have colours a tap cannot tell apart", KeyTestRefusal("size 4 4\ntexture T\nkey A 1 2 3\nkey B 1 2 3\n"));
}

TEST(ColorKeyContent, BadListsAreRefusedWithTheirLine)
{
    struct Case
    {
        std::string text, error;
    };
    const std::string h = kKeyTestHead;    // four lines
    // Faults of the list as a whole, such as a missing key or texture, carry the number of the
    // last line read, which is 0 for an empty list. The 4096 by 4096 row gets as far as that
    // check, so it also shows the largest size being accepted.
    const Case cases[] = {
        {"", "k.txt:0: the list is empty"},
        {"texture T\n", "k.txt:1: the first record must be 'size <width> <height>'"},
        {"size 4096 4096\ntexture T\n", "k.txt:2: the list has no key"},
        {"size 4097 4\n", "k.txt:1: the size must be two whole numbers from 1 to 4096"},
        {"size 0 4\n", "k.txt:1: the size must be two whole numbers from 1 to 4096"},
        {"size 4 4.5\n", "k.txt:1: the size must be two whole numbers from 1 to 4096"},
        {"size 4 4\nsize 4 4\n", "k.txt:2: a second size"},
        {"size 4 4\nkey A 1 2 3\n", "k.txt:2: the list names no texture"},
        {"size 4 4\ntexture a/b\n", "k.txt:2: the texture must be one name of letters, digits, '_' and '-'"},
        {"size 4 4\nkey A 0 0 0\n", "k.txt:2: the key 'A' is black or white, which stand for no region"},
        {"size 4 4\nkey A 255 255 255\n", "k.txt:2: the key 'A' is black or white, which stand for no region"},
        {"size 4 4\nkey A 256 0 0\n", "k.txt:2: a key must be 'key <name> r g b' with bytes 0 to 255"},
        {h + "key A 90 90 90\n", "k.txt:5: the key 'A' is given twice"},
        {h + "label C en x\n", "k.txt:5: a label must be 'label <key given before> <language> <text>'"},
        {h + "label A en\n", "k.txt:5: a label must be 'label <key given before> <language> <text>'"},
        {h + "label A en x\nlabel A en y\n", "k.txt:6: the key 'A' has a second 'en' label"},
        {h + "ellipse C 1 1 1 1\n", "k.txt:5: the ellipse names no key given before"},
        {h + "ellipse A 1 1 0 1\n", "k.txt:5: an ellipse is 'ellipse <key> cx cy rx ry' with radii above 0"},
        {h + "ellipse A 1 1 nan 1\n", "k.txt:5: 'nan' is not a finite number"},
        {h + "rect A 1 1 2\n", "k.txt:5: a rect is 'rect <key> x0 y0 x1 y1'"},
        {h + "polygon A 1 1 2 2\n", "k.txt:5: a polygon has 3 to 64 corners, x y each"},
        {h + "polygon A 1 1 2 2 3\n", "k.txt:5: a polygon has 3 to 64 corners, x y each"},
        {h + "circle A 1 1 1\n", "k.txt:5: unknown record 'circle'"},
        {h + "ground 1 2\n", "k.txt:5: the ground must be 'ground r g b' with bytes 0 to 255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, KeyTestRefusal(c.text)) << c.text;
}

TEST(ColorKeyContent, APolygonTakesSixtyFourCornersAndNoMore)
{
    // Corner i is (i, i * 7 mod 13), so (0,0), (1,7), (2,1) and so on, with no corner repeated.
    // With 64 corners x reaches 63, past the picture's width of 40, which must not be a reason for
    // refusal.
    auto polygon = [](int corners) {
        std::string line = std::string(kKeyTestHead) + "polygon A";
        for (int i = 0; i < corners; ++i)
            line += " " + std::to_string(i) + " " + std::to_string((i * 7) % 13);
        return line + "\n";
    };
    ColorKeyPicture picture;
    std::string error;
    EXPECT_TRUE(KeyTestRead(polygon(64), picture, error)) << error;
    EXPECT_EQ(1u, picture.shapes.size());
    EXPECT_EQ("k.txt:5: a polygon has 3 to 64 corners, x y each", KeyTestRefusal(polygon(65)));
    EXPECT_TRUE(KeyTestRead(polygon(3), picture, error)) << error;
}
}
