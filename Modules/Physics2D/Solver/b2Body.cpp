/*
 * Keeps a rigid body's pose, velocities, mass and fixture list consistent with one another. The
 * pose is held twice: m_xf places the body origin, while m_sweep tracks the center of mass at the
 * start and end of a motion, so code that changes one must bring the other along. Fixture changes
 * lead to ResetMassData, which rebuilds mass, inertia and center from the fixtures and then lets
 * the Rigidbody2D component, if there is one, override them. Creating or destroying fixtures and
 * setting the transform are refused while the world is locked.
 */
#include "Modules/Physics2D/Solver/b2Body.h"

#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Modules/Physics2D/Solver/Rigidbody2D.h"

#include "Runtime/Logging/LogAssert.h"

#include <new>

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    else
        m_flags |= e_createdAsleepFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_world = world;
    m_xf.p = def->position;
    m_xf.q.Set(def->angle);
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = def->position;
    m_sweep.c = def->position;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;
    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;

    m_type = def->type;
    // Only a dynamic body starts with mass; a zero inverse mass makes the solver treat the others
    // as immovable by impulses. ResetMassData replaces these starting values.
    if (m_type == b2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;
    m_userData = def->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
    // -1 marks a body that has no index yet.
    m_worldIndex = -1;
    m_islandIndex = -1;
}

void b2Body::SetAwake(bool flag)
{
    // Going to sleep drops velocity and accumulated force, so nothing left over acts when the body
    // wakes.
    if (m_type == b2_staticBody || !flag)
    {
        m_flags &= ~e_awakeFlag;
        m_sleepTime = 0.0f;
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_force.SetZero();
        m_torque = 0.0f;
        return;
    }
    // The sleep timer restarts only on the change from asleep to awake; calls on an awake body
    // leave it running.
    if ((m_flags & e_awakeFlag) == 0)
    {
        m_flags |= e_awakeFlag;
        m_sleepTime = 0.0f;
    }
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (m_world->IsLocked() || def == nullptr || def->shape == nullptr)
        return nullptr;

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    // Fixtures come from the world's block allocator, so DestroyFixture must run the destructor by
    // hand and free with this same size.
    void* memory = allocator->Allocate(sizeof(b2Fixture));
    b2Fixture* fixture = new (memory) b2Fixture();
    fixture->m_massData = b2MassData{0.0f, b2Vec2(0.0f, 0.0f), 0.0f, 0.0f};
    fixture->Create(allocator, this, def);

    // An inactive body's fixtures get no broad-phase proxies and so cannot form pairs.
    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    // A fixture without density adds no mass, so the recomputation is skipped. Passing resetMass
    // as false lets a caller add several fixtures and call ResetMassData once afterwards.
    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();

    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || m_world->IsLocked() || fixture->m_body != this)
        return;

    // node points at the link that leads to the current fixture, so removing the head needs no
    // special case.
    b2Fixture** node = &m_fixtureList;
    bool found = false;
    while (*node != nullptr)
    {
        if (*node == fixture)
        {
            *node = fixture->m_next;
            found = true;
            break;
        }
        node = &(*node)->m_next;
    }
    if (!found)
        return;

    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        // Step to the next edge before Destroy, because the contact's own edge cannot be relied on
        // afterwards.
        edge = edge->next;
        if (fixture == c->m_fixtureA || fixture == c->m_fixtureB)
            m_world->m_contactManager.Destroy(c);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    fixture->Destroy(allocator);
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));
    --m_fixtureCount;

    if (resetMass)
        ResetMassData();
}

