// The model view's list of the tool column's names and the Saved page's list as a user meets them,
// the player run as its own program on the app's bundle, on a phone (375 x 667 at scale 2) and a
// tablet (1024 x 768 at scale 2). The "List" toggle at the column's top opens a page whose rows, one
// height each and at the column's pitch, end beside the buttons they name: each row is laid out
// from its last child, so its name stands at its right end and its description (where the title
// row is wider than its breakpoint: the tablet) at its left. Under the title, a card as tall as its
// one active child holds the introduction, whose height keeps its area by the reflow rule on the
// phone and is the reference height on the tablet. The Saved page's list is as tall as its rows
// up to its cap, then it scrolls: the sandbox holds 2 and 6 (the cap) saved views on the phone, a
// tap on "Save view" adds a seventh; 5 on the tablet, whose rows are taller by the row rule. Every rectangle is computed here from
// the rules and the scene's numbers (level2.txt, "fitters and row groups").

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr MainRunScreen kPhone{"phone", {375, 667}, 2, "iPhone10,1", false};
constexpr MainRunScreen kTablet{"tablet", {1024, 768}, 2, "iPad8,1", true};
// Screens of one unit a point whose title row is exactly the breakpoint wide, and one unit more.
constexpr MainRunScreen kAtBreakpoint{"at", {552, 700}, 1, "iPhone10,1", false};
constexpr MainRunScreen kPastBreakpoint{"past", {553, 700}, 1, "iPhone10,1", false};

// The list page: it leaves the right 56 units to the tool column; its rows 8 in from its left, a
// uniform-row column (A 44 at B 311, scale C 0, 8 apart) whose top is 364 units above the content
// area's bottom, seven rows; each row pads 8 at both ends. The title row 16 narrower than the page,
// its breakpoint at 480. The card 8 in and 44 down, its fitter's base height 8, its one child (the
// introduction) 8 in and 8 down, reflowed (A 600, B 40, factor 1, no minimum, the reference height
// on a tablet). The "List" toggle 44 square, 6 in from the right and 476 up.
constexpr double kColumn = 56, kRowsLeft = 8, kRowsTop = 364, kRowA = 44, kRowB = 311, kRowC = 0, kRowGap = 8, kRowPad = 8;
constexpr int kRows = 7;
constexpr double kTitleInset = 16, kBreakpoint = 480;
constexpr double kCardInset = 8, kCardDown = 44, kCardBase = 8, kIntroInset = 8, kIntroDown = 8;
constexpr double kReflowA = 600, kReflowB = 40, kReflowFactor = 1, kReflowMinimum = 0;
constexpr double kToggleRight = 6, kToggleUp = 476, kToggle = 44;
// The Saved page's list: 8 in and 8 down, capped at 432; its rows A 72 at B 359, scale C 0.25, no
// spacing; a row's "View" button 72 x 44, 8 in from its right.
constexpr double kListInset = 8, kListCap = 432, kSavedA = 72, kSavedB = 359, kSavedC = 0.25, kOpenW = 72, kOpenH = 44, kOpenInset = 8;

constexpr int kPage[3] = {26, 31, 41}, kRow[3] = {46, 51, 66}, kCard[3] = {15, 56, 77};
constexpr int kSavedPage[3] = {33, 38, 48}, kSavedRow[3] = {41, 46, 59}, kOpenBlue[3] = {51, 115, 179};

// The uniform-row rule: A + (A x width / B - A) x C.
double UniformRow(double a, double b, double c, double width) { return a + (a * width / b - a) * c; }
// The reflow rule for a height from a width: max(minimum, B + (A x B / w - B) x factor).
double Reflowed(double width) { return std::max(kReflowMinimum, kReflowB + (kReflowA * kReflowB / std::max(0.001, width) - kReflowB) * kReflowFactor); }

// The main scene shows by frame 210. The first session taps the toggle at 220 (the page is looked
// at in 200 and 250) and the Saved tab at 260 (looked at in 350). The second taps the Saved tab at
// 220 (six views, looked at in 300), "Save view" at 310 (the seventh, taken from the model page),
// the Saved tab again at 400 (looked at in 450), and drags the list up from 460 (looked at in 500).
constexpr int kClosed = 200, kToggleTap = 220, kOpen = 250, kSavedTap = 260, kSavedShown = 350, kPageFrames = 355;
constexpr int kSixTap = 220, kSix = 300, kSaveTap = 310, kSevenTap = 400, kSeven = 450, kDrag = 460, kDragged = 500, kSaveFrames = 505;

