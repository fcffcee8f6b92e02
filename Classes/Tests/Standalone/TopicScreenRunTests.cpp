// The topic screen in the running app: a catalogue row opens the figure topic (its picture centred,
// its labels where the topic text places them, the bottom panel as high as the space the picture
// leaves), swipes page its figures forward and back, the header's buttons go on over the end page
// into the next section and back over the border, and the back button shows the list again; one
// tablet run opens the topic by the session command; an edited build opens a malformed page with
// what was read before the fault and refuses a page name that leaves its folder. Places and
// heights are computed from the screen's numbers (level2.txt, "# == topic screen =="), the
// catalogue and the topic texts read from the sources.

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

namespace TopicScreenRunTests
{
constexpr MainRunScreen kPhone{"phone", {375, 667}, 2, "iPhone10,1", false};
// The tablet at scale 1 (its canvas scale 1.5: the longer side is under 1335 pixels): a quarter of
// the retina tablet's pixels keeps the run short.
constexpr MainRunScreen kTablet{"tablet", {1024, 768}, 1, "iPad8,1", true};

// The screen's numbers (level2.txt): the header's 64 units with the back button (88 wide) at its
// left and the next and previous buttons (44 each) at its right; the picture's natural 320 units
// shrunk into the area between the header and as much again at the bottom; the figure dots: 15-unit
// toggles the figure topic scales by the panel's unit 3, 16 x the canvas scale apart (the panel's
// spacing rule), 15 units below the panel's top, in a 44-unit bar above the article; the end page's buttons 56 apart about the
// centre, 260 wide; the colours of the page, the panel, the buttons, the dots and the labels.
constexpr double kHeader = 64, kDotsBar = 44, kBackW = 88, kButton = 44, kPicture = 320, kDot = 15, kDotUnit = 3, kDotGap = 16, kDotTop = 15, kEndStep = 56;
constexpr int kPage[3] = {33, 38, 48};
constexpr int kPanel[3] = {48, 56, 71};
constexpr int kEndButton[3] = {51, 115, 179};
constexpr int kDotOff[3] = {115, 128, 148};
constexpr int kPaper[3] = {245, 242, 235};    // the topic pictures' ground (Tools/ContentBuilder/TopicPictures.h)
// The bottom panel's least height above the bottom inset (the slide panel's rule); the screens
// here have no inset.
constexpr double kPanelMargin = 37.75;
// The Topics tab's rows (level2.txt "# == topics =="): 56 units tall, 1 apart, below the
// navigation bar and the 52-unit search bar ("# == search =="); a heading's slate and a topic's.
constexpr double kRowStep = 57, kRowH = 56, kTabBarH = 49, kSearchBarH = 52;
constexpr int kHeadingRow[3] = {51, 61, 77};
constexpr int kEntryRow[3] = {41, 46, 59};

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 6) { return NearColour(p, c, tolerance); }

// The catalogue's list 0 in the table's order: a section's heading row, then its topics.
struct Row
{
    bool heading;
    std::string id, type, name;    // a topic's name as the screen titles it: "<section>.<n> <title>"
    std::string nameDe;             // the same in German
    int section;
    bool sectionHasQuiz;
};

std::vector<Row> CatalogueRows(const std::filesystem::path& source)
{
    const std::string text = ReadTextFile(source / "SampleData/App/Catalog/catalog.xml");
    std::vector<Row> rows;
    int section = -1, position = 0;
    std::string sectionId;
    size_t sectionRow = 0;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
    {
        const std::string element = text.substr(at, text.find('>', at) - at);
        if (element.compare(0, 9, "<section ") == 0)
        {
            ++section;
            position = 0;
            sectionId = SourceAttribute(element, "id");
            sectionRow = rows.size();
            rows.push_back({true, sectionId, "", "", "", section, false});
        }
        else if (element.compare(0, 7, "<topic ") == 0)
        {
            const std::string number = sectionId + "." + std::to_string(++position) + " ";
            rows.push_back({false, SourceAttribute(element, "id"), SourceAttribute(element, "type"), number + SourceAttribute(element, "title_en"),
                            number + SourceAttribute(element, "title_de"), section, false});
        }
        else if (element.compare(0, 6, "<quiz ") == 0)
            rows[sectionRow].sectionHasQuiz = true;
    }
    for (Row& row : rows)
        for (const Row& heading : rows)
            if (heading.heading && heading.section == row.section)
                row.sectionHasQuiz = heading.sectionHasQuiz;
    return rows;
}

