#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_CommonClasses(), m_AssemblyTypes(kMemDynamicArray)
{
    if (mode != kCreateObjectFromNonMainThread)
        SetManagerInContext(ManagerContext::kMonoManager, this);
}

void ScriptingManager::ClearScriptingTables()
{
    m_CommonClasses = CommonScriptingClasses();
    m_ClassByTypeIndex.clear();
    m_NativeTypeByClass.clear();
    m_Assemblies.clear();
}
