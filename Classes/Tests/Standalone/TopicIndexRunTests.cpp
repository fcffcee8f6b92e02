// The index column of the catalogue's chapters in the running app, on the phone (English) and the
// tablet (German): the Topics tab's chapter strip holds one row per chapter, stacked from the
// strip's top at multiples of the row height, each with its chapter's picture and its section
// range and title; the first row is on from the start, and a tap on another row lights it and
// opens the navigator on that chapter, whose header repeats the row's picture. Every expected value is worked out here from the
// catalogue's source, the glyphs' shapes and the scene's numbers.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Tools/ContentBuilder/ToolIcons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TopicIndexRunTests
{
using Screen = MainRunScreen;

void PrintTo(const Screen& s, std::ostream* out) { *out << s.name; }

const Screen kIndexPhone{"phone", {375, 667}, 2, "", false};
const Screen kIndexTablet{"tablet", {1024, 768}, 2, "iPad8,1", true};

// The scene's numbers (level2.txt): the strip 88 units tall along the content area's bottom, its
// rows 44 tall (the index column's row height), each a slate with a 3-unit mark along its top (lit
// when on), a 1-unit rule along its bottom, the chapter's picture 28 units square 16 in from the
// left and centred on the row, and the label from 52 in to 12 short of the right edge. The
// navigator's panel, 146 tall on the strip, its 44-unit header with the chapter's picture 16 in.
constexpr double kPanelH = 146, kHeaderH = 44;
constexpr double kStripH = 88, kRowH = 44, kMarkH = 3, kRuleH = 1, kIconX = 16, kIconSize = 28, kLabelX = 52, kLabelRight = 12;
// The frame by which the main screen takes taps (the start screen gone): the Topics tab then.
constexpr int kTab = 150;
constexpr int kSlate[3] = {46, 54, 69};
constexpr int kRule[3] = {26, 31, 41};
constexpr int kMark[3] = {102, 199, 255};
constexpr int kPanel[3] = {20, 31, 46};

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 4) { return NearColour(p, c, tolerance); }

// The catalogue's chapters from its source, in order: id, title in the language, and the label the
// row shows (the sections' numbers from 1, then the title).
struct Chapter
{
    std::string id, title, label;
    size_t sections = 0;
};

std::vector<Chapter> ReadChapters(const std::string& xml, const std::string& language)
{
    std::vector<Chapter> chapters;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1))
    {
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        if (xml.compare(at, 9, "<chapter ") == 0)
            chapters.push_back({SourceAttribute(tag, "id"), SourceAttribute(tag, "title_" + language), "", 0});
        else if (xml.compare(at, 9, "<section ") == 0 && !chapters.empty())
            ++chapters.back().sections;
    }
    int first = 1;
    for (Chapter& c : chapters)
    {
        c.label = std::to_string(first) + "-" + std::to_string(first + int(c.sections) - 1) + ":" + c.title;
        first += int(c.sections);
    }
    return chapters;
}

class TopicIndexRun : public AppBundleRun, public testing::WithParamInterface<Screen>
{
protected:
    const Screen& S() const { return GetParam(); }
    double RowTop(int i) const { return ViewerContentBottom(S().UnitsHigh()) + kStripH - kRowH * i; }
    double PanelTop() const { return RowTop(0) + kPanelH; }

    const uint8_t* At(const CapturedFrame& frame, double x, double y) const { return ScreenPixelAt(frame, S(), x, y); }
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

    // Row i's slate, its mark (lit or not), its rule, and the row edges at multiples of the row
    // height: the strip's ground does not show inside the rows.
    void ExpectRow(const CapturedFrame& frame, int i, bool lit, const std::string& when) const
    {
        const double right = S().UnitsWide() - 6;
        const uint8_t* mark = At(frame, S().UnitsWide() / 2, RowTop(i) - kMarkH / 2);
        EXPECT_TRUE(Near(mark, lit ? kMark : kSlate)) << when << ", row " << i << "'s mark: " << DescribePixel(mark);
        for (double y : {RowTop(i) - kMarkH - 1, RowTop(i) - kRowH / 2, RowTop(i) - kRowH + kRuleH + 1})
        {
            const uint8_t* p = At(frame, right, y);
            EXPECT_TRUE(Near(p, kSlate)) << when << ", row " << i << " at " << y << ": " << DescribePixel(p);
        }
        const uint8_t* rule = At(frame, right, RowTop(i) - kRowH + kRuleH / 2);
        EXPECT_TRUE(Near(rule, kRule)) << when << ", row " << i << "'s rule: " << DescribePixel(rule);
    }

    // A picture 28 units square from (left, bottom): pixels whose 3 x 3 neighbourhood the glyph
    // covers wholly are white, those it leaves clear are the ground; returns how many pixels were
    // wholly covered.
    int ExpectIcon(const CapturedFrame& frame, double left, double bottom, const std::string& icon, const int (&ground)[3], const std::string& what) const
    {
        const double canvas = S().Canvas(), texel = 1 / canvas;
        int ink = 0, wrong = 0;
        for (int row = 0; row < frame.height; ++row)
            for (int column = 0; column < frame.width; ++column)
            {
                const double x = (column + 0.5) / canvas, y = (frame.height - row - 0.5) / canvas;
                if (x < left || x >= left + kIconSize || y < bottom || y >= bottom + kIconSize)
                    continue;
                int covered = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const double u = (x + dx * texel - left) / kIconSize, v = (y + dy * texel - bottom) / kIconSize;
                        covered += u >= 0 && u < 1 && v >= 0 && v < 1 && ContentBuilder::ToolIconCovers(icon, float(u), float(v));
                    }
                const uint8_t* p = frame.Pixel(column, row);
                const int white[3] = {255, 255, 255};
                if (covered == 9)
                {
                    ++ink;
                    wrong += !Near(p, white, 12);
                }
                else if (covered == 0)
                    wrong += !Near(p, ground, 6);
            }
        EXPECT_EQ(0, wrong) << what << " (" << icon << ")";
        return ink;
    }
    int ExpectRowIcon(const CapturedFrame& frame, int i, const std::string& icon) const
    {
        return ExpectIcon(frame, kIconX, RowTop(i) - kRowH / 2 - kIconSize / 2, icon, kSlate, "row " + std::to_string(i) + "'s picture");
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
};

