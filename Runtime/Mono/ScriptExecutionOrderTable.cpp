/*
 * Keeps one global table from script class to execution order and compares objects by it. An
 * object's order is reached through its behaviour's script cache, which reads this table, so a
 * changed order shows in the next comparison.
 */
#include "Runtime/Mono/ScriptExecutionOrderTable.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"

namespace
{
    ScriptExecutionOrderTable* gScriptExecutionOrders = nullptr;
}

// The return value tells a stored 0 from no entry, which GetOrder can't do.
bool ScriptExecutionOrderTable::Find(ScriptingClassPtr klass, int& order) const
{
    auto it = m_Orders.find(klass);
    order = it == m_Orders.end() ? 0 : it->second;
    return it != m_Orders.end();
}

int ScriptExecutionOrderTable::GetOrder(ScriptingClassPtr klass) const
{
    int order = 0;
    Find(klass, order);
    return order;
}

void ScriptExecutionOrderTable::SetOrder(ScriptingClassPtr klass, int order)
{
    if (klass != nullptr)
        m_Orders[klass] = order;
}

void CreateScriptExecutionOrderTable()
{
    if (gScriptExecutionOrders == nullptr)
        gScriptExecutionOrders = ZOLVA_NEW(ScriptExecutionOrderTable, kMemScriptManager)();
}

void DestroyScriptExecutionOrderTable()
{
    ZOLVA_DELETE(gScriptExecutionOrders, kMemScriptManager);
    // Reset so that a later access makes a fresh table instead of using the freed one.
    gScriptExecutionOrders = nullptr;
}

ScriptExecutionOrderTable* GetScriptExecutionOrderTablePtr() { return gScriptExecutionOrders; }

ScriptExecutionOrderTable& GetScriptExecutionOrderTable()
{
    CreateScriptExecutionOrderTable();
    return *gScriptExecutionOrders;
}

int GetScriptExecutionOrder(InstanceID instanceID)
{
    if (MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(Object::IDToPointer(instanceID)))
        if (const MonoScriptCache* cache = behaviour->GetScriptCache())
            return cache->GetExecutionOrder();
    return 0;
}

bool CompareScriptExecutionOrder(InstanceID a, InstanceID b)
{
    // Strictly less, as sorting needs: -100 comes before 0, and equal orders are false both ways.
    return GetScriptExecutionOrder(a) < GetScriptExecutionOrder(b);
}
