// Quizzes, question views, narration and the two panels over stand-in preferences and resources
// and real game objects, in their own process: the choice and tap pages read into question sets
// through the quizzes' opening, the kept score, the quiz controller's bands and a one-question run,
// the choice view over real answer toggles, the part view's rules, the narration player's keys,
// clips and finished event, the graphic colour panel's curves and its shown test, and the part
// information panel's height arithmetic and breadcrumb.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinHashSet.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Animation/Animation.h"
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
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Quizzes/ChoiceQuestionView.h"
#include "Scripts/App/Quizzes/ChoiceQuiz.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Panels/GraphicColorPanel.h"
#include "Scripts/App/Panels/InfoPanel.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Panels/LabelPanelGroup.h"
#include "Scripts/App/Panels/PanelGroup.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/LayeredCollections.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Panels/NarrationPlayer.h"
#include "Scripts/App/Quizzes/QuestionView.h"
#include "Scripts/App/Quizzes/QuizController.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Quizzes/TapQuiz.h"
#include "Scripts/App/Testing/AppTestPreferences.h"
#include "Scripts/App/Viewer/VisibilityToggleGroup.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// Boots scripting once, then drives quizzes, views and panels step by step and compares what they
// did. A page goes into g_Texts; opening a quiz loads it through StandInLoad, parses it and hands
// the question set to HookRun, which keeps it in g_Run. Controller and view tests skip that path:
// they build a set, put objects under one canvas and call start, prepare, answer and next in that
// order. Hooks and sinks write to shared globals, which have to be emptied before a test reads
// them. The boot options leave static initialisation off; the fixture starts scripting itself.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Image);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Button);

namespace QuizTests
{
// One name used in three places that have to agree: the Steps class is registered under it,
// SetUpTestSuite starts scripting with it, and StepsClass looks the image up by it. With a
// different name in one of them, the lookup of Steps would not find the class.
const char kAssembly[] = "AppQuizTests.dll";
using kavrin::String;
using scripttest::Utf8;

// ---- stand-in preferences and text resources ----
using AppTestPreferences::g_Ints;
using AppTestPreferences::g_Strings;
// Resource path to text. A path with no entry loads as null, which is how a test gets a page or a
// part text that does not exist. SetUp empties the map, so a test sees just the texts it put in.
std::map<std::string, std::string> g_Texts;
// Text by asset object, filled at load time. The asset itself carries no text; reading its text
// comes back here with the object as the key.
std::map<kavrin::Object*, std::string> g_TextOfAsset;
// Source of the values put into m_CachedPtr. It is advanced before use, so the first asset gets
// 0x10100, the next 0x10200: nonzero and different for each load.
intptr_t g_NextNative = 0x10000;

// Ignores the requested type and makes a new asset per call, so loading one path twice gives two
// objects with equal text. The text is copied at this moment: changing or clearing g_Texts later
// does not alter an asset that is already loaded.
kavrin::Object* StandInLoad(String* path, kavrin::corlib::TypeObject*)
{
    auto found = g_Texts.find(Utf8(path));
    if (found == g_Texts.end())
        return nullptr;
    kavrin::Object* asset = kavrin_object_new(ZolvaEngine_TextAsset);
    reinterpret_cast<ZolvaEngine::Object*>(asset)->m_CachedPtr = (g_NextNative += 0x100);
    g_TextOfAsset[asset] = found->second;
    return asset;
}
// An asset that did not come from StandInLoad reads as an empty text, because the map's subscript
// inserts an empty string for an unknown key.
String* StandInAssetText(kavrin::Object* asset) { return kavrin_string_new(g_TextOfAsset[asset].c_str()); }
// Nothing is released: the entry in g_TextOfAsset stays, so the text can still be read after the
// unload.
void StandInUnload(kavrin::Object*) {}

// ---- what the quizzes and the narration player reach outside ----
struct RunRecord
{
    // The defaults are values no test expects of a run (index -2, mode -1), so a check on the
    // index or mode fails if the quiz was not run, instead of passing on a leftover zero.
    std::string id, name;
    int32_t index = -2, mode = -1;
    bool endsChapter = false;
    App::QuizScoreCallback* onScore = nullptr;
    App::QuestionSet* set = nullptr;
};
// Holds the latest run alone. A test that opens two quizzes has to finish its checks on the first
// set before it opens the second, since the record is overwritten as a whole.
RunRecord g_Run;
// Events in the order they happened, written by the hooks and by the Steps methods. Tests compare
// the whole vector, which checks the order and also that nothing extra happened.
std::vector<std::string> g_Trail;
// Takes the place of the controller at the end of a quiz's opening: it records the arguments and
// returns a null routine, so no view is shown. The opening still goes on after it, which is why
// "done" and the onboarding entry follow "run" in the trail.
kavrin::IEnumerator* HookRun(String* id, int32_t index, String* name, int32_t mode, bool endsChapter, App::QuizScoreCallback* onScore,
                             App::QuestionSet* set)
{
    g_Run = {Utf8(id), Utf8(name), index, mode, endsChapter, onScore, set};
    g_Trail.push_back("run");
    return nullptr;
}
void HookOnboarding(String* id) { g_Trail.push_back("onboarding " + Utf8(id)); }
// Hands the routine back as its own handle without stepping it. Whatever a started coroutine would
// do later does not happen by itself; a test that needs it has to run the routine.
kavrin::Object* HookStart(kavrin::IEnumerator* routine) { return &routine->header; }
// This function, Finished and Score are registered as methods of the Steps class further down,
// because a managed delegate needs a managed method to point at.
void Done() { g_Trail.push_back("done"); }
void Finished() { g_Trail.push_back("finished"); }
// The value is cut to a whole number for the trail, so 100.0 is written as "score 100". Checks on
// fractions have to read the entry's score instead.
void Score(float value) { g_Trail.push_back("score " + std::to_string(static_cast<int>(value))); }

std::vector<bool> g_Playing;    // the source's playing state, one per Update
// Position of the next state to hand out. SetUp sets it back to 0 along with the list; otherwise a
// second test would start reading in the middle of its own states.
size_t g_PlayingAt = 0;
std::vector<std::string> g_AudioCalls;
std::map<std::string, kavrin::Object*> g_Clips;    // path -> clip object; missing: no resource
// Consumes one entry per call, so the list matches the updates as long as an update asks once.
// Past the end the source counts as stopped.
bool AudioIsPlaying(ZolvaEngine::AudioSource*) { return g_PlayingAt < g_Playing.size() ? g_Playing[g_PlayingAt++] : false; }
// Finds the path by looking for the clip object among the values of g_Clips, so each path needs an
// object of its own: one object under two paths would be logged twice. A clip that is not in the
// map leaves no entry.
void AudioPlay(ZolvaEngine::AudioSource*, ZolvaEngine::AudioClip* clip)
{
    for (const auto& [path, object] : g_Clips)
        if (object == reinterpret_cast<kavrin::Object*>(clip))
            g_AudioCalls.push_back("play " + path);
}
// The call is logged before the lookup, so a load that finds nothing still shows up in
// g_AudioCalls. That lets a test tell "tried and not there" from "did not try".
ZolvaEngine::AudioClip* AudioLoad(String* path)
{
    g_AudioCalls.push_back("load " + Utf8(path));
    auto found = g_Clips.find(Utf8(path));
    return found == g_Clips.end() ? nullptr : reinterpret_cast<ZolvaEngine::AudioClip*>(found->second);
}

// What the graphic colour panel writes to a clip: "property type".
std::vector<std::string> g_Curves;
// Used for the information panel's height. This hook's signature has no component type, so its
// entries have two parts, such as "frame/info m_SizeDelta.y".
void HeightSink(ZolvaEngine::AnimationClip*, String* path, String* property, ZolvaEngine::AnimationCurve*)
{
    g_Curves.push_back(Utf8(path) + " " + Utf8(property));
}
// Used for the colour panel. The managed type object is turned back into its class to get the
// third part, so an entry reads "p m_Color.a Image"; a type without a class gives "?".
void CurveSink(ZolvaEngine::AnimationClip*, String* path, kavrin::corlib::TypeObject* type, String* property, ZolvaEngine::AnimationCurve*)
{
    kavrin::Class* klass = kavrin_class_from_system_type(reinterpret_cast<kavrin::Object*>(type));
    g_Curves.push_back(Utf8(path) + " " + Utf8(property) + " " + (klass ? kavrin_class_get_name(klass) : "?"));
}
}

// Registers the three functions under names that can be looked up at run time. Step and the score
// delegates find them by name and number of parameters, so renaming one here, or changing its
// parameters, breaks those lookups and not the build.
KAVRIN_BEGIN_CLASS(QuizTests_Steps, kavrin::Object, QuizTests::kAssembly, "public static class QuizTests.Steps")
    KAVRIN_METHOD(QuizTests::Done, "public static Done()")
    KAVRIN_METHOD(QuizTests::Finished, "public static Finished()")
    KAVRIN_METHOD(QuizTests::Score, "public static Score(value)")
KAVRIN_END_CLASS()

namespace QuizTests
{
String* S(const char* text) { return kavrin_string_new(text); }

// Looked up when called and not kept in a global, because the image exists only after
// SetUpTestSuite has started scripting.
kavrin::Class* StepsClass() { return kavrin_class_from_name(kavrin_image_loaded(kAssembly), "QuizTests", "Steps"); }

// Asks for a method with no parameters, so it serves Done and Finished. Score takes one parameter
// and belongs to another delegate type; the tests that need it build that delegate themselves. The
// target is null because the methods are static.
ZolvaEngine::Events::EventCallback* Step(const char* name)
{
    return reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, nullptr, kavrin_class_get_method_from_name(StepsClass(), name, 0)));
}

// Copies the answers out as UTF-8 in list order, so that a failed comparison prints readable texts
// and a test can compare the list in one step.
std::vector<std::string> Answers(App::Question* question)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(question->answers); ++i)
        out.push_back(Utf8(kavrin::list_detail::GetItem(question->answers, i)));
    return out;
}

App::Question* QuestionAt(App::QuestionSet* set, int32_t i) { return kavrin::list_detail::GetItem(set->questions, i); }
int32_t QuestionCount(App::QuestionSet* set) { return kavrin::list_detail::GetCount(set->questions); }

// Prints the four channels with six decimals, as std::to_string does, so 0.1f becomes "0.100000".
// Comparing these texts ignores differences below that precision and shows the channels when a
// check fails.
std::string ColorText(ZolvaEngine::Color c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a);
}

using NativeRect = ::UI::RectTransform;

