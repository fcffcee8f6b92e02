/*
 * Covers the bundle object itself: path lookups, preload ranges, the serialized layout, archive
 * names and the reading of two older stored forms. The lookup tests fill the public fields, call
 * RebuildLookups and then query. The layout test writes a bundle to bytes, compares them with a
 * literal and reads them into a second bundle. The last test writes old-form structs and reads
 * them through their type trees into the current class.
 */
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/Tests/AssetBundleTestSupport.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

using AssetBundleTests::ObjectHandle;

namespace
{
    // index and size describe a slice of the bundle's preload table; the defaults give an empty
    // slice.
    AssetInfo Info(InstanceID asset, int index = 0, int size = 0)
    {
        AssetInfo info;
        info.asset.SetInstanceID(asset);
        info.preloadIndex = index;
        info.preloadSize = size;
        return info;
    }

    std::vector<InstanceID> Assets(AssetBundle::Range range)
    {
        std::vector<InstanceID> out;
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(it->second.asset.GetInstanceID());
        return out;
    }
}

TEST(AssetBundle, PathLookupsFollowThePathFlags)
{
    ObjectHandle<AssetBundle> bundle;
    bundle->m_Container.insert(std::make_pair(core::string("assets/textures/logo.png"), Info(10)));
    bundle->m_Container.insert(std::make_pair(core::string("assets/x.png"), Info(11)));
    bundle->m_PathFlags = 7;
    // Lookups work on tables derived from the container and the flags, so these are rebuilt after
    // either changes, as happens again below.
    bundle->RebuildLookups();
    struct Case { const char* request; std::vector<InstanceID> found; };
    // With flags 7 a request may be the full path in any case and with either slash, the file
    // name, or the file name without its extension. A partial path such as 'textures/logo' is not
    // a match.
    const Case cases[] = {
        { "Assets/Textures/Logo.png", { 10 } },
        { "Assets\\Textures\\LOGO.PNG", { 10 } },
        { "logo", { 10 } },
        { "logo.png", { 10 } },
        { "textures/logo", {} },
        { "missing", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, Assets(bundle->GetPathRange(c.request))) << c.request;

    // Flags 0 with an explicit layout: no lower-casing, no short names.
    bundle->m_PathFlags = 0;
    // With the explicit layout off, flags of 0 are turned into 4 when the bundle is transferred,
    // as the layout test below shows; a real 0 goes with the explicit layout on.
    bundle->m_ExplicitDataLayout = true;
    bundle->RebuildLookups();
    EXPECT_TRUE(Assets(bundle->GetPathRange("Assets/X.png")).empty());
    EXPECT_EQ(std::vector<InstanceID> { 11 }, Assets(bundle->GetPathRange("assets/x.png")));
    EXPECT_TRUE(Assets(bundle->GetPathRange("x")).empty());
}

TEST(AssetBundle, PreloadRangesStayInsideTheTable)
{
    ObjectHandle<AssetBundle> bundle;
    // Ids 100 to 103 sit at table indexes 0 to 3, so each expected id below shows which slot was
    // read.
    for (InstanceID id : { 100, 101, 102, 103 })
        bundle->m_PreloadTable.push_back(PPtr<Object>(id));
    // The asset under two paths keeps the entry of the path that sorts first.
    bundle->m_Container.insert(std::make_pair(core::string("b"), Info(7, 2, 2)));
    // Inserted second but sorted first: asset 7 takes one entry from index 0, id 100, and not the
    // 102 and 103 that 'b' points to.
    bundle->m_Container.insert(std::make_pair(core::string("a"), Info(7, 0, 1)));
    // Starts at the last slot and asks for a million entries; the slice is cut to the one that
    // exists, id 103.
    bundle->m_Container.insert(std::make_pair(core::string("bad"), Info(8, 3, 1000000)));
    bundle->m_Container.insert(std::make_pair(core::string("negative"), Info(9, -5, 2)));
    // Index plus size is 4294967294, beyond a 32-bit int, so a bounds check that simply added the
    // two would overflow.
    bundle->m_Container.insert(std::make_pair(core::string("wrapping"), Info(12, 0x7FFFFFFF, 0x7FFFFFFF)));
    bundle->RebuildLookups();

    dynamic_array<InstanceID> ids;
    EXPECT_TRUE(bundle->CollectPreloadData(7, ids));
    EXPECT_EQ((std::vector<InstanceID> { 100 }), std::vector<InstanceID>(ids.begin(), ids.end()));
    // The answer says whether the asset is known, not whether its slice is sound: 55 is unknown,
    // while the three damaged entries below return true.
    EXPECT_FALSE(bundle->CollectPreloadData(55, ids));

    LogCapture log;
    ids.clear();
    EXPECT_TRUE(bundle->CollectPreloadData(8, ids));
    EXPECT_EQ((std::vector<InstanceID> { 103 }), std::vector<InstanceID>(ids.begin(), ids.end()));
    ids.clear();
    EXPECT_TRUE(bundle->CollectPreloadData(9, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(bundle->CollectPreloadData(12, ids));
    EXPECT_TRUE(ids.empty());
    // One error for each of 'bad', 'negative' and 'wrapping', even though 'bad' still yielded an
    // entry.
    EXPECT_EQ(3u, log.Count(kLogTypeError));
    bundle->AppendPreloadRange(1, 0, ids);
    bundle->AppendPreloadRange(1, -3, ids);
    EXPECT_TRUE(ids.empty());
}

TEST(AssetBundle, SerializedLayoutReadsBackAndAppliesThePathFlagRule)
{
    ObjectHandle<AssetBundle> bundle;
    bundle->SetName("b");
    bundle->m_PreloadTable.push_back(PPtr<Object>());
    bundle->m_Container.insert(std::make_pair(core::string("k"), Info(0, 0, 1)));
    bundle->m_AssetBundleName = "lesson";
    bundle->m_Dependencies.push_back("base");
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->m_ExplicitDataLayout = false;
    bundle->m_PathFlags = 0;
    bundle->m_SceneHashes.push_back(std::make_pair(core::string("s"), core::string("h")));
    // Writing has a side effect on the object: the bytes keep the flags as set, 0, and afterwards
    // the rule for a non-explicit layout changes the field to 4.
    const std::vector<uint8_t> bytes = SerializationTests::Write(*bundle.object);
    EXPECT_EQ(4, bundle->m_PathFlags);
    // A reference takes 12 bytes, so an asset entry is 4 + 4 + 12 = 20 bytes; strings and bools
    // are padded to four.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 'b', 0, 0, 0,                                   // m_Name
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // one preload entry
        1, 0, 0, 0, 1, 0, 0, 0, 'k', 0, 0, 0,                       // container: key
        0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // index, size, asset
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // main asset
        1, 0, 0, 0,                                                 // runtime compatibility
        6, 0, 0, 0, 'l', 'e', 's', 's', 'o', 'n', 0, 0,             // bundle name
        1, 0, 0, 0, 4, 0, 0, 0, 'b', 'a', 's', 'e',                 // dependencies
        1, 0, 0, 0,                                                 // streamed scenes, aligned
        0, 0, 0, 0,                                                 // explicit layout
        0, 0, 0, 0,                                                 // path flags as set (the rule applies after)
        1, 0, 0, 0, 1, 0, 0, 0, 's', 0, 0, 0, 1, 0, 0, 0, 'h', 0, 0, 0 };
    EXPECT_EQ(expected, bytes);

    ObjectHandle<AssetBundle> copy;
    SerializationTests::ReadBinary(*copy.object, bytes);
    EXPECT_EQ(1u, copy->m_RuntimeCompatibility);
    EXPECT_EQ("lesson", std::string(copy->m_AssetBundleName.c_str()));
    ASSERT_EQ(1u, copy->m_Dependencies.size());
    EXPECT_TRUE(copy->m_IsStreamedSceneAssetBundle);
    // The bytes hold flags 0, so the 4 found here shows that the rule runs on reading too.
    EXPECT_EQ(4, copy->m_PathFlags);
    EXPECT_EQ(1u, copy->m_Container.count("k"));
    core::string scene;
    EXPECT_TRUE(copy->GetSceneHash("s", scene));
    EXPECT_EQ("h", std::string(scene.c_str()));
    EXPECT_FALSE(copy->GetSceneHash("t", scene));

    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(*bundle.object, "AssetBundle");
    const TypeTreeIterator container = tree->Root().FindByPath("m_Container");
    ASSERT_FALSE(container.IsNull());
    EXPECT_STREQ("map", container.Type());
    ASSERT_FALSE(tree->Root().FindByPath("m_Container.Array.data.second.preloadSize").IsNull());
}

TEST(AssetBundle, CompatibilityAndArchiveNames)
{
    ObjectHandle<AssetBundle> bundle;
    // A leftover text shows that success clears the message.
    core::string message("stale");
    EXPECT_TRUE(bundle->CheckRuntimeCompatibility("x", message));
    EXPECT_TRUE(message.empty());
    bundle->m_RuntimeCompatibility = 0;
    EXPECT_FALSE(bundle->CheckRuntimeCompatibility("lesson", message));
    EXPECT_EQ("The AssetBundle 'lesson' could not be loaded because it is not compatible with this newer version of the Zolva runtime. Rebuild the AssetBundle to fix this error.",
        std::string(message.c_str()));

    // A name that starts with 'CAB-' or 'BuildPlayer-' gives a folder, with the extension dropped.
    // 'archive.bin' has neither, so its folder is empty and its mount prefix is the bare protocol.
    // The match is case-sensitive, hence nothing for 'cab-lower'.
    EXPECT_EQ("CAB-a1b2/", std::string(AssetBundle::GetArchiveFolderName("CAB-a1b2").c_str()));
    EXPECT_EQ("archive:/CAB-a1b2/", std::string(AssetBundle::GetArchiveMountPrefix("CAB-a1b2.resS").c_str()));
    EXPECT_EQ("BuildPlayer-level0/", std::string(AssetBundle::GetArchiveFolderName("BuildPlayer-level0").c_str()));
    EXPECT_EQ("", std::string(AssetBundle::GetArchiveFolderName("archive.bin").c_str()));
    EXPECT_EQ("archive:/", std::string(AssetBundle::GetArchiveMountPrefix("archive.bin").c_str()));
    EXPECT_EQ("", std::string(AssetBundle::GetArchiveFolderName("cab-lower").c_str()));
    EXPECT_TRUE(bundle->IgnoreInUnusedAssetScan());
}

namespace
{
    // The bundle object as the first two stored versions wrote it.
    struct StoredBundleV1
    {
        DECLARE_SERIALIZE(AssetBundle)
        core::string m_Name;
        // This form maps a path straight to an object, with no preload slice and no preload table.
        SerializedMapArray<std::pair<core::string, PPtr<Object> > > m_Container;
        PPtr<Object> m_MainAsset;
    };

    template<class TransferFunction>
    void StoredBundleV1::Transfer(TransferFunction& transfer)
    {
        // The version marks which stored form this is, and the order of the TRANSFER lines is the
        // order of the fields in the bytes.
        transfer.SetVersion(1);
        TRANSFER(m_Name);
        TRANSFER(m_Container);
        TRANSFER(m_MainAsset);
    }

    struct StoredBundleV2
    {
        DECLARE_SERIALIZE(AssetBundle)
        core::string m_Name;
        dynamic_array<PPtr<Object> > m_PreloadTable { kMemTempAlloc };
        SerializedMapArray<std::pair<core::string, AssetInfo> > m_Container;
        // Container entries and the main asset now carry a preload slice, and a bundle name is
        // added; runtime compatibility and path flags are still absent.
        AssetInfo m_MainAsset;
        core::string m_AssetBundleName;
    };

    template<class TransferFunction>
    void StoredBundleV2::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Name);
        TRANSFER(m_PreloadTable);
        TRANSFER(m_Container);
        TRANSFER(m_MainAsset);
        TRANSFER(m_AssetBundleName);
    }
}

