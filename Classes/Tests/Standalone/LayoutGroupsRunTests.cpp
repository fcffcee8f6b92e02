// The model view's settings row and the joystick setting as a user meets them, the player run as
// its own program on the app's bundle. The row is a wrap layout group: on a phone (375 x 667 at
// scale 2) its two toggles wrap into two rows, the first above the group's own rectangle; on a
// tablet its three toggles stand side by side, in portrait in two columns with the incomplete row
// on top. Each toggle is a fill layout group: its check box, the fixed-width last child, at its
// left, its label filling the rest. The frames show each toggle's slate, box and label at the
// rectangles the groups' rules give for that width, and nothing where another arrangement would
// put them. The "Joystick" toggle keeps the show-joystick preference: a first launch without it
// hides the orbit pad, the tap shows the pad and writes the preference; a second launch on the
// same sandbox starts with the pad shown and the toggle on, and a tap hides the pad and writes the
// preference off.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr MainRunScreen kPhone{"phone", {375, 667}, 2, "iPhone10,1", false};
constexpr MainRunScreen kTablet{"tablet", {1024, 768}, 1, "iPad8,1", true};
constexpr MainRunScreen kPortraitTablet{"portrait", {768, 1024}, 1, "iPad8,1", true};

// The scene's numbers (level2.txt): the toggles' slate, their check box's darker slate and the
// blue of its mark (6 units inside the box) while on; each toggle is a fill layout group of padding
// 6 and spacing 6 whose fill child, the box, is as wide as the inner height (fraction 1). The orbit
// pad 88 units square at (56, 40) from the content area's lower left, its blue knob 40 square at
// its centre.
constexpr int kSlate[3] = {71, 77, 87}, kBox[3] = {41, 46, 56}, kMark[3] = {89, 140, 217}, kKnob[3] = {26, 140, 191};
constexpr double kPadX = 56, kPadY = 40, kPadSize = 88, kTogglePadding = 6, kToggleSpacing = 6, kFillFraction = 1, kMarkInset = 6;

// The fill group's rule for a toggle's two children, the label first and the box last: laid out
// from the last child, so the box is at the left edge (after the padding), as wide as the fraction
// of the inner height and as tall as that height (centred across); the label, the only flexible
// child, takes the rest of the width after one spacing.
struct ToggleParts
{
    ViewerRect box, label;
};
ToggleParts PartsOf(const ViewerRect& toggle)
{
    const double inner = toggle.h - 2 * kTogglePadding, boxWidth = kFillFraction * inner;
    const ViewerRect box{toggle.x + kTogglePadding, toggle.y + kTogglePadding, boxWidth, inner};
    const double labelX = box.x + boxWidth + kToggleSpacing;
    return {box, {labelX, box.y, toggle.x + toggle.w - kTogglePadding - labelX, inner}};
}
// The main scene shows by frame 210 on a loaded machine; the settings toggle opens the row at 220
// (closed until then: frame 200) and the joystick toggle is tapped at 260.
constexpr int kClosed = 200, kOpen = 220, kBefore = 250, kTap = 260, kAfter = 300, kFrames = 305;

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 8) { return NearColour(p, c, tolerance); }

