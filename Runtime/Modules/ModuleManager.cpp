/*
 * Owns the single module manager and the table of static registrations that feed it. Registrations
 * are collected first and replayed into the manager by InitializeModules, which then invokes the
 * after-initialize callbacks. Creation and destruction share one lock, while lookups of an
 * existing manager need only an atomic load.
 */
#include "Runtime/Modules/ModuleManager.h"

#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <atomic>
#include <new>

namespace
{
    Mutex& CreationLock()
    {
        // A function-local static is constructed on first use, so the lock works even when called
        // during static initialisation.
        static Mutex lock;
        return lock;
    }

    std::atomic<ModuleManager*> gModuleManager{nullptr};

    // Static initialisers may add registrations before main: a constant-initialised table.
    enum { kMaxStaticModules = 64 };
    StaticModuleRegistration gStaticModules[kMaxStaticModules];
    int gStaticModuleCount = 0;

    void NothingToDo(void*) {}

    const ModuleTable kCoreModuleTable = {"Core", nullptr, 0};
}

void AddStaticModuleRegistration(StaticModuleRegistration registration)
{
    // Registrations beyond the 64th are ignored.
    if (gStaticModuleCount < kMaxStaticModules)
        gStaticModules[gStaticModuleCount++] = registration;
}

void RegisterStaticModules(ModuleManager& manager)
{
    for (int i = 0; i < gStaticModuleCount; ++i)
        gStaticModules[i](manager);
}

ModuleManager& ModuleManager::Get()
{
    ModuleManager* manager = gModuleManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    Mutex::AutoLock lock(CreationLock());
    // Loaded again under the lock, since another thread may have created the manager in the
    // meantime.
    manager = gModuleManager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        manager = ZOLVA_NEW(ModuleManager, kMemManager)();
        gModuleManager.store(manager, std::memory_order_release);
    }
    return *manager;
}

// References obtained from Get are invalid afterwards; a later Get creates a new, uninitialized
// manager.
void ModuleManager::Destroy()
{
    Mutex::AutoLock lock(CreationLock());
    ModuleManager* manager = gModuleManager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager != nullptr)
        ZOLVA_DELETE(manager, kMemManager);
}

ModuleManager::ModuleManager()
    : m_ModuleTables(kMemDynamicArray), m_Initialized(false)
{
}

void ModuleManager::RegisterModule(const ModuleTable* table, ModuleCallback initialize, ModuleCallback moduleCallback, ModuleCallback cleanup)
{
    m_ModuleTables.push_back(table);
    m_Lists[kPhaseModule].Register(moduleCallback);
    m_Lists[kPhaseInitialize].Register(initialize);
    m_Lists[kPhaseCleanup].Register(cleanup);
}

void ModuleManager::InitializeModules()
{
    if (m_Initialized)
        return;
    // Core is registered ahead of the static modules, and all of them before the after-initialize
    // callbacks run. The flag is set last, so those callbacks still see it as false.
    RegisterModule(&kCoreModuleTable, &NothingToDo, &NothingToDo, &NothingToDo);
    RegisterStaticModules(*this);
    RunStaticInitCreate();
    m_Lists[kPhaseAfterInitializeModules].Invoke(this);
    m_Initialized = true;
}