// A figure topic's labels per figure: their place on the picture (0 to 1 from the lower left).
struct Label
{
    double x, y;
    std::string text;
};
std::vector<std::vector<Label>> FigureLabels(const std::filesystem::path& page)
{
    const std::string text = ReadTextFile(page);
    std::vector<std::vector<Label>> figures;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
    {
        const std::string element = text.substr(at, text.find('>', at) - at);
        if (element.compare(0, 8, "<figure ") == 0)
            figures.emplace_back();
        else if (element.compare(0, 7, "<label ") == 0 && !figures.empty())
        {
            const size_t from = text.find('>', at) + 1;
            figures.back().push_back({std::atof(SourceAttribute(element, "x").c_str()), std::atof(SourceAttribute(element, "y").c_str()),
                                      text.substr(from, text.find('<', from) - from)});
        }
    }
    return figures;
}

// The slide panel's height rule at a screen of W x H canvas units: the picture (never enlarged)
// in the width between the screen's columns (none here), centred vertically; the panel fills the
// space below it, never less than the bottom inset plus the margin.
double PanelHeight(double W, double H)
{
    const double picture = kPicture * std::min(1.0, W / kPicture);
    const double space = H * 0.5 - picture * 0.5, inset = 0;
    if (space < inset)
        return inset + kPanelMargin;
    if (space < inset + kPanelMargin)
        return space + kPanelMargin;
    return space;
}

