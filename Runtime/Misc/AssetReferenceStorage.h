#pragma once

// Counts references to engine objects held by things that are not objects themselves (animation
// playables hold the assets they play this way); the unused-asset collector treats every counted
// object as in use. Main thread.

#include "Runtime/BaseClasses/Object.h"

#include <cstdint>
#include <unordered_map>

class AssetReferenceStorage
{
public:
    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    // Adds a reference; id 0 is ignored.
    void Retain(InstanceID id);
    // Removes one; the entry goes with its last reference. Unknown ids and 0 do nothing.
    void Release(InstanceID id);
    std::uint32_t GetCount(InstanceID id) const;
    size_t GetEntryCount() const { return m_Counts.size(); }

private:
    static void MarkStored(const void* self, class GenericSlowGarbageCollector& collector);

    std::unordered_map<InstanceID, std::uint32_t> m_Counts;
    bool m_Registered;
};

// The process's storage, made on first use.
AssetReferenceStorage& GetAssetReferenceStorage();
void CleanupAssetReferenceStorage();
