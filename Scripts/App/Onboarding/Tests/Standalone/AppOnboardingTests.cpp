// The guided tour over real objects in its own process: the topic documents, the main menu's
// new-marks and buttons, and the controller's slides, dots, arrows, continue callbacks, finishing
// and badges. Text resources come from stand-ins; the slide animation's end is its event.

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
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
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Onboarding/MainMenu.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Drives the tour controller and the main menu through their functions on real engine objects,
// feeding them XML held in strings. The suite starts the engine and managed runtime once, running
// static initialisation itself, and points the resource calls at a map of texts. A test then fills
// the map, assembles a panel, calls Start and checks fields, objects, preferences and log. Slide
// changes are ended by calling the transition's event handler directly. Globals, preferences and
// the app's static state outlive a test, so SetUp puts them back, and the index and welcome
// preference must be set before Start.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

namespace OnboardingTests
{
// Used both to register Recorder and to start the managed runtime, so the runtime knows the
// assembly that the test class belongs to.
const char kAssembly[] = "OnboardingTests.dll";
using kavrin::String;
using scripttest::Utf8;

String* S(const char* text) { return kavrin_string_new(text); }

// ---- stand-in text resources ----
std::map<std::string, std::string> g_Texts;
// Keyed by the asset object itself: loading stores the text here and StandInAssetText finds it
// again, so no native text asset has to exist.
std::map<kavrin::Object*, std::string> g_TextOfAsset;
intptr_t g_NextNative = 0x10000;

kavrin::Object* StandInLoad(String* path, kavrin::corlib::TypeObject*)
{
    // The key is the whole path as the app asks for it, folder and extension included, such as
    // `Onboarding/tour.xml`. A path not in the map loads as null, which is how tests act out a
    // missing document.
    auto found = g_Texts.find(Utf8(path));
    if (found == g_Texts.end())
        return nullptr;
    kavrin::Object* asset = kavrin_object_new(ZolvaEngine_TextAsset);
    reinterpret_cast<ZolvaEngine::Object*>(asset)->m_CachedPtr = (g_NextNative += 0x100);
    g_TextOfAsset[asset] = found->second;
    return asset;
}
String* StandInAssetText(kavrin::Object* asset) { return kavrin_string_new(g_TextOfAsset[asset].c_str()); }
void StandInUnload(kavrin::Object*) {}

// ---- what the tour's callbacks and the menu's event did ----
std::vector<std::string> g_Heard;
// The action handed to the last continue handler. A test invokes it later to play the part of a
// handler that has finished its work.
ZolvaEngine::Events::EventCallback* g_Done = nullptr;
struct Recorder
{
    kavrin::Object header;
};
// Keeps `done` without calling it, so a test can look at the controller while it is still waiting
// for the handler.
void Recorder_Continue(Recorder*, ZolvaEngine::Events::EventCallback* done)
{
    g_Heard.push_back("continue");
    g_Done = done;
}
void Recorder_Changed(Recorder*) { g_Heard.push_back("changed"); }
}

// Tests find these methods by short name and argument count, `Continue` with 1 and `Changed` with
// 0, so changing either means changing those lookups too.
KAVRIN_BEGIN_CLASS(OnboardingTests_Recorder, OnboardingTests::Recorder, OnboardingTests::kAssembly, "public class OnboardingTests.Recorder")
    KAVRIN_METHOD(OnboardingTests::Recorder_Continue, "public Continue(done)")
    KAVRIN_METHOD(OnboardingTests::Recorder_Changed, "public Changed()")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);

