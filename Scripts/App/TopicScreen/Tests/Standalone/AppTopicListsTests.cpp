// The checklist screen, the topic navigator, the topic index list, the topic index records and the small list widgets
// over real game objects in a canvas, in their own process. The catalogue is a fake linked
// through the catalogue hooks; preferences and text resources are stand-ins.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/App/Widgets/EventThenDestroy.h"
#include "Scripts/App/TopicScreen/HighlightText.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Testing/AppTestPreferences.h"
#include "Scripts/App/Widgets/ToggleSprite.h"
#include "Scripts/App/TopicScreen/TopicIndexList.h"
#include "Scripts/App/Widgets/PopupFactory.h"
#include "Scripts/App/SavedItems/DownloadList.h"
#include "Scripts/App/TopicScreen/ListRowView.h"
#include "Scripts/App/TopicScreen/ListView.h"
#include "Scripts/App/SavedItems/SavedView.h"
#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Scripts/App/TopicScreen/OverlayController.h"
#include "Scripts/App/TopicScreen/TopicListRow.h"
#include "Scripts/App/TopicScreen/TopicListView.h"
#include "Scripts/App/Onboarding/TopicList.h"
#include "Scripts/App/TopicScreen/TopicLinks.h"
#include "Scripts/App/TopicScreen/TopicNavigator.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static init is left out at boot; the managers and internal calls that these tests rely on
    // are put in place by hand in SetUpTestSuite.
    options.runStaticInit = false;
    return options;
}

// Class handles that are passed to kavrin_object_new, kavrin_array_new and the component lookups
// further down.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Text);
KAVRIN_DECLARE_CLASS(List_AppSpriteSet);

namespace TopicListsTests
{
// The same name goes to the scripting start-up and to the KAVRIN_BEGIN_CLASS registrations, so the
// test classes belong to the assembly the runtime is started with. Change it in one place only.
const char kAssembly[] = "AppTopicListsTests.dll";
using kavrin::String;

// Managed strings are compared through this, because EXPECT_EQ on two String pointers would
// compare addresses and not text.
std::string Utf8(String* s) { return ZolvaEngine::ScriptText(s); }
String* S(const char* text) { return kavrin_string_new(text); }

// ---- stand-in preferences and text resources ----
using AppTestPreferences::g_Ints;
using AppTestPreferences::g_Strings;
// Resource path to file contents. A path that is not in the map plays a missing resource, so a
// test removes a chapter by erasing its entry.
std::map<std::string, std::string> g_Texts;
std::map<kavrin::Object*, std::string> g_TextOfAsset;
// Holds the contents of the unloaded assets, not their paths, so a test looks for the XML itself
// in here.
std::vector<std::string> g_Unloaded;
// One entry for each load request, found or not. Counting a path here tells whether a screen read
// its chapter again or kept what it had.
std::vector<std::string> g_Loads;
intptr_t g_NextNative = 0x10000;
kavrin::Object* StandInEngineObject(kavrin::Class* klass)
{
    kavrin::Object* made = kavrin_object_new(klass);
    reinterpret_cast<ZolvaEngine::Object*>(made)->m_CachedPtr = (g_NextNative += 0x100);
    return made;
}
// The requested type is ignored and a TextAsset comes back whatever was asked for. The path is
// logged before the lookup, so failed loads are counted too; an unknown path gives null.
kavrin::Object* StandInLoad(String* path, kavrin::corlib::TypeObject*)
{
    g_Loads.push_back(Utf8(path));
    auto found = g_Texts.find(Utf8(path));
    if (found == g_Texts.end())
        return nullptr;
    kavrin::Object* asset = StandInEngineObject(ZolvaEngine_TextAsset);
    g_TextOfAsset[asset] = found->second;
    return asset;
}
// An asset that StandInLoad did not make reads as an empty text, because the map's index operator
// creates the missing entry.
String* StandInAssetText(kavrin::Object* asset) { return S(g_TextOfAsset[asset].c_str()); }
void StandInUnload(kavrin::Object* asset) { g_Unloaded.push_back(g_TextOfAsset[asset]); }
kavrin::Object* StandInUnloadUnused() { return nullptr; }
// Sprites made by NewSprite have no native sprite behind their pointer, so a question for their
// texture is answered here with null and does not follow that pointer.
kavrin::Object* StandInNoTexture(kavrin::Object*) { return nullptr; }

// ---- the opener's callback ----
std::vector<int32_t> g_Selected;
// Carries nothing but the object header. The class exists so that OnSelect can be looked up by
// name and wrapped in a delegate.
struct SelectRecorder
{
    kavrin::Object header;
};
// Static, so it takes no instance and its delegate is made with a null target. The order of the
// pushes is the order in which rows were reported.
void SelectRecorder_OnSelect(int32_t index) { g_Selected.push_back(index); }
int g_ClosePanelCalls = 0;
// Linked as the navigator's closePanelIfNarrow hook; the count shows how often a choice asked for
// the narrow panel to close.
void CountClosePanel() { ++g_ClosePanelCalls; }

// A listener object for parameterless events.
int g_Fired = 0;
// Unlike SelectRecorder this one has an instance method, so the delegate needs a live object as
// its target and the test must root that object.
struct FireRecorder
{
    kavrin::Object header;
};
void FireRecorder_OnFire(FireRecorder*) { ++g_Fired; }
}

namespace TopicListsTests
{
// A catalogue topic of its own kind.
struct Topic
{
    // The base has to stay the first member: objects are made with the test class and then used
    // through App::TopicEntry pointers by a plain cast.
    App::TopicEntry base;
};
String* Topic_get_KindName(Topic*) { return kavrin_string_new("Checklist"); }
// Shared answer of topics and quizzes for their icon index. At -1 a row shows no kind icon; 0 and
// up pick an entry of the style's kindIcons. AppListRow sets it back to -1 in its SetUp, the base
// fixture does not.
int32_t g_TopicIcon = -1;
int32_t Topic_get_IconIndex(Topic*) { return g_TopicIcon; }
// The entries' pictures: none in these tests (the real ones load resources).
ZolvaEngine::Sprite* g_EntrySprite = nullptr;
// Returns the one picture that topics and quizzes share, so a test changes what a row's thumbnail
// gets by setting g_EntrySprite and binding again.
ZolvaEngine::Sprite* Topic_GetSprite(Topic*) { return g_EntrySprite; }

// A scored entry of its own kind.
struct Quiz
{
    // First member for the same reason as in Topic: a quiz is handled through App::ScoredEntry
    // pointers by a plain cast.
    App::ScoredEntry base;
};
String* Quiz_get_KindName(Quiz*) { return kavrin_string_new("Quiz"); }
}
namespace TopicListsTests
{
ZolvaEngine::Sprite* Quiz_GetSprite(Quiz*) { return g_EntrySprite; }
int32_t Quiz_get_IconIndex(Quiz*) { return g_TopicIcon; }
}

// The signature texts mark these as overrides, so App code that asks an entry for its kind, icon
// or sprite through the base class lands in the functions above. A text that does not match the
// base's method would not override it.
KAVRIN_BEGIN_CLASS(TopicListsTests_Topic, TopicListsTests::Topic, TopicListsTests::kAssembly, "public class TopicListsTests.Topic : App.TopicEntry")
    KAVRIN_METHOD(TopicListsTests::Topic_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(TopicListsTests::Topic_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(TopicListsTests::Topic_GetSprite, "public override GetSprite()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(TopicListsTests_Quiz, TopicListsTests::Quiz, TopicListsTests::kAssembly, "public class TopicListsTests.Quiz : App.ScoredEntry")
    KAVRIN_METHOD(TopicListsTests::Quiz_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(TopicListsTests::Quiz_GetSprite, "public override GetSprite()")
    KAVRIN_METHOD(TopicListsTests::Quiz_get_IconIndex, "public override get_IconIndex()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TopicListsTests_SelectRecorder, TopicListsTests::SelectRecorder, TopicListsTests::kAssembly, "public class TopicListsTests.SelectRecorder")
    KAVRIN_METHOD(TopicListsTests::SelectRecorder_OnSelect, "public static OnSelect(index)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(TopicListsTests_FireRecorder, TopicListsTests::FireRecorder, TopicListsTests::kAssembly, "public class TopicListsTests.FireRecorder")
    KAVRIN_METHOD(TopicListsTests::FireRecorder_OnFire, "public OnFire()")
KAVRIN_END_CLASS()

namespace TopicListsTests
{
using NativeRect = ::UI::RectTransform;
using ZolvaEngine::Color;

// A fake catalogue item: only its name matters to these screens.
struct FakeCatalogue
{
    std::vector<std::vector<std::string>> childNames;   // per top-level topic
    // The flat index of each topic's first sub-topic. With {0, 3, 7}, topic 2 starts at 7 and its
    // three rows carry 7, 8 and 9.
    std::vector<int32_t> levels;
    // The length of this vector is the topic count. The titles also serve as the icon keys of the
    // index list, while the shown text comes from the localised titles.
    std::vector<std::string> titles;
    // Needs an entry for each title: the hook reads it with at(), which throws for an index past
    // the end.
    std::vector<std::string> numberLabels;
};
// The hooks read this when they are called, not when they are linked, so a test can change the
// catalogue in the middle and see the screens pick it up.
FakeCatalogue g_Catalogue;
// Keyed by object address, so an entry holds good just as long as the item's handle keeps the
// object alive. TearDown drops the names and the handles together.
std::map<kavrin::Object*, std::string> g_ItemNames;
std::vector<uint32_t> g_ItemHandles;

// The item is a bare System_Object and not a catalogue item, so its name can be had through the
// itemName hook alone. Code that asks the item itself for a name needs a real entry, as the
// AppListRow tests use.
kavrin::Object* NamedItem(const std::string& name)
{
    kavrin::Object* item = kavrin_object_new(System_Object);
    g_ItemHandles.push_back(kavrin_gchandle_new(item, false));
    g_ItemNames[item] = name;
    return item;
}

// The items are rooted by NamedItem, the list itself is not. Fixtures that hold a list for a whole
// test, such as m_List0, add a handle for it.
App::CatalogItemList* ItemList(const std::vector<std::string>& names)
{
    auto* list = reinterpret_cast<App::CatalogItemList*>(kavrin_object_new(List_UIObject));
    for (const std::string& name : names)
        kavrin::list_detail::Add(list, NamedItem(name));
    return list;
}

// Links the callbacks that answer from g_Catalogue. They use at(), so a test that asks for a topic
// it has not filled in gets an exception and not a silent default. Fixtures with other needs call
// TopicCatalog_SetHooks again afterwards.
void LinkFakeCatalogue()
{
    App::TopicCatalogHooks hooks;
    // Builds a new list with new items on each call, so two calls for the same topic give equal
    // names but different objects.
    hooks.childTopics = [](int32_t id) { return ItemList(g_Catalogue.childNames.at(static_cast<size_t>(id))); };
    hooks.level = [](int32_t id) { return g_Catalogue.levels.at(static_cast<size_t>(id)); };
    hooks.topicCount = []() { return static_cast<int32_t>(g_Catalogue.titles.size()); };
    hooks.title = [](int32_t i) { return S(g_Catalogue.titles.at(static_cast<size_t>(i)).c_str()); };
    hooks.numberLabel = [](int32_t i) { return S(g_Catalogue.numberLabels.at(static_cast<size_t>(i)).c_str()); };
    hooks.itemName = [](kavrin::Object* item) { return S(g_ItemNames.at(item).c_str()); };
    App::TopicCatalog_SetHooks(hooks);
}

// Colours are compared as text, so a failure prints the four components. std::to_string writes six
// decimals, which makes 0.9f read as 0.900000 and hides differences smaller than that.
std::string ColorText(Color c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " + std::to_string(c.a) + ")";
}

// Base of the fixtures below: it owns the canvas, the handles and the helpers for making nodes and
// components. A derived SetUp has to call this one first, because it clears the globals and the
// App statics that the derived one then fills.
class AppTopicLists : public testing::Test
{
protected:
    // GoogleTest runs this once for each fixture class that inherits it, so the managers are
    // created and the internal calls added again for the derived suites, and s_Time then refers to
    // the newest time manager.
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(
            kAssembly, 0,
            {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
        // Frame() works through these two managers: the time manager supplies the frame number,
        // and the delayed call manager carries out what was put off to a later frame.
        s_Time = CreateObjectFromCode<TimeManager>();
        SetManagerInContext(ManagerContext::kTimeManager, s_Time);
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        kavrin::AddInternalCall("ZolvaEngine.Sprite::get_texture", &StandInNoTexture);
        AppTestPreferences::Install();
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &StandInLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &StandInUnload);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadUnusedAssets", &StandInUnloadUnused);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &StandInAssetText);
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    // The App statics outlive a test, as does everything at namespace scope here, so both are put
    // back before anything is built. Without that, an instance, a cached text or a counter of one
    // test would show up in the next.
    void SetUp() override
    {
        g_Strings.clear();
        g_Ints.clear();
        g_Texts.clear();
        g_TextOfAsset.clear();
        g_Unloaded.clear();
        g_Loads.clear();
        g_Selected.clear();
        g_Fired = 0;
        g_ClosePanelCalls = 0;
        g_Catalogue = {};
        // Has to come before LinkFakeCatalogue: the fixtures over the catalogue table use this
        // same call to get rid of the fake hooks.
        App::TopicCatalog_ResetForTests();
        App::TopicNavigator_ResetForTests();
        App::TopicIndexList_ResetForTests();
        // A global setting that one of the navigator tests leaves switched off at its end, so each
        // test starts by allowing bold type again.
        App::Localizer_set_BoldAllowed(true);
        LinkFakeCatalogue();
        GameObject* root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        // Just the canvas is recorded. Nodes from Make hang below it, directly or through a
        // parent, and go when it is destroyed.
        m_Created.push_back(root->GetInstanceID());
        root->QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kRenderModeOverlay);
        m_Root = root->QueryComponent<NativeRect>();
    }

    // Objects are looked up by id and not kept as pointers, since a test may have destroyed one
    // itself; the lookup then gives null and the entry is skipped. The game objects go first and
    // the managed handles after them.
    void TearDown() override
    {
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
        for (uint32_t handle : g_ItemHandles)
            kavrin_gchandle_free(handle);
        g_ItemHandles.clear();
        // Cleared along with the item handles, since a freed item's address may be given to
        // another object.
        g_ItemNames.clear();
    }

    // Without a parent the node goes straight under the canvas. The false passed to SetParent
    // keeps the local placement, so sizes and positions set later are relative to the parent. Each
    // node has a CanvasRenderer, so an Image or Text can be added to it.
    NativeRect& Make(const char* name, NativeRect* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        NativeRect& rect = *gameObject->QueryComponent<NativeRect>();
        rect.SetParent(parent != nullptr ? parent : m_Root, false);
        return rect;
    }

    // Creates the native behaviour, gives it its script class and only then attaches it, as the
    // class decides which managed instance GetInstance returns. T is an unchecked cast and has to
    // match klass. On an active node the component can wake during this call, so fields that
    // waking needs must be ready or the node inactive.
    template <class T>
    T* Add(NativeRect& node, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        node.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // Finds a component that is already on the node, such as its RectTransform, where Add would
    // attach a new one.
    template <class T>
    static T* Managed(NativeRect& node, kavrin::Class* klass)
    {
        return reinterpret_cast<T*>(ZolvaEngine::GameObject_GetComponentOf(Go(node), klass));
    }
    // The managed wrapper of the native game object, which is what the App fields and the
    // ZolvaEngine functions take.
    static ZolvaEngine::GameObject* Go(NativeRect& node)
    {
        return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(node.GetGameObject()));
    }
    static ZolvaEngine::RectTransform* Rect(NativeRect& node)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&node));
    }

    // Gives a managed sprite with a non-null native pointer into a dummy array. There are 16 slots
    // used in turn, so a 17th sprite in one test would share its native pointer with the first.
    // The tests compare the managed addresses, and the handle keeps those alive.
    ZolvaEngine::Sprite* NewSprite()
    {
        static intptr_t natives[16];
        auto* sprite = reinterpret_cast<ZolvaEngine::Object*>(kavrin_object_new(ZolvaEngine_Sprite));
        sprite->m_CachedPtr = reinterpret_cast<intptr_t>(&natives[m_Sprites++ % 16]);
        m_Handles.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(sprite), false));
        return reinterpret_cast<ZolvaEngine::Sprite*>(sprite);
    }

    // One engine frame: what was destroyed at the end of the last one is gone.
    static void Frame()
    {
        // Static, so the number keeps rising across tests: the first call sets 2, the next 3. It
        // goes up before the update, so that calls put off from the previous frame count as due.
        static int frame = 1;
        s_Time->SetFrameCount(++frame);
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    // Static because SetUpTestSuite and Frame are; it is set once the suite has started.
    static inline TimeManager* s_Time = nullptr;
    NativeRect* m_Root = nullptr;
    // Ids and not pointers, so that an object destroyed by a test can be told from a live one.
    std::vector<InstanceID> m_Created;
    std::vector<uint32_t> m_Handles;
    int32_t m_Sprites = 0;
};
}

namespace TopicListsTests
{
// ---- the topic index document ----

TEST_F(AppTopicLists, TopicIndexRecordsStartEmptyAndAnElementKeepsWhatItLacks)
{
    App::TopicIndex* fresh = App::TopicIndex_New();
    EXPECT_EQ("", Utf8(fresh->id));
    EXPECT_EQ("", Utf8(fresh->name));
    EXPECT_EQ("", Utf8(fresh->file));
    EXPECT_FALSE(fresh->hidden);
    // A new record already has its list, so code that adds to it or counts it does not need a null
    // check.
    ASSERT_NE(nullptr, App::TopicList_New()->TopicIndices);
    EXPECT_EQ(0, App::TopicList_New()->TopicIndices->_size);

    // Four records for four cases: no attributes at all, everything given with blanks round the
    // boolean, and hidden as 0 and as 1. The fifth TopicIndex stands outside TopicIndices and must
    // not be counted, hence the size of 4.
    App::TopicList* list = App::TopicList_Read(S("<TopicList><TopicIndices>"
                                                  "<TopicIndex/>"
                                                  "<TopicIndex id=\"heart\" name=\"topic.heart\" file=\"Heart\" hidden=\" true \"/>"
                                                  "<TopicIndex id=\"lungs\" hidden=\"0\"/>"
                                                  "<TopicIndex id=\"skin\" hidden=\"1\"/>"
                                                  "</TopicIndices><TopicIndex id=\"outside\"/></TopicList>"));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(4, list->TopicIndices->_size);
    App::TopicIndex* bare = kavrin::list_detail::GetItem(list->TopicIndices, 0);
    EXPECT_EQ("", Utf8(bare->id));
    EXPECT_EQ("", Utf8(bare->name));
    EXPECT_EQ("", Utf8(bare->file));
    EXPECT_FALSE(bare->hidden);
    App::TopicIndex* heart = kavrin::list_detail::GetItem(list->TopicIndices, 1);
    EXPECT_EQ("heart", Utf8(heart->id));
    EXPECT_EQ("topic.heart", Utf8(heart->name));
    EXPECT_EQ("Heart", Utf8(heart->file));
    EXPECT_TRUE(heart->hidden);
    EXPECT_FALSE(kavrin::list_detail::GetItem(list->TopicIndices, 2)->hidden);
    EXPECT_TRUE(kavrin::list_detail::GetItem(list->TopicIndices, 3)->hidden);
    // An attribute that is absent leaves its field at the starting value, even when others on the
    // same element are read.
    EXPECT_EQ("", Utf8(kavrin::list_detail::GetItem(list->TopicIndices, 3)->file));
}

// A document is read as a whole or not at all: one bad attribute gives null and not a shorter
// list. Each failure writes one line saying what was wrong.
TEST_F(AppTopicLists, ATopicIndexThatCannotBeReadIsLoggedAndGivesNoList)
{
    struct Case
    {
        const char* xml;
        const char* logged;
    };
    for (const Case c : {Case{"<TopicList><TopicIndices><TopicIndex id=\"a\" hidden=\"yes\"/></TopicIndices></TopicList>",
                              "Topic index: the topic 'a' has hidden=\"yes\", which is no boolean."},
                         Case{"<Topics><TopicIndices/></Topics>", "Topic index: the root element is 'Topics', not 'TopicList'."},
                         Case{"<TopicList><TopicIndices>", "Topic index: the document is malformed"},
                         Case{"", "Topic index: the document"}})
    {
        // A new capture for each case, so the count of 1 covers this document alone.
        LogCapture log;
        EXPECT_EQ(nullptr, App::TopicList_Read(S(c.xml))) << c.xml;
        EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains(c.logged))) << c.xml;
    }
    LogCapture log;
    // A null text is told apart from an empty one: it has a message of its own and is logged as an
    // error.
    EXPECT_EQ(nullptr, App::TopicList_Read(nullptr));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Topic index: there is no text to read."));
}

