/*
 * Pins the constant platform answers and language codes of SystemInfo, and the defaults and
 * opacity floor of SplashScreenSettings. The two tests share no state, and each ends by running a
 * small table of ordinary and edge values.
 */
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Misc/SystemInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SystemInfo, FixedAnswersAndLanguageCodes)
{
    EXPECT_EQ(8, GetRuntimePlatform());
    EXPECT_EQ(0, GetOperatingSystemFamily());
    EXPECT_EQ(0, GetOperatingSystemFamily());
    EXPECT_STREQ("iPhonePlayer", GetPlatformName().c_str());
    EXPECT_TRUE(SupportsAccelerometer());
    EXPECT_TRUE(SupportsLocationService());

    struct Case { int value; const char* code; };
    // The values 42, -1 and 1000 have no language and must give an empty string.
    const Case cases[] = {
        { 0, "af" }, { 6, "zh" }, { 10, "en" }, { 15, "de" }, { 17, "he" }, { 26, "no" }, { 31, "hr" },
        { 34, "es" }, { 39, "vi" }, { 40, "zh-hans" }, { 41, "zh-hant" }, { 42, "" }, { -1, "" }, { 1000, "" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.code, GetSystemLanguageCode(c.value).c_str()) << c.value;
}

TEST(SplashScreenSettings, ResetDefaultsAndOpacityNeverBelowZero)
{
    SplashScreenSettings settings;
    // The fields set from here on are moved off their defaults first, so the checks after Reset
    // cannot pass on values left by construction.
    settings.backgroundPortraitUvs = SettingsRect{0.5f, 0.25f, 0.0f, 0.0f};
    settings.logos.push_back(SplashScreenLogo{PPtr<Object>(), 3.0f});
    settings.backgroundLandscape.SetInstanceID(12);
    settings.overlayOpacity = 0.25f;
    settings.showSplashScreen = false;
    settings.logoStyle = 0;
    settings.Reset();
    EXPECT_TRUE(settings.logos.empty());
    // An empty list is not enough: clear() alone keeps the vector's capacity, so Reset also has to
    // give the storage back.
    EXPECT_EQ(0u, settings.logos.capacity());
    EXPECT_TRUE(settings.GetShowSplashScreen());
    EXPECT_EQ(1, settings.logoStyle);
    EXPECT_EQ(1, settings.animation);
    EXPECT_EQ(0, settings.drawMode);
    EXPECT_EQ(1.0f, settings.GetOverlayOpacity());
    EXPECT_EQ(1.0f, settings.GetBackgroundLandscapeAspect());
    EXPECT_EQ(1.0f, settings.GetBackgroundPortraitAspect());
    EXPECT_EQ(1.0f, settings.GetBackgroundPortraitUvs().height);
    EXPECT_EQ(0.0f, settings.GetBackgroundPortraitUvs().x);
    EXPECT_EQ(0, settings.GetBackgroundLandscapeInstanceID());
    EXPECT_EQ(0, settings.GetBackgroundPortraitInstanceID());
    // The comparison is exact, so a default rounded to 0.137 would fail.
    EXPECT_EQ(35.0f / 255.0f, settings.backgroundColor.r);
    EXPECT_EQ(32.0f / 255.0f, settings.backgroundColor.b);

    // NaN compares false with everything, so a floor written as "x < 0 ? 0 : x" would let it
    // through, while "x > 0 ? x : 0" gives the expected 0.
    const float opacities[][2] = { { -0.5f, 0.0f }, { 0.7f, 0.7f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 0.0f, 0.0f } };
    for (const auto& o : opacities)
    {
        settings.overlayOpacity = o[0];
        EXPECT_EQ(o[1], settings.GetOverlayOpacity());
    }
}
