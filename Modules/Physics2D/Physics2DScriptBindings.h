#pragma once

// Natives of the 2D physics script bindings, registered under their binding names; declared here
// for the engine code and the tests that call them directly. A null or destroyed self raises
// NullReferenceException before anything runs.

#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

// ZolvaEngine.Physics2D::get_queriesHitTriggers: the settings' switch (true without settings).
bool Physics2D_get_queriesHitTriggers();
// The first hit into hit (zeroed when none); returns 0 or 1.
int32_t Physics2D_Raycast_Internal_Injected(Vector2f& origin, Vector2f& direction, float distance, ContactFilter& filter, RaycastHit2D& hit);
// Hits written into the script array in place, at most its length.
int32_t Physics2D_RaycastNonAlloc_Internal_Injected(Vector2f& origin, Vector2f& direction, float distance, ContactFilter& filter,
                                                    ScriptingArrayPtr results);
ScriptingArrayPtr Physics2D_GetRayIntersectionAll_Internal_Injected(Vector3f& origin, Vector3f& direction, float distance, int32_t layerMask);
int32_t Physics2D_GetRayIntersectionNonAlloc_Internal_Injected(Vector3f& origin, Vector3f& direction, float distance, int32_t layerMask,
                                                               ScriptingArrayPtr results);
void Collider2D_set_isTrigger(ScriptingObjectPtr self, bool value);
void Collider2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
void EdgeCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr points);
void PolygonCollider2D_set_pathCount(ScriptingObjectPtr self, int32_t count);
void PolygonCollider2D_SetPath_Internal(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points);
