// The whole shell on the sample content with the engine splash turned on in its player settings:
// the captured frames show the splash background with the cube logo fading in inside the logo band
// the test computes from the screen size, and the splash is gone once the first scene runs.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    bool Is(const CapturedFrame& frame, int x, int y, const uint8_t c[3])
    {
        const uint8_t* p = frame.Pixel(x, y);
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    }
}

TEST(SplashCaptureRun, TheCapturedFramesShowTheSplashLogoThenTheScene)
{
    const std::filesystem::path build = BuildFolderOfTestProgram();
    const std::filesystem::path sampleBundle = build / "SampleBundle";
    const std::filesystem::path sampleSource = build.parent_path() / "SampleData" / "PlayerData";
    if (!std::filesystem::exists(sampleBundle / "Data" / "globalgamemanagers") || !std::filesystem::exists(sampleSource / "settings.txt"))
        GTEST_SKIP() << "the sample bundle or its sources are not at " << sampleBundle << " and " << sampleSource;
    TemporaryFolder folder;
    const std::filesystem::path source = std::string(folder / "source");
    const std::filesystem::path bundle = std::string(folder / "bundle");
    std::filesystem::copy(sampleSource, source, std::filesystem::copy_options::recursive);
    std::filesystem::copy(sampleBundle, bundle, std::filesystem::copy_options::recursive);
    {
        // The sample's settings with the splash turned on.
        std::ifstream in(source / "settings.txt");
        std::stringstream text;
        std::string line;
        while (std::getline(in, line))
        {
            text << line << "\n";
            if (line == "[PlayerSettings]")
                text << "showSplashScreen = 1\n";
        }
        in.close();
        std::ofstream(source / "settings.txt") << text.str();
    }
    // The content builder runs as its own program: this process starts the player.
    const std::filesystem::path builder = build / "bin" / "PlayerDataBuilder";
    if (!std::filesystem::exists(builder))
        GTEST_SKIP() << "the content builder is not built at " << builder;
    const std::string command = "'" + builder.string() + "' '" + source.string() + "' '" + (bundle / "Data").string() + "' > /dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));

    const std::string captures = folder / "captures";
    std::vector<std::string> args = {"SplashCaptureRunTests", bundle.string(), "--temporary-sandbox", "--headless", "--frames", "150", "--capture", captures,
                                     "--capture-every", "10", "--screen", "160x120@1", "--clear-color", "0,0,0"};
    ASSERT_EQ(RunShellWithArguments(args), 0);

    // The splash background: the player settings' default colour (35, 31, 32).
    const uint8_t background[3] = {35, 31, 32};
    // The engine logo alone sits in the band (left, top + H/2 - 0.105 B, W, 0.21 B) with
    // B = 120, W = 140, H = 120, left = 10, top = 0; the square logo fits its height, centred.
    const float b = 120.0f, bandHeight = 0.21f * b, bandY = 60.0f - 0.105f * b;
    const float logoX = 10.0f + (140.0f - bandHeight) / 2;
    auto insideLogoBox = [&](int x, int y) {
        return x + 1 >= logoX && x - 1 <= logoX + bandHeight && y + 1 >= bandY && y - 1 <= bandY + bandHeight;
    };

    const CapturedFrame first = ReadCapturedFrame(captures, 0);
    ASSERT_TRUE(first.read) << first.error;
    ASSERT_EQ(160, first.width);
    ASSERT_EQ(120, first.height);
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            ASSERT_TRUE(Is(first, x, y, background)) << "the logo starts fully faded: pixel " << x << ", " << y;

    // About a second in, the logo is fully shown: grey cube faces inside the band, the background
    // everywhere else.
    const CapturedFrame middle = ReadCapturedFrame(captures, 30);
    ASSERT_TRUE(middle.read) << middle.error;
    int logoPixels = 0, brightest = 0;
    for (int y = 0; y < middle.height; ++y)
        for (int x = 0; x < middle.width; ++x)
        {
            if (Is(middle, x, y, background))
                continue;
            ASSERT_TRUE(insideLogoBox(x, y)) << "only the logo differs from the background: pixel " << x << ", " << y;
            const uint8_t* p = middle.Pixel(x, y);
            EXPECT_LE(std::abs(int(p[0]) - int(p[2])), 4) << "the white logo over the grey background stays grey";
            brightest = std::max<int>(brightest, p[0]);
            ++logoPixels;
        }
    EXPECT_GT(logoPixels, 300) << "the cube covers most of its 25 x 25 box";
    EXPECT_EQ(255, brightest) << "the top face is white at full opacity";

    // Well after the 2 seconds of logo and half a second of fade-out, the scene's frames show no
    // splash background.
    const CapturedFrame late = ReadCapturedFrame(captures, 150);
    ASSERT_TRUE(late.read) << late.error;
    int splashPixels = 0;
    for (int y = 0; y < late.height; ++y)
        for (int x = 0; x < late.width; ++x)
            splashPixels += Is(late, x, y, background);
    EXPECT_EQ(0, splashPixels);
}
