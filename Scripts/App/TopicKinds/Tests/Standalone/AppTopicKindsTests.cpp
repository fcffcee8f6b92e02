// The topic kinds and the labelled image over real game objects and stand-in resources, in their
// own process: labels made from records (extras from five values on, prefab choice, background),
// their texts, toggling and clearing; the image page's walk (styles, labels, texts, the label that
// reads to the end) and its re-applied texts; the scene pages (layers, targets, fades, one row per
// row element); part selection (view points, label items, one picker); the movie button; and the
// figure topic (figures, captions, styles across figures, search, re-parse).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/TopicKinds/FigureTopic.h"
#include "Scripts/App/TopicKinds/ImageTopic.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/TopicKinds/LabelledImage.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/TopicKinds/MovieTopic.h"
#include "Scripts/App/TopicKinds/PartColorLabel.h"
#include "Scripts/App/TopicKinds/PartSelectionTopic.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/TopicKinds/SceneCommandTopic.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Catalog/TopicSearch.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/TopicKinds/TopicKindHooks.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/Testing/AppTestPreferences.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// Runs the topic kinds and the labelled image against real game objects and checks what reaches
// the screen. Pages and sprites come from maps keyed by resource path, which the replaced resource
// calls read; hooks append each fade, move, routine and screen change to one ordered trail. A test
// builds a screen, stores a page under its path, runs the topic's open or parse routine to its
// end, then reads the widgets, the trail and the log. The maps, the trail and the app's own
// statics are shared by all tests here, so SetUp and TearDown must reset them.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

// The boot runs no static initialisation of its own, because the suite brings the scripting
// runtime up itself in SetUpTestSuite.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace TopicKindsTests
{
// Used both to register the Listener class and to start the scripting runtime, so the two cannot
// drift apart.
const char kAssembly[] = "TopicKindsTests.dll";
using kavrin::String;
using scripttest::Utf8;

String* S(const char* text) { return kavrin_string_new(text); }

// ---- stand-in resources: page texts and sprites by path ----
std::map<std::string, std::string> g_Texts;
// Keyed by the full path a kind asks for. Topic file names begin with a slash and are joined to a
// folder that ends in one, so the keys hold a double slash: folder Pictures/ and file /page give
// Pictures//page.
std::map<std::string, ZolvaEngine::Sprite*> g_Sprites;
// The page text is kept beside the asset object, as the object itself carries nothing but a
// made-up native pointer.
std::map<kavrin::Object*, std::string> g_TextOfAsset;
// Every request is noted here before it is looked up, so misses are listed too: a text as
// TextAsset:path, a sprite request as all:path. The test for refused file names depends on this to
// show that no lookup took place.
std::vector<std::string> g_Loads;
// Raised before use, so the first text asset gets 0x10100 and the next 0x10200. SetUp does not
// reset it, which keeps the numbers distinct across tests as well.
intptr_t g_NextNative = 0x10000;

// A null type, or one without a class, gives an empty name. KindLoad then matches no kind and
// returns null.
std::string KindTypeName(kavrin::corlib::TypeObject* type)
{
    kavrin::Class* klass = type != nullptr ? kavrin_class_from_system_type(reinterpret_cast<kavrin::Object*>(type)) : nullptr;
    return klass ? kavrin_class_get_name(klass) : "";
}

// Answers for text assets only; sprites are served by KindLoadAll. The path is tested with count
// before the map is indexed, because indexing a missing key would add an empty page and make the
// next request for it succeed.
kavrin::Object* KindLoad(String* path, kavrin::corlib::TypeObject* type)
{
    const std::string name = Utf8(path), kind = KindTypeName(type);
    g_Loads.push_back(kind + ":" + name);
    if (kind == "TextAsset" && g_Texts.count(name))
    {
        kavrin::Object* asset = kavrin_object_new(ZolvaEngine_TextAsset);
        reinterpret_cast<ZolvaEngine::Object*>(asset)->m_CachedPtr = (g_NextNative += 0x100);
        g_TextOfAsset[asset] = g_Texts[name];
        return asset;
    }
    return nullptr;
}
// A known path gives an array with one sprite and an unknown path an empty array, not null. The
// requested type is ignored, so a path must not be registered for anything but a sprite.
kavrin::ArrayOf<ZolvaEngine::Object*>* KindLoadAll(String* path, kavrin::corlib::TypeObject*)
{
    const std::string name = Utf8(path);
    g_Loads.push_back("all:" + name);
    const bool found = g_Sprites.count(name) != 0;
    auto* all = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::Object*>*>(kavrin_array_new(ZolvaEngine_Object, found ? 1 : 0));
    if (found)
        (*all)[0] = reinterpret_cast<ZolvaEngine::Object*>(g_Sprites[name]);
    return all;
}
// Indexing by an asset that KindLoad did not make yields an empty text and adds an entry for it.
String* KindAssetText(kavrin::Object* asset) { return kavrin_string_new(g_TextOfAsset[asset].c_str()); }
// Does nothing, so the text of an asset stays readable after a kind has unloaded it. The entries
// go when SetUp clears the map.
void KindUnload(kavrin::Object*) {}

// ---- stand-in preferences ----

// ---- what the kinds drive, recorded ----
std::vector<std::string> g_Trail;
// Joins the steps in the order they happened, so one string comparison checks both which steps ran
// and their order. An empty trail gives an empty string, and the separator stands only between
// steps.
std::string Trail()
{
    std::string all;
    for (const std::string& step : g_Trail)
        all += (all.empty() ? "" : " | ") + step;
    return all;
}
// Keeps null and empty apart, which several tests rely on: a figure without a caption reads as
// <null>, while a label without a template name reads as an empty string.
std::string Text(String* s) { return s != nullptr ? Utf8(s) : "<null>"; }
// An empty name leaves two spaces in the entry, as in "fade  0", and a null name reads as <null>.
// The null result means there is no coroutine for the caller to wait on.
ZolvaEngine::Coroutine* HookFade(String* name, int32_t value)
{
    g_Trail.push_back("fade " + Text(name) + " " + std::to_string(value));
    return nullptr;
}
ZolvaEngine::Coroutine* HookRoutine(String* name, int32_t value)
{
    g_Trail.push_back("routine " + Text(name) + " " + std::to_string(value));
    return nullptr;
}
// The two numbers are written without a separator, so "move Front 11" records the values 1 and 1,
// not eleven.
ZolvaEngine::Coroutine* HookMoveTo(String* target, int32_t a, int32_t b)
{
    g_Trail.push_back("move " + Text(target) + " " + std::to_string(a) + std::to_string(b));
    return nullptr;
}
void HookExpand(bool interactive) { g_Trail.push_back(std::string("expand ") + (interactive ? "on" : "off")); }
// MakeScreen points this at its strip and SetUp sets it back to null. HookContainer reads it at
// the time of the call, which is why the hook can be installed before any screen exists.
ZolvaEngine::Component* g_Container = nullptr;
ZolvaEngine::Component* HookContainer() { return g_Container; }
// Hands back the routine object itself and runs none of its steps, so starting a coroutine through
// this hook has no effect by itself.
kavrin::Object* HookStart(kavrin::IEnumerator* routine) { return &routine->header; }
std::vector<std::string> g_Movies;
// Writes the three arguments into one comparable string: movie clip.mp4 with empty subtitles and
// flag 1 becomes "clip.mp4 [] 1".
void RecordMovie(const char* movie, const char* subtitles, int atBottom)
{
    g_Movies.push_back(std::string(movie) + " [" + subtitles + "] " + std::to_string(atBottom));
}

// Not reset by SetUp; a test that counts listener calls must set it to zero first.
int g_Heard = 0;
void Listener_Heard(bool) { ++g_Heard; }
}

// An event callback needs a method the scripting runtime knows, so the native function is
// published here under the name Heard. The toggle test finds it by that name and its count of one
// argument; both must match this declaration.
KAVRIN_BEGIN_CLASS(TopicKindsTests_Listener, kavrin::Object, TopicKindsTests::kAssembly, "public static class TopicKindsTests.Listener")
    KAVRIN_METHOD(TopicKindsTests::Listener_Heard, "public static Heard(isOn)")
KAVRIN_END_CLASS()

namespace TopicKindsTests
{
// The runtime and the replaced resource calls are set up once for the whole suite, while hooks,
// maps and app statics are renewed for each test. Game objects made through m_Objects and sprites
// listed in m_Assets belong to the fixture, so a test need not destroy them itself.
class AppTopicKinds : public testing::Test
{
protected:
    // The runtime has to be running before its internal calls can be replaced, and the assertion
    // on startup errors stops the suite early instead of letting every test fail for the same
    // cause. The replacements stay in place for all tests; only the maps behind them change.
    static void SetUpTestSuite()
    {
        ScriptingTestExtras extras;
        extras.modules = {"ZolvaEngine.UIModule.dll"};
        extras.tagManager = true;
        extras.jobSystem = true;
        StartScriptingWithObjectLayerForTests(kAssembly, 0, extras);
        ASSERT_EQ(0, kavrin_startup_error_count());
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &KindLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::LoadAll", &KindLoadAll);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &KindUnload);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &KindAssetText);
        AppTestPreferences::Install();
    }

