// The app's text layout pieces over real game objects and the widget library's text element, with
// a stand-in text generator (10 font pixels a character, 20 a line, a new line at each "\n"), in
// their own process: the proxy's sizes, the inline links' flow after the last line (fitting,
// wrapping, the reopened style, the prefix, the prefab's own children), the links' labels, toggle,
// click and completion, and the text row.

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
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/App/Layout/TextLayoutProxy.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Tests the text layout pieces against replaced native text calls, so expected sizes can be worked
// out by counting characters. Populating a generator stores its layout in g_Layouts, and the later
// size, line and count queries read it back by the same generator object. The inline link code
// reaches the tests through hooks that SetUp installs and TearDown clears. Block points
// g_LinkParent at the block it makes, and CreateLabel, Child and ChildText all work on that
// object, so a test calls Block first, then BuildLinks to make the labels, then UpdateFlow to
// place them.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace AppTextLayoutTests
{
const char kAssembly[] = "AppTextLayoutTests.dll";
using Obj = kavrin::Object;

// ---- the stand-in generator: each generator keeps its last layout ----
struct StandInLayout
{
    // Index of the first character of each line. "ab\ncd" gives 0 and 3, and after a populate
    // there is at least the 0.
    std::vector<int32_t> starts;
    float width = 0, height = 0;
};
// Each populate overwrites its generator's entry, so queries see only the last text laid out. The
// readers use operator[], so a generator that was never populated reads as zero size with no
// lines.
std::map<Obj*, StandInLayout> g_Layouts;

// Ignores font, size, wrapping and the given extents: only "\n" starts a line. Style tags are
// counted like other characters, so "<i>bb</i>" is 9 characters and 90 wide, which the flow cases
// rely on.
bool StandInPopulate(Obj* self, kavrin::String* str, Obj*, ZolvaEngine::Color&, int32_t, float, float, int32_t, bool, bool, int32_t, int32_t,
                     int32_t, int32_t, bool, int32_t, float, float, float, float, bool, bool, uint32_t& error)
{
    StandInLayout layout;
    const std::string text = ZolvaEngine::ScriptText(str);
    size_t longest = 0, start = 0;
    layout.starts.push_back(0);
    // Runs one step past the last character so that the end of the text closes the last line like
    // a newline does. Empty text therefore still has one line, 0 wide and 20 high, and a trailing
    // newline adds an empty line.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != '\n')
            continue;
        longest = std::max(longest, i - start);
        start = i + 1;
        if (i < text.size())
            layout.starts.push_back(static_cast<int32_t>(start));
    }
    layout.width = 10.0f * static_cast<float>(longest);
    layout.height = 20.0f * static_cast<float>(layout.starts.size());
    g_Layouts[self] = layout;
    error = 0;
    return true;
}
void StandInRectExtents(Obj* self, ZolvaEngine::Rect& rect) { rect = {0, 0, g_Layouts[self].width, g_Layouts[self].height}; }
void StandInLines(Obj* self, Obj* list)
{
    auto* typed = reinterpret_cast<kavrin::List<ZolvaEngine::UILineInfo>*>(list);
    // The list is emptied first, because the caller may hand in one that still holds the lines of
    // an earlier layout.
    kavrin::list_detail::Clear(typed);
    for (int32_t start : g_Layouts[self].starts)
        kavrin::list_detail::Add(typed, ZolvaEngine::UILineInfo{start, 20, 0, 0});
}
int32_t StandInLineCount(Obj* self) { return static_cast<int32_t>(g_Layouts[self].starts.size()); }
int32_t StandInCharacterCount(Obj*) { return 0; }
intptr_t g_NextGenerator = 0x7000;
// Hands out distinct non-zero handles, the first being 0x7010. They point at nothing and must not
// be dereferenced, which is why the destroy call has nothing to free.
intptr_t StandInCreate() { return g_NextGenerator += 0x10; }
void StandInDestroy(intptr_t) {}
// Serves both the vertex and the character query and leaves the passed list as it was.
void StandInNoList(Obj*, Obj*) {}

