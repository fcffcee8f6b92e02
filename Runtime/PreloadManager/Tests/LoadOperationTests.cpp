/*
 * Exercises the path an object takes from a stored file to the main thread: ids are queued on a
 * load operation, a background run reads them into the persistent manager's pending set, and
 * integration steps turn them into live objects. The hand-over queue between the two sides is
 * tested alone first, then the byte layout of the preload data. The fixture writes three real
 * objects to a temporary file and keeps only their ids, so a live object under one of them must
 * have come from that file. Most load tests call the background and integration parts directly;
 * the resource test goes through the shared preload manager instead.
 */
#include "Runtime/PreloadManager/HandOverQueue.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/PreloadManager/PreloadData.h"

#include "Runtime/AssetBundles/Tests/AssetBundleTestSupport.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(HandOverQueue, GrowsBlockByBlockAndReusesADrainedBlock)
{
    // The first block has 4 slots and the limit is 28, which is exactly 4 + 8 + 16, so the third
    // block fills the queue to its limit.
    HandOverQueue<int> queue(kMemTempAlloc, 4, 28);
    // A consumer that keeps up: one block of 4 slots serves any number of values.
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(queue.Push(i));
        ASSERT_NE(nullptr, queue.Peek());
        EXPECT_EQ(i, *queue.Peek());
        queue.Pop();
    }
    // Each value was popped before the next push, so the total never grew past the first block
    // after 100 values.
    EXPECT_EQ(4u, queue.GetTotalSlots());
    EXPECT_EQ(nullptr, queue.Peek());

    // A consumer that falls behind: blocks of 4, 8 and 16 slots, then the limit (28) is reached
    // and the value is dropped.
    for (int i = 0; i < 28; ++i)
        ASSERT_TRUE(queue.Push(i)) << i;
    EXPECT_EQ(28u, queue.GetTotalSlots());
    // The limit counts slots, not bytes. A push that would need a fourth block returns false and
    // leaves the 28 queued values as they were, which the loop below confirms.
    EXPECT_FALSE(queue.Push(99));
    for (int i = 0; i < 28; ++i)
    {
        ASSERT_NE(nullptr, queue.Peek());
        EXPECT_EQ(i, *queue.Peek());
        queue.Pop();
    }
    // Drained blocks were freed as the consumer moved on; the last one stays.
    EXPECT_TRUE(queue.IsEmpty());
    // Of the 28 slots, the blocks of 4 and 8 are gone and the block of 16 remains. That brings the
    // total below the limit, so pushing works again.
    EXPECT_EQ(16u, queue.GetTotalSlots());
    EXPECT_TRUE(queue.Push(5));
}

TEST(HandOverQueue, OneProducerThreadAndOneConsumerKeepOrderWithoutLocks)
{
    // The three fields are derived from one counter, so a slot that became visible before it was
    // fully written would show up as a mismatch, for example a = 7 with b other than 21.
    struct Entry
    {
        std::uint64_t a;
        std::uint64_t b;
        int c;
    };
    // The small first block makes the producer add further blocks whenever the consumer lags, so
    // block changes are exercised while both threads run.
    HandOverQueue<Entry> queue(kMemDefault, 16);
    const int kCount = 200000;
    std::thread producer([&]() {
        for (int i = 0; i < kCount; ++i)
            queue.Push(Entry { (std::uint64_t)i, (std::uint64_t)i * 3, i });
    });
    // The deadline turns a lost value into a failed count at the end instead of an endless loop,
    // because the consumer would otherwise wait forever for an entry that never shows up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int next = 0;
    while (next < kCount && std::chrono::steady_clock::now() < deadline)
    {
        const Entry* entry = queue.Peek();
        if (entry == nullptr)
        {
            // Null means only that nothing is visible yet, not that the producer has finished; the
            // end is recognised by the count alone.
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ((std::uint64_t)next, entry->a);
        ASSERT_EQ((std::uint64_t)next * 3, entry->b);
        ASSERT_EQ(next, entry->c);
        queue.Pop();
        ++next;
    }
    producer.join();
    EXPECT_EQ(kCount, next);
}

// Pins the binary form byte by byte, then reads it back and checks the type tree, so that writing,
// reading and describing the type cannot drift apart unnoticed.
TEST(PreloadData, StoredLayout)
{
    AssetBundleTests::ObjectHandle<PreloadData> data;
    data->SetName("p");
    data->m_Assets.resize_initialized(1, PPtr<Object>());
    data->m_Dependencies.push_back("ab");
    data->m_ExplicitDataLayout = true;
    const std::vector<uint8_t> bytes = SerializationTests::Write(*data.object);
    // Strings and arrays start with a four-byte little-endian count, and strings are padded to a
    // multiple of four: "ab" takes 4 + 2 + 2 bytes. The whole object is 8 + 16 + 12 + 1 = 37
    // bytes.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 'p', 0, 0, 0,                                   // m_Name
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // one asset: file 0, path 0
        1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0,                     // one dependency
        1 };                                                        // the flag, not aligned
    EXPECT_EQ(expected, bytes);

    AssetBundleTests::ObjectHandle<PreloadData> copy;
    SerializationTests::ReadBinary(*copy.object, bytes);
    ASSERT_EQ(1u, copy->m_Dependencies.size());
    EXPECT_EQ("ab", std::string(copy->m_Dependencies[0].c_str()));
    EXPECT_TRUE(copy->m_ExplicitDataLayout);
    EXPECT_EQ(1u, copy->m_Assets.size());

    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(*data.object, "PreloadData");
    ASSERT_FALSE(tree->Root().FindByPath("m_Assets.Array.data").IsNull());
    ASSERT_FALSE(tree->Root().FindByPath("m_ExplicitDataLayout").IsNull());
    EXPECT_STREQ("bool", tree->Root().FindByPath("m_ExplicitDataLayout").Type());
}