class LayoutGroupsRun : public AppBundleRun
{
protected:
    void Use(const MainRunScreen& screen)
    {
        m_Screen = screen;
        m_W = screen.Width() / screen.Canvas();
        m_H = screen.Height() / screen.Canvas();
    }
    // A run on this screen in `sandbox`, tapping the rectangle's centre at kTap when given; its log.
    std::string RunOn(const std::filesystem::path& sandbox, const std::string& name, const ViewerRect* tap)
    {
        std::ostringstream session;
        const double k = m_Screen.Canvas() / m_Screen.scale;
        const auto tapAt = [&](int frame, double x, double y) {
            session << "frame " << frame << " began id=1 x=" << x * k << " y=" << (m_H - y) * k << "\n"
                    << "frame " << frame + 2 << " ended id=1 x=" << x * k << " y=" << (m_H - y) * k << "\n";
        };
        const std::pair<double, double> settings = SettingsToggleCentre(m_W, m_H);
        tapAt(kOpen, settings.first, settings.second);
        if (tap != nullptr)
            tapAt(kTap, tap->x + tap->w / 2, tap->y + tap->h / 2);
        const std::filesystem::path file = m_Root / (name + "-session.txt");
        std::ofstream(file) << session.str();
        m_Captures = m_Root / (name + "-captures");
        std::filesystem::create_directories(m_Captures);
        const std::string options = m_Screen.ShellOptions() + " --frames " + std::to_string(kFrames) +
                                    " --verbose --capture-every 50 --capture " + ShellQuoted(m_Captures) + " --input " + ShellQuoted(file);
        return RunInSandbox(sandbox, m_Bundle, options, name);
    }
    CapturedFrame Frame(int index) const { return ReadScreenFrame(m_Captures, index, m_Screen); }
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const { return ScreenPixelAt(frame, m_Screen, x, y); }
    int InkIn(const CapturedFrame& frame, const ViewerRect& r) const
    {
        int ink = 0;
        for (double y = r.y + 0.25; y < r.y + r.h; y += 0.5)
            for (double x = r.x + 0.25; x < r.x + r.w; x += 0.5)
            {
                const uint8_t* p = At(frame, x, y);
                ink += std::min({p[0], p[1], p[2]}) > 170 ? 1 : 0;
            }
        return ink;
    }
    // A toggle: its slate near its four corners (inside its padding), its box's corners (outside
    // the mark) and the gap after it, the label's ink in the label's rectangle and none in the box.
    bool ToggleAt(const CapturedFrame& frame, const ViewerRect& r) const
    {
        for (const double x : {r.x + 3, r.x + r.w - 3})
            for (const double y : {r.y + 3, r.y + r.h - 3})
                if (!Near(At(frame, x, y), kSlate))
                    return false;
        const ToggleParts parts = PartsOf(r);
        for (const double x : {parts.box.x + 2, parts.box.x + parts.box.w - 2})
            for (const double y : {parts.box.y + 2, parts.box.y + parts.box.h - 2})
                if (!Near(At(frame, x, y), kBox))
                    return false;
        // The gap after the box is the toggle's slate again: the box is no wider than its rule.
        if (!Near(At(frame, parts.box.x + parts.box.w + kToggleSpacing / 2, parts.box.y + parts.box.h / 2), kSlate))
            return false;
        return InkIn(frame, parts.label) >= 20 && InkIn(frame, parts.box) == 0;
    }
    // The mark fills the box but for its inset.
    bool MarkOn(const CapturedFrame& frame, const ViewerRect& r) const
    {
        const ViewerRect box = PartsOf(r).box;
        return Near(At(frame, box.x + kMarkInset + 1, box.y + kMarkInset + 1), kMark) && Near(At(frame, box.x + box.w / 2, box.y + box.h / 2), kMark);
    }
    // The box where a row laid out from the first child would put it: at the right end.
    bool BoxAtTheRightEnd(const CapturedFrame& frame, const ViewerRect& r) const
    {
        const ViewerRect box = PartsOf(r).box;
        const double x = r.x + r.w - kTogglePadding - box.w;
        return Near(At(frame, x + 2, box.y + 2), kBox) && Near(At(frame, x + box.w - 2, box.y + box.h - 2), kBox);
    }
    bool PadShown(const CapturedFrame& frame) const
    {
        const double bottom = ViewerContentBottom(m_H);
        return Near(At(frame, kPadX + kPadSize / 2, bottom + kPadY + kPadSize / 2), kKnob) && Near(At(frame, kPadX + 4, bottom + kPadY + 4), kSlate);
    }
    static std::string Preferences(const std::filesystem::path& sandbox) { return ReadTextFile(sandbox / "Library/Preferences/zolva.userdefaults.json"); }

    MainRunScreen m_Screen = kPhone;
    double m_W = 0, m_H = 0;
    std::filesystem::path m_Captures;
};

