#pragma once

// The engine's questions about script classes that only their attributes answer: whether a class
// (or a base) allows one instance per game object, which components it requires, and its default
// execution order. Each question is one static call into the script layer's
// ZolvaEngine.AttributeHelperEngine with the class's System.Type; exceptions are logged. One
// process-wide instance lives from the static-init pass to its teardown. Main thread.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class ManagedAttributeManager
{
public:
    // The class of the System.Type returned, null when none (or the script method is missing).
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
    // The returned System.Type[] (null when none).
    ScriptingArrayPtr GetRequiredComponents(ScriptingClassPtr klass);
    // The same as classes, in order; entries that are not types are skipped.
    void GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
    // The returned order, 0 after an exception.
    int32_t GetDefaultExecutionOrderFor(ScriptingClassPtr klass);
};

// Null outside the lifetime above.
ManagedAttributeManager* GetManagedAttributeManagerPtr();
