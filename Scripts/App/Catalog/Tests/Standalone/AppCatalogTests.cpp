// The catalogue in its own process, over stand-in resources and preferences registered under their
// binding texts: entry names, groups and fixed indexes, resource paths through overrides, the two
// walks over a page (which elements start routines, a routine that reads ahead, readers closed),
// the loaders, and opening a topic (the order of its steps, screen views by kind, onboarding).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/Catalog/GuideTextReader.h"
#include "Scripts/App/Catalog/MessageCommand.h"
#include "Scripts/App/Testing/AppTestPreferences.h"
#include "Scripts/App/Catalog/TextRecord.h"
#include "Scripts/App/Catalog/TopicSearch.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/SavedItems/DownloadList.h"
#include "Scripts/App/TopicScreen/TopicIndexList.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Replaces the engine's calls with functions over global maps, runs the catalogue code against
// them and compares what they recorded with fixed texts. A test puts documents into g_Texts and
// preferences into g_Ints or g_Strings, calls the code, and then reads g_Trail, g_Loads,
// g_Messages or the captured log. The replacements are installed by SetUpTestSuite, and SetUp
// clears most of the shared globals before each test. Two further fixtures build on the first one,
// adding a catalogue and then a search index. Since the table and the search are single instances,
// a test has to set its texts and preferences before the first call that builds them.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ResourceRequest);

namespace CatalogTests
{
const char kAssembly[] = "CatalogTests.dll";
using kavrin::String;
using scripttest::Utf8;

// ---- stand-in preferences (AppTestPreferences.h) ----
using AppTestPreferences::g_Ints;
using AppTestPreferences::g_Strings;

// ---- stand-in resources: texts, textures and sprites by path ----
std::map<std::string, std::string> g_Texts;
std::map<std::string, int> g_Textures;    // path -> how many
// StandInLoadAll returns this many sprites, while StandInLoad only asks whether the path is
// listed, so there an entry of any count loads one sprite.
std::map<std::string, int> g_Sprites;
// Filled by StandInLoad for each text asset it makes and read back by StandInAssetText, since the
// asset object itself carries no text here.
std::map<kavrin::Object*, std::string> g_TextOfAsset;
// One "type:path" line for each StandInLoad call, whether or not the path was found.
// StandInLoadAll and StandInLoadAsync add nothing.
std::vector<std::string> g_Loads;
int g_Unloads = 0;
intptr_t g_NextNative = 0x10000;

// Gives each object a native pointer of its own, counted up in steps of 0x100 and never zero. The
// pointer is only a number that leads to no memory, but MessageCommand_Execute sends to an object
// made here, which needs Object_op_Implicit to answer true for it.
kavrin::Object* StandInEngineObject(kavrin::Class* klass)
{
    kavrin::Object* made = kavrin_object_new(klass);
    reinterpret_cast<ZolvaEngine::Object*>(made)->m_CachedPtr = (g_NextNative += 0x100);
    return made;
}

// Null and a type without a class both give an empty text, which matches none of the kinds in
// StandInLoad, so such a request finds nothing.
std::string TypeName(kavrin::corlib::TypeObject* type)
{
    if (type == nullptr)
        return "";
    kavrin::Class* klass = kavrin_class_from_system_type(reinterpret_cast<kavrin::Object*>(type));
    return klass ? kavrin_class_get_name(klass) : "";
}

// The request is recorded before the lookup, so failed loads show in g_Loads too. For the kind
// "Object" the order of the three tests decides: a path listed both in g_Texts and in g_Sprites
// answers with the text.
kavrin::Object* StandInLoad(String* path, kavrin::corlib::TypeObject* type)
{
    const std::string name = Utf8(path), kind = TypeName(type);
    g_Loads.push_back(kind + ":" + name);
    if ((kind == "TextAsset" || kind == "Object") && g_Texts.count(name))
    {
        kavrin::Object* asset = StandInEngineObject(ZolvaEngine_TextAsset);
        g_TextOfAsset[asset] = g_Texts[name];
        return asset;
    }
    if ((kind == "Texture2D" || kind == "Object") && g_Textures.count(name))
        return StandInEngineObject(ZolvaEngine_Texture2D);
    if ((kind == "Sprite" || kind == "Object") && g_Sprites.count(name))
        return StandInEngineObject(ZolvaEngine_Sprite);
    return nullptr;
}
// Ignores the type asked for and answers with sprites. A path that is not listed gives an array of
// length 0, not null; asking count() first keeps the lookup from adding an entry to the map.
kavrin::ArrayOf<ZolvaEngine::Object*>* StandInLoadAll(String* path, kavrin::corlib::TypeObject*)
{
    const std::string name = Utf8(path);
    const int count = g_Sprites.count(name) ? g_Sprites[name] : 0;
    auto* all = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::Object*>*>(kavrin_array_new(ZolvaEngine_Object, count));
    for (int i = 0; i < count; ++i)
        (*all)[i] = reinterpret_cast<ZolvaEngine::Object*>(StandInEngineObject(ZolvaEngine_Sprite));
    return all;
}
// The path and the type are dropped and nothing is recorded, so the request handed back carries no
// asset.
kavrin::Object* StandInLoadAsync(String*, kavrin::corlib::TypeObject*) { return kavrin_object_new(ZolvaEngine_ResourceRequest); }
// An asset that StandInLoad did not make has no entry, and the lookup then adds an empty one, so
// its text is empty.
String* StandInAssetText(kavrin::Object* asset) { return kavrin_string_new(g_TextOfAsset[asset].c_str()); }
// Only the number of calls is kept. Tests compare it before and after a step to see that a text
// was read and released, or that nothing was read at all.
void StandInUnload(kavrin::Object*) { ++g_Unloads; }

// ---- stand-in game objects: found by name, messages recorded ----
std::map<std::string, kavrin::Object*> g_Objects;
// The reverse of g_Objects, which finds an object by name. A test that adds an object has to fill
// both maps, or the object is found but reports an empty name.
std::map<kavrin::Object*, std::string> g_ObjectNames;
std::vector<std::string> g_Messages;
std::string g_DataFolder;
String* StandInDataPath() { return kavrin_string_new(g_DataFolder.c_str()); }
kavrin::Object* StandInFind(String* name)
{
    auto found = g_Objects.find(Utf8(name));
    return found == g_Objects.end() ? nullptr : found->second;
}
String* StandInGetName(kavrin::Object* object) { return kavrin_string_new(g_ObjectNames[object].c_str()); }
// Writes "Heart.Beat(fast) 0": target, method, value and the option as a number. A null value is
// written as "null" and an empty string as "()", so the two can be told apart. The value is read
// as a string without a type check, so only string values may be sent through here.
void StandInSendMessage(kavrin::Object* target, String* method, kavrin::Object* value, int32_t options)
{
    g_Messages.push_back(g_ObjectNames[target] + "." + Utf8(method) + "(" + (value ? Utf8(reinterpret_cast<String*>(value)) : "null") + ") " +
                         std::to_string(options));
}

// ---- a topic kind of the tests ----
std::vector<std::string> g_Trail;
// The overrides of Page answer from these globals at the time of the call, so one assignment
// changes pages that are already made as well.
std::string g_Kind = "Image";
std::string g_Onboarding;
std::string g_Folder;    // empty: the base folder

// The base has to stay the first member, because the helpers cast the object's address straight to
// App::CatalogItem. The nesting goes from TopicEntry through ContentEntry and CatalogEntry to
// CatalogItem, so page->base.base.base is the CatalogEntry that many calls take.
struct Page
{
    App::TopicEntry base;
};

String* Page_get_KindName(Page*) { return kavrin_string_new(g_Kind.c_str()); }
String* Page_get_OnboardingId(Page*) { return kavrin_string_new(g_Onboarding.c_str()); }
String* Page_get_ResourceFolder(Page* self)
{
    // Without an override the base implementation is called directly; going through the
    // overridable call would lead back here.
    return g_Folder.empty() ? App::ContentEntry_get_ResourceFolder(&self->base.base) : kavrin_string_new(g_Folder.c_str());
}
// One routine per element: "<name" at its start, ">name" once resumed. An element named "ahead"
// reads on to the next element start (hiding it from the walk); one named "boom" raises.
kavrin::IEnumerator* Page_HandleElement(Page*, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments)
{
    // Copied before the reader moves. After an "ahead" element the reader stands somewhere else,
    // yet the closing line has to name the element the routine began with.
    const std::string name = Utf8(bcl::XmlReader_get_Name(reader));
    // The argument count is written only when an array was passed. " args 0" therefore means an
    // empty array, and its absence means null.
    g_Trail.push_back("<" + name + (arguments ? " args " + std::to_string(arguments->length) : ""));
    // Raised after the start is recorded and before the first yield, so the trail ends in "<boom"
    // with no ">boom".
    if (name == "boom")
        kavrin_raise_invalid_operation("boom");
    // Passes over text and end tags and stops on the next element or at the end of the document.
    // In "<ahead/>skipped<hidden/><d/>" it stops on hidden, and the walk's next read then goes on
    // to d.
    if (name == "ahead")
        while (bcl::XmlReader_Read(reader) && bcl::XmlReader_get_NodeType(reader) != bcl::XmlNodeType::Element)
        {
        }
    // The single yield separates the two trail lines. The closing line appears only if the caller
    // runs the routine on after its first step, which is how the walk tests see that each routine
    // is finished before the next begins.
    co_yield nullptr;
    g_Trail.push_back(">" + name);
}
void Page_ParseElement(Page*, bcl::XmlReader* reader) { g_Trail.push_back("sync " + Utf8(bcl::XmlReader_get_Name(reader))); }
// Kept so that a test can look at the reader after the walk has ended in an error. SetUp does not
// clear it.
bcl::XmlReader* g_LastReader = nullptr;
// A reader's node type is None until its first Read, so this line shows whether the callback ran
// before the walk began to read.
void Page_Header(bcl::XmlReader* reader)
{
    g_LastReader = reader;
    g_Trail.push_back(std::string("header ") + (bcl::XmlReader_get_NodeType(reader) == bcl::XmlNodeType::None ? "before the first node" : "late"));
}
void Page_Done() { g_Trail.push_back("done"); }
// The asynchronous loaders call back even when they found nothing of their type, with null, and
// the two texts keep those cases apart.
void Page_Texture(ZolvaEngine::Texture2D* texture) { g_Trail.push_back(texture ? "texture" : "no texture"); }
void Page_Sprite(ZolvaEngine::Sprite* sprite) { g_Trail.push_back(sprite ? "sprite" : "no sprite"); }

struct Quiz
{
    App::ScoredEntry base;
};

// The segment record of the guide texts: three texts in constructor order.
struct Segment
{
    // This class has no base struct to bring the object header, so it begins with the header
    // itself.
    kavrin::Object header;
    kavrin::String* first;
    kavrin::String* second;
    kavrin::String* third;
};
void Segment_ctor(Segment* self, String* first, String* second, String* third)
{
    self->first = first;
    self->second = second;
    self->third = third;
}

// The figure kind of the tests: its constructor takes the figure count last, as text.
struct Figure
{
    Page base;
    kavrin::String* figures;
};
// The base constructor runs first and takes everything but the last argument. The figure count is
// kept as the text it came in, so "3" is compared as text later.
void Figure_ctor(Figure* self, String* id, String* title, String* section, int32_t number, String* topicId, String* file, String* figures)
{
    App::TopicEntry_ctor(&self->base.base, id, title, section, number, topicId, file);
    self->figures = figures;
}

// The list-1 filler: a fixed index.
struct Filler
{
    App::CatalogItem base;
};
void Filler_ctor(Filler* self) { App::CatalogItem_ctor(&self->base, kavrin_string_empty()); }
// The greatest int32_t, whatever is assigned, because the setter drops its value. The padding test
// uses it to recognise a filler by its index.
int32_t Filler_get_Index(Filler*) { return 2147483647; }
void Filler_set_Index(Filler*, int32_t) {}
// Read by the override alone. A test can set the entry's own value to the opposite and so see
// which of the two the caller asked.
bool g_EndsChapterOverride = false;
bool Quiz_get_EndsChapter(Quiz*) { return g_EndsChapterOverride; }
}

