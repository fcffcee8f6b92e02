#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2ContactSolver.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Modules/Physics2D/Solver/Rigidbody2D.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace
{
const float kWorldTestDt = 1.0f / 60.0f;

// Records every callback so tests can count begin, end, pre- and post-solve reports.
class WorldTestListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* c) override { ++begins; last = c; }
    void EndContact(b2Contact* c) override { ++ends; last = c; }
    void PreSolve(b2Contact* c, const b2Manifold*) override
    {
        ++preSolves;
        if (disableInPreSolve)
            c->SetEnabled(false);
    }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++postSolves; }
    int begins = 0, ends = 0, preSolves = 0, postSolves = 0;
    bool disableInPreSolve = false;
    b2Contact* last = nullptr;
};

// Counts filter questions and answers with a fixed verdict.
class WorldTestFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture*, b2Fixture*) override { ++asked; return verdict; }
    int asked = 0;
    bool verdict = true;
};

b2Body* WorldTestBody(b2World& world, int32 type, b2Vec2 position, bool awake = true, Rigidbody2D* rb = nullptr)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.awake = awake;
    def.userData = rb;
    return world.CreateBody(&def);
}

b2Fixture* WorldTestBox(b2Body* body, float hx, float hy, float density = 1.0f, bool sensor = false, float friction = 0.2f)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = density;
    fd.isSensor = sensor;
    fd.friction = friction;
    return body->CreateFixture(&fd);
}

b2Fixture* WorldTestCircle(b2Body* body, float radius, float density = 1.0f, float restitution = 0.0f)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = density;
    fd.restitution = restitution;
    return body->CreateFixture(&fd);
}

// A static ground box whose top face is at y = 0.
b2Body* WorldTestGround(b2World& world, float halfWidth = 50.0f)
{
    b2Body* ground = WorldTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
    WorldTestBox(ground, halfWidth, 1.0f, 0.0f);
    return ground;
}
}

TEST(b2World, FreeFallFollowsSemiImplicitEuler)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* body = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 100.0f));
    WorldTestCircle(body, 0.5f);
    const int steps = 60;
    for (int i = 0; i < steps; ++i)
        world.Step(kWorldTestDt, 8, 3);
    // v_n = -g h n, y_n = y0 - g h^2 n (n + 1) / 2
    double h = kWorldTestDt;
    EXPECT_NEAR(body->GetLinearVelocity().y, -10.0 * h * steps, 1e-4);
    EXPECT_NEAR(body->GetPosition().y, 100.0 - 10.0 * h * h * steps * (steps + 1) / 2.0, 1e-3);
    EXPECT_EQ(world.m_islandCount, 1);
}

TEST(b2World, ZeroStepCollidesButSolvesNothing)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    WorldTestGround(world);
    b2Body* body = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.4f));
    WorldTestCircle(body, 0.5f);
    world.Step(kWorldTestDt, 8, 3);
    float invDt0 = world.m_inv_dt0;
    EXPECT_FLOAT_EQ(invDt0, 60.0f);
    b2Vec2 before = body->GetPosition();
    b2Vec2 velocityBefore = body->GetLinearVelocity();
    body->ApplyForceToCenter(b2Vec2(100.0f, 0.0f));
    world.m_islandCount = -7;

    world.Step(0.0f, 8, 3);
    EXPECT_EQ(world.m_inv_dt0, invDt0);
    EXPECT_EQ(world.m_islandCount, -7) << "the discrete solve must not run";
    EXPECT_EQ(body->GetPosition().x, before.x);
    EXPECT_EQ(body->GetPosition().y, before.y);
    EXPECT_EQ(body->GetLinearVelocity().y, velocityBefore.y);
    EXPECT_EQ(body->m_force.x, 0.0f) << "forces are still cleared";
    ASSERT_EQ(world.GetContactCount(), 1);
    EXPECT_TRUE(world.GetContactList()->IsTouching()) << "the collide phase still ran";
}

TEST(b2World, CreatedAsleepBodyIsNotWokenBeforeTheNextSolve)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    WorldTestGround(world);
    b2Body* sleeper = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.4f), false);
    WorldTestCircle(sleeper, 0.5f);
    world.Step(kWorldTestDt, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_FALSE(sleeper->IsAwake());
    EXPECT_EQ(sleeper->m_flags & b2Body::e_createdAsleepFlag, 0) << "the discrete solve clears the flag";
    EXPECT_EQ(sleeper->GetPosition().y, 0.4f);

    // After that solve a new contact wakes it.
    b2Body* visitor = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.8f, 0.4f));
    WorldTestCircle(visitor, 0.5f);
    world.Step(kWorldTestDt, 8, 3);
    EXPECT_TRUE(sleeper->IsAwake());
}

TEST(b2World, StaticBodyDoesNotJoinTwoIslands)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = WorldTestGround(world);
    b2Body* left = WorldTestBody(world, b2_dynamicBody, b2Vec2(-5.0f, 0.49f));
    WorldTestBox(left, 0.5f, 0.5f);
    b2Body* right = WorldTestBody(world, b2_dynamicBody, b2Vec2(5.0f, 0.49f));
    WorldTestBox(right, 0.5f, 0.5f);
    world.Step(kWorldTestDt, 8, 3);
    world.Step(kWorldTestDt, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 2);
    EXPECT_EQ(world.m_islandCount, 2);
    EXPECT_FALSE(ground->IsAwake()) << "a static body in an island is put to sleep, not woken";
    EXPECT_EQ(ground->GetPosition().y, -1.0f);
}

