// Repair of loaded game objects through the object's own consistency check, and the split of
// destruction between the main-thread clean-up and the destructor (which batch deletion runs on
// its worker thread).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    // Whether the game object is reachable from either process-wide active list.
    bool IsInActiveLists(const GameObject* gameObject)
    {
        // The lists may not exist, in which case no object can be in them.
        GameObjectActiveLists* lists = GetActiveGameObjectLists();
        if (lists == nullptr)
            return false;
        // Each list is a ring closed by its head, so the walk ends when it is back at that head;
        // an empty list has head.next pointing to itself and is skipped. The head is taken by
        // reference because the end test compares its address, which a copy would not share.
        for (GameObject::ActiveListNode& head : lists->lists)
            for (GameObject::ActiveListNode* node = head.next; node != &head; node = node->next)
                if (node->owner == gameObject)
                    return true;
        return false;
    }

    // Counts the nodes of all the lists together, so an object that moves from one list to another
    // leaves the result unchanged. The tests compare differences against an earlier count, since
    // other objects may already be listed.
    size_t ActiveListLength()
    {
        size_t count = 0;
        GameObjectActiveLists* lists = GetActiveGameObjectLists();
        if (lists == nullptr)
            return 0;
        for (GameObject::ActiveListNode& head : lists->lists)
            for (GameObject::ActiveListNode* node = head.next; node != &head; node = node->next)
                ++count;
        return count;
    }

    // Adds two things to the shared fixture: building game objects piece by piece in states the
    // normal path would not produce, and running the two halves of a batch delete by hand. CleanUp
    // must come before Free for the same object, and after Free the reference is dangling.
    class GameObjectCleanupTest : public ObjectOperationsFixture
    {
    protected:
        // The result has no Transform, unlike what MakeObject returns, so a test decides alone
        // which components are present and in what order.
        GameObject& MakeBare(const char* name)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            go->SetName(name);
            Track(go);
            return *go;
        }
        // Puts a new component at the end of the list without refusing a second transform, which
        // is how the tests get duplicates. The game object's list holds the component from then
        // on.
        template<class T>
        T& Append(GameObject& go)
        {
            T* component = CreateObjectFromCode<T>();
            go.AppendComponentNoAttach(component);
            return *component;
        }
        // The first half of a batch delete (what CommitDeleteBatch does on the main thread).
        static void CleanUp(Object& object) { Object::DetachForDeletion(&object); }
        // The second half (what the deletion worker does).
        static void Free(Object& object) { DeleteObjectMemoryOnly(&object); }
    };

    // ---- repair through the consistency check of a loaded game object ----

    TEST_F(GameObjectCleanupTest, TheConsistencyCheckRepairsMissingDuplicateAndMixedTransforms)
    {
        // One broken game object and its expected repair. Building and checking are split because
        // the check needs pointers and IDs that exist only once the object has been built; the
        // returned closure carries them across.
        struct Case
        {
            const char* name;
            // Builds the broken game object; returns the check to run afterwards.
            std::function<std::function<void(GameObject&)>(GameObject&)> build;
            // Messages the repair must log against this game object. An empty list means that it
            // must stay silent, since the capture forbids unexpected messages.
            std::vector<std::string> errors;
        };
        const char* kMissing = "Transform component could not be found on game object. Adding one!";
        const char* kMerged = "GameObject has multiple Transform components! Merged into single one.";

        const std::vector<Case> cases = {
            { "missing",
              [this](GameObject& go) {
                  // The sole component is not a transform, so the repair has to create one and
                  // insert it at index 0, which pushes this component to index 1.
                  OpsComponent* only = &Append<OpsComponent>(go);
                  return std::function<void(GameObject&)>([only](GameObject& g) {
                      ASSERT_EQ(2u, g.GetComponentCount());
                      ASSERT_NE(nullptr, g.GetComponentAtIndex(0));
                      EXPECT_EQ(TypeOf<Transform>(), g.GetComponentAtIndex(0)->GetType());
                      EXPECT_EQ(&g, g.GetComponentAtIndex(0)->GetGameObject());
                      EXPECT_EQ(only, g.GetComponentAtIndex(1));
                  });
              },
              { kMissing } },
            { "duplicate",
              [this](GameObject& go) {
                  // Two transforms of the same kind: the earlier one is kept. The child hangs
                  // below the second, so it has to be moved to the survivor when the second is
                  // destroyed.
                  Transform* first = &Append<Transform>(go);
                  Transform* second = &Append<Transform>(go);
                  Transform* child = &MakeTransform("child");
                  child->SetParent(second, false);
                  // The repair destroys this transform, so the check may keep only its ID; a
                  // captured pointer would dangle. The two survivors are captured as pointers.
                  const InstanceID secondID = second->GetInstanceID();
                  return std::function<void(GameObject&)>([first, child, secondID](GameObject& g) {
                      ASSERT_EQ(1u, g.GetComponentCount());
                      EXPECT_EQ(first, g.GetComponentAtIndex(0));
                      EXPECT_FALSE(IsAlive(secondID));
                      EXPECT_EQ(first, child->GetParent());
                      EXPECT_TRUE(StoreIsConsistent(*first));
                  });
              },
              { kMerged } },
            { "mixed",
              [this](GameObject& go) {
                  // The plain transform comes first but the rect transform survives, so kind
                  // counts before position in the list. Only the plain one was given 4, 5, 6, so
                  // finding these values on the rect transform shows that they were carried over.
                  Transform* plain = &Append<Transform>(go);
                  plain->SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
                  UI::RectTransform* rect = &Append<UI::RectTransform>(go);
                  const InstanceID plainID = plain->GetInstanceID();
                  return std::function<void(GameObject&)>([rect, plainID](GameObject& g) {
                      ASSERT_EQ(1u, g.GetComponentCount());
                      EXPECT_EQ(rect, g.GetComponentAtIndex(0));
                      EXPECT_FALSE(IsAlive(plainID));
                      EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), rect->GetLocalPosition());
                  });
              },
              { kMerged } },
            { "already sound",
              [this](GameObject& go) {
                  // The control case: with a single transform already at index 0, count, order and
                  // objects must come through untouched.
                  Transform* transform = &Append<Transform>(go);
                  OpsComponent* other = &Append<OpsComponent>(go);
                  return std::function<void(GameObject&)>([transform, other](GameObject& g) {
                      ASSERT_EQ(2u, g.GetComponentCount());
                      EXPECT_EQ(transform, g.GetComponentAtIndex(0));
                      EXPECT_EQ(other, g.GetComponentAtIndex(1));
                  });
              },
              {} },
        };

        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GameObject& go = MakeBare(c.name);
            std::function<void(GameObject&)> check = c.build(go);
            // Opened after the build step, so only what the consistency check logs is captured for
            // this case.
            LogCapture log;
            log.ForbidUnexpected();
            // Through the virtual slot, as the loader calls it.
            static_cast<Object&>(go).CheckConsistency();
            // The expectations are stated after the call and matched against what has already been
            // captured, so Verify has to follow this loop.
            for (const std::string& error : c.errors)
                log.Expect(kLogTypeError, error).InstanceID(go.GetInstanceID());
            log.Verify();
            // A failing ASSERT inside the closure returns from the closure only, so the remaining
            // cases still run. SCOPED_TRACE names the case in the failure text.
            check(go);
        }
    }

    TEST_F(GameObjectCleanupTest, EnsureSingleTransformMergesAndReportsWhatItFound)
    {
        GameObject& go = MakeBare("go");
        // The transforms stand at index 1 and 2, behind an ordinary component, so the call has
        // both to merge them and to move the survivor to the front.
        OpsComponent& other = Append<OpsComponent>(go);
        Transform& first = Append<Transform>(go);
        Transform& second = Append<Transform>(go);
        const InstanceID secondID = second.GetInstanceID();

        // False means that something had to be repaired, not that the repair failed: three
        // components become two, with first ahead of other.
        EXPECT_FALSE(go.EnsureSingleTransform());
        ASSERT_EQ(2u, go.GetComponentCount());
        EXPECT_EQ(&first, go.GetComponentAtIndex(0));
        EXPECT_EQ(&other, go.GetComponentAtIndex(1));
        EXPECT_FALSE(IsAlive(secondID));
        // Sound now: nothing left to do.
        EXPECT_TRUE(go.EnsureSingleTransform());
        EXPECT_EQ(2u, go.GetComponentCount());
    }

    TEST_F(GameObjectCleanupTest, ReplaceTransformHandsOverParentChildrenAndStoreSlot)
    {
        Transform& parent = MakeTransform("parent");
        GameObject& go = MakeObject("go", &parent);
        Transform& old = *go.QueryComponent<Transform>();
        // Gives the old transform a parent above and a child below, so both directions of the link
        // have to be rewritten.
        Transform& child = MakeTransform("child", &old);
        old.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        const InstanceID oldID = old.GetInstanceID();
        // Starts without a game object or a parent; the checks below show that it gets both from
        // the transform it replaces.
        UI::RectTransform& replacement = *CreateObjectFromCode<UI::RectTransform>();

        go.ReplaceTransform(replacement);

        // From here on old is a dangling reference, so the test asks by the ID saved before the
        // call.
        EXPECT_FALSE(IsAlive(oldID));
        ASSERT_EQ(1u, go.GetComponentCount());
        EXPECT_EQ(&replacement, go.GetComponentAtIndex(0));
        EXPECT_EQ(&go, replacement.GetGameObject());
        EXPECT_EQ(&parent, replacement.GetParent());
        // Still one child: the replacement took over the old entry instead of being added beside
        // it.
        ASSERT_EQ(1u, parent.GetChildrenCount());
        EXPECT_EQ(&replacement, parent.GetChild(0));
        ASSERT_EQ(1u, replacement.GetChildrenCount());
        EXPECT_EQ(&replacement, child.GetParent());
        // The new transform was never given a position, so these values can only come from the old
        // one.
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), replacement.GetLocalPosition());
        EXPECT_TRUE(StoreIsConsistent(parent));
    }

    // ---- what the main-thread clean-up does before the destructor runs elsewhere ----

    TEST_F(GameObjectCleanupTest, TheMainThreadCleanupTakesTheGameObjectOutOfTheActiveLists)
    {
        GameObject& go = MakeObject("go");
        GameObject& tagged = MakeObject("tagged");
        // Tagging may affect which list holds the object. IsInActiveLists searches them all, so
        // the test does not depend on that.
        tagged.SetTag(5);
        GameObject& stays = MakeObject("stays");
        Transform& transform = *go.QueryComponent<Transform>();
        Transform& taggedTransform = *tagged.QueryComponent<Transform>();
        ASSERT_TRUE(IsInActiveLists(&go));
        ASSERT_TRUE(IsInActiveLists(&tagged));
        // Counted with all three objects listed. With n other entries this is n + 3, and after the
        // clean-up of two it must be n + 1.
        const size_t before = ActiveListLength();

        // Each transform goes before its own game object. The casts give the braced list one
        // element type, which the range loop needs to deduce it.
        for (Object* object : { (Object*)&transform, (Object*)&go, (Object*)&taggedTransform, (Object*)&tagged })
            CleanUp(*object);
        // The destructors have not run yet and the lists already forgot both objects.
        EXPECT_FALSE(IsInActiveLists(&go));
        EXPECT_FALSE(IsInActiveLists(&tagged));
        // The object is cleaned up but not yet freed, so its node can still be read. Null links
        // show that the node itself was reset, not merely bypassed by its neighbours.
        EXPECT_EQ(nullptr, go.GetActiveListNode().next);
        EXPECT_EQ(nullptr, go.GetActiveListNode().previous);
        EXPECT_EQ(before - 2, ActiveListLength());
        EXPECT_TRUE(IsInActiveLists(&stays));

        for (Object* object : { (Object*)&transform, (Object*)&go, (Object*)&taggedTransform, (Object*)&tagged })
            Free(*object);
        // The count must not fall a second time: unlinking is finished before the destructor runs,
        // and the destructor leaves the lists alone.
        EXPECT_EQ(before - 2, ActiveListLength());
    }

    TEST_F(GameObjectCleanupTest, AChildTransformLeavesItsStoreSlotSoTheRootsCleanupNeverMeetsIt)
    {
        GameObject& rootObject = MakeObject("root");
        Transform& root = *rootObject.QueryComponent<Transform>();
        GameObject& childObject = MakeObject("child", &root);
        Transform& child = *childObject.QueryComponent<Transform>();
        GameObject& grandchildObject = MakeObject("grandchild", &child);
        Transform& grandchild = *grandchildObject.QueryComponent<Transform>();
        grandchild.SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));

        // All three transforms share one store. The pointer is kept because child loses its own
        // link to the store during clean-up, and the slot it used has to be inspected afterwards.
        TransformHierarchy* store = root.GetHierarchyInternal();
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(store, child.GetHierarchyInternal());
        ASSERT_EQ(store, grandchild.GetHierarchyInternal());
        // Read now for the same reason: once child is cleaned up it no longer belongs to a
        // hierarchy.
        const uint32_t childSlot = child.GetHierarchyIndexInternal();
        const uint32_t grandchildSlot = grandchild.GetHierarchyIndexInternal();
        // Slot 0 belongs to the root, so the child must have another one for this test to mean
        // anything.
        ASSERT_NE(0u, childSlot);
        ASSERT_EQ(&child, store->transforms[childSlot]);

        // First batch: the child's objects, children before parents. Their memory is freed
        // before the root's batch is cleaned up.
        CleanUp(child);
        CleanUp(childObject);
        // The slot must be empty before the child's memory is freed. Otherwise the later walk from
        // the root would find a pointer to freed memory there.
        EXPECT_EQ(nullptr, store->transforms[childSlot]);
        EXPECT_EQ(nullptr, child.GetHierarchyInternal());
        // Nothing else of the store changed.
        EXPECT_EQ(&root, store->transforms[0]);
        EXPECT_EQ(&grandchild, store->transforms[grandchildSlot]);
        Free(child);
        Free(childObject);
        // What destroying the hierarchy would have done to the surviving grandchild.
        grandchild.SetFatherInternal(nullptr);

        // Second batch: the root. Its clean-up walks the store and releases the grandchild,
        // which survives with its local values.
        CleanUp(root);
        CleanUp(rootObject);
        Free(root);
        Free(rootObject);
        // Without a hierarchy the position has to come from the component itself, hence the
        // serialized getter below. The values set through the store at the start must have been
        // copied back when the grandchild was released.
        EXPECT_EQ(nullptr, grandchild.GetHierarchyInternal());
        EXPECT_EQ(Vector3f(7.0f, 8.0f, 9.0f), grandchild.GetSerializedLocalPosition());
    }

    TEST_F(GameObjectCleanupTest, ASlotReusedByAnotherTransformIsLeftToItsNewOwner)
    {
        Transform& root = MakeTransform("root");
        GameObject& staleObject = MakeObject("stale", &root);
        Transform& stale = *staleObject.QueryComponent<Transform>();
        TransformHierarchy* store = root.GetHierarchyInternal();
        ASSERT_NE(nullptr, store);
        // Remembered to prove below that the new transform really gets the same slot.
        const uint32_t slot = stale.GetHierarchyIndexInternal();
        ASSERT_NE(0u, slot);

        // Detached for destruction: the slot is freed while the transform still names it, and a
        // new child takes it before the stale transform is cleaned up.
        DetachTransformForDestroy(stale);
        Transform& fresh = MakeTransform("fresh", &root);
        ASSERT_EQ(store, fresh.GetHierarchyInternal());
        // This is the premise of the test: if the store handed out a different slot, the stale
        // clean-up could not collide with the new owner and the test would prove nothing.
        ASSERT_EQ(slot, fresh.GetHierarchyIndexInternal());

        // The stale transform still names the slot, so its clean-up has to look at who occupies
        // it. Clearing it unconditionally would cut fresh out of the store.
        CleanUp(stale);
        CleanUp(staleObject);
        Free(stale);
        Free(staleObject);
        EXPECT_EQ(&fresh, store->transforms[slot]);
        EXPECT_TRUE(StoreIsConsistent(root));
    }

    // Batches handed to the deletion worker while the main thread keeps changing the active lists:
    // the worker's destructors must not touch the lists (run under the thread sanitizer).
    TEST_F(GameObjectCleanupTest, BatchDeletedActiveGameObjectsLeaveTheListsOnTheMainThread)
    {
        // Other objects may already be active, so the expected lengths are all relative to this
        // count.
        const size_t baseline = ActiveListLength();
        std::vector<GameObject*> doomed;
        for (int i = 0; i < 64; ++i)
            doomed.push_back(&MakeObject(NumberedName("doomed", i).c_str()));
        GameObject& survivor = MakeObject("survivor");
        // 64 doomed objects plus the survivor.
        ASSERT_EQ(baseline + 65, ActiveListLength());

        // Four rounds of 16 use up the 64 doomed objects. After the commit in round r, at least
        // baseline + 65 - 16 * (r + 1) entries remain, for example baseline + 49 in round 0. It is
        // a lower bound because earlier rounds have also added new objects.
        for (int round = 0; round < 4; ++round)
        {
            DeleteBatch batch;
            // Room for 32 entries: 16 game objects, each with its transform.
            BeginDeleteBatch(batch, 32);
            for (int i = 0; i < 16; ++i)
            {
                // Gives each round its own slice: round 2 with i = 3 picks index 35. No object is
                // put in two batches, which would delete it twice.
                GameObject* go = doomed[(size_t)(round * 16 + i)];
                AddToDeleteBatch(batch, go->QueryComponent<Transform>());
                AddToDeleteBatch(batch, go);
            }
            // The batch's objects may be freed at any moment after this call, so their pointers in
            // doomed must not be used again.
            CommitDeleteBatch(batch);
            // Main-thread list traffic while the worker may be running the destructors: walks,
            // unlinks and relinks, new objects.
            for (int i = 0; i < 200; ++i)
                EXPECT_LE(baseline + 65 - (size_t)(round + 1) * 16, ActiveListLength());
            survivor.SetActive(false);
            survivor.SetActive(true);
            // The round is part of the name, so objects of different rounds can be told apart.
            // They stay alive and add 8 entries a round, 32 in the end.
            for (int i = 0; i < 8; ++i)
                MakeObject(NumberedName("fresh", i, round).c_str());
        }
        // Lets the last destructors finish, so the final checks see the lists after all the
        // deletions.
        WaitForDeleteBatchesCompleted();

        // 65 entries at the start, minus 64 deleted, plus 32 new ones: the survivor and the new
        // objects make 33.
        EXPECT_EQ(baseline + 33, ActiveListLength());
        GameObjectActiveLists* lists = GetActiveGameObjectLists();
        ASSERT_NE(nullptr, lists);
        for (GameObject::ActiveListNode& head : lists->lists)
            for (GameObject::ActiveListNode* node = head.next; node != &head; node = node->next)
            {
                // Reading the ID goes through the owner's memory, so a node left behind by a
                // deleted object would show up here and not only in the count.
                ASSERT_NE(nullptr, node->owner);
                EXPECT_NE(kInstanceIDNone, node->owner->GetInstanceID());
            }
    }
}
