// The whole app as a person uses it, one session of taps and drags on the phone screen with a fresh
// sandbox: the splash and the start screen, the guided tour (left on its second slide), the main
// menu, the tap quiz (one right, one wrong) and the choice quiz, the hide toggle tapped and the
// view saved, the figure topic paged through, the movie topic's movie, the switch to German and
// the movie again, the model turned and the saved view put back, a snapshot kept in the photo
// album, the app sent to the background and back, and the end. The session is the README's "a tour
// of the app" block: this test works every touch out from the scene's layout and the model's
// parts, checks that the README holds exactly that session and runs the README's copy. The frames
// show the movie's own decoded frames changing, with no subtitle in English (the app shows them
// only in another language) and the German line in its band at the subtitle file's cue times in
// German. A second, short launch on the same sandbox finds the scores, the saved view, the
// snapshot and the language where the first left them.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Classes/Tests/MovieRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The phone in points; one canvas unit is a point there (the canvas scale is 2 at scale 2).
constexpr double kW = 375, kH = 667;
constexpr int kScale = 2;
// Every fifteenth frame is kept: the movie's two seconds are four captures.
constexpr int kCaptureEvery = 15;

// Places in points from the top left (the session's own), from the scene's numbers (level2.txt):
// the tab bar's four tabs across its 49 units; the navigation bar's 44-unit buttons; the tour's
// close button (88 x 44, 4 in from the right, 2 down); the Topics list's 56-unit rows, 57 apart
// below the 52-unit search bar; the topic screen's 64-unit header with its 88-unit back button;
// the menu's rows 48 apart; the language list's close button (104 x 44, 8 in, at the list's
// top); the tool column (6 in from the right, its 44-unit toggles from 8 up, 52 apart: 1 hides the
// selection); the Saved page's "Save view" (44 tall, 8 above the content area's foot), its rows
// (72 tall from 8 below the content's top, "View" 72 wide, 8 in from the row's right) and the
// snapshot viewer's three buttons along its foot (44 tall, 8 up: album, mail, close).
constexpr double kTabY = kH - 49 / 2.0, kNavY = 22;
constexpr double kContentTop = 44, kContentBottom = kH - 49;
double TabX(int tab) { return kW * (tab + 0.5) / 4; }
constexpr double kTourCloseX = kW - 4 - 44, kTourCloseY = 2 + 22;
constexpr double kTopicRowStep = 57, kTopicRowH = 56, kSearchBar = 52, kHeader = 64, kBackW = 88;
double TopicRowY(int row) { return kContentTop + kSearchBar + kTopicRowStep * row + kTopicRowH / 2; }
constexpr double kMenuX = 100, kMenuLanguageY = 502, kMenuStep = 48;
constexpr double kLanguageCloseX = kW - 8 - 104 / 2.0, kLanguageCloseY = kContentTop + 22;
constexpr double kToolX = kW - 6 - 22;
double ToolY(int index) { return kContentBottom - 8 - 52 * index - 22; }
constexpr double kSaveY = kContentBottom - 8 - 22;
constexpr double kSavedRowY = kContentTop + 8 + 72 / 2.0, kSavedViewX = kW - 8 - 8 - 72 / 2.0;
double ViewerButtonX(int index) { return kW * (index + 0.5) / 3; }
constexpr double kViewerButtonY = kContentBottom - 8 - 22;
// The quiz section (level2.txt): its rows 65 apart from the content's top, the part panel's
// buttons (105 x 44, 16 in, 4 above the panel's 150-unit foot; the panel grows 44 on a wrong
// answer), the choice page's answers (44 tall, 48 apart from 236) and its buttons along its foot.
constexpr double kQuizRowStep = 65, kQuizRowH = 64;
constexpr double kQuizLeftX = 16 + 105 / 2.0, kQuizRightX = kW - 16 - 105 / 2.0;
constexpr double kPartButtonY = kContentTop + 150 - 4 - 22, kGrownButtonY = kPartButtonY + 44;
constexpr double kChoiceButtonY = kContentBottom - 4 - 22;
double AnswerY(int i) { return kContentTop + 236 + 48 * i + 22; }

