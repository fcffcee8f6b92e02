/*
 * Checks how a GUI style held by a script object is written to and read from JSON: exact text,
 * treatment of absent and empty references, the finishing step after a read, and a full round
 * trip. The fixture brings in the style module before it registers the JSON backends, because the
 * registration picks up the module's row. Most tests go through a StyleHolder, whose plain members
 * before and after surround the style members; one also drives JSONRead directly on a native style
 * to show where the two ways differ.
 */
#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONSerializeModule.h"
#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace SerTests;

namespace
{
class GUIStyleJSON : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        m_Module = std::make_unique<ScopedStyleModule>();
        RegisterJSONSerializationBackends();   // refilled after the module joined: the style row is in
    }
    // The module leaves after the first cleanup. Registering again then refills the backends
    // without its row, and the second cleanup leaves nothing registered for the next test.
    void TearDown() override
    {
        CleanupJSONSerialization();
        m_Module.reset();
        RegisterJSONSerializationBackends();
        CleanupJSONSerialization();
    }

    // Assigns the single style but leaves the styles array as the constructor made it; the writer
    // test expects that array as [].
    StyleHolder* NewHolder()
    {
        StyleHolder* h = reinterpret_cast<StyleHolder*>(NewScriptObjectWithConstructor(SerTests_StyleHolder));
        h->style = reinterpret_cast<GUIStyleObject*>(NewScriptObjectWithConstructor(SerTests_GUIStyle));
        return h;
    }

    std::unique_ptr<ScopedStyleModule> m_Module;
};

// The JSON of one untouched state: no background and opaque black text. The writer test repeats it
// for the eight states.
const char kState[] = R"({"m_Background":{"instanceID":0},"m_TextColor":{"r":0.0,"g":0.0,"b":0.0,"a":1.0}})";

// The text from m_Border to the brace that closes the style. The caller puts the name and the
// eight states in front and continues with the holder's next member, so the leading comma belongs
// to the states and the trailing one to the caller.
std::string DefaultStyleAfterStates()
{
    return R"("m_Border":{"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0},)"
           R"("m_Margin":{"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0},)"
           R"("m_Padding":{"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0},)"
           R"("m_Overflow":{"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0},)"
           R"("m_Font":{"instanceID":0},"m_FontSize":0,"m_FontStyle":0,"m_Alignment":0,"m_WordWrap":false,"m_RichText":true,)"
           R"("m_TextClipping":0,"m_ImagePosition":0,"m_ContentOffset":{"x":0.0,"y":0.0},"m_FixedWidth":0.0,"m_FixedHeight":0.0,)"
           R"("m_StretchWidth":true,"m_StretchHeight":false})";
}

TEST_F(GUIStyleJSON, WritesMembersInOrderWithoutVersion)
{
    StyleHolder* h = NewHolder();
    h->before = 1;
    h->after = 2;
    GUIStyle& style = NativeStyle(h->style);
    style.name = "btn";
    style.states[0].background = 42;
    style.font = 7;

    core::string text = ScriptObjectToJSON(&h->base.base.header, SerTests_StyleHolder, 0, 0);
    std::string states;
    // The order matches the index in style.states: 0 is m_Normal and 6 is m_OnActive.
    const char* names[] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (const char* name : names)
        states += std::string("\"") + name + "\":" + kState + ",";
    // find returns the first match, which lies in m_Normal, so this changes states[0] alone. 16 is
    // the length of the searched text.
    states.replace(states.find("{\"instanceID\":0}"), 16, "{\"instanceID\":42}");
    std::string rest = DefaultStyleAfterStates();
    // The key is part of the search because the bare reference text could match elsewhere; 25 is
    // the length of key and value together.
    rest.replace(rest.find("\"m_Font\":{\"instanceID\":0}"), 25, "\"m_Font\":{\"instanceID\":7}");
    std::string expected = std::string(R"({"before":1,"style":{"m_Name":"btn",)") + states + rest +
                           R"(,"styles":[],"after":2})";
    // The whole document is compared, so an added serializedVersion, a moved member or extra
    // whitespace fails here.
    EXPECT_EQ(expected, std::string(text.c_str(), text.size()));
}

