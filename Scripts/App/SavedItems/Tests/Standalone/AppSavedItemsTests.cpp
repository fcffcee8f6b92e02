// The saved list, its snapshot records, the snapshot viewer and sharing over real game objects,
// textures and the script runtime, in their own process. Files go to a temporary folder that is
// the sandbox and the persistent data folder here.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/NativeViews/NativeViews.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Scripts/App/SavedItems/DownloadList.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/SavedItems/NativeShare.h"
#include "Scripts/App/SavedItems/SavedView.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/SavedItems/ShareUtil.h"
#include "Scripts/App/Screens/UiScreen.h"
#include "Scripts/App/SavedItems/SnapshotViewer.h"
#include "Scripts/App/SavedItems/ViewState.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Texture.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Text.h"

#include "Platform/BundleInfo/BundleInfo.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Runs the saved list, its records, the viewer and sharing through their own functions, with real
// files, fake catalogue functions over three in-memory lists, and recording hooks for banner,
// dialog, analytics and coroutine start. SetUp resets the modules and then installs the fakes;
// TearDown destroys the game objects and clears singletons and preferences. The tests advance
// coroutines by hand: Step makes one MoveNext, so the state between two frames can be looked at.
// Feedback is gathered as text in s_Heard, and the tests compare its content, count and order.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Text);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_RawImage);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_AspectRatioFitter);

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace SavedItemsTests
{
const char kAssembly[] = "SavedItemsTests.dll";

// What the hooks and recorders below were told, in call order: a word for the kind, then the text
// if there is one. SetUp empties it.
std::vector<std::string> s_Heard;

kavrin::String* Text(const std::string& text) { return kavrin_string_new(text.c_str()); }
std::string Utf8(kavrin::String* text) { return ZolvaEngine::ScriptText(text); }

// The routines ShareUtil starts, kept so that a test steps them itself.
std::vector<kavrin::IEnumerator*> s_Started;
// Keeps the routine without running it and reports success, so ShareUtil leaves its subscriptions
// in place as it would with a real host.
bool SavedItemsStart(kavrin::IEnumerator* routine)
{
    s_Started.push_back(routine);
    return true;
}
// Gives back no routine, which ShareUtil_OnImageSaved takes as nothing to start. That keeps
// s_Started to the screenshot routines alone.
kavrin::IEnumerator* SavedItemsBanner(kavrin::String* text)
{
    s_Heard.push_back("banner " + Utf8(text));
    return nullptr;
}
void SavedItemsEvent(kavrin::String* action) { s_Heard.push_back("event " + Utf8(action)); }
void SavedItemsDialog(kavrin::String* title, kavrin::String* message, kavrin::String* button)
{
    s_Heard.push_back("dialog " + Utf8(title) + " " + Utf8(message) + " " + Utf8(button));
}
}

namespace SavedItemsTests
{
// A screen of a known size for the sizes a saved view takes from the screen.
class SavedItemsScreen : public ScreenManager
{
public:
    // The two sides differ, so a view that took the wrong one would show it in its width or
    // height.
    int GetWidth() override { return 320; }
    int GetHeight() override { return 240; }
};

// A topic of the catalogue: a concrete kind with nothing to parse.
struct Topic
{
    App::TopicEntry base;
};
kavrin::String* Topic_get_KindName(Topic*) { return kavrin_string_new("TestTopic"); }
kavrin::IEnumerator* Topic_HandleElement(Topic*, bcl::XmlReader*, kavrin::ArrayOf<kavrin::Object*>*)
{
    // The yield is what makes this function a coroutine and so gives it an enumerator to return.
    co_yield nullptr;
}
void Topic_ParseElement(Topic*, bcl::XmlReader*) {}

// The recorders are registered as static methods of the Topic class, where the tests look them up
// by name and parameter count to build delegates without a target.
void Recorder_Done() { s_Heard.push_back("done"); }
void Recorder_Texture(ZolvaEngine::Texture2D* texture)
{
    s_Heard.push_back(texture ? "texture " + std::to_string(ZolvaEngine::Texture_get_width(&texture->base)) : "no texture");
}
void Recorder_Sprite(ZolvaEngine::Sprite* sprite) { s_Heard.push_back(sprite ? "sprite" : "no sprite"); }
}

KAVRIN_BEGIN_CLASS(SavedItemsTests_Topic, SavedItemsTests::Topic, SavedItemsTests::kAssembly, "public class SavedItemsTests.Topic : App.TopicEntry")
    KAVRIN_METHOD(SavedItemsTests::Topic_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(SavedItemsTests::Topic_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(SavedItemsTests::Topic_ParseElement, "public override ParseElement(reader)")
    KAVRIN_METHOD(SavedItemsTests::Recorder_Done, "public static Done()")
    KAVRIN_METHOD(SavedItemsTests::Recorder_Texture, "public static Texture(texture)")
    KAVRIN_METHOD(SavedItemsTests::Recorder_Sprite, "public static Sprite(sprite)")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(List_AppCatalogItem);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);
KAVRIN_DECLARE_CLASS(App_TextureCallback);
KAVRIN_DECLARE_CLASS(App_SpriteCallback);

namespace SavedItemsTests
{
// The catalogue the saved list reads: lists 0 to 2, the chapters' ids, each chapter's first
// section and each section's list-0 row.
kavrin::List<App::CatalogItem*>* s_Lists[3] = {};
std::vector<std::string> s_ChapterIds;
std::vector<int32_t> s_FirstSections;
std::vector<int32_t> s_SectionRows;

kavrin::List<App::CatalogItem*>* NewItemList()
{
    auto* list = reinterpret_cast<kavrin::List<App::CatalogItem*>*>(kavrin_object_new(List_AppCatalogItem));
    // The constructor is a call of its own after the allocation; the list is not used before it
    // has run.
    kavrin::list_detail::Ctor(list);
    return list;
}
kavrin::List<App::CatalogItem*>* FakeGetList(int32_t list) { return s_Lists[list]; }
// Walks list 0 and compares the ids as text, since two string objects with the same letters are
// different pointers. The isinst call gives null for an item that is no topic, so such items are
// passed over. Null at the end means that the topic is unknown.
App::TopicEntry* FakeFindTopic(kavrin::String* id)
{
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(s_Lists[0]); ++i)
    {
        App::CatalogItem* item = kavrin::list_detail::GetItem(s_Lists[0], i);
        auto* topic = reinterpret_cast<App::TopicEntry*>(kavrin_object_isinst(&item->header, App_TopicEntry));
        if (topic != nullptr && Utf8(App::ContentEntry_get_Id(&topic->base)) == Utf8(id))
            return topic;
    }
    return nullptr;
}
// Answers the place of the id in s_ChapterIds, and -1 for an unknown one; the test of the migrated
// views' index counts on that -1.
int32_t FakeIndexOfChapter(kavrin::String* id)
{
    for (size_t i = 0; i < s_ChapterIds.size(); ++i)
        if (s_ChapterIds[i] == Utf8(id))
            return static_cast<int32_t>(i);
    return -1;
}
int32_t FakeChapterCount() { return static_cast<int32_t>(s_ChapterIds.size()); }
// Uses at, which throws for a chapter outside the table, so a wrong index fails the test instead
// of reading beyond the vector.
int32_t FakeFirstSection(int32_t chapter) { return s_FirstSections.at(static_cast<size_t>(chapter)); }
// Ignores the list number: the table describes list 0 alone.
int32_t FakeSectionRow(int32_t, int32_t section) { return s_SectionRows.at(static_cast<size_t>(section)); }

// Advances a routine by one step, with MoveNext looked up on the object's own class. True means
// that it yielded and has more to do, false that it has ended.
bool Step(kavrin::IEnumerator* routine)
{
    return scripttest::Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
}
// The object yielded by the last step: null for a plain wait of one frame, otherwise an
// instruction such as a wait for the end of the frame.
kavrin::Object* CurrentOf(kavrin::IEnumerator* routine)
{
    return scripttest::Invoke<kavrin::Object*>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "get_Current", 0), routine);
}

ZolvaEngine::Texture2D* NewTexture(int32_t width, int32_t height, int32_t format, bool mips)
{
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, ".ctor", 4);
    auto* texture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
    kavrin::CallVirtual<void>(ctor, texture, width, height, format, mips);
    return texture;
}

class AppSavedItems : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(
            kAssembly, 0, {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
        SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        s_Heard.clear();
        s_Started.clear();
        // mkdtemp writes the chosen letters over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal. The fresh folder keeps the files of one
        // test away from the next.
        char pattern[] = "/tmp/saveditems-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(nullptr, made);
        m_Folder = made;
        bcl::SetFileSandbox({m_Folder});
        SandboxPaths paths;
        paths.documents = m_Folder;
        SetSandboxPaths(paths);
        for (auto& list : s_Lists)
            list = NewItemList();
        s_ChapterIds.clear();
        s_FirstSections.clear();
        s_SectionRows.clear();
        // The functions are given by position, so their order has to follow the members of
        // SavedViewCatalog.
        App::SavedView_SetCatalog({&FakeGetList, &FakeFindTopic, &FakeIndexOfChapter, &FakeChapterCount, &FakeFirstSection, &FakeSectionRow});
        App::DownloadList_ResetForTests();
        NativeViews::Reset();
        NativeViews::SetAlbumFolder(m_Folder + "/album");
        App::ShareUtil_ResetForTests();
        // By position as well: banner, dialog, routine start and event, as ShareUtilHooks declares
        // them. It has to follow the reset, which puts the unset hooks back.
        App::ShareUtil_SetHooks({&SavedItemsBanner, &SavedItemsDialog, &SavedItemsStart, &SavedItemsEvent});
    }

    void TearDown() override
    {
        // Goes from the newest object to the oldest and looks each one up by its id, so an object
        // that is already gone is passed over instead of being destroyed twice.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* alive = Object::IDToPointer(*it))
                DestroyObjectHighLevel(alive);
        m_Created.clear();
        App::ShareUtil_ResetForTests();
        App::SavedView_ResetForTests();
        App::DownloadList_ResetForTests();
        App::SnapshotViewer_ResetForTests();
        for (auto& list : s_Lists)
            list = nullptr;
        // Preferences are not part of the temporary folder's clean-up. A busy flag left at 1 would
        // make a capture in a later test wait, and an old count left behind would look like
        // snapshots to migrate.
        for (const char* key : {App::kDownloadListBusyKey, App::kDownloadListOldCountKey})
            ZolvaEngine::PlayerPrefs_DeleteKey(Text(key));
        App::ScreenSwitcher_ResetForTests();
        NativeViews::Reset();
        // The form with an error code reports a failure instead of throwing, so a folder that
        // cannot be removed raises nothing here.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // Records the id of the new object, which is how TearDown finds it; an object made past this
    // helper would stay after the test.
    GameObject* MakeObject(const char* name, const char* transform = "RectTransform")
    {
        GameObject* made = CreateGameObject(name, transform, nullptr);
        m_Created.push_back(made->GetInstanceID());
        return made;
    }

    template <class T>
    T* Add(GameObject* gameObject, kavrin::Class* klass)
    {
        // The script class is set before the behaviour is attached, because attaching it also
        // wakes the script. Log lines from that moment are caught here, so they do not count in a
        // capture the test opens later.
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        LogCapture quiet;
        gameObject->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    size_t AlbumCount() const
    {
        std::error_code ignored;
        // A folder that is not there counts as no pictures; the directory iterator below would
        // throw on it.
        if (!std::filesystem::exists(m_Folder + "/album", ignored))
            return 0;
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_Folder + "/album"))
            ++count;
        return count;
    }

    // A topic of list 0 at its index, with group section.position and the title.
    static Topic* AddTopic(const std::string& id, const std::string& section, int32_t number)
    {
        auto* topic = reinterpret_cast<Topic*>(kavrin_object_new(SavedItemsTests_Topic));
        App::TopicEntry_ctor(&topic->base, Text(id), Text("Title " + id), Text(section), number, Text(id), Text("/" + id));
        // The count is taken before the item is added, so the index equals the topic's place: the
        // first topic gets 0, the second 1. Tests read these numbers back as the index of views
        // taken in the topic.
        App::CatalogItem_CallSetIndex(Item(topic), kavrin::list_detail::GetCount(s_Lists[0]));
        kavrin::list_detail::Add(s_Lists[0], Item(topic));
        return topic;
    }
    template <class T>
    static App::CatalogItem* Item(T* object)
    {
        // The cast relies on these structs beginning with their base part, down to the
        // CatalogItem.
        return reinterpret_cast<App::CatalogItem*>(object);
    }
    // The saved list's items as text: headers "#name", views "view name", entries "entry id".
    static std::vector<std::string> Saved()
    {
        // Asks for a section first and a view second, and reads whatever is left as a content
        // entry. A test that puts another kind of item, such as the placeholder, into list 2
        // cannot use this helper.
        std::vector<std::string> out;
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(s_Lists[2]); ++i)
        {
            App::CatalogItem* item = kavrin::list_detail::GetItem(s_Lists[2], i);
            if (kavrin_object_isinst(&item->header, App_TopicSection))
                out.push_back("#" + Utf8(App::CatalogItem_CallGetName(item)));
            else if (kavrin_object_isinst(&item->header, App_SavedView))
                out.push_back("view " + Utf8(App::CatalogItem_CallGetName(item)));
            else
                out.push_back("entry " + Utf8(App::ContentEntry_get_Id(reinterpret_cast<App::ContentEntry*>(item))));
        }
        return out;
    }
    std::string Path(const std::string& relative) const { return m_Folder + relative; }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        // Makes the parent folders first, so a test can write below a folder that the code under
        // test has not made yet. The ASSERT that follows ends this helper alone, not the test that
        // called it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    static std::string ReadFile(const std::string& path)
    {
        // A file that cannot be opened reads as empty text. A test that has to tell a missing file
        // from an empty one asks the file system for its existence as well.
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb"))
        {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
    static std::vector<uint8_t> PngOf(ZolvaEngine::Texture2D* texture);
    static void Fill(ZolvaEngine::Texture2D* texture, ZolvaEngine::Color (*colour)(int32_t x, int32_t y));
    static ZolvaEngine::Color PixelOf(ZolvaEngine::Texture2D* texture, int32_t x, int32_t y);
    static ZolvaEngine::Events::EventCallback* DoneCallback()
    {
        return reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
            kavrin_delegate_new(ZolvaEngine_Events_EventCallback, nullptr, kavrin_class_get_method_from_name(SavedItemsTests_Topic, "Done", 0)));
    }

    std::string m_Folder;
    std::vector<InstanceID> m_Created;
};

