// The view controller's panel group over real game objects, in its own process: the two flags from
// construction, the no-panel-shown test over active, inactive, inactive-parent and destroyed
// panels and a panel's own answer, a panel's binding path below the view controller, the curves a
// group asks its shown panels for, the view controller's select, link and swap, and the tween
// curves.

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Panels/PanelGroup.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks how a panel group and its view controller pick panels and ask them for transition curves.
// Static initialisation is turned off at boot because the suite's setup starts the scripting layer
// itself. Each test builds a small hierarchy through the fixture and hangs FakePanel scripts on
// it; these write every curve request into one shared list of strings, which the tests compare
// whole, so order, extra calls and missing calls all count. The list is emptied before each test,
// and the stored controller and the objects are dropped after it.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace PanelGroupTests
{
// The fake class is registered under this name and the suite starts scripting with it, so both
// take it from one constant.
const char kAssembly[] = "PanelGroupTests.dll";

// A panel that records the curves it is asked for, and can say it is not shown while active.
struct FakePanel
{
    // The base has to stay the first member: the fixture reinterprets the same script object as a
    // UiPanel and as a FakePanel.
    App::UiPanel base;
    bool saysHidden;
};

// One entry per request: object name, path, direction, length, and " no clip" when the clip was
// null, as in "first frame/first forward whole no clip".
std::vector<std::string> s_CurveCalls;

// The flag can only hide a panel. With it off, the base class still decides, so an inactive panel
// stays not shown.
bool FakePanel_IsShown(FakePanel* self) { return !self->saysHidden && App::UiPanel_IsShown(&self->base); }

void FakePanel_AddCurves(FakePanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half)
{
    // The object's name is written beside the path, so an entry shows both which panel was asked
    // and which path it was given.
    s_CurveCalls.push_back(ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&self->base.base.base.base.base)) + " " +
                           ZolvaEngine::ScriptText(path) + (reverse ? " reverse" : " forward") + (half ? " half" : " whole") +
                           (clip != nullptr ? "" : " no clip"));
}
}

// Both methods are declared as overrides, which is how calls the group makes on a UiPanel reach
// the fake versions.
KAVRIN_BEGIN_CLASS(PanelGroupTests_FakePanel, PanelGroupTests::FakePanel, PanelGroupTests::kAssembly,
                   "public class PanelGroupTests.FakePanel : App.UiPanel")
    KAVRIN_FIELD(saysHidden, "public")
    KAVRIN_METHOD(PanelGroupTests::FakePanel_IsShown, "public override IsShown()")
    KAVRIN_METHOD(PanelGroupTests::FakePanel_AddCurves, "public override AddCurves(clip, path, reverse, half)")
KAVRIN_END_CLASS()

namespace PanelGroupTests
{
class AppPanelGroup : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Scripting is started once for the whole suite, with the tag manager the game objects of
        // these tests are set up with.
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        // An error while the classes are being registered stops the suite here, before it can show
        // up as a puzzling failure in a test.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    // The list is static and would otherwise carry entries from one test into the next.
    void SetUp() override { s_CurveCalls.clear(); }

    void TearDown() override
    {
        // The controller is reset first, while its object still exists, so that no stored instance
        // outlives the objects destroyed next.
        App::ModelController_ResetForTests();
        m_Objects.DestroyAll();
    }

