/*
 * Puts rigid bodies into a 2D scene and compares the solver's own state, read from b2Body and
 * b2Fixture, with what the components and transforms report. Each test adds its bodies through
 * AddRigidbody, then either advances the shared physics manager in fixed steps or triggers a sync,
 * a rebuild or a check directly. A recurring question is which solver body holds a collider's
 * fixtures: the world's ground body, or that of a rigid body on the same object or its parent. The
 * manager and its world are shared, so absolute expectations, such as no fixtures on the ground
 * body or empty depth lists, need a scene without leftovers.
 */
#include "Modules/Physics2D/IPhysics2D.h"
#include "Modules/Physics2D/Rigidbody2DComponent.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Modules/Physics2D/Tests/Physics2DSceneFixture.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Twenty-five of these steps make half a second. The fall test integrates with this same float,
// which keeps its sums within tolerance of the solver's.
const float kRigidbody2DTestStep = 0.02f;

class Rigidbody2DTest : public Physics2DSceneFixture
{
protected:
    // The component is already on the object when SetBodyType runs, so a kinematic or static type
    // arrives as a change to an existing component. The reference is valid only as long as the
    // game object keeps the component.
    static Rigidbody2DComponent& AddRigidbody(GameObject& go, int type = Rigidbody2DComponent::kDynamic)
    {
        Rigidbody2DComponent& body = *static_cast<Rigidbody2DComponent*>(::AddComponent(go, TypeOf<Rigidbody2DComponent>()));
        body.SetBodyType(type);
        return body;
    }
    static Transform& TransformOf(const Collider2D& c) { return *c.GetGameObject()->QueryComponent<Transform>(); }
    // Walks the solver's linked list, so the body must not be null; a body without colliders gives
    // 0.
    static int FixtureCount(const b2Body* body)
    {
        int count = 0;
        for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
            ++count;
        return count;
    }
    // A failed assertion returns from this helper only: the remaining steps are skipped, but the
    // calling test goes on to its own expectations.
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(GetPhysicsManager2D().Simulate(kRigidbody2DTestStep));
    }
};

TEST_F(Rigidbody2DTest, ABodyOfItsOwnCarriesTheObjectsColliderWhicheverComesFirst)
{
    // Collider first, then the rigid body: the collider moves from the ground body to the body.
    PolygonCollider2D& first = AddSquareCollider("collider first", 3, 4, 0, 0.5f);
    // With no rigid body to attach to, the collider's fixtures hang on the ground body.
    ASSERT_EQ(GetPhysicsManager2D().GetGroundBody(), first.GetAttachedBody());
    Rigidbody2DComponent& body = AddRigidbody(*first.GetGameObject());
    ASSERT_NE(nullptr, body.GetBody());
    EXPECT_EQ(body.GetBody(), first.GetAttachedBody());
    EXPECT_EQ(static_cast<Rigidbody2D*>(&body), first.FindAttachedRigidbody(false));
    // Zero here shows that the fixture moved and was not duplicated, since the square was on the
    // ground body a moment ago.
    EXPECT_EQ(0, FixtureCount(GetPhysicsManager2D().GetGroundBody()));
    EXPECT_EQ(b2Vec2(3.0f, 4.0f), body.GetBody()->GetPosition());
    EXPECT_EQ(b2_dynamicBody, body.GetBody()->GetType());
    EXPECT_EQ(&body, Rigidbody2DComponent::FromBody(body.GetBody()));
    // The ground body belongs to no component, so the lookup has to yield null for it.
    EXPECT_EQ(nullptr, Rigidbody2DComponent::FromBody(GetPhysicsManager2D().GetGroundBody()));
    // The shapes are in the body's space: the square stays centred on it.
    const b2PolygonShape& square = *static_cast<const b2PolygonShape*>(first.GetShapes()[0]->GetShape());
    // Had the shape kept its world coordinates, the centroid would be (3, 4) and the body's own
    // position would be added a second time.
    EXPECT_NEAR(0.0f, square.m_centroid.x, 1e-6f);
    EXPECT_NEAR(0.0f, square.m_centroid.y, 1e-6f);

    // Rigid body first, then the collider.
    GameObject& second = MakeObject("body first");
    Rigidbody2DComponent& other = AddRigidbody(second);
    PolygonCollider2D& late = AddSquareColliderTo(second, 0.5f);
    EXPECT_EQ(other.GetBody(), late.GetAttachedBody());
    // A convex square needs a single polygon shape, hence one fixture.
    EXPECT_EQ(1, FixtureCount(other.GetBody()));
    EXPECT_FALSE(GetPhysicsManager2D().IsWorldEmpty());
}