namespace
{
    // A stored file with a mesh (path 5), a script (9) and a material (2), registered with a fresh
    // persistent manager.
    class LoadOperationTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AssetBundleTests::EnsureObjectLayer();
            // An earlier test may already have set up the persistent manager, in which case it is
            // shared and its ids continue from there.
            m_HadManager = GetPersistentManagerPtr() != nullptr;
            if (!m_HadManager)
                InitPathNamePersistentManager();
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            mesh->SetName("Uploading");
            MonoScript* script = CreateObjectFromCode<MonoScript>();
            Material* material = CreateObjectFromCode<Material>();
            // The path ids are added as 5, 9, 2, deliberately out of order, so that a result in
            // file order (2, 5, 9) can be told from one in insertion order.
            ContentBuilder::ObjectFileBuilder builder;
            builder.AddObject(mesh, 5);
            builder.AddObject(script, 9);
            builder.AddObject(material, 2);
            std::string error;
            m_Path = m_Folder / "objects.assets";
            ASSERT_TRUE(builder.WriteToFile(m_Path, &error)) << error;
            // The originals have to go once the file is written; otherwise a test could find them
            // alive and mistake them for objects it had loaded.
            DestroySingleObject(mesh);
            DestroySingleObject(script);
            DestroySingleObject(material);
            PersistentManager& manager = GetPersistentManager();
            // Objects that earlier tests left alive may hold ids a new manager hands out again, not
            // always next to each other: skip until a long run of ids names nothing, so the ids
            // below name nothing yet.
            for (std::int64_t skip = 1, freeRun = 0; skip < 100000 && freeRun < 64; ++skip)
            {
                // Each round asks for ids on both sides of zero, and one taken id restarts the
                // count: 64 free rounds in a row are needed before the loop stops early.
                const bool taken = Object::IDToPointer(manager.GetInstanceIDFromPathAndPathID("skipped ids", skip)) != nullptr ||
                                   Object::IDToPointer(manager.GetInstanceIDFromPathAndPathID("skipped ids", -skip)) != nullptr;
                freeRun = taken ? 0 : freeRun + 1;
            }
            // These calls only tie an id to a place in the file. Nothing is read yet, so each test
            // decides what gets loaded.
            m_Mesh = manager.GetInstanceIDFromPathAndPathID(m_Path.c_str(), 5);
            m_Script = manager.GetInstanceIDFromPathAndPathID(m_Path.c_str(), 9);
            m_Material = manager.GetInstanceIDFromPathAndPathID(m_Path.c_str(), 2);
        }
        void TearDown() override
        {
            // The upload services are global. Putting back a default-constructed set keeps the
            // callbacks of one test from holding up loads in the next.
            SetLoadUploadServices(LoadUploadServices());
            for (InstanceID id : { m_Mesh, m_Script, m_Material })
                DestroySingleObject(Object::IDToPointer(id));
            GetPersistentManager().UnloadFile(m_Path.c_str(), true);
        }

        TemporaryFolder m_Folder;
        std::string m_Path;
        bool m_HadManager = false;
        InstanceID m_Mesh = 0, m_Script = 0, m_Material = 0;
    };

    // The object the id names is the one read from the test's file (ids of objects other tests
    // left behind may repeat).
    bool IsIntegrated(InstanceID id, const char* name)
    {
        Object* object = Object::IDToPointer(id);
        // Only the mesh was given a name in the setup, so callers pass an empty name for the
        // material and the script.
        return object != nullptr && object->IsPersistent() && std::string(object->GetName()) == name;
    }

    std::atomic<bool> gUploadDone { false };
    // Reports an upload for the mesh alone. The command and fence are arbitrary tokens, and the
    // completion callback accepts only the same pair, which shows that they are carried through
    // unchanged.
    bool PendingUploadOfUploadingMesh(Object& object, std::uint64_t& command, std::uint64_t& fence)
    {
        if (std::string(object.GetName()) != "Uploading")
            return false;
        command = 77;
        fence = 3;
        return true;
    }
    bool IsUploadDone(std::uint64_t command, std::uint64_t fence) { return command == 77 && fence == 3 && gUploadDone.load(); }
}