    // Installs the language, the hooks and the movie recorder first and clears the records last,
    // so that anything those steps leave in the trail, the load list or the preferences does not
    // reach the test.
    void SetUp() override
    {
        App::CatalogEntry_ResetForTests();
        App::InputLock_ResetForTests();
        App::Localizer_StoreCurrentLanguage(S("en"));
        App::Localizer_set_BoldAllowed(true);
        // Only the topic change and the screen name are recorded. The other callbacks are filled
        // with empty functions, so those calls are accepted without adding entries that each
        // expected trail would have to list.
        App::TopicEntryHooks entryHooks;
        entryHooks.setTopic = [](App::TopicEntry*) { g_Trail.push_back("set topic"); };
        entryHooks.layoutSlidePanel = [] {};
        entryHooks.openOnboarding = [](String*) {};
        entryHooks.logTopicProgress = [](App::TopicEntry*) {};
        entryHooks.logScreen = [](String* screen) { g_Trail.push_back("screen " + Utf8(screen)); };
        entryHooks.toggleDownload = [](App::CatalogEntry*) {};
        entryHooks.startCoroutine = HookStart;
        App::TopicEntry_SetHooks(entryHooks);
        App::TopicKindHooks hooks;
        hooks.StartFade = HookFade;
        hooks.StartRoutine = HookRoutine;
        hooks.StartMoveTo = HookMoveTo;
        hooks.OnExpandChanged = HookExpand;
        hooks.pageToggleContainer = HookContainer;
        App::TopicKinds_SetHooks(hooks);
        App::TopicScreenHooks screenHooks;
        App::TopicKinds_FillScreenHooks(screenHooks);
        App::TopicScreen_SetHooks(screenHooks);
        App::AppPrefs_SetMovieEntryForTests(RecordMovie);
        g_Texts.clear();
        g_Sprites.clear();
        g_TextOfAsset.clear();
        g_Loads.clear();
        g_Trail.clear();
        g_Movies.clear();
        g_Container = nullptr;
        AppTestPreferences::g_Strings.clear();
        AppTestPreferences::g_Ints.clear();
    }

    // The app's statics are reset before the game objects go, so that none of them still refers to
    // a destroyed component. The sprites are destroyed last, after the images that may be showing
    // them.
    void TearDown() override
    {
        App::CatalogEntry_ResetForTests();
        App::SceneCommandTopic_ResetForTests();
        App::PartSelectionTopic_ResetForTests();
        App::TopicKinds_SetHooks({});
        App::TopicScreen_ResetForTests();
        App::PickRegistry_ResetForTests();
        App::InputLock_ResetForTests();
        App::Localizer_ResetForTests();
        App::AppPrefs_SetMovieEntryForTests(nullptr);
        m_Objects.DestroyAll();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        m_Assets.clear();
    }

    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent); }
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass) { return AppTesting::AddScriptAs<T>(transform, klass); }
    static ZolvaEngine::GameObject* G(Transform& t) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())); }
    static ZolvaEngine::RectTransform* R(Transform& t) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&t)); }
    template <class C>
    static ZolvaEngine::GameObject* GameObjectOf(C* component)
    {
        return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component));
    }
    static ZolvaEngine::RectTransform* RectOf(ZolvaEngine::GameObject* object)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::GameObject_get_transform(object));
    }
    static std::string TextOf(ZolvaEngine::UI::Text* text) { return Text(ZolvaEngine::UI::Text_Virtual_get_text(text)); }
    // Calls a getter of the text class by name, through virtual dispatch and without arguments.
    // The type given for the result must be the getter's own, int32_t for get_fontSize or float
    // for get_lineSpacing, as nothing here checks it.
    template <class R>
    static R TextGet(ZolvaEngine::UI::Text* text, const char* name)
    {
        return kavrin::CallVirtual<R>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, name, 0), text);
    }
    static std::string NameOf(ZolvaEngine::GameObject* object) { return Utf8(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(object))); }

    // The sprite is added to m_Assets, so TearDown destroys it and the caller only keeps the
    // wrapper.
    ZolvaEngine::Sprite* NewSprite(const char* name)
    {
        Sprite* sprite = CreateObjectFromCode<Sprite>();
        sprite->SetName(name);
        m_Assets.push_back(sprite);
        return reinterpret_cast<ZolvaEngine::Sprite*>(ScriptingWrapperFor(sprite));
    }

    // A label prefab: a text with an inactive background and second decoration below it.
    ZolvaEngine::GameObject* MakePrefab(const char* name)
    {
        Transform& root = Make(name);
        Add<ZolvaEngine::UI::Text>(root, ZolvaEngine_UI_Text);
        Make(App::kLabelBackgroundName, &root).GetGameObject()->Deactivate(0);
        Make(App::kLabelDecorationName, &root).GetGameObject()->Deactivate(0);
        return G(root);
    }

    // Each prefab's name carries its place in the list, so a test can tell from the name which
    // index was chosen: Prefab12 is the thirteenth. The default prefab is kept outside the list
    // and used for records without a family.
    App::LabelledImage* MakeLabelledImage(Transform& at)
    {
        auto* image = Add<App::LabelledImage>(at, App_LabelledImage);
        image->defaultPrefab = MakePrefab("DefaultLabel");
        for (int i = 0; i < 16; ++i)
            kavrin::list_detail::Add(image->labelPrefabs, MakePrefab(("Prefab" + std::to_string(i)).c_str()));
        return image;
    }

    // The topic screen with what the kinds fill: article text, slide image, rows, movie button,
    // page toggles and the label toggle.
    struct Screen
    {
        App::TopicScreen* screen;
        App::LabelledImage* slide;
        Transform* rows;
        ZolvaEngine::UI::Button* movie;
    };
    // Wires up the parts of the screen that the kinds fill. The row prefab and the page toggle
    // prefab are roots of their own and not children of the screen, so the child count of the row
    // group is exactly the number of rows made. It also sets g_Container, which the page toggle
    // hook returns.
    Screen MakeScreen()
    {
        Transform& root = Make("TopicScreen");
        Screen made{};
        made.screen = Add<App::TopicScreen>(root, App_TopicScreen);
        made.screen->articleText = Add<ZolvaEngine::UI::Text>(Make("Article", &root), ZolvaEngine_UI_Text);
        Transform& slideAt = Make("Slide", &root);
        made.slide = MakeLabelledImage(slideAt);
        made.screen->slideImage = reinterpret_cast<ZolvaEngine::Component*>(made.slide);
        Transform& rowPrefab = Make("RowPrefab");
        Add<ZolvaEngine::UI::Text>(rowPrefab, ZolvaEngine_UI_Text);
        made.screen->rowPrefab = G(rowPrefab);
        Transform& rows = Make("Rows", &root);
        made.rows = &rows;
        made.screen->rowGroup = reinterpret_cast<ZolvaEngine::Component*>(R(rows));
        Transform& movie = Make("Movie", &root);
        made.movie = Add<ZolvaEngine::UI::Button>(movie, ZolvaEngine_UI_Button);
        made.screen->movieButton = reinterpret_cast<ZolvaEngine::Component*>(made.movie);
        Transform& togglePrefab = Make("PageToggle");
        made.screen->pageTogglePrefab = reinterpret_cast<ZolvaEngine::Component*>(Add<App::ToggleBase>(togglePrefab, App_ToggleOverride));
        Transform& bar = Make("PageBar", &root);
        // The bar starts inactive, so a test that finds it active knows that opening the topic
        // switched it on.
        bar.GetGameObject()->Deactivate(0);
        made.screen->pageToggleBar = G(bar);
        Transform& strip = Make("Strip", &root);
        Add<App::ToggleGroupOverride>(strip, App_ToggleGroupOverride);
        g_Container = reinterpret_cast<ZolvaEngine::Component*>(R(strip));
        made.screen->labelToggle = reinterpret_cast<ZolvaEngine::Component*>(Add<App::ToggleBase>(Make("LabelToggle", &root), App_ToggleOverride));
        return made;
    }

    static int32_t Labels(App::LabelledImage* image) { return App::LabelledImage_get_Count(image); }
    // The index must be below the label count; tests therefore assert the count first where the
    // page decides it.
    static App::LayoutElementInfo* Label(App::LabelledImage* image, int32_t i) { return kavrin::list_detail::GetItem(image->labels, i); }

    AppTesting::TestObjects m_Objects;
    std::vector<Object*> m_Assets;
};

// A label record as a figure page gives it.
App::FigureLabel* Record(int32_t count, const char* family, float width, float height, float backgroundWidth, bool flagged = false)
{
    // The style and the layout are built with values unlike a new text's usual ones, so an applied
    // value can be told from an untouched one. The colour, the size 17 and the font style 1 belong
    // to the style and apply whatever the count is.
    App::LabelStyle* style = App::LabelStyle_New();
    style->color = {0.25f, 0.5f, 0.75f, 1};
    style->fontSize = 17;
    style->fontStyle = 1;
    // The count is passed separately from the values, so the same filled record can pose as one
    // with four or with five attributes. Of the other numbers, 1.5 is the line spacing, 30 the
    // rotation in degrees, and 12.5 and 20.5 are the limits of the best-fit font size.
    App::FigureLabelLayout* layout = App::FigureLabelLayout_New(count, flagged, 1.5f, 30.0f, width, height, 3, 12.5f, 20.5f, S(family),
                                                                backgroundWidth, 0, {10, 20}, {0, 0});
    // The first pair is the text's pivot, the second its relative place on the picture, and 4 is
    // the alignment. These are applied with four values as well as with five.
    App::FigureLabel* label = App::FigureLabel_New(style, {0.1f, 0.9f}, {0.3f, 0.6f}, 4, layout);
    label->text = S("Aorta");
    return label;
}

// ---------------------------------------------------------------- labelled image

