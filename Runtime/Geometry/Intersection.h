#pragma once

// Intersection and containment tests on boxes, spheres, planes, rays, segments and triangles.
// Each test has a fixed border rule (strict or inclusive) and fixed epsilons; callers rely on both.

#include "Runtime/Geometry/AABB.h"
#include <cmath>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Math/Vector2.h"

class Matrix4x4f;

// ---- spheres ----

// Strict: a sphere that only touches the box does not intersect it.
bool SphereIntersectsBox(const AABB& box, const Sphere& sphere);

// Scale classes of SphereIntersectsTransformedBox's transform flags.
enum TransformScaleFlags
{
    kTransformUniformScale = 1 << 0,
    kTransformNonUniformScale = 1 << 1,
};

// The box is in the matrix's local space, the sphere in world space. The flags tell what scale the
// matrix carries: kTransformNonUniformScale takes the general path (orthogonal or skewed axes),
// else kTransformUniformScale divides by the length of the first column.
bool SphereIntersectsTransformedBox(const AABB& localBox, const Matrix4x4f& matrix, int transformFlags, const Sphere& sphere);

// ---- planes ----

// False as soon as the box lies wholly behind one of the planes; true otherwise (also for
// count <= 0). A box straddling a plane is inside.
bool BoxInsidePlanes(const AABB& box, const Plane* planes, int count);
inline bool BoxInsideFrustumPlanes(const AABB& box, const Plane* planes) { return BoxInsidePlanes(box, planes, 6); }
// Plane i is tested only when bit i of the mask is set; mask 0 gives true.
bool BoxInsidePlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);

// Fills ceil(count / 4) groups (a short last group repeats the last plane) and returns count
// rounded up to a multiple of 4 (0 for count <= 0).
int PlanesToGroupsOfFour(const Plane* planes, int count, PlaneGroup* outGroups);
// count is the number of planes the groups hold (PlanesToGroupsOfFour's result): four planes per
// step, false at the first group with an outside lane.
bool BoxInsidePlaneGroups(const AABB& box, const PlaneGroup* groups, int count);
bool SphereInsidePlaneGroups(const Sphere& sphere, const PlaneGroup* groups, int count);

// The culling forms. PrepareOptimizedPlanes writes ceil(count / 4) groups (the last filled up by
// repeating the last plane) when they fit in capacity groups and returns the group count; 0 for
// count <= 0 or too little room.
int PrepareOptimizedPlanes(const Plane* planes, int count, PlaneGroup* out, int capacity);
// False when the box lies wholly on the negative side of one of the count planes (a box exactly
// touching a plane from inside is kept). A box with a NaN coordinate is never kept.
bool IntersectAABBPlane(const AABB& box, const Plane* planes, int count);
// The same over planes grouped by PrepareOptimizedPlanes; count is the plane count. Each group is
// reduced to one answer without an early exit inside it.
inline bool IntersectAABBPlaneBounds(const AABB& box, const PlaneGroup* groups, int count)
{
    const Vector3f c = box.m_Center;
    const Vector3f e = box.m_Extent;
    bool inside = true;
    for (int g = 0; g < (count + 3) / 4; ++g)
    {
        const PlaneGroup& group = groups[g];
        float value[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            value[lane] = group.nx[lane] * c.x + group.ny[lane] * c.y + group.nz[lane] * c.z + group.d[lane]
                + (std::fabs(group.nx[lane]) * e.x + std::fabs(group.ny[lane]) * e.y + std::fabs(group.nz[lane]) * e.z);
        }
        // Pairwise minimum of the lanes. A NaN coordinate makes every lane NaN (0 x NaN is NaN),
        // so the comparison below fails and the box is culled.
        const float a = value[0] < value[1] ? value[0] : value[1];
        const float b = value[2] < value[3] ? value[2] : value[3];
        const bool groupInside = (a < b ? a : b) >= 0.0f;
        inside = inside && groupInside;
    }
    return inside;
}
// True when the box and the sphere overlap (the squared gap strictly below the squared radius).
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius);

// How far the point is behind the nearest plane it is behind (the negated signed distance closest
// to zero among the negative ones); 0 when it is in front of every plane or count <= 0.
float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count);

// ---- rays, segments, triangles ----

// |direction · normal| <= 1e-6 misses. t = (-(normal · origin) - distance) / (direction · normal)
// is stored; true when t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT);
// As IntersectRayPlane, but a ray running along the normal (meeting the plane from behind) misses.
bool RayHitsPlaneFromFront(const Ray& ray, const Plane& plane, float& outT);
// The smallest t among the planes RayHitsPlaneFromFront hits (the first of equal values); -1 and
// index -1 when none is hit.
float RayNearestPlaneHit(const Ray& ray, const Plane* planes, int count, int& outIndex);
// The point where the segment a-b crosses the plane (0 <= t <= 1); a segment parallel to the
// plane (|denominator| <= 1e-6) misses.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);

// Möller-Trumbore: |det| < 1e-6 misses; hits on edges count; hits behind the origin do not.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Where the segment p1-p2 crosses the line through p3 and p4; only the segment's parameter is
// checked (-1e-5 <= t <= 1.00001). Parallel (|cross| <= 1e-6) misses.
bool IntersectSegmentLine2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4, Vector2f& outPoint);