class FittersRun : public AppBundleRun
{
protected:
    void Use(const MainRunScreen& screen)
    {
        m_Screen = screen;
        m_W = screen.UnitsWide();
        m_H = screen.UnitsHigh();
    }
    double ContentBottom() const { return ViewerContentBottom(m_H); }
    double ContentTop() const { return ViewerContentTop(m_H); }

    // A session's touches in canvas units (from the lower left).
    struct Session
    {
        std::string text;
        double k = 1, height = 0;
        void Touch(int frame, const char* phase, double x, double y)
        {
            std::ostringstream line;
            line << "frame " << frame << " " << phase << " id=1 x=" << x * k << " y=" << (height - y) * k << "\n";
            text += line.str();
        }
        void Tap(int frame, double x, double y)
        {
            Touch(frame, "began", x, y);
            Touch(frame + 2, "ended", x, y);
        }
    };
    Session NewSession() const { return {"", m_Screen.Canvas() / m_Screen.scale, m_H}; }
    void TapSavedTab(Session& session, int frame) const { session.Tap(frame, m_W * 3.5 / 4, kViewerTabBar / 2); }
    // The list page, then the Saved page.
    Session PageSession() const
    {
        Session session = NewSession();
        const ViewerRect toggle = ToggleRect();
        session.Tap(kToggleTap, toggle.x + toggle.w / 2, toggle.y + toggle.h / 2);
        TapSavedTab(session, kSavedTap);
        return session;
    }
    // The Saved page, "Save view" (44 tall along the page's foot, 8 in), the Saved page again and
    // two drags up its list.
    Session SaveSession() const
    {
        Session session = NewSession();
        TapSavedTab(session, kSixTap);
        session.Tap(kSaveTap, m_W / 2, ContentBottom() + 8 + 22);
        TapSavedTab(session, kSevenTap);
        for (int d = 0; d < 2; ++d)
        {
            const int at = kDrag + d * 12;
            const double low = ListTop() - kListCap + 20, high = ListTop() - 20;
            session.Touch(at, "began", m_W / 2, low);
            for (int step = 1; step <= 4; ++step)
                session.Touch(at + step, "moved", m_W / 2, low + (high - low) * step / 4);
            session.Touch(at + 5, "ended", m_W / 2, high);
        }
        return session;
    }
    // A run of `frames` with `views` saved views in a fresh sandbox (records written by hand from
    // the saved view's layout: its name and id); its log.
    std::string RunWith(int views, const Session& session, int frames)
    {
        const std::string name = std::string(m_Screen.name) + "-" + std::to_string(views);
        const std::filesystem::path sandbox = m_Root / (name + "-sandbox"), records = sandbox / "Documents/SavedViews/Records";
        WriteTourClosedPreference(sandbox);
        std::filesystem::create_directories(records);
        for (int i = 0; i < views; ++i)
        {
            char id[16];
            std::snprintf(id, sizeof(id), "fit_%02d", i);
            std::ofstream(records / (std::string(id) + ".xml")) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SavedView>\n  <Name>Saved " << i + 1
                                                                << "</Name>\n  <Id>" << id << "</Id>\n</SavedView>\n";
        }
        const std::filesystem::path file = m_Root / (name + "-session.txt");
        std::ofstream(file) << session.text;
        m_Captures = m_Root / (name + "-captures");
        std::filesystem::create_directories(m_Captures);
        const std::string options = m_Screen.ShellOptions() + " --frames " + std::to_string(frames) +
                                    " --verbose --capture-every 50 --capture " + ShellQuoted(m_Captures) + " --input " + ShellQuoted(file);
        return RunInSandbox(sandbox, m_Bundle, options, name);
    }
    CapturedFrame Frame(int index) const { return ReadScreenFrame(m_Captures, index, m_Screen); }
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const { return ScreenPixelAt(frame, m_Screen, x, y); }
    // Pixels of the rectangle (sampled every half unit) that pass `ink`.
    template<class Ink>
    int Count(const CapturedFrame& frame, const ViewerRect& r, Ink ink) const { return CountScreenPixels(frame, m_Screen, r, ink); }
    // The white labels' ink (their antialiased edges too, on screens whose odd width puts them
    // between pixels), brighter on every channel than the descriptions' blue ever is.
    static bool White(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 170; }
    // The descriptions' light blue (0.55, 0.8, 0.95) and its blend into the row.
    static bool Blue(const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 50 && p[0] < 200; }
    bool CornersAre(const CapturedFrame& frame, const ViewerRect& r, const int (&colour)[3], int tolerance = 6) const
    {
        for (const double x : {r.x + 2, r.x + r.w - 2})
            for (const double y : {r.y + 2, r.y + r.h - 2})
                if (!NearColour(At(frame, x, y), colour, tolerance))
                    return false;
        return true;
    }

