// Loading objects through the persistent manager: on demand through references, by list and by
// whole file, on a loading thread, integration on the main thread, reloading.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestFixture.h"
#include "Runtime/Threading/Thread.h"

#include <algorithm>
#include <atomic>
#include <map>

using namespace PersistentTests;

namespace
{
    class PersistentLoadingTest : public PersistentManagerFixture
    {
    protected:
        // Asks the manager for the id of the object at this path id, which loads nothing by
        // itself, then dereferences it, which does. Null can mean that the load failed or that the
        // object is not a T, because the cast is checked.
        template<class T>
        T* Deref(const std::string& path, int64_t pathID)
        {
            return dynamic_zolva_cast<T>(PPtrDereference(Manager().GetInstanceIDFromPathAndPathID(path.c_str(), pathID)));
        }
    };

    const char* const kRecursionError =
        "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)";
}

TEST_F(PersistentLoadingTest, DereferenceLoadsReadsAndIntegratesOnce)
{
    // The file holds objects at path ids 1 to 2. As the checks here and in later tests show, path
    // id n is named "asset" plus n and has the value 10 * n, so path id 2 gives "asset2" and 20.
    std::string path = WriteAssets("demand.assets", 2);
    PathNamePersistentManager& manager = Manager();
    InstanceID id = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    // Handing out an id does not load anything: the object is known to be available, yet no
    // pointer is registered for it.
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_TRUE(manager.IsObjectAvailable(id));

    PPtr<PersistentTestAsset> reference(id);
    // The conversion to a pointer is what triggers the load. When it returns, the object has been
    // read, registered and awakened.
    PersistentTestAsset* asset = reference;
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetInstanceID(), id);
    EXPECT_EQ(Object::IDToPointer(id), asset);
    EXPECT_TRUE(asset->IsPersistent());
    EXPECT_EQ(asset->m_Value, 20);
    EXPECT_STREQ(asset->GetName(), "asset2");
    EXPECT_EQ(asset->m_PostReadCount, 1);
    EXPECT_EQ(asset->m_AwakeCount, 1);
    EXPECT_EQ(asset->m_LastAwakeMode, kAwakeFromLoadFromFile);
    // A dereference integrates what it loads before returning, so nothing is left for a later
    // integration step.
    EXPECT_EQ(manager.GetPendingObjectCount(), 0u);
    // Its class's object set holds it.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<PersistentTestAsset>(), ids);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());

    // The second access finds the registered object, so the awake count stays at 1.
    EXPECT_EQ(reference.Get(), asset);
    EXPECT_EQ(asset->m_AwakeCount, 1);
    // The other object of the file was not loaded.
    EXPECT_EQ(Object::IDToPointer(manager.GetInstanceIDFromPathAndPathID(path.c_str(), 1)), nullptr);
}

TEST_F(PersistentLoadingTest, NullDestroyedAndUnknownIdsGiveNull)
{
    // Three kinds of id without an object behind them: the null id, the id of a destroyed object
    // that was never stored in a file, and a number the manager has not handed out. None may leave
    // a pending record behind.
    EXPECT_EQ(PPtrDereference(0), nullptr);
    PersistentTestAsset* runtime = PersistentTests::NewAsset("gone", 1);
    InstanceID runtimeID = runtime->GetInstanceID();
    DestroySingleObject(runtime);
    EXPECT_EQ(PPtrDereference(runtimeID), nullptr);
    EXPECT_EQ(LoadObjectByInstanceID(runtimeID), nullptr);
    EXPECT_EQ(PPtrDereference(4000), nullptr);
    EXPECT_EQ(Manager().GetPendingObjectCount(), 0u);
}

TEST_F(PersistentLoadingTest, ObjectsReferringToEachOtherAreIntegratedTogether)
{
    // holder -> asset through a resolved pointer (produced at once while the holder is read),
    // asset -> holder through a reference.
    PersistentTestHolder* holder = NewObject<PersistentTestHolder>();
    PersistentTestAsset* asset = NewAsset("target", 42);
    // This is stored as a resolved pointer, so reading the holder needs the asset itself. The
    // opposite link below is stored as a reference, for which the id is enough, and that is what
    // keeps the cycle from recursing.
    holder->m_Asset = asset;
    asset->m_Reference = holder;
    std::string path = Path("pair.assets");
    WriteObjectFile(path, { { holder, 1 }, { asset, 2 } });

    PersistentTestHolder* loadedHolder = Deref<PersistentTestHolder>(path, 1);
    ASSERT_NE(loadedHolder, nullptr);
    PersistentTestAsset* loadedAsset = loadedHolder->m_Asset;
    ASSERT_NE(loadedAsset, nullptr);
    InstanceID assetID = Manager().GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    EXPECT_EQ(loadedAsset->GetInstanceID(), assetID);
    EXPECT_EQ(Object::IDToPointer(assetID), loadedAsset);
    EXPECT_EQ(loadedAsset->m_Value, 42);
    // The asset was read as part of the holder's load. Counts of 1 show that it was not read or
    // awakened a second time for its own sake.
    EXPECT_EQ(loadedAsset->m_PostReadCount, 1);
    EXPECT_EQ(loadedAsset->m_AwakeCount, 1);
    EXPECT_EQ(loadedAsset->m_Reference.GetInstanceID(), loadedHolder->GetInstanceID());
    EXPECT_EQ(Manager().GetPendingObjectCount(), 0u);
    // Dereferencing the asset directly now finds the live object and changes nothing.
    EXPECT_EQ(Deref<PersistentTestAsset>(path, 2), loadedAsset);
    EXPECT_EQ(loadedAsset->m_AwakeCount, 1);
}

