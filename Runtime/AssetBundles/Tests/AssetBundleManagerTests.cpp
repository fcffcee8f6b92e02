/*
 * Checks that a manager registers bundles, finds them by name or by scene, and turns a scene into
 * file paths inside the bundle's archive. The first two tests drive a local AssetBundleManager:
 * bundles are filled in by hand, registered, looked up and unregistered. The last two work on the
 * interface pointer shared by the whole process, so they restore it as their last step.
 */
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/Tests/AssetBundleTestSupport.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

using AssetBundleTests::ObjectHandle;

namespace
{
    // The scene path is the container key; the AssetInfo stays at its defaults because the scene
    // lookups here go by key.
    void AddScene(AssetBundle& bundle, const char* path)
    {
        bundle.m_Container.insert(std::make_pair(core::string(path), AssetInfo()));
    }
}

TEST(AssetBundleManager, BundlesByNameLaterOneWinsAndEitherUnloadRemovesTheName)
{
    AssetBundleManager manager;
    ObjectHandle<AssetBundle> first;
    ObjectHandle<AssetBundle> second;
    ObjectHandle<AssetBundle> other;
    first->m_AssetBundleName = "characters";
    second->m_AssetBundleName = "characters";
    other->m_AssetBundleName = "base";
    manager.RegisterAssetBundle(first.object);
    manager.RegisterAssetBundle(other.object);
    manager.RegisterAssetBundle(second.object);
    EXPECT_EQ(second.object, manager.FindAssetBundleByName("characters"));
    EXPECT_EQ(other.object, manager.FindAssetBundleByName("base"));
    EXPECT_EQ(nullptr, manager.FindAssetBundleByName("Characters"));
    // The name has one slot, which the later bundle took over. Removing the first bundle clears
    // that slot by name, so 'characters' finds nothing although the second bundle is still
    // registered.
    manager.UnregisterAssetBundle(first.object);
    EXPECT_EQ(nullptr, manager.FindAssetBundleByName("characters"));
    EXPECT_EQ(other.object, manager.FindAssetBundleByName("base"));
}

TEST(AssetBundleManager, ScenesResolveByNameAndPathIntoTheBundlesArchive)
{
    AssetBundleManager manager;
    ObjectHandle<AssetBundle> scenes;
    scenes->SetName("scenes");
    scenes->m_IsStreamedSceneAssetBundle = true;
    AddScene(*scenes, "Assets/Scenes/Intro.zolva");
    AddScene(*scenes, "Assets/Other/Intro.zolva");
    AddScene(*scenes, "Assets/Lessons/Unit1.zolva");
    // Unit1 alone gets a hash entry, so the test covers both ways to name a scene file: by this
    // stored name, or by the 'BuildPlayer-' form that Intro takes.
    scenes->m_SceneHashes.push_back(std::make_pair(core::string("Assets/Lessons/Unit1.zolva"), core::string("CAB-unit1")));
    manager.RegisterAssetBundle(scenes.object);

    ObjectHandle<AssetBundle> rival;
    rival->SetName("rival");
    rival->m_IsStreamedSceneAssetBundle = true;
    AddScene(*rival, "Assets/Scenes/Intro.zolva");
    LogCapture log;
    // The rival brings a path that is already taken. The first owner keeps it and the newcomer
    // causes a warning, which is why the lookups below still answer with the first bundle.
    manager.RegisterAssetBundle(rival.object);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Scene 'Assets/Scenes/Intro.zolva' from AssetBundle 'rival' is already registered with another AssetBundle 'scenes'."));

    core::string path;
    // Scene names are compared exactly; the first key in order with that name gives the path.
    EXPECT_EQ(scenes.object, manager.FindBundleForScene("Intro", path));
    EXPECT_EQ("Assets/Other/Intro.zolva", std::string(path.c_str()));
    EXPECT_EQ(nullptr, manager.FindBundleForScene("intro", path));
    // A trailing part of the path with its folder tells the two Intro scenes apart, so this picks
    // Scenes although Other sorts first.
    EXPECT_EQ(scenes.object, manager.FindBundleForScene("Scenes/Intro", path));
    EXPECT_EQ("Assets/Scenes/Intro.zolva", std::string(path.c_str()));
    EXPECT_EQ(scenes.object, manager.FindBundleForScene("Assets/Lessons/Unit1.zolva", path));
    EXPECT_EQ(nullptr, manager.FindBundleForScene("Unknown", path));

    // Without an archive the files cannot be resolved.
    core::string sceneFile, sharedFile;
    EXPECT_FALSE(manager.ResolveSceneFiles("Intro", path, sceneFile, sharedFile));
    TemporaryFolder folder;
    const std::string archive = folder / "scenes.bundle";
    ArchiveTests::WriteWithCreator(archive, { { "CAB-xyz", ArchiveTests::Bytes { 1, 2, 3 } } });
    ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
    ASSERT_EQ(0, reader->Initialize(FileEntryData(archive.c_str()), 0, true));
    // The paths are built from names and the mount prefix, so they resolve with the archive file
    // closed.
    reader->CloseFile();
    reader->SetMountPrefix("CAB-xyz/");
    scenes->m_ArchiveStorage = reader;
    // 'archive:/' plus the prefix 'CAB-xyz/' plus 'BuildPlayer-' and the bare scene name gives the
    // scene file; the shared file adds '.sharedAssets'.
    ASSERT_TRUE(manager.ResolveSceneFiles("Intro", path, sceneFile, sharedFile));
    EXPECT_EQ("archive:/CAB-xyz/BuildPlayer-Intro", std::string(sceneFile.c_str()));
    EXPECT_EQ("archive:/CAB-xyz/BuildPlayer-Intro.sharedAssets", std::string(sharedFile.c_str()));
    ASSERT_TRUE(manager.ResolveSceneFiles("Lessons/Unit1", path, sceneFile, sharedFile));
    EXPECT_EQ("archive:/CAB-xyz/CAB-unit1", std::string(sceneFile.c_str()));

    // Unregistering the rival leaves the first bundle's scenes.
    manager.UnregisterAssetBundle(rival.object);
    EXPECT_EQ(scenes.object, manager.FindBundleForScene("Assets/Scenes/Intro.zolva", path));
    manager.UnregisterAssetBundle(scenes.object);
    EXPECT_EQ(nullptr, manager.FindBundleForScene("Intro", path));
}

