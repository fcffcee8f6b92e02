#pragma once

// The script side of shader property names: "ZolvaEngine.Shader::PropertyToID".

#include "Runtime/Containers/ScriptingStringAccess.h"

// -1 for a null string; otherwise the id the property-name registry gives the text.
int FastPropertyNameFromScriptString(ScriptingStringPtr name);