using namespace CatalogTests;

// The static methods are listed along with the overrides because the fixture's Static helper looks
// them up by name in this class to make delegates. No constructor is listed: NewPage runs the base
// constructor on the object itself.
KAVRIN_BEGIN_CLASS(CatalogTests_Page, CatalogTests::Page, CatalogTests::kAssembly, "public class CatalogTests.Page : App.TopicEntry")
    KAVRIN_METHOD(Page_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(Page_get_OnboardingId, "public override get_OnboardingId()")
    KAVRIN_METHOD(Page_get_ResourceFolder, "public override get_ResourceFolder()")
    KAVRIN_METHOD(Page_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(Page_ParseElement, "public override ParseElement(reader)")
    KAVRIN_METHOD(Page_Header, "public static Header(reader)")
    KAVRIN_METHOD(Page_Done, "public static Done()")
    KAVRIN_METHOD(Page_Texture, "public static Texture(texture)")
    KAVRIN_METHOD(Page_Sprite, "public static Sprite(sprite)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(CatalogTests_Figure, CatalogTests::Figure, CatalogTests::kAssembly, "public class CatalogTests.Figure : CatalogTests.Page")
    KAVRIN_FIELD(figures, "public")
    KAVRIN_METHOD(Figure_ctor, "public .ctor(id, title, section, number, topicId, file, figures)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(CatalogTests_Filler, CatalogTests::Filler, CatalogTests::kAssembly, "public class CatalogTests.Filler : App.CatalogItem")
    KAVRIN_METHOD(Filler_ctor, "public .ctor()")
    KAVRIN_METHOD(Filler_get_Index, "public override get_Index()")
    KAVRIN_METHOD(Filler_set_Index, "public override set_Index(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(CatalogTests_Segment, CatalogTests::Segment, CatalogTests::kAssembly, "public class CatalogTests.Segment")
    KAVRIN_FIELD(first, "public")
    KAVRIN_FIELD(second, "public")
    KAVRIN_FIELD(third, "public")
    KAVRIN_METHOD(Segment_ctor, "public .ctor(first, second, third)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(CatalogTests_Quiz, CatalogTests::Quiz, CatalogTests::kAssembly, "public class CatalogTests.Quiz : App.ScoredEntry")
    KAVRIN_METHOD(Quiz_get_EndsChapter, "public override get_EndsChapter()")
KAVRIN_END_CLASS()

namespace CatalogTests
{
String* S(const char* text) { return kavrin_string_new(text); }

// Steps: the hooks of opening a topic record themselves in the trail.
void HookSetTopic(App::TopicEntry*) { g_Trail.push_back("set topic"); }
void HookLayout() { g_Trail.push_back("layout"); }
void HookOnboarding(String* id) { g_Trail.push_back("onboarding " + Utf8(id)); }
void HookProgress(App::TopicEntry*) { g_Trail.push_back("progress"); }
void HookScreen(String* screen) { g_Trail.push_back("screen " + Utf8(screen)); }
void HookToggle(App::CatalogEntry* entry) { g_Trail.push_back("toggle " + Utf8(App::CatalogItem_CallGetName(&entry->base))); }
// Runs nothing and hands the routine back as if it were the started coroutine. A caller that
// yields the result therefore yields the routine itself.
kavrin::Object* HookStart(kavrin::IEnumerator* routine) { return &routine->header; }

// The two later fixtures inherit SetUpTestSuite, and the test framework calls it once for each
// suite. When all three run in one process, the start of scripting and the registrations are
// repeated and have to bear it.
class AppCatalog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly);
        // A failed assertion leaves the function at once, so after a faulty start none of the
        // replacements below is installed.
        ASSERT_EQ(0, kavrin_startup_error_count());
        AppTestPreferences::Install();
        // Each key is the binding's text without its parameter list. The one for SendMessage
        // answers the binding that MessageCommand.cpp declares with its full parameter types.
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &StandInLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::LoadAll", &StandInLoadAll);
        kavrin::AddInternalCall("ZolvaEngine.Resources::LoadAsyncInternal", &StandInLoadAsync);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &StandInUnload);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &StandInAssetText);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::Find", &StandInFind);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::SendMessage", &StandInSendMessage);
        kavrin::AddInternalCall("ZolvaEngine.Object::GetName", &StandInGetName);
        kavrin::AddInternalCall("ZolvaEngine.Application::get_persistentDataPath", &StandInDataPath);
    }

    // The maps of game objects, the messages, the last reader and the data folder are not cleared
    // here. A test that uses one of them sets it first.
    void SetUp() override
    {
        App::CatalogEntry_ResetForTests();
        App::InputLock_ResetForTests();
        App::TopicEntryHooks hooks;
        hooks.setTopic = HookSetTopic;
        hooks.layoutSlidePanel = HookLayout;
        hooks.openOnboarding = HookOnboarding;
        hooks.logTopicProgress = HookProgress;
        hooks.logScreen = HookScreen;
        hooks.toggleDownload = HookToggle;
        hooks.startCoroutine = HookStart;
        App::TopicEntry_SetHooks(hooks);
        g_Strings.clear();
        g_Ints.clear();
        g_Texts.clear();
        g_Textures.clear();
        g_Sprites.clear();
        g_TextOfAsset.clear();
        g_Loads.clear();
        g_Unloads = 0;
        g_Trail.clear();
        g_Kind = "Image";
        g_Onboarding.clear();
        g_Folder.clear();
        g_EndsChapterOverride = false;
    }

    void TearDown() override
    {
        App::CatalogEntry_ResetForTests();
        App::InputLock_ResetForTests();
    }

    // The id is passed twice, as the entry's id and as its topic id. The constructor is called by
    // hand because making the object does not run it, and the page has no text until a test stores
    // one under its path.
    static Page* NewPage(const char* id, const char* title, const char* section, int32_t number, const char* file)
    {
        auto* page = reinterpret_cast<Page*>(kavrin_object_new(CatalogTests_Page));
        App::TopicEntry_ctor(&page->base, S(id), S(title), S(section), number, S(id), S(file));
        return page;
    }
    // Takes any catalogue object, since each begins with a CatalogItem, and asks through the
    // overridable call so that an override's answer is the one compared.
    static std::string Name(void* item) { return Utf8(App::CatalogItem_CallGetName(reinterpret_cast<App::CatalogItem*>(item))); }
    // Tests use this as the key into g_Texts, g_Textures and g_Sprites. It follows g_Folder, so
    // the folder has to be set before the path is taken.
    static std::string Path(Page* page) { return Utf8(App::ContentEntry_CallGetResourcePath(&page->base.base)); }
    // Joins the steps with " | ", so a whole run is compared as one text. An empty result means
    // that no step was recorded.
    static std::string Trail()
    {
        std::string all;
        for (const std::string& step : g_Trail)
            all += (all.empty() ? "" : " | ") + step;
        return all;
    }
    // The delegate has no target because the methods of Page it wraps are static, and the -1
    // leaves the parameter count open, so one helper serves all the callback types.
    static kavrin::corlib::Delegate* Static(const char* method, kavrin::Class* delegateClass)
    {
        return reinterpret_cast<kavrin::corlib::Delegate*>(
            kavrin_delegate_new(delegateClass, nullptr, kavrin_class_get_method_from_name(CatalogTests_Page, method, -1)));
    }
};

// ---- names, groups and indexes ----

TEST_F(AppCatalog, ATopicsGroupIsItsSectionAndNumberAndItsNameAddsTheTitle)
{
    Page* page = NewPage("t7", "Heart", "S", 3, "/page");
    App::CatalogEntry* entry = &page->base.base.base;
    EXPECT_EQ(std::string("S") + App::kCatalogPositionSeparator + "3", Utf8(App::CatalogEntry_CallGetGroup(entry)));
    EXPECT_EQ(std::string("S") + App::kCatalogPositionSeparator + "3" + App::kCatalogNameSeparator + "Heart", Name(page));
    EXPECT_EQ("t7", Utf8(App::ContentEntry_get_Id(&page->base.base)));
    EXPECT_EQ("t7", Utf8(App::CatalogEntry_get_TopicId(entry)));
    EXPECT_EQ("/page", Utf8(App::CatalogEntry_CallGetFileName(entry)));
    // The value before a table has set it. The table tests see -1 for a section's last topic when
    // the section has no scored entry, so the two mean different things.
    EXPECT_EQ(-2, App::TopicEntry_get_FirstScoredIndex(&page->base));
    EXPECT_FALSE(App::TopicEntry_get_IsFirstOfSection(&page->base));
    EXPECT_EQ(App::kCatalogNoIcon, App::CatalogEntry_CallGetIconIndex(entry));

    // A new local name keeps the group.
    App::CatalogEntry_SetLocalName(entry, S("Herz"));
    EXPECT_EQ(std::string("S") + App::kCatalogPositionSeparator + "3" + App::kCatalogNameSeparator + "Herz", Name(page));
    // A topic keeps the index it is given, unlike the headings of the next test.
    App::CatalogItem_CallSetIndex(&entry->base, 12);
    EXPECT_EQ(12, App::CatalogItem_CallGetIndex(&entry->base));
}

TEST_F(AppCatalog, HeadingsKeepTheirFixedIndexAndMarkersKeepWhatIsAssigned)
{
    App::TopicSection* section = App::TopicSection_New(S("Chapter A"), false);
    // The assignment is accepted without an error but has no effect: the index stays at -1.
    App::CatalogItem_CallSetIndex(&section->base, 5);
    EXPECT_EQ(-1, App::CatalogItem_CallGetIndex(&section->base));
    EXPECT_FALSE(App::TopicSection_get_IsSection(section));

    // The marker takes the name and the section flag from its source but holds an index of its
    // own, first 4 and then 9.
    App::ChapterMarker* marker = App::ChapterMarker_NewFrom(4, section);
    EXPECT_EQ(4, App::CatalogItem_CallGetIndex(&marker->base.base));
    EXPECT_EQ("Chapter A", Name(marker));
    EXPECT_FALSE(App::TopicSection_get_IsSection(&marker->base));
    App::CatalogItem_CallSetIndex(&marker->base.base, 9);
    EXPECT_EQ(9, App::CatalogItem_CallGetIndex(&marker->base.base));
    EXPECT_EQ(-1, App::CatalogItem_CallGetIndex(&section->base)) << "the source is not touched";

    auto* direct = reinterpret_cast<App::ChapterMarker*>(kavrin_object_new(App_ChapterMarker));
    App::ChapterMarker_ctor(direct, 2, S("A1 Blood"), true);
    EXPECT_EQ(2, App::CatalogItem_CallGetIndex(&direct->base.base));
    EXPECT_TRUE(App::TopicSection_get_IsSection(&direct->base));
}

TEST_F(AppCatalog, ScoredEntriesReadTheirSavedScoreAndWriteItTruncated)
{
    g_Ints[std::string(App::kScoredEntryKeyPrefix) + "q1"] = 7;
    auto* quiz = reinterpret_cast<Quiz*>(kavrin_object_new(CatalogTests_Quiz));
    App::ScoredEntry_ctorFromText(&quiz->base, S("Quiz"), S("A1"), S("a"), S("q1"), S("/quiz"), S("q1"), S("12"));
    EXPECT_EQ(std::string("A1") + App::kCatalogPositionSeparator + "a" + App::kCatalogNameSeparator + "Quiz", Name(quiz));
    EXPECT_FLOAT_EQ(12.0f, App::ScoredEntry_get_MaxScore(&quiz->base));
    EXPECT_FLOAT_EQ(7.0f, App::ScoredEntry_get_Score(&quiz->base));
    // The value in memory keeps its fraction while the stored one is an integer: 9.75 is saved as
    // 9, where rounding would give 10.
    App::ScoredEntry_set_Score(&quiz->base, 9.75f);
    EXPECT_FLOAT_EQ(9.75f, App::ScoredEntry_get_Score(&quiz->base));
    EXPECT_EQ(9, g_Ints[std::string(App::kScoredEntryKeyPrefix) + "q1"]);

    // HasNext asks the override.
    App::ScoredEntry_set_EndsChapter(&quiz->base, false);
    // The entry's own value is false at this point and the override says true. HasNext answers
    // false, which it could not do from the entry's own value.
    g_EndsChapterOverride = true;
    EXPECT_FALSE(App::ScoredEntry_get_HasNext(&quiz->base));
    g_EndsChapterOverride = false;
    EXPECT_TRUE(App::ScoredEntry_get_HasNext(&quiz->base));

    // An entry with no text for the greatest score and nothing saved starts at zero for both
    // instead of raising.
    auto* absent = reinterpret_cast<Quiz*>(kavrin_object_new(CatalogTests_Quiz));
    App::ScoredEntry_ctorFromText(&absent->base, S("Quiz"), S("A1"), S("b"), S("q2"), S("/quiz"), S("q2"), nullptr);
    EXPECT_FLOAT_EQ(0.0f, App::ScoredEntry_get_MaxScore(&absent->base));
    EXPECT_FLOAT_EQ(0.0f, App::ScoredEntry_get_Score(&absent->base));
}

// ---- resources ----

TEST_F(AppCatalog, TheResourcePathJoinsPrefixFolderAndFileAndFollowsAnOverriddenFolder)
{
    Page* page = NewPage("t1", "Heart", "S", 1, "/page");
    // No separator is added between the folder and the file: the slash comes from the file name
    // "/page". With the override in place the id no longer plays a part, and only the prefix and
    // the file name are put around the folder.
    EXPECT_EQ(std::string(App::kContentPathPrefix) + App::kContentFolderPrefix + "t1/page", Path(page));
    g_Folder = "Topics/t1_de";
    EXPECT_EQ(std::string(App::kContentPathPrefix) + "Topics/t1_de/page", Path(page));

    // TryGetText loads through the overridden path, copies the text and unloads the asset.
    g_Texts[Path(page)] = "<root/>";
    String* text = nullptr;
    EXPECT_TRUE(App::ContentEntry_CallTryGetText(&page->base.base, text));
    EXPECT_EQ("<root/>", Utf8(text));
    EXPECT_EQ(1, g_Unloads);
    g_Folder = "Topics/elsewhere";
    // The failed call overwrites the "<root/>" left from the call before, so a caller cannot go on
    // with an old text. No asset was loaded, and the unload count therefore stays at 1.
    EXPECT_FALSE(App::ContentEntry_CallTryGetText(&page->base.base, text));
    EXPECT_EQ("", Utf8(text));
    EXPECT_NE(nullptr, text) << "empty, not null";
    EXPECT_EQ(1, g_Unloads);
}

TEST_F(AppCatalog, LoadersAnswerByTypeAndAMissingSpriteIsAnIndexError)
{
    Page* page = NewPage("t1", "Heart", "S", 1, "/page");
    App::CatalogEntry* entry = &page->base.base.base;
    EXPECT_EQ(nullptr, App::CatalogEntry_CallGetThumbnail(entry));
    // The same lack of an asset is answered in two ways: the thumbnail is null and the sprite
    // raises, so a caller of the sprite loader has to know that the path exists.
    EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([&] { App::CatalogEntry_CallGetSprite(entry); }));
    g_Textures[Path(page)] = 1;
    g_Sprites[Path(page)] = 2;
    EXPECT_NE(nullptr, App::CatalogEntry_CallGetThumbnail(entry));
    EXPECT_NE(nullptr, App::CatalogEntry_CallGetSprite(entry));

    // The asynchronous loaders hand over only an asset of exactly their type. With a text, a
    // texture and a sprite at one path, the untyped thumbnail request finds the text first.
    g_Textures.clear();
    g_Texts[Path(page)] = "<root/>";
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallLoadThumbnailAsync(entry, reinterpret_cast<App::TextureCallback*>(Static("Texture", App_TextureCallback))));
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallLoadSpriteAsync(entry, reinterpret_cast<App::SpriteCallback*>(Static("Sprite", App_SpriteCallback))));
    g_Texts.clear();
    g_Textures[Path(page)] = 1;
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallLoadThumbnailAsync(entry, reinterpret_cast<App::TextureCallback*>(Static("Texture", App_TextureCallback))));
    g_Sprites.clear();
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallLoadSpriteAsync(entry, reinterpret_cast<App::SpriteCallback*>(Static("Sprite", App_SpriteCallback))));
    // Without a callback the request still runs.
    EXPECT_EQ(1, scripttest::RunRoutineToEnd(App::CatalogEntry_CallLoadSpriteAsync(entry, nullptr)));
    // Five requests leave four lines, since the one without a callback records nothing. In order:
    // a text and a sprite at the path give the thumbnail nothing but the sprite loader its sprite;
    // once a texture replaces the text the thumbnail is found; with the sprites gone the last
    // callback gets null.
    EXPECT_EQ("no texture | sprite | texture | no sprite", Trail());
}

