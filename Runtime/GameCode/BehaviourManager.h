#pragma once

// The per-frame lists behaviours put themselves into: one manager each for Update, FixedUpdate
// and LateUpdate. Each keeps its behaviours grouped by execution order, in the order they were
// added, and is safe against behaviours that add or remove themselves or others during its loop.
// The loop allocates nothing.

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

    // Finds or makes the entry of the execution order, unlinks the node from any list and appends
    // it to that entry's pending list. Removal is the node's own RemoveFromList.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // For each execution order, moves the whole pending list to the end of the active list.
    void IntegrateLists();

    // For tests: the execution orders known, and the number of behaviours of an order.
    size_t GetExecutionOrderCount() const { return m_Entries.size(); }
    size_t CountActive(int executionOrder) const;
    size_t CountPending(int executionOrder) const;

protected:
    typedef void (Behaviour::*UpdateMethod)();
    // Integrates, then calls method on every active behaviour by ascending execution order.
    void CommonUpdate(UpdateMethod method);

private:
    struct Entry
    {
        int executionOrder;
        BehaviourListNode* active;
        BehaviourListNode* pending;
    };
    // The first entry whose order is not below executionOrder.
    size_t LowerBound(int executionOrder) const;

    dynamic_array<Entry> m_Entries;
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
