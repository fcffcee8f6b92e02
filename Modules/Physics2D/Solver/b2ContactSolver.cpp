/*
 * Solves the contacts of an island by applying impulses to shared arrays of body velocities and
 * positions, which the constraints address by island index. InitializeConstraints copies contact
 * and body data into flat arrays, and InitializeVelocityConstraints then derives effective masses
 * and bounce targets from the current positions. Warm starting comes next, followed by repeated
 * velocity passes and StoreImpulses, which saves the results for a later warm start. The position
 * passes correct overlap directly, without touching velocities. Each stage has a form for a range
 * or colour of constraints beside the one for the whole set, and an optional table of body
 * rotations saves repeated sines and cosines.
 */
#include "Modules/Physics2D/Solver/b2ContactSolver.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2StackAllocator.h"

#include <cstring>

namespace
{
// Limit for the two-point matrix test in InitializeVelocityConstraints: above it the inverse would
// be too inaccurate to use.
const float kb2BlockSolverMaxCondition = 1000.0f;

// The solver tracks centres of mass, while shapes are placed from the body origin, so the rotated
// local centre is subtracted. With angle 0, c = (5, 2) and localCenter = (1, 0), the origin is (4,
// 2).
b2Transform b2ContactSolverTransform(const b2Vec2& c, float a, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(a);
    xf.p = c - b2Mul(xf.q, localCenter);
    return xf;
}

// The same from a body's rotation table entry, made again if the angle is not the entry's.
b2Transform b2ContactSolverTransform(const b2Vec2& c, float a, const b2Vec2& localCenter, const b2BodyRotation& entry)
{
    // Comparing bits instead of using == makes the reuse exact: 0.0 and -0.0 count as different,
    // and a NaN matches itself. The memcpy reads the bits without breaking the aliasing rules.
    uint32 bits, entryBits;
    std::memcpy(&bits, &a, sizeof(bits));
    std::memcpy(&entryBits, &entry.angle, sizeof(entryBits));
    b2Transform xf;
    if (bits == entryBits)
        xf.q = entry.q;
    else
        xf.q.Set(a);
    xf.p = c - b2Mul(xf.q, localCenter);
    return xf;
}

// World-space normal, point and separation of one manifold point, worked out afresh from the given
// transforms so that each position correction sees the effect of the ones before it. The normal
// points from A to B in every case.
struct b2PositionSolverManifold
{
    void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB, int32 index)
    {
        switch (pc->type)
        {
            case b2Manifold::e_circles:
            {
                b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
                b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
                normal = pointB - pointA;
                // Nearly coincident centres keep their tiny difference vector, which avoids
                // dividing by a length close to zero.
                if (normal.LengthSquared() > b2_epsilon * b2_epsilon)
                    normal.Normalize();
                point = 0.5f * (pointA + pointB);
                // The gap between the centres less both radii: centres 1.5 apart with radii of 1
                // each give -0.5, an overlap.
                separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
                break;
            }
            case b2Manifold::e_faceA:
            {
                // The reference face belongs to A, so the plane moves with A and the clip point
                // with B. The index matters only for face manifolds, as circles have a single
                // point.
                normal = b2Mul(xfA.q, pc->localNormal);
                b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
                b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
                separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
                point = clipPoint;
                break;
            }
            default:
            {
                normal = b2Mul(xfB.q, pc->localNormal);
                b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
                b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
                separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
                point = clipPoint;
                // The separation was measured along B's outward normal; only afterwards is the
                // normal turned to point from A to B, as the impulse code expects.
                normal = -normal;
                break;
            }
        }
    }

    b2Vec2 normal;
    b2Vec2 point;
    float separation;
};
}

