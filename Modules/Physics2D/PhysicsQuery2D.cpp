/*
 * Answers ray casts, 3D ray intersections and point overlaps against the 2D physics world. The
 * PhysicsQuery2D methods leave early on an empty world, synchronise transforms, then build a query
 * object on the stack and run it; the query hands itself to the b2World traversal, which calls
 * ReportFixture back with candidate fixtures. Both kinds of query normalise their own copy of the
 * contact filter, write into an array owned by the caller and keep one entry per collider. The 3D
 * intersection is a 2D ray cast whose candidates are tested again at their own depths.
 */
#include "Modules/Physics2D/PhysicsQuery2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kQueryMaxFloat = 3.4028235e38f;
// Rays of this squared length or less are not cast (2^-46).
const float kQueryMinRayLength2 = 1.4210855e-14f;
const float kQueryRadiansToDegrees = 57.29578f;

// A missing settings object counts as yes, so queries still see triggers without one.
bool QueriesHitTriggers2D()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->m_QueriesHitTriggers;
}

bool QueriesStartInColliders2D()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->m_QueriesStartInColliders;
}

// Depth is the z of the transform's position, or 0 without a game object or transform. Depth
// filtering, overlap sorting and the 3D ray test all use this value, so they agree with each
// other.
float ColliderDepth2D(const Collider2D& collider)
{
    const GameObject* go = collider.GetGameObject();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// Bad input widens the range: the minimum falls back to 0 and a non-finite maximum to the limit. A
// negative maximum is finite and clamps to 0, so (-10, 400) becomes (0, 359.9999) and (NaN, -5)
// becomes (0, 0).
void ClampAngleBounds2D(float& minimum, float& maximum)
{
    const float limit = ContactFilter::kNormalAngleUpperLimit;
    minimum = std::isfinite(minimum) && minimum >= 0.0f ? std::min(minimum, limit) : 0.0f;
    maximum = std::isfinite(maximum) ? std::clamp(maximum, 0.0f, limit) : limit;
}
}

void ContactFilter::Normalize()
{
    if (m_MinDepth == -std::numeric_limits<float>::infinity() || m_MinDepth == std::numeric_limits<float>::infinity())
        m_MinDepth = m_MinDepth < 0.0f ? -kQueryMaxFloat : kQueryMaxFloat;
    if (m_MaxDepth == -std::numeric_limits<float>::infinity() || m_MaxDepth == std::numeric_limits<float>::infinity())
        m_MaxDepth = m_MaxDepth < 0.0f ? -kQueryMaxFloat : kQueryMaxFloat;
    if (m_MinDepth > m_MaxDepth)
        std::swap(m_MinDepth, m_MaxDepth);
    // Clamping comes before the order check because it removes NaN, which would make the
    // comparison false whatever the other bound is.
    ClampAngleBounds2D(m_MinNormalAngle, m_MaxNormalAngle);
    if (m_MinNormalAngle > m_MaxNormalAngle)
        std::swap(m_MinNormalAngle, m_MaxNormalAngle);
}

bool ContactFilter::PassesTriggerLayerAndDepth(const Collider2D& collider, bool isSensor) const
{
    // A sensor needs both the filter and the global setting to allow triggers; either one off
    // rejects it.
    if (isSensor && !(m_UseTriggers && QueriesHitTriggers2D()))
        return false;
    const GameObject* go = collider.GetGameObject();
    if (m_UseLayerMask)
    {
        const uint32_t layer = go != nullptr ? go->GetLayer() : 0;
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined. A
        // mask of 32 has only bit 5 set, so layer 5 passes and layer 4 fails.
        if (layer > 31 || (((uint32_t)m_LayerMask >> layer) & 1u) == 0)
            return false;
    }
    if (m_UseDepth)
    {
        const float z = ColliderDepth2D(collider);
        // Taking min and max makes the test independent of the order of the bounds. The bounds
        // count as inside: with 1 and 3, depths from 1 to 3 pass, or with m_UseOutsideDepth only
        // those below 1 or above 3.
        const bool outside = z > std::max(m_MinDepth, m_MaxDepth) || z < std::min(m_MinDepth, m_MaxDepth);
        if (outside != m_UseOutsideDepth)
            return false;
    }
    return true;
}

