// The topic screen's panels and navigation over real game objects, in their own process: the
// dialog box (rows built from the template, sprites and highlight by position, refused requests,
// the order of closing and answering, the extra button, the status line), the message banner's
// slide clip, the camera viewport beside the side screen and the menu, the topic screen's swipe
// rules and figure carousel, and its previous/next navigation with the end page.

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AnimationCurve.h"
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
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Panels/CameraViewportPanel.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/TopicKinds/TopicKindHooks.h"
#include "Scripts/App/Screens/DialogBox.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Screens/MessageBanner.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/Input/TouchGestureEvents.h"
#include "Scripts/App/Input/TouchRecognizers.h"
#include "Scripts/App/Panels/UiPanel.h"
#include "Scripts/App/Testing/AppSceneStartup.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace TopicScreenTests
{
// One constant serves both the class registrations below and the scene start in SetUpTestSuite, so
// the assembly name given to the two cannot drift apart.
const char kAssembly[] = "TopicScreenTests.dll";

std::vector<std::string> s_Heard;
// Overwritten by each answer and put back to false in SetUp. False therefore also means that no
// answer came, which is why the tests that read it compare s_Heard as well.
bool s_BoxActiveAtAnswer = false;

// Records answers, and the box's state when it heard them.
struct Answers
{
    // The header has to stay the first member: kavrin_object_new returns a pointer to the object
    // header, and the code casts that pointer straight to the struct. The same holds for Tag and
    // Item below.
    kavrin::Object header;
    // The box whose state is sampled when an answer arrives. With null here the state is recorded
    // as inactive.
    App::DialogBox* box;
};
// Samples the box at the moment of the call, so a test can tell whether the box was hidden before
// or after its callback ran. The answer is logged as label, bar, input: label Send with input
// edited gives "Send|edited".
void Answers_Heard(Answers* self, kavrin::String* label, kavrin::String* input)
{
    s_BoxActiveAtAnswer = self->box != nullptr &&
                          ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(&self->box->base.base.base.base));
    s_Heard.push_back(ZolvaEngine::ScriptText(label) + "|" + ZolvaEngine::ScriptText(input));
}
// A listener that takes no arguments cannot tell which event called it, so each recorder carries
// its own text and logs that.
struct Tag
{
    kavrin::Object header;
    kavrin::String* tag;
};
void Tag_Heard(Tag* self) { s_Heard.push_back(ZolvaEngine::ScriptText(self->tag)); }

// A catalogue item as the topic screen sees it through its hooks. kind: 0 section, 1 topic,
// 2 figure topic, 3 scene-command topic, 4 row item.
struct Item
{
    kavrin::Object header;
    kavrin::String* name;
    // In the lists the tests fill, this equals the item's position in its list. The screen reads
    // it through the itemIndex hook to decide where previous and next lead, so a new list has to
    // keep the two in step.
    int32_t index;
    int32_t kind;
    // Decides the end page behind the topic. With -2, the default of NewItem, next goes straight
    // on to the following topic. With -1 there is an end page without a scored button. A value
    // from 0 up is the position in list 1 that the scored button opens, so 0 opens the first entry
    // there.
    int32_t firstScored;
    int32_t figures;
    // The figure the screen takes as shown. The fixture sets it by hand and its page toggles do
    // not write it, so it keeps its value after a figure change has finished.
    int32_t current;
};
}

// AnswerTo looks Heard up by this name with two parameters, and Listener finds the Tag method by
// name with none. A changed name or parameter list here still compiles and shows up when the
// delegate is made, so both places have to change together.
KAVRIN_BEGIN_CLASS(TopicScreenTests_Answers, TopicScreenTests::Answers, TopicScreenTests::kAssembly, "public class TopicScreenTests.Answers")
    KAVRIN_FIELD(box, "public App.DialogBox")
    KAVRIN_METHOD(TopicScreenTests::Answers_Heard, "public Heard(label, input)")
KAVRIN_END_CLASS()

namespace TopicScreenTests
{
// The least topic entry: a kind name and nothing to read.
struct Page
{
    App::TopicEntry base;
};
kavrin::String* Page_get_KindName(Page*) { return kavrin_string_new("Page"); }
void Page_ParseElement(Page*, bcl::XmlReader*) {}
}

KAVRIN_BEGIN_CLASS(TopicScreenTests_Page, TopicScreenTests::Page, TopicScreenTests::kAssembly, "public class TopicScreenTests.Page : App.TopicEntry")
    KAVRIN_METHOD(TopicScreenTests::Page_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(TopicScreenTests::Page_ParseElement, "public override ParseElement(reader)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TopicScreenTests_Item, TopicScreenTests::Item, TopicScreenTests::kAssembly, "public class TopicScreenTests.Item")
    KAVRIN_FIELD(name, "public string")
    KAVRIN_FIELD(index, "public int")
    KAVRIN_FIELD(kind, "public int")
    KAVRIN_FIELD(firstScored, "public int")
    KAVRIN_FIELD(figures, "public int")
    KAVRIN_FIELD(current, "public int")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TopicScreenTests_Tag, TopicScreenTests::Tag, TopicScreenTests::kAssembly, "public class TopicScreenTests.Tag")
    KAVRIN_FIELD(tag, "public string")
    KAVRIN_METHOD(TopicScreenTests::Tag_Heard, "public Heard()")
KAVRIN_END_CLASS()

namespace TopicScreenTests
{
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

// Base fixture with the helpers for building scenes. Game objects belong to m_Objects, while
// sprites and clips, which are not part of a game object, belong to m_Assets; TearDown releases
// both. The navigation fixture derives from it and inherits the process start as well.
class AppTopicScreen : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Both suites share one process start.
        static bool started = false;
        // The test framework calls this once for AppTopicScreen and once more for the derived
        // navigation suite, which inherits it. The guard makes the second call return without
        // starting the engine again.
        if (started)
            return;
        // Set before the start itself, so a start that fails is not tried a second time by the
        // other suite.
        started = true;
        s_Time = AppTesting::StartAppSceneForTests(kAssembly, {.animation = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    // Some tests end while a figure change is still running and input is locked, so every test
    // begins by allowing input again. The log, the answer flag and the clock are also put back,
    // because they outlive the fixture object.
    void SetUp() override
    {
        s_Heard.clear();
        s_BoxActiveAtAnswer = false;
        App::InputLock_set_InputAllowed(true);
        s_Time->SetFrameTime(0.0);
    }

    // The order matters. The panels first drop their static state while their objects still exist,
    // then the game objects go, and the sprites and clips go last because components on those
    // objects refer to them.
    void TearDown() override
    {
        App::DialogBox_ResetForTests();
        App::MessageBanner_ResetForTests();
        App::CameraViewportPanel_ResetForTests();
        App::ScreenMetrics_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::InputLock_ResetForTests();
        App::TopicScreen_ResetForTests();
        App::ModelController_ResetForTests();
        // In the navigation suite the device is a member of the fixture object and dies with it,
        // so the global pointer to it has to be dropped here.
        App::GestureInput_SetDevice(nullptr);
        m_Objects.DestroyAll();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        m_Assets.clear();
    }

    // Callers cast the result to the native RectTransform with static_cast, which checks nothing
    // at run time. The helper behind this therefore has to go on creating rect transforms,
    // although the declared type is the plain one.
    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent); }

    // Nothing ties T to the class object at compile time, so the caller has to pass the class that
    // was registered for T. A mismatch would give a pointer that reads the wrong fields.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass) { return AppTesting::AddScriptAs<T>(transform, klass); }
    // This and the next helper return the same script wrapper under two types. R is valid because
    // the objects made here are rect transforms.
    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::RectTransform* R(Transform& t) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::GameObject* G(Transform& t) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())); }
    // Reads the object's own active flag through the script side. The overload below takes a
    // native transform and asks the native object instead.
    static bool Active(ZolvaEngine::GameObject* g) { return ZolvaEngine::GameObject_get_activeSelf(g); }
    static bool Active(Transform& t) { return t.GetGameObject()->IsActive(); }
    template <class C>
    static ZolvaEngine::GameObject* GameObjectOf(C* component)
    {
        return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component));
    }
    static std::string TextOf(ZolvaEngine::UI::Text* text) { return ZolvaEngine::ScriptText(ZolvaEngine::UI::Text_Virtual_get_text(text)); }

    // The name is what matters: tests read the sprite back from an image and compare its name, so
    // no texture is needed. The sprite is kept in m_Assets because m_Objects does not know about
    // it.
    ZolvaEngine::Sprite* NewSprite(const char* name)
    {
        Sprite* sprite = CreateObjectFromCode<Sprite>();
        sprite->SetName(name);
        m_Assets.push_back(sprite);
        return reinterpret_cast<ZolvaEngine::Sprite*>(ScriptingWrapperFor(sprite));
    }

    // Resumes a coroutine once by calling MoveNext on its own class, and returns true if it
    // yielded again. Whatever the routine yielded to wait for is not waited for: the test plays
    // the scheduler and has to bring about the awaited condition itself before the next step.
    static bool Step(kavrin::IEnumerator* routine)
    {
        return scripttest::Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
    }

    // Builds a script string array whose length is exactly the number of labels, which is the
    // number the box compares with its rows.
    static kavrin::ArrayOf<kavrin::String*>* Labels(std::initializer_list<const char*> labels)
    {
        auto* array = static_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, uint32_t(labels.size())));
        uint32_t i = 0;
        for (const char* label : labels)
            (*array)[i++] = kavrin_string_new(label);
        return array;
    }

    // ---- the dialog box, built as a scene would hold it ----
    struct DialogParts
    {
        // The box holds the inner input line, status text and extra button, but it shows and hides
        // them by switching their parent objects. Those parents have no field on the box, so they
        // are returned here for the tests to look at.
        App::DialogBox* box;
        Transform* rowParent;
        ZolvaEngine::UI::Button* extra;
        Transform* extraParent;
        Transform* inputParent;
        Transform* statusParent;
    };

    // Builds the object tree first, assigns every field, and runs Awake and Start last. Each call
    // adds a further dialog, and the newest one becomes the shared instance, so code that reaches
    // the box through DialogBox_get_Instance gets the box built here.
    DialogParts MakeDialog(int32_t rowCount)
    {
        Transform& canvas = Make("DialogCanvas");
        Transform& root = Make("Dialog", &canvas);
        DialogParts parts{};
        parts.box = Add<App::DialogBox>(root, App_DialogBox);
        App::DialogBox* box = parts.box;
        // Has to be set before Awake and Start below, because the rows are built from this number.
        // Values under 2 are raised to 2 by the box, which also writes the raised number back
        // here.
        box->rowCount = rowCount;
        box->textColor = ZolvaEngine::Color{0.2f, 0.3f, 0.4f, 1};
        box->highlightColor = ZolvaEngine::Color{0.9f, 0.1f, 0.1f, 1};
        box->titleText = Add<ZolvaEngine::UI::Text>(Make("Title", &root), ZolvaEngine_UI_Text);
        box->messageText = Add<ZolvaEngine::UI::Text>(Make("Message", &root), ZolvaEngine_UI_Text);
        Transform& inputParent = Make("InputRow", &root);
        Transform& inputChild = Make("InputLine", &inputParent);
        box->inputRow = G(inputChild);
        box->inputField = Add<ZolvaEngine::UI::InputField>(inputChild, ZolvaEngine_UI_InputField);
        box->inputHintText = Add<ZolvaEngine::UI::Text>(Make("Hint", &inputChild), ZolvaEngine_UI_Text);
        Transform& statusParent = Make("StatusRow", &root);
        box->statusText = Add<ZolvaEngine::UI::Text>(Make("Status", &statusParent), ZolvaEngine_UI_Text);
        Transform& extraParent = Make("ExtraRow", &root);
        Transform& extra = Make("Extra", &extraParent);
        Add<ZolvaEngine::UI::Text>(extra, ZolvaEngine_UI_Text);
        parts.extra = Add<ZolvaEngine::UI::Button>(extra, ZolvaEngine_UI_Button);
        box->extraButton = G(extra);
        Transform& rows = Make("Rows", &root);
        Transform& row = Make("RowTemplate", &rows);
        // This image lies on the row object itself and becomes the row's background. The one on
        // the child named Inner is the second image below the row and becomes the inner picture,
        // so the two must stay on these objects.
        Add<ZolvaEngine::UI::Image>(row, ZolvaEngine_UI_Image);
        Add<ZolvaEngine::UI::Button>(row, ZolvaEngine_UI_Button);
        Add<ZolvaEngine::UI::Image>(Make("Inner", &row), ZolvaEngine_UI_Image);
        Add<ZolvaEngine::UI::Text>(Make("Label", &row), ZolvaEngine_UI_Text);
        box->rowTemplate = G(row);
        box->firstSprite = NewSprite("first");
        box->lastSprite = NewSprite("last");
        box->middleSprite = NewSprite("middle");
        box->firstInnerSprite = NewSprite("firstInner");
        box->lastInnerSprite = NewSprite("lastInner");
        box->middleInnerSprite = NewSprite("middleInner");
        // A lone button has a background of its own but no inner sprite to go with it, which is
        // why the row test checks no inner image in its one-label case.
        box->singleSprite = NewSprite("single");
        parts.rowParent = &rows;
        parts.extraParent = &extraParent;
        parts.inputParent = &inputParent;
        parts.statusParent = &statusParent;
        // Run by hand after the wiring, in the engine's order. Between them they build the rows
        // out of the template and publish the instance, and after Start the box is hidden, so a
        // test has to call Show before it looks for an active box.
        App::DialogBox_Awake(box);
        App::DialogBox_Start(box);
        return parts;
    }

    static App::DialogButtonRow* RowAt(App::DialogBox* box, int32_t i) { return kavrin::list_detail::GetItem(box->rows, i); }

    // Makes a new recorder for each call and binds a two-argument delegate to its Heard method.
    // The recorder keeps the box, so it can log whether the box was still active when the answer
    // came.
    App::DialogCallback* AnswerTo(App::DialogBox* box)
    {
        auto* answers = reinterpret_cast<Answers*>(kavrin_object_new(TopicScreenTests_Answers));
        answers->box = box;
        return reinterpret_cast<App::DialogCallback*>(
            kavrin_delegate_new(App_DialogCallback, &answers->header, kavrin_class_get_method_from_name(TopicScreenTests_Answers, "Heard", 2)));
    }

    static ZolvaEngine::Events::EventCallback* Listener(const char* tag)
    {
        auto* recorder = reinterpret_cast<Tag*>(kavrin_object_new(TopicScreenTests_Tag));
        recorder->tag = kavrin_string_new(tag);
        return reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
            kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &recorder->header, kavrin_class_get_method_from_name(TopicScreenTests_Tag, "Heard", 0)));
    }
    // Adds the listener through the script method AddListener, found by name with one parameter.
    // The method is looked up on the first call and kept in a static, since it is the same for
    // each event. Events logged this way appear in s_Heard under the given tag.
    static void Listen(ZolvaEngine::Events::ZolvaEvent* event, const char* tag)
    {
        static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
        void* args[] = {Listener(tag)};
        kavrin_runtime_invoke(add, event, args, nullptr);
    }

    // Set once by SetUpTestSuite and shared by both suites. Tests move time by writing to it,
    // because no engine loop advances it here.
    static inline TimeManager* s_Time = nullptr;
    AppTesting::TestObjects m_Objects;
    std::vector<Object*> m_Assets;
};