    ViewerRect ToggleRect() const { return {m_W - kToggleRight - kToggle, ContentBottom() + kToggleUp, kToggle, kToggle}; }
    double RowsWidth() const { return m_W - kColumn - kRowsLeft; }
    double RowHeight() const { return UniformRow(kRowA, kRowB, kRowC, RowsWidth()); }
    ViewerRect RowRect(int i) const
    {
        const double top = ContentBottom() + kRowsTop - i * (RowHeight() + kRowGap);
        return {kRowsLeft, top - RowHeight(), RowsWidth(), RowHeight()};
    }
    bool DescriptionsShown() const { return m_W - kColumn - kTitleInset > kBreakpoint; }
    double IntroWidth() const { return m_W - kColumn - 2 * kCardInset - 2 * kIntroInset; }
    double IntroHeight() const { return m_Screen.tablet ? kReflowB : Reflowed(IntroWidth()); }
    ViewerRect CardRect() const
    {
        // The card's one active child: its anchored y (-8) taken off the base height, its height
        // added (it reports no preferred height, so its rectangle's counts).
        const double height = kCardBase + kIntroDown + IntroHeight();
        return {kCardInset, ContentTop() - kCardDown - height, m_W - kColumn - 2 * kCardInset, height};
    }
    ViewerRect IntroRect() const
    {
        const ViewerRect card = CardRect();
        return {card.x + kIntroInset, card.y + card.h - kIntroDown - IntroHeight(), IntroWidth(), IntroHeight()};
    }

    double ListTop() const { return ContentTop() - kListInset; }
    double SavedRowHeight() const { return UniformRow(kSavedA, kSavedB, kSavedC, m_W - 2 * kListInset); }
    double ListHeight(int views) const { return std::min(kListCap, views * SavedRowHeight()); }
    // Row `i` of the list scrolled by `offset` units: its "View" button.
    ViewerRect OpenButton(int i, double offset = 0) const
    {
        const double rowTop = ListTop() - i * SavedRowHeight() + offset;
        return {m_W - kListInset - kOpenInset - kOpenW, rowTop - SavedRowHeight() / 2 - kOpenH / 2, kOpenW, kOpenH};
    }
    bool OpenButtonAt(const CapturedFrame& frame, const ViewerRect& r) const { return CornersAre(frame, r, kOpenBlue, 8); }