TEST(b2World, KinematicContactsNeverJoinIslands)
{
    struct Case { int32 typeA; int32 typeB; int contacts; int islands; };
    const Case cases[] = {
        { b2_kinematicBody, b2_kinematicBody, 1, 2 },
        { b2_kinematicBody, b2_staticBody, 1, 1 },
        { b2_staticBody, b2_staticBody, 0, 0 },
        { b2_dynamicBody, b2_kinematicBody, 1, 1 },
    };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = WorldTestBody(world, c.typeA, b2Vec2(0.0f, 0.0f));
        WorldTestBox(a, 0.5f, 0.5f);
        b2Body* b = WorldTestBody(world, c.typeB, b2Vec2(0.5f, 0.0f));
        WorldTestBox(b, 0.5f, 0.5f);
        a->SetLinearVelocity(b2Vec2(0.0f, 0.001f));
        world.Step(kWorldTestDt, 8, 3);
        world.Step(kWorldTestDt, 8, 3);
        EXPECT_EQ(world.GetContactCount(), c.contacts) << c.typeA << "-" << c.typeB;
        EXPECT_EQ(world.m_islandCount, c.islands) << c.typeA << "-" << c.typeB;
    }
}

// Continuous collision: a dynamic body never passes a static or kinematic one, however fast; two
// dynamic bodies pass through each other unless one of them is a bullet.
TEST(b2World, DynamicBodiesStopAtStaticAndKinematicWallsAndBulletsAtDynamicOnes)
{
    struct WallCase
    {
        int32 wallType;
        bool bullet;
        bool stops;
    };
    const WallCase cases[] = {
        {b2_staticBody, false, true},
        {b2_staticBody, true, true},
        {b2_kinematicBody, false, true},
        {b2_dynamicBody, false, false},
        {b2_dynamicBody, true, true},
    };
    for (const WallCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* wall = WorldTestBody(world, c.wallType, b2Vec2(10.0f, 0.0f));
        // Heavy: a dynamic wall hardly moves when it is hit.
        WorldTestBox(wall, 0.05f, 5.0f, c.wallType == b2_dynamicBody ? 1e4f : 0.0f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.bullet = c.bullet;
        def.linearVelocity = b2Vec2(600.0f, 0.0f);
        b2Body* ball = world.CreateBody(&def);
        WorldTestCircle(ball, 0.1f);
        for (int i = 0; i < 10; ++i)
            world.Step(kWorldTestDt, 8, 3);
        if (c.stops)
        {
            EXPECT_LT(ball->GetPosition().x, wall->GetPosition().x - 0.05f - 0.1f + 2.0f * b2_linearSlop) << c.wallType << " " << c.bullet;
            EXPECT_LT(ball->GetLinearVelocity().x, 600.0f) << "the wall stopped it";
        }
        else
        {
            EXPECT_GT(ball->GetPosition().x, 20.0f) << "a dynamic non-bullet passes a dynamic wall";
        }
    }
}

// A 0.2 m box at 18 m/s against a 0.1 m static wall at 60 Hz moves 0.3 m a step, as far as the
// two are thick together: started anywhere within one step's travel it stops at the wall.
TEST(b2World, AFastBoxNeverPassesAThinStaticWall)
{
    for (int start = 0; start < 12; ++start)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* wall = WorldTestBody(world, b2_staticBody, b2Vec2(3.0f, 0.0f));
        WorldTestBox(wall, 0.05f, 2.0f, 0.0f);
        b2Body* box = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.025f * (float)start, 0.0f));
        WorldTestBox(box, 0.1f, 0.1f);
        box->SetLinearVelocity(b2Vec2(18.0f, 0.0f));
        for (int i = 0; i < 30; ++i)
            world.Step(kWorldTestDt, 8, 3);
        EXPECT_LT(box->GetPosition().x, 3.0f - 0.05f - 0.1f + 2.0f * b2_linearSlop) << "start " << start;
    }
}

TEST(b2World, SpeedClampedToMaxTranslationPerStep)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    WorldTestCircle(body, 0.5f);
    body->SetLinearVelocity(b2Vec2(100000.0f, 0.0f));
    world.Step(kWorldTestDt, 8, 3);
    EXPECT_NEAR(body->GetPosition().x, b2_maxTranslation, 1e-3);
    EXPECT_NEAR(body->GetLinearVelocity().x, b2_maxTranslation / kWorldTestDt, 1e-1) << "the stored velocity is the clamped one";
}

TEST(b2World, SleepNeedsPositionIterationsAndAutoSleep)
{
    struct Case { int32 positionIterations; bool allowSleep; bool sleeps; };
    const Case cases[] = { { 3, true, true }, { 0, true, false }, { 3, false, false } };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        WorldTestGround(world);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = b2Vec2(0.0f, 0.5f);
        def.allowSleep = c.allowSleep;
        b2Body* box = world.CreateBody(&def);
        WorldTestBox(box, 0.5f, 0.5f);
        // A neighbour on the same ground keeps its own island.
        b2Body* neighbour = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.5f));
        WorldTestBox(neighbour, 0.5f, 0.5f);
        for (int i = 0; i < 120; ++i)
            world.Step(kWorldTestDt, 8, c.positionIterations);
        EXPECT_EQ(box->IsAwake(), !c.sleeps) << c.positionIterations << " " << c.allowSleep;
        EXPECT_EQ(neighbour->IsAwake(), !c.sleeps) << "touching boxes share the island";
    }
}

