#pragma once

// The 2D world's query front end: ray casts, the intersection of a 3D ray with the 2D colliders
// laid out at their depths, and point overlaps. Each query is a callback driven by the world's
// own traversal; a contact filter picks the colliders, and every collider is reported once.
// Main thread, or job threads while no step runs and automatic synchronisation is off.

#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Collider2D;
class b2Body;

// The native form of the script struct ContactFilter2D (same field order and widths).
struct ContactFilter
{
    bool m_UseTriggers = false;
    bool m_UseLayerMask = false;
    bool m_UseDepth = false;
    bool m_UseOutsideDepth = false;
    bool m_UseNormalAngle = false;
    bool m_UseOutsideNormalAngle = false;
    int32_t m_LayerMask = 0;
    float m_MinDepth = 0.0f;
    float m_MaxDepth = 0.0f;
    float m_MinNormalAngle = 0.0f;
    float m_MaxNormalAngle = 0.0f;

    // The upper limit of normal angles, just below a full turn.
    static constexpr float kNormalAngleUpperLimit = 359.9999f;

    // Infinite depth bounds become the float limits, bounds in the wrong order are swapped, and
    // angle bounds are clamped into [0, 359.9999] (a bad minimum 0, a bad maximum the limit).
    void Normalize();
    // Whether a collider passes the trigger, layer and depth tests.
    bool PassesTriggerLayerAndDepth(const Collider2D& collider, bool isSensor) const;
    bool PassesNormalAngle(const b2Vec2& normal) const;
};

// The native record of a ray-cast hit shared with script code.
struct RaycastHit2D
{
    Vector2f centroid = Vector2f(0, 0);
    Vector2f point = Vector2f(0, 0);
    Vector2f normal = Vector2f(0, 0);
    float distance = 0.0f;
    float fraction = 0.0f;
    int32_t collider = 0;
};

class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(const ContactFilter& filter, const Collider2D* ignore, const b2Vec2& origin, const b2Vec2& end, dynamic_array<RaycastHit2D>& hits);
    // Appends the hits (at most one per collider), nearest first; returns their number.
    int Run(bool startInColliders);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

private:
    ContactFilter m_Filter;
    const Collider2D* m_Ignore;
    b2Vec2 m_Origin;
    b2Vec2 m_End;
    dynamic_array<RaycastHit2D>& m_Hits;
};

class Overlap2DQueryBase : public b2QueryCallback
{
public:
    Overlap2DQueryBase(const ContactFilter& filter, const Collider2D* ignore, const b2Body* ignoreBody, dynamic_array<Collider2D*>& results);
    // Appends the overlapping colliders ordered by their depth; returns their number.
    int Run();
    bool ReportFixture(b2Fixture* fixture) override;
    virtual b2AABB GetAABB() const = 0;
    virtual bool OverlapTest(b2Fixture* fixture) const = 0;

protected:
    ContactFilter m_Filter;
    const Collider2D* m_Ignore;
    const b2Body* m_IgnoreBody;
    dynamic_array<Collider2D*>& m_Results;
};

class OverlapPointQuery2D : public Overlap2DQueryBase
{
public:
    OverlapPointQuery2D(const ContactFilter& filter, const Collider2D* ignore, const b2Body* ignoreBody, const b2Vec2& point,
                        dynamic_array<Collider2D*>& results)
        : Overlap2DQueryBase(filter, ignore, ignoreBody, results), m_Point(point) {}
    b2AABB GetAABB() const override;
    bool OverlapTest(b2Fixture* fixture) const override;

private:
    b2Vec2 m_Point;
};

class PhysicsQuery2D
{
public:
    // A ray of +infinity length, or one whose end is not finite, is cast 100000 units long.
    static constexpr float kInfiniteRayLength = 100000.0f;

    // At most capacity hits, nearest first; a distance of +infinity makes each fraction the
    // distance along the ray.
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter& filter, const Collider2D* ignore,
                bool startInColliders, RaycastHit2D* results, int capacity);
    // Every collider the 3D ray meets at its own depth, nearest the ray's start first. Clears
    // results first.
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignore,
                           dynamic_array<RaycastHit2D>& results, float distance);
    int OverlapPoint(const Vector2f& point, const ContactFilter& filter, const Collider2D* ignore, dynamic_array<Collider2D*>& results);

    // The script-facing forms: the first hit (all zero when none), hits into an array of a given
    // length, all ray intersections, ray intersections into an array of a given length.
    RaycastHit2D Raycast_Binding(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter& filter);
    int RaycastNonAlloc_Binding(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter& filter,
                                RaycastHit2D* results, int length);
    void GetRayIntersectionAll_Binding(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                       dynamic_array<RaycastHit2D>& results);
    int GetRayIntersectionNonAlloc_Binding(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                           RaycastHit2D* results, int length);
};

PhysicsQuery2D& GetPhysicsQuery2D();
