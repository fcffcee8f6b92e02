#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2DistanceJoint.h"
#include "Modules/Physics2D/Solver/b2FrictionJoint.h"
#include "Modules/Physics2D/Solver/b2MotorJoint.h"
#include "Modules/Physics2D/Solver/b2MouseJoint.h"
#include "Modules/Physics2D/Solver/b2PrismaticJoint.h"
#include "Modules/Physics2D/Solver/b2PulleyJoint.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2WeldJoint.h"
#include "Modules/Physics2D/Solver/b2WheelJoint.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const float kJointTestDt = 1.0f / 60.0f;

b2Body* JointTestBody(b2World& world, int32 type, b2Vec2 position, float radius = 0.1f, bool fixedRotation = false)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.fixedRotation = fixedRotation;
    b2Body* body = world.CreateBody(&def);
    if (radius > 0.0f)
    {
        b2CircleShape circle;
        circle.m_radius = radius;
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.density = 1.0f;
        body->CreateFixture(&fd);
    }
    return body;
}

b2RevoluteJoint* JointTestPin(b2World& world, b2Body* a, b2Body* b, const b2Vec2& anchor)
{
    b2RevoluteJointDef def;
    def.Initialize(a, b, anchor);
    return static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
}
}

TEST(b2Joint, FactoryKinds)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = JointTestBody(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    for (int32 type : { 0, 6, 12, -1 })
    {
        b2JointDef def;
        def.type = type;
        def.bodyA = a;
        def.bodyB = b;
        EXPECT_EQ(world.CreateJoint(&def), nullptr) << type;
    }
    EXPECT_EQ(world.GetJointCount(), 0);
    b2Joint::Destroy(nullptr, &world.m_blockAllocator);

    b2RevoluteJointDef self;
    self.bodyA = a;
    self.bodyB = a;
    {
        LogCapture log;
        EXPECT_EQ(world.CreateJoint(&self), nullptr);
        log.Expect(kLogTypeError, "b2World::CreateJoint: a joint needs two different bodies; none is created");
    }

    b2RevoluteJoint* pin = JointTestPin(world, a, b, b2Vec2(0.5f, 0.0f));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(world.GetJointCount(), 1);
    EXPECT_EQ(a->m_jointList->other, b);
    EXPECT_EQ(b->m_jointList->other, a);
    world.DestroyJoint(pin);
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_EQ(a->m_jointList, nullptr);
}

TEST(b2RevoluteJoint, PendulumSmallAnglePeriod)
{
    // A point-like bob on a massless rod: T = 2 pi sqrt(L / g).
    const float g = 10.0f, L = 2.0f;
    b2World world(b2Vec2(0.0f, -g));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    const float theta0 = 0.05f;
    b2Body* bob = JointTestBody(world, b2_dynamicBody, b2Vec2(L * std::sin(theta0), -L * std::cos(theta0)), 0.01f);
    ASSERT_NE(JointTestPin(world, ground, bob, b2Vec2(0.0f, 0.0f)), nullptr);

    const float dt = 1.0f / 600.0f;
    float lastX = bob->GetPosition().x;
    std::vector<float> crossings;
    for (int i = 0; i < 600 * 10 && crossings.size() < 5; ++i)
    {
        world.Step(dt, 8, 3);
        float x = bob->GetPosition().x;
        if (lastX > 0.0f && x <= 0.0f)
            crossings.push_back((i + 1) * dt - dt * x / (x - lastX));
        lastX = x;
    }
    ASSERT_GE(crossings.size(), 3u);
    float period = (crossings.back() - crossings.front()) / (float)(crossings.size() - 1);
    float expected = 2.0f * b2_pi * std::sqrt(L / g);
    EXPECT_NEAR(period, expected, 0.01f * expected);
}