TEST_F(GUIStyleJSON, ReadsReferencesAndBools)
{
    struct Case
    {
        const char* name;
        const char* json;
        // A reference member that is absent leaves the 5, while one that is present as {} gives 0:
        // presence decides, and a missing instanceID inside counts as zero.
        int32_t background;     // m_Normal's
        int32_t font;
        bool wordWrap;
        bool richText;
    };
    // Before each read: background 5, font 9, word wrap off, rich text on.
    const Case cases[] = {
        {"absent references stay", R"({"style":{"m_Normal":{}}})", 5, 9, false, true},
        {"no m_Normal at all", R"({"style":{"m_Name":"x"}})", 5, 9, false, true},
        {"present without instanceID", R"({"style":{"m_Normal":{"m_Background":{}},"m_Font":{}}})", 0, 0, false, true},
        {"present with instanceID", R"({"style":{"m_Normal":{"m_Background":{"instanceID":12}},"m_Font":{"instanceID":13}}})", 12, 13,
         false, true},
        {"bools", R"({"style":{"m_WordWrap":true,"m_RichText":false}})", 5, 9, true, false},
    };
    for (const Case& c : cases)
    {
        // A new style for each case, so that nothing read by one case reaches the next.
        GUIStyle style;
        style.states[0].background = 5;
        style.font = 9;
        JSONRead reader(c.json);
        reader.Transfer(style, "style");
        EXPECT_EQ(c.background, style.states[0].background) << c.name;
        EXPECT_EQ(c.font, style.font) << c.name;
        EXPECT_EQ(c.wordWrap, style.wordWrap) << c.name;
        EXPECT_EQ(c.richText, style.richText) << c.name;
    }

    // A script field takes the whole value read over a default style: members absent from the
    // text get the defaults, not the field's former values.
    StyleHolder* h = NewHolder();
    // Both values differ from the defaults (font 0, rich text on), so the checks below can tell a
    // default from a leftover.
    NativeStyle(h->style).font = 9;
    NativeStyle(h->style).richText = false;
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"style":{"m_Normal":{"m_Background":{"instanceID":4}}}})", &h->base.base.header,
                                     SerTests_StyleHolder, 0));
    EXPECT_EQ(4, NativeStyle(h->style).states[0].background);
    EXPECT_EQ(0, NativeStyle(h->style).font);
    EXPECT_TRUE(NativeStyle(h->style).richText);
}

TEST_F(GUIStyleJSON, AStyleReadFinishesItselfOncePerFieldAndElement)
{
    StyleHolder* h = NewHolder();
    // The list is global. Clearing it after the holder is built means that it records just what
    // the read finishes.
    g_StylesFinished.clear();
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"style":{"m_FontSize":3},"styles":[{},{"m_FontSize":5},{}]})", &h->base.base.header,
                                     SerTests_StyleHolder, 0));
    ASSERT_NE(nullptr, h->style);
    ASSERT_NE(nullptr, h->styles);
    ASSERT_EQ(3u, h->styles->length);
    // Comparing the pointers in sequence checks three things at once: the field finishes before
    // the array elements, the elements finish in index order, and none finishes twice. The empty
    // {} elements count too.
    std::vector<GUIStyleObject*> expected = {h->style, (*h->styles)[0], (*h->styles)[1], (*h->styles)[2]};
    EXPECT_EQ(expected, g_StylesFinished);
    EXPECT_EQ(5, NativeStyle((*h->styles)[1]).fontSize) << "the value is in place before it finishes";

    // Absent members are not read, so nothing finishes.
    g_StylesFinished.clear();
    // Neither style nor styles occurs in the text, although the holder already has both from the
    // previous read.
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"before":1})", &h->base.base.header, SerTests_StyleHolder, 0));
    EXPECT_TRUE(g_StylesFinished.empty());
}

TEST_F(GUIStyleJSON, RoundTripKeepsEveryMember)
{
    StyleHolder* h = NewHolder();
    GUIStyle& style = NativeStyle(h->style);
    style.name = "label";
    style.states[6].background = 3;
    // These fractions are exact in binary, so the text form can give back the same floats without
    // rounding.
    style.states[6].textColor = {0.5f, 0.25f, 0.125f, 0.75f};
    style.padding = {1, 2, 3, 4};
    // From here on each value differs from its default in DefaultStyleAfterStates, so a member
    // lost on either way shows up as a default in the second text.
    style.font = 8;
    style.fontSize = 12;
    style.fontStyle = 1;
    style.alignment = 4;
    style.wordWrap = true;
    style.richText = false;
    style.textClipping = 1;
    style.imagePosition = 2;
    style.contentOffset = {{1.5f, -3.0f}};
    style.fixedWidth = 10.0f;
    style.fixedHeight = 20.0f;
    style.stretchWidth = false;
    style.stretchHeight = true;
    core::string text = ScriptObjectToJSON(&h->base.base.header, SerTests_StyleHolder, 0, 0);

    // Unlike NewHolder, no style is assigned here; the field must hold one once the read is done.
    StyleHolder* r = reinterpret_cast<StyleHolder*>(NewScriptObjectWithConstructor(SerTests_StyleHolder));
    ASSERT_TRUE(ScriptObjectFromJSON(text.c_str(), &r->base.base.header, SerTests_StyleHolder, 0));
    ASSERT_NE(nullptr, r->style);
    core::string again = ScriptObjectToJSON(&r->base.base.header, SerTests_StyleHolder, 0, 0);
    // Comparing two texts cannot reveal a member that the writer leaves out both times, so the
    // next line also looks at one deep value directly.
    EXPECT_EQ(std::string(text.c_str()), std::string(again.c_str()));
    EXPECT_EQ(0.125f, NativeStyle(r->style).states[6].textColor.b);
}
}
