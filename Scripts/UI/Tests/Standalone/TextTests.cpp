// The widget library's text element over real game objects, rect transforms, canvases and fonts,
// with a stand-in text generator whose vertices each test chooses, in its own process: the quads
// drawn (the generator's trailing quad never, an output under four vertices nothing), the scale
// from font pixels to canvas units, the generation settings of dynamic and static fonts, the
// property setters' marks and the font tracker's rebuild notice.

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
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Text.h"

// Runs the text element on real objects while the generator's internal calls go to functions that
// log each run in g_Populations and hand back g_Vertices. A test fills g_Vertices, calls Populate,
// and reads the result back through Drawn. The generator skips a run when string and settings are
// unchanged, so a test that changes only g_Vertices on the same text has to invalidate the
// generator first. The globals are shared by the whole process: SetUp clears the populations and
// vertices, while g_Marks and the built-in font state are reset by the tests that use them.
KAVRIN_DECLARE_CLASS(TextTests_Marks);

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    // Static initialisation stays off at boot; SetUpTestSuite brings up the object layer and the
    // managed runtime itself, so a test here has to use that fixture.
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace TextTests
{
const char kAssembly[] = "TextTests.dll";
using Obj = kavrin::Object;
using ZolvaEngine::UIVertex;

// ---- the stand-in generator: each population records its settings and yields g_Vertices ----
struct Population
{
    // A native copy of the string, so a record can still be compared after the managed string is
    // gone.
    std::string text;
    int32_t fontSize, minSize, maxSize;
    float scaleFactor, extentsX, extentsY, pivotX, pivotY;
};
std::vector<Population> g_Populations;
// Read when the element fetches the vertices, not when it populates, and left in place afterwards,
// so it feeds every fetch until a test replaces it.
std::vector<UIVertex> g_Vertices;

bool StandInPopulate(Obj*, kavrin::String* str, Obj*, ZolvaEngine::Color&, int32_t fontSize, float scaleFactor, float, int32_t, bool, bool,
                     int32_t minSize, int32_t maxSize, int32_t, int32_t, bool, int32_t, float extentsX, float extentsY, float pivotX, float pivotY,
                     bool, bool, uint32_t& error)
{
    // Positional initialisation: the order must follow the fields of Population. Two swapped
    // int32_t or float fields would still compile and record the wrong setting.
    g_Populations.push_back({scripttest::Utf8(str), fontSize, minSize, maxSize, scaleFactor, extentsX, extentsY, pivotX, pivotY});
    error = 0;
    return true;
}
// The laid-out rectangle: 12 font pixels a character, one line of 20.
void StandInRectExtents(Obj*, ZolvaEngine::Rect& rect)
{
    // Uses the latest population, so "abcd" gives 12 * 4 = 48. The size is in UTF-8 bytes, so the
    // rule of 12 a character holds for ASCII text only. No scale is applied here; dividing by it
    // is left to the element under test.
    const float width = g_Populations.empty() ? 0.0f : 12.0f * static_cast<float>(g_Populations.back().text.size());
    rect = {0, 0, width, 20};
}

// The built-in resources: "Arial.ttf" answers the font the test installs, anything else nothing.
Obj* g_BuiltinFont = nullptr;
std::vector<std::string> g_BuiltinAsks;
Obj* StandInBuiltinResource(Obj*, kavrin::String* path)
{
    g_BuiltinAsks.push_back(scripttest::Utf8(path));
    return scripttest::Utf8(path) == "Arial.ttf" ? g_BuiltinFont : nullptr;
}
int32_t StandInCharacterCount(Obj*) { return 1; }
int32_t StandInLineCount(Obj*) { return 1; }
intptr_t g_NextGenerator = 0x9000;
intptr_t StandInCreate() { return g_NextGenerator += 0x10; }
void StandInDestroy(intptr_t) {}
void StandInVertices(Obj*, Obj* list)
{
    auto* typed = reinterpret_cast<kavrin::List<UIVertex>*>(list);
    // Cleared first because the element passes a list that may still hold the previous run;
    // without this the old vertices would be counted and drawn with the new ones.
    kavrin::list_detail::Clear(typed);
    for (const UIVertex& v : g_Vertices)
        kavrin::list_detail::Add(typed, v);
}
// Used for both the character and the line list, which keep whatever they held.
void StandInNoList(Obj*, Obj*) {}

UIVertex Vertex(float x, float y, uint8_t tag)
{
    UIVertex v{};
    v.position = {x, y, 0.0f};
    // The tag travels in the red channel, which scaling and pixel snapping of positions leave
    // alone, so a test can still tell which generator vertex it is looking at.
    v.color = {tag, 0, 0, 255};
    return v;
}

// n glyph quads of 10 x 20 font pixels starting at (x0, y0), each corner tagged 4q + corner, then
// the generator's trailing quad.
std::vector<UIVertex> Quads(int n, float x0, float y0)
{
    std::vector<UIVertex> out;
    // The bound is inclusive: the pass with q == n adds the trailing quad. Quads(0, ...) therefore
    // has 4 vertices and Quads(2, ...) has 12, of which 8 belong to glyphs.
    for (int q = 0; q <= n; ++q)
    {
        const float x = x0 + 10.0f * q;
        const uint8_t base = static_cast<uint8_t>(4 * q);
        // Corners run upper left, upper right, lower right, lower left with y pointing up, so the
        // first vertex of the output is (x0, y0 + 20), not (x0, y0). The tests that check
        // positions depend on this.
        out.push_back(Vertex(x, y0 + 20, base));
        out.push_back(Vertex(x + 10, y0 + 20, base + 1));
        out.push_back(Vertex(x + 10, y0, base + 2));
        out.push_back(Vertex(x, y0, base + 3));
    }
    return out;
}

std::vector<std::string> g_Marks;
void MarkVertices() { g_Marks.push_back("vertices"); }
void MarkLayout() { g_Marks.push_back("layout"); }
}

