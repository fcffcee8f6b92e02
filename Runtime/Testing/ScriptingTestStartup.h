#pragma once

// Brings the managed runtime up and makes the scripting manager for the engine's two assemblies
// and one more (a test's own assembly, type 0, or a module's, type 4). Callers install the
// manager and run its post-load start-up in the order their test needs.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

inline MonoManager* StartManagedRuntimeForTests(const char* assembly, int32_t assemblyType = 0)
{
    const char* argv[] = {"player", nullptr};
    InitializeKavrin("Managed", "Managed", 1, argv);
    MonoManager* manager = CreateObjectFromCode<MonoManager>();
    for (const char* name : {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", assembly})
        manager->GetAssemblyNames().push_back(name);
    for (int32_t type : {0, 4, assemblyType})
        manager->GetAssemblyTypes().push_back(type);
    return manager;
}

// The object layer with graphics and the runtime with the given assembly; the manager is made,
// not installed.
inline MonoManager* StartObjectLayerAndManagedRuntime(const char* assembly, int32_t assemblyType = 0)
{
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    return StartManagedRuntimeForTests(assembly, assemblyType);
}

// What a script test program needs beyond its own assembly: module assemblies (type 4) loaded
// after it, and the tag manager and job system that scene objects ask for, made where missing.
struct ScriptingTestExtras
{
    std::vector<const char*> modules;
    bool tagManager = false;
    bool jobSystem = false;
};

// The usual start of a script test program: the object layer with graphics, the runtime with the
// test's assembly (and the extras' modules), the manager installed and started quietly.
inline MonoManager* StartScriptingWithObjectLayerForTests(const char* assembly, int32_t assemblyType = 0,
                                                          const ScriptingTestExtras& extras = {})
{
    MonoManager* manager = StartObjectLayerAndManagedRuntime(assembly, assemblyType);
    for (const char* module : extras.modules)
    {
        manager->GetAssemblyNames().push_back(module);
        manager->GetAssemblyTypes().push_back(4);
    }
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    {
        LogCapture quiet;
        manager->PostLoadStartup();
    }
    if (extras.tagManager && !GetTagManager())
        SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    if (extras.jobSystem && !IsJobSystemCreated())
        CreateJobSystem();
    return manager;
}

inline bool QuietConsoleForBenchmarks(int, const char*, va_list) { return false; }

// The same start for a benchmark program, which has no test main: the memory manager's main
// thread first, and the console kept quiet from before the manager's start-up on, so that the
// timings' output stays readable.
inline MonoManager* StartScriptingWithObjectLayerForBenchmarks(const char* assembly)
{
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeMainThread();
    MonoManager* manager = StartObjectLayerAndManagedRuntime(assembly);
    SetConsoleHook(&QuietConsoleForBenchmarks);
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    manager->PostLoadStartup();
    return manager;
}

// The bare runtime for a benchmark of script code without the object layer: the memory manager's
// main thread, the script bridge's natives, then the benchmark's own (`addNatives`: natives
// register before the runtime starts), then the runtime.
template <typename AddNatives>
void StartBareRuntimeForBenchmarks(AddNatives addNatives)
{
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeMainThread();
    InitializeScriptingBridge();
    addNatives();
    kavrin_init("KAVRIN Root Domain");
}
