/*
 * Places square colliders in a scene and checks what 2D ray casts, depth rays and point overlaps
 * report: which colliders, in what order, and with what distance, fraction and normal. The outcome
 * depends on the filter passed with a query and on the shared settings, and several tests vary
 * both together. Boxes have a half size of 1 unless a test says otherwise, so a box at x = 5 is
 * entered at x = 4. A query first brings moved colliders up to date when automatic synchronisation
 * is on, and the last fixture repeats that check with and without a job system.
 */
#include "Modules/Physics2D/IPhysics2D.h"
#include "Modules/Physics2D/Tests/Physics2DSceneFixture.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
const float kQueryTestInfinity = std::numeric_limits<float>::infinity();

class PhysicsQuery2DTest : public Physics2DSceneFixture
{
protected:
    // An axis-aligned box of the given half size centred on its object at (x, y, z).
    PolygonCollider2D& AddBox(const char* name, float x, float y, float z, float half = 1.0f)
    {
        return AddSquareCollider(name, x, y, z, half);
    }
    // Clears the buffer to default hits, casts, then trims it to the returned count, so nothing
    // from an earlier cast remains and hits.size() equals the result. Callers should assert the
    // count before indexing, because an empty result leaves no hits[0].
    int Cast(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter& filter, std::vector<RaycastHit2D>& hits,
             int capacity = 8)
    {
        hits.assign((size_t)capacity, RaycastHit2D());
        const int n = GetPhysicsQuery2D().Raycast(origin, direction, distance, filter, nullptr, false, hits.data(), capacity);
        hits.resize((size_t)n);
        return n;
    }
};

TEST_F(PhysicsQuery2DTest, ARayFromInsideABoxReportsItFirstOnlyWhenQueriesStartInColliders)
{
    PolygonCollider2D& inner = AddBox("inner", 0, 0, 0);
    PolygonCollider2D& outer = AddBox("outer", 5, 0, 0);
    ContactFilter filter;
    std::vector<RaycastHit2D> hits;

    m_Settings->m_QueriesStartInColliders = true;
    // The direction has length 2, yet the distance stays in world units: the outer box is met at
    // 4, with fraction 4 / 10 = 0.4. An unnormalised direction must not stretch the ray.
    ASSERT_EQ(2, Cast(Vector2f(0, 0), Vector2f(2, 0), 10.0f, filter, hits));
    EXPECT_EQ(inner.GetInstanceID(), hits[0].collider);
    // The ray starts inside this box, so the hit lies at the start itself, with distance and
    // fraction 0. There is no surface to take a normal from, so the reversed ray direction stands
    // in for it.
    EXPECT_EQ(0.0f, hits[0].fraction);
    EXPECT_EQ(0.0f, hits[0].distance);
    EXPECT_EQ(Vector2f(-1, 0), hits[0].normal) << "back along the ray";
    EXPECT_EQ(Vector2f(0, 0), hits[0].point);
    EXPECT_EQ(outer.GetInstanceID(), hits[1].collider);
    EXPECT_FLOAT_EQ(4.0f, hits[1].distance);
    EXPECT_FLOAT_EQ(0.4f, hits[1].fraction);
    EXPECT_FLOAT_EQ(4.0f, hits[1].point.x);
    EXPECT_EQ(Vector2f(-1, 0), hits[1].normal);

    m_Settings->m_QueriesStartInColliders = false;
    ASSERT_EQ(1, Cast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter, hits));
    EXPECT_EQ(outer.GetInstanceID(), hits[0].collider) << "a shape is not hit from inside";

    // The script form never passes the start flag; the settings still decide.
    const RaycastHit2D first = GetPhysicsQuery2D().Raycast_Binding(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter);
    EXPECT_EQ(outer.GetInstanceID(), first.collider);
    // To the left there is only the box that the ray starts in, which does not count now. The
    // result is a default hit, recognisable by its collider id of 0.
    const RaycastHit2D none = GetPhysicsQuery2D().Raycast_Binding(Vector2f(0, 0), Vector2f(-1, 0), 10.0f, filter);
    EXPECT_EQ(0, none.collider);
    EXPECT_EQ(0.0f, none.distance);
}

