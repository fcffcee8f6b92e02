// The main screen's toggles and tinting buttons as a user meets them, the player run as its own
// program on the app's bundle. On a phone: the main menu's rows and the dialog's buttons tint while
// a finger presses them (the row's colour and its label's, each the scene's colour times the
// pressed colour of the row's colour block), the gear toggle of the model view tints and opens the
// settings row, the menu's labels row says what a tap does, swaps its icon and shows and hides the
// model's callout, and the More page ends in text rows as tall as their text and 39 units more.
// A second phone run presses the dialog's button, then switches the language while the menu is up:
// the labels row is relabelled at once. On a tablet the gear toggle tints on its screen's scale,
// and after a language switch the topic navigator's chosen row shows its label in the navigator's
// colour.
// Every colour and place is worked out here from the scene's numbers (level2.txt), the glyphs of
// the tool icons and the texts' lengths in the two tables.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Tools/ContentBuilder/ToolIcons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr MainRunScreen kPhone{"phone", {375, 667}, 2, "iPhone10,1", false};
constexpr MainRunScreen kTablet{"tablet", {1024, 768}, 1, "iPad8,1", true};
// The phone's points at one pixel each (the canvas's scale 1: the same layout in a quarter of the
// pixels), for the second phone run.
constexpr MainRunScreen kPhoneAtOne{"phone at scale 1", {375, 667}, 1, "iPhone10,1", false};

using Rgb = std::array<double, 3>;

// The pixel a graphic of colour `graphic` shows tinted by `tint` times the multiplier.
std::array<int, 3> Tinted(const Rgb& graphic, const Rgb& tint, double multiplier)
{
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[size_t(i)] = int(std::lround(255 * std::min(1.0, graphic[size_t(i)] * std::min(1.0, tint[size_t(i)] * multiplier))));
    return out;
}
bool NearRgb(const uint8_t* p, const std::array<int, 3>& c, int tolerance)
{
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance && std::abs(p[2] - c[2]) <= tolerance;
}
bool NearRgb(const std::array<int, 3>& p, const std::array<int, 3>& c, int tolerance)
{
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance && std::abs(p[2] - c[2]) <= tolerance;
}
std::string Describe(const std::array<int, 3>& c) { return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]); }