// ---- the seams: labels, link items (strings: the name; the model is the name + " model") ----
UI::RectTransform* g_LinkParent = nullptr;
// SetUp points this at the running test's m_Created, so labels made inside the hook are destroyed
// with the test's other objects.
std::vector<InstanceID>* g_CreatedLabels = nullptr;
std::vector<std::string> g_Loads;
int g_ListenerCalls = 0;
bool g_LastListenerValue = false;

// The entry handed to BuildLinks is the list itself, so this is a plain cast, and a null entry
// comes out as a null list.
kavrin::List<Obj*>* LinkItemsOf(Obj* entry) { return reinterpret_cast<kavrin::List<Obj*>*>(entry); }
kavrin::String* LinkName(Obj* item) { return reinterpret_cast<kavrin::String*>(item); }
// "Lung" becomes "Lung model", the text the click test looks for in the log.
kavrin::String* LinkModel(Obj* item) { return kavrin_string_new((ZolvaEngine::ScriptText(LinkName(item)) + " model").c_str()); }

ZolvaEngine::GameObject* CreateLabel(ZolvaEngine::Transform* parent);

// Loading ends at once: the completion runs within the click.
kavrin::IEnumerator* LoadAtOnce(Obj* item, App::InlineLinkAction* action)
{
    // Recorded before the completion runs, so the load is noted even if the completion throws.
    g_Loads.push_back(ZolvaEngine::ScriptText(LinkName(item)));
    App::InlineLinkAction_OnLoaded(action);
    // Makes the function a coroutine without a yield: once resumed, it runs through to its end in
    // one step.
    co_return;
}

// A static script method, so a delegate can be bound to it by name without a target object. The
// call count tells "not called" apart from "called with false".
void Listener_OnChanged(bool value)
{
    ++g_ListenerCalls;
    g_LastListenerValue = value;
}

// A plain item whose text form is its label.
struct RowItem
{
    // Has to stay the first field: the object is created as a plain kavrin object, cast to
    // RowItem, and passed on again through this header.
    kavrin::Object header;
    kavrin::String* label;
};
// Overrides the virtual ToString, which is how a text row gets a label from an item whose type it
// doesn't know.
kavrin::String* RowItem_ToString(RowItem* self) { return self->label; }
}

// Gives the runtime a concrete list-of-object class, which Links needs in order to allocate its
// list.
KAVRIN_LIST_INSTANCE(List_AppTextLayoutTestsItems, kavrin::Object*, "object", AppTextLayoutTests::kAssembly)

KAVRIN_BEGIN_CLASS(AppTextLayoutTests_Listener, kavrin::Object, AppTextLayoutTests::kAssembly, "public static class AppTextLayoutTests.Listener")
    KAVRIN_METHOD(AppTextLayoutTests::Listener_OnChanged, "public static OnChanged(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AppTextLayoutTests_RowItem, AppTextLayoutTests::RowItem, AppTextLayoutTests::kAssembly, "public class AppTextLayoutTests.RowItem")
    KAVRIN_FIELD(label, "public")
    KAVRIN_METHOD(AppTextLayoutTests::RowItem_ToString, "public override ToString()")
KAVRIN_END_CLASS()

namespace AppTextLayoutTests
{
using namespace ZolvaEngine::UI;
using scripttest::FindMember;
using scripttest::Invoke;
using ScriptRect = ZolvaEngine::RectTransform;

// The script class is set before the behaviour is attached, so the object never holds a behaviour
// without a class.
MonoBehaviour* AddNative(GameObject& go, kavrin::Class* klass)
{
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(klass);
    go.AddComponentInternal(behaviour);
    return behaviour;
}

template <class T>
T* AddScript(GameObject& go, kavrin::Class* klass)
{
    // The cast is unchecked: T has to be the struct that describes klass or one of its bases.
    return reinterpret_cast<T*>(AddNative(go, klass)->GetInstance());
}

// Every text gets the test's static font: the generator lays out nothing without one.
ZolvaEngine::Font* g_Font = nullptr;
// Fills in the font only where the text has font data without one, so a font set earlier is kept.
// It goes through the script property rather than the field, so the setter's own work runs too,
// and it comes before the text.
void SetText(Text* text, const char* value)
{
    if (g_Font != nullptr && text->m_FontData != nullptr && text->m_FontData->m_Font == nullptr)
        Invoke<void>(FindMember(ZolvaEngine_UI_Text, "set_font", {"value"}), text, g_Font);
    Text_Virtual_set_text(text, kavrin_string_new(value));
}
std::string TextOf(Text* text) { return ZolvaEngine::ScriptText(Text_Virtual_get_text(text)); }

// The createLabel hook. It checks the parent it is given but attaches to g_LinkParent, and returns
// the script wrapper because the caller works with script objects. The Text carries the link's
// name and the Button its click.
ZolvaEngine::GameObject* CreateLabel(ZolvaEngine::Transform* parent)
{
    EXPECT_EQ(reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(g_LinkParent)), parent) << "labels go under the block";
    GameObject* label = CreateGameObject("Link", "RectTransform", "CanvasRenderer", nullptr);
    g_CreatedLabels->push_back(label->GetInstanceID());
    // The label becomes the last child, so child order is creation order, after children the block
    // already had.
    label->QueryComponent<UI::RectTransform>()->SetParent(g_LinkParent, false);
    AddScript<Text>(*label, ZolvaEngine_UI_Text);
    AddScript<Button>(*label, ZolvaEngine_UI_Button);
    return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(label));
}