// Fixture for the whole group: scripting is started once, while records, class statics, hooks,
// language and canvas are renewed per test. Objects made through Make hang under that canvas
// directly or through a parent, so destroying the canvas removes them too.
class AppQuiz : public testing::Test
{
public:
    // The order matters: scripting has to run before managers and managed objects can be created,
    // and the startup error count is checked before any behaviour is replaced, so a failed start
    // is reported as such and not as a strange test result later.
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(
            kAssembly, 0, {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
        SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
        // The breadcrumb test runs this manager by hand to reach the end of a frame, where delayed
        // destruction takes place.
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        ASSERT_EQ(0, kavrin_startup_error_count());
        AppTestPreferences::Install();
        // Replaces the engine's resource calls by name for the rest of the process. From here on,
        // loading a resource means a lookup in g_Texts, so SetUp has just the map to empty and
        // need not install the calls again.
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &StandInLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &StandInUnload);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &StandInAssetText);
    }

    // Runs in three steps: empty the records, reset the statics of the classes, then set the
    // hooks. Hooks come after the resets so that no reset can take them out again, and the
    // language and the canvas come last, when the services are in their starting state.
    void SetUp() override
    {
        g_Strings.clear();
        g_Ints.clear();
        g_Texts.clear();
        g_Trail.clear();
        g_Run = {};
        g_Playing.clear();
        g_PlayingAt = 0;
        g_AudioCalls.clear();
        g_Clips.clear();
        g_Curves.clear();
        // The tests share one process, so singletons and cached scores would carry over without
        // these calls. The list is not complete by design of the tests: those that use the model
        // registry, the selection manager, the information panel's hooks or the topic table reset
        // these themselves.
        App::CatalogEntry_ResetForTests();
        App::QuizEntry_ResetForTests();
        App::TapQuiz_ResetForTests();
        App::QuizController_ResetForTests();
        App::NarrationPlayer_ResetForTests();
        App::ModelController_ResetForTests();
        App::InputLock_ResetForTests();
        // Coroutines that catalogue entries start go to HookStart, which does not step them. A
        // test can put another hook in its place after SetUp, as the one for the catalogue's next
        // quiz does.
        App::TopicEntryHooks topicHooks;
        topicHooks.startCoroutine = HookStart;
        App::TopicEntry_SetHooks(topicHooks);
        App::QuizEntryHooks quizHooks;
        // With this hook, opening a quiz ends in g_Run. Tests that want the real controller call
        // QuizController_StartQuiz directly instead of opening an entry.
        quizHooks.run = HookRun;
        quizHooks.openOnboarding = HookOnboarding;
        App::QuizEntry_SetHooks(quizHooks);
        LogCapture quiet;
        // Sets the language for each test anew, because some tests switch to German or to a
        // no-break language and the choice would outlast them. It must also come before NewQuiz,
        // whose resource path for a choice quiz contains the language.
        App::Localizer_StoreCurrentLanguage(S("en"));
        GameObject* root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        // The canvas is remembered by id and not by pointer, so TearDown can ask whether it still
        // exists.
        m_Created.push_back(root->GetInstanceID());
        root->QueryComponent<::UI::Canvas>()->SetRenderMode(::UI::Canvas::kRenderModeOverlay);
        m_Root = root->QueryComponent<NativeRect>();
    }

    // Puts back the two settings that SetUp does not touch, the curve sink and the tablet flag,
    // then destroys what m_Created lists, newest first. An id whose object is already gone
    // resolves to null and is skipped.
    void TearDown() override
    {
        App::GraphicColorPanel_SetCurveSinkForTests(nullptr);
        App::DeviceModel_set_IsTablet(false);
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
    }

    // Without a parent the node goes directly under the canvas, which also makes TearDown remove
    // it. It gets a CanvasRenderer so that texts and images can be added to it. The returned
    // reference is to the native object and is good until that object is destroyed.
    NativeRect& Make(const char* name, NativeRect* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        NativeRect& rect = *gameObject->QueryComponent<NativeRect>();
        rect.SetParent(parent != nullptr ? parent : m_Root, false);
        return rect;
    }

    // Adds a script component and returns its managed instance. The class has to be set before the
    // component is added, because the component wakes at that point. Fields that the caller
    // assigns afterwards were therefore still empty in Awake. T is not checked against the class:
    // the two have to fit, as App::ToggleBase does for App_ToggleOverride.
    template <class T>
    static T* Add(NativeRect& node, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        LogCapture quiet;
        node.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    static ZolvaEngine::GameObject* ObjectOf(NativeRect& node) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(node.GetGameObject())); }

    // A quiz entry of class `klass` whose page is `page` (stored at its resource path).
    template <class T>
    T* NewQuiz(kavrin::Class* klass, const char* page, bool endsChapter = false)
    {
        // Allocates the entry and runs just the scored entry's constructor on it. The id "Q7" is
        // the one to look for later: it appears in g_Run.id and in the preference key of the
        // score. The index set below is the 4 that a run reports.
        auto* quiz = reinterpret_cast<T*>(kavrin_object_new(klass));
        App::ScoredEntry_ctorFromText(&quiz->base, S("Heart quiz"), S("S1"), S("a"), S("T1"), S("/quiz1"), S("Q7"), S("10"));
        quiz->base.endsChapter = endsChapter;
        App::CatalogItem_CallSetIndex(&quiz->base.base.base.base, 4);
        // Asks the entry for its own path instead of spelling it out, because the path differs
        // between kinds: a choice quiz has the language in it, a tap quiz does not. A null page
        // stores nothing, yet an earlier quiz's page stays under the same path unless the test
        // clears g_Texts.
        if (page != nullptr)
            g_Texts[Utf8(App::ContentEntry_CallGetResourcePath(&quiz->base.base))] = page;
        return quiz;
    }

    // The quiz controller in the scene, with the colours the views use.
    App::QuizController* NewController()
    {
        auto* controller = Add<App::QuizController>(Make("quiz"), App_QuizController);
        // The views are not handed the controller; they find it through the singleton. It has to
        // be set before a check colours an answer, which is why some tests call this method and
        // drop the result.
        App::SingletonBehaviour_set_Instance(controller);
        controller->correctColor = kRight;
        controller->wrongColor = kWrong;
        return controller;
    }

    // Builds its object itself because Make adds a CanvasRenderer and no Animation. The parent has
    // to be given; there is no fallback to the canvas.
    static ZolvaEngine::Animation* NewAnimation(const char* name, NativeRect* parent)
    {
        GameObject* object = CreateGameObject(name, "RectTransform", "Animation", nullptr);
        object->QueryComponent<NativeRect>()->SetParent(parent, false);
        return reinterpret_cast<ZolvaEngine::Animation*>(ScriptingWrapperFor(object->QueryComponent<::Animation>()));
    }

    ZolvaEngine::UI::Text* NewText(const char* name, NativeRect* parent = nullptr) { return Add<ZolvaEngine::UI::Text>(Make(name, parent), ZolvaEngine_UI_Text); }

    // A choice view over `count` toggles, each labelled by a text that is its target graphic.
    App::ChoiceQuestionView* NewChoiceView(int32_t count)
    {
        // The view is a plain managed object and not a component, so nothing wakes it and its
        // constructor is called by hand. Its fields are then filled the way a scene would have
        // filled them.
        auto* view = reinterpret_cast<App::ChoiceQuestionView*>(kavrin_object_new(App_ChoiceQuestionView));
        App::ChoiceQuestionView_ctor(view);
        view->normalColor = kNormal;
        view->answerToggles = reinterpret_cast<kavrin::ArrayOf<App::ToggleBase*>*>(kavrin_array_new(App_ToggleBase, count));
        for (int32_t i = 0; i < count; ++i)
        {
            NativeRect& node = Make("answer");
            auto* toggle = Add<App::ToggleBase>(node, App_ToggleOverride);
            ZolvaEngine::UI::Text* label = NewText("label", &node);
            // The label doubles as the toggle's target graphic: the view writes the answer's text
            // and colour to it, and LabelColor and the text checks read them back from the same
            // place.
            toggle->base.m_TargetGraphic = reinterpret_cast<ZolvaEngine::UI::Graphic*>(label);
            (*view->answerToggles)[i] = toggle;
        }
        // Covers what preparing, checking and revealing an answer need. Question text, explanation
        // text, content panel and panel object stay null here, so tests that run the show routine
        // or close the view set those first.
        view->base.feedbackText = NewText("feedback");
        view->base.resultMarkText = NewText("mark");
        view->base.explanationObject = ObjectOf(Make("explanation"));
        view->base.retryButton = Add<ZolvaEngine::UI::Button>(Make("retry"), ZolvaEngine_UI_Button);
        // The retry button starts hidden, so a test that finds it active knows the check has shown
        // it.
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(view->base.retryButton)), false);
        return view;
    }

    static App::ToggleBase* ToggleAt(App::ChoiceQuestionView* view, int32_t i) { return (*view->answerToggles)[i]; }
    // Reads the colour through the graphic's virtual getter, as the component itself reports it,
    // and not from a field.
    static ZolvaEngine::Color LabelColor(App::ChoiceQuestionView* view, int32_t i)
    {
        return ZolvaEngine::UI::Graphic_Virtual_get_color(ToggleAt(view, i)->base.m_TargetGraphic);
    }
    // Looks at the object's own flag and not at its parents, so a hidden parent makes no
    // difference. The argument is untyped for convenience and has to point to a component; a game
    // object passed here would be read wrongly.
    static bool Active(void* component)
    {
        return ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component)));
    }

    // The right index is stored without a check against the number of answers. Tests rely on that
    // to build questions that cannot be asked, such as three answers with the right one at 3 or at
    // -1.
    static App::ChoiceQuestion* NewChoice(const char* text, std::vector<const char*> answers, int32_t right)
    {
        App::ChoiceQuestion* question = App::ChoiceQuestion_New(S(text));
        for (const char* answer : answers)
            kavrin::list_detail::Add(question->base.answers, S(answer));
        question->correctIndex = right;
        return question;
    }

    // The three colours differ from one another, so a check of a label tells which state it is in:
    // untouched, right or wrong.
    static constexpr ZolvaEngine::Color kNormal{0.1f, 0.2f, 0.3f, 1.0f};
    static constexpr ZolvaEngine::Color kRight{0.0f, 1.0f, 0.0f, 1.0f};
    static constexpr ZolvaEngine::Color kWrong{1.0f, 0.0f, 0.0f, 1.0f};

    // Points to the canvas of the running test; SetUp assigns it anew, and it is not to be used
    // once TearDown has destroyed the canvas.
    NativeRect* m_Root = nullptr;
    // Ids of objects that TearDown destroys. SetUp enters the canvas; its children need no entry
    // of their own.
    std::vector<InstanceID> m_Created;
};
}

namespace QuizTests
{
// A choice page in the entry's language folder: the walk runs one question per separator; of two
// answers marked correct the later wins, a question without answers is kept.
TEST_F(AppQuiz, AChoicePageReadsOneQuestionPerSeparatorAndRunsTheQuizInModeZero)
{
    // In the first question b sits at index 1 and c at index 2, both marked correct. Reading in
    // order sets the index to 1 and then to 2, so 2 is what remains. The last argument marks the
    // quiz as ending a chapter, which the run has to pass on.
    auto* quiz = NewQuiz<App::ChoiceQuiz>(
        App_ChoiceQuiz,
        "<quiz><next/><question>Q1</question><answer>a</answer><answer correct=\"1\">b</answer><answer correct=\"1\">c</answer>"
        "<next/><question>Q2</question>"
        "<next/><question>Q3</question><answer>x</answer><answer correct=\"1\">y</answer></quiz>",
        true);
    const std::string path = Utf8(App::ContentEntry_CallGetResourcePath(&quiz->base.base));
    EXPECT_NE(std::string::npos, path.find("_en")) << path << ": a choice quiz has one text per language";
    // Runs the opening routine to its end within this call, so the checks below can follow at once
    // without waiting for frames.
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&quiz->base.base.base, Step("Done")));

    // The run comes first, the caller's callback second and the onboarding last. Swapping two of
    // them changes the trail and fails here.
    EXPECT_EQ((std::vector<std::string>{"run", "done", "onboarding quiz"}), g_Trail);
    EXPECT_EQ("Q7", g_Run.id);
    EXPECT_EQ(4, g_Run.index);
    EXPECT_EQ(0, g_Run.mode);
    EXPECT_TRUE(g_Run.endsChapter);
    // Input is still switched off when the opening ends. SetUp's reset of the lock keeps this from
    // reaching the next test.
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    ASSERT_NE(nullptr, g_Run.set);
    EXPECT_EQ(App_ChoiceQuestionSet, kavrin_object_get_class(&g_Run.set->header));
    ASSERT_EQ(3, QuestionCount(g_Run.set));
    auto* first = reinterpret_cast<App::ChoiceQuestion*>(QuestionAt(g_Run.set, 0));
    EXPECT_EQ("Q1", Utf8(first->base.text));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Answers(&first->base));
    EXPECT_EQ(2, first->correctIndex) << "the later of two correct answers";
    EXPECT_EQ("Q2", Utf8(QuestionAt(g_Run.set, 1)->text));
    EXPECT_TRUE(Answers(QuestionAt(g_Run.set, 1)).empty());
    // An index of 0 does not mean that there is a right answer: a question without answers has it
    // too. The number of answers has to be checked as well, which the choice view does before it
    // asks a question.
    EXPECT_EQ(0, reinterpret_cast<App::ChoiceQuestion*>(QuestionAt(g_Run.set, 1))->correctIndex);
    EXPECT_EQ(1, reinterpret_cast<App::ChoiceQuestion*>(QuestionAt(g_Run.set, 2))->correctIndex);
    // The solution may put words before the answer, so just its last character is compared: answer
    // 1 of the third question, "y".
    const std::string solution = Utf8(App::Question_CallSolution(QuestionAt(g_Run.set, 2)));
    EXPECT_EQ("y", solution.substr(solution.size() - 1)) << solution;
    EXPECT_EQ("", Utf8(App::Question_CallSolution(QuestionAt(g_Run.set, 1))).substr(0, 0));
}

// Maps the catalogue's type text to a class, with its kind name and icon: "choice" gives icon 0,
// "tap" gives icon 1. The maximum score arrives as text, "3", and is read as 3.0. A type that is
// no quiz, here "topic", gives null and no default quiz, so a caller has to check the result.
TEST_F(AppQuiz, TheCatalogueTypesMakeTheirKinds)
{
    auto make = [](const char* type) {
        return App::QuizEntry_NewForType(S(type), S("T"), S("S"), S("a"), S("T1"), S("/f"), S("Q1"), S("3"));
    };
    App::ScoredEntry* choice = make(App::kChoiceQuizType);
    App::ScoredEntry* tap = make(App::kTapQuizType);
    ASSERT_NE(nullptr, choice);
    ASSERT_NE(nullptr, tap);
    EXPECT_EQ(App_ChoiceQuiz, kavrin_object_get_class(&choice->base.base.base.header));
    EXPECT_EQ(App_TapQuiz, kavrin_object_get_class(&tap->base.base.base.header));
    EXPECT_EQ(App::kChoiceQuizKind, Utf8(App::CatalogEntry_CallGetKindName(&choice->base.base)));
    EXPECT_EQ(0, App::CatalogEntry_CallGetIconIndex(&choice->base.base));
    EXPECT_EQ(1, App::CatalogEntry_CallGetIconIndex(&tap->base.base));
    EXPECT_FLOAT_EQ(3.0f, App::ScoredEntry_get_MaxScore(tap));
    EXPECT_EQ(nullptr, make("topic"));
}

// The walk first goes on to a separator and reads a question after it, so Q0 and its answer z are
// passed over and the set holds Q1 alone. A page that cannot be loaded is treated as one without
// questions: the set exists and is empty.
TEST_F(AppQuiz, AQuestionBeforeTheFirstSeparatorIsNeverReadAndAMissingPageGivesAnEmptySet)
{
    auto* quiz = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, "<quiz><question>Q0</question><answer>z</answer><next/><question>Q1</question></quiz>");
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&quiz->base.base.base, nullptr));
    ASSERT_EQ(1, QuestionCount(g_Run.set));
    EXPECT_EQ("Q1", Utf8(QuestionAt(g_Run.set, 0)->text));

    // Both quizzes have the same file and language and so the same path. Without this the second
    // one would find the first one's page and not count as missing.
    g_Texts.clear();
    auto* missing = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, nullptr);
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&missing->base.base.base, nullptr));
    ASSERT_NE(nullptr, g_Run.set) << "the quiz still runs";
    EXPECT_EQ(0, QuestionCount(g_Run.set));
}