TEST_F(PhysicsQuery2DTest, ZeroLengthAndInfiniteRays)
{
    PolygonCollider2D& inner = AddBox("inner", 0, 0, 0);
    AddBox("far", 50, 0, 0);
    ContactFilter filter;
    std::vector<RaycastHit2D> hits;
    m_Settings->m_QueriesStartInColliders = true;
    struct Case { const char* name; Vector2f direction; float distance; };
    // Both rows reduce the ray to the single point (0.5, 0.5), once through its length and once
    // through its direction.
    const Case zeroCases[] = {{"zero distance", Vector2f(1, 0), 0.0f}, {"zero direction", Vector2f(0, 0), 10.0f}};
    for (const Case& c : zeroCases)
    {
        ASSERT_EQ(1, Cast(Vector2f(0.5f, 0.5f), c.direction, c.distance, filter, hits)) << c.name;
        EXPECT_EQ(inner.GetInstanceID(), hits[0].collider) << c.name;
        EXPECT_EQ(Vector2f(0, 0), hits[0].normal) << c.name << ": no direction to point back along";
    }
    // A ray without length can hit only what it starts in, so with this switch off nothing is left
    // to report.
    m_Settings->m_QueriesStartInColliders = false;
    EXPECT_EQ(0, Cast(Vector2f(0.5f, 0.5f), Vector2f(1, 0), 0.0f, filter, hits));

    // Infinite distance: fractions become distances along a 100000-unit ray.
    ASSERT_EQ(1, Cast(Vector2f(2, 0), Vector2f(1, 0), kQueryTestInfinity, filter, hits));
    // The ray starts at x = 2, outside the first box, and meets the far box's face at 50 - 1 = 49,
    // so the distance is 47.
    EXPECT_FLOAT_EQ(47.0f, hits[0].distance);
    EXPECT_NEAR(hits[0].distance, hits[0].fraction, 1e-3f);
    // NaN distance: the 100000-unit ray, fractions left as they are.
    ASSERT_EQ(1, Cast(Vector2f(2, 0), Vector2f(1, 0), std::nanf(""), filter, hits));
    EXPECT_FLOAT_EQ(47.0f, hits[0].distance);
    // Here the fraction stays relative to the ray length, 47 / 100000 = 0.00047, while the
    // infinite ray above reported 47.
    EXPECT_NEAR(47.0f / 100000.0f, hits[0].fraction, 1e-7f);
}

TEST_F(PhysicsQuery2DTest, TriggersAreHitOnlyWhenBothSwitchesAreOn)
{
    PolygonCollider2D& trigger = AddBox("trigger", 5, 0, 0);
    trigger.SetIsTrigger(true);
    std::vector<RaycastHit2D> hits;
    struct Case { bool filterTriggers; bool settingsTriggers; int expected; };
    // The two switches combine as a logical and: either one alone is enough to hide triggers.
    const Case cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const Case& c : cases)
    {
        ContactFilter filter;
        filter.m_UseTriggers = c.filterTriggers;
        m_Settings->m_QueriesHitTriggers = c.settingsTriggers;
        EXPECT_EQ(c.expected, Cast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter, hits)) << c.filterTriggers << c.settingsTriggers;
        dynamic_array<Collider2D*> under(kMemTempAlloc);
        EXPECT_EQ(c.expected, GetPhysicsQuery2D().OverlapPoint(Vector2f(5, 0), filter, nullptr, under)) << "overlap, same rule";
    }
}

