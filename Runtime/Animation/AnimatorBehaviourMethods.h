#pragma once

// The script methods of state-machine behaviours (script method table entries 20 to 26:
// "OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK",
// "OnStateMachineEnter", "OnStateMachineExit").

#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

// The method of that name on the class or a base below ZolvaEngine.StateMachineBehaviour (any
// parameter count). With the two accepted counts of the entry its parameters must take
// (Animator, AnimatorStateInfo, int[, AnimatorControllerPlayable]) for 20-24 and
// (Animator, int[, AnimatorControllerPlayable]) for 25-26; a mismatch is logged (naming owner's
// instance) and gives null. Null when there is no such method.
ScriptingMethodPtr LookupStateMachineBehaviourMethod(const char* name, ScriptingClassPtr klass, int slot, Object* owner);

// Enters the seven entries, with the lookup as their check, into the script method table.
void RegisterStateMachineBehaviourMethods();
