// The key picture as the user meets it: the player run on the app's bundle in German, the key
// button above the toolbar opens the heart in section on a card before the camera, a tap on a
// region tints it and names it on the key information screen, a tap on another region moves the
// tint and the name, a second tap on that region clears both and a tap on the white between the
// regions names nothing. The test reads the shape list the builder drew the picture from: it
// finds the region under each tap by casting the tapped pixel's ray onto the card (placed as the
// main scene places it), expects that region's German label from the list in the log and on the
// screen, and compares the captured frames with the display shader's colours computed here from
// the key colours (three quarters of the colour; a tinted region halfway to white).

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Tools/ContentBuilder/ColorKeyContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The run's phone screen: 375 x 667 points at scale 2, the main canvas at 2 (one unit a point).
constexpr int kKeyScale = 2, kKeyCanvasWidth = 375, kKeyCanvasHeight = 667, kKeyScreenWidth = 750, kKeyScreenHeight = 1334;
// The card: 0.7 units square, its centre at (0, 1, -2) facing the camera, the picture's texel
// (0, 0) at its lower left.
constexpr double kKeyCardZ = -2, kKeyCardHalf = 0.35, kKeyCardX = 0, kKeyCardY = 1;

struct KeyRegion
{
    bool onCard = false;
    int texelX = 0, texelY = 0;
    int key = -1;    // index into the picture's keys; -1 the ground
};

// Where the ray of a pixel (column, row from the top) meets the card, as a texel of the picture.
KeyRegion KeyRegionAt(const ContentBuilder::ColorKeyPicture& picture, int column, int row)
{
    KeyRegion region;
    const ViewerVec ray = ViewerPixelRay(column, row);
    const double s = (kKeyCardZ - kViewerCamera.z) / ray.z;
    const double x = kViewerCamera.x + s * ray.x, y = kViewerCamera.y + s * ray.y;
    const double u = (x - (kKeyCardX - kKeyCardHalf)) / (2 * kKeyCardHalf), v = (y - (kKeyCardY - kKeyCardHalf)) / (2 * kKeyCardHalf);
    if (u < 0 || u >= 1 || v < 0 || v >= 1)
        return region;
    region.onCard = true;
    region.texelX = int(std::floor(u * picture.width));
    region.texelY = int(std::floor(v * picture.height));
    const ColorRGBA32 c = ContentBuilder::ColorKeyTexel(picture, region.texelX, region.texelY);
    for (size_t i = 0; i < picture.keys.size(); ++i)
        if (picture.keys[i].colour.r == c.r && picture.keys[i].colour.g == c.g && picture.keys[i].colour.b == c.b)
            region.key = int(i);
    return region;
}

// The pixel whose ray meets the card at a texel's centre.
std::pair<int, int> KeyPixelOfTexel(const ContentBuilder::ColorKeyPicture& picture, double tx, double ty)
{
    const double x = kKeyCardX - kKeyCardHalf + 2 * kKeyCardHalf * (tx + 0.5) / picture.width;
    const double y = kKeyCardY - kKeyCardHalf + 2 * kKeyCardHalf * (ty + 0.5) / picture.height;
    const std::pair<double, double> at = ViewerProject(ViewerVec{x, y, kKeyCardZ});
    return {int(std::floor(at.first)), int(std::floor(at.second))};
}

std::string KeyTap(int frame, std::pair<int, int> pixel)
{
    std::ostringstream out;
    const double x = (pixel.first + 0.5) / kKeyScale, y = (pixel.second + 0.5) / kKeyScale;
    out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\n"
        << "frame " << frame + 2 << " ended id=1 x=" << x << " y=" << y << "\n";
    return out.str();
}

std::vector<double> KeyPixel(const CapturedFrame& frame, std::pair<int, int> at)
{
    const uint8_t* p = frame.Pixel(at.first, at.second);
    return {double(p[0]), double(p[1]), double(p[2])};
}

double KeyDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0;
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}

// The display shader's colour of a key colour: three quarters of it, or halfway to white when tinted.
std::vector<double> KeyShown(ColorRGBA32 key, bool tinted)
{
    std::vector<double> out;
    for (uint8_t c : {key.r, key.g, key.b})
        out.push_back(tinted ? (c / 255.0 * 0.5 + 0.5) * 255 : c / 255.0 * 0.75 * 255);
    return out;
}

std::string KeyLabel(const ContentBuilder::ColorKeyEntry& entry, const std::string& language)
{
    for (const auto& label : entry.labels)
        if (label.first == language)
            return label.second;
    return entry.name;
}