namespace OnboardingTests
{
// Each slide covers a different way on. Slide a has no callback, b names one that a test may
// register, and c carries the finish marker. Of a's three bullets only the second is limited to
// English: `maybe` is not the marker text, so the third shows in any language. Slide b and c have
// no bullets element at all.
constexpr const char kThreeSlides[] =
    "<OnboardTopic id=\"tour\"><slides>"
    "<OnboardSlide id=\"a\" title=\"t.a\"><bullets><OnboardBullet text=\"b.one\" subtitle=\"s.one\" icon=\"\"/>"
    "<OnboardBullet text=\"b.english\" onlyInEnglish=\"yes\"/><OnboardBullet text=\"b.other\" onlyInEnglish=\"maybe\"/></bullets></OnboardSlide>"
    "<OnboardSlide id=\"b\" title=\"t.b\" continue_callback=\"Ask\"/>"
    "<OnboardSlide id=\"c\" title=\"t.c\" continue_callback=\"finish\"/>"
    "</slides></OnboardTopic>";

// The engine lives as long as the suite, the scene objects as long as one test. Make and Add
// return native objects and script wrappers respectively, and Script and Rect cross from the first
// kind to the second, which is what the controller's fields hold.
class AppOnboarding : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Classes have to be registered before the object layer and the managed runtime start,
        // because everything made below is created from those registrations.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // Names and types are parallel lists: each name pushed needs a type pushed right after it,
        // or later entries pair up wrongly. All of them go in before PostLoadStartup runs.
        manager->GetAssemblyNames().push_back(ZolvaEngine::kAnimationModuleAssembly);
        manager->GetAssemblyTypes().push_back(4);
        manager->GetAssemblyNames().push_back("ZolvaEngine.UIModule.dll");
        manager->GetAssemblyTypes().push_back(4);
        manager->GetAssemblyNames().push_back("ZolvaEngine.TextRenderingModule.dll");
        manager->GetAssemblyTypes().push_back(4);
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // The inner block ends this capture as soon as startup is over, so it covers only what
            // PostLoadStartup logs.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // The tag manager, job system and animation module are made only when absent, since the
        // boot code may already have created them. The delayed call and time managers are always
        // made here.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
        if (GetAnimationInterface() == nullptr)
            InitializeAnimationModule(nullptr);
        InitializeRectTransformAnimationBinding();
        Animation::InitializeClass();
        s_Time = CreateObjectFromCode<TimeManager>();
        s_Time->Reset();
        SetManagerInContext(ManagerContext::kTimeManager, s_Time);
        // Registered under the full names of the engine's calls, so from here on the app's own
        // loading code runs unchanged but gets its texts from `g_Texts`.
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &StandInLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &StandInUnload);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &StandInAssetText);
    }

    void SetUp() override
    {
        g_Texts.clear();
        g_Heard.clear();
        g_Done = nullptr;
        App::MainMenu_ResetForTests();
        App::OnboardController_ResetForTests();
        // Changing slides turns input off for the whole process. A test that stops between OnNext
        // and OnTransitionDone would otherwise hand the next one a locked state.
        App::InputLock_set_InputAllowed(true);
        // Preferences are stored outside the test objects, so they would carry over. With the
        // welcome key deleted its default of 1 applies, and a test that does not want the welcome
        // topic has to set it to 0.
        for (const char* key : {App::kOnboardWelcomeKey, App::kOnboardBadgesKey})
            PlayerPrefs::DeleteKey(key);
        // Must name every topic id that a test finishes or expects to be unfinished. An id left
        // out would keep its record from an earlier test and could turn up as already finished.
        for (const char* id : {"tour", "one", "welcome", "model", "quiz"})
            PlayerPrefs::DeleteKey((std::string(App::kOnboardSeenPrefix) + id).c_str());
        // Installed after the controller's reset, the same order the looping tests keep when they
        // reset halfway. The lambda captures nothing, as the setter takes a plain function
        // pointer, and so the time it returns has to be static.
        App::OnboardController_SetClockForTests([] { return s_Now; });
        s_Now = 0;
    }

    void TearDown() override
    {
        for (GameObject* made : m_Created)
            if (Object::IDToPointer(made->GetInstanceID()) != nullptr)
                DestroyObjectHighLevel(made);
        m_Created.clear();
        App::OnboardController_ResetForTests();
        App::MainMenu_ResetForTests();
        App::InputLock_ResetForTests();
    }

    // Only objects without a parent are recorded for TearDown, because destroying a root takes its
    // children with it. The `false` keeps the child's local placement instead of its world
    // placement when it is attached.
    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* made = CreateGameObject(name, "RectTransform", nullptr);
        if (parent != nullptr)
            made->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        else
            m_Created.push_back(made);
        return made;
    }
    // T has to be the struct registered as `klass`; the cast does not check it. The result is the
    // script side of the component, not the native MonoBehaviour.
    template <class T>
    static T* Add(GameObject* owner, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The class must be set before the component is added, because adding it already wakes the
        // script. Whatever that script logs while its fields are still unset goes to the capture.
        behaviour->SetScriptFromClass(klass);
        LogCapture quiet;
        owner->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(ScriptingWrapperFor(behaviour));
    }
    static ZolvaEngine::GameObject* Script(GameObject* g) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(g)); }
    static ZolvaEngine::RectTransform* Rect(GameObject* g)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(g->QueryComponent<Transform>()));
    }
    // Reads the object's own flag, not whether it is visible. An arrow can therefore be checked
    // separately from the state of the panel above it.
    static bool SelfActive(ZolvaEngine::GameObject* g) { return ZolvaEngine::GameObject_get_activeSelf(g); }
    static int Children(ZolvaEngine::GameObject* g) { return ZolvaEngine::Transform_get_childCount(ZolvaEngine::GameObject_get_transform(g)); }
    static std::string TextOf(ZolvaEngine::GameObject* g)
    {
        auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentOf(g, ZolvaEngine_UI_Text));
        return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(text));
    }

    // The whole panel: the screen (400 wide) holding the panel, its content, title, slide area,
    // dots, arrows and finish button, and the three prefabs.
    App::OnboardController* MakeController()
    {
        GameObject* screen = Make("TourScreen");
        // The width matters: the panel waits one screen width to the right before it slides in, so
        // the tests expect it at x = 400.
        ZolvaEngine::RectTransform_set_sizeDelta(Rect(screen), {400, 600});
        GameObject* panel = Make("TourPanel", screen);
        // The Animation component plays only clips marked legacy. It gets the clip both in its
        // list and as its default, and is complete before the controller is added, since adding
        // the controller wakes it.
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetName("Slides");
        clip->SetLegacy(true);
        m_Clips.push_back(clip);
        Animation& animation = *static_cast<Animation*>(AddComponent(*panel, TypeOf<Animation>()));
        animation.SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
        animation.SetClip(PPtr<AnimationClip>(clip));
        auto* controller = Add<App::OnboardController>(panel, App_OnboardController);
        Make("Content", panel);
        GameObject* title = Make("Title", panel);
        Add<ZolvaEngine::UI::Text>(title, ZolvaEngine_UI_Text);
        controller->title = Script(title);
        GameObject* area = Make("Slides", panel);
        controller->slideArea = Script(area);
        GameObject* dots = Make("Dots", area);
        Add<App::ToggleGroupOverride>(dots, App_ToggleGroupOverride);
        controller->dotBar = Script(dots);
        controller->previousArrow = Script(Make("Previous", area));
        GameObject* next = Make("Next", area);
        Add<ZolvaEngine::UI::Button>(next, ZolvaEngine_UI_Button);
        // The order of these two images counts. The next arrow has no image of its own, so a
        // search through it gives NextBack at index 0 and NextArrow at index 1, the one whose
        // colour the tests read.
        Add<ZolvaEngine::UI::Image>(Make("NextBack", next), ZolvaEngine_UI_Image);
        Add<ZolvaEngine::UI::Image>(Make("NextArrow", next), ZolvaEngine_UI_Image);
        controller->nextArrow = Script(next);
        controller->finishButton = Script(Make("Finish", panel));
        controller->header = Rect(Make("Header", panel));
        controller->footer = Rect(Make("Footer", panel));
        // Chosen to be told apart from an ordinary arrow, whose red reads 255. Halves, quarters
        // and eighths are exact in a float, so the tests can compare with plain equality.
        controller->lastArrowColor = {0.5f, 0.25f, 0.125f, 1};
        // The prefabs are ordinary live objects with no parent. The controller's slides, bullets
        // and dots are separate objects made from them, and TearDown removes the prefabs as roots.
        GameObject* slide = Make("SlidePrefab");
        auto* slideView = Add<App::OnboardSlideView>(slide, App_OnboardSlideView);
        // No field points to this child: its name is the link by which the bullet area is found,
        // so it takes the shared constant and not a literal.
        Make(App::kOnboardBulletAreaName, slide);
        GameObject* more = Make("More", slide);
        slideView->target = reinterpret_cast<ZolvaEngine::Transform*>(Rect(more));
        controller->slidePrefab = Script(slide);
        GameObject* bullet = Make("BulletPrefab");
        auto* bulletView = Add<App::OnboardBulletView>(bullet, App_OnboardBulletView);
        GameObject* icon = Make("Icon", bullet);
        Add<ZolvaEngine::UI::Image>(icon, ZolvaEngine_UI_Image);
        bulletView->iconHolder = Script(icon);
        GameObject* subtitle = Make("Subtitle", bullet);
        bulletView->subtitleLabel = Add<ZolvaEngine::UI::Text>(subtitle, ZolvaEngine_UI_Text);
        GameObject* text = Make("Text", bullet);
        bulletView->textLabel = Add<ZolvaEngine::UI::Text>(text, ZolvaEngine_UI_Text);
        controller->bulletPrefab = Script(bullet);
        GameObject* dot = Make("DotPrefab");
        Add<ZolvaEngine::UI::Image>(dot, ZolvaEngine_UI_Image);
        Add<App::ToggleOverride>(dot, App_ToggleOverride);
        controller->dotPrefab = Script(dot);
        // The component woke when it was added: wake it again now that it is assembled.
        App::OnboardController_Awake(controller);
        return controller;
    }

    // Replaces the whole index, so one call has to list every topic a test needs. The index is
    // read in Start; calling this later has no effect on a controller that has started.
    static void Index(const std::string& topics) { g_Texts[App::kOnboardIndexPath] = "<TopicList><TopicIndices>" + topics + "</TopicIndices></TopicList>"; }

    static ZolvaEngine::Color SecondArrowImage(App::OnboardController* controller)
    {
        // The `false` leaves out inactive objects, so the arrow must be showing when this is
        // called, or there would be no element at index 1.
        kavrin::Array* images = ZolvaEngine::GameObject_GetComponentsInChildrenOf(controller->nextArrow, ZolvaEngine_UI_Image, false);
        return kavrin::ArrayElements<ZolvaEngine::UI::Graphic*>(images)[1]->m_Color;
    }
    // A tap on the next arrow: its click event's listeners run.
    static void ClickNext(App::OnboardController* controller)
    {
        auto* button = reinterpret_cast<ZolvaEngine::UI::Button*>(ZolvaEngine::GameObject_GetComponentOf(controller->nextArrow, ZolvaEngine_UI_Button));
        // Looked up once and reused. Invoking the event directly goes past the button's pointer
        // handling, so it shows which listeners are attached but not whether a real tap would be
        // let through while input is off.
        static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
        kavrin_runtime_invoke(invoke, button->m_OnClick, nullptr, nullptr);
    }
    // Returns the stored value as it is: 1, also the default, while the topic is unfinished and 0
    // once it has been finished.
    static int Seen(const char* id) { return PlayerPrefs::GetInt((std::string(App::kOnboardSeenPrefix) + id).c_str(), 1); }

    static inline TimeManager* s_Time = nullptr;
    // Moves only when a test sets it, so animations driven by this clock stand still at their
    // first position.
    static inline float s_Now = 0;
    std::vector<GameObject*> m_Created;
    std::vector<AnimationClip*> m_Clips;
};

