/*
 * Checks colour packing, float-to-byte rounding, colour temperature, the gamma curve and HTML
 * colour parsing, then the default state and key repair of gradients. Expected results are literal
 * tables or, for temperature, the same formulas worked out separately in double and compared
 * within a small tolerance. The tests build their own values and can run in any order. The one
 * piece of state that outlives a call is the active colour space query, which its test installs
 * and then clears again.
 */
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/HtmlColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Color, Layout)
{
    ColorRGBA c(1, 2, 3, 4);
    EXPECT_EQ(0x04030201u, c.GetUInt32());
    uint32_t word;
    std::memcpy(&word, &c, 4);
    EXPECT_EQ(0x04030201u, word); // little-endian: r is the low byte
    // The word constructor is the inverse of GetUInt32: the low byte 0x11 becomes r and the high
    // byte 0x44 becomes a.
    EXPECT_EQ(ColorRGBA(0x11, 0x22, 0x33, 0x44), ColorRGBA(0x44332211u));
    ColorRGBAf f(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(0.3f, f[2]);
}

TEST(Color, ToColorRGBA)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        ColorRGBAf in;
        ColorRGBA out;
    };
    // Conversion clamps to 0..1, scales by 255 and rounds to nearest: 0.5 gives 127.5 and so 128,
    // 0.498 gives 126.99 and so 127, 0.0019 gives 0.48 and so 0, 0.002 gives 0.51 and so 1. NaN
    // must come out as 0, and the infinities land on the ends of the range.
    const Case cases[] = {
        { ColorRGBAf(0.5f, 1.2f, -0.3f, nan), ColorRGBA(128, 255, 0, 0) },
        { ColorRGBAf(0.0f, 1.0f, 0.999f, 0.001f), ColorRGBA(0, 255, 255, 0) },
        { ColorRGBAf(1.0f / 255.0f, 0.498f, 0.502f, -0.0f), ColorRGBA(1, 127, 128, 0) },
        { ColorRGBAf(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0019f, 0.002f), ColorRGBA(255, 0, 0, 1) },
    };
    for (const Case& c : cases)
    {
        ColorRGBA r = c.in.ToColorRGBA();
        EXPECT_EQ(c.out.r, r.r);
        EXPECT_EQ(c.out.g, r.g);
        EXPECT_EQ(c.out.b, r.b);
        EXPECT_EQ(c.out.a, r.a);
    }
}

namespace
{
// The temperature formulas, evaluated in double.
void ReferenceTemperature(double kelvin, double& r, double& g, double& b)
{
    // Input is held to 1000..40000 K and expressed in thousands, so 500 K gives t = 1 and 100000 K
    // gives t = 40.
    double t = kelvin < 1000 ? 1.0 : std::min(kelvin, 40000.0) / 1000.0;
    double t2 = t * t;
    // This test is strict while the one for blue below is its mirror image, so t = 6.57 itself
    // takes the high formulas for red and green but the low one for blue.
    if (t < 6.57)
    {
        r = 1;
        g = (414.271 * t - 399.809 + 111.543 * t2) / (164.143 * t + 2779.24 + 84.7356 * t2);
    }
    else
    {
        r = (0.216422 * t + 1.35651 + 0.000633715 * t2) / (0.918711 * t - 3.24223);
        g = (734.616 * t + 1370.38 + 0.689955 * t2) / (1699.87 * t - 4625.69);
    }
    b = t > 6.57 ? 1.0 : (348.963 - 523.53 * t + 183.62 * t2) / (2848.82 - 214.52 * t + 78.8614 * t2);
    // The fits leave 0..1 in places: at t = 1.1 the blue numerator is about -4.7, which has to end
    // as 0.
    r = std::max(0.0, std::min(1.0, r));
    g = std::max(0.0, std::min(1.0, g));
    b = std::max(0.0, std::min(1.0, b));
}
}

