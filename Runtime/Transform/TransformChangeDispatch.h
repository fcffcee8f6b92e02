#pragma once

// Two registries through which systems learn that transforms changed.
//
// TransformChangeDispatch: up to 64 change systems. The setters and re-parenting set per-slot bits
// in the stores; a system collects and clears its own bits when it needs them, in parallel jobs
// over the stores that have pending changes. A system's interest in a transform is set per
// transform or derived from the component types on the transform's game object.
//
// TransformHierarchyChangeDispatch: up to 31 systems told at once, by callback, of structural
// events (store changed, children changed, parent changed, destroyed, component replaced) for the
// transforms they marked.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Threading/SimpleLock.h"
#include "Runtime/Transform/TransformAccess.h"

#include <atomic>
#include <cstdint>

struct RTTI;
class Transform;
namespace Zolva { class Component; }
struct TransformHierarchy;

// Kinds of change (bit i of a kinds mask is kind i).
enum TransformChangeKind
{
    kTransformChangeTranslation = 0,
    kTransformChangeRotation = 1,
    kTransformChangeScale = 2,
    kTransformChangeRendererDefined = 3,
    kTransformChangeParent = 4,
    kTransformChangeSiblingOrder = 5,
    kTransformChangeAnimated = 6,
    kTransformChangeLocal = 7,
    kTransformChangeUnused = 8,
    kTransformChangeKindCount = 9
};

enum TransformChangeKindMask : uint32_t
{
    kTransformChangeTranslationMask = 1u << kTransformChangeTranslation,
    kTransformChangeRotationMask = 1u << kTransformChangeRotation,
    kTransformChangeScaleMask = 1u << kTransformChangeScale,
    kTransformChangeRendererDefinedMask = 1u << kTransformChangeRendererDefined,
    kTransformChangeParentMask = 1u << kTransformChangeParent,
    kTransformChangeSiblingOrderMask = 1u << kTransformChangeSiblingOrder,
    kTransformChangeAnimatedMask = 1u << kTransformChangeAnimated,
    kTransformChangeLocalMask = 1u << kTransformChangeLocal,
    kTransformChangeAllKindsMask = 0x1FFu
};

// Structural events of the hierarchy dispatch.
enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyChangeStoreChanged = 1,
    kHierarchyChangeChildren = 2,
    kHierarchyChangeParent = 4,
    kHierarchyChangeDestroyed = 8,
    kHierarchyChangeTransformReplaced = 16
};

class TransformChangeDispatch
{
public:
    typedef uint32_t SystemIndex;
    enum : uint32_t { kMaxSystems = 64, kInvalidSystem = 0xFFFFFFFFu, kCollectBatchSize = 32 };

    // Called on worker threads with up to 32 records and their cleared bits; must be thread-safe.
    typedef void BatchCallback(void* userData, uint32_t jobIndex, const TransformAccess* records, const uint64_t* masks,
                               uint32_t count);
    typedef void CompletionCallback(void* userData);

    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // The lowest free index with the name stored and its bit added to each requested kind's
    // systems; -1 (as u32) and an error when all 64 are used.
    SystemIndex RegisterSystem(const char* name, uint32_t kinds);
    // The same, with the interest derived from components of the class and its subclasses.
    SystemIndex RegisterSystemForType(const char* name, const RTTI* type, uint32_t kinds);
    // Forgets the system everywhere and sets the index to -1; nothing for -1.
    void UnregisterSystem(SystemIndex& system);

    // OR of the systems of the kinds whose bit is set.
    uint64_t GetSystemsMask(uint32_t kinds) const;
    static uint64_t SystemBit(SystemIndex system) { return system < kMaxSystems ? (uint64_t)1 << system : 0; }

    void SetSystemInterested(TransformAccess access, SystemIndex system, bool interested);
    bool IsSystemInterested(TransformAccess access, SystemIndex system) const;

