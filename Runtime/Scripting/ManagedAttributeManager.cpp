/*
 * Owns the one manager object and answers questions about a script class by calling into the
 * script layer. The public methods share one path: each passes its own entry of the core class
 * table to AskAttributeHelper, which makes the call, and then unwraps the returned object as a
 * class, an array, a list of classes or a boxed integer. No answer is cached, so asking again
 * makes the script call again.
 */
#include "Runtime/Scripting/ManagedAttributeManager.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
    ManagedAttributeManager* gManagedAttributeManager = nullptr;

    void CreateManagedAttributeManager(void*)
    {
        gManagedAttributeManager = ZOLVA_NEW(ManagedAttributeManager, kMemManagedAttributeManager)();
    }

    void DestroyManagedAttributeManager(void*)
    {
        ZOLVA_DELETE(gManagedAttributeManager, kMemManagedAttributeManager);
        // Cleared so that the getter returns null after teardown instead of a dangling pointer.
        gManagedAttributeManager = nullptr;
    }

    // Order 0 creates the manager before nodes of order 1 and destroys it after them.
    StaticInitRegistration gManagedAttributeManagerInit(&CreateManagedAttributeManager, &DestroyManagedAttributeManager, 0);

    // The attribute helper's method called with the class's System.Type; null when the method or
    // the type is missing, or the call raised (the exception is logged).
    ScriptingObjectPtr AskAttributeHelper(int entry, ScriptingClassPtr klass, bool& raised)
    {
        // Written before the early return below, because callers pass an uninitialised bool.
        raised = false;
        CoreScriptingClasses* table = GetCoreScriptingClasses();
        ScriptingMethodPtr method = table != nullptr ? table->Method(entry) : nullptr;
        ScriptingObjectPtr type = klass != nullptr ? ScriptingClassGetSystemTypeObject(klass) : nullptr;
        if (method == nullptr || type == nullptr)
            return nullptr;
        ScriptingInvocation invocation(method);
        invocation.AddObject(type);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = invocation.Invoke(&exception);
        // Lets a caller tell an exception from a plain null result.
        raised = exception != nullptr;
        return result;
    }
}

ManagedAttributeManager* GetManagedAttributeManagerPtr()
{
    return gManagedAttributeManager;
}

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    bool raised;
    ScriptingObjectPtr type = AskAttributeHelper(kCoreAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion, klass, raised);
    return type != nullptr ? ScriptingClassFromSystemType(type) : nullptr;
}

ScriptingArrayPtr ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass)
{
    bool raised;
    return reinterpret_cast<ScriptingArrayPtr>(AskAttributeHelper(kCoreAttributeHelperEngineGetRequiredComponents, klass, raised));
}

void ManagedAttributeManager::GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    // Results are appended and out is not cleared, so entries already in it stay in front.
    ScriptingArrayPtr types = GetRequiredComponents(klass);
    const unsigned int count = types != nullptr ? ScriptingArrayGetLength(types) : 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        // The array holds object references, so the element stride is the size of a pointer.
        ScriptingObjectPtr type = *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(types, i, sizeof(ScriptingObjectPtr)));
        if (ScriptingClassPtr required = type != nullptr ? ScriptingClassFromSystemType(type) : nullptr)
            out.push_back(required);
    }
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(ScriptingClassPtr klass)
{
    bool raised;
    ScriptingObjectPtr boxed = AskAttributeHelper(kCoreAttributeHelperEngineGetDefaultExecutionOrderFor, klass, raised);
    // A missing method gives null without raised being set, so both are tested before unboxing.
    if (raised || boxed == nullptr)
        return 0;
    return *static_cast<int32_t*>(ScriptingObjectUnbox(boxed));
}