// The thread is joined before any integration, so the state between the two halves can be
// inspected without a race.
TEST_F(LoadOperationTest, ReadsOnOneThreadAndIntegratesOnAnother)
{
    LoadOperation* op = ZOLVA_NEW(LoadOperation, kMemDefault)(kMemDefault);
    // The script's id is left out on purpose; the check further down that it has no pending object
    // shows that only requested ids are read.
    op->GetInstanceIDs().push_back(m_Material);
    op->GetInstanceIDs().push_back(m_Mesh);
    std::thread preload([op]() { op->RunOnPreloadThread(); });
    preload.join();
    EXPECT_FLOAT_EQ(1.0f, op->GetProgress());
    EXPECT_TRUE(op->GetInstanceIDs().empty());
    // Read, not yet integrated: waiting in the persistent manager.
    EXPECT_NE(nullptr, GetPersistentManager().FindCompletedPendingObject(m_Mesh));
    EXPECT_NE(nullptr, GetPersistentManager().FindCompletedPendingObject(m_Material));
    EXPECT_TRUE(op->IntegrateWithinBudget(1000));
    EXPECT_EQ(nullptr, GetPersistentManager().FindCompletedPendingObject(m_Mesh));
    EXPECT_TRUE(IsIntegrated(m_Mesh, "Uploading"));
    EXPECT_TRUE(IsIntegrated(m_Material, ""));
    EXPECT_EQ(nullptr, GetPersistentManager().FindCompletedPendingObject(m_Script));
    op->FinishOnMainThread();
    op->Release();

    // Nothing to load: progress 1 and done at the first integration step.
    LoadOperation* empty = ZOLVA_NEW(LoadOperation, kMemDefault)(kMemDefault);
    empty->RunOnPreloadThread();
    EXPECT_FLOAT_EQ(1.0f, empty->GetProgress());
    // The second call happens only if the first returns false, so an empty operation may finish
    // either with no budget at all or in the following step.
    EXPECT_TRUE(empty->IntegrateWithinBudget(0) || empty->IntegrateWithinBudget(1));
    empty->Release();
}

// The mesh is queued before the material. The material has no upload of its own, yet it must stay
// pending until the mesh in front of it is through, which keeps the integration order.
TEST_F(LoadOperationTest, AnUploadInFlightHoldsBackEverythingBehindIt)
{
    gUploadDone = false;
    LoadUploadServices services;
    services.getPendingUpload = &PendingUploadOfUploadingMesh;
    services.isUploadComplete = &IsUploadDone;
    SetLoadUploadServices(services);
    LoadOperation* op = ZOLVA_NEW(LoadOperation, kMemDefault)(kMemDefault);
    op->GetInstanceIDs().push_back(m_Mesh);
    op->GetInstanceIDs().push_back(m_Material);
    op->RunOnPreloadThread();
    EXPECT_FALSE(op->GetQueues().GetUploadWaitQueue().IsEmpty());
    // Repeated steps must neither skip the waiting mesh nor give up on it, however often they are
    // tried.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(op->IntegrateWithinBudget(50));
    EXPECT_NE(nullptr, GetPersistentManager().FindCompletedPendingObject(m_Mesh));
    EXPECT_NE(nullptr, GetPersistentManager().FindCompletedPendingObject(m_Material));
    gUploadDone = true;
    EXPECT_TRUE(op->IntegrateWithinBudget(50));
    EXPECT_TRUE(IsIntegrated(m_Mesh, "Uploading"));
    EXPECT_TRUE(IsIntegrated(m_Material, ""));
    op->Release();
}