// ---------------------------------------------------------------- dialog box

TEST_F(AppTopicScreen, TheDialogBuildsAtLeastTwoRowsFromItsTemplateAndStartsHidden)
{
    struct Case
    {
        int32_t authored, built;
    };
    // The number of rows built is the larger of the authored number and 2: 0, 1 and 2 all give 2,
    // and 3 gives 3.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}})
    {
        DialogParts parts = MakeDialog(c.authored);
        ASSERT_EQ(c.built, kavrin::list_detail::GetCount(parts.box->rows)) << "authored " << c.authored;
        EXPECT_EQ(c.built, parts.box->rowCount);
        for (int32_t i = 0; i < c.built; ++i)
        {
            App::DialogButtonRow* row = RowAt(parts.box, i);
            EXPECT_EQ("DialogRow" + std::to_string(i), ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&row->root->base)));
            // New rows are put under the parent of the template rather than under the box itself,
            // so they take part in whatever layout the template had.
            EXPECT_EQ(S(*parts.rowParent), ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(row->root)));
            ASSERT_NE(nullptr, row->button);
            ASSERT_NE(nullptr, row->label);
            ASSERT_NE(nullptr, row->inner);
            EXPECT_NE(reinterpret_cast<void*>(row->background), reinterpret_cast<void*>(row->inner)) << "the inner image is the second one";
        }
        EXPECT_FALSE(Active(GameObjectOf(parts.box))) << "hidden after Start";
        // Earlier cases leave their boxes in the scene until TearDown, so this also shows that a
        // later box takes the instance over from an earlier one.
        EXPECT_EQ(parts.box, App::DialogBox_get_Instance());
    }
}

TEST_F(AppTopicScreen, DialogRowsTakeSpritesByPositionAndTheHighlightOnlyOnTheLast)
{
    // With four rows, the cases of one and two labels leave surplus rows that have to be switched
    // off, and the case of four uses them all.
    DialogParts parts = MakeDialog(4);
    App::DialogBox* box = parts.box;
    struct Case
    {
        std::initializer_list<const char*> labels;
        std::vector<const char*> backgrounds, inners;
    };
    // Position decides the sprites: one label uses the single sprite, two use first and last, and
    // with four the two rows between get the middle ones. The cases run on one box in growing
    // order, so the same row changes its part from case to case.
    const Case cases[] = {
        {{"Only"}, {"single"}, {}},
        {{"A", "B"}, {"first", "last"}, {"firstInner", "lastInner"}},
        {{"A", "B", "C", "D"}, {"first", "middle", "middle", "last"}, {"firstInner", "middleInner", "middleInner", "lastInner"}},
    };
    const ZolvaEngine::Color white{1, 1, 1, 1};
    for (const Case& c : cases)
    {
        App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels(c.labels), nullptr);
        // The request methods change the request and return it, so they can be chained. Show is
        // given a clone here, which keeps the box independent of later changes to the original
        // request.
        App::DialogBox_Show(box, App::DialogRequest_Clone(App::DialogRequest_HighlightLast(request)));
        const int32_t shown = int32_t(c.labels.size());
        for (int32_t i = 0; i < 4; ++i)
        {
            App::DialogButtonRow* row = RowAt(box, i);
            ASSERT_EQ(i < shown, Active(row->root)) << "row " << i << " of " << shown;
            if (i >= shown)
                continue;
            EXPECT_EQ(c.labels.begin()[i], TextOf(row->label));
            // Goes from the script sprite to the native object behind it, whose name was given in
            // MakeDialog. Comparing names makes a failure readable, where comparing pointers would
            // not.
            Sprite* background = reinterpret_cast<Sprite*>(ZolvaEngine::Object_GetCachedPtr(reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::UI::Image_get_sprite(row->background))));
            ASSERT_NE(nullptr, background);
            EXPECT_EQ(c.backgrounds[size_t(i)], std::string(background->GetName()));
            if (!c.inners.empty())
            {
                auto* inner = reinterpret_cast<Sprite*>(ZolvaEngine::Object_GetCachedPtr(reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::UI::Image_get_sprite(row->inner))));
                ASSERT_NE(nullptr, inner);
                EXPECT_EQ(c.inners[size_t(i)], std::string(inner->GetName()));
            }
            const bool last = i == shown - 1;
            const ZolvaEngine::Color label = reinterpret_cast<ZolvaEngine::UI::Graphic*>(row->label)->m_Color;
            const ZolvaEngine::Color back = reinterpret_cast<ZolvaEngine::UI::Graphic*>(row->background)->m_Color;
            // Both colours are checked on every shown row because rows are reused. Row 0 is the
            // last row in the one-label case and gets white text on the highlight colour; in the
            // next case it is the first of two and has to go back to the text colour on white. A
            // Show that coloured just the last row would leave it highlighted.
            const ZolvaEngine::Color wantLabel = last ? white : box->textColor;
            const ZolvaEngine::Color wantBack = last ? box->highlightColor : white;
            EXPECT_EQ(wantLabel.r, label.r) << "row " << i;
            EXPECT_EQ(wantLabel.g, label.g);
            EXPECT_EQ(wantBack.r, back.r) << "row " << i;
            EXPECT_EQ(wantBack.g, back.g);
        }
    }
    // Without the highlight every shown label keeps the text colour on white.
    App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels({"A", "B"}), nullptr));
    // The green parts tell the states apart: plain text has 0.3 and a plain background 1, while a
    // highlighted row would show 1 for the text and 0.1 for the background.
    EXPECT_EQ(box->textColor.g, reinterpret_cast<ZolvaEngine::UI::Graphic*>(RowAt(box, 1)->label)->m_Color.g);
    EXPECT_EQ(1.0f, reinterpret_cast<ZolvaEngine::UI::Graphic*>(RowAt(box, 1)->background)->m_Color.g);
}

// The label count is checked before anything on the box changes. The title keeps its old text, the
// box stays hidden and the opened event is not raised, so a refused request leaves no trace but
// the logged error. The limit is inclusive: three labels on three rows are accepted, four are not.
TEST_F(AppTopicScreen, ADialogWithMoreLabelsThanRowsIsRefusedAndTheBoxStaysAsItWas)
{
    DialogParts parts = MakeDialog(3);
    App::DialogBox* box = parts.box;
    Listen(box->onOpened, "opened");
    {
        // The capture covers just this block, so the error is expected from the refused Show and
        // not from the accepted one further down.
        LogCapture log;
        App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("Four"), kavrin_string_new("M"), Labels({"A", "B", "C", "D"}), nullptr));
        EXPECT_TRUE(log.Contains(kLogTypeError, App::kDialogTooManyLabelsLine));
    }
    EXPECT_FALSE(Active(GameObjectOf(box)));
    EXPECT_TRUE(s_Heard.empty()) << "not opened";
    EXPECT_NE("Four", TextOf(box->titleText));
    // As many labels as rows is fine.
    App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("Three"), kavrin_string_new("M"), Labels({"A", "B", "C"}), nullptr));
    EXPECT_TRUE(Active(GameObjectOf(box)));
    EXPECT_EQ("Three", TextOf(box->titleText));
    EXPECT_EQ(std::vector<std::string>{"opened"}, s_Heard);
}

// Pressing a button hides the box and raises the closed event before the callback runs. A callback
// may therefore open another dialog on the same box; in the other order the closing would hide the
// new dialog at once.
TEST_F(AppTopicScreen, AnAnswerClosesTheBoxFirstThenCallsBackWithTheShownLabelAndTheInput)
{
    DialogParts parts = MakeDialog(2);
    App::DialogBox* box = parts.box;
    Listen(box->onClosed, "closed");
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels({"Keep", "Send"}), AnswerTo(box));
    App::DialogRequest_WithInput(request, kavrin_string_new("typed"), kavrin_string_new("hint"));
    App::DialogBox_Show(box, App::DialogRequest_Clone(request));
    EXPECT_TRUE(Active(*parts.inputParent));
    EXPECT_EQ("hint", TextOf(box->inputHintText));
    EXPECT_FALSE(Active(*parts.extraParent)) << "no extra text";
    EXPECT_FALSE(Active(*parts.statusParent));
    // Changes the field after Show, so the answer tells the two sources apart: it has to carry the
    // text now in the field, edited, and not the text the request came with, typed.
    ZolvaEngine::UI::InputField_set_text(box->inputField, kavrin_string_new("edited"));
    ZolvaEngine::UI::Button_Press(RowAt(box, 1)->button);
    EXPECT_EQ((std::vector<std::string>{"closed", "Send|edited"}), s_Heard);
    EXPECT_FALSE(s_BoxActiveAtAnswer) << "the box is hidden before the callback runs";
    EXPECT_FALSE(Active(GameObjectOf(box)));

    // A second Show re-wires the buttons: one press, one answer; no input line without input text.
    s_Heard.clear();
    App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels({"Only"}), AnswerTo(box)));
    EXPECT_FALSE(Active(*parts.inputParent));
    ZolvaEngine::UI::Button_Press(RowAt(box, 0)->button);
    // The single closed and single answer show that the listener of the earlier Show is gone;
    // otherwise one press would answer twice. The input part is still edited: a request without
    // input text hides the row and leaves the field's text as it was, and the answer reads the
    // field in either case. Callbacks of dialogs without an input line should therefore ignore
    // that argument.
    EXPECT_EQ((std::vector<std::string>{"closed", "Only|edited"}), s_Heard);

    // Without a callback the button still closes the box.
    s_Heard.clear();
    App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels({"Only"}), nullptr));
    ZolvaEngine::UI::Button_Press(RowAt(box, 0)->button);
    EXPECT_EQ(std::vector<std::string>{"closed"}, s_Heard);
}

// With localize set, the box translates title, message and labels on showing, and the callback
// receives the label as shown. A receiver that wants to recognise an answer has to compare it with
// the translated text and not with the key, as the topic screen's OnDialogClosed does.
TEST_F(AppTopicScreen, ALocalizedDialogAnswersWithTheTranslatedLabel)
{
    DialogParts parts = MakeDialog(2);
    App::DialogBox* box = parts.box;
    const std::string translated = ZolvaEngine::ScriptText(App::Localizer_Translate(kavrin_string_new("dialog.answer.yes")));
    // If key and translation were equal, the comparisons below would hold even when nothing was
    // translated, so the test stops here in that case.
    ASSERT_NE("dialog.answer.yes", translated) << "the test needs a translation that differs from its key";
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("dialog.title"), kavrin_string_new("dialog.message"),
                                                         Labels({"dialog.answer.yes"}), AnswerTo(box));
    App::DialogBox_Show(box, App::DialogRequest_Clone(App::DialogRequest_Localize(request)));
    EXPECT_EQ(translated, TextOf(RowAt(box, 0)->label));
    ZolvaEngine::UI::Button_Press(RowAt(box, 0)->button);
    ASSERT_EQ(1u, s_Heard.size());
    EXPECT_EQ(translated + "|", s_Heard[0]);
}

