/*
 * Exercises CloneObject on assets, hierarchies, single components and failing cases, then checks
 * the ID remapping that cloning relies on. The tests mostly build sources through the fixture,
 * note the size of ObjectIDMap, clone, and compare the growth with the number of objects the copy
 * should contain. References are compared by instance ID, which shows whether a link was
 * redirected to a copy or left on its old target. Successful clones are registered for destruction
 * soon after the null check, because a failing ASSERT returns from the test at once.
 */
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    class CloneObjectTest : public ObjectOperationsFixture
    {
    protected:
        // The flag is static and would outlive the test that set it, so it is cleared here even
        // when that test stops early at an ASSERT. Left armed, it could affect OpsSelfDestroyer
        // objects made by a later test.
        void TearDown() override
        {
            OpsSelfDestroyer::s_Armed = false;
            ObjectOperationsFixture::TearDown();
        }
        // Tracks a cloned hierarchy (every game object of it) for destruction at the end.
        void TrackHierarchy(GameObject& root)
        {
            Track(&root);
            // Recurses through the transform's children, since the hierarchy lives in the
            // transforms and not in the game objects. A child transform without a game object is
            // skipped together with everything below it.
            if (Transform* transform = root.QueryComponent<Transform>())
                for (Transform* child : transform->GetChildrenInternal())
                    if (child->GetGameObject() != nullptr)
                        TrackHierarchy(*child->GetGameObject());
        }
        // Keeps the instance ID, not the pointer, so an object destroyed before the end of the
        // test leaves no dangling pointer in the list. Null is ignored.
        void TrackAsset(Object* object)
        {
            if (object != nullptr)
                m_Assets.push_back(object->GetInstanceID());
        }
    };

    TEST_F(CloneObjectTest, AnAssetIsCopiedAloneAndKeepsItsOutsideReferences)
    {
        OpsAsset& texture = MakeAsset<OpsAsset>("texture");
        OpsAsset& shader = MakeAsset<OpsAsset>("shader");
        OpsAsset& material = MakeAsset<OpsAsset>("material");
        material.m_Value = 42;
        material.m_First = &shader;
        material.m_Second = &texture;
        // Set to a nonzero value on purpose: the clone is expected to start at 0 while the source
        // keeps 1, so flags that were copied along would be noticed.
        material.SetHideFlags(1);
        // Taken after the last source object exists, so the difference below counts only what
        // CloneObject creates.
        const size_t objectsBefore = ObjectIDMap::Size();

        Object* result = CloneObject(material);
        ASSERT_NE(nullptr, result);
        TrackAsset(result);
        // Growth of exactly one means that the shader and the texture were not copied along with
        // the material that points to them.
        EXPECT_EQ(objectsBefore + 1, ObjectIDMap::Size());
        ASSERT_EQ(TypeOf<OpsAsset>(), result->GetType());
        OpsAsset& clone = static_cast<OpsAsset&>(*result);
        EXPECT_NE(&material, &clone);
        EXPECT_STREQ("material(Clone)", clone.GetName());
        EXPECT_STREQ("material", material.GetName());
        EXPECT_EQ(42, clone.m_Value);
        // Both targets lie outside the copied set, so the clone must hold the same IDs as the
        // source.
        EXPECT_EQ(shader.GetInstanceID(), clone.m_First.GetInstanceID());
        EXPECT_EQ(texture.GetInstanceID(), clone.m_Second.GetInstanceID());
        EXPECT_EQ(0, clone.GetHideFlags());
        EXPECT_EQ(1, material.GetHideFlags());
    }

    TEST_F(CloneObjectTest, AHierarchyIsCopiedWithItsShapeAndInnerReferencesRemapped)
    {
        OpsAsset& outside = MakeAsset<OpsAsset>("outside");
        GameObject& root = MakeObject("root");
        GameObject& a = MakeObject("a", root.QueryComponent<Transform>());
        GameObject& b = MakeObject("b", root.QueryComponent<Transform>());
        GameObject& leaf = MakeObject("leaf", a.QueryComponent<Transform>());
        root.SetLayer(3);
        b.SetTag(2);
        leaf.Deactivate(0);
        a.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        OpsComponent& onRoot = static_cast<OpsComponent&>(*::AddComponent(root, TypeOf<OpsComponent>()));
        onRoot.m_Value = 7;
        // The three targets cover different cases: a game object inside the copied set, an asset
        // outside it, and a transform further up the same tree.
        onRoot.m_Target = &b;
        OpsComponent& onA = static_cast<OpsComponent&>(*::AddComponent(a, TypeOf<OpsComponent>()));
        onA.m_Target = &outside;
        OpsComponent& onLeaf = static_cast<OpsComponent&>(*::AddComponent(leaf, TypeOf<OpsComponent>()));
        // Points from a child back to a component of its ancestor. Remapping therefore has to
        // cover components as well as game objects, in both directions of the tree.
        onLeaf.m_Target = onRoot.GetGameObject()->QueryComponent<Transform>();
        const size_t objectsBefore = ObjectIDMap::Size();

        Object* result = CloneObject(root);
        ASSERT_NE(nullptr, result);
        GameObject& clone = static_cast<GameObject&>(*result);
        TrackHierarchy(clone);
        // Four game objects, four transforms, three components.
        EXPECT_EQ(objectsBefore + 11, ObjectIDMap::Size());
        EXPECT_STREQ("root(Clone)", clone.GetName());
        EXPECT_EQ(3u, clone.GetLayer());
        EXPECT_TRUE(clone.IsActive());

        Transform& cloneRoot = *clone.QueryComponent<Transform>();
        EXPECT_EQ(nullptr, cloneRoot.GetParent());
        // Stops the test here if a child is missing, because the next lines dereference children 0
        // and 1.
        ASSERT_EQ(2u, cloneRoot.GetChildrenCount());
        GameObject& cloneA = *cloneRoot.GetChild(0)->GetGameObject();
        GameObject& cloneB = *cloneRoot.GetChild(1)->GetGameObject();
        EXPECT_STREQ("a", cloneA.GetName());
        EXPECT_STREQ("b", cloneB.GetName());
        EXPECT_EQ(2, cloneB.GetTag());
        EXPECT_NE(&a, &cloneA);
        ASSERT_EQ(1u, cloneA.QueryComponent<Transform>()->GetChildrenCount());
        GameObject& cloneLeaf = *cloneA.QueryComponent<Transform>()->GetChild(0)->GetGameObject();
        EXPECT_FALSE(cloneLeaf.IsSelfActive());
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), cloneA.QueryComponent<Transform>()->GetLocalPosition());
        EXPECT_TRUE(StoreIsConsistent(cloneRoot));
        // Equal pointers would mean that the copy was built inside the hierarchy storage of the
        // source instead of its own.
        EXPECT_NE(root.QueryComponent<Transform>()->GetHierarchyInternal(), cloneRoot.GetHierarchyInternal());

        OpsComponent& cloneOnRoot = *clone.QueryComponent<OpsComponent>();
        EXPECT_EQ(7, cloneOnRoot.m_Value);
        EXPECT_EQ(&clone, cloneOnRoot.GetGameObject());
        // Inside the copied set references name the copies; outside ones are kept.
        EXPECT_EQ(cloneB.GetInstanceID(), cloneOnRoot.m_Target.GetInstanceID());
        EXPECT_EQ(outside.GetInstanceID(), cloneA.QueryComponent<OpsComponent>()->m_Target.GetInstanceID());
        EXPECT_EQ(cloneRoot.GetInstanceID(), cloneLeaf.QueryComponent<OpsComponent>()->m_Target.GetInstanceID());
        // The source is untouched.
        EXPECT_EQ(b.GetInstanceID(), onRoot.m_Target.GetInstanceID());
        EXPECT_STREQ("root", root.GetName());
        // Awakened like loaded objects: mode 4.
        EXPECT_EQ(4, cloneOnRoot.m_AwakeModes.back());
    }

    TEST_F(CloneObjectTest, CloningAComponentCopiesItsWholeGameObject)
    {
        GameObject& go = MakeObject("go");
        MakeObject("child", go.QueryComponent<Transform>());
        OpsComponent& component = static_cast<OpsComponent&>(*::AddComponent(go, TypeOf<OpsComponent>()));
        component.m_Value = 5;

        Object* result = CloneObject(component);
        ASSERT_NE(nullptr, result);
        // The result corresponds to the object passed in: cloning a component returns the
        // component's copy, and the new game object is reached through it.
        OpsComponent& clone = static_cast<OpsComponent&>(*result);
        ASSERT_NE(nullptr, clone.GetGameObject());
        TrackHierarchy(*clone.GetGameObject());
        EXPECT_NE(&component, &clone);
        EXPECT_EQ(5, clone.m_Value);
        // The suffix goes to the name of the copied game object, although a component was passed
        // in.
        EXPECT_STREQ("go(Clone)", clone.GetGameObject()->GetName());
        EXPECT_STREQ("go", go.GetName());
        EXPECT_EQ(1u, clone.GetGameObject()->QueryComponent<Transform>()->GetChildrenCount());

        // A transform result is the cloned game object's transform.
        Object* transformClone = CloneObject(*go.QueryComponent<Transform>());
        ASSERT_NE(nullptr, transformClone);
        ASSERT_TRUE(transformClone->Is<Transform>());
        GameObject* transformCloneObject = static_cast<Transform*>(transformClone)->GetGameObject();
        ASSERT_NE(nullptr, transformCloneObject);
        TrackHierarchy(*transformCloneObject);
        EXPECT_EQ(transformClone, transformCloneObject->GetComponentAtIndex(0));
    }

    TEST_F(CloneObjectTest, AComponentWithoutGameObjectIsClonedAlone)
    {
        // Created without a game object, so there is no hierarchy to gather and the copy is a
        // single object.
        OpsComponent* component = CreateObjectFromCode<OpsComponent>();
        TrackAsset(component);
        component->m_Value = 9;
        const size_t objectsBefore = ObjectIDMap::Size();
        Object* result = CloneObject(*component);
        ASSERT_NE(nullptr, result);
        TrackAsset(result);
        EXPECT_EQ(objectsBefore + 1, ObjectIDMap::Size());
        EXPECT_EQ(9, static_cast<OpsComponent*>(result)->m_Value);
        EXPECT_EQ(nullptr, static_cast<OpsComponent*>(result)->GetGameObject());
    }

    TEST_F(CloneObjectTest, ACloneThatDestroysItselfWhileAwakeningGivesNull)
    {
        OpsSelfDestroyer* component = CreateObjectFromCode<OpsSelfDestroyer>();
        TrackAsset(component);
        const size_t objectsBefore = ObjectIDMap::Size();
        // Armed only once the source exists, so the source is created with the flag off and the
        // copy awakens with it on.
        OpsSelfDestroyer::s_Armed = true;
        EXPECT_EQ(nullptr, CloneObject(*component));
        // An unchanged count shows that the copy is really gone, not merely withheld from the
        // caller.
        EXPECT_EQ(objectsBefore, ObjectIDMap::Size());
    }

    TEST_F(CloneObjectTest, AHierarchyBeingDestroyedIsNotCloned)
    {
        GameObject& go = MakeObject("go");
        GameObject& child = MakeObject("child", go.QueryComponent<Transform>());
        OpsComponent& component = static_cast<OpsComponent&>(*::AddComponent(child, TypeOf<OpsComponent>()));
        // A marker that is neither null nor a real object and is not dereferenced. If the callback
        // did not run, the null check at the end would fail instead of passing by accident.
        Object* cloned = reinterpret_cast<Object*>(1);
        // Runs in the middle of the destruction. The component sits on the child while the parent
        // is the object being destroyed, so the refusal must look at the whole hierarchy.
        component.m_OnWillBeDestroyed = [&cloned](OpsComponent& self) {
            LogCapture log;
            cloned = CloneObject(self);
            log.Expect(kLogTypeError, "Cannot clone an object whose hierarchy is being destroyed.").InstanceID(self.GetInstanceID());
        };
        const size_t objectsBefore = ObjectIDMap::Size();
        DestroyObjectHighLevel(&go);
        EXPECT_EQ(nullptr, cloned);
        // Two game objects, two transforms and one component disappear; a clone that slipped
        // through would make the difference smaller.
        EXPECT_EQ(objectsBefore - 5, ObjectIDMap::Size());
    }

    TEST_F(CloneObjectTest, TheRemapTableMapsSourcesAndKeepsEverythingElse)
    {
        dynamic_array<CloneRemapPair> table(kMemTempAlloc);
        table.push_back(CloneRemapPair{-40, -100});
        table.push_back(CloneRemapPair{-20, -102});
        table.push_back(CloneRemapPair{6, -104});
        RemapFunctorTempRemapTable functor(table);
        EXPECT_EQ(-100, functor.GenerateID(-40, 0));
        EXPECT_EQ(-102, functor.GenerateID(-20, 0));
        EXPECT_EQ(-104, functor.GenerateID(6, 0));
        // The lookups that miss fall between two entries (-30 and 0) and beyond the last one (8),
        // and each returns the ID it was given.
        EXPECT_EQ(-30, functor.GenerateID(-30, 0));
        EXPECT_EQ(0, functor.GenerateID(0, 0));
        EXPECT_EQ(8, functor.GenerateID(8, 0));
    }
}