KAVRIN_EXTERN(TestsEncodeToPNG, "ZolvaEngine.ImageConversion::EncodeToPNG(ZolvaEngine.Texture2D)", kavrin::ArrayOf<uint8_t>*(ZolvaEngine::Texture2D*));
KAVRIN_EXTERN(TestsScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());

std::vector<uint8_t> AppSavedItems::PngOf(ZolvaEngine::Texture2D* texture)
{
    kavrin::ArrayOf<uint8_t>* bytes = TestsEncodeToPNG(texture);
    return std::vector<uint8_t>(bytes->data(), bytes->data() + bytes->length);
}
void AppSavedItems::Fill(ZolvaEngine::Texture2D* texture, ZolvaEngine::Color (*colour)(int32_t x, int32_t y))
{
    static kavrin::Method* setPixel = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, "SetPixel", 3);
    static kavrin::Method* apply = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, "Apply", 0);
    // The colour function receives x and y in the texture's own pixel coordinates. Apply follows
    // once after the loops, so that the changes of the whole picture are taken over together.
    for (int32_t x = 0; x < ZolvaEngine::Texture_get_width(&texture->base); ++x)
        for (int32_t y = 0; y < ZolvaEngine::Texture_get_height(&texture->base); ++y)
            kavrin::CallVirtual<void>(setPixel, texture, x, y, colour(x, y));
    kavrin::CallVirtual<void>(apply, texture);
}
ZolvaEngine::Color AppSavedItems::PixelOf(ZolvaEngine::Texture2D* texture, int32_t x, int32_t y)
{
    static kavrin::Method* getPixel = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, "GetPixel", 2);
    return kavrin::CallVirtual<ZolvaEngine::Color>(getPixel, texture, x, y);
}

// ---- sharing ----

TEST_F(AppSavedItems, ASavedScreenshotShowsTheBannerOnceAndUnsubscribes)
{
    // The start hook stores the routine, so the test looks at its first wait and then calls the
    // callback itself, with a texture of its own in place of the screen.
    App::ShareUtil_SaveScreenshot();
    ASSERT_EQ(1u, s_Started.size());
    EXPECT_EQ(1u, App::NativeShare_ImageSaved().Count());
    EXPECT_EQ(1u, App::NativeShare_ImageSaveFailed().Count());
    // The routine's first step waits for the end of the frame before it reads the screen.
    ASSERT_TRUE(Step(s_Started[0]));
    kavrin::Object* wait = CurrentOf(s_Started[0]);
    ASSERT_NE(nullptr, wait);
    EXPECT_TRUE(kavrin_object_isinst(wait, ZolvaEngine_WaitForEndOfFrame) != nullptr);

    // The routine's callback: a picture encoded into the album.
    App::ShareUtil_SavePngToAlbum(NewTexture(4, 2, App::kNativeShareTextureFormatRGB24, false));
    // The album reports within the save call, so by now the handler has asked for the banner and
    // both subscriptions have gone.
    EXPECT_EQ(1u, AlbumCount());
    ASSERT_EQ(1u, s_Heard.size());
    // No text table is loaded here: the translation of a missing key.
    EXPECT_EQ("banner ???", s_Heard[0]);
    EXPECT_EQ(0u, App::NativeShare_ImageSaved().Count());
    EXPECT_EQ(0u, App::NativeShare_ImageSaveFailed().Count());
    // A later save by someone else raises nothing here.
    App::NativeShare_SaveToAlbum(nullptr);
    EXPECT_EQ(1u, s_Heard.size());
}

// A capture that fails raises neither album event, so the first request's handlers stay
// subscribed. The second SaveScreenshot removes them before it adds its own, which the two counts
// of 1 show. Without that removal the one saved picture would ask for two banners.
TEST_F(AppSavedItems, AScreenshotOfNoScreenCallsNothingBackAndTheNextSaveKeepsOneSubscription)
{
    // No screen manager here: the screen has no pixels.
    App::ShareUtil_SaveScreenshot();
    ASSERT_EQ(1u, s_Started.size());
    ASSERT_TRUE(Step(s_Started[0]));
    {
        LogCapture log;
        // The second step finds no screen, logs the line and ends the routine without calling
        // back; the empty album and the empty s_Heard below follow from that.
        EXPECT_FALSE(Step(s_Started[0]));
        EXPECT_TRUE(log.Contains(kLogTypeError, App::kNativeShareNoScreenLine));
    }
    EXPECT_EQ(0u, AlbumCount());
    EXPECT_TRUE(s_Heard.empty());
    App::ShareUtil_SaveScreenshot();
    EXPECT_EQ(1u, App::NativeShare_ImageSaved().Count());
    EXPECT_EQ(1u, App::NativeShare_ImageSaveFailed().Count());
    App::ShareUtil_SavePngToAlbum(NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false));
    EXPECT_EQ((std::vector<std::string>{"banner ???"}), s_Heard) << "one banner, not one per request";
}

TEST_F(AppSavedItems, AFailedSaveLogsTheReasonAndASecondSaveSubscribesAfresh)
{
    // Both places have to be emptied to have no album at all: with a documents path the album goes
    // to a PhotoAlbum folder below it, as the second half of the test shows with IMG_0001.png.
    NativeViews::SetAlbumFolder("");
    zplatform::DeviceProfile& profile = zplatform::GetDeviceProfile();
    // The profile outlives this test, so the path is copied here and put back on the last line.
    const std::string documents = profile.documentsPath;
    profile.documentsPath.clear();
    {
        LogCapture log;
        App::ShareUtil_SaveScreenshot();
        App::ShareUtil_SavePngToAlbum(NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false));
        // The handler joins its own prefix with the reason given by the album, and the event has
        // already arrived when the save call returns.
        EXPECT_TRUE(log.Contains(kLogTypeLog, std::string(App::kShareSaveFailedPrefix) + "There is no photo album on this device.")) << log.Count();
    }
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_EQ(0u, App::NativeShare_ImageSaved().Count());
    EXPECT_EQ(0u, App::NativeShare_ImageSaveFailed().Count());

    profile.documentsPath = m_Folder;
    // The failed request took both handlers with it, so this one starts from zero and the count of
    // 1 is its own.
    App::ShareUtil_SaveScreenshot();
    EXPECT_EQ(1u, App::NativeShare_ImageSaved().Count());
    App::ShareUtil_SavePngToAlbum(NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false));
    EXPECT_EQ((std::vector<std::string>{"banner ???"}), s_Heard);
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/PhotoAlbum/IMG_0001.png"));
    profile.documentsPath = documents;
}

// The outbox is not enabled here, so mail counts as unavailable. The first call asks for a
// screenshot and the second for translation, and both end in the same dialog with the keys as they
// are. That s_Started stays empty shows that availability is asked before a capture is started.
TEST_F(AppSavedItems, WithoutMailTheDialogShowsAndNothingIsComposed)
{
    App::ShareUtil_Mail(Text("Subject"), Text("a@example.org"), Text("Body"), true, false);
    App::ShareUtil_Mail(Text("Subject"), Text("a@example.org"), Text("Body"), false, true);
    const std::string dialog =
        std::string("dialog ") + App::kShareNoMailTitleKey + " " + App::kShareNoMailMessageKey + " " + App::kShareNoMailButtonKey;
    EXPECT_EQ((std::vector<std::string>{dialog, dialog}), s_Heard);
    EXPECT_TRUE(s_Started.empty());
    EXPECT_EQ(0u, App::NativeShare_MailFinished().Count());
    EXPECT_TRUE(NativeViews::GetComposedMails().empty());
}

// With the hooks cleared, each missing service takes its real path: a warning for the dialog box,
// an error for the coroutine host and a warning for the banner.
TEST_F(AppSavedItems, WithoutTheirScreensTheFeedbackIsLoggedAndNothingIsStarted)
{
    // The real services: no dialog box, no message banner and no model registry in this scene.
    App::ShareUtil_SetHooks({});
    {
        LogCapture log;
        App::ShareUtil_Mail(Text("Subject"), Text("a@example.org"), Text("Body"), false, false);
        EXPECT_TRUE(log.Contains(kLogTypeWarning, App::kShareNoDialogLine));
    }
    {
        LogCapture log;
        App::ShareUtil_SaveScreenshot();
        EXPECT_TRUE(log.Contains(kLogTypeError, App::kShareNoHostLine));
    }
    // SaveScreenshot subscribes before it tries to start the routine, so a count of 0 here means
    // that it cleaned up after the refused start.
    EXPECT_EQ(0u, App::NativeShare_ImageSaved().Count()) << "nothing can deliver: the handlers went again";
    EXPECT_EQ(0u, App::NativeShare_ImageSaveFailed().Count());
    {
        LogCapture log;
        App::ShareUtil_OnImageSaved();
        // The localizer may start here and warn of its own missing data: only the banner's warning counts.
        size_t bannerWarnings = 0;
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.type == kLogTypeWarning && entry.message.rfind("ShareUtil: no message banner to show", 0) == 0)
                ++bannerWarnings;
        EXPECT_EQ(1u, bannerWarnings) << "no banner to show the text on";
        // A null banner routine must stop in the handler. Had it been passed on to ShareStart, the
        // missing host would have logged an error here.
        EXPECT_EQ(0u, log.Count(kLogTypeError)) << "no routine was started";
    }
}

// Follows the text of a mail through MailWithExtra into Mail. The first call joins Body and Extra,
// the second has an empty extra and must leave Body without separator or end, and the third
// translates the three parts before joining.
TEST_F(AppSavedItems, MailWithExtraJoinsTheTextsOnceAndComposesHtml)
{
    NativeViews::SetMailOutboxEnabled(true);
    App::ShareUtil_MailWithExtra(Text("Subject"), Text("Body"), Text("Extra"), Text("a@example.org"), false, false);
    App::ShareUtil_MailWithExtra(Text("Subject"), Text("Body"), Text(""), Text("a@example.org"), false, false);
    // A reference to the outbox's own list, so the mail composed further down appears in it
    // without asking again.
    const auto& mails = NativeViews::GetComposedMails();
    ASSERT_EQ(2u, mails.size());
    EXPECT_EQ(std::string("Body") + App::kShareExtraSeparator + "Extra" + App::kShareExtraEnd, mails[0].body);
    EXPECT_EQ("Body", mails[1].body);
    EXPECT_EQ("a@example.org", mails[0].recipient);
    EXPECT_EQ("Subject", mails[0].subject);
    EXPECT_TRUE(mails[0].html);
    EXPECT_TRUE(mails[0].attachment.empty());
    // The outbox closed each composer at once: the handler came, counted the kept mail and went.
    EXPECT_EQ(0u, App::NativeShare_MailFinished().Count());
    EXPECT_EQ((std::vector<std::string>{std::string("event ") + App::kShareMailSentAction, std::string("event ") + App::kShareMailSentAction}), s_Heard);

    // Translated once: keys without a table read "???" and are not translated again.
    App::ShareUtil_MailWithExtra(Text("s.key"), Text("m.key"), Text("x.key"), Text("a@example.org"), false, true);
    ASSERT_EQ(3u, mails.size());
    EXPECT_EQ("???", mails[2].subject);
    EXPECT_EQ(std::string("???") + App::kShareExtraSeparator + "???" + App::kShareExtraEnd, mails[2].body);
}