// The text of a key in one of the app's tables.
std::string TableText(const std::filesystem::path& source, const std::string& language, const std::string& key)
{
    const std::string table = ReadTextFile(source / ("SampleData/App/Texts/" + language + ".xml"));
    const std::string start = "<text key=\"" + key + "\">";
    const size_t at = table.find(start);
    if (at == std::string::npos)
        return {};
    const size_t from = at + start.size();
    return table.substr(from, table.find("</text>", from) - from);
}
// Characters, not bytes (the German texts hold umlauts).
size_t Letters(const std::string& text)
{
    size_t n = 0;
    for (const unsigned char c : text)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Main menu geometry (level2.txt, "Main menu, side menu and side panel"): the sheet 320 units wide
// at the left; the main page a column from its top whose rows are 44 tall, 8 in from the sheet's
// edges, the scene's offsets from the page's top (More 48, Close 384, the labels row 432), all of
// them after the tour's topic list, which pushes them down by its rows (44 each, 4 apart, and 4
// after the list). The labels row's label 12 in from the row's left and 64 narrower than the row;
// its icon 28 square, 8 in from the row's right. The More page's Back button 96 x 44 at (8, 2)
// from its top left, its credits column 304 units below its top, 16 in from the sheet's edges.
constexpr double kSheetW = 320, kRowX = 8, kRowW = 304, kRowH = 44, kMoreTop = 48, kCloseTop = 384, kLabelsTop = 432;
constexpr double kLabelInset = 12, kLabelShrink = 64, kIconSize = 28, kIconInset = 8, kCreditsTop = 304, kCreditsInset = 16;
// The text rows' margin under their text (the rows' layout rule).
constexpr double kTextRowMargin = 39;
// The dialog's panel (level2.txt): 300 x 460 at the canvas's centre, its one button a row of 44 at
// its bottom.
constexpr double kDialogW = 300, kDialogH = 460, kDialogRowH = 44;

// The phone run's session (presented frames, captured every 20; a tap is a touch that ends two
// frames after it begins, a press one that rests for 20): the menu opens at 220; a tap on About
// at 232 while a second finger rests on the sheet's title (230..236; the rows reach the sheet's
// foot) opens nothing; More is pressed 250..270 (the More page opens), Back at 310, the labels
// row at 350 (on), Close at 390; the gear toggle pressed 450..470 (the settings row opens) and tapped again at 510; the menu again at
// 530, the labels row at 560 (off), Close at 580.
constexpr int kMenuOpen = 220, kSecondFinger = 230, kTwoFingerTap = 232, kPressMore = 250, kMoreReleased = 270, kBack = 310, kLabelsOn = 350, kClose = 390;
constexpr int kPressGear = 450, kGearReleased = 470, kGearAgain = 510, kMenuAgain = 530, kLabelsOff = 560, kCloseAgain = 580, kPhoneFrames = 640;
// The second phone run's: the session commands show a dialog of one button at their update 10 and
// switch to German at their update 250. The engine counts its updates from the main scene on, some
// 75 frames after the first presented one here and at most 210 on a loaded machine (the main
// scene's other run tests wait as long): the dialog is up by frame 220, its button is pressed
// 230..250 (released on it, the dialog closes), the menu opens at 270 and the switch comes while
// it is up (the log's frame lines and the menu's tap tell when).
constexpr int kDialogUpdate = 10, kPressDialog = 230, kDialogReleased = 250, kMenuAfterDialog = 270, kSwitchUpdate = 250, kGermanFrames = 500;

class TogglesRun : public AppBundleRun
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the app's scene and text tables");
        if (IsSkipped())
            return;
        m_Scene = ReadTextFile(m_Source / "SampleData/App/level2.txt");
        ASSERT_FALSE(m_Scene.empty());
        m_Shift = 0;
        const int topics = ShownTourTopics(ReadTextFile(m_Source / "SampleData/App/Onboarding/TopicIndex.xml"));
        if (topics > 0)
            m_Shift = topics * 44 + (topics - 1) * 4 + 4;
    }
    void Use(const MainRunScreen& screen)
    {
        m_Screen = screen;
        m_W = screen.UnitsWide();
        m_H = screen.UnitsHigh();
    }

    struct RunResult
    {
        std::string log;
        std::filesystem::path captures;
    };
    // A run of the phone or tablet with `preferences` (entries of the preferences file) and the
    // session's text; shared by every case of the program that asks for the same name.
    const RunResult& RunOnce(const std::string& name, const std::string& preferences, const std::string& session, int frames)
    {
        static std::map<std::string, RunResult> runs;
        static TemporaryFolder* folder = TemporaryFolder::NewForProcess();
        const auto found = runs.find(name);
        if (found != runs.end())
            return found->second;
        const std::filesystem::path root = std::filesystem::path(folder->Path()) / name, sandbox = root / "sandbox";
        RunResult run;
        run.captures = root / "captures";
        std::filesystem::create_directories(run.captures);
        std::filesystem::create_directories(sandbox / "Library/Preferences");
        std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json")
            << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0]" << preferences << "]}";
        std::ofstream(root / "session.txt") << session;
        const std::string options = m_Screen.ShellOptions() + " --frames " + std::to_string(frames) +
                                    " --verbose --capture-every 20 --capture " + ShellQuoted(run.captures) + " --input " + ShellQuoted(root / "session.txt");
        run.log = RunInSandbox(sandbox, m_Bundle, options, name);
        return runs[name] = run;
    }

    // Session lines in canvas units from the lower left (the input takes points from the top).
    void Touch(std::ostringstream& out, int from, int to, double x, double y) const
    {
        const double k = m_Screen.Canvas() / m_Screen.scale;
        out << "frame " << from << " began id=1 x=" << x * k << " y=" << (m_H - y) * k << "\n"
            << "frame " << to << " ended id=1 x=" << x * k << " y=" << (m_H - y) * k << "\n";
    }
    void Tap(std::ostringstream& out, int frame, double x, double y) const { Touch(out, frame, frame + 2, x, y); }
    void TapCentre(std::ostringstream& out, int frame, const ViewerRect& r) const { Tap(out, frame, r.x + r.w / 2, r.y + r.h / 2); }

    // A main page row from its scene offset below the page's top (rows after the topic list).
    ViewerRect MenuRow(double top) const { return {kRowX, m_H - top - m_Shift - kRowH, kRowW, kRowH}; }
    ViewerRect MenuButton() const { return {0, m_H - kViewerNavBar, 44, kViewerNavBar}; }
    ViewerRect Gear() const
    {
        const auto [x, y] = SettingsToggleCentre(m_W, m_H);
        return {x - kSettingsToggleSize / 2, y - kSettingsToggleSize / 2, kSettingsToggleSize, kSettingsToggleSize};
    }
    ViewerRect DialogRow() const { return {(m_W - kDialogW) / 2, (m_H - kDialogH) / 2, kDialogW, kDialogRowH}; }

    CapturedFrame Frame(const RunResult& run, int index) const { return ReadScreenFrame(run.captures, index, m_Screen); }
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const { return ScreenPixelAt(frame, m_Screen, x, y); }
    // The brightest and the darkest pixel (by their sum) in a rectangle.
    std::pair<std::array<int, 3>, std::array<int, 3>> Extremes(const CapturedFrame& frame, const ViewerRect& r) const
    {
        std::array<int, 3> bright{0, 0, 0}, dark{255, 255, 255};
        for (double y = r.y + 0.25; y < r.y + r.h; y += 0.5)
            for (double x = r.x + 0.25; x < r.x + r.w; x += 0.5)
            {
                const uint8_t* p = At(frame, x, y);
                const int sum = p[0] + p[1] + p[2];
                if (sum > bright[0] + bright[1] + bright[2])
                    bright = {p[0], p[1], p[2]};
                if (sum < dark[0] + dark[1] + dark[2])
                    dark = {p[0], p[1], p[2]};
            }
        return {bright, dark};
    }
    // The right end of the light text in a rectangle on a dark ground (its left edge when none).
    double TextRight(const CapturedFrame& frame, const ViewerRect& r) const
    {
        for (double x = r.x + r.w - 0.25; x > r.x; x -= 0.5)
            for (double y = r.y + 0.25; y < r.y + r.h; y += 0.5)
                if (std::min({At(frame, x, y)[0], At(frame, x, y)[1], At(frame, x, y)[2]}) > 160)
                    return x;
        return r.x;
    }
    // Whether the 28-unit icon square shows `icon`: of the pixels the glyph covers wholly (their
    // 3 x 3 neighbourhood) at least 95 % are white, and of those it leaves wholly clear at least
    // 95 % are the row's colour.
    bool ShowsIcon(const CapturedFrame& frame, const ViewerRect& r, const std::string& icon, const std::array<int, 3>& ground) const
    {
        const double canvas = m_Screen.Canvas(), texel = 1 / canvas;
        int ink = 0, inkRight = 0, clear = 0, clearRight = 0;
        for (double y = r.y + texel / 2; y < r.y + r.h; y += texel)
            for (double x = r.x + texel / 2; x < r.x + r.w; x += texel)
            {
                int covered = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const double u = (x + dx * texel - r.x) / r.w, v = (y + dy * texel - r.y) / r.h;
                        covered += u >= 0 && u < 1 && v >= 0 && v < 1 && ContentBuilder::ToolIconCovers(icon, float(u), float(v));
                    }
                const uint8_t* p = At(frame, x, y);
                if (covered == 9)
                {
                    ++ink;
                    inkRight += NearRgb(p, {255, 255, 255}, 16) ? 1 : 0;
                }
                else if (covered == 0)
                {
                    ++clear;
                    clearRight += NearRgb(p, ground, 8) ? 1 : 0;
                }
            }
        return ink > 20 && clear > 20 && inkRight * 20 >= ink * 19 && clearRight * 20 >= clear * 19;
    }
    // The pure yellow of the callout's line anywhere on the screen.
    static int YellowPixels(const CapturedFrame& frame)
    {
        int n = 0;
        for (int row = 0; row < frame.height; ++row)
            for (int column = 0; column < frame.width; ++column)
            {
                const uint8_t* p = frame.Pixel(column, row);
                n += p[0] > 230 && p[1] > 230 && p[2] < 40 ? 1 : 0;
            }
        return n;
    }
    // The engine's frame (its log's "Frame <n>:" lines) in which the first line beginning with
    // `start` appears (-1 without it).
    static int FrameOfLine(const std::string& log, const std::string& start)
    {
        int frame = -1;
        for (const std::string& each : LogLines(log))
        {
            if (each.rfind("Frame ", 0) == 0)
                frame = std::atoi(each.c_str() + 6);
            else if (each.rfind(start, 0) == 0)
                return frame;
        }
        return -1;
    }
    // The presented frame of a log line: the engine's frame count trails the presented frames by
    // the start-up's; the tap on the menu button (ending at `tapEnd`), which opens the menu, tells
    // by how many. -1 without both.
    static int PresentedFrameOfLine(const std::string& log, const std::string& start, int tapEnd)
    {
        const int tap = FrameOfLine(log, "Analytics event \"Menu\" \"Open\""), line = FrameOfLine(log, start);
        return tap < 0 || line < 0 ? -1 : line + (tapEnd - tap);
    }
    std::array<int, 3> SceneImage(const std::string& object) const
    {
        const Rgb c = SceneColourField(SceneComponentLine(m_Scene, object, "ZolvaEngine.UI.Image"), "m_Color");
        return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
    }

    // The phone's run, shared by its cases.
    const RunResult& PhoneRun()
    {
        Use(kPhone);
        std::ostringstream s;
        TapCentre(s, kMenuOpen, MenuButton());
        const ViewerRect about = MenuRow(kMoreTop + 48);
        const double k = m_Screen.Canvas() / m_Screen.scale;
        s << "frame " << kSecondFinger << " began id=2 x=" << 160 * k << " y=" << 22 * k << "\n"
          << "frame " << kTwoFingerTap << " began id=1 x=" << (about.x + about.w / 2) * k << " y=" << (m_H - about.y - about.h / 2) * k << "\n"
          << "frame " << kTwoFingerTap + 2 << " ended id=1 x=" << (about.x + about.w / 2) * k << " y=" << (m_H - about.y - about.h / 2) * k << "\n"
          << "frame " << kSecondFinger + 6 << " ended id=2 x=" << 160 * k << " y=" << 22 * k << "\n";
        const ViewerRect more = MenuRow(kMoreTop);
        Touch(s, kPressMore, kMoreReleased, more.x + more.w - 40, more.y + more.h / 2);
        Tap(s, kBack, kRowX + 48, m_H - 2 - 22);
        TapCentre(s, kLabelsOn, MenuRow(kLabelsTop));
        TapCentre(s, kClose, MenuRow(kCloseTop));
        const ViewerRect gear = Gear();
        Touch(s, kPressGear, kGearReleased, gear.x + gear.w / 2, gear.y + gear.h / 2);
        TapCentre(s, kGearAgain, gear);
        TapCentre(s, kMenuAgain, MenuButton());
        TapCentre(s, kLabelsOff, MenuRow(kLabelsTop));
        TapCentre(s, kCloseAgain, MenuRow(kCloseTop));
        return RunOnce("phone", "", s.str(), kPhoneFrames);
    }
    // The second phone run, shared by its cases.
    const RunResult& DialogAndGermanRun()
    {
        Use(kPhoneAtOne);
        std::ostringstream s;
        const ViewerRect row = DialogRow();
        Touch(s, kPressDialog, kDialogReleased, row.x + 40, row.y + row.h / 2);
        Tap(s, kMenuAfterDialog, 22, m_H - 22);
        const std::string commands = std::to_string(kDialogUpdate) + " route SessionCommands~ShowDialog~1\\n" + std::to_string(kSwitchUpdate) +
                                     " route SessionCommands~SetLanguage~de";
        return RunOnce("german", ",[\"Language\",\"@\",\"en\"],[\"sample.commands\",\"@\",\"" + commands + "\"]", s.str(), kGermanFrames);
    }

    std::string m_Scene;
    double m_Shift = 0;
    MainRunScreen m_Screen = kPhone;
    double m_W = 0, m_H = 0;
};

