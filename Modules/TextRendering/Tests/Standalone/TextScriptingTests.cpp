// Script code using the text natives: ZolvaEngine.TextGenerator laying text out on the synthetic
// static font and handing out vertices, characters and lines; ZolvaEngine.Font's queries and
// ZolvaEngine.GUIText's setters; the null checks and error texts. Own process: the scripting
// runtime starts once.

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls the script-side text classes through the runtime and checks what comes back in script
// objects, lists and exceptions. The boot here skips static initialisation, and the suite brings
// up scripting itself, once, before its first test. Each test then gets a freshly filled static
// font with a script wrapper; methods are looked up by class, name and parameter names and run on
// a wrapper or on a generator made by script constructor. The native object and its wrapper live
// apart: several tests destroy the native side first and then expect the wrapper's calls to raise.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

using scripttest::FindMember;
using scripttest::Invoke;
using scripttest::RaisedBy;

namespace
{
const char kTextAssembly[] = "ZolvaEngine.TextRenderingModule.dll";

// A missing class is recorded as a failure but null is still returned, because gtest's fatal
// ASSERT macros can't be used in a function that returns a value.
kavrin::Class* TextClass(const char* name)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(kTextAssembly), "ZolvaEngine", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}
// The list holds the script method's parameter names, such as "str" and "settings", not their
// types, so renaming a parameter in the script source means changing it here too.
kavrin::Method* TM(const char* klass, const char* name, std::initializer_list<const char*> params)
{
    return FindMember(TextClass(klass), name, params);
}

class TextScripting : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kTextAssembly, 4);
    }

    void SetUp() override
    {
        m_Font = CreateObjectFromCode<TextRendering::Font>();
        // The object is reset before Fill puts in the synthetic glyphs and metrics, and the
        // wrapper is taken last, from a font that is ready to use.
        m_Font->Reset();
        StaticFontFixture::Fill(*m_Font);
        m_FontWrapper = reinterpret_cast<ZolvaEngine::Font*>(ScriptingWrapperFor(m_Font));
        ASSERT_NE(nullptr, m_FontWrapper);
    }

    // Creating the object and running its constructor are two separate steps here. The generator
    // is usable only after the second, when m_Ptr holds a native pointer.
    ZolvaEngine::TextGenerator* NewGenerator()
    {
        auto* generator = reinterpret_cast<ZolvaEngine::TextGenerator*>(kavrin_object_new(TextClass("TextGenerator")));
        Invoke<void>(TM("TextGenerator", ".ctor", {}), generator);
        return generator;
    }

    ZolvaEngine::TextGenerationSettings Settings() const
    {
        // The braces zero whatever is not set below. The colour is out of range on purpose, and
        // pivot (0, 1) puts the top-left corner of the text at the origin, which gives the simple
        // coordinates checked later.
        ZolvaEngine::TextGenerationSettings s{};
        s.font = m_FontWrapper;
        s.color = {1.5f, -1.0f, 0.5f, 1.0f};
        s.lineSpacing = 1.0f;
        s.scaleFactor = 1.0f;
        s.richText = true;
        s.horizontalOverflow = ZolvaEngine::HorizontalWrapMode::Overflow;
        s.verticalOverflow = ZolvaEngine::VerticalWrapMode::Overflow;
        s.generationExtents = {200.0f, 100.0f};
        s.pivot = {0.0f, 1.0f};
        return s;
    }

    TextRendering::Font* m_Font = nullptr;
    ZolvaEngine::Font* m_FontWrapper = nullptr;
};
}

TEST_F(TextScripting, NoTextOrFontBindingIsLeftUnimplemented)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings({"ZolvaEngine.TextGenerator", "ZolvaEngine.GUIText", "ZolvaEngine.Font"});
    // A pinned total for the three classes together: adding or removing a listed binding changes
    // the sum, so this number has to move with it.
    EXPECT_EQ(10 + 5 + 5, coverage.listed);
    // Compared with an empty list rather than by size, so a failure prints the names.
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
}

