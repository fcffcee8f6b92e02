// The saved list, its snapshot records, the snapshot viewer and sharing over real game objects,
// textures and the script runtime, in their own process. Files go to a temporary folder that is
// the sandbox and the persistent data folder here.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/NativeViews/NativeViews.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/NativeShare.h"
#include "Scripts/App/ScreenSwitcher.h"
#include "Scripts/App/ShareUtil.h"
#include "Scripts/App/SnapshotViewer.h"
#include "Scripts/Engine/CoreModule/Events.h"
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

// Runs screenshot saving, mailing and the snapshot viewer against a live script runtime, with the
// app's user-facing calls replaced by hooks. Those hooks write what they are told to s_Heard and
// keep started routines in s_Started, so a test reads back an ordered log and decides itself when
// a routine moves. The fixture starts the runtime once for the suite, then gives each test a new
// folder, reset statics and freshly installed hooks. Sharing tests call the entry point first,
// then deliver the texture to the callback by hand, and finally check the files, the log and the
// number of handlers left on the events.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Text);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_RawImage);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_AspectRatioFitter);

// Static initialisation is left out of the boot; the fixture's SetUpTestSuite brings up the
// scripting and object layers instead.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace SavedItemsTests
{
const char kAssembly[] = "SavedItemsTests.dll";

// What the hooks were told, in call order, as a first word (banner, event or dialog) and the
// texts. SetUp empties it, so a comparison with the whole vector also proves that nothing else was
// raised.
std::vector<std::string> s_Heard;

// The text passes through c_str(), so it would end at an embedded zero character.
kavrin::String* Text(const std::string& text) { return kavrin_string_new(text.c_str()); }
std::string Utf8(kavrin::String* text) { return ZolvaEngine::ScriptText(text); }

// The routines ShareUtil starts, kept so that a test steps them itself.
std::vector<kavrin::IEnumerator*> s_Started;
// Answers true as if the routine had been started, though nothing runs until a test calls Step on
// it.
bool SavedItemsStart(kavrin::IEnumerator* routine)
{
    s_Started.push_back(routine);
    return true;
}
// Returns no routine, so a banner leaves just its log entry and nothing to step.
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
// Advances a routine by one step through MoveNext, looked up on the object's own class so that it
// works for any routine type. False means the routine has ended.
bool Step(kavrin::IEnumerator* routine)
{
    return scripttest::Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
}
// Reads what the routine last yielded, so it belongs after a Step that returned true.
kavrin::Object* CurrentOf(kavrin::IEnumerator* routine)
{
    return scripttest::Invoke<kavrin::Object*>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "get_Current", 0), routine);
}

// Allocates the script object and then runs its four-argument constructor by hand, as a script's
// "new" would. The method lookup is static and happens on the first call.
ZolvaEngine::Texture2D* NewTexture(int32_t width, int32_t height, int32_t format, bool mips)
{
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, ".ctor", 4);
    auto* texture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
    kavrin::CallVirtual<void>(ctor, texture, width, height, format, mips);
    return texture;
}