TEST(b2Body, MassReset)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    // Without the module's component the fixtures decide: 2 x 2 box of density 2.
    b2Body* plain = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    WorldTestBox(plain, 1.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(plain->GetMass(), 8.0f);
    EXPECT_NEAR(plain->GetInertia(), 8.0f * (4.0f + 4.0f) / 12.0f, 1e-4);

    // resetMass false leaves the mass alone.
    b2Body* deferred = WorldTestBody(world, b2_dynamicBody, b2Vec2(5.0f, 0.0f));
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 3.0f;
    deferred->CreateFixture(&fd, false);
    EXPECT_EQ(deferred->GetMass(), 1.0f);
    deferred->ResetMassData();
    EXPECT_FLOAT_EQ(deferred->GetMass(), 12.0f);

    // Sensors add no mass; no inertia gives 1.
    b2Body* sensorOnly = WorldTestBody(world, b2_dynamicBody, b2Vec2(10.0f, 0.0f));
    WorldTestBox(sensorOnly, 1.0f, 1.0f, 5.0f, true);
    sensorOnly->ResetMassData();
    EXPECT_EQ(sensorOnly->GetMass(), 1.0f);
    EXPECT_EQ(sensorOnly->GetInertia(), 1.0f);

    // Auto mass clamps to 0.0001 and writes it back.
    Rigidbody2D rb;
    rb.useAutoMass = true;
    b2Body* tiny = WorldTestBody(world, b2_dynamicBody, b2Vec2(15.0f, 0.0f), true, &rb);
    WorldTestBox(tiny, 0.5f, 0.5f, 0.00001f);
    EXPECT_FLOAT_EQ(tiny->GetMass(), 0.0001f);
    EXPECT_FLOAT_EQ(rb.mass, 0.0001f);

    // The component's mass scales the inertia; a given inertia wins.
    Rigidbody2D heavy;
    heavy.mass = 10.0f;
    b2Body* scaled = WorldTestBody(world, b2_dynamicBody, b2Vec2(20.0f, 0.0f), true, &heavy);
    WorldTestBox(scaled, 1.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(scaled->GetMass(), 10.0f);
    EXPECT_NEAR(scaled->GetInertia(), 10.0f * 8.0f / 12.0f, 1e-4);
    heavy.hasInertia = true;
    heavy.inertia = 3.0f;
    scaled->ResetMassData();
    EXPECT_FLOAT_EQ(scaled->GetInertia(), 3.0f);
}

TEST(b2World, TeleportWaitsForTheNextSearch)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    WorldTestCircle(a, 0.5f);
    b2Body* b = WorldTestBody(world, b2_dynamicBody, b2Vec2(10.0f, 0.0f));
    WorldTestCircle(b, 0.5f);
    world.Step(kWorldTestDt, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
    a->SetTransform(b2Vec2(10.5f, 0.0f), 0.0f);
    EXPECT_EQ(world.GetContactCount(), 0);
    world.Step(kWorldTestDt, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 1);
}

TEST(b2World, DestroyingATouchingBodyEndsItsContacts)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    WorldTestListener listener;
    world.SetContactListener(&listener);
    b2Body* a = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    WorldTestCircle(a, 0.5f);
    b2Body* b = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
    WorldTestCircle(b, 0.5f);
    world.Step(kWorldTestDt, 8, 3);
    ASSERT_EQ(listener.begins, 1);
    b->SetAwake(false);
    world.DestroyBody(a);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_TRUE(b->IsAwake());
    EXPECT_EQ(world.GetBodyCount(), 1);
    EXPECT_EQ(world.m_bodies.size(), 1u);
    EXPECT_EQ(b->m_worldIndex, 0) << "the last body moves into the freed slot";
}

TEST(b2World, LockedWorldRefusesCreationAndDestruction)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    WorldTestCircle(a, 0.5f);
    b2Body* b = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
    WorldTestCircle(b, 0.5f);
    // Destroys the other body from inside a callback: the locked world refuses.
    class DestroyingListener : public b2ContactListener
    {
    public:
        void BeginContact(b2Contact* c) override
        {
            b2World* w = c->GetFixtureA()->GetBody()->m_world;
            w->DestroyBody(c->GetFixtureB()->GetBody());
            b2BodyDef def;
            created = w->CreateBody(&def);
            ++calls;
        }
        b2Body* created = nullptr;
        int calls = 0;
    } listener;
    world.SetContactListener(&listener);
    world.Step(kWorldTestDt, 8, 3);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.created, nullptr);
    EXPECT_EQ(world.GetBodyCount(), 2);
    EXPECT_FALSE(world.IsLocked());
}

TEST(b2Contact, FactoryPicksKindsAndOrder)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Fixture* circle = WorldTestCircle(a, 0.5f);
    b2Body* b = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
    b2Fixture* polygon = WorldTestBox(b, 0.5f, 0.5f);
    b2Contact* c = b2Contact::Create(circle, 0, polygon, 0, &world.m_blockAllocator);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetFixtureA(), polygon) << "the polygon becomes fixture A";
    b2Contact::Destroy(c, &world.m_blockAllocator);

    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2FixtureDef fd;
    fd.shape = &edge;
    b2Fixture* edgeFixture = a->CreateFixture(&fd);
    b2ChainShape chain;
    b2Vec2 points[3] = { b2Vec2(-1.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f) };
    chain.CreateChain(points, 3);
    fd.shape = &chain;
    b2Fixture* chainFixture = b->CreateFixture(&fd);
    EXPECT_EQ(b2Contact::Create(edgeFixture, 0, chainFixture, 0, &world.m_blockAllocator), nullptr);
    EXPECT_EQ(b2Contact::Create(chainFixture, 1, edgeFixture, 0, &world.m_blockAllocator), nullptr);
}

TEST(b2Contact, DisabledInPreSolveIsEnabledAgainButHeldStaysOff)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    WorldTestListener listener;
    listener.disableInPreSolve = true;
    world.SetContactListener(&listener);
    b2Body* a = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    WorldTestCircle(a, 0.5f);
    b2Body* b = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
    WorldTestCircle(b, 0.5f);
    world.Step(kWorldTestDt, 8, 3);
    b2Contact* c = world.GetContactList();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->IsEnabled());
    EXPECT_EQ(listener.postSolves, 0) << "a disabled contact is not solved";
    EXPECT_EQ(a->GetPosition().x, 0.0f);

    listener.disableInPreSolve = false;
    c->Update(&listener);
    EXPECT_TRUE(c->IsEnabled());

    c->m_flags |= b2Contact::e_heldDisabledFlag;
    c->SetEnabled(false);
    c->Update(&listener);
    EXPECT_FALSE(c->IsEnabled());
}

