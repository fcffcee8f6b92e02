// The quizzes in the running app, on the phone screen: the Quizzes tab lists the catalogue's
// quizzes with their kept scores (one of them a score an older build stored), the tap quiz asked
// on the model (one part tapped where it projects, so right, then the same part for another
// question, so wrong), the choice quiz with its picture question, each result stored as the later
// score, and a second launch with the same sandbox that lists the stored scores again. Places come
// from the quiz section's layout in level2.txt, colours from its numbers, the scores from the
// quiz pages' question counts.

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

namespace QuizRunTests
{
// The phone screen in points (one canvas unit a point there: the canvas scale is 2 at scale 2).
constexpr double kW = 375, kH = 667;
constexpr int kScale = 2;
// The main screen's bars and the quiz section's layout (level2.txt), in units from the top.
constexpr double kContentTop = 44, kContentBottom = kH - 49;
constexpr double kRowHeight = 64, kRowStep = 65;
constexpr double kPartPanel = 150, kPartGrowth = 44;
constexpr double kButtonInset = 16, kButtonW = 105, kButtonH = 44, kButtonUp = 4;
constexpr double kAnswerTop = 236, kAnswerStep = 48, kAnswerH = 44, kAnswerLabelX = 16 + 44;
constexpr double kPictureTop = 108, kPictureSize = 120;
constexpr double kFeedbackUp = 47, kFeedbackH = 24, kFeedbackX = 56;
constexpr double kPercentTop = 68, kPercentH = 44;
// The section's colours (level2.txt), as bytes.
constexpr int kPage[3] = {33, 38, 48};
constexpr int kRow[3] = {41, 46, 59};
constexpr int kRight[3] = {77, 217, 102};
constexpr int kWrong[3] = {255, 115, 102};
constexpr int kScoreText[3] = {153, 217, 255};
constexpr int kPercentText[3] = {89, 191, 255};
// The ground of the drawn pictures (Tools/ContentBuilder/TopicPictures.h).
constexpr int kPictureGround[3] = {245, 242, 235};

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 6) { return NearColour(p, c, tolerance); }

// The pixel of a point in units from the top left.
const uint8_t* At(const CapturedFrame& frame, double x, double y)
{
    const int column = std::clamp(int(std::floor(x * kScale)), 0, frame.width - 1), row = std::clamp(int(std::floor(y * kScale)), 0, frame.height - 1);
    return frame.Pixel(column, row);
}

// How many pixels of a box (units from the top left) are near a colour: text drawn in it.
int CountNear(const CapturedFrame& frame, double x, double y, double w, double h, const int (&c)[3], int tolerance = 40)
{
    int count = 0;
    for (int row = int(y * kScale); row < int((y + h) * kScale); ++row)
        for (int column = int(x * kScale); column < int((x + w) * kScale); ++column)
            count += Near(frame.Pixel(std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1)), c, tolerance);
    return count;
}

// The catalogue's rows of the Topics tab in order (a section's heading, then its topics) and, for
// its first quiz, the row of its section's last topic, its section and its German title.
struct FirstQuiz
{
    int lastTopicRow = -1;
    std::string section, title;
};
FirstQuiz FirstQuizOf(const std::string& catalogue)
{
    auto attribute = [&](size_t at, const std::string& name) {
        const size_t start = catalogue.find(" " + name + "=\"", at);
        const size_t end = catalogue.find('>', at);
        if (start == std::string::npos || start > end)
            return std::string();
        const size_t from = start + name.size() + 3;
        return catalogue.substr(from, catalogue.find('"', from) - from);
    };
    FirstQuiz quiz;
    int row = -1;
    std::string section;
    for (size_t at = catalogue.find('<'); at != std::string::npos; at = catalogue.find('<', at + 1))
    {
        if (catalogue.compare(at, 9, "<section ") == 0)
        {
            ++row;
            section = attribute(at, "id");
        }
        else if (catalogue.compare(at, 7, "<topic ") == 0)
            ++row;
        else if (catalogue.compare(at, 6, "<quiz ") == 0)
        {
            quiz = {row, section, attribute(at, "title_de")};
            break;
        }
    }
    return quiz;
}

class QuizRun : public AppBundleRun
{
protected:
    // A tap (units from the top left, which are the session's points here).
    static void Tap(std::ostream& out, int frame, double x, double y)
    {
        out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\n";
        out << "frame " << frame + 4 << " ended id=1 x=" << x << " y=" << y << "\n";
    }
    CapturedFrame Frame(const std::filesystem::path& captures, int index) const
    {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    }
};

