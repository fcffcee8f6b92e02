#pragma once

// The native side of the script calls that end objects' lives, schedule method calls by name on
// script components, find loaded objects of a type and send messages. Misuse is reported in the
// log and the call does nothing. Main thread.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace Zolva { class Component; }

namespace Scripting
{
// Destroy(obj, t): disables at once when t <= 0 (a behaviour; a game object's behaviours and its
// direct children's), then destroys after t through the delayed-call manager.
void DestroyObjectFromScript(InstanceID id, float delay);
// DestroyImmediate(obj): destroys now when allowed.
void DestroyObjectImmediateFromScript(Object* object);
}
// Resources.UnloadAsset(obj): unloads a loaded asset (not a game object, component or bundle).
void UnloadAssetFromScript(Object* object);
namespace Scripting
{
// The resource bindings' name for it.
inline void UnloadAssetFromScripting(Object* object) { UnloadAssetFromScript(object); }
}

// The native side of a ScriptableObject made with the script language's `new` (warned: it should
// come from CreateInstance): a script component bound to that script object, reset and awoken.
// Nothing when the object has its native object already. Defined with the script component
// natives (Runtime/Mono).
void CreateScriptableObjectForScriptInstance(ScriptingObjectPtr instance);

// Invoke / CancelInvoke / IsInvoking on a script component, by method name.
void InvokeDelayed(Zolva::Component& behaviour, const char* methodName, float time, float repeatRate);
void CancelInvoke(Zolva::Component& behaviour, const char* methodName);
void CancelInvokeAll(Zolva::Component& behaviour);
bool IsInvoking(Zolva::Component& behaviour, const char* methodName);
bool IsInvokingAll(Zolva::Component& behaviour);

// A new array of the type's class holding the script objects of the loaded objects of that type
// (mode 1: scene objects of active game objects only; mode 2: hidden objects too), or null with an
// error.
ScriptingArrayPtr FindObjectsOfTypeForScript(ScriptingObjectPtr systemType, int mode);