TEST_F(PhysicsQuery2DTest, NormalAngleRangesAreNormalisedAndSwapped)
{
    // A range from 350 to 10 is not read as one that passes through 0. The bounds are swapped, so
    // it becomes 10 to 350 and leaves out the angles near 0.
    ContactFilter swapped;
    swapped.m_MinNormalAngle = 350.0f;
    swapped.m_MaxNormalAngle = 10.0f;
    swapped.Normalize();
    EXPECT_EQ(10.0f, swapped.m_MinNormalAngle);
    EXPECT_EQ(350.0f, swapped.m_MaxNormalAngle);

    struct Bounds { float min, max, expectedMin, expectedMax; };
    const float limit = ContactFilter::kNormalAngleUpperLimit;
    // Out-of-range bounds are limited to 0 and the upper limit, and the NaN and infinite pairs end
    // as the full range. Equal bounds stay equal, so a range may be a single angle.
    const Bounds bounds[] = {
        {-5.0f, 400.0f, 0.0f, limit}, {std::nanf(""), std::nanf(""), 0.0f, limit}, {kQueryTestInfinity, -kQueryTestInfinity, 0.0f, limit},
        {360.0f, 360.0f, limit, limit}, {limit, limit, limit, limit}, {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Bounds& b : bounds)
    {
        ContactFilter f;
        f.m_MinNormalAngle = b.min;
        f.m_MaxNormalAngle = b.max;
        f.Normalize();
        EXPECT_EQ(b.expectedMin, f.m_MinNormalAngle) << b.min;
        EXPECT_EQ(b.expectedMax, f.m_MaxNormalAngle) << b.max;
    }

    // Depth bounds: infinities become the float limits, reversed bounds swap.
    ContactFilter depth;
    depth.m_MinDepth = kQueryTestInfinity;
    depth.m_MaxDepth = -kQueryTestInfinity;
    depth.Normalize();
    EXPECT_EQ(-3.4028235e38f, depth.m_MinDepth);
    EXPECT_EQ(3.4028235e38f, depth.m_MaxDepth);

    // A box to the right is hit on its face with normal (-1, 0): 180 degrees. One above, hit by
    // a ray going down, has normal (0, 1): 90 degrees. One to the left, hit going left: 0.
    AddBox("right", 5, 0, 0);
    AddBox("left", -5, 0, 0);
    std::vector<RaycastHit2D> hits;
    struct Ray2 { Vector2f direction; float angle; };
    // The box on the left is hit on its right face, whose normal (1, 0) has angle 0, just outside
    // the range of 10 to 350.
    const Ray2 rays[] = {{Vector2f(1, 0), 180.0f}, {Vector2f(-1, 0), 0.0f}};
    for (const Ray2& r : rays)
    {
        ContactFilter inside = swapped;
        inside.m_UseNormalAngle = true;
        ContactFilter outside = inside;
        // Keeps the same bounds but accepts what lies outside them, so each ray must pass exactly
        // one of the two filters.
        outside.m_UseOutsideNormalAngle = true;
        const bool within = r.angle >= 10.0f && r.angle <= 350.0f;
        // For the right ray, 180 lies in 10 to 350, so the inside filter gives 1 hit and the
        // outside filter 0. For the left ray, 0 is below 10 and the counts are reversed.
        EXPECT_EQ(within ? 1 : 0, Cast(Vector2f(0, 0), r.direction, 10.0f, inside, hits)) << r.angle;
        EXPECT_EQ(within ? 0 : 1, Cast(Vector2f(0, 0), r.direction, 10.0f, outside, hits)) << r.angle;
    }
}

TEST_F(PhysicsQuery2DTest, LayerAndDepthFiltersPickColliders)
{
    PolygonCollider2D& near = AddBox("near", 5, 0, 1.0f);
    PolygonCollider2D& far = AddBox("far", 10, 0, 4.0f);
    far.GetGameObject()->SetLayer(5);
    std::vector<RaycastHit2D> hits;

    ContactFilter layer;
    layer.m_UseLayerMask = true;
    // The mask has one bit per layer, so layer 5 is bit 5, the value 32. The near box was left on
    // its default layer and drops out.
    layer.m_LayerMask = 1 << 5;
    ASSERT_EQ(1, Cast(Vector2f(0, 0), Vector2f(1, 0), 20.0f, layer, hits));
    EXPECT_EQ(far.GetInstanceID(), hits[0].collider);

    struct Case { float min, max; bool outside; int expected; int32_t first; };
    // The boxes are at depths 1 and 4. The range 1.0001 to 3.9 falls between them, so it accepts
    // neither, and its outside form accepts both. The reversed pair 4 to 0 is passed as it is, so
    // the query itself has to put the bounds in order.
    const Case cases[] = {
        {0.0f, 2.0f, false, 1, near.GetInstanceID()},
        {1.0f, 1.0f, false, 1, near.GetInstanceID()},   // the bound itself is inside
        {4.0f, 0.0f, false, 2, near.GetInstanceID()},   // reversed bounds
        {1.0001f, 3.9f, false, 0, 0},
        {1.0001f, 3.9f, true, 2, near.GetInstanceID()},
        {0.0f, 2.0f, true, 1, far.GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        ContactFilter depth;
        depth.m_UseDepth = true;
        depth.m_MinDepth = c.min;
        depth.m_MaxDepth = c.max;
        depth.m_UseOutsideDepth = c.outside;
        ASSERT_EQ(c.expected, Cast(Vector2f(0, 0), Vector2f(1, 0), 20.0f, depth, hits)) << c.min << " " << c.max;
        // With no hits expected the vector is empty, and reading hits[0] would go out of bounds.
        if (c.expected > 0)
        {
            EXPECT_EQ(c.first, hits[0].collider);
        }
    }
}

TEST_F(PhysicsQuery2DTest, HitsAreNearestFirstOnePerColliderAndCappedByCapacity)
{
    // The farthest box is created first, so an order by creation would not pass for an order by
    // distance.
    AddBox("c", 15, 0, 0);
    PolygonCollider2D& a = AddBox("a", 5, 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0, 0);
    // A second path on a: its second piece must not give a second hit.
    const Vector2f extra[4] = {Vector2f(2, -1), Vector2f(3, -1), Vector2f(3, 1), Vector2f(2, 1)};
    // The count has to be raised before path 1 can be set. The new path covers x from 7 to 8 in
    // the world, behind the first one, which covers 4 to 6.
    a.SetPathCount(2);
    a.SetPath(1, extra, 4);
    ContactFilter filter;
    std::vector<RaycastHit2D> hits;
    // The ray crosses four pieces but three colliders. The collider a counts once, with its nearer
    // piece at distance 4.
    ASSERT_EQ(3, Cast(Vector2f(0, 0), Vector2f(1, 0), 20.0f, filter, hits));
    EXPECT_EQ(a.GetInstanceID(), hits[0].collider);
    EXPECT_FLOAT_EQ(4.0f, hits[0].distance) << "the nearer face of a";
    EXPECT_EQ(b.GetInstanceID(), hits[1].collider);
    // The second hit is b at 9 / 20 = 0.45 and the third is c at 14 / 20 = 0.7.
    EXPECT_LT(hits[1].fraction, hits[2].fraction);
    // A buffer that is too small must keep the nearest hits. With room for 2 those are a and b,
    // and c is dropped although it was created first.
    ASSERT_EQ(2, Cast(Vector2f(0, 0), Vector2f(1, 0), 20.0f, filter, hits, 2));
    EXPECT_EQ(b.GetInstanceID(), hits[1].collider);

    // Capacity 0 returns 0 before anything else: the moved box is not synchronised.
    Transform& moved = *b.GetGameObject()->QueryComponent<Transform>();
    moved.SetLocalPosition(Vector3f(30, 0, 0));
    RaycastHit2D slot;
    EXPECT_EQ(0, GetPhysicsQuery2D().RaycastNonAlloc_Binding(Vector2f(0, 0), Vector2f(1, 0), 20.0f, filter, &slot, 0));
    // Reads the shape directly, because a query with room for hits would synchronise first and
    // move the box to 30.
    EXPECT_FLOAT_EQ(10.0f, static_cast<const b2PolygonShape*>(b.GetShapes()[0]->GetShape())->m_centroid.x) << "still at its old place";
    EXPECT_EQ(1, GetPhysicsQuery2D().RaycastNonAlloc_Binding(Vector2f(0, 0), Vector2f(1, 0), 20.0f, filter, &slot, 1));
    EXPECT_EQ(a.GetInstanceID(), slot.collider);
}

TEST_F(PhysicsQuery2DTest, RayIntersectionNeedsADepthChangeAndReportsNearestDepthFirst)
{
    PolygonCollider2D& front = AddBox("front", 0, 0, 2.0f);
    PolygonCollider2D& back = AddBox("back", 0, 0, 6.0f);
    AddBox("aside", 20, 0, 4.0f);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // This ray does run through the front box in the plane at depth 2, but a depth ray is tested
    // where it crosses a collider's depth, and with no movement in z there is no such crossing.
    EXPECT_EQ(0, GetPhysicsQuery2D().GetRayIntersection(Vector3f(-5, 0, 2), Vector3f(1, 0, 0), -1, nullptr, hits, 100.0f))
        << "a ray along x never changes depth";
    // The ray reaches depth 2 at distance 2, so the fraction is 2 / 100 = 0.02, and the 2D point
    // is where it stands then, (0.25, 0). The box at x = 20 is missed.
    ASSERT_EQ(2, GetPhysicsQuery2D().GetRayIntersection(Vector3f(0.25f, 0, 0), Vector3f(0, 0, 1), -1, nullptr, hits, 100.0f));
    EXPECT_EQ(front.GetInstanceID(), hits[0].collider);
    EXPECT_FLOAT_EQ(2.0f, hits[0].distance);
    EXPECT_FLOAT_EQ(0.02f, hits[0].fraction);
    EXPECT_EQ(Vector2f(0.25f, 0), hits[0].point);
    EXPECT_EQ(back.GetInstanceID(), hits[1].collider);
    EXPECT_FLOAT_EQ(6.0f, hits[1].distance);

    // From behind, looking back: the far box first.
    ASSERT_EQ(2, GetPhysicsQuery2D().GetRayIntersection(Vector3f(0, 0, 10), Vector3f(0, 0, -1), -1, nullptr, hits, kQueryTestInfinity));
    // The order follows the ray and not the z value: from z = 10 the box at 6 is 4 away and the
    // one at 2 is 8 away.
    EXPECT_EQ(back.GetInstanceID(), hits[0].collider);
    EXPECT_FLOAT_EQ(4.0f, hits[0].distance);
    EXPECT_FLOAT_EQ(4.0f, hits[0].fraction) << "an infinite distance keeps t as the fraction";
    // A box behind the start (t <= 0) is left out; the mask leaves out the default layer.
    EXPECT_EQ(1, GetPhysicsQuery2D().GetRayIntersection(Vector3f(0, 0, 4), Vector3f(0, 0, 1), -1, nullptr, hits, 100.0f));
    // The mask ~1 clears bit 0 and keeps the rest, so the boxes on layer 0 are not seen.
    EXPECT_EQ(0, GetPhysicsQuery2D().GetRayIntersection(Vector3f(0, 0, 0), Vector3f(0, 0, 1), ~1, nullptr, hits, 100.0f));

    // A slanted ray meets each depth at another 2D point; a box counts when that point lies
    // within its half width of 1.
    const Vector3f dir(0.25f, 0, 1);
    // The direction is not of unit length. It takes 2 of its lengths to reach depth 2, so the
    // distance in world units is 2 * 1.0308, about 2.06.
    const float len = std::sqrt(dir.x * dir.x + 1.0f);
    int expected = 0;
    // At depth 2 the ray is at x = 0.5, inside the box, and at depth 6 it is at x = 1.5, outside.
    // One hit is therefore expected.
    for (float z : {2.0f, 6.0f})
        if (std::fabs(z * dir.x) <= 1.0f)
            ++expected;
    EXPECT_EQ(expected, GetPhysicsQuery2D().GetRayIntersection(Vector3f(0, 0, 0), dir, -1, nullptr, hits, 100.0f));
    ASSERT_GE(hits.size(), 1u);
    EXPECT_NEAR(2.0f * len, hits[0].distance, 1e-5f);

    // The interface form: the first hit and its game object.
    IPhysics2D& physics = GetPhysicsManager2D();
    RaycastHit2D hit;
    ASSERT_TRUE(physics.GetRayIntersection(Ray(Vector3f(0, 0, -1), Vector3f(0, 0, 1)), -1, hit, kQueryTestInfinity));
    EXPECT_EQ(front.GetGameObject(), physics.GetRayIntersectionGameObject(hit));
    RaycastHit2D stale;
    // An id that belongs to no live object. The lookup must give null for it, since a hit may be
    // kept longer than its collider lives.
    stale.collider = 0x7fff0000;
    EXPECT_EQ(nullptr, physics.GetRayIntersectionGameObject(stale));
    EXPECT_FALSE(physics.GetRayIntersection(Ray(Vector3f(40, 0, -1), Vector3f(0, 0, 1)), -1, hit, 10.0f));
}

TEST_F(PhysicsQuery2DTest, OverlapPointOrdersByDepthAndSkipsTheIgnoredCollider)
{
    // The boxes are created in an order that differs from their depths of 9, -3 and 1, so the
    // sorted result cannot come from creation order.
    PolygonCollider2D& deep = AddBox("deep", 0, 0, 9.0f);
    PolygonCollider2D& shallow = AddBox("shallow", 0, 0, -3.0f);
    PolygonCollider2D& mid = AddBox("mid", 0, 0, 1.0f, 2.0f);
    ContactFilter filter;
    dynamic_array<Collider2D*> under(kMemTempAlloc);
    ASSERT_EQ(3, GetPhysicsQuery2D().OverlapPoint(Vector2f(0.5f, 0.5f), filter, nullptr, under));
    EXPECT_EQ(&shallow, under[0]);
    EXPECT_EQ(&mid, under[1]);
    EXPECT_EQ(&deep, under[2]);
    under.clear();
    // x = 1.5 lies outside the boxes of half size 1 but inside the one of half size 2.
    ASSERT_EQ(1, GetPhysicsQuery2D().OverlapPoint(Vector2f(1.5f, 0), filter, nullptr, under)) << "only the wider box";
    EXPECT_EQ(&mid, under[0]);
    under.clear();
    // Leaves out one collider by its address, although the point lies in all three boxes.
    EXPECT_EQ(2, GetPhysicsQuery2D().OverlapPoint(Vector2f(0, 0), filter, &mid, under));
    // These two points lie on either side of the box's edge at x = 1.
    EXPECT_TRUE(deep.OverlapPoint(Vector2f(0.99f, 0)));
    EXPECT_FALSE(deep.OverlapPoint(Vector2f(1.01f, 0)));
}

TEST_F(PhysicsQuery2DTest, AnEmptyWorldAnswersNothing)
{
    // Makes sure that the scene fixture brings no colliders of its own, since the results below
    // would then depend on them.
    ASSERT_TRUE(GetPhysicsManager2D().IsWorldEmpty());
    ContactFilter filter;
    std::vector<RaycastHit2D> hits;
    EXPECT_EQ(0, Cast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter, hits));
    dynamic_array<RaycastHit2D> intersections(kMemTempAlloc);
    // A leftover entry, so that the check at the end can tell an emptied output from one that was
    // never touched.
    intersections.push_back(RaycastHit2D());
    EXPECT_EQ(0, GetPhysicsQuery2D().GetRayIntersection(Vector3f(0, 0, 0), Vector3f(0, 0, 1), -1, nullptr, intersections, 10.0f));
    EXPECT_TRUE(intersections.empty()) << "the output is emptied first";
}
}