// ---- small widgets ----

TEST_F(AppTopicLists, ToggleSpriteFlipsBetweenItsSpritesAndResetLeavesThePictureAlone)
{
    NativeRect& node = Make("switch");
    auto* image = Add<ZolvaEngine::UI::Image>(node, ZolvaEngine_UI_Image);
    auto* toggle = Add<App::ToggleSprite>(node, App_ToggleSprite);
    toggle->offSprite = NewSprite();
    toggle->onSprite = NewSprite();
    ZolvaEngine::Sprite* first = NewSprite();
    // The picture starts as neither of the toggle's two sprites, so the first check can pass only
    // if Toggle really set it.
    ZolvaEngine::UI::Image_set_sprite(image, first);

    App::ToggleSprite_Toggle(toggle);
    EXPECT_TRUE(toggle->on);
    EXPECT_EQ(toggle->onSprite, ZolvaEngine::UI::Image_get_sprite(image));
    App::ToggleSprite_Toggle(toggle);
    EXPECT_FALSE(toggle->on);
    EXPECT_EQ(toggle->offSprite, ZolvaEngine::UI::Image_get_sprite(image));

    App::ToggleSprite_Toggle(toggle);
    // Reset clears the state and nothing else: the picture still shows the on sprite although the
    // toggle is off.
    App::ToggleSprite_ResetState(toggle);
    EXPECT_FALSE(toggle->on);
    EXPECT_EQ(toggle->onSprite, ZolvaEngine::UI::Image_get_sprite(image));
    // After the reset the state was off, so this toggle goes to on and sets the sprite already on
    // show. A toggle that worked from the picture would have changed it to the off sprite.
    App::ToggleSprite_Toggle(toggle);
    EXPECT_EQ(toggle->onSprite, ZolvaEngine::UI::Image_get_sprite(image));
}

TEST_F(AppTopicLists, HighlightTextTakesTheNavigatorColourAndGivesBackItsOwn)
{
    NativeRect& navigatorNode = Make("navigator");
    auto* navigator = Add<App::TopicNavigator>(navigatorNode, App_TopicNavigator);
    // The navigator is reachable as soon as its component is added; the label asks it for the
    // highlight colour.
    ASSERT_EQ(navigator, App::TopicNavigator_get_Instance());
    navigator->color = {0.9f, 0.2f, 0.1f, 1.0f};

    NativeRect& node = Make("label");
    auto* label = Add<App::HighlightText>(node, App_HighlightText);
    auto* graphic = reinterpret_cast<ZolvaEngine::UI::Graphic*>(label);
    auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(label);
    const Color own{0.3f, 0.4f, 0.5f, 1.0f};
    // The colour has to be set before Awake, which remembers it as the one to give back when the
    // highlight ends.
    ZolvaEngine::UI::Graphic_Virtual_set_color(graphic, own);
    App::HighlightText_Awake(label);

    App::HighlightText_SetHighlighted(label, true);
    EXPECT_EQ(ColorText(navigator->color), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(graphic)));
    EXPECT_EQ(ZolvaEngine::FontStyle::Bold, text->m_FontData->m_FontStyle);

    // Changed while the label is highlighted, to show that switching off restores the remembered
    // colour and does not depend on the navigator's current one.
    navigator->color = {0.0f, 1.0f, 0.0f, 1.0f};
    App::HighlightText_SetHighlighted(label, false);
    EXPECT_EQ(ColorText(own), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(graphic)));
    EXPECT_EQ(ZolvaEngine::FontStyle::Normal, text->m_FontData->m_FontStyle);

    // A language without bold type keeps the style it has; the colour still changes.
    App::Localizer_set_BoldAllowed(false);
    App::HighlightText_SetHighlighted(label, true);
    EXPECT_EQ(ZolvaEngine::FontStyle::Normal, text->m_FontData->m_FontStyle);
    EXPECT_EQ(ColorText(navigator->color), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(graphic)));
    App::Localizer_set_BoldAllowed(true);
    App::HighlightText_SetHighlighted(label, true);
    // Takes away the bold type on its own, with no change to whether the label is highlighted.
    App::HighlightText_ClearBold(label);
    EXPECT_EQ(ZolvaEngine::FontStyle::Normal, text->m_FontData->m_FontStyle);
}

TEST_F(AppTopicLists, EventThenDestroyRaisesItsEventOnceAndRemovesOnlyItself)
{
    NativeRect& node = Make("once");
    auto* once = Add<App::EventThenDestroy>(node, App_EventThenDestroy);
    auto* recorder = reinterpret_cast<FireRecorder*>(kavrin_object_new(TopicListsTests_FireRecorder));
    // The recorder is the delegate's target and is held from C++ here, so it needs a handle for
    // the length of the test.
    m_Handles.push_back(kavrin_gchandle_new(&recorder->header, false));
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(kavrin_delegate_new(
        ZolvaEngine_Events_EventCallback, &recorder->header, kavrin_class_get_method_from_name(TopicListsTests_FireRecorder, "OnFire", 0)));
    // The event's own AddListener is found by name and invoked through the runtime, the same way a
    // script would subscribe.
    static kavrin::Method* addListener = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {callback};
    kavrin_runtime_invoke(addListener, once->onFire, args, nullptr);

    App::EventThenDestroy_Fire(once);
    EXPECT_EQ(1, g_Fired);
    // The component's removal is put off, so a frame has to pass before the lookup can come back
    // empty. The game object it sat on stays.
    Frame();
    EXPECT_EQ(nullptr, ZolvaEngine::GameObject_GetComponentOf(Go(node), App_EventThenDestroy));
    EXPECT_NE(nullptr, Object::IDToPointer(node.GetGameObject()->GetInstanceID()));
}
}

namespace TopicListsTests
{
// ---- the topic navigator ----

class AppTopicNavigator : public AppTopicLists
{
protected:
    // Builds a complete navigator by hand: header, view, content, row prefab, the source that
    // topics are opened from, and the opener's callback. The base SetUp has to run first because
    // Make needs the canvas.
    void SetUp() override
    {
        AppTopicLists::SetUp();
        App::Localizer_ResetForTests();
        // Topics with no, one and three sub-topics. The first indices 0, 3 and 7 differ from the
        // topic numbers, so a row index built from the wrong one shows up at once.
        g_Catalogue.childNames = {{}, {"Solo"}, {"Atria", "Valves", "Vessels"}};
        g_Catalogue.levels = {0, 3, 7};

        NativeRect& navigatorNode = Make("navigator");
        // The toggle group sits on the navigator's own node, and the rows are expected to join it,
        // which is what makes choosing one row switch off another.
        m_Group = Add<App::ToggleGroupOverride>(navigatorNode, App_ToggleGroupOverride);
        m_Navigator = Add<App::TopicNavigator>(navigatorNode, App_TopicNavigator);
        m_NavigatorRect = Rect(navigatorNode);
        NativeRect& header = Make("header", &navigatorNode);
        m_HeaderTitle = Add<ZolvaEngine::UI::Text>(Make("title", &header), ZolvaEngine_UI_Text);
        m_HeaderPicture = Add<ZolvaEngine::UI::Image>(Make("picture", &header), ZolvaEngine_UI_Image);
        // The navigator is given the header as a whole and has to find the title and the picture
        // below it.
        m_Navigator->header = reinterpret_cast<ZolvaEngine::Component*>(Managed<ZolvaEngine::Component>(header, ZolvaEngine_RectTransform));

        NativeRect& view = Make("view", &navigatorNode);
        // The view is 100 units high, less than the 140 that three rows take, so the last row does
        // not fit without scrolling.
        ZolvaEngine::RectTransform_set_sizeDelta(Rect(view), {200.0f, 100.0f});
        NativeRect& content = Make("content", &view);
        // With the pivot on the top edge the content grows downwards when its height changes, and
        // its anchored y can be read as the scroll offset, 0 being the top.
        ZolvaEngine::RectTransform_set_pivot(Rect(content), {0.5f, 1.0f});
        m_Content = &content;
        m_Navigator->content = Rect(content);
        // Height and gap make a step of 50 from row to row: the tops lie at 0, -50 and -100, and
        // the content is 3 x 50 - 10 = 140 high.
        m_Navigator->rowHeight = 40.0f;
        m_Navigator->rowGap = 10.0f;
        m_Navigator->hiddenPositionX = -500.0f;
        m_Navigator->color = {0.9f, 0.2f, 0.1f, 1.0f};

        // The prefab needs a toggle on its root and a HighlightText below it, because a navigator
        // row keeps a reference to both.
        NativeRect& prefab = Make("row");
        ZolvaEngine::RectTransform_set_pivot(Rect(prefab), {0.5f, 1.0f});
        Add<App::ToggleOverride>(prefab, App_ToggleOverride);
        Add<App::HighlightText>(Make("label", &prefab), App_HighlightText);
        m_Navigator->rowPrefab = Go(prefab);

        // Plays the entry the user opened. The navigator copies its text and icon into the header
        // and reads the text again after a language change, so the tests alter it through
        // m_SourceTitle.
        NativeRect& source = Make("source");
        m_SourceTitle = Add<ZolvaEngine::UI::Text>(Make("name", &source), ZolvaEngine_UI_Text);
        ZolvaEngine::UI::Text_Virtual_set_text(m_SourceTitle, S("Heart"));
        m_SourcePicture = NewSprite();
        ZolvaEngine::UI::Image_set_sprite(Add<ZolvaEngine::UI::Image>(Make("icon", &source), ZolvaEngine_UI_Image), m_SourcePicture);
        m_Source = Go(source);

        auto* method = kavrin_class_get_method_from_name(TopicListsTests_SelectRecorder, "OnSelect", 1);
        // The target is null because OnSelect is a static method. The delegate gets a handle since
        // the fixture passes it to several OpenTopic calls.
        m_OnSelect = reinterpret_cast<App::TopicSelectedHandler*>(kavrin_delegate_new(App_TopicSelectedHandler, nullptr, method));
        m_Handles.push_back(kavrin_gchandle_new(&m_OnSelect->base.header, false));
        App::TopicNavigatorHooks hooks;
        hooks.closePanelIfNarrow = &CountClosePanel;
        App::TopicNavigator_SetHooks(hooks);
    }

    // Takes the position in the open list, from 0, and not the catalogue index: with topic 2 open,
    // Row(1) is the row whose index is 8.
    App::TopicNavigatorRow* Row(int32_t i) { return kavrin::list_detail::GetItem(m_Navigator->rows, i); }
    int32_t RowCount() { return m_Navigator->rows->_size; }
    ZolvaEngine::RectTransform* RowRect(int32_t i)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::GameObject_get_transform(Row(i)->row));
    }
    // The scroll offset as the navigator leaves it: 0 shows the top of the list, 40 shows the end
    // of three rows in the 100-high view.
    float ContentY() { return ZolvaEngine::RectTransform_get_anchoredPosition(m_Navigator->content).y; }

    App::TopicNavigator* m_Navigator = nullptr;
    App::ToggleGroupOverride* m_Group = nullptr;
    ZolvaEngine::RectTransform* m_NavigatorRect = nullptr;
    ZolvaEngine::UI::Text* m_HeaderTitle = nullptr;
    ZolvaEngine::UI::Image* m_HeaderPicture = nullptr;
    ZolvaEngine::UI::Text* m_SourceTitle = nullptr;
    ZolvaEngine::Sprite* m_SourcePicture = nullptr;
    ZolvaEngine::GameObject* m_Source = nullptr;
    NativeRect* m_Content = nullptr;
    App::TopicSelectedHandler* m_OnSelect = nullptr;
};

TEST_F(AppTopicNavigator, OpeningATopicStacksOneRowPerSubTopicUnderTheHeader)
{
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    EXPECT_TRUE(App::TopicNavigator_get_IsOpen(m_Navigator));
    EXPECT_TRUE(App::TopicNavigator_get_IsBusy());
    EXPECT_EQ("Heart", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(m_HeaderTitle)));
    EXPECT_EQ(m_SourcePicture, ZolvaEngine::UI::Image_get_sprite(m_HeaderPicture));
    // Comes from the catalogue's level hook: topic 2 starts at 7, so its rows are 7, 8 and 9.
    EXPECT_EQ(7, m_Navigator->firstIndex);
    ASSERT_EQ(3, RowCount());
    ASSERT_EQ(3u, m_Content->GetChildrenCount());
    const char* names[] = {"Atria", "Valves", "Vessels"};
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], Utf8(ZolvaEngine::UI::Text_Virtual_get_text(Row(i)->text)));
        EXPECT_EQ(7 + i, Row(i)->index);
        // Opening marks the first row by itself, so there is a chosen row before the user has
        // touched anything.
        EXPECT_EQ(i == 0, App::ToggleBase_get_isOn(Row(i)->toggle));
        EXPECT_EQ(m_Group, Row(i)->toggle->group);
        ZolvaEngine::RectTransform* rect = RowRect(i);
        // Anchors at 0 and 1 with no extra width stretch the row over the whole content, however
        // wide that is.
        EXPECT_EQ(0.0f, ZolvaEngine::RectTransform_get_anchorMin(rect).x);
        EXPECT_EQ(1.0f, ZolvaEngine::RectTransform_get_anchorMax(rect).x);
        EXPECT_EQ(0.0f, ZolvaEngine::RectTransform_get_sizeDelta(rect).x);
        EXPECT_EQ(-50.0f * static_cast<float>(i), ZolvaEngine::RectTransform_get_anchoredPosition(rect).y);
        EXPECT_EQ(40.0f, ZolvaEngine::RectTransform_get_rect(rect).m_Height);
    }
    EXPECT_EQ(Row(2)->row, m_Navigator->lastRow);
    // (row height + gap) x 3 - gap.
    EXPECT_EQ(140.0f, ZolvaEngine::RectTransform_get_rect(m_Navigator->content).m_Height);
    // The first row was switched on while opening, yet the opener was not told: only a later
    // choice counts as one.
    EXPECT_TRUE(g_Selected.empty());
}