class TopicScreenRun : public AppBundleRun
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the catalogue and the topic texts");
        if (IsSkipped())
            return;
        m_Rows = CatalogueRows(m_Source);
        for (size_t i = 0; i < m_Rows.size(); ++i)
            if (!m_Rows[i].heading && m_Rows[i].type == "figure" && m_Figure < 0)
                m_Figure = int(i);
        ASSERT_GE(m_Figure, 0) << "the catalogue has a figure topic";
        m_Labels = FigureLabels(m_Source / "SampleData/App/Catalog/Topics" / (m_Rows[size_t(m_Figure)].id + "_en.xml"));
        ASSERT_GE(m_Labels.size(), 3u) << "the figure topic has three figures";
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
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const { return ScreenPixelAt(frame, m_Screen, x, y); }
    CapturedFrame Frame(const std::filesystem::path& captures, int index) const { return ReadScreenFrame(captures, index, m_Screen); }
    // A tap and a fast one-finger swipe in the session's points (y down), given in canvas units.
    void Tap(std::ostream& out, int frame, double x, double y) const { SessionTap(out, frame, m_Screen, x, y); }
    void Swipe(std::ostream& out, int frame, double fromX, double toX, double y) const
    {
        const double k = m_Screen.Canvas() / m_Screen.scale, py = (m_H - y) * k;
        for (int i = 0; i <= 3; ++i)
            out << "frame " << frame + i << " " << (i == 0 ? "began" : i == 3 ? "ended" : "moved") << " id=1 x=" << (fromX + (toX - fromX) * i / 3) * k
                << " y=" << py << "\n";
    }

    // The picture's side and its lower left corner: centred on the screen.
    double Side() const { return std::min({kPicture, m_W, m_H - 2 * kHeader}); }
    double Left() const { return (m_W - Side()) / 2; }
    double Bottom() const { return (m_H - Side()) / 2; }
    double DotX(int i, int count) const { return m_W / 2 + (i - (count - 1) / 2.0) * (kDot + kDotGap * m_Screen.Canvas()); }
    double DotY() const { return PanelHeight(m_W, m_H) - kDotTop - kDot / 2; }

    void ExpectDotLit(const CapturedFrame& frame, int lit, int count) const
    {
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* p = At(frame, DotX(i, count), DotY());
            if (i == lit)
                EXPECT_TRUE(p[0] > 235 && p[1] > 235 && p[2] > 235) << "dot " << i << ": " << DescribePixel(p);
            else
                EXPECT_TRUE(Near(p, kDotOff)) << "dot " << i << ": " << DescribePixel(p);
        }
    }
    // The label's dark text pixels in a box about its place on the picture: as tall as the text,
    // as wide as its middle part.
    int LabelInk(const CapturedFrame& frame, const Label& label) const
    {
        const double cx = Left() + label.x * Side(), cy = Bottom() + label.y * Side();
        const double half = std::min(24.0, 2.5 * double(label.text.size()));
        int ink = 0;
        for (double y = cy - 6; y <= cy + 6; y += 0.5)
            for (double x = cx - half; x <= cx + half; x += 0.5)
            {
                const uint8_t* p = At(frame, x, y);
                ink += p[0] < 70 && p[1] < 70 && p[2] < 80 ? 1 : 0;
            }
        return ink;
    }
    void ExpectLabels(const CapturedFrame& shown, const CapturedFrame& other, int figure) const
    {
        for (const Label& label : m_Labels[size_t(figure)])
        {
            const int ink = LabelInk(shown, label), elsewhere = LabelInk(other, label);
            EXPECT_GE(ink, 40) << "figure " << figure << " label " << label.text;
            EXPECT_GT(ink, 2 * elsewhere + 10) << "figure " << figure << " label " << label.text << " (" << ink << " against " << elsewhere << ")";
        }
    }
    // Pixels of the picture that differ between two frames.
    int PictureChange(const CapturedFrame& a, const CapturedFrame& b) const
    {
        int changed = 0;
        for (double y = Bottom() + 2; y < Bottom() + Side() - 2; y += 2)
            for (double x = Left() + 2; x < Left() + Side() - 2; x += 2)
            {
                const uint8_t *p = At(a, x, y), *q = At(b, x, y);
                changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
            }
        return changed;
    }
    // Pixels of the header's title box that differ between two frames.
    int TitleChange(const CapturedFrame& a, const CapturedFrame& b) const
    {
        int changed = 0;
        for (double y = m_H - kHeader + 2; y < m_H - 2; y += 0.5)
            for (double x = kBackW + 4; x < m_W - 2 * kButton - 4; x += 0.5)
            {
                const uint8_t *p = At(a, x, y), *q = At(b, x, y);
                changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
            }
        return changed;
    }
    // The panel reaches the rule's height: its colour just below its top edge, the page's just above
    // (left of the picture).
    void ExpectPanelHeight(const CapturedFrame& frame) const
    {
        const double h = PanelHeight(m_W, m_H);
        EXPECT_TRUE(Near(At(frame, 4, h - 1.5), kPanel)) << "below the top at " << h << ": " << DescribePixel(At(frame, 4, h - 1.5));
        EXPECT_TRUE(Near(At(frame, 4, h + 1.5), kPage)) << "above the top at " << h << ": " << DescribePixel(At(frame, 4, h + 1.5));
    }
    // The picture is drawn: its ground just inside its corners, the page just outside its sides.
    bool PictureShown(const CapturedFrame& frame) const
    {
        return Near(At(frame, Left() + 3, Bottom() + Side() - 3), kPaper, 10) && Near(At(frame, Left() - 3, m_H / 2), kPage);
    }
    // The article's scroll indicator: its handle at the top of its track at the panel's right
    // (3 units wide, 4 in; the track 4 units inside the article's area below the dots' bar).
    bool IndicatorShown(const CapturedFrame& frame) const
    {
        const uint8_t* p = At(frame, m_W - 5.5, PanelHeight(m_W, m_H) - kDotsBar - 4 - 2);
        return p[0] > 140 && p[1] > 140 && p[2] > 140;
    }
    // The list row probe of the Topics tab (just below the row's top, clear of its text).
    const uint8_t* RowProbe(const CapturedFrame& frame, size_t row) const { return At(frame, m_W * 0.55, m_H - kViewerNavBar - kSearchBarH - double(row) * kRowStep - 3); }

    MainRunScreen m_Screen = kPhone;
    double m_W = 0, m_H = 0;
    std::vector<Row> m_Rows;
    std::vector<std::vector<Label>> m_Labels;
    int m_Figure = -1;
};

