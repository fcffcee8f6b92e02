#pragma once

// ZolvaEngine.GUILayer and GUIElement (behaviours without script fields).

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
struct GUIElement { Behaviour base; };
struct GUILayer { Behaviour base; };

// The legacy GUI element under (x, y) of the screen position, or null.
GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIElement);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUILayer);