    // The list page's checks on the frame where it is open, and the frame before it opened.
    void ExpectListPage(const CapturedFrame& closed, const CapturedFrame& open) const
    {
        const std::string where = m_Screen.name;
        EXPECT_GE(Count(closed, ToggleRect(), White), 20) << where << ": the toggle's label";
        for (int i = 0; i < kRows; ++i)
        {
            const ViewerRect r = RowRect(i);
            EXPECT_FALSE(CornersAre(closed, r, kRow)) << where << " row " << i << ": the page is closed until the toggle opens it";
            EXPECT_TRUE(CornersAre(open, r, kRow)) << where << " row " << i << ": " << DescribePixel(At(open, r.x + 2, r.y + 2));
            // The gap under each row (and under the last, the page) is the page's colour, and the
            // button the row names stands beside its right end.
            EXPECT_TRUE(NearColour(At(open, r.x + r.w / 2, r.y - kRowGap / 2), kPage, 6)) << where << " row " << i;
            const ViewerRect button = ViewerToolRect(kRows - 1 - i, m_W, m_H);
            ASSERT_NEAR(r.y, button.y, 1e-9) << "row " << i << " lines up with its button";
            EXPECT_FALSE(NearColour(At(open, button.x + 3, button.y + 3), kPage, 6)) << where << " row " << i << ": the column stays clear";
            // Laid out from its last child: the name (white) at the right end inside the padding,
            // none at the left, where a row from its first child would put it; the description
            // (light blue) at the left only where the title row passes its breakpoint.
            const double right = r.x + r.w - kRowPad;
            const ViewerRect nameEnd{right - 40, r.y, 40, r.h}, start{r.x + kRowPad, r.y, 60, r.h}, padding{right + 1, r.y, kRowPad - 1, r.h};
            EXPECT_GE(Count(open, nameEnd, White), 10) << where << " row " << i << ": its name at its right end";
            EXPECT_EQ(0, Count(open, start, White)) << where << " row " << i << ": no name at its left";
            EXPECT_EQ(0, Count(open, padding, White)) << where << " row " << i << ": the name inside the padding";
            if (DescriptionsShown())
                EXPECT_GE(Count(open, start, Blue), 10) << where << " row " << i << ": its description at its left";
            else
                EXPECT_EQ(0, Count(open, {r.x, r.y, r.w, r.h}, Blue)) << where << " row " << i << ": no description below the breakpoint";
        }
        // The card: its colour just inside its four edges, the page's just outside its top and
        // bottom; the introduction's ink inside its rectangle, none in the card's margin below it.
        const ViewerRect card = CardRect(), intro = IntroRect();
        EXPECT_TRUE(CornersAre(open, card, kCard)) << where << ": " << DescribePixel(At(open, card.x + 2, card.y + 2));
        EXPECT_TRUE(NearColour(At(open, card.x + card.w / 2, card.y - 2), kPage, 6)) << where << ": " << DescribePixel(At(open, card.x + card.w / 2, card.y - 2));
        EXPECT_TRUE(NearColour(At(open, card.x + card.w / 2, card.y + card.h + 2), kPage, 6)) << where;
        EXPECT_GE(Count(open, intro, White), 200) << where << ": the introduction";
        EXPECT_EQ(0, Count(open, {card.x, card.y, card.w, kCardBase - 1}, White)) << where << ": nothing of the text below its rectangle";
        // The title row above the card.
        EXPECT_GE(Count(open, {kTitleInset / 2, card.y + card.h + 2, m_W - kColumn - kTitleInset, kCardDown - 10}, White), 100) << where << ": the title";
    }

    MainRunScreen m_Screen = kPhone;
    double m_W = 0, m_H = 0;
    std::filesystem::path m_Captures;
};

TEST_F(FittersRun, OnAPhoneTheListNamesEachButtonBesideItAndTheSavedListGrowsToItsCapThenScrolls)
{
    Use(kPhone);
    ASSERT_FALSE(DescriptionsShown()) << "the phone's title row is within its breakpoint";
    ASSERT_GT(IntroHeight(), kReflowB) << "a narrower introduction is taller";

    // Two views: the list is as tall as its two rows, the page below it.
    const std::string two = RunWith(2, PageSession(), kPageFrames);
    EXPECT_EQ(1, CountLogLines(two, "SavedItems: the saved list shows 2 views")) << LogTail(two);
    ExpectListPage(Frame(kClosed), Frame(kOpen));
    {
        const CapturedFrame shown = Frame(kSavedShown);
        ASSERT_TRUE(shown.read);
        ASSERT_NEAR(2 * kSavedA, ListHeight(2), 1e-9) << "the phone's rows are the reference rows";
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(OpenButtonAt(shown, OpenButton(i))) << i << ": " << DescribePixel(At(shown, OpenButton(i).x + 2, OpenButton(i).y + 2));
        EXPECT_TRUE(NearColour(At(shown, kListInset + 3, ListTop() - ListHeight(2) - 4), kSavedPage, 3)) << "the page below the list";
        EXPECT_TRUE(NearColour(At(shown, kListInset + 3, ListTop() - ListHeight(2) + 4), kSavedRow, 3)) << "the last row above it";
    }

    // Six views: exactly the cap. "Save view" adds a seventh, one row past the cap: under the
    // list's mask until the list is dragged to its end, where the last row stands at its foot.
    const std::string text = RunWith(6, SaveSession(), kSaveFrames);
    EXPECT_EQ(1, CountLogLines(text, "SavedItems: the saved list shows 6 views")) << LogTail(text);
    EXPECT_EQ(1, CountLogLines(text, "SavedItems: the saved list shows 7 views")) << LogTail(text);
    ASSERT_NEAR(kListCap, 6 * SavedRowHeight(), 1e-9) << "six rows are exactly the cap";
    for (const int frameIndex : {kSix, kSeven})
    {
        const CapturedFrame shown = Frame(frameIndex);
        ASSERT_TRUE(shown.read);
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(OpenButtonAt(shown, OpenButton(i))) << frameIndex << ", row " << i;
        EXPECT_FALSE(OpenButtonAt(shown, OpenButton(6))) << frameIndex << ": nothing past the cap";
        EXPECT_TRUE(NearColour(At(shown, kListInset + 3, ListTop() - kListCap - 4), kSavedPage, 3)) << frameIndex << ": the page below the cap";
    }
    const CapturedFrame dragged = Frame(kDragged);
    ASSERT_TRUE(dragged.read);
    const double offset = 7 * SavedRowHeight() - kListCap;
    EXPECT_TRUE(OpenButtonAt(dragged, OpenButton(6, offset))) << "the seventh row scrolled to the list's foot";
    EXPECT_TRUE(OpenButtonAt(dragged, OpenButton(1, offset)));
    EXPECT_FALSE(OpenButtonAt(dragged, OpenButton(6))) << "the list scrolled, not grown";
    EXPECT_TRUE(NearColour(At(dragged, kListInset + 3, ListTop() - kListCap - 4), kSavedPage, 3));
}

