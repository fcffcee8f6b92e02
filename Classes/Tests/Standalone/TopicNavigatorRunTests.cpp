// The Topics tab's chapter strip and topic navigator in the running app, on the phone and the
// tablet: a chapter's toggle jumps the list to the chapter and opens the navigator with one row per
// section, a row jumps the list to its section, the close button hides it again, and the list
// scrolled by hand to its end shows the catalogue's last rows. Every expected row is worked out
// here from the catalogue's source and the scene's numbers.

#include "Classes/Tests/AppBundleRunSupport.h"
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

namespace TopicNavigatorRunTests
{
using Screen = MainRunScreen;

void PrintTo(const Screen& s, std::ostream* out) { *out << s.name; }

const Screen kNavPhone{"phone", {375, 667}, 2, "", false};
const Screen kNavTablet{"tablet", {1024, 768}, 2, "iPad8,1", true};

// The scene's numbers (level2.txt): the list's rows 56 tall and 1 apart from 52 below the content
// area's top (the search bar) down to the 88-unit chapter strip along the content's bottom; the
// strip's two toggles (the index column's rows) 44 tall, stacked from its top, each lit by a 3-unit
// mark along its top; the navigator's panel
// 146 tall on the strip, its 44-unit header (the close button 96 wide at its right), its rows 48
// tall and 2 apart from the header down, each lit by a 4-unit mark at its left.
constexpr double kRowStep = 57, kRowH = 56, kSearchBarH = 52, kStripH = 88, kChapterH = 44;
constexpr double kPanelH = 146, kHeaderH = 44, kCloseW = 96, kNavRowH = 48, kNavRowStep = 50, kMarkW = 4, kMarkH = 3;
// The frame by which the main screen takes taps (the start screen gone), a multiple of the
// captures' 30 frames: every session taps the Topics tab then.
constexpr int kTab = 150;
constexpr int kHeadingRow[3] = {51, 61, 77};
constexpr int kEntryRow[3] = {41, 46, 59};
constexpr int kMark[3] = {102, 199, 255};
constexpr int kChapterOff[3] = {46, 54, 69};
constexpr int kPanel[3] = {20, 31, 46};
constexpr int kNavRow[3] = {51, 61, 77};

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 4) { return NearColour(p, c, tolerance); }

// The catalogue's first list from its source: a row per section (a heading) and per topic, in the
// table's order, with the chapter and section each belongs to.
struct CatalogueRow
{
    bool heading;
    int chapter, section;
};

std::vector<CatalogueRow> ReadCatalogue(const std::string& xml, std::vector<std::string>* chapterTitles = nullptr, const std::string& language = "en")
{
    std::vector<CatalogueRow> rows;
    int chapter = -1, section = -1;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1))
    {
        if (xml.compare(at, 9, "<chapter ") == 0)
        {
            ++chapter;
            if (chapterTitles != nullptr)
                chapterTitles->push_back(SourceAttribute(xml.substr(at, xml.find('>', at) - at), "title_" + language));
        }
        else if (xml.compare(at, 9, "<section ") == 0)
            rows.push_back({true, chapter, ++section});
        else if (xml.compare(at, 7, "<topic ") == 0)    // the quizzes have a tab of their own
            rows.push_back({false, chapter, section});
    }
    return rows;
}

class TopicNavigatorRun : public AppBundleRun, public testing::WithParamInterface<Screen>
{
protected:
    const Screen& S() const { return GetParam(); }
    double ContentBottom() const { return ViewerContentBottom(S().UnitsHigh()); }
    double ListTop() const { return ViewerContentTop(S().UnitsHigh()) - kSearchBarH; }
    double ListBottom() const { return ContentBottom() + kStripH; }
    double PanelTop() const { return ListBottom() + kPanelH; }
    double NavRowTop(int i) const { return PanelTop() - kHeaderH - kNavRowStep * i; }
    double ChapterTop(int i) const { return ListBottom() - kChapterH * i; }
    double ChapterX() const { return S().UnitsWide() / 2; }
    double ChapterY(int i) const { return ChapterTop(i) - kChapterH / 2; }

