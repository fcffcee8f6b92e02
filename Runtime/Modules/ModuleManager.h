#pragma once

// The process-wide registry of engine modules. Each module hands over a table of its own (read
// when the component dependency tables are built) and three callbacks for the phases of the
// engine's life. Start-up runs the initialise list, clean-up the clean-up list; the registration
// itself happens once per process, in InitializeModules.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/CallbackArray.h"

// The table a module supplies; its content is the module's own (type pairs, dependency rules).
struct ModuleTable
{
    const char* name;
    const void* data;
    int count;
};

struct RTTI;

// One entry of a module's table of classes: a class and its base class.
struct ModuleTypePair
{
    const RTTI* type;
    const RTTI* base;
};

class ModuleManager
{
public:
    enum Phase
    {
        kPhaseInitialize = 0,
        kPhaseModule = 1,
        kPhaseCleanup = 2,
        kPhaseAfterInitializeModules = 3,
        kPhaseCount = 4
    };

    typedef void (*ModuleCallback)(void* argument);

    // The registry; the first call creates it (under a process-wide lock).
    static ModuleManager& Get();
    // Destroys the registry (engine teardown of lazily created statics); Get creates a fresh one.
    static void Destroy();

    ModuleManager();

    // Appends the module's table and registers its callbacks in list 1, list 0 and list 2, in that
    // order. A full list logs the callback-array error and keeps the others.
    void RegisterModule(const ModuleTable* table, ModuleCallback initialize, ModuleCallback moduleCallback, ModuleCallback cleanup);

    // Once per process: the core module, then every static module, then the lazily created
    // statics, then list 3 with the registry as argument.
    void InitializeModules();
    bool IsInitialized() const { return m_Initialized; }

    CallbackArray1<void*>& GetList(int phase) { return m_Lists[phase]; }
    const dynamic_array<const ModuleTable*>& GetModuleTables() const { return m_ModuleTables; }

private:
    CallbackArray1<void*> m_Lists[kPhaseCount];
    dynamic_array<const ModuleTable*> m_ModuleTables;
    bool m_Initialized;
};

// The registration functions of the modules built into this program. A module adds itself with
// AddStaticModuleRegistration from a static initialiser of an object library; RegisterStaticModules
// calls each, in the order they were added.
typedef void (*StaticModuleRegistration)(ModuleManager& manager);
void AddStaticModuleRegistration(StaticModuleRegistration registration);
void RegisterStaticModules(ModuleManager& manager);
