#pragma once

// Builds asset bundles: an archive whose first node is a serialized file holding the AssetBundle
// object (path id 1: its container, preload table and dependencies) and the bundle's objects,
// followed by any resource nodes. The archive's blocks are LZ4 chunks or stored raw; the CRC is
// that of the archive's whole uncompressed data, which the loader checks against. Objects of other
// bundles are referenced through the other bundle's file path.
//
//   AssetBundleContent content;
//   content.assetBundleName = "lessons/anatomy";
//   content.objects = {{mesh, 2}};
//   content.container = {{"assets/heart.mesh", mesh, {mesh}}};
//   std::vector<BundleNode> nodes;
//   BuildAssetBundleNodes(content, nodes, &error);
//   WriteAssetBundleArchive(nodes, path, ArchiveOptions(), &crc, &error);

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TypeTree;

namespace ContentBuilder
{
    struct BundleNode
    {
        std::string path;
        std::vector<std::uint8_t> bytes;
        std::uint32_t flags = 0;
    };

    struct AssetBundleContent
    {
        struct Entry
        {
            std::string path;
            Object* asset = nullptr;
            // The objects loaded with the asset (its preload range); usually the asset first.
            std::vector<Object*> preload;
        };
        // A bundle whose objects this one references: its serialized file's path at run time
        // (BundleFilePath of its file name) and the path ids of its objects.
        struct External
        {
            std::string filePath;
            std::vector<std::pair<Object*, std::int64_t> > objects;
        };

        std::string assetBundleName;
        // The first node's name; empty: "CAB-" and 32 hexadecimal digits derived from the name.
        std::string fileName;
        std::vector<std::string> dependencies;
        std::vector<std::pair<Object*, std::int64_t> > objects;     // path id 1 is the bundle's own
        std::vector<Entry> container;
        std::vector<External> externals;
        // Objects whose stored bytes the builder made itself: the identity object stands for
        // them in references and preload lists.
        struct WrittenObject
        {
            Object* identity = nullptr;
            std::int64_t pathID = 0;
            std::int32_t classID = 0;
            std::shared_ptr<TypeTree> tree;
            std::vector<std::uint8_t> data;
        };
        std::vector<WrittenObject> writtenObjects;
        // Further nodes stored as they are (resource data).
        std::vector<std::pair<std::string, std::vector<std::uint8_t> > > resources;
        std::vector<std::pair<std::string, std::string> > sceneHashes;
        bool isStreamedSceneAssetBundle = false;
        bool explicitDataLayout = false;
        int pathFlags = 7;
        std::uint32_t runtimeCompatibility = 1;
        bool typeTrees = true;
    };

    struct ArchiveOptions
    {
        int compression = 2;                        // 0 raw, 2 LZ4
        std::uint32_t blockSize = 128 * 1024;
        bool tableAfterHeader = false;
    };

    // The first node's name for a bundle name.
    std::string BundleFileName(const std::string& assetBundleName);
    // Where a bundle's serialized file is found once it is loaded.
    std::string BundleFilePath(const std::string& fileName);

    bool BuildAssetBundleNodes(const AssetBundleContent& content, std::vector<BundleNode>& out, std::string* error);
    // outCRC (when given) receives the CRC-32 of the uncompressed data (the nodes in order).
    bool WriteAssetBundleArchive(const std::vector<BundleNode>& nodes, const std::string& path, const ArchiveOptions& options,
                                 std::uint32_t* outCRC, std::string* error);

    // The manifest bundle of a set of bundles: names, hashes and direct dependencies by name.
    struct ManifestEntry
    {
        std::string name;
        Hash128 hash;
        std::vector<std::string> dependencies;
        bool hasVariant = false;
    };
    bool BuildManifestBundleNodes(const std::string& manifestBundleName, const std::vector<ManifestEntry>& entries,
                                  std::vector<BundleNode>& out, std::string* error);

    // Builds the bundles described by the text sources (*.bundle.txt) of a folder into outFolder,
    // each as "<name with / as _>.bundle", and the manifest bundle "<manifestName>". Format of a
    // source:
    //   name = lessons/anatomy
    //   depends = lessons/shared
    //   asset <container path> <class> <object name> [preload <bundle name>:<container path> ...]
    // With `namedPaths` each bundle is written at "<outFolder>/<name>" instead (its folders made),
    // where a loader that appends the manifest's names to a base location finds it.
    bool BuildBundlesFromSources(const std::string& sourceFolder, const std::string& outFolder, const std::string& manifestName,
                                 std::string* error, bool namedPaths = false);
}
