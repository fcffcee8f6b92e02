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
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/CameraViewportPanel.h"
#include "Scripts/App/DialogBox.h"
#include "Scripts/App/InputLock.h"
#include "Scripts/App/Localizer.h"
#include "Scripts/App/MessageBanner.h"
#include "Scripts/App/ScreenMetrics.h"
#include "Scripts/App/ScreenScale.h"
#include "Scripts/App/UiPanel.h"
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

// Static initialisation is switched off here because the suite runs it itself: SetUpTestSuite
// calls RunStaticInitCreate as its first step, ahead of class registration and the managers that
// follow.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace TopicScreenTests
{
const char kAssembly[] = "TopicScreenTests.dll";

// One list shared by the answers and the event listeners, so that a test can assert the order
// between them. An answer is stored as "label|input" and an event as its bare tag, for example
// "closed" followed by "Send|edited". SetUp empties it.
std::vector<std::string> s_Heard;
// Taken inside the callback, because after the press returns the box is hidden either way and the
// order of hiding and answering could no longer be told.
bool s_BoxActiveAtAnswer = false;

// Records answers, and the box's state when it heard them.
struct Answers
{
    // The header has to come first: kavrin_object_new returns an object pointer that AnswerTo
    // casts to this struct, and the same address serves as the delegate's target.
    kavrin::Object header;
    App::DialogBox* box;
};
// Takes the two arguments that an App.DialogCallback passes. AnswerTo finds it by the registered
// name "Heard" and the count of two, so a change to the parameters has to be made here, in the
// registration and in that lookup.
void Answers_Heard(Answers* self, kavrin::String* label, kavrin::String* input)
{
    // An Answers object without a box records false instead of reading through the null pointer.
    s_BoxActiveAtAnswer = self->box != nullptr &&
                          ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(&self->box->base.base.base.base));
    s_Heard.push_back(ZolvaEngine::ScriptText(label) + "|" + ZolvaEngine::ScriptText(input));
}
// A listener for events without arguments. Its tag tells which event fired, so one class can serve
// onOpened and onClosed alike.
struct Tag
{
    kavrin::Object header;
    kavrin::String* tag;
};
void Tag_Heard(Tag* self) { s_Heard.push_back(ZolvaEngine::ScriptText(self->tag)); }
}

