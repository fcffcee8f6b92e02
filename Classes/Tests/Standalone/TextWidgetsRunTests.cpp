// The app's localised text widgets as a person meets them, the player run as its own program on a
// build of the app's sources, on a phone's screen and a tablet's. A scripted session opens the main
// menu (its three links underlined, the other rows not), the about page (its website link
// underlined; the licence toggle's label underlined and white only while the toggle is on, the
// licence page shown meanwhile), and on the phone the language list, whose rows show each
// language's name in the colour of the scene's colour settings and, in German, at the German
// override's size; a tap on the German row switches the language, and the menu opened again
// shows the German links underlined, each as wide as the font sets the table's text.
//
// The test's build adds one underlined text to the canvas whose text is typed into the scene: a
// word of m's that fills its first line, then " ; nnnnn". Each displayed line has its underline, the
// second one line height below the first. The language switch raises the display setting, which
// sets the text again; the German rules, under which ";" may not begin a line, move it to the next
// line together with the space before it, so after the switch the semicolon stands one space
// further right than before it.
//
// The frames are read against what this file works out: rectangles from the scene's lines, and
// widths, advances and line heights from the font file.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Classes/Tests/MovieRunSupport.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// ---- the scene's numbers ----

using WidgetRect = SceneRect;

using WidgetObject = SceneWidget;

// A colour of a script line: `"field": {"r": .., "g": .., "b": ..}` on the line that adds
// `component` to `object`, in 0..255.
struct WidgetColour
{
    double r = 0, g = 0, b = 0;
};
WidgetColour SceneColour(const std::string& scene, const std::string& object, const std::string& component, const std::string& field)
{
    const std::array<double, 3> c = SceneColourField(SceneComponentLine(scene, object, component), field);
    if (c[0] < 0)
    {
        ADD_FAILURE() << "level2.txt gives no colour " << field << " for " << object << " " << component;
        return {};
    }
    return {c[0] * 255, c[1] * 255, c[2] * 255};
}

// A whole number of a script line (`"field": n`).
int SceneWhole(const std::string& scene, const std::string& object, const std::string& component, const std::string& field)
{
    const double value = SceneNumberField(SceneComponentLine(scene, object, component), field);
    if (std::isnan(value))
        ADD_FAILURE() << "level2.txt gives no " << field << " for " << object << " " << component;
    return std::isnan(value) ? 0 : static_cast<int>(value);
}

// ---- the font ----