// ---- the walks ----

TEST_F(AppCatalog, TheCoroutineWalkRunsOneRoutinePerElementToItsEndBeforeReadingOn)
{
    Page* page = NewPage("t1", "Heart", "S", 1, "/page");
    // Holds a comment, bare text, a nested element and text after "ahead", so that the expected
    // line shows elements alone reaching the handler, c right after its parent b, and hidden
    // passed over.
    g_Texts[Path(page)] = "<page><a/><!--note-->text<b><c/></b><ahead/>skipped<hidden/><d/></page>";
    // Two entries, so that " args 2" on every element shows the array going on to each routine.
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 2));
    scripttest::RunRoutineToEnd(App::ContentEntry_CallParse(&page->base.base, reinterpret_cast<App::XmlReaderHandler*>(Static("Header", App_XmlReaderHandler)), args));
    // The header callback sees the reader before its first node; the element read ahead is hidden.
    EXPECT_EQ("header before the first node | <page args 2 | >page | <a args 2 | >a | <b args 2 | >b | <c args 2 | >c | <ahead args 2 | >ahead | <d args 2 | >d", Trail());
    EXPECT_EQ(1, g_Unloads);

    // ParseAll: no header, an empty argument array.
    g_Trail.clear();
    scripttest::RunRoutineToEnd(App::TopicEntry_CallParseAll(&page->base));
    // The same order without the header line. " args 0" shows that the handlers get an array of
    // length 0 and not null.
    EXPECT_EQ("<page args 0 | >page | <a args 0 | >a | <b args 0 | >b | <c args 0 | >c | <ahead args 0 | >ahead | <d args 0 | >d", Trail());
}

TEST_F(AppCatalog, AMissingPageWalksNothingAndAThrowingRoutinePassesItsErrorOn)
{
    Page* page = NewPage("t1", "Heart", "S", 1, "/page");
    // Zero steps: a page without a text ends the routine before it yields once, and the
    // synchronous walk that follows records nothing either.
    EXPECT_EQ(0, scripttest::RunRoutineToEnd(App::TopicEntry_CallParseAll(&page->base)));
    App::TopicEntry_CallParseSync(&page->base);
    EXPECT_EQ("", Trail());

    g_Texts[Path(page)] = "<page><a/><boom/><never/></page>";
    // Cleared here because SetUp leaves it alone, so the later check for null shows that the
    // header callback of this very walk ran.
    g_LastReader = nullptr;
    auto* header = reinterpret_cast<App::XmlReaderHandler*>(Static("Header", App_XmlReaderHandler));
    // The null argument array is the reason why the lines below carry no " args".
    EXPECT_EQ("System.InvalidOperationException", scripttest::RaisedClassName([&] { scripttest::RunRoutineToEnd(App::ContentEntry_CallParse(&page->base.base, header, nullptr)); }));
    EXPECT_EQ("header before the first node | <page | >page | <a | >a | <boom", Trail());
    ASSERT_NE(nullptr, g_LastReader);
    EXPECT_EQ(4, g_LastReader->_state) << "the reader is closed before the error goes on";
}

TEST_F(AppCatalog, TheSynchronousWalkCallsTheOverrideOnEveryElementInDocumentOrder)
{
    Page* page = NewPage("t1", "Heart", "S", 1, "/page");
    g_Texts[Path(page)] = "<root><a/>text<b><c/></b></root>";
    App::TopicEntry_CallParseSync(&page->base);
    EXPECT_EQ("sync root | sync a | sync b | sync c", Trail());
    // The base implementation, called directly, does the same.
    g_Trail.clear();
    // Skips the overridable call for the walk itself, yet the elements still reach
    // Page_ParseElement, so the base walk has to make its own calls through the override.
    App::TopicEntry_ParseSync(&page->base);
    EXPECT_EQ("sync root | sync a | sync b | sync c", Trail());
}

// ---- opening ----

TEST_F(AppCatalog, OpeningATopicLocksInputAndRunsItsStepsInOrder)
{
    Page* page = NewPage("t1", "Heart", "S", 1, "/page");
    g_Texts[Path(page)] = "<a/>";
    g_Onboarding = "intro";
    // Set to true first, so that the false seen after one step can only come from the opening.
    App::InputLock_set_InputAllowed(true);
    kavrin::IEnumerator* open = App::CatalogEntry_CallOpen(&page->base.base.base,
                                                             reinterpret_cast<ZolvaEngine::Events::EventCallback*>(Static("Done", ZolvaEngine_Events_EventCallback)));
    // MoveNext is invoked by hand to stop after the first step, where input is already locked and
    // the use counted but no hook has run. RunRoutineToEnd then goes on with the same enumerator
    // from there.
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(kavrin_object_get_class(&open->header), "MoveNext", 0);
    ASSERT_TRUE(scripttest::Invoke<bool>(moveNext, open));
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    EXPECT_EQ("", Trail()) << "nothing shown before the first frame";
    EXPECT_EQ(1, g_Ints[App::kRateReviewUsesKey]) << "a use counted";
    scripttest::RunRoutineToEnd(open);
    // The page is walked twice: once by routine before the callback "done", and once synchronously
    // after the slide panel is laid out. The onboarding comes last, when both walks are over.
    EXPECT_EQ("set topic | progress | screen " + std::string(App::kTopicScreenArticle) + " | <a args 0 | >a | done | layout | sync a | onboarding intro", Trail());
}

TEST_F(AppCatalog, TheScreenViewFollowsTheKindAndNoOnboardingIdShowsNone)
{
    struct Case
    {
        const char* kind;
        const char* screen;    // nullptr: none
    };
    const Case cases[] = {
        {App::kTopicKindMovie, App::kTopicScreenMovie},
        {App::kTopicKindSceneCommand, App::kTopicScreenScene},
        {App::kTopicKindSceneView, App::kTopicScreenScene},
        {App::kTopicKindImage, App::kTopicScreenArticle},
        {"Figure", nullptr},
        {"image", nullptr},    // exact text
    };
    // None of these pages has a text and no callback is passed, so neither walk nor "done" adds a
    // line, and the screen is the only part that changes with the kind.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        g_Trail.clear();
        g_Kind = c.kind;
        Page* page = NewPage("t1", "Heart", "S", 1, "/page");
        scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&page->base.base.base, nullptr));
        EXPECT_EQ(std::string("set topic | progress | ") + (c.screen ? std::string("screen ") + c.screen + " | " : "") + "layout", Trail());
    }
}

TEST_F(AppCatalog, ToggleDownloadHandsTheEntryToTheCollection)
{
    Page* page = NewPage("t1", "Heart", "S", 1, "/page");
    App::TopicEntry_ToggleDownload(&page->base);
    // The hook is called with the entry itself, which can still be asked for its full name, group
    // and title included.
    EXPECT_EQ("toggle " + Name(page), Trail());
}

