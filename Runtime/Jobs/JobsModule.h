#pragma once

#include "Runtime/Utilities/CallbackArray.h"

// The job module's registration with the engine's module registry: an empty table of class
// registrations and three phase callbacks that do nothing (the job system itself is created by
// the engine's start-up steps, not by a module phase).
struct ModuleRegistrationTable
{
    const void* entries;
    int32_t count;
};

const ModuleRegistrationTable& GetJobsModuleTable();

// The callback the module registers in each of the three phase lists.
void JobsModulePhaseCallback();

// Appends the module's table to the registry's list of module tables (through appendTable)
// and registers the phase callback in the second-phase list, the initialisation list and the
// clean-up list, in that order. Returns false when a list refused the registration.
bool RegisterModule_Jobs(void (*appendTable)(const ModuleRegistrationTable* table, void* registry), void* registry,
    CallbackArray& secondPhase, CallbackArray& initialize, CallbackArray& cleanup);
