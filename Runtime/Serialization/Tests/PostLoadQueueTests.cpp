// The post-load queue: the queue of each class, the run orders, and what the callbacks may do.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Serialization/Tests/PersistentTestClasses.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
    // Tests create objects through Make, which notes their ids, and TearDown destroys whatever is
    // left of them. Objects created in another way must be destroyed by the test itself.
    class PostLoadQueueTest : public ::testing::Test
    {
    protected:
        void SetUp() override { PersistentTestAsset::ResetHooks(); }
        void TearDown() override
        {
            // The hooks go first, so no test lambda can run while the objects are being destroyed.
            // The two functions set below are cleared too, because they would otherwise stay
            // installed for the next test.
            PersistentTestAsset::ResetHooks();
            SetBehaviourExecutionOrderFunction(nullptr);
            SetScriptingThreadContextFunctions(nullptr, nullptr);
            // By id: a test may have destroyed some of them already.
            for (InstanceID id : m_IDs)
                DestroySingleObject(Object::IDToPointer(id));
        }

        template<class T>
        T* Make()
        {
            T* object = CreateObjectFromCode<T>();
            // The id is kept rather than the pointer, which would dangle once a test destroys the
            // object.
            m_IDs.push_back(object->GetInstanceID());
            return object;
        }

        std::vector<InstanceID> m_IDs;
    };

    // At namespace scope because the lambdas handed to the setters capture nothing and can reach
    // only globals. The context is thread_local, so each thread has its own value.
    std::map<InstanceID, int> g_Orders;
    thread_local void* t_Context = nullptr;
}

TEST_F(PostLoadQueueTest, EachClassGoesToItsQueue)
{
    struct Case
    {
        const RTTI* type;
        int queue;
    };
    // Several rows pair a class with a more specific one, such as Transform with RectTransform in
    // queue 2 or Behaviour with PersistentTestComponent in 14. Others show a class with a queue of
    // its own, such as MonoBehaviour in 17. Queue 7 is shared by classes as different as Mesh,
    // MonoScript and the test asset.
    const Case cases[] = {
        { TypeOf<Transform>(), 2 },
        { TypeOf<UI::RectTransform>(), 2 },
        { TypeOf<MonoBehaviour>(), 17 },
        { TypeOf<GameObject>(), 1 },
        { TypeOf<Animator>(), 15 },
        { TypeOf<Collider2D>(), 13 },
        { TypeOf<PolygonCollider2D>(), 13 },
        { TypeOf<UI::Canvas>(), 8 },
        { TypeOf<Camera>(), 14 },
        { TypeOf<Behaviour>(), 14 },
        { TypeOf<PersistentTestComponent>(), 14 },
        { TypeOf<TagManager>(), 0 },
        { TypeOf<PlayerSettings>(), 0 },
        { TypeOf<PersistentTestManager>(), 0 },
        { TypeOf<Material>(), 5 },
        { TypeOf<Shader>(), 4 },
        { TypeOf<Texture2D>(), 3 },
        { TypeOf<Cubemap>(), 3 },
        { TypeOf<Mesh>(), 7 },
        { TypeOf<MonoScript>(), 7 },
        { TypeOf<PersistentTestAsset>(), 7 },
    };
    // The lookup needs only the type, so no object of these classes is created. The class name in
    // the message tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(PostLoadQueue::GetPostLoadQueueIndex(*c.type), c.queue) << c.type->className;
}

TEST_F(PostLoadQueueTest, AwakeAllRunsQueueAfterQueueInInsertionOrder)
{
    PersistentTestAsset* assetA = Make<PersistentTestAsset>();
    PersistentTestComponent* component = Make<PersistentTestComponent>();
    PersistentTestAsset* assetB = Make<PersistentTestAsset>();
    PersistentTestManager* manager = Make<PersistentTestManager>();

    PostLoadQueue queue(kMemTempAlloc);
    // The insertion order differs both from the creation order and from the queue order, so
    // neither can pass for the expected result. The manager is added last but runs first (queue
    // 0), then assetB and assetA (queue 7) as they were added, then the component (queue 14).
    queue.Add(assetB);
    queue.Add(component);
    queue.Add(assetA);
    queue.Add(manager);
    EXPECT_EQ(queue.GetQueue(7).size(), 2u);
    EXPECT_EQ(queue.GetQueue(14).size(), 1u);
    EXPECT_EQ(queue.GetQueue(0).size(), 1u);
    queue.AwakeAll(kAwakeFromLoadAfterClone);
    EXPECT_EQ(PersistentTestAsset::AwakeLog(),
              std::vector<InstanceID>({ manager->GetInstanceID(), assetB->GetInstanceID(), assetA->GetInstanceID(), component->GetInstanceID() }));
    // The mode given to AwakeAll reaches the object unchanged, and each object gets one callback.
    EXPECT_EQ(assetA->m_LastAwakeMode, kAwakeFromLoadAfterClone);
    EXPECT_EQ(assetA->m_AwakeCount, 1);
}