TEST_F(AppTopicNavigator, ATopicWithoutSubTopicsIsAnEmptyListMinusTheGapTall)
{
    // With no rows the height formula still takes one gap off: 0 x 50 - 10 = -10. The navigator
    // counts as open all the same, and no index lies inside its empty list.
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 0, m_OnSelect);
    EXPECT_EQ(0, RowCount());
    EXPECT_EQ(-10.0f, ZolvaEngine::RectTransform_get_rect(m_Navigator->content).m_Height);
    EXPECT_TRUE(App::TopicNavigator_get_IsOpen(m_Navigator));
    EXPECT_FALSE(App::TopicNavigator_GoToPage(m_Navigator, 0));
}

TEST_F(AppTopicNavigator, ChoosingARowReportsItsIndexAndClosesTheNarrowPanel)
{
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    // Goes through the toggle as a tap would, with notification, so the index 7 + 1 = 8 reaches
    // the opener and the panel hook runs once.
    App::ToggleBase_SetIsOn(Row(1)->toggle, true);
    EXPECT_EQ(std::vector<int32_t>{8}, g_Selected);
    EXPECT_EQ(1, g_ClosePanelCalls);
    // The group switched the first row off; a row going off reports nothing.
    EXPECT_FALSE(App::ToggleBase_get_isOn(Row(0)->toggle));
    App::ToggleBase_SetIsOn(Row(2)->toggle, true);
    EXPECT_EQ((std::vector<int32_t>{8, 9}), g_Selected);
    EXPECT_EQ(2, g_ClosePanelCalls);
}

TEST_F(AppTopicNavigator, GoToPageMarksTheRowAndScrollsItIntoViewWithinTheList)
{
    // Opens on indices 7 to 9, which is the range GoToPage accepts in this test.
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    ASSERT_EQ(0.0f, ContentY());
    // The last row ends at 140; a 100-high view shows it from 40.
    EXPECT_TRUE(App::TopicNavigator_GoToPage(m_Navigator, 9));
    EXPECT_EQ(40.0f, ContentY());
    EXPECT_TRUE(App::ToggleBase_get_isOn(Row(2)->toggle));
    EXPECT_FALSE(App::ToggleBase_get_isOn(Row(0)->toggle));
    // Marking is silent: the opener is not told and the narrow panel stays.
    EXPECT_TRUE(g_Selected.empty());
    EXPECT_EQ(0, g_ClosePanelCalls);
    // The first row's top goes back to the top of the view.
    EXPECT_TRUE(App::TopicNavigator_GoToPage(m_Navigator, 7));
    EXPECT_EQ(0.0f, ContentY());
    // The mark moves along with the scroll, so row 0 is on again and the group has let go of the
    // last one.
    EXPECT_TRUE(App::ToggleBase_get_isOn(Row(0)->toggle));
    // A row already in view leaves the scroll alone.
    EXPECT_TRUE(App::TopicNavigator_GoToPage(m_Navigator, 8));
    EXPECT_EQ(0.0f, ContentY());
    // One past the last row, and one before the first, are outside the list.
    EXPECT_FALSE(App::TopicNavigator_GoToPage(m_Navigator, 10));
    EXPECT_FALSE(App::TopicNavigator_GoToPage(m_Navigator, 6));
    // The two refused calls left the mark where the last accepted one, for index 8, had put it.
    EXPECT_TRUE(App::ToggleBase_get_isOn(Row(1)->toggle));
    EXPECT_TRUE(g_Selected.empty());
    EXPECT_EQ(0, g_ClosePanelCalls);
}

// The list scrolling onto a section while the navigator is open marks that section's row without
// telling the opener (which would jump the list back to the section); a section outside the
// navigator's list deselects the model instead.
std::vector<std::pair<std::string, bool>> s_SelectedByName;
TEST_F(AppTopicNavigator, ASectionReachedByTheListMarksItsRowAndTellsNoOne)
{
    // The vector lives at namespace scope and is not cleared by the fixture.
    s_SelectedByName.clear();
    App::ListViewHooks listHooks;
    listHooks.selectByName = [](String* name, bool on) { s_SelectedByName.emplace_back(Utf8(name), on); };
    App::ListView_SetHooks(listHooks);
    // Closed, the navigator is not asked.
    App::ListView_OnSectionReached(nullptr, 8);
    EXPECT_TRUE(s_SelectedByName.empty());
    EXPECT_TRUE(g_Selected.empty());

    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    App::ListView_OnSectionReached(nullptr, 8);
    EXPECT_TRUE(App::ToggleBase_get_isOn(Row(1)->toggle));
    EXPECT_FALSE(App::ToggleBase_get_isOn(Row(0)->toggle));
    EXPECT_TRUE(g_Selected.empty());
    EXPECT_EQ(0, g_ClosePanelCalls);
    EXPECT_TRUE(s_SelectedByName.empty());
    // The open list ends at 9, so 10 is outside: the model is deselected through selectByName with
    // false, and the mark stays on the row it had.
    App::ListView_OnSectionReached(nullptr, 10);
    EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{App::kListViewDeselectName, false}}), s_SelectedByName);
    EXPECT_TRUE(App::ToggleBase_get_isOn(Row(1)->toggle));
    EXPECT_TRUE(g_Selected.empty());
    // This fixture's SetUp does not reset the list view's hooks, so the test takes its own out
    // again.
    App::ListView_SetHooks({});
}

TEST_F(AppTopicNavigator, ALanguageChangeRewritesTheRowsAndHighlightsTheChosenOneAgain)
{
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    // Marks the second row, so the language change has a chosen row other than the first to
    // highlight again.
    ASSERT_TRUE(App::TopicNavigator_GoToPage(m_Navigator, 8));
    auto* chosen = reinterpret_cast<App::HighlightText*>(Row(1)->text);
    auto* other = reinterpret_cast<App::HighlightText*>(Row(0)->text);
    const Color before{0.1f, 0.1f, 0.1f, 1.0f};
    // Both labels are painted over by hand, and the chosen one loses its bold type. Whatever
    // highlight is found afterwards must therefore come from the language change and not be left
    // over from GoToPage.
    ZolvaEngine::UI::Graphic_Virtual_set_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(chosen), before);
    ZolvaEngine::UI::Graphic_Virtual_set_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(other), before);
    chosen->base.base.m_FontData->m_FontStyle = ZolvaEngine::FontStyle::Normal;

    // The new texts have to be in place before SetLanguage, because the navigator reads them while
    // that call is running.
    g_Catalogue.childNames[2] = {"Vorhöfe", "Klappen", "Gefäße"};
    ZolvaEngine::UI::Text_Virtual_set_text(m_SourceTitle, S("Herz"));
    App::Localizer_SetLanguage(S("de"));

    EXPECT_EQ("Herz", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(m_HeaderTitle)));
    EXPECT_EQ("Vorhöfe", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(Row(0)->text)));
    EXPECT_EQ("Klappen", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(Row(1)->text)));
    EXPECT_EQ("Gefäße", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(Row(2)->text)));
    EXPECT_EQ(ZolvaEngine::FontStyle::Bold, chosen->base.base.m_FontData->m_FontStyle);
    EXPECT_EQ(ZolvaEngine::FontStyle::Normal, other->base.base.m_FontData->m_FontStyle);
    EXPECT_EQ(ColorText(m_Navigator->color), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(chosen))));
    // The row that is not chosen keeps the colour it was given: the refresh touches its text but
    // not its look.
    EXPECT_EQ(ColorText(before), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(other))));

    // In a language without bold type the chosen row goes back to the normal style.
    App::Localizer_set_BoldAllowed(false);
    // Calls the handler directly, as just the bold setting has changed and not the language.
    App::TopicNavigator_OnLanguageChanged(m_Navigator);
    EXPECT_EQ(ZolvaEngine::FontStyle::Normal, chosen->base.base.m_FontData->m_FontStyle);
}

TEST_F(AppTopicNavigator, CloseHidesTheNavigatorDestroysItsRowsAndStopsFollowingTheLanguage)
{
    // An x that is neither 0 nor the hidden one, and a y that closing must not touch.
    ZolvaEngine::RectTransform_set_anchoredPosition(m_NavigatorRect, {20.0f, 33.0f});
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    App::TopicNavigator_Close(m_Navigator);
    EXPECT_FALSE(App::TopicNavigator_get_IsOpen(m_Navigator));
    EXPECT_FALSE(App::TopicNavigator_get_IsBusy());
    EXPECT_EQ(-500.0f, ZolvaEngine::RectTransform_get_anchoredPosition(m_NavigatorRect).x);
    EXPECT_EQ(33.0f, ZolvaEngine::RectTransform_get_anchoredPosition(m_NavigatorRect).y);
    // The row list is empty at once, while the game objects under the content are gone only after
    // the next frame.
    EXPECT_EQ(0, RowCount());
    // Null here means that the navigator no longer listens to the localizer. A handler left behind
    // would rewrite the header of a closed navigator, which the check below rules out.
    EXPECT_EQ(nullptr, m_Navigator->languageHandler);
    Frame();
    EXPECT_EQ(0u, m_Content->GetChildrenCount());

    ZolvaEngine::UI::Text_Virtual_set_text(m_SourceTitle, S("Herz"));
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ("Heart", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(m_HeaderTitle)));

    // Opening again after a close starts from a fresh list: topic 1 has one sub-topic, at index 3.
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 1, m_OnSelect);
    EXPECT_EQ(1, RowCount());
    EXPECT_EQ(3, Row(0)->index);
}

// Closed, the navigator waits at the hidden x; opening a topic brings it back to where it woke
// (x 0 here) and leaves a navigator that someone placed elsewhere where it is.
TEST_F(AppTopicNavigator, AClosedNavigatorWaitsAtTheHiddenXAndOpeningBringsItBack)
{
    // Puts the navigator at its waking x, with a y that neither closing nor opening should change.
    ZolvaEngine::RectTransform_set_anchoredPosition(m_NavigatorRect, {0.0f, 33.0f});
    App::TopicNavigator_Close(m_Navigator);
    EXPECT_EQ(-500.0f, ZolvaEngine::RectTransform_get_anchoredPosition(m_NavigatorRect).x);
    LogCapture log;
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    EXPECT_EQ(0.0f, ZolvaEngine::RectTransform_get_anchoredPosition(m_NavigatorRect).x);
    EXPECT_EQ(33.0f, ZolvaEngine::RectTransform_get_anchoredPosition(m_NavigatorRect).y);
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicNavigator: " + std::to_string(RowCount()) + " rows under \"Heart\""));

    App::TopicNavigator_Close(m_Navigator);
    Frame();
    // The navigator is closed but moved away from the hidden x by hand. Opening brings it back
    // only from the hidden x, so here it stays at 20.
    ZolvaEngine::RectTransform_set_anchoredPosition(m_NavigatorRect, {20.0f, 33.0f});
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 2, m_OnSelect);
    EXPECT_EQ(20.0f, ZolvaEngine::RectTransform_get_anchoredPosition(m_NavigatorRect).x);
}

// ---- the topic index list ----

class AppTopicIndexList : public AppTopicLists
{
protected:
    // Builds the list with a row template that has a toggle, an icon and a title, and starts it
    // with an empty icon collection. TopicIndexList_Start is left to the test, which can add icons
    // and change the size before it. The node comes back through the parameter.
    App::TopicIndexList* MakeList(NativeRect*& listNode)
    {
        listNode = &Make("index");
        m_Group = Add<App::ToggleGroupOverride>(*listNode, App_ToggleGroupOverride);
        auto* list = Add<App::TopicIndexList>(*listNode, App_TopicIndexList);
        NativeRect& row = Make("template");
        ZolvaEngine::RectTransform_set_pivot(Rect(row), {0.5f, 1.0f});
        Add<App::ToggleOverride>(row, App_ToggleOverride);
        Add<ZolvaEngine::UI::Image>(Make("icon", &row), ZolvaEngine_UI_Image);
        Add<ZolvaEngine::UI::Text>(Make("title", &row), ZolvaEngine_UI_Text);
        list->rowTemplate = Go(row);
        list->rowHeight = 40.0f;
        list->icons = reinterpret_cast<kavrin::List<App::SpriteSet*>*>(kavrin_object_new(List_AppSpriteSet));
        return list;
    }

    // Returns the sprite so that the test can compare it with the one a row shows. Keys may
    // repeat; the list sorts that out when it starts.
    ZolvaEngine::Sprite* AddIcon(App::TopicIndexList* list, const char* key)
    {
        auto* icon = reinterpret_cast<App::SpriteSet*>(kavrin_object_new(App_SpriteSet));
        icon->key = S(key);
        icon->sprite = NewSprite();
        kavrin::list_detail::Add(list->icons, icon);
        return icon->sprite;
    }

    App::ToggleGroupOverride* m_Group = nullptr;
};

// A row's label is the number label followed by the localised title of the same index, "1. " and
// "Herz", while the icon is looked up by the catalogue's own title "Heart". That is why the two
// sets of names differ here.
TEST_F(AppTopicIndexList, BuildsOneNumberedRowPerTopicStackedTopDownThenRemovesItself)
{
    g_Catalogue.titles = {"Heart", "Lungs", "Skin"};
    g_Catalogue.numberLabels = {"1. ", "2. ", "3. "};
    for (const char* title : {"Herz", "Lunge", "Haut"})
        kavrin::list_detail::Add(App::TopicIndexList_get_LocalizedTitles(), S(title));
    NativeRect* node = nullptr;
    App::TopicIndexList* list = MakeList(node);
    ZolvaEngine::Sprite* heart = AddIcon(list, "Heart");
    ZolvaEngine::Sprite* lungs = AddIcon(list, "Lungs");
    // The second icon under the same key is there to be refused: row 0 must show the first one,
    // and a warning names the key.
    AddIcon(list, "Heart");

    LogCapture log;
    App::TopicIndexList_Start(list);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "TopicIndexList: the icon key 'Heart' is given twice; the first is kept."));
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "TopicIndexList: no icon has the key 'Skin'."));

    ASSERT_EQ(3u, node->GetChildrenCount());
    const char* labels[] = {"1. Herz", "2. Lunge", "3. Haut"};
    ZolvaEngine::Sprite* icons[] = {heart, lungs, nullptr};
    auto* listTransform = reinterpret_cast<ZolvaEngine::Transform*>(Rect(*node));
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ZolvaEngine::Transform* rowTransform = ZolvaEngine::Transform_GetChild(listTransform, i);
        auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(rowTransform);
        ZolvaEngine::GameObject* row = ZolvaEngine::Component_get_gameObject(&rowTransform->base);
        auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, false));
        auto* image = reinterpret_cast<ZolvaEngine::UI::Image*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Image, false));
        auto* toggle = reinterpret_cast<App::ToggleBase*>(ZolvaEngine::GameObject_GetComponentOf(row, App_ToggleOverride));
        EXPECT_EQ(labels[i], Utf8(ZolvaEngine::UI::Text_Virtual_get_text(label)));
        EXPECT_EQ(icons[i], ZolvaEngine::UI::Image_get_sprite(image));
        EXPECT_EQ(i == 0, App::ToggleBase_get_isOn(toggle));
        EXPECT_EQ(m_Group, toggle->group);
        // Rows are stacked without a gap, so the tops lie at 0, -40 and -80 and the list is 3 x 40
        // = 120 high.
        EXPECT_EQ(-40.0f * static_cast<float>(i), ZolvaEngine::RectTransform_get_anchoredPosition(rect).y);
        EXPECT_EQ(40.0f, ZolvaEngine::RectTransform_get_rect(rect).m_Height);
        EXPECT_EQ(0.0f, ZolvaEngine::RectTransform_get_anchorMin(rect).x);
        EXPECT_EQ(1.0f, ZolvaEngine::RectTransform_get_anchorMax(rect).x);
    }
    EXPECT_EQ(120.0f, ZolvaEngine::RectTransform_get_rect(Rect(*node)).m_Height);
    // Having built its rows, the component removes itself. That shows after a frame, and the rows
    // stay behind without it.
    Frame();
    EXPECT_EQ(nullptr, ZolvaEngine::GameObject_GetComponentOf(Go(*node), App_TopicIndexList));
    EXPECT_EQ(3u, node->GetChildrenCount());
}

TEST_F(AppTopicIndexList, AnEmptyCatalogueMakesNoRowAndAListOfNoHeight)
{
    NativeRect* node = nullptr;
    App::TopicIndexList* list = MakeList(node);
    // A height of 75 to begin with, so that the 0 found afterwards, 0 x 40, must have been set by
    // the start.
    ZolvaEngine::RectTransform_set_sizeDelta(Rect(*node), {100.0f, 75.0f});
    App::TopicIndexList_Start(list);
    EXPECT_EQ(0u, node->GetChildrenCount());
    EXPECT_EQ(0.0f, ZolvaEngine::RectTransform_get_rect(Rect(*node)).m_Height);
}