// The extra button shares the callback with the answer rows but leaves the box open, so a callback
// has to expect more than one call for one Show. It is told apart by its label, here More.
TEST_F(AppTopicScreen, TheExtraButtonAnswersWithoutClosingAndTheStatusLineKeepsTheDialog)
{
    DialogParts parts = MakeDialog(2);
    App::DialogBox* box = parts.box;
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("Title"), kavrin_string_new("Message"), Labels({"A", "B"}), AnswerTo(box));
    App::DialogBox_Show(box, App::DialogRequest_Clone(App::DialogRequest_WithExtraButton(request, kavrin_string_new("More"))));
    EXPECT_TRUE(Active(*parts.extraParent));
    ZolvaEngine::UI::Button_Press(parts.extra);
    EXPECT_EQ(std::vector<std::string>{"More|"}, s_Heard);
    EXPECT_TRUE(s_BoxActiveAtAnswer);
    EXPECT_TRUE(Active(GameObjectOf(box)));

    // The status line is added to the open dialog: title, message and rows keep what they showed.
    // It lasts until the next Show, which switches its row off again.
    App::DialogBox_ShowStatus(box, kavrin_string_new("Sending"), false);
    EXPECT_TRUE(Active(*parts.statusParent));
    EXPECT_EQ("Sending", TextOf(box->statusText));
    EXPECT_EQ("Title", TextOf(box->titleText));
    EXPECT_EQ("Message", TextOf(box->messageText));
    EXPECT_TRUE(Active(RowAt(box, 1)->root));
    // A new Show hides the status line again.
    App::DialogBox_Show(box, App::DialogRequest_Clone(request));
    EXPECT_FALSE(Active(*parts.statusParent));
}

// Each request method changes the request in place and returns it, which is why the long chain
// below needs no result. Clone copies the fields into a new object, but the label array is the
// same object in both, so writing into that array afterwards would change the original and the
// copy alike.
TEST_F(AppTopicScreen, ARequestCopiesEveryFieldAndSharesItsLabels)
{
    auto* labels = Labels({"x"});
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("t"), kavrin_string_new("m"), labels, nullptr);
    EXPECT_EQ("", ZolvaEngine::ScriptText(request->inputHint));
    // Null input text and null extra text mean that the dialog has no such line; the box hides
    // their rows in that case.
    EXPECT_EQ(nullptr, request->inputText);
    EXPECT_EQ(nullptr, request->extraText);
    EXPECT_FALSE(request->highlightLast || request->localize);
    App::DialogRequest_Localize(App::DialogRequest_HighlightLast(App::DialogRequest_WithExtraButton(
        App::DialogRequest_WithInput(App::DialogRequest_SetTexts(request, kavrin_string_new("T2"), kavrin_string_new("M2")), kavrin_string_new("in"),
                                     kavrin_string_new("h")),
        kavrin_string_new("e"))));
    App::DialogRequest* copy = App::DialogRequest_Clone(request);
    EXPECT_NE(copy, request);
    EXPECT_EQ("T2", ZolvaEngine::ScriptText(copy->title));
    EXPECT_EQ("M2", ZolvaEngine::ScriptText(copy->message));
    EXPECT_EQ("in", ZolvaEngine::ScriptText(copy->inputText));
    EXPECT_EQ("h", ZolvaEngine::ScriptText(copy->inputHint));
    EXPECT_EQ("e", ZolvaEngine::ScriptText(copy->extraText));
    EXPECT_TRUE(copy->highlightLast && copy->localize);
    EXPECT_EQ(labels, copy->buttonLabels);
}

// ---------------------------------------------------------------- message banner

TEST_F(AppTopicScreen, TheBannerSlidesInHoldsAndSlidesOutOnAClipBuiltFromItsWidth)
{
    // The rect starts at x -77 so that Start has something to correct: it moves the banner to x 0
    // and leaves y at 12.
    Transform& root = Make("Banner");
    ::UI::RectTransform& rect = static_cast<::UI::RectTransform&>(root);
    rect.SetSizeDelta(Vector2f(240, 40));
    rect.SetAnchoredPosition(Vector2f(-77, 12));
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetName("Slide");
    clip->SetLegacy(true);
    m_Assets.push_back(clip);
    Animation& animation = *static_cast<Animation*>(AddComponent(*root.GetGameObject(), TypeOf<Animation>()));
    animation.SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
    animation.SetClip(PPtr<AnimationClip>(clip));
    Add<ZolvaEngine::UI::Text>(Make("Label", &root), ZolvaEngine_UI_Text);
    // Awake runs as the component is added and looks for the animation and the label at that
    // moment, so both have to exist before this line. The two durations can follow it because they
    // are read when the clip is built.
    auto* banner = Add<App::MessageBanner>(root, App_MessageBanner);
    banner->slideSeconds = 0.5f;
    banner->holdSeconds = 2.0f;
    // Awake ran when the component was added: it found the animation and the label.
    EXPECT_EQ(banner, App::MessageBanner_get_Instance());
    ASSERT_NE(nullptr, banner->animation);
    ASSERT_NE(nullptr, banner->label);
    App::MessageBanner_Start(banner);
    EXPECT_EQ(0.0f, rect.GetAnchoredPosition().x) << "outside the screen at rest";
    EXPECT_EQ(12.0f, rect.GetAnchoredPosition().y);

    // The routine is stepped by hand. The first step writes the text and yields, the second builds
    // the clip from the width the layout has by then, starts it and yields while it plays. Reading
    // the width any earlier would give that of the previous message.
    kavrin::IEnumerator* routine = App::MessageBanner_ShowRoutine(banner, kavrin_string_new("Saved"));
    ASSERT_TRUE(Step(routine)) << "waits for the end of the frame";
    EXPECT_EQ("Saved", TextOf(banner->label));
    EXPECT_TRUE(clip->GetFloatCurves().empty()) << "nothing built before the layout has its size";
    // Stands in for the layout pass that widens the banner for its new text. The clip has to use
    // 300 and not the 240 set above, which proves that the width is read after the wait.
    rect.SetSizeDelta(Vector2f(300, 40));   // the rebuilt layout's width
    ASSERT_TRUE(Step(routine)) << "plays, then waits while playing";
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    const FloatCurve& curve = clip->GetFloatCurves().front();
    EXPECT_EQ("", std::string(curve.path.c_str()));
    EXPECT_EQ(App::kBannerSlideProperty, std::string(curve.attribute.c_str()));
    const AnimationCurve& c = curve.curve;
    ASSERT_EQ(4, c.GetKeyCount());
    // The times add up from 0.5 s of sliding and 2 s of holding: 0.5, then 0.5 + 2 = 2.5, then 2.5
    // + 0.5 = 3. The offset is the negative width, so the banner moves left by its 300 pixels,
    // stays there and returns.
    const float times[4] = {0, 0.5f, 2.5f, 3.0f}, values[4] = {0, -300, -300, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(times[i], c.GetKey(i).time) << i;
        EXPECT_FLOAT_EQ(values[i], c.GetKey(i).value) << i;
    }
    // Infinite slopes on the two sides of the hold turn that stretch into a step, so the curve
    // keeps the value -300 between the two keys. Finite slopes there could bend it and make the
    // banner drift while it should stand still.
    EXPECT_TRUE(std::isinf(c.GetKey(1).outSlope));
    EXPECT_TRUE(std::isinf(c.GetKey(2).inSlope));
    EXPECT_FLOAT_EQ(100.0f, c.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(6.0f, c.GetKey(3).inSlope);
    // Still while held, whatever the tangents of the keys around.
    EXPECT_FLOAT_EQ(-300.0f, c.Evaluate(1.0f));
    EXPECT_FLOAT_EQ(-300.0f, c.Evaluate(2.4f));
    EXPECT_FLOAT_EQ(0.0f, c.Evaluate(3.0f));
    EXPECT_TRUE(animation.IsPlaying());
    // A second message stops the slide and builds the clip anew from the new width.
    kavrin::IEnumerator* second = App::MessageBanner_ShowRoutine(banner, kavrin_string_new("A longer notice"));
    ASSERT_TRUE(Step(second));
    rect.SetSizeDelta(Vector2f(420, 40));
    ASSERT_TRUE(Step(second));
    // Still one curve: the second message replaces the old curve instead of adding another to it,
    // and the new key holds -420 from the new width.
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_FLOAT_EQ(-420.0f, clip->GetFloatCurves().front().curve.GetKey(1).value);
    // Both routines wait on the same animation, so stopping it once lets both of them finish on
    // their next step.
    animation.Stop();
    EXPECT_FALSE(Step(second)) << "ends once the animation has stopped";
    EXPECT_FALSE(Step(routine)) << "the earlier routine ends with it";
}

// ---------------------------------------------------------------- camera viewport

namespace
{
// Read by the viewport hooks, which are lambdas without captures and so need static data. SetUp
// does not reset these two, so each viewport test sets them before it first applies, refits, adds
// curves or runs LateUpdate.
float s_ViewportSide = 0;
bool s_ViewportSideShown = false;
}

// The expected numbers are shares of the 1000-wide canvas at scale 1: the side screen takes 300,
// or 0.3, and the menu 200, or 0.2. The clear part therefore starts at 0.3 and is 1 - 0.3 - 0.2 =
// 0.5 wide. Apply(false) leaves room for both, and Apply(true) ignores the side screen and gives 0
// and 0.8.
TEST_F(AppTopicScreen, TheViewportKeepsClearOfTheSideScreenAndTheMenu)
{
    App::CameraViewportPanel_SetHooks({[] { return s_ViewportSide; }, [] { return s_ViewportSideShown; }});
    Transform& canvas = Make("Canvas");
    static_cast<::UI::RectTransform&>(canvas).SetSizeDelta(Vector2f(1000, 700));
    App::ScreenScale_set_CanvasRect(R(canvas));
    App::ScreenScale_set_Factor(1.0f);
    Transform& menu = Make("Menu", &canvas);
    static_cast<::UI::RectTransform&>(menu).SetSizeDelta(Vector2f(200, 700));
    auto* menuPanel = Add<App::UiPanel>(menu, App_UiPanel);
    Transform& view = Make("View", &canvas);
    ::Camera& camera = *static_cast<::Camera*>(AddComponent(*view.GetGameObject(), TypeOf<::Camera>()));
    // The y of 0.1 and height of 0.8 are not full-screen values, so the checks can see that Apply
    // leaves both as they are.
    camera.SetNormalizedViewportRect(Rectf(0, 0.1f, 1, 0.8f));
    auto* panel = Add<App::CameraViewportPanel>(view, App_CameraViewportPanel);
    panel->menuPanel = menuPanel;
    App::CameraViewportPanel_Awake(panel);
    ASSERT_NE(nullptr, panel->viewCamera);

    struct Case
    {
        int32_t screenWidth;   // 1000: wide, 600: narrow, 400: very narrow
        bool shown;
        bool fit;
        // Apply(false), Apply(true), Refit: x and width; Refit of a fit-less panel leaves the rect.
        float applyX, applyW, ignoreX, ignoreW, refitX, refitW, refitY;
    };
    const Case cases[] = {
        {1000, true, true, 0.3f, 0.5f, 0, 0.8f, 0.3f, 0.5f, 0.1f},
        {1000, false, true, 0, 0.8f, 0, 0.8f, 0, 0.8f, 0.1f},
        // A narrow phone: the menu overlays the view in Refit, Apply still counts it.
        {600, true, true, 0.3f, 0.5f, 0, 0.8f, 0.3f, 0.7f, 0.1f},
        // Very narrow: Refit takes the whole screen even with the side screen shown.
        {400, true, true, 0.3f, 0.5f, 0, 0.8f, 0, 1, 0},
        // Without fitToPanels Refit leaves the rectangle as Apply(true) left it.
        {1000, true, false, 0.3f, 0.5f, 0, 0.8f, 0, 0.8f, 0.1f},
    };
    s_ViewportSide = 300;
    for (const Case& c : cases)
    {
        // Changes the screen width but not the canvas, which stays 1000 wide. The shares 0.3 and
        // 0.2 are therefore the same in each case, and the screen width just selects the rule:
        // wide, narrow or very narrow.
        App::ScreenMetrics_SetForTests({c.screenWidth, 700, {}});
        s_ViewportSideShown = c.shown;
        panel->fitToPanels = c.fit;
        // Each case starts from the same rectangle, because the very narrow one ends with the
        // whole screen, y included, and Apply would carry that y and height into the next case.
        camera.SetNormalizedViewportRect(Rectf(0, 0.1f, 1, 0.8f));
        App::CameraViewportPanel_Apply(panel, false);
        EXPECT_FLOAT_EQ(c.applyX, camera.GetNormalizedViewportRect().x) << c.screenWidth << c.shown;
        EXPECT_FLOAT_EQ(c.applyW, camera.GetNormalizedViewportRect().width);
        EXPECT_FLOAT_EQ(0.1f, camera.GetNormalizedViewportRect().y) << "y and height kept";
        EXPECT_FLOAT_EQ(0.8f, camera.GetNormalizedViewportRect().height);
        // Has to come between Apply(false) and Refit: the case without fitToPanels expects Refit
        // to leave exactly the rectangle that this call produced.
        App::CameraViewportPanel_Apply(panel, true);
        EXPECT_FLOAT_EQ(c.ignoreX, camera.GetNormalizedViewportRect().x);
        EXPECT_FLOAT_EQ(c.ignoreW, camera.GetNormalizedViewportRect().width);
        App::CameraViewportPanel_Refit(panel);
        EXPECT_FLOAT_EQ(c.refitX, camera.GetNormalizedViewportRect().x) << c.screenWidth << c.shown << c.fit;
        EXPECT_FLOAT_EQ(c.refitW, camera.GetNormalizedViewportRect().width);
        EXPECT_FLOAT_EQ(c.refitY, camera.GetNormalizedViewportRect().y);
        EXPECT_EQ(c.screenWidth > 450, App::CameraViewportPanel_IsShown(panel)) << "very narrow screens leave the viewport out";
    }
    // The screen width at the narrow limit and one past it.
    s_ViewportSideShown = true;
    panel->fitToPanels = true;
    // Both limits belong to the narrower side. At 650 the menu is not subtracted and the width is
    // 1 - 0.3 = 0.7, at 651 it is and 0.5 remains. At 450 the view takes the whole width, and at
    // 451 it is back to 0.7.
    App::ScreenMetrics_SetForTests({650, 700, {}});
    App::CameraViewportPanel_Refit(panel);
    EXPECT_FLOAT_EQ(0.7f, camera.GetNormalizedViewportRect().width) << "650 is narrow";
    App::ScreenMetrics_SetForTests({651, 700, {}});
    App::CameraViewportPanel_Refit(panel);
    EXPECT_FLOAT_EQ(0.5f, camera.GetNormalizedViewportRect().width) << "651 is not";
    App::ScreenMetrics_SetForTests({450, 700, {}});
    App::CameraViewportPanel_Refit(panel);
    EXPECT_FLOAT_EQ(1.0f, camera.GetNormalizedViewportRect().width) << "450 is very narrow";
    App::ScreenMetrics_SetForTests({451, 700, {}});
    App::CameraViewportPanel_Refit(panel);
    EXPECT_FLOAT_EQ(0.7f, camera.GetNormalizedViewportRect().width) << "451 is only narrow";
}

// The panel adds two curves to a shared clip, one for the viewport's x and one for its width, and
// each runs from the present layout to the one without the side screen. The same clip can then
// move the panels and the view together. The call goes through the UiPanel base, as for any other
// panel.
TEST_F(AppTopicScreen, TheViewportCurvesSlideItsXAndWidthWithThePanels)
{
    App::CameraViewportPanel_SetHooks({[] { return s_ViewportSide; }, [] { return s_ViewportSideShown; }});
    Transform& canvas = Make("Canvas");
    static_cast<::UI::RectTransform&>(canvas).SetSizeDelta(Vector2f(1000, 700));
    App::ScreenScale_set_CanvasRect(R(canvas));
    App::ScreenScale_set_Factor(1.0f);
    Transform& menu = Make("Menu", &canvas);
    static_cast<::UI::RectTransform&>(menu).SetSizeDelta(Vector2f(200, 700));
    Transform& view = Make("View", &canvas);
    AddComponent(*view.GetGameObject(), TypeOf<::Camera>());
    auto* panel = Add<App::CameraViewportPanel>(view, App_CameraViewportPanel);
    panel->menuPanel = Add<App::UiPanel>(menu, App_UiPanel);
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetLegacy(true);
    m_Assets.push_back(clip);
    auto* scriptClip = reinterpret_cast<ZolvaEngine::AnimationClip*>(ScriptingWrapperFor(clip));
    s_ViewportSide = 300;
    s_ViewportSideShown = false;
    struct Case
    {
        int32_t screenWidth;
        bool fit;
        float xFrom, widthFrom, widthTo;
    };
    // Wide with fitting, the width goes from 1 - 0.3 - 0.2 = 0.5 to 1 - 0.2 = 0.8. Narrow, the
    // menu is not subtracted, so it goes from 0.7 to 1. Without fitting, the hidden side screen
    // takes no room, and the width goes from 0.8 to 1.
    const Case cases[] = {
        {1000, true, 0.3f, 0.5f, 0.8f},   // the side space counts even while hidden
        {600, true, 0.3f, 0.7f, 1.0f},    // narrow: the menu overlays
        {1000, false, 0.0f, 0.8f, 1.0f},  // hidden side screen; back to the full width
    };
    for (const Case& c : cases)
    {
        App::ScreenMetrics_SetForTests({c.screenWidth, 700, {}});
        panel->fitToPanels = c.fit;
        // The clip is reused from case to case, so it is emptied first and the count of two below
        // belongs to this case alone.
        clip->ClearCurves();
        App::UiPanel_CallAddCurves(&panel->base, scriptClip, kavrin_string_new("View"), false, false);
        const auto& curves = clip->GetFloatCurves();
        ASSERT_EQ(2u, curves.size());
        // Sorts the curves by property instead of relying on the order in which they were added:
        // slot 0 is x, slot 1 the other one. Two curves for the same property would leave a slot
        // null and stop at the assertion below.
        std::vector<const FloatCurve*> byName(2, nullptr);
        for (const FloatCurve& f : curves)
            byName[std::string(f.attribute.c_str()) == App::kViewportXProperty ? 0 : 1] = &f;
        ASSERT_TRUE(byName[0] && byName[1]);
        EXPECT_EQ("View", std::string(byName[0]->path.c_str()));
        EXPECT_FLOAT_EQ(c.xFrom, byName[0]->curve.GetKey(0).value) << c.screenWidth << c.fit;
        EXPECT_FLOAT_EQ(0.0f, byName[0]->curve.GetKey(1).value);
        EXPECT_FLOAT_EQ(0.75f, byName[0]->curve.GetKey(1).time);
        EXPECT_FLOAT_EQ(c.widthFrom, byName[1]->curve.GetKey(0).value) << c.screenWidth << c.fit;
        EXPECT_FLOAT_EQ(c.widthTo, byName[1]->curve.GetKey(1).value);
    }
    // Reversed halves: the second half of the timeline, from the end value back.
    App::ScreenMetrics_SetForTests({1000, 700, {}});
    panel->fitToPanels = true;
    clip->ClearCurves();
    // With both flags set the curves run the other way and take the second half of the timeline.
    // They start at 0.75 / 2 = 0.375 s, and x goes from 0 to 0.3 instead of from 0.3 to 0.
    App::UiPanel_CallAddCurves(&panel->base, scriptClip, kavrin_string_new("View"), true, true);
    for (const FloatCurve& f : clip->GetFloatCurves())
    {
        EXPECT_FLOAT_EQ(0.375f, f.curve.GetKey(0).time);
        if (std::string(f.attribute.c_str()) == App::kViewportXProperty)
        {
            EXPECT_FLOAT_EQ(0.0f, f.curve.GetKey(0).value);
            EXPECT_FLOAT_EQ(0.3f, f.curve.GetKey(1).value);
        }
    }
}
// LateUpdate remembers the screen and side-screen state it last fitted to and writes the camera
// rectangle when one of them differs. No menu panel is assigned here, so the side screen's 250 of
// 1000 is all that is taken off, and x becomes 0.25.
TEST_F(AppTopicScreen, TheViewportRefitsOnlyWhenTheScreenOrTheSideScreenChanged)
{
    App::CameraViewportPanel_SetHooks({[] { return s_ViewportSide; }, [] { return s_ViewportSideShown; }});
    Transform& canvas = Make("Canvas");
    static_cast<::UI::RectTransform&>(canvas).SetSizeDelta(Vector2f(1000, 700));
    App::ScreenScale_set_CanvasRect(R(canvas));
    App::ScreenScale_set_Factor(1.0f);
    Transform& view = Make("View", &canvas);
    ::Camera& camera = *static_cast<::Camera*>(AddComponent(*view.GetGameObject(), TypeOf<::Camera>()));
    auto* panel = Add<App::CameraViewportPanel>(view, App_CameraViewportPanel);
    App::CameraViewportPanel_Awake(panel);
    panel->fitToPanels = true;
    s_ViewportSide = 250;
    s_ViewportSideShown = true;
    App::ScreenMetrics_SetForTests({1000, 700, {}});
    App::CameraViewportPanel_LateUpdate(panel);
    EXPECT_FLOAT_EQ(0.25f, camera.GetNormalizedViewportRect().x) << "the first look refits";
    // Writes a rectangle that a refit would overwrite with x 0.25. That it survives the next
    // LateUpdate shows that an unchanged state does not cause another write.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    App::CameraViewportPanel_LateUpdate(panel);
    EXPECT_FLOAT_EQ(0.0f, camera.GetNormalizedViewportRect().x) << "nothing changed: left alone";
    s_ViewportSideShown = false;
    App::CameraViewportPanel_LateUpdate(panel);
    EXPECT_FLOAT_EQ(0.0f, camera.GetNormalizedViewportRect().x);
    EXPECT_FLOAT_EQ(1.0f, camera.GetNormalizedViewportRect().width) << "the side screen closed";
    s_ViewportSideShown = true;
    App::CameraViewportPanel_LateUpdate(panel);
    EXPECT_FLOAT_EQ(0.25f, camera.GetNormalizedViewportRect().x) << "and opened again";
    App::ScreenMetrics_SetForTests({400, 700, {}});
    App::CameraViewportPanel_LateUpdate(panel);
    EXPECT_FLOAT_EQ(0.0f, camera.GetNormalizedViewportRect().x) << "the screen became very narrow";
    EXPECT_FLOAT_EQ(1.0f, camera.GetNormalizedViewportRect().width);
}
}

