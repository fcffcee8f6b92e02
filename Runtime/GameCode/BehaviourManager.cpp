#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"

namespace
{
    BehaviourManager* g_BehaviourManager = nullptr;
    FixedBehaviourManager* g_FixedBehaviourManager = nullptr;
    LateBehaviourManager* g_LateBehaviourManager = nullptr;
    UpdateManager* g_UpdateManager = nullptr;

    // Emptied slots a manager lets pile up between passes before it squeezes them out on an add.
    constexpr size_t kCompactThreshold = 64;
}

void BehaviourListNode::RemoveFromList()
{
    if (manager != nullptr)
        manager->RemoveBehaviour(*this);
}

BaseBehaviourManager::BaseBehaviourManager()
    : m_Entries(kMemManager), m_Sites(kMemManager), m_Running(0)
{
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (Entry& entry : m_Entries)
    {
        for (BehaviourListNode* node : entry.order->nodes)
            if (node != nullptr)
                node->manager = nullptr;
        ZOLVA_DELETE(entry.order, kMemManager);
    }
    for (CallSite* site : m_Sites)
        ZOLVA_DELETE(site, kMemManager);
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

BaseBehaviourManager::OrderRecords* BaseBehaviourManager::FindOrder(int executionOrder) const
{
    const size_t index = LowerBound(executionOrder);
    if (index == m_Entries.size() || m_Entries[index].executionOrder != executionOrder)
        return nullptr;
    return m_Entries[index].order;
}

void BaseBehaviourManager::Compact(OrderRecords& order)
{
    size_t kept = 0;
    size_t keptActive = 0;
    for (size_t i = 0; i < order.records.size(); ++i)
    {
        BehaviourListNode* node = order.nodes[i];
        if (node == nullptr)
            continue;
        if (i < order.activeCount)
            ++keptActive;
        node->slot = static_cast<uint32_t>(kept);
        order.records[kept] = order.records[i];
        order.nodes[kept] = node;
        ++kept;
    }
    order.records.resize_uninitialized(kept);
    order.nodes.resize_uninitialized(kept);
    order.activeCount = keptActive;
    order.emptied = 0;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder, const void* memoryHint)
{
    node.RemoveFromList();
    size_t index = LowerBound(executionOrder);
    if (index == m_Entries.size() || m_Entries[index].executionOrder != executionOrder)
    {
        Entry entry;
        entry.executionOrder = executionOrder;
        entry.order = ZOLVA_NEW(OrderRecords, kMemManager)(kMemManager);
        m_Entries.insert(m_Entries.begin() + index, entry);
    }
    OrderRecords& order = *m_Entries[index].order;
    // Behaviours switched on and off many times between passes must not grow the array without
    // bound; during a pass the slots are left alone, since the loop walks them by index.
    if (m_Running == 0 && order.emptied >= kCompactThreshold && order.emptied * 2 >= order.records.size())
        Compact(order);
    Record record;
    record.site = nullptr;
    record.target = const_cast<void*>(memoryHint);
    record.owner = node.owner;
    order.records.push_back(record);
    order.nodes.push_back(&node);
    node.manager = this;
    node.executionOrder = executionOrder;
    node.slot = static_cast<uint32_t>(order.records.size() - 1);
}

BaseBehaviourManager::Record* BaseBehaviourManager::FindRecord(const BehaviourListNode& node) const
{
    if (node.manager != this)
        return nullptr;
    OrderRecords* order = FindOrder(node.executionOrder);
    if (order != nullptr && node.slot < order->nodes.size() && order->nodes[node.slot] == &node)
        return &order->records[node.slot];
    return nullptr;
}

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    if (node.manager != this)
        return;
    if (Record* record = FindRecord(node))
    {
        OrderRecords& order = *FindOrder(node.executionOrder);
        *record = Record{};
        order.nodes[node.slot] = nullptr;
        ++order.emptied;
    }
    node.manager = nullptr;
}

