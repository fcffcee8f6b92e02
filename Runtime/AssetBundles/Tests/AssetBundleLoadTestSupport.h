/*
 * Turns short descriptions of bundles into archive bytes and gives the load tests an environment
 * to load them in. A spec is first built into nodes, that is, files with their bytes. The nodes
 * are then packed either by the content builder's archive writer, through a file on disk, or by
 * hand into a single LZMA block. The fixture loads such bytes, remembers the bundles by instance
 * ID, and unloads what is left before it restores the shared engine state.
 */
#pragma once

// Bundles for the load tests: built by the content builder's bundle writer from engine objects,
// or laid out byte by byte from the archive format (LZMA streams, broken tables).

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/Tests/AssetBundleTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestBuilder.h"
#include "Tools/ContentBuilder/AssetBundleWriter.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AssetBundleTests
{
    using ArchiveTests::Bytes;

    // One asset of a test bundle: a named object of class T at a container path.
    struct AssetSpec
    {
        std::string path;
        // Must be a name that the class registry knows, of a class derived from NamedObject,
        // because the builder casts the new object to that type to name it.
        const char* className;
        std::string name;
        // Container paths of this bundle, or "<bundle>:<path>" of another, loaded with it.
        std::vector<std::string> preload;
    };

    // The order of the assets matters: the asset at index i gets path ID i + 2, and other bundles
    // compute the same ID from the spec when they refer to it.
    struct BundleSpec
    {
        std::string name;
        std::vector<std::string> dependencies;
        std::vector<AssetSpec> assets;
        // The tests load bundles with the value 1 and expect 0 to be refused as incompatible.
        std::uint32_t runtimeCompatibility = 1;
        bool withBundleObject = true;
    };

    // Builds the nodes of a bundle. Objects of other bundles named in preload lists are looked up
    // in `others` (built earlier) by bundle name and path; their path ids follow the asset order.
    inline std::vector<ContentBuilder::BundleNode> BuildNodes(const BundleSpec& spec, const std::vector<BundleSpec>& others = {})
    {
        // Collects every object made here, including the proxies for other bundles, so that one
        // loop at the end can destroy them.
        std::vector<Object*> made;
        auto make = [&](const char* className, const std::string& name) {
            const RTTI* type = GetClassRegistry().FindRTTIByName(className);
            Object* object = Object::CreateObjectOfType(TypeOf<Object>(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
            static_cast<NamedObject*>(object)->SetName(name.c_str());
            made.push_back(object);
            return object;
        };
        ContentBuilder::AssetBundleContent content;
        content.assetBundleName = spec.name;
        content.dependencies = spec.dependencies;
        content.runtimeCompatibility = spec.runtimeCompatibility;
        std::vector<Object*> own;
        for (size_t i = 0; i < spec.assets.size(); ++i)
        {
            own.push_back(make(spec.assets[i].className, spec.assets[i].name));
            // Path IDs start at 2: three assets get 2, 3 and 4. The lookup in other bundles below
            // has to use the same rule.
            content.objects.push_back(std::make_pair(own.back(), (std::int64_t)(i + 2)));
        }
        // A second pass, because a preload list may name an asset that comes later in the spec,
        // and its object must already exist by then.
        for (size_t i = 0; i < spec.assets.size(); ++i)
        {
            ContentBuilder::AssetBundleContent::Entry entry;
            entry.path = spec.assets[i].path;
            entry.asset = own[i];
            for (const std::string& reference : spec.assets[i].preload)
            {
                // Without a colon the reference is a path in this bundle. Otherwise the first
                // colon splits it: "lessons/shared:assets/shared/skin.mat" gives the owner
                // "lessons/shared" and the path "assets/shared/skin.mat". A reference that matches
                // nothing adds no entry.
                const size_t colon = reference.find(':');
                if (colon == std::string::npos)
                {
                    for (size_t j = 0; j < spec.assets.size(); ++j)
                        if (spec.assets[j].path == reference)
                            entry.preload.push_back(own[j]);
                    continue;
                }
                const std::string owner = reference.substr(0, colon);
                const std::string path = reference.substr(colon + 1);
                for (const BundleSpec& other : others)
                {
                    if (other.name != owner)
                        continue;
                    for (size_t j = 0; j < other.assets.size(); ++j)
                    {
                        if (other.assets[j].path != path)
                            continue;
                        // The proxy gives the preload list something to point at. It is listed
                        // under externals and not among the bundle's own objects, so what
                        // identifies the real asset is the owner's file path together with the
                        // path ID j + 2.
                        Object* proxy = make(other.assets[j].className, other.assets[j].name);
                        entry.preload.push_back(proxy);
                        ContentBuilder::AssetBundleContent::External external;
                        external.filePath = ContentBuilder::BundleFilePath(ContentBuilder::BundleFileName(owner));
                        external.objects.push_back(std::make_pair(proxy, (std::int64_t)(j + 2)));
                        content.externals.push_back(external);
                    }
                }
            }
            content.container.push_back(entry);
        }
        std::vector<ContentBuilder::BundleNode> nodes;
        std::string error;
        if (spec.withBundleObject)
        {
            EXPECT_TRUE(ContentBuilder::BuildAssetBundleNodes(content, nodes, &error)) << error;
        }
        else
        {
            // A serialized file with the assets only.
            ContentBuilder::ObjectFileBuilder builder;
            for (const auto& object : content.objects)
                builder.AddObject(object.first, object.second);
            ContentBuilder::BundleNode node;
            node.path = ContentBuilder::BundleFileName(spec.name);
            node.flags = kNodeSerializedFile;
            EXPECT_TRUE(builder.Write(node.bytes, &error)) << error;
            nodes.push_back(node);
        }
        // This has to wait until the nodes are written, because content refers to the objects by
        // plain pointers. The nodes hold finished bytes and need the objects no longer.
        for (Object* object : made)
            DestroySingleObject(object);
        return nodes;
    }

    // Writes the archive into the folder and reads it back. The file stays there under the given
    // name, so a test can also load it by path. If crc is given, it receives the checksum that the
    // writer computed.
    inline Bytes ArchiveBytes(const std::vector<ContentBuilder::BundleNode>& nodes, const TemporaryFolder& folder, const std::string& name,
                              const ContentBuilder::ArchiveOptions& options = ContentBuilder::ArchiveOptions(), std::uint32_t* crc = nullptr)
    {
        std::string error;
        const std::string path = folder / name;
        EXPECT_TRUE(ContentBuilder::WriteAssetBundleArchive(nodes, path, options, crc, &error)) << error;
        const std::string text = TemporaryFolder::ReadFile(path);
        return Bytes(text.begin(), text.end());
    }

    // The same nodes laid out by hand as one LZMA-streamed block (the download form).
    inline Bytes LzmaStreamBytes(const std::vector<ContentBuilder::BundleNode>& nodes)
    {
        ArchiveTests::CurrentArchiveSpec spec;
        Bytes all;
        for (const ContentBuilder::BundleNode& node : nodes)
        {
            // The offset is the amount of data gathered so far, so it must be taken before the
            // node's bytes are appended. Nodes of 100 and 40 bytes get the offsets 0 and 100 in a
            // block of 140 bytes.
            spec.nodes.push_back(ArchiveTests::TestNode { all.size(), node.bytes.size(), node.flags, node.path });
            all.insert(all.end(), node.bytes.begin(), node.bytes.end());
        }
        spec.blocks.push_back(ArchiveTests::LzmaBlock(all, true));
        return ArchiveTests::BuildCurrentArchive(spec);
    }

    // Object layer, persistent manager and a download cache under a temporary Library folder.
    class BundleLoadFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayer();
            // Created by the first test that needs it and left in place for later ones, since
            // TearDown does not remove it.
            if (GetPersistentManagerPtr() == nullptr)
                InitPathNamePersistentManager();
            // Just the library path is replaced, in a copy. The saved paths go back unchanged in
            // TearDown.
            m_SavedPaths = GetSandboxPaths();
            SandboxPaths paths = m_SavedPaths;
            paths.library = m_Folder.MakeFolder("Library");
            SetSandboxPaths(paths);
        }
        void TearDown() override
        {
            // The order matters: bundles go first, as their data may lie in the cache, then the
            // caching manager, and the paths last. The temporary folder is a member, so it still
            // exists while this runs. An ID whose bundle the test already unloaded no longer
            // resolves and is skipped.
            for (InstanceID id : m_Loaded)
                if (AssetBundle* bundle = dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(id)))
                    UnloadAssetBundle(bundle, true);
            CleanupCachingManager();
            SetSandboxPaths(m_SavedPaths);
        }
        // Remembers a loaded bundle so that the test leaves nothing mounted.
        AssetBundle* Keep(AssetBundle* bundle)
        {
            // Null is passed through unrecorded, so a load that may fail can be wrapped directly
            // and its result checked afterwards.
            if (bundle != nullptr)
                m_Loaded.push_back(bundle->GetInstanceID());
            return bundle;
        }
        // The default crc of 0 is what tests pass when they want no checksum comparison.
        AssetBundle* LoadBytes(const Bytes& bytes, std::uint32_t crc = 0)
        {
            return Keep(LoadAssetBundleFromMemory(bytes.data(), bytes.size(), crc));
        }

        TemporaryFolder m_Folder;
        SandboxPaths m_SavedPaths;
        std::vector<InstanceID> m_Loaded;
    };
}