TEST(b2RevoluteJoint, ChainOfHundredLinksHoldsTogether)
{
    // A hanging chain of equal links; the top links carry the whole chain's weight, which needs
    // many iterations for sequential impulses to converge.
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    std::vector<b2RevoluteJoint*> joints;
    b2Body* prev = ground;
    const float link = 0.25f;
    for (int i = 0; i < 100; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = b2Vec2(0.0f, -(i + 0.5f) * link);
        def.angle = -0.5f * b2_pi;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.5f * link, 0.02f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 20.0f;
        fd.filter.groupIndex = -1;
        body->CreateFixture(&fd);
        joints.push_back(JointTestPin(world, prev, body, b2Vec2(0.0f, -i * link)));
        prev = body;
    }
    float worst = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        world.Step(kJointTestDt, 50, 50);
        if (i < 200)
            continue;
        for (b2RevoluteJoint* j : joints)
            worst = b2Max(worst, (j->GetAnchorA() - j->GetAnchorB()).Length());
    }
    EXPECT_LT(worst, b2_linearSlop);
}

TEST(b2RevoluteJoint, MotorAndLimits)
{
    // Both inverse inertias 0: motor and limits are ignored, the point rows still act.
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2Body* wheel = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, true);
        b2RevoluteJointDef def;
        def.Initialize(ground, wheel, b2Vec2(0.0f, 0.0f));
        def.enableMotor = true;
        def.motorSpeed = 5.0f;
        def.maxMotorTorque = 1000.0f;
        def.enableLimit = true;
        def.lowerAngle = 0.1f;
        def.upperAngle = 0.2f;
        b2RevoluteJoint* j = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
        world.Step(kJointTestDt, 8, 3);
        EXPECT_EQ(j->m_motorImpulse, 0.0f);
        EXPECT_EQ(j->m_limitState, e_inactiveLimit);
        EXPECT_EQ(wheel->GetAngle(), 0.0f);
        EXPECT_LT(wheel->GetPosition().Length(), b2_linearSlop);
    }
    // A motor turns the wheel at its speed; equal limits lock it.
    for (bool locked : { false, true })
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2Body* wheel = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
        b2RevoluteJointDef def;
        def.Initialize(ground, wheel, b2Vec2(0.0f, 0.0f));
        def.enableMotor = true;
        def.motorSpeed = 2.0f;
        def.maxMotorTorque = 1000.0f;
        def.enableLimit = locked;
        def.lowerAngle = 0.0f;
        def.upperAngle = 0.0f;
        b2RevoluteJoint* j = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
        for (int i = 0; i < 60; ++i)
            world.Step(kJointTestDt, 8, 3);
        if (locked)
        {
            EXPECT_EQ(j->m_limitState, e_equalLimits);
            EXPECT_LT(std::fabs(wheel->GetAngle()), b2_jointAngularSlop);
        }
        else
        {
            EXPECT_NEAR(wheel->GetAngularVelocity(), 2.0f, 1e-3);
            EXPECT_NEAR(wheel->GetAngle(), 2.0f, 0.05f);
        }
    }
}

TEST(b2RevoluteJoint, WarmStartingOffStartsFromZero)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* bob = JointTestBody(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    b2RevoluteJoint* j = JointTestPin(world, ground, bob, b2Vec2(0.0f, 0.0f));
    world.Step(kJointTestDt, 8, 3);
    ASSERT_NE(j->m_impulse.y, 0.0f);
    // With no iterations the only impulse is the warm start.
    world.m_warmStarting = false;
    world.Step(kJointTestDt, 0, 0);
    EXPECT_EQ(j->m_impulse.x, 0.0f);
    EXPECT_EQ(j->m_impulse.y, 0.0f);
    world.m_warmStarting = true;
    world.Step(kJointTestDt, 8, 3);
    float kept = j->m_impulse.y;
    world.Step(kJointTestDt, 0, 0);
    EXPECT_EQ(j->m_impulse.y, kept) << "warm starting keeps the impulse (dtRatio 1)";
}