// Starts the runtime once per process and gives each test its own hooks, font and object list.
class AppTextLayout : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runtime, managers and internal calls are global to the process, while the suite setup
        // can run again when tests are repeated, so the start is guarded. The error check below
        // stays outside the guard and runs each time.
        static bool started = false;
        if (!started)
        {
            started = true;
            MonoManager* manager = StartObjectLayerAndManagedRuntime(kAssembly);
            // The two modules must be listed before PostLoadStartup, which works from these lists.
            // Names and types are parallel, so each module adds one entry to both.
            for (const char* module : {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"})
            {
                manager->GetAssemblyNames().push_back(module);
                manager->GetAssemblyTypes().push_back(4);
            }
            SetManagerInContext(ManagerContext::kMonoManager, manager);
            {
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
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetVerticesInternal", &StandInNoList);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetCharactersInternal", &StandInNoList);
            kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetLinesInternal", &StandInLines);
        }
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        g_CreatedLabels = &m_Created;
        g_Loads.clear();
        g_ListenerCalls = 0;
        App::InlineLinkHooks hooks;
        hooks.linkItems = &LinkItemsOf;
        hooks.createLabel = &CreateLabel;
        hooks.displayName = &LinkName;
        hooks.modelName = &LinkModel;
        hooks.load = &LoadAtOnce;
        // Must come before a test calls BuildLinks, which throws when no hooks are set.
        App::InlineLinkText_SetHooks(hooks);
        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
        // The font is the first entry of the test's list. TearDown walks the list backwards, so
        // the font goes last, after the texts that use it.
        m_Created.push_back(font->GetInstanceID());
        StaticFontFixture::Fill(*font);
        g_Font = reinterpret_cast<ZolvaEngine::Font*>(ScriptingWrapperFor(font));
    }

    void TearDown() override
    {
        // Hooks and the model controller outlive a test, so both are reset here to keep one test's
        // state out of the next.
        App::InlineLinkText_SetHooks({});
        App::ModelController_ResetForTests();
        // Goes in reverse order of creation, so children and labels go before their parents. The
        // list holds instance IDs, not pointers: an object that is already gone resolves to null
        // and is skipped.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        g_LinkParent = nullptr;
        g_Font = nullptr;
    }

    GameObject& Make(const char* name, float width, float height, UI::RectTransform* parent = nullptr)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        m_Created.push_back(go->GetInstanceID());
        UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
        // With false the child keeps its local values instead of its world placement, so positions
        // are read relative to the parent.
        if (parent != nullptr)
            rect->SetParent(parent, false);
        rect->SetSizeDelta(Vector2f(width, height));
        return *go;
    }

    static UI::RectTransform& RectOf(GameObject& go) { return *go.QueryComponent<UI::RectTransform>(); }
    static ScriptRect* Script(UI::RectTransform& rect) { return reinterpret_cast<ScriptRect*>(ScriptingWrapperFor(&rect)); }

    // A block `width` wide whose text is `text`, with the prefab children `prefabChildren` made
    // before it wakes.
    App::InlineLinkText* Block(const char* text, float width, int prefabChildren = 0)
    {
        GameObject& go = Make("block", width, 100);
        // Set before anything can create a label. In a test that makes several blocks, the helpers
        // always mean the latest one.
        g_LinkParent = &RectOf(go);
        for (int i = 0; i < prefabChildren; ++i)
        {
            GameObject& child = Make("prefab child", 50, 20, &RectOf(go));
            SetText(AddScript<Text>(child, ZolvaEngine_UI_Text), "own");
        }
        Text* main = AddScript<Text>(go, ZolvaEngine_UI_Text);
        SetText(main, text);
        // The object is switched off while the block script is added, so the script does not wake
        // before its text is assigned. Switching it on again wakes it with the text and the prefab
        // children in place, and it then records how many children to skip.
        go.SetActive(false);
        auto* block = AddScript<App::InlineLinkText>(go, App_InlineLinkText);
        block->base.text = main;
        go.SetActive(true);
        return block;
    }

    static kavrin::List<Obj*>* Links(std::initializer_list<const char*> names)
    {
        auto* list = reinterpret_cast<kavrin::List<Obj*>*>(kavrin_object_new(List_AppTextLayoutTestsItems));
        // The constructor is run by hand, before the first Add, because allocating the object does
        // not run it.
        kavrin::list_detail::Ctor(list);
        for (const char* name : names)
            kavrin::list_detail::Add(list, &kavrin_string_new(name)->header);
        return list;
    }

    // The index counts prefab children too. The cast holds because Make and CreateLabel both
    // create their objects with a RectTransform.
    static UI::RectTransform& Child(App::InlineLinkText* block, int index)
    {
        return *static_cast<UI::RectTransform*>(g_LinkParent->GetChild(index));
    }

    // Compares the exact script class, so a Button on the same object is passed over and a class
    // derived from Text would not match. Returns null if the child has no Text.
    static Text* ChildText(int index)
    {
        GameObject* go = g_LinkParent->GetChild(index)->GetGameObject();
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            if (auto* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentAtIndex(i)))
                if (kavrin_object_get_class(reinterpret_cast<Obj*>(behaviour->GetInstance())) == ZolvaEngine_UI_Text)
                    return reinterpret_cast<Text*>(behaviour->GetInstance());
        return nullptr;
    }

    std::vector<InstanceID> m_Created;
};