    // A canvas point (units from the lower left) as a pixel of the capture.
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const
    {
        const auto [column, row] = ViewerCanvasPixel(x, y, S().Canvas(), S().Height());
        return frame.Pixel(std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1));
    }
    // The session's points (y down) of a canvas point.
    std::string Point(double x, double y) const
    {
        const double k = S().Canvas() / S().scale;
        return "x=" + std::to_string(x * k) + " y=" + std::to_string((S().UnitsHigh() - y) * k);
    }
    void Tap(std::ostream& out, int frame, double x, double y) const
    {
        out << "frame " << frame << " began id=1 " << Point(x, y) << "\n";
        out << "frame " << frame + 4 << " ended id=1 " << Point(x, y) << "\n";
    }
    // A slow drag upwards over the list (the content follows the finger; no glide afterwards).
    void DragUp(std::ostream& out, int frame, double fromY, double toY) const
    {
        const double x = S().UnitsWide() / 2;
        out << "frame " << frame << " began id=1 " << Point(x, fromY) << "\n";
        for (int i = 1; i <= 10; ++i)
            out << "frame " << frame + i << " moved id=1 " << Point(x, fromY + (toY - fromY) * i / 10) << "\n";
        out << "frame " << frame + 12 << " ended id=1 " << Point(x, toY) << "\n";
    }
    CapturedFrame Frame(int index) const
    {
        CapturedFrame frame = ReadCapturedFrame(m_Captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        if (frame.read)
        {
            EXPECT_EQ(S().Width(), frame.width);
        }
        return frame;
    }
    std::string RunSession(const std::string& session, int frames)
    {
        const std::filesystem::path file = m_Root / "session.txt";
        std::ofstream(file) << session;
        m_Captures = m_Root / "captures";
        return Run(m_Bundle,
                   "--screen " + std::to_string(S().points[0]) + "x" + std::to_string(S().points[1]) + "@" + std::to_string(S().scale) +
                       (S().tablet ? std::string(" --device-model ") + S().device : std::string()) + " --frames " +
                       std::to_string(frames) + " --verbose --input " + ShellQuoted(file) + " --capture " + ShellQuoted(m_Captures) + " --capture-every 30",
                   "run");
    }

    // How far the list scrolls to show row `first` at its top: its rows' offset, held where the
    // last row's bottom meets the list's bottom (the list does not scroll past its end).
    double ScrollFor(size_t first, size_t count) const
    {
        const double content = count * kRowStep - (kRowStep - kRowH), view = ListTop() - ListBottom();
        return std::max(0.0, std::min(first * kRowStep, content - view));
    }
    // The list's rows scrolled by `scroll`: each row inside the list and above `bottom` shows a
    // heading's slate or a topic's, probed just below its top edge (clear of its text).
    void ExpectRows(const CapturedFrame& frame, const std::vector<CatalogueRow>& rows, double scroll, double bottom, const std::string& when) const
    {
        int checked = 0;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const double top = ListTop() + scroll - i * kRowStep;
            if (top > ListTop() || top - kRowH < bottom)
                continue;
            const uint8_t* p = At(frame, S().UnitsWide() * 0.55, top - 3);
            EXPECT_TRUE(Near(p, rows[i].heading ? kHeadingRow : kEntryRow)) << when << ", row " << i << ": " << DescribePixel(p);
            ++checked;
        }
        EXPECT_GE(checked, 3) << when;
        // Just below the list's top edge, the row scrolled partly out of view shows too (no rows
        // missing above the first whole one).
        const double into = scroll + 3;
        const size_t partial = size_t(into / kRowStep);
        if (partial < rows.size() && into - partial * kRowStep < kRowH)
        {
            const uint8_t* p = At(frame, S().UnitsWide() * 0.55, ListTop() - 3);
            EXPECT_TRUE(Near(p, rows[partial].heading ? kHeadingRow : kEntryRow)) << when << ", at the top edge, row " << partial << ": " << DescribePixel(p);
        }
    }
    // The navigator's rows: the chosen one's mark lit, the other's row slate at its place.
    void ExpectNavigatorRows(const CapturedFrame& frame, int count, int chosen, const std::string& when) const
    {
        for (int i = 0; i < count; ++i)
        {
            const double y = NavRowTop(i) - kNavRowH / 2;
            const uint8_t* mark = At(frame, kMarkW / 2, y);
            EXPECT_TRUE(Near(mark, i == chosen ? kMark : kNavRow)) << when << ", the mark of row " << i << ": " << DescribePixel(mark);
            const uint8_t* slate = At(frame, S().UnitsWide() - 6, NavRowTop(i) - 3);
            EXPECT_TRUE(Near(slate, kNavRow)) << when << ", row " << i << ": " << DescribePixel(slate);
        }
    }
    // The strip's marks: chapter `lit` on, the other off.
    void ExpectChapterLit(const CapturedFrame& frame, int lit, const std::string& when) const
    {
        for (int i = 0; i < 2; ++i)
        {
            const uint8_t* mark = At(frame, ChapterX(), ChapterTop(i) - kMarkH / 2);
            EXPECT_TRUE(Near(mark, i == lit ? kMark : kChapterOff)) << when << ", the strip's chapter " << i << ": " << DescribePixel(mark);
        }
    }
    // Pixels of a light text (each channel above 150) in a rectangle of the canvas.
    int LightPixels(const CapturedFrame& frame, double x, double y, double w, double h) const
    {
        int count = 0;
        for (double py = y; py < y + h; py += 0.5)
            for (double px = x; px < x + w; px += 0.5)
                if (const uint8_t* p = At(frame, px, py); p[0] > 150 && p[1] > 150 && p[2] > 150)
                    ++count;
        return count;
    }

    std::filesystem::path m_Captures;
};