// Exposes the two native functions as managed static methods, since a delegate needs a managed
// method to point at. DirtyAction finds them by the names given here.
KAVRIN_BEGIN_CLASS(TextTests_Marks, kavrin::Object, TextTests::kAssembly, "public static class TextTests.Marks")
    KAVRIN_METHOD(TextTests::MarkVertices, "public static OnVertices()")
    KAVRIN_METHOD(TextTests::MarkLayout, "public static OnLayout()")
KAVRIN_END_CLASS()

namespace TextTests
{
using namespace ZolvaEngine::UI;
using scripttest::FindMember;
using scripttest::Invoke;

// Builds a callback for one of the static methods of TextTests_Marks; the null target goes with
// the method being static. The name is looked up with zero parameters, so it must be spelled
// exactly as in the class registration above.
ZolvaEngine::Events::ZolvaAction* DirtyAction(const char* method)
{
    return reinterpret_cast<ZolvaEngine::Events::ZolvaAction*>(kavrin_delegate_new(
        ZolvaEngine_Events_EventCallback, nullptr, kavrin_class_get_method_from_name(TextTests_Marks, method, 0)));
}

class UIText : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The test framework can run suite set-up more than once in a process, for instance when
        // tests are repeated, but the runtime, managers and internal calls are to be set up once.
        static bool started = false;
        if (!started)
        {
            started = true;
            // The module assemblies too: the canvas's script class is the UI module's.
            MonoManager* manager = StartObjectLayerAndManagedRuntime(kAssembly);
            for (const char* module : {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"})
            {
                // Names and types are filled in step, one entry on each list per module, and
                // before PostLoadStartup, which is the call that starts the runtime up with them.
                manager->GetAssemblyNames().push_back(module);
                manager->GetAssemblyTypes().push_back(4);
            }
            SetManagerInContext(ManagerContext::kMonoManager, manager);
            {
                // Lives only for this block, so log output is captured during startup and no
                // longer than that.
                LogCapture quiet;
                manager->PostLoadStartup();
            }
            if (!GetTagManager())
                SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
            if (!IsJobSystemCreated())
                CreateJobSystem();
            SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Populate_Internal_Injected", &StandInPopulate);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_rectExtents_Injected", &StandInRectExtents);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_characterCount", &StandInCharacterCount);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_lineCount", &StandInLineCount);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Create", &StandInCreate);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Destroy", &StandInDestroy);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetVerticesInternal", &StandInVertices);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetCharactersInternal", &StandInNoList);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetLinesInternal", &StandInNoList);
            kavrin::AddInternalCall("ZolvaEngine.Resources::GetBuiltinResource", &StandInBuiltinResource);
        }
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        g_Populations.clear();
        g_Vertices.clear();
        m_Helper = VertexHelper_New();
        // The helper is a managed object that only this native fixture refers to. The handle keeps
        // the collector from reclaiming it between calls, and TearDown frees it.
        m_HelperHandle = kavrin_gchandle_new(reinterpret_cast<Obj*>(m_Helper), false);
    }

    void TearDown() override
    {
        // Goes backwards so that a label is destroyed before the canvas it sits under. Ids are
        // stored rather than pointers: an object that has already gone resolves to null and is
        // skipped instead of being destroyed twice.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        kavrin_gchandle_free(m_HelperHandle);
        // Comes after the objects are gone, so that no font or text registered by one test is
        // still tracked when the next one starts.
        FontUpdateTracker_ResetForTests();
    }

    // A root canvas object (rect at the origin) and a label under it with a text element.
    Text* MakeText(float width, float height, float scaleFactor = 1.0f, bool pixelPerfect = false)
    {
        // Each call makes a canvas and label of its own, and they stay until TearDown. Tests that
        // loop over cases thus get a text with a fresh generator each time and need no Invalidate.
        GameObject* root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        m_Created.push_back(root->GetInstanceID());
        UI::Canvas* canvas = root->QueryComponent<UI::Canvas>();
        canvas->SetRenderMode(UI::Canvas::kRenderModeOverlay);
        canvas->SetScaleFactor(scaleFactor);
        canvas->SetPixelPerfectInternal(pixelPerfect);
        GameObject* label = CreateGameObject("Label", "RectTransform", "CanvasRenderer", nullptr);
        m_Created.push_back(label->GetInstanceID());
        UI::RectTransform* rect = label->QueryComponent<UI::RectTransform>();
        rect->SetParent(root->QueryComponent<UI::RectTransform>(), false);
        rect->SetSizeDelta(Vector2f(width, height));
        // The two values differ so that a mix-up of x and y would show in the recorded pivotX and
        // pivotY.
        rect->SetPivot(Vector2f(0.25f, 0.75f));
        // The script class is set before the component is added, and the managed instance is read
        // last. The behaviour is not put in m_Created because it is destroyed together with the
        // label. The text comes back without a font; tests that want one call SetFont.
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(ZolvaEngine_UI_Text);
        label->AddComponentInternal(behaviour);
        return reinterpret_cast<Text*>(behaviour->GetInstance());
    }

    ZolvaEngine::Font* MakeFont(bool dynamic, int size)
    {
        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
        m_Created.push_back(font->GetInstanceID());
        // Fill produces a static font. The dynamic variant changes only the convert case
        // afterwards, and the size is set last so that the requested value is the one that stays.
        StaticFontFixture::Fill(*font);
        if (dynamic)
            font->GetFontImpl().m_ConvertCase = TextRendering::kFontDynamic;
        font->SetFontSize(size);
        return reinterpret_cast<ZolvaEngine::Font*>(ScriptingWrapperFor(font));
    }

    // Calls the mesh step directly, whatever the dirty flags say and without going through
    // UpdateGeometry. The same helper is reused each time, so OnPopulateMesh itself has to clear
    // what was there.
    void Populate(Text* text) { Invoke<void>(FindMember(ZolvaEngine_UI_Text, "OnPopulateMesh", {"toFill"}), text, m_Helper); }

    // Copies the vertices out of the helper, so the result stays valid after the next Populate.
    std::vector<UIVertex> Drawn()
    {
        std::vector<UIVertex> out;
        for (int32_t i = 0; i < VertexHelper_get_currentVertCount(m_Helper); ++i)
        {
            UIVertex v{};
            VertexHelper_PopulateUIVertex(m_Helper, v, i);
            out.push_back(v);
        }
        return out;
    }

    // Goes through the property setter, not the field, because the setter also moves the text's
    // registration in the font tracker.
    static void SetFont(Text* text, ZolvaEngine::Font* font) { Invoke<void>(FindMember(ZolvaEngine_UI_Text, "set_font", {"value"}), text, font); }
    static float PixelsPerUnit(Text* text) { return Invoke<float>(FindMember(ZolvaEngine_UI_Text, "get_pixelsPerUnit", {}), text); }

    VertexHelper* m_Helper = nullptr;
    uint32_t m_HelperHandle = 0;
    std::vector<InstanceID> m_Created;
};