TEST(b2ContactFilter, GroupsAndMasks)
{
    struct Case { int16 groupA, groupB; uint16 catA, maskA, catB, maskB; bool collide; };
    const Case cases[] = {
        { 1, 1, 1, 0, 1, 0, true },      // same positive group beats masks
        { -1, -1, 1, 0xFFFF, 1, 0xFFFF, false },
        { 0, 0, 1, 0xFFFF, 2, 0xFFFF, true },
        { 0, 0, 1, 0xFFFD, 2, 0xFFFF, false },
        { 0, 0, 1, 0xFFFF, 2, 0xFFFE, false },
        { 1, 2, 1, 0xFFFF, 1, 0xFFFF, true },
    };
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Fixture* fa = WorldTestCircle(body, 0.5f);
    b2Fixture* fb = WorldTestCircle(body, 0.5f);
    for (const Case& c : cases)
    {
        fa->m_filter = { c.catA, c.maskA, c.groupA };
        fb->m_filter = { c.catB, c.maskB, c.groupB };
        EXPECT_EQ(b2_defaultFilter.ShouldCollide(fa, fb), c.collide) << c.groupA << " " << c.maskA << " " << c.maskB;
    }
}

TEST(b2World, RestitutionOnlyAboveThreshold)
{
    // Dropped from rest at height d above the ground, a ball meets it at about sqrt(2 g d).
    struct Case { float drop; bool bounces; };
    const Case cases[] = { { 0.01f, false }, { 1.0f, true } };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        WorldTestGround(world);
        b2Body* ball = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.5f + c.drop));
        WorldTestCircle(ball, 0.5f, 1.0f, 1.0f);
        float maxUp = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            world.Step(kWorldTestDt, 8, 3);
            maxUp = b2Max(maxUp, ball->GetLinearVelocity().y);
        }
        if (c.bounces)
            EXPECT_GT(maxUp, 0.9f * std::sqrt(2.0f * 10.0f * c.drop));
        else
            EXPECT_LT(maxUp, 0.2f) << "approach below the threshold gives no bounce";
    }
}

TEST(b2World, BallOfRestitutionOneKeepsItsHeight)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    WorldTestGround(world);
    const float start = 5.0f;
    b2Body* ball = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.5f + start));
    WorldTestCircle(ball, 0.5f, 1.0f, 1.0f);
    int bounces = 0;
    float lastVy = 0.0f;
    float apex = 0.0f;
    float minApex = 1e9f;
    for (int i = 0; i < 60 * 30 && bounces < 10; ++i)
    {
        world.Step(kWorldTestDt, 8, 3);
        float vy = ball->GetLinearVelocity().y;
        apex = b2Max(apex, ball->GetPosition().y - 0.5f);
        if (lastVy > 0.0f && vy <= 0.0f)
        {
            ++bounces;
            minApex = b2Min(minApex, apex);
            apex = 0.0f;
        }
        lastVy = vy;
    }
    EXPECT_EQ(bounces, 10);
    EXPECT_GT(minApex, 0.99f * start);
}

TEST(b2World, FrictionAngleOnASlope)
{
    // tan(30 deg) = 0.577: friction 0.5 slides, 0.7 holds (mixing sqrt(f f) keeps f).
    struct Case { float friction; bool slides; };
    const Case cases[] = { { 0.5f, true }, { 0.7f, false } };
    const float angle = b2_pi / 6.0f;
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* slope = WorldTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f));
        slope->SetTransform(b2Vec2(0.0f, 0.0f), angle);
        WorldTestBox(slope, 20.0f, 0.5f, 0.0f, false, c.friction);
        b2Vec2 up(-std::sin(angle), std::cos(angle));
        b2Body* block = WorldTestBody(world, b2_dynamicBody, 1.0f * up);
        block->SetTransform(1.0f * up, angle);
        WorldTestBox(block, 0.5f, 0.5f, 1.0f, false, c.friction);
        for (int i = 0; i < 120; ++i)
            world.Step(kWorldTestDt, 8, 3);
        float speed = block->GetLinearVelocity().Length();
        if (c.slides)
        {
            // a = g (sin - mu cos)
            float expected = 10.0f * (std::sin(angle) - c.friction * std::cos(angle)) * 2.0f;
            EXPECT_NEAR(speed, expected, 0.15f * expected);
        }
        else
        {
            EXPECT_LT(speed, 0.01f);
        }
    }
}

TEST(b2World, NonFiniteInputIsRefused)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    WorldTestGround(world);
    b2Body* body = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 2.0f));
    WorldTestCircle(body, 0.5f);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    {
        LogCapture log;
        body->ApplyForceToCenter(b2Vec2(nan, 0.0f));
        log.Expect(kLogTypeError, "b2Body::ApplyForceToCenter: the force is not finite; it is ignored");
    }
    {
        LogCapture log;
        body->ApplyTorque(inf);
        log.Expect(kLogTypeError, "b2Body::ApplyTorque: the torque is not finite; it is ignored");
    }
    {
        LogCapture log;
        body->SetLinearVelocity(b2Vec2(0.0f, -inf));
        log.Expect(kLogTypeError, "b2Body::SetLinearVelocity: the velocity is not finite; it is ignored");
    }
    {
        LogCapture log;
        body->SetAngularVelocity(nan);
        log.Expect(kLogTypeError, "b2Body::SetAngularVelocity: the velocity is not finite; it is ignored");
    }
    {
        LogCapture log;
        body->SetTransform(b2Vec2(inf, 0.0f), 0.0f);
        log.Expect(kLogTypeError, "b2Body::SetTransform: the pose is not finite; it is ignored");
    }
    for (int i = 0; i < 120; ++i)
        world.Step(kWorldTestDt, 8, 3);
    EXPECT_TRUE(body->GetPosition().IsValid());
    EXPECT_NEAR(body->GetPosition().y, 0.5f, 2.0f * b2_linearSlop) << "it fell and rests on the ground";
}