TEST_F(PersistentLoadingTest, DereferenceDuringAReadIsRefusedButFromPostReadItLoads)
{
    std::string path = WriteAssets("recursive.assets", 3);
    PathNamePersistentManager& manager = Manager();
    InstanceID two = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    InstanceID three = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 3);

    // A marker value that is compared but not dereferenced. If the hook did not run, the marker
    // would remain and the null check below would fail, so a refused dereference cannot be
    // confused with a skipped one.
    Object* duringRead = reinterpret_cast<Object*>(1);
    // The hook runs for every asset that is read, including the one loaded from PostRead, so the
    // test on the value 10 limits the attempt to path id 1. It also means m_Value must already
    // have been read when the hook is called.
    PersistentTestAsset::s_DuringRead = [&](PersistentTestAsset& self) {
        if (self.m_Value == 10)
            duringRead = PPtrDereference(two);
    };
    Object* duringPostRead = nullptr;
    // Uses path id 3 and not 2, so that the last check can show that the refused dereference of 2
    // left no object behind.
    PersistentTestAsset::s_DuringPostRead = [&](PersistentTestAsset& self) {
        if (self.m_Value == 10)
            duringPostRead = PPtrDereference(three);
    };

    LogCapture log;
    PersistentTestAsset* first = Deref<PersistentTestAsset>(path, 1);
    log.Expect(kLogTypeError, kRecursionError);
    ASSERT_NE(first, nullptr);
    // The read went on.
    EXPECT_STREQ(first->GetName(), "asset1");
    EXPECT_EQ(duringRead, nullptr);
    ASSERT_NE(duringPostRead, nullptr);
    // By PostRead the read of the first object is over, so a nested load is allowed and runs to
    // the end, including the awake call.
    EXPECT_EQ(duringPostRead->GetInstanceID(), three);
    EXPECT_EQ(static_cast<PersistentTestAsset*>(duringPostRead)->m_Value, 30);
    EXPECT_EQ(static_cast<PersistentTestAsset*>(duringPostRead)->m_AwakeCount, 1);
    EXPECT_EQ(first->m_AwakeCount, 1);
    EXPECT_EQ(Object::IDToPointer(two), nullptr);
}