TEST(b2DistanceJoint, SpringNeverCorrectsPositionRigidIsCapped)
{
    // Bodies 3 apart with rest length 1, no gravity, no velocity iterations: only the position
    // pass can move them.
    struct Case { float frequency; float expectedGap; };
    const Case cases[] = {
        { 0.0f, 3.0f - 0.2f },   // one correction of b2_maxLinearCorrection
        { 4.0f, 3.0f },          // a spring leaves positions to the velocity rows
    };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2Body* bob = JointTestBody(world, b2_dynamicBody, b2Vec2(3.0f, 0.0f));
        b2DistanceJointDef def;
        def.bodyA = ground;
        def.bodyB = bob;
        def.length = 1.0f;
        def.frequencyHz = c.frequency;
        def.dampingRatio = 0.5f;
        ASSERT_NE(world.CreateJoint(&def), nullptr);
        world.Step(kJointTestDt, 0, 1);
        EXPECT_NEAR(bob->GetPosition().x, c.expectedGap, 1e-4) << c.frequency;
    }
}

TEST(b2DistanceJoint, SpringPullsTowardsItsLength)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* bob = JointTestBody(world, b2_dynamicBody, b2Vec2(2.0f, 0.0f));
    b2DistanceJointDef def;
    def.bodyA = ground;
    def.bodyB = bob;
    def.length = 1.0f;
    def.frequencyHz = 2.0f;
    def.dampingRatio = 1.0f;
    world.CreateJoint(&def);
    for (int i = 0; i < 240; ++i)
        world.Step(kJointTestDt, 8, 3);
    EXPECT_NEAR(bob->GetPosition().x, 1.0f, 0.01f);
}

TEST(b2RopeJoint, SlackBelowMaximumTautAtIt)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* bob = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, -1.0f));
    b2RopeJointDef def;
    def.bodyA = ground;
    def.bodyB = bob;
    def.maxLength = 2.0f;
    b2RopeJoint* rope = static_cast<b2RopeJoint*>(world.CreateJoint(&def));
    ASSERT_NE(rope, nullptr);
    // Free fall while slack: v = -g h n.
    for (int i = 0; i < 10; ++i)
        world.Step(kJointTestDt, 8, 3);
    EXPECT_NEAR(bob->GetLinearVelocity().y, -10.0f * kJointTestDt * 10.0f, 1e-4);
    EXPECT_EQ(rope->m_impulse, 0.0f);
    for (int i = 0; i < 120; ++i)
        world.Step(kJointTestDt, 8, 3);
    EXPECT_NEAR(bob->GetPosition().y, -2.0f, b2_linearSlop);
    EXPECT_LT(rope->m_impulse, 0.0f) << "a taut rope pulls";

    // Anchors within 0.005 of each other: the rope does nothing.
    b2Body* close = JointTestBody(world, b2_dynamicBody, b2Vec2(5.0f, 0.004f));
    b2RopeJointDef closeDef;
    closeDef.bodyA = ground;
    closeDef.bodyB = close;
    closeDef.localAnchorA = b2Vec2(5.0f, 0.0f);
    closeDef.maxLength = 0.001f;
    b2RopeJoint* closeRope = static_cast<b2RopeJoint*>(world.CreateJoint(&closeDef));
    world.Step(kJointTestDt, 8, 3);
    EXPECT_EQ(closeRope->m_impulse, 0.0f);
    EXPECT_EQ(closeRope->m_mass, 0.0f);
}

