/*
 * Owns the one profiler hook, which copies the deep-profiling option when it is created and keeps
 * that value until it is deleted.
 */
#include "Runtime/Scripting/ScriptingProfilerHook.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    BootConfig::Parameter<bool> gDeepProfiling("deepprofiling", false);
    ScriptingProfilerHook* gHook = nullptr;
}

void CreateScriptingProfilerHook()
{
    if (gHook == nullptr)
        gHook = ZOLVA_NEW(ScriptingProfilerHook, kMemProfiler)(gDeepProfiling());
}

void DeleteScriptingProfilerHook()
{
    ZOLVA_DELETE(gHook, kMemProfiler);
    gHook = nullptr;
}

ScriptingProfilerHook* GetScriptingProfilerHook()
{
    return gHook;
}
