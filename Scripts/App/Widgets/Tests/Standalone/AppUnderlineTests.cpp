// The underlined text's quads over a real canvas, rect transform and static font, with a stand-in
// text generator whose vertices and lines the test chooses (the text's glyphs on two lines of 20
// units; the underline glyph's quad), in its own process: one quad per displayed line from the
// line's first glyph to the last one before the next line (the end-of-text quad for the last
// line), lower by line spacing x line height for each further line, in the glyph's texture
// coordinates; none while the underline is off.

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace UnderlineTests
{
const char kAssembly[] = "UnderlineTests.dll";
using Obj = kavrin::Object;
using ZolvaEngine::UIVertex;
using scripttest::Utf8;

// ---- the stand-in generator: what each generator was last given decides what it yields ----
std::map<Obj*, std::string> g_TextOf;

bool UnderlinePopulate(Obj* self, kavrin::String* str, Obj*, ZolvaEngine::Color&, int32_t, float, float, int32_t, bool, bool, int32_t, int32_t,
                       int32_t, int32_t, bool, int32_t, float, float, float, float, bool, bool, uint32_t& error)
{
    g_TextOf[self] = Utf8(str);
    error = 0;
    return true;
}
void UnderlineRectExtents(Obj*, ZolvaEngine::Rect& rect) { rect = {0, 0, 100, 40}; }
int32_t UnderlineCount(Obj*) { return 1; }
intptr_t g_NextGenerator = 0x9000;
intptr_t UnderlineCreate() { return g_NextGenerator += 0x10; }
void UnderlineDestroy(intptr_t) {}
void UnderlineNoList(Obj*, Obj*) {}
Obj* UnderlineNoResource(Obj*, kavrin::String*) { return nullptr; }

UIVertex UnderlineVertex(float x, float y, float u, float v)
{
    UIVertex out{};
    out.position = {x, y, 0.0f};
    out.uv0 = {u, v};
    return out;
}

// The underline glyph: a quad whose corners carry y 8, 8, -8, -8 and their own texture coordinates.
const UIVertex kGlyph[4] = {UnderlineVertex(0, 8, 0.1f, 0.2f), UnderlineVertex(8, 8, 0.3f, 0.2f), UnderlineVertex(8, -8, 0.3f, 0.4f),
                            UnderlineVertex(0, -8, 0.1f, 0.4f)};

// The text: every character a 10 x 20 quad, lines 20 apart, a line break at every "\n" (which
// belongs to its line); then the end-of-text quad at the pen.
void UnderlineLayout(const std::string& text, std::vector<UIVertex>& verts, std::vector<ZolvaEngine::UILineInfo>& lines)
{
    lines.push_back({0, 20, 0, 0});
    int column = 0, line = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const float x = 10.0f * column, y = -20.0f * line;
        for (const UIVertex& v : {UnderlineVertex(x, y, 0, 0), UnderlineVertex(x + 10, y, 0, 0), UnderlineVertex(x + 10, y - 20, 0, 0),
                                  UnderlineVertex(x, y - 20, 0, 0)})
            verts.push_back(v);
        ++column;
        if (text[i] == '\n')
        {
            column = 0;
            ++line;
            lines.push_back({static_cast<int32_t>(i + 1), 20, -20.0f * line, 0});
        }
    }
    const float x = 10.0f * column, y = -20.0f * line;
    for (const UIVertex& v : {UnderlineVertex(x, y, 0, 0), UnderlineVertex(x, y, 0, 0), UnderlineVertex(x, y, 0, 0), UnderlineVertex(x, y, 0, 0)})
        verts.push_back(v);
}

void UnderlineVertices(Obj* self, Obj* list)
{
    auto* typed = reinterpret_cast<kavrin::List<UIVertex>*>(list);
    kavrin::list_detail::Clear(typed);
    const std::string& text = g_TextOf[self];
    std::vector<UIVertex> verts;
    std::vector<ZolvaEngine::UILineInfo> lines;
    if (!text.empty() && text[0] == '_')
        verts.assign(std::begin(kGlyph), std::end(kGlyph));
    else
        UnderlineLayout(text, verts, lines);
    for (const UIVertex& v : verts)
        kavrin::list_detail::Add(typed, v);
}

void UnderlineLines(Obj* self, Obj* list)
{
    auto* typed = reinterpret_cast<kavrin::List<ZolvaEngine::UILineInfo>*>(list);
    kavrin::list_detail::Clear(typed);
    std::vector<UIVertex> verts;
    std::vector<ZolvaEngine::UILineInfo> lines;
    UnderlineLayout(g_TextOf[self], verts, lines);
    for (const ZolvaEngine::UILineInfo& line : lines)
        kavrin::list_detail::Add(typed, line);
}

// ---- stand-in preferences and resources for the localizer the line breaking asks ----
bool UnderlineHasKey(kavrin::String*) { return true; }
kavrin::String* UnderlineGetString(kavrin::String*, kavrin::String*) { return kavrin_string_new("en"); }
bool UnderlineSetString(kavrin::String*, kavrin::String*) { return true; }
Obj* UnderlineLoad(kavrin::String*, kavrin::corlib::TypeObject*) { return nullptr; }