// ---------------------------------------------------------------- topic screen

namespace TopicScreenTests
{
// Touches, a mouse that stays still, and a clock.
class TopicTestDevice : public App::GestureInputDevice
{
public:
    // Set through Touch by the tests. An empty list means no fingers on the screen, which the
    // topic screen treats as mouse input.
    std::vector<App::GestureTouch> touches;
    float now = 0;
    bool GetKey(int32_t) override { return false; }
    bool GetKeyDown(int32_t) override { return false; }
    bool GetKeyUp(int32_t) override { return false; }
    bool HasMouseButton(int32_t) override { return true; }
    bool GetMouseButton(int32_t) override { return false; }
    bool GetMouseButtonDown(int32_t) override { return false; }
    bool GetMouseButtonUp(int32_t) override { return false; }
    Vector3 MousePosition() override { return Vector3{0, 0, 0}; }
    bool HasAxis(const std::string&) override { return false; }
    float GetAxis(const std::string&) override { return 0; }
    int32_t TouchCount() override { return int32_t(touches.size()); }
    App::GestureTouch GetTouch(int32_t index) override { return touches[size_t(index)]; }
    float SmoothDeltaTime() override { return 0.05f; }
    float Time() override { return now; }
    int32_t FrameCount() override { return 0; }
    // Replaces all fingers at once. Each finger's number is the size of the list before it is
    // added, so two points become fingers 0 and 1. All of them are in the moved phase with no
    // movement since the last frame.
    void Touch(std::initializer_list<Vector2> at)
    {
        touches.clear();
        for (Vector2 p : at)
            touches.push_back(App::GestureTouch{int32_t(touches.size()), p, Vector2{0, 0}, App::kTouchMoved});
    }
};

// The catalogue the hooks answer from: list 0 and list 1.
std::vector<Item*> s_List0, s_List1;
// Both the screen's deltaTime hook and the engine clock in Frame use this value, so the screen's
// own stepping and the time seen by waiting coroutines stay in agreement.
float s_TopicDelta = 0.05f;
bool s_SideMenuOpen = false, s_OnboardingOpen = false;

// The test's items live in native memory (the lists above), which the collector does not scan:
// each is held by a handle until the case ends.
std::vector<uint32_t> s_ItemHandles;

// The handle is taken before the name string is made, because that allocation could start a
// collection while nothing the collector scans refers to the new item yet. The default of -2 for
// firstScored means a topic without an end page.
Item* NewItem(const char* name, int32_t index, int32_t kind, int32_t firstScored = -2, int32_t figures = 0)
{
    auto* item = reinterpret_cast<Item*>(kavrin_object_new(TopicScreenTests_Item));
    s_ItemHandles.push_back(kavrin_gchandle_new(&item->header, false));
    item->name = kavrin_string_new(name);
    item->index = index;
    item->kind = kind;
    item->firstScored = firstScored;
    item->figures = figures;
    return item;
}
// An unchecked cast, valid because the objects given to these hooks are Items. A test that hands
// the screen a real catalogue entry has to install the default hooks instead of CatalogueHooks.
Item* AsItem(kavrin::Object* o) { return reinterpret_cast<Item*>(o); }

// An open routine that records the entry's name and ends at once.
kavrin::IEnumerator* RecordOpen(kavrin::Object* entry, ZolvaEngine::Events::EventCallback*)
{
    // Logs the request and does nothing else. In particular it does not make the entry the
    // screen's topic, so after an opening the screen still stands at the old topic, and several
    // tests navigate twice from the same place because of that.
    s_Heard.push_back("open " + ZolvaEngine::ScriptText(AsItem(entry)->name));
    co_return;
}

// Returns a new set of hooks by value, so a test can change single entries and install the result
// without affecting other tests. Hooks not assigned here keep what TopicScreenHooks starts with.
// The width of 1000 fixes the long-swipe distance used in the tests at 0.35 x 1000 = 350.
App::TopicScreenHooks CatalogueHooks()
{
    App::TopicScreenHooks hooks;
    hooks.screenWidth = [] { return int32_t(1000); };
    hooks.screenHeight = [] { return int32_t(600); };
    hooks.deltaTime = [] { return s_TopicDelta; };
    hooks.itemName = [](kavrin::Object* o) { return AsItem(o)->name; };
    hooks.itemIndex = [](kavrin::Object* o) { return AsItem(o)->index; };
    hooks.firstScoredIndex = [](kavrin::Object* o) { return AsItem(o)->firstScored; };
    // Kinds 1 to 3 count as topics. Sections (0) and row items (4) do not, so navigation passes
    // over sections or stops at them without opening anything.
    hooks.isTopicEntry = [](kavrin::Object* o) { return AsItem(o)->kind >= 1 && AsItem(o)->kind <= 3; };
    hooks.isSceneCommandTopic = [](kavrin::Object* o) { return AsItem(o)->kind == 3; };
    hooks.isFigureTopic = [](kavrin::Object* o) { return AsItem(o)->kind == 2; };
    hooks.figureCount = [](kavrin::Object* o) { return AsItem(o)->figures; };
    hooks.currentFigure = [](kavrin::Object* o) { return AsItem(o)->current; };
    // Logs which figure the screen asks for and gives no sprite. The slide tests check movement
    // and order, and for those a picture is not needed.
    hooks.figureImage = [](kavrin::Object*, int32_t index) -> ZolvaEngine::Sprite* {
        s_Heard.push_back("figure image " + std::to_string(index));
        return nullptr;
    };
    hooks.listCount = [](int32_t list) { return int32_t(list == 0 ? s_List0.size() : s_List1.size()); };
    // The index is not checked, so it has to be below what listCount returns for the same list.
    // The walks to the previous and next topic have to stop inside the list for this reason.
    hooks.listItem = [](int32_t list, int32_t index) { return &(list == 0 ? s_List0 : s_List1)[size_t(index)]->header; };
    hooks.openEntry = RecordOpen;
    hooks.slideAnimate = [](bool show) { s_Heard.push_back(show ? "slide panel shows" : "slide panel hides"); };
    hooks.sideMenuIsOpen = [] { return s_SideMenuOpen; };
    hooks.onboardingIsOpen = [] { return s_OnboardingOpen; };
    hooks.sideMenuClose = [](bool) { s_Heard.push_back("side menu closed"); };
    hooks.rowLabel = [](kavrin::Object* o) { return AsItem(o)->name; };
    hooks.rowSelect = [](kavrin::Object* o, bool on) { s_Heard.push_back(std::string(on ? "select " : "deselect ") + ZolvaEngine::ScriptText(AsItem(o)->name)); };
    return hooks;
}

class AppTopicScreenNavigation : public AppTopicScreen
{
protected:
    void TearDown() override
    {
        // The base clean-up runs first, while the items are still held by their handles, because
        // the screen being taken down refers to them. The handles are freed after that.
        AppTopicScreen::TearDown();
        s_List0.clear();
        s_List1.clear();
        for (uint32_t handle : s_ItemHandles)
            kavrin_gchandle_free(handle);
        s_ItemHandles.clear();
    }