TEST_F(AppTopicKinds, ExtrasOfALabelRecordApplyFromFiveValuesOn)
{
    Transform& at = Make("Picture");
    App::LabelledImage* image = MakeLabelledImage(at);
    // Four values: every extra is ignored, the label sizes itself; the default prefab takes the pivot.
    ASSERT_EQ(0, App::LabelledImage_AddLabel(image, Record(4, "", 120, 0, 0, true)));
    App::LayoutElementInfo* plain = Label(image, 0);
    EXPECT_TRUE(plain->autoSize);
    EXPECT_FALSE(plain->toggleable);
    EXPECT_EQ("Aorta", TextOf(plain->label));
    EXPECT_EQ(0.3f, plain->x);
    EXPECT_EQ(0.6f, plain->y);
    EXPECT_EQ(17, TextGet<int32_t>(plain->label, "get_fontSize"));
    EXPECT_EQ(1, TextGet<int32_t>(plain->label, "get_fontStyle"));
    EXPECT_EQ(4, TextGet<int32_t>(plain->label, "get_alignment"));
    // The record asks for 1.5. With a count of four that value is not applied, and the text keeps
    // the prefab's spacing of 1.
    EXPECT_EQ(1.0f, TextGet<float>(plain->label, "get_lineSpacing"));
    EXPECT_FALSE(TextGet<bool>(plain->label, "get_resizeTextForBestFit"));
    const ZolvaEngine::Vector2 pivot = ZolvaEngine::RectTransform_get_pivot(ZolvaEngine::UI::Graphic_get_rectTransform(reinterpret_cast<ZolvaEngine::UI::Graphic*>(plain->label)));
    EXPECT_FLOAT_EQ(0.1f, pivot.x);
    EXPECT_FLOAT_EQ(0.9f, pivot.y);
    // The clone must hang directly below the image's own transform, because its anchors are
    // relative to that rectangle.
    EXPECT_EQ(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(image)),
              ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(plain->labelObject)));

    // Five values: toggleable, spacing, rotation, explicit size (120 x 0) without auto-size, both
    // overflows, best fit 12.5 and 20.5 rounded to even (12 and 20).
    ASSERT_EQ(1, App::LabelledImage_AddLabel(image, Record(5, "", 120, 0, 0, true)));
    App::LayoutElementInfo* full = Label(image, 1);
    EXPECT_FALSE(full->autoSize);
    EXPECT_TRUE(full->toggleable);
    EXPECT_EQ(1.5f, TextGet<float>(full->label, "get_lineSpacing"));
    EXPECT_TRUE(TextGet<bool>(full->label, "get_resizeTextForBestFit"));
    // Both limits lie exactly halfway between two integers on purpose: rounding half up would give
    // 13 and 21 and fail here.
    EXPECT_EQ(12, TextGet<int32_t>(full->label, "get_resizeTextMinSize"));
    EXPECT_EQ(20, TextGet<int32_t>(full->label, "get_resizeTextMaxSize"));
    EXPECT_EQ(1, TextGet<int32_t>(full->label, "get_horizontalOverflow"));
    EXPECT_EQ(1, TextGet<int32_t>(full->label, "get_verticalOverflow"));
    const ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(ZolvaEngine::UI::Graphic_get_rectTransform(reinterpret_cast<ZolvaEngine::UI::Graphic*>(full->label)));
    EXPECT_EQ(120.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    ZolvaEngine::Quaternion rotation = ZolvaEngine::Transform_get_rotation(ZolvaEngine::GameObject_get_transform(full->labelObject));
    const ZolvaEngine::Vector3 euler = ZolvaEngine::Quaternion_get_eulerAngles(&rotation);
    // The angle has been through a quaternion and back, so it is compared with a tolerance and not
    // for equality.
    EXPECT_NEAR(30.0f, euler.z, 1e-3f);

    // Five values without an explicit width: the label still sizes itself.
    ASSERT_EQ(2, App::LabelledImage_AddLabel(image, Record(5, "", 0, 40, 0)));
    // The width alone decides between the two modes. 120 x 0 above counted as an explicit size,
    // whereas 0 x 40 does not, although its height is set.
    EXPECT_TRUE(Label(image, 2)->autoSize);
}

TEST_F(AppTopicKinds, LabelPrefabsFollowTheFamilyAndTheBoxedStyleWithFallbacks)
{
    Transform& at = Make("Picture");
    App::LabelledImage* image = MakeLabelledImage(at);
    struct Case
    {
        const char* family;
        const char* style;
        const char* prefab;
        size_t warnings;
    };
    // In these cases a boxed prefab lies eight places after the plain one of its family: Sans 0
    // and 8, Mono 4 and 12, Hand 7 and 15. An unknown family ends at Prefab2 whatever the style,
    // so with both names unknown the result is still Prefab2 and not a boxed neighbour.
    const Case cases[] = {
        {"Sans", "", "Prefab0", 0},        {"Hand", "", "Prefab7", 0},         {"Mono", "", "Prefab4", 0},
        {"Mono", "Boxed", "Prefab12", 0},  {"Hand", "Boxed", "Prefab15", 0},   {"Sans", "Boxed", "Prefab8", 0},
        {"Comic", "", "Prefab2", 1},       // an unknown family: the fallback
        {"Mono", "Shadow", "Prefab4", 1},  // an unknown style: the family's plain prefab
        {"Comic", "Boxed", "Prefab2", 2},  // both fallbacks, one warning each
        {"mono", "", "Prefab2", 1},        // names are matched exactly
    };
    for (const Case& c : cases)
    {
        // A new capture for each case starts its warning count at zero; one capture around the
        // loop would add up the warnings of the cases before.
        LogCapture log;
        EXPECT_EQ(c.prefab, NameOf(App::LabelledImage_GetPrefab(image, S(c.family), S(c.style)))) << c.family << " " << c.style;
        EXPECT_EQ(c.warnings, log.Count(kLogTypeWarning)) << c.family << " " << c.style;
    }
    // A record with a family takes the plain prefab, or the boxed one when it has a background.
    App::LabelledImage_AddLabel(image, Record(5, "Mono", 0, 0, 0));
    // The background width of 64 is what selects the boxed prefab, so Mono moves from index 4 to
    // index 12 without the record naming a style.
    App::LabelledImage_AddLabel(image, Record(5, "Mono", 0, 0, 64));
    EXPECT_EQ("Prefab4(Clone)", NameOf(Label(image, 0)->labelObject));
    EXPECT_EQ("Prefab12(Clone)", NameOf(Label(image, 1)->labelObject));
}

TEST_F(AppTopicKinds, AnEmptyFamilyWithABackgroundKeepsTheDefaultPrefabAndSizesTheBackground)
{
    Transform& at = Make("Picture");
    App::LabelledImage* image = MakeLabelledImage(at);
    App::LabelledImage_AddLabel(image, Record(5, "", 0, 0, 64));
    ZolvaEngine::GameObject* made = Label(image, 0)->labelObject;
    EXPECT_EQ("DefaultLabel(Clone)", NameOf(made));
    ZolvaEngine::Transform* background = ZolvaEngine::Transform_Find(ZolvaEngine::GameObject_get_transform(made), S(App::kLabelBackgroundName));
    ASSERT_NE(nullptr, background);
    // MakePrefab deactivates this child, so finding it active shows that adding the label switched
    // it on.
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(background))));
    EXPECT_EQ(64.0f, ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(background)).x);
    // The decoration has no width: it stays hidden.
    ZolvaEngine::Transform* decoration = ZolvaEngine::Transform_Find(ZolvaEngine::GameObject_get_transform(made), S(App::kLabelDecorationName));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(decoration))));
    // With four values the background is left alone.
    App::LabelledImage_AddLabel(image, Record(4, "", 0, 0, 64));
    // This second label is a fresh clone of the same prefab. Its hidden background also shows that
    // the first label's background was switched on in its own clone: had the prefab been changed,
    // this one would start out active.
    ZolvaEngine::Transform* untouched = ZolvaEngine::Transform_Find(ZolvaEngine::GameObject_get_transform(Label(image, 1)->labelObject), S(App::kLabelBackgroundName));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(untouched))));
}

TEST_F(AppTopicKinds, LabelTextsToggleableLabelsAndClearing)
{
    Transform& at = Make("Picture");
    App::LabelledImage* image = MakeLabelledImage(at);
    App::LabelledImage_AddLabel(image, Record(5, "", 0, 0, 0, true));
    App::LabelledImage_AddLabel(image, Record(5, "", 0, 0, 0, false));
    App::LabelledImage_SetEntryText(image, 1, S("Vena cava"), 2);
    EXPECT_EQ("Vena cava", TextOf(Label(image, 1)->label));
    EXPECT_EQ(2, TextGet<int32_t>(Label(image, 1)->label, "get_fontStyle"));
    // Two labels exist, so 0 and 1 are the valid indices and the checks take the first number
    // beyond each end. An index out of range raises an exception and is not silently skipped.
    EXPECT_EQ("System.ArgumentOutOfRangeException", scripttest::RaisedClassName([&] { App::LabelledImage_SetEntryText(image, 2, S("x"), 0); })) << "one past the last";
    EXPECT_EQ("System.ArgumentOutOfRangeException", scripttest::RaisedClassName([&] { App::LabelledImage_SetEntryText(image, -1, S("x"), 0); }));

    App::LabelledImage_SetToggleableActive(image, false);
    // Hiding works on the label's game object, and the record stays in the list. That is why the
    // same call with true can bring the label back.
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(Label(image, 0)->labelObject));
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(Label(image, 1)->labelObject)) << "not toggleable";
    App::LabelledImage_SetToggleableActive(image, true);
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(Label(image, 0)->labelObject));

    // The layout: without a sprite every label is drawn at zero size, anchored at the pivot's place.
    App::LabelledImage_SetLayoutVertical(image);
    ZolvaEngine::RectTransform* rect = RectOf(Label(image, 0)->labelObject);
    EXPECT_EQ(0.0f, ZolvaEngine::Transform_get_localScale(reinterpret_cast<ZolvaEngine::Transform*>(rect)).x);
    // The record's x is 0.3, but with a picture width of zero each x falls together at the pivot,
    // 0.5. The y axis is not mapped in that case and keeps the record's 0.6.
    EXPECT_FLOAT_EQ(0.5f, ZolvaEngine::RectTransform_get_anchorMin(rect).x);
    EXPECT_FLOAT_EQ(0.6f, ZolvaEngine::RectTransform_get_anchorMax(rect).y);

    App::LabelledImage_ClearLabels(image);
    EXPECT_EQ(0, Labels(image));
}

