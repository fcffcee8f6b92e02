#pragma once

// The manager context: the fixed table through which the engine finds its global and level
// managers by number. Entries are null until their manager is loaded, and again once it is
// destroyed; every reader must accept null. Main thread.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

class Object;
struct RTTI;

class ManagerContext
{
public:
    enum Index
    {
        kPlayerSettings = 0,
        kInputManager = 1,
        kTagManager = 2,
        kAudioManager = 3,
        kScriptMapper = 4,
        kMonoManager = 5,
        kGraphicsSettings = 6,
        kTimeManager = 7,
        kDelayedCallManager = 8,
        kPhysicsManager = 9,
        kBuildSettings = 10,
        kQualitySettings = 11,
        kResourceManager = 12,
        kNavMeshProjectSettings = 13,
        kPhysics2DSettings = 14,
        kClusterInputManager = 15,
        kRuntimeInitializeOnLoadManager = 16,
        kCloudWebServicesManager = 17,
        kZolvaAnalyticsManager = 18,
        kZolvaConnectSettings = 19,
        kCrashReportManager = 20,
        kPerformanceReportingManager = 21,
        kStreamingManager = 22,
        kGlobalManagerCount = 23,
        kOcclusionCullingSettings = 23,
        kRenderSettings = 24,
        kLightmapSettings = 25,
        kNavMeshSettings = 26,
        kManagerCount = 27
    };

    Object* m_Managers[kManagerCount];
    const RTTI* m_ManagerTypes[kManagerCount];

    // The class name looked up for an entry.
    static const char* GetManagerClassName(int index);
};

// Entry index (0-26; not checked), null when not loaded.
Object* GetManagerFromContext(int index);
Object* GetManagerPtrFromContext(int index);
bool ManagerContextHasEntry(int index);
void SetManagerInContext(int index, Object* manager);
ManagerContext& GetManagerContext();

// Fills the 27 type entries from the class registry by class name (null for classes this program
// does not register). Once, after the runtime type indices are assigned.
void InitializeManagerContextClasses();
// Clears every manager entry (engine shut-down).
void ClearManagerContext();

// Loads the managers the engine needs before graphics exist (entries 0, 1, 10, 6, 11, 16, stored in
// path under path id index + 1). Empty on success, else the error text.
core::string LoadGlobalManagersNoGraphics(const char* path);
// Loads the other global managers selected by mask (bit i: entry i, 0-22), then the preload data
// (path id 1 of assetsPath), the assets it keeps and the whole of assetsPath. Empty on success,
// else the error text.
core::string LoadGlobalManagersAndAssets(const char* managersPath, const char* assetsPath, uint32_t mask);

// The scripting manager (entry 5), null before it exists.
Object* GetMonoManagerPtr();

// Whether the world is playing: true from program start; nothing in this program changes it.
bool IsWorldPlaying();
