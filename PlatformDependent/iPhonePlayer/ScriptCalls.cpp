/*
 * Looks up engine script classes and invokes their methods, guarding the lookup against a
 * scripting runtime that is not up.
 */
#include "PlatformDependent/iPhonePlayer/ScriptCalls.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

ScriptingClassPtr GetEngineScriptClass(const char* name)
{
    if (!IsScriptingBridgeInitialized() || !kavrin_is_initialized())
        return nullptr;
    return GetScriptingClassByPath("ZolvaEngine.CoreModule.dll", "ZolvaEngine", name);
}

void InvokeLoggingExceptions(ScriptingInvocation& invocation)
{
    // Must be set before the call; the exception received below is then dropped.
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
}
