/*
 * Tells registered systems which transforms changed store, parent or children or were destroyed,
 * by passing slot records to their callbacks. A system's index is also its bit in each slot's
 * interest mask, so a callback runs when its kinds match the change and the slot has that bit.
 * Changes along a parent chain or subtree are gathered into a record list and filtered per system
 * in one place. The transform-access arrays are a client of this: they register two systems and
 * use a global map from instance ID to array position to rewrite stored accesses.
 */
#include "Runtime/BaseClasses/LabelledSTLAllocator.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <map>

namespace
{
    // Null until created and again after teardown, so the pointer getter can return null, while
    // the reference getter creates the object on demand.
    TransformHierarchyChangeDispatch* g_HierarchyDispatch = nullptr;

    void CreateHierarchyDispatch(void*)
    {
        if (g_HierarchyDispatch == nullptr)
            g_HierarchyDispatch = ZOLVA_NEW(TransformHierarchyChangeDispatch, kMemDefault)();
    }

    void DestroyHierarchyDispatch(void*)
    {
        ZOLVA_DELETE(g_HierarchyDispatch, kMemDefault);
        g_HierarchyDispatch = nullptr;
    }

    StaticInitRegistration s_HierarchyDispatchInit(&CreateHierarchyDispatch, &DestroyHierarchyDispatch, -2);

    // Collects records in a buffer on the stack, moving to temporary memory beyond its size.
    class RecordBuffer
    {
    public:
        RecordBuffer() : m_Heap(kMemTempAlloc), m_Count(0) {}

        // Must run before the first Push, with an upper bound on the pushes to come: Data switches
        // to the heap once that is non-empty, entries already on the stack are not carried over,
        // and Push checks no bounds.
        void Reserve(uint32_t count)
        {
            if (count > TransformHierarchyChangeDispatch::kStackRecords)
                m_Heap.resize_uninitialized(count);
        }
        TransformAccess* Data() { return m_Heap.empty() ? m_Stack : m_Heap.data(); }
        void Push(const TransformAccess& access) { Data()[m_Count++] = access; }
        uint32_t Count() const { return m_Count; }
        void Clear() { m_Count = 0; }

    private:
        TransformAccess m_Stack[TransformHierarchyChangeDispatch::kStackRecords];
        dynamic_array<TransformAccess> m_Heap;
        uint32_t m_Count;
    };
}

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr()
{
    return g_HierarchyDispatch;
}

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    if (g_HierarchyDispatch == nullptr)
        CreateHierarchyDispatch(nullptr);
    return *g_HierarchyDispatch;
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_UsedSystems(0)
{
    for (Entry& entry : m_Systems)
    {
        entry.kinds = 0;
        entry.callback = nullptr;
    }
}

TransformHierarchyChangeDispatch::~TransformHierarchyChangeDispatch()
{
}