TEST_F(UIText, TheGeneratorsTrailingQuadIsNeverDrawn)
{
    Text* text = MakeText(200, 50);
    SetFont(text, MakeFont(true, 16));
    text->m_Text = kavrin_string_new("ab");
    struct Case
    {
        int glyphQuads;
        int drawnQuads;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 5}})
    {
        SCOPED_TRACE(c.glyphQuads);
        g_Vertices = Quads(c.glyphQuads, 0, 0);
        // The string and settings are the same in every round, so without this the generator would
        // treat the request as unchanged and not populate again.
        Invoke<void>(FindMember(ZolvaEngine_TextGenerator, "Invalidate", {}), Text_get_cachedTextGenerator(text));
        Populate(text);
        const std::vector<UIVertex> drawn = Drawn();
        ASSERT_EQ(static_cast<size_t>(4 * c.drawnQuads), drawn.size());
        // Each quad is two triangles, hence six indices: the case of 2 glyph quads gives 8
        // vertices and 12 indices.
        EXPECT_EQ(6 * c.drawnQuads, VertexHelper_get_currentIndexCount(m_Helper));
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(i, drawn[i].color.r) << "vertex " << i << " in the generator's order";
    }
    // A trailing group of fewer than four vertices before the last quad is not appended.
    g_Vertices = Quads(1, 0, 0);
    // Both inserts go in at index 4, between the glyph quad and the trailing quad, making 4 + 2 +
    // 4 = 10 vertices. Dropping the last four leaves 6, which is one full group of four and two
    // left over, so 4 are drawn.
    g_Vertices.insert(g_Vertices.begin() + 4, Vertex(1, 1, 99));
    g_Vertices.insert(g_Vertices.begin() + 4, Vertex(1, 1, 98));
    Invoke<void>(FindMember(ZolvaEngine_TextGenerator, "Invalidate", {}), Text_get_cachedTextGenerator(text));
    Populate(text);
    EXPECT_EQ(4u, Drawn().size());
}

