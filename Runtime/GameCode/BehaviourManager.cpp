#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"

namespace
{
    BehaviourManager* g_BehaviourManager = nullptr;
    FixedBehaviourManager* g_FixedBehaviourManager = nullptr;
    LateBehaviourManager* g_LateBehaviourManager = nullptr;
    UpdateManager* g_UpdateManager = nullptr;

    size_t CountList(const BehaviourListNode* head)
    {
        size_t count = 0;
        for (const BehaviourListNode* node = head->next; node != head; node = node->next)
            ++count;
        return count;
    }

    // Moves every node of from, in order, to the end of to; from becomes empty.
    void SpliceToEnd(BehaviourListNode& to, BehaviourListNode& from)
    {
        if (from.IsEmptyHead())
            return;
        BehaviourListNode* first = from.next;
        BehaviourListNode* last = from.previous;
        first->previous = to.previous;
        to.previous->next = first;
        last->next = &to;
        to.previous = last;
        from.MakeEmptyHead();
    }
}

BaseBehaviourManager::BaseBehaviourManager()
    : m_Entries(kMemManager)
{
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (Entry& entry : m_Entries)
    {
        ZOLVA_DELETE(entry.active, kMemManager);
        ZOLVA_DELETE(entry.pending, kMemManager);
    }
}

size_t BaseBehaviourManager::LowerBound(int executionOrder) const
{
    size_t low = 0;
    size_t high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_Entries[middle].executionOrder < executionOrder)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    size_t index = LowerBound(executionOrder);
    if (index == m_Entries.size() || m_Entries[index].executionOrder != executionOrder)
    {
        Entry entry;
        entry.executionOrder = executionOrder;
        entry.active = ZOLVA_NEW(BehaviourListNode, kMemManager)();
        entry.pending = ZOLVA_NEW(BehaviourListNode, kMemManager)();
        entry.active->MakeEmptyHead();
        entry.pending->MakeEmptyHead();
        m_Entries.insert(m_Entries.begin() + index, entry);
    }
    m_Entries[index].pending->PushBack(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (Entry& entry : m_Entries)
        SpliceToEnd(*entry.active, *entry.pending);
}

size_t BaseBehaviourManager::CountActive(int executionOrder) const
{
    const size_t index = LowerBound(executionOrder);
    if (index == m_Entries.size() || m_Entries[index].executionOrder != executionOrder)
        return 0;
    return CountList(m_Entries[index].active);
}

size_t BaseBehaviourManager::CountPending(int executionOrder) const
{
    const size_t index = LowerBound(executionOrder);
    if (index == m_Entries.size() || m_Entries[index].executionOrder != executionOrder)
        return 0;
    return CountList(m_Entries[index].pending);
}

void BaseBehaviourManager::CommonUpdate(UpdateMethod method)
{
    IntegrateLists();
    // Entries may be added while behaviours run (a new execution order); the walk goes by order
    // value, so an insertion never makes it skip or repeat an order.
    size_t index = 0;
    while (index < m_Entries.size())
    {
        const int executionOrder = m_Entries[index].executionOrder;
        BehaviourListNode& active = *m_Entries[index].active;

        // The list being run lives on the stack; each behaviour goes back to the active list
        // before it is called, so one removed during the loop is simply unlinked from wherever it is.
        BehaviourListNode running;
        running.MakeEmptyHead();
        SpliceToEnd(running, active);
        while (!running.IsEmptyHead())
        {
            BehaviourListNode* node = running.next;
            active.PushBack(*node);
            (node->owner->*method)();
        }

        index = LowerBound(executionOrder);
        if (index < m_Entries.size() && m_Entries[index].executionOrder == executionOrder)
            ++index;
    }
}

void BehaviourManager::Update() { CommonUpdate(&Behaviour::Update); }
void FixedBehaviourManager::Update() { CommonUpdate(&Behaviour::FixedUpdate); }
void LateBehaviourManager::Update() { CommonUpdate(&Behaviour::LateUpdate); }
void UpdateManager::Update() { CommonUpdate(&Behaviour::Update); }

void CreateBehaviourManagers()
{
    if (g_BehaviourManager != nullptr)
        return;
    g_BehaviourManager = ZOLVA_NEW(BehaviourManager, kMemManager)();
    g_FixedBehaviourManager = ZOLVA_NEW(FixedBehaviourManager, kMemManager)();
    g_LateBehaviourManager = ZOLVA_NEW(LateBehaviourManager, kMemManager)();
    g_UpdateManager = ZOLVA_NEW(UpdateManager, kMemManager)();
}

void DestroyBehaviourManagers()
{
    ZOLVA_DELETE(g_BehaviourManager, kMemManager);
    ZOLVA_DELETE(g_FixedBehaviourManager, kMemManager);
    ZOLVA_DELETE(g_LateBehaviourManager, kMemManager);
    ZOLVA_DELETE(g_UpdateManager, kMemManager);
    g_BehaviourManager = nullptr;
    g_FixedBehaviourManager = nullptr;
    g_LateBehaviourManager = nullptr;
    g_UpdateManager = nullptr;
}

BehaviourManager& GetBehaviourManager()
{
    CreateBehaviourManagers();
    return *g_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    CreateBehaviourManagers();
    return *g_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    CreateBehaviourManagers();
    return *g_LateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    CreateBehaviourManagers();
    return *g_UpdateManager;
}

void ScriptRunBehaviourUpdate()
{
    GetBehaviourManager().Update();
}

void ScriptRunBehaviourFixedUpdate(bool worldIsPlaying)
{
    if (worldIsPlaying)
        GetFixedBehaviourManager().Update();
}

void ScriptRunBehaviourFixedUpdate()
{
    ScriptRunBehaviourFixedUpdate(IsWorldPlaying());
}

void ScriptRunBehaviourLateUpdate()
{
    GetLateBehaviourManager().Update();
}