// ---- the topic table ----

kavrin::Class* TableKind(const char* kind)
{
    // The table asks with names of its own and not with the type written in the catalogue: type
    // "figure" arrives as "FigureTopic". Any name not listed here gets the plain Page.
    const std::string name = kind;
    if (name == "FigureTopic")
        return CatalogTests_Figure;
    if (name == "ChoiceQuiz" || name == "TapQuiz")
        return CatalogTests_Quiz;
    return CatalogTests_Page;
}
kavrin::Class* TableFiller() { return CatalogTests_Filler; }
// Filled through the two hooks in the order in which the table reports its chapters.
std::vector<std::string> g_ChapterEntries, g_ChapterTitles;
// Holds -1 until the hook is called, so a count of 0 that was reported differs from none reported.
int32_t g_SavedCount = -1;
void TableChapterEntry(App::ChapterMarker* marker) { g_ChapterEntries.push_back(Utf8(App::CatalogItem_CallGetName(&marker->base.base))); }
void TableChapterTitle(String* title) { g_ChapterTitles.push_back(Utf8(title)); }
String* TableEntryKey(String* id) { return kavrin_string_new(("entry." + Utf8(id)).c_str()); }
void TableSavedCount(int32_t count) { g_SavedCount = count; }
// Only the padding test changes this. The height divided by the row height gives the number of
// rows on the screen; the width stays fixed.
float g_CanvasHeight = 1000.0f;
ZolvaEngine::Vector2 TableCanvas() { return {600.0f, g_CanvasHeight}; }

// Chapter A: section A1 (t1, t2, quiz q1), section A2 (t3); chapter B: section B1 (figure t4).
constexpr const char kTableCatalogue[] =
    "<catalog>"
    "<chapter id=\"A\" title_en=\"Blood\" title_de=\"Blut\">"
    "<section id=\"A1\" title_en=\"Cells\" title_de=\"Zellen\">"
    "<topic type=\"image\" id=\"t1\" title_en=\"Red\" title_de=\"Rot\" file=\"/p1\"/>"
    "<topic type=\"nothing\" id=\"tx\" title_en=\"Odd\" file=\"/px\"/>"
    "<topic type=\"movie\" id=\"t2\" title_en=\"White\" title_de=\"Weiss\" file=\"/p2\"/>"
    "<quiz type=\"choice\" id=\"q1\" title_en=\"Test\" title_de=\"Probe\" file=\"/q1\" score=\"8\"/>"
    "</section>"
    "<section id=\"A2\" title_en=\"Plasma\" title_de=\"Plasma\"><topic type=\"scene\" id=\"t3\" title_en=\"Salt\" title_de=\"Salz\" file=\"/p3\"/></section>"
    "</chapter>"
    "<chapter id=\"B\" title_en=\"Bone\" title_de=\"Knochen\">"
    "<section id=\"B1\" title_en=\"Skull\" title_de=\"Schaedel\"><topic type=\"figure\" id=\"t4\" title_en=\"Jaw\" title_de=\"Kiefer\" file=\"/p4\" figures=\"3\"/></section>"
    "</chapter>"
    "</catalog>";

class AppTopicTable : public AppCatalog
{
protected:
    void SetUp() override
    {
        // Has to run first, because it clears g_Strings and g_Texts, to which the lines below add
        // the language and the catalogue.
        AppCatalog::SetUp();
        App::TopicTable_ResetForTests();
        App::Localizer_ResetForTests();
        // Stored before any table exists, so that the table takes its titles from title_en.
        g_Strings[App::kLocalizerLanguageKey] = "en";
        App::TopicTableHooks hooks;
        hooks.kindClass = TableKind;
        hooks.placeholderClass = TableFiller;
        hooks.addChapterEntry = TableChapterEntry;
        hooks.addChapterTitle = TableChapterTitle;
        hooks.entryKey = TableEntryKey;
        hooks.setSavedCount = TableSavedCount;
        hooks.canvasSize = TableCanvas;
        App::TopicTable_SetHooks(hooks);
        g_ChapterEntries.clear();
        g_ChapterTitles.clear();
        g_SavedCount = -1;
        g_CanvasHeight = 1000.0f;
        // Only stored here, not read: the table is built by the first call for its instance. A
        // test can still replace this text, the maps or the preferences until then.
        g_Texts[App::kTopicTableResource] = kTableCatalogue;
    }
    void TearDown() override
    {
        App::TopicTable_ResetForTests();
        App::Localizer_ResetForTests();
        AppCatalog::TearDown();
    }
    // The first call builds the table and later ones return the same object until it is reset. The
    // log written during the build is captured here and gone on return, so a test that checks
    // those lines asks for the instance itself.
    static App::TopicTable* Table()
    {
        LogCapture quiet;    // the language's texts and data are not part of these tests
        return App::TopicTable_get_Instance();
    }
    static std::string Names(App::TopicTable* table, int32_t list)
    {
        std::string all;
        kavrin::List<App::CatalogItem*>* items = App::TopicTable_GetList(table, list);
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(items); ++i)
            all += (i ? "|" : "") + Name(kavrin::list_detail::GetItem(items, i));
        return all;
    }
    static App::CatalogItem* At(App::TopicTable* table, int32_t list, int32_t row)
    {
        return kavrin::list_detail::GetItem(App::TopicTable_GetList(table, list), row);
    }
    // A plain cast with no type check, so the row has to hold a topic. In the shared catalogue
    // these are rows 1, 2, 4 and 6; the rest of list 0 are headings.
    static App::TopicEntry* TopicAt(App::TopicTable* table, int32_t row) { return reinterpret_cast<App::TopicEntry*>(At(table, 0, row)); }
};

// Rows of list 0: A1 at 0, t1 at 1, t2 at 2, A2 at 3, t3 at 4, B1 at 5 and t4 at 6. Rows of list
// 1: chapter A at 0, the quiz at 1 and chapter B at 2. The entries are numbered by these rows,
// while a chapter marker holds a row of list 0, which is why the marker in row 2 answers 5.
TEST_F(AppTopicTable, TheCatalogueFillsBothListsWithNumberedEntriesAndHeadings)
{
    App::TopicTable* table = Table();
    // Unknown types add nothing and take no running number: t2 is the second topic of A1.
    EXPECT_EQ("A1 Cells|A1.1 Red|A1.2 White|A2 Plasma|A2.1 Salt|B1 Skull|B1.1 Jaw", Names(table, 0));
    EXPECT_EQ("Blood|A1.a Test|Bone", Names(table, 1));
    EXPECT_EQ(0, App::CatalogItem_CallGetIndex(At(table, 1, 0))) << "marker A: list 0 was empty";
    EXPECT_EQ(5, App::CatalogItem_CallGetIndex(At(table, 1, 2))) << "marker B: where chapter B begins in list 0";
    EXPECT_EQ(1, App::CatalogItem_CallGetIndex(At(table, 1, 1)));
    EXPECT_EQ(4, App::CatalogItem_CallGetIndex(At(table, 0, 4)));
    EXPECT_EQ((std::vector<std::string>{"Blood", "Bone"}), g_ChapterEntries);
    EXPECT_EQ((std::vector<std::string>{"Blood", "Bone"}), g_ChapterTitles);
    EXPECT_EQ(kavrin_object_get_class(&At(table, 0, 6)->header), CatalogTests_Figure);
    EXPECT_EQ("3", Utf8(reinterpret_cast<Figure*>(At(table, 0, 6))->figures));

    // One value for each row of list 0. Row 0 is never looked at, the entries for the headings in
    // rows 3 and 5 only fill the places, and the type check inside the loop keeps the cast in
    // TopicAt from meeting a heading.
    const bool firsts[] = {false, true, false, false, true, false, true};
    for (int32_t row = 1; row < 7; ++row)
    {
        if (kavrin_object_isinst(&At(table, 0, row)->header, App_TopicEntry))
        {
            EXPECT_EQ(firsts[row], App::TopicEntry_get_IsFirstOfSection(TopicAt(table, row))) << row;
        }
    }
    // The section's last topic holds where its first scored entry is in list 1.
    EXPECT_EQ(-2, App::TopicEntry_get_FirstScoredIndex(TopicAt(table, 1)));
    // t2 closes A1, whose quiz stands in row 1 of list 1. t1 is not the last of its section and
    // keeps -2, and the sections of t3 and t4 have no scored entry, which gives -1.
    EXPECT_EQ(1, App::TopicEntry_get_FirstScoredIndex(TopicAt(table, 2)));
    EXPECT_EQ(-1, App::TopicEntry_get_FirstScoredIndex(TopicAt(table, 4)));
    EXPECT_EQ(-1, App::TopicEntry_get_FirstScoredIndex(TopicAt(table, 6)));
    auto* quiz = reinterpret_cast<App::ScoredEntry*>(At(table, 1, 1));
    // The quiz is the last scored entry of chapter A, so there is nothing to go on to inside the
    // chapter.
    EXPECT_TRUE(App::ScoredEntry_get_EndsChapter(quiz));
    EXPECT_FLOAT_EQ(8.0f, App::ScoredEntry_get_MaxScore(quiz));
}

TEST_F(AppTopicTable, PositionsAndTheirQueries)
{
    App::TopicTable* table = Table();
    ASSERT_EQ(2, App::TopicTable_get_ChapterCount(table));
    ASSERT_EQ(3, App::TopicTable_get_SectionCount(table));
    // The fix-up: A1 and B1 point at their chapter's marker, A2 keeps its own row.
    EXPECT_EQ(0, App::TopicTable_GetSectionRow(table, 1, 0));
    // List 1 held two items, the marker of A and the quiz, when A2 began, so A2 has row 2, which
    // the marker of B then took. A1 would have had row 1 and B1 row 3; both are moved back by one
    // to the marker above them.
    EXPECT_EQ(2, App::TopicTable_GetSectionRow(table, 1, 1));
    EXPECT_EQ(2, App::TopicTable_GetSectionRow(table, 1, 2));
    EXPECT_EQ(3, App::TopicTable_GetSectionRow(table, 0, 1));
    EXPECT_EQ(5, App::TopicTable_GetChapterStart(table, 0, 1));
    EXPECT_EQ(2, App::TopicTable_GetFirstSection(table, 1));
    // The label counts sections from 1 across the whole table: chapter A has the first and second.
    // A chapter with one section still shows both ends, here 3 and 3.
    EXPECT_EQ(std::string("1") + App::kTopicTableRangeSeparator + "2" + App::kTopicTableRangeSuffix, Utf8(App::TopicTable_GetSectionRangeLabel(table, 0)));
    EXPECT_EQ(std::string("3") + App::kTopicTableRangeSeparator + "3" + App::kTopicTableRangeSuffix, Utf8(App::TopicTable_GetSectionRangeLabel(table, 1)));
    EXPECT_EQ("A2 Plasma", Name(App::TopicTable_GetSection(table, 1)));
    EXPECT_EQ("Bone", Name(App::TopicTable_GetChapter(table, 1)));
    kavrin::List<App::TopicSection*>* sections = App::TopicTable_GetChapterSections(table, 0);
    ASSERT_EQ(2, kavrin::list_detail::GetCount(sections));
    EXPECT_EQ("A2 Plasma", Name(kavrin::list_detail::GetItem(sections, 1)));
    // Chapters are looked up by the id in the catalogue and not by title; an unknown id gives -1
    // and raises nothing.
    EXPECT_EQ(1, App::TopicTable_IndexOfChapter(table, S("B")));
    EXPECT_EQ(-1, App::TopicTable_IndexOfChapter(table, S("C")));
    EXPECT_EQ(std::string(App::kTopicTableChapterKeyPrefix) + "B", Utf8(App::TopicTable_GetChapterKey(table, 1)));
    EXPECT_EQ(&At(table, 0, 4)->header, &App::TopicTable_FindInList(table, 0, S("t3"), CatalogTests_Page)->base.base.header);
    EXPECT_EQ(nullptr, App::TopicTable_FindInList(table, 0, S("t3"), CatalogTests_Figure)) << "of another type";
    // The count itself is the first number past the end. List 2, on the other hand, exists and is
    // merely empty, because nothing in this catalogue goes into it.
    EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([&] { App::TopicTable_GetList(table, App::kCatalogListCount); }));
    EXPECT_EQ(0, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, 2)));

    // Chapter and place among the chapter's topics: t3 is A's third topic, t4 B's first.
    struct Case
    {
        int32_t row, chapter, position;
    };
    // The place runs on through the sections of a chapter and leaves the headings out: t3 stands
    // in row 4 and is the first of A2, but comes after t1 and t2 and so has place 2.
    for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 1}, Case{4, 0, 2}, Case{6, 1, 0}})
    {
        auto* entry = reinterpret_cast<App::CatalogEntry*>(At(table, 0, c.row));
        EXPECT_EQ(c.chapter, App::TopicTable_GetChapterOfItem(table, entry)) << c.row;
        EXPECT_EQ(c.position, App::TopicTable_GetTopicPosition(table, entry)) << c.row;
    }
}

