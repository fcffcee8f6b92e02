#pragma once

// The physics queries the widget library calls without linking the physics modules: the physics
// script layer registers its query methods at start-up, and the cache binds each registered one
// once, to a typed callback; a query nobody registered stays null and its callers skip physics.

#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"
#include "Scripts/Engine/PhysicsModule/PhysicsModule.h"
#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
namespace UI
{
// The six queries, in the order the cache looks them up.
enum class PhysicsQuery : int32_t
{
    Raycast3D = 0,              // 3D physics: (Ray, ref RaycastHit, float, int) -> bool
    Raycast2D,                  // Physics2D: (Vector2, Vector2, float, int) -> RaycastHit2D
    Raycast3DAll,               // 3D physics: (Ray, float, int) -> RaycastHit[]
    GetRayIntersectionAll,      // Physics2D: (Ray, float, int) -> RaycastHit2D[]
    GetRayIntersectionAllNonAlloc,  // Physics2D: (Ray, RaycastHit2D[], float, int) -> int
    GetRaycastNonAlloc,         // 3D physics: (Ray, RaycastHit[], float, int) -> int
    Count,
};

// The registry the physics script layer fills: the static method that answers a query, or null
// (which takes a registration back). A query outside the six is refused with an error in the log.
void PhysicsQueryRegistry_Register(PhysicsQuery query, kavrin::Method* method);
kavrin::Method* PhysicsQueryRegistry_Find(PhysicsQuery query);
// Tests only: empties the registry.
void PhysicsQueryRegistry_ResetForTests();

struct Raycast3DCallback { kavrin::corlib::Delegate base; };
struct Raycast2DCallback { kavrin::corlib::Delegate base; };
struct RaycastAllCallback { kavrin::corlib::Delegate base; };
struct GetRayIntersectionAllCallback { kavrin::corlib::Delegate base; };
struct GetRayIntersectionAllNonAllocCallback { kavrin::corlib::Delegate base; };
struct GetRaycastNonAllocCallback { kavrin::corlib::Delegate base; };

// Made at the first `Singleton` read; its entries never change afterwards. Callers test an entry
// for null before calling it (kavrin::InvokeDelegate with the parameters in the listed order).
struct ReflectionMethodsCache
{
    kavrin::Object header;
    Raycast3DCallback* raycast3D;
    RaycastAllCallback* raycast3DAll;
    Raycast2DCallback* raycast2D;
    GetRayIntersectionAllCallback* getRayIntersectionAll;
    GetRayIntersectionAllNonAllocCallback* getRayIntersectionAllNonAlloc;
    GetRaycastNonAllocCallback* getRaycastNonAlloc;
};

ReflectionMethodsCache* ReflectionMethodsCache_get_Singleton();
// Tests only: forgets the instance, so that the next `Singleton` read looks the queries up again.
void ReflectionMethodsCache_ResetForTests();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReflectionMethodsCache);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReflectionMethodsCache_Raycast3DCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReflectionMethodsCache_Raycast2DCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReflectionMethodsCache_RaycastAllCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReflectionMethodsCache_GetRayIntersectionAllCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReflectionMethodsCache_GetRayIntersectionAllNonAllocCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReflectionMethodsCache_GetRaycastNonAllocCallback);