    // Objects are made through m_Objects, which is what lets TearDown destroy them all. Without a
    // parent the object is a root.
    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent, "Transform"); }

    static MonoBehaviour* AddScript(Transform& transform, kavrin::Class* klass) { return AppTesting::AddScript(transform, klass); }
    static MonoBehaviour* AddPanel(Transform& transform) { return AddScript(transform, PanelGroupTests_FakePanel); }

    static App::UiPanel* S(MonoBehaviour* behaviour) { return reinterpret_cast<App::UiPanel*>(ScriptingWrapperFor(behaviour)); }
    template <class T>
    static T* As(MonoBehaviour* behaviour)
    {
        // The cast is not checked: the caller has to name the class that was really attached.
        return reinterpret_cast<T*>(ScriptingWrapperFor(behaviour));
    }
    static void AddTo(App::PanelGroup* group, MonoBehaviour* panel)
    {
        // A group attached as a component may not have a list yet, so the first panel added
        // creates it.
        if (group->panels == nullptr)
            group->panels = reinterpret_cast<kavrin::List<App::UiPanel*>*>(kavrin_object_new(List_AppPanel));
        kavrin::list_detail::Add(group->panels, S(panel));
    }
    // The scene's view controller on `transform`, stored as the instance.
    static App::ModelController* AddController(Transform& transform)
    {
        auto* controller = As<App::ModelController>(AddScript(transform, App_ModelController));
        // The static Select and Link functions take no controller argument and find it through
        // this stored instance.
        App::SingletonBehaviour_set_Instance(controller);
        return controller;
    }
    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }

    static void SetActive(Transform& t, bool value)
    {
        // Goes through the script-side call, the same one app code uses to switch objects on and
        // off.
        ZolvaEngine::GameObject_SetActive(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())), value);
    }

    // A group without a game object, enough for tests that only read its panel list. The
    // constructor is called explicitly after the allocation, and the list starts empty, not null.
    static App::PanelGroup* NewGroup()
    {
        auto* group = reinterpret_cast<App::PanelGroup*>(kavrin_object_new(App_PanelGroup));
        App::PanelGroup_ctor(group);
        group->panels = reinterpret_cast<kavrin::List<App::UiPanel*>*>(kavrin_object_new(List_AppPanel));
        return group;
    }

    AppTesting::TestObjects m_Objects;
};

// Giving both fields the opposite values in the second half catches a getter that returns a
// constant.
TEST_F(AppPanelGroup, ThePrimaryFlagIsSetByTheConstructorAndTheSecondaryIsNot)
{
    auto* group = reinterpret_cast<App::PanelGroup*>(kavrin_object_new(App_PanelGroup));
    App::PanelGroup_ctor(group);
    EXPECT_TRUE(App::PanelGroup_get_PrimaryFlag(group));
    EXPECT_FALSE(App::PanelGroup_get_SecondaryFlag(group));
    group->primaryFlag = false;
    group->secondaryFlag = true;
    EXPECT_FALSE(App::PanelGroup_get_PrimaryFlag(group)) << "the getters read the fields";
    EXPECT_TRUE(App::PanelGroup_get_SecondaryFlag(group));
}

TEST_F(AppPanelGroup, NoPanelShownHoldsUntilOnePanelIsActiveInTheHierarchy)
{
    App::PanelGroup* group = NewGroup();
    // An empty list counts as nothing shown, the same answer as for the missing list at the end.
    EXPECT_TRUE(App::PanelGroup_NoPanelShown(group)) << "no panels";
    Transform& controller = Make("controller");
    Transform& frame = Make("frame", &controller);
    Transform& first = Make("first", &frame);
    Transform& second = Make("second", &controller);
    MonoBehaviour* firstPanel = AddPanel(first);
    MonoBehaviour* secondPanel = AddPanel(second);
    // The null entry comes first, so each check below also proves that the search steps over it
    // and goes on to the real panels.
    kavrin::list_detail::Add(group->panels, static_cast<App::UiPanel*>(nullptr));
    kavrin::list_detail::Add(group->panels, S(firstPanel));
    kavrin::list_detail::Add(group->panels, S(secondPanel));

    SetActive(second, false);
    EXPECT_FALSE(App::PanelGroup_NoPanelShown(group)) << "the first panel is shown";
    // The first panel's own active flag is still on; only its parent is off. The answer must
    // therefore come from the state in the hierarchy.
    SetActive(frame, false);
    EXPECT_TRUE(App::PanelGroup_NoPanelShown(group)) << "its parent is inactive, the second panel itself";
    SetActive(second, true);
    EXPECT_FALSE(App::PanelGroup_NoPanelShown(group)) << "the second panel is shown again";
    // A null panel is answered with false, not with a null reference.
    EXPECT_FALSE(App::PanelGroup_IsPanelShown(nullptr));
    // The panel's own answer counts: active, yet it says it is not shown.
    SetActive(frame, true);
    // Both objects are active again at this point, so only the panels' own answers can make the
    // group report that nothing is shown.
    As<FakePanel>(firstPanel)->saysHidden = true;
    As<FakePanel>(secondPanel)->saysHidden = true;
    EXPECT_TRUE(App::PanelGroup_NoPanelShown(group)) << "both panels answer not shown";
    As<FakePanel>(secondPanel)->saysHidden = false;
    EXPECT_FALSE(App::PanelGroup_NoPanelShown(group));
    group->panels = nullptr;
    EXPECT_TRUE(App::PanelGroup_NoPanelShown(group)) << "no list";
}