TEST_F(AppTopicTable, ProgressStringsOfTheRightLengthSurviveAndOthersAreReset)
{
    const std::string keyA = std::string(App::kTopicTableChapterKeyPrefix) + "A", keyB = std::string(App::kTopicTableChapterKeyPrefix) + "B";
    g_Strings[keyA] = "1x1";    // A has three topics: kept
    g_Strings[keyB] = "11";     // B has one: replaced
    // The build itself checks the stored strings, so both have to be in the preferences before
    // this call. Only the length counts: the "x" in "1x1" is no obstacle, while "11" is one
    // character too long for a single topic and becomes "0".
    Table();
    EXPECT_EQ("1x1", g_Strings[keyA]);
    EXPECT_EQ("0", g_Strings[keyB]);
}

TEST_F(AppTopicTable, ASectionTakesTwentySixScoredEntriesAndNotOneMore)
{
    // Makes a section with one topic and as many quizzes as asked for, all with the same title, so
    // only the letter in the name tells them apart.
    auto catalogue = [](int quizzes) {
        std::string text = "<catalog><chapter id=\"A\" title_en=\"A\"><section id=\"S\" title_en=\"S\"><topic type=\"image\" id=\"t\" file=\"/p\"/>";
        for (int i = 0; i < quizzes; ++i)
            text += "<quiz type=\"tap\" id=\"q" + std::to_string(i) + "\" title_en=\"Q\" file=\"/q\" score=\"1\"/>";
        return text + "</section></chapter></catalog>";
    };
    g_Texts[App::kTopicTableResource] = catalogue(26);
    App::TopicTable* table = Table();
    // Row 0 is the chapter's marker, which puts the twenty-sixth quiz in row 26. Its letter is z,
    // and the next one would have none.
    EXPECT_EQ("S.z Q", Name(At(table, 1, 26)));
    App::TopicTable_ResetForTests();
    // The hooks are given by position here, so their order has to be that of the fields in
    // TopicTableHooks.
    App::TopicTable_SetHooks({TableKind, TableFiller, TableChapterEntry, TableChapterTitle, TableEntryKey, TableSavedCount, TableCanvas});
    g_Texts[App::kTopicTableResource] = catalogue(27);
    LogCapture quiet;
    EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([] { App::TopicTable_New(); }));
}

TEST_F(AppTopicTable, TheMigrationsMoveOldKeysOnceAndMarkThemselves)
{
    g_Ints["old.counter"] = 5;
    g_Ints["old.score"] = 6;
    // Three cases: a key that has a saved value and moves, a key with no saved value, which is
    // passed over, and an element named q, which this map does not take as a counter. The saved
    // count of 1 below shows that only the first was moved.
    g_Texts[App::kTopicTableCounterMap] = "<map><c k=\"old.counter\" v=\"t1\"/><c k=\"missing\" v=\"t2\"/><q k=\"old.counter\" v=\"x\"/></map>";
    // An old score names its quiz by the displayed name and not by its id. The second line aims at
    // the same quiz with a key that has no value, and must not overwrite the 6 with nothing.
    g_Texts[App::kTopicTableScoreMap] = "<map><q k=\"old.score\" v=\"A1.a Test\"/><q k=\"missing\" v=\"A1.a Test\"/></map>";
    App::TopicTable* table = Table();
    EXPECT_EQ(5, g_Ints["entry.t1"]);
    // count() is used because the index operator would add the key it is asked for.
    EXPECT_EQ(0, g_Ints.count("old.counter"));
    EXPECT_EQ(1, g_SavedCount);
    EXPECT_FLOAT_EQ(6.0f, App::ScoredEntry_get_Score(reinterpret_cast<App::ScoredEntry*>(At(table, 1, 1))));
    EXPECT_EQ(6, g_Ints[std::string(App::kScoredEntryKeyPrefix) + "q1"]);
    EXPECT_EQ(0, g_Ints.count("old.score"));
    EXPECT_EQ(App::kTopicTableMigratedValue, g_Ints[App::kTopicTableCounterMarker]);
    EXPECT_EQ(App::kTopicTableMigratedValue, g_Ints[App::kTopicTableScoreMarker]);

    // Marked: a second build reads neither map.
    App::TopicTable_ResetForTests();
    App::TopicTable_SetHooks({TableKind, TableFiller, TableChapterEntry, TableChapterTitle, TableEntryKey, TableSavedCount, TableCanvas});
    g_Loads.clear();
    // The old key is put back with another value. It still holds 9 after the second build, so the
    // marker stops the move itself and not only the reading of the map.
    g_Ints["old.counter"] = 9;
    Table();
    for (const std::string& load : g_Loads)
        EXPECT_EQ(std::string::npos, load.find("Map")) << load;
    EXPECT_EQ(9, g_Ints["old.counter"]);
}

TEST_F(AppTopicTable, ANewLanguageRetitlesEveryItemInPlace)
{
    App::TopicTable* table = Table();
    {
        LogCapture quiet;
        App::Localizer_SetLanguage(S("de"));
    }
    // Read from the table that was built in English, so the titles were changed in the items
    // themselves. The numbers and letters before the titles stay as they were.
    EXPECT_EQ("A1 Zellen|A1.1 Rot|A1.2 Weiss|A2 Plasma|A2.1 Salz|B1 Schaedel|B1.1 Kiefer", Names(table, 0));
    EXPECT_EQ("Blut|A1.a Probe|Knochen", Names(table, 1));
}

TEST_F(AppTopicTable, PaddingFillsTheScreenBelowTheLastChapterAndIsRedoneNotAdded)
{
    App::TopicTable* table = Table();
    // 1000 / 100 = 10 rows; 3 entries; the last chapter's first section is at list-1 row 2.
    App::TopicTable_PadScoredList(table, 100.0f);
    EXPECT_EQ(3 + 10, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, 1)));
    App::TopicTable_PadScoredList(table, 100.0f);
    EXPECT_EQ(3 + 10, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, 1)));
    // 1000 / 99 rounds up to 11 rows.
    App::TopicTable_PadScoredList(table, 99.0f);
    EXPECT_EQ(3 + 11, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, 1)));
    // Row 13 is the last of 14. The filler reports its own fixed index there and not its row.
    EXPECT_EQ(2147483647, App::CatalogItem_CallGetIndex(At(table, 1, 13)));
    // One row of screen: exactly one filler (n = 1); no screen at all: none (n = 0).
    g_CanvasHeight = 100.0f;
    App::TopicTable_PadScoredList(table, 100.0f);
    EXPECT_EQ(3 + 1, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, 1)));
    g_CanvasHeight = 0.0f;
    App::TopicTable_PadScoredList(table, 100.0f);
    // A call that needs no filler still removes the one from the call before.
    EXPECT_EQ(3, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, 1)));
}

TEST_F(AppTopicTable, ASectionWithoutTopicsIsLoggedAndTheRestIsRead)
{
    // S is a closed element, T has an end tag but nothing inside, and U has one topic. All three
    // become sections, so the topic of U stands in row 3 after three headings.
    g_Texts[App::kTopicTableResource] =
        "<catalog><chapter id=\"A\" title_en=\"A\"><section id=\"S\" title_en=\"S\"/>"
        "<section id=\"T\" title_en=\"T\"></section><section id=\"U\" title_en=\"U\"><topic type=\"image\" id=\"t\" file=\"/p\"/></section>"
        "</chapter></catalog>";
    // The instance is asked for directly and not through Table(), whose own capture would take the
    // line this test waits for.
    LogCapture log;
    App::TopicTable* table = App::TopicTable_get_Instance();
    log.Expect(kLogTypeError, "Topic table: the section \"T\" has no topics.");
    EXPECT_EQ(3, App::TopicTable_get_SectionCount(table));
    EXPECT_EQ(-1, App::TopicEntry_get_FirstScoredIndex(TopicAt(table, 3)));
}

// An id given twice, in the same section or another: the second topic is left out with one line
// each, takes no running number, and every other topic is read.
TEST_F(AppTopicTable, ATopicIdGivenTwiceIsLoggedAndOnlyTheFirstIsKept)
{
    // x is repeated inside its section and y in the next one, so the check has to cover the whole
    // catalogue.
    g_Texts[App::kTopicTableResource] =
        "<catalog><chapter id=\"A\" title_en=\"A\"><section id=\"S\" title_en=\"S\">"
        "<topic type=\"image\" id=\"x\" title_en=\"X\" file=\"/p\"/><topic type=\"image\" id=\"x\" title_en=\"Again\" file=\"/q\"/>"
        "<topic type=\"image\" id=\"y\" title_en=\"Y\" file=\"/p\"/></section><section id=\"T\" title_en=\"T\">"
        "<topic type=\"image\" id=\"y\" title_en=\"Later\" file=\"/p\"/><topic type=\"image\" id=\"z\" title_en=\"Z\" file=\"/p\"/>"
        "</section></chapter></catalog>";
    LogCapture log;
    App::TopicTable* table = App::TopicTable_get_Instance();
    log.Expect(kLogTypeWarning, "Topic table: the topic id \"x\" is given twice; the second topic is left out.");
    log.Expect(kLogTypeWarning, "Topic table: the topic id \"y\" is given twice; the second topic is left out.");
    // Y is S.2 although two elements stand before it, and Z is T.1 although another y comes first:
    // an element that is left out does not use up a number.
    EXPECT_EQ("S S|S.1 X|S.2 Y|T T|T.1 Z", Names(table, 0));
}

TEST_F(AppTopicTable, AMissingCatalogueLeavesEveryListEmpty)
{
    // Takes away the catalogue that SetUp stored. The lists are still there and can be asked for;
    // they only have no items.
    g_Texts.clear();
    App::TopicTable* table = Table();
    for (int32_t list = 0; list < App::kCatalogListCount; ++list)
        EXPECT_EQ(0, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, list)));
    EXPECT_EQ(0, App::TopicTable_get_ChapterCount(table));
}