// The phone's session, one run shared by the cases below: the Topics tab, a tap on the figure
// topic's row, a swipe forward and one back, then the header's next button to the section's last
// topic, once more (the end page), once more (the next section's first topic), previous (back
// over the border) and back to the list. Frames are captured every 5; the main scene shows by
// frame 210 on a loaded machine, and each step has 60 frames (a topic opens in about 10; a scene
// topic's view flies to its target for some 40 more before its page is read on).
struct PhoneSession
{
    int tab = 300, row = 340, opened = 385, forward = 390, paged = 425, back = 430, returned = 465, firstNext = 470;
    int step = 60, settle = 55;
};

class TopicScreenPhone : public TopicScreenRun
{
protected:
    // The topic's section's last topic (the rows' index) and the next section's first.
    int LastOfSection() const
    {
        int last = m_Figure;
        while (size_t(last + 1) < m_Rows.size() && !m_Rows[size_t(last + 1)].heading)
            ++last;
        return last;
    }
    int NextsToLast() const { return LastOfSection() - m_Figure; }
    // The capture after the n-th tap on next (0 the first), and after previous and back.
    int AfterNext(int n) const { return m_Session.firstNext + n * m_Session.step + m_Session.settle; }
    int PreviousTap() const { return m_Session.firstNext + (NextsToLast() + 2) * m_Session.step; }
    int BackTap() const { return PreviousTap() + m_Session.step; }

    const SharedRunResult& PhoneRun()
    {
        Use(kPhone);
        std::ostringstream session;
        Tap(session, m_Session.tab, m_W * 0.45, kTabBarH / 2);
        Tap(session, m_Session.row, m_W / 2, m_H - kViewerNavBar - kSearchBarH - m_Figure * kRowStep - kRowH / 2);
        // In the panel, clear of the picture and its toggle.
        Swipe(session, m_Session.forward, m_W * 0.8, m_W * 0.16, 60);
        Swipe(session, m_Session.back, m_W * 0.2, m_W * 0.84, 60);
        for (int n = 0; n < NextsToLast() + 2; ++n)
            Tap(session, m_Session.firstNext + n * m_Session.step, m_W - kButton / 2, m_H - kHeader / 2);
        Tap(session, PreviousTap(), m_W - 1.5 * kButton, m_H - kHeader / 2);
        Tap(session, BackTap(), kBackW / 2, m_H - kHeader / 2);
        const std::filesystem::path file = m_Root / "session.txt";
        std::ofstream(file) << session.str();
        return SharedRun("phone", m_Bundle,
                         ScreenOptions() + " --frames " + std::to_string(BackTap() + m_Session.settle + 5) + " --verbose --capture-every 5 --input " +
                             ShellQuoted(file),
                         true);
    }
    PhoneSession m_Session;
};

