#pragma once

// The execution order of each script class the engine has met: a script asset's stored order
// when it has one, else the order the class asks for through its attribute. Behaviours are
// updated, and disabled at shut-down, in ascending order. Made at engine start-up, freed at
// shut-down; code that runs scripts without the engine's start gets one made on first use.
// Main thread.

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/Word.h"

#include <unordered_map>

class ScriptExecutionOrderTable
{
public:
    // The order stored for the class; 0, and false, when it has none.
    bool Find(ScriptingClassPtr klass, int& order) const;
    int GetOrder(ScriptingClassPtr klass) const;
    // A null class has no order.
    void SetOrder(ScriptingClassPtr klass, int order);
    size_t GetCount() const { return m_Orders.size(); }

private:
    std::unordered_map<ScriptingClassPtr, int> m_Orders;
};

void CreateScriptExecutionOrderTable();
void DestroyScriptExecutionOrderTable();
// Null before start-up made the table and after shut-down freed it.
ScriptExecutionOrderTable* GetScriptExecutionOrderTablePtr();
ScriptExecutionOrderTable& GetScriptExecutionOrderTable();

// A script component's order (0 for every other object and for a component without script).
int GetScriptExecutionOrder(InstanceID instanceID);
// True when the first object's order is lower than the second's.
bool CompareScriptExecutionOrder(InstanceID a, InstanceID b);