TEST_F(AppSavedItems, AMailWithTheScreenshotAttachesItsPngWhenTheRoutineDelivers)
{
    NativeViews::SetMailOutboxEnabled(true);
    App::ShareUtil_Mail(Text("Subject"), Text("a@example.org"), Text("Body"), true, false);
    ASSERT_EQ(1u, s_Started.size());
    EXPECT_TRUE(NativeViews::GetComposedMails().empty()) << "the composer waits for the screenshot";
    // The handler is subscribed when the mail is asked for, before there is a composer, and has to
    // survive until the composer closes.
    EXPECT_EQ(1u, App::NativeShare_MailFinished().Count());

    auto* request = reinterpret_cast<App::ShareUtilMailRequest*>(kavrin_object_new(App_ShareUtil_MailRequest));
    request->recipient = Text("b@example.org");
    request->subject = Text("S");
    request->message = Text("M");
    App::ShareUtil_MailRequest_OnScreenshot(request, NewTexture(3, 3, App::kNativeShareTextureFormatRGB24, false));
    const auto& mails = NativeViews::GetComposedMails();
    ASSERT_EQ(1u, mails.size());
    EXPECT_EQ(App::kShareAttachmentMimeType, mails[0].mimeType);
    EXPECT_EQ(App::kShareAttachmentFileName, mails[0].fileName);
    // Enough bytes for the eight of the PNG signature, whose first two, 0x89 and the letter P, are
    // tested next.
    ASSERT_GT(mails[0].attachment.size(), 8u);
    EXPECT_EQ(0x89, mails[0].attachment[0]);
    EXPECT_EQ('P', mails[0].attachment[1]);
    EXPECT_EQ("b@example.org", mails[0].recipient);
    // Showing the composer also closed it, since the outbox keeps the mail at once; that result
    // took the handler off.
    EXPECT_EQ(0u, App::NativeShare_MailFinished().Count());
}

// The expectation is worked out from the two constants that the handler itself compares with, so
// the other results have to leave s_Heard empty. The handler takes itself off after each result,
// sent or not, which is why the loop adds it anew every round.
TEST_F(AppSavedItems, OnlyTheTwoSentResultsCountAsSentMail)
{
    for (const char* result : {App::kNativeShareMailCancelled, App::kNativeShareMailFailed, App::kNativeShareMailSent, App::kNativeShareMailKept, "sent"})
    {
        s_Heard.clear();
        App::NativeShare_MailFinished().Add(&App::ShareUtil_OnMailFinished);
        App::NativeShare_OnMailComposerClosed(Text(result));
        const bool sent = std::string(result) == App::kNativeShareMailSent || std::string(result) == App::kNativeShareMailKept;
        EXPECT_EQ(sent ? std::vector<std::string>{std::string("event ") + App::kShareMailSentAction} : std::vector<std::string>{}, s_Heard) << result;
        EXPECT_EQ(0u, App::NativeShare_MailFinished().Count()) << result;
    }
}

// ---- the snapshot viewer ----

TEST_F(AppSavedItems, TheViewerShowsTheTitleAndFitsThePicturesAspect)
{
    GameObject* root = MakeObject("Viewer");
    auto* viewer = Add<App::SnapshotViewer>(root, App_SnapshotViewer);
    GameObject* label = MakeObject("Title");
    GameObject* picture = MakeObject("Picture");
    viewer->titleLabel = Add<ZolvaEngine::UI::Text>(label, ZolvaEngine_UI_Text);
    viewer->picture = Add<ZolvaEngine::UI::RawImage>(picture, ZolvaEngine_UI_RawImage);
    // The fitter goes on the same object as the RawImage, because GetFitter searches the picture's
    // object and not the viewer's.
    auto* fitter = Add<ZolvaEngine::UI::AspectRatioFitter>(picture, ZolvaEngine_UI_AspectRatioFitter);
    EXPECT_EQ(fitter, App::SnapshotViewer_GetFitter(viewer));

    // One wide, one tall and one uneven picture. The last shows that the division is made in
    // floating point: 7 by 3 has to give 2.333, where whole numbers would give 2. Showing them one
    // after the other also shows that each call replaces the title, texture and ratio of the call
    // before.
    for (auto [w, h, ratio] : {std::tuple{8, 4, 2.0f}, std::tuple{3, 6, 0.5f}, std::tuple{7, 3, 7.0f / 3.0f}})
    {
        ZolvaEngine::Texture2D* texture = NewTexture(w, h, App::kNativeShareTextureFormatRGB24, false);
        App::SnapshotViewer_Show(viewer, Text("View " + std::to_string(w)), texture);
        EXPECT_EQ("View " + std::to_string(w), Utf8(ZolvaEngine::UI::Text_Virtual_get_text(viewer->titleLabel)));
        EXPECT_EQ(&texture->base, ZolvaEngine::UI::RawImage_get_texture(viewer->picture));
        EXPECT_FLOAT_EQ(ratio, fitter->m_AspectRatio);
    }
}

// Walks through the three answers the viewer can get: no switcher, which it logs itself as a
// warning, a switcher with its screen, and a switcher that knows no screen under its key.
TEST_F(AppSavedItems, TheViewersScreenIsShownAndHiddenThroughTheSwitcher)
{
    {
        LogCapture log;
        App::SnapshotViewer_SetScreenShown(true);
        EXPECT_EQ(1u, log.Count(kLogTypeWarning)) << "no switcher";
    }
    GameObject* root = MakeObject("Screens");
    GameObject* screenObject = MakeObject("ViewerScreen");
    // The screen is a child of the switcher's object and has its key before the switcher wakes;
    // the Find below confirms that this is enough for the switcher to know it.
    screenObject->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
    auto* screen = Add<App::AnimatedScreen>(screenObject, App_AnimatedScreen);
    screen->base.key = Text(App::kSnapshotViewerScreenKey);
    auto* switcher = Add<App::ScreenSwitcher>(root, App_ScreenSwitcher);
    // Adding the switcher has already woken it once. The reset lets the explicit Awake below start
    // from nothing, whatever that first waking left.
    App::ScreenSwitcher_ResetForTests();
    App::ScreenSwitcher_Awake(switcher);
    ASSERT_EQ(&screen->base, App::ScreenSwitcher_Find(switcher, Text(App::kSnapshotViewerScreenKey)));
    ZolvaEngine::GameObject_SetActive(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(screenObject)), true);
    {
        LogCapture log;
        App::SnapshotViewer_SetScreenShown(true);
        EXPECT_EQ(0u, log.Count(kLogTypeError));
    }
    EXPECT_TRUE(screenObject->IsActive());
    // Hidden: the leaving screen is deactivated when its (instant) transition ends.
    App::SnapshotViewer_SetScreenShown(false);
    // No frame passes between the call and this line, so the test holds only while the transition
    // of this screen takes no time.
    EXPECT_FALSE(screenObject->IsActive());
    // Under another key the switcher has nothing to show.
    screen->base.key = Text("Elsewhere");
    App::ScreenSwitcher_ResetForTests();
    App::ScreenSwitcher_Awake(switcher);
    {
        LogCapture log;
        App::SnapshotViewer_SetScreenShown(true);
        // The viewer asks for its fixed key. With the screen under another key the error comes
        // from the switcher, not from the viewer's own check for a switcher.
        EXPECT_TRUE(log.Contains(kLogTypeError, App::kScreenSwitcherMissingLine)) << log.Count();
    }
}

// The transition event is raised by hand, twice, to play two transitions. The first raise has to
// empty the image and remove the listener; if Release stayed subscribed, the second would empty
// picture B as well.
TEST_F(AppSavedItems, ReleaseAfterTransitionClearsThePictureOnce)
{
    GameObject* switcherObject = MakeObject("Screens");
    auto* switcher = Add<App::ScreenSwitcher>(switcherObject, App_ScreenSwitcher);
    App::ScreenSwitcher_ResetForTests();
    App::ScreenSwitcher_Awake(switcher);
    ASSERT_EQ(switcher, App::ScreenSwitcher_get_Instance());
    ZolvaEngine::Events::ZolvaEvent* finished = App::ScreenSwitcher_get_TransitionFinished(switcher);
    ASSERT_NE(nullptr, finished);

    auto* viewer = Add<App::SnapshotViewer>(MakeObject("Viewer"), App_SnapshotViewer);
    viewer->picture = Add<ZolvaEngine::UI::RawImage>(MakeObject("Picture"), ZolvaEngine_UI_RawImage);
    ZolvaEngine::Texture2D* first = NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false);
    App::SnapshotViewer_Show(viewer, Text("A"), first);

    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    App::SnapshotViewer_ReleaseAfterTransition(viewer);
    // Arming alone must not touch the picture, because the viewer is still visible while its
    // screen moves away.
    EXPECT_EQ(&first->base, ZolvaEngine::UI::RawImage_get_texture(viewer->picture)) << "nothing before the transition ends";
    kavrin_runtime_invoke(invoke, finished, nullptr, nullptr);
    EXPECT_EQ(nullptr, ZolvaEngine::UI::RawImage_get_texture(viewer->picture));

    // Shown again: a later transition leaves the picture, since the listener went with the first.
    ZolvaEngine::Texture2D* second = NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false);
    App::SnapshotViewer_Show(viewer, Text("B"), second);
    kavrin_runtime_invoke(invoke, finished, nullptr, nullptr);
    EXPECT_EQ(&second->base, ZolvaEngine::UI::RawImage_get_texture(viewer->picture));
}

// ---- saved views ----

TEST_F(AppSavedItems, ASavedViewsIdIsTicksSeparatorAndARandomNumberBelowTheBound)
{
    // Repeated because a part of the id is random. Each sample is split at the first separator;
    // both halves have to be plain digits, which also makes the conversions to numbers below
    // valid, and the second has to stay below 1048576.
    for (int n = 0; n < 20; ++n)
    {
        const std::string id = Utf8(App::SavedView_MakeId());
        const size_t at = id.find(App::kContentLanguageSeparator);
        ASSERT_NE(std::string::npos, at) << id;
        const std::string ticks = id.substr(0, at);
        const std::string random = id.substr(at + 1);
        ASSERT_FALSE(ticks.empty());
        ASSERT_FALSE(random.empty());
        EXPECT_EQ(std::string::npos, ticks.find_first_not_of("0123456789")) << id;
        EXPECT_EQ(std::string::npos, random.find_first_not_of("0123456789")) << id;
        EXPECT_LT(std::stoll(random), App::kSavedViewRandomBound);
        // The ticks are 100 ns since year 1: after 2020 (637134336000000000).
        EXPECT_GT(std::stoll(ticks), 637134336000000000LL);
        // The ids made here have to pass the same test that an id read from a record has to pass,
        // or a saved view could not be read back.
        EXPECT_TRUE(App::SavedView_IsValidId(Text(id)));
    }
    // A slash or a dot is what could lead a path out of the view folders, and an empty id would
    // leave a file name made of the suffix alone.
    for (const char* bad : {"", "a/b", "../x", "a.b", "a b"})
        EXPECT_FALSE(App::SavedView_IsValidId(Text(bad))) << bad;
    // The limit itself is still allowed: 64 characters pass and 65 do not.
    EXPECT_TRUE(App::SavedView_IsValidId(Text(std::string(App::kSavedViewMaxIdLength, '7'))));
    EXPECT_FALSE(App::SavedView_IsValidId(Text(std::string(App::kSavedViewMaxIdLength + 1, '7'))));
}

