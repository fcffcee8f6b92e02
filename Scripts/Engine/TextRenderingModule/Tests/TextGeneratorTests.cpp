// The text generator's script side over a stand-in native generator: the generation cache and its
// approximate settings comparison, validation against non-dynamic fonts, the error forms, lazy
// list fetching, preferred sizes, construction and disposal; the font-rebuilt notification and
// the default UI vertex.

#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Color;
using ZolvaEngine::Font;
using ZolvaEngine::TextGenerationSettings;
using ZolvaEngine::TextGenerator;
using ZolvaEngine::Vector2;

namespace TextGenTests
{
using Obj = kavrin::Object;
// Drives the text generator, the font event and the on-screen text through methods looked up by
// name in the script runtime, with plain functions registered in place of the native calls. Those
// functions write what they receive into globals, which the tests read back. A generation is
// recorded along with its character count, and later questions about extents, counts and list
// contents are answered from that state. The fixture clears the shared call records before each
// test. Expected sizes follow from a made-up layout with a fixed character width and line height.
std::vector<std::string> g_Seen;
// A null font gets its own entry instead of being read, so a test can see that the event ran even
// when the notice later raises.
void OnRebuilt(Font* font) { g_Seen.push_back(font ? "event font" : "event null"); }
void OnOwnCallback() { g_Seen.push_back("callback"); }
}

// Registering the two functions as methods of a script class lets the notification test find them
// by name and argument count and build real delegates from them.
KAVRIN_BEGIN_CLASS(TextGenTests_Handlers, kavrin::Object, "ScriptLayerTests.dll", "public static class TextGenTests.Handlers")
    KAVRIN_METHOD(TextGenTests::OnRebuilt, "public static OnRebuilt(font)")
    KAVRIN_METHOD(TextGenTests::OnOwnCallback, "public static OnOwnCallback()")
KAVRIN_END_CLASS()

namespace TextGenTests
{
// ---- the stand-in native generator ----

// A native font: the dynamic switch the generator validates against.
struct FakeFont
{
    void* vtable;
    int32_t instanceID;
    // NativeDynamic reads this through the script font's m_CachedPtr, a raw pointer, so a FakeFont
    // has to stay alive as long as its script font may be asked.
    bool dynamic;
};

// What one generation received, in the binding's argument order.
struct PopulateCall
{
    std::string text;
    Obj* font;
    Color color;
    int32_t fontSize;
    float scaleFactor, lineSpacing;
    // Style, overflow modes and anchor arrive as plain integers, which is why the tests compare
    // them with numbers, such as 2 for Italic.
    int32_t fontStyle;
    bool richText, bestFit;
    int32_t minSize, maxSize, verticalOverflow, horizontalOverflow;
    bool updateBounds;
    int32_t anchor;
    float extentsX, extentsY, pivotX, pivotY;
    bool outOfBounds, alignByGeometry;
};

std::vector<PopulateCall> g_Populates;
// The error flags that the next generations report. Zero means success, and the value stays in
// force until a test or SetUp changes it.
uint32_t g_NextFlags = 0;
// SetUp does not reset this count. A generation overwrites it, so a test has to populate before it
// asks for counts or lists.
int32_t g_CharacterCount = 0;
std::vector<std::string> g_Fetches;
std::vector<intptr_t> g_Destroyed;
intptr_t g_NextGenerator = 0x7000;

// The laid-out text's rectangle: each character 10 wide, lines 20 high; wrapping (horizontal mode
// 0) breaks at the rectangle's width.
constexpr float kCharWidth = 10.0f;
constexpr float kLineHeight = 20.0f;

bool NativePopulate(Obj*, kavrin::String* str, Obj* font, Color& color, int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style,
                    bool richText, bool bestFit, int32_t minSize, int32_t maxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
                    bool updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY, bool outOfBounds,
                    bool alignByGeometry, uint32_t& error)
{
    // The record is filled by position, so this list and the fields of PopulateCall must keep the
    // same order. Swapping two neighbours of one type, such as the two overflow modes, would still
    // compile and quietly mix up the recorded values.
    g_Populates.push_back({Utf8(str), font, color, fontSize, scaleFactor, lineSpacing, style, richText, bestFit, minSize, maxSize,
                           verticalOverflow, horizontalOverflow, updateBounds, anchor, extentsX, extentsY, pivotX, pivotY, outOfBounds,
                           alignByGeometry});
    // Counts one more than the string holds: "four" gives 5. The tests on character counts and
    // vertex list sizes rely on that extra entry.
    g_CharacterCount = kavrin_string_length(str) + 1;
    // The flags and the return value have to agree: the call succeeds exactly when no flag is set.
    error = g_NextFlags;
    return g_NextFlags == 0;
}

void NativeRectExtents(Obj*, ZolvaEngine::Rect& rect)
{
    // Answers for the latest generation, whichever generator made it, so at least one must have
    // been recorded. Calling back() on an empty vector is undefined.
    const PopulateCall& last = g_Populates.back();
    // Counts UTF-8 bytes, which equals the number of characters as long as the measured text is
    // plain ASCII.
    const float width = kCharWidth * static_cast<float>(last.text.size());
    // With overflow, 32 characters lie on one line, 320 wide and 20 high. With wrapping in a width
    // of 100, the same text is cut to 100 wide and takes ceil(320 / 100) = 4 lines, so 80 high.
    // The wrapping case divides by the width, which therefore must not be zero.
    if (last.horizontalOverflow == 1)
        rect = {0.0f, 0.0f, width, kLineHeight};
    else
        rect = {0.0f, 0.0f, std::fmin(width, last.extentsX), kLineHeight * std::ceil(width / last.extentsX)};
}

int32_t NativeCharacterCount(Obj*) { return g_CharacterCount; }
// Stays at one whatever the text, in step with the single entry NativeLines produces, even where
// the extents describe several wrapped lines.
int32_t NativeLineCount(Obj*) { return 1; }
// Adds before it returns, so the first handle is 0x7010. Handles are nonzero and differ from one
// generator to the next, which lets the disposal test tell which one was destroyed.
intptr_t NativeCreate() { return g_NextGenerator += 0x10; }
void NativeDestroy(intptr_t pointer) { g_Destroyed.push_back(pointer); }
bool NativeDynamic(Obj* font)
{
    // Follows m_CachedPtr without a test for zero. A destroyed font must therefore be recognised
    // before the dynamic switch is asked for.
    return reinterpret_cast<const FakeFont*>(reinterpret_cast<ZolvaEngine::Object*>(font)->m_CachedPtr)->dynamic;
}

// Stands in for a native list fetch: it sets the list's size in place and keeps the same list
// object. The elements get no meaningful values, since the tests look at sizes, identity and the
// number of fetches.
template <class T>
void Fill(Obj* list, int32_t count, const char* what)
{
    g_Fetches.push_back(what);
    // The cast is unchecked, so T has to be the element type of the list that the binding passes
    // in.
    auto* typed = reinterpret_cast<kavrin::List<T>*>(list);
    // Storage must be large enough before the size is raised, or the list would claim elements
    // beyond its array.
    if (kavrin::list_detail::Capacity(typed) < count)
        kavrin::list_detail::Grow(typed, count);
    typed->_size = count;
    // The size is written directly, past the list's own methods, so the version is advanced by
    // hand to mark the list as changed.
    ++typed->_version;
}
// Four vertices for each counted character: "four" counts as 5 and gives 20.
void NativeVertices(Obj*, Obj* list) { Fill<ZolvaEngine::UIVertex>(list, g_CharacterCount * 4, "verts"); }
void NativeCharacters(Obj*, Obj* list) { Fill<ZolvaEngine::UICharInfo>(list, g_CharacterCount, "characters"); }
void NativeLines(Obj*, Obj* list) { Fill<ZolvaEngine::UILineInfo>(list, 1, "lines"); }

kavrin::Class* TextClass(const char* name)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.TextRenderingModule.dll"), "ZolvaEngine", name);
    // EXPECT is used because the ASSERT forms return without a value and so cannot stand in a
    // function that returns one. After a miss the caller goes on with a null class.
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}
// The parameter names choose between overloads: ".ctor" with an empty list and ".ctor" with
// "initialCapacity" are two different constructors.
kavrin::Method* G(const char* name, std::initializer_list<const char*> params) { return FindMember(TextClass("TextGenerator"), name, params); }

