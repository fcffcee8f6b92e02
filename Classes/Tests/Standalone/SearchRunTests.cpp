// The Topics tab's search in the running app, on the phone: words and a phrase typed through the
// touch keyboard list their topics under their section headings in the catalogue's order (the
// expected rows are worked out here from the word index and the catalogue's sources), in English
// and in German after a switch through the language list; an empty and a 10,000-character query
// do no harm. Also the menu's tour and new-topic badge, the about page's scrolling text, and the
// lessons' content packages loading at every start.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace SearchRunTests
{
// The phone: 375 x 667 points at scale 2, where one canvas unit is one point.
constexpr int kWide = 375, kHigh = 667, kScale = 2;
// The main screen's numbers (level2.txt): the navigation bar (44 along the top), the tab bar (49
// along the bottom, the Topics tab right of its middle), the search field (44 tall, 4 below the
// bar's top, 8 in from the sides), the list below the 52-unit search bar (rows 56 tall, 1 apart)
// and above the 88-unit chapter strip.
constexpr double kNavBar = 44, kTabBar = 49, kSearchBar = 52, kRowStep = 57, kChapterStrip = 88;
constexpr double kFieldY = kNavBar + 4 + 22;
constexpr int kHeadingRow[3] = {51, 61, 77};
constexpr int kEntryRow[3] = {41, 46, 59};
constexpr int kListBackground[3] = {33, 38, 48};
constexpr int kTourPanel[3] = {26, 38, 56};
constexpr int kBadge[3] = {217, 51, 51};
constexpr int kAboutPage[3] = {31, 36, 46};

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 4) { return NearColour(p, c, tolerance); }

// ---- what a query should find, from the sources ----

std::string Attribute(const std::string& element, const std::string& name)
{
    std::smatch match;
    if (std::regex_search(element, match, std::regex("\\s" + name + "=\"([^\"]*)\"")))
        return match[1];
    return "";
}

// The catalogue's first list as the app names its rows: a section's heading "<id> <title>", its
// topics "<section>.<n> <title>" numbered from 1 within the section.
struct CatalogueRow
{
    bool heading;
    std::string id, name;
};

