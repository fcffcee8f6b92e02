/*
 * Holds the one pointer to the scripting layer's function table and wraps some of its entries in
 * null-tolerant calls. Each wrapper tests the table and then the entry it needs before calling,
 * and otherwise answers false or null, so callers work the same before the table is installed.
 * Entries without a wrapper are reached through GetScriptComponentServices, where the caller makes
 * those tests.
 */
#include "Runtime/Misc/ScriptComponentServices.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

namespace
{
    const ScriptComponentServices* g_Services = nullptr;
}

void SetScriptComponentServices(const ScriptComponentServices* services)
{
    // Only the pointer is kept, so the table must stay alive until it is replaced or removed.
    g_Services = services;
}

const ScriptComponentServices* GetScriptComponentServices()
{
    return g_Services;
}

bool ScriptComponentIsBeingDestroyed(Zolva::Component& behaviour)
{
    return g_Services != nullptr && g_Services->isBeingDestroyed != nullptr && g_Services->isBeingDestroyed(behaviour);
}

ScriptingClassPtr GetScriptClassOfComponent(Zolva::Component& behaviour)
{
    if (g_Services == nullptr || g_Services->getScriptClass == nullptr)
        return nullptr;
    return g_Services->getScriptClass(behaviour);
}

ScriptingClassPtr GetScriptingClassOfComponent(Zolva::Component& component)
{
    // Script components are settled here and do not fall through to the native type: one without a
    // script yields null.
    if (component.Is<MonoBehaviour>())
        return GetScriptClassOfComponent(component);
    if (g_Services == nullptr || g_Services->getScriptingClassOfNativeType == nullptr)
        return nullptr;
    return g_Services->getScriptingClassOfNativeType(*component.GetType());
}

Object* FindRuntimeScript(ScriptingClassPtr scriptClass)
{
    if (scriptClass == nullptr || g_Services == nullptr || g_Services->findRuntimeScript == nullptr)
        return nullptr;
    return g_Services->findRuntimeScript(scriptClass);
}

Object* FindOrCreateRuntimeScript(ScriptingClassPtr scriptClass)
{
    // Searching first keeps an already loaded asset in use instead of creating a second one for
    // the same class.
    if (Object* script = FindRuntimeScript(scriptClass))
        return script;
    if (scriptClass == nullptr || g_Services == nullptr || g_Services->createRuntimeScript == nullptr)
        return nullptr;
    return g_Services->createRuntimeScript(scriptClass);
}

Object* FindRuntimeScriptByName(const char* className)
{
    if (className == nullptr || g_Services == nullptr || g_Services->findRuntimeScriptByName == nullptr)
        return nullptr;
    return g_Services->findRuntimeScriptByName(className);
}