Font* NewFont(FakeFont* native)
{
    auto* font = reinterpret_cast<Font*>(kavrin_object_new(TextClass("Font")));
    // The font is allocated without running a constructor, and its link to the native side is set
    // by hand. Tests later write zero here to turn it into a destroyed font.
    font->base.m_CachedPtr = reinterpret_cast<intptr_t>(native);
    return font;
}

TextGenerator* NewGenerator()
{
    auto* generator = reinterpret_cast<TextGenerator*>(kavrin_object_new(TextClass("TextGenerator")));
    // Allocation alone does not run the constructor, which has to be invoked separately before the
    // generator has its lists and its native handle.
    Invoke<void>(G(".ctor", {}), generator);
    return generator;
}

// Takes lists of any element type by viewing them as lists of int32_t. That works as long as
// reading the capacity does not depend on the element type.
int32_t Capacity(void* list) { return kavrin::list_detail::Capacity(static_cast<kavrin::List<int32_t>*>(list)); }

class ScriptTextGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test, but a local static is initialised once per process, so the
        // native calls are registered a single time, ahead of the first script call.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Populate_Internal_Injected", &NativePopulate);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_rectExtents_Injected", &NativeRectExtents);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_characterCount", &NativeCharacterCount);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_lineCount", &NativeLineCount);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Create", &NativeCreate);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Destroy", &NativeDestroy);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetVerticesInternal", &NativeVertices);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetCharactersInternal", &NativeCharacters);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetLinesInternal", &NativeLines);
            kavrin::AddInternalCall("ZolvaEngine.Font::get_dynamic", &NativeDynamic);
            return true;
        }();
        (void)registered;
        InstallLogSink();
        InstallObjectTextStandIns();
        // Name and text are given different answers so that tests can tell which one a message
        // used: the warnings quote the name, the errors contain the text.
        ObjectNameAnswer() = [](Obj*) { return kavrin_string_new("Stand-in Font"); };
        ObjectTextAnswer() = [](Obj*) { return kavrin_string_new("Stand-in Font (Font)"); };
        LogRecords().clear();
        g_Populates.clear();
        g_Fetches.clear();
        g_Destroyed.clear();
        g_Seen.clear();
        // The error-logging test ends with this at 3. Without the reset, a test that ran after it
        // would see its generations fail.
        g_NextFlags = 0;
    }

    TextGenerationSettings Settings(Font* font)
    {
        // Value initialisation leaves the other fields zero or false: font size 0, normal style,
        // no best fit, wrapping, and no bounds update. The baseline thus holds no override that a
        // non-dynamic font would warn about.
        TextGenerationSettings s{};
        s.font = font;
        s.color = {0.25f, 0.5f, 0.75f, 1.0f};
        s.lineSpacing = 1.0f;
        s.scaleFactor = 1.0f;
        s.generationExtents = {100.0f, 50.0f};
        s.pivot = {0.5f, 0.5f};
        return s;
    }

    uint32_t PopulateWithError(TextGenerator* generator, const char* text, TextGenerationSettings settings)
    {
        // A new string object is made for each call, so a cache hit has to come from comparing
        // characters and not references. Null text is passed on as a null string, which is a
        // separate case from an empty one.
        return Invoke<uint32_t>(G("PopulateWithError", {"str", "settings"}), generator, text ? kavrin_string_new(text) : nullptr, settings);
    }

    std::string FontName(Font* font) { return Utf8(ZolvaEngine::Object_get_name(&font->base)); }

    // Script fonts keep raw pointers to these two, so they are members of the fixture and live for
    // the whole test. They differ in the dynamic switch, which decides whether overrides are kept.
    FakeFont dynamicNative{nullptr, 11, true};
    FakeFont fixedNative{nullptr, 12, false};
};
}