std::vector<CatalogueRow> ReadCatalogue(const std::string& xml, const std::string& language)
{
    std::vector<CatalogueRow> rows;
    std::string section;
    int number = 0;
    const std::regex element("<(section|topic)\\s[^>]*>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it)
    {
        const std::string text = it->str();
        const std::string title = Attribute(text, "title_" + language);
        if ((*it)[1] == "section")
        {
            section = Attribute(text, "id");
            number = 0;
            rows.push_back({true, section, section + " " + title});
        }
        else
            rows.push_back({false, Attribute(text, "id"), section + "." + std::to_string(++number) + " " + title});
    }
    return rows;
}

// The word index: each word with its (position, topic) pairs.
using WordIndex = std::map<std::string, std::vector<std::pair<int, std::string>>>;

WordIndex ReadWords(const std::string& xml)
{
    WordIndex words;
    const std::regex word("<w n=\"([^\"]*)\">(.*?)</w>"), item("<t p=\"([0-9]+)\">([^<]*)</t>");
    for (auto w = std::sregex_iterator(xml.begin(), xml.end(), word); w != std::sregex_iterator(); ++w)
    {
        const std::string items = (*w)[2];
        for (auto t = std::sregex_iterator(items.begin(), items.end(), item); t != std::sregex_iterator(); ++t)
            words[(*w)[1]].push_back({std::stoi((*t)[1]), (*t)[2]});
    }
    return words;
}

// The topics of a lower-case query without punctuation: one word by prefix; a phrase with its
// first and middle words whole, at consecutive positions, and its last word by prefix.
std::set<std::string> Find(const WordIndex& words, const std::string& query)
{
    std::vector<std::string> parts;
    std::istringstream in(query);
    for (std::string part; in >> part;)
        parts.push_back(part);
    std::set<std::string> found;
    if (parts.empty())
        return found;
    auto prefixed = [&](const std::string& prefix) {
        std::vector<std::pair<int, std::string>> pairs;
        for (const auto& [word, items] : words)
            if (word.compare(0, prefix.size(), prefix) == 0)
                pairs.insert(pairs.end(), items.begin(), items.end());
        return pairs;
    };
    if (parts.size() == 1)
    {
        for (const auto& [position, id] : prefixed(parts[0]))
            found.insert(id);
        return found;
    }
    const auto first = words.find(parts[0]);
    if (first == words.end())
        return found;
    for (const auto& [start, id] : first->second)
    {
        bool all = true;
        for (size_t i = 1; i + 1 < parts.size() && all; ++i)
        {
            const auto middle = words.find(parts[i]);
            all = middle != words.end() &&
                  std::find(middle->second.begin(), middle->second.end(), std::make_pair(start + int(i), id)) != middle->second.end();
        }
        const auto last = prefixed(parts.back());
        if (all && std::find(last.begin(), last.end(), std::make_pair(start + int(parts.size()) - 1, id)) != last.end())
            found.insert(id);
    }
    return found;
}

// The rows a query should show: the found topics in the catalogue's order, each section's heading
// before its first hit; as the list logs them (headings in brackets, " | " between).
std::vector<CatalogueRow> ExpectedRows(const std::vector<CatalogueRow>& catalogue, const std::set<std::string>& found)
{
    std::vector<CatalogueRow> rows;
    const CatalogueRow* heading = nullptr;
    bool headed = false;
    for (const CatalogueRow& row : catalogue)
    {
        if (row.heading)
        {
            heading = &row;
            headed = false;
            continue;
        }
        if (found.count(row.id) == 0)
            continue;
        if (!headed && heading != nullptr)
            rows.push_back(*heading);
        headed = true;
        rows.push_back(row);
    }
    return rows;
}

std::string SearchLine(const std::string& query, const std::vector<CatalogueRow>& rows)
{
    if (rows.empty())
        return "ListView: the search \"" + query + "\" finds nothing.";
    std::string line = "ListView: the search \"" + query + "\" shows " + std::to_string(rows.size()) + " rows: ";
    for (size_t i = 0; i < rows.size(); ++i)
        line += (i > 0 ? " | " : "") + (rows[i].heading ? "[" + rows[i].name + "]" : rows[i].name);
    return line;
}

// The menu's rows (level2.txt): the tour's buttons from 48 below the page's top, 44 tall and 4
// apart, in the index's order; the about row 96 below the top, after the buttons and 4 more.
// ---- the runs ----

class SearchRun : public AppBundleRun
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the app's sources");
        if (IsSkipped())
            return;
    }

    std::string Source(const std::string& relative) const { return ReadTextFile(m_Source / "SampleData/App" / relative); }

    // A tap at a point of the phone (points from the upper left).
    static void Tap(std::ostream& out, int frame, double x, double y)
    {
        out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\n";
        out << "frame " << frame + 4 << " ended id=1 x=" << x << " y=" << y << "\n";
    }
    static void Type(std::ostream& out, int frame, const std::string& text) { out << "frame " << frame << " keyboard text=" << text << "\n"; }
    static void TapTopicsTab(std::ostream& out, int frame) { Tap(out, frame, kWide * 0.45, kHigh - kTabBar / 2); }

    // The player on the phone with the session, capturing every 30th frame; the preferences hold
    // the closed tour and `entries` (JSON triples).
    std::string RunPhone(const std::string& name, const std::string& session, int frames, const std::vector<std::string>& entries = {})
    {
        const std::filesystem::path sandbox = m_Root / (name + "-sandbox");
        std::filesystem::create_directories(sandbox / "Library/Preferences");
        std::ofstream prefs(sandbox / "Library/Preferences/zolva.userdefaults.json");
        prefs << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0]";
        for (const std::string& entry : entries)
            prefs << "," << entry;
        prefs << "]}";
        prefs.close();
        const std::filesystem::path sessionFile = m_Root / (name + "-session.txt");
        std::ofstream(sessionFile) << session;
        m_Captures = m_Root / (name + "-captures");
        return RunInSandbox(sandbox, m_Bundle,
                            " --screen " + std::to_string(kWide) + "x" + std::to_string(kHigh) + "@" + std::to_string(kScale) + " --frames " +
                                std::to_string(frames) + " --verbose --input " + ShellQuoted(sessionFile) + " --capture " + ShellQuoted(m_Captures) +
                                " --capture-every 30",
                            name);
    }

    CapturedFrame Frame(int index) const
    {
        CapturedFrame frame = ReadCapturedFrame(m_Captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        if (frame.read)
        {
            EXPECT_EQ(kWide * kScale, frame.width);
        }
        return frame;
    }
    // A point of the phone (points from the upper left) as a pixel of a capture.
    static const uint8_t* At(const CapturedFrame& frame, double x, double y)
    {
        return frame.Pixel(std::clamp(int(x * kScale), 0, frame.width - 1), std::clamp(int(y * kScale), 0, frame.height - 1));
    }

    // The list shows the rows: a heading's slate or a topic's for each, probed just below its top
    // edge, clear of its text; below the last one the list's own backdrop.
    void ExpectListRows(const CapturedFrame& frame, const std::vector<CatalogueRow>& rows, const std::string& when) const
    {
        const double top = kNavBar + kSearchBar, bottom = kHigh - kTabBar - kChapterStrip;
        size_t i = 0;
        for (; i < rows.size() && top + (i + 1) * kRowStep <= bottom; ++i)
        {
            const uint8_t* p = At(frame, kWide * 0.55, top + i * kRowStep + 3);
            EXPECT_TRUE(Near(p, rows[i].heading ? kHeadingRow : kEntryRow)) << when << ", row " << i << " (" << rows[i].name << "): " << DescribePixel(p);
        }
        if (top + (i + 1) * kRowStep <= bottom)
        {
            const uint8_t* p = At(frame, kWide * 0.55, top + i * kRowStep + 3);
            EXPECT_TRUE(Near(p, kListBackground)) << when << ", below the last row: " << DescribePixel(p);
        }
    }

    std::filesystem::path m_Captures;
};