TEST_F(AppTextLayout, TheProxyReportsItsTextsSizesAndString)
{
    GameObject& holder = Make("proxy", 300, 50);
    GameObject& label = Make("label", 300, 50, &RectOf(holder));
    Text* text = AddScript<Text>(label, ZolvaEngine_UI_Text);
    auto* proxy = AddScript<App::TextLayoutProxy>(holder, App_TextLayoutProxy);
    proxy->text = text;
    // Writing an empty string first gives the text its font, which the proxy's setter would not
    // do.
    SetText(text, "");
    App::TextLayoutProxy_set_text(proxy, kavrin_string_new("twelve chars\nand more"));
    EXPECT_EQ("twelve chars\nand more", TextOf(text));
    EXPECT_EQ("twelve chars\nand more", ZolvaEngine::ScriptText(App::TextLayoutProxy_get_text(proxy)));
    // Axis 0 is width and axis 1 height. "twelve chars" is the longer line with 12 characters, so
    // 120, and two lines make 40.
    EXPECT_FLOAT_EQ(120, LayoutUtility_GetPreferredSize(Script(RectOf(holder)), 0));
    EXPECT_FLOAT_EQ(40, LayoutUtility_GetPreferredSize(Script(RectOf(holder)), 1));
}

// Anchored position and size of a label. y grows upwards, so the second line sits at -20 and the
// third at -40.
struct LabelPlace
{
    float x, y, width, height;
};