// Holds the temporary folder and the game objects of one test, while the script runtime and the
// managers are shared by the whole suite.
class AppSavedItems : public testing::Test
{
protected:
    // The scripting and object layers start first, because the two managers are engine objects
    // created on top of them. A startup error count other than zero fails here, before a test can
    // fail for a less obvious reason.
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(
            kAssembly, 0, {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
        SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    // The resets come before the album folder and the hooks are set, so that they cannot undo what
    // the test relies on.
    void SetUp() override
    {
        s_Heard.clear();
        s_Started.clear();
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal. The result points into the same local buffer, hence the copy
        // into m_Folder.
        char pattern[] = "/tmp/saveditems-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(nullptr, made);
        m_Folder = made;
        bcl::SetFileSandbox({m_Folder});
        NativeViews::Reset();
        // The album folder is named here but not created; AlbumCount reads a missing folder as no
        // pictures.
        NativeViews::SetAlbumFolder(m_Folder + "/album");
        App::ShareUtil_ResetForTests();
        App::ShareUtil_SetHooks({&SavedItemsBanner, &SavedItemsDialog, &SavedItemsStart, &SavedItemsEvent});
    }

    // Objects go first, newest to oldest, then the statics, and the folder last.
    void TearDown() override
    {
        // Ids are kept instead of pointers: an object that is already gone resolves to null and is
        // skipped, where a stored pointer would dangle.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* alive = Object::IDToPointer(*it))
                DestroyObjectHighLevel(alive);
        m_Created.clear();
        App::ShareUtil_ResetForTests();
        App::SnapshotViewer_ResetForTests();
        App::ScreenSwitcher_ResetForTests();
        NativeViews::Reset();
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // Goes through m_Created, so TearDown destroys the object and the caller does not have to.
    GameObject* MakeObject(const char* name, const char* transform = "RectTransform")
    {
        GameObject* made = CreateGameObject(name, transform, nullptr);
        m_Created.push_back(made->GetInstanceID());
        return made;
    }

    // Builds the native behaviour, gives it its script class before it joins the game object, and
    // returns the script-side instance. The cast is unchecked: T has to be the layout of klass.
    // Messages logged while the component is added end up in the local capture.
    template <class T>
    T* Add(GameObject* gameObject, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        LogCapture quiet;
        gameObject->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // Counts the entries directly inside the album folder. The check comes first because
    // directory_iterator throws on a missing folder, which is the normal state before the first
    // save.
    size_t AlbumCount() const
    {
        std::error_code ignored;
        if (!std::filesystem::exists(m_Folder + "/album", ignored))
            return 0;
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_Folder + "/album"))
            ++count;
        return count;
    }

    std::string m_Folder;
    std::vector<InstanceID> m_Created;
};

// ---- sharing ----

TEST_F(AppSavedItems, ASavedScreenshotShowsTheBannerOnceAndUnsubscribes)
{
    // One call both subscribes to the two result events and hands over one routine.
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
    EXPECT_EQ(1u, AlbumCount());
    ASSERT_EQ(1u, s_Heard.size());
    // No text table is loaded here: the translation of a missing key.
    EXPECT_EQ("banner ???", s_Heard[0]);
    // Success removes the failure handler as well; one left behind would react to somebody else's
    // save.
    EXPECT_EQ(0u, App::NativeShare_ImageSaved().Count());
    EXPECT_EQ(0u, App::NativeShare_ImageSaveFailed().Count());
    // A later save by someone else raises nothing here.
    App::NativeShare_SaveToAlbum(nullptr);
    EXPECT_EQ(1u, s_Heard.size());
}

TEST_F(AppSavedItems, AFailedSaveLogsTheReasonAndASecondSaveSubscribesAfresh)
{
    // Leaves the save without a destination: the album folder is empty, and the documents path,
    // which the second half shows to be the fallback, is cleared below.
    NativeViews::SetAlbumFolder("");
    zplatform::DeviceProfile& profile = zplatform::GetDeviceProfile();
    // The profile is a shared reference that outlives this test, so the old path is kept and put
    // back at the end.
    const std::string documents = profile.documentsPath;
    profile.documentsPath.clear();
    {
        LogCapture log;
        App::ShareUtil_SaveScreenshot();
        App::ShareUtil_SavePngToAlbum(NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false));
        EXPECT_TRUE(log.Contains(kLogTypeLog, std::string(App::kShareSaveFailedPrefix) + "There is no photo album on this device.")) << log.Count();
    }
    // A failed save is told through the log alone, with no banner, dialog or event.
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_EQ(0u, App::NativeShare_ImageSaved().Count());
    EXPECT_EQ(0u, App::NativeShare_ImageSaveFailed().Count());

    profile.documentsPath = m_Folder;
    App::ShareUtil_SaveScreenshot();
    // One handler, not two: the failed save took its own away. A leftover would also have doubled
    // the banner expected below.
    EXPECT_EQ(1u, App::NativeShare_ImageSaved().Count());
    App::ShareUtil_SavePngToAlbum(NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false));
    EXPECT_EQ((std::vector<std::string>{"banner ???"}), s_Heard);
    // With no album folder the picture lands in PhotoAlbum under the documents path, and the first
    // file is numbered 0001.
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/PhotoAlbum/IMG_0001.png"));
    profile.documentsPath = documents;
}

TEST_F(AppSavedItems, WithoutMailTheDialogShowsAndNothingIsComposed)
{
    // The fourth argument asks for a screenshot. One call sets it and one does not, and both must
    // stop at the dialog, before a routine is started or a handler is added.
    App::ShareUtil_Mail(Text("Subject"), Text("a@example.org"), Text("Body"), true, false);
    App::ShareUtil_Mail(Text("Subject"), Text("a@example.org"), Text("Body"), false, true);
    // The dialog hook receives the keys themselves; unlike the banner text, they have not been
    // translated by this point.
    const std::string dialog =
        std::string("dialog ") + App::kShareNoMailTitleKey + " " + App::kShareNoMailMessageKey + " " + App::kShareNoMailButtonKey;
    EXPECT_EQ((std::vector<std::string>{dialog, dialog}), s_Heard);
    EXPECT_TRUE(s_Started.empty());
    EXPECT_EQ(0u, App::NativeShare_MailFinished().Count());
    EXPECT_TRUE(NativeViews::GetComposedMails().empty());
}