TEST_F(UIText, AnOutputOfFewerThanFourVerticesDrawsNothing)
{
    Text* text = MakeText(200, 50);
    SetFont(text, MakeFont(true, 16));
    text->m_Text = kavrin_string_new("x");
    // The count of 4 is the boundary: the output is then nothing but a trailing quad, so it draws
    // nothing either. With 0, 1 or 3, taking four away would give a negative count, which must not
    // turn into an index or raise an exception.
    for (int count : {0, 1, 3, 4})
    {
        SCOPED_TRACE(count);
        // Something drawn before, which the population clears.
        VertexHelper_AddVert(m_Helper, ZolvaEngine::Vector3{1, 2, 3}, ZolvaEngine::Color32{1, 2, 3, 4}, ZolvaEngine::Vector2{0, 0});
        g_Vertices = Quads(1, 5, 5);
        g_Vertices.resize(static_cast<size_t>(count));
        Invoke<void>(FindMember(ZolvaEngine_TextGenerator, "Invalidate", {}), Text_get_cachedTextGenerator(text));
        EXPECT_EQ("", scripttest::RaisedBy([&] { Populate(text); }).type);
        EXPECT_EQ(0, VertexHelper_get_currentVertCount(m_Helper));
        // The flag has to come down on the early way out as well; if it stayed up, the text would
        // ignore every later notice of a rebuilt font texture.
        EXPECT_FALSE(text->m_PopulatingMesh);
    }
}