// The pressed tint of a menu row and its label, from the row's colour block: the row's slate times
// the pressed colour while the finger rests on it, the slate again before; the label's white the
// same way (its brightest pixels). The neighbouring row, not pressed, keeps its colours. A tap on a
// row while a second finger rests on the screen clicks nothing (the main page is still up after it).
TEST_F(TogglesRun, OnAPhoneAPressedMenuRowTintsItselfAndItsLabelThenOpensItsPage)
{
    if (IsSkipped())
        return;
    const RunResult& run = PhoneRun();
    const std::string line = SceneComponentLine(m_Scene, "MenuMore", "App.LabelTintButton");
    ASSERT_FALSE(line.empty()) << "the More row is a label-tinting button";
    const Rgb slate = SceneColourField(SceneComponentLine(m_Scene, "MenuMore", "ZolvaEngine.UI.Image"), "m_Color");
    const Rgb pressed = SceneColourField(line, "m_PressedColor"), normal = SceneColourField(line, "m_NormalColor");
    const double multiplier = SceneNumberField(line, "m_ColorMultiplier");
    ASSERT_GT(multiplier, 0);
    ASSERT_NE(pressed, normal) << "a press must show";
    const std::array<int, 3> rowPressed = Tinted(slate, pressed, multiplier), rowAtRest = Tinted(slate, normal, multiplier);
    const std::array<int, 3> labelPressed = Tinted({1, 1, 1}, pressed, multiplier), labelAtRest = Tinted({1, 1, 1}, normal, multiplier);

    const ViewerRect more = MenuRow(kMoreTop), about = MenuRow(kMoreTop + 48);
    const ViewerRect label{more.x + 12, more.y + 6, 80, more.h - 12};
    const double groundX = more.x + more.w - 12, groundY = more.y + more.h / 2;
    const CapturedFrame before = Frame(run, kPressMore - 10), during = Frame(run, kPressMore + 10), page = Frame(run, kMoreReleased + 30);
    ASSERT_TRUE(before.read && during.read && page.read);
    EXPECT_TRUE(NearRgb(At(before, groundX, groundY), rowAtRest, 3)) << DescribePixel(At(before, groundX, groundY)) << " != " << Describe(rowAtRest);
    EXPECT_TRUE(NearRgb(At(before, about.x + about.w - 12, about.y + about.h / 2), rowAtRest, 3))
        << "the two-finger tap on About opened nothing: " << DescribePixel(At(before, about.x + about.w - 12, about.y + about.h / 2));
    EXPECT_EQ(0, CountLogLinesStarting(run.log, "Analytics event \"Main menu\" \"About\"")) << LogTail(run.log);
    EXPECT_TRUE(NearRgb(At(during, groundX, groundY), rowPressed, 3)) << DescribePixel(At(during, groundX, groundY)) << " != " << Describe(rowPressed)
                                                                      << "\n" << LogTail(run.log);
    EXPECT_TRUE(NearRgb(Extremes(before, label).first, labelAtRest, 6)) << Describe(Extremes(before, label).first);
    EXPECT_TRUE(NearRgb(Extremes(during, label).first, labelPressed, 6)) << "the label tints with its row: " << Describe(Extremes(during, label).first)
                                                                        << " != " << Describe(labelPressed);
    EXPECT_TRUE(NearRgb(At(during, about.x + about.w - 12, about.y + about.h / 2), rowAtRest, 3)) << "only the pressed row tints";
    // Released on it, the row opens the More page (its sheet colour where the row was).
    EXPECT_FALSE(NearRgb(At(page, groundX, groundY), rowAtRest, 3)) << "the More page covers the main page";
}