// The row opens the figure topic: the screen says so with the topic's name as the catalogue
// makes it; the picture is centred, the first figure's labels lie over it where the topic text
// places them, the first dot is lit and the bottom panel is as high as the space below the
// picture.
TEST_F(TopicScreenPhone, ARowOpensTheFigureTopicWithItsLabelsOverThePictureAndThePanelBelowIt)
{
    const SharedRunResult& run = PhoneRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const Row& topic = m_Rows[size_t(m_Figure)];
    EXPECT_EQ(1, CountLogLines(run.text, "TopicScreenHost: opening the topic " + topic.id)) << LogTail(run.text);
    EXPECT_EQ(1, CountLogLines(run.text, "TopicScreen: showing the topic " + topic.name)) << LogTail(run.text);
    const CapturedFrame opened = Frame(run.captures, m_Session.opened), paged = Frame(run.captures, m_Session.paged);
    ASSERT_TRUE(opened.read && paged.read);
    EXPECT_TRUE(PictureShown(opened)) << DescribePixel(At(opened, Left() + 3, Bottom() + Side() - 3));
    ExpectLabels(opened, paged, 0);
    ExpectDotLit(opened, 0, int(m_Labels.size()));
    ExpectPanelHeight(opened);
    // The figure's short article fits: no indicator, the panel's colour there.
    EXPECT_FALSE(IndicatorShown(opened));
    EXPECT_TRUE(Near(At(opened, m_W - 5.5, PanelHeight(m_W, m_H) - kDotsBar - 6), kPanel)) << DescribePixel(At(opened, m_W - 5.5, PanelHeight(m_W, m_H) - kDotsBar - 6));
}

// A swipe to the left shows the next figure (the picture and its labels change, the second dot is
// lit); a swipe to the right the first again, as it was.
TEST_F(TopicScreenPhone, SwipesPageTheFiguresForwardAndBack)
{
    const SharedRunResult& run = PhoneRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    EXPECT_EQ(1, CountLogLines(run.text, "TopicScreen: swipe forward")) << LogTail(run.text);
    EXPECT_EQ(1, CountLogLines(run.text, "TopicScreen: swipe back")) << LogTail(run.text);
    const CapturedFrame first = Frame(run.captures, m_Session.opened), second = Frame(run.captures, m_Session.paged),
                        again = Frame(run.captures, m_Session.returned);
    ASSERT_TRUE(first.read && second.read && again.read);
    const int area = int(Side() / 2) * int(Side() / 2);
    EXPECT_GT(PictureChange(first, second), area / 50) << "the second figure replaces the first";
    EXPECT_LT(PictureChange(first, again), area / 500) << "the first figure again";
    ExpectDotLit(second, 1, int(m_Labels.size()));
    ExpectLabels(second, first, 1);
    ExpectDotLit(again, 0, int(m_Labels.size()));
    ExpectLabels(again, second, 0);
}