bool ContactFilter::PassesNormalAngle(const b2Vec2& normal) const
{
    if (!m_UseNormalAngle)
        return true;
    const float limit = kNormalAngleUpperLimit;
    float angle = std::atan2(normal.y, normal.x) * kQueryRadiansToDegrees;
    // atan2 gives -180 to 180 degrees, and this wraps negative angles upwards. A normal of (0, -1)
    // gives -90, the floor is -1, and the angle becomes 269.9999.
    angle -= limit * std::floor(angle / limit);
    float minimum = m_MinNormalAngle, maximum = m_MaxNormalAngle;
    ClampAngleBounds2D(minimum, maximum);
    const bool outside = angle < minimum || angle > maximum;
    return outside == m_UseOutsideNormalAngle;
}

Raycast2DQuery::Raycast2DQuery(const ContactFilter& filter, const Collider2D* ignore, const b2Vec2& origin, const b2Vec2& end,
                               dynamic_array<RaycastHit2D>& hits)
    : m_Filter(filter), m_Ignore(ignore), m_Origin(origin), m_End(end), m_Hits(hits)
{
    m_Filter.Normalize();
}

// Works in two stages: the colliders that contain the origin, then the world's ray cast. The
// returned count is the size of the whole array, so the array must be empty at the start for it to
// mean the hits of this ray.
int Raycast2DQuery::Run(bool startInColliders)
{
    const b2Vec2 ray = m_End - m_Origin;
    const float length2 = ray.LengthSquared();
    // The caller can force this stage on but not off: false leaves the choice to the settings.
    if (startInColliders || QueriesStartInColliders2D())
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        GetPhysicsQuery2D().OverlapPoint(Vector2f(m_Origin.x, m_Origin.y), m_Filter, m_Ignore, inside);
        // A hit at the origin has no surface normal, so it gets the reversed ray direction, or
        // zero when the ray is too short to have one.
        Vector2f back(0.0f, 0.0f);
        if (length2 > kQueryMinRayLength2)
        {
            const float inverse = 1.0f / std::sqrt(length2);
            back = Vector2f(-ray.x * inverse, -ray.y * inverse);
        }
        for (Collider2D* collider : inside)
        {
            // Distance and fraction stay 0. The overlap has already applied the ignore, trigger,
            // layer and depth tests; the normal angle is not tested for these hits.
            RaycastHit2D& hit = m_Hits.emplace_back();
            hit = RaycastHit2D();
            hit.centroid = hit.point = Vector2f(m_Origin.x, m_Origin.y);
            hit.normal = back;
            hit.collider = collider->GetInstanceID();
        }
    }
    if (length2 > kQueryMinRayLength2)
    {
        if (b2World* world = GetPhysicsManager2D().GetWorld())
            world->RayCast(this, m_Origin, m_End);
        // The traversal promises no order, so nearest-first order is made here. Hits from the
        // origin overlap have fraction 0 and come to the front.
        std::sort(m_Hits.begin(), m_Hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return (int)m_Hits.size();
}

// The return value steers the traversal as in Box2D: -1 skips this fixture and 1 goes on with the
// ray at full length. Returning the fraction would shorten the ray and lose farther colliders,
// which the caller also wants.
float Raycast2DQuery::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->m_userData);
    if (collider == nullptr)
        return -1.0f;
    if (fixture->IsSensor() && !(m_Filter.m_UseTriggers && QueriesHitTriggers2D()))
        return -1.0f;
    if (collider == m_Ignore)
        return 1.0f;
    if (!m_Filter.PassesTriggerLayerAndDepth(*collider, fixture->IsSensor()) || !m_Filter.PassesNormalAngle(normal))
        return -1.0f;
    RaycastHit2D hit;
    hit.centroid = hit.point = Vector2f(point.x, point.y);
    hit.normal = Vector2f(normal.x, normal.y);
    hit.distance = fraction > 0.0f ? b2Distance(point, m_Origin) : 0.0f;
    hit.fraction = fraction;
    hit.collider = collider->GetInstanceID();
    // Fixtures of one collider can arrive in any order, so the nearest one wins: after 0.6, a hit
    // at 0.4 overwrites the entry and one at 0.7 is dropped. An entry from the origin overlap
    // stays, as its fraction is 0.
    for (RaycastHit2D& existing : m_Hits)
    {
        if (existing.collider != hit.collider)
            continue;
        if (fraction < existing.fraction)
            existing = hit;
        return 1.0f;
    }
    m_Hits.push_back(hit);
    return 1.0f;
}