// Takes both arrays from the allocator and fills them at once, so InitializeVelocityConstraints
// can follow directly. The destructor gives them back.
b2ContactSolver::b2ContactSolver(b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;
    m_positionConstraints = (b2ContactPositionConstraint*)m_allocator->Allocate(m_count * (int32)sizeof(b2ContactPositionConstraint));
    m_velocityConstraints = (b2ContactVelocityConstraint*)m_allocator->Allocate(m_count * (int32)sizeof(b2ContactVelocityConstraint));
    m_ownsConstraints = true;
    InitializeConstraints(0, m_count);
}

// Works on arrays owned by the caller, which need room for def->count entries and must outlive the
// solver. Nothing is filled here: InitializeConstraints has to cover the ranges before any other
// stage reads them.
b2ContactSolver::b2ContactSolver(const b2ContactSolverDef* def, b2ContactPositionConstraint* positionConstraints, b2ContactVelocityConstraint* velocityConstraints)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;
    m_positionConstraints = positionConstraints;
    m_velocityConstraints = velocityConstraints;
    m_ownsConstraints = false;
}

// Entry i of both arrays belongs to contact i, and a call writes only the entries of its own
// range. The island indices of the contacts must be set beforehand, as they become the indices
// into the position and velocity arrays.
void b2ContactSolver::InitializeConstraints(int32 begin, int32 end)
{
    for (int32 i = begin; i < end; ++i)
    {
        b2Contact* contact = m_contacts[i];
        b2Body* bodyA = contact->m_fixtureA->m_body;
        b2Body* bodyB = contact->m_fixtureB->m_body;
        const b2Manifold* manifold = &contact->m_manifold;
        int32 pointCount = manifold->pointCount;

        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->tangentSpeed = contact->m_tangentSpeed;
        vc->indexA = contact->m_islandIndexA;
        vc->indexB = contact->m_islandIndexB;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        // Later stages find the manifold through this index, so a velocity constraint need not sit
        // at its contact's position.
        vc->contactIndex = i;
        vc->pointCount = pointCount;
        vc->K.SetZero();
        vc->normalMass.SetZero();
        vc->normal.SetZero();

        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = contact->m_islandIndexA;
        pc->indexB = contact->m_islandIndexB;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = manifold->radiusA;
        pc->radiusB = manifold->radiusB;
        pc->type = manifold->type;

        // Every slot is cleared, including those beyond pointCount, so no leftover memory from the
        // allocator is ever read as an impulse.
        for (int32 j = 0; j < b2_maxManifoldPoints; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            vcp->rA.SetZero();
            vcp->rB.SetZero();
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            vcp->normalImpulse = 0.0f;
            vcp->tangentImpulse = 0.0f;
            pc->localPoints[j].SetZero();
            if (j >= pointCount)
                continue;
            const b2ManifoldPoint* cp = manifold->points + j;
            if (m_step.warmStarting)
            {
                // An impulse is force times time, so the stored value is scaled to the new step:
                // with dtRatio 0.5, an impulse of 2 starts as 1. Without warm starting the
                // impulses begin at zero.
                vcp->normalImpulse = m_step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * cp->tangentImpulse;
            }
            pc->localPoints[j] = cp->localPoint;
        }
    }
}