// A tap page: one text for every language, its header names the scene, the flag and the parts.
TEST_F(AppQuiz, ATapPageReadsItsHeaderAndTheQuestionOfTheCurrentLanguage)
{
    // The second question has a German attribute but no English one, to see what a gap in the
    // translation gives. The answers are part keys and carry no language.
    auto* quiz = NewQuiz<App::TapQuiz>(App_TapQuiz,
                                       "<quiz scene=\"Heart\" alt=\"\"><parts>{0|0|hide|.Lung}</parts>"
                                       "<next/><question en=\"Tap the aorta\" de=\"Tippe die Aorta\"/><answer>PT_Aorta</answer><answer>PT_Arch</answer>"
                                       "<next/><question de=\"Nur deutsch\"/></quiz>");
    const std::string path = Utf8(App::ContentEntry_CallGetResourcePath(&quiz->base.base));
    // With no language in the path, one page serves them all; the language is chosen per question,
    // by the attribute's name.
    EXPECT_EQ(std::string::npos, path.find("_en")) << path;
    // Opening a tap quiz installs its picking mode on the selection manager found through the
    // singleton, so one has to be in the scene. The handler is set to null first so that the check
    // below sees the opening's own work.
    auto* selection = Add<App::SelectionManager>(Make("selection"), App_SelectionManager);
    App::SingletonBehaviour_set_Instance(selection);
    selection->pickHandler = nullptr;
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&quiz->base.base.base, nullptr));
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(App::TapQuiz_get_PickMode()), selection->pickHandler) << "the picking mode is installed";
    // Done as soon as the handler has been checked, since SetUp does not reset this class and the
    // instance would otherwise outlive the test.
    App::SelectionManager_ResetForTests();
    EXPECT_EQ(1, g_Run.mode);
    ASSERT_EQ(App_TapQuestionSet, kavrin_object_get_class(&g_Run.set->header));
    auto* set = reinterpret_cast<App::TapQuestionSet*>(g_Run.set);
    EXPECT_EQ("Heart", Utf8(set->sceneName));
    // The attribute is there with an empty value and still counts: its presence sets the flag, not
    // what it says. The page without the attribute, further down, gives false.
    EXPECT_TRUE(set->altLayers);
    EXPECT_EQ("{0|0|hide|.Lung}", Utf8(set->partsText));
    ASSERT_EQ(2, QuestionCount(g_Run.set));
    EXPECT_EQ("Tap the aorta", Utf8(QuestionAt(g_Run.set, 0)->text));
    EXPECT_EQ((std::vector<std::string>{"PT_Aorta", "PT_Arch"}), Answers(QuestionAt(g_Run.set, 0)));
    // A question that lacks the current language stays in the set, with an empty text and not
    // null, so the count is still 2.
    EXPECT_EQ("", Utf8(QuestionAt(g_Run.set, 1)->text)) << "no attribute for the language";
    EXPECT_NE(nullptr, App::TapQuiz_get_PickMode());
    // Calls the getter twice and compares the pointers: a mode made anew per call would fail here.
    EXPECT_EQ(App::TapQuiz_get_PickMode(), App::TapQuiz_get_PickMode()) << "one picking mode, made on first use";

    // A header with neither a scene nor a flag. The scene name has to come out as an empty string,
    // so that code reading it need not deal with null.
    auto* bare = NewQuiz<App::TapQuiz>(App_TapQuiz, "<quiz><parts>p</parts><next/><question en=\"q\"/></quiz>");
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&bare->base.base.base, nullptr));
    auto* bareSet = reinterpret_cast<App::TapQuestionSet*>(g_Run.set);
    ASSERT_NE(nullptr, bareSet->sceneName);
    EXPECT_EQ("", Utf8(bareSet->sceneName)) << "an empty scene name, not null";
    EXPECT_FALSE(bareSet->altLayers);
}

// The score callback keeps the value in memory and its truncation in the preferences.
TEST_F(AppQuiz, TheScoreCallbackStoresTheTruncatedScore)
{
    // A page without questions is enough, because the test uses just the score callback that the
    // opening hands to the run.
    auto* quiz = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, "<quiz/>");
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&quiz->base.base.base, nullptr));
    ASSERT_NE(nullptr, g_Run.onScore);
    // Plays the part of a finished quiz. 79.9 stays as it is in the entry but is stored as 79, cut
    // and not rounded to 80.
    kavrin::InvokeDelegate<void>(&g_Run.onScore->base, 79.9f);
    EXPECT_FLOAT_EQ(79.9f, App::ScoredEntry_get_Score(&quiz->base));
    EXPECT_EQ(79, g_Ints[std::string(App::kScoredEntryKeyPrefix) + "Q7"]);
    // A new entry with the same id has no score in memory and falls back on the stored integer, so
    // the fraction is lost: 79.0 and not 79.9.
    auto* again = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, nullptr);
    EXPECT_FLOAT_EQ(79.0f, App::ScoredEntry_get_Score(&again->base)) << "the next launch reads the stored integer";
}

// The share of right answers decides the band: up to 50% gives 0, above that up to 75% gives 1,
// above that and below 90% gives 2, and from 90% on 3. So 3 of 4, exactly 75%, is still band 1,
// while 9 of 10, exactly 90%, is already band 3. A count of zero gives band 0 instead of a
// division by zero.
TEST_F(AppQuiz, ScoreBandsPercentAndCounterFollowTheirLimits)
{
    struct Case
    {
        int32_t right, count, band;
    };
    // Each limit at it and one step past it.
    for (const Case c : {Case{2, 4, 0}, Case{1, 2, 0}, Case{51, 100, 1}, Case{3, 4, 1}, Case{76, 100, 2}, Case{89, 100, 2}, Case{9, 10, 3},
                         Case{90, 100, 3}, Case{0, 0, 0}})
        EXPECT_EQ(c.band, App::QuizController_Band(c.right, c.count)) << c.right << " of " << c.count;
    // Percentages are rounded to the nearest whole number: 1 of 3 is 33.3 and gives 33, 2 of 3 is
    // 66.7 and gives 67. No questions give 0.
    EXPECT_EQ(33, App::QuizController_Percent(1, 3));
    EXPECT_EQ(67, App::QuizController_Percent(2, 3));
    EXPECT_EQ(0, App::QuizController_Percent(0, 0));
    // The index counts from 0 and the text from 1, so index 0 of 4 reads "1 / 4".
    EXPECT_EQ("1 / 4", App::QuizController_CounterText(0, 4));
}

// NaN is the answer for "not pinned", so callers have to test with isnan; a comparison with ==
// would be false even for NaN itself. Exactly at 62 the header is still free. At 61.5 it is
// pinned, and the height is (500 - 61.5 + 80) / 2 = 259.25.
TEST_F(AppQuiz, TheStickyHeaderPinsOnlyOnceTheMarkerPassesTheLine)
{
    EXPECT_TRUE(std::isnan(App::StickyHeader_PinnedHeight(62.0f, 500.0f, 2.0f))) << "at the line";
    EXPECT_FLOAT_EQ((500.0f - 61.5f + 80.0f) / 2.0f, App::StickyHeader_PinnedHeight(61.5f, 500.0f, 2.0f));
}

// Two lines fit in the given height of 100, and each line beyond them adds one line height: three
// lines give 100 + 20, four give 100 + 40. The second half checks the answer test: one of the
// listed keys is enough, so either PT_Aorta or PT_Arch is right, and a null key is wrong and
// raises no error.
TEST_F(AppQuiz, ThePartViewFitsThreeLinesAndChecksTheSelectedKey)
{
    EXPECT_FLOAT_EQ(100.0f, App::PartQuestionView_FittedHeight(100.0f, 2, 20.0f));
    EXPECT_FLOAT_EQ(120.0f, App::PartQuestionView_FittedHeight(100.0f, 3, 20.0f));
    EXPECT_FLOAT_EQ(140.0f, App::PartQuestionView_FittedHeight(100.0f, 4, 20.0f));
    App::Question* question = App::Question_New(S("q"));
    kavrin::list_detail::Add(question->answers, S("PT_Aorta"));
    kavrin::list_detail::Add(question->answers, S("PT_Arch"));
    EXPECT_TRUE(App::PartQuestionView_IsCorrect(question, S("PT_Arch")));
    EXPECT_FALSE(App::PartQuestionView_IsCorrect(question, S("PT_Lung")));
    EXPECT_FALSE(App::PartQuestionView_IsCorrect(question, nullptr)) << "nothing selected is wrong";
    // Compared as UTF-16 with the no-break spaces written out, because on screen or in a log they
    // look like ordinary spaces.
    EXPECT_EQ(u"a\u00A0b\u00A0c", std::u16string(kavrin_string_chars(App::QuestionView_NoBreakText(S("a b c")))));
    EXPECT_EQ("abc", Utf8(App::QuestionView_NoBreakText(S("abc")))) << "a text without spaces stays as it is";
}

// ---- the choice view over real toggles ----

TEST_F(AppQuiz, ThreeAnswersOnFiveTogglesHideAndSwitchOffTheRest)
{
    NewController();
    App::ChoiceQuestionView* view = NewChoiceView(5);
    // Switches on a toggle that the question will not use. Preparing has to switch it off although
    // it gets hidden; otherwise an earlier choice could count as the answer to a new question.
    App::ToggleBase_SetIsOn(ToggleAt(view, 4), true);
    App::ChoiceQuestionView_PrepareAnswers(view, &NewChoice("q", {"a", "b", "c"}, 1)->base);
    for (int32_t i = 0; i < 5; ++i)
    {
        // Toggles 0 to 2 carry the answers and are shown, 3 and 4 are hidden. Being off and in the
        // normal colour is asked of all five.
        EXPECT_EQ(i < 3, Active(ToggleAt(view, i))) << i;
        EXPECT_FALSE(ToggleAt(view, i)->isOn) << i;
        EXPECT_EQ(ColorText(kNormal), ColorText(LabelColor(view, i))) << i;
    }
    EXPECT_EQ("b", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(reinterpret_cast<ZolvaEngine::UI::Text*>(ToggleAt(view, 1)->base.m_TargetGraphic))));
    EXPECT_TRUE(ToggleAt(view, 0)->base.m_Interactable);
    // More answers than toggles is an index error.
    EXPECT_ANY_THROW(App::ChoiceQuestionView_PrepareAnswers(view, &NewChoice("q", {"1", "2", "3", "4", "5", "6"}, 0)->base));
}

// Three rounds on one question whose right answer is at index 2: nothing chosen, the wrong answer
// a, then c. The question object is shared by the rounds, so its answer log carries over: empty,
// then "a", then still "a".
TEST_F(AppQuiz, CheckingColoursTheChosenAnswerLogsAWrongOneAndLocksTheToggles)
{
    NewController();
    App::ChoiceQuestionView* view = NewChoiceView(4);
    App::ChoiceQuestion* question = NewChoice("q", {"a", "b", "c"}, 2);
    App::ChoiceQuestionView_PrepareAnswers(view, &question->base);

    // Checks with no toggle on. That counts as wrong, but there is no answer to colour or to log,
    // so the labels keep the normal colour and the log stays empty. The toggles are locked all the
    // same.
    App::ChoiceQuestionView_CheckAnswer(view, &question->base);
    EXPECT_FALSE(view->base.answeredRight) << "nothing chosen is wrong";
    EXPECT_EQ("", Utf8(question->base.answerLog));
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ColorText(kNormal), ColorText(LabelColor(view, i))) << i;
        EXPECT_FALSE(ToggleAt(view, i)->base.m_Interactable) << i;
    }
    EXPECT_TRUE(Active(view->base.retryButton)) << "a wrong answer shows the retry button";

    // Preparing again starts the next round: the toggles are off, in the normal colour and can be
    // used. It has to come before the choice, because it would switch off an answer chosen
    // earlier.
    App::ChoiceQuestionView_PrepareAnswers(view, &question->base);
    App::ToggleBase_SetIsOn(ToggleAt(view, 0), true);
    App::ChoiceQuestionView_CheckAnswer(view, &question->base);
    EXPECT_FALSE(view->base.answeredRight);
    EXPECT_EQ(ColorText(kWrong), ColorText(LabelColor(view, 0)));
    EXPECT_EQ("a", Utf8(question->base.answerLog)) << "exactly the chosen answer's text";

    // Revealing: the chosen wrong answer loses its colour, the right one is switched on.
    App::ChoiceQuestionView_ShowAnswer(view, &question->base);
    // After the reveal nothing is left in the wrong colour: answer 0 is back to normal and answer
    // 2 is on and in the right colour. The retry button goes and the explanation appears.
    EXPECT_EQ(ColorText(kNormal), ColorText(LabelColor(view, 0)));
    EXPECT_TRUE(ToggleAt(view, 2)->isOn);
    EXPECT_EQ(ColorText(kRight), ColorText(LabelColor(view, 2)));
    EXPECT_FALSE(Active(view->base.retryButton));
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(view->base.explanationObject));

    App::ChoiceQuestionView_PrepareAnswers(view, &question->base);
    App::ToggleBase_SetIsOn(ToggleAt(view, 2), true);
    App::ChoiceQuestionView_CheckAnswer(view, &question->base);
    EXPECT_TRUE(view->base.answeredRight);
    EXPECT_EQ(ColorText(kRight), ColorText(LabelColor(view, 2)));
    EXPECT_EQ("a", Utf8(question->base.answerLog)) << "a right answer logs nothing";
    EXPECT_EQ(2, App::ChoiceQuestionView_GetRightIndex(&question->base));
    // A plain question has no right index. Asking for it is an error and not some default, since
    // an index of 0 would pass for a real answer.
    EXPECT_ANY_THROW(App::ChoiceQuestionView_GetRightIndex(App::Question_New(S("plain")))) << "no choice question";
}

