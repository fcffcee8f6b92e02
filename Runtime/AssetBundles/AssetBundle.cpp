/*
 * Serializes a bundle's container and preload table and derives from them the lookups that answer
 * requests by path, short name or instance ID. Transfer reads the stored members, settles the path
 * flags and only then rebuilds the lookups, because the flags decide which name maps are filled.
 * Anything else that changes m_Container or m_PathFlags has to call RebuildLookups again. The
 * remaining functions derive archive folder names and compare the type hashes of a serialized file
 * with those of the running build.
 */
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <cstring>
#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(AssetBundle, 142, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)
INSTANTIATE_TEMPLATE_TRANSFER(AssetBundle)

namespace
{
    core::string LastComponent(const core::string& path)
    {
        const size_t slash = path.rfind('/');
        return slash == core::string::npos ? path : path.substr(slash + 1);
    }

    // Only a dot after the last slash counts: "v1.2/hero.png" becomes "v1.2/hero", while
    // "v1.2/hero" stays as it is.
    core::string WithoutExtension(const core::string& path)
    {
        const size_t dot = path.rfind('.');
        const size_t slash = path.rfind('/');
        if (dot == core::string::npos || (slash != core::string::npos && dot < slash))
            return path;
        return path.substr(0, dot);
    }
}

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(preloadIndex);
    TRANSFER(preloadSize);
    TRANSFER(asset);
}
INSTANTIATE_TEMPLATE_TRANSFER(AssetInfo)

AssetBundle::AssetBundle(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_PreloadTable(label), m_RuntimeCompatibility(1), m_IsStreamedSceneAssetBundle(false), m_ExplicitDataLayout(false),
    m_PathFlags(7), m_ArchiveStorage(nullptr), m_StorageInCache(false), m_HoldsMemoryFileSystem(false)
{
    SetHideFlags(61);
}

AssetBundle::~AssetBundle()
{
    if (m_ArchiveStorage != nullptr)
        m_ArchiveStorage->Release();
}

// Only ever adds the lower-case flag. Flags 1 become 5; flags 0 become 4 without an explicit
// layout and stay 0 with one.
void AssetBundle::ApplyPathFlagRule()
{
    if ((m_PathFlags & (kPathFlagByName | kPathFlagByFileName)) != 0 || !m_ExplicitDataLayout)
        m_PathFlags |= kPathFlagLowerCaseRequests;
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Readers start from 0 instead of the constructor's 1, so data that supplies no
        // compatibility mark is refused later. 7 sets all three path flags.
        m_RuntimeCompatibility = 0;
        m_PathFlags = 7;
    }
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // The first stored version kept only the container, as plain references, and the main
        // asset.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            SerializedMapArray<std::pair<core::string, PPtr<Object> > > stored;
            transfer.Transfer(stored, "m_Container");
            PPtr<Object> mainAsset;
            transfer.Transfer(mainAsset, "m_MainAsset");
            m_Container.clear();
            for (const auto& entry : stored)
            {
                // The preload index and size stay 0, so assets of such a bundle add nothing from
                // the preload table.
                AssetInfo info;
                info.asset = entry.second;
                m_Container.insert(std::make_pair(entry.first, info));
            }
            m_MainAsset = AssetInfo();
            m_MainAsset.asset = mainAsset;
            ApplyPathFlagRule();
            RebuildLookups();
            // The compatibility mark is still the 0 set above, so CheckRuntimeCompatibility
            // refuses this bundle.
            return;
        }
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");

    // The container travels as its entries in key order; readers and the reference walk put the
    // entries back.
    SerializedMapArray<std::pair<core::string, AssetInfo> > entries;
    for (const auto& entry : m_Container)
        entries.push_back(entry);
    transfer.Transfer(entries, "m_Container");
    // Writing and type tree building leave the container alone. Other transfers may have changed
    // the entries, so it is refilled from them; the multimap keeps entries with equal paths, in
    // their stored order.
    if constexpr (!std::is_same_v<TransferFunction, BinaryWriteTransfer> && !std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        m_Container.clear();
        for (auto& entry : entries)
            m_Container.insert(entry);
    }
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    // None of these fields holds an object reference, so a reference remap has nothing to do here.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
        // The flag is stored as a 32-bit integer. The same lines serve reading and writing, hence
        // the copy out before the transfer and back after it; any nonzero value reads as true.
        std::int32_t explicitLayout = m_ExplicitDataLayout ? 1 : 0;
        transfer.Transfer(explicitLayout, "m_ExplicitDataLayout");
        m_ExplicitDataLayout = explicitLayout != 0;
        transfer.Transfer(m_PathFlags, "m_PathFlags");
        transfer.Transfer(m_SceneHashes, "m_SceneHashes");
    }
    // Has to follow the field transfers above, which could otherwise overwrite the 0.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // The second version had no compatibility mark: such a bundle is refused.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_RuntimeCompatibility = 0;
    }
    ApplyPathFlagRule();
    // Needed after a remap too, since the asset and type lookups are keyed by instance IDs that
    // may have changed.
    RebuildLookups();
}