// Next goes through the section's topics to its end page (no quiz button when the section has no
// quiz), then into the next section; previous goes back over the border to the section's last
// topic; the back button shows the list's rows again.
TEST_F(TopicScreenPhone, NextAndPreviousCrossTheSectionBorderAndBackShowsTheList)
{
    const SharedRunResult& run = PhoneRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const int nexts = NextsToLast();
    ASSERT_GE(nexts, 1);
    const int last = LastOfSection(), following = last + 2;
    ASSERT_LT(size_t(following), m_Rows.size());
    ASSERT_TRUE(m_Rows[size_t(last + 1)].heading && !m_Rows[size_t(following)].heading);

    const CapturedFrame lastTopic = Frame(run.captures, AfterNext(nexts - 1)), endPage = Frame(run.captures, AfterNext(nexts)),
                        nextSection = Frame(run.captures, AfterNext(nexts + 1)), previous = Frame(run.captures, PreviousTap() + m_Session.settle),
                        list = Frame(run.captures, BackTap() + m_Session.settle);
    ASSERT_TRUE(lastTopic.read && endPage.read && nextSection.read && previous.read && list.read);

    // The end page over the picture: back to the topic at the centre, the next topic below it, the
    // quiz above it only for a section with a quiz; the title is hidden.
    EXPECT_TRUE(Near(At(endPage, m_W / 2 - 120, m_H / 2), kEndButton)) << DescribePixel(At(endPage, m_W / 2 - 120, m_H / 2));
    EXPECT_TRUE(Near(At(endPage, m_W / 2 - 120, m_H / 2 - kEndStep), kEndButton)) << DescribePixel(At(endPage, m_W / 2 - 120, m_H / 2 - kEndStep));
    EXPECT_EQ(m_Rows[size_t(last)].sectionHasQuiz, !Near(At(endPage, m_W / 2 - 120, m_H / 2 + kEndStep), kPage))
        << DescribePixel(At(endPage, m_W / 2 - 120, m_H / 2 + kEndStep));
    EXPECT_FALSE(Near(At(lastTopic, m_W / 2 - 120, m_H / 2), kEndButton)) << "no end page before the section's end";
    EXPECT_FALSE(Near(At(nextSection, m_W / 2 - 120, m_H / 2), kEndButton)) << "the end page is gone in the next section";

    // Another topic, then the same one as before the border.
    EXPECT_GT(TitleChange(lastTopic, nextSection), 40) << m_Rows[size_t(last)].name << " then " << m_Rows[size_t(following)].name;
    EXPECT_LT(TitleChange(lastTopic, previous), 10) << "previous shows " << m_Rows[size_t(last)].name << " again";
    // Each topic shows what its kind has: an image or a figure topic its picture, the scene kinds
    // none: the 3D view shows through where the picture was (neither the picture's ground, nor the
    // page's slate, nor a bare white image); the figure topic's dots go with it.
    const auto expectKind = [&](const CapturedFrame& frame, const Row& row) {
        const bool picture = row.type == "image" || row.type == "figure";
        EXPECT_EQ(picture, PictureShown(frame)) << row.id;
        const uint8_t* corner = At(frame, Left() + 3, Bottom() + Side() - 3);
        if (!picture)
        {
            EXPECT_TRUE(!Near(corner, kPage) && !Near(corner, kPaper, 10) && !(corner[0] > 250 && corner[1] > 250 && corner[2] > 250))
                << row.id << ": " << DescribePixel(corner);
        }
        if (row.type != "figure")
        {
            for (int i = 0; i < int(m_Labels.size()); ++i)
            {
                EXPECT_TRUE(Near(At(frame, DotX(i, int(m_Labels.size())), DotY()), kPanel)) << row.id << " dot " << i;
            }
        }
    };
    expectKind(nextSection, m_Rows[size_t(following)]);
    expectKind(previous, m_Rows[size_t(last)]);
    for (int n = 0; n < nexts; ++n)
        expectKind(Frame(run.captures, AfterNext(n)), m_Rows[size_t(m_Figure + 1 + n)]);

    // Back: the list's rows in the catalogue's order.
    EXPECT_EQ(1, CountLogLines(run.text, "TopicScreenHost: back to the list")) << LogTail(run.text);
    for (size_t i = 0; i < 6 && i < m_Rows.size(); ++i)
        EXPECT_TRUE(Near(RowProbe(list, i), m_Rows[i].heading ? kHeadingRow : kEntryRow, 4)) << "row " << i << ": " << DescribePixel(RowProbe(list, i));
}

// The tablet: the session command opens the figure topic by its id from the home screen (the
// Topics tab first); the picture keeps its natural size, centred, and the panel takes the height
// its rule gives at the tablet's canvas scale; the labels sit over the picture, the dots apart by
// that scale.
TEST_F(TopicScreenRun, OnATabletTheSessionCommandOpensTheTopicAndThePanelFollowsThePicture)
{
    Use(kTablet);
    const Row& topic = m_Rows[size_t(m_Figure)];
    std::filesystem::create_directories(m_Sandbox / "Library/Preferences");
    std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json", std::ios::trunc)
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"sample.commands\",\"@\",\"5 route SessionCommands~OpenTopic~" << topic.id
        << "\\n6 route SessionCommands~OpenTopic~no_such_topic\"]]}";
    const std::filesystem::path captures = m_Root / "tablet";
    const std::string log = Run(m_Bundle, ScreenOptions() + " --frames 330 --capture-every 330 --capture " + ShellQuoted(captures), "tablet");
    EXPECT_EQ(1, CountLogLines(log, "TopicScreen: showing the topic " + topic.name)) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "TopicScreenHost: the catalogue has no topic \"no_such_topic\"")) << LogTail(log);
    const CapturedFrame frame = Frame(captures, 330);
    ASSERT_TRUE(frame.read);
    EXPECT_DOUBLE_EQ(kPicture, Side()) << "the tablet's canvas has room for the natural size";
    EXPECT_TRUE(PictureShown(frame)) << DescribePixel(At(frame, Left() + 3, Bottom() + Side() - 3));
    ExpectPanelHeight(frame);
    ExpectDotLit(frame, 0, int(m_Labels.size()));
    for (const Label& label : m_Labels[0])
        EXPECT_GE(LabelInk(frame, label), 40) << label.text;
}