TEST_F(PersistentLoadingTest, ObjectReadByTheLoaderIsTakenAtOnceByADereference)
{
    std::string path = WriteAssets("list.assets", 3);
    PathNamePersistentManager& manager = Manager();
    InstanceID ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = manager.GetInstanceIDFromPathAndPathID(path.c_str(), i + 1);

    // The loading thread reads the list; the objects wait for integration.
    struct LoadJob
    {
        PathNamePersistentManager* manager;
        InstanceID* ids;
        // Static, because the thread takes a plain function and one data pointer. The job and the
        // id array live on the test's stack, so the thread must be joined before they go out of
        // scope.
        static void* Run(void* data)
        {
            LoadJob* job = static_cast<LoadJob*>(data);
            LoadProgress progress;
            job->manager->LoadObjectList(job->ids, 3, progress, true);
            return nullptr;
        }
    } job{ &manager, ids };
    Thread loader;
    loader.Run(&LoadJob::Run, &job);
    // Joining first makes the pending count below exact. Nothing is integrated by the loader, so
    // all three objects are still waiting.
    loader.WaitForExit();

    EXPECT_EQ(manager.GetPendingObjectCount(), 3u);
    // A pending object is fully read but not yet in the id map, so IDToPointer does not see it and
    // the manager has to be asked for it.
    EXPECT_EQ(Object::IDToPointer(ids[1]), nullptr);
    EXPECT_EQ(manager.FindCompletedPendingObject(ids[1])->GetInstanceID(), ids[1]);
    // Takes this one object out of the pending set, registers it and awakens it. The pending count
    // drops from 3 to 2, and the post-read count of 1 shows that the data the loader read was used
    // again.
    PersistentTestAsset* second = dynamic_zolva_cast<PersistentTestAsset>(PPtrDereference(ids[1]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_AwakeCount, 1);
    EXPECT_EQ(second->m_PostReadCount, 1);
    EXPECT_EQ(Object::IDToPointer(ids[1]), second);
    EXPECT_EQ(manager.GetPendingObjectCount(), 2u);
    // The object is live by now, so this is a plain lookup.
    PPtrDereference(ids[1]);
    EXPECT_EQ(second->m_AwakeCount, 1);

    // The rest is integrated in bulk, in instance-id order.
    PersistentTestAsset::AwakeLog().clear();
    manager.IntegrateAllPendingObjects();
    EXPECT_EQ(manager.GetPendingObjectCount(), 0u);
    EXPECT_EQ(PersistentTestAsset::AwakeLog(), std::vector<InstanceID>({ ids[0], ids[2] }));
}

TEST_F(PersistentLoadingTest, LoadObjectListSkipsLiveObjectsAndReportsProgress)
{
    std::string path = WriteAssets("progress.assets", 4);
    std::string other = WriteAssets("other.assets", 2);
    PathNamePersistentManager& manager = Manager();
    InstanceID ids[4];
    // The ids are deliberately given out of order and across two files, so that the order of the
    // callbacks must come from the loader's sorting and not from this array.
    ids[0] = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 3);
    ids[1] = manager.GetInstanceIDFromPathAndPathID(other.c_str(), 2);
    ids[2] = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 1);
    ids[3] = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 4);
    // Makes one of the four live before the list is loaded.
    Object* alreadyAlive = PPtrDereference(ids[3]);
    ASSERT_NE(alreadyAlive, nullptr);

    // A value progress does not take, so a missing report would show.
    float reported = -1.0f;
    std::vector<float> values;
    std::vector<InstanceID> callbacks;
    LoadProgress progress;
    progress.progress = &reported;
    progress.maxProgress = 0.9f;
    // Counts the live object too. With 4 steps to 0.9, one step is 0.225.
    progress.totalCount = 4;
    struct Record
    {
        std::vector<float>* values;
        std::vector<InstanceID>* callbacks;
        float* reported;
    } record{ &values, &callbacks, &reported };
    // The callback is a function pointer with a data pointer, so the lambda captures nothing and
    // reaches its lists through Record. It runs after the object's own step has been counted,
    // which is why the reported value is sampled here.
    LoadProgress::Callback callback = { [](Object* object, void* data) {
                                           Record* r = static_cast<Record*>(data);
                                           r->callbacks->push_back(object->GetInstanceID());
                                           r->values->push_back(*r->reported);
                                       },
                                        &record };
    progress.callbacks.push_back(callback);
    manager.LoadObjectList(ids, 4, progress, true);

    // Sorted by file index then path id (the filtered live object, now without key, first); it
    // gets no callback and is not read again, but it counts as a step.
    EXPECT_EQ(callbacks, std::vector<InstanceID>({ ids[2], ids[0], ids[1] }));
    EXPECT_FLOAT_EQ(reported, 0.9f);
    ASSERT_EQ(values.size(), 3u);
    // The live object has already used up one step of 0.225, so the first callback sees 0.45, the
    // second 0.675 and the third 0.9.
    EXPECT_FLOAT_EQ(values[0], 0.45f);
    EXPECT_FLOAT_EQ(values[1], 0.675f);
    EXPECT_FLOAT_EQ(values[2], 0.9f);
    EXPECT_EQ(static_cast<PersistentTestAsset*>(alreadyAlive)->m_PostReadCount, 1);
    // The three newly read objects; the live one is not queued again.
    EXPECT_EQ(manager.GetPendingObjectCount(), 3u);
    manager.IntegrateAllPendingObjects();
    EXPECT_NE(Object::IDToPointer(ids[1]), nullptr);

    // Four steps of 0.9 / 4, never past the total.
    LoadProgress steps;
    steps.progress = &reported;
    steps.maxProgress = 0.9f;
    steps.totalCount = 4;
    // The fifth step would reach 1.125 but stays at the maximum of 0.9.
    const float expected[5] = { 0.225f, 0.45f, 0.675f, 0.9f, 0.9f };
    for (float value : expected)
    {
        steps.Step();
        EXPECT_FLOAT_EQ(reported, value);
    }
    // Without a total the progress is 1.
    LoadProgress empty;
    // The variable still holds 0.9 from the steps above, so 1 shows that Step wrote to it.
    empty.progress = &reported;
    empty.Step();
    EXPECT_FLOAT_EQ(reported, 1.0f);
}

TEST_F(PersistentLoadingTest, WholeFileWithComputedIdsLeavesNoKeys)
{
    std::string path = WriteAssets("computed.assets", 10);
    PathNamePersistentManager& manager = Manager();
    // Twenty ids handed out before: the highest is 40.
    for (int i = 0; i < 20; ++i)
        manager.GetInstanceIDFromPathAndPathID("elsewhere.assets", i + 1);
    // Ids are handed out in steps of two, so twenty of them end at 40.
    ASSERT_EQ(manager.GetHighestInstanceID(), 40);

    LoadProgress progress;
    // Neither a path id list nor an id array is passed, and the count is -1: the whole file is
    // loaded. The total is not set here either; the call fills in 10 from the number of objects.
    EXPECT_EQ(manager.LoadWholeFile(path.c_str(), nullptr, nullptr, -1, PersistentManager::kLoadWholeFileComputedInstanceIDs, progress, 0), 0);
    EXPECT_FLOAT_EQ(progress.totalCount, 10.0f);
    EXPECT_FLOAT_EQ(progress.loadedCount, 10.0f);
    // Computed ids follow from the path id as 42 + 2 * pathID, just above the previous highest of
    // 40. Path id 1 becomes 44 and path id 10 becomes 62, the new highest.
    EXPECT_EQ(manager.GetHighestInstanceID(), 62);
    // The file index starts at 0 so that the -1 expected below proves that the range was released
    // and not merely left unread.
    int first = -1, last = -1, file = 0;
    manager.GetReservedInstanceIDRange(first, last, file);
    EXPECT_EQ(file, -1);
    manager.IntegrateAllPendingObjects();
    for (int64_t pathID = 1; pathID <= 10; ++pathID)
    {
        InstanceID id = (InstanceID)(42 + 2 * pathID);
        PersistentTestAsset* asset = dynamic_zolva_cast<PersistentTestAsset>(Object::IDToPointer(id));
        ASSERT_NE(asset, nullptr) << pathID;
        EXPECT_EQ(asset->m_Value, pathID * 10);
        // With computed ids no link from the object back to its file is kept, so it does not count
        // as persistent and the key lookup below finds nothing.
        EXPECT_FALSE(asset->IsPersistent());
        EXPECT_EQ(asset->m_AwakeCount, 1);
        // The key lookup is made with the loading mutex held. The lock lasts for one pass of the
        // loop, so it is free again before the next.
        Mutex::AutoLock lock(manager.GetLoadingMutex());
        PersistentObjectKey key;
        EXPECT_FALSE(manager.InstanceIDToPersistentObjectKey(id, key));
    }
}