void ExpectLabel(UI::RectTransform& label, LabelPlace expected)
{
    EXPECT_NEAR(expected.x, label.GetAnchoredPosition().x, 1e-3f);
    EXPECT_NEAR(expected.y, label.GetAnchoredPosition().y, 1e-3f);
    EXPECT_NEAR(expected.width, label.GetSizeDelta().x, 1e-3f);
    EXPECT_NEAR(expected.height, label.GetSizeDelta().y, 1e-3f);
}

TEST_F(AppTextLayout, LinksFlowAfterTheLastLineAndWrapWhenTheyDoNotFit)
{
    // The first line (20 characters, 200 wide) is the limit; links "  A," "  B," are 40 wide, "  C" 30.
    struct Case
    {
        const char* what;
        const char* text;
        std::vector<LabelPlace> labels;
        // Height the wrapped links add below the text: 20 for one extra line, 0 if they all stay
        // on the last line.
        float extraHeight;
    };
    // The limit is the first line's 200, not the block's 300. With a last line of 120, "  A,"
    // takes 120 to 160 and "  B," 160 to 200, which still fits; "  C" would reach 230 and wraps to
    // 0. At 130, "  B," would reach 210, so it wraps and "  C" follows it at 40. In the closed
    // style case the last line has 11 characters with its closing tag; the opening "<b>" put in
    // front makes 14, hence 140.
    const Case cases[] = {
        {"all fit after a short last line", "aaaaaaaaaaaaaaaaaaaa\nbbbbbbbb", {{80, -20, 40, 20}, {120, -20, 40, 20}, {160, -20, 30, 20}}, 0},
        {"the second link ends exactly at the limit", "aaaaaaaaaaaaaaaaaaaa\nbbbbbbbbbbbb",
         {{120, -20, 40, 20}, {160, -20, 40, 20}, {0, -40, 30, 20}}, 20},
        {"one unit more and it wraps", "aaaaaaaaaaaaaaaaaaaa\nbbbbbbbbbbbbb", {{130, -20, 40, 20}, {0, -40, 40, 20}, {40, -40, 30, 20}}, 20},
        {"a style closed on the last line is opened in front of it for measuring", "<b>aaaaaaaaaaaaaaaaa\nbbb</b>bbbb",
         {{140, -20, 40, 20}, {0, -40, 40, 20}, {40, -40, 30, 20}}, 20},
        {"a style opened on the last line is measured as it is", "aaaaaaaaaaaaaaaaaaaa\n<i>bb</i>",
         {{90, -20, 40, 20}, {130, -20, 40, 20}, {170, -20, 30, 20}}, 0},
        {"a single full line: the links start the next one", "aaaaaaaaaaaaaaaaaaaa", {{0, -20, 40, 20}, {40, -20, 40, 20}, {80, -20, 30, 20}}, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Blocks of earlier cases stay alive until TearDown. Each new one takes over g_LinkParent,
        // so the count of three covers this case's labels only.
        App::InlineLinkText* block = Block(c.text, 300);
        App::InlineLinkText_BuildLinks(block, &Links({"A", "B", "C"})->header);
        App::InlineLinkText_UpdateFlow(block);
        ASSERT_EQ(3u, g_LinkParent->GetChildrenCount());
        EXPECT_EQ("  A,", TextOf(ChildText(0)));
        EXPECT_EQ("  B,", TextOf(ChildText(1)));
        EXPECT_EQ("  C", TextOf(ChildText(2))) << "the last link has no separator";
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            ExpectLabel(Child(block, i), c.labels[static_cast<size_t>(i)]);
        }
        EXPECT_FLOAT_EQ(c.extraHeight, block->extraHeight);
        // No case has more than one newline, so the text is either one or two lines high.
        const float textHeight = std::string(c.text).find('\n') != std::string::npos ? 40.0f : 20.0f;
        // The block's height is text, extra line and a fixed 16. With two lines and one wrap that
        // is 40 + 20 + 16 = 76.
        EXPECT_FLOAT_EQ(textHeight + c.extraHeight + 16, App::InlineLinkText_get_preferredHeight(block));
        EXPECT_FLOAT_EQ(1, App::InlineLinkText_GetPixelsPerUnit(block)) << "no canvas";
    }
}