// Checks what a view derives instead of storing: its group and index from the topic, its file
// names and paths from the id, and the fixed group of a migrated view.
TEST_F(AppSavedItems, ASavedViewsNamesFilesAndGroupFollowItsIdAndMigration)
{
    Topic* topic = AddTopic("heart", "s1", 3);
    SavedItemsScreen screen;
    // The current manager is kept and put back as soon as both views have taken their sizes,
    // because the replacement is a local object that must not stay installed after the test.
    ScreenManager* saved = GetScreenManagerPtr();
    SetScreenManager(&screen);
    ASSERT_EQ(320, TestsScreenWidth());
    // Only a negative size is the screen's.
    App::SavedView* view = App::SavedView_NewSized(Text("Front"), Text("heart"), -1, 0);
    // The mirror image of the view before: there -1 becomes the screen's 320 and 0 stays 0, here 0
    // stays 0 and -1 becomes 240. So each side is decided by itself.
    App::SavedView* other = App::SavedView_NewSized(Text("Other"), Text("heart"), 0, -1);
    SetScreenManager(saved);
    EXPECT_EQ(320, view->width);
    EXPECT_EQ(0, view->height);
    EXPECT_EQ(0, other->width);
    EXPECT_EQ(240, other->height);
    EXPECT_FALSE(view->isMigrated);
    // Group and index come from its topic.
    EXPECT_EQ(Utf8(App::CatalogEntry_CallGetGroup(&topic->base.base.base)), Utf8(App::CatalogEntry_CallGetGroup(&view->base)));
    // The topic heart is the first in list 0, at index 0, and the view takes that index over.
    EXPECT_EQ(0, App::CatalogItem_CallGetIndex(Item(view)));
    EXPECT_EQ(Utf8(App::CatalogEntry_CallGetGroup(&view->base)) + App::kCatalogNameSeparator + "Front", Utf8(App::SavedView_get_QualifiedName(view)));
    EXPECT_EQ(App::kSavedViewKind, Utf8(App::CatalogEntry_CallGetKindName(&view->base)));
    EXPECT_EQ(3, App::CatalogEntry_CallGetIconIndex(&view->base));

    const std::string id = Utf8(view->id);
    App::CatalogEntry_CallSetFileName(&view->base, Text("other.png"));
    // The other name was set a line earlier, yet the getter still answers the id with the
    // thumbnail suffix: the name follows from the id.
    EXPECT_EQ(id + App::kSavedViewThumbnailSuffix, Utf8(App::CatalogEntry_CallGetFileName(&view->base)));
    EXPECT_EQ(m_Folder + App::kSavedViewImageFolder + id + App::kSavedViewImageSuffix, Utf8(App::SavedView_get_ImagePath(view)));
    EXPECT_EQ(m_Folder + App::kSavedViewThumbnailFolder + id + App::kSavedViewThumbnailSuffix, Utf8(App::SavedView_get_ThumbnailPath(view)));
    EXPECT_EQ(m_Folder + App::kSavedViewDataFolder + id + App::kSavedViewDataSuffix, Utf8(App::SavedView_get_DataPath(view)));

    App::SavedView* migrated = App::SavedView_NewMigrated(Text("Old"), 640, 480, Text("ch1"));
    EXPECT_TRUE(migrated->isMigrated);
    EXPECT_EQ(640, migrated->width);
    EXPECT_EQ(480, migrated->height);
    // The setter stores the group although the getter goes on answering the fixed one while the
    // view is migrated; clearing the flag brings the stored text out.
    App::CatalogEntry_CallSetGroup(&migrated->base, Text("s9.1"));
    EXPECT_EQ(App::kSavedViewMigratedGroup, Utf8(App::CatalogEntry_CallGetGroup(&migrated->base)));
    App::SavedView_set_IsMigrated(migrated, false);
    EXPECT_EQ("s9.1", Utf8(App::CatalogEntry_CallGetGroup(&migrated->base))) << "the stored group was kept";

    App::PlaceholderEntry* filler = App::PlaceholderEntry_New();
    // Whatever is set, the index stays the greatest 32-bit number, which keeps the filler behind
    // ordinary items in an ascending order.
    for (int32_t value : {0, -1, 5})
    {
        App::CatalogItem_CallSetIndex(&filler->base, value);
        EXPECT_EQ(2147483647, App::CatalogItem_CallGetIndex(&filler->base));
    }
    EXPECT_EQ("", Utf8(App::CatalogItem_CallGetName(&filler->base)));
}

// Covers the ways a chapter id turns into a row of list 0: no chapters at all, a chapter with a
// successor, the last chapter and an unknown one.
TEST_F(AppSavedItems, AMigratedViewsIndexIsTheRowBeforeTheNextChaptersFirstSection)
{
    for (int n = 0; n < 6; ++n)
        AddTopic("t" + std::to_string(n), "s", n);
    auto index = [](const char* chapter) {
        return App::CatalogItem_CallGetIndex(Item(App::SavedView_NewMigrated(Text("v"), 1, 1, Text(chapter))));
    };
    // No chapters: the count of list 0.
    EXPECT_EQ(6, index("a"));
    s_ChapterIds = {"a", "b", "c"};
    // Chapters a, b and c begin at sections 0, 2 and 3, and sections 0 to 3 begin at rows 0, 1, 3
    // and 5. For a the next chapter is b: its section 2 begins at row 3, so the index is 3 - 1 =
    // 2. For b it is section 3 at row 5, which gives 4.
    s_FirstSections = {0, 2, 3};
    s_SectionRows = {0, 1, 3, 5};
    EXPECT_EQ(2, index("a")) << "section 2 begins at row 3";
    EXPECT_EQ(4, index("b")) << "section 3 begins at row 5";
    EXPECT_EQ(6, index("c")) << "the last chapter: the count of list 0";
    // The unknown chapter counts as -1, so the next one is chapter 0 with section 0 at row 0, and
    // the index is 0 - 1 = -1.
    EXPECT_EQ(-1, index("missing")) << "as chapter -1: the row before the first chapter's first section";
}

TEST_F(AppSavedItems, AViewOfATopicNoLongerInTheCatalogueGoesToTheEndOfListZero)
{
    AddTopic("a", "s", 1);
    AddTopic("b", "s", 2);
    App::SavedView* view = App::SavedView_New();
    App::CatalogEntry_CallSetGroup(&view->base, Text("kept"));
    App::CatalogEntry_set_TopicId(&view->base, Text("gone"));
    // No entry is passed, and no topic of list 0 has the id gone. The index becomes the count of
    // the list, 2, and the group set before is not overwritten, since there is no topic to take
    // one from.
    App::SavedView_ResolveIndex(view, nullptr);
    EXPECT_EQ(2, App::CatalogItem_CallGetIndex(Item(view)));
    EXPECT_EQ("kept", Utf8(App::CatalogEntry_CallGetGroup(&view->base)));
}

TEST_F(AppSavedItems, ARecordWrittenBySaveReadsBackWithEveryField)
{
    // This topic comes first so that heart stands at index 1; an index left at 0 after reading
    // would then be noticed.
    AddTopic("x", "s", 1);
    Topic* topic = AddTopic("heart", "s2", 7);
    // The ampersand and the angle brackets have to be escaped in the XML and come back unchanged.
    App::SavedView* view = App::SavedView_NewSized(Text("Front & <back>"), Text("heart"), 320, 200);
    App::SavedView_Save(view);
    const std::string text = ReadFile(Utf8(App::SavedView_get_DataPath(view)));
    ASSERT_FALSE(text.empty());
    // rfind from position 0 looks at the very start and nowhere else, so the declaration has to be
    // the first thing in the file.
    EXPECT_EQ(0u, text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0)) << text;

    std::string problem;
    App::SavedView* read = App::SavedView_ReadRecord(Text(text), problem);
    ASSERT_NE(nullptr, read) << problem;
    EXPECT_EQ("Front & <back>", Utf8(App::CatalogItem_CallGetName(Item(read))));
    EXPECT_EQ(Utf8(App::CatalogEntry_CallGetGroup(&topic->base.base.base)), Utf8(App::CatalogEntry_CallGetGroup(&read->base)));
    EXPECT_EQ("heart", Utf8(App::CatalogEntry_get_TopicId(&read->base)));
    EXPECT_EQ(1, App::CatalogItem_CallGetIndex(Item(read)));
    EXPECT_EQ(Utf8(view->id), Utf8(read->id));
    EXPECT_EQ(320, read->width);
    EXPECT_EQ(200, read->height);
    EXPECT_FALSE(read->isMigrated);

    App::SavedView* migrated = App::SavedView_NewMigrated(Text("Old"), 2, 3, Text("ch"));
    read = App::SavedView_ReadRecord(App::SavedView_ToRecordText(migrated), problem);
    ASSERT_NE(nullptr, read) << problem;
    // The flag is written for both kinds of view; the record read before this one came back as not
    // migrated.
    EXPECT_TRUE(read->isMigrated);

    // Renaming is kept by the next save.
    App::CatalogItem_CallSetName(Item(view), Text("Renamed"));
    // The id does not change with the name, so this save writes to the path of the first record
    // and the read below meets the new title there.
    App::SavedView_Save(view);
    read = App::SavedView_ReadRecord(Text(ReadFile(Utf8(App::SavedView_get_DataPath(view)))), problem);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ("Renamed", Utf8(App::CatalogItem_CallGetName(Item(read))));
}

// A field's value is all the text inside it however the reader cuts it into nodes, and what was
// read survives the next save: a carriage return is not turned into a line feed on the way.
TEST_F(AppSavedItems, ARecordsValuesAreWholeAndSurviveTheNextSave)
{
    // Each value is broken up in another way: a comment inside the name, a CDATA piece in the
    // group, nothing but spaces in the topic id, and an element inside the width, where 4 and 0
    // have to join to 40.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SavedView>\n"
                             "  <Name>Left <!-- a note -->ventricle&#13;</Name>\n"
                             "  <Group><![CDATA[A1]]>.2</Group>\n"
                             "  <TopicId>  </TopicId>\n"
                             "  <Index>3</Index>\n"
                             "  <Id>1_2</Id>\n"
                             "  <Width>4<b/>0</Width>\n"
                             "</SavedView>\n";
    std::string problem;
    App::SavedView* read = App::SavedView_ReadRecord(Text(text), problem);
    ASSERT_NE(nullptr, read) << problem;
    EXPECT_EQ("Left ventricle\r", Utf8(App::CatalogItem_CallGetName(Item(read))));
    EXPECT_EQ("A1.2", Utf8(App::CatalogEntry_CallGetGroup(&read->base)));
    EXPECT_EQ("  ", Utf8(App::CatalogEntry_get_TopicId(&read->base)));
    EXPECT_EQ(3, App::CatalogItem_CallGetIndex(Item(read)));
    EXPECT_EQ(40, read->width) << "the text around a nested element is one value";

    App::SavedView* back = App::SavedView_ReadRecord(App::SavedView_ToRecordText(read), problem);
    ASSERT_NE(nullptr, back) << problem;
    // XML readers turn a raw carriage return into a line feed, so one that comes back here must
    // have been written as a character reference, as it stood in the text above.
    EXPECT_EQ("Left ventricle\r", Utf8(App::CatalogItem_CallGetName(Item(back))));
    EXPECT_EQ("A1.2", Utf8(App::CatalogEntry_CallGetGroup(&back->base)));
    // Two spaces are a value too: neither reading nor writing may trim them or drop the field.
    EXPECT_EQ("  ", Utf8(App::CatalogEntry_get_TopicId(&back->base)));
    EXPECT_EQ(3, App::CatalogItem_CallGetIndex(Item(back)));
    EXPECT_EQ("1_2", Utf8(back->id));
    EXPECT_EQ(40, back->width);
}

// Starts from one good record and spoils a single thing at a time, so the reason reported belongs
// to that thing. Each case has to give null together with a text that names the reason.
TEST_F(AppSavedItems, ATextThatIsNoRecordReadsAsNothingWithItsReason)
{
    const std::string good = Utf8(App::SavedView_ToRecordText(App::SavedView_NewSized(Text("v"), Text("t"), 1, 1)));
    struct Case
    {
        std::string text;
        std::string reason;
    };
    std::string badId = good;
    // Replaces what stands between the tags: the 4 is the length of the opening tag, and the
    // number of characters is the distance between the two tags less those 4.
    badId.replace(badId.find("<Id>") + 4, badId.find("</Id>") - badId.find("<Id>") - 4, "../../Library/x");
    std::string badWidth = good;
    // The 7 skips the opening tag. The width is 1, so replacing one character exchanges the whole
    // value.
    badWidth.replace(badWidth.find("<Width>") + 7, 1, "wide");
    // The lone self-closing root is well-formed XML, but it holds no id, and a missing id is
    // refused like a bad one.
    const Case cases[] = {
        {"<SavedView><Name>v</Name>", "not well-formed"},
        {"<Other><Id>1_2</Id></Other>", "its root is <Other>"},
        {"", "not well-formed"},
        {"<?xml version=\"1.0\"?><SavedView/>", "may not name files"},
        {badId, "may not name files"},
        {badWidth, "is not a number"},
    };
    for (const Case& c : cases)
    {
        std::string problem;
        EXPECT_EQ(nullptr, App::SavedView_ReadRecord(Text(c.text), problem)) << c.text;
        EXPECT_NE(std::string::npos, problem.find(c.reason)) << problem;
    }
}

