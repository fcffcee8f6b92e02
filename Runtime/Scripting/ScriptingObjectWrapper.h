#pragma once

// Script objects of engine objects. Every engine Object that script code can see has a script
// counterpart: an instance of a class derived from ZolvaEngine.Object whose field m_CachedPtr
// (the first field, at byte 16) holds the native object, while the native object holds a strong
// GC handle on its script object. Natives read their self object through
// GetCachedPtrFromScriptingWrapper (Runtime/BaseClasses/ScriptingObjectServices.h) and hand
// engine objects to script code through ScriptingWrapperFor.

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class Object;
struct RTTI;

// Offset of m_CachedPtr inside every script object of an engine object (the layout contract).
enum : size_t { kScriptingCachedPtrOffset = kScriptingObjectHeaderSize };

// Stores the native pointer into the script object's m_CachedPtr (null marks it destroyed).
void SetCachedPtr(ScriptingObjectPtr wrapper, void* nativeObject);

// The instance id of the native object behind the script object; 0 for a null script object or
// one whose native object is gone.
int32_t GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper);

// Pairs a new script object with a native object under the object-registry lock. The result is
// the script object that represents the native object afterwards: wrapper, or the one another
// caller connected first (wrapper then stays unconnected).
ScriptingObjectPtr ConnectScriptingWrapper(ScriptingObjectPtr wrapper, Object* nativeObject);

// The native object's script object, created on demand with the script class registered for its
// native type (or the nearest base type that has one). Null for null, for a script component
// without a live script object, and for a type without a script class.
ScriptingObjectPtr ScriptingWrapperFor(Object* nativeObject);
// Null for id 0; else the object of that id (loaded when needed) passed to ScriptingWrapperFor.
ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID);
// Null for id 0; the registered object of the id, else the persistent manager's load of it.
Object* GetObjectFromInstanceID(int32_t instanceID);

// The script class the scripting manager registered for the native type's runtime type index.
ScriptingClassPtr GetScriptingClassForNativeType(const RTTI* type);

// A script object for a native record that is not an engine Object. The record begins with its
// ScriptingGCHandle; the script object's first field receives the record's address. The same
// script object comes back while it lives; a new one once the old one was collected or released.
ScriptingObjectPtr GetOrCreateScriptObjectForRecord(ScriptingGCHandle* recordHandle, ScriptingClassPtr klass);

// Installs the runtime's side of the object layer's scripting services (GC handles, m_CachedPtr)
// and removes it again; part of the bridge's start-up and shut-down.
void InstallScriptingObjectServices();
void RemoveScriptingObjectServices();

// ---- arrays of object references (8-byte elements) ----

// The length; 0 for null.
uint32_t ScriptingArrayLength(ScriptingArrayPtr array);
void ScriptingArraySetObject(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr object);
inline ScriptingObjectPtr* ScriptingArrayObjectElementPtr(ScriptingArrayPtr array, size_t index)
{
    return reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(array) + kScriptingArrayDataOffset +
                                                 index * sizeof(ScriptingObjectPtr));
}
// A new array of the element class holding the given script objects; null when it cannot be made.
ScriptingArrayPtr ScriptingArrayFromObjects(ScriptingObjectPtr const* objects, size_t count, ScriptingClassPtr elementClass);