TEST_F(AppTopicIndexList, ATopicWithoutALocalisedTitleShowsItsNumberAlone)
{
    g_Catalogue.titles = {"Heart", "Lungs"};
    g_Catalogue.numberLabels = {"1. ", "2. "};
    // One title for two topics, so index 1 has none: the row is still made, with its number label
    // as the whole text.
    kavrin::list_detail::Add(App::TopicIndexList_get_LocalizedTitles(), S("Herz"));
    NativeRect* node = nullptr;
    App::TopicIndexList* list = MakeList(node);
    LogCapture log;
    App::TopicIndexList_Start(list);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "TopicIndexList: topic 1 has no localised title."));
    ASSERT_EQ(2u, node->GetChildrenCount());
    ZolvaEngine::Transform* second = ZolvaEngine::Transform_GetChild(reinterpret_cast<ZolvaEngine::Transform*>(Rect(*node)), 1);
    auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(
        ZolvaEngine::GameObject_GetComponentInChildrenOf(ZolvaEngine::Component_get_gameObject(&second->base), ZolvaEngine_UI_Text, false));
    EXPECT_EQ("2. ", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(label)));
}
}

namespace TopicListsTests
{
// ---- the checklist screen ----

const char kChecklistChapter0[] = "<checklist>"
                                  "<section>"
                                  "<entry id=\"a\"><en>Name the **four** chambers.</en><de>Nenne die **vier** Kammern.</de>"
                                  "<topic>t1</topic><topic>t2</topic></entry>"
                                  "<entry id=\"b\"><de>Nur deutsch.</de><en>Trace the blood.</en></entry>"
                                  "</section>"
                                  "<section/>"
                                  "<section>"
                                  "<entry id=\"c\"><en>List the vessels.</en><topic>missing</topic></entry>"
                                  "</section>"
                                  "</checklist>";

// Fixture for the checklist screen over two chapters. Chapter 0 covers the sections 4 to 6 with
// entries a, b and c; chapter 1 starts at section 7 and has one entry. The topics are real
// entries, so links can be resolved and opened.
class AppChecklist : public AppTopicLists
{
protected:
    // The screen's code can raise managed exceptions. They are caught here so that the failure
    // shows the exception's own message.
    void SetUp() override
    {
        try
        {
            Build();
        }
        catch (const kavrin::ManagedException& raised)
        {
            auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
            FAIL() << "the checklist fixture raised: " << (exception != nullptr ? Utf8(exception->_message) : std::string());
        }
    }

    // Order matters: statics are reset, then texts and catalogue are filled, then the screen is
    // assembled while inactive, and it is switched on last.
    void Build()
    {
        AppTopicLists::SetUp();
        App::Localizer_ResetForTests();
        App::TopicListView_ResetForTests();
        // Hooks set by an earlier test may still be linked, since not every test takes its own out
        // again.
        App::TopicListRow_SetHooks({});
        App::OverlayController_ResetForTests();
        App::SingletonObject_ResetForTests<App::PopupFactory>();
        // The texts carry numbered places: the progress text takes the ticked count, the total and
        // the percentage, as in "1 of 3 (33%)".
        g_Texts["Texts/en"] = "<texts><text key=\"checklist.title\">Checklist: {0}</text>"
                              "<text key=\"checklist.progress\">{0} of {1} ({2}%)</text>"
                              "<text key=\"checklist.section\">{0} {1}%</text></texts>";
        g_Texts["Checklists/ch0"] = kChecklistChapter0;
        g_Texts["Checklists/ch1"] = "<checklist><section><entry id=\"z\"><en>Other.</en></entry></section></checklist>";
        // Read as text and parsed by the screen. It is unrelated to the four entries in the two
        // chapters, so a total taken from the entries would not give 120.
        g_Texts["Checklists/TotalCount"] = "120";

        // List 0: section 4 at row 0 with topics t1, t2; section 5 at row 3 (empty); section 6 at row
        // 4 with topic t3.
        m_Topics = {Topic("t1", "Heart", 1), Topic("t2", "Heart", 2), Topic("t3", "Vessels", 1)};
        // The flat list as the catalogue would give it, headings and topics mixed. A section's
        // topics run from the row after its heading up to the next heading, so section 5 at row 3
        // has none.
        kavrin::Object* rows[] = {NamedItem("Heart basics"), &m_Topics[0]->base.base.base.header, &m_Topics[1]->base.base.base.header,
                                  NamedItem("Empty part"), NamedItem("Vessels"), &m_Topics[2]->base.base.base.header};
        m_List0 = reinterpret_cast<App::CatalogItemList*>(kavrin_object_new(List_UIObject));
        m_Handles.push_back(kavrin_gchandle_new(&m_List0->header, false));
        for (kavrin::Object* row : rows)
            kavrin::list_detail::Add(m_List0, row);
        App::TopicCatalogHooks hooks;
        // The key becomes part of the resource path: chapter 0 gives ch0, and its file is
        // Checklists/ch0.
        hooks.chapterKey = [](int32_t c) { return S(("ch" + std::to_string(c)).c_str()); };
        hooks.chapterSections = [](int32_t c) {
            return c == 0 ? ItemList({"Heart basics", "Empty part", "Vessels"}) : ItemList({"Other"});
        };
        // The checklist file does not number its sections. Its first one belongs to this index, so
        // the third section of chapter 0 is 4 + 2 = 6, the number that the error about the missing
        // topic names.
        hooks.firstSection = [](int32_t c) { return c == 0 ? 4 : 7; };
        hooks.chapter = [](int32_t c) { return NamedItem(c == 0 ? "Circulation" : "Breathing"); };
        // Maps a section to the row of its heading. 99 lies beyond the six rows of the list and
        // stands for a section that has no place in it.
        hooks.sectionRow = [](int32_t list, int32_t section) { return list == 0 && section == 4 ? 0 : (section == 5 ? 3 : (section == 6 ? 4 : 99)); };
        // Copied into a local so that the hook captures the list pointer itself and does not hold
        // on to the fixture.
        App::CatalogItemList* list0 = m_List0;
        hooks.list = [list0](int32_t list) { return list == 0 ? list0 : nullptr; };
        hooks.itemName = [](kavrin::Object* item) { return S(g_ItemNames.at(item).c_str()); };
        App::TopicCatalog_SetHooks(hooks);

        NativeRect& screen = Make("checklist");
        // Kept inactive while the parts are put together, so the view does not wake before its
        // fields are set.
        ZolvaEngine::GameObject_SetActive(Go(screen), false);
        m_View = Add<App::TopicListView>(screen, App_TopicListView);
        App::TopicListView_ctor(m_View);

        NativeRect& strip = Make("strip");
        m_Strip = Add<App::ToggleGroupOverride>(strip, App_ToggleGroupOverride);
        // Lets both chapter toggles be off at once, which is the state the test without a chosen
        // chapter needs.
        m_Strip->allowSwitchOff = true;
        for (int i = 0; i < 2; ++i)
        {
            auto* toggle = Add<App::ToggleOverride>(Make("chapter", &strip), App_ToggleOverride);
            // The toggles are joined to the group by hand; their order in m_ChapterToggles is the
            // chapter number.
            App::ToggleBase_set_group(&toggle->base, m_Strip);
            m_ChapterToggles.push_back(&toggle->base);
        }
        m_View->chapterToggles = m_Strip;

        NativeRect& scroll = Make("scroll");
        m_View->scrollRect = Add<ZolvaEngine::UI::ScrollRect>(scroll, ZolvaEngine_UI_ScrollRect);
        m_ContentNode = &Make("content", &scroll);
        // The rows are created under this node, so the tests count its children and index into
        // them.
        m_View->scrollRect->m_Content = Rect(*m_ContentNode);
        m_View->titleText = Add<ZolvaEngine::UI::Text>(Make("title"), ZolvaEngine_UI_Text);
        m_View->progressText = Add<ZolvaEngine::UI::Text>(Make("progress"), ZolvaEngine_UI_Text);

        NativeRect& sectionTemplate = Make("sectionTemplate");
        Add<ZolvaEngine::UI::Text>(Make("heading", &sectionTemplate), ZolvaEngine_UI_Text);
        m_View->sectionTemplate = Go(sectionTemplate);
        NativeRect& entryTemplate = Make("entryTemplate");
        // The template's label and check box are linked here, and each copied row has to end up
        // with references to its own parts.
        auto* row = Add<App::TopicListRow>(entryTemplate, App_TopicListRow);
        row->label = Add<ZolvaEngine::UI::Text>(Make("sentence", &entryTemplate), ZolvaEngine_UI_Text);
        row->checkBox = &Add<App::ToggleOverride>(Make("tick", &entryTemplate), App_ToggleOverride)->base;
        m_View->entryTemplate = Go(entryTemplate);

        // A link is one node with a text and a button. Its name matters: LinkButtons and Links
        // recognise the copies by the prefix "link".
        NativeRect& link = Make("link");
        Add<ZolvaEngine::UI::Text>(link, ZolvaEngine_UI_Text);
        Add<ZolvaEngine::UI::Button>(link, ZolvaEngine_UI_Button);
        // The factory is not handed to the view. The view can find it only through the singleton
        // that was reset at the start of Build.
        auto* factory = reinterpret_cast<App::PopupFactory*>(kavrin_object_new(App_PopupFactory));
        m_Handles.push_back(kavrin_gchandle_new(&factory->header, false));
        App::PopupFactory_ctor(factory);
        factory->linkPrefab = Go(link);

        // The view wakes here, with its fields filled, and becomes the current instance.
        ZolvaEngine::GameObject_SetActive(Go(screen), true);
        EXPECT_EQ(m_View, App::TopicListView_get_Instance());
    }

    // Makes a rooted topic whose id doubles as its other texts, apart from the section. Inside
    // this class the name Topic means this function and not the struct.
    App::TopicEntry* Topic(const char* id, const char* section, int32_t number)
    {
        auto* topic = reinterpret_cast<App::TopicEntry*>(kavrin_object_new(TopicListsTests_Topic));
        m_Handles.push_back(kavrin_gchandle_new(&topic->base.base.base.header, false));
        App::TopicEntry_ctor(topic, S(id), S(id), S(section), number, S(id), S(id));
        return topic;
    }

    // The content's rows, in order (destroyed ones are gone only after a frame).
    ZolvaEngine::GameObject* ContentChild(int32_t i)
    {
        // Counts rows as they stand now. After a rebuild the old rows are still among them until a
        // frame has passed.
        ZolvaEngine::Transform* child = ZolvaEngine::Transform_GetChild(reinterpret_cast<ZolvaEngine::Transform*>(Rect(*m_ContentNode)), i);
        return ZolvaEngine::Component_get_gameObject(&child->base);
    }
    // Reads the text of the first Text component at or below the object, which for a heading row
    // is its title.
    static std::string FirstText(ZolvaEngine::GameObject* object)
    {
        return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(
            reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(object, ZolvaEngine_UI_Text, false))));
    }
    // Null for a heading, as headings have no TopicListRow; that makes it a check of the row's
    // kind as well.
    App::TopicListRow* RowOf(ZolvaEngine::GameObject* object) { return reinterpret_cast<App::TopicListRow*>(ZolvaEngine::GameObject_GetComponentOf(object, App_TopicListRow)); }
    static std::string TextOf(ZolvaEngine::UI::Text* text) { return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(text)); }
    // The link labels under a row, in order.
    // The link buttons under a row, in order.
    static std::vector<ZolvaEngine::UI::Button*> LinkButtons(ZolvaEngine::GameObject* row)
    {
        std::vector<ZolvaEngine::UI::Button*> out;
        ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(row);
        for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(transform); ++i)
        {
            ZolvaEngine::GameObject* child = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(transform, i)->base);
            // rfind with position 0 is a prefix test, so copies whose name has something added
            // after "link" are found too. The row's label and check box have other names and are
            // passed over.
            if (Utf8(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(child))).rfind("link", 0) == 0)
                out.push_back(reinterpret_cast<ZolvaEngine::UI::Button*>(ZolvaEngine::GameObject_GetComponentOf(child, ZolvaEngine_UI_Button)));
        }
        return out;
    }
    static std::vector<std::string> Links(ZolvaEngine::GameObject* row)
    {
        std::vector<std::string> out;
        ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(row);
        for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(transform); ++i)
        {
            ZolvaEngine::GameObject* child = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(transform, i)->base);
            // Same choice of children as in LinkButtons, but giving the shown text.
            if (Utf8(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(child))).rfind("link", 0) == 0)
                out.push_back(FirstText(child));
        }
        return out;
    }
    ZolvaEngine::GameObject* ViewObject() { return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(m_View)); }
    // The label that a link to this topic shows, taken from the entry itself so the test does not
    // repeat how it is put together.
    std::string Group(int i) { return Utf8(App::CatalogEntry_get_Group(&m_Topics[static_cast<size_t>(i)]->base.base)); }
    // Counts requests for a path, so a failed load counts as well. A second request means that the
    // screen read the file again.
    int Loads(const char* path) { return static_cast<int>(std::count(g_Loads.begin(), g_Loads.end(), path)); }

    App::TopicListView* m_View = nullptr;
    App::ToggleGroupOverride* m_Strip = nullptr;
    std::vector<App::ToggleBase*> m_ChapterToggles;
    NativeRect* m_ContentNode = nullptr;
    std::vector<App::TopicEntry*> m_Topics;
    App::CatalogItemList* m_List0 = nullptr;
};

TEST_F(AppChecklist, AChapterShowsItsSectionsProgressAndEntriesInTheCurrentLanguage)
{
    // Entry b counts as ticked before the screen is built, so the first progress figures must
    // already include it.
    g_Ints["checklist.entry.b"] = 1;
    LogCapture log;
    App::TopicListView_ShowChapter(m_View, 0);
    EXPECT_EQ(0, m_View->chapter);
    EXPECT_TRUE(log.Contains(kLogTypeError, "TopicListView: the topic 'missing' is not in section 6."));
    // Two headers (the empty section has none) and three entry rows.
    ASSERT_EQ(5u, m_ContentNode->GetChildrenCount());
    // Entry b is one of the two in this section, which makes 50%. Over the chapter it is one of
    // three, shown as 33%.
    EXPECT_EQ("Heart basics 50%", FirstText(ContentChild(0)));
    EXPECT_EQ("Vessels 0%", FirstText(ContentChild(3)));
    EXPECT_EQ("Checklist: Circulation", TextOf(m_View->titleText));
    EXPECT_EQ("1 of 3 (33%)", TextOf(m_View->progressText));
    EXPECT_EQ(3, m_View->entryCount);
    EXPECT_EQ(1, m_View->completedCount);
    // The empty section has no heading on the screen but keeps its place here, so that later
    // sections still find their own progress by position.
    EXPECT_EQ(3, m_View->sectionProgress->_size);

    App::TopicListRow* a = RowOf(ContentChild(1));
    App::TopicListRow* b = RowOf(ContentChild(2));
    App::TopicListRow* c = RowOf(ContentChild(4));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ("Name the <b>four</b> chambers.", TextOf(a->label));
    // For entry b the file gives the German text first and the English one second, so the text is
    // chosen by language and not by order.
    EXPECT_EQ("Trace the blood.", TextOf(b->label));
    EXPECT_FALSE(App::ToggleBase_get_isOn(a->checkBox));
    EXPECT_TRUE(App::ToggleBase_get_isOn(b->checkBox));
    // Links follow the order of the topics in the file, and a comma goes after each one except the
    // last.
    EXPECT_EQ((std::vector<std::string>{"\xE2\x86\x92 " + Group(0) + ",", "\xE2\x86\x92 " + Group(1)}), Links(ContentChild(1)));
    EXPECT_TRUE(Links(ContentChild(4)).empty());
    // The chapter's text asset is released after reading, and once only.
    EXPECT_EQ(1, std::count(g_Unloaded.begin(), g_Unloaded.end(), std::string(kChecklistChapter0)));

    // A reload (as after a language change) rebuilds the rows once the old ones are gone.
    App::TopicListView_Reload(m_View);
    Frame();
    ASSERT_EQ(5u, m_ContentNode->GetChildrenCount());
    EXPECT_EQ("Trace the blood.", TextOf(RowOf(ContentChild(2))->label));
}

// What a link's click opened, in order.
std::vector<App::TopicEntry*> g_OpenedTopics;

TEST_F(AppChecklist, EachLinkOpensItsOwnTopicAndWithoutATopicScreenTheClickIsAnErrorLine)
{
    // Entry a, the second child, carries links to t1 and t2.
    App::TopicListView_ShowChapter(m_View, 0);
    const std::vector<ZolvaEngine::UI::Button*> buttons = LinkButtons(ContentChild(1));
    ASSERT_EQ(2u, buttons.size());
    ASSERT_TRUE(buttons[0] != nullptr && buttons[1] != nullptr);

    g_OpenedTopics.clear();
    App::TopicListRowHooks hooks;
    hooks.openTopic = [](App::TopicEntry* topic) { g_OpenedTopics.push_back(topic); };
    App::TopicListRow_SetHooks(hooks);
    LogCapture log;
    // The second link is pressed first, so the recorded order t2, t1 shows that each button has
    // its own topic and not the one from the end of the loop.
    ZolvaEngine::UI::Button_Press(buttons[1]);
    // The checklist went first: it covers the screen the topic opens on.
    EXPECT_EQ(-1, m_View->chapter);
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ViewObject()));
    // Pressed directly through the button, so it does not matter that the screen is hidden by now.
    ZolvaEngine::UI::Button_Press(buttons[0]);
    EXPECT_EQ((std::vector<App::TopicEntry*>{m_Topics[1], m_Topics[0]}), g_OpenedTopics);
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListRow: opening the topic 't2'"));

    // No hook and no topic screen host: nothing opens, and the click says why.
    App::TopicListRow_SetHooks({});
    ZolvaEngine::UI::Button_Press(buttons[0]);
    // Still two: without a hook and a topic screen the press adds nothing but the error line.
    EXPECT_EQ(2u, g_OpenedTopics.size());
    EXPECT_TRUE(log.Contains(kLogTypeError, "TopicListRow: there is no topic screen to open the topic 't1' on."));
}

