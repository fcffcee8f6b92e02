#pragma once

// The job compiler service's table from binding name to native function. It listens to every
// binding registration and holds one more entry, "drovel_abort" -> the engine's compiled-job
// abort function. Nothing in the engine looks entries up: the table is there for code that
// resolves bindings by name outside compiled script code.
//
// The service is a runtime static created once by the static-init list (order 0), before the
// bindings are registered; it is destroyed after the listener list (order 1) is cleared.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/HashMap.h"

class DrovelCompilerService
{
public:
    // xxHash32 (seed 0x8F37154B) over the name; buckets and keys under label HashMap.
    typedef StringHashMap<const void*> BindingTable;

    DrovelCompilerService();
    ~DrovelCompilerService();
    DrovelCompilerService(const DrovelCompilerService&) = delete;
    DrovelCompilerService& operator=(const DrovelCompilerService&) = delete;

    // The table entry for name becomes function; a later registration of a name wins.
    void AddBinding(const char* name, const void* function);
    // The function registered under name, or null.
    const void* FindBinding(const char* name) const;
    const BindingTable& GetBindingTable() const { return m_Bindings; }

    MemLabelId GetMemoryLabel() const { return kMemManager; }

private:
    static void OnBindingRegistered(const char* name, const void* function);

    BindingTable m_Bindings;
};

// The service, or null before static initialisation and after shut-down.
DrovelCompilerService* GetDrovelCompilerService();

// Name of the abort entry.
inline const char* GetDrovelAbortBindingName() { return "drovel_abort"; }