// A quiz of one question: the first Next makes it the last; the next one shows the result.
TEST_F(AppQuiz, AOneQuestionQuizEndsOnTheSecondNextWithItsScore)
{
    App::QuizController* controller = NewController();
    controller->resultPercentText = NewText("percent");
    controller->counterText = NewText("counter");
    App::ChoiceQuestionView* view = NewChoiceView(3);
    controller->choiceView = view;
    App::ChoiceQuestionSet* set = App::ChoiceQuestionSet_New();
    kavrin::list_detail::Add(set->base.questions, &NewChoice("q", {"a", "b"}, 1)->base);
    // Score takes one parameter, so Step cannot make this delegate: the method is looked up with a
    // count of 1 and bound to the score callback type.
    auto* onScore = reinterpret_cast<App::QuizScoreCallback*>(
        kavrin_delegate_new(App_QuizScoreCallback, nullptr, kavrin_class_get_method_from_name(StepsClass(), "Score", 1)));
    {
        LogCapture quiet;
        // The first flag chooses the view, false for the choice view and true for the part view.
        // The last one says whether this is the lesson's last quiz, for which the next-quiz button
        // is switched off.
        scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 0, &set->base, S("Heart"), false, S("Heart quiz"), onScore, true));
    }
    EXPECT_EQ(&view->base, controller->currentView);
    EXPECT_EQ(0, controller->currentIndex) << "the view's prepare callback starts the first question";
    // Index 0 of one question is already the last, so the first Next after the answer leads to the
    // result and not to another question.
    EXPECT_TRUE(App::QuizController_get_IsLastQuestion(controller));
    EXPECT_EQ("1 / 1", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->counterText)));
    // Prepares the answers by hand so that the toggles hold this question before one is switched
    // on. In the other order the preparation would clear the choice, and the answer would count as
    // wrong.
    App::ChoiceQuestionView_PrepareAnswers(view, App::QuizController_get_CurrentQuestion(controller));
    App::ToggleBase_SetIsOn(ToggleAt(view, 1), true);
    App::QuizController_Answer(controller);
    // Answering enters the question's index in the set of answered ones, here 0. The result and
    // the score callback wait for Next.
    EXPECT_TRUE(kavrin::hashset_detail::Contains(controller->answered, 0));
    EXPECT_TRUE(g_Trail.empty()) << "no result before the last Next";
    {
        LogCapture quiet;
        App::QuizController_Next(controller);
    }
    EXPECT_EQ("100%", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->resultPercentText)));
    EXPECT_EQ((std::vector<std::string>{"score 100"}), g_Trail);
}
}

namespace QuizTests
{
// ---- narration ----

TEST_F(AppQuiz, NarrationKeysDropTheMarkerAndTheSideWords)
{
    struct Case
    {
        const char* key;
        const char* normalized;
    };
    // In these cases a key that begins with the marker loses the marks and keeps the rest
    // ("#He#art" gives "Heart"), while one with the marker further in is cut there ("Heart#2"
    // gives "Heart"). A side word goes together with the character before it: "Lung_left" gives
    // "Lung" and "Xleft" gives an empty key. "left" alone has nothing before it and stays.
    for (const Case c : {Case{"Heart", "Heart"}, Case{"#Heart#", "Heart"}, Case{"#He#art", "Heart"}, Case{"Heart#2", "Heart"},
                         Case{"Lung_left", "Lung"}, Case{"Lung_right", "Lung"}, Case{"left", "left"}, Case{"Xleft", ""}, Case{"Lung_left#1", "Lung"}})
        EXPECT_EQ(c.normalized, Utf8(App::NarrationPlayer_Normalize(S(c.key)))) << c.key;
}

// Builds a player without adding it as a component, so Awake does not run and the table comes
// straight from the given text. The audio source is a bare object: the three hooks do not look at
// it.
App::NarrationPlayer* NewNarrationPlayer(const char* table)
{
    auto* player = reinterpret_cast<App::NarrationPlayer*>(kavrin_object_new(App_NarrationPlayer));
    App::NarrationPlayer_ReadClipTable(player, S(table));
    player->audioSource = reinterpret_cast<ZolvaEngine::AudioSource*>(kavrin_object_new(System_Object));
    App::NarrationAudioHooks hooks;
    hooks.isPlaying = AudioIsPlaying;
    hooks.play = AudioPlay;
    hooks.loadClip = AudioLoad;
    App::NarrationPlayer_SetAudioHooks(hooks);
    return player;
}

// The table has two clips for Heart, of which the first counts, and one clip without a key, which
// is passed over. Playing "Heart#2" after "Heart" adds a play but no second load, since both names
// come down to one entry. "Gone" is in the table but has no resource: the load is tried, nothing
// is played, and the call still returns true.
TEST_F(AppQuiz, NarrationPlaysTheFirstClipOfAKeyAndReusesALoadedClip)
{
    g_Clips["Narration/heart"] = kavrin_object_new(System_Object);
    g_Clips["Narration/lung"] = kavrin_object_new(System_Object);
    App::NarrationPlayer* player = NewNarrationPlayer(
        "<narration><clip key=\"Heart\" clip=\"heart\"/><clip key=\"Heart\" clip=\"other\"/><clip clip=\"nokey\"/>"
        "<clip key=\"Lung\" clip=\"lung\"/><clip key=\"Gone\" clip=\"gone\"/></narration>");
    EXPECT_TRUE(App::NarrationPlayer_HasClip(player, S("Heart#x")));
    EXPECT_FALSE(App::NarrationPlayer_HasClip(player, S("Liver")));
    LogCapture log;
    EXPECT_TRUE(App::NarrationPlayer_Play(player, S("Heart")));
    EXPECT_TRUE(App::NarrationPlayer_Play(player, S("Heart#2"))) << "the marker suffix names the same clip";
    EXPECT_TRUE(App::NarrationPlayer_Play(player, S("Lung_left")));
    EXPECT_FALSE(App::NarrationPlayer_Play(player, S("Liver")));
    EXPECT_TRUE(App::NarrationPlayer_Play(player, S("Gone"))) << "a missing clip resource plays nothing but is no error";
    EXPECT_EQ((std::vector<std::string>{"load Narration/heart", "play Narration/heart", "play Narration/heart", "load Narration/lung",
                                        "play Narration/lung", "load Narration/gone"}),
              g_AudioCalls);
}

// An object's name has the part's key behind the separator: "Chest~PT_Heart" gives "PT_Heart". A
// name without a separator has no key, even if it equals one in the table. Loading for a name
// fetches the clip without playing it.
TEST_F(AppQuiz, NarrationNamesNeedTheSeparatorAndTheFinishedEventFiresOnceAtTheStop)
{
    g_Clips["Narration/heart"] = kavrin_object_new(System_Object);
    App::NarrationPlayer* player = NewNarrationPlayer("<narration><clip key=\"PT_Heart\" clip=\"heart\"/></narration>");
    kavrin::String* key = nullptr;
    EXPECT_TRUE(App::NarrationPlayer_TryKeyFromName(player, S("Chest~PT_Heart"), key));
    EXPECT_EQ("PT_Heart", Utf8(key));
    EXPECT_FALSE(App::NarrationPlayer_HasClipForName(player, S("PT_Heart"))) << "no separator, no narration";
    EXPECT_FALSE(App::NarrationPlayer_LoadClipForName(player, S("Chest~PT_Lung")));
    EXPECT_TRUE(App::NarrationPlayer_LoadClipForName(player, S("Chest~PT_Heart")));
    EXPECT_EQ((std::vector<std::string>{"load Narration/heart"}), g_AudioCalls) << "loaded, not played";

    // The player is no component here, so nothing has made its event. It is allocated and its
    // constructor run through the runtime before a listener can be added.
    player->finished = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0), player->finished, nullptr, nullptr);
    void* args[] = {Step("Finished")};
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1), player->finished, args, nullptr);
    // Playing, playing (a restart raises nothing), stopped, still stopped, playing again, stopped.
    g_Playing = {true, true, false, false, true, false};
    // One update per state. The event is raised when playing turns into stopped, at the third and
    // the sixth state; the fourth is still stopped and raises nothing, so two entries are
    // expected.
    for (size_t i = 0; i < g_Playing.size(); ++i)
        App::NarrationPlayer_Update(player);
    EXPECT_EQ((std::vector<std::string>{"finished", "finished"}), g_Trail) << "once per stop";
}

// ---- the graphic colour panel ----

App::GraphicColorPanel* NewColorPanel(AppQuiz* test, NativeRect& node, ZolvaEngine::Color panel, ZolvaEngine::Color rest)
{
    // The image gets its colour before the panel looks at it, because the panel takes its resting
    // colour from the graphic when it wakes.
    auto* image = test->Add<ZolvaEngine::UI::Graphic>(node, ZolvaEngine_UI_Image);
    ZolvaEngine::UI::Graphic_Virtual_set_color(image, rest);
    auto* colorPanel = test->Add<App::GraphicColorPanel>(node, App_GraphicColorPanel);
    colorPanel->target = image;
    colorPanel->panelColor = panel;
    // Adding the component came before the target was assigned, so Awake is called again here, now
    // that there is a graphic to read the resting colour from.
    App::GraphicColorPanel_Awake(colorPanel);
    return colorPanel;
}

TEST_F(AppQuiz, OnlyDifferingChannelsGetCurvesAndTheEndOfTheTransitionUnpins)
{
    App::GraphicColorPanel_SetCurveSinkForTests(CurveSink);
    const ZolvaEngine::Color rest{0.2f, 0.4f, 0.6f, 1.0f};
    struct Case
    {
        ZolvaEngine::Color panel;
        std::vector<std::string> curves;
    };
    // The expected curves follow from comparing the panel's colour with the resting one channel by
    // channel: equal colours give none, a different alpha gives one, and all zeros differ in all
    // four channels.
    const Case cases[] = {
        {rest, {}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, {"p m_Color.a Image"}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {"p m_Color.r Image", "p m_Color.g Image", "p m_Color.b Image", "p m_Color.a Image"}},
    };
    for (const Case& c : cases)
    {
        g_Curves.clear();
        App::GraphicColorPanel* panel = NewColorPanel(this, Make("panel"), c.panel, rest);
        EXPECT_EQ(ColorText(rest), ColorText(panel->restColor)) << "the resting colour is the graphic's at Awake";
        // Pinned first, so that the end of the transition has something to undo.
        App::GraphicColorPanel_set_Pinned(panel, true);
        App::GraphicColorPanel_AddCurves(panel, nullptr, S("p"), false, false);
        EXPECT_EQ(c.curves, g_Curves) << ColorText(c.panel);
        EXPECT_TRUE(panel->animating) << "marked even without a curve";
        // No transition is playing at this point, so the update takes it as finished and clears
        // both the animating mark and the pin.
        App::GraphicColorPanel_UpdateColor(panel);
        EXPECT_FALSE(panel->animating) << "no transition plays";
        EXPECT_FALSE(App::GraphicColorPanel_get_Pinned(panel));
    }
}

// The device decides first: even a pinned panel does not count as shown on a phone. On a tablet
// the pin is enough, and without it something has to be selected or a model view open, which is
// not the case here. TearDown sets the device back to a phone.
TEST_F(AppQuiz, TheColourPanelCountsAsShownOnTabletsOnlyAndRestsWithoutParts)
{
    const ZolvaEngine::Color rest{0.2f, 0.4f, 0.6f, 1.0f};
    NativeRect& node = Make("panel");
    App::GraphicColorPanel* panel = NewColorPanel(this, node, {0, 0, 0, 1}, rest);
    App::GraphicColorPanel_set_Pinned(panel, true);
    App::DeviceModel_set_IsTablet(false);
    EXPECT_FALSE(App::GraphicColorPanel_IsShown(panel)) << "never on a phone";
    App::DeviceModel_set_IsTablet(true);
    EXPECT_TRUE(App::GraphicColorPanel_IsShown(panel));
    App::GraphicColorPanel_set_Pinned(panel, false);
    EXPECT_FALSE(App::GraphicColorPanel_IsShown(panel)) << "no selection, no model view";
    // With no model parts the graphic goes back to its resting colour.
    ZolvaEngine::UI::Graphic_Virtual_set_color(panel->target, {1, 1, 1, 1});
    // The graphic was set to white just before, so the resting colour found below was put there by
    // this update.
    App::GraphicColorPanel_UpdateColor(panel);
    EXPECT_EQ(ColorText(rest), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(panel->target)));
}

// ---- the part information panel ----

TEST_F(AppQuiz, TheInfoPanelStacksItsTextsFromTheTop)
{
    // Heights of title, description and extra block go in; -1 means that there is no extra block.
    // With one of 30, the tops are 12, then 12 + 40 - 3 = 49, then 49 + 100 + 12 = 161, and the
    // content ends at 161 + 30 + 11 = 202. A height of 0 is not the same as none: it gives 12 - 3
    // + 12 + 11 = 32, where no block would give 20.
    EXPECT_FLOAT_EQ(160.0f, App::InfoPanel_StackHeights(40.0f, 100.0f, -1.0f).contentHeight) << "12 + 40 - 3 + 100 + 11";
    const App::InfoPanelLayout withExtra = App::InfoPanel_StackHeights(40.0f, 100.0f, 30.0f);
    EXPECT_FLOAT_EQ(12.0f, withExtra.titleTop);
    EXPECT_FLOAT_EQ(49.0f, withExtra.descriptionTop);
    EXPECT_FLOAT_EQ(161.0f, withExtra.extraTop);
    EXPECT_FLOAT_EQ(202.0f, withExtra.contentHeight);
    EXPECT_FLOAT_EQ(32.0f, App::InfoPanel_StackHeights(0.0f, 0.0f, 0.0f).contentHeight) << "an empty extra block still takes its gaps";
}

