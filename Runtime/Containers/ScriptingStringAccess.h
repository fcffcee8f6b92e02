#pragma once

// How engine code reads managed strings. The scripting bridge installs the accessor at its
// start-up; until then (and for a null string) a managed string reads as empty.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

// A managed string object of the scripting runtime (opaque to engine code).
struct ScriptingStringObject;
typedef ScriptingStringObject* ScriptingStringPtr;

struct ScriptingStringChars
{
    const uint16_t* chars; // UTF-16 code units, owned by the managed string
    int32_t length;        // in units; 0 for a null string
};

typedef ScriptingStringChars (*ScriptingStringGetCharsFunction)(ScriptingStringPtr string);

// Installed by the scripting bridge; null removes it.
void SetScriptingStringGetChars(ScriptingStringGetCharsFunction function);
ScriptingStringGetCharsFunction GetScriptingStringGetChars();

// The characters and length of a managed string.
ScriptingStringChars ScriptingStringGetChars(ScriptingStringPtr string);

// The managed string as an engine string in UTF-8.
core::string ScriptingStringToCoreString(ScriptingStringPtr string, MemLabelId label = kMemString);

// The conversion a binding applies to its string argument: UTF-8, the empty string for null.
inline core::string ToUTF8(ScriptingStringPtr string, MemLabelId label = kMemString) { return ScriptingStringToCoreString(string, label); }