    // Accumulates the store's pending systems and lists it when it has bits other than the
    // has-changed system's. Write-back jobs call it for their own stores at the same time, so the
    // list and the pending systems take concurrent calls; collection runs with no writer going.
    void QueueHierarchy(TransformHierarchy& hierarchy);

    // Interest derived from component types.
    void OnComponentAdded(Transform& transform, Zolva::Component& component);
    void OnComponentRemoved(Transform& transform, Zolva::Component& component);
    void RecomputeInterest(TransformHierarchy& hierarchy, uint32_t slot);

    // The sum of the used slots of the listed stores that may hold changes for the systems.
    uint32_t CountChangedUpperBound(uint64_t systems);
    // Visits every transform with a bit of the systems, clears those bits and hands the records to
    // the batch callback in batches of 32 from jobs; synchronous.
    void ForEachChangedTransform(uint64_t systems, BatchCallback* batchCallback, void* userData,
                                 CompletionCallback* completion);
    // The transforms changed for one system, their bits cleared; the count. Order not defined.
    uint32_t GetChangedTransforms(SystemIndex system, dynamic_array<TransformAccess>& out);
    uint32_t GetChangedTransformsAndMasks(uint64_t systems, dynamic_array<TransformAccess>& outAccess,
                                          dynamic_array<uint64_t>& outMasks);
    // Whether any transform had a bit of the systems; the bits are cleared as in a collection.
    bool AnyTransformChanged(uint64_t systems);

    // The has-changed system's bit (0 while it is not registered).
    void SetHasChangedSystem(SystemIndex system) { m_HasChangedSystem = SystemBit(system); }
    uint64_t GetHasChangedSystemMask() const { return m_HasChangedSystem; }

    // What cloning passes when it copies subtrees.
    uint64_t GetCloneKeepSystems() const { return m_TypeBasedSystems; }
    uint64_t GetCloneExtraChangedSystems() const { return m_HasChangedSystem; }

    uint64_t GetChangedSystems() const { return m_ChangedSystems.load(std::memory_order_relaxed); }
    uint64_t GetUsedSystems() const { return m_UsedSystems; }
    uint64_t GetTypeBasedSystems() const { return m_TypeBasedSystems; }
    uint64_t GetTypeInterest(uint32_t runtimeTypeIndex) const { return m_TypeInterest.find_value((int32_t)runtimeTypeIndex, 0); }
    const char* GetSystemName(SystemIndex system) const { return system < kMaxSystems ? m_SystemNames[system].c_str() : ""; }
    const dynamic_array<TransformHierarchy*>& GetQueuedHierarchies() const { return m_QueuedHierarchies; }

    // A destroyed store leaves the list: the last entry takes its place.
    void RemoveFromQueue(TransformHierarchy& hierarchy);
    // Refreshes a store's copies of the local, translation, rotation and scale interest masks.
    void RefreshStoreMasks(TransformHierarchy& hierarchy) const;

private:
    struct CollectJobData;
    static void CollectJob(void* data);

    std::atomic<uint64_t> m_ChangedSystems;
    SimpleLock m_QueueLock;
    dynamic_array<TransformHierarchy*> m_QueuedHierarchies;
    uint64_t m_KindSystems[kTransformChangeKindCount];
    uint64_t m_UsedSystems;
    core::string m_SystemNames[kMaxSystems];
    uint64_t m_TypeBasedSystems;
    IntHashMap<uint64_t> m_TypeInterest;
    uint64_t m_HasChangedSystem;
};

class TransformHierarchyChangeDispatch
{
public:
    typedef uint32_t SystemIndex;
    enum : uint32_t { kMaxSystems = 31, kInvalidSystem = 0xFFFFFFFFu, kStackRecords = 124 };
    typedef void Callback(const TransformAccess* records, uint32_t count);

    TransformHierarchyChangeDispatch();
    ~TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    // The first free entry 0..30; -1 (as u32) and an error when none is free.
    SystemIndex RegisterSystem(const char* name, uint32_t kinds, Callback* callback);
    void UnregisterSystem(SystemIndex& system);