TEST_F(AppTextLayout, TheWrappedLineStartsAgainFromZeroEachPass)
{
    App::InlineLinkText* block = Block("aaaaaaaaaaaaaaaaaaaa\nbbbbbbbbbbbbb", 300);
    App::InlineLinkText_BuildLinks(block, &Links({"A", "B", "C"})->header);
    // The last line is 130 wide and "  B," would end at 210, past 200, so one line is added. If
    // the second pass built on the first, the height would read 40.
    App::InlineLinkText_UpdateFlow(block);
    EXPECT_FLOAT_EQ(20, block->extraHeight);
    App::InlineLinkText_UpdateFlow(block);
    EXPECT_FLOAT_EQ(20, block->extraHeight) << "recomputed, not added to";
}

TEST_F(AppTextLayout, TheFlowSkipsThePrefabsChildrenAndGivesAFittingLabelThePrefix)
{
    App::InlineLinkText* block = Block("aaaaaaaaaaaaaaaaaaaa\nbbbbbbbbbb", 300, 1);
    // The prefab child existed when the block woke, so the flow starts at index 1.
    EXPECT_EQ(1, block->firstFlowChild);
    // A label added later without the prefix: it fits, so it gets the prefix and is measured with it.
    ZolvaEngine::GameObject* label = CreateLabel(reinterpret_cast<ZolvaEngine::Transform*>(Script(*g_LinkParent)));
    // The label comes after the prefab child, so it is child 1. It was made without BuildLinks, so
    // nothing has put the two leading spaces on it yet.
    SetText(ChildText(1), "D");
    ASSERT_NE(nullptr, label);
    App::InlineLinkText_UpdateFlow(block);
    EXPECT_EQ("own", TextOf(ChildText(0)));
    // Still the position and size it was made with: the flow has not moved it.
    ExpectLabel(Child(block, 0), {0, 0, 50, 20});
    EXPECT_EQ("  D", TextOf(ChildText(1)));
    // The last line's 10 characters end at 100. "  D" is 3 characters, so 30 wide; measured
    // without the prefix it would be 10.
    ExpectLabel(Child(block, 1), {100, -20, 30, 20});
}

TEST_F(AppTextLayout, ALinkLogsLoadsItsContentAndSwapsTheModel)
{
    GameObject& controllerObject = Make("controller", 10, 10);
    auto* controller = AddScript<App::ModelController>(controllerObject, App_ModelController);
    // The completion runs inside the click, so the controller has to be registered before it.
    App::SingletonBehaviour_set_Instance(controller);
    App::InlineLinkText* block = Block("text", 300);
    App::InlineLinkText_BuildLinks(block, &Links({"Heart", "Lung"})->header);
    GameObject* second = g_LinkParent->GetChild(1)->GetGameObject();
    Button* button = nullptr;
    for (size_t i = 0; i < second->GetComponentCount(); ++i)
        if (auto* behaviour = dynamic_cast<MonoBehaviour*>(second->GetComponentAtIndex(i)))
            if (kavrin_object_get_class(reinterpret_cast<Obj*>(behaviour->GetInstance())) == ZolvaEngine_UI_Button)
                button = reinterpret_cast<Button*>(behaviour->GetInstance());
    ASSERT_NE(nullptr, button);
    // Capture starts before the click, since the load and its completion both log within that one
    // call.
    LogCapture log;
    // Raises the button's click event directly, so no pointer input or event system is needed.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0), &button->m_OnClick->base.base.header,
                          nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"Lung"}, g_Loads) << "the clicked label's own item";
    // The message quotes the name LinkModel built for the clicked item, which shows that the
    // completion went on to the model step.
    EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("\"Model\" nor \"Lung model\"")));
}