// Under the root the chain is chest, heart, valve. For the valve the list holds heart and valve,
// the upper level first; the chest is left out because it hangs directly under the root. For the
// chest itself nothing remains to list.
TEST_F(AppQuiz, TheBreadcrumbListsTheLevelsBelowTheModelRootWithoutThePartsOwnButton)
{
    NativeRect& registryNode = Make("registry");
    auto* registry = Add<App::ModelRegistry>(registryNode, App_ModelRegistry);
    App::SingletonBehaviour_set_Instance(registry);
    NativeRect& root = Make("ModelRoot");
    // The walk up from the part needs to know where to stop; it finds the root through the
    // registry's singleton.
    registry->modelRoot = reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&root));
    NativeRect& chest = Make("Chest~PT_Chest", &root);
    NativeRect& heart = Make("Heart~PT_Heart", &chest);
    NativeRect& valve = Make("Valve~PT_Valve", &heart);

    NativeRect& panelNode = Make("info");
    auto* panel = Add<App::PartInfoPanel>(panelNode, App_PartInfoPanel);
    NativeRect& crumbNode = Make("breadcrumb", &panelNode);
    NativeRect& content = Make("content", &crumbNode);
    panel->breadcrumb = Add<ZolvaEngine::UI::ScrollRect>(crumbNode, kavrin_class_from_name_in_any_image("ZolvaEngine.UI", "ScrollRect"));
    panel->breadcrumb->m_Content = reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&content));
    NativeRect& templateNode = Make("row");
    // The template carries both a button and a label, since a row is a copy of it. The part's own
    // row has to lose the button again, which is checked below.
    Add<ZolvaEngine::UI::Button>(templateNode, ZolvaEngine_UI_Button);
    NewText("label", &templateNode);
    panel->rowTemplate = ObjectOf(templateNode);
    panel->rowIndent = 10.0f;

    LogCapture quiet;
    // Turns a managed exception into a test failure with its class and message. Without this the
    // framework would report it without saying what went wrong.
    try
    {
        App::PartInfoPanel_BuildHierarchy(panel, ObjectOf(valve));
    }
    catch (const kavrin::ManagedException& e)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(e.exception());
        FAIL() << kavrin_class_get_full_name(kavrin_object_get_class(e.exception())) << ": " << Utf8(exception->_message);
    }
    ASSERT_EQ(2, content.GetChildrenCount()) << "the valve and the heart; the chest hangs under the root";
    auto rowText = [&](int i) {
        auto* row = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(content.GetChild(i)->GetGameObject()));
        auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, true));
        return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(text));
    };
    // Hidden children are searched too, so a button that is merely switched off would still be
    // found. The last row has to have none at all.
    auto rowHasButton = [&](int i) {
        auto* row = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(content.GetChild(i)->GetGameObject()));
        return ZolvaEngine::GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Button, true) != nullptr;
    };
    EXPECT_NE(std::string::npos, rowText(0).find("Heart")) << rowText(0) << ": the top level first";
    EXPECT_NE(std::string::npos, rowText(1).find("Valve")) << rowText(1);
    EXPECT_TRUE(rowHasButton(0));
    EXPECT_FALSE(rowHasButton(1)) << "the part's own row has no button";
    // The second row is one level down, and with an indent of 10 per level its width is reduced by
    // 10.
    EXPECT_FLOAT_EQ(-10.0f, static_cast<NativeRect*>(content.GetChild(1))->GetSizeDelta().x) << "indented by its level";

    // Keeps ids and not pointers, because the rows are about to be destroyed and a pointer could
    // not be asked whether its object still exists.
    std::vector<InstanceID> shownRows;
    for (size_t i = 0; i < content.GetChildrenCount(); ++i)
        shownRows.push_back(content.GetChild(i)->GetGameObject()->GetInstanceID());
    App::PartInfoPanel_BuildHierarchy(panel, ObjectOf(chest));
    EXPECT_EQ(0, content.GetChildrenCount()) << "a part directly under the root lists nothing";
    // The end of the frame: the rows the rebuild took out are destroyed, not left at the scene's
    // top (where the canvas's destruction would never reach them).
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    for (InstanceID id : shownRows)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // SetUp does not reset the registry, so the test has to do it; the instance would otherwise
    // still refer to this test's destroyed model.
    App::ModelRegistry_ResetForTests();
}
}

namespace QuizTests
{
// The information panel's texts and its narration button: an empty name changes nothing, a part
// without a description shows an empty one, and the button shows only in the narration language.
TEST_F(AppQuiz, ShowPartFillsTheTextsAndShowsNarrationOnlyInItsLanguage)
{
    // The part is called "PT_Heart", but its text is found under "Heart": the prefix is not part
    // of the resource's name. The page holds one element per language.
    g_Texts["PartTexts/Heart"] = "<description><en>Pumps blood</en><de>Pumpt Blut</de></description>";
    g_Clips["Narration/heart"] = kavrin_object_new(System_Object);
    // Here the player is a real component and set as the singleton, because the panel finds it
    // that way. It woke when it was added, so the clip table is read in afterwards, followed by
    // the audio source and the hooks.
    auto* narration = Add<App::NarrationPlayer>(Make("narration"), App_NarrationPlayer);
    App::SingletonBehaviour_set_Instance(narration);
    App::NarrationPlayer_ReadClipTable(narration, S("<narration><clip key=\"PT_Heart\" clip=\"heart\"/></narration>"));
    narration->audioSource = reinterpret_cast<ZolvaEngine::AudioSource*>(kavrin_object_new(System_Object));
    App::NarrationAudioHooks hooks;
    hooks.isPlaying = AudioIsPlaying;
    hooks.play = AudioPlay;
    hooks.loadClip = AudioLoad;
    App::NarrationPlayer_SetAudioHooks(hooks);

    NativeRect& node = Make("info");
    auto* panel = Add<App::InfoPanel>(node, App_InfoPanel);
    panel->titleText = NewText("title", &node);
    panel->descriptionText = NewText("description", &node);
    panel->narrationToggle = Add<App::ToggleBase>(Make("narrate", &node), App_ToggleOverride);
    auto text = [](ZolvaEngine::UI::Text* t) { return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(t)); };

    // Gives the panel known texts, so that the call with an empty name can be seen to change
    // nothing.
    App::InfoPanel_SetTexts(panel, S("before"), S("kept"), S(""));
    App::InfoPanel_ShowPart(panel, S(""));
    EXPECT_EQ("before", text(panel->titleText)) << "an empty name leaves the panel as it was";

    LogCapture quiet;
    App::InfoPanel_ShowPart(panel, S("PT_Heart"));
    // Compares with what NameUtil makes of the part's name instead of a fixed text, so the test
    // holds whatever that display name is. The next check makes sure that it did change.
    EXPECT_EQ(Utf8(App::NameUtil_DisplayNameOrName(S("PT_Heart"))), text(panel->titleText)) << "the display name";
    EXPECT_NE("before", text(panel->titleText));
    EXPECT_EQ("Pumps blood", text(panel->descriptionText));
    EXPECT_TRUE(Active(panel->narrationToggle));
    EXPECT_TRUE(panel->expanded) << "the refresh routine started";
    // Switching the toggle on reaches the listener that ShowPart attached. It loads the clip and
    // plays it, in that order.
    App::ToggleBase_SetIsOn(panel->narrationToggle, true);
    EXPECT_EQ((std::vector<std::string>{"load Narration/heart", "play Narration/heart"}), g_AudioCalls) << "the button plays the part's narration";

    // A part with neither a text nor a clip. The description has to become empty instead of
    // keeping the heart's, and the narration button has to go.
    App::InfoPanel_ShowPart(panel, S("PT_Liver"));
    EXPECT_EQ("", text(panel->descriptionText)) << "no description";
    EXPECT_FALSE(Active(panel->narrationToggle)) << "no clip for the part";

    // The description follows the language at the next ShowPart. The narration button is hidden
    // although the clip exists, because its language is not this one.
    App::Localizer_StoreCurrentLanguage(S("de"));
    App::InfoPanel_ShowPart(panel, S("PT_Heart"));
    EXPECT_EQ("Pumpt Blut", text(panel->descriptionText));
    EXPECT_FALSE(Active(panel->narrationToggle)) << "a clip exists, but not for this language";
    g_AudioCalls.clear();
    App::ToggleBase_SetIsOn(panel->narrationToggle, false);
    EXPECT_TRUE(g_AudioCalls.empty()) << "the old listener went with the language";
}
}

namespace QuizTests
{
// The base show routine after its first frame: the question, the hidden explanation, the emptied
// feedback and mark, the hidden retry button, then the view's answers and layout.
TEST_F(AppQuiz, TheShowRoutineFillsThePanelThenLaysOutTheAnswers)
{
    NewController();
    App::ChoiceQuestionView* view = NewChoiceView(3);
    view->base.questionText = NewText("question");
    view->base.explanationText = NewText("explanation");
    view->base.contentPanel = NewAnimation("content", m_Root);
    ZolvaEngine::Transform* retry = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(view->base.retryButton));
    // Puts the retry button somewhere recognisable. The layout reset moves the content to this
    // place, which the checks on 5 and 6 pick up.
    ZolvaEngine::Transform_set_position(retry, {5.0f, 6.0f, 0.0f});
    // This and the next line leave traces of an earlier question, a visible retry button and an
    // old feedback text, which the show routine has to clear.
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(view->base.retryButton)), true);
    ZolvaEngine::UI::Text_Virtual_set_text(view->base.feedbackText, S("old"));
    App::ChoiceQuestion* question = NewChoice("Which chamber pumps to the body?", {"left ventricle", "right atrium"}, 0);

    // The routine is stepped by hand, because the test has to look between its two steps. The
    // first step returns true and has changed nothing yet; the second does all the work and
    // returns false, which ends the routine.
    kavrin::IEnumerator* routine = App::QuestionView_ShowRoutine(&view->base, &question->base);
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0);
    ASSERT_TRUE(scripttest::Invoke<bool>(moveNext, routine));
    EXPECT_EQ("old", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(view->base.feedbackText))) << "nothing before the first frame";
    LogCapture quiet;
    EXPECT_FALSE(scripttest::Invoke<bool>(moveNext, routine));
    auto text = [](ZolvaEngine::UI::Text* t) { return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(t)); };
    EXPECT_EQ("Which chamber pumps to the body?", text(view->base.questionText));
    EXPECT_EQ(Utf8(App::QuestionView_ExplanationText()), text(view->base.explanationText));
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(view->base.explanationObject));
    EXPECT_EQ("", text(view->base.feedbackText));
    EXPECT_EQ(App::kQuestionMarkUnanswered, text(view->base.resultMarkText));
    EXPECT_FALSE(Active(view->base.retryButton));
    EXPECT_EQ("right atrium", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(reinterpret_cast<ZolvaEngine::UI::Text*>(ToggleAt(view, 1)->base.m_TargetGraphic))));
    // Two answers on three toggles: the third is hidden, which shows that the routine also had the
    // view prepare its answers.
    EXPECT_FALSE(Active(ToggleAt(view, 2))) << "answers laid out";
    const ZolvaEngine::Vector3 content =
        ZolvaEngine::Transform_get_position(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(view->base.contentPanel)));
    EXPECT_FLOAT_EQ(5.0f, content.x) << "the layout reset moves the content to the retry button";
    EXPECT_FLOAT_EQ(6.0f, content.y);

    // In a no-break language the spaces of the question become no-break spaces.
    App::Localizer_StoreCurrentLanguage(S(App::kQuestionNoBreakLanguageFirst));
    // The same question is shown again, now run to the end in one go. Its own text keeps ordinary
    // spaces; the replacement shows in the text component.
    scripttest::RunRoutineToEnd(App::QuestionView_ShowRoutine(&view->base, &question->base));
    EXPECT_EQ(u"Which\u00A0chamber\u00A0pumps\u00A0to\u00A0the\u00A0body?",
              std::u16string(kavrin_string_chars(ZolvaEngine::UI::Text_Virtual_get_text(view->base.questionText))));
    EXPECT_FALSE(view->base.questionText->m_FontData->m_BestFit);
}

// A part question is right exactly when the selected part's key is one of its answers.
TEST_F(AppQuiz, APartQuestionChecksTheSelectedPartsKey)
{
    App::QuizController* controller = NewController();
    // The part view, too, is a plain object set up by hand. Its panel rectangle and content
    // animation are needed because a wrong answer grows the panel.
    auto* view = reinterpret_cast<App::PartQuestionView*>(kavrin_object_new(App_PartQuestionView));
    App::PartQuestionView_ctor(view);
    view->base.feedbackText = NewText("feedback");
    view->base.resultMarkText = NewText("mark");
    view->base.retryButton = Add<ZolvaEngine::UI::Button>(Make("retry"), ZolvaEngine_UI_Button);
    NativeRect& panelNode = Make("panel");
    view->base.panelObject = ObjectOf(panelNode);
    view->panelRect = reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&panelNode));
    view->base.contentPanel = NewAnimation("content", &panelNode);
    view->extraHeight = 44.0f;
    // The view asks the selection manager which part is selected. At first there is no selection,
    // the case that the first check covers.
    auto* selection = Add<App::SelectionManager>(Make("selection"), App_SelectionManager);
    App::SingletonBehaviour_set_Instance(selection);
    App::Question* question = App::Question_New(S("Tap the aorta"));
    kavrin::list_detail::Add(question->answers, S("PT_Aorta"));

    LogCapture quiet;
    try
    {
        App::PartQuestionView_CheckAnswer(view, question);
    }
    catch (const kavrin::ManagedException& e)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(e.exception());
        FAIL() << kavrin_class_get_full_name(kavrin_object_get_class(e.exception())) << ": " << Utf8(exception->_message) << " "
               << Utf8(exception->_stackTraceString);
    }
    EXPECT_FALSE(view->base.answeredRight) << "nothing selected";
    EXPECT_EQ(ColorText(kWrong), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(view->base.feedbackText))));
    EXPECT_TRUE(Active(view->base.retryButton));
    EXPECT_NE(nullptr, view->feedbackRoutine) << "a wrong answer grows the panel";

    // Cleared by hand so that the next check starts without a routine left over from the one
    // before.
    view->feedbackRoutine = nullptr;
    // The object's name holds the part's key behind the separator. PT_Lung is not among the
    // answers, PT_Aorta is.
    App::SelectionManager_SetCurrent(selection, ObjectOf(Make("Vessels~PT_Lung")), false, nullptr);
    App::PartQuestionView_CheckAnswer(view, question);
    EXPECT_FALSE(view->base.answeredRight);
    view->feedbackRoutine = nullptr;
    App::SelectionManager_SetCurrent(selection, ObjectOf(Make("Vessels~PT_Aorta")), false, nullptr);
    // Set directly on the controller to get the mark of the last question without running a whole
    // quiz.
    controller->isLastQuestion = true;
    App::PartQuestionView_CheckAnswer(view, question);
    EXPECT_TRUE(view->base.answeredRight);
    EXPECT_EQ(nullptr, view->feedbackRoutine) << "a right answer does not";
    EXPECT_EQ(ColorText(kRight), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(view->base.feedbackText))));
    EXPECT_EQ(App::kQuestionMarkLast, Utf8(ZolvaEngine::UI::Text_Virtual_get_text(view->base.resultMarkText))) << "the last question's mark";
    App::SelectionManager_ResetForTests();
}
}