// The More page's credits: three text rows in a column, each as tall as its text and the rows'
// margin of 39 more. A text's height is its first line's ascent and one line height for each
// further line (the font's numbers: DejaVu Sans ascends 1901 and spaces its lines 2384 units of
// 2048 per em, at the scene's 16); so the glyph tops of consecutive rows (each begins with a
// capital) lie that far apart, by the lines of the upper row. A row of the scene's fixed height,
// or one without the margin, puts them elsewhere.
TEST_F(TogglesRun, OnAPhoneTheCreditsAreTextRowsAsTallAsTheirTextAndTheMargin)
{
    if (IsSkipped())
        return;
    const RunResult& run = PhoneRun();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(std::string::npos, m_Scene.find("\n+ MenuCredit" + std::to_string(i) + " App.TextRowView")) << i;
    constexpr double fontSize = 16, ascent = fontSize * 1901 / 2048, lineHeight = fontSize * 2384 / 2048;
    const CapturedFrame page = Frame(run, kMoreReleased + 30);
    ASSERT_TRUE(page.read);
    const std::array<int, 3> ground = SceneImage("MenuSecondPage");
    // Rows of the page (0.5 units each, from the column's top down) that hold light ink.
    const double top = m_H - kCreditsTop;
    std::vector<double> inkRows;
    for (double y = top - 0.25; y > 8; y -= 0.5)
    {
        bool ink = false;
        for (double x = kCreditsInset; x < kSheetW - kCreditsInset && !ink; x += 0.5)
            ink = !NearRgb(At(page, x, y), ground, 40);
        if (ink)
            inkRows.push_back(y);
    }
    ASSERT_FALSE(inkRows.empty());
    // Bands of ink: the lines of one row lie a few units apart, rows 39 or more.
    struct Band
    {
        double top;
        std::vector<double> lineTops;
    };
    std::vector<Band> bands;
    double last = 1e9;
    for (const double y : inkRows)
    {
        if (last - y > 20)
            bands.push_back({y, {y}});
        else if (last - y > 1)
            bands.back().lineTops.push_back(y);
        last = y;
    }
    ASSERT_EQ(3u, bands.size()) << "three rows of credits";
    EXPECT_LT(top - bands[0].top, ascent / 2) << "the first row's text starts at the column's top";
    ASSERT_GE(bands[1].lineTops.size(), 2u) << "the long credit wraps";
    EXPECT_NEAR(lineHeight, bands[1].lineTops[0] - bands[1].lineTops[1], 1) << "the lines are found";
    for (size_t i = 0; i + 1 < bands.size(); ++i)
    {
        const double lines = double(bands[i].lineTops.size());
        const double pitch = bands[i].top - bands[i + 1].top, expected = ascent + (lines - 1) * lineHeight + kTextRowMargin;
        EXPECT_NEAR(expected, pitch, 1.5) << "row " << i << ": " << lines << " lines";
    }
}

