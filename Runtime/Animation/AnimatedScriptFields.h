#pragma once

// Animating a field of a script object named by a dotted path ("position.x"): the path is turned
// into an accessor (type code and byte offset) once, when a curve is bound, and curve values are
// written through it every frame. Boolean, single and double fields can be animated.

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

enum ScriptFieldTypeCode : int32_t
{
    kScriptFieldBoolean = 2,
    kScriptFieldSingle = 12,
    kScriptFieldDouble = 13,
};

struct ScriptFieldAccessor
{
    // Element type code of the last field (2 boolean, 12 single, 13 double).
    int32_t typeCode;
    // Byte offset from the start of the script object (header included).
    int32_t offset;
    int32_t reserved;
};

// Resolves the path on the object's class (fields of the class, then of its bases up to the core
// scripting classes). True when the last field is boolean, single or double.
bool ResolveScriptField(const char* path, ScriptingObjectPtr object, ScriptFieldAccessor& accessor);
// The same from a class.
bool ResolveScriptFieldOnClass(const char* path, ScriptingClassPtr klass, ScriptFieldAccessor& accessor);

// Writes value at the accessor's offset of objectData: a single as a float, a double as a double,
// a boolean as 1 when value lies outside [-0.001, 0.001], else 0. Other type codes write nothing.
void WriteScriptField(const ScriptFieldAccessor& accessor, void* objectData, float value);