TEST_F(TextScripting, ScriptGeneratorLaysTextOutAndFillsItsLists)
{
    ZolvaEngine::TextGenerator* generator = NewGenerator();
    ASSERT_NE(0, generator->m_Ptr);
    ASSERT_TRUE(Invoke<bool>(TM("TextGenerator", "Populate", {"str", "settings"}), generator, kavrin_string_new("AB"), Settings()));
    // 'A', 'B' and the final line break.
    EXPECT_EQ(3, Invoke<int32_t>(TM("TextGenerator", "get_characterCount", {}), generator));
    EXPECT_EQ(1, Invoke<int32_t>(TM("TextGenerator", "get_lineCount", {}), generator));
    const ZolvaEngine::Rect extents = Invoke<ZolvaEngine::Rect>(TM("TextGenerator", "get_rectExtents", {}), generator);
    // Slightly more than the 200 asked for. Floats near 200 are about 0.000015 apart and the macro
    // accepts four such steps, so a plain 200 would fail.
    EXPECT_FLOAT_EQ(200.0001f, extents.m_Width);

    Invoke<void>(TM("TextGenerator", "GetVertices", {"vertices"}), generator, generator->m_Verts);
    // Three characters with four corners each; the line break has a quad too.
    ASSERT_EQ(12, generator->m_Verts->_size);
    // Read after the call, since filling a list that is too small can give it another array.
    const ZolvaEngine::UIVertex* v = kavrin::list_detail::Items(generator->m_Verts);
    // Corner 1 is the top right and corner 2 the bottom right of 'A', which is 8 wide and 16 high.
    EXPECT_EQ(8.0f, v[1].position.x);
    EXPECT_EQ(-16.0f, v[2].position.y);
    // The colour (1.5, -1, 0.5, 1) reaches the vertices clamped and rounded.
    EXPECT_EQ(255, v[0].color.r);
    EXPECT_EQ(0, v[0].color.g);
    // 0.5 x 255 is 127.5, which rounds up; truncation would give 127.
    EXPECT_EQ(128, v[0].color.b);
    EXPECT_EQ(255, v[0].color.a);

    // A list with a larger array keeps it; the count and version follow the copy.
    auto* characters = generator->m_Characters;
    const int32_t versionBefore = characters->_version;
    kavrin::Array* arrayBefore = characters->_items;
    Invoke<void>(TM("TextGenerator", "GetCharacters", {"characters"}), generator, characters);
    EXPECT_EQ(3, characters->_size);
    EXPECT_EQ(arrayBefore, characters->_items);
    // Script enumerators compare this version to notice that a list changed under them, so a
    // native fill has to raise it as a script-side change would.
    EXPECT_EQ(versionBefore + 1, characters->_version);
    EXPECT_EQ(8.0f, kavrin::list_detail::Items(characters)[1].cursorPos.x);

    auto* lines = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::UILineInfo>*>(
        Invoke<kavrin::Object*>(TM("TextGenerator", "GetLinesArray", {}), generator));
    ASSERT_NE(nullptr, lines);
    ASSERT_EQ(1u, lines->length);
    EXPECT_EQ(18, kavrin::ArrayElements<ZolvaEngine::UILineInfo>(lines)[0].height);
    // The line spacing of 18 less the 16 from ascent to descent.
    EXPECT_EQ(2.0f, kavrin::ArrayElements<ZolvaEngine::UILineInfo>(lines)[0].leading);

    // A failed generation (no font) reports 4 and then counts nothing.
    uint32_t error = 0;
    ZolvaEngine::Color color{1, 1, 1, 1};
    // This form takes the colour by address and returns the error bits through its last argument.
    // The values follow the order of the names above, so the two lists must be kept in step.
    const bool ok = Invoke<bool>(
        TM("TextGenerator", "Populate_Internal_Injected",
           {"str", "font", "color", "fontSize", "scaleFactor", "lineSpacing", "style", "richText", "resizeTextForBestFit", "resizeTextMinSize",
            "resizeTextMaxSize", "verticalOverFlow", "horizontalOverflow", "updateBounds", "anchor", "extentsX", "extentsY", "pivotX", "pivotY",
            "generateOutOfBounds", "alignByGeometry", "error"}),
        generator, kavrin_string_new("AB"), (kavrin::Object*)nullptr, &color, 0, 1.0f, 1.0f, 0, true, false, 10, 40, 1, 1, false, 0, 100.0f,
        100.0f, 0.0f, 1.0f, false, false, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(4u, error);
    // The earlier run left 3 characters and 1 line, so zeros here show that a failure clears the
    // old result.
    EXPECT_EQ(0, Invoke<int32_t>(TM("TextGenerator", "get_characterCount", {}), generator));
    EXPECT_EQ(0, Invoke<int32_t>(TM("TextGenerator", "get_lineCount", {}), generator));

    Invoke<void>(TM("TextGenerator", "Dispose", {}), generator);
    EXPECT_EQ(0, generator->m_Ptr);
    // Destroying a zero pointer must be harmless. The method takes no receiver, hence the null.
    Invoke<void>(TM("TextGenerator", "Internal_Destroy", {"ptr"}), nullptr, (intptr_t)0);
}

TEST_F(TextScripting, GeneratorNativesCheckTheirReceiverAndLists)
{
    ZolvaEngine::TextGenerator* generator = NewGenerator();
    const struct
    {
        const char* member;
        const char* param;
        const char* message;
    } nulls[] = {{"GetVerticesInternal", "vertices", "The vertices list cannot be null"},
                 {"GetCharactersInternal", "characters", "The characters list cannot be null"},
                 {"GetLinesInternal", "lines", "The lines list cannot be null"}};
    // Runs while the generator is still alive, so that the list is the only null in the call.
    for (const auto& n : nulls)
    {
        const scripttest::Raised raised =
            RaisedBy([&] { Invoke<void>(TM("TextGenerator", n.member, {n.param}), generator, (kavrin::Object*)nullptr); });
        // The exact type name is compared, so the derived ArgumentNullException would not pass.
        EXPECT_EQ("System.ArgumentException", raised.type) << n.member;
        EXPECT_EQ(n.message, raised.message) << n.member;
    }
    // Dispose zeroes m_Ptr while the script object lives on, so the getters below meet a null
    // native pointer.
    Invoke<void>(TM("TextGenerator", "Dispose", {}), generator);
    EXPECT_EQ("System.ArgumentNullException",
              RaisedBy([&] { Invoke<int32_t>(TM("TextGenerator", "get_characterCount", {}), generator); }).type);
    EXPECT_EQ("System.ArgumentNullException", RaisedBy([&] { Invoke<int32_t>(TM("TextGenerator", "get_lineCount", {}), generator); }).type);
}

TEST_F(TextScripting, FontAnswersItsPropertiesAndRaisesWhenDestroyed)
{
    m_Font->SetLineSpacing(13.9f);
    EXPECT_EQ(16, Invoke<int32_t>(TM("Font", "get_fontSize", {}), m_FontWrapper));
    // The script property is an integer: 13.9 is cut to 13, not rounded to 14.
    EXPECT_EQ(13, Invoke<int32_t>(TM("Font", "get_lineHeight", {}), m_FontWrapper));
    EXPECT_FALSE(Invoke<bool>(TM("Font", "get_dynamic", {}), m_FontWrapper));
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(TM("Font", "get_material", {}), m_FontWrapper));
    EXPECT_TRUE(Invoke<bool>(TM("Font", "HasCharacter", {"c"}), m_FontWrapper, (char16_t)u'A'));
    EXPECT_FALSE(Invoke<bool>(TM("Font", "HasCharacter", {"c"}), m_FontWrapper, (char16_t)0x1F));
    // 'A' + 0x100 is not 'A': the whole code unit is looked up.
    EXPECT_FALSE(Invoke<bool>(TM("Font", "HasCharacter", {"c"}), m_FontWrapper, (char16_t)0x141));
    // Only the native font goes; the wrapper stays and must raise on use. The fixture has no
    // TearDown that would destroy the font a second time.
    DestroySingleObject(m_Font);
    for (const char* member : {"get_fontSize", "get_lineHeight", "get_dynamic", "get_material"})
        EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<void>(TM("Font", member, {}), m_FontWrapper); }).type) << member;
}

