// The model view's help toggle as its user meets it, the player run as its own program on the
// app's bundle, on a phone's screen and on a tablet's: a session taps the toggle at the top of the
// viewer's tool column (the panel coordinator opens the help screen through the screen switcher)
// and then the help screen's close button (the toggle goes off and the screen closes). The log
// holds the coordinator's analytics event once per change, and the frames show the toggle's label
// inside its rectangle, the help screen's page, title and close label where the scene's numbers
// put them, and the model view again after the close.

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

namespace
{
constexpr MainRunScreen kPhone{"phone", {375, 667}, 2, "iPhone10,1", false};
constexpr MainRunScreen kTablet{"tablet", {1024, 768}, 1, "iPad8,1", true};

// The scene's numbers (level2.txt): the toggle 44 units square, 6 in from the content area's right
// edge and 372 up; the help screen fills the content area, its title 48 units tall 12 below its
// top and 16 in from the sides, its text from 68 below the top, its close button 160 x 44 centred
// 16 above its bottom; the help page's colour.
constexpr double kToggle = 44, kToggleRight = 6, kToggleUp = 372;
constexpr double kTitleTop = 12, kTitleH = 48, kSideInset = 16, kCloseW = 160, kCloseH = 44, kCloseBottom = 16;
constexpr int kHelpPage[3] = {26, 51, 77};
// The session: the main scene shows by frame 210 on a loaded machine; the close button is tapped
// 80 frames after the toggle (the switcher's transition takes 0.75 s).
constexpr int kToggleTap = 300, kOpened = 370, kCloseTap = 380, kClosed = 450, kFrames = 455;

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 6)
{
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance && std::abs(p[2] - c[2]) <= tolerance;
}
std::string Describe(const uint8_t* p) { return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]); }

class PanelCoordinatorRun : public AppBundleRun
{
protected:
    // The run's log; its frames are captured every 5 into m_Captures.
    std::string RunOn(const MainRunScreen& screen)
    {
        Use(screen);
        std::ostringstream session;
        Tap(session, kToggleTap, m_W - kToggleRight - kToggle / 2, ViewerContentBottom(m_H) + kToggleUp + kToggle / 2);
        Tap(session, kCloseTap, m_W / 2, ViewerContentBottom(m_H) + kCloseBottom + kCloseH / 2);
        const std::filesystem::path file = m_Root / "session.txt";
        std::ofstream(file) << session.str();
        m_Captures = m_Root / "captures";
        std::filesystem::create_directories(m_Captures);
        return Run(m_Bundle,
                   ScreenOptions() + " --frames " + std::to_string(kFrames) + " --verbose --capture-every 5 --capture " + ShellQuoted(m_Captures) +
                       " --input " + ShellQuoted(file),
                   screen.name);
    }

