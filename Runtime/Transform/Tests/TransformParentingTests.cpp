/*
 * Moves transforms between parents, siblings and scenes and checks the results on three levels:
 * the component links, the slot chain of the store, and the notifications sent. Four systems, one
 * per kind bit, write into a shared static event list, while component messages are gathered in
 * SceneLog. Building a tree fills both lists too, so tests clear them after the setup and before
 * the step they look at. A transform is reported after Watch has been called for it. The later
 * tests cover path lookups, detaching for destruction and the root lists of scenes, where scenes
 * are local variables that must be taken out of the manager before the test ends.
 */
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    // Keeps the name rather than the slot, so an event can still be read after the transform has
    // moved to another slot or store.
    struct HierarchyEvent
    {
        std::string name;
        uint32_t kind;
    };

    // Static because the callbacks get no context to find a list through. It outlives a test, so
    // SetUp empties it.
    std::vector<HierarchyEvent>& Events()
    {
        static std::vector<HierarchyEvent> s_Events;
        return s_Events;
    }

    // The records don't say which kind they were sent for. Each kind therefore gets its own
    // instance of the function, with the number built in.
    template<uint32_t Kind>
    void RecordKind(const TransformAccess* records, uint32_t count)
    {
        // Looks the name up while the callback runs, when the slot still belongs to the reported
        // transform.
        for (uint32_t i = 0; i < count; ++i)
            Events().push_back(HierarchyEvent{records[i].hierarchy->transforms[records[i].index]->GetName(), Kind});
    }

    class TransformParentingTest : public SceneFixture
    {
    protected:
        void SetUp() override
        {
            SceneFixture::SetUp();
            Events().clear();
            TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
            // One bit per system, so a move that causes several kinds shows up as separate events
            // that can be checked one by one.
            m_Systems[0] = dispatch.RegisterSystem("test kind 1", 1, &RecordKind<1>);
            m_Systems[1] = dispatch.RegisterSystem("test kind 2", 2, &RecordKind<2>);
            m_Systems[2] = dispatch.RegisterSystem("test kind 4", 4, &RecordKind<4>);
            m_Systems[3] = dispatch.RegisterSystem("test kind 8", 8, &RecordKind<8>);
        }
        void TearDown() override
        {
            // Ends the registrations with the global dispatch before the scene goes, so the next
            // test can register its own four.
            for (auto& system : m_Systems)
                GetTransformHierarchyChangeDispatch().UnregisterSystem(system);
            SceneFixture::TearDown();
        }
        void Watch(Transform& t)
        {
            for (auto system : m_Systems)
                GetTransformHierarchyChangeDispatch().SetSystemInterested(t.GetTransformAccess(), system, true);
        }
        // Keeps the order of arrival and keeps repeats, so a test can check both the order and how
        // often a transform was told.
        std::vector<std::string> EventsFor(uint32_t kind)
        {
            std::vector<std::string> names;
            for (const HierarchyEvent& e : Events())
                if (e.kind == kind)
                    names.push_back(e.name);
            return names;
        }
        // Walks from slot 0, where the root of a tree sits, along nextIndices until -1. The result
        // is the tree in pre-order, whatever the slot numbers are. The tree must already have a
        // store.
        static std::vector<Transform*> Chain(Transform& anyOfTree)
        {
            std::vector<Transform*> out;
            TransformHierarchy* h = anyOfTree.GetRoot().GetHierarchyInternal();
            for (int32_t i = 0; i != -1; i = h->nextIndices[i])
                out.push_back(h->transforms[i]);
            return out;
        }
        // Free slots are linked through the same nextIndices array as used ones, but from
        // firstFreeIndex. The two chains share no slot, so used and free slots together make up
        // the capacity.
        static uint32_t FreeCount(const TransformHierarchy& h)
        {
            uint32_t count = 0;
            for (int32_t i = h.firstFreeIndex; i != -1; i = h.nextIndices[i])
                ++count;
            return count;
        }

        TransformHierarchyChangeDispatch::SystemIndex m_Systems[4];
    };

    TEST_F(TransformParentingTest, TheCurrentParentIsAcceptedWithoutAnyMessage)
    {
        Transform& parent = MakeObject("parent", nullptr, true, true).GetComponent<Transform>();
        Transform& child = MakeObject("child", &parent, true, true).GetComponent<Transform>();
        // Building the two objects may have logged messages of its own; from here on the log
        // belongs to SetParent.
        SceneLog().clear();
        EXPECT_TRUE(child.SetParent(&parent));
        EXPECT_TRUE(SceneLog().empty());
        Transform& root = MakeTransform("root");
        // A root that is given no parent is already where it should be, so this counts as success
        // too.
        EXPECT_TRUE(root.SetParent(nullptr));
    }

    TEST_F(TransformParentingTest, ATransformCannotMoveUnderItselfOrItsDescendants)
    {
        Transform& a = MakeObject("a", nullptr, true, true).GetComponent<Transform>();
        Transform& b = MakeObject("b", &a, true, true).GetComponent<Transform>();
        Transform& c = MakeObject("c", &b, true, true).GetComponent<Transform>();
        SceneLog().clear();
        LogCapture log;
        // The refusal is silent: the return value is the one sign of it, with neither an error nor
        // a component message. Callers have to look at the result.
        log.ForbidAll();
        EXPECT_FALSE(a.SetParent(&c));
        EXPECT_FALSE(a.SetParent(&a));
        EXPECT_TRUE(SceneLog().empty());
        EXPECT_EQ(nullptr, a.GetParent());
        EXPECT_TRUE(StoreIsConsistent(a));
    }

    TEST_F(TransformParentingTest, ReparentingWhileTheOldParentDeactivatesIsRefused)
    {
        GameObject& parent = MakeObject("parent", nullptr, true, true);
        GameObject& child = MakeObject("child", &parent.GetComponent<Transform>(), true);
        Transform& elsewhere = MakeTransform("elsewhere");
        SceneRecorder& recorder = AddComponent<SceneRecorder>(child);
        // Starts as true, so the final check for false also proves that the callback ran.
        bool result = true;
        // Runs inside parent.Deactivate, at a point where the child's parent is in the middle of
        // changing state. A move at that moment would alter the list of children being worked on,
        // so it is refused with an error and the child stays.
        recorder.m_OnDeactivate = [&](SceneRecorder&) { result = child.GetComponent<Transform>().SetParent(&elsewhere); };
        LogCapture log;
        parent.Deactivate(0);
        log.Expect(kLogTypeError, "Cannot change GameObject hierarchy while activating or deactivating the parent.")
            .InstanceID(child.GetComponent<Transform>().GetInstanceID());
        EXPECT_FALSE(result);
        EXPECT_EQ(&parent.GetComponent<Transform>(), child.GetComponent<Transform>().GetParent());
    }

    TEST_F(TransformParentingTest, ATransformBeingDestroyedIsNotMoved)
    {
        GameObject& go = MakeObject("doomed");
        Transform& target = MakeTransform("target");
        // Marks the object while its transform is still in place. From then on SetParent returns
        // false and the target's child list is left alone.
        go.WillBeDestroyed();
        EXPECT_FALSE(go.GetComponent<Transform>().SetParent(&target));
        EXPECT_EQ(0u, target.GetChildrenCount());
    }

    TEST_F(TransformParentingTest, MessagesFollowTheFixedOrder)
    {
        Transform& oldParent = MakeObject("old", nullptr, true, true).GetComponent<Transform>();
        Transform& newParent = MakeObject("new", nullptr, true, true).GetComponent<Transform>();
        Transform& moved = MakeObject("moved", &oldParent, true, true).GetComponent<Transform>();
        MakeObject("below", &moved, true, true);
        SceneLog().clear();
        ASSERT_TRUE(moved.SetParent(&newParent));
        // The whole moved subtree hears of the change before it happens, top down, and again after
        // it. The parents come last, the old one before the new one.
        EXPECT_EQ((std::vector<std::string>{"moved:BeforeParentChanged", "below:BeforeParentChanged", "moved:ParentChanged",
                                            "below:ParentChanged", "old:ChildrenChanged", "new:ChildrenChanged"}),
                  SceneLog());
    }

    TEST_F(TransformParentingTest, ARootJoiningAFullStoreGrowsItAndTakesTheFreeSlotsInPreOrder)
    {
        // Target tree of 4 with capacity 4: t0 -> (t1 -> t2, t3).
        Transform& t0 = *MakeUnlinkedObject("t0").QueryComponent<Transform>();
        Transform& t1 = *MakeUnlinkedObject("t1").QueryComponent<Transform>();
        Transform& t2 = *MakeUnlinkedObject("t2").QueryComponent<Transform>();
        Transform& t3 = *MakeUnlinkedObject("t3").QueryComponent<Transform>();
        LinkAsLoaded(t0, t1);
        LinkAsLoaded(t1, t2);
        LinkAsLoaded(t0, t3);
        t0.AwakeFromLoad(kAwakeFromLoadFromFile);
        // A store built on loading has no spare slots, so the next transform to join makes it
        // grow.
        ASSERT_EQ(4u, t0.GetHierarchyInternal()->capacity);

        Transform& m0 = MakeTransform("m0");
        Transform& m1 = MakeTransform("m1", &m0);
        Transform& m2 = MakeTransform("m2", &m1);
        ASSERT_TRUE(m0.SetParent(&t1, false));

        TransformHierarchy* h = t0.GetHierarchyInternal();
        // Four present plus three joining are 7, and growth doubles the need: 2 * 7 = 14. Seven
        // slots are left over.
        EXPECT_EQ(14u, h->capacity);
        EXPECT_EQ(h, m2.GetHierarchyInternal());
        // Growth keeps the chain order (slots 0..3); the moved tree takes 4, 5, 6 after t2.
        EXPECT_EQ(4u, m0.GetHierarchyIndexInternal());
        EXPECT_EQ(5u, m1.GetHierarchyIndexInternal());
        EXPECT_EQ(6u, m2.GetHierarchyIndexInternal());
        // Slot order and chain order part here. The moved tree is linked in behind t2, the last
        // descendant of t1, so the chain visits slots 0, 1, 2, 4, 5, 6 and then 3.
        EXPECT_EQ((std::vector<Transform*>{&t0, &t1, &t2, &m0, &m1, &m2, &t3}), Chain(t0));
        EXPECT_EQ(7u, FreeCount(*h));
        EXPECT_TRUE(StoreIsConsistent(t0));
    }

    TEST_F(TransformParentingTest, DetachingASubtreeMakesItAStoreOfItsOwn)
    {
        Transform& root = MakeTransform("root");
        Transform& a = MakeTransform("a", &root);
        Transform& b = MakeTransform("b", &a);
        MakeTransform("c", &root);
        MakeTransform("d", &root);
        TransformHierarchy* old = root.GetHierarchyInternal();
        // Noted before the move, because a detach gives slots back to the old store but doesn't
        // shrink it.
        const uint32_t oldCapacity = old->capacity;
        Watch(root);
        Watch(a);
        Watch(b);
        Events().clear();

        ASSERT_TRUE(a.SetParent(nullptr, false));
        TransformHierarchy* own = a.GetHierarchyInternal();
        EXPECT_NE(old, own);
        // The new store is cut to size: a and b, nothing spare. In the old one root, c and d
        // remain, so 3 slots are used and the rest are free.
        EXPECT_EQ(2u, own->capacity);
        EXPECT_EQ(0u, a.GetHierarchyIndexInternal());
        EXPECT_EQ(1u, b.GetHierarchyIndexInternal());
        EXPECT_EQ(old, root.GetHierarchyInternal());
        EXPECT_EQ(oldCapacity, old->capacity);
        EXPECT_EQ(3u, old->deepChildCount[0]);
        EXPECT_EQ(oldCapacity - 3, FreeCount(*old));
        EXPECT_TRUE(StoreIsConsistent(root));
        EXPECT_TRUE(StoreIsConsistent(a));
        // Kind 1 and 4 for the moved subtree, kind 2 for the old parent's chain.
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), EventsFor(1));
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), EventsFor(4));
        // Transforms c and d were not watched, so the list says nothing about them. Of the watched
        // ones, root is the old parent and the end of its own chain.
        EXPECT_EQ((std::vector<std::string>{"root"}), EventsFor(2));
    }

    TEST_F(TransformParentingTest, AMoveInsideOneStoreKeepsTheStoreAndSaysParentOnly)
    {
        Transform& root = MakeTransform("root");
        Transform& a = MakeTransform("a", &root);
        Transform& b = MakeTransform("b", &root);
        Transform& c = MakeTransform("c", &a);
        TransformHierarchy* h = root.GetHierarchyInternal();
        Watch(root);
        Watch(a);
        Watch(b);
        Watch(c);
        Events().clear();
        ASSERT_TRUE(c.SetParent(&b));
        EXPECT_EQ(h, c.GetHierarchyInternal());
        // The chain was root, a, c, b. Moving c relinks it behind b without leaving the store,
        // which is why kind 1 stays empty.
        EXPECT_EQ((std::vector<Transform*>{&root, &a, &b, &c}), Chain(root));
        EXPECT_TRUE(EventsFor(1).empty());
        EXPECT_EQ((std::vector<std::string>{"c"}), EventsFor(4));
        // Both parent chains are reported, the old one first: a and root, then b and root. The
        // root comes twice because repeats are not merged.
        EXPECT_EQ((std::vector<std::string>{"a", "root", "b", "root"}), EventsFor(2));
        EXPECT_TRUE(StoreIsConsistent(root));
    }

    TEST_F(TransformParentingTest, SiblingIndicesMoveSubtreesInTheChain)
    {
        Transform& root = MakeObject("root", nullptr, true, true).GetComponent<Transform>();
        Transform& a = MakeTransform("a", &root);
        Transform& a1 = MakeTransform("a1", &a);
        Transform& b = MakeTransform("b", &root);
        Transform& c = MakeTransform("c", &root);
        SceneLog().clear();

        // An index of -1 means the last place. The children go from a, b, c to b, c, a, and a1
        // travels with its parent in the chain.
        a.SetSiblingIndex(-1);
        EXPECT_EQ(2, a.GetSiblingIndex());
        EXPECT_EQ((std::vector<Transform*>{&root, &b, &c, &a, &a1}), Chain(root));
        EXPECT_EQ((std::vector<std::string>{"root:ChildrenChanged"}), SceneLog());
        EXPECT_TRUE(StoreIsConsistent(root));

        SceneLog().clear();
        // Already at index 2, so nothing moves and the parent gets no message.
        a.SetSiblingIndex(2);
        EXPECT_TRUE(SceneLog().empty());

        a.SetAsFirstSibling();
        EXPECT_EQ((std::vector<Transform*>{&root, &a, &a1, &b, &c}), Chain(root));
        // The index is a place among the siblings, not in the chain. Place 1 is behind a, which in
        // the chain means behind a1 as well.
        c.SetSiblingIndex(1);
        EXPECT_EQ((std::vector<Transform*>{&root, &a, &a1, &c, &b}), Chain(root));
        b.SetAsLastSibling();
        EXPECT_EQ(2, b.GetSiblingIndex());
        EXPECT_TRUE(StoreIsConsistent(root));
        // A root has no siblings to be ordered with, so the call has no effect and the index reads
        // 0.
        root.SetSiblingIndex(3);
        EXPECT_EQ(0, root.GetSiblingIndex());
    }

    TEST_F(TransformParentingTest, KeepingTheWorldPoseUnderAScaledParent)
    {
        Transform& parent = MakeTransform("parent");
        parent.SetLocalScale(Vector3f(2, 2, 2));
        parent.SetLocalPosition(Vector3f(1, 0, 0));
        Transform& child = MakeTransform("child", &parent);
        child.SetLocalPosition(Vector3f(1, 1, 0));
        const Vector3f world = child.GetPosition();
        // The child's point is scaled by the parent and then shifted: x = 1 + 2 * 1 = 3, y = 0 + 2
        // * 1 = 2.
        EXPECT_EQ(Vector3f(3, 2, 0), world);

        ASSERT_TRUE(child.SetParent(nullptr, true));
        EXPECT_EQ(world, child.GetPosition());
        // With no parent left, the factor 2 that came from it has to go into the child's own
        // scale. It results from a computation, so it is compared with a small tolerance.
        const Vector3f scale = child.GetLocalScale();
        EXPECT_NEAR(2.0f, scale.x, 1e-6f);
        EXPECT_NEAR(2.0f, scale.y, 1e-6f);
        EXPECT_NEAR(2.0f, scale.z, 1e-6f);

        // Without keeping the pose, the local values stay and the world pose follows the parent.
        Transform& other = MakeTransform("other");
        other.SetLocalPosition(Vector3f(0, 5, 0));
        ASSERT_TRUE(child.SetParent(&other, false));
        // The local position is still (3, 2, 0) from the detach; the new parent adds 5 to y in the
        // world.
        EXPECT_EQ(Vector3f(3, 2, 0), child.GetLocalPosition());
        EXPECT_EQ(Vector3f(3, 7, 0), child.GetPosition());
    }

    TEST_F(TransformParentingTest, RandomMovesKeepTheStoresConsistentAndTheWorldPoses)
    {
        // A fixed seed makes a given build repeat the same moves, so the step number printed on
        // failure leads back to the same move.
        std::mt19937 random(12345);
        std::vector<Transform*> all;
        for (int i = 0; i < 40; ++i)
        {
            // The first four become roots. Testing i < 4 first also matters for i = 0, when the
            // list is empty and the modulo by its size would divide by zero. After that about one
            // in four is a root.
            Transform* parent = i < 4 || random() % 4 == 0 ? nullptr : all[random() % all.size()];
            Transform& t = MakeTransform(NumberedName("t", i).c_str(), parent);
            t.SetLocalPosition(Vector3f((float)(random() % 7), (float)(random() % 5), (float)(random() % 3)));
            // A unit quaternion, since 0.6 * 0.6 + 0.8 * 0.8 = 1. It turns about the y axis, so
            // keeping a pose across parents takes real rotation work. Scales stay at their
            // default.
            t.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
            all.push_back(&t);
        }
        for (int step = 0; step < 400; ++step)
        {
            Transform& t = *all[random() % all.size()];
            const int action = (int)(random() % 3);
            if (action == 0)
            {
                Transform* target = random() % 5 == 0 ? nullptr : all[random() % all.size()];
                const Vector3f before = t.GetPosition();
                // Worked out before the call, because a successful move changes the links the
                // answer depends on. A target below t, or t itself, must be refused; detaching to
                // no parent is not.
                const bool refused = target != nullptr && Internal_IsChildOrSameTransform(*target, t);
                EXPECT_EQ(!refused, t.SetParent(target, true));
                // Compared after a refusal as well, where nothing may have moved. The tolerance
                // covers the rounding of turning the pose into the new parent's space and back.
                const Vector3f after = t.GetPosition();
                EXPECT_NEAR(before.x, after.x, 1e-3f);
                EXPECT_NEAR(before.y, after.y, 1e-3f);
                EXPECT_NEAR(before.z, after.z, 1e-3f);
            }
            else if (action == 1)
            {
                // Gives -1 to 3. That covers the last place by -1 and also numbers beyond the
                // siblings there are.
                t.SetSiblingIndex((int)(random() % 5) - 1);
            }
            else
            {
                t.SetLocalPosition(Vector3f((float)(random() % 9), 0, 1));
            }
            // Stops at the first step that breaks a store; later steps would fail for the same
            // reason and hide where it began.
            ASSERT_TRUE(StoreIsConsistent(t)) << "step " << step;
        }
        for (Transform* t : all)
            ASSERT_TRUE(StoreIsConsistent(*t));
    }

    // Depths are kept between calls: each kind of link write between two calls gives the new answer,
    // also for a transform whose own link did not change.
    TEST_F(TransformParentingTest, HierarchyDepthRecountsAfterEveryLinkWrite)
    {
        Transform& root = MakeTransform("root");
        Transform& a = MakeTransform("a", &root);
        Transform& b = MakeTransform("b", &a);
        Transform& c = MakeTransform("c", &root);
        Transform& otherRoot = MakeTransform("otherRoot");
        Transform& d = MakeTransform("d", &otherRoot);
        EXPECT_EQ(2, b.GetHierarchyDepth());
        // Asked twice without a change in between, so the second answer may come from the kept
        // value.
        EXPECT_EQ(2, b.GetHierarchyDepth());
        EXPECT_EQ(1, c.GetHierarchyDepth());

        // An ancestor moved deeper: the child below it follows.
        ASSERT_TRUE(a.SetParent(&d));
        // The link of b itself was not touched. The path is now otherRoot, d, a, b, which makes 3,
        // so a kept depth can't be dropped on the basis of the transform's own link alone.
        EXPECT_EQ(3, b.GetHierarchyDepth());
        EXPECT_EQ(2, a.GetHierarchyDepth());
        // The transform itself moved up.
        ASSERT_TRUE(b.SetParent(&otherRoot));
        EXPECT_EQ(1, b.GetHierarchyDepth());
        // The raw link write that loading and repairs use.
        c.SetFatherInternal(nullptr);
        EXPECT_EQ(0, c.GetHierarchyDepth());
        // SetFatherInternal writes the child's side alone and root went on listing c. The link has
        // to be put back before the consistency checks below.
        c.SetFatherInternal(&root);
        EXPECT_EQ(1, c.GetHierarchyDepth());
        EXPECT_TRUE(StoreIsConsistent(root));
        EXPECT_TRUE(StoreIsConsistent(otherRoot));
    }

    TEST_F(TransformParentingTest, HierarchyQueries)
    {
        Transform& root = MakeTransform("root");
        Transform& a = MakeTransform("a", &root);
        Transform& b = MakeTransform("b", &a);
        Transform& c = MakeTransform("c", &root);
        EXPECT_EQ(&root, &b.GetRoot());
        EXPECT_EQ(&root, &root.GetRoot());
        EXPECT_EQ(2, b.GetHierarchyDepth());
        EXPECT_EQ(0, root.GetHierarchyDepth());
        // The first argument is the transform asked about, the second the possible ancestor. The
        // relation includes the transform itself but not the other direction.
        EXPECT_TRUE(Internal_IsChildOrSameTransform(b, root));
        EXPECT_TRUE(Internal_IsChildOrSameTransform(b, b));
        EXPECT_FALSE(Internal_IsChildOrSameTransform(root, b));
        EXPECT_FALSE(Internal_IsChildOrSameTransform(c, a));
        EXPECT_EQ(1, c.GetSiblingIndex());
        EXPECT_EQ(0, root.GetSiblingIndex());
        EXPECT_EQ(1u, root.FindChildEntry(&c));
        // A grandchild is not an entry. The answer for not found is the number of children, here
        // 2, so callers compare with that and not with -1.
        EXPECT_EQ(2u, root.FindChildEntry(&b));
        // The result is a slot number and not a count. For a leaf it is the leaf's own slot.
        EXPECT_EQ(b.GetHierarchyIndexInternal(), a.GetLastDescendantIndex());
        EXPECT_EQ(c.GetHierarchyIndexInternal(), root.GetLastDescendantIndex());
        EXPECT_EQ(c.GetHierarchyIndexInternal(), c.GetLastDescendantIndex());

        const char* error = nullptr;
        EXPECT_EQ(&c, root.GetChild(1, &error));
        // Success leaves the error pointer as it was.
        EXPECT_EQ(nullptr, error);
        EXPECT_EQ(nullptr, root.GetChild(2, &error));
        EXPECT_STREQ("Transform child out of bounds", error);
        // Reset so that the next failure has to set the message itself.
        error = nullptr;
        EXPECT_EQ(nullptr, root.GetChild(-1, &error));
        EXPECT_STREQ("Transform child out of bounds", error);
    }

    TEST_F(TransformParentingTest, RelativePathsSkipInactiveChildrenOnlyAtTheFirstLevel)
    {
        Transform& root = MakeTransform("root");
        // Two children share the name a, the inactive one first in the list, so the flag decides
        // which of them the path enters.
        Transform& inactiveA = MakeObject("a", &root, false).GetComponent<Transform>();
        MakeObject("b", &inactiveA, true);
        Transform& activeA = MakeTransform("a", &root);
        Transform& inactiveB = MakeObject("b", &activeA, false).GetComponent<Transform>();
        Transform& x = MakeTransform("x", &inactiveB);

        // The inactive a is passed over, yet the b found below the active a is inactive itself.
        // The flag applies to the first step alone.
        EXPECT_EQ(&inactiveB, root.FindRelativeTransformWithPath("a/b", true));
        EXPECT_EQ(&inactiveA.GetChildrenInternal()[0]->GetRoot(), &root);
        EXPECT_EQ(inactiveA.GetChildrenInternal()[0], root.FindRelativeTransformWithPath("a/b", false));
        EXPECT_EQ(&x, root.FindRelativeTransformWithPath("a/b/x", true));
        EXPECT_EQ(&root, root.FindRelativeTransformWithPath("", true));
        // Goes up three levels, through inactiveB and activeA to root. One step above a root gives
        // null, as the next checks show.
        EXPECT_EQ(&root, x.FindRelativeTransformWithPath("../../..", true));
        EXPECT_EQ(&activeA, inactiveB.FindRelativeTransformWithPath("..", true));
        EXPECT_EQ(nullptr, root.FindRelativeTransformWithPath("..", false));
        EXPECT_EQ(nullptr, root.FindRelativeTransformWithPath("../x", false));
        EXPECT_EQ(nullptr, root.FindRelativeTransformWithPath("c", false));
        // A leading dot alone is no step upwards, and no child has such a name.
        EXPECT_EQ(nullptr, root.FindRelativeTransformWithPath(".a", false));
    }

    TEST_F(TransformParentingTest, PathLookupsFindActiveObjectsTaggedFirstByNamePrefix)
    {
        Transform& untagged = MakeTransform("Foo");
        GameObject& tagged = MakeObject("Foo");
        // The tagged Foo was made second but is found first, so the tag outranks the order of
        // creation.
        tagged.SetTag(1);
        Transform& bar = MakeTransform("Bar", &untagged);
        Transform& x = MakeTransform("x", &bar);
        MakeObject("Hidden", nullptr, false);

        EXPECT_EQ(&tagged.GetComponent<Transform>(), FindTransformWithPath("Foo"));
        EXPECT_EQ(&tagged.GetComponent<Transform>(), FindTransformWithPath("/Foo"));
        // After the name Foo has matched the start of the path, the rest is looked up below it
        // even without a slash. The tagged Foo has no child Bar, so the search must go on to the
        // other Foo.
        EXPECT_EQ(&x, FindTransformWithPath("FooBar/x"));
        EXPECT_EQ(&x, FindTransformWithPath("/Foo/Bar/x"));
        EXPECT_EQ(&bar, FindTransformWithPath("Bar"));
        // A leading slash ties the first name to a root, and Bar has a parent. Without the slash
        // the same name is found one line above.
        EXPECT_EQ(nullptr, FindTransformWithPath("/Bar"));
        EXPECT_EQ(nullptr, FindTransformWithPath("Hidden"));
        EXPECT_EQ(nullptr, FindTransformWithPath("/"));
        EXPECT_EQ(nullptr, FindTransformWithPath(""));
        // With a leading slash the path doesn't start at the transform it is called on: Foo itself
        // is the first step.
        EXPECT_EQ(&x, untagged.FindRelativeTransformWithPath("/Foo/Bar/x", false));
    }

    TEST_F(TransformParentingTest, DeeplyNestedLookupsStopAtTheLimit)
    {
        Transform& root = MakeTransform("r");
        Transform& child = MakeTransform("c", &root);
        std::string cycle = "c";
        // Each round goes up to root and down to c again, so the path has 1 + 2 * 1100 = 2201
        // steps and would end at c if followed to the end. Giving up with null keeps the depth of
        // the lookup bounded.
        for (int i = 0; i < 1100; ++i)
            cycle += "/../c";
        EXPECT_EQ(&child, root.FindRelativeTransformWithPath("c/../c", false));
        EXPECT_EQ(nullptr, root.FindRelativeTransformWithPath(cycle.c_str(), false));
    }

    TEST_F(TransformParentingTest, DetachingForDestroyFreesTheSlotsAndTellsTheParent)
    {
        Transform& root = MakeObject("root", nullptr, true, true).GetComponent<Transform>();
        Transform& a = MakeTransform("a", &root);
        Transform& b = MakeTransform("b", &a);
        MakeTransform("c", &root);
        Watch(root);
        Watch(a);
        Watch(b);
        Events().clear();
        SceneLog().clear();
        TransformHierarchy* h = root.GetHierarchyInternal();
        // Taken before the detach, so the check below sees exactly the two slots of a and b come
        // back.
        const uint32_t freeBefore = FreeCount(*h);

        DetachTransformForDestroy(a);
        EXPECT_EQ(1u, root.GetChildrenCount());
        EXPECT_EQ(2u, h->deepChildCount[0]);
        EXPECT_EQ(freeBefore + 2, FreeCount(*h));
        // The destroyed subtree hears kind 8, top down. The parent that stays hears kind 2 and
        // gets its component message.
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), EventsFor(8));
        EXPECT_EQ((std::vector<std::string>{"root"}), EventsFor(2));
        EXPECT_EQ((std::vector<std::string>{"root:ChildrenChanged"}), SceneLog());
        EXPECT_TRUE(StoreIsConsistent(root));
        // The detached transforms keep their store until their own clean-up.
        EXPECT_EQ(h, b.GetHierarchyInternal());
        // The slots of a and b are already free in root's store, but both transforms still point
        // at it. Their links and store pointers are cleared by hand so that nothing later reaches
        // that store through them.
        a.GetChildrenInternal().clear();
        b.SetFatherInternal(nullptr);
        a.SetFatherInternal(nullptr);
        a.SetHierarchyInternal(nullptr, 0);
        b.SetHierarchyInternal(nullptr, 0);
    }

    // ---- scene root lists ----

    TEST_F(TransformParentingTest, RootsJoinAndLeaveTheirScenesRootList)
    {
        ZolvaScene scene;
        RuntimeSceneManager& manager = GetSceneManager();
        // Comes before the transforms are made, as a new root joins the scene known at that
        // moment.
        manager.AddLoadedScene(&scene);

        Transform& root = MakeTransform("root");
        Transform& other = MakeTransform("other");
        EXPECT_EQ(&scene, root.GetScene());
        EXPECT_EQ(2u, scene.GetRootCount());
        // The list head points to the first root by next and to the last by previous. New roots go
        // to the end, so root stays first.
        EXPECT_EQ(&root, scene.GetRootListHead().next->owner);

        ASSERT_TRUE(other.SetParent(&root));
        EXPECT_EQ(1u, scene.GetRootCount());
        // A child holds no scene of its own; GetScene still answers for it because its root is
        // listed.
        EXPECT_EQ(nullptr, other.GetSceneInternal());
        EXPECT_EQ(&scene, other.GetScene());

        ASSERT_TRUE(other.SetParent(nullptr));
        EXPECT_EQ(2u, scene.GetRootCount());
        EXPECT_EQ(&other, scene.GetRootListHead().previous->owner);

        // Adding twice keeps one entry; removing clears the scene even when not listed.
        ZolvaScene::AddRootTransform(&scene, &other);
        EXPECT_EQ(2u, scene.GetRootCount());
        ZolvaScene::RemoveRootTransform(&other);
        // The second removal finds no entry and leaves the count alone, so callers need not check
        // first.
        ZolvaScene::RemoveRootTransform(&other);
        EXPECT_EQ(1u, scene.GetRootCount());
        EXPECT_EQ(nullptr, other.GetScene());

        // The scene is a local variable. The manager and the transform root both refer to it and
        // outlive it, so both have to let go before it is destroyed.
        manager.RemoveScene(&scene);
        ZolvaScene::RemoveRootTransform(&root);
    }

    TEST_F(TransformParentingTest, TheSceneForANewRootPrefersTheLastLoadedScene)
    {
        RuntimeSceneManager& manager = GetSceneManager();
        EXPECT_EQ(nullptr, manager.GetActiveScene());
        ZolvaScene first, second, active;
        manager.AddLoadedScene(&first);
        manager.AddLoadedScene(&second);
        // With no active scene set, the one loaded last stands in for it.
        EXPECT_EQ(&second, manager.GetActiveScene());
        EXPECT_EQ(&second, manager.GetSceneForNewRoot());
        manager.SetActiveScene(&active);
        EXPECT_EQ(&active, manager.GetActiveScene());
        // Setting an active scene changes the answer of GetActiveScene, but new roots still go to
        // the last loaded scene.
        EXPECT_EQ(&second, manager.GetSceneForNewRoot());
        manager.AddLoadedScene(nullptr);
        // A null entry is now the last one loaded. It can't take a root, so the active scene is
        // used instead.
        EXPECT_EQ(&active, manager.GetSceneForNewRoot());

        Transform& root = MakeTransform("root");
        EXPECT_EQ(&active, root.GetScene());
        ZolvaScene::RemoveRootTransform(&root);
        // The null added above is an entry like the others and has to be removed for the list to
        // end up empty.
        manager.RemoveScene(nullptr);
        manager.RemoveScene(&first);
        manager.RemoveScene(&second);
        manager.RemoveScene(&active);
        EXPECT_EQ(nullptr, manager.GetActiveScene());
        EXPECT_TRUE(manager.GetLoadedScenes().empty());
    }

    TEST_F(TransformParentingTest, APersistentTransformNeverJoinsAScene)
    {
        ZolvaScene scene;
        GetSceneManager().SetActiveScene(&scene);
        GameObject& go = MakeUnlinkedObject("prefab");
        Transform& t = go.GetComponent<Transform>();
        // Set before waking, since a root joins its scene during AwakeFromLoad. Set afterwards, it
        // would come too late to keep the transform out.
        t.SetIsPersistent(true);
        t.AwakeFromLoad(kAwakeFromLoadFromFile);
        EXPECT_EQ(0u, scene.GetRootCount());

        // A root leaving its parent goes to the old parent's scene.
        Transform& parent = MakeTransform("parent");
        Transform& child = MakeTransform("child", &parent);
        ASSERT_EQ(&scene, parent.GetScene());
        ASSERT_TRUE(child.SetParent(nullptr));
        // The child was not listed while it had a parent. On leaving, it takes the scene of the
        // parent it left and is then listed there itself.
        EXPECT_EQ(&scene, child.GetSceneInternal());
        // Both roots are entries in the list of a local scene, so they leave it before the scene
        // goes out of scope.
        ZolvaScene::RemoveRootTransform(&child);
        ZolvaScene::RemoveRootTransform(&parent);
        GetSceneManager().RemoveScene(&scene);
    }
}
