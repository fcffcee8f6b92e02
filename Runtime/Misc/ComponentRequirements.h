#pragma once

// Which component classes a component class requires, which it conflicts with, and of which
// classes a game object may hold several. The tables are built on the first query from the
// engine's fixed lists and then each module's lists; a pair counts for the class it names and for
// every class derived from it. A module that registers its lists later, or a class registered
// after the build, makes the next query rebuild them. Main thread.

#include "Runtime/Containers/dynamic_array.h"

struct RTTI;

struct ComponentClassPair
{
    const RTTI* component;
    const RTTI* other;
};

// A set of type records, sorted by record address, without duplicates.
typedef dynamic_array<const RTTI*> ComponentTypeSet;

// The classes that must be on the game object before a component of exactly this class (its base
// classes' requirements included); empty for classes without requirements.
const ComponentTypeSet& GetRequiredComponents(const RTTI& type);
// The classes that may not share a game object with this class (likewise inherited).
const ComponentTypeSet& GetConflictingComponents(const RTTI& type);
// Whether a game object may hold several components of exactly this class (no inheritance).
bool IsMultipleComponentAllowed(const RTTI& type);

// Empties and fills the three tables; the queries call it when the tables are not built.
void BuildComponentDependencyTables();
// Whether the tables are built (they are dropped when a module registers or removes its lists).
bool AreComponentDependencyTablesBuilt();

namespace ComponentRequirements
{
    // A module's lists: (component, required class) pairs, (component, conflicting class) pairs
    // and classes that allow several instances. The arrays are not copied: they must stay valid
    // until they are unregistered. A pair counts only when both classes are registered.
    void RegisterModuleRequirements(const ComponentClassPair* pairs, size_t count);
    void RegisterModuleConflicts(const ComponentClassPair* pairs, size_t count);
    void RegisterModuleAllowsSeveral(const RTTI* const* types, size_t count);
    void UnregisterModuleLists(const void* list);

    // Drops the built tables; the next query rebuilds them.
    void Invalidate();
}