TEST(Color, CorrelatedColorTemperature)
{
    // The samples include both ends of the accepted range and a pair, 6500 and 6600, on either
    // side of the switch at 6570.
    for (float kelvin : { 1000.0f, 1500.0f, 2700.0f, 4000.0f, 6500.0f, 6600.0f, 10000.0f, 25000.0f, 40000.0f })
    {
        double r, g, b;
        ReferenceTemperature(kelvin, r, g, b);
        ColorRGBAf c = CorrelatedColorTemperatureToRGB(kelvin);
        EXPECT_NEAR(r, c.r, 2e-5) << kelvin;
        EXPECT_NEAR(g, c.g, 2e-5) << kelvin;
        EXPECT_NEAR(b, c.b, 2e-5) << kelvin;
        EXPECT_EQ(1.0f, c.a);
    }

    // At exactly 6.57 red and green use the high-temperature formulas and blue the low one.
    // (Red clamps to 1 either way there; green tells the two formulas apart.)
    ColorRGBAf at = CorrelatedColorTemperatureToRGB(6570.0f);
    double t = 6.57;
    double highGreen = (734.616 * t + 1370.38 + 0.689955 * t * t) / (1699.87 * t - 4625.69);
    double lowGreen = (414.271 * t - 399.809 + 111.543 * t * t) / (164.143 * t + 2779.24 + 84.7356 * t * t);
    double lowBlue = (348.963 - 523.53 * t + 183.62 * t * t) / (2848.82 - 214.52 * t + 78.8614 * t * t);
    // Guards the check that follows: the two green formulas give about 0.9517 and 0.9496 here, far
    // enough apart for the 2e-5 tolerance to tell which one was used.
    ASSERT_GT(std::fabs(highGreen - lowGreen), 1e-3);
    EXPECT_NEAR(highGreen, at.g, 2e-5);
    EXPECT_EQ(1.0f, at.r);
    EXPECT_NEAR(lowBlue, at.b, 2e-5);
    // The low formula gives about 0.998, so a result below 1 shows that blue did not take the
    // constant used above the switch.
    EXPECT_LT(at.b, 1.0f);

    EXPECT_EQ(CorrelatedColorTemperatureToRGB(1000.0f), CorrelatedColorTemperatureToRGB(500.0f));
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(40000.0f), CorrelatedColorTemperatureToRGB(100000.0f));
    // A negative formula value clamps to 0 (blue just above 1000 K).
    EXPECT_EQ(0.0f, CorrelatedColorTemperatureToRGB(1100.0f).b);
}

namespace
{
int LinearColorSpace() { return 1; }
}

TEST(Color, ActiveColorSpace)
{
    // With no query installed the answer is -1, so this line relies on nothing else in the process
    // having left one set.
    EXPECT_EQ(-1, GetActiveColorSpace());
    SetActiveColorSpaceQuery(&LinearColorSpace);
    EXPECT_EQ(1, GetActiveColorSpace());
    // Passing null removes the query, which also keeps the value 1 from leaking into later tests.
    SetActiveColorSpaceQuery(nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace());
}

TEST(Color, ParseHtmlColor)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA color;
    };
    // Three or four digits are doubled, so the 8 in "#f008" becomes 0x88 = 136, and a missing
    // alpha means 255. Names match whatever their case but must match whole: "red " with a
    // trailing space fails. The names are a fixed set, with "grey" in it and "gray" not.
    const Case cases[] = {
        { "#F00", true, ColorRGBA(255, 0, 0, 255) },
        { "#ff0000", true, ColorRGBA(255, 0, 0, 255) },
        { "#f008", true, ColorRGBA(255, 0, 0, 136) },
        { "#12345678", true, ColorRGBA(0x12, 0x34, 0x56, 0x78) },
        { "#aBcDeF", true, ColorRGBA(0xAB, 0xCD, 0xEF, 255) },
        { "#12345", false, ColorRGBA(255, 255, 255, 255) },
        { "#GG0000", false, ColorRGBA(255, 255, 255, 255) },
        { "#1234567890", false, ColorRGBA(255, 255, 255, 255) },
        { "#", false, ColorRGBA(255, 255, 255, 255) },
        { "#12", false, ColorRGBA(255, 255, 255, 255) },
        { "#1234567", false, ColorRGBA(255, 255, 255, 255) },
        { "#00000 ", false, ColorRGBA(255, 255, 255, 255) },
        { "Magenta", true, ColorRGBA(255, 0, 255, 255) },
        { "LIGHTBLUE", true, ColorRGBA(173, 216, 230, 255) },
        { "darkblue", true, ColorRGBA(0, 0, 160, 255) },
        { "brown", true, ColorRGBA(165, 42, 42, 255) },
        { "grey", true, ColorRGBA(128, 128, 128, 255) },
        { "gray", false, ColorRGBA(255, 255, 255, 255) },
        { "black", true, ColorRGBA(0, 0, 0, 255) },
        { "", false, ColorRGBA(255, 255, 255, 255) },
        { "red ", false, ColorRGBA(255, 255, 255, 255) },
    };
    for (const Case& c : cases)
    {
        // Starts from a colour that no row expects, so a failed parse passes only if it really
        // writes opaque white to the output.
        ColorRGBA out(1, 2, 3, 4);
        EXPECT_EQ(c.ok, ParseHtmlColor(core::string(c.text), out)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
    }
}

