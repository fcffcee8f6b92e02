// The transition animators that move elements besides the pages' slides, in the running app: the
// player run as its own program on the app's bundle. On a phone (375 x 667 points at one pixel a
// point, so one canvas unit is one pixel) a topic is opened, the home tab is turned on behind it
// and then the Topics tab again: the topic screen's header slides with the Topics page at twice its
// pace, out to the right and back. Then a view is saved and its row's "View" tapped: the viewer's
// cover grows out of the row's thumbnail to the whole canvas. On a tablet a part is picked and the
// help toggle turned on and off: the part information panel slides down out of the way of the help
// screen and back. Each frame's place is computed from the animators' rules (the two eased keys of
// the 0.75 s timeline, the slide's edge offsets, the zoom's canvas rectangle) at the frame's time
// on the transition's clock, read from the run's log, and found in the frame by its colour or its
// text pixels within two pixels.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr MainRunScreen kPhone{"phone", {375, 667}, 1, "iPhone10,1", false};
constexpr MainRunScreen kTablet{"tablet", {1024, 768}, 1, "iPad8,1", true};

// The transition's timeline: two keys with zero tangents over 0.75 s (all three moves here run the
// whole of it: the other screen of each transition has nothing to animate, or the mover's screen is
// not sequential).
constexpr double kLength = 0.75;
double Eased(double t)
{
    const double u = std::clamp(t / kLength, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

// The scene's numbers (SampleData/App/level2.txt): the topic screen's header 64 units tall at the
// top, its colour and the topic page's; the Saved page's list 8 inside the page, its thumbnails
// 80 x 64 8 units into a 72-unit row; the content area 44 below the top; the viewer cover's colour;
// the part panel 8 in from the content area's left edge, 8 up while shown, its top edge on the
// content area's bottom while hidden; the help toggle 44 square, 6 in from the right and 372 up,
// the help screen's close button 44 tall, 16 up.
constexpr double kHeaderH = 64;
constexpr int kHeaderColour[3] = {23, 28, 36}, kPageColour[3] = {33, 38, 48}, kCoverColour[3] = {20, 23, 28};
constexpr double kNavH = 44, kListInset = 8, kThumbInset = 8, kThumbW = 80, kThumbH = 64, kRowH = 72;
constexpr double kInfoInset = 8, kInfoShown = 8;
constexpr double kToggle = 44, kToggleRight = 6, kToggleUp = 372, kCloseBottom = 16, kCloseH = 44;

// The run's log: each engine frame's time, and the offset from engine frames to the run's frames
// (the captures count the run's frames; the last "Frame <n>:" line is the run's last frame).
struct RunClock
{
    std::map<int, double> time;
    int offset = 0;

    RunClock(const std::string& log, int frames)
    {
        int last = -1;
        for (const std::string& line : LogLines(log))
        {
            int frame = 0;
            double at = 0;
            if (std::sscanf(line.c_str(), "Frame %d: time %lf", &frame, &at) == 2)
                time[frame] = at, last = frame;
        }
        offset = frames - last;
    }
    // The engine frame in whose block the n-th line starting with `text` was logged, or -1.
    static int FrameOf(const std::string& log, const std::string& text, int n = 0)
    {
        int frame = -1, seen = 0;
        for (const std::string& line : LogLines(log))
        {
            std::sscanf(line.c_str(), "Frame %d:", &frame);
            if (line.rfind(text, 0) == 0 && seen++ == n)
                return frame;
        }
        return -1;
    }
    // The clip's time in a run frame of a transition asked for in that engine frame: the clip
    // starts on the frame after.
    double ClipTime(int runFrame, int startFrame) const
    {
        const auto a = time.find(runFrame - offset), b = time.find(startFrame + 1);
        return a == time.end() || b == time.end() ? -1 : a->second - b->second;
    }
};

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 3) { return NearColour(p, c, tolerance); }

class TransitionAnimatorsRun : public AppBundleRun
{
protected:
    void Use(const MainRunScreen& screen)
    {
        m_Screen = screen;
        m_W = screen.UnitsWide();
        m_H = screen.UnitsHigh();
    }
    std::string ScreenOptions() const
    {
        return m_Screen.ShellOptions();
    }
    // A tap at a canvas point (units from the lower left).
    void Tap(std::ostream& out, int frame, double x, double y) const { SessionTap(out, frame, m_Screen, x, y); }
    // The run with these session commands and taps; its frames captured every `every`.
    std::string RunWith(const std::string& commands, const std::string& session, int frames, int every)
    {
        fs::create_directories(m_Sandbox / "Library/Preferences");
        std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json")
            << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"sample.commands\",\"@\",\"" << commands << "\"]]}";
        std::ofstream(m_Root / "session.txt") << session;
        m_Captures = m_Root / "captures";
        fs::create_directories(m_Captures);
        return Run(m_Bundle,
                   ScreenOptions() + " --frames " + std::to_string(frames) + " --verbose --capture-every " + std::to_string(every) + " --capture " +
                       ShellQuoted(m_Captures) + " --input " + ShellQuoted(m_Root / "session.txt"),
                   m_Screen.name);
    }
    CapturedFrame Frame(int index) const
    {
        CapturedFrame frame = ReadCapturedFrame(m_Captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    }
    // The pixel of a point given in pixels from the top left, clamped into the frame.
    static const uint8_t* PixelAt(const CapturedFrame& frame, int x, int y)
    {
        return frame.Pixel(std::clamp(x, 0, frame.width - 1), std::clamp(y, 0, frame.height - 1));
    }
    // The leftmost pixel of a row, from `from` on, where `length` pixels of the colour begin; -1: none.
    static int RunStart(const CapturedFrame& frame, int row, const int (&colour)[3], int length, int from = 0)
    {
        for (int x = std::max(0, from); x + length <= frame.width; ++x)
        {
            int n = 0;
            while (n < length && Near(frame.Pixel(x + n, row), colour))
                ++n;
            if (n == length)
                return x;
        }
        return -1;
    }
    // The ends of the run of the colour through a pixel, along its row or its column.
    static std::pair<int, int> Span(const CapturedFrame& frame, int x, int y, const int (&colour)[3], bool alongRow)
    {
        int low = alongRow ? x : y, high = low;
        const int end = alongRow ? frame.width : frame.height;
        auto at = [&](int i) { return alongRow ? frame.Pixel(i, y) : frame.Pixel(x, i); };
        if (!Near(at(low), colour))
            return {-1, -1};
        while (low > 0 && Near(at(low - 1), colour))
            --low;
        while (high + 1 < end && Near(at(high + 1), colour))
            ++high;
        return {low, high};
    }

    MainRunScreen m_Screen = kPhone;
    double m_W = 0, m_H = 0;
    fs::path m_Captures;
};

// The phone's session: the topic opened (the Topics tab first), the home tab turned on behind it,
// the Topics tab again, the Saved tab, a view saved (the model tab shows for it) and the Saved tab
// again (session commands, counted from the main scene's first frame); then row 0's "View" tapped.
constexpr int kPhoneFrames = 460, kViewTap = 420, kEvery = 2;

TEST_F(TransitionAnimatorsRun, OnAPhoneTheTopicHeaderSlidesWithItsPageAndTheViewerGrowsOutOfTheThumbnail)
{
    Use(kPhone);
    std::ostringstream session;
    const double contentTop = m_H - kNavH, rowMid = contentTop - kListInset - kRowH / 2;
    // "View": 72 wide, 8 in from the row's right end.
    Tap(session, kViewTap, m_W - kListInset - 8 - 36, rowMid);
    const std::string log =
        RunWith("20 route SessionCommands~OpenTopic~heart_picture\\n80 route SessionCommands~SelectTab~A\\n130 route SessionCommands~SelectTab~B\\n"
                "180 route SessionCommands~SelectTab~D\\n230 route SavedItems~SaveView\\n300 route SessionCommands~SelectTab~D",
                session.str(), kPhoneFrames, kEvery);
    EXPECT_EQ(std::string::npos, log.find("xception")) << LogTail(log);
    const RunClock clock(log, kPhoneFrames);

    // The header: leaving with its page to the right (the page's own slide to a canvas width, the
    // header's a canvas width more), arriving from there. Its band below the navigation bar's
    // height holds no text; left of the header the topic page shows, left of the page the model.
    const int band = int(kHeaderH - 4);
    struct Move
    {
        const char* line;
        int occurrence;
        bool leaving;
    };
    for (const Move move : {Move{"TabScreenLink: tab TabHome: screen Topics to Home", 0, true}, Move{"TabScreenLink: tab TabTopics: screen Home to Topics", 1, false}})
    {
        const int start = RunClock::FrameOf(log, move.line, move.occurrence);
        ASSERT_GE(start, 0) << move.line << "\n" << LogTail(log);
        int seen = 0, headerSeen = 0;
        for (int run = start + clock.offset; run <= start + clock.offset + 26; ++run)
        {
            const double t = clock.ClipTime(run, start);
            if (run % kEvery != 0 || t <= 0 || t >= kLength)
                continue;
            const double e = move.leaving ? Eased(t) : 1 - Eased(t);
            const double page = m_W * e, header = 2 * m_W * e;
            const CapturedFrame frame = Frame(run);
            ASSERT_TRUE(frame.read);
            if (page > 2 && page < m_W - 4)
            {
                EXPECT_NEAR(page, RunStart(frame, band, kPageColour, 3), 2) << move.line << " frame " << run << " t " << t;
                ++seen;
            }
            if (header < m_W - 4)
            {
                EXPECT_NEAR(header, RunStart(frame, band, kHeaderColour, 3, int(page) + 1), 2) << move.line << " frame " << run << " t " << t;
                ++headerSeen;
            }
            else
            {
                EXPECT_EQ(-1, RunStart(frame, band, kHeaderColour, 3, int(page) + 1)) << "the header is past the right edge: " << run;
            }
        }
        EXPECT_GE(seen, 9) << move.line;
        EXPECT_GE(headerSeen, 3) << move.line;
    }

    // The viewer's cover: from row 0's thumbnail to the canvas, centre and size eased together. It
    // is seen along its middle row and column; the bars draw over its top and bottom.
    const int open = RunClock::FrameOf(log, "SavedItems: opening view");
    ASSERT_GE(open, 0) << LogTail(log);
    const double thumbX = kListInset + kThumbInset + kThumbW / 2, thumbY = kNavH + kListInset + kRowH / 2;    // from the top left
    int seen = 0;
    for (int run = open + clock.offset; run <= open + clock.offset + 26; ++run)
    {
        const double t = clock.ClipTime(run, open);
        if (run % kEvery != 0 || t <= 0 || t >= kLength)
            continue;
        const double e = Eased(t);
        const double cx = thumbX + (m_W / 2 - thumbX) * e, cy = thumbY + (m_H / 2 - thumbY) * e;
        const double w = kThumbW + (m_W - kThumbW) * e, h = kThumbH + (m_H - kThumbH) * e;
        const CapturedFrame frame = Frame(run);
        ASSERT_TRUE(frame.read);
        const auto across = Span(frame, int(cx), int(cy), kCoverColour, true), down = Span(frame, int(cx), int(cy), kCoverColour, false);
        ASSERT_GE(across.first, 0) << "frame " << run << " t " << t << ": " << DescribePixel(PixelAt(frame, int(cx), int(cy)));
        if (cx - w / 2 > 1)
        {
            EXPECT_NEAR(cx - w / 2, across.first, 2) << "left, frame " << run << " t " << t;
        }
        if (cx + w / 2 < m_W - 1)
        {
            EXPECT_NEAR(cx + w / 2, across.second + 1, 2) << "right, frame " << run << " t " << t;
        }
        if (cy - h / 2 > kNavH + 1)
        {
            EXPECT_NEAR(cy - h / 2, down.first, 2) << "top, frame " << run << " t " << t;
        }
        if (cy + h / 2 < m_H - 50)
        {
            EXPECT_NEAR(cy + h / 2, down.second + 1, 2) << "bottom, frame " << run << " t " << t;
        }
        ++seen;
    }
    EXPECT_GE(seen, 9);
    // Shown, the viewer's page is there and the cover gone: the navigation bar's own colour again
    // (the bars' colour is the header's).
    const int shown = (open + clock.offset + 30) / kEvery * kEvery;
    const CapturedFrame after = Frame(shown);
    ASSERT_TRUE(after.read);
    EXPECT_TRUE(Near(PixelAt(after, int(m_W / 2), 3), kHeaderColour)) << DescribePixel(PixelAt(after, int(m_W / 2), 3));
}
}

// The tablet's session: the heart picked (the part panel shows it), the help toggle turned on
// (the coordinator moves from the part panel to the help screen) and the help screen's close
// button tapped (back to the part panel).
constexpr int kTabletFrames = 290, kHeartTap = 120, kHelpTap = 160, kCloseTap = 230, kTabletEvery = 2;

class TransitionAnimatorsTablet : public TransitionAnimatorsRun
{
protected:
    void SetUp() override { SetUpWithSources("the heart's place on the screen"); }

    // Text pixels (the panel's white title and pale yellow text).
    static bool Ink(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 200; }
    // The panel's text in the frame before the move: its pixels in a band of the panel's left half.
    std::vector<std::pair<int, int>> PanelInk(const CapturedFrame& frame, int top, int bottom) const
    {
        std::vector<std::pair<int, int>> ink;
        const double k = m_Screen.Canvas();
        for (int y = top; y <= bottom; ++y)
            for (int x = int(kInfoInset * k); x < int(m_W / 2 * k); ++x)
                if (Ink(frame.Pixel(x, y)))
                    ink.emplace_back(x, y);
        return ink;
    }
    // How far down (pixels) the text lies in a frame: the shift that matches most of its pixels.
    static int Shift(const CapturedFrame& frame, const std::vector<std::pair<int, int>>& ink, int most, int* matched)
    {
        int best = -1, bestCount = -1;
        for (int d = 0; d <= most; ++d)
        {
            int count = 0;
            for (const auto& [x, y] : ink)
                count += y + d < frame.height && Ink(frame.Pixel(x, y + d)) ? 1 : 0;
            if (count > bestCount)
                best = d, bestCount = count;
        }
        *matched = bestCount;
        return best;
    }
};

TEST_F(TransitionAnimatorsTablet, OnATabletThePartPanelSlidesOutOfTheHelpScreensWayAndBack)
{
    Use(kTablet);
    std::ostringstream session;
    ViewerUseScreen(m_Screen.Width(), m_Screen.Height());
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(m_Source / "SampleData/App/Models/anatomy.parts.txt");
    const std::pair<double, double> heart = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", ViewerVec{0, 0, 0}));
    const double k = m_Screen.Canvas(), bottom = ViewerContentBottom(m_H);
    Tap(session, kHeartTap, heart.first / k, m_H - heart.second / k);
    Tap(session, kHelpTap, m_W - kToggleRight - kToggle / 2, bottom + kToggleUp + kToggle / 2);
    Tap(session, kCloseTap, m_W / 2, bottom + kCloseBottom + kCloseH / 2);
    const std::string log = RunWith("", session.str(), kTabletFrames, kTabletEvery);
    ASSERT_EQ(1, CountLogLines(log, "PartCaption: picked PT_Heart.Ventricles: Ventricles")) << LogTail(log);
    const RunClock clock(log, kTabletFrames);
    const std::string toggled = "Analytics event \"Panels\" \"MainToggle\"";
    const int out = RunClock::FrameOf(log, toggled, 0), back = RunClock::FrameOf(log, toggled, 1);
    ASSERT_GE(out, 0) << LogTail(log);
    ASSERT_GE(back, 0) << LogTail(log);

    // The panel's text at rest, 8 units up: everything from the content area's bottom up to where
    // the help toggle's column begins.
    const CapturedFrame rest = Frame(kHelpTap - kTabletEvery);
    ASSERT_TRUE(rest.read);
    const int restBottom = int(std::lround((m_H - bottom - kInfoShown) * k));
    const std::vector<std::pair<int, int>> ink = PanelInk(rest, restBottom - int(150 * k), restBottom);
    ASSERT_GE(ink.size(), 40u) << "the part's name and text in the panel";

    // Leaving: down from 8 units to its height below the line, d = D e(t); arriving: d = D (1 - e(t)),
    // D its height and 8 units, fitted from the frames, the same both ways. The help page covers
    // the panel's left half only late in the first move's timeline and early in the second's.
    struct Seen
    {
        double e;
        int shift;
        int run;
    };
    auto collect = [&](int start, bool leaving) {
        std::vector<Seen> seen;
        for (int run = start + clock.offset; run <= start + clock.offset + 26; ++run)
        {
            const double t = clock.ClipTime(run, start);
            if (run % kTabletEvery != 0 || t <= 0 || t >= kLength || (leaving ? t > 0.5 : t < 0.3))
                continue;
            const CapturedFrame frame = Frame(run);
            if (!frame.read)
                continue;
            int matched = 0;
            const int shift = Shift(frame, ink, int(200 * k), &matched);
            EXPECT_GE(matched, int(ink.size() * 2 / 3)) << "frame " << run << ": the panel's text whole (its edges drawn anew at each fraction of a pixel)";
            seen.push_back({leaving ? Eased(t) : 1 - Eased(t), shift, run});
        }
        return seen;
    };
    auto fit = [](const std::vector<Seen>& seen) {
        double de = 0, ee = 0;
        for (const Seen& s : seen)
            de += s.shift * s.e, ee += s.e * s.e;
        return ee > 0 ? de / ee : 0.0;
    };
    const std::vector<Seen> leaving = collect(out, true), arriving = collect(back, false);
    ASSERT_GE(leaving.size(), 5u);
    ASSERT_GE(arriving.size(), 5u);
    const double down = fit(leaving), up = fit(arriving);
    std::string moves;
    for (const std::string& line : LogLinesStarting(log, {"Frame ", "PanelSlider: ", "PanelCoordinator", "Analytics event \"Panels\""}))
        moves += line.rfind("Frame ", 0) == 0 ? "" : line + "\n";
    EXPECT_GE(down, (kInfoShown + 20) * k) << "at least its 8 units and its least height\n" << moves;
    EXPECT_NEAR(down, up, 2) << "the same way back";
    for (const auto* moves : {&leaving, &arriving})
        for (const Seen& s : *moves)
        {
            EXPECT_NEAR(down * s.e, s.shift, 2) << "frame " << s.run << " e " << s.e;
        }
    // Gone under the help screen in between, and back at rest after.
    const CapturedFrame after = Frame(kTabletFrames - kTabletEvery);
    ASSERT_TRUE(after.read);
    int matched = 0;
    EXPECT_EQ(0, Shift(after, ink, int(200 * k), &matched));
    EXPECT_GE(matched, int(ink.size() * 9 / 10));
}