// The labels row: its label is the off key's text until the tap, then the on key's (the lengths
// of its ink against the lengths of the two texts); its icon swaps from the callouts glyph to the
// struck-through eye; the model's callout shows once the menu closes, and the second tap hides it.
TEST_F(TogglesRun, OnAPhoneTheLabelsRowRelabelsSwapsItsIconAndShowsThenHidesTheCallout)
{
    if (IsSkipped())
        return;
    const RunResult& run = PhoneRun();
    ASSERT_FALSE(SceneComponentLine(m_Scene, "MenuLabels", "App.TextToggle").empty());
    ASSERT_FALSE(SceneComponentLine(m_Scene, "MenuLabelsIcon", "App.ToggleSprite").empty());
    const std::string off = TableText(m_Source, "en", "ui.labels.show"), on = TableText(m_Source, "en", "ui.labels.hide");
    ASSERT_FALSE(off.empty() || on.empty());
    const ViewerRect row = MenuRow(kLabelsTop);
    const ViewerRect label{row.x + kLabelInset, row.y, row.w - kLabelShrink, row.h};
    const ViewerRect icon{row.x + row.w - kIconInset - kIconSize, row.y + (row.h - kIconSize) / 2, kIconSize, kIconSize};
    const std::array<int, 3> slate = SceneImage("MenuLabels");

    const CapturedFrame menu = Frame(run, kMenuOpen + 20), switched = Frame(run, kLabelsOn + 30);
    const CapturedFrame closed = Frame(run, kClose + 30), again = Frame(run, kCloseAgain + 40);
    ASSERT_TRUE(menu.read && switched.read && closed.read && again.read);
    const double offWidth = TextRight(menu, label) - label.x, onWidth = TextRight(switched, label) - label.x;
    ASSERT_GT(offWidth, 20) << "the off text shows";
    const double expected = double(Letters(on)) / double(Letters(off));
    EXPECT_NEAR(expected, onWidth / offWidth, 0.25 * expected) << "\"" << on << "\" after \"" << off << "\": " << onWidth << " after " << offWidth;
    EXPECT_TRUE(ShowsIcon(menu, icon, "callouts", slate)) << "off: the callouts glyph";
    EXPECT_FALSE(ShowsIcon(menu, icon, "hide", slate));
    EXPECT_TRUE(ShowsIcon(switched, icon, "hide", slate)) << "on: the struck-through eye";
    EXPECT_FALSE(ShowsIcon(switched, icon, "callouts", slate));

    EXPECT_EQ(0, YellowPixels(menu)) << "no callout before the labels are asked for";
    EXPECT_GT(YellowPixels(closed), 20) << "the callout's line shows over the model\n" << LogTail(run.log);
    EXPECT_EQ(0, YellowPixels(again)) << "the second tap hides it";
}

