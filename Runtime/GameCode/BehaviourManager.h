#pragma once

// The per-frame lists behaviours put themselves into: one manager each for Update, FixedUpdate
// and LateUpdate. Each keeps its behaviours grouped by execution order, in the order they were
// added, as dense arrays of records, so a pass walks memory in order instead of chasing links. It
// is safe against behaviours that add or remove themselves or others during its loop: removal only
// empties the record's slot, additions wait in the pending tail until the next pass, and emptied
// slots are squeezed out between passes. The loop allocates nothing.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"

class BaseBehaviourManager
{
public:
    BaseBehaviourManager();
    // Frees the list heads and the map without touching the behaviours.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Finds or makes the entry of the execution order, takes the node out of any manager and
    // appends it to that entry's pending records. Removal is the node's own RemoveFromList.
    // memoryHint: an address the behaviour's call will read besides the behaviour itself (a
    // script component's script object); the pass only prefetches it, so a stale hint costs
    // nothing but the prefetch.
    void AddBehaviour(BehaviourListNode& node, int executionOrder, const void* memoryHint = nullptr);
    // For each execution order, the pending records join the active ones (and, outside a pass,
    // emptied slots are squeezed out).
    void IntegrateLists();
    // Empties the node's slot (BehaviourListNode::RemoveFromList).
    void RemoveBehaviour(BehaviourListNode& node);

    // A behaviour's per-frame call resolved once and kept in its record, so the pass calls it
    // without going through the behaviour: target, key and entry are the behaviour's own (for a
    // script component: the script object, the method and its typed entry). The behaviour must
    // forget it (ForgetCachedCall) on every change of state that the resolution depended on.
    struct Record;
    struct CallSite;
    // Runs the cached calls of records[index] and of the records after it, below count, that hold
    // the same site (neighbours of one class run in one tight loop), and answers the index the
    // pass goes on from. Records may be emptied, added (the array may move: read it afresh after
    // every call) or given another call meanwhile. A runner that finds a record's target no longer
    // belongs to its behaviour clears that record's site and stops there: the pass then makes the
    // ordinary call.
    typedef size_t (*CachedCall)(const CallSite& site, dynamic_array<Record>& records, size_t index, size_t count);
    // The part of a cached call that all behaviours caching the same call share (one per class
    // for script components). Kept by the manager, at a fixed address, until it is destroyed.
    struct CallSite
    {
        CachedCall run;
        const void* key;
        void* entry;
    };
    // Only what the pass reads, in the order it reads it: the per-behaviour part of a call is
    // small, so the records of thousands of behaviours stay in cache beside their targets.
    struct Record
    {
        const CallSite* site;      // null until the behaviour caches its call
        // The cached call's target; without one, only a memory hint that is never dereferenced
        // (only prefetched).
        void* target;
        Behaviour* owner;          // null for an emptied slot
    };
    // How many records ahead a pass asks for the memory a call will read.
    static constexpr size_t kPrefetchDistance = 8;
    // Stores the call in the node's record; nothing when the node is not in this manager.
    void CacheCall(BehaviourListNode& node, CachedCall call, void* target, const void* key, void* entry);
    // Clears the node's cached call; nothing when the node is not in this manager.
    void ForgetCachedCall(BehaviourListNode& node);

    // For tests: the execution orders known, and the number of behaviours of an order.
    size_t GetExecutionOrderCount() const { return m_Entries.size(); }
    size_t CountActive(int executionOrder) const;
    size_t CountPending(int executionOrder) const;
    // For tests: the records of an order that hold a cached call, and the distinct sites kept.
    size_t CountCachedCalls(int executionOrder) const;
    size_t CountCallSites() const { return m_Sites.size(); }

protected:
    typedef void (Behaviour::*UpdateMethod)();
    // Integrates, then calls method on every active behaviour by ascending execution order.
    void CommonUpdate(UpdateMethod method);

private:
    Record* FindRecord(const BehaviourListNode& node) const;
    // One execution order's records: [0, activeCount) run in the next pass, the rest are pending.
    // Allocated once per order, so its address stays put while the entry array grows.
    struct OrderRecords
    {
        explicit OrderRecords(MemLabelId label) : records(label), nodes(label), activeCount(0), emptied(0) {}
        dynamic_array<Record> records;
        // nodes[i] is records[i]'s node (null for an emptied slot); apart, since the pass never
        // reads it.
        dynamic_array<BehaviourListNode*> nodes;
        size_t activeCount;
        size_t emptied;
    };
    struct Entry
    {
        int executionOrder;
        OrderRecords* order;
    };
    // The first entry whose order is not below executionOrder.
    size_t LowerBound(int executionOrder) const;
    OrderRecords* FindOrder(int executionOrder) const;
    // Squeezes emptied slots out, keeping the order, and renumbers the nodes' slots.
    static void Compact(OrderRecords& order);
    // The kept site equal to the one given, made on first use.
    const CallSite* InternSite(CachedCall run, const void* key, void* entry);

    dynamic_array<Entry> m_Entries;
    dynamic_array<CallSite*> m_Sites;
    int m_Running;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Exists as an empty manager: nothing adds to it and no frame step runs it.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();

// Made by Behaviour's class initialisation and deleted by its clean-up.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

// The player-loop steps: "Update/ScriptRunBehaviourUpdate", "FixedUpdate/ScriptRunBehaviourFixedUpdate"
// (only while the world is playing) and "PreLateUpdate/ScriptRunBehaviourLateUpdate".
void ScriptRunBehaviourUpdate();
void ScriptRunBehaviourFixedUpdate();
void ScriptRunBehaviourLateUpdate();
// The fixed step with the world's playing state given.
void ScriptRunBehaviourFixedUpdate(bool worldIsPlaying);
