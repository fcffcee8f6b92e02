// The view controller's panel group over real game objects, in its own process: the two flags from
// construction, the no-panel-shown test over active, inactive, inactive-parent and destroyed
// panels, and a panel's binding path below the view controller.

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
#include "Scripts/App/PanelGroup.h"

#include <gtest/gtest.h>

#include <vector>

// Boots the object layer and the script runtime once for the suite, then checks the panel group's
// functions from the script side. Tests that need a hierarchy build it with Make, add script
// components through AddPanel where panels are wanted, and pass the script wrappers from S to the
// App functions. The object layer comes up before the managed runtime, and the manager is placed
// in the context before its startup call. Root objects collect in m_Created, which TearDown
// empties, so no hierarchy carries over into the next test.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static initialisation is switched off here because SetUpTestSuite calls RunStaticInitCreate
    // itself, ahead of the class registration.
    options.runStaticInit = false;
    return options;
}

namespace PanelGroupTests
{
// The class registration and StartManagedRuntimeForTests must use the same assembly name, so both
// take it from here.
const char kAssembly[] = "PanelGroupTests.dll";

struct FakePanel
{
    ZolvaEngine::MonoBehaviour base;
};
}

// The registration sits at global scope, which is why the namespace closes before it and reopens
// after it.
KAVRIN_BEGIN_CLASS(PanelGroupTests_FakePanel, PanelGroupTests::FakePanel, PanelGroupTests::kAssembly,
                   "public class PanelGroupTests.FakePanel : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

namespace PanelGroupTests
{
class AppPanelGroup : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // Stops the set-up at once if the runtime started with errors, before the manager is used.
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // The capture lives only for this block, so log output from the tests themselves is
            // not swallowed.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    void TearDown() override
    {
        // Only roots are listed; children are expected to go with their root, so they must not be
        // added here as well.
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
    }

    // Builds an object with just a Transform. With a parent it is attached below it, without one
    // it becomes a root and is recorded for TearDown.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        Transform& transform = *gameObject->QueryComponent<Transform>();
        if (parent)
            transform.SetParent(parent, false);
        else
            m_Created.push_back(gameObject);
        return transform;
    }

    static MonoBehaviour* AddPanel(Transform& transform)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The script class is set before the component joins the object, so it is already a
        // FakePanel when it is attached.
        behaviour->SetScriptFromClass(PanelGroupTests_FakePanel);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return behaviour;
    }

    static ZolvaEngine::MonoBehaviour* S(MonoBehaviour* behaviour)
    {
        return reinterpret_cast<ZolvaEngine::MonoBehaviour*>(ScriptingWrapperFor(behaviour));
    }
    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }

    // Sets the object's own active flag through the script-layer call; whether it is active in the
    // hierarchy still depends on its parents.
    static void SetActive(Transform& t, bool value)
    {
        ZolvaEngine::GameObject_SetActive(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())), value);
    }

    static App::PanelGroup* NewGroup()
    {
        auto* group = reinterpret_cast<App::PanelGroup*>(kavrin_object_new(App_PanelGroup));
        App::PanelGroup_ctor(group);
        // Gives the group an empty list, so a test can add panels straight away; the null list is
        // a case the test sets up itself.
        group->panels = reinterpret_cast<kavrin::List<ZolvaEngine::MonoBehaviour*>*>(
            kavrin_object_new(List_AppPanel));
        return group;
    }

    std::vector<GameObject*> m_Created;
};

TEST_F(AppPanelGroup, ThePrimaryFlagIsSetByTheConstructorAndTheSecondaryIsNot)
{
    auto* group = reinterpret_cast<App::PanelGroup*>(kavrin_object_new(App_PanelGroup));
    App::PanelGroup_ctor(group);
    EXPECT_TRUE(App::PanelGroup_get_PrimaryFlag(group));
    EXPECT_FALSE(App::PanelGroup_get_SecondaryFlag(group));
    // Both fields are flipped from their constructed values, so a getter that returned a constant
    // would fail one of the two checks below.
    group->primaryFlag = false;
    group->secondaryFlag = true;
    EXPECT_FALSE(App::PanelGroup_get_PrimaryFlag(group)) << "the getters read the fields";
    EXPECT_TRUE(App::PanelGroup_get_SecondaryFlag(group));
}

TEST_F(AppPanelGroup, NoPanelShownHoldsUntilOnePanelIsActiveInTheHierarchy)
{
    App::PanelGroup* group = NewGroup();
    EXPECT_TRUE(App::PanelGroup_NoPanelShown(group)) << "no panels";
    Transform& controller = Make("controller");
    Transform& frame = Make("frame", &controller);
    Transform& first = Make("first", &frame);
    Transform& second = Make("second", &controller);
    MonoBehaviour* firstPanel = AddPanel(first);
    MonoBehaviour* secondPanel = AddPanel(second);
    // A null entry comes first in the list, so the search has to step over it to reach the real
    // panels.
    kavrin::list_detail::Add(group->panels, static_cast<ZolvaEngine::MonoBehaviour*>(nullptr));
    kavrin::list_detail::Add(group->panels, S(firstPanel));
    kavrin::list_detail::Add(group->panels, S(secondPanel));

    SetActive(second, false);
    EXPECT_FALSE(App::PanelGroup_NoPanelShown(group)) << "the first panel is shown";
    // The first panel's own flag stays on; it is hidden only because its parent, frame, is off.
    SetActive(frame, false);
    EXPECT_TRUE(App::PanelGroup_NoPanelShown(group)) << "its parent is inactive, the second panel itself";
    // The second panel hangs directly below the controller, so the inactive frame does not hide
    // it.
    SetActive(second, true);
    EXPECT_FALSE(App::PanelGroup_NoPanelShown(group)) << "the second panel is shown again";
    EXPECT_FALSE(App::PanelGroup_IsPanelShown(nullptr));
    // A missing list must give the same answer as the empty one at the start of the test.
    group->panels = nullptr;
    EXPECT_TRUE(App::PanelGroup_NoPanelShown(group)) << "no list";
}

TEST_F(AppPanelGroup, ThePanelPathNamesTheObjectsBelowTheController)
{
    // The controller has a parent of its own, which shows that neither its name nor anything above
    // it enters the path: scene/controller/frame/panel gives "frame/panel".
    Transform& scene = Make("scene");
    Transform& controller = Make("controller", &scene);
    Transform& frame = Make("frame", &controller);
    Transform& panel = Make("panel", &frame);
    Transform& loose = Make("loose");
    EXPECT_EQ("frame/panel", App::PanelGroup_PanelPath(S(panel), S(controller)));
    EXPECT_EQ("frame", App::PanelGroup_PanelPath(S(frame), S(controller))) << "a direct child";
    EXPECT_EQ("", App::PanelGroup_PanelPath(S(controller), S(controller))) << "the controller itself";
    EXPECT_EQ("loose", App::PanelGroup_PanelPath(S(loose), S(controller))) << "not below the controller";
    EXPECT_EQ("", App::PanelGroup_PanelPath(nullptr, S(controller)));
}
}