// Registers the struct with the managed runtime and provides the class handle
// TopicScreenTests_Answers that AnswerTo uses. The method name inside the signature string is what
// the lookup by name matches, so "Heard" has to stay the same in both places.
KAVRIN_BEGIN_CLASS(TopicScreenTests_Answers, TopicScreenTests::Answers, TopicScreenTests::kAssembly, "public class TopicScreenTests.Answers")
    KAVRIN_FIELD(box, "public App.DialogBox")
    KAVRIN_METHOD(TopicScreenTests::Answers_Heard, "public Heard(label, input)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TopicScreenTests_Tag, TopicScreenTests::Tag, TopicScreenTests::kAssembly, "public class TopicScreenTests.Tag")
    KAVRIN_FIELD(tag, "public string")
    KAVRIN_METHOD(TopicScreenTests::Tag_Heard, "public Heard()")
KAVRIN_END_CLASS()

namespace TopicScreenTests
{
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

class AppTopicScreen : public testing::Test
{
protected:
    // Runs once for all tests of the suite, and the order matters: static initialisation and class
    // registration come before the object layers, the script runtime starts on top of those, and
    // the managers are created last because they are engine objects themselves.
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // The extra script assemblies are listed after the runtime has started but before
        // PostLoadStartup. The two lists run in parallel, so a push to the names needs a matching
        // push to the types.
        manager->GetAssemblyNames().push_back(ZolvaEngine::kAnimationModuleAssembly);
        manager->GetAssemblyTypes().push_back(4);
        manager->GetAssemblyNames().push_back("ZolvaEngine.UIModule.dll");
        manager->GetAssemblyTypes().push_back(4);
        // Stops the setup early if the runtime reported startup errors, so that the managers are
        // not built on a half-started runtime.
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // The capture lives just for this inner block, so log lines from the startup are held
            // back while those of the later steps are not.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // The tag manager, the job system and the animation module are created only if none exists
        // yet, since an earlier startup step may already have made them.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
        if (GetAnimationInterface() == nullptr)
            InitializeAnimationModule(nullptr);
        InitializeRectTransformAnimationBinding();
        Animation::InitializeClass();
        // Kept in a static member because SetUp needs it again to set the clock back before a
        // test.
        s_Time = CreateObjectFromCode<TimeManager>();
        s_Time->Reset();
        SetManagerInContext(ManagerContext::kTimeManager, s_Time);
    }

    void SetUp() override
    {
        // The suite shares one process and one runtime, so what a test left in the statics has to
        // be cleared: the heard entries, the recorded box state, the input lock and the clock,
        // which goes back to zero.
        s_Heard.clear();
        s_BoxActiveAtAnswer = false;
        App::InputLock_set_InputAllowed(true);
        s_Time->SetFrameTime(0.0);
    }

    // The script statics are reset first, while the objects they may refer to still exist. The
    // game objects go next, and the sprites and clips last, because components of those objects
    // still refer to them until then.
    void TearDown() override
    {
        App::DialogBox_ResetForTests();
        App::MessageBanner_ResetForTests();
        App::CameraViewportPanel_ResetForTests();
        App::ScreenMetrics_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::InputLock_ResetForTests();
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        m_Assets.clear();
    }

    // Creates a game object with a RectTransform and returns its transform. The reference stays
    // valid as long as the game object lives, which for a root means until TearDown.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "RectTransform", nullptr);
        Transform& transform = *gameObject->QueryComponent<Transform>();
        // Only roots are recorded for TearDown. A child goes when its root is destroyed, so
        // recording it as well would destroy it twice. Passing false to SetParent keeps the
        // child's local placement.
        if (parent)
            transform.SetParent(parent, false);
        else
            m_Created.push_back(gameObject);
        return transform;
    }

    // Attaches a script component and returns its script-side object. T has to be the struct that
    // belongs to the class passed in, since the cast at the end checks nothing.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* type)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The class has to be set before the component is added, because adding it already runs
        // Awake, which needs to know the script.
        behaviour->SetScriptFromClass(type);
        // Holds back log lines from the adding, where Awake may run on a component whose fields
        // have not been wired yet.
        LogCapture quiet;
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(ScriptingWrapperFor(behaviour));
    }
    // S, R and G give the script-side view of the same native object as a Transform, a
    // RectTransform or a GameObject. They are plain casts of the wrapper and create no second
    // transform or game object.
    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::RectTransform* R(Transform& t) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::GameObject* G(Transform& t) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())); }
    static bool Active(ZolvaEngine::GameObject* g) { return ZolvaEngine::GameObject_get_activeSelf(g); }
    static bool Active(Transform& t) { return t.GetGameObject()->IsActive(); }
    template <class C>
    static ZolvaEngine::GameObject* GameObjectOf(C* component)
    {
        return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component));
    }
    static std::string TextOf(ZolvaEngine::UI::Text* text) { return ZolvaEngine::ScriptText(ZolvaEngine::UI::Text_Virtual_get_text(text)); }

    // Makes a sprite with a name and no picture. The name is enough, because the tests tell
    // sprites apart by GetName. TearDown destroys it through m_Assets.
    ZolvaEngine::Sprite* NewSprite(const char* name)
    {
        Sprite* sprite = CreateObjectFromCode<Sprite>();
        sprite->SetName(name);
        m_Assets.push_back(sprite);
        return reinterpret_cast<ZolvaEngine::Sprite*>(ScriptingWrapperFor(sprite));
    }

    // Advances a coroutine by one MoveNext, found by name on the routine's own class. True means
    // it has yielded and wants to go on, false that it has ended. With no scheduler involved, a
    // test can change the scene between two steps.
    static bool Step(kavrin::IEnumerator* routine)
    {
        return scripttest::Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
    }

    // Builds a script string array in the order given, so that label i ends up on dialog row i.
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
        // The parents of the extra, input and status parts are kept next to the box because the
        // tests check visibility on those parents, while the box's own fields hold the children.
        App::DialogBox* box;
        Transform* rowParent;
        ZolvaEngine::UI::Button* extra;
        Transform* extraParent;
        Transform* inputParent;
        Transform* statusParent;
    };

    // Builds a full dialog hierarchy with rowCount as the authored number of rows, wires the box's
    // fields and then runs its startup. The box is hidden on return, and a test opens it with
    // DialogBox_Show.
    DialogParts MakeDialog(int32_t rowCount)
    {
        Transform& canvas = Make("DialogCanvas");
        Transform& root = Make("Dialog", &canvas);
        DialogParts parts{};
        parts.box = Add<App::DialogBox>(root, App_DialogBox);
        App::DialogBox* box = parts.box;
        box->rowCount = rowCount;
        box->textColor = ZolvaEngine::Color{0.2f, 0.3f, 0.4f, 1};
        box->highlightColor = ZolvaEngine::Color{0.9f, 0.1f, 0.1f, 1};
        box->titleText = Add<ZolvaEngine::UI::Text>(Make("Title", &root), ZolvaEngine_UI_Text);
        box->messageText = Add<ZolvaEngine::UI::Text>(Make("Message", &root), ZolvaEngine_UI_Text);
        Transform& inputParent = Make("InputRow", &root);
        Transform& inputChild = Make("InputLine", &inputParent);
        // The field gets the child object, yet the tests look at InputRow, its parent, to see
        // whether the line is shown. The nesting is therefore part of what is tested: without the
        // extra level there would be no separate parent to switch.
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
        // The template needs two images in this order: the one on the row itself becomes the
        // background, and the one on the child becomes the inner image. The label sits on a child
        // of its own.
        Add<ZolvaEngine::UI::Image>(row, ZolvaEngine_UI_Image);
        Add<ZolvaEngine::UI::Button>(row, ZolvaEngine_UI_Button);
        Add<ZolvaEngine::UI::Image>(Make("Inner", &row), ZolvaEngine_UI_Image);
        Add<ZolvaEngine::UI::Text>(Make("Label", &row), ZolvaEngine_UI_Text);
        box->rowTemplate = G(row);
        // The sprite names repeat the position words, which is what the sprite test compares. A
        // single row has just one sprite here, with no inner counterpart.
        box->firstSprite = NewSprite("first");
        box->lastSprite = NewSprite("last");
        box->middleSprite = NewSprite("middle");
        box->firstInnerSprite = NewSprite("firstInner");
        box->lastInnerSprite = NewSprite("lastInner");
        box->middleInnerSprite = NewSprite("middleInner");
        box->singleSprite = NewSprite("single");
        parts.rowParent = &rows;
        parts.extraParent = &extraParent;
        parts.inputParent = &inputParent;
        parts.statusParent = &statusParent;
        // Awake and Start are called by hand at this point because the component was added while
        // its fields were still empty. The rows can be built from the template only after the
        // template, sprites and row count are in place.
        App::DialogBox_Awake(box);
        App::DialogBox_Start(box);
        return parts;
    }

    static App::DialogButtonRow* RowAt(App::DialogBox* box, int32_t i) { return kavrin::list_detail::GetItem(box->rows, i); }

    // Returns a delegate bound to a new Answers object, which remembers the box so that its
    // visibility can be read at the moment of the answer.
    App::DialogCallback* AnswerTo(App::DialogBox* box)
    {
        auto* answers = reinterpret_cast<Answers*>(kavrin_object_new(TopicScreenTests_Answers));
        answers->box = box;
        return reinterpret_cast<App::DialogCallback*>(
            kavrin_delegate_new(App_DialogCallback, &answers->header, kavrin_class_get_method_from_name(TopicScreenTests_Answers, "Heard", 2)));
    }

    // The counterpart of AnswerTo for events: the delegate is bound to a new Tag object, and the
    // lookup asks for "Heard" with zero parameters.
    static ZolvaEngine::Events::EventCallback* Listener(const char* tag)
    {
        auto* recorder = reinterpret_cast<Tag*>(kavrin_object_new(TopicScreenTests_Tag));
        recorder->tag = kavrin_string_new(tag);
        return reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
            kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &recorder->header, kavrin_class_get_method_from_name(TopicScreenTests_Tag, "Heard", 0)));
    }
    // Adds the listener by invoking the script method AddListener through the runtime. The method
    // is looked up once and kept in a static, and the delegate goes straight into the argument
    // array because it is an object reference.
    static void Listen(ZolvaEngine::Events::ZolvaEvent* event, const char* tag)
    {
        static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
        void* args[] = {Listener(tag)};
        kavrin_runtime_invoke(add, event, args, nullptr);
    }

    static inline TimeManager* s_Time = nullptr;
    // Holds root objects only; Make leaves children out.
    std::vector<GameObject*> m_Created;
    // Sprites and clips, which belong to no game object and so have to be destroyed one by one.
    std::vector<Object*> m_Assets;
};