TEST(b2World, PyramidComesToRestAndSleeps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    WorldTestGround(world, 40.0f);
    const int rows = 20;
    const float h = 0.5f;
    std::vector<b2Body*> boxes;
    for (int row = 0; row < rows; ++row)
    {
        int count = rows - row;
        for (int k = 0; k < count; ++k)
        {
            float x = (k - 0.5f * (count - 1)) * 1.125f;
            b2Body* box = WorldTestBody(world, b2_dynamicBody, b2Vec2(x, h + row * 2.0f * h));
            WorldTestBox(box, h, h, 5.0f, false, 0.6f);
            boxes.push_back(box);
        }
    }
    ASSERT_EQ(boxes.size(), 210u);
    int step = 0;
    bool allAsleep = false;
    for (; step < 60 * 30 && !allAsleep; ++step)
    {
        world.Step(kWorldTestDt, 8, 3);
        allAsleep = true;
        for (b2Body* b : boxes)
            allAsleep = allAsleep && !b->IsAwake();
    }
    EXPECT_TRUE(allAsleep) << "after " << step << " steps";
    float worst = 0.0f;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    {
        if (!c->IsTouching())
            continue;
        b2WorldManifold wm;
        const b2Manifold* m = c->GetManifold();
        wm.Initialize(m, c->GetFixtureA()->GetBody()->m_xf, m->radiusA, c->GetFixtureB()->GetBody()->m_xf, m->radiusB);
        for (int32 i = 0; i < m->pointCount; ++i)
            worst = b2Min(worst, wm.separations[i]);
    }
    // The position pass stops once every separation is above -3 slops; resting contacts keep one
    // slop on purpose, so the overlap beyond that slop stays under two slops.
    EXPECT_GT(worst + b2_linearSlop, -2.0f * b2_linearSlop);
    // Nothing toppled: the top box is still above the centre.
    EXPECT_LT(std::fabs(boxes.back()->GetPosition().x), 0.1f);
}

TEST(b2World, HundredThousandContactsInOnePile)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    const int count = 448;   // 448 x 447 / 2 = 100,128 pairs
    for (int i = 0; i < count; ++i)
    {
        b2Body* body = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.001f * (float)(i % 7), 0.001f * (float)(i % 5)));
        WorldTestCircle(body, 1.0f);
    }
    world.Step(kWorldTestDt, 1, 1);
    EXPECT_EQ(world.GetContactCount(), count * (count - 1) / 2);
    EXPECT_EQ(world.m_islandCount, 1);
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        ASSERT_TRUE(b->GetPosition().IsValid());
}

TEST(b2Contact, ImpulsesCarryOverOnlyWithTheSameFeatureKey)
{
    for (bool sameKey : { true, false })
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        WorldTestCircle(a, 0.5f);
        b2Body* b = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
        WorldTestCircle(b, 0.5f);
        world.Step(0.0f, 8, 3);
        b2Contact* c = world.GetContactList();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->GetManifold()->pointCount, 1);
        c->GetManifold()->points[0].normalImpulse = 3.0f;
        c->GetManifold()->points[0].tangentImpulse = 2.0f;
        if (!sameKey)
            c->GetManifold()->points[0].id.key ^= 0x01010101u;
        c->Update(nullptr);
        EXPECT_EQ(c->GetManifold()->points[0].normalImpulse, sameKey ? 3.0f : 0.0f);
        EXPECT_EQ(c->GetManifold()->points[0].tangentImpulse, sameKey ? 2.0f : 0.0f);
    }
}

TEST(b2ContactSolver, PositionCorrectionIsCapped)
{
    // A circle of radius 1 sunk into the ground (whose skin adds 0.01); one position iteration
    // and no velocity pass: the lift is baumgarte x (overlap - slop), at most the cap.
    struct Case { float depth; float expectedLift; };
    const Case cases[] = {
        { 1.2f, 0.2f },                                          // 0.2 x 1.205 is capped at 0.2
        { 0.99f, 0.199f },                                       // 0.2 x 0.995, just below the cap
        { 0.05f, 0.2f * (0.05f + 0.01f - b2_linearSlop) },
    };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        // Without the continuous phase, whose time-of-impact sub-step would lift the sunk ball
        // with its own 20 position iterations.
        world.m_continuousPhysics = false;
        WorldTestGround(world);
        b2Body* ball = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 1.0f - c.depth));
        WorldTestCircle(ball, 1.0f);
        world.Step(0.0f, 0, 0);
        world.Step(kWorldTestDt, 0, 1);
        EXPECT_NEAR(ball->GetPosition().y - (1.0f - c.depth), c.expectedLift, 1e-4) << c.depth;
    }
}

TEST(b2World, QueriesAndRayCasts)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
    {
        b2Body* b = WorldTestBody(world, b2_staticBody, b2Vec2(2.0f * (float)(i + 1), 0.0f));
        WorldTestBox(b, 0.5f, 0.5f, 0.0f);
    }
    class Collect : public b2QueryCallback
    {
    public:
        bool ReportFixture(b2Fixture*) override { ++count; return count < stopAfter; }
        int count = 0;
        int stopAfter = 100;
    };
    Collect all;
    b2AABB box;
    box.lowerBound.Set(0.0f, -1.0f);
    box.upperBound.Set(10.0f, 1.0f);
    world.QueryAABB(&all, box);
    EXPECT_EQ(all.count, 3);
    Collect first;
    first.stopAfter = 1;
    world.QueryAABB(&first, box);
    EXPECT_EQ(first.count, 1) << "false stops the query";

    class Rays : public b2RayCastCallback
    {
    public:
        float ReportFixture(b2Fixture*, const b2Vec2& point, const b2Vec2&, float fraction) override
        {
            points.push_back(point.x);
            (void)fraction;
            return answer;
        }
        std::vector<float> points;
        float answer = -1.0f;
    };
    Rays every;
    world.RayCast(&every, b2Vec2(0.0f, 0.0f), b2Vec2(10.0f, 0.0f));
    ASSERT_EQ(every.points.size(), 3u) << "a negative answer ignores the fixture";
    std::vector<float> sorted = every.points;
    std::sort(sorted.begin(), sorted.end());
    // Boxes of half width 0.5 hit on their left faces (the skin is no rounding for rays).
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sorted[i], 2.0f * (float)(i + 1) - 0.5f, 1e-4);
    Rays once;
    once.answer = 0.0f;
    world.RayCast(&once, b2Vec2(0.0f, 0.0f), b2Vec2(10.0f, 0.0f));
    EXPECT_EQ(once.points.size(), 1u) << "0 ends the cast";
}