TEST_F(LoadOperationTest, TimeSlicedTypesAreHandedOverWhileTheReadGoesOn)
{
    EXPECT_TRUE(IsTimeSlicedAssetType(TypeOf<Mesh>()));
    EXPECT_TRUE(IsTimeSlicedAssetType(TypeOf<AudioClip>()));
    EXPECT_FALSE(IsTimeSlicedAssetType(TypeOf<Material>()));
    EXPECT_TRUE(IsSceneAssetType(TypeOf<Material>()));
    EXPECT_TRUE(IsSceneAssetType(TypeOf<Sprite>()));
    EXPECT_FALSE(IsSceneAssetType(TypeOf<MonoScript>()));

    ObjectHandOverQueues queues(kMemTempAlloc);
    AssetBundleTests::ObjectHandle<Mesh> mesh;
    AssetBundleTests::ObjectHandle<Material> material;
    // The load callback is called directly with the queues as its user data. Only the mesh is of a
    // time-sliced type, so one id comes out and the material leaves no entry.
    LoadOperation::OnObjectLoaded(mesh.object, &queues);
    LoadOperation::OnObjectLoaded(material.object, &queues);
    ASSERT_NE(nullptr, queues.GetIntegrationQueue().Peek());
    EXPECT_EQ(mesh->GetInstanceID(), *queues.GetIntegrationQueue().Peek());
    queues.GetIntegrationQueue().Pop();
    EXPECT_TRUE(queues.GetIntegrationQueue().IsEmpty());
}

TEST_F(LoadOperationTest, SortingPutsScriptsFirstThenFileOrder)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.push_back(m_Mesh);
    ids.push_back(m_Script);
    ids.push_back(m_Material);
    SortInstanceIDsByFilePosition(ids, false);
    // The script comes first although its path id, 9, is the highest. The other two follow by path
    // id, 2 before 5.
    EXPECT_EQ((std::vector<InstanceID> { m_Script, m_Material, m_Mesh }), std::vector<InstanceID>(ids.begin(), ids.end()));
    // With the flag set, everything but scripts is removed from the array in place, so three ids
    // shrink to one.
    SortInstanceIDsByFilePosition(ids, true);
    EXPECT_EQ((std::vector<InstanceID> { m_Script }), std::vector<InstanceID>(ids.begin(), ids.end()));
    dynamic_array<InstanceID> none(kMemTempAlloc);
    SortInstanceIDsByFilePosition(none, true);
    EXPECT_TRUE(none.empty());
}

TEST_F(LoadOperationTest, ResourcesLoadByPathWithTheirDependenciesOnce)
{
    // The resource manager slot is global, so the previous occupant is kept and put back at the
    // end.
    Object* const saved = GetManagerFromContext(ManagerContext::kResourceManager);
    ResourceManager* resources = CreateObjectFromCode<ResourceManager>();
    PPtr<Object> mesh, material, script;
    mesh.SetInstanceID(m_Mesh);
    material.SetInstanceID(m_Material);
    script.SetInstanceID(m_Script);
    // Two entries under one path; both depend on the script, the mesh also on the material.
    resources->AddEntry("models/heart", mesh);
    resources->AddEntry("models/heart", material);
    resources->AddDependencies(mesh, { material, script });
    resources->AddDependencies(material, { script });
    resources->SortAfterRead();
    SetManagerInContext(ManagerContext::kResourceManager, resources);

    // The lookup ignores case: the entries were added in lower case and are requested with
    // capitals. Both entries under the path are loaded, along with the script that neither entry
    // names directly.
    LoadResourceOperation* op = LoadResourceOperation::Create("Models/Heart");
    EXPECT_FALSE(op->GetKeepOrder());
    // Creating the operation also queued it with the shared manager, so completing everything
    // there is enough to run it.
    GetPreloadManager().CompleteAllNow();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(IsIntegrated(m_Mesh, "Uploading"));
    EXPECT_TRUE(IsIntegrated(m_Material, ""));
    EXPECT_TRUE(IsIntegrated(m_Script, ""));
    op->Release();

    // The old manager goes back into the slot before the temporary one is destroyed, so the slot
    // never names a dead object.
    SetManagerInContext(ManagerContext::kResourceManager, saved);
    DestroySingleObject(resources);
}