TEST_F(Rigidbody2DTest, ADynamicBodyFallsByTheStepsOfItsIntegrationAndItsTransformFollows)
{
    PolygonCollider2D& box = AddSquareCollider("falling", 1, 10, 2.5f, 0.5f);
    Rigidbody2DComponent& body = AddRigidbody(*box.GetGameObject());
    const float g = m_Settings->m_Gravity.y;
    ASSERT_EQ(-9.81f, g);
    // The solver's semi-implicit step: v += g dt, then y += v dt, in floats.
    float v = 0.0f, y = 10.0f;
    // The first pass gives v = -0.1962 and y = 10 - 0.003924 = 9.996076. Velocity has to be
    // updated before position: the other order would leave y at 10 after the first step and lag
    // behind from then on.
    for (int i = 1; i <= 25; ++i)
    {
        ASSERT_TRUE(GetPhysicsManager2D().Simulate(kRigidbody2DTestStep));
        v += kRigidbody2DTestStep * g;
        y += kRigidbody2DTestStep * v;
        // Reads the transform and not the solver body, so each pass also proves that Simulate
        // wrote the new pose back.
        const Vector3f at = TransformOf(box).GetPosition();
        ASSERT_NEAR(y, at.y, 1e-4f) << "step " << i;
        ASSERT_EQ(1.0f, at.x);
        ASSERT_EQ(2.5f, at.z) << "the depth is the transform's own";
    }
    // Closed form of the same sum: y0 + g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(10.0 + g * 0.02 * 0.02 * 25 * 26 / 2.0, TransformOf(box).GetPosition().y, 1e-4);
    // Starts at ones so that the zero expected for x must have been written by the call.
    float velocity[2] = {1, 1};
    GetPhysics2DInterface()->GetRigidbodyVelocity(&body, velocity);
    EXPECT_EQ(0.0f, velocity[0]);
    EXPECT_NEAR(25 * 0.02f * g, velocity[1], 1e-4f);
    // Its collider went with it without a rebuild: the shape matrix is the body's identity.
    EXPECT_FALSE(box.NeedsShapeRebuild());
}

TEST_F(Rigidbody2DTest, BodyTypesDecideWhoFalls)
{
    struct Case
    {
        int type;
        int32 solverType;
        bool falls;
        bool kinematic;
    };
    const Case cases[] = {
        {Rigidbody2DComponent::kDynamic, b2_dynamicBody, true, false},
        {Rigidbody2DComponent::kKinematic, b2_kinematicBody, false, true},
        {Rigidbody2DComponent::kStatic, b2_staticBody, false, false},
    };
    for (const Case& c : cases)
    {
        PolygonCollider2D& box = AddSquareCollider("typed", 0, 5, 0, 0.5f);
        Rigidbody2DComponent& body = AddRigidbody(*box.GetGameObject(), c.type);
        ASSERT_NE(nullptr, body.GetBody()) << c.type;
        EXPECT_EQ(c.solverType, body.GetBody()->GetType()) << c.type;
        EXPECT_EQ(body.GetBody(), box.GetAttachedBody()) << c.type;
        EXPECT_EQ(c.kinematic, GetPhysics2DInterface()->IsRigidbodyKinematic(&body)) << c.type;
        // Ten steps drop a dynamic body by 9.81 * 0.0004 * 55, about 0.216, well clear of
        // rounding. The kinematic body has no velocity of its own and stays at 5, as the static
        // one does.
        Steps(10);
        EXPECT_EQ(c.falls, TransformOf(box).GetPosition().y < 5.0f) << c.type;
        // The next case builds its box at the same spot, where a leftover box would overlap it and
        // disturb the fall.
        DestroyObjectHighLevel(box.GetGameObject());
    }
}