TEST_F(PostLoadQueueTest, AwakeAllSortedByIDOrdersEachQueueByInstanceID)
{
    PersistentTestAsset* older = Make<PersistentTestAsset>();
    PersistentTestAsset* newer = Make<PersistentTestAsset>();
    PersistentTestManager* manager = Make<PersistentTestManager>();
    // Run-time ids go down: the newer object has the smaller id.
    ASSERT_LT(newer->GetInstanceID(), older->GetInstanceID());
    PostLoadQueue queue(kMemTempAlloc);
    // Added with the larger id first, so plain insertion order would give the opposite result. The
    // manager still runs before both, since sorting happens inside each queue and not across
    // queues.
    queue.Add(older);
    queue.Add(newer);
    queue.Add(manager);
    queue.AwakeAllSortedByID();
    EXPECT_EQ(PersistentTestAsset::AwakeLog(),
              std::vector<InstanceID>({ manager->GetInstanceID(), newer->GetInstanceID(), older->GetInstanceID() }));
    // AwakeAllSortedByID takes no mode; its callbacks get the from-file mode.
    EXPECT_EQ(older->m_LastAwakeMode, kAwakeFromLoadFromFile);
}

TEST_F(PostLoadQueueTest, ObjectsReadFromFilesAreCheckedBeforeTheirCallback)
{
    struct Case
    {
        AwakeFromLoadMode mode;
        int checks;
    };
    // Only the from-file mode expects a consistency check; the other two go straight to the
    // callback.
    const Case cases[] = { { kAwakeFromLoadFromFile, 1 }, { kAwakeFromLoadAfterClone, 0 }, { kAwakeFromLoadActivation, 0 } };
    for (const Case& c : cases)
    {
        // New objects for each mode, so the counters start from zero every time.
        PersistentTestAsset* queued = Make<PersistentTestAsset>();
        PostLoadQueue queue(kMemTempAlloc);
        queue.Add(queued);
        queue.AwakeAll(c.mode);
        EXPECT_EQ(queued->m_CheckCount, c.checks) << c.mode;
        EXPECT_EQ(queued->m_AwakeCount, 1) << c.mode;

        PersistentTestAsset* single = Make<PersistentTestAsset>();
        // The path for a single object has to follow the same rule as the queue.
        PostLoadQueue::AwakeSingleObject(single, c.mode);
        EXPECT_EQ(single->m_CheckCount, c.checks) << c.mode;
        // Without a check the recorded count stays at its initial -1, so it is compared only for
        // the mode that checks.
        if (c.checks != 0)
        {
            // The repair runs before the callback sees the object.
            EXPECT_EQ(queued->m_AwakeCountWhenChecked, 0);
            EXPECT_EQ(single->m_AwakeCountWhenChecked, 0);
        }
    }
}

TEST_F(PostLoadQueueTest, ScriptQueueFollowsExecutionOrderThenLargerIDFirst)
{
    std::vector<MonoBehaviour*> behaviours;
    for (int i = 0; i < 4; ++i)
        behaviours.push_back(Make<MonoBehaviour>());
    g_Orders.clear();
    // The orders 5, -10, 0 and 0 for behaviours 0 to 3 should give the run order 1, 2, 3, 0. The
    // two equal orders make the tie-break visible.
    g_Orders[behaviours[0]->GetInstanceID()] = 5;
    g_Orders[behaviours[1]->GetInstanceID()] = -10;
    g_Orders[behaviours[2]->GetInstanceID()] = 0;
    g_Orders[behaviours[3]->GetInstanceID()] = 0;
    SetBehaviourExecutionOrderFunction([](Object& behaviour) { return g_Orders[behaviour.GetInstanceID()]; });

    PostLoadQueue queue(kMemTempAlloc);
    for (MonoBehaviour* behaviour : behaviours)
        queue.Add(behaviour);
    queue.AwakeAll(kAwakeFromLoadActivation);
    // The items are still in the queue after the run, in the order they were run, so the sort can
    // be read from the queue itself.
    const dynamic_array<PostLoadItem>& scripts = queue.GetQueue(17);
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].object, behaviours[1]);        // -10
    // Order 0 twice: the larger instance id first (the earlier-made object, ids go down).
    EXPECT_EQ(scripts[1].object, behaviours[2]);
    EXPECT_EQ(scripts[2].object, behaviours[3]);
    EXPECT_EQ(scripts[3].object, behaviours[0]);        // 5

    // Sorted by id, the execution order plays no part.
    PostLoadQueue byID(kMemTempAlloc);
    for (MonoBehaviour* behaviour : behaviours)
        byID.Add(behaviour);
    byID.AwakeAllSortedByID();
    const dynamic_array<PostLoadItem>& sorted = byID.GetQueue(17);
    // Compares neighbours, starting at 1 so that index i - 1 exists. Ids ascend here, so the two
    // behaviours of order 0 come out the other way round than above.
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(sorted[i - 1].instanceID, sorted[i].instanceID);
}

