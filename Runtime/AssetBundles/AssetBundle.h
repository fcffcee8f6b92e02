#pragma once

// The engine object that stands for one loaded asset bundle: its container (assets by path, with
// the range of the preload table to load with each), main asset, name, dependencies and scene
// files. Stored in the first serialized file of the bundle's archive.

#include "Runtime/AssetBundles/SerializedContainers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class ArchiveStorageReader;
struct SerializedType;

struct AssetInfo
{
    DECLARE_SERIALIZE(AssetInfo)
    std::int32_t preloadIndex = 0;
    std::int32_t preloadSize = 0;
    PPtr<Object> asset;
};

class AssetBundle : public NamedObject
{
    ZOLVA_DECLARE_CLASS(AssetBundle, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum PathFlags
    {
        kPathFlagByName = 1,             // index every entry by its file name without extension
        kPathFlagByFileName = 2,         // and with extension
        kPathFlagLowerCaseRequests = 4
    };
    // Keys ordered byte by byte as unsigned characters.
    typedef std::multimap<core::string, AssetInfo> AssetMap;
    typedef std::pair<AssetMap::const_iterator, AssetMap::const_iterator> Range;

    AssetBundle(MemLabelId label, ObjectCreationMode mode);
    ~AssetBundle() override;

    bool IgnoreInUnusedAssetScan() const override { return true; }

    // Rebuilds the short-name, asset and type lookups from the container.
    void RebuildLookups();
    // The entries matching a request path (exact, then by short name when it holds no "/").
    Range GetPathRange(const core::string& path) const;
    // Appends the preload range of the asset; false when the bundle does not hold it.
    bool CollectPreloadData(InstanceID asset, dynamic_array<InstanceID>& ids) const;
    // Appends preload entries [index, index + count) that exist; a range reaching outside the
    // table is logged and cut to the table.
    void AppendPreloadRange(std::int32_t index, std::int32_t count, dynamic_array<InstanceID>& ids) const;
    const RTTI* GetAssetType(InstanceID asset) const;
    bool GetSceneHash(const core::string& scenePath, core::string& outName) const;
    bool CheckRuntimeCompatibility(const core::string& bundleName, core::string& message) const;

    // "<name without extension>/" for nodes named as the build names bundle files, else empty.
    static core::string GetArchiveFolderName(const core::string& nodeName);
    static core::string GetArchiveMountPrefix(const core::string& nodeName);

    // Serialized data.
    dynamic_array<PPtr<Object> > m_PreloadTable;
    AssetMap m_Container;
    AssetInfo m_MainAsset;
    std::uint32_t m_RuntimeCompatibility;
    core::string m_AssetBundleName;
    std::vector<core::string> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;
    bool m_ExplicitDataLayout;
    std::int32_t m_PathFlags;
    SerializedMapArray<std::pair<core::string, core::string> > m_SceneHashes;

    // Not serialized.
    AssetMap m_NameContainer;
    AssetMap m_FileNameContainer;
    std::unordered_map<InstanceID, AssetInfo> m_AssetLookup;
    std::unordered_map<InstanceID, const RTTI*> m_TypeLookup;
    ArchiveStorageReader* m_ArchiveStorage;
    core::string m_StoragePath;
    bool m_StorageInCache;
    // The bundle's memory folder keeps the "mem:/" file system mounted until the unload.
    bool m_HoldsMemoryFileSystem;

private:
    void ApplyPathFlagRule();
};

// Whether the types a serialized file of a bundle lists match the running build: a file with type
// trees, or without types, passes; otherwise every type's stored hash must equal the one the
// build keeps for it (script hash for script components, class hash otherwise). The file is
// already open in the persistent manager.
bool CheckSerializedFileCompatibility(const core::string& filePath, const core::string& bundleName, core::string& message);

// The hash the running build keeps for a type of a file (all zero when it keeps none); the
// build's settings install it.
typedef Hash128 (*BuildTypeHashFunction)(const SerializedType& type);
void SetBuildTypeHashFunction(BuildTypeHashFunction function);