Overlap2DQueryBase::Overlap2DQueryBase(const ContactFilter& filter, const Collider2D* ignore, const b2Body* ignoreBody,
                                       dynamic_array<Collider2D*>& results)
    : m_Filter(filter), m_Ignore(ignore), m_IgnoreBody(ignoreBody), m_Results(results)
{
    m_Filter.Normalize();
}

int Overlap2DQueryBase::Run()
{
    // The array may already hold entries of the caller; only those after this position are sorted
    // and counted.
    const size_t first = m_Results.size();
    if (b2World* world = GetPhysicsManager2D().GetWorld())
        world->QueryAABB(this, GetAABB());
    std::sort(m_Results.begin() + first, m_Results.end(),
              [](const Collider2D* a, const Collider2D* b) { return ColliderDepth2D(*a) < ColliderDepth2D(*b); });
    return (int)(m_Results.size() - first);
}

// Returns true on every path, because false would end the traversal before the remaining fixtures
// are seen.
bool Overlap2DQueryBase::ReportFixture(b2Fixture* fixture)
{
    Collider2D* collider = static_cast<Collider2D*>(fixture->m_userData);
    if (collider == nullptr || collider == m_Ignore || fixture->GetBody() == m_IgnoreBody)
        return true;
    if (!m_Filter.PassesTriggerLayerAndDepth(*collider, fixture->IsSensor()))
        return true;
    // Lists a collider with several fixtures once. The search covers the whole array, so a
    // collider the caller had already put there is not added again.
    if (std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
        return true;
    if (OverlapTest(fixture))
        m_Results.push_back(collider);
    return true;
}

// A box of zero size is enough to gather candidates; OverlapTest then decides by the exact shape.
b2AABB OverlapPointQuery2D::GetAABB() const
{
    b2AABB box;
    box.lowerBound = m_Point;
    box.upperBound = m_Point;
    return box;
}

bool OverlapPointQuery2D::OverlapTest(b2Fixture* fixture) const
{
    return fixture->GetShape()->TestPoint(fixture->GetBody()->m_xf, m_Point);
}

PhysicsQuery2D& GetPhysicsQuery2D()
{
    static PhysicsQuery2D s_Query;
    return s_Query;
}

int PhysicsQuery2D::OverlapPoint(const Vector2f& point, const ContactFilter& filter, const Collider2D* ignore, dynamic_array<Collider2D*>& results)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    if (manager.IsWorldEmpty())
        return 0;
    manager.AutoSyncTransforms();
    OverlapPointQuery2D query(filter, ignore, nullptr, b2Vec2(point.x, point.y), results);
    return query.Run();
}

int PhysicsQuery2D::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter& filter, const Collider2D* ignore,
                            bool startInColliders, RaycastHit2D* results, int capacity)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    if (capacity <= 0 || results == nullptr || manager.IsWorldEmpty())
        return 0;
    manager.AutoSyncTransforms();
    b2Vec2 unit(direction.x, direction.y);
    const float length = unit.Length();
    // A zero or NaN direction becomes the zero vector, so start and end coincide and only the
    // origin overlap can report hits.
    if (length > 0.0f && std::isfinite(length))
        unit *= 1.0f / length;
    else if (!(length > 0.0f))
        unit.SetZero();
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float castLength = infinite ? kInfiniteRayLength : distance;
    const b2Vec2 start(origin.x, origin.y);
    b2Vec2 end = start + castLength * unit;
    // A large finite distance can still overflow, since Length squares it: 1e30 squared is beyond
    // the float range.
    if (!std::isfinite((end - start).Length()))
        end = start + kInfiniteRayLength * unit;

    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Raycast2DQuery query(filter, ignore, start, end, hits);
    const int found = query.Run(startInColliders);
    const int count = std::min(capacity, found);
    for (int i = 0; i < count; ++i)
    {
        results[i] = hits[(size_t)i];
        // A hit 25 units away has fraction 0.00025 of the 100000-unit ray, and scaling gives back
        // 25.
        if (infinite)
            results[i].fraction *= kInfiniteRayLength;
    }
    return count;
}