TEST(b2MouseJoint, ZeroFrequencyActsAsTheSmallestOne)
{
    // With h = 1/60, mass m and z = 0.7: gamma = 1 / (h (d + h k)), beta = h k gamma, where
    // omega = 2 pi max(f, 0.0001), d = 2 m z omega, k = m omega^2.
    for (float frequency : { 0.0f, 0.0001f, 5.0f })
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2Body* body = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
        b2MouseJointDef def;
        def.bodyA = ground;
        def.bodyB = body;
        def.target = b2Vec2(1.0f, 0.0f);
        def.maxForce = 1000.0f;
        def.frequencyHz = frequency;
        def.dampingRatio = 0.7f;
        b2MouseJoint* mouse = static_cast<b2MouseJoint*>(world.CreateJoint(&def));
        ASSERT_NE(mouse, nullptr);
        world.Step(kJointTestDt, 8, 3);
        double m = body->GetMass();
        double omega = 6.2831855 * std::max(frequency, 0.0001f);
        double d = 2.0 * m * 0.7 * omega, k = m * omega * omega, h = kJointTestDt;
        double gamma = 1.0 / (h * (d + h * k));
        EXPECT_NEAR(mouse->m_gamma / gamma, 1.0, 1e-3) << frequency;
        EXPECT_NEAR(mouse->m_beta / (h * k * gamma), 1.0, 1e-3) << frequency;
        EXPECT_TRUE(body->GetPosition().IsValid());
    }
}

TEST(b2MouseJoint, ForceLimitedPull)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* body = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.target = b2Vec2(100.0f, 0.0f);
    def.maxForce = 2.0f;
    b2MouseJoint* mouse = static_cast<b2MouseJoint*>(world.CreateJoint(&def));
    world.Step(kJointTestDt, 8, 3);
    // The impulse is capped at h x maxForce, so dv = h F / m.
    EXPECT_NEAR(mouse->m_impulse.Length(), kJointTestDt * 2.0f, 1e-5);
    EXPECT_NEAR(body->GetLinearVelocity().x, kJointTestDt * 2.0f / body->GetMass(), 1e-4);
}

TEST(b2FrictionJoint, DeceleratesAtItsMaximumForceAndTorque)
{
    // A sliding, spinning disc on a static ground: dv = h F / m and dw = h T / I per step.
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* disc = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    disc->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    disc->SetAngularVelocity(4.0f);
    b2FrictionJointDef def;
    def.bodyA = ground;
    def.bodyB = disc;
    def.maxForce = 1.0f;
    def.maxTorque = 0.1f;
    b2FrictionJoint* friction = static_cast<b2FrictionJoint*>(world.CreateJoint(&def));
    ASSERT_NE(friction, nullptr);
    const int steps = 30;
    for (int i = 0; i < steps; ++i)
        world.Step(kJointTestDt, 8, 3);
    EXPECT_NEAR(disc->GetLinearVelocity().x, 3.0f - steps * kJointTestDt * 1.0f / disc->GetMass(), 1e-3);
    EXPECT_NEAR(disc->GetAngularVelocity(), 4.0f - steps * kJointTestDt * 0.1f / disc->GetInertia(), 1e-3);
    EXPECT_NEAR(friction->m_linearImpulse.Length(), kJointTestDt * 1.0f, 1e-5);
}

TEST(b2PulleyJoint, KeepsTheRopeLengthAndBalancesMasses)
{
    // Masses m and 2m on a 1:1 pulley: a = g (2m - m) / 3m = g / 3; lengthA + lengthB stays 4.
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* light = JointTestBody(world, b2_dynamicBody, b2Vec2(-1.0f, 0.0f), 0.2f);
    b2Body* heavy = JointTestBody(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f), 0.2f);
    heavy->GetFixtureList()->m_density = 2.0f;
    heavy->ResetMassData();
    b2PulleyJointDef def;
    def.bodyA = light;
    def.bodyB = heavy;
    def.groundAnchorA = b2Vec2(-1.0f, 2.0f);
    def.groundAnchorB = b2Vec2(1.0f, 2.0f);
    def.localAnchorA = b2Vec2(0.0f, 0.0f);
    def.localAnchorB = b2Vec2(0.0f, 0.0f);
    def.lengthA = 2.0f;
    def.lengthB = 2.0f;
    ASSERT_NE(world.CreateJoint(&def), nullptr);
    const int steps = 30;
    for (int i = 0; i < steps; ++i)
        world.Step(kJointTestDt, 8, 3);
    float t = steps * kJointTestDt;
    EXPECT_NEAR(heavy->GetLinearVelocity().y, -10.0f / 3.0f * t, 0.02f);
    EXPECT_NEAR(light->GetLinearVelocity().y, 10.0f / 3.0f * t, 0.02f);
    float total = (light->GetPosition() - def.groundAnchorA).Length() + (heavy->GetPosition() - def.groundAnchorB).Length();
    EXPECT_NEAR(total, 4.0f, b2_linearSlop);
}