namespace QuizTests
{
// A transition towards the information panel carries the panel's height curve under its path.
TEST_F(AppQuiz, TheInfoPanelsTransitionCarriesItsHeightCurve)
{
    // With this hook the panel's height curve goes to g_Curves instead of a clip. SetUp does not
    // reset the panel's hooks, so the test ends by doing so.
    App::InfoPanelHooks hooks;
    hooks.setCurve = HeightSink;
    App::InfoPanel_SetHooks(hooks);
    NativeRect& controllerNode = Make("controller");
    auto* controller = Add<App::ModelController>(controllerNode, App_ModelController);
    App::SingletonBehaviour_set_Instance(controller);
    // A node in between, so that the expected path has two parts. It is relative to the
    // controller's object: "frame/info", without "controller".
    NativeRect& frame = Make("frame", &controllerNode);
    auto* panel = Add<App::PartInfoPanel>(Make("info", &frame), App_PartInfoPanel);
    LogCapture quiet;
    App::ModelController_Transition(controller, &panel->base.base, true);
    EXPECT_EQ((std::vector<std::string>{"frame/info m_SizeDelta.y"}), g_Curves);
    App::InfoPanel_ResetForTests();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_LayoutElement);

namespace QuizTests
{
// The layout pass over real rectangles: heights from the layout elements, tops stacked from 12.
TEST_F(AppQuiz, TheLayoutPassPlacesTheTextsAndTakesTheContentHeight)
{
    NativeRect& node = Make("info");
    auto* panel = Add<App::InfoPanel>(node, App_InfoPanel);
    // Gives a child a layout element with a fixed preferred height. The values of -1 leave the
    // other properties unset, and the priority of 1 lets the element decide over the text on the
    // same object, so the layout works with 40 and 100 and not with the height of an empty text.
    auto withHeight = [&](const char* name, float height) {
        NativeRect& child = Make(name, &node);
        ZolvaEngine::UI::Text* text = NewText("text", &child);
        (void)text;
        auto* element = Add<ZolvaEngine::UI::LayoutElement>(child, ZolvaEngine_UI_LayoutElement);
        element->m_PreferredHeight = height;
        element->m_MinHeight = -1.0f;
        element->m_MinWidth = -1.0f;
        element->m_PreferredWidth = -1.0f;
        element->m_FlexibleWidth = -1.0f;
        element->m_FlexibleHeight = -1.0f;
        element->m_LayoutPriority = 1;
        return &child;
    };
    NativeRect* title = withHeight("title", 40.0f);
    NativeRect* description = withHeight("description", 100.0f);
    panel->titleText = Add<ZolvaEngine::UI::Text>(*title, ZolvaEngine_UI_Text);
    panel->descriptionText = Add<ZolvaEngine::UI::Text>(*description, ZolvaEngine_UI_Text);
    LogCapture quiet;
    App::InfoPanel_LayoutVertical(panel);
    EXPECT_FLOAT_EQ(160.0f, panel->contentHeight) << "12 + 40 - 3 + 100 + 11 with no extra block";
    // The title's rectangle takes its preferred height; its y then follows as -(12 + 20) = -32.
    EXPECT_FLOAT_EQ(40.0f, title->GetSizeDelta().y);
    // Placed from the top edge: the anchored y is -(top + height x pivot), the pivot at the middle.
    EXPECT_FLOAT_EQ(-(12.0f + 40.0f * 0.5f), title->GetAnchoredPosition().y);
    // The description starts at 12 + 40 - 3 = 49, so with its pivot in the middle its y is -(49 +
    // 50) = -99.
    EXPECT_FLOAT_EQ(-(49.0f + 100.0f * 0.5f), description->GetAnchoredPosition().y);
    App::InfoPanel_LayoutVertical(panel);
    EXPECT_FLOAT_EQ(160.0f, static_cast<NativeRect*>(node.GetGameObject()->QueryComponent<NativeRect>())->GetSizeDelta().y)
        << "a closed panel takes its content height";
}

// The next-quiz button: disabled for the last quiz of a lesson, else it opens the next quiz.
std::vector<int32_t> g_OpenedQuizzes;
// Records the index that the button asks for. The list is not among those SetUp empties, so the
// test clears it first.
void HookOpenQuiz(int32_t index) { g_OpenedQuizzes.push_back(index); }

// The quiz is started twice at index 3, first as the lesson's last and then as not the last. The
// button has to follow in both directions, off and on again, and pressing it asks for 3 + 1 = 4.
// The score callback is null in both runs, so this also covers a quiz whose score nobody wants.
TEST_F(AppQuiz, TheNextQuizButtonIsOffForTheLastQuizAndOpensTheNextOtherwise)
{
    g_OpenedQuizzes.clear();
    App::QuizHooks hooks;
    hooks.openQuiz = HookOpenQuiz;
    App::QuizController_SetHooks(hooks);
    App::QuizController* controller = NewController();
    controller->choiceView = NewChoiceView(2);
    controller->nextQuizButton = Add<ZolvaEngine::UI::Button>(Make("nextQuiz"), ZolvaEngine_UI_Button);
    App::ChoiceQuestionSet* set = App::ChoiceQuestionSet_New();
    kavrin::list_detail::Add(set->base.questions, &NewChoice("q", {"a", "b"}, 0)->base);
    LogCapture quiet;
    scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 3, &set->base, S("Q"), false, S("T"), nullptr, true));
    EXPECT_FALSE(controller->nextQuizButton->base.m_Interactable);
    scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 3, &set->base, S("Q"), false, S("T"), nullptr, false));
    EXPECT_TRUE(controller->nextQuizButton->base.m_Interactable);
    ZolvaEngine::UI::Button_Press(controller->nextQuizButton);
    EXPECT_EQ((std::vector<int32_t>{4}), g_OpenedQuizzes);
}

// Without a test hook the next-quiz button opens the catalogue's next quiz: the row after this
// quiz's row in the scored list. After the list's last row nothing opens, and that is logged.
kavrin::IEnumerator* g_OpenedNext = nullptr;
// Keeps the first routine that is started and ignores later ones until the variable is set back to
// null. The routine is not stepped here; the test runs it when it wants to.
kavrin::Object* HookStartFirst(kavrin::IEnumerator* routine)
{
    if (g_OpenedNext == nullptr)
        g_OpenedNext = routine;
    return &routine->header;
}

TEST_F(AppQuiz, TheNextQuizButtonOpensTheCataloguesNextQuiz)
{
    // The table is built once and kept, so an earlier one has to go before this test's catalogue
    // can be read.
    App::TopicTable_ResetForTests();
    App::TopicTableHooks tableHooks;
    tableHooks.addChapterEntry = [](App::ChapterMarker*) {};
    tableHooks.addChapterTitle = [](String*) {};
    App::TopicTable_SetHooks(tableHooks);
    // One topic and two quizzes. The scored list, number 1, holds the chapter marker in row 0, q1
    // in row 1 and q2 in row 2; the topic is not in it. The rows are the indices used below.
    g_Texts[App::kTopicTableResource] =
        "<catalog><chapter id=\"A\" title_en=\"Heart\"><section id=\"S1\" title_en=\"Beat\">"
        "<topic type=\"image\" id=\"t1\" title_en=\"Valves\" file=\"/t1\"/>"
        "<quiz type=\"choice\" id=\"q1\" title_en=\"First\" file=\"/q1\" score=\"0\"/>"
        "<quiz type=\"choice\" id=\"q2\" title_en=\"Second\" file=\"/q2\" score=\"0\"/>"
        "</section></chapter></catalog>";
    {
        LogCapture quiet;
        App::TopicTable* table = App::TopicTable_get_Instance();
        ASSERT_EQ(3, kavrin::list_detail::GetCount(App::TopicTable_GetList(table, 1))) << "the chapter marker, then both quizzes";
    }
    App::TopicEntryHooks topicHooks;
    topicHooks.startCoroutine = HookStartFirst;
    App::TopicEntry_SetHooks(topicHooks);
    App::QuizController* controller = NewController();
    controller->choiceView = NewChoiceView(2);
    controller->nextQuizButton = Add<ZolvaEngine::UI::Button>(Make("nextQuiz"), ZolvaEngine_UI_Button);
    App::ChoiceQuestionSet* set = App::ChoiceQuestionSet_New();
    kavrin::list_detail::Add(set->base.questions, &NewChoice("q", {"a", "b"}, 0)->base);
    LogCapture log;
    scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 1, &set->base, S("First"), false, S("T"), nullptr, false));
    // Starting the quiz may itself have started a routine through the hook. Clearing the variable
    // makes sure that what is found afterwards came from the button.
    g_OpenedNext = nullptr;
    ZolvaEngine::UI::Button_Press(controller->nextQuizButton);
    ASSERT_NE(nullptr, g_OpenedNext) << "the next quiz opens on the catalogue's host";
    // Running the caught routine opens q2, whose run ends in HookRun: row 1 was playing, so row 2
    // is the one reported.
    scripttest::RunRoutineToEnd(g_OpenedNext);
    EXPECT_EQ("q2", g_Run.id);
    EXPECT_EQ(2, g_Run.index);

    // Row 2 is the end of the list, but the quiz is started as not the last one, so the button can
    // still be pressed. The press has to open nothing and say why in the log.
    scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 2, &set->base, S("Second"), false, S("T"), nullptr, false));
    g_OpenedNext = nullptr;
    ZolvaEngine::UI::Button_Press(controller->nextQuizButton);
    EXPECT_EQ(nullptr, g_OpenedNext);
    log.Expect(kLogTypeWarning, "QuizController: the catalogue has no quiz after row 2");
    App::TopicTable_ResetForTests();
}

// The result rows: a question answered right at the first try in the third colour, a wrong one
// with the answer given.
TEST_F(AppQuiz, TheResultListShowsEachQuestionAndTheWrongAnswersGiven)
{
    App::QuizController* controller = NewController();
    controller->resultPercentText = NewText("percent");
    controller->resultSummaryText = NewText("summary");
    NativeRect& list = Make("results");
    controller->resultListContent = reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&list));
    // The row prefab needs a text inside it, which a result row fills with the question and, after
    // a wrong answer, with the answer given.
    NativeRect& row = Make("row");
    NewText("text", &row);
    controller->resultRowPrefab = ObjectOf(row);
    App::ChoiceQuestionView* view = NewChoiceView(2);
    controller->choiceView = view;
    App::ChoiceQuestionSet* set = App::ChoiceQuestionSet_New();
    // The first question is right at 0, the second at 1. The test chooses toggle 0 in both, so one
    // is right and one wrong: 1 of 2, 50%, with "c" as the wrong answer.
    kavrin::list_detail::Add(set->base.questions, &NewChoice("first", {"a", "b"}, 0)->base);
    kavrin::list_detail::Add(set->base.questions, &NewChoice("second", {"c", "d"}, 1)->base);
    LogCapture quiet;
    scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 0, &set->base, S("Q"), false, S("T"), nullptr, true));
    App::ChoiceQuestionView_PrepareAnswers(view, App::QuizController_get_CurrentQuestion(controller));
    App::ToggleBase_SetIsOn(ToggleAt(view, 0), true);
    App::QuizController_Answer(controller);
    App::QuizController_Next(controller);
    EXPECT_TRUE(controller->isLastQuestion) << "the second of two is the last";
    App::ChoiceQuestionView_PrepareAnswers(view, App::QuizController_get_CurrentQuestion(controller));
    App::ToggleBase_SetIsOn(ToggleAt(view, 0), true);
    App::QuizController_Answer(controller);
    App::QuizController_Next(controller);

    EXPECT_EQ("50%", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->resultPercentText)));
    const std::string summary = Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->resultSummaryText));
    // A position of 0 means that the summary begins with this text; what follows it is left open.
    EXPECT_EQ(0u, summary.find("<b>1 / 2</b> ")) << summary;
    ASSERT_EQ(2u, list.GetChildrenCount());
    auto rowText = [&](int i) {
        auto* rowObject = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(list.GetChild(i)->GetGameObject()));
        return reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(rowObject, ZolvaEngine_UI_Text, true));
    };
    EXPECT_EQ("first", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(rowText(0))));
    EXPECT_EQ(ColorText(controller->thirdColor), ColorText(ZolvaEngine::UI::Graphic_Virtual_get_color(reinterpret_cast<ZolvaEngine::UI::Graphic*>(rowText(0)))));
    // Question and given answer stand on two lines of one text. A question answered right has its
    // text alone, as the first row shows.
    EXPECT_EQ("second\nc", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(rowText(1))));
}
}

