/*
 * Keeps a reference count per instance id and reports the counted ids to the unused-asset
 * collection through a callback registered for the storage's lifetime.
 */
#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"

namespace
{
    AssetReferenceStorage* gStorage = nullptr;
}

AssetReferenceStorage::AssetReferenceStorage()
{
    m_Registered = GetUnusedAssetCollectionCallbacks().Register(&AssetReferenceStorage::MarkStored, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    // Unregisters the same function and pointer pair that was registered; otherwise the collection
    // would call MarkStored on a destroyed storage.
    if (m_Registered)
        GetUnusedAssetCollectionCallbacks().Unregister(&AssetReferenceStorage::MarkStored, this);
}

void AssetReferenceStorage::Retain(InstanceID id)
{
    // A new id starts from a zero count, so the first Retain gives 1.
    if (id != 0)
        ++m_Counts[id];
}

void AssetReferenceStorage::Release(InstanceID id)
{
    if (id == 0)
        return;
    const auto it = m_Counts.find(id);
    if (it == m_Counts.end())
        return;
    // Entries never stay at zero: a count of 2 drops to 1, and the next Release erases it.
    // MarkStored relies on this, as it marks each entry without reading its count.
    if (it->second <= 1)
        m_Counts.erase(it);
    else
        --it->second;
}

std::uint32_t AssetReferenceStorage::GetCount(InstanceID id) const
{
    const auto it = m_Counts.find(id);
    return it != m_Counts.end() ? it->second : 0;
}

void AssetReferenceStorage::MarkStored(const void* self, GenericSlowGarbageCollector& collector)
{
    const AssetReferenceStorage& storage = *static_cast<const AssetReferenceStorage*>(self);
    for (const auto& entry : storage.m_Counts)
        collector.MarkInstanceID(entry.first);
}

AssetReferenceStorage& GetAssetReferenceStorage()
{
    if (gStorage == nullptr)
        gStorage = ZOLVA_NEW(AssetReferenceStorage, kMemDefault)();
    return *gStorage;
}

void CleanupAssetReferenceStorage()
{
    if (gStorage != nullptr)
    {
        ZOLVA_DELETE(gStorage, kMemDefault);
        // Cleared so that a later GetAssetReferenceStorage makes a new, empty storage. References
        // handed out earlier are dead from here on.
        gStorage = nullptr;
    }
}