TEST_F(PersistentLoadingTest, WholeFileWithStoredIdsFiltersWhatIsLoadedAndFillsTheCallersArray)
{
    std::string path = WriteAssets("stored.assets", 3);
    PathNamePersistentManager& manager = Manager();
    // Path id 2 is made live first, so the load below has something to filter out.
    Object* alive = PPtrDereference(manager.GetInstanceIDFromPathAndPathID(path.c_str(), 2));
    ASSERT_NE(alive, nullptr);
    int64_t pathIDs[3] = { 3, 2, 1 };
    // Filled with -1 so that the 0 written for the filtered object can be told from an entry the
    // call did not touch.
    InstanceID ids[3] = { -1, -1, -1 };
    LoadProgress progress;
    progress.totalCount = 3;
    EXPECT_EQ(manager.LoadWholeFile(path.c_str(), pathIDs, ids, 3, 0, progress, 0), 0);
    EXPECT_EQ(ids[0], manager.GetInstanceIDFromPathAndPathID(path.c_str(), 3));
    // A live object is not loaded again, and its entry is set to 0 in place. The other entries
    // keep their positions, matching pathIDs index by index.
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], manager.GetInstanceIDFromPathAndPathID(path.c_str(), 1));
    EXPECT_EQ(manager.GetPendingObjectCount(), 2u);
    manager.IntegrateAllPendingObjects();
    EXPECT_TRUE(Object::IDToPointer(ids[0])->IsPersistent());

    LoadProgress none;
    // A result of 0 means success; a file that does not exist gives 1 from both calls.
    EXPECT_EQ(manager.LoadWholeFile(Path("absent.assets").c_str(), nullptr, nullptr, -1, 0, none, 0), 1);
    EXPECT_EQ(manager.LoadWholeFileAndIntegrate(Path("absent.assets").c_str()), 1);
}