TEST_F(AppOnboarding, TheDocumentsReadWithTheirAttributesListsAndConstructorDefaults)
{
    g_Texts["Index"] = "<TopicList><TopicIndices><TopicIndex id=\"a\" name=\"n.a\" file=\"a.xml\"/>"
                       "<TopicIndex id=\"b\" name=\"n.b\" file=\"b.xml\" hidden=\"true\"/></TopicIndices></TopicList>";
    g_Texts["Topic"] = kThreeSlides;
    auto* index = App::TopicList_Read(S(g_Texts["Index"].c_str()));
    ASSERT_NE(nullptr, index);
    ASSERT_EQ(2, index->TopicIndices->_size);
    App::TopicIndex* second = kavrin::list_detail::GetItem(index->TopicIndices, 1);
    EXPECT_EQ("b.xml", Utf8(second->file));
    EXPECT_TRUE(second->hidden);
    // The first entry has no `hidden` attribute, so this is the value a missing attribute leaves.
    EXPECT_FALSE(kavrin::list_detail::GetItem(index->TopicIndices, 0)->hidden);
    auto* topic = reinterpret_cast<App::OnboardTopic*>(App::OnboardTopic_ReadDocument(S("Topic"), App_OnboardTopic));
    ASSERT_NE(nullptr, topic);
    ASSERT_EQ(3, topic->slides->_size);
    App::OnboardSlide* first = kavrin::list_detail::GetItem(topic->slides, 0);
    ASSERT_EQ(3, first->bullets->_size);
    EXPECT_EQ("no", Utf8(kavrin::list_detail::GetItem(first->bullets, 0)->onlyInEnglish)) << "the constructor's default";
    EXPECT_EQ("", Utf8(first->continue_callback));
    EXPECT_EQ(0, kavrin::list_detail::GetItem(topic->slides, 1)->bullets->_size) << "no bullets element: the empty list";
    // Opened before the two failing reads so that it holds both of their errors. Null alone would
    // not tell them apart; the log shows which of the two ways each read failed.
    LogCapture log;
    EXPECT_EQ(nullptr, App::OnboardTopic_ReadDocument(S("Missing"), App_OnboardTopic));
    // Well-formed XML with the wrong root. It gets as far as the serializer, which raises, so this
    // goes through the catch block and not the missing-document check.
    g_Texts["Wrong"] = "<OnboardSlide/>";
    EXPECT_EQ(nullptr, App::OnboardTopic_ReadDocument(S("Wrong"), App_OnboardTopic));
    log.Expect(kLogTypeError, "Onboarding: there is no document 'Missing'");
    // Matches the serializer's message as well as the reader's own prefix, so a new wording in
    // either one changes this expectation.
    log.Expect(kLogTypeError, "Onboarding: the document 'Wrong' cannot be read: There is an error in XML document: <OnboardSlide> was not expected; "
                               "the document's root is <OnboardTopic>");
}