const BaseBehaviourManager::CallSite* BaseBehaviourManager::InternSite(CachedCall run, const void* key, void* entry)
{
    // Few distinct sites (one per class with a cached call), and the newest is the likeliest
    // match when many components of one class start together.
    for (size_t i = m_Sites.size(); i-- > 0;)
    {
        const CallSite& site = *m_Sites[i];
        if (site.run == run && site.key == key && site.entry == entry)
            return &site;
    }
    CallSite* site = ZOLVA_NEW(CallSite, kMemManager)();
    site->run = run;
    site->key = key;
    site->entry = entry;
    m_Sites.push_back(site);
    return site;
}

void BaseBehaviourManager::CacheCall(BehaviourListNode& node, CachedCall call, void* target, const void* key, void* entry)
{
    if (call == nullptr)
    {
        ForgetCachedCall(node);
        return;
    }
    if (Record* record = FindRecord(node))
    {
        const CallSite* site = InternSite(call, key, entry);
        record->site = site;
        record->target = target;
    }
}

void BaseBehaviourManager::ForgetCachedCall(BehaviourListNode& node)
{
    if (Record* record = FindRecord(node))
        record->site = nullptr;
}

void BaseBehaviourManager::IntegrateLists()
{
    for (Entry& entry : m_Entries)
    {
        if (m_Running == 0 && entry.order->emptied != 0)
            Compact(*entry.order);
        entry.order->activeCount = entry.order->records.size();
    }
}

size_t BaseBehaviourManager::CountActive(int executionOrder) const
{
    const OrderRecords* order = FindOrder(executionOrder);
    size_t count = 0;
    for (size_t i = 0; order != nullptr && i < order->activeCount; ++i)
        count += order->nodes[i] != nullptr ? 1 : 0;
    return count;
}

size_t BaseBehaviourManager::CountCachedCalls(int executionOrder) const
{
    const OrderRecords* order = FindOrder(executionOrder);
    size_t count = 0;
    for (size_t i = 0; order != nullptr && i < order->records.size(); ++i)
        count += order->nodes[i] != nullptr && order->records[i].site != nullptr ? 1 : 0;
    return count;
}

size_t BaseBehaviourManager::CountPending(int executionOrder) const
{
    const OrderRecords* order = FindOrder(executionOrder);
    size_t count = 0;
    for (size_t i = order != nullptr ? order->activeCount : 0; order != nullptr && i < order->records.size(); ++i)
        count += order->nodes[i] != nullptr ? 1 : 0;
    return count;
}

void BaseBehaviourManager::CommonUpdate(UpdateMethod method)
{
    IntegrateLists();
    struct RunningScope
    {
        int& depth;
        explicit RunningScope(int& d) : depth(d) { ++depth; }
        ~RunningScope() { --depth; }
    } running(m_Running);

    // Entries may be added while behaviours run (a new execution order); the walk goes by order
    // value, so an insertion never makes it skip or repeat an order.
    size_t index = 0;
    while (index < m_Entries.size())
    {
        const int executionOrder = m_Entries[index].executionOrder;
        OrderRecords& order = *m_Entries[index].order;
        // Only the records active when the order's turn came run; behaviours added meanwhile wait
        // in the tail. The array may move when one is added, so every record is read afresh.
        const size_t count = order.activeCount;
        for (size_t i = 0; i < count;)
        {
            // The behaviours are scattered on the heap: ask for the ones a few calls ahead now, so
            // their memory arrives while this one runs. A prefetch never faults, even on a slot
            // emptied meanwhile.
            if (i + kPrefetchDistance < count)
            {
                const Record& ahead = order.records[i + kPrefetchDistance];
                __builtin_prefetch(ahead.target);
                // A cached call never touches the behaviour itself.
                if (ahead.site == nullptr)
                    __builtin_prefetch(ahead.owner);
            }
            // Copied out: the call may add records and move the array.
            const Record record = order.records[i];
            if (record.site != nullptr)
            {
                const size_t next = record.site->run(*record.site, order.records, i, count);
                if (next != i)
                {
                    i = next;
                    continue;
                }
                // Refused: the runner cleared the call; the usual way below.
            }
            if (record.owner != nullptr)
                (record.owner->*method)();
            ++i;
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