using namespace TextGenTests;

// The cache: same text and equal settings reuse the last generation; what "equal" means decides
// when layout code pays for a new one.
TEST_F(ScriptTextGeneratorTest, GeneratesAgainOnlyWhenTheTextOrAComparedSettingChanges)
{
    ASSERT_EQ(0, kavrin_startup_error_count());
    Font* font = NewFont(&dynamicNative);
    // Both script fonts share one native font, yet they must count as different, because live
    // fonts are compared by reference.
    Font* otherFont = NewFont(&dynamicNative);
    struct Case
    {
        const char* what;
        std::function<void(TextGenerationSettings&)> change;
        bool regenerates;
    };
    // The first four rows must reuse the old generation. generateOutOfBounds takes no part in the
    // comparison, and the two float changes stay within a tolerance of about 1e-6 of the value:
    // 1e-7 on 0.25 is below 2.5e-7, and one float step at 100 is about 7.6e-6, below 1e-4. The
    // remaining rows each change one compared setting by more than that.
    const Case cases[] = {
        {"nothing", [](TextGenerationSettings&) {}, false},
        {"generateOutOfBounds only", [](TextGenerationSettings& s) { s.generateOutOfBounds = true; }, false},
        {"colour by 1e-7", [](TextGenerationSettings& s) { s.color.r += 0.0000001f; }, false},
        {"extents by float noise", [](TextGenerationSettings& s) { s.generationExtents.x = std::nextafter(100.0f, 200.0f); }, false},
        {"colour by 0.01", [](TextGenerationSettings& s) { s.color.r += 0.01f; }, true},
        {"alpha", [](TextGenerationSettings& s) { s.color.a = 0.5f; }, true},
        {"fontSize", [](TextGenerationSettings& s) { s.fontSize = 12; }, true},
        {"scaleFactor", [](TextGenerationSettings& s) { s.scaleFactor = 2.0f; }, true},
        {"lineSpacing", [](TextGenerationSettings& s) { s.lineSpacing = 1.5f; }, true},
        {"fontStyle", [](TextGenerationSettings& s) { s.fontStyle = ZolvaEngine::FontStyle::Bold; }, true},
        {"richText", [](TextGenerationSettings& s) { s.richText = true; }, true},
        {"textAnchor", [](TextGenerationSettings& s) { s.textAnchor = ZolvaEngine::TextAnchor::LowerRight; }, true},
        {"alignByGeometry", [](TextGenerationSettings& s) { s.alignByGeometry = true; }, true},
        {"best fit", [](TextGenerationSettings& s) { s.resizeTextForBestFit = true; }, true},
        {"min size", [](TextGenerationSettings& s) { s.resizeTextMinSize = 3; }, true},
        {"max size", [](TextGenerationSettings& s) { s.resizeTextMaxSize = 30; }, true},
        {"updateBounds", [](TextGenerationSettings& s) { s.updateBounds = true; }, true},
        {"horizontal overflow", [](TextGenerationSettings& s) { s.horizontalOverflow = ZolvaEngine::HorizontalWrapMode::Overflow; }, true},
        {"vertical overflow", [](TextGenerationSettings& s) { s.verticalOverflow = ZolvaEngine::VerticalWrapMode::Overflow; }, true},
        {"extents y", [](TextGenerationSettings& s) { s.generationExtents.y = 60.0f; }, true},
        {"pivot", [&](TextGenerationSettings& s) { s.pivot.x = 0.0f; }, true},
        {"another live font", [&](TextGenerationSettings& s) { s.font = otherFont; }, true},
    };
    for (const Case& c : cases)
    {
        // A new generator for each row starts with an empty cache, so the first call has to
        // generate and the second one alone shows the effect of the change.
        TextGenerator* generator = NewGenerator();
        TextGenerationSettings settings = Settings(font);
        PopulateWithError(generator, "hello", settings);
        ASSERT_EQ(1u, g_Populates.size()) << c.what;
        c.change(settings);
        // The result is 0 whether or not the call generated, since a cache hit returns the outcome
        // kept from the last generation.
        EXPECT_EQ(0u, PopulateWithError(generator, "hello", settings)) << c.what;
        EXPECT_EQ(c.regenerates ? 2u : 1u, g_Populates.size()) << c.what;
        g_Populates.clear();
    }

    // The text, compared by its characters; two null strings are the same text.
    TextGenerator* generator = NewGenerator();
    const TextGenerationSettings settings = Settings(font);
    // Two separate string objects with equal characters lead to one generation.
    EXPECT_TRUE(Invoke<bool>(G("Populate", {"str", "settings"}), generator, kavrin_string_new("abc"), settings));
    EXPECT_TRUE(Invoke<bool>(G("Populate", {"str", "settings"}), generator, kavrin_string_new("abc"), settings));
    EXPECT_EQ(1u, g_Populates.size());
    PopulateWithError(generator, "abd", settings);
    EXPECT_EQ(2u, g_Populates.size());
    // Null differs from "abd", so the first null call generates and brings the count to 3. The
    // second finds null already stored and adds nothing.
    PopulateWithError(generator, nullptr, settings);
    PopulateWithError(generator, nullptr, settings);
    EXPECT_EQ(3u, g_Populates.size());
    // Invalidate forces the next one; PopulateAlways never asks the cache.
    Invoke<void>(G("Invalidate", {}), generator);
    PopulateWithError(generator, nullptr, settings);
    EXPECT_EQ(4u, g_Populates.size());
    // Text and settings equal those of the call before, so a cached path would leave the count at
    // 4.
    Invoke<uint32_t>(G("PopulateAlways", {"str", "settings"}), generator, static_cast<kavrin::String*>(nullptr), settings);
    EXPECT_EQ(5u, g_Populates.size());
}