TEST_F(AppOnboarding, NewMarksCountOnlyTrueMarksAndTheResetRefusesARepeatedShownId)
{
    EXPECT_EQ(0, App::MainMenu_CountNewTopics()) << "before any reset";
    auto* recorder = reinterpret_cast<Recorder*>(kavrin_object_new(OnboardingTests_Recorder));
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    // Binds Recorder_Changed to the recorder object. From now on each change of the marks adds one
    // `changed` to `g_Heard`.
    void* args[] = {kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &recorder->header, kavrin_class_get_method_from_name(OnboardingTests_Recorder, "Changed", 0))};
    kavrin_runtime_invoke(add, App::MainMenu_get_NewTopicsChanged(), args, nullptr);
    // The id h appears twice but hidden both times. Hidden entries are passed over before an id
    // can clash, so this reset succeeds, while the same repetition among shown topics raises
    // further down.
    Index("<TopicIndex id=\"a\" file=\"a\"/><TopicIndex id=\"h\" file=\"h\" hidden=\"true\"/><TopicIndex id=\"h\" file=\"h\" hidden=\"true\"/>");
    auto* index = App::TopicList_Read(S(g_Texts[App::kOnboardIndexPath].c_str()));
    App::MainMenu_ResetTopicMarks(index->TopicIndices);
    EXPECT_EQ(0, App::MainMenu_CountNewTopics()) << "all marks false";
    EXPECT_FALSE(App::MainMenu_IsTopicNew(S("a")));
    // Asking about an id without a mark raises, whereas marking such an id adds it, as the next
    // calls show. The call goes through Invoke so that the raised managed exception can be caught
    // and its type compared.
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException",
              scripttest::RaisedBy([] { scripttest::Invoke<bool>(kavrin_class_get_method_from_name(App_MainMenu, "IsTopicNew", 1), nullptr, S("h")); }).type)
        << "hidden topics get no mark";
    App::MainMenu_MarkTopicNew(S("a"));
    App::MainMenu_MarkTopicNew(S("elsewhere"));
    EXPECT_EQ(2, App::MainMenu_CountNewTopics()) << "an id outside the index is added";
    App::MainMenu_ClearTopicNew(S("a"));
    EXPECT_EQ(1, App::MainMenu_CountNewTopics());
    // Two marks and one clear make three. The listener was attached before ResetTopicMarks ran, so
    // the count also shows that a reset does not announce itself.
    EXPECT_EQ((std::vector<std::string>{"changed", "changed", "changed"}), g_Heard);
    Index("<TopicIndex id=\"a\" file=\"a\"/><TopicIndex id=\"a\" file=\"b\"/>");
    auto* twice = App::TopicList_Read(S(g_Texts[App::kOnboardIndexPath].c_str()));
    EXPECT_EQ("System.ArgumentException",
              scripttest::RaisedBy([&] { scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_MainMenu, "ResetTopicMarks", 1), nullptr, twice->TopicIndices); }).type);
}

