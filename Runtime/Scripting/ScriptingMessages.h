#pragma once

// Named messages to the script components of a game object: every script component with a live
// script object whose class (or a base) has an instance method of that name taking no parameter
// or one, called with the argument when it takes one. Main thread.

#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

// True when at least one script component received the call. An inactive game object receives
// nothing. A receiver that destroys the game object ends the delivery at once. A receiver whose
// parameter cannot take the argument is skipped with an error naming both types. Exceptions
// raised by receivers are logged and do not stop the delivery.
bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);

// The method a message of that name calls on objects of the class: an instance method of that
// name with at most one parameter, declared on the class or a base; null when there is none.
ScriptingMethodPtr FindMessageMethod(ScriptingClassPtr klass, const char* methodName);