TEST_F(PostLoadQueueTest, ObjectDestroyedByAnEarlierCallbackIsSkipped)
{
    PersistentTestAsset* first = Make<PersistentTestAsset>();
    PersistentTestAsset* victim = Make<PersistentTestAsset>();
    PersistentTestAsset* last = Make<PersistentTestAsset>();
    // Taken now, because the victim's pointer may not be used once the hook has destroyed it.
    InstanceID victimID = victim->GetInstanceID();
    // All three objects share queue 7 and run in insertion order, so the victim is destroyed while
    // its own item is still waiting in the queue.
    PersistentTestAsset::s_DuringAwake = [victim, first](PersistentTestAsset& self) {
        if (&self == first)
            DestroySingleObject(victim);
    };
    PostLoadQueue queue(kMemTempAlloc);
    queue.Add(first);
    queue.Add(victim);
    queue.Add(last);
    queue.AwakeAll(kAwakeFromLoadFromFile);
    // The log has no entry for the victim, and the object after it still gets its callback.
    EXPECT_EQ(PersistentTestAsset::AwakeLog(), std::vector<InstanceID>({ first->GetInstanceID(), last->GetInstanceID() }));
    EXPECT_EQ(Object::IDToPointer(victimID), nullptr);
}

TEST_F(PostLoadQueueTest, ScriptingContextIsClearedDuringCallbacksAndRestored)
{
    SetScriptingThreadContextFunctions([]() { return t_Context; }, [](void* value) { t_Context = value; });
    // Only the address of marker matters: a non-null value that shows whether the context was
    // cleared and put back.
    int marker = 0;
    t_Context = &marker;
    std::vector<void*> seen;
    // Records the context as the callback sees it, once for the queue and once for the
    // single-object call.
    PersistentTestAsset::s_DuringAwake = [&seen](PersistentTestAsset&) { seen.push_back(t_Context); };
    PersistentTestAsset* asset = Make<PersistentTestAsset>();
    PostLoadQueue queue(kMemTempAlloc);
    queue.Add(asset);
    queue.AwakeAll(kAwakeFromLoadActivation);
    PostLoadQueue::AwakeSingleObject(asset, kAwakeFromLoadFromFile);
    // ASSERT, because the next lines index into seen.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], nullptr);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_EQ(t_Context, &marker);
    // The fixture does not reset this variable, and it would keep pointing at a local of this
    // test.
    t_Context = nullptr;
}

TEST_F(PostLoadQueueTest, GameObjectQueueRestoresTheCreationModeAfterwards)
{
    GameObject* gameObject = Make<GameObject>();
    // Sets a mode that can be recognized after the run and keeps the earlier one, so that it can
    // be put back at the end of the test.
    int previous = SetObjectCreationMode(1);
    PostLoadQueue queue(kMemTempAlloc);
    queue.Add(gameObject);
    EXPECT_EQ(queue.GetQueue(1).size(), 1u);
    queue.AwakeAllSortedByID();
    EXPECT_EQ(GetObjectCreationMode(), 1);
    // Restored before the object is destroyed, so the changed mode does not leak into later tests.
    SetObjectCreationMode(previous);
    // The consistency check gave it a Transform, which goes with it.
    DestroyObjectHighLevel(gameObject, true);
}