    void SetUp() override
    {
        AppTopicScreen::SetUp();
        s_List0.clear();
        s_List1.clear();
        s_TopicDelta = 0.05f;
        s_SideMenuOpen = s_OnboardingOpen = false;
        // Hooks, device and scale have to be in place before BuildScreen, because adding the
        // TopicScreen component already runs its Awake.
        App::TopicScreen_SetHooks(CatalogueHooks());
        App::GestureInput_SetDevice(&m_Device);
        App::ScreenScale_set_Factor(1.0f);
        m_Frame = 0;
        s_Time->SetFrameCount(0);
        BuildScreen();
    }

    // Builds the screen's object tree and wires it up. The TopicScreen component is added before
    // its fields are assigned, so its Awake runs without them; the two assertions at the end show
    // what Awake has done by then, publishing the instance and creating the list of page toggles.
    void BuildScreen()
    {
        Transform& root = Make("TopicScreen");
        Transform& slide = Make("Slide", &root);
        auto& slideRect = static_cast<::UI::RectTransform&>(slide);
        // A slide image 200 wide at x 500 gives the figure-change tests their numbers: the next
        // picture waits at 700, and a change moves both by 200.
        slideRect.SetSizeDelta(Vector2f(200, 100));
        slide.SetPosition(Vector3f(500, 300, 0));
        Transform& incoming = Make("Incoming", &slide);
        Transform& previous = Make("Previous", &root);
        Transform& next = Make("Next", &root);
        Transform& end = Make("EndPage", &root);
        Transform& articleArea = Make("ArticleArea", &root);
        Transform& rows = Make("Rows", &root);
        // Kept outside the Rows object, so the child counts of the row group hold just the rows
        // made from it.
        m_RowPrefab = &Make("RowPrefab");
        Add<ZolvaEngine::UI::Text>(*m_RowPrefab, ZolvaEngine_UI_Text);
        Add<App::ToggleOverride>(*m_RowPrefab, App_ToggleOverride);
        m_Slide = Add<ZolvaEngine::UI::Image>(slide, ZolvaEngine_UI_Image);
        m_Incoming = Add<ZolvaEngine::UI::Image>(incoming, ZolvaEngine_UI_Image);
        m_Previous = Add<ZolvaEngine::UI::Button>(previous, ZolvaEngine_UI_Button);
        m_Next = Add<ZolvaEngine::UI::Button>(next, ZolvaEngine_UI_Button);
        m_ScoredButton = Add<ZolvaEngine::UI::Button>(Make("Scored", &end), ZolvaEngine_UI_Button);
        m_EndButton = Add<ZolvaEngine::UI::Button>(Make("Back", &end), ZolvaEngine_UI_Button);
        m_NextTopicButton = Add<ZolvaEngine::UI::Button>(Make("NextTopic", &end), ZolvaEngine_UI_Button);
        m_Title = Add<ZolvaEngine::UI::Text>(Make("Title", &root), ZolvaEngine_UI_Text);
        m_Article = Add<ZolvaEngine::UI::Text>(Make("Article", &articleArea), ZolvaEngine_UI_Text);
        m_Rows = Add<App::ToggleGroupOverride>(rows, App_ToggleGroupOverride);
        // Lets the one selected row be switched off again, which the language test uses to see a
        // row deselected.
        m_Rows->allowSwitchOff = true;
        m_ArticleArea = &articleArea;
        m_EndPage = &end;
        m_SlideTransform = &slide;
        m_IncomingTransform = &incoming;
        Add<App::PartSelectionView>(root, App_PartSelectionView);
        m_Screen = Add<App::TopicScreen>(root, App_TopicScreen);
        App::TopicScreen* screen = m_Screen;
        screen->slideImage = reinterpret_cast<ZolvaEngine::Component*>(m_Slide);
        screen->incomingSlideImage = reinterpret_cast<ZolvaEngine::Component*>(m_Incoming);
        screen->previousButton = &m_Previous->base;
        screen->nextButton = &m_Next->base;
        screen->endPage = G(end);
        screen->scoredEntryButton = reinterpret_cast<ZolvaEngine::Component*>(m_ScoredButton);
        screen->endPageButton = reinterpret_cast<ZolvaEngine::Component*>(m_EndButton);
        screen->nextTopicButton = reinterpret_cast<ZolvaEngine::Component*>(m_NextTopicButton);
        screen->titleText = m_Title;
        screen->articleScroll = reinterpret_cast<ZolvaEngine::Component*>(m_Article);
        screen->articleText = m_Article;
        screen->rowGroup = reinterpret_cast<ZolvaEngine::Component*>(m_Rows);
        screen->rowPrefab = G(*m_RowPrefab);
        ASSERT_EQ(screen, App::TopicScreen_get_Instance());
        ASSERT_NE(nullptr, screen->pageToggles);
    }

