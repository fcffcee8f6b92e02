#pragma once

// Component queries of script code (a GetComponentsArgs handed to FindComponents): by a
// script System.Type, on one game object, its children or its parents, one or all matches, into a
// new array or a script List. Main thread.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

struct GetComponentsArgs
{
    GameObject* gameObject;
    ScriptingObjectPtr type;        // System.Type; must not be null
    ScriptingObjectPtr resultList;  // a List`1 to fill, or null
    bool recursive;
    bool singleResult;
    bool includeInactive;
    int32_t direction;              // of a recursive search: 0 the children, 1 the parents
    bool elementTypeFromSearchType; // else the element class is ZolvaEngine.Component
};

// The single match's script object, the new array, or null (list filled, nothing found). A null
// type stores an ArgumentException "Type cannot be null." in exception and returns null.
ScriptingObjectPtr FindComponents(const GetComponentsArgs& args, ScriptingExceptionPtr* exception);
// The first component of the type's native type when it has one, else FindComponents with the
// GetComponent settings (raising what it stores).
ScriptingObjectPtr FindFirstComponentForScript(GameObject& gameObject, ScriptingObjectPtr type);

namespace Scripting
{
// GetComponent(string): the component named by an engine class name (its script object) or by a
// script class name, with or without namespace (a script component's live script object); null
// when the game object has none. Defined with the script component natives (Runtime/Mono).
ScriptingObjectPtr GetScriptingWrapperOfComponentOfGameObject(GameObject& gameObject, const core::string& name);
}