// The advance of a text in DejaVu Sans at `pixels` (unhinted), in pixels; and the face's line
// height there (its ascent and descent, the line gap included). -1 when the font cannot be read.
struct FontNumbers
{
    double advance = -1, lineHeight = -1;
};
FontNumbers FontNumbersOf(const std::string& text, int pixels)
{
    FontNumbers out;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return out;
    FT_Face face = nullptr;
    if (FT_New_Face(library, ContentBuilder::kDejaVuSansPath, 0, &face) == 0 && FT_Set_Char_Size(face, 0, pixels * 64, 72, 72) == 0)
    {
        double pen = 0;
        bool ok = true;
        for (const char c : text)
            ok = ok && FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_HINTING) == 0 && (pen += face->glyph->metrics.horiAdvance / 64.0, true);
        if (ok)
            out = {pen, double(face->height) * pixels / face->units_per_EM};
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

// ---- the screens ----

struct WidgetScreen
{
    const char* name;
    int pointsWide, pointsHigh, pointScale;
    const char* deviceModel;    // nullptr: the default phone
    bool tablet;
    int Width() const { return pointsWide * pointScale; }
    int Height() const { return pointsHigh * pointScale; }
};
void PrintTo(const WidgetScreen& s, std::ostream* out) { *out << s.name; }

constexpr WidgetScreen kPhone{"phone", 375, 667, 2, nullptr, false};
constexpr WidgetScreen kTablet{"tablet", 1024, 768, 2, "iPad8,1", true};

// The added text: 18 m's, a space, the semicolon, a space and five n's, in the menu's 16-unit font.
constexpr int kBenchMs = 18, kBenchFont = 16;
constexpr double kBenchLeft = 16, kBenchBottom = 100, kBenchHeight = 90;

// The width of the added text's rectangle in units: its first line holds the m's with room to
// spare, but not the space and the semicolon after them (half their advance either way).
double BenchWidth()
{
    const FontNumbers ms = FontNumbersOf(std::string(kBenchMs, 'm'), kBenchFont), tail = FontNumbersOf(" ;", kBenchFont);
    return std::round(ms.advance + tail.advance / 2);
}

class TextWidgetsRun : public AppBundleRun, public testing::WithParamInterface<WidgetScreen>
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the app's sources");
        if (IsSkipped())
            return;
        ASSERT_GT(FontNumbersOf("m", kBenchFont).advance, 0) << "the test reads the font file " << ContentBuilder::kDejaVuSansPath;
        m_Scene = ReadTextFile(m_Source / "SampleData/App/level2.txt");
        m_Objects = ReadSceneWidgets(m_Scene);
        // The menu's main page is a column: the rows after its (empty) topic list move down by one
        // 44-unit button and 4-unit gap per tour topic the index shows, and 4 after the list.
        const std::string index = ReadTextFile(m_Source / "SampleData/App/Onboarding/TopicIndex.xml");
        const int topics = ShownTourTopics(index);
        const double listY = m_Objects.at("MenuTopicList").y, shift = topics * 44 + (topics - 1) * 4 + 4;
        for (auto& [name, o] : m_Objects)
            if (o.parent == "MenuMainPage" && name != "MenuTopicList" && o.y <= listY)
                o.y -= shift;
        // The canvas's screen scale: 2 on a phone whose longer side has 1025 pixels or more; on a
        // tablet 1.5 + the longer side over 2436 pixels (level2.txt's App.ScreenScale).
        const int longer = std::max(GetParam().Width(), GetParam().Height());
        m_Scale = GetParam().tablet ? 1.5 + longer / 2436.0 : 2;
        m_Objects["TextBench"] = {"AppCanvas", kBenchLeft, kBenchBottom + kBenchHeight / 2, {0, 0}, {0, 0}, {0, 0.5}, {BenchWidth(), kBenchHeight}};
    }

    WidgetRect RectOf(const std::string& name) const
    {
        return SceneWidgetRect(m_Objects, name, "AppCanvas", GetParam().Width() / m_Scale, GetParam().Height() / m_Scale);
    }

    // The middle of a rectangle as a point of the session (y down).
    std::pair<double, double> Centre(const WidgetRect& r) const
    {
        const double perUnit = m_Scale / GetParam().pointScale;
        return {(r.x + r.w / 2) * perUnit, (GetParam().Height() / m_Scale - r.y - r.h / 2) * perUnit};
    }

    // A rectangle in pixels: left, top row, right and bottom row (exclusive).
    using Box = PixelBox;
    Box Pixels(const WidgetRect& r) const { return ScenePixelBox(r, m_Scale, GetParam().Height()); }

    std::string m_Scene;
    std::map<std::string, WidgetObject> m_Objects;
    double m_Scale = 1;
};

// ---- the frames ----

// Light text on the dark rows and sheets: a pixel whose blue is at least 60% of the way from the
// background's to full (the coverage at which the font's own glyph edges are counted).
struct InkTest
{
    WidgetColour background;
    bool operator()(const uint8_t* p) const { return p[2] >= background.b + 0.6 * (255 - background.b); }
};

// The underlines of a box: rows whose longest unbroken run of text pixels is at least `minRun`
// long (a glyph's own runs are at most about one font size: letters have gaps between them),
// grouped where they touch, top to bottom, each with the run of its longest row; and the columns
// of the other text pixels.
struct Underline
{
    int top, bottom, left, right;
};
struct TextRows
{
    int left = 1 << 30, right = -1;    // the text's columns, the underlines left out
    std::vector<Underline> underlines;
};
TextRows ReadTextRows(const CapturedFrame& f, int left, int top, int right, int bottom, const InkTest& ink, int minRun)
{
    TextRows out;
    left = std::max(0, left), top = std::max(0, top), right = std::min(f.width, right), bottom = std::min(f.height, bottom);
    for (int y = top; y < bottom; ++y)
    {
        int best = 0, bestFirst = -1, runFirst = -1, rowFirst = -1, rowLast = -1;
        for (int x = left; x <= right; ++x)
        {
            const bool on = x < right && ink(f.Pixel(x, y));
            if (on)
            {
                runFirst = runFirst < 0 ? x : runFirst;
                rowFirst = rowFirst < 0 ? x : rowFirst;
                rowLast = x;
            }
            else if (runFirst >= 0)
            {
                if (x - runFirst > best)
                    best = x - runFirst, bestFirst = runFirst;
                runFirst = -1;
            }
        }
        if (best < minRun)
        {
            if (rowFirst >= 0)
                out.left = std::min(out.left, rowFirst), out.right = std::max(out.right, rowLast);
            continue;
        }
        if (!out.underlines.empty() && out.underlines.back().bottom == y - 1)
        {
            Underline& u = out.underlines.back();
            u.bottom = y;
            if (best > u.right - u.left + 1)
                u.left = bestFirst, u.right = bestFirst + best - 1;
        }
        else
            out.underlines.push_back({y, y, bestFirst, bestFirst + best - 1});
    }
    return out;
}