TEST_F(ScriptTextGeneratorTest, TheBindingReceivesTheValidatedSettingsInItsOwnOrder)
{
    Font* font = NewFont(&dynamicNative);
    TextGenerationSettings s = Settings(font);
    s.color = {0.1f, 0.2f, 0.3f, 0.4f};
    s.fontSize = 17;
    s.scaleFactor = 2.5f;
    s.lineSpacing = 1.25f;
    s.fontStyle = ZolvaEngine::FontStyle::Italic;
    s.richText = true;
    s.resizeTextForBestFit = true;
    s.resizeTextMinSize = 5;
    s.resizeTextMaxSize = 40;
    // The two overflow modes get opposite values, 1 and 0 in the record, so passing them in the
    // wrong order would fail the checks below.
    s.verticalOverflow = ZolvaEngine::VerticalWrapMode::Overflow;
    s.horizontalOverflow = ZolvaEngine::HorizontalWrapMode::Wrap;
    s.updateBounds = true;
    s.textAnchor = ZolvaEngine::TextAnchor::MiddleRight;
    s.generationExtents = {320.0f, 48.0f};
    s.pivot = {0.25f, 0.75f};
    s.generateOutOfBounds = true;
    s.alignByGeometry = false;
    TextGenerator* generator = NewGenerator();
    PopulateWithError(generator, "ordered", s);
    ASSERT_EQ(1u, g_Populates.size());
    const PopulateCall& c = g_Populates[0];
    EXPECT_EQ("ordered", c.text);
    EXPECT_EQ(reinterpret_cast<Obj*>(font), c.font);
    // Exact float comparison is right here, because the values are handed on without arithmetic.
    EXPECT_EQ(0.1f, c.color.r);
    EXPECT_EQ(0.4f, c.color.a);
    EXPECT_EQ(17, c.fontSize);
    EXPECT_EQ(2.5f, c.scaleFactor);
    EXPECT_EQ(1.25f, c.lineSpacing);
    EXPECT_EQ(2, c.fontStyle);
    EXPECT_TRUE(c.richText);
    EXPECT_TRUE(c.bestFit);
    EXPECT_EQ(5, c.minSize);
    EXPECT_EQ(40, c.maxSize);
    EXPECT_EQ(1, c.verticalOverflow);
    EXPECT_EQ(0, c.horizontalOverflow);
    EXPECT_TRUE(c.updateBounds);
    EXPECT_EQ(5, c.anchor);
    EXPECT_EQ(320.0f, c.extentsX);
    EXPECT_EQ(48.0f, c.extentsY);
    EXPECT_EQ(0.25f, c.pivotX);
    EXPECT_EQ(0.75f, c.pivotY);
    EXPECT_TRUE(c.outOfBounds);
    EXPECT_FALSE(c.alignByGeometry);
    EXPECT_TRUE(LogRecords().empty()) << "a dynamic font keeps every override";
}