// ---------------------------------------------------------------- dialog box

TEST_F(AppTopicScreen, TheDialogBuildsAtLeastTwoRowsFromItsTemplateAndStartsHidden)
{
    struct Case
    {
        int32_t authored, built;
    };
    // Authored counts below two are raised to two, so 0 and 1 both build two rows, while 2 and 3
    // stay as they are. The corrected number is also written back to rowCount.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}})
    {
        DialogParts parts = MakeDialog(c.authored);
        ASSERT_EQ(c.built, kavrin::list_detail::GetCount(parts.box->rows)) << "authored " << c.authored;
        EXPECT_EQ(c.built, parts.box->rowCount);
        for (int32_t i = 0; i < c.built; ++i)
        {
            App::DialogButtonRow* row = RowAt(parts.box, i);
            EXPECT_EQ("DialogRow" + std::to_string(i), ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&row->root->base)));
            EXPECT_EQ(S(*parts.rowParent), ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(row->root)));
            ASSERT_NE(nullptr, row->button);
            ASSERT_NE(nullptr, row->label);
            ASSERT_NE(nullptr, row->inner);
            EXPECT_NE(reinterpret_cast<void*>(row->background), reinterpret_cast<void*>(row->inner)) << "the inner image is the second one";
        }
        EXPECT_FALSE(Active(GameObjectOf(parts.box))) << "hidden after Start";
        // The boxes of earlier rounds still exist at this point, so this also shows that the
        // instance follows the box that was started last.
        EXPECT_EQ(parts.box, App::DialogBox_get_Instance());
    }
}