// Content packages come from outside: a malformed catalogue or migration map is logged, the table
// is made with what was read before the fault, and a map cut short leaves its marker unset so that
// the entries after the fault still move once the map reads.
TEST_F(AppTopicTable, AMalformedCatalogueOrMapIsLoggedAndTheTableKeepsWhatWasRead)
{
    // The XML reader reports a fault once its parse reaches it, which in a short text is before
    // the first node: a long comment puts each fault well after the entries before it.
    const std::string gap = "<!--" + std::string(4096, 'x') + "-->";
    // The fault is a new tag opened inside the tag of t2. t1 lies before the long comment and is
    // read, while t2 and everything after it is lost, so list 0 ends after "A1.1 Red".
    g_Texts[App::kTopicTableResource] =
        "<catalog><chapter id=\"A\" title_en=\"Blood\"><section id=\"A1\" title_en=\"Cells\">"
        "<topic type=\"image\" id=\"t1\" title_en=\"Red\" file=\"/p1\"/>" +
        gap +
        "<topic type=\"image\" id=\"t2\" title_en=\"White\" file=\"/p2\" <topic type=\"image\" id=\"t3\" file=\"/p3\"/>"
        "</section></chapter></catalog>";
    // One counter lies before the fault in the map and one at it, so the checks can tell a map
    // that was read in part from one that was read whole or not at all.
    g_Ints["old.a"] = 4;
    g_Ints["old.b"] = 7;
    g_Texts[App::kTopicTableCounterMap] = "<map><c k=\"old.a\" v=\"t1\"/>" + gap + "<c k=\"old.b\" v=\"t2\"</map>";
    App::TopicTable* table = nullptr;
    {
        LogCapture log;
        // An empty name means that nothing was raised: the fault ends up in the log and the caller
        // gets its table.
        EXPECT_EQ("", scripttest::RaisedClassName([&] { table = App::TopicTable_get_Instance(); }));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Topic table: the document \"Catalog/catalog\" is malformed ("));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Topic table: the document \"Catalog/counterMap\" is malformed ("));
    }
    ASSERT_NE(nullptr, table);
    EXPECT_EQ("A1 Cells|A1.1 Red", Names(table, 0));
    EXPECT_EQ("Blood", Names(table, 1));
    EXPECT_EQ(table, App::TopicTable_get_Instance()) << "the table is kept, not made again";
    EXPECT_EQ(4, g_Ints["entry.t1"]) << "the counter before the fault moved";
    EXPECT_EQ(0, g_Ints.count("old.a"));
    EXPECT_EQ(7, g_Ints["old.b"]) << "the counter at the fault is still under its old key";
    EXPECT_EQ(0, g_Ints.count(App::kTopicTableCounterMarker)) << "a map cut short is not marked as done";
    EXPECT_EQ(App::kTopicTableMigratedValue, g_Ints[App::kTopicTableScoreMarker]) << "the score map (absent) is done";
}

// A catalogue that turns malformed after the build (a content package replaced): the language
// change logs it, retitles what comes before the fault and raises nothing into the localizer, so
// the listeners after the table's still run.
TEST_F(AppTopicTable, ALanguageChangeOverAMalformedCatalogueIsLoggedAndRaisesNothing)
{
    App::TopicTable* table = Table();
    const std::string gap = "<!--" + std::string(4096, 'x') + "-->";
    // Only the start tag of chapter A comes before the fault, so the German title reaches one
    // item. The quiz and chapter B keep the English titles they were built with.
    g_Texts[App::kTopicTableResource] = "<catalog><chapter id=\"A\" title_en=\"Blood\" title_de=\"Blut\">" + gap + "<section id=\"A1\" <x/>";
    LogCapture log;
    EXPECT_EQ("", scripttest::RaisedClassName([] { App::Localizer_SetLanguage(S("de")); }));
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Topic table: the document \"Catalog/catalog\" is malformed ("));
    EXPECT_EQ("de", Utf8(App::Localizer_GetCurrentLanguage()));
    EXPECT_EQ("Blut|A1.a Test|Bone", Names(table, 1)) << "the chapter before the fault is retitled, the rest keeps its title";
}

// A build that raises (a twenty-seventh quiz in a section) leaves nothing behind: no language
// listener, no chapter title in the shared list, no chapter marker in the download list's set.
// Without that, two failed builds and a good one read the catalogue three times at a language
// change and list the titles "A, A, Blood, Bone".
TEST_F(AppTopicTable, ABuildThatRaisesLeavesNoListenerTitleOrMarkerBehind)
{
    App::TopicTableHooks hooks;
    hooks.kindClass = TableKind;
    hooks.placeholderClass = TableFiller;
    hooks.entryKey = TableEntryKey;
    hooks.setSavedCount = TableSavedCount;
    hooks.canvasSize = TableCanvas;
    App::TopicTable_SetHooks(hooks);    // the shared title list and the download list are the real ones
    kavrin::List<String*>* titles = App::TopicIndexList_get_LocalizedTitles();
    // Other tests may have left entries in the shared list and set, so only what is added from
    // here on is compared.
    const int32_t titlesBefore = kavrin::list_detail::GetCount(titles);
    kavrin::HashSet<App::CatalogItem*>* markers = App::DownloadList_get_HiddenHeaders(App::DownloadList_get_Instance());
    const int32_t markersBefore = kavrin::hashset_detail::GetCount(markers);
    // Twenty-seven quizzes, one more than the letters allow, so the build fails after the chapter
    // and its section have been read.
    std::string tooMany = "<catalog><chapter id=\"A\" title_en=\"A\"><section id=\"S\" title_en=\"S\"><topic type=\"image\" id=\"t\" file=\"/p\"/>";
    for (int i = 0; i < 27; ++i)
        tooMany += "<quiz type=\"tap\" id=\"q" + std::to_string(i) + "\" title_en=\"Q\" file=\"/q\" score=\"1\"/>";
    tooMany += "</section></chapter></catalog>";
    {
        LogCapture quiet;
        // The second attempt raises again, which shows that the failed first one was not kept as
        // the instance.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            g_Texts[App::kTopicTableResource] = tooMany;
            EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([] { App::TopicTable_get_Instance(); }));
        }
        g_Texts[App::kTopicTableResource] = kTableCatalogue;
        Table();
    }
    std::string shared;
    for (int32_t i = titlesBefore; i < kavrin::list_detail::GetCount(titles); ++i)
        shared += (i > titlesBefore ? "|" : "") + Utf8(kavrin::list_detail::GetItem(titles, i));
    EXPECT_EQ("Blood|Bone", shared);
    // One marker for each of the two chapters of the good catalogue; the two failed builds add
    // none.
    EXPECT_EQ(markersBefore + 2, kavrin::hashset_detail::GetCount(markers));
    // Emptied after the builds so that only the loads caused by the language change are counted
    // below.
    g_Loads.clear();
    {
        LogCapture quiet;
        App::Localizer_SetLanguage(S("de"));
    }
    int catalogueReads = 0;
    for (const std::string& load : g_Loads)
        catalogueReads += load.find(App::kTopicTableResource) != std::string::npos;
    EXPECT_EQ(1, catalogueReads) << "only the table that was made listens to the language";
    // Takes the added titles off the end again and leaves the older ones in place, because this
    // list is shared with the rest of the process.
    while (kavrin::list_detail::GetCount(titles) > titlesBefore)
        kavrin::list_detail::RemoveAt(titles, kavrin::list_detail::GetCount(titles) - 1);
    App::DownloadList_ResetForTests();
}

// Old scores are found by quiz name; a name given twice (a section id written twice) leads to the
// first of its quizzes, is logged, and the table is still made.
TEST_F(AppTopicTable, AQuizNameGivenTwiceTakesTheOldScoreOnceAndTheTableIsStillMade)
{
    // Both sections have the id S, and each has a first quiz with the title Q, so both quizzes are
    // named "S.a Q". Their ids q1 and q2 still differ, which lets the checks see where the score
    // went.
    g_Texts[App::kTopicTableResource] =
        "<catalog><chapter id=\"A\" title_en=\"Blood\">"
        "<section id=\"S\" title_en=\"S\"><topic type=\"image\" id=\"t1\" file=\"/p\"/>"
        "<quiz type=\"tap\" id=\"q1\" title_en=\"Q\" file=\"/q\" score=\"1\"/></section>"
        "<section id=\"S\" title_en=\"S\"><topic type=\"image\" id=\"t2\" file=\"/p\"/>"
        "<quiz type=\"tap\" id=\"q2\" title_en=\"Q\" file=\"/q\" score=\"1\"/></section>"
        "</chapter></catalog>";
    g_Ints["old.score"] = 6;
    g_Texts[App::kTopicTableScoreMap] = "<map><q k=\"old.score\" v=\"S.a Q\"/></map>";
    App::TopicTable* table = nullptr;
    {
        LogCapture log;
        EXPECT_EQ("", scripttest::RaisedClassName([&] { table = App::TopicTable_get_Instance(); }));
        log.Expect(kLogTypeWarning, "Topic table: two quizzes are named \"S.a Q\"; an old score of that name goes to the first.");
    }
    ASSERT_NE(nullptr, table);
    EXPECT_EQ("Blood|S.a Q|S.a Q", Names(table, 1));
    EXPECT_FLOAT_EQ(6.0f, App::ScoredEntry_get_Score(reinterpret_cast<App::ScoredEntry*>(At(table, 1, 1))));
    EXPECT_FLOAT_EQ(0.0f, App::ScoredEntry_get_Score(reinterpret_cast<App::ScoredEntry*>(At(table, 1, 2))));
    EXPECT_EQ(6, g_Ints[std::string(App::kScoredEntryKeyPrefix) + "q1"]);
    // The second quiz is not given a stored score of 0 either; its key stays absent.
    EXPECT_EQ(0, g_Ints.count(std::string(App::kScoredEntryKeyPrefix) + "q2"));
    EXPECT_EQ(0, g_Ints.count("old.score"));
    EXPECT_EQ(App::kTopicTableMigratedValue, g_Ints[App::kTopicTableScoreMarker]);
}

// ---- text records ----

TEST_F(AppCatalog, TextRecordsGroupTextsByKeyInOrderAndCompareByNameOnly)
{
    kavrin::List<App::TextPair>* pairs = App::TextRecord_NewPairList();
    kavrin::list_detail::Add(pairs, App::TextPair{3, S("a")});
    kavrin::list_detail::Add(pairs, App::TextPair{1, S("b")});
    kavrin::list_detail::Add(pairs, App::TextPair{3, S("c")});
    kavrin::list_detail::Add(pairs, App::TextPair{3, S("a")});
    App::TextRecord* record = App::TextRecord_New(S("heart"), pairs);
    // Puts the texts of one key together in list order. "none" means that the key is absent, which
    // an empty result would not show.
    auto texts = [&](int32_t key) {
        std::string all;
        kavrin::List<String*>* list = nullptr;
        if (!kavrin::dictionary_detail::TryGetValue(record->entries, key, list))
            return std::string("none");
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
            all += Utf8(kavrin::list_detail::GetItem(list, i));
        return all;
    };
    EXPECT_EQ("aca", texts(3)) << "in order, duplicates kept";
    EXPECT_EQ("b", texts(1));
    EXPECT_EQ("none", texts(2));

    App::TextRecord* empty = App::TextRecord_New(S("lung"), App::TextRecord_NewPairList());
    ASSERT_NE(nullptr, empty->entries);
    EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(empty->entries));
    auto* probe = reinterpret_cast<App::TextRecord*>(kavrin_object_new(App_TextRecord));
    // The constructor with a name alone leaves the entries null, unlike the creation from an empty
    // list of pairs above, which gives an empty dictionary. Code that reads the entries has to
    // expect both.
    App::TextRecord_ctor(probe, S("heart"));
    EXPECT_EQ(nullptr, probe->entries);

    auto* comparer = reinterpret_cast<App::TextRecordComparer*>(kavrin_object_new(App_TextRecordComparer));
    // One record has no entries at all and the other has two keys, yet they compare as equal
    // because both are named "heart".
    EXPECT_EQ(0, App::TextRecordComparer_Compare(comparer, probe, record));
    EXPECT_LT(App::TextRecordComparer_Compare(comparer, record, empty), 0);
    EXPECT_GT(App::TextRecordComparer_Compare(comparer, empty, record), 0);
    // No constructor is run on this one, which leaves its name null.
    auto* unnamed = reinterpret_cast<App::TextRecord*>(kavrin_object_new(App_TextRecord));
    EXPECT_LT(App::TextRecordComparer_Compare(comparer, unnamed, probe), 0) << "a null name first";
    EXPECT_LT(App::TextRecord_CompareNames(S("hear"), S("heart")), 0) << "a prefix first";
}

// ---- the topic search ----

