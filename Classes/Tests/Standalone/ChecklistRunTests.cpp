// The per-chapter checklist in the running app, on the phone and the tablet: the main menu's
// "Checklist" row opens it over the screen; its rows say the chapter's sentences in the current
// language; a tick is stored, counted once and shown in the progress line; the chapter strip and a
// language switch rebuild the rows; a topic link opens its topic; the next launch shows the tick.
// Every expected text comes from the checklist's and the text tables' sources, every place from
// the scene's numbers.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ChecklistRunTests
{
using Screen = MainRunScreen;

const Screen kPhone{"phone", {375, 667}, 2, "", false};
const Screen kTablet{"tablet", {1024, 768}, 2, "iPad8,1", true};

// One entry of a chapter's checklist source.
struct Entry
{
    std::string id, en, de;
    std::vector<std::string> topics;
    const std::string& Sentence(const std::string& language) const { return language == "de" ? de : en; }
};
using Chapter = std::vector<std::vector<Entry>>;    // its sections, in order

std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t& at)
{
    const size_t start = text.find(open, at);
    if (start == std::string::npos)
    {
        at = std::string::npos;
        return "";
    }
    const size_t end = text.find(close, start + open.size());
    at = end == std::string::npos ? std::string::npos : end + close.size();
    return end == std::string::npos ? "" : text.substr(start + open.size(), end - start - open.size());
}

Chapter ReadChapter(const std::string& xml)
{
    Chapter sections;
    for (size_t at = 0;;)
    {
        const std::string section = Between(xml, "<section>", "</section>", at);
        if (at == std::string::npos)
            break;
        sections.emplace_back();
        for (size_t e = 0;;)
        {
            const size_t start = section.find("<entry id=\"", e);
            if (start == std::string::npos)
                break;
            const size_t idEnd = section.find('"', start + 11), end = section.find("</entry>", start);
            const std::string body = section.substr(start, end - start);
            Entry entry;
            entry.id = section.substr(start + 11, idEnd - start - 11);
            size_t p = 0;
            entry.en = Between(body, "<en>", "</en>", p);
            p = 0;
            entry.de = Between(body, "<de>", "</de>", p);
            for (size_t t = 0;;)
            {
                const std::string topic = Between(body, "<topic>", "</topic>", t);
                if (t == std::string::npos)
                    break;
                entry.topics.push_back(topic);
            }
            sections.back().push_back(entry);
            e = end;
        }
    }
    return sections;
}

// A text of a language's table (Texts/<code>.xml).
std::string TableText(const std::string& xml, const std::string& key)
{
    std::smatch match;
    return std::regex_search(xml, match, std::regex("<text key=\"" + key + "\">([^<]*)</text>")) ? std::string(match[1]) : std::string();
}

std::string Format(std::string format, const std::vector<std::string>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t at; (at = format.find("{" + std::to_string(i) + "}")) != std::string::npos;)
            format.replace(at, 3, values[i]);
    return format;
}

// The share ticked, as the progress lines round it (to the nearest whole percent, halves to even).
int Percent(int ticked, int count) { return count == 0 ? 0 : int(std::nearbyint(100.0 * ticked / count)); }

// A sentence as a row shows it once the texts are loaded: "**word**" in bold.
std::string Shown(const std::string& sentence) { return std::regex_replace(sentence, std::regex("\\*\\*(.+?)\\*\\*"), "<b>$1</b>"); }

// The scene's numbers (level2.txt, "checklist"): the screen over the whole canvas, its strip of
// chapter toggles 48 below the top (44 tall, 8 in from each side, 8 apart, each lit by a 3-unit mark
// along its bottom), the title 96 and the progress line 122 below the top (24 and 20 tall, 16 in),
// the scrolling rows from 148 below the top: the column 8 in from each side and 8 below its top, a
// section's heading 40 tall, 4 between rows; an entry's check box 44 square at (4, -4) in it with its
// 26-unit box, 22-unit inside and 14-unit mark centred; its sentence 56 in from its left and 8 from
// its right, 4 below its top, at least 44 tall, each link 44 tall below it.
constexpr double kStripTop = 48, kStripH = 44, kStripInset = 8, kStripGap = 8, kMarkH = 3, kTitleTop = 96, kTitleH = 24, kProgressTop = 122,
                 kProgressH = 20, kTextInset = 16, kScrollTop = 148, kColumnInset = 8, kColumnTop = 8, kHeadingH = 40, kRowGap = 4, kTick = 44,
                 kTickInset = 4, kSentenceLeft = 56, kSentenceRight = 8, kSentenceTop = 4, kLineH = 44;