TEST(b2World, ElasticCollisionKeepsMomentumAndEnergy)
{
    // Head-on, restitution 1, masses m1 and m2: v1' = (m1 - m2) / (m1 + m2) v, v2' = 2 m1 / (m1 + m2) v.
    struct Case { float density2; };
    const Case cases[] = { { 1.0f }, { 3.0f } };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        WorldTestCircle(a, 0.5f, 1.0f, 1.0f);
        b2Body* b = WorldTestBody(world, b2_dynamicBody, b2Vec2(3.0f, 0.0f));
        WorldTestCircle(b, 0.5f, c.density2, 1.0f);
        a->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
        for (int i = 0; i < 60; ++i)
            world.Step(kWorldTestDt, 8, 3);
        float m1 = a->GetMass(), m2 = b->GetMass();
        EXPECT_NEAR(m1 * a->GetLinearVelocity().x + m2 * b->GetLinearVelocity().x, m1 * 5.0f, 1e-3f * m1 * 5.0f);
        EXPECT_NEAR(a->GetLinearVelocity().x, (m1 - m2) / (m1 + m2) * 5.0f, 0.02f);
        EXPECT_NEAR(b->GetLinearVelocity().x, 2.0f * m1 / (m1 + m2) * 5.0f, 0.02f);
    }
}

TEST(b2World, ContinuousPhaseGivesAContactAtMostNineEventsPerStep)
{
    // A bullet driven into a thick wall. With velocity iterations the first event stops it; with
    // none, every event pushes it back to the surface yet leaves its speed, so the contact asks
    // for another event at once, and the search keeps taking it while it has had 8 or fewer: the
    // 9th event is the last one of the step and the step still ends.
    struct Case { int32 velocityIterations; int32 expectedEvents; };
    const Case cases[] = { { 8, 1 }, { 0, b2_maxSubSteps + 1 } };
    for (const Case& tc : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* wall = WorldTestBody(world, b2_staticBody, b2Vec2(2.0f, 0.0f));
        WorldTestBox(wall, 0.5f, 5.0f, 0.0f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.bullet = true;
        def.linearVelocity = b2Vec2(120.0f, 0.0f);
        b2Body* ball = world.CreateBody(&def);
        WorldTestCircle(ball, 0.5f);
        world.Step(kWorldTestDt, tc.velocityIterations, 3);

        b2Contact* c = world.GetContactList();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->GetNext(), nullptr);
        EXPECT_EQ(c->m_toiCount, tc.expectedEvents) << tc.velocityIterations;
        EXPECT_EQ(world.m_toiIslandCount, tc.expectedEvents) << tc.velocityIterations;
        if (tc.velocityIterations > 0)
            EXPECT_LT(ball->GetPosition().x, 1.5f - 0.5f + 2.0f * b2_linearSlop) << "stopped at the face";
        else
            EXPECT_GT(ball->GetPosition().x, 1.5f) << "no 10th event: the last sub-step's motion stands, inside the wall";
    }
}

namespace
{
// Counts post-solve reports per contact: a contact is reported once by the discrete solve and
// once more by each TOI island that holds it.
class WorldTestPostSolveCounter : public b2ContactListener
{
public:
    void PostSolve(b2Contact* c, const b2ContactImpulse*) override { ++reports[c]; }
    std::map<b2Contact*, int> reports;
};
}

TEST(b2World, TOIIslandStopsAtThirtyTwoContacts)
{
    // A bullet plank slides without friction over a row of static tiles it touches (all within
    // the skins, so every tile contact is touching from the start) into a wall. The wall's event
    // builds one TOI island from the plank's contacts: the wall contact and every touching tile
    // until the island holds 32 contacts. Its bodies are the two event bodies plus one per tile,
    // so 33 at most: the 64-body capacity cannot bind before the contact capacity does.
    for (int tiles : { b2_maxTOIContacts - 1, b2_maxTOIContacts })
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        WorldTestPostSolveCounter counter;
        world.SetContactListener(&counter);
        std::vector<b2Body*> tileBodies;
        for (int i = 0; i < tiles; ++i)
        {
            b2Body* tile = WorldTestBody(world, b2_staticBody, b2Vec2(-1.6f + 0.1f * (float)i, -0.25f));
            WorldTestBox(tile, 0.04f, 0.25f, 0.0f, false, 0.0f);
            tileBodies.push_back(tile);
        }
        b2Body* wall = WorldTestBody(world, b2_staticBody, b2Vec2(2.55f, 0.6f));
        WorldTestBox(wall, 0.5f, 1.0f, 0.0f, false, 0.0f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.bullet = true;
        def.fixedRotation = true;
        def.position = b2Vec2(0.0f, 0.26f); // core gap of 0.01 over the tiles, inside both skins
        def.linearVelocity = b2Vec2(6.0f, 0.0f);
        b2Body* plank = world.CreateBody(&def);
        WorldTestBox(plank, 2.0f, 0.25f, 1.0f, false, 0.0f);
        world.Step(kWorldTestDt, 8, 3);

        ASSERT_EQ(world.m_toiIslandCount, 1) << tiles;
        int tilesInTOIIsland = 0, tilesOnlyInDiscrete = 0, wallReports = 0;
        for (const auto& [contact, count] : counter.reports)
        {
            b2Body* other = contact->GetFixtureA()->GetBody() == plank ? contact->GetFixtureB()->GetBody() : contact->GetFixtureA()->GetBody();
            if (other == wall)
                wallReports += count;
            else if (count == 2)
                ++tilesInTOIIsland;
            else if (count == 1)
                ++tilesOnlyInDiscrete;
            else
                ADD_FAILURE() << "a tile contact reported " << count << " times";
        }
        EXPECT_EQ(wallReports, 1) << tiles;
        EXPECT_EQ(1 + tilesInTOIIsland, b2_maxTOIContacts) << tiles;
        EXPECT_EQ(tilesOnlyInDiscrete, tiles - (b2_maxTOIContacts - 1)) << tiles;
        // The wall stopped the plank at its face.
        EXPECT_LT(plank->GetPosition().x, 2.05f - 2.0f + 2.0f * b2_linearSlop) << tiles;
    }
}

