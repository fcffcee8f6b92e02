/*
 * Routes script-wrapper and GC-handle operations through one installed table of function pointers,
 * and answers null or does nothing while no table is set. ScriptingGCHandle::Acquire drops the old
 * handle before it takes and publishes a new one, and Resolve reads the target back.
 */
#include "Runtime/BaseClasses/ScriptingObjectServices.h"

namespace
{
    const ScriptingObjectServices* g_Services = nullptr;
}

void SetScriptingObjectServices(const ScriptingObjectServices* services)
{
    g_Services = services;
}

const ScriptingObjectServices* GetScriptingObjectServices()
{
    return g_Services;
}

void* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr || g_Services == nullptr)
        return nullptr;
    return g_Services->getCachedPtr(wrapper);
}

void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, void* nativeObject)
{
    if (wrapper != nullptr && g_Services != nullptr)
        g_Services->setCachedPtr(wrapper, nativeObject);
}

void ScriptingGCHandle::Acquire(ScriptingObjectPtr target, int kind)
{
    // Runs before the argument checks, so a null target or kind 0 still empties a handle that was
    // in use.
    ReleaseAndClear();
    if (target == nullptr || kind == kScriptingGCHandleNone || g_Services == nullptr)
        return;
    const int64_t handle = g_Services->newHandle(target, kind);
    if (handle == -1)
        return;
    m_Kind = kind;
    // Only a strong handle keeps its target alive, so a weak one caches nothing and Resolve asks
    // the services each time.
    m_Target = kind == kScriptingGCHandleStrong ? target : nullptr;
    PublishHandle(handle);
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    const int64_t handle = GetHandle();
    if (handle == -1)
        return nullptr;
    if (m_Kind == kScriptingGCHandleStrong && m_Target != nullptr)
        return m_Target;
    return ResolveTarget(handle);
}

void ScriptingGCHandle::ReleaseAndClear()
{
    const int64_t handle = GetHandle();
    if (handle != -1)
    {
        // Unpublished before it is freed, so a later GetHandle yields -1 and not a freed number.
        PublishHandle(-1);
        if (g_Services != nullptr)
            g_Services->freeHandle(handle);
    }
    m_Kind = kScriptingGCHandleNone;
    m_Target = nullptr;
}

ScriptingObjectPtr ScriptingGCHandle::ResolveTarget(int64_t handle)
{
    if (handle == -1 || g_Services == nullptr)
        return nullptr;
    return g_Services->getHandleTarget(handle);
}