    // One engine frame: the clock moves on and the coroutines waiting for it continue.
    void Frame()
    {
        // Count and time are set before the delayed calls run, because those calls compare
        // themselves with the clock to decide whether they are due. Time is worked out from the
        // frame number rather than summed up, so rounding errors do not build up over many frames.
        ++m_Frame;
        s_Time->SetFrameCount(m_Frame);
        s_Time->SetFrameTime(m_Frame * double(s_TopicDelta));
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    // A figure topic of `count` figures showing `current`, with its page toggles: switching one on
    // shows that figure, as the figure topic's toggles do.
    Item* ShowFigureTopic(int32_t count, int32_t current)
    {
        // Assigned to the screen directly and not through SetTopic, so title, buttons and end page
        // stay as they were. The toggles are appended to the screen's list, so calling this twice
        // in one test would add the second topic's pages behind the first's.
        Item* topic = NewItem("Figures", 1, 2, -2, count);
        topic->current = current;
        m_Screen->topic = &topic->header;
        m_Figure = topic;
        for (int32_t i = 0; i < count; ++i)
        {
            auto* toggle = Add<App::ToggleOverride>(Make(("Page" + std::to_string(i)).c_str()), App_ToggleOverride);
            kavrin::list_detail::Add(m_Screen->pageToggles, &toggle->base);
        }
        return topic;
    }
    bool PageIsOn(int32_t i) { return App::ToggleBase_get_isOn(kavrin::list_detail::GetItem(m_Screen->pageToggles, i)); }

    static bool Interactable(ZolvaEngine::UI::Button* b) { return ZolvaEngine::UI::Selectable_get_interactable(&b->base); }

    TopicTestDevice m_Device;
    int m_Frame = 0;
    App::TopicScreen* m_Screen = nullptr;
    ZolvaEngine::UI::Image* m_Slide = nullptr;
    ZolvaEngine::UI::Image* m_Incoming = nullptr;
    ZolvaEngine::UI::Button *m_Previous = nullptr, *m_Next = nullptr, *m_ScoredButton = nullptr, *m_EndButton = nullptr, *m_NextTopicButton = nullptr;
    ZolvaEngine::UI::Text *m_Title = nullptr, *m_Article = nullptr;
    App::ToggleGroupOverride* m_Rows = nullptr;
    Transform *m_ArticleArea = nullptr, *m_EndPage = nullptr, *m_SlideTransform = nullptr, *m_IncomingTransform = nullptr, *m_RowPrefab = nullptr;
    Item* m_Figure = nullptr;
};

// The distance runs from the stored press point to the finger, or to the midpoint of two fingers,
// and counts as long from 350 pixels on. With fingers at 800 and 100 the midpoint is 450, which is
// 350 from the start at 100 and just enough.
TEST_F(AppTopicScreenNavigation, ALongSwipeIsMeasuredFromWherePressStartedToThePointer)
{
    App::TopicScreen* screen = m_Screen;
    // Without touches (mouse input) the distance is 0, so no swipe is long.
    m_Device.touches.clear();
    EXPECT_EQ(0.0f, App::TopicScreen_GetPointerDistance(Vector2{900, 900}));
    App::TopicScreen_OnTouchStarted(screen, Vector2{0, 0}, Vector2{100, 50});
    EXPECT_FALSE(App::TopicScreen_IsLongSwipe(screen));
    struct Case
    {
        std::initializer_list<Vector2> touches;
        bool longSwipe;
    };
    // 0.35 x 1000 = 350 from (100, 50).
    const Case cases[] = {
        {{Vector2{450, 50}}, true},                       // exactly at the threshold
        {{Vector2{449.9f, 50}}, false},                   // just short of it
        {{Vector2{800, 50}, Vector2{100, 50}}, true},     // two fingers: their midpoint (450, 50)
        {{Vector2{700, 50}, Vector2{100, 50}}, false},    // midpoint (400, 50)... 300 away
    };
    for (const Case& c : cases)
    {
        m_Device.Touch(c.touches);
        EXPECT_EQ(c.longSwipe, App::TopicScreen_IsLongSwipe(screen)) << c.touches.begin()->x << " with " << c.touches.size();
    }
    // With two touches at (700, 50) and (100, 50) the midpoint is (400, 50): 300 from the start.
    m_Device.Touch({Vector2{700, 50}, Vector2{100, 50}});
    EXPECT_FLOAT_EQ(300.0f, App::TopicScreen_GetPointerDistance(Vector2{100, 50}));
    // The drag's end forgets the start: however far the finger is, nothing counts.
    m_Device.Touch({Vector2{999, 599}});
    App::TopicScreen_OnTouchEnded(screen, Vector2{999, 599});
    EXPECT_FALSE(App::TopicScreen_IsLongSwipe(screen));
    // An x of -1 marks that no drag is under way. While it stands, IsLongSwipe answers false
    // wherever the finger is, so a later tap is not taken for the end of the old swipe.
    // IsLongSwipeFrom does not use this stored point.
    EXPECT_EQ(-1.0f, screen->pressStart.x);
    EXPECT_TRUE(App::TopicScreen_IsLongSwipeFrom(screen, Vector2{0, 599})) << "the start-free test measures from its point";
}

// Both limits are inclusive: a speed of 2000 and a distance of 350 page, while 1999.9 or 349.8 do
// not. Expanded content, the open side menu and the open onboarding each block the swipe on their
// own, so each is switched on alone and off again before the next.
TEST_F(AppTopicScreenNavigation, TheDriversSwipeNeedsSpeedAndDistanceAndIsIgnoredWhileBlocked)
{
    ShowFigureTopic(3, 0);
    m_Device.Touch({Vector2{450, 50}});
    const Vector2 start{100, 50};
    // Below the speed: nothing.
    App::TopicScreen_OnSwipe(m_Screen, start, 2, 1999.9f);
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_TRUE(s_Heard.empty());
    // Blocked states.
    m_Screen->contentExpanded = true;
    App::TopicScreen_OnSwipe(m_Screen, start, 2, 5000);
    m_Screen->contentExpanded = false;
    s_SideMenuOpen = true;
    App::TopicScreen_OnSwipe(m_Screen, start, 2, 5000);
    s_SideMenuOpen = false;
    s_OnboardingOpen = true;
    App::TopicScreen_OnSwipe(m_Screen, start, 2, 5000);
    s_OnboardingOpen = false;
    App::TopicScreen_OnSwipe(m_Screen, Vector2{100.2f, 50}, 2, 5000);   // 349.8 away: too short
    EXPECT_TRUE(s_Heard.empty()) << testing::PrintToString(s_Heard);
    // At the limits the swipe pages: the next figure slides in.
    App::TopicScreen_OnSwipe(m_Screen, start, 2, 2000);
    EXPECT_FALSE(App::InputLock_get_InputAllowed()) << "a figure change runs";
    EXPECT_EQ((std::vector<std::string>{"figure image 1", "slide panel shows"}), s_Heard);
}

TEST_F(AppTopicScreenNavigation, AtTheLastFigureTheDriverMovesToTheNextTopicAndTheHubWraps)
{
    s_List0 = {NewItem("Section", 0, 0), NewItem("Figures", 1, 2, -2, 3), NewItem("Next topic", 2, 1)};
    ShowFigureTopic(3, 2);
    // ShowFigureTopic made a separate item for its toggles. The screen is now given the item that
    // stands in list 0, so that its index leads to the next topic, and its current figure is set
    // to the last one, 2 of 0 to 2.
    m_Screen->topic = &s_List0[1]->header;
    s_List0[1]->current = 2;
    m_Device.Touch({Vector2{450, 50}});
    // SetTopic was not called here, so the button's state is set by hand. The swipe past the last
    // figure follows it: with the button off it neither opens a topic nor starts a figure change.
    ZolvaEngine::UI::Selectable_set_interactable(&m_Next->base, true);
    App::TopicScreen_OnSwipe(m_Screen, Vector2{100, 50}, 2, 3000);
    EXPECT_EQ(std::vector<std::string>{"open Next topic"}, s_Heard);

    // With the next button off the same swipe does nothing.
    s_Heard.clear();
    ZolvaEngine::UI::Selectable_set_interactable(&m_Next->base, false);
    App::TopicScreen_OnSwipe(m_Screen, Vector2{100, 50}, 2, 3000);
    EXPECT_TRUE(s_Heard.empty());

    // The hub's swipe to the left wraps from the last figure to figure 0 (once the topic that
    // opened has given input back).
    EXPECT_FALSE(App::InputLock_get_InputAllowed()) << "input is off while a topic opens";
    Frame();
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    // The hub's gesture stays within the topic: from figure 2 of 3 it goes on to 0, where the
    // driver's swipe would have moved to the next topic.
    App::TopicScreen_HandleGesture(m_Screen, 1);
    EXPECT_EQ((std::vector<std::string>{"figure image 0", "slide panel shows"}), s_Heard);
}

// A scale of 1.001 still counts as not zoomed, which leaves room for rounding, while 1.002 blocks
// paging so that dragging a zoomed picture does not change the figure.
TEST_F(AppTopicScreenNavigation, AZoomedPictureDoesNotPageAndOtherTopicsIgnoreTheHub)
{
    ShowFigureTopic(3, 1);
    m_SlideTransform->SetLocalScale(Vector3f(1.002f, 1.002f, 1));
    App::TopicScreen_HandleGesture(m_Screen, 2);
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    m_SlideTransform->SetLocalScale(Vector3f(1.001f, 1.001f, 1));
    App::TopicScreen_HandleGesture(m_Screen, 2);
    EXPECT_EQ((std::vector<std::string>{"figure image 0", "slide panel shows"}), s_Heard) << "right: the previous figure";

    // The figure change just started is left unfinished and keeps input locked, so input is
    // allowed again by hand. Otherwise the lock, and not the topic's kind, could be what stops the
    // next gesture.
    App::InputLock_set_InputAllowed(true);
    s_Heard.clear();
    m_Figure->kind = 1;   // no longer a figure topic
    App::TopicScreen_HandleGesture(m_Screen, 1);
    EXPECT_TRUE(s_Heard.empty());
    // Values other than 1 and 2 page nothing.
    m_Figure->kind = 2;
    App::TopicScreen_HandleGesture(m_Screen, 3);
    EXPECT_TRUE(s_Heard.empty());
    // The hub's event reaches the screen through its subscription while its object is active.
    App::GestureInfo info;
    info.Value = 1;
    App::TouchGestureEvents::GestureEvent.Invoke(&info);
    EXPECT_EQ((std::vector<std::string>{"figure image 2", "slide panel shows"}), s_Heard);
}

TEST_F(AppTopicScreenNavigation, AFigureChangeSlidesForAFifthOfASecondThenSwitchesThePageAndJumpsBack)
{
    ShowFigureTopic(3, 0);
    // Both images move until the incoming one stands where the old one was. The new figure's page
    // toggle then goes on, and the images jump back to x 500 with the incoming one hidden. Input
    // stays locked for the whole change, so a second swipe cannot start another one in between.
    App::TopicScreen_NextSlide(m_Screen);
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    EXPECT_TRUE(m_IncomingTransform->GetGameObject()->IsActive());
    // The incoming image is a child of the slide image: it moves with it, one image width to the right.
    EXPECT_FLOAT_EQ(200.0f, m_IncomingTransform->GetPosition().x - m_SlideTransform->GetPosition().x);
    // 0.2 s at 0.05 s a frame: 50 pixels a frame over the 200 to travel.
    std::vector<float> seen;
    // The limit of 10 frames ends the loop even if input is not given back, so such a failure
    // shows as a failed expectation instead of a hang.
    for (int i = 0; i < 10 && !App::InputLock_get_InputAllowed(); ++i)
    {
        seen.push_back(m_SlideTransform->GetPosition().x);
        Frame();
    }
    // The first step runs as the change starts; the frame that finds the image arrived ends it.
    EXPECT_EQ((std::vector<float>{450, 400, 350, 300}), seen);
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_TRUE(PageIsOn(1)) << "the page toggle of the new figure is on";
    EXPECT_FLOAT_EQ(500.0f, m_SlideTransform->GetPosition().x) << "the images jump back";
    EXPECT_FALSE(m_IncomingTransform->GetGameObject()->IsActive());

    // Back from figure 0 wraps to the last figure and slides to the right.
    s_Heard.clear();
    // The topic's current figure is still 0, because the fixture's toggles do not write it
    // although page 1 is now on. Going back therefore wraps from 0 to 2, the last of three.
    App::TopicScreen_PreviousSlide(m_Screen);
    EXPECT_FLOAT_EQ(-200.0f, m_IncomingTransform->GetPosition().x - m_SlideTransform->GetPosition().x);
    EXPECT_FLOAT_EQ(550.0f, m_SlideTransform->GetPosition().x);
    Frame();
    EXPECT_FLOAT_EQ(600.0f, m_SlideTransform->GetPosition().x);
    for (int i = 0; i < 10 && !App::InputLock_get_InputAllowed(); ++i)
        Frame();
    EXPECT_TRUE(PageIsOn(2));
    EXPECT_FLOAT_EQ(500.0f, m_SlideTransform->GetPosition().x);
}

TEST_F(AppTopicScreenNavigation, PagingToTheFigureShownOnlyWaitsAFrame)
{
    ShowFigureTopic(1, 0);
    // BuildScreen leaves the incoming image active. It is switched off first, so that a change
    // that wrongly started sliding would be seen switching it on.
    ZolvaEngine::GameObject_SetActive(G(*m_IncomingTransform), false);
    App::TopicScreen_NextSlide(m_Screen);   // one figure: next is figure 0 again
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    EXPECT_FALSE(m_IncomingTransform->GetGameObject()->IsActive());
    // With one figure the next one is figure 0 itself, so there is nothing to slide. Input is
    // still taken and given back a frame later, as after a real change, so callers can wait for it
    // in the same way.
    Frame();
    EXPECT_TRUE(App::InputLock_get_InputAllowed()) << "given back after one frame";
    EXPECT_FLOAT_EQ(500.0f, m_SlideTransform->GetPosition().x);
    EXPECT_FALSE(PageIsOn(0));
    EXPECT_TRUE(s_Heard.empty()) << "no image, no panel animation";
}

TEST_F(AppTopicScreenNavigation, PreviousSkipsSectionsAndTheEndPageComesAfterASectionsLastTopic)
{
    // Sections at 0, 2 and 3 surround the topics at 1, 4 and 5. The last topic has the scored
    // index 0, which points at Quiz in list 1; the others have the default and so no end page.
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("First", 1, 1), NewItem("Section A", 2, 0), NewItem("Section B", 3, 0),
               NewItem("Middle", 4, 1), NewItem("Last", 5, 1, 0)};
    s_List1 = {NewItem("Quiz", 0, 1)};
    App::TopicScreen_SetTopic(m_Screen, &s_List0[1]->header);
    EXPECT_EQ("First", TextOf(m_Title));
    // Index 1 is the first topic, with just the chapter before it, so there is nothing to go back
    // to.
    EXPECT_FALSE(Interactable(m_Previous)) << "index 1";
    App::TopicScreen_SetTopic(m_Screen, &s_List0[4]->header);
    EXPECT_TRUE(Interactable(m_Previous));
    EXPECT_FALSE(Active(*m_EndPage));
    // Two sections before the topic are both skipped.
    App::TopicScreen_GoPrevious(m_Screen, false);
    EXPECT_EQ(std::vector<std::string>{"open First"}, s_Heard);

    // Next from a topic without an end page goes straight on.
    s_Heard.clear();
    // Still starts from index 4: the opening hook logged First but did not make it the screen's
    // topic.
    App::TopicScreen_GoNext(m_Screen, false);
    EXPECT_EQ(std::vector<std::string>{"open Last"}, s_Heard);

    // The last topic of list 0, with an end page and a scored entry.
    s_Heard.clear();
    App::TopicScreen_SetTopic(m_Screen, &s_List0[5]->header);
    // Index 5 is the last in the list, yet next stays usable because the end page still follows.
    // Once the end page is shown, the button goes off.
    EXPECT_TRUE(Interactable(m_Next));
    App::TopicScreen_OnNextClicked(m_Screen);
    EXPECT_TRUE(s_Heard.empty()) << "no topic opens";
    EXPECT_TRUE(Active(*m_EndPage));
    EXPECT_FALSE(Active(GameObjectOf(m_Title)));
    EXPECT_FALSE(Active(*m_ArticleArea));
    EXPECT_FALSE(Interactable(m_Next)) << "last index with the end page shown";
    // No topic follows index 5, so the end page offers no next-topic button. The scored button is
    // shown because the topic names an entry in list 1.
    EXPECT_FALSE(Active(GameObjectOf(m_NextTopicButton)));
    EXPECT_TRUE(Active(GameObjectOf(m_ScoredButton)));
    // Previous from the end page returns to the same topic's page.
    App::TopicScreen_OnPreviousClicked(m_Screen);
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_FALSE(Active(*m_EndPage));
    EXPECT_TRUE(Active(GameObjectOf(m_Title)));
    EXPECT_TRUE(Interactable(m_Next));
    // The end page's scored-entry button opens list 1's entry.
    App::TopicScreen_ShowEndPage(m_Screen, true);
    ZolvaEngine::UI::Button_Press(m_ScoredButton);
    EXPECT_EQ(std::vector<std::string>{"open Quiz"}, s_Heard);

