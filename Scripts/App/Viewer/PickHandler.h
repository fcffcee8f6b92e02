#pragma once

// App.IPickHandler: what a pick colour means. The selection manager holds one in its pick-handler
// field (none until a screen installs one); the pick render asks it for the replacement shader and
// for the meaning of the colour read under the finger, and the camera controller lets it apply a
// hit. The callers below dispatch through the interface, so any implementing class serves.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Shader;
}

namespace App
{
// GetReplacementShader(): the shader of the pick render.
ZolvaEngine::Shader* IPickHandler_GetReplacementShader(kavrin::Object* handler);
// OnPicked(): applies the pick just made.
void IPickHandler_OnPicked(kavrin::Object* handler);
// TryPick(out key, colour): the colour's key into `key`; the result is the hit flag.
bool IPickHandler_TryPick(kavrin::Object* handler, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour);
}

KAVRIN_DECLARE_CLASS(App_IPickHandler);