TEST_F(AppSavedItems, DeleteRemovesTheFilesThereAndTheViewFromTheList)
{
    App::SavedView* view = App::SavedView_NewSized(Text("v"), Text("t"), 1, 1);
    App::DownloadList* list = App::DownloadList_get_Instance();
    App::DownloadList_AddItem(list, Item(view));
    App::SavedView_Save(view);
    // The picture is put there by hand, so that Delete has two of the three files to remove and
    // meets the third as missing.
    WriteFile(Utf8(App::SavedView_get_ImagePath(view)), "picture");
    // No thumbnail file: it is skipped.
    App::SavedView_Delete(view);
    EXPECT_FALSE(std::filesystem::exists(Utf8(App::SavedView_get_DataPath(view))));
    EXPECT_FALSE(std::filesystem::exists(Utf8(App::SavedView_get_ImagePath(view))));
    EXPECT_TRUE(Saved().empty());

    // An id that may not name files deletes none of them.
    App::SavedView* odd = App::SavedView_NewSized(Text("odd"), Text("t"), 1, 1);
    App::DownloadList_AddItem(list, Item(odd));
    // Written straight into the field, past the constructors, to get an id with a slash. Delete
    // has to log once and leave the file under sub alone, and it still has to take the view off
    // the list.
    odd->id = Text("sub/name");
    WriteFile(Utf8(App::SavedView_get_DataPath(odd)), "keep");
    {
        LogCapture log;
        App::SavedView_Delete(odd);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    EXPECT_EQ("keep", ReadFile(Utf8(App::SavedView_get_DataPath(odd))));
    EXPECT_TRUE(Saved().empty());
}

// Follows one thumbnail through its life: read from the file, answered from the view while it is
// held, let go, read again by the sprite routine and at last covered by a sprite.
TEST_F(AppSavedItems, TheThumbnailIsReadOnceAndTheSpriteCoversIt)
{
    App::SavedView* view = App::SavedView_NewSized(Text("v"), Text("t"), 8, 4);
    // The file holds 6 x 3 pixels while the view says 8 x 4, so the sizes checked below can come
    // from nothing but the file.
    ZolvaEngine::Texture2D* small = NewTexture(6, 3, App::kSnapshotFormatRGB24, false);
    Fill(small, [](int32_t x, int32_t y) { return ZolvaEngine::Color{x / 8.0f, y / 4.0f, 0.5f, 1.0f}; });
    const std::vector<uint8_t> png = PngOf(small);
    WriteFile(Utf8(App::SavedView_get_ThumbnailPath(view)), std::string(png.begin(), png.end()));

    ZolvaEngine::Texture2D* thumbnail = App::SavedView_GetThumbnail(view);
    ASSERT_NE(nullptr, thumbnail);
    EXPECT_EQ(6, ZolvaEngine::Texture_get_width(&thumbnail->base)) << "the decode sizes the texture";
    EXPECT_EQ(3, ZolvaEngine::Texture_get_height(&thumbnail->base));
    // With the file gone, only the texture held by the view can answer the next call.
    std::filesystem::remove(Utf8(App::SavedView_get_ThumbnailPath(view)));
    EXPECT_EQ(thumbnail, App::SavedView_GetThumbnail(view)) << "cached: the file is not read again";
    App::SavedView_ReleaseThumbnail(view);
    EXPECT_EQ(nullptr, view->thumbnail);
    // After the release there is neither a held texture nor a file, so the call has to raise. The
    // loaders of the list have to expect this for each view they prepare.
    EXPECT_THROW(App::SavedView_GetThumbnail(view), kavrin::ManagedException) << "a missing file raises";

    WriteFile(Utf8(App::SavedView_get_ThumbnailPath(view)), std::string(png.begin(), png.end()));
    // Without a sprite callback the thumbnail is still read, and no sprite is made.
    kavrin::IEnumerator* quiet = App::SavedView_LoadSpriteAsync(view, nullptr);
    // The first step reads the thumbnail and yields; the second is where a sprite would be handed
    // over, and with no callback it just ends.
    EXPECT_TRUE(Step(quiet));
    EXPECT_NE(nullptr, view->thumbnail);
    EXPECT_FALSE(Step(quiet));
    EXPECT_TRUE(s_Heard.empty());

    auto* onSprite = reinterpret_cast<App::SpriteCallback*>(
        kavrin_delegate_new(App_SpriteCallback, nullptr, kavrin_class_get_method_from_name(SavedItemsTests_Topic, "Sprite", 1)));
    kavrin::IEnumerator* withSprite = App::SavedView_LoadSpriteAsync(view, onSprite);
    EXPECT_TRUE(Step(withSprite));
    EXPECT_TRUE(s_Heard.empty()) << "the sprite arrives after one frame";
    EXPECT_FALSE(Step(withSprite));
    EXPECT_EQ((std::vector<std::string>{"sprite"}), s_Heard);
    ZolvaEngine::Sprite* sprite = App::SavedView_GetSprite(view);
    ASSERT_NE(nullptr, sprite);
    // The method is looked up on the class of the object that came back. The rectangle has to be
    // the full 6 x 3 of the texture, not the 8 x 4 of the view.
    static kavrin::Method* rect = kavrin_class_get_method_from_name(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(sprite)), "get_rect", 0);
    const ZolvaEngine::Rect r = kavrin::CallVirtual<ZolvaEngine::Rect>(rect, sprite);
    EXPECT_FLOAT_EQ(6.0f, r.m_Width);
    EXPECT_FLOAT_EQ(3.0f, r.m_Height);
}

// The first step decodes the picture and shows it in the viewer, the second calls back. A caller
// that switches the screen on in the callback therefore finds the picture in place.
TEST_F(AppSavedItems, OpeningAViewShowsItsPictureInTheViewerAndCallsBackAFrameLater)
{
    // Woken as it is added: the instance.
    auto* viewer = Add<App::SnapshotViewer>(MakeObject("Viewer"), App_SnapshotViewer);
    ASSERT_EQ(viewer, App::SnapshotViewer_get_Instance());
    viewer->picture = Add<ZolvaEngine::UI::RawImage>(MakeObject("Picture"), ZolvaEngine_UI_RawImage);
    App::SavedView* view = App::SavedView_NewSized(Text("Side"), Text("t"), 5, 2);
    ZolvaEngine::Texture2D* picture = NewTexture(5, 2, App::kSnapshotFormatRGB24, false);
    // The last column is red and the others are blue, so the two pixels read below also tell a
    // mirrored picture from a correct one.
    Fill(picture, [](int32_t x, int32_t) { return x == 4 ? ZolvaEngine::Color{1, 0, 0, 1} : ZolvaEngine::Color{0, 0, 1, 1}; });
    const std::vector<uint8_t> png = PngOf(picture);
    WriteFile(Utf8(App::SavedView_get_ImagePath(view)), std::string(png.begin(), png.end()));

    kavrin::IEnumerator* open = App::SavedView_Open(view, DoneCallback());
    EXPECT_TRUE(Step(open));
    auto* shown = reinterpret_cast<ZolvaEngine::Texture2D*>(ZolvaEngine::UI::RawImage_get_texture(viewer->picture));
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(5, ZolvaEngine::Texture_get_width(&shown->base));
    EXPECT_FLOAT_EQ(1.0f, PixelOf(shown, 4, 1).r);
    EXPECT_FLOAT_EQ(1.0f, PixelOf(shown, 0, 0).b);
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_FALSE(Step(open));
    EXPECT_EQ((std::vector<std::string>{"done"}), s_Heard);
}

// ---- the saved list ----

// A heading of the saved list at the list-0 row where its section begins.
App::ChapterMarker* Header(const std::string& name, int32_t row)
{
    // The section carries the name, and the marker made from it adds the row by which the header
    // is sorted among the entries.
    App::TopicSection* section = App::TopicSection_New(Text(name), false);
    return App::ChapterMarker_NewFrom(row, section);
}

TEST_F(AppSavedItems, RefreshLoadsSavedIdsAndRecordsAndDropsOrphansOnce)
{
    // Topic a is in the catalogue but not among the saved ids, so it must not turn up in the saved
    // list.
    AddTopic("a", "s", 1);
    Topic* b = AddTopic("b", "s", 2);
    App::DownloadList* list = App::DownloadList_get_Instance();
    App::DownloadList_AddChapterEntry(list, Header("Chapter", 0));

    App::SavedView* view = App::SavedView_NewSized(Text("Shot"), Text("b"), 4, 4);
    App::SavedView_Save(view);
    // A trailing line feed leaves an empty id; "gone" names no entry; a marked copy is ignored.
    WriteFile(Path(App::kDownloadListIdsPath), "b\ngone\n");
    WriteFile(Path(std::string(App::kDownloadListRecordsFolder) + "/._copy.xml"), "not xml");
    {
        LogCapture log;
        App::DownloadList_Refresh(list);
        EXPECT_TRUE(log.Contains(kLogTypeLog, std::string(App::kDownloadListOrphanStart) + "gone" + App::kDownloadListOrphanEnd));
        EXPECT_EQ(0u, log.Count(kLogTypeError));
    }
    // The header is at row 0. The entry b and the view taken in it share index 1, and at the same
    // index the entry goes first.
    EXPECT_EQ((std::vector<std::string>{"#Chapter", "entry b", "view Shot"}), Saved());
    EXPECT_TRUE(App::DownloadList_Contains(list, Item(b)));
    // Written back without the orphan; the empty piece stays.
    EXPECT_EQ("b\n", ReadFile(Path(App::kDownloadListIdsPath)));
}