TEST_F(AppTopicKinds, TheTopicScreenShowsAndClearsTheSlideImagesLabels)
{
    // The screen holds the slide only as a plain component. This test checks that ShowLabels and
    // ClearTopic still reach the labels behind it, and that ShowLabels leaves a label without the
    // flag visible.
    Screen screen = MakeScreen();
    App::LabelledImage_AddLabel(screen.slide, Record(5, "", 0, 0, 0, true));
    App::LabelledImage_AddLabel(screen.slide, Record(5, "", 0, 0, 0, false));
    App::TopicScreen_ShowLabels(screen.screen, false);
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(Label(screen.slide, 0)->labelObject));
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(Label(screen.slide, 1)->labelObject));
    App::TopicScreen_ShowLabels(screen.screen, true);
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(Label(screen.slide, 0)->labelObject));
    App::TopicScreen_ClearTopic(screen.screen, false);
    EXPECT_EQ(0, Labels(screen.slide));
}

// ---------------------------------------------------------------- image topic

const char kImagePage[] =
    "<image>"
    "<en>Article in English</en><de>Artikel</de>"
    "<label x=\"0.1\" y=\"0.2\" w=\"0.3\" h=\"0.4\"/><text_en>first</text_en><text_de>erste</text_de>"
    "<style r=\"1\" g=\"0.5\" b=\"0\" fontstyle=\"Bold\" size=\"14\"/>"
    "<other/>"
    "<label x=\"0.5\" y=\"0.5\" w=\"0\" h=\"0\" spacing=\"2\" boxw=\"80\" boxh=\"20\" overflow=\"3\"/><text_en>second</text_en><text_de>zweite</text_de>"
    "<style r=\"0\" g=\"0\" b=\"1\" a=\"0.5\" fontstyle=\"Normal\" size=\"9\"/>"
    "<label x=\"0.9\" y=\"0.9\" w=\"0\" h=\"0\" rotation=\"45\"/><text_de>nur deutsch</text_de>"
    "<label x=\"0.2\" y=\"0.2\" w=\"0\" h=\"0\"/><text_de>versteckt</text_de>"
    "</image>";

TEST_F(AppTopicKinds, AnImagePageStylesPlacesAndNamesItsLabels)
{
    Screen screen = MakeScreen();
    // The key is the folder, the topic's id t1 and its file name /page. An image page holds all
    // its languages in one resource, so the id has no language suffix here, unlike the movie and
    // figure pages.
    g_Texts["Catalog/Topics/t1/page"] = kImagePage;
    App::ImageTopic* topic = App::ImageTopic_New(S("t1"), S("Heart"), S("s1"), 1, S("t1"), S("/page"));
    scripttest::RunRoutineToEnd(App::ImageTopic_ParseAll(topic));
    EXPECT_EQ("Article in English", TextOf(screen.screen->articleText));
    // The third label has no English text: reading on for it hides the fourth label from the walk.
    ASSERT_EQ(3, Labels(screen.slide));
    App::LayoutElementInfo* first = Label(screen.slide, 0);
    App::LayoutElementInfo* second = Label(screen.slide, 1);
    App::LayoutElementInfo* third = Label(screen.slide, 2);
    EXPECT_EQ("first", TextOf(first->label));
    EXPECT_EQ("second", TextOf(second->label));
    // The record is made when the label element is read, before its text is known. A missing
    // translation therefore leaves an empty label in place and not a gap, which keeps the later
    // labels' indices in step with the page.
    EXPECT_EQ("", TextOf(third->label)) << "no text in the current language";
    // Before any style: transparent black; then the style's colour, size and (allowed) bold.
    const ZolvaEngine::Color none = ZolvaEngine::UI::Graphic_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(first->label));
    EXPECT_EQ(0.0f, none.a);
    EXPECT_EQ(0.0f, none.r);
    const ZolvaEngine::Color styled = ZolvaEngine::UI::Graphic_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(second->label));
    EXPECT_EQ(1.0f, styled.r);
    EXPECT_EQ(0.5f, styled.g);
    EXPECT_EQ(1.0f, styled.a) << "alpha 1 without its attribute";
    EXPECT_EQ(14, TextGet<int32_t>(second->label, "get_fontSize"));
    EXPECT_EQ(1, TextGet<int32_t>(second->label, "get_fontStyle"));
    EXPECT_EQ(0.5f, ZolvaEngine::UI::Graphic_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(third->label)).a) << "the alpha attribute";
    // Geometry: x, y are the pivot, w, h the relative place; four attributes format nothing.
    EXPECT_EQ(0.3f, first->x);
    EXPECT_EQ(0.4f, first->y);
    EXPECT_TRUE(first->autoSize);
    EXPECT_EQ(1.0f, TextGet<float>(first->label, "get_lineSpacing"));
    EXPECT_EQ(0, TextGet<int32_t>(first->label, "get_horizontalOverflow"));
    // The second label's formatting: spacing, box size, both overflows, no auto-size.
    EXPECT_EQ(2.0f, TextGet<float>(second->label, "get_lineSpacing"));
    // The element has eight attributes, more than the four that only place it. Its box width of 80
    // is the explicit width that turns auto-size off, while w and h are just the relative place.
    EXPECT_FALSE(second->autoSize);
    EXPECT_EQ(1, TextGet<int32_t>(second->label, "get_horizontalOverflow"));
    EXPECT_EQ(1, TextGet<int32_t>(second->label, "get_verticalOverflow"));
    EXPECT_EQ(80.0f, ZolvaEngine::RectTransform_get_sizeDelta(ZolvaEngine::UI::Graphic_get_rectTransform(reinterpret_cast<ZolvaEngine::UI::Graphic*>(second->label))).x);
    // The third label has five attributes: its rotation applies, it keeps auto-size.
    EXPECT_TRUE(third->autoSize);

    // A language change re-applies the texts in document order without moving the labels.
    App::Localizer_StoreCurrentLanguage(S("de"));
    App::TopicEntry_ParseSync(&topic->base);
    // The records read below were taken before the language change, so they show that the texts
    // were replaced in the existing labels. The page also has a fourth German text whose label was
    // never made; the pass has to get past it without an index error.
    ASSERT_EQ(3, Labels(screen.slide));
    EXPECT_EQ("erste", TextOf(first->label));
    EXPECT_EQ("zweite", TextOf(second->label));
    EXPECT_EQ("nur deutsch", TextOf(third->label));
    EXPECT_EQ("Artikel", TextOf(screen.screen->articleText));
    EXPECT_EQ(0, TextGet<int32_t>(third->label, "get_fontStyle")) << "the last style read was Normal";
    // Each pass starts counting again at the page's root element.
    App::Localizer_StoreCurrentLanguage(S("en"));
    App::TopicEntry_ParseSync(&topic->base);
    EXPECT_EQ("first", TextOf(first->label));
    EXPECT_EQ("second", TextOf(second->label));
    // The kind's own synchronous parse does nothing: the walk built the labels.
    App::TopicEntry_CallParseSync(&topic->base);
    EXPECT_EQ(3, Labels(screen.slide));
}

TEST_F(AppTopicKinds, AnImagePageWithoutArticleKeepsTheTextAndBoldNeedsThePermission)
{
    Screen screen = MakeScreen();
    // A known text is set first, so that an untouched article can be told from one that was
    // overwritten with an empty string.
    App::TopicScreen_SetArticleText(screen.screen, S("before"));
    App::Localizer_set_BoldAllowed(false);
    g_Texts["Catalog/Topics/t2/page"] = "<image><style r=\"1\" g=\"1\" b=\"1\" fontstyle=\"Bold\" size=\"8\"/><label x=\"0\" y=\"0\" w=\"0\" h=\"0\"/><text_en>a</text_en></image>";
    App::ImageTopic* topic = App::ImageTopic_New(S("t2"), S("Lung"), S("s1"), 2, S("t2"), S("/page"));
    scripttest::RunRoutineToEnd(App::ImageTopic_ParseAll(topic));
    EXPECT_EQ("before", TextOf(screen.screen->articleText));
    ASSERT_EQ(1, Labels(screen.slide));
    // The style asks for Bold, but without the permission the label is made with font style 0. The
    // label itself is still created.
    EXPECT_EQ(0, TextGet<int32_t>(Label(screen.slide, 0)->label, "get_fontStyle"));
    // A style name that is none of the enumeration's is an argument error that ends the walk.
    App::Localizer_set_BoldAllowed(true);
    // Bold is allowed again at this point, so the error that follows comes from the unknown name
    // and not from the missing permission.
    g_Texts["Catalog/Topics/t3/page"] = "<image><style r=\"1\" g=\"1\" b=\"1\" fontstyle=\"Heavy\" size=\"8\"/></image>";
    App::ImageTopic* bad = App::ImageTopic_New(S("t3"), S("Liver"), S("s1"), 3, S("t3"), S("/page"));
    EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] { scripttest::RunRoutineToEnd(App::ImageTopic_ParseAll(bad)); }));
}

TEST_F(AppTopicKinds, OpeningAnImageTopicShowsItsPictureBeforeThePageAndOpensWithoutAMissingOne)
{
    Screen screen = MakeScreen();
    g_Texts["Catalog/Topics/t4/page"] = "<image><en>Text</en></image>";
    // The picture is found by the topic's file name alone, without its id, so topics with the same
    // file name share a picture.
    g_Sprites["Pictures//page"] = NewSprite("picture");
    App::ImageTopic* topic = App::ImageTopic_New(S("t4"), S("Kidney"), S("s1"), 4, S("t4"), S("/page"));
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base, nullptr));
    EXPECT_EQ(g_Sprites["Pictures//page"], ZolvaEngine::UI::Image_get_sprite(&screen.slide->base));
    // The topic is set before the screen is shown, and nothing else is driven for an image topic:
    // no fade, move or expand step may appear between or after the two.
    EXPECT_EQ("set topic | screen " + std::string(App::kTopicScreenArticle), Trail());
    EXPECT_EQ("Text", TextOf(screen.screen->articleText));
    // The opening ends with input still locked. Whoever runs it has to release the lock
    // afterwards.
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    EXPECT_EQ(1, App::CatalogEntry_CallGetIconIndex(&topic->base.base.base));
    // No picture: one line, the slide keeps what it showed, and the page opens all the same.
    g_Trail.clear();
    g_Texts["Catalog/Topics/t5/bare"] = "<image><en>Bare</en></image>";
    App::ImageTopic* bare = App::ImageTopic_New(S("t5"), S("Spleen"), S("s1"), 5, S("t5"), S("/bare"));
    LogCapture log;
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&bare->base.base.base, nullptr));
    log.Expect(kLogTypeWarning, "Image topic: there is no picture \"Pictures//bare\"; the topic opens without one.");
    // The old sprite is still on the slide: a missing picture leaves the image as it was and does
    // not set it to null.
    EXPECT_EQ(g_Sprites["Pictures//page"], ZolvaEngine::UI::Image_get_sprite(&screen.slide->base));
    EXPECT_EQ("set topic | screen " + std::string(App::kTopicScreenArticle), Trail());
    EXPECT_EQ("Bare", TextOf(screen.screen->articleText));
}

