// The model view's panel coordinator as its user meets it, the player run as its own program on
// the app's bundle, on a phone's screen and on a tablet's. First the help toggle at the top of the
// viewer's tool column (the coordinator opens the help screen through the screen switcher) and the
// help screen's close button (the toggle goes off and the screen closes): the log holds the
// coordinator's analytics event once per change, and the frames show the toggle's label inside its
// rectangle, the help screen's page, title and close label where the scene's numbers put them, and
// the model view again after the close. Then a tap on the heart (a part selected: the part
// information panel shows it) and the settings row's "Hide panels" toggle twice: the part panel and
// the visibility toolbar go and come back at their own shown height, the topic screen's bottom panel
// is marked with them; on the tablet, whose layout marks that panel hidden as the view wakes, the
// row's "Part info" toggle then closes the part panel through the switcher, and with the key
// picture open (the key screen up) the help toggle moves from the topic screen's bottom panel to
// the help screen and back, the part panel left alone.
#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
constexpr int kToggleTap = 300, kOpened = 370, kCloseTap = 380, kClosed = 450;
// Then the heart tapped, the settings row opened, "Hide panels" on (the panels gone by kHidden) and
// off again (back by kBack); on the tablet "Part info" off (the part panel closed by kSideClosed).
constexpr int kHeartTap = 460, kSettingsTap = 480, kHideTap = 500, kHidden = 540, kShowTap = 550, kBack = 590, kSideTap = 600, kSideClosed = 640;
// On the tablet then the key button (the key picture and its screen), the help toggle with the key
// screen up (the partner move through the topic screen's bottom panel) and the close button.
constexpr int kKeyTap = 650, kKeyHelpTap = 690, kKeyCloseTap = 770;
constexpr int kPhoneFrames = 595, kTabletFrames = 820;
// The key button: 44 units square, 6 in from the content area's right edge, 320 up.
constexpr double kKeyButtonUp = 320;
// The part panel's lowest band (level2.txt "topic kinds": 8 in from the content area's left edge,
// 66 narrower than it, its bottom 8 up); the toggles' slate.
constexpr double kInfoInset = 8, kInfoNarrower = 66, kInfoBottom = 8, kInfoBand = 40;
constexpr int kSlate[3] = {71, 77, 87};

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 6) { return NearColour(p, c, tolerance); }

