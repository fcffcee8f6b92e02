#pragma once

// What the build contains, as three fixed lists: the script bindings (every native that script
// code may call), the engine classes with their modules, and the engine modules. The lists are
// data; start-up checks them against the counts and order the build promises and registers what
// they name. A binding of the list whose native is not part of this player is still registered,
// to one shared native that raises NotImplementedException naming the binding, so script code
// never finds a name missing and always learns which binding it called.

#include "Runtime/Scripting/InternalCallRegistration.h"

#include <cstddef>
#include <cstdint>

// ---- bindings ----

struct ScriptingBindingClassEntry
{
    const char* className;  // "ZolvaEngine.Transform"
    int count;              // its bindings, consecutive in the name list
};

enum
{
    kScriptingBindingCount = 624,
    kScriptingBindingClassCount = 105,
};

// The classes in registration order, and the full names ("Ns.Class::Method", no parameter list).
const ScriptingBindingClassEntry* GetScriptingBindingClasses(size_t* count);
const char* const* GetScriptingBindingNames(size_t* count);

// Checks the binding list: the totals, each class's names consecutive and prefixed with its class,
// no name twice. Every problem is logged; returns their number.
int CheckScriptingBindingList();
// The same checks over any list (expected totals given).
int CheckScriptingBindingList(const ScriptingBindingClassEntry* classes, size_t classCount, const char* const* names,
                              size_t nameCount, size_t expectedClassCount, size_t expectedNameCount);

// A binding's native, declared next to the native function by the subsystem that implements it:
//   static ScriptingBindingNative s_GetParent("ZolvaEngine.Transform::GetParent", &Transform_GetParent);
// The native is registered when the binding list runs, at the name's place in the list.
class ScriptingBindingNative
{
public:
    template <class R, class... A>
    ScriptingBindingNative(const char* name, R (*function)(A...)) : ScriptingBindingNative(name, kavrin::NativeOf(function))
    {
    }
    ScriptingBindingNative(const char* name, const kavrin::Native& native);

    const char* m_Name;
    kavrin::Native m_Native;
    ScriptingBindingNative* m_Next;
};

// Registers every binding of the list through RegisterInternalCall, in list order: the native a
// subsystem declared, else the shared unavailable native. A declared native whose name is not in
// the list is reported as an error and not registered. Once per process, before the runtime starts.
void RegisterAllStrippedInternalCalls();
// The start-up entry of the binding registration (the first step of the scripting start-up).
void RegisterScriptingBindings();

// The shared native of bindings that have no implementation in this player.
const kavrin::Native& GetUnavailableBindingNative();
// Number of list bindings registered to the shared native by the last run of the list.
int GetUnavailableBindingCount();

// ---- engine classes and modules ----

struct EngineClassListEntry
{
    const char* className;
    const char* module;
    int32_t classID;
    bool isAbstract;
    const char* nativeNamespace;  // "" for most classes
};

enum
{
    kEngineClassCount = 79,
    kEngineModuleCount = 19,
};

const EngineClassListEntry* GetEngineClassList(size_t* count);

struct EngineModuleListEntry
{
    const char* module;   // null for the empty first entry
    int typeTableEntries; // -1 for the empty first entry
};

const EngineModuleListEntry* GetEngineModuleList(size_t* count);

// Checks that every class of the list is registered in the class registry with the list's id,
// module, abstract flag and native namespace. Every difference is logged; returns their number.
int CheckRegisteredEngineClasses();