// "heart", "lung" and the phrase "great vessels" typed into the Topics tab's field: each lists
// the topics the English index finds, under their headings in the catalogue's order, in the log's
// line of the list and on the screen. An empty text shows the whole catalogue again, and a query
// of 10,000 characters (a phrase whose words never follow each other) finds nothing: no crash.
TEST_F(SearchRun, WordsAndAPhraseListTheirTopicsUnderTheirHeadingsAndEmptyOrHugeQueriesDoNoHarm)
{
    const std::vector<CatalogueRow> catalogue = ReadCatalogue(Source("Catalog/catalog.xml"), "en");
    const WordIndex words = ReadWords(Source("Search/words_en.xml"));
    ASSERT_GE(catalogue.size(), 14u);
    ASSERT_FALSE(words.empty());
    std::string huge;
    while (huge.size() < 10000)
        huge += "heart ";
    huge.resize(10000);

    std::ostringstream session;
    TapTopicsTab(session, 300);
    Tap(session, 330, kWide / 2.0, kFieldY);
    Type(session, 340, "heart");
    Type(session, 370, "lung");
    Type(session, 400, "great vessels");
    Type(session, 430, "");
    session << "frame 460 keyboard done\n";
    // The session's lines are at most 4,096 bytes: the long query reaches the list's Search
    // through the message router, well after the empty search (the commands' updates count from
    // the main scene's load).
    const std::string log =
        RunPhone("english", session.str(), 600, {"[\"sample.commands\",\"@\",\"380 route TopicListContent~Search~" + huge + "\"]"});

    struct Case
    {
        std::string query;
        int frame;
        size_t atLeast;    // the rows the sources give
    };
    for (const Case& c : {Case{"heart", 360, 4}, Case{"lung", 390, 4}, Case{"great vessels", 420, 2}})
    {
        const std::vector<CatalogueRow> rows = ExpectedRows(catalogue, Find(words, c.query));
        ASSERT_GE(rows.size(), c.atLeast) << c.query << ": the index finds topics for it";
        EXPECT_EQ(1, CountLogLines(log, SearchLine(c.query, rows))) << SearchLine(c.query, rows) << "\n" << LogTail(log);
        const CapturedFrame frame = Frame(c.frame);
        if (frame.read)
            ExpectListRows(frame, rows, c.query);
    }
    EXPECT_EQ(1, CountLogLines(log, "ListView: the search \"\" is empty; the whole catalogue shows (" + std::to_string(catalogue.size()) + " rows).")) << LogTail(log);
    const CapturedFrame all = Frame(450);
    if (all.read)
        ExpectListRows(all, catalogue, "the empty search");

    // The lessons' content packages (every bundle source's name) load through the manager in
    // the run, after the platform's manifest.
    int packages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_Source / "SampleData/App/Bundles"))
    {
        const std::string text = ReadTextFile(entry.path());
        std::smatch name;
        if (entry.path().string().find(".bundle.txt") == std::string::npos || !std::regex_search(text, name, std::regex("\\nname = ([^\\n]+)")))
            continue;
        ++packages;
        EXPECT_EQ(1, CountLogLines(log, "[AssetBundleManager] " + name[1].str() + " is loaded.")) << name[1] << "\n" << LogTail(log);
    }
    EXPECT_GE(packages, 2);
    EXPECT_EQ(1, CountLogLines(log, "BundleStartup: the manifest lists " + std::to_string(packages) + " content packages."));

    ASSERT_TRUE(ExpectedRows(catalogue, Find(words, huge)).empty());
    EXPECT_EQ(1, CountLogLines(log, "ListView: the search \"" + huge.substr(0, 40) + "...\" (10000 bytes) finds nothing.")) << LogTail(log);
    const CapturedFrame none = Frame(570);
    if (none.read)
        ExpectListRows(none, {}, "the huge query");
}