// A page or picture whose file name leaves the topic's folder is refused with a line and never
// looked up, even when a resource of that name exists; the name next to it, inside the folder, is.
TEST_F(AppTopicKinds, FileNamesThatLeaveTheirFolderAreRefusedAndNeverLookedUp)
{
    Screen screen = MakeScreen();
    App::TopicScreen_SetArticleText(screen.screen, S("before"));
    // Both resources are really registered under the names that would be asked for. A lookup would
    // therefore succeed, and the test could not pass just because nothing was there.
    g_Texts["Catalog/Topics/t6/../secret"] = "<image><en>Secret</en></image>";
    g_Sprites["Pictures//../secret"] = NewSprite("secret");
    App::ImageTopic* topic = App::ImageTopic_New(S("t6"), S("Liver"), S("s1"), 6, S("t6"), S("/../secret"));
    {
        LogCapture log;
        scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base, nullptr));
        // The picture and the page are checked separately, and each refusal writes its own line.
        // Neither stops the routine, which still runs to its end.
        EXPECT_TRUE(log.Contains(kLogTypeError, "Image topic: the file name \"/../secret\" leaves its folder; it is not opened.")) << log.Count();
        EXPECT_TRUE(log.Contains(kLogTypeError, "Catalogue: the file name \"/../secret\" leaves its folder; it is not opened.")) << log.Count();
    }
    // The list holds the requests for texts and for sprites alike, found or not, so one scan
    // covers both ways to the files.
    for (const std::string& load : g_Loads)
        EXPECT_EQ(std::string::npos, load.find("secret")) << load;
    EXPECT_EQ("before", TextOf(screen.screen->articleText));
    // The article and the sprite are checked as well as the load list, so a resource that got in
    // by another way would still be noticed.
    EXPECT_NE(g_Sprites["Pictures//../secret"], ZolvaEngine::UI::Image_get_sprite(&screen.slide->base));
    // A figure's own image name is checked the same way; the figure keeps no picture.
    g_Texts["Catalog/Topics/f6_en/fig"] = "<figures><figure index=\"0\" image=\"../other\"><caption>A</caption></figure></figures>";
    g_Sprites["Figures/../other"] = NewSprite("other");
    App::FigureTopic* figures = App::FigureTopic_New(S("f6"), S("Heart"), S("s1"), 1, S("f6"), S("/fig"), S("1"));
    {
        LogCapture log;
        scripttest::RunRoutineToEnd(App::ImageTopic_ParseAll(&figures->base));
        EXPECT_TRUE(log.Contains(kLogTypeError, "Figure topic: the file name \"../other\" leaves its folder; it is not opened.")) << log.Count();
    }
    EXPECT_EQ(nullptr, App::FigureTopic_GetFigure(figures, 0)->image);
}

// A page whose XML breaks off: the elements before the fault are shown, the fault is logged once
// with the topic's id, and the open goes on to its end. (The reader finds a fault once its parse
// reaches it, and it parses on to the node after the one it hands out: a long element after the
// article keeps the fault past the article's text.)
TEST_F(AppTopicKinds, AMalformedPageShowsWhatWasReadBeforeTheFault)
{
    Screen screen = MakeScreen();
    // The comment of 4096 characters puts distance between the article and the fault. With the
    // fault right behind the article, the reader could run into it while still handing out the
    // article's text.
    const std::string gap = "<!--" + std::string(4096, 'x') + "-->";
    // The label's start tag is never closed: a new tag opens where an attribute or the closing
    // bracket is due. The label lies behind the fault, which is why no label is expected.
    g_Texts["Catalog/Topics/t7/page"] = "<image><en>Read</en><note>" + gap + "</note><label x=\"0.5\" <text_en>lost</text_en></image>";
    g_Sprites["Pictures//page"] = NewSprite("picture");
    App::ImageTopic* topic = App::ImageTopic_New(S("t7"), S("Bone"), S("s1"), 7, S("t7"), S("/page"));
    // The reader is told once, through the main screen's banner, in the current language.
    static std::vector<std::string> banners;
    // The callback captures nothing and writes to a static list, which outlives the test body. It
    // is emptied so that a repeated run starts at zero.
    banners.clear();
    App::ContentEntry_SetBannerShower([](kavrin::String* text) { banners.push_back(Text(text)); });
    LogCapture log;
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base, nullptr));
    // The callback is taken out before the checks, so that later tests do not report into this
    // test's list.
    App::ContentEntry_SetBannerShower(nullptr);
    EXPECT_EQ(std::vector<std::string>{Text(App::Localizer_Translate(S("topic.malformed")))}, banners);
    EXPECT_EQ("Read", TextOf(screen.screen->articleText));
    EXPECT_EQ(0, Labels(screen.slide));
    int faults = 0;
    // The parser's own message stands between the brackets and is not compared. The entry is
    // recognised by its beginning, and its end is checked separately.
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message.rfind("Topic: the page of \"t7\" is malformed (", 0) == 0)
        {
            ++faults;
            EXPECT_NE(std::string::npos, entry.message.find("); what was read before the fault is shown.")) << entry.message;
        }
    EXPECT_EQ(1, faults);
    EXPECT_EQ("set topic | screen " + std::string(App::kTopicScreenArticle), Trail()) << "the open went on past the fault";
}

// ---------------------------------------------------------------- scene topics

TEST_F(AppTopicKinds, ASceneViewPageMovesFadesAndGivesOneRowPerRowElement)
{
    Screen screen = MakeScreen();
    Transform& selectionAt = Make("Selection");
    Add<App::SelectionManager>(selectionAt, App_SelectionManager);
    g_Texts["Catalog/Topics/v1/page"] =
        "<sceneview flag=\"1\">Front<en>Scene article</en><fr>Article</fr>"
        "<fade/><fade name=\"Skin\"/>"
        "<row label_en=\"Heart\">HeartView</row><row label_fr=\"Coeur\">Other</row>"
        "</sceneview>";
    App::SceneViewTopic* topic = App::SceneViewTopic_New(S("v1"), S("Chest"), S("s1"), 1, S("v1"), S("/page"));
    LogCapture log;
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base.base, nullptr));
    // The flagged root shows the first layer (no camera controller here: the log names it) and
    // moves to its text; fades without a name use the empty one.
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains(std::string("layer ") + App::kSceneFlaggedLayer)));
    // The panel is expanded before the common opening steps, and the page's own elements follow in
    // document order: the root's move to Front, then the two fades. The double space marks the
    // fade without a name.
    EXPECT_EQ("expand on | set topic | screen " + std::string(App::kTopicScreenScene) + " | move Front 11 | fade  0 | fade Skin 0", Trail());
    EXPECT_EQ("Front", Text(App::SceneCommandTopic_get_CurrentTarget()));
    EXPECT_EQ("Scene article", TextOf(screen.screen->articleText));
    // One row per row element: the walk leaves them to the synchronous pass.
    ASSERT_EQ(2, screen.rows->GetChildrenCount());
    EXPECT_NE(nullptr, App::SceneViewTopic_get_PickMode());
    // Opening also installs the topic's pick mode as the selection manager's handler, which is why
    // this test needs a SelectionManager in the scene.
    EXPECT_EQ(App::SceneViewTopic_get_PickMode(), App::SelectionManager_get_PickHandler(App::SelectionManager_get_Instance()));
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
}

TEST_F(AppTopicKinds, SceneRowsReadTheirLabelFlagAndTargetAndMoveTheView)
{
    MakeScreen();
    // The current target is shared state. Deselecting a row returns the view to it, so the last
    // check of this test depends on the name set here.
    App::SceneCommandTopic_set_CurrentTarget(S("Home"));
    struct Case
    {
        const char* xml;
        const char* label;
        bool flagged;
        const char* target;
    };
    const Case cases[] = {
        {"<row label_en=\"Heart\" flag=\"x\">HeartView</row>", "Heart", true, "HeartView"},
        {"<row label_de=\"Herz\">View</row>", "<null>", false, "View"},
        {"<row label_en=\"Empty\"></row>", "Empty", false, ""},
    };
    for (const Case& c : cases)
    {
        App::SceneViewRow* row = nullptr;
        App::ResourceUtil_ReadXml(S(c.xml), [&](bcl::XmlReader* reader) {
            // The reader starts in front of the document, and the row reads its attributes and
            // text from the element the reader stands on. Without this step there would be no
            // element to read.
            bcl::XmlReader_Read(reader);
            row = App::SceneViewRow_New(reader);
        });
        ASSERT_NE(nullptr, row);
        // Null and empty mean different things here: a label in another language gives null, while
        // an element without content gives an empty target.
        EXPECT_EQ(c.label, Text(App::SceneViewRow_get_Label(row))) << c.xml;
        // The value x already counts as set, so the flag need not be written as a number.
        EXPECT_EQ(c.flagged, App::SceneViewRow_get_Flagged(row)) << c.xml;
        EXPECT_EQ(c.target, Text(App::SceneViewRow_get_Target(row))) << c.xml;
        EXPECT_EQ(nullptr, row->attachment);
    }
    App::SceneViewRow* row = nullptr;
    App::ResourceUtil_ReadXml(S("<row>Lungs</row>"), [&](bcl::XmlReader* reader) {
        bcl::XmlReader_Read(reader);
        row = App::SceneViewRow_New(reader);
    });
    // Selecting moves to the row's own text, Lungs, and deselecting to the shared current target,
    // Home. The row has no label attribute; the moves do not need one.
    App::TopicRowItem_Select(&row->header);
    App::TopicRowItem_Deselect(&row->header);
    EXPECT_EQ("move Lungs 11 | move Home 11", Trail());
}