    void SetSystemInterested(TransformAccess access, SystemIndex system, bool interested);
    bool IsSystemInterested(TransformAccess access, SystemIndex system) const;

    // Each system whose kinds meet the given ones and whose bit the slot has gets the one record.
    void NotifyTransform(TransformAccess access, uint32_t kinds);
    // The slot and each of its ancestors up to the root, per system, in that order.
    void NotifyParentChain(TransformHierarchy* hierarchy, int32_t slot, uint32_t kinds);
    // The slot's subtree in pre-order, per system.
    void NotifySubtree(TransformHierarchy* hierarchy, int32_t slot, uint32_t kinds);

    uint32_t GetUsedSystems() const { return m_UsedSystems; }
    const char* GetSystemName(SystemIndex system) const { return system < kMaxSystems ? m_Systems[system].name.c_str() : ""; }

private:
    struct Entry
    {
        uint32_t kinds;
        Callback* callback;
        core::string name;
    };
    void NotifyRecords(const TransformAccess* records, uint32_t count, uint32_t kinds);

    uint32_t m_UsedSystems;
    Entry m_Systems[kMaxSystems];
};

// The two registries (created at start-up by static-initialisation nodes, priority -2).
TransformChangeDispatch& GetTransformChangeDispatch();
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
// Null before start-up and after shut-down.
TransformChangeDispatch* GetTransformChangeDispatchPtr();
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();

// Queues the transform's store (nothing without a store).
void QueueTransformChanges(Transform& transform);
// Brings a freshly built transform's derived interests up to date (rect-transform parent system,
// component types).
void UpdateTransformInterests(Transform& transform);

// The hierarchy system of rect transforms that want to hear of parent changes; the rect
// transform code stores its index here when it registers (-1 until then).
TransformHierarchyChangeDispatch::SystemIndex& RectTransformParentHierarchySystem();
// Cloning's keepHierarchySystems: the bit of that system (0 while it is not registered).
uint32_t GetCloneKeepHierarchySystems();

// ---- marking helpers used by the setters, re-parenting and loading ----

// systemChanged[slot] |= systemInterested[slot] & systems; the same bits into the combined mask.
void MarkTransformSlotChanged(TransformHierarchy& hierarchy, uint32_t slot, uint64_t systems);
// The same on the deepChildCount[slot] - 1 slots after slot on the chain.
void MarkTransformDescendantsChanged(TransformHierarchy& hierarchy, uint32_t slot, uint64_t systems);
// Systems of the change kinds per the store's copies (local, translation, rotation, scale only).
uint64_t StoreSystemsForKinds(const TransformHierarchy& hierarchy, uint32_t kinds);

// ---- transform-access arrays (used by jobs) ----

// An array of {store, slot} values kept up to date when its transforms move to other stores and
// cleared to {null, 0} when they are destroyed.
class TransformAccessArray
{
public:
    explicit TransformAccessArray(MemLabelId label = kMemDefault);
    ~TransformAccessArray();
    TransformAccessArray(const TransformAccessArray&) = delete;
    TransformAccessArray& operator=(const TransformAccessArray&) = delete;

    // Appends the transform's access and marks the transform for both tracking systems.
    void Add(Transform& transform);
    size_t Size() const { return m_Elements.size(); }
    const TransformAccess& Get(size_t index) const { return m_Elements[index]; }
    bool HasChanged() const { return m_Changed; }
    void ClearChanged() { m_Changed = false; }
    void MarkChanged() { m_Changed = true; }
    TransformAccess* Data() { return m_Elements.data(); }

private:
    dynamic_array<TransformAccess> m_Elements;
    dynamic_array<int32_t> m_InstanceIDs;
    bool m_Changed;
};

// Indices of the two systems that keep the arrays up to date (-1 before start-up).
TransformHierarchyChangeDispatch::SystemIndex GetTransformAccessArrayChangeSystem();
TransformHierarchyChangeDispatch::SystemIndex GetTransformAccessArrayDestroySystem();