// "Herz" after switching to German through the menu's language list finds the German index's
// topics under the German headings; the field had searched "heart" in English before the switch,
// so the index read then is replaced by the new language's.
TEST_F(SearchRun, HerzAfterSwitchingToGermanListsTheGermanIndexsTopics)
{
    const std::vector<CatalogueRow> catalogueEn = ReadCatalogue(Source("Catalog/catalog.xml"), "en");
    const std::vector<CatalogueRow> catalogueDe = ReadCatalogue(Source("Catalog/catalog.xml"), "de");
    const WordIndex en = ReadWords(Source("Search/words_en.xml")), de = ReadWords(Source("Search/words_de.xml"));
    const std::vector<CatalogueRow> herz = ExpectedRows(catalogueDe, Find(de, "herz"));
    ASSERT_GE(herz.size(), 4u);
    ASSERT_TRUE(Find(en, "herz").empty()) << "the English index has no such word, so only the German one finds it";

    // The menu's rows (level2.txt): its language row 336 below the page's top, after the tour's
    // buttons (44 each, 4 apart, and 4 after them); the language list's Deutsch row (the third,
    // after the back row and English, 44 each from 52 below the content's top) and its close
    // button (104 x 44, 8 in from the right).
    const int topics = ShownTourTopics(Source("Onboarding/TopicIndex.xml"));
    const double languageRowY = 336 + topics * 44 + (topics - 1) * 4 + 4 + 22;
    std::ostringstream session;
    TapTopicsTab(session, 300);
    Tap(session, 330, kWide / 2.0, kFieldY);
    Type(session, 340, "heart");
    session << "frame 350 keyboard done\n";
    Tap(session, 380, 22, kNavBar / 2);
    Tap(session, 420, 160, languageRowY);
    Tap(session, 470, kWide / 2.0, kNavBar + 52 + 2 * 44 + 22);
    Tap(session, 510, kWide - 8 - 52, kNavBar + 22);
    Tap(session, 540, kWide / 2.0, kFieldY);
    Type(session, 550, "Herz");
    session << "frame 580 keyboard done\n";
    const std::string log = RunPhone("german", session.str(), 600, {"[\"Language\",\"@\",\"en\"]"});

    EXPECT_EQ(1, CountLogLines(log, SearchLine("heart", ExpectedRows(catalogueEn, Find(en, "heart"))))) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "Localizer: language set to de.")) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, SearchLine("Herz", herz))) << SearchLine("Herz", herz) << "\n" << LogTail(log);
    const CapturedFrame frame = Frame(570);
    if (frame.read)
        ExpectListRows(frame, herz, "Herz");
}