// The menu's column (level2.txt, main menu): the title's 44 and 2 below it, the tour's topic rows
// (44 each, 4 apart), then every row 44 tall and 4 after the one before, 2 above the first, in
// the order the scene makes them (the checklist's row after the rows made before it). The menu
// button fills the bar's left 44.
constexpr double kMenuTop = 2, kMenuTitle = 44, kMenuRow = 44, kMenuGap = 4;
constexpr int kSlate[3] = {41, 46, 59}, kColumnGround[3] = {26, 31, 38}, kBoxEdge[3] = {191, 199, 209}, kTickMark[3] = {77, 204, 115},
              kStripOn[3] = {77, 191, 255}, kStripOff[3] = {51, 61, 77}, kLinkInk[3] = {102, 199, 255};
// The frame by which the main screen takes taps (the start screen gone); captures every 30 frames.
constexpr int kMenu = 150, kEvery = 30;

class ChecklistRun : public AppBundleRun
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the checklists and the text tables");
        if (IsSkipped())
            return;
        m_En = Source("Texts/en.xml");
        m_De = Source("Texts/de.xml");
        const std::string catalog = Source("Catalog/catalog.xml");
        for (size_t at = catalog.find("<chapter id=\""); at != std::string::npos; at = catalog.find("<chapter id=\"", at + 1))
            m_ChapterIds.push_back(catalog.substr(at + 13, catalog.find('"', at + 13) - at - 13));
        ASSERT_EQ(2u, m_ChapterIds.size());
        for (const std::string& id : m_ChapterIds)
            m_Chapters.push_back(ReadChapter(Source("Checklist/" + id + ".xml")));
        const std::string index = Source("Onboarding/TopicIndex.xml");
        m_TourRows = ShownTourTopics(index);
        // The menu's fixed rows made before the checklist's: the page's children other than its
        // title and the tour's list.
        std::istringstream scene(ReadTextFile(m_Source / "SampleData/App/level2.txt"));
        m_RowsBefore = 0;
        for (std::string line; std::getline(scene, line);)
        {
            std::istringstream words(line);
            std::string name, parent;
            if (!(words >> name >> parent) || parent != "MenuMainPage" || name == "MenuTitle" || name == "MenuTopicList")
                continue;
            if (name == "MenuChecklist")
                break;
            ++m_RowsBefore;
        }
        ASSERT_GE(m_RowsBefore, 8) << "the menu's rows before the checklist's";
    }

    const Screen& S() const { return *m_Screen; }
    std::string Source(const std::string& path) const { return ReadTextFile(m_Source / "SampleData/App" / path); }
    double W() const { return S().UnitsWide(); }
    double H() const { return S().UnitsHigh(); }
    double FirstEntryTop() const { return H() - kScrollTop - kColumnTop - kHeadingH - kRowGap; }
    ViewerRect TickRect() const { return {kColumnInset + kTickInset, FirstEntryTop() - kTickInset - kTick, kTick, kTick}; }
    ViewerRect SentenceRect() const
    {
        return {kColumnInset + kSentenceLeft, FirstEntryTop() - kSentenceTop - kLineH, W() - 2 * kColumnInset - kSentenceLeft - kSentenceRight, kLineH};
    }
    ViewerRect FirstLinkRect() const { ViewerRect r = SentenceRect(); r.y -= kLineH; return r; }
    ViewerRect StripRect(int i) const
    {
        const double w = (W() - 2 * kStripInset - kStripGap) / 2;
        return {kStripInset + i * (w + kStripGap), H() - kStripTop - kStripH, w, kStripH};
    }
    double MenuRowCentreFromTop() const
    {
        return kMenuTop + kMenuTitle + kMenuGap / 2 + m_TourRows * (kMenuRow + kMenuGap) + m_RowsBefore * (kMenuRow + kMenuGap) + kMenuRow / 2;
    }

    // The session's points (y down) of a canvas point.
    std::string Point(double x, double y) const
    {
        const double k = S().Canvas() / S().scale;
        return "x=" + std::to_string(x * k) + " y=" + std::to_string((H() - y) * k);
    }
    void Tap(std::ostream& out, int frame, double x, double y) const
    {
        out << "frame " << frame << " began id=1 " << Point(x, y) << "\n";
        out << "frame " << frame + 4 << " ended id=1 " << Point(x, y) << "\n";
    }
    void TapCentre(std::ostream& out, int frame, const ViewerRect& r) const { Tap(out, frame, r.x + r.w / 2, r.y + r.h / 2); }
    // The menu button, then the menu's checklist row. Where the column runs past the screen's foot,
    // a drag up first scrolls it to its end (a clamped scroll: the column's foot, 8 under its last
    // row, then meets the screen's), so the row is the last one above the foot.
    void OpenChecklist(std::ostream& out) const
    {
        Tap(out, kMenu, 22, H() - 22);
        double rowFromTop = MenuRowCentreFromTop();
        if (rowFromTop + kMenuRow / 2 + 8 > H())
        {
            out << "frame " << kMenu + 22 << " began id=1 " << Point(160, 150) << "\n";
            for (int i = 1; i <= 8; ++i)
                out << "frame " << kMenu + 22 + i << " moved id=1 " << Point(160, 150 + 50 * i) << "\n";
            out << "frame " << kMenu + 31 << " ended id=1 " << Point(160, 550) << "\n";
            rowFromTop = H() - 8 - kMenuRow / 2;
        }
        Tap(out, kMenu + 34, 160, H() - rowFromTop);
    }

    std::string RunSession(const std::filesystem::path& sandbox, const std::string& session, int frames, const std::filesystem::path& captures,
                           int every = kEvery)
    {
        const std::filesystem::path file = m_Root / (captures.filename().string() + "-session.txt");
        std::ofstream(file) << session;
        std::filesystem::create_directories(captures);
        return RunInSandbox(sandbox, m_Bundle,
                            "--screen " + std::to_string(S().points[0]) + "x" + std::to_string(S().points[1]) + "@" + std::to_string(S().scale) +
                                (S().tablet ? std::string(" --device-model ") + S().device : std::string()) + " --frames " + std::to_string(frames) +
                                " --verbose --input " + ShellQuoted(file) + " --capture " + ShellQuoted(captures) + " --capture-every " +
                                std::to_string(every),
                            captures.filename().string());
    }
    static void WritePrefs(const std::filesystem::path& sandbox, const std::string& commands)
    {
        std::filesystem::create_directories(sandbox / "Library/Preferences");
        std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json")
            << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"Language\",\"@\",\"en\"]"
            << (commands.empty() ? "" : ",[\"sample.commands\",\"@\",\"" + commands + "\"]") << "]}";
    }

    CapturedFrame Frame(const std::filesystem::path& captures, int index) const { return ReadScreenFrame(captures, index, S()); }
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const { return ScreenPixelAt(frame, S(), x, y); }
    // Pixels of a rectangle that pass `ink`, sampled every half unit.
    template<class Ink>
    int Count(const CapturedFrame& frame, const ViewerRect& r, Ink ink) const { return CountScreenPixels(frame, S(), r, ink); }
    int Light(const CapturedFrame& frame, const ViewerRect& r) const
    {
        return Count(frame, r, [](const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; });
    }

    // The rows a chapter's load logs, in order.
    std::vector<std::string> RowLines(int chapter, const std::string& language, const std::vector<std::string>& ticked = {}) const
    {
        std::vector<std::string> lines;
        for (const auto& section : m_Chapters[size_t(chapter)])
            for (const Entry& e : section)
                lines.push_back("TopicListView: row checklist.entry." + e.id +
                                (std::count(ticked.begin(), ticked.end(), e.id) ? " (ticked): " : " (open): ") + Shown(e.Sentence(language)));
        return lines;
    }
    int EntryCount(int chapter) const
    {
        int count = 0;
        for (const auto& section : m_Chapters[size_t(chapter)])
            count += int(section.size());
        return count;
    }
    std::string ChapterLine(int chapter, const std::string& language, int ticked) const
    {
        return "TopicListView: chapter " + std::to_string(chapter) + " (analytics.progress." + m_ChapterIds[size_t(chapter)] + ") in \"" + language +
               "\": " + std::to_string(m_Chapters[size_t(chapter)].size()) + " sections, " + std::to_string(EntryCount(chapter)) + " entries, " +
               std::to_string(ticked) + " ticked.";
    }
    std::string ProgressLine(const std::string& language, int ticked, int count) const
    {
        return "TopicListView: progress \"" +
               Format(TableText(language == "de" ? m_De : m_En, "checklist.progress"),
                      {std::to_string(ticked), std::to_string(count), std::to_string(Percent(ticked, count))}) +
               "\"";
    }

    // The first section's heading and first entry's row and their neighbours: the heading's ink in
    // its rectangle, the row inside the column (its slate inside its edges, the column's ground
    // outside), the check box's edge, the sentence's ink inside its rectangle and none in the row's
    // margins beside it, the link's ink in its line (the first sentences take at most two lines, the
    // 44 units of their line).
    void ExpectFirstRow(const CapturedFrame& frame, bool ticked, const std::string& when) const
    {
        const ViewerRect tick = TickRect(), sentence = SentenceRect(), link = FirstLinkRect();
        const ViewerRect heading{kColumnInset, H() - kScrollTop - kColumnTop - kHeadingH, W() - 2 * kColumnInset, kHeadingH};
        EXPECT_GT(Light(frame, heading), 60) << when << ": the heading's ink";
        EXPECT_EQ(0, Light(frame, {0, heading.y, kColumnInset - 0.5, heading.h})) << when << ": ink left of the column";
        const double rowTop = FirstEntryTop(), y = rowTop - 2;
        EXPECT_TRUE(NearColour(At(frame, kColumnInset + 1, y), kSlate, 4)) << when << ": " << DescribePixel(At(frame, kColumnInset + 1, y));
        EXPECT_TRUE(NearColour(At(frame, W() - kColumnInset - 1, y), kSlate, 4)) << when << ": " << DescribePixel(At(frame, W() - kColumnInset - 1, y));
        EXPECT_TRUE(NearColour(At(frame, kColumnInset / 2, y), kColumnGround, 4)) << when << ": " << DescribePixel(At(frame, kColumnInset / 2, y));
        EXPECT_TRUE(NearColour(At(frame, W() - kColumnInset / 2, y), kColumnGround, 4)) << when << ": " << DescribePixel(At(frame, W() - kColumnInset / 2, y));
        EXPECT_TRUE(NearColour(At(frame, kColumnInset / 2, rowTop + 1), kColumnGround, 4)) << when << ", the gap above the row";

        const double cx = tick.x + tick.w / 2, cy = tick.y + tick.h / 2;
        EXPECT_TRUE(NearColour(At(frame, cx, cy), ticked ? kTickMark : kSlate, 6)) << when << ", the box's middle: " << DescribePixel(At(frame, cx, cy));
        EXPECT_TRUE(NearColour(At(frame, cx + 12, cy), kBoxEdge, 6)) << when << ", the box's edge: " << DescribePixel(At(frame, cx + 12, cy));
        EXPECT_TRUE(NearColour(At(frame, cx + 18, cy), kSlate, 6)) << when << ", outside the box: " << DescribePixel(At(frame, cx + 18, cy));

        EXPECT_GT(Light(frame, sentence), 150) << when << ": the sentence's ink";
        EXPECT_EQ(0, Light(frame, {sentence.x + sentence.w + 0.5, sentence.y, kSentenceRight - 1, sentence.h})) << when << ": ink right of the sentence";
        EXPECT_EQ(0, Light(frame, {tick.x + tick.w + 0.5, sentence.y, kSentenceLeft - kTickInset - kTick - 1, sentence.h})) << when << ": ink left of it";
        EXPECT_GT(Count(frame, link, [](const uint8_t* p) { return NearColour(p, kLinkInk, 40); }), 20) << when << ": the link's ink";
    }

    std::string m_En, m_De;
    std::vector<std::string> m_ChapterIds;
    std::vector<Chapter> m_Chapters;
    int m_TourRows = 0;
    int m_RowsBefore = 0;
    const Screen* m_Screen = &kPhone;
};

