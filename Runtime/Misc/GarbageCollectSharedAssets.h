#pragma once

// UnloadUnusedAssets: a mark-and-sweep pass over every loaded object that deletes the assets
// nothing uses any more. Roots are the components of the running scenes, the global game managers,
// objects carrying hide flag 32, objects held by the asset-bundle module and by registered systems,
// and every engine object that script code can still reach. Everything reachable from a root
// through object references is kept; every other loaded object is deleted.
//
// Native code that holds an engine object the collection cannot see (a pointer or id in a native
// structure, not a serialized reference of another object) must set hide flag 32 on it; otherwise
// the object is unloaded when nothing else references it.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <atomic>

// Hide flag of objects the collection never unloads.
enum { kHideFlagDontUnloadUnusedAsset = 32 };

class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    // Bits of an entry's word.
    enum : uint32_t
    {
        kTypeIndexMask = (1u << 29) - 1,
        kReachedBit = 1u << 29,
        kPersistentBit = 1u << 30,
        kRootBit = 1u << 31
    };

    struct Entry
    {
        Object* object;
        uint32_t bits;
        uint32_t padding;
    };

    GenericSlowGarbageCollector();
    ~GenericSlowGarbageCollector() override;

    // Marks the id and returns it unchanged (the marker is the remap transfer's functor).
    int32_t GenerateID(int32_t instanceID, uint32_t metaFlags) override;

    // 0, ids without an entry and entries already reached are ignored.
    void MarkInstanceID(InstanceID instanceID);
    // Sets the reached bit; unless the class carries the no-follow attribute the entry is pushed
    // for its own references to be walked.
    void MarkEntry(uint32_t index);

    // ---- the collection's state (for the steps of UnloadUnusedAssets) ----
    void BuildCandidates();
    // With keepNonPersistent every object not loaded from a file is a root too.
    void FilterCandidates(bool keepNonPersistent = false);
    void CreateObjectMapping();
    void MarkRoots();
    void Traverse();
    void CollectUnreached(dynamic_array<InstanceID>& out);

    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }
    void* GetScanState() const { return m_ScanState; }
    void SetScanState(void* state) { m_ScanState = state; }

private:
    void MarkRoot(uint32_t index);
    void WalkEntry(uint32_t index);
    bool TakeSharedRoot(uint32_t& index);

    dynamic_array<Entry> m_Entries;
    IntHashMap<uint32_t> m_IDMap;
    dynamic_array<uint32_t> m_SharedRoots;
    std::atomic<int64_t> m_SharedRootCount;
    dynamic_array<uint32_t> m_Stack;
    PPtrRemapTransfer m_Remap;
    void* m_ScanState;
    // Classes whose objects are kept when reached but whose references are not followed, by
    // runtime type index.
    uint32_t m_NoFollow[RTTI::kMaxRuntimeTypeCount / 32];
};
static_assert(sizeof(GenericSlowGarbageCollector::Entry) == 16, "16-byte candidate entries");

// Systems that hold objects register here; each callback marks what it holds.
typedef CallbackArrayN<GenericSlowGarbageCollector&> UnusedAssetCollectionCallbacks;
UnusedAssetCollectionCallbacks& GetUnusedAssetCollectionCallbacks();

// One complete collection; reports to the console. The first flag only brackets memory-manager
// calls that have nothing to do here; with the second, objects made at run time (not loaded from
// a file) are kept even when nothing refers to them.
void CollectUnusedAssets(bool firstFlag, bool keepNonPersistent);
// The collection as scripts and scene loads ask for it: (true, false).
void UnloadUnusedAssets();