TEST(AssetBundleManager, TheModuleInterfaceAnswersForTheBundleClassOnly)
{
    AssetBundleTests::EnsureObjectLayer();
    IAssetBundle* saved = GetAssetBundleInterface();
    InitializeAssetBundleModule();
    ASSERT_NE(nullptr, GetAssetBundleInterface());
    EXPECT_STREQ("archive:/", GetAssetBundleInterface()->GetArchiveProtocol());
    EXPECT_TRUE(IsAssetBundleClass(*TypeOf<AssetBundle>()));
    EXPECT_FALSE(IsAssetBundleClass(*TypeOf<NamedObject>()));
    CleanupAssetBundleModule();
    EXPECT_EQ(nullptr, GetAssetBundleInterface());
    // The cleanup above left the interface null, so the pointer found at the start goes back for
    // tests that run later in the process.
    SetAssetBundleInterface(saved);
}

TEST(AssetBundleModule, RegistersItselfAndInstallsTheInterfaceAtModuleStart)
{
    ModuleManager manager;
    RegisterStaticModules(manager);
    bool found = false;
    for (const ModuleTable* table : manager.GetModuleTables())
        found = found || std::string(table->name) == "AssetBundle";
    ASSERT_TRUE(found);
    IAssetBundle* const before = GetAssetBundleInterface();
    // Clearing the interface first gives the next check its meaning: a non-null pointer can then
    // have come only from the initialize phase.
    CleanupAssetBundleModule();
    manager.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    ASSERT_NE(nullptr, GetAssetBundleInterface());
    EXPECT_STREQ("archive:/", GetAssetBundleInterface()->GetArchiveProtocol());
    EXPECT_TRUE(IsAssetBundleClass(*TypeOf<AssetBundle>()));
    manager.GetList(ModuleManager::kPhaseCleanup).Invoke(nullptr);
    EXPECT_EQ(nullptr, GetAssetBundleInterface());
    // The earlier pointer serves as a flag only. If the module was running before the test, it is
    // started again.
    if (before != nullptr)
        InitializeAssetBundleModule();
}