// Text settings without a font: the error flags 4, no native call, nothing logged.
TEST_F(ScriptTextGeneratorTest, NoFontGivesTheNoFontFlagWithoutAskingTheNative)
{
    FakeFont gone{nullptr, 13, false};
    Font* destroyed = NewFont(&gone);
    // A zero m_CachedPtr marks a script object whose native side is gone. It must be treated like
    // a null font, and NativeDynamic would read through address zero if it were asked.
    destroyed->base.m_CachedPtr = 0;
    // The cast gives both entries the type Font*, which the braced list needs for its element type
    // to be deduced.
    for (Font* font : {static_cast<Font*>(nullptr), destroyed})
    {
        TextGenerator* generator = NewGenerator();
        TextGenerationSettings settings = Settings(font);
        settings.fontSize = 20;   // an override that a present, non-dynamic font would warn about
        EXPECT_EQ(4u, PopulateWithError(generator, "text", settings));
        // Each of the three calls passes another text, so none of them can be answered from the
        // cache.
        EXPECT_FALSE(Invoke<bool>(G("Populate", {"str", "settings"}), generator, kavrin_string_new("other"), settings));
        // This form logs the flags 1 and 2 as errors, but flag 4 must make it return false
        // silently.
        EXPECT_FALSE(Invoke<bool>(G("PopulateWithErrors", {"str", "settings", "context"}), generator, kavrin_string_new("third"), settings,
                                  static_cast<Obj*>(nullptr)));
        EXPECT_TRUE(g_Populates.empty());
        EXPECT_TRUE(LogRecords().empty()) << (LogRecords().empty() ? "" : LogRecords()[0].text);
        // The failure is kept as the last result, so repeating the call would report the same
        // flag.
        EXPECT_EQ(4, static_cast<int32_t>(generator->m_LastValid));
    }
}

// A non-dynamic font generates at its own size and style without best fit; the cache still keys
// on what the caller passed, so asking again with the same overrides is free.
TEST_F(ScriptTextGeneratorTest, OverridesOnANonDynamicFontAreDroppedWithAWarningPerKind)
{
    Font* font = NewFont(&fixedNative);
    const std::string name = FontName(font);
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(font);
    settings.fontSize = 14;
    settings.fontStyle = ZolvaEngine::FontStyle::Bold;
    settings.resizeTextForBestFit = true;
    PopulateWithError(generator, "fixed", settings);
    ASSERT_EQ(1u, g_Populates.size());
    EXPECT_EQ(0, g_Populates[0].fontSize);
    EXPECT_EQ(0, g_Populates[0].fontStyle);
    EXPECT_FALSE(g_Populates[0].bestFit);
    // Three overrides are dropped, but they give two warnings with different texts. Further down,
    // a size alone gives one.
    ASSERT_EQ(2u, LogRecords().size());
    for (const LogRecord& record : LogRecords())
    {
        // Warnings are recorded as type 2, while the errors in the next test have type 0. Here the
        // context is the font itself.
        EXPECT_EQ(2, record.type);
        EXPECT_NE(std::string::npos, record.text.find("'" + name + "'")) << record.text;
        EXPECT_EQ(reinterpret_cast<Obj*>(font), record.context);
    }
    EXPECT_NE(LogRecords()[0].text, LogRecords()[1].text);
    EXPECT_EQ(14, generator->m_LastSettings.fontSize) << "kept as passed";

    LogRecords().clear();
    // The second call must hit the cache. If the validated settings had been stored, the caller's
    // size of 14 would be compared with 0, and each repeated layout would generate and warn again.
    PopulateWithError(generator, "fixed", settings);
    EXPECT_EQ(1u, g_Populates.size());
    EXPECT_TRUE(LogRecords().empty());

    // Only a size: one warning; no overrides: none.
    TextGenerationSettings sizeOnly = Settings(font);
    sizeOnly.fontSize = 14;
    PopulateWithError(generator, "fixed", sizeOnly);
    EXPECT_EQ(1u, LogRecords().size());
    LogRecords().clear();
    // The size goes from 14 back to 0, so this is a new generation and not a cache hit. The
    // silence shows that settings without overrides are accepted as they are.
    PopulateWithError(generator, "fixed", Settings(font));
    EXPECT_TRUE(LogRecords().empty());

    // Called directly, validation returns an adjusted copy: size and best fit are cleared, while
    // unrelated fields such as the colour come through unchanged.
    const auto validated = Invoke<TextGenerationSettings>(G("ValidatedSettings", {"settings"}), generator, settings);
    EXPECT_EQ(0, validated.fontSize);
    EXPECT_FALSE(validated.resizeTextForBestFit);
    EXPECT_EQ(settings.color.g, validated.color.g);
}

TEST_F(ScriptTextGeneratorTest, PopulateWithErrorsLogsEachNativeFlagAgainstItsContext)
{
    Font* font = NewFont(&dynamicNative);
    // The context is an object other than the font, so the check below can tell that errors are
    // logged against what the caller passed.
    Obj* context = kavrin_object_new(CoreClass("GameObject"));
    struct Case
    {
        uint32_t flags;
        size_t errors;
    };
    // The flags are bits: 1 and 2 stand for one message each, and 3 sets both and must log two
    // different ones.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}})
    {
        LogRecords().clear();
        g_NextFlags = c.flags;
        // The text and settings are the same in each case, so a shared generator would return the
        // first case's cached result and never see the new flags.
        TextGenerator* generator = NewGenerator();
        const bool ok = Invoke<bool>(G("PopulateWithErrors", {"str", "settings", "context"}), generator, kavrin_string_new("flags"),
                                     Settings(font), context);
        EXPECT_EQ(c.flags == 0, ok) << c.flags;
        ASSERT_EQ(c.errors, LogRecords().size()) << c.flags;
        for (const LogRecord& record : LogRecords())
        {
            EXPECT_EQ(0, record.type);
            EXPECT_EQ(context, record.context);
            EXPECT_NE(std::string::npos, record.text.find("Stand-in Font (Font)")) << "the font's text: " << record.text;
        }
        if (c.flags == 3)
        {
            EXPECT_NE(LogRecords()[0].text, LogRecords()[1].text);
        }
    }
}

