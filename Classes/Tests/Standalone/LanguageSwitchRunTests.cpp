// The language list, the dialog box and the rate prompt as a user meets them, the player run as its
// own program on the app's bundle, on a phone's and a tablet's screen. A preference file written
// before each run asks the session commands of the main scene to open the language list (the main
// menu that opens it in the app is not in this build). The session taps "App language" and then a
// language row: the frames show the screen's labels in the other language at once (the extent of
// the text pixels in each label's rectangle, worked out here from the scene's numbers, against the
// lengths of the two tables' texts), the preferences hold the code after the run and the next run
// starts in it and switches back. The rate prompt's dialog shows after its counts on a fixed clock
// and not one count or one second before; bad input (an unoffered language, a text table missing
// a key, dialogs of 0, 5 and 100 buttons, commands of 10,000 separators) is logged and survived.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// One screen of the runs: its points, the screen scale and the canvas's units per point.
struct SwitchScreen
{
    const char* name;
    int width, height, scale;    // points and pixels per point
    const char* extra;           // further player options
    int captureEvery;
    bool nextRun;                // the second run, which starts in the stored language

    int PixelWidth() const { return width * scale; }
    int PixelHeight() const { return height * scale; }
    // The main canvas's screen scale (pixels per canvas unit): 2 on a phone whose longer side has
    // 1025 pixels or more; on a tablet 1.5 + longer side / 2436 x (2.5 - 1.5) (level2.txt's
    // App.ScreenScale settings).
    double CanvasScale() const
    {
        const int longer = std::max(PixelWidth(), PixelHeight());
        if (std::string(extra).find("iPad") != std::string::npos)
            return longer >= 1335 ? 1.5 + double(longer) / 2436.0 * (2.5 - 1.5) : 1.5;
        return longer >= 1025 ? 2.0 : 1.0;
    }
    double UnitsWide() const { return PixelWidth() / CanvasScale(); }
    double UnitsHigh() const { return PixelHeight() / CanvasScale(); }
};

void PrintTo(const SwitchScreen& s, std::ostream* out) { *out << s.name << " " << s.width << "x" << s.height << "@" << s.scale << s.extra; }

// The stored choice and the next start do not depend on the screen: the phone's runs check them,
// the tablet's one run its layout's labels.
const SwitchScreen kPhone{"phone", 375, 667, 2, "", 2, true};
const SwitchScreen kTablet{"tablet", 1024, 768, 2, " --device-model iPad8,1", 50, false};
// The prompts and the bad input do not depend on the screen either: they run on a small phone's
// (the canvas at scale 1, so the dialog's 300 x 460 units fit), a sixth of the pixels.
const SwitchScreen kSmallPhone{"small phone", 320, 568, 1, "", 20, false};

// A rectangle in canvas units from the screen's top left, y down.
struct SwitchRect
{
    double x, y, w, h;
};

// The top of the content area in canvas units from the canvas's top: its line in level2.txt
// stretches it over the canvas, sizeDelta's height smaller, centred at its y.
double ContentTop(const fs::path& source)
{
    std::istringstream lines(ReadTextFile(source / "SampleData/App/level2.txt"));
    std::string line;
    const std::regex area("^ContentArea AppCanvas [-0-9.]+ ([-0-9.]+) .*sizeDelta=[-0-9.]+,([-0-9.]+)");
    while (std::getline(lines, line))
    {
        std::smatch match;
        if (std::regex_search(line, match, area))
            return -std::atof(std::string(match[2]).c_str()) / 2 - std::atof(std::string(match[1]).c_str());
    }
    ADD_FAILURE() << "level2.txt has no content area line";
    return 0;
}

