#pragma once

// App.ComponentUtil: walks of the model hierarchy.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
// The name of the scene object all models hang under.
inline constexpr const char kModelRootName[] = "ModelRoot";

// t is `ancestor` or below it; the climb stops at `rigTop` (the camera controller's camera object):
// nothing above the camera rig counts.
bool ComponentUtil_IsUnder(ZolvaEngine::Transform* t, ZolvaEngine::Transform* ancestor, ZolvaEngine::Transform* rigTop);
// The object itself when it carries `partType`; else down the chain of first children: the first
// child carrying `childPartType`, or the search goes on from that child. Null at the chain's end.
ZolvaEngine::GameObject* ComponentUtil_FindPartObject(ZolvaEngine::GameObject* object, kavrin::Class* partType, kavrin::Class* childPartType);
// FindPartObject over the model setup's markers: App.ModelPart, then App.ModelSubPart on first children.
ZolvaEngine::GameObject* ComponentUtil_FindPartObjectOf(ZolvaEngine::GameObject* object);
// The top-level model above `object` (its ancestor directly under the model root); `rigTop` for an
// object outside the model root. The model root is found once by name and cached.
ZolvaEngine::GameObject* ComponentUtil_FindModelRoot(ZolvaEngine::GameObject* object, ZolvaEngine::GameObject* rigTop);

// The camera controller's two consecutive input switches, published by the controller when it
// wakes (null withdraws them). Clear sets both false, Set both true; without a published
// controller both raise NullReferenceException.
void ComponentUtil_SetCameraSwitches(bool* firstOfTwo);
void ComponentUtil_ClearCameraFlags();
void ComponentUtil_SetCameraFlags();

void ComponentUtil_ResetForTests();
}