TEST_F(ScriptTextGeneratorTest, PreferredWidthIsOneLineAndPreferredHeightKeepsWrapping)
{
    Font* font = NewFont(&dynamicNative);
    TextGenerator* generator = NewGenerator();
    TextGenerationSettings settings = Settings(font);   // 100 wide, wrapping, truncating
    const char* text = "a text of thirty-two characters.";
    const float width = kCharWidth * 32.0f;
    kavrin::String* str = kavrin_string_new(text);
    // The text measures 320 although the settings allow 100, because the width query turns
    // wrapping off for its own generation. The record also shows bounds updating switched on,
    // which the caller had left off.
    EXPECT_EQ(width, Invoke<float>(G("GetPreferredWidth", {"str", "settings"}), generator, str, settings));
    EXPECT_EQ(1, g_Populates.back().horizontalOverflow);
    EXPECT_EQ(1, g_Populates.back().verticalOverflow);
    EXPECT_TRUE(g_Populates.back().updateBounds);
    // The caller's width of 100 still applies: 320 / 100 rounds up to 4 lines of 20, so the height
    // is 80.
    EXPECT_EQ(kLineHeight * std::ceil(width / 100.0f), Invoke<float>(G("GetPreferredHeight", {"str", "settings"}), generator, str, settings));
    EXPECT_EQ(0, g_Populates.back().horizontalOverflow) << "the caller's wrapping";
    EXPECT_EQ(1, g_Populates.back().verticalOverflow);
    // The second query changes the horizontal mode from overflow to wrapping, so it cannot reuse
    // the first one's generation.
    EXPECT_EQ(2u, g_Populates.size());
}

TEST_F(ScriptTextGeneratorTest, ListsAreFetchedOncePerGenerationIntoTheSameObjects)
{
    Font* font = NewFont(&dynamicNative);
    TextGenerator* generator = NewGenerator();
    // Room is made for one character more than expected: 50 gives 51 characters and 51 * 4 = 204
    // vertices. The line capacity does not depend on the character count.
    EXPECT_EQ(204, Capacity(generator->m_Verts));
    EXPECT_EQ(51, Capacity(generator->m_Characters));
    EXPECT_EQ(20, Capacity(generator->m_Lines));

    PopulateWithError(generator, "four", Settings(font));
    EXPECT_TRUE(g_Fetches.empty()) << "nothing fetched before it is asked for";
    Obj* verts = Invoke<Obj*>(G("get_verts", {}), generator);
    // The getter hands out the generator's own list and not a copy, so a caller that keeps it will
    // see it refilled by a later fetch.
    EXPECT_EQ(reinterpret_cast<Obj*>(generator->m_Verts), verts);
    EXPECT_EQ(20, generator->m_Verts->_size);
    EXPECT_EQ(verts, Invoke<Obj*>(G("get_verts", {}), generator));
    Invoke<Obj*>(G("get_characters", {}), generator);
    Invoke<Obj*>(G("get_characters", {}), generator);
    Invoke<Obj*>(G("get_lines", {}), generator);
    // Vertices and characters were each asked for twice, but each list is fetched once. The lists
    // keep separate fetched marks, so asking for one does not bring in the others.
    EXPECT_EQ((std::vector<std::string>{"verts", "characters", "lines"}), g_Fetches);
    // The displayed count leaves out the extra entry: 5 characters are counted natively and 4 are
    // shown.
    EXPECT_EQ(4, Invoke<int32_t>(G("get_displayedCharacterCount", {}), generator));
    EXPECT_EQ(5, Invoke<int32_t>(G("get_characterCount", {}), generator));

    // A cache hit keeps the lists; a new generation makes each one stale until asked for again.
    PopulateWithError(generator, "four", Settings(font));
    Invoke<Obj*>(G("get_verts", {}), generator);
    EXPECT_EQ(3u, g_Fetches.size());
    PopulateWithError(generator, "eight ch", Settings(font));
    // Generating again does not fetch by itself; the vertices are filled when they are next asked
    // for.
    EXPECT_EQ(3u, g_Fetches.size());
    EXPECT_EQ(verts, Invoke<Obj*>(G("get_verts", {}), generator));
    // Eight characters count as 9, and 9 * 4 = 36 vertices now sit in the same list object.
    EXPECT_EQ(36, generator->m_Verts->_size);
    EXPECT_EQ("verts", g_Fetches.back());
    EXPECT_EQ(4u, g_Fetches.size());
}