// Follows one move from slide a to slide b in two halves: what changes as soon as OnNext is
// called, and what waits for the end of the transition.
TEST_F(AppOnboarding, ATopicShowsItsFirstSlideAndNextSlidesTheNextInWithInputOffUntilTheEvent)
{
    App::OnboardController* controller = MakeController();
    Index("<TopicIndex id=\"tour\" name=\"n.tour\" file=\"tour.xml\"/>");
    g_Texts[std::string(App::kOnboardTopicFolder) + "tour.xml"] = kThreeSlides;
    PlayerPrefs::SetInt(App::kOnboardWelcomeKey, 0);
    LogCapture log;
    App::OnboardController_Start(controller);
    // Looks at the panel's parent, because closing the tour switches off the whole screen object
    // and not just the panel inside it.
    EXPECT_FALSE(SelfActive(ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_get_parent(
        ZolvaEngine::Component_get_transform(&controller->base.base.base.base))->base)))
        << "no welcome: the screen stays closed";
    App::OnboardController_OpenTopic(controller, S("tour"));
    EXPECT_TRUE(App::OnboardController_IsOpen(controller));
    EXPECT_EQ(400.0f, ZolvaEngine::RectTransform_get_anchoredPosition(
                          reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(&controller->base.base.base.base))).x)
        << "the panel starts just off the right edge";
    ASSERT_NE(nullptr, controller->currentSlide);
    // A slide object is named with the prefix `Slide_` and the slide's id, here `a`.
    EXPECT_EQ("Slide_a", Utf8(ZolvaEngine::Object_get_name(&controller->currentSlide->base)));
    ZolvaEngine::GameObject* bullets = controller->bulletArea;
    EXPECT_EQ(3, Children(bullets)) << "English: every bullet";
    EXPECT_EQ(3, controller->dots->_size);
    EXPECT_TRUE(App::ToggleBase_get_isOn(kavrin::list_detail::GetItem(controller->dots, 0)));
    EXPECT_FALSE(SelfActive(controller->previousArrow));
    EXPECT_TRUE(SelfActive(controller->nextArrow));
    EXPECT_EQ(255.0f, SecondArrowImage(controller).r);
    EXPECT_TRUE(controller->plainNext);
    // MakeController attaches nothing to this button, so a click runs only what the controller has
    // added itself. That is why moving on is tested by calling OnNext directly.
    ClickNext(controller);
    EXPECT_EQ(1, Seen("tour")) << "before the last slide the arrow carries no finish listener";
    EXPECT_NE(nullptr, controller->currentSlide);

    App::OnboardController_OnNext(controller);
    EXPECT_TRUE(controller->busy);
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    // The index, dots and arrows already describe the new slide while it is still moving in.
    // `currentSlide` stays the old object until the transition ends, so during the move the index
    // and that field refer to different slides.
    EXPECT_EQ(1, controller->slideIndex);
    ASSERT_NE(nullptr, controller->incomingSlide);
    EXPECT_TRUE(App::ToggleBase_get_isOn(kavrin::list_detail::GetItem(controller->dots, 1)));
    EXPECT_FALSE(App::ToggleBase_get_isOn(kavrin::list_detail::GetItem(controller->dots, 0)));
    EXPECT_TRUE(SelfActive(controller->previousArrow));
    App::OnboardController_OnNext(controller);
    EXPECT_EQ(1, controller->slideIndex) << "ignored while the slide moves";
    // Both objects are noted now because the end of the transition moves `incomingSlide` into
    // `currentSlide` and clears it.
    ZolvaEngine::GameObject* leaving = controller->currentSlide;
    ZolvaEngine::GameObject* arriving = controller->incomingSlide;
    // Stands in for the event at the end of the slide animation. Without it `busy` stays true,
    // input stays off and every further OnNext is ignored.
    App::OnboardController_OnTransitionDone(controller);
    EXPECT_FALSE(controller->busy);
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_EQ(arriving, controller->currentSlide);
    EXPECT_EQ(nullptr, controller->incomingSlide);
    (void)leaving;
}