// Over the catalogue of the table tests (t1 Red and t2 White in A1, t3 Salt in A2, t4 Jaw in B1).
constexpr const char kSearchIndex[] =
    "<index>"
    "<w n=\"blood\"><t p=\"10\">t1</t><t p=\"10\">t2</t><t p=\"3\">t4</t></w>"
    "<w n=\"cell\"><t p=\"11|20\">t2</t><t p=\"11\">t3</t></w>"
    "<w n=\"cells\"><t p=\"12\">t1</t></w>"
    "<w n=\"jaw\"><t>t4</t></w>"
    "<w n=\"red blood\"><t>t1</t></w>"
    "<w n=\"salt\"><t p=\"1\">t3</t></w>"
    "<w n=\"xrb\"><t>t1</t></w>"
    "<w n=\"xrbone\"><t>t2</t></w>"
    "<w n=\"xr\u2019b\"><t>t4</t></w>"
    "<w n=\"\"><t>t3</t></w>"
    "</index>";

class AppTopicSearch : public AppTopicTable
{
protected:
    void SetUp() override
    {
        // The base goes first because it clears g_Texts, and the index would be lost if it were
        // stored before.
        AppTopicTable::SetUp();
        App::TopicSearch_ResetForTests();
        // The index is found under the prefix followed by the language, which the base fixture has
        // set to "en".
        g_Texts[std::string(App::kTopicSearchPathPrefix) + "en"] = kSearchIndex;
    }
    void TearDown() override
    {
        App::TopicSearch_ResetForTests();
        AppTopicTable::TearDown();
    }
    static App::TopicSearch* Search()
    {
        // The table is built first because the search answers with the table's own entries and
        // headings.
        Table();
        App::TopicSearch* search = App::TopicSearch_get_Instance();
        App::TopicSearch_Load(search, false);
        return search;
    }
    // A search that finds nothing gives null and not an empty list; "none" keeps this apart from a
    // list without rows.
    static std::string Rows(kavrin::List<App::CatalogItem*>* rows)
    {
        if (rows == nullptr)
            return "none";
        std::string all;
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(rows); ++i)
            all += (i ? "|" : "") + Name(kavrin::list_detail::GetItem(rows, i));
        return all;
    }
    // Uses the instance as it is, so a test has to call Search() before the first query.
    static std::string Query(const char* query) { return Rows(App::TopicSearch_Search(App::TopicSearch_get_Instance(), S(query))); }
};

TEST_F(AppTopicSearch, TheIndexKeepsNamedWordsWithTheirPositions)
{
    App::TopicSearch* search = Search();
    ASSERT_EQ(9, kavrin::list_detail::GetCount(search->Words)) << "the word without a name is dropped";
    EXPECT_FALSE(search->SubstringMode);
    // "cell" is listed with "11|20" for t2 and "11" for t3. Turned round by position this is t2
    // and t3 at 11, and t2 alone at 20.
    App::SearchWord* cell = kavrin::list_detail::GetItem(search->Words, App::TopicSearch_IndexOf(search, S("cell")));
    kavrin::List<String*>* at11 = nullptr;
    ASSERT_TRUE(kavrin::dictionary_detail::TryGetValue(cell->Positions, 11, at11));
    EXPECT_EQ(2, kavrin::list_detail::GetCount(at11));
    EXPECT_TRUE(kavrin::dictionary_detail::ContainsKey(cell->Positions, 20));
    // The lookup wants a whole word: "cel" is not found although "cell" begins with it.
    EXPECT_EQ(-1, App::TopicSearch_IndexOf(search, S("cel")));
    // Each reading of the index releases its text once, so the count tells whether a load read
    // anything.
    const int unloads = g_Unloads;
    // A second load keeps the words; a reload reads them again and releases the text again.
    App::TopicSearch_Load(search, false);
    EXPECT_EQ(unloads, g_Unloads);
    App::TopicSearch_Load(search, true);
    EXPECT_EQ(unloads + 1, g_Unloads);
    EXPECT_EQ(9, kavrin::list_detail::GetCount(search->Words));

    // A position that is no number is the parser's format error; the text is released all the same.
    g_Texts[std::string(App::kTopicSearchPathPrefix) + "en"] = "<index><w n=\"a\"><t p=\"1|x\">t1</t></w></index>";
    EXPECT_EQ("System.FormatException", scripttest::RaisedClassName([&] { App::TopicSearch_Load(search, true); }));
    // One release for the good reload and one for the load that raised, so the text is let go on
    // the way out of the error too.
    EXPECT_EQ(unloads + 2, g_Unloads);
}

TEST_F(AppTopicSearch, QueriesAreTrimmedLowerCasedAndCleaned)
{
    Search();
    // The spaces at the ends, the comma and the exclamation mark go, and the single space between
    // the words stays, since it is what splits a phrase.
    EXPECT_EQ("red blood", Utf8(App::TopicSearch_Normalise(S("  Red, Blood!  "))));
    EXPECT_EQ("", Utf8(App::TopicSearch_Normalise(S("   "))));
    // Goes further than the normalising above: the hyphen and the curly apostrophe inside the word
    // go too.
    EXPECT_EQ("xrb", Utf8(App::TopicSearch_Strip(S("x-r\u2019b"))));
    // Spaces only: the whole first list, the table's own object.
    EXPECT_EQ(&App::TopicTable_GetList(App::TopicTable_get_Instance(), 0)->header,
              &App::TopicSearch_Search(App::TopicSearch_get_Instance(), S("   "))->header);
    EXPECT_EQ("", Utf8(App::TopicSearch_get_Instance()->LastQuery));
    Query(" Jaw ");
    EXPECT_EQ("jaw", Utf8(App::TopicSearch_get_Instance()->LastQuery));
}

TEST_F(AppTopicSearch, OneWordMatchesByPrefixAndEachSectionGetsOneHeading)
{
    Search();
    // "blood" is listed for t1, t2 and t4. "red blood" begins with another word and is not
    // matched. A1 has two hits but one heading, and A2 has none and is left out.
    EXPECT_EQ("A1 Cells|A1.1 Red|A1.2 White|B1 Skull|B1.1 Jaw", Query("blood"));
    // "ce" covers "cell" with t2 and t3 and "cells" with t1. The rows come in the order of the
    // table and not of the words.
    EXPECT_EQ("A1 Cells|A1.1 Red|A1.2 White|A2 Plasma|A2.1 Salt", Query("ce"));
    EXPECT_EQ("B1 Skull|B1.1 Jaw", Query("j"));
    // "q" would fall between two index words and "zzz" lies after the last, so both ends of the
    // range search are tried.
    EXPECT_EQ("none", Query("q"));
    EXPECT_EQ("none", Query("zzz"));
}

TEST_F(AppTopicSearch, APhraseNeedsConsecutivePositions)
{
    App::TopicSearch* search = Search();
    // blood at 10 {t1, t2}, cell at 11 {t2, t3}: t2; cells is at 12: nothing at 11 for t1.
    EXPECT_EQ("A1 Cells|A1.2 White", Query("blood cell"));
    EXPECT_EQ("none", Query("blood salt")) << "salt is at 1";
    EXPECT_EQ("none", Query("blod cell")) << "the first word must be a whole index word";
    // Three words: the middle one must be whole and at the next position.
    g_Texts[std::string(App::kTopicSearchPathPrefix) + "en"] =
        "<index><w n=\"a\"><t p=\"1\">t1</t><t p=\"5\">t2</t></w><w n=\"b\"><t p=\"2\">t1</t><t p=\"6\">t2</t></w>"
        "<w n=\"bone\"><t p=\"2\">t1</t></w><w n=\"c\"><t p=\"3\">t1</t><t p=\"8\">t2</t></w></index>";
    // The words are already loaded, so without the true the new text would not be read.
    App::TopicSearch_Load(search, true);
    // t1 has a at 1, b at 2 and c at 3. t2 has a at 5 and b at 6 but c at 8, one place too far,
    // and drops out.
    EXPECT_EQ("A1 Cells|A1.1 Red", Query("a b c"));
    EXPECT_EQ("none", Query("a bb c"));
    // A middle word is no prefix, unlike the last: bo does not stand for bone (t1's word at 2),
    // while a b and the prefix of c find t1.
    EXPECT_EQ("none", Query("a bo c"));
    EXPECT_EQ("A1 Cells|A1.1 Red", Query("a bone c"));
    // Four words: middle word i sits at the first word's position + i, not + 1 (c is at 3 for t1,
    // and at 2 only for t2, whose b is at 2 as well); the middle ids are intersected with the
    // first word's.
    g_Texts[std::string(App::kTopicSearchPathPrefix) + "en"] =
        "<index><w n=\"a\"><t p=\"1\">t1</t><t p=\"1\">t2</t></w><w n=\"b\"><t p=\"2\">t1</t><t p=\"2\">t2</t></w>"
        "<w n=\"c\"><t p=\"3\">t1</t><t p=\"2\">t2</t><t p=\"3\">t3</t></w><w n=\"d\"><t p=\"4\">t1</t><t p=\"4\">t2</t><t p=\"4\">t3</t></w></index>";
    App::TopicSearch_Load(search, true);
    // t1 has the four words at 1, 2, 3 and 4. t2 has c at 2 where 3 is needed, and t3 has c and d
    // in the right places but never a.
    EXPECT_EQ("A1 Cells|A1.1 Red", Query("a b c d"));
    EXPECT_EQ("A1 Cells|A1.1 Red", Query("a b c"));
    EXPECT_EQ("none", Query("a c d")) << "c is not at the position after a for any topic of a";
}

TEST_F(AppTopicSearch, WordsMatchingOnlyOnceStrippedStayInTheRangeButGiveNoTopics)
{
    App::TopicSearch* search = Search();
    kavrin::List<String*>* stripped = App::TextRecord_NewStringList();
    int32_t start = 0, end = 0;
    // The range starts at "xrb" and its end is one past the last match, so start + 3 covers "xrb",
    // "xrbone" and the word with the apostrophe. That last one begins with "xrb" only once
    // stripped and is therefore also put into the list.
    App::TopicSearch_FindPrefixRange(search, S("xrb"), stripped, start, end);
    EXPECT_EQ(App::TopicSearch_IndexOf(search, S("xrb")), start);
    EXPECT_EQ(start + 3, end);
    ASSERT_EQ(1, kavrin::list_detail::GetCount(stripped));
    EXPECT_EQ("xr\u2019b", Utf8(kavrin::list_detail::GetItem(stripped, 0)));
    // t4 belongs to the word with the apostrophe alone, so the row for Jaw does not appear here.
    EXPECT_EQ("A1 Cells|A1.1 Red|A1.2 White", Query("xrb"));
    // Both ends are overwritten with -1 when nothing matches, so nothing is left over from the
    // range found before.
    App::TopicSearch_FindPrefixRange(search, S("zz"), stripped, start, end);
    EXPECT_EQ(-1, start);
    EXPECT_EQ(-1, end);
}

TEST_F(AppTopicSearch, SubstringModeDoesNotSplitTheQuery)
{
    // The pointer is moved past the seven characters of the plain opening tag, and another one
    // with the attribute is put in front, so the words are the same as in the other tests.
    g_Texts[std::string(App::kTopicSearchPathPrefix) + "en"] =
        std::string("<index substring=\"\">") + (kSearchIndex + std::string("<index>").size());
    App::TopicSearch* search = Search();
    EXPECT_TRUE(search->SubstringMode);
    // The query runs across the space in "red blood", which belongs to t1. Split at the space, it
    // would have to find "d" as a whole word, and the index has none.
    EXPECT_EQ("A1 Cells|A1.1 Red", Query("d bl"));
    // "ell" stands inside "cell" and "cells", which together bring t1, t2 and t3.
    EXPECT_EQ("A1 Cells|A1.1 Red|A1.2 White|A2 Plasma|A2.1 Salt", Query("ell"));
}

