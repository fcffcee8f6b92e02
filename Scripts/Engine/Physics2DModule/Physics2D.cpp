// ZolvaEngine.Physics2D: the 2D ray queries. Every public overload fills its defaults (distance
// +infinity, layer mask -5, depth -infinity to +infinity, made finite by the filter's consistency
// pass) and funnels into one internal member per family: a single hit, hits into a given array,
// or every collider a 3D ray meets.

#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <limits>

namespace ZolvaEngine
{
// Runs the script side of the 2D ray queries, which keeps no state of its own between calls. A
// single-hit call passes from overload to overload, each adding one default, until the depth form
// builds a legacy filter and the internal member calls the engine. The array forms take the
// caller's filter instead and skip that step. The 3D ray forms split the ray into origin and
// direction and carry a bare layer mask, with no filter at all. The internal members exist to turn
// by-value arguments into the references the engine bindings take.
struct Physics2D { kavrin::Object header; };

namespace
{
// Registered below as the script's getter. The legacy filter reads the same setting through its
// own binding of this text, in ContactFilter2D.cpp.
KAVRIN_EXTERN(Physics2D_get_queriesHitTriggers_Native, "ZolvaEngine.Physics2D::get_queriesHitTriggers()", bool());
// The hit comes back through the last reference, not through the integer result.
KAVRIN_EXTERN(Physics2D_Raycast_Internal_Injected_Native,
              "ZolvaEngine.Physics2D::Raycast_Internal_Injected(ZolvaEngine.Vector2&,ZolvaEngine.Vector2&,System.Single,ZolvaEngine.ContactFilter2D&,ZolvaEngine.RaycastHit2D&)",
              int32_t(Vector2&, Vector2&, float, ContactFilter2D&, RaycastHit2D&));
KAVRIN_EXTERN(Physics2D_RaycastNonAlloc_Internal_Injected_Native,
              "ZolvaEngine.Physics2D::RaycastNonAlloc_Internal_Injected(ZolvaEngine.Vector2&,ZolvaEngine.Vector2&,System.Single,ZolvaEngine.ContactFilter2D&,ZolvaEngine.RaycastHit2D[])",
              int32_t(Vector2&, Vector2&, float, ContactFilter2D&, kavrin::ArrayOf<RaycastHit2D>*));
// The engine supplies the result array here, whereas the NonAlloc binding below writes into one
// the caller owns.
KAVRIN_EXTERN(Physics2D_GetRayIntersectionAll_Internal_Injected_Native,
              "ZolvaEngine.Physics2D::GetRayIntersectionAll_Internal_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&,System.Single,System.Int32)",
              kavrin::ArrayOf<RaycastHit2D>*(Vector3&, Vector3&, float, int32_t));
KAVRIN_EXTERN(Physics2D_GetRayIntersectionNonAlloc_Internal_Injected_Native,
              "ZolvaEngine.Physics2D::GetRayIntersectionNonAlloc_Internal_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&,System.Single,System.Int32,ZolvaEngine.RaycastHit2D[])",
              int32_t(Vector3&, Vector3&, float, int32_t, kavrin::ArrayOf<RaycastHit2D>*));

// As a distance this value reaches the engine still infinite. As a depth limit it goes through the
// legacy filter first and arrives as plus or minus FLT_MAX.
constexpr float kRayInfinity = std::numeric_limits<float>::infinity();

// ---- the internal member of each family ----

// No hit leaves the zero-filled record: collider id 0.
RaycastHit2D Physics2D_Raycast_Internal(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter)
{
    // The zero fill must come before the call: the engine may leave the record untouched on a
    // miss, and uninitialised bytes could then pass for a collider id.
    RaycastHit2D hit = {};
    // The parameters are this function's own copies, so they can bind to the non-const references,
    // and anything the engine wrote to them would not reach the caller. The integer result is
    // dropped; callers recognise a miss by m_Collider being 0.
    Physics2D_Raycast_Internal_Injected_Native(origin, direction, distance, contactFilter, hit);
    return hit;
}

// The results array is shared with the caller and filled in place. The engine's integer is
// returned as it is, and nothing here clears entries left over from an earlier query.
int32_t Physics2D_RaycastNonAlloc_Internal(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                                           kavrin::ArrayOf<RaycastHit2D>* results)
{
    return Physics2D_RaycastNonAlloc_Internal_Injected_Native(origin, direction, distance, contactFilter, results);
}

// Only the layer mask limits this query: no depth range and no trigger setting is passed along.
kavrin::ArrayOf<RaycastHit2D>* Physics2D_GetRayIntersectionAll_Internal(Vector3 origin, Vector3 direction, float distance, int32_t layerMask)
{
    return Physics2D_GetRayIntersectionAll_Internal_Injected_Native(origin, direction, distance, layerMask);
}

// Same inputs as the allocating form plus the caller's array, which moves to the last position for
// the binding.
int32_t Physics2D_GetRayIntersectionNonAlloc_Internal(Vector3 origin, Vector3 direction, float distance, int32_t layerMask,
                                                      kavrin::ArrayOf<RaycastHit2D>* results)
{
    return Physics2D_GetRayIntersectionNonAlloc_Internal_Injected_Native(origin, direction, distance, layerMask, results);
}

}

// ---- single hits through the legacy filter ----

RaycastHit2D Physics2D_Raycast_Depth(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    // A new filter is built on each call, so a change of the trigger setting takes effect with the
    // next query. The filter also sorts the depths: minDepth 9 with maxDepth -3 is queried as -3
    // to 9.
    return Physics2D_Raycast_Internal(origin, direction, distance, ContactFilter2D_CreateLegacyFilter(layerMask, minDepth, maxDepth));
}
RaycastHit2D Physics2D_Raycast_MinDepth(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth)
{
    // The open upper end becomes FLT_MAX in the filter, so minDepth 2 queries depths 2 to FLT_MAX.
    return Physics2D_Raycast_Depth(origin, direction, distance, layerMask, minDepth, kRayInfinity);
}
RaycastHit2D Physics2D_Raycast_Layers(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // Both ends are open, yet filterDepth is still set in the filter; the range is simply the
    // whole finite one, -FLT_MAX to FLT_MAX.
    return Physics2D_Raycast_Depth(origin, direction, distance, layerMask, -kRayInfinity, kRayInfinity);
}
RaycastHit2D Physics2D_Raycast_Distance(Vector2 origin, Vector2 direction, float distance)
{
    // In two's complement -5 has every bit set except bit 2, so a single layer is left out.
    return Physics2D_Raycast_Layers(origin, direction, distance, kDefaultRaycastLayers);
}
// Longest chain of the family: Distance, Layers, Depth, then the internal member. A default
// changed in one of those steps changes this overload too.
RaycastHit2D Physics2D_Raycast(Vector2 origin, Vector2 direction) { return Physics2D_Raycast_Distance(origin, direction, kRayInfinity); }

namespace
{

// ---- hits into a given array, the filter passed as given ----

int32_t Physics2D_Raycast_FilterDistance(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, kavrin::ArrayOf<RaycastHit2D>* results,
                                         float distance)
{
    // The consistency pass is not run on this path, so a NaN depth or a reversed angle pair
    // reaches the engine unaltered. The public order puts distance last, the internal one puts it
    // third.
    return Physics2D_RaycastNonAlloc_Internal(origin, direction, distance, contactFilter, results);
}
int32_t Physics2D_Raycast_Filter(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, kavrin::ArrayOf<RaycastHit2D>* results)
{
    // Calls the internal member directly, not the overload above, so a change made in that
    // overload would not apply here.
    return Physics2D_RaycastNonAlloc_Internal(origin, direction, kRayInfinity, contactFilter, results);
}

// ---- every collider a 3D ray meets ----

kavrin::ArrayOf<RaycastHit2D>* Physics2D_GetRayIntersectionAll_Layers(Ray ray, float distance, int32_t layerMask)
{
    // The direction is passed exactly as the ray holds it; no normalising is done at this level.
    return Physics2D_GetRayIntersectionAll_Internal(ray.m_Origin, ray.m_Direction, distance, layerMask);
}
kavrin::ArrayOf<RaycastHit2D>* Physics2D_GetRayIntersectionAll_Distance(Ray ray, float distance)
{
    return Physics2D_GetRayIntersectionAll_Layers(ray, distance, kDefaultRaycastLayers);
}
// Supplies both defaults at once and skips the distance overload.
kavrin::ArrayOf<RaycastHit2D>* Physics2D_GetRayIntersectionAll(Ray ray) { return Physics2D_GetRayIntersectionAll_Layers(ray, kRayInfinity, kDefaultRaycastLayers); }

int32_t Physics2D_GetRayIntersectionNonAlloc_Layers(Ray ray, kavrin::ArrayOf<RaycastHit2D>* results, float distance, int32_t layerMask)
{
    // The order changes between the two signatures: results is second in the public one and last
    // in the internal one.
    return Physics2D_GetRayIntersectionNonAlloc_Internal(ray.m_Origin, ray.m_Direction, distance, layerMask, results);
}
int32_t Physics2D_GetRayIntersectionNonAlloc_Distance(Ray ray, kavrin::ArrayOf<RaycastHit2D>* results, float distance)
{
    return Physics2D_GetRayIntersectionNonAlloc_Layers(ray, results, distance, kDefaultRaycastLayers);
}
int32_t Physics2D_GetRayIntersectionNonAlloc(Ray ray, kavrin::ArrayOf<RaycastHit2D>* results)
{
    // Without a distance the ray is unbounded, so the array's length is the only limit the caller
    // sets on the result.
    return Physics2D_GetRayIntersectionNonAlloc_Layers(ray, results, kRayInfinity, kDefaultRaycastLayers);
}
}
}

