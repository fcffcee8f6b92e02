#pragma once

// The platform layer's calls into the engine's script classes, made only while the scripting
// runtime is up.

#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingInvocation;

// The class "ZolvaEngine.<name>" of "ZolvaEngine.CoreModule.dll"; null while the scripting
// runtime is not up or when the class is absent.
ScriptingClassPtr GetEngineScriptClass(const char* name);
// Invokes; a managed exception is logged by the invocation and goes no further.
void InvokeLoggingExceptions(ScriptingInvocation& invocation);