TEST(Gradient, Defaults)
{
    Gradient g;
    EXPECT_EQ(2, g.GetNumColorKeys());
    EXPECT_EQ(2, g.GetNumAlphaKeys());
    EXPECT_EQ(0, g.GetMode());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), g.GetKey(0));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), g.GetKey(1));
    EXPECT_EQ(0, g.GetColorTime(0));
    EXPECT_EQ(65535, g.GetColorTime(1));
    EXPECT_EQ(0, g.GetAlphaTime(0));
    EXPECT_EQ(65535, g.GetAlphaTime(1));
    for (int i = 2; i < 8; ++i)
    {
        EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), g.GetKey(i));
        EXPECT_EQ(0, g.GetColorTime(i));
        EXPECT_EQ(0, g.GetAlphaTime(i));
    }
}

TEST(Gradient, ValidationRepairsTooFewKeys)
{
    Gradient g;
    g.GetKey(0) = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    g.GetKey(1) = ColorRGBAf(0.9f, 0.9f, 0.9f, 0.8f);
    g.GetColorTime(0) = 100;
    g.GetColorTime(1) = 200;
    g.GetAlphaTime(0) = 300;
    // Lowering the count leaves the data of key 1 in place, which lets the checks below tell
    // repaired fields from untouched ones.
    g.SetNumColorKeys(1);
    g.ValidateColorKeys();
    g.ValidateAlphaKeys();
    EXPECT_EQ(2, g.GetNumColorKeys());
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.8f), g.GetKey(1)); // alpha of key 1 untouched
    EXPECT_EQ(0, g.GetColorTime(0));
    EXPECT_EQ(65535, g.GetColorTime(1));
    EXPECT_EQ(300, g.GetAlphaTime(0)); // alpha keys untouched

    // The alpha repair copies only alpha from key 0, so 0.4 replaces the 0.8 that the colour
    // repair had left alone.
    g.SetNumAlphaKeys(0);
    g.ValidateAlphaKeys();
    EXPECT_EQ(2, g.GetNumAlphaKeys());
    EXPECT_EQ(0.4f, g.GetKey(1).a);
    EXPECT_EQ(0, g.GetAlphaTime(0));
    EXPECT_EQ(65535, g.GetAlphaTime(1));

    // Enough keys: nothing changes.
    Gradient three;
    three.SetNumColorKeys(3);
    // The three colour times are now 0, 5, 0. Validation looks at the count and must not sort or
    // reset them.
    three.GetColorTime(1) = 5;
    Gradient copy = three;
    three.ValidateColorKeys();
    three.ValidateAlphaKeys();
    EXPECT_EQ(copy, three);
}

TEST(Color, GammaAndLinearSpaceFollowTheCurveAndItsExtensionAboveOne)
{
    EXPECT_FLOAT_EQ(0.04f / 12.92f, GammaToLinearSpace(0.04f));
    EXPECT_NEAR(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), GammaToLinearSpace(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, GammaToLinearSpace(1.0f));
    EXPECT_NEAR(std::pow(1.5f, 2.2f), GammaToLinearSpace(1.5f), 1e-5f);
    // Negative linear input gives 0 instead of following the straight segment below zero.
    EXPECT_FLOAT_EQ(0.0f, LinearToGammaSpace(-1.0f));
    EXPECT_FLOAT_EQ(12.92f * 0.002f, LinearToGammaSpace(0.002f));
    // Covers the straight segment (0.01), the curve and the power extension (2.0), so the two
    // functions must switch branch at matching points.
    for (float x : {0.01f, 0.2f, 0.5f, 0.9f, 1.0f, 2.0f})
        EXPECT_NEAR(x, LinearToGammaSpace(GammaToLinearSpace(x)), 1e-5f) << x;
}
