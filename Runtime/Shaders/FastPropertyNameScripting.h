#pragma once

// The script side of shader property names: "ZolvaEngine.Shader::PropertyToID".

#include "Runtime/Containers/ScriptingStringAccess.h"

// The script string argument of a binding.
typedef ScriptingStringPtr ICallString;

// -1 for a null string (and for "<noninit>"); otherwise the id the property-name registry gives
// the text, registering it when new.
int FastPropertyNameFromScriptString(ICallString name);
