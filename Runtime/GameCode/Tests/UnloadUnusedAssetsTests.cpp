/*
 * Runs the unused-asset collection against small object graphs and checks which assets survive
 * when they are held by components, script wrappers, hide flags, the bundle module, preload data,
 * callbacks or a manager. The fixture shields the objects that exist beforehand and installs a
 * fake liveness scan that reports chosen instance ids as wrappers. Collect runs one pass, keeps
 * its console text and waits for the deletions, so the checks see the final state. A reference to
 * a collected asset is invalid after the pass, so ids of assets expected to go are taken
 * beforehand or read from m_Assets.
 */
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // The managed heap as the fake scripting layer sees it: the wrappers script code still
    // reaches, each standing for an engine object's instance id.
    struct FakeManagedHeap
    {
        // A test adds an id here to make that object reachable from script code and clears the
        // list to let it go.
        std::vector<InstanceID> liveWrappers;
        // Raised by ScanStatics, so a test can tell how many scans a collection made.
        int scans = 0;
        // Gives ScanStatics, a plain function, access to the heap of the running test.
        static FakeManagedHeap* s_Current;
    };
    FakeManagedHeap* FakeManagedHeap::s_Current = nullptr;

    // Carries the report callback and its user data from BeginScan to ScanStatics, which receives
    // only an opaque pointer.
    struct ScanState
    {
        ScriptingLivenessReport* report;
        void* userData;
    };

    // The state is one static object that each call overwrites, so two scans must not overlap.
    void* BeginScan(size_t, ScriptingLivenessReport* report, void* userData)
    {
        static ScanState s_State;
        s_State = ScanState{report, userData};
        return &s_State;
    }

    // Reports all live wrappers in one call. An empty heap makes no report, so the callback is not
    // handed an empty array.
    void ScanStatics(void* state)
    {
        FakeManagedHeap& heap = *FakeManagedHeap::s_Current;
        ++heap.scans;
        std::vector<ScriptingObjectPtr> wrappers;
        // The id itself is stored in the pointer value, so these wrappers must not be
        // dereferenced. InstanceIDOfWrapper undoes the cast: an id of -12 is widened to pointer
        // size and comes back as -12.
        for (InstanceID id : heap.liveWrappers)
            wrappers.push_back(reinterpret_cast<ScriptingObjectPtr>((intptr_t)id));
        ScanState& scan = *static_cast<ScanState*>(state);
        if (!wrappers.empty())
            scan.report(wrappers.data(), wrappers.size(), scan.userData);
    }

    // Nothing to release, since the scan state is static.
    void FinishScan(void*) {}

    // The inverse of the cast in ScanStatics, valid only for wrappers made there.
    int InstanceIDOfWrapper(ScriptingObjectPtr wrapper)
    {
        return (int)(intptr_t)wrapper;
    }

    // Stands in for the bundle module. It reports exactly the ids a test puts in inUse, so the
    // test controls which objects count as used by bundles.
    class FakeAssetBundleModule : public IAssetBundle
    {
    public:
        bool IsAssetBundleClass(const RTTI& type) override { return type.IsDerivedFrom(*TypeOf<AssetBundle>()); }
        void CollectAssetBundleObjectsInUse(dynamic_array<InstanceID>& out) override
        {
            for (InstanceID id : inUse)
                out.push_back(id);
        }
        std::vector<InstanceID> inUse;
    };

    // MarkHeld takes no user data, so the ids reach it through this pointer. It must be set before
    // the callback is registered, because MarkHeld does not check it for null.
    std::vector<InstanceID>* g_CallbackHeld = nullptr;
    void MarkHeld(GenericSlowGarbageCollector& marker)
    {
        for (InstanceID id : *g_CallbackHeld)
            marker.MarkInstanceID(id);
    }

    class UnloadUnusedAssetsTest : public ObjectOperationsFixture
    {
    protected:
        // Everything that exists before the test is protected with hide flag 32, so the
        // collection only judges what the test makes.
        void SetUp() override
        {
            // Runs first so that objects the base fixture creates are already in the id map and
            // get protected with the rest.
            ObjectOperationsFixture::SetUp();
            for (const auto& bucket : ObjectIDMap::Get())
            {
                // The old flags are saved before the bit is added, so TearDown can restore them
                // exactly.
                m_Protected[bucket.key] = bucket.value->GetHideFlags();
                // The qualified call uses Object's own setter even where a derived class has
                // another one, so only this object's flags change. The OR keeps the bits already
                // set.
                bucket.value->Object::SetHideFlags(bucket.value->GetHideFlags() | kHideFlagDontUnloadUnusedAsset);
            }
            m_Heap.liveWrappers.clear();
            FakeManagedHeap::s_Current = &m_Heap;
            m_Services = ScriptComponentServices();
            m_Services.beginLivenessScan = &BeginScan;
            m_Services.scanFromStaticRoots = &ScanStatics;
            m_Services.finishLivenessScan = &FinishScan;
            m_Services.getInstanceIDFromWrapper = &InstanceIDOfWrapper;
            m_PreviousServices = GetScriptComponentServices();
            SetScriptComponentServices(&m_Services);
        }
        void TearDown() override
        {
            SetScriptComponentServices(m_PreviousServices);
            // A module set by a test is a local of the test body and no longer exists at this
            // point, so the pointer is cleared before any further cleanup.
            SetAssetBundleInterface(nullptr);
            // Objects are looked up by id because some may have been destroyed during the test;
            // those are skipped.
            for (const auto& entry : m_Protected)
                if (Object* object = Object::IDToPointer(entry.first))
                    object->Object::SetHideFlags(entry.second);
            ObjectOperationsFixture::TearDown();
        }
        // Performs one complete pass. The log capture covers the unload, and its text is copied
        // out before the function ends.
        void Collect()
        {
            LogCapture log;
            UnloadUnusedAssets();
            m_Console = log.ConsoleText();
            // Without this wait, IsAlive could be asked while delete batches are still pending.
            WaitForDeleteBatchesCompleted();
        }

        std::map<InstanceID, int> m_Protected;
        FakeManagedHeap m_Heap;
        ScriptComponentServices m_Services;
        const ScriptComponentServices* m_PreviousServices = nullptr;
        // Replaced by each Collect, so it holds the text of the latest pass only.
        std::string m_Console;
    };

    // The chain runs from the component to the material and on to the texture. The texture has no
    // direct user, so its survival shows that references are followed beyond the first step.
    TEST_F(UnloadUnusedAssetsTest, AssetsReachedFromSceneComponentsAreKeptUntilTheSceneDropsThem)
    {
        OpsAsset& texture = MakeAsset<OpsAsset>("texture");
        OpsAsset& material = MakeAsset<OpsAsset>("material");
        OpsAsset& unused = MakeAsset<OpsAsset>("unused");
        material.m_First = &texture;
        GameObject& go = MakeObject("renderer");
        OpsComponent& user = static_cast<OpsComponent&>(*::AddComponent(go, TypeOf<OpsComponent>()));
        user.m_Target = &material;

        Collect();
        EXPECT_TRUE(IsAlive(texture.GetInstanceID()));
        EXPECT_TRUE(IsAlive(material.GetInstanceID()));
        // Index 2 is the third asset made, the unused one. Its id comes from the fixture's list
        // because the reference to it is no longer valid.
        EXPECT_FALSE(IsAlive(m_Assets[2]));
        EXPECT_NE(std::string::npos, m_Console.find("\nUnloading 1 unused Assets to reduce memory usage. Loaded Objects now: "));

        // Both ids are read while the assets are still alive, since the second pass removes them.
        const InstanceID textureID = texture.GetInstanceID();
        const InstanceID materialID = material.GetInstanceID();
        // Destroying the game object removes the only user of the chain, so the next pass unloads
        // two assets, the material and the texture.
        DestroyObjectHighLevel(&go);
        Collect();
        EXPECT_FALSE(IsAlive(textureID));
        EXPECT_FALSE(IsAlive(materialID));
        EXPECT_NE(std::string::npos, m_Console.find("\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: "));
        (void)unused;
    }

    // The material is held through the renderer's material slot rather than a test class's field.
    // The spare one differs only in not being assigned.
    TEST_F(UnloadUnusedAssetsTest, ARendererKeepsItsMaterials)
    {
        Material& used = MakeAsset<Material>("used");
        Material& spare = MakeAsset<Material>("spare");
        const InstanceID spareID = spare.GetInstanceID();
        GameObject& go = MakeObject("go");
        MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
        go.AddComponentInternal(renderer);
        // The slot has to exist before a material is put into index 0.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&used), 0);
        Collect();
        EXPECT_TRUE(IsAlive(used.GetInstanceID()));
        EXPECT_FALSE(IsAlive(spareID));
    }

    // Only the outer texture has a wrapper. The inner one survives through m_First, so objects
    // reported by the scan must have their references followed too.
    TEST_F(UnloadUnusedAssetsTest, ObjectsReachableFromScriptCodeAreKept)
    {
        OpsAsset& scriptTexture = MakeAsset<OpsAsset>("scriptTexture");
        OpsAsset& inner = MakeAsset<OpsAsset>("inner");
        scriptTexture.m_First = &inner;
        const InstanceID id = scriptTexture.GetInstanceID();
        const InstanceID innerID = inner.GetInstanceID();
        m_Heap.liveWrappers.push_back(id);
        Collect();
        // One collection makes exactly one scan of the static roots.
        EXPECT_EQ(1, m_Heap.scans);
        EXPECT_TRUE(IsAlive(id));
        EXPECT_TRUE(IsAlive(innerID));
        m_Heap.liveWrappers.clear();
        Collect();
        EXPECT_FALSE(IsAlive(id));
        EXPECT_FALSE(IsAlive(innerID));
    }

    // Nothing refers to the held asset, so the flag alone makes it a starting point, and the
    // target lives through m_Second. Both survive, hence the count of 0 in the log.
    TEST_F(UnloadUnusedAssetsTest, HideFlag32KeepsAnUnreferencedAssetAndWhatItReferences)
    {
        OpsAsset& held = MakeAsset<OpsAsset>("heldByNativeCode");
        OpsAsset& target = MakeAsset<OpsAsset>("target");
        held.m_Second = &target;
        held.SetHideFlags(kHideFlagDontUnloadUnusedAsset);
        Collect();
        EXPECT_TRUE(IsAlive(held.GetInstanceID()));
        EXPECT_TRUE(IsAlive(target.GetInstanceID()));
        EXPECT_NE(std::string::npos, m_Console.find("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: "));
        EXPECT_NE(std::string::npos, m_Console.find("Total: "));
        EXPECT_NE(std::string::npos, m_Console.find(" ms (FindLiveObjects: "));
        EXPECT_NE(std::string::npos, m_Console.find(" ms  DeleteObjects: "));
    }

    // The scene component refers only to the prefab's root object, yet the child, both transforms
    // and the component must survive with it.
    TEST_F(UnloadUnusedAssetsTest, APersistentPrefabReferencedFromASceneComponentIsKeptWhole)
    {
        GameObject& prefab = MakeObject("prefab");
        GameObject& prefabChild = MakeObject("prefabChild", prefab.QueryComponent<Transform>());
        OpsComponent& prefabComponent = static_cast<OpsComponent&>(*::AddComponent(prefab, TypeOf<OpsComponent>()));
        std::vector<Object*> prefabObjects = {&prefab, prefab.QueryComponent<Transform>(), &prefabComponent, &prefabChild,
                                              prefabChild.QueryComponent<Transform>()};
        // The flag goes on all five objects, because game objects and transforms in the scene
        // would otherwise not be judged like loaded assets.
        for (Object* object : prefabObjects)
            object->SetIsPersistent(true);
        GameObject& scene = MakeObject("scene");
        OpsComponent& holder = static_cast<OpsComponent&>(*::AddComponent(scene, TypeOf<OpsComponent>()));
        holder.m_Target = &prefab;
        Collect();
        for (Object* object : prefabObjects)
            EXPECT_TRUE(IsAlive(object->GetInstanceID())) << object->GetClassName();
        // Without the reference the prefab's objects go, game objects and transforms too.
        std::vector<InstanceID> ids;
        // The ids are copied now because the pointers in prefabObjects are invalid after the next
        // pass.
        for (Object* object : prefabObjects)
            ids.push_back(object->GetInstanceID());
        holder.m_Target = PPtr<Object>();
        Collect();
        for (InstanceID id : ids)
            EXPECT_FALSE(IsAlive(id));
    }

    // Two equal assets differ only in whether the module reports them. The bundle is not reported
    // either, yet it has to stay.
    TEST_F(UnloadUnusedAssetsTest, TheAssetBundleModuleDecidesAboutItsObjects)
    {
        FakeAssetBundleModule module;
        SetAssetBundleInterface(&module);
        OpsAsset& viaBundle = MakeAsset<OpsAsset>("viaBundle");
        OpsAsset& notReported = MakeAsset<OpsAsset>("notReported");
        AssetBundle& bundle = MakeAsset<AssetBundle>("bundle");
        module.inUse.push_back(viaBundle.GetInstanceID());
        const InstanceID notReportedID = notReported.GetInstanceID();
        Collect();
        EXPECT_TRUE(IsAlive(viaBundle.GetInstanceID()));
        EXPECT_FALSE(IsAlive(notReportedID));
        // Bundles themselves are never collected.
        EXPECT_TRUE(IsAlive(bundle.GetInstanceID()));
    }

    // Nothing refers to the preload object, so it must survive by itself and then keep the asset
    // in its list. The unlisted asset shows that the pass did collect.
    TEST_F(UnloadUnusedAssetsTest, PreloadDataIsKeptWithTheAssetsItLists)
    {
        PreloadData& preload = MakeAsset<PreloadData>("preload");
        OpsAsset& listed = MakeAsset<OpsAsset>("listed");
        OpsAsset& unlisted = MakeAsset<OpsAsset>("unlisted");
        preload.m_Assets.push_back(PPtr<Object>(&listed));
        const InstanceID unlistedID = unlisted.GetInstanceID();
        Collect();
        EXPECT_TRUE(IsAlive(preload.GetInstanceID()));
        EXPECT_TRUE(IsAlive(listed.GetInstanceID()));
        EXPECT_FALSE(IsAlive(unlistedID));
    }

    // The component reaches the leaf, and marking stops there: the asset behind it is lost
    // although m_Reference still names it.
    TEST_F(UnloadUnusedAssetsTest, NoFollowClassesAreKeptWithoutTheirReferences)
    {
        OpsLeafAsset& leaf = MakeAsset<OpsLeafAsset>("leaf");
        OpsAsset& behindLeaf = MakeAsset<OpsAsset>("behindLeaf");
        leaf.m_Reference = &behindLeaf;
        GameObject& go = MakeObject("go");
        static_cast<OpsComponent&>(*::AddComponent(go, TypeOf<OpsComponent>())).m_Target = &leaf;
        const InstanceID behindID = behindLeaf.GetInstanceID();
        Collect();
        EXPECT_TRUE(IsAlive(leaf.GetInstanceID()));
        EXPECT_FALSE(IsAlive(behindID));
    }

    // Covers two further sources of use in one pass: an id marked by a registered callback, and an
    // asset placed in a manager slot, whose own reference must be followed as well.
    TEST_F(UnloadUnusedAssetsTest, RegisteredCallbacksAndGlobalManagersKeepWhatTheyHold)
    {
        OpsAsset& held = MakeAsset<OpsAsset>("held");
        std::vector<InstanceID> heldIDs = {held.GetInstanceID()};
        g_CallbackHeld = &heldIDs;
        GetUnusedAssetCollectionCallbacks().Register(&MarkHeld);

        Object* previous = GetManagerFromContext(ManagerContext::kStreamingManager);
        OpsAsset& manager = MakeAsset<OpsAsset>("standsForAManager");
        OpsAsset& managed = MakeAsset<OpsAsset>("managed");
        manager.m_First = &managed;
        SetManagerInContext(ManagerContext::kStreamingManager, &manager);

        Collect();
        SetManagerInContext(ManagerContext::kStreamingManager, previous);
        GetUnusedAssetCollectionCallbacks().Unregister(&MarkHeld);
        EXPECT_TRUE(IsAlive(held.GetInstanceID()));
        EXPECT_TRUE(IsAlive(manager.GetInstanceID()));
        EXPECT_TRUE(IsAlive(managed.GetInstanceID()));
    }
}