TEST(b2PulleyJoint, EndNearItsGroundAnchorGivesNoDirection)
{
    // Body A just inside 10 slops (0.05) of its ground anchor: that side gives no direction;
    // just outside, it is the unit vector from the anchor. (The poses round, so the cases sit
    // 0.001 either side of the limit.)
    struct Case { float gap; float expectedUAy; };
    const Case cases[] = { { 0.049f, 0.0f }, { 0.051f, -1.0f } };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* a = JointTestBody(world, b2_dynamicBody, b2Vec2(-1.0f, 2.0f - c.gap), 0.2f);
        b2Body* b = JointTestBody(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f), 0.2f);
        b2PulleyJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.groundAnchorA = b2Vec2(-1.0f, 2.0f);
        def.groundAnchorB = b2Vec2(1.0f, 2.0f);
        def.localAnchorA = b2Vec2(0.0f, 0.0f);
        def.localAnchorB = b2Vec2(0.0f, 0.0f);
        def.lengthA = c.gap;
        def.lengthB = 2.0f;
        b2PulleyJoint* pulley = static_cast<b2PulleyJoint*>(world.CreateJoint(&def));
        world.Step(0.0f, 8, 0);
        world.Step(kJointTestDt, 8, 0);
        EXPECT_EQ(pulley->m_uA.x, 0.0f) << c.gap;
        EXPECT_NEAR(pulley->m_uA.y, c.expectedUAy, 1e-3) << c.gap;
        EXPECT_NEAR(pulley->m_uB.y, -1.0f, 1e-3) << c.gap;
    }
}

TEST(b2WheelJoint, WarmStartsOnlyWithSpringOrMotor)
{
    // A body held on a horizontal line against gravity: the line impulse each step is m g h.
    // With no velocity iterations, what remains of the impulse is the warm start alone.
    struct Case { float frequency; bool motor; bool warm; };
    const Case cases[] = { { 0.0f, false, false }, { 2.0f, false, true }, { 0.0f, true, true } };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2Body* body = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.3f);
        b2WheelJointDef def;
        def.Initialize(ground, body, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        def.collideConnected = true;
        def.frequencyHz = c.frequency;
        def.enableMotor = c.motor;
        def.maxMotorTorque = 1.0f;
        b2WheelJoint* wheel = static_cast<b2WheelJoint*>(world.CreateJoint(&def));
        ASSERT_NE(wheel, nullptr);
        world.Step(kJointTestDt, 8, 3);
        float held = wheel->m_impulse;
        EXPECT_NEAR(std::fabs(held), body->GetMass() * 10.0f * kJointTestDt, 1e-4);
        world.Step(kJointTestDt, 0, 0);
        EXPECT_EQ(wheel->m_impulse, c.warm ? held : 0.0f) << c.frequency << " " << c.motor;
    }
}

TEST(b2WheelJoint, KeepsTheAnchorOnTheLine)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* body = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.3f);
    body->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    b2WheelJointDef def;
    def.Initialize(ground, body, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    def.frequencyHz = 0.0f;
    world.CreateJoint(&def);
    for (int i = 0; i < 60; ++i)
        world.Step(kJointTestDt, 8, 3);
    EXPECT_LT(std::fabs(body->GetPosition().y), b2_linearSlop);
    EXPECT_NEAR(body->GetPosition().x, 1.0f, 1e-3) << "free along the axis";
}