TEST_F(AppChecklist, OpenShowsTheScreenAndHoldsTheOverlaySoTheStripWorksAndCloseUndoesAll)
{
    // Only this test has an overlay. It has to be there before the screen opens, as opening takes
    // hold of it.
    auto* overlay = Add<App::OverlayController>(Make("overlay"), App_OverlayController);
    ASSERT_EQ(overlay, App::OverlayController_get_Instance());
    App::ToggleBase_SetIsOn(m_ChapterToggles[0], true);
    // Hides the screen first, since the fixture left it active, so that the check after Open means
    // something.
    App::TopicListView_Close(m_View);
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ViewObject()));

    App::TopicListView_Open(m_View);
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(ViewObject()));
    EXPECT_TRUE(App::OverlayController_get_IsBlocking(overlay));
    EXPECT_EQ(0, m_View->chapter);
    // Held, the overlay lets the strip change the chapter.
    App::ToggleBase_SetIsOn(m_ChapterToggles[1], true);
    EXPECT_EQ(1, m_View->chapter);
    EXPECT_EQ("Checklist: Breathing", TextOf(m_View->titleText));

    App::TopicListView_Close(m_View);
    EXPECT_EQ(-1, m_View->chapter);
    EXPECT_FALSE(App::OverlayController_get_IsBlocking(overlay));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ViewObject()));
    // Closed, the strip does nothing.
    App::ToggleBase_SetIsOn(m_ChapterToggles[0], true);
    EXPECT_EQ(-1, m_View->chapter);
    // A topic opened while the checklist is closed leaves the overlay's hold alone.
    App::OverlayController_SetHeld(overlay, true);
    App::TopicListRowHooks hooks;
    hooks.openTopic = [](App::TopicEntry*) {};
    App::TopicListRow_SetHooks(hooks);
    App::TopicListRow_OpenTopic(m_Topics[0]);
    EXPECT_TRUE(App::OverlayController_get_IsBlocking(overlay));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ViewObject()));
}

TEST_F(AppChecklist, TheLogNamesEachRowTheChapterAndEveryProgressAndTick)
{
    g_Ints["checklist.entry.b"] = 1;
    LogCapture log;
    App::TopicListView_ShowChapter(m_View, 0);
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListView: row checklist.entry.a (open): Name the <b>four</b> chambers."));
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListView: row checklist.entry.b (ticked): Trace the blood."));
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListView: chapter 0 (ch0) in \"en\": 3 sections, 3 entries, 1 ticked."));
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListView: progress \"1 of 3 (33%)\""));
    // The saved count becomes 1 and not 2: entry b was put into the preferences directly and was
    // not counted, while this is a first tick. The progress does count both, 2 of 3, rounded to
    // 67%.
    App::ToggleBase_SetIsOn(RowOf(ContentChild(1))->checkBox, true);
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListView: checklist.entry.a ticked; saved count 1."));
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListView: progress \"2 of 3 (67%)\""));
    // Unticking lowers the progress but not the saved count, which stays at 1.
    App::ToggleBase_SetIsOn(RowOf(ContentChild(1))->checkBox, false);
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicListView: checklist.entry.a unticked; saved count 1."));
}

TEST_F(AppChecklist, AnEntryShowsItsEmphasisInBoldOnlyOnceTheLocalizerRuns)
{
    // Puts the localizer back to not running, which the first half of this test depends on.
    App::Localizer_ResetForTests();
    g_Ints["k1"] = 1;
    // The topics are given as null, and the entry must still end up with a list. Its state comes
    // from the preference stored under the key k1, here 1.
    App::TopicListEntry* plain = App::TopicListEntry_New(S("k1"), S("Find **both** valves and **one** vein."), nullptr);
    EXPECT_EQ("Find both valves and one vein.", Utf8(plain->text));
    EXPECT_TRUE(plain->completed);
    ASSERT_NE(nullptr, plain->topics);
    // The translation itself is of no interest; asking for it sets the localizer running. From
    // then on the marks turn into bold tags, where before they were just taken out.
    App::Localizer_Translate(S("checklist.title"));
    App::TopicListEntry* bold = App::TopicListEntry_New(S("k2"), S("Find **both** valves."), nullptr);
    EXPECT_EQ("Find <b>both</b> valves.", Utf8(bold->text));
    EXPECT_FALSE(bold->completed);
}

TEST_F(AppChecklist, TickingStoresTheEntryCountsAFirstTickOnceAndUpdatesTheProgress)
{
    // No entry is ticked at the start, so the numbers below come from the ticks made here.
    App::TopicListView_ShowChapter(m_View, 0);
    App::TopicListRow* a = RowOf(ContentChild(1));
    App::TopicListRow* c = RowOf(ContentChild(4));
    App::ToggleBase_SetIsOn(a->checkBox, true);
    EXPECT_EQ(1, g_Ints["checklist.entry.a"]);
    EXPECT_EQ(1, g_Ints["checklist.savedCount"]);
    EXPECT_EQ("1 of 3 (33%)", TextOf(m_View->progressText));
    EXPECT_EQ("Heart basics 50%", FirstText(ContentChild(0)));

    App::ToggleBase_SetIsOn(a->checkBox, false);
    // Unticking stores a 0 and keeps the key. That is how the next tick can tell that the entry
    // has been counted before.
    EXPECT_EQ(0, g_Ints["checklist.entry.a"]);
    EXPECT_EQ("0 of 3 (0%)", TextOf(m_View->progressText));
    EXPECT_EQ("Heart basics 0%", FirstText(ContentChild(0)));
    App::ToggleBase_SetIsOn(a->checkBox, true);
    // The key exists now: the saved count does not rise again.
    EXPECT_EQ(1, g_Ints["checklist.savedCount"]);
    EXPECT_EQ(1, App::TopicListView_GetSavedCount());

    // The section after the empty one counts as the third section.
    App::ToggleBase_SetIsOn(c->checkBox, true);
    EXPECT_EQ("Vessels 100%", FirstText(ContentChild(3)));
    // Ticking in one section leaves the other's heading as it was; the chapter's progress takes
    // both, 2 of 3.
    EXPECT_EQ("Heart basics 50%", FirstText(ContentChild(0)));
    EXPECT_EQ("2 of 3 (67%)", TextOf(m_View->progressText));
    EXPECT_EQ(2, g_Ints["checklist.savedCount"]);
}

TEST_F(AppChecklist, TheSameChapterTwiceIsNotRebuiltAndAMissingChapterKeepsTheRows)
{
    App::TopicListView_ShowChapter(m_View, 0);
    // The chapter is already on show, so nothing is loaded again. Reload below skips that check
    // and reads the file a second time.
    App::TopicListView_ShowChapter(m_View, 0);
    EXPECT_EQ(1, Loads("Checklists/ch0"));
    App::TopicListView_Reload(m_View);
    EXPECT_EQ(2, Loads("Checklists/ch0"));
    // Lets the rows replaced by the reload go, so that the count of 5 at the end covers the
    // current ones.
    Frame();

    g_Texts.erase("Checklists/ch1");
    // The new chapter's text is looked for before anything of the old one is given up, so a failed
    // load leaves the chapter number and the rows as they were.
    App::TopicListView_ShowChapter(m_View, 1);
    EXPECT_EQ(0, m_View->chapter);
    EXPECT_EQ(5u, m_ContentNode->GetChildrenCount());
}

TEST_F(AppChecklist, OpeningShowsTheChapterOfTheToggleThatIsOnAndClosingForgetsIt)
{
    // Choosing a chapter while the screen is not expanded has to be remembered by the toggle
    // itself; expanding then reads which one is on.
    App::ToggleBase_SetIsOn(m_ChapterToggles[1], true);
    App::TopicListView_SetExpanded(m_View, true);
    EXPECT_EQ(1, m_View->chapter);
    EXPECT_EQ("Checklist: Breathing", TextOf(m_View->titleText));
    App::TopicListView_SetExpanded(m_View, false);
    // -1 stands for no chapter. Forgetting it makes the next opening load afresh and not take the
    // chapter for one already shown.
    EXPECT_EQ(-1, m_View->chapter);

    // No toggle on: the fault is logged and the screen stays as it is.
    App::ToggleBase_SetIsOn(m_ChapterToggles[1], false);
    LogCapture log;
    App::TopicListView_SetExpanded(m_View, true);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("No chapter toggle is on.")));
    EXPECT_EQ(-1, m_View->chapter);
}

// Two references could keep a destroyed screen going: the static instance and the localizer's
// language event. The test opens the screen so that both are set, then checks that each has been
// let go.
TEST_F(AppChecklist, ADestroyedOpenChecklistIsNoLongerTheInstanceNorReloadedByTheLocalizer)
{
    App::ToggleBase_SetIsOn(m_ChapterToggles[0], true);
    App::TopicListView_SetExpanded(m_View, true);
    EXPECT_EQ(1, Loads("Checklists/ch0"));

    // Destroyed while open, as with its scene.
    ZolvaEngine::Object_DestroyImmediate(&ZolvaEngine::Component_get_gameObject(&m_View->base.base.base.base)->base);
    EXPECT_EQ(nullptr, App::TopicListView_get_Instance()) << "the static would keep the dead screen and its texts";
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ(1, Loads("Checklists/ch0")) << "the localizer's event would keep the dead screen and reload it";
}

TEST_F(AppChecklist, TheCountsComeFromTheResourceAndThePreferencesAndOnlyGrow)
{
    EXPECT_EQ(120, App::TopicListView_GetTotalCount());
    // The resource changes but the answer does not: the total is read once and kept until the
    // reset.
    g_Texts["Checklists/TotalCount"] = "7";
    EXPECT_EQ(120, App::TopicListView_GetTotalCount());
    g_Ints["checklist.savedCount"] = 5;
    EXPECT_EQ(5, App::TopicListView_GetSavedCount());
    // Writes below or equal to the stored 5 change nothing; 6 is larger and is stored. The saved
    // count can therefore not fall through this call.
    App::TopicListView_SetSavedCount(4);
    App::TopicListView_SetSavedCount(5);
    EXPECT_EQ(5, App::TopicListView_GetSavedCount());
    App::TopicListView_SetSavedCount(6);
    EXPECT_EQ(6, g_Ints["checklist.savedCount"]);
    EXPECT_EQ("checklist.entry.x7", Utf8(App::TopicListView_GetEntryKey(S("x7"))));

    // A text file's line break round the number is no fault; anything else in it is.
    App::TopicListView_ResetForTests();
    g_Texts["Checklists/TotalCount"] = " 11\r\n";
    EXPECT_EQ(11, App::TopicListView_GetTotalCount());
    App::TopicListView_ResetForTests();
    g_Texts["Checklists/TotalCount"] = "12a";
    LogCapture log;
    // A number with something after it is refused as a whole: the answer is 0 and not the 12 in
    // front of the letter.
    EXPECT_EQ(0, App::TopicListView_GetTotalCount());
    EXPECT_TRUE(log.Contains(kLogTypeError, "TopicListView: the total count 'Checklists/TotalCount' is missing or no decimal number."));
}

TEST_F(AppChecklist, SectionProgressCountsEveryEntryAndTheTickedOnes)
{
    App::SectionProgress* progress = App::SectionProgress_New();
    // Add returns the progress it was given, so calls can be chained; the same object is changed
    // in place.
    EXPECT_EQ(progress, App::SectionProgress_Add(progress, true));
    App::SectionProgress_Add(progress, false);
    EXPECT_EQ(2, progress->total);
    EXPECT_EQ(1, progress->completed);
}
}

namespace TopicListsTests
{
// ---- the index list's rows ----

int g_RowCallbacks = 0;
// Target of the row callback. The callback says that a row's data has changed and the list should
// refresh, and here it is just counted.
struct RowCallbackTarget
{
    kavrin::Object header;
};
void RowCallbackTarget_Refresh(RowCallbackTarget*) { ++g_RowCallbacks; }
}

KAVRIN_BEGIN_CLASS(TopicListsTests_RowCallbackTarget, TopicListsTests::RowCallbackTarget, TopicListsTests::kAssembly, "public class TopicListsTests.RowCallbackTarget")
    KAVRIN_METHOD(TopicListsTests::RowCallbackTarget_Refresh, "public Refresh()")
KAVRIN_END_CLASS()

namespace TopicListsTests
{
// Fixture for a single list row with hand-linked parts, a style of its own and a temporary folder
// for the files that saved views and downloads write.
class AppListRow : public AppTopicLists
{
protected:
    // Resets the icon index and the entry picture too, which the base fixture leaves alone.
    void SetUp() override
    {
        AppTopicLists::SetUp();
        g_RowCallbacks = 0;
        g_TopicIcon = -1;
        g_EntrySprite = nullptr;
        // mkdtemp replaces the X's in this array with a unique ending, so it has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/topiclists-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(nullptr, made);
        m_Folder = made;
        // File access is confined to the folder, and the documents path points into it, so saving,
        // renaming and deleting in these tests stay away from real user data.
        bcl::SetFileSandbox({m_Folder});
        SandboxPaths paths;
        paths.documents = m_Folder;
        SetSandboxPaths(paths);
        App::Localizer_ResetForTests();
        App::ListRowView_ResetForTests();
        App::DownloadList_ResetForTests();
        // The dialogs report the label of the button that was pressed, so the rename and delete
        // tests answer with exactly these texts.
        g_Texts["Texts/en"] = "<texts><text key=\"list.rename.confirm\">Rename</text><text key=\"list.rename.default\">My view</text>"
                              "<text key=\"list.delete.confirm\">Delete</text><text key=\"dialog.cancel\">Cancel</text></texts>";

        // Creating a style also makes it the shared one that rows read, so it has to exist before
        // the row is used.
        m_Style = App::ListStyle_New();
        m_Handles.push_back(kavrin_gchandle_new(&m_Style->header, false));
        // Eight different sprites, so a row showing kindIcons[1] cannot be mistaken for one
        // showing another entry.
        m_Style->kindIcons = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::Sprite*>*>(kavrin_array_new(ZolvaEngine_Sprite, 8));
        for (uint32_t i = 0; i < 8; ++i)
            (*m_Style->kindIcons)[i] = NewSprite();
        // Three colours that differ from one another and from the button's, so a check can tell
        // which source a part took its colour from.
        m_Style->iconColor = {0.1f, 0.2f, 0.3f, 1.0f};
        m_Style->scoreAccentColor = {0.8f, 0.1f, 0.1f, 1.0f};
        m_Style->scoreIconColor = {0.4f, 0.5f, 0.6f, 1.0f};

        NativeRect& node = Make("row");
        m_Row = Add<App::ListRowView>(node, App_ListRowView);
        m_Row->base.label = Add<ZolvaEngine::UI::Text>(Make("name", &node), ZolvaEngine_UI_Text);
        m_Row->thumbnail = Add<ZolvaEngine::UI::Image>(Make("thumbnail", &node), ZolvaEngine_UI_Image);
        m_Row->kindIcon = Add<ZolvaEngine::UI::Image>(Make("kind", &node), ZolvaEngine_UI_Image);
        m_Row->accent = reinterpret_cast<ZolvaEngine::UI::Graphic*>(Add<ZolvaEngine::UI::Image>(Make("accent", &node), ZolvaEngine_UI_Image));
        m_Row->scoreText = Add<ZolvaEngine::UI::Text>(Make("score", &node), ZolvaEngine_UI_Text);
        NativeRect& main = Make("button", &node);
        auto* mainButton = Add<ZolvaEngine::UI::Button>(main, ZolvaEngine_UI_Button);
        mainButton->base.m_TargetGraphic = reinterpret_cast<ZolvaEngine::UI::Graphic*>(Add<ZolvaEngine::UI::Image>(main, ZolvaEngine_UI_Image));
        // A colour of its own for the button, which the accent is expected to copy outside mode 1.
        ZolvaEngine::UI::Graphic_Virtual_set_color(mainButton->base.m_TargetGraphic, {0.25f, 0.5f, 0.75f, 1.0f});
        App::ListRowView_Awake(m_Row);
        // Awake finds the main button below the row by itself. The edit button is made afterwards
        // and outside the row's node, so it cannot be the one found.
        ASSERT_EQ(mainButton, m_Row->button);
        m_Row->editButton = Add<ZolvaEngine::UI::Button>(Make("edit"), ZolvaEngine_UI_Button);

        auto* target = reinterpret_cast<RowCallbackTarget*>(kavrin_object_new(TopicListsTests_RowCallbackTarget));
        m_Handles.push_back(kavrin_gchandle_new(&target->header, false));
        App::ListRowView_SetRowCallback(reinterpret_cast<ZolvaEngine::Events::EventCallback*>(kavrin_delegate_new(
            ZolvaEngine_Events_EventCallback, &target->header, kavrin_class_get_method_from_name(TopicListsTests_RowCallbackTarget, "Refresh", 0))));
    }