TEST_F(AppTextLayout, BuildingLinksWithoutAListIsAnError)
{
    App::InlineLinkText* block = Block("text", 300);
    // LinkItemsOf passes the null entry on as a null list, and BuildLinks throws instead of
    // treating it as empty.
    EXPECT_THROW(App::InlineLinkText_BuildLinks(block, nullptr), kavrin::ManagedException);
    // With the hooks cleared even a valid list throws. The child count below shows that neither
    // call left a label behind.
    App::InlineLinkText_SetHooks({});
    EXPECT_THROW(App::InlineLinkText_BuildLinks(block, &Links({"A"})->header), kavrin::ManagedException);
    EXPECT_EQ(0u, g_LinkParent->GetChildrenCount());
}

TEST_F(AppTextLayout, TheToggleIsSetBeforeTheListenerIsAdded)
{
    App::InlineLinkText* block = Block("text", 300);
    // The toggle goes on the block's own object, where SetToggle finds it. The script class is
    // App_ToggleOverride, viewed here through ToggleBase.
    auto* toggle = AddScript<App::ToggleBase>(*g_LinkParent->GetGameObject(), App_ToggleOverride);
    // The target is null because OnChanged is static; the 1 picks the overload with one parameter.
    auto* listener = reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(kavrin_delegate_new(
        ZolvaEngine::Events::EventCallbackClass<bool>(), nullptr, kavrin_class_get_method_from_name(AppTextLayoutTests_Listener, "OnChanged", 1)));
    App::InlineLinkText_SetToggle(block, true, listener);
    EXPECT_TRUE(toggle->isOn);
    EXPECT_EQ(0, g_ListenerCalls) << "the first change is not heard";
    // The toggle is on at this point, so this is a real change and the listener hears it once,
    // with false.
    App::ToggleBase_SetIsOn(toggle, false);
    EXPECT_EQ(1, g_ListenerCalls);
    EXPECT_FALSE(g_LastListenerValue);
}

TEST_F(AppTextLayout, TheTextRowShowsItsItemAndSizesItselfAfterIt)
{
    GameObject& row = Make("row", 300, 10);
    GameObject& label = Make("label", 300, 10, &RectOf(row));
    Text* text = AddScript<Text>(label, ZolvaEngine_UI_Text);
    // The text is in place before the view is added, because the view looks for it in its children
    // as soon as it is enabled.
    SetText(text, "one\ntwo");
    auto* view = AddScript<App::TextRowView>(row, App_TextRowView);
    EXPECT_EQ(text, view->text) << "found in the children when enabled";
    // Two lines give 40, and the row adds a fixed 39. The minimum height is that 39 alone,
    // whatever the text.
    EXPECT_FLOAT_EQ(40 + 39, LayoutUtility_GetPreferredSize(Script(RectOf(row)), 1));
    EXPECT_FLOAT_EQ(39, LayoutUtility_GetMinSize(Script(RectOf(row)), 1));

    auto* item = reinterpret_cast<RowItem*>(kavrin_object_new(AppTextLayoutTests_RowItem));
    item->label = kavrin_string_new("hello");
    App::TextRowView_SetItem(view, &item->header);
    EXPECT_EQ("hello", TextOf(text));
    // The two entries differ on null: SetItem throws, while TrySetItem returns and keeps the old
    // text.
    EXPECT_THROW(App::TextRowView_SetItem(view, nullptr), kavrin::ManagedException);
    App::TextRowView_TrySetItem(view, nullptr);
    EXPECT_EQ("hello", TextOf(text)) << "a null item is ignored by the second entry";

    // The vertical pass drives the text's height to its preferred height.
    Invoke<void>(const_cast<kavrin::Method*>(FindMember(App_TextRowView, "SetLayoutVertical", {})), view);
    // The label was made 10 high. "hello" is one line, so the pass sets it to 20.
    EXPECT_NEAR(20, RectOf(label).GetRect().height, 1e-3f);
    App::TextRowView_Clear(view);
    EXPECT_EQ("", TextOf(text));
}
}