TEST_F(Rigidbody2DTest, ABoxComesToRestOnAGroundColliderAtTheSkinsDepth)
{
    // The ground square's top is at y = 1; the falling box has half size 0.5.
    AddSquareCollider("ground", 0, 0, 0, 1.0f);
    PolygonCollider2D& box = AddSquareCollider("box", 0, 3, 0, 0.5f);
    Rigidbody2DComponent& body = AddRigidbody(*box.GetGameObject());
    // Three seconds. The free fall of about 1.5 units takes some 28 steps, and the rest lets the
    // contact settle.
    Steps(150);
    // Rest: the two skins (the contact offset each) touch, less the solver's allowed overlap.
    const float rest = 1.0f + 0.5f + 2.0f * m_Settings->m_DefaultContactOffset - b2_linearSlop;
    EXPECT_NEAR(rest, TransformOf(box).GetPosition().y, 0.5f * b2_linearSlop);
    EXPECT_NEAR(0.0f, body.GetBody()->GetLinearVelocity().y, 1e-3f);
    EXPECT_NEAR(0.0f, TransformOf(box).GetPosition().x, 1e-5f);
    // The solver puts a body to sleep only after it has been nearly still for a while, so resting
    // contact alone is not enough.
    Steps(100);
    EXPECT_FALSE(body.IsAwake()) << "a body at rest falls asleep";
}

TEST_F(Rigidbody2DTest, AChildsColliderJoinsTheParentsBodyAndLeavesItWithTheBody)
{
    GameObject& parent = MakeObject("parent");
    parent.QueryComponent<Transform>()->SetLocalPosition(Vector3f(2, 0, 0));
    Rigidbody2DComponent& body = AddRigidbody(parent);
    GameObject& child = MakeObject("child");
    child.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>(), false);
    child.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 0, 0));
    // The child has no rigid body, so the collider has to find its body further up the hierarchy.
    PolygonCollider2D& box = AddSquareColliderTo(child, 0.5f);
    ASSERT_EQ(body.GetBody(), box.GetAttachedBody());
    // The child's square sits one unit right of the body's origin in the body's space.
    const b2PolygonShape& square = *static_cast<const b2PolygonShape*>(box.GetShapes()[0]->GetShape());
    EXPECT_NEAR(1.0f, square.m_centroid.x, 1e-5f);
    EXPECT_NEAR(0.0f, square.m_centroid.y, 1e-5f);
    EXPECT_EQ(static_cast<Rigidbody2D*>(&body), box.FindAttachedRigidbody(false));

    // Destroys only the component; parent and child objects remain, and the collider must find a
    // new home.
    DestroyObjectHighLevel(&body);
    EXPECT_EQ(GetPhysicsManager2D().GetGroundBody(), box.GetAttachedBody()) << "back on the ground body";
    EXPECT_EQ(nullptr, box.FindAttachedRigidbody(true));
    // The shape is fetched again because the earlier reference belongs to a fixture of the
    // destroyed body. The ground body's space is the world's, so the centroid is the parent's 2
    // plus the child's 1.
    const b2PolygonShape& placed = *static_cast<const b2PolygonShape*>(box.GetShapes()[0]->GetShape());
    EXPECT_NEAR(3.0f, placed.m_centroid.x, 1e-5f) << "in world space again";
    // An entry left in one of the lists would point at the destroyed component.
    for (int depth = 0; depth < PhysicsManager2D::kDepthListCount; ++depth)
        EXPECT_TRUE(GetPhysicsManager2D().GetDepthList(depth).empty());
}

TEST_F(Rigidbody2DTest, BodiesListByTheirTransformsDepthNewestFirst)
{
    GameObject& root = MakeObject("root");
    Rigidbody2DComponent& rootBody = AddRigidbody(root);
    GameObject& deep = MakeObject("deep");
    // Depth counts transform parents: a root object is listed at 0, its direct child at 1.
    deep.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>(), false);
    Rigidbody2DComponent& deepBody = AddRigidbody(deep);
    GameObject& second = MakeObject("second root");
    Rigidbody2DComponent& secondBody = AddRigidbody(second);
    PhysicsManager2D& manager = GetPhysicsManager2D();
    ASSERT_EQ(2u, manager.GetDepthList(0).size());
    EXPECT_EQ(&secondBody, manager.GetDepthList(0)[0]);
    EXPECT_EQ(&rootBody, manager.GetDepthList(0)[1]);
    ASSERT_EQ(1u, manager.GetDepthList(1).size());
    EXPECT_EQ(&deepBody, manager.GetDepthList(1)[0]);
    EXPECT_TRUE(manager.GetBodiesChanged());
    manager.AddBody(&rootBody);
    EXPECT_EQ(&rootBody, manager.GetDepthList(0)[0]) << "added again: moved to the front, listed once";
    EXPECT_EQ(2u, manager.GetDepthList(0).size());
    manager.RemoveBody(&rootBody);
    // -1 marks a body that is in no depth list.
    EXPECT_EQ(-1, rootBody.m_DepthList);
    EXPECT_EQ(1u, manager.GetDepthList(0).size());
}