class PanelCoordinatorRun : public AppBundleRun
{
protected:
    // The run's log; its frames are captured every 10 into m_Captures.
    std::string RunOn(const MainRunScreen& screen)
    {
        Use(screen);
        std::ostringstream session;
        Tap(session, kToggleTap, m_W - kToggleRight - kToggle / 2, ViewerContentBottom(m_H) + kToggleUp + kToggle / 2);
        Tap(session, kCloseTap, m_W / 2, ViewerContentBottom(m_H) + kCloseBottom + kCloseH / 2);
        // The heart's centre, projected on this screen; the settings row's toggles (the part toggle
        // only on the tablet, where the row holds it).
        const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
        if (sourceDir != nullptr)
        {
            ViewerUseScreen(screen.Width(), screen.Height());
            const std::map<std::string, ViewerPart> parts = ViewerReadParts(std::filesystem::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt");
            const std::pair<double, double> heart = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", ViewerVec{0, 0, 0}));
            const double k = m_Screen.Canvas();
            Tap(session, kHeartTap, heart.first / k, m_H - heart.second / k);
        }
        m_Row = SettingsRowRects(screen.tablet ? 3 : 2, m_W, m_H);
        const std::pair<double, double> settings = SettingsToggleCentre(m_W, m_H);
        Tap(session, kSettingsTap, settings.first, settings.second);
        Tap(session, kHideTap, m_Row[0].x + m_Row[0].w / 2, m_Row[0].y + m_Row[0].h / 2);
        Tap(session, kShowTap, m_Row[0].x + m_Row[0].w / 2, m_Row[0].y + m_Row[0].h / 2);
        if (screen.tablet)
        {
            Tap(session, kSideTap, m_Row[1].x + m_Row[1].w / 2, m_Row[1].y + m_Row[1].h / 2);
            Tap(session, kKeyTap, m_W - kToggleRight - kToggle / 2, ViewerContentBottom(m_H) + kKeyButtonUp + kToggle / 2);
            Tap(session, kKeyHelpTap, m_W - kToggleRight - kToggle / 2, ViewerContentBottom(m_H) + kToggleUp + kToggle / 2);
            Tap(session, kKeyCloseTap, m_W / 2, ViewerContentBottom(m_H) + kCloseBottom + kCloseH / 2);
        }
        const std::filesystem::path file = m_Root / "session.txt";
        std::ofstream(file) << session.str();
        m_Captures = m_Root / "captures";
        std::filesystem::create_directories(m_Captures);
        return Run(m_Bundle,
                   ScreenOptions() + " --frames " + std::to_string(screen.tablet ? kTabletFrames : kPhoneFrames) + " --verbose --capture-every 10 --capture " + ShellQuoted(m_Captures) +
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
        return m_Screen.ShellOptions();
    }
    void Tap(std::ostream& out, int frame, double x, double y) const { SessionTap(out, frame, m_Screen, x, y); }
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const { return ScreenPixelAt(frame, m_Screen, x, y); }
    CapturedFrame Frame(int index) const { return ReadScreenFrame(m_Captures, index, m_Screen); }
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
        EXPECT_EQ(screen.tablet ? 4u : 2u, events) << "one event as the screen opens, one as it closes\n" << LogTail(log);

        const double bottom = ViewerContentBottom(m_H), top = ViewerContentTop(m_H);
        const CapturedFrame before = Frame(kToggleTap - 10), opened = Frame(kOpened), closed = Frame(kClosed);
        ASSERT_TRUE(before.read && opened.read && closed.read);
        // The toggle's label, inside its rectangle, before the tap.
        const double toggleLeft = m_W - kToggleRight - kToggle, toggleBottom = bottom + kToggleUp;
        EXPECT_GE(InkIn(before, toggleLeft + 1, toggleBottom + 4, toggleLeft + kToggle - 1, toggleBottom + kToggle - 4), 20);
        // The help page beside its texts (left of the close button, above it) and at the top right.
        const double probeX = kSideInset / 2, probeY = bottom + kCloseBottom + kCloseH + 20;
        for (const CapturedFrame* frame : {&before, &closed})
        {
            EXPECT_FALSE(Near(At(*frame, probeX, probeY), kHelpPage)) << DescribePixel(At(*frame, probeX, probeY));
            EXPECT_FALSE(Near(At(*frame, m_W - probeX, top - 4), kHelpPage)) << DescribePixel(At(*frame, m_W - probeX, top - 4));
        }
        EXPECT_TRUE(Near(At(opened, probeX, probeY), kHelpPage)) << DescribePixel(At(opened, probeX, probeY));
        EXPECT_TRUE(Near(At(opened, m_W - probeX, top - 4), kHelpPage)) << DescribePixel(At(opened, m_W - probeX, top - 4));
        // Its title and its close label, from the text tables; the toggle's place is covered.
        EXPECT_GE(InkIn(opened, kSideInset, top - kTitleTop - kTitleH, m_W - kSideInset, top - kTitleTop), 60);
        EXPECT_GE(InkIn(opened, m_W / 2 - kCloseW / 2 + 4, bottom + kCloseBottom + 4, m_W / 2 + kCloseW / 2 - 4, bottom + kCloseBottom + kCloseH - 4), 20);
        // Closed: the toggle shows again.
        EXPECT_GE(InkIn(closed, toggleLeft + 1, toggleBottom + 4, toggleLeft + kToggle - 1, toggleBottom + kToggle - 4), 20);
        ExpectPanels(log, screen);
    }

    // How many pixels of a canvas rectangle differ between two frames (by more than 40 in a channel).
    int ChangedIn(const CapturedFrame& a, const CapturedFrame& b, double x0, double y0, double x1, double y1) const
    {
        int changed = 0;
        for (double y = y0 + 0.25; y < y1; y += 0.5)
            for (double x = x0 + 0.25; x < x1; x += 0.5)
            {
                const uint8_t *p = At(a, x, y), *q = At(b, x, y);
                changed += std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])}) > 40 ? 1 : 0;
            }
        return changed;
    }
    // The toolbar's toggles (slate while off) at the tool column's places, from 8 units up.
    int SlateToolsIn(const CapturedFrame& frame) const
    {
        int slate = 0;
        for (int i = 0; i < 4; ++i)
        {
            const ViewerRect r = ViewerToolRect(i, m_W, m_H);
            slate += Near(At(frame, r.x + 6, r.y + r.h / 2), kSlate) && Near(At(frame, r.x + r.w - 6, r.y + r.h / 2), kSlate) ? 1 : 0;
        }
        return slate;
    }
    // The panels after the heart: the part panel shows the part (its band changes from the frame
    // before the tap), hiding takes the band back and the toolbar away, showing brings both back
    // where they were; each bottom panel logs its changes once; on the tablet the layout's mark
    // comes before any tap and the part toggle closes the part panel.
    void ExpectPanels(const std::string& log, const MainRunScreen& screen)
    {
        if (std::getenv("ZOLVA_SOURCE_DIR") == nullptr)
        {
            GTEST_SKIP() << "the panels need ZOLVA_SOURCE_DIR (to find the heart)";
        }
        EXPECT_EQ(1, CountLogLines(log, "PartCaption: picked PT_Heart.Ventricles: Ventricles")) << LogTail(log);
        const CapturedFrame before = Frame(kHeartTap - 10), picked = Frame(kHideTap - 10), hidden = Frame(kHidden), back = Frame(kBack);
        ASSERT_TRUE(before.read && picked.read && hidden.read && back.read);
        const double bottom = ViewerContentBottom(m_H), x0 = kInfoInset, x1 = m_W - kInfoNarrower + kInfoInset;
        const double y0 = bottom + kInfoBottom, y1 = y0 + kInfoBand;
        EXPECT_GE(ChangedIn(before, picked, x0, y0, x1, y1), 80) << "the part's name and text in the panel";
        EXPECT_GE(ChangedIn(picked, hidden, x0, y0, x1, y1), 80) << "the panel gone";
        EXPECT_LE(ChangedIn(before, hidden, x0, y0, x1, y1), 20) << "nothing of it left";
        EXPECT_LE(ChangedIn(picked, back, x0, y0, x1, y1), 20) << "back at its shown height";
        EXPECT_EQ(4, SlateToolsIn(picked));
        EXPECT_EQ(0, SlateToolsIn(hidden)) << "the toolbar goes with the part panel";
        EXPECT_EQ(4, SlateToolsIn(back)) << "and comes back at its own 8 units";
        // The part panel is shown and hidden (the toolbar only switched on and off): its lines.
        EXPECT_EQ(screen.tablet ? 2 : 1, CountLogLines(log, "PanelSlider: PartInfo hidden")) << LogTail(log);
        EXPECT_EQ(1, CountLogLines(log, "PanelSlider: PartInfo shown"));
        EXPECT_EQ(0, CountLogLines(log, "PanelSlider: VisibilityBar hidden"));
        // The topic screen's bottom panel: marked at the tablet's start, by the first hide on the
        // phone; on the tablet also by the partner move with the key screen up (and back).
        EXPECT_EQ(screen.tablet ? 2 : 1, CountLogLines(log, "PanelSlider: TopicPanel hidden"));
        EXPECT_EQ(screen.tablet ? 2 : 1, CountLogLines(log, "PanelSlider: TopicPanel shown"));
        const size_t mark = log.find("PanelSlider: TopicPanel hidden"), pick = log.find("PartCaption: picked");
        ASSERT_NE(std::string::npos, mark);
        EXPECT_EQ(screen.tablet, mark < pick) << "the tablet's layout marks it as the view wakes";
        if (screen.tablet)
        {
            const CapturedFrame closed = Frame(kSideClosed);
            ASSERT_TRUE(closed.read);
            EXPECT_LE(ChangedIn(before, closed, x0, y0, x1, y1), 20) << "the part toggle closed the part panel";
            EXPECT_EQ(4, SlateToolsIn(closed)) << "and left the toolbar";
            // With the key picture open its screen is the coordinator's key screen: the help
            // toggle's partner is the topic screen's bottom panel (marked hidden as the help screen
            // arrives, shown as it leaves), not the part panel.
            const size_t opened = log.find("KeyPictureTopic: the key picture of ");
            ASSERT_NE(std::string::npos, opened) << LogTail(log);
            const std::string after = log.substr(opened);
            std::vector<std::string> moves;
            for (const std::string& line : LogLinesStarting(after, {"PanelSlider: ", "Analytics event \"Panels\""}))
                moves.push_back(line);
            EXPECT_EQ((std::vector<std::string>{"Analytics event \"Panels\" \"MainToggle\" (cached).", "PanelSlider: TopicPanel hidden",
                                                "Analytics event \"Panels\" \"MainToggle\" (cached).", "PanelSlider: TopicPanel shown"}),
                      moves)
                << LogTail(log);
        }
    }

    MainRunScreen m_Screen = kPhone;
    double m_W = 0, m_H = 0;
    std::vector<ViewerRect> m_Row;
    std::filesystem::path m_Captures;
};

TEST_F(PanelCoordinatorRun, OnAPhoneTheHelpToggleOpensTheHelpScreenAndTheHideToggleMovesTheBottomPanels) { ExpectSession(kPhone); }

TEST_F(PanelCoordinatorRun, OnATabletTheHelpToggleOpensTheHelpScreenAndThePartToggleClosesThePartPanel) { ExpectSession(kTablet); }
}