int PhysicsQuery2D::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignore,
                                       dynamic_array<RaycastHit2D>& results, float distance)
{
    // Cleared before the early returns, so the caller never sees old hits.
    results.clear();
    PhysicsManager2D& manager = GetPhysicsManager2D();
    if (manager.IsWorldEmpty())
        return 0;
    Vector3f unit = direction;
    const float dirLength = std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z);
    if (dirLength > 0.0f && std::isfinite(dirLength))
        unit = Vector3f(unit.x / dirLength, unit.y / dirLength, unit.z / dirLength);
    else
        unit = Vector3f(0.0f, 0.0f, 0.0f);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float length = infinite ? kInfiniteRayLength : distance;
    const float endZ = origin.z + unit.z * length;
    // The negated comparison also sends a NaN depth out here.
    if (!(std::fabs(origin.z - endZ) > 1e-6f))
        return 0;
    manager.AutoSyncTransforms();

    ContactFilter filter;
    filter.m_UseTriggers = QueriesHitTriggers2D();
    filter.m_UseLayerMask = true;
    filter.m_LayerMask = layerMask;
    filter.m_UseDepth = true;
    // These bounds run downwards when the ray points towards negative z; Normalize puts them in
    // order.
    filter.m_MinDepth = origin.z;
    filter.m_MaxDepth = endZ;
    filter.Normalize();

    const b2Vec2 start(origin.x, origin.y);
    b2Vec2 end(origin.x + unit.x * length, origin.y + unit.y * length);
    if (!std::isfinite((end - start).Length()))
        end = start + kInfiniteRayLength * b2Vec2(unit.x, unit.y);
    dynamic_array<RaycastHit2D> candidates(kMemTempAlloc);
    Raycast2DQuery query(filter, ignore, start, end, candidates);
    // The forced origin overlap is essential: a ray straight along z has no length in x and y, so
    // the overlap is its only source of candidates.
    query.Run(true);

    struct Keyed { float key; size_t index; };
    dynamic_array<Keyed> order(kMemTempAlloc);
    order.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const Collider2D* collider = dynamic_zolva_cast<Collider2D>(Object::IDToPointer(candidates[i].collider));
        // An ID that no longer resolves gets a filler key; the loop below drops it.
        order.push_back(Keyed{collider != nullptr ? ColliderDepth2D(*collider) : 0.0f, i});
    }
    const bool ascending = endZ > origin.z;
    std::sort(order.begin(), order.end(), [ascending](const Keyed& a, const Keyed& b) { return ascending ? a.key < b.key : a.key > b.key; });

    for (const Keyed& k : order)
    {
        // The span test above does not cover this: over 100000 units a unit.z of 1e-8 still spans
        // 0.001, but dividing by it would magnify rounding errors.
        if (std::fabs(unit.z) <= 1e-6f)
            continue;
        // Distance along the ray to the collider's depth plane. From z = -10 with unit.z = 0.5, a
        // collider at depth 0 gives t = 20. Planes at or behind the start are dropped.
        const float t = (k.key - origin.z) / unit.z;
        if (!(t > 0.0f))
            continue;
        Collider2D* collider = dynamic_zolva_cast<Collider2D>(Object::IDToPointer(candidates[k.index].collider));
        const Vector2f point(origin.x + unit.x * t, origin.y + unit.y * t);
        // The flat cast shows only that the ray passes over the collider somewhere; this tests the
        // point where it reaches the collider's depth.
        if (collider == nullptr || !collider->OverlapPoint(point))
            continue;
        RaycastHit2D hit = candidates[k.index];
        hit.point = point;
        hit.distance = t;
        hit.fraction = infinite ? t : t / distance;
        results.push_back(hit);
    }
    return (int)results.size();
}

RaycastHit2D PhysicsQuery2D::Raycast_Binding(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter& filter)
{
    RaycastHit2D hit;
    Raycast(origin, direction, distance, filter, nullptr, false, &hit, 1);
    return hit;
}

int PhysicsQuery2D::RaycastNonAlloc_Binding(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter& filter,
                                            RaycastHit2D* results, int length)
{
    return Raycast(origin, direction, distance, filter, nullptr, false, results, length);
}

void PhysicsQuery2D::GetRayIntersectionAll_Binding(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                                   dynamic_array<RaycastHit2D>& results)
{
    GetRayIntersection(origin, direction, layerMask, nullptr, results, distance);
}

int PhysicsQuery2D::GetRayIntersectionNonAlloc_Binding(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                                       RaycastHit2D* results, int length)
{
    if (results == nullptr || length <= 0)
        return 0;
    // The full sorted list is built first, so a short output array receives the nearest hits.
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    const int found = GetRayIntersection(origin, direction, layerMask, nullptr, all, distance);
    const int count = std::min(found, length);
    for (int i = 0; i < count; ++i)
        results[i] = all[(size_t)i];
    return count;
}