// The model view's gear toggle tints while pressed (its slate times the pressed colour of its own
// colour block: it tints whatever its transition setting says) and then shows the settings row.
TEST_F(TogglesRun, OnAPhoneThePressedGearTintsAndOpensTheSettingsRow)
{
    if (IsSkipped())
        return;
    const RunResult& run = PhoneRun();
    const std::string line = SceneComponentLine(m_Scene, "SettingsToggle", "App.ActiveStateToggle");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(0, SceneNumberField(line, "m_Transition")) << "the toggle tints though its transition setting is none";
    const Rgb slate = SceneColourField(SceneComponentLine(m_Scene, "SettingsToggle", "ZolvaEngine.UI.Image"), "m_Color");
    const std::array<int, 3> pressed = Tinted(slate, SceneColourField(line, "m_PressedColor"), SceneNumberField(line, "m_ColorMultiplier"));
    const std::array<int, 3> rest = Tinted(slate, SceneColourField(line, "m_NormalColor"), SceneNumberField(line, "m_ColorMultiplier"));
    const ViewerRect gear = Gear();
    const double x = gear.x + 4, y = gear.y + gear.h - 4;
    const CapturedFrame before = Frame(run, kPressGear - 10), during = Frame(run, kPressGear + 10), after = Frame(run, kGearReleased + 30);
    ASSERT_TRUE(before.read && during.read && after.read);
    EXPECT_TRUE(NearRgb(At(before, x, y), rest, 3)) << DescribePixel(At(before, x, y)) << " != " << Describe(rest);
    EXPECT_TRUE(NearRgb(At(during, x, y), pressed, 3)) << DescribePixel(At(during, x, y)) << " != " << Describe(pressed);
    EXPECT_TRUE(NearRgb(At(after, x, y), rest, 3)) << "released: " << DescribePixel(At(after, x, y));
    // The settings row's first toggle, at its rectangle, only once the gear is on.
    const std::array<int, 3> toggleSlate = SceneImage("HidePanelsToggle");
    const std::vector<ViewerRect> rects = SettingsRowRects(2, m_W, m_H);
    ASSERT_FALSE(rects.empty());
    const ViewerRect& first = rects.front();
    EXPECT_FALSE(NearRgb(At(before, first.x + 3, first.y + first.h - 3), toggleSlate, 6)) << "closed before";
    EXPECT_TRUE(NearRgb(At(after, first.x + 3, first.y + first.h - 3), toggleSlate, 6)) << DescribePixel(At(after, first.x + 3, first.y + first.h - 3));
}