TEST_F(Rigidbody2DTest, MovingTheTransformTeleportsTheBodyAtTheNextSync)
{
    PolygonCollider2D& box = AddSquareCollider("moved", 0, 0, 0, 0.5f);
    Rigidbody2DComponent& body = AddRigidbody(*box.GetGameObject(), Rigidbody2DComponent::kKinematic);
    TransformOf(box).SetPosition(Vector3f(4, -2, 0));
    TransformOf(box).SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f));
    // No simulation step runs here; the sync alone carries the pose to the solver, with the
    // rotation about z becoming the body's angle in radians.
    GetPhysicsManager2D().SyncTransforms();
    EXPECT_NEAR(4.0f, body.GetBody()->GetPosition().x, 1e-6f);
    EXPECT_NEAR(-2.0f, body.GetBody()->GetPosition().y, 1e-6f);
    EXPECT_NEAR(0.5f, body.GetBody()->GetAngle(), 1e-6f);
    EXPECT_EQ(body.GetBody(), box.GetAttachedBody());
}

TEST_F(Rigidbody2DTest, ABodysMassComesFromItsCollidersDensity)
{
    PolygonCollider2D& box = AddSquareCollider("dense", 0, 0, 0, 0.5f);
    // The square is 1 by 1, so its area of 1 times density 2 gives a mass of 2.
    box.SetDensity(2.0f);
    Rigidbody2DComponent& body = AddRigidbody(*box.GetGameObject());
    body.useAutoMass = true;
    // Setting the useAutoMass and mass fields directly recomputes nothing by itself; rebuilding
    // the collider's shapes is what brings the body's mass up to date.
    box.Recreate(nullptr);
    EXPECT_NEAR(2.0f, body.GetBody()->GetMass(), 1e-5f);
    EXPECT_NEAR(2.0f, body.mass, 1e-5f) << "written back with auto mass";
    body.useAutoMass = false;
    body.mass = 7.0f;
    box.Recreate(nullptr);
    EXPECT_EQ(7.0f, body.GetBody()->GetMass()) << "the component's mass otherwise";
}

TEST_F(Rigidbody2DTest, CheckConsistencyKeepsTheValuesInRange)
{
    GameObject& go = MakeObject("checked");
    Rigidbody2DComponent& body = AddRigidbody(go);
    struct Case
    {
        float mass;
        float expected;
    };
    // Mass is held between 0.0001 and 1000000, both ends included, and NaN falls back to 1 because
    // it cannot be clamped by comparison.
    const Case cases[] = {{-3.0f, 0.0001f}, {0.0001f, 0.0001f}, {0.00009f, 0.0001f}, {1000000.0f, 1000000.0f}, {1000001.0f, 1000000.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const Case& c : cases)
    {
        body.mass = c.mass;
        body.CheckConsistency();
        EXPECT_EQ(c.expected, body.mass) << c.mass;
    }
    // The setter itself replaces NaN, with no CheckConsistency call in between.
    body.SetGravityScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(1.0f, body.GetGravityScale());
    body.SetBodyType(7);
    EXPECT_EQ(Rigidbody2DComponent::kDynamic, body.GetBodyType()) << "an unknown kind changes nothing";
}

TEST_F(Rigidbody2DTest, DeactivatingTheObjectRemovesTheBodyAndActivatingMakesItAgain)
{
    PolygonCollider2D& box = AddSquareCollider("toggled", 0, 0, 0, 0.5f);
    Rigidbody2DComponent& body = AddRigidbody(*box.GetGameObject());
    // The count is compared relative to this one, since the world also holds the ground body.
    const int32 bodies = GetPhysicsManager2D().GetWorld()->GetBodyCount();
    box.GetGameObject()->SetActive(false);
    EXPECT_EQ(nullptr, body.GetBody());
    EXPECT_EQ(bodies - 1, GetPhysicsManager2D().GetWorld()->GetBodyCount());
    // While inactive the collider has no shapes at all; it does not fall back to the ground body.
    EXPECT_TRUE(box.GetShapes().empty());
    box.GetGameObject()->SetActive(true);
    ASSERT_NE(nullptr, body.GetBody());
    EXPECT_EQ(body.GetBody(), box.GetAttachedBody());
    EXPECT_EQ(bodies, GetPhysicsManager2D().GetWorld()->GetBodyCount());
}
}