TEST_F(AppTopicKinds, ASceneStoryClearsTheSceneFirstAndStartsItsRoutine)
{
    Screen screen = MakeScreen();
    Transform& selectionAt = Make("Selection");
    Add<App::SelectionManager>(selectionAt, App_SelectionManager);
    g_Texts["Catalog/Topics/s1/page"] = "<root><scene scene=\"Breath\"/><scene/><de>x</de><fade name=\"Ribs\"/><row>A</row></root>";
    App::SceneTopic* topic = App::SceneTopic_New(S("s1"), S("Breathing"), S("sec"), 1, S("s1"), S("/page"));
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base.base.base, nullptr));
    // The empty fade comes before the base's opening; the panel is collapsed; another language's
    // element is ignored; a scene element without the attribute names no routine.
    EXPECT_EQ("fade  0 | expand off | set topic | screen " + std::string(App::kTopicScreenScene) + " | routine Breath 0 | routine <null> 0 | fade Ribs 0",
              Trail());
    EXPECT_EQ(1, screen.rows->GetChildrenCount());
}

// ---------------------------------------------------------------- part selection

const char kPartPage[] =
    "<parts>"
    "<target target=\"Heart\">Front</target>"
    "<item type=\"view\" name=\"Aorta\" label_en=\"The aorta\" r=\"1\" g=\"0.5\" b=\"0.25\" yaw=\"10\" pitch=\"20\" lift=\"30\" "
    "cx=\"1\" cy=\"2\" cz=\"3\" hx=\"1\" hy=\"2\" hz=\"3\"/>"
    "<item type=\"view\" name=\"Valve\" label_en=\"A valve\" r=\"0\" g=\"1\" b=\"0\"/>"
    "<item type=\"label\" name=\"Wall\" label_en=\"The wall\" r=\"0.5\" g=\"0.5\" b=\"0.5\"/>"
    "<en>About the heart</en>"
    "</parts>";

TEST_F(AppTopicKinds, PartSelectionRegistersViewPointsAndLabelsWithOneRowPerViewPoint)
{
    Screen screen = MakeScreen();
    g_Texts["Catalog/Topics/p1/page"] = kPartPage;
    App::PartSelectionTopic* topic = App::PartSelectionTopic_New(S("p1"), S("Heart parts"), S("s1"), 1, S("p1"), S("/page"));
    // The picker is made by opening a topic and not by constructing one, so there is none at this
    // point.
    EXPECT_EQ(nullptr, App::PartSelectionTopic_get_Picker());
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base, nullptr));
    App::PickRegistry* picker = App::PartSelectionTopic_get_Picker();
    ASSERT_NE(nullptr, picker);
    EXPECT_EQ(picker, App::PickRegistry_get_Instance());
    EXPECT_EQ("Heart", Text(App::PickRegistry_get_PartName(picker))) << "the target element names the picker's part";
    EXPECT_EQ("About the heart", TextOf(screen.screen->articleText));
    EXPECT_EQ("set topic | screen " + std::string(App::kTopicScreenScene) + " | move Front 11", Trail());

    auto* aorta = reinterpret_cast<App::PartViewPoint*>(App::PickRegistry_GetEntry(picker, S("Aorta")));
    // The registry returns entries of different classes as plain objects. The class is checked
    // before any field of the cast pointer is read.
    ASSERT_NE(nullptr, kavrin_object_isinst(&aorta->base.header, App_PartViewPoint));
    EXPECT_EQ("The aorta", Text(App::PartViewPoint_GetTitle(aorta)));
    // The focus attributes in order set values 2, 3 and 1; half sizes are the extents.
    EXPECT_EQ(30.0f, aorta->focusValue1);
    EXPECT_EQ(10.0f, aorta->focusValue2);
    EXPECT_EQ(20.0f, aorta->focusValue3);
    EXPECT_EQ(2.0f, App::PartViewPoint_get_Bounds(aorta).m_Extents.y);
    EXPECT_EQ(6.0f, App::PartViewPoint_get_Bounds(aorta).m_Extents.z * 2) << "size 2, 4, 6";
    EXPECT_EQ(3.0f, App::PartViewPoint_get_Bounds(aorta).m_Center.z);
    EXPECT_EQ(0.25f, App::PartViewPoint_get_Color(aorta).b);
    // The item gives only r, g and b; alpha is 1 unless something else is set.
    EXPECT_EQ(1.0f, App::PartViewPoint_get_Color(aorta).a);
    EXPECT_NE(nullptr, aorta->base.second) << "the row callback";
    auto* valve = reinterpret_cast<App::PartViewPoint*>(App::PickRegistry_GetEntry(picker, S("Valve")));
    // An item without the focus attributes is accepted and gets zeros.
    EXPECT_EQ(0.0f, valve->focusValue1);
    EXPECT_EQ(0.0f, valve->focusValue2);
    EXPECT_EQ(0.0f, valve->focusValue3);
    kavrin::Object* wall = App::PickRegistry_GetEntry(picker, S("Wall"));
    ASSERT_NE(nullptr, kavrin_object_isinst(wall, App_PartColorLabel));
    EXPECT_EQ("The wall", Text(App::IColorKeyEntry_GetTitle(wall)));
    // Rows: the two view points once each, none for the label item.
    EXPECT_EQ(2, screen.rows->GetChildrenCount());
    EXPECT_EQ("The aorta", Text(App::TopicRowItem_Label(&aorta->base.header)));
    // The row's value is the callback stored with the entry. It is the same object, not another
    // delegate with the same target.
    EXPECT_EQ(aorta->base.second, App::TopicRowItem_Value(&aorta->base.header));
    // The row's select highlights the part's colour in the picker and asks the camera to frame
    // it (no camera controller here: the log says so); the deselect clears the colour.
    {
        LogCapture log;
        App::TopicRowItem_Select(&aorta->base.header);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains(std::string(App::kPartSelectionNoCameraLine) + "Aorta")));
    }
    // Selecting copies the part's own r, g and b of 1, 0.5 and 0.25 to the picker, even though the
    // camera step could only log a line.
    EXPECT_EQ(1.0f, picker->CurrentColour.r);
    EXPECT_EQ(0.5f, picker->CurrentColour.g);
    EXPECT_EQ(0.25f, picker->CurrentColour.b);
    App::TopicRowItem_Deselect(&aorta->base.header);
    EXPECT_EQ(0.0f, picker->CurrentColour.r);
    EXPECT_EQ(0.0f, picker->CurrentColour.b);

    // A second open keeps the picker and replaces the records instead of failing on their names.
    g_Trail.clear();
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base, nullptr));
    EXPECT_EQ(picker, App::PartSelectionTopic_get_Picker());
    // Opening does not clear the rows by itself: the two of the first open are still there and two
    // more are added. Clearing them is a separate step that this test leaves out.
    EXPECT_EQ(4, screen.rows->GetChildrenCount());
    // The name now leads to a new record. Pointers taken before the second open, such as aorta, no
    // longer stand for what the registry holds.
    EXPECT_NE(&aorta->base.header, App::PickRegistry_GetEntry(picker, S("Aorta")));

    // A language change relabels the registered records.
    App::Localizer_StoreCurrentLanguage(S("de"));
    App::TopicEntry_ParseSync(&topic->base);
    // The item has an English label only. The title becomes null after the change and the old
    // English one is not kept.
    EXPECT_EQ("<null>", Text(App::IColorKeyEntry_GetTitle(App::PickRegistry_GetEntry(picker, S("Wall")))));
}

TEST_F(AppTopicKinds, AViewPointSyncsItsToggleWithoutListeners)
{
    MakeScreen();
    App::PartViewPoint* point = nullptr;
    App::ResourceUtil_ReadXml(S("<item type=\"view\" name=\"Aorta\"/>"), [&](bcl::XmlReader* reader) {
        bcl::XmlReader_Read(reader);
        point = App::PartViewPoint_New(reader);
    });
    Transform& at = Make("Row");
    auto* toggle = Add<App::ToggleBase>(at, App_ToggleOverride);
    g_Heard = 0;
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(kavrin_delegate_new(
        ZolvaEngine::Events::EventCallbackClass<bool>(), nullptr, kavrin_class_get_method_from_name(TopicKindsTests_Listener, "Heard", 1)));
    ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, callback);
    App::ToggleBase_set_isOn(toggle, true);
    // This check gives the last one its meaning: the listener is shown to be connected, so a count
    // that stays at 1 means the syncs were silent.
    ASSERT_EQ(1, g_Heard) << "the listener is live";
    // The three syncs make two real changes, on to off and back to on. With listeners notified,
    // the count would reach 3.
    App::PartViewPoint_SyncToggle(point, S("Aorta"), toggle);
    EXPECT_TRUE(App::ToggleBase_get_isOn(toggle)) << "its own name leaves an on toggle on";
    App::PartViewPoint_SyncToggle(point, S("Valve"), toggle);
    EXPECT_FALSE(App::ToggleBase_get_isOn(toggle)) << "another name turns it off";
    App::PartViewPoint_SyncToggle(point, S("Aorta"), toggle);
    EXPECT_TRUE(App::ToggleBase_get_isOn(toggle)) << "its own name turns it on";
    EXPECT_EQ(1, g_Heard) << "no listener ran for the syncs";
}

// ---------------------------------------------------------------- movie topic