// The badge on the menu button counts the tour's topics marked new: the two the tour marks at
// start ("model" and "quiz") unless finished (the test's preferences finish "quiz"). The menu
// opens, its about page scrolls its text up to its last line with a drag, and back on the main
// page the "model" button opens that tour over the screen and clears its mark: the badge goes.
TEST_F(SearchRun, TheMenuOpensTheTourTheBadgeCountsUnfinishedTopicsAndTheAboutTextScrolls)
{
    std::vector<std::string> ids;
    const int topics = ShownTourTopics(Source("Onboarding/TopicIndex.xml"), &ids);
    const auto model = std::find(ids.begin(), ids.end(), "model");
    ASSERT_NE(ids.end(), model) << "the index shows the model tour";
    const std::set<std::string> finished = {"quiz"};
    int expected = 0;
    for (const char* marked : {"model", "quiz"})
        expected += std::count(ids.begin(), ids.end(), marked) > 0 && finished.count(marked) == 0 ? 1 : 0;
    ASSERT_GE(expected, 1);

    const double shift = topics * 44 + (topics - 1) * 4 + 4;
    const double aboutY = 96 + shift + 22, modelY = 48 + (model - ids.begin()) * 48 + 22;
    // The about page: the text's scroll view from 92 below the page's top to 100 above its
    // bottom (the link and the licence toggle, 44 each, stand under it), the sheet 320 wide.
    const double viewTop = 92, viewBottom = kHigh - 100, sheetW = 320;
    const int dragFrom = static_cast<int>(viewBottom) - 10;
    std::ostringstream session;
    Tap(session, 300, 22, kNavBar / 2);
    Tap(session, 330, 160, aboutY);
    session << "frame 370 began id=1 x=160 y=" << dragFrom << "\n";
    for (int i = 1; i <= 8; ++i)
        session << "frame " << 370 + i << " moved id=1 x=160 y=" << dragFrom - 50 * i << "\n";
    session << "frame 380 ended id=1 x=160 y=" << dragFrom - 400 << "\n";
    Tap(session, 430, 56, 24);
    Tap(session, 460, 160, modelY);
    const std::string log = RunPhone("menu", session.str(), 570, {"[\"onboarding.unseen.quiz\",\"i\",0]"});

    // The badge's count, then none once the model tour is opened from the menu.
    const std::vector<std::string> counts = LogLinesStarting(log, {"NewTopicBadge: "});
    ASSERT_FALSE(counts.empty()) << LogTail(log);
    const std::string count = "NewTopicBadge: " + std::to_string(expected) + (expected == 1 ? " new topic" : " new topics");
    const auto at = std::find(counts.begin(), counts.end(), count);
    EXPECT_NE(counts.end(), at) << count << "\n" << LogTail(log);
    EXPECT_EQ("NewTopicBadge: " + std::to_string(expected - 1) + (expected - 1 == 1 ? " new topic" : " new topics"), counts.back());
    const CapturedFrame before = Frame(270);
    if (before.read)
    {
        // Its red beside the count's digit: the badge is 23 units square round (32, 11).
        EXPECT_TRUE(Near(At(before, 32 - 8, 11 + 7), kBadge, 8)) << "the badge on the menu button: " << DescribePixel(At(before, 32 - 8, 11 + 7));
    }

    // The about text: ink reaches the view's bottom before the drag (the text goes on below it);
    // after it the text has moved and its last line stands clear of the bottom, with the page's
    // colour in the 20 units above it.
    const CapturedFrame shown = Frame(360), scrolled = Frame(420);
    ASSERT_TRUE(shown.read && scrolled.read);
    auto inkRows = [&](const CapturedFrame& f, double from, double to) {
        int rows = 0;
        for (double y = from; y < to; y += 0.5)
        {
            bool ink = false;
            for (double x = 16; x < sheetW - 16 && !ink; x += 0.5)
                ink = !Near(At(f, x, y), kAboutPage, 24);
            rows += ink ? 1 : 0;
        }
        return rows;
    };
    EXPECT_GT(inkRows(shown, viewBottom - 24, viewBottom - 1), 0) << "the text runs past the view's bottom";
    EXPECT_EQ(0, inkRows(scrolled, viewBottom - 20, viewBottom - 1)) << "below the last line";
    EXPECT_GT(inkRows(scrolled, viewBottom - 48, viewBottom - 20), 0) << "the last line";
    int moved = 0;
    for (double y = viewTop + 2; y < viewBottom - 2; y += 1)
        for (double x = 16; x < sheetW - 16; x += 1)
        {
            const uint8_t *p = At(shown, x, y), *q = At(scrolled, x, y);
            moved += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
        }
    EXPECT_GT(moved, 500) << "the drag moves the text";

    // The model tour covers the screen (the panel's colour beside its slides).
    const CapturedFrame tour = Frame(540);
    if (tour.read)
    {
        EXPECT_TRUE(Near(At(tour, 12, kHigh / 2.0 + 40), kTourPanel)) << DescribePixel(At(tour, 12, kHigh / 2.0 + 40));
    }
}