    void Use(const MainRunScreen& screen)
    {
        m_Screen = screen;
        m_W = screen.Width() / screen.Canvas();
        m_H = screen.Height() / screen.Canvas();
    }
    std::string ScreenOptions() const
    {
        return " --screen " + std::to_string(m_Screen.points[0]) + "x" + std::to_string(m_Screen.points[1]) + "@" + std::to_string(m_Screen.scale) +
               " --device-model " + m_Screen.device;
    }
    void Tap(std::ostream& out, int frame, double x, double y) const
    {
        const double k = m_Screen.Canvas() / m_Screen.scale, py = (m_H - y) * k;
        out << "frame " << frame << " began id=1 x=" << x * k << " y=" << py << "\n";
        out << "frame " << frame + 2 << " ended id=1 x=" << x * k << " y=" << py << "\n";
    }
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const
    {
        const auto [column, row] = ViewerCanvasPixel(x, y, m_Screen.Canvas(), m_Screen.Height());
        return frame.Pixel(std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1));
    }
    CapturedFrame Frame(int index) const
    {
        CapturedFrame frame = ReadCapturedFrame(m_Captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        if (frame.read)
        {
            EXPECT_EQ(m_Screen.Width(), frame.width);
        }
        return frame;
    }
    // The light text pixels of a canvas rectangle.
    int InkIn(const CapturedFrame& frame, double x0, double y0, double x1, double y1) const
    {
        int ink = 0;
        for (double y = y0 + 0.25; y < y1; y += 0.5)
            for (double x = x0 + 0.25; x < x1; x += 0.5)
            {
                const uint8_t* p = At(frame, x, y);
                ink += std::min({p[0], p[1], p[2]}) > 170 ? 1 : 0;
            }
        return ink;
    }
    // Both screens: the toggle's label before the tap, the help screen open after it (its page, its
    // title's and close label's text), and gone again after the close button, with one analytics
    // event per change.
    void ExpectSession(const MainRunScreen& screen)
    {
        const std::string log = RunOn(screen);
        const std::string event = "Analytics event \"Panels\" \"MainToggle\"";
        size_t events = 0;
        for (size_t at = log.find(event); at != std::string::npos; at = log.find(event, at + 1))
            ++events;
        EXPECT_EQ(2u, events) << "one event as the screen opens, one as it closes\n" << LogTail(log);

        const double bottom = ViewerContentBottom(m_H), top = ViewerContentTop(m_H);
        const CapturedFrame before = Frame(kToggleTap - 5), opened = Frame(kOpened), closed = Frame(kClosed);
        ASSERT_TRUE(before.read && opened.read && closed.read);
        // The toggle's label, inside its rectangle, before the tap.
        const double toggleLeft = m_W - kToggleRight - kToggle, toggleBottom = bottom + kToggleUp;
        EXPECT_GE(InkIn(before, toggleLeft + 1, toggleBottom + 4, toggleLeft + kToggle - 1, toggleBottom + kToggle - 4), 20);
        // The help page beside its texts (left of the close button, above it) and at the top right.
        const double probeX = kSideInset / 2, probeY = bottom + kCloseBottom + kCloseH + 20;
        for (const CapturedFrame* frame : {&before, &closed})
        {
            EXPECT_FALSE(Near(At(*frame, probeX, probeY), kHelpPage)) << Describe(At(*frame, probeX, probeY));
            EXPECT_FALSE(Near(At(*frame, m_W - probeX, top - 4), kHelpPage)) << Describe(At(*frame, m_W - probeX, top - 4));
        }
        EXPECT_TRUE(Near(At(opened, probeX, probeY), kHelpPage)) << Describe(At(opened, probeX, probeY));
        EXPECT_TRUE(Near(At(opened, m_W - probeX, top - 4), kHelpPage)) << Describe(At(opened, m_W - probeX, top - 4));
        // Its title and its close label, from the text tables; the toggle's place is covered.
        EXPECT_GE(InkIn(opened, kSideInset, top - kTitleTop - kTitleH, m_W - kSideInset, top - kTitleTop), 60);
        EXPECT_GE(InkIn(opened, m_W / 2 - kCloseW / 2 + 4, bottom + kCloseBottom + 4, m_W / 2 + kCloseW / 2 - 4, bottom + kCloseBottom + kCloseH - 4), 20);
        // Closed: the toggle shows again.
        EXPECT_GE(InkIn(closed, toggleLeft + 1, toggleBottom + 4, toggleLeft + kToggle - 1, toggleBottom + kToggle - 4), 20);
    }

    MainRunScreen m_Screen = kPhone;
    double m_W = 0, m_H = 0;
    std::filesystem::path m_Captures;
};

TEST_F(PanelCoordinatorRun, OnAPhoneTheHelpToggleOpensTheHelpScreenAndItsCloseButtonBringsThePanelBack) { ExpectSession(kPhone); }

TEST_F(PanelCoordinatorRun, OnATabletTheHelpToggleOpensTheHelpScreenAndItsCloseButtonBringsThePanelBack) { ExpectSession(kTablet); }
}
