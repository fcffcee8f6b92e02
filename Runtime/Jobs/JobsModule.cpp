/*
 * Hands the job module's empty table to a registry and adds one shared callback to three phase
 * lists.
 */
#include "Runtime/Jobs/JobsModule.h"

namespace
{
    const ModuleRegistrationTable kJobsModuleTable = { nullptr, 0 };
}

const ModuleRegistrationTable& GetJobsModuleTable()
{
    return kJobsModuleTable;
}

void JobsModulePhaseCallback()
{
}

bool RegisterModule_Jobs(void (*appendTable)(const ModuleRegistrationTable* table, void* registry), void* registry,
    CallbackArray& secondPhase, CallbackArray& initialize, CallbackArray& cleanup)
{
    if (appendTable != nullptr)
        appendTable(&kJobsModuleTable, registry);
    bool registered = secondPhase.Register(&JobsModulePhaseCallback);
    // Register stands left of && so that it runs even after an earlier refusal; swapped, one
    // failure would skip the later lists.
    registered = initialize.Register(&JobsModulePhaseCallback) && registered;
    registered = cleanup.Register(&JobsModulePhaseCallback) && registered;
    return registered;
}