TEST(AssetBundle, OlderStoredVersionsReadButAreRefused)
{
    StoredBundleV1 v1;
    v1.m_Name = "old";
    PPtr<Object> asset;
    asset.SetInstanceID(0);
    v1.m_Container.push_back(std::make_pair(core::string("assets/a.png"), asset));
    v1.m_Container.push_back(std::make_pair(core::string("assets/b.png"), asset));
    {
        std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(v1, "AssetBundle");
        ObjectHandle<AssetBundle> bundle;
        // A value that the old data cannot supply: finding 0 afterwards proves that reading reset
        // the field and did not just leave it.
        bundle->m_RuntimeCompatibility = 5;
        SerializationTests::ReadTypeTree(*bundle.object, *tree, SerializationTests::Write(v1), "AssetBundle");
        EXPECT_EQ(2u, bundle->m_Container.size());
        EXPECT_EQ(0, bundle->m_Container.begin()->second.preloadSize);
        EXPECT_EQ(0u, bundle->m_RuntimeCompatibility);
        // Data that stores no flags gets 7, and reading also prepares the lookups: the short name
        // 'a' finds 'assets/a.png' with no RebuildLookups call here.
        EXPECT_EQ(7, bundle->m_PathFlags);
        EXPECT_NE(bundle->GetPathRange("a").first, bundle->GetPathRange("a").second);
        core::string message;
        // Reading itself succeeds; the refusal comes from this later check, because compatibility
        // 0 is not accepted.
        EXPECT_FALSE(bundle->CheckRuntimeCompatibility("old", message));
    }
    StoredBundleV2 v2;
    v2.m_Name = "older";
    v2.m_AssetBundleName = "lesson";
    AssetInfo info;
    info.preloadSize = 1;
    v2.m_Container.push_back(std::make_pair(core::string("assets/c.png"), info));
    v2.m_PreloadTable.push_back(asset);
    {
        std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(v2, "AssetBundle");
        ObjectHandle<AssetBundle> bundle;
        SerializationTests::ReadTypeTree(*bundle.object, *tree, SerializationTests::Write(v2), "AssetBundle");
        EXPECT_EQ("lesson", std::string(bundle->m_AssetBundleName.c_str()));
        EXPECT_EQ(1u, bundle->m_PreloadTable.size());
        EXPECT_EQ(1, bundle->m_Container.begin()->second.preloadSize);
        // A new bundle starts with a compatibility that is accepted, so this 0 comes from reading
        // data without the field.
        EXPECT_EQ(0u, bundle->m_RuntimeCompatibility);
    }
}