// The phone's two rows (the "Part info" toggle is a tablet's only: the phone switches it off), and
// the joystick's preference across two launches on one sandbox.
TEST_F(LayoutGroupsRun, OnAPhoneTheRowWrapsUpwardAndTheJoystickSettingIsKeptBetweenLaunches)
{
    Use(kPhone);
    const std::vector<ViewerRect> rects = SettingsRowRects(2, m_W, m_H);
    ASSERT_EQ(2u, rects.size());
    ASSERT_LT(rects[1].y, rects[0].y) << "one column: the first toggle on the row above";
    // Where a row of two columns would put the second.
    const ViewerRect beside{rects[0].x + kSettingsCell + kSettingsGap, rects[1].y, kSettingsCell, kSettingsHeight};

    const std::string first = RunOn(m_Sandbox, "first", &rects[1]);
    {
        const CapturedFrame closed = Frame(kClosed), before = Frame(kBefore), after = Frame(kAfter);
        ASSERT_TRUE(closed.read && before.read && after.read);
        for (const ViewerRect& r : rects)
            EXPECT_FALSE(ToggleAt(closed, r)) << "the row is closed until the settings toggle opens it";
        for (const ViewerRect& r : rects)
            EXPECT_TRUE(ToggleAt(before, r)) << r.x << "," << r.y << ": " << DescribePixel(At(before, r.x + 3, r.y + r.h - 3));
        EXPECT_FALSE(ToggleAt(before, beside)) << "the second toggle is not beside the first";
        for (const ViewerRect& r : rects)
            EXPECT_FALSE(BoxAtTheRightEnd(before, r)) << "the fill row starts from its last child";
        EXPECT_FALSE(PadShown(before)) << "no preference yet: the pad is hidden";
        EXPECT_FALSE(MarkOn(before, rects[1]));
        EXPECT_TRUE(PadShown(after)) << "the toggle shows the pad at once\n" << LogTail(first);
        EXPECT_TRUE(MarkOn(after, rects[1]));
        EXPECT_TRUE(ToggleAt(after, rects[0]));
    }
    EXPECT_NE(std::string::npos, Preferences(m_Sandbox).find("[\"JoystickShown\",\"i\",1]")) << Preferences(m_Sandbox);

    // The second launch on the same sandbox: shown from the start, and the tap hides it again.
    RunOn(m_Sandbox, "second", &rects[1]);
    {
        const CapturedFrame before = Frame(kBefore), after = Frame(kAfter);
        ASSERT_TRUE(before.read && after.read);
        EXPECT_TRUE(PadShown(before)) << "the kept preference shows the pad as the view starts";
        EXPECT_TRUE(MarkOn(before, rects[1])) << "and the toggle shows it";
        EXPECT_FALSE(PadShown(after));
        EXPECT_FALSE(MarkOn(after, rects[1]));
    }
    EXPECT_NE(std::string::npos, Preferences(m_Sandbox).find("[\"JoystickShown\",\"i\",0]")) << Preferences(m_Sandbox);
}

// The tablet's three toggles: one row in landscape, where the phone's single column would not be;
// in portrait (512 units across) two columns, the incomplete row (the first toggle) on top.
TEST_F(LayoutGroupsRun, OnATabletTheRowHoldsAllThreeTogglesInOneRowOrTwoColumnsInPortrait)
{
    for (const MainRunScreen& screen : {kTablet, kPortraitTablet})
    {
        Use(screen);
        const std::vector<ViewerRect> rects = SettingsRowRects(3, m_W, m_H);
        ASSERT_EQ(3u, rects.size());
        const bool portrait = screen.points[1] > screen.points[0];
        if (portrait)
        {
            ASSERT_GT(rects[0].y, rects[1].y) << "the first toggle alone on the upper row";
            ASSERT_EQ(rects[1].y, rects[2].y);
            ASSERT_EQ(rects[0].x, rects[1].x);
        }
        else
            ASSERT_EQ(rects[0].y, rects[2].y) << "all in the group's own row";
        const std::filesystem::path sandbox = m_Root / (std::string(screen.name) + "-sandbox");
        WriteTourClosedPreference(sandbox);
        RunOn(sandbox, screen.name, nullptr);
        const CapturedFrame frame = Frame(kBefore);
        ASSERT_TRUE(frame.read);
        for (const ViewerRect& r : rects)
            EXPECT_TRUE(ToggleAt(frame, r)) << screen.name << " " << r.x << "," << r.y << ": " << DescribePixel(At(frame, r.x + 3, r.y + r.h - 3));
        // Where the other arrangements would put a toggle: above the first in landscape; in portrait
        // beside the first (rows counted from the first child) and above it (one column).
        const ViewerRect above{rects[0].x, rects[0].y + kSettingsHeight + kSettingsGap, kSettingsCell, kSettingsHeight};
        EXPECT_FALSE(ToggleAt(frame, above)) << screen.name;
        if (portrait)
        {
            const ViewerRect beside{rects[0].x + kSettingsCell + kSettingsGap, rects[0].y, kSettingsCell, kSettingsHeight};
            EXPECT_FALSE(ToggleAt(frame, beside));
        }
        EXPECT_FALSE(PadShown(frame));
    }
}
}