// Walks through all three slides, then reuses the finished topic to check which topics may be
// marked as new.
TEST_F(AppOnboarding, ContinueCallbacksTheFinishMarkerAndFinishingRecordTheTopic)
{
    App::OnboardController* controller = MakeController();
    Index("<TopicIndex id=\"tour\" name=\"n.tour\" file=\"tour.xml\"/>");
    g_Texts[std::string(App::kOnboardTopicFolder) + "tour.xml"] = kThreeSlides;
    PlayerPrefs::SetInt(App::kOnboardWelcomeKey, 0);
    LogCapture log;
    App::OnboardController_Start(controller);
    auto* recorder = reinterpret_cast<Recorder*>(kavrin_object_new(OnboardingTests_Recorder));
    // Registered before the topic opens, under the name that slide b gives in `continue_callback`.
    // The delegate is bound to the one-argument method, as a handler receives the action that goes
    // on.
    App::OnboardController_RegisterCallback(controller, S("Ask"),
        reinterpret_cast<App::OnboardCallback*>(kavrin_delegate_new(App_OnboardCallback, &recorder->header, kavrin_class_get_method_from_name(OnboardingTests_Recorder, "Continue", 1))));
    App::OnboardController_OpenTopic(controller, S("tour"));
    // Slide a names no callback, so this moves straight to b. The transition has to be ended
    // before the next OnNext counts.
    App::OnboardController_OnNext(controller);
    App::OnboardController_OnTransitionDone(controller);
    EXPECT_FALSE(controller->plainNext) << "slide b names a registered callback";
    // On slide b the same call runs the handler in place of moving, so the index stays at 1 until
    // the handler's action is invoked.
    App::OnboardController_OnNext(controller);
    EXPECT_EQ((std::vector<std::string>{"continue"}), g_Heard);
    EXPECT_EQ(1, controller->slideIndex) << "the handler decides when to go on";
    ASSERT_NE(nullptr, g_Done);
    kavrin::InvokeDelegate<void>(&g_Done->base);
    EXPECT_EQ(2, controller->slideIndex) << "its completion shows the next slide";
    App::OnboardController_OnTransitionDone(controller);
    EXPECT_TRUE(SelfActive(controller->finishButton)) << "the finish marker";
    EXPECT_FALSE(controller->plainNext);
    EXPECT_EQ(0.5f, SecondArrowImage(controller).r) << "the last slide's arrow colour";
    EXPECT_EQ(1, Seen("tour"));
    // The click finishes the tour only on the last slide, where the controller has attached its
    // listener. The same click on slide a left the record at 1.
    ClickNext(controller);
    EXPECT_EQ(0, Seen("tour")) << "the last slide's arrow finishes: recorded";
    EXPECT_EQ(nullptr, controller->currentSlide);
    EXPECT_EQ(0, controller->dots->_size);
    // One second is beyond the half second of `kOnboardPanelSeconds`, so by this clock the closing
    // slide is over.
    s_Now = 1.0f;
    // The slide-out runs on the engine's coroutine scheduler: the marks stay false for it.
    App::MainMenu_ResetTopicMarks(controller->topics);
    App::OnboardController_MarkTopicIfNew(controller, S("tour"));
    EXPECT_EQ(0, App::MainMenu_CountNewTopics()) << "a finished topic is not new";
    // This id was never finished, so its record still reads the default 1 and it counts as new. It
    // need not be in the index to be marked.
    App::OnboardController_MarkTopicIfNew(controller, S("model"));
    EXPECT_EQ(1, App::MainMenu_CountNewTopics());
    App::OnboardController_SetBadgesOff(controller, true);
    // `quiz` is as unfinished as `model` was, so only the badge setting can keep the count at 1.
    App::OnboardController_MarkTopicIfNew(controller, S("quiz"));
    EXPECT_EQ(1, App::MainMenu_CountNewTopics()) << "badges off: nothing marked";
    // The preference stores the off state: 1 means badges are off, the opposite of what BadgesOn
    // returns.
    EXPECT_EQ(1, PlayerPrefs::GetInt(App::kOnboardBadgesKey, 0));
    EXPECT_FALSE(App::OnboardController_BadgesOn(controller));
}

// Here the first slide is also the last, so there is no previous arrow and the next arrow has the
// final colour from the start.
TEST_F(AppOnboarding, ASingleSlideTopicHasAPlainDotAFinishingArrowAndEnglishOnlyBulletsGoInOtherLanguages)
{
    App::OnboardController* controller = MakeController();
    Index("<TopicIndex id=\"one\" name=\"n.one\" file=\"one.xml\"/>");
    // The topic has no id, and its slide neither title nor callback, so the constructors' empty
    // strings are used for them.
    g_Texts[std::string(App::kOnboardTopicFolder) + "one.xml"] =
        "<OnboardTopic><slides><OnboardSlide id=\"only\"><bullets><OnboardBullet text=\"x\"/><OnboardBullet text=\"y\" onlyInEnglish=\"yes\"/>"
        "</bullets></OnboardSlide></slides></OnboardTopic>";
    PlayerPrefs::SetInt(App::kOnboardWelcomeKey, 0);
    LogCapture log;
    App::OnboardController_Start(controller);
    // Has to come before OpenTopic, since bullets are chosen while the slide is built. Of the two,
    // y is for English only, which leaves one child.
    App::Localizer_StoreCurrentLanguage(S("de"));
    App::OnboardController_OpenTopic(controller, S("one"));
    EXPECT_EQ(1, Children(controller->bulletArea)) << "the English-only bullet is left out";
    ASSERT_EQ(1, controller->dots->_size);
    App::ToggleBase* dot = kavrin::list_detail::GetItem(controller->dots, 0);
    // The dot still exists and is counted; only its image component is switched off.
    auto* image = reinterpret_cast<ZolvaEngine::Behaviour*>(ZolvaEngine::Component_GetComponentOf(&dot->base.base.base.base.base, ZolvaEngine_UI_Image));
    EXPECT_FALSE(ZolvaEngine::Behaviour_get_enabled(image)) << "a single slide's dot is plain";
    EXPECT_FALSE(SelfActive(controller->previousArrow));
    EXPECT_EQ(0.5f, SecondArrowImage(controller).r);
    EXPECT_TRUE(controller->plainNext);
    // With index 0 of one slide there is nothing to go on to, so OnNext finishes the topic without
    // starting a transition.
    App::OnboardController_OnNext(controller);
    EXPECT_FALSE(controller->busy) << "no slide to move to: finished at once";
    // The document carries no id, so the record is kept under the id from the index, `one`.
    EXPECT_EQ(0, Seen("one"));
    EXPECT_EQ(nullptr, controller->currentSlide);
    // The language is shared by the process and SetUp does not set it. Other tests count all three
    // bullets of slide a, which needs English.
    App::Localizer_StoreCurrentLanguage(S("en"));
}
}

