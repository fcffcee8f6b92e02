#pragma once

// The one start of the object layer for a benchmark program. Several benchmark files of a program
// need it and any of them may run first; the start registers every class, so it must run once per
// process (a second start registers every class again and logs each as a ClassID conflict).

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

inline void StartObjectLayerForBenchmarks(bool withJobSystem = false)
{
    static bool s_Started = false;
    if (!s_Started)
    {
        s_Started = true;
        // Both are no-ops when the program's entry has run them already.
        GetMemoryManager().InitializeMainThread();
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
    }
    if (withJobSystem && !IsJobSystemCreated())
        CreateJobSystem();
}