// The language list's numbers (level2.txt): the list fills the content area; its title 16 in and
// 8 down, 28 high, 136 narrower than the list; its close button 104 x 44 at 8 from the right edge;
// its rows of 44 from 52 below its top: the fixed rows (App language, content in other languages),
// or the back row and then the language rows.
constexpr double kRowsTop = 52, kRow = 44;
SwitchRect TitleRect(const SwitchScreen& s, double top) { return {16, top + 8, s.UnitsWide() - 136, 28}; }
SwitchRect CloseRect(const SwitchScreen& s, double top) { return {s.UnitsWide() - 8 - 104, top, 104, 44}; }
SwitchRect RowRect(const SwitchScreen& s, double top, int row) { return {0, top + kRowsTop + kRow * row, s.UnitsWide(), kRow}; }
// A row's label: 16 in from the left, up to 16 from the right.
SwitchRect RowLabelRect(const SwitchScreen& s, double top, int row) { return {16, top + kRowsTop + kRow * row, s.UnitsWide() - 32, kRow}; }

// The scene's colours (0..1): the list's backdrop, the rows in turn, the close button.
struct SwitchColour
{
    double r, g, b;
};
constexpr SwitchColour kPanel{0.11, 0.13, 0.17}, kRow0{0.19, 0.22, 0.28}, kRow1{0.23, 0.26, 0.32}, kClose{0.25, 0.45, 0.75};

// The text pixels of a rectangle: those far from its background colour. Their columns' extent in
// pixels (0 when there are none) and their number.
struct SwitchInk
{
    int extent = 0, count = 0;
};

SwitchInk InkIn(const CapturedFrame& frame, const SwitchScreen& s, SwitchRect r, SwitchColour background)
{
    const double k = s.CanvasScale();
    const int x0 = int(std::ceil(r.x * k)) + 1, x1 = int(std::floor((r.x + r.w) * k)) - 2;
    const int y0 = int(std::ceil(r.y * k)) + 1, y1 = int(std::floor((r.y + r.h) * k)) - 2;
    SwitchInk ink;
    int left = 1 << 30, right = -1;
    for (int y = std::max(0, y0); y <= std::min(frame.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(frame.width - 1, x1); ++x)
        {
            const uint8_t* p = frame.Pixel(x, y);
            if (std::fabs(p[0] - background.r * 255) > 48 || std::fabs(p[1] - background.g * 255) > 48 || std::fabs(p[2] - background.b * 255) > 48)
            {
                ++ink.count;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ink.extent = right >= left ? right - left + 1 : 0;
    return ink;
}

// A text of a table, its character entities as one character each; empty when the key is missing.
std::string SwitchTableText(const std::string& xml, const std::string& key)
{
    const std::regex entry("<text key=\"" + key + "\">([^<]*)</text>");
    std::smatch match;
    if (!std::regex_search(xml, match, entry))
        return "";
    return std::regex_replace(std::string(match[1]), std::regex("&#[0-9]+;|&[a-z]+;"), "#");
}

// The three labels the runs measure: the title, the close button's label and the back row's.
struct SwitchLabels
{
    SwitchInk title, close, back;
};

SwitchLabels MeasureLabels(const CapturedFrame& frame, const SwitchScreen& s, double top)
{
    return {InkIn(frame, s, TitleRect(s, top), kPanel), InkIn(frame, s, CloseRect(s, top), kClose), InkIn(frame, s, RowLabelRect(s, top, 0), kRow1)};
}

// The session: a tap (press, lift 4 frames later) at a canvas point, in the screen's points.
void SwitchTap(std::ostream& out, const SwitchScreen& s, int frame, double unitsX, double unitsY)
{
    const double k = s.CanvasScale() / s.scale;
    out << "frame " << frame << " began id=1 x=" << unitsX * k << " y=" << unitsY * k << "\n";
    out << "frame " << frame + 4 << " ended id=1 x=" << unitsX * k << " y=" << unitsY * k << "\n";
}

// The preference file of a fresh sandbox: each entry a (key, kind, value) triple, "@" a text and
// "i" a whole number (the shell's user-defaults store).
void SwitchWritePrefs(const fs::path& sandbox, const std::vector<std::string>& entries)
{
    fs::create_directories(sandbox / "Library/Preferences");
    std::ofstream out(sandbox / "Library/Preferences/zolva.userdefaults.json");
    // The guided tour stays closed (it would open over the main screen at every launch).
    out << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0]";
    for (size_t i = 0; i < entries.size(); ++i)
        out << "," << entries[i];
    out << "]}";
}

std::string SwitchText(const std::string& key, const std::string& value) { return "[\"" + key + "\",\"@\",\"" + value + "\"]"; }
std::string SwitchInt(const std::string& key, int value) { return "[\"" + key + "\",\"i\"," + std::to_string(value) + "]"; }

class SwitchRunBase : public AppBundleRun
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the app's sources");
    }

    // One run of the player: its log, its exit status checked.
    std::string Run(const SwitchScreen& s, const fs::path& bundle, const fs::path& sandbox, const std::string& session, int frames, const fs::path& captures)
    {
        const std::string name = "run-" + std::to_string(m_Runs++);
        const fs::path input = m_Root / (name + ".session.txt");
        std::ofstream(input) << session;
        fs::create_directories(captures);
        const std::string text = RunInSandbox(sandbox, bundle,
                                              "--screen " + std::to_string(s.width) + "x" + std::to_string(s.height) + "@" + std::to_string(s.scale) +
                                                  s.extra + " --frames " + std::to_string(frames) + " --verbose --input " + ShellQuoted(input) +
                                                  " --capture " + ShellQuoted(captures) + " --capture-every " + std::to_string(s.captureEvery),
                                              name);
        EXPECT_EQ(std::string::npos, text.find("Exception")) << LogTail(text);
        return text;
    }

    CapturedFrame Frame(const fs::path& captures, const SwitchScreen& s, int index)
    {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        EXPECT_EQ(s.PixelWidth(), frame.width);
        return frame;
    }

    std::string Prefs(const fs::path& sandbox) { return ReadTextFile(sandbox / "Library/Preferences/zolva.userdefaults.json"); }

    int m_Runs = 0;
};