TEST_F(AppPanelGroup, ThePanelPathNamesTheObjectsBelowTheController)
{
    // The controller has a parent of its own, so a path that ran on past the controller would show
    // "scene" and fail.
    Transform& scene = Make("scene");
    Transform& controller = Make("controller", &scene);
    Transform& frame = Make("frame", &controller);
    Transform& panel = Make("panel", &frame);
    Transform& loose = Make("loose");
    EXPECT_EQ("frame/panel", App::PanelGroup_PanelPath(S(panel), S(controller)));
    EXPECT_EQ("frame", App::PanelGroup_PanelPath(S(frame), S(controller))) << "a direct child";
    EXPECT_EQ("", App::PanelGroup_PanelPath(S(controller), S(controller))) << "the controller itself";
    // The walk upwards does not meet the controller here, and the path is then made of the names
    // up to the root.
    EXPECT_EQ("loose", App::PanelGroup_PanelPath(S(loose), S(controller))) << "not below the controller";
    EXPECT_EQ("", App::PanelGroup_PanelPath(nullptr, S(controller)));
}

// The curves of a transition: every shown panel in list order, under its path below the view
// controller; half is the group's timing flag unless the transition is delayed.
TEST_F(AppPanelGroup, AddCurvesAsksEachShownPanelWithItsPathAndTheTimingFlag)
{
    // The root's name must not appear in the expected paths, which start below the controller.
    Transform& root = Make("controller");
    App::ModelController* controller = AddController(root);
    Transform& frame = Make("frame", &root);
    MonoBehaviour* first = AddPanel(Make("first", &frame));
    Transform& hiddenAt = Make("hidden", &root);
    MonoBehaviour* hidden = AddPanel(hiddenAt);
    MonoBehaviour* last = AddPanel(Make("last", &root));
    // The hidden panel stands between two shown ones in the list, so the test also sees that the
    // search does not stop at it.
    SetActive(hiddenAt, false);
    // A view controller is itself a panel group through its base, so it can be given panels
    // directly.
    App::PanelGroup* group = &controller->base;
    AddTo(group, first);
    AddTo(group, hidden);
    AddTo(group, last);
    struct Case
    {
        bool timing, delayed, reverse;
        const char* first;
        const char* last;
    };
    // Half needs timing on and delay off. The second row has both and gets "half"; the third has
    // timing on too, but its delay turns the request back to "whole". The third row also covers
    // the reversed direction.
    const Case cases[] = {
        {false, false, false, "first frame/first forward whole", "last last forward whole"},
        {true, false, false, "first frame/first forward half", "last last forward half"},
        {true, true, true, "first frame/first reverse whole", "last last reverse whole"},
        {false, true, false, "first frame/first forward whole", "last last forward whole"},
    };
    for (const Case& c : cases)
    {
        s_CurveCalls.clear();
        group->secondaryFlag = c.timing;
        // The null clip is passed straight on to the panels, which is why each expected entry ends
        // in " no clip".
        App::PanelGroup_AddCurves(group, nullptr, c.reverse, c.delayed);
        // Exactly two entries in list order: a call to the hidden panel or a repeated one would
        // make the lists differ.
        EXPECT_EQ((std::vector<std::string>{std::string(c.first) + " no clip", std::string(c.last) + " no clip"}), s_CurveCalls)
            << c.timing << c.delayed;
    }
    // One panel alone, and a panel that is not shown adds nothing.
    s_CurveCalls.clear();
    group->secondaryFlag = false;
    App::PanelGroup_AddPanelCurves(group, S(hidden), nullptr, false, false);
    EXPECT_TRUE(s_CurveCalls.empty());
    // The arguments after the clip are direction and length, so true and false read as "reverse
    // whole".
    App::PanelGroup_AddPanelCurves(group, S(last), nullptr, true, false);
    EXPECT_EQ(std::vector<std::string>{"last last reverse whole no clip"}, s_CurveCalls);
}