TEST_F(FittersRun, OnATabletTheRowsAlsoSayWhatEachButtonDoesAndTheTallerSavedRowsReachTheCapSooner)
{
    Use(kTablet);
    ASSERT_TRUE(DescriptionsShown()) << "the tablet's title row passes its breakpoint";
    ASSERT_GT(SavedRowHeight(), kSavedA) << "a wider list has taller rows";
    ASSERT_LT(4 * SavedRowHeight(), kListCap);
    ASSERT_GT(5 * SavedRowHeight(), kListCap);

    const std::string text = RunWith(5, PageSession(), kPageFrames);
    EXPECT_EQ(1, CountLogLines(text, "SavedItems: the saved list shows 5 views")) << LogTail(text);
    ExpectListPage(Frame(kClosed), Frame(kOpen));
    const CapturedFrame shown = Frame(kSavedShown);
    ASSERT_TRUE(shown.read);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(OpenButtonAt(shown, OpenButton(i))) << i << ": " << DescribePixel(At(shown, OpenButton(i).x + 2, OpenButton(i).y + 2));
    // The fifth row's button reaches past the cap: its top corners show, its lower ones are the
    // page's.
    const ViewerRect fifth = OpenButton(4);
    ASSERT_GT(fifth.y + fifth.h - 2, ListTop() - kListCap);
    ASSERT_LT(fifth.y + 2, ListTop() - kListCap);
    EXPECT_TRUE(NearColour(At(shown, fifth.x + 2, fifth.y + fifth.h - 2), kOpenBlue, 8)) << DescribePixel(At(shown, fifth.x + 2, fifth.y + fifth.h - 2));
    EXPECT_TRUE(NearColour(At(shown, fifth.x + 2, fifth.y + 2), kSavedPage, 3)) << DescribePixel(At(shown, fifth.x + 2, fifth.y + 2));
    // Rows of the row rule's height, not the phone's 72: the second row's button is where the rule
    // puts it and not where 72-unit rows would.
    const ViewerRect phoneSecond{OpenButton(1).x, ListTop() - kSavedA * 1.5 - kOpenH / 2, kOpenW, kOpenH};
    EXPECT_FALSE(OpenButtonAt(shown, phoneSecond));
}

// The breakpoint itself: a title row exactly 480 units wide keeps the descriptions off, one unit
// wider shows them.
TEST_F(FittersRun, TheDescriptionsStayOffAtTheBreakpointAndShowOneUnitPastIt)
{
    for (const MainRunScreen& screen : {kAtBreakpoint, kPastBreakpoint})
    {
        Use(screen);
        ASSERT_NEAR(screen.points[0] == 552 ? kBreakpoint : kBreakpoint + 1, m_W - kColumn - kTitleInset, 1e-9);
        RunWith(0, PageSession(), kOpen + 5);
        ExpectListPage(Frame(kClosed), Frame(kOpen));
    }
}
}