void AssetBundle::RebuildLookups()
{
    m_NameContainer.clear();
    m_FileNameContainer.clear();
    m_AssetLookup.clear();
    m_TypeLookup.clear();
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (const auto& entry : m_Container)
    {
        const InstanceID id = entry.second.asset.GetInstanceID();
        ids.push_back(id);
        // "ui/icon.png" is indexed here as "icon" and below as "icon.png". Keys keep their stored
        // case, so they must already be lower case to match a request that GetPathRange has
        // lowered.
        if (m_PathFlags & kPathFlagByName)
            m_NameContainer.insert(std::make_pair(WithoutExtension(LastComponent(entry.first)), entry.second));
        if (m_PathFlags & kPathFlagByFileName)
            m_FileNameContainer.insert(std::make_pair(LastComponent(entry.first), entry.second));
        // emplace keeps the first entry for an ID, so an asset listed under several paths uses the
        // preload range of the lowest key.
        m_AssetLookup.emplace(id, entry.second);
    }
    // Without a persistent manager the type lookup stays empty and GetAssetType returns null for
    // every asset.
    if (PathNamePersistentManager* manager = GetPersistentManagerPtr())
    {
        dynamic_array<const RTTI*> types(kMemTempAlloc);
        manager->GetClassesOfInstanceIDs(ids, types);
        for (size_t i = 0; i < ids.size() && i < types.size(); ++i)
            m_TypeLookup[ids[i]] = types[i];
    }
}

// Returns iterators into one of three maps, valid until the next RebuildLookups. No match gives an
// empty range, with first equal to second.
AssetBundle::Range AssetBundle::GetPathRange(const core::string& path) const
{
    core::string key = path;
    // "UI\Icon" becomes "ui/icon" when lower-casing is on. Only the letters A to Z are folded;
    // other bytes pass unchanged.
    for (size_t i = 0; i < key.size(); ++i)
    {
        if (key[i] == '\\')
            key[i] = '/';
        else if ((m_PathFlags & kPathFlagLowerCaseRequests) && key[i] >= 'A' && key[i] <= 'Z')
            key[i] = static_cast<char>(key[i] - 'A' + 'a');
    }
    Range range = m_Container.equal_range(key);
    // A key with a slash is a full path, and the name maps hold no slashes, so the search ends
    // here even without a match.
    if (range.first != range.second || key.find('/') != core::string::npos)
        return range;
    range = m_NameContainer.equal_range(key);
    if (range.first != range.second)
        return range;
    return m_FileNameContainer.equal_range(key);
}

void AssetBundle::AppendPreloadRange(std::int32_t index, std::int32_t count, dynamic_array<InstanceID>& ids) const
{
    if (count <= 0)
        return;
    // Indices come from the bundle's own data: never read outside the table.
    const std::int64_t size = static_cast<std::int64_t>(m_PreloadTable.size());
    // Widened to 64 bits because the sum of two 32-bit values can overflow. With a table of 10,
    // index 8 and count 5 give end 13, cut to 10, so entries 8 and 9 are appended. Index 12 leaves
    // begin past the end and appends nothing.
    std::int64_t begin = index;
    std::int64_t end = static_cast<std::int64_t>(index) + count;
    if (begin < 0 || end > size)
    {
        ErrorStringFormat("AssetBundle '%s' has a preload range [%d, %lld) outside its preload table of %lld entries",
            m_AssetBundleName.c_str(), index, static_cast<long long>(end), static_cast<long long>(size));
        begin = begin < 0 ? 0 : begin;
        end = end > size ? size : end;
    }
    for (std::int64_t i = begin; i < end; ++i)
        ids.push_back(m_PreloadTable[static_cast<size_t>(i)].GetInstanceID());
}