TEST_F(UIText, PositionsAreScaledFromFontPixelsToCanvasUnits)
{
    struct Case
    {
        const char* name;
        bool dynamic;
        int fontAssetSize;
        int fontSize;
        float canvasScale;
        // For a static font this is asset size over font size, 32 / 16 = 2, and the canvas scale
        // plays no part: 16 / 16 stays 1 on a canvas scaled by 3. If either size is zero or below,
        // it falls back to 1. A dynamic font takes the canvas scale and ignores both sizes.
        float pixelsPerUnit;
    };
    const Case cases[] = {
        {"a static font of 32 drawn at 16", false, 32, 16, 1.0f, 2.0f},
        {"a static font drawn at its own size", false, 16, 16, 3.0f, 1.0f},
        {"a static font with size 0", false, 32, 0, 1.0f, 1.0f},
        {"a static font with size -1", false, 32, -1, 1.0f, 1.0f},
        {"a static font asset of size 0", false, 0, 16, 1.0f, 1.0f},
        {"a dynamic font takes the canvas scale", true, 16, 30, 2.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Text* text = MakeText(200, 50, c.canvasScale);
        SetFont(text, MakeFont(c.dynamic, c.fontAssetSize));
        // Written to the field itself, so 0 and -1 reach the calculation without passing through
        // the setter.
        text->m_FontData->m_FontSize = c.fontSize;
        text->m_Text = kavrin_string_new("a");
        ASSERT_NE(nullptr, Graphic_get_canvas(&text->base.base)) << "the canvas above the label";
        EXPECT_EQ(c.pixelsPerUnit, PixelsPerUnit(text));
        g_Vertices = Quads(1, 8, -4);
        Populate(text);
        const std::vector<UIVertex> drawn = Drawn();
        ASSERT_EQ(4u, drawn.size());
        // With 2 pixels per unit the first corner (8, 16) lands on (4, 8) and the opposite corner
        // (18, -4) on (9, -2).
        EXPECT_FLOAT_EQ(8.0f / c.pixelsPerUnit, drawn[0].position.x);
        EXPECT_FLOAT_EQ(16.0f / c.pixelsPerUnit, drawn[0].position.y);
        EXPECT_FLOAT_EQ(18.0f / c.pixelsPerUnit, drawn[2].position.x);
        EXPECT_FLOAT_EQ(-4.0f / c.pixelsPerUnit, drawn[2].position.y);
        ASSERT_FALSE(g_Populations.empty());
        // The generator receives the same factor that the positions are later divided by. The
        // extents are not multiplied by it: they remain 200 by 50 at every scale.
        EXPECT_EQ(c.pixelsPerUnit, g_Populations.back().scaleFactor);
        EXPECT_EQ(200.0f, g_Populations.back().extentsX) << "the rect's size is the extents";
        EXPECT_EQ(50.0f, g_Populations.back().extentsY);
        EXPECT_EQ(0.25f, g_Populations.back().pivotX);
        EXPECT_EQ(0.75f, g_Populations.back().pivotY);
    }
}

TEST_F(UIText, DynamicFontsGetTheSizesAndStaticFontsZero)
{
    for (bool dynamic : {true, false})
    {
        SCOPED_TRACE(dynamic);
        Text* text = MakeText(100, 40);
        SetFont(text, MakeFont(dynamic, 16));
        text->m_FontData->m_FontSize = 22;
        text->m_FontData->m_MinSize = 3;
        text->m_FontData->m_MaxSize = 90;
        // The extents passed in differ from the 100 by 40 rect, which shows that the settings take
        // them from the argument and not from the transform.
        const ZolvaEngine::TextGenerationSettings settings = Text_GetGenerationSettings(text, ZolvaEngine::Vector2{7, 9});
        EXPECT_EQ(dynamic ? 22 : 0, settings.fontSize);
        EXPECT_EQ(dynamic ? 3 : 0, settings.resizeTextMinSize);
        EXPECT_EQ(dynamic ? 90 : 0, settings.resizeTextMaxSize);
        EXPECT_EQ(7.0f, settings.generationExtents.x);
        EXPECT_FALSE(settings.updateBounds);
        EXPECT_FALSE(settings.generateOutOfBounds);
    }
    // Never given a font, so its settings carry size 0 and populating stops before the generator.
    // The loop above only builds settings, which is why the list of populations is still empty
    // here.
    Text* none = MakeText(100, 40);
    EXPECT_EQ(0, Text_GetGenerationSettings(none, ZolvaEngine::Vector2{0, 0}).fontSize);
    g_Vertices = Quads(2, 0, 0);
    Populate(none);
    EXPECT_TRUE(g_Populations.empty()) << "no font: nothing is generated";
}

TEST_F(UIText, PivotOfAnchorCoversTheNineAnchorsAndNothingElse)
{
    kavrin::Method* pivot = FindMember(ZolvaEngine_UI_Text, "PivotOfAnchor", {"anchor"});
    // Row by row from the top, left to right within a row: anchor 5 is row 1, column 2, giving (1,
    // 0.5). Values outside 0 to 8 yield (0, 0), the same as anchor 6.
    const float expected[9][2] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}};
    for (int32_t anchor = -1; anchor <= 9; ++anchor)
    {
        SCOPED_TRACE(anchor);
        const ZolvaEngine::Vector2 p = Invoke<ZolvaEngine::Vector2>(pivot, nullptr, static_cast<ZolvaEngine::TextAnchor>(anchor));
        // Also guards the table: expected is read only for an index inside it.
        const bool inside = anchor >= 0 && anchor <= 8;
        EXPECT_EQ(inside ? expected[anchor][0] : 0.0f, p.x);
        EXPECT_EQ(inside ? expected[anchor][1] : 0.0f, p.y);
    }
}

TEST_F(UIText, SettingTheTextMarksVerticesAndLayoutAsChanged)
{
    Text* text = MakeText(100, 40);
    kavrin::Method* set = FindMember(ZolvaEngine_UI_Text, "set_text", {"value"});
    // Lowered by hand before a check, since no canvas rebuild runs here to lower it. Only the
    // vertex flag is read in this test; the layout mark and the order of the two are checked
    // through callbacks further down.
    text->base.base.m_VertsDirty = false;
    Invoke<void>(set, text, static_cast<kavrin::String*>(nullptr));
    EXPECT_FALSE(text->base.base.m_VertsDirty) << "null over empty marks nothing";
    Invoke<void>(set, text, kavrin_string_new(""));
    EXPECT_FALSE(text->base.base.m_VertsDirty) << "empty over empty marks nothing";
    Invoke<void>(set, text, kavrin_string_new("abc"));
    EXPECT_TRUE(text->base.base.m_VertsDirty);
    EXPECT_EQ("abc", scripttest::Utf8(text->m_Text));
    text->base.base.m_VertsDirty = false;
    Invoke<void>(set, text, kavrin_string_new("abc"));
    EXPECT_FALSE(text->base.base.m_VertsDirty) << "an equal string marks nothing";
    Invoke<void>(set, text, static_cast<kavrin::String*>(nullptr));
    EXPECT_TRUE(text->base.base.m_VertsDirty) << "clearing marks the vertices";
    EXPECT_EQ("", scripttest::Utf8(text->m_Text));
}