b2ContactSolver::~b2ContactSolver()
{
    if (!m_ownsConstraints)
        return;
    // A stack allocator takes blocks back in the reverse order of allocation, so the velocity
    // array, allocated second, goes first.
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

void b2ContactSolver::InitializeVelocityConstraints()
{
    InitializeVelocityConstraints(0, m_count);
}

// Needs InitializeConstraints to have filled the range, and positions and velocities to hold the
// values at the start of solving. It reads the body arrays but writes only its own constraints. It
// has to run before warm starting, since the bounce target depends on the approach speed before
// any impulse.
void b2ContactSolver::InitializeVelocityConstraints(int32 begin, int32 end)
{
    for (int32 i = begin; i < end; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        const b2Manifold* manifold = &m_contacts[vc->contactIndex]->m_manifold;

        int32 indexA = vc->indexA;
        int32 indexB = vc->indexB;
        float mA = vc->invMassA, mB = vc->invMassB;
        float iA = vc->invIA, iB = vc->invIB;

        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;
        // Only read here: the ranges of the set-up may run at once.
        const b2BodyRotation* rotations = m_rotations;
        // A table entry is used only if its angle still has the same bits as the body's; otherwise
        // the rotation is made locally and the table stays unchanged.
        b2Transform xfA = rotations != nullptr ? b2ContactSolverTransform(m_positions[indexA].c, m_positions[indexA].a, pc->localCenterA, rotations[indexA])
                                               : b2ContactSolverTransform(m_positions[indexA].c, m_positions[indexA].a, pc->localCenterA);
        b2Transform xfB = rotations != nullptr ? b2ContactSolverTransform(m_positions[indexB].c, m_positions[indexB].a, pc->localCenterB, rotations[indexB])
                                               : b2ContactSolverTransform(m_positions[indexB].c, m_positions[indexB].a, pc->localCenterB);

        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);
        vc->normal = worldManifold.normal;

        int32 pointCount = vc->pointCount;
        for (int32 j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            // The arms run from each centre of mass to the contact point and stay fixed through
            // all velocity passes.
            vcp->rA = worldManifold.points[j] - m_positions[indexA].c;
            vcp->rB = worldManifold.points[j] - m_positions[indexB].c;

            float rnA = b2Cross(vcp->rA, vc->normal);
            float rnB = b2Cross(vcp->rB, vc->normal);
            // Change in relative normal speed per unit of impulse; its inverse turns a speed error
            // into an impulse. Two bodies of inverse mass 1 hit through their centres give 2, so
            // normalMass is 0.5. Two immovable bodies give 0, and the mass stays 0 instead of
            // dividing by zero.
            float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            // The normal turned clockwise by a quarter: (0, 1) gives (1, 0).
            b2Vec2 tangent = b2Cross(vc->normal, 1.0f);
            float rtA = b2Cross(vcp->rA, tangent);
            float rtB = b2Cross(vcp->rB, tangent);
            float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vcp->velocityBias = 0.0f;
            float vRel = b2Dot(vc->normal, vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA));
            // Only approaches faster than the threshold bounce, which keeps resting contacts from
            // jittering. With restitution 0.5 and vRel = -4 the bias is 2, and the solver then
            // aims for a separating speed of 2.
            if (vRel < -b2_velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        if (vc->pointCount == 2)
        {
            b2VelocityConstraintPoint* vcp1 = vc->points + 0;
            b2VelocityConstraintPoint* vcp2 = vc->points + 1;
            float rn1A = b2Cross(vcp1->rA, vc->normal);
            float rn1B = b2Cross(vcp1->rB, vc->normal);
            float rn2A = b2Cross(vcp2->rA, vc->normal);
            float rn2B = b2Cross(vcp2->rB, vc->normal);
            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            // The coupling term: how much an impulse at one point changes the normal speed at the
            // other. It makes K symmetric.
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // Passes only if the determinant is large enough against k11 squared. With k11 = k22 =
            // 2 and k12 = 1 the test is 4 < 3000, so the block solver is used; with k12 = 2 the
            // determinant is 0 and the test fails. The position constraint keeps its own count, so
            // overlap is still corrected at both points.
            if (k11 * k11 < kb2BlockSolverMaxCondition * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                vc->normalMass = vc->K.GetInverse();
            }
            else
            {
                // Nearly coincident points: solve them as one.
                vc->pointCount = 1;
            }
        }
    }
}

namespace
{
// Applies the starting impulses of one contact, with opposite signs on the two bodies. It works on
// local copies and writes back only bodies the contact can move, because contacts of one colour
// may share a body that none of them moves.
inline void b2WarmStartContact(const b2ContactVelocityConstraint* vc, b2Velocity* velocities)
{
    int32 indexA = vc->indexA, indexB = vc->indexB;
    float mA = vc->invMassA, iA = vc->invIA, mB = vc->invMassB, iB = vc->invIB;
    b2Vec2 vA = velocities[indexA].v;
    float wA = velocities[indexA].w;
    b2Vec2 vB = velocities[indexB].v;
    float wB = velocities[indexB].w;
    b2Vec2 normal = vc->normal;
    b2Vec2 tangent = b2Cross(normal, 1.0f);
    for (int32 j = 0; j < vc->pointCount; ++j)
    {
        const b2VelocityConstraintPoint* vcp = vc->points + j;
        b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
        wA -= iA * b2Cross(vcp->rA, P);
        vA -= mA * P;
        wB += iB * b2Cross(vcp->rB, P);
        vB += mB * P;
    }
    if (b2ConstraintMoves(mA, iA))
    {
        velocities[indexA].v = vA;
        velocities[indexA].w = wA;
    }
    if (b2ConstraintMoves(mB, iB))
    {
        velocities[indexB].v = vB;
        velocities[indexB].w = wB;
    }
}
}

// Must run once, after InitializeVelocityConstraints and before the first velocity pass: the
// passes treat the stored impulses as already applied to the velocities. Contacts go in order, so
// each sees the velocities left by the ones before it.
void b2ContactSolver::WarmStart()
{
    for (int32 i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        int32 indexA = vc->indexA, indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA, mB = vc->invMassB, iB = vc->invIB;
        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;
        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);
        for (int32 j = 0; j < vc->pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            wA -= iA * b2Cross(vcp->rA, P);
            vA -= mA * P;
            wB += iB * b2Cross(vcp->rB, P);
            vB += mB * P;
        }
        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// Does the same for one colour. Its contacts share no movable body, so parts of a colour do not
// depend on each other, but different colours must not overlap in time.
void b2ContactSolver::WarmStartColour(int32 begin, int32 end)
{
    for (int32 i = begin; i < end; ++i)
        b2WarmStartContact(m_velocityConstraints + i, m_velocities);
}

namespace
{
// One velocity iteration for a single contact. Friction is solved first and the normal impulses
// last, so that the more important rule, not moving into each other, has the final say.
inline void b2SolveContactVelocity(b2ContactVelocityConstraint* vc, b2Velocity* velocities)
{
    int32 indexA = vc->indexA, indexB = vc->indexB;
    float mA = vc->invMassA, iA = vc->invIA, mB = vc->invMassB, iB = vc->invIB;
    int32 pointCount = vc->pointCount;

    b2Vec2 vA = velocities[indexA].v;
    float wA = velocities[indexA].w;
    b2Vec2 vB = velocities[indexB].v;
    float wB = velocities[indexB].w;
    b2Vec2 normal = vc->normal;
    b2Vec2 tangent = b2Cross(normal, 1.0f);
    float friction = vc->friction;

    for (int32 j = 0; j < pointCount; ++j)
    {
        b2VelocityConstraintPoint* vcp = vc->points + j;
        b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
        // Friction drives the sliding speed towards tangentSpeed instead of zero, which lets a
        // surface act like a conveyor belt.
        float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
        float lambda = vcp->tangentMass * (-vt);
        // Friction may not exceed the normal impulse gathered so far times the coefficient. The
        // total is clamped, not the increment: with friction 0.5, normal impulse 4, a total of 1.5
        // and lambda 1, the total stops at 2 and only 0.5 is applied.
        float maxFriction = friction * vcp->normalImpulse;
        float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
        lambda = newImpulse - vcp->tangentImpulse;
        vcp->tangentImpulse = newImpulse;
        b2Vec2 P = lambda * tangent;
        vA -= mA * P;
        wA -= iA * b2Cross(vcp->rA, P);
        vB += mB * P;
        wB += iB * b2Cross(vcp->rB, P);
    }

    if (pointCount == 1)
    {
        b2VelocityConstraintPoint* vcp = vc->points + 0;
        b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
        float vn = b2Dot(dv, normal);
        float lambda = -vcp->normalMass * (vn - vcp->velocityBias);
        // The total may not fall below zero, as a contact can push but not pull. A single
        // increment may still be negative: with 3 gathered and lambda -5 the total becomes 0 and
        // -3 is applied, taking back an earlier push.
        float newImpulse = b2Max(vcp->normalImpulse + lambda, 0.0f);
        lambda = newImpulse - vcp->normalImpulse;
        vcp->normalImpulse = newImpulse;
        b2Vec2 P = lambda * normal;
        vA -= mA * P;
        wA -= iA * b2Cross(vcp->rA, P);
        vB += mB * P;
        wB += iB * b2Cross(vcp->rB, P);
    }
    else if (pointCount == 2)
    {
        // Block solver on the accumulated impulses (a linear complementarity problem in two
        // unknowns, solved by trying the four cases in turn).
        b2VelocityConstraintPoint* cp1 = vc->points + 0;
        b2VelocityConstraintPoint* cp2 = vc->points + 1;
        b2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);

        b2Vec2 dv1 = vB + b2Cross(wB, cp1->rB) - vA - b2Cross(wA, cp1->rA);
        b2Vec2 dv2 = vB + b2Cross(wB, cp2->rB) - vA - b2Cross(wA, cp2->rA);
        float vn1 = b2Dot(dv1, normal);
        float vn2 = b2Dot(dv2, normal);
        b2Vec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
        // Removes the effect of the impulses already applied, so x below is the new total and not
        // an increment. Wanted are x and K * x + b both non-negative, with one of the two zero at
        // each point.
        b -= b2Mul(vc->K, a);

        b2Vec2 x;
        bool solved = false;
        // Both points active.
        x = -b2Mul(vc->normalMass, b);
        // Take K with 2 on the diagonal and 1 beside it, and b = (-4, 1). This case gives x = (3,
        // -2), which would pull at the second point and is rejected. The next case gives x = (2,
        // 0) with vn2 = 1 * 2 + 1 = 3, which fits.
        if (x.x >= 0.0f && x.y >= 0.0f)
            solved = true;
        if (!solved)
        {
            // Only the first point.
            x.x = -cp1->normalMass * b.x;
            x.y = 0.0f;
            vn2 = vc->K.ex.y * x.x + b.y;
            if (x.x >= 0.0f && vn2 >= 0.0f)
                solved = true;
        }
        if (!solved)
        {
            // Only the second point.
            x.x = 0.0f;
            x.y = -cp2->normalMass * b.y;
            vn1 = vc->K.ey.x * x.y + b.x;
            if (x.y >= 0.0f && vn1 >= 0.0f)
                solved = true;
        }
        if (!solved)
        {
            // Neither point pushes, which is right only if both are already separating.
            x.x = 0.0f;
            x.y = 0.0f;
            vn1 = b.x;
            vn2 = b.y;
            if (vn1 >= 0.0f && vn2 >= 0.0f)
                solved = true;
        }
        // If rounding leaves no case fitting, the normal impulses and the velocities stay as the
        // friction step left them. Otherwise only the difference from the old totals is applied.
        if (solved)
        {
            b2Vec2 d = x - a;
            b2Vec2 P1 = d.x * normal;
            b2Vec2 P2 = d.y * normal;
            vA -= mA * (P1 + P2);
            wA -= iA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
            vB += mB * (P1 + P2);
            wB += iB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
            cp1->normalImpulse = x.x;
            cp2->normalImpulse = x.y;
        }
    }

    // Velocities of an immovable body are not even rewritten with equal values, since another
    // contact of the colour may be reading them at the same time.
    if (b2ConstraintMoves(mA, iA))
    {
        velocities[indexA].v = vA;
        velocities[indexA].w = wA;
    }
    if (b2ConstraintMoves(mB, iB))
    {
        velocities[indexB].v = vB;
        velocities[indexB].w = wB;
    }
}
}

// The serial pass keeps its own loop (the island's hottest code): the ordered form below
// repeats its equations.
void b2ContactSolver::SolveVelocityConstraints()
{
    // Contacts are solved one after another on the shared velocities, so each result depends on
    // the order of the array. One pass only approaches the solution, so callers repeat it. Any
    // change to the equations must also be made in b2SolveContactVelocity.
    for (int32 i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        int32 indexA = vc->indexA, indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA, mB = vc->invMassB, iB = vc->invIB;
        int32 pointCount = vc->pointCount;

        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;
        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);
        float friction = vc->friction;

        for (int32 j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);
            // The limit uses the normal impulse from the previous pass or the warm start, since
            // this pass has not solved the normal part yet.
            float maxFriction = friction * vcp->normalImpulse;
            float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;
            b2Vec2 P = lambda * tangent;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }

        if (pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points + 0;
            b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            float vn = b2Dot(dv, normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);
            // Clamping the running total lets later passes correct earlier ones that pushed too
            // hard.
            float newImpulse = b2Max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;
            b2Vec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }
        else if (pointCount == 2)
        {
            // Block solver on the accumulated impulses (a linear complementarity problem in two
            // unknowns, solved by trying the four cases in turn).
            b2VelocityConstraintPoint* cp1 = vc->points + 0;
            b2VelocityConstraintPoint* cp2 = vc->points + 1;
            b2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);

            b2Vec2 dv1 = vB + b2Cross(wB, cp1->rB) - vA - b2Cross(wA, cp1->rA);
            b2Vec2 dv2 = vB + b2Cross(wB, cp2->rB) - vA - b2Cross(wA, cp2->rA);
            float vn1 = b2Dot(dv1, normal);
            float vn2 = b2Dot(dv2, normal);
            b2Vec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            // Here b becomes the normal speed error that would remain with no impulse at either
            // point, so the four cases below can solve for totals.
            b -= b2Mul(vc->K, a);

            b2Vec2 x;
            bool solved = false;
            // Both points active.
            x = -b2Mul(vc->normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
                solved = true;
            if (!solved)
            {
                // Only the first point.
                x.x = -cp1->normalMass * b.x;
                x.y = 0.0f;
                vn2 = vc->K.ex.y * x.x + b.y;
                if (x.x >= 0.0f && vn2 >= 0.0f)
                    solved = true;
            }
            if (!solved)
            {
                // Only the second point.
                x.x = 0.0f;
                x.y = -cp2->normalMass * b.y;
                vn1 = vc->K.ey.x * x.y + b.x;
                if (x.y >= 0.0f && vn1 >= 0.0f)
                    solved = true;
            }
            if (!solved)
            {
                x.x = 0.0f;
                x.y = 0.0f;
                vn1 = b.x;
                vn2 = b.y;
                if (vn1 >= 0.0f && vn2 >= 0.0f)
                    solved = true;
            }
            if (solved)
            {
                // The velocities already contain the old totals a, so adding all of x would count
                // them twice.
                b2Vec2 d = x - a;
                b2Vec2 P1 = d.x * normal;
                b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        // Written back unconditionally: in this serial loop, storing an immovable body's unchanged
        // velocity disturbs nobody.
        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// Colours have to be run one after another, while ranges within one colour touch no common movable
// body.
void b2ContactSolver::SolveVelocityColour(int32 begin, int32 end)
{
    for (int32 i = begin; i < end; ++i)
        b2SolveContactVelocity(m_velocityConstraints + i, m_velocities);
}

void b2ContactSolver::StoreImpulses()
{
    StoreImpulses(0, m_count);
}

// Copies the totals into the contact manifolds, where InitializeConstraints picks them up for the
// next warm start. It belongs after the last velocity pass. Where the two points were merged into
// one, only the first is written.
void b2ContactSolver::StoreImpulses(int32 begin, int32 end)
{
    for (int32 i = begin; i < end; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Manifold* manifold = &m_contacts[vc->contactIndex]->m_manifold;
        for (int32 j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

namespace
{
// The rotation of an angle, kept while the angle keeps its bits.
struct b2BodyRotationCache
{
    explicit b2BodyRotationCache(float angle) : angle(angle) { q.Set(angle); }
    // From a body's table entry (Transform makes it again if the body has turned since).
    explicit b2BodyRotationCache(const b2BodyRotation& entry) : angle(entry.angle), q(entry.q) {}
    // The angle and its rotation are replaced together, so q always belongs to the stored angle.
    // Corrections that leave the angle bits unchanged cost no new sine and cosine.
    b2Transform Transform(const b2Vec2& c, float a, const b2Vec2& localCenter)
    {
        uint32 bits, cachedBits;
        std::memcpy(&bits, &a, sizeof(bits));
        std::memcpy(&cachedBits, &angle, sizeof(cachedBits));
        if (bits != cachedBits)
        {
            angle = a;
            q.Set(a);
        }
        b2Transform xf;
        xf.q = q;
        xf.p = c - b2Mul(q, localCenter);
        return xf;
    }
    float angle;
    b2Rot q;
};

// kColour: the constraints share no body they move (one colour) and the entries of bodies a
// constraint cannot move are left unwritten; otherwise every entry is written back.
// rotations: each body's last rotation (read and written here; null: made per constraint).
template<bool kColour>
float b2ContactSolverPositionPass(b2ContactPositionConstraint* constraints, int32 count, b2Position* positions, float baumgarte, bool toi, int32 toiIndexA,
    int32 toiIndexB, b2BodyRotation* rotations)
{
    // Starting at zero means the result is never positive, and an empty range returns 0, which
    // counts as solved.
    float minSeparation = 0.0f;
    for (int32 i = 0; i < count; ++i)
    {
        b2ContactPositionConstraint* pc = constraints + i;
        int32 indexA = pc->indexA, indexB = pc->indexB;
        float mA = pc->invMassA, iA = pc->invIA, mB = pc->invMassB, iB = pc->invIB;
        if (toi)
        {
            // Only the two time-of-impact bodies move in a sub-step.
            if (indexA != toiIndexA && indexA != toiIndexB)
            {
                // With zero inverse mass and inertia a body acts as immovable: its position is
                // read, but no correction reaches it.
                mA = 0.0f;
                iA = 0.0f;
            }
            if (indexB != toiIndexA && indexB != toiIndexB)
            {
                mB = 0.0f;
                iB = 0.0f;
            }
        }
        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;
        // The rotations are those of the angles, made again only when a point's correction turned
        // a body (most resting points do not; a static body never): the sine and cosine were
        // most of the cost of a point.
        b2BodyRotationCache rotationA = rotations != nullptr ? b2BodyRotationCache(rotations[indexA]) : b2BodyRotationCache(aA);
        b2BodyRotationCache rotationB = rotations != nullptr ? b2BodyRotationCache(rotations[indexB]) : b2BodyRotationCache(aB);

        for (int32 j = 0; j < pc->pointCount; ++j)
        {
            // Rebuilt for each point, because the correction of the first point may have moved or
            // turned the bodies.
            b2Transform xfA = rotationA.Transform(cA, aA, pc->localCenterA);
            b2Transform xfB = rotationB.Transform(cB, aB, pc->localCenterB);
            b2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            b2Vec2 normal = psm.normal;
            b2Vec2 rA = psm.point - cA;
            b2Vec2 rB = psm.point - cB;
            float separation = psm.separation;
            minSeparation = b2Min(minSeparation, separation);

            // Only part of the error is removed per pass, and an overlap up to the slop is left so
            // that contacts do not flicker. With baumgarte 0.2, slop 0.01 and separation -0.06, C
            // is 0.2 * -0.05 = -0.01. The clamp limits a single push and turns positive values,
            // meaning separated points, into 0.
            float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -b2_maxLinearCorrection, 0.0f);
            float rnA = b2Cross(rA, normal);
            float rnB = b2Cross(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // C is zero or negative, so the impulse pushes the bodies apart. If neither can move,
            // K is 0 and nothing happens.
            float impulse = K > 0.0f ? -C / K : 0.0f;
            b2Vec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * b2Cross(rA, P);
            cB += mB * P;
            aB += iB * b2Cross(rB, P);
        }
        if (rotations != nullptr && (!kColour || b2ConstraintMoves(mA, iA)))
        {
            // The saved angle is the one the rotation was made from, which may lag behind the
            // body's angle after the last correction. The bit comparison notices this on the next
            // use.
            rotations[indexA].angle = rotationA.angle;
            rotations[indexA].q = rotationA.q;
        }
        if (rotations != nullptr && (!kColour || b2ConstraintMoves(mB, iB)))
        {
            rotations[indexB].angle = rotationB.angle;
            rotations[indexB].q = rotationB.q;
        }
        if (!kColour || b2ConstraintMoves(mA, iA))
        {
            // Later constraints in the pass start from these corrected positions.
            positions[indexA].c = cA;
            positions[indexA].a = aA;
        }
        if (!kColour || b2ConstraintMoves(mB, iB))
        {
            positions[indexB].c = cB;
            positions[indexB].a = aB;
        }
    }
    return minSeparation;
}
}

bool b2ContactSolver::SolvePositionConstraints()
{
    float minSeparation = b2ContactSolverPositionPass<false>(m_positionConstraints, m_count, m_positions, b2_baumgarte, false, -1, -1, m_rotations);
    // Since the push stops at one slop, asking for zero overlap would never succeed; three slops
    // leave room for convergence. True means the caller may stop iterating.
    return minSeparation >= -3.0f * b2_linearSlop;
}

// Position pass for a time-of-impact sub-step, where only the two given bodies may move. It uses
// its own correction factor, a tighter limit of 1.5 slops and no rotation table.
bool b2ContactSolver::SolveTOIPositionConstraints(int32 toiIndexA, int32 toiIndexB)
{
    float minSeparation = b2ContactSolverPositionPass<false>(m_positionConstraints, m_count, m_positions, b2_toiBaumgarte, true, toiIndexA, toiIndexB, nullptr);
    return minSeparation >= -1.5f * b2_linearSlop;
}

// Returns the smallest separation of its range instead of a verdict. The caller has to take the
// minimum over all ranges and colours before comparing it with a tolerance.
float b2ContactSolver::SolvePositionColour(int32 begin, int32 end)
{
    return b2ContactSolverPositionPass<true>(m_positionConstraints + begin, end - begin, m_positions, b2_baumgarte, false, -1, -1, m_rotations);
}

// Size of the memory UseRotationTable expects. A count of zero or less gives 0, where the cast
// alone would turn -1 into a huge size.
size_t b2ContactSolver::RotationTableBytes(int32 bodyCount)
{
    return bodyCount > 0 ? (size_t)bodyCount * sizeof(b2BodyRotation) : 0;
}

// Switches the table on for the velocity set-up and the position passes; with null memory or
// nothing to solve, rotations are made per constraint instead. The memory stays the caller's, must
// hold RotationTableBytes(bodyCount) bytes and must last as long as the solver uses it. Every body
// index in the constraints has to be below bodyCount.
void b2ContactSolver::UseRotationTable(void* memory, int32 bodyCount)
{
    m_rotations = nullptr;
    if (memory == nullptr || bodyCount <= 0 || m_count <= 0)
        return;
    b2BodyRotation* rotations = static_cast<b2BodyRotation*>(memory);
    for (int32 i = 0; i < bodyCount; ++i)
    {
        // The positions must be in place by now. A body that turns later is still handled
        // correctly, because its angle no longer matches the entry.
        rotations[i].angle = m_positions[i].a;
        rotations[i].q.Set(m_positions[i].a);
    }
    // Set only once every entry is filled, so a non-null table is always complete.
    m_rotations = rotations;
}