TEST_F(AppTopicScreen, DialogRowsTakeSpritesByPositionAndTheHighlightOnlyOnTheLast)
{
    // One box with four rows serves all the cases, so rows shown by one request have to be hidden
    // or restyled correctly by the next.
    DialogParts parts = MakeDialog(4);
    App::DialogBox* box = parts.box;
    struct Case
    {
        std::initializer_list<const char*> labels;
        std::vector<const char*> backgrounds, inners;
    };
    // A lone row takes the single sprite, not the first or last one. With four labels the two rows
    // between the ends share the middle sprites. The empty inner list means that the inner image
    // is not checked for a lone row.
    const Case cases[] = {
        {{"Only"}, {"single"}, {}},
        {{"A", "B"}, {"first", "last"}, {"firstInner", "lastInner"}},
        {{"A", "B", "C", "D"}, {"first", "middle", "middle", "last"}, {"firstInner", "middleInner", "middleInner", "lastInner"}},
    };
    const ZolvaEngine::Color white{1, 1, 1, 1};
    for (const Case& c : cases)
    {
        App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels(c.labels), nullptr);
        // The request is changed in place by HighlightLast, which returns it so that calls can be
        // chained. The box then gets a clone of it.
        App::DialogBox_Show(box, App::DialogRequest_Clone(App::DialogRequest_HighlightLast(request)));
        const int32_t shown = int32_t(c.labels.size());
        for (int32_t i = 0; i < 4; ++i)
        {
            App::DialogButtonRow* row = RowAt(box, i);
            ASSERT_EQ(i < shown, Active(row->root)) << "row " << i << " of " << shown;
            if (i >= shown)
                continue;
            EXPECT_EQ(c.labels.begin()[i], TextOf(row->label));
            // The image returns the script-side sprite, so its cached native pointer is fetched to
            // read the name.
            Sprite* background = reinterpret_cast<Sprite*>(ZolvaEngine::Object_GetCachedPtr(reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::UI::Image_get_sprite(row->background))));
            ASSERT_NE(nullptr, background);
            EXPECT_EQ(c.backgrounds[size_t(i)], std::string(background->GetName()));
            if (!c.inners.empty())
            {
                auto* inner = reinterpret_cast<Sprite*>(ZolvaEngine::Object_GetCachedPtr(reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::UI::Image_get_sprite(row->inner))));
                ASSERT_NE(nullptr, inner);
                EXPECT_EQ(c.inners[size_t(i)], std::string(inner->GetName()));
            }
            // With a single label, row 0 is also the last row (0 == 1 - 1), so it takes the
            // highlight.
            const bool last = i == shown - 1;
            const ZolvaEngine::Color label = reinterpret_cast<ZolvaEngine::UI::Graphic*>(row->label)->m_Color;
            const ZolvaEngine::Color back = reinterpret_cast<ZolvaEngine::UI::Graphic*>(row->background)->m_Color;
            // The highlighted row swaps its colours: a white label on the highlight colour, where
            // the other rows have the text colour on white. Red and green are enough to compare,
            // because the three colours differ in both.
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
    // Row 1 was the highlighted one in the two-label case. Its label must now be back at 0.3 green
    // instead of 1, and its background at 1 instead of 0.1, so the colours have to be set again on
    // a plain request too.
    EXPECT_EQ(box->textColor.g, reinterpret_cast<ZolvaEngine::UI::Graphic*>(RowAt(box, 1)->label)->m_Color.g);
    EXPECT_EQ(1.0f, reinterpret_cast<ZolvaEngine::UI::Graphic*>(RowAt(box, 1)->background)->m_Color.g);
}

