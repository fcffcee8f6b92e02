// The whole shell on a scene whose script draws an immediate-mode GUI panel (Sample.GUIPanel) with
// the build's default skin: the captured frames show the button's face in the colour of the skin's
// button texture, in its active texture's colour while a scripted touch holds it, and its normal
// colour again after the release, and the label's text changed once; a scripted drag moves the
// slider's thumb to where the slider's formula puts the dragged value; a window shows its skin
// background; a scroll view of 30 rows shows rows inside its frame and none past it, and a
// scripted wheel over it moves its rows by 20 points a step, clamped to its content; nothing is
// drawn outside the controls' rectangles (the camera clears to black). The expected colours come from the
// skin's texture table, the places from the panel's rectangles and the skin's thumb width.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/GUISkinContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The panel's button (Scripts/App/Samples/GUIPanel.cpp), in points; the screen is 160 x 120 at scale 1.
constexpr int kPanelButtonX = 20, kPanelButtonY = 16, kPanelButtonW = 96, kPanelButtonH = 28;
constexpr int kPanelLabelX = 20, kPanelLabelY = 52, kPanelLabelW = 120, kPanelLabelH = 22;
constexpr int kPanelSliderX = 20, kPanelSliderY = 84, kPanelSliderW = 120, kPanelSliderH = 12;
constexpr int kPanelThumbW = 10; // the skin's slider thumb is 10 points wide
constexpr int kPanelScrollX = 20, kPanelScrollY = 108, kPanelScrollW = 120, kPanelScrollH = 80;
// Its content: 30 rows of 20 points, labels 100 points wide; a wheel step scrolls 20 points.
constexpr int kPanelRowsW = 100, kPanelContentH = 30 * 20;
constexpr int kPanelWheelStep = 20;
constexpr int kPanelWindowX = 150, kPanelWindowY = 16, kPanelWindowW = 40, kPanelWindowH = 60;
constexpr int kPanelScreenW = 200, kPanelScreenH = 200;
// Glyphs may overhang their rectangle by a little (the label does not clip).
constexpr int kPanelGlyphSlack = 4;

bool PanelInside(int x, int y, int rx, int ry, int rw, int rh, int grow)
{
    return x >= rx - grow && x < rx + rw + grow && y >= ry - grow && y < ry + rh + grow;
}

// The label's pixels that are not the black clear: its glyphs.
std::vector<uint8_t> PanelLabelPixels(const CapturedFrame& frame, int& lit)
{
    std::vector<uint8_t> pixels;
    lit = 0;
    for (int y = kPanelLabelY - kPanelGlyphSlack; y < kPanelLabelY + kPanelLabelH + kPanelGlyphSlack; ++y)
        for (int x = kPanelLabelX - kPanelGlyphSlack; x < kPanelLabelX + kPanelLabelW + kPanelGlyphSlack; ++x)
        {
            const uint8_t* p = frame.Pixel(x, y);
            pixels.insert(pixels.end(), p, p + 3);
            lit += p[0] + p[1] + p[2] != 0 ? 1 : 0;
        }
    return pixels;
}

// The scroll view's rows in `later` are those of `earlier` moved up by `shift` points (the
// content scrolled `shift` further): compared where both show the same content, which must hold
// glyphs so that the comparison cannot pass on two empty views.
bool PanelRowsShifted(const CapturedFrame& later, const CapturedFrame& earlier, int shift, std::string& seen)
{
    int lit = 0;
    for (int y = kPanelScrollY; y < kPanelScrollY + kPanelScrollH; ++y)
    {
        const int from = y + shift;
        if (from < kPanelScrollY || from >= kPanelScrollY + kPanelScrollH)
            continue;
        for (int x = kPanelScrollX; x < kPanelScrollX + kPanelRowsW; ++x)
        {
            const uint8_t* a = later.Pixel(x, y);
            const uint8_t* b = earlier.Pixel(x, from);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > 1)
                {
                    seen = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(a[0]) + "," +
                           std::to_string(a[1]) + "," + std::to_string(a[2]) + ", (" + std::to_string(x) + ", " +
                           std::to_string(from) + ") before was " + std::to_string(b[0]) + "," + std::to_string(b[1]) + "," +
                           std::to_string(b[2]);
                    return false;
                }
            lit += a[0] > 100 ? 1 : 0;
        }
    }
    seen = std::to_string(lit) + " glyph pixels compared";
    return lit > 40;
}

