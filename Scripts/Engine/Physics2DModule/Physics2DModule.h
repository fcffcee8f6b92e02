#pragma once

// The 2D physics module's script classes ("ZolvaEngine.Physics2DModule.dll"): the ray queries of
// ZolvaEngine.Physics2D, the contact filter that carries their layer and depth limits, the hit
// record they fill and the collider setters. The queries themselves run natively.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstddef>
#include <cstdint>

namespace ZolvaEngine
{
inline constexpr const char kPhysics2DModuleAssembly[] = "ZolvaEngine.Physics2DModule.dll";

// Every layer but layer 2 (the one that ignores ray casts).
inline constexpr int32_t kDefaultRaycastLayers = -5;

// Passed to the queries by address, as laid out here.
struct ContactFilter2D
{
    bool hitTriggers;
    bool filterLayers;
    bool filterDepth;
    // Read by the native query; this layer never sets them.
    bool useOutsideDepth;
    bool useNormalAngle;
    bool useOutsideNormalAngle;
    int32_t layerMask;
    float minDepth;
    float maxDepth;
    float minNormalAngle;
    float maxNormalAngle;
};
static_assert(offsetof(ContactFilter2D, layerMask) == 8 && sizeof(ContactFilter2D) == 28, "the native query reads the filter by these offsets");

// Filled by the native queries and copied unchanged into script arrays.
struct RaycastHit2D
{
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    float m_Fraction;
    int32_t m_Collider;   // instance id, 0 when nothing was hit
};
static_assert(sizeof(RaycastHit2D) == 36 && offsetof(RaycastHit2D, m_Collider) == 32, "the native hit record is 36 bytes");

struct Collider2D { Behaviour base; };
struct EdgeCollider2D { Collider2D base; };
struct PolygonCollider2D { Collider2D base; };
struct PhysicsMaterial2D { Object base; };

void ContactFilter2D_CheckConsistency(ContactFilter2D* self);
ContactFilter2D ContactFilter2D_CreateLegacyFilter(int32_t layerMask, float minDepth, float maxDepth);

// ZolvaEngine.Physics2D.Raycast's overloads, for native script classes that cast rays.
RaycastHit2D Physics2D_Raycast_Depth(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth);
RaycastHit2D Physics2D_Raycast_MinDepth(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth);
RaycastHit2D Physics2D_Raycast_Layers(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
RaycastHit2D Physics2D_Raycast_Distance(Vector2 origin, Vector2 direction, float distance);
RaycastHit2D Physics2D_Raycast(Vector2 origin, Vector2 direction);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_ContactFilter2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RaycastHit2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Collider2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EdgeCollider2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_PolygonCollider2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_PhysicsMaterial2D);
