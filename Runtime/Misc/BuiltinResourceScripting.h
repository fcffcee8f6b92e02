#pragma once

// How scripts reach the built-in resources: "ZolvaEngine.Resources::GetBuiltinResource".

#include "Runtime/Scripting/ScriptingTypes.h"

// The script object of the built-in resource of that script class and path, or null (none, or
// its script class is not the requested one or derived from it). An empty path raises
// ArgumentException "Invalid path".
ScriptingObjectPtr GetBuiltinResourceOfScriptingType(ScriptingClassPtr klass, const char* path);
// The resource bindings' name for it.
inline ScriptingObjectPtr GetScriptingBuiltinResource(ScriptingClassPtr klass, const char* path) { return GetBuiltinResourceOfScriptingType(klass, path); }
