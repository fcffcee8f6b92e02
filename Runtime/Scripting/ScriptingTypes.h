#pragma once

// The handles through which engine code refers to the managed runtime's classes, methods, fields,
// types, images, objects, strings and arrays. They are the runtime's own pointers; the engine never
// owns or frees what they point to. Managed objects live until the collector reclaims them (keep
// them through GC handles across calls); metadata handles stay valid for the whole run.

#include "Platform/Kavrin/KavrinObject.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/ScriptingStringAccess.h"

typedef kavrin::Array* ScriptingArrayPtr;
typedef kavrin::Class* ScriptingClassPtr;
typedef kavrin::Method* ScriptingMethodPtr;
typedef kavrin::Field* ScriptingFieldPtr;
typedef kavrin::Type* ScriptingTypePtr;
typedef kavrin::Image* ScriptingImagePtr;
typedef kavrin::Domain* ScriptingDomainPtr;
typedef kavrin::Thread* ScriptingThreadPtr;
// A managed exception is a managed object.
typedef ScriptingObjectPtr ScriptingExceptionPtr;

// ScriptingStringPtr (the managed string, opaque to the engine's containers) seen as the runtime's
// string record, and back.
inline kavrin::String* ToRuntimeString(ScriptingStringPtr string)
{
    return reinterpret_cast<kavrin::String*>(string);
}

inline ScriptingStringPtr FromRuntimeString(kavrin::String* string)
{
    return reinterpret_cast<ScriptingStringPtr>(string);
}

inline ScriptingObjectPtr StringAsObject(ScriptingStringPtr string)
{
    return reinterpret_cast<ScriptingObjectPtr>(string);
}

inline ScriptingObjectPtr ArrayAsObject(ScriptingArrayPtr array)
{
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

// Byte offsets of the object layout that engine code computes with.
enum : size_t
{
    kScriptingObjectHeaderSize = 16,    // class pointer, monitor word; instance data and boxed values follow
    kScriptingArrayDataOffset = 32      // element i at 32 + i * element size
};