// Takes the lowest free entry and returns its position, which doubles as the bit number: index 3
// is bit 1 << 3 = 8 in m_UsedSystems and in the slot masks. An entry counts as free while its
// kinds are 0, so kinds must be non-zero to hold it. With no free entry an error is logged and
// kInvalidSystem returned.
TransformHierarchyChangeDispatch::SystemIndex TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t kinds,
                                                                                                Callback* callback)
{
    for (uint32_t i = 0; i < kMaxSystems; ++i)
    {
        Entry& entry = m_Systems[i];
        if (entry.kinds != 0)
            continue;
        entry.kinds = kinds;
        entry.callback = callback;
        entry.name.assign(name != nullptr ? name : "");
        m_UsedSystems |= 1u << i;
        return i;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return kInvalidSystem;
}

// Resets the caller's index to kInvalidSystem, so a second call with the same variable does
// nothing. Zeroing kinds is what frees the entry for a later RegisterSystem.
void TransformHierarchyChangeDispatch::UnregisterSystem(SystemIndex& system)
{
    if (system == kInvalidSystem)
        return;
    if (system < kMaxSystems)
    {
        Entry& entry = m_Systems[system];
        m_UsedSystems &= ~(1u << system);
        entry.kinds = 0;
        entry.callback = nullptr;
        entry.name.clear();
    }
    system = kInvalidSystem;
}

// An index of kMaxSystems or more is ignored, which also bounds the shifts below. The access must
// refer to an existing slot, since its hierarchy is dereferenced directly.
void TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess access, SystemIndex system, bool interested)
{
    if (system >= kMaxSystems)
        return;
    uint32_t& bits = access.hierarchy->hierarchySystemInterested[access.index];
    if (interested)
        bits |= 1u << system;
    else
        bits &= ~(1u << system);
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(TransformAccess access, SystemIndex system) const
{
    return system < kMaxSystems && (access.hierarchy->hierarchySystemInterested[access.index] & (1u << system)) != 0;
}

void TransformHierarchyChangeDispatch::NotifyTransform(TransformAccess access, uint32_t kinds)
{
    // Read once up front, so a callback that changes the slot's bits does not alter which other
    // systems hear of this change.
    const uint32_t interest = access.hierarchy->hierarchySystemInterested[access.index];
    for (uint32_t i = 0; i < kMaxSystems; ++i)
    {
        const Entry& entry = m_Systems[i];
        if ((entry.kinds & kinds) != 0 && (interest & (1u << i)) != 0 && entry.callback != nullptr)
            entry.callback(&access, 1);
    }
}

// Groups the records by system, so each system gets at most one call per change, with its records
// in the order given. With masks 0b01 for record 0 and 0b10 for record 1 the union is 0b11: system
// 0 receives record 0 and system 1 receives record 1.
void TransformHierarchyChangeDispatch::NotifyRecords(const TransformAccess* records, uint32_t count, uint32_t kinds)
{
    uint32_t any = 0;
    for (uint32_t r = 0; r < count; ++r)
        any |= records[r].hierarchy->hierarchySystemInterested[records[r].index];
    if (any == 0)
        return;

    RecordBuffer selected;
    // One system can select at most count records, so a single reservation serves all passes of
    // the loop.
    selected.Reserve(count);
    for (uint32_t i = 0; i < kMaxSystems; ++i)
    {
        const Entry& entry = m_Systems[i];
        const uint32_t bit = 1u << i;
        if ((entry.kinds & kinds) == 0 || (any & bit) == 0 || entry.callback == nullptr)
            continue;
        selected.Clear();
        // The masks are read again for each system, because an earlier callback may have cleared
        // bits, as the destroy callback of the access arrays does.
        for (uint32_t r = 0; r < count; ++r)
            if (records[r].hierarchy->hierarchySystemInterested[records[r].index] & bit)
                selected.Push(records[r]);
        if (selected.Count() != 0)
            entry.callback(selected.Data(), selected.Count());
    }
}

// Reports slot and its ancestors, nearest first. The chain is walked once to size the buffer and
// once to fill it; parent index -1 ends it.
void TransformHierarchyChangeDispatch::NotifyParentChain(TransformHierarchy* hierarchy, int32_t slot, uint32_t kinds)
{
    if (hierarchy == nullptr || slot < 0 || m_UsedSystems == 0)
        return;
    uint32_t count = 0;
    for (int32_t i = slot; i != -1; i = hierarchy->parentIndices[i])
        ++count;
    RecordBuffer records;
    records.Reserve(count);
    for (int32_t i = slot; i != -1; i = hierarchy->parentIndices[i])
        records.Push(TransformAccess{ hierarchy, (uint32_t)i });
    NotifyRecords(records.Data(), records.Count(), kinds);
}

void TransformHierarchyChangeDispatch::NotifySubtree(TransformHierarchy* hierarchy, int32_t slot, uint32_t kinds)
{
    if (hierarchy == nullptr || slot < 0 || m_UsedSystems == 0)
        return;
    // The count includes slot itself, so a leaf has 1 and yields just its own record. The subtree
    // is the run of that many slots along nextIndices, which holds as long as the chain is kept in
    // depth-first order.
    const uint32_t count = hierarchy->deepChildCount[slot];
    RecordBuffer records;
    records.Reserve(count);
    int32_t i = slot;
    for (uint32_t k = 0; k < count && i != -1; ++k, i = hierarchy->nextIndices[i])
        records.Push(TransformAccess{ hierarchy, (uint32_t)i });
    NotifyRecords(records.Data(), records.Count(), kinds);
}

// ---- transform-access arrays ----

namespace
{
    // One position in one array where an access is stored. The array is not owned; its destructor
    // removes its entries from the map.
    struct AccessArrayEntry
    {
        TransformAccessArray* array;
        size_t index;
    };

    // A multimap, because one transform can be in several arrays, or several times in the same
    // one.
    typedef std::multimap<int32_t, AccessArrayEntry, std::less<int32_t>,
                          LabelledSTLAllocator<std::pair<const int32_t, AccessArrayEntry>, kMemDefaultId> >
        AccessArrayMap;

    AccessArrayMap* g_AccessArrayEntries = nullptr;
    TransformHierarchyChangeDispatch::SystemIndex g_AccessArrayChangeSystem = TransformHierarchyChangeDispatch::kInvalidSystem;
    TransformHierarchyChangeDispatch::SystemIndex g_AccessArrayDestroySystem = TransformHierarchyChangeDispatch::kInvalidSystem;

    AccessArrayMap& AccessArrayEntries()
    {
        if (g_AccessArrayEntries == nullptr)
            g_AccessArrayEntries = ZOLVA_NEW(AccessArrayMap, kMemDefault)();
        return *g_AccessArrayEntries;
    }

    // The records already name the new store and slot, so the transform is found through them, and
    // its instance ID leads to the array positions that still hold the old access.
    void OnAccessArrayTransformsMoved(const TransformAccess* records, uint32_t count)
    {
        AccessArrayMap& entries = AccessArrayEntries();
        for (uint32_t r = 0; r < count; ++r)
        {
            Transform* transform = records[r].hierarchy->transforms[records[r].index];
            if (transform == nullptr)
                continue;
            auto range = entries.equal_range(transform->GetInstanceID());
            for (auto it = range.first; it != range.second; ++it)
            {
                it->second.array->Data()[it->second.index] = records[r];
                it->second.array->MarkChanged();
            }
        }
    }

    // A destroyed transform keeps its array position as a null access, so the indices held by
    // other map entries stay valid. The transform is read from the slot, so this notification has
    // to come before the slot is freed.
    void OnAccessArrayTransformsDestroyed(const TransformAccess* records, uint32_t count)
    {
        AccessArrayMap& entries = AccessArrayEntries();
        for (uint32_t r = 0; r < count; ++r)
        {
            Transform* transform = records[r].hierarchy->transforms[records[r].index];
            if (transform == nullptr)
                continue;
            auto range = entries.equal_range(transform->GetInstanceID());
            if (range.first == range.second)
                continue;
            uint32_t& bits = records[r].hierarchy->hierarchySystemInterested[records[r].index];
            if (g_AccessArrayChangeSystem < TransformHierarchyChangeDispatch::kMaxSystems)
                bits &= ~(1u << g_AccessArrayChangeSystem);
            if (g_AccessArrayDestroySystem < TransformHierarchyChangeDispatch::kMaxSystems)
                bits &= ~(1u << g_AccessArrayDestroySystem);
            for (auto it = range.first; it != range.second; ++it)
            {
                it->second.array->Data()[it->second.index] = TransformAccess::Null();
                it->second.array->MarkChanged();
            }
            // Erased after the loop, because the loop still walks these iterators.
            entries.erase(range.first, range.second);
        }
    }

    void RegisterAccessArraySystems(void*)
    {
        // This getter creates the dispatcher if it does not exist yet, so registration does not
        // depend on another initializer having run first.
        TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
        g_AccessArrayChangeSystem = dispatch.RegisterSystem("kTransformAccessArrayChangeHandle", kHierarchyChangeStoreChanged,
                                                            &OnAccessArrayTransformsMoved);
        g_AccessArrayDestroySystem = dispatch.RegisterSystem("kTransformAccessArrayDestroyHandle", kHierarchyChangeDestroyed,
                                                             &OnAccessArrayTransformsDestroyed);
    }

    void UnregisterAccessArraySystems(void*)
    {
        // The pointer getter keeps teardown from creating a new dispatcher just to unregister from
        // it.
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        {
            dispatch->UnregisterSystem(g_AccessArrayChangeSystem);
            dispatch->UnregisterSystem(g_AccessArrayDestroySystem);
        }
        ZOLVA_DELETE(g_AccessArrayEntries, kMemDefault);
        g_AccessArrayEntries = nullptr;
    }

    StaticInitRegistration s_AccessArraySystemsInit(&RegisterAccessArraySystems, &UnregisterAccessArraySystems, 0);
}

TransformHierarchyChangeDispatch::SystemIndex GetTransformAccessArrayChangeSystem()
{
    return g_AccessArrayChangeSystem;
}

TransformHierarchyChangeDispatch::SystemIndex GetTransformAccessArrayDestroySystem()
{
    return g_AccessArrayDestroySystem;
}

TransformAccessArray::TransformAccessArray(MemLabelId label)
    : m_Elements(label), m_InstanceIDs(label), m_Changed(false)
{
}

TransformAccessArray::~TransformAccessArray()
{
    // An array may outlive the map, which UnregisterAccessArraySystems deletes; then there is
    // nothing left to remove.
    if (g_AccessArrayEntries == nullptr)
        return;
    for (int32_t id : m_InstanceIDs)
    {
        auto range = g_AccessArrayEntries->equal_range(id);
        for (auto it = range.first; it != range.second;)
        {
            // Other arrays may share the ID, so their entries are kept. An ID added twice to this
            // array finds none of its entries on the second turn.
            if (it->second.array == this)
                it = g_AccessArrayEntries->erase(it);
            else
                ++it;
        }
    }
}

// The map entry and the two interest bits belong together: without the bits no callback comes for
// the slot, and without the entry the callback finds no position to update. The index is taken
// before push_back, so it names the new element.
void TransformAccessArray::Add(Transform& transform)
{
    const TransformAccess access = transform.GetTransformAccess();
    const size_t index = m_Elements.size();
    m_Elements.push_back(access);
    m_InstanceIDs.push_back(transform.GetInstanceID());
    AccessArrayEntries().insert(std::make_pair((int32_t)transform.GetInstanceID(), AccessArrayEntry{ this, index }));
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    dispatch.SetSystemInterested(access, g_AccessArrayChangeSystem, true);
    dispatch.SetSystemInterested(access, g_AccessArrayDestroySystem, true);
    m_Changed = true;
}