namespace OnboardingTests
{
// The menu lists the shown topics in index order (built from the last), colours them in turn, grows
// by a row per button plus the extra, and a topic button opens its topic, clears its mark and goes
// back one page; from the main page back closes the menu and turns its opener off silently.
TEST_F(AppOnboarding, TheMenuBuildsAButtonPerShownTopicAndItsButtonsOpenTopicsAndGoBack)
{
    App::OnboardController* controller = MakeController();
    // The hidden topic sits between the two shown ones, so a button's position differs from its
    // topic's position in the index: `one` is entry 2 but button 1.
    Index("<TopicIndex id=\"tour\" name=\"n.tour\" file=\"tour.xml\"/><TopicIndex id=\"secret\" name=\"n.s\" file=\"s.xml\" hidden=\"true\"/>"
          "<TopicIndex id=\"one\" name=\"n.one\" file=\"one.xml\"/>");
    g_Texts[std::string(App::kOnboardTopicFolder) + "tour.xml"] = kThreeSlides;
    PlayerPrefs::SetInt(App::kOnboardWelcomeKey, 0);
    LogCapture log;
    App::OnboardController_Start(controller);

    GameObject* menuObject = Make("Menu");
    auto* menu = Add<App::MainMenu>(menuObject, App_MainMenu);
    GameObject* page = Make("MainPage", menuObject);
    // The height of 20 is the starting amount that the menu adds its rows to; see the size check
    // below.
    ZolvaEngine::RectTransform_set_sizeDelta(Rect(page), {300, 20});
    menu->mainPage = Rect(page);
    GameObject* container = Make("Buttons", page);
    menu->buttonContainer = reinterpret_cast<ZolvaEngine::Transform*>(Rect(container));
    menu->secondPage = Script(Make("SecondPage", menuObject));
    menu->aboutPage = Script(Make("AboutPage", menuObject));
    ZolvaEngine::GameObject_SetActive(menu->secondPage, false);
    ZolvaEngine::GameObject_SetActive(menu->aboutPage, false);
    GameObject* prefab = Make("ButtonPrefab");
    Add<ZolvaEngine::UI::Image>(prefab, ZolvaEngine_UI_Image);
    Add<ZolvaEngine::UI::Button>(prefab, ZolvaEngine_UI_Button);
    Add<ZolvaEngine::UI::Text>(Make("Label", prefab), ZolvaEngine_UI_Text);
    menu->buttonPrefab = Script(prefab);
    menu->rowHeight = 50;
    menu->extraHeight = 10;
    menu->rowColours = static_cast<kavrin::ArrayOf<ZolvaEngine::Color>*>(kavrin_array_new(ZolvaEngine_Color, 2));
    (*menu->rowColours)[0] = {1, 0, 0, 1};
    (*menu->rowColours)[1] = {0, 0, 1, 1};
    App::MainMenu_Start(menu);

    ASSERT_EQ(2, Children(Script(container))) << "the hidden topic has no button";
    ASSERT_EQ(2, menu->topicIds->_size);
    // Ids are stored in the order the buttons were made, last topic first, while the buttons
    // themselves stand in index order. Position 0 is therefore `one` in this list but `tour` among
    // the children.
    EXPECT_EQ("one", Utf8(kavrin::list_detail::GetItem(menu->topicIds, 0))) << "made from the last topic";
    EXPECT_EQ("tour", Utf8(kavrin::list_detail::GetItem(menu->topicIds, 1)));
    auto childAt = [&](int i) {
        return ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(menu->buttonContainer, i)->base);
    };
    auto colourAt = [&](int i) { return reinterpret_cast<ZolvaEngine::UI::Graphic*>(ZolvaEngine::GameObject_GetComponentOf(childAt(i), ZolvaEngine_UI_Image))->m_Color; };
    EXPECT_EQ(1.0f, colourAt(0).r) << "the first button in index order takes colour 0";
    EXPECT_EQ(1.0f, colourAt(1).b);
    // 20 at the start, two rows of 50 and 10 extra give 130. Had the hidden topic counted as a
    // row, it would be 180.
    EXPECT_EQ(20 + 50 * 2 + 10, ZolvaEngine::RectTransform_get_sizeDelta(menu->mainPage).y);

    auto* opener = Add<App::ToggleOverride>(Make("MenuToggle"), App_ToggleOverride);
    // The opener is on before the menu opens, as it would be after a tap, but without running its
    // listeners. Open receives it so that going back from the main page can turn it off again.
    App::ToggleBase_SetIsOnSilently(&opener->base, true);
    App::MainMenu_Open(menu, &opener->base);
    // Set after Start, so that the check after the click can only pass if the button cleared it.
    App::MainMenu_MarkTopicNew(S("tour"));
    App::MainMenu_ShowSecondPage(menu);
    EXPECT_FALSE(SelfActive(Script(page)));
    // The first button (index order) is the tour's.
    auto* button = reinterpret_cast<ZolvaEngine::UI::Button*>(ZolvaEngine::GameObject_GetComponentOf(childAt(0), ZolvaEngine_UI_Button));
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, button->m_OnClick, nullptr, nullptr);
    EXPECT_TRUE(App::OnboardController_IsOpen(controller)) << "the topic opened";
    EXPECT_EQ("tour", Utf8(controller->currentTopicId));
    EXPECT_FALSE(App::MainMenu_IsTopicNew(S("tour")));
    EXPECT_FALSE(SelfActive(menu->secondPage));
    EXPECT_TRUE(SelfActive(Script(page))) << "back from the second page to the main page";
    EXPECT_TRUE(SelfActive(Script(menuObject))) << "the menu stays open";
    // The second step back. The topic button already went from the second page to the main page,
    // so this one leaves the menu.
    App::MainMenu_Back(menu);
    EXPECT_FALSE(SelfActive(Script(menuObject)));
    EXPECT_FALSE(App::ToggleBase_get_isOn(&opener->base));
}
}