TEST_F(ScriptTextGeneratorTest, CapacityFollowsTheExpectedCharacterCountAndDisposalDestroysOnce)
{
    auto* generator = reinterpret_cast<TextGenerator*>(kavrin_object_new(TextClass("TextGenerator")));
    Invoke<void>(G(".ctor", {"initialCapacity"}), generator, int32_t{10});
    // By the same rule as the default, 10 expected characters give 11 entries and 44 vertices.
    EXPECT_EQ(44, Capacity(generator->m_Verts));
    EXPECT_EQ(11, Capacity(generator->m_Characters));
    EXPECT_EQ(20, Capacity(generator->m_Lines));
    const intptr_t native = generator->m_Ptr;
    // The handle has to start out nonzero, or the check for zero after disposal would prove
    // nothing.
    ASSERT_NE(0, native);
    Invoke<void>(G("Dispose", {}), generator);
    EXPECT_EQ(std::vector<intptr_t>{native}, g_Destroyed);
    EXPECT_EQ(0, generator->m_Ptr);
    // Dispose has set the handle to zero, and that is what makes a second Dispose and a later
    // Finalize leave the native side alone.
    Invoke<void>(G("Dispose", {}), generator);
    Invoke<void>(G("Finalize", {}), generator);
    EXPECT_EQ(1u, g_Destroyed.size());

    TextGenerator* finalized = NewGenerator();
    const intptr_t other = finalized->m_Ptr;
    // A generator that was never disposed is released by its finalizer, which has to pass on the
    // same handle.
    Invoke<void>(G("Finalize", {}), finalized);
    EXPECT_EQ(other, g_Destroyed.back());
}

TEST_F(ScriptTextGeneratorTest, SettingsEqualityComparesFloatsApproximatelyAndFontsAsEngineObjects)
{
    // Equals is an instance method of a struct, so the calls below pass the left side by address
    // and the right side by value.
    kavrin::Method* equals = FindMember(TextClass("TextGenerationSettings"), "Equals", {"other"});
    kavrin::Method* compareVector = FindMember(TextClass("TextGenerationSettings"), "CompareVector2", {"left", "right"});
    FakeFont gone{nullptr, 14, true};
    Font* deadA = NewFont(&gone);
    Font* deadB = NewFont(&gone);
    deadA->base.m_CachedPtr = 0;
    deadB->base.m_CachedPtr = 0;
    TextGenerationSettings a = Settings(deadA);
    TextGenerationSettings b = Settings(nullptr);
    // When one side is null, the other counts as null too if its native object is gone. It holds
    // in both directions.
    EXPECT_TRUE(Invoke<bool>(equals, &a, b)) << "a destroyed font equals no font";
    EXPECT_TRUE(Invoke<bool>(equals, &b, a));
    b.font = deadB;
    // Two non-null fonts are equal when they are the same object. Both being destroyed does not
    // make them equal.
    EXPECT_FALSE(Invoke<bool>(equals, &a, b)) << "two references compare as references";
    b.font = deadA;
    EXPECT_TRUE(Invoke<bool>(equals, &a, b));
    b.font = NewFont(&dynamicNative);
    EXPECT_FALSE(Invoke<bool>(equals, &a, b));

    // |b - a| < max(1e-6 * max(|a|, |b|), 8 * epsilon)
    TextGenerationSettings self = Settings(nullptr);
    // At 1000 the tolerance is about 0.001, so a difference of 0.0009 passes and 0.002 does not.
    // At 1 it is about 1e-6, so 1e-5 fails, and there the y parts alone decide the result.
    EXPECT_TRUE(Invoke<bool>(compareVector, &self, Vector2{1000.0f, 0.0f}, Vector2{1000.0009f, 0.0f}));
    EXPECT_FALSE(Invoke<bool>(compareVector, &self, Vector2{1000.0f, 0.0f}, Vector2{1000.002f, 0.0f}));
    EXPECT_FALSE(Invoke<bool>(compareVector, &self, Vector2{0.0f, 1.0f}, Vector2{0.0f, 1.00001f}));
    // Near zero the relative part shrinks to nothing, and the fixed lower bound is what still lets
    // so small a difference count as equal.
    EXPECT_TRUE(Invoke<bool>(compareVector, &self, Vector2{0.0f, 0.0f}, Vector2{0.0f, 1e-44f}));
}