TEST(b2WeldJoint, RigidWeldHoldsACantileverSoftOneSags)
{
    // A 2 m beam welded at one end to the ground: rigid keeps it level, an angular spring of
    // 1 Hz lets it rotate down under gravity.
    struct Case { float frequency; bool level; };
    const Case cases[] = { { 0.0f, true }, { 1.0f, false } };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position = b2Vec2(1.0f, 0.0f);
        b2Body* beam = world.CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(1.0f, 0.05f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 1.0f;
        beam->CreateFixture(&fd);
        b2WeldJointDef def;
        def.bodyA = ground;
        def.bodyB = beam;
        def.localAnchorA = b2Vec2(0.0f, 0.0f);
        def.localAnchorB = b2Vec2(-1.0f, 0.0f);
        def.frequencyHz = c.frequency;
        def.dampingRatio = 1.0f;
        b2WeldJoint* weld = static_cast<b2WeldJoint*>(world.CreateJoint(&def));
        ASSERT_NE(weld, nullptr);
        for (int i = 0; i < 120; ++i)
            world.Step(kJointTestDt, 8, 3);
        EXPECT_LT((weld->GetAnchorA() - weld->GetAnchorB()).Length(), b2_linearSlop);
        if (c.level)
            EXPECT_LT(std::fabs(beam->GetAngle()), b2_jointAngularSlop);
        else
            EXPECT_LT(beam->GetAngle(), -0.1f);
    }
}

TEST(b2PrismaticJoint, SlidesAlongItsAxisUpToTheLimit)
{
    // A 45 degree rail: free slide accelerates at g sin 45 along it until the lower limit (-1).
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* slider = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.2f);
    b2PrismaticJointDef def;
    def.bodyA = ground;
    def.bodyB = slider;
    def.localAxisA = b2Vec2(1.0f, 1.0f);
    def.enableLimit = true;
    def.lowerTranslation = -1.0f;
    def.upperTranslation = 1.0f;
    b2PrismaticJoint* rail = static_cast<b2PrismaticJoint*>(world.CreateJoint(&def));
    ASSERT_NE(rail, nullptr);
    EXPECT_NEAR(rail->m_localXAxisA.Length(), 1.0f, 1e-6) << "the axis is normalised";
    const int steps = 10;
    for (int i = 0; i < steps; ++i)
        world.Step(kJointTestDt, 8, 3);
    float along = -10.0f * std::sqrt(0.5f) * steps * kJointTestDt;
    EXPECT_NEAR(b2Dot(slider->GetLinearVelocity(), b2Vec2(std::sqrt(0.5f), std::sqrt(0.5f))), along, 1e-3);
    for (int i = 0; i < 120; ++i)
        world.Step(kJointTestDt, 8, 3);
    b2Vec2 p = slider->GetPosition();
    EXPECT_NEAR(b2Dot(p, b2Vec2(std::sqrt(0.5f), std::sqrt(0.5f))), -1.0f, b2_linearSlop);
    EXPECT_NEAR(b2Dot(p, b2Vec2(-std::sqrt(0.5f), std::sqrt(0.5f))), 0.0f, b2_linearSlop);
    EXPECT_NEAR(slider->GetAngle(), 0.0f, b2_jointAngularSlop);
}