// Select and Link reach the view controller: selecting a view prepares it (its object active) and
// builds its transition from its panels, towards it (forward) or away (reversed); a linked view
// follows; with no controller or no view, a log line.
TEST_F(AppPanelGroup, SelectAndLinkGoThroughTheViewController)
{
    {
        // No controller is stored yet, so both calls report the missing controller, even though
        // their views are null as well. The block ends this capture before the next one starts.
        LogCapture log;
        App::PanelGroup_Select(nullptr, true);
        App::PanelGroup_Link(nullptr, nullptr);
        log.Expect(kLogTypeError, App::kModelControllerMissingLine).Times(2);
    }
    Transform& root = Make("controller");
    App::ModelController* controller = AddController(root);
    ASSERT_NE(nullptr, controller->links) << "the constructor made the link table";
    Transform& infoAt = Make("info", &root);
    auto* info = As<App::PanelGroup>(AddScript(infoAt, App_PanelGroup));
    // The panel sits below the view's own object, so its path from the controller includes the
    // view: "info/caption".
    AddTo(info, AddPanel(Make("caption", &infoAt)));
    Transform& notesAt = Make("notes", &root);
    auto* notes = As<App::PanelGroup>(AddScript(notesAt, App_PanelGroup));
    AddTo(notes, AddPanel(Make("page", &notesAt)));
    // Both views start inactive, so if one is found active later, the selection must have switched
    // it on.
    SetActive(infoAt, false);
    SetActive(notesAt, false);

    App::PanelGroup_Select(&info->base, true);
    EXPECT_TRUE(infoAt.GetGameObject()->IsActive()) << "prepared: its object is active";
    // There is no " no clip" at the end: the controller passed a real clip to the panel. The notes
    // view is not linked yet and must not appear.
    EXPECT_EQ(std::vector<std::string>{"caption info/caption forward whole"}, s_CurveCalls);
    s_CurveCalls.clear();
    // Only the direction differs from the call before; deselecting asks the same panel under the
    // same path.
    App::PanelGroup_Select(&info->base, false);
    EXPECT_EQ(std::vector<std::string>{"caption info/caption reverse whole"}, s_CurveCalls);

    // Linked: the notes follow the info view, once (a link back does not loop).
    App::PanelGroup_Link(&info->base, &notes->base);
    // The two views now point at each other, so following links without a stop would go round for
    // ever.
    App::PanelGroup_Link(&notes->base, &info->base);
    EXPECT_EQ(&notes->base, App::ModelController_GetLink(controller, &info->base));
    s_CurveCalls.clear();
    App::PanelGroup_Select(&info->base, true);
    EXPECT_TRUE(notesAt.GetGameObject()->IsActive());
    // The selected view comes first and its follower second, each once and in the same direction.
    EXPECT_EQ((std::vector<std::string>{"caption info/caption forward whole", "page notes/page forward whole"}), s_CurveCalls);
    // Unlinked again.
    App::PanelGroup_Link(&info->base, nullptr);
    EXPECT_EQ(nullptr, App::ModelController_GetLink(controller, &info->base));
    s_CurveCalls.clear();
    App::PanelGroup_Select(&info->base, true);
    EXPECT_EQ(std::vector<std::string>{"caption info/caption forward whole"}, s_CurveCalls);

    // With a controller in place the same null arguments give different messages, one for each
    // call.
    LogCapture log;
    App::PanelGroup_Select(nullptr, true);
    App::PanelGroup_Link(nullptr, &notes->base);
    log.Expect(kLogTypeError, App::kModelControllerNoViewLine);
    log.Expect(kLogTypeError, "ModelController: a link needs a view to follow");
}