TEST_F(ScriptTextGeneratorTest, TextureRebuiltRunsTheEventThenTheFontsOwnCallback)
{
    kavrin::Class* handlers = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "TextGenTests", "Handlers");
    kavrin::Class* fontClass = TextClass("Font");
    kavrin::Class* eventType = nullptr;
    kavrin::Class* callbackType = nullptr;
    void* iterator = nullptr;
    // The delegate types are nested in Font, so they are found by walking its nested types. The
    // iterator starts as null and carries the position from one call to the next.
    while (kavrin::Class* nested = kavrin_class_get_nested_types(fontClass, &iterator))
    {
        const std::string name = kavrin_class_get_name(nested);
        if (name == "TextureRebuiltHandler")
            eventType = nested;
        if (name == "FontTextureRebuildCallback")
            callbackType = nested;
    }
    ASSERT_NE(nullptr, eventType);
    ASSERT_NE(nullptr, callbackType);
    // The handler is static, so the delegate has no target. The last argument is the parameter
    // count that picks the method: 1 for the event, 0 for the font's own callback.
    Obj* onEvent = kavrin_delegate_new(eventType, nullptr, kavrin_class_get_method_from_name(handlers, "OnRebuilt", 1));
    Obj* own = kavrin_delegate_new(callbackType, nullptr, kavrin_class_get_method_from_name(handlers, "OnOwnCallback", 0));
    kavrin::Method* invoke = FindMember(fontClass, "InvokeTextureRebuilt_Internal", {"font"});

    Font* font = NewFont(&dynamicNative);
    // With no subscriber and no callback, the notice must pass without a call or an exception.
    Invoke<void>(invoke, nullptr, font);
    EXPECT_TRUE(g_Seen.empty());
    font->m_FontTextureRebuildCallback = reinterpret_cast<ZolvaEngine::FontTextureRebuildCallback*>(own);
    Invoke<void>(FindMember(fontClass, "add_textureRebuilt", {"value"}), nullptr, onEvent);
    Invoke<void>(invoke, nullptr, font);
    EXPECT_EQ((std::vector<std::string>{"event font", "callback"}), g_Seen);

    g_Seen.clear();
    // The cast gives the null argument a type, which the Invoke template needs to deduce.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<void>(invoke, nullptr, static_cast<Obj*>(nullptr)); }).type);
    EXPECT_EQ(std::vector<std::string>{"event null"}, g_Seen) << "the event runs before the null font is used";

    // The event lives in the class statics and outlasts this test, so the handler has to be taken
    // off again. What then remains is the font's own callback.
    Invoke<void>(FindMember(fontClass, "remove_textureRebuilt", {"value"}), nullptr, onEvent);
    g_Seen.clear();
    Invoke<void>(invoke, nullptr, font);
    EXPECT_EQ(std::vector<std::string>{"callback"}, g_Seen);
}

TEST_F(ScriptTextGeneratorTest, TheDefaultVertexFacesTheViewerInWhite)
{
    ZolvaEngine::UIVertex vertex{};
    kavrin_field_static_get_value(kavrin_class_get_field_from_name(TextClass("UIVertex"), "simpleVert"), &vertex);
    // The order is position, normal, tangent: at the origin, normal along negative z, tangent
    // along x with a w of -1. Exact comparison suits these whole numbers.
    const float expected[] = {0, 0, 0, 0, 0, -1, 1, 0, 0, -1};
    const float actual[] = {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x, vertex.normal.y, vertex.normal.z,
                            vertex.tangent.x, vertex.tangent.y, vertex.tangent.z, vertex.tangent.w};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], actual[i]) << i;
    EXPECT_EQ(255, vertex.color.r);
    EXPECT_EQ(255, vertex.color.a);
    EXPECT_EQ(0.0f, vertex.uv3.y);
}

namespace TextGenTests
{
std::vector<std::string> g_GUITextCalls;
void GUISetText(Obj*, kavrin::String* text) { g_GUITextCalls.push_back("text " + Utf8(text)); }
void GUISetAnchor(Obj*, int32_t anchor) { g_GUITextCalls.push_back("anchor " + std::to_string(anchor)); }
void GUISetFontSize(Obj*, int32_t size) { g_GUITextCalls.push_back("size " + std::to_string(size)); }
void GUISetFontStyle(Obj*, int32_t style) { g_GUITextCalls.push_back("style " + std::to_string(style)); }
// The colour comes in by reference, as the injected binding passes it. std::to_string prints six
// decimals, so 0.5 is recorded as 0.500000.
void GUISetColor(Obj*, Color& color)
{
    g_GUITextCalls.push_back("color " + std::to_string(color.r) + " " + std::to_string(color.a));
}
}

TEST_F(ScriptTextGeneratorTest, OnScreenTextSettersReachTheirNatives)
{
    // These natives serve this test alone and are registered here, once per process, before the
    // setters are first invoked.
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.GUIText::set_text", &GUISetText);
        kavrin::AddInternalCall("ZolvaEngine.GUIText::set_anchor", &GUISetAnchor);
        kavrin::AddInternalCall("ZolvaEngine.GUIText::set_fontSize", &GUISetFontSize);
        kavrin::AddInternalCall("ZolvaEngine.GUIText::set_fontStyle", &GUISetFontStyle);
        kavrin::AddInternalCall("ZolvaEngine.GUIText::set_color_Injected", &GUISetColor);
        return true;
    }();
    (void)registered;
    // SetUp does not clear this list, so a repeated run in the same process would otherwise find
    // the earlier entries.
    g_GUITextCalls.clear();
    kavrin::Class* klass = TextClass("GUIText");
    Obj* text = kavrin_object_new(klass);
    Invoke<void>(FindMember(klass, "set_text", {"value"}), text, kavrin_string_new("Loading"));
    Invoke<void>(FindMember(klass, "set_anchor", {"value"}), text, int32_t{4});
    Invoke<void>(FindMember(klass, "set_fontSize", {"value"}), text, int32_t{24});
    Invoke<void>(FindMember(klass, "set_fontStyle", {"value"}), text, int32_t{1});
    // Four of the setters are bound directly to their natives. This one goes through a script-side
    // wrapper that passes its own copy of the colour by address.
    Invoke<void>(FindMember(klass, "set_color", {"value"}), text, Color{0.5f, 0.0f, 0.0f, 0.25f});
    EXPECT_EQ((std::vector<std::string>{"text Loading", "anchor 4", "size 24", "style 1", "color 0.500000 0.250000"}), g_GUITextCalls);
}