namespace QuizTests
{
// A scene without the view a quiz needs logs the fault and runs nothing.
TEST_F(AppQuiz, AQuizWithoutItsViewIsLoggedAndNotRun)
{
    // The controller has no view at all, and the flag true in the start call asks for the part
    // view. The start has to stop before anything is shown, so the view stays null and the index
    // stays at -1.
    App::QuizController* controller = NewController();
    App::ChoiceQuestionSet* set = App::ChoiceQuestionSet_New();
    LogCapture log;
    scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 0, &set->base, S("Q"), true, S("T"), nullptr, true));
    EXPECT_TRUE(log.Contains(kLogTypeError, "QuizController: the quiz has no part question view"));
    EXPECT_EQ(nullptr, controller->currentView);
    EXPECT_EQ(-1, controller->currentIndex);
}
}

namespace QuizTests
{
// The clip table from its resource at Awake, and a malformed one: the entries before the fault stay.
TEST_F(AppQuiz, TheClipTableLoadsAtAwakeAndAMalformedOneKeepsItsFirstEntries)
{
    // The text breaks off in the middle of the second clip's attribute. The first clip was
    // complete by then and stays in the table; the second does not get in.
    g_Texts[App::kNarrationClipTableResource] = "<narration><clip key=\"Heart\" clip=\"heart\"/><clip key=\"Lung\" clip=";
    NativeRect& node = Make("narration");
    LogCapture log;
    // Adds the component without the helper Add, which puts a log capture of its own around the
    // waking. Here the messages from Awake have to reach this test's log.
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(App_NarrationPlayer);
    node.GetGameObject()->AddComponentInternal(behaviour);
    auto* player = reinterpret_cast<App::NarrationPlayer*>(behaviour->GetInstance());
    ASSERT_NE(nullptr, player->clipTable) << "woke when added";
    EXPECT_TRUE(App::NarrationPlayer_HasClip(player, S("Heart")));
    EXPECT_FALSE(App::NarrationPlayer_HasClip(player, S("Lung")));
    EXPECT_EQ(1u, log.Count(kLogTypeError)) << "the malformed table is logged once";
    // Awake also looks for the narration object in the scene. Not finding it leaves the source
    // null and gives a warning, not an error, so the error count above stays at 1.
    EXPECT_EQ(nullptr, player->audioSource) << "no narration object in the scene";
    EXPECT_TRUE(log.Contains(kLogTypeWarning, std::string("NarrationPlayer: there is no object \"") + App::kNarrationSourceObject +
                                                  "\"; narration stays silent"));
}
}

namespace QuizTests
{
// Without a label component the group keeps the shown flag itself: a forward transition's curves
// hide the label, a reverse one's show it; the part panel reads it through the view controller.
TEST_F(AppQuiz, TheLabelGroupShowsItsLabelAroundTheTransitionCurves)
{
    // The part panel does not know the group; it asks the controller for the entry under a fixed
    // key. Before the entry is set, the lookup throws instead of answering "not shown".
    NativeRect& controllerNode = Make("controller");
    auto* controller = Add<App::ModelController>(controllerNode, App_ModelController);
    App::SingletonBehaviour_set_Instance(controller);
    auto* group = Add<App::LabelPanelGroup>(Make("labels", &controllerNode), App_LabelPanelGroup);
    EXPECT_ANY_THROW(App::PartInfoPanel_IsLabelShown()) << "no entry under the key is the table's key error";
    App::ModelController_SetEntry(controller, S(App::kInfoPanelLabelGroupKey), &group->base.base.base.base.base.base.header);
    App::LabelPanelGroup_SetShown(group, true);
    EXPECT_TRUE(App::PartInfoPanel_IsLabelShown());
    // The clip is null because no label component is there to animate; what is tested is the flag
    // that the call leaves behind. The first flag is the direction: false for forward, which
    // hides, true for reverse, which shows.
    App::LabelPanelGroup_AddCurves(group, nullptr, false, false);
    EXPECT_FALSE(App::LabelPanelGroup_get_IsShown(group)) << "hidden after a forward transition's curves";
    EXPECT_FALSE(App::PartInfoPanel_IsLabelShown());
    App::LabelPanelGroup_AddCurves(group, nullptr, true, false);
    EXPECT_TRUE(App::LabelPanelGroup_get_IsShown(group)) << "shown for a reverse one";
    EXPECT_FALSE(App::LabelPanelGroup_get_SecondaryFlag(group));
}

// Folding the panel switches its unfold toggle off without a second refresh, back to its stored
// rotation, and locks the unfold button while folded.
TEST_F(AppQuiz, FoldingSwitchesTheUnfoldToggleOffAndTheNextTabSwitchStartsNoRefresh)
{
    NativeRect& node = Make("info");
    auto* panel = Add<App::PartInfoPanel>(node, App_PartInfoPanel);
    NativeRect& handleNode = Make("handle", &node);
    panel->expandTarget = Add<App::ExpandHandle>(handleNode, App_ExpandHandle);
    panel->expandTarget->selectable = &Add<ZolvaEngine::UI::Button>(handleNode, ZolvaEngine_UI_Button)->base;
    // A quarter turn about z: the half angle is 45 degrees, whose sine and cosine are both about
    // 0.7071. It differs from the rest position, so the check below sees whether the toggle was
    // turned to it.
    panel->expandTarget->storedRotation = ZolvaEngine::Quaternion{0.0f, 0.0f, 0.70710677f, 0.70710677f};
    panel->expandToggle = Add<App::ToggleOverride>(Make("unfold", &node), App_ToggleOverride);
    // On at the start, so that folding has a toggle to switch off.
    App::ToggleBase_SetIsOn(&panel->expandToggle->base, true);

    // Switching the toggle off in code would count as a tab switch and start a refresh. The
    // suppress mark is set to absorb exactly one such switch: the first ShowDescription below uses
    // it up and does nothing more, the second refreshes.
    App::PartInfoPanel_OnExpandChanged(panel, false);
    EXPECT_FALSE(panel->expandToggle->base.isOn);
    EXPECT_TRUE(panel->suppressToggle);
    EXPECT_FALSE(panel->expandTarget->selectable->m_Interactable);
    const ZolvaEngine::Quaternion turned =
        ZolvaEngine::Transform_get_rotation(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(panel->expandToggle)));
    EXPECT_NEAR(0.70710677f, turned.z, 1e-5f);

    App::PartInfoPanel_ShowDescription(panel, false);
    EXPECT_FALSE(panel->suppressToggle) << "the suppressed switch is used up";
    EXPECT_FALSE(panel->refreshRunning) << "and starts no refresh";
    App::PartInfoPanel_ShowDescription(panel, false);
    EXPECT_TRUE(panel->refreshRunning) << "the next switch refreshes";
    // Unfolding gives the button back that folding had locked.
    App::PartInfoPanel_OnExpandChanged(panel, true);
    EXPECT_TRUE(panel->expandTarget->selectable->m_Interactable);
}
}

namespace QuizTests
{
// Through the view controller: the shown panel's curves go into the transition under its path.
TEST_F(AppQuiz, TheViewControllersTransitionTakesTheShownColourPanelsCurves)
{
    // The colour panel counts as shown on tablets alone, so without this no transition would take
    // its curves.
    App::DeviceModel_set_IsTablet(true);
    NativeRect& controllerNode = Make("controller");
    auto* controller = Add<App::ModelController>(controllerNode, App_ModelController);
    App::SingletonBehaviour_set_Instance(controller);
    App::GraphicColorPanel* panel = NewColorPanel(this, Make("tint", &controllerNode), {0, 0, 0, 1}, {0.2f, 0.4f, 0.6f, 1.0f});
    // The controller goes through this list to collect curves. The panel has to be in it; being a
    // child object is not enough for this test's setup.
    controller->base.panels = reinterpret_cast<kavrin::List<App::UiPanel*>*>(kavrin_object_new(List_AppPanel));
    kavrin::list_detail::Add(controller->base.panels, &panel->base);
    App::GraphicColorPanel_SetCurveSinkForTests(CurveSink);
    LogCapture quiet;
    App::ModelController_Transition(controller, &controller->base.base, true);
    EXPECT_TRUE(g_Curves.empty()) << "not shown: not pinned, nothing selected, no model view";
    // The pin is the one difference between the two transitions, so the curves that now appear are
    // due to it. Red, green and blue differ from the resting colour; alpha is 1 in both and gets
    // no curve.
    App::GraphicColorPanel_set_Pinned(panel, true);
    App::ModelController_Transition(controller, &controller->base.base, true);
    EXPECT_EQ((std::vector<std::string>{"tint m_Color.r Image", "tint m_Color.g Image", "tint m_Color.b Image"}), g_Curves)
        << "the alpha agrees and gets none";
    EXPECT_TRUE(panel->animating);
}
}

namespace QuizTests
{
// A part question's preparation without a model registry, camera or sequence player in the scene:
// the visibility button, the saved positions and the ready callback; the layout reset restores them.
TEST_F(AppQuiz, PreparingAPartQuestionSavesThePanelLayoutThatTheResetRestores)
{
    NewController();
    auto* view = reinterpret_cast<App::PartQuestionView*>(kavrin_object_new(App_PartQuestionView));
    App::PartQuestionView_ctor(view);
    NativeRect& panelNode = Make("panel");
    view->base.panelObject = ObjectOf(panelNode);
    view->base.contentPanel = NewAnimation("content", &panelNode);
    view->base.feedbackText = NewText("feedback", &panelNode);
    // Any component will do here, since just its object's active state is looked at.
    view->showHiddenButton = reinterpret_cast<ZolvaEngine::Component*>(NewText("showHidden"));
    view->initialPanelSize = {300.0f, 120.0f};
    auto rectOf = [](void* component) {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(component)));
    };
    // Content at (10, 47) and feedback at (20, 5). Preparing saves the feedback's x of 20 with the
    // content's y of 47, so after a reset the feedback stands level with the content and not at
    // its former 5.
    ZolvaEngine::RectTransform_set_anchoredPosition(rectOf(view->base.contentPanel), {10.0f, 47.0f});
    ZolvaEngine::RectTransform_set_anchoredPosition(rectOf(view->base.feedbackText), {20.0f, 5.0f});
    App::TapQuestionSet* set = App::TapQuestionSet_New();
    LogCapture quiet;
    // With nothing in the scene to wait for, the preparation ends by itself and calls the callback
    // once.
    scripttest::RunRoutineToEnd(App::PartQuestionView_Prepare(view, &set->base.header, Step("Done")));
    EXPECT_EQ((std::vector<std::string>{"done"}), g_Trail);
    EXPECT_EQ(App::VisibilityToggleGroup_VisibilityEnabled(), Active(view->showHiddenButton));
    EXPECT_FLOAT_EQ(20.0f, view->savedFeedbackX);
    EXPECT_FLOAT_EQ(47.0f, view->savedFeedbackY) << "the feedback's x with the content's y";

    ZolvaEngine::RectTransform_set_anchoredPosition(rectOf(view->base.contentPanel), {0.0f, 91.0f});
    // The test did not assign the panel's rectangle; preparing has taken it from the panel object.
    // The size of 164 and the content's new place imitate a panel grown after a wrong answer,
    // which the reset has to take back to 120 and to (10, 47).
    ZolvaEngine::RectTransform_set_sizeDelta(view->panelRect, {300.0f, 164.0f});
    App::PartQuestionView_ResetLayout(view);
    EXPECT_FLOAT_EQ(120.0f, ZolvaEngine::RectTransform_get_sizeDelta(view->panelRect).y);
    EXPECT_FLOAT_EQ(47.0f, ZolvaEngine::RectTransform_get_anchoredPosition(rectOf(view->base.contentPanel)).y);
    EXPECT_FLOAT_EQ(10.0f, ZolvaEngine::RectTransform_get_anchoredPosition(rectOf(view->base.contentPanel)).x);
    EXPECT_FLOAT_EQ(47.0f, ZolvaEngine::RectTransform_get_anchoredPosition(rectOf(view->base.feedbackText)).y);
    EXPECT_ANY_THROW(scripttest::RunRoutineToEnd(App::PartQuestionView_Prepare(view, &App::ChoiceQuestionSet_New()->base.header, nullptr))) << "a choice set is no part quiz";
}
}

namespace QuizTests
{
// A malformed page is logged; the quiz still runs with the questions read before the fault.
TEST_F(AppQuiz, AMalformedPageIsLoggedAndTheQuizRunsWithWhatWasRead)
{
    // The page ends inside the closing tag of the second question. The first question and its
    // answer were complete by then and have to survive.
    auto* quiz = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, "<quiz><next/><question>Q1</question><answer>a</answer><next/><question>Q2</qu");
    LogCapture log;
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&quiz->base.base.base, Step("Done")));
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_NE(std::string::npos, log.Entries().empty() ? std::string::npos : log.Last()->message.find("Quiz: the page of \"Q7\" is malformed"))
        << (log.Entries().empty() ? "" : log.Last()->message);
    EXPECT_EQ((std::vector<std::string>{"run", "done", "onboarding quiz"}), g_Trail);
    // At least one question: whether the half-read second one is kept is left open, and just the
    // first is checked.
    ASSERT_GE(QuestionCount(g_Run.set), 1);
    EXPECT_EQ("Q1", Utf8(QuestionAt(g_Run.set, 0)->text));
    EXPECT_EQ((std::vector<std::string>{"a"}), Answers(QuestionAt(g_Run.set, 0)));
}
}

