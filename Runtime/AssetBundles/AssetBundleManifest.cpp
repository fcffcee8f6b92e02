/*
 * Answers name, hash and dependency queries from three serialized containers that refer to bundles
 * by integer index. A query first turns the name into an index by a linear scan, then finds the
 * bundle's info by binary search, so the entries must stay ordered by index. Some lookups insert
 * an entry for an index that has none, which is why they are not const and why references into the
 * containers are short-lived. Name lists are sorted just before they are returned.
 */
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstdio>
#include <set>

ZOLVA_IMPLEMENT_CLASS(AssetBundleManifest, 290, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AssetBundleManifest)
INSTANTIATE_TEMPLATE_TRANSFER(AssetBundleManifest)

template<class TransferFunction>
void SerializedHash128::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = { "bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]",
        "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]" };
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(value.hashData.bytes[i], kNames[i]);
}

template<class TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    transfer.Transfer(AssetBundleDependencies, "AssetBundleDependencies");
}

AssetBundleManifest::AssetBundleManifest(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    SetHideFlags(61);
}

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AssetBundleNames, "AssetBundleNames");
    transfer.Transfer(m_AssetBundlesWithVariant, "AssetBundlesWithVariant");
    transfer.Transfer(m_AssetBundleInfos, "AssetBundleInfos");
}

// Only the key is normalized: "UI\Main" is looked up as "ui/main", while stored names are compared
// as they are. Letters outside ASCII are left alone.
int AssetBundleManifest::GetAssetBundleIndex(const core::string& name) const
{
    core::string key = name;
    for (size_t i = 0; i < key.size(); ++i)
    {
        if (key[i] >= 'A' && key[i] <= 'Z')
            key[i] = static_cast<char>(key[i] - 'A' + 'a');
        else if (key[i] == '\\')
            key[i] = '/';
    }
    for (const auto& entry : m_AssetBundleNames)
    {
        if (entry.second == key)
            return entry.first;
    }
    return -1;
}

// Inserting at the lower bound keeps the entries ordered for the next search. The name is returned
// by value, so a later insertion cannot invalidate it.
core::string AssetBundleManifest::GetAssetBundleName(int index)
{
    auto it = std::lower_bound(m_AssetBundleNames.begin(), m_AssetBundleNames.end(), index,
        [](const std::pair<std::int32_t, core::string>& entry, int value) { return entry.first < value; });
    if (it == m_AssetBundleNames.end() || it->first != index)
        it = m_AssetBundleNames.insert(it, std::make_pair(static_cast<std::int32_t>(index), core::string()));
    return it->second;
}

// The pointer goes into the array and is valid until the next insertion, such as one by
// GetOrAddInfo.
AssetBundleInfo* AssetBundleManifest::FindInfo(int index)
{
    auto it = std::lower_bound(m_AssetBundleInfos.begin(), m_AssetBundleInfos.end(), index,
        [](const std::pair<std::int32_t, AssetBundleInfo>& entry, int value) { return entry.first < value; });
    return it != m_AssetBundleInfos.end() && it->first == index ? &it->second : nullptr;
}

AssetBundleInfo& AssetBundleManifest::GetOrAddInfo(int index)
{
    auto it = std::lower_bound(m_AssetBundleInfos.begin(), m_AssetBundleInfos.end(), index,
        [](const std::pair<std::int32_t, AssetBundleInfo>& entry, int value) { return entry.first < value; });
    if (it == m_AssetBundleInfos.end() || it->first != index)
        it = m_AssetBundleInfos.insert(it, std::make_pair(static_cast<std::int32_t>(index), AssetBundleInfo()));
    return it->second;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const core::string& name)
{
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
    {
        WarningStringFormat("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str());
        return Hash128();
    }
    // A named bundle without an info gets a default one inserted here; its hash is copied out.
    return GetOrAddInfo(index).AssetBundleHash.value;
}

std::vector<core::string> AssetBundleManifest::GetAllDependencies(const core::string& name)
{
    std::vector<core::string> result;
    const int start = GetAssetBundleIndex(name);
    if (start == -1)
        return result;
    // Depth first with an explicit stack: a long chain must not exhaust the thread's stack.
    std::set<int> found;
    // Each element holds a bundle index and the position of its next dependency to visit. With 0
    // depending on 1 and 1 on 0, the walk finds 1, then 0, walks 0 once more, meets 1 again and
    // ends.
    std::vector<std::pair<int, size_t> > stack;
    stack.push_back(std::make_pair(start, 0));
    while (!stack.empty())
    {
        // FindInfo does not insert, so the walk leaves the manifest unchanged, and an index
        // without an info counts as having no dependencies.
        const AssetBundleInfo* info = FindInfo(stack.back().first);
        const size_t next = stack.back().second;
        if (info == nullptr || next >= info->AssetBundleDependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The position moves on before the push below, which may reallocate the stack and move its
        // elements.
        ++stack.back().second;
        const int dependency = info->AssetBundleDependencies[next];
        if (found.insert(dependency).second)
            stack.push_back(std::make_pair(dependency, 0));
    }
    // A cycle puts the start itself into the set, and a bundle is not its own dependency.
    found.erase(start);
    for (int index : found)
        result.push_back(GetAssetBundleName(index));
    std::sort(result.begin(), result.end(), [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    return result;
}

std::vector<core::string> AssetBundleManifest::GetAllAssetBundles() const
{
    std::vector<core::string> result;
    // GetAssetBundleName can leave entries with empty names behind; they are not bundles.
    for (const auto& entry : m_AssetBundleNames)
        if (!entry.second.empty())
            result.push_back(entry.second);
    std::sort(result.begin(), result.end(), [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    return result;
}

std::vector<core::string> AssetBundleManifest::GetAllAssetBundlesWithVariant()
{
    std::vector<core::string> result;
    for (std::int32_t index : m_AssetBundlesWithVariant)
        result.push_back(GetAssetBundleName(index));
    std::sort(result.begin(), result.end(), [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    return result;
}
