/*
 * Sends particles at square polygon colliders through the 2D physics interface and checks the
 * hits, push-out, forces and flags that come back. The cast tests build a one-particle group, pass
 * it with a request to CollideParticles and read the resulting array, while the last two tests
 * call ApplyParticleForces and TestParticlesInColliders directly. All of them work on the world
 * that the scene fixture prepares, so a collider has to be added before a particle is cast at it.
 */
#include "Modules/Physics2D/IPhysics2D.h"
#include "Modules/Physics2D/ParticleCollision2D.h"
#include "Modules/Physics2D/Tests/Physics2DSceneFixture.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class ParticleCollision2DTest : public Physics2DSceneFixture
{
protected:
    // A box of half size 1 centred at (x, 0): its left face is at x - 1.
    PolygonCollider2D& AddBox(const char* name, float x) { return AddSquareCollider(name, x, 0.0f); }
    // One group whose first entry moves from (fromX, 0) to (toX, 0); the rest are skipped.
    static ParticleGroup2D Group(float fromX, float toX, float radius)
    {
        ParticleGroup2D group;
        // Collide passes a particle count of 1, so index 99 is out of range and these entries need
        // no position or radius.
        for (int e = 0; e < 4; ++e)
            group.index[e] = 99;
        group.index[0] = 0;
        // The move is purely along x; z is set to 0.5 so that a test can see it carried through to
        // the hit.
        group.previous[0] = Vector3f(fromX, 0, 0.5f);
        group.position[0] = Vector3f(toX, 0, 0.5f);
        group.radius[0] = radius;
        return group;
    }
    int Collide(const ParticleGroup2D& group, ParticleCollisionRequest2D request, dynamic_array<ParticleCollision2D>& out)
    {
        // The call needs somewhere to put forces, but they are dropped on return: tests using this
        // helper see hits only.
        dynamic_array<ParticleForce2D> forces(kMemTempAlloc);
        // Tests reuse one array for several casts, so it is emptied here to make the returned size
        // count this cast alone.
        out.clear();
        GetPhysics2DInterface()->CollideParticles(request, &group, 1, 1, 0.02f, out, forces);
        return (int)out.size();
    }
    static ParticleCollisionRequest2D Request(int candidates = 8)
    {
        ParticleCollisionRequest2D request;
        // -1 has all 32 bits set, so no layer is filtered out unless a test narrows the mask.
        request.layerMask = -1;
        request.maxCandidates = candidates;
        return request;
    }
};

TEST_F(ParticleCollision2DTest, AMovingParticleHitsTheFaceItCrosses)
{
    PolygonCollider2D& box = AddBox("box", 5);
    dynamic_array<ParticleCollision2D> out(kMemTempAlloc);
    // An ASSERT, because out[0] is read next and would be out of range without a hit.
    ASSERT_EQ(1, Collide(Group(0, 8, 0.25f), Request(), out));
    const ParticleCollision2D& hit = out[0];
    EXPECT_EQ(0, hit.particleIndex);
    EXPECT_EQ(box.GetInstanceID(), hit.collider);
    EXPECT_EQ(box.GetInstanceID(), hit.rigidbody) << "the collider itself without a rigid body";
    // The move is 8 long, so 1 here means the direction is normalised rather than the raw
    // displacement.
    EXPECT_FLOAT_EQ(1.0f, hit.direction.x);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-5f) << "out of the left face";
    // The circle touches the face at x = 4 when its centre is at 4 - 0.25, give or take the
    // solver's target separation and the push-out.
    EXPECT_NEAR(3.75f, hit.hitPosition.x, 0.02f);
    EXPECT_EQ(0.5f, hit.hitPosition.z);
    EXPECT_EQ(0.5f, hit.previous.z);

    // The circle ends with its edge at 2 + 0.25 = 2.25, well before the face at 4.
    EXPECT_EQ(0, Collide(Group(0, 2, 0.25f), Request(), out)) << "stops short of the box";
}

TEST_F(ParticleCollision2DTest, LimitsOfTheRequestAndTheParticles)
{
    PolygonCollider2D& box = AddBox("box", 5);
    dynamic_array<ParticleCollision2D> out(kMemTempAlloc);
    EXPECT_EQ(0, Collide(Group(0, 8, 0.25f), Request(0), out)) << "no candidates allowed";
    EXPECT_EQ(0, Collide(Group(0, 8, 0.25f), Request(-1), out));
    EXPECT_EQ(1, Collide(Group(0, 8, 0.25f), Request(1), out));
    // The radius limit is exclusive: 1e-4 itself is refused.
    EXPECT_EQ(0, Collide(Group(0, 8, 1e-4f), Request(), out)) << "radius 1e-4 never collides";
    EXPECT_EQ(1, Collide(Group(0, 8, 1.001e-4f), Request(), out)) << "just above it does";
    // With a particle count of 1 the only valid index is 0, so 1 is the first one that must be
    // skipped.
    ParticleGroup2D skipped = Group(0, 8, 0.25f);
    skipped.index[0] = 1;
    EXPECT_EQ(0, Collide(skipped, Request(), out)) << "index not below the particle count";
    ParticleCollisionRequest2D masked = Request();
    // ~1 clears bit 0 and leaves the other 31 layers enabled.
    masked.layerMask = ~1;
    EXPECT_EQ(0, Collide(Group(0, 8, 0.25f), masked, out)) << "layer 0 is not in the mask";
    // Comes last because it changes the box itself; the cases above need it solid.
    box.SetIsTrigger(true);
    EXPECT_EQ(0, Collide(Group(0, 8, 0.25f), Request(), out)) << "a sensor never stops a particle";
}