// The heart's toggle opens the navigator above the strip with the chapter's name and one row per
// section, the first lit; the second row jumps the list to its section and lights instead; the
// lungs' toggle then shows the lungs' sections in place of the heart's (the log counts the rows it
// holds under the chapter's label, worked out from the catalogue in the run's language: English on
// the phone, German on the tablet) and jumps the list to them; the close button hides it. Drags
// take the list to its top and then to its end, where the catalogue's last rows sit on the strip.
TEST_P(TopicNavigatorRun, AChapterOpensTheNavigatorWhoseRowsJumpTheListAndTheListScrollsToItsEnd)
{
    SetUpWithSources("the catalogue's source");
    if (IsSkipped())
        return;
    const std::string language = S().tablet ? "de" : "en";
    std::vector<std::string> titles;
    const std::vector<CatalogueRow> rows = ReadCatalogue(ReadTextFile(m_Source / "SampleData/App/Catalog/catalog.xml"), &titles, language);
    ASSERT_GE(rows.size(), 12u);
    std::vector<std::vector<size_t>> headings(2);    // each chapter's section headings' rows
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].heading && rows[i].chapter < 2)
            headings[size_t(rows[i].chapter)].push_back(i);
    ASSERT_GE(headings[0].size(), 2u);
    ASSERT_GE(headings[1].size(), 2u);
    ASSERT_GT(ScrollFor(rows.size(), rows.size()), ScrollFor(headings[0][1], rows.size())) << "the heart's second section is not the end";
    // A chapter's label: its sections' numbers (from 1), then its name.
    auto label = [&](int chapter) {
        const int first = rows[headings[size_t(chapter)].front()].section + 1, last = rows[headings[size_t(chapter)].back()].section + 1;
        return std::to_string(first) + "-" + std::to_string(last) + ":" + titles[size_t(chapter)];
    };
    std::filesystem::create_directories(m_Sandbox / "Library/Preferences");
    std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json")
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"Language\",\"@\",\"" << language << "\"]]}";

    std::ostringstream session;
    Tap(session, kTab, S().UnitsWide() * 0.45, kViewerTabBar / 2);    // the Topics tab
    Tap(session, kTab + 30, ChapterX(), ChapterY(0));    // the heart
    Tap(session, kTab + 90, S().UnitsWide() / 2, NavRowTop(1) - kNavRowH / 2);    // its second section
    Tap(session, kTab + 150, ChapterX(), ChapterY(1));    // the lungs
    Tap(session, kTab + 190, S().UnitsWide() - kCloseW / 2, PanelTop() - kHeaderH / 2);
    for (int frame : {kTab + 220, kTab + 240})
        DragUp(session, frame, ListTop() - 20, ListBottom() + 20);    // the finger moves down: back to the top
    for (int frame : {kTab + 275, kTab + 295})
        DragUp(session, frame, ListBottom() + 20, ListTop() - 20);
    const std::string log = RunSession(session.str(), kTab + 340);
    const size_t n = rows.size();

    // Before: the strip's first chapter lit (the chapter at the list's top), the list from its
    // top, no navigator over it.
    const CapturedFrame before = Frame(kTab + 30);
    if (before.read)
    {
        ExpectChapterLit(before, 0, "at start");
        EXPECT_GT(LightPixels(before, 52, ChapterTop(1) - kChapterH, 120, kChapterH - kMarkH), 40) << "the lungs' label";
        ExpectRows(before, rows, 0, ListBottom(), "at start");
        EXPECT_FALSE(Near(At(before, S().UnitsWide() / 2, PanelTop() - 2), kPanel)) << "the navigator waits off the screen";
    }

    EXPECT_EQ(1, CountLogLines(log, "TopicNavigator: " + std::to_string(headings[0].size()) + " rows under \"" + label(0) + "\"")) << LogTail(log);
    const CapturedFrame opened = Frame(kTab + 60);
    if (opened.read)
    {
        ExpectChapterLit(opened, 0, "the heart");
        EXPECT_TRUE(Near(At(opened, S().UnitsWide() / 2, PanelTop() - 2), kPanel)) << DescribePixel(At(opened, S().UnitsWide() / 2, PanelTop() - 2));
        EXPECT_GT(LightPixels(opened, 16, PanelTop() - kHeaderH, S().UnitsWide() - 136, kHeaderH), 40) << "the chapter's name in the header";
        ExpectNavigatorRows(opened, 2, 0, "the heart");
        EXPECT_GT(LightPixels(opened, 16, NavRowTop(1) - kNavRowH, S().UnitsWide() - 32, kNavRowH), 40) << "the second section's name";
        ExpectRows(opened, rows, ScrollFor(headings[0][0], n), PanelTop(), "the heart");
    }

    const CapturedFrame chosen = Frame(kTab + 120);
    if (chosen.read)
    {
        ExpectNavigatorRows(chosen, 2, 1, "the heart's second section");
        ExpectRows(chosen, rows, ScrollFor(headings[0][1], n), PanelTop(), "the heart's second section");
    }

    // The lungs' rows replace the heart's: the navigator holds only theirs.
    EXPECT_EQ(1, CountLogLines(log, "TopicNavigator: " + std::to_string(headings[1].size()) + " rows under \"" + label(1) + "\"")) << LogTail(log);
    // The lungs' heading cannot reach the list's top on the phone (the list stops at its end), yet
    // the strip lights the chapter jumped to, through the settle and after the navigator closes;
    // dragged back to the top it lights the heart again, and at the end the last chapter.
    const CapturedFrame lungs = Frame(kTab + 180);
    if (lungs.read)
    {
        ExpectNavigatorRows(lungs, int(headings[1].size()), 0, "the lungs");
        ExpectRows(lungs, rows, ScrollFor(headings[1][0], n), PanelTop(), "the lungs");
        ExpectChapterLit(lungs, 1, "the lungs jumped to");
    }

    // Closed: the list's rows where the panel was.
    const CapturedFrame closed = Frame(kTab + 210);
    if (closed.read)
    {
        ExpectRows(closed, rows, ScrollFor(headings[1][0], n), ListBottom(), "closed");
        ExpectChapterLit(closed, 1, "closed");
    }
    const CapturedFrame top = Frame(kTab + 270);
    if (top.read)
    {
        ExpectRows(top, rows, 0, ListBottom(), "back at the top");
        ExpectChapterLit(top, 0, "back at the top");
    }
    const CapturedFrame end = Frame(kTab + 330);
    if (end.read)
    {
        ExpectRows(end, rows, ScrollFor(n, n), ListBottom(), "the end");
        ExpectChapterLit(end, 1, "the end");
    }
    EXPECT_EQ(0, CountLogLinesStarting(log, "NullReferenceException")) << LogTail(log);
}

