// The app's hierarchy walks over real game objects, in their own process: the part object down the
// chain of first children, the ancestor test that never climbs above the camera rig, and the
// top-level model under the model root.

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
#include "Scripts/App/Viewer/ComponentUtil.h"
#include "Scripts/App/Testing/AppTestObjects.h"

#include <gtest/gtest.h>

#include <vector>

// Checks three ComponentUtil walks on small transform trees that the tests build for themselves.
// The boot options turn static initialisation off, and the suite set-up then starts scripting and
// the object layer for the assembly the two marker classes are registered under. The tests create
// native Transforms, hand their script wrappers to the function under test and compare wrapper
// pointers, so they rely on one native object keeping one wrapper. The process and its runtime are
// shared by the tests, which is why the fixture destroys its objects and resets ComponentUtil's
// state around them.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace HierarchyTests
{
const char kAssembly[] = "HierarchyTests.dll";

// Adds no data to the MonoBehaviour base. What matters is the class of the attached component,
// which Find hands to the walk as the thing to look for.
struct PartMark
{
    ZolvaEngine::MonoBehaviour base;
};
struct ChildPartMark
{
    ZolvaEngine::MonoBehaviour base;
};
}

KAVRIN_BEGIN_CLASS(HierarchyTests_PartMark, HierarchyTests::PartMark, HierarchyTests::kAssembly,
                   "public class HierarchyTests.PartMark : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(HierarchyTests_ChildPartMark, HierarchyTests::ChildPartMark, HierarchyTests::kAssembly,
                   "public class HierarchyTests.ChildPartMark : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

namespace HierarchyTests
{
class AppHierarchy : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        // Errors counted while the runtime started fail the suite here, before a test depends on
        // the two marker classes.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override { App::ComponentUtil_ResetForTests(); }

    void TearDown() override
    {
        // The objects go before the state is reset, so nothing recorded while they are being
        // destroyed is carried into the next test.
        m_Objects.DestroyAll();
        App::ComponentUtil_ResetForTests();
    }

    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent, "Transform"); }

    // Attaches a script component of the given class. The class is bound before the component is
    // added, because the walk recognises a marked object by the class of its script.
    static void Mark(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
    }

    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::GameObject* G(Transform& t)
    {
        return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject()));
    }
    static ZolvaEngine::GameObject* Find(Transform& top)
    {
        return App::ComponentUtil_FindPartObject(G(top), HierarchyTests_PartMark, HierarchyTests_ChildPartMark);
    }

    AppTesting::TestObjects m_Objects;
};

TEST_F(AppHierarchy, FindPartObjectFollowsOnlyTheChainOfFirstChildren)
{
    Transform& marked = Make("marked");
    Mark(marked, HierarchyTests_PartMark);
    EXPECT_EQ(G(marked), Find(marked)) << "the object itself";

    Transform& top = Make("top");
    Transform& first = Make("first", &top);
    Transform& second = Make("second", &top);
    Mark(second, HierarchyTests_ChildPartMark);
    // The chain from top is top, then first. It ends there because first has neither a mark nor a
    // child, so the result is null although second is marked.
    EXPECT_EQ(nullptr, Find(top)) << "a marked second child is never looked at";

    Transform& grandchild = Make("grandchild", &first);
    Mark(grandchild, HierarchyTests_ChildPartMark);
    // The same call on the same tree now succeeds, since the chain has grown to top, first,
    // grandchild. The marked second child still plays no part.
    EXPECT_EQ(G(grandchild), Find(top)) << "down the first children";

    Transform& deep = Make("deep");
    Transform& a = Make("a", &deep);
    Transform& b = Make("b", &a);
    Mark(b, HierarchyTests_PartMark);
    EXPECT_EQ(G(b), Find(deep)) << "a part-marked descendant on the chain";
    Transform& leaf = Make("leaf");
    EXPECT_EQ(nullptr, Find(leaf)) << "no children";
}

TEST_F(AppHierarchy, IsUnderStopsAtTheCameraRig)
{
    // Two separate trees: scene > rig > inRig > held, and elsewhere > model > part. The arguments
    // of IsUnder are the start, the ancestor looked for and the rig that ends the climb.
    Transform& scene = Make("scene");
    Transform& rig = Make("rig", &scene);
    Transform& inRig = Make("inRig", &rig);
    Transform& held = Make("held", &inRig);
    Transform& elsewhere = Make("elsewhere");
    Transform& model = Make("model", &elsewhere);
    Transform& part = Make("part", &model);
    EXPECT_TRUE(App::ComponentUtil_IsUnder(S(part), S(part), S(rig))) << "itself";
    EXPECT_TRUE(App::ComponentUtil_IsUnder(S(part), S(model), S(rig))) << "the parent";
    EXPECT_TRUE(App::ComponentUtil_IsUnder(S(part), S(elsewhere), S(rig))) << "further up";
    EXPECT_FALSE(App::ComponentUtil_IsUnder(S(held), S(elsewhere), S(rig))) << "under the rig, ancestor elsewhere";
    // Here elsewhere is passed as the rig. It is not on held's chain, so nothing ends the climb
    // before the wanted ancestor is met.
    EXPECT_TRUE(App::ComponentUtil_IsUnder(S(held), S(rig), S(elsewhere))) << "the rig's own children are under it";
    EXPECT_FALSE(App::ComponentUtil_IsUnder(S(model), S(part), S(rig))) << "a child is no ancestor";
    EXPECT_FALSE(App::ComponentUtil_IsUnder(S(held), S(scene), S(rig))) << "the climb stops at the rig, below a real ancestor";
    // Rig is both the wanted ancestor and the stop. The result is true, so a parent has to be
    // compared with the wanted ancestor before it is compared with the rig; the other order would
    // give false.
    EXPECT_TRUE(App::ComponentUtil_IsUnder(S(held), S(rig), S(rig))) << "the rig itself is met as the parent first";
    EXPECT_TRUE(App::ComponentUtil_IsUnder(S(part), S(elsewhere), S(scene)));
}

TEST_F(AppHierarchy, FindModelRootGivesTheModelDirectlyUnderTheRoot)
{
    // The root is recognised by its name, as the calls below do not pass it in. From leaflet the
    // climb goes over valve to heart, whose parent is the root, so heart is the answer.
    Transform& root = Make(App::kModelRootName);
    Transform& heart = Make("heart", &root);
    Transform& valve = Make("valve", &heart);
    Transform& leaflet = Make("leaflet", &valve);
    Transform& rig = Make("rig");
    EXPECT_EQ(G(heart), App::ComponentUtil_FindModelRoot(G(leaflet), G(rig)));
    EXPECT_EQ(G(heart), App::ComponentUtil_FindModelRoot(G(heart), G(rig)));
    Transform& loose = Make("loose");
    Transform& inLoose = Make("inLoose", &loose);
    // With no model root above the start, the second argument comes back as the fallback instead
    // of null.
    EXPECT_EQ(G(rig), App::ComponentUtil_FindModelRoot(G(inLoose), G(rig))) << "outside the model root";
}
}
