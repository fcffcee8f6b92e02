// The application's component singletons over real game objects, in their own process: the first
// component to wake stays the instance and a duplicate's whole game object goes at once; after the
// instance's object is destroyed (its scene unloaded) the stored reference compares equal to null
// and the next component to wake takes over; the part name of a destroyed object is empty.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks which component a singleton class keeps as its instance, using two script classes whose
// Awake forwards to the shared singleton routine. Adding a component wakes it, so the outcome is
// already settled when Add returns. The stored instances and the counters are static and outlive a
// test, so the fixture resets them around each one. Because a duplicate is destroyed while it is
// being added, the tests watch objects through PPtr references that turn null and compare script
// objects with the engine's own null rule.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace SingletonTests
{
const char kAssembly[] = "SingletonTests.dll";

// The singleton base comes first, so the script instance can be viewed as either type.
struct Manager
{
    App::SingletonBehaviour<Manager> base;
    int32_t awakes;
};

// Kept outside the component because a duplicate's own counter goes away with it.
int s_ManagerAwakes = 0;
bool s_LastAwakeKept = false;

void Manager_Awake(Manager* self)
{
    // Both counters are raised before the singleton call, since that call may destroy this
    // component's game object; nothing touches self afterwards.
    ++self->awakes;
    ++s_ManagerAwakes;
    s_LastAwakeKept = App::SingletonBehaviour_Awake(self);
}

// A second class: its instance is its own.
struct Panel
{
    App::SingletonBehaviour<Panel> base;
};

void Panel_Awake(Panel* self) { App::SingletonBehaviour_Awake(self); }
}

KAVRIN_BEGIN_CLASS(SingletonTests_Manager, SingletonTests::Manager, SingletonTests::kAssembly,
                   "public class SingletonTests.Manager : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(awakes, "public")
    KAVRIN_METHOD(SingletonTests::Manager_Awake, "protected Awake()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SingletonTests_Panel, SingletonTests::Panel, SingletonTests::kAssembly,
                   "public class SingletonTests.Panel : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(SingletonTests::Panel_Awake, "protected Awake()")
KAVRIN_END_CLASS()

namespace SingletonTests
{
class AppSingleton : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        s_ManagerAwakes = 0;
        s_LastAwakeKept = false;
        // Without this, an instance left by an earlier test would make the first component of the
        // next one count as a duplicate.
        App::SingletonBehaviour_ResetForTests<Manager>();
        App::SingletonBehaviour_ResetForTests<Panel>();
    }

    void TearDown() override
    {
        // Objects a test or a singleton already destroyed resolve to null here and are skipped, so
        // none is destroyed twice.
        for (PPtr<GameObject> gameObject : m_Created)
            if (GameObject* alive = gameObject)
                DestroyObjectHighLevel(alive);
        m_Created.clear();
        App::SingletonBehaviour_ResetForTests<Manager>();
        App::SingletonBehaviour_ResetForTests<Panel>();
    }

    GameObject& Make(const char* name)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Created.push_back(PPtr<GameObject>(gameObject));
        return *gameObject;
    }

    // The new component's script object; `behaviour` keeps a reference that goes null with it.
    template <class T>
    T* Add(GameObject& gameObject, kavrin::Class* klass, PPtr<MonoBehaviour>* behaviourRef = nullptr)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        // The script pointer and the reference are both taken before adding, because a duplicate's
        // behaviour may no longer exist after that step.
        T* script = reinterpret_cast<T*>(behaviour->GetInstance());
        if (behaviourRef)
            *behaviourRef = PPtr<MonoBehaviour>(behaviour);
        gameObject.AddComponentInternal(behaviour);    // wakes it
        return script;
    }

    std::vector<PPtr<GameObject>> m_Created;
};

// A destroyed component still has a non-null script pointer, so a plain pointer test would call it
// alive; the engine's inequality operator also considers the native object.
template <class T>
bool Alive(T* component)
{
    return ZolvaEngine::Object_op_Inequality(App::SingletonBehaviour_AsObject(component), nullptr);
}

TEST_F(AppSingleton, TheFirstToWakeStaysAndADuplicatesWholeGameObjectIsDestroyedAtOnce)
{
    GameObject& first = Make("first");
    Manager* kept = Add<Manager>(first, SingletonTests_Manager);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(1, kept->awakes);
    EXPECT_TRUE(s_LastAwakeKept);
    EXPECT_EQ(kept, App::SingletonBehaviour_get_Instance<Manager>());

    GameObject& second = Make("second");
    PPtr<GameObject> secondRef(&second);
    // A healthy instance of another class shares the object, to show that the duplicate takes it
    // down as well.
    Panel* other = Add<Panel>(second, SingletonTests_Panel);
    EXPECT_EQ(other, App::SingletonBehaviour_get_Instance<Panel>()) << "another class has its own instance";
    PPtr<MonoBehaviour> duplicateRef;
    Add<Manager>(second, SingletonTests_Manager, &duplicateRef);
    // One wake for the kept component and one for the duplicate: the duplicate does run its Awake
    // before it goes.
    EXPECT_EQ(2, s_ManagerAwakes);
    EXPECT_FALSE(s_LastAwakeKept);
    EXPECT_EQ(kept, App::SingletonBehaviour_get_Instance<Manager>()) << "the existing instance stays";
    EXPECT_EQ(nullptr, static_cast<GameObject*>(secondRef)) << "the duplicate's game object is gone immediately";
    EXPECT_EQ(nullptr, static_cast<MonoBehaviour*>(duplicateRef));
    EXPECT_FALSE(Alive(other)) << "with every other component on it";
    EXPECT_TRUE(Alive(kept));
}

TEST_F(AppSingleton, AfterTheInstancesObjectIsDestroyedTheNextToWakeTakesOver)
{
    GameObject& scene1 = Make("scene 1 manager");
    Manager* old = Add<Manager>(scene1, SingletonTests_Manager);
    ZolvaEngine::Object* oldObject = App::SingletonBehaviour_AsObject(old);
    // Read while the object is alive, to contrast with the empty part name after destruction.
    kavrin::String* oldName = ZolvaEngine::Object_get_name(oldObject);
    EXPECT_EQ("scene 1 manager", scripttest::Utf8(oldName));
    DestroyObjectHighLevel(&scene1);    // its scene unloaded without keeping it

    EXPECT_EQ(old, App::SingletonBehaviour_get_Instance<Manager>()) << "the reference stays stored";
    EXPECT_FALSE(Alive(old)) << "but compares equal to null";
    EXPECT_EQ("", scripttest::Utf8(App::NameUtil_PartName(oldObject))) << "a destroyed object has no part name";

    GameObject& scene2 = Make("scene 2 manager");
    Manager* next = Add<Manager>(scene2, SingletonTests_Manager);
    // The stale reference is still stored at this point, so a raw non-null check would have
    // treated the newcomer as a duplicate and destroyed it.
    EXPECT_EQ(next, App::SingletonBehaviour_get_Instance<Manager>());
    EXPECT_TRUE(Alive(next));
    EXPECT_NE(nullptr, scene2.QueryComponent<Transform>()) << "the newcomer's object was not destroyed";
}
}