TEST_F(AppTopicScreen, ADialogWithMoreLabelsThanRowsIsRefusedAndTheBoxStaysAsItWas)
{
    DialogParts parts = MakeDialog(3);
    App::DialogBox* box = parts.box;
    // Registered before the refused request, so that an opened event sent by mistake would show up
    // in the list.
    Listen(box->onOpened, "opened");
    {
        LogCapture log;
        App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("Four"), kavrin_string_new("M"), Labels({"A", "B", "C", "D"}), nullptr));
        EXPECT_TRUE(log.Contains(kLogTypeError, App::kDialogTooManyLabelsLine));
    }
    EXPECT_FALSE(Active(GameObjectOf(box)));
    EXPECT_TRUE(s_Heard.empty()) << "not opened";
    // The refusal has to come before any text is written: the title must not have changed to that
    // of the rejected request.
    EXPECT_NE("Four", TextOf(box->titleText));
    // As many labels as rows is fine.
    App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("Three"), kavrin_string_new("M"), Labels({"A", "B", "C"}), nullptr));
    EXPECT_TRUE(Active(GameObjectOf(box)));
    EXPECT_EQ("Three", TextOf(box->titleText));
    // Exactly one entry for two calls to Show: the refused request sent no opened event and the
    // accepted one sent a single event.
    EXPECT_EQ(std::vector<std::string>{"opened"}, s_Heard);
}

TEST_F(AppTopicScreen, AnAnswerClosesTheBoxFirstThenCallsBackWithTheShownLabelAndTheInput)
{
    DialogParts parts = MakeDialog(2);
    App::DialogBox* box = parts.box;
    Listen(box->onClosed, "closed");
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels({"Keep", "Send"}), AnswerTo(box));
    // Non-null input text is what brings up the input line. The second request in this test sets
    // none, and the line stays hidden.
    App::DialogRequest_WithInput(request, kavrin_string_new("typed"), kavrin_string_new("hint"));
    App::DialogBox_Show(box, App::DialogRequest_Clone(request));
    EXPECT_TRUE(Active(*parts.inputParent));
    EXPECT_EQ("hint", TextOf(box->inputHintText));
    EXPECT_FALSE(Active(*parts.extraParent)) << "no extra text";
    EXPECT_FALSE(Active(*parts.statusParent));
    // Changes the field after the box is shown. The answer has to carry "edited" and not the
    // request's "typed", so the input is read when the button is pressed.
    ZolvaEngine::UI::InputField_set_text(box->inputField, kavrin_string_new("edited"));
    ZolvaEngine::UI::Button_Press(RowAt(box, 1)->button);
    // Closing comes first so that a callback can open the next dialog on the same box without
    // having it closed again straight afterwards.
    EXPECT_EQ((std::vector<std::string>{"closed", "Send|edited"}), s_Heard);
    EXPECT_FALSE(s_BoxActiveAtAnswer) << "the box is hidden before the callback runs";
    EXPECT_FALSE(Active(GameObjectOf(box)));

    // A second Show re-wires the buttons: one press, one answer; no input line without input text.
    s_Heard.clear();
    App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels({"Only"}), AnswerTo(box)));
    EXPECT_FALSE(Active(*parts.inputParent));
    ZolvaEngine::UI::Button_Press(RowAt(box, 0)->button);
    // Listeners left over from the first Show would add a "Send" or a second "Only" entry here.
    // The hidden input field keeps its last text, which is why "edited" is still handed over.
    EXPECT_EQ((std::vector<std::string>{"closed", "Only|edited"}), s_Heard);

    // Without a callback the button still closes the box.
    s_Heard.clear();
    App::DialogBox_Show(box, App::DialogRequest_New(kavrin_string_new("T"), kavrin_string_new("M"), Labels({"Only"}), nullptr));
    ZolvaEngine::UI::Button_Press(RowAt(box, 0)->button);
    EXPECT_EQ(std::vector<std::string>{"closed"}, s_Heard);
}

