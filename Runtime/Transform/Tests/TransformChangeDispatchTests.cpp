/*
 * Tests how transform changes are marked per system, how the stores holding them are queued, and
 * how collecting takes the marks away again. Most tests follow one path: register systems for some
 * kinds of change, give transforms interest in them, drain old marks with Collect, write to a
 * transform, then compare the names collected. The dispatchers are global and outlive a test, so
 * the fixture remembers its systems and unregisters them at the end, and counts are taken relative
 * to what was already in use. Some tests go below the transform's setters and write the store's
 * mask arrays themselves, to check queueing from several threads and waiting on the store's fence.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // Adds system bookkeeping to SceneFixture. Systems must go through Register, or be pushed to
    // m_Registered by hand, to be released when the test ends.
    class TransformChangeDispatchTest : public SceneFixture
    {
    protected:
        void SetUp() override
        {
            SceneFixture::SetUp();
            // Comes before any test body, since collections and ScheduleJob may hand work to the
            // job system.
            EnsureJobSystemForSceneTests();
        }
        void TearDown() override
        {
            TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
            // Taken by reference because UnregisterSystem overwrites the index with
            // kInvalidSystem. The systems go before the objects, so the base teardown destroys
            // transforms without this test's systems registered.
            for (auto& system : m_Registered)
                dispatch.UnregisterSystem(system);
            SceneFixture::TearDown();
        }
        TransformChangeDispatch::SystemIndex Register(const char* name, uint32_t kinds)
        {
            TransformChangeDispatch::SystemIndex system = GetTransformChangeDispatch().RegisterSystem(name, kinds);
            // A failed registration is stored too, so the list may hold kInvalidSystem, which
            // UnregisterSystem has to accept.
            m_Registered.push_back(system);
            return system;
        }
        static void Interest(Transform& t, TransformChangeDispatch::SystemIndex system, bool interested = true)
        {
            GetTransformChangeDispatch().SetSystemInterested(t.GetTransformAccess(), system, interested);
        }
        // Collecting also consumes: a second call for the same system without a new change returns
        // an empty set. Marks of other systems stay pending.
        static std::set<std::string> Collect(TransformChangeDispatch::SystemIndex system)
        {
            dynamic_array<TransformAccess> changed(kMemTempAlloc);
            const uint32_t count = GetTransformChangeDispatch().GetChangedTransforms(system, changed);
            std::set<std::string> names;
            // An access is only a store and a slot, so the name is looked up through the store's
            // owner array. Names form the set, so transforms reported together need different
            // names, or the count check below fails.
            for (uint32_t i = 0; i < count; ++i)
                names.insert(changed[i].hierarchy->transforms[changed[i].index]->GetName());
            EXPECT_EQ(count, (uint32_t)names.size()) << "a transform was reported twice";
            return names;
        }
        // Answers for the whole store, so any transform of a tree gives the same result. On the
        // way it checks that queueIndex agrees with the list: -1 exactly when the store is absent,
        // otherwise the position at which it is found.
        static bool IsQueued(Transform& t)
        {
            TransformHierarchy* h = t.GetTransformAccess().hierarchy;
            const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch().GetQueuedHierarchies();
            const bool listed = std::find(queue.begin(), queue.end(), h) != queue.end();
            EXPECT_EQ(listed, h->queueIndex != -1);
            if (listed)
            {
                EXPECT_EQ(h, queue[h->queueIndex]);
            }
            return listed;
        }

        std::vector<TransformChangeDispatch::SystemIndex> m_Registered;
    };

    TEST_F(TransformChangeDispatchTest, RegistrationStopsAtTheLimitsWithAnError)
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // Systems registered elsewhere already take some of the 64 bits, so the expected number is
        // what remains: with 1 in use, 63 registrations succeed.
        const int alreadyUsed = __builtin_popcountll(dispatch.GetUsedSystems());
        LogCapture log;
        TransformChangeDispatch::SystemIndex last = 0;
        int registered = 0;
        // The last turn of the loop is the failing one. It logs the first of the two expected
        // errors, and the typed registration below logs the second.
        while ((last = Register("filler", kTransformChangeTranslationMask)) != TransformChangeDispatch::kInvalidSystem)
            ++registered;
        EXPECT_EQ(64 - alreadyUsed, registered);
        EXPECT_EQ(TransformChangeDispatch::kInvalidSystem, dispatch.RegisterSystemForType("typed", TypeOf<SceneInterestComponent>(), 1));
        log.Expect(kLogTypeError, "Only up to 64 systems are supported in TransformChangeDispatch").Times(2);
        // The refused registration must not leave its bit behind in the type's interest mask.
        EXPECT_EQ(0u, dispatch.GetTypeInterest(TypeOf<SceneInterestComponent>()->runtimeTypeIndex));

        TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
        std::vector<TransformHierarchyChangeDispatch::SystemIndex> hierarchySystems;
        const int hierarchyUsed = __builtin_popcount(hierarchy.GetUsedSystems());
        TransformHierarchyChangeDispatch::SystemIndex h;
        while ((h = hierarchy.RegisterSystem("filler", 2, nullptr)) != TransformHierarchyChangeDispatch::kInvalidSystem)
            hierarchySystems.push_back(h);
        log.Expect(kLogTypeError, "TransformHierarchyChangeDispatch only supports up to 31 systems");
        EXPECT_EQ(31 - hierarchyUsed, (int)hierarchySystems.size());
        // By reference, so that the check can see the index being reset by the call.
        for (auto& system : hierarchySystems)
        {
            hierarchy.UnregisterSystem(system);
            EXPECT_EQ(TransformHierarchyChangeDispatch::kInvalidSystem, system);
        }
        // h holds the kInvalidSystem that ended the loop, so this checks that unregistering an
        // invalid index is harmless.
        hierarchy.UnregisterSystem(h);

        // Unregistering frees the index and its kinds.
        TransformChangeDispatch::SystemIndex first = m_Registered.front();
        dispatch.UnregisterSystem(first);
        EXPECT_EQ(TransformChangeDispatch::kInvalidSystem, first);
        // All 64 bits were in use after the loop, so freeing one leaves 63.
        EXPECT_EQ(63, __builtin_popcountll(dispatch.GetUsedSystems()));
    }

    TEST_F(TransformChangeDispatchTest, SystemsMasksFollowTheKinds)
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // Taken before registering, since other systems may already listen to these kinds. The
        // later comparison then needs only the two new bits on top.
        const uint64_t before = dispatch.GetSystemsMask(kTransformChangeParentMask | kTransformChangeSiblingOrderMask);
        const auto parent = Register("parent", kTransformChangeParentMask);
        const auto both = Register("both", kTransformChangeParentMask | kTransformChangeSiblingOrderMask);
        EXPECT_EQ(before | TransformChangeDispatch::SystemBit(parent) | TransformChangeDispatch::SystemBit(both),
                  dispatch.GetSystemsMask(kTransformChangeParentMask | kTransformChangeSiblingOrderMask));
        // Asking for several kinds gives the union of their systems, which is why "parent" appears
        // in the mask above, but it must be absent when only sibling order is asked for.
        EXPECT_EQ(0u, dispatch.GetSystemsMask(kTransformChangeSiblingOrderMask) & TransformChangeDispatch::SystemBit(parent));
        EXPECT_STREQ("both", dispatch.GetSystemName(both));
    }

    TEST_F(TransformChangeDispatchTest, CollectingWithNothingPendingOnlyCompletes)
    {
        const auto system = Register("idle", kTransformChangeTranslationMask);
        struct State
        {
            int batches = 0;
            int completions = 0;
        } state;
        // The callbacks capture nothing and reach the counters through the user pointer. With no
        // change pending the batch callback must stay silent, while the completion callback still
        // runs exactly once.
        GetTransformChangeDispatch().ForEachChangedTransform(
            TransformChangeDispatch::SystemBit(system),
            [](void* user, uint32_t, const TransformAccess*, const uint64_t*, uint32_t) { ++static_cast<State*>(user)->batches; },
            &state, [](void* user) { ++static_cast<State*>(user)->completions; });
        EXPECT_EQ(0, state.batches);
        EXPECT_EQ(1, state.completions);
        dynamic_array<TransformAccess> out(kMemTempAlloc);
        EXPECT_EQ(0u, GetTransformChangeDispatch().GetChangedTransforms(system, out));
        EXPECT_TRUE(out.empty());
    }

    TEST_F(TransformChangeDispatchTest, AParentScaleChangeMarksEachKindWhereItBelongs)
    {
        // One system per kind, so that each Collect shows where that kind alone was marked.
        const auto local = Register("local", kTransformChangeLocalMask);
        const auto translation = Register("translation", kTransformChangeTranslationMask);
        const auto rotation = Register("rotation", kTransformChangeRotationMask);
        const auto scale = Register("scale", kTransformChangeScaleMask);
        Transform& parent = MakeTransform("parent");
        Transform& child = MakeTransform("child", &parent);
        // Never given interest, so its name must not turn up in any result even though it changes
        // along with the parent.
        Transform& ignored = MakeTransform("ignored", &parent);
        for (auto system : {local, translation, rotation, scale})
        {
            Interest(parent, system);
            Interest(child, system);
        }
        // Drains whatever creation and parenting left pending, so the later sets hold only the
        // changes made below.
        for (auto system : {local, translation, rotation, scale})
            Collect(system);

        // The parent's own local values and scale change, but its position and rotation do not.
        // The child keeps its local values, yet its world translation, rotation and scale all
        // count as changed because they depend on the parent.
        parent.SetLocalScale(Vector3f(2, 2, 2));
        EXPECT_TRUE(IsQueued(parent));
        EXPECT_EQ((std::set<std::string>{"parent"}), Collect(local));
        EXPECT_EQ((std::set<std::string>{"child"}), Collect(translation));
        EXPECT_EQ((std::set<std::string>{"child"}), Collect(rotation));
        EXPECT_EQ((std::set<std::string>{"parent", "child"}), Collect(scale));
        // The store leaves the queue only now that all four systems have collected their marks.
        EXPECT_FALSE(IsQueued(parent));
        (void)ignored;

        // Rotating a leaf about its own origin does not move it, so translation stays unmarked.
        child.SetLocalRotation(Quaternionf(0, 1, 0, 0));
        EXPECT_EQ((std::set<std::string>{"child"}), Collect(local));
        EXPECT_EQ((std::set<std::string>{"child"}), Collect(rotation));
        EXPECT_TRUE(Collect(translation).empty());

        // Moving the parent carries the child along, but the rotation of neither is marked.
        parent.SetPosition(Vector3f(1, 2, 3));
        EXPECT_EQ((std::set<std::string>{"parent", "child"}), Collect(translation));
        EXPECT_TRUE(Collect(rotation).empty());

        // The position is the one already set, so only the rotation is new. The parent stays where
        // it is and gets no translation mark, while the child is marked because it swings around
        // the parent.
        parent.SetPositionAndRotation(Vector3f(1, 2, 3), Quaternionf(0, 0, 1, 0));
        EXPECT_EQ((std::set<std::string>{"parent", "child"}), Collect(rotation));
        EXPECT_EQ((std::set<std::string>{"child"}), Collect(translation));

        // Re-parenting marks translation, rotation and scale on the moved subtree.
        Transform& other = MakeTransform("other");
        // The old parent is not part of the moved subtree, so only the child is reported.
        child.SetParent(&other, false);
        EXPECT_EQ((std::set<std::string>{"child"}), Collect(scale));
    }

    TEST_F(TransformChangeDispatchTest, SettingTheSameValueMarksNothing)
    {
        const auto translation = Register("translation", kTransformChangeTranslationMask);
        Transform& t = MakeTransform("t");
        Interest(t, translation);
        t.SetLocalPosition(Vector3f(0, 1, 0));
        Collect(translation);
        // -0.0f compares equal to 0.0f, so this write counts as unchanged even though the bits
        // differ. A bytewise comparison would mark the transform here.
        t.SetLocalPosition(Vector3f(-0.0f, 1, 0));
        EXPECT_FALSE(IsQueued(t));
        // Nothing was marked, so even the upper bound, which may count too many, has to be zero.
        EXPECT_EQ(0u, GetTransformChangeDispatch().CountChangedUpperBound(TransformChangeDispatch::SystemBit(translation)));
        EXPECT_TRUE(Collect(translation).empty());
        // Setting it again after the value changed does mark.
        t.SetLocalPosition(Vector3f(0, 2, 0));
        EXPECT_EQ((std::set<std::string>{"t"}), Collect(translation));
    }

    TEST_F(TransformChangeDispatchTest, AStoreStaysQueuedForTheSystemsNotYetCollected)
    {
        const auto a = Register("a", kTransformChangeTranslationMask);
        const auto b = Register("b", kTransformChangeTranslationMask);
        Transform& t = MakeTransform("t");
        Interest(t, a);
        Interest(t, b);
        t.SetLocalPosition(Vector3f(1, 0, 0));
        EXPECT_EQ((std::set<std::string>{"t"}), Collect(a));
        // Collecting for a clears only the bit of a. The store has to remain listed, or the change
        // would be lost to b.
        EXPECT_TRUE(IsQueued(t));
        EXPECT_TRUE(Collect(a).empty());
        EXPECT_EQ((std::set<std::string>{"t"}), Collect(b));
        EXPECT_FALSE(IsQueued(t));
    }

    TEST_F(TransformChangeDispatchTest, ChangesOnlyForTheHasChangedSystemDoNotListTheStore)
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // The later checks mask with this value, so a zero mask would make them meaningless;
        // ASSERT stops the test at once in that case.
        ASSERT_NE(0u, dispatch.GetHasChangedSystemMask());
        Transform& t = MakeTransform("t");
        Transform& child = MakeTransform("child", &t);
        const TransformAccess access = t.GetTransformAccess();
        // A new transform starts out with interest from the has-changed system alone, without any
        // call to Interest.
        EXPECT_EQ(dispatch.GetHasChangedSystemMask(), access.hierarchy->systemInterested[access.index]);
        t.SetLocalPosition(Vector3f(5, 0, 0));
        EXPECT_FALSE(IsQueued(t));
        // The mark is set, on the child too, although the store is not listed: a has-changed mark
        // by itself is not a reason to queue a store for collection.
        EXPECT_NE(0u, access.hierarchy->systemChanged[child.GetHierarchyIndexInternal()] & dispatch.GetHasChangedSystemMask());
    }

    TEST_F(TransformChangeDispatchTest, InterestFollowsTheComponentTypes)
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // Registered directly on the dispatcher because Register has no type parameter. It is
        // therefore pushed to m_Registered by hand, so that TearDown releases it.
        const auto typed = dispatch.RegisterSystemForType("typed", TypeOf<SceneInterestComponent>(), kTransformChangeTranslationMask);
        m_Registered.push_back(typed);
        EXPECT_NE(0u, dispatch.GetTypeBasedSystems() & TransformChangeDispatch::SystemBit(typed));

        GameObject& go = MakeObject("go");
        Transform& t = go.GetComponent<Transform>();
        EXPECT_FALSE(dispatch.IsSystemInterested(t.GetTransformAccess(), typed));

        SceneInterestComponent& component = AddComponent<SceneInterestComponent>(go);
        MessageData added;
        added.SetPointer(&component, TypeOf<Zolva::Component>());
        // The test sends the add message itself, and the interest is checked after it has been
        // delivered. The component travels as a pointer typed as Zolva::Component.
        go.SendMessageAny(kOnDidAddComponent, added);
        EXPECT_TRUE(dispatch.IsSystemInterested(t.GetTransformAccess(), typed));

        t.SetLocalPosition(Vector3f(1, 1, 1));
        const TransformAccess access = t.GetTransformAccess();
        EXPECT_NE(0u, access.hierarchy->systemChanged[access.index] & TransformChangeDispatch::SystemBit(typed));
        // Removing the component must drop the interest and also the mark still pending from the
        // move above; otherwise a later collection would report a transform that the system no
        // longer follows.
        go.RemoveComponentAtIndex((size_t)go.GetComponentIndex(&component));
        EXPECT_FALSE(dispatch.IsSystemInterested(access, typed));
        EXPECT_EQ(0u, access.hierarchy->systemChanged[access.index] & TransformChangeDispatch::SystemBit(typed));
        // The component no longer belongs to the game object, so DestroyAll, which walks the
        // attached components, would not reach it.
        DestroySingleObject(&component);

        // A store built for a game object that already has the component takes the interest at once.
        GameObject& loaded = MakeUnlinkedObject("loaded");
        AddComponent<SceneInterestComponent>(loaded);
        // No add message is sent on this path. The interest has to come from looking at the
        // components already present when awake builds the store.
        loaded.GetComponent<Transform>().AwakeFromLoad(kAwakeFromLoadFromFile);
        EXPECT_TRUE(dispatch.IsSystemInterested(loaded.GetComponent<Transform>().GetTransformAccess(), typed));
    }

    TEST_F(TransformChangeDispatchTest, BatchesHoldThirtyTwoRecords)
    {
        const auto system = Register("batched", kTransformChangeTranslationMask);
        Transform& root = MakeTransform("root");
        Interest(root, system);
        // Together with the root this makes 200 transforms in one store. The children may share a
        // name because the result is counted by slot, not by name.
        for (int i = 1; i < 200; ++i)
            Interest(MakeTransform("c", &root), system);
        Collect(system);

        // Moving the root marks the whole tree, so this one write yields 200 records.
        root.SetLocalPosition(Vector3f(0, 0, 3));
        struct State
        {
            std::mutex mutex;
            std::vector<uint32_t> sizes;
            std::set<uint32_t> slots;
            uint64_t masks = 0;
        } state;
        GetTransformChangeDispatch().ForEachChangedTransform(
            TransformChangeDispatch::SystemBit(system),
            [](void* user, uint32_t job, const TransformAccess* records, const uint64_t* masks, uint32_t count) {
                State& s = *static_cast<State*>(user);
                // Batches may be delivered from job threads, so the shared state is guarded.
                std::lock_guard<std::mutex> lock(s.mutex);
                s.sizes.push_back(count);
                for (uint32_t i = 0; i < count; ++i)
                {
                    s.slots.insert(records[i].index);
                    s.masks |= masks[i];
                }
            },
            &state, nullptr);
        // 200 records fill six batches of 32, which is 192, and leave 8 for the last. The order is
        // compared too, so the partial batch has to arrive at the end.
        EXPECT_EQ((std::vector<uint32_t>{32, 32, 32, 32, 32, 32, 8}), state.sizes);
        EXPECT_EQ(200u, state.slots.size());
        EXPECT_EQ(TransformChangeDispatch::SystemBit(system), state.masks);
    }

    TEST_F(TransformChangeDispatchTest, CollectionOverManyStoresReportsEachChangeOnceAndEmptiesTheQueue)
    {
        const auto a = Register("a", kTransformChangeTranslationMask);
        const auto b = Register("b", kTransformChangeRotationMask);
        std::vector<Transform*> roots;
        for (int r = 0; r < 40; ++r)
        {
            Transform& root = MakeTransform(NumberedName("r", r).c_str());
            roots.push_back(&root);
            // Roots listen for translation and rotation, children for translation only. That
            // difference is what the masks are checked for further down.
            Interest(root, a);
            Interest(root, b);
            for (int c = 0; c < 3; ++c)
            {
                Transform& child = MakeTransform(NumberedName("r", r, c).c_str(), &root);
                Interest(child, a);
            }
        }
        Collect(a);
        Collect(b);
        for (Transform* root : roots)
            root->SetPositionAndRotation(Vector3f(0, 1, 0), Quaternionf(0, 0, 1, 0));

        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // 40 trees of 1 root and 3 children make 160 transforms. The bound may be higher but never
        // lower, so it is compared with >= and not for equality.
        EXPECT_TRUE(dispatch.CountChangedUpperBound(TransformChangeDispatch::SystemBit(a)) >= 160u);
        dynamic_array<TransformAccess> access(kMemTempAlloc);
        dynamic_array<uint64_t> masks(kMemTempAlloc);
        const uint64_t both = TransformChangeDispatch::SystemBit(a) | TransformChangeDispatch::SystemBit(b);
        // A transform changed for both systems gives one record with both bits, not two records.
        // That keeps the count at 160 instead of 200.
        EXPECT_EQ(160u, dispatch.GetChangedTransformsAndMasks(both, access, masks));
        std::set<std::pair<TransformHierarchy*, uint32_t> > unique;
        int rootsWithBoth = 0;
        for (size_t i = 0; i < access.size(); ++i)
        {
            unique.insert(std::make_pair(access[i].hierarchy, access[i].index));
            if (masks[i] == both)
                ++rootsWithBoth;
        }
        EXPECT_EQ(160u, unique.size());
        // Only the roots are interested in both systems, so exactly 40 records carry the full
        // mask.
        EXPECT_EQ(40, rootsWithBoth);
        for (Transform* root : roots)
            EXPECT_FALSE(IsQueued(*root));
        EXPECT_FALSE(dispatch.AnyTransformChanged(both));
        roots[3]->SetLocalPosition(Vector3f(0, 9, 0));
        // Asking also consumes the marks: the first call reports the change to roots[3], and the
        // same question right after it finds nothing.
        EXPECT_TRUE(dispatch.AnyTransformChanged(both));
        EXPECT_FALSE(dispatch.AnyTransformChanged(both));
    }

    // Write-back jobs (one per hierarchy, as the Animator's are) mark their stores and queue them
    // at the same time: every store must be listed once with its systems, none lost.
    TEST_F(TransformChangeDispatchTest, StoresQueuedFromConcurrentJobsAreEachListedOnce)
    {
        // Each of the 8 threads gets 8 stores of its own, 64 in all, so the threads meet only in
        // the dispatcher's queue.
        const auto system = Register("written", kTransformChangeTranslationMask);
        const uint64_t bit = TransformChangeDispatch::SystemBit(system);
        constexpr int kThreads = 8, kPerThread = 8;
        std::vector<Transform*> roots;
        for (int r = 0; r < kThreads * kPerThread; ++r)
        {
            Transform& root = MakeTransform(NumberedName("w", r).c_str());
            Interest(root, system);
            roots.push_back(&root);
        }
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // Repeated many times because a lost or doubled entry would depend on how the threads
        // happen to interleave.
        for (int round = 0; round < 200; ++round)
        {
            Collect(system);
            // Every round has to start without pending marks, or leftovers could hide a store that
            // was lost.
            ASSERT_EQ(0u, dispatch.GetChangedSystems() & bit);
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    ready.fetch_add(1);
                    // A spinning barrier: no thread goes on until all 8 have arrived, so that
                    // their calls to QueueHierarchy overlap as much as possible.
                    while (ready.load() < kThreads)
                    {
                    }
                    for (int k = 0; k < kPerThread; ++k)
                    {
                        // Thread t handles the roots from t * 8 to t * 8 + 7, so thread 2 takes 16
                        // to 23. No two threads touch the same store, which is why the plain |= on
                        // its masks needs no atomic operation.
                        TransformHierarchy& h = *roots[(size_t)(t * kPerThread + k)]->GetTransformAccess().hierarchy;
                        const uint32_t slot = roots[(size_t)(t * kPerThread + k)]->GetHierarchyIndexInternal();
                        h.systemChanged[slot] |= bit;
                        // The slot's mask and the store's combined mask are both written before
                        // queueing, so a store is never listed without the bits that explain why.
                        h.combinedSystemChanged |= bit;
                        dispatch.QueueHierarchy(h);
                    }
                });
            // Joining makes the threads' writes visible here, and only after it may the queue be
            // read without a lock.
            for (std::thread& thread : threads)
                thread.join();
            ASSERT_EQ(bit, dispatch.GetChangedSystems() & bit) << "round " << round;
            // The size rules out duplicates and foreign entries, and the loop below then shows
            // that each store is present.
            ASSERT_EQ((size_t)(kThreads * kPerThread), dispatch.GetQueuedHierarchies().size()) << "round " << round;
            for (Transform* root : roots)
                ASSERT_TRUE(IsQueued(*root)) << root->GetName() << ", round " << round;
            ASSERT_EQ((size_t)(kThreads * kPerThread), Collect(system).size()) << "round " << round;
        }
    }

    // Input for MarkAfterADelay. The job receives a bare pointer to it, so it has to stay alive
    // and unchanged until the job has finished.
    struct DelayedMark
    {
        TransformHierarchy* hierarchy;
        uint32_t slot;
        uint64_t bits;
        Vector3f position;
    };

    void MarkAfterADelay(void* data)
    {
        DelayedMark& mark = *static_cast<DelayedMark*>(data);
        // The pause makes sure that a reader which does not wait on the fence looks before the
        // mark and the position are written, and so fails the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Writes straight into the store's arrays, without queueing the store, as a job working on
        // the hierarchy does.
        mark.hierarchy->systemChanged[mark.slot] |= mark.bits;
        mark.hierarchy->localTRS[mark.slot].position = TransformVector4::FromVector3(mark.position);
    }

    TEST_F(TransformChangeDispatchTest, JobsThatTouchAStoreAreWaitedFor)
    {
        const auto system = Register("fenced", kTransformChangeTranslationMask);
        Transform& root = MakeTransform("root");
        Transform& child = MakeTransform("child", &root);
        Interest(root, system);
        Interest(child, system);
        Collect(system);

        root.SetLocalPosition(Vector3f(0, 0, 1));
        // Fetched before the job is scheduled, so that getting the access cannot be what waits for
        // it.
        TransformHierarchy* h = root.GetTransformAccess().hierarchy;
        // Only the root is marked; a job marks the child later, under the store's fence.
        h->systemChanged[child.GetHierarchyIndexInternal()] = 0;
        DelayedMark mark = {h, child.GetHierarchyIndexInternal(), TransformChangeDispatch::SystemBit(system), Vector3f(4, 4, 4)};
        ScheduleJob(h->fence, &MarkAfterADelay, &mark);
        // The collection itself must wait for the job (no other call waits first).
        struct Found
        {
            std::mutex mutex;
            std::set<uint32_t> slots;
        } found;
        GetTransformChangeDispatch().ForEachChangedTransform(
            TransformChangeDispatch::SystemBit(system),
            [](void* user, uint32_t, const TransformAccess* records, const uint64_t*, uint32_t count) {
                Found& f = *static_cast<Found*>(user);
                std::lock_guard<std::mutex> lock(f.mutex);
                for (uint32_t i = 0; i < count; ++i)
                    f.slots.insert(records[i].index);
            },
            &found, nullptr);
        // The child's slot can be here only if the collection waited for the job before reading
        // the marks.
        EXPECT_EQ((std::set<uint32_t>{root.GetHierarchyIndexInternal(), child.GetHierarchyIndexInternal()}), found.slots);
        EXPECT_TRUE(h->fence.IsEmpty());

        // The struct may be reused only because the empty fence shows that the first job is done
        // with it.
        mark.position = Vector3f(8, 8, 8);
        ScheduleJob(h->fence, &MarkAfterADelay, &mark);
        // Reading a local value has to wait on the fence too; otherwise the earlier position would
        // come back.
        EXPECT_EQ(Vector3f(8, 8, 8), child.GetLocalPosition());
    }

    TEST_F(TransformChangeDispatchTest, ADestroyedStoreLeavesTheQueueByTakingTheLastEntry)
    {
        const auto system = Register("queue", kTransformChangeTranslationMask);
        Transform& first = MakeTransform("first");
        Transform& second = MakeTransform("second");
        Transform& third = MakeTransform("third");
        Collect(system);
        for (Transform* t : {&first, &second, &third})
        {
            Interest(*t, system);
            t->SetLocalPosition(Vector3f(1, 0, 0));
        }
        // A reference to the dispatcher's own list, so it shows the changes made by the
        // destruction below.
        const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch().GetQueuedHierarchies();
        const size_t size = queue.size();
        // Other stores may be queued as well, so three is only the minimum.
        ASSERT_GE(size, 3u);
        TransformHierarchy* h = first.GetHierarchyInternal();
        const int32_t index = h->queueIndex;
        TransformHierarchy* last = queue.back();
        // With a queue of first, second, third, the last entry moves into the gap: third, second,
        // and third's queueIndex becomes 0. After this call h is only compared, never
        // dereferenced, since its store is gone.
        DestroyHierarchyOfRoot(first);
        EXPECT_EQ(size - 1, queue.size());
        // If the destroyed store was itself the last entry, nothing moves and index lies past the
        // end of the list.
        if (last != h)
        {
            EXPECT_EQ(last, queue[index]);
            EXPECT_EQ(index, last->queueIndex);
        }
        EXPECT_EQ((std::set<std::string>{"second", "third"}), Collect(system));
    }

    TEST_F(TransformChangeDispatchTest, AwakeWithModeZeroPushesTheCopiesAndMarks)
    {
        const auto local = Register("local", kTransformChangeLocalMask);
        Transform& t = MakeTransform("t");
        Interest(t, local);
        Collect(local);
        // Changes only the copies held by the transform. The store keeps its old values until an
        // awake call pushes the copies into it.
        t.SetSerializedLocalValues(Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        // Awake for activation must not push them, so the position still reads as zero and no mark
        // appears.
        t.AwakeFromLoad(kAwakeFromLoadActivation);
        EXPECT_EQ(Vector3f(0, 0, 0), t.GetLocalPosition());
        EXPECT_TRUE(Collect(local).empty());
        t.AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_EQ(Vector3f(9, 9, 9), t.GetLocalPosition());
        EXPECT_EQ((std::set<std::string>{"t"}), Collect(local));
    }

    TEST_F(TransformChangeDispatchTest, AddingAndExcludingSystemsOnLocalWrites)
    {
        const auto translation = Register("translation", kTransformChangeTranslationMask);
        const auto extra = Register("animated", kTransformChangeAnimatedMask);
        Transform& parent = MakeTransform("parent");
        Transform& child = MakeTransform("child", &parent);
        for (auto system : {translation, extra})
        {
            Interest(parent, system);
            Interest(child, system);
            Collect(system);
        }
        // The given systems are marked in addition to those that the write marks anyway, and on
        // the whole subtree. Neither system is skipped, so both collections return parent and
        // child.
        parent.SetLocalPositionAddingSystems(Vector3f(1, 0, 0), TransformChangeDispatch::SystemBit(extra));
        // The store is queued explicitly after such writes, as these setters leave that step to
        // the caller.
        GetTransformChangeDispatch().QueueHierarchy(*parent.GetTransformAccess().hierarchy);
        EXPECT_EQ((std::set<std::string>{"parent", "child"}), Collect(extra));
        EXPECT_EQ((std::set<std::string>{"parent", "child"}), Collect(translation));

        // The value changes, but the translation system is left out of the marking, so its
        // collection stays empty even after the store is queued.
        parent.SetLocalPositionExcludingSystems(Vector3f(2, 0, 0), TransformChangeDispatch::SystemBit(translation));
        GetTransformChangeDispatch().QueueHierarchy(*parent.GetTransformAccess().hierarchy);
        EXPECT_TRUE(Collect(translation).empty());

        // Scaling and rotating the parent leaves its own position alone and moves only the child,
        // so the translation system sees just the child, while the added system sees both.
        parent.SetLocalScaleAddingSystems(Vector3f(3, 3, 3), TransformChangeDispatch::SystemBit(extra));
        parent.SetLocalRotationAddingSystems(Quaternionf(1, 0, 0, 0), TransformChangeDispatch::SystemBit(extra));
        GetTransformChangeDispatch().QueueHierarchy(*parent.GetTransformAccess().hierarchy);
        EXPECT_EQ((std::set<std::string>{"parent", "child"}), Collect(extra));
        EXPECT_EQ((std::set<std::string>{"child"}), Collect(translation));
    }

    TEST_F(TransformChangeDispatchTest, AccessArraysFollowMovesAndDestruction)
    {
        Transform& root = MakeTransform("root");
        Transform& a = MakeTransform("a", &root);
        Transform& elsewhere = MakeTransform("elsewhere");
        TransformAccessArray array;
        array.Add(a);
        array.Add(root);
        // Adding may itself count as a change, so the flag is reset before the move that is to be
        // detected.
        array.ClearChanged();
        EXPECT_EQ(a.GetTransformAccess(), array.Get(0));

        // The move puts a into another tree's store, so its access gets a new hierarchy and slot.
        // The array has to follow without being told, and root's entry must still be right.
        ASSERT_TRUE(a.SetParent(&elsewhere));
        EXPECT_TRUE(array.HasChanged());
        EXPECT_EQ(a.GetTransformAccess(), array.Get(0));
        EXPECT_EQ(root.GetTransformAccess(), array.Get(1));

        array.ClearChanged();
        DetachTransformForDestroy(a);
        EXPECT_TRUE(array.HasChanged());
        // A detached transform leaves a null access behind instead of being removed, so later
        // entries keep their positions: root is still entry 1.
        EXPECT_EQ(TransformAccess::Null(), array.Get(0));
        EXPECT_EQ(root.GetTransformAccess(), array.Get(1));
        // The fixture still owns a, and its DestroyAll will pass it to DetachTransformForDestroy
        // once more. Clearing the father and the store leaves it with no tree to be taken out of.
        a.SetFatherInternal(nullptr);
        a.SetHierarchyInternal(nullptr, 0);
    }
}