// The longest title, in German, takes three lines of the header (wrapped, none cut): the header's
// lowest line band holds the title's light text, the page below the header none of it.
TEST_F(TopicScreenRun, AThreeLineTitleFitsTheHeader)
{
    Use({"phone at scale 1", {375, 667}, 1, "iPhone10,1", false});
    const Row* longest = nullptr;
    for (const Row& row : m_Rows)
        if (!row.heading && (longest == nullptr || row.nameDe.size() > longest->nameDe.size()))
            longest = &row;
    ASSERT_NE(nullptr, longest);
    std::filesystem::create_directories(m_Sandbox / "Library/Preferences");
    std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json", std::ios::trunc)
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"sample.commands\",\"@\",\"3 route SessionCommands~SetLanguage~de\\n5 route "
           "SessionCommands~OpenTopic~"
        << longest->id << "\"]]}";
    const std::filesystem::path captures = m_Root / "title";
    const std::string log = Run(m_Bundle, ScreenOptions() + " --frames 320 --capture-every 320 --capture " + ShellQuoted(captures), "title");
    ASSERT_EQ(1, CountLogLines(log, "TopicScreen: showing the topic " + longest->nameDe)) << LogTail(log);
    const CapturedFrame frame = Frame(captures, 320);
    ASSERT_TRUE(frame.read);
    // Three lines of the 16-unit bold title, centred in the header: the third from about 6 to 24
    // units above the header's bottom edge.
    const auto light = [&](double fromY, double toY) {
        int count = 0;
        for (double y = fromY; y < toY; y += 1)
            for (double x = kBackW + 4; x < m_W - 2 * kButton - 4; x += 1)
            {
                const uint8_t* p = At(frame, x, y);
                count += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
            }
        return count;
    };
    const double bottom = m_H - kHeader;
    EXPECT_GT(light(bottom + 6, bottom + 22), 40) << "the title's third line";
    EXPECT_EQ(0, light(bottom - 14, bottom - 1)) << "nothing of the title below the header";
}