// Views by name: a swap moves away from the first (reversed) and towards the second; names that
// match no view are logged.
TEST_F(AppPanelGroup, TheControllerFindsItsViewsByNameAndSwapsBetweenThem)
{
    Transform& root = Make("controller");
    App::ModelController* controller = AddController(root);
    Transform& listAt = Make("list", &root);
    auto* list = As<App::PanelGroup>(AddScript(listAt, App_PanelGroup));
    list->base.viewName = kavrin_string_new("List");
    AddTo(list, AddPanel(Make("rows", &listAt)));
    // The model view lies one level deeper than the list view, so a search through direct children
    // alone would miss it.
    Transform& deep = Make("deep", &root);
    Transform& modelAt = Make("model", &deep);
    auto* model = As<App::PanelGroup>(AddScript(modelAt, App_PanelGroup));
    model->base.viewName = kavrin_string_new("Model");
    AddTo(model, AddPanel(Make("viewport", &modelAt)));
    EXPECT_EQ(&model->base, App::ModelController_FindView(controller, kavrin_string_new("Model"))) << "found below a child";
    EXPECT_EQ(nullptr, App::ModelController_FindView(controller, kavrin_string_new("model"))) << "names match exactly";

    // The caller gives only the view to leave and the name of the one to show; the controller
    // finds the second by that name.
    App::FadePanel_SwapTo(&list->base, kavrin_string_new("Model"));
    // The view being left is asked first. The second path names each object between the controller
    // and the panel, "deep" included.
    EXPECT_EQ((std::vector<std::string>{"rows list/rows reverse whole", "viewport deep/model/viewport forward whole"}), s_CurveCalls);

    LogCapture log;
    // One line covers both missing names of a swap, and the single selection has a message of its
    // own.
    App::ModelController_Swap(controller, kavrin_string_new("Start"), kavrin_string_new("End"));
    App::ModelController_SelectByName(controller, kavrin_string_new("Start"), true);
    log.Expect(kLogTypeError, "ModelController: neither view \"Start\" nor \"End\" exists");
    log.Expect(kLogTypeError, "ModelController: no view is named \"Start\"");
    // The path function below the controller: a view's, the controller's own (empty).
    EXPECT_EQ("deep/model", ZolvaEngine::ScriptText(App::FadePanel_Place(S(modelAt))));
    // The controller's own place is an empty string, just as its panel path is in the path test
    // above.
    EXPECT_EQ("", ZolvaEngine::ScriptText(App::FadePanel_Place(S(root))));
}

// The tween curves: two keys over the whole transition or its first half, reversed swapping the
// values and taking the second half; the engine curve runs straight between them.
TEST_F(AppPanelGroup, TweenCurvesSpanTheWholeOrHalfTransition)
{
    // What TweenFactory_Keys should return for the two flags, always with the values 2 and 10.
    struct Case
    {
        bool reverse, half;
        float startTime, startValue, endTime, endValue;
    };
    // The whole transition lasts 0.75 s, so the halves meet at 0.375 s. The forward half ends
    // there and the reversed half begins there.
    const Case cases[] = {
        {false, false, 0, 2, 0.75f, 10},
        {true, false, 0, 10, 0.75f, 2},
        {false, true, 0, 2, 0.375f, 10},
        {true, true, 0.375f, 10, 0.75f, 2},
    };
    for (const Case& c : cases)
    {
        const App::TweenKeys keys = App::TweenFactory_Keys(c.reverse, c.half, 2, 10);
        EXPECT_FLOAT_EQ(c.startTime, keys.startTime) << c.reverse << c.half;
        EXPECT_FLOAT_EQ(c.startValue, keys.startValue);
        EXPECT_FLOAT_EQ(c.endTime, keys.endTime);
        EXPECT_FLOAT_EQ(c.endValue, keys.endValue);
        ZolvaEngine::AnimationCurve* curve = App::TweenFactory_Create(c.reverse, c.half, 2, 10);
        ASSERT_NE(0, curve->m_Ptr);
        // The script curve keeps the address of the engine's curve in its pointer field, so the
        // test can evaluate the engine's curve directly.
        auto* native = reinterpret_cast<::AnimationCurve*>(curve->m_Ptr);
        ASSERT_EQ(2, native->GetKeyCount());
        // A quarter of the way: straight between the keys.
        const float at = c.startTime + 0.25f * (c.endTime - c.startTime);
        // In the first case this is 0.1875 s with a value of 2 + 0.25 * 8 = 4. In the last it is
        // 0.46875 s with 10 - 0.25 * 8 = 8. An eased curve would miss these values.
        EXPECT_NEAR(c.startValue + 0.25f * (c.endValue - c.startValue), native->Evaluate(at), 1e-4f);
        EXPECT_NEAR(c.endValue, native->Evaluate(c.endTime), 1e-5f);
        // The test frees the engine curve itself and then clears the pointer, so the script object
        // does not go on pointing at freed memory.
        delete native;
        curve->m_Ptr = 0;
    }
}
}