TEST_F(AppSavedItems, MailWithExtraJoinsTheTextsOnceAndComposesHtml)
{
    NativeViews::SetMailOutboxEnabled(true);
    App::ShareUtil_MailWithExtra(Text("Subject"), Text("Body"), Text("Extra"), Text("a@example.org"), false, false);
    // An empty extra text leaves the body as it is, without separator or end mark.
    App::ShareUtil_MailWithExtra(Text("Subject"), Text("Body"), Text(""), Text("a@example.org"), false, false);
    // A reference to the live list: the third mail sent below shows up in it without a second
    // fetch.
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
    // The finish handler is already in place while the screenshot is still pending.
    EXPECT_EQ(1u, App::NativeShare_MailFinished().Count());

    // A request built by hand with other texts than the call above, so the recipient checked below
    // can come only from the request and not from state kept by the first call.
    auto* request = reinterpret_cast<App::ShareUtilMailRequest*>(kavrin_object_new(App_ShareUtil_MailRequest));
    request->recipient = Text("b@example.org");
    request->subject = Text("S");
    request->message = Text("M");
    App::ShareUtil_MailRequest_OnScreenshot(request, NewTexture(3, 3, App::kNativeShareTextureFormatRGB24, false));
    const auto& mails = NativeViews::GetComposedMails();
    ASSERT_EQ(1u, mails.size());
    EXPECT_EQ(App::kShareAttachmentMimeType, mails[0].mimeType);
    EXPECT_EQ(App::kShareAttachmentFileName, mails[0].fileName);
    // A PNG file opens with an eight-byte signature that begins with 0x89 and 'P', so these checks
    // tell an encoded picture from raw pixels.
    ASSERT_GT(mails[0].attachment.size(), 8u);
    EXPECT_EQ(0x89, mails[0].attachment[0]);
    EXPECT_EQ('P', mails[0].attachment[1]);
    EXPECT_EQ("b@example.org", mails[0].recipient);
    // The outbox closes the composer at once, which takes off the handler that the first call had
    // added.
    EXPECT_EQ(0u, App::NativeShare_MailFinished().Count());
}

TEST_F(AppSavedItems, OnlyTheTwoSentResultsCountAsSentMail)
{
    for (const char* result : {App::kNativeShareMailCancelled, App::kNativeShareMailFailed, App::kNativeShareMailSent, App::kNativeShareMailKept, "sent"})
    {
        s_Heard.clear();
        // Added again in each round, because closing the composer removes it whatever the result
        // was.
        App::NativeShare_MailFinished().Add(&App::ShareUtil_OnMailFinished);
        App::NativeShare_OnMailComposerClosed(Text(result));
        // Compared as std::string, since == on two char pointers would compare addresses and not
        // the text.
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
    // The fitter sits on the picture's object, not on the viewer's, and GetFitter has to find it
    // there.
    auto* fitter = Add<ZolvaEngine::UI::AspectRatioFitter>(picture, ZolvaEngine_UI_AspectRatioFitter);
    EXPECT_EQ(fitter, App::SnapshotViewer_GetFitter(viewer));

    // The ratio is width over height as a float. Whole-number division would still pass 8 by 4,
    // but would give 0 for 3 by 6 and 2 for 7 by 3.
    for (auto [w, h, ratio] : {std::tuple{8, 4, 2.0f}, std::tuple{3, 6, 0.5f}, std::tuple{7, 3, 7.0f / 3.0f}})
    {
        ZolvaEngine::Texture2D* texture = NewTexture(w, h, App::kNativeShareTextureFormatRGB24, false);
        App::SnapshotViewer_Show(viewer, Text("View " + std::to_string(w)), texture);
        EXPECT_EQ("View " + std::to_string(w), Utf8(ZolvaEngine::UI::Text_Virtual_get_text(viewer->titleLabel)));
        EXPECT_EQ(&texture->base, ZolvaEngine::UI::RawImage_get_texture(viewer->picture));
        EXPECT_FLOAT_EQ(ratio, fitter->m_AspectRatio);
    }
}

TEST_F(AppSavedItems, ReleaseAfterTransitionClearsThePictureOnce)
{
    GameObject* switcherObject = MakeObject("Screens");
    auto* switcher = Add<App::ScreenSwitcher>(switcherObject, App_ScreenSwitcher);
    // Clears the instance before Awake is called by hand, so the instance checked next is known to
    // come from that call.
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
    // This just adds a listener to the switcher's event; the picture stays until the event is
    // raised.
    App::SnapshotViewer_ReleaseAfterTransition(viewer);
    EXPECT_EQ(&first->base, ZolvaEngine::UI::RawImage_get_texture(viewer->picture)) << "nothing before the transition ends";
    // Raises the event directly in place of a real screen transition.
    kavrin_runtime_invoke(invoke, finished, nullptr, nullptr);
    EXPECT_EQ(nullptr, ZolvaEngine::UI::RawImage_get_texture(viewer->picture));

    // Shown again: a later transition leaves the picture, since the listener went with the first.
    ZolvaEngine::Texture2D* second = NewTexture(2, 2, App::kNativeShareTextureFormatRGB24, false);
    App::SnapshotViewer_Show(viewer, Text("B"), second);
    kavrin_runtime_invoke(invoke, finished, nullptr, nullptr);
    EXPECT_EQ(&second->base, ZolvaEngine::UI::RawImage_get_texture(viewer->picture));
}
}