    // The App statics are reset while the handles still hold their objects; the base then frees
    // those. The folder goes last, and the error code keeps a failed removal from throwing.
    void TearDown() override
    {
        App::ListRowView_ResetForTests();
        App::SavedView_ResetForTests();
        App::DownloadList_ResetForTests();
        AppTopicLists::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    App::TopicEntry* NewTopic(const char* id)
    {
        auto* topic = reinterpret_cast<App::TopicEntry*>(kavrin_object_new(TopicListsTests_Topic));
        m_Handles.push_back(kavrin_gchandle_new(&topic->base.base.base.header, false));
        App::TopicEntry_ctor(topic, S(id), S(id), S("Heart"), 1, S(id), S(id));
        return topic;
    }
    // Runs the constructor of the item base for the name and sets the score fields directly. The
    // quiz class supplies the kind, the icon and the sprite.
    App::ScoredEntry* NewQuiz(const char* name, float score, float maximum)
    {
        auto* quiz = reinterpret_cast<App::ScoredEntry*>(kavrin_object_new(TopicListsTests_Quiz));
        m_Handles.push_back(kavrin_gchandle_new(&quiz->base.base.base.header, false));
        App::CatalogItem_ctor(&quiz->base.base.base, S(name));
        quiz->score = score;
        quiz->maxScore = maximum;
        return quiz;
    }
    // Counts the listeners added at run time. Either list may be null when nothing has been added,
    // and that counts as 0.
    static int32_t Clicks(ZolvaEngine::UI::Button* button)
    {
        ZolvaEngine::Events::ListenerCallList* calls = button->m_OnClick->base.base.m_CallList;
        return calls != nullptr && calls->m_RuntimeCalls != nullptr ? calls->m_RuntimeCalls->_size : 0;
    }
    // Puts together the item and row pair that the button and dialog callbacks receive, so a test
    // can call OnEdit or a dialog's answer without showing a dialog.
    App::ListRowBinding* Binding(App::CatalogItem* item)
    {
        auto* binding = reinterpret_cast<App::ListRowBinding*>(kavrin_object_new(App_ListRowView_Binding));
        m_Handles.push_back(kavrin_gchandle_new(&binding->header, false));
        binding->item = item;
        binding->row = m_Row;
        return binding;
    }
    static std::string TextOf(ZolvaEngine::UI::Text* text) { return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(text)); }
    // Takes any pointer so that images and texts can both be passed. The cast is unchecked and
    // holds only for things derived from Graphic.
    Color ColorOf(void* graphic) { return ZolvaEngine::UI::Graphic_Virtual_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(graphic)); }

    std::string m_Folder;
    App::ListStyle* m_Style = nullptr;
    App::ListRowView* m_Row = nullptr;
};

TEST_F(AppListRow, TheSharedStyleIsTheLastOneMadeAndRowsTakeItsHeight)
{
    EXPECT_EQ(m_Style, App::ListStyle_get_Value());
    EXPECT_EQ(135.0f, App::ListStyle_get_RowHeight(m_Style));
    // The row asks the style for its height. Setting 106 below moves the row's minimum height with
    // no call on the row.
    EXPECT_EQ(135.0f, App::ListRowView_get_preferredHeight(m_Row));
    App::ListStyle_set_RowHeight(m_Style, 106.0f);
    EXPECT_EQ(106.0f, App::ListRowView_get_minHeight(m_Row));
    EXPECT_EQ(-1.0f, App::ListRowView_get_flexibleHeight(m_Row));
    // The newer style becomes the shared one with its default of 135, and the row's height goes
    // from 106 back to 135: rows look up the shared style each time and do not keep one.
    App::ListStyle* later = App::ListStyle_New();
    m_Handles.push_back(kavrin_gchandle_new(&later->header, false));
    EXPECT_EQ(later, App::ListStyle_get_Value());
    EXPECT_EQ(135.0f, App::ListRowView_get_preferredHeight(m_Row));
}

TEST_F(AppListRow, TheKindIconFollowsTheIndexAndTheListMode)
{
    App::TopicEntry* topic = NewTopic("t1");
    App::ListRowView_SetState(m_Row, 0);
    // With an icon index of -1 the row has no kind icon: the sprite is null and the colour fully
    // transparent, so no blank square is drawn.
    App::ListRowView_Bind(m_Row, &topic->base.base.base, false, false);
    EXPECT_EQ(Utf8(App::CatalogItem_CallGetName(&topic->base.base.base)), TextOf(m_Row->base.label));
    EXPECT_EQ(nullptr, ZolvaEngine::UI::Image_get_sprite(m_Row->kindIcon));
    EXPECT_EQ(ColorText({0, 0, 0, 0}), ColorText(ColorOf(m_Row->kindIcon)));
    // Outside mode 1 the accent takes the button's colour and the score line is empty.
    EXPECT_EQ(ColorText({0.25f, 0.5f, 0.75f, 1.0f}), ColorText(ColorOf(m_Row->accent)));
    EXPECT_EQ("", TextOf(m_Row->scoreText));

    EXPECT_EQ(nullptr, ZolvaEngine::UI::Image_get_sprite(m_Row->thumbnail));
    g_TopicIcon = 1;
    g_EntrySprite = NewSprite();
    // Binding the same item again picks up the new icon index and picture; the row does not skip
    // an item it already shows.
    App::ListRowView_Bind(m_Row, &topic->base.base.base, false, false);
    EXPECT_EQ(g_EntrySprite, ZolvaEngine::UI::Image_get_sprite(m_Row->thumbnail));
    EXPECT_EQ((*m_Style->kindIcons)[1], ZolvaEngine::UI::Image_get_sprite(m_Row->kindIcon));
    EXPECT_EQ(ColorText(m_Style->iconColor), ColorText(ColorOf(m_Row->kindIcon)));
    g_TopicIcon = 0;
    App::ListRowView_SetState(m_Row, 1);
    // The accent changes with SetState itself, before anything is bound in the new mode.
    EXPECT_EQ(ColorText(m_Style->scoreAccentColor), ColorText(ColorOf(m_Row->accent)));
    App::ScoredEntry* quiz = NewQuiz("Heart quiz", 3.0f, 4.0f);
    App::ListRowView_Bind(m_Row, &quiz->base.base.base, false, false);
    EXPECT_EQ(ColorText(m_Style->scoreIconColor), ColorText(ColorOf(m_Row->kindIcon)));
    // The score line appears in mode 1: 3 of 4 is 75%. The icon takes the style's score colour
    // here and not its usual icon colour.
    EXPECT_EQ("3/4 (75%)", TextOf(m_Row->scoreText));
    EXPECT_EQ("Heart quiz", TextOf(m_Row->base.label));
}

TEST_F(AppListRow, AScoreLineRoundsItsPercentage)
{
    // 2 / 3 is 66.7%, which is rounded up to 67. A whole score is written without decimals, 1.5
    // keeps its one.
    EXPECT_EQ("2/3 (67%)", Utf8(App::ListRowView_ScoreText(NewQuiz("q", 2.0f, 3.0f))));
    EXPECT_EQ("1.5/2 (75%)", Utf8(App::ListRowView_ScoreText(NewQuiz("q", 1.5f, 2.0f))));
    EXPECT_EQ("0/5 (0%)", Utf8(App::ListRowView_ScoreText(NewQuiz("q", 0.0f, 5.0f))));
}

TEST_F(AppListRow, ANameOnlyBindKeepsTheIconThePictureAndTheHandlers)
{
    g_TopicIcon = 1;
    App::ListRowView_SetState(m_Row, 0);
    App::TopicEntry* first = NewTopic("first");
    App::ListRowView_Bind(m_Row, &first->base.base.base, false, false);
    ZolvaEngine::Sprite* picture = NewSprite();
    // The picture is swapped by hand and the icon index changed below, so a bind that touched
    // either of them would show.
    ZolvaEngine::UI::Image_set_sprite(m_Row->thumbnail, picture);
    ASSERT_EQ(1, Clicks(m_Row->button));
    g_TopicIcon = 0;
    App::TopicEntry* second = NewTopic("second");
    // The third argument asks for the name alone: the label changes, while the icon, the thumbnail
    // and the tap handler stay as the first bind left them.
    App::ListRowView_Bind(m_Row, &second->base.base.base, true, false);
    EXPECT_EQ(Utf8(App::CatalogItem_CallGetName(&second->base.base.base)), TextOf(m_Row->base.label));
    EXPECT_EQ((*m_Style->kindIcons)[1], ZolvaEngine::UI::Image_get_sprite(m_Row->kindIcon));
    EXPECT_EQ(picture, ZolvaEngine::UI::Image_get_sprite(m_Row->thumbnail));
    EXPECT_EQ(1, Clicks(m_Row->button));
    // A full bind replaces the handler rather than adding one.
    App::ListRowView_Bind(m_Row, &first->base.base.base, false, false);
    EXPECT_EQ(1, Clicks(m_Row->button));
}

TEST_F(AppListRow, InEditModeATopicHasNoTapActionAndItsEditButtonMarksItForDownload)
{
    // Edit mode is a setting shared by the rows and not a field of one row; the fixture's reset
    // clears it.
    App::ListRowView_set_editMode(true);
    App::ListRowView_SetState(m_Row, 2);
    App::TopicEntry* topic = NewTopic("t9");
    App::ListRowView_Bind(m_Row, &topic->base.base.base, false, false);
    // In edit mode the tap handler of a topic is left out on purpose, and the edit button takes
    // over with one handler.
    EXPECT_EQ(0, Clicks(m_Row->button));
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(m_Row->editButton))));
    EXPECT_EQ(1, Clicks(m_Row->editButton));

    App::DownloadList* downloads = App::DownloadList_get_Instance();
    ASSERT_FALSE(App::DownloadList_Contains(downloads, &topic->base.base.base));
    // Works as a switch: the first call puts the topic on the download list, the second takes it
    // off. Both tell the list to refresh.
    App::ListRowBinding_OnEdit(Binding(&topic->base.base.base));
    EXPECT_TRUE(App::DownloadList_Contains(downloads, &topic->base.base.base));
    EXPECT_EQ(1, g_RowCallbacks);
    App::ListRowBinding_OnEdit(Binding(&topic->base.base.base));
    EXPECT_FALSE(App::DownloadList_Contains(downloads, &topic->base.base.base));
    EXPECT_EQ(2, g_RowCallbacks);

    // Outside mode 2 the edit button shows but does nothing; outside edit mode it is hidden.
    App::ListRowView_SetState(m_Row, 0);
    App::ListRowView_Bind(m_Row, &topic->base.base.base, false, false);
    EXPECT_EQ(0, Clicks(m_Row->editButton));
    App::ListRowView_set_editMode(false);
    App::ListRowView_Bind(m_Row, &topic->base.base.base, false, false);
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(m_Row->editButton))));
    EXPECT_EQ(1, Clicks(m_Row->button));
}

TEST_F(AppListRow, RenamingASavedViewStoresTheNewNameAndAnEmptyOneAsTheDefault)
{
    App::SavedView* view = App::SavedView_NewCore(S("Front"), S("t1"), false);
    m_Handles.push_back(kavrin_gchandle_new(&view->base.base.header, false));
    App::ListRowBinding* binding = Binding(&view->base.base);

    // Any label other than the confirming one leaves the name alone, whatever text was typed.
    App::ListRowBinding_OnRenameAnswer(binding, S("Cancel"), S("Back"));
    EXPECT_EQ("Front", Utf8(App::SavedView_get_Name(view)));
    EXPECT_EQ(0, g_RowCallbacks);

    // Confirming the name the view already has is no change, so the list is not told to refresh.
    App::ListRowBinding_OnRenameAnswer(binding, S("Rename"), S("Front"));
    EXPECT_EQ(0, g_RowCallbacks);

    App::ListRowBinding_OnRenameAnswer(binding, S("Rename"), S(""));
    EXPECT_EQ("My view", Utf8(App::SavedView_get_Name(view)));
    EXPECT_EQ(1, g_RowCallbacks);
    // The view had not been saved before, so the file shows that renaming also writes it out.
    EXPECT_TRUE(std::filesystem::exists(Utf8(App::SavedView_get_DataPath(view))));

    App::ListRowBinding_OnRenameAnswer(binding, S("Rename"), S("Side"));
    EXPECT_EQ("Side", Utf8(App::SavedView_get_Name(view)));
    EXPECT_EQ(2, g_RowCallbacks);
}

TEST_F(AppListRow, DeletingASavedViewOnlyOnTheDeleteAnswer)
{
    App::SavedView* view = App::SavedView_NewCore(S("Front"), S("t1"), false);
    m_Handles.push_back(kavrin_gchandle_new(&view->base.base.header, false));
    // The view needs a file on disk first, otherwise its absence at the end would prove nothing.
    App::SavedView_Save(view);
    // Copied out before the view is deleted, since the path is needed afterwards to look for the
    // file.
    const std::string path = Utf8(App::SavedView_get_DataPath(view));
    ASSERT_TRUE(std::filesystem::exists(path));
    App::ListRowBinding* binding = Binding(&view->base.base);
    App::ListRowBinding_OnDeleteAnswer(binding, S("Cancel"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(0, g_RowCallbacks);
    App::ListRowBinding_OnDeleteAnswer(binding, S("Delete"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(1, g_RowCallbacks);
}

TEST_F(AppListRow, ClearingARowHidesItsPartsAndShowingBringsThemBack)
{
    App::ListRowView_SetState(m_Row, 0);
    App::ListRowView_Bind(m_Row, &NewTopic("t1")->base.base.base, false, false);
    App::ListRowView_Clear(m_Row);
    EXPECT_EQ("", TextOf(m_Row->base.label));
    EXPECT_EQ(0, Clicks(m_Row->button));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(m_Row->editButton))));
    // Clearing switches the drawn components off and leaves their game objects active; just the
    // edit button is hidden as an object. Show then has to enable the same six parts again.
    for (void* part : {static_cast<void*>(m_Row->thumbnail), static_cast<void*>(m_Row->kindIcon), static_cast<void*>(m_Row->accent),
                       static_cast<void*>(m_Row->scoreText), static_cast<void*>(m_Row->base.label), static_cast<void*>(m_Row->button->base.m_TargetGraphic)})
        EXPECT_FALSE(ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(part)));
    App::ListRowView_Show(m_Row);
    for (void* part : {static_cast<void*>(m_Row->thumbnail), static_cast<void*>(m_Row->kindIcon), static_cast<void*>(m_Row->accent),
                       static_cast<void*>(m_Row->scoreText), static_cast<void*>(m_Row->base.label), static_cast<void*>(m_Row->button->base.m_TargetGraphic)})
        EXPECT_TRUE(ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(part)));
}
}

namespace TopicListsTests
{
// ---- the topic index list ----

int g_HideOverlayCalls = 0;
// Linked as the list's overlayHideFor hook, to count how often the list asks for the overlay to
// go.
void CountHideOverlay() { ++g_HideOverlayCalls; }
// What a search finds, whatever the words are. The fixture does not reset it, so a test that runs
// a search to its end sets it first.
App::CatalogItemList* g_FoundRows = nullptr;
App::CatalogItemList* FoundRows(String*) { return g_FoundRows; }

// Fixture for the list view over three rows: a heading and two topics. The list's node stays
// inactive, so nothing runs by itself and the tests call OnEnable, Search and the others directly.
class AppIndexList : public AppTopicLists
{
protected:
    void SetUp() override
    {
        AppTopicLists::SetUp();
        App::Localizer_ResetForTests();
        App::ListView_ResetForTests();
        App::ListRowView_ResetForTests();
        g_HideOverlayCalls = 0;
        m_Style = App::ListStyle_New();
        m_Handles.push_back(kavrin_gchandle_new(&m_Style->header, false));

        // List 0: a heading and two topics; list 2 empty.
        m_Topics[0] = NewTopicEntry("t1");
        m_Topics[1] = NewTopicEntry("t2");
        // A real section object, since the list tells heading rows from the others by what the
        // item is.
        App::TopicSection* heading = App::TopicSection_New(S("Heart"), true);
        m_Handles.push_back(kavrin_gchandle_new(&heading->base.header, false));
        m_List0 = reinterpret_cast<App::CatalogItemList*>(kavrin_object_new(List_UIObject));
        m_Handles.push_back(kavrin_gchandle_new(&m_List0->header, false));
        for (kavrin::Object* row : {&heading->base.header, &m_Topics[0]->base.base.base.header, &m_Topics[1]->base.base.base.header})
            kavrin::list_detail::Add(m_List0, row);
        App::TopicCatalogHooks hooks;
        App::CatalogItemList* list0 = m_List0;
        // Lists other than 0 come back empty and not null, so switching the mode gives a list
        // without rows.
        hooks.list = [list0](int32_t list) { return list == 0 ? list0 : ItemList({}); };
        App::TopicCatalog_SetHooks(hooks);
        App::ListViewHooks listHooks;
        listHooks.overlayHideFor = &CountHideOverlay;
        listHooks.loadTopicTerms = &FoundRows;
        App::ListView_SetHooks(listHooks);

        NativeRect& node = Make("index");
        m_ListNode = &node;
        ZolvaEngine::GameObject_SetActive(Go(node), false);
        m_List = Add<App::ListView>(node, App_ListView);
        App::ListView_ctor(m_List);
        // The list takes its row height from this style, so the heights in the tests are multiples
        // of 135 or, when compact, 106.
        m_List->rowMetrics = m_Style;
        NativeRect& panel = Make("searchPanel");
        m_List->searchPanel = Go(panel);
        ZolvaEngine::GameObject_SetActive(m_List->searchPanel, false);
        NativeRect& none = Make("noResults");
        m_List->noResults = Go(none);
        NativeRect& strip = Make("strip");
        m_List->chapterStrip = Add<ZolvaEngine::UI::ScrollRect>(strip, ZolvaEngine_UI_ScrollRect);
        // Here the group sits on the strip itself and the toggles on its content. The index column
        // has the group on the content instead, which ColumnStrip covers.
        m_StripGroup = Add<App::ToggleGroupOverride>(strip, App_ToggleGroupOverride);
        NativeRect& content = Make("content", &strip);
        m_List->chapterStrip->m_Content = Rect(content);
        for (int i = 0; i < 2; ++i)
        {
            auto* toggle = Add<App::ToggleOverride>(Make("chapter", &content), App_ToggleOverride);
            App::ToggleBase_set_group(&toggle->base, m_StripGroup);
            m_StripToggles.push_back(&toggle->base);
        }
    }