TEST_F(PersistentLoadingTest, ComputedIdsThatWouldNotFitAreRefused)
{
    PersistentTestAsset* asset = NewAsset("far", 1);
    std::string path = Path("far.assets");
    // Cast before the shift, since shifting a 32-bit int by 40 is undefined. The path id is
    // 1099511627776, far beyond what an id computed from it could hold in 32 bits.
    WriteObjectFile(path, { { asset, (int64_t)1 << 40 } });
    PathNamePersistentManager& manager = Manager();
    LogCapture log;
    LoadProgress progress;
    EXPECT_EQ(manager.LoadWholeFile(path.c_str(), nullptr, nullptr, -1, PersistentManager::kLoadWholeFileComputedInstanceIDs, progress, 0), 1);
    log.Expect(kLogTypeError, "The objects of '" + path + "' cannot be given computed instance ids: path id 1099511627776 does not fit the instance id range.");
    // The refusal comes before any id has been handed out or any object read, so the manager is as
    // it was.
    EXPECT_EQ(manager.GetHighestInstanceID(), 0);
    EXPECT_EQ(manager.GetPendingObjectCount(), 0u);
    // With stored ids the same file loads.
    EXPECT_EQ(manager.LoadWholeFileAndIntegrate(path.c_str()), 0);
    PersistentTestAsset* loaded = dynamic_zolva_cast<PersistentTestAsset>(
        Object::IDToPointer(manager.GetInstanceIDFromPathAndPathID(path.c_str(), (int64_t)1 << 40)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "far");
}

TEST_F(PersistentLoadingTest, ProducingReferencedObjectsLoadsTheReachableGraph)
{
    // main.assets: asset 1 refers to shared.assets path 2; shared 2 refers to shared 1.
    PersistentTestAsset* shared1 = NewAsset("shared1", 1);
    PersistentTestAsset* shared2 = NewAsset("shared2", 2);
    shared2->m_Reference = shared1;
    std::string sharedPath = Path("shared.assets");
    WriteObjectFile(sharedPath, { { shared1, 1 }, { shared2, 2 } });

    PersistentTestAsset* main = NewAsset("main", 3);
    main->m_Reference = shared2;
    // Names the second file as main.assets will record it. It is the single external entry, so its
    // index is 0.
    ContentBuilder::ExternalEntry external;
    external.path = "shared.assets";
    std::string mainPath = Path("main.assets");
    // The callback tells the builder that the runtime id of shared2 stands for external entry 0,
    // path id 2. The reference in main is then stored as a link into the other file.
    WriteObjectFile(mainPath, { { main, 1 } }, ContentBuilder::FileOptions(), { external },
                    [shared2](ContentBuilder::ObjectFileBuilder& builder) { builder.MapExternalObject(shared2->GetInstanceID(), 0, 2); });

    PathNamePersistentManager& manager = Manager();
    // The external entry holds a bare name, while the file lies at the path the fixture gave it.
    // The redirect must be in place before the load, because the load itself opens the referenced
    // file.
    manager.SetPathRedirect("shared.assets", sharedPath.c_str());
    LoadProgress progress;
    EXPECT_EQ(manager.LoadWholeFile(mainPath.c_str(), nullptr, nullptr, -1, PersistentManager::kLoadWholeFileProduceReferencedObjects, progress, 0), 0);
    // Producing referenced objects is a state of the running load and is switched off again when
    // the call returns.
    EXPECT_FALSE(manager.IsProducingReferencedObjects());
    // main, shared2 and shared1. The last is reached through shared2 alone, so references are
    // followed from object to object and not for one level.
    EXPECT_EQ(manager.GetPendingObjectCount(), 3u);
    manager.IntegrateAllPendingObjects();
    PersistentTestAsset* loadedMain = dynamic_zolva_cast<PersistentTestAsset>(Object::IDToPointer(manager.GetInstanceIDFromPathAndPathID(mainPath.c_str(), 1)));
    ASSERT_NE(loadedMain, nullptr);
    // Looked up with IDToPointer and not dereferenced, because a dereference would load a missing
    // object on demand and hide that the whole-file load had not produced it.
    Object* target = Object::IDToPointer(loadedMain->m_Reference.GetInstanceID());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(static_cast<PersistentTestAsset*>(target)->m_Value, 2);
    EXPECT_EQ(static_cast<PersistentTestAsset*>(target)->m_PostReadCount, 1);
    EXPECT_NE(Object::IDToPointer(static_cast<PersistentTestAsset*>(target)->m_Reference.GetInstanceID()), nullptr);

    // Without the option only the file's own objects are read.
    std::string mainCopy = Path("main2.assets");
    // Written to a new path, since the objects of the first file are live by now and a second load
    // of it would filter them out.
    WriteObjectFile(mainCopy, { { main, 1 } }, ContentBuilder::FileOptions(), { external },
                    [shared2](ContentBuilder::ObjectFileBuilder& builder) { builder.MapExternalObject(shared2->GetInstanceID(), 0, 2); });
    EXPECT_EQ(manager.LoadWholeFile(mainCopy.c_str(), nullptr, nullptr, -1, 0, progress, 0), 0);
    EXPECT_EQ(manager.GetPendingObjectCount(), 1u);
    manager.IntegrateAllPendingObjects();
}

TEST_F(PersistentLoadingTest, ClassesThatCannotBeProducedAreReported)
{
    // An abstract class, a class id nothing registers, and a type without class.
    ContentBuilder::FileOptions options;
    // Without type trees a type entry is little more than its class id, which is all that these
    // cases need.
    options.typeTreesPresent = false;
    ContentBuilder::SerializedFileWriter writer(options);
    ContentBuilder::TypeEntry abstractType;
    abstractType.classID = 130;
    writer.AddType(abstractType);
    ContentBuilder::TypeEntry unknownType;
    unknownType.classID = 50000;
    writer.AddType(unknownType);
    ContentBuilder::TypeEntry noClass;
    noClass.classID = -1;
    writer.AddType(noClass);
    for (uint32_t i = 0; i < 3; ++i)
    {
        ContentBuilder::ObjectEntry object;
        // Path ids start at 1 and follow the type order: path id 1 has the abstract class, 2 the
        // unregistered id and 3 the type without a class.
        object.pathID = i + 1;
        object.typeIndex = i;
        writer.AddObject(object);
    }
    // An asset referring to the abstract object.
    std::string path = Path("unproducible.assets");
    WriteRawFile(path, writer);

    LogCapture log;
    // Each case must give null and an error of its own. The first two messages carry the class id;
    // the third has none to name.
    EXPECT_EQ(Deref<Object>(path, 1), nullptr);
    log.Expect(kLogTypeError, "Could not produce class with ID 130.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.");
    EXPECT_EQ(Deref<Object>(path, 2), nullptr);
    log.Expect(kLogTypeError, "Could not produce class with ID 50000.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.");
    EXPECT_EQ(Deref<Object>(path, 3), nullptr);
    log.Expect(kLogTypeError, "Could not produce class with NULL type.");
    // A failed production must not leave a record that waits for integration.
    EXPECT_EQ(Manager().GetPendingObjectCount(), 0u);
}

namespace
{
    // PersistentTestHolder's layout with its reference written as given.
    struct HolderLayout
    {
        DECLARE_SERIALIZE_NO_PPTR(PersistentTestHolder)
        core::string m_Name;
        // Plain file and path ids, so the test can store a link to an object of the wrong class,
        // which the holder's own typed pointer could not hold.
        StoredReference m_Asset;
    };

    template<class TransferFunction>
    void HolderLayout::Transfer(TransferFunction& transfer)
    {
        // The name comes before the reference, since the order of these calls is the order of the
        // fields in the stream.
        transfer.Transfer(m_Name, "m_Name", kTransferMetaFlag0x1);
        TRANSFER(m_Asset);
    }
}

TEST_F(PersistentLoadingTest, ResolvedPointerToAnObjectOfAnotherClassReadsAsNull)
{
    HolderLayout holder;
    // The holder at path id 1 points at path id 2, an object of another class. The second holder,
    // at path id 4, points at path id 3, an asset, and serves as the counterpart that must
    // resolve.
    holder.m_Asset.m_PathID = 2;
    PersistentTestFixedSize* wrong = NewObject<PersistentTestFixedSize>();
    PersistentTestAsset* right = NewAsset("right", 3);
    ContentBuilder::SerializedFileWriter writer;
    // One type entry serves both holders, because they differ in their data and not in their
    // layout.
    uint32_t holderType = writer.AddType(MakeType(holder, 64002, "PersistentTestHolder"));
    writer.AddObject(MakeObject(holder, 1, holderType));
    HolderLayout second = holder;
    second.m_Asset.m_PathID = 3;
    writer.AddObject(MakeObject(second, 4, holderType));
    ContentBuilder::TypeEntry wrongType;
    wrongType.classID = 64003;
    wrongType.tree = ContentBuilder::BuildTypeTree(*wrong, "PersistentTestFixedSize");
    uint32_t wrongIndex = writer.AddType(wrongType);
    ContentBuilder::ObjectEntry wrongObject;
    wrongObject.pathID = 2;
    wrongObject.typeIndex = wrongIndex;
    wrongObject.data = ContentBuilder::WriteBinary(*wrong);
    writer.AddObject(wrongObject);
    ContentBuilder::TypeEntry rightType;
    rightType.classID = 64001;
    rightType.tree = ContentBuilder::BuildTypeTree(*right, "PersistentTestAsset");
    uint32_t rightIndex = writer.AddType(rightType);
    ContentBuilder::ObjectEntry rightObject;
    rightObject.pathID = 3;
    rightObject.typeIndex = rightIndex;
    rightObject.data = ContentBuilder::WriteBinary(*right);
    writer.AddObject(rightObject);
    std::string path = Path("wrong.assets");
    WriteRawFile(path, writer);

    PersistentTestHolder* loaded = Deref<PersistentTestHolder>(path, 1);
    // The holder itself must still load; the mismatch costs it the pointer and nothing else.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Asset.Get(), nullptr);
    PersistentTestHolder* good = Deref<PersistentTestHolder>(path, 4);
    ASSERT_NE(good, nullptr);
    // An ASSERT, because the next line goes through the pointer.
    ASSERT_NE(good->m_Asset.Get(), nullptr);
    EXPECT_EQ(good->m_Asset->m_Value, 3);
    // The target was produced while the holder was read and integrated with it.
    EXPECT_EQ(Object::IDToPointer(good->m_Asset->GetInstanceID()), good->m_Asset.Get());
}

TEST_F(PersistentLoadingTest, ReloadFromDiskRestoresTheStoredFields)
{
    std::string path = WriteAssets("reload.assets", 2);
    PersistentTestAsset* asset = Deref<PersistentTestAsset>(path, 1);
    ASSERT_NE(asset, nullptr);
    // Changed in memory alone, so the value 10 after the reload must have come from the file.
    asset->m_Value = 999;
    EXPECT_TRUE(Manager().ReloadFromDisk(asset));
    EXPECT_EQ(asset->m_Value, 10);
    // The reload works on the existing object and runs PostRead and the awake call once more, so
    // both counts go from 1 to 2.
    EXPECT_EQ(asset->m_PostReadCount, 2);
    EXPECT_EQ(asset->m_AwakeCount, 2);
    EXPECT_EQ(asset->m_LastAwakeMode, kAwakeFromLoadFromFile);

    LogCapture log;
    PersistentTestAsset* runtime = NewAsset("runtime", 5);
    // An object created at run time has no place in a file. The reload reports it, returns false
    // and leaves the value 5 as it was.
    EXPECT_FALSE(Manager().ReloadFromDisk(runtime));
    log.Expect(kLogTypeError, "Trying to reload asset from disk that is not stored on disk").InstanceID(runtime->GetInstanceID());
    EXPECT_EQ(runtime->m_Value, 5);

    // An object whose key names a path id its file does not hold.
    InstanceID missingID = Manager().GetInstanceIDFromPathAndPathID(path.c_str(), 99);
    // Created directly under that id, which gives a live object whose key leads to nothing in the
    // file. This gets past the check for a missing key and reaches the lookup in the file.
    PersistentTestAsset* stand = static_cast<PersistentTestAsset*>(
        Object::CreateObjectOfType(TypeOf<PersistentTestAsset>(), TypeOf<PersistentTestAsset>(), missingID, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(stand, nullptr);
    stand->m_Value = 7;
    EXPECT_FALSE(Manager().ReloadFromDisk(stand));
    log.Expect(kLogTypeError, "Trying to reload asset but can't find object on disk").InstanceID(missingID);
    // The failed lookup comes before any field is touched, so the value set above survives.
    EXPECT_EQ(stand->m_Value, 7);
}

TEST_F(PersistentLoadingTest, MainThreadIntegratesOneByOneWithoutBlocking)
{
    std::string path = WriteAssets("slices.assets", 4);
    PathNamePersistentManager& manager = Manager();
    LoadProgress progress;
    ASSERT_EQ(manager.LoadWholeFile(path.c_str(), nullptr, nullptr, -1, 0, progress, 0), 0);

    std::vector<InstanceID> collected;
    // Hands the ids to a plain function with a data pointer. It lists the pending objects without
    // removing them, so the count below is still 4.
    manager.CollectPendingInstanceIDs([](void* list, InstanceID id) { static_cast<std::vector<InstanceID>*>(list)->push_back(id); },
                                      &collected, 0);
    ASSERT_EQ(collected.size(), 4u);
    EXPECT_EQ(manager.GetPendingObjectCount(), 4u);

    // While another thread holds the integration mutex the step is skipped.
    struct Holder
    {
        PathNamePersistentManager* manager;
        // A handshake between the two threads: 0 at the start, 1 once the other thread holds the
        // mutex, 2 when it may let go.
        std::atomic<int> state{ 0 };
        static void* Run(void* data)
        {
            Holder* self = static_cast<Holder*>(data);
            // Held until Run returns, which happens after the state has become 2.
            Mutex::AutoLock lock(self->manager->GetIntegrationMutex());
            self->state = 1;
            while (self->state != 2)
                Thread::Sleep(0.001);
            return nullptr;
        }
    } holder;
    holder.manager = &manager;
    Thread thread;
    thread.Run(&Holder::Run, &holder);
    // Waits until the mutex is really held. Without this the attempt below could come too early
    // and succeed.
    while (holder.state != 1)
        Thread::Sleep(0.001);
    // Must return at once. A blocking lock would hang here, because the other thread releases the
    // mutex only after this thread sets the state to 2.
    EXPECT_FALSE(manager.TryLockIntegration());
    holder.state = 2;
    thread.WaitForExit();

    for (InstanceID id : collected)
    {
        // Every successful attempt is paired with IntegrateObjectAndUnlock, which releases the
        // mutex, so it has to be taken again for the next object. The caller can stop between any
        // two objects.
        ASSERT_TRUE(manager.TryLockIntegration());
        manager.IntegrateObjectAndUnlock(id);
        PersistentTestAsset* asset = dynamic_zolva_cast<PersistentTestAsset>(Object::IDToPointer(id));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->m_AwakeCount, 1);
    }
    EXPECT_EQ(manager.GetPendingObjectCount(), 0u);
}

TEST_F(PersistentLoadingTest, PendingObjectsCanBeTakenIntoTheCallersQueue)
{
    std::string path = WriteAssets("taken.assets", 3);
    PathNamePersistentManager& manager = Manager();
    LoadProgress progress;
    InstanceID ids[3];
    int64_t pathIDs[3] = { 1, 2, 3 };
    progress.totalCount = 3;
    ASSERT_EQ(manager.LoadWholeFile(path.c_str(), pathIDs, ids, 3, 0, progress, 0), 0);
    PostLoadQueue queue(kMemTempAlloc);
    // Two of the three ids, and not in ascending order, since the records are picked by id and not
    // by position.
    InstanceID take[2] = { ids[2], ids[0] };
    manager.TakePostLoadRecords(take, 2, queue, 0);
    // The taken records now belong to the caller's queue, and one of the three stays with the
    // manager.
    EXPECT_EQ(manager.GetPendingObjectCount(), 1u);
    EXPECT_EQ(queue.GetItemCount(), 2u);
    // Not findable until the caller registers them.
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    // All objects are registered before the first one is awakened, so that an object can find the
    // others by id during its awake call.
    queue.RegisterAllInIDMap();
    queue.AwakeAllSortedByID();
    EXPECT_NE(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(static_cast<PersistentTestAsset*>(Object::IDToPointer(ids[2]))->m_AwakeCount, 1);
    // Integrates the one record that was not taken, so none is left pending.
    manager.IntegrateAllPendingObjects();
}

TEST_F(PersistentLoadingTest, LoadingThreadAndMainThreadShareTheFiles)
{
    const int kCount = 200;
    std::string path = WriteAssets("shared.assets", kCount);
    PathNamePersistentManager& manager = Manager();
    std::vector<InstanceID> ids;
    // All ids are handed out before the thread starts. The vector is shared without a lock and
    // must not change while the loader runs.
    for (int i = 1; i <= kCount; ++i)
        ids.push_back(manager.GetInstanceIDFromPathAndPathID(path.c_str(), i));

    struct Loader
    {
        PathNamePersistentManager* manager;
        std::vector<InstanceID>* ids;
        static void* Run(void* data)
        {
            Loader* self = static_cast<Loader*>(data);
            // Twenty batches of ten. The batch length passed below is fixed, so kCount has to be a
            // multiple of 10.
            for (size_t start = 0; start < self->ids->size(); start += 10)
            {
                LoadProgress progress;
                self->manager->LoadObjectList(self->ids->data() + start, 10, progress, true);
            }
            return nullptr;
        }
    } loader{ &manager, &ids };
    Thread thread;
    thread.Run(&Loader::Run, &loader);
    // Meanwhile the main thread dereferences from the other end and integrates what is ready.
    for (int i = kCount - 1; i >= 0; i -= 3)
    {
        PersistentTestAsset* asset = dynamic_zolva_cast<PersistentTestAsset>(PPtrDereference(ids[i]));
        ASSERT_NE(asset, nullptr);
        // Index i holds path id i + 1, so index 199 must have the value 2000, whichever thread
        // read it.
        EXPECT_EQ(asset->m_Value, (i + 1) * 10);
        // At i = 199 this picks index 99. Depending on the race that object may be unread, pending
        // or already live, and the call has to cope with each case. If the mutex is taken, the
        // step is skipped instead of waited for.
        if (manager.TryLockIntegration())
            manager.IntegrateObjectAndUnlock(ids[i / 2]);
    }
    // Joined before the final integration, so that no batch can add pending objects after it.
    thread.WaitForExit();
    manager.IntegrateAllPendingObjects();
    for (int i = 0; i < kCount; ++i)
    {
        PersistentTestAsset* asset = dynamic_zolva_cast<PersistentTestAsset>(Object::IDToPointer(ids[i]));
        ASSERT_NE(asset, nullptr) << i;
        // The point of the race: an object wanted by both threads must have been read once and
        // awakened once. A 2 would mean that both had processed it, a 0 that it was registered
        // without being finished.
        EXPECT_EQ(asset->m_AwakeCount, 1) << i;
        EXPECT_EQ(asset->m_PostReadCount, 1) << i;
    }
}

namespace
{
    struct AttachRecord
    {
        InstanceID behaviour = 0;
        InstanceID script = 0;
        Object* scriptObject = nullptr;
        int calls = 0;
    };
    // A global, because the attach function is installed as a lambda without captures and has
    // nowhere else to leave its results.
    AttachRecord g_Attach;
}

TEST_F(PersistentLoadingTest, ScriptBehavioursAreAttachedToTheirScriptWhenProduced)
{
    // A script asset at path 5 and a behaviour at path 6 whose type names script type 0 = (0, 5).
    ContentBuilder::FileOptions options;
    // With no type trees there is no stored layout to convert from, so the object data must match
    // what the classes read byte for byte. That is why ExactBytes is used below.
    options.typeTreesPresent = false;
    ContentBuilder::SerializedFileWriter writer(options);
    ContentBuilder::TypeEntry scriptType;
    // The order of the AddType calls fixes the type indices used by the objects: 0 for the script,
    // 1 for the behaviour and 2 for the holder.
    scriptType.classID = 115;
    writer.AddType(scriptType);
    ContentBuilder::TypeEntry behaviourType;
    behaviourType.classID = 114;
    // An index into the file's list of script types, not into its types. Entry 0 is added below as
    // file 0, path id 5, which is the script object of this same file.
    behaviourType.scriptTypeIndex = 0;
    writer.AddType(behaviourType);
    ContentBuilder::TypeEntry holderType;
    holderType.classID = 64004;
    holderType.scriptTypeIndex = 0;
    writer.AddType(holderType);
    writer.AddScriptType({ 0, 5 });
    ContentBuilder::ObjectEntry script;
    script.pathID = 5;
    script.typeIndex = 0;
    script.data = ExactBytes(*NewObject<MonoScript>());
    writer.AddObject(script);
    ContentBuilder::ObjectEntry behaviour;
    behaviour.pathID = 6;
    behaviour.typeIndex = 1;
    behaviour.data = ExactBytes(*NewObject<MonoBehaviour>());
    writer.AddObject(behaviour);
    ContentBuilder::ObjectEntry holder;
    holder.pathID = 7;
    holder.typeIndex = 2;
    holder.data = ExactBytes(*NewObject<PersistentTestScriptHolder>());
    writer.AddObject(holder);
    std::string path = Path("scripts.assets");
    WriteRawFile(path, writer);

    // Reset first, so the call counts below start from zero.
    g_Attach = AttachRecord();
    SetAttachScriptToBehaviourFunction([](Object& behaviour, InstanceID scriptID, Object* script) {
        g_Attach.behaviour = behaviour.GetInstanceID();
        g_Attach.script = scriptID;
        g_Attach.scriptObject = script;
        ++g_Attach.calls;
    });
    PathNamePersistentManager& manager = Manager();
    // Gives the script an id without loading it, which the first half of the test depends on.
    InstanceID scriptID = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 5);

    // The script is not loaded: the behaviour gets its id and no script object. Its own data
    // names no script, which a playing world reports as a missing script.
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeWarning, "The referenced script on this Behaviour (Game Object '<null>') is missing!").Times(-1);
    Object* loadedBehaviour = Deref<MonoBehaviour>(path, 6);
    ASSERT_NE(loadedBehaviour, nullptr);
    // Producing the behaviour calls the function once. It receives the script's id even though no
    // script object exists yet, and the script is not loaded on its account.
    EXPECT_EQ(g_Attach.calls, 1);
    EXPECT_EQ(g_Attach.behaviour, loadedBehaviour->GetInstanceID());
    EXPECT_EQ(g_Attach.script, scriptID);
    EXPECT_EQ(g_Attach.scriptObject, nullptr);
    PersistentTestScriptHolder* loadedHolder = Deref<PersistentTestScriptHolder>(path, 7);
    ASSERT_NE(loadedHolder, nullptr);
    // The holder is treated differently from the behaviour: while the script is not loaded, it is
    // left with 0 instead of the script's id.
    EXPECT_EQ(loadedHolder->m_ScriptID, 0);

    // Whole-file loading produces the script first: the behaviour finds it pending.
    DestroySingleObject(loadedBehaviour);
    DestroySingleObject(loadedHolder);
    manager.UnloadFile(path.c_str(), true);
    LoadProgress progress;
    ASSERT_EQ(manager.LoadWholeFile(path.c_str(), nullptr, nullptr, -1, 0, progress, 0), 0);
    // One call for each time the behaviour was produced. The holder has a script type too, but it
    // added no call in either load.
    EXPECT_EQ(g_Attach.calls, 2);
    // Checked before integration, so the script object passed to the function was one that had
    // been read and was still pending.
    ASSERT_NE(g_Attach.scriptObject, nullptr);
    EXPECT_EQ(g_Attach.scriptObject->GetInstanceID(), scriptID);
    EXPECT_TRUE(g_Attach.scriptObject->Is<MonoScript>());
    manager.IntegrateAllPendingObjects();
    PersistentTestScriptHolder* holderAgain = dynamic_zolva_cast<PersistentTestScriptHolder>(
        Object::IDToPointer(manager.GetInstanceIDFromPathAndPathID(path.c_str(), 7)));
    ASSERT_NE(holderAgain, nullptr);
    // The same stored data as before, but now the script was there when the holder was produced,
    // so its id is filled in.
    EXPECT_EQ(holderAgain->m_ScriptID, scriptID);
    // The function is a global setting and is removed so that it does not act on objects loaded
    // later.
    SetAttachScriptToBehaviourFunction(nullptr);
}
