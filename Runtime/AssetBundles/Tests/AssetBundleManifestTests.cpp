/*
 * Builds small manifests by hand and checks dependency walks, name lookups that ignore case and
 * slash direction, and the exact serialized bytes. A bundle's index ties its name entry to its
 * info entry, and dependencies are stored as such indexes, so AddBundle writes both entries
 * together. Names() turns results into plain strings for comparison.
 */
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/AssetBundles/Tests/AssetBundleTestSupport.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

namespace
{
    struct ManifestHandle : AssetBundleTests::ObjectHandle<AssetBundleManifest>
    {
        // The base class is initialized first, so this reference binds to a pointer that already
        // holds the created manifest.
        AssetBundleManifest*& manifest = object;
    };

    // Dependencies may name an index that has no entry yet, as loop-a does with 4, because they
    // are resolved when the manifest is queried. hashByte fills the first hash byte, enough to
    // tell two bundles apart.
    void AddBundle(AssetBundleManifest& m, int index, const char* name, std::vector<int> dependencies, std::uint8_t hashByte = 0)
    {
        m.m_AssetBundleNames.push_back(std::make_pair(index, core::string(name)));
        AssetBundleInfo info;
        info.AssetBundleHash.value.hashData.bytes[0] = hashByte;
        for (int d : dependencies)
            info.AssetBundleDependencies.push_back(d);
        m.m_AssetBundleInfos.push_back(std::make_pair(index, info));
    }

    std::vector<std::string> Names(const std::vector<core::string>& names)
    {
        std::vector<std::string> out;
        for (const core::string& n : names)
            out.push_back(n.c_str());
        return out;
    }
}

TEST(AssetBundleManifest, DependenciesAreTransitiveSortedAndStopAtCycles)
{
    ManifestHandle m;
    AddBundle(*m.manifest, 0, "base", {}, 7);
    AddBundle(*m.manifest, 1, "characters", { 0 });
    AddBundle(*m.manifest, 2, "characters/hero", { 1 }, 9);
    AddBundle(*m.manifest, 3, "loop-a", { 4 });
    AddBundle(*m.manifest, 4, "loop-b", { 3, 0 });
    m->m_AssetBundlesWithVariant.push_back(2);
    m->m_AssetBundlesWithVariant.push_back(0);

    // The request is folded to lower case, then 2 leads to 1 and 1 to 0. The bundle asked for is
    // left out of its own list.
    EXPECT_EQ((std::vector<std::string> { "base", "characters" }), Names(m->GetAllDependencies("Characters/Hero")));
    EXPECT_TRUE(m->GetAllDependencies("base").empty());
    // A cycle back to the start does not list the start.
    EXPECT_EQ((std::vector<std::string> { "base", "loop-b" }), Names(m->GetAllDependencies("loop-a")));
    LogCapture log;
    // An unknown name gives an empty list without a log entry, unlike GetAssetBundleHash below,
    // which warns.
    EXPECT_TRUE(m->GetAllDependencies("missing").empty());
    EXPECT_EQ(0u, log.Count());

    EXPECT_EQ(9, m->GetAssetBundleHash("Characters\\Hero").hashData.bytes[0]);
    EXPECT_EQ(2, m->GetAssetBundleIndex("CHARACTERS\\HERO"));
    EXPECT_FALSE(m->GetAssetBundleHash("Nope").IsValid());
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "AssetBundle with name \"Nope\" doesn't exist in the AssetBundleManifest."));
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ((std::vector<std::string> { "base", "characters/hero" }), Names(m->GetAllAssetBundlesWithVariant()));
    const std::vector<std::string> all { "base", "characters", "characters/hero", "loop-a", "loop-b" };
    EXPECT_EQ(all, Names(m->GetAllAssetBundles()));
    // An index with no name answers (and gets) the empty name, which lists no bundle.
    EXPECT_STREQ("", m->GetAssetBundleName(17).c_str());
    // Five names were added and the lookup of 17 inserted a sixth, so asking for a name can grow
    // the map.
    EXPECT_EQ(6u, m->m_AssetBundleNames.size());
    EXPECT_EQ(all, Names(m->GetAllAssetBundles()));
}

TEST(AssetBundleManifest, LongDependencyChainsNeedNoDeepRecursion)
{
    ManifestHandle m;
    const int count = 20000;
    // Each bundle but the last depends on the next one. Starting at 100000 keeps the names at six
    // digits, so their text order matches the index order. The first bundle then reaches the other
    // 19999.
    for (int i = 0; i < count; ++i)
        AddBundle(*m.manifest, i, ("b" + std::to_string(100000 + i)).c_str(), i + 1 < count ? std::vector<int> { i + 1 } : std::vector<int> {});
    EXPECT_EQ(static_cast<size_t>(count - 1), m->GetAllDependencies("b100000").size());
}

TEST(AssetBundleManifest, SerializedLayoutAndTypeTree)
{
    ManifestHandle m;
    m->SetName("m");
    // Index 5 has no bundle here, yet it is written as it stands: a count of 1, then 5, at the end
    // of the bytes.
    AddBundle(*m.manifest, 0, "ab", { 5 }, 0xEE);
    m->m_AssetBundlesWithVariant.push_back(0);
    // Counts and indexes take four bytes, and strings are padded to a multiple of four: 'ab'
    // becomes the length 2, two characters and two zeros.
    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(*m.manifest);
    // Little-endian as the writer produced it: name, names, variants, infos.
    std::vector<uint8_t> expected = { 1, 0, 0, 0, 'm', 0, 0, 0,
        1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0,
        1, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0 };
    EXPECT_EQ(expected, bytes);

    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(*m.manifest, "AssetBundleManifest");
    const std::pair<const char*, const char*> nodes[] = { { "AssetBundleNames", "map" }, { "AssetBundlesWithVariant", "set" },
        { "AssetBundleInfos.Array.data.second.AssetBundleHash", "Hash128" },
        { "AssetBundleInfos.Array.data.second.AssetBundleHash.bytes[15]", "UInt8" },
        { "AssetBundleInfos.Array.data.second.AssetBundleDependencies", "set" } };
    for (const auto& node : nodes)
    {
        const TypeTreeIterator it = tree->Root().FindByPath(node.first);
        // A failed lookup has to stop the test here, since the next line reads the node's type.
        ASSERT_FALSE(it.IsNull()) << node.first;
        EXPECT_STREQ(node.second, it.Type()) << node.first;
    }
}