TEST_F(UIText, AnEnabledTextIsTrackedUnderItsFontAndRegeneratesOnARebuild)
{
    Text* text = MakeText(100, 40);
    ZolvaEngine::Font* a = MakeFont(true, 16);
    ZolvaEngine::Font* b = MakeFont(true, 16);
    SetFont(text, a);
    FontTrackedTextSet* set = nullptr;
    ASSERT_TRUE(kavrin::dictionary_detail::TryGetValue(FontUpdateTracker_TrackedTexts(), a, set));
    EXPECT_EQ(1, kavrin::hashset_detail::GetCount(set));
    SetFont(text, b);
    // The key itself must be gone: once the last text leaves a font, its entry is removed, not
    // kept with an empty set.
    EXPECT_FALSE(kavrin::dictionary_detail::ContainsKey(FontUpdateTracker_TrackedTexts(), a)) << "the registration moved to the new font";
    EXPECT_TRUE(kavrin::dictionary_detail::ContainsKey(FontUpdateTracker_TrackedTexts(), b));

    // Outside a rebuild pass the notice marks everything dirty; it invalidates the generator.
    text->m_Text = kavrin_string_new("q");
    g_Vertices = Quads(1, 0, 0);
    Populate(text);
    const size_t populations = g_Populations.size();
    Populate(text);
    EXPECT_EQ(populations, g_Populations.size()) << "the same string and settings do not populate again";
    text->base.base.m_VertsDirty = false;
    // A static method, hence the null instance. The notice starts at the font and reaches the text
    // through the tracker, so this covers the registration as well as the text's response.
    Invoke<void>(FindMember(kavrin_object_get_class(&b->base.header), "InvokeTextureRebuilt_Internal", {"font"}), nullptr, b);
    EXPECT_TRUE(text->base.base.m_VertsDirty);
    Populate(text);
    EXPECT_EQ(populations + 1, g_Populations.size()) << "a rebuilt texture makes the generator run again";

    // While the mesh is populated the notice is ignored.
    text->m_PopulatingMesh = true;
    text->base.base.m_VertsDirty = false;
    Invoke<void>(FindMember(ZolvaEngine_UI_Text, "FontTextureChanged", {}), text);
    EXPECT_FALSE(text->base.base.m_VertsDirty);
    text->m_PopulatingMesh = false;
}

