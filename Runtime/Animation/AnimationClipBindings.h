#pragma once

// The two entries script code builds clips through: creating the native clip of a script clip
// object, and setting a curve with the curve's target type given as a script type.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Animation;
class AnimationClip;

namespace AnimationClipBindings
{
    // A registered clip with defaults, connected to the script object (an existing live wrapper is
    // kept) and awakened with mode 4. Returns the clip.
    AnimationClip* Internal_CreateAnimationClip(ScriptingObjectPtr wrapper);
    // The script type names the engine class; a script component type also names its script asset.
    // Logs "The script class couldn't be found" and leaves the clip unchanged when there is none.
    void Internal_SetCurve(AnimationClip& clip, const core::string& relativePath, ScriptingClassPtr type,
                           const core::string& propertyName, const AnimationCurve* curve);

    // The native curve of a script curve made from keys (none: an empty curve): keys with a
    // non-finite time or value are dropped, the rest sorted by time. The caller deletes it.
    AnimationCurve* CreateScriptCurve(const Keyframe* keys, size_t count);
    // Adds a key at its sorted place: its index, or -1 (nothing added) when the curve has a key
    // at that time or the key's time or value is not finite.
    int AddScriptCurveKey(AnimationCurve& curve, const Keyframe& key);
    // Adds the clip to the component's clips under newName (the state takes the clip's name, so
    // the clip is renamed); a clip already in the list is only renamed. The states are built
    // again on their next use.
    void AddClipToAnimation(Animation& animation, AnimationClip& clip, const core::string& newName);
}

// Registers the animation natives that are not part of the build's binding list: the clip's
// "get_legacy"/"set_legacy" here, and those of the legacy component and its states
// (RegisterLegacyAnimationScriptBindings, LegacyAnimationModule.cpp). The scripting start-up
// calls it after the list's registration.
void RegisterAnimationScriptBindings();
void RegisterLegacyAnimationScriptBindings();