TEST_F(AppTopicKinds, TheMovieButtonPlaysTheEntrysMovieWithItsFlag)
{
    struct Case
    {
        const char* element;
        int atBottom;
    };
    const Case cases[] = {
        {"<movie>Movie article</movie>", 1},
        {"<movie subtitles=\"off\">Movie article</movie>", 0},
        {"<movie subtitles=\"on\">Movie article</movie>", 1},
    };
    for (const Case& c : cases)
    {
        Screen screen = MakeScreen();
        // Movie pages are stored once per language, so the folder is the id with the language
        // added: m1_en for English.
        g_Texts["Catalog/Topics/m1_en/clip"] = c.element;
        App::MovieTopic* topic = App::MovieTopic_New(S("m1"), S("Heartbeat"), S("s1"), 1, S("m1"), S("/clip"));
        scripttest::RunRoutineToEnd(App::TopicEntry_CallParseAll(&topic->base));
        EXPECT_EQ("Movie article", TextOf(screen.screen->articleText)) << c.element;
        // The list grows over the loop; clearing it lets each case expect exactly one movie.
        g_Movies.clear();
        // Runs the button's click event directly, which is how the topic's handler is reached
        // without an input system.
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0), screen.movie->m_OnClick, nullptr, nullptr);
        ASSERT_EQ(1u, g_Movies.size()) << c.element;
        // The file name /clip loses its slash and gains .mp4. The subtitle text stays empty in all
        // three cases; only the flag follows the attribute, and it is 0 for "off" and 1 for "on"
        // or no attribute.
        EXPECT_EQ("clip.mp4 [] " + std::to_string(c.atBottom), g_Movies[0]) << c.element;
        // The loop builds a new screen for each case, so the old one is forgotten, the hooks are
        // set again and its objects are destroyed before the next one is made. TearDown would come
        // too late for that.
        App::TopicScreen_ResetForTests();
        App::TopicScreen_SetHooks([] {
            App::TopicScreenHooks hooks;
            App::TopicKinds_FillScreenHooks(hooks);
            return hooks;
        }());
        m_Objects.DestroyAll();
    }
}

TEST_F(AppTopicKinds, OpeningAMovieTopicPutsItsPictureOnTheButton)
{
    Screen screen = MakeScreen();
    Transform& pictureAt = Make("MoviePicture");
    auto* picture = Add<ZolvaEngine::UI::Image>(pictureAt, ZolvaEngine_UI_Image);
    // The movie topic puts its poster on the button's target graphic, so the test needs an image
    // there to receive it.
    screen.movie->base.m_TargetGraphic = reinterpret_cast<ZolvaEngine::UI::Graphic*>(picture);
    g_Texts["Catalog/Topics/m3_en/clip"] = "<movie>About</movie>";
    g_Sprites["MoviePictures//clip"] = NewSprite("poster");
    App::MovieTopic* topic = App::MovieTopic_New(S("m3"), S("Valves"), S("s1"), 1, S("m3"), S("/clip"));
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base, nullptr));
    EXPECT_EQ(g_Sprites["MoviePictures//clip"], ZolvaEngine::UI::Image_get_sprite(picture));
    EXPECT_EQ("set topic | screen " + std::string(App::kTopicScreenMovie), Trail());
    EXPECT_EQ("About", TextOf(screen.screen->articleText));
}

TEST_F(AppTopicKinds, MovieNamesThatCouldLeaveTheMoviesFolderAreRefused)
{
    struct Case
    {
        const char* file;
        const char* name;
    };
    // One leading slash is optional and removed. What remains must be a plain name: single dots
    // are accepted, as in a.b, but another slash, a backslash, a colon or two dots in a row are
    // refused, and so is an empty rest. x..y is refused too, although its dots form no folder
    // step.
    const Case cases[] = {
        {"/clip", "clip"},   {"clip", "clip"},        {"/a.b", "a.b"},
        {"/../x", nullptr},  {"/a/b", nullptr},        {"//clip", nullptr},
        {"/a\\b", nullptr},  {"/c:x", nullptr},        {"/", nullptr},
        {"", nullptr},       {"/x..y", nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        String* name = App::MovieTopic_MovieName(S(c.file));
        EXPECT_EQ(c.name != nullptr ? c.name : "<null>", Text(name)) << c.file;
        // An accepted name logs nothing and a refused one exactly one error, so a single bad name
        // does not fill the log.
        EXPECT_EQ(c.name != nullptr ? 0u : 1u, log.Count(kLogTypeError)) << c.file;
    }
    EXPECT_EQ("<null>", Text(App::MovieTopic_MovieName(nullptr)));
}

TEST_F(AppTopicKinds, AnEmptyMovieElementSetsTheButtonButLeavesTheArticle)
{
    Screen screen = MakeScreen();
    App::TopicScreen_SetArticleText(screen.screen, S("before"));
    g_Texts["Catalog/Topics/m2_en/clip"] = "<movie/>";
    App::MovieTopic* topic = App::MovieTopic_New(S("m2"), S("Pulse"), S("s1"), 1, S("m2"), S("/clip"));
    scripttest::RunRoutineToEnd(App::TopicEntry_CallParseAll(&topic->base));
    EXPECT_EQ("before", TextOf(screen.screen->articleText));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0), screen.movie->m_OnClick, nullptr, nullptr);
    // The click still plays a movie: the button is set from the element itself, and only the
    // article depends on the element having a text.
    EXPECT_EQ(1u, g_Movies.size());
    EXPECT_EQ(2, App::CatalogEntry_CallGetIconIndex(&topic->base.base.base));
}

// ---------------------------------------------------------------- figure topic

const char kFigurePage[] =
    "<figures>"
    "<figure index=\"0\"><caption>Outside</caption><detail>The outer wall</detail>"
    "<label px=\"0.5\" py=\"0.5\" x=\"0.1\" y=\"0.2\">Apex</label>"
    "<style r=\"1\" g=\"0\" b=\"0\" fontstyle=\"Normal\" size=\"11\"/></figure>"
    "<figure index=\"1\" image=\"special\"><caption></caption><detail>Inside</detail>"
    "<label x=\"0.3\" y=\"0.4\" toggle=\"1\">Septum</label><label x=\"0.5\" y=\"0.6\">Mitral valve</label></figure>"
    "<figure index=\"2\" image=\"/fig2\"><caption>Valves</caption></figure>"
    "</figures>";

TEST_F(AppTopicKinds, FigurePagesFillTheirFiguresAndStylesCarryAcrossFigures)
{
    MakeScreen();
    g_Texts["Catalog/Topics/f1_en/fig"] = kFigurePage;
    g_Sprites["Figures/special"] = NewSprite("special");
    g_Sprites["Figures//fig2"] = NewSprite("fig2");
    App::FigureTopic* topic = App::FigureTopic_New(S("f1"), S("Heart"), S("s1"), 1, S("f1"), S("/fig"), S("3"));
    // The count comes from the constructor's last argument, the string "3", and is known before
    // any page has been parsed.
    EXPECT_EQ(3, App::FigureTopic_get_FigureCount(topic));
    // A topic with several figures has icon 4. One with a single figure, checked further down,
    // shares icon 1 with the image topic.
    EXPECT_EQ(4, App::CatalogEntry_CallGetIconIndex(&topic->base.base.base.base));
    LogCapture log;
    scripttest::RunRoutineToEnd(App::TopicEntry_CallParseAll(&topic->base.base));
    App::TopicFigure* zero = App::FigureTopic_GetFigure(topic, 0);
    App::TopicFigure* one = App::FigureTopic_GetFigure(topic, 1);
    App::TopicFigure* two = App::FigureTopic_GetFigure(topic, 2);
    // The caption carries its number (index + 1); an empty caption leaves none.
    EXPECT_EQ("??? 1: Outside", Text(zero->caption));
    EXPECT_EQ("<null>", Text(one->caption));
    EXPECT_EQ("??? 3: Valves", Text(two->caption));
    EXPECT_EQ("Inside", Text(one->detail));
    // An explicit image id loads its image; one equal to the file name and index loads nothing.
    EXPECT_EQ(g_Sprites["Figures/special"], one->image);
    // A sprite is registered under Figures//fig2, so the null does not come from a missing
    // resource: the id /fig2 equals the file name /fig with the index 2, and that image is left
    // out of the parse.
    EXPECT_EQ(nullptr, two->image);
    EXPECT_EQ(nullptr, zero->image);
    EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains(App::kFigureMissingSuffix))) << "figures 0 and 2";
    // The label before any style has the walk's first (all-zero) style; the style element applies
    // to the labels of the later figures.
    ASSERT_EQ(1, kavrin::list_detail::GetCount(zero->labels));
    App::FigureLabel* apex = kavrin::list_detail::GetItem(zero->labels, 0);
    EXPECT_EQ("Apex", Text(apex->text));
    ASSERT_NE(nullptr, apex->style);
    // The style element stands after this label in the same figure, so the label keeps the
    // all-zero style the walk began with. The size of 11 first shows in the next figure.
    EXPECT_EQ(0, apex->style->fontSize);
    EXPECT_EQ(0.5f, apex->pivot.x);
    EXPECT_EQ(0.2f, apex->position.y);
    EXPECT_EQ(4, apex->layout->attributeCount);
    ASSERT_EQ(2, kavrin::list_detail::GetCount(one->labels));
    App::FigureLabel* septum = kavrin::list_detail::GetItem(one->labels, 0);
    EXPECT_EQ(11, septum->style->fontSize);
    // This label has only three attributes, yet its record keeps the flag. The rule of five values
    // is applied later, when LabelledImage_AddLabel turns a record into a label.
    EXPECT_TRUE(septum->layout->flagged);
    EXPECT_FALSE(kavrin::list_detail::GetItem(one->labels, 1)->layout->flagged);
    // Both labels point to one style object. Labels share it until the next style element, so
    // changing it through one of them would change the other.
    EXPECT_EQ(septum->style, kavrin::list_detail::GetItem(one->labels, 1)->style);
    EXPECT_EQ("", Text(septum->layout->templateName));

    // A second parse replaces the labels instead of adding to them.
    scripttest::RunRoutineToEnd(App::TopicEntry_CallParseAll(&topic->base.base));
    // The labels are counted per figure after the second walk; adding without clearing would give
    // 2 and 4 instead of 1 and 2.
    EXPECT_EQ(1, kavrin::list_detail::GetCount(zero->labels));
    EXPECT_EQ(2, kavrin::list_detail::GetCount(one->labels));

    App::FigureTopic* single = App::FigureTopic_New(S("f2"), S("One"), S("s1"), 2, S("f2"), S("/one"), S("1"));
    EXPECT_EQ(1, App::CatalogEntry_CallGetIconIndex(&single->base.base.base.base));
    App::FigureTopic* none = App::FigureTopic_New(S("f3"), S("None"), S("s1"), 3, S("f3"), S("/none"), nullptr);
    // A missing count is read as zero figures and raises no error.
    EXPECT_EQ(0, App::FigureTopic_get_FigureCount(none));
}