// Computes in a fixed order: sum over the fixtures, average the center, shift the inertia to that
// center, then apply the component's values. The inertia is scaled by the ratio of component mass
// to fixture mass, so m_mass may be replaced only after that.
void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    // These bodies keep zero mass and inertia, and with a zero local center their center of mass
    // coincides with the body origin.
    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    b2Vec2 localCenter(0.0f, 0.0f);
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        // Sensors and fixtures without density contribute neither mass nor center.
        if (f->m_density <= 0.0f || f->m_isSensor)
            continue;
        b2MassData massData;
        f->m_shape->ComputeMass(&massData, f->m_density);
        f->m_massData = massData;
        m_mass += massData.mass;
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
    }

    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        // Turns the mass-weighted sum into an average: masses 1 at x = 0 and 3 at x = 4 sum to 12,
        // and 12 / 4 puts the center at x = 3.
        localCenter *= m_invMass;
    }
    else
    {
        // With no contributing fixture the mass falls back to 1, which keeps the body movable and
        // the divisions below defined.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }

    // A body without the module's component keeps the mass computed from its fixtures.
    Rigidbody2D* rb = m_userData;
    // With useAutoMass the clamped fixture mass is written to the component, so the later reads of
    // rb->mass return it; otherwise those reads replace the fixture mass with the component's own.
    if (rb != nullptr && rb->useAutoMass)
    {
        m_mass = b2Clamp(m_mass, 0.0001f, 1000000.0f);
        rb->mass = m_mass;
    }

    if (m_flags & e_fixedRotationFlag)
    {
        if (rb != nullptr)
            m_mass = rb->mass;
        // Zero inverse inertia is what stops torques and contacts from turning the body.
        m_invMass = m_mass > 0.0f ? 1.0f / m_mass : 0.0f;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else
    {
        if (m_I > 0.0f)
        {
            // Parallel axis theorem: the sum is about the body origin and is moved to the center
            // of mass. Mass 2 centered at (3, 0) with inertia 20 gives 20 - 2 * 9 = 2; a component
            // mass of 4 then scales it to 4. The lower bound keeps rounding from leaving zero or
            // less.
            m_I -= m_mass * b2Dot(localCenter, localCenter);
            m_I = b2Max(m_I, b2_epsilon);
            if (rb != nullptr)
                m_I = rb->hasInertia ? rb->inertia : m_I * (rb->mass / m_mass);
        }
        else
        {
            m_I = (rb != nullptr && rb->hasInertia) ? rb->inertia : 1.0f;
        }
        if (rb != nullptr)
            m_mass = rb->mass;
        m_invI = m_I > 0.0f ? 1.0f / m_I : 0.0f;
        m_invMass = m_mass > 0.0f ? 1.0f / m_mass : 0.0f;
    }

    if (rb != nullptr && rb->hasCenterOfMass)
        localCenter = rb->centerOfMass;

    b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c0 = m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    // m_linearVelocity belongs to the center of mass, so moving the center on a spinning body must
    // change it to leave the body's motion as it was. At angular velocity 2, a center shifted by
    // (1, 0) adds (0, 2).
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    if (rb != nullptr)
        rb->ApplyConstraints(false);
}

void b2Body::SetLinearVelocity(const b2Vec2& v)
{
    if (!v.IsValid())
    {
        ErrorString("b2Body::SetLinearVelocity: the velocity is not finite; it is ignored");
        return;
    }
    if (m_type == b2_staticBody)
        return;
    // Zero is stored without waking a sleeping body.
    if (b2Dot(v, v) > 0.0f)
        SetAwake(true);
    m_linearVelocity = v;
}

void b2Body::SetAngularVelocity(float w)
{
    if (!b2IsValid(w))
    {
        ErrorString("b2Body::SetAngularVelocity: the velocity is not finite; it is ignored");
        return;
    }
    if (m_type == b2_staticBody)
        return;
    if (w * w > 0.0f)
        SetAwake(true);
    m_angularVelocity = w;
}

void b2Body::ApplyForceToCenter(const b2Vec2& force)
{
    if (!force.IsValid())
    {
        ErrorString("b2Body::ApplyForceToCenter: the force is not finite; it is ignored");
        return;
    }
    // Forces act on dynamic bodies only. Unlike the velocity setters, this wakes the body even for
    // a zero force.
    if (m_type != b2_dynamicBody)
        return;
    SetAwake(true);
    m_force += force;
}

void b2Body::ApplyTorque(float torque)
{
    if (!b2IsValid(torque))
    {
        ErrorString("b2Body::ApplyTorque: the torque is not finite; it is ignored");
        return;
    }
    if (m_type != b2_dynamicBody)
        return;
    SetAwake(true);
    m_torque += torque;
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;
    if (!position.IsValid() || !b2IsValid(angle))
    {
        ErrorString("b2Body::SetTransform: the pose is not finite; it is ignored");
        return;
    }
    m_xf.q.Set(angle);
    m_xf.p = position;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    // Start and end of the sweep are made equal, so the jump is a teleport and not a motion to be
    // swept through.
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void b2Body::SetFixedRotation(bool flag)
{
    bool status = (m_flags & e_fixedRotationFlag) != 0;
    if (status == flag)
        return;
    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= ~e_fixedRotationFlag;
    // Cleared before ResetMassData, which would otherwise turn the old spin into linear velocity
    // if the center moved. The flag must also be set by then, as it selects the inertia branch.
    m_angularVelocity = 0.0f;
    ResetMassData();
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    // Recovers the origin's pose at the start of the sweep by undoing the rotated center offset.
    // Passing it with m_xf lets each proxy cover the whole motion, so m_xf must already hold the
    // end pose.
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;
    // One joint with m_collideConnected off is enough to block the pair, even if other joints
    // between the two allow it.
    for (b2JointEdge* jn = m_jointList; jn; jn = jn->next)
    {
        if (jn->other == other && !jn->joint->m_collideConnected)
            return false;
    }
    return true;
}