bool AssetBundle::CollectPreloadData(InstanceID asset, dynamic_array<InstanceID>& ids) const
{
    const auto it = m_AssetLookup.find(asset);
    if (it == m_AssetLookup.end())
        return false;
    AppendPreloadRange(it->second.preloadIndex, it->second.preloadSize, ids);
    // True means the bundle holds the asset, even if its range is empty and ids did not grow.
    return true;
}

const RTTI* AssetBundle::GetAssetType(InstanceID asset) const
{
    const auto it = m_TypeLookup.find(asset);
    return it != m_TypeLookup.end() ? it->second : nullptr;
}

// The first matching entry wins; outName is left untouched when there is none.
bool AssetBundle::GetSceneHash(const core::string& scenePath, core::string& outName) const
{
    for (const auto& entry : m_SceneHashes)
    {
        if (entry.first == scenePath)
        {
            outName = entry.second;
            return true;
        }
    }
    return false;
}

bool AssetBundle::CheckRuntimeCompatibility(const core::string& bundleName, core::string& message) const
{
    message.clear();
    // Any nonzero mark passes. The message below is cut to fit its buffer if the bundle name is
    // very long.
    if (m_RuntimeCompatibility != 0)
        return true;
    char text[1024];
    std::snprintf(text, sizeof(text), "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Zolva runtime. Rebuild the AssetBundle to fix this error.", bundleName.c_str());
    message = text;
    return false;
}

core::string AssetBundle::GetArchiveFolderName(const core::string& nodeName)
{
    static const char* const kPrefixes[] = { "BuildPlayer-", "CustomAssetBundle", "CAB" };
    for (const char* prefix : kPrefixes)
    {
        // The prefix is matched against the whole node name and is case-sensitive:
        // "CAB-12ab.extra" gives "CAB-12ab/", while "x/CAB-12ab" matches nothing.
        if (nodeName.compare(0, std::strlen(prefix), prefix) == 0)
            return WithoutExtension(LastComponent(nodeName)) + "/";
    }
    return core::string();
}

core::string AssetBundle::GetArchiveMountPrefix(const core::string& nodeName)
{
    return core::string("archive:/") + GetArchiveFolderName(nodeName);
}

namespace
{
    Hash128 NoBuildTypeHash(const SerializedType&)
    {
        return Hash128();
    }
    // Always points to a function, since passing null to SetBuildTypeHashFunction brings the
    // default back; callers need no null check.
    BuildTypeHashFunction gBuildTypeHash = &NoBuildTypeHash;
}

void SetBuildTypeHashFunction(BuildTypeHashFunction function)
{
    gBuildTypeHash = function != nullptr ? function : &NoBuildTypeHash;
}

bool CheckSerializedFileCompatibility(const core::string& filePath, const core::string& bundleName, core::string& message)
{
    message.clear();
    PathNamePersistentManager* manager = GetPersistentManagerPtr();
    SerializedFile* file = manager != nullptr ? manager->GetSerializedFile(filePath.c_str()) : nullptr;
    // Passes when there is nothing to compare, which includes a file the manager does not know, so
    // the file must be open before this call.
    if (file == nullptr || file->HasTypeTrees() || file->GetTypes().empty())
        return true;
    for (const SerializedType& type : file->GetTypes())
    {
        if (IsClassIDRemapped(type.GetClassID()))
            continue;
        const Hash128 expected = gBuildTypeHash(type);
        if (expected == type.oldTypeHash)
            continue;
        // Chooses only the wording; scripts and engine classes go through the same hash
        // comparison. The first mismatch ends the check.
        const bool script = type.type != nullptr && type.type->IsDerivedFrom(TypeOf<MonoBehaviour>());
        char text[1024];
        std::snprintf(text, sizeof(text),
            script ? "The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error."
                   : "The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.",
            bundleName.c_str());
        message = text;
        return false;
    }
    return true;
}
