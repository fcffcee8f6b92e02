#pragma once

// Which component classes a component class requires, which it conflicts with, and of which
// classes a game object may hold several. The tables are built on first use from the engine's
// built-in requirement pairs and then each module's lists; a module that registers its lists later
// makes the next query rebuild them. Main thread.

#include "Runtime/Containers/dynamic_array.h"

struct RTTI;

struct ComponentClassPair
{
    const RTTI* component;
    const RTTI* other;
};

namespace ComponentRequirements
{
    typedef dynamic_array<const RTTI*> TypeList;

    // The classes that a component of exactly this class requires (inherited requirements
    // included); empty for classes without requirements.
    const TypeList& GetRequired(const RTTI& type);
    // The classes that may not share a game object with this class.
    const TypeList& GetConflicting(const RTTI& type);
    // Whether a game object may hold several components of exactly this class.
    bool AllowsSeveral(const RTTI& type);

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