TEST(b2ContactSolver, NearlyCoincidentPointsAreSolvedAsOne)
{
    // A unit box resting on the ground gets a two-point manifold; the test moves the points to
    // x = +d and -d under it. With normal n and lever arms +-d the block matrix has k11 = k22 =
    // m + i d^2 and k12 = m - i d^2, so the block solver's condition bound (k11^2 below 1000 times
    // the determinant) holds only for d above the root of (m + i d^2)^2 = 4000 m i d^2.
    for (double scale : { 0.99, 1.01 })
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = WorldTestGround(world);
        b2Body* box = WorldTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.5f));
        WorldTestBox(box, 0.5f, 0.5f, 1.0f, false, 0.0f);
        world.Step(0.0f, 8, 3);
        b2Contact* c = world.GetContactList();
        ASSERT_NE(c, nullptr);
        b2Manifold* manifold = c->GetManifold();
        ASSERT_EQ(manifold->pointCount, 2);

        const double m = box->m_invMass, i = box->m_invI;
        const double b = 2.0 * m * i - 4000.0 * m * i;
        const double u = (-b - std::sqrt(b * b - 4.0 * i * i * m * m)) / (2.0 * i * i); // smaller root, d^2
        const float d = (float)(std::sqrt(u) * scale);
        b2Body* incident = manifold->type == b2Manifold::e_faceA ? c->GetFixtureB()->GetBody() : c->GetFixtureA()->GetBody();
        manifold->points[0].localPoint = b2MulT(incident->m_xf, b2Vec2(d, 0.0f));
        manifold->points[1].localPoint = b2MulT(incident->m_xf, b2Vec2(-d, 0.0f));

        const bool groundIsA = c->GetFixtureA()->GetBody() == ground;
        c->m_islandIndexA = groundIsA ? 0 : 1;
        c->m_islandIndexB = groundIsA ? 1 : 0;
        b2Position positions[2] = { { ground->GetWorldCenter(), 0.0f }, { box->GetWorldCenter(), 0.0f } };
        b2Velocity velocities[2] = { { b2Vec2(0.0f, 0.0f), 0.0f }, { b2Vec2(0.0f, -1.0f), 0.0f } };
        b2ContactSolverDef def;
        def.step = { kWorldTestDt, 1.0f / kWorldTestDt, 1.0f, 1, 1, false };
        def.contacts = &c;
        def.count = 1;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = &world.m_stackAllocator;
        b2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        solver.SolveVelocityConstraints();

        const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
        const double k11 = m + i * (double)d * d, k12 = m - i * (double)d * d;
        if (scale < 1.0)
        {
            // One point takes the whole approach speed of 1 through its own effective mass.
            EXPECT_EQ(vc.pointCount, 1) << d;
            EXPECT_NEAR(vc.points[0].normalImpulse, 1.0 / k11, 1e-4 / k11) << d;
            EXPECT_EQ(vc.points[1].normalImpulse, 0.0f) << d;
        }
        else
        {
            // K x = (1, 1) shares the stop equally between the two points.
            EXPECT_EQ(vc.pointCount, 2) << d;
            EXPECT_NEAR(vc.points[0].normalImpulse, 1.0 / (k11 + k12), 1e-4) << d;
            EXPECT_NEAR(vc.points[1].normalImpulse, 1.0 / (k11 + k12), 1e-4) << d;
            EXPECT_NEAR(velocities[1].v.y, 0.0f, 1e-3f) << d;
        }
    }
}

namespace
{
// A pyramid of boxes on the ground that never sleeps, so every step solves all of it.
void WorldTestAwakePyramid(b2World& world, int rows)
{
    WorldTestGround(world, 40.0f);
    for (int row = 0; row < rows; ++row)
    {
        const int count = rows - row;
        for (int k = 0; k < count; ++k)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.allowSleep = false;
            def.position = b2Vec2((k - 0.5f * (count - 1)) * 1.125f, 0.5f + (float)row);
            WorldTestBox(world.CreateBody(&def), 0.5f, 0.5f, 5.0f, false, 0.6f);
        }
    }
}
}