using namespace ZolvaEngine;

// Overloads need distinct C++ names but share one script name, so the parameter list in each text
// is what tells them apart. The binding texts and these entries must be kept in step when a
// signature changes.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Physics2D, ZolvaEngine::Physics2D, kPhysics2DModuleAssembly, "public class ZolvaEngine.Physics2D")
    KAVRIN_METHOD(Physics2D_get_queriesHitTriggers_Native, "public static get_queriesHitTriggers()")
    KAVRIN_METHOD(Physics2D_Raycast_Internal_Injected_Native, "private static Raycast_Internal_Injected(ref origin, ref direction, distance, ref contactFilter, out ret)")
    KAVRIN_METHOD(Physics2D_RaycastNonAlloc_Internal_Injected_Native,
                  "private static RaycastNonAlloc_Internal_Injected(ref origin, ref direction, distance, ref contactFilter, results)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionAll_Internal_Injected_Native,
                  "private static GetRayIntersectionAll_Internal_Injected(ref origin, ref direction, distance, layerMask)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionNonAlloc_Internal_Injected_Native,
                  "private static GetRayIntersectionNonAlloc_Internal_Injected(ref origin, ref direction, distance, layerMask, results)")
    KAVRIN_METHOD(Physics2D_Raycast_Internal, "private static Raycast_Internal(origin, direction, distance, contactFilter)")
    KAVRIN_METHOD(Physics2D_RaycastNonAlloc_Internal, "private static RaycastNonAlloc_Internal(origin, direction, distance, contactFilter, results)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionAll_Internal, "private static GetRayIntersectionAll_Internal(origin, direction, distance, layerMask)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionNonAlloc_Internal,
                  "private static GetRayIntersectionNonAlloc_Internal(origin, direction, distance, layerMask, results)")
    KAVRIN_METHOD(Physics2D_Raycast, "public static Raycast(origin, direction)")
    KAVRIN_METHOD(Physics2D_Raycast_Distance, "public static Raycast(origin, direction, distance)")
    KAVRIN_METHOD(Physics2D_Raycast_Layers, "public static Raycast(origin, direction, distance, layerMask)")
    KAVRIN_METHOD(Physics2D_Raycast_MinDepth, "public static Raycast(origin, direction, distance, layerMask, minDepth)")
    KAVRIN_METHOD(Physics2D_Raycast_Depth, "public static Raycast(origin, direction, distance, layerMask, minDepth, maxDepth)")
    KAVRIN_METHOD(Physics2D_Raycast_Filter, "public static Raycast(origin, direction, contactFilter, results)")
    KAVRIN_METHOD(Physics2D_Raycast_FilterDistance, "public static Raycast(origin, direction, contactFilter, results, distance)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionAll, "public static GetRayIntersectionAll(ray)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionAll_Distance, "public static GetRayIntersectionAll(ray, distance)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionAll_Layers, "public static GetRayIntersectionAll(ray, distance, layerMask)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionNonAlloc, "public static GetRayIntersectionNonAlloc(ray, results)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionNonAlloc_Distance, "public static GetRayIntersectionNonAlloc(ray, results, distance)")
    KAVRIN_METHOD(Physics2D_GetRayIntersectionNonAlloc_Layers, "public static GetRayIntersectionNonAlloc(ray, results, distance, layerMask)")
KAVRIN_END_CLASS()