// The phone: the menu's row opens the heart's checklist in English, every row the source's sentence;
// a tick shows in the box and the progress line, untick and tick again leave the saved count at one;
// the lungs' toggle lights and shows the lungs; German, switched while the checklist is open, says
// the German sentences; the first link opens its topic behind the closed checklist; the preferences
// hold the tick and the count, and the next launch (German now) shows the tick.
TEST_F(ChecklistRun, OnThePhoneRowsSayTheSourceTicksAreKeptCountedOnceAndShownAndLinksOpenTheirTopics)
{
    const Entry& first = m_Chapters[0][0][0];
    const Entry& lungsFirst = m_Chapters[1][0][0];
    ASSERT_FALSE(first.topics.empty());
    ASSERT_FALSE(lungsFirst.topics.empty());
    // The language switch comes at the session commands' update 350, once the lungs show (the main
    // scene's updates start before frame 100); the captures read 240 (open), 270 (ticked), 390
    // (the lungs), 450 (German) and 540 (the topic).
    const int tick = 250, untick = 280, retick = 300, lungs = 340, link = 460, frames = 570;
    std::ostringstream session;
    OpenChecklist(session);
    TapCentre(session, tick, TickRect());
    TapCentre(session, untick, TickRect());
    TapCentre(session, retick, TickRect());
    TapCentre(session, lungs, StripRect(1));
    TapCentre(session, link, FirstLinkRect());
    const std::filesystem::path sandbox = m_Root / "phone-sandbox", captures = m_Root / "phone";
    WritePrefs(sandbox, "350 route SessionCommands~SetLanguage~de");
    const std::string log = RunSession(sandbox, session.str(), frames, captures);

    std::vector<std::string> rows = RowLines(0, "en"), lungsEn = RowLines(1, "en"), lungsDe = RowLines(1, "de");
    rows.insert(rows.end(), lungsEn.begin(), lungsEn.end());
    rows.insert(rows.end(), lungsDe.begin(), lungsDe.end());
    EXPECT_EQ(rows, LogLinesStarting(log, {"TopicListView: row "})) << LogTail(log);
    EXPECT_EQ((std::vector<std::string>{ChapterLine(0, "en", 0), ChapterLine(1, "en", 0), ChapterLine(1, "de", 0)}),
              LogLinesStarting(log, {"TopicListView: chapter "}));
    const int heart = EntryCount(0), lung = EntryCount(1);
    EXPECT_EQ((std::vector<std::string>{ProgressLine("en", 0, heart), ProgressLine("en", 1, heart), ProgressLine("en", 0, heart),
                                        ProgressLine("en", 1, heart), ProgressLine("en", 0, lung), ProgressLine("de", 0, lung)}),
              LogLinesStarting(log, {"TopicListView: progress "}));
    const std::string key = "TopicListView: checklist.entry." + first.id;
    EXPECT_EQ((std::vector<std::string>{key + " ticked; saved count 1.", key + " unticked; saved count 1.", key + " ticked; saved count 1."}),
              LogLinesStarting(log, {"TopicListView: checklist.entry."}));
    // German came while the lungs showed, and the link after it.
    const size_t german = log.find("Localizer: language set to de."), opened = log.find("TopicListRow: opening the topic '" + lungsFirst.topics[0] + "'");
    EXPECT_LT(log.find(ChapterLine(1, "en", 0)), german);
    EXPECT_LT(german, log.find(ChapterLine(1, "de", 0)));
    EXPECT_LT(log.find(ChapterLine(1, "de", 0)), opened);
    EXPECT_EQ(1, CountLogLines(log, "TopicScreenHost: opening the topic " + lungsFirst.topics[0])) << LogTail(log);
    // Every entry's topics are in its section, and the first tick read the total count (the
    // entries of every chapter) without a fault.
    EXPECT_EQ(0, CountLogLinesStarting(log, "TopicListView: the topic '")) << LogTail(log);
    EXPECT_EQ(0, CountLogLinesStarting(log, "TopicListView: the total count")) << LogTail(log);
    EXPECT_EQ(std::to_string(heart + lung), std::regex_replace(Source("Checklist/TotalCount.txt"), std::regex("\\s+"), ""));

    const CapturedFrame open = Frame(captures, 240), ticked = Frame(captures, 270), lungsShown = Frame(captures, 390), topic = Frame(captures, 540);
    ASSERT_TRUE(open.read && ticked.read && lungsShown.read && topic.read);
    ExpectFirstRow(open, false, "open");
    ExpectFirstRow(ticked, true, "ticked");
    ExpectFirstRow(lungsShown, false, "the lungs");
    EXPECT_GT(Light(open, {kTextInset, H() - kTitleTop - kTitleH, W() - 2 * kTextInset, kTitleH}), 100) << "the title's ink";
    EXPECT_GT(Light(open, {kTextInset, H() - kProgressTop - kProgressH, W() - 2 * kTextInset, kProgressH}), 60) << "the progress line's ink";
    const ViewerRect heartToggle = StripRect(0), lungsToggle = StripRect(1);
    EXPECT_TRUE(NearColour(At(open, heartToggle.x + 4, heartToggle.y + kMarkH / 2), kStripOn, 6)) << "the heart's mark";
    EXPECT_TRUE(NearColour(At(open, lungsToggle.x + 4, lungsToggle.y + kMarkH / 2), kStripOff, 6)) << "the lungs' mark is off";
    EXPECT_TRUE(NearColour(At(lungsShown, lungsToggle.x + 4, lungsToggle.y + kMarkH / 2), kStripOn, 6)) << "the lungs' mark";
    EXPECT_TRUE(NearColour(At(lungsShown, heartToggle.x + 4, heartToggle.y + kMarkH / 2), kStripOff, 6)) << "the heart's mark is off";
    // The topic's screen, not the checklist's rows, after the link.
    EXPECT_FALSE(NearColour(At(topic, kColumnInset / 2, FirstEntryTop() - 2), kColumnGround, 4) &&
                 NearColour(At(topic, kColumnInset + 1, FirstEntryTop() - 2), kSlate, 4))
        << "the checklist still covers the screen";

    const std::string prefs = ReadTextFile(sandbox / "Library/Preferences/zolva.userdefaults.json");
    EXPECT_NE(std::string::npos, prefs.find("[\"checklist.entry." + first.id + "\",\"i\",1]")) << prefs;
    EXPECT_NE(std::string::npos, prefs.find("[\"checklist.savedCount\",\"i\",1]")) << prefs;

    // The next launch, with the same sandbox: the heart's rows in German, the first ticked.
    std::ostringstream again;
    OpenChecklist(again);
    const std::filesystem::path capturesAgain = m_Root / "phone-again";
    const std::string logAgain = RunSession(sandbox, again.str(), 240, capturesAgain, 240);
    EXPECT_EQ(RowLines(0, "de", {first.id}), LogLinesStarting(logAgain, {"TopicListView: row "})) << LogTail(logAgain);
    EXPECT_EQ(1, CountLogLines(logAgain, ProgressLine("de", 1, heart)));
    const CapturedFrame shown = Frame(capturesAgain, 240);
    ASSERT_TRUE(shown.read);
    ExpectFirstRow(shown, true, "the next launch");
}

// The tablet: the same screen at the tablet's scale, its rows the source's, a tick shown (one
// capture, the frame's pixels are the costly part here).
TEST_F(ChecklistRun, OnTheTabletTheRowsSayTheSourceAndATickShows)
{
    m_Screen = &kTablet;
    std::ostringstream session;
    OpenChecklist(session);
    TapCentre(session, 215, TickRect());
    const std::filesystem::path sandbox = m_Root / "tablet-sandbox", captures = m_Root / "tablet";
    WritePrefs(sandbox, "");
    const std::string log = RunSession(sandbox, session.str(), 240, captures, 240);
    EXPECT_EQ(RowLines(0, "en"), LogLinesStarting(log, {"TopicListView: row "})) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, ProgressLine("en", 1, EntryCount(0))));
    const CapturedFrame ticked = Frame(captures, 240);
    ASSERT_TRUE(ticked.read);
    ExpectFirstRow(ticked, true, "ticked");
}
}
