/*
 * Exercises adding, removing and destroying components and game objects, and the delete batches
 * that carry destroyed objects to a worker thread. Outcomes are read from returned pointers and
 * error strings, from captured log entries, and from the list behind OpsLog, which the Ops classes
 * fill from their callbacks. Several tests plant a lambda in such a callback, so that a second
 * operation starts while the first is still running. Destroyed objects are checked by instance ID,
 * read before the destroy, because references to them dangle afterwards. An object stops being
 * found by its ID as soon as it is detached, while its destructor may run later, so the batch
 * tests wait before they read destructor counts.
 */
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace
{
    // Shared text for a destroy call on something whose destruction has already begun. It is
    // logged with instance ID 0, not with that of the object concerned.
    const char* const kMultipleTimes =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

    // Adds two helpers to the shared fixture, whose SetUp registers the rules between the Ops
    // classes and empties the log before each test.
    class GameObjectUtilityTest : public ObjectOperationsFixture
    {
    protected:
        // Names follow component index order, so comparing the result checks the position of each
        // component as well as its presence.
        std::vector<std::string> ClassNames(GameObject& gameObject)
        {
            std::vector<std::string> names;
            for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
                names.push_back(gameObject.GetComponentAtIndex(i)->GetType()->className);
            return names;
        }
        // Matches whole entries only: "OpsSeveral:LayersChanged" is not counted when
        // "OpsComponent:LayersChanged" is asked for. OpsLog returns the same vector by reference
        // each time, which is what makes begin and end from separate calls a valid range.
        size_t Count(const std::string& entry) { return (size_t)std::count(OpsLog().begin(), OpsLog().end(), entry); }
    };

    // ---- adding ----

    TEST_F(GameObjectUtilityTest, ARequiredComponentIsCreatedFirstAndTheRequestedOneIsReturned)
    {
        GameObject& go = MakeObject("go");
        core::string error;
        Zolva::Component* added = ::AddComponent(go, TypeOf<OpsRequirer>(), nullptr, &error);
        ASSERT_NE(nullptr, added);
        EXPECT_TRUE(added->Is<OpsRequirer>());
        EXPECT_TRUE(error.empty());
        // The transform sits at index 0, and the requirement comes before the component that asked
        // for it.
        EXPECT_EQ((std::vector<std::string>{"Transform", "OpsRequired", "OpsRequirer"}), ClassNames(go));
        // Reset on creation, reset and smart reset after attaching, then the awake with mode 4;
        // the required component completes all of it before the requested one starts.
        const std::vector<std::string> expected = {"OpsRequired:Reset", "OpsRequired:Awake8", "OpsRequired:Reset", "OpsRequired:SmartReset",
                                                   "OpsRequired:Awake4", "OpsRequirer:Reset", "OpsRequirer:Awake8", "OpsRequirer:Reset",
                                                   "OpsRequirer:SmartReset", "OpsRequirer:Awake4"};
        EXPECT_EQ(expected, OpsLog());
        // A second requirer finds its requirement present.
        OpsLog().clear();
        // The refusal concerns OpsRequirer itself, not its requirement. OpsSeveral is the one
        // class the rules register as allowing several, so a second OpsRequirer counts as a
        // duplicate.
        EXPECT_EQ(nullptr, ::AddComponent(go, TypeOf<OpsRequirer>(), nullptr, &error));
        EXPECT_EQ("Can't add component 'OpsRequirer' to go because such a component is already added to the game object!",
                  std::string(error.c_str()));
    }

    TEST_F(GameObjectUtilityTest, RefusalsNameTheReasonAndAddNothing)
    {
        // OpsConflictB is put in place first because the last two rows depend on it: one conflicts
        // with it, the other repeats it.
        GameObject& go = MakeObject("go");
        ::AddComponent(go, TypeOf<OpsConflictB>());
        struct Case
        {
            const RTTI* type;
            const char* message;
        };
        // Each row is refused for a different reason. In the first, the requirement is abstract,
        // so it cannot be created on the caller's behalf and the message names concrete classes to
        // choose from. In the second, the abstract class itself is requested.
        const Case cases[] = {
            {TypeOf<OpsRequiresAbstract>(),
             "Adding component failed. Add required component of type 'OpsConcreteA' or 'OpsConcreteB' to the game object 'go' first."},
            {TypeOf<OpsAbstractRequired>(),
             "Cannot add component of type 'OpsAbstractRequired' because it is abstract. Add component of type that is derived from 'OpsAbstractRequired' instead."},
            {TypeOf<OpsAsset>(), "Can't add component because 'OpsAsset' is not derived from Component."},
            {TypeOf<OpsConflictA>(), "Can't add component 'OpsConflictA' to go because it conflicts with the existing 'OpsConflictB' derived component!"},
            {TypeOf<OpsConflictB>(), "Can't add component 'OpsConflictB' to go because such a component is already added to the game object!"},
        };
        for (const Case& c : cases)
        {
            // The count is 2 for every row, the transform and OpsConflictB, because no earlier row
            // may leave anything behind.
            const size_t before = go.GetComponentCount();
            core::string error;
            EXPECT_EQ(nullptr, ::AddComponent(go, c.type, nullptr, &error)) << c.type->className;
            EXPECT_EQ(std::string(c.message), std::string(error.c_str()));
            EXPECT_EQ(before, go.GetComponentCount()) << c.type->className;
        }
        // Neither a type nor an error string is given here, so the refusal has to work without a
        // place to put a message.
        EXPECT_EQ(nullptr, ::AddComponent(go, nullptr));
    }

    TEST_F(GameObjectUtilityTest, ClassesThatAllowSeveralCanBeAddedTwice)
    {
        GameObject& go = MakeObject("go");
        EXPECT_NE(nullptr, ::AddComponent(go, TypeOf<OpsSeveral>()));
        EXPECT_NE(nullptr, ::AddComponent(go, TypeOf<OpsSeveral>()));
        // The transform plus the two OpsSeveral components make 3.
        EXPECT_EQ(3u, go.GetComponentCount());
    }

    TEST_F(GameObjectUtilityTest, AConflictWithAComponentScheduledInTheSameAddIsRefused)
    {
        // OpsConflictRequirer derives from OpsConflictB and requires OpsConflictA, which conflicts
        // with OpsConflictB: the requirement meets the requested class in the processed list.
        GameObject& go = MakeObject("go");
        core::string error;
        EXPECT_EQ(nullptr, ::AddComponent(go, TypeOf<OpsConflictRequirer>(), nullptr, &error));
        EXPECT_EQ("Can't add component 'OpsConflictA' to go because it conflicts with the 'OpsConflictB' derived component!",
                  std::string(error.c_str()));
        // The whole add is refused, not just the requirement: the transform is still the only
        // component.
        EXPECT_EQ(1u, go.GetComponentCount());
        // Only the class that names the conflict is refused: B next to an existing A is fine.
        EXPECT_NE(nullptr, ::AddComponent(go, TypeOf<OpsConflictA>()));
        // The conflict is registered one way, as the pair OpsConflictA, OpsConflictB. Adding A
        // beside B is refused, as in the table of refusals, but adding B beside A is not.
        EXPECT_NE(nullptr, ::AddComponent(go, TypeOf<OpsConflictB>(), nullptr, &error));
    }

    TEST_F(GameObjectUtilityTest, NothingCanBeAddedToAGameObjectBeingDestroyed)
    {
        GameObject& go = MakeObject("go");
        OpsComponent& component = static_cast<OpsComponent&>(*::AddComponent(go, TypeOf<OpsComponent>()));
        std::string seen;
        // Starts as true so that the test fails if the callback never runs.
        bool added = true;
        // Runs inside DestroyObjectHighLevel below, while the component can still reach its game
        // object. Capturing locals by reference works because the destroy finishes before this
        // scope ends.
        component.m_OnWillBeDestroyed = [&](OpsComponent& self) {
            core::string error;
            added = ::AddComponent(*self.GetGameObject(), TypeOf<OpsSeveral>(), nullptr, &error) != nullptr;
            seen = error.c_str();
        };
        const InstanceID id = go.GetInstanceID();
        DestroyObjectHighLevel(&go);
        EXPECT_FALSE(added);
        EXPECT_EQ("Can't add component to object that is being destroyed.", seen);
        EXPECT_FALSE(IsAlive(id));
    }

    TEST_F(GameObjectUtilityTest, AddingATransformByNameToAGameObjectWithOneIsRefused)
    {
        GameObject& go = MakeObject("go");
        // The bare and the qualified name lead to the same class, so both must be refused with the
        // same text.
        for (const char* name : {"Transform", "ZolvaEngine.Transform"})
        {
            core::string error;
            EXPECT_EQ(nullptr, AddComponentByName(go, name, &error));
            EXPECT_EQ("Can't add a Transform component because one is already added.", std::string(error.c_str()));
        }
        EXPECT_EQ(1u, go.GetComponentCount());
        core::string error;
        // A failed name lookup and a class that is no component give separate messages. OpsAsset
        // is found by name and fails only at the second check.
        EXPECT_EQ(nullptr, AddComponentByName(go, "NoSuchClass", &error));
        EXPECT_EQ("Can't add component because class 'NoSuchClass' doesn't exist!", std::string(error.c_str()));
        EXPECT_EQ(nullptr, AddComponentByName(go, "OpsAsset", &error));
        EXPECT_EQ("Can't add component because 'OpsAsset' is not derived from Component.", std::string(error.c_str()));
        // A qualified name also works for a class that can be added; its requirement is brought in
        // by the same rules as for an add by type.
        EXPECT_NE(nullptr, AddComponentByName(go, "ZolvaEngine.OpsRequirer", &error));
    }

    TEST_F(GameObjectUtilityTest, ATransformDerivedClassReplacesTheTransformAndKeepsItsChildren)
    {
        GameObject& parent = MakeObject("parent");
        Transform& old = *parent.QueryComponent<Transform>();
        Transform& a = MakeTransform("a", &old);
        Transform& b = MakeTransform("b", &old);
        old.SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
        // The replacement deletes the old transform, so its ID has to be taken now; the reference
        // old must not be used after the add.
        const InstanceID oldID = old.GetInstanceID();

        Zolva::Component* added = ::AddComponent(parent, TypeOf<UI::RectTransform>());
        ASSERT_NE(nullptr, added);
        UI::RectTransform& rect = static_cast<UI::RectTransform&>(*added);
        // The new transform takes over slot 0 instead of being appended, which is why the count
        // stays at 1.
        EXPECT_EQ(added, parent.GetComponentAtIndex(0));
        EXPECT_EQ(1u, parent.GetComponentCount());
        EXPECT_FALSE(IsAlive(oldID));
        ASSERT_EQ(2u, rect.GetChildrenCount());
        // The children keep their order, and the link is checked from both ends: parent to child
        // here, child to parent next.
        EXPECT_EQ(&a, rect.GetChild(0));
        EXPECT_EQ(&b, rect.GetChild(1));
        EXPECT_EQ(&rect, a.GetParent());
        EXPECT_EQ(&rect, b.GetParent());
        EXPECT_TRUE(StoreIsConsistent(rect));
        // The anchored position takes the old local x and y; the other rect values are reset.
        EXPECT_EQ(Vector2f(3.0f, 4.0f), rect.GetStoredAnchoredPosition());
        // The size does not come from the old transform, which has none, while its local z of 5 is
        // carried over.
        EXPECT_EQ(Vector2f(100.0f, 100.0f), rect.GetSizeDelta());
        EXPECT_EQ(5.0f, rect.GetLocalPosition().z);
    }

    // ---- removing ----

    TEST_F(GameObjectUtilityTest, AComponentOthersDependOnCanOnlyBeRemovedWhenASecondOneExists)
    {
        GameObject& go = MakeObject("go");
        ::AddComponent(go, TypeOf<OpsRequirer>());
        Zolva::Component* required = go.QueryComponent<OpsRequired>();
        ASSERT_NE(nullptr, required);
        core::string error;
        // Only asks whether removal is possible; nothing is removed, so the same component can be
        // asked about again below.
        EXPECT_FALSE(CanRemoveComponent(*required, &error));
        EXPECT_EQ("Can't remove OpsRequired because OpsRequirer depends on it", std::string(error.c_str()));

        OpsRequired* second = CreateObjectFromCode<OpsRequired>();
        // AddComponentInternal is used because ::AddComponent would refuse a second OpsRequired as
        // a duplicate. With two present, taking one away still leaves the requirement met.
        go.AddComponentInternal(second);
        EXPECT_TRUE(CanRemoveComponent(*required, &error));
        // The string still held the first refusal before this call, so a successful check must
        // also clear it.
        EXPECT_TRUE(error.empty());

        // The transform itself can never be removed.
        EXPECT_FALSE(CanRemoveComponent(*go.QueryComponent<Transform>(), &error));
        // This text says "transform component" in its last sentence, where the one logged by a
        // destroy says "Transform component". The two are otherwise alike and cannot share a
        // constant.
        EXPECT_EQ("Can't destroy Transform component of 'go'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                  std::string(error.c_str()));
    }

    TEST_F(GameObjectUtilityTest, DestroyingAComponentDeactivatesRemovesAndDeletesIt)
    {
        GameObject& go = MakeObject("go", nullptr, true, true);
        Zolva::Component* component = ::AddComponent(go, TypeOf<OpsSeveral>());
        const InstanceID id = component->GetInstanceID();
        // Both logs are emptied after the add, so that what follows comes from the destroy alone.
        OpsLog().clear();
        SceneLog().clear();
        DestroyObjectHighLevel(component);
        EXPECT_FALSE(IsAlive(id));
        // Deactivation comes before the destruction notice, so a component hears that it is
        // inactive before it hears that it is going. The 1 is the mode passed to Deactivate.
        EXPECT_EQ((std::vector<std::string>{"OpsSeveral:Deactivate1", "OpsSeveral:WillBeDestroyed"}), OpsLog());
        // The transform and the SceneRecorder remain.
        EXPECT_EQ(2u, go.GetComponentCount());
        // The recorder heard of the removal.
        EXPECT_EQ(1u, SceneLogFiltered("go:Removed").size());
    }

    TEST_F(GameObjectUtilityTest, DestroyRefusalsAreLoggedAndLeaveTheObject)
    {
        GameObject& go = MakeObject("go");
        ::AddComponent(go, TypeOf<OpsRequirer>());
        Zolva::Component* required = go.QueryComponent<OpsRequired>();
        Transform* transform = go.QueryComponent<Transform>();
        {
            LogCapture log;
            DestroyObjectHighLevel(required);
            log.Expect(kLogTypeError, "Can't remove OpsRequired because OpsRequirer depends on it").InstanceID(required->GetInstanceID());
        }
        {
            LogCapture log;
            // The mode outlives the call, so the old value is put back before the log is checked.
            // Left in place, it would also refuse the forced destroy at the end, which has to
            // succeed.
            const int previous = SetObjectCreationMode(kObjectCreationModeForbidImmediateDestroy);
            // The second argument forces the destroy past the dependency rule, but not past the
            // creation mode. The message therefore speaks of immediate destruction and no longer
            // of OpsRequirer.
            DestroyObjectHighLevel(required, true);
            DestroyObjectHighLevel(&go);
            SetObjectCreationMode(previous);
            log.Expect(kLogTypeError, "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.")
                .InstanceID(required->GetInstanceID());
            log.Expect(kLogTypeError, "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.")
                .InstanceID(go.GetInstanceID());
        }
        {
            LogCapture log;
            // Forcing does not help with a transform either.
            DestroyObjectHighLevel(transform, true);
            log.Expect(kLogTypeError, "Can't destroy Transform component of 'go'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the Transform component is not allowed.")
                .InstanceID(transform->GetInstanceID());
        }
        // Transform, OpsRequired and OpsRequirer are all still there after the four refused calls.
        EXPECT_EQ(3u, go.GetComponentCount());
        // Forced, the requirement no longer protects the component.
        DestroyObjectHighLevel(required, true);
        EXPECT_EQ(2u, go.GetComponentCount());
    }

    TEST_F(GameObjectUtilityTest, DestroyingAGameObjectTwiceFromItsOwnCallbacksIsReportedOnce)
    {
        GameObject& go = MakeObject("go");
        OpsComponent& component = static_cast<OpsComponent&>(*::AddComponent(go, TypeOf<OpsComponent>()));
        int calls = 0;
        // Both nested calls come while the outer destroy is under way: one names the game object,
        // the other the component whose callback is running. Each must return without starting
        // over, or this lambda would be entered again.
        component.m_OnWillBeDestroyed = [&](OpsComponent& self) {
            ++calls;
            DestroyObjectHighLevel(self.GetGameObject());
            DestroyObjectHighLevel(&self);
        };
        const InstanceID id = go.GetInstanceID();
        LogCapture log;
        DestroyObjectHighLevel(&go);
        // Two nested calls give two entries, one for each. The single callback run shows that
        // neither went any further.
        log.Expect(kLogTypeError, kMultipleTimes).InstanceID(0).Times(2);
        EXPECT_EQ(1, calls);
        EXPECT_FALSE(IsAlive(id));
    }

    TEST_F(GameObjectUtilityTest, AMessageHandlerThatDestroysItsGameObjectEndsTheSend)
    {
        GameObject& go = MakeObject("go");
        OpsComponent& first = static_cast<OpsComponent&>(*::AddComponent(go, TypeOf<OpsComponent>()));
        ::AddComponent(go, TypeOf<OpsSeveral>());
        // The lambda destroys the object that owns the running handler, so neither it nor
        // OnLayersChanged may touch the component afterwards.
        first.m_OnLayersChanged = [](OpsComponent& self) { DestroyObjectHighLevel(self.GetGameObject()); };
        const InstanceID id = go.GetInstanceID();
        OpsLog().clear();
        // Changing the layer sends kOnLayersChanged to the components in turn. When the call
        // returns go no longer exists, which is why only the ID is used from here on.
        go.SetLayer(3);
        EXPECT_FALSE(IsAlive(id));
        // The second component never heard the message: the send stopped with the game object.
        EXPECT_EQ(1u, Count("OpsComponent:LayersChanged"));
        EXPECT_EQ(0u, Count("OpsSeveral:LayersChanged"));
        WaitForDeleteBatchesCompleted();
    }

    TEST_F(GameObjectUtilityTest, AHierarchyIsMarkedParentFirstAndDeletedWithEveryComponent)
    {
        GameObject& root = MakeObject("root");
        GameObject& child = MakeObject("child", root.QueryComponent<Transform>());
        GameObject& grandChild = MakeObject("grandChild", child.QueryComponent<Transform>());
        GameObject& outside = MakeObject("outside");
        std::vector<InstanceID> ids;
        for (GameObject* go : {&root, &child, &grandChild})
        {
            Zolva::Component* c = ::AddComponent(*go, TypeOf<OpsSeveral>());
            // The callback below records the component's name, so it has to match the name of its
            // game object.
            c->SetName(go->GetName());
            // Three IDs for each of three game objects give nine, so a leftover transform or
            // component is noticed as well as a leftover game object.
            ids.push_back(go->GetInstanceID());
            ids.push_back(c->GetInstanceID());
            ids.push_back(go->QueryComponent<Transform>()->GetInstanceID());
        }
        OpsLog().clear();
        std::vector<std::string> order;
        for (GameObject* go : {&root, &child, &grandChild})
            static_cast<OpsComponent*>(go->QueryComponent<OpsSeveral>())->m_OnWillBeDestroyed = [&order](OpsComponent& self) {
                order.push_back(self.GetName());
            };
        DestroyObjectHighLevel(&root);
        // The notices run from the root downwards, one for each level.
        EXPECT_EQ((std::vector<std::string>{"root", "child", "grandChild"}), order);
        for (InstanceID id : ids)
            EXPECT_FALSE(IsAlive(id));
        // An object outside the destroyed hierarchy must not be affected.
        EXPECT_TRUE(IsAlive(outside.GetInstanceID()));
        // Deactivation reached the deepest components first.
        std::vector<std::string> deactivations;
        for (const std::string& entry : OpsLog())
            if (entry.find(":Deactivate") != std::string::npos)
                deactivations.push_back(entry);
        // One deactivation for each OpsSeveral. The entries carry the class name and not the
        // object's, so the three cannot be told apart and only their number is compared.
        EXPECT_EQ(3u, deactivations.size());
    }

    TEST_F(GameObjectUtilityTest, DestroyingAChildDuringItsParentsDeactivationWalkIsRefused)
    {
        GameObject& parent = MakeObject("parent");
        GameObject& first = MakeObject("first", parent.QueryComponent<Transform>(), true, true);
        GameObject& second = MakeObject("second", parent.QueryComponent<Transform>());
        const InstanceID firstID = first.GetInstanceID();
        const InstanceID secondID = second.GetInstanceID();
        SceneRecorder& firstRecorder = *first.QueryComponent<SceneRecorder>();

        // While "first" deactivates its components, the parent is walking its children (state 4).
        {
            LogCapture log;
            // Looks the target up by ID when the callback runs, so no pointer has to be kept
            // across the deactivation.
            firstRecorder.m_OnDeactivate = [secondID](SceneRecorder&) { DestroyObjectHighLevel(Object::IDToPointer(secondID)); };
            // Deactivating the parent reaches "first", whose recorder then tries to destroy its
            // sibling "second". Removing a child here would change the list the parent is still
            // walking.
            parent.Deactivate(0);
            // Cleared because "first" is deactivated again later, and the old lambda would then
            // fire a second time.
            firstRecorder.m_OnDeactivate = nullptr;
            log.Expect(kLogTypeError, "Cannot destroy GameObject while it's parent is being activated or deactivated.").InstanceID(secondID);
            EXPECT_TRUE(IsAlive(secondID));
        }
        // A game object cannot destroy itself while it deactivates its components either.
        parent.Activate();
        {
            LogCapture log;
            firstRecorder.m_OnDeactivate = [firstID](SceneRecorder&) { DestroyObjectHighLevel(Object::IDToPointer(firstID)); };
            // This time "first" is deactivated directly, so the message speaks of the object
            // itself and not of its parent.
            first.Deactivate(0);
            firstRecorder.m_OnDeactivate = nullptr;
            log.Expect(kLogTypeError, "Cannot destroy GameObject while it is being activated or deactivated.").InstanceID(firstID);
            EXPECT_TRUE(IsAlive(firstID));
        }
        // While the parent deactivates its own components (state 8), destroying a child works.
        first.Activate();
        // The recorder is added to the parent only now; in the first step the parent had no
        // component whose callback could interfere.
        SceneRecorder& parentRecorder = AddComponent<SceneRecorder>(parent);
        parentRecorder.SetTag("parent");
        // Same destroy as before, but called from the parent's own component. The walk over the
        // children is not running at that point, so the child can go.
        parentRecorder.m_OnDeactivate = [firstID](SceneRecorder&) { DestroyObjectHighLevel(Object::IDToPointer(firstID)); };
        parent.Deactivate(0);
        // The recorder can still be used here because only the child was destroyed.
        parentRecorder.m_OnDeactivate = nullptr;
        EXPECT_FALSE(IsAlive(firstID));
    }

    TEST_F(GameObjectUtilityTest, ADescendantInActivationSurvivesItsDestroyedAncestorAsARoot)
    {
        GameObject& parent = MakeObject("parent");
        GameObject& child = MakeObject("child", parent.QueryComponent<Transform>(), true, true);
        GameObject& grandChild = MakeObject("grandChild", child.QueryComponent<Transform>());
        const InstanceID parentID = parent.GetInstanceID();
        SceneRecorder& recorder = *child.QueryComponent<SceneRecorder>();
        // Destroys the parent from within the child's deactivation. The parent can go, but the
        // child is in the middle of its own change of state and has to be left out.
        recorder.m_OnDeactivate = [parentID](SceneRecorder&) { DestroyObjectHighLevel(Object::IDToPointer(parentID)); };
        {
            LogCapture log;
            child.Deactivate(0);
            // Both entries carry the child's ID, though the destroy was asked for on the parent.
            log.Expect(kLogTypeError, "Cannot destroy GameObject while it is being activated or deactivated.")
                .InstanceID(child.GetInstanceID())
                .Times(2);
        }
        recorder.m_OnDeactivate = nullptr;
        EXPECT_FALSE(IsAlive(parentID));
        Transform& childTransform = *child.QueryComponent<Transform>();
        // Losing its parent makes the survivor a root. Its own subtree is untouched, so grandChild
        // is still its only child.
        EXPECT_EQ(nullptr, childTransform.GetParent());
        ASSERT_EQ(1u, childTransform.GetChildrenCount());
        EXPECT_EQ(grandChild.QueryComponent<Transform>(), childTransform.GetChild(0));
        // The survivor gets a store of its own when used again.
        childTransform.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), childTransform.GetLocalPosition());
        EXPECT_TRUE(StoreIsConsistent(childTransform));
        WaitForDeleteBatchesCompleted();
    }

    TEST_F(GameObjectUtilityTest, CreateGameObjectAddsTheListedComponentsAndLogsFailures)
    {
        LogCapture log;
        // Class names are taken in order up to the closing nullptr. An unknown one is logged
        // against the new object and skipped, and the object is still returned.
        GameObject* go = CreateGameObject("made", "OpsRequirer", "NoSuchClass", nullptr);
        ASSERT_NE(nullptr, go);
        Track(go);
        log.Expect(kLogTypeError, "Can't add component because class 'NoSuchClass' doesn't exist!").InstanceID(go->GetInstanceID());
        EXPECT_STREQ("made", go->GetName());
        EXPECT_TRUE(go->IsActive());
        // Without a transform listed, the requirer and its requirement only.
        EXPECT_EQ((std::vector<std::string>{"OpsRequired", "OpsRequirer"}), ClassNames(*go));

        // Here the transform is asked for by name. The hide flags go to the components as well as
        // to the game object, and false leaves it inactive.
        GameObject* hidden = CreateGameObjectWithHideFlags("hidden", false, 1, "Transform", nullptr);
        ASSERT_NE(nullptr, hidden);
        Track(hidden);
        EXPECT_FALSE(hidden->IsActive());
        EXPECT_EQ(1, hidden->GetHideFlags());
        EXPECT_EQ(1, hidden->GetComponentAtIndex(0)->GetHideFlags());
    }

    TEST_F(GameObjectUtilityTest, ObjectsWithHideFlag64MayNotBeDestroyed)
    {
        OpsAsset& asset = MakeAsset<OpsAsset>("keeper");
        EXPECT_TRUE(CheckDestroyAllowed(&asset));
        asset.SetHideFlags(64);
        LogCapture log;
        // Only the permission is asked for; the asset itself is not destroyed by either check.
        EXPECT_FALSE(CheckDestroyAllowed(&asset));
        log.Expect(kLogTypeError, "Destroying object \"keeper\" is not allowed at this time.").InstanceID(asset.GetInstanceID());
    }

    TEST_F(GameObjectUtilityTest, FindingCamerasComponentsAndDescriptions)
    {
        GameObject& cameraObject = MakeObject("cam");
        Camera* camera = CreateObjectFromCode<Camera>();
        cameraObject.AddComponentInternal(camera);
        // The camera exists but its game object lacks the tag. Both the tag and an enabled camera
        // are needed, as the next two steps show.
        EXPECT_EQ(nullptr, FindMainCamera());
        cameraObject.SetTag(kMainCameraTag);
        EXPECT_EQ(camera, FindMainCamera());
        camera->SetEnabled(false);
        EXPECT_EQ(nullptr, FindMainCamera());
        dynamic_array<GameObject*> tagged(kMemTempAlloc);
        // This search goes by the tag of the game object, so the disabled camera makes no
        // difference to it.
        FindGameObjectsWithTag(kMainCameraTag, tagged);
        ASSERT_EQ(1u, tagged.size());
        EXPECT_EQ(&cameraObject, tagged[0]);

        GameObject& child = MakeObject("child", cameraObject.QueryComponent<Transform>());
        // The child has no camera, so the search climbs to the parent. It finds the camera there
        // although it was disabled above.
        EXPECT_EQ(camera, GetComponentInParent(child, TypeOf<Camera>()));
        EXPECT_EQ(nullptr, GetComponentInParent(child, TypeOf<OpsComponent>()));
        EXPECT_EQ(child.QueryComponent<Transform>(), FindComponentOfType(child, TypeOf<Transform>(), nullptr));

        EXPECT_STREQ("null", GetObjectDescription(nullptr).c_str());
        // A component is described by the name of its game object, followed by its own qualified
        // class name.
        EXPECT_STREQ("child (ZolvaEngine.Transform)", GetObjectDescription(child.QueryComponent<Transform>()).c_str());
    }

    // ---- delete batches ----

    TEST_F(GameObjectUtilityTest, LargeHierarchiesAreDeletedInSeveralBatchesOffTheMainThread)
    {
        GameObject& root = MakeObject("root");
        root.AddComponentInternal(CreateObjectFromCode<OpsDestructorProbe>());
        // The counters are static and keep their values from test to test, so they have to start
        // from 0 here.
        OpsDestructorProbe::s_DestructorsOnMainThread = 0;
        OpsDestructorProbe::s_DestructorsElsewhere = 0;
        OpsDestructorProbe::s_CleanupsOnMainThread = 0;
        Transform* parent = root.QueryComponent<Transform>();
        std::vector<InstanceID> ids;
        // 150 game objects with a transform each and the probe: 301 objects, two batches.
        for (int i = 0; i < 149; ++i)
        {
            // Even numbers hang under the current end of a chain and become its new end; odd ones
            // hang directly under the root. n0 goes under root, n1 under root, n2 under n0, n4
            // under n2. The result is a chain of 75 and 74 direct children, so depth and breadth
            // are both covered.
            GameObject& go = MakeObject(("n" + std::to_string(i)).c_str(), i % 2 == 0 ? parent : root.QueryComponent<Transform>());
            ids.push_back(go.GetInstanceID());
            if (i % 2 == 0)
                parent = go.QueryComponent<Transform>();
        }
        // The count runs on for the whole process, so only the difference tells how many batches
        // this destroy committed.
        const uint64_t batchesBefore = GetCommittedDeleteBatchCount();
        DestroyObjectHighLevel(&root);
        EXPECT_EQ(2u, GetCommittedDeleteBatchCount() - batchesBefore);
        for (InstanceID id : ids)
            EXPECT_FALSE(IsAlive(id));
        // The probe's destructor runs on the worker, so its counters may be read only after this
        // wait. The IDs above are already unresolvable without it.
        WaitForDeleteBatchesCompleted();
        // Registry removal and clean-up on the main thread, the destructor on the worker.
        EXPECT_EQ(1, OpsDestructorProbe::s_CleanupsOnMainThread);
        EXPECT_EQ(0, OpsDestructorProbe::s_DestructorsOnMainThread);
        EXPECT_EQ(1, OpsDestructorProbe::s_DestructorsElsewhere);
    }

    // Under a hold a committed batch is detached at once but reaches the worker only when the
    // outermost hold ends, or when someone waits for the batches.
    TEST_F(GameObjectUtilityTest, AHoldKeepsCommittedBatchesFromTheWorkerUntilItsOutermostEnd)
    {
        // The first pass lets the end of the outer hold release the batch; the second waits for it
        // while that hold is still open.
        for (bool waitInside : {false, true})
        {
            SCOPED_TRACE(waitInside ? "waited for inside the hold" : "released by the hold");
            // Finishes whatever is still queued, so that no late destructor adds to the counters
            // once they are zeroed.
            WaitForDeleteBatchesCompleted();
            OpsDestructorProbe::s_DestructorsOnMainThread = 0;
            OpsDestructorProbe::s_DestructorsElsewhere = 0;
            OpsDestructorProbe::s_CleanupsOnMainThread = 0;
            OpsDestructorProbe* probe = CreateObjectFromCode<OpsDestructorProbe>();
            const InstanceID id = probe->GetInstanceID();
            {
                DeleteBatchHold outer;
                {
                    DeleteBatchHold inner;
                    DeleteBatch batch;
                    BeginDeleteBatch(batch, 1);
                    AddToDeleteBatch(batch, probe);
                    CommitDeleteBatch(batch);
                    // Detaching and main thread clean-up are done by the commit itself; the hold
                    // delays only the destructor.
                    EXPECT_FALSE(IsAlive(id));
                    EXPECT_EQ(1, OpsDestructorProbe::s_CleanupsOnMainThread);
                    EXPECT_EQ(1, GetHeldDeleteBatchCount());
                }
                // The inner hold's end is not the outermost: the batch stays, and its object's
                // memory with it (a worker given it would have had the time to free it).
                EXPECT_EQ(1, GetHeldDeleteBatchCount());
                Thread::Sleep(0.02);
                // Both counters are added up because the destructor must not have run on any
                // thread yet.
                EXPECT_EQ(0, OpsDestructorProbe::s_DestructorsElsewhere + OpsDestructorProbe::s_DestructorsOnMainThread);
                if (waitInside)
                {
                    // Waiting hands the held batch over although outer is still open. Otherwise
                    // the wait could never end, since the hold would keep back the very batch it
                    // waits for.
                    WaitForDeleteBatchesCompleted();
                    EXPECT_EQ(0, GetHeldDeleteBatchCount());
                    EXPECT_EQ(1, OpsDestructorProbe::s_DestructorsElsewhere);
                }
            }
            // In the first pass the end of outer has just handed the batch on; in the second there
            // was nothing left to hand on.
            EXPECT_EQ(0, GetHeldDeleteBatchCount());
            WaitForDeleteBatchesCompleted();
            EXPECT_EQ(0, OpsDestructorProbe::s_DestructorsOnMainThread);
            // Still 1 in the second pass too: the batch that went out during the wait is not sent
            // again.
            EXPECT_EQ(1, OpsDestructorProbe::s_DestructorsElsewhere);
        }
    }

    TEST_F(GameObjectUtilityTest, DeleteObjectsSkipsUnloadedAndRepeatedIds)
    {
        OpsAsset& a = MakeAsset<OpsAsset>("a");
        OpsAsset& b = MakeAsset<OpsAsset>("b");
        // The second entry belongs to no loaded object and the third repeats the first, so four
        // entries come down to two objects.
        const InstanceID ids[] = {a.GetInstanceID(), 123456788, a.GetInstanceID(), b.GetInstanceID()};
        const uint64_t batchesBefore = GetCommittedDeleteBatchCount();
        DeleteObjects(ids, 4);
        // Both objects share one batch, and neither the unknown ID nor the repeat adds another.
        EXPECT_EQ(1u, GetCommittedDeleteBatchCount() - batchesBefore);
        EXPECT_FALSE(IsAlive(ids[0]));
        EXPECT_FALSE(IsAlive(ids[3]));
        WaitForDeleteBatchesCompleted();
    }
}