#include "Runtime/Camera/Camera.h"

namespace
{
TEST_F(PhysicsQuery2DTest, CamerasGetThe2DPointerRayOfTheWorld)
{
    CameraScripting::PhysicsRaycastFunction raycast = CameraScripting::GetPhysicsRaycast(true);
    // The camera code reaches 2D physics through a function pointer, so this checks that the
    // expected function was registered before it is called below.
    ASSERT_EQ(&PhysicsManager2D::CameraRaycast2D, raycast) << "installed with the settings' class";
    PolygonCollider2D& sprite = AddBox("sprite", 3, 2, 5.0f);
    // A camera at z = -10 looking down +z: the pointer over the box hits it, beside it nothing.
    EXPECT_EQ(sprite.GetGameObject(), raycast(Ray(Vector3f(3.5f, 2.5f, -10), Vector3f(0, 0, 1)), 100.0f, 0xFFFFFFFFu));
    // The box covers x from 2 to 4, so 3.5 lies inside it and 5.5 misses it by 1.5.
    EXPECT_EQ(nullptr, raycast(Ray(Vector3f(5.5f, 2.5f, -10), Vector3f(0, 0, 1)), 100.0f, 0xFFFFFFFFu));
    EXPECT_EQ(nullptr, raycast(Ray(Vector3f(3.5f, 2.5f, -10), Vector3f(0, 0, 1)), 100.0f, ~1u)) << "layer 0 masked out";
    // From z = -10 to the box at z = 5 is 15, so a reach of 14 ends one unit short, where 100 was
    // enough.
    EXPECT_EQ(nullptr, raycast(Ray(Vector3f(3.5f, 2.5f, -10), Vector3f(0, 0, 1)), 14.0f, 0xFFFFFFFFu)) << "the box lies 15 away";
}
}

