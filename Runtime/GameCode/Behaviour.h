#pragma once

// Behaviour: the base of components that can be switched on and off. A behaviour takes part in
// the per-frame work only while it is enabled and its game object is active in the hierarchy;
// that condition becomes two calls, AddToManager and RemoveFromManager, which each concrete class
// implements for the manager it uses.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Serialization/TransferForward.h"

class Behaviour;

class BaseBehaviourManager;

// A behaviour's place in one manager: which manager, under which execution order, at which slot of
// that order's dense record array. A node with a null manager is in no manager. A class that uses
// several managers holds one node per manager.
struct BehaviourListNode
{
    Behaviour* owner;
    BaseBehaviourManager* manager;
    int executionOrder;
    uint32_t slot;

    explicit BehaviourListNode(Behaviour* behaviour = nullptr)
        : owner(behaviour), manager(nullptr), executionOrder(0), slot(0) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return manager != nullptr; }
    // Leaves the manager that holds the node; nothing when it is in none. Safe while that manager
    // runs its loop: the slot is only marked empty until the next pass.
    void RemoveFromList();
};

class Behaviour : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(Behaviour, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);

    // Create and delete the behaviour managers.
    static void InitializeClass();
    static void CleanupClass();

    // The component's step, then the manager state for whether the game object is active.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Leaves the manager when added.
    void Deactivate(int deactivateMode) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // Called by the managers.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Join and leave the manager the class uses. Classes that use no manager keep these empty.
    virtual void AddToManager() {}
    virtual void RemoveFromManager() {}

    // The one place where the added-to-manager flag changes hands: the flag is changed before the
    // call.
    void UpdateManagerState(bool active);
    bool IsAddedToManager() const { return m_AddedToManager != 0; }

protected:
    uint8_t m_Enabled;
    uint8_t m_AddedToManager;
};