// The first refresh runs in an empty folder: it must neither fail for the missing records folder
// nor leave an ids file behind. The second meets one good and one bad record.
TEST_F(AppSavedItems, RefreshWithoutTheRecordsFolderLoadsNothingAndABadRecordIsSkipped)
{
    App::DownloadList* list = App::DownloadList_get_Instance();
    App::DownloadList_Refresh(list);
    EXPECT_TRUE(Saved().empty());
    EXPECT_FALSE(std::filesystem::exists(Path(App::kDownloadListIdsPath)));

    App::SavedView* good = App::SavedView_NewSized(Text("Good"), Text("t"), 1, 1);
    App::SavedView_Save(good);
    // This record is well-formed, but its id would lead out of the folder. It is refused with one
    // error, and the good record beside it still loads.
    WriteFile(Path(std::string(App::kDownloadListRecordsFolder) + "/bad.xml"),
              "<SavedView><Id>../../x</Id><Name>Bad</Name></SavedView>");
    {
        LogCapture log;
        App::DownloadList_Refresh(list);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    EXPECT_EQ((std::vector<std::string>{"view Good"}), Saved());
}

TEST_F(AppSavedItems, HeadersHideWhileNoEntryIsBelowThemAndComeBackWithOne)
{
    Topic* a = AddTopic("a", "s", 1);
    Topic* b = AddTopic("b", "s", 2);
    Topic* c = AddTopic("c", "s", 3);
    App::DownloadList* list = App::DownloadList_get_Instance();
    // One begins at row 0 and Two at row 2, so a and b at 0 and 1 belong below One, and c at 2
    // below Two. Neither shows before an entry is saved.
    App::DownloadList_AddChapterEntry(list, Header("One", 0));
    App::DownloadList_AddChapterEntry(list, Header("Two", 2));

    App::DownloadList_SetSaved(list, Item(a), true);
    EXPECT_EQ((std::vector<std::string>{"#One", "entry a"}), Saved()) << "the empty second header stays hidden";
    App::DownloadList_SetSaved(list, Item(c), true);
    EXPECT_EQ((std::vector<std::string>{"#One", "entry a", "#Two", "entry c"}), Saved());
    // The ids are joined by line feeds without one at the end, so reading them back gives no empty
    // piece.
    EXPECT_EQ("a\nc", ReadFile(Path(App::kDownloadListIdsPath)));
    // Toggling an entry that is not saved saves it; the same operation by id further down takes it
    // out again.
    App::DownloadList_ToggleItem(list, Item(b));
    EXPECT_EQ((std::vector<std::string>{"#One", "entry a", "entry b", "#Two", "entry c"}), Saved());

    // Removing the only entry below a header hides it; the other header and entries stay.
    App::DownloadList_SetSaved(list, Item(c), false);
    EXPECT_EQ((std::vector<std::string>{"#One", "entry a", "entry b"}), Saved());
    // The hidden header is kept aside and not thrown away, which is what lets it come back with
    // the next entry below it.
    EXPECT_EQ(1, kavrin::hashset_detail::GetCount(list->HiddenHeaders));
    App::DownloadList_SetSaved(list, Item(a), false);
    EXPECT_EQ((std::vector<std::string>{"#One", "entry b"}), Saved()) << "an entry is still below the first header";
    App::DownloadList_ToggleById(list, Text("b"));
    EXPECT_TRUE(Saved().empty());
    EXPECT_FALSE(std::filesystem::exists(Path(App::kDownloadListIdsPath))) << "no saved ids: no file";

    // A header right before another one after sorting: the first is hidden.
    auto* items = s_Lists[2];
    kavrin::list_detail::Add(items, Item(Header("X", 0)));
    kavrin::list_detail::Add(items, Item(Header("Y", 1)));
    // The three items go straight into the list, in the order X, Y, a. The check goes by the
    // places in the list: X is followed at once by another header and is hidden, while Y has an
    // entry right after it and stays.
    kavrin::list_detail::Add(items, Item(a));
    App::DownloadList_RemoveEmptyHeaders(list);
    EXPECT_EQ((std::vector<std::string>{"#Y", "entry a"}), Saved());
}

// Builds a list in which each rule of the order has to decide at least one pair: index, kind of
// item and title.
TEST_F(AppSavedItems, TheOrderIsIndexThenEntriesBeforeViewsThenNewBeforeMigratedThenTitle)
{
    Topic* a = AddTopic("a", "s", 1);
    Topic* b = AddTopic("b", "s", 2);
    App::DownloadList* list = App::DownloadList_get_Instance();
    auto view = [](const char* title, const char* topic) { return App::SavedView_NewSized(Text(title), Text(topic), 1, 1); };
    auto old = [](const char* title, int32_t index) {
        App::SavedView* made = App::SavedView_NewMigrated(Text(title), 1, 1, Text("none"));
        // The chapter none is unknown and would give an index of its own, so the wanted one is set
        // after the construction.
        App::CatalogItem_CallSetIndex(Item(made), index);
        return made;
    };
    for (App::CatalogItem* item : {Item(old("Old", 1)), Item(view("beta", "b")), Item(b), Item(view("Alpha", "b")), Item(view("alpha", "b")),
                                   Item(view("Zed", "a")), Item(a), Item(Header("H", 1))})
        kavrin::list_detail::Add(s_Lists[2], item);
    App::DownloadList_SortItems();
    // Index 0 holds a and the view Zed, and index 1 holds the rest, with the header first. The
    // titles compare by letters before case: both spellings of alpha come before beta. The
    // lower-case one leads although it was added after the other, so the comparison decides and
    // not the order of adding.
    EXPECT_EQ((std::vector<std::string>{"entry a", "view Zed", "#H", "entry b", "view alpha", "view Alpha", "view beta", "view Old"}), Saved());
    (void)list;
}

// Even with nothing to load the routine yields once, so a caller can rely on the callback coming
// after the call that started it and not during that call.
TEST_F(AppSavedItems, LoadingThumbnailsOfAnEmptyListStillWaitsAFrameAndCallsBack)
{
    App::DownloadList* list = App::DownloadList_get_Instance();
    ZolvaEngine::PlayerPrefs_SetInt(Text(App::kDownloadListBusyKey), 1);
    kavrin::IEnumerator* load = App::DownloadList_LoadThumbnails(list, DoneCallback());
    ASSERT_TRUE(Step(load));
    EXPECT_TRUE(kavrin_object_isinst(CurrentOf(load), ZolvaEngine_WaitForFixedUpdate) != nullptr);
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_FALSE(Step(load));
    EXPECT_EQ((std::vector<std::string>{"done"}), s_Heard);
    // The default asked for is 0, so -1 can only be a value that was written: the load has put an
    // end to the busy state set above.
    EXPECT_EQ(-1, ZolvaEngine::PlayerPrefs_GetIntDefault(Text(App::kDownloadListBusyKey), 0));
}

// Three views with a thumbnail file each; the fields themselves show which of them a load has
// prepared.
TEST_F(AppSavedItems, LoadingThumbnailsPreparesTheViewsOfTheRangeAndUnloadingDropsThem)
{
    App::DownloadList* list = App::DownloadList_get_Instance();
    ZolvaEngine::Texture2D* small = NewTexture(2, 2, App::kSnapshotFormatRGB24, false);
    const std::vector<uint8_t> png = PngOf(small);
    std::vector<App::SavedView*> views;
    for (const char* title : {"a", "b", "c"})
    {
        App::SavedView* made = App::SavedView_NewSized(Text(title), Text("t"), 1, 1);
        WriteFile(Utf8(App::SavedView_get_ThumbnailPath(made)), std::string(png.begin(), png.end()));
        kavrin::list_detail::Add(s_Lists[2], Item(made));
        views.push_back(made);
    }
    // The range is half open: from 1 up to but not including 2, which is the second view alone.
    kavrin::IEnumerator* load = App::DownloadList_LoadThumbnailsRange(list, 1, 2, nullptr);
    ASSERT_TRUE(Step(load));
    EXPECT_EQ(nullptr, views[0]->thumbnail);
    EXPECT_NE(nullptr, views[1]->thumbnail);
    EXPECT_EQ(nullptr, views[2]->thumbnail) << "the end index is not included";
    EXPECT_FALSE(Step(load));
    // A first index past the list reads the last element.
    load = App::DownloadList_LoadThumbnailsRange(list, 7, 9, nullptr);
    ASSERT_TRUE(Step(load));
    // Index 7 in a list of three is drawn back to 2, the last view, which had no thumbnail until
    // now.
    EXPECT_NE(nullptr, views[2]->thumbnail);
    App::DownloadList_UnloadThumbnails();
    for (App::SavedView* view : views)
        EXPECT_EQ(nullptr, view->thumbnail);

    // A thumbnail file gone: logged, the others prepared, and the load still ends and calls back.
    std::filesystem::remove(Utf8(App::SavedView_get_ThumbnailPath(views[1])));
    load = App::DownloadList_LoadThumbnails(list, DoneCallback());
    {
        LogCapture log;
        // Reading a missing thumbnail raises, as the test of the single thumbnail shows. The load
        // has to deal with that for each view by itself, or the third view would stay without its
        // picture and the callback would not come.
        ASSERT_TRUE(Step(load));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    EXPECT_NE(nullptr, views[0]->thumbnail);
    EXPECT_EQ(nullptr, views[1]->thumbnail);
    EXPECT_NE(nullptr, views[2]->thumbnail);
    EXPECT_FALSE(Step(load));
    EXPECT_EQ((std::vector<std::string>{"done"}), s_Heard);
}

// Four old snapshots, each in another state: number 0 has sizes and both files, number 1 has a
// title and no files, number 2 has no separator in its text, and number 3 has a stem that points
// out of the folder. The first two become views.
TEST_F(AppSavedItems, MigrationMakesViewsOfTheOldSnapshotsAndForgetsTheirPreferences)
{
    AddTopic("a", "s", 1);
    auto set = [](const std::string& key, const std::string& value) { ZolvaEngine::PlayerPrefs_SetString(Text(key), Text(value)); };
    auto setInt = [](const std::string& key, int32_t value) { ZolvaEngine::PlayerPrefs_SetInt(Text(key), value); };
    const std::string p = App::kDownloadListOldPrefixKey;
    set(App::kDownloadListOldCountKey, "4");
    set(p + "0", std::string("ch1") + App::kDownloadListOldSeparator + "old0");
    // The sizes are stored beside the entry under its key with a suffix; they have to arrive in
    // the migrated view as its width and height.
    setInt(p + "0" + App::kDownloadListOldWidthSuffix, 320);
    setInt(p + "0" + App::kDownloadListOldHeightSuffix, 240);
    set(p + "1", std::string("ch1") + App::kDownloadListOldSeparator + "old1");
    set(p + "1" + App::kDownloadListOldTitleSuffix, "Titled");
    set(p + "2", "no separator");
    set(p + "3", std::string("ch1") + App::kDownloadListOldSeparator + "../../Library/x");
    WriteFile(Path(std::string(App::kDownloadListOldFolder) + "old0" + App::kDownloadListOldPictureExtension), "picture0");
    WriteFile(Path(std::string(App::kDownloadListOldFolder) + "old0" + App::kDownloadListOldThumbnailSuffix), "thumb0");

    App::DownloadList* list = App::DownloadList_get_Instance();
    {
        LogCapture log;
        App::DownloadList_MigrateFromPreferences(list);
        EXPECT_EQ(1u, log.Count(kLogTypeError)) << "the stem that may not name files";
    }
    EXPECT_TRUE(std::filesystem::is_directory(Path(App::kDownloadListPictureFolder)));
    EXPECT_TRUE(std::filesystem::is_directory(Path(App::kDownloadListThumbnailFolder)));
    // The first view has no title of its own and is named by its file stem, the second has the
    // title stored for it.
    EXPECT_EQ((std::vector<std::string>{"view old0", "view Titled"}), Saved());
    auto* first = reinterpret_cast<App::SavedView*>(kavrin::list_detail::GetItem(s_Lists[2], 0));
    EXPECT_TRUE(first->isMigrated);
    EXPECT_EQ(320, first->width);
    EXPECT_EQ(240, first->height);
    EXPECT_EQ("ch1", Utf8(App::CatalogEntry_get_TopicId(&first->base)));
    // The files have moved to names made from the new id with their contents unchanged, and the
    // old picture is gone from its folder.
    EXPECT_EQ("picture0", ReadFile(Utf8(App::SavedView_get_ImagePath(first))));
    EXPECT_EQ("thumb0", ReadFile(Utf8(App::SavedView_get_ThumbnailPath(first))));
    EXPECT_FALSE(std::filesystem::exists(Path(std::string(App::kDownloadListOldFolder) + "old0" + App::kDownloadListOldPictureExtension)));
    EXPECT_TRUE(std::filesystem::exists(Utf8(App::SavedView_get_DataPath(first))));
    for (const std::string& key : {std::string(App::kDownloadListOldCountKey), p + "0", p + "0" + App::kDownloadListOldWidthSuffix,
                                   p + "1", p + "1" + App::kDownloadListOldTitleSuffix})
        EXPECT_FALSE(ZolvaEngine::PlayerPrefs_HasKey(Text(key))) << key;
    EXPECT_TRUE(ZolvaEngine::PlayerPrefs_HasKey(Text(p + "2"))) << "a skipped index keeps its key";
    EXPECT_EQ(0, kavrin::hashset_detail::GetCount(list->savedIds)) << "migrated views are not saved ids";

    // Nothing left to migrate: nothing changes.
    App::DownloadList_MigrateFromPreferences(list);
    EXPECT_EQ(2u, Saved().size());
    // A count that is no number stops the migration before anything moves; it stays for later.
    set(App::kDownloadListOldCountKey, "four");
    // The number is read before the work begins, so the exception leaves the list at its two views
    // and the key in place.
    EXPECT_THROW(App::DownloadList_MigrateFromPreferences(list), kavrin::ManagedException);
    EXPECT_TRUE(ZolvaEngine::PlayerPrefs_HasKey(Text(App::kDownloadListOldCountKey)));
    EXPECT_EQ(2u, Saved().size());
    set(App::kDownloadListOldCountKey, "");
    App::DownloadList_MigrateFromPreferences(list);
    EXPECT_FALSE(ZolvaEngine::PlayerPrefs_HasKey(Text(App::kDownloadListOldCountKey))) << "an empty count reads as 0";
    // TearDown deletes the busy flag and the old count but not these keys, which the migration
    // left, so the test takes them away itself.
    ZolvaEngine::PlayerPrefs_DeleteKey(Text(p + "2"));
    ZolvaEngine::PlayerPrefs_DeleteKey(Text(p + "3"));
}

// ---- the capture ----

TEST_F(AppSavedItems, TheThumbnailCropIsCentredWithTheThumbnailsAspect)
{
    // The crop type holds x, y, width and height in that order, which is how the numbers in the
    // table are to be read.
    struct Case
    {
        int32_t width, height;
        App::SnapshotCrop crop;
    };
    // The limit is 256 / 206, about 1.2427. A 300 x 600 picture lies below it: the height becomes
    // 300 x 206 / 256 = 241.4, cut to 241, and y is (600 - 241.4) / 2 = 179.3, cut to 179. A 1000
    // x 100 picture lies above it: the width becomes 100 x 256 / 206 = 124.3, cut to 124, and x is
    // 437.9, cut to 437.
    const Case cases[] = {
        {256, 206, {0, 0, 256, 206}},     // exactly the aspect: the second branch, no crop
        {257, 206, {0, 0, 256, 206}},     // one column wider: a column cropped away, x truncated to 0
        {256, 207, {0, 0, 256, 206}},     // one row taller: a row cropped, y truncated
        {300, 600, {0, 179, 300, 241}},   // portrait: full width, rows off both ends
        {1000, 100, {437, 0, 124, 100}},  // wide: full height, columns off both sides
    };
    for (const Case& c : cases)
    {
        const App::SnapshotCrop crop = App::DownloadList_ThumbnailCrop(c.width, c.height);
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        // The factor 0.00390625 is 1 / 256. The offsets below are worked out from the uncut sizes
        // and cut to whole numbers last; cutting the sizes first could move an offset by one.
        const float cw = w / h < 1.2427185f ? w : h * 256.0f / 206.0f;
        const float ch = w / h < 1.2427185f ? w * 206.0f * 0.00390625f : h;
        EXPECT_EQ(static_cast<int32_t>(cw), crop.width) << c.width << "x" << c.height;
        EXPECT_EQ(static_cast<int32_t>(ch), crop.height) << c.width << "x" << c.height;
        EXPECT_EQ(static_cast<int32_t>((w - cw) * 0.5f), crop.x) << c.width << "x" << c.height;
        EXPECT_EQ(static_cast<int32_t>((h - ch) * 0.5f), crop.y) << c.width << "x" << c.height;
        // Compares with the written numbers as well, so the test does not rest on the formula
        // above alone.
        EXPECT_EQ(c.crop.width, crop.width);
        EXPECT_EQ(c.crop.height, crop.height);
        EXPECT_EQ(c.crop.x, crop.x);
        EXPECT_EQ(c.crop.y, crop.y);
    }
}

// The sizes divide evenly, so every source pixel belongs to exactly one cell, and the expected
// colour is the plain average of four pixels.
TEST_F(AppSavedItems, TheDownscaleAveragesTheBlockAtTheStartOfEachCell)
{
    // 6 x 4 to 3 x 2: cells of 2 x 2, each read whole.
    ZolvaEngine::Texture2D* source = NewTexture(6, 4, App::kSnapshotFormatRGBA32, false);
    Fill(source, [](int32_t x, int32_t y) { return ZolvaEngine::Color{x / 8.0f, y / 4.0f, (x + y) % 2 ? 1.0f : 0.0f, 0.25f}; });
    ZolvaEngine::Texture2D* result = App::DownloadList_Downscale(source, 3, 2);
    EXPECT_EQ(3, ZolvaEngine::Texture_get_width(&result->base));
    EXPECT_EQ(2, ZolvaEngine::Texture_get_height(&result->base));
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
        {
            const ZolvaEngine::Color got = PixelOf(result, i, j);
            // Red and green are averaged here from the source's stored pixels, not from the fill
            // formula, so the rounding on storing them is on both sides of the comparison.
            float r = 0, g = 0;
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                {
                    const ZolvaEngine::Color c = PixelOf(source, 2 * i + k, 2 * j + l);
                    r += c.r;
                    g += c.g;
                }
            // One step of an 8-bit channel is allowed for the rounding of the average.
            EXPECT_NEAR(r / 4, got.r, 1.0f / 255) << i << "," << j;
            EXPECT_NEAR(g / 4, got.g, 1.0f / 255) << i << "," << j;
            EXPECT_NEAR(0.5f, got.b, 1.0f / 255) << "two of the four are blue";
            // The source has an alpha of 0.25, yet the result is opaque: alpha is not averaged.
            EXPECT_FLOAT_EQ(1.0f, got.a);
        }
    // A source narrower than the target: the right neighbour past the edge is the pixel itself.
    const App::SnapshotSamples edge = App::DownloadList_DownscaleSamples(3, 3, 4, 4, 3, 3);
    // Three source pixels spread over four cells give a step of 0.75. Cell 3 begins at 2.25, cut
    // to 2, which is the last source pixel; its neighbour would be 3, outside the source, and so
    // stays at 2.
    EXPECT_EQ(2, edge.x0);
    EXPECT_EQ(2, edge.x1);
    EXPECT_EQ(2, edge.y0);
    EXPECT_EQ(2, edge.y1);
    const App::SnapshotSamples inside = App::DownloadList_DownscaleSamples(10, 10, 4, 4, 1, 2);
    EXPECT_EQ(2, inside.x0);   // floor(2.5 x 1)
    EXPECT_EQ(3, inside.x1);
    EXPECT_EQ(5, inside.y0);   // floor(2.5 x 2)
    EXPECT_EQ(6, inside.y1);
}

TEST_F(AppSavedItems, AnEmptyTitleGivesTheDefaultAndOthersStay)
{
    EXPECT_EQ("My view", Utf8(App::DownloadList_DefaultTitle(Text("My view"))));
    // No text table here: the translation of the default key is the missing-key text.
    EXPECT_EQ(Utf8(App::Localizer_Translate(Text(App::kDownloadListDefaultTitleKey))), Utf8(App::DownloadList_DefaultTitle(Text(""))));
    // A null title is taken like an empty one, so a caller need not make an empty string first.
    EXPECT_EQ(Utf8(App::Localizer_Translate(Text(App::kDownloadListDefaultTitleKey))), Utf8(App::DownloadList_DefaultTitle(nullptr)));
}

// Follows a capture step by step: two plain waits while the flag reads 1, a wait for the fixed
// update, a wait for the end of the frame, a yield after the pictures are written, and the last
// step, which adds the view to the list.
TEST_F(AppSavedItems, TheCaptureWaitsForTheBusyFlagThenWritesBothPicturesAndAddsTheView)
{
    Topic* topic = AddTopic("heart", "s", 1);
    App::DownloadList* list = App::DownloadList_get_Instance();
    ZolvaEngine::PlayerPrefs_SetInt(Text(App::kDownloadListBusyKey), 1);
    kavrin::IEnumerator* capture = App::DownloadList_CaptureSnapshotForEntry(list, Text(""), &topic->base.base.base, 0, 0, 40, 20);
    ASSERT_TRUE(Step(capture));
    EXPECT_EQ(nullptr, CurrentOf(capture)) << "waits a frame while the flag reads 1";
    ASSERT_TRUE(Step(capture));
    EXPECT_EQ(nullptr, CurrentOf(capture));
    // Another user of the flag has finished: 0 lets the capture go on at its next step.
    ZolvaEngine::PlayerPrefs_SetInt(Text(App::kDownloadListBusyKey), 0);
    ASSERT_TRUE(Step(capture));
    EXPECT_TRUE(kavrin_object_isinst(CurrentOf(capture), ZolvaEngine_WaitForFixedUpdate) != nullptr);
    ASSERT_TRUE(Step(capture));
    EXPECT_TRUE(kavrin_object_isinst(CurrentOf(capture), ZolvaEngine_WaitForEndOfFrame) != nullptr);
    {
        LogCapture quiet;
        // This step reads the screen and writes the files. Its log lines are caught, since they
        // are not what this test looks at.
        ASSERT_TRUE(Step(capture));
    }
    EXPECT_TRUE(Saved().empty()) << "the view is added a frame after the picture";
    EXPECT_FALSE(Step(capture));
    ASSERT_EQ(1u, Saved().size());
    auto* view = reinterpret_cast<App::SavedView*>(kavrin::list_detail::GetItem(s_Lists[2], 0));
    // The capture was started with an empty title, so the view carries the default one.
    EXPECT_EQ(Utf8(App::Localizer_Translate(Text(App::kDownloadListDefaultTitleKey))), Utf8(App::CatalogItem_CallGetName(Item(view))));
    EXPECT_EQ("heart", Utf8(App::CatalogEntry_get_TopicId(&view->base)));
    // The view takes the size of the captured region, 40 x 20, and not that of the screen.
    EXPECT_EQ(40, view->width);
    EXPECT_EQ(20, view->height);
    // The capture leaves the flag at -1 when it ends; the default of 0 shows that the value was
    // written.
    EXPECT_EQ(-1, ZolvaEngine::PlayerPrefs_GetIntDefault(Text(App::kDownloadListBusyKey), 0));
    EXPECT_TRUE(std::filesystem::exists(Utf8(App::SavedView_get_DataPath(view))));
    const std::string picture = ReadFile(Utf8(App::SavedView_get_ImagePath(view)));
    const std::string thumbnail = ReadFile(Utf8(App::SavedView_get_ThumbnailPath(view)));
    // The checks below read up to byte 23: a PNG has 8 bytes of signature, 4 of chunk length and 4
    // of chunk name before the width and height of 4 bytes each.
    ASSERT_GT(picture.size(), 24u);
    ASSERT_GT(thumbnail.size(), 24u);
    // The PNG header's size fields (big-endian at bytes 16 and 20).
    auto dimension = [](const std::string& png, size_t at) {
        // Goes through uint8_t because char may be signed: a byte from 0x80 up would otherwise
        // become negative and spoil the higher bits of the sum.
        return (uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) | (uint8_t(png[at + 2]) << 8) | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(40, dimension(picture, 16));
    EXPECT_EQ(20, dimension(picture, 20));
    // The thumbnail has its fixed size even though the region is much smaller, so small captures
    // are drawn larger to fill it.
    EXPECT_EQ(256, dimension(thumbnail, 16));
    EXPECT_EQ(206, dimension(thumbnail, 20));
}

// The view a record keeps: the camera's and the parts' texts go through the record and back; a
// record written before views kept them (its bytes as they were) still reads, with neither.
TEST_F(AppSavedItems, ARecordKeepsTheViewsCameraAndPartsAndAnOlderRecordStillReads)
{
    App::SavedView* view = App::SavedView_NewSized(Text("v"), Text("t"), 4, 3);
    // The camera is seven numbers separated by commas. The parts are pairs of a name and a state
    // from 0 to 2, separated by semicolons, and each of the three states occurs once here.
    view->camera = Text("35,20,0,9,0,5,0");
    view->parts = Text("PT_A:0;PT_B:2;PT_C:1");
    std::string problem;
    App::SavedView* read = App::SavedView_ReadRecord(App::SavedView_ToRecordText(view), problem);
    ASSERT_NE(nullptr, read) << problem;
    EXPECT_EQ("35,20,0,9,0,5,0", Utf8(read->camera));
    EXPECT_EQ("PT_A:0;PT_B:2;PT_C:1", Utf8(read->parts));

    const std::string older = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SavedView>\n  <Name>Old</Name>\n  <Group></Group>\n"
                              "  <TopicId>t</TopicId>\n  <Index>0</Index>\n  <IsMigrated>false</IsMigrated>\n  <Id>5_6</Id>\n"
                              "  <Width>4</Width>\n  <Height>3</Height>\n  <FileName>5_6_thumb.png</FileName>\n</SavedView>\n";
    read = App::SavedView_ReadRecord(Text(older), problem);
    ASSERT_NE(nullptr, read) << problem;
    // Elements that are absent from the text leave their fields null, and a record without them is
    // not refused.
    EXPECT_EQ(nullptr, read->camera);
    EXPECT_EQ(nullptr, read->parts);
    // Such a view restores nothing and says so; the record written next has no empty fields.
    {
        LogCapture log;
        // The warning names the view by its id and the call answers false, so a caller can tell
        // that the picture is all there is.
        EXPECT_FALSE(App::ViewState_Restore(read));
        EXPECT_TRUE(log.Contains(kLogTypeWarning, "SavedItems: view 5_6 keeps no camera nor parts (an older record); nothing is restored"));
    }
    EXPECT_EQ(std::string::npos, Utf8(App::SavedView_ToRecordText(read)).find("<Camera>"));
}

// A camera or parts text from a record is outside input: one that does not read changes nothing.
TEST_F(AppSavedItems, AViewStateTextThatDoesNotReadIsRefusedWhole)
{
    struct Case
    {
        const char* camera;
        const char* reason;
    };
    // Too few numbers, too many, a letter and an empty piece all fail on reading. The last text
    // reads well and fails for the missing orbit camera instead, which shows that the text is
    // checked before the scene is asked.
    const Case cameras[] = {
        {"1,2,3,4,5,6", "is not seven numbers"},
        {"1,2,3,4,5,6,7,8", "is not seven numbers"},
        {"1,2,3,4,5,6,x", "is not seven numbers"},
        {"1,2,3,,5,6,7", "is not seven numbers"},
        {"1,2,3,4,5,6,7", "there is no orbit camera"},    // seven numbers, but this scene has no orbit
    };
    for (const Case& c : cameras)
    {
        std::string problem;
        EXPECT_FALSE(App::ViewState_ApplyCamera(c.camera, problem)) << c.camera;
        EXPECT_NE(std::string::npos, problem.find(c.reason)) << c.camera << ": " << problem;
    }
    // In turn: a state out of range, a good pair followed by one without a state, an empty name, a
    // state of two characters, and an empty state. The second shows that one bad pair refuses the
    // whole text.
    const char* badParts[] = {"PT_A:3", "PT_A:0;PT_B", ":1", "PT_A:01", "PT_A:"};
    for (const char* parts : badParts)
    {
        std::string problem;
        int missing = -1;
        EXPECT_FALSE(App::ViewState_ApplyParts(parts, missing, problem)) << parts;
        EXPECT_NE(std::string::npos, problem.find("is not name:0, name:1 or name:2")) << problem;
    }
    // Names the model lacks (no model here) are counted, not an error; a part name may hold ":".
    std::string problem;
    // Starts at -1, a number no count can give, so the 2 below must have been written by the call.
    int missing = -1;
    // The last colon divides a name from its state, so PT:B:2 is the part PT:B in state 2.
    EXPECT_TRUE(App::ViewState_ApplyParts("PT_A:0;PT:B:2", missing, problem)) << problem;
    EXPECT_EQ(2, missing);
}

// A record that does not read is kept aside under a free name beside it, never over an earlier
// one, and the others still load; the next refresh no longer meets it.
TEST_F(AppSavedItems, ADamagedRecordIsKeptAsideAndTheOthersStillLoad)
{
    App::DownloadList* list = App::DownloadList_get_Instance();
    // Two good records stand beside the damaged one, so the test can see that loading goes on past
    // it.
    App::SavedView_Save(App::SavedView_NewSized(Text("First"), Text("t"), 1, 1));
    App::SavedView_Save(App::SavedView_NewSized(Text("Second"), Text("t"), 1, 1));
    const std::string records = Path(App::kDownloadListRecordsFolder);
    const std::string damaged = "<SavedView><Name>Cut off";
    WriteFile(records + "/broken.xml", damaged);
    // Takes the first name a kept copy would get, so the refresh has to go on to the next free
    // one, broken.xml.damaged.1.
    WriteFile(records + "/broken.xml.damaged", "kept from before");
    {
        LogCapture log;
        App::DownloadList_Refresh(list);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        bool said = false;
        for (const CapturedLogEntry& entry : log.Entries())
            said = said || entry.message.find("It is kept aside as \"" + records + "/broken.xml.damaged.1\".") != std::string::npos;
        EXPECT_TRUE(said);
    }
    std::vector<std::string> loaded = Saved();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ((std::vector<std::string>{"view First", "view Second"}), loaded);
    EXPECT_FALSE(std::filesystem::exists(records + "/broken.xml"));
    // The copy holds the damaged text byte for byte; nothing of what could still be recovered from
    // it is lost.
    EXPECT_EQ(damaged, ReadFile(records + "/broken.xml.damaged.1"));
    EXPECT_EQ("kept from before", ReadFile(records + "/broken.xml.damaged"));

    // The list is emptied so that the second refresh fills it from the folder alone. No error now
    // means that the copies set aside are not taken for records.
    kavrin::list_detail::Clear(s_Lists[2]);
    LogCapture log;
    App::DownloadList_Refresh(list);
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    EXPECT_EQ(2u, Saved().size());
}

// A hundred saved views load into the list in their order (by title at one index).
TEST_F(AppSavedItems, AHundredSavedViewsLoadInTheirOrder)
{
    // Saved from 99 down to 0, so that the order of writing cannot pass for the order of the
    // titles. The padding to three digits makes the order by text the same as the order by number.
    for (int i = 99; i >= 0; --i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "View %03d", i);
        App::SavedView_Save(App::SavedView_NewSized(Text(name), Text("t"), 1, 1));
    }
    App::DownloadList_Refresh(App::DownloadList_get_Instance());
    const std::vector<std::string> loaded = Saved();
    ASSERT_EQ(100u, loaded.size());
    for (int i = 0; i < 100; ++i)
    {
        char name[24];
        std::snprintf(name, sizeof(name), "view View %03d", i);
        // The views share one topic id that is not in the catalogue, and so one index, which
        // leaves the title to decide the places.
        EXPECT_EQ(name, loaded[size_t(i)]);
    }
}

namespace
{
// The piece of a path whose writes are to fail. It lives outside the test because FailOne is a
// plain function and has no state of its own.
std::string s_FailingPath;
// An empty answer lets the write go on; other text is the error that the failed write reports.
std::string FailOne(const std::string& path) { return path.find(s_FailingPath) != std::string::npos ? "No space left on device" : std::string(); }
}

// A capture on a full disk (each of its three writes failing in turn): a clear log line, none of
// its own files left, the view not listed, the busy flag cleared, and a view saved before it
// untouched with its three files.
TEST_F(AppSavedItems, ACaptureOnAFullDiskSaysSoAndKeepsWhatWasSaved)
{
    // Each round makes a good capture first, then one whose write to a single folder fails, and
    // compares what is on the disk before and after. The three folders take turns as the failing
    // one.
    App::DownloadList* list = App::DownloadList_get_Instance();
    for (const char* failing : {App::kSavedViewImageFolder, App::kSavedViewThumbnailFolder, App::kSavedViewDataFolder})
    {
        SCOPED_TRACE(failing);
        kavrin::list_detail::Clear(s_Lists[2]);
        App::DownloadList_SetHooks({});
        kavrin::IEnumerator* first = App::DownloadList_CaptureSnapshotForId(list, Text("Kept"), Text("t"), 0, 0, 8, 6);
        {
            LogCapture quiet;
            // Runs the routine to its end. The flag must not read 1 here, or the capture would go
            // on waiting and the loop would not finish.
            while (Step(first))
            {
            }
        }
        ASSERT_EQ(1u, Saved().size());
        auto* kept = reinterpret_cast<App::SavedView*>(kavrin::list_detail::GetItem(s_Lists[2], 0));
        const std::string keptFiles[] = {Utf8(App::SavedView_get_ImagePath(kept)), Utf8(App::SavedView_get_ThumbnailPath(kept)),
                                         Utf8(App::SavedView_get_DataPath(kept))};
        std::string before[3];
        // The contents are kept and not just the names, so that a file overwritten by the failing
        // capture would be noticed.
        for (int i = 0; i < 3; ++i)
            before[i] = ReadFile(keptFiles[i]);

        s_FailingPath = failing;
        App::DownloadListHooks hooks;
        hooks.failWrite = &FailOne;
        App::DownloadList_SetHooks(hooks);
        // The first capture left -1 here. Setting 0 makes sure that the -1 found at the end was
        // written by the failing one.
        ZolvaEngine::PlayerPrefs_SetInt(Text(App::kDownloadListBusyKey), 0);
        kavrin::IEnumerator* capture = App::DownloadList_CaptureSnapshotForId(list, Text("Lost"), Text("t"), 0, 0, 8, 6);
        LogCapture log;
        while (Step(capture))
        {
        }
        EXPECT_TRUE(log.Contains(kLogTypeError,
                                 "DownloadList: the snapshot \"Lost\" is not saved: No space left on device; the views saved before it are kept."));
        EXPECT_EQ((std::vector<std::string>{"view Kept"}), Saved());
        EXPECT_EQ(-1, ZolvaEngine::PlayerPrefs_GetIntDefault(Text(App::kDownloadListBusyKey), 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(before[i], ReadFile(keptFiles[i])) << keptFiles[i];
        // The failing capture may already have written files to the other folders. It has to
        // remove them again, so that each folder holds one file, that of the kept view.
        for (const char* folder : {App::kSavedViewImageFolder, App::kSavedViewThumbnailFolder, App::kSavedViewDataFolder})
        {
            size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Path(folder)))
                ++files;
            EXPECT_EQ(1u, files) << folder << ": only the kept view's file";
        }
        App::DownloadList_SetHooks({});
        // The next round counts files again and has to begin without those of this one; the list
        // is cleared at the top of the loop.
        std::filesystem::remove_all(Path("/SavedViews"));
    }
}

// The mail outbox's file names: an attachment's name comes from the caller and must stay in the
// outbox; the draft files are new files there, never over one, never through a link.
TEST_F(AppSavedItems, AMailDraftIsAFileInTheOutboxAndAnAttachmentNameMustBePlain)
{
    // The longest name that still counts as plain has 255 characters, and one more is refused.
    const std::string name255(255, 'a'), name256(256, 'a');
    // The name with a zero byte is built with its length, 3, because a plain C string would end
    // after the first letter and pass as a good name. Two dots in a row are refused even inside a
    // name, while single dots are allowed.
    const struct
    {
        std::string name;
        bool plain;
    } names[] = {
        {"screenshot.png", true}, {name255, true}, {"a.b.c", true}, {"", false}, {".", false}, {"..", false}, {"a..b", false},
        {name256, false}, {"a/b", false}, {"a\\b", false}, {"a\nb", false}, {std::string("a\0b", 3), false},
    };
    for (const auto& c : names)
        EXPECT_EQ(c.plain, NativeViews::IsPlainFileName(c.name)) << c.name.size() << " " << c.name.substr(0, 12);

    const std::string documents = m_Folder + "/Documents";
    std::filesystem::create_directories(documents);
    zplatform::GetDeviceProfile().documentsPath = documents;
    NativeViews::SetMailOutboxEnabled(true);
    NativeViews::ComposedMail mail;
    mail.subject = "Hello";
    mail.body = "Body";
    mail.attachment = {1, 2, 3};
    mail.mimeType = "image/png";
    mail.fileName = "../escape.png";
    EXPECT_FALSE(NativeViews::ComposeMail(mail));
    EXPECT_NE(std::string::npos, NativeViews::GetLastMailError().find("is not a plain file name")) << NativeViews::GetLastMailError();
    // The name is checked before anything is written: not even the outbox folder has been made.
    EXPECT_FALSE(std::filesystem::exists(documents + "/Outbox"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder + "/escape.png"));

    mail.fileName = "shot.png";
    // Takes the first number, so the new draft has to go on to 0002 and leave this file as it is.
    WriteFile(documents + "/Outbox/Mail_0001.txt", "an earlier draft");
    EXPECT_TRUE(NativeViews::ComposeMail(mail));
    EXPECT_EQ(documents + "/Outbox/Mail_0002.txt", NativeViews::GetLastMailDraft());
    EXPECT_EQ("an earlier draft", ReadFile(documents + "/Outbox/Mail_0001.txt"));
    // No recipient was set, which leaves the first line empty after the colon. The attachment gets
    // the draft's number in front of its name, so the files of one mail stay together and do not
    // meet those of another.
    EXPECT_EQ("To: \nSubject: Hello\nContent-Type: text/plain\nAttachment: Mail_0002_shot.png (image/png)\n\nBody\n",
              ReadFile(documents + "/Outbox/Mail_0002.txt"));
    EXPECT_EQ(std::string("\1\2\3"), ReadFile(documents + "/Outbox/Mail_0002_shot.png"));

    // An outbox that is a link elsewhere is not followed: the mail is kept, no draft is written.
    std::filesystem::remove_all(documents + "/Outbox");
    // The target of the link is a real, empty folder, so a draft written through the link would
    // show up in it.
    std::filesystem::create_directories(m_Folder + "/elsewhere");
    std::filesystem::create_directory_symlink(m_Folder + "/elsewhere", documents + "/Outbox");
    EXPECT_TRUE(NativeViews::ComposeMail(mail));
    EXPECT_TRUE(NativeViews::GetLastMailDraft().empty());
    EXPECT_NE(std::string::npos, NativeViews::GetLastMailError().find("The outbox cannot be opened")) << NativeViews::GetLastMailError();
    EXPECT_TRUE(std::filesystem::is_empty(m_Folder + "/elsewhere"));
    // The device profile outlives the test, so the path into this test's folder is taken out
    // again.
    zplatform::GetDeviceProfile().documentsPath.clear();
}
}