// The dialog's button tints its row and its label (the extra graphic) while pressed.
TEST_F(TogglesRun, OnAPhoneThePressedDialogButtonTintsItsRowAndItsLabel)
{
    if (IsSkipped())
        return;
    const RunResult& run = DialogAndGermanRun();
    const int shown = PresentedFrameOfLine(run.log, "SessionCommands: a dialog of 1 buttons", kMenuAfterDialog + 2);
    ASSERT_GE(shown, 0) << LogTail(run.log);
    ASSERT_LE(shown, kPressDialog - 12) << "the dialog came up too late for the press";
    const std::string line = SceneComponentLine(m_Scene, "DialogRowTemplate", "App.MultiTintButton");
    ASSERT_FALSE(line.empty());
    ASSERT_NE(std::string::npos, line.find("\"extraGraphics\": [{\"$object\": \"DialogRowLabel\""));
    const double multiplier = SceneNumberField(line, "m_ColorMultiplier");
    const Rgb pressed = SceneColourField(line, "m_PressedColor"), normal = SceneColourField(line, "m_NormalColor");
    const ViewerRect row = DialogRow();
    const ViewerRect label{row.x + 8, row.y + 2, row.w - 16, row.h - 4};
    const double x = row.x + 12, y = row.y + row.h / 2;
    const CapturedFrame before = Frame(run, kPressDialog - 10), during = Frame(run, kPressDialog + 10);
    ASSERT_TRUE(before.read && during.read);
    EXPECT_TRUE(NearRgb(At(before, x, y), Tinted({1, 1, 1}, normal, multiplier), 3)) << DescribePixel(At(before, x, y));
    EXPECT_TRUE(NearRgb(At(during, x, y), Tinted({1, 1, 1}, pressed, multiplier), 3)) << DescribePixel(At(during, x, y));
    // The label's darkest pixel (text over the row's white): tinted like its row, it is the same
    // blend times the pressed colour; a label left out of the tint would stay darker than that.
    const std::array<int, 3> dark = Extremes(before, label).second, darkPressed = Extremes(during, label).second;
    ASSERT_LT(dark[0] + dark[1] + dark[2], 3 * 160) << "the label shows";
    const std::array<int, 3> expectedDark = Tinted({dark[0] / 255.0, dark[1] / 255.0, dark[2] / 255.0}, pressed, multiplier);
    EXPECT_TRUE(NearRgb(darkPressed, expectedDark, 3)) << "the label tints with the row: " << Describe(darkPressed) << " != " << Describe(expectedDark);
}

// German from a switch made while the menu is up: the labels row shows the German off text in the
// first frame after the switch and the English one before it.
TEST_F(TogglesRun, OnAPhoneASwitchToGermanRelabelsTheOpenLabelsRowAtOnce)
{
    if (IsSkipped())
        return;
    const RunResult& run = DialogAndGermanRun();
    const int switched = PresentedFrameOfLine(run.log, "Localizer: language set to de.", kMenuAfterDialog + 2);
    ASSERT_GT(switched, kMenuAfterDialog + 30) << "the switch comes while the menu is up\n" << LogTail(run.log);
    ASSERT_LT(switched, kGermanFrames - 40);
    const int before = (switched - 5) / 20 * 20, after = (switched + 24) / 20 * 20;
    const ViewerRect row = MenuRow(kLabelsTop);
    const ViewerRect label{row.x + kLabelInset, row.y, row.w - kLabelShrink, row.h};
    const CapturedFrame english = Frame(run, before), german = Frame(run, after);
    ASSERT_TRUE(english.read && german.read);
    const double en = TextRight(english, label) - label.x, de = TextRight(german, label) - label.x;
    ASSERT_GT(en, 20);
    const double expected = double(Letters(TableText(m_Source, "de", "ui.labels.show"))) / double(Letters(TableText(m_Source, "en", "ui.labels.show")));
    EXPECT_NEAR(expected, de / en, 0.25 * expected) << en << " in frame " << before << ", then " << de << " in frame " << after << " (the switch in " << switched << ")";
}

// On a tablet (1024 x 768 pixels: the canvas's scale stays at its least, 1.5): the gear's pressed
// tint, at the place the canvas's scale gives it.
TEST_F(TogglesRun, OnATabletThePressedGearTintsWithinItsRectangle)
{
    if (IsSkipped())
        return;
    Use(kTablet);
    std::ostringstream s;
    const ViewerRect gear = Gear();
    Touch(s, 230, 250, gear.x + gear.w / 2, gear.y + gear.h / 2);
    const RunResult& run = RunOnce("tablet", "", s.str(), 270);
    const std::string gearLine = SceneComponentLine(m_Scene, "SettingsToggle", "App.ActiveStateToggle");
    ASSERT_FALSE(gearLine.empty());
    const Rgb slate = SceneColourField(SceneComponentLine(m_Scene, "SettingsToggle", "ZolvaEngine.UI.Image"), "m_Color");
    const std::array<int, 3> gearPressed = Tinted(slate, SceneColourField(gearLine, "m_PressedColor"), SceneNumberField(gearLine, "m_ColorMultiplier"));
    const std::array<int, 3> gearRest = Tinted(slate, SceneColourField(gearLine, "m_NormalColor"), SceneNumberField(gearLine, "m_ColorMultiplier"));
    const CapturedFrame before = Frame(run, 220), during = Frame(run, 240), after = Frame(run, 260);
    ASSERT_TRUE(before.read && during.read && after.read);
    // Inside the toggle's corner, and just outside it (the canvas's scale places both).
    const double x = gear.x + 3, y = gear.y + gear.h - 3;
    EXPECT_TRUE(NearRgb(At(before, x, y), gearRest, 3)) << DescribePixel(At(before, x, y));
    EXPECT_TRUE(NearRgb(At(during, x, y), gearPressed, 3)) << DescribePixel(At(during, x, y)) << " != " << Describe(gearPressed);
    EXPECT_FALSE(NearRgb(At(during, gear.x - 3, y), gearPressed, 3)) << "the tint ends at the toggle's edge";
    EXPECT_TRUE(NearRgb(At(after, x, y), gearRest, 3)) << "released: " << DescribePixel(At(after, x, y));
}