#include "Runtime/Jobs/JobSystem.h"

namespace
{
// With a job system the sync visits only the colliders whose transforms changed; without one it
// checks them all. Both must see the same moves.
class PhysicsQuery2DSyncTest : public PhysicsQuery2DTest, public testing::WithParamInterface<bool>
{
protected:
    // The job system has to exist before the scene is set up, since the manager behaves
    // differently with and without one.
    void SetUp() override
    {
        // True only if this fixture creates the job system itself. One that already existed
        // belongs to someone else and must survive TearDown.
        m_CreatedJobs = GetParam() && !IsJobSystemCreated();
        if (m_CreatedJobs)
            CreateJobSystem();
        PhysicsQuery2DTest::SetUp();
    }
    // The reverse of SetUp: the scene goes first, so nothing in it can still need the job system
    // when that is destroyed.
    void TearDown() override
    {
        PhysicsQuery2DTest::TearDown();
        if (m_CreatedJobs)
            DestroyJobSystem();
    }
    // Carries the ownership of the job system from SetUp to TearDown.
    bool m_CreatedJobs = false;
};

INSTANTIATE_TEST_SUITE_P(JobsOrNot, PhysicsQuery2DSyncTest, testing::Values(true, false));

TEST_P(PhysicsQuery2DSyncTest, QueriesSeeCollidersMovedWithTheirParentsOrReparented)
{
    // SetUp makes sure that a job system exists for the true case, so this can apply only to the
    // false one. Running on would then repeat the case with jobs under the wrong name.
    if (GetParam() != IsJobSystemCreated())
        GTEST_SKIP() << "a job system left by another suite";
    GameObject& parent = MakeObject("parent");
    GameObject& child = MakeObject("child", parent.QueryComponent<Transform>());
    PolygonCollider2D& box = *static_cast<PolygonCollider2D*>(::AddComponent(child, TypeOf<PolygonCollider2D>()));
    const Vector2f square[4] = {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)};
    box.SetPath(0, square, 4);
    ContactFilter filter;
    dynamic_array<Collider2D*> under(kMemTempAlloc);
    EXPECT_EQ(1, GetPhysicsQuery2D().OverlapPoint(Vector2f(0, 0), filter, nullptr, under));