    App::TopicEntry* NewTopicEntry(const char* id)
    {
        auto* topic = reinterpret_cast<App::TopicEntry*>(kavrin_object_new(TopicListsTests_Topic));
        m_Handles.push_back(kavrin_gchandle_new(&topic->base.base.base.header, false));
        App::TopicEntry_ctor(topic, S(id), S(id), S("Heart"), 1, S(id), S(id));
        return topic;
    }
    // A mode request that has a value. A request without one is written {false, 0} and matches no
    // mode.
    static kavrin::corlib::Nullable<int32_t> Mode(int32_t m) { return {true, m}; }

    App::ListStyle* m_Style = nullptr;
    App::ToggleGroupOverride* m_StripGroup = nullptr;
    std::vector<App::ToggleBase*> m_StripToggles;
    NativeRect* m_ListNode = nullptr;
    App::ListView* m_List = nullptr;
    App::TopicEntry* m_Topics[2] = {};
    App::CatalogItemList* m_List0 = nullptr;
};

TEST_F(AppIndexList, OnlyHeadingsWithinTheListAreHeaderRows)
{
    EXPECT_EQ(3, App::ListView_get_ItemCount(m_List));
    // Positions just outside the three rows, -1 and 3, answer false and do not read past the list.
    EXPECT_FALSE(App::ListView_IsHeaderRow(m_List, -1));
    EXPECT_TRUE(App::ListView_IsHeaderRow(m_List, 0));
    EXPECT_FALSE(App::ListView_IsHeaderRow(m_List, 1));
    EXPECT_FALSE(App::ListView_IsHeaderRow(m_List, 2));
    EXPECT_FALSE(App::ListView_IsHeaderRow(m_List, 3));
    EXPECT_FALSE(App::ListView_get_IsFlat(m_List));
    // The mode chooses the catalogue list: 2 is the empty one, so the item count drops to 0, and
    // this mode counts as flat.
    m_List->mode = 2;
    EXPECT_TRUE(App::ListView_get_IsFlat(m_List));
    EXPECT_EQ(0, App::ListView_get_ItemCount(m_List));
}

TEST_F(AppIndexList, TheLeadingRowsAndTheCompactSettingUseTheSharedRowHeight)
{
    // Two rows above the visible ones: 2 x 135 = 270, and 2 x 106 = 212 once the compact rows are
    // on. The switch changes the shared style, so rows and list stay in step.
    m_List->base.leadingCount = 2;
    EXPECT_EQ(270.0f, App::ListView_GetLeadingHeight(m_List));
    App::ListView_OnCompactRowsToggled(m_List, true);
    EXPECT_EQ(106.0f, m_Style->rowHeight);
    EXPECT_EQ(212.0f, App::ListView_GetLeadingHeight(m_List));
    App::ListView_OnCompactRowsToggled(m_List, false);
    EXPECT_EQ(135.0f, m_Style->rowHeight);
}

TEST_F(AppIndexList, TheModeCheckAnswersForRequestsThatNeedNoChange)
{
    // A toggle going off is not interactive: nothing to show.
    EXPECT_TRUE(App::ListView_IsModeAlreadyShown(m_List, false, true, true, Mode(0)));
    // The mode on show, asked again, hides the overlay and needs nothing more.
    EXPECT_TRUE(App::ListView_IsModeAlreadyShown(m_List, true, true, true, Mode(0)));
    EXPECT_EQ(1, g_HideOverlayCalls);
    // The same request with the fourth argument false gets the same answer but leaves the overlay
    // alone, so the count stays at 1.
    EXPECT_TRUE(App::ListView_IsModeAlreadyShown(m_List, true, true, false, Mode(0)));
    EXPECT_EQ(1, g_HideOverlayCalls);
    // The following requests do need work: another mode, no mode at all, and one with the third
    // argument false.
    EXPECT_FALSE(App::ListView_IsModeAlreadyShown(m_List, true, true, true, Mode(1)));
    EXPECT_FALSE(App::ListView_IsModeAlreadyShown(m_List, true, true, true, {false, 0}));
    EXPECT_FALSE(App::ListView_IsModeAlreadyShown(m_List, true, false, true, Mode(0)));
    // With no selection waiting there is nothing to restore, and the call says so.
    EXPECT_FALSE(App::ListView_RestoreChapterSelection(m_List, true));

    // After a search closed, the next interactive request turns the current chapter's toggle back
    // on, silently, and is then shown anew; a request that is not interactive leaves it waiting.
    m_List->chapterSelectionPending = true;
    m_List->currentChapter = 1;
    EXPECT_TRUE(App::ListView_IsModeAlreadyShown(m_List, false, true, true, Mode(0)));
    EXPECT_TRUE(m_List->chapterSelectionPending);
    EXPECT_FALSE(App::ListView_IsModeAlreadyShown(m_List, true, true, true, Mode(0)));
    EXPECT_FALSE(m_List->chapterSelectionPending);
    EXPECT_TRUE(App::ToggleBase_get_isOn(m_StripToggles[1]));
}

TEST_F(AppIndexList, SwitchingTheStripOffTurnsEveryChapterOffAndBlocksIt)
{
    // One chapter has to be on, or finding them all off afterwards would show nothing.
    App::ToggleBase_SetIsOn(m_StripToggles[0], true);
    App::ListView_SetChapterStripEnabled(m_List, false);
    for (App::ToggleBase* toggle : m_StripToggles)
    {
        EXPECT_FALSE(App::ToggleBase_get_isOn(toggle));
        EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(&toggle->base));
    }
    App::ListView_SetChapterStripEnabled(m_List, true);
    // Enabling takes back the permission to have no chapter chosen, which switching off had
    // needed.
    EXPECT_FALSE(m_StripGroup->allowSwitchOff);
    for (App::ToggleBase* toggle : m_StripToggles)
        EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(&toggle->base));
}

// A strip as the index column leaves it: its toggles and their group on its content, none on the
// strip itself. `column` adds the index column's component to the content; `toggles` toggles join.
struct ColumnStrip
{
    ZolvaEngine::UI::ScrollRect* strip = nullptr;
    App::ToggleGroupOverride* group = nullptr;
    std::vector<App::ToggleBase*> toggles;
};

class AppIndexListColumn : public AppIndexList
{
protected:
    // Leaves the strip node itself without a group, so the list has to look on the content for it.
    // Each toggle joins that group in order.
    ColumnStrip MakeColumnStrip(bool column, int toggles)
    {
        ColumnStrip made;
        NativeRect& strip = Make("columnStrip");
        made.strip = Add<ZolvaEngine::UI::ScrollRect>(strip, ZolvaEngine_UI_ScrollRect);
        NativeRect& content = Make("column", &strip);
        made.strip->m_Content = Rect(content);
        made.group = Add<App::ToggleGroupOverride>(content, App_ToggleGroupOverride);
        if (column)
            Add<App::TopicIndexList>(content, App_TopicIndexList);
        for (int i = 0; i < toggles; ++i)
        {
            auto* toggle = Add<App::ToggleOverride>(Make("row", &content), App_ToggleOverride);
            App::ToggleBase_set_group(&toggle->base, made.group);
            made.toggles.push_back(&toggle->base);
        }
        return made;
    }
};

TEST_F(AppIndexListColumn, AStripWhoseGroupIsOnItsContentIsSwitchedOffThroughThatGroup)
{
    ColumnStrip column = MakeColumnStrip(true, 2);
    m_List->chapterStrip = column.strip;
    App::ToggleBase_SetIsOn(column.toggles[1], true);
    // In this state the group would not let its last toggle go off. The list must first allow it
    // on this very group, or toggle 1 would stay on.
    column.group->allowSwitchOff = false;
    App::ListView_SetChapterStripEnabled(m_List, false);
    for (App::ToggleBase* toggle : column.toggles)
    {
        EXPECT_FALSE(App::ToggleBase_get_isOn(toggle));
        EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(&toggle->base));
    }
    // Enabled again, the content's group is the one that stops switching off.
    column.group->allowSwitchOff = true;
    App::ListView_SetChapterStripEnabled(m_List, true);
    EXPECT_FALSE(column.group->allowSwitchOff);
}

// Woken with no toggles under its strip, the list raises, unless the strip's content is the index
// column, which makes them when it starts; then the toggles made later are hooked and labelled
// once each, however often the hook runs.
TEST_F(AppIndexListColumn, AnEmptyStripWaitsForTheIndexColumnAndItsLaterTogglesAreHookedOnce)
{
    m_List->chapterStrip = MakeColumnStrip(false, 0).strip;
    EXPECT_THROW(App::ListView_OnEnable(m_List), kavrin::ManagedException);
    // Undoes what the failed enabling may already have hooked up before the list is enabled again
    // with another strip.
    App::ListView_OnDisable(m_List);
    ColumnStrip column = MakeColumnStrip(true, 0);
    m_List->chapterStrip = column.strip;
    EXPECT_NO_THROW(App::ListView_OnEnable(m_List));
    App::ListView_OnDisable(m_List);
    EXPECT_EQ(0, m_List->hookedChapters);
    App::TopicCatalogHooks hooks;
    App::CatalogItemList* list0 = m_List0;
    hooks.list = [list0](int32_t list) { return list == 0 ? list0 : ItemList({}); };
    // The hooks are linked anew because the fixture's have no topic count, and two chapters are
    // wanted here.
    hooks.topicCount = [] { return 2; };
    App::TopicCatalog_SetHooks(hooks);
    for (int i = 0; i < 2; ++i)
    {
        NativeRect& row = Make("row");
        auto* toggle = Add<App::ToggleOverride>(row, App_ToggleOverride);
        // The rows are made under the canvas and moved onto the content afterwards, so they turn
        // up later than OnEnable, as the index column's own rows do.
        ZolvaEngine::Transform_SetParent(reinterpret_cast<ZolvaEngine::Transform*>(Rect(row)),
                                         reinterpret_cast<ZolvaEngine::Transform*>(column.strip->m_Content), false);
        column.toggles.push_back(&toggle->base);
    }
    App::ListView_HookChapterToggles(m_List);
    EXPECT_EQ(2, m_List->hookedChapters);
    auto runtimeListeners = [](App::ToggleBase* toggle) {
        ZolvaEngine::Events::ListenerCallList* calls = toggle->onValueChanged->base.base.m_CallList;
        return calls != nullptr && calls->m_RuntimeCalls != nullptr ? calls->m_RuntimeCalls->_size : 0;
    };
    EXPECT_EQ(1, runtimeListeners(column.toggles[0]));
    EXPECT_EQ(1, runtimeListeners(column.toggles[1]));
    // Runs the hook again over the same toggles. The count kept in hookedChapters makes it skip
    // those already done, so a toggle still has one listener and would not fire twice.
    App::ListView_HookChapterToggles(m_List);
    EXPECT_EQ(2, m_List->hookedChapters);
    EXPECT_EQ(1, runtimeListeners(column.toggles[1]));
}

TEST_F(AppIndexList, ClosingTheSearchLeavesTheCataloguesOwnListAlone)
{
    m_List->searching = true;
    // The search results point at the catalogue's own list. Clearing them on close would empty the
    // catalogue, so that list has to keep its three items.
    m_List->searchResults = m_List0;
    App::ListView_SetSearchActive(m_List, false, false);
    EXPECT_FALSE(m_List->searching);
    EXPECT_TRUE(m_List->chapterSelectionPending);
    EXPECT_EQ(3, m_List0->_size);

    // A list that belongs to the search, in contrast, is emptied when the search closes.
    auto* own = ItemList({"a", "b"});
    m_List->searching = true;
    m_List->chapterSelectionPending = false;
    m_List->searchResults = own;
    App::ListView_SetSearchActive(m_List, false, false);
    EXPECT_EQ(0, own->_size);
    // Already closed: nothing happens.
    m_List->chapterSelectionPending = false;
    App::ListView_SetSearchActive(m_List, false, false);
    EXPECT_FALSE(m_List->chapterSelectionPending);
}

// The main screen's list has no chapter strip: a search opens and shows its rows, and a language
// change reloads the word index (the release with reload) and the rows without raising.
int g_Releases = 0;
TEST_F(AppIndexList, AListWithoutAChapterStripSearchesAndFollowsALanguageChange)
{
    m_List->chapterStrip = nullptr;
    App::ListViewHooks hooks;
    hooks.loadTopicTerms = &FoundRows;
    // Counts just the releases that ask for a reload, which is what a language change needs.
    hooks.releaseGlossary = [](bool reload) { g_Releases += reload ? 1 : 0; };
    App::ListView_SetHooks(hooks);
    g_Releases = 0;
    g_FoundRows = ItemList({"x"});
    // Must pass without a strip to work on, as the list calls it in the course of a search.
    App::ListView_SetChapterStripEnabled(m_List, false);
    App::ListView_Search(m_List, S("valve"));
    EXPECT_TRUE(m_List->searching);
    EXPECT_EQ(g_FoundRows, m_List->searchResults);
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(m_List->noResults));
    App::ListView_OnTextsLoaded(m_List);
    EXPECT_EQ(1, g_Releases);
    App::ListView_SetSearchActive(m_List, false, false);
    EXPECT_FALSE(m_List->searching);
}

TEST_F(AppIndexList, ASearchWhileTheChapterSelectionWaitsOnlyUpdatesTheNoResultsMark)
{
    // While the chapter selection is waiting, a search does not start: the mark is set from the
    // results already there, shown for none and hidden for one.
    m_List->chapterSelectionPending = true;
    m_List->searchResults = ItemList({});
    App::ListView_Search(m_List, S("valve"));
    EXPECT_FALSE(m_List->searching);
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(m_List->noResults));
    m_List->searchResults = ItemList({"x"});
    App::ListView_Search(m_List, S("valve"));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(m_List->noResults));
}
}

namespace TopicListsTests
{
// ---- the same screens over the catalogue table ----

kavrin::Class* TableKindOf(const char* kind) { return std::string(kind).find("Quiz") != std::string::npos ? TopicListsTests_Quiz : TopicListsTests_Topic; }
kavrin::Class* TableFillerClass() { return TopicListsTests_Quiz; }
// The table feeds its chapter titles into the same list that the index tests fill by hand, in the
// order in which it reads the chapters.
void TableTitleToIndex(String* title) { kavrin::list_detail::Add(App::TopicIndexList_get_LocalizedTitles(), title); }

// Two chapters with two sections and one. Sections are numbered through, A1 = 0, A2 = 1 and B1 =
// 2, and with one topic each the flat list has six rows: heading, t1, heading, t3, heading, t4.
constexpr const char kListsCatalogue[] =
    "<catalog>"
    "<chapter id=\"A\" title_en=\"Blood\">"
    "<section id=\"A1\" title_en=\"Cells\"><topic type=\"image\" id=\"t1\" title_en=\"Red\" file=\"/p1\"/></section>"
    "<section id=\"A2\" title_en=\"Plasma\"><topic type=\"scene\" id=\"t3\" title_en=\"Salt\" file=\"/p3\"/></section>"
    "</chapter>"
    "<chapter id=\"B\" title_en=\"Bone\">"
    "<section id=\"B1\" title_en=\"Skull\"><topic type=\"figure\" id=\"t4\" title_en=\"Jaw\" file=\"/p4\" figures=\"3\"/></section>"
    "</chapter>"
    "</catalog>";

// The navigator fixture again, but with the catalogue answered by the real table reading
// kListsCatalogue, so the numbering is the table's own.
class AppTopicNavigatorOverTable : public AppTopicNavigator
{
protected:
    void SetUp() override
    {
        AppTopicNavigator::SetUp();
        // Takes out the fake hooks that the base fixture linked; with them in place the table
        // would not be asked.
        App::TopicCatalog_ResetForTests();
        App::TopicTable_ResetForTests();
        g_Strings[App::kLocalizerLanguageKey] = "en";
        App::TopicTableHooks hooks;
        hooks.kindClass = TableKindOf;
        hooks.placeholderClass = TableFillerClass;
        hooks.addChapterTitle = TableTitleToIndex;
        App::TopicTable_SetHooks(hooks);
        // The text has to be in place before the table is first asked for, as it is read then.
        g_Texts[App::kTopicTableResource] = kListsCatalogue;
    }
    void TearDown() override
    {
        App::TopicTable_ResetForTests();
        AppTopicNavigator::TearDown();
    }
};

TEST_F(AppTopicNavigatorOverTable, AChapterOpensWithItsSectionsNumberedFromItsFirstSection)
{
    App::TopicTable* table = App::TopicTable_get_Instance();
    // Chapter B's one section comes after the two of chapter A, so its row has the index 2.
    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 1, m_OnSelect);
    ASSERT_EQ(1, RowCount());
    EXPECT_EQ(Utf8(App::CatalogItem_CallGetName(&App::TopicTable_GetSection(table, 2)->base)), Utf8(ZolvaEngine::UI::Text_Virtual_get_text(Row(0)->text)));
    EXPECT_EQ(2, Row(0)->index);
    App::TopicNavigator_Close(m_Navigator);
    Frame();