TEST_F(ParticleCollision2DTest, ADeeplyPenetratingParticleIsPushedOutByAtMostTheMaximumCorrection)
{
    PolygonCollider2D& box = AddBox("box", 5);
    // Read from the live shape so that the expected push follows the radius the polygon was really
    // built with.
    const float skin = box.GetShapes()[0]->GetShape()->m_radius;
    dynamic_array<ParticleCollision2D> out(kMemTempAlloc);
    // Resting inside the box 0.05 and 0.8 deep: the separation also counts the circle's radius
    // and the polygon's skin; the second one's push is capped.
    for (float depth : {0.05f, 0.8f})
    {
        // Start and end are the same point, 4.05 or 4.8, so the hit comes from overlap and not
        // from a crossing.
        const float x = 4.0f + depth;
        ASSERT_EQ(1, Collide(Group(x, x, 0.25f), Request(), out)) << depth;
        const float separation = -(depth + 0.25f + skin);
        // Separation is negative when overlapping. The slop is allowed to remain, the baumgarte
        // fraction of the rest is corrected, and the maximum correction caps the result.
        const float expectedPush = std::min(b2_maxLinearCorrection, -b2_baumgarte * (separation + b2_linearSlop));
        EXPECT_NEAR(x - expectedPush, out[0].hitPosition.x, 1e-5f) << depth;
        EXPECT_LE(x - out[0].hitPosition.x, b2_maxLinearCorrection + 1e-6f);
        EXPECT_EQ(0.0f, out[0].direction.x) << "a resting particle has no direction";
    }
}

TEST_F(ParticleCollision2DTest, ForcesGoToAwakeDynamicBodiesOnly)
{
    b2World& world = *GetPhysicsManager2D().GetWorld();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = b2Vec2(2, 0);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(1, 1);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    body->CreateFixture(&fixture);
    // Sleeping clears the body's force and torque in Box2D, so what is read later comes from the
    // call under test, which also has to wake it.
    body->SetAwake(false);
    ParticleForce2D forces[2];
    forces[0].force = Vector3f(3, 0, 0);
    forces[0].point = Vector3f(2, 1, 0);  // one above the centre
    forces[0].body = body;
    forces[1].force = Vector3f(5, 0, 0);
    // The ground body is static, so its force must still be zero after the call.
    forces[1].body = GetPhysicsManager2D().GetGroundBody();
    GetPhysics2DInterface()->ApplyParticleForces(forces, 2);
    EXPECT_TRUE(body->IsAwake()) << "woken first";
    EXPECT_FLOAT_EQ(3.0f, body->m_force.x);
    // The arm from the centre (2, 0) to the point (2, 1) is (0, 1), and its cross product with the
    // force is 0 * 0 - 1 * 3 = -3.
    EXPECT_FLOAT_EQ(-3.0f, body->m_torque) << "(0, 1) x (3, 0)";
    EXPECT_EQ(0.0f, GetPhysicsManager2D().GetGroundBody()->m_force.x);
    // This body was made directly in the world and belongs to no scene object, so the test removes
    // it itself.
    world.DestroyBody(body);
}

TEST_F(ParticleCollision2DTest, ParticlesInsideOrPassingThroughCollidersAreFlagged)
{
    PolygonCollider2D& box = AddBox("box", 5);
    PolygonCollider2D& trigger = AddBox("trigger", -5);
    trigger.SetIsTrigger(true);
    ParticleGroup2D group;
    group.position[0] = Vector3f(5, 0, 0); group.previous[0] = Vector3f(5, 0, 0);      // inside
    // Neither end lies in the box, which spans 4 to 6; only the path between them gives the
    // crossing away.
    group.position[1] = Vector3f(8, 0, 0); group.previous[1] = Vector3f(0, 0, 0);      // through
    group.position[2] = Vector3f(0, 5, 0); group.previous[2] = Vector3f(0, 6, 0);      // clear
    group.position[3] = Vector3f(-5, 0, 0); group.previous[3] = Vector3f(-5, 0, 0);    // in the trigger
    const Collider2D* colliders[2] = {&box, &trigger};
    // The colliders are given as an explicit list, so no request or layer mask takes part.
    GetPhysics2DInterface()->TestParticlesInColliders(&group, 1, colliders, 2);
    EXPECT_TRUE(group.flagged[0]);
    EXPECT_TRUE(group.flagged[1]);
    EXPECT_FALSE(group.flagged[2]);
    EXPECT_FALSE(group.flagged[3]) << "triggers are left out";
}
}