TEST_F(AppTopicKinds, OpeningAFigureTopicMakesPageTogglesAndTheSearchPicksTheFigure)
{
    struct Case
    {
        const char* query;
        int32_t shown;    // -1: no toggle switched on
    };
    // The query is looked for in the texts of each figure: "mitral" is found in a label of figure
    // 1, "inside" in its detail, and "valves" in the caption of figure 2. The label "Mitral valve"
    // does not contain "valves", so figure 1 does not win that one. An empty query opens the first
    // figure.
    const Case cases[] = {
        // The search keeps its last query normalised (lower case): the texts are compared so too.
        {"", 0}, {"mitral", 1}, {"valves", 2}, {"inside", 1}, {"nowhere", -1},
        {"hea", 0},    // the topic's name holds it: the first figure
    };
    for (const Case& c : cases)
    {
        Screen screen = MakeScreen();
        // The query has to be in place before the topic is opened, because opening is what picks
        // the figure.
        App::TopicSearch_get_Instance()->LastQuery = S(c.query);
        g_Texts["Catalog/Topics/f1_en/fig"] = kFigurePage;
        g_Sprites["Figures//fig0"] = NewSprite("fig0");
        // Figure 1 names the image "special" in its page, which has no sprite in this test. The
        // picture it shows is then the one found by file name and index, Figures//fig1.
        g_Sprites["Figures//fig1"] = NewSprite("fig1");
        g_Sprites["Figures//fig2"] = NewSprite("fig2");
        App::FigureTopic* topic = App::FigureTopic_New(S("f1"), S("Heart"), S("s1"), 1, S("f1"), S("/fig"), S("3"));
        LogCapture quiet;
        scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&topic->base.base.base.base, nullptr));
        ASSERT_EQ(3, kavrin::list_detail::GetCount(screen.screen->pageToggles)) << c.query;
        EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(screen.screen->pageToggleBar)) << "more than one figure";
        // Starts at -1, so the case in which no toggle is on compares directly with the expected
        // value.
        int32_t on = -1;
        for (int32_t i = 0; i < 3; ++i)
            if (App::ToggleBase_get_isOn(kavrin::list_detail::GetItem(screen.screen->pageToggles, i)))
                on = i;
        EXPECT_EQ(c.shown, on) << c.query;
        if (c.shown >= 0)
        {
            EXPECT_EQ(c.shown, topic->currentFigure) << c.query;
            EXPECT_EQ(g_Sprites["Figures//fig" + std::to_string(c.shown)], ZolvaEngine::UI::Image_get_sprite(&screen.slide->base)) << c.query;
            // The slide must hold exactly the labels of the shown figure: one for figure 0, two
            // for figure 1 and none for figure 2.
            EXPECT_EQ(kavrin::list_detail::GetCount(App::FigureTopic_GetFigure(topic, c.shown)->labels), Labels(screen.slide)) << c.query;
        }
        if (c.shown == 1)
        {
            // Figure 1 has no caption: the detail alone; its flagged label shows the label toggle.
            EXPECT_EQ("Inside", TextOf(screen.screen->articleText));
            EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(GameObjectOf(screen.screen->labelToggle)));
        }
        if (c.shown == 0)
        {
            EXPECT_EQ("<b>??? 1: Outside</b>\n\nThe outer wall", TextOf(screen.screen->articleText));
            // The one label of figure 0 carries no toggle attribute, so there would be nothing for
            // the label toggle to switch.
            EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(GameObjectOf(screen.screen->labelToggle)));
        }
        // The next case makes a complete screen again; the old objects must be gone by then, or
        // two sets of toggles and slides would exist side by side.
        m_Objects.DestroyAll();
        App::TopicScreen_ResetForTests();
    }
    // The search keeps its last query in a shared instance that TearDown does not reset. Left
    // alone, "hea" would still choose the figure in a later test.
    App::TopicSearch_ResetForTests();
}

TEST_F(AppTopicKinds, TheFigureArticleJoinsCaptionAndDetailPerLanguage)
{
    // A null and an empty caption are treated alike: the detail stands alone, without bold marks
    // or leading line breaks.
    EXPECT_EQ("detail", Text(App::FigureTopic_ArticleText(nullptr, S("detail"), S("en"))));
    EXPECT_EQ("detail", Text(App::FigureTopic_ArticleText(S(""), S("detail"), S("en"))));
    EXPECT_EQ("<b>c</b>\n\nd", Text(App::FigureTopic_ArticleText(S("c"), S("d"), S("en"))));
    // Japanese and Chinese get a single line break between caption and detail, English a blank
    // line.
    EXPECT_EQ("<b>c</b>\nd", Text(App::FigureTopic_ArticleText(S("c"), S("d"), S("ja"))));
    EXPECT_EQ("<b>c</b>\nd", Text(App::FigureTopic_ArticleText(S("c"), S("d"), S("zh"))));
}
}

namespace TopicKindsTests
{
// ---------------------------------------------------------------- the catalogue makes the kinds

TEST_F(AppTopicKinds, TheCatalogueMakesEveryKindFromItsTypeWithItsConstructor)
{
    // The table is read once and then kept, so it is dropped before the new catalogue text is
    // stored and again at the end, since TearDown leaves it alone.
    App::TopicTable_ResetForTests();
    g_Texts[App::kTopicTableResource] =
        "<catalog><chapter id=\"A\" title_en=\"Heart\"><section id=\"S\" title_en=\"Parts\">"
        "<topic type=\"movie\" id=\"t1\" title_en=\"Beat\" file=\"/m\"/>"
        "<topic type=\"image\" id=\"t2\" title_en=\"Wall\" file=\"/i\"/>"
        "<topic type=\"figure\" id=\"t3\" title_en=\"Valves\" file=\"/f\" figures=\"3\"/>"
        "<topic type=\"sceneview\" id=\"t4\" title_en=\"View\" file=\"/v\"/>"
        "<topic type=\"parts\" id=\"t5\" title_en=\"Pick\" file=\"/p\"/>"
        "<topic type=\"scene\" id=\"t6\" title_en=\"Story\" file=\"/s\"/>"
        "</section></chapter></catalog>";
    App::TopicTable* table = nullptr;
    {
        LogCapture quiet;
        table = App::TopicTable_get_Instance();
    }
    ASSERT_NE(nullptr, table);
    kavrin::List<App::CatalogItem*>* topics = App::TopicTable_GetList(table, 0);
    std::vector<std::string> classes;
    App::FigureTopic* figure = nullptr;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(topics); ++i)
    {
        kavrin::Object* item = &kavrin::list_detail::GetItem(topics, i)->header;
        // The list is not limited to topics, so other catalogue items are passed over and only the
        // topics' class names are compared.
        if (kavrin_object_isinst(item, App_TopicEntry) == nullptr)
            continue;
        classes.push_back(kavrin_class_get_name(kavrin_object_get_class(item)));
        if (kavrin_object_isinst(item, App_FigureTopic) != nullptr)
            figure = reinterpret_cast<App::FigureTopic*>(item);
    }
    // The expected names stand in the order of the topic elements in the catalogue, so this checks
    // both the class chosen for each type and that the order is kept.
    EXPECT_EQ((std::vector<std::string>{"MovieTopic", "ImageTopic", "FigureTopic", "SceneViewTopic", "PartSelectionTopic", "SceneTopic"}), classes);
    ASSERT_NE(nullptr, figure);
    EXPECT_EQ(3, App::FigureTopic_get_FigureCount(figure)) << "the figure count reaches the kind's constructor";
    // The name is put together from the section's id S, the topic's place in it, 3, and its title.
    EXPECT_EQ("S.3 Valves", Utf8(App::CatalogItem_CallGetName(&figure->base.base.base.base.base)));
    // The path uses the id with the language added, as figure pages are stored per language,
    // followed by the file name with its own slash.
    EXPECT_EQ("Catalog/Topics/t3_en/f", Utf8(App::ContentEntry_CallGetResourcePath(&figure->base.base.base)));
    App::TopicTable_ResetForTests();
}

// A part key's description is its group's: the part prefix off, cut at the first separator; a
// name without either stays whole.
TEST_F(AppTopicKinds, APartKeysDescriptionNameIsItsGroup)
{
    // PT_Rib.Left1.Inner loses its prefix, leaving Rib.Left1.Inner, and is cut at the first dot to
    // Rib. The prefix counts only at the very beginning, so XPT_Heart stays whole, and a key that
    // is nothing but the prefix gives an empty name, not null.
    const struct
    {
        const char* key;
        const char* name;
    } cases[] = {{"PT_Lung.LeftLower", "Lung"}, {"PT_Heart", "Heart"}, {"Heart.Aorta", "Heart"}, {"Liver", "Liver"}, {"PT_", ""}, {"", ""},
                 {"PT_Rib.Left1.Inner", "Rib"}, {"XPT_Heart", "XPT_Heart"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.name, Text(App::NameUtil_DescriptionName(kavrin_string_new(c.key)))) << c.key;
}
}
