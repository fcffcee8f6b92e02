/*
 * Owns the map of script records and the class tables of the scripting domain. MonoScriptCache
 * adds and removes its own entries through this manager, while the destructor and
 * ClearScriptingTables drop all of the map's references at once.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoScriptCache.h"

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_CommonClasses(), m_AssemblyTypes(kMemDynamicArray)
{
    // An object created off the main thread does not register itself as the current manager.
    if (mode != kCreateObjectFromNonMainThread)
        SetManagerInContext(ManagerContext::kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    ReleaseScriptCaches();
}

MonoScriptCache* ScriptingManager::FindScriptCache(uint64_t key) const
{
    auto it = scriptCaches.find(key);
    return it == scriptCaches.end() ? nullptr : it->second;
}

bool ScriptingManager::AddScriptCache(uint64_t key, MonoScriptCache* cache)
{
    // A missing key yields a null slot that is filled at once; an occupied one keeps its record.
    MonoScriptCache*& slot = scriptCaches[key];
    if (slot != nullptr)
        return false;
    slot = cache;
    return true;
}

bool ScriptingManager::RemoveScriptCache(uint64_t key, const MonoScriptCache* cache)
{
    auto it = scriptCaches.find(key);
    if (it == scriptCaches.end() || it->second != cache)
        return false;
    scriptCaches.erase(it);
    return true;
}

void ScriptingManager::ReleaseScriptCaches()
{
    // Off the map first: a record's release looks its key up in the map.
    std::map<uint64_t, MonoScriptCache*> caches;
    caches.swap(scriptCaches);
    for (auto& entry : caches)
        if (entry.second != nullptr)
            entry.second->Release();
}

void ScriptingManager::ClearScriptingTables()
{
    ReleaseScriptCaches();
    m_CommonClasses = CommonScriptingClasses();
    m_ClassByTypeIndex.clear();
    m_NativeTypeByClass.clear();
    m_Assemblies.clear();
}