TEST(b2PrismaticJoint, AxisShorterThanEpsilonIsKept)
{
    struct Case { b2Vec2 axis; b2Vec2 kept; };
    const Case cases[] = {
        { b2Vec2(1.0e-8f, 0.0f), b2Vec2(1.0e-8f, 0.0f) },
        { b2Vec2(0.0f, 2.0f * b2_epsilon), b2Vec2(0.0f, 1.0f) },
    };
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* b = JointTestBody(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    for (const Case& c : cases)
    {
        b2PrismaticJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.localAxisA = c.axis;
        b2PrismaticJoint* j = static_cast<b2PrismaticJoint*>(world.CreateJoint(&def));
        ASSERT_NE(j, nullptr);
        EXPECT_FLOAT_EQ(j->m_localXAxisA.x, c.kept.x);
        EXPECT_FLOAT_EQ(j->m_localXAxisA.y, c.kept.y);
    }
    world.Step(kJointTestDt, 8, 3);
    EXPECT_TRUE(b->GetPosition().IsValid());
}

TEST(b2MotorJoint, ReachesItsOffsetWithLimitedForce)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2Body* body = JointTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2MotorJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.linearOffset = b2Vec2(2.0f, 0.0f);
    def.angularOffset = 1.0f;
    def.maxForce = 1.0f;
    def.maxTorque = 1.0f;
    b2MotorJoint* motor = static_cast<b2MotorJoint*>(world.CreateJoint(&def));
    ASSERT_NE(motor, nullptr);
    world.Step(kJointTestDt, 8, 3);
    // Far from the offset the force limit holds: dv = h F / m.
    EXPECT_NEAR(motor->m_linearImpulse.Length(), kJointTestDt * 1.0f, 1e-5);
    EXPECT_NEAR(body->GetLinearVelocity().x, kJointTestDt / body->GetMass(), 1e-4);
    // With ample force each step removes the correction factor's share of the error.
    motor->m_maxForce = 1000.0f;
    motor->m_maxTorque = 1000.0f;
    for (int i = 0; i < 120; ++i)
        world.Step(kJointTestDt, 8, 3);
    EXPECT_NEAR(body->GetPosition().x, 2.0f, 0.01f);
    EXPECT_NEAR(body->GetAngle(), 1.0f, 0.01f);
}