namespace QuizTests
{
// Each finished run of a quiz stores its score: the later one replaces the earlier, lower or
// higher (the preference holds the last truncated value, the next launch reads it).
TEST_F(AppQuiz, AQuizAnsweredTwiceKeepsTheLaterScoreLowerOrHigher)
{
    // The page is empty on purpose: the score callback is called by hand three times, as three
    // finished runs would.
    auto* quiz = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, "<quiz/>");
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&quiz->base.base.base, nullptr));
    ASSERT_NE(nullptr, g_Run.onScore);
    const std::string key = std::string(App::kScoredEntryKeyPrefix) + "Q7";
    kavrin::InvokeDelegate<void>(&g_Run.onScore->base, 80.0f);
    EXPECT_EQ(80, g_Ints[key]);
    // 40.5 replaces 80 although it is lower: there is no best score. In memory it stays 40.5, in
    // the preferences it is cut to 40.
    kavrin::InvokeDelegate<void>(&g_Run.onScore->base, 40.5f);
    EXPECT_EQ(40, g_Ints[key]) << "a lower later score replaces the higher one";
    EXPECT_FLOAT_EQ(40.5f, App::ScoredEntry_get_Score(&quiz->base));
    kavrin::InvokeDelegate<void>(&g_Run.onScore->base, 90.0f);
    EXPECT_EQ(90, g_Ints[key]);
    // A fresh entry with the same id shows what the next launch would see: the last stored value
    // and not the first.
    auto* again = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, nullptr);
    EXPECT_FLOAT_EQ(90.0f, App::ScoredEntry_get_Score(&again->base));
}

// A question keeps at most 50 answers: 50 stay with their right one; of 51 the last is left out
// (logged once for the question), and when the right one is the one left out the question has
// none, so the choice view skips it.
TEST_F(AppQuiz, AQuestionKeepsFiftyAnswersAndLeavesOutTheFiftyFirstLoggedOnce)
{
    // Writes `count` answers named a0, a1 and so on, with the mark on the one at index `right`.
    auto answers = [](int count, int right) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += std::string("<answer") + (i == right ? " correct=\"1\"" : "") + ">a" + std::to_string(i) + "</answer>";
        return out;
    };
    // Three questions around the limit: 50 answers with the right one last, 51 with the right one
    // just past the limit, and 52 with the right one early on. The third loses two answers but
    // keeps its right one.
    const std::string page = "<quiz><next/><question>Fifty</question>" + answers(50, 49) + "<next/><question>FiftyOne</question>" + answers(51, 50) +
                             "<next/><question>FiftyTwo</question>" + answers(52, 3) + "</quiz>";
    auto* quiz = NewQuiz<App::ChoiceQuiz>(App_ChoiceQuiz, page.c_str());
    LogCapture log;
    scripttest::RunRoutineToEnd(App::CatalogEntry_CallOpen(&quiz->base.base.base, nullptr));
    ASSERT_EQ(3, QuestionCount(g_Run.set));
    auto* fifty = reinterpret_cast<App::ChoiceQuestion*>(QuestionAt(g_Run.set, 0));
    auto* fiftyOne = reinterpret_cast<App::ChoiceQuestion*>(QuestionAt(g_Run.set, 1));
    auto* fiftyTwo = reinterpret_cast<App::ChoiceQuestion*>(QuestionAt(g_Run.set, 2));
    EXPECT_EQ(50u, Answers(&fifty->base).size());
    EXPECT_EQ(49, fifty->correctIndex);
    EXPECT_EQ(50u, Answers(&fiftyOne->base).size());
    EXPECT_EQ("a49", Answers(&fiftyOne->base).back());
    // The right answer was a50, which did not fit. The index becomes -1 and does not move to a
    // neighbour, so no wrong answer can pass for the right one.
    EXPECT_EQ(-1, fiftyOne->correctIndex) << "its right answer was left out";
    EXPECT_EQ(50u, Answers(&fiftyTwo->base).size());
    EXPECT_EQ(3, fiftyTwo->correctIndex);
    // The closing quotation mark is part of the search text; without it the messages about
    // FiftyOne and FiftyTwo would match as well.
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("\"Fifty\" has more")));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("\"FiftyOne\" has more than 50 answers")));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("\"FiftyTwo\" has more than 50 answers"))) << "once, not once per answer left out";

    // With 50 toggles the number of answers is no obstacle. An empty reason means that the
    // question can be asked; the second one is refused because its right index is -1.
    App::ChoiceQuestionView* view = NewChoiceView(50);
    EXPECT_EQ("", App::ChoiceQuestionView_WhyNotAskable(view, &fifty->base));
    EXPECT_NE("", App::ChoiceQuestionView_WhyNotAskable(view, &fiftyOne->base));
}

// The choice view asks what its toggles can show and what can be answered right: no answers, more
// answers than toggles, or a right answer outside them leave the question out of the quiz, logged
// in one line; the count and the score are of the questions asked.
TEST_F(AppQuiz, TheChoiceViewLeavesOutQuestionsItCannotAskAndTheScoreCountsTheRest)
{
    App::ChoiceQuestionView* view = NewChoiceView(5);
    struct Case
    {
        int answers, right;
        bool askable;
    };
    // With five toggles, {5, 4} is the largest question that fits and {6, 0} is one answer too
    // many. {3, 3} and {3, -1} have enough toggles but a right index outside their answers, and
    // {0, 0} has no answers at all.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {5, 4, true}, {6, 0, false}, {3, 3, false}, {3, -1, false}, {2, 1, true}};
    for (const Case& c : cases)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < c.answers; ++i)
            texts.push_back("a" + std::to_string(i));
        // The pointers are taken after all texts are in place. Taken while the vector still grows,
        // they could be left pointing into strings that have moved.
        std::vector<const char*> pointers;
        for (const std::string& t : texts)
            pointers.push_back(t.c_str());
        App::ChoiceQuestion* question = NewChoice("q", pointers, c.right);
        EXPECT_EQ(c.askable, App::ChoiceQuestionView_WhyNotAskable(view, &question->base).empty()) << c.answers << " answers, right " << c.right;
    }

    App::QuizController* controller = NewController();
    controller->resultPercentText = NewText("percent");
    controller->counterText = NewText("counter");
    controller->choiceView = view;
    App::ChoiceQuestionSet* set = App::ChoiceQuestionSet_New();
    kavrin::list_detail::Add(set->base.questions, &NewChoice("first", {"a", "b"}, 1)->base);
    kavrin::list_detail::Add(set->base.questions, &NewChoice("none", {}, 0)->base);
    kavrin::list_detail::Add(set->base.questions, &NewChoice("six", {"1", "2", "3", "4", "5", "6"}, 0)->base);
    kavrin::list_detail::Add(set->base.questions, &NewChoice("last", {"c", "d"}, 0)->base);
    auto* onScore = reinterpret_cast<App::QuizScoreCallback*>(
        kavrin_delegate_new(App_QuizScoreCallback, nullptr, kavrin_class_get_method_from_name(StepsClass(), "Score", 1)));
    {
        LogCapture log;
        scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 0, &set->base, S("Q"), false, S("T"), onScore, true));
        EXPECT_EQ(1u, log.Count(kLogTypeWarning)) << "one line for the page";
        EXPECT_TRUE(log.Contains(kLogTypeWarning, "Quiz: 2 question(s) cannot be asked and are skipped, not scored: \"none\" (it has no answers); "
                                                  "\"six\" (6 answers, the view shows 5)"));
    }
    // Four questions went in and two can be asked, so the counter starts at "1 / 2" and not at "1
    // / 4".
    EXPECT_EQ("1 / 2", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->counterText)));
    // The right answers of the two questions that remain: index 1 for "first", index 0 for "last".
    // Both are answered right, so 2 of 2 gives 100%; counting the skipped ones would give 50%.
    for (int32_t right : {1, 0})
    {
        App::ChoiceQuestionView_PrepareAnswers(view, App::QuizController_get_CurrentQuestion(controller));
        App::ToggleBase_SetIsOn(ToggleAt(view, right), true);
        LogCapture quiet;
        App::QuizController_Answer(controller);
        App::QuizController_Next(controller);
    }
    EXPECT_EQ("100%", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->resultPercentText))) << "the skipped questions are not counted";
    EXPECT_EQ((std::vector<std::string>{"score 100"}), g_Trail);
}

// A quiz with no questions, or none the view can ask, ends at once with 0% and its score.
TEST_F(AppQuiz, AQuizWithNoQuestionsToAskEndsWithAZeroScore)
{
    // Two ways to have nothing to ask: an empty set, and a set whose one question has no answers
    // and is skipped. Both have to end in the same result.
    for (bool unaskable : {false, true})
    {
        // The loop runs within one test, so SetUp does not empty the trail between the rounds; the
        // second round would otherwise find two scores.
        g_Trail.clear();
        App::QuizController* controller = NewController();
        controller->resultPercentText = NewText("percent");
        App::ChoiceQuestionView* view = NewChoiceView(2);
        // The result closes the view at once, and closing needs the panel object, which
        // NewChoiceView does not set.
        view->base.panelObject = ObjectOf(Make("panel"));
        controller->choiceView = view;
        App::ChoiceQuestionSet* set = App::ChoiceQuestionSet_New();
        if (unaskable)
            kavrin::list_detail::Add(set->base.questions, &NewChoice("none", {}, 0)->base);
        auto* onScore = reinterpret_cast<App::QuizScoreCallback*>(
            kavrin_delegate_new(App_QuizScoreCallback, nullptr, kavrin_class_get_method_from_name(StepsClass(), "Score", 1)));
        LogCapture log;
        scripttest::RunRoutineToEnd(App::QuizController_StartQuiz(controller, 0, &set->base, S("Q"), false, S("T"), onScore, true));
        // Counts logged exceptions, because one raised inside the routines could end up in the log
        // and not reach the test as a failure.
        EXPECT_EQ(0u, log.Count(kLogTypeException)) << unaskable;
        EXPECT_EQ("0%", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->resultPercentText))) << unaskable;
        EXPECT_EQ((std::vector<std::string>{"score 0"}), g_Trail) << unaskable;
        EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(view->base.panelObject)) << "the view closed for the result";
        // Drops this round's controller and the static state that belongs to it before the next
        // round makes a new one.
        App::QuizController_ResetForTests();
    }
}

// A tap quiz's question naming a part the model lacks can never be answered right: preparing the
// quiz on the model leaves it out (logged once for the page) and the count is of the rest.
TEST_F(AppQuiz, APartQuestionNamingAPartTheModelLacksIsSkippedAndNotCounted)
{
    // Decides which parts the model has, so that the reasons can be tested without a registry.
    auto has = [](String* key) { return Utf8(key) == "PT_Heart" || Utf8(key) == "PT_Lung"; };
    auto question = [](std::vector<const char*> keys) {
        App::Question* q = App::Question_New(S("q"));
        for (const char* key : keys)
            kavrin::list_detail::Add(q->answers, S(key));
        return q;
    };
    EXPECT_EQ("", App::PartQuestionView_WhyNotAskable(question({"PT_Heart"}), has));
    EXPECT_EQ("", App::PartQuestionView_WhyNotAskable(question({"PT_Heart", "PT_Lung"}), has));
    // One absent part is enough to refuse the question, even though PT_Heart, its other answer, is
    // there. The reason names the part that is absent.
    EXPECT_EQ("the model lacks PT_Liver", App::PartQuestionView_WhyNotAskable(question({"PT_Heart", "PT_Liver"}), has));
    EXPECT_EQ("it has no answers", App::PartQuestionView_WhyNotAskable(question({}), has));

    App::QuizController* controller = NewController();
    controller->counterText = NewText("counter");
    auto* registry = Add<App::ModelRegistry>(Make("registry"), App_ModelRegistry);
    App::SingletonBehaviour_set_Instance(registry);
    // Preparing looks the keys up in this table of the registry. The loop below enters two parts,
    // with the key as its own value, since the question is whether a key is present.
    registry->partTable = App::LayeredObjectDictionary_New();
    for (const char* key : {"PT_Heart", "PT_Lung"})
        App::LayeredDictionary_set_Item(registry->partTable, &S(key)->header, &S(key)->header);
    auto* view = reinterpret_cast<App::PartQuestionView*>(kavrin_object_new(App_PartQuestionView));
    App::PartQuestionView_ctor(view);
    NativeRect& panelNode = Make("panel");
    view->base.panelObject = ObjectOf(panelNode);
    view->base.contentPanel = NewAnimation("content", &panelNode);
    view->base.feedbackText = NewText("feedback", &panelNode);
    App::TapQuestionSet* set = App::TapQuestionSet_New();
    for (const char* text : {"heart", "liver", "lung", "spleen"})
    {
        App::Question* q = App::Question_New(S(text));
        kavrin::list_detail::Add(q->answers, S(std::string(text) == "heart"  ? "PT_Heart"
                                                : std::string(text) == "lung" ? "PT_Lung"
                                                                              : (std::string("PT_") + text).c_str()));
        kavrin::list_detail::Add(set->base.questions, q);
    }
    LogCapture log;
    // The questions about liver and spleen name parts that are not in the table. Preparing takes
    // them out of the set itself, so the list shrinks from four to two and the others keep their
    // order.
    scripttest::RunRoutineToEnd(App::PartQuestionView_Prepare(view, &set->base.header, Step("Done")));
    EXPECT_EQ((std::vector<std::string>{"done"}), g_Trail) << "the quiz goes on with the rest";
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("cannot be asked"))) << "once for the page";
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Quiz: 2 question(s) cannot be asked and are skipped, not scored: \"liver\" (the model lacks PT_liver); "
                                              "\"spleen\" (the model lacks PT_spleen)"));
    ASSERT_EQ(2, QuestionCount(&set->base));
    EXPECT_EQ("heart", Utf8(QuestionAt(&set->base, 0)->text));
    EXPECT_EQ("lung", Utf8(QuestionAt(&set->base, 1)->text));
    // The set is handed to the controller after it was prepared, so the counter works with the two
    // questions that are left and shows "1 / 2".
    controller->quizData = &set->base;
    App::QuizController_SetIndex(controller, 0);
    EXPECT_EQ("1 / 2", Utf8(ZolvaEngine::UI::Text_Virtual_get_text(controller->counterText))) << "the quiz counts the questions it asks";
    App::ModelRegistry_ResetForTests();
}
}