INSTANTIATE_TEST_SUITE_P(Screens, TopicNavigatorRun, testing::Values(kNavPhone, kNavTablet), [](const auto& info) { return std::string(info.param.name); });

// ---- the articles' inline links ----

// The bad entries the link-table cases add to the authored table in place of its end: a link to an
// id the catalogue lacks and an empty one (the good link after them stays), a topic given twice,
// a topic without an id, and a table cut off inside its last topic (its link is kept).
constexpr const char kBadLinks[] =
    "  <topic id=\"heart_tour\"><link>no_such_topic</link><link/><link>heart_view</link></topic>\n"
    "  <topic id=\"lung_picture\"><link>heart_view</link></topic>\n"
    "  <topic><link>movie</link></topic>\n"
    "  <topic id=\"chest_tour\"><link>heart_picture</link>\n";

class TopicLinksRun : public AppBundleRun
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the app's sources");
        if (IsSkipped())
            return;
        m_Links = ReadTextFile(m_Source / "SampleData/App/Catalog/links.xml");
        m_Bundle = SharedAppBuild("bad-links", [](const std::filesystem::path& sources) {
            std::string text = ReadTextFile(sources / "Catalog/links.xml");
            const size_t end = text.find("</links>");
            ASSERT_NE(std::string::npos, end);
            std::ofstream(sources / "Catalog/links.xml") << text.substr(0, end) << kBadLinks;
        });
        if (m_Bundle.empty())
            GTEST_SKIP() << "the app could not be built with the edited link table";
    }

    // The phone's canvas (one unit a point); a tap at a canvas point (units from the lower left).
    static void Tap(std::ostream& out, int frame, double x, double y)
    {
        out << "frame " << frame << " began id=1 x=" << x << " y=" << kNavPhone.points[1] - y << "\n";
        out << "frame " << frame + 4 << " ended id=1 x=" << x << " y=" << kNavPhone.points[1] - y << "\n";
    }
    // The Topics tab, the first chapter's toggle (the navigator opens; the list stays at its top),
    // the navigator's row `section` (the list jumps to that section's heading), then the row
    // `below` rows under the heading, from 52 units below the content's top.
    static std::string OpenTopicSession(size_t section, size_t below)
    {
        const double bottom = ViewerContentBottom(kNavPhone.points[1]);
        std::ostringstream session;
        Tap(session, kTab, kNavPhone.points[0] * 0.45, kViewerTabBar / 2);
        Tap(session, kTab + 30, kNavPhone.points[0] * 0.5, bottom + kStripH - kChapterH / 2);
        Tap(session, kTab + 60, kNavPhone.points[0] * 0.5, bottom + kStripH + kPanelH - kHeaderH - kNavRowStep * section - kNavRowH / 2);
        Tap(session, kTab + 90, kNavPhone.points[0] / 2.0, ViewerContentTop(kNavPhone.points[1]) - kSearchBarH - below * kRowStep - kRowH / 2);
        return session.str();
    }
    std::string RunPhone(const std::string& name, const std::string& session, int frames, const std::filesystem::path& captures)
    {
        const std::filesystem::path file = m_Root / (name + "-session.txt");
        std::ofstream(file) << session;
        return Run(m_Bundle,
                   "--screen 375x667@2 --frames " + std::to_string(frames) + " --verbose --input " + ShellQuoted(file) + " --capture " + ShellQuoted(captures) +
                       " --capture-every 30",
                   name);
    }
    // The linked ids the authored table gives a topic, in order.
    std::vector<std::string> AuthoredLinks(const std::string& topic) const
    {
        std::vector<std::string> ids;
        const size_t from = m_Links.find("<topic id=\"" + topic + "\">");
        const size_t to = m_Links.find("</topic>", from);
        for (size_t at = m_Links.find("<link>", from); from != std::string::npos && at < to; at = m_Links.find("<link>", at + 1))
            ids.push_back(m_Links.substr(at + 6, m_Links.find("</link>", at) - at - 6));
        return ids;
    }

    std::string m_Links;
};