TEST_F(PostLoadQueueTest, RegisterAllInIDMapMakesObjectsFindable)
{
    const InstanceID ids[2] = { 990002, 990004 };
    PostLoadQueue queue(kMemTempAlloc);
    std::vector<Object*> created;
    for (InstanceID id : ids)
    {
        // An object created with the non-main-thread flag is not entered in the id map, so the
        // lookup below still gives null. It becomes findable only through RegisterAllInIDMap.
        Object* object = Object::CreateObjectOfType(TypeOf<PersistentTestAsset>(), TypeOf<PersistentTestAsset>(), id, kMemBaseObject,
                                                    kCreateObjectFromNonMainThread);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        queue.Add(object);
        created.push_back(object);
    }
    queue.RegisterAllInIDMap();
    for (size_t i = 0; i < created.size(); ++i)
    {
        EXPECT_EQ(Object::IDToPointer(ids[i]), created[i]);
        // These objects were not created through Make, so TearDown does not know them.
        DestroySingleObject(created[i]);
    }
}

// Objects whose ids other objects hold are refused when the queue registers them: they leave the
// queue (no callback reaches them) and are freed, and the holders stay findable.
TEST_F(PostLoadQueueTest, RefusedRegistrationsLeaveTheQueueAndAreFreed)
{
    const InstanceID ids[3] = { 990012, 990014, 990016 };
    std::vector<Object*> holders;
    // The holders take the first and the last id and are registered at once, leaving only the
    // middle id free. Of the three objects queued below, two are therefore refused and one is
    // accepted.
    for (InstanceID id : {ids[0], ids[2]})
        holders.push_back(Object::CreateObjectOfType(TypeOf<PersistentTestAsset>(), TypeOf<PersistentTestAsset>(), id, kMemBaseObject,
                                                     kCreateObjectDefault));
    PostLoadQueue queue(kMemTempAlloc);
    Object* accepted = nullptr;
    for (InstanceID id : ids)
    {
        Object* object = Object::CreateObjectOfType(TypeOf<PersistentTestAsset>(), TypeOf<PersistentTestAsset>(), id, kMemBaseObject,
                                                    kCreateObjectFromNonMainThread);
        ASSERT_NE(object, nullptr);
        queue.Add(object);
        // Only the accepted object's pointer is kept, since the refused ones are freed during
        // registration and must not be used afterwards.
        if (id == ids[1])
            accepted = object;
    }
    {
        // The capture lives in its own block, so it covers only the registration and its two
        // expected errors.
        LogCapture log;
        EXPECT_EQ(2u, queue.RegisterAllInIDMap());
        EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("is already registered to another object")));
    }
    ASSERT_EQ(1u, queue.GetItemCount());
    // The accepted object was second in the queue and is now at index 0, so the refused items were
    // removed and left no gaps.
    EXPECT_EQ(accepted, queue.GetQueue(PostLoadQueue::GetPostLoadQueueIndex(*TypeOf<PersistentTestAsset>()))[0].object);
    queue.AwakeAllSortedByID();
    EXPECT_EQ(1, static_cast<PersistentTestAsset*>(accepted)->m_AwakeCount);
    EXPECT_EQ(holders[0], Object::IDToPointer(ids[0]));
    EXPECT_EQ(holders[1], Object::IDToPointer(ids[2]));
    // The holder shares its id with a refused object, so a zero count shows that the callback was
    // not sent to it by mistake.
    EXPECT_EQ(0, static_cast<PersistentTestAsset*>(holders[0])->m_AwakeCount);
    // The refused objects are already gone; only the accepted one and the two holders are left to
    // destroy.
    DestroySingleObject(accepted);
    for (Object* holder : holders)
        DestroySingleObject(holder);
}

TEST_F(PostLoadQueueTest, ReserveLeavesQueueZeroToGrowByItself)
{
    PostLoadQueue queue(kMemTempAlloc);
    queue.Reserve(32);
    // Queue 0 is the exception to Reserve: its capacity stays at zero while the other queues get
    // room for at least 32 items.
    EXPECT_EQ(queue.GetQueue(0).capacity(), 0u);
    for (int q = 1; q < PostLoadQueue::kQueueCount; ++q)
        EXPECT_GE(queue.GetQueue(q).capacity(), 32u) << q;
    std::vector<PersistentTestManager*> managers;
    // Forty managers are more than the 32 reserved, and all go to queue 0, which has to grow from
    // nothing without losing an item.
    for (int i = 0; i < 40; ++i)
        queue.Add(Make<PersistentTestManager>());
    EXPECT_EQ(queue.GetQueue(0).size(), 40u);
    EXPECT_EQ(queue.GetItemCount(), 40u);
    // An empty queue runs nothing.
    PostLoadQueue empty(kMemTempAlloc);
    // The log must stay empty after both calls. The filled queue above is never run, so its
    // managers add nothing to the log either.
    empty.AwakeAll(kAwakeFromLoadFromFile);
    empty.AwakeAllSortedByID();
    EXPECT_TRUE(PersistentTestAsset::AwakeLog().empty());
}