// The topic navigator (level2.txt, "topic navigator"): over the Topics tab's 88-unit chapter strip
// along the content's bottom, its panel 146 tall, a 44-unit header and rows 48 tall and 2 apart
// below it, each row's label 16 in from its edges. A chapter's toggle (the strip's rows, 44 tall
// and stacked from its top: the index column's) opens it; a row's tap chooses it (on a tablet the panel stays). A language switch relabels the
// rows and marks the chosen one: its label takes the navigator's colour, the others keep theirs.
TEST_F(TogglesRun, OnATabletALanguageSwitchMarksTheNavigatorsChosenRowInItsColour)
{
    if (IsSkipped())
        return;
    Use(kTablet);
    ASSERT_FALSE(SceneComponentLine(m_Scene, "TopicNavigatorRowLabel", "App.HighlightText").empty());
    const Rgb mark = SceneColourField(SceneComponentLine(m_Scene, "TopicNavigatorPanel", "App.TopicNavigator"), "color");
    const Rgb labelColour = SceneColourField(SceneComponentLine(m_Scene, "TopicNavigatorRowLabel", "App.HighlightText"), "m_Color");
    ASSERT_NE(mark, labelColour);
    constexpr double stripH = 88, chapterH = 44, panelH = 146, headerH = 44, rowH = 48, rowStep = 50, labelInset = 16;
    constexpr int topicsTab = 150, chapter = 180, chooseRow = 240, switchUpdate = 240, frames = 480;
    const double panelTop = ViewerContentBottom(m_H) + stripH + panelH;
    const auto rowLabel = [&](int i) {
        const double top = panelTop - headerH - rowStep * i;
        return ViewerRect{labelInset, top - rowH + 4, m_W - 2 * labelInset, rowH - 8};
    };
    std::ostringstream s;
    Tap(s, topicsTab, m_W * 0.45, kViewerTabBar / 2);
    Tap(s, chapter, m_W * 0.5, ViewerContentBottom(m_H) + stripH - chapterH / 2);
    TapCentre(s, chooseRow, rowLabel(1));
    const RunResult& run = RunOnce("navigator", ",[\"Language\",\"@\",\"en\"],[\"sample.commands\",\"@\",\"" + std::to_string(switchUpdate) +
                                                    " route SessionCommands~SetLanguage~de\"]",
                                   s.str(), frames);
    const int tap = FrameOfLine(run.log, "Gesture: tap ("), line = FrameOfLine(run.log, "Localizer: language set to de.");
    ASSERT_TRUE(tap >= 0 && line >= 0) << LogTail(run.log);
    const int switched = line + (topicsTab + 2 - tap);
    ASSERT_GT(switched, chooseRow + 20) << "the switch comes after the row is chosen";
    ASSERT_LT(switched, frames - 40);
    const CapturedFrame before = Frame(run, (switched - 5) / 20 * 20), after = Frame(run, (switched + 24) / 20 * 20);
    ASSERT_TRUE(before.read && after.read);
    const std::array<int, 3> plain = Tinted(labelColour, {1, 1, 1}, 1), marked = Tinted(mark, {1, 1, 1}, 1);
    EXPECT_TRUE(NearRgb(Extremes(before, rowLabel(1)).first, plain, 8)) << "chosen, before the switch: " << Describe(Extremes(before, rowLabel(1)).first);
    EXPECT_TRUE(NearRgb(Extremes(after, rowLabel(1)).first, marked, 8)) << "chosen, after the switch: " << Describe(Extremes(after, rowLabel(1)).first)
                                                                       << " != " << Describe(marked);
    EXPECT_TRUE(NearRgb(Extremes(after, rowLabel(0)).first, plain, 8)) << "the other row: " << Describe(Extremes(after, rowLabel(0)).first);
}
}