    // A topic that ends a section without a scored entry: the end page has no scored button, and
    // its next-topic button opens the next topic.
    s_Heard.clear();
    // With -1 the topic at index 4 now has an end page but no scored entry, and since Last follows
    // it, the page shows the next-topic button instead of the scored one.
    s_List0[4]->firstScored = -1;
    App::TopicScreen_SetTopic(m_Screen, &s_List0[4]->header);
    EXPECT_FALSE(Active(GameObjectOf(m_ScoredButton)));
    EXPECT_TRUE(Active(GameObjectOf(m_NextTopicButton)));
    App::TopicScreen_GoNext(m_Screen, true);
    EXPECT_TRUE(Active(*m_EndPage));
    ZolvaEngine::UI::Button_Press(m_NextTopicButton);
    EXPECT_EQ(std::vector<std::string>{"open Last"}, s_Heard);
}

// Next topic walks past entries that are no topics, but not past the list's last entry: behind the
// last topic only sections follow, and the walk stops at the last of them (its index shown, no
// topic opened) instead of reading beyond the list.
std::vector<int32_t> s_ShownNumbers;
TEST_F(AppTopicScreenNavigation, NextTopicPastTheLastTopicStopsAtTheListsLastEntry)
{
    App::TopicScreenHooks hooks = CatalogueHooks();
    hooks.setTopicNumber = [](int32_t index) { s_ShownNumbers.push_back(index); };
    App::TopicScreen_SetHooks(hooks);
    s_ShownNumbers.clear();
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("First", 1, 1), NewItem("Section A", 2, 0), NewItem("Last", 3, 1),
               NewItem("Section B", 4, 0), NewItem("Section C", 5, 0)};
    App::TopicScreen_SetTopic(m_Screen, &s_List0[1]->header);
    s_ShownNumbers.clear();
    App::TopicScreen_GoToNextTopic(m_Screen);
    // The one entry shows that the number is reported where the walk ends and not for the section
    // at 2 that it passes.
    EXPECT_EQ(std::vector<int32_t>{3}, s_ShownNumbers) << "the section between two topics is passed";
    EXPECT_EQ(std::vector<std::string>{"open Last"}, s_Heard);
    s_Heard.clear();
    App::TopicScreen_SetTopic(m_Screen, &s_List0[3]->header);
    s_ShownNumbers.clear();
    App::TopicScreen_GoToNextTopic(m_Screen);
    // From index 3 the walk passes 4 and stops at 5, the last valid position of six. Index 6 would
    // be read beyond the end of the list, since listItem does not check.
    EXPECT_EQ(std::vector<int32_t>{5}, s_ShownNumbers);
    EXPECT_TRUE(s_Heard.empty()) << "a section is no topic to open";
}

TEST_F(AppTopicScreenNavigation, NavigationRaisesBeforeNavigateFirst)
{
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("First", 1, 1), NewItem("Second", 2, 1)};
    App::TopicScreen_SetTopic(m_Screen, &s_List0[1]->header);
    auto* tag = reinterpret_cast<Tag*>(kavrin_object_new(TopicScreenTests_Tag));
    tag->tag = kavrin_string_new("before");
    m_Screen->beforeNavigate = reinterpret_cast<App::SwipeHandler*>(
        kavrin_delegate_new(App_SwipeHandler, &tag->header, kavrin_class_get_method_from_name(TopicScreenTests_Tag, "Heard", 0)));
    App::TopicScreen_GoNext(m_Screen, false);
    // Navigates from First again, because opening Second did not change the screen's topic. The
    // event is raised although nothing opens afterwards, so its handler must not assume that a new
    // topic follows.
    App::TopicScreen_GoPrevious(m_Screen, true);
    // Previous from index 1 stops at entry 0, a chapter: no topic to open there.
    EXPECT_EQ((std::vector<std::string>{"before", "open Second", "before"}), s_Heard);
}

TEST_F(AppTopicScreenNavigation, ALanguageChangeRebuildsTheRowsAndKeepsTheSelectedOneByPosition)
{
    // Static so that the parse hook, a lambda without captures, can reach it. It is filled anew at
    // the start of the test.
    static std::vector<Item*> rows;
    rows = {NewItem("Row A", 0, 4), NewItem("Row B", 1, 4), NewItem("Row C", 2, 4)};
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("Rows", 1, 1)};
    App::TopicScreenHooks hooks = CatalogueHooks();
    // Stands in for reading the topic's text again: it renames the items and adds their rows, as a
    // parse in the new language would. SetTopic does not call it, which is why the first three
    // rows are added by hand.
    hooks.parseSync = [](kavrin::Object*) {
        for (Item* row : rows)
        {
            row->name = kavrin_string_new(("New " + ZolvaEngine::ScriptText(row->name)).c_str());
            App::TopicScreen_AddRow(App::TopicScreen_get_Instance(), &row->header);
        }
    };
    App::TopicScreen_SetHooks(hooks);
    App::TopicScreen_SetTopic(m_Screen, &s_List0[1]->header);
    for (Item* row : rows)
        App::TopicScreen_AddRow(m_Screen, &row->header);
    ZolvaEngine::Transform* group = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(m_Rows));
    ASSERT_EQ(3, ZolvaEngine::Transform_get_childCount(group));
    auto rowToggle = [&](int32_t i) {
        return reinterpret_cast<App::ToggleBase*>(ZolvaEngine::Component_GetComponentOf(&ZolvaEngine::Transform_GetChild(group, i)->base, App_ToggleBase));
    };
    auto rowText = [&](int32_t i) {
        return TextOf(reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::Component_GetComponentOf(&ZolvaEngine::Transform_GetChild(group, i)->base, ZolvaEngine_UI_Text)));
    };
    EXPECT_EQ("Row B", rowText(1));
    App::ToggleBase_set_isOn(rowToggle(1), true);
    EXPECT_EQ(std::vector<std::string>{"select Row B"}, s_Heard);
    s_Heard.clear();
    // Removes the rows, parses again and selects by position, because the row objects and names of
    // before no longer exist. The count is 3 and not 6 right after the call, so the old rows have
    // to leave the group at once. The selection is restored silently, since raising it would
    // select the item a second time.
    App::TopicScreen_OnLanguageChanged(m_Screen);
    ASSERT_EQ(3, ZolvaEngine::Transform_get_childCount(group));
    EXPECT_EQ("New Row B", rowText(1));
    EXPECT_TRUE(App::ToggleBase_get_isOn(rowToggle(1))) << "the same position is selected again";
    EXPECT_FALSE(App::ToggleBase_get_isOn(rowToggle(0)));
    EXPECT_TRUE(s_Heard.empty()) << "silently: " << testing::PrintToString(s_Heard);
    // Switching the only selected row off deselects its item.
    App::ToggleBase_set_isOn(rowToggle(1), false);
    EXPECT_EQ(std::vector<std::string>{"deselect New Row B"}, s_Heard);
}

// The dialog passes on the label as shown, so the screen compares it with the translated request
// text. That answer switches the request toggle on and leaves the menu open; an answer with any
// other text closes the side menu, even the bare key.
TEST_F(AppTopicScreenNavigation, TheRequestAnswerSwitchesTheRequestOnAndAnyOtherClosesTheMenu)
{
    Transform& request = Make("Request");
    auto* requestToggle = Add<App::ToggleOverride>(request, App_ToggleOverride);
    m_Screen->requestToggle = reinterpret_cast<ZolvaEngine::Component*>(requestToggle);
    App::TopicScreen_OnDialogClosed(m_Screen, App::Localizer_Translate(kavrin_string_new(App::kTopicDialogRequest)), kavrin_string_new(""));
    EXPECT_TRUE(App::ToggleBase_get_isOn(&requestToggle->base));
    EXPECT_TRUE(s_Heard.empty());
    App::ToggleBase_set_isOn(&requestToggle->base, false);
    App::TopicScreen_OnDialogClosed(m_Screen, kavrin_string_new(App::kTopicDialogRequest), kavrin_string_new(""));
    EXPECT_FALSE(App::ToggleBase_get_isOn(&requestToggle->base)) << "the untranslated key is another answer";
    EXPECT_EQ(std::vector<std::string>{"side menu closed"}, s_Heard);
}

TEST_F(AppTopicScreenNavigation, OpeningTheMenuHidesTheFigureBarUntilAFrameAfterItCloses)
{
    ShowFigureTopic(2, 0);
    Transform& bar = Make("PageBar");
    m_Screen->pageToggleBar = G(bar);
    Transform& label = Make("MenuLabel");
    m_Screen->menuLabel = Add<ZolvaEngine::UI::Text>(label, ZolvaEngine_UI_Text);
    // Opening hides the bar at once, while closing brings it back a frame later. The label and the
    // menuOpen flag change immediately in both directions, so code that needs the bar has to wait
    // for the frame and not rely on the flag.
    App::TopicScreen_SetMenuOpen(m_Screen, true);
    EXPECT_FALSE(Active(bar));
    EXPECT_TRUE(m_Screen->menuOpen);
    EXPECT_EQ(App::kTopicMenuOpenText, TextOf(m_Screen->menuLabel));
    App::TopicScreen_SetMenuOpen(m_Screen, false);
    EXPECT_FALSE(Active(bar)) << "not before the next frame";
    EXPECT_EQ(App::kTopicMenuClosedText, TextOf(m_Screen->menuLabel));
    Frame();
    EXPECT_TRUE(Active(bar));
}

TEST_F(AppTopicScreenNavigation, ByDefaultTheScreenReadsTheCatalogueEntriesAndTakesTheTopicKindsRows)
{
    // The default hooks read real catalogue entries, so this test uses a Page object instead of
    // Items. Just the screen width is replaced by a fixed one.
    App::TopicScreenHooks hooks = App::TopicScreen_DefaultHooks();
    hooks.screenWidth = [] { return int32_t(1000); };
    App::TopicScreen_SetHooks(hooks);
    // The allocation does not run a constructor, so TopicEntry_ctor is called on the new object
    // before it is used.
    auto* entry = reinterpret_cast<App::TopicEntry*>(kavrin_object_new(TopicScreenTests_Page));
    App::TopicEntry_ctor(entry, kavrin_string_new("t4"), kavrin_string_new("The heart"), kavrin_string_new("s"), 4, kavrin_string_new("t4"),
                         kavrin_string_new("heart"));
    App::CatalogItem_CallSetIndex(&entry->base.base.base, 4);
    App::TopicScreen_SetTopic(m_Screen, &entry->base.base.base.header);
    const std::string name = ZolvaEngine::ScriptText(App::CatalogItem_CallGetName(&entry->base.base.base));
    EXPECT_NE(std::string::npos, name.find("The heart"));
    EXPECT_EQ(name, TextOf(m_Title)) << "the entry's name";
    EXPECT_TRUE(Interactable(m_Previous)) << "index 4";
    App::CatalogItem_CallSetIndex(&entry->base.base.base, 1);
    App::TopicScreen_SetTopic(m_Screen, &entry->base.base.base.header);
    EXPECT_FALSE(Interactable(m_Previous)) << "index 1";
    // A topic without an end page goes on at next: nothing is shown in its place.
    App::TopicScreen_GoNext(m_Screen, false);
    EXPECT_FALSE(Active(*m_EndPage));

    // A topic kind's row lands under the screen's row group.
    ZolvaEngine::Transform* group = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(m_Rows));
    const int32_t before = ZolvaEngine::Transform_get_childCount(group);
    // Goes through the topic kinds' hook and not through the screen, and still adds one child to
    // the row group, which shows that the hook is connected to the current screen.
    App::TopicKinds_AddRow(&entry->base.base.base.header);
    EXPECT_EQ(before + 1, ZolvaEngine::Transform_get_childCount(group));
}

TEST_F(AppTopicScreenNavigation, TheMovieButtonPlaysItsMovieUnlessTheTapEndsALongSwipe)
{
    static std::vector<std::string> played;
    played.clear();
    App::AppPrefs_SetMovieEntryForTests([](const char* movie, const char*, int32_t atBottom) {
        played.push_back(std::string(movie) + (atBottom ? " at the bottom" : ""));
    });
    auto* movie = Add<ZolvaEngine::UI::Button>(Make("Movie"), ZolvaEngine_UI_Button);
    m_Screen->movieButton = reinterpret_cast<ZolvaEngine::Component*>(movie);
    // The name is stored without an extension: the player receives heart.mp4, and the last
    // argument asks for it at the bottom.
    App::TopicScreen_SetMovieButton(m_Screen, kavrin_string_new("heart"), true);
    // The finger lifts 350 pixels from where the drag began: the end of a long swipe.
    App::TopicScreen_OnTouchStarted(m_Screen, Vector2{0, 0}, Vector2{100, 50});
    m_Device.Touch({Vector2{450, 50}});
    ZolvaEngine::UI::Button_Press(movie);
    EXPECT_TRUE(played.empty());
    App::TopicScreen_OnTouchEnded(m_Screen, Vector2{450, 50});
    ZolvaEngine::UI::Button_Press(movie);
    EXPECT_EQ(std::vector<std::string>{"heart.mp4 at the bottom"}, played);
    // Clearing the topic takes the movie off the button.
    App::TopicScreen_ClearTopic(m_Screen, false);
    ZolvaEngine::UI::Button_Press(movie);
    EXPECT_EQ(1u, played.size());
    // TearDown does not reset this entry, so it has to be removed here. It would otherwise go on
    // recording movies for the tests that follow.
    App::AppPrefs_SetMovieEntryForTests(nullptr);
}