// The pixels of a box within `tolerance` of a colour (0..255).
int CountNear(const CapturedFrame& f, int left, int top, int right, int bottom, WidgetColour c, double tolerance)
{
    int count = 0;
    for (int y = std::max(0, top); y < std::min(f.height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(f.width, right); ++x)
        {
            const uint8_t* p = f.Pixel(x, y);
            count += std::fabs(p[0] - c.r) <= tolerance && std::fabs(p[1] - c.g) <= tolerance && std::fabs(p[2] - c.b) <= tolerance;
        }
    return count;
}

TEST_P(TextWidgetsRun, LinksAreUnderlinedTheToggleUnderlinesWhileOnAndTheRowsAndTheBrokenLinesFollowTheLanguage)
{
    const WidgetScreen& screen = GetParam();
    const bool languageSteps = !screen.tablet;
    const double width = BenchWidth();
    const fs::path bundle = SharedAppBuild("bench", [&](const fs::path& sources) {
        std::string scene = ReadTextFile(sources / "level2.txt");
        const std::string before = "\n# == quizzes ==\n";
        const size_t at = scene.find(before);
        ASSERT_NE(std::string::npos, at);
        std::ostringstream bench;
        bench << "\nTextBench AppCanvas " << kBenchLeft << " " << kBenchBottom + kBenchHeight / 2 << " 0 anchorMin=0,0 anchorMax=0,0 pivot=0,0.5 sizeDelta=" << width << ","
              << kBenchHeight << "\n"
              << "= TextBench CanvasRenderer\n"
              << "+ TextBench App.UnderlinedText {\"m_Color\": {\"r\": 1, \"g\": 1, \"b\": 1, \"a\": 1}, \"m_Text\": \"" << std::string(kBenchMs, 'm')
              << " ; nnnnn\", \"m_RaycastTarget\": false, \"m_FontData\": {\"m_Font\": {\"$asset\": \"MenuSans\"}, \"m_FontSize\": " << kBenchFont
              << ", \"m_Alignment\": 3, \"m_HorizontalOverflow\": 0, \"m_VerticalOverflow\": 1}, \"translateText\": false, \"underline\": true}\n";
        scene.insert(at, bench.str());
        std::ofstream(sources / "level2.txt") << scene;
    });
    ASSERT_FALSE(bundle.empty());

    // The taps, each on the middle of its control, which is a tap target of 44 x 44 points: one
    // every 30 frames from frame 130 (the main scene shows from 78), each read 20 frames later
    // (the menu's moves are over by then), so every 30th frame is kept.
    const int start = 130, step = 30;
    std::vector<std::pair<double, double>> taps;
    const double pointsPerUnit = m_Scale / screen.pointScale;
    auto tap = [&](const WidgetRect& r, const std::string& name) {
        EXPECT_GE(r.w * pointsPerUnit, 44 - 1e-9) << name;
        EXPECT_GE(r.h * pointsPerUnit, 44 - 1e-9) << name;
        taps.push_back(Centre(r));
    };
    tap(RectOf("MenuButton"), "MenuButton");                    // 0: the main page
    tap(RectOf("MenuAbout"), "MenuAbout");                      // 1: the about page
    tap(RectOf("AboutLicenceToggle"), "AboutLicenceToggle");    // 2: on
    tap(RectOf("AboutLicenceToggle"), "AboutLicenceToggle");    // 3: off
    // The language rows: one per offered language, each as tall as the list's row height, in the
    // order of the settings, below the back row.
    const std::string settings = ReadTextFile(m_Source / "SampleData/App/settings.txt");
    ASSERT_NE(std::string::npos, settings.find("\nlanguages = en, de\n")) << "the rows this test reads";
    const int rowHeight = SceneWhole(m_Scene, "LanguageList", "App.LanguageList", "rowHeight");
    auto languageRow = [&](int index) {
        const WidgetRect rows = RectOf("LanguageRows");
        return WidgetRect{rows.x, rows.Top() - rowHeight * (index + 1), rows.w, double(rowHeight)};
    };
    if (languageSteps)
    {
        tap(RectOf("MenuAboutBack"), "MenuAboutBack");    // 4: the main page
        tap(RectOf("MenuLanguage"), "MenuLanguage");      // 5: the language list's rows
        tap(languageRow(1), "the German row");            // 6: German
        tap(RectOf("LanguageClose"), "LanguageClose");    // 7: the list closed
        tap(RectOf("MenuButton"), "MenuButton");          // 8: the main page in German
    }
    const int frames = start + int(taps.size() - 1) * step + 21;
    const fs::path session = m_Root / "session.txt";
    {
        std::ofstream out(session);
        for (size_t i = 0; i < taps.size(); ++i)
        {
            const int frame = start + int(i) * step;
            out << "frame " << frame << " began id=1 x=" << taps[i].first << " y=" << taps[i].second << "\n";
            out << "frame " << frame + 2 << " ended id=1 x=" << taps[i].first << " y=" << taps[i].second << "\n";
        }
    }
    const fs::path captures = m_Root / "captures";
    fs::create_directories(captures);
    std::string options = "--screen " + std::to_string(screen.pointsWide) + "x" + std::to_string(screen.pointsHigh) + "@" + std::to_string(screen.pointScale);
    if (screen.deviceModel != nullptr)
        options += std::string(" --device-model ") + screen.deviceModel;
    options += " --frames " + std::to_string(frames) + " --verbose --input " + ShellQuoted(session) + " --capture " + ShellQuoted(captures) + " --capture-every " + std::to_string(step);
    int status = -1;
    const std::string text = Run(bundle, options, "run", &status);
    ASSERT_EQ(0, status) << LogTail(text);
    EXPECT_EQ(std::string::npos, text.find("Exception")) << LogTail(text);
    auto after = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), start + index * step + 20);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        EXPECT_EQ(screen.Width(), frame.width);
        return frame;
    };

    const WidgetColour row = SceneColour(m_Scene, "MenuWebsite", "ZolvaEngine.UI.Image", "m_Color");
    // An underline is a run of 1.8 font sizes at least (the labels' and the added text's are all
    // longer); no glyph of the 16-unit font, nor two that touch, reaches that.
    const int minRun = int(std::ceil(1.8 * 16 * m_Scale));
    // A label's underlines: inside its rectangle, spanning its text, below its middle. The quad
    // runs from the first glyph's box to the last one's and is textured with the underscore glyph
    // stretched along it, whose soft ends stretch with it: 3 pixels and 3% of its length either way.
    auto underlines = [&](const CapturedFrame& f, const std::string& label, const WidgetColour& background) {
        const Box b = Pixels(RectOf(label));
        const TextRows rows = ReadTextRows(f, b.left, b.top, b.right, b.bottom, InkTest{background}, minRun);
        EXPECT_GT(rows.right - rows.left, 10) << label << " shows no text";
        for (const Underline& u : rows.underlines)
        {
            const double slack = 3 + 0.03 * (u.right - u.left);
            EXPECT_NEAR(rows.left, u.left, slack) << label;
            EXPECT_NEAR(rows.right, u.right, slack) << label;
            EXPECT_GT(u.top, (b.top + b.bottom) / 2) << label << ": the underline stands above the text's middle";
        }
        return int(rows.underlines.size());
    };

    // The main page: the three links underlined, the rows that are no links not; on the phone
    // also in German, each link's text (and so its underline) as wide as the font sets the
    // table's text of its key.
    auto tableText = [&](const char* code, const std::string& key) {
        std::smatch m;
        const std::string table = ReadTextFile(m_Source / "SampleData/App/Texts" / (std::string(code) + ".xml"));
        return std::regex_search(table, m, std::regex("<text key=\"" + key + "\">([^<]*)</text>")) ? m[1].str() : std::string();
    };
    const struct
    {
        const char* label;
        const char* key;
    } links[] = {{"MenuWebsiteLabel", "menu.website"}, {"MenuPrivacyLabel", "menu.privacy"}, {"MenuSupportLabel", "menu.support"}};
    for (const int index : languageSteps ? std::vector<int>{0, 8} : std::vector<int>{0})
    {
        const CapturedFrame mainPage = after(index);
        const char* code = index == 0 ? "en" : "de";
        for (const auto& link : links)
        {
            EXPECT_EQ(1, underlines(mainPage, link.label, row)) << code << " " << link.label;
            if (!languageSteps)
                continue;
            const Box b = Pixels(RectOf(link.label));
            const TextRows rows = ReadTextRows(mainPage, b.left, b.top, b.right, b.bottom, InkTest{row}, minRun);
            EXPECT_NEAR(MovieLineWidth(tableText(code, link.key), kBenchFont * int(m_Scale)), rows.right - rows.left + 1, 4) << code << " " << link.label;
        }
        for (const char* plain : {"MenuMoreLabel", "MenuAboutLabel", "MenuRateLabel"})
            EXPECT_EQ(0, underlines(mainPage, plain, row)) << code << " " << plain;
    }

    // The about page: its link underlined; the licence toggle's label underlined and in the on
    // colour only while it is on, in the off colour otherwise, and the licence page shown only then.
    const WidgetColour offColour = SceneColour(m_Scene, "AboutLicenceToggle", "App.UnderlineToggle", "offColor");
    const WidgetColour onColour = SceneColour(m_Scene, "AboutLicenceToggle", "App.UnderlineToggle", "onColor");
    const WidgetColour page = SceneColour(m_Scene, "AboutLicencePage", "ZolvaEngine.UI.Image", "m_Color");
    const WidgetColour sheet = SceneColour(m_Scene, "MenuAboutScroll", "ZolvaEngine.UI.Image", "m_Color");
    const WidgetRect pageRect = RectOf("AboutLicencePage"), textRect = RectOf("AboutLicenceText");
    // A pixel of the licence page right of its text, 20 units below its top.
    const Box probe = Pixels({(textRect.x + textRect.w + pageRect.x + pageRect.w) / 2, pageRect.Top() - 20, 0, 0});
    for (int stepIndex : {1, 2, 3})
    {
        const bool on = stepIndex == 2;
        const CapturedFrame f = after(stepIndex);
        const std::string when = "step " + std::to_string(stepIndex);
        EXPECT_EQ(1, underlines(f, "AboutLinkLabel", row)) << when;
        EXPECT_EQ(on ? 1 : 0, underlines(f, "AboutLicenceLabel", row)) << when;
        const Box label = Pixels(RectOf("AboutLicenceLabel"));
        // The glyphs' cores in the state's colour; the on colour is the lighter, so none of it shows
        // while off (the edges of the lighter text pass through the darker colour).
        EXPECT_GT(CountNear(f, label.left, label.top, label.right, label.bottom, on ? onColour : offColour, 6), 20) << when;
        if (!on)
        {
            EXPECT_EQ(0, CountNear(f, label.left, label.top, label.right, label.bottom, onColour, 6)) << when;
        }
        const uint8_t* p = f.Pixel(probe.left, probe.top);
        const WidgetColour expected = on ? page : sheet;
        EXPECT_NEAR(expected.r, p[0], 2) << when << ": " << DescribePixel(p);
        EXPECT_NEAR(expected.b, p[2], 2) << when << ": " << DescribePixel(p);
    }
    if (!languageSteps)
        return;

    // The language rows: each name in the shared colour (none of the template's white is left),
    // "English" as wide as the font sets it at the English override's size, then at the German one.
    const WidgetColour shared = SceneColour(m_Scene, "ColorSettings", "App.ColorSettings", "sharedColor");
    const WidgetColour white{255, 255, 255};
    // The list's two row colours, in turn.
    std::smatch colours;
    ASSERT_TRUE(std::regex_search(m_Scene, colours,
                                  std::regex("\"rowColors\": \\[\\{\"r\": ([0-9.]+), \"g\": ([0-9.]+), \"b\": ([0-9.]+), \"a\": 1\\}, \\{\"r\": ([0-9.]+), \"g\": ([0-9.]+), \"b\": ([0-9.]+)")));
    WidgetColour rowColours[2];
    for (int i = 0; i < 2; ++i)
        rowColours[i] = {std::atof(colours[1 + 3 * i].str().c_str()) * 255, std::atof(colours[2 + 3 * i].str().c_str()) * 255,
                         std::atof(colours[3 + 3 * i].str().c_str()) * 255};
    std::smatch sizes;
    ASSERT_TRUE(std::regex_search(m_Scene, sizes, std::regex("\"overrides\": \\[\\{\"code\": \"en\", \"fontSize\": ([0-9]+), \"fontName\": \"\"\\}, \\{\"code\": \"de\", \"fontSize\": ([0-9]+)")));
    const int sizeOf[2] = {std::atoi(sizes[1].str().c_str()), std::atoi(sizes[2].str().c_str())};
    const WidgetObject& name = m_Objects.at("LanguageRowName");
    for (int language = 0; language < 2; ++language)
    {
        const CapturedFrame f = after(5 + language);
        const std::string when = language == 0 ? "in English" : "in German";
        for (int index = 0; index < 2; ++index)
        {
            const WidgetRect r = languageRow(index);
            const Box b = Pixels({r.x + name.x, r.y, r.w + name.sizeDelta[0], r.h});
            const TextRows rows = ReadTextRows(f, b.left, b.top, b.right, b.bottom, InkTest{rowColours[index % 2]}, minRun);
            EXPECT_GT(CountNear(f, b.left, b.top, b.right, b.bottom, shared, 8), 30) << when << ", row " << index;
            EXPECT_EQ(0, CountNear(f, b.left, b.top, b.right, b.bottom, white, 8)) << when << ", row " << index;
            if (index == 0)
            {
                EXPECT_NEAR(MovieLineWidth("English", int(std::lround(sizeOf[language] * m_Scale))), rows.right - rows.left + 1, 4) << when;
            }
        }
    }

    // The added text: two lines, each underlined, the second one line height lower; the
    // semicolon's first column in the second line, in English and after the switch in German.
    const Box bench = Pixels(RectOf("TextBench"));
    const double lineHeight = FontNumbersOf("m", int(std::lround(kBenchFont * m_Scale))).lineHeight;
    const WidgetColour black{0, 0, 0};
    int semicolon[2] = {0, 0};
    for (int language = 0; language < 2; ++language)
    {
        const CapturedFrame f = after(5 + language);
        const std::string when = language == 0 ? "in English" : "in German";
        const TextRows rows = ReadTextRows(f, bench.left, bench.top, bench.right, bench.bottom, InkTest{black}, minRun);
        ASSERT_EQ(2u, rows.underlines.size()) << when << ": one underline per displayed line, and no empty line";
        EXPECT_NEAR(lineHeight, rows.underlines[1].top - rows.underlines[0].top, 2) << when;
        // The two lines stand centred in the rectangle, one line height each: each underline in
        // the lower half of its own line's band.
        const double middle = (bench.top + bench.bottom) / 2.0;
        for (int line = 0; line < 2; ++line)
        {
            const double bandTop = middle - lineHeight + line * lineHeight;
            EXPECT_GE(rows.underlines[line].top, bandTop + lineHeight / 2) << when << ", line " << line;
            EXPECT_LE(rows.underlines[line].bottom, bandTop + lineHeight + 3) << when << ", line " << line;
        }
        // The second line's underline runs from its first character (the semicolon in English,
        // the space before it in German) to its last.
        const TextRows second =
            ReadTextRows(f, bench.left, rows.underlines[0].bottom + 2, bench.right, rows.underlines[1].top - 1, InkTest{black}, minRun);
        semicolon[language] = second.left;
        EXPECT_NEAR(rows.underlines[1].left, language == 0 ? second.left : bench.left, 3) << when;
        EXPECT_NEAR(rows.underlines[1].right, second.right, 3) << when;
    }
    EXPECT_NEAR(FontNumbersOf(" ", int(std::lround(kBenchFont * m_Scale))).advance, semicolon[1] - semicolon[0], 2)
        << "the German break moves the space with the semicolon";
}

INSTANTIATE_TEST_SUITE_P(Screens, TextWidgetsRun, testing::Values(kPhone, kTablet), [](const testing::TestParamInfo<WidgetScreen>& info) {
    return std::string(info.param.name);
});
}
