// The topic screen's guide in the running app: the button at the picture area's upper right opens
// the panel with the guide text's entry for the screen (read from SampleData/App/Guide), a second
// tap closes it; a language switch rewrites the open panel from the other language's text; a
// guide text without the entry leaves it closed. The places come from the screen's numbers (level2.txt, "# == topic screen ==" and
// the part after it), the expected steps from the guide text's source.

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

namespace TopicScreenPartsRunTests
{
constexpr MainRunScreen kPhone{"phone", {375, 667}, 2, "iPhone10,1", false};

// The screen's numbers: the 64-unit header and as much at the bottom outside the picture area; the
// guide button (96 x 44, 4 in from the area's upper right corner); the panel 12 in from the area;
// the picture's natural 320 units centred on the screen; the page's colour and the panel's.
constexpr double kHeader = 64, kGuideW = 96, kGuideH = 44, kGuideInset = 4, kPanelInset = 12, kPicture = 320;
constexpr double kPage[3] = {0.13, 0.15, 0.19};
constexpr double kGuidePanel[3] = {0.07, 0.09, 0.12};

// The number of steps of an entry in a guide text; -1 without the entry.
int GuideSteps(const std::string& text, const std::string& entry)
{
    const size_t start = text.find("<entry title=\"" + entry + "\"");
    if (start == std::string::npos)
        return -1;
    const size_t end = text.find("</entry>", start);
    int steps = 0;
    for (size_t at = text.find("<step", start); at != std::string::npos && at < end; at = text.find("<step", at + 1))
        ++steps;
    return steps;
}

bool Near(const uint8_t* p, const double (&c)[3], int tolerance = 6)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - c[i]) > tolerance)
            return false;
    return true;
}

class TopicScreenPartsRun : public AppBundleRun
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the catalogue and the guide texts");
        if (IsSkipped())
            return;
        const std::string catalogue = ReadTextFile(m_Source / "SampleData/App/Catalog/catalog.xml");
        const size_t at = catalogue.find("<topic ");
        ASSERT_NE(std::string::npos, at);
        m_Topic = SourceAttribute(catalogue.substr(at, catalogue.find('>', at) - at), "id");
        m_W = kPhone.Width() / kPhone.Canvas();
        m_H = kPhone.Height() / kPhone.Canvas();
    }
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const
    {
        const auto [column, row] = ViewerCanvasPixel(x, y, kPhone.Canvas(), kPhone.Height());
        return frame.Pixel(std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1));
    }
    void Tap(std::ostream& out, int frame, double x, double y) const
    {
        const double k = kPhone.Canvas() / kPhone.scale, py = (m_H - y) * k;
        out << "frame " << frame << " began id=1 x=" << x * k << " y=" << py << "\n";
        out << "frame " << frame + 2 << " ended id=1 x=" << x * k << " y=" << py << "\n";
    }
    // Light text pixels in the band of the panel's first lines: below the button, above the
    // picture (centred on the screen), inside the panel's text margin.
    int TextInk(const CapturedFrame& frame) const
    {
        const double pictureTop = (m_H + std::min(kPicture, m_W)) / 2, top = m_H - kHeader - kGuideInset - kGuideH - 8;
        int ink = 0;
        for (double y = pictureTop + 2; y < top; y += 0.5)
            for (double x = kPanelInset + 16; x < m_W - kPanelInset - 16; x += 0.5)
            {
                const uint8_t* p = At(frame, x, y);
                ink += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return ink;
    }
    double ButtonX() const { return m_W - kGuideInset - kGuideW / 2; }
    double ButtonY() const { return m_H - kHeader - kGuideInset - kGuideH / 2; }
    // Left of the picture, just below the button: the page, or the panel over it.
    const uint8_t* Sample(const CapturedFrame& frame) const { return At(frame, kPanelInset + 4, m_H - kHeader - kPanelInset - 2 * kGuideH); }
    static const double (&Page())[3]
    {
        static const double page[3] = {255 * kPage[0], 255 * kPage[1], 255 * kPage[2]};
        return page;
    }
    // The session commands (one a line, "\\n" between them as the preference file holds them).
    void WriteCommands(const std::string& commands) const
    {
        std::filesystem::create_directories(m_Sandbox / "Library/Preferences");
        std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json", std::ios::trunc)
            << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"sample.commands\",\"@\",\"" << commands << "\"]]}";
    }
    std::string RunPhone(const std::filesystem::path& bundle, const std::string& session, int frames, int every, const std::string& name)
    {
        const std::filesystem::path input = m_Root / (name + "-session.txt");
        std::ofstream(input) << session;
        return Run(bundle,
                   " --screen 375x667@2 --device-model " + std::string(kPhone.device) + " --frames " + std::to_string(frames) + " --verbose --capture-every " +
                       std::to_string(every) + " --capture " + ShellQuoted(m_Root / name) + " --input " + ShellQuoted(input),
                   name);
    }
    std::string m_Topic;
    double m_W = 0, m_H = 0;
};