int PanelRowGlyphs(const CapturedFrame& frame)
{
    int lit = 0;
    for (int y = kPanelScrollY; y < kPanelScrollY + kPanelScrollH; ++y)
        for (int x = kPanelScrollX; x < kPanelScrollX + kPanelRowsW; ++x)
            lit += frame.Pixel(x, y)[0] > 100 ? 1 : 0;
    return lit;
}

const char kPanelScene[] = "MainCamera - 0 1 -3\n"
                           "Panel - 0 0 0\n"
                           "= MainCamera Camera tag=MainCamera fov=60 near=0.3 far=100 clear=2 background=0,0,0,1\n"
                           "+ Panel Sample.GUIPanel\n";

// The button face away from its centred caption: a band 2 to 8 points inside its left edge.
bool PanelFaceIs(const CapturedFrame& frame, const uint8_t rgba[4], std::string& seen)
{
    for (int y = kPanelButtonY + 2; y < kPanelButtonY + kPanelButtonH - 2; ++y)
        for (int x = kPanelButtonX + 2; x < kPanelButtonX + 8; ++x)
        {
            const uint8_t* p = frame.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(rgba[c])) > 1)
                {
                    seen = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + "," +
                           std::to_string(p[1]) + "," + std::to_string(p[2]);
                    return false;
                }
        }
    return true;
}
}