    // Only the parent is moved. The child's local position stays the same, so a sync that looked
    // at local changes alone would miss it.
    parent.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10, 0, 0));
    under.clear();
    EXPECT_EQ(0, GetPhysicsQuery2D().OverlapPoint(Vector2f(0, 0), filter, nullptr, under)) << "the parent's move reaches the child's collider";
    under.clear();
    EXPECT_EQ(1, GetPhysicsQuery2D().OverlapPoint(Vector2f(10, 0), filter, nullptr, under));

    GameObject& other = MakeObject("other");
    other.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 20, 0));
    // Passing false keeps the local position and not the world one, so the child, at local (0, 0),
    // lands at (0, 20) with its new parent.
    child.QueryComponent<Transform>()->SetParent(other.QueryComponent<Transform>(), false);
    under.clear();
    EXPECT_EQ(1, GetPhysicsQuery2D().OverlapPoint(Vector2f(0, 20), filter, nullptr, under)) << "re-parented without keeping the world place";
    // The old place has to be empty as well, which rules out a second shape left behind by the
    // move.
    EXPECT_EQ(0, GetPhysicsQuery2D().OverlapPoint(Vector2f(10, 0), filter, nullptr, under));

    // Without automatic synchronisation only an explicit sync moves it.
    m_Settings->m_AutoSyncTransforms = false;
    other.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 40, 0));
    under.clear();
    // The transform is already at 40, but the query does not synchronise now and still finds the
    // collider at its last known place.
    EXPECT_EQ(1, GetPhysicsQuery2D().OverlapPoint(Vector2f(0, 20), filter, nullptr, under));
    GetPhysicsManager2D().SyncTransforms();
    under.clear();
    // The explicit sync picks up the move made while the automatic one was off, so that change was
    // kept and not lost.
    EXPECT_EQ(1, GetPhysicsQuery2D().OverlapPoint(Vector2f(0, 40), filter, nullptr, under));
    m_Settings->m_AutoSyncTransforms = true;
}
}