// The phone in English and the tablet in German: two rows from the catalogue's two chapters, the
// heart's lit from the start with nothing opened; a tap on the lungs' row lights it instead and
// opens the navigator on the lungs' sections under the row's label.
TEST_P(TopicIndexRun, TheStripShowsOneNumberedRowPerChapterWithItsPictureAndATapOpensItsChapter)
{
    SetUpWithSources("the catalogue's source");
    if (IsSkipped())
        return;
    const std::string language = S().tablet ? "de" : "en";
    const std::vector<Chapter> chapters = ReadChapters(ReadTextFile(m_Source / "SampleData/App/Catalog/catalog.xml"), language);
    ASSERT_EQ(2u, chapters.size()) << "the strip's 88 units hold two rows";
    std::filesystem::create_directories(m_Sandbox / "Library/Preferences");
    std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json")
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"Language\",\"@\",\"" << language << "\"]]}";

    std::ostringstream session;
    Tap(session, kTab, S().UnitsWide() * 0.45, kViewerTabBar / 2);    // the Topics tab
    Tap(session, kTab + 40, S().UnitsWide() / 2, RowTop(1) - kRowH / 2);    // the lungs' row
    const std::filesystem::path file = m_Root / "session.txt", captures = m_Root / "captures";
    std::ofstream(file) << session.str();
    const std::string log = Run(m_Bundle,
                                "--screen " + std::to_string(S().points[0]) + "x" + std::to_string(S().points[1]) + "@" + std::to_string(S().scale) +
                                    (S().tablet ? std::string(" --device-model ") + S().device : std::string()) + " --frames " + std::to_string(kTab + 92) +
                                    " --verbose --input " + ShellQuoted(file) + " --capture " + ShellQuoted(captures) + " --capture-every 30",
                                "run");
    EXPECT_EQ(0, CountLogLinesStarting(log, "TopicIndexList:")) << "every chapter has its picture and title\n" << LogTail(log);
    EXPECT_EQ(0, CountLogLinesStarting(log, "NullReferenceException")) << LogTail(log);
    EXPECT_EQ(0, CountLogLinesStarting(log, "IndexOutOfRangeException")) << LogTail(log);

    const CapturedFrame before = ReadCapturedFrame(captures.string(), kTab + 30);
    ASSERT_TRUE(before.read) << before.error;
    ASSERT_EQ(S().Width(), before.width);
    for (int i = 0; i < 2; ++i)
    {
        ExpectRow(before, i, i == 0, "at start");
        EXPECT_GT(ExpectRowIcon(before, i, chapters[size_t(i)].id), int(kIconSize * kIconSize * S().Canvas() * S().Canvas() / 20)) << chapters[size_t(i)].id;
        // The label right of the picture, inside the row.
        EXPECT_GT(LightPixels(before, kLabelX, RowTop(i) - kRowH + kRuleH, S().UnitsWide() - kLabelX - kLabelRight, kRowH - kMarkH - kRuleH), 40) << "row " << i << "'s label";
        EXPECT_EQ(0, LightPixels(before, kIconX + kIconSize + 1, RowTop(i) - kRowH + kRuleH, kLabelX - kIconX - kIconSize - 2, kRowH - kMarkH - kRuleH))
            << "row " << i << ": nothing between the picture and the label";
    }
    // Above the strip the list's rows, not a third chapter.
    EXPECT_FALSE(Near(At(before, S().UnitsWide() - 6, RowTop(0) + 2), kSlate)) << DescribePixel(At(before, S().UnitsWide() - 6, RowTop(0) + 2));
    // The first row on from the start opened nothing.
    EXPECT_EQ(0, CountLogLinesStarting(log, "TopicNavigator: " + std::to_string(chapters[0].sections) + " rows under \"" + chapters[0].label + "\""))
        << LogTail(log);

    // The tap: the lungs' row lit, the heart's not; the navigator above the strip, opened on the
    // lungs' sections under the row's own label (the header repeats the row's first text).
    EXPECT_EQ(1, CountLogLines(log, "TopicNavigator: " + std::to_string(chapters[1].sections) + " rows under \"" + chapters[1].label + "\"")) << LogTail(log);
    const CapturedFrame after = ReadCapturedFrame(captures.string(), kTab + 90);
    ASSERT_TRUE(after.read) << after.error;
    ExpectRow(after, 0, false, "after the tap");
    ExpectRow(after, 1, true, "after the tap");
    EXPECT_TRUE(Near(At(after, S().UnitsWide() / 2, PanelTop() - 2), kPanel)) << DescribePixel(At(after, S().UnitsWide() / 2, PanelTop() - 2));
    // Its header repeats the row's picture left of the label.
    EXPECT_GT(ExpectIcon(after, kIconX, PanelTop() - kHeaderH / 2 - kIconSize / 2, chapters[1].id, kPanel, "the navigator's header"),
              int(kIconSize * kIconSize * S().Canvas() * S().Canvas() / 20));
}

INSTANTIATE_TEST_SUITE_P(Screens, TopicIndexRun, testing::Values(kIndexPhone, kIndexTablet), [](const auto& info) { return std::string(info.param.name); });
}