// A link's label is light blue (the link colour), the article's text near white.
bool IsLinkPixel(const uint8_t* p) { return p[2] > 200 && p[0] < 170 && p[1] > 150 && p[2] - p[0] > 60; }
bool IsTextPixel(const uint8_t* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }

// The scene-view topic "heart_view", opened from the list with the navigator open (which steps
// aside with the list for the 3D view; its article two lines and a bit on the phone): its links
// follow the article's last line in the link colour, the first on that line right of its text; a
// tap inside the first link's rectangle (found in the first run's frame) opens the linked topic in
// the second run. The edited table's faults are each logged once and cost no other topic its links.
TEST_F(TopicLinksRun, ALinkFollowsTheArticlesLastLineAndItsTapOpensTheLinkedTopicAndBadLinksAreLogged)
{
    const std::vector<std::string> links = AuthoredLinks("heart_view");
    ASSERT_GE(links.size(), 1u) << "the authored table links the scene view on";
    // The topic's row: its place among the catalogue's rows (headings counted, quizzes not), its
    // section's heading row and that section's place in the first chapter (the navigator's row).
    const std::string catalogue = ReadTextFile(m_Source / "SampleData/App/Catalog/catalog.xml");
    size_t row = 0, heading = 0, sections = 0;
    for (size_t at = catalogue.find('<'); at != std::string::npos; at = catalogue.find('<', at + 1))
    {
        if (catalogue.compare(at, 7, "<topic ") == 0 && SourceAttribute(catalogue.substr(at, catalogue.find('>', at) - at), "id") == "heart_view")
            break;
        if (catalogue.compare(at, 9, "<section ") == 0)
        {
            heading = row;
            ++sections;
        }
        if (catalogue.compare(at, 9, "<section ") == 0 || catalogue.compare(at, 7, "<topic ") == 0)
            ++row;
    }
    ASSERT_GE(sections, 1u);
    ASSERT_LE(sections, 2u) << "the scene view is in the first chapter";
    // Above the navigator's panel, so that its tap reaches the row.
    ASSERT_LT(ViewerContentBottom(kNavPhone.points[1]) + kStripH + kPanelH,
              ViewerContentTop(kNavPhone.points[1]) - kSearchBarH - (row - heading) * kRowStep - kRowH / 2);
    size_t topics = 0;
    for (size_t at = m_Links.find("<topic id=\""); at != std::string::npos; at = m_Links.find("<topic id=\"", at + 1))
        ++topics;

    const std::filesystem::path first = m_Root / "first";
    const std::string shown = RunPhone("shown", OpenTopicSession(sections - 1, row - heading), kTab + 182, first);
    EXPECT_EQ(1, CountLogLines(shown, "TopicLinks: the topic heart_view shows " + std::to_string(links.size()) + " links.")) << LogTail(shown);
    // The edited table: the authored topics and the two new ones that kept a link.
    EXPECT_EQ(1, CountLogLines(shown, "TopicLinks: " + std::to_string(topics + 2) + " topics carry links.")) << LogTail(shown);
    for (const char* line : {"TopicLinks: the topic heart_tour links to no_such_topic, which the catalogue does not have; the link is left out.",
                             "TopicLinks: a link of the topic heart_tour names no topic; it is left out.",
                             "TopicLinks: the topic lung_picture is in the link table twice; its first links are kept.",
                             "TopicLinks: a topic of the link table has no id; its links are left out."})
        EXPECT_EQ(1, CountLogLines(shown, line)) << line << "\n" << LogTail(shown);
    EXPECT_EQ(1, CountLogLinesStarting(shown, "TopicLinks: the link table is malformed (")) << LogTail(shown);

    // The article's panel along the bottom, below the 3D view: the topmost band of rows holding
    // link pixels is the first link's line; its text's rows end where the link begins.
    const CapturedFrame frame = ReadCapturedFrame(first.string(), kTab + 180);
    ASSERT_TRUE(frame.read) << frame.error;
    // The scene view shows the 3D view above its panel: the navigator opened over the list has
    // stepped aside with it.
    const auto [column, line] = ViewerCanvasPixel(kNavPhone.points[0] / 2.0, ViewerContentBottom(kNavPhone.points[1]) + kStripH + kPanelH - 2, 2.0, frame.height);
    EXPECT_FALSE(Near(frame.Pixel(column, line), kPanel)) << "the navigator's panel over the 3D view";
    const int width = frame.width, bottom = frame.height - 1, top = frame.height - 2 * 120;
    int linkTop = -1, linkBottom = -1;
    for (int y = top; y <= bottom; ++y)
    {
        bool link = false;
        for (int x = 0; x < width && !link; ++x)
            link = IsLinkPixel(frame.Pixel(x, y));
        if (link && linkTop < 0)
            linkTop = y;
        if (link)
            linkBottom = y;
        else if (linkTop >= 0)
            break;
    }
    ASSERT_GE(linkTop, 0) << "no link in the article";
    int linkLeft = width, textRight = -1;
    for (int y = linkTop; y <= linkBottom; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (IsLinkPixel(frame.Pixel(x, y)))
                linkLeft = std::min(linkLeft, x);
            else if (IsTextPixel(frame.Pixel(x, y)) && x < linkLeft)
                textRight = std::max(textRight, x);
        }
    ASSERT_GE(textRight, 0) << "the first link shares the article's last line";
    EXPECT_LT(textRight, linkLeft) << "and follows its text";
    // The first link's extent: its pixels from the left until a gap wider than a space.
    int linkRight = linkLeft;
    for (int x = linkLeft, gap = 0; x < width && gap < 14; ++x)
    {
        bool any = false;
        for (int y = linkTop; y <= linkBottom && !any; ++y)
            any = IsLinkPixel(frame.Pixel(x, y));
        gap = any ? 0 : gap + 1;
        if (any)
            linkRight = x;
    }

    std::ostringstream session;
    session << OpenTopicSession(sections - 1, row - heading);
    Tap(session, kTab + 190, (linkLeft + linkRight) / 4.0, kNavPhone.points[1] - (linkTop + linkBottom) / 4.0);
    const std::string tapped = RunPhone("tapped", session.str(), kTab + 240, m_Root / "second");
    EXPECT_EQ(1, CountLogLines(tapped, "TopicLinks: opening the linked topic " + links[0])) << LogTail(tapped);
    EXPECT_EQ(1, CountLogLines(tapped, "TopicScreenHost: opening the topic " + links[0])) << LogTail(tapped);
    EXPECT_EQ(0, CountLogLinesStarting(tapped, "NullReferenceException")) << LogTail(tapped);
}
}
