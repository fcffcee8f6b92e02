#pragma once

// Firing one animation event: the event names a method that every script component of the
// animated game object may have; it is called with at most one argument taken from the event.
// Also the conversion between the clip's event records and script AnimationEvent objects.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AnimationState;
class Behaviour;

// False only when the behaviour's game object is missing or inactive.
bool FireAnimationEvent(AnimationEvent& event, Behaviour& behaviour, AnimationState* stateSender, const void* animatorStateInfo,
                        const void* animatorClipInfo);

// Null when there is no scripting runtime or class.
ScriptingObjectPtr ToScriptEvent(const AnimationEvent& event);
void FromScriptEvent(ScriptingObjectPtr scriptEvent, AnimationEvent& out);