// The title box's pixels, as a text: two frames showing the same title give the same text. The box
// (level2.txt): 56 units in from the content area's left (right of the side menu's handle), 120
// below its top, 56 short of its right edge, 22 tall.
std::string KeyTitleBox(const CapturedFrame& frame)
{
    std::string out;
    const double top = ViewerContentTop(kKeyCanvasHeight) - 120;
    const int rowFrom = int((kKeyCanvasHeight - top) * kKeyScale), rowTo = int((kKeyCanvasHeight - top + 22) * kKeyScale);
    for (int y = rowFrom; y < rowTo; ++y)
        for (int x = 56 * kKeyScale; x < (kKeyCanvasWidth - 56) * kKeyScale; ++x)
        {
            const uint8_t* p = frame.Pixel(x, y);
            out += char(p[0] > 200 && p[1] > 200 && p[2] > 200 ? '#' : '.');
        }
    return out;
}

size_t KeyLineAt(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n"); }

using KeyPictureRun = AppBundleRun;

TEST_F(KeyPictureRun, ATapOnARegionTintsItAndNamesItsLabelASecondTapClearsIt)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    ViewerUseScreen(kKeyScreenWidth, kKeyScreenHeight);
    ContentBuilder::ColorKeyPicture picture;
    {
        std::ifstream in(std::filesystem::path(sourceDir) / "SampleData/App/Models/HeartSection.keys.txt");
        std::string error;
        ASSERT_TRUE(ContentBuilder::ReadColorKeyPicture(in, "HeartSection.keys.txt", picture, &error)) << error;
    }
    // The taps: the left ventricle's and the right atrium's centres (as the list places them), and
    // a texel of white between the ventricles' ellipses and the card's edge.
    const std::pair<int, int> first = KeyPixelOfTexel(picture, 152, 80), second = KeyPixelOfTexel(picture, 84, 172),
                              white = KeyPixelOfTexel(picture, 20, 20);
    const KeyRegion firstRegion = KeyRegionAt(picture, first.first, first.second), secondRegion = KeyRegionAt(picture, second.first, second.second),
                    whiteRegion = KeyRegionAt(picture, white.first, white.second);
    ASSERT_TRUE(firstRegion.onCard && secondRegion.onCard && whiteRegion.onCard);
    ASSERT_GE(firstRegion.key, 0);
    ASSERT_GE(secondRegion.key, 0);
    ASSERT_NE(firstRegion.key, secondRegion.key);
    ASSERT_EQ(-1, whiteRegion.key);
    // Each tap lies well inside its region: the pixels around it are of the same region.
    for (const auto& [pixel, key] : {std::pair{first, firstRegion.key}, std::pair{second, secondRegion.key}, std::pair{white, -1}})
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                ASSERT_EQ(key, KeyRegionAt(picture, pixel.first + dx, pixel.second + dy).key) << pixel.first + dx << "," << pixel.second + dy;
    const ContentBuilder::ColorKeyEntry& firstKey = picture.keys[size_t(firstRegion.key)];
    const ContentBuilder::ColorKeyEntry& secondKey = picture.keys[size_t(secondRegion.key)];

    // The key button is the seventh toggle of the tool column.
    const std::pair<int, int> keyButton = ViewerRectCentrePixel(ViewerToolRect(6, kKeyCanvasWidth, kKeyCanvasHeight), kKeyScale, kKeyScreenHeight);
    // The main scene shows from frame 78, once the splash is over (headless frames wait for its
    // loads, so on every machine): the taps come after it.
    const int openTap = 120, firstTap = 160, secondTap = 200, clearTap = 240, whiteTap = 280, frames = 320;
    const std::filesystem::path session = m_Root / "session.txt";
    std::ofstream(session) << KeyTap(openTap, keyButton) << KeyTap(firstTap, first) << KeyTap(secondTap, second) << KeyTap(clearTap, second)
                           << KeyTap(whiteTap, white);
    const std::filesystem::path captures = m_Root / "captures";
    const std::string text = Run(m_Bundle,
                                 "--frames " + std::to_string(frames) + " --verbose --languages de,en --capture " + ShellQuoted(captures) +
                                     " --capture-every 10 --screen 375x667@2 --input " + ShellQuoted(session),
                                 "keys");

    const std::string opened = "KeyPictureTopic: the key picture of PT_KeySection is open with 12 key entries";
    const std::string partShown = "PartInfoScreen: Herz im Schnitt";
    const std::string firstNamed = "KeyPictureTopic: region " + firstKey.name + ": " + KeyLabel(firstKey, "de");
    const std::string secondNamed = "KeyPictureTopic: region " + secondKey.name + ": " + KeyLabel(secondKey, "de");
    const std::string cleared = "KeyPictureTopic: region cleared";
    EXPECT_EQ(1, CountLogLines(text, opened)) << text;
    EXPECT_EQ(1, CountLogLines(text, firstNamed)) << text;
    EXPECT_EQ(1, CountLogLines(text, "PartInfoScreen: " + KeyLabel(firstKey, "de"))) << text;
    EXPECT_EQ(1, CountLogLines(text, secondNamed)) << text;
    EXPECT_EQ(1, CountLogLines(text, "PartInfoScreen: " + KeyLabel(secondKey, "de"))) << text;
    EXPECT_EQ(1, CountLogLines(text, cleared)) << text;
    // The part on opening and again once the tint is cleared; the white tap names nothing.
    EXPECT_EQ(2, CountLogLines(text, partShown)) << text;
    EXPECT_LT(KeyLineAt(text, opened), KeyLineAt(text, firstNamed));
    EXPECT_LT(KeyLineAt(text, firstNamed), KeyLineAt(text, secondNamed));
    EXPECT_LT(KeyLineAt(text, secondNamed), KeyLineAt(text, cleared));
    // Three region lines in all: the white tap names nothing.
    size_t regionLines = 0;
    for (size_t at = text.find("KeyPictureTopic: region "); at != std::string::npos; at = text.find("KeyPictureTopic: region ", at + 1))
        ++regionLines;
    EXPECT_EQ(3u, regionLines) << text;
    EXPECT_EQ(std::string::npos, text.find("No colour key texture")) << text;
    EXPECT_EQ(std::string::npos, text.find("Key table '")) << text;
    EXPECT_EQ(std::string::npos, text.find("xception")) << text;

    auto frameOf = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    };
    const CapturedFrame closed = frameOf(openTap - 10), open = frameOf(firstTap - 10), firstTinted = frameOf(secondTap - 10),
                        secondTinted = frameOf(clearTap - 10), clearedFrame = frameOf(whiteTap - 10), last = frameOf(frames - 10);
    ASSERT_TRUE(closed.read && open.read && firstTinted.read && secondTinted.read && clearedFrame.read && last.read);
    const std::vector<double> firstPlain = KeyShown(firstKey.colour, false), firstLit = KeyShown(firstKey.colour, true),
                              secondPlain = KeyShown(secondKey.colour, false), secondLit = KeyShown(secondKey.colour, true),
                              whitePlain = KeyShown(ColorRGBA32(255, 255, 255, 255), false);
    // Before the button the card is hidden.
    EXPECT_GT(KeyDistance(KeyPixel(closed, first), firstPlain), 40) << "the card before it is opened";
    EXPECT_LE(KeyDistance(KeyPixel(open, first), firstPlain), 2) << "the first region, opened";
    EXPECT_LE(KeyDistance(KeyPixel(open, second), secondPlain), 2) << "the second region, opened";
    EXPECT_LE(KeyDistance(KeyPixel(open, white), whitePlain), 2) << "the white, opened";
    EXPECT_LE(KeyDistance(KeyPixel(firstTinted, first), firstLit), 2) << "the first region tinted";
    EXPECT_LE(KeyDistance(KeyPixel(firstTinted, second), secondPlain), 2) << "the second region untinted";
    EXPECT_LE(KeyDistance(KeyPixel(secondTinted, first), firstPlain), 2) << "the first region untinted again";
    EXPECT_LE(KeyDistance(KeyPixel(secondTinted, second), secondLit), 2) << "the second region tinted";
    EXPECT_LE(KeyDistance(KeyPixel(clearedFrame, second), secondPlain), 2) << "the second tap cleared the tint";
    EXPECT_LE(KeyDistance(KeyPixel(last, first), firstPlain), 2) << "the white tap tints nothing";
    EXPECT_LE(KeyDistance(KeyPixel(last, white), whitePlain), 2) << "the white tap tints nothing";
    // The screen's title: glyphs once opened; another text for each region's label; the part's
    // title again once cleared, pixel for pixel.
    const std::string titleOpen = KeyTitleBox(open), titleFirst = KeyTitleBox(firstTinted), titleSecond = KeyTitleBox(secondTinted),
                      titleCleared = KeyTitleBox(clearedFrame);
    EXPECT_EQ(std::string::npos, KeyTitleBox(closed).find('#')) << "no title before opening";
    EXPECT_NE(std::string::npos, titleOpen.find('#'));
    EXPECT_NE(titleOpen, titleFirst);
    EXPECT_NE(titleFirst, titleSecond);
    EXPECT_NE(titleOpen, titleSecond);
    EXPECT_EQ(titleOpen, titleCleared);
    EXPECT_EQ(titleCleared, KeyTitleBox(last));
}
}