// Bad content, in a variant build of the app: a catalogue that gives a topic's id a second time (in
// another section) and a topic whose picture the build does not make. The run keeps going: the
// second topic of the id is left out with one line, and every other topic, the one without its
// picture too, is listed and found ("lung" finds the lungs' picture topic) and opens with a line.
TEST_F(SearchRun, ADuplicateIdIsLeftOutWithALineAndATopicWithoutItsPictureStaysListed)
{
    const std::filesystem::path bundle = m_Root / "variant";
    std::string catalogueText;
    const bool built = BuildAppWithSources(bundle, [&](const std::filesystem::path& sources) {
        const std::filesystem::path catalogue = sources / "Catalog/catalog.xml", settings = sources / "settings.txt";
        std::string text = ReadTextFile(catalogue);
        const std::string anchor = "<topic type=\"sceneview\" id=\"heart_view\"";
        const size_t at = text.find(anchor);
        ASSERT_NE(std::string::npos, at);
        text.insert(at, "<topic type=\"image\" id=\"heart_picture\" title_en=\"The heart once more\" title_de=\"Noch einmal das Herz\" file=\"/heart\"/>\n      ");
        std::ofstream(catalogue, std::ios::binary) << text;
        catalogueText = text;
        std::string lines = ReadTextFile(settings);
        const size_t picture = lines.find("Pictures//lungs =");
        ASSERT_NE(std::string::npos, picture);
        lines.erase(picture, lines.find('\n', picture) + 1 - picture);
        std::ofstream(settings, std::ios::binary) << lines;
    });
    if (!built)
        GTEST_SKIP() << "needs the content builder";
    ASSERT_NE(std::string::npos, catalogueText.find("The heart once more"));
    // The rows the sources give once the second "heart_picture" is left out.
    std::vector<CatalogueRow> catalogue = ReadCatalogue(catalogueText, "en");
    std::set<std::string> seen;
    std::vector<CatalogueRow> kept;
    std::map<std::string, int> numbers;
    std::string section;
    for (const CatalogueRow& row : catalogue)
    {
        if (row.heading)
        {
            section = row.id;
            kept.push_back(row);
            continue;
        }
        if (!seen.insert(row.id).second)
            continue;
        const std::string title = row.name.substr(row.name.find(' ') + 1);
        kept.push_back({false, row.id, section + "." + std::to_string(++numbers[section]) + " " + title});
    }
    const std::vector<CatalogueRow> lung = ExpectedRows(kept, Find(ReadWords(Source("Search/words_en.xml")), "lung"));
    ASSERT_TRUE(std::any_of(lung.begin(), lung.end(), [](const CatalogueRow& row) { return row.id == "lung_picture"; }));

    std::ostringstream session;
    TapTopicsTab(session, 300);
    Tap(session, 330, kWide / 2.0, kFieldY);
    Type(session, 340, "lung");
    Type(session, 370, "");
    session << "frame 380 keyboard done\n";
    // Well after the searches (the commands' updates count from the main scene's load), the topic
    // without its picture is opened through the session commands.
    const std::filesystem::path sandbox = m_Root / "variant-sandbox", sessionFile = m_Root / "variant-session.txt";
    std::filesystem::create_directories(sandbox / "Library/Preferences");
    std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json")
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"sample.commands\",\"@\",\"330 route SessionCommands~OpenTopic~lung_picture\"]]}";
    std::ofstream(sessionFile) << session.str();
    m_Captures = m_Root / "variant-captures";
    const std::string log = RunInSandbox(sandbox, bundle,
                                         " --screen 375x667@2 --frames 600 --verbose --input " + ShellQuoted(sessionFile) + " --capture " +
                                             ShellQuoted(m_Captures) + " --capture-every 30",
                                         "variant");
    EXPECT_EQ(1, CountLogLines(log, "Image topic: there is no picture \"Pictures//lungs\"; the topic opens without one.")) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "Topic table: the topic id \"heart_picture\" is given twice; the second topic is left out.")) << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, SearchLine("lung", lung))) << SearchLine("lung", lung) << "\n" << LogTail(log);
    EXPECT_EQ(1, CountLogLines(log, "ListView: the search \"\" is empty; the whole catalogue shows (" + std::to_string(kept.size()) + " rows).")) << LogTail(log);
    const CapturedFrame frame = Frame(360), all = Frame(390);
    if (frame.read)
        ExpectListRows(frame, lung, "lung");
    if (all.read)
        ExpectListRows(all, kept, "the whole catalogue");
}
}
