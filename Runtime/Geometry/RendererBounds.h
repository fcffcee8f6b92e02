#pragma once

// Boxes of a game object's renderers.

#include "Runtime/Geometry/AABB.h"

class GameObject;

// The world box of the game object's first Renderer (its transform data brought up to date) and
// true; the zero box and false when it has none.
bool GetRendererWorldBox(GameObject& gameObject, AABB& outBox);
AABB GetRendererWorldBox(GameObject& gameObject);

// For the first Renderer whose local box has a non-zero extent: that box brought into the space
// of the renderer's Transform (its world-to-local matrix times the renderer's world matrix) and
// true; the zero box and false when there is none.
bool GetRendererLocalBox(GameObject& gameObject, AABB& outBox);