namespace OnboardingTests
{
// At start the welcome preference (1 by default) opens the welcome topic only when the index lists
// it; otherwise the screen closes rather than covering the app, empty, and taking its gestures.
TEST_F(AppOnboarding, TheWelcomeTopicOpensAtStartOnlyWhenTheIndexListsIt)
{
    // No preference is set, so the default asks for the welcome topic in both passes and only the
    // index differs.
    for (bool listed : {false, true})
    {
        App::OnboardController* controller = MakeController();
        Index(listed ? "<TopicIndex id=\"welcome\" name=\"n.w\" file=\"tour.xml\"/>" : "<TopicIndex id=\"tour\" name=\"n.t\" file=\"tour.xml\"/>");
        g_Texts[std::string(App::kOnboardTopicFolder) + "tour.xml"] = kThreeSlides;
        LogCapture log;
        App::OnboardController_Start(controller);
        EXPECT_EQ(listed, App::OnboardController_IsOpen(controller)) << listed;
        EXPECT_EQ(listed, App::OnboardController_IsOpenNow()) << listed;
        EXPECT_EQ(listed, controller->currentSlide != nullptr) << listed;
        // Does between passes what SetUp does between tests, so the second pass does not start
        // with the first controller's static state. The clock is installed again afterwards for
        // the same reason.
        App::OnboardController_ResetForTests();
        App::OnboardController_SetClockForTests([] { return s_Now; });
    }
}
}

namespace OnboardingTests
{
// A welcome topic that the index lists but that does not load opens nothing: the screen closes as
// it does without the welcome topic, instead of an empty panel covering the app at every start.
TEST_F(AppOnboarding, AWelcomeTopicThatDoesNotLoadLeavesTheScreenClosed)
{
    // Each case fails at a different point: while loading, after a successful read, or while
    // parsing. `logged` is only a fragment of the message, so the cases do not depend on the full
    // path or the parser's wording.
    struct Case
    {
        const char* what;
        const char* document;    // null: no document at all
        const char* logged;
    };
    const Case cases[] = {
        {"missing", nullptr, "Onboarding: there is no document '"},
        {"no slides", "<OnboardTopic id=\"w\"><slides/></OnboardTopic>", "' has no slides"},
        {"malformed", "<OnboardTopic id=\"w\"><slides><OnboardSlide id=\"a\"", "' cannot be read: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        App::OnboardController* controller = MakeController();
        Index("<TopicIndex id=\"welcome\" name=\"n.w\" file=\"welcome.xml\"/>");
        if (c.document != nullptr)
            g_Texts[std::string(App::kOnboardTopicFolder) + "welcome.xml"] = c.document;
        LogCapture log;
        App::OnboardController_Start(controller);
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(c.logged));
        EXPECT_FALSE(App::OnboardController_IsOpen(controller));
        EXPECT_FALSE(App::OnboardController_IsOpenNow());
        EXPECT_EQ(nullptr, controller->currentSlide);
        App::OnboardController_ResetForTests();
        App::OnboardController_SetClockForTests([] { return s_Now; });
        // Removes this pass's document so that the next case sees only its own.
        g_Texts.clear();
    }
}

// Every index entry of an id opens, in index order (the scan does not stop at the first): the
// second entry's document is the one left open; an entry whose document does not load is passed.
TEST_F(AppOnboarding, AnIdListedTwiceOpensEachOfItsEntriesInTurn)
{
    App::OnboardController* controller = MakeController();
    // The later entries are hidden: the menu's marks refuse an id shown twice.
    Index("<TopicIndex id=\"tour\" name=\"n.t\" file=\"tour.xml\"/><TopicIndex id=\"other\" name=\"n.o\" file=\"tour.xml\"/>"
          "<TopicIndex id=\"tour\" name=\"n.t\" file=\"one.xml\" hidden=\"true\"/><TopicIndex id=\"tour\" name=\"n.t\" file=\"gone.xml\" hidden=\"true\"/>");
    g_Texts[std::string(App::kOnboardTopicFolder) + "tour.xml"] = kThreeSlides;
    // One slide against the three of `tour.xml`, so the slide count tells which document was left
    // open.
    g_Texts[std::string(App::kOnboardTopicFolder) + "one.xml"] = "<OnboardTopic><slides><OnboardSlide id=\"only\"/></slides></OnboardTopic>";
    PlayerPrefs::SetInt(App::kOnboardWelcomeKey, 0);
    LogCapture log;
    App::OnboardController_Start(controller);
    App::OnboardController_OpenTopic(controller, S("tour"));
    // The last entry fails to load after the second one has opened. The checks below show that
    // this failure neither closes the panel nor replaces the topic.
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("gone.xml"));
    EXPECT_TRUE(App::OnboardController_IsOpen(controller));
    ASSERT_NE(nullptr, controller->topic);
    EXPECT_EQ(1, controller->topic->slides->_size) << "the second entry of the id was read after the first";
    EXPECT_EQ("Slide_only", Utf8(ZolvaEngine::Object_get_name(&controller->currentSlide->base)));
    // Dots from the first entry are still there when the second adds its own: 3 and 1 make 4. The
    // entry `other` also points to `tour.xml`, and opening it by mistake would bring the total to
    // 7.
    EXPECT_EQ(3 + 1, controller->dots->_size) << "both entries built their dots";
}
}