class AppUnderline : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(
            kAssembly, 0,
            {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
        SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Populate_Internal_Injected", &UnderlinePopulate);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_rectExtents_Injected", &UnderlineRectExtents);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_characterCount", &UnderlineCount);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_lineCount", &UnderlineCount);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Create", &UnderlineCreate);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Destroy", &UnderlineDestroy);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetVerticesInternal", &UnderlineVertices);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetCharactersInternal", &UnderlineNoList);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetLinesInternal", &UnderlineLines);
        kavrin::AddInternalCall("ZolvaEngine.Resources::GetBuiltinResource", &UnderlineNoResource);
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &UnderlineLoad);
        kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::HasKey", &UnderlineHasKey);
        kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetString", &UnderlineGetString);
        kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetSetString", &UnderlineSetString);
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        App::Localizer_ResetForTests();
        g_TextOf.clear();
        m_Helper = ZolvaEngine::UI::VertexHelper_New();
        m_HelperHandle = kavrin_gchandle_new(reinterpret_cast<Obj*>(m_Helper), false);
    }

    void TearDown() override
    {
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        kavrin_gchandle_free(m_HelperHandle);
        ZolvaEngine::UI::FontUpdateTracker_ResetForTests();
        App::Localizer_ResetForTests();
    }

    // An underlined label in a canvas, upper-left aligned, with the static test font.
    App::UnderlinedText* MakeLabel()
    {
        GameObject* root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        m_Created.push_back(root->GetInstanceID());
        root->QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kRenderModeOverlay);
        GameObject* label = CreateGameObject("Label", "RectTransform", "CanvasRenderer", nullptr);
        m_Created.push_back(label->GetInstanceID());
        UI::RectTransform* rect = label->QueryComponent<UI::RectTransform>();
        rect->SetParent(root->QueryComponent<UI::RectTransform>(), false);
        rect->SetSizeDelta(Vector2f(100, 40));
        rect->SetPivot(Vector2f(0, 1));
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(App_UnderlinedText);
        label->AddComponentInternal(behaviour);
        auto* text = reinterpret_cast<App::UnderlinedText*>(behaviour->GetInstance());

        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
        m_Created.push_back(font->GetInstanceID());
        StaticFontFixture::Fill(*font);
        font->SetFontSize(StaticFontFixture::kFontSize);
        ZolvaEngine::UI::Text_set_font(&text->base.base.base, reinterpret_cast<ZolvaEngine::Font*>(ScriptingWrapperFor(font)));
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "set_fontSize", 1), &text->base.base.base,
                                  int32_t{StaticFontFixture::kFontSize});
        return text;
    }

    std::vector<UIVertex> Drawn()
    {
        std::vector<UIVertex> out;
        for (int32_t i = 0; i < ZolvaEngine::UI::VertexHelper_get_currentVertCount(m_Helper); ++i)
        {
            UIVertex v{};
            ZolvaEngine::UI::VertexHelper_PopulateUIVertex(m_Helper, v, i);
            out.push_back(v);
        }
        return out;
    }

    ZolvaEngine::UI::VertexHelper* m_Helper = nullptr;
    uint32_t m_HelperHandle = 0;
    std::vector<InstanceID> m_Created;
};

TEST_F(AppUnderline, ATwoLineTextDrawsOneUnderlineQuadPerLineTheSecondOneLineLower)
{
    LogCapture log;
    App::UnderlinedText* text = MakeLabel();
    ASSERT_EQ(1.0f, ZolvaEngine::UI::Text_get_pixelsPerUnit(&text->base.base.base));
    App::UnderlinedText_set_underlineOffset(text, -2.0f);
    App::LineBreakText_set_text(&text->base, kavrin_string_new("ab\ncd"));
    App::UnderlinedText_OnPopulateMesh(text, m_Helper);
    const std::vector<UIVertex> drawn = Drawn();
    // Five glyph quads, then two underline quads.
    ASSERT_EQ(28u, drawn.size());
    // Line 0 runs from its first glyph (x 0) to the second corner of the glyph before line 1 (the
    // line break's, x 30); line 1 from x 0 to the end-of-text quad (x 20), 1 x 20 units lower.
    // Each corner's y is the offset - the line's drop + a quarter of the glyph corner's y.
    const float xs[2][4] = {{0, 30, 30, 0}, {0, 20, 20, 0}};
    const float drop[2] = {0, 20};
    for (int line = 0; line < 2; ++line)
        for (int k = 0; k < 4; ++k)
        {
            const UIVertex& v = drawn[20 + 4 * line + k];
            EXPECT_FLOAT_EQ(xs[line][k], v.position.x) << "line " << line << " corner " << k;
            EXPECT_FLOAT_EQ(-2.0f - drop[line] + 0.25f * kGlyph[k].position.y, v.position.y) << "line " << line << " corner " << k;
            EXPECT_FLOAT_EQ(kGlyph[k].uv0.x, v.uv0.x);
            EXPECT_FLOAT_EQ(kGlyph[k].uv0.y, v.uv0.y);
        }
    EXPECT_EQ("_\n", g_TextOf.size() == 2 ? [&] {
        for (const auto& entry : g_TextOf)
            if (!entry.second.empty() && entry.second[0] == '_')
                return entry.second;
        return std::string();
    }() : std::string()) << "the glyph text: the underline character and one break per further line";
}

TEST_F(AppUnderline, NoUnderlineWhileItIsOff)
{
    LogCapture log;
    App::UnderlinedText* text = MakeLabel();
    EXPECT_TRUE(App::UnderlinedText_get_underline(text)) << "on by default";
    App::UnderlinedText_set_underline(text, false);
    App::LineBreakText_set_text(&text->base, kavrin_string_new("ab\ncd"));
    App::UnderlinedText_OnPopulateMesh(text, m_Helper);
    EXPECT_EQ(20u, Drawn().size()) << "the glyphs only";
}
}