TEST_F(UIText, ARebuiltTextureDuringARebuildPassRegeneratesAtOnce)
{
    struct Case
    {
        const char* name;
        // These mirror the registry's two flags. In either pass the text has to regenerate
        // immediately; outside both it only marks itself dirty and waits for the next rebuild.
        bool layout, graphics;
        bool atOnce;
    };
    const Case cases[] = {
        {"outside the passes", false, false, false},
        {"during the layout stages", true, false, true},
        {"during the graphic stages", false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Text* text = MakeText(100, 40);
        SetFont(text, MakeFont(true, 16));
        text->m_Text = kavrin_string_new("z");
        g_Vertices = Quads(1, 0, 0);
        Populate(text);
        // Taken after a first population with the same string, so a further run can only come from
        // FontTextureChanged having invalidated the generator.
        const size_t before = g_Populations.size();
        CanvasUpdateRegistry* registry = CanvasUpdateRegistry_get_instance();
        registry->m_PerformingLayoutUpdate = c.layout;
        registry->m_PerformingGraphicUpdate = c.graphics;
        Invoke<void>(FindMember(ZolvaEngine_UI_Text, "FontTextureChanged", {}), text);
        // The registry is shared by all texts, so flags left up would make later cases and tests
        // behave as if a pass were running.
        registry->m_PerformingLayoutUpdate = false;
        registry->m_PerformingGraphicUpdate = false;
        EXPECT_EQ(before + (c.atOnce ? 1 : 0), g_Populations.size()) << "the geometry is updated at once only during a pass";
    }
}

TEST_F(UIText, WithoutAFontTheGeometryIsLeftAlone)
{
    Text* text = MakeText(100, 40);
    text->m_Text = kavrin_string_new("none");
    g_Vertices = Quads(2, 0, 0);
    // Enters one level higher than Populate: with no font set, the geometry update has to return
    // before it reaches the generator, although vertices are waiting in g_Vertices.
    Invoke<void>(FindMember(ZolvaEngine_UI_Graphic, "UpdateGeometry", {}), text);
    EXPECT_TRUE(g_Populations.empty()) << "no font: no population";
}

TEST_F(UIText, AnOffTheGridFirstVertexShiftsEveryPositionByOneRoundingOffset)
{
    Text* text = MakeText(200, 50, 1.0f, true);
    SetFont(text, MakeFont(true, 16));
    text->m_Text = kavrin_string_new("ab");
    // The pixel grid of a pixel-perfect canvas at scale 1: whole units from the canvas rect's corner.
    auto* component = reinterpret_cast<Zolva::Component*>(reinterpret_cast<ZolvaEngine::Object*>(text)->m_CachedPtr);
    ASSERT_NE(nullptr, component);
    UI::RectTransform* label = component->GetGameObject()->QueryComponent<UI::RectTransform>();
    ASSERT_NE(nullptr, label);
    // MakeText parents the label directly to the canvas object, so the parent's rect is the canvas
    // rect whose corner is the origin of the pixel grid.
    auto* canvasRect = static_cast<UI::RectTransform*>(label->GetParent());
    const RectTransformRect grid = canvasRect->GetRect();
    const Vector3f at = label->GetLocalPosition();
    // Rounds to the nearest whole unit counted from the origin, with halves going up: from origin
    // 0, 8.25 becomes 8 and 15.5 becomes 16.
    auto snap = [](float v, float origin) { return origin + std::floor(v - origin + 0.5f); };
    struct Case
    {
        const char* name;
        float x0, y0;
    };
    const Case cases[] = {{"on the grid", 8.0f - at.x + std::floor(grid.x) - grid.x, -4.0f - at.y + std::floor(grid.y) - grid.y},
                          {"off the grid", 8.25f, -4.5f},
                          {"a quarter below the grid", 3.75f, 2.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Vertices = Quads(2, c.x0, c.y0);
        Invoke<void>(FindMember(ZolvaEngine_TextGenerator, "Invalidate", {}), Text_get_cachedTextGenerator(text));
        Populate(text);
        const std::vector<UIVertex> drawn = Drawn();
        ASSERT_EQ(8u, drawn.size());
        // The first vertex is moved into canvas space by adding the label's position, snapped
        // there and moved back; what remains is the offset. With the label and grid both at 0, the
        // second case gives dx = 8 - 8.25 = -0.25 and dy = 16 - 15.5 = 0.5.
        const float dx = snap(c.x0 + at.x, grid.x) - at.x - c.x0;
        const float dy = snap(c.y0 + 20.0f + at.y, grid.y) - at.y - (c.y0 + 20.0f);
        // All eight vertices must move by the first vertex's offset. Snapping each one separately
        // could change the size of a glyph or the gaps between them.
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            EXPECT_NEAR(g_Vertices[i].position.x + dx, drawn[i].position.x, 1e-4f) << "vertex " << i;
            EXPECT_NEAR(g_Vertices[i].position.y + dy, drawn[i].position.y, 1e-4f) << "vertex " << i;
        }
    }
}

TEST_F(UIText, FontPropertiesMarkVerticesThenLayoutButAlignByGeometryOnlyVertices)
{
    struct Case
    {
        const char* property;
        bool layout;
        std::function<void(Text*)> set;
    };
    // Binds a setter name and a value into a function, so rows with different value types fit in
    // one table. The value in each row has to differ from a new text's own, or the first call
    // would mark nothing.
    auto setter = [](const char* name, auto value) {
        return [name, value](Text* t) { Invoke<void>(FindMember(ZolvaEngine_UI_Text, name, {"value"}), t, value); };
    };
    const Case cases[] = {
        {"supportRichText", true, setter("set_supportRichText", false)},
        {"resizeTextForBestFit", true, setter("set_resizeTextForBestFit", true)},
        {"resizeTextMinSize", true, setter("set_resizeTextMinSize", int32_t{2})},
        {"resizeTextMaxSize", true, setter("set_resizeTextMaxSize", int32_t{99})},
        {"alignment", true, setter("set_alignment", ZolvaEngine::TextAnchor::LowerRight)},
        {"fontSize", true, setter("set_fontSize", int32_t{-3})},
        {"horizontalOverflow", true, setter("set_horizontalOverflow", ZolvaEngine::HorizontalWrapMode::Overflow)},
        {"verticalOverflow", true, setter("set_verticalOverflow", ZolvaEngine::VerticalWrapMode::Overflow)},
        {"lineSpacing", true, setter("set_lineSpacing", 2.5f)},
        {"fontStyle", true, setter("set_fontStyle", ZolvaEngine::FontStyle::Bold)},
        {"alignByGeometry", false, setter("set_alignByGeometry", true)},
        {"text", true, setter("set_text", kavrin_string_new("new"))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.property);
        Text* text = MakeText(100, 40);
        Invoke<void>(FindMember(ZolvaEngine_UI_Graphic, "RegisterDirtyVerticesCallback", {"action"}), text, DirtyAction("OnVertices"));
        Invoke<void>(FindMember(ZolvaEngine_UI_Graphic, "RegisterDirtyLayoutCallback", {"action"}), text, DirtyAction("OnLayout"));
        // Emptied after the callbacks are registered, so only the marks of the setter itself are
        // counted.
        g_Marks.clear();
        c.set(text);
        // Comparing whole lists checks the order, vertices before layout, and also that each mark
        // is made exactly once.
        EXPECT_EQ(c.layout ? (std::vector<std::string>{"vertices", "layout"}) : (std::vector<std::string>{"vertices"}), g_Marks);
        g_Marks.clear();
        c.set(text);
        EXPECT_TRUE(g_Marks.empty()) << "the same value again marks nothing";
    }
}

TEST_F(UIText, PreferredSizesComeFromTheLayoutGeneratorInCanvasUnits)
{
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        Text* text = MakeText(100, 40, scale);
        SetFont(text, MakeFont(true, 16));
        text->m_Text = kavrin_string_new("abcd");
        // Emptied in every round so that index 0 is the run made by the width query.
        g_Populations.clear();
        // Four characters are 48 font pixels wide: 48 units at scale 1 and 24 at scale 2. The
        // height of 20 likewise becomes 20 and 10.
        EXPECT_FLOAT_EQ(48.0f / scale, Invoke<float>(FindMember(ZolvaEngine_UI_Text, "get_preferredWidth", {}), text));
        ASSERT_EQ(1u, g_Populations.size());
        EXPECT_EQ("abcd", g_Populations[0].text);
        EXPECT_EQ(0.0f, g_Populations[0].extentsX) << "width queries lay out without extents";
        EXPECT_FLOAT_EQ(20.0f / scale, Invoke<float>(FindMember(ZolvaEngine_UI_Text, "get_preferredHeight", {}), text));
        // The height depends on where lines wrap, so this query has to pass the real width of 100,
        // unlike the width query above, which passes 0.
        EXPECT_EQ(100.0f, g_Populations.back().extentsX) << "height queries keep the rect's width";
        EXPECT_NE(text->m_TextGenerator, text->m_LayoutTextGenerator) << "size queries have a generator of their own";
        EXPECT_EQ(0.0f, Invoke<float>(FindMember(ZolvaEngine_UI_Text, "get_minWidth", {}), text));
        EXPECT_EQ(-1.0f, Invoke<float>(FindMember(ZolvaEngine_UI_Text, "get_flexibleHeight", {}), text));
    }
}

TEST_F(UIText, AssignDefaultFontTakesTheBuiltInFontAndTracksTheText)
{
    ZolvaEngine::Font* builtin = MakeFont(true, 16);
    // Must be in place before AssignDefaultFont runs, because the lookup for "Arial.ttf" returns
    // whatever this holds at that moment.
    g_BuiltinFont = &builtin->base.header;
    g_BuiltinAsks.clear();
    Text* text = MakeText(100, 40);
    text->base.base.m_VertsDirty = false;
    Invoke<void>(FindMember(ZolvaEngine_UI_Text, "AssignDefaultFont", {}), text);
    // TearDown destroys the font, so the global is cleared to keep a later test from being handed
    // a dead object.
    g_BuiltinFont = nullptr;
    // Exactly one lookup is expected, under this name and no other.
    EXPECT_EQ((std::vector<std::string>{"Arial.ttf"}), g_BuiltinAsks);
    EXPECT_EQ(builtin, text->m_FontData->m_Font);
    EXPECT_TRUE(text->base.base.m_VertsDirty) << "a new font marks everything";
    EXPECT_TRUE(kavrin::dictionary_detail::ContainsKey(FontUpdateTracker_TrackedTexts(), builtin));
}
}