// Warm starting scales the last step's impulses by the ratio of the new step to the last one,
// for joints and contacts alike. Steps of 1/64 and 1/128 s make the ratios exact; with no
// velocity iterations the stored impulse is the warm start itself.
TEST(b2Joint, TheWarmStartIsScaledByTheRatioOfTheStepLengths)
{
    const float longStep = 1.0f / 64.0f, shortStep = 1.0f / 128.0f;
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
    b2PolygonShape floor;
    floor.SetAsBox(20.0f, 0.5f, b2Vec2(0.0f, -10.5f), 0.0f);
    b2FixtureDef floorDef;
    floorDef.shape = &floor;
    ground->CreateFixture(&floorDef);
    b2Body* bob = JointTestBody(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    b2RevoluteJoint* pin = JointTestPin(world, ground, bob, b2Vec2(0.0f, 0.0f));
    b2BodyDef restingDef;
    restingDef.type = b2_dynamicBody;
    restingDef.position = b2Vec2(5.0f, -9.5f);
    restingDef.allowSleep = false;
    b2Body* resting = world.CreateBody(&restingDef);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2FixtureDef boxDef;
    boxDef.shape = &box;
    boxDef.density = 1.0f;
    resting->CreateFixture(&boxDef);
    for (int i = 0; i < 120; ++i)
        world.Step(longStep, 8, 3);
    b2Contact* contact = resting->GetContactList()->contact;
    ASSERT_EQ(2, contact->GetManifold()->pointCount);

    struct RatioCase
    {
        float step;
        float ratio;
    };
    // The last step was long: a short one halves, the next long one doubles.
    const RatioCase cases[] = {{longStep, 1.0f}, {shortStep, 0.5f}, {longStep, 2.0f}};
    for (const RatioCase& c : cases)
    {
        const float pinImpulse = pin->m_impulse.y;
        const float contactImpulse = contact->GetManifold()->points[0].normalImpulse;
        ASSERT_GT(pinImpulse, 0.0f);
        ASSERT_GT(contactImpulse, 0.0f);
        world.Step(c.step, 0, 0);
        EXPECT_EQ(c.ratio * pinImpulse, pin->m_impulse.y) << c.step;
        EXPECT_EQ(c.ratio * contactImpulse, contact->GetManifold()->points[0].normalImpulse) << c.step;
    }
}

// At its lower limit a joint pushes only away from the limit: pulled away, the accumulated limit
// impulse drops to exactly zero within the iteration and the body leaves freely; the upper limit
// is the mirror image.
TEST(b2RevoluteJoint, ALimitLetsGoOfABodyMovingAwayFromIt)
{
    for (bool lower : {true, false})
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2Body* lever = JointTestBody(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f), 0.2f);
        b2RevoluteJointDef def;
        def.Initialize(ground, lever, b2Vec2(0.0f, 0.0f));
        def.enableLimit = true;
        def.lowerAngle = lower ? 0.0f : -1.0f;
        def.upperAngle = lower ? 1.0f : 0.0f;
        b2RevoluteJoint* j = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
        const float into = lower ? -1.0f : 1.0f;
        // Turned a little past the limit, within the angular slop (no position correction), so
        // the joint stays at its limit from step to step.
        const float angle = 0.01f * into;
        lever->SetTransform(b2Vec2(std::cos(angle), std::sin(angle)), angle);
        // Pressed into the limit: it holds the lever with an impulse of the pressing sign.
        lever->SetAngularVelocity(into);
        lever->SetLinearVelocity(into * b2Vec2(-std::sin(angle), std::cos(angle)));
        world.Step(kJointTestDt, 1, 3);
        ASSERT_EQ(lower ? e_atLowerLimit : e_atUpperLimit, j->m_limitState);
        EXPECT_GT(-into * j->m_impulse.z, 0.0f);
        EXPECT_NEAR(0.0f, lever->GetAngularVelocity(), 1e-3f);
        // Pulled away: the limit lets go at once, taking its warm start back.
        lever->SetAngularVelocity(-2.0f * into);
        lever->SetLinearVelocity(-2.0f * into * b2Vec2(-std::sin(lever->GetAngle()), std::cos(lever->GetAngle())));
        world.Step(kJointTestDt, 1, 3);
        EXPECT_EQ(0.0f, j->m_impulse.z) << (lower ? "lower" : "upper");
        EXPECT_NEAR(-2.0f * into, lever->GetAngularVelocity(), 1e-3f) << "not pulled back";
    }
}

// The spring's damping coefficient is 2 m z omega: a damping ratio of 1 is critical (the bob
// creeps to the rest length without passing it) and 0.5 overshoots by about exp(-pi z /
// sqrt(1 - z^2)) = 16% of the start's stretch. Half or twice the coefficient moves each case to
// the other side.
TEST(b2DistanceJoint, TheDampingRatioOfOneIsCriticalAndOneHalfOvershoots)
{
    struct DampingCase
    {
        float ratio;
        float leastOvershoot, mostOvershoot;
    };
    const DampingCase cases[] = {{1.0f, -1.0f, 0.002f}, {0.5f, 0.12f, 0.2f}};
    for (const DampingCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = JointTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f);
        b2Body* bob = JointTestBody(world, b2_dynamicBody, b2Vec2(2.0f, 0.0f));
        b2DistanceJointDef def;
        def.bodyA = ground;
        def.bodyB = bob;
        def.length = 1.0f;
        def.frequencyHz = 1.0f;
        def.dampingRatio = c.ratio;
        ASSERT_NE(world.CreateJoint(&def), nullptr);
        float least = 2.0f;
        for (int i = 0; i < 240 * 4; ++i)
        {
            world.Step(1.0f / 240.0f, 8, 3);
            least = b2Min(least, bob->GetPosition().x);
        }
        const float overshoot = 1.0f - least;
        EXPECT_GT(overshoot, c.leastOvershoot) << c.ratio;
        EXPECT_LT(overshoot, c.mostOvershoot) << c.ratio;
    }
}