TEST_F(AppTopicScreen, ALocalizedDialogAnswersWithTheTranslatedLabel)
{
    DialogParts parts = MakeDialog(2);
    App::DialogBox* box = parts.box;
    // The expected text comes from the localizer itself, so the test does not depend on the
    // wording of a particular language.
    const std::string translated = ZolvaEngine::ScriptText(App::Localizer_Translate(kavrin_string_new("dialog.answer.yes")));
    ASSERT_NE("dialog.answer.yes", translated) << "the test needs a translation that differs from its key";
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("dialog.title"), kavrin_string_new("dialog.message"),
                                                         Labels({"dialog.answer.yes"}), AnswerTo(box));
    App::DialogBox_Show(box, App::DialogRequest_Clone(App::DialogRequest_Localize(request)));
    EXPECT_EQ(translated, TextOf(RowAt(box, 0)->label));
    ZolvaEngine::UI::Button_Press(RowAt(box, 0)->button);
    ASSERT_EQ(1u, s_Heard.size());
    // The callback gets the translated text and not the key, so code that compares the answer with
    // a key would not match on a localized dialog. Nothing was typed, which leaves the part after
    // the bar empty.
    EXPECT_EQ(translated + "|", s_Heard[0]);
}

TEST_F(AppTopicScreen, TheExtraButtonAnswersWithoutClosingAndTheStatusLineKeepsTheDialog)
{
    DialogParts parts = MakeDialog(2);
    App::DialogBox* box = parts.box;
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("Title"), kavrin_string_new("Message"), Labels({"A", "B"}), AnswerTo(box));
    // WithExtraButton changes the request itself, so the same request can be cloned again at the
    // end of the test with its extra text still set.
    App::DialogBox_Show(box, App::DialogRequest_Clone(App::DialogRequest_WithExtraButton(request, kavrin_string_new("More"))));
    EXPECT_TRUE(Active(*parts.extraParent));
    ZolvaEngine::UI::Button_Press(parts.extra);
    // The extra button reports its own text through the same callback as the rows, and no closing
    // goes with it: the box is still active both during the answer and after it.
    EXPECT_EQ(std::vector<std::string>{"More|"}, s_Heard);
    EXPECT_TRUE(s_BoxActiveAtAnswer);
    EXPECT_TRUE(Active(GameObjectOf(box)));

    App::DialogBox_ShowStatus(box, kavrin_string_new("Sending"), false);
    EXPECT_TRUE(Active(*parts.statusParent));
    EXPECT_EQ("Sending", TextOf(box->statusText));
    // The status text has a line of its own, so the title, the message and the rows have to stay
    // as the request set them.
    EXPECT_EQ("Title", TextOf(box->titleText));
    EXPECT_EQ("Message", TextOf(box->messageText));
    EXPECT_TRUE(Active(RowAt(box, 1)->root));
    // A new Show hides the status line again.
    App::DialogBox_Show(box, App::DialogRequest_Clone(request));
    EXPECT_FALSE(Active(*parts.statusParent));
}

TEST_F(AppTopicScreen, ARequestCopiesEveryFieldAndSharesItsLabels)
{
    auto* labels = Labels({"x"});
    App::DialogRequest* request = App::DialogRequest_New(kavrin_string_new("t"), kavrin_string_new("m"), labels, nullptr);
    // The defaults differ on purpose between the fields: the hint is an empty string, while the
    // input and extra texts are null, and null is what leaves those parts of the dialog out.
    EXPECT_EQ("", ZolvaEngine::ScriptText(request->inputHint));
    EXPECT_EQ(nullptr, request->inputText);
    EXPECT_EQ(nullptr, request->extraText);
    EXPECT_FALSE(request->highlightLast || request->localize);
    // The calls are nested, so SetTexts runs first and Localize last. The final result is dropped
    // and the original request is cloned below, which works only because the modifiers change the
    // request in place.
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
    // Compares the pointers: the clone refers to the same label array, so a change to an element
    // would be seen through both requests.
    EXPECT_EQ(labels, copy->buttonLabels);
}

// ---------------------------------------------------------------- message banner