class LanguageSwitchRun : public SwitchRunBase, public testing::WithParamInterface<SwitchScreen>
{
};

class RatePromptRun : public SwitchRunBase
{
};

class BadInputRun : public SwitchRunBase
{
};

// The measured extent against the expected one: the texts' lengths scale the other language's.
void ExpectRelabelled(const SwitchInk& from, const SwitchInk& to, const std::string& fromText, const std::string& toText, const char* what)
{
    ASSERT_GT(from.count, 0) << what << ": no text in its rectangle";
    ASSERT_GT(to.count, 0) << what << ": no text in its rectangle";
    ASSERT_FALSE(fromText.empty() || toText.empty()) << what;
    const double expected = double(toText.size()) / double(fromText.size());
    const double measured = double(to.extent) / double(from.extent);
    EXPECT_NEAR(1.0, measured / expected, 0.3) << what << ": \"" << fromText << "\" " << from.extent << " px, \"" << toText << "\" " << to.extent << " px";
}

TEST_P(LanguageSwitchRun, GermanAndBackRelabelsTheScreenAtOnceAndTheChoiceIsKeptBetweenRuns)
{
    const SwitchScreen s = GetParam();
    const std::string en = ReadTextFile(m_Source / "SampleData/App/Texts/en.xml"), de = ReadTextFile(m_Source / "SampleData/App/Texts/de.xml");
    const char* keys[] = {"language.title", "language.close", "language.back"};
    std::vector<std::string> english, german;
    for (const char* key : keys)
    {
        english.push_back(SwitchTableText(en, key));
        german.push_back(SwitchTableText(de, key));
        ASSERT_FALSE(english.back().empty() || german.back().empty()) << key << " is in both tables";
    }
    // The session: "App language" (the first fixed row) at frame 120, then a language row (the
    // back row comes first, then English and Deutsch in the localizer's order) at 180. The list
    // opens at the session commands' first update, which comes once the main scene is loaded, and
    // shows from frame 78, when the splash is over (headless frames wait for the loads, so on
    // every machine). The run ends one capture after the frames the checks read (the relabelling
    // shows within 20 frames of the tap).
    const int choose = 120, pick = 180, frames = ((pick + 20 + s.captureEvery - 1) / s.captureEvery + 1) * s.captureEvery;
    const fs::path sandbox = m_Root / "sandbox";
    SwitchWritePrefs(sandbox, {SwitchText("Language", "en"), SwitchText("sample.commands", "0 route SessionCommands~OpenLanguageList")});
    const double middle = s.UnitsWide() / 2, top = ContentTop(m_Source);
    auto session = [&](int languageRow) {
        std::ostringstream out;
        const SwitchRect first = RowRect(s, top, 0), language = RowRect(s, top, languageRow);
        SwitchTap(out, s, choose, middle, first.y + first.h / 2);
        SwitchTap(out, s, pick, middle, language.y + language.h / 2);
        return out.str();
    };
    const int before = (pick / s.captureEvery) * s.captureEvery - (pick % s.captureEvery == 0 ? s.captureEvery : 0);
    const int after = (frames / s.captureEvery - 1) * s.captureEvery;

    // English to German.
    const fs::path capturesA = m_Root / "capturesA";
    const std::string logA = Run(s, m_Bundle, sandbox, session(2), frames, capturesA);
    EXPECT_EQ(1, CountLogLines(logA, "Localizer: language from the preferences: en")) << logA;
    EXPECT_EQ(1, CountLogLines(logA, "Localizer: language set to de.")) << logA;
    const CapturedFrame englishFrame = Frame(capturesA, s, before), germanFrame = Frame(capturesA, s, after);
    ASSERT_TRUE(englishFrame.read && germanFrame.read);
    const SwitchLabels inEnglish = MeasureLabels(englishFrame, s, top), inGerman = MeasureLabels(germanFrame, s, top);
    ExpectRelabelled(inEnglish.title, inGerman.title, english[0], german[0], "the title");
    ExpectRelabelled(inEnglish.close, inGerman.close, english[1], german[1], "the close button");
    ExpectRelabelled(inEnglish.back, inGerman.back, english[2], german[2], "the back row");
    // At once: the first frame in which one label changed shows all of them changed.
    if (s.captureEvery <= 2)
    {
        int changed = -1;
        for (int index = pick; index <= pick + 20 && changed < 0; index += s.captureEvery)
        {
            const SwitchLabels now = MeasureLabels(Frame(capturesA, s, index), s, top);
            const bool title = now.title.extent != inEnglish.title.extent, close = now.close.extent != inEnglish.close.extent,
                       back = now.back.extent != inEnglish.back.extent;
            if (title || close || back)
            {
                changed = index;
                EXPECT_TRUE(title && close && back) << "frame " << index << ": some labels changed, not all";
            }
        }
        EXPECT_GE(changed, pick) << "no label changed after the tap";
    }
    EXPECT_NE(std::string::npos, Prefs(sandbox).find(SwitchText("Language", "de"))) << Prefs(sandbox);
    EXPECT_NE(std::string::npos, Prefs(sandbox).find(SwitchInt("app.language.nonEnglish", 1))) << Prefs(sandbox);

    // The next run starts in German and switches back to English (the first language row).
    if (!s.nextRun)
        return;
    const fs::path capturesB = m_Root / "capturesB";
    const std::string logB = Run(s, m_Bundle, sandbox, session(1), frames, capturesB);
    EXPECT_EQ(1, CountLogLines(logB, "Localizer: language from the preferences: de")) << logB;
    EXPECT_EQ(1, CountLogLines(logB, "Localizer: language set to en.")) << logB;
    const CapturedFrame startFrame = Frame(capturesB, s, before), backFrame = Frame(capturesB, s, after);
    ASSERT_TRUE(startFrame.read && backFrame.read);
    const SwitchLabels atStart = MeasureLabels(startFrame, s, top), back = MeasureLabels(backFrame, s, top);
    EXPECT_NEAR(inGerman.close.extent, atStart.close.extent, 2) << "the second run starts in German";
    EXPECT_NEAR(inGerman.title.extent, atStart.title.extent, 2);
    EXPECT_NEAR(inEnglish.close.extent, back.close.extent, 2) << "and switches back to English";
    EXPECT_NEAR(inEnglish.back.extent, back.back.extent, 2);
    EXPECT_NE(std::string::npos, Prefs(sandbox).find(SwitchText("Language", "en"))) << Prefs(sandbox);
    EXPECT_NE(std::string::npos, Prefs(sandbox).find(SwitchInt("app.language.nonEnglish", 0))) << Prefs(sandbox);
}