TEST_F(QuizRun, BothQuizzesAreAnsweredScoredKeptAndListedAgainAtTheNextLaunch)
{
    if (m_Source.empty())
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR (the quiz pages and the model's parts)";
    const int tapQuestions = QuizQuestionCount(ReadTextFile(m_Source / "SampleData/App/Catalog/Topics/heart_tap.xml"));
    const int choiceQuestions = QuizQuestionCount(ReadTextFile(m_Source / "SampleData/App/Catalog/Topics/heart_choice_en.xml"));
    ASSERT_EQ(3, tapQuestions);
    ASSERT_GE(choiceQuestions, 5);
    const int tapScore = QuizPercent(1, tapQuestions), choiceScore = QuizPercent(2, choiceQuestions);

    // The preferences an older build left: the tour closed and the choice quiz's score stored as a
    // 64-bit integer (type code "q"; this build writes "i").
    const int oldScore = 80;
    std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json")
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"score.heart_choice\",\"q\"," << oldScore << "]]}";

    // Where the ventricles' middle projects on this screen (the tap picks them).
    ViewerUseScreen(int(kW) * kScale, int(kH) * kScale);
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(m_Source / "SampleData/App/Models/anatomy.parts.txt");
    const auto heart = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", {0, 0, 0}));
    const double heartX = heart.first / kScale, heartY = heart.second / kScale;
    ASSERT_GT(heartY, kContentTop + kPartPanel + kPartGrowth) << "the part panel must leave the ventricles in view";

    const double tabQuizzesX = kW * 0.625, tabY = kH - 24.5, closeTourX = kW - 48, closeTourY = 24;
    const double rowY = kContentTop + kRowHeight / 2;
    const double leftButtonX = kButtonInset + kButtonW / 2, rightButtonX = kW - kButtonInset - kButtonW / 2;
    const double choiceButtonY = kContentBottom - kButtonUp - kButtonH / 2;
    const double partButtonY = kContentTop + kPartPanel - kButtonUp - kButtonH / 2, grownButtonY = partButtonY + kPartGrowth;
    auto answerY = [](int i) { return kContentTop + kAnswerTop + kAnswerStep * i + kAnswerH / 2; };

    // One step every 30 frames (a second): a step's tap lands on its frame, and the frame captured
    // there shows what the steps before it left.
    const int b = 240;
    auto at = [&](int step) { return b + 30 * step; };
    std::ostringstream session;
    Tap(session, at(0), tabQuizzesX, tabY);                   // the Quizzes tab
    Tap(session, at(2), kW / 2, rowY);                        // the tap quiz
    Tap(session, at(4), closeTourX, closeTourY);              // close the quiz tour
    Tap(session, at(6), heartX, heartY);                      // 1: the ventricles...
    Tap(session, at(7), leftButtonX, partButtonY);            // ... checked: right
    Tap(session, at(8), rightButtonX, partButtonY);           // next
    Tap(session, at(9), heartX, heartY);                      // 2: the ventricles again for the aorta...
    Tap(session, at(10), leftButtonX, partButtonY);           // ... checked: wrong, the panel grows
    Tap(session, at(11), rightButtonX, grownButtonY);         // next
    Tap(session, at(12), rightButtonX, partButtonY);          // 3: unanswered; next ends the quiz
    Tap(session, at(13), leftButtonX, choiceButtonY);         // close the result
    Tap(session, at(14), tabQuizzesX, tabY);                  // the Quizzes tab again
    Tap(session, at(16), kW / 2, rowY + kRowStep);            // the choice quiz
    Tap(session, at(18), closeTourX, closeTourY);             // the quiz tour, if it opens again
    Tap(session, at(19), kW / 2, answerY(1));                 // 1: the right answer...
    Tap(session, at(20), leftButtonX, choiceButtonY);         // ... checked
    Tap(session, at(21), rightButtonX, choiceButtonY);
    Tap(session, at(22), kW / 2, answerY(0));                 // 2: a wrong answer...
    Tap(session, at(23), leftButtonX, choiceButtonY);         // ... checked
    for (int step = 24; step <= 27; ++step)
        Tap(session, at(step), rightButtonX, choiceButtonY);  // next, and 3 to 5 unanswered
    Tap(session, at(28), kW / 2, answerY(0));                 // 6, the picture question: right
    Tap(session, at(29), leftButtonX, choiceButtonY);
    Tap(session, at(30), rightButtonX, choiceButtonY);        // the result
    Tap(session, at(31), leftButtonX, choiceButtonY);         // close it: the list again
    const int frames = at(33);
    const std::filesystem::path sessionFile = m_Root / "session.txt", captures = m_Root / "captures";
    std::ofstream(sessionFile) << session.str();
    const std::string screen = " --screen " + std::to_string(int(kW)) + "x" + std::to_string(int(kH)) + "@" + std::to_string(kScale);
    const std::string log = Run(m_Bundle,
                                screen + " --frames " + std::to_string(frames) + " --verbose --input " + ShellQuoted(sessionFile) + " --capture " +
                                    ShellQuoted(captures) + " --capture-every 30",
                                "first");
    EXPECT_EQ(std::string::npos, log.find("Exception")) << LogTail(log);

    // The list before any quiz: the tap quiz unscored, the older build's score read.
    EXPECT_GE(CountLogLines(log, QuizRowLine("heart_tap", 0)), 1) << LogTail(log);
    EXPECT_GE(CountLogLines(log, QuizRowLine("heart_choice", oldScore)), 1) << LogTail(log);
    const CapturedFrame list = Frame(captures, at(2));
    ASSERT_TRUE(list.read);
    for (int i = 0; i < 3; ++i)
    {
        // Clear of the text at the rows' right; the third row is past the quizzes and hidden.
        const uint8_t* p = At(list, kW - 6, kContentTop + kRowStep * i + 3);
        EXPECT_TRUE(Near(p, i < 2 ? kRow : kPage)) << "row " << i << ": " << DescribePixel(p);
    }
    EXPECT_GT(CountNear(list, 16, kContentTop + kRowHeight - 30, kW - 32, 24, kScoreText), 40) << "the score line of the first row";

    // The tap quiz: the part picked, right then wrong, in the feedback line of the part panel (the
    // panel grows on the wrong answer and the line moves up by as much, so it stays in place).
    EXPECT_GE(CountLogLines(log, "PartCaption: picked PT_Heart.Ventricles: Ventricles"), 1) << LogTail(log);
    const double feedbackY = kContentTop + kPartPanel - kFeedbackUp - kFeedbackH;
    const CapturedFrame right = Frame(captures, at(8)), wrong = Frame(captures, at(11));
    ASSERT_TRUE(right.read && wrong.read);
    EXPECT_GT(CountNear(right, kFeedbackX, feedbackY, kW - kFeedbackX - 16, kFeedbackH, kRight), 40);
    EXPECT_EQ(0, CountNear(right, kFeedbackX, feedbackY, kW - kFeedbackX - 16, kFeedbackH, kWrong, 20));
    EXPECT_GT(CountNear(wrong, kFeedbackX, feedbackY, kW - kFeedbackX - 16, kFeedbackH, kWrong), 40);
    // The model shows below the panel: the heart's red where the ventricles project.
    const uint8_t* ventricles = At(wrong, heartX, heartY);
    EXPECT_GT(ventricles[0], ventricles[1] + 60) << DescribePixel(ventricles);
    // The result: its percent drawn.
    const CapturedFrame tapResult = Frame(captures, at(13));
    ASSERT_TRUE(tapResult.read);
    EXPECT_GT(CountNear(tapResult, 16, kContentTop + kPercentTop, kW - 32, kPercentH, kPercentText), 100);

    // The choice quiz: the chosen right answer's label in the right colour, a wrong one's in the
    // wrong colour; the picture only with the picture question.
    const CapturedFrame chosen = Frame(captures, at(21)), missed = Frame(captures, at(24));
    ASSERT_TRUE(chosen.read && missed.read);
    auto labelBox = [&](const CapturedFrame& frame, int i, const int (&c)[3]) {
        return CountNear(frame, kAnswerLabelX, answerY(i) - kAnswerH / 2, kW - kAnswerLabelX - 24, kAnswerH, c);
    };
    EXPECT_GT(labelBox(chosen, 1, kRight), 40);
    EXPECT_EQ(0, labelBox(chosen, 0, kRight));
    EXPECT_GT(labelBox(missed, 0, kWrong), 40);
    const double pictureX = kW / 2 - kPictureSize / 2 + 3, pictureY = kContentTop + kPictureTop + 3;
    const CapturedFrame plain = Frame(captures, at(27)), pictured = Frame(captures, at(28));
    ASSERT_TRUE(plain.read && pictured.read);
    EXPECT_TRUE(Near(At(plain, pictureX, pictureY), kPage)) << DescribePixel(At(plain, pictureX, pictureY));
    EXPECT_TRUE(Near(At(pictured, pictureX, pictureY), kPictureGround)) << DescribePixel(At(pictured, pictureX, pictureY));

    // Both scores listed and stored; the choice quiz's later score replaced the older one.
    EXPECT_GE(CountLogLines(log, QuizRowLine("heart_tap", tapScore)), 1) << LogTail(log);
    EXPECT_GE(CountLogLines(log, QuizRowLine("heart_choice", choiceScore)), 1) << LogTail(log);
    const std::string prefs = ReadTextFile(m_Sandbox / "Library/Preferences/zolva.userdefaults.json");
    EXPECT_NE(std::string::npos, prefs.find("[\"score.heart_tap\",\"i\"," + std::to_string(tapScore) + "]")) << prefs;
    EXPECT_NE(std::string::npos, prefs.find("[\"score.heart_choice\",\"i\"," + std::to_string(choiceScore) + "]")) << prefs;

    // The next launch with the same sandbox lists them again.
    std::ostringstream again;
    Tap(again, b, tabQuizzesX, tabY);
    const std::filesystem::path againFile = m_Root / "again.txt";
    std::ofstream(againFile) << again.str();
    const std::string second = Run(m_Bundle, screen + " --frames " + std::to_string(at(2)) + " --verbose --input " + ShellQuoted(againFile), "second");
    EXPECT_GE(CountLogLines(second, QuizRowLine("heart_tap", tapScore)), 1) << LogTail(second);
    EXPECT_GE(CountLogLines(second, QuizRowLine("heart_choice", choiceScore)), 1) << LogTail(second);
    EXPECT_EQ(0, CountLogLines(second, QuizRowLine("heart_choice", oldScore)));
}

// A section's quiz opens from its catalogue entry too, here in German: the Topics tab's row of the
// section's last topic, the topic screen's next (its end page), and the end page's quiz button.
TEST_F(QuizRun, ASectionsQuizOpensFromTheEndPageOfItsLastTopic)
{
    if (m_Source.empty())
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR (the catalogue)";
    const FirstQuiz quiz = FirstQuizOf(ReadTextFile(m_Source / "SampleData/App/Catalog/catalog.xml"));
    ASSERT_GE(quiz.lastTopicRow, 1);
    // The Topics tab's rows (56 units, 1 apart, below the 52-unit search bar at the content area's
    // top); the topic screen's header (its next button the last 44 units at the right); the end
    // page's buttons 56 apart about the screen's middle, the quiz's above.
    constexpr double kTopicRowStep = 57, kTopicRowH = 56, kHeader = 44, kEndStep = 56, kSearchBar = 52;
    const int b = 240;
    std::ostringstream session;
    Tap(session, b, kW * 0.375, kH - 24.5);
    Tap(session, b + 40, kW / 2, kContentTop + kSearchBar + kTopicRowStep * quiz.lastTopicRow + kTopicRowH / 2);
    Tap(session, b + 100, kW - kHeader / 2, kHeader / 2);
    Tap(session, b + 140, kW / 2, kH / 2 - kEndStep);
    Tap(session, b + 190, kW - 48, 24);    // the quiz tour, if it opens
    const std::filesystem::path sessionFile = m_Root / "section-session.txt", captures = m_Root / "section-captures";
    std::ofstream(sessionFile) << session.str();
    const std::string log = Run(m_Bundle,
                                " --screen 375x667@2 --languages de,en --frames " + std::to_string(b + 240) + " --verbose --input " + ShellQuoted(sessionFile) +
                                    " --capture " + ShellQuoted(captures) + " --capture-every 30",
                                "section");
    std::string steps;
    for (const std::string& line : LogLinesStarting(log, {"TabScreenLink:", "TopicScreen", "Quiz"}))
        steps += line + "\n";
    EXPECT_EQ(1, CountLogLines(log, "QuizScreen: showing the quiz " + quiz.section + ".a " + quiz.title)) << steps;
    const CapturedFrame shown = Frame(captures, b + 240);
    ASSERT_TRUE(shown.read);
    // The part panel's Check button at the top of the model view.
    constexpr int kButton[3] = {51, 115, 179};
    const uint8_t* check = At(shown, kButtonInset + 4, kContentTop + kPartPanel - kButtonUp - 4);
    EXPECT_TRUE(Near(check, kButton)) << DescribePixel(check);
}
}