// Content faults, in an edited build: a page broken off after its first label opens with what was
// read (the picture, the article's text in the panel, made too long for it: its scroll indicator
// shows) and says so once; a page whose file name
// leaves its folder is refused and never opened; the catalogue keeps its other topics (the next
// one opens as before).
TEST_F(TopicScreenRun, AMalformedPageOpensWithWhatWasReadAndANameThatLeavesItsFolderIsRefused)
{
    // A phone's points at scale 1 (the canvas's authored scale there): a quarter of the pixels.
    Use({"phone at scale 1", {375, 667}, 1, "iPhone10,1", false});
    const std::string malformed = "heart_picture", refused = "lung_picture", after = "lung_lobes";
    const std::filesystem::path bundle = SharedAppBuild("faults", [&](const std::filesystem::path& sources) {
        const std::filesystem::path page = sources / "Catalog/Topics" / (malformed + ".xml");
        std::string text = ReadTextFile(page);
        // Its article six times as long: more than the panel shows.
        const size_t open = text.find("<en>") + 4, close = text.find("</en>");
        ASSERT_LT(open, close);
        const std::string article = text.substr(open, close - open);
        for (int i = 0; i < 5; ++i)
            text.insert(close, " " + article);
        const size_t cut = text.find("<label", text.find("</text_de>"));
        ASSERT_NE(std::string::npos, cut);
        std::ofstream(page, std::ios::trunc) << text.substr(0, cut) << "<label x=\"0.5";
        const std::filesystem::path catalogue = sources / "Catalog/catalog.xml";
        text = ReadTextFile(catalogue);
        const size_t at = text.find("id=\"" + refused + "\"");
        ASSERT_NE(std::string::npos, at);
        const size_t file = text.find("file=\"/", at);
        text.replace(file, 7, "file=\"/../");
        std::ofstream(catalogue, std::ios::trunc) << text;
    });
    ASSERT_FALSE(bundle.empty());
    // The commands' updates count from the main scene's first (which shows by frame 140 to 210):
    // the refused page first, then a sound one, then the malformed one, which the last frame shows.
    const int frames = 520;
    std::filesystem::create_directories(m_Sandbox / "Library/Preferences");
    std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json", std::ios::trunc)
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"sample.commands\",\"@\",\"5 route SessionCommands~OpenTopic~" << refused
        << "\\n100 route SessionCommands~OpenTopic~" << after << "\\n200 route SessionCommands~OpenTopic~" << malformed << "\"]]}";
    const std::filesystem::path captures = m_Root / "faults";
    const std::string log = Run(bundle, ScreenOptions() + " --frames " + std::to_string(frames) + " --capture-every " + std::to_string(frames) + " --capture " + ShellQuoted(captures), "faults");
    EXPECT_EQ(1, CountLogLinesStarting(log, "Topic: the page of \"" + malformed + "\" is malformed (")) << LogTail(log);
    // The refused name, in the catalogue's form: its page and its picture are never looked up.
    std::string name, lobes;
    for (const Row& row : m_Rows)
        if (row.id == after)
            lobes = row.name;
    const std::string catalogue = ReadTextFile(m_Source / "SampleData/App/Catalog/catalog.xml");
    const size_t at = catalogue.find("file=\"/", catalogue.find("id=\"" + refused + "\""));
    ASSERT_NE(std::string::npos, at);
    name = "/../" + catalogue.substr(at + 7, catalogue.find('"', at + 7) - at - 7);
    EXPECT_GE(CountLogLines(log, "Catalogue: the file name \"" + name + "\" leaves its folder; it is not opened."), 1) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "Image topic: the file name \"" + name + "\" leaves its folder; it is not opened.")) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "TopicScreen: showing the topic " + lobes)) << LogTail(log);
    std::string broken;
    for (const Row& row : m_Rows)
        if (row.id == malformed)
            broken = row.name;
    EXPECT_EQ(1, CountLogLines(log, "TopicScreen: showing the topic " + broken)) << LogTail(log);

    // The malformed page: its picture (loaded before the walk) and its article's text (read before
    // the fault: light text in the panel below the dots' bar).
    const CapturedFrame page = Frame(captures, frames);
    ASSERT_TRUE(page.read);
    EXPECT_TRUE(PictureShown(page)) << DescribePixel(At(page, Left() + 3, Bottom() + Side() - 3));
    int text = 0;
    for (double y = 8; y < PanelHeight(m_W, m_H) - kDotsBar - 4; y += 1)
        for (double x = 14; x < m_W - 14; x += 1)
        {
            const uint8_t* p = At(page, x, y);
            text += p[0] > 180 && p[1] > 180 && p[2] > 180 ? 1 : 0;
        }
    EXPECT_GT(text, 150) << "the article's text";
    EXPECT_TRUE(IndicatorShown(page)) << "the long article's indicator: " << DescribePixel(At(page, m_W - 5.5, PanelHeight(m_W, m_H) - kDotsBar - 6));
}
}