INSTANTIATE_TEST_SUITE_P(Screens, LanguageSwitchRun, testing::Values(kPhone, kTablet), [](const testing::TestParamInfo<SwitchScreen>& info) {
    return std::string(info.param.name);
});

// The dialog's numbers (level2.txt): the box 300 x 460 in the middle of the canvas, its answer rows
// of 44 stacked from its bottom; its colour and the rows' white.
constexpr double kDialogW = 300, kDialogH = 460;
constexpr SwitchColour kDialogPanel{0.96, 0.96, 0.97};

TEST_F(RatePromptRun, TheReviewDialogShowsAfterTheCountsOnAFixedClockAndLaterPostponesIt)
{
    const SwitchScreen& s = kSmallPhone;
    // The review prompt asks once its start counter and its use counter pass 24 and 3 whole days
    // have passed since its first date. The run counts two starts (the prompt's Awake and Start);
    // the session counts one use at the commands' update 10, which asks the prompt; the box is up
    // some 80 frames after the ask.
    struct Case
    {
        const char* what;
        int starts;
        const char* now;
        bool shown;
    };
    const Case cases[] = {
        {"25 starts, 25 uses, 3 days", 23, "2030-01-04T00:00:00", true},
        {"24 starts: one too few", 22, "2030-01-04T00:00:00", false},
        {"a second short of 3 days", 23, "2030-01-03T23:59:59", false},
    };
    const double left = (s.UnitsWide() - kDialogW) / 2, top = (s.UnitsHigh() - kDialogH) / 2;
    // The three answers (rate, later, never) fill the three lowest rows; "Later" is the middle one.
    const double laterY = top + kDialogH - 44 * 1.5;
    const int answer = 140, frames = 220, every = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path sandbox = m_Root / ("sandbox-" + std::to_string(m_Runs));
        SwitchWritePrefs(sandbox, {SwitchText("Language", "en"), SwitchText("app.version", "1.0"), SwitchText("rate.feedback.version", "1.0"),
                                   SwitchText("rate.review.firstDate", "2030-01-01T00:00:00"), SwitchInt("rate.review.starts", c.starts),
                                   SwitchInt("rate.review.uses", 24), SwitchText("sample.now", c.now),
                                   SwitchText("sample.commands", "10 route SessionCommands~CountUse")});
        std::ostringstream session;
        SwitchTap(session, s, answer, s.UnitsWide() / 2, laterY);
        const fs::path captures = m_Root / ("captures-" + std::to_string(m_Runs));
        SwitchScreen every20 = s;
        every20.captureEvery = every;
        const std::string log = Run(every20, m_Bundle, sandbox, session.str(), frames, captures);
        EXPECT_EQ(1, CountLogLines(log, "MessageRouter: sending CountUse to \"SessionCommands\"")) << log;
        EXPECT_EQ(c.shown ? 1 : 0, CountLogLines(log, "PromptDialog: showing rate.prompt.title with 3 buttons")) << log;
        // The box's own colour in its top left corner, inside its padding: the dialog is up before
        // the answer and gone after it.
        auto boxShows = [&](int index) {
            const CapturedFrame frame = Frame(captures, every20, index);
            const SwitchInk ink = InkIn(frame, every20, {left + 2, top + 2, 12, 12}, kDialogPanel);
            return frame.read && ink.count == 0;
        };
        EXPECT_EQ(c.shown, boxShows(answer - every)) << "before the answer";
        EXPECT_FALSE(boxShows(frames - every)) << "after the answer";
        const std::string prefs = Prefs(sandbox);
        if (c.shown)
        {
            EXPECT_EQ(1, CountLogLines(log, "PromptDialog: answered rate.prompt.later")) << log;
            // Later postpones the prompt: its counters start again from the fixed clock's now.
            EXPECT_NE(std::string::npos, prefs.find(SwitchInt("rate.review.starts", 0))) << prefs;
            EXPECT_NE(std::string::npos, prefs.find(SwitchInt("rate.review.uses", 0))) << prefs;
            EXPECT_NE(std::string::npos, prefs.find(SwitchText("rate.review.firstDate", "2030-01-04T00:00:00.0000000"))) << prefs;
        }
        else
        {
            EXPECT_NE(std::string::npos, prefs.find(SwitchInt("rate.review.starts", c.starts + 2))) << prefs;
            EXPECT_NE(std::string::npos, prefs.find(SwitchInt("rate.review.uses", 25))) << prefs;
        }
    }
}