// The tour's page marks (24 units apart about the middle, 30 up, three slides): the lit one white.
constexpr double kDotStep = 24, kDotUp = 30;
constexpr int kTourSlides = 3;
constexpr int kDotOff[3] = {115, 128, 148};

std::string Number(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// The session as lines, its steps named in comments.
class Session
{
public:
    void Note(const std::string& text) { m_Out << "# " << text << "\n"; }
    void Tap(int frame, double x, double y)
    {
        Touch(frame, "began", 1, x, y);
        Touch(frame + 4, "ended", 1, x, y);
    }
    // One finger moved along a line in `steps` frames.
    void Drag(int frame, double fromX, double fromY, double toX, double toY, int steps)
    {
        for (int i = 0; i <= steps; ++i)
            Touch(frame + i, i == 0 ? "began" : i == steps ? "ended" : "moved", 1, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    }
    void Event(int frame, const std::string& name) { m_Out << "frame " << frame << " " << name << "\n"; }
    std::string Text() const { return m_Out.str(); }

private:
    void Touch(int frame, const char* phase, int id, double x, double y)
    {
        m_Out << "frame " << frame << " " << phase << " id=" << id << " x=" << Number(std::round(x * 100) / 100) << " y=" << Number(std::round(y * 100) / 100)
              << "\n";
    }
    std::ostringstream m_Out;
};

// The README's fenced block of a name.
std::string ReadmeBlock(const std::string& readme, const std::string& name)
{
    const std::string fence = "```" + name + "\n";
    const size_t start = readme.find(fence);
    if (start == std::string::npos)
        return "";
    const size_t from = start + fence.size();
    const size_t stop = readme.find("```", from);
    return stop == std::string::npos ? "" : readme.substr(from, stop - from);
}

// The frames of the steps (display-link frames; the main scene shows by about frame 210 on a
// loaded machine, so the first touch comes at 300). The movie runs two seconds (60 frames) from
// the button's tap.
struct Plan
{
    int tourShown = 300, swipe = 320, tourPaged = 345, tourClose = 350;
    int menuOpen = 390, menuClose = 420;
    int quizStart = 450, quizStep = 18;
    int hideStart = 0, saveStart = 0, topicsTab = 0, figureRow = 0, firstSwipe = 0, secondSwipe = 0, figureBack = 0, movieButton = 0, movieBack = 0;
    int languageStart = 0, germanMovieButton = 0, germanMovieBack = 0;
    int turnStart = 0, restoreStart = 0, snapshotStart = 0, resign = 0, active = 0, terminate = 0;
    int frames = 0;
};

struct Built
{
    std::string text;
    Plan plan;
    int tapScore = 0, choiceScore = 0;
};

Built BuildSession(const std::filesystem::path& source)
{
    Built built;
    Plan& p = built.plan;
    Session s;
    const int tapQuestions = QuizQuestionCount(ReadTextFile(source / "SampleData/App/Catalog/Topics/heart_tap.xml"));
    const int choiceQuestions = QuizQuestionCount(ReadTextFile(source / "SampleData/App/Catalog/Topics/heart_choice_en.xml"));
    built.tapScore = tapQuestions > 0 ? QuizPercent(1, tapQuestions) : -1;
    built.choiceScore = choiceQuestions > 0 ? QuizPercent(1, choiceQuestions) : -1;
    // Where the ventricles' middle projects on this screen (the tap quiz's answer, the part hidden).
    ViewerUseScreen(int(kW) * kScale, int(kH) * kScale);
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(source / "SampleData/App/Models/anatomy.parts.txt");
    const auto heart = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", {0, 0, 0}));
    const double heartX = heart.first / kScale, heartY = heart.second / kScale;

    s.Note("A tour of the app on the phone screen (375 x 667 points), a fresh sandbox; the splash and");
    s.Note("the start screen pass by themselves. The guided tour: a swipe to its second slide, then Close.");
    s.Drag(p.swipe, kW * 0.8, kH / 2, kW * 0.8 - 150, kH / 2, 5);
    s.Tap(p.tourClose, kTourCloseX, kTourCloseY);
    s.Note("The main menu (the navigation bar's left button), closed again.");
    s.Tap(p.menuOpen, kNavY, kNavY);
    s.Tap(p.menuClose, kMenuX, kMenuLanguageY + kMenuStep);
    // A step every quizStep frames, a pause of one step where a screen slides in.
    int f = p.quizStart;
    auto step = [&](double x, double y, int pause = 0) {
        s.Tap(f, x, y);
        f += p.quizStep * (1 + pause);
    };
    s.Note("Quizzes: the tap quiz (its tour closed): the ventricles right, then wrong, the third skipped.");
    step(TabX(2), kTabY, 1);
    step(kW / 2, kContentTop + kQuizRowH / 2, 1);
    step(kTourCloseX, kTourCloseY, 1);
    step(heartX, heartY);
    step(kQuizLeftX, kPartButtonY);
    step(kQuizRightX, kPartButtonY);
    step(heartX, heartY);
    step(kQuizLeftX, kPartButtonY);
    step(kQuizRightX, kGrownButtonY);
    for (int q = 2; q < tapQuestions; ++q)
        step(kQuizRightX, kPartButtonY);
    step(kQuizLeftX, kChoiceButtonY);
    s.Note("The choice quiz: the first answered right, the second wrong, the rest skipped; the result closed.");
    step(TabX(2), kTabY, 1);
    step(kW / 2, kContentTop + kQuizRowStep + kQuizRowH / 2, 1);
    step(kTourCloseX, kTourCloseY);
    step(kW / 2, AnswerY(1));
    step(kQuizLeftX, kChoiceButtonY);
    step(kQuizRightX, kChoiceButtonY);
    step(kW / 2, AnswerY(0));
    step(kQuizLeftX, kChoiceButtonY);
    for (int q = 1; q < choiceQuestions; ++q)
        step(kQuizRightX, kChoiceButtonY);
    step(kQuizLeftX, kChoiceButtonY);

    p.hideStart = f;
    s.Note("The model: the heart picked, the tool column's hide toggle tapped.");
    s.Tap(f, TabX(0), kTabY);
    s.Tap(f + 30, heartX, heartY);
    s.Tap(f + 60, kToolX, ToolY(1));
    p.saveStart = f + 80;
    s.Note("Saved: Save view.");
    s.Tap(p.saveStart, TabX(3), kTabY);
    s.Tap(p.saveStart + 30, kW / 2, kSaveY);
    p.topicsTab = p.saveStart + 60, p.figureRow = p.topicsTab + 30, p.firstSwipe = p.topicsTab + 60, p.secondSwipe = p.topicsTab + 90,
    p.figureBack = p.topicsTab + 130;
    s.Note("Topics: the figure topic, its figures paged with two swipes, back to the list.");
    s.Tap(p.topicsTab, TabX(1), kTabY);
    s.Tap(p.figureRow, kW / 2, TopicRowY(1));
    s.Drag(p.firstSwipe, kW * 0.8, kH - 60, kW * 0.16, kH - 60, 3);
    s.Drag(p.secondSwipe, kW * 0.8, kH - 60, kW * 0.16, kH - 60, 3);
    s.Tap(p.figureBack, kBackW / 2, kHeader / 2);
    // The movie topic from the list, its button, and back to the list once the movie has ended.
    auto movie = [&](int start, int& button, int& back) {
        s.Tap(start, kW / 2, TopicRowY(7));
        button = start + 30;
        s.Tap(button, kW / 2, kH / 2);
        back = button + 75;
        s.Tap(back, kBackW / 2, kHeader / 2);
    };
    s.Note("The movie topic: its button plays the movie (no subtitles in English); back to the list.");
    movie(p.figureBack + 30, p.movieButton, p.movieBack);

    p.languageStart = p.movieBack + 30;
    s.Note("The menu's Language, then Deutsch; the list closed.");
    s.Tap(p.languageStart, kNavY, kNavY);
    s.Tap(p.languageStart + 30, kMenuX, kMenuLanguageY);
    s.Tap(p.languageStart + 60, 50, 207);
    s.Tap(p.languageStart + 90, kLanguageCloseX, kLanguageCloseY);
    s.Note("The movie again, with its German subtitles.");
    movie(p.languageStart + 120, p.germanMovieButton, p.germanMovieBack);
    p.turnStart = p.germanMovieBack + 30;
    s.Note("The model turned with a drag, then the saved view's row puts it back.");
    s.Tap(p.turnStart, TabX(0), kTabY);
    s.Drag(p.turnStart + 30, 100, 400, 260, 380, 8);
    p.restoreStart = p.turnStart + 70;
    s.Tap(p.restoreStart, TabX(3), kTabY);
    s.Tap(p.restoreStart + 30, kW / 2, kSavedRowY);
    p.snapshotStart = p.restoreStart + 70;
    s.Note("The view's picture in the snapshot viewer, kept in the photo album; the viewer closed.");
    s.Tap(p.snapshotStart, TabX(3), kTabY);
    s.Tap(p.snapshotStart + 30, kSavedViewX, kSavedRowY);
    s.Tap(p.snapshotStart + 70, ViewerButtonX(0), kViewerButtonY);
    s.Tap(p.snapshotStart + 100, ViewerButtonX(2), kViewerButtonY);
    p.resign = p.snapshotStart + 120;
    p.active = p.resign + 30;
    p.terminate = p.active + 30;
    s.Note("To the background and back, then the end.");
    s.Event(p.resign, "resign");
    s.Event(p.active, "active");
    s.Event(p.terminate, "terminate");
    p.frames = p.terminate + 20;
    built.text = s.Text();
    return built;
}

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 6) { return NearColour(p, c, tolerance); }
// A pixel of a point in points from the top left.
const uint8_t* At(const CapturedFrame& frame, double x, double y)
{
    const int column = std::clamp(int(std::floor(x * kScale)), 0, frame.width - 1), row = std::clamp(int(std::floor(y * kScale)), 0, frame.height - 1);
    return frame.Pixel(column, row);
}

class WholeAppRun : public AppBundleRun
{
protected:
    struct First
    {
        Built built;
        std::string readme, text;
        int status = -1;
        std::filesystem::path sandbox, captures;
    };
    // The README's session, run once for the program on a fresh sandbox (no preference written:
    // the tour opens as at a first launch).
    const First& FirstRun()
    {
        static TemporaryFolder* folder = TemporaryFolder::NewForProcess();
        static First run;
        if (run.status != -1)
            return run;
        run.built = BuildSession(m_Source);
        run.readme = ReadmeBlock(ReadTextFile(m_Source / "README.md"), "app-tour");
        const std::filesystem::path root = std::filesystem::path(folder->Path()) / "first";
        run.sandbox = root / "sandbox";
        run.captures = root / "captures";
        std::filesystem::create_directories(run.sandbox);
        std::filesystem::create_directories(run.captures);
        std::ofstream(root / "app-tour.txt") << run.readme;
        const std::filesystem::path output = root / "output.txt";
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(m_Bundle) + " --sandbox " + ShellQuoted(run.sandbox) +
                                    " --headless --screen 375x667@2 --verbose --frames " + std::to_string(run.built.plan.frames) + " --input " +
                                    ShellQuoted(root / "app-tour.txt") + " --capture " + ShellQuoted(run.captures) + " --capture-every " +
                                    std::to_string(kCaptureEvery) + " > " + ShellQuoted(output) + " 2>&1";
        run.status = std::system(command.c_str());
        run.text = ReadTextFile(output);
        return run;
    }
    void SetUp() override
    {
        AppBundleRun::SetUp();
        if (!IsSkipped() && m_Source.empty())
            GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR (the README, the scene's sources and the model's parts)";
    }
    static CapturedFrame Frame(const First& run, int index)
    {
        CapturedFrame frame = ReadCapturedFrame(run.captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    }
};

// The README holds the session this file works out, and the run of it ends by its own terminate.
TEST_F(WholeAppRun, TheReadmesTourIsTheSessionTheLayoutGivesAndRunsToItsEnd)
{
    const First& run = FirstRun();
    EXPECT_EQ(run.built.text, run.readme) << "the README's app-tour block should read:\n" << run.built.text;
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    EXPECT_EQ(std::string::npos, run.text.find("xception")) << LogTail(run.text);
    EXPECT_EQ(1, CountLogLinesStarting(run.text, "Player ran " + std::to_string(run.built.plan.terminate) + " frames on ")) << LogTail(run.text);
    const std::string life[] = {"-> applicationDidFinishLaunching()", "-> applicationWillResignActive()", "-> applicationDidBecomeActive()",
                                "-> applicationWillTerminate()"};
    size_t at = 0;
    for (const std::string& line : life)
    {
        const size_t found = run.text.find(line, at);
        EXPECT_NE(std::string::npos, found) << line << " after the one before";
        at = found == std::string::npos ? at : found;
    }
}

// The tour, the menu, the figure topic and the movie: each step in the log, the tour's page marks
// in the frames.
TEST_F(WholeAppRun, TheTourTheMenuTheFigureTopicAndTheMovie)
{
    const First& run = FirstRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const CapturedFrame shown = Frame(run, run.built.plan.tourShown), paged = Frame(run, run.built.plan.tourPaged);
    ASSERT_TRUE(shown.read && paged.read);
    for (int i = 0; i < kTourSlides; ++i)
    {
        const double x = kW / 2 + (i - (kTourSlides - 1) / 2.0) * kDotStep, y = kH - kDotUp;
        for (const auto& [frame, lit] : {std::pair<const CapturedFrame*, int>{&shown, 0}, {&paged, 1}})
        {
            const uint8_t* p = At(*frame, x, y);
            if (i == lit)
                EXPECT_TRUE(p[0] > 240 && p[1] > 240 && p[2] > 240) << "dot " << i << ": " << DescribePixel(p);
            else
                EXPECT_TRUE(Near(p, kDotOff)) << "dot " << i << ": " << DescribePixel(p);
        }
    }
    // The menu opens twice: once to look, once for the language.
    EXPECT_EQ(2, CountLogLines(run.text, "Analytics event \"Menu\" \"Open\" (cached).")) << LogTail(run.text);
    EXPECT_EQ(1, CountLogLines(run.text, "TopicScreenHost: opening the topic heart_chambers")) << LogTail(run.text);
    EXPECT_EQ(2, CountLogLines(run.text, "TopicScreen: swipe forward")) << LogTail(run.text);
    EXPECT_EQ(2, CountLogLines(run.text, "TopicScreenHost: opening the topic movie")) << LogTail(run.text);
    EXPECT_EQ(2, CountLogLines(run.text, "Dismissing movie player")) << LogTail(run.text);
}

// The language switch relabels what stays on the screen: the Saved tab's label, in the frame
// before the menu opens for the language and in the first after the list has closed, holds text
// pixels in its rectangle (the tab's quarter of the bar, 4 units narrower and 6 lower; level2.txt)
// as wide as the font sets the table's text at the tab's 13-unit size, the English text first and
// the German one after, and the two frames differ there.
TEST_F(WholeAppRun, TheSwitchToGermanRelabelsTheTabBar)
{
    const First& run = FirstRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const Plan& p = run.built.plan;
    // The last capture before the menu opens for the language, and the first one after the
    // list's close has ended, before the movie's row is tapped.
    const int before = (p.languageStart - 1) / kCaptureEvery * kCaptureEvery;
    const int after = (p.languageStart + 90 + 5 + kCaptureEvery - 1) / kCaptureEvery * kCaptureEvery;
    ASSERT_GT(before, p.movieBack + 4);
    ASSERT_LT(after, p.languageStart + 120);
    const CapturedFrame english = Frame(run, before), german = Frame(run, after);
    ASSERT_TRUE(english.read && german.read);
    auto tableText = [&](const char* code) {
        std::smatch m;
        const std::string table = ReadTextFile(m_Source / "SampleData/App/Texts" / (std::string(code) + ".xml"));
        return std::regex_search(table, m, std::regex("<text key=\"tab.saved\">([^<]*)</text>")) ? m[1].str() : std::string();
    };
    const std::string englishText = tableText("en"), germanText = tableText("de");
    ASSERT_FALSE(englishText.empty());
    ASSERT_NE(englishText, germanText);
    constexpr int kTabFont = 13;
    constexpr int kBar[3] = {23, 28, 36};    // the bar's colour, 0.09, 0.11, 0.14
    const int left = int(std::ceil((kW * 3 / 4 + 2) * kScale)), right = int(std::floor((kW - 2) * kScale));
    const int top = int(std::ceil((kH - 49 + 3) * kScale)), bottom = int(std::floor((kH - 3) * kScale));
    // Text pixels: white over the bar at the coverage the font's width estimate counts (160 of 255).
    auto inkExtent = [&](const CapturedFrame& f) {
        int first = 1 << 30, last = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (f.Pixel(x, y)[0] >= kBar[0] + 160 * (255 - kBar[0]) / 255)
                    first = std::min(first, x), last = std::max(last, x);
        return last >= first ? last - first + 1 : 0;
    };
    EXPECT_NEAR(MovieLineWidth(englishText, kTabFont * kScale), inkExtent(english), 4) << englishText;
    EXPECT_NEAR(MovieLineWidth(germanText, kTabFont * kScale), inkExtent(german), 4) << germanText;
    int differing = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            differing += !NearColour(english.Pixel(x, y), {german.Pixel(x, y)[0], german.Pixel(x, y)[1], german.Pixel(x, y)[2]}, 24);
    EXPECT_GT(differing, 100) << "the label's pixels are the same in both languages";
}

// The movie, twice from the Topics list: its own decoded frames on the screen, in order and
// changing, from the button's tap to its end and then the app again; in English with no subtitle
// (the app shows them only in another language), in German the German line in its band exactly
// while the shown frame lies in a cue of the German subtitle file (one movie frame of slack), as
// wide as that line set in the player's font and centred.
TEST_F(WholeAppRun, TheMovieShowsItsFramesWithoutSubtitlesInEnglishAndWithTheGermanLinesInGerman)
{
    const First& run = FirstRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const std::filesystem::path raw = m_Bundle / "Data/Raw";
    MovieFile movie;
    ASSERT_TRUE(ReadMovieFile((raw / "movie.mp4").string(), movie));
    ASSERT_GE(movie.decoded.frames.size(), size_t(10));
    srt::SubtitleTrack german, english;
    std::string why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/de/movie.srt").string(), german, why)) << why;
    ASSERT_TRUE(srt::ReadSubtitleFile((raw / "Subtitles/en/movie.srt").string(), english, why)) << why;
    ASSERT_FALSE(german.cues.empty());
    // Each German cue comes up once (in the second play), no English one ever.
    for (size_t i = 0; i < german.cues.size(); ++i)
    {
        char at[64];
        std::snprintf(at, sizeof at, " shown at %.3f s: ", german.cues[i].start);
        EXPECT_EQ(1, CountLogLines(run.text, "Subtitle " + german.cues[i].index + at + german.cues[i].text)) << LogTail(run.text);
    }
    for (const srt::SubtitleCue& cue : english.cues)
        EXPECT_EQ(std::string::npos, run.text.find(cue.text)) << cue.text;

    const MovieLayout layout = MovieLayoutOn(movie, int(kW) * kScale, int(kH) * kScale, kScale);
    const std::vector<int> germanWidths = MovieLineWidths(german, int(kMovieSubtitleFont * kScale));
    const Plan& p = run.built.plan;
    const struct
    {
        const char* language;
        int button, back;
        const srt::SubtitleTrack* track;
    } plays[] = {{"en", p.movieButton, p.movieBack, nullptr}, {"de", p.germanMovieButton, p.germanMovieBack, &german}};
    for (const auto& play : plays)
    {
        SCOPED_TRACE(play.language);
        MoviePlayCaptures captures;
        int withLine = 0;
        for (int index = (play.button + kCaptureEvery - 1) / kCaptureEvery * kCaptureEvery; index < play.back + kCaptureEvery; index += kCaptureEvery)
        {
            const CapturedFrame frame = Frame(run, index);
            ASSERT_TRUE(frame.read);
            const MovieCapture c = ReadMovieCapture(frame, movie, layout);
            if (!captures.Add(c))
                continue;
            bool line = false;
            EXPECT_EQ("", MovieSubtitleFault(c, movie, play.track, germanWidths, frame.width, line)) << "capture " << index;
            withLine += line;
        }
        // The movie's 2 seconds are 60 frames of the run (30 a second): a capture every half second
        // of it, every cue longer than that met at least once.
        EXPECT_GE(captures.shown, 60 / kCaptureEvery - 1) << "the movie was dismissed early";
        EXPECT_GE(captures.distinct, captures.shown - 1) << "the picture hardly changes";
        EXPECT_EQ(0, captures.backwards) << "the picture went back in the movie";
        EXPECT_EQ(0, captures.again) << "the movie showed again after the app came back";
        const int framesApart = int(std::ceil(movie.fps * kCaptureEvery / 30.0));
        EXPECT_GE(captures.last, int(movie.decoded.frames.size()) - framesApart - 1) << "the movie was not shown to its end";
        EXPECT_GT(captures.after, 0) << "the app's screen did not come back after the movie";
        if (play.track != nullptr)
        {
            EXPECT_GE(withLine, int(play.track->cues.size()));
        }
    }
}

// The quizzes: both scores listed and stored.
TEST_F(WholeAppRun, BothQuizzesAreScoredAndStored)
{
    const First& run = FirstRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    ASSERT_GT(run.built.tapScore, 0);
    EXPECT_GE(CountLogLines(run.text, "PartCaption: picked PT_Heart.Ventricles: Ventricles"), 1) << LogTail(run.text);
    EXPECT_GE(CountLogLines(run.text, QuizRowLine("heart_tap", run.built.tapScore)), 1) << LogTail(run.text);
    EXPECT_GE(CountLogLines(run.text, QuizRowLine("heart_choice", run.built.choiceScore)), 1) << LogTail(run.text);
    const std::string prefs = ReadTextFile(run.sandbox / "Library/Preferences/zolva.userdefaults.json");
    EXPECT_NE(std::string::npos, prefs.find("[\"score.heart_tap\",\"i\"," + std::to_string(run.built.tapScore) + "]")) << prefs;
    EXPECT_NE(std::string::npos, prefs.find("[\"score.heart_choice\",\"i\"," + std::to_string(run.built.choiceScore) + "]")) << prefs;
}

// The hidden part is in the saved view; the row restores exactly what was saved after the drag
// turned the model; the album keeps the viewer's screen.
TEST_F(WholeAppRun, TheSavedViewComesBackAndTheSnapshotIsKept)
{
    const First& run = FirstRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const std::vector<SavedViewLine> taken = SavedViewLines(run.text, "taken"), restored = SavedViewLines(run.text, "restored:");
    ASSERT_EQ(1u, taken.size()) << LogTail(run.text);
    ASSERT_EQ(1u, restored.size()) << LogTail(run.text);
    EXPECT_EQ(taken[0].id, restored[0].id);
    EXPECT_EQ(taken[0].state, restored[0].state);
    // The drag turned the camera away from the saved view, and the row put it back within 1e-4:
    // the place the saved yaw, pitch, distance and target give (the camera looks along its turned
    // +z at the target).
    double yaw = 0, pitch = 0, roll = 0, distance = 0, tx = 0, ty = 0, tz = 0;
    ASSERT_EQ(7, std::sscanf(taken[0].state.c_str(), "camera yaw %lf pitch %lf roll %lf distance %lf target %lf,%lf,%lf", &yaw, &pitch, &roll, &distance, &tx,
                             &ty, &tz))
        << taken[0].state;
    constexpr double toRadians = 3.14159265358979323846 / 180;
    const double forward[3] = {std::cos(pitch * toRadians) * std::sin(yaw * toRadians), -std::sin(pitch * toRadians),
                               std::cos(pitch * toRadians) * std::cos(yaw * toRadians)};
    const double saved[3] = {tx - forward[0] * distance, ty - forward[1] * distance, tz - forward[2] * distance};
    const std::vector<CameraRest> rests = CameraRests(run.text);
    ASSERT_GE(rests.size(), 2u) << LogTail(run.text);
    const double* turned = rests[rests.size() - 2].values;
    const double* back = rests.back().values;
    double turnedGap = 0, backGap = 0;
    for (int i = 0; i < 3; ++i)
    {
        turnedGap = std::max(turnedGap, std::fabs(turned[i] - saved[i]));
        backGap = std::max(backGap, std::fabs(back[i] - saved[i]));
    }
    EXPECT_GT(turnedGap, 1.0) << "the drag did not turn the model";
    EXPECT_LE(backGap, 1e-4) << "the restored camera";
    EXPECT_NEAR(distance, back[6], 1e-4);

    // The saved state's hidden parts are in the record (state 2, hidden): the vein the scene's own
    // start hides, and the ventricles the session picked and hid with the hide tool.
    const size_t hiddenAt = taken[0].state.find("; hidden ");
    ASSERT_NE(std::string::npos, hiddenAt) << taken[0].state;
    const std::string hiddenList = taken[0].state.substr(hiddenAt + 9, taken[0].state.find(';', hiddenAt + 9) - hiddenAt - 9);
    std::vector<std::string> hidden;
    for (size_t at = 0; at <= hiddenList.size();)
    {
        const size_t comma = std::min(hiddenList.find(',', at), hiddenList.size());
        hidden.push_back(hiddenList.substr(at, comma - at));
        at = comma + 1;
    }
    EXPECT_NE(hidden.end(), std::find(hidden.begin(), hidden.end(), "PT_Heart.Ventricles")) << taken[0].state;
    const std::filesystem::path views = run.sandbox / "Documents/SavedViews";
    const std::string record = ReadTextFile(views / "Records" / (taken[0].id + ".xml"));
    for (const std::string& part : hidden)
    {
        ASSERT_EQ(0u, part.rfind("PT_", 0)) << taken[0].state;
        EXPECT_NE(std::string::npos, record.find(part + ":2")) << part << "\n" << record;
    }
    EXPECT_TRUE(std::filesystem::exists(views / "Thumbnails" / (taken[0].id + "_thumb.png")));

    // The album's picture is the viewer's screen of the capture before the album's tap.
    const CapturedFrame album = ReadPngFrame(run.sandbox / "Documents/PhotoAlbum/IMG_0001.png");
    ASSERT_TRUE(album.read) << album.error;
    EXPECT_FALSE(std::filesystem::exists(run.sandbox / "Documents/PhotoAlbum/IMG_0002.png"));
    const int before = (run.built.plan.snapshotStart + 70) / kCaptureEvery * kCaptureEvery;
    ASSERT_GT(before, run.built.plan.snapshotStart + 30);
    const CapturedFrame viewer = Frame(run, before);
    ASSERT_TRUE(viewer.read);
    ASSERT_EQ(viewer.width, album.width);
    ASSERT_EQ(viewer.height, album.height);
    EXPECT_GE(FrameSameShare(album, viewer), 0.99);
}

// The second launch on the same sandbox: German from the start, the scores and the saved view
// listed, the snapshot still in the album.
TEST_F(WholeAppRun, TheNextLaunchFindsTheScoresTheViewTheSnapshotAndTheLanguage)
{
    const First& run = FirstRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const std::string prefs = ReadTextFile(run.sandbox / "Library/Preferences/zolva.userdefaults.json");
    EXPECT_NE(std::string::npos, prefs.find("\"de\"")) << prefs;
    Session again;
    again.Tap(300, kTourCloseX, kTourCloseY);
    again.Tap(340, TabX(2), kTabY);
    again.Tap(380, TabX(3), kTabY);
    const std::filesystem::path file = m_Root / "again.txt";
    std::ofstream(file) << again.Text();
    const std::string second = RunInSandbox(run.sandbox, m_Bundle, "--screen 375x667@2 --verbose --frames 420 --input " + ShellQuoted(file), "second");
    EXPECT_EQ(std::string::npos, second.find("xception")) << LogTail(second);
    EXPECT_GE(CountLogLines(second, QuizRowLine("heart_tap", run.built.tapScore)), 1) << LogTail(second);
    EXPECT_GE(CountLogLines(second, QuizRowLine("heart_choice", run.built.choiceScore)), 1) << LogTail(second);
    EXPECT_EQ(1, CountLogLines(second, "SavedItems: the saved list shows 1 views")) << LogTail(second);
    EXPECT_GE(CountLogLines(second, "Localizer: language set to de."), 1) << LogTail(second);
    EXPECT_EQ(0, CountLogLines(second, "Localizer: language set to en.")) << LogTail(second);
    EXPECT_TRUE(std::filesystem::exists(run.sandbox / "Documents/PhotoAlbum/IMG_0001.png"));
}
}