TEST_F(AppTopicScreen, TheBannerSlidesInHoldsAndSlidesOutOnAClipBuiltFromItsWidth)
{
    Transform& root = Make("Banner");
    ::UI::RectTransform& rect = static_cast<::UI::RectTransform&>(root);
    // The width of 240 is replaced by 300 between two steps of the routine, so the curve values
    // show which of the two was used.
    rect.SetSizeDelta(Vector2f(240, 40));
    // An x other than zero shows that Start moves the banner back to 0, and the y of 12 shows that
    // it leaves the height alone.
    rect.SetAnchoredPosition(Vector2f(-77, 12));
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetName("Slide");
    clip->SetLegacy(true);
    m_Assets.push_back(clip);
    Animation& animation = *static_cast<Animation*>(AddComponent(*root.GetGameObject(), TypeOf<Animation>()));
    animation.SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
    animation.SetClip(PPtr<AnimationClip>(clip));
    // The animation and the label have to be in place before the banner is added, because Awake
    // looks for them right then.
    Add<ZolvaEngine::UI::Text>(Make("Label", &root), ZolvaEngine_UI_Text);
    auto* banner = Add<App::MessageBanner>(root, App_MessageBanner);
    // These two give the key times checked below: slide in until 0.5, hold until 0.5 + 2 = 2.5,
    // slide out until 2.5 + 0.5 = 3.
    banner->slideSeconds = 0.5f;
    banner->holdSeconds = 2.0f;
    // Awake ran when the component was added: it found the animation and the label.
    EXPECT_EQ(banner, App::MessageBanner_get_Instance());
    ASSERT_NE(nullptr, banner->animation);
    ASSERT_NE(nullptr, banner->label);
    App::MessageBanner_Start(banner);
    EXPECT_EQ(0.0f, rect.GetAnchoredPosition().x) << "outside the screen at rest";
    EXPECT_EQ(12.0f, rect.GetAnchoredPosition().y);

    // Creating the routine runs none of its body yet; the label changes with the first step.
    kavrin::IEnumerator* routine = App::MessageBanner_ShowRoutine(banner, kavrin_string_new("Saved"));
    ASSERT_TRUE(Step(routine)) << "waits for the end of the frame";
    EXPECT_EQ("Saved", TextOf(banner->label));
    EXPECT_TRUE(clip->GetFloatCurves().empty()) << "nothing built before the layout has its size";
    rect.SetSizeDelta(Vector2f(300, 40));   // the rebuilt layout's width
    ASSERT_TRUE(Step(routine)) << "plays, then waits while playing";
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    const FloatCurve& curve = clip->GetFloatCurves().front();
    EXPECT_EQ("", std::string(curve.path.c_str()));
    EXPECT_EQ(App::kBannerSlideProperty, std::string(curve.attribute.c_str()));
    const AnimationCurve& c = curve.curve;
    ASSERT_EQ(4, c.GetKeyCount());
    // The banner moves by its own width to the left, from 0 to -300, and back again. The 300 is
    // the width set after the first step; the old one would have given -240.
    const float times[4] = {0, 0.5f, 2.5f, 3.0f}, values[4] = {0, -300, -300, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(times[i], c.GetKey(i).time) << i;
        EXPECT_FLOAT_EQ(values[i], c.GetKey(i).value) << i;
    }
    // Infinite slopes on both sides of the hold make that stretch of the curve constant. Finite
    // ones could let the banner drift or overshoot between two equal keys.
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
    // Still one curve: the second message replaces the earlier curve instead of adding another for
    // the same property.
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_FLOAT_EQ(-420.0f, clip->GetFloatCurves().front().curve.GetKey(1).value);
    // Stopped by hand because nothing advances the clock in this test, so the slide would not
    // finish by itself.
    animation.Stop();
    EXPECT_FALSE(Step(second)) << "ends once the animation has stopped";
    EXPECT_FALSE(Step(routine)) << "the earlier routine ends with it";
}

// ---------------------------------------------------------------- camera viewport

namespace
{
// The side screen's width and visibility as the panel sees them. The hooks are lambdas without
// captures, so the tests pass values in through these statics.
float s_ViewportSide = 0;
bool s_ViewportSideShown = false;
}