TEST_F(BadInputRun, IsLoggedClearlyAndTheScreenCarriesOn)
{
    // A build whose German table lacks the key of the dialog's button label.
    const fs::path bundle = m_Root / "bundle";
    bool removed = false;
    if (!BuildAppWithSources(bundle, [&](const fs::path& sources) {
            const std::string german = ReadTextFile(sources / "Texts/de.xml");
            const std::string without = std::regex_replace(german, std::regex("\\s*<text key=\"dialog.close\">[^<]*</text>"), "");
            removed = german != without;
            std::ofstream(sources / "Texts/de.xml") << without;
        }))
        GTEST_SKIP() << "needs PlayerDataBuilder";
    ASSERT_TRUE(removed) << "the German table has the key dialog.close";

    // In German from the start: a language the list does not offer, dialogs of 0 buttons, one
    // past the box's 4 rows and of 100, a message command and a routed command of 10,000
    // separators each, then a dialog of exactly 4 buttons whose label key the table lacks.
    const std::string semicolons(10000, ';'), tildes(10000, '~');
    const std::string commands = "0 route SessionCommands~SetLanguage~fr\\n1 route SessionCommands~ShowDialog~0\\n2 route SessionCommands~ShowDialog~5\\n"
                                 "3 route SessionCommands~ShowDialog~100\\n4 command " +
                                 semicolons + "\\n5 route " + tildes + "\\n6 route SessionCommands~ShowDialog~4";
    const fs::path sandbox = m_Root / "sandbox";
    SwitchWritePrefs(sandbox, {SwitchText("Language", "de"), SwitchText("sample.commands", commands)});
    SwitchScreen s = kSmallPhone;
    s.captureEvery = 100;
    const std::string log = Run(s, bundle, sandbox, "", 100, m_Root / "captures");
    EXPECT_EQ(1, CountLogLines(log, "Localizer: the language 'fr' is not offered; the language stays de.")) << log;
    EXPECT_EQ(0, CountLogLines(log, "Localizer: language set to fr.")) << log;
    EXPECT_EQ(1, CountLogLines(log, "DialogBox: the request has no buttons, so it could not be answered; it is not shown.")) << log;
    EXPECT_EQ(2, CountLogLines(log, "DialogBox: the request has more buttons than the dialog has rows; it is not shown.")) << log;
    EXPECT_EQ(1, CountLogLines(log, "MessageCommand: no game object is named \"\".")) << log;
    EXPECT_EQ(1, CountLogLines(log, "MessageRouter: no active object named \"\"")) << log;
    EXPECT_EQ(1, CountLogLines(log, "SessionCommands: a dialog of 4 buttons")) << log;
    // Four labels show the fallback; the missing key is reported once.
    EXPECT_EQ(1, CountLogLines(log, "Localizer: the text table 'Texts/de' has no text for the key 'dialog.close'; it shows ???.")) << log;
    EXPECT_NE(std::string::npos, Prefs(sandbox).find(SwitchText("Language", "de"))) << Prefs(sandbox);
}
}
