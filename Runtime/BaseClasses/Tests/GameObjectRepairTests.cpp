/*
 * Drives the repair of damaged game objects through CheckGameObjectConsistency and
 * EnsureSingleTransform. Each test builds a damaged component list by hand, runs the repair, and
 * then compares the remaining components, their order and, in most cases, the logged errors. The
 * damage ranges from repeated, null and wrongly owned entries to transforms that are missing,
 * misplaced or too many. Log expectations are stated after the repair and matched against what was
 * captured.
 */
#include "Runtime/BaseClasses/GameObjectRepair.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"

#include <gtest/gtest.h>

namespace
{
    class GameObjectRepairTest : public ObjectOperationsFixture
    {
    protected:
        // A game object without components, tracked for destruction.
        GameObject& MakeBare(const char* name)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            go->SetName(name);
            Track(go);
            return *go;
        }
        // Appends without looking for an existing entry or a second transform, so damaged lists
        // can be built. The component's reference to its game object is in order afterwards; tests
        // that need it broken write to the container directly.
        template<class T>
        T& Append(GameObject& go)
        {
            T* component = CreateObjectFromCode<T>();
            go.AppendComponentNoAttach(component);
            return *component;
        }
    };

    TEST_F(GameObjectRepairTest, AComponentListedTwiceKeepsOneEntryAndIsReportedOnce)
    {
        GameObject& go = MakeBare("go");
        Append<Transform>(go);
        OpsComponent& component = Append<OpsComponent>(go);
        // The same component now stands in the list three times. One entry is kept and each extra
        // one is logged, hence two messages, and with the transform two components remain.
        go.AppendComponentNoAttach(&component);
        go.AppendComponentNoAttach(&component);
        LogCapture log;
        log.ForbidUnexpected();
        CheckGameObjectConsistency(go);
        log.Expect(kLogTypeError, "Object GameObject (named 'go') has multiple entries of the same OpsComponent component. Removing it!")
            .InstanceID(go.GetInstanceID())
            .Times(2);
        ASSERT_EQ(2u, go.GetComponentCount());
        EXPECT_EQ(&component, go.GetComponentAtIndex(1));
    }

    TEST_F(GameObjectRepairTest, AnUnloadableOnlyComponentEndsWithANewTransformAtTheFront)
    {
        GameObject& go = MakeBare("go");
        // A null entry stands for a component that could not be loaded. Once it is dropped the
        // list is empty, so the missing transform is noticed next and both errors are logged.
        go.AppendComponentNoAttach(nullptr);
        LogCapture log;
        log.ForbidUnexpected();
        CheckGameObjectConsistency(go);
        log.Expect(kLogTypeError, "Component could not be loaded when loading game object. Cleaning up!").InstanceID(go.GetInstanceID());
        log.Expect(kLogTypeError, "Transform component could not be found on game object. Adding one!").InstanceID(go.GetInstanceID());
        ASSERT_EQ(1u, go.GetComponentCount());
        Zolva::Component* transform = go.GetComponentAtIndex(0);
        ASSERT_NE(nullptr, transform);
        EXPECT_EQ(TypeOf<Transform>(), transform->GetType());
        EXPECT_EQ(&go, transform->GetGameObject());
        // The list stores a type index beside each component pointer, and the two must agree for a
        // transform added by the repair as well.
        EXPECT_EQ((int32_t)transform->GetRuntimeTypeIndex(), go.GetComponentPairAtIndex(0).typeIndex);
    }

    TEST_F(GameObjectRepairTest, ATransformFurtherDownMovesToTheFrontSilently)
    {
        GameObject& go = MakeBare("go");
        // The transform is appended last, at index 2. Moving it to the front must shift the others
        // without swapping them: first goes from 0 to 1 and second from 1 to 2.
        OpsComponent& first = Append<OpsComponent>(go);
        OpsSeveral& second = Append<OpsSeveral>(go);
        Transform& transform = Append<Transform>(go);
        // A stale type index is refreshed from the component's class.
        go.GetComponentContainerInternal()[1].typeIndex = 0;
        LogCapture log;
        // Stricter than in the other tests: reordering and refreshing an index count as routine
        // and must not log anything.
        log.ForbidAll();
        CheckGameObjectConsistency(go);
        ASSERT_EQ(3u, go.GetComponentCount());
        EXPECT_EQ(&transform, go.GetComponentAtIndex(0));
        EXPECT_EQ(&first, go.GetComponentAtIndex(1));
        EXPECT_EQ(&second, go.GetComponentAtIndex(2));
        // The entry damaged at index 1 has moved to index 2, so the corrected type index is looked
        // up there.
        EXPECT_EQ((int32_t)second.GetRuntimeTypeIndex(), go.GetComponentPairAtIndex(2).typeIndex);
    }

    TEST_F(GameObjectRepairTest, BrokenAndForeignBackReferences)
    {
        GameObject& go = MakeBare("go");
        GameObject& other = MakeBare("other");
        Append<Transform>(go);
        // Pushed straight into the container, so it is listed by go but has no reference back.
        // Nobody else claims it, so the repair can adopt it.
        OpsComponent& orphan = *CreateObjectFromCode<OpsComponent>();
        go.GetComponentContainerInternal().push_back(MakeComponentPair(&orphan));
        OpsSeveral& foreign = *CreateObjectFromCode<OpsSeveral>();
        // The repair takes foreign off go's list without destroying it, so go no longer accounts
        // for it; its ID is recorded in m_Assets.
        m_Assets.push_back(foreign.GetInstanceID());
        go.GetComponentContainerInternal().push_back(MakeComponentPair(&foreign));
        // Listed by go but claiming to belong to other. Unlike the orphan, it cannot be adopted
        // without taking it from its named owner, so its entry is removed.
        foreign.SetGameObjectInternal(&other);

        LogCapture log;
        log.ForbidUnexpected();
        CheckGameObjectConsistency(go);
        log.Expect(kLogTypeError, "Component (OpsComponent) has a broken GameObject reference. Fixing!").InstanceID(go.GetInstanceID());
        log.Expect(kLogTypeError, "Failed to load component (OpsSeveral)! Removing it!").InstanceID(go.GetInstanceID());
        ASSERT_EQ(2u, go.GetComponentCount());
        EXPECT_EQ(&orphan, go.GetComponentAtIndex(1));
        EXPECT_EQ(&go, orphan.GetGameObject());
        // The component is off the list but still alive, and the removal has left its mark in the
        // hide flags.
        EXPECT_EQ(61, foreign.GetHideFlags());
        // Cleared before teardown, because other never listed this component although it is named
        // as the owner.
        foreign.SetGameObjectInternal(nullptr);
    }

    TEST_F(GameObjectRepairTest, ARectTransformWinsOverAPlainTransformAndTakesItsPlace)
    {
        GameObject& parentObject = MakeObject("parent");
        Transform& parent = *parentObject.QueryComponent<Transform>();
        // Siblings on both sides put go in the middle, at index 1. A rect transform merely added
        // to the parent would end up last and fail the order check below.
        Transform& before = MakeTransform("before", &parent);
        GameObject& go = MakeObject("go", &parent);
        Transform& after = MakeTransform("after", &parent);
        Transform& plain = *go.QueryComponent<Transform>();
        Transform& child = MakeTransform("child", &plain);
        plain.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        plain.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        // Saved now because plain is destroyed by the repair and must not be touched afterwards.
        const InstanceID plainID = plain.GetInstanceID();
        // Added behind the plain transform with no parent, child or position of its own, so
        // whatever it has after the repair was taken over.
        UI::RectTransform& rect = Append<UI::RectTransform>(go);

        LogCapture log;
        log.ForbidUnexpected();
        CheckGameObjectConsistency(go);
        log.Expect(kLogTypeError, "GameObject has multiple Transform components! Merged into single one.").InstanceID(go.GetInstanceID());

        EXPECT_FALSE(IsAlive(plainID));
        ASSERT_EQ(1u, go.GetComponentCount());
        EXPECT_EQ(&rect, go.GetComponentAtIndex(0));
        // The rect transform took the plain one's place among its siblings and its child.
        EXPECT_EQ(&parent, rect.GetParent());
        ASSERT_EQ(3u, parent.GetChildrenCount());
        EXPECT_EQ(&before, parent.GetChild(0));
        EXPECT_EQ(&rect, parent.GetChild(1));
        EXPECT_EQ(&after, parent.GetChild(2));
        ASSERT_EQ(1u, rect.GetChildrenCount());
        EXPECT_EQ(&child, rect.GetChild(0));
        EXPECT_EQ(&rect, child.GetParent());
        // And its local values; the anchored position follows the local x and y.
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), rect.GetLocalPosition());
        EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), rect.GetLocalScale());
        EXPECT_EQ(Vector2f(1.0f, 2.0f), rect.GetStoredAnchoredPosition());
        EXPECT_TRUE(StoreIsConsistent(rect));
    }

    TEST_F(GameObjectRepairTest, TwoPlainTransformsMergeIntoTheFirst)
    {
        GameObject& go = MakeBare("go");
        Transform& first = Append<Transform>(go);
        Transform& second = Append<Transform>(go);
        Transform& child = MakeTransform("child");
        // Puts the child below the transform that is going to disappear, so the merge has to move
        // it to the first one.
        child.SetParent(&second, false);
        const InstanceID secondID = second.GetInstanceID();
        // False reports that the object was not sound and has been repaired. The call at the end
        // returns true, which shows that one pass is enough.
        EXPECT_FALSE(EnsureSingleTransform(go));
        EXPECT_FALSE(IsAlive(secondID));
        ASSERT_EQ(1u, go.GetComponentCount());
        EXPECT_EQ(&first, go.GetComponentAtIndex(0));
        EXPECT_EQ(&first, child.GetParent());
        EXPECT_TRUE(StoreIsConsistent(first));
        EXPECT_TRUE(EnsureSingleTransform(go));
    }

    TEST_F(GameObjectRepairTest, APersistentGameObjectWithSeveralTransformsIsLeftAlone)
    {
        GameObject& go = MakeBare("prefab");
        Transform& plain = Append<Transform>(go);
        UI::RectTransform& rect = Append<UI::RectTransform>(go);
        // Set before the check, because this flag decides the outcome: the same pair on a
        // non-persistent object would be merged into the rect transform.
        go.SetIsPersistent(true);
        LogCapture log;
        log.ForbidUnexpected();
        CheckGameObjectConsistency(go);
        log.Expect(kLogTypeError, "Prefab has multiple Transform components! Removing them automatically would not be safe.")
            .InstanceID(go.GetInstanceID());
        // Both transforms stay in their original order; the repair only reports the problem.
        ASSERT_EQ(2u, go.GetComponentCount());
        EXPECT_EQ(&plain, go.GetComponentAtIndex(0));
        EXPECT_EQ(&rect, go.GetComponentAtIndex(1));
        // The flag is put back before the fixture tears down the tracked object.
        go.SetIsPersistent(false);
    }
}