// The position iterations carry each body's rotation from constraint to constraint and make it
// again only when the body's angle changed (the velocity constraints' set-up reads the same
// table): the positions and constraints must be those of rotations made for
// every constraint, bit for bit, in the serial form and in the coloured form (which writes only
// the entries of bodies it moves; here on one thread over every constraint). Boxes tipped into
// each other turn under the corrections, so the table meets stale entries as well as kept ones.
TEST(b2ContactSolver, PositionIterationsWithTheRotationTableGiveTheSameBits)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    world.m_allowSleep = false;
    WorldTestAwakePyramid(world, 8);
    for (int k = 0; k < 6; ++k)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = b2Vec2(-3.0f + 1.1f * (float)k, 8.6f + 0.3f * (float)(k % 2));
        def.angle = 0.3f + 0.2f * (float)k;
        WorldTestBox(world.CreateBody(&def), 0.6f, 0.4f, 2.0f, false, 0.4f);
    }
    for (int s = 0; s < 40; ++s)
        world.Step(kWorldTestDt, 8, 3);

    std::vector<b2Body*> bodies;
    for (b2Body* b = world.GetBodyList(); b != nullptr; b = b->GetNext())
    {
        b->m_islandIndex = (int32)bodies.size();
        bodies.push_back(b);
    }
    std::vector<b2Contact*> contacts;
    for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext())
    {
        if (!c->IsTouching())
            continue;
        c->m_islandIndexA = c->GetFixtureA()->GetBody()->m_islandIndex;
        c->m_islandIndexB = c->GetFixtureB()->GetBody()->m_islandIndex;
        contacts.push_back(c);
    }
    ASSERT_GT(contacts.size(), 60u);
    // Every body pushed into its neighbours, so the corrections are large and turn bodies.
    std::vector<b2Position> start(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        start[i].c = bodies[i]->m_sweep.c;
        start[i].a = bodies[i]->m_sweep.a;
        if (bodies[i]->GetType() == b2_dynamicBody)
            start[i].c.y -= 0.04f;
    }
    std::vector<b2Velocity> velocities(bodies.size(), b2Velocity{b2Vec2(0.0f, 0.0f), 0.0f});
    std::vector<b2BodyRotation> table(bodies.size());
    for (bool coloured : {false, true})
    {
        std::vector<b2Position> plain = start, tabled = start;
        auto solve = [&](std::vector<b2Position>& positions, bool useTable, std::vector<float>* verdicts) {
            b2ContactSolverDef def;
            def.step = {kWorldTestDt, 1.0f / kWorldTestDt, 1.0f, 8, 3, false};
            def.contacts = contacts.data();
            def.count = (int32)contacts.size();
            def.positions = positions.data();
            def.velocities = velocities.data();
            def.allocator = &world.m_stackAllocator;
            b2ContactSolver solver(&def);
            if (useTable)
                solver.UseRotationTable(table.data(), (int32)bodies.size());
            for (int it = 0; it < 3; ++it)
                verdicts->push_back(coloured ? solver.SolvePositionColour(0, def.count) : (solver.SolvePositionConstraints() ? 1.0f : 0.0f));
            solver.ClearRotationTable();
        };
        std::vector<float> plainVerdicts, tabledVerdicts;
        solve(plain, false, &plainVerdicts);
        solve(tabled, true, &tabledVerdicts);
        EXPECT_EQ(plainVerdicts, tabledVerdicts) << (coloured ? "coloured" : "serial");
        int turned = 0;
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            uint32 bits[2][3];
            std::memcpy(bits[0], &plain[i], sizeof(bits[0]));
            std::memcpy(bits[1], &tabled[i], sizeof(bits[1]));
            EXPECT_EQ(std::memcmp(bits[0], bits[1], sizeof(bits[0])), 0) << (coloured ? "coloured" : "serial") << ", body " << i;
            if (plain[i].a != start[i].a)
                ++turned;
        }
        // Enough turning for stale entries to matter.
        EXPECT_GT(turned, 20) << (coloured ? "coloured" : "serial");
    }

    // The velocity constraints' set-up reads the table: entries of bodies turned since the table
    // was filled (every third one here) are made again, the others kept.
    std::vector<b2Position> positions[2] = {start, start};
    std::vector<b2ContactVelocityConstraint> constraints[2];
    for (int useTable = 0; useTable < 2; ++useTable)
    {
        b2ContactSolverDef def;
        def.step = {kWorldTestDt, 1.0f / kWorldTestDt, 1.0f, 8, 3, true};
        def.contacts = contacts.data();
        def.count = (int32)contacts.size();
        def.positions = positions[useTable].data();
        def.velocities = velocities.data();
        def.allocator = &world.m_stackAllocator;
        b2ContactSolver solver(&def);
        if (useTable)
            solver.UseRotationTable(table.data(), (int32)bodies.size());
        for (size_t i = 0; i < bodies.size(); i += 3)
            positions[useTable][i].a += 0.25f;
        solver.InitializeVelocityConstraints();
        solver.ClearRotationTable();
        constraints[useTable].assign(solver.m_velocityConstraints, solver.m_velocityConstraints + def.count);
    }
    for (size_t k = 0; k < contacts.size(); ++k)
        EXPECT_EQ(std::memcmp(&constraints[0][k], &constraints[1][k], sizeof(b2ContactVelocityConstraint)), 0) << "velocity constraint " << k;
}

TEST(b2World, StepsAfterTheWarmUpAllocateNothing)
{
    // Contacts, proxies and arrays reach their sizes in the warm-up; after it a step's scratch
    // comes from the stack allocator's arena. A 10-row pyramid's island fits in the arena, so its
    // steps make no allocator call at all. The 20-row pyramid's constraints (590 contacts) cross
    // the 100 KiB arena, so each step takes its overflow block under the temporary label, which
    // the thread's temporary stack serves: still no heap allocation.
    struct Case { int rows; bool fitsTheArena; };
    const Case cases[] = { { 10, true }, { 20, false } };
    for (const Case& tc : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        WorldTestAwakePyramid(world, tc.rows);
        for (int i = 0; i < 120; ++i)
            world.Step(kWorldTestDt, 8, 3);
        const uint64_t calls = MemoryManager::GetThreadAllocationCount();
        const uint64_t heap = MemoryManager::GetThreadHeapAllocationCount();
        const int steps = 60;
        for (int i = 0; i < steps; ++i)
            world.Step(kWorldTestDt, 8, 3);
        EXPECT_EQ(MemoryManager::GetThreadHeapAllocationCount() - heap, 0u) << tc.rows;
        if (tc.fitsTheArena)
            EXPECT_EQ(MemoryManager::GetThreadAllocationCount() - calls, 0u) << tc.rows;
        else
            EXPECT_GE(MemoryManager::GetThreadAllocationCount() - calls, (uint64_t)steps) << tc.rows << ": the arena overflow is exercised";
    }
}