    App::TopicNavigator_OpenTopic(m_Navigator, m_Source, 0, m_OnSelect);
    ASSERT_EQ(2, RowCount());
    EXPECT_EQ(0, Row(0)->index);
    EXPECT_EQ(1, Row(1)->index);
    EXPECT_TRUE(App::TopicNavigator_GoToPage(m_Navigator, 1));
    // Section 2 exists but belongs to the other chapter, so the open list does not reach it.
    EXPECT_FALSE(App::TopicNavigator_GoToPage(m_Navigator, 2));
    // GoToPage had moved the mark to the second row, so switching the first one on is a real
    // change and is reported.
    App::ToggleBase_SetIsOn(Row(0)->toggle, true);
    EXPECT_EQ(std::vector<int32_t>{0}, g_Selected);
}

// ---- the articles' links ----

// The ids a topic's record links to, through the catalogue's topics.
std::vector<std::string> LinkedIds(App::TopicLinks* links, const char* topic)
{
    App::TextRecord* record = App::TopicLinks_Find(links, S(topic));
    std::vector<std::string> ids;
    // Keeps a topic without a record apart from one whose record has no links, which would give an
    // empty vector.
    if (record == nullptr)
        return {"(no record)"};
    kavrin::List<App::CatalogItem*>* topics = App::TopicLinks_LinkedTopics(record);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(topics); ++i)
        ids.push_back(Utf8(App::ContentEntry_get_Id(reinterpret_cast<App::ContentEntry*>(kavrin::list_detail::GetItem(topics, i)))));
    return ids;
}

// Topics out of order, an id with spaces round it, a link to an id the catalogue lacks, an empty
// link, a topic given twice, one without an id, and a table cut off inside its last topic: the
// records come sorted by topic, each fault is one line, and what was read before the cut stays.
TEST_F(AppTopicNavigatorOverTable, TheLinkTableIsReadSortedByTopicAndItsFaultsAreLoggedAndLeftOut)
{
    // Has t4 before t1 so that the sorting shows, and ends inside a link so that the document is
    // cut off. That last link, begun with a t, is incomplete and must not be counted.
    g_Texts[App::kTopicLinksResource] =
        "<links><topic id=\"t4\"><link>t1</link></topic>"
        "<topic id=\"t1\"><link> t3 </link><link>gone</link><link/><link>t4</link></topic>"
        "<topic id=\"t1\"><link>t3</link></topic><topic><link>t1</link></topic>"
        "<topic id=\"t3\"><link>t4</link><link>t";
    LogCapture log;
    // The table is read as the component wakes, so the text has to be set and the log capture
    // started before this.
    auto* links = Add<App::TopicLinks>(Make("links"), App_TopicLinks);
    ASSERT_EQ(links, App::TopicLinks_get_Instance());
    ASSERT_EQ(3, kavrin::list_detail::GetCount(links->records));
    std::vector<std::string> names;
    for (int32_t i = 0; i < 3; ++i)
        names.push_back(Utf8(kavrin::list_detail::GetItem(links->records, i)->name));
    EXPECT_EQ((std::vector<std::string>{"t1", "t3", "t4"}), names);
    // Of the four links of t1 two remain: the blanks round t3 are taken off, while the unknown id
    // and the empty link are dropped. The second entry for t1 adds nothing.
    EXPECT_EQ((std::vector<std::string>{"t3", "t4"}), LinkedIds(links, "t1"));    // the first entry's links
    EXPECT_EQ((std::vector<std::string>{"t4"}), LinkedIds(links, "t3"));
    EXPECT_EQ((std::vector<std::string>{"t1"}), LinkedIds(links, "t4"));
    // Ids that would sort before, between and after the three records, so a search over the sorted
    // list is tried at both ends and in a gap.
    for (const char* absent : {"t0", "t2", "t5", ""})
        EXPECT_EQ(nullptr, App::TopicLinks_Find(links, S(absent))) << absent;
    EXPECT_EQ(nullptr, App::TopicLinks_Find(links, nullptr));
    for (const char* line : {"TopicLinks: the topic t1 links to gone, which the catalogue does not have; the link is left out.",
                             "TopicLinks: a link of the topic t1 names no topic; it is left out.",
                             "TopicLinks: a topic of the link table has no id; its links are left out."})
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(line))) << line;
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).Message("TopicLinks: the topic t1 is in the link table twice; its first links are kept.")));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("TopicLinks: the link table is malformed (")));
    EXPECT_TRUE(log.Contains(kLogTypeLog, "TopicLinks: 3 topics carry links."));
}

TEST_F(AppTopicNavigatorOverTable, WithoutALinkTableNoTopicHasLinks)
{
    LogCapture log;
    // No text is set for the link table, so the load gives null. The records are an empty list,
    // and the missing table is a warning and no error.
    auto* links = Add<App::TopicLinks>(Make("links"), App_TopicLinks);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(links->records));
    EXPECT_EQ(nullptr, App::TopicLinks_Find(links, S("t1")));
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "TopicLinks: there is no link table \"Catalog/links\"; the articles carry no links."));
}

TEST_F(AppTopicNavigatorOverTable, TheIndexColumnShowsEveryChapterWithItsSectionRangeAndTitle)
{
    App::TopicTable* table = App::TopicTable_get_Instance();
    NativeRect& node = Make("index");
    Add<App::ToggleGroupOverride>(node, App_ToggleGroupOverride);
    auto* list = Add<App::TopicIndexList>(node, App_TopicIndexList);
    NativeRect& row = Make("template");
    Add<App::ToggleOverride>(row, App_ToggleOverride);
    Add<ZolvaEngine::UI::Image>(Make("icon", &row), ZolvaEngine_UI_Image);
    Add<ZolvaEngine::UI::Text>(Make("title", &row), ZolvaEngine_UI_Text);
    list->rowTemplate = Go(row);
    list->rowHeight = 30.0f;
    list->icons = reinterpret_cast<kavrin::List<App::SpriteSet*>*>(kavrin_object_new(List_AppSpriteSet));
    auto* icon = reinterpret_cast<App::SpriteSet*>(kavrin_object_new(App_SpriteSet));
    // Just the second chapter gets an icon, under its id B, so the first must come out without one
    // and with a warning.
    icon->key = S("B");
    icon->sprite = NewSprite();
    kavrin::list_detail::Add(list->icons, icon);

    LogCapture log;
    App::TopicIndexList_Start(list);
    ASSERT_EQ(2u, node.GetChildrenCount());
    for (int32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        ZolvaEngine::GameObject* made = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(reinterpret_cast<ZolvaEngine::Transform*>(Rect(node)), i)->base);
        auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(made, ZolvaEngine_UI_Text, false));
        // The label is the section range in front of the chapter's title. The range comes from the
        // table, so the test checks the order and the join, not how a range is written.
        EXPECT_EQ(Utf8(App::TopicTable_GetSectionRangeLabel(table, i)) + (i == 0 ? "Blood" : "Bone"), Utf8(ZolvaEngine::UI::Text_Virtual_get_text(label)));
        auto* image = reinterpret_cast<ZolvaEngine::UI::Image*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(made, ZolvaEngine_UI_Image, false));
        EXPECT_EQ(i == 1 ? icon->sprite : nullptr, ZolvaEngine::UI::Image_get_sprite(image));
    }
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "TopicIndexList: no icon has the key 'A'."));
    // Two rows of 30 without a gap.
    EXPECT_EQ(60.0f, ZolvaEngine::RectTransform_get_rect(Rect(node)).m_Height);
}
}

namespace TopicListsTests
{
TEST_F(AppIndexList, RowsMoveBetweenTheListAndThePoolsAndAHeadingIsMadeOnlyWhenNoneIsParked)
{
    NativeRect& headers = Make("headerPool");
    NativeRect& entries = Make("entryPool");
    m_List->headerRowPool = reinterpret_cast<ZolvaEngine::Transform*>(Rect(headers));
    m_List->entryRowPool = reinterpret_cast<ZolvaEngine::Transform*>(Rect(entries));
    NativeRect& prefab = Make("headingPrefab");
    Add<ZolvaEngine::UI::Text>(Make("heading", &prefab), ZolvaEngine_UI_Text);
    m_List->headerRowPrefab = Go(prefab);
    NativeRect& listNode = *m_ListNode;
    NativeRect& firstChild = Make("first", &listNode);
    // The list's first child gives the width for measuring headings, 320 here, while the height is
    // left without a limit.
    ZolvaEngine::RectTransform_set_sizeDelta(Rect(firstChild), {320.0f, 40.0f});
    NativeRect& entryRow = Make("entry", &listNode);
    // One entry is already parked, so an exchange that needs an entry does not have to make one.
    NativeRect& parkedEntry = Make("parkedEntry", &entries);

    // An entry leaves for its pool; with no parked heading one is made from the prefab.
    ZolvaEngine::RectTransform* made = App::ListView_ExchangeRow(m_List, false, Rect(entryRow));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(2u, entries.GetChildrenCount());
    EXPECT_EQ(320.0f, m_List->headerTextSettings.generationExtents.x);
    EXPECT_TRUE(std::isinf(m_List->headerTextSettings.generationExtents.y));
    EXPECT_NE(Rect(prefab), made);

    // A heading leaves for its pool and the first parked entry comes back.
    ZolvaEngine::RectTransform* entry = App::ListView_ExchangeRow(m_List, true, made);
    EXPECT_EQ(Rect(parkedEntry), entry);
    EXPECT_EQ(1u, headers.GetChildrenCount());
    // Now a heading is parked: the next exchange reuses it.
    NativeRect& another = Make("another", &listNode);
    // Gets back the very heading made before, so headings are reused and their number stays as
    // small as the list needs.
    EXPECT_EQ(made, App::ListView_ExchangeRow(m_List, false, Rect(another)));
}
}

namespace TopicListsTests
{
TEST_F(AppChecklist, AnOpenChecklistReloadsOncePerLanguageChangeAndAClosedOneNever)
{
    App::ToggleBase_SetIsOn(m_ChapterToggles[0], true);
    App::TopicListView_SetExpanded(m_View, true);
    // Expanding twice must not listen to the localizer twice: the language change then loads the
    // chapter once more, giving 2, where a double subscription would give 3.
    App::TopicListView_SetExpanded(m_View, true);
    EXPECT_EQ(1, Loads("Checklists/ch0"));
    App::Localizer_SetLanguage(S("de"));
    EXPECT_EQ(2, Loads("Checklists/ch0"));
    App::TopicListView_SetExpanded(m_View, false);
    // After closing, the change back to English loads nothing, so the count stays at 2.
    App::Localizer_SetLanguage(S("en"));
    EXPECT_EQ(2, Loads("Checklists/ch0"));
}
}

namespace TopicListsTests
{
TEST_F(AppIndexList, AJumpToWhereTheListIsStillStopsTheScroll)
{
    NativeRect& scroll = Make("scroll");
    m_List->base.scrollRect = Add<ZolvaEngine::UI::ScrollRect>(scroll, ZolvaEngine_UI_ScrollRect);
    // Plays a list still gliding from a flick. A jump to the row it is already at moves nothing,
    // yet it has to stop the glide or the list would drift away from the target.
    m_List->base.scrollRect->m_Velocity = {0.0f, 250.0f};
    ASSERT_EQ(0, m_List->base.firstIndex);
    App::ListView_JumpTo(m_List, 0, false);
    EXPECT_EQ(0.0f, m_List->base.scrollRect->m_Velocity.y);
    m_List->base.scrollRect->m_Velocity = {0.0f, -40.0f};
    // A row before the start is taken as row 0, which again is where the list stands.
    App::ListView_JumpTo(m_List, -5, false);
    EXPECT_EQ(0.0f, m_List->base.scrollRect->m_Velocity.y);
    EXPECT_EQ(0, m_List->base.firstIndex);
}

// The list over a real catalogue (two chapters: rows 0 to 3 the first, 4 and 5 the second), scrolled
// by placing its content: four rows held, a 300-unit content in a 200-unit viewport, so the list is
// at its end from a scroll of 99 once its rows reach the last item.
class AppIndexListOverTable : public AppIndexList
{
protected:
    // Swaps the fixture's fake catalogue for the table and gives the list a scroll rect with real
    // sizes. A 300-unit content in a 200-unit viewport can move by 100.
    void SetUp() override
    {
        AppIndexList::SetUp();
        App::TopicCatalog_ResetForTests();
        App::TopicTable_ResetForTests();
        g_Strings[App::kLocalizerLanguageKey] = "en";
        App::TopicTableHooks hooks;
        hooks.kindClass = TableKindOf;
        hooks.placeholderClass = TableFillerClass;
        hooks.addChapterTitle = TableTitleToIndex;
        App::TopicTable_SetHooks(hooks);
        g_Texts[App::kTopicTableResource] = kListsCatalogue;
        NativeRect& scroll = Make("scroll");
        m_List->base.scrollRect = Add<ZolvaEngine::UI::ScrollRect>(scroll, ZolvaEngine_UI_ScrollRect);
        NativeRect& viewport = Make("viewport");
        ZolvaEngine::RectTransform_set_sizeDelta(Rect(viewport), {100.0f, 200.0f});
        m_List->base.scrollRect->m_Viewport = Rect(viewport);
        ZolvaEngine::RectTransform_set_sizeDelta(Rect(*m_ListNode), {100.0f, 300.0f});
        // Four children stand for the rows the list holds. From first row 2 they reach up to item
        // 5, the last of six; from first row 1 they end at item 4.
        for (int i = 0; i < 4; ++i)
            Make("row", m_ListNode);
    }
    void TearDown() override
    {
        App::TopicTable_ResetForTests();
        AppIndexList::TearDown();
    }
    // Places the content and then calls the scroll handler itself, as no scroll rect update runs
    // here. The order matters, because the handler reads the content's position.
    void ScrollTo(float y)
    {
        ZolvaEngine::RectTransform_set_anchoredPosition(Rect(*m_ListNode), {0.0f, y});
        App::ListView_OnListScrolled(m_List, {0.0f, y});
    }
    // Gives the one lit chapter, -1 when none is on and 99 when more than one is, so that a
    // doubled light cannot pass for a right answer.
    int Lit() const
    {
        int lit = -1;
        for (size_t i = 0; i < m_StripToggles.size(); ++i)
            if (App::ToggleBase_get_isOn(m_StripToggles[i]))
                lit = lit < 0 ? int(i) : 99;
        return lit;
    }
};

// Scrolled by hand to the end, the strip lights the last chapter, whose heading never reaches the
// top, and the chapter at the top once the list leaves its end; after a jump the chapter jumped to
// stays lit through the settle, until a drag takes the chapter from the first row again.
TEST_F(AppIndexListOverTable, TheStripLightsTheLastChapterAtTheEndAndAJumpsChapterUntilADrag)
{
    ASSERT_EQ(6, App::ListView_get_ItemCount(m_List));
    m_List->base.firstIndex = 2;    // the first chapter's second section at the top
    // Silent, so that the starting state does not itself count as choosing a chapter.
    App::ToggleBase_SetIsOnSilently(m_StripToggles[0], true);
    ScrollTo(98);
    EXPECT_EQ(0, Lit()) << "one unit short of the end";
    ScrollTo(99);
    EXPECT_EQ(1, Lit()) << "at the end";
    ScrollTo(60);
    EXPECT_EQ(0, Lit()) << "away from the end";
    m_List->base.firstIndex = 1;
    // The scroll is past the end, but with first row 1 the last item is not among the held rows,
    // so this is not yet the end of the list.
    ScrollTo(120);
    EXPECT_EQ(0, Lit()) << "the last item is not held yet";

    // The jump to the second chapter lands past the end and settles back to the first rows.
    m_List->base.firstIndex = 2;
    m_List->currentChapter = 1;
    // Marks the chapter a jump went to. As long as it is set, scrolling leaves the strip on that
    // chapter, even at 60, where the first row would give chapter 0.
    m_List->jumpedChapter = 1;
    App::ToggleBase_SetIsOnSilently(m_StripToggles[1], true);
    for (float y : {140.0f, 99.0f, 60.0f})
    {
        ScrollTo(y);
        EXPECT_EQ(1, Lit()) << "settling at " << y;
    }
    // A drag means the user has taken over: the jumped chapter is dropped to -1 and the strip
    // follows the position again.
    m_List->base.scrollRect->m_Dragging = true;
    ScrollTo(99);
    EXPECT_EQ(-1, m_List->jumpedChapter);
    // The current chapter and the lit one differ here: row 2 belongs to chapter 0, while the strip
    // shows chapter 1 because the list is at its end.
    EXPECT_EQ(0, m_List->currentChapter) << "the chapter of the first row";
    EXPECT_EQ(1, Lit()) << "dragged, at the end";
    ScrollTo(50);
    EXPECT_EQ(0, Lit()) << "dragged away from the end";
}
}