TEST_F(AppTopicScreenNavigation, ClearingTheTopicEmptiesRowsPagesAndLeavesZoomMode)
{
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("Rows", 1, 1)};
    App::TopicScreen_SetTopic(m_Screen, &s_List0[1]->header);
    App::TopicScreen_AddRow(m_Screen, &NewItem("Row", 0, 4)->header);
    App::TopicScreen_SetArticleText(m_Screen, kavrin_string_new("Some text"));
    ShowFigureTopic(2, 0);
    Transform& bar = Make("PageBar");
    m_Screen->pageToggleBar = G(bar);
    // Zoom mode is the state of a toggle on the slide image's own object. It is set silently here,
    // so that its handlers do not run before ClearTopic switches it off.
    auto* slideToggle = Add<App::ToggleOverride>(*m_SlideTransform, App_ToggleOverride);
    App::ToggleBase_SetIsOnSilently(&slideToggle->base, true);
    // Kept from before the clearing because the list is empty afterwards. The pointer is later
    // used to ask whether the toggle's object has really been destroyed.
    App::ToggleBase* firstPage = kavrin::list_detail::GetItem(m_Screen->pageToggles, 0);
    App::TopicScreen_ClearTopic(m_Screen, false);
    EXPECT_EQ("", TextOf(m_Article));
    // The list is emptied at once, but the toggle objects and rows live on until the end of the
    // frame. Code that runs in between should go by the list and not by the objects.
    EXPECT_EQ(0, kavrin::list_detail::GetCount(m_Screen->pageToggles));
    EXPECT_FALSE(Active(bar));
    EXPECT_FALSE(App::ToggleBase_get_isOn(&slideToggle->base)) << "zoom mode is left";
    Frame();   // the rows and page toggles go at the end of the frame
    ZolvaEngine::Transform* group = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(m_Rows));
    EXPECT_EQ(0, ZolvaEngine::Transform_get_childCount(group));
    EXPECT_FALSE(ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(firstPage)));
}

TEST_F(AppTopicScreenNavigation, MarkingATopicForDownloadTogglesItAndOpensTheHelpOnlyWhenOn)
{
    App::TopicScreenHooks hooks = CatalogueHooks();
    hooks.downloadToggleItem = [](kavrin::Object* topic) { s_Heard.push_back("toggle " + ZolvaEngine::ScriptText(AsItem(topic)->name)); };
    hooks.onboardingOpen = [](kavrin::String* id) { s_Heard.push_back("help " + ZolvaEngine::ScriptText(id)); };
    hooks.downloadContains = [](kavrin::Object*) { return true; };
    App::TopicScreen_SetHooks(hooks);
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("Heart", 1, 1)};
    auto* download = Add<App::ToggleOverride>(Make("Download"), App_ToggleOverride);
    m_Screen->downloadToggle = reinterpret_cast<ZolvaEngine::Component*>(download);
    // Sets the toggle from the download list without raising its event. If the event were raised,
    // merely showing a topic that is in the list would toggle it there.
    App::TopicScreen_SetTopic(m_Screen, &s_List0[1]->header);
    EXPECT_TRUE(App::ToggleBase_get_isOn(&download->base)) << "the topic is in the list";
    EXPECT_TRUE(s_Heard.empty()) << "set silently";
    // Both directions call the same toggle hook with the topic; the new state of the switch
    // decides just whether the help opens after it.
    App::TopicScreen_OnDownloadToggled(m_Screen, false);
    EXPECT_EQ(std::vector<std::string>{"toggle Heart"}, s_Heard);
    s_Heard.clear();
    App::TopicScreen_OnDownloadToggled(m_Screen, true);
    EXPECT_EQ((std::vector<std::string>{"toggle Heart", std::string("help ") + App::kTopicDownloadHelp}), s_Heard);
}

TEST_F(AppTopicScreenNavigation, TheHeaderComesBackOpaqueOnceAndHidesItsAlternative)
{
    Transform& header = Make("Header");
    Transform& altParent = Make("AltHeader");
    Transform& alt = Make("AltContent", &altParent);
    auto group = [&](const char* name) {
        auto* made = static_cast<::UI::CanvasGroup*>(AddComponent(*Make(name, &header).GetGameObject(), TypeOf<::UI::CanvasGroup>()));
        made->SetAlpha(0.3f);
        return made;
    };
    ::UI::CanvasGroup* first = group("TitleGroup");
    ::UI::CanvasGroup* second = group("ButtonGroup");
    // The screen is given the groups and not the header itself. It has to reach the header object,
    // switched off below, from these components, so they need to stay its children.
    auto* groups = kavrin_array_new(ZolvaEngine_Component, 2);
    static_cast<kavrin::ArrayOf<kavrin::Object*>*>(groups)->operator[](0) = reinterpret_cast<kavrin::Object*>(ScriptingWrapperFor(first));
    static_cast<kavrin::ArrayOf<kavrin::Object*>*>(groups)->operator[](1) = reinterpret_cast<kavrin::Object*>(ScriptingWrapperFor(second));
    m_Screen->headerGroups = groups;
    // The field names the content, while the object that is hidden and shown is its parent, which
    // is why the checks look at altParent.
    m_Screen->headerAltRoot = reinterpret_cast<ZolvaEngine::Component*>(S(alt));
    ZolvaEngine::GameObject_SetActive(G(header), false);

    // ShowTopicAt refreshes the header only while the alternative is shown.
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("First", 1, 1)};
    ZolvaEngine::GameObject_SetActive(G(altParent), false);
    App::TopicScreen_ShowTopicAt(m_Screen, 1);
    EXPECT_FALSE(Active(header));
    ZolvaEngine::GameObject_SetActive(G(altParent), true);
    App::TopicScreen_ShowTopicAt(m_Screen, 1);
    EXPECT_TRUE(Active(header));
    EXPECT_FLOAT_EQ(1.0f, first->GetAlpha());
    EXPECT_FLOAT_EQ(1.0f, second->GetAlpha());
    EXPECT_FALSE(Active(altParent));
    // With the header already shown nothing is touched.
    second->SetAlpha(0.5f);
    ZolvaEngine::GameObject_SetActive(G(altParent), true);
    App::TopicScreen_RefreshHeader(m_Screen);
    EXPECT_FLOAT_EQ(0.5f, second->GetAlpha());
    EXPECT_TRUE(Active(altParent));
}

TEST_F(AppTopicScreenNavigation, LeavingClearsTheScreenOnceTheViewSwapHasFinished)
{
    App::TopicScreenHooks hooks = CatalogueHooks();
    // CatalogueHooks leaves this one out. The default is taken here because it connects the screen
    // to the real ModelController, whose swap is what the test waits for.
    hooks.whenSwapFinished = App::TopicScreen_DefaultHooks().whenSwapFinished;
    App::TopicScreen_SetHooks(hooks);
    auto* controller = Add<App::ModelController>(Make("Views"), App_ModelController);
    ASSERT_EQ(controller, App::ModelController_get_Instance());
    App::TopicScreen_SetArticleText(m_Screen, kavrin_string_new("Article"));
    // Leaving just asks to be told when the view swap is over. The text stays until the
    // controller's LateUpdate finishes a transition, so the old topic remains readable while the
    // views change. The request is used up by one swap, and the screen's next content is not
    // cleared by a later one.
    App::TopicScreen_PrepareLeave(m_Screen);
    EXPECT_EQ("Article", TextOf(m_Article)) << "not before the swap";
    App::ModelController_Transition(controller, nullptr, false);
    App::ModelController_LateUpdate(controller);
    EXPECT_EQ("", TextOf(m_Article)) << "the swap finished: the screen is cleared";
    // One-shot: the next swap leaves the screen alone.
    App::TopicScreen_SetArticleText(m_Screen, kavrin_string_new("Next"));
    App::ModelController_Transition(controller, nullptr, true);
    App::ModelController_LateUpdate(controller);
    EXPECT_EQ("Next", TextOf(m_Article));
    // No transition pending: nothing is raised.
    App::TopicScreen_PrepareLeave(m_Screen);
    App::ModelController_LateUpdate(controller);
    EXPECT_EQ("Next", TextOf(m_Article));
}

kavrin::IEnumerator* RecordRequestRow(kavrin::String* text, kavrin::Object* topic, int32_t x, int32_t y, int32_t width, int32_t height)
{
    s_Heard.push_back("row " + ZolvaEngine::ScriptText(text) + " for " + ZolvaEngine::ScriptText(AsItem(topic)->name) + " at " + std::to_string(x) + "," +
                      std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height));
    // Yields once, so the work after the row falls into the next frame. The test can then look at
    // the state in between and see which steps wait for the row.
    co_yield nullptr;
    s_Heard.push_back("row kept");
}

TEST_F(AppTopicScreenNavigation, ARequestKeepsItsRowThenLocksTheMenuAndEmptiesTheField)
{
    App::TopicScreenHooks hooks = CatalogueHooks();
    hooks.downloadAddRow = RecordRequestRow;
    hooks.sideMenuSetInteractable = [](bool on) { s_Heard.push_back(on ? "menu on" : "menu off"); };
    hooks.sideMenuClearForm = [] { s_Heard.push_back("form cleared"); };
    hooks.onboardingOpen = [](kavrin::String* id) { s_Heard.push_back("help " + ZolvaEngine::ScriptText(id)); };
    App::TopicScreen_SetHooks(hooks);
    s_List0 = {NewItem("Chapter", 0, 0), NewItem("Heart", 1, 1)};
    App::TopicScreen_SetTopic(m_Screen, &s_List0[1]->header);
    auto* request = Add<App::ToggleOverride>(Make("Request"), App_ToggleOverride);
    App::ToggleBase_SetIsOnSilently(&request->base, true);
    m_Screen->requestToggle = reinterpret_cast<ZolvaEngine::Component*>(request);
    auto* input = Add<ZolvaEngine::UI::InputField>(Make("RequestInput"), ZolvaEngine_UI_InputField);
    ZolvaEngine::UI::InputField_set_text(input, kavrin_string_new("Please add the lungs"));
    m_Screen->requestInput = reinterpret_cast<ZolvaEngine::Component*>(input);
    // The toggle goes off and the row starts at once. After the row's routine has ended, the help
    // opens, the menu is locked, the form is cleared and the input field is emptied, in that
    // order. Emptying the field earlier would take the text away while the row is still being
    // added.
    App::TopicScreen_SubmitRequest(m_Screen);
    EXPECT_FALSE(App::ToggleBase_get_isOn(&request->base));
    // Without a menu panel the row takes the whole screen (1000 x 600).
    EXPECT_EQ(std::vector<std::string>{"row Please add the lungs for Heart at 0,0 1000x600"}, s_Heard);
    EXPECT_EQ("Please add the lungs", ZolvaEngine::ScriptText(ZolvaEngine::UI::InputField_get_text(input))) << "kept until the row is done";
    Frame();
    EXPECT_EQ((std::vector<std::string>{"row Please add the lungs for Heart at 0,0 1000x600", "row kept", std::string("help ") + App::kTopicDownloadHelp,
                                        "menu off", "form cleared"}),
              s_Heard);
    EXPECT_EQ("", ZolvaEngine::ScriptText(ZolvaEngine::UI::InputField_get_text(input)));
}

TEST_F(AppTopicScreenNavigation, TheMenuActionAsksThroughTheDialogWhenAnEntryIsChosen)
{
    // Static because the hook is a lambda without captures, and assigned again on the next line so
    // that a repeated run of the test starts from the same state.
    static bool selectEntry = true;
    selectEntry = true;
    App::TopicScreenHooks hooks = CatalogueHooks();
    hooks.sideMenuSelectEntry = [] { return selectEntry; };
    App::TopicScreen_SetHooks(hooks);
    // The screen asks through the shared dialog instance, so a dialog has to exist first. Two rows
    // are needed, one for each of the two answers.
    DialogParts parts = MakeDialog(2);
    auto* request = Add<App::ToggleOverride>(Make("Request"), App_ToggleOverride);
    m_Screen->requestToggle = reinterpret_cast<ZolvaEngine::Component*>(request);
    s_SideMenuOpen = true;
    App::TopicScreen_OnMenuAction(m_Screen);
    ASSERT_TRUE(Active(GameObjectOf(parts.box)));
    const std::string send = ZolvaEngine::ScriptText(App::Localizer_Translate(kavrin_string_new(App::kTopicDialogRequest)));
    EXPECT_EQ(send, TextOf(RowAt(parts.box, 1)->label)) << "the request answer last, translated";
    // A highlighted label is white with a red part of 1, while an ordinary one would show the 0.2
    // of the dialog's text colour.
    EXPECT_EQ(1.0f, reinterpret_cast<ZolvaEngine::UI::Graphic*>(RowAt(parts.box, 1)->label)->m_Color.r) << "and highlighted";
    // Takes the whole path: the press closes the dialog, the dialog's callback reaches the screen
    // with the translated label, and the screen switches the request toggle on without closing the
    // menu.
    ZolvaEngine::UI::Button_Press(RowAt(parts.box, 1)->button);
    EXPECT_TRUE(App::ToggleBase_get_isOn(&request->base));
    EXPECT_TRUE(s_Heard.empty());
    // (The other answer's path is the request-answer test's: here both keys have no text and so
    // translate alike.) With no entry chosen the open menu just closes, without a dialog.
    s_Heard.clear();
    App::DialogBox_Hide(parts.box);
    selectEntry = false;
    App::TopicScreen_OnMenuAction(m_Screen);
    EXPECT_FALSE(Active(GameObjectOf(parts.box)));
    EXPECT_EQ(std::vector<std::string>{"side menu closed"}, s_Heard);
}
}
