/*
 * Holds the table of manager pointers and their expected classes that the engine indexes by
 * number. InitializeManagerContextClasses fills the class half from a list of names, and
 * SetManagerInContext fills the pointer half as managers are loaded. The table stores plain
 * pointers: setting or clearing an entry does not destroy the manager it held.
 */
#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/ClassRegistry.h"

namespace
{
    ManagerContext g_ManagerContext = {};
    bool g_WorldIsPlaying = true;

    // The position is the entry number, in step with ManagerContext::Index. A name out of place
    // would make its entry look up, and later accept, the wrong class.
    const char* const kManagerClassNames[ManagerContext::kManagerCount] = {
        "PlayerSettings",
        "InputManager",
        "TagManager",
        "AudioManager",
        "ScriptMapper",
        "MonoManager",
        "GraphicsSettings",
        "TimeManager",
        "DelayedCallManager",
        "PhysicsManager",
        "BuildSettings",
        "QualitySettings",
        "ResourceManager",
        "NavMeshProjectSettings",
        "Physics2DSettings",
        "ClusterInputManager",
        "RuntimeInitializeOnLoadManager",
        "CloudWebServicesManager",
        "ZolvaAnalyticsManager",
        "ZolvaConnectSettings",
        "CrashReportManager",
        "PerformanceReportingManager",
        "StreamingManager",
        "OcclusionCullingSettings",
        "RenderSettings",
        "LightmapSettings",
        "NavMeshSettings",
    };
}

const char* ManagerContext::GetManagerClassName(int index)
{
    return index >= 0 && index < kManagerCount ? kManagerClassNames[index] : nullptr;
}

Object* GetManagerFromContext(int index)
{
    return g_ManagerContext.m_Managers[index];
}

Object* GetManagerPtrFromContext(int index)
{
    return g_ManagerContext.m_Managers[index];
}

bool ManagerContextHasEntry(int index)
{
    return g_ManagerContext.m_Managers[index] != nullptr;
}

void SetManagerInContext(int index, Object* manager)
{
    g_ManagerContext.m_Managers[index] = manager;
}

ManagerContext& GetManagerContext()
{
    return g_ManagerContext;
}

void InitializeManagerContextClasses()
{
    for (const RTTI*& type : g_ManagerContext.m_ManagerTypes)
        type = nullptr;
    // Global managers, level managers, then the rest.
    static const int kOrder[ManagerContext::kManagerCount] = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 25, 26, 16, 17, 18, 19, 20, 21, 22
    };
    // kOrder holds each index from 0 to 26 once, so every type entry is assigned. Its order
    // decides just the sequence of lookups, as each result goes to its own index.
    ClassRegistry& registry = GetClassRegistry();
    for (int index : kOrder)
        g_ManagerContext.m_ManagerTypes[index] = registry.FindRTTIByName(kManagerClassNames[index], false);
}

void ClearManagerContext()
{
    // The type entries stay, so managers can be set again without another class lookup.
    for (Object*& manager : g_ManagerContext.m_Managers)
        manager = nullptr;
}

Object* GetMonoManagerPtr()
{
    return g_ManagerContext.m_Managers[ManagerContext::kMonoManager];
}

bool IsWorldPlaying()
{
    return g_WorldIsPlaying;
}
