/*
 * Advances one group of bodies, coupled by contacts and joints, through a time step or a
 * time-of-impact sub-step. Body states are copied into position and velocity arrays that run
 * parallel to m_bodies, the contact solver and the joints work on those arrays, and the results
 * are written back to the bodies. Add the members first, then call PrepareIndices so that contacts
 * and joints know their bodies' slots, then solve. The arrays come from a stack allocator, so the
 * order of allocating and freeing matters throughout.
 */
#include "Modules/Physics2D/Solver/b2Island.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2ContactSolver.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2StackAllocator.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"

// The capacities fix the array sizes for the island's life. Add does not compare against them, so
// the caller must pass upper bounds.
b2Island::b2Island(int32 bodyCapacity, int32 contactCapacity, int32 jointCapacity, b2StackAllocator* allocator, b2ContactListener* listener)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;
    m_allocator = allocator;
    m_listener = listener;
    m_bodies = (b2Body**)m_allocator->Allocate(bodyCapacity * (int32)sizeof(b2Body*));
    m_contacts = (b2Contact**)m_allocator->Allocate(contactCapacity * (int32)sizeof(b2Contact*));
    m_joints = (b2Joint**)m_allocator->Allocate(jointCapacity * (int32)sizeof(b2Joint*));
    m_velocities = (b2Velocity*)m_allocator->Allocate(bodyCapacity * (int32)sizeof(b2Velocity));
    m_positions = (b2Position*)m_allocator->Allocate(bodyCapacity * (int32)sizeof(b2Position));
}

b2Island::~b2Island()
{
    // A stack allocator takes blocks back last in, first out, so this order must mirror the
    // constructor's.
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::Add(b2Body* body)
{
    // The index is the body's slot in m_bodies, and so also its slot in m_positions and
    // m_velocities.
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount++] = body;
}

// Copies each body's slot into the contacts and joints that refer to it. Call it once per filling,
// after the last Add: a second call would copy the -1 left in the bodies by the first.
void b2Island::PrepareIndices()
{
    for (int32 i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        c->m_islandIndexA = c->m_fixtureA->m_body->m_islandIndex;
        c->m_islandIndexB = c->m_fixtureB->m_body->m_islandIndex;
    }
    for (int32 i = 0; i < m_jointCount; ++i)
    {
        b2Joint* j = m_joints[i];
        j->m_islandIndexA = j->m_bodyA->m_islandIndex;
        j->m_islandIndexB = j->m_bodyB->m_islandIndex;
    }
    // The reset has to come last, because both loops above read these indices.
    for (int32 i = 0; i < m_bodyCount; ++i)
        m_bodies[i]->m_islandIndex = -1;
}

// Runs a full step: velocities from forces, velocity constraints, positions from the solved
// velocities, position correction, write-back, report and finally the sleep test.
void b2Island::Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    float h = step.dt;

    for (int32 i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        b2Vec2 c = b->m_sweep.c;
        float a = b->m_sweep.a;
        b2Vec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;
        // The sweep starts at the pose before this step. Its end is replaced at the write-back, so
        // c0 to c then spans the motion of the step.
        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;
        // Other body types keep the velocity they came with: neither gravity, forces nor damping
        // act on them.
        if (b->m_type == b2_dynamicBody)
        {
            // Velocity is advanced before position, and the position update below uses the new
            // velocity. With h 0.02, gravity -10 and scale 1, v.y drops by 0.2.
            v += h * (b->m_gravityScale * gravity + b->m_invMass * b->m_force);
            w += h * b->m_invI * b->m_torque;
            // Dividing by 1 + h * damping cannot reverse the motion for damping of zero or more.
            // With h * damping at 3 the factor is 0.25, where 1 - 3 would give -2.
            v *= 1.0f / (1.0f + h * b->m_linearDamping);
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }
        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }

    // Joints and contacts get the same two arrays, so each sees at once what the other has
    // changed.
    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    contactSolverDef.allocator = m_allocator;

    b2ContactSolver contactSolver(&contactSolverDef);
    // Each body's rotation made once for its constraints' set-up and again for the position
    // iterations, not per constraint.
    const size_t rotationBytes = m_contactCount > 0 ? b2ContactSolver::RotationTableBytes(m_bodyCount) : 0;
    // Allocated after the contact solver is built and freed before the island's arrays, to keep
    // the allocator's stack order. Without contacts the pointer stays null.
    void* rotations = rotationBytes > 0 ? m_allocator->Allocate((int32)rotationBytes) : nullptr;
    contactSolver.UseRotationTable(rotations, m_bodyCount);
    contactSolver.InitializeVelocityConstraints();
    contactSolver.ClearRotationTable();
    if (step.warmStarting)
        contactSolver.WarmStart();

    for (int32 i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);

    for (int32 it = 0; it < step.velocityIterations; ++it)
    {
        // Contacts are solved after the joints in each pass, so where the two disagree the
        // contacts have the last word on velocity.
        for (int32 j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        contactSolver.SolveVelocityConstraints();
    }

    contactSolver.StoreImpulses();

    // This step may also clamp the velocities, and the clamped values are what the bodies receive
    // below.
    for (int32 i = 0; i < m_bodyCount; ++i)
        b2IslandIntegratePosition(m_positions[i], m_velocities[i], h);

    // The integration has changed the angles, so the rotations made for the set-up no longer fit
    // and the table is attached again.
    if (step.positionIterations > 0)
        contactSolver.UseRotationTable(rotations, m_bodyCount);
    // Stays false when the iterations run out, or when there are none, and then the island cannot
    // fall asleep in this step.
    bool positionSolved = false;
    for (int32 it = 0; it < step.positionIterations; ++it)
    {
        bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32 j = 0; j < m_jointCount; ++j)
        {
            // The result goes into a local first. Calling the solver on the right of the && would
            // skip the remaining joints after the first one that fails.
            bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }
    contactSolver.ClearRotationTable();
    if (rotations != nullptr)
        m_allocator->Free(rotations);

    for (int32 i = 0; i < m_bodyCount; ++i)
    {
        b2Body* body = m_bodies[i];
        // Static bodies keep their own state, so nothing solved here is stored in them.
        if (body->m_type == b2_staticBody)
            continue;
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        body->SynchronizeTransform();
    }

    // Reported after the write-back, so that a listener reading the bodies finds their final state
    // for this step.
    Report(contactSolver.m_velocityConstraints);

    if (!allowSleep)
        return;

    // Holds the shortest rest time in the island. With bodies at rest for 0.6 and 0.1 it ends at
    // 0.1, so the island sleeps as a whole or not at all.
    float minSleepTime = b2_maxFloat;
    const float linTolSqr = b2_linearSleepTolerance * b2_linearSleepTolerance;
    const float angTolSqr = b2_angularSleepTolerance * b2_angularSleepTolerance;
    for (int32 i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        if (b->m_type == b2_staticBody)
            continue;
        // A single body that is too fast, or has automatic sleep turned off, sets the minimum to
        // zero and keeps the whole island awake. The speeds are compared squared, which saves a
        // root.
        if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr
            || b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
        {
            b->m_sleepTime = 0.0f;
            minSleepTime = 0.0f;
        }
        else
        {
            b->m_sleepTime += h;
            minSleepTime = b2Min(minSleepTime, b->m_sleepTime);
        }
    }

    if (minSleepTime >= b2_timeToSleep && positionSolved)
    {
        for (int32 i = 0; i < m_bodyCount; ++i)
            m_bodies[i]->SetAwake(false);
    }
}