// Open a topic by the session command, tap the guide button, tap it again: the panel shows the
// entry's steps (as many as the source has) over the page beside the picture and goes again.
TEST_F(TopicScreenPartsRun, TheGuideButtonOpensTheScreensGuideTextAndClosesIt)
{
    const int steps = GuideSteps(ReadTextFile(m_Source / "SampleData/App/Guide/topics_en.xml"), "topic_screen");
    ASSERT_GE(steps, 1) << "the guide text has the screen's entry";
    WriteCommands("5 route SessionCommands~OpenTopic~" + m_Topic);
    // The commands' updates count from the main scene's first (shown by frame 140 to 210): the
    // topic is open before the first tap.
    std::ostringstream session;
    Tap(session, 300, ButtonX(), ButtonY());
    Tap(session, 350, ButtonX(), ButtonY());
    const std::string log = RunPhone(m_Bundle, session.str(), 391, 10, "phone");
    ASSERT_EQ(1, CountLogLinesStarting(log, "TopicScreen: showing the topic ")) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "TopicGuide: showing " + std::to_string(steps) + " steps of topic_screen (en)")) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "TopicGuide: closed")) << LogTail(log);

    const CapturedFrame before = ReadCapturedFrame((m_Root / "phone").string(), 290), shown = ReadCapturedFrame((m_Root / "phone").string(), 340),
                        closed = ReadCapturedFrame((m_Root / "phone").string(), 390);
    ASSERT_TRUE(before.read && shown.read && closed.read) << before.error << shown.error << closed.error;
    // Left of the picture, just below the button: the page, then the panel over it.
    const double panel[3] = {255 * kGuidePanel[0], 255 * kGuidePanel[1], 255 * kGuidePanel[2]};
    EXPECT_TRUE(Near(Sample(before), Page())) << DescribePixel(Sample(before));
    EXPECT_TRUE(Near(Sample(shown), panel, 3)) << DescribePixel(Sample(shown));
    EXPECT_TRUE(Near(Sample(closed), Page())) << DescribePixel(Sample(closed));
    // The guide's first lines: light text where the page had none.
    EXPECT_LT(TextInk(before), 20);
    EXPECT_GE(TextInk(shown), 200);
    EXPECT_LT(TextInk(closed), 20);
}

// The panel open, the language switches to German: the panel is rewritten from the German guide
// text (its own step count) and still shows. The commands keep the order (updates of one object).
TEST_F(TopicScreenPartsRun, ALanguageSwitchRewritesTheOpenGuide)
{
    const int steps = GuideSteps(ReadTextFile(m_Source / "SampleData/App/Guide/topics_en.xml"), "topic_screen");
    const int stepsDe = GuideSteps(ReadTextFile(m_Source / "SampleData/App/Guide/topics_de.xml"), "topic_screen");
    ASSERT_GE(stepsDe, 1) << "the German guide text has the screen's entry";
    WriteCommands("5 route SessionCommands~OpenTopic~" + m_Topic + "\\n60 route TopicScreen~Toggle\\n120 route SessionCommands~SetLanguage~de");
    const std::string log = RunPhone(m_Bundle, "", 401, 400, "language");
    const std::string en = "TopicGuide: showing " + std::to_string(steps) + " steps of topic_screen (en)",
                      de = "TopicGuide: showing " + std::to_string(stepsDe) + " steps of topic_screen (de)";
    ASSERT_EQ(1, CountLogLines(log, en)) << LogTail(log);
    ASSERT_EQ(1, CountLogLines(log, de)) << LogTail(log);
    EXPECT_LT(log.find(en), log.find(de));
    EXPECT_EQ(0, CountLogLines(log, "TopicGuide: closed")) << LogTail(log);
    const CapturedFrame last = ReadCapturedFrame((m_Root / "language").string(), 400);
    ASSERT_TRUE(last.read) << last.error;
    EXPECT_GE(TextInk(last), 200);
}

// A guide text without the screen's entry: the tap is an error line naming the entry and the
// text, and the panel stays closed (the page shows where it would be).
TEST_F(TopicScreenPartsRun, AGuideTextWithoutTheScreensEntryLeavesThePanelClosed)
{
    const std::filesystem::path bundle = SharedAppBuild("noentry", [&](const std::filesystem::path& sources) {
        const std::filesystem::path guide = sources / "Guide/topics_en.xml";
        std::string text = ReadTextFile(guide);
        const size_t at = text.find("title=\"topic_screen\"");
        ASSERT_NE(std::string::npos, at);
        text.replace(at, 20, "title=\"topic_elsewhere\"");
        std::ofstream(guide, std::ios::trunc) << text;
    });
    ASSERT_FALSE(bundle.empty());
    WriteCommands("5 route SessionCommands~OpenTopic~" + m_Topic);
    std::ostringstream session;
    Tap(session, 300, ButtonX(), ButtonY());
    const std::string log = RunPhone(bundle, session.str(), 341, 340, "noentry");
    ASSERT_EQ(1, CountLogLinesStarting(log, "TopicScreen: showing the topic ")) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "TopicGuide: the guide text has no entry \"topic_screen\" in Guide/topics_en.")) << LogTail(log);
    EXPECT_EQ(0, CountLogLinesStarting(log, "TopicGuide: showing ")) << LogTail(log);
    const CapturedFrame frame = ReadCapturedFrame((m_Root / "noentry").string(), 340);
    ASSERT_TRUE(frame.read) << frame.error;
    EXPECT_TRUE(Near(Sample(frame), Page())) << DescribePixel(Sample(frame));
    EXPECT_LT(TextInk(frame), 20);
}
}
