#pragma once

// Describes a set of asset bundles built together: their names (lower case), which have
// variants, each one's version hash and direct dependencies. Scripts ask it for a bundle's hash
// and for every bundle to load before a given one.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/AssetBundles/SerializedContainers.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <utility>
#include <vector>

// A version hash as its 16 bytes ("bytes[0]" to "bytes[15]").
struct SerializedHash128
{
    DECLARE_SERIALIZE_NO_PPTR(Hash128)
    Hash128 value;
};

struct AssetBundleInfo
{
    DECLARE_SERIALIZE_NO_PPTR(AssetBundleInfo)
    SerializedHash128 AssetBundleHash;
    SerializedSetArray<std::int32_t> AssetBundleDependencies;
};

class AssetBundleManifest : public NamedObject
{
    ZOLVA_DECLARE_CLASS(AssetBundleManifest, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AssetBundleManifest(MemLabelId label, ObjectCreationMode mode);

    // The index of a name (lower-cased, "\" as "/"), or -1.
    int GetAssetBundleIndex(const core::string& name) const;
    // The name of an index; an index without one gets an entry with the empty name.
    core::string GetAssetBundleName(int index);
    // The version hash; zero (with a warning for an unknown name) when there is none.
    Hash128 GetAssetBundleHash(const core::string& name);
    // Every bundle the named one depends on, directly or not, sorted by name; cycles end where
    // they return.
    std::vector<core::string> GetAllDependencies(const core::string& name);
    std::vector<core::string> GetAllAssetBundlesWithVariant();
    // Every bundle the manifest names (an index without a name is none), sorted by name.
    std::vector<core::string> GetAllAssetBundles() const;

    // The stored data, for the builder and the tests.
    SerializedMapArray<std::pair<std::int32_t, core::string> > m_AssetBundleNames;
    SerializedSetArray<std::int32_t> m_AssetBundlesWithVariant;
    SerializedMapArray<std::pair<std::int32_t, AssetBundleInfo> > m_AssetBundleInfos;

private:
    AssetBundleInfo* FindInfo(int index);
    AssetBundleInfo& GetOrAddInfo(int index);
};