// Solves a sub-step at a time of impact. The two indices are slots in m_bodies of the bodies that
// hit. Forces, gravity and damping are not applied here, and joints are not solved.
void b2Island::SolveTOI(const b2TimeStep& subStep, int32 toiIndexA, int32 toiIndexB)
{
    for (int32 i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.allocator = m_allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    // Overlap is corrected before the velocities are solved, and the loop ends at the first pass
    // that reports success.
    for (int32 i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    }

    // The two bodies' sweeps now start from the corrected pose. The other bodies keep their sweep
    // start.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // Set up only now, so that the constraints are built from the corrected positions. There is no
    // warm start, and the impulses are not stored for a later step.
    contactSolver.InitializeVelocityConstraints();
    for (int32 i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    float h = subStep.dt;
    // Jobs are used only if a world was set, multithreading is on and the island holds more bodies
    // than one job takes. Both branches do the same work per body.
    if (m_parallelWorld != nullptr && b2_jobOptions.useMultithreading && m_bodyCount > b2_jobOptions.m_IslandSolverBodiesPerJob)
    {
        b2SolveContinuousIslandIntegrationPositionsTask task(m_parallelWorld, this, h);
        task.Execute();
    }
    else
    {
        for (int32 i = 0; i < m_bodyCount; ++i)
            IntegrateAndStore(i, h);
    }

    Report(contactSolver.m_velocityConstraints);
}

// Touches only slot i of the arrays and body i itself, so calls for different indices share no
// array entry. Unlike the write-back in Solve, it does not skip static bodies.
void b2Island::IntegrateAndStore(int32 i, float h)
{
    b2IslandIntegratePosition(m_positions[i], m_velocities[i], h);
    b2Body* body = m_bodies[i];
    body->m_sweep.c = m_positions[i].c;
    body->m_sweep.a = m_positions[i].a;
    body->m_linearVelocity = m_velocities[i].v;
    body->m_angularVelocity = m_velocities[i].w;
    body->SynchronizeTransform();
}

// The constraints must lie in the order of m_contacts, since entry i is read for contact i.
// Without a listener nothing is done.
void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr)
        return;
    for (int32 i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        const b2ContactVelocityConstraint* vc = constraints + i;
        b2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        for (int32 j = 0; j < b2_maxManifoldPoints; ++j)
        {
            // Entries past pointCount are set to zero, so the listener finds no uninitialised
            // values. With one point, the entries from index 1 on are zero.
            impulse.normalImpulses[j] = j < vc->pointCount ? vc->points[j].normalImpulse : 0.0f;
            impulse.tangentImpulses[j] = j < vc->pointCount ? vc->points[j].tangentImpulse : 0.0f;
        }
        // The impulse record is a local reused for the next contact, so a listener must copy what
        // it wants to keep.
        m_listener->PostSolve(c, &impulse);
    }
}