TEST_F(TextScripting, GUITextSettersStoreIntoTheComponent)
{
    auto* text = CreateObjectFromCode<TextRenderingPrivate::GUIText>();
    text->Reset();
    kavrin::Object* wrapper = ScriptingWrapperFor(text);
    ASSERT_NE(nullptr, wrapper);
    kavrin::Class* guiText = TextClass("GUIText");
    // The two UTF-8 bytes of the accented letter check that text survives the way into a script
    // string and back out into the component.
    Invoke<void>(FindMember(guiText, "set_text", {"value"}), wrapper, kavrin_string_new("H\xC3\xA9llo"));
    Invoke<void>(FindMember(guiText, "set_anchor", {"value"}), wrapper, 4);
    Invoke<void>(FindMember(guiText, "set_fontSize", {"value"}), wrapper, 20);
    Invoke<void>(FindMember(guiText, "set_fontStyle", {"value"}), wrapper, 1);
    Invoke<void>(FindMember(guiText, "set_color", {"value"}), wrapper, ZolvaEngine::Color{1.5f, -1.0f, 0.5f, 1.0f});
    EXPECT_EQ(core::string("H\xC3\xA9llo"), text->GetText());
    EXPECT_EQ(4, text->GetAnchor());
    EXPECT_EQ(20, text->GetFontSize());
    EXPECT_EQ(1, text->GetFontStyle());
    // The component keeps 8-bit channels, clamped and rounded as for the generator's vertices.
    EXPECT_EQ(ColorRGBA(255, 0, 128, 255), text->GetColor());
    DestroySingleObject(text);
    // A wrapper whose component is gone and a null receiver must both end in the same script
    // exception.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<void>(FindMember(guiText, "set_fontSize", {"value"}), wrapper, 3); }).type);
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Invoke<void>(FindMember(guiText, "set_anchor", {"value"}), (kavrin::Object*)nullptr, 3); }).type);
}