TEST(IMGUICaptureRun, TheButtonFaceShowsTheSkinsTexturesAndFollowsAHeldTouch)
{
    const std::filesystem::path build = BuildFolderOfTestProgram();
    const std::filesystem::path sampleSource = build.parent_path() / "SampleData" / "PlayerData";
    const std::filesystem::path builder = build / "bin" / "PlayerDataBuilder";
    const std::filesystem::path sampleBundle = build / "SampleBundle";
    if (!std::filesystem::exists(sampleSource / "settings.txt") || !std::filesystem::exists(builder) ||
        !std::filesystem::exists(sampleBundle / "Info.plist"))
        GTEST_SKIP() << "needs the sample sources, the sample bundle and the content builder at " << build;
    TemporaryFolder folder;
    const std::filesystem::path source = std::string(folder / "source");
    const std::filesystem::path bundle = std::string(folder / "bundle");
    std::filesystem::copy(sampleSource, source, std::filesystem::copy_options::recursive);
    std::filesystem::copy(sampleBundle, bundle, std::filesystem::copy_options::recursive);
    {
        // The sample's settings with the GUI's script classes among the assemblies; one scene.
        std::ifstream in(source / "settings.txt");
        std::stringstream text;
        std::string line;
        while (std::getline(in, line))
        {
            if (line.rfind("assemblies = ", 0) == 0)
                line += ", ZolvaEngine.IMGUIModule.dll:4";
            text << line << "\n";
        }
        in.close();
        std::ofstream(source / "settings.txt") << text.str();
        std::ofstream(source / "level0.txt") << kPanelScene;
        for (int level = 1; std::filesystem::exists(source / ("level" + std::to_string(level) + ".txt")); ++level)
            std::filesystem::remove(source / ("level" + std::to_string(level) + ".txt"));
    }
    std::filesystem::remove_all(bundle / "Data");
    const std::string command = "'" + builder.string() + "' '" + source.string() + "' '" + (bundle / "Data").string() + "' > /dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
    if (std::filesystem::exists(sampleBundle / "Data" / "boot.config"))
        std::filesystem::copy_file(sampleBundle / "Data" / "boot.config", bundle / "Data" / "boot.config",
                                   std::filesystem::copy_options::overwrite_existing);

    // A touch on the button's middle held from frame 30 to 40.
    const std::string input = folder / "touch.txt";
    const int touchX = kPanelButtonX + kPanelButtonW / 2, touchY = kPanelButtonY + kPanelButtonH / 2;
    // Then a drag of the slider's thumb (at 0) 50 points to the right, frames 70 to 80.
    constexpr int kDrag = 50;
    const int thumbX = kPanelSliderX + kPanelThumbW / 2, thumbY = kPanelSliderY + kPanelSliderH / 2;
    std::ofstream out(input);
    out << "frame 30 began id=0 x=" << touchX << " y=" << touchY << "\n"
        << "frame 40 ended id=0 x=" << touchX << " y=" << touchY << "\n"
        << "frame 70 began id=0 x=" << thumbX << " y=" << thumbY << "\n";
    for (int step = 1; step <= 5; ++step)
        out << "frame " << 70 + step << " moved id=0 x=" << thumbX + kDrag * step / 5 << " y=" << thumbY << "\n";
    out << "frame 80 ended id=0 x=" << thumbX + kDrag << " y=" << thumbY << "\n";
    // Then the wheel with the pointer over the scroll view: 1.5 steps down, far past the end, 25
    // steps back up, far past the start; last a turn with the pointer below the view.
    const int overX = kPanelScrollX + 60, overY = kPanelScrollY + kPanelScrollH / 2;
    out << "frame 86 mouse-move x=" << overX << " y=" << overY << "\n"
        << "frame 88 wheel dy=-1.5\n"
        << "frame 95 wheel dy=-100\n"
        << "frame 102 wheel dy=25\n"
        << "frame 109 wheel dy=100\n"
        << "frame 112 mouse-move x=" << overX << " y=" << kPanelScrollY + kPanelScrollH + 6 << "\n"
        << "frame 114 wheel dy=-1\n";
    out.close();
    const std::string captures = folder / "captures";
    std::filesystem::create_directories(captures);
    const std::vector<std::string> args = {"IMGUICaptureRunTests", bundle.string(), "--temporary-sandbox", "--headless", "--frames", "124",
                                           "--capture", captures, "--screen", "200x200@1", "--input", input};
    // The player's log (its standard output and error) goes to a file for this run.
    const std::string logPath = folder / "player.log";
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    const int logFile = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(logFile, 0);
    ::dup2(logFile, 1);
    ::dup2(logFile, 2);
    const ShellChildRun run = RunShellInChildProcess(args, captures);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(logFile);
    std::vector<std::string> clicks;
    std::vector<double> sliderValues;
    {
        std::ifstream log(logPath);
        std::string line;
        while (std::getline(log, line))
        {
            if (line.rfind("GUIPanel: clicked ", 0) == 0)
                clicks.push_back(line);
            else if (line.rfind("GUIPanel: slider ", 0) == 0)
                sliderValues.push_back(std::atof(line.c_str() + 17));
        }
    }
    EXPECT_EQ(std::vector<std::string>{"GUIPanel: clicked 1"}, clicks) << "one press, one click";
    ASSERT_EQ(0, run.status);
    ASSERT_GE(run.images.size(), 120u);

    uint8_t normal[4] = {}, active[4] = {};
    ASSERT_TRUE(ContentBuilder::GUISkinTextureColor(11006, normal));
    ASSERT_TRUE(ContentBuilder::GUISkinTextureColor(11002, active));
    struct Probe
    {
        size_t frame;
        const uint8_t* rgba;
        const char* what;
    };
    for (const Probe& probe : {Probe{20, normal, "before the touch"}, Probe{35, active, "while the touch holds the button"},
                               Probe{55, normal, "after the release"}})
    {
        const CapturedFrame& frame = run.images[probe.frame];
        ASSERT_TRUE(frame.read) << frame.error;
        ASSERT_EQ(kPanelScreenW, frame.width);
        ASSERT_EQ(kPanelScreenH, frame.height);
        std::string seen;
        EXPECT_TRUE(PanelFaceIs(frame, probe.rgba, seen)) << probe.what << ": " << seen;
        // Everything the GUI drew lies in the button or about the label; the rest is the
        // camera's black clear.
        int strays = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
            {
                const uint8_t* p = frame.Pixel(x, y);
                if (p[0] + p[1] + p[2] != 0 && !PanelInside(x, y, kPanelButtonX, kPanelButtonY, kPanelButtonW, kPanelButtonH, 0) &&
                    !PanelInside(x, y, kPanelLabelX, kPanelLabelY, kPanelLabelW, kPanelLabelH, kPanelGlyphSlack) &&
                    !PanelInside(x, y, kPanelSliderX, kPanelSliderY, kPanelSliderW, kPanelSliderH, 0) &&
                    !PanelInside(x, y, kPanelScrollX, kPanelScrollY, kPanelScrollW, kPanelScrollH, 0) &&
                    !PanelInside(x, y, kPanelWindowX, kPanelWindowY, kPanelWindowW, kPanelWindowH, 0))
                    ++strays;
            }
        EXPECT_EQ(0, strays) << probe.what << ": the scroll view's rows stay inside its frame";
        // The window's background, below its title.
        uint8_t window[4] = {};
        ASSERT_TRUE(ContentBuilder::GUISkinTextureColor(11023, window));
        const uint8_t* w = frame.Pixel(kPanelWindowX + 3, kPanelWindowY + kPanelWindowH - 4);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(window[c], w[c], 1) << probe.what;
        // Rows of the scroll view show glyphs inside its frame.
        int rowGlyphs = 0;
        for (int y = kPanelScrollY; y < kPanelScrollY + kPanelScrollH; ++y)
            for (int x = kPanelScrollX; x < kPanelScrollX + 60; ++x)
                rowGlyphs += frame.Pixel(x, y)[0] > 100 ? 1 : 0;
        EXPECT_GT(rowGlyphs, 40) << probe.what;
    }
    // The press changed the label's text ("Waiting", then "Pressed"): both show glyphs, not the
    // same ones.
    int litBefore = 0, litAfter = 0;
    const std::vector<uint8_t> before = PanelLabelPixels(run.images[20], litBefore);
    const std::vector<uint8_t> after = PanelLabelPixels(run.images[55], litAfter);
    EXPECT_GT(litBefore, 20);
    EXPECT_GT(litAfter, 20);
    EXPECT_NE(before, after);
    const std::vector<uint8_t> stillAfter = PanelLabelPixels(run.images[57], litAfter);
    EXPECT_EQ(after, stillAfter) << "one press, one change";

    // The slider: its thumb at 0 before the drag; after it, the value is the drag over the points
    // one value step takes ((width - thumb) / 100) and the thumb sits where that value puts it.
    uint8_t track[4] = {}, thumb[4] = {};
    ASSERT_TRUE(ContentBuilder::GUISkinTextureColor(11009, track));
    ASSERT_TRUE(ContentBuilder::GUISkinTextureColor(11011, thumb));
    const double value = double(kDrag) / (kPanelSliderW - kPanelThumbW) * 100.0;
    // The logged values rise with the drag and end at the dragged value.
    ASSERT_FALSE(sliderValues.empty());
    for (size_t i = 1; i < sliderValues.size(); ++i)
        EXPECT_GT(sliderValues[i], sliderValues[i - 1]);
    EXPECT_NEAR(value, sliderValues.back(), 1e-3);
    const double thumbLeft = kPanelSliderX + value * (kPanelSliderW - kPanelThumbW) / 100.0;
    auto sliderColumnIs = [&](const CapturedFrame& frame, int x, const uint8_t rgba[4]) {
        for (int y = kPanelSliderY + 2; y < kPanelSliderY + kPanelSliderH - 2; ++y)
        {
            const uint8_t* p = frame.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(rgba[c])) > 1)
                    return false;
        }
        return true;
    };
    const CapturedFrame& beforeDrag = run.images[60];
    EXPECT_TRUE(sliderColumnIs(beforeDrag, kPanelSliderX + 4, thumb));
    EXPECT_TRUE(sliderColumnIs(beforeDrag, kPanelSliderX + kPanelThumbW + 4, track));
    const CapturedFrame& afterDrag = run.images[95];
    EXPECT_TRUE(sliderColumnIs(afterDrag, int(thumbLeft) + 2, thumb)) << "thumb from " << thumbLeft;
    EXPECT_TRUE(sliderColumnIs(afterDrag, int(thumbLeft) + kPanelThumbW - 3, thumb));
    EXPECT_TRUE(sliderColumnIs(afterDrag, int(thumbLeft) - 3, track));
    EXPECT_TRUE(sliderColumnIs(afterDrag, int(thumbLeft) + kPanelThumbW + 3, track));
    EXPECT_TRUE(sliderColumnIs(afterDrag, kPanelSliderX + 4, track)) << "the thumb left its start";

    // The wheel: a turn of -dy steps (towards the user) scrolls dy x 20 points further down,
    // clamped to 0 and to the content's height less the frame's. Each view is compared with the
    // rows before any turn (frame 83), moved up by the offset the turns add up to.
    const int maxOffset = kPanelContentH - kPanelScrollH;
    auto clampOffset = [&](double offset) { return int(std::min<double>(std::max<double>(offset, 0.0), maxOffset)); };
    const int afterSteps = clampOffset(1.5 * kPanelWheelStep);
    const int afterFar = clampOffset(afterSteps + 100.0 * kPanelWheelStep);
    const int afterBack = clampOffset(afterFar - 25.0 * kPanelWheelStep);
    const int afterStart = clampOffset(afterBack - 100.0 * kPanelWheelStep);
    const CapturedFrame& unscrolled = run.images[83];
    EXPECT_GT(PanelRowGlyphs(unscrolled), 40);
    struct WheelProbe
    {
        size_t frame;
        int offset;
        const char* what;
    };
    for (const WheelProbe& probe : {WheelProbe{92, afterSteps, "1.5 steps down"}, WheelProbe{106, afterBack, "back up from the end"},
                                    WheelProbe{113, afterStart, "back to the start"}, WheelProbe{118, afterStart, "a turn below the view"}})
    {
        ASSERT_TRUE(run.images[probe.frame].read) << run.images[probe.frame].error;
        std::string seen;
        EXPECT_TRUE(PanelRowsShifted(run.images[probe.frame], unscrolled, probe.offset, seen))
            << probe.what << " (frame " << probe.frame << ", offset " << probe.offset << "): " << seen;
    }
    // At the end of the content the last rows fill the frame (nothing of the first rows is left
    // to compare with; the turn back up from there pins where it stopped): glyphs inside the
    // frame, none past it.
    const CapturedFrame& atEnd = run.images[99];
    EXPECT_EQ(maxOffset, afterFar);
    EXPECT_GT(PanelRowGlyphs(atEnd), 40) << "the last rows at the end of the content";
    for (const size_t frameIndex : {size_t(92), size_t(99), size_t(106)})
    {
        int strays = 0;
        const CapturedFrame& frame = run.images[frameIndex];
        for (int y = kPanelScrollY + kPanelScrollH; y < frame.height; ++y)
            for (int x = kPanelScrollX; x < kPanelScrollX + kPanelScrollW; ++x)
                strays += frame.Pixel(x, y)[0] + frame.Pixel(x, y)[1] + frame.Pixel(x, y)[2] != 0 ? 1 : 0;
        EXPECT_EQ(0, strays) << "frame " << frameIndex << ": rows scrolled past the frame stay clipped";
    }
}