TEST_F(AppTopicSearch, AnEmptyQueryInTheOneLanguageWithoutAFullListAnswersNone)
{
    // The language is changed before Search() builds the table, so table and search both start out
    // in it.
    App::Localizer_ResetForTests();
    g_Strings[App::kLocalizerLanguageKey] = App::kTopicSearchNoFullListLanguage;
    Search();
    EXPECT_EQ("none", Query(" "));
}

// ---- message commands ----

TEST_F(AppCatalog, AMessageCommandSendsToTheNamedObjectWithItsArgument)
{
    // SetUp leaves these two alone, so objects and messages of an earlier test are removed here.
    g_Objects.clear();
    g_Messages.clear();
    kavrin::Object* heart = StandInEngineObject(ZolvaEngine_GameObject);
    g_Objects["Heart"] = heart;
    g_ObjectNames[heart] = "Heart";
    struct Case
    {
        const char* command;
        const char* message;    // nullptr: nothing sent
        const char* line;
    };
    // The third case has an empty method name, which passes the name check and is sent; its line
    // therefore shows two spaces. The fourth part of the fourth command is dropped without a word.
    // The 0 at the end of each message is the option that requires a receiver.
    const Case cases[] = {
        {"Heart;Beat;fast", "Heart.Beat(fast) 0", "MessageCommand: sending Beat with \"fast\" to Heart"},
        {"Heart;Beat", "Heart.Beat() 0", "MessageCommand: sending Beat to Heart"},
        {"Heart", "Heart.() 0", "MessageCommand: sending  to Heart"},
        {"Heart;Beat;slow;ignored", "Heart.Beat(slow) 0", "MessageCommand: sending Beat with \"slow\" to Heart"},
        {"Lung;Breathe;deep", nullptr, "MessageCommand: no game object is named \"Lung\"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        g_Messages.clear();
        LogCapture log;
        App::MessageCommand_Execute(S(c.command));
        EXPECT_EQ(c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}, g_Messages);
        log.Expect(kLogTypeLog, c.line);
        // One line for each command, whether it was sent or not.
        EXPECT_EQ(1u, log.Count());
    }
    // A method name that is no identifier is refused.
    g_Messages.clear();
    LogCapture log;
    // The object exists, so the refusal is due to the name alone: the check stops at the opening
    // bracket.
    App::MessageCommand_Execute(S("Heart;Beat();x"));
    EXPECT_TRUE(g_Messages.empty());
    log.Expect(kLogTypeWarning, "MessageCommand: \"Beat()\" is no method name; nothing is sent.");
}

// ---- guide texts ----

constexpr const char kGuideText[] =
    "<guide>"
    "<entry title=\"welcome\">"
    "<intro/>"    // before the first step: not a step
    "<step mode=\"tap\"><segment style=\"\" text=\"Hello\" target=\"a\"/><segment style=\"B\" text=\"World\"/></step>"
    "<step/>"
    "</entry>"
    "<entry><step><segment style=\"\" text=\"Hidden\"/></step></entry>"
    "<entry title=\"second\"><step mode=\"other\"><segment style=\"x\" text=\"One\"/><segment style=\"low\" text=\"Two\"/>"
    "<segment style=\"+\" text=\"Three\"/><segment style=\"Up\" text=\"Four\"/></step></entry>"
    "<entry title=\"third\"><step><segment style=\"\" text=\"Last\"/></step></entry>"
    "</guide>";

TEST_F(AppCatalog, AGuideTextBecomesEntriesOfStepsOfSegments)
{
    // The reader makes its segments from this class, so it has to be set before the load. It is
    // set back to null at the end so that no later test finds it.
    App::GuideTextReader_SetSegmentClass(CatalogTests_Segment);
    g_Texts[std::string(App::kGuideTextPathPrefix) + "intro"] = kGuideText;
    auto* reader = reinterpret_cast<App::GuideTextReader*>(kavrin_object_new(App_GuideTextReader));
    LogCapture log;
    App::GuideTextReader_Load(reader, S("intro"), S("k"));
    kavrin::List<App::TextChunk*>* chunks = App::GuideTextReader_GetLoaded(reader, S("k"));
    ASSERT_NE(nullptr, chunks);
    // The entry without a name is no entry; the one right after another entry is kept.
    ASSERT_EQ(3, kavrin::list_detail::GetCount(chunks));
    App::TextChunk* welcome = kavrin::list_detail::GetItem(chunks, 0);
    EXPECT_EQ("welcome", Utf8(welcome->name));
    // The two steps are the ones written as such. The empty second step counts as well, only
    // without a list of segments.
    ASSERT_EQ(2, kavrin::list_detail::GetCount(welcome->steps));
    App::TextStep* first = kavrin::list_detail::GetItem(welcome->steps, 0);
    // Set for the mode "tap"; the step with the mode "other" has it unset.
    EXPECT_TRUE(first->flag);
    ASSERT_EQ(2, kavrin::list_detail::GetCount(first->segments));
    auto* world = reinterpret_cast<Segment*>(kavrin::list_detail::GetItem(first->segments, 1));
    EXPECT_EQ("B", Utf8(world->first));
    EXPECT_EQ("World", Utf8(world->second));
    EXPECT_EQ(nullptr, world->third) << "a missing attribute is null";
    EXPECT_EQ(nullptr, kavrin::list_detail::GetItem(welcome->steps, 1)->segments) << "a step without segments";
    EXPECT_FALSE(kavrin::list_detail::GetItem(kavrin::list_detail::GetItem(chunks, 1)->steps, 0)->flag);
    EXPECT_EQ("third", Utf8(kavrin::list_detail::GetItem(chunks, 2)->name));
    // A segment without a style is written bare and any other with its style in brackets. On the
    // line of the second entry a comma stands before [low], a space before [+] and a bar before
    // [Up], so the style also decides how a segment is joined on.
    log.Expect(kLogTypeLog, std::string("k") + App::kGuideDumpHeader + "Hello\n[B] World\n\n" + "[x] One, [low] Two [+] Three | [Up] Four\n" + "Last\n\n");

    // A key already there: the error after the dump, and the first list stays.
    g_Texts[std::string(App::kGuideTextPathPrefix) + "intro"] = "<guide/>";
    // The text is read and dumped before the key is found to be taken. The dump of the empty guide
    // is the header alone.
    EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] { App::GuideTextReader_Load(reader, S("intro"), S("k")); }));
    EXPECT_EQ(chunks, App::GuideTextReader_GetLoaded(reader, S("k")));
    log.Expect(kLogTypeLog, std::string("k") + App::kGuideDumpHeader);

    // A missing text stores an empty list.
    App::GuideTextReader_Load(reader, S("absent"), S("none"));
    // A list without items is stored, so a lookup by this key gives no null although the text was
    // not there.
    ASSERT_NE(nullptr, App::GuideTextReader_GetLoaded(reader, S("none")));
    EXPECT_EQ(0, kavrin::list_detail::GetCount(App::GuideTextReader_GetLoaded(reader, S("none"))));
    App::GuideTextReader_SetSegmentClass(nullptr);
}

// A guide text comes with the content: a malformed one is logged, the entries read before the
// fault are kept under the key (the one being read at the fault is not), and a key already there
// keeps its first list.
TEST_F(AppCatalog, AMalformedGuideTextIsLoggedAndKeepsTheEntriesBeforeTheFault)
{
    App::GuideTextReader_SetSegmentClass(CatalogTests_Segment);
    // A long comment puts the fault well after the first entry (the XML reader reports a fault
    // once its parse reaches it).
    g_Texts[std::string(App::kGuideTextPathPrefix) + "broken"] =
        "<guide><entry title=\"first\"><step><segment style=\"\" text=\"One\"/></step></entry>" + ("<!--" + std::string(4096, 'x') + "-->") +
        "<entry title=\"second\"><step><segment style=\"\" text=\"Two\" <segment text=\"Three\"/></step></entry></guide>";
    auto* reader = reinterpret_cast<App::GuideTextReader*>(kavrin_object_new(App_GuideTextReader));
    {
        LogCapture log;
        // The fault does not reach the caller. The dump that follows it lists only the first
        // entry, as does the stored list.
        EXPECT_EQ("", scripttest::RaisedClassName([&] { App::GuideTextReader_Load(reader, S("broken"), S("k")); }));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Guide text: \"broken\" is malformed ("));
        log.Expect(kLogTypeLog, std::string("k") + App::kGuideDumpHeader + "One\n\n");
    }
    kavrin::List<App::TextChunk*>* chunks = App::GuideTextReader_GetLoaded(reader, S("k"));
    ASSERT_NE(nullptr, chunks);
    ASSERT_EQ(1, kavrin::list_detail::GetCount(chunks));
    App::TextChunk* first = kavrin::list_detail::GetItem(chunks, 0);
    EXPECT_EQ("first", Utf8(first->name));
    ASSERT_EQ(1, kavrin::list_detail::GetCount(first->steps));
    // Asserted because the next line counts this list, and a step without segments has none.
    ASSERT_NE(nullptr, kavrin::list_detail::GetItem(first->steps, 0)->segments);
    EXPECT_EQ(1, kavrin::list_detail::GetCount(kavrin::list_detail::GetItem(first->steps, 0)->segments));

    LogCapture quiet;
    // A fault in the text does not hide the duplicate key: the second load raises just as it does
    // for a sound text.
    EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] { App::GuideTextReader_Load(reader, S("broken"), S("k")); }));
    EXPECT_EQ(chunks, App::GuideTextReader_GetLoaded(reader, S("k")));
    App::GuideTextReader_SetSegmentClass(nullptr);
}

TEST_F(AppCatalog, TheAuthoringRewriteRefusesNamesThatAreNoPlainNames)
{
    // A slash, a dot or an empty name is refused before any text is looked for, so the name cannot
    // lead to another folder.
    for (const char* name : {"../x", "a/b", "", "a.b"})
        EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] { App::GuideTextReader_AddIdsToResource(S(name)); })) << name;
    // "absent" is a plain name and passes the check; it fails later, because there is no text
    // under it.
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::GuideTextReader_AddIdsToResource(S("absent")); }));

    // Each entry gets the id read from its first attribute's value (position 8 to the quote).
    char folder[] = "/tmp/catalogtests.XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the path has to be a writable array
    // and not a literal.
    ASSERT_NE(nullptr, mkdtemp(folder));
    g_DataFolder = folder;
    // File access is limited to the new folder while the rewrite runs and set back to an empty
    // list at the end.
    bcl::SetFileSandbox({g_DataFolder});
    // Made beforehand, so that the folder the rewritten text goes into is there.
    bcl::Directory_CreateDirectory(S((g_DataFolder + App::kGuideAuthoringFolder).c_str()));
    // In the piece after "<entry" the characters of title=" with the space before it take
    // positions 0 to 7, so the value starts at 8. "hello" and "x" are copied from there up to the
    // next quote, and a second attribute plays no part.
    g_Texts[std::string(App::kGuideTextPathPrefix) + "tour"] = "<guide><entry title=\"hello\" a=\"1\"/><entry title=\"x\"/></guide>";
    App::GuideTextReader_AddIdsToResource(S("tour"));
    const std::string written = Utf8(bcl::File_ReadAllText(S((g_DataFolder + App::kGuideAuthoringFolder + "tour.xml").c_str())));
    EXPECT_EQ("<guide><entry id=\"hello\" title=\"hello\" a=\"1\"/><entry id=\"x\" title=\"x\"/></guide>", written);
    // A piece too short for the id fails.
    g_Texts[std::string(App::kGuideTextPathPrefix) + "short"] = "<guide><entry a/></guide>";
    EXPECT_EQ("System.ArgumentOutOfRangeException", scripttest::RaisedClassName([&] { App::GuideTextReader_AddIdsToResource(S("short")); }));
    bcl::SetFileSandbox({});
    // Removes the folder with everything written into it, by the standard library and not by the
    // calls under test.
    std::filesystem::remove_all(g_DataFolder);
}
}