TEST_F(AppTopicScreen, TheViewportKeepsClearOfTheSideScreenAndTheMenu)
{
    App::CameraViewportPanel_SetHooks({[] { return s_ViewportSide; }, [] { return s_ViewportSideShown; }});
    Transform& canvas = Make("Canvas");
    // The canvas is 1000 wide at a scale factor of 1, which makes the shares easy to read: a side
    // screen of 300 takes 0.3 of the view and the menu of 200 takes 0.2.
    static_cast<::UI::RectTransform&>(canvas).SetSizeDelta(Vector2f(1000, 700));
    App::ScreenScale_set_CanvasRect(R(canvas));
    App::ScreenScale_set_Factor(1.0f);
    Transform& menu = Make("Menu", &canvas);
    static_cast<::UI::RectTransform&>(menu).SetSizeDelta(Vector2f(200, 700));
    auto* menuPanel = Add<App::UiPanel>(menu, App_UiPanel);
    Transform& view = Make("View", &canvas);
    ::Camera& camera = *static_cast<::Camera*>(AddComponent(*view.GetGameObject(), TypeOf<::Camera>()));
    // A y of 0.1 and a height of 0.8 differ from a full rectangle, so it shows whether a call
    // keeps them or overwrites them.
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
    // With the side screen shown, x is 300 / 1000 = 0.3 and the width 1 - 0.3 - 0.2 = 0.5. With it
    // hidden or ignored, x is 0 and the width 0.8. The shares come from the canvas width, so a 600
    // screen still gives 0.3; the screen width just selects the layout.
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
        App::ScreenMetrics_SetForTests({c.screenWidth, 700, {}});
        s_ViewportSideShown = c.shown;
        panel->fitToPanels = c.fit;
        // Put back for each case, since a very narrow Refit sets y to 0 and would spoil the check
        // that Apply keeps it.
        camera.SetNormalizedViewportRect(Rectf(0, 0.1f, 1, 0.8f));
        App::CameraViewportPanel_Apply(panel, false);
        EXPECT_FLOAT_EQ(c.applyX, camera.GetNormalizedViewportRect().x) << c.screenWidth << c.shown;
        EXPECT_FLOAT_EQ(c.applyW, camera.GetNormalizedViewportRect().width);
        EXPECT_FLOAT_EQ(0.1f, camera.GetNormalizedViewportRect().y) << "y and height kept";
        EXPECT_FLOAT_EQ(0.8f, camera.GetNormalizedViewportRect().height);
        // True leaves the side screen out of the sum even while it is shown; the menu still
        // counts, which gives 0 and 0.8.
        App::CameraViewportPanel_Apply(panel, true);
        EXPECT_FLOAT_EQ(c.ignoreX, camera.GetNormalizedViewportRect().x);
        EXPECT_FLOAT_EQ(c.ignoreW, camera.GetNormalizedViewportRect().width);
        // Runs on the rectangle that Apply(true) has just left. This matters for the case without
        // fitting, where 0 and 0.8 have to remain.
        App::CameraViewportPanel_Refit(panel);
        EXPECT_FLOAT_EQ(c.refitX, camera.GetNormalizedViewportRect().x) << c.screenWidth << c.shown << c.fit;
        EXPECT_FLOAT_EQ(c.refitW, camera.GetNormalizedViewportRect().width);
        EXPECT_FLOAT_EQ(c.refitY, camera.GetNormalizedViewportRect().y);
        EXPECT_EQ(c.screenWidth > 450, App::CameraViewportPanel_IsShown(panel)) << "very narrow screens leave the viewport out";
    }
    // The screen width at the narrow limit and one past it.
    s_ViewportSideShown = true;
    panel->fitToPanels = true;
    // The next four checks pin both limits from either side. A narrow screen drops the menu from
    // the sum, so 650 gives 1 - 0.3 = 0.7, while 651 subtracts the menu too and gives 0.5. At 450
    // the view fills the screen, and at 451 it is back to 0.7.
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

TEST_F(AppTopicScreen, TheViewportCurvesSlideItsXAndWidthWithThePanels)
{
    // The hooks have to be set again, because TearDown resets the viewport panel's statics after
    // each test.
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
    // The curves run from the rectangle beside the open side screen to the one without it. For the
    // first case x goes from 0.3 to 0 and the width from 1 - 0.3 - 0.2 = 0.5 to 1 - 0.2 = 0.8. On
    // the narrow screen the menu is not subtracted, so the width goes from 0.7 to 1.
    const Case cases[] = {
        {1000, true, 0.3f, 0.5f, 0.8f},   // the side space counts even while hidden
        {600, true, 0.3f, 0.7f, 1.0f},    // narrow: the menu overlays
        {1000, false, 0.0f, 0.8f, 1.0f},  // hidden side screen; back to the full width
    };
    for (const Case& c : cases)
    {
        App::ScreenMetrics_SetForTests({c.screenWidth, 700, {}});
        panel->fitToPanels = c.fit;
        // The clip is reused for all cases, so the curves of the previous one have to go before
        // the count of two can be checked.
        clip->ClearCurves();
        // Called through the base panel, as a caller that knows just a UiPanel would do it, and it
        // still yields the viewport's own curves. The string becomes the path of the animated
        // object within the clip.
        App::UiPanel_CallAddCurves(&panel->base, scriptClip, kavrin_string_new("View"), false, false);
        const auto& curves = clip->GetFloatCurves();
        ASSERT_EQ(2u, curves.size());
        // Sorts the two curves by property, so the test does not rely on their order in the clip.
        // Two curves for the same property would leave one slot null, which the check after the
        // loop catches.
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
    // With both flags set, the slide starts at 0.375, half of the 0.75 timeline, and runs the
    // other way: x goes from 0 back to 0.3.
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
}
